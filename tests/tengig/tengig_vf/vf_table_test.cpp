// The operation table of a 10-gigabit virtual function: the 65 slots its
// fill stores, four of them explicitly empty, walked against the whole
// table; every other slot stays as the core cleared it.
#include <cstddef>
#include <cstring>
#include <vector>

#include "core/huxtxpool.h"
#include "vf_fixture.h"

namespace tengig_test {
namespace {

// Rows hold routines of many signatures in one column, so each is flattened to an untyped pointer.
// Casting a function pointer to an object pointer relies on the platform giving both the same
// size. The argument must be a real function: a plain nullptr gives the template no type to
// deduce, which is why the empty rows pass nullptr without this helper.
template <class F> const void* Fn(F* function) { return reinterpret_cast<const void*>(function); }

// Copies the pointer's bytes out instead of naming a member, so that slots of differing function
// types can be walked by number. It does no range check: the caller keeps slot below kSlots, or
// the copy reads past the table.
const void* SlotOf(const HUX_NDI_FUNCTION_TABLE& table, size_t slot) {
    const void* value = nullptr;
    std::memcpy(&value, reinterpret_cast<const char*>(&table) + slot * sizeof(void*), sizeof(value));
    return value;
}

// Treats the table as a plain run of pointers, which holds only while each member is one pointer
// wide. The offset check in the test backs this up for the listed rows.
constexpr size_t kSlots = sizeof(HUX_NDI_FUNCTION_TABLE) / sizeof(void*);

// The slot number is written by hand while the offset comes from the compiler, so the two can
// disagree. A member inserted into or removed from the table ahead of a listed one moves its
// offset and shows up as a mismatch.
struct VfSlot {
    size_t slot;
    size_t offset; // the member's place in the table, checked against the slot
    // Serves only as the trace label that names the failing row.
    const char* member;
    const void* routine; // nullptr: stored empty
};

// A macro because offsetof and the # operator both need the bare member name, which a function
// could not receive.
#define VF_SLOT(slot, member, routine)                                                                                 \
    { slot, offsetof(HUX_NDI_FUNCTION_TABLE, member), #member, routine }

// Numbers missing from the list, such as 5 to 12, are slots the fill must leave alone. A slot
// newly stored by the fill needs a row here, or the first pass reports it as not null.
const VfSlot kVfTable[] = {
    VF_SLOT(0, HuxFuncInitializeAdapter, Fn(_HuxQuorinVirtInitializeAdapter)),
    VF_SLOT(1, HuxFuncReleaseAdapter, Fn(_HuxQuorinVirtReleaseAdapter)),
    VF_SLOT(2, HuxFuncStartAdapter, Fn(_HuxQuorinVirtStartAdapter)),
    VF_SLOT(3, HuxFuncStopAdapter, Fn(_HuxQuorinVirtStopAdapter)),
    VF_SLOT(4, HuxFuncResetAdapter, Fn(_HuxQuorinVirtResetAdapter)),
    VF_SLOT(13, HuxFuncGetRegisterSetAddress, Fn(_HuxQuorinGetRegisterSetAddress)),
    VF_SLOT(14, HuxFuncReadMacRegister32, Fn(_HuxQuorinVirtReadMacRegister32)),
    VF_SLOT(17, HuxFuncWriteMacRegister32, Fn(_HuxQuorinVirtWriteMacRegister32)),
    VF_SLOT(46, HuxFuncAllocateTransmitResources, Fn(_HuxQuorinAllocateTransmitResources)),
    VF_SLOT(48, HuxFuncAllocateReceiveResources, Fn(_HuxQuorinAllocateReceiveResources)),
    VF_SLOT(49, HuxFuncFreeTransmitResources, Fn(_HuxQuorinFreeTransmitResources)),
    VF_SLOT(50, HuxFuncFreeReceiveResources, Fn(_HuxQuorinFreeReceiveResources)),
    VF_SLOT(54, HuxFuncSetTransmitUnit, Fn(_HuxQuorinVirtSetTransmitUnit)),
    VF_SLOT(55, HuxFuncSetReceiveUnit, Fn(_HuxQuorinVirtSetReceiveUnit)),
    VF_SLOT(56, HuxFuncSetInterrupts, Fn(_HuxQuorinVirtSetInterrupts)),
    VF_SLOT(57, HuxFuncTransmitDataOnQueue, Fn(_HuxQuorinTransmitDataOnQueue)),
    VF_SLOT(58, HuxFuncTransmitDataOnQueueAndConfirm, Fn(_HuxQuorinTransmitDataOnQueueAndConfirm)),
    VF_SLOT(59, HuxFuncTransmitDataAndDescOnQueueAndConfirm, Fn(_HuxQuorinTransmitDataAndDescOnQueueAndConfirm)),
    VF_SLOT(60, HuxFuncTransmitDescriptorOnQueue, Fn(_HuxQuorinTransmitDescriptorOnQueue)),
    VF_SLOT(61, HuxFuncReceiveDataOnQueue, Fn(_HuxQuorinReceiveDataOnQueue)),
    VF_SLOT(62, HuxFuncReceiveDataAndDescriptorOnQueue, Fn(_HuxQuorinReceiveDataAndDescriptorOnQueue)),
    VF_SLOT(63, HuxFuncGetTransmitResourceCountOnQueue, Fn(_HuxGetTransmitResourceCountOnQueue)),
    VF_SLOT(64, HuxFuncGetReceiveResourceCountOnQueue, Fn(_HuxQuorinGetReceiveResourceCountOnQueue)),
    VF_SLOT(65, HuxFuncTransmitDataAndDescriptorOnQueue, Fn(_HuxQuorinTransmitDataAndDescriptorOnQueue)),
    VF_SLOT(68, HuxFuncSetRxDescriptorType, Fn(_HuxQuorinVirtSetRxDescriptorType)),
    VF_SLOT(69, HuxFuncSetTxDescriptorType, Fn(_HuxQuorinVirtSetTxDescriptorType)),
    VF_SLOT(70, HuxFuncGetRxDescriptorType, Fn(_HuxQuorinGetRxDescriptorType)),
    VF_SLOT(71, HuxFuncGetTxDescriptorType, Fn(_HuxQuorinGetTxDescriptorType)),
    VF_SLOT(72, HuxFuncSetResourceCalculationMethod, Fn(_HuxQuorinSetResourceCalculationMethod)),
    VF_SLOT(73, HuxFuncGetSupportedResourceMethods, Fn(_HuxQuorinGetSupportedResourceMethods)),
    VF_SLOT(74, HuxFuncResetLink, Fn(_HuxQuorinVirtResetLink)),
    VF_SLOT(75, HuxFuncGetLinkState, Fn(_HuxQuorinVirtGetLinkState)),
    VF_SLOT(76, HuxFuncGetLinkSettings, Fn(_HuxQuorinGetLinkSettings)),
    VF_SLOT(79, HuxFuncGetLinkCapabilities, Fn(_HuxQuorinVirtGetLinkCapabilities)),
    VF_SLOT(80, HuxFuncHasLinkChanged, Fn(_HuxQuorinVirtHasLinkChanged)),
    VF_SLOT(83, HuxFuncReadAdapterMacAddress, Fn(_HuxQuorinVirtReadAdapterMacAddress)),
    VF_SLOT(158, HuxFuncGetAdapterStatistics, Fn(_HuxQuorinVirtGetAdapterStatistics)),
    VF_SLOT(159, HuxFuncClearAdapterStatistics, nullptr),
    VF_SLOT(160, HuxFuncUpdateTxRxStatistics, Fn(_HuxQuorinVirtUpdateTxRxStatistics)),
    VF_SLOT(161, HuxFuncGetHwStatFailures, nullptr),
    VF_SLOT(166, HuxFuncGetMediaType, Fn(_HuxQuorinVirtGetMediaType)),
    VF_SLOT(169, HuxFuncGetRxControlStructure, Fn(_HuxQuorinGetRxControlStructure)),
    VF_SLOT(170, HuxFuncGetRxControlStructureForQueue, Fn(_HuxQuorinGetRxControlStructureForQueue)),
    VF_SLOT(171, HuxFuncGetTxControlStructure, Fn(_HuxQuorinGetTxControlStructure)),
    VF_SLOT(172, HuxFuncGetTxControlStructureForQueue, Fn(_HuxQuorinGetTxControlStructureForQueue)),
    VF_SLOT(176, HuxFuncSetCurrentTxQueue, Fn(_HuxQuorinVirtSetCurrentTxQueue)),
    VF_SLOT(177, HuxFuncSetCurrentRxQueue, Fn(_HuxQuorinVirtSetCurrentRxQueue)),
    VF_SLOT(179, HuxFuncGetCurrentTxQueue, Fn(_HuxQuorinGetCurrentTxQueue)),
    VF_SLOT(180, HuxFuncGetCurrentRxQueue, Fn(_HuxQuorinGetCurrentRxQueue)),
    VF_SLOT(181, HuxFuncGetTxQueueCount, Fn(_HuxQuorinGetTxQueueCount)),
    VF_SLOT(182, HuxFuncGetRxQueueCount, Fn(_HuxQuorinGetRxQueueCount)),
    VF_SLOT(184, HuxFuncIsQueueEnabled, Fn(_HuxQuorinVirtIsQueueEnabled)),
    VF_SLOT(185, HuxFuncGetTxResourceAllocation, Fn(_HuxQuorinGetTxResourceAllocationAmount)),
    VF_SLOT(186, HuxFuncGetRxResourceAllocation, Fn(_HuxQuorinGetRxResourceAllocationAmount)),
    VF_SLOT(189, HuxFuncLoadPackets, Fn(_HuxQuorinLoadPackets)),
    VF_SLOT(191, HuxFuncTransmitPackets, Fn(_HuxQuorinTransmitPackets)),
    VF_SLOT(198, HuxFuncInitializeAdapterFunctions, Fn(_HuxQuorinVirtInitAdapterFunctions)),
    VF_SLOT(203, HuxFuncGetFifoSize, nullptr),
    VF_SLOT(204, HuxFuncCalculateMaxPacketSize, Fn(_HuxQuorinCalculateMaxPacketSize)),
    VF_SLOT(215, HuxFuncInitializeOffloadCapabilities, Fn(_HuxQuorinVirtInitializeOffloadCapabilities)),
    VF_SLOT(216, HuxFuncSetOffloadMode, nullptr),
    VF_SLOT(229, HuxFuncSendVirtualMail, Fn(_HuxQuorinSendVirtualFunctionMail)),
    VF_SLOT(230, HuxFuncRcvVirtualMail, Fn(_HuxQuorinRcvVirtualFunctionMail)),
    VF_SLOT(231, HuxFuncGetAdapterFamily, Fn(_HuxQuorinVirtGetAdapterFamily)),
    VF_SLOT(240, HuxFuncGetTransmitDescriptorCountOnQueue, Fn(_HuxQuorinGetTransmitDescriptorCountOnQueue)),
};

#undef VF_SLOT

// Needs no fixture or board, since the fill is called directly on a bare record.
TEST(TengigVfTable, EverySlotOfTheFill) {
    // Together with the duplicate check below, this proves 65 distinct slots; adding or dropping a
    // row stops the build until the count is changed too.
    static_assert(std::size(kVfTable) == 65);
    // The fill on a record whose table is cleared, then once more over a
    // table full of other routines: the four empty slots are stored empty.
    for (bool over_a_full_table : {false, true}) {
        SCOPED_TRACE(over_a_full_table);
        // The braces zero the record, so slots the fill skips read as null in the first pass.
        auto* record = new HUX_ADAPTER_STRUCTURE{};
        // In a cleared table a slot stored empty looks the same as one never stored. With each
        // byte at 0x5A, a skipped slot keeps a non-null pattern and fails its row's comparison.
        if (over_a_full_table)
            std::memset(&record->NdiFunctions, 0x5A, sizeof(record->NdiFunctions));
        _HuxQuorinVirtInitAdapterFunctions(record, 0);
        // Made anew for each pass; otherwise the second pass would report each row as a duplicate.
        std::vector<bool> listed(kSlots, false);
        for (const VfSlot& row : kVfTable) {
            SCOPED_TRACE(row.member);
            // Fatal, and ahead of the other checks, because the slot number next indexes the
            // listed flags and the table itself.
            ASSERT_LT(row.slot, kSlots);
            // With 8-byte pointers, slot 13 must sit at byte 104.
            EXPECT_EQ(row.offset, row.slot * sizeof(void*)) << "the member is not slot " << row.slot;
            EXPECT_FALSE(listed[row.slot]);
            listed[row.slot] = true;
            EXPECT_EQ(SlotOf(record->NdiFunctions, row.slot), row.routine);
        }
        // Runs in the first pass only: after the 0x5A fill, unlisted slots rightly still hold the
        // pattern and would fail a null check.
        for (size_t slot = 0; slot < kSlots && !over_a_full_table; ++slot) {
            if (!listed[slot]) {
                EXPECT_EQ(SlotOf(record->NdiFunctions, slot), nullptr) << "slot " << slot;
            }
        }
        delete record;
    }
}

} // namespace
} // namespace tengig_test
