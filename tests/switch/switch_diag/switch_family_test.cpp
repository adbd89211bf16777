// The switch family on its board: the slot fill, the list of supported
// tests with and without the global space, set-up and the statistics
// readers, the loopback engine's round limits and its refusal when the
// switch loopback does not come up, and the push-mode test restoring the
// transmit mode.
#include "switch_diag_fixture.h"

#include <map>

namespace switch_diag_test {
namespace switch_family_test {
namespace {

// The expected slot table, keyed by slot number. It holds only the filled slots: a number left
// out, such as 4 or 8, means that slot must be null in an opened node. A slot added to or dropped
// from the fill needs its row here and the count in the first test changed with it.
const std::map<unsigned, const void*>& Slots() {
    static const std::map<unsigned, const void*> slots = {
        {0, Fn(_BrevPlimskLoopback)},
        {1, Fn(_BrevGenericTransmitAndReceiveSamePacket)},
        {2, Fn(_BrevGenericTransmitSamePacket)},
        {3, Fn(_BrevCustomBlastTransmit)},
        {5, Fn(_BrevPlimskUpdateTxStats)},
        {6, Fn(_BrevPlimskAllocateHwStats)},
        {7, Fn(_BrevPlimskGetDefaultLinkSettings)},
        {10, Fn(_BrevPlimskReceiveAndCheckIpv4Checksum)},
        {11, Fn(_BrevPlimskAdapterSpecificInit)},
        {16, Fn(_BrevPlimskTestLoopback)},
        {20, Fn(_BrevPlimskTestQuembitLoopback)},
        {22, Fn(_BrevPlimskTestAdapterRegisters)},
        {25, Fn(_BrevGenericTestForLink)},
        {26, Fn(_BrevGenericTestTransmit)},
        {27, Fn(_BrevGenericTestBlastTransmit)},
        {28, Fn(_BrevGenericTestReceive)},
        {29, Fn(_BrevGenericPerformBerTransmit)},
        {30, Fn(_BrevGenericPerformBerReceive)},
        {31, Fn(_BrevGenericTestTransmitAndReceive)},
        {32, Fn(_BrevGenericTestSender)},
        {33, Fn(_BrevGenericTestResponder)},
        {37, Fn(_BrevGenericTestTransmitAndReceiveLockStep)},
        {38, Fn(_BrevGenericTestTransmitAndReceiveIncPayload)},
        {46, Fn(_BrevPlimskPreconfiguredLoopbackTest)},
        {49, Fn(_BrevGenericTestTxChecksumOffload)},
        {50, Fn(_BrevGenericTestVlan)},
        {55, Fn(_BrevGenericTestRxChecksumOffload)},
        {70, Fn(_BrevGenericTestRxFilters)},
        {75, Fn(_BrevCalculateCurrentWireSpeed)},
        {76, Fn(_BrevPlimskGetTotalBytesTransmitted)},
        {77, Fn(_BrevPlimskGetTotalBytesReceived)},
        {78, Fn(_BrevPlimskGetSupportedTests)},
        {84, Fn(_BrevGenericTestRssOffload)},
        {86, Fn(_BrevPlimskTestMsiXInterrupts)},
        {102, Fn(_BrevPlimskTestPushMode)},
        {103, Fn(_BrevPlimskTestFlash)},
    };
    return slots;
}

// The listed tests in the order the adapter must report them, since whole vectors are compared.
// The flash test's number, 63, is left out because it depends on the global space; the first test
// appends it.
const std::vector<UINT32> kListed = {3, 20, 21, 19, 17, 56, 44, 41, 22, 61, 11};

TEST_F(SwitchDiagTest, FillListSetUpAndStatistics) {
    BREV_ADAPTER_NODE* node = OpenNode();
    ASSERT_NE(node, nullptr);
    // A map drops a repeated key silently, so a row added under a slot number already in use shows
    // up here as a count that did not grow.
    EXPECT_EQ(Slots().size(), 36u);
    // Every slot is walked, not just the expected ones, so a slot filled by mistake fails as
    // surely as a missing one.
    for (unsigned slot = 0; slot < BREV_DIAG_FUNCTION_COUNT; ++slot) {
        const auto found = Slots().find(slot);
        EXPECT_EQ(Slot(node, slot), found == Slots().end() ? nullptr : found->second)
            << "slot " << slot << " " << Global_BrevDiagSlotNames[slot];
    }
    EXPECT_EQ(node->PreferredLoopbackMode, HUX_LOOPBACK_MODE_SWITCH);
    EXPECT_NE(node->HardwareStats, nullptr);
    EXPECT_EQ(_BrevPlimskAllocateHwStats(nullptr), 1u);

    // With the global space the flash test is listed last.
    std::vector<UINT32> all = kListed;
    all.push_back(63);
    // 12 is an exact fit: the eleven of kListed and the flash test.
    const TestList full = SupportedTests(node, 12);
    EXPECT_EQ(full.status, 0u);
    EXPECT_EQ(full.tests, all);
    // With room for five the call fails, yet it still fills the five entries and reports the full
    // count of 12, from which a caller can size its next try.
    const TestList five = SupportedTests(node, 5);
    EXPECT_EQ(five.status, 0xC86A0002u);
    EXPECT_EQ(five.count, 12u);
    EXPECT_EQ(five.tests, (std::vector<UINT32>{3, 20, 21, 19, 17}));

    HUX_LINK_SETTINGS link{};
    link.Size = sizeof(link);
    EXPECT_EQ(_BrevPlimskGetDefaultLinkSettings(node, &link), 0u);
    // The default settings name no loopback, although the node's preferred mode is the switch
    // loopback.
    EXPECT_EQ(link.LoopbackMode, HUX_LOOPBACK_MODE_NONE);

    // A switch loopback run; the readers then see its frames on queue 0.
    EXPECT_EQ(BrevTestSwitchLoopback(node, Block(40), nullptr, 0, nullptr, &stop), 0u);
    EXPECT_EQ(node->DiagsStats.PacketsReceived, 40u);
    // Bit 0x4 of switch register 1 stands for the switch loopback here; the run has to clear it
    // again.
    EXPECT_EQ(Model().reg(1) & 0x4u, 0u) << "left in switch loopback";
    // Zeroed so that the 40 read below can only come from the statistics update, not from a count
    // the run left behind.
    node->DiagsStats.PacketsSent = 0;
    EXPECT_EQ(_BrevPlimskUpdateTxStats(node, nullptr), 0u);
    EXPECT_EQ(node->DiagsStats.PacketsSent, 40u);
    UINT64 sent = 0, received = 0;
    EXPECT_EQ(_BrevPlimskGetTotalBytesTransmitted(node, &sent), 0u);
    EXPECT_EQ(_BrevPlimskGetTotalBytesReceived(node, &received), 0u);
    // Only a lower bound, 40 * 256 = 10240 bytes; the exact check is that as many bytes came back
    // as went out.
    EXPECT_GE(sent, 40u * 256u);
    EXPECT_EQ(received, sent);

    // The link reset leaves the switch loopback off: the engine refuses
    // before any frame goes out.
    Model().registers().on_read(sim::SwitchRegister(1), [](uint32_t, uint32_t value) { return value & ~0x4u; });
    // The counter still includes the earlier run's frames, so it is compared with this snapshot
    // and not with zero.
    const uint64_t looped = Model().counters().frames_looped;
    EXPECT_EQ(BrevTestSwitchLoopback(node, Block(40), nullptr, 0, nullptr, &stop), 0xC86B701Bu);
    EXPECT_EQ(Model().counters().frames_looped, looped);
}

TEST_F(SwitchDiagTest, RoundLimitsByFrameCount) {
    struct Row {
        UINT64 frames;
        UINT64 rounds;
    };
    // The rows fit one round per 5000 frames, rounded down, but never under 3: 19999 gives 3 and
    // 20000 gives 4, while 10000 would give 2 and is raised to 3.
    const Row rows[] = {{19999, 3}, {20000, 4}, {50000, 10}, {100000, 20}, {10000, 3}};
    for (const Row& row : rows)
        EXPECT_EQ(_BrevLoopbackRoundLimit(row.frames), row.rounds) << row.frames;
}

TEST_F(SwitchDiagTest, WithoutTheGlobalSpaceNoFlashTestIsListed) {
    BREV_ADAPTER_NODE* node = OpenNode({{"bar4", -1}});
    ASSERT_NE(node, nullptr);
    // Room for exactly eleven entries: a flash test listed by mistake would no longer fit and
    // would change the status or the count.
    const TestList list = SupportedTests(node, 11);
    EXPECT_EQ(list.status, 0u);
    EXPECT_EQ(list.count, 11u);
    EXPECT_EQ(list.tests, kListed);
}

TEST_F(SwitchDiagTest, PushModeRestoresTheTransmitMode) {
    BREV_ADAPTER_NODE* node = OpenNode();
    ASSERT_NE(node, nullptr);
    HUX_ADAPTER_HANDLE handle = node->AdapterHandle;
    // A null stop flag and one that is already set are both answered with 1, so the flag must be
    // cleared again before the real run.
    EXPECT_EQ(_BrevPlimskTestPushMode(node, nullptr), 1u);
    stop = 1;
    EXPECT_EQ(_BrevPlimskTestPushMode(node, &stop), 1u);
    stop = 0;

    // An assertion, because the checks for pull mode after each run prove a restore only if the
    // mode was pull to begin with.
    ASSERT_EQ(HuxGetTxMode(handle), HUX_TX_MODE_PULL);
    EXPECT_EQ(_BrevPlimskTestPushMode(node, &stop), 0u);
    // Shows that frames really went out by push; the restored mode alone would also be seen if the
    // test had never switched.
    EXPECT_GE(Model().counters().frames_pushed, 50000u);
    EXPECT_EQ(node->DiagsStats.DataVerifyFailures, 0u);
    EXPECT_EQ(HuxGetTxMode(handle), HUX_TX_MODE_PULL);
    EXPECT_EQ(node->CurrentTestStatus, BREV_TEST_STATUS_IDLE);
    EXPECT_EQ(Model().reg(1) & 0x4u, 0u) << "left in switch loopback";

    // A switch loopback that never comes up fails the run; the transmit
    // mode is put back all the same.
    Model().registers().on_read(sim::SwitchRegister(1), [](uint32_t, uint32_t value) { return value & ~0x4u; });
    // The same status as the loopback engine's refusal. This case comes last because the read hook
    // is not taken off again within the test.
    EXPECT_EQ(_BrevPlimskTestPushMode(node, &stop), 0xC86B701Bu);
    EXPECT_EQ(HuxGetTxMode(handle), HUX_TX_MODE_PULL);
    EXPECT_EQ(node->CurrentTestStatus, BREV_TEST_STATUS_IDLE);
}

TEST_F(SwitchDiagTest, PreconfiguredLoopback) {
    BREV_ADAPTER_NODE* node = OpenNode();
    ASSERT_NE(node, nullptr);
    EXPECT_EQ(_BrevPlimskPreconfiguredLoopbackTest(node, 0, &stop), 0u);
    // An exact count, unlike the lower bound on pushed frames in the push-mode test.
    EXPECT_EQ(node->DiagsStats.PacketsReceived, 50000u);
    // Both the adapter's recorded loopback mode and the register bit are checked, since either
    // could be left behind without the other.
    EXPECT_EQ(node->AdapterHandle->LinkSettings.LoopbackMode, HUX_LOOPBACK_MODE_NONE);
    EXPECT_EQ(Model().reg(1) & 0x4u, 0u) << "left in switch loopback";
}

} // namespace
} // namespace switch_family_test
} // namespace switch_diag_test
