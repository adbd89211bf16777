// The 100-megabit family on its board: the slot fill by MAC type, the list
// of supported tests, the set-up and statistics slots, the self-test and
// software-interrupt tests, modem, DES and EEPROM answers, and the
// loopbacks (MAC, PHY, preconfigured and external over a plug).
#include "family_minor_fixture.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <string>

#include "module1/diag/fennic_d.h"
#include "phytest/brevphytest.h"
#include "tests/support/driver_log.h"

namespace family_minor_test {
namespace fennic_family_test {
namespace {

constexpr UINT32 kOwnPhy = 0x02A80380;
constexpr UINT32 kOutsidePhy = 0x00154061;

sim::FennicBoardConfig Board(uint8_t revision = 8, UINT32 phy = kOwnPhy, uint16_t device = 0x1229) {
    sim::FennicBoardConfig config;
    config.revision_id = revision;
    config.phy_id = phy;
    config.device_id = device;
    return config;
}

void LinkUp(sim::FennicBoard& board) { board.set_link(true); }

// The slots every 100-megabit adapter gets.
const std::map<unsigned, const void*>& CommonSlots() {
    static const std::map<unsigned, const void*> slots = {
        {0, Fn(_BrevFennicLoopback)},
        {1, Fn(_BrevGenericTransmitAndReceive)},
        {2, Fn(_BrevTransmit)},
        {5, Fn(_BrevFennicUpdateTxStats)},
        {6, Fn(_BrevFennicAllocateHwStats)},
        {7, Fn(_BrevFennicGetDefaultLinkSettings)},
        {8, Fn(_BrevFennicGetIeeeStats)},
        {11, Fn(_BrevFennicAdapterSpecificInit)},
        {17, Fn(_BrevFennicTestPhyLoopback)},
        {19, Fn(_BrevFennicTestMacLoopback)},
        {22, Fn(_BrevFennicTestAdapterRegisters)},
        {23, Fn(_BrevFennicTestAdapterInterrupt)},
        {25, Fn(_BrevGenericTestForLink)},
        {26, Fn(_BrevGenericTestTransmit)},
        {28, Fn(_BrevGenericTestReceive)},
        {29, Fn(_BrevGenericPerformBerTransmit)},
        {30, Fn(_BrevGenericPerformBerReceive)},
        {31, Fn(_BrevGenericTestTransmitAndReceive)},
        {32, Fn(_BrevGenericTestSender)},
        {33, Fn(_BrevGenericTestResponder)},
        {34, Fn(_BrevFennicTestEeprom)},
        {37, Fn(_BrevGenericTestTransmitAndReceiveLockStep)},
        {38, Fn(_BrevGenericTestTransmitAndReceiveIncPayload)},
        {40, Fn(_BrevFennicTestForModem)},
        {41, Fn(_BrevFennicIsDesSupported)},
        {46, Fn(_BrevFennicPreconfiguredLoopbackTest)},
        {47, Fn(_BrevFennicPreconfiguredLoopbackTest)},
        {75, Fn(_BrevCalculateCurrentWireSpeed)},
        {76, Fn(_BrevFennicGetTotalBytesTransmitted)},
        {77, Fn(_BrevFennicGetTotalBytesReceived)},
        {78, Fn(_BrevFennicGetSupportedTests)},
        {79, Fn(_BrevFennicExternalLoopbackTest)},
    };
    return slots;
}

// The common slots, and the cable slots 42 and 80 when `cable`.
void ExpectCommonSlotsOnly(BREV_ADAPTER_NODE* node, bool cable = false) {
    std::map<unsigned, const void*> slots = CommonSlots();
    if (cable) {
        slots[42] = Fn(_BrevFEGetCableQuality);
        slots[80] = Fn(_BrevFETdrTest);
    }
    for (unsigned slot = 0; slot < BREV_DIAG_FUNCTION_COUNT; ++slot) {
        const auto found = slots.find(slot);
        EXPECT_EQ(Slot(node, slot), found == slots.end() ? nullptr : found->second)
            << "slot " << slot << " " << Global_BrevDiagSlotNames[slot];
    }
}

TEST_F(FennicFamilyTest, FillAndListByMacType) {
    // Revision 15 (MAC type 0x1000F) has the PHY's cable diagnostics in
    // slots 42 and 80; its list ends with TDR (13) and has the flash (63).
    BREV_ADAPTER_NODE* node = OpenNode(Board(15), kFullFlags, LinkUp);
    ASSERT_NE(node, nullptr);
    ASSERT_EQ(HuxGetMacType(node->AdapterHandle), 0x1000Fu);
    ExpectCommonSlotsOnly(node, true);
    EXPECT_STREQ(Global_BrevFennicCableRoutines.CableName, "_BrevFEGetCableQuality");
    EXPECT_STREQ(Global_BrevFennicCableRoutines.TdrName, "_BrevFETdrTest");
    TestList full = SupportedTests(node);
    EXPECT_EQ(full.status, 0u);
    EXPECT_EQ(full.tests, (std::vector<UINT32>{1, 3, 4, 12, 6, 5, 18, 11, 63, 15, 8, 13}));

    // A capacity of 4: the first four and the full count, result 0.
    TestList short_list = SupportedTests(node, 4);
    EXPECT_EQ(short_list.status, 0u);
    EXPECT_EQ(short_list.count, 12u);
    EXPECT_EQ(short_list.tests, (std::vector<UINT32>{1, 3, 4, 12}));

    // The preferred loopback: an own-vendor copper PHY loops in the PHY.
    EXPECT_EQ(node->PreferredLoopbackMode, HUX_LOOPBACK_MODE_PHY);
    HUX_LINK_SETTINGS settings{};
    EXPECT_EQ(_BrevFennicGetDefaultLinkSettings(node, &settings), 0u);
    EXPECT_TRUE(settings.AutoNegEnabled);
    EXPECT_EQ(settings.AutoNegAdvertisedSpeedDuplex, 15u);
    EXPECT_EQ(settings.AutoNegAdvertisedFlowControl, 1u);
    EXPECT_EQ(settings.ForcedSpeedDuplex, 0u);
}

TEST_F(FennicFamilyTest, ChipsetControllerWithoutFlashOrCableSlots) {
    sim::FennicBoardConfig config = Board(8, kOutsidePhy, 0x1031);
    config.flash_size = 0;
    BREV_ADAPTER_NODE* node = OpenNode(config, kFullFlags, LinkUp);
    ASSERT_NE(node, nullptr);
    ASSERT_EQ(HuxGetMacType(node->AdapterHandle), 0x10011u);
    ExpectCommonSlotsOnly(node);
    TestList list = SupportedTests(node);
    EXPECT_EQ(list.tests, (std::vector<UINT32>{1, 3, 4, 12, 6, 5, 18, 11, 15, 8}));
    // The outside vendor's PHY loops in the MAC.
    EXPECT_EQ(node->PreferredLoopbackMode, HUX_LOOPBACK_MODE_MAC);
}

TEST_F(FennicFamilyTest, ToolFlagsLeaveThePreferredModeAndStatisticsSlots) {
    BREV_ADAPTER_NODE* node = OpenNode(Board(), kToolFlags);
    ASSERT_NE(node, nullptr);
    const HUX_LOOPBACK_MODE before = node->PreferredLoopbackMode;
    node->PreferredLoopbackMode = static_cast<HUX_LOOPBACK_MODE>(7);
    EXPECT_EQ(_BrevFennicAdapterSpecificInit(node, kToolFlags), 0u);
    EXPECT_EQ(node->PreferredLoopbackMode, 7u);
    node->PreferredLoopbackMode = before;
    EXPECT_NE(node->HardwareStats, nullptr);
    EXPECT_EQ(_BrevFennicAllocateHwStats(nullptr), 1u);

    // The byte counters are the module's totals.
    HUX_PELK_INTERFACE* pelk = FennicInterfaceOf(node->AdapterHandle);
    pelk->Statistics.TotalBytesTransmitted = 0x123456789ull;
    pelk->Statistics.TotalBytesReceived = 77;
    UINT64 bytes = 0;
    EXPECT_EQ(_BrevFennicGetTotalBytesTransmitted(node, &bytes), 0u);
    EXPECT_EQ(bytes, 0x123456789ull);
    EXPECT_EQ(_BrevFennicGetTotalBytesReceived(node, &bytes), 0u);
    EXPECT_EQ(bytes, 77u);
}

TEST_F(FennicFamilyTest, StatisticsSlotsAfterTraffic) {
    BREV_ADAPTER_NODE* node = OpenNode(Board(8, kOutsidePhy), kFullFlags, LinkUp);
    ASSERT_NE(node, nullptr);
    EXPECT_EQ(BrevTestMacLoopback(node, Block(20), nullptr, 0, nullptr, &stop), 0u);
    ASSERT_EQ(HuxStartAdapter(node->AdapterHandle), 0u);
    board->units().dump_counters()[9] = 20; // good frames received
    board->units().dump_counters()[10] = 3; // CRC errors
    board->units().dump_counters()[13] = 2; // overruns
    BREV_IEEE_STATISTICS ieee{};
    EXPECT_EQ(_BrevFennicGetIeeeStats(node, &ieee), 0u);
    EXPECT_EQ(ieee.CrcErrors, 3u);
    EXPECT_EQ(ieee.MissedPackets, 2u);
    EXPECT_GE(ieee.GoodPacketsReceived, 20u);
    board->units().dump_counters()[0] = 5;
    EXPECT_EQ(_BrevFennicUpdateTxStats(node, nullptr), 0u);
    EXPECT_EQ(node->DiagsStats.PacketsSent, FennicInterfaceOf(node->AdapterHandle)->Statistics.XmtGoodFrames);
    EXPECT_GE(node->DiagsStats.PacketsSent, 5u);
    (void)HuxStopAdapter(node->AdapterHandle);
}

TEST_F(FennicFamilyTest, RegisterTestRunsTheSelfTestAboveRevisionSeven) {
    BREV_ADAPTER_NODE* node = OpenNode(Board(8), kFullFlags, LinkUp);
    ASSERT_NE(node, nullptr);
    struct Case {
        bool fails;
        bool silent;
        HUX_STATUS status;
        uint64_t self_tests;
    };
    const Case cases[] = {
        {false, false, 0, 1},            // one self-test, passed
        {true, false, 0xC86B8001u, 100}, // a failing result, every attempt
        {false, true, 0xC86B8001u, 100}, // no signature written
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "fails " << c.fails << " silent " << c.silent);
        board->faults().self_test_fails = c.fails;
        board->faults().self_test_silent = c.silent;
        const uint64_t before = board->counters().self_tests;
        UINT32 failing = 0;
        EXPECT_EQ(node->DiagFunctions.BrevFuncTestAdapterRegisters(node, &failing, &stop), c.status);
        EXPECT_EQ(board->counters().self_tests - before, c.self_tests);
    }
    // The adapter is stopped and runs traffic again.
    board->faults() = {};
    EXPECT_FALSE(FennicInterfaceOf(node->AdapterHandle)->AdapterStarted);
    EXPECT_EQ(BrevTestMacLoopback(node, Block(5), nullptr, 0, nullptr, &stop), 0u);
}

TEST_F(FennicFamilyTest, RegisterTestOfRevisionFiveHasNoSelfTest) {
    BREV_ADAPTER_NODE* node =
        OpenNode(Board(5), kFullFlags, [](sim::FennicBoard& b) { b.faults().self_test_fails = true; });
    ASSERT_NE(node, nullptr);
    UINT32 failing = 0;
    EXPECT_EQ(BrevTestAdapterRegisters(node, &failing, &stop), 0u);
    EXPECT_EQ(board->counters().self_tests, 0u);
}

TEST_F(FennicFamilyTest, SoftwareInterruptModemDesAndEeprom) {
    BREV_ADAPTER_NODE* node = OpenNode(Board(), kFullFlags, [](sim::FennicBoard& b) {
        b.set_link(true);
        b.nvm()[10] = 0x0001;
        std::vector<uint16_t>& image = b.nvm();
        uint16_t sum = 0;
        for (size_t i = 0; i + 1 < image.size(); ++i)
            sum = static_cast<uint16_t>(sum + image[i]);
        image.back() = static_cast<uint16_t>(0xBABA - sum);
    });
    ASSERT_NE(node, nullptr);
    EXPECT_EQ(BrevTestAdapterInterrupt(node), 0u);
    EXPECT_EQ(node->DiagFunctions.BrevFuncTestForModem(node), 0u);
    EXPECT_EQ(node->DiagFunctions.BrevFuncTestEeprom(node), 0u);

    // The encryption engine in register 29 bits 4-5.
    struct Des {
        uint8_t bits;
        UINT32 kind;
        HUX_STATUS answer;
    };
    const Des rows[] = {{0x20, 1, TRUE},  {0x20, 3, FALSE}, {0x30, 3, TRUE},
                        {0x30, 1, FALSE}, {0x30, 2, FALSE}, {0x00, 1, FALSE}};
    for (const Des& row : rows) {
        board->registers().set(0x1C, static_cast<uint32_t>(row.bits) << 8);
        EXPECT_EQ(node->DiagFunctions.BrevFuncIsDesSupported(node, row.kind), row.answer)
            << int(row.bits) << " kind " << row.kind;
    }

    // No modem bit; the checksum in the last word broken.
    board->nvm()[10] = 0;
    board->nvm().back() ^= 1;
    EXPECT_EQ(node->DiagFunctions.BrevFuncTestForModem(node), 0xC86B800Du);
    EXPECT_NE(node->DiagFunctions.BrevFuncTestEeprom(node), 0u);
}

TEST_F(FennicFamilyTest, MacAndPhyLoopbacks) {
    BREV_ADAPTER_NODE* node = OpenNode(Board(), kFullFlags, LinkUp);
    ASSERT_NE(node, nullptr);
    EXPECT_EQ(BrevTestMacLoopback(node, Block(30), nullptr, 0, nullptr, &stop), 0u);
    EXPECT_EQ(node->DiagsStats.PacketsReceived, 30u);
    EXPECT_EQ(BrevTestPhyLoopback(node, Block(30), nullptr, 0, nullptr, &stop), 0u);
    EXPECT_EQ(node->DiagsStats.PacketsReceived, 30u);
    EXPECT_EQ(FennicInterfaceOf(node->AdapterHandle)->LoopbackMode, HUX_LOOPBACK_MODE_NONE);
    EXPECT_EQ(board->counters().frames_sent, 60u);
}

TEST_F(FennicFamilyTest, PreconfiguredLoopbackOnTheOutsidePhyRunsMacLoopback) {
    BREV_ADAPTER_NODE* node = OpenNode(Board(8, kOutsidePhy), kFullFlags, LinkUp);
    ASSERT_NE(node, nullptr);
    HuxEnableDebugPrint(0x100000);
    EXPECT_EQ(node->DiagFunctions.BrevFuncPreconfiguredLoopbackTest(node, 1, &stop), 0u);
    HuxEnableDebugPrint(0);
    const std::vector<std::string> lines = hux_test::DriverLogMessages(host);
    EXPECT_NE(std::find(lines.begin(), lines.end(), "_BrevFennicTestMacLoopback - ENTRY"), lines.end());
    EXPECT_EQ(node->DiagsStats.PacketsReceived, 10000u);
}

TEST_F(FennicFamilyTest, ExternalLoopbackOverAPlug) {
    BREV_ADAPTER_NODE* node = OpenNode(Board(), kFullFlags, [](sim::FennicBoard& b) {
        b.set_link(true);
        b.set_wire_loopback(true);
    });
    ASSERT_NE(node, nullptr);
    CHAR text[1024] = "old";
    EXPECT_EQ(_BrevFennicExternalLoopbackTest(node, nullptr, nullptr, &stop), 0xC86B7015u);
    BREV_FENNIC_EXTERNAL_COUNTS none = {0, 0};
    EXPECT_EQ(_BrevFennicExternalLoopbackTest(node, &none, reinterpret_cast<UINT8*>(text), &stop), 1u);
    EXPECT_STREQ(text, "old");

    // Only the 100 Mb/s count: one run of its frames, forced to 100 full.
    BREV_FENNIC_EXTERNAL_COUNTS counts = {0, 50};
    const uint64_t before = board->counters().frames_sent;
    EXPECT_EQ(BrevTestExternalLoopback(node, &counts, reinterpret_cast<UINT8*>(text), &stop), 0u);
    EXPECT_STREQ(text, "");
    EXPECT_EQ(board->counters().frames_sent - before, 50u);

    // Cancelled: the cancel text with the speed.
    UINT32 stopped = 1;
    EXPECT_EQ(_BrevFennicExternalLoopbackTest(node, &counts, reinterpret_cast<UINT8*>(text), &stopped), 0x486B6004u);
    EXPECT_STREQ(text, "External Loopback Test cancelled by user during 100Mbps test.\n");

    // No plug: each speed fails and says so.
    board->set_wire_loopback(false);
    BREV_FENNIC_EXTERNAL_COUNTS ten = {5, 0};
    EXPECT_NE(_BrevFennicExternalLoopbackTest(node, &ten, reinterpret_cast<UINT8*>(text), &stop), 0u);
    EXPECT_STREQ(text, "External Loopback Test failed loopback at 10Mbps.\n");
}

// An attempt that finds the operator's stop (or no node) is not ready and
// its line names the status of the last reset an attempt made: 0 while
// none has reset the adapter, the reset's failure after one that failed.
TEST_F(FennicFamilyTest, ExternalLoopbackNotReadyLineNamesTheLastResetStatus) {
    BREV_ADAPTER_NODE* node = OpenNode(Board(), kFullFlags, [](sim::FennicBoard& b) {
        b.set_link(true);
        b.set_wire_loopback(true);
    });
    ASSERT_NE(node, nullptr);
    struct Case {
        const char* name;
        bool stopped_before; // else the operator stops during the first attempt's reset, which fails
        const char* line;
        int lines; // every attempt after the stop logs it
    };
    const Case cases[] = {
        {"stopped before any reset", true, "_BrevFennicPerformExternalLoopback: HuxResetAdapter Failed 0", 3},
        {"stopped during a reset that failed", false,
         "_BrevFennicPerformExternalLoopback: HuxResetAdapter Failed c86a0004", 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        UINT32 stopped = c.stopped_before ? 1 : 0;
        board->faults().command_byte_stuck = !c.stopped_before;
        const size_t logged = host.file_content(hux_test::kDriverLogPath).size();
        HuxEnableDebugPrint(0x900000);
        CHAR text[1024] = "";
        BREV_FENNIC_EXTERNAL_COUNTS counts = {5, 0};
        // The family's routine, which takes the stop word as it is (the
        // public call clears it first); the stop comes as soon as the
        // clock moves, which is inside the first attempt's reset.
        if (!c.stopped_before)
            host.schedule_at(host.now_ns() + 1, [&stopped] { stopped = 1; });
        EXPECT_EQ(_BrevFennicExternalLoopbackTest(node, &counts, reinterpret_cast<UINT8*>(text), &stopped),
                  0x486B6004u);
        HuxEnableDebugPrint(0);
        board->faults().command_byte_stuck = false;
        EXPECT_STREQ(text, "External Loopback Test cancelled by user during 10Mbps test.\n");
        const std::vector<std::string> lines =
            hux_test::DriverLogMessages(host.file_content(hux_test::kDriverLogPath).substr(logged));
        EXPECT_EQ(std::count(lines.begin(), lines.end(), std::string(c.line)), c.lines);
    }
}

} // namespace
} // namespace fennic_family_test
} // namespace family_minor_test
