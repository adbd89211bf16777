// The queue-pair controller's records in host memory: the contexts the
// library writes for the controller to read, the 64-byte work entries of the
// control, send and receive rings, and the completion and event entries the
// controller writes back. These are the hardware's layouts, not the library's
// reading of them: module 4 and the board model that stands in for the
// controller (sim/models/queue_pair/) both include this header, so it holds
// plain integer types and includes nothing of either. Every field sits at a
// multiple of its own size, so the layouts are the same on the 32-bit and the
// 64-bit build; the checks at the end hold the sizes and the offsets of the
// fields either side reads.
#pragma once

#include <cstddef>
#include <cstdint>

// The opcodes of the control work entries (bits 0-5 of an entry's first word
// and of a control completion's `cqevalid_opcode`).
enum mellis_control_qp_wqe_opcode : uint32_t {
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
    uint32_t size_enable;
    uint32_t tcp_now_freq;
    uint64_t sq_address; // the control ring
};

// The controller's view of a completion-event queue, kept by the library.
struct mellis_ceq_context {
    uint32_t ceq_sz_valid;
    uint32_t ceq_tail;
    uint64_t ceq_base;
};

// One completion-event entry: bit 31 of the high word is the valid bit, the
// other 63 bits the value that names the completion queue with news.
struct mellis_ceq_entry {
    uint32_t cq_context_low;
    uint32_t cq_context_high;
};

struct mellis_cq_context {
    uint16_t cq_tail;
    uint16_t cq_head;
    uint16_t cq_bitmask;
    uint16_t sw_cq_tail;
    uint16_t cq_size;
    uint16_t doorbell_index;
    uint16_t sw_cq_select;
    uint16_t cq_select;
    uint64_t cq_base;
    uint64_t cq_context_value;
};

struct mellis_nic_qp_context {
    uint32_t size_enable;
    uint32_t rsvd;
    uint64_t sq_address;
    uint64_t rq_address;
};

// ---- control work entries (64 bytes each) ---------------------------------------------------

// Any control entry: its first word holds the opcode in bits 0-5, and every
// kind names the completion context to echo at 8.
struct mellis_control_wqe {
    uint32_t opcode_info;
    uint32_t word1;
    uint64_t completion_ctx_address;
    uint64_t rest[6];
};

struct mellis_cq_cq_operation_wqe {
    uint32_t opcode_info;
    uint32_t cq_ceq_id; // CQ id | CEQ id << 16
    uint64_t completion_ctx_address;
    uint64_t pbl_address; // the completion ring
    uint64_t cq_context_val;
    uint64_t rsvd[4];
};

struct mellis_cq_ceq_operation_wqe {
    uint32_t opcode_info;
    uint32_t ceqe_count;
    uint64_t completion_ctx_address;
    uint64_t pbl_address; // the event ring
    uint64_t rsvd[5];
};

struct mellis_cq_qp_operation_wqe {
    uint32_t opcode_info;
    uint32_t qp_id;
    uint64_t completion_ctx_address;
    uint64_t qp_context_address;
    uint64_t rsvd[5];
};

// ---- completions the controller writes ------------------------------------------------------

// A completed control entry (32 bytes).
struct mellis_toe_cqe {
    uint32_t Payload_Length;
    uint32_t rsvd1;
    uint64_t completion_ctx;
    uint32_t invalidate_stag;
    uint32_t qp_id;
    uint32_t error_code;
    uint32_t cqevalid_opcode; // bit 31 valid, bit 8 a control entry, bits 0-5 the opcode
};

// NIC completions (16 bytes): the last word has bit 31 valid, bits 16-23 the
// error, bit 24 set for a send and clear for a receive, and (receive) the
// packet length in bits 0-15.
struct mellis_sq_cqe {
    uint32_t rsvd[3];
    uint32_t cqevalid_wqnum_err;
};

struct mellis_rq_cqe {
    uint32_t rsvd[3];
    uint32_t validbits_err_pktlen;
};

namespace hux_mellis {
constexpr uint32_t kCqeValid = 0x80000000u;
constexpr uint32_t kCqeControl = 0x100u;
constexpr uint32_t kCqeOpcodeMask = 0x3Fu;
constexpr uint32_t kNicCqeSend = 0x01000000u;
constexpr uint32_t kNicCqeErrorMask = 0x00FF0000u;
constexpr uint32_t kNicCqeLengthMask = 0xFFFFu;
constexpr uint32_t kCeqValid = 0x80000000u; // in `cq_context_high`
} // namespace hux_mellis

// ---- NIC work entries (64 bytes each) ---------------------------------------------------------

struct mellis_sq_wqe {
    uint32_t checksum_lso_ctrl;
    uint32_t total_payload_len;
    uint32_t checksum_tcp_offset;
    uint32_t tag_val_frag0_len; // fragment 0's length in the high half
    uint32_t frag2_frag1_len;
    uint32_t frag4_frag3_len;
    uint64_t frag0_addr;
    uint64_t frag1_addr;
    uint64_t frag2_addr;
    uint64_t frag3_addr;
    uint64_t frag4_addr;
};

struct mellis_rq_wqe {
    uint32_t frag1_frag0_len; // fragment 0's length in the low half
    uint32_t frag3_frag2_len;
    uint64_t frag0_addr;
    uint64_t frag1_addr;
    uint64_t frag2_addr;
    uint64_t frag3_addr;
    uint64_t rsvd[3];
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

// Where each side reads and writes: the fields the module fills and the
// model takes, and the other way round.
static_assert(offsetof(mellis_control_qp_context, sq_address) == 8);
static_assert(offsetof(mellis_ceq_entry, cq_context_high) == 4);
static_assert(offsetof(mellis_cq_context, cq_base) == 16);
static_assert(offsetof(mellis_cq_context, cq_context_value) == 24);
static_assert(offsetof(mellis_nic_qp_context, sq_address) == 8);
static_assert(offsetof(mellis_nic_qp_context, rq_address) == 16);
static_assert(offsetof(mellis_control_wqe, completion_ctx_address) == 8);
static_assert(offsetof(mellis_cq_cq_operation_wqe, cq_ceq_id) == 4);
static_assert(offsetof(mellis_cq_cq_operation_wqe, pbl_address) == 16);
static_assert(offsetof(mellis_cq_cq_operation_wqe, cq_context_val) == 24);
static_assert(offsetof(mellis_cq_ceq_operation_wqe, ceqe_count) == 4);
static_assert(offsetof(mellis_cq_ceq_operation_wqe, pbl_address) == 16);
static_assert(offsetof(mellis_cq_qp_operation_wqe, qp_id) == 4);
static_assert(offsetof(mellis_cq_qp_operation_wqe, qp_context_address) == 16);
static_assert(offsetof(mellis_toe_cqe, completion_ctx) == 8);
static_assert(offsetof(mellis_toe_cqe, qp_id) == 20);
static_assert(offsetof(mellis_toe_cqe, error_code) == 24);
static_assert(offsetof(mellis_toe_cqe, cqevalid_opcode) == 28);
static_assert(offsetof(mellis_sq_cqe, cqevalid_wqnum_err) == 12);
static_assert(offsetof(mellis_rq_cqe, validbits_err_pktlen) == 12);
static_assert(offsetof(mellis_sq_wqe, tag_val_frag0_len) == 12);
static_assert(offsetof(mellis_sq_wqe, frag0_addr) == 24);
static_assert(offsetof(mellis_rq_wqe, frag1_frag0_len) == 0);
static_assert(offsetof(mellis_rq_wqe, frag0_addr) == 8);
