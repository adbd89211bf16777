// The sender/responder protocol on cabled stand-in adapters: the command
// frame, the dual-adapter and peer tests, the library's sender against a
// responder far end, its responder against a sender far end, and the
// network tests built on the search.
#include <algorithm>
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "core/device_i.h"
#include "diag/engines/brevengines.h"
#include "models/wire/far_end.h"
#include "tests/support/driver_log.h"
#include "tests/support/traffic_fixture.h"

namespace {

const sim::MacAddress kFarMac = {0x02, 0xFA, 0x00, 0x00, 0x00, 0x09};

class ProtocolTest : public hux_test::TrafficTest {
  protected:
    UINT32 stop = 0;
};

TEST_F(ProtocolTest, TheHundredBytesOfACommandFrame) {
    BREV_ADAPTER_NODE* node = Open();
    ASSERT_NE(node, nullptr);
    hux_test::TrafficPort& port = traffic->port(0);
    port.loopback = HUX_LOOPBACK_MODE_MAC;
    UINT8 destination[6] = {0x02, 0x44, 0x55, 0x66, 0x77, 0x88};
    UINT8 record[48];
    for (int i = 0; i < 48; ++i)
        record[i] = static_cast<UINT8>(0xA0 + i);
    ASSERT_EQ(BrevSendCommandPacket(node, destination, 6, record, 48), 0u);
    ASSERT_EQ(port.sent.size(), 1u);
    const std::vector<UINT8>& frame = port.sent[0];
    ASSERT_EQ(frame.size(), 100u);
    EXPECT_EQ(std::memcmp(frame.data(), destination, 6), 0);
    EXPECT_EQ(std::memcmp(frame.data() + 6, node->PermanentNetAddress, 6), 0);
    EXPECT_EQ(frame[12], 0x64);
    EXPECT_EQ(frame[13], 0x00);
    EXPECT_EQ(std::string(frame.begin() + 14, frame.begin() + 26), "BREV COMMAND");
    EXPECT_EQ((std::vector<UINT8>(frame.begin() + 26, frame.begin() + 30)), (std::vector<UINT8>{6, 0, 0, 0}));
    EXPECT_EQ(std::memcmp(frame.data() + 30, record, 48), 0);
    for (size_t i = 78; i < 100; ++i)
        EXPECT_EQ(frame[i], 0u) << i;
    EXPECT_EQ(sim::protocol::command_of(frame), 6u);
    EXPECT_EQ(_BrevIdentifyCommandPacket(frame.data()), 6u);
    // More data than the frame holds is refused and nothing is sent.
    UINT8 big[71] = {};
    EXPECT_EQ(BrevSendCommandPacket(node, destination, 4, big, 71), HUX_INVALID_PARAMETER);
    EXPECT_EQ(port.sent.size(), 1u);
    EXPECT_EQ(BrevSendCommandPacket(nullptr, destination, 4, nullptr, 0), HUX_INVALID_PARAMETER);
    EXPECT_EQ(BrevSendCommandPacket(node, nullptr, 4, nullptr, 0), HUX_INVALID_PARAMETER);
}

// ---- two cabled functions --------------------------------------------------------------------------

class DualTest : public ProtocolTest {
  protected:
    std::vector<hux_test::TrafficFunctionConfig> Functions() override { return TwoFunctions(); }
    void SetUp() override {
        ProtocolTest::SetUp();
        sender = Open(0);
        traffic->Connect(cable, 0, 1);
    }
    static BREV_TXRX_PARAMETERS Block(UINT64 frames) {
        BREV_TXRX_PARAMETERS p{};
        p.PacketsToSend = frames;
        p.PacketSize = 512;
        p.PacketFormat = 0xFF020000u;
        p.VerifyReceiveData = TRUE;
        p.PacketVerifyPercentage = 100;
        p.ClearStatsCounts = TRUE;
        return p;
    }
    BREV_ADAPTER_NODE* sender = nullptr;
    sim::Cable cable{&host};
};

TEST_F(DualTest, OneProgramPlaysBothRolesFrameByFrame) {
    BREV_ADAPTER_NODE* responder = Open(1);
    ASSERT_NE(responder, nullptr);
    BREV_TXRX_PARAMETERS p = Block(10);
    EXPECT_EQ(BrevTestDualAdapterSenderResponder(sender, responder, &p, nullptr, 0, nullptr, &stop), 0u);
    EXPECT_EQ(sender->DiagsStats.PacketsSent, 10u);
    EXPECT_EQ(sender->DiagsStats.PacketsReceived, 10u);
    EXPECT_EQ(responder->DiagsStats.PacketsReceived, 10u);
    EXPECT_EQ(responder->DiagsStats.PacketsSent, 10u);
    EXPECT_EQ(cable.frames(sim::Cable::kAtoB), 10u);
    EXPECT_EQ(cable.frames(sim::Cable::kBtoA), 10u);
    // The echo came back with its addresses swapped.
    const auto& echo = cable.log(sim::Cable::kBtoA).front().frame;
    EXPECT_EQ(std::memcmp(echo.data(), sender->PermanentNetAddress, 6), 0);
    EXPECT_EQ(std::memcmp(echo.data() + 6, responder->PermanentNetAddress, 6), 0);
    // Both adapters are stopped at the end.
    EXPECT_TRUE(traffic->port(0).stopped);
    EXPECT_TRUE(traffic->port(1).stopped);

    // A corrupted echo fails the run.
    cable.add_fault(sim::Cable::kBtoA, 12, sim::Cable::Corrupt(200));
    EXPECT_EQ(BrevTestDualAdapterSenderResponder(sender, responder, &p, nullptr, 0, nullptr, &stop), 0x486B701Au);
    EXPECT_EQ(sender->DiagsStats.PacketsSent, 3u);
    // Stopped before its first frame, the test answers "no link".
    stop = 1;
    EXPECT_EQ(BrevTestDualAdapterSenderResponder(sender, responder, &p, nullptr, 0, nullptr, &stop), 0xC86A2008u);
    // Without the cable neither adapter has link.
    stop = 0;
    cable.unplug();
    EXPECT_EQ(BrevTestDualAdapterSenderResponder(sender, responder, &p, nullptr, 0, nullptr, &stop), 0xC86A2008u);
}

// Records the test phases the sender's node goes through while the peer
// test runs.
std::set<UINT32> g_phases;
void NotePhase(void* context) { g_phases.insert(static_cast<BREV_ADAPTER_NODE*>(context)->CurrentTestStatus); }

TEST_F(DualTest, ThePeerTestRunsEverySpeedTheTwoShare) {
    g_phases.clear();
    ASSERT_EQ(BrevRegisterTxRxCallback(sender, NotePhase, 1, sender), 0u);
    const HUX_DEVICE_LOCATION peer = hux_test::TrafficAdapter::Location(1);
    HUX_DEVICE_LOCATION location = peer;
    const uint64_t start = host.now_ns();
    EXPECT_EQ(BrevTestPeerSenderResponder(sender, &location, &stop), 0u);
    const double seconds = static_cast<double>(host.now_ns() - start) / 1e9;
    // 10 and 100 Mb/s and 1 Gb/s full duplex: 500, 5,000 and 15,000 frames.
    EXPECT_EQ(cable.frames(sim::Cable::kAtoB), 20500u);
    EXPECT_EQ(cable.frames(sim::Cable::kBtoA), 20500u);
    EXPECT_TRUE(g_phases.count(8));
    EXPECT_TRUE(g_phases.count(9));
    EXPECT_TRUE(g_phases.count(10));
    EXPECT_FALSE(g_phases.count(11));
    // Both ends relinked at each speed in turn.
    std::vector<HUX_SPEED_DUPLEX> advertised;
    for (const HUX_LINK_SETTINGS& settings : traffic->port(1).link_resets)
        if (advertised.empty() || advertised.back() != settings.AutoNegAdvertisedSpeedDuplex)
            advertised.push_back(settings.AutoNegAdvertisedSpeedDuplex);
    EXPECT_EQ(advertised, (std::vector<HUX_SPEED_DUPLEX>{0x2, 0x8, 0x20}));
    std::printf("peer test: %.1f s of virtual time\n", seconds);
    (void)BrevUnregisterTxRxCallback(sender);
}

TEST_F(DualTest, ThePeerTestOverAllTenSpeedsRelinksInPhases8To17) {
    // Both functions share every speed the test knows: it relinks at each
    // in turn, from 10 Mb/s to 50 Gb/s, in the phases 8 to 17.
    traffic->port(0).config.link_capabilities = 0x3FAA;
    traffic->port(1).config.link_capabilities = 0x3FAA;
    g_phases.clear();
    ASSERT_EQ(BrevRegisterTxRxCallback(sender, NotePhase, 1, sender), 0u);
    HUX_DEVICE_LOCATION location = hux_test::TrafficAdapter::Location(1);
    EXPECT_EQ(BrevTestPeerSenderResponder(sender, &location, &stop), 0u);
    for (UINT32 phase = 8; phase <= 17; ++phase)
        EXPECT_TRUE(g_phases.count(phase)) << phase;
    EXPECT_FALSE(g_phases.count(18));
    // 500 and 5,000 frames at the two lowest speeds, 15,000 at each other.
    EXPECT_EQ(cable.frames(sim::Cable::kAtoB), 500u + 5000u + 8u * 15000u);
    EXPECT_EQ(cable.frames(sim::Cable::kBtoA), 500u + 5000u + 8u * 15000u);
    std::vector<HUX_SPEED_DUPLEX> advertised;
    for (const HUX_LINK_SETTINGS& settings : traffic->port(1).link_resets)
        if (advertised.empty() || advertised.back() != settings.AutoNegAdvertisedSpeedDuplex)
            advertised.push_back(settings.AutoNegAdvertisedSpeedDuplex);
    EXPECT_EQ(advertised,
              (std::vector<HUX_SPEED_DUPLEX>{0x2, 0x8, 0x20, 0x400, 0x800, 0x80, 0x100, 0x1000, 0x200, 0x2000}));
    (void)BrevUnregisterTxRxCallback(sender);
}

TEST_F(DualTest, ThePeerTestWithoutACommonSpeed) {
    traffic->port(1).config.link_capabilities = 0x80;
    HUX_DEVICE_LOCATION location = hux_test::TrafficAdapter::Location(1);
    EXPECT_EQ(BrevTestPeerSenderResponder(sender, &location, &stop), 0xC86B701Fu);
    EXPECT_EQ(cable.frames(sim::Cable::kAtoB), 0u);
    EXPECT_EQ(BrevTestPeerSenderResponder(sender, nullptr, &stop), HUX_INVALID_PARAMETER);
}

class TenGigabitPairTest : public DualTest {
  protected:
    std::vector<hux_test::TrafficFunctionConfig> Functions() override {
        auto functions = TwoFunctions();
        for (auto& f : functions) {
            f.mac_type = 0x30002;
            f.link_capabilities = 0x80;
        }
        return functions;
    }
};

TEST_F(TenGigabitPairTest, TwoFunctionsOfOneTenGigabitDeviceLinkInExternalLoopback) {
    HUX_DEVICE_LOCATION location = hux_test::TrafficAdapter::Location(1);
    EXPECT_EQ(BrevTestPeerSenderResponder(sender, &location, &stop), 0u);
    ASSERT_FALSE(traffic->port(0).link_resets.empty());
    for (const HUX_LINK_SETTINGS& settings : traffic->port(0).link_resets) {
        EXPECT_EQ(settings.LoopbackMode, HUX_LOOPBACK_MODE_EXTERNAL);
        EXPECT_EQ(settings.AutoNegAdvertisedSpeedDuplex, 0x80u);
    }
    EXPECT_EQ(cable.frames(sim::Cable::kAtoB), 15000u);
}

// ---- the library's sender against a responder far end -------------------------------------------------

class SenderTest : public ProtocolTest {
  protected:
    void SetUp() override {
        ProtocolTest::SetUp();
        node = Open();
        traffic->Connect(cable, 0, responder);
    }
    BREV_ADAPTER_NODE* node = nullptr;
    sim::Cable cable{&host};
    sim::ResponderStandIn responder{cable, kFarMac};
};

TEST_F(SenderTest, TheResponderIsFoundAtTheAttemptItStartsAnswering) {
    // It starts after the first two attempts (8 and 16 broadcasts).
    responder.options().ignore_first = 24;
    EXPECT_EQ(BrevTestSender(node, 100, nullptr, 0, 0, &stop), 0u);
    EXPECT_EQ(responder.frames_seen(), 24u + 1u + 100u);
    EXPECT_EQ(responder.echoes(), 101u);
    EXPECT_EQ(node->DiagsStats.PacketsSent, 100u);
    // The search's frames went to everyone, the test's to the responder.
    const auto& out = cable.log(sim::Cable::kAtoB);
    EXPECT_EQ(sim::protocol::destination_of(out[24].frame), sim::protocol::kBroadcast);
    EXPECT_EQ(sim::protocol::destination_of(out[25].frame), kFarMac);
    UINT8 found[6] = {};
    EXPECT_EQ(BrevFindResponderOnNetwork(node, found, nullptr, &stop), 0u);
    EXPECT_EQ(std::memcmp(found, kFarMac.data(), 6), 0);
    EXPECT_EQ(node->CurrentTestStatus, BREV_TEST_STATUS_RESPONDER_FOUND);
}

TEST_F(SenderTest, ASilentResponderIsNeverFound) {
    responder.options().silent = true;
    EXPECT_EQ(BrevTestSender(node, 100, nullptr, 0, 0, &stop), 0x486B7001u);
    // Nine attempts of 8, 16, ... 72 broadcasts, and no test frame.
    EXPECT_EQ(cable.frames(sim::Cable::kAtoB), 360u);
    EXPECT_EQ(responder.data_frames(), 360u);
    // A broadcast diagnostic frame from a third machine is not the echo.
    responder.options().silent = true;
    std::vector<UINT8> third = sim::protocol::diagnostic_frame(sim::protocol::kBroadcast, kFarMac, 128, 1);
    cable.add_fault(sim::Cable::kBtoA, 0, sim::Cable::Inject(third));
    UINT8 found[6] = {};
    EXPECT_EQ(BrevFindResponderOnNetwork(node, found, nullptr, &stop), 0x486B7001u);
}

TEST_F(SenderTest, TooFewEchoesFailTheSenderAfterItsSecondAttempt) {
    // The search frame and then every fifth frame come back.
    responder.options().echo_every = 5;
    responder.options().ignore_first = 4;
    EXPECT_EQ(BrevTestSender(node, 100, nullptr, 0, 0, &stop), 0x886B700Bu);
    // Four search frames unanswered, four more not echoed, the fifth echoed;
    // two attempts of 100 frames.
    EXPECT_EQ(responder.data_frames(), 5u + 200u);
}

TEST_F(SenderTest, TheStrictNetworkTestRetriesASilentResponderSixTimes) {
    // The responder answers the search, then falls silent.
    cable.on_frame([&](sim::Cable::Direction direction, uint64_t, std::span<const uint8_t>) {
        if (direction == sim::Cable::kBtoA)
            responder.options().silent = true;
    });
    const uint64_t start = host.now_ns();
    EXPECT_EQ(BrevStrictNetworkTest(node, nullptr, 100, 1, &stop), 0xC86B7014u);
    const uint64_t elapsed_ms = (host.now_ns() - start) / 1000000;
    // One search frame, then one frame per run.
    EXPECT_EQ(cable.frames(sim::Cable::kAtoB), 1u + 6u);
    EXPECT_GE(elapsed_ms, 3000u + 6u * 200u);
    EXPECT_TRUE(traffic->port(0).stopped);
    // Without retries one run is made.
    cable.clear_log();
    responder.options().silent = false;
    const uint64_t before = cable.frames(sim::Cable::kAtoB);
    EXPECT_EQ(BrevStrictNetworkTest(node, nullptr, 100, 0, &stop), 0xC86B7014u);
    EXPECT_EQ(cable.frames(sim::Cable::kAtoB) - before, 2u);
}

TEST_F(SenderTest, TheNetworkTestsPassAgainstAnEchoingResponder) {
    EXPECT_EQ(BrevStrictNetworkTest(node, nullptr, 50, 1, &stop), 0u);
    EXPECT_EQ(responder.echoes(), 51u);
    // The lock-step frames are random in size between 100 and 1,024 bytes.
    const auto& out = cable.log(sim::Cable::kAtoB);
    size_t smallest = 2000, largest = 0;
    for (size_t i = 1; i < out.size(); ++i) {
        smallest = std::min(smallest, out[i].frame.size());
        largest = std::max(largest, out[i].frame.size());
    }
    EXPECT_GE(smallest, 100u);
    EXPECT_LE(largest, 1024u);
    EXPECT_LT(smallest, largest);
    EXPECT_EQ(BrevPreconfiguredNetworkTest(node, nullptr, &stop), 0u);
}

TEST_F(SenderTest, TheMultispeedTestRunsTheSpeedsInOrderAndStopsAtTheFirstFailure) {
    traffic->port(0).link_resets.clear();
    EXPECT_EQ(BrevMultispeedStrictNetworkTest(node, 20, 0, &stop), 0u);
    std::vector<HUX_SPEED_DUPLEX> advertised;
    for (const HUX_LINK_SETTINGS& settings : traffic->port(0).link_resets)
        if (advertised.empty() || advertised.back() != settings.AutoNegAdvertisedSpeedDuplex)
            advertised.push_back(settings.AutoNegAdvertisedSpeedDuplex);
    // Capabilities 0x2F: 10 half and full, 100 half and full, 1000 full, then
    // the saved settings back.
    ASSERT_EQ(advertised.size(), 6u);
    EXPECT_EQ((std::vector<HUX_SPEED_DUPLEX>(advertised.begin(), advertised.begin() + 5)),
              (std::vector<HUX_SPEED_DUPLEX>{0x1, 0x2, 0x4, 0x8, 0x20}));

    HuxEnableDebugPrint(0x800000);
    responder.options().silent = true;
    traffic->port(0).link_resets.clear();
    EXPECT_EQ(BrevMultispeedStrictNetworkTest(node, 20, 0, &stop), 0x486B7001u);
    EXPECT_EQ(traffic->port(0).link_resets.front().AutoNegAdvertisedSpeedDuplex, 0x1u);
    for (const HUX_LINK_SETTINGS& settings : traffic->port(0).link_resets)
        EXPECT_NE(settings.AutoNegAdvertisedSpeedDuplex, 0x2u);
    const auto lines = hux_test::DriverLogMessages(host);
    EXPECT_NE(std::find(lines.begin(), lines.end(), "Multispeed Test failed 0x486b7001 (Responder was not found)"),
              lines.end());
}

// ---- the library's responder against a sender far end -----------------------------------------------

class ResponderTest : public ProtocolTest {
  protected:
    void SetUp() override {
        ProtocolTest::SetUp();
        node = Open();
        traffic->Connect(cable, 0, *sender);
    }
    static sim::SenderStandIn::Options Commands(std::vector<uint32_t> commands) {
        sim::SenderStandIn::Options options;
        options.commands = std::move(commands);
        return options;
    }
    BREV_ADAPTER_NODE* node = nullptr;
    sim::Cable cable{&host};
    std::unique_ptr<sim::SenderStandIn> sender =
        std::make_unique<sim::SenderStandIn>(cable, kFarMac, Commands({1, 6, 3}));
};

HUX_STATUS FortyTwoFrames(BREV_ADAPTER_NODE*, BREV_IEEE_STATISTICS* statistics) {
    statistics->GoodPacketsReceived = 42;
    statistics->CrcErrors = 3;
    return 0;
}

TEST_F(ResponderTest, TheResponderEchoesAndObeysCommandsUntilTheStop) {
    node->DiagFunctions.BrevFuncGetIeeeStats = FortyTwoFrames;
    BREV_TXRX_PARAMETERS p{};
    const uint64_t resets = traffic->port(0).resets;
    EXPECT_EQ(BrevTestResponder(node, p, 0, &stop), 0u);
    EXPECT_EQ(stop, 1u);
    EXPECT_EQ(sender->phase(), sim::SenderStandIn::Phase::Done);
    EXPECT_EQ(sender->echoes(), 10u);
    EXPECT_EQ(sender->swapped_echoes(), 10u);
    // The reset command reset the adapter (the test's own reset is the one
    // before it).
    EXPECT_EQ(traffic->port(0).resets, resets + 2);
    // The statistics reply leaves out the request itself.
    ASSERT_EQ(sender->ieee_reply().size(), 48u);
    UINT64 first = 0, second = 0;
    std::memcpy(&first, sender->ieee_reply().data(), 8);
    std::memcpy(&second, sender->ieee_reply().data() + 8, 8);
    EXPECT_EQ(first, 41u);
    EXPECT_EQ(second, 3u);
    // The sender's search frame and its ten frames came back.
    EXPECT_EQ(node->DiagsStats.PacketsReceived, 11u);
    EXPECT_EQ(node->DiagsStats.PacketsSent, 11u);
}

TEST_F(ResponderTest, WithoutIeeeStatisticsTheReplyIsZeros) {
    BREV_TXRX_PARAMETERS p{};
    p.SmartEchoDisabled = TRUE;
    EXPECT_EQ(BrevTestResponder(node, p, 0, &stop), 0u);
    // The echoes came back as they were sent.
    EXPECT_EQ(sender->unchanged_echoes(), 10u);
    ASSERT_EQ(sender->ieee_reply().size(), 48u);
    for (UINT8 byte : sender->ieee_reply())
        EXPECT_EQ(byte, 0u);
}

UINT32* g_responder_stop = nullptr;
void StopResponder(void*) { *g_responder_stop = 1; }

TEST_F(ResponderTest, AFabricTagGoesInFrontOfTheEcho) {
    // The sender cannot tell the tagged echo for its own: the timer ends
    // the run.
    host.set_device_access_cost_ns(20000);
    g_responder_stop = &stop;
    UINT32 interval = 500, handle = 0;
    ASSERT_EQ(HuxRegisterTimerCallback(StopResponder, &interval, nullptr, &handle), 0u);
    traffic->port(0).receive_flags[0] = 0xBEEF0000u;
    BREV_TXRX_PARAMETERS p{};
    p.AddFabricTag = TRUE;
    (void)BrevTestResponder(node, p, 0, &stop);
    (void)HuxUnregisterTimerCallback(handle);
    ASSERT_FALSE(traffic->port(0).receive_lengths.empty());
    // The frame lands 8 bytes into the buffer: 16,384 bytes are left for it.
    EXPECT_EQ(traffic->port(0).receive_lengths.front(), 16384u);
    // The adapter's end is A: its echoes travel A to B.
    const auto& echoes = cable.log(sim::Cable::kAtoB);
    ASSERT_FALSE(echoes.empty());
    const std::vector<UINT8>& tagged = echoes.front().frame;
    const std::vector<UINT8>& sent = cable.log(sim::Cable::kBtoA).front().frame;
    ASSERT_EQ(tagged.size(), sent.size() + 8);
    // Descriptor bytes 14 and 15, byte-swapped, in the first word's upper
    // half; the second word 0.
    UINT32 first = 0, second = 0;
    std::memcpy(&first, tagged.data(), 4);
    std::memcpy(&second, tagged.data() + 4, 4);
    EXPECT_EQ(first, 0xEFBE0000u);
    EXPECT_EQ(second, 0u);
    EXPECT_EQ(std::memcmp(tagged.data() + 8 + 6, node->PermanentNetAddress, 6), 0);
    EXPECT_EQ(std::memcmp(tagged.data() + 8 + 12, sent.data() + 12, sent.size() - 12), 0);
    EXPECT_EQ(node->AdapterHandle->PacketContextInfo.FabricTagEnabled, TRUE);
}

TEST_F(ResponderTest, AClearedCountAtTheStopFailsTheJudgement) {
    sender = std::make_unique<sim::SenderStandIn>(cable, kFarMac, Commands({4, 6, 3}));
    traffic->Connect(cable, 0, *sender);
    BREV_TXRX_PARAMETERS p{};
    EXPECT_EQ(BrevTestResponder(node, p, 0, &stop), 0x886B700Bu);
    EXPECT_EQ(node->DiagsStats.PacketsReceived, 0u);
}

} // namespace
