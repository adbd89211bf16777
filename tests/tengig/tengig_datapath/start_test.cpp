// The start of a 10-gigabit adapter opened for transmit and receive: the
// pool, rings and registers it programs, the queues that appear on first
// selection; release stops, resets and gives every DMA block back.
#include "datapath_fixture.h"

namespace tengig_test {
namespace {

TEST_F(TengigDataPathTest, StartProgramsRingsAndDefaults) {
    HUX_ADAPTER_HANDLE handle = OpenStarted();
    ASSERT_NE(handle, nullptr);
    HUX_QUORIN_INTERFACE* quorin = Interface(handle);
    EXPECT_EQ(handle->TxControl.Count, 128u); // one buffer per queue, at least 64
    EXPECT_EQ(handle->TxControl.Size, 0x4000u);
    EXPECT_FALSE(quorin->Shared.adapter_stopped);

    // Receive queue 0: 64 descriptors, head 0, tail 63, 16 KiB buffers.
    EXPECT_EQ(quorin->RxControl[0].RxDescCount, 64u);
    EXPECT_EQ(Reg(RxReg(0, 0x08)), 0x400u);
    EXPECT_EQ(Reg(RxReg(0, 0x10)), 0u);
    EXPECT_EQ(Reg(RxReg(0, 0x18)), 63u);
    EXPECT_EQ(Reg(RxReg(0, 0x00)), static_cast<uint32_t>(quorin->RxControl[0].RxDescPhysical));
    EXPECT_EQ(Reg(sim::TengigDataPath::srrctl(0)) & 0x0600003Fu, 0x10u);
    EXPECT_NE(Reg(RxReg(0, 0x28)) & (1u << 25), 0u);
    EXPECT_EQ(quorin->RxControl[1].RxDescVirtual, nullptr);
    // Transmit rings: 32 for queue 0, 8 for the others, none enabled yet.
    EXPECT_EQ(quorin->TxControl[0].TxDescCount, 32u);
    EXPECT_EQ(Reg(TxReg(0, 0x08)), 0x200u);
    for (unsigned q : {1u, 63u, 127u}) {
        EXPECT_EQ(quorin->TxControl[q].TxDescCount, 8u) << q;
        EXPECT_EQ(Reg(TxReg(q, 0x08)), 0x80u) << q;
    }
    // Accept everything, frames up to the buffer size, padding, packet
    // buffers of one receive and one transmit split.
    EXPECT_EQ(Reg(Board::kFctrl) & 0x702u, 0x702u);
    EXPECT_EQ(Reg(Board::kMaxFrs) >> 16, 0x4004u);
    EXPECT_EQ(Reg(Board::kHlreg0) & 0x404u, 0x404u);
    EXPECT_EQ(Reg(Board::kRxPbSize), 0x80000u);
    EXPECT_EQ(Reg(0x0CC00), 0x28000u);
    EXPECT_EQ(Reg(0x0F000) & 0x19000000u, 0x19000000u);
    // The driver-loaded bit.
    EXPECT_NE(Reg(0x00018) & 0x10000000u, 0u);

    // Receive queue 5 gets its ring of 8 when it is first selected.
    EXPECT_EQ(HuxSetCurrentRxQueue(handle, 5), 0u);
    EXPECT_EQ(quorin->RxControl[5].RxDescCount, 8u);
    EXPECT_EQ(Reg(RxReg(5, 0x18)), 7u);
    EXPECT_EQ(HuxSetCurrentRxQueue(handle, 128), 0xC86A2001u);
    // A transmit queue out of range answers 1 and leaves the current queue.
    EXPECT_EQ(HuxSetCurrentTxQueue(handle, 3), 0u);
    EXPECT_EQ(HuxSetCurrentTxQueue(handle, 128), 1u);
    EXPECT_EQ(quorin->CurrentTxQueue, 3u);
    EXPECT_NE(Reg(TxReg(3, 0x28)) & (1u << 25), 0u);
    ExpectNoDmaFault();
}

TEST_F(TengigDataPathTest, ReleaseStopsResetsAndFreesEverything) {
    board_ = AddBoard(kBoard);
    StartWithDriver();
    const size_t before = driver->live_allocations();
    HUX_ADAPTER_HANDLE handle = OpenBoard(kTxRxFlags);
    ASSERT_NE(handle, nullptr);
    ASSERT_EQ(HuxStartAdapter(handle), 0u);
    EnableUnits(handle);
    EXPECT_GT(driver->live_allocations(), before);
    const uint64_t resets = board_->counters().device_resets + board_->counters().link_resets;
    EXPECT_EQ(HuxReleaseAdapter(handle), 0u);
    EXPECT_GT(board_->counters().device_resets + board_->counters().link_resets, resets);
    EXPECT_EQ(driver->live_allocations(), before);
    EXPECT_EQ(Reg(0x00018) & 0x10000000u, 0u);
    // The receive unit is off: nothing reaches the freed rings.
    EXPECT_EQ(Reg(Board::kRxCtrl) & 0x1u, 0u);
}

TEST_F(TengigDataPathTest, AFailedRingAllocationLeavesTheQueueWithoutRing) {
    HUX_ADAPTER_HANDLE handle = OpenStarted();
    ASSERT_NE(handle, nullptr);
    // An allocation tries every free row of the DMA table before it gives up.
    driver->dma_failures = static_cast<int>(HUX_MEMORY_TABLE_ROWS);
    EXPECT_EQ(HuxSetCurrentRxQueue(handle, 7), 0xC86A2013u);
    driver->dma_failures = 0;
    const QUORIN_RX_CONTROL_STRUCT& rx = Interface(handle)->RxControl[7];
    EXPECT_EQ(rx.RxDescVirtual, nullptr);
    EXPECT_EQ(rx.RxDescPhysical, 0u);
    EXPECT_EQ(rx.RxBuffersVirtual, nullptr);
    // Nothing was programmed for it.
    EXPECT_EQ(Reg(RxReg(7, 0x08)), 0u);
    // Selected again, it gets its ring.
    EXPECT_EQ(HuxSetCurrentRxQueue(handle, 7), 0u);
    EXPECT_NE(rx.RxDescVirtual, nullptr);
}

} // namespace
} // namespace tengig_test
