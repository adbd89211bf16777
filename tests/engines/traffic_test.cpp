// The traffic engines on the stand-in adapter: in MAC loopback, and in an
// external loopback through a cable with faults (a loopback plug at its far
// end).
#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "core/device_i.h"
#include "diag/engines/brevengines.h"
#include "models/wire/far_end.h"
#include "tests/support/driver_log.h"
#include "tests/support/traffic_fixture.h"

namespace {

std::vector<std::string> diag_test_lines(const sim::SimHost& host) { return hux_test::DriverLogMessages(host); }

// The engines count on the node and the port keeps counts of its own. BrevClearAdapterStatistics
// resets only the node's, so a test that runs an engine twice either resets the port's fields by
// hand or reckons with their running totals.
class TrafficEngineTest : public hux_test::TrafficTest {
  protected:
    // The base class has to build the traffic setup first, since both Open() and port(0) depend on
    // it.
    void SetUp() override {
        TrafficTest::SetUp();
        node = Open();
        ASSERT_NE(node, nullptr);
        port = &traffic->port(0);
    }

    void MacLoopback() { port->loopback = HUX_LOOPBACK_MODE_MAC; }

    // An external loopback: the port's frames go round a loopback plug
    // through the cable.
    void ThroughCable() {
        // The MAC loopback has to be off, or the frames would turn round inside the port and never
        // meet the faults set on the cable.
        port->loopback = HUX_LOOPBACK_MODE_NONE;
        traffic->Connect(cable, 0, plug);
    }

    // A strict block: every received frame is verified and every transmit confirmed. All other
    // fields are 0, so a test switches on just the behaviour it is about, such as threads, bursts
    // or going on after an error.
    static BREV_TXRX_PARAMETERS Block(UINT64 frames, UINT32 size = 256) {
        BREV_TXRX_PARAMETERS p{};
        p.PacketsToSend = frames;
        p.PacketSize = size;
        p.PacketFormat = 0xFF020000u;
        p.VerifyReceiveData = TRUE;
        p.PacketVerifyPercentage = 100;
        p.ConfirmEveryTransmit = TRUE;
        return p;
    }

    // The port's receive filter drops frames sent to another address, so a test that wants its
    // frames back sends them to this one.
    UINT8* Own() { return node->PermanentNetAddress; }
    const BREV_DIAGS_STATS& Stats() const { return node->DiagsStats; }

    BREV_ADAPTER_NODE* node = nullptr;
    hux_test::TrafficPort* port = nullptr;
    // The order of declaration matters: the plug is built on the cable, so the cable must come
    // first, and it is then also destroyed after the plug.
    sim::Cable cable{&host};
    sim::LoopbackPlug plug{cable};
    // Shared with the engines by pointer: they run while it is 0 and end when it becomes 1. It
    // keeps its value between runs of one test, so a test that has set it must put it back to 0
    // before a run that is meant to send.
    UINT32 stop = 0;
};

// ---- the burst engines ---------------------------------------------------------------------

TEST_F(TrafficEngineTest, TheBurstEngineCountsEveryFrameItSendsAndReceives) {
    MacLoopback();
    BREV_TXRX_PARAMETERS p = Block(20);
    EXPECT_EQ(_BrevGenericTransmitAndReceive(node, &p, Own(), 0, nullptr, &stop), 0u);
    // Each frame is counted at four places: sent, received, found good, and seen by the port
    // itself. The port's own count shows that the node's numbers stand for real frames.
    EXPECT_EQ(Stats().PacketsSent, 20u);
    EXPECT_EQ(Stats().PacketsReceived, 20u);
    EXPECT_EQ(Stats().GoodPacketsReceived, 20u);
    EXPECT_EQ(Stats().ValidationFailures, 0u);
    EXPECT_EQ(port->transmitted, 20u);
    EXPECT_EQ(node->CurrentTestStatus, BREV_TEST_STATUS_TRANSMITTING_AND_RECEIVING);
    // A stop word already at 1 sends nothing and passes.
    stop = 1;
    EXPECT_EQ(_BrevGenericTransmitAndReceive(node, &p, Own(), 0, nullptr, &stop), 0u);
    // The port's count goes on across runs, so 20 here means that the second run added nothing.
    EXPECT_EQ(port->transmitted, 20u);
}

TEST_F(TrafficEngineTest, TheBurstEngineFailsOnACorruptedFrameUnlessToldToGoOn) {
    ThroughCable();
    // Faults are placed by frame index, counted from 0, and by byte offset. Index 4 is the fifth
    // frame, which is why the run ends with 5 frames sent and a bad offset of 100.
    cable.add_fault(sim::Cable::kAtoB, 4, sim::Cable::Corrupt(100));
    BREV_TXRX_PARAMETERS p = Block(20);
    EXPECT_EQ(_BrevGenericTransmitAndReceive(node, &p, Own(), 0, nullptr, &stop), 0x486B701Au);
    EXPECT_EQ(Stats().PacketsSent, 5u);
    ASSERT_NE(BrevGetCorruptedPacketData(node), nullptr);
    EXPECT_EQ(node->CorruptedPacket.BadOffset, 100u);

    // With ContinueAfterVerifyError the run reaches its target and the
    // failure shows only in the counters.
    (void)BrevClearAdapterStatistics(node);
    cable.clear_faults();
    // The cable keeps counting across runs. The first run used indexes 0 to 4, so this one covers
    // 5 to 24, and index 22 is its 18th frame.
    cable.add_fault(sim::Cable::kAtoB, 22, sim::Cable::Corrupt(200));
    p.ContinueAfterVerifyError = TRUE;
    EXPECT_EQ(_BrevGenericTransmitAndReceive(node, &p, Own(), 0, nullptr, &stop), 0u);
    EXPECT_EQ(Stats().PacketsSent, 20u);
    EXPECT_EQ(Stats().ValidationFailures, 1u);
    // 20 frames less the corrupted one.
    EXPECT_EQ(Stats().GoodPacketsReceived, 19u);
}

// Ends a threaded run: the receive thread takes frames until the stop word
// is set from outside, here by the core's timer.
UINT32* g_stop = nullptr;
// The callback reaches the stop word through the global, so g_stop must be set before the timer is
// registered.
void StopNow(void*) { *g_stop = 1; }

TEST_F(TrafficEngineTest, AThreadedBurstRunEndsByATimerCallback) {
    MacLoopback();
    // Makes each device access cost 20 microseconds of simulated time. The clock has to move while
    // the engine works, or the timer would not come due and the receive thread would not end.
    host.set_device_access_cost_ns(20000);
    g_stop = &stop;
    UINT32 interval = 2500;
    UINT32 handle = 0;
    ASSERT_EQ(HuxRegisterTimerCallback(StopNow, &interval, nullptr, &handle), 0u);
    BREV_TXRX_PARAMETERS p = Block(50);
    p.Threads = 2;
    EXPECT_EQ(_BrevGenericTransmitAndReceive(node, &p, Own(), 0, nullptr, &stop), 0u);
    (void)HuxUnregisterTimerCallback(handle);
    EXPECT_EQ(stop, 1u);
    // All 50 frames went out and came back, so the timer ended only the waiting receiver and did
    // not cut the sending short.
    EXPECT_EQ(Stats().PacketsSent, 50u);
    EXPECT_EQ(Stats().PacketsReceived, 50u);
    EXPECT_EQ(Stats().GoodPacketsReceived, 50u);
}

TEST_F(TrafficEngineTest, TheSameFrameEnginePreloadsTheRingOrFillsIt) {
    MacLoopback();
    BREV_TXRX_PARAMETERS p = Block(100);
    EXPECT_EQ(_BrevGenericTransmitAndReceiveSamePacket(node, &p, Own(), 0, nullptr, &stop), 0u);
    // 100 frames fit into the ring, so all of them are loaded beforehand and a single call sends
    // them.
    EXPECT_EQ(port->loaded_count[0], 100u);
    EXPECT_EQ(port->transmit_packets_calls, 1u);
    EXPECT_EQ(port->transmitted, 100u);
    EXPECT_EQ(Stats().PacketsReceived, 100u);
    EXPECT_EQ(Stats().ValidationFailures, 0u);

    // More frames than the ring holds: the ring is filled and re-sent.
    (void)BrevClearAdapterStatistics(node);
    // The port's call counter is not part of the node's statistics and has to be reset separately.
    port->transmit_packets_calls = 0;
    p = Block(1000);
    EXPECT_EQ(_BrevGenericTransmitAndReceiveSamePacket(node, &p, Own(), 0, nullptr, &stop), 0u);
    EXPECT_EQ(port->loaded_count[0], 256u);
    EXPECT_EQ(Stats().PacketsSent, 1000u);
    // The ring holds 256 frames, so 1000 frames take four calls: three full rings make 768, and
    // the fourth call sends the remaining 232.
    EXPECT_EQ(port->transmit_packets_calls, 4u);
}

// A preloaded ring works only while every frame is the same. Each case makes the frames differ or
// brings its own descriptors, and the engine must then pass the whole run on to the burst engine.
TEST_F(TrafficEngineTest, TheSameFrameEngineHandsChangingFramesToTheBurstEngine) {
    MacLoopback();
    struct Case {
        const char* name;
        // A plain function pointer, so the lambdas in the table capture nothing and work only on
        // the block they are given.
        void (*change)(BREV_TXRX_PARAMETERS&);
    };
    const Case cases[] = {
        {"random sizes",
         [](BREV_TXRX_PARAMETERS& p) {
             p.GenerateRandomPacketSize = TRUE;
             p.MinRandomPacketSize = 64;
             p.MaxRandomPacketSize = 512;
         }},
        // Random payloads cannot be checked against one expected frame.
        {"random payload pattern",
         [](BREV_TXRX_PARAMETERS& p) {
             p.PacketFormat = 0xFF020001u;
             p.VerifyReceiveData = FALSE;
         }},
        {"custom descriptors", [](BREV_TXRX_PARAMETERS& p) { p.UseCustomDescriptors = TRUE; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        (void)BrevClearAdapterStatistics(node);
        port->transmit_packets_calls = 0;
        port->loaded_count[0] = 0;
        BREV_TXRX_PARAMETERS p = Block(10);
        c.change(p);
        EXPECT_EQ(_BrevGenericTransmitAndReceiveSamePacket(node, &p, Own(), 0, nullptr, &stop), 0u);
        // No ring was loaded and no multi-frame call was made, yet the 10 frames were sent: that
        // is how the hand-over shows from outside.
        EXPECT_EQ(port->transmit_packets_calls, 0u);
        EXPECT_EQ(port->loaded_count[0], 0u);
        EXPECT_EQ(Stats().PacketsSent, 10u);
    }
}

TEST_F(TrafficEngineTest, TheSameFrameEngineStopsAtATransmitFailure) {
    MacLoopback();
    // A failure that is not a full ring ends the run as a failed sender.
    port->transmit_packets_failures[1] = 0xC86A2004u;
    BREV_TXRX_PARAMETERS p = Block(1000);
    // The engine answers with its own "failed sender" status and not with the one the port gave.
    // The key 1 means the second call, so the first ring goes out and two calls are counted.
    EXPECT_EQ(_BrevGenericTransmitAndReceiveSamePacket(node, &p, Own(), 0, nullptr, &stop), 0xC86B8008u);
    EXPECT_EQ(port->transmit_packets_calls, 2u);
    // The threaded form gives the same answer.
    port->transmit_packets_calls = 0;
    // The call counter was just reset, so key 0 now hits the first call of the threaded run. One
    // call counted afterwards shows that the sender did not try again.
    port->transmit_packets_failures = {{0, 0xC86A2019u}};
    g_stop = &stop;
    UINT32 interval = 2000, handle = 0;
    host.set_device_access_cost_ns(20000);
    ASSERT_EQ(HuxRegisterTimerCallback(StopNow, &interval, nullptr, &handle), 0u);
    p.Threads = 2;
    stop = 0;
    // The sender fails at once, but the receive thread still waits for the timer to set the stop
    // word. The run must report the sender's failure although it was ended by a stop.
    EXPECT_EQ(_BrevGenericTransmitAndReceiveSamePacket(node, &p, Own(), 0, nullptr, &stop), 0xC86B8008u);
    (void)HuxUnregisterTimerCallback(handle);
    EXPECT_EQ(port->transmit_packets_calls, 1u);
}

TEST_F(TrafficEngineTest, TheSameFrameEngineGivesUpOnAnAdapterThatNeverSends) {
    MacLoopback();
    port->never_sends = true;
    // Slot calls take time: the library's clock moves while the engine
    // waits for the ring.
    host.set_device_access_cost_ns(1000000);
    // With a target of 1000 and with no target at all the engine must give up by itself, so its
    // decision cannot hang on the number of frames still to send.
    for (const UINT64 frames : {UINT64{1000}, UINT64{BREV_NO_PACKET_LIMIT}}) {
        SCOPED_TRACE(frames);
        stop = 0;
        BREV_TXRX_PARAMETERS p = Block(frames);
        EXPECT_EQ(_BrevGenericTransmitAndReceiveSamePacket(node, &p, Own(), 0, nullptr, &stop), 0xC86B8008u);
        EXPECT_EQ(stop, 0u) << "ended by the engine, not by a stop word";
        // Frames that were handed to the ring but did not leave must not be counted as sent.
        EXPECT_EQ(Stats().PacketsSent, 0u);
        EXPECT_EQ(port->transmitted, 0u);
    }
}

// The same two targets as for the same-frame engine, and the same status is expected, although
// this engine waits on single frames and not on a ring of them.
TEST_F(TrafficEngineTest, TheFrameByFrameEngineGivesUpOnAnAdapterThatNeverSends) {
    MacLoopback();
    port->never_sends = true;
    // Each access costs one millisecond of simulated time. The engine measures its lack of
    // progress on that clock, so the clock must advance while it polls.
    host.set_device_access_cost_ns(1000000);
    for (const UINT64 frames : {UINT64{1000}, UINT64{BREV_NO_PACKET_LIMIT}}) {
        SCOPED_TRACE(frames);
        stop = 0;
        BREV_TXRX_PARAMETERS p = Block(frames);
        EXPECT_EQ(_BrevGenericTransmitAndReceive(node, &p, Own(), 0, nullptr, &stop), 0xC86B8008u);
        EXPECT_EQ(stop, 0u) << "ended by the engine, not by a stop word";
        EXPECT_EQ(Stats().PacketsSent, 0u);
        EXPECT_EQ(port->transmitted, 0u);
    }
}

// Engines that keep going while frames fail to leave, or go missing, end
// after a stretch of the library's clock without progress, each with its
// own failure, though no stop word ends them and they have frames left.
TEST_F(TrafficEngineTest, EnginesGiveUpOnAnAdapterThatNeverSendsOrNeverReceives) {
    MacLoopback();
    // Frames to another address are dropped by the receive filter.
    static UINT8 elsewhere[6] = {0x02, 0x11, 0x22, 0x33, 0x44, 0x55};
    // The run member is a plain function pointer, so its lambdas capture nothing. That is why the
    // foreign address is static and why the own address and the stop word are passed as arguments.
    struct Row {
        const char* engine;
        bool never_sends;
        HUX_STATUS expected;
        HUX_STATUS (*run)(BREV_ADAPTER_NODE*, BREV_TXRX_PARAMETERS&, UINT8*, UINT32*);
    };
    // The rows use two ways to have no progress. Where never_sends is true, nothing leaves the
    // port. In the others the frames leave but go to a foreign address, so the filter drops them
    // and none comes back. Their flags tell the engine to go on after a missing or bad frame,
    // which leaves the time without progress as the only end.
    const Row rows[] = {
        {"frame-by-frame transmitter", true, 0xC86B8008u,
         [](BREV_ADAPTER_NODE* n, BREV_TXRX_PARAMETERS& p, UINT8* own, UINT32* s) {
             return _BrevTransmit(n, &p, own, 0, nullptr, s);
         }},
        {"sender to a responder", true, 0xC86B7004u,
         [](BREV_ADAPTER_NODE* n, BREV_TXRX_PARAMETERS& p, UINT8* own, UINT32* s) {
             return _BrevTransmitToResponder(n, &p, own, 0, 0, nullptr, s);
         }},
        {"lock-step", false, 0xC86B7014u,
         [](BREV_ADAPTER_NODE* n, BREV_TXRX_PARAMETERS& p, UINT8*, UINT32* s) {
             p.ContinueOnMissingPacket = TRUE;
             return _BrevGenericTestTransmitAndReceiveLockStep(n, &p, elsewhere, 0, nullptr, s);
         }},
        {"lock-step with manageability frames", false, 0xC86B7014u,
         [](BREV_ADAPTER_NODE* n, BREV_TXRX_PARAMETERS& p, UINT8*, UINT32* s) {
             p.ContinueOnMissingPacket = TRUE;
             return _BrevGenericTestTransmitAndReceiveLockStepWithMngTolerance(n, &p, elsewhere, 0, nullptr, s);
         }},
        {"lock-step in bursts", false, 0xC86B7014u,
         [](BREV_ADAPTER_NODE* n, BREV_TXRX_PARAMETERS& p, UINT8*, UINT32* s) {
             // With frames of 256 bytes, 1000 bytes a step round up to four copies, so this row
             // covers the burst form.
             p.BytesPerTransmit = 1000;
             p.ContinueAfterVerifyError = TRUE;
             return _BrevGenericTestTransmitAndReceiveLockStepEx(n, &p, elsewhere, 0, nullptr, s);
         }},
        {"lock-step with link, run again", false, 0xC86B7014u,
         [](BREV_ADAPTER_NODE* n, BREV_TXRX_PARAMETERS& p, UINT8*, UINT32* s) {
             p.ContinueOnMissingPacket = TRUE;
             return BrevTestTransmitAndReceiveLockStepWithLink(n, p, nullptr, elsewhere, 0, nullptr, s);
         }},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.engine);
        // Set for every row, so that the rows after the first two get a port that sends again.
        port->never_sends = row.never_sends;
        stop = 0;
        // No frame limit, so reaching a target cannot be what ends the run.
        BREV_TXRX_PARAMETERS p = Block(BREV_NO_PACKET_LIMIT);
        const uint64_t start = host.now_ns();
        EXPECT_EQ(row.run(node, p, Own(), &stop), row.expected);
        EXPECT_EQ(stop, 0u) << "ended by the engine, not by a stop word";
        // Five seconds without progress, and the link waits before them.
        EXPECT_LT(host.now_ns() - start, 60ull * 1000000000ull);
    }
}

TEST_F(TrafficEngineTest, TheSameFrameEngineWantsAFrameBackWhenItVerifies) {
    MacLoopback();
    // Frames to another address are dropped by the receive filter.
    UINT8 elsewhere[6] = {0x02, 0x11, 0x22, 0x33, 0x44, 0x55};
    BREV_TXRX_PARAMETERS p = Block(50);
    // All 50 frames leave but are dropped on the way in, as the filter's count shows. With
    // verification on, a run without a single frame back is a failure.
    EXPECT_EQ(_BrevGenericTransmitAndReceiveSamePacket(node, &p, elsewhere, 0, nullptr, &stop), 0xC86B7014u);
    EXPECT_EQ(port->dropped_filter, 50u);
    // The same frames are dropped again, but without verification nobody waits for them and
    // sending alone is enough to pass.
    p.VerifyReceiveData = FALSE;
    EXPECT_EQ(_BrevGenericTransmitAndReceiveSamePacket(node, &p, elsewhere, 0, nullptr, &stop), 0u);
}

// ---- the transmit test's choice of transmitter -------------------------------------------------------

int g_fast_calls = 0;
// Sends nothing and only counts its call. A run that went to it therefore leaves the port's count
// unchanged, which tells the two transmitters apart.
HUX_STATUS FastTransmitter(BREV_ADAPTER_NODE*, BREV_TXRX_PARAMETERS*, UINT8*, UINT16, UINT8*, UINT32*) {
    ++g_fast_calls;
    return 0;
}

TEST_F(TrafficEngineTest, TheTransmitTestChoosesItsTransmitter) {
    MacLoopback();
    // The value includes both offload bits that the table uses, 0x1 and 0x10000000, so both are
    // marked as supported by the adapter.
    node->AdapterHandle->OffloadInfo.SupportedOffload = 0x7FFFFFFFu;
    node->DiagFunctions.BrevFuncTransmit = FastTransmitter;
    struct Case {
        const char* name;
        UINT32 format;
        HUX_OFFLOAD_CAPABILITIES offloads;
        bool fast;
    };
    // The adapter's own transmitter is chosen for the fixed frame and the fast random pattern, and
    // still when only the tag offload is on. Formats whose frames are built at random one by one,
    // and the checksum offload, go to the general transmitter.
    const Case cases[] = {
        {"one fixed frame", 0xFF020000u, 0, true},           {"fast random pattern", 0xFF020002u, 0, true},
        {"random diagnostic frames", 0xFF020001u, 0, false}, {"random 802.3 frames", 0xFF010001u, 0, false},
        {"a checksum offload", 0xFF020000u, 0x1, false},     {"a tag offload only", 0xFF020000u, 0x10000000u, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        g_fast_calls = 0;
        // The port's count runs on through all cases, so each case looks only at the difference.
        const uint64_t before = port->transmitted;
        BREV_TXRX_PARAMETERS p = Block(3);
        p.PacketFormat = c.format;
        p.EnableOffloads = c.offloads;
        EXPECT_EQ(_BrevGenericTestTransmit(node, &p, nullptr, Own(), 0, nullptr, &stop), 0u);
        // Exactly one of the two transmitters must have run: either one call to the fast one and
        // no frames on the port, or no call and all 3 frames.
        EXPECT_EQ(g_fast_calls, c.fast ? 1 : 0);
        EXPECT_EQ(port->transmitted - before, c.fast ? 0u : 3u);
        (void)BrevClearAdapterStatistics(node);
    }
    node->DiagFunctions.BrevFuncTransmit = nullptr;
    BREV_TXRX_PARAMETERS p = Block(3);
    // This block describes a fixed frame, which the table sends to the adapter's own transmitter.
    // With that function missing there is an error and no quiet change to the general one.
    EXPECT_EQ(_BrevGenericTestTransmit(node, &p, nullptr, Own(), 0, nullptr, &stop), HUX_NOT_IMPLEMENTED);
}

// Gives the port four queues in each direction, so that rotation has somewhere to go and a queue
// number can lie beyond the thread records.
class RotationTest : public TrafficEngineTest {
  protected:
    std::vector<hux_test::TrafficFunctionConfig> Functions() override {
        hux_test::TrafficFunctionConfig config;
        config.tx_queues = 4;
        config.rx_queues = 4;
        return {config};
    }
};

TEST_F(RotationTest, QueueRotationGoesOnWhereTheLastTestLeftIt) {
    MacLoopback();
    BREV_TXRX_PARAMETERS p = Block(3);
    // A queue number of -1 asks for rotation over all transmit queues.
    p.TxQueueNumber = -1;
    p.VerifyReceiveData = FALSE;
    EXPECT_EQ(_BrevTransmit(node, &p, Own(), 0, nullptr, &stop), 0u);
    (void)BrevClearAdapterStatistics(node);
    p.PacketsToSend = 3;
    EXPECT_EQ(_BrevTransmit(node, &p, Own(), 0, nullptr, &stop), 0u);
    // The first run uses queues 1, 2 and 3; the second goes on with 0, 1 and 2, wrapping after the
    // fourth queue. The position thus survives both the end of a run and the clearing of the
    // statistics. Had it been reset, the second run would have used 1, 2 and 3 again.
    EXPECT_EQ(port->tx_queues_used, (std::vector<UINT32>{1, 2, 3, 0, 1, 2}));
}

// ---- lock-step with cable faults -------------------------------------------------------------------------

TEST_F(TrafficEngineTest, LockStepPassesInMacLoopbackAndThroughTheCable) {
    MacLoopback();
    BREV_TXRX_PARAMETERS p = Block(10);
    EXPECT_EQ(_BrevGenericTestTransmitAndReceiveLockStep(node, &p, Own(), 0, nullptr, &stop), 0u);
    EXPECT_EQ(Stats().PacketsSent, 10u);
    EXPECT_EQ(Stats().PacketsReceived, 10u);
    EXPECT_EQ(Stats().DataVerifySuccesses, 10u);
    ThroughCable();
    (void)BrevClearAdapterStatistics(node);
    EXPECT_EQ(_BrevGenericTestTransmitAndReceiveLockStep(node, &p, Own(), 0, nullptr, &stop), 0u);
    // The plug and the cable count 10 and not 20: the frames of the MAC loopback run before did
    // not touch the cable.
    EXPECT_EQ(plug.returned(), 10u);
    EXPECT_EQ(cable.frames(sim::Cable::kAtoB), 10u);
    // A stop word already at 1: nothing was sent.
    stop = 1;
    // Lock-step differs from the burst engine here. A run stopped before its first frame got
    // nothing back and answers with the missing-frame status, where the burst engine answers 0.
    EXPECT_EQ(_BrevGenericTestTransmitAndReceiveLockStep(node, &p, Own(), 0, nullptr, &stop), 0xC86B7014u);
}

TEST_F(TrafficEngineTest, LockStepWithADroppedFrame) {
    ThroughCable();
    // Index 3 is the fourth frame: four are sent, three come back, and the run ends there. A frame
    // that is missing is not a verify failure, so that counter stays at 0.
    cable.add_fault(sim::Cable::kAtoB, 3, sim::Cable::Drop());
    BREV_TXRX_PARAMETERS p = Block(10);
    EXPECT_EQ(_BrevGenericTestTransmitAndReceiveLockStep(node, &p, Own(), 0, nullptr, &stop), 0xC86B7014u);
    EXPECT_EQ(Stats().PacketsSent, 4u);
    EXPECT_EQ(Stats().PacketsReceived, 3u);
    EXPECT_EQ(Stats().DataVerifyFailures, 0u);

    // Told to go on, the run passes over missing frames.
    (void)BrevClearAdapterStatistics(node);
    cable.clear_faults();
    // The cable counts on from the first run, so the new faults are placed relative to the next
    // index. They hit the second and the fourth of the six frames, which leaves four received.
    const uint64_t base = cable.frames(sim::Cable::kAtoB);
    cable.add_fault(sim::Cable::kAtoB, base + 1, sim::Cable::Drop());
    cable.add_fault(sim::Cable::kAtoB, base + 3, sim::Cable::Drop());
    p.ContinueOnMissingPacket = TRUE;
    p.PacketsToSend = 6;
    EXPECT_EQ(_BrevGenericTestTransmitAndReceiveLockStep(node, &p, Own(), 0, nullptr, &stop), 0u);
    EXPECT_EQ(Stats().PacketsSent, 6u);
    EXPECT_EQ(Stats().PacketsReceived, 4u);
}

TEST_F(TrafficEngineTest, LockStepWithACorruptedFrame) {
    ThroughCable();
    // The damage is done on the way back from the plug, to the third frame. The second argument is
    // the pattern of bits to flip, which the last check finds again as the XOR of the received and
    // the expected byte.
    cable.add_fault(sim::Cable::kBtoA, 2, sim::Cable::Corrupt(300, 0x0F));
    // The frames are 512 bytes long so that byte 300 lies inside them. The default of 256 would be
    // too short for this fault.
    BREV_TXRX_PARAMETERS p = Block(10, 512);
    EXPECT_EQ(_BrevGenericTestTransmitAndReceiveLockStep(node, &p, Own(), 0, nullptr, &stop), 0x486B701Au);
    EXPECT_EQ(Stats().PacketsSent, 3u);
    EXPECT_EQ(Stats().DataVerifyFailures, 1u);
    const BREV_CORRUPTED_PACKET* record = BrevGetCorruptedPacketData(node);
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(record->BadOffset, 300u);
    EXPECT_EQ(record->CompareSize, 512u);
    EXPECT_EQ(record->ReceivedPacket[300] ^ record->ExpectedPacket[300], 0x0F);
}

TEST_F(TrafficEngineTest, LockStepPassesOverAForeignFrameBeforeTheExpectedOne) {
    ThroughCable();
    // Without promiscuous mode the filter would drop the frame for the other address, and the
    // engine would never have to pass over it.
    port->config.promiscuous = true;
    // Addressed to us but not our frame, and a frame for someone else.
    std::vector<UINT8> ours_but_foreign(512, 0x77);
    // The destination is the first six bytes of a frame. Only these are made right, so the rest of
    // the frame cannot match what was sent.
    std::memcpy(ours_but_foreign.data(), Own(), 6);
    std::vector<UINT8> elsewhere(128, 0x33);
    cable.add_fault(sim::Cable::kBtoA, 2, sim::Cable::Inject(ours_but_foreign));
    cable.add_fault(sim::Cable::kBtoA, 4, sim::Cable::Inject(elsewhere));
    BREV_TXRX_PARAMETERS p = Block(6, 512);
    EXPECT_EQ(_BrevGenericTestTransmitAndReceiveLockStep(node, &p, Own(), 0, nullptr, &stop), 0u);
    // The frame addressed to us was taken before its data was judged.
    EXPECT_EQ(Stats().PacketsReceived, 7u);
    EXPECT_EQ(Stats().DataVerifyFailures, 0u);
    // Only the six expected frames are judged. Neither injected frame counts as a success or as a
    // failure.
    EXPECT_EQ(Stats().DataVerifySuccesses, 6u);
}

TEST_F(TrafficEngineTest, BurstLockStepSendsCopiesWithTheirFlags) {
    MacLoopback();
    struct Case {
        UINT32 bytes;
        UINT32 copies;
    };
    // The number of copies is the byte count divided by the frame size of 1000, rounded up: 3000
    // gives 3, 2500 also gives 3, and 500 still gives 1.
    for (const Case& c : {Case{3000, 3}, Case{2500, 3}, Case{500, 1}}) {
        SCOPED_TRACE(c.bytes);
        // The port collects the flags over all runs, so the list is emptied before each case is
        // compared.
        port->sent_flags.clear();
        (void)BrevClearAdapterStatistics(node);
        // The send target counts copies: two steps.
        BREV_TXRX_PARAMETERS p = Block(2 * c.copies, 1000);
        p.BytesPerTransmit = c.bytes;
        EXPECT_EQ(_BrevGenericTestTransmitAndReceiveLockStep(node, &p, Own(), 0, nullptr, &stop), 0u);
        // Two steps of the copies; every copy but a burst's last carries 0x2.
        std::vector<UINT32> expected;
        // For three copies this builds 3, 3, 1, 3, 3, 1. A single copy is its own burst's last, so
        // that case expects 1, 1.
        for (int step = 0; step < 2; ++step)
            for (UINT32 i = 0; i < c.copies; ++i)
                expected.push_back(i + 1 < c.copies ? 0x3u : 0x1u);
        EXPECT_EQ(port->sent_flags, expected);
        EXPECT_EQ(Stats().PacketsSent, 2u * c.copies);
        EXPECT_EQ(Stats().PacketsReceived, 2u * c.copies);
    }
}

TEST_F(TrafficEngineTest, BurstLockStepWithAMissingCopy) {
    ThroughCable();
    // Index 1 is the second of the three copies. The copies are alike, so the engine can only
    // notice that one too few came back, not which one.
    cable.add_fault(sim::Cable::kAtoB, 1, sim::Cable::Drop());
    // The target of 2 is smaller than one burst. It does not cut the burst short: 3000 bytes in
    // frames of 1000 still make three copies.
    BREV_TXRX_PARAMETERS p = Block(2, 1000);
    p.BytesPerTransmit = 3000;
    // Two copies came back, the third did not: a validation error.
    EXPECT_EQ(_BrevGenericTestTransmitAndReceiveLockStep(node, &p, Own(), 0, nullptr, &stop), 0x486B701Au);
    EXPECT_EQ(Stats().PacketsReceived, 2u);
    EXPECT_EQ(Stats().DataVerifyFailures, 1u);
}

TEST_F(TrafficEngineTest, LockStepWithLinkRetriesMissingFramesAndAStoppedTestPasses) {
    ThroughCable();
    cable.add_fault(sim::Cable::kAtoB, 1, sim::Cable::Drop());
    BREV_TXRX_PARAMETERS p = Block(3);
    // With the flag off, one dropped frame is enough for the test to end with the missing-frame
    // status.
    p.ContinueOnMissingPacket = FALSE;
    EXPECT_EQ(BrevTestTransmitAndReceiveLockStepWithLink(node, p, nullptr, Own(), 0, nullptr, &stop), 0xC86B7014u);
    // A caller that stops the test makes it count as passed.
    g_stop = &stop;
    // The simulated clock has to move for the timer to come due. With no frame target, the timer's
    // stop word is what ends the second run.
    host.set_device_access_cost_ns(20000);
    UINT32 interval = 3000, handle = 0;
    ASSERT_EQ(HuxRegisterTimerCallback(StopNow, &interval, nullptr, &handle), 0u);
    cable.clear_faults();
    p.PacketsToSend = 0; // no target: runs until the stop word
    // Here a run that ends by the stop word counts as passed, unlike the bare lock-step engine
    // when it is stopped before its first frame.
    EXPECT_EQ(BrevTestTransmitAndReceiveLockStepWithLink(node, p, nullptr, Own(), 0, nullptr, &stop), 0u);
    (void)HuxUnregisterTimerCallback(handle);
    EXPECT_EQ(stop, 1u);
}

TEST_F(TrafficEngineTest, BurstLockStepWithoutAFrameSendsNothing) {
    MacLoopback();
    // A frame larger than the engines' buffer is not built.
    BREV_TXRX_PARAMETERS p = Block(2, 20000);
    p.BytesPerTransmit = 3000;
    // Since no frame is built, none can come back, and the answer is the same as for a missing
    // frame. The port's count tells the two apart.
    EXPECT_EQ(_BrevGenericTestTransmitAndReceiveLockStep(node, &p, Own(), 0, nullptr, &stop), 0xC86B7014u);
    EXPECT_EQ(port->transmitted, 0u);
}

TEST_F(TrafficEngineTest, LockStepTakesNoFrameWhoseWriteBackShowsACrcError) {
    MacLoopback();
    // Turns on the debug output that the log check below depends on.
    HuxEnableDebugPrint(0x900000);
    // The key is the index of the received frame, so the second one carries the error flag. That
    // is why the run stops after 2 of its 4 frames.
    port->receive_flags[1] = 0x2;
    BREV_TXRX_PARAMETERS p = Block(4);
    p.StopOnDescWbError = TRUE;
    EXPECT_EQ(_BrevGenericTestTransmitAndReceiveLockStep(node, &p, Own(), 0, nullptr, &stop), 0x486B701Au);
    EXPECT_EQ(Stats().PacketsSent, 2u);
    const auto lines = diag_test_lines(host);
    EXPECT_NE(std::find(lines.begin(), lines.end(), "Descriptor write-back shows a CRC error! Stopping the loop"),
              lines.end());
    // Without the flag the write-back is not looked at.
    (void)BrevClearAdapterStatistics(node);
    port->receive_flags[5] = 0x2;
    p.StopOnDescWbError = FALSE;
    EXPECT_EQ(_BrevGenericTestTransmitAndReceiveLockStep(node, &p, Own(), 0, nullptr, &stop), 0u);
}

TEST_F(RotationTest, AQueueBeyondTheThreadRecordsCountsOnTheNode) {
    MacLoopback();
    HUX_SPIN_LOCK lock;
    // One context means one thread record, for index 0. Queue 0 has a record and queue 2 has none.
    BREV_THREAD_CONTEXT* contexts = _BrevAllocateAndInitializeThreadContexts(node, &lock, 1);
    ASSERT_NE(contexts, nullptr);
    ASSERT_EQ(node->ThreadBufferCount, 1u);
    BREV_TXRX_PARAMETERS p = Block(1);
    std::vector<UINT8> frame(128, 0x11), buffer(BREV_ENGINE_BUFFER_BYTES);
    // The frame must carry our own address, or the port's filter would drop it before it reached a
    // queue.
    std::memcpy(frame.data(), Own(), 6);
    // The frames are put straight into the queues, so each poll has exactly one frame to find and
    // nothing needs to be sent.
    port->deliver(2, frame);
    port->deliver(0, frame);
    UINT32 length = BREV_ENGINE_BUFFER_BYTES;
    EXPECT_EQ(_BrevPollForAndReceivePacket(node, &p, 2, buffer.data(), &length, &stop, nullptr), 0u);
    // Queue 2 is past the single record, so its frame is counted on the node itself, and the
    // record of queue 0 stays at 0.
    EXPECT_EQ(Stats().PacketsReceived, 1u);
    EXPECT_EQ(node->ThreadBuffers[0].PacketsReceived, 0u);
    // The length is passed by pointer and the first call may have changed it, so the full buffer
    // size is set again before the second poll.
    length = BREV_ENGINE_BUFFER_BYTES;
    EXPECT_EQ(_BrevPollForAndReceivePacket(node, &p, 0, buffer.data(), &length, &stop, nullptr), 0u);
    EXPECT_EQ(node->ThreadBuffers[0].PacketsReceived, 1u);
    // The count is the one used for the allocation. Afterwards the node must hold neither the
    // buffers nor their number, or a later receive could count into freed memory.
    _BrevFreeThreadContexts(node, contexts, 1);
    EXPECT_EQ(node->ThreadBuffers, nullptr);
    EXPECT_EQ(node->ThreadBufferCount, 0u);
}

// A thread count whose arrays would pass a 32-bit size gives no contexts and
// hangs no buffers on the node, as a failed allocation does: at 32 bits the
// products would wrap, 0x40000001 contexts to arrays of one entry each,
// 0x06666667 to a context array of 24 bytes, and every thread's entry would
// then be filled.
TEST_F(RotationTest, AThreadCountWhoseArraysPassA32BitSizeGivesNoContexts) {
    // The first two counts are the ones whose products wrap to small sizes; the third is the
    // largest a 32-bit count can hold.
    for (UINT32 count : {0x40000001u, 0x06666667u, 0xFFFFFFFFu}) {
        SCOPED_TRACE(count);
        HUX_SPIN_LOCK lock;
        EXPECT_EQ(_BrevAllocateAndInitializeThreadContexts(node, &lock, count), nullptr);
        // A refused call must leave the node as it was, because a caller that gets no contexts has
        // nothing to free.
        EXPECT_EQ(node->ThreadBuffers, nullptr);
        EXPECT_EQ(node->ThreadBufferCount, 0u);
    }
    HUX_SPIN_LOCK lock;
    // An ordinary count still works on the same node after the three refusals, so they left
    // nothing behind that blocks it.
    BREV_THREAD_CONTEXT* contexts = _BrevAllocateAndInitializeThreadContexts(node, &lock, 2);
    ASSERT_NE(contexts, nullptr);
    EXPECT_EQ(node->ThreadBufferCount, 2u);
    _BrevFreeThreadContexts(node, contexts, 2);
}

// A port whose MAC type is 0x44, which is 68 in decimal, at revision 0. This pair is what makes
// the send path round frame lengths.
class WholeUnitsTest : public TrafficEngineTest {
  protected:
    std::vector<hux_test::TrafficFunctionConfig> Functions() override {
        hux_test::TrafficFunctionConfig config;
        config.mac_type = 0x44;
        config.revision = 0;
        return {config};
    }
};

TEST_F(WholeUnitsTest, MacTypes68And69AtRevisionZeroSendWhole128ByteUnits) {
    MacLoopback();
    BREV_TXRX_PARAMETERS p = Block(1);
    // The buffer is much longer than the lengths passed below. A frame of 60 bytes is sent as 128,
    // so the bytes after the 60 must be readable too.
    std::vector<UINT8> frame(BREV_ENGINE_BUFFER_BYTES, 0x5A);
    // A frame shorter than one unit is filled up to 128 bytes. A longer one is cut down to whole
    // units: 1000 becomes 7 × 128 = 896 and not 1024. A length that is already a multiple, such as
    // 1024 = 8 × 128, stays as it is.
    EXPECT_EQ(_BrevSendOnePacket(node, &p, 0, frame.data(), 60, nullptr), 0u);
    EXPECT_EQ(_BrevSendOnePacket(node, &p, 0, frame.data(), 1000, nullptr), 0u);
    EXPECT_EQ(_BrevSendOnePacket(node, &p, 0, frame.data(), 1024, nullptr), 0u);
    ASSERT_EQ(port->sent.size(), 3u);
    EXPECT_EQ(port->sent[0].size(), 128u);
    EXPECT_EQ(port->sent[1].size(), 896u);
    EXPECT_EQ(port->sent[2].size(), 1024u);
}

// ---- the bit-error-rate transmitter -----------------------------------------------------------------

TEST_F(TrafficEngineTest, TheBitErrorRateTransmitterReportsItsProgressInTheStopWord) {
    MacLoopback();
    const uint64_t start = host.now_ns();
    // The stop word works the other way round here: the engine writes its progress into it, and
    // the caller reads it.
    EXPECT_EQ(BrevTestPerformBerTransmit(node, 4, 10, &stop), 0u);
    // Link was there: 4 while the frames went out, 5 s before them and 1 s
    // after.
    EXPECT_EQ(stop, 4u);
    // The two waits of 5 s and 1 s add up to the 6 s of simulated time expected here.
    EXPECT_GE(host.now_ns() - start, 6000000000ull);
    EXPECT_EQ(port->transmitted, 10u);
    ASSERT_FALSE(port->sent.empty());
    EXPECT_EQ(port->sent[0].size(), 1024u);
    // The frames go to the broadcast address, so they are not aimed at any one receiver.
    EXPECT_EQ(sim::protocol::destination_of(port->sent[0]), sim::protocol::kBroadcast);
    ASSERT_FALSE(port->link_resets.empty());
    EXPECT_EQ(port->link_resets.back().AutoNegEnabled, TRUE);
    // The speed argument of the call, 4, must arrive unchanged as the only advertised mode in the
    // last link reset.
    EXPECT_EQ(port->link_resets.back().AutoNegAdvertisedSpeedDuplex, 4u);
    EXPECT_TRUE(port->stopped);
    // No link: 1 in the stop word and "no link".
    port->loopback = HUX_LOOPBACK_MODE_NONE;
    // The stop word still holds 4 from the first run, so the 1 checked below was written by this
    // call. The port's count stays at 10: without link no frame is sent.
    EXPECT_EQ(BrevTestPerformBerTransmit(node, 32, 10, &stop), 0xC86A2008u);
    EXPECT_EQ(stop, 1u);
    EXPECT_EQ(port->transmitted, 10u);
}

} // namespace
