// Switch loopback end to end: frames from 60 bytes up to the largest packet
// sent, confirmed and received back byte for byte on a PF and on the VF, in
// pull and in push mode, with the rings mapped into the process and through
// the driver; what push mode leaves of the tail register, and the start
// that realigns the queues' mode bits.
#include "models/wire/frame.h"
#include "switch_datapath_fixture.h"

namespace switch_loopback_test {
namespace {

using switch_datapath_test::SwitchDatapathTest;

class SwitchLoopback : public SwitchDatapathTest {
  protected:
    void RoundTrips(unsigned function, HUX_TX_MODE mode) {
        SCOPED_TRACE(function);
        SCOPED_TRACE(mode == HUX_TX_MODE_PULL ? "pull" : "push");
        HUX_ADAPTER_HANDLE handle = OpenStarted(function, true, mode);
        ASSERT_NE(handle, nullptr);
        const sim::SwitchBoard::Counters before = Model(function).counters();
        std::array<uint8_t, 6> station{};
        ASSERT_EQ(HuxReadAdapterMacAddress(handle, station.data()), 0u);
        const UINT32 sizes[] = {60, 61, 1514, 9000, handle->MaxPacketSize};
        uint8_t seed = 0;
        for (UINT32 size : sizes) {
            SCOPED_TRACE(size);
            const std::vector<uint8_t> frame = hux_test::TestFrame(size, station, ++seed);
            std::vector<uint8_t> sent = frame;
            ASSERT_EQ(HuxTransmitDataOnQueueAndConfirm(handle, 0, sent.data(), size, 1000, nullptr), 0u);
            const Received received = Receive(handle);
            ASSERT_EQ(received.status, 0u);
            EXPECT_EQ(received.flags, 0x1u);
            EXPECT_EQ(received.bytes, frame);
        }
        const sim::SwitchBoard::Counters& after = Model(function).counters();
        const uint64_t frames = std::size(sizes);
        EXPECT_EQ(after.frames_looped - before.frames_looped, frames);
        EXPECT_EQ(after.frames_sent, before.frames_sent);
        EXPECT_EQ(after.frames_pushed - before.frames_pushed, mode == HUX_TX_MODE_PULL ? 0u : frames);
        EXPECT_EQ(after.pushes_ignored + after.tails_ignored, before.pushes_ignored + before.tails_ignored);
        // Push mode hands every descriptor over through the window: the
        // tail register stays where the set-up left it.
        UINT32 tail = 0;
        ASSERT_EQ(HuxReadMacRegister32(handle, 0x8005, &tail), 0u);
        EXPECT_EQ(tail, mode == HUX_TX_MODE_PULL ? frames : 0u);
        ExpectNoDmaFault(function);
        EXPECT_EQ(HuxReleaseAdapter(handle), 0u);
    }

    void EveryRoad() {
        StartSwitch();
        for (unsigned function : {kPf0, kVf})
            for (HUX_TX_MODE mode : {HUX_TX_MODE_PULL, HUX_TX_MODE_PUSH})
                RoundTrips(function, mode);
    }
};

TEST_F(SwitchLoopback, MappedMemory) { EveryRoad(); }

TEST_F(SwitchLoopback, MemoryThroughTheDriver) {
    host.set_env("MAP_USER_MODE", "0");
    EveryRoad();
}

// Without switch loopback the frame leaves on the function's wire with its
// FCS, and a frame the wire brings arrives on queue 0.
TEST_F(SwitchLoopback, TheWireCarriesFramesBothWays) {
    StartSwitch();
    HUX_ADAPTER_HANDLE handle = OpenStarted(kPf1, false);
    ASSERT_NE(handle, nullptr);
    sim::WirePort& wire = Model(kPf1).wire();
    wire.hold();
    std::vector<uint8_t> frame = hux_test::TestFrame(100, {0x00, 0x1B, 0x21, 0x01, 0x02, 0x03}, 9);
    std::vector<uint8_t> sent = frame;
    ASSERT_EQ(HuxTransmitDataOnQueueAndConfirm(handle, 0, sent.data(), 100, 100, nullptr), 0u);
    ASSERT_EQ(wire.sent().size(), 1u);
    std::vector<uint8_t> out = wire.sent().front();
    ASSERT_TRUE(sim::frame::fcs_valid(out));
    out.resize(out.size() - 4);
    EXPECT_EQ(out, frame);
    const std::vector<uint8_t> incoming = hux_test::TestFrame(200, switch_datapath_test::kPfStation, 3);
    wire.inject(incoming);
    const Received received = Receive(handle);
    ASSERT_EQ(received.status, 0u);
    EXPECT_EQ(received.bytes, incoming);
    EXPECT_EQ(Model(kPf1).counters().frames_sent, 1u);
    EXPECT_EQ(Model(kPf1).counters().frames_looped, 0u);
    ExpectNoDmaFault(kPf1);
}

// A mode selected after the start reaches the queues at the next start,
// which replaces each queue's control: the queue runs again once it is
// made current.
TEST_F(SwitchLoopback, TheNextStartRealignsTheModeBits) {
    StartSwitch();
    HUX_ADAPTER_HANDLE handle = OpenStarted(kPf0);
    ASSERT_NE(handle, nullptr);
    ASSERT_EQ(HuxSetTxMode(handle, HUX_TX_MODE_PUSH), 0u);
    EXPECT_EQ(_HuxPlimskGetQueueTxMode(handle, 0), HUX_TX_MODE_PULL);
    ASSERT_EQ(HuxStartAdapter(handle), 0u);
    for (UINT32 q : {0u, 127u}) {
        UINT32 control = 0;
        ASSERT_EQ(HuxReadMacRegister32(handle, 0x8006 + 64 * q, &control), 0u);
        EXPECT_EQ(control, 0x10000000u) << q;
    }
    // Not enabled: the push is ignored and the confirmation times out.
    const std::vector<uint8_t> frame = hux_test::TestFrame(64, switch_datapath_test::kPfStation, 1);
    std::vector<uint8_t> sent = frame;
    EXPECT_EQ(HuxTransmitDataOnQueueAndConfirm(handle, 0, sent.data(), 64, 10, nullptr), 0xC86A2024u);
    EXPECT_EQ(Model(kPf0).counters().pushes_ignored, 1u);
    ASSERT_EQ(HuxSetTransmitUnit(handle, TRUE), 0u);
    ASSERT_EQ(HuxTransmitDataOnQueueAndConfirm(handle, 0, sent.data(), 64, 10, nullptr), 0u);
    // Only the second one went out.
    const Received received = Receive(handle);
    ASSERT_EQ(received.status, 0u);
    EXPECT_EQ(received.bytes, frame);
    EXPECT_EQ(Receive(handle).status, 0xC86A2014u);
}

} // namespace
} // namespace switch_loopback_test
