// The queue-pair controller's records in host memory: the contexts the
// library writes for the controller to read, the 64-byte work entries of the
// control, send and receive rings, and the completion and event entries the
// controller writes back. One layout serves the module and whatever stands in
// for the controller; every field is a UINT32 unless it is named 64-bit, and
// every field sits at a multiple of its own size, so the layouts are the same
// on the 32-bit and the 64-bit build.
#pragma once

#include "types/hux_types.h"

// The opcodes of the control work entries (bits 0-5 of an entry's first word
// and of a control completion's `cqevalid_opcode`).
enum mellis_control_qp_wqe_opcode : UINT32 {
    mellis_cqp_op_create_qp = 0,
    mellis_cqp_op_modify_qp = 1,
    mellis_cqp_op_destroy_qp = 2,
    mellis_cqp_op_create_cq = 3,
    mellis_cqp_op_modify_cq = 4,
    mellis_cqp_op_destroy_cq = 5,
    mellis_cqp_op_create_ceq = 22,
    mellis_cqp_op_modify_ceq = 23,
    mellis_cqp_op_destroy_ceq = 24,
};

// The control queue pair's context: its address goes to indexed registers
// 8p + 4 (high) and 8p (low).
struct mellis_control_qp_context {
    UINT32 size_enable;
    UINT32 tcp_now_freq;
    UINT64 sq_address; // the control ring
};

// The controller's view of a completion-event queue, kept by the library.
struct mellis_ceq_context {
    UINT32 ceq_sz_valid;
    UINT32 ceq_tail;
    UINT64 ceq_base;
};

// One completion-event entry: bit 31 of the high word is the valid bit, the
// other 63 bits the value that names the completion queue with news.
struct mellis_ceq_entry {
    UINT32 cq_context_low;
    UINT32 cq_context_high;
};

struct mellis_cq_context {
    UINT16 cq_tail;
    UINT16 cq_head;
    UINT16 cq_bitmask;
    UINT16 sw_cq_tail;
    UINT16 cq_size;
    UINT16 doorbell_index;
    UINT16 sw_cq_select;
    UINT16 cq_select;
    UINT64 cq_base;
    UINT64 cq_context_value;
};

struct mellis_nic_qp_context {
    UINT32 size_enable;
    UINT32 rsvd;
    UINT64 sq_address;
    UINT64 rq_address;
};

// ---- control work entries (64 bytes each) ---------------------------------------------------

// Any control entry: its first word holds the opcode in bits 0-5, and every
// kind names the completion context to echo at 8.
struct mellis_control_wqe {
    UINT32 opcode_info;
    UINT32 word1;
    UINT64 completion_ctx_address;
    UINT64 rest[6];
};

struct mellis_cq_cq_operation_wqe {
    UINT32 opcode_info;
    UINT32 cq_ceq_id; // CQ id | CEQ id << 16
    UINT64 completion_ctx_address;
    UINT64 pbl_address; // the completion ring
    UINT64 cq_context_val;
    UINT64 rsvd[4];
};

struct mellis_cq_ceq_operation_wqe {
    UINT32 opcode_info;
    UINT32 ceqe_count;
    UINT64 completion_ctx_address;
    UINT64 pbl_address; // the event ring
    UINT64 rsvd[5];
};

struct mellis_cq_qp_operation_wqe {
    UINT32 opcode_info;
    UINT32 qp_id;
    UINT64 completion_ctx_address;
    UINT64 qp_context_address;
    UINT64 rsvd[5];
};

// ---- completions the controller writes ------------------------------------------------------

// A completed control entry (32 bytes).
struct mellis_toe_cqe {
    UINT32 Payload_Length;
    UINT32 rsvd1;
    UINT64 completion_ctx;
    UINT32 invalidate_stag;
    UINT32 qp_id;
    UINT32 error_code;
    UINT32 cqevalid_opcode; // bit 31 valid, bit 8 a control entry, bits 0-5 the opcode
};

// NIC completions (16 bytes): the last word has bit 31 valid, bits 16-23 the
// error, bit 24 set for a send and clear for a receive, and (receive) the
// packet length in bits 0-15.
struct mellis_sq_cqe {
    UINT32 rsvd[3];
    UINT32 cqevalid_wqnum_err;
};

struct mellis_rq_cqe {
    UINT32 rsvd[3];
    UINT32 validbits_err_pktlen;
};

namespace hux_mellis {
constexpr UINT32 kCqeValid = 0x80000000u;
constexpr UINT32 kCqeControl = 0x100u;
constexpr UINT32 kCqeOpcodeMask = 0x3Fu;
constexpr UINT32 kNicCqeSend = 0x01000000u;
constexpr UINT32 kNicCqeErrorMask = 0x00FF0000u;
constexpr UINT32 kNicCqeLengthMask = 0xFFFFu;
constexpr UINT32 kCeqValid = 0x80000000u; // in `cq_context_high`
} // namespace hux_mellis

// ---- NIC work entries (64 bytes each) ---------------------------------------------------------

struct mellis_sq_wqe {
    UINT32 checksum_lso_ctrl;
    UINT32 total_payload_len;
    UINT32 checksum_tcp_offset;
    UINT32 tag_val_frag0_len; // fragment 0's length in the high half
    UINT32 frag2_frag1_len;
    UINT32 frag4_frag3_len;
    UINT64 frag0_addr;
    UINT64 frag1_addr;
    UINT64 frag2_addr;
    UINT64 frag3_addr;
    UINT64 frag4_addr;
};

struct mellis_rq_wqe {
    UINT32 frag1_frag0_len; // fragment 0's length in the low half
    UINT32 frag3_frag2_len;
    UINT64 frag0_addr;
    UINT64 frag1_addr;
    UINT64 frag2_addr;
    UINT64 frag3_addr;
    UINT64 rsvd[3];
};

static_assert(sizeof(mellis_control_qp_context) == 16);
static_assert(sizeof(mellis_ceq_context) == 16);
static_assert(sizeof(mellis_ceq_entry) == 8);
static_assert(sizeof(mellis_cq_context) == 32);
static_assert(sizeof(mellis_nic_qp_context) == 24);
static_assert(sizeof(mellis_control_wqe) == 64);
static_assert(sizeof(mellis_cq_cq_operation_wqe) == 64);
static_assert(sizeof(mellis_cq_ceq_operation_wqe) == 64);
static_assert(sizeof(mellis_cq_qp_operation_wqe) == 64);
static_assert(sizeof(mellis_toe_cqe) == 32);
static_assert(sizeof(mellis_sq_cqe) == 16);
static_assert(sizeof(mellis_rq_cqe) == 16);
static_assert(sizeof(mellis_sq_wqe) == 64);
static_assert(sizeof(mellis_rq_wqe) == 64);
