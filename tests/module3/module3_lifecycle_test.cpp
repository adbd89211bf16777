// Start, stop, reset and the flash-size rule of an opened 10-gigabit
// adapter on the simulated board.
#include "module3_fixture.h"

#include "module3/chip/quorin_api.h"

namespace module3_test {
namespace {

using namespace hux_quorin;

class Module3LifecycleTest : public Module3BoardTest {};

TEST_F(Module3LifecycleTest, StartStopAndReset) {
    HUX_ADAPTER_HANDLE handle = OpenBoard();
    ASSERT_NE(handle, nullptr);
    HUX_QUORIN_INTERFACE* quorin = Interface(handle);
    quorin_hw& hw = quorin->Shared;

    ASSERT_TRUE(hw.adapter_stopped);
    ASSERT_EQ(HuxStartAdapter(handle), 0u);
    EXPECT_FALSE(hw.adapter_stopped);
    // A running adapter is not started again.
    const uint64_t resets = board->counters().device_resets;
    EXPECT_EQ(HuxStartAdapter(handle), 0u);
    EXPECT_EQ(board->counters().device_resets, resets);

    EXPECT_EQ(HuxStopAdapter(handle), 0u);
    EXPECT_TRUE(hw.adapter_stopped);

    quorin->CurrentTxQueue = 5;
    quorin->TxFifoCfg = QUORIN_TX_8_FIFO;
    handle->AdapterInitialized = TRUE;
    handle->OffloadInfo.EnabledOffload = 0;
    const uint64_t link_resets = board->counters().link_resets;
    EXPECT_EQ(HuxResetAdapter(handle), 0u);
    // The second generation resets its link first; the chip layer's full
    // reset is a link reset too.
    EXPECT_GE(board->counters().link_resets - link_resets, 2u);
    EXPECT_EQ(quorin->CurrentTxQueue, 0u);
    EXPECT_EQ(quorin->TxFifoCfg, QUORIN_TX_SINGLE_FIFO);
    EXPECT_EQ(quorin->RxFifoSize, 0x80000u);
    EXPECT_EQ(quorin->TxFifoSize, 0x28000u);
    EXPECT_EQ(handle->OffloadInfo.EnabledOffload, 0x50u);
    EXPECT_FALSE(handle->AdapterInitialized);
    EXPECT_FALSE(hw.phy.reset_if_overtemp);
    EXPECT_TRUE(hw.force_full_reset);
    EXPECT_FALSE(hw.adapter_stopped); // started again
    EXPECT_EQ(handle->LinkSettings.LoopbackMode, HUX_LOOPBACK_MODE_NONE);
    // No driver-loaded bit without transmit/receive set-up.
    EXPECT_EQ(board->registers().read(0x00018) & 0x10000000u, 0u);

    EXPECT_EQ(_HuxQuorinStartAdapter(nullptr), kHandleInvalid);
    EXPECT_EQ(_HuxQuorinStopAdapter(nullptr), kHandleInvalid);
    EXPECT_EQ(_HuxQuorinResetAdapter(nullptr), kHandleInvalid);
    EXPECT_EQ(HuxReleaseAdapter(handle), 0u);
}

TEST_F(Module3LifecycleTest, FlashSizeTheNvmConfigures) {
    // Word 6 points at a block whose word 7 holds the flash-size field.
    board->nvm()[0x06] = 0x0300;
    board->nvm()[0x0307] = 0x0300; // field 3: 512 KB, bit 13 clear
    sim::TengigNvmFixChecksum(board->nvm());
    HUX_ADAPTER_HANDLE handle = OpenBoard();
    EXPECT_EQ(_HuxIQuorinGetEepromFlashSize(handle), 0x80000u - 0x20000u);
    board->nvm()[0x0307] = 0x2300; // bit 13 set: the whole window
    EXPECT_EQ(_HuxIQuorinGetEepromFlashSize(handle), 0x80000u);
    board->nvm()[0x0307] = 0x0100; // 128 KB: nothing taken off
    EXPECT_EQ(_HuxIQuorinGetEepromFlashSize(handle), 0x20000u);
    // A wrong checksum gives the smallest window.
    board->nvm()[0x3F] = static_cast<uint16_t>(board->nvm()[0x3F] + 1);
    EXPECT_EQ(_HuxIQuorinGetEepromFlashSize(handle), 0x10000u);
}

} // namespace
} // namespace module3_test
