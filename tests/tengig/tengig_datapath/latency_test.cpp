// A board whose transmit completion comes a while after the tail write, in
// virtual time: confirmation polls wait for it, a confirmation that gives up
// sooner answers "never completed", and the frame still goes out when the
// time has passed.
#include "datapath_fixture.h"

namespace tengig_test {
namespace {

class LatencyTest : public TengigDataPathTest {};

TEST_F(LatencyTest, ConfirmationWaitsForTheCompletion) {
    HUX_ADAPTER_HANDLE handle = OpenStarted();
    ASSERT_NE(handle, nullptr);
    EnableUnits(handle);
    MacLoopback(handle);
    board_->data_path().set_tx_completion_latency_ns(300000); // 300 us
    std::vector<uint8_t> frame = Frame(128, Station(), 3);

    const uint64_t start = host.now_ns();
    ASSERT_EQ(HuxTransmitDataOnQueueAndConfirm(handle, 0, frame.data(), 128, 1000, nullptr), 0u);
    EXPECT_GE(host.now_ns() - start, 300000u) << "the poll waited for the completion";
    EXPECT_EQ(Receive(handle).bytes, frame);

    // Right after the tail write nothing has happened yet.
    ASSERT_EQ(HuxTransmitDataOnQueue(handle, 0, frame.data(), 128, nullptr), 0u);
    const uint32_t head = Reg(TxReg(0, 0x10));
    EXPECT_NE(head, Reg(TxReg(0, 0x18)));
    EXPECT_EQ(host.scheduled_events(), 1u);
    HuxDelayMicroseconds(400);
    EXPECT_EQ(Reg(TxReg(0, 0x10)), Reg(TxReg(0, 0x18)));
    EXPECT_EQ(Receive(handle).bytes, frame);

    // A confirmation that gives up before the completion.
    EXPECT_EQ(HuxTransmitDataOnQueueAndConfirm(handle, 0, frame.data(), 128, 10, nullptr), 0xC86A2024u);
    HuxDelayMicroseconds(400);
    EXPECT_EQ(Receive(handle).bytes, frame) << "the frame went out late";
    ExpectNoDmaFault();
}

} // namespace
} // namespace tengig_test
