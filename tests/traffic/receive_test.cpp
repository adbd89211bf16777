// The receive-only test, the same-frame transmitter and the wire speed on
// the Quarrin board, its port cabled to a station on the far end.
#include <algorithm>
#include <string>
#include <vector>

#include "tests/support/driver_log.h"
#include "tests/traffic/boards.h"

namespace traffic_test {
// Its own namespace: the program's sources are compiled in batches.
namespace receive_test {
namespace {

class ReceiveTest : public QuarrinTest {
  protected:
    // The driver log's messages that start with `prefix`.
    std::vector<std::string> LogLines(const std::string& prefix) const {
        std::vector<std::string> lines;
        for (const std::string& line : hux_test::DriverLogMessages(host))
            if (line.rfind(prefix, 0) == 0)
                lines.push_back(line);
        return lines;
    }

    // The transmit ring's size on the started adapter.
    UINT32 RingSize(BREV_ADAPTER_NODE* node) {
        EXPECT_EQ(HuxStartAdapter(node->AdapterHandle), 0u);
        UINT32 ring = 0;
        EXPECT_EQ(HuxGetTxResourceAllocationAmount(node->AdapterHandle, &ring), 0u);
        return ring;
    }

    static HUX_LINK_SETTINGS Autonegotiate() {
        HUX_LINK_SETTINGS settings{};
        settings.Size = sizeof(settings);
        settings.AutoNegEnabled = TRUE;
        settings.AutoNegAdvertisedSpeedDuplex = 0x2F;
        return settings;
    }

    static BREV_TXRX_PARAMETERS Block(UINT64 frames) {
        BREV_TXRX_PARAMETERS p{};
        p.PacketsToSend = frames;
        p.PacketSize = 512;
        p.PacketFormat = 0xFF020000u;
        return p;
    }
};

// A station on the far end speaks at every tick of the node's timed
// progress callback once
// the test has seen link (a stop during the link wait would end the test
// without link), and the timer stops the test once ten frames were taken
// (or after a hundred frames, whatever the test did with them).
sim::BridgeStandIn* g_station = nullptr;
BREV_ADAPTER_NODE* g_node = nullptr;
UINT32* g_stop = nullptr;
void SpeakThenStop(void*) {
    if (g_node->CachedLinkState.LinkEstablished != TRUE)
        return;
    if (g_node->DiagsStats.PacketsReceived >= 10 || g_station->hellos() >= 100)
        *g_stop = 1;
    else
        g_station->send_hello();
}

TEST_F(ReceiveTest, TheReceiveTestRunsUntilATimerCallbackStopsIt) {
    BREV_ADAPTER_NODE* node = Open(0);
    ASSERT_NE(node, nullptr);
    sim::BridgeStandIn station(cable, kFarMac);
    CableTo(0, station);
    g_station = &station;
    g_node = node;
    g_stop = &stop;
    // The receive loop reads the clock for its progress callback, so
    // virtual time passes while it polls.
    ASSERT_EQ(BrevRegisterTxRxCallback(node, SpeakThenStop, 1, nullptr), 0u);
    BREV_TXRX_PARAMETERS p{};
    HUX_LINK_SETTINGS link = Autonegotiate();
    EXPECT_EQ(BrevTestReceive(node, p, &link, 0, nullptr, &stop), 0u);
    (void)BrevUnregisterTxRxCallback(node);
    EXPECT_EQ(stop, 1u);
    // Every frame that arrived while the test listened was accepted.
    EXPECT_EQ(node->DiagsStats.PacketsReceived, node->DiagsStats.GoodPacketsReceived);
    EXPECT_GE(node->DiagsStats.PacketsReceived, 10u);
    EXPECT_LT(station.hellos(), 100u);
    EXPECT_EQ(BrevTestReceive(nullptr, p, nullptr, 0, nullptr, &stop), 1u);
}

// The same with the core's interval timer in place of the node's callback.
// Between two frames the receive loop then only reads the ring's
// descriptors in memory: no register access and no clock read. The timer
// still fires, as the machine's does, and the station keeps speaking.
TEST_F(ReceiveTest, TheReceiveTestRunsUntilTheCoresTimerStopsIt) {
    BREV_ADAPTER_NODE* node = Open(0);
    ASSERT_NE(node, nullptr);
    sim::BridgeStandIn station(cable, kFarMac);
    CableTo(0, station);
    g_station = &station;
    g_node = node;
    g_stop = &stop;
    host.set_device_access_cost_ns(20000);
    UINT32 interval = 10;
    UINT32 timer = 0;
    ASSERT_EQ(HuxRegisterTimerCallback(SpeakThenStop, &interval, nullptr, &timer), 0u);
    BREV_TXRX_PARAMETERS p{};
    HUX_LINK_SETTINGS link = Autonegotiate();
    EXPECT_EQ(BrevTestReceive(node, p, &link, 0, nullptr, &stop), 0u);
    (void)HuxUnregisterTimerCallback(timer);
    EXPECT_EQ(stop, 1u);
    // Frames came in while the test listened, and every one was accepted.
    EXPECT_GT(node->DiagsStats.PacketsReceived, 0u);
    EXPECT_EQ(node->DiagsStats.PacketsReceived, node->DiagsStats.GoodPacketsReceived);
}

TEST_F(ReceiveTest, AFrameFailingValidationEndsTheReceiveTest) {
    BREV_ADAPTER_NODE* node = Open(0);
    ASSERT_NE(node, nullptr);
    sim::BridgeStandIn station(cable, kFarMac);
    CableTo(0, station);
    g_station = &station;
    g_node = node;
    g_stop = &stop;
    // The receive loop reads the clock for its progress callback, so
    // virtual time passes while it polls.
    ASSERT_EQ(BrevRegisterTxRxCallback(node, SpeakThenStop, 1, nullptr), 0u);
    // The station's frames are not the expected diagnostic frame.
    BREV_TXRX_PARAMETERS p = Block(0);
    p.VerifyReceiveData = TRUE;
    p.PacketVerifyPercentage = 100;
    HUX_LINK_SETTINGS link = Autonegotiate();
    EXPECT_EQ(BrevTestReceive(node, p, &link, 0, nullptr, &stop), 0x486B701Au);
    (void)BrevUnregisterTxRxCallback(node);
    EXPECT_EQ(node->DiagsStats.ValidationFailures, 1u);
}

TEST_F(ReceiveTest, SameFrameTransmitLoadsFewerCopiesThanTheRingHolds) {
    BREV_ADAPTER_NODE* node = Open(0);
    ASSERT_NE(node, nullptr);
    sim::BridgeStandIn station(cable, kFarMac);
    CableTo(0, station);
    const UINT32 ring = RingSize(node);
    ASSERT_GT(ring, 2u);
    const UINT32 copies = ring / 2;
    HuxEnableDebugPrint(0x18);
    EXPECT_EQ(BrevTestTransmit(node, Block(copies), nullptr, nullptr, 0, nullptr, &stop), 0u);
    HuxEnableDebugPrint(0);
    EXPECT_EQ(LogLines("HuxLoadPackets added "),
              std::vector<std::string>{"HuxLoadPackets added " + std::to_string(copies) + " packets"});
    // One call asked for them all and sent them.
    EXPECT_EQ(node->DiagsStats.PacketsSent, copies);
    EXPECT_EQ(station.received(), copies);
}

TEST_F(ReceiveTest, SameFrameTransmitFillsTheRingForMoreCopies) {
    BREV_ADAPTER_NODE* node = Open(0);
    ASSERT_NE(node, nullptr);
    sim::BridgeStandIn station(cable, kFarMac);
    CableTo(0, station);
    const UINT32 ring = RingSize(node);
    ASSERT_LT(ring, 1000u);
    HuxEnableDebugPrint(0x18);
    EXPECT_EQ(BrevTestTransmit(node, Block(1000), nullptr, nullptr, 0, nullptr, &stop), 0u);
    HuxEnableDebugPrint(0);
    const std::vector<std::string> loaded = LogLines("HuxLoadPackets added ");
    ASSERT_EQ(loaded.size(), 1u);
    // As many as the ring takes (one slot stays free between tail and head).
    EXPECT_TRUE(loaded[0] == "HuxLoadPackets added " + std::to_string(ring) + " packets" ||
                loaded[0] == "HuxLoadPackets added " + std::to_string(ring - 1) + " packets")
        << loaded[0];
    EXPECT_GE(node->DiagsStats.PacketsSent, 1000u);
    EXPECT_EQ(station.received(), node->DiagsStats.PacketsSent);
}

TEST_F(ReceiveTest, WireSpeedFromTheByteTotalsOnTheVirtualClock) {
    BREV_ADAPTER_NODE* node = Open(0);
    ASSERT_NE(node, nullptr);
    sim::BridgeStandIn station(cable, kFarMac);
    CableTo(0, station);
    BREV_DIAGS_STATS& s = node->DiagsStats;
    // Reading the statistics refreshes the board's byte counters.
    BREV_IEEE_STATISTICS ieee{};
    ASSERT_EQ(BrevGetIeeeStats(node, &ieee), 0u);
    ASSERT_EQ(BrevCalculateCurrentWireSpeed(node), 0u);
    const UINT64 first_total = s.TotalBytesTransmitted;
    const UINT64 first_stamp = s.CurrentTimeStamp;
    EXPECT_EQ(BrevTestTransmit(node, Block(100), nullptr, nullptr, 0, nullptr, &stop), 0u);
    ASSERT_EQ(BrevGetIeeeStats(node, &ieee), 0u);
    host.advance_ns(1'000'000'000);
    ASSERT_EQ(BrevCalculateCurrentWireSpeed(node), 0u);
    // The bytes the cable carried, each frame with its FCS.
    UINT64 carried = 0;
    for (const auto& entry : cable.log(sim::Cable::kAtoB))
        carried += entry.frame.size() + 4;
    EXPECT_EQ(s.TotalBytesTransmitted - first_total, carried);
    const double seconds = static_cast<double>(s.CurrentTimeStamp - first_stamp) /
                           (static_cast<double>(HuxGetTimeStampsPerMillisecond()) * 1000.0);
    const double expected = static_cast<double>(carried) * 8.0 / seconds;
    EXPECT_NEAR(static_cast<double>(s.TxBitsPerSecond), expected, expected * 1e-3);
    EXPECT_EQ(s.TxMegabitsPerSecond, s.TxBitsPerSecond >> 20);
    EXPECT_EQ(s.TotalMegabitsPerSecond, s.TxMegabitsPerSecond + s.RxMegabitsPerSecond);
    EXPECT_EQ(s.PreviousTimeStamp, s.CurrentTimeStamp);
    EXPECT_EQ(s.PreviousBytesTransmitted, s.TotalBytesTransmitted);

    // A second reading within the same tick of the clock changes nothing
    // but the combined rate.
    host.set_clock_read_cost_ns(0);
    const UINT64 rate = s.TxBitsPerSecond;
    ASSERT_EQ(BrevCalculateCurrentWireSpeed(node), 0u);
    EXPECT_EQ(s.TotalMegabitsPerSecond, 0u);
    EXPECT_EQ(s.TxBitsPerSecond, rate);
    EXPECT_EQ(BrevCalculateCurrentWireSpeed(nullptr), 1u);
}

} // namespace
} // namespace receive_test
} // namespace traffic_test
