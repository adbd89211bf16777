// The RDMA engine's virtual channel: a virtual function asks its physical
// function for the channel version, its HMC function, object ranges and its
// statistics; the physical function answers. The transport behind
// vchnl_send is the caller's.
#pragma once

#include "rumbel_ctrl.h"

enum rumbel_virtchnl_op : UINT16 {
    RUMBEL_VCHNL_OP_GET_VER = 0,
    RUMBEL_VCHNL_OP_GET_HMC_FCN = 1,
    RUMBEL_VCHNL_OP_ADD_HMC_OBJ_RANGE = 2,
    RUMBEL_VCHNL_OP_DEL_HMC_OBJ_RANGE = 3,
    RUMBEL_VCHNL_OP_GET_STATS = 4,
};

constexpr UINT32 RUMBEL_VCHNL_CHNL_VER_V0 = 0;
constexpr UINT32 RUMBEL_VCHNL_HEADER_BYTES = 16;

// The requester's side of one request: where its answer goes.
struct rumbel_virtchnl_req {
    rumbel_sc_dev* dev;
    rumbel_virtchnl_op_buf* vchnl_msg;
    void* parm;
    UINT32 vf_id;
    UINT16 parm_len;
    INT16 ret_code;
};

// Virtual-function side.
rumbel_status_code rumbel_vchnl_vf_get_ver(rumbel_sc_dev* dev, UINT32* vchnl_ver);
rumbel_status_code rumbel_vchnl_vf_get_hmc_fcn(rumbel_sc_dev* dev, UINT16* hmc_fcn);
rumbel_status_code rumbel_vchnl_vf_add_hmc_objs(rumbel_sc_dev* dev, rumbel_hmc_rsrc_type rsrc_type, UINT32 start_index,
                                                UINT32 rsrc_count);
rumbel_status_code rumbel_vchnl_vf_del_hmc_obj(rumbel_sc_dev* dev, rumbel_hmc_rsrc_type rsrc_type, UINT32 start_index,
                                               UINT32 rsrc_count);
rumbel_status_code rumbel_vchnl_vf_get_pe_stats(rumbel_sc_dev* dev, rumbel_dev_hw_stats* hw_stats);
rumbel_status_code rumbel_vchnl_recv_vf(rumbel_sc_dev* dev, UINT32 vf_id, UINT8* msg, UINT16 len);

// Physical-function side.
rumbel_status_code rumbel_vchnl_recv_pf(rumbel_sc_dev* dev, UINT32 vf_id, UINT8* msg, UINT16 len);

// The physical function's work on a virtual function's behalf, run from
// the worker hook or the control completion path (rumbel_vf.cpp).
void pf_add_hmc_obj_callback(void* work_vf_dev);
void pf_del_hmc_obj_callback(void* work_vf_dev);
void pf_cqp_get_hmc_fcn_callback(rumbel_sc_dev* dev, void* callback_param, rumbel_ccq_cqe_info* cqe_info);
// Answers of the physical function.
void vchnl_pf_send_get_ver_resp(rumbel_sc_dev* dev, UINT32 vf_id, rumbel_virtchnl_op_buf* vchnl_msg);
void vchnl_pf_send_get_hmc_fcn_resp(rumbel_sc_dev* dev, UINT32 vf_id, rumbel_virtchnl_op_buf* vchnl_msg,
                                    UINT16 hmc_fcn);
void vchnl_pf_send_error_resp(rumbel_sc_dev* dev, UINT32 vf_id, rumbel_virtchnl_op_buf* vchnl_msg,
                              rumbel_status_code op_ret_code);

// The one slot of the VF control table: a virtual function's page-list
// backing pages.
rumbel_status_code rumbel_manage_vf_pble_bp(rumbel_sc_cqp* cqp, rumbel_manage_vf_pble_info* info, UINT64 scratch,
                                            BOOLEAN post_sq);
