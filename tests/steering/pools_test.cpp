// VMDq pools, receive-side coalescing and FCoE redirection on the feature
// stand-in: each test passes on the cooperating stand-in and fails with its
// code on each fault.
#include <functional>

#include "steering_fixture.h"

namespace {

using sim::feature::SteeringFaults;
using sim::feature::SteeringSettings;
using steering_test::SteeringTest;

struct PoolCase {
    const char* name;
    BOOLEAN contiguous;
    UINT32 pools;
    UINT32 queues_per_pool;
    std::function<void(SteeringFaults&)> inject;
    HUX_STATUS expected;
    const char* line; // the failure line, "" when it passes
};

class VmdqTest : public SteeringTest, public ::testing::WithParamInterface<PoolCase> {
  protected:
    SteeringSettings Settings() override {
        SteeringSettings s;
        s.pools = GetParam().pools;
        s.queues_per_pool = GetParam().queues_per_pool;
        s.contiguous = GetParam().contiguous;
        return s;
    }
};

TEST_P(VmdqTest, EachPoolsFramesLandOnThePoolsQueue) {
    BREV_ADAPTER_NODE* node = Open();
    ASSERT_NE(node, nullptr);
    GetParam().inject(Steering().faults);
    if (*GetParam().line != 0)
        LogLines();
    BREV_TXRX_PARAMETERS p = Block(0);
    UINT32 stop = 0;
    EXPECT_EQ(_BrevGenericTestVMDqSupportInHw(node, &p, nullptr, &stop), GetParam().expected);
    if (*GetParam().line != 0) {
        EXPECT_TRUE(Logged(GetParam().line)) << GetParam().line;
    }
    // The pool addresses were the node's only for the test; classification
    // is off again.
    EXPECT_EQ(node->ThreadBuffers, nullptr);
    EXPECT_EQ(node->ThreadBufferCount, 0u);
    EXPECT_FALSE(Steering().classification);
    if (GetParam().expected == 0) {
        EXPECT_EQ(adapter->port(0).counters.received, 256u);
    }
}

const PoolCase kPoolCases[] = {
    // Sixteen addresses over four pools: own+4 lands on queue 0 again.
    {"Cooperating", FALSE, 4, 1, [](SteeringFaults&) {}, 0, ""},
    // Two pools of two queues: the second pool's queue is 2, above the pool
    // count, and its address still counts as the test's own.
    {"ContiguousPools", TRUE, 2, 2, [](SteeringFaults&) {}, 0, ""},
    {"WrongQueue", FALSE, 4, 1, [](SteeringFaults& f) { f.wrong_pool_queue = true; }, 0x486B701Au,
     "Packet was not received or bad packet on expected queue in VMDq test."},
};
INSTANTIATE_TEST_SUITE_P(Faults, VmdqTest, ::testing::ValuesIn(kPoolCases),
                         [](const auto& info) { return std::string(info.param.name); });

struct FrameCase {
    const char* name;
    std::function<void(SteeringFaults&)> inject;
    HUX_STATUS expected;
    const char* line; // the failure line, "" when it passes
};

class RscTest : public SteeringTest, public ::testing::WithParamInterface<FrameCase> {};

TEST_P(RscTest, ThreeInterleavedFlowsComeBackMerged) {
    BREV_ADAPTER_NODE* node = Open();
    ASSERT_NE(node, nullptr);
    GetParam().inject(Steering().faults);
    if (*GetParam().line != 0)
        LogLines();
    UINT32 stop = 0;
    EXPECT_EQ(BrevTestRscOffload(node, nullptr, &stop), GetParam().expected);
    if (*GetParam().line != 0) {
        EXPECT_TRUE(Logged(GetParam().line)) << GetParam().line;
    }
    // The throttle timer is stopped again.
    EXPECT_EQ(Steering().throttle, 0u);
    if (GetParam().expected == 0) {
        EXPECT_EQ(Steering().merged_frames, 3u);
    }
}

const FrameCase kRscCases[] = {
    {"Cooperating", [](SteeringFaults&) {}, 0, ""},
    {"Unmerged", [](SteeringFaults& f) { f.unmerged = true; }, 0xC86B7023u,
     "RSC Offload: Packet received was not an RSC packet."},
};
INSTANTIATE_TEST_SUITE_P(Faults, RscTest, ::testing::ValuesIn(kRscCases),
                         [](const auto& info) { return std::string(info.param.name); });

class FcoeTest : public SteeringTest, public ::testing::WithParamInterface<FrameCase> {
  protected:
    std::vector<sim::feature::FeatureConfig> Functions() override {
        sim::feature::FeatureConfig config;
        config.queues = 8;
        return {config};
    }
};

TEST_P(FcoeTest, FramesLandByExchangeIdWithTheFcCrcAppended) {
    BREV_ADAPTER_NODE* node = Open();
    ASSERT_NE(node, nullptr);
    GetParam().inject(Steering().faults);
    if (*GetParam().line != 0)
        LogLines();
    UINT32 stop = 0;
    EXPECT_EQ(BrevTestFcoeTxRxFeatures(node, nullptr, &stop), GetParam().expected);
    if (*GetParam().line != 0) {
        EXPECT_TRUE(Logged(GetParam().line)) << GetParam().line;
    }
    // Filtering is off again; the adapter is left running.
    EXPECT_FALSE(Steering().fcoe_filtering);
    EXPECT_FALSE(adapter->port(0).stopped);
    if (GetParam().expected == 0) {
        // One pass (MAC type above 0x30003) of two kinds, 1,000 frames each.
        EXPECT_EQ(adapter->port(0).counters.received, 2000u);
    }
}

const FrameCase kFcoeCases[] = {
    {"Cooperating", [](SteeringFaults&) {}, 0, ""},
    {"WrongCrc", [](SteeringFaults& f) { f.fcoe_wrong_crc = true; }, 0x486B701Au, "Fcoe Crc does not match."},
    {"WrongQueue", [](SteeringFaults& f) { f.fcoe_wrong_queue = true; }, 0xC86B7014u,
     "FCoE Redirector did not forward to correct queue"},
};
INSTANTIATE_TEST_SUITE_P(Faults, FcoeTest, ::testing::ValuesIn(kFcoeCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(SteeringTest, TheFcoeTestRefusesANullNode) {
    BREV_TXRX_PARAMETERS p = Block(0);
    UINT32 stop = 0;
    EXPECT_EQ(_BrevGenericTestFcoeTxRxFeatures(nullptr, &p, nullptr, &stop), 1u);
}

} // namespace
