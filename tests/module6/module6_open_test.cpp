// Opening a switch function with the programs' flags: what the open sets
// up on a PF with and without BAR4 permission and on a VF, the refusals,
// what a failed open leaves, and the release.
#include <array>
#include <set>

#include "module6_fixture.h"

namespace module6_open_test {
namespace {

using module6_test::SwitchTest;

// Checks what an open leaves in the adapter and what a release or a failed open takes away again.
// It views the adapter's table of function pointers as a plain array and compares each slot with a
// list of expected routines; this helper turns a routine of any signature into an untyped address
// for that. Mappings are followed through the host's logs of map and unmap calls: a test notes
// their lengths beforehand and afterwards looks at the entries added since, by window size. The
// failure test reuses these helpers to show that mapped windows are given back and that no slot
// stays filled.
template <class F> const void* Fn(F* function) { return reinterpret_cast<const void*>(function); }

// The 124 slots the fill stores, with their routines.
struct SlotRow {
    // Position in the table counted in pointers, not bytes.
    size_t slot;
    // Used for the message of a failed comparison; the check itself goes by address.
    const char* routine;
    const void* address;
};
// Ordered by slot, with gaps where the module provides nothing. The gaps matter as much as the
// rows, because CheckTable expects an empty slot for each number not listed. A routine added to
// the module's table therefore needs a row here, or the test fails at its slot.
const SlotRow kSlots[] = {
    {0, "_HuxPlimskInitializeAdapter", Fn(_HuxPlimskInitializeAdapter)},
    {1, "_HuxPlimskReleaseAdapter", Fn(_HuxPlimskReleaseAdapter)},
    {2, "_HuxPlimskStartAdapter", Fn(_HuxPlimskStartAdapter)},
    {3, "_HuxPlimskStopAdapter", Fn(_HuxPlimskStopAdapter)},
    {4, "_HuxPlimskResetAdapter", Fn(_HuxPlimskResetAdapter)},
    {5, "_HuxPlimskResetPhy", Fn(_HuxPlimskResetPhy)},
    {13, "_HuxPlimskGetRegisterSetAddress", Fn(_HuxPlimskGetRegisterSetAddress)},
    {14, "_HuxPlimskReadMacRegister32", Fn(_HuxPlimskReadMacRegister32)},
    {17, "_HuxPlimskWriteMacRegister32", Fn(_HuxPlimskWriteMacRegister32)},
    {21, "_HuxGenericReadMsixMemory32", Fn(_HuxGenericReadMsixMemory32)},
    {22, "_HuxGenericWriteMsixMemory32", Fn(_HuxGenericWriteMsixMemory32)},
    {23, "_HuxPlimskGetMsixMemorySize", Fn(_HuxPlimskGetMsixMemorySize)},
    {25, "_HuxPlimskGetPhyId", Fn(_HuxPlimskGetPhyId)},
    {46, "_HuxPlimskAllocateTransmitResources", Fn(_HuxPlimskAllocateTransmitResources)},
    {48, "_HuxPlimskAllocateReceiveResources", Fn(_HuxPlimskAllocateReceiveResources)},
    {49, "_HuxPlimskFreeTransmitResources", Fn(_HuxPlimskFreeTransmitResources)},
    {50, "_HuxPlimskFreeReceiveResources", Fn(_HuxPlimskFreeReceiveResources)},
    {53, "_HuxPlimskDisableRxQueue", Fn(_HuxPlimskDisableRxQueue)},
    {54, "_HuxPlimskSetTransmitUnit", Fn(_HuxPlimskSetTransmitUnit)},
    {55, "_HuxPlimskSetReceiveUnit", Fn(_HuxPlimskSetReceiveUnit)},
    {56, "_HuxPlimskSetInterrupts", Fn(_HuxPlimskSetInterrupts)},
    {57, "_HuxPlimskTransmitDataOnQueue", Fn(_HuxPlimskTransmitDataOnQueue)},
    {58, "_HuxPlimskTransmitDataOnQueueAndConfirm", Fn(_HuxPlimskTransmitDataOnQueueAndConfirm)},
    {59, "_HuxPlimskTransmitDataAndDescOnQueueAndConfirm", Fn(_HuxPlimskTransmitDataAndDescOnQueueAndConfirm)},
    {60, "_HuxPlimskTransmitDescriptorOnQueue", Fn(_HuxPlimskTransmitDescriptorOnQueue)},
    {61, "_HuxPlimskReceiveDataOnQueue", Fn(_HuxPlimskReceiveDataOnQueue)},
    {62, "_HuxPlimskReceiveDataAndDescriptorOnQueue", Fn(_HuxPlimskReceiveDataAndDescriptorOnQueue)},
    {63, "_HuxPlimskGetTransmitResourceCountOnQueue", Fn(_HuxPlimskGetTransmitResourceCountOnQueue)},
    {64, "_HuxPlimskGetReceiveResourceCountOnQueue", Fn(_HuxPlimskGetReceiveResourceCountOnQueue)},
    {65, "_HuxPlimskTransmitDataAndDescriptorOnQueue", Fn(_HuxPlimskTransmitDataAndDescriptorOnQueue)},
    {66, "_HuxPlimskGetTxMode", Fn(_HuxPlimskGetTxMode)},
    {67, "_HuxPlimskSetTxMode", Fn(_HuxPlimskSetTxMode)},
    {68, "_HuxPlimskSetRxDescriptorType", Fn(_HuxPlimskSetRxDescriptorType)},
    {70, "_HuxPlimskGetRxDescriptorType", Fn(_HuxPlimskGetRxDescriptorType)},
    {72, "_HuxPlimskSetResourceCalculationMethod", Fn(_HuxPlimskSetResourceCalculationMethod)},
    {73, "_HuxPlimskGetSupportedResourceMethods", Fn(_HuxPlimskGetSupportedResourceMethods)},
    {74, "_HuxPlimskResetLink", Fn(_HuxPlimskResetLink)},
    {75, "_HuxPlimskGetLinkState", Fn(_HuxPlimskGetLinkState)},
    {76, "_HuxPlimskGetLinkSettings", Fn(_HuxPlimskGetLinkSettings)},
    {79, "_HuxPlimskGetLinkCapabilities", Fn(_HuxPlimskGetLinkCapabilities)},
    {80, "_HuxPlimskHasLinkChanged", Fn(_HuxPlimskHasLinkChanged)},
    {83, "_HuxPlimskReadAdapterMacAddress", Fn(_HuxPlimskReadAdapterMacAddress)},
    {93, "_HuxPlimskUpdateNvmChecksums", Fn(_HuxPlimskUpdateNvmChecksums)},
    {94, "_HuxPlimskValidateNvmChecksums", Fn(_HuxPlimskValidateNvmChecksums)},
    {106, "_HuxPlimskReadIpsomarId", Fn(_HuxPlimskReadIpsomarId)},
    {107, "_HuxPlimskWriteIpsomarId", Fn(_HuxPlimskWriteIpsomarId)},
    {109, "_HuxPlimskGetFlashSize", Fn(_HuxPlimskGetFlashSize)},
    {110, "_HuxPlimskGetFlashChipId", Fn(_HuxPlimskGetFlashChipId)},
    {112, "_HuxPlimskGetFlashInfoStructure", Fn(_HuxPlimskGetFlashInfoStructure)},
    {114, "_HuxPlimskIsFlashModuleSupported", Fn(_HuxPlimskIsFlashModuleSupported)},
    {115, "_HuxPlimskGetFlashModuleSize", Fn(_HuxPlimskGetFlashModuleSize)},
    {116, "_HuxPlimskGetFlashModuleSizeFromBuffer", Fn(_HuxPlimskGetFlashModuleSizeFromBuffer)},
    {117, "_HuxPlimskGetModuleFromComboImage", Fn(_HuxPlimskGetModuleFromComboImage)},
    {118, "_HuxPlimskGetFlashModulePointer", Fn(_HuxPlimskGetFlashModulePointer)},
    {119, "_HuxPlimskGetFlashModuleOffset", Fn(_HuxPlimskGetFlashModuleOffset)},
    {120, "_HuxPlimskReadFlash32", Fn(_HuxPlimskReadFlash32)},
    {121, "_HuxPlimskReadFlash16", Fn(_HuxPlimskReadFlash16)},
    {122, "_HuxPlimskReadFlash8", Fn(_HuxPlimskReadFlash8)},
    {123, "_HuxPlimskReadFlashImage", Fn(_HuxPlimskReadFlashImage)},
    {124, "_HuxPlimskReadFlashModule", Fn(_HuxPlimskReadFlashModule)},
    {125, "_HuxPlimskFlashWriteEnable", Fn(_HuxPlimskFlashWriteEnable)},
    {126, "_HuxPlimskFlashWriteDisable", Fn(_HuxPlimskFlashWriteDisable)},
    {127, "_HuxPlimskWriteFlash32", Fn(_HuxPlimskWriteFlash32)},
    {128, "_HuxPlimskWriteFlash16", Fn(_HuxPlimskWriteFlash16)},
    {129, "_HuxPlimskWriteFlash8", Fn(_HuxPlimskWriteFlash8)},
    {130, "_HuxPlimskEraseFlashImage", Fn(_HuxPlimskEraseFlashImage)},
    {131, "_HuxPlimskEraseFlashRegion", Fn(_HuxPlimskEraseFlashRegion)},
    {132, "_HuxPlimskUpdateFlashModule", Fn(_HuxPlimskUpdateFlashModule)},
    {133, "_HuxPlimskUpdateModuleChecksum", Fn(_HuxPlimskUpdateModuleChecksum)},
    {134, "_HuxPlimskWriteFlashImage", Fn(_HuxPlimskWriteFlashImage)},
    {135, "_HuxPlimskWriteFlashImageEx", Fn(_HuxPlimskWriteFlashImageEx)},
    {136, "_HuxPlimskWriteFlashRegion", Fn(_HuxPlimskWriteFlashRegion)},
    {137, "_HuxPlimskWriteFlashRegionEx", Fn(_HuxPlimskWriteFlashRegionEx)},
    {138, "_HuxPlimskWriteSharedFlashImageEx", Fn(_HuxPlimskWriteSharedFlashImageEx)},
    {141, "_HuxPlimskAcquireFlashOwnership", Fn(_HuxPlimskAcquireFlashOwnership)},
    {142, "_HuxPlimskReleaseFlashOwnership", Fn(_HuxPlimskReleaseFlashOwnership)},
    {143, "_HuxVerifyFlash", Fn(_HuxVerifyFlash)},
    {146, "_HuxPlimskVerifyNvm", Fn(_HuxPlimskVerifyNvm)},
    {147, "_HuxPlimskVerifyNvmModule", Fn(_HuxPlimskVerifyNvmModule)},
    {148, "_HuxPlimskValidateImageForUpdate", Fn(_HuxPlimskValidateImageForUpdate)},
    {154, "_HuxPlimskWriteStatusRegister", Fn(_HuxPlimskWriteStatusRegister)},
    {158, "_HuxPlimskGetAdapterStatistics", Fn(_HuxPlimskGetAdapterStatistics)},
    {159, "_HuxPlimskClearAdapterStatistics", Fn(_HuxPlimskClearAdapterStatistics)},
    {160, "_HuxPlimskUpdateTxRxStatistics", Fn(_HuxPlimskUpdateTxRxStatistics)},
    {161, "_HuxPlimskGetHwStatFailures", Fn(_HuxPlimskGetHwStatFailures)},
    {166, "_HuxPlimskGetMediaType", Fn(_HuxPlimskGetMediaType)},
    {169, "_HuxPlimskGetRxControlStructure", Fn(_HuxPlimskGetRxControlStructure)},
    {170, "_HuxPlimskGetRxControlStructureForQueue", Fn(_HuxPlimskGetRxControlStructureForQueue)},
    {171, "_HuxPlimskGetTxControlStructure", Fn(_HuxPlimskGetTxControlStructure)},
    {172, "_HuxPlimskGetTxControlStructureForQueue", Fn(_HuxPlimskGetTxControlStructureForQueue)},
    {176, "_HuxPlimskSetCurrentTxQueue", Fn(_HuxPlimskSetCurrentTxQueue)},
    {177, "_HuxPlimskSetCurrentRxQueue", Fn(_HuxPlimskSetCurrentRxQueue)},
    {179, "_HuxPlimskGetCurrentTxQueue", Fn(_HuxPlimskGetCurrentTxQueue)},
    {180, "_HuxPlimskGetCurrentRxQueue", Fn(_HuxPlimskGetCurrentRxQueue)},
    {181, "_HuxPlimskGetTxQueueCount", Fn(_HuxPlimskGetTxQueueCount)},
    {182, "_HuxPlimskGetRxQueueCount", Fn(_HuxPlimskGetRxQueueCount)},
    {184, "_HuxPlimskIsQueueEnabled", Fn(_HuxPlimskIsQueueEnabled)},
    {185, "_HuxPlimskGetTxResourceAllocationAmount", Fn(_HuxPlimskGetTxResourceAllocationAmount)},
    {186, "_HuxPlimskGetRxResourceAllocationAmount", Fn(_HuxPlimskGetRxResourceAllocationAmount)},
    {189, "_HuxPlimskLoadPackets", Fn(_HuxPlimskLoadPackets)},
    {191, "_HuxPlimskTransmitPackets", Fn(_HuxPlimskTransmitPackets)},
    {198, "_HuxPlimskInitAdapterFunctions", Fn(_HuxPlimskInitAdapterFunctions)},
    {204, "_HuxPlimskCalculateMaxPacketSize", Fn(_HuxPlimskCalculateMaxPacketSize)},
    {209, "_HuxGenericGetMsiXCapabilities", Fn(_HuxGenericGetMsiXCapabilities)},
    {210, "_HuxPlimskGetPepNumber", Fn(_HuxPlimskGetPepNumber)},
    {211, "_HuxPlimskReadPepNumber", Fn(_HuxPlimskReadPepNumber)},
    {215, "_HuxPlimskInitOffloadCapabilities", Fn(_HuxPlimskInitOffloadCapabilities)},
    {216, "_HuxPlimskSetOffloadMode", Fn(_HuxPlimskSetOffloadMode)},
    {217, "_HuxPlimskIsVlanIdEnabled", Fn(_HuxPlimskIsVlanIdEnabled)},
    {218, "_HuxPlimskSetupVlanFiltering", Fn(_HuxPlimskSetupVlanFiltering)},
    {221, "_HuxPlimskGetAdapterMsiXInterruptMask", Fn(_HuxPlimskGetAdapterMsiXInterruptMask)},
    {225, "_HuxPlimskIsRscCapable", Fn(_HuxPlimskIsRscCapable)},
    {231, "_HuxPlimskGetAdapterFamily", Fn(_HuxPlimskGetAdapterFamily)},
    {232, "_HuxPlimskSetStoreBadPacket", Fn(_HuxPlimskSetStoreBadPacket)},
    {236, "_HuxPlimskUpdatePacketContextInfo", Fn(_HuxPlimskUpdatePacketContextInfo)},
    {240, "_HuxPlimskGetTransmitDescriptorCountOnQueue", Fn(_HuxPlimskGetTransmitDescriptorCountOnQueue)},
    {243, "_HuxPlimskSetPromiscuousMode", Fn(_HuxPlimskSetPromiscuousMode)},
    {244, "_HuxPlimskSetMacAddress", Fn(_HuxPlimskSetMacAddress)},
    {247, "_HuxPlimskGetRssHwSpecs", Fn(_HuxPlimskGetRssHwSpecs)},
    {249, "_HuxPlimskGetQueueFromRDTable", Fn(_HuxPlimskGetQueueFromRDTable)},
    {251, "_HuxPlimskGetLinkMode", Fn(_HuxPlimskGetLinkMode)},
    {252, "_HuxPlimskSetLinkMode", Fn(_HuxPlimskSetLinkMode)},
    {253, "_HuxPlimskGetSupportedLinkMode", Fn(_HuxPlimskGetSupportedLinkMode)},
    {262, "_HuxPlimskGetEepromVersion", Fn(_HuxPlimskGetEepromVersion)},
};
// Holds the list at its known size, so that a row lost or added by accident stops the build.
// Change the number together with the rows.
static_assert(sizeof(kSlots) / sizeof(kSlots[0]) == 124);

const void* SlotOf(HUX_ADAPTER_HANDLE handle, size_t slot) {
    // Treats the structure as an array of pointers. This works while its members are function
    // pointers of one size with nothing between them; a member of another size would shift the
    // slots after it. The slot must be below HUX_NDI_FUNCTION_COUNT, as there is no check here.
    return reinterpret_cast<const void* const*>(&handle->NdiFunctions)[slot];
}

// Every one of the 351 slots against the list: a listed slot holds its
// routine, any other is empty.
void CheckTable(HUX_ADAPTER_HANDLE handle) {
    // Turns the list into a lookup by slot, starting with all slots unlisted. Were a slot listed
    // twice, the later row would win and the earlier routine would go unchecked.
    std::vector<const SlotRow*> rows(HUX_NDI_FUNCTION_COUNT, nullptr);
    for (const SlotRow& row : kSlots)
        rows[row.slot] = &row;
    // Runs over the whole table, not over the list, since a walk over the list could not notice a
    // slot filled that should be empty.
    for (size_t slot = 0; slot < HUX_NDI_FUNCTION_COUNT; ++slot) {
        // An unlisted slot expects null. A caller can then tell a missing operation from a
        // provided one, as with the EEPROM read below that ends in 0xC86A0003.
        const void* expected = rows[slot] != nullptr ? rows[slot]->address : nullptr;
        EXPECT_EQ(SlotOf(handle, slot), expected)
            << "slot " << slot << " " << (rows[slot] != nullptr ? rows[slot]->routine : "(none)");
    }
    // One private slot: the tracking id's original offset.
    ASSERT_NE(handle->Private, nullptr);
    const auto* private_slots = reinterpret_cast<const void* const*>(&handle->Private->PrivateFunctions);
    // The same check for the private table: slot 26 holds its routine, the others must be null.
    for (size_t slot = 0; slot < HUX_NDI_PRIVATE_FUNCTION_COUNT; ++slot) {
        EXPECT_EQ(private_slots[slot], slot == 26 ? Fn(_HuxPlimskGetOriginalIpsomarIdOffset) : nullptr)
            << "private slot " << slot;
    }
}

class SwitchOpen : public SwitchTest {};

// A position in both logs. The logs grow over the whole test, so a test remembers their sizes and
// later reads from there on.
struct MapCounts {
    size_t maps, unmaps;
};
MapCounts Maps(sim::SimHost& host) { return {host.mmap_log().size(), host.munmap_log().size()}; }

TEST_F(SwitchOpen, ToolFlagsOnEveryFunction) {
    StartSwitch();
    struct Case {
        unsigned function;
        bool bar4;
        UINT8 pep;
        std::array<UINT8, 6> mac;
    };
    // The addresses follow from the board's base address: PF 1 adds 1 to the last byte (0x57) and
    // the VF adds 0x80 (0xD6). The VF has no port number, shown as 255, and BAR4 is open to PF 0
    // alone.
    const Case cases[] = {
        {kPf0, true, 3, {0x56, 0x34, 0x12, 0x9A, 0x78, 0x56}},
        {kPf1, false, 4, {0x56, 0x34, 0x12, 0x9A, 0x78, 0x57}},
        {kVf, false, 255, {0x56, 0x34, 0x12, 0x9A, 0x78, 0xD6}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.function);
        // Taken before the open, so that mappings the open makes and drops again by itself count
        // on both sides of the comparison at the end.
        const MapCounts before = Maps(host);
        HUX_ADAPTER_HANDLE handle = OpenFunction(c.function);
        ASSERT_NE(handle, nullptr);
        HUX_PLIMSK_INTERFACE* plimsk = Interface(handle);
        ASSERT_NE(plimsk, nullptr);
        EXPECT_EQ(handle->HuxMacType, c.function == kVf ? 0x60002u : 0x60001u);
        EXPECT_EQ(plimsk->IsBar4Enabled, c.bar4 ? TRUE : FALSE);
        // The pointer to the BAR4 registers has to agree with the flag, since a null pointer is
        // what marks the window as absent.
        EXPECT_EQ(handle->GlobalRegisterSet != nullptr, c.bar4);
        EXPECT_EQ(plimsk->PepNumber, c.pep);
        UINT8 pep = 0xEE;
        // The unknown number 255 is turned into an error for the caller, and the output keeps its
        // marker 0xEE instead of receiving 255.
        EXPECT_EQ(HuxGetPepNumber(handle, &pep), c.pep == 255 ? 0xC86A0007u : 0u);
        EXPECT_EQ(pep, c.pep == 255 ? 0xEE : c.pep);
        // The bus: x8 at 8 GT/s; the link it gives.
        EXPECT_EQ(plimsk->Shared.bus.width, plimsk_bus_width_pcie_x8);
        EXPECT_EQ(plimsk->Shared.bus.speed, plimsk_bus_speed_8000);
        HUX_LINK_STATE state{};
        EXPECT_EQ(HuxGetLinkState(handle, &state), 0u);
        // x8 at 8 GT/s corresponds to the link code 0x2000, so this also shows that the open read
        // the bus before the link was asked for.
        EXPECT_EQ(state.LinkSpeedDuplex, 0x2000u);
        EXPECT_EQ(state.LinkEstablished, TRUE);
        EXPECT_EQ(state.MediaType, HUX_MEDIA_TYPE_COPPER);
        EXPECT_EQ(state.LoopbackMode, HUX_LOOPBACK_MODE_NONE);
        // No queues, no packet size, no NVM of its own.
        EXPECT_EQ(plimsk->NumberOfTxQueues, 0u);
        EXPECT_EQ(plimsk->TxControl, nullptr);
        EXPECT_EQ(handle->MaxPacketSize, 0u);
        EXPECT_EQ(handle->EepromInfo.Type, HUX_EEPROM_NONE);
        UINT16 word = 0;
        // With the EEPROM type none, the public read ends in the status for an operation that is
        // not supported.
        EXPECT_EQ(HuxReadEeprom16(handle, 0, &word), 0xC86A0003u);
        std::array<UINT8, 6> mac{};
        EXPECT_EQ(HuxReadAdapterMacAddress(handle, mac.data()), 0u);
        EXPECT_EQ(mac, c.mac);
        EXPECT_EQ(HuxGetAdapterFamily(handle), 6u);
        // Must run before the release, while the handle is still valid. The same table is expected
        // for PFs and the VF, with or without BAR4.
        CheckTable(handle);
        // The release unmaps exactly the windows the open mapped.
        const MapCounts opened = Maps(host);
        // Multisets, because two windows can have the same length: with plain sets a window mapped
        // twice and unmapped once would pass. Order doesn't matter, so the release may unmap in
        // any sequence.
        std::multiset<size_t> mapped, unmapped;
        for (size_t i = before.maps; i < opened.maps; ++i)
            mapped.insert(host.mmap_log()[i].length);
        // 0x4000000 is the 64 MB of BAR4. It must appear once where permission was given and not
        // at all elsewhere, not even as an attempt that is dropped later.
        EXPECT_EQ(mapped.count(0x4000000), c.bar4 ? 1u : 0u);
        // The handle must not be used after this; the rest of the loop looks at the host's logs.
        EXPECT_EQ(HuxReleaseAdapter(handle), 0u);
        // Starts from the mark before the open, not from the one after it, to match the range used
        // for the mapped lengths.
        for (size_t i = before.unmaps; i < host.munmap_log().size(); ++i)
            unmapped.insert(host.munmap_log()[i].length);
        EXPECT_EQ(unmapped, mapped);
    }
}

// The windows of the module (BAR0, the MSI-X table, BAR4) mapped and
// unmapped since a point of the logs (a refused map is logged with no
// address).
std::multiset<size_t> WindowLengths(const std::vector<sim::SimHost::MapRecord>& log, size_t from) {
    std::multiset<size_t> lengths;
    for (size_t i = from; i < log.size(); ++i)
        if (log[i].address != nullptr &&
            (log[i].length == 0x400000 || log[i].length == 0x2000 || log[i].length == 0x4000000))
            lengths.insert(log[i].length);
    return lengths;
}

size_t FilledSlots(HUX_ADAPTER_HANDLE handle) {
    // The same view of the table as an array of pointers as in SlotOf.
    const auto* slots = reinterpret_cast<const void* const*>(&handle->NdiFunctions);
    size_t filled = 0;
    for (size_t i = 0; i < HUX_NDI_FUNCTION_COUNT; ++i)
        filled += slots[i] != nullptr;
    return filled;
}

TEST_F(SwitchOpen, RefusalsAndFailuresLeaveNothingBehind) {
    StartSwitch();
    struct Case {
        UINT32 flags;
        HUX_STATUS status;
        bool mapped; // the failure comes after the windows were mapped
    };
    // I/O modes are refused before anything is allocated.
    for (UINT32 flags : {0x60000002u, 0x60000004u}) {
        SCOPED_TRACE(flags);
        const MapCounts before = Maps(host);
        HUX_ADAPTER_HANDLE handle = OpenFunction(kPf0, flags, 1u);
        // No window may appear in the map log, not even one that was unmapped again, so the
        // refusal has to come before the first mapping.
        EXPECT_TRUE(WindowLengths(host.mmap_log(), before.maps).empty());
        // A handle may or may not be returned with the error. When there is one, it must not point
        // to an interface.
        if (handle != nullptr) {
            EXPECT_EQ(handle->AdapterInterface, nullptr);
        }
    }
    // BAR0 that cannot be mapped fails the open after the MSI-X window was
    // mapped: it is unmapped again, and no slot is left filled.
    const MapCounts before = Maps(host);
    // The refusal goes by physical address, so the MSI-X window, which lies elsewhere, can still
    // be mapped. This is what makes the open fail halfway.
    host.refuse_mmap_at(Function(kPf0).bars()[0].base);
    HUX_ADAPTER_HANDLE handle = OpenFunction(kPf0, hux_test::kToolFlags, 0xC86A2002u);
    const std::multiset<size_t> mapped = WindowLengths(host.mmap_log(), before.maps);
    // One window of 0x2000 bytes was mapped. The attempt on BAR0 is in the log too, but without an
    // address, and is therefore not counted.
    EXPECT_EQ(mapped, std::multiset<size_t>{0x2000});
    // What was mapped before the failure has to be unmapped by the failing open itself, since the
    // test makes no release call.
    EXPECT_EQ(WindowLengths(host.munmap_log(), before.unmaps), mapped);
    if (handle != nullptr) {
        EXPECT_EQ(handle->AdapterInterface, nullptr);
        // An open that fails after filling the table has to clear it again. A slot left filled
        // would let a later call reach a routine whose interface no longer exists.
        EXPECT_EQ(FilledSlots(handle), 0u);
    }
}

} // namespace
} // namespace module6_open_test
