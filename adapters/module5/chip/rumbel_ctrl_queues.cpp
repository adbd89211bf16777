// The control completion queue (CCQ), the completion event queues (CEQs)
// and the asynchronous event queue (AEQ): their records, the commands that
// create and destroy them, and the routines that read their entries.
#include "rumbel_ctrl.h"

namespace rumbel_ctrl_queues {

// Bit 63 tells new entries from old ones in the three kinds of ring read here. An entry is new
// when the bit equals the ring's polarity, which starts at 1 and flips at each wrap. In a ring of
// 4 the first lap is read with 1; back at index 0 the polarity is 0, so the old entries, still
// holding 1, count as empty until they are overwritten.
constexpr UINT64 kValid = 1ull << 63;

// Index of the first page-list entry against the number the device has; a device without HMC info
// or object table has no valid index. The inits below call it before they write to their record.
bool PblIndexValid(const rumbel_sc_dev* dev, UINT32 index) {
    const rumbel_hmc_info* hmc = dev->hmc_info;
    return hmc != nullptr && hmc->hmc_obj != nullptr && index < hmc->hmc_obj[RUMBEL_HMC_IW_PBLE].cnt;
}

// Writes the header after the other words and posts on request. With post_sq FALSE the entry waits
// in the ring for a later post.
rumbel_status_code Finish(rumbel_sc_cqp* cqp, UINT64* wqe, UINT64 header, const char* label, BOOLEAN post_sq) {
    rumbel_cqp_write_header(cqp, wqe, header, label);
    return post_sq ? rumbel_sc_cqp_post_sq(cqp) : RUMBEL_SUCCESS;
}

// Takes both ids from the record. For queue 0 on event queue 1 the word is 0x01000000; without a
// valid event queue id it is the queue's id alone.
UINT64 CqIdWord(const rumbel_sc_cq* cq) {
    UINT64 id = cq->cq_uk.cq_id;
    if (cq->ceq_id_valid)
        id |= rumbel_field(cq->ceq_id, 24, 7);
    return rumbel_field(id, 0, 32);
}

// The event-queue entries share one shape: word 2 the element count; on
// create word 4 the ring's address unless page-list entries describe it,
// word 6 the first page-list index only then, word 7 the TPH value; on
// destroy word 6 the first page-list index whatever the mode.
rumbel_status_code EventQueueWqe(rumbel_sc_cqp* cqp, UINT64 scratch, UINT8 op, UINT32 id, UINT32 elem_cnt,
                                 UINT64 ring_pa, BOOLEAN virtual_map, UINT8 pbl_chunk_size, UINT32 first_pm_pbl_idx,
                                 bool create, BOOLEAN tph_en, UINT8 tph_val, const char* label, BOOLEAN post_sq) {
    UINT64* wqe = rumbel_sc_cqp_get_next_send_wqe(cqp, scratch);
    if (wqe == nullptr)
        return RUMBEL_ERR_RING_FULL;
    // The count is in entries, not bytes, and is written for create and destroy alike.
    rumbel_set_64bit_val(wqe, 16, elem_cnt);
    if (create)
        rumbel_set_64bit_val(wqe, 32, virtual_map ? 0 : ring_pa);
    // The condition groups as (!create || virtual_map). A destroy therefore writes the stored
    // index even without virtual mapping, and that index is 0 then, because the CEQ and AEQ inits
    // clear it.
    rumbel_set_64bit_val(wqe, 48, !create || virtual_map ? first_pm_pbl_idx : 0);
    if (create)
        rumbel_set_64bit_val(wqe, 56, rumbel_field(tph_val, 0, 8));
    const UINT64 header = rumbel_field(id, 0, 32) | rumbel_opcode(op) | rumbel_field(pbl_chunk_size, 44, 2) |
                          rumbel_bit(virtual_map, 47) | rumbel_bit(tph_en, 60);
    return Finish(cqp, wqe, header, label, post_sq);
}

} // namespace rumbel_ctrl_queues

// ---- control completion queue -------------------------------------------------------------

rumbel_status_code rumbel_sc_ccq_init(rumbel_sc_cq* cq, rumbel_ccq_init_info* info) {
    // From 1 to 0xFFFFF entries. This and the two checks after it come before the first write, so
    // a refused call leaves cq and the device unchanged.
    if (info->num_elem < 1 || info->num_elem > 0xFFFFF)
        return RUMBEL_ERR_INVALID_SIZE;
    if (info->ceq_id > RUMBEL_MAX_CEQS)
        return RUMBEL_ERR_INVALID_CEQ_ID;
    if (info->virtual_map && !rumbel_ctrl_queues::PblIndexValid(info->dev, info->first_pm_pbl_idx))
        return RUMBEL_ERR_INVALID_PBLE_INDEX;
    cq->cq_uk.signature = RUMBEL_CQ_SIGNATURE;
    cq->cq_pa = info->cq_pa;
    cq->cq_uk.cq_base = info->cq_base;
    cq->shadow_area_pa = info->shadow_area_pa;
    cq->cq_uk.shadow_area = info->shadow_area;
    cq->shadow_read_threshold = info->shadow_read_threshold;
    cq->dev = info->dev;
    cq->ceq_id = info->ceq_id;
    // A fixed type that the caller cannot choose, unlike in rumbel_sc_cq_init, where 0 turns into
    // 1.
    cq->cq_type = 4;
    cq->cq_uk.cq_size = info->num_elem;
    // Head and tail start at 0 and the size is the number of entries; together with polarity 1
    // this makes index 0 of the first lap the next one to read.
    cq->cq_uk.cq_ring = {0, 0, info->num_elem};
    cq->ceqe_mask = info->ceqe_mask;
    cq->cq_uk.cq_id = 0;
    cq->ceq_id_valid = info->ceq_id_valid;
    cq->tph_en = info->tph_en;
    cq->tph_val = info->tph_val;
    cq->cq_uk.avoid_mem_cflct = info->avoid_mem_cflct;
    cq->pbl_list = info->pbl_list;
    cq->virtual_map = info->virtual_map;
    cq->pbl_chunk_size = info->pbl_chunk_size;
    cq->cq_uk.polarity = 1;
    // This queue has no allocation doorbell; rumbel_sc_ccq_arm writes the arm register through the
    // device instead.
    cq->cq_uk.cqe_alloc_reg = nullptr;
    cq->first_pm_pbl_idx = info->first_pm_pbl_idx;
    // Makes this the device's control completion queue. It is not entered in the tracking that
    // rumbel_sc_cq_init uses, so rumbel_sc_process_ceq recognises it by this pointer.
    info->dev->ccq = cq;
    return RUMBEL_SUCCESS;
}

// Builds the create command for ordinary and control completion queues alike, from the record
// alone apart from check_overflow. It does not check the ids; rumbel_sc_cq_create and
// rumbel_sc_ccq_init do that beforehand.
rumbel_status_code rumbel_cq_create_wqe(rumbel_sc_cq* cq, UINT64 scratch, BOOLEAN check_overflow, BOOLEAN post_sq,
                                        const char* label) {
    rumbel_sc_cqp* cqp = cq->dev->cqp;
    UINT64* wqe = rumbel_sc_cqp_get_next_send_wqe(cqp, scratch);
    if (wqe == nullptr)
        return RUMBEL_ERR_RING_FULL;
    rumbel_set_64bit_val(wqe, 0, cq->cq_uk.cq_size);
    rumbel_set_64bit_val(wqe, 8, rumbel_cq_context(cq));
    rumbel_set_64bit_val(wqe, 16, rumbel_field(cq->shadow_read_threshold, 0, 18));
    // The address is sent for a contiguous ring and the page-list index in word 6 for a mapped
    // one; the unused word is zero.
    rumbel_set_64bit_val(wqe, 32, cq->virtual_map ? 0 : cq->cq_pa);
    rumbel_set_64bit_val(wqe, 40, cq->shadow_area_pa);
    rumbel_set_64bit_val(wqe, 48, cq->virtual_map ? cq->first_pm_pbl_idx : 0);
    rumbel_set_64bit_val(wqe, 56, rumbel_field(cq->tph_val, 0, 8));
    const UINT64 header = rumbel_ctrl_queues::CqIdWord(cq) | rumbel_opcode(RUMBEL_CQP_OP_CREATE_CQ) |
                          rumbel_field(cq->pbl_chunk_size, 44, 2) | rumbel_bit(check_overflow, 46) |
                          rumbel_bit(cq->virtual_map, 47) | rumbel_bit(cq->ceqe_mask, 48) |
                          rumbel_bit(cq->ceq_id_valid, 49) | rumbel_bit(cq->tph_en, 60) |
                          rumbel_bit(cq->cq_uk.avoid_mem_cflct, 61);
    return rumbel_ctrl_queues::Finish(cqp, wqe, header, label, post_sq);
}

// Queues the create and, if it is posted here, also waits for it through
// rumbel_sc_ccq_create_done. With post_sq FALSE that step is left to the caller, who posts later.
rumbel_status_code rumbel_sc_ccq_create(rumbel_sc_cq* ccq, UINT64 scratch, BOOLEAN check_overflow, BOOLEAN post_sq) {
    rumbel_status_code status = rumbel_cq_create_wqe(ccq, scratch, check_overflow, post_sq, "CCQ_CREATE WQE");
    if (status != RUMBEL_SUCCESS)
        return status;
    if (post_sq) {
        status = rumbel_sc_ccq_create_done(ccq);
        if (status != RUMBEL_SUCCESS)
            return status;
    }
    // Reached only when the steps above succeeded; a failed create leaves the CQP's earlier
    // handler in place.
    ccq->dev->cqp->process_cqp_sds = rumbel_cqp_sds_cmd;
    return RUMBEL_SUCCESS;
}

// Destroys the queue on which CQP completions are reported, so the end of this command is awaited
// through the CQP's registers and not by reading an entry.
rumbel_status_code rumbel_sc_ccq_destroy(rumbel_sc_cq* ccq, UINT64 scratch, BOOLEAN post_sq) {
    rumbel_sc_cqp* cqp = ccq->dev->cqp;
    // The tail first: a CQP in error refuses the destroy before its entry
    // is taken (the next post would send it).
    UINT32 tail = 0;
    if (rumbel_cqp_read_tail(cqp, &tail) != RUMBEL_SUCCESS)
        return RUMBEL_ERR_CQP_COMPL_ERROR;
    UINT64* wqe = rumbel_sc_cqp_get_next_send_wqe(cqp, scratch);
    if (wqe == nullptr)
        return RUMBEL_ERR_RING_FULL;
    rumbel_set_64bit_val(wqe, 0, ccq->cq_uk.cq_size);
    rumbel_set_64bit_val(wqe, 8, rumbel_cq_context(ccq));
    rumbel_set_64bit_val(wqe, 40, ccq->shadow_area_pa);
    const UINT64 header = rumbel_ctrl_queues::CqIdWord(ccq) | rumbel_opcode(RUMBEL_CQP_OP_DESTROY_CQ) |
                          rumbel_bit(ccq->ceqe_mask, 48) | rumbel_bit(ccq->ceq_id_valid, 49) |
                          rumbel_bit(ccq->tph_en, 60) | rumbel_bit(ccq->cq_uk.avoid_mem_cflct, 61);
    rumbel_cqp_write_header(cqp, wqe, header, "CCQ_DESTROY WQE");
    if (!post_sq)
        return RUMBEL_SUCCESS;
    (void)rumbel_sc_cqp_post_sq(cqp);
    // The tail read before the post is the reference point: the wait is for the CQP to move past
    // it. Read after the post, it might already include this command.
    return rumbel_cqp_poll_registers(cqp, tail, RUMBEL_POLL_SHORT);
}

// Reads one completion, matches it to the CQP entry that caused it and frees that entry. An empty
// queue or a refused entry returns before info is filled or a ring moves, so the same position is
// read next time.
rumbel_status_code rumbel_sc_ccq_get_cqe_info(rumbel_sc_cq* ccq, rumbel_ccq_cqe_info* info) {
    if (ccq == nullptr || ccq->cq_uk.cq_base == nullptr)
        return RUMBEL_ERR_BAD_PTR;
    rumbel_cq_uk& uk = ccq->cq_uk;
    // Entries lie 32 bytes apart, or 64 when avoid_mem_cflct is set. With head 3 the entry starts
    // at byte 96 or at byte 192.
    const UINT32 stride = uk.avoid_mem_cflct ? 64 : 32;
    const UINT64* cqe = reinterpret_cast<const UINT64*>(reinterpret_cast<const UINT8*>(uk.cq_base) +
                                                        static_cast<uintptr_t>(uk.cq_ring.head) * stride);
    const UINT64 header = rumbel_get_64bit_val(cqe, 24);
    if (((header & rumbel_ctrl_queues::kValid) != 0) != (uk.polarity != 0))
        return RUMBEL_ERR_QUEUE_EMPTY;

    // The context and the entry index come from engine memory: the entry is
    // trusted only when it names this device's own CQP and an index inside
    // its ring.
    rumbel_sc_dev* dev = ccq->dev;
    const UINT64 context = rumbel_get_64bit_val(cqe, 8);
    auto* cqp = static_cast<rumbel_sc_cqp*>(rumbel_word_pointer(context));
    if (dev == nullptr || cqp == nullptr || cqp != dev->cqp || cqp->signature != RUMBEL_CQP_SIGNATURE ||
        cqp->sq_base == nullptr || cqp->dev == nullptr || cqp->dev->dev_uk.signature != RUMBEL_DEV_SIGNATURE)
        return RUMBEL_ERR_BAD_PTR;
    // The index is masked to 14 bits, which can still exceed the ring, hence the comparison with
    // sq_size before scratch_array and sq_base are indexed.
    const UINT32 index = static_cast<UINT32>((header >> 32) & 0x3FFFu);
    if (index >= cqp->sq_size)
        return RUMBEL_ERR_BAD_PTR;

    info->error = (header >> 55) & 1u;
    // The minor code is the low 16 bits and is reported even without an error, while the major
    // code is 0 unless bit 55 is set.
    info->min_err_code = static_cast<UINT16>(header);
    info->maj_err_code = info->error ? static_cast<UINT16>(header >> 16) : 0;
    // Returns the value that the caller passed when it queued the command, which lets it find the
    // request this completion belongs to.
    info->scratch = cqp->scratch_array[index];
    info->op_ret_val = static_cast<UINT32>(rumbel_get_64bit_val(cqe, 16));
    // sq_base counts in 64-bit words, so the entry size is divided by 8 to get from index to word.
    // The opcode is taken from the command's own header, where it occupies 6 bits from bit 32.
    const UINT64 cqp_header =
        rumbel_get_64bit_val(cqp->sq_base + static_cast<uintptr_t>(index) * (RUMBEL_CQP_WQE_BYTES / 8), 24);
    info->op_code = static_cast<UINT8>((cqp_header >> 32) & 0x3Fu);
    info->cqp = cqp;

    // Head and tail both advance by one, since an entry is consumed as soon as it has been read.
    const rumbel_status_code status = rumbel_ring_move_head(uk.cq_ring);
    // Head 0 after the move means a wrap, and from here on new entries carry the opposite valid
    // bit.
    if (uk.cq_ring.head == 0)
        uk.polarity = !uk.polarity;
    rumbel_ring_move_tail_by(uk.cq_ring, 1);
    // Publishes the new head in word 0 of the shadow area, which tells the engine how far the
    // queue has been read.
    rumbel_set_64bit_val(uk.shadow_area, 0, uk.cq_ring.head);
    // Gives the command's slot back to the CQP ring. It has to follow the reads of scratch and
    // opcode above, because a freed slot can be taken by a new command.
    rumbel_ring_move_tail_by(cqp->sq_ring, 1);
    return status;
}

// Asks for an event on the next completion. The shadow word is updated first and the register
// written after it, so the engine finds the new request when the write arrives.
void rumbel_sc_ccq_arm(rumbel_sc_cq* ccq) {
    const UINT64 old = rumbel_get_64bit_val(ccq->cq_uk.shadow_area, 32);
    // A 2-bit counter that wraps from 3 to 0, so each request differs from the one before. An old
    // word of 0x30005 becomes 0x4005: the low 14 bits stay, bit 14 is set and the sequence is 0.
    const UINT64 sequence = ((old >> 16) + 1) & 0x3u;
    const UINT64 armed = (old & 0x3FFFu) | 1ull << 14 | (old & (1ull << 15)) | sequence << 16;
    rumbel_set_64bit_val(ccq->cq_uk.shadow_area, 32, armed);
    rumbel_wr32(ccq->dev, rumbel_reg(ccq->dev, RUMBEL_CQARM), ccq->cq_uk.cq_id);
}

// ---- completion event queues --------------------------------------------------------------

rumbel_status_code rumbel_sc_ceq_init(rumbel_sc_ceq* ceq, rumbel_ceq_init_info* info) {
    if (info->elem_cnt < 1 || info->elem_cnt > 0x1FFFF)
        return RUMBEL_ERR_INVALID_SIZE;
    // The id indexes dev->ceq below, so RUMBEL_MAX_CEQS itself is already out of range.
    if (info->ceq_id >= RUMBEL_MAX_CEQS)
        return RUMBEL_ERR_INVALID_CEQ_ID;
    if (info->virtual_map && !rumbel_ctrl_queues::PblIndexValid(info->dev, info->first_pm_pbl_idx))
        return RUMBEL_ERR_INVALID_PBLE_INDEX;
    ceq->signature = RUMBEL_CEQ_SIGNATURE;
    ceq->size = sizeof(*ceq);
    ceq->ceqe_base = info->ceqe_base;
    ceq->ceq_id = info->ceq_id;
    ceq->dev = info->dev;
    ceq->elem_cnt = info->elem_cnt;
    ceq->ceq_elem_pa = info->ceqe_pa;
    ceq->virtual_map = info->virtual_map;
    // The page-list fields are cleared for a contiguous ring, whatever the caller passed;
    // EventQueueWqe relies on this when it writes the index on destroy.
    ceq->pbl_chunk_size = info->virtual_map ? info->pbl_chunk_size : 0;
    ceq->first_pm_pbl_idx = info->virtual_map ? info->first_pm_pbl_idx : 0;
    ceq->pbl_list = info->virtual_map ? info->pbl_list : nullptr;
    ceq->tph_en = info->tph_en;
    ceq->tph_val = info->tph_val;
    ceq->ceq_ring = {0, 0, info->elem_cnt};
    ceq->polarity = 1;
    info->dev->ceq[info->ceq_id] = ceq;
    return RUMBEL_SUCCESS;
}

// The record must have been through rumbel_sc_ceq_init, which supplies the device, the ring and
// the mapping used here.
rumbel_status_code rumbel_sc_ceq_create(rumbel_sc_ceq* ceq, UINT64 scratch, BOOLEAN post_sq) {
    return rumbel_ctrl_queues::EventQueueWqe(ceq->dev->cqp, scratch, RUMBEL_CQP_OP_CREATE_CEQ, ceq->ceq_id,
                                             ceq->elem_cnt, ceq->ceq_elem_pa, ceq->virtual_map, ceq->pbl_chunk_size,
                                             ceq->first_pm_pbl_idx, true, ceq->tph_en, ceq->tph_val, "CEQ_CREATE WQE",
                                             post_sq);
}

// Create and wait in one call: the command is posted at once, and rumbel_sc_cceq_create_done runs
// only if the post succeeded.
rumbel_status_code rumbel_sc_cceq_create(rumbel_sc_ceq* ceq, UINT64 scratch) {
    const rumbel_status_code status = rumbel_sc_ceq_create(ceq, scratch, TRUE);
    return status == RUMBEL_SUCCESS ? rumbel_sc_cceq_create_done(ceq) : status;
}

// Same entry as the create but with create false, so the ring's address and the TPH value are not
// written. The record stays in dev->ceq.
rumbel_status_code rumbel_sc_ceq_destroy(rumbel_sc_ceq* ceq, UINT64 scratch, BOOLEAN post_sq) {
    return rumbel_ctrl_queues::EventQueueWqe(ceq->dev->cqp, scratch, RUMBEL_CQP_OP_DESTROY_CEQ, ceq->ceq_id,
                                             ceq->elem_cnt, ceq->ceq_elem_pa, ceq->virtual_map, ceq->pbl_chunk_size,
                                             ceq->first_pm_pbl_idx, false, ceq->tph_en, ceq->tph_val, "CEQ_DESTROY WQE",
                                             post_sq);
}

// Takes the next event and returns the completion queue it names, for the caller to drain. A null
// result covers both an empty queue and an entry that is not accepted; in either case the tail
// stays where it is and nothing is acknowledged.
rumbel_sc_cq* rumbel_sc_process_ceq(rumbel_sc_dev* dev, rumbel_sc_ceq* ceq) {
    // Event entries are single 64-bit words, so tail 5 is byte offset 40.
    const UINT64 entry = rumbel_get_64bit_val(ceq->ceqe_base, ceq->ceq_ring.tail * 8u);
    if (((entry & rumbel_ctrl_queues::kValid) != 0) != (ceq->polarity != 0))
        return nullptr;
    // A completion queue is followed only when it is this device's control
    // completion queue or one initialised on it: the context comes from
    // engine memory.
    rumbel_sc_cq* cq = rumbel_cq_from_context(entry);
    if (cq == nullptr || (cq != dev->ccq && !rumbel_dev_knows_cq(dev, cq)))
        return nullptr;
    // Signature and device are checked on a record already found to be known, which catches one
    // that was not fully initialised.
    if (cq->cq_uk.signature != RUMBEL_CQ_SIGNATURE || cq->dev == nullptr ||
        cq->dev->dev_uk.signature != RUMBEL_DEV_SIGNATURE)
        return nullptr;
    const rumbel_sc_cqp* cqp = cq->dev->cqp;
    if (cqp == nullptr || cqp->signature != RUMBEL_CQP_SIGNATURE || cqp->sq_base == nullptr || cqp->dev == nullptr ||
        cqp->dev->dev_uk.signature != RUMBEL_DEV_SIGNATURE)
        return nullptr;
    // The tail moves only after the checks have passed; at the wrap to 0 the expected valid bit
    // flips.
    rumbel_ring_move_tail_by(ceq->ceq_ring, 1);
    if (ceq->ceq_ring.tail == 0)
        ceq->polarity = !ceq->polarity;
    // Acknowledges the event for this queue by its id. To get another event from the control
    // completion queue, the caller arms it again with rumbel_sc_ccq_arm.
    rumbel_wr32(dev, rumbel_reg(dev, RUMBEL_CQACK), cq->cq_uk.cq_id);
    return cq;
}

// ---- asynchronous event queue -------------------------------------------------------------

rumbel_status_code rumbel_sc_aeq_init(rumbel_sc_aeq* aeq, rumbel_aeq_init_info* info) {
    // From 1 to 0x7FFFF entries; as in the other inits, nothing is written before the checks pass.
    if (info->elem_cnt < 1 || info->elem_cnt > 0x7FFFF)
        return RUMBEL_ERR_INVALID_SIZE;
    if (info->virtual_map && !rumbel_ctrl_queues::PblIndexValid(info->dev, info->first_pm_pbl_idx))
        return RUMBEL_ERR_INVALID_PBLE_INDEX;
    aeq->signature = RUMBEL_AEQ_SIGNATURE;
    aeq->size = sizeof(*aeq);
    aeq->polarity = 1;
    aeq->aeqe_base = reinterpret_cast<UINT64*>(info->aeqe_base);
    aeq->dev = info->dev;
    aeq->elem_cnt = info->elem_cnt;
    aeq->aeq_ring = {0, 0, info->elem_cnt};
    aeq->aeq_elem_pa = info->aeq_elem_pa;
    aeq->virtual_map = info->virtual_map;
    aeq->pbl_list = info->virtual_map ? info->pbl_list : nullptr;
    aeq->pbl_chunk_size = info->virtual_map ? info->pbl_chunk_size : 0;
    aeq->first_pm_pbl_idx = info->virtual_map ? info->first_pm_pbl_idx : 0;
    // The device holds a single asynchronous event queue, so a second init replaces the pointer to
    // the first.
    info->dev->aeq = aeq;
    return RUMBEL_SUCCESS;
}

// With one such queue per device the id is 0, and the TPH hint is switched off.
rumbel_status_code rumbel_sc_aeq_create(rumbel_sc_aeq* aeq, UINT64 scratch, BOOLEAN post_sq) {
    return rumbel_ctrl_queues::EventQueueWqe(aeq->dev->cqp, scratch, RUMBEL_CQP_OP_CREATE_AEQ, 0, aeq->elem_cnt,
                                             aeq->aeq_elem_pa, aeq->virtual_map, aeq->pbl_chunk_size,
                                             aeq->first_pm_pbl_idx, true, FALSE, 0, "AEQ_CREATE WQE", post_sq);
}

// The page-list index goes out here even for a contiguous ring, as 0, since the init cleared it.
rumbel_status_code rumbel_sc_aeq_destroy(rumbel_sc_aeq* aeq, UINT64 scratch, BOOLEAN post_sq) {
    return rumbel_ctrl_queues::EventQueueWqe(aeq->dev->cqp, scratch, RUMBEL_CQP_OP_DESTROY_AEQ, 0, aeq->elem_cnt,
                                             aeq->aeq_elem_pa, aeq->virtual_map, aeq->pbl_chunk_size,
                                             aeq->first_pm_pbl_idx, false, FALSE, 0, "AEQ_DESTROY WQE", post_sq);
}

// Decodes one event into info and consumes it. Nothing is given back to the engine here: the
// caller counts the events it has handled and returns that number through
// rumbel_sc_repost_aeq_entries.
rumbel_status_code rumbel_sc_get_next_aeqe(rumbel_sc_aeq* aeq, rumbel_aeqe_info* info) {
    // An entry is two 64-bit words, so tail 3 starts at word 6. Word 0 is the context, and word 1
    // holds the valid bit and the event's details.
    const UINT64* entry = aeq->aeqe_base + static_cast<uintptr_t>(aeq->aeq_ring.tail) * 2u;
    const UINT64 context = rumbel_get_64bit_val(entry, 0);
    const UINT64 word = rumbel_get_64bit_val(entry, 8);
    if (((word & rumbel_ctrl_queues::kValid) != 0) != (aeq->polarity != 0))
        return RUMBEL_ERR_QUEUE_EMPTY;
    rumbel_debug_buf(aeq->dev, RUMBEL_DEBUG_WQE, "AEQ_ENTRY", entry, 16);

    info->qp_cq_id = static_cast<UINT32>(word & 0x3FFFFu);
    // The cast keeps 16 bits, so this is bits 34 to 49; the source follows directly in bits 50 to
    // 53.
    info->ae_id = static_cast<UINT16>(word >> 34);
    info->tcp_state = static_cast<UINT8>((word >> 57) & 0xFu);
    info->iwarp_state = static_cast<UINT8>((word >> 54) & 0x7u);
    info->q2_data_written = static_cast<UINT8>((word >> 61) & 0x3u);
    info->aeqe_overflow = (word >> 33) & 1u;
    const UINT16 wqe_idx = static_cast<UINT16>((word >> 18) & 0x3FFFu);
    const UINT32 source = static_cast<UINT32>((word >> 50) & 0xFu);
    // Cleared before the switch because info may be reused from the previous event and each case
    // sets just its own flags.
    info->qp = info->cq = info->sq = info->in_rdrsp_wr = info->out_rdrsp = FALSE;
    switch (source) {
    case 1:
    case 3:
    case 5:
    case 7:
        info->qp = TRUE;
        // Sources 5 and 7 concern the send queue; 1 and 3 reach this case with sq still FALSE.
        info->sq = source >= 5;
        info->wqe_idx = wqe_idx;
        info->compl_ctx = context;
        break;
    case 9:
    case 11:
    case 13:
    case 15:
        info->qp = TRUE;
        // Sources 9 and 11 mark an incoming read response, 13 and 15 an outgoing one. No work
        // request index applies, so it is set to 0.
        info->in_rdrsp_wr = source <= 11;
        info->out_rdrsp = source >= 13;
        info->wqe_idx = 0;
        info->compl_ctx = context;
        break;
    case 2:
    case 6:
    case 10:
    case 14:
        // A CQ source: the context is the CQ's, shifted; the entry index
        // stays what it was.
        info->cq = TRUE;
        info->compl_ctx = context << 1;
        break;
    // Sources 0, 4, 8 and 12 land here. No owner flag is set and the context is 0, so the caller
    // must not look for a queue through compl_ctx.
    default:
        info->wqe_idx = 0;
        info->compl_ctx = 0;
        break;
    }
    // An event with an unlisted source is consumed as well, so it cannot hold up the ones behind
    // it.
    rumbel_ring_move_tail_by(aeq->aeq_ring, 1);
    if (aeq->aeq_ring.tail == 0)
        aeq->polarity = !aeq->polarity;
    return RUMBEL_SUCCESS;
}

// Hands count processed entries back through one register write. From 0 to 255 is accepted; 256 or
// more is refused without a write, so a larger number has to be split over several calls.
rumbel_status_code rumbel_sc_repost_aeq_entries(rumbel_sc_dev* dev, UINT32 count) {
    if (count >= 256)
        return RUMBEL_ERR_INVALID_SIZE;
    rumbel_wr32(dev, rumbel_reg(dev, RUMBEL_AEQALLOC), count);
    return RUMBEL_SUCCESS;
}
