// The page-list pool of a physical function's engine: its layout over the
// PBLE object range, chunks handed out and backed in increasing order,
// their addresses, and the release of the range's backing.
#include "rumbel_sc_pble.h"

#include <cstdint>

#include "core/device_i.h"
#include "rumbel_virtchnl.h"

namespace rumbel_sc_pble {

// All the pool's error messages pass this one mask, while the progress traces go through the
// unmasked print.
constexpr UINT32 kErrorMask = 0x40;
// Entries per chunk, not bytes: with 8-byte entries 512 make 4096 bytes and 32 make 256 bytes.
constexpr UINT32 kChunk4k = 512, kChunk256 = 32;
constexpr UINT32 kPbleBytes = 8;

// The pool's record of a chunk size (nullptr: no pool, or a size it does
// not lay out).
rumbel_pble_type_info* TypeInfo(rumbel_sc_dev* dev, rumbel_chunk_size chunk) {
    // The enum value is used as an array index, so the bound must stay in step with the three
    // records of type_info; RUMBEL_PBLE_16K (2) is the last one.
    if (dev == nullptr || dev->pble_info == nullptr || chunk > RUMBEL_PBLE_16K)
        return nullptr;
    return &dev->pble_info->type_info[chunk];
}

// Picks the object memory of a function: the device's own record for its own id, otherwise the
// record looked up for a virtual function. The device must not be null, and callers have to test
// the result for nullptr before using it.
rumbel_hmc_info* HmcOf(rumbel_sc_dev* dev, UINT8 hmc_fn_id) {
    return hmc_fn_id == dev->hmc_fn_id ? dev->hmc_info : rumbel_vf_hmcinfo_from_fpm(dev, hmc_fn_id);
}

// A chunk number of a size checked against its count (the message names
// the caller).
rumbel_pble_type_info* Checked(rumbel_sc_dev* dev, rumbel_chunk_size chunk, UINT32 idx, const char* message,
                               const char* caller) {
    rumbel_pble_type_info* type_info = TypeInfo(dev, chunk);
    // A record without its chunk array is refused along with numbers out of range, so callers can
    // index chunk_info[idx] directly. A count of 0 refuses every number.
    if (type_info == nullptr || type_info->chunk_info == nullptr || idx >= type_info->max_chunk_cnt) {
        // The message must take a string and then an unsigned number, in that order, because it is
        // used as the format.
        HuxMaskedDebugPrint(kErrorMask, message, caller, idx);
        return nullptr;
    }
    return type_info;
}

} // namespace rumbel_sc_pble

// Lays out both chunk sizes over the PBLE range without backing anything; backing comes later,
// when a chunk is allocated. The object's cnt and base must already be set in the HMC record. The
// chunk_info arrays are neither allocated nor cleared here, and allocation refuses a size that has
// none.
rumbel_status_code rumbel_sc_pf_hmc_init_pble(rumbel_sc_dev* dev) {
    if (dev == nullptr || dev->dev_uk.signature != RUMBEL_DEV_SIGNATURE) {
        HuxMaskedDebugPrint(rumbel_sc_pble::kErrorMask, "%s: rumbel_sc_pf_hmc_init_pble: bad dev ptr\n", __func__);
        return RUMBEL_ERR_BAD_PTR;
    }
    rumbel_hmc_info* hmc_info = dev->hmc_info;
    if (hmc_info == nullptr || hmc_info->signature != RUMBEL_HMC_SIGNATURE || hmc_info->hmc_obj == nullptr ||
        dev->pble_info == nullptr) {
        HuxMaskedDebugPrint(rumbel_sc_pble::kErrorMask, "%s: rumbel_sc_pf_hmc_init_pble: bad hmc_info->signature\n",
                            __func__);
        return RUMBEL_ERR_BAD_PTR;
    }
    const rumbel_hmc_obj_info& obj = hmc_info->hmc_obj[RUMBEL_HMC_IW_PBLE];
    const UINT32 total = obj.cnt;
    // Half of the entries go to each size: dividing by 64 gives the number of 32-entry chunks that
    // fill one half, dividing by 1024 the number of 512-entry chunks that fill the other. For 4096
    // entries that is 64 small chunks (2048 entries) and 4 large ones (2048 entries).
    UINT32 chunks_256 = total / 64;
    UINT32 chunks_4k = total / 1024;
    // The two halves add up to the total only when it is a multiple of 1024. With 1100 entries the
    // counts are 17 and 1, covering 544 + 512 = 1056, and the layout is refused.
    if (total != rumbel_sc_pble::kChunk256 * chunks_256 + rumbel_sc_pble::kChunk4k * chunks_4k) {
        HuxMaskedDebugPrint(rumbel_sc_pble::kErrorMask, "%s: rumbel_sc_pf_hmc_init_pble: wrong chunk cnt calculation\n",
                            __func__);
        return RUMBEL_ERR_INVALID_SIZE;
    }
    HuxDebugPrint("[%s,%04d] base[%llxh] total_pble_cnt[x%04X] chunk_cnt_4k[x%04X] chunk_cnt_256[x%04X] \n", __func__,
                  __LINE__, static_cast<unsigned long long>(obj.base), total, chunks_4k, chunks_256);
    rumbel_hmc_pble_info* pble_info = dev->pble_info;
    pble_info->signature = RUMBEL_PBLE_SIGNATURE;
    UINT32 initial = 0;
    // Large chunks must start on a page boundary, since each is later backed by exactly one page.
    // The entries up to the next boundary are skipped: a base 1024 bytes into a page skips (4096 -
    // 1024) / 8 = 384 entries.
    if (obj.base % RUMBEL_HMC_PAGE_BYTES != 0) {
        initial = static_cast<UINT32>((RUMBEL_HMC_PAGE_BYTES - obj.base % RUMBEL_HMC_PAGE_BYTES) / 8);
        // One large chunk is given up to make room for the skipped entries. As fewer than 512 are
        // skipped, the small chunks still end inside the range: with 4096 entries and 384 skipped,
        // 3 large chunks end at 1920 and 64 small ones at 3968.
        chunks_4k = chunks_4k > 0 ? chunks_4k - 1 : 0;
        HuxDebugPrint("[%s,%04d] initial_fpm_idx[%04d] chunk_cnt_4k[%04d] \n", __func__, __LINE__, initial, chunks_4k);
    }
    rumbel_pble_type_info& small = pble_info->type_info[RUMBEL_PBLE_256];
    // The small chunks follow directly after the last large one, so this start depends on the
    // reduced large count and has to be computed after the alignment step.
    small.first_fpm_idx = initial + rumbel_sc_pble::kChunk4k * chunks_4k;
    small.max_chunk_cnt = chunks_256;
    small.next_avail = 0;
    // -1 means that nothing is backed yet; adding 1 then gives chunk 0 as the first to back.
    small.last_added_chunk = -1;
    small.chunk_size = rumbel_sc_pble::kChunk256;
    rumbel_pble_type_info& large = pble_info->type_info[RUMBEL_PBLE_4K];
    large.first_fpm_idx = initial;
    large.max_chunk_cnt = chunks_4k;
    large.next_avail = 0;
    large.last_added_chunk = -1;
    large.chunk_size = rumbel_sc_pble::kChunk4k;
    for (UINT32 i = 0; i < 3; ++i) {
        const rumbel_pble_type_info& t = pble_info->type_info[i];
        HuxDebugPrint("[%s,%04d] type[%u] first_fpm_idx[x%04X] max_chunk_cnt[x%04X] chunk_size[x%04X]\n", __func__,
                      __LINE__, i, t.first_fpm_idx, t.max_chunk_cnt, t.chunk_size);
    }
    return RUMBEL_SUCCESS;
}

// Turns freshly backed memory into usable chunks. The numbers continue from last_added_chunk, so
// the backed chunks of a size always form an unbroken run from 0. With nothing backed, a count of
// 16 and 32 entries per chunk, chunks 0 to 15 are recorded and chunk 1 starts 256 bytes after the
// address.
void rumbel_pble_record_backed_chunks(rumbel_pble_type_info* type_info, const UINT8* address, UINT32 count) {
    for (UINT32 i = 1; i <= count; ++i) {
        // The sum is formed signed because last_added_chunk may be -1; i starts at 1, so the
        // result is never negative.
        const auto number = static_cast<UINT32>(type_info->last_added_chunk + static_cast<INT32>(i));
        rumbel_pble_chunk_info& info = type_info->chunk_info[number];
        // The product is widened before multiplying, so the byte offset is computed in 64 bits.
        info.start_va = static_cast<UINT64>(reinterpret_cast<uintptr_t>(address)) +
                        static_cast<UINT64>(i - 1) * type_info->chunk_size * rumbel_sc_pble::kPbleBytes;
        // The index counts from the start of the PBLE range, not from the start of this size's
        // part, hence the added first_fpm_idx.
        info.first_pble_idx = number * type_info->chunk_size + type_info->first_fpm_idx;
        info.bp_valid = TRUE;
        info.inuse = FALSE;
    }
    // Moved only after the loop, because the numbers inside it are counted from the old value.
    type_info->last_added_chunk += static_cast<INT32>(count);
}

// Finds where the next unbacked chunk lies in object memory, makes sure its segment and page
// exist, and records as many chunks as that memory holds. One call can therefore back many chunks,
// or a single one. The device pointer is used unchecked, so the caller must have tested it.
rumbel_status_code rumbel_pf_hmc_add_bp_for_pble(rumbel_sc_dev* dev, UINT8 hmc_fn_id, rumbel_chunk_size chunk) {
    rumbel_hmc_info* hmc_info = rumbel_sc_pble::HmcOf(dev, hmc_fn_id);
    rumbel_pble_type_info* type_info = rumbel_sc_pble::TypeInfo(dev, chunk);
    if (hmc_info == nullptr || hmc_info->hmc_obj == nullptr || hmc_info->sd_table.sd_entry == nullptr ||
        type_info == nullptr || type_info->chunk_info == nullptr) {
        HuxMaskedDebugPrint(rumbel_sc_pble::kErrorMask, "%s: rumbel_pf_hmc_add_bp_for_pble: bad hmc_info\n", __func__);
        return RUMBEL_ERR_BAD_PTR;
    }
    const rumbel_hmc_obj_info& obj = hmc_info->hmc_obj[RUMBEL_HMC_IW_PBLE];
    const bool large = chunk == RUMBEL_PBLE_4K;
    // The first entry of the chunk after the last backed one. With 3 chunks of 512 backed
    // (last_added_chunk 2) and a first index of 384 this is 3 * 512 + 384 = 1920.
    const UINT32 first_pble =
        static_cast<UINT32>(type_info->last_added_chunk + 1) * type_info->chunk_size + type_info->first_fpm_idx;
    const UINT64 fpm_addr = obj.base + static_cast<UINT64>(first_pble) * obj.size;
    // The position is split into a 2 MB segment number and a page number counted over the whole
    // map. rel_pd is the page within its segment: page 1030 is page 6 of segment 2.
    const auto sd_idx = static_cast<UINT32>(fpm_addr / RUMBEL_HMC_SD_BYTES);
    const auto pd_idx = static_cast<UINT32>(fpm_addr / RUMBEL_HMC_PAGE_BYTES);
    const UINT32 rel_pd = pd_idx % RUMBEL_HMC_PD_CNT_IN_SD;
    // Checked before the entry is addressed, as the segment table holds only sd_cnt entries.
    if (sd_idx >= hmc_info->sd_table.sd_cnt)
        return RUMBEL_ERR_INVALID_SD_INDEX;
    rumbel_hmc_sd_entry* sd_entry = &hmc_info->sd_table.sd_entry[sd_idx];
    // Remembered because the segment may be set up just below, and the later step that marks and
    // programs it is meant only for a segment that was not valid on entry.
    const bool was_valid = sd_entry->valid;
    rumbel_status_code status = RUMBEL_SUCCESS;
    if (!was_valid) {
        // A direct segment is one block of 2 MB, so it is tried only when the chunk starts on the
        // segment's first page, and only on the physical function. Otherwise the segment is built
        // from single pages.
        if (rel_pd != 0 || !dev->is_pf) {
            status = rumbel_add_sd_table_entry(dev->hw, hmc_info, sd_idx, RUMBEL_SD_TYPE_PAGED, 0);
        } else {
            status = rumbel_add_sd_table_entry(dev->hw, hmc_info, sd_idx, RUMBEL_SD_TYPE_DIRECT, RUMBEL_HMC_SD_BYTES);
            // When the large block cannot be set up, the paged form is tried instead, and only its
            // failure ends the call.
            if (status != RUMBEL_SUCCESS)
                status = rumbel_add_sd_table_entry(dev->hw, hmc_info, sd_idx, RUMBEL_SD_TYPE_PAGED, 0);
        }
        if (status != RUMBEL_SUCCESS) {
            HuxMaskedDebugPrint(rumbel_sc_pble::kErrorMask, "%s: pf_hmc_add_bp_for_pble: error\n", __func__);
            return status;
        }
    }
    const UINT64 byte = static_cast<UINT64>(first_pble) * rumbel_sc_pble::kPbleBytes + obj.base;
    UINT8* address = nullptr;
    UINT32 count = 0;
    bool page_added = false;
    // The type is read back from the entry rather than taken from the choice above, since the
    // segment may have existed before or the direct attempt may have fallen back to pages.
    if (sd_entry->entry_type == RUMBEL_SD_TYPE_PAGED) {
        rumbel_hmc_pd_table* pd_table = &sd_entry->u.pd_table;
        if (pd_table->pd_entry == nullptr)
            return RUMBEL_ERR_BAD_PTR;
        if (!pd_table->pd_entry[rel_pd].valid) {
            // This call takes the page number over the whole map, while pd_entry is indexed by the
            // page within the segment.
            status = rumbel_add_pd_table_entry(dev->hw, hmc_info, pd_idx, nullptr);
            if (status != RUMBEL_SUCCESS)
                return status;
            page_added = true;
        }
        const auto offset = static_cast<UINT32>(byte % RUMBEL_HMC_PAGE_BYTES);
        address = static_cast<UINT8*>(pd_table->pd_entry[rel_pd].bp.addr.va) + offset;
        // The count covers the rest of the page: a 4 KB chunk fills it, while 256-byte chunks
        // starting at offset 1024 leave 16 - 4 = 12.
        count = large ? 1 : 16 - offset / 256;
    } else {
        const auto offset = static_cast<UINT32>(byte % RUMBEL_HMC_SD_BYTES);
        address = static_cast<UINT8*>(sd_entry->u.bp.addr.va) + offset;
        // The rest of the 2 MB block: at offset 16384 there is room for 512 - 4 = 508 large or
        // 8192 - 64 = 8128 small chunks.
        count = large ? 512 - offset / 4096 : 8192 - offset / 256;
    }
    // The engine is told about a new segment only once its memory and the needed page are in
    // place. It gets the address of the descriptor page for a paged segment and of the block
    // itself for a direct one. A virtual function does not program the segment here.
    if (!was_valid) {
        sd_entry->valid = TRUE;
        if (dev->is_pf) {
            const UINT64 pa = sd_entry->entry_type == RUMBEL_SD_TYPE_PAGED ? sd_entry->u.pd_table.pd_page_addr.pa
                                                                           : sd_entry->u.bp.addr.pa;
            status = rumbel_hmc_sd_one(dev, hmc_info->hmc_fn_id, pa, sd_idx, sd_entry->entry_type, TRUE);
            if (status != RUMBEL_SUCCESS) {
                HuxMaskedDebugPrint(rumbel_sc_pble::kErrorMask, "%s: CQP FAILURE\n", __func__);
                return status;
            }
        }
    }
    // The memory may reach past the end of the pool, so the count is cut to the chunks left. With
    // 100 chunks, 95 the last backed and room for 16, 95 + 16 passes the end and 100 - 95 - 1 = 4
    // remain, numbers 96 to 99. The comparison is 64-bit signed because last_added_chunk may be
    // -1.
    if (static_cast<INT64>(count) + type_info->last_added_chunk >= static_cast<INT64>(type_info->max_chunk_cnt)) {
        count = static_cast<UINT32>(static_cast<INT64>(type_info->max_chunk_cnt) - type_info->last_added_chunk - 1);
        if (large && count != type_info->max_chunk_cnt)
            return RUMBEL_ERR_BACKING_PAGE_ERROR;
    }
    HuxDebugPrint("[%s,%04d] cnt_to_allocate[x%04x]\n", __func__, __LINE__, count);
    // A virtual function asks over the virtual channel before the chunks are recorded, so a
    // refused request leaves none of them marked as backed.
    if (!dev->is_pf) {
        status = rumbel_vchnl_vf_add_hmc_objs(dev, RUMBEL_HMC_IW_PBLE, type_info->first_fpm_idx,
                                              count * type_info->chunk_size);
        if (status != RUMBEL_SUCCESS) {
            HuxDebugPrint("Add PBLEs (%u starting at 0x%08X) failed (%d)\n", count * type_info->chunk_size,
                          type_info->first_fpm_idx, static_cast<int>(status));
            return status;
        }
    }
    rumbel_pble_record_backed_chunks(type_info, address, count);
    // A page added on a virtual function is announced with its own command, naming the segment,
    // the page within it and the descriptor page. When the page was already valid nothing is sent.
    if (page_added && !dev->is_pf) {
        rumbel_manage_vf_pble_info vf_info{};
        vf_info.sd_index = sd_idx;
        vf_info.first_pd_index = static_cast<UINT16>(rel_pd);
        vf_info.pd_entry_cnt = 1;
        vf_info.pd_pl_pba = sd_entry->u.pd_table.pd_page_addr.pa;
        if (rumbel_cqp_manage_vf_pble_bp(dev, &vf_info) != RUMBEL_SUCCESS) {
            HuxMaskedDebugPrint(rumbel_sc_pble::kErrorMask, "%s: pf_hmc_add_bp_for_pble for VF: error\n", __func__);
            return RUMBEL_ERR_CQP_COMPL_ERROR;
        }
    }
    return RUMBEL_SUCCESS;
}

// Hands out the lowest-numbered free chunk, backing it first when needed. Since backed chunks run
// from 0 without gaps, a free unbacked chunk found here is the one right after last_added_chunk,
// which is where the backing starts. The search and the marking take no lock, so calls for the
// same pool must be serialised by the caller.
rumbel_status_code rumbel_sc_pf_hmc_alloc_pble(rumbel_sc_dev* dev, rumbel_chunk_size chunk, UINT32* idx) {
    if (dev == nullptr || dev->dev_uk.signature != RUMBEL_DEV_SIGNATURE) {
        HuxMaskedDebugPrint(rumbel_sc_pble::kErrorMask, "%s: rumbel_sc_pf_hmc_alloc_pble: bad dev ptr\n", __func__);
        return RUMBEL_ERR_BAD_PTR;
    }
    rumbel_pble_type_info* type_info = rumbel_sc_pble::TypeInfo(dev, chunk);
    if (type_info == nullptr || type_info->chunk_info == nullptr) {
        HuxMaskedDebugPrint(rumbel_sc_pble::kErrorMask, "%s: rumbel_sc_pf_hmc_alloc_pble: bad chunk_info ptr\n",
                            __func__);
        return RUMBEL_ERR_BAD_PTR;
    }
    UINT32 number = 0;
    // The search starts at 0 each time and does not consult next_avail, so a freed low chunk is
    // reused before any new backing is requested.
    while (number < type_info->max_chunk_cnt && type_info->chunk_info[number].inuse)
        ++number;
    if (number >= type_info->max_chunk_cnt)
        return RUMBEL_ERR_NO_PBLCHUNKS_AVAILABLE;
    if (!type_info->chunk_info[number].bp_valid) {
        const rumbel_status_code status = rumbel_pf_hmc_add_bp_for_pble(dev, dev->hmc_fn_id, chunk);
        if (status != RUMBEL_SUCCESS)
            return status;
        // A chunk the backing did not reach is not handed out.
        if (!type_info->chunk_info[number].bp_valid)
            return RUMBEL_ERR_BACKING_PAGE_ERROR;
    }
    if (idx != nullptr)
        *idx = number;
    // Set last, so that no earlier error return leaves a chunk marked as taken.
    type_info->chunk_info[number].inuse = TRUE;
    HuxDebugPrint("[%s,%04d] next_avail[%04d] \n", __func__, __LINE__, number);
    return RUMBEL_SUCCESS;
}

// Gives a chunk back without touching its backing: address, first index and bp_valid stay, and a
// later allocation can reuse it at once. Freeing a chunk that is already free changes nothing and
// returns success.
rumbel_status_code rumbel_sc_pfvf_hmc_free_pble(rumbel_sc_dev* dev, rumbel_chunk_size chunk, UINT32 idx) {
    rumbel_pble_type_info* type_info = rumbel_sc_pble::Checked(
        dev, chunk, idx, "%s: rumbel_sc_pfvf_hmc_free_pble: invalid pble index 0x%x\n", __func__);
    if (type_info == nullptr)
        return RUMBEL_ERR_INVALID_PBLE_INDEX;
    HuxDebugPrint("[%s,%04d]: type_info[%p] chunk_size[%04d] idx[%04d]  max_chunk_cnt[%04d]\n", __func__, __LINE__,
                  static_cast<void*>(type_info), type_info->chunk_size, idx, type_info->max_chunk_cnt);
    type_info->chunk_info[idx].inuse = FALSE;
    return RUMBEL_SUCCESS;
}

// Returns the host address of a chunk's first entry. The check covers the chunk number, not
// bp_valid, so the address is meaningful only for a chunk that has been backed, as an allocated
// one is.
rumbel_status_code rumbel_sc_pf_hmc_pble_get_va(rumbel_sc_dev* dev, rumbel_chunk_size chunk, UINT32 idx, UINT64* va) {
    rumbel_pble_type_info* type_info = rumbel_sc_pble::Checked(
        dev, chunk, idx, "%s: rumbel_sc_pf_hmc_pble_get_va: invalid pble index 0x%x\n", __func__);
    if (type_info == nullptr)
        return RUMBEL_ERR_INVALID_PBLE_INDEX;
    *va = type_info->chunk_info[idx].start_va;
    HuxDebugPrint("[%s,%04d] va[%llxh] \n", __func__, __LINE__, static_cast<unsigned long long>(*va));
    return RUMBEL_SUCCESS;
}

// Returns the chunk's first entry index within the whole PBLE range, not within its size. It is
// set when the chunk is backed, so it too should be asked for only after allocation.
rumbel_status_code rumbel_sc_pf_hmc_pble_get_first_fpm_idx(rumbel_sc_dev* dev, rumbel_chunk_size chunk, UINT32 idx,
                                                           UINT32* first_fpm_idx) {
    rumbel_pble_type_info* type_info =
        rumbel_sc_pble::Checked(dev, chunk, idx, "%s: pble_get_first_fpm_idx: invalid pble index 0x%x\n", __func__);
    if (type_info == nullptr)
        return RUMBEL_ERR_INVALID_PBLE_INDEX;
    *first_fpm_idx = type_info->chunk_info[idx].first_pble_idx;
    HuxDebugPrint("[%s,%04d]  type_info[%p] indx[x%04x] max_chunk_cnt[x%04x] first_pble_idx[x%04x]\n", __func__,
                  __LINE__, static_cast<void*>(type_info), idx, type_info->max_chunk_cnt, *first_fpm_idx);
    return RUMBEL_SUCCESS;
}

// Releases the memory of each valid segment that the PBLE range touches, for the device's own
// function or a virtual one. The chunk records of the pool are not changed, so chunks handed out
// earlier must no longer be used once this has run.
rumbel_status_code rumbel_sc_pf_hmc_del_pble_objects(rumbel_sc_dev* dev, UINT8 hmc_fn_id) {
    rumbel_hmc_info* hmc_info = dev != nullptr ? rumbel_sc_pble::HmcOf(dev, hmc_fn_id) : nullptr;
    if (hmc_info == nullptr || hmc_info->hmc_obj == nullptr || hmc_info->sd_table.sd_entry == nullptr) {
        HuxMaskedDebugPrint(rumbel_sc_pble::kErrorMask,
                            "%s: rumbel_pf_hmc_delete_pble_objects: bad hmc_info or hmc_info->sd_table.sd_entry\n",
                            __func__);
        return RUMBEL_ERR_BAD_PTR;
    }
    const rumbel_hmc_obj_info& obj = hmc_info->hmc_obj[RUMBEL_HMC_IW_PBLE];
    // An empty range has no last byte; without this return the subtraction below would name the
    // byte before its base.
    if (obj.cnt == 0)
        return RUMBEL_SUCCESS;
    const auto first_sd = static_cast<UINT32>(obj.base / RUMBEL_HMC_SD_BYTES);
    // The last byte, not the end, is divided, so a range ending exactly on a segment boundary does
    // not take in the next segment. A base of 3 MB with 262144 entries of 8 bytes ends at 5 MB and
    // gives segments 1 to 2.
    const auto last_sd = static_cast<UINT32>((obj.base + obj.size * obj.cnt - 1) / RUMBEL_HMC_SD_BYTES);
    const bool own = dev->is_pf && hmc_fn_id == dev->hmc_fn_id;
    rumbel_status_code status = RUMBEL_SUCCESS;
    for (UINT32 i = first_sd; i <= last_sd && i < hmc_info->sd_table.sd_cnt; ++i) {
        rumbel_hmc_sd_entry* sd_entry = &hmc_info->sd_table.sd_entry[i];
        if (!sd_entry->valid)
            continue;
        if (sd_entry->entry_type == RUMBEL_SD_TYPE_PAGED) {
            rumbel_hmc_pd_table* pd_table = &sd_entry->u.pd_table;
            for (UINT32 j = 0; j < RUMBEL_HMC_PD_CNT_IN_SD && pd_table->pd_entry != nullptr; ++j) {
                rumbel_hmc_pd_entry* pd_entry = &pd_table->pd_entry[j];
                if (!pd_entry->valid)
                    continue;
                HuxDebugPrint("%s,%04d] index[%04d] pd_entry[%p] rsrc_pg[%llxh] \n", __func__, __LINE__, j,
                              static_cast<void*>(pd_entry), static_cast<unsigned long long>(pd_entry->rsrc_pg));
                // The engine's entry is invalidated before the page behind it is freed. The value
                // carries the segment in the low bits and the page from bit 16 on, with bit 15
                // set: segment 2, page 3 gives 0x38002.
                if (own)
                    (void)HuxWriteMacRegister32(static_cast<HUX_ADAPTER_HANDLE>(dev->hw->back), RUMBEL_PD_INVALIDATE,
                                                i | 0x8000u | j << 16);
                // A page supplied by a caller stays with that caller; only the entry is dropped.
                if (!pd_entry->rsrc_pg)
                    status = rumbel_free_dma_mem(dev->hw, &pd_entry->bp.addr);
                pd_entry->valid = FALSE;
                if (pd_table->ref_cnt > 0)
                    pd_table->ref_cnt--;
                // With the last counted page gone, the entry array itself is freed. pd_entry
                // points into that array, so the loop must end here and not read another element.
                if (pd_table->ref_cnt == 0) {
                    HuxDebugPrint("%s,%04d] calling rumbel_free_virt_mem [i=%04d,j=%04d] sd_entry[%p] "
                                  "&pd_entry_virt_mem[%p] \n",
                                  __func__, __LINE__, i, j, static_cast<void*>(sd_entry),
                                  static_cast<void*>(&pd_table->pd_entry_virt_mem));
                    (void)rumbel_free_virt_mem(dev->hw, &pd_table->pd_entry_virt_mem);
                    pd_table->pd_entry = nullptr;
                    break;
                }
            }
            // An array no page was ever added to is freed as well.
            if (pd_table->pd_entry_virt_mem.va != nullptr) {
                (void)rumbel_free_virt_mem(dev->hw, &pd_table->pd_entry_virt_mem);
                pd_table->pd_entry = nullptr;
            }
            // On a virtual function one command for the whole segment replaces the register writes
            // for single pages, and it is sent before the descriptor page is freed.
            if (!dev->is_pf) {
                rumbel_manage_vf_pble_info vf_info{};
                vf_info.sd_index = i;
                vf_info.inv_pd_ent = 1;
                (void)rumbel_cqp_manage_vf_pble_bp(dev, &vf_info);
            }
            HuxDebugPrint("%s,%04d] calling rumbel_free_dma_mem &sd_entry->u.bp.addr[%p] sd_entry->u.bp.addr[%p] "
                          "pd_page_addr.va[%p] \n",
                          __func__, __LINE__, static_cast<void*>(&sd_entry->u.bp.addr), sd_entry->u.bp.addr.va,
                          pd_table->pd_page_addr.va);
            status = rumbel_free_dma_mem(dev->hw, &pd_table->pd_page_addr);
        } else {
            // The engine must let go of the block before it is freed. If the command fails, the
            // release stops with this segment and the later ones still valid and their memory
            // kept.
            status = rumbel_hmc_sd_one(dev, hmc_info->hmc_fn_id, 0, i, RUMBEL_SD_TYPE_DIRECT, FALSE);
            if (status != RUMBEL_SUCCESS) {
                HuxDebugPrint("%s,%04d] CLEAR SD CQP CMD failed\n", __func__, __LINE__);
                return status;
            }
            status = rumbel_free_dma_mem(dev->hw, &sd_entry->u.bp.addr);
        }
        sd_entry->valid = FALSE;
        if (hmc_info->sd_table.ref_cnt > 0)
            hmc_info->sd_table.ref_cnt--;
    }
    return status;
}
