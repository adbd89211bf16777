// Steering tags and memory regions: the control commands that allocate,
// register, query and deallocate STags and memory windows, and the
// fast-register entry on a queue pair's own send ring.
#include "rumbel_ctrl.h"

namespace rumbel_ctrl_mr {

// Access bits 2 and 3 are the remote rights.
constexpr UINT32 kRemoteRights = 0xC;

rumbel_status_code Finish(rumbel_sc_cqp* cqp, UINT64* wqe, UINT64 header, const char* label, BOOLEAN post_sq) {
    rumbel_cqp_write_header(cqp, wqe, header, label);
    return post_sq ? rumbel_sc_cqp_post_sq(cqp) : RUMBEL_SUCCESS;
}

// A region addressed by virtual address starts at va; any other type starts at the offset fbo, and
// va is ignored.
UINT64 StartAddress(rumbel_addressing_type type, const void* va, UINT64 fbo) {
    return type == RUMBEL_ADDR_TYPE_VA_BASED ? rumbel_pointer_word(va) : fbo;
}

} // namespace rumbel_ctrl_mr

rumbel_status_code rumbel_sc_alloc_stag(rumbel_sc_dev* dev, rumbel_allocate_stag_info* info, UINT64 scratch,
                                        BOOLEAN post_sq) {
    rumbel_sc_cqp* cqp = dev->cqp;
    UINT64* wqe = rumbel_sc_cqp_get_next_send_wqe(cqp, scratch);
    if (wqe == nullptr)
        return RUMBEL_ERR_RING_FULL;
    rumbel_set_64bit_val(wqe, 8, rumbel_field(info->total_len, 0, 46) | rumbel_field(info->pd_id, 48, 15));
    // The index sits above the low 8 bits, which are the key's place: 0x1234 is written as
    // 0x123400. Allocation, query and deallocation leave the key zero.
    rumbel_set_64bit_val(wqe, 16, rumbel_field(info->stag_idx, 8, 24));
    rumbel_set_64bit_val(wqe, 40, rumbel_field(info->hmc_fcn_index, 0, 6));
    // The opcode is shared with rumbel_sc_mw_alloc; bit 43, set here and left clear there, tells a
    // region from a window. Bit 53 is taken from remote_access as given, not worked out from the
    // rights.
    const UINT64 header = rumbel_opcode(RUMBEL_CQP_OP_ALLOC_STAG) | 1ull << 43 | rumbel_field(info->chunk_size, 44, 2) |
                          rumbel_field(info->page_size, 46, 1) | rumbel_field(info->access_rights, 48, 5) |
                          rumbel_bit(info->remote_access, 53) | rumbel_bit(info->use_hmc_fcn_index, 60) |
                          rumbel_bit(info->use_pf_rid, 61);
    return rumbel_ctrl_mr::Finish(cqp, wqe, header, "ALLOC_STAG WQE", post_sq);
}

// chunk_size picks between two layouts: 0 means one contiguous range at reg_addr_pa, anything else
// a page list that starts at first_pm_pbl_index. The word of the unused layout is written as zero.
rumbel_status_code rumbel_sc_mr_reg_non_shared(rumbel_sc_dev* dev, rumbel_reg_ns_stag_info* info, UINT64 scratch,
                                               BOOLEAN post_sq) {
    // The index matters only when a list is used, and it is checked before an entry is taken. With
    // a count of 512, 511 passes and 512 is refused; a device without object information is
    // refused the same way.
    if (info->chunk_size != 0) {
        const rumbel_hmc_info* hmc = dev->hmc_info;
        if (hmc == nullptr || hmc->hmc_obj == nullptr ||
            info->first_pm_pbl_index >= hmc->hmc_obj[RUMBEL_HMC_IW_PBLE].cnt)
            return RUMBEL_ERR_INVALID_PBLE_INDEX;
    }
    rumbel_sc_cqp* cqp = dev->cqp;
    UINT64* wqe = rumbel_sc_cqp_get_next_send_wqe(cqp, scratch);
    if (wqe == nullptr)
        return RUMBEL_ERR_RING_FULL;
    const bool contiguous = info->chunk_size == 0;
    rumbel_set_64bit_val(wqe, 0, rumbel_ctrl_mr::StartAddress(info->addr_type, info->va, info->fbo));
    rumbel_set_64bit_val(wqe, 8, rumbel_field(info->total_len, 0, 46) | rumbel_field(info->pd_id, 48, 15));
    // Index 0x1234 and key 0x56 join to 0x123456.
    rumbel_set_64bit_val(wqe, 16, rumbel_field(static_cast<UINT64>(info->stag_idx) << 8 | info->stag_key, 0, 32));
    rumbel_set_64bit_val(wqe, 32, contiguous ? info->reg_addr_pa : 0);
    rumbel_set_64bit_val(wqe, 48, contiguous ? 0 : info->first_pm_pbl_index);
    rumbel_set_64bit_val(wqe, 40, rumbel_field(info->hmc_fcn_index, 0, 8));
    rumbel_set_64bit_val(wqe, 56, 0);
    // Bit 53 is derived from the rights, so the two cannot disagree: rights 0x5 include bit 2 and
    // set it, rights 0x3 do not.
    const UINT64 header = rumbel_opcode(RUMBEL_CQP_OP_REG_MR) | 1ull << 43 | rumbel_field(info->chunk_size, 44, 2) |
                          rumbel_field(info->page_size, 46, 1) | rumbel_field(info->access_rights, 48, 5) |
                          rumbel_bit(info->access_rights & rumbel_ctrl_mr::kRemoteRights, 53) |
                          rumbel_bit(info->addr_type == RUMBEL_ADDR_TYPE_VA_BASED, 59) |
                          rumbel_bit(info->use_hmc_fcn_index, 60) | rumbel_bit(info->use_pf_rid, 61);
    return rumbel_ctrl_mr::Finish(cqp, wqe, header, "MR_REG_NS WQE", post_sq);
}

// Gives an existing region another tag. The entry carries no length, page size or physical
// address; it names the parent by its index, without a key, in bits 32-55.
rumbel_status_code rumbel_sc_mr_reg_shared(rumbel_sc_dev* dev, rumbel_register_shared_stag* info, UINT64 scratch,
                                           BOOLEAN post_sq) {
    rumbel_sc_cqp* cqp = dev->cqp;
    UINT64* wqe = rumbel_sc_cqp_get_next_send_wqe(cqp, scratch);
    if (wqe == nullptr)
        return RUMBEL_ERR_RING_FULL;
    const bool va_based = info->addr_type == RUMBEL_ADDR_TYPE_VA_BASED;
    const UINT64 address = rumbel_pointer_word(info->va);
    // Without virtual addressing only the low 12 bits are sent: 0x7F001234 becomes 0x234.
    rumbel_set_64bit_val(wqe, 0, va_based ? address : address & 0xFFFu);
    rumbel_set_64bit_val(wqe, 8, rumbel_field(info->pd_id, 48, 15));
    rumbel_set_64bit_val(wqe, 16,
                         rumbel_field(info->new_stag_key, 0, 8) | rumbel_field(info->new_stag_idx, 8, 24) |
                             rumbel_field(info->parent_stag_idx, 32, 24));
    const UINT64 header = rumbel_opcode(RUMBEL_CQP_OP_REG_SMR) | 1ull << 43 | rumbel_field(info->access_rights, 48, 5) |
                          rumbel_bit(info->access_rights & rumbel_ctrl_mr::kRemoteRights, 53) |
                          rumbel_bit(va_based, 59);
    return rumbel_ctrl_mr::Finish(cqp, wqe, header, "MR_REG_SHARED WQE", post_sq);
}

rumbel_status_code rumbel_sc_dealloc_stag(rumbel_sc_dev* dev, rumbel_dealloc_stag_info* info, UINT64 scratch,
                                          BOOLEAN post_sq) {
    rumbel_sc_cqp* cqp = dev->cqp;
    UINT64* wqe = rumbel_sc_cqp_get_next_send_wqe(cqp, scratch);
    if (wqe == nullptr)
        return RUMBEL_ERR_RING_FULL;
    rumbel_set_64bit_val(wqe, 8, rumbel_field(info->pd_id, 48, 15));
    rumbel_set_64bit_val(wqe, 16, rumbel_field(info->stag_idx, 8, 24));
    // Bit 43 has to match how the tag was allocated: set for a region, clear for a window.
    const UINT64 header = rumbel_opcode(RUMBEL_CQP_OP_DEALLOC_STAG) | rumbel_bit(info->mr, 43);
    return rumbel_ctrl_mr::Finish(cqp, wqe, header, "DEALLOC_STAG WQE", post_sq);
}

// Success means the query was placed in the ring; its answer does not come back through this call.
rumbel_status_code rumbel_sc_query_stag(rumbel_sc_dev* dev, UINT64 scratch, UINT32 stag_index, BOOLEAN post_sq) {
    rumbel_sc_cqp* cqp = dev->cqp;
    UINT64* wqe = rumbel_sc_cqp_get_next_send_wqe(cqp, scratch);
    if (wqe == nullptr)
        return RUMBEL_ERR_RING_FULL;
    rumbel_set_64bit_val(wqe, 16, rumbel_field(stag_index, 8, 24));
    return rumbel_ctrl_mr::Finish(cqp, wqe, rumbel_opcode(RUMBEL_CQP_OP_QUERY_STAG), "QUERY_STAG WQE", post_sq);
}

rumbel_status_code rumbel_sc_mw_alloc(rumbel_sc_dev* dev, UINT64 scratch, UINT32 mw_stag_index, UINT16 pd_id,
                                      BOOLEAN post_sq) {
    rumbel_sc_cqp* cqp = dev->cqp;
    UINT64* wqe = rumbel_sc_cqp_get_next_send_wqe(cqp, scratch);
    if (wqe == nullptr)
        return RUMBEL_ERR_RING_FULL;
    rumbel_set_64bit_val(wqe, 8, rumbel_field(pd_id, 48, 15));
    rumbel_set_64bit_val(wqe, 16, rumbel_field(mw_stag_index, 8, 24));
    // Bit 43 stays clear, which makes the shared opcode allocate a window.
    return rumbel_ctrl_mr::Finish(cqp, wqe, rumbel_opcode(RUMBEL_CQP_OP_ALLOC_STAG), "MW_ALLOC WQE", post_sq);
}

// Goes through the queue pair's own send ring, not the control queue pair, so it takes no scratch
// value, uses that ring's polarity and reports a full ring with a different code. Success means
// the entry is in the ring, posted or not according to post_sq.
rumbel_status_code rumbel_sc_mr_fast_register(rumbel_sc_qp* qp, rumbel_fast_reg_stag_info* info, BOOLEAN post_sq) {
    UINT32 wqe_idx = 0;
    UINT64* wqe = rumbel_qp_get_next_send_wqe(&qp->qp_uk, &wqe_idx, RUMBEL_WQE_SIZE_32);
    if (wqe == nullptr)
        return RUMBEL_ERR_QP_TOOMANY_WRS_POSTED;
    // Filed under the entry's index, so that a completion can be matched to its request.
    qp->qp_uk.sq_wrid_array[wqe_idx] = info->wr_id;
    rumbel_debug(qp->dev, RUMBEL_DEBUG_QP, "%s: wr_id[%llxh] wqe_idx[%04d] location[%p]\n", __func__,
                 static_cast<unsigned long long>(info->wr_id), wqe_idx, static_cast<void*>(wqe));
    // Widened to 64 bits so that its low half can be shifted up by 48 below.
    const UINT64 pbl = info->first_pm_pbl_index;
    rumbel_set_64bit_val(wqe, 0, rumbel_ctrl_mr::StartAddress(info->addr_type, info->va, info->fbo));
    // The index is split: 0x12345 puts 0x1 in the low 12 bits here and 0x2345 in bits 48-63 of the
    // next word. The low 12 bits of the physical address are cleared to make room, so it is given
    // in steps of 4 KB.
    rumbel_set_64bit_val(wqe, 8, (info->reg_addr_pa & ~0xFFFull) | ((pbl >> 16) & 0xFFFu));
    rumbel_set_64bit_val(wqe, 16, info->total_len | (pbl & 0xFFFFu) << 48);
    const UINT64 header = rumbel_field(info->stag_key, 0, 8) | rumbel_field(info->stag_idx, 8, 24) |
                          rumbel_opcode(RUMBELQP_OP_FAST_REGISTER) | rumbel_field(info->chunk_size, 44, 2) |
                          rumbel_field(info->page_size, 46, 2) | rumbel_field(info->access_rights, 48, 5) |
                          rumbel_field(info->addr_type, 53, 1) | rumbel_bit(info->read_fence, 60) |
                          rumbel_bit(info->local_fence, 61) | rumbel_bit(info->signaled, 62) |
                          rumbel_polarity_bit(qp->qp_uk.swqe_polarity);
    // Written after the other three words, so that an entry with the current polarity is complete.
    rumbel_set_64bit_val(wqe, 24, header);
    rumbel_debug_buf(qp->dev, RUMBEL_DEBUG_WQE, "FAST_REG WQE", wqe, 32);
    if (post_sq)
        rumbel_qp_post_wr(&qp->qp_uk);
    return RUMBEL_SUCCESS;
}
