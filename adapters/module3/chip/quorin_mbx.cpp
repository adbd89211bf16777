// The PF/VF mailbox of the 10-gigabit family: a 16-word buffer per VF and a
// control register seen from each side; ownership is taken before every
// buffer access and handed back by the sent or acknowledge bit.
#include "quorin_mbx.h"

#include "quorin_osdep.h"

namespace {

// PF side.
constexpr UINT32 quorin_pfmailbox(UINT32 vf) { return 0x04B00 + 4 * vf; }
// Each VF's buffer spans 64 bytes, which is 16 words of 4 bytes, so VF 2 starts at 0x13080. Word
// offsets past 15 would land in the next VF's buffer.
constexpr UINT32 quorin_pfmbmem(UINT32 vf) { return 0x13000 + 64 * vf; }
constexpr UINT32 quorin_vficr(UINT32 index) { return 0x00710 + 4 * index; }
constexpr UINT32 QUORIN_PFMAILBOX_STS = 0x1;
constexpr UINT32 QUORIN_PFMAILBOX_ACK = 0x2;
constexpr UINT32 QUORIN_PFMAILBOX_PFU = 0x8;
// One cause register serves 16 VFs: requests sit in bits 0 to 15 and acknowledges in bits 16 to
// 31. Both constants are the bit of the first VF in the register and are shifted left for the
// others.
constexpr UINT32 QUORIN_MBVFICR_VFREQ_VF1 = 0x00000001;
constexpr UINT32 QUORIN_MBVFICR_VFACK_VF1 = 0x00010000;

// VF side.
constexpr UINT32 QUORIN_VFMAILBOX = 0x002FC;
constexpr UINT32 QUORIN_VFMBMEM = 0x00200;
constexpr UINT32 QUORIN_VFMAILBOX_REQ = 0x1;
constexpr UINT32 QUORIN_VFMAILBOX_ACK = 0x2;
constexpr UINT32 QUORIN_VFMAILBOX_VFU = 0x4;
constexpr UINT32 QUORIN_VFMAILBOX_PFSTS = 0x10;
constexpr UINT32 QUORIN_VFMAILBOX_PFACK = 0x20;
constexpr UINT32 QUORIN_VFMAILBOX_RSTI = 0x40;
constexpr UINT32 QUORIN_VFMAILBOX_RSTD = 0x80;
// This is PFSTS, PFACK and RSTD together (0x10 + 0x20 + 0x80). RSTI is left out, so it is not
// remembered between reads.
constexpr UINT32 QUORIN_VFMAILBOX_R2C_BITS = 0xB0; // clear when read

// Gates the PF set-up: a type not listed here keeps whatever mailbox parameters and operations it
// had before.
bool pf_mailbox_type(quorin_mac_type type) {
    switch (type) {
    case quorin_mac_halbrineEB:
    case quorin_mac_Pendrow:
    case quorin_mac_Rastovel:
    case quorin_mac_RastovelEM_x:
    case quorin_mac_RastovelEM_a:
        return true;
    default:
        return false;
    }
}

} // namespace

// ---- dispatchers -------------------------------------------------------------------------

INT32 quorin_read_mbx(quorin_hw* hw, UINT32* msg, UINT16 size, UINT16 mbx_id) {
    QUORIN_TRACE();
    // An oversized read is shortened, not refused: asking for 20 words with a 16-word mailbox
    // fills msg[0] to msg[15] and leaves the rest of the caller's array untouched.
    if (size > hw->mbx.size)
        size = hw->mbx.size;
    if (hw->mbx.ops.read == nullptr)
        return QUORIN_ERR_MBX;
    return hw->mbx.ops.read(hw, msg, size, mbx_id);
}

INT32 quorin_write_mbx(quorin_hw* hw, UINT32* msg, UINT16 size, UINT16 mbx_id) {
    QUORIN_TRACE();
    // A write is refused instead of shortened, since a truncated message would reach the other
    // side looking complete.
    if (size > hw->mbx.size) {
        QUORIN_DEBUG("%s: Invalid mailbox message size %d\n", __func__, static_cast<int>(size));
        return QUORIN_ERR_MBX;
    }
    if (hw->mbx.ops.write == nullptr)
        return QUORIN_SUCCESS;
    return hw->mbx.ops.write(hw, msg, size, mbx_id);
}

INT32 quorin_check_for_msg(quorin_hw* hw, UINT16 mbx_id) {
    QUORIN_TRACE();
    return hw->mbx.ops.check_for_msg != nullptr ? hw->mbx.ops.check_for_msg(hw, mbx_id) : QUORIN_ERR_MBX;
}

INT32 quorin_check_for_ack(quorin_hw* hw, UINT16 mbx_id) {
    QUORIN_TRACE();
    return hw->mbx.ops.check_for_ack != nullptr ? hw->mbx.ops.check_for_ack(hw, mbx_id) : QUORIN_ERR_MBX;
}

INT32 quorin_check_for_rst(quorin_hw* hw, UINT16 mbx_id) {
    QUORIN_TRACE();
    return hw->mbx.ops.check_for_rst != nullptr ? hw->mbx.ops.check_for_rst(hw, mbx_id) : QUORIN_ERR_MBX;
}

// ---- posted operations ------------------------------------------------------------------

INT32 quorin_poll_for_msg(quorin_hw* hw, UINT16 mbx_id) {
    QUORIN_TRACE();
    quorin_mbx_info& mbx = hw->mbx;
    // The timeout is tested before the operation pointer, so a zero timeout fails even when there
    // is no check operation to poll.
    if (mbx.timeout == 0)
        return QUORIN_ERR_MBX;
    if (mbx.ops.check_for_msg == nullptr)
        return QUORIN_SUCCESS;
    for (UINT32 i = 0; i < mbx.timeout; ++i) {
        if (mbx.ops.check_for_msg(hw, mbx_id) == QUORIN_SUCCESS)
            return QUORIN_SUCCESS;
        // There is no wait after the last check. With a timeout of 3 and a delay of 500 the loop
        // makes at most three checks and two waits, about 1000 microseconds in total.
        if (i + 1 < mbx.timeout)
            quorin_udelay(mbx.usec_delay);
    }
    QUORIN_DEBUG("%s: Polling for VF%d mailbox message timedout\n", __func__, static_cast<int>(mbx_id));
    return QUORIN_ERR_MBX;
}

// Works like quorin_poll_for_msg but on the acknowledge check. A successful check consumes the
// event, so a second poll waits for a new acknowledge.
INT32 quorin_poll_for_ack(quorin_hw* hw, UINT16 mbx_id) {
    QUORIN_TRACE();
    quorin_mbx_info& mbx = hw->mbx;
    if (mbx.timeout == 0)
        return QUORIN_ERR_MBX;
    if (mbx.ops.check_for_ack == nullptr)
        return QUORIN_SUCCESS;
    for (UINT32 i = 0; i < mbx.timeout; ++i) {
        if (mbx.ops.check_for_ack(hw, mbx_id) == QUORIN_SUCCESS)
            return QUORIN_SUCCESS;
        if (i + 1 < mbx.timeout)
            quorin_udelay(mbx.usec_delay);
    }
    QUORIN_DEBUG("%s: Polling for VF%d mailbox ack timedout\n", __func__, static_cast<int>(mbx_id));
    return QUORIN_ERR_MBX;
}

// Waits for a message and then reads it through the installed operation. It bypasses the size
// limit of quorin_read_mbx, so size must already be no larger than the mailbox.
INT32 quorin_read_posted_mbx(quorin_hw* hw, UINT32* msg, UINT16 size, UINT16 mbx_id) {
    QUORIN_TRACE();
    if (hw->mbx.ops.read == nullptr)
        return QUORIN_ERR_MBX;
    const INT32 status = quorin_poll_for_msg(hw, mbx_id);
    if (status != QUORIN_SUCCESS)
        return status;
    return hw->mbx.ops.read(hw, msg, size, mbx_id);
}

INT32 quorin_write_posted_mbx(quorin_hw* hw, UINT32* msg, UINT16 size, UINT16 mbx_id) {
    QUORIN_TRACE();
    // A zero timeout is refused before anything is written, because the acknowledge could not be
    // waited for afterwards.
    if (hw->mbx.ops.write == nullptr || hw->mbx.timeout == 0)
        return QUORIN_ERR_MBX;
    const INT32 status = hw->mbx.ops.write(hw, msg, size, mbx_id);
    if (status != QUORIN_SUCCESS)
        return status;
    // An error from here means that no acknowledge was seen in time; the message itself has
    // already been placed in the buffer and announced.
    return quorin_poll_for_ack(hw, mbx_id);
}

// Installs just the two posted operations. They in turn call the read, write and check operations,
// which the parameter set-up functions fill in.
void quorin_init_mbx_ops_generic(quorin_hw* hw) {
    hw->mbx.ops.read_posted = quorin_read_posted_mbx;
    hw->mbx.ops.write_posted = quorin_write_posted_mbx;
}

// ---- parameter set-up -------------------------------------------------------------

void quorin_init_mbx_params_pf(quorin_hw* hw) {
    QUORIN_TRACE();
    if (!pf_mailbox_type(hw->mac.type))
        return;
    quorin_mbx_info& mbx = hw->mbx;
    // The PF polls through the check operations; posted calls are refused.
    mbx.timeout = 0;
    mbx.usec_delay = 0;
    mbx.size = QUORIN_VFMAILBOX_SIZE;
    mbx.stats = quorin_mbx_stats{};
    mbx.ops.read = quorin_read_mbx_pf;
    mbx.ops.write = quorin_write_mbx_pf;
    mbx.ops.read_posted = quorin_read_posted_mbx;
    mbx.ops.write_posted = quorin_write_posted_mbx;
    mbx.ops.check_for_msg = quorin_check_for_msg_pf;
    mbx.ops.check_for_ack = quorin_check_for_ack_pf;
    mbx.ops.check_for_rst = quorin_check_for_rst_pf;
}

// Unlike the PF set-up this has no type check. The timeout starts at 0, so posted calls fail until
// it is given a nonzero value; the 500 microsecond delay then applies between polls.
void quorin_init_mbx_params_vf(quorin_hw* hw) {
    QUORIN_TRACE();
    quorin_mbx_info& mbx = hw->mbx;
    mbx.timeout = 0;
    mbx.usec_delay = 500;
    mbx.size = QUORIN_VFMAILBOX_SIZE;
    mbx.stats = quorin_mbx_stats{};
    mbx.ops.read = quorin_read_mbx_vf;
    mbx.ops.write = quorin_write_mbx_vf;
    mbx.ops.read_posted = quorin_read_posted_mbx;
    mbx.ops.write_posted = quorin_write_posted_mbx;
    mbx.ops.check_for_msg = quorin_check_for_msg_vf;
    mbx.ops.check_for_ack = quorin_check_for_ack_vf;
    mbx.ops.check_for_rst = quorin_check_for_rst_vf;
}

// ---- PF side ------------------------------------------------------------------------------

INT32 quorin_check_for_bit_pf(quorin_hw* hw, UINT32 mask, INT32 index) {
    const UINT32 reg = quorin_vficr(static_cast<UINT32>(index));
    if (quorin_rd32(hw, reg) & mask) {
        // Writing back the mask alone clears this VF's event and leaves pending events of the
        // other VFs in the same register.
        quorin_wr32(hw, reg, mask);
        return QUORIN_SUCCESS;
    }
    return QUORIN_ERR_MBX;
}

INT32 quorin_check_for_msg_pf(quorin_hw* hw, UINT16 vf_number) {
    QUORIN_TRACE();
    // VF 20 gives shift 4 and index 1, so its request is bit 4 of the register at 0x00714.
    const UINT32 shift = vf_number % 16u;
    if (quorin_check_for_bit_pf(hw, QUORIN_MBVFICR_VFREQ_VF1 << shift, vf_number / 16) == QUORIN_SUCCESS) {
        ++hw->mbx.stats.reqs;
        return QUORIN_SUCCESS;
    }
    return QUORIN_ERR_MBX;
}

INT32 quorin_check_for_ack_pf(quorin_hw* hw, UINT16 vf_number) {
    QUORIN_TRACE();
    // The acknowledge uses the same shift and index as the request but starts at bit 16, so VF 20
    // is bit 20 of the register at 0x00714.
    const UINT32 shift = vf_number % 16u;
    if (quorin_check_for_bit_pf(hw, QUORIN_MBVFICR_VFACK_VF1 << shift, vf_number / 16) == QUORIN_SUCCESS) {
        ++hw->mbx.stats.acks;
        return QUORIN_SUCCESS;
    }
    return QUORIN_ERR_MBX;
}

INT32 quorin_check_for_rst_pf(quorin_hw* hw, UINT16 vf_number) {
    QUORIN_TRACE();
    // Reset events are one bit per VF, 32 to a register, unlike the 16 per register of the request
    // and acknowledge causes. VF 35 uses the second register and bit 3.
    const bool high = vf_number >= 32;
    UINT32 events;
    switch (hw->mac.type) {
    case quorin_mac_halbrineEB:
        // This type reports resets in a different register from the one that clears them; the
        // types below read and clear the same register.
        events = high ? 0x001C0 : 0x00600;
        break;
    case quorin_mac_Pendrow:
    case quorin_mac_Rastovel:
    case quorin_mac_RastovelEM_x:
    case quorin_mac_RastovelEM_a:
        events = high ? 0x00704 : 0x00700;
        break;
    default:
        return QUORIN_ERR_MBX;
    }
    const UINT32 clear = high ? 0x00704 : 0x00700;
    const UINT32 bit = 1u << (vf_number % 32u);
    if (quorin_rd32(hw, events) & bit) {
        quorin_wr32(hw, clear, bit);
        ++hw->mbx.stats.rsts;
        return QUORIN_SUCCESS;
    }
    return QUORIN_ERR_MBX;
}

// Requests ownership with PFU and reads it back: the bit shows only if ownership was granted.
// There is a single attempt, so a caller that gets an error has to retry by itself.
INT32 quorin_obtain_mbx_lock_pf(quorin_hw* hw, UINT16 vf_number) {
    QUORIN_TRACE();
    quorin_wr32(hw, quorin_pfmailbox(vf_number), QUORIN_PFMAILBOX_PFU);
    if (quorin_rd32(hw, quorin_pfmailbox(vf_number)) & QUORIN_PFMAILBOX_PFU)
        return QUORIN_SUCCESS;
    QUORIN_DEBUG("%s: Failed to obtain mailbox lock for VF%d\n", __func__, static_cast<int>(vf_number));
    return QUORIN_ERR_MBX;
}

INT32 quorin_write_mbx_pf(quorin_hw* hw, UINT32* msg, UINT16 size, UINT16 vf_number) {
    QUORIN_TRACE();
    const INT32 status = quorin_obtain_mbx_lock_pf(hw, vf_number);
    if (status != QUORIN_SUCCESS)
        return status;
    // Clear a pending request or acknowledge of this VF first.
    (void)quorin_check_for_msg_pf(hw, vf_number);
    (void)quorin_check_for_ack_pf(hw, vf_number);
    // The buffer is shared by both directions, so this overwrites a request of the VF that has not
    // been read. The two checks above drop its event and any old acknowledge, which could
    // otherwise pass for the answer to this message; they also raise the reqs and acks counters.
    for (UINT32 i = 0; i < size; ++i)
        quorin_wr32(hw, quorin_pfmbmem(vf_number) + 4 * i, msg[i]);
    // Must follow the buffer writes, since it tells the VF that the message is ready. It is
    // written without PFU, which gives up ownership in the same step.
    quorin_wr32(hw, quorin_pfmailbox(vf_number), QUORIN_PFMAILBOX_STS);
    ++hw->mbx.stats.msgs_tx;
    return QUORIN_SUCCESS;
}

INT32 quorin_read_mbx_pf(quorin_hw* hw, UINT32* msg, UINT16 size, UINT16 vf_number) {
    QUORIN_TRACE();
    const INT32 status = quorin_obtain_mbx_lock_pf(hw, vf_number);
    if (status != QUORIN_SUCCESS)
        return status;
    for (UINT32 i = 0; i < size; ++i)
        msg[i] = quorin_rd32(hw, quorin_pfmbmem(vf_number) + 4 * i);
    // Written after the copy, because once the buffer is given up the VF may overwrite it.
    quorin_wr32(hw, quorin_pfmailbox(vf_number), QUORIN_PFMAILBOX_ACK);
    ++hw->mbx.stats.msgs_rx;
    return QUORIN_SUCCESS;
}

// ---- VF side ------------------------------------------------------------------------------

UINT32 quorin_read_v2p_mailbox(quorin_hw* hw) {
    UINT32 v2p = quorin_rd32(hw, QUORIN_VFMAILBOX);
    v2p |= hw->mbx.v2p_mailbox;
    hw->mbx.v2p_mailbox |= v2p & QUORIN_VFMAILBOX_R2C_BITS;
    return v2p;
}

INT32 quorin_check_for_bit_vf(quorin_hw* hw, UINT32 mask) {
    const UINT32 v2p = quorin_read_v2p_mailbox(hw);
    // Drops just the tested bits from the saved copy; other events caught by the same read stay
    // there for their own checks.
    hw->mbx.v2p_mailbox &= ~mask;
    return (v2p & mask) ? QUORIN_SUCCESS : QUORIN_ERR_MBX;
}

INT32 quorin_check_for_msg_vf(quorin_hw* hw, UINT16) {
    QUORIN_TRACE();
    if (quorin_check_for_bit_vf(hw, QUORIN_VFMAILBOX_PFSTS) == QUORIN_SUCCESS) {
        ++hw->mbx.stats.reqs;
        return QUORIN_SUCCESS;
    }
    return QUORIN_ERR_MBX;
}

INT32 quorin_check_for_ack_vf(quorin_hw* hw, UINT16) {
    QUORIN_TRACE();
    if (quorin_check_for_bit_vf(hw, QUORIN_VFMAILBOX_PFACK) == QUORIN_SUCCESS) {
        ++hw->mbx.stats.acks;
        return QUORIN_SUCCESS;
    }
    return QUORIN_ERR_MBX;
}

INT32 quorin_check_for_rst_vf(quorin_hw* hw, UINT16) {
    QUORIN_TRACE();
    // Either reset bit counts. RSTD is reported once per event, while RSTI, which is not saved, is
    // reported for as long as the register shows it.
    if (quorin_check_for_bit_vf(hw, QUORIN_VFMAILBOX_RSTI | QUORIN_VFMAILBOX_RSTD) == QUORIN_SUCCESS) {
        ++hw->mbx.stats.rsts;
        return QUORIN_SUCCESS;
    }
    return QUORIN_ERR_MBX;
}

INT32 quorin_obtain_mbx_lock_vf(quorin_hw* hw) {
    QUORIN_TRACE();
    quorin_wr32(hw, QUORIN_VFMAILBOX, QUORIN_VFMAILBOX_VFU);
    // Reads through quorin_read_v2p_mailbox so that events cleared by this read are not lost. VFU
    // is not among the saved bits, so an earlier grant cannot pass for a current one.
    return (quorin_read_v2p_mailbox(hw) & QUORIN_VFMAILBOX_VFU) ? QUORIN_SUCCESS : QUORIN_ERR_MBX;
}

INT32 quorin_write_mbx_vf(quorin_hw* hw, UINT32* msg, UINT16 size, UINT16 mbx_id) {
    QUORIN_TRACE();
    const INT32 status = quorin_obtain_mbx_lock_vf(hw);
    if (status != QUORIN_SUCCESS)
        return status;
    (void)quorin_check_for_msg_vf(hw, mbx_id);
    (void)quorin_check_for_ack_vf(hw, mbx_id);
    // The checks above have discarded any pending PF message and old acknowledge, including saved
    // ones. A saved RSTD survives for quorin_check_for_rst_vf.
    for (UINT32 i = 0; i < size; ++i)
        quorin_wr32(hw, QUORIN_VFMBMEM + 4 * i, msg[i]);
    ++hw->mbx.stats.msgs_tx;
    // Raised last, so that the PF is not told of a message whose words are still being written.
    quorin_wr32(hw, QUORIN_VFMAILBOX, QUORIN_VFMAILBOX_REQ);
    return QUORIN_SUCCESS;
}

INT32 quorin_read_mbx_vf(quorin_hw* hw, UINT32* msg, UINT16 size, UINT16) {
    QUORIN_TRACE();
    const INT32 status = quorin_obtain_mbx_lock_vf(hw);
    if (status != QUORIN_SUCCESS)
        return status;
    for (UINT32 i = 0; i < size; ++i)
        msg[i] = quorin_rd32(hw, QUORIN_VFMBMEM + 4 * i);
    // Tells the PF that its message was taken and releases the buffer, so it has to come after the
    // copy.
    quorin_wr32(hw, QUORIN_VFMAILBOX, QUORIN_VFMAILBOX_ACK);
    ++hw->mbx.stats.msgs_rx;
    return QUORIN_SUCCESS;
}
