// The Qav transmit-scheduling tests on the jornak board's scheduler model:
// stream-reservation bandwidth on one and two queues, strict priority and
// constant fetch times, a slow scheduler, round-robin service, the
// registers the tests change coming back, and the bandwidth check's clock.
#include <cstdio>
#include <ctime>
#include <map>

#include "family_fixture.h"
#include "module0/ombrel_i.h"

namespace {

using family_gigabit2::FamilyTest;
using family_gigabit2::kTxRx;

// The registers a run changes and restores.
constexpr UINT32 kSaved[14] = {0x400,  0x355C, 0x3570, 0x3404, 0x3574, 0xB640, 0x3828,
                               0x3928, 0x3A28, 0x3B28, 0x3004, 0x3044, 0x300C, 0x304C};

class QavTest : public FamilyTest {
  protected:
    BREV_ADAPTER_NODE* OpenJornak() {
        BREV_ADAPTER_NODE* node = OpenBoard({{"kind", "ondie"}, {"name", "jornak"}, {"bus", 2}}, kTxRx);
        if (node != nullptr) {
            EXPECT_EQ(HuxGetMacType(node->AdapterHandle) & 0xFFFFu, 68u);
            EXPECT_NE(node->DiagFunctions.BrevFuncTestQav, nullptr);
        }
        return node;
    }

    sim::GigabitBoard& Jornak() {
        return *static_cast<sim::OnDieMachineBoard*>(machine->boards().front().get())->parts.board;
    }

    // Runs one test through its public call and prints its virtual and
    // host time.
    HUX_STATUS Timed(const char* name, HUX_STATUS (*test)(BREV_ADAPTER_NODE*, UINT32, UINT32*),
                     BREV_ADAPTER_NODE* node) {
        UINT32 stop = 0;
        const uint64_t virtual_start = host.now_ns();
        const std::clock_t cpu_start = std::clock();
        const HUX_STATUS status = test(node, 0, &stop);
        const double cpu_ms = 1000.0 * static_cast<double>(std::clock() - cpu_start) / CLOCKS_PER_SEC;
        std::printf("%s: %.3f s virtual, %.1f ms host CPU\n", name, (host.now_ns() - virtual_start) / 1e9, cpu_ms);
        return status;
    }

    // Register values a test left, by register, and the write counts.
    std::map<UINT32, uint32_t> Values() {
        std::map<UINT32, uint32_t> values;
        for (UINT32 reg : kSaved)
            values[reg] = Jornak().registers().get(reg);
        return values;
    }
    std::map<UINT32, uint64_t> Writes() {
        std::map<UINT32, uint64_t> writes;
        for (UINT32 reg : kSaved)
            writes[reg] = Jornak().registers().writes_to(reg);
        return writes;
    }
};

TEST_F(QavTest, OneQueueAtItsReservedShare) {
    BREV_ADAPTER_NODE* node = OpenJornak();
    ASSERT_NE(node, nullptr);
    EXPECT_EQ(Timed("test 51", BrevTestQavBandwidth1Q, node), 0u);
    // About a quarter of the line: 250 Mb/s of 1,024-byte frames.
    EXPECT_GT(Jornak().qav().frames(0), 100000u);
}

TEST_F(QavTest, ASchedulerSixPercentSlowFailsTheOneQueueTest) {
    BREV_ADAPTER_NODE* node = OpenJornak();
    ASSERT_NE(node, nullptr);
    Jornak().qav().faults().rate_percent = 94;
    EXPECT_EQ(Timed("test 51, 6 % slow", BrevTestQavBandwidth1Q, node), 0xC86B8025u);
}

TEST_F(QavTest, TwoQueuesAtTheirReservedShares) {
    BREV_ADAPTER_NODE* node = OpenJornak();
    ASSERT_NE(node, nullptr);
    EXPECT_EQ(Timed("test 52", BrevTestQavBandwidth2Q, node), 0u);
    EXPECT_GT(Jornak().qav().frames(1), 0u);
}

TEST_F(QavTest, ConstantFetchTimesSendAFrameAMillisecond) {
    BREV_ADAPTER_NODE* node = OpenJornak();
    ASSERT_NE(node, nullptr);
    const uint64_t start = host.now_ns();
    EXPECT_EQ(Timed("test 54", BrevTestQavFetchConst, node), 0u);
    // Never more than a frame a millisecond; the set-up before the first
    // launch time takes the rest of the run.
    const uint64_t ms = (host.now_ns() - start) / 1000000;
    EXPECT_LE(Jornak().qav().frames(0), ms);
    EXPECT_GE(Jornak().qav().frames(0), ms / 2);
}

TEST_F(QavTest, StrictPriorityServesEachQueueInTurn) {
    BREV_ADAPTER_NODE* node = OpenJornak();
    ASSERT_NE(node, nullptr);
    // Register accesses take time, as on the bus.
    host.set_device_access_cost_ns(2000);
    EXPECT_EQ(Timed("test 53", BrevTestQavPriority, node), 0u);
}

TEST_F(QavTest, RoundRobinServiceFailsThePriorityTest) {
    BREV_ADAPTER_NODE* node = OpenJornak();
    ASSERT_NE(node, nullptr);
    host.set_device_access_cost_ns(2000);
    Jornak().qav().faults().round_robin = true;
    EXPECT_EQ(Timed("test 53, round robin", BrevTestQavPriority, node), 0xC86B8027u);
}

TEST_F(QavTest, ASchedulerThatNeverSendsFailsThePriorityTest) {
    BREV_ADAPTER_NODE* node = OpenJornak();
    ASSERT_NE(node, nullptr);
    // Register accesses take time: the library's clock moves while the
    // test waits for frames that never leave.
    host.set_device_access_cost_ns(1000000);
    Jornak().qav().faults().rate_percent = 0;
    EXPECT_EQ(Timed("test 53, never sending", BrevTestQavPriority, node), 0xC86B8027u);
    EXPECT_EQ(Jornak().qav().frames(0), 0u);
}

TEST_F(QavTest, ASchedulerThatNeverSendsFailsTheBandwidthTests) {
    BREV_ADAPTER_NODE* node = OpenJornak();
    ASSERT_NE(node, nullptr);
    Jornak().qav().faults().rate_percent = 0;
    struct Case {
        const char* name;
        HUX_STATUS (*test)(BREV_ADAPTER_NODE*, UINT32, UINT32*);
        HUX_STATUS status;
        uint64_t bound_ns; // the idle limit's waits and the set-up
    };
    const Case cases[] = {{"test 51, never sending", BrevTestQavBandwidth1Q, 0xC86B8025u, 5000000000ull},
                          {"test 52, never sending", BrevTestQavBandwidth2Q, 0xC86B8026u, 5000000000ull},
                          {"test 54, never sending", BrevTestQavFetchConst, 0xC86B8028u, 15000000000ull}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const uint64_t start = host.now_ns();
        EXPECT_EQ(Timed(c.name, c.test, node), c.status);
        EXPECT_LT(host.now_ns() - start, c.bound_ns);
    }
    EXPECT_EQ(Jornak().qav().frames(0), 0u);
    EXPECT_EQ(Jornak().qav().frames(1), 0u);
}

TEST_F(QavTest, TheFourteenRegistersComeBackAndASecondRestoreWritesNothing) {
    BREV_ADAPTER_NODE* node = OpenJornak();
    ASSERT_NE(node, nullptr);
    Jornak().registers().set(0x3404, 0x00000555);
    Jornak().registers().set(0x3574, 0x000000E4);
    Jornak().registers().set(0x304C, 0x12345678);
    QavTestsRegistersContext(node, 0);
    const std::map<UINT32, uint32_t> before = Values();
    // A configuration run changes them.
    HUX_LINK_SETTINGS link = {};
    BREV_QAV_QUEUE_CONFIGURATION queues[4] = {};
    BREV_QAV_CONFIGURATION config = {};
    config.Queues = queues;
    ASSERT_EQ(_BrevConfigureQavTest(node, 52, &link, &config), 0u);
    EXPECT_NE(Values(), before);
    QavTestsRegistersContext(node, 1);
    EXPECT_EQ(Values(), before);
    const std::map<UINT32, uint64_t> writes = Writes();
    QavTestsRegistersContext(node, 1);
    EXPECT_EQ(Writes(), writes);
}

TEST_F(QavTest, FewerQueuesThanTheTestProgramsWriteNothing) {
    BREV_ADAPTER_NODE* node = OpenJornak();
    ASSERT_NE(node, nullptr);
    HUX_TARSK_INTERFACE* module = _HuxOmbrelInterface(node->AdapterHandle);
    const UINT32 queues = module->NumberOfTxQueues;
    module->NumberOfTxQueues = 1;
    const std::map<UINT32, uint64_t> writes = Writes();
    UINT32 stop = 0;
    EXPECT_EQ(_BrevJornakQavTestsEngine(node, 52, 0, &stop), 0xC86B8026u);
    module->NumberOfTxQueues = 0;
    EXPECT_EQ(_BrevJornakQavTestsEngine(node, 53, 0, &stop), 0xC86B8027u);
    EXPECT_EQ(Writes(), writes);
    module->NumberOfTxQueues = queues;
}

TEST_F(QavTest, TheFetchTimeCheckAtOneHundredMegabits) {
    BREV_ADAPTER_NODE* node = OpenJornak();
    ASSERT_NE(node, nullptr);
    // The link is not forced to 1000 Mb/s: the line rate is 100 Mb/s.
    HUX_LINK_SETTINGS link = {};
    link.Size = sizeof(link);
    ASSERT_EQ(HuxGetLinkSettings(node->AdapterHandle, &link), 0u);
    ASSERT_NE(link.ForcedSpeedDuplex, 0x20u);
    // 100 frames of 8,192 bits in 100 ms: 819,200 at the 100 Mb/s line
    // rate, inside 95-105 % of the expected 819,200.
    EXPECT_TRUE(_BrevCheckIfTrafficInRange(node, 54, 0));
    host.advance_ns(100000000);
    Jornak().registers().set(0x10014, 100);
    EXPECT_TRUE(_BrevCheckIfTrafficInRange(node, 54, 1));
    // 94 frames are below 95 %.
    host.advance_ns(100000000);
    Jornak().registers().set(0x10014, 94);
    EXPECT_FALSE(_BrevCheckIfTrafficInRange(node, 54, 2));
}

TEST_F(QavTest, AStoppedClockCountsAsOneNanosecond) {
    BREV_ADAPTER_NODE* node = OpenJornak();
    ASSERT_NE(node, nullptr);
    Jornak().attach_clock([] { return uint64_t{5000000000}; });
    EXPECT_TRUE(_BrevCheckIfTrafficInRange(node, 51, 0));
    Jornak().registers().set(0x10014, 3);
    // No time passed: the three frames measure far above the share.
    EXPECT_FALSE(_BrevCheckIfTrafficInRange(node, 51, 1));
}

} // namespace
