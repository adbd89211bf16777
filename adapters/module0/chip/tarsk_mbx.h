// The PF/VF mailbox table of the gigabit chip layer: its generic defaults,
// the posted (polling) transfers and the call layer.
#pragma once

#include "tarsk_hw.h"

void tarsk_init_mbx_ops_generic(struct tarsk_hw* hw);
INT32 tarsk_null_mbx_transact(struct tarsk_hw* hw, UINT32* message, UINT16 size, UINT16 mbx_id);
INT32 tarsk_null_mbx_check_for_flag(struct tarsk_hw* hw, UINT16 mbx_id);
INT32 tarsk_poll_for_msg(struct tarsk_hw* hw, UINT16 mbx_id);
INT32 tarsk_poll_for_ack(struct tarsk_hw* hw, UINT16 mbx_id);
INT32 tarsk_read_posted_mbx(struct tarsk_hw* hw, UINT32* message, UINT16 size, UINT16 mbx_id);
INT32 tarsk_write_posted_mbx(struct tarsk_hw* hw, UINT32* message, UINT16 size, UINT16 mbx_id);
INT32 tarsk_init_mbx_params_pf(struct tarsk_hw* hw);

INT32 tarsk_read_mbx(struct tarsk_hw* hw, UINT32* message, UINT16 size, UINT16 mbx_id);
INT32 tarsk_write_mbx(struct tarsk_hw* hw, UINT32* message, UINT16 size, UINT16 mbx_id);
INT32 tarsk_check_for_msg(struct tarsk_hw* hw, UINT16 mbx_id);
INT32 tarsk_check_for_ack(struct tarsk_hw* hw, UINT16 mbx_id);
INT32 tarsk_check_for_rst(struct tarsk_hw* hw, UINT16 mbx_id);
