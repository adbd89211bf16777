// The mailbox between a physical function and its virtual functions: the
// PF side, the VF side, the posted (wait-for-answer) pair and the
// dispatchers.
#pragma once

#include "quorin_type.h"

// Matches the 64-byte spacing of the PF's per-VF buffers; a larger value would make them overlap.
constexpr UINT16 QUORIN_VFMAILBOX_SIZE = 16; // words

// Message word layout.
constexpr UINT32 QUORIN_VT_MSGTYPE_ACK = 0x80000000;
constexpr UINT32 QUORIN_VT_MSGTYPE_NACK = 0x40000000;
constexpr UINT32 QUORIN_VT_MSGTYPE_CTS = 0x20000000;
constexpr UINT32 QUORIN_VT_MSGINFO_SHIFT = 16;
// Covers bits 16 to 23, clear of the three flag bits at the top: 0x80050001 masked and shifted
// right by 16 gives 5.
constexpr UINT32 QUORIN_VT_MSGINFO_MASK = 0x00FF0000;

// The dispatchers call through hw->mbx.ops, so one of the parameter set-up functions has to run
// first.
INT32 quorin_read_mbx(quorin_hw* hw, UINT32* msg, UINT16 size, UINT16 mbx_id);
INT32 quorin_write_mbx(quorin_hw* hw, UINT32* msg, UINT16 size, UINT16 mbx_id);
INT32 quorin_check_for_msg(quorin_hw* hw, UINT16 mbx_id);
INT32 quorin_check_for_ack(quorin_hw* hw, UINT16 mbx_id);
INT32 quorin_check_for_rst(quorin_hw* hw, UINT16 mbx_id);

void quorin_init_mbx_params_pf(quorin_hw* hw);
void quorin_init_mbx_params_vf(quorin_hw* hw);
void quorin_init_mbx_ops_generic(quorin_hw* hw);

// Both need a nonzero mbx.timeout, which neither set-up function provides.
INT32 quorin_read_posted_mbx(quorin_hw* hw, UINT32* msg, UINT16 size, UINT16 mbx_id);
INT32 quorin_write_posted_mbx(quorin_hw* hw, UINT32* msg, UINT16 size, UINT16 mbx_id);
INT32 quorin_poll_for_msg(quorin_hw* hw, UINT16 mbx_id);
INT32 quorin_poll_for_ack(quorin_hw* hw, UINT16 mbx_id);

INT32 quorin_read_mbx_pf(quorin_hw* hw, UINT32* msg, UINT16 size, UINT16 vf_number);
INT32 quorin_write_mbx_pf(quorin_hw* hw, UINT32* msg, UINT16 size, UINT16 vf_number);
INT32 quorin_check_for_msg_pf(quorin_hw* hw, UINT16 vf_number);
INT32 quorin_check_for_ack_pf(quorin_hw* hw, UINT16 vf_number);
INT32 quorin_check_for_rst_pf(quorin_hw* hw, UINT16 vf_number);
INT32 quorin_obtain_mbx_lock_pf(quorin_hw* hw, UINT16 vf_number);
// The mask must already be shifted to the VF's position within the register.
INT32 quorin_check_for_bit_pf(quorin_hw* hw, UINT32 mask, INT32 index);

// A VF has one mailbox, so mbx_id selects nothing in these functions; it keeps their signatures
// equal to the PF ones for the operation table.
INT32 quorin_read_mbx_vf(quorin_hw* hw, UINT32* msg, UINT16 size, UINT16 mbx_id);
INT32 quorin_write_mbx_vf(quorin_hw* hw, UINT32* msg, UINT16 size, UINT16 mbx_id);
INT32 quorin_check_for_msg_vf(quorin_hw* hw, UINT16 mbx_id);
INT32 quorin_check_for_ack_vf(quorin_hw* hw, UINT16 mbx_id);
INT32 quorin_check_for_rst_vf(quorin_hw* hw, UINT16 mbx_id);
INT32 quorin_obtain_mbx_lock_vf(quorin_hw* hw);
INT32 quorin_check_for_bit_vf(quorin_hw* hw, UINT32 mask);
// Use this instead of reading the VF mailbox register directly, which would lose events that clear
// when read.
UINT32 quorin_read_v2p_mailbox(quorin_hw* hw);
