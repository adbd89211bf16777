// Opening a queue-pair adapter: both ports with the tools' flags (port
// number, operation table, flash description, PHY set-up), the erased-memory
// check that leaves the data path out, and the release.
#include <cstring>

#include "core/devicegen_i.h"
#include "core/flash/huxflash.h"
#include "core/huxtxpool.h"
#include "module4_fixture.h"
#include "tests/support/scanned_locations.h"

namespace module4_open_test {
namespace {

using hux_test::kToolFlags;
using module4_test::Module4Test;

// Turns routines of different signatures into one pointer type, so that they can sit in a single
// table and be compared by address with what the adapter's table holds.
template <class F> const void* Fn(F* function) { return reinterpret_cast<const void*>(function); }

// Reads the table as if it were an array of pointers and copies out the one at the given index:
// with 8-byte pointers, slot 198 starts at byte 1584. The copy goes through memcpy so that no
// member is read through a pointer of another type. The index is not checked here, so callers must
// keep it below kSlots.
const void* SlotOf(const HUX_NDI_FUNCTION_TABLE& table, size_t slot) {
    const void* value = nullptr;
    std::memcpy(&value, reinterpret_cast<const char*>(&table) + slot * sizeof(void*), sizeof(value));
    return value;
}

// Follows the size of the table, so slots added to it are covered by the walk below without a
// change here. The division counts slots correctly only while the table consists of pointer-sized
// members.
constexpr size_t kSlots = sizeof(HUX_NDI_FUNCTION_TABLE) / sizeof(void*);

// The address is what gets compared with the slot; the routine's name is there only for the
// message of a failed comparison.
struct SlotRow {
    size_t slot;
    const char* routine;
    const void* address;
};

// The family's 65 slots.
const SlotRow kSlotsFilled[] = {
    {198, "_HuxMellisInitAdapterFunctions", Fn(_HuxMellisInitAdapterFunctions)},
    {0, "_HuxMellisInitializeAdapter", Fn(_HuxMellisInitializeAdapter)},
    {1, "_HuxMellisReleaseAdapter", Fn(_HuxMellisReleaseAdapter)},
    {2, "_HuxMellisStartAdapter", Fn(_HuxMellisStartAdapter)},
    {3, "_HuxMellisStopAdapter", Fn(_HuxMellisStopAdapter)},
    {4, "_HuxMellisResetAdapter", Fn(_HuxMellisResetAdapter)},
    {231, "_HuxMellisGetAdapterFamily", Fn(_HuxMellisGetAdapterFamily)},
    {13, "_HuxMellisGetRegisterSetAddress", Fn(_HuxMellisGetRegisterSetAddress)},
    {14, "_HuxMellisReadMacRegister32", Fn(_HuxMellisReadMacRegister32)},
    {17, "_HuxMellisWriteMacRegister32", Fn(_HuxMellisWriteMacRegister32)},
    {261, "_HuxMellisReadIndexedMacRegister32", Fn(_HuxMellisReadIndexedMacRegister32)},
    {260, "_HuxMellisWriteIndexedMacRegister32", Fn(_HuxMellisWriteIndexedMacRegister32)},
    {76, "_HuxMellisGetLinkSettings", Fn(_HuxMellisGetLinkSettings)},
    {84, "_HuxMellisGetEepromSize", Fn(_HuxMellisGetEepromSize)},
    {89, "_HuxMellisReadEeprom16", Fn(_HuxMellisReadEeprom16)},
    {91, "_HuxMellisWriteEeprom16", Fn(_HuxMellisWriteEeprom16)},
    {95, "_HuxMellisCalculateEepromSwChecksum", Fn(_HuxMellisCalculateEepromSwChecksum)},
    {93, "_HuxMellisUpdateEepromSwChecksum", Fn(_HuxMellisUpdateEepromSwChecksum)},
    {98, "_HuxMellisWriteEepromImage", Fn(_HuxMellisWriteEepromImage)},
    {101, "_HuxMellisWriteEepromImageToBuffer", Fn(_HuxMellisWriteEepromImageToBuffer)},
    {83, "_HuxMellisReadAdapterMacAddress", Fn(_HuxMellisReadAdapterMacAddress)},
    {257, "_HuxMellisWriteMacAddressToEeprom", Fn(_HuxMellisWriteMacAddressToEeprom)},
    {120, "_HuxMellisReadFlash32", Fn(_HuxMellisReadFlash32)},
    {121, "_HuxMellisReadFlash16", Fn(_HuxMellisReadFlash16)},
    {122, "_HuxMellisReadFlash8", Fn(_HuxMellisReadFlash8)},
    {109, "_HuxMellisGetFlashSize", Fn(_HuxMellisGetFlashSize)},
    {110, "_HuxMellisGetFlashChipId", Fn(_HuxMellisGetFlashChipId)},
    {111, "_HuxMellisGetFlashChipIdString", Fn(_HuxMellisGetFlashChipIdString)},
    {123, "_HuxMellisReadFlashImage", Fn(_HuxMellisReadFlashImage)},
    {134, "_HuxMellisWriteFlashImage", Fn(_HuxMellisWriteFlashImage)},
    {130, "_HuxMellisEraseEntireFlashImage", Fn(_HuxMellisEraseEntireFlashImage)},
    {143, "_HuxVerifyFlash", Fn(_HuxVerifyFlash)},
    {26, "_HuxMellisReadPhyRegister16", Fn(_HuxMellisReadPhyRegister16)},
    {28, "_HuxMellisWritePhyRegister16", Fn(_HuxMellisWritePhyRegister16)},
    {27, "_HuxMellisReadPhyRegister16Ex", Fn(_HuxMellisReadPhyRegister16Ex)},
    {29, "_HuxMellisWritePhyRegister16Ex", Fn(_HuxMellisWritePhyRegister16Ex)},
    {25, "_HuxMellisGetPhyId", Fn(_HuxMellisGetPhyId)},
    {74, "_HuxMellisResetLink", Fn(_HuxMellisResetLink)},
    {79, "_HuxMellisGetLinkCapabilities", Fn(_HuxMellisGetLinkCapabilities)},
    {24, "_HuxMellisGetPhyAddress", Fn(_HuxMellisGetPhyAddress)},
    {154, "_HuxSerialFlashWriteStatusRegister", Fn(_HuxSerialFlashWriteStatusRegister)},
    {75, "_HuxMellisGetLinkState", Fn(_HuxMellisGetLinkState)},
    {80, "_HuxMellisHasLinkChanged", Fn(_HuxMellisHasLinkChanged)},
    {63, "_HuxGetTransmitResourceCountOnQueue", Fn(_HuxGetTransmitResourceCountOnQueue)},
    {240, "_HuxMellisGetTransmitDescriptorCountOnQueue", Fn(_HuxMellisGetTransmitDescriptorCountOnQueue)},
    {46, "_HuxMellisAllocateTransmitResources", Fn(_HuxMellisAllocateTransmitResources)},
    {48, "_HuxMellisAllocateReceiveResources", Fn(_HuxMellisAllocateReceiveResources)},
    {49, "_HuxMellisFreeTransmitResources", Fn(_HuxMellisFreeTransmitResources)},
    {50, "_HuxMellisFreeReceiveResources", Fn(_HuxMellisFreeReceiveResources)},
    {185, "_HuxMellisGetTxResourceAllocationAmount", Fn(_HuxMellisGetTxResourceAllocationAmount)},
    {64, "_HuxMellisGetReceiveResourceCountOnQueue", Fn(_HuxMellisGetReceiveResourceCountOnQueue)},
    {181, "_HuxMellisGetTxQueueCount", Fn(_HuxMellisGetTxQueueCount)},
    {182, "_HuxMellisGetRxQueueCount", Fn(_HuxMellisGetRxQueueCount)},
    {176, "_HuxMellisSetCurrentTxQueue", Fn(_HuxMellisSetCurrentTxQueue)},
    {177, "_HuxMellisSetCurrentRxQueue", Fn(_HuxMellisSetCurrentRxQueue)},
    {54, "_HuxMellisSetTransmitUnit", Fn(_HuxMellisSetTransmitUnit)},
    {55, "_HuxMellisSetReceiveUnit", Fn(_HuxMellisSetReceiveUnit)},
    {159, "_HuxMellisClearAdapterStatistics", Fn(_HuxMellisClearAdapterStatistics)},
    {189, "_HuxMellisLoadPackets", Fn(_HuxMellisLoadPackets)},
    {158, "_HuxMellisGetAdapterStatistics", Fn(_HuxMellisGetAdapterStatistics)},
    {160, "_HuxMellisUpdateTxRxStatistics", Fn(_HuxMellisUpdateTxRxStatistics)},
    {191, "_HuxMellisTransmitPackets", Fn(_HuxMellisTransmitPackets)},
    {61, "_HuxMellisReceiveDataOnQueue", Fn(_HuxMellisReceiveDataOnQueue)},
    {57, "_HuxMellisTransmitDataOnQueue", Fn(_HuxMellisTransmitDataOnQueue)},
    {58, "_HuxMellisTransmitDataOnQueueAndConfirm", Fn(_HuxMellisTransmitDataOnQueueAndConfirm)},
};
// Ties the list to the number stated above it, so a row added or dropped by accident does not
// compile. It does not notice a slot listed twice, because only the rows are counted.
static_assert(std::size(kSlotsFilled) == 65);

// Both ports are opened before either is checked, so the checks on port 0 also show that opening
// port 1 left its record alone.
TEST_F(Module4Test, BothPortsOpenWithTheToolFlags) {
    StartBoard();
    // The log has to run before the opens, because the writes to 0x2004 checked after the loop
    // happen during them.
    board->indexed().log_writes(true);
    // Elements of a braced list are evaluated from left to right, so port 0 is opened before port
    // 1.
    HUX_ADAPTER_HANDLE ports[2] = {OpenPort(0), OpenPort(1)};
    ASSERT_NE(ports[0], nullptr);
    ASSERT_NE(ports[1], nullptr);
    for (unsigned port = 0; port < 2; ++port) {
        SCOPED_TRACE(port);
        HUX_ADAPTER_HANDLE h = ports[port];
        EXPECT_EQ(h->HuxMacType, 0x40001u);
        EXPECT_EQ(Hw(h).lan_id, port);
        EXPECT_EQ(Hw(h).vendor_id, 0x1678u);
        EXPECT_EQ(Hw(h).device_id, 0x0100u);
        EXPECT_EQ(h->MsixAddress, nullptr);
        EXPECT_EQ(Interface(h)->NumberOfTxQueues, 1u);
        EXPECT_EQ(Interface(h)->NumberOfRxQueues, 1u);
        EXPECT_EQ(h->MaxPacketSize, 2048u);
        EXPECT_EQ(HuxGetAdapterFamily(h), 4u);
        // The PHY from the NVM, and the default link settings it gives.
        EXPECT_EQ(Hw(h).phy.type, mellis_phy_type_sirvolen);
        // Each port has its own PHY address: 2 for port 0 and 3 for port 1.
        EXPECT_EQ(Hw(h).phy.addr, 2u + port);
        EXPECT_EQ(h->LinkSettings.Size, 32u);
        EXPECT_EQ(h->LinkSettings.AutoNegAdvertisedSpeedDuplex, 0x80u);
        EXPECT_EQ(h->LinkSettings.ForcedSpeedDuplex, 0xFFFFu);
        // The flash description, written without probing the chip.
        const HUX_FLASH_INFORMATION& f = h->FlashInfo;
        EXPECT_EQ(f.FlashId, 0x2020u);
        // Usable and actual size agree, so no part of the chip is held back: 0x100000 bytes are 16
        // sectors of the 0x10000 bytes expected below.
        EXPECT_EQ(f.UsableFlashSize, 0x100000u);
        EXPECT_EQ(f.ActualFlashSize, 0x100000u);
        EXPECT_TRUE(f.SerialFlash);
        EXPECT_EQ(f.FlashChipInfo.LargeSectorSize, 0x10000u);
        // These are the usual serial flash commands: 0xD8 erases a sector, 0xC7 the whole chip,
        // 0x0B is the fast read and 0x02 programs a page.
        EXPECT_EQ(f.FlashChipInfo.LargeSectorErase, 0xD8u);
        EXPECT_EQ(f.FlashChipInfo.ChipErase, 0xC7u);
        EXPECT_EQ(f.FlashChipInfo.FastRead, 0x0Bu);
        EXPECT_EQ(f.FlashChipInfo.BulkWrite, 0x02u);
        EXPECT_EQ(f.FlashChipInfo.PreOpMenu, 6u);
        EXPECT_STREQ(f.FlashChipInfo.StringName, "Numonyx M25P080");
        EXPECT_EQ(f.FlashAddress, 0u);
        // The table walk: exactly the family's slots.
        std::vector<bool> listed(kSlots, false);
        // Marks each listed slot while checking it, so that the second loop can demand null of all
        // the others. A routine stored in an unlisted slot instead of its own therefore fails
        // twice, once at the slot it should fill and once at the slot it landed in.
        for (const SlotRow& row : kSlotsFilled) {
            listed[row.slot] = true;
            EXPECT_EQ(SlotOf(h->NdiFunctions, row.slot), row.address) << row.slot << " " << row.routine;
        }
        // A routine newly given to this family fails here until it has a row in the list and the
        // count in the static_assert is raised.
        for (size_t slot = 0; slot < kSlots; ++slot) {
            if (!listed[slot]) {
                EXPECT_EQ(SlotOf(h->NdiFunctions, slot), nullptr) << "slot " << slot;
            }
        }
        // The loop above already covers this slot, as it is not in the list. It is checked again
        // so that a failure names the reason why it must stay empty.
        EXPECT_EQ(SlotOf(h->NdiFunctions, 112), nullptr) << "flash information: the core's fallback";
    }
    // A sirvolen PHY: the port-0 interface register set up by both opens.
    EXPECT_EQ(IndexedWrites(0x2004), (std::vector<uint32_t>{0x15, 0x15}));
    // The release unmaps and frees, touching no queue or port register.
    board->indexed().clear_write_log();
    // The log was emptied just before, so any entry found after the two releases was written by
    // one of them. It covers the indexed registers only; direct register writes are not looked at
    // here.
    EXPECT_EQ(HuxReleaseAdapter(ports[0]), 0u);
    EXPECT_EQ(HuxReleaseAdapter(ports[1]), 0u);
    EXPECT_TRUE(board->indexed().write_log().empty());
    EXPECT_EQ(OpenCount(), 0u);
}

// Bit 31 of the open flags asks for the data path. The open must drop that bit when NVM word 0 or
// the start of the flash reads as erased, and the start must then succeed without building a
// queue.
TEST_F(Module4Test, ErasedNvmOrFlashLeavesTheDataPathOut) {
    struct Case {
        const char* name;
        bool erased_nvm;
        bool blank_flash;
        bool data_path;
    };
    const Case cases[] = {
        {"NVM and flash written", false, false, true},
        {"NVM word 0 erased", true, false, false},
        {"flash erased", false, true, false},
    };
    sim::QueuePairBoardConfig config;
    config.functions = 1;
    StartBoard(config);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The image is built afresh for each case, otherwise the word erased in the second case
        // would still be erased in the third.
        board->nvm() = sim::BuildQueuePairNvm(config.nvm);
        if (c.erased_nvm)
            board->nvm()[0] = 0xFFFF;
        // The first eight bytes are written in every case, with 0xFF for a blank flash and 0x5A
        // for a written one, so no case depends on what the one before it left there.
        std::fill(board->flash().bytes().begin(), board->flash().bytes().begin() + 8, c.blank_flash ? 0xFF : 0x5A);
        HUX_ADAPTER_HANDLE h = OpenPort(0, 0x80000000u | kToolFlags);
        ASSERT_NE(h, nullptr);
        // The flag is read back from the adapter, not from the argument: it was passed in every
        // case and survives only where the data path is expected.
        EXPECT_EQ((h->InitFlags & 0x80000000u) != 0, c.data_path);
        board->queues().clear_control_log();
        // The start answers 0 in all three cases, so its status cannot tell them apart.
        // AdapterInitialized and the control log do: the log was cleared before the call and gains
        // entries only if queues were requested.
        EXPECT_EQ(HuxStartAdapter(h), 0u);
        EXPECT_EQ(h->AdapterInitialized, c.data_path ? 1 : 0);
        EXPECT_EQ(board->queues().control_log().empty(), !c.data_path);
        // Released inside the loop, so that the next case opens anew and reads the changed NVM and
        // flash.
        EXPECT_EQ(HuxReleaseAdapter(h), 0u);
    }
}

// An open that fails after the module hung its interface record on the
// adapter (here the device record names a device of another family, so no
// MAC type is found) leaves the record for the caller's release, which
// frees it: the sanitizers' leak check sees nothing of it at the end.
TEST_F(Module4Test, AFailedOpenIsReleasedWhole) {
    sim::QueuePairBoardConfig config;
    config.functions = 1;
    StartBoard(config);
    HUX_DEVICE_LOCATION location{};
    // Picks the board by its bus position. Without a match the location stays all zero, and the
    // device query that follows is the first check to meet it.
    for (const HUX_DEVICE_LOCATION& scanned : hux_test::ScanLocations())
        if (scanned.Pci.Bus == 4 && scanned.Pci.Device == 0 && scanned.Pci.Function == 0)
            location = scanned;
    HUX_DEVICE device{};
    ASSERT_EQ(HuxGetDeviceInformation(&location, &device), 0u);
    // Only the device id is changed in an otherwise genuine record, so the open gets far enough to
    // attach its interface record before it fails.
    device.DeviceId = 0x0111;
    HUX_ADAPTER_HANDLE h = nullptr;
    EXPECT_EQ(HuxInitializeAdapter(location, &device, &h, kToolFlags), 0xC86A2002u);
    // The failed open still hands back a handle, so the caller owns it and has to release it.
    ASSERT_NE(h, nullptr);
    // Shows that the failure came after the interface record was attached. Without this check the
    // test could pass on an earlier failure, with no record there to leak.
    ASSERT_NE(h->AdapterInterface, nullptr);
    EXPECT_EQ(HuxReleaseAdapter(h), 0u);
    EXPECT_EQ(OpenCount(), 0u);
}

} // namespace
} // namespace module4_open_test
