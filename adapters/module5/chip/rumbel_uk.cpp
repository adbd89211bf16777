// Queue-pair and completion-queue rings of the RDMA engine's user-kernel
// layer. Ring memory and shadow areas belong to the kernel driver: they are
// read and written through the kernel-memory copies only.
#include "rumbel_uk.h"

#include <cstdint>

#include "rumbel_ctrl.h"

// Builds work entries in a queue pair's rings, rings the doorbells and turns completion entries
// back into caller ids. A send call checks its request, takes units through
// rumbel_qp_get_next_send_wqe, fills the words, and writes the header with its valid bit last.
// Polling uses the ids recorded at posting and moves the ring tails, which frees the room that
// later posts need. Producer and consumer agree through polarity: it flips each time a ring index
// comes round to 0, so entries of the previous pass read as not valid. The init functions must run
// first, since they set rings, polarities and operation tables.
UINT32 rumbel_nop_signature = 0x55550000u;

namespace rumbel_uk {

constexpr UINT64 kValidBit = 1ull << 63;

// Any nonzero polarity gives bit 63. Callers can therefore pass !polarity to mark a unit as
// belonging to the other pass.
UINT64 ValidBit(UINT32 polarity) { return polarity != 0 ? kValidBit : 0; }

constexpr rumbel_qp_uk_ops kQpUkOps = {
    .iw_qp_post_wr = rumbel_qp_post_wr,
    .iw_qp_ring_push_db = rumbel_qp_ring_push_db,
    .iw_rdma_write = rumbel_rdma_write,
    .iw_rdma_read = rumbel_rdma_read,
    .iw_send = rumbel_send,
    .iw_inline_rdma_write = rumbel_inline_rdma_write,
    .iw_inline_send = rumbel_inline_send,
    .iw_stag_local_invalidate = rumbel_stag_local_invalidate,
    .iw_mw_bind = rumbel_mw_bind,
    .iw_post_receive = rumbel_post_receive,
    .iw_post_nop = rumbel_nop,
};

constexpr rumbel_cq_ops kCqOps = {
    .iw_cq_request_notification = rumbel_cq_request_notification,
    .iw_cq_poll_completion = rumbel_cq_poll_completion,
    .iw_cq_post_entries = rumbel_cq_post_entries,
    .iw_cq_clean = rumbel_clean_cq,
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
    // Unit 0 belongs to the next pass, where the valid polarity is the opposite one, so the
    // current polarity is what reads as invalid there. With 8 units and polarity 1, a filler in
    // unit 7 puts 1 into unit 0, while a filler in unit 2 puts 0 into unit 3.
    const UINT32 next_polarity = next == 0 ? qp->swqe_polarity : !qp->swqe_polarity;
    rumbel_set_64bit_val(Unit(qp, next), 24, ValidBit(next_polarity));
    UINT64* unit = Unit(qp, h);
    rumbel_set_64bit_val(unit, 0, 0);
    rumbel_set_64bit_val(unit, 8, 0);
    rumbel_set_64bit_val(unit, 16, 0);
    const UINT64 header = static_cast<UINT64>(rumbel_nop_signature++) | static_cast<UINT64>(RUMBELQP_OP_NOP) << 32 |
                          ValidBit(qp->swqe_polarity);
    // The header carries the valid bit, so the three words before it have to be in place by now.
    rumbel_set_64bit_val(unit, 24, header);
}

} // namespace rumbel_uk

rumbel_status_code rumbel_device_init_uk(rumbel_dev_uk* dev) {
    dev->signature = RUMBEL_DEV_SIGNATURE;
    dev->ops_uk = rumbel_uk::kDeviceUkOps;
    return RUMBEL_SUCCESS;
}

// Finds the entry stride as a power of two of 32-byte units: up to 1 fragment gives shift 0, 2 or
// 3 give 1, more give 2. The depth must be a power of two of at least 4, and depth << shift may
// not exceed 16384, which keeps unit indices within the 14 bits used by the shadow area and the
// completions. Depth 4096 with 4 fragments gives exactly 16384 and passes; 8192 gives 32768 and
// fails. *shift is written even on failure.
rumbel_status_code rumbel_get_wqe_shift(UINT32 wqdepth, UINT8 sge, UINT8* shift) {
    *shift = sge > 3 ? 2 : sge > 1 ? 1 : 0;
    if (wqdepth < 4 || (wqdepth & (wqdepth - 1)) != 0 || (static_cast<UINT64>(wqdepth) << *shift) > 16384)
        return RUMBEL_ERR_INVALID_SIZE;
    return RUMBEL_SUCCESS;
}

// Checks both queues before it touches qp, so a refused call leaves the record unchanged. use_srq
// is read from qp and not from info: the caller must have set it beforehand. The receive size is
// checked even when use_srq is set.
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
    // Send ids are stored by the first unit of an entry, so this array needs one slot per unit
    // (sq_size << sq_shift), not one per entry. The receive array is indexed by entry.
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
    // The send ring counts 32-byte units: sq_size 64 with 4 fragments (shift 2) gives 256. The
    // count is a multiple of 4, so the ring consists of whole 128-byte lines.
    qp->sq_ring = {0, 0, units};
    qp->initial_ring = {0, 0, units};
    (void)rumbel_ring_move_head(qp->sq_ring);
    rumbel_ring_move_tail_by(qp->sq_ring, 1);
    // The head of initial_ring remembers where the span since the last rumbel_qp_post_wr begins,
    // so it has to start level with the send head, at 1.
    status = rumbel_ring_move_head(qp->initial_ring);

    // The send ring starts at unit 1 and first flips its polarity on returning to unit 0, so the
    // first pass needs 1 here. The receive ring starts at entry 0, where the first post already
    // flips, so its 0 becomes 1 before an entry is written.
    qp->swqe_polarity = 1;
    qp->swqe_polarity_deferred = 1;
    qp->rwqe_polarity = 0;
    if (qp->use_srq == 0) {
        qp->rq_size = info->rq_size;
        qp->max_rq_frag_cnt = info->max_rq_frag_cnt;
        qp->rq_ring = {0, 0, info->rq_size};
        qp->rq_wqe_size = rq_shift;
        // Entry stride in 64-bit words: 4, 8 or 16 for shifts 0, 1 and 2. The receive ring itself
        // counts whole entries.
        qp->rq_wqe_size_multiplier = static_cast<UINT8>(4u << rq_shift);
    } else {
        qp->rq_size = 0;
        qp->rq_wqe_size = 0;
        qp->rq_wqe_size_multiplier = 0;
    }
    qp->ops = rumbel_uk::kQpUkOps;
    return status;
}

// The size limits are checked before anything is stored. Polarity starts at 1, so the ring reads
// as empty as long as bit 63 of its entries' last word is clear.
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

// The first 32 bytes hold one fragment beside word 2 and the header; each further 32 bytes hold
// two more. So 3 fragments need 64 bytes and 4 need 96. No fragments still take one unit.
rumbel_status_code rumbel_fragcnt_to_wqesize_sq(UINT8 frag_cnt, UINT8* wqe_size) {
    if (frag_cnt > 7)
        return RUMBEL_ERR_INVALID_FRAG_COUNT;
    *wqe_size = frag_cnt <= 1 ? 32 : frag_cnt <= 3 ? 64 : frag_cnt <= 5 ? 96 : 128;
    return RUMBEL_SUCCESS;
}

// Receive entries lie at a fixed power-of-two stride, so there is no 96-byte size: 4 fragments
// already take 128.
rumbel_status_code rumbel_fragcnt_to_wqesize_rq(UINT8 frag_cnt, UINT8* wqe_size) {
    if (frag_cnt > 7)
        return RUMBEL_ERR_INVALID_FRAG_COUNT;
    *wqe_size = frag_cnt <= 1 ? 32 : frag_cnt <= 3 ? 64 : 128;
    return RUMBEL_SUCCESS;
}

// Bytes 16 to 31 of an entry are taken by word 2 and the header, so each size carries 16 bytes
// less than its length: 48 bytes of data fit into 64, 49 need 96, and 112 is the most that fits
// into 128.
rumbel_status_code rumbel_inline_data_size_to_wqesize(UINT32 data_size, UINT8* wqe_size) {
    if (data_size > 112)
        return RUMBEL_ERR_INVALID_IMM_DATA_SIZE;
    *wqe_size = data_size <= 16 ? 32 : data_size <= 48 ? 64 : data_size <= 80 ? 96 : 128;
    return RUMBEL_SUCCESS;
}

// The offset is rounded down to a multiple of 8. A fragment covers 16 bytes: the tagged offset,
// then the length in the low half and the STag in the high half of the next word.
void rumbel_set_fragment(UINT64* wqe, UINT32 offset, const rumbel_sge* sge) {
    const UINT32 at = offset & ~7u;
    rumbel_set_64bit_val(wqe, at, sge->tag_off);
    rumbel_set_64bit_val(wqe, at + 8, static_cast<UINT64>(sge->len) | static_cast<UINT64>(sge->stag) << 32);
}

// Takes the units for one entry, with filler NOPs before it when it would cross a line, and flips
// the polarity when it starts at unit 0. Callers must read swqe_polarity after this call and must
// then write the header, because the head has already moved.
UINT64* rumbel_qp_get_next_send_wqe(rumbel_qp_uk* qp, UINT32* wqe_idx, UINT8 size) {
    // The filler and the entry are checked against the free units before
    // anything is written or the head moves: a full ring takes nothing and
    // leaves no hole.
    const UINT32 head = qp->sq_ring.head;
    // The place inside the line comes from the address, while other code uses index % 4; both
    // agree only when the ring memory is aligned to 128 bytes.
    const UINT32 offset = static_cast<UINT32>(reinterpret_cast<uintptr_t>(rumbel_uk::Unit(qp, head)) % 128u);
    // With the head at unit 3 and a 64-byte entry, 96 + 64 passes 128, so one filler is needed and
    // 3 free units in all. The entry then starts at unit 4.
    const UINT32 fillers = offset + size > 128 ? (128 - offset) / 32 : 0;
    const UINT32 free_units = qp->sq_ring.size - 1 - rumbel_ring_used(qp->sq_ring);
    if (fillers + size / 32u > free_units)
        return nullptr;
    *wqe_idx = head;
    if (*wqe_idx == 0)
        qp->swqe_polarity = !qp->swqe_polarity;
    if (fillers > 0) {
        for (UINT32 i = 0; i < fillers; ++i) {
            // Each filler is written under the current polarity, before the head moves past it.
            if (qp->sq_ring.head != 0)
                rumbel_uk::WriteFillerNop(qp, qp->sq_ring.head);
            (void)rumbel_ring_move_head(qp->sq_ring);
        }
        *wqe_idx = qp->sq_ring.head;
        // Fillers that end the ring bring the entry to unit 0. The flip has to wait until here,
        // since those fillers still belong to the old pass.
        if (*wqe_idx == 0)
            qp->swqe_polarity = !qp->swqe_polarity;
    }
    for (UINT32 i = 0; i < size / 32u; ++i)
        (void)rumbel_ring_move_head(qp->sq_ring);
    // The unit after the entry, inside the same line, reads not yet valid.
    if (qp->sq_ring.head % 4 != 0)
        rumbel_set_64bit_val(rumbel_uk::Unit(qp, qp->sq_ring.head), 24, rumbel_uk::ValidBit(!qp->swqe_polarity));
    return rumbel_uk::Unit(qp, *wqe_idx);
}

// Takes one receive entry, or returns nullptr with nothing changed when the ring is full. The flip
// at entry 0 comes before the caller builds the header, so the header carries the polarity of the
// new pass.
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

// Tells the engine about everything written since the last call, so several entries posted with
// post_sq false can share one call. The entries' headers must be written before it.
void rumbel_qp_post_wr(rumbel_qp_uk* qp) {
    // The shadow area's first word carries the engine's tail in its low 14 bits. When it equals
    // the head, nothing is left to announce.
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
    // The span start moves on even when no doorbell was rung, so the next call judges only newer
    // entries.
    qp->initial_ring.head = sw_head;
}

void rumbel_qp_ring_push_db(rumbel_qp_uk* qp, UINT32 wqe_idx) {
    if (qp->push_db != nullptr)
        (void)HuxWriteRegister32(qp->push_db, (wqe_idx / 4u) << 20 | qp->qp_id);
}

// Gives back count polled entries, for callers that polled with post_cq false. Without it the ring
// counts them as used and rumbel_cq_poll_completion can no longer move its head once size - 1 have
// piled up. The shadow word receives the head, the next entry to be read.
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
    // A two-bit sequence number that goes from 3 back to 0. It changes with each request, so two
    // requests in a row never write the same word.
    const UINT64 sequence = ((old >> 16) + 1) & 0x3u;
    // The low 14 bits are kept. Bit 15 is set for both kinds, and bit 14 only for
    // IW_CQ_COMPL_EVENT, so a solicited request clears a bit 14 left by an earlier one.
    const UINT64 armed = (old & 0x3FFFu) | (kind == IW_CQ_COMPL_EVENT ? 1ull << 14 : 0) | 1ull << 15 | sequence << 16;
    rumbel_set_64bit_val(cq->shadow_area, 32, armed);
    // The shadow word is written before the doorbell, so the request is in memory when the
    // register write announces it.
    if (cq->cqe_alloc_reg != nullptr)
        (void)HuxWriteRegister32(cq->cqe_alloc_reg, cq->cq_id);
    return RUMBEL_SUCCESS;
}

// ---- work entries -----------------------------------------------------------------------------

namespace rumbel_uk_wr {

constexpr UINT64 kMaxMessage = 0x7FC00000u;

// Bits common to most send entries: low goes to bits 0-31 (an STag or 0), the operation to 32-37,
// the two fences to 60 and 61, the signal request to 62 and the valid bit to 63. Callers add their
// own bits in between.
UINT64 Header(UINT32 low, UINT32 op, const rumbel_post_sq_info* info, UINT32 polarity) {
    return static_cast<UINT64>(low) | static_cast<UINT64>(op & 0x3Fu) << 32 |
           static_cast<UINT64>(info->read_fence ? 1 : 0) << 60 | static_cast<UINT64>(info->local_fence ? 1 : 0) << 61 |
           static_cast<UINT64>(info->signaled ? 1 : 0) << 62 | rumbel_uk::ValidBit(polarity);
}
// Stores the number of fragments beyond the first in bits 38-40: 3 fragments store 2, while 0 and
// 1 both store 0. EntryUnits reads it back when completions are polled.
UINT64 ExtraFragments(UINT32 count) { return count >= 2 ? static_cast<UINT64>((count - 1) & 0x7u) << 38 : 0; }

// Fragment k of an entry: the first at byte 0, the others at 16 + 16 k.
void Fragments(UINT64* wqe, const rumbel_sge* list, UINT32 count) {
    // The jump from byte 0 to byte 32 leaves word 2 and the header alone.
    for (UINT32 k = 0; k < count; ++k)
        rumbel_set_fragment(wqe, k == 0 ? 0 : 16 + 16 * k, &list[k]);
}

// Room for a send entry with its id recorded (nullptr: the ring is full).
UINT64* Room(rumbel_qp_uk* qp, UINT8 size, UINT64 wr_id, UINT32* wqe_idx) {
    // Once this succeeds the units are taken and there is no way to return them, so callers finish
    // every check that can fail beforehand. The id is stored under the entry's own first unit,
    // never under a filler.
    UINT64* wqe = rumbel_qp_get_next_send_wqe(qp, wqe_idx, size);
    if (wqe != nullptr)
        qp->sq_wrid_array[*wqe_idx] = wr_id;
    return wqe;
}

// Writing the header makes the entry valid, so it must be the last word written. With post_sq
// false the caller has to call rumbel_qp_post_wr later.
rumbel_status_code Finish(rumbel_qp_uk* qp, UINT64* wqe, UINT64 header, BOOLEAN post_sq) {
    rumbel_set_64bit_val(wqe, 24, header);
    if (post_sq)
        rumbel_qp_post_wr(qp);
    return RUMBEL_SUCCESS;
}

// Shared by inline writes and inline sends; word2 is the remote offset for a write and nullptr for
// a send. Data that is too long is refused before any units are taken.
rumbel_status_code Inline(rumbel_qp_uk* qp, rumbel_post_sq_info* info, UINT32 low, UINT32 op, const UINT64* word2,
                          const void* data, UINT32 len, BOOLEAN post_sq) {
    UINT8 size = 0;
    const rumbel_status_code status = rumbel_inline_data_size_to_wqesize(len, &size);
    if (status != RUMBEL_SUCCESS)
        return status;
    UINT32 index = 0;
    UINT64* wqe = Room(qp, size, info->wr_id, &index);
    if (wqe == nullptr)
        return RUMBEL_ERR_QP_TOOMANY_WRS_POSTED;
    if (word2 != nullptr)
        rumbel_set_64bit_val(wqe, 16, *word2);
    auto* bytes = reinterpret_cast<UINT8*>(wqe);
    const auto* source = static_cast<const UINT8*>(data);
    // Data bytes 0 to 15 go to the start of the entry and the rest skips bytes 16 to 31: data byte
    // 20 lands at byte 36.
    for (UINT32 i = 0; i < len; ++i)
        (void)HuxUtoKMemcpy(bytes + (i < 16 ? i : i + 16), source + i, 1);
    const bool push = qp->push_wqe != nullptr;
    // The length fits its 7 bits because the size check stops at 112. Bit 57 is set on every
    // inline entry, bit 56 only when a push page is present.
    const UINT64 header = Header(low, op, info, qp->swqe_polarity) | static_cast<UINT64>(len & 0x7Fu) << 48 |
                          (push ? 1ull << 56 : 0) | 1ull << 57;
    rumbel_set_64bit_val(wqe, 24, header);
    if (push) {
        // At least 32 bytes are copied so that the header goes along; 20 bytes of data need 36
        // because of the gap. The copy keeps the entry's place within its 128-byte line.
        const UINT32 bytes_pushed = len > 16 ? len + 16 : 32;
        (void)HuxKtoKMemcpy(reinterpret_cast<UINT8*>(qp->push_wqe) + (index % 4) * 32, wqe, bytes_pushed);
        // A pushed entry is announced by its own doorbell whatever post_sq says, and initial_ring
        // stays where it was.
        rumbel_qp_ring_push_db(qp, index);
    } else if (post_sq) {
        rumbel_qp_post_wr(qp);
    }
    return RUMBEL_SUCCESS;
}

} // namespace rumbel_uk_wr

rumbel_status_code rumbel_rdma_write(rumbel_qp_uk* qp, rumbel_post_sq_info* info, BOOLEAN post_sq) {
    const struct rumbel_rdma_write& op = info->op.rdma_write;
    if (op.num_lo_sges > qp->max_sq_frag_cnt)
        return RUMBEL_ERR_INVALID_FRAG_COUNT;
    // Summed in 64 bits: two fragments of 0x80000000 bytes would add up to 0 in 32 bits and pass
    // the limit.
    UINT64 total = 0;
    for (UINT32 k = 0; k < op.num_lo_sges; ++k)
        total += op.lo_sg_list[k].len;
    if (total > rumbel_uk_wr::kMaxMessage)
        return RUMBEL_ERR_QP_INVALID_MSG_SIZE;
    // Checked before the room is taken: a refused write leaves the ring as
    // it was.
    if (op.rem_addr.stag == 0)
        return RUMBEL_ERR_BAD_STAG;
    UINT8 size = 0;
    rumbel_status_code status = rumbel_fragcnt_to_wqesize_sq(op.num_lo_sges, &size);
    if (status != RUMBEL_SUCCESS)
        return status;
    UINT32 index = 0;
    UINT64* wqe = rumbel_uk_wr::Room(qp, size, info->wr_id, &index);
    if (wqe == nullptr)
        return RUMBEL_ERR_QP_TOOMANY_WRS_POSTED;
    rumbel_set_64bit_val(wqe, 16, op.rem_addr.tag_off);
    rumbel_uk_wr::Fragments(wqe, op.lo_sg_list, op.num_lo_sges);
    // The polarity is read only now, because taking the room may have flipped it.
    const UINT64 header = rumbel_uk_wr::Header(op.rem_addr.stag, RUMBELQP_OP_RDMA_WRITE, info, qp->swqe_polarity) |
                          rumbel_uk_wr::ExtraFragments(op.num_lo_sges);
    return rumbel_uk_wr::Finish(qp, wqe, header, post_sq);
}

rumbel_status_code rumbel_rdma_read(rumbel_qp_uk* qp, rumbel_post_sq_info* info, BOOLEAN inv_stag, BOOLEAN post_sq) {
    const struct rumbel_rdma_read& op = info->op.rdma_read;
    UINT32 index = 0;
    UINT64* wqe = rumbel_uk_wr::Room(qp, RUMBEL_WQE_SIZE_32, info->wr_id, &index);
    if (wqe == nullptr)
        return RUMBEL_ERR_QP_TOOMANY_WRS_POSTED;
    rumbel_set_64bit_val(wqe, 16, op.rem_addr.tag_off);
    rumbel_set_fragment(wqe, 0, &op.lo_addr);
    // Operation 11 replaces the plain read when inv_stag is set; the layout of the entry is the
    // same. A read has exactly one local fragment, so 32 bytes are enough.
    const UINT32 code = inv_stag ? 11u : RUMBELQP_OP_RDMA_READ;
    return rumbel_uk_wr::Finish(qp, wqe, rumbel_uk_wr::Header(op.rem_addr.stag, code, info, qp->swqe_polarity),
                                post_sq);
}

rumbel_status_code rumbel_send(rumbel_qp_uk* qp, rumbel_post_sq_info* info, UINT32 stag_to_inv, BOOLEAN post_sq) {
    const rumbel_post_send& op = info->op.send;
    if (op.num_sges > qp->max_sq_frag_cnt)
        return RUMBEL_ERR_INVALID_FRAG_COUNT;
    UINT8 size = 0;
    rumbel_status_code status = rumbel_fragcnt_to_wqesize_sq(op.num_sges, &size);
    if (status != RUMBEL_SUCCESS)
        return status;
    UINT32 index = 0;
    UINT64* wqe = rumbel_uk_wr::Room(qp, size, info->wr_id, &index);
    if (wqe == nullptr)
        return RUMBEL_ERR_QP_TOOMANY_WRS_POSTED;
    rumbel_set_64bit_val(wqe, 16, 0);
    rumbel_uk_wr::Fragments(wqe, op.sg_list, op.num_sges);
    // The operation comes from info->op_type, so the caller picks the kind of send, and
    // stag_to_inv takes the place that holds the remote STag in a write.
    const UINT64 header = rumbel_uk_wr::Header(stag_to_inv, info->op_type, info, qp->swqe_polarity) |
                          rumbel_uk_wr::ExtraFragments(op.num_sges);
    return rumbel_uk_wr::Finish(qp, wqe, header, post_sq);
}

rumbel_status_code rumbel_inline_rdma_write(rumbel_qp_uk* qp, rumbel_post_sq_info* info, BOOLEAN post_sq) {
    const struct rumbel_inline_rdma_write& op = info->op.inline_rdma_write;
    const UINT64 remote = op.rem_addr.tag_off;
    return rumbel_uk_wr::Inline(qp, info, op.rem_addr.stag, RUMBELQP_OP_RDMA_WRITE, &remote, op.data, op.len, post_sq);
}

rumbel_status_code rumbel_inline_send(rumbel_qp_uk* qp, rumbel_post_sq_info* info, UINT32 stag_to_inv,
                                      BOOLEAN post_sq) {
    const rumbel_post_inline_send& op = info->op.inline_send;
    return rumbel_uk_wr::Inline(qp, info, stag_to_inv, info->op_type, nullptr, op.data, op.len, post_sq);
}

rumbel_status_code rumbel_stag_local_invalidate(rumbel_qp_uk* qp, rumbel_post_sq_info* info, BOOLEAN post_sq) {
    UINT32 index = 0;
    UINT64* wqe = rumbel_uk_wr::Room(qp, RUMBEL_WQE_SIZE_32, info->wr_id, &index);
    if (wqe == nullptr)
        return RUMBEL_ERR_QP_TOOMANY_WRS_POSTED;
    rumbel_set_64bit_val(wqe, 0, 0);
    // The STag to invalidate goes into the high half of word 1, where a fragment has its STag; the
    // low half of the header stays 0.
    rumbel_set_64bit_val(wqe, 8, static_cast<UINT64>(info->op.inv_local_stag.target_stag) << 32);
    rumbel_set_64bit_val(wqe, 16, 0);
    return rumbel_uk_wr::Finish(qp, wqe, rumbel_uk_wr::Header(0, 10, info, qp->swqe_polarity), post_sq);
}

rumbel_status_code rumbel_mw_bind(rumbel_qp_uk* qp, rumbel_post_sq_info* info, BOOLEAN post_sq) {
    const rumbel_bind_window& op = info->op.bind_window;
    UINT32 index = 0;
    UINT64* wqe = rumbel_uk_wr::Room(qp, RUMBEL_WQE_SIZE_32, info->wr_id, &index);
    if (wqe == nullptr)
        return RUMBEL_ERR_QP_TOOMANY_WRS_POSTED;
    // The window's address as a pointer value: 32 bits sign-extended on a
    // 32-bit build, the whole word on a 64-bit one.
    const auto va = static_cast<UINT64>(static_cast<INT64>(reinterpret_cast<intptr_t>(op.va)));
    rumbel_set_64bit_val(wqe, 0, va);
    // The region's STag goes into the low half and the window's into the high half.
    rumbel_set_64bit_val(wqe, 8, static_cast<UINT64>(op.mr_stag) | static_cast<UINT64>(op.mw_stag) << 32);
    rumbel_set_64bit_val(wqe, 16, op.bind_length);
    const UINT64 header = rumbel_uk_wr::Header(0, 8, info, qp->swqe_polarity) |
                          static_cast<UINT64>(op.enable_reads ? 1 : 0) << 50 |
                          static_cast<UINT64>(op.enable_writes ? 1 : 0) << 51 |
                          static_cast<UINT64>(op.addressing_type == RUMBEL_ADDR_TYPE_VA_BASED ? 1 : 0) << 53;
    return rumbel_uk_wr::Finish(qp, wqe, header, post_sq);
}

// Fills one receive entry and rings no doorbell: the valid bit in the last write is what hands it
// over. The fragment count is checked first, since a taken entry cannot be returned.
rumbel_status_code rumbel_post_receive(rumbel_qp_uk* qp, rumbel_post_rq_info* info) {
    if (info->num_sges > qp->max_rq_frag_cnt)
        return RUMBEL_ERR_INVALID_FRAG_COUNT;
    UINT32 index = 0;
    UINT64* wqe = rumbel_qp_get_next_recv_wqe(qp, &index);
    if (wqe == nullptr)
        return RUMBEL_ERR_QP_TOOMANY_WRS_POSTED;
    qp->rq_wrid_array[index] = info->wr_id;
    rumbel_set_64bit_val(wqe, 16, 0);
    rumbel_uk_wr::Fragments(wqe, info->sg_list, info->num_sges);
    rumbel_set_64bit_val(wqe, 24,
                         rumbel_uk_wr::ExtraFragments(info->num_sges) | rumbel_uk::ValidBit(qp->rwqe_polarity));
    return RUMBEL_SUCCESS;
}

// Uses up one unit with a caller id. Unlike a filler it has 0 in header bits 0-31 and can ask for
// a completion.
rumbel_status_code rumbel_nop(rumbel_qp_uk* qp, UINT64 wr_id, BOOLEAN signaled, BOOLEAN post_sq) {
    UINT32 index = 0;
    UINT64* wqe = rumbel_uk_wr::Room(qp, RUMBEL_WQE_SIZE_32, wr_id, &index);
    if (wqe == nullptr)
        return RUMBEL_ERR_QP_TOOMANY_WRS_POSTED;
    rumbel_set_64bit_val(wqe, 0, 0);
    rumbel_set_64bit_val(wqe, 8, 0);
    rumbel_set_64bit_val(wqe, 16, 0);
    const UINT64 header = static_cast<UINT64>(RUMBELQP_OP_NOP) << 32 | static_cast<UINT64>(signaled ? 1 : 0) << 62 |
                          rumbel_uk::ValidBit(qp->swqe_polarity);
    return rumbel_uk_wr::Finish(qp, wqe, header, post_sq);
}

// ---- completions ------------------------------------------------------------------------------

namespace rumbel_uk_poll {

// count must stay below 64, as a shift by the full width is undefined.
UINT64 Bits(UINT64 value, unsigned first, unsigned count) { return (value >> first) & ((1ull << count) - 1); }

// Entries lie 64 bytes apart when avoid_mem_cflct is set, otherwise 32; 32 bytes are used either
// way.
UINT64* Slot(const rumbel_cq_uk* cq, UINT32 index) {
    return reinterpret_cast<UINT64*>(reinterpret_cast<UINT8*>(cq->cq_base) +
                                     static_cast<uintptr_t>(index) * (cq->avoid_mem_cflct ? 64u : 32u));
}

// Units of the send entry at an index, from its additional-fragment count.
UINT32 EntryUnits(const rumbel_qp_uk* qp, UINT32 index, UINT64* header) {
    *header = rumbel_get_64bit_val(qp->sq_base[index].elem, 24);
    UINT8 size = 32;
    (void)rumbel_fragcnt_to_wqesize_sq(static_cast<UINT8>(Bits(*header, 38, 3) + 1), &size);
    return size / 32u;
}

// The queue pair a completion context names, when it is one initialised on
// the queue's engine and not destroyed (nullptr: no such queue pair; the
// context is then never dereferenced).
rumbel_qp_uk* KnownQueuePair(const rumbel_cq_uk* cq, UINT64 context) {
    // The cast needs cq to be the start of a rumbel_sc_cq; a rumbel_cq_uk standing alone would
    // have no dev to read.
    const auto* owner = reinterpret_cast<const rumbel_sc_cq*>(cq);
    const rumbel_sc_dev* dev = owner->dev;
    if (dev == nullptr || context == 0 || context > UINTPTR_MAX)
        return nullptr;
    const auto* qp = reinterpret_cast<const rumbel_sc_qp*>(static_cast<uintptr_t>(context));
    // The lookup comes before the signature is read, because the context is just a number from the
    // completion entry until the device confirms it.
    if (!rumbel_dev_knows_qp(dev, qp))
        return nullptr;
    auto* uk = reinterpret_cast<rumbel_qp_uk*>(static_cast<uintptr_t>(context));
    return uk->signature == RUMBEL_QP_SIGNATURE ? uk : nullptr;
}

} // namespace rumbel_uk_poll

// Reports one completion and moves the tail of the ring it belongs to. On an empty queue it
// returns before info is touched; a refused entry is still consumed, so it cannot block those
// behind it.
rumbel_status_code rumbel_cq_poll_completion(rumbel_cq_uk* cq, rumbel_cq_poll_info* info, BOOLEAN post_cq) {
    using rumbel_uk_poll::Bits;
    UINT64* cqe = rumbel_uk_poll::Slot(cq, cq->cq_ring.head);
    UINT64 word3 = rumbel_get_64bit_val(cqe, 24);
    // An entry is new only when its valid bit matches the current pass; after a wrap, entries of
    // the last pass carry the opposite bit.
    if (Bits(word3, 63, 1) != cq->polarity)
        return RUMBEL_ERR_QUEUE_EMPTY;
    *info = {};
    info->error = Bits(word3, 55, 1) != 0;
    info->push_dropped = Bits(word3, 51, 1) != 0;
    if (info->error) {
        info->comp_status = RUMBEL_COMPL_STATUS_FLUSHED;
        info->major_err = static_cast<UINT16>(Bits(word3, 16, 8));
        info->minor_err = static_cast<UINT16>(Bits(word3, 0, 8));
    } else {
        info->comp_status = RUMBEL_COMPL_STATUS_SUCCESS;
    }
    const UINT64 word0 = rumbel_get_64bit_val(cqe, 0);
    const UINT64 word2 = rumbel_get_64bit_val(cqe, 16);
    const UINT64 context = rumbel_get_64bit_val(cqe, 8);
    info->tcp_seq_num = static_cast<UINT32>(Bits(word0, 32, 8));
    info->qp_id = static_cast<UINT32>(Bits(word2, 32, 18));
    info->solicited_event = Bits(word3, 54, 1) != 0;
    info->is_srq = Bits(word3, 52, 1) != 0;

    rumbel_status_code result = RUMBEL_SUCCESS;
    rumbel_qp_uk* qp = info->is_srq ? nullptr : rumbel_uk_poll::KnownQueuePair(cq, context);
    const auto index = static_cast<UINT32>(Bits(word3, 32, 14));
    // A completion of a shared receive queue (none is ever created), of an
    // unknown context, with an index outside its ring, or flushed on a ring
    // with nothing outstanding is refused and consumed.
    if (qp == nullptr) {
        result = RUMBEL_ERR_BAD_IWARP_CQE;
    } else {
        info->qp_handle = qp;
        rumbel_ring* advanced = nullptr;
        // Bit 62 set means the send queue, clear the receive queue.
        if (Bits(word3, 62, 1) != 0) {
            advanced = &qp->sq_ring;
            if (!info->error) {
                if (index >= qp->sq_ring.size) {
                    result = RUMBEL_ERR_BAD_IWARP_CQE;
                } else {
                    info->wr_id = qp->sq_wrid_array[index];
                    info->op_type = static_cast<UINT8>(Bits(word3, 56, 6));
                    UINT64 header = 0;
                    const UINT32 units = rumbel_uk_poll::EntryUnits(qp, index, &header);
                    // The tail jumps past the reported entry, which also frees earlier entries
                    // that asked for no completion. In a ring of 16, index 14 with 2 units moves
                    // it to 0.
                    qp->sq_ring.tail = (index + units) % qp->sq_ring.size;
                }
            } else if (rumbel_ring_is_empty(qp->sq_ring)) {
                // Flushed with nothing outstanding: there is no entry to
                // report, and walking on would carry the tail past the head.
                result = RUMBEL_ERR_BAD_IWARP_CQE;
            } else {
                // The next flushed entry past the fillers, not beyond the
                // entries posted.
                UINT32 last = qp->sq_ring.tail;
                UINT64 header = 0;
                // A flushed completion's index is not used; the walk starts at the tail and reads
                // each entry's own header. NOPs posted through rumbel_nop are skipped like
                // fillers, unless one is the last entry before the head.
                do {
                    last = qp->sq_ring.tail;
                    const UINT32 units = rumbel_uk_poll::EntryUnits(qp, last, &header);
                    info->op_type = static_cast<UINT8>(Bits(header, 32, 6));
                    qp->sq_ring.tail = (last + units) % qp->sq_ring.size;
                } while (info->op_type == RUMBELQP_OP_NOP && qp->sq_ring.tail != qp->sq_ring.head);
                info->wr_id = qp->sq_wrid_array[last];
            }
        } else {
            advanced = &qp->rq_ring;
            // The completion counts 32-byte units, but the ring counts entries. With a multiplier
            // of 16, index 8 becomes 8 * 4 / 16 = entry 2. A multiplier of 0 yields the ring size,
            // which the next check refuses.
            const UINT32 position =
                info->error
                    ? qp->rq_ring.tail
                    : (qp->rq_wqe_size_multiplier != 0 ? index * 4u / qp->rq_wqe_size_multiplier : qp->rq_ring.size);
            // A flushed receive needs an entry outstanding to report.
            if (position >= qp->rq_ring.size || (info->error && rumbel_ring_is_empty(qp->rq_ring))) {
                result = RUMBEL_ERR_BAD_IWARP_CQE;
            } else {
                info->wr_id = qp->rq_wrid_array[position];
                info->op_type = RUMBEL_OP_TYPE_RECEIVE;
                info->stag_invalid_set = Bits(word3, 53, 1) != 0;
                if (info->stag_invalid_set)
                    info->inv_stag = static_cast<UINT32>(word2);
                info->bytes_xfered = static_cast<UINT32>(word0);
                qp->rq_ring.tail = (position + 1) % qp->rq_ring.size;
            }
        }
        // One flushed completion stands for all entries still outstanding. With tail 3, head 6 and
        // one-unit entries, three polls report units 3, 4 and 5, and only the third consumes it.
        // Until then the completion head stays put and post_cq has no effect.
        if (result == RUMBEL_SUCCESS && info->error && advanced->head != advanced->tail) {
            // The same entry reports the next flushed one at the next poll.
            word3 = (word3 & ~(0x3FFFull << 32)) | static_cast<UINT64>(advanced->tail & 0x3FFFu) << 32;
            rumbel_set_64bit_val(cqe, 24, word3);
            return RUMBEL_SUCCESS;
        }
    }
    // This fails when size - 1 polled entries have not been given back. Coming round to index 0
    // starts a new pass, so the expected polarity flips with it.
    if (rumbel_ring_move_head(cq->cq_ring) != RUMBEL_SUCCESS) {
        if (result == RUMBEL_SUCCESS)
            result = RUMBEL_ERR_RING_FULL;
    } else if (cq->cq_ring.head == 0) {
        cq->polarity = !cq->polarity;
    }
    if (post_cq) {
        rumbel_ring_move_tail_by(cq->cq_ring, 1);
        rumbel_set_64bit_val(cq->shadow_area, 0, cq->cq_ring.head);
    }
    return result;
}

// Detaches waiting completions from a queue that is going away. Matching entries get context 0 and
// stay in the ring; a later poll finds no queue pair for them and consumes them with
// RUMBEL_ERR_BAD_IWARP_CQE.
rumbel_status_code rumbel_clean_cq(void* queue, rumbel_cq_uk* cq) {
    if (cq == nullptr || cq->signature != RUMBEL_CQ_SIGNATURE || cq->cq_base == nullptr)
        return RUMBEL_ERR_BAD_PTR;
    // The walk uses its own index and polarity, so the queue's polling position does not change.
    // It ends at the first entry not yet valid, or after one full round when all are.
    UINT32 index = cq->cq_ring.head;
    UINT8 polarity = cq->polarity;
    for (UINT32 seen = 0; seen < cq->cq_ring.size; ++seen) {
        UINT64* cqe = rumbel_uk_poll::Slot(cq, index);
        if (rumbel_uk_poll::Bits(rumbel_get_64bit_val(cqe, 24), 63, 1) != polarity)
            break;
        if (rumbel_get_64bit_val(cqe, 8) == static_cast<UINT64>(reinterpret_cast<uintptr_t>(queue)))
            rumbel_set_64bit_val(cqe, 8, 0);
        index = (index + 1) % cq->cq_ring.size;
        if (index == 0)
            polarity = !polarity;
    }
    return RUMBEL_SUCCESS;
}
