// The host memory cache's segment and page tables: adding and removing
// backing memory, and programming the device's segment descriptors.
#include "zantor_hmc.h"

#include "zantor_type.h"

namespace {

// Writes the device's segment descriptor registers for a segment being removed. Both data words go
// in before the command word that names the segment, so the command never goes out with data left
// from an earlier write.
void ClearPfSdEntry(zantor_hw* hw, UINT32 sd_index, zantor_sd_entry_type type) {
    zantor_wr32(hw, ZANTOR_PFHMC_SDDATAHIGH, 0);
    // The low word differs by kind: 0x802 for a direct segment, 0x800 for a paged one, so the
    // caller must pass the type the segment was added with.
    zantor_wr32(hw, ZANTOR_PFHMC_SDDATALOW, 0x800u | (type == ZANTOR_SD_TYPE_DIRECT ? 0x2u : 0x0u));
    // The index shares this word with the top bit: segment 5 is written as 0x80000005.
    zantor_wr32(hw, ZANTOR_PFHMC_SDCMD, sd_index | 0x80000000u);
}

// Allocates the driver's own record of a segment's pages, one entry per descriptor. pd_entry is
// only a typed view of pd_entry_virt_mem, so the two must be set and cleared together.
zantor_status_code AllocPdEntries(zantor_hw* hw, zantor_hmc_pd_table* pd_table) {
    const zantor_status_code status = zantor_allocate_virt_mem(hw, &pd_table->pd_entry_virt_mem,
                                                               ZANTOR_HMC_PD_CNT_IN_SD * sizeof(zantor_hmc_pd_entry));
    pd_table->pd_entry = static_cast<zantor_hmc_pd_entry*>(pd_table->pd_entry_virt_mem.va);
    return status;
}

} // namespace

// Gives segment sd_index its backing memory if it has none: one block of direct_mode_sz bytes for
// a direct segment, or a page of descriptors for a paged one, where direct_mode_sz is ignored. It
// neither programs the device nor sets valid; until valid is set, another call for the same index
// allocates again.
zantor_status_code zantor_add_sd_table_entry(zantor_hw* hw, zantor_hmc_info* hmc_info, UINT32 sd_index,
                                             zantor_sd_entry_type type, UINT64 direct_mode_sz) {
    if (hmc_info->sd_table.sd_entry == nullptr) {
        ZANTOR_DEBUG("%s: zantor_add_sd_table_entry: bad sd_entry\n", __func__);
        return ZANTOR_ERR_BAD_PTR;
    }
    if (sd_index >= hmc_info->sd_table.sd_cnt) {
        ZANTOR_DEBUG("%s: zantor_add_sd_table_entry: bad sd_index\n", __func__);
        return ZANTOR_ERR_INVALID_SD_INDEX;
    }
    zantor_hmc_sd_entry* sd_entry = &hmc_info->sd_table.sd_entry[sd_index];
    if (!sd_entry->valid) {
        const bool paged = type == ZANTOR_SD_TYPE_PAGED;
        zantor_dma_mem mem{};
        zantor_status_code status =
            zantor_allocate_dma_mem(hw, &mem, paged ? zantor_mem_pd : zantor_mem_bp,
                                    paged ? ZANTOR_HMC_PAGED_BP_SIZE : direct_mode_sz, ZANTOR_HMC_PD_BP_BUF_ALIGNMENT);
        if (status != ZANTOR_SUCCESS)
            return status;
        if (paged) {
            zantor_hmc_pd_table* pd_table = &sd_entry->u.pd_table;
            *pd_table = zantor_hmc_pd_table{};
            // If the entries cannot be allocated, the descriptor page is released and the counts
            // stay as they were.
            status = AllocPdEntries(hw, pd_table);
            if (status != ZANTOR_SUCCESS) {
                (void)zantor_free_dma_mem(hw, &mem);
                return status;
            }
            pd_table->pd_page_addr = mem;
            pd_table->sd_index = sd_index;
        } else {
            sd_entry->u.bp = zantor_hmc_bp{};
            sd_entry->u.bp.addr = mem;
            sd_entry->u.bp.entry_type = type;
            sd_entry->u.bp.sd_pd_index = sd_index;
        }
        sd_entry->entry_type = type;
        // Counts segments, not calls: it rises only when backing memory was allocated.
        hmc_info->sd_table.ref_cnt++;
    }
    // A direct segment counts every add, including the first. The stored type decides, not the
    // argument, since an existing segment keeps its kind. Paged segments count their pages in
    // pd_table instead.
    if (sd_entry->entry_type == ZANTOR_SD_TYPE_DIRECT)
        sd_entry->u.bp.ref_cnt++;
    return ZANTOR_SUCCESS;
}

// Backs one page of a paged segment and writes its descriptor. The segment must already have been
// added, because the descriptor goes into the page allocated there.
zantor_status_code zantor_add_pd_table_entry(zantor_hw* hw, zantor_hmc_info* hmc_info, UINT32 pd_index,
                                             zantor_dma_mem* rsrc_pg) {
    // The page index is global across segments. ZANTOR_HMC_PD_CNT_IN_SD + 3 means segment 1, entry
    // 3, whose descriptor lies 24 bytes into that segment's descriptor page.
    const UINT32 sd_idx = pd_index / ZANTOR_HMC_PD_CNT_IN_SD;
    if (sd_idx >= hmc_info->sd_table.sd_cnt) {
        ZANTOR_DEBUG("%s: zantor_add_pd_table_entry: bad pd_index\n", __func__);
        return ZANTOR_ERR_INVALID_PAGE_DESC_INDEX;
    }
    zantor_hmc_sd_entry* sd_entry = &hmc_info->sd_table.sd_entry[sd_idx];
    // A direct segment has no page descriptors, so there is nothing to do and this counts as
    // success.
    if (sd_entry->entry_type != ZANTOR_SD_TYPE_PAGED)
        return ZANTOR_SUCCESS;
    zantor_hmc_pd_table* pd_table = &sd_entry->u.pd_table;
    // The entries of a segment whose pages were all removed are freed with
    // the last page; a page added again gets them back.
    if (pd_table->pd_entry == nullptr) {
        const zantor_status_code status = AllocPdEntries(hw, pd_table);
        if (status != ZANTOR_SUCCESS)
            return status;
    }
    const UINT32 rel_pd_idx = pd_index % ZANTOR_HMC_PD_CNT_IN_SD;
    zantor_hmc_pd_entry* pd_entry = &pd_table->pd_entry[rel_pd_idx];
    if (!pd_entry->valid) {
        zantor_dma_mem page{};
        if (rsrc_pg != nullptr) {
            // A page supplied by the caller stays the caller's: this flag keeps
            // zantor_remove_pd_bp from freeing it.
            pd_entry->rsrc_pg = TRUE;
            page = *rsrc_pg;
        } else {
            const zantor_status_code status = zantor_allocate_dma_mem(
                hw, &page, zantor_mem_bp, ZANTOR_HMC_PAGED_BP_SIZE, ZANTOR_HMC_PD_BP_BUF_ALIGNMENT);
            if (status != ZANTOR_SUCCESS)
                return status;
            pd_entry->rsrc_pg = FALSE;
        }
        pd_entry->bp.addr = page;
        pd_entry->bp.sd_pd_index = pd_index;
        pd_entry->bp.entry_type = ZANTOR_SD_TYPE_PAGED;
        // Bit 0 is set on top of the page address, so a page at 0x12345000 is described as
        // 0x12345001. Removal writes the descriptor back to zero.
        const UINT64 page_desc = page.pa | 0x1;
        UINT8* pd_addr = static_cast<UINT8*>(pd_table->pd_page_addr.va) + rel_pd_idx * sizeof(UINT64);
        (void)zantor_memcpy_vorl(pd_addr, &page_desc, sizeof(page_desc), ZANTOR_NONDMA_TO_DMA);
        pd_entry->sd_index = sd_idx;
        pd_entry->valid = TRUE;
        pd_table->ref_cnt++;
    }
    // Two adds of one page raise this count by two but pd_table->ref_cnt by one, so the page
    // survives the first removal.
    pd_entry->bp.ref_cnt++;
    return ZANTOR_SUCCESS;
}

// Drops one reference to a page and tears the page down with the last one. Each call must match an
// earlier add of the same index.
zantor_status_code zantor_remove_pd_bp(zantor_hw* hw, zantor_hmc_info* hmc_info, UINT32 idx) {
    const UINT32 sd_idx = idx / ZANTOR_HMC_PD_CNT_IN_SD;
    const UINT32 rel_pd_idx = idx % ZANTOR_HMC_PD_CNT_IN_SD;
    if (sd_idx >= hmc_info->sd_table.sd_cnt) {
        ZANTOR_DEBUG("%s: zantor_remove_pd_bp: bad idx\n", __func__);
        return ZANTOR_ERR_INVALID_PAGE_DESC_INDEX;
    }
    zantor_hmc_sd_entry* sd_entry = &hmc_info->sd_table.sd_entry[sd_idx];
    if (sd_entry->entry_type != ZANTOR_SD_TYPE_PAGED) {
        ZANTOR_DEBUG("%s: zantor_remove_pd_bp: wrong sd_entry type\n", __func__);
        return ZANTOR_ERR_INVALID_SD_TYPE;
    }
    zantor_hmc_pd_table* pd_table = &sd_entry->u.pd_table;
    if (pd_table->pd_entry == nullptr)
        return ZANTOR_SUCCESS;
    zantor_hmc_pd_entry* pd_entry = &pd_table->pd_entry[rel_pd_idx];
    if (--pd_entry->bp.ref_cnt != 0)
        return ZANTOR_SUCCESS;
    pd_entry->valid = FALSE;
    pd_table->ref_cnt--;
    UINT8* pd_addr = static_cast<UINT8*>(pd_table->pd_page_addr.va) + rel_pd_idx * sizeof(UINT64);
    (void)zantor_memset_vorl(pd_addr, 0, sizeof(UINT64), ZANTOR_DMA_MEM);
    // The descriptor is zeroed and this register written before the page is freed, so the
    // descriptor no longer points at the memory when it is released.
    zantor_wr32(hw, ZANTOR_PFHMC_PDINV, sd_idx | idx << 16);
    if (!pd_entry->rsrc_pg) {
        const zantor_status_code status = zantor_free_dma_mem(hw, &pd_entry->bp.addr);
        if (status != ZANTOR_SUCCESS)
            return status;
    }
    // Only the entries go with the last page; the descriptor page stays until
    // zantor_remove_pd_page_new.
    if (pd_table->ref_cnt == 0) {
        (void)zantor_free_virt_mem(hw, &pd_table->pd_entry_virt_mem);
        pd_table->pd_entry = nullptr;
    }
    return ZANTOR_SUCCESS;
}

// Drops one reference to a direct segment. ZANTOR_ERR_NOT_READY means others remain and the memory
// must be kept. idx is not checked here, so it must be below sd_cnt.
zantor_status_code zantor_prep_remove_sd_bp(zantor_hmc_info* hmc_info, UINT32 idx) {
    zantor_hmc_sd_entry* sd_entry = &hmc_info->sd_table.sd_entry[idx];
    if (--sd_entry->u.bp.ref_cnt != 0)
        return ZANTOR_ERR_NOT_READY;
    hmc_info->sd_table.ref_cnt--;
    sd_entry->valid = FALSE;
    return ZANTOR_SUCCESS;
}

// Second half of a direct segment's removal, to be called only after zantor_prep_remove_sd_bp
// succeeds. The device's descriptor is cleared before the memory behind it is freed.
zantor_status_code zantor_remove_sd_bp_new(zantor_hw* hw, zantor_hmc_info* hmc_info, UINT32 idx, BOOLEAN is_pf) {
    if (!is_pf)
        return ZANTOR_NOT_SUPPORTED;
    zantor_hmc_sd_entry* sd_entry = &hmc_info->sd_table.sd_entry[idx];
    ClearPfSdEntry(hw, idx, ZANTOR_SD_TYPE_DIRECT);
    return zantor_free_dma_mem(hw, &sd_entry->u.bp.addr);
}

// Unlike the direct case, this tests the count without lowering it, since zantor_remove_pd_bp
// already lowered it page by page.
zantor_status_code zantor_prep_remove_pd_page(zantor_hmc_info* hmc_info, UINT32 idx) {
    zantor_hmc_sd_entry* sd_entry = &hmc_info->sd_table.sd_entry[idx];
    if (sd_entry->u.pd_table.ref_cnt != 0)
        return ZANTOR_ERR_NOT_READY;
    sd_entry->valid = FALSE;
    hmc_info->sd_table.ref_cnt--;
    return ZANTOR_SUCCESS;
}

zantor_status_code zantor_remove_pd_page_new(zantor_hw* hw, zantor_hmc_info* hmc_info, UINT32 idx, BOOLEAN is_pf) {
    if (!is_pf)
        return ZANTOR_NOT_SUPPORTED;
    zantor_hmc_sd_entry* sd_entry = &hmc_info->sd_table.sd_entry[idx];
    ClearPfSdEntry(hw, idx, ZANTOR_SD_TYPE_PAGED);
    zantor_hmc_pd_table* pd_table = &sd_entry->u.pd_table;
    // Entries left by a segment that never got a page go with it.
    if (pd_table->pd_entry_virt_mem.va != nullptr) {
        (void)zantor_free_virt_mem(hw, &pd_table->pd_entry_virt_mem);
        pd_table->pd_entry = nullptr;
    }
    return zantor_free_dma_mem(hw, &pd_table->pd_page_addr);
}

// A segment still in use is not an error: after two adds, the first call returns success and frees
// nothing.
zantor_status_code zantor_remove_sd_bp(zantor_hw* hw, zantor_hmc_info* hmc_info, UINT32 idx) {
    if (zantor_prep_remove_sd_bp(hmc_info, idx) != ZANTOR_SUCCESS)
        return ZANTOR_SUCCESS;
    return zantor_remove_sd_bp_new(hw, hmc_info, idx, TRUE);
}

// Remove the pages first: while any remains, this returns success and leaves the segment in place.
zantor_status_code zantor_remove_pd_page(zantor_hw* hw, zantor_hmc_info* hmc_info, UINT32 idx) {
    if (zantor_prep_remove_pd_page(hmc_info, idx) != ZANTOR_SUCCESS)
        return ZANTOR_SUCCESS;
    return zantor_remove_pd_page_new(hw, hmc_info, idx, TRUE);
}
