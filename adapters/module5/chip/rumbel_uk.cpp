// Queue-pair and completion-queue rings of the RDMA engine's user-kernel
// layer. Ring memory and shadow areas belong to the kernel driver: they are
// read and written through the kernel-memory copies only.
#include "rumbel_uk.h"

UINT32 rumbel_nop_signature = 0x55550000u;

namespace rumbel_uk {

constexpr UINT64 kValidBit = 1ull << 63;

UINT64 ValidBit(UINT32 polarity) { return polarity != 0 ? kValidBit : 0; }

constexpr rumbel_qp_uk_ops kQpUkOps = {
    .iw_qp_post_wr = rumbel_qp_post_wr,
    .iw_qp_ring_push_db = rumbel_qp_ring_push_db,
    .iw_rdma_write = nullptr,
    .iw_rdma_read = nullptr,
    .iw_send = nullptr,
    .iw_inline_rdma_write = nullptr,
    .iw_inline_send = nullptr,
    .iw_stag_local_invalidate = nullptr,
    .iw_mw_bind = nullptr,
    .iw_post_receive = nullptr,
    .iw_post_nop = nullptr,
};

constexpr rumbel_cq_ops kCqOps = {
    .iw_cq_request_notification = rumbel_cq_request_notification,
    .iw_cq_poll_completion = nullptr,
    .iw_cq_post_entries = rumbel_cq_post_entries,
    .iw_cq_clean = nullptr,
};

constexpr rumbel_device_uk_ops kDeviceUkOps = {
    .iwarp_cq_uk_init = rumbel_cq_uk_init,
    .iwarp_qp_uk_init = rumbel_qp_uk_init,
};

UINT64* Unit(const rumbel_qp_uk* qp, UINT32 index) { return qp->sq_base[index].elem; }

// A NOP in unit h that fills the rest of a 128-byte line: the next unit is
// first marked as not yet valid for the hardware (valid bit of the next
// pass when it is unit 0), then the NOP is written, its header last.
void WriteFillerNop(rumbel_qp_uk* qp, UINT32 h) {
    const UINT32 next = (h + 1) % qp->sq_ring.size;
    const UINT32 next_polarity = next == 0 ? qp->swqe_polarity : !qp->swqe_polarity;
    rumbel_set_64bit_val(Unit(qp, next), 24, ValidBit(next_polarity));
    UINT64* unit = Unit(qp, h);
    rumbel_set_64bit_val(unit, 0, 0);
    rumbel_set_64bit_val(unit, 8, 0);
    rumbel_set_64bit_val(unit, 16, 0);
    const UINT64 header = static_cast<UINT64>(rumbel_nop_signature++) | static_cast<UINT64>(RUMBELQP_OP_NOP) << 32 |
                          ValidBit(qp->swqe_polarity);
    rumbel_set_64bit_val(unit, 24, header);
}

} // namespace rumbel_uk

rumbel_status_code rumbel_device_init_uk(rumbel_dev_uk* dev) {
    dev->signature = RUMBEL_DEV_SIGNATURE;
    dev->ops_uk = rumbel_uk::kDeviceUkOps;
    return RUMBEL_SUCCESS;
}

rumbel_status_code rumbel_get_wqe_shift(UINT32 wqdepth, UINT8 sge, UINT8* shift) {
    *shift = sge > 3 ? 2 : sge > 1 ? 1 : 0;
    if (wqdepth < 4 || (wqdepth & (wqdepth - 1)) != 0 || (static_cast<UINT64>(wqdepth) << *shift) > 16384)
        return RUMBEL_ERR_INVALID_SIZE;
    return RUMBEL_SUCCESS;
}

rumbel_status_code rumbel_qp_uk_init(rumbel_qp_uk* qp, rumbel_qp_uk_init_info* info) {
    if (info->max_sq_frag_cnt > 7 || info->max_rq_frag_cnt > 7)
        return RUMBEL_ERR_INVALID_FRAG_COUNT;
    UINT8 sq_shift = 0;
    UINT8 rq_shift = 0;
    rumbel_status_code status = rumbel_get_wqe_shift(info->sq_size, info->max_sq_frag_cnt, &sq_shift);
    if (status != RUMBEL_SUCCESS)
        return status;
    status = rumbel_get_wqe_shift(info->rq_size, info->max_rq_frag_cnt, &rq_shift);
    if (status != RUMBEL_SUCCESS)
        return status;

    qp->signature = RUMBEL_QP_SIGNATURE;
    qp->sq_base = info->sq;
    qp->rq_base = info->rq;
    qp->shadow_area = info->shadow_area;
    qp->sq_wrid_array = info->sq_wrid_array;
    qp->rq_wrid_array = info->rq_wrid_array;
    qp->wqe_alloc_reg = info->wqe_alloc_reg;
    qp->qp_id = info->qp_id;
    qp->sq_size = info->sq_size;
    qp->push_db = info->push_db;
    qp->push_wqe = info->push_wqe;
    qp->max_sq_frag_cnt = info->max_sq_frag_cnt;

    // Unit 0 is consumed at the start: head and tail begin at 1.
    const UINT32 units = info->sq_size << sq_shift;
    qp->sq_ring = {0, 0, units};
    qp->initial_ring = {0, 0, units};
    (void)rumbel_ring_move_head(qp->sq_ring);
    rumbel_ring_move_tail_by(qp->sq_ring, 1);
    status = rumbel_ring_move_head(qp->initial_ring);

    qp->swqe_polarity = 1;
    qp->swqe_polarity_deferred = 1;
    qp->rwqe_polarity = 0;
    if (qp->use_srq == 0) {
        qp->rq_size = info->rq_size;
        qp->max_rq_frag_cnt = info->max_rq_frag_cnt;
        qp->rq_ring = {0, 0, info->rq_size};
        qp->rq_wqe_size = rq_shift;
        qp->rq_wqe_size_multiplier = static_cast<UINT8>(4u << rq_shift);
    } else {
        qp->rq_size = 0;
        qp->rq_wqe_size = 0;
        qp->rq_wqe_size_multiplier = 0;
    }
    qp->ops = rumbel_uk::kQpUkOps;
    return status;
}

rumbel_status_code rumbel_cq_uk_init(rumbel_cq_uk* cq, rumbel_cq_uk_init_info* info) {
    if (info->cq_size < 1 || info->cq_size > 0xFFFFF)
        return RUMBEL_ERR_INVALID_SIZE;
    cq->cq_base = info->cq_base;
    cq->cq_id = info->cq_id;
    cq->cq_size = info->cq_size;
    cq->cqe_alloc_reg = info->cqe_alloc_reg;
    cq->shadow_area = info->shadow_area;
    cq->avoid_mem_cflct = info->avoid_mem_cflct;
    cq->cq_ring = {0, 0, info->cq_size};
    cq->polarity = 1;
    cq->ops = rumbel_uk::kCqOps;
    cq->signature = RUMBEL_CQ_SIGNATURE;
    return RUMBEL_SUCCESS;
}

rumbel_status_code rumbel_fragcnt_to_wqesize_sq(UINT8 frag_cnt, UINT8* wqe_size) {
    if (frag_cnt > 7)
        return RUMBEL_ERR_INVALID_FRAG_COUNT;
    *wqe_size = frag_cnt <= 1 ? 32 : frag_cnt <= 3 ? 64 : frag_cnt <= 5 ? 96 : 128;
    return RUMBEL_SUCCESS;
}

rumbel_status_code rumbel_fragcnt_to_wqesize_rq(UINT8 frag_cnt, UINT8* wqe_size) {
    if (frag_cnt > 7)
        return RUMBEL_ERR_INVALID_FRAG_COUNT;
    *wqe_size = frag_cnt <= 1 ? 32 : frag_cnt <= 3 ? 64 : 128;
    return RUMBEL_SUCCESS;
}

rumbel_status_code rumbel_inline_data_size_to_wqesize(UINT32 data_size, UINT8* wqe_size) {
    if (data_size > 112)
        return RUMBEL_ERR_INVALID_IMM_DATA_SIZE;
    *wqe_size = data_size <= 16 ? 32 : data_size <= 48 ? 64 : data_size <= 80 ? 96 : 128;
    return RUMBEL_SUCCESS;
}

void rumbel_set_fragment(UINT64* wqe, UINT32 offset, const rumbel_sge* sge) {
    const UINT32 at = offset & ~7u;
    rumbel_set_64bit_val(wqe, at, sge->tag_off);
    rumbel_set_64bit_val(wqe, at + 8, static_cast<UINT64>(sge->len) | static_cast<UINT64>(sge->stag) << 32);
}

UINT64* rumbel_qp_get_next_send_wqe(rumbel_qp_uk* qp, UINT32* wqe_idx, UINT8 size) {
    // A refused entry leaves the valid bit as it was: the next pass over
    // unit 0 must still flip it once.
    const UINT8 polarity = qp->swqe_polarity;
    auto refuse = [qp, polarity]() -> UINT64* {
        qp->swqe_polarity = polarity;
        return nullptr;
    };
    *wqe_idx = qp->sq_ring.head;
    if (*wqe_idx == 0)
        qp->swqe_polarity = !qp->swqe_polarity;
    const UINT32 offset = static_cast<UINT32>(reinterpret_cast<uintptr_t>(rumbel_uk::Unit(qp, *wqe_idx)) % 128u);
    if (offset + size > 128) {
        const UINT32 fillers = (128 - offset) / 32;
        for (UINT32 i = 0; i < fillers; ++i) {
            if (qp->sq_ring.head != 0)
                rumbel_uk::WriteFillerNop(qp, qp->sq_ring.head);
            if (rumbel_ring_move_head(qp->sq_ring) != RUMBEL_SUCCESS)
                return refuse();
        }
        *wqe_idx = qp->sq_ring.head;
        if (*wqe_idx == 0)
            qp->swqe_polarity = !qp->swqe_polarity;
    }
    for (UINT32 i = 0; i < size / 32u; ++i)
        if (rumbel_ring_move_head(qp->sq_ring) != RUMBEL_SUCCESS)
            return refuse();
    // The unit after the entry, inside the same line, reads not yet valid.
    if (qp->sq_ring.head % 4 != 0)
        rumbel_set_64bit_val(rumbel_uk::Unit(qp, qp->sq_ring.head), 24, rumbel_uk::ValidBit(!qp->swqe_polarity));
    return rumbel_uk::Unit(qp, *wqe_idx);
}

UINT64* rumbel_qp_get_next_recv_wqe(rumbel_qp_uk* qp, UINT32* wqe_idx) {
    if (rumbel_ring_is_full(qp->rq_ring))
        return nullptr;
    *wqe_idx = qp->rq_ring.head;
    (void)rumbel_ring_move_head(qp->rq_ring);
    if (*wqe_idx == 0)
        qp->rwqe_polarity = !qp->rwqe_polarity;
    return reinterpret_cast<UINT64*>(reinterpret_cast<UINT8*>(qp->rq_base) +
                                     static_cast<uintptr_t>(*wqe_idx) * qp->rq_wqe_size_multiplier * 8u);
}

void rumbel_qp_post_wr(rumbel_qp_uk* qp) {
    const UINT32 hw_tail = static_cast<UINT32>(rumbel_get_64bit_val(qp->shadow_area, 0) & 0x3FFFu);
    const UINT32 sw_head = qp->sq_ring.head;
    const UINT32 start = qp->initial_ring.head;
    if (sw_head != hw_tail) {
        // The engine needs a doorbell only when its tail lies in the span
        // posted since the last one; elsewhere it is still working through
        // older entries.
        const bool in_span =
            sw_head > start ? hw_tail >= start && hw_tail < sw_head : hw_tail >= start || hw_tail < sw_head;
        if (in_span && qp->wqe_alloc_reg != nullptr)
            (void)HuxWriteRegister32(qp->wqe_alloc_reg, qp->qp_id);
    }
    qp->initial_ring.head = sw_head;
}

void rumbel_qp_ring_push_db(rumbel_qp_uk* qp, UINT32 wqe_idx) {
    if (qp->push_db != nullptr)
        (void)HuxWriteRegister32(qp->push_db, (wqe_idx / 4u) << 20 | qp->qp_id);
}

rumbel_status_code rumbel_cq_post_entries(rumbel_cq_uk* cq, UINT8 count) {
    if (cq == nullptr || cq->signature != RUMBEL_CQ_SIGNATURE || cq->cq_base == nullptr)
        return RUMBEL_ERR_BAD_PTR;
    rumbel_ring_move_tail_by(cq->cq_ring, count);
    rumbel_set_64bit_val(cq->shadow_area, 0, cq->cq_ring.head);
    return RUMBEL_SUCCESS;
}

rumbel_status_code rumbel_cq_request_notification(rumbel_cq_uk* cq, rumbel_completion_notify kind) {
    if (cq == nullptr || cq->signature != RUMBEL_CQ_SIGNATURE || cq->cq_base == nullptr)
        return RUMBEL_ERR_BAD_PTR;
    const UINT64 old = rumbel_get_64bit_val(cq->shadow_area, 32);
    const UINT64 sequence = ((old >> 16) + 1) & 0x3u;
    const UINT64 armed = (old & 0x3FFFu) | (kind == IW_CQ_COMPL_EVENT ? 1ull << 14 : 0) | 1ull << 15 | sequence << 16;
    rumbel_set_64bit_val(cq->shadow_area, 32, armed);
    if (cq->cqe_alloc_reg != nullptr)
        (void)HuxWriteRegister32(cq->cqe_alloc_reg, cq->cq_id);
    return RUMBEL_SUCCESS;
}
