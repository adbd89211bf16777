// The packet-buffer tests on the second generation's buffers: memory shorts
// and ECC pass on the board, two shorted bits fail the first, ECC controls
// the board ignores fail the second.
#include "family_tengig_fixture.h"

namespace family_tengig_test {
namespace {

class TengigFifoTest : public TengigFamilyTest {
  protected:
    // The second generation's board with the adapter's buffer sizes cut to
    // 64 bytes of receive and 64 of transmit buffer. A walk called on the
    // adapter as it stands covers only those; the library's public tests
    // reset the adapter first, and the reset gives back the chip's whole
    // buffers (0x80000 and 0x28000 bytes), so they walk all of them.
    BREV_ADAPTER_NODE* OpenSmall(uint16_t device = 0x10F8) {
        BREV_ADAPTER_NODE* node = OpenNode(device, kToolFlags);
        if (node != nullptr) {
            Interface(node->AdapterHandle)->RxFifoSize = 64;
            Interface(node->AdapterHandle)->TxFifoSize = 64;
        }
        return node;
    }
};

TEST_F(TengigFifoTest, MemoryShortsAndEccPass) {
    BREV_ADAPTER_NODE* node = OpenSmall();
    ASSERT_NE(node, nullptr);
    ASSERT_EQ(HuxGetFifoSize(node->AdapterHandle), 128u);
    EXPECT_EQ(BrevTestMemoryShorts(node, &stop), 0u);
    EXPECT_EQ(_BrevQuorinTestEcc(node, &stop), 0u);
    // The ECC test leaves both controls clear and the last dword it wrote.
    EXPECT_EQ(board_->registers().get(0x3F70), 0u);
    EXPECT_EQ(board_->registers().get(0xCF70), 0u);
    EXPECT_EQ(board_->memories().fifo_dword(true, 64 - 32), 1u);
}

TEST_F(TengigFifoTest, ShortedBitsFailTheMemoryShortsTest) {
    BREV_ADAPTER_NODE* node = OpenSmall();
    ASSERT_NE(node, nullptr);
    board_->faults().diag.shorted_bits = 0x00000110; // bits 4 and 8
    EXPECT_EQ(_BrevQuorinTestMemoryShorts(node, &stop), 0xC86B8009u);
}

TEST_F(TengigFifoTest, IgnoredEccControlsFailTheEccTest) {
    BREV_ADAPTER_NODE* node = OpenSmall();
    ASSERT_NE(node, nullptr);
    board_->faults().diag.ecc_ignored = true;
    EXPECT_EQ(_BrevQuorinTestEcc(node, &stop), 0xC86B8009u);
}

TEST_F(TengigFifoTest, NoBufferAndTheFirstGenerationPassWithoutAccess) {
    BREV_ADAPTER_NODE* node = OpenNode(0x10C6, kToolFlags);
    ASSERT_NE(node, nullptr);
    board_->faults().diag.ecc_ignored = true;
    // The first generation has no ECC check.
    EXPECT_EQ(_BrevQuorinTestEcc(node, &stop), 0u);
    // Below one dword of buffer nothing is walked.
    Interface(node->AdapterHandle)->RxFifoSize = 3;
    Interface(node->AdapterHandle)->TxFifoSize = 0;
    board_->faults().diag.shorted_bits = 0x3;
    const uint64_t writes = board_->registers().writes();
    EXPECT_EQ(_BrevQuorinTestMemoryShorts(node, &stop), 0u);
    EXPECT_EQ(board_->registers().writes(), writes);
}

// The whole FIFO test: the generic pattern walk, memory shorts and ECC in
// turn, through the framework's operation.
TEST_F(TengigFifoTest, TheFifoTestRunsAllThreeWalks) {
    BREV_ADAPTER_NODE* node = OpenSmall();
    ASSERT_NE(node, nullptr);
    EXPECT_EQ(BrevTestFifo(node, &stop), 0u);
    // The ECC walk ran last: its final write stands.
    EXPECT_EQ(board_->memories().fifo_dword(true, 64 - 32), 1u);
}

TEST_F(TengigFifoTest, TheFifoTestStopsAtTheFirstFailingWalk) {
    BREV_ADAPTER_NODE* node = OpenSmall();
    ASSERT_NE(node, nullptr);
    // Patterns and walking nibbles pass; only the ECC walk sees the fault.
    board_->faults().diag.ecc_ignored = true;
    EXPECT_EQ(BrevTestFifo(node, &stop), 0xC86B8009u);
    board_->faults().diag.ecc_ignored = false;
    // Shorted bits fail an earlier walk, and the ECC walk never runs.
    board_->faults().diag.shorted_bits = 0x00000110;
    (void)HuxWriteMacRegister32(node->AdapterHandle, 0x3F70, 1);
    EXPECT_EQ(_BrevQuorinTestFifo(node, &stop), 0xC86B8009u);
    EXPECT_EQ(board_->registers().get(0x3F70), 1u);
}

} // namespace
} // namespace family_tengig_test
