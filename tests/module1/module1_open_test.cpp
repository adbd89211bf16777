// Opening a 100-megabit adapter: with the repair tools' flags (NVM sized,
// flash found and mapped, no rings, auto-negotiation off), the operation
// table by a walk of every slot, the register-access modes, the register
// bounds, the mini-PCI combination board's expansion-ROM register, the MAC
// type by the PHY, and a release that leaves nothing mapped.
#include "core/devicegen_i.h"
#include "core/flash/huxflash.h"
#include "module1_fixture.h"

namespace module1_open_test {
namespace {

using module1_test::kFullFlags;
using module1_test::kToolFlags;
using module1_test::Module1Test;

// Casts a routine of one signature to a plain address, so that routines of differing types fit in
// one table and compare with ==. The platform must keep code and data pointers the same size.
template <class F> const void* Fn(F* function) { return reinterpret_cast<const void*>(function); }

// Copies the pointer's bytes out by position, so a slot needs no member name and no read through a
// wrong function type. With 8-byte pointers slot 14 starts at byte 112. There is no bounds check:
// the caller keeps slot below kSlots.
const void* SlotOf(const HUX_NDI_FUNCTION_TABLE& table, size_t slot) {
    const void* value = nullptr;
    std::memcpy(&value, reinterpret_cast<const char*>(&table) + slot * sizeof(void*), sizeof(value));
    return value;
}

// Right only while the table holds nothing but pointers; a member of another size would shift the
// slots behind it.
constexpr size_t kSlots = sizeof(HUX_NDI_FUNCTION_TABLE) / sizeof(void*);

// One expectation: the slot's index, counted in pointers from the table's start, and the routine
// whose address it must hold.
struct SlotRow {
    size_t slot;
    const void* address;
};

// The 78 slots of the family, the register slots in their memory-window
// form.
const SlotRow kFilled[] = {
    {0, Fn(_HuxFennicInitializeAdapter)},
    {1, Fn(_HuxFennicReleaseAdapter)},
    {2, Fn(_HuxFennicStartAdapter)},
    {3, Fn(_HuxFennicStopAdapter)},
    {4, Fn(_HuxFennicResetAdapter)},
    {6, Fn(_HuxFennicSetIoMode)},
    {7, Fn(_HuxFennicToggleAdapterLed)},
    {13, Fn(_HuxFennicGetRegisterSetAddress)},
    {14, Fn(_HuxFennicReadMacRegister32)},
    {15, Fn(_HuxFennicReadMacRegister16)},
    {16, Fn(_HuxFennicReadMacRegister8)},
    {17, Fn(_HuxFennicWriteMacRegister32)},
    {18, Fn(_HuxFennicWriteMacRegister16)},
    {19, Fn(_HuxFennicWriteMacRegister8)},
    {20, Fn(_HuxFennicGetRegisterSetIoAddress)},
    {24, Fn(_HuxFennicGetPhyAddress)},
    {25, Fn(HuxFennicGetPhyId)},
    {26, Fn(_HuxFennicReadPhyRegister16)},
    {27, Fn(_HuxGenericReadPhyRegister16Ex)},
    {28, Fn(_HuxFennicWritePhyRegister16)},
    {29, Fn(_HuxGenericWritePhyRegister16Ex)},
    {46, Fn(_HuxFennicAllocateTransmitResources)},
    {48, Fn(_HuxFennicAllocateReceiveResources)},
    {49, Fn(_HuxFennicFreeTransmitResources)},
    {50, Fn(_HuxFennicFreeReceiveResources)},
    {54, Fn(_HuxFennicSetTransmitUnit)},
    {55, Fn(_HuxFennicSetReceiveUnit)},
    {56, Fn(_HuxFennicSetInterrupts)},
    {57, Fn(_HuxFennicTransmitDataOnQueue)},
    {58, Fn(_HuxFennicTransmitDataOnQueueAndConfirm)},
    {61, Fn(_HuxFennicReceiveDataOnQueue)},
    {63, Fn(_HuxFennicGetTransmitResourceCountOnQueue)},
    {64, Fn(_HuxFennicGetReceiveResourceCountOnQueue)},
    {74, Fn(_HuxFennicResetLink)},
    {75, Fn(_HuxFennicGetLinkState)},
    {76, Fn(_HuxFennicGetLinkSettings)},
    {77, Fn(_HuxFennicGetFlowControlPauseTime)},
    {78, Fn(_HuxFennicSetFlowControlPauseTime)},
    {79, Fn(_HuxFennicGetLinkCapabilities)},
    {80, Fn(_HuxFennicHasLinkChanged)},
    {83, Fn(_HuxFennicReadAdapterMacAddress)},
    {84, Fn(_HuxFennicGetEepromSize)},
    {89, Fn(_HuxFennicReadEeprom16)},
    {91, Fn(_HuxFennicWriteEeprom16)},
    {93, Fn(_HuxFennicUpdateEepromChecksum)},
    {95, Fn(_HuxFennicCalculateEepromChecksum)},
    {96, Fn(_HuxFennicEvaluateManageabilityCrcs)},
    {97, Fn(_HuxFennicGetAsfEepromSupport)},
    {98, Fn(_HuxFennicWriteEepromImage)},
    {101, Fn(_HuxGenericWriteEepromImageToBuffer)},
    {120, Fn(HuxMemReadFlash32)},
    {121, Fn(HuxMemReadFlash16)},
    {122, Fn(HuxMemReadFlash8)},
    {125, Fn(_HuxFennicEnableFlashWrite)},
    {126, Fn(_HuxFennicDisableFlashWrite)},
    {127, Fn(HuxMemWriteFlash32)},
    {128, Fn(HuxMemWriteFlash16)},
    {129, Fn(HuxMemWriteFlash8)},
    {130, Fn(HuxGenericEraseFlashImage)},
    {134, Fn(HuxGenericWriteFlashImage)},
    {143, Fn(_HuxVerifyFlash)},
    {154, Fn(_HuxSerialFlashWriteStatusRegister)},
    {158, Fn(_HuxFennicGetAdapterStatistics)},
    {159, Fn(_HuxFennicClearAdapterStatistics)},
    {160, Fn(_HuxFennicUpdateTxRxStatistics)},
    {161, Fn(_HuxFennicGetHwStatFailures)},
    {166, Fn(_HuxFennicGetMediaType)},
    {169, Fn(_HuxFennicGetRxControlStructure)},
    {171, Fn(_HuxFennicGetTxControlStructure)},
    {185, Fn(_HuxFennicGetTxResourceAllocationAmount)},
    {186, Fn(_HuxFennicGetRxResourceAllocationAmount)},
    {189, Fn(_HuxFennicLoadPackets)},
    {191, Fn(_HuxFennicTransmitPackets)},
    {198, Fn(_HuxFennicInitAdapterFunctions)},
    {201, Fn(_HuxFennicGetConfigurationByteMap)},
    {202, Fn(_HuxFennicSetConfigurationByteMap)},
    {231, Fn(_HuxFennicGetAdapterFamily)},
    {262, Fn(_HuxFennicGetEepromVersion)},
};
// A new routine needs its row and this count changed together. A filled slot without a row is
// expected to be null, so ExpectTable fails there.
static_assert(std::size(kFilled) == 78);

// The same slot numbers, 14 to 19, as the register rows of kFilled: only these six differ between
// the two access modes.
const SlotRow kPortForms[] = {
    {14, Fn(_HuxFennicReadMacRegisterIo32)},  {15, Fn(_HuxFennicReadMacRegisterIo16)},
    {16, Fn(_HuxFennicReadMacRegisterIo8)},   {17, Fn(_HuxFennicWriteMacRegisterIo32)},
    {18, Fn(_HuxFennicWriteMacRegisterIo16)}, {19, Fn(_HuxFennicWriteMacRegisterIo8)},
};

// Every slot of the table: the family's 78 hold their routines (the
// register slots the form given), every other is empty.
void ExpectTable(const HUX_NDI_FUNCTION_TABLE& table, bool ports) {
    // Starting from all null turns each slot without a row into a check for emptiness, so a stray
    // routine is caught as well as a missing one.
    std::vector<const void*> expected(kSlots, nullptr);
    for (const SlotRow& row : kFilled)
        expected[row.slot] = row.address;
    // Must come after the kFilled loop: these rows overwrite slots 14 to 19, and in the other
    // order the window forms would win.
    if (ports)
        for (const SlotRow& row : kPortForms)
            expected[row.slot] = row.address;
    // EXPECT, not ASSERT, so that one run names every slot that is wrong.
    for (size_t slot = 0; slot < kSlots; ++slot)
        EXPECT_EQ(SlotOf(table, slot), expected[slot]) << "slot " << slot;
}

// Opens and releases two boards in turn under the same flags, so that what differs between them
// can come only from the NVM size.
TEST_F(Module1Test, TheToolFlagsSizeTheNvmMapTheFlashAndSetUpNoRings) {
    // A 64-word part at slot 0 and a 256-word part at slot 1.
    sim::FennicBoardConfig large;
    large.nvm_words = 256;
    (void)AddBoard({}, 0);
    (void)AddBoard(large, 1);
    StartWithDriver();
    for (unsigned slot = 0; slot < 2; ++slot) {
        SCOPED_TRACE(slot);
        // Null again in each round, so the check after the open cannot pass on the handle of the
        // board before.
        HUX_ADAPTER_HANDLE h = nullptr;
        ASSERT_EQ(Open(sim::PciAddress::at(5, static_cast<uint8_t>(slot), 0), &h, kToolFlags), 0u);
        ASSERT_NE(h, nullptr);
        // The size is already known after the open. Opened with flags 0 instead, it stays 0 until
        // a checksum asks for it, as the NVM tests show.
        EXPECT_EQ(Pelk(h)->EepromSize, slot == 0 ? 64u : 256u);
        EXPECT_EQ(h->HuxMacType, 0x10008u);
        // A 128 KiB chip: its size known, 64 KiB of it mapped.
        EXPECT_EQ(h->FlashInfo.FlashId, 0xBFD5u);
        EXPECT_EQ(h->FlashInfo.ActualFlashSize, 0x20000u);
        EXPECT_EQ(h->FlashInfo.UsableFlashSize, 0x10000u);
        EXPECT_NE(h->FlashInfo.MappedFlashAddress, nullptr);
        UINT8 first = 0;
        // Only the access is checked, not the byte: it shows that the mapped address can be read
        // through the table's flash routine.
        EXPECT_EQ(HuxReadFlash8(h, 0, &first), 0u);
        // The tool flags leave out all three DMA areas; the full flags in
        // AReleaseLeavesNothingMapped allocate them.
        EXPECT_EQ(Pelk(h)->CbRingHead, nullptr);
        EXPECT_EQ(Pelk(h)->RxRingHead, nullptr);
        EXPECT_EQ(Pelk(h)->StatisticsDumpArea, nullptr);
        EXPECT_FALSE(h->LinkSettings.AutoNegEnabled);
        // 0xFFFF names no speed. If it is forced all the same, the PHY gets 100 full, as for 8
        // (see ForcedSpeedsAndLoopbackModes).
        EXPECT_EQ(h->LinkSettings.ForcedSpeedDuplex, 0xFFFFu);
        EXPECT_EQ(h->LinkSettings.LoopbackMode, 0xFFFFu);
        EXPECT_EQ(h->MaxPacketSize, 1518u);
        ExpectTable(h->NdiFunctions, false);
        // Released inside the loop, so the second board is opened with the first adapter already
        // gone.
        EXPECT_EQ(HuxReleaseAdapter(h), 0u);
    }
}

TEST_F(Module1Test, RegistersByMemoryAndByPortAndTheirBounds) {
    // Init flag bit 2 takes the port forms; the memory mode puts the
    // window's back.
    HUX_ADAPTER_HANDLE h = StartAndOpen({}, kToolFlags | 0x4);
    ASSERT_NE(h, nullptr);
    ExpectTable(h->NdiFunctions, true);
    UINT32 pointer = 0;
    // Written through the ports, then checked three ways: read back through the ports, looked up
    // in the board's own registers, and read again through the window after the mode change. Both
    // forms must therefore reach the same register.
    ASSERT_EQ(HuxWriteMacRegister32(h, 0x04, 0x12345678), 0u);
    ASSERT_EQ(HuxReadMacRegister32(h, 0x04, &pointer), 0u);
    EXPECT_EQ(pointer, 0x12345678u);
    EXPECT_EQ(board->registers().get(0x04), 0x12345678u);
    // Swaps the six register slots in the live table, so later public calls on the same handle go
    // through the window.
    EXPECT_EQ(HuxSetIoMode(h, HUX_IO_MODE_MEMORY, HUX_IO_MODE_AUTO), 0u);
    ExpectTable(h->NdiFunctions, false);
    EXPECT_EQ(HuxReadMacRegister32(h, 0x04, &pointer), 0u);
    EXPECT_EQ(pointer, 0x12345678u);

    // Offset 31 is the last CSR byte; 32 is refused without an access, in
    // both forms.
    const uint64_t reads = board->registers().reads();
    UINT8 byte = 0;
    // The underscore routines are called directly, past the table, so both forms can be tested
    // whatever mode the adapter is in.
    EXPECT_EQ(_HuxFennicReadMacRegister8(h, 31, &byte), 0u);
    EXPECT_EQ(_HuxFennicReadMacRegisterIo8(h, 31, &byte), 0u);
    EXPECT_EQ(_HuxFennicReadMacRegister8(h, 32, &byte), 0xC86A2006u);
    EXPECT_EQ(_HuxFennicReadMacRegisterIo8(h, 32, &byte), 0xC86A2006u);
    EXPECT_EQ(_HuxFennicWriteMacRegister32(h, 32, 0), 0xC86A2006u);
    EXPECT_EQ(_HuxFennicWriteMacRegisterIo16(h, 32, 0), 0xC86A2006u);
    // Just the two reads at offset 31 reached the board; the two refused reads at 32 added nothing
    // to the count.
    EXPECT_EQ(board->registers().reads(), reads + 2);
    // An access lies wholly inside the 32 CSR bytes: a dword at 29-31 or a
    // word at 31 would reach past the mapped window (or past the ports), and
    // no offset wraps back into them.
    struct Edge {
        HUX_REGISTER offset;
        unsigned width; // bytes
    };
    // Reads and writes are summed because the loop tries both, and neither may reach the board.
    const uint64_t before_edges = board->registers().reads() + board->registers().writes();
    UINT16 word = 0;
    UINT32 dword = 0;
    // The end of the access counts, not its start: 30 + 4 = 34 is past 32. The large offsets catch
    // a check that adds first: in 32 bits 0xFFFFFFFD + 4 wraps to 1 and 0xFFFFFFFF + 1 to 0, which
    // would both look in range.
    for (const Edge e : {Edge{29, 4}, Edge{30, 4}, Edge{31, 4}, Edge{31, 2}, Edge{0xFFFFFFFD, 4}, Edge{0xFFFFFFFF, 2},
                         Edge{0xFFFFFFFF, 1}}) {
        SCOPED_TRACE(testing::Message() << e.offset << " width " << e.width);
        if (e.width == 4) {
            EXPECT_EQ(_HuxFennicReadMacRegister32(h, e.offset, &dword), 0xC86A2006u);
            EXPECT_EQ(_HuxFennicWriteMacRegister32(h, e.offset, 0), 0xC86A2006u);
            EXPECT_EQ(_HuxFennicReadMacRegisterIo32(h, e.offset, &dword), 0xC86A2006u);
            EXPECT_EQ(_HuxFennicWriteMacRegisterIo32(h, e.offset, 0), 0xC86A2006u);
        } else if (e.width == 2) {
            EXPECT_EQ(_HuxFennicReadMacRegister16(h, e.offset, &word), 0xC86A2006u);
            EXPECT_EQ(_HuxFennicWriteMacRegister16(h, e.offset, 0), 0xC86A2006u);
            EXPECT_EQ(_HuxFennicReadMacRegisterIo16(h, e.offset, &word), 0xC86A2006u);
            EXPECT_EQ(_HuxFennicWriteMacRegisterIo16(h, e.offset, 0), 0xC86A2006u);
        } else {
            EXPECT_EQ(_HuxFennicReadMacRegister8(h, e.offset, &byte), 0xC86A2006u);
            EXPECT_EQ(_HuxFennicWriteMacRegisterIo8(h, e.offset, 0), 0xC86A2006u);
        }
    }
    // The loop makes 26 calls (four dword edges and two word edges with four calls each, one byte
    // edge with two), and each must be refused before it touches a register.
    EXPECT_EQ(board->registers().reads() + board->registers().writes(), before_edges);
    // The last whole dword and word of the CSRs are reached.
    EXPECT_EQ(_HuxFennicReadMacRegister32(h, 28, &dword), 0u);
    // 28 + 4 and 30 + 2 both end at exactly 32, so the bound must let an access end there. Without
    // these a check that is one too strict would pass the loop above.
    EXPECT_EQ(_HuxFennicReadMacRegisterIo32(h, 28, &dword), 0u);
    EXPECT_EQ(_HuxFennicReadMacRegister16(h, 30, &word), 0u);
    EXPECT_EQ(_HuxFennicReadMacRegister32(h, 0, nullptr), 1u);
    // A null adapter gets a different code from each form, 0xC86A2001 from the window and 1 from
    // the ports, while a null destination gets 1 from the window form. Callers should test for
    // nonzero, not for one code.
    EXPECT_EQ(_HuxFennicReadMacRegister32(nullptr, 0, &pointer), 0xC86A2001u);
    EXPECT_EQ(_HuxFennicReadMacRegisterIo32(nullptr, 0, &pointer), 1u);
    // The small answers.
    HUX_PHYSICAL_ADDRESS physical = 1;
    // The variable starts at 1, so the zero below shows that the call clears the output even
    // without an adapter.
    EXPECT_EQ(_HuxFennicGetRegisterSetAddress(nullptr, &physical), nullptr);
    EXPECT_EQ(physical, 0u);
    EXPECT_EQ(_HuxFennicGetRegisterSetAddress(h, &physical), h->RegisterSet);
    EXPECT_EQ(physical, 0xFB000000u);
    EXPECT_EQ(_HuxFennicGetRegisterSetIoAddress(h), 0xE000u);
    EXPECT_EQ(HuxGetMediaType(h), HUX_MEDIA_TYPE_COPPER);
    EXPECT_EQ(_HuxFennicGetPhyAddress(h), 1u);
    HUX_SPEED_DUPLEX capabilities = 0;
    EXPECT_EQ(HuxGetLinkCapabilities(h, &capabilities), 0u);
    // One bit for each speed: 1 + 2 + 4 + 8, that is 10 half, 10 full, 100 half and 100 full.
    EXPECT_EQ(capabilities, 15u);
    EXPECT_EQ(_HuxFennicGetAdapterFamily(h), 1u);
    EXPECT_EQ(_HuxFennicSetIoMode(nullptr, HUX_IO_MODE_MEMORY, HUX_IO_MODE_AUTO), 0xC86A2001u);
}

// Follows configuration register 0x30, the expansion-ROM base, through its three states: cleared
// by the test, pointed at the flash by the open, and put back by the release.
TEST_F(Module1Test, TheMiniPciComboBoardGetsItsExpansionRomBarAndGetsItBackAtRelease) {
    sim::FennicBoardConfig config;
    config.subsystem_id = 0x2205;
    StartBoard(config);
    // Offset 0x18 is BAR 2 (0x10 + 2 * 4). It is read before the open, so the expected value does
    // not depend on what the open does.
    const uint32_t bar2 = function->peek32(0x18);
    // A known zero here means that a value found later came from the open, and that the zero after
    // the release is the old content restored.
    function->poke32(0x30, 0x00000000);
    HUX_ADAPTER_HANDLE h = OpenAdapter(kToolFlags | HUX_INIT_PCI_COMMAND);
    ASSERT_NE(h, nullptr);
    EXPECT_TRUE(h->FlashInfo.ExpansionRomBarModified);
    // The ROM base takes over BAR 2's address, with bit 0 set to enable decoding: 0xFA000000 would
    // become 0xFA000001.
    EXPECT_EQ(function->peek32(0x30), bar2 | 1u);
    EXPECT_EQ(h->FlashInfo.ActualFlashSize, 0x20000u);
    EXPECT_EQ(HuxReleaseAdapter(h), 0u);
    EXPECT_EQ(function->peek32(0x30), 0u);
}

TEST_F(Module1Test, FibreBoardsAndTheMacTypeByThePhy) {
    // The fibre board: PHY at 0, 100 full only. A PHY whose register 27
    // has bit 15 gives its own MAC type once the table can reach it.
    sim::FennicBoardConfig config;
    config.subsystem_vendor_id = 0x0E11;
    config.subsystem_id = 0xB0E1;
    config.phy_id = 0x032002A8;
    // The lambda sets register 27 on the simulated board itself, since there is no handle to write
    // it through until StartAndOpen returns.
    HUX_ADAPTER_HANDLE h = StartAndOpen(config, kToolFlags, [](sim::FennicBoard& b) { b.phy().set(0, 27, 0x8000); });
    ASSERT_NE(h, nullptr);
    EXPECT_EQ(HuxGetMediaType(h), HUX_MEDIA_TYPE_FIBER);
    // The default board answers 1 here; code that takes the PHY address as fixed would miss this
    // board's PHY.
    EXPECT_EQ(_HuxFennicGetPhyAddress(h), 0u);
    HUX_SPEED_DUPLEX capabilities = 0;
    EXPECT_EQ(HuxGetLinkCapabilities(h, &capabilities), 0u);
    // Only bit 3 of the copper board's 15 is left, the same speed that a link reset forces on this
    // board.
    EXPECT_EQ(capabilities, 8u);
    UINT32 id = 0;
    EXPECT_EQ(HuxGetPhyId(h, &id), 0u);
    EXPECT_EQ(id, 0x032002A8u);
    // The default board opens as 0x10008 under these same flags.
    EXPECT_EQ(h->HuxMacType, 0x1000Fu);
}

// Counts the rows in use in the global map table before and after the release, on an adapter that
// was opened with rings and also started, so that mappings from both steps are covered.
TEST_F(Module1Test, AReleaseLeavesNothingMapped) {
    HUX_ADAPTER_HANDLE h = StartAndOpen({}, kFullFlags);
    ASSERT_NE(h, nullptr);
    EXPECT_NE(Pelk(h)->CbRingHead, nullptr);
    EXPECT_NE(Pelk(h)->RxRingHead, nullptr);
    EXPECT_NE(Pelk(h)->StatisticsDumpArea, nullptr);
    EXPECT_TRUE(h->LinkSettings.AutoNegEnabled);
    ASSERT_EQ(HuxStartAdapter(h), 0u);
    UINT32 mapped = 0;
    for (const HUX_LINUX_MEMORY_MAP_ROW& row : Global_LinuxMemoryMapTable)
        mapped += row.Used;
    // Without this the zero after the release would prove nothing, as a table that was never
    // filled would pass too.
    ASSERT_GT(mapped, 0u);
    EXPECT_EQ(HuxReleaseAdapter(h), 0u);
    UINT32 left = 0;
    for (const HUX_LINUX_MEMORY_MAP_ROW& row : Global_LinuxMemoryMapTable)
        left += row.Used;
    EXPECT_EQ(left, 0u);
    // Read from the simulated PHY, because the handle is no longer valid after the release.
    EXPECT_EQ(board->phy().get(0, 0) & 0x8000u, 0u) << "the PHY reset at release clears itself";
}

TEST_F(Module1Test, AFailedOpenLeavesItsRecordForTheRelease) {
    // A function of the family with no register window: the open fails and
    // the record stays hung on the adapter until the release frees it.
    bus->add_function(sim::PciAddress::at(6, 0, 0)).identity(0x8086, 0x1229, 0x8086, 0x0001, 8).class_code(0x02, 0x00);
    StartWithDriver();
    HUX_ADAPTER_HANDLE failed = nullptr;
    // The open sets the handle even though it fails. A caller that drops it on an error code leaks
    // the record, so a handle that is not null is owed a release whatever the open answered.
    EXPECT_EQ(Open(sim::PciAddress::at(6, 0, 0), &failed, kToolFlags), 0xC86A2002u);
    ASSERT_NE(failed, nullptr);
    EXPECT_NE(failed->AdapterInterface, nullptr);
    // The release must cope with an adapter that was only partly set up, here one without a
    // register window.
    EXPECT_EQ(HuxReleaseAdapter(failed), 0u);
}

} // namespace
} // namespace module1_open_test
