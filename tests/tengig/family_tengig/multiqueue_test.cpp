// The multiple-receive-queue and DCB arbiter tests on the first and second
// generations' boards in MAC loopback: the frames of each pool, traffic
// class and RSS entry land on their queues; a board that sends one VLAN
// priority to the wrong queue, or that spreads no pool over its queues,
// fails with the test's text; a failed pool query sends nothing; and every
// test leaves the arbiter and classification registers as the set-up
// found them.
#include "family_tengig_fixture.h"

#include <algorithm>
#include <string>

#include "diag/engines/brevfeatures.h"
#include "tests/support/driver_log.h"

namespace family_tengig_test {
namespace {

constexpr UINT32 kErrorsOnly = 0x800000u;
constexpr uint32_t kRxCtrl = 0x03000;
constexpr uint32_t kMrqc = 0x05818;

class TengigMultiQueueTest : public TengigFamilyTest {
  protected:
    BREV_ADAPTER_NODE* Open(uint16_t device) {
        BREV_ADAPTER_NODE* node = OpenNode(device);
        if (node != nullptr) {
            EXPECT_EQ(_BrevGetDefaultLinkSettings(node, &settings), 0u);
            settings.LoopbackMode = HUX_LOOPBACK_MODE_MAC;
        }
        return node;
    }
    uint32_t Reg(uint32_t offset) { return board_->registers().get(offset); }
    uint64_t OnQueue(unsigned queue) const { return board_->counters().frames_received_on_queue[queue]; }
    bool Logged(const std::string& text) {
        const std::vector<std::string> lines = hux_test::DriverLogMessages(host);
        return std::find(lines.begin(), lines.end(), text) != lines.end();
    }
    // One packet buffer again, the receive unit off.
    void ExpectSingleBufferAndUnitsOff() {
        EXPECT_NE(Reg(0x03C00) & 0xFFC00u, 0u);
        for (uint32_t b = 1; b < 8; ++b)
            EXPECT_EQ(Reg(0x03C00 + 4 * b) & 0xFFC00u, 0u) << "buffer " << b;
        EXPECT_EQ(Reg(kRxCtrl) & 0x1u, 0u);
    }
    // The first generation's arbiter and pool classification undone.
    void ExpectFirstGenerationUndone() {
        ExpectSingleBufferAndUnitsOff();
        EXPECT_NE(Reg(0x03D00) & 0x40u, 0u);
        EXPECT_EQ(Reg(0x050A0) & 0x80000000u, 0u);
        EXPECT_EQ(Reg(0x0581C) & 0x1u, 0u);
        EXPECT_EQ(Reg(0x02F00) & 0x20u, 0u);
    }
    // The second generation's arbiter undone: buffers, 0x02430 bit 6 and the
    // priority maps.
    void ExpectSecondGenerationArbiterUndone() {
        ExpectSingleBufferAndUnitsOff();
        EXPECT_NE(Reg(0x02430) & 0x40u, 0u);
        EXPECT_EQ(Reg(0x03020), 0u);
        EXPECT_EQ(Reg(0x0C800), 0u);
    }
    // The pools off again.
    void ExpectPoolsUndone() {
        EXPECT_EQ(Reg(kMrqc) & 0x8u, 0u);
        EXPECT_EQ(Reg(0x051B0), 0u);
        EXPECT_EQ(Reg(0x051E0), 0u);
        EXPECT_EQ(Reg(0x051E4), 0u);
        EXPECT_EQ(Reg(kRxCtrl) & 0x1u, 0u);
    }

    HUX_LINK_SETTINGS settings{};
};

// ---- first generation --------------------------------------------------------------------------------

TEST_F(TengigMultiQueueTest, FirstGenerationPoolsAndClassesLandOnTheirQueues) {
    BREV_ADAPTER_NODE* node = Open(0x10C6);
    ASSERT_NE(node, nullptr);
    ASSERT_EQ(node->DiagFunctions.BrevFuncTestMultipleRxQueues, &_BrevQuorinTestMultipleRxQueues);
    EXPECT_EQ(BrevTestMultipleRxQueues(node, &settings, &stop), 0u);
    // Pool j, priority i: queue j + 8i, 100 frames each.
    for (unsigned queue = 0; queue < 64; ++queue)
        EXPECT_EQ(OnQueue(queue), 100u) << "queue " << queue;
    EXPECT_EQ(board_->counters().frames_received, 6400u);
    ExpectFirstGenerationUndone();
}

TEST_F(TengigMultiQueueTest, FirstGenerationMisroutedPriorityFails) {
    BREV_ADAPTER_NODE* node = Open(0x10C6);
    ASSERT_NE(node, nullptr);
    board_->faults().queues.misrouted_priority = 5;
    HuxEnableDebugPrint(kErrorsOnly);
    EXPECT_EQ(BrevTestMultipleRxQueues(node, &settings, &stop), 0x486B701Au);
    EXPECT_TRUE(Logged("Packet was not received on expected queue in DCE arbiter test."));
    // Pool 0's classes 0-4, then the first frame of priority 5 on class 6's queue.
    EXPECT_EQ(board_->counters().frames_received, 501u);
    EXPECT_EQ(OnQueue(48), 1u);
    ExpectFirstGenerationUndone();
}

TEST_F(TengigMultiQueueTest, FirstGenerationGenericArbiterTestPasses) {
    BREV_ADAPTER_NODE* node = Open(0x10C6);
    ASSERT_NE(node, nullptr);
    ASSERT_EQ(node->DiagFunctions.BrevFuncTestDceArbiters, &_BrevGenericTestDceArbiters);
    EXPECT_EQ(BrevTestDceArbiters(node, &settings, &stop), 0u);
    // 500 passes over the eight classes: priority i on queue 8i.
    for (unsigned tc = 0; tc < 8; ++tc)
        EXPECT_EQ(OnQueue(8 * tc), 500u) << "class " << tc;
    EXPECT_EQ(board_->counters().frames_received, 4000u);
    ExpectSingleBufferAndUnitsOff();
    EXPECT_EQ(Reg(0x050A0) & 0x80000000u, 0u);
}

// ---- second generation -------------------------------------------------------------------------------

TEST_F(TengigMultiQueueTest, SecondGenerationRssSpreadsEachPoolOverItsQueues) {
    BREV_ADAPTER_NODE* node = Open(0x10F8);
    ASSERT_NE(node, nullptr);
    ASSERT_EQ(node->DiagFunctions.BrevFuncTestMultipleRxQueues, &_BrevHalbrineTestMultipleRxQueues);
    EXPECT_EQ(BrevTestMultipleRxQueues(node, &settings, &stop), 0u);
    // 256 frames to 128 addresses in 64 pools of two queues, two RSS
    // vectors each (one hashed to each queue of a pool): four frames on
    // every queue.
    for (unsigned queue = 0; queue < 128; ++queue)
        EXPECT_EQ(OnQueue(queue), 4u) << "queue " << queue;
    ExpectPoolsUndone();
}

TEST_F(TengigMultiQueueTest, SecondGenerationWithoutRssInPoolsFails) {
    BREV_ADAPTER_NODE* node = Open(0x10F8);
    ASSERT_NE(node, nullptr);
    board_->faults().queues.pool_rss_off = true;
    HuxEnableDebugPrint(kErrorsOnly);
    EXPECT_EQ(BrevTestMultipleRxQueues(node, &settings, &stop), 0x486B701Au);
    EXPECT_TRUE(Logged("Packet was not received or bad packet on expected queue in VMDq test."));
    // The first vector hashes to pool 0's second queue; the frame is on its first.
    EXPECT_TRUE(Logged("Packet erroneously received in queue 0 in MRQ test"));
    EXPECT_EQ(board_->counters().frames_looped, 1u);
    ExpectPoolsUndone();
}

HUX_STATUS NoPools(HUX_ADAPTER_HANDLE, UINT32* Pools, UINT32*, BOOLEAN*) {
    *Pools = 0;
    return HUX_NOT_IMPLEMENTED;
}

TEST_F(TengigMultiQueueTest, SecondGenerationFailedPoolQuerySendsNothing) {
    BREV_ADAPTER_NODE* node = Open(0x10F8);
    ASSERT_NE(node, nullptr);
    node->AdapterHandle->NdiFunctions.HuxFuncGetNoOfVmdqPoolsSupported = NoPools;
    EXPECT_EQ(BrevTestMultipleRxQueues(node, &settings, &stop), 0xC86B7010u);
    EXPECT_EQ(board_->counters().frames_looped, 0u);
    ExpectPoolsUndone();
}

TEST_F(TengigMultiQueueTest, SecondGenerationEachPriorityLandsOnItsClassQueue) {
    BREV_ADAPTER_NODE* node = Open(0x10F8);
    ASSERT_NE(node, nullptr);
    ASSERT_EQ(node->DiagFunctions.BrevFuncTestDceArbiters, &_BrevHalbrineTestDceArbiters);
    // The test's own 500 passes over the eight classes.
    EXPECT_EQ(BrevTestDceArbiters(node, &settings, &stop), 0u);
    for (unsigned tc = 0; tc < 8; ++tc)
        EXPECT_EQ(OnQueue(16 * tc), 500u) << "class " << tc;
    EXPECT_EQ(board_->counters().frames_received, 4000u);
    ExpectSecondGenerationArbiterUndone();
}

TEST_F(TengigMultiQueueTest, SecondGenerationMisroutedPriorityFails) {
    BREV_ADAPTER_NODE* node = Open(0x10F8);
    ASSERT_NE(node, nullptr);
    board_->faults().queues.misrouted_priority = 2;
    HuxEnableDebugPrint(kErrorsOnly);
    EXPECT_EQ(BrevTestDceArbiters(node, &settings, &stop), 0x486B701Au);
    EXPECT_TRUE(Logged("Packet was not received on expected queue in DCE arbiter test."));
    // Priority 2's first frame went to class 3's queue.
    EXPECT_EQ(board_->counters().frames_received, 3u);
    EXPECT_EQ(OnQueue(48), 1u);
    ExpectSecondGenerationArbiterUndone();
}

// ---- a later generation ---------------------------------------------------------------------------------

TEST_F(TengigMultiQueueTest, FourthGenerationRunsBothTestsBackToBack) {
    // The later generations run the second generation's routines; the
    // fourth's redirection table has 128 registers. The arbiter test runs
    // after the multiple-queue test on the same adapter.
    BREV_ADAPTER_NODE* node = Open(0x1563);
    ASSERT_NE(node, nullptr);
    EXPECT_EQ(BrevTestMultipleRxQueues(node, &settings, &stop), 0u);
    for (unsigned queue = 0; queue < 128; ++queue)
        EXPECT_EQ(OnQueue(queue), 4u) << "queue " << queue;
    ExpectPoolsUndone();
    EXPECT_EQ(BrevTestDceArbiters(node, &settings, &stop), 0u);
    for (unsigned tc = 0; tc < 8; ++tc)
        EXPECT_EQ(OnQueue(16 * tc), 4u + 500u) << "class " << tc;
    EXPECT_EQ(board_->counters().frames_received, 512u + 4000u);
    ExpectSecondGenerationArbiterUndone();
}

} // namespace
} // namespace family_tengig_test
