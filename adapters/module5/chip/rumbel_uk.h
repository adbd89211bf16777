// The user-kernel layer of the RDMA engine: the part of a queue pair and a
// completion queue that lives in host memory and is driven without control
// commands. Rings of 32-byte units, room for send and receive entries (an
// entry never straddles a 128-byte line: the rest of the line is filled
// with NOPs), the doorbells, and the valid-bit polarity that tells entries
// the hardware owns from the host's.
#pragma once

#include "rumbel_osdep.h"

// Record signatures the engine checks before it trusts a pointer.
constexpr UINT32 RUMBEL_QP_SIGNATURE = 0x51505347;  // also the control queue pair
constexpr UINT32 RUMBEL_CQ_SIGNATURE = 0x43515347;  // also the control completion queue
constexpr UINT32 RUMBEL_DEV_SIGNATURE = 0x44565347; // the device and its statistics

// A ring's indices: used = (head + size - tail) % size; full at size - 1,
// so one slot always stays free; empty when head equals tail.
struct rumbel_ring {
    UINT32 head;
    UINT32 tail;
    UINT32 size;
};

inline UINT32 rumbel_ring_used(const rumbel_ring& ring) {
    return ring.size == 0 ? 0 : (ring.head + ring.size - ring.tail) % ring.size;
}
inline bool rumbel_ring_is_full(const rumbel_ring& ring) { return rumbel_ring_used(ring) == ring.size - 1; }
inline bool rumbel_ring_is_empty(const rumbel_ring& ring) { return ring.head == ring.tail; }
// The head moves unless the ring is full (RUMBEL_ERR_RING_FULL, head kept).
inline rumbel_status_code rumbel_ring_move_head(rumbel_ring& ring) {
    if (rumbel_ring_is_full(ring))
        return RUMBEL_ERR_RING_FULL;
    ring.head = (ring.head + 1) % ring.size;
    return RUMBEL_SUCCESS;
}
inline void rumbel_ring_move_tail_by(rumbel_ring& ring, UINT32 count) {
    ring.tail = ring.size == 0 ? 0 : (ring.tail + count) % ring.size;
}

// One 32-byte unit of a send or receive ring, and one completion entry.
struct rumbel_qp_quanta {
    UINT64 elem[4];
};
struct rumbel_cqe {
    UINT64 buf[4];
};

// A fragment: 64-bit tagged offset, length, STag.
struct rumbel_sge {
    UINT64 tag_off;
    UINT32 len;
    UINT32 stag;
};

// Sizes of a send entry in bytes.
enum rumbel_qp_wqe_size : UINT8 {
    RUMBEL_WQE_SIZE_32 = 32,
    RUMBEL_WQE_SIZE_64 = 64,
    RUMBEL_WQE_SIZE_96 = 96,
    RUMBEL_WQE_SIZE_128 = 128,
};

enum rumbel_completion_notify : UINT32 {
    IW_CQ_COMPL_EVENT = 0,
    IW_CQ_COMPL_SOLICITED = 1,
};

// Send-entry operation codes (header bits 32-37).
constexpr UINT32 RUMBELQP_OP_RDMA_WRITE = 0;
constexpr UINT32 RUMBELQP_OP_RDMA_READ = 1;
constexpr UINT32 RUMBELQP_OP_SEND = 3;
constexpr UINT32 RUMBELQP_OP_FAST_REGISTER = 9;
constexpr UINT32 RUMBELQP_OP_NOP = 12;

struct rumbel_qp_uk;
struct rumbel_cq_uk;
struct rumbel_post_sq_info;
struct rumbel_post_rq_info;
struct rumbel_cq_poll_info;

// The queue pair's operations, copied into each queue pair. The entry
// builders and the completion poll and clean are the work-request layer's;
// their slots stay empty until it is built.
struct rumbel_qp_uk_ops {
    void (*iw_qp_post_wr)(rumbel_qp_uk* qp);
    void (*iw_qp_ring_push_db)(rumbel_qp_uk* qp, UINT32 wqe_idx);
    rumbel_status_code (*iw_rdma_write)(rumbel_qp_uk* qp, rumbel_post_sq_info* info, BOOLEAN post_sq);
    rumbel_status_code (*iw_rdma_read)(rumbel_qp_uk* qp, rumbel_post_sq_info* info, BOOLEAN inv_stag, BOOLEAN post_sq);
    rumbel_status_code (*iw_send)(rumbel_qp_uk* qp, rumbel_post_sq_info* info, UINT32 stag_to_inv, BOOLEAN post_sq);
    rumbel_status_code (*iw_inline_rdma_write)(rumbel_qp_uk* qp, rumbel_post_sq_info* info, BOOLEAN post_sq);
    rumbel_status_code (*iw_inline_send)(rumbel_qp_uk* qp, rumbel_post_sq_info* info, UINT32 stag_to_inv,
                                         BOOLEAN post_sq);
    rumbel_status_code (*iw_stag_local_invalidate)(rumbel_qp_uk* qp, rumbel_post_sq_info* info, BOOLEAN post_sq);
    rumbel_status_code (*iw_mw_bind)(rumbel_qp_uk* qp, rumbel_post_sq_info* info, BOOLEAN post_sq);
    rumbel_status_code (*iw_post_receive)(rumbel_qp_uk* qp, rumbel_post_rq_info* info);
    rumbel_status_code (*iw_post_nop)(rumbel_qp_uk* qp, UINT64 wr_id, BOOLEAN signaled, BOOLEAN post_sq);
};

struct rumbel_cq_ops {
    rumbel_status_code (*iw_cq_request_notification)(rumbel_cq_uk* cq, rumbel_completion_notify kind);
    rumbel_status_code (*iw_cq_poll_completion)(rumbel_cq_uk* cq, rumbel_cq_poll_info* info, BOOLEAN post_cq);
    rumbel_status_code (*iw_cq_post_entries)(rumbel_cq_uk* cq, UINT8 count);
    rumbel_status_code (*iw_cq_clean)(void* queue, rumbel_cq_uk* cq);
};

struct rumbel_qp_uk_init_info;
struct rumbel_cq_uk_init_info;

struct rumbel_device_uk_ops {
    rumbel_status_code (*iwarp_cq_uk_init)(rumbel_cq_uk* cq, rumbel_cq_uk_init_info* info);
    rumbel_status_code (*iwarp_qp_uk_init)(rumbel_qp_uk* qp, rumbel_qp_uk_init_info* info);
};

struct rumbel_qp_uk {
    UINT32 signature;
    rumbel_qp_quanta* sq_base;
    rumbel_qp_quanta* rq_base;
    UINT32* wqe_alloc_reg;
    UINT64* sq_wrid_array;
    UINT64* rq_wrid_array;
    UINT64* shadow_area;
    UINT32* push_db;
    UINT64* push_wqe;
    rumbel_ring sq_ring;
    rumbel_ring rq_ring;
    rumbel_ring initial_ring;
    UINT32 qp_id;
    UINT32 sq_size;
    UINT32 rq_size;
    rumbel_qp_uk_ops ops;
    BOOLEAN use_srq;
    UINT8 swqe_polarity;
    UINT8 swqe_polarity_deferred;
    UINT8 rwqe_polarity;
    UINT8 rq_wqe_size;
    UINT8 rq_wqe_size_multiplier;
    UINT8 max_sq_frag_cnt;
    UINT8 max_rq_frag_cnt;
    BOOLEAN deferred_flag;
};

struct rumbel_cq_uk {
    UINT32 signature;
    rumbel_cqe* cq_base;
    UINT32* cqe_alloc_reg;
    UINT64* shadow_area;
    UINT32 cq_id;
    UINT32 cq_size;
    rumbel_ring cq_ring;
    UINT8 polarity;
    BOOLEAN avoid_mem_cflct;
    rumbel_cq_ops ops;
};

struct rumbel_dev_uk {
    UINT32 signature;
    rumbel_device_uk_ops ops_uk;
};

struct rumbel_qp_uk_init_info {
    rumbel_qp_quanta* sq;
    rumbel_qp_quanta* rq;
    UINT32* wqe_alloc_reg;
    UINT64* shadow_area;
    UINT64* sq_wrid_array;
    UINT64* rq_wrid_array;
    UINT32* push_db;
    UINT64* push_wqe;
    UINT32 qp_id;
    UINT32 sq_size;
    UINT32 rq_size;
    UINT8 max_sq_frag_cnt;
    UINT8 max_rq_frag_cnt;
};

struct rumbel_cq_uk_init_info {
    UINT32* cqe_alloc_reg;
    rumbel_cqe* cq_base;
    UINT64* shadow_area;
    UINT32 cq_size;
    UINT32 cq_id;
    BOOLEAN avoid_mem_cflct;
};

// The shared counter of filler NOPs (bits 0-31 of each filler's header).
extern UINT32 rumbel_nop_signature;

rumbel_status_code rumbel_device_init_uk(rumbel_dev_uk* dev);
rumbel_status_code rumbel_get_wqe_shift(UINT32 wqdepth, UINT8 sge, UINT8* shift);
rumbel_status_code rumbel_qp_uk_init(rumbel_qp_uk* qp, rumbel_qp_uk_init_info* info);
rumbel_status_code rumbel_cq_uk_init(rumbel_cq_uk* cq, rumbel_cq_uk_init_info* info);
rumbel_status_code rumbel_fragcnt_to_wqesize_sq(UINT8 frag_cnt, UINT8* wqe_size);
rumbel_status_code rumbel_fragcnt_to_wqesize_rq(UINT8 frag_cnt, UINT8* wqe_size);
rumbel_status_code rumbel_inline_data_size_to_wqesize(UINT32 data_size, UINT8* wqe_size);
void rumbel_set_fragment(UINT64* wqe, UINT32 offset, const rumbel_sge* sge);
// Room for one send entry of `size` bytes and its first unit's index, or
// nullptr when the ring is full.
UINT64* rumbel_qp_get_next_send_wqe(rumbel_qp_uk* qp, UINT32* wqe_idx, UINT8 size);
UINT64* rumbel_qp_get_next_recv_wqe(rumbel_qp_uk* qp, UINT32* wqe_idx);
void rumbel_qp_post_wr(rumbel_qp_uk* qp);
void rumbel_qp_ring_push_db(rumbel_qp_uk* qp, UINT32 wqe_idx);
rumbel_status_code rumbel_cq_post_entries(rumbel_cq_uk* cq, UINT8 count);
rumbel_status_code rumbel_cq_request_notification(rumbel_cq_uk* cq, rumbel_completion_notify kind);
