// Faults of the 10-gigabit board's data path: an enable bit that never
// comes up, and bus mastering switched off under a running queue (the
// refusal is counted with its address and stops the queue until its ring
// is programmed again).
#include <vector>

#include "datapath_fixture.h"

namespace tengig_test {
namespace {

TEST_F(TengigDataPathTest, AnEnableThatNeverComesUp) {
    HUX_ADAPTER_HANDLE handle = OpenStarted();
    ASSERT_NE(handle, nullptr);
    EnableUnits(handle);
    MacLoopback(handle);
    board_->faults().queue_enable_stuck = true;
    EXPECT_FALSE(HuxIsQueueEnabled(handle, 0, TRUE));
    EXPECT_FALSE(HuxIsQueueEnabled(handle, 0, FALSE));
    const std::vector<uint8_t> frame = Frame(100, Station(), 2);
    EXPECT_EQ(HuxTransmitDataOnQueueAndConfirm(handle, 0, const_cast<uint8_t*>(frame.data()), 100, 20, nullptr),
              0xC86A2024u);
    EXPECT_EQ(board_->rings().counters().tx_packets, 0u);
    // Once the bit comes up the waiting frame goes.
    board_->faults().queue_enable_stuck = false;
    ASSERT_EQ(HuxSetCurrentTxQueue(handle, 0), 0u);
    ASSERT_EQ(HuxWriteMacRegister32(handle, TxReg(0, 0x28), Reg(TxReg(0, 0x28)) | (1u << 25)), 0u);
    EXPECT_EQ(board_->rings().counters().tx_packets, 1u);
    EXPECT_EQ(Receive(handle).bytes, frame);
}

TEST_F(TengigDataPathTest, BusMasteringOffStopsTheQueue) {
    HUX_ADAPTER_HANDLE handle = OpenStarted();
    ASSERT_NE(handle, nullptr);
    EnableUnits(handle);
    MacLoopback(handle);
    sim::PciFunction* function = bus->find(kBoard);
    ASSERT_NE(function, nullptr);
    function->poke16(4, static_cast<uint16_t>(function->peek16(4) & ~0x4u));
    const std::vector<uint8_t> frame = Frame(100, Station(), 3);
    EXPECT_EQ(HuxTransmitDataOnQueueAndConfirm(handle, 0, const_cast<uint8_t*>(frame.data()), 100, 20, nullptr),
              0xC86A2024u);
    ASSERT_FALSE(board_->dma().refusals().empty());
    EXPECT_EQ(board_->dma().refusals().front().why, sim::DmaPort::Refusal::BusMasterOff);
    EXPECT_EQ(board_->dma().refusals().front().physical, Interface(handle)->TxControl[0].TxDescPhysical);
    EXPECT_TRUE(board_->rings().stopped(true, 0));
    // Mastering back on and the ring programmed again: the queue runs.
    function->poke16(4, static_cast<uint16_t>(function->peek16(4) | 0x4u));
    board_->dma().clear_refusals();
    ASSERT_EQ(_HuxQuorinSetupTransmitStructuresPerQueue(handle, &Interface(handle)->TxControl[0], 0), 0u);
    EXPECT_FALSE(board_->rings().stopped(true, 0));
    ASSERT_EQ(HuxTransmitDataOnQueueAndConfirm(handle, 0, const_cast<uint8_t*>(frame.data()), 100, 20, nullptr), 0u);
    EXPECT_EQ(Receive(handle).bytes, frame);
    EXPECT_TRUE(board_->dma().refusals().empty());
    EXPECT_EQ(board_->rings().counters().refusals, 1u);
}

} // namespace
} // namespace tengig_test
