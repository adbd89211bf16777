// What a physical function does on a virtual function's behalf: its HMC
// object ranges and HMC function (the deferred handlers of the virtual
// channel), its object information, and its page-list backing pages
// through the control queue pair.
#include <cstring>

#include "rumbel_hmc.h"
#include "rumbel_virtchnl.h"

namespace rumbel_vf {

constexpr UINT8 kLastVfFpmId = 47;

rumbel_virtchnl_hmc_obj_range RangeOf(const rumbel_vfdev* vf_dev) {
    rumbel_virtchnl_hmc_obj_range range = {};
    std::memcpy(&range, vf_dev->vf_msg_buffer.vchnl_msg.iw_chnl_buf, sizeof(range));
    return range;
}

void Answer(rumbel_vfdev* vf_dev, rumbel_status_code status) {
    vchnl_pf_send_error_resp(vf_dev->pf_dev, vf_dev->vf_id,
                             const_cast<rumbel_virtchnl_op_buf*>(&vf_dev->vf_msg_buffer.vchnl_msg), status);
    vf_dev->msg_count = 0;
}

} // namespace rumbel_vf

rumbel_status_code rumbel_pf_init_vfhmc(rumbel_sc_dev* dev, UINT8 vf_hmc_fn_id, UINT32* vf_cnt_array) {
    if (vf_hmc_fn_id < RUMBEL_FIRST_VF_FPM_ID || vf_hmc_fn_id > rumbel_vf::kLastVfFpmId) {
        rumbel_debug(dev, RUMBEL_DEBUG_HMC, "rumbel_pf_init_vfhmc: invalid vf_hmc_fn_id  0x%x\n", vf_hmc_fn_id);
        return RUMBEL_ERR_INVALID_HMCFN_ID;
    }
    const rumbel_status_code status = rumbel_sc_init_iw_hmc(dev, vf_hmc_fn_id);
    if (status != RUMBEL_SUCCESS)
        return status;
    rumbel_hmc_info* hmc_info = rumbel_vf_hmcinfo_from_fpm(dev, vf_hmc_fn_id);
    if (hmc_info == nullptr || hmc_info->hmc_obj == nullptr)
        return RUMBEL_ERR_BAD_PTR;
    for (UINT32 type = 0; type < RUMBEL_HMC_IW_MAX; ++type)
        hmc_info->hmc_obj[type].cnt = vf_cnt_array != nullptr ? vf_cnt_array[type] : hmc_info->hmc_obj[type].max_cnt;
    return RUMBEL_SUCCESS;
}

void pf_add_hmc_obj_callback(void* work_vf_dev) {
    auto* vf_dev = static_cast<rumbel_vfdev*>(work_vf_dev);
    rumbel_sc_dev* dev = vf_dev->pf_dev;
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
    info.hmc_info = &vf_dev->hmc_info;
    info.rsrc_type = type;
    info.start_idx = range.start_index;
    info.count = range.obj_count;
    info.entry_type = type == RUMBEL_HMC_IW_PBLE ? RUMBEL_SD_TYPE_PAGED : RUMBEL_SD_TYPE_DIRECT;
    info.is_pf = FALSE;
    const rumbel_status_code status = dev->hmc_ops->create_hmc_object != nullptr
                                          ? dev->hmc_ops->create_hmc_object(dev, &info)
                                          : RUMBEL_ERR_NOT_IMPLEMENTED;
    if (status == RUMBEL_SUCCESS)
        vf_dev->hmc_info.hmc_obj[type].cnt = range.obj_count;
    rumbel_vf::Answer(vf_dev, status);
}

void pf_del_hmc_obj_callback(void* work_vf_dev) {
    auto* vf_dev = static_cast<rumbel_vfdev*>(work_vf_dev);
    rumbel_sc_dev* dev = vf_dev->pf_dev;
    rumbel_status_code status = RUMBEL_SUCCESS;
    if (vf_dev->pf_hmc_initialized) {
        const rumbel_virtchnl_hmc_obj_range range = rumbel_vf::RangeOf(vf_dev);
        rumbel_debug(dev, RUMBEL_DEBUG_VIRT, "RUMBEL_VCHNL_OP_DEL_HMC_OBJ_RANGE.  Delete %u type %u objects\n",
                     range.obj_count, range.obj_type);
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

void pf_cqp_get_hmc_fcn_callback(rumbel_sc_dev* dev, void* callback_param, rumbel_ccq_cqe_info* cqe_info) {
    auto* vf_dev = static_cast<rumbel_vfdev*>(callback_param);
    if (cqe_info->error) {
        rumbel_debug(dev, RUMBEL_DEBUG_VIRT,
                     "CQP Completion Error on Get HMC Function.  Maj = 0x%04x, Minor = 0x%04x\n",
                     cqe_info->maj_err_code, cqe_info->min_err_code);
        dev->vf_dev[vf_dev->iw_vf_idx % RUMBEL_MAX_VF_PER_PF] = nullptr;
        rumbel_vf::Answer(vf_dev, RUMBEL_ERR_CQP_COMPL_ERROR);
        zantor_virt_mem block = vf_dev->hmc_info_mem;
        (void)rumbel_free_virt_mem(dev->hw, &block);
        return;
    }
    rumbel_debug(dev, RUMBEL_DEBUG_VIRT, "CQP Completion Operation Return information = 0x%08x\n",
                 cqe_info->op_ret_val);
    vf_dev->pmf_index = static_cast<UINT16>(cqe_info->op_ret_val);
    vchnl_pf_send_get_hmc_fcn_resp(dev, vf_dev->vf_id, &vf_dev->vf_msg_buffer.vchnl_msg, vf_dev->pmf_index);
    vf_dev->msg_count = 0;
}

rumbel_status_code rumbel_manage_vf_pble_bp(rumbel_sc_cqp* cqp, rumbel_manage_vf_pble_info* info, UINT64 scratch,
                                            BOOLEAN post_sq) {
    UINT64* wqe = rumbel_sc_cqp_get_next_send_wqe(cqp, scratch);
    if (wqe == nullptr)
        return RUMBEL_ERR_RING_FULL;
    rumbel_set_64bit_val(wqe, 16,
                         rumbel_field(info->pd_entry_cnt, 0, 10) | rumbel_field(info->first_pd_index, 16, 9) |
                             rumbel_field(info->sd_index, 32, 12));
    rumbel_set_64bit_val(wqe, 24,
                         rumbel_opcode(RUMBEL_CQP_OP_MANAGE_VF_PBLE_BP) | rumbel_bit(info->inv_pd_ent, 62) |
                             rumbel_polarity_bit(cqp->polarity));
    rumbel_set_64bit_val(wqe, 32, info->pd_pl_pba & ~7ull);
    rumbel_debug_buf(cqp->dev, RUMBEL_DEBUG_WQE, "MANAGE VF_PBLE_BP WQE", wqe, RUMBEL_CQP_WQE_BYTES);
    return post_sq ? rumbel_sc_cqp_post_sq(cqp) : RUMBEL_SUCCESS;
}
