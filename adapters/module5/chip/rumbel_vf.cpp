// What a physical function does on a virtual function's behalf: its HMC
// object ranges and HMC function (the deferred handlers of the virtual
// channel), its object information, and its page-list backing pages
// through the control queue pair.
#include <cstring>
#include <initializer_list>

#include "core/device_i.h"
#include "rumbel_hmc.h"
#include "rumbel_sc_pble.h"
#include "rumbel_virtchnl.h"

namespace rumbel_vf {

// Upper end, inclusive, of the HMC function numbers that rumbel_pf_init_vfhmc accepts;
// RUMBEL_FIRST_VF_FPM_ID is the lower end.
constexpr UINT8 kLastVfFpmId = 47;

// Reads the range from the request that the receiver stored in the record, since a deferred
// handler can't count on the channel's own receive buffer. Copying by bytes also means that the
// raw payload needs no particular alignment.
rumbel_virtchnl_hmc_obj_range RangeOf(const rumbel_vfdev* vf_dev) {
    rumbel_virtchnl_hmc_obj_range range = {};
    std::memcpy(&range, vf_dev->vf_msg_buffer.vchnl_msg.iw_chnl_buf, sizeof(range));
    return range;
}

// Closes a deferred request. The response is built from the stored message, so it goes out before
// msg_count drops to 0: from then on rumbel_vchnl_recv_pf may overwrite that message with the next
// one. A handler path that returned without this would leave the virtual function's later messages
// dropped as still in progress.
void Answer(rumbel_vfdev* vf_dev, rumbel_status_code status) {
    vchnl_pf_send_error_resp(vf_dev->pf_dev, vf_dev->vf_id,
                             const_cast<rumbel_virtchnl_op_buf*>(&vf_dev->vf_msg_buffer.vchnl_msg), status);
    vf_dev->msg_count = 0;
}

} // namespace rumbel_vf

// Builds the HMC record of one virtual function and then sets the object count of every type. With
// a null vf_cnt_array each type gets its max_cnt; otherwise the array must hold RUMBEL_HMC_IW_MAX
// counts, indexed by object type.
rumbel_status_code rumbel_pf_init_vfhmc(rumbel_sc_dev* dev, UINT8 vf_hmc_fn_id, UINT32* vf_cnt_array) {
    if (vf_hmc_fn_id < RUMBEL_FIRST_VF_FPM_ID || vf_hmc_fn_id > rumbel_vf::kLastVfFpmId) {
        rumbel_debug(dev, RUMBEL_DEBUG_HMC, "rumbel_pf_init_vfhmc: invalid vf_hmc_fn_id  0x%x\n", vf_hmc_fn_id);
        return RUMBEL_ERR_INVALID_HMCFN_ID;
    }
    const rumbel_status_code status = rumbel_sc_init_iw_hmc(dev, vf_hmc_fn_id);
    if (status != RUMBEL_SUCCESS)
        return status;
    // The lookup by function number comes after the initialisation, and the object table is
    // checked as well because the loop below writes into it.
    rumbel_hmc_info* hmc_info = rumbel_vf_hmcinfo_from_fpm(dev, vf_hmc_fn_id);
    if (hmc_info == nullptr || hmc_info->hmc_obj == nullptr)
        return RUMBEL_ERR_BAD_PTR;
    for (UINT32 type = 0; type < RUMBEL_HMC_IW_MAX; ++type)
        hmc_info->hmc_obj[type].cnt = vf_cnt_array != nullptr ? vf_cnt_array[type] : hmc_info->hmc_obj[type].max_cnt;
    return RUMBEL_SUCCESS;
}

// Worker for an add request. It relies on pmf_index, which pf_cqp_get_hmc_fcn_callback stores, so
// the function number must have been obtained before objects are added. Each path ends in exactly
// one Answer.
void pf_add_hmc_obj_callback(void* work_vf_dev) {
    auto* vf_dev = static_cast<rumbel_vfdev*>(work_vf_dev);
    rumbel_sc_dev* dev = vf_dev->pf_dev;
    // The HMC record is built on the first add request and kept for later ones. The flag is set
    // after success, so a failed attempt is answered with its status and tried again on the next
    // request.
    if (!vf_dev->pf_hmc_initialized) {
        const rumbel_status_code status = rumbel_pf_init_vfhmc(dev, static_cast<UINT8>(vf_dev->pmf_index), nullptr);
        if (status != RUMBEL_SUCCESS) {
            rumbel_vf::Answer(vf_dev, status);
            return;
        }
        vf_dev->pf_hmc_initialized = TRUE;
    }
    const rumbel_virtchnl_hmc_obj_range range = rumbel_vf::RangeOf(vf_dev);
    rumbel_debug(dev, RUMBEL_DEBUG_VIRT, "RUMBEL_VCHNL_OP_ADD_HMC_OBJ_RANGE.  Add %u type %u objects\n",
                 range.obj_count, range.obj_type);
    // The type comes from the virtual function: it indexes the object table.
    if (range.obj_type >= RUMBEL_HMC_IW_MAX) {
        rumbel_vf::Answer(vf_dev, RUMBEL_ERR_INVALID_HMC_OBJ_INDEX);
        return;
    }
    const auto type = static_cast<rumbel_hmc_rsrc_type>(range.obj_type);
    rumbel_hmc_create_obj_info info = {};
    // The objects are created in the virtual function's own record, not in the physical
    // function's; is_pf = FALSE below goes with that.
    info.hmc_info = &vf_dev->hmc_info;
    info.rsrc_type = type;
    info.start_idx = range.start_index;
    info.count = range.obj_count;
    // Page-list objects get paged segments, where single pages can be added and invalidated one by
    // one; all other types get direct segments.
    info.entry_type = type == RUMBEL_HMC_IW_PBLE ? RUMBEL_SD_TYPE_PAGED : RUMBEL_SD_TYPE_DIRECT;
    info.is_pf = FALSE;
    // A missing operation becomes a status like any other, so the virtual function still receives
    // an answer instead of waiting for one.
    const rumbel_status_code status = dev->hmc_ops->create_hmc_object != nullptr
                                          ? dev->hmc_ops->create_hmc_object(dev, &info)
                                          : RUMBEL_ERR_NOT_IMPLEMENTED;
    if (status == RUMBEL_SUCCESS)
        vf_dev->hmc_info.hmc_obj[type].cnt = range.obj_count;
    rumbel_vf::Answer(vf_dev, status);
}

// Worker for a delete request. If no add request ever built the HMC record there is nothing to
// delete, and the answer is success without touching the hardware operations.
void pf_del_hmc_obj_callback(void* work_vf_dev) {
    auto* vf_dev = static_cast<rumbel_vfdev*>(work_vf_dev);
    rumbel_sc_dev* dev = vf_dev->pf_dev;
    rumbel_status_code status = RUMBEL_SUCCESS;
    if (vf_dev->pf_hmc_initialized) {
        const rumbel_virtchnl_hmc_obj_range range = rumbel_vf::RangeOf(vf_dev);
        rumbel_debug(dev, RUMBEL_DEBUG_VIRT, "RUMBEL_VCHNL_OP_DEL_HMC_OBJ_RANGE.  Delete %u type %u objects\n",
                     range.obj_count, range.obj_type);
        // Same bound as for adding: the type is supplied by the virtual function and must stay
        // below RUMBEL_HMC_IW_MAX before it is used as a resource type.
        if (range.obj_type >= RUMBEL_HMC_IW_MAX) {
            rumbel_vf::Answer(vf_dev, RUMBEL_ERR_INVALID_HMC_OBJ_INDEX);
            return;
        }
        rumbel_hmc_del_obj_info info = {};
        info.hmc_info = &vf_dev->hmc_info;
        info.rsrc_type = static_cast<rumbel_hmc_rsrc_type>(range.obj_type);
        info.start_idx = range.start_index;
        info.count = range.obj_count;
        info.is_pf = FALSE;
        status = dev->hmc_ops->del_hmc_object != nullptr ? dev->hmc_ops->del_hmc_object(dev, &info)
                                                         : RUMBEL_ERR_NOT_IMPLEMENTED;
    }
    rumbel_vf::Answer(vf_dev, status);
}

// Completion of the command that NewVfRecord issues. On success it stores the function number and
// answers the original GET_HMC_FCN request from the stored message; on error it takes the whole
// record apart.
void pf_cqp_get_hmc_fcn_callback(rumbel_sc_dev* dev, void* callback_param, rumbel_ccq_cqe_info* cqe_info) {
    auto* vf_dev = static_cast<rumbel_vfdev*>(callback_param);
    if (cqe_info->error) {
        rumbel_debug(dev, RUMBEL_DEBUG_VIRT,
                     "CQP Completion Error on Get HMC Function.  Maj = 0x%04x, Minor = 0x%04x\n",
                     cqe_info->maj_err_code, cqe_info->min_err_code);
        // The slot is emptied before the answer goes out, so a virtual function that asks again
        // finds no half-made record and gets a new one. The modulo keeps the index inside the
        // table.
        dev->vf_dev[vf_dev->iw_vf_idx % RUMBEL_MAX_VF_PER_PF] = nullptr;
        // Answer reads the stored message and writes msg_count, both inside the record, so it has
        // to run before the block is freed.
        rumbel_vf::Answer(vf_dev, RUMBEL_ERR_CQP_COMPL_ERROR);
        // The descriptor of the block lies inside the block itself. It is copied to the stack
        // first, so that the free doesn't work on a descriptor in the memory it is releasing.
        zantor_virt_mem block = vf_dev->hmc_info_mem;
        (void)rumbel_free_virt_mem(dev->hw, &block);
        return;
    }
    rumbel_debug(dev, RUMBEL_DEBUG_VIRT, "CQP Completion Operation Return information = 0x%08x\n",
                 cqe_info->op_ret_val);
    // The low 16 bits of the completion's return value are the function number: 0x00000012 gives
    // 18. Later GET_HMC_FCN requests are answered straight from this field.
    vf_dev->pmf_index = static_cast<UINT16>(cqe_info->op_ret_val);
    vchnl_pf_send_get_hmc_fcn_resp(dev, vf_dev->vf_id, &vf_dev->vf_msg_buffer.vchnl_msg, vf_dev->pmf_index);
    vf_dev->msg_count = 0;
}

// Writes one work entry describing a run of page entries in one segment. On a full ring nothing is
// written and the caller may try again. With post_sq false the entry is filled in but not handed
// over, so the caller has to post the queue itself.
rumbel_status_code rumbel_manage_vf_pble_bp(rumbel_sc_cqp* cqp, rumbel_manage_vf_pble_info* info, UINT64 scratch,
                                            BOOLEAN post_sq) {
    UINT64* wqe = rumbel_sc_cqp_get_next_send_wqe(cqp, scratch);
    if (wqe == nullptr)
        return RUMBEL_ERR_RING_FULL;
    // Three fields share this word without overlapping: the entry count from bit 0, the first page
    // index from bit 16 and the segment index from bit 32. Count 4, first page 2 and segment 1
    // give 0x100020004.
    rumbel_set_64bit_val(wqe, 16,
                         rumbel_field(info->pd_entry_cnt, 0, 10) | rumbel_field(info->first_pd_index, 16, 9) |
                             rumbel_field(info->sd_index, 32, 12));
    rumbel_set_64bit_val(wqe, 24,
                         rumbel_opcode(RUMBEL_CQP_OP_MANAGE_VF_PBLE_BP) | rumbel_bit(info->inv_pd_ent, 62) |
                             rumbel_polarity_bit(cqp->polarity));
    // The low three bits of the page-list address are masked off, so the list must start on an
    // 8-byte boundary: 0x1007 would be sent as 0x1000.
    rumbel_set_64bit_val(wqe, 32, info->pd_pl_pba & ~7ull);
    rumbel_debug_buf(cqp->dev, RUMBEL_DEBUG_WQE, "MANAGE VF_PBLE_BP WQE", wqe, RUMBEL_CQP_WQE_BYTES);
    return post_sq ? rumbel_sc_cqp_post_sq(cqp) : RUMBEL_SUCCESS;
}

// ---- a virtual function's page-list pool -------------------------------------------------

namespace rumbel_vf {

constexpr UINT32 kErrorMask = 0x40;
// Size of one page-list entry; it turns an entry index into a byte offset within the HMC space.
constexpr UINT32 kPbleBytes = 8;

// Finds the pool for a chunk size, or null if there is none. The size is checked against
// RUMBEL_PBLE_4K before it indexes type_info, and a pool without a chunk array counts as absent,
// so callers may use chunk_info unchecked.
rumbel_pble_type_info* PoolType(rumbel_sc_dev* dev, rumbel_chunk_size chunk) {
    if (dev == nullptr || dev->pble_info == nullptr || chunk > RUMBEL_PBLE_4K)
        return nullptr;
    rumbel_pble_type_info* type_info = &dev->pble_info->type_info[chunk];
    return type_info->chunk_info != nullptr ? type_info : nullptr;
}

// The PBLE range's segments of an HMC record: first and last (false: none).
bool PbleSegments(const rumbel_hmc_info* hmc_info, UINT32* first, UINT32* last) {
    if (hmc_info == nullptr || hmc_info->hmc_obj == nullptr || hmc_info->sd_table.sd_entry == nullptr)
        return false;
    const rumbel_hmc_obj_info& obj = hmc_info->hmc_obj[RUMBEL_HMC_IW_PBLE];
    // An empty range must leave here, because the last byte is found as base + size * cnt - 1. A
    // range that starts at segment 3 and fills one and a half segments gives first 3 and last 4,
    // both inclusive.
    if (obj.cnt == 0)
        return false;
    *first = static_cast<UINT32>(obj.base / RUMBEL_HMC_SD_BYTES);
    *last = static_cast<UINT32>((obj.base + obj.size * obj.cnt - 1) / RUMBEL_HMC_SD_BYTES);
    // The range may reach beyond the segment table; the walk is cut at the table's last entry. If
    // the range starts beyond it, first exceeds last and the result is false.
    if (*last >= hmc_info->sd_table.sd_cnt)
        *last = hmc_info->sd_table.sd_cnt - 1;
    return *first <= *last;
}

// Releases the valid segments of an HMC record's PBLE range. In a paged
// segment every valid page entry goes to `page` (segment, slot) first, is
// freed unless a caller supplied it, and is marked invalid; then the
// segment's page-entry array and PD page are freed. A direct segment goes
// to `direct` (segment, entry, the walk's status), which answers false to
// end the walk there with that status. Each segment released is marked
// invalid and leaves the table's count. With `count_frees` the result of
// every page and PD page free becomes the walk's status. No PBLE range:
// success.
template <typename PageAction, typename DirectAction>
rumbel_status_code ReleasePbleSegments(rumbel_sc_dev* dev, rumbel_hmc_info* hmc_info, bool count_frees, PageAction page,
                                       DirectAction direct) {
    UINT32 first = 0, last = 0;
    if (!PbleSegments(hmc_info, &first, &last))
        return RUMBEL_SUCCESS;
    rumbel_status_code status = RUMBEL_SUCCESS;
    // Frees pages and PD pages alike. Without count_frees the results are discarded, so status is
    // then changed by the direct action alone.
    const auto free_dma = [&](zantor_dma_mem* mem) {
        const rumbel_status_code freed = rumbel_free_dma_mem(dev->hw, mem);
        if (count_frees)
            status = freed;
    };
    for (UINT32 i = first; i <= last; ++i) {
        rumbel_hmc_sd_entry* sd_entry = &hmc_info->sd_table.sd_entry[i];
        if (!sd_entry->valid)
            continue;
        if (sd_entry->entry_type == RUMBEL_SD_TYPE_PAGED) {
            rumbel_hmc_pd_table* pd_table = &sd_entry->u.pd_table;
            for (UINT32 j = 0; j < RUMBEL_HMC_PD_CNT_IN_SD && pd_table->pd_entry != nullptr; ++j) {
                rumbel_hmc_pd_entry* pd_entry = &pd_table->pd_entry[j];
                if (!pd_entry->valid)
                    continue;
                // The action runs while the page is still allocated and its entry valid.
                // rumbel_pf_unconfigure_vf_pble_bp uses this to invalidate the entry in the engine
                // before the memory behind it can be released.
                page(i, j);
                if (!pd_entry->rsrc_pg)
                    free_dma(&pd_entry->bp.addr);
                pd_entry->valid = FALSE;
            }
            pd_table->ref_cnt = 0;
            if (pd_table->pd_entry_virt_mem.va != nullptr)
                (void)rumbel_free_virt_mem(dev->hw, &pd_table->pd_entry_virt_mem);
            // The array is gone, so the pointer is cleared too; the loop above tests it and does
            // nothing for a segment without an array.
            pd_table->pd_entry = nullptr;
            if (pd_table->pd_page_addr.va != nullptr)
                free_dma(&pd_table->pd_page_addr);
        } else if (!direct(i, sd_entry, &status)) {
            // Leaving here skips the two steps below: the segment stays valid and counted, while
            // those before it are already released. A repeated call therefore skips the earlier
            // ones and resumes at this segment.
            return status;
        }
        sd_entry->valid = FALSE;
        if (hmc_info->sd_table.ref_cnt > 0)
            hmc_info->sd_table.ref_cnt--;
    }
    return status;
}

} // namespace rumbel_vf

// Hands out one backed chunk of the wanted size and reports its first entry index, its address and
// its number. Any of the three output pointers may be null; none is written on failure.
rumbel_status_code rumbel_vf_hmc_alloc_pble(rumbel_sc_dev* dev, rumbel_chunk_size chunk, UINT32* first_pble_idx,
                                            UINT64* va, UINT32* idx) {
    if (dev == nullptr || dev->dev_uk.signature != RUMBEL_DEV_SIGNATURE) {
        HuxMaskedDebugPrint(rumbel_vf::kErrorMask, "%s: rumbel_vf_hmc_alloc_pble: bad dev ptr\n", __func__);
        return RUMBEL_ERR_BAD_PTR;
    }
    rumbel_pble_type_info* type_info = rumbel_vf::PoolType(dev, chunk);
    if (type_info == nullptr) {
        HuxMaskedDebugPrint(rumbel_vf::kErrorMask, "%s: rumbel_vf_hmc_alloc_pble: bad chunk_info ptr\n", __func__);
        return RUMBEL_ERR_BAD_PTR;
    }
    const UINT32 count = type_info->max_chunk_cnt;
    for (UINT32 step = 0; step < count; ++step) {
        // The search starts at next_avail and wraps around: with 4 chunks and next_avail 3 it
        // looks at 3, 0, 1, 2. With a count of 0 the loop body never runs, so the modulo can't
        // divide by zero.
        const UINT32 number = (type_info->next_avail + step) % count;
        rumbel_pble_chunk_info& info = type_info->chunk_info[number];
        if (info.inuse)
            continue;
        // A free chunk without backing ends the search with its own error, distinct from the one
        // returned when all chunks are in use.
        if (!info.bp_valid) {
            HuxMaskedDebugPrint(rumbel_vf::kErrorMask, "%s: rumbel_vf_hmc_alloc_pble: backing page no valid\n",
                                __func__);
            return RUMBEL_ERR_BACKING_PAGE_ERROR;
        }
        info.inuse = TRUE;
        if (first_pble_idx != nullptr)
            *first_pble_idx = info.first_pble_idx;
        if (va != nullptr)
            *va = info.start_va;
        if (idx != nullptr)
            *idx = number;
        type_info->next_avail = (number + 1) % count;
        return RUMBEL_SUCCESS;
    }
    return RUMBEL_ERR_NO_PBLCHUNKS_AVAILABLE;
}

// Gives the next unbacked chunks of a pool their memory, either a whole direct segment or one page
// of a paged segment. Chunks gain backing in ascending order, and last_added_chunk marks how far
// that has come. On success the pool owns the memory, and rumbel_vf_free_pbl_chunk_bp releases it.
rumbel_status_code rumbel_vf_hmc_add_bp(rumbel_sc_dev* dev, rumbel_chunk_size chunk, rumbel_sd_entry_type type,
                                        zantor_dma_mem* backing) {
    rumbel_pble_type_info* type_info = rumbel_vf::PoolType(dev, chunk);
    rumbel_hmc_info* hmc_info = dev != nullptr ? dev->hmc_info : nullptr;
    if (type_info == nullptr || backing == nullptr || backing->va == nullptr || hmc_info == nullptr ||
        hmc_info->hmc_obj == nullptr || hmc_info->sd_table.sd_entry == nullptr)
        return RUMBEL_ERR_BAD_PTR;
    // The comparison is signed because last_added_chunk is -1 while nothing is backed. With
    // max_chunk_cnt 4, a value of 3 means that all chunks are backed, and 3 + 1 >= 4 refuses more.
    if (type_info->last_added_chunk + 1 >= static_cast<INT32>(type_info->max_chunk_cnt))
        return RUMBEL_ERR_NO_PBLCHUNKS_AVAILABLE;
    const bool large = chunk == RUMBEL_PBLE_4K;
    const rumbel_hmc_obj_info& obj = hmc_info->hmc_obj[RUMBEL_HMC_IW_PBLE];
    const UINT32 first_pble =
        static_cast<UINT32>(type_info->last_added_chunk + 1) * type_info->chunk_size + type_info->first_fpm_idx;
    // Byte position of the first chunk still to be backed. With chunk_size 32, first_fpm_idx 0 and
    // last_added_chunk 15, the first entry is 16 * 32 = 512, which lies 512 * 8 = 4096 bytes past
    // the base.
    const UINT64 byte = obj.base + static_cast<UINT64>(first_pble) * rumbel_vf::kPbleBytes;
    const auto sd_idx = static_cast<UINT32>(byte / RUMBEL_HMC_SD_BYTES);
    if (sd_idx >= hmc_info->sd_table.sd_cnt)
        return RUMBEL_ERR_INVALID_SD_INDEX;
    rumbel_hmc_sd_entry* sd_entry = &hmc_info->sd_table.sd_entry[sd_idx];
    UINT32 count = 0;
    UINT8* address = nullptr;
    if (type == RUMBEL_SD_TYPE_DIRECT) {
        // A direct block backs a whole segment, so a segment that is already in use, direct or
        // paged, can't take it.
        if (sd_entry->valid)
            return RUMBEL_ERR_INVALID_SD_INDEX;
        sd_entry->entry_type = RUMBEL_SD_TYPE_DIRECT;
        sd_entry->u.bp.addr = *backing;
        sd_entry->u.bp.entry_type = RUMBEL_SD_TYPE_DIRECT;
        sd_entry->u.bp.sd_pd_index = sd_idx;
        sd_entry->valid = TRUE;
        hmc_info->sd_table.ref_cnt++;
        const auto offset = static_cast<UINT32>(byte % RUMBEL_HMC_SD_BYTES);
        address = static_cast<UINT8*>(backing->va) + offset;
        // The pool's range may begin inside the segment, so the part before it isn't counted. For
        // small chunks an offset of 1024 leaves 8192 - 4 = 8188 chunks of 256 bytes.
        count = large ? 512 - offset / 4096 : 8192 - offset / 256;
    } else {
        // The first page placed in a segment creates its page table; later pages find the segment
        // valid and just add their entry.
        if (!sd_entry->valid) {
            const rumbel_status_code status =
                rumbel_add_sd_table_entry(dev->hw, hmc_info, sd_idx, RUMBEL_SD_TYPE_PAGED, 0);
            if (status != RUMBEL_SUCCESS)
                return status;
            sd_entry->valid = TRUE;
        }
        if (sd_entry->entry_type != RUMBEL_SD_TYPE_PAGED)
            return RUMBEL_ERR_INVALID_SD_INDEX;
        // Page number counted from the start of the HMC space, as the table function takes it; the
        // modulo further down turns it into the slot within the segment.
        const auto pd_idx = static_cast<UINT32>(byte / RUMBEL_HMC_PAGE_BYTES);
        const rumbel_status_code status = rumbel_add_pd_table_entry(dev->hw, hmc_info, pd_idx, backing);
        if (status != RUMBEL_SUCCESS)
            return status;
        // The page is the pool's from now on: its release frees it.
        sd_entry->u.pd_table.pd_entry[pd_idx % RUMBEL_HMC_PD_CNT_IN_SD].rsrc_pg = FALSE;
        const auto offset = static_cast<UINT32>(byte % RUMBEL_HMC_PAGE_BYTES);
        address = static_cast<UINT8*>(backing->va) + offset;
        // A page holds one 4096-byte chunk or sixteen of 256 bytes, less those before the offset:
        // offset 1024 leaves 16 - 4 = 12.
        count = large ? 1 : 16 - offset / 256;
    }
    // Trims the count to the chunks the pool has left. With max_chunk_cnt 20 and last_added_chunk
    // 9, a page worth 16 gives 25 >= 20, and the count becomes 20 - 9 - 1 = 10.
    if (static_cast<INT64>(count) + type_info->last_added_chunk >= static_cast<INT64>(type_info->max_chunk_cnt))
        count = static_cast<UINT32>(static_cast<INT64>(type_info->max_chunk_cnt) - type_info->last_added_chunk - 1);
    rumbel_pble_record_backed_chunks(type_info, address, count);
    return RUMBEL_SUCCESS;
}

// Takes all backing away from both pools at once. Chunks already handed out lose their memory too,
// so their users must be done with them before this is called.
rumbel_status_code rumbel_vf_free_pbl_chunk_bp(rumbel_sc_dev* dev) {
    rumbel_hmc_info* hmc_info = dev != nullptr ? dev->hmc_info : nullptr;
    if (hmc_info == nullptr)
        return RUMBEL_ERR_BAD_PTR;
    // The pages and blocks are the pool's own: every free's result counts.
    const rumbel_status_code status = rumbel_vf::ReleasePbleSegments(
        dev, hmc_info, true, [](UINT32, UINT32) {},
        [&](UINT32, rumbel_hmc_sd_entry* sd_entry, rumbel_status_code* walk) {
            if (sd_entry->u.bp.addr.va != nullptr)
                *walk = rumbel_free_dma_mem(dev->hw, &sd_entry->u.bp.addr);
            // The walk goes on even when a free fails, so the remaining segments are still
            // released.
            return true;
        });
    // Every chunk lost its backing.
    for (rumbel_chunk_size chunk : {RUMBEL_PBLE_256, RUMBEL_PBLE_4K})
        if (rumbel_pble_type_info* type_info = rumbel_vf::PoolType(dev, chunk)) {
            // Cleared records are neither in use nor backed. Until rumbel_vf_hmc_add_bp supplies
            // memory again, an allocation finds a chunk without backing and reports that.
            for (UINT32 n = 0; n < type_info->max_chunk_cnt; ++n)
                type_info->chunk_info[n] = {};
            // -1 makes the next added backing start at chunk 0 again.
            type_info->last_added_chunk = -1;
            type_info->next_avail = 0;
        }
    return status;
}

// Enters memory known by its physical address alone into a virtual function's HMC record and tells
// the engine about the segment. pd_index is the slot within the segment and has no effect for a
// direct segment, though it is range-checked either way.
rumbel_status_code rumbel_pf_configure_vf_bp_for_pbles(rumbel_sc_dev* dev, UINT8 hmc_fn_id, UINT32 sd_index,
                                                       UINT32 pd_index, rumbel_sd_entry_type type, UINT64 pa) {
    if (hmc_fn_id > RUMBEL_MAX_HMC_FN_ID)
        return RUMBEL_ERR_INVALID_HMCFN_ID;
    rumbel_hmc_info* hmc_info = dev != nullptr ? rumbel_vf_hmcinfo_from_fpm(dev, hmc_fn_id) : nullptr;
    if (hmc_info == nullptr || hmc_info->sd_table.sd_entry == nullptr)
        return RUMBEL_ERR_BAD_PTR;
    if (sd_index >= hmc_info->sd_table.sd_cnt || pd_index >= RUMBEL_HMC_PD_CNT_IN_SD)
        return RUMBEL_ERR_INVALID_SD_INDEX;
    rumbel_hmc_sd_entry* sd_entry = &hmc_info->sd_table.sd_entry[sd_index];
    if (type == RUMBEL_SD_TYPE_DIRECT) {
        if (sd_entry->valid)
            return RUMBEL_ERR_INVALID_SD_INDEX;
        sd_entry->entry_type = RUMBEL_SD_TYPE_DIRECT;
        sd_entry->u.bp = {};
        sd_entry->u.bp.entry_type = RUMBEL_SD_TYPE_DIRECT;
        sd_entry->u.bp.addr.pa = pa;
        sd_entry->u.bp.sd_pd_index = sd_index;
        sd_entry->valid = TRUE;
        hmc_info->sd_table.ref_cnt++;
        return rumbel_hmc_sd_one(dev, hmc_fn_id, pa, sd_index, RUMBEL_SD_TYPE_DIRECT, TRUE);
    }
    // Remembered before the segment is created, because it decides at the end whether the engine
    // still has to learn of the segment.
    const bool was_valid = sd_entry->valid;
    if (!was_valid) {
        const rumbel_status_code status =
            rumbel_add_sd_table_entry(dev->hw, hmc_info, sd_index, RUMBEL_SD_TYPE_PAGED, 0);
        if (status != RUMBEL_SUCCESS)
            return status;
    }
    if (sd_entry->entry_type != RUMBEL_SD_TYPE_PAGED)
        return RUMBEL_ERR_INVALID_SD_INDEX;
    zantor_dma_mem page{};
    page.pa = pa;
    page.size = RUMBEL_HMC_PAGE_BYTES;
    // The table function takes a page number for the whole space: segment 2, slot 5 becomes 2 *
    // RUMBEL_HMC_PD_CNT_IN_SD + 5.
    const rumbel_status_code status =
        rumbel_add_pd_table_entry(dev->hw, hmc_info, sd_index * RUMBEL_HMC_PD_CNT_IN_SD + pd_index, &page);
    // A segment that was valid before is already known to the engine with its PD page, so adding
    // the entry is enough. A new one is announced below, once its first page is in place.
    if (status != RUMBEL_SUCCESS || was_valid)
        return status;
    sd_entry->valid = TRUE;
    return rumbel_hmc_sd_one(dev, hmc_fn_id, sd_entry->u.pd_table.pd_page_addr.pa, sd_index, RUMBEL_SD_TYPE_PAGED,
                             TRUE);
}

rumbel_status_code rumbel_pf_unconfigure_vf_pble_bp(rumbel_sc_dev* dev, UINT8 hmc_fn_id) {
    if (hmc_fn_id > RUMBEL_MAX_HMC_FN_ID)
        return RUMBEL_ERR_INVALID_HMCFN_ID;
    rumbel_hmc_info* hmc_info = dev != nullptr ? rumbel_vf_hmcinfo_from_fpm(dev, hmc_fn_id) : nullptr;
    if (hmc_info == nullptr)
        return RUMBEL_ERR_BAD_PTR;
    // The pages are the virtual function's: each invalidated in the engine,
    // the frees' results not counted; a direct segment is cleared in the
    // engine, and a failed clear ends the walk.
    return rumbel_vf::ReleasePbleSegments(
        dev, hmc_info, false,
        [&](UINT32 sd, UINT32 slot) {
            (void)HuxWriteMacRegister32(static_cast<HUX_ADAPTER_HANDLE>(dev->hw->back),
                                        RUMBEL_PD_INVALIDATE_FN + 4u * hmc_fn_id, sd | slot << 16);
        },
        [&](UINT32 sd, rumbel_hmc_sd_entry*, rumbel_status_code* walk) {
            *walk = rumbel_hmc_sd_one(dev, hmc_fn_id, 0, sd, RUMBEL_SD_TYPE_DIRECT, FALSE);
            return *walk == RUMBEL_SUCCESS;
        });
}
