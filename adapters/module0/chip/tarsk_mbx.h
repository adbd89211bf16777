// The PF/VF mailbox table of the gigabit chip layer: its generic defaults,
// the physical function's and the virtual function's sets, the posted
// (polling) transfers and the call layer. Every routine answers 0 or -15.
#pragma once

#include "tarsk_hw.h"

void tarsk_init_mbx_ops_generic(struct tarsk_hw* hw);
INT32 tarsk_null_mbx_transact(struct tarsk_hw* hw, UINT32* message, UINT16 size, UINT16 mbx_id);
INT32 tarsk_null_mbx_check_for_flag(struct tarsk_hw* hw, UINT16 mbx_id);
INT32 tarsk_poll_for_msg(struct tarsk_hw* hw, UINT16 mbx_id);
INT32 tarsk_poll_for_ack(struct tarsk_hw* hw, UINT16 mbx_id);
INT32 tarsk_read_posted_mbx(struct tarsk_hw* hw, UINT32* message, UINT16 size, UINT16 mbx_id);
INT32 tarsk_write_posted_mbx(struct tarsk_hw* hw, UINT32* message, UINT16 size, UINT16 mbx_id);

// The PF set (MAC types zelmoran, pavu and ortavin; others are left as they
// are). The mailbox id is the VF number, 0 to 15.
INT32 tarsk_init_mbx_params_pf(struct tarsk_hw* hw);
INT32 tarsk_check_for_msg_pf(struct tarsk_hw* hw, UINT16 vf_number);
INT32 tarsk_check_for_ack_pf(struct tarsk_hw* hw, UINT16 vf_number);
INT32 tarsk_check_for_rst_pf(struct tarsk_hw* hw, UINT16 vf_number);
INT32 tarsk_write_mbx_pf(struct tarsk_hw* hw, UINT32* message, UINT16 size, UINT16 vf_number);
INT32 tarsk_read_mbx_pf(struct tarsk_hw* hw, UINT32* message, UINT16 size, UINT16 vf_number);

// The VF set: posted transfers off (time-out 0), 500 us between polls. The
// mailbox id is not used.
INT32 tarsk_init_mbx_params_vf(struct tarsk_hw* hw);
// The VF's control register with the event bits it saw before.
UINT32 tarsk_read_v2p_mailbox(struct tarsk_hw* hw);
INT32 tarsk_check_for_msg_vf(struct tarsk_hw* hw, UINT16 mbx_id);
INT32 tarsk_check_for_ack_vf(struct tarsk_hw* hw, UINT16 mbx_id);
INT32 tarsk_check_for_rst_vf(struct tarsk_hw* hw, UINT16 mbx_id);
INT32 tarsk_write_mbx_vf(struct tarsk_hw* hw, UINT32* message, UINT16 size, UINT16 mbx_id);
INT32 tarsk_read_mbx_vf(struct tarsk_hw* hw, UINT32* message, UINT16 size, UINT16 mbx_id);

INT32 tarsk_read_mbx(struct tarsk_hw* hw, UINT32* message, UINT16 size, UINT16 mbx_id);
INT32 tarsk_write_mbx(struct tarsk_hw* hw, UINT32* message, UINT16 size, UINT16 mbx_id);
INT32 tarsk_check_for_msg(struct tarsk_hw* hw, UINT16 mbx_id);
INT32 tarsk_check_for_ack(struct tarsk_hw* hw, UINT16 mbx_id);
INT32 tarsk_check_for_rst(struct tarsk_hw* hw, UINT16 mbx_id);
