// The gigabit diagnostic family on the Quarrin board model: the node the
// framework builds when it lists the board and opens it with the repair
// tools' flags (0x60000000), its filled slots, the preferred loopback mode,
// the statistics set-up and the list of supported tests of MAC type 65.
#include <algorithm>
#include <cstring>
#include <vector>

#include "diag/brevapi.h"
#include "diag/brevdiag.h"
#include "diag/engines/brevengines.h"
#include "diag/engines/brevsteering.h"
#include "diag/engines/brevfeatures.h"
#include "module0/diag/ombrel_d.h"
#include "module0/diag/ombrel_d_features.h"
#include "module0/diag/ombrel_d_eeprom.h"
#include "module0/diag/ombrel_d_firmware.h"
#include "module0/diag/ombrel_d_loopback.h"
#include "module0/diag/ombrel_d_registers.h"
#include "ombrel_fixture.h"
#include "module0/chip/tarsk_hw.h"
#include "tests/support/library_location.h"

namespace {

using hux_test::GigabitMachineTest;

template <class F> const void* Fn(F* function) { return reinterpret_cast<const void*>(function); }

constexpr UINT32 kToolFlags = 0x60000000;

class OmbrelDiagTest : public GigabitMachineTest {
  protected:
    void TearDown() override {
        (void)BrevFreeAdapterList(&list);
        GigabitMachineTest::TearDown();
    }

    // Lists a one-function Quarrin board and opens its node.
    BREV_ADAPTER_NODE* OpenNode(UINT32 flags = kToolFlags) {
        AddQuarrin(2, {{"functions", 1}});
        StartWithDriver();
        EXPECT_EQ(BrevGenerateAdapterList(BREV_LIST_SUPPORTED_DEVICES, FALSE, &list), 0u);
        EXPECT_EQ(BrevGetNumberOfAdaptersInList(list), 1u);
        BREV_ADAPTER_NODE* node = BrevGetNthAdapter(list, 0);
        EXPECT_NE(node, nullptr);
        hux_test::SignNodeLocation(node);
        if (node != nullptr) {
            EXPECT_EQ(BrevInitializeAdapter(flags, node), 0u);
        }
        return node;
    }

    BREV_ADAPTER_LIST list = nullptr;
};

TEST_F(OmbrelDiagTest, TheToolsAdapterGetsTheFamilysSlots) {
    BREV_ADAPTER_NODE* node = OpenNode();
    ASSERT_NE(node, nullptr);
    ASSERT_NE(node->AdapterHandle, nullptr);
    EXPECT_EQ(HuxGetMacType(node->AdapterHandle) & 0xFFFFu, 65u);

    // The slots this build fills for every gigabit adapter; every other slot
    // of the table stays empty.
    struct Row {
        UINT32 slot;
        const void* routine;
    };
    const Row rows[] = {
        {0, Fn(_BrevOmbrelLoopback)},
        {1, Fn(_BrevGenericTransmitAndReceiveSamePacket)},
        {2, Fn(_BrevGenericTransmitSamePacket)},
        {4, Fn(_BrevOmbrelSetupExternalLoopback)},
        {5, Fn(_BrevOmbrelUpdateTxStats)},
        {6, Fn(_BrevOmbrelAllocateHwStats)},
        {7, Fn(_BrevOmbrelGetDefaultLinkSettings)},
        {8, Fn(_BrevOmbrelGetIeeeStats)},
        {10, Fn(_BrevOmbrelReceiveAndCheckIpv4Checksum)},
        {11, Fn(_BrevOmbrelAdapterSpecificInit)},
        {12, Fn(_BrevOmbrelTestIovMailbox)},
        {13, Fn(_BrevOmbrelValidateSctpTxRxOffload)},
        {14, Fn(_BrevOmbrelConfigureTupleFiltersForTest)},
        {15, Fn(_BrevGenericSetupVMDqForTest)},
        {16, Fn(_BrevOmbrelTestLoopback)},
        {17, Fn(_BrevOmbrelTestPhyLoopback)},
        {19, Fn(_BrevOmbrelTestMacLoopback)},
        {21, Fn(_BrevOmbrelTestTransceiverLoopback)},
        {22, Fn(_BrevIYeskarnTestAdapterRegisters)},
        {23, Fn(_BrevOmbrelTestAdapterInterrupt)},
        {24, Fn(_BrevGenericTestFifo)},
        {25, Fn(_BrevGenericTestForLink)},
        {26, Fn(_BrevGenericTestTransmit)},
        {28, Fn(_BrevGenericTestReceive)},
        {29, Fn(_BrevGenericPerformBerTransmit)},
        {30, Fn(_BrevGenericPerformBerReceive)},
        {31, Fn(_BrevGenericTestTransmitAndReceive)},
        {32, Fn(_BrevGenericTestSender)},
        {33, Fn(_BrevGenericTestResponder)},
        {34, Fn(_BrevOmbrelTestEeprom)},
        {37, Fn(_BrevGenericTestTransmitAndReceiveLockStep)},
        {38, Fn(_BrevGenericTestTransmitAndReceiveIncPayload)},
        {43, Fn(_BrevOmbrelTestFirmwareInterface)},
        {44, Fn(_BrevOmbrelTestDresmo)},
        {45, Fn(_BrevOmbrelGetDresmoStatus)},
        {46, Fn(_BrevOmbrelPreconfiguredLoopbackTest)},
        {47, Fn(_BrevOmbrelPreconfiguredExtendedLoopbackTest)},
        {48, Fn(_BrevIYeskarnTestCircuitBreakerFilter)},
        {49, Fn(_BrevGenericTestTxChecksumOffload)},
        {50, Fn(_BrevGenericTestVlan)},
        {52, Fn(_BrevGenericTestVMDqSupportInHw)},
        {53, Fn(_BrevGenericTestDceArbiters)},
        {55, Fn(_BrevGenericTestRxChecksumOffload)},
        {59, Fn(_BrevGenericTestMacSecOffload)},
        {60, Fn(_BrevGenericTestIpSecOffload)},
        {61, Fn(_BrevGenericTestIpSecWithTsoOffload)},
        {63, Fn(_BrevGenericTestBcnRx)},
        {64, Fn(_BrevGenericTestBcnTx)},
        {66, Fn(_BrevGenericTestTimeSyncSupportinHw)},
        {67, Fn(_BrevGenericTestWakeUpFilters)},
        {68, Fn(_BrevGenericTestSctpTxCrcOffload)},
        {69, Fn(_BrevGenericTestSctpRxCrcOffload)},
        {70, Fn(_BrevGenericTestRxFilters)},
        {75, Fn(_BrevCalculateCurrentWireSpeed)},
        {76, Fn(_BrevOmbrelGetTotalBytesTransmitted)},
        {77, Fn(_BrevOmbrelGetTotalBytesReceived)},
        {78, Fn(_BrevOmbrelGetSupportedTests)},
        {79, Fn(_BrevOmbrelExternalLoopbackTest)},
        {83, Fn(_BrevGenericTestTupleOffload)},
        {84, Fn(_BrevGenericTestRssOffload)},
        {86, Fn(_BrevOmbrelTestAdapterMsiXInterrupts)},
        {95, Fn(_BrevOmbrelTestOverheatingAlarms)},
        {96, Fn(_BrevGenericTestEee)},
    };
    const void* slots[BREV_DIAG_FUNCTION_COUNT];
    static_assert(sizeof slots == sizeof node->DiagFunctions);
    std::memcpy(slots, &node->DiagFunctions, sizeof slots);
    for (UINT32 slot = 0; slot < BREV_DIAG_FUNCTION_COUNT; ++slot) {
        SCOPED_TRACE(slot);
        const void* expected = nullptr;
        for (const Row& row : rows)
            if (row.slot == slot)
                expected = row.routine;
        EXPECT_EQ(slots[slot], expected);
    }
    // No cable routines without full transmit/receive set-up.
    EXPECT_EQ(node->DiagFunctions.BrevFuncGetCableQuality, nullptr);
    EXPECT_EQ(node->DiagFunctions.BrevFuncTestTdr, nullptr);

    // Bit 31 of the flags is clear: the PHY is the preferred loopback.
    EXPECT_EQ(node->PreferredLoopbackMode, HUX_LOOPBACK_MODE_PHY);

    // The node owns a zeroed statistics block, freed at release.
    ASSERT_NE(node->HardwareStats, nullptr);
    const auto* block = static_cast<const unsigned char*>(node->HardwareStats);
    for (size_t i = 0; i < sizeof(struct tarsk_hw_stats); ++i)
        ASSERT_EQ(block[i], 0u) << i;
    EXPECT_EQ(BrevReleaseAdapter(node), 0u);
    EXPECT_EQ(node->HardwareStats, nullptr);
}

TEST_F(OmbrelDiagTest, TheSupportedTestsOfMacType65) {
    BREV_ADAPTER_NODE* node = OpenNode();
    ASSERT_NE(node, nullptr);
    // Register and EEPROM first, the flash (a window is configured), then
    // no FIFO test for this type, the common tests, PHY loopback on a copper
    // link, external loopback and TDR on copper, MAC loopback, MSI-X, the
    // offload tests of types above 19, VMDq, the SCTP and wake-up tests of
    // types above 63, the hardware alarms and EEE. The tools' open sets up
    // no offloads, so none of the capability entries appear.
    const std::vector<UINT32> expected = {3, 1,  63, 4,  12, 11, 17, 18, 31, 6,  8,  13,
                                          5, 44, 19, 22, 20, 21, 23, 33, 40, 46, 47, 48};
    std::vector<UINT32> tests(64, 0);
    UINT32 count = static_cast<UINT32>(tests.size());
    ASSERT_EQ(_BrevOmbrelGetSupportedTests(node, &count, tests.data()), 0u);
    ASSERT_EQ(count, expected.size());
    tests.resize(count);
    EXPECT_EQ(tests, expected);
    EXPECT_TRUE(BrevIsTestSupported(node, 6));
    EXPECT_FALSE(BrevIsTestSupported(node, 2));

    // A capacity of one receives only the register test; the count still
    // tells the whole number.
    std::vector<UINT32> small(3, 0xDEAD);
    count = 1;
    EXPECT_EQ(_BrevOmbrelGetSupportedTests(node, &count, small.data()), 0xC86A0002u);
    EXPECT_EQ(count, expected.size());
    EXPECT_EQ(small, (std::vector<UINT32>{3, 0xDEAD, 0xDEAD}));
    // No room at all: nothing written.
    count = 0;
    small[0] = 0xDEAD;
    EXPECT_EQ(_BrevOmbrelGetSupportedTests(node, &count, small.data()), 0xC86A0002u);
    EXPECT_EQ(count, expected.size());
    EXPECT_EQ(small[0], 0xDEADu);
}

TEST_F(OmbrelDiagTest, ABoardWithoutFlashListsNoFlashTest) {
    AddQuarrin(2, {{"functions", 1}, {"flash", false}});
    StartWithDriver();
    ASSERT_EQ(BrevGenerateAdapterList(BREV_LIST_SUPPORTED_DEVICES, FALSE, &list), 0u);
    BREV_ADAPTER_NODE* node = BrevGetNthAdapter(list, 0);
    ASSERT_NE(node, nullptr);
    ASSERT_EQ(BrevInitializeAdapter(kToolFlags, node), 0u);
    std::vector<UINT32> tests(64, 0);
    UINT32 count = static_cast<UINT32>(tests.size());
    ASSERT_EQ(_BrevOmbrelGetSupportedTests(node, &count, tests.data()), 0u);
    tests.resize(count);
    EXPECT_EQ(tests[0], 3u);
    EXPECT_EQ(std::count(tests.begin(), tests.end(), 63u), 0);
}

TEST_F(OmbrelDiagTest, StatisticsAndDefaultLinkSettings) {
    BREV_ADAPTER_NODE* node = OpenNode();
    ASSERT_NE(node, nullptr);

    // The defaults leave the caller's size, wait flag and mode alone.
    HUX_LINK_SETTINGS settings = {};
    settings.Size = 0x1234;
    settings.ForcedSpeedDuplex = 7;
    settings.LoopbackMode = HUX_LOOPBACK_MODE_PHY;
    settings.WaitForAutoNegToComplete = TRUE;
    EXPECT_EQ(_BrevOmbrelGetDefaultLinkSettings(node, &settings), 0u);
    EXPECT_EQ(settings.Size, 0x1234u);
    EXPECT_TRUE(settings.AutoNegEnabled);
    EXPECT_EQ(settings.AutoNegAdvertisedSpeedDuplex, 0x2Fu);
    EXPECT_EQ(settings.AutoNegAdvertisedFlowControl, HUX_FLOW_CONTROL_RX_PAUSE);
    EXPECT_EQ(settings.ForcedSpeedDuplex, 0u);
    EXPECT_EQ(settings.LoopbackMode, HUX_LOOPBACK_MODE_NONE);
    EXPECT_TRUE(settings.WaitForAutoNegToComplete);

    // The byte totals are the module's counters as they stand.
    HUX_TARSK_INTERFACE* module = _HuxOmbrelInterface(node->AdapterHandle);
    ASSERT_NE(module, nullptr);
    module->HwStats.tot = 0x123456789ull;
    module->HwStats.tor = 42;
    UINT64 bytes = 0;
    EXPECT_EQ(_BrevOmbrelGetTotalBytesTransmitted(node, &bytes), 0u);
    EXPECT_EQ(bytes, 0x123456789ull);
    EXPECT_EQ(_BrevOmbrelGetTotalBytesReceived(node, &bytes), 0u);
    EXPECT_EQ(bytes, 42u);

    // Without the node's block the IEEE slot reports the missing resource
    // and leaves the record alone.
    void* block = node->HardwareStats;
    node->HardwareStats = nullptr;
    BREV_IEEE_STATISTICS ieee = {};
    ieee.GoodPacketsReceived = 99;
    EXPECT_EQ(_BrevOmbrelGetIeeeStats(node, &ieee), 0xC86A2013u);
    EXPECT_EQ(static_cast<UINT64>(ieee.GoodPacketsReceived), 99u);
    node->HardwareStats = block;
    // With it, the three counters come from the block the statistics fill;
    // the rest of the record is not written.
    ieee.Counters[0] = 77;
    (void)_BrevOmbrelGetIeeeStats(node, &ieee);
    const auto* stats = static_cast<const struct tarsk_hw_stats*>(node->HardwareStats);
    EXPECT_EQ(static_cast<UINT64>(ieee.GoodPacketsReceived), static_cast<UINT64>(stats->gprc));
    EXPECT_EQ(static_cast<UINT64>(ieee.CrcErrors), static_cast<UINT64>(stats->crcerrs));
    EXPECT_EQ(static_cast<UINT64>(ieee.MissedPackets), static_cast<UINT64>(stats->mpc));
    EXPECT_EQ(static_cast<UINT64>(ieee.Counters[0]), 77u);

    // A null node gets no block.
    EXPECT_EQ(_BrevOmbrelAllocateHwStats(nullptr), HUX_INVALID_PARAMETER);
}

} // namespace
