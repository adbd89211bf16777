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
// Backs the chunks after the last backed one of a size, for the HMC of a
// function id (the engine's own or a virtual function's).
rumbel_status_code rumbel_pf_hmc_add_bp_for_pble(rumbel_sc_dev* dev, UINT8 hmc_fn_id, rumbel_chunk_size chunk);
