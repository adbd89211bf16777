// The 10-gigabit diagnostic family on the simulated board: the node's slot
// fill when the framework opens it with the tools' flags, the preferred
// loopback mode, statistics slots, default link settings and the list of
// supported tests.
#include "module3_fixture.h"

#include "diag/brevdiag.h"
#include "diag/engines/brevengines.h"
#include "diag/engines/brevsteering.h"
#include "module3/diag/quorin_d.h"
#include "tests/support/library_location.h"

namespace module3_test {
namespace {

using namespace hux_quorin;

// Opens the one simulated board through the diagnostic framework and checks what its node holds
// afterwards. Each test starts with OpenNode, which builds the adapter list, takes the single node
// and initialises it; the test then reads the node's function table or hands the node to
// diagnostic routines. Expected numbers are planted beforehand, either in the board model's
// registers or straight in the module's interface structure. The fixture holds the list, so its
// release does not depend on how a test ends. Routines of different signatures are compared as
// plain addresses.
template <class F> const void* Fn(F* function) { return reinterpret_cast<const void*>(function); }

class Module3DiagTest : public Module3BoardTest {
  protected:
    // Frees the list while the simulated machine still stands, and only then lets the base fixture
    // take it down. The result is dropped, so a failed release does not fail the test.
    void TearDown() override {
        (void)BrevFreeAdapterList(&list);
        Module3BoardTest::TearDown();
    }

    // Uses EXPECT throughout because GoogleTest's ASSERT macros need a function returning void. A
    // failed step is therefore recorded and the remaining steps still run.
    BREV_ADAPTER_NODE* OpenNode(UINT32 flags = kToolFlags) {
        EXPECT_EQ(BrevGenerateAdapterList(BREV_LIST_SUPPORTED_DEVICES, FALSE, &list), 0u);
        EXPECT_EQ(BrevGetNumberOfAdaptersInList(list), 1u);
        BREV_ADAPTER_NODE* node = BrevGetNthAdapter(list, 0);
        EXPECT_NE(node, nullptr);
        hux_test::SignNodeLocation(node);
        EXPECT_EQ(BrevInitializeAdapter(flags, node), 0u);
        return node;
    }

    // Stays null until OpenNode fills it. TearDown also runs after a failed ASSERT, so an early
    // exit from a test does not skip the release.
    BREV_ADAPTER_LIST list = nullptr;
};

TEST_F(Module3DiagTest, ToolFlagsFillTheFamilysSlots) {
    BREV_ADAPTER_NODE* node = OpenNode();
    ASSERT_NE(node->AdapterHandle, nullptr);
    // A reference to the node's own table, not a copy, so the checks see the slots as
    // initialisation left them.
    const BREV_DIAG_FUNCTION_TABLE& t = node->DiagFunctions;
    struct Row {
        const void* Slot;
        const void* Routine;
    };
    // Each row pairs a slot with the routine expected in it. A slot left null fails as well, since
    // Fn then yields a null address.
    const Row rows[] = {
        {Fn(t.BrevFuncUpdateTxStats), Fn(_BrevQuorinUpdateTxStats)},
        {Fn(t.BrevFuncAllocateHwStats), Fn(_BrevQuorinAllocateHwStats)},
        {Fn(t.BrevFuncGetDefaultLinkSettings), Fn(_BrevQuorinGetDefaultLinkSettings)},
        {Fn(t.BrevFuncGetIeeeStats), Fn(_BrevQuorinGetIeeeStats)},
        {Fn(t.BrevFuncAdapterSpecificInit), Fn(_BrevQuorinAdapterSpecificInit)},
        {Fn(t.BrevFuncGetTotalBytesTransmitted), Fn(_BrevQuorinGetTotalBytesTransmitted)},
        {Fn(t.BrevFuncGetTotalBytesReceived), Fn(_BrevQuorinGetTotalBytesReceived)},
        {Fn(t.BrevFuncGetSupportedTests), Fn(_BrevQuorinGetSupportedTests)},
        {Fn(t.BrevFuncTestTransmitAndReceive), Fn(_BrevGenericTestTransmitAndReceive)},
        {Fn(t.BrevFuncTransmitAndReceive), Fn(_BrevGenericTransmitAndReceiveSamePacket)},
        {Fn(t.BrevFuncBlastTransmit), Fn(_BrevCustomBlastTransmit)},
        {Fn(t.BrevFuncTestTransmit), Fn(_BrevGenericTestTransmit)},
        {Fn(t.BrevFuncTestPerformBerTransmit), Fn(_BrevGenericPerformBerTransmit)},
        {Fn(t.BrevFuncTestSender), Fn(_BrevGenericTestSender)},
        {Fn(t.BrevFuncTestResponder), Fn(_BrevGenericTestResponder)},
        {Fn(t.BrevFuncTestTransmitAndReceiveLockStep), Fn(_BrevGenericTestTransmitAndReceiveLockStep)},
        // Steering, filter, time-stamp and virtual-function tests of MAC type 0x30002.
        {Fn(t.BrevFuncSetupVMDqForTest), Fn(_BrevGenericSetupVMDqForTest)},
        {Fn(t.BrevFuncTestVMDqSupportInHw), Fn(_BrevGenericTestVMDqSupportInHw)},
        {Fn(t.BrevFuncPreconfiguredRxFilterTest), Fn(_BrevGenericTestRxFilters)},
        {Fn(t.BrevFuncTestBcnRx), Fn(_BrevGenericTestBcnRx)},
        {Fn(t.BrevFuncTestIov), Fn(_BrevGenericTestIov)},
        {Fn(t.BrevFuncTestTimeSyncOffload), Fn(_BrevGenericTestTimeSyncSupportinHw)},
        {Fn(t.BrevFuncTestRscOffload), Fn(_BrevGenericTestRscOffload)},
        {Fn(t.BrevFuncTestRss), Fn(_BrevGenericTestRssOffload)},
        {Fn(t.BrevFuncTestFcoeTxRxFeatures), Fn(_BrevGenericTestFcoeTxRxFeatures)},
        {Fn(t.BrevFuncTestFlowDirectorOffload), Fn(_BrevGenericTestFlowDirectorOffload)},
        {Fn(t.BrevFuncTestTupleOffload), Fn(_BrevGenericTestTupleOffload)},
        {Fn(t.BrevFuncTestAdapterInterrupt), Fn(_BrevQuorinTestAdapterInterrupt)},
        {Fn(t.BrevFuncTestAdapterMsiXInterrupt), Fn(_BrevQuorinTestMsiXInterrupts)},
    };
    EXPECT_EQ(HuxGetMacType(node->AdapterHandle), 0x30002u);
    for (const Row& row : rows)
        EXPECT_EQ(row.Slot, row.Routine);
    // Without full transmit/receive set-up no cable, PHY-loopback or alarm
    // routines.
    EXPECT_EQ(t.BrevFuncTestPhyLoopback, nullptr);
    EXPECT_EQ(t.BrevFuncGetCableQuality, nullptr);
    EXPECT_EQ(t.BrevFuncCheckHwAlarm, nullptr);
    // Set while the node was opened: the tools' flags ask for no full transmit/receive set-up,
    // which selects the transceiver.
    EXPECT_EQ(node->PreferredLoopbackMode, HUX_LOOPBACK_MODE_TRANSCEIVER);
    EXPECT_NE(node->HardwareStats, nullptr);
    // The framework read the permanent address (init flag bit 29).
    EXPECT_EQ(node->PermanentNetAddress[0], board->config().mac[0]);
    EXPECT_EQ(node->PermanentNetAddress[5], board->config().mac[5]);
    // Releasing the adapter clears the statistics pointer but leaves the node readable, because
    // the list is not freed until TearDown.
    EXPECT_EQ(BrevReleaseAdapter(node), 0u);
    EXPECT_EQ(node->HardwareStats, nullptr);
}

TEST_F(Module3DiagTest, SupportedTestsOfTheToolsAdapter) {
    BREV_ADAPTER_NODE* node = OpenNode();
    // The order counts as well as the content, because whole vectors are compared: 34 numbers,
    // with 12 between 4 and 5 and 30 at the end.
    const std::vector<UINT32> expected = {1,  3,  4,  12, 5,  2,  7,  11, 17, 18, 19, 20, 21, 22, 23, 24, 25,
                                          26, 31, 44, 32, 33, 34, 36, 37, 39, 28, 29, 27, 41, 40, 45, 46, 30};
    std::vector<UINT32> tests(67, 0);
    // Goes in as the room in the array and comes back as the number of tests: 67 in, 34 out.
    UINT32 count = static_cast<UINT32>(tests.size());
    ASSERT_EQ(_BrevQuorinGetSupportedTests(node, &count, tests.data()), 0u);
    ASSERT_EQ(count, expected.size());
    // Cuts off the 33 unused zero entries, which would otherwise make the comparison fail.
    tests.resize(count);
    EXPECT_EQ(tests, expected);
    // With no room nothing is written, and the count still tells.
    UINT32 none = 0;
    UINT32 untouched = 0xABCD;
    ASSERT_EQ(_BrevQuorinGetSupportedTests(node, &none, &untouched), 0u);
    EXPECT_EQ(none, expected.size());
    EXPECT_EQ(untouched, 0xABCDu);
    // A blocked PHY reset leaves only the EEPROM and register tests.
    node->AdapterHandle->InitFlags |= 0x10;
    board->registers().set(0x042D0, 1);
    count = 67;
    ASSERT_EQ(_BrevQuorinGetSupportedTests(node, &count, tests.data()), 0u);
    // The count is what tells the short list from the full one, as both begin with 1 and 3.
    ASSERT_EQ(count, 2u);
    EXPECT_EQ(tests[0], 1u);
    EXPECT_EQ(tests[1], 3u);
}

TEST_F(Module3DiagTest, DefaultLinkSettingsAndCounters) {
    BREV_ADAPTER_NODE* node = OpenNode();
    // Zeroed first, so the size, the auto-negotiation flag and the advertised speeds checked below
    // can only come from the call.
    HUX_LINK_SETTINGS settings{};
    ASSERT_EQ(_BrevGetDefaultLinkSettings(node, &settings), 0u);
    EXPECT_EQ(settings.Size, 32u);
    EXPECT_TRUE(settings.AutoNegEnabled);
    EXPECT_EQ(settings.AutoNegAdvertisedSpeedDuplex, 0xA0u);
    EXPECT_EQ(settings.ForcedSpeedDuplex, 0u);
    EXPECT_EQ(settings.LoopbackMode, HUX_LOOPBACK_MODE_NONE);

    // Three different values planted directly in the module's counters show which one each routine
    // reports: gotc as bytes sent, tor as bytes received, tpt as packets sent.
    HUX_QUORIN_INTERFACE* quorin = Interface(node->AdapterHandle);
    quorin->HwStats.gotc = 1234;
    quorin->HwStats.tor = 5678;
    quorin->HwStats.tpt = 9;
    UINT64 bytes = 0;
    ASSERT_EQ(BrevGetTotalBytesTransmitted(node, &bytes), 0u);
    EXPECT_EQ(bytes, 1234u);
    ASSERT_EQ(BrevGetTotalBytesReceived(node, &bytes), 0u);
    EXPECT_EQ(bytes, 5678u);
    // Takes a null second argument; the packet count lands in the node's own DiagsStats.
    ASSERT_EQ(_BrevQuorinUpdateTxStats(node, nullptr), 0u);
    EXPECT_EQ(node->DiagsStats.PacketsSent, 9u);

    // The record is filled from the module's statistics read.
    board->registers().set(0x04074, 40); // good packets received
    board->registers().set(0x04000, 3);  // CRC errors
    board->registers().set(0x03FA0, 2);  // missed packets, traffic class 0
    BREV_IEEE_STATISTICS ieee{};
    // A marker the call must leave alone: 77 has to survive while the named fields around it are
    // filled.
    ieee.Counters[0] = 77;
    EXPECT_EQ(_BrevQuorinGetIeeeStats(node, &ieee), 0u);
    EXPECT_EQ(ieee.GoodPacketsReceived, 40u);
    EXPECT_EQ(ieee.CrcErrors, 3u);
    EXPECT_EQ(ieee.MissedPackets, 2u);
    EXPECT_EQ(ieee.Counters[0], 77u);
}

TEST_F(Module3DiagTest, AdapterSpecificInitPrefersTheTransceiverWithoutTraffic) {
    BREV_ADAPTER_NODE* node = OpenNode();
    // Opening the node has already chosen the transceiver, so the preference is reset to show that
    // the direct call sets it again.
    node->PreferredLoopbackMode = HUX_LOOPBACK_MODE_NONE;
    EXPECT_EQ(_BrevQuorinAdapterSpecificInit(node, kToolFlags), 0u);
    EXPECT_EQ(node->PreferredLoopbackMode, HUX_LOOPBACK_MODE_TRANSCEIVER);
    // With traffic set-up: no PHY loopback on this board, so MAC loopback.
    EXPECT_EQ(_BrevQuorinAdapterSpecificInit(node, 0x80000000u), 0u);
    EXPECT_EQ(node->PreferredLoopbackMode, HUX_LOOPBACK_MODE_MAC);
    // A null node is refused with an error code.
    EXPECT_EQ(_BrevQuorinAllocateHwStats(nullptr), HUX_INVALID_PARAMETER);
}

} // namespace
} // namespace module3_test
