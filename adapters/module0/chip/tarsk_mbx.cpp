// Mailbox defaults, posted transfers and call layer. The PF and VF message
// paths themselves are not written yet: the PF parameters set the mailbox
// geometry and leave the default transfers in the table.
#include "tarsk_mbx.h"

#include "tarsk_mac.h"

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

INT32 tarsk_init_mbx_params_pf(struct tarsk_hw* hw) {
    TARSK_TRACE();
    const UINT32 type = hw->mac.type;
    if (type != tarsk_zelmoran && type != tarsk_pavu && type != tarsk_ortavin)
        return 0;
    struct tarsk_mbx_info* mbx = &hw->mbx;
    mbx->timeout = 0;
    mbx->usec_delay = 0;
    mbx->size = 16;
    mbx->ops.read_posted = tarsk_read_posted_mbx;
    mbx->ops.write_posted = tarsk_write_posted_mbx;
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
