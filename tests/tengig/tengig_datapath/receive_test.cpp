// Receiving on the 10-gigabit board: flags from injected frames in both
// descriptor formats, waiting-frame counts by both methods, a full ring,
// a caller without room, ring sizes and moves, and a packet buffer that
// holds nothing.
#include <vector>

#include "datapath_fixture.h"

namespace tengig_test {
namespace {

class ReceiveTest : public TengigDataPathTest {
  protected:
    void SetUp() override {
        TengigDataPathTest::SetUp();
        handle = OpenStarted();
        ASSERT_NE(handle, nullptr);
        EnableUnits(handle);
        board_->wire().hold();
    }
    QUORIN_RX_CONTROL_STRUCT& Rx(unsigned q = 0) { return Interface(handle)->RxControl[q]; }
    HUX_ADAPTER_HANDLE handle = nullptr;
};

// A frame with an 802.1Q tag after the addresses.
std::vector<uint8_t> Tagged(std::vector<uint8_t> frame, uint16_t tag) {
    const uint8_t bytes[4] = {0x81, 0x00, static_cast<uint8_t>(tag >> 8), static_cast<uint8_t>(tag)};
    frame.insert(frame.begin() + 12, bytes, bytes + 4);
    return frame;
}

TEST_F(ReceiveTest, FlagsOfInjectedFrames) {
    const std::vector<uint8_t> frame = Frame(100, Station(), 5);
    for (HUX_DESCRIPTOR_TYPE type : {HUX_DESC_LEGACY, HUX_DESC_ADVANCED}) {
        SCOPED_TRACE(type);
        ASSERT_EQ(HuxSetRxDescriptorType(handle, type), 0u);
        // A CRC error, kept because bad frames are stored.
        board_->wire().inject(frame, {true, false});
        Received received = Receive(handle);
        ASSERT_EQ(received.status, 0u);
        EXPECT_EQ(received.flags, 0x3u);
        EXPECT_EQ(received.bytes, frame);
        // A tagged frame on a queue that strips tags: the tag in bits 16-31
        // of a legacy write-back's flags.
        ASSERT_EQ(HuxWriteMacRegister32(handle, RxReg(0, 0x28), Reg(RxReg(0, 0x28)) | 0x40000000u), 0u);
        board_->wire().inject(Tagged(frame, 0x0064));
        received = Receive(handle);
        ASSERT_EQ(received.status, 0u);
        EXPECT_EQ(received.flags, type == HUX_DESC_LEGACY ? 0x00640001u : 0x1u);
        EXPECT_EQ(received.bytes, frame);
        EXPECT_EQ(_HuxQuorinDescDword(&received.descriptor, type == HUX_DESC_LEGACY ? 3 : 2) & 0x8u, 0x8u);
        ASSERT_EQ(HuxWriteMacRegister32(handle, RxReg(0, 0x28), Reg(RxReg(0, 0x28)) & ~0x40000000u), 0u);
        // Nothing more: resource unavailable, and the index stays.
        const UINT32 index = Rx().RxDescTailIndex;
        EXPECT_EQ(Receive(handle).status, 0xC86A2014u);
        EXPECT_EQ(Rx().RxDescTailIndex, index);
    }
    // Bad frames not stored are dropped.
    ASSERT_EQ(HuxWriteMacRegister32(handle, Board::kFctrl, Reg(Board::kFctrl) & ~0x2u), 0u);
    board_->wire().inject(frame, {true, false});
    EXPECT_EQ(Receive(handle).status, 0xC86A2014u);
    EXPECT_EQ(HuxGetHwStatFailures(handle), 3u);
    ExpectNoDmaFault();
}

TEST_F(ReceiveTest, WaitingFramesByBothMethods) {
    for (int i = 0; i < 5; ++i)
        board_->wire().inject(Frame(80, Station(), static_cast<uint8_t>(i)));
    UINT32 waiting = 0;
    ASSERT_EQ(HuxGetReceiveResourceCountOnQueue(handle, 0, &waiting), 0u);
    EXPECT_EQ(waiting, 5u);
    EXPECT_EQ(Rx().RxDescDoneCount, 5u);
    // Head/tail math on the registers: head 10, tail 63 of 64 give 11.
    ASSERT_EQ(HuxSetResourceCalculationMethod(handle, HUX_RESOURCE_HEAD_TAIL_MATH, FALSE), 0u);
    board_->registers().set(RxReg(0, 0x10), 10);
    ASSERT_EQ(HuxGetReceiveResourceCountOnQueue(handle, 0, &waiting), 0u);
    EXPECT_EQ(waiting, 11u);
    EXPECT_EQ(HuxGetReceiveResourceCountOnQueue(handle, 0, nullptr), 1u);
}

TEST_F(ReceiveTest, ACallerWithoutRoomStillGivesTheDescriptorBack) {
    board_->wire().inject(Frame(80, Station()));
    std::vector<uint8_t> data(16, 0xEE);
    UINT32 length = 0;
    UINT32 flags = 0;
    ASSERT_EQ(HuxReceiveDataOnQueue(handle, 0, data.data(), &length, &flags), 0u);
    EXPECT_EQ(length, 0u);
    EXPECT_EQ(data, std::vector<uint8_t>(16, 0xEE));
    EXPECT_EQ(flags, 0x1u);
    EXPECT_EQ(Rx().RxDescTailIndex, 1u);
    EXPECT_EQ(Reg(RxReg(0, 0x18)), 0u);
    // The stored image is the write-back.
    EXPECT_EQ(static_cast<HUX_GENERIC_DESCRIPTOR*>(Rx().RxDescStored)[0].HighPart & 0xFFFFu, 80u);
}

TEST_F(ReceiveTest, AFullRingDropsAndCounts) {
    board_->faults().rx_ring_full = true;
    board_->wire().inject(Frame(80, Station()));
    EXPECT_EQ(Receive(handle).status, 0xC86A2014u);
    EXPECT_EQ(board_->counters().frames_no_descriptor, 1u);
    EXPECT_EQ(board_->registers().read(0x03FC0), 1u); // no buffer
    board_->faults().rx_ring_full = false;
    // A ring the hardware has filled: 63 frames fit, the 64th finds no room.
    for (int i = 0; i < 64; ++i)
        board_->wire().inject(Frame(80, Station(), static_cast<uint8_t>(i)));
    EXPECT_EQ(board_->counters().frames_received, 63u);
    EXPECT_EQ(board_->counters().frames_no_descriptor, 2u);
}

TEST_F(ReceiveTest, RingSizesMovesAndFormats) {
    // An amount of 10 gives 16 descriptors and 16 buffers.
    ASSERT_EQ(_HuxQuorinAllocateReceiveResourcesPerQueue(handle, 10, nullptr, 9), 0u);
    EXPECT_EQ(Rx(9).RxDescCount, 16u);
    EXPECT_EQ(Rx(9).RxNumBuffers, 16u);
    // Allocating again keeps the ring.
    void* ring = Rx(9).RxDescVirtual;
    ASSERT_EQ(_HuxQuorinAllocateReceiveResourcesPerQueue(handle, 40, nullptr, 9), 0u);
    EXPECT_EQ(Rx(9).RxDescVirtual, ring);
    // A move onto a queue that has a ring is refused and changes nothing.
    EXPECT_EQ(HuxMoveAndSetupRxResourcesToQueue(handle, 9, 0), 0xC86A2001u);
    EXPECT_NE(Rx(0).RxDescVirtual, nullptr);
    // Queue 9's ring moves to queue 70 (the second register block), which
    // then takes frames.
    ASSERT_EQ(HuxMoveAndSetupRxResourcesToQueue(handle, 70, 9), 0u);
    EXPECT_EQ(Rx(9).RxDescVirtual, nullptr);
    EXPECT_EQ(Rx(70).RxDescVirtual, ring);
    EXPECT_EQ(Interface(handle)->CurrentRxQueue, 70u);
    EXPECT_EQ(Reg(RxReg(70, 0x08)), 16u * 16u);
    EXPECT_EQ(Reg(RxReg(70, 0x18)), 15u);
    EXPECT_EQ(RxReg(70, 0), 0x0C000u + 0x40u * 70);
    // Setting the type a queue already has rewrites nothing.
    board_->registers().log_writes(true);
    ASSERT_EQ(HuxSetRxDescriptorType(handle, HUX_DESC_LEGACY), 0u);
    EXPECT_TRUE(board_->registers().values_written(RxReg(0, 0x18)).empty());
    EXPECT_EQ(HuxSetRxDescriptorType(handle, static_cast<HUX_DESCRIPTOR_TYPE>(2)), 1u);
}

TEST_F(ReceiveTest, APacketBufferOfSizeZeroTakesNoFrame) {
    ASSERT_EQ(HuxWriteMacRegister32(handle, Board::kRxPbSize, 0), 0u);
    board_->wire().inject(Frame(80, Station()));
    EXPECT_EQ(Receive(handle).status, 0xC86A2014u);
    EXPECT_EQ(board_->counters().frames_received, 0u);
}

} // namespace
} // namespace tengig_test
