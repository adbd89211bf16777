// The PF/VF mailbox: its defaults, the physical function's and the virtual
// function's transfers and event checks, the posted (polling) transfers and
// the call layer.
//
// Each virtual function n has a 16-word message memory, seen by the PF at
// 0x0800 + 64n and by the VF at 0x0800, and a control register on each side
// (PF 0x0C00 + 4n, VF 0x0C40) with the lock, request and acknowledge bits.
// The PF sees the VFs' requests and acknowledges in one cause register and
// their resets in another; the VF's control register clears some of its
// event bits when read, so the VF side keeps what it saw until a check
// consumes it.
#include "tarsk_mbx.h"

#include "tarsk_mac.h"
#include "tarsk_osdep.h"

namespace {

// The VF side.
constexpr UINT32 kVfMailbox = 0x0C40;
constexpr UINT32 kVfMessage = 0x0800;
constexpr UINT32 kVfRequest = 0x01;
constexpr UINT32 kVfAck = 0x02;
constexpr UINT32 kVfLock = 0x04;
constexpr UINT32 kVfPfMessage = 0x10;
constexpr UINT32 kVfPfAck = 0x20;
constexpr UINT32 kVfReset = 0xC0;
// The bits the VF keeps once it has seen them (they clear when read).
constexpr UINT32 kVfSticky = 0xB0;

// The PF side, per VF n.
constexpr UINT32 kPfMailbox = 0x0C00;
constexpr UINT32 kPfMessage = 0x0800;
constexpr UINT32 kPfCause = 0x0C80;
constexpr UINT32 kPfResetEvents = 0x0C88;
constexpr UINT32 kPfSend = 0x01;
constexpr UINT32 kPfAck = 0x02;
constexpr UINT32 kPfLock = 0x08;
// Message memories and cause bits exist for VFs 0 to 15: a higher number
// would reach other registers (0x0800 + 64 x 16 is the PF control block,
// bit 16 + 16 is past the cause word).
constexpr UINT16 kPfMailboxes = 16;

constexpr unsigned kLockAttempts = 11;
constexpr UINT32 kLockRetryUs = 1000;

UINT32 pf_mailbox(UINT16 vf) { return kPfMailbox + 4u * vf; }
UINT32 pf_message(UINT16 vf) { return kPfMessage + 64u * vf; }

// ---- VF side --------------------------------------------------------------------------------

INT32 check_for_bit_vf(struct tarsk_hw* hw, UINT32 mask) {
    const UINT32 value = tarsk_read_v2p_mailbox(hw);
    hw->dev_spec.vf.v2p_mailbox &= ~mask;
    return (value & mask) != 0 ? 0 : -TARSK_ERR_MBX;
}

INT32 obtain_mbx_lock_vf(struct tarsk_hw* hw) {
    TARSK_TRACE();
    for (unsigned attempt = 0; attempt < kLockAttempts; ++attempt) {
        tarsk_write_reg(hw, kVfMailbox, kVfLock);
        if (tarsk_read_v2p_mailbox(hw) & kVfLock)
            return 0;
        HuxDelayMicroseconds(kLockRetryUs);
    }
    return -TARSK_ERR_MBX;
}

// ---- PF side --------------------------------------------------------------------------------

INT32 check_for_bit_pf(struct tarsk_hw* hw, UINT32 mask) {
    if ((tarsk_read_reg(hw, kPfCause) & mask) == 0)
        return -TARSK_ERR_MBX;
    tarsk_write_reg(hw, kPfCause, mask);
    return 0;
}

INT32 obtain_mbx_lock_pf(struct tarsk_hw* hw, UINT16 vf) {
    TARSK_TRACE();
    for (unsigned attempt = 0; attempt < kLockAttempts; ++attempt) {
        tarsk_write_reg(hw, pf_mailbox(vf), kPfLock);
        if (tarsk_read_reg(hw, pf_mailbox(vf)) & kPfLock)
            return 0;
        HuxDelayMicroseconds(kLockRetryUs);
    }
    return -TARSK_ERR_MBX;
}

} // namespace

INT32 tarsk_null_mbx_transact(struct tarsk_hw*, UINT32*, UINT16, UINT16) {
    TARSK_TRACE();
    return 0;
}

INT32 tarsk_null_mbx_check_for_flag(struct tarsk_hw*, UINT16) {
    TARSK_TRACE();
    return 0;
}

void tarsk_init_mbx_ops_generic(struct tarsk_hw* hw) {
    TARSK_TRACE();
    struct tarsk_mbx_operations* ops = &hw->mbx.ops;
    ops->init_params = tarsk_null_ops_generic;
    ops->read = tarsk_null_mbx_transact;
    ops->write = tarsk_null_mbx_transact;
    ops->read_posted = tarsk_read_posted_mbx;
    ops->write_posted = tarsk_write_posted_mbx;
    ops->check_for_msg = tarsk_null_mbx_check_for_flag;
    ops->check_for_ack = tarsk_null_mbx_check_for_flag;
    ops->check_for_rst = tarsk_null_mbx_check_for_flag;
}

namespace {

INT32 poll_for(struct tarsk_hw* hw, INT32 (*check)(struct tarsk_hw*, UINT16), UINT16 mbx_id) {
    struct tarsk_mbx_info* mbx = &hw->mbx;
    if (mbx->timeout == 0)
        return -TARSK_ERR_MBX;
    if (check == nullptr)
        return 0;
    const UINT32 limit = mbx->timeout;
    for (UINT32 i = 0; i < limit; ++i) {
        if (check(hw, mbx_id) == 0)
            return 0;
        if (i + 1 < limit)
            HuxDelayMicroseconds(mbx->usec_delay);
    }
    // A failed poll disables posted transfers until a new time-out is set.
    mbx->timeout = 0;
    return -TARSK_ERR_MBX;
}

} // namespace

INT32 tarsk_poll_for_msg(struct tarsk_hw* hw, UINT16 mbx_id) {
    TARSK_TRACE();
    return poll_for(hw, hw->mbx.ops.check_for_msg, mbx_id);
}

INT32 tarsk_poll_for_ack(struct tarsk_hw* hw, UINT16 mbx_id) {
    TARSK_TRACE();
    return poll_for(hw, hw->mbx.ops.check_for_ack, mbx_id);
}

INT32 tarsk_read_posted_mbx(struct tarsk_hw* hw, UINT32* message, UINT16 size, UINT16 mbx_id) {
    TARSK_TRACE();
    if (hw->mbx.ops.read == nullptr)
        return -TARSK_ERR_MBX;
    const INT32 ret = tarsk_poll_for_msg(hw, mbx_id);
    if (ret)
        return ret;
    return hw->mbx.ops.read(hw, message, size, mbx_id);
}

INT32 tarsk_write_posted_mbx(struct tarsk_hw* hw, UINT32* message, UINT16 size, UINT16 mbx_id) {
    TARSK_TRACE();
    if (hw->mbx.ops.write == nullptr || hw->mbx.timeout == 0)
        return -TARSK_ERR_MBX;
    const INT32 ret = hw->mbx.ops.write(hw, message, size, mbx_id);
    if (ret)
        return ret;
    return tarsk_poll_for_ack(hw, mbx_id);
}

// ---- the VF side ------------------------------------------------------------------------------

UINT32 tarsk_read_v2p_mailbox(struct tarsk_hw* hw) {
    const UINT32 value = tarsk_read_reg(hw, kVfMailbox) | hw->dev_spec.vf.v2p_mailbox;
    hw->dev_spec.vf.v2p_mailbox |= value & kVfSticky;
    return value;
}

INT32 tarsk_check_for_msg_vf(struct tarsk_hw* hw, UINT16) {
    TARSK_TRACE();
    if (check_for_bit_vf(hw, kVfPfMessage) != 0)
        return -TARSK_ERR_MBX;
    ++hw->mbx.stats.reqs;
    return 0;
}

INT32 tarsk_check_for_ack_vf(struct tarsk_hw* hw, UINT16) {
    TARSK_TRACE();
    if (check_for_bit_vf(hw, kVfPfAck) != 0)
        return -TARSK_ERR_MBX;
    ++hw->mbx.stats.acks;
    return 0;
}

INT32 tarsk_check_for_rst_vf(struct tarsk_hw* hw, UINT16) {
    TARSK_TRACE();
    if (check_for_bit_vf(hw, kVfReset) != 0)
        return -TARSK_ERR_MBX;
    ++hw->mbx.stats.rsts;
    return 0;
}

INT32 tarsk_write_mbx_vf(struct tarsk_hw* hw, UINT32* message, UINT16 size, UINT16) {
    TARSK_TRACE();
    const INT32 ret = obtain_mbx_lock_vf(hw);
    if (ret)
        return ret;
    // Events from before this message are stale.
    (void)tarsk_check_for_msg_vf(hw, 0);
    (void)tarsk_check_for_ack_vf(hw, 0);
    for (UINT16 i = 0; i < size; ++i)
        tarsk_write_reg_array(hw, kVfMessage, i, message[i]);
    ++hw->mbx.stats.msgs_tx;
    tarsk_write_reg(hw, kVfMailbox, kVfRequest);
    return 0;
}

INT32 tarsk_read_mbx_vf(struct tarsk_hw* hw, UINT32* message, UINT16 size, UINT16) {
    TARSK_TRACE();
    const INT32 ret = obtain_mbx_lock_vf(hw);
    if (ret)
        return ret;
    for (UINT16 i = 0; i < size; ++i)
        message[i] = tarsk_read_reg_array(hw, kVfMessage, i);
    tarsk_write_reg(hw, kVfMailbox, kVfAck);
    ++hw->mbx.stats.msgs_rx;
    return 0;
}

INT32 tarsk_init_mbx_params_vf(struct tarsk_hw* hw) {
    TARSK_TRACE();
    struct tarsk_mbx_info* mbx = &hw->mbx;
    // Posted transfers stay off until a VF reset succeeds.
    mbx->timeout = 0;
    mbx->usec_delay = 500;
    mbx->size = 16;
    mbx->ops.read = tarsk_read_mbx_vf;
    mbx->ops.write = tarsk_write_mbx_vf;
    mbx->ops.read_posted = tarsk_read_posted_mbx;
    mbx->ops.write_posted = tarsk_write_posted_mbx;
    mbx->ops.check_for_msg = tarsk_check_for_msg_vf;
    mbx->ops.check_for_ack = tarsk_check_for_ack_vf;
    mbx->ops.check_for_rst = tarsk_check_for_rst_vf;
    mbx->stats = {};
    return 0;
}

// ---- the PF side ------------------------------------------------------------------------------

INT32 tarsk_check_for_msg_pf(struct tarsk_hw* hw, UINT16 vf_number) {
    TARSK_TRACE();
    if (vf_number >= kPfMailboxes || check_for_bit_pf(hw, 1u << vf_number) != 0)
        return -TARSK_ERR_MBX;
    ++hw->mbx.stats.reqs;
    return 0;
}

INT32 tarsk_check_for_ack_pf(struct tarsk_hw* hw, UINT16 vf_number) {
    TARSK_TRACE();
    if (vf_number >= kPfMailboxes || check_for_bit_pf(hw, 0x10000u << vf_number) != 0)
        return -TARSK_ERR_MBX;
    ++hw->mbx.stats.acks;
    return 0;
}

INT32 tarsk_check_for_rst_pf(struct tarsk_hw* hw, UINT16 vf_number) {
    TARSK_TRACE();
    if (vf_number >= kPfMailboxes)
        return -TARSK_ERR_MBX;
    const UINT32 bit = 1u << vf_number;
    if ((tarsk_read_reg(hw, kPfResetEvents) & bit) == 0)
        return -TARSK_ERR_MBX;
    tarsk_write_reg(hw, kPfResetEvents, bit);
    ++hw->mbx.stats.rsts;
    return 0;
}

INT32 tarsk_write_mbx_pf(struct tarsk_hw* hw, UINT32* message, UINT16 size, UINT16 vf_number) {
    TARSK_TRACE();
    if (vf_number >= kPfMailboxes)
        return -TARSK_ERR_MBX;
    const INT32 ret = obtain_mbx_lock_pf(hw, vf_number);
    if (ret)
        return ret;
    // The VF's events from before this message are stale.
    (void)tarsk_check_for_msg_pf(hw, vf_number);
    (void)tarsk_check_for_ack_pf(hw, vf_number);
    for (UINT16 i = 0; i < size; ++i)
        tarsk_write_reg_array(hw, pf_message(vf_number), i, message[i]);
    tarsk_write_reg(hw, pf_mailbox(vf_number), kPfSend);
    ++hw->mbx.stats.msgs_tx;
    return 0;
}

INT32 tarsk_read_mbx_pf(struct tarsk_hw* hw, UINT32* message, UINT16 size, UINT16 vf_number) {
    TARSK_TRACE();
    if (vf_number >= kPfMailboxes)
        return -TARSK_ERR_MBX;
    const INT32 ret = obtain_mbx_lock_pf(hw, vf_number);
    if (ret)
        return ret;
    for (UINT16 i = 0; i < size; ++i)
        message[i] = tarsk_read_reg_array(hw, pf_message(vf_number), i);
    tarsk_write_reg(hw, pf_mailbox(vf_number), kPfAck);
    ++hw->mbx.stats.msgs_rx;
    return 0;
}

INT32 tarsk_init_mbx_params_pf(struct tarsk_hw* hw) {
    TARSK_TRACE();
    const UINT32 type = hw->mac.type;
    if (type != tarsk_zelmoran && type != tarsk_pavu && type != tarsk_ortavin)
        return 0;
    struct tarsk_mbx_info* mbx = &hw->mbx;
    mbx->timeout = 0;
    mbx->usec_delay = 0;
    mbx->size = 16;
    mbx->ops.read = tarsk_read_mbx_pf;
    mbx->ops.write = tarsk_write_mbx_pf;
    mbx->ops.read_posted = tarsk_read_posted_mbx;
    mbx->ops.write_posted = tarsk_write_posted_mbx;
    mbx->ops.check_for_msg = tarsk_check_for_msg_pf;
    mbx->ops.check_for_ack = tarsk_check_for_ack_pf;
    mbx->ops.check_for_rst = tarsk_check_for_rst_pf;
    mbx->stats = {};
    return 0;
}

INT32 tarsk_read_mbx(struct tarsk_hw* hw, UINT32* message, UINT16 size, UINT16 mbx_id) {
    TARSK_TRACE();
    if (hw->mbx.ops.read == nullptr)
        return -TARSK_ERR_MBX;
    if (size > hw->mbx.size)
        size = hw->mbx.size;
    return hw->mbx.ops.read(hw, message, size, mbx_id);
}

INT32 tarsk_write_mbx(struct tarsk_hw* hw, UINT32* message, UINT16 size, UINT16 mbx_id) {
    TARSK_TRACE();
    if (size > hw->mbx.size)
        return -TARSK_ERR_MBX;
    if (hw->mbx.ops.write == nullptr)
        return 0;
    return hw->mbx.ops.write(hw, message, size, mbx_id);
}

INT32 tarsk_check_for_msg(struct tarsk_hw* hw, UINT16 mbx_id) {
    TARSK_TRACE();
    return hw->mbx.ops.check_for_msg == nullptr ? -TARSK_ERR_MBX : hw->mbx.ops.check_for_msg(hw, mbx_id);
}

INT32 tarsk_check_for_ack(struct tarsk_hw* hw, UINT16 mbx_id) {
    TARSK_TRACE();
    return hw->mbx.ops.check_for_ack == nullptr ? -TARSK_ERR_MBX : hw->mbx.ops.check_for_ack(hw, mbx_id);
}

INT32 tarsk_check_for_rst(struct tarsk_hw* hw, UINT16 mbx_id) {
    TARSK_TRACE();
    return hw->mbx.ops.check_for_rst == nullptr ? -TARSK_ERR_MBX : hw->mbx.ops.check_for_rst(hw, mbx_id);
}
