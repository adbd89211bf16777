// Receiving on a switch queue: a frame longer than the caller's room, a
// receive without a data buffer, an empty ring, the flags each written-back
// status bit gives, a small packet's header length (cut like a packet's
// length), and a frame that finds no descriptor.
#include "switch_datapath_fixture.h"

namespace switch_receive_test {
namespace {

using switch_datapath_test::kPfStation;
using switch_datapath_test::SwitchDatapathTest;

class SwitchReceive : public SwitchDatapathTest {
  protected:
    void SetUp() override {
        SwitchDatapathTest::SetUp();
        StartSwitch();
        handle = OpenStarted(kPf0);
        ASSERT_NE(handle, nullptr);
    }
    void Send(const std::vector<uint8_t>& frame) {
        std::vector<uint8_t> sent = frame;
        ASSERT_EQ(
            HuxTransmitDataOnQueueAndConfirm(handle, 0, sent.data(), static_cast<UINT32>(sent.size()), 100, nullptr),
            0u);
    }
    HUX_ADAPTER_HANDLE handle = nullptr;
};

TEST_F(SwitchReceive, LengthsAndTheDescriptorGivenBack) {
    PLIMSK_RX_CONTROL_STRUCT& rx = Interface(handle)->RxControl[0];
    EXPECT_EQ(Receive(handle).status, 0xC86A2014u);
    // 9000 bytes into room for 2048: the first 2048.
    const std::vector<uint8_t> jumbo = hux_test::TestFrame(9000, kPfStation, 3);
    Send(jumbo);
    const Received cut = Receive(handle, 0, 2048);
    ASSERT_EQ(cut.status, 0u);
    EXPECT_EQ(cut.bytes, std::vector<uint8_t>(jumbo.begin(), jumbo.begin() + 2048));
    EXPECT_EQ(cut.descriptor[3] & 0xFFFF, 9000u);
    EXPECT_EQ(cut.descriptor[2] & 0x3, 0x3u);
    EXPECT_EQ(rx.RxDescTailIndex, 1u);
    EXPECT_EQ(Model(kPf0).reg(0x4005), 0u);
    // Without a data buffer the descriptor is given back all the same.
    Send(hux_test::TestFrame(64, kPfStation, 4));
    UINT32 flags = 0;
    EXPECT_EQ(HuxReceiveDataAndDescriptorOnQueue(handle, 0, nullptr, nullptr, &flags, nullptr), 0u);
    EXPECT_EQ(flags, 0x1u);
    EXPECT_EQ(rx.RxDescTailIndex, 2u);
    EXPECT_EQ(Model(kPf0).reg(0x4005), 1u);
    // The descriptor as the chip wrote it is kept, and the slot is armed
    // again with its buffer.
    UINT32 stored[8] = {};
    std::memcpy(stored, rx.RxDescStored + 32, sizeof(stored));
    EXPECT_EQ(stored[3] & 0xFFFF, 64u);
    UINT64 armed[4] = {};
    std::memcpy(armed, rx.RxDescVirtual + 32, sizeof(armed));
    EXPECT_EQ(armed[0], rx.RxBuffersPhysical[1]);
    EXPECT_EQ(armed[1], rx.RxBuffersPhysical[1]);
    EXPECT_EQ(armed[2] | armed[3], 0u);
    ExpectNoDmaFault(kPf0);
}

TEST_F(SwitchReceive, StatusFlagsSmallPacketsAndNoDescriptor) {
    sim::SwitchBoard& model = Model(kPf0);
    const std::vector<uint8_t> frame = hux_test::TestFrame(200, kPfStation, 7);
    struct Flag {
        uint32_t status;
        UINT32 flags;
    };
    for (const Flag& f : {Flag{1u << 13, 0x100000}, Flag{1u << 10, 0x400000}, Flag{1u << 15, 0x40},
                          Flag{1u << 12, 0x40}, Flag{1u << 11, 0x20}, Flag{1u << 14, 0x20}}) {
        SCOPED_TRACE(f.status);
        model.faults().writeback_status = f.status;
        Send(frame);
        const Received received = Receive(handle);
        ASSERT_EQ(received.status, 0u);
        EXPECT_EQ(received.flags, 0x1u | f.flags);
        EXPECT_EQ(received.bytes, frame);
    }
    model.faults().writeback_status = 0;
    // A small packet hands up its header, cut to the caller's room.
    model.faults().writeback_small_packet = true;
    model.faults().writeback_header_length = 42;
    Send(frame);
    Received small = Receive(handle);
    ASSERT_EQ(small.status, 0u);
    EXPECT_EQ(small.bytes, std::vector<uint8_t>(frame.begin(), frame.begin() + 42));
    model.faults().writeback_header_length = 1000;
    Send(frame);
    small = Receive(handle, 0, 60);
    ASSERT_EQ(small.status, 0u);
    EXPECT_EQ(small.bytes.size(), 60u);
    model.faults() = {};
    // No descriptor to take the frame: dropped and counted.
    model.rings().faults().no_receive_descriptors = true;
    Send(frame);
    EXPECT_EQ(Receive(handle).status, 0xC86A2014u);
    EXPECT_EQ(model.reg(0x400B), 1u);
    EXPECT_EQ(model.reg(0x3807), 1u);
    EXPECT_EQ(model.reg(0x400A), 8u);
}

} // namespace
} // namespace switch_receive_test
