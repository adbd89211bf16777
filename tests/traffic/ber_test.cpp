// The bit-error-rate tests on the Quarrin board, its port cabled to the
// far-end halves of the smart pair or to a station that keeps sending.
#include "tests/traffic/boards.h"

namespace traffic_test {
namespace {

using BerTest = QuarrinTest;

TEST_F(BerTest, TheSmartReceiverAskingForTenFrames) {
    BREV_ADAPTER_NODE* node = Open(0);
    ASSERT_NE(node, nullptr);
    sim::BerTransmitterStandIn transmitter(cable, kFarMac);
    CableTo(0, transmitter);
    BREV_IEEE_STATISTICS statistics{};
    EXPECT_EQ(BrevTestPeformSmartBerReceive(node, 0x20, 10, &stop, &statistics), 0u);
    EXPECT_EQ(stop, 1u);
    EXPECT_EQ(transmitter.asked(), 10u);
    EXPECT_EQ(transmitter.data_sent(), 9u);
    EXPECT_EQ(transmitter.stops_sent(), 1u);
    // The stop command is the tenth frame.
    EXPECT_EQ(node->DiagsStats.PacketsReceived, 10u);
    EXPECT_EQ(statistics.Counters[0], 10u);
    EXPECT_EQ(statistics.GoodPacketsReceived, 10u);
}

TEST_F(BerTest, TheSmartReceiverAskingForOneFrameGetsOnlyTheStop) {
    BREV_ADAPTER_NODE* node = Open(0);
    ASSERT_NE(node, nullptr);
    sim::BerTransmitterStandIn transmitter(cable, kFarMac);
    CableTo(0, transmitter);
    BREV_IEEE_STATISTICS statistics{};
    EXPECT_EQ(BrevTestPeformSmartBerReceive(node, 0x20, 1, &stop, &statistics), 0u);
    EXPECT_EQ(transmitter.data_sent(), 0u);
    EXPECT_EQ(transmitter.stops_sent(), 1u);
    EXPECT_EQ(node->DiagsStats.PacketsReceived, 1u);
    EXPECT_EQ(BrevTestPeformSmartBerReceive(node, 0x20, 1, &stop, nullptr), 1u);
    EXPECT_EQ(BrevTestPeformSmartBerReceive(nullptr, 0x20, 1, &stop, &statistics), 1u);
}

TEST_F(BerTest, TheSmartReceiverWithoutLink) {
    BREV_ADAPTER_NODE* node = Open(0);
    ASSERT_NE(node, nullptr);
    BREV_IEEE_STATISTICS statistics{};
    EXPECT_EQ(BrevTestPeformSmartBerReceive(node, 0x20, 10, &stop, &statistics), 0xC86A2008u);
    EXPECT_EQ(stop, 1u);
}

// The receiving far end asks for its frames once the library polls.
sim::BerReceiverStandIn* g_receiver = nullptr;
UINT64 g_asked = 0;
void StartReceiver(void*) {
    if (!g_receiver->started())
        g_receiver->start(g_asked);
}

class SmartTransmitterTest : public BerTest, public ::testing::WithParamInterface<UINT64> {};

TEST_P(SmartTransmitterTest, SendsWhatTheReceiverAskedFor) {
    BREV_ADAPTER_NODE* node = Open(0);
    ASSERT_NE(node, nullptr);
    sim::BerReceiverStandIn receiver(cable, kFarMac);
    CableTo(0, receiver);
    g_receiver = &receiver;
    g_asked = GetParam();
    ASSERT_EQ(BrevRegisterTxRxCallback(node, StartReceiver, 1, nullptr), 0u);
    EXPECT_EQ(BrevTestPeformSmartBerTransmit(node, 0x20, &stop), 0u);
    (void)BrevUnregisterTxRxCallback(node);
    EXPECT_EQ(stop, 1u);
    EXPECT_EQ(receiver.data_frames(), GetParam() - 1);
    EXPECT_EQ(receiver.stop_commands(), 1u);
    EXPECT_EQ(receiver.other_frames(), 0u);
}

INSTANTIATE_TEST_SUITE_P(Counts, SmartTransmitterTest, ::testing::Values(10u, 1u));

// A station on the far end sends a frame at every tick of the core's
// timer.
sim::BridgeStandIn* g_station = nullptr;
void Speak(void*) { g_station->send_hello(); }

TEST_F(BerTest, TheReceiverCountsUpToItsNumber) {
    BREV_ADAPTER_NODE* node = Open(0);
    ASSERT_NE(node, nullptr);
    sim::BridgeStandIn station(cable, kFarMac);
    CableTo(0, station);
    g_station = &station;
    // The receiver polls with no delay: the ring's registers are read each
    // time (head and tail), so virtual time passes and the timer fires.
    host.set_device_access_cost_ns(20000);
    ASSERT_EQ(HuxSetResourceCalculationMethod(node->AdapterHandle, HUX_RESOURCE_HEAD_TAIL_MATH, FALSE), 0u);
    UINT32 interval = 10;
    UINT32 handle = 0;
    ASSERT_EQ(HuxRegisterTimerCallback(Speak, &interval, nullptr, &handle), 0u);
    EXPECT_EQ(BrevTestPerformBerReceive(node, 0x20, 5, &stop), 0u);
    (void)HuxUnregisterTimerCallback(handle);
    EXPECT_EQ(stop, 1u);
    EXPECT_EQ(node->DiagsStats.PacketsReceived, 5u);
    EXPECT_GE(station.hellos(), 5u);
    EXPECT_EQ(BrevTestPerformBerReceive(nullptr, 0x20, 5, &stop), 1u);
}

} // namespace
} // namespace traffic_test
