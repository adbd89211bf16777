// The diagnostic interface's own calls: the progress callback, the
// supported-test list, the per-queue counters, the corrupted-packet record
// and the software transmit count.
#include <algorithm>
#include <cstring>
#include <numeric>

#include "diag_support.h"
#include "core/huxstatus.h"
#include "tests/support/sim_fixture.h"

// Its own namespace: the program's sources are compiled in batches.
namespace interface_test {
namespace {

using diag_test::MakeNode;

// Adds nothing to the simulated host. It gives these tests a suite name of their own and serves as
// the base of the queue counter fixture.
class Interface : public hux_test::SimHostTest {};

// ---- the progress callback ---------------------------------------------------

void Progress(void*) {}
// A second function, so that a refused registration can be told from one that replaced the first
// callback.
void OtherProgress(void*) {}

TEST_F(Interface, ProgressCallbackHoldsOneRegistration) {
    auto node = MakeNode();
    int context = 0;
    // A null node, a null callback and an interval of 0 are refused one at a time, with the other
    // arguments valid. The check after them shows that no refused call left a callback behind.
    EXPECT_EQ(BrevRegisterTxRxCallback(nullptr, Progress, 10, &context), HUX_INVALID_PARAMETER);
    EXPECT_EQ(BrevRegisterTxRxCallback(node.get(), nullptr, 10, &context), HUX_INVALID_PARAMETER);
    EXPECT_EQ(BrevRegisterTxRxCallback(node.get(), Progress, 0, &context), HUX_INVALID_PARAMETER);
    EXPECT_EQ(node->TxRxCallback.Callback, nullptr);

    // A stale time stamp, which a new registration must set back to 0 rather than take over.
    node->TxRxCallback.LastRunTimeStamp = 1234;
    EXPECT_EQ(BrevRegisterTxRxCallback(node.get(), Progress, 10, &context), 0u);
    EXPECT_EQ(node->TxRxCallback.IntervalMilliseconds, 10u);
    EXPECT_EQ(node->TxRxCallback.Callback, Progress);
    EXPECT_EQ(node->TxRxCallback.Context, &context);
    // EXPECT_EQ takes its arguments by reference, so the field is first read into a plain local.
    const UINT64 last_run = node->TxRxCallback.LastRunTimeStamp;
    EXPECT_EQ(last_run, 0u);

    // The record is taken until it is unregistered: a second registration fails and changes
    // neither the callback nor the interval of 10. Unregistering an empty record further down
    // gives the same status.
    EXPECT_EQ(BrevRegisterTxRxCallback(node.get(), OtherProgress, 20, nullptr), 0xC86B600Bu);
    EXPECT_STREQ(HuxGetStatusCodeDescription(0xC86B600Bu), "Callback could not be registered");
    EXPECT_EQ(node->TxRxCallback.Callback, Progress);
    EXPECT_EQ(node->TxRxCallback.IntervalMilliseconds, 10u);

    EXPECT_EQ(BrevUnregisterTxRxCallback(node.get()), 0u);
    EXPECT_EQ(node->TxRxCallback.Callback, nullptr);
    EXPECT_EQ(node->TxRxCallback.IntervalMilliseconds, 0u);
    EXPECT_EQ(node->TxRxCallback.Context, nullptr);
    EXPECT_EQ(BrevUnregisterTxRxCallback(node.get()), 0xC86B600Bu);
    EXPECT_EQ(BrevUnregisterTxRxCallback(nullptr), HUX_INVALID_PARAMETER);
}

TEST_F(Interface, UnregisteringAHalfRecordStillClearsIt) {
    auto node = MakeNode();
    // An interval without a callback does not count as registered, so unregistering reports
    // failure. It still clears the interval and the time stamp, so the status alone does not tell
    // whether the record was changed.
    node->TxRxCallback.IntervalMilliseconds = 5; // no callback
    node->TxRxCallback.LastRunTimeStamp = 99;
    EXPECT_EQ(BrevUnregisterTxRxCallback(node.get()), 0xC86B600Bu);
    const UINT64 last_run = node->TxRxCallback.LastRunTimeStamp;
    EXPECT_EQ(last_run, 0u);
    EXPECT_EQ(node->TxRxCallback.IntervalMilliseconds, 0u);
}

// ---- supported tests -----------------------------------------------------------

std::vector<UINT32> g_family_list;
// What the slot found in the count on entry, which shows the capacity that the public call handed
// down.
UINT32 g_family_capacity_seen;
HUX_STATUS g_family_answer;

// Stands in for a family's slot. The count is the capacity on entry and the number of entries on
// return. The whole list is copied without a look at the capacity, so a case's family list must
// fit the buffer behind it. The list is filled even when the answer is a failure.
HUX_STATUS FamilyTests(BREV_ADAPTER_NODE*, UINT32* count, UINT32* list) {
    g_family_capacity_seen = *count;
    std::copy(g_family_list.begin(), g_family_list.end(), list);
    *count = static_cast<UINT32>(g_family_list.size());
    return g_family_answer;
}

struct SupportedCase {
    const char* name;
    std::vector<UINT32> family;
    UINT32 capacity;
    std::vector<UINT32> expected;
};

// Identifier 17 is appended when the family list holds 5 or 6, does not hold 17 yet and leaves a
// free place within the caller's capacity. With {1, 5} a capacity of 2 leaves the list alone, and
// a capacity of 3 gives {1, 5, 17}.
TEST_F(Interface, SupportedTestsAddTheLoopbackTestWhenThereIsRoom) {
    std::vector<UINT32> sixty_six(66);
    // Filling from 100 upwards keeps 5, 6 and 17 out of the list, so the single 6 put at index 10
    // is what calls for the addition.
    std::iota(sixty_six.begin(), sixty_six.end(), 100u);
    sixty_six[10] = 6;
    std::vector<UINT32> sixty_six_plus = sixty_six;
    sixty_six_plus.push_back(17);
    std::vector<UINT32> sixty_seven(67);
    std::iota(sixty_seven.begin(), sixty_seven.end(), 100u);
    // This list asks for the addition too, but its 67 entries already fill the capacity of 67, so
    // it must come back as it was.
    sixty_seven[0] = 5;

    const SupportedCase cases[] = {
        {"mac loopback", {1, 5, 3}, 67, {1, 5, 3, 17}},
        {"phy loopback", {6}, 67, {6, 17}},
        {"both loopbacks add it once", {5, 6}, 67, {5, 6, 17}},
        {"a family list that has it keeps one", {5, 17, 6}, 67, {5, 17, 6}},
        {"no loopback", {1, 2, 3}, 67, {1, 2, 3}},
        {"empty family list", {}, 67, {}},
        {"66 identifiers grow to 67", sixty_six, 67, sixty_six_plus},
        {"67 identifiers stay", sixty_seven, 67, sixty_seven},
        {"a full caller list stays", {1, 5}, 2, {1, 5}},
        {"one place left", {1, 5}, 3, {1, 5, 17}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto node = MakeNode();
        node->DiagFunctions.BrevFuncGetSupportedTests = FamilyTests;
        g_family_list = c.family;
        g_family_answer = 0;
        // Longer than the largest capacity of 67, so at least three marked entries lie behind it
        // to show a write past the end.
        std::vector<UINT32> list(70, 0xEEEEEEEEu);
        UINT32 count = c.capacity;
        EXPECT_EQ(BrevGetSupportedTests(node.get(), &count, list.data()), 0u);
        EXPECT_EQ(g_family_capacity_seen, c.capacity);
        // Has to stop the test on failure, since the count is used below as an offset into the
        // list.
        ASSERT_EQ(count, c.expected.size());
        EXPECT_EQ(std::vector<UINT32>(list.begin(), list.begin() + count), c.expected);
        // Nothing is written past the caller's capacity.
        for (UINT32 i = c.capacity; i < list.size(); ++i)
            EXPECT_EQ(list[i], 0xEEEEEEEEu) << i;
    }
}

TEST_F(Interface, SupportedTestsArgumentsAndSlotAnswers) {
    auto node = MakeNode();
    UINT32 list[4];
    UINT32 count = 4;
    EXPECT_EQ(BrevGetSupportedTests(nullptr, &count, list), HUX_INVALID_PARAMETER);
    EXPECT_EQ(BrevGetSupportedTests(node.get(), nullptr, list), HUX_INVALID_PARAMETER);
    // A null list asks for the size: the call fails but sets the count to 67, the number of
    // entries to provide. That is why the count is set again before the next call.
    EXPECT_EQ(BrevGetSupportedTests(node.get(), &count, nullptr), HUX_NOT_ENOUGH_SPACE);
    EXPECT_EQ(count, 67u);
    count = 4;
    EXPECT_EQ(BrevGetSupportedTests(node.get(), &count, list), HUX_NOT_IMPLEMENTED);
    node->DiagFunctions.BrevFuncGetSupportedTests = FamilyTests;
    // With a successful slot this list would grow to {5, 17}, since the capacity is 4. The failing
    // answer is passed on and the count stays 1.
    g_family_list = {5};
    g_family_answer = 0xC86B8014u;
    count = 4;
    EXPECT_EQ(BrevGetSupportedTests(node.get(), &count, list), 0xC86B8014u);
    EXPECT_EQ(count, 1u); // a failing slot's list is not extended
}

TEST_F(Interface, DriverlessModeOffersTheNvmRegisterAndFifoTestsWithoutAskingTheFamily) {
    Global_VorlDriverLessMode = 1;
    auto node = MakeNode();
    // Installed to show that it is not used. If it ran, it would store the capacity it saw, and
    // the check for 0 after the loop would fail.
    node->DiagFunctions.BrevFuncGetSupportedTests = FamilyTests;
    g_family_capacity_seen = 0;
    for (UINT32 capacity : {0u, 1u, 2u, 3u, 10u}) {
        SCOPED_TRACE(capacity);
        UINT32 list[10] = {};
        UINT32 count = capacity;
        // The call reports HUX_INVALID_PARAMETER and leaves the count alone, yet it writes as many
        // of the three identifiers as fit. A capacity of 2 gives {1, 3}, and a capacity of 10
        // still gives just {1, 3, 2}.
        EXPECT_EQ(BrevGetSupportedTests(node.get(), &count, list), HUX_INVALID_PARAMETER);
        EXPECT_EQ(count, capacity);
        const UINT32 expected[3] = {1, 3, 2};
        for (UINT32 i = 0; i < 3; ++i)
            EXPECT_EQ(list[i], i < capacity ? expected[i] : 0u) << i;
        EXPECT_EQ(list[3], 0u);
    }
    EXPECT_EQ(g_family_capacity_seen, 0u);
}

TEST_F(Interface, IsTestSupportedLooksAtTheReturnedEntriesOnly) {
    auto node = MakeNode();
    for (UINT32 id = 1; id <= 66; ++id)
        EXPECT_FALSE(BrevIsTestSupported(node.get(), id)) << id;
    node->DiagFunctions.BrevFuncGetSupportedTests = FamilyTests;
    g_family_list = {1, 6, 11};
    g_family_answer = 0;
    EXPECT_TRUE(BrevIsTestSupported(node.get(), 6));
    // The family list does not name 17. It is found because 6 is there, so the question goes
    // through the same extended list that BrevGetSupportedTests returns.
    EXPECT_TRUE(BrevIsTestSupported(node.get(), 17));
    EXPECT_FALSE(BrevIsTestSupported(node.get(), 0)); // the zeroed rest is not looked at
    EXPECT_FALSE(BrevIsTestSupported(node.get(), 2));
    EXPECT_EQ(g_family_capacity_seen, 67u);
    EXPECT_FALSE(BrevIsTestSupported(nullptr, 1));
}

// ---- per-queue receive counters -------------------------------------------------

class QueueCounters : public Interface {
  protected:
    void SetUp() override {
        Interface::SetUp();
        node = MakeNode();
        node->QueueRxCounters = counters;
        // One less than the array holds. The fifth entry lies just outside the node's range and
        // shows reads or writes that go one too far.
        node->QueueRxCounterCount = 4;
        for (UINT32 q = 0; q < 4; ++q)
            counters[q].PacketsReceived = 100 + q;
    }
    std::unique_ptr<BREV_ADAPTER_NODE> node;
    BREV_QUEUE_RX_COUNTER counters[5] = {};
};

TEST_F(QueueCounters, CountsAreReadWithinTheQueueCount) {
    EXPECT_EQ(BrevGetPacketsCountReceivedOnQueue(node.get(), 3), 103u);
    // A nonzero count in the entry past the range: a missing bounds check would return 7 instead
    // of 0.
    counters[4].PacketsReceived = 7;
    EXPECT_EQ(BrevGetPacketsCountReceivedOnQueue(node.get(), 4), 0u);
    EXPECT_EQ(BrevGetPacketsCountReceivedOnQueue(nullptr, 0), 0u);
    node->QueueRxCounters = nullptr;
    EXPECT_EQ(BrevGetPacketsCountReceivedOnQueue(node.get(), 0), 0u);
}

TEST_F(QueueCounters, ClearingZeroesCountsAndKeepsFlags) {
    counters[1].Enabled = 1;
    EXPECT_EQ(_BrevGenericClearMultiQueueStats(node.get()), 0u);
    for (UINT32 q = 0; q < 4; ++q) {
        const UINT64 count = counters[q].PacketsReceived;
        EXPECT_EQ(count, 0u);
    }
    EXPECT_EQ(counters[1].Enabled, 1u);
}

TEST_F(QueueCounters, EnablingQueues) {
    EXPECT_EQ(BrevEnableMultiQueueReceiveOnQueue(node.get(), 2), 0u);
    EXPECT_EQ(counters[2].Enabled, 1u);
    // The queue number equals the count, so it is the first one out of range; 0 to 3 are accepted.
    EXPECT_EQ(BrevEnableMultiQueueReceiveOnQueue(node.get(), 4), HUX_INVALID_PARAMETER);
    EXPECT_EQ(counters[4].Enabled, 0u);
    // The two all-queue values are recognised before the range check, which would otherwise refuse
    // them. They too stop at the node's count and leave the fifth entry alone.
    EXPECT_EQ(BrevEnableMultiQueueReceiveOnQueue(node.get(), BREV_ALL_QUEUES_ON), 0u);
    for (UINT32 q = 0; q < 4; ++q)
        EXPECT_EQ(counters[q].Enabled, 1u) << q;
    EXPECT_EQ(counters[4].Enabled, 0u);
    EXPECT_EQ(BrevEnableMultiQueueReceiveOnQueue(node.get(), BREV_ALL_QUEUES_OFF), 0u);
    for (UINT32 q = 0; q < 5; ++q)
        EXPECT_EQ(counters[q].Enabled, 0u) << q;
    EXPECT_EQ(BrevEnableMultiQueueReceiveOnQueue(nullptr, 0), HUX_INVALID_PARAMETER);
    node->QueueRxCounters = nullptr;
    EXPECT_EQ(BrevEnableMultiQueueReceiveOnQueue(node.get(), 0), HUX_INVALID_PARAMETER);
}

TEST_F(QueueCounters, EnablingLogsEachQueue) {
    // The messages are read from the driver's log in the simulated host, so the driver is
    // installed, the library started and debug output switched on before the first call.
    InstallDriver();
    ASSERT_EQ(Start(), 0u);
    HuxEnableDebugPrint(0x100000);
    BrevEnableMultiQueueReceiveOnQueue(node.get(), BREV_ALL_QUEUES_ON);
    BrevEnableMultiQueueReceiveOnQueue(node.get(), 9);
    BrevEnableMultiQueueReceiveOnQueue(node.get(), BREV_ALL_QUEUES_OFF);
    // Switching all queues on logs a line for each of the four queues, while switching them off
    // logs a single line. The refused queue 9 appears between them with its number in hexadecimal.
    EXPECT_EQ(
        diag_test::LogMessages(host.file_content(diag_test::kDriverLog)),
        (std::vector<std::string>{
            "Enabling RX queue 0 for multi queue rx function", "Enabling RX queue 1 for multi queue rx function",
            "Enabling RX queue 2 for multi queue rx function", "Enabling RX queue 3 for multi queue rx function",
            "Cannot enable queue 0x00000009. Invalid range", "Cleared RX all queues for multi queue rx function"}));
}

// ---- corrupted packet and transmit counting ----------------------------------------

TEST_F(Interface, CorruptedPacketIsHandedOutOnlyWhileValid) {
    auto node = MakeNode();
    EXPECT_EQ(BrevGetCorruptedPacketData(node.get()), nullptr);
    // Valid must be exactly 1; another nonzero value does not count.
    node->CorruptedPacket.Valid = 2;
    EXPECT_EQ(BrevGetCorruptedPacketData(node.get()), nullptr);
    node->CorruptedPacket.Valid = 1;
    // The caller gets a pointer into the node, not a copy, so it can be used no longer than the
    // node lives.
    EXPECT_EQ(BrevGetCorruptedPacketData(node.get()), &node->CorruptedPacket);
    EXPECT_EQ(BrevGetCorruptedPacketData(nullptr), nullptr);
}

HUX_STATUS g_hw_count_answer;
int g_hw_counts;
HUX_STATUS HardwareCount(BREV_ADAPTER_NODE*, BREV_TXRX_PARAMETERS*) {
    ++g_hw_counts;
    return g_hw_count_answer;
}

// The hardware slot is used when the flag is exactly 1 and the slot exists. Its success or failure
// is final, except that HUX_NOT_IMPLEMENTED falls back to counting in software and turns into 0:
// one hardware call and a software count of 1.
TEST_F(Interface, TransmitCountGoesToHardwareOrSoftware) {
    struct Case {
        const char* name;
        BOOLEAN use_hardware;
        bool slot;
        bool threads;
        HUX_STATUS slot_answer;
        HUX_STATUS expected;
        int hardware_calls;
        UINT64 software_count;
    };
    const Case cases[] = {
        {"software, no threads", 0, true, false, 0, 0, 0, 1},
        {"software, threads", 0, true, true, 0, 0, 0, 1},
        {"hardware counts", 1, true, true, 0, 0, 1, 0},
        {"hardware fails", 1, true, false, 0xC86A2019u, 0xC86A2019u, 1, 0},
        {"hardware not implemented", 1, true, true, HUX_NOT_IMPLEMENTED, 0, 1, 1},
        {"hardware without a slot", 1, false, false, 0, 0, 0, 1},
        {"flag other than 1", 2, true, false, 0, 0, 0, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto node = MakeNode();
        BREV_THREAD_BUFFERS threads[2] = {};
        if (c.threads)
            node->ThreadBuffers = threads;
        if (c.slot)
            node->DiagFunctions.BrevFuncUpdateTxStats = HardwareCount;
        BREV_TXRX_PARAMETERS parameters = {};
        parameters.UseBrevHardwareStats = c.use_hardware;
        g_hw_count_answer = c.slot_answer;
        g_hw_counts = 0;
        EXPECT_EQ(_BrevUpdateTxStats(node.get(), &parameters), c.expected);
        EXPECT_EQ(g_hw_counts, c.hardware_calls);
        const UINT64 node_count = node->DiagsStats.PacketsSent;
        const UINT64 thread_count = threads[0].PacketsSent;
        const UINT64 second_thread = threads[1].PacketsSent;
        EXPECT_EQ(node_count, c.software_count);
        // A software count goes to the node and, where thread buffers exist, to the first of them
        // as well. The second buffer must stay at 0.
        EXPECT_EQ(thread_count, c.threads ? c.software_count : 0u);
        EXPECT_EQ(second_thread, 0u);
    }
    BREV_TXRX_PARAMETERS parameters = {};
    EXPECT_EQ(_BrevUpdateTxStats(nullptr, &parameters), HUX_INVALID_PARAMETER);
}

} // namespace
} // namespace interface_test
