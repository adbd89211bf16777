// The pool of page-list entries (PBLEs) in the engine's object memory:
// 4 KB chunks (512 entries) first, 256-byte chunks (32 entries) after
// them, each backed by host pages when it is first handed out.
#pragma once

#include "rumbel_hmc.h"

rumbel_status_code rumbel_sc_pf_hmc_init_pble(rumbel_sc_dev* dev);
rumbel_status_code rumbel_sc_pf_hmc_alloc_pble(rumbel_sc_dev* dev, rumbel_chunk_size chunk, UINT32* idx);
rumbel_status_code rumbel_sc_pfvf_hmc_free_pble(rumbel_sc_dev* dev, rumbel_chunk_size chunk, UINT32 idx);
rumbel_status_code rumbel_sc_pf_hmc_pble_get_va(rumbel_sc_dev* dev, rumbel_chunk_size chunk, UINT32 idx, UINT64* va);
rumbel_status_code rumbel_sc_pf_hmc_pble_get_first_fpm_idx(rumbel_sc_dev* dev, rumbel_chunk_size chunk, UINT32 idx,
                                                           UINT32* first_fpm_idx);
rumbel_status_code rumbel_sc_pf_hmc_del_pble_objects(rumbel_sc_dev* dev, UINT8 hmc_fn_id);
// Records the `count` chunks after the last backed one of a size as backed
// and free, the first at `address` and each next one a chunk's bytes on,
// with their first PBLE index; the last backed chunk moves past them. The
// count is already clamped to the pool.
void rumbel_pble_record_backed_chunks(rumbel_pble_type_info* type_info, const UINT8* address, UINT32 count);
// Backs the chunks after the last backed one of a size, for the HMC of a
// function id (the engine's own or a virtual function's).
rumbel_status_code rumbel_pf_hmc_add_bp_for_pble(rumbel_sc_dev* dev, UINT8 hmc_fn_id, rumbel_chunk_size chunk);

// ---- a virtual function's pool ------------------------------------------------------------
// (rumbel_vf.cpp) A virtual function's engine takes chunks only where its
// physical function gave backing: the next free chunk searched circularly
// from `next_avail` (-33 none free, -32 not backed) with its first index,
// address and number.
rumbel_status_code rumbel_vf_hmc_alloc_pble(rumbel_sc_dev* dev, rumbel_chunk_size chunk, UINT32* first_pble_idx,
                                            UINT64* va, UINT32* idx);
// Records a backing page or block (now the pool's) for the chunks after the
// last backed one: a direct segment's 2 MB block (512 or 8192 chunks) or one
// page of a paged segment (1 or 16 chunks).
rumbel_status_code rumbel_vf_hmc_add_bp(rumbel_sc_dev* dev, rumbel_chunk_size chunk, rumbel_sd_entry_type type,
                                        zantor_dma_mem* backing);
// Frees the backing of every valid segment of the PBLE range and marks the
// segments invalid.
rumbel_status_code rumbel_vf_free_pbl_chunk_bp(rumbel_sc_dev* dev);
// On the physical function: a virtual function's backing (its memory, not
// freed here) recorded in its HMC and its segment programmed: a direct
// segment's block, or a page entry of a paged segment (page `pd_index`
// counted from the segment's first). HMC function ids above 46: -31.
rumbel_status_code rumbel_pf_configure_vf_bp_for_pbles(rumbel_sc_dev* dev, UINT8 hmc_fn_id, UINT32 sd_index,
                                                       UINT32 pd_index, rumbel_sd_entry_type type, UINT64 pa);
// On the physical function: a virtual function's page entries of its PBLE
// range invalidated and its PBLE segments freed (direct ones cleared in
// the engine).
rumbel_status_code rumbel_pf_unconfigure_vf_pble_bp(rumbel_sc_dev* dev, UINT8 hmc_fn_id);
