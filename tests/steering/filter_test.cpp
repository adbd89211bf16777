// The receive-address filter test and the congestion-notification
// EtherType filter test on the feature stand-in: they pass on the
// cooperating stand-in and fail with their code on each fault.
#include <cstring>
#include <functional>

#include "steering_fixture.h"

namespace {

using sim::feature::SteeringFaults;
using steering_test::SteeringTest;

struct FaultCase {
    const char* name;
    std::function<void(SteeringFaults&)> inject;
    HUX_STATUS expected;
    const char* line; // the failure line, "" when it passes
};

class RxFilterTest : public SteeringTest, public ::testing::WithParamInterface<FaultCase> {};

TEST_P(RxFilterTest, SixAddressesAcceptedTheSeventhOnlyInPromiscuousMode) {
    BREV_ADAPTER_NODE* node = Open();
    ASSERT_NE(node, nullptr);
    GetParam().inject(Steering().faults);
    if (*GetParam().line != 0)
        LogLines();
    UINT32 stop = 0;
    EXPECT_EQ(BrevPreconfiguredRxFilterTest(node, &stop), GetParam().expected);
    if (*GetParam().line != 0) {
        EXPECT_TRUE(Logged(GetParam().line)) << GetParam().line;
    }
    // The test leaves the adapter stopped in multicast promiscuous mode.
    EXPECT_TRUE(adapter->port(0).stopped);
    EXPECT_EQ(Steering().promiscuous, HUX_PROMISCUOUS_MULTICAST);
}

const FaultCase kRxFilterCases[] = {
    {"Cooperating", [](SteeringFaults&) {}, 0, ""},
    // An address no entry holds is taken: eight frames in the unicast pass.
    // The multicast pass then passes, and the first failure stands.
    {"ExtraAddressAccepted", [](SteeringFaults& f) { f.accept_unprogrammed = true; }, 0xC86B7022u,
     "Error: Received unexpected packets. Negative test failure"},
};
INSTANTIATE_TEST_SUITE_P(Faults, RxFilterTest, ::testing::ValuesIn(kRxFilterCases),
                         [](const auto& info) { return std::string(info.param.name); });

class BcnRxTest : public SteeringTest, public ::testing::WithParamInterface<FaultCase> {};

TEST_P(BcnRxTest, EachQueueTakesTheCongestionFrameThroughTheFilter) {
    BREV_ADAPTER_NODE* node = Open();
    ASSERT_NE(node, nullptr);
    GetParam().inject(Steering().faults);
    if (*GetParam().line != 0)
        LogLines();
    HUX_LINK_SETTINGS link{};
    link.Size = sizeof(link);
    link.LoopbackMode = HUX_LOOPBACK_MODE_MAC;
    ASSERT_EQ(HuxResetLink(node->AdapterHandle, &link, nullptr), 0u);
    BREV_TXRX_PARAMETERS p = Block(0);
    UINT32 stop = 0;
    EXPECT_EQ(_BrevGenericTestBcnRx(node, &p, 3, &stop), GetParam().expected);
    if (*GetParam().line != 0) {
        EXPECT_TRUE(Logged(GetParam().line)) << GetParam().line;
    }
    // The filter is off again and queue 0 current.
    EXPECT_FALSE(Steering().ethertype[3].enabled);
    EXPECT_EQ(HuxGetCurrentRxQueue(node->AdapterHandle), 0u);
}

const FaultCase kBcnCases[] = {
    {"Cooperating", [](SteeringFaults&) {}, 0, ""},
    {"WrongFilterNumber", [](SteeringFaults& f) { f.wrong_filter_number = 1; }, 0x486B701Au,
     "was filtered through incorrect ethertype filter."},
    {"WrongQueue", [](SteeringFaults& f) { f.ethertype_wrong_queue = true; }, 0x486B701Au,
     "was not received on expected queue"},
};
INSTANTIATE_TEST_SUITE_P(Faults, BcnRxTest, ::testing::ValuesIn(kBcnCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(SteeringTest, TheMultiQueueReceiveLoopCountsFramesPerQueueUntilStopped) {
    BREV_ADAPTER_NODE* node = Open();
    ASSERT_NE(node, nullptr);
    UINT32 stop = 0;
    // No queue in use: refused before anything runs.
    EXPECT_EQ(BrevMultiQueueReceive(node, nullptr, &stop), 1u);
    ASSERT_EQ(BrevEnableMultiQueueReceiveOnQueue(node, 2), 0u);
    HUX_LINK_SETTINGS link{};
    link.Size = sizeof(link);
    link.LoopbackMode = HUX_LOOPBACK_MODE_MAC;
    ASSERT_EQ(HuxResetLink(node->AdapterHandle, &link, nullptr), 0u);
    // Three frames wait on queue 2 (the EtherType filter steers them).
    ASSERT_EQ(HuxEnableEth2FilterRx(node->AdapterHandle, 2, 0, 0x8886, TRUE), 0u);
    UINT8 frame[64] = {};
    std::memcpy(frame, node->PermanentNetAddress, 6);
    frame[12] = 0x88;
    frame[13] = 0x86;
    for (int i = 0; i < 3; ++i)
        ASSERT_EQ(HuxTransmitDataOnQueue(node->AdapterHandle, 0, frame, sizeof(frame), nullptr), 0u);
    // A timer callback stops the loop once the link wait (a second) is
    // over; every access costs 100 us of virtual time.
    host.set_device_access_cost_ns(100000);
    UINT32 interval = 2000;
    UINT32 timer = 0;
    ASSERT_EQ(
        HuxRegisterTimerCallback([](void* context) { *static_cast<UINT32*>(context) = 1; }, &interval, &stop, &timer),
        0u);
    EXPECT_EQ(BrevMultiQueueReceive(node, nullptr, &stop), 0u);
    (void)HuxUnregisterTimerCallback(timer);
    EXPECT_EQ(BrevGetPacketsCountReceivedOnQueue(node, 2), 3u);
    EXPECT_EQ(BrevGetPacketsCountReceivedOnQueue(node, 1), 0u);
}

} // namespace
