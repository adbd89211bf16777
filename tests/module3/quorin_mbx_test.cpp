// The PF/VF mailbox: the PF side against the board's mailbox registers, the
// VF side's read-to-clear bits, the posted pair and the dispatchers' checks.
#include "quorin_fixture.h"
#include "module3/chip/quorin_mbx.h"

namespace quorin_test {
namespace {

// Runs init_params after the shared code so that the mailbox size, timeout and counters are set
// before each test. The tests then act as the other side by writing the mailbox registers
// directly.
class QuorinMbxTest : public QuorinBoardTest {
  protected:
    void SetUp() override {
        QuorinBoardTest::SetUp();
        MakeBoard();
        hw.phy.smart_speed = quorin_smart_speed_off;
        ASSERT_EQ(InitSharedCode(), QUORIN_SUCCESS);
        hw.mbx.ops.init_params(&hw);
    }
    UINT32 R(UINT32 offset) { return board->registers().read(offset); }
    void W(UINT32 offset, UINT32 value) { board->registers().set(offset, value); }
};

TEST_F(QuorinMbxTest, PfParameters) {
    EXPECT_EQ(hw.mbx.size, 16);
    // A zero timeout makes the posted operations refuse to run until a caller sets one, as a later
    // test checks.
    EXPECT_EQ(hw.mbx.timeout, 0u);
    EXPECT_EQ(hw.mbx.ops.write, &quorin_write_mbx_pf);
    EXPECT_EQ(hw.mbx.ops.check_for_rst, &quorin_check_for_rst_pf);
    // Other MAC types are left alone.
    quorin_hw vf{};
    // The zeroed structure stays at size 0, which shows that the PF set-up skips a VF type.
    vf.mac.type = quorin_mac_halbrine_vf;
    quorin_init_mbx_params_pf(&vf);
    EXPECT_EQ(vf.mbx.size, 0);
}

TEST_F(QuorinMbxTest, PfWriteAndRead) {
    // Requests use the low half and acknowledges the high half, one bit per VF: bits 0 and 2, and
    // 16 and 18. Writing to VF 2 first clears its stale pair and counts both, which explains the
    // reqs and acks of 1.
    W(0x00710, 0x00050005); // VF 0 and 2: a request and an acknowledge pending
    UINT32 message[3] = {0x00000001, 0x11223344, 0x55667788};
    ASSERT_EQ(quorin_write_mbx(&hw, message, 3, 2), QUORIN_SUCCESS);
    // Each VF has a 64-byte buffer of 16 words, so word 1 of VF 2 is at 0x13084.
    EXPECT_EQ(R(0x13000 + 64 * 2 + 4), 0x11223344u);
    EXPECT_EQ(R(0x04B00 + 8), 0x1u);    // sent
    EXPECT_EQ(R(0x00710), 0x00010001u); // VF 2's pending bits cleared
    EXPECT_EQ(hw.mbx.stats.msgs_tx, 1u);
    EXPECT_EQ(hw.mbx.stats.reqs, 1u);
    EXPECT_EQ(hw.mbx.stats.acks, 1u);

    W(0x13000 + 64 * 2, 0xCAFE0006);
    UINT32 reply[16] = {};
    ASSERT_EQ(quorin_read_mbx(&hw, reply, 17, 2), QUORIN_SUCCESS); // cut to 16 words
    EXPECT_EQ(reply[0], 0xCAFE0006u);
    EXPECT_EQ(R(0x04B00 + 8), 0x2u); // acknowledged
    EXPECT_EQ(hw.mbx.stats.msgs_rx, 1u);

    UINT32 big[17] = {};
    // An oversized write is refused, unlike the read above, because cutting it would send a
    // partial message. The counter shows that no register was written.
    const UINT32 writes = board->registers().writes();
    EXPECT_EQ(quorin_write_mbx(&hw, big, 17, 0), QUORIN_ERR_MBX);
    EXPECT_EQ(board->registers().writes(), writes);

    // VF 20 lives in the second cause register.
    W(0x00714, 1u << (16 + 4));
    // VF 20 is bit 20 - 16 = 4 of this register, in the acknowledge half. A successful check
    // clears the bit, so the second one fails.
    EXPECT_EQ(quorin_check_for_ack(&hw, 20), QUORIN_SUCCESS);
    EXPECT_EQ(quorin_check_for_ack(&hw, 20), QUORIN_ERR_MBX);
    EXPECT_EQ(quorin_check_for_msg(&hw, 20), QUORIN_ERR_MBX);
}

TEST_F(QuorinMbxTest, PfResetEvents) {
    // One reset bit per VF and 32 VFs per register: VF 3 is bit 3 here, and VF 32 is bit 0 of the
    // second register.
    W(0x00600, 1u << 3);
    W(0x001C0, 1u << 0);
    EXPECT_EQ(quorin_check_for_rst(&hw, 3), QUORIN_SUCCESS);
    EXPECT_EQ(R(0x00600), 0u);
    EXPECT_EQ(quorin_check_for_rst(&hw, 3), QUORIN_ERR_MBX);
    EXPECT_EQ(quorin_check_for_rst(&hw, 32), QUORIN_SUCCESS); // 0x1C0 bit 0, cleared in 0x704
    EXPECT_EQ(R(0x001C0), 0u);
    EXPECT_EQ(hw.mbx.stats.rsts, 2u);
    // This type reads the second register at 0x704 instead of 0x1C0.
    hw.mac.type = quorin_mac_Pendrow;
    W(0x00704, 1u << 1);
    EXPECT_EQ(quorin_check_for_rst(&hw, 33), QUORIN_SUCCESS);
    hw.mac.type = quorin_mac_gesmaroEB;
    EXPECT_EQ(quorin_check_for_rst(&hw, 33), QUORIN_ERR_MBX);
}

TEST_F(QuorinMbxTest, PostedOperationsNeedATimeout) {
    UINT32 message[2] = {1, 2};
    EXPECT_EQ(quorin_write_posted_mbx(&hw, message, 2, 0), QUORIN_ERR_MBX);
    EXPECT_EQ(quorin_read_posted_mbx(&hw, message, 2, 0), QUORIN_ERR_MBX);
    EXPECT_EQ(hw.mbx.stats.msgs_tx, 0u);

    // Five tries 1000 microseconds apart bound the wait for a message that never comes.
    hw.mbx.timeout = 5;
    hw.mbx.usec_delay = 1000;
    const UINT64 start = NowMs();
    EXPECT_EQ(quorin_read_posted_mbx(&hw, message, 2, 1), QUORIN_ERR_MBX);
    EXPECT_GE(NowMs() - start, 4u); // five checks, four waits
    EXPECT_LT(NowMs() - start, 6u);

    // The VF acknowledges during the wait.
    board->registers().on_read(0x00710, [](uint32_t, uint32_t stored) { return stored | 0x00020000u; });
    // The hook adds VF 1's acknowledge, bit 17, to each read. It therefore survives the clearing
    // of old bits that the write does before sending. The next hook does the same with bit 1, the
    // request.
    ASSERT_EQ(quorin_write_posted_mbx(&hw, message, 2, 1), QUORIN_SUCCESS);
    board->registers().on_read(0x00710, [](uint32_t, uint32_t stored) { return stored | 0x00000002u; });
    ASSERT_EQ(quorin_read_posted_mbx(&hw, message, 2, 1), QUORIN_SUCCESS);
}

TEST_F(QuorinMbxTest, VfSideKeepsReadToClearBits) {
    quorin_hw vf{};
    // Shares the PF's back pointer so that both structures reach the same board registers.
    vf.back = hw.back;
    vf.mvals = quorin_mvals_base;
    vf.mac.type = quorin_mac_halbrine_vf;
    quorin_init_mbx_params_vf(&vf);
    EXPECT_EQ(vf.mbx.usec_delay, 500u);
    // The VF mailbox register clears bits 4, 5 and 7 when read.
    board->registers().on_read(0x002FC, [this](uint32_t offset, uint32_t stored) {
        // Stores the value without 0xB0, which is bits 4, 5 and 7, but returns it as it was, so
        // each bit can be read only once.
        board->registers().set(offset, stored & ~0xB0u);
        return stored;
    });
    W(0x002FC, 0x90); // PF message and reset done
    EXPECT_EQ(quorin_check_for_msg(&vf, 0), QUORIN_SUCCESS);
    EXPECT_EQ(quorin_check_for_msg(&vf, 0), QUORIN_ERR_MBX);
    // The message check already read the register and wiped the reset bit there. The driver keeps
    // the bits it has read, and each check consumes only its own.
    EXPECT_EQ(quorin_check_for_rst(&vf, 0), QUORIN_SUCCESS); // seen earlier, not lost
    EXPECT_EQ(quorin_check_for_rst(&vf, 0), QUORIN_ERR_MBX);

    UINT32 message[2] = {0x00000002, 0x12345678};
    ASSERT_EQ(quorin_write_mbx(&vf, message, 2, 0), QUORIN_SUCCESS);
    EXPECT_EQ(R(0x00204), 0x12345678u);
    // Bit 0 tells the PF that a message is waiting, and bit 1, checked after the read,
    // acknowledges one. Both directions share a buffer, so the VF reads back its own message.
    EXPECT_EQ(R(0x002FC) & 0x1u, 0x1u);
    ASSERT_EQ(quorin_read_mbx(&vf, message, 2, 0), QUORIN_SUCCESS);
    EXPECT_EQ(message[0], 0x00000002u);
    EXPECT_EQ(R(0x002FC) & 0x2u, 0x2u);
    EXPECT_EQ(vf.mbx.stats.msgs_tx, 1u);
    EXPECT_EQ(vf.mbx.stats.msgs_rx, 1u);
}

} // namespace
} // namespace quorin_test
