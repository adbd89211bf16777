// The link tests on the board models: time to link through the cable of
// the Dunmarrow pair (a delayed link, a link that keeps flapping), the
// link wait in PHY and external loopback, the spanning-tree listener and
// the switch into the preferred loopback mode on the Quarrin board.
#include "tests/traffic/boards.h"

namespace traffic_test {
namespace {

constexpr uint64_t kMs = 1'000'000;

using TimeToLinkTest = DunmarrowTest;

TEST_F(TimeToLinkTest, ALinkThatComesUpAfterTwoPointThreeSeconds) {
    BREV_ADAPTER_NODE* node = Open(0);
    ASSERT_NE(node, nullptr);
    Wire().unplug();
    Wire().set_link_delay_ns(2300 * kMs);
    Replug();
    const uint64_t start = host.now_ns();
    const UINT32 ms = BrevTestTimeToLink(node, nullptr, &stop);
    const uint64_t took = MsSince(host, start);
    EXPECT_NEAR(static_cast<double>(ms), 2300.0, 150.0);
    // Five quiet flap checks of 600 ms follow the link.
    EXPECT_GE(took, ms + 3000u);
    EXPECT_LT(took, ms + 3500u);
}

TEST_F(TimeToLinkTest, ALinkThatFlapsFiveTimesFails) {
    BREV_ADAPTER_NODE* node = Open(0);
    ASSERT_NE(node, nullptr);
    Wire().unplug();
    Wire().set_link_delay_ns(500 * kMs);
    // Down for half of every second from 1 s on; the 600 ms flap checks
    // cannot miss a drop.
    for (uint64_t k = 0; k < 5; ++k)
        Wire().add_link_drop((1000 + 1000 * k) * kMs, (1500 + 1000 * k) * kMs);
    Replug();
    EXPECT_EQ(BrevTestTimeToLink(node, nullptr, &stop), 0xFFFFFFFFu);
}

TEST_F(TimeToLinkTest, FourFlapsThenALastingLinkPasses) {
    BREV_ADAPTER_NODE* node = Open(0);
    ASSERT_NE(node, nullptr);
    Wire().unplug();
    Wire().set_link_delay_ns(500 * kMs);
    for (uint64_t k = 0; k < 4; ++k)
        Wire().add_link_drop((1000 + 1000 * k) * kMs, (1500 + 1000 * k) * kMs);
    Replug();
    // The time of the link that lasted: after the last drop, 4.5 s on.
    const UINT32 ms = BrevTestTimeToLink(node, nullptr, &stop);
    EXPECT_NEAR(static_cast<double>(ms), 4500.0, 150.0);
}

TEST_F(TimeToLinkTest, NoLinkAndNoNode) {
    BREV_ADAPTER_NODE* node = Open(0);
    ASSERT_NE(node, nullptr);
    Wire().unplug();
    const uint64_t start = host.now_ns();
    EXPECT_EQ(BrevTestTimeToLink(node, nullptr, nullptr), 0xFFFFFFFFu);
    EXPECT_GE(MsSince(host, start), 30000u);
    EXPECT_EQ(BrevTestTimeToLink(nullptr, nullptr, &stop), 0u);
    // A stop word already set fails at once.
    stop = 1;
    EXPECT_EQ(BrevTestTimeToLink(node, nullptr, &stop), 0xFFFFFFFFu);
}

TEST_F(TimeToLinkTest, TheLinkTestFollowsTheCable) {
    BREV_ADAPTER_NODE* node = Open(0);
    ASSERT_NE(node, nullptr);
    EXPECT_EQ(BrevTestForLink(node, &stop), 0u);
    Wire().unplug();
    EXPECT_EQ(BrevTestForLink(node, &stop), 0xC86B8007u);
}

using LinkWaitTest = QuarrinTest;

TEST_F(LinkWaitTest, PhyLoopbackIsValidAtOnce) {
    BREV_ADAPTER_NODE* node = Open(0);
    ASSERT_NE(node, nullptr);
    (void)SetLoopback(node, HUX_LOOPBACK_MODE_PHY);
    const uint64_t start = host.now_ns();
    EXPECT_EQ(_BrevPollForValidLinkState(node, &stop, 0, FALSE), TRUE);
    // One 100 ms poll and the 1,000 ms settle.
    const uint64_t took = MsSince(host, start);
    EXPECT_GE(took, 1100u);
    EXPECT_LT(took, 1200u);
    EXPECT_EQ(node->CachedLinkState.LoopbackMode, HUX_LOOPBACK_MODE_PHY);
}

TEST_F(LinkWaitTest, ExternalLoopbackWithoutLinkWaitsOut) {
    BREV_ADAPTER_NODE* node = Open(0);
    ASSERT_NE(node, nullptr);
    (void)SetLoopback(node, HUX_LOOPBACK_MODE_EXTERNAL);
    uint64_t start = host.now_ns();
    EXPECT_EQ(_BrevPollForValidLinkState(node, &stop, 0, FALSE), FALSE);
    uint64_t took = MsSince(host, start);
    EXPECT_GE(took, 20000u);
    EXPECT_LT(took, 20200u);
    start = host.now_ns();
    EXPECT_EQ(BrevPollForValidLinkState(node, nullptr, 500), FALSE);
    took = MsSince(host, start);
    EXPECT_GE(took, 500u);
    EXPECT_LT(took, 700u);
}

// The bridge far end speaks each time the core's timer fires.
sim::BridgeStandIn* g_bridge = nullptr;
void Hello(void*) { g_bridge->send_hello(); }

TEST_F(LinkWaitTest, TheSpanningTreeListener) {
    BREV_ADAPTER_NODE* node = Open(0);
    ASSERT_NE(node, nullptr);
    sim::BridgeStandIn bridge(cable, kFarMac);
    CableTo(0, bridge);
    host.set_device_access_cost_ns(20000);
    BOOLEAN seen = TRUE;
    // Nothing said within the listening time: not seen, and the stop word
    // the caller had set is cleared first.
    stop = 1;
    uint64_t start = host.now_ns();
    EXPECT_EQ(BrevTestForSpanningTree(node, 200, &seen, &stop), 0u);
    EXPECT_EQ(seen, FALSE);
    EXPECT_EQ(stop, 0u);
    EXPECT_GE(MsSince(host, start), 200u);

    g_bridge = &bridge;
    UINT32 interval = 50;
    UINT32 handle = 0;
    ASSERT_EQ(HuxRegisterTimerCallback(Hello, &interval, nullptr, &handle), 0u);
    start = host.now_ns();
    EXPECT_EQ(BrevTestForSpanningTree(node, 5000, &seen, &stop), 0u);
    (void)HuxUnregisterTimerCallback(handle);
    EXPECT_EQ(seen, TRUE);
    // The first hello after the reset ends the listening.
    EXPECT_GE(bridge.hellos(), 1u);
    EXPECT_LT(MsSince(host, start), 5000u);
    EXPECT_EQ(board->registers[0]->counters().frames_filtered, 0u);

    EXPECT_EQ(BrevTestForSpanningTree(node, 200, nullptr, &stop), 1u);
    EXPECT_EQ(BrevTestForSpanningTree(node, 200, &seen, nullptr), 1u);
}

TEST_F(LinkWaitTest, ThePreferredLoopbackMode) {
    BREV_ADAPTER_NODE* node = Open(0);
    ASSERT_NE(node, nullptr);
    // The family prefers PHY loopback on this copper board.
    ASSERT_NE(node->PreferredLoopbackMode, HUX_LOOPBACK_MODE_NONE);
    EXPECT_EQ(_BrevSetPreferredLoopbackMode(node, nullptr), 0u);
    EXPECT_EQ(_BrevCheckForValidLinkState(node), TRUE);
    EXPECT_EQ(node->CachedLinkState.LoopbackMode, node->PreferredLoopbackMode);
    node->PreferredLoopbackMode = HUX_LOOPBACK_MODE_NONE;
    EXPECT_EQ(_BrevSetPreferredLoopbackMode(node, nullptr), 0xC86A0003u);
    // Given settings are applied as they stand.
    HUX_LINK_SETTINGS settings{};
    settings.Size = sizeof(settings);
    settings.LoopbackMode = HUX_LOOPBACK_MODE_MAC;
    settings.ForcedSpeedDuplex = 0x8000;
    EXPECT_EQ(_BrevSetPreferredLoopbackMode(node, &settings), 0u);
    EXPECT_EQ(_BrevCheckForValidLinkState(node), TRUE);
    EXPECT_EQ(node->CachedLinkState.LoopbackMode, HUX_LOOPBACK_MODE_MAC);
}

} // namespace
} // namespace traffic_test
