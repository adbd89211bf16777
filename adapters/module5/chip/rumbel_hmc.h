// The RDMA engine's object memory as the firmware lays it out: the FPM
// query (the largest count and the size of each object type) and commit
// (the counts chosen, answered with each type's base), the sizing of a
// function's objects into the segments the firmware allows, the static
// pages and resource-profile commands, and the lookups of a virtual
// function's records by its HMC function id.
#pragma once

#include "rumbel_ctrl.h"

constexpr UINT32 RUMBEL_FPM_QUERY_BUF_BYTES = 128;  // sixteen qwords
constexpr UINT32 RUMBEL_FPM_COMMIT_BUF_BYTES = 120; // fifteen qwords
constexpr UINT64 RUMBEL_HMC_SD_BYTES = 0x200000;    // one segment: 2 MB
constexpr UINT8 RUMBEL_FIRST_VF_FPM_ID = 16;
constexpr UINT8 RUMBEL_MAX_HMC_FN_ID = 46;

// Wait kinds of the query and commit.
constexpr UINT8 RUMBEL_CQP_WAIT_POLL_REGS = 1;
constexpr UINT8 RUMBEL_CQP_WAIT_POLL_CQ = 2;

rumbel_status_code rumbel_sc_query_fpm_values(rumbel_sc_cqp* cqp, UINT64 scratch, UINT8 hmc_fn_id,
                                              zantor_dma_mem* query_fpm_mem, BOOLEAN post_sq, UINT8 wait_type);
rumbel_status_code rumbel_sc_commit_fpm_values(rumbel_sc_cqp* cqp, UINT64 scratch, UINT8 hmc_fn_id,
                                               zantor_dma_mem* commit_fpm_mem, BOOLEAN post_sq, UINT8 wait_type);
rumbel_status_code rumbel_sc_STATIC_hmc_pages_allocated(rumbel_sc_cqp* cqp, UINT64 scratch, UINT8 hmc_fn_id,
                                                        BOOLEAN post_sq, BOOLEAN poll_registers);
rumbel_status_code rumbel_sc_set_hmc_resource_profile(rumbel_sc_cqp* cqp, UINT64 scratch, UINT8 hmc_profile_type,
                                                      UINT8 vf_num, BOOLEAN post_sq, BOOLEAN poll_registers);
rumbel_status_code rumbel_sc_parse_fpm_query_buf(UINT64* buf, rumbel_hmc_info* hmc_info,
                                                 rumbel_hmc_fpm_misc* hmc_fpm_misc);
rumbel_status_code rumbel_sc_parse_fpm_commit_buf(UINT64* buf, rumbel_hmc_obj_info* info);
rumbel_status_code rumbel_sc_init_iw_hmc(rumbel_sc_dev* dev, UINT8 hmc_fn_id);
rumbel_status_code rumbel_sc_configure_iw_fpm(rumbel_sc_dev* dev, UINT8 hmc_fn_id);
rumbel_status_code rumbel_config_fpm_values(rumbel_sc_dev* dev, UINT32 qp_count);

// A virtual function's object information set up for its HMC function id
// (16 to 47): queried, and each count from the array or the maximum.
rumbel_status_code rumbel_pf_init_vfhmc(rumbel_sc_dev* dev, UINT8 vf_hmc_fn_id, UINT32* vf_cnt_array);

// A virtual function's record (or its object information) by the HMC
// function id it was given; nullptr when no slot holds it.
rumbel_vfdev* rumbel_vfdev_from_fpm(rumbel_sc_dev* dev, UINT8 hmc_fn_id);
rumbel_hmc_info* rumbel_vf_hmcinfo_from_fpm(rumbel_sc_dev* dev, UINT8 hmc_fn_id);
