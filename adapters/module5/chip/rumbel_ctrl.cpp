// The RDMA engine's device record: its set-up from the adapter module's
// request, the static operation tables, protection domains, the flow
// control set-up, and the set of queue records initialised on the device.
#include "rumbel_hmc.h"
#include "rumbel_virtchnl.h"

// Fills in an RDMA device record and gives it static, read-only tables of function pointers,
// through which callers reach the control-queue, event-queue, queue-pair, memory and
// virtual-channel routines. rumbel_device_init copies the caller's request into the record,
// locates the doorbell page and installs the tables; a virtual function then asks its peer over
// the channel for its HMC function id. The record also carries two fixed arrays of queue pointers,
// one for completion queues and one for queue pairs, which the track, forget and knows functions
// search by address. Those arrays are not cleared by the set-up here, so their slots must be null
// before the first track call.
const rumbel_cqp_ops iw_cqp_ops = {
    .cqp_init = rumbel_sc_cqp_init,
    .cqp_create = rumbel_sc_cqp_create,
    .cqp_post_sq = rumbel_sc_cqp_post_sq,
    .cqp_get_next_send_wqe = rumbel_sc_cqp_get_next_send_wqe,
    .cqp_destroy = rumbel_sc_cqp_destroy,
    .poll_for_cqp_op_done = rumbel_sc_poll_for_cqp_op_done,
};

const rumbel_ccq_ops iw_ccq_ops = {
    .ccq_init = rumbel_sc_ccq_init,
    .ccq_create = rumbel_sc_ccq_create,
    .ccq_destroy = rumbel_sc_ccq_destroy,
    .ccq_create_done = rumbel_sc_ccq_create_done,
    .ccq_get_cqe_info = rumbel_sc_ccq_get_cqe_info,
    .ccq_arm = rumbel_sc_ccq_arm,
};

const rumbel_ceq_ops iw_ceq_ops = {
    .ceq_init = rumbel_sc_ceq_init,
    .ceq_create = rumbel_sc_ceq_create,
    .cceq_create_done = rumbel_sc_cceq_create_done,
    .cceq_destroy_done = rumbel_sc_cceq_destroy_done,
    .cceq_create = rumbel_sc_cceq_create,
    .ceq_destroy = rumbel_sc_ceq_destroy,
    .process_ceq = rumbel_sc_process_ceq,
};

const rumbel_aeq_ops iw_aeq_ops = {
    .aeq_init = rumbel_sc_aeq_init,
    .aeq_create = rumbel_sc_aeq_create,
    .aeq_destroy = rumbel_sc_aeq_destroy,
    .get_next_aeqe = rumbel_sc_get_next_aeqe,
    .repost_aeq_entries = rumbel_sc_repost_aeq_entries,
    .aeq_create_done = rumbel_sc_aeq_create_done,
    .aeq_destroy_done = rumbel_sc_aeq_destroy_done,
};

const rumbel_pd_ops iw_pd_ops = {
    .pd_init = rumbel_sc_pd_init,
};

// Fast registration sits here rather than in iw_mr_ops because it takes a queue pair and no
// scratch value, while the routines in iw_mr_ops take the device and a scratch value.
const rumbel_priv_qp_ops iw_priv_qp_ops = {
    .qp_init = rumbel_sc_qp_init,
    .qp_create = rumbel_sc_qp_create,
    .qp_modify = rumbel_sc_qp_modify,
    .qp_destroy = rumbel_sc_qp_destroy,
    .qp_flush_wqes = rumbel_sc_qp_flush_wqes,
    .qp_upload_context = rumbel_sc_qp_upload_context,
    .qp_setctx = rumbel_sc_qp_setctx,
    .qp_send_lsmm = rumbel_sc_send_lsmm,
    .qp_send_lsmm_nostag = rumbel_sc_send_lsmm_nostag,
    .qp_send_rtt = rumbel_sc_send_rtt,
    .iw_mr_fast_register = rumbel_sc_mr_fast_register,
};

const rumbel_priv_cq_ops iw_priv_cq_ops = {
    .cq_init = rumbel_sc_cq_init,
    .cq_create = rumbel_sc_cq_create,
    .cq_destroy = rumbel_sc_cq_destroy,
    .cq_modify = rumbel_sc_cq_modify,
};

const rumbel_mr_ops iw_mr_ops = {
    .alloc_stag = rumbel_sc_alloc_stag,
    .mr_reg_non_shared = rumbel_sc_mr_reg_non_shared,
    .mr_reg_shared = rumbel_sc_mr_reg_shared,
    .dealloc_stag = rumbel_sc_dealloc_stag,
    .query_stag = rumbel_sc_query_stag,
    .mw_alloc = rumbel_sc_mw_alloc,
};

// Suspend and resume act on a queue pair but take the control queue as their first argument, so
// they are grouped here and not with iw_priv_qp_ops.
const rumbel_cqp_misc_ops iw_cqp_misc_ops = {
    .manage_push_page = rumbel_sc_manage_push_page,
    .manage_hmc_pm_func_table = rumbel_sc_manage_hmc_pm_func_table,
    .set_hmc_resource_profile = rumbel_sc_set_hmc_resource_profile,
    .commit_fpm_values = rumbel_sc_commit_fpm_values,
    .query_fpm_values = rumbel_sc_query_fpm_values,
    .static_hmc_pages_allocated = rumbel_sc_STATIC_hmc_pages_allocated,
    .add_arp_cache_entry = rumbel_sc_add_arp_cache_entry,
    .del_arp_cache_entry = rumbel_sc_del_arp_cache_entry,
    .query_arp_cache_entry = rumbel_sc_query_arp_cache_entry,
    .manage_apbvt_entry = rumbel_sc_manage_apbvt_entry,
    .manage_qhash_table_entry = rumbel_sc_manage_qhash_table_entry,
    .alloc_local_mac_ipaddr_table_entry = rumbel_sc_alloc_local_mac_ipaddr_entry,
    .add_local_mac_ipaddr_entry = rumbel_sc_add_local_mac_ipaddr_entry,
    .del_local_mac_ipaddr_entry = rumbel_sc_del_local_mac_ipaddr_entry,
    .cqp_nop = rumbel_sc_cqp_nop,
    .commit_fpm_values_done = rumbel_sc_commit_fpm_values_done,
    .query_fpm_values_done = rumbel_sc_query_fpm_values_done,
    .manage_hmc_pm_func_table_done = rumbel_sc_manage_hmc_pm_func_table_done,
    .update_suspend_qp = rumbel_sc_suspend_qp,
    .update_resume_qp = rumbel_sc_resume_qp,
};

// The page-list pool's and the object ranges' slots are filled where those
// routines are built; the last two hold no routine.
const rumbel_hmc_ops iw_hmc_ops = {
    .init_iw_hmc = rumbel_sc_init_iw_hmc,
    .parse_fpm_query_buf = rumbel_sc_parse_fpm_query_buf,
    .configure_iw_fpm = rumbel_sc_configure_iw_fpm,
    .parse_fpm_commit_buf = rumbel_sc_parse_fpm_commit_buf,
    .pf_hmc_init_pble = nullptr,
    .pf_hmc_allocate_pble = nullptr,
    .pfvf_hmc_free_pble = nullptr,
    .pf_hmc_del_pble_objects = nullptr,
    .pf_hmc_pble_get_va = nullptr,
    .pf_hmc_pble_get_first_fpm_index = nullptr,
    .create_hmc_object = nullptr,
    .del_hmc_object = nullptr,
    .pf_init_vfhmc = nullptr,
    .vf_configure_vffpm = nullptr,
};

const rumbel_vf_cqp_ops iw_vf_cqp_ops = {
    .manage_vf_pble_bp = rumbel_manage_vf_pble_bp,
};

// The steps run in dependency order and stop at the first failure up to the doorbell check. Such
// an early return leaves the operation tables unassigned, so the record must not be used after
// one. A virtual function's channel failure comes later: the tables are installed by then, and the
// failing status is still returned.
rumbel_status_code rumbel_device_init(rumbel_sc_dev* dev, rumbel_device_init_info* info) {
    zantor_init_spinlock_vorl(&dev->cqp_lock);
    rumbel_list_init_head(&dev->cqp_cmd_head);
    rumbel_status_code status = rumbel_device_init_uk(&dev->dev_uk);
    if (status != RUMBEL_SUCCESS)
        return status;
    // Set before the first rumbel_debug call on this record.
    dev->debug_mask = info->debug_mask;
    status = rumbel_device_init_pestat(&dev->dev_pestat);
    if (status != RUMBEL_SUCCESS) {
        rumbel_debug(dev, RUMBEL_DEBUG_DEV, "%s: rumbel_device_init_pestat failed\n", __func__);
        return status;
    }
    dev->hmc_fn_id = info->hmc_fn_id;
    dev->qs_handle = info->qs_handle;
    dev->exception_lan_queue = info->exception_lan_queue;
    dev->is_pf = info->is_pf;
    dev->fpm_query_buf_pa = info->fpm_query_buf_pa;
    dev->fpm_query_buf = info->fpm_query_buf;
    dev->fpm_commit_buf_pa = info->fpm_commit_buf_pa;
    dev->fpm_commit_buf = info->fpm_commit_buf;
    // The record keeps the caller's hw pointer and writes the mapped base into that structure, so
    // hw must be non-null and outlive the device. hw_addr has to be set before the statistics
    // set-up receives hw and before db_addr is computed from it.
    dev->hw = info->hw;
    dev->hw->hw_addr = static_cast<UINT8*>(info->bar0);

    if (dev->is_pf) {
        // Called through the table inside dev_pestat, hence only after rumbel_device_init_pestat
        // has succeeded. A virtual function skips both this call and the stats_lock set-up.
        dev->dev_pestat.ops.iw_hw_stat_init(&dev->dev_pestat, dev->hmc_fn_id, dev->hw, TRUE);
        zantor_init_spinlock_vorl(&dev->dev_pestat.stats_lock);
    }
    if (info->is_pf) {
        const UINT32 value = rumbel_rd32(dev, RUMBEL_PE_DB_CONFIG);
        // The mode is bits 4-5, and only 1 and 2 are accepted: a register value of 0x20 gives 2
        // and passes, while 0x00 gives 0 and 0x30 gives 3, and both are refused.
        const UINT32 mode = (value >> 4) & 0x3u;
        if (mode != 1 && mode != 2) {
            rumbel_debug(dev, RUMBEL_DEBUG_DEV, "%s: PE doorbell is not enabled in CSR val 0x%x\n", __func__, value);
            return RUMBEL_ERR_PE_DOORBELL_NOT_ENABLED;
        }
        dev->db_addr = dev->hw->hw_addr + RUMBEL_PF_DB_OFFSET;
    } else {
        dev->db_addr = dev->hw->hw_addr + RUMBEL_VF_DB_OFFSET;
    }

    dev->cqp_ops = &iw_cqp_ops;
    dev->ccq_ops = &iw_ccq_ops;
    dev->ceq_ops = &iw_ceq_ops;
    dev->aeq_ops = &iw_aeq_ops;
    dev->cqp_misc_ops = &iw_cqp_misc_ops;
    dev->iw_pd_ops = &iw_pd_ops;
    dev->iw_priv_qp_ops = &iw_priv_qp_ops;
    dev->iw_priv_cq_ops = &iw_priv_cq_ops;
    dev->mr_ops = &iw_mr_ops;
    dev->hmc_ops = &iw_hmc_ops;
    // The send hook and the receive handler are in place before the version request below goes out
    // on the channel.
    dev->vchnl_if.vchnl_send = info->vchnl_send;
    if (dev->is_pf) {
        dev->vchnl_if.vchnl_recv = rumbel_vchnl_recv_pf;
    } else {
        dev->vchnl_if.vchnl_recv = rumbel_vchnl_recv_vf;
        UINT32 version = 0;
        status = rumbel_vchnl_vf_get_ver(dev, &version);
        rumbel_debug(dev, RUMBEL_DEBUG_DEV, "%s: Get Channel version rc = 0x%0x, version is %u\n", __func__,
                     static_cast<unsigned>(status), version);
        // The function id is requested only once the version exchange has succeeded. Its answer
        // replaces the hmc_fn_id copied from the request, and its status becomes the return value.
        if (status == RUMBEL_SUCCESS) {
            UINT16 hmc_fcn = 0;
            status = rumbel_vchnl_vf_get_hmc_fcn(dev, &hmc_fcn);
            rumbel_debug(dev, RUMBEL_DEBUG_DEV, "%s Get HMC function rc = 0x%0x, hmc fcn is %u\n", __func__,
                         static_cast<unsigned>(status), static_cast<unsigned>(hmc_fcn));
            dev->hmc_fn_id = static_cast<UINT8>(hmc_fcn);
        }
    }
    dev->iw_vf_cqp_ops = &iw_vf_cqp_ops;
    return status;
}

// Touches only host memory and cannot fail. The domain keeps a pointer to dev, so the device
// record must outlive it; pd_id is stored as given, with no range or duplicate check.
rumbel_status_code rumbel_sc_pd_init(rumbel_sc_dev* dev, rumbel_sc_pd* pd, UINT16 pd_id) {
    pd->signature = RUMBEL_PD_SIGNATURE;
    pd->size = sizeof(*pd);
    pd->pd_id = pd_id;
    pd->dev = dev;
    return RUMBEL_SUCCESS;
}

// Works by read-modify-write, so bits outside the masks keep their values.
void rumbel_set_fc(rumbel_sc_dev* dev) {
    const UINT32 tx_control = rumbel_rd32(dev, 0x1E4640);
    const UINT32 rx_control = rumbel_rd32(dev, 0x1E2400);
    rumbel_wr32(dev, 0x1E4640, tx_control | 0x8u);
    // Replaces bits 1-11 with 0x00A and keeps bit 0 and the bits from 12 up: 0x1001 becomes
    // 0x100B.
    rumbel_wr32(dev, 0x1E2400, (rx_control & ~0xFFEu) | 0x00Au);
    rumbel_wr32(dev, 0x1E4580, rumbel_rd32(dev, 0x1E4580) | 0xFFFFu);
    // Clears the low 16 bits before setting 0x7FFF, so bit 15 ends up zero whatever it held; the
    // register above gets all 16 bits set instead.
    rumbel_wr32(dev, 0x1E4600, (rumbel_rd32(dev, 0x1E4600) & ~0xFFFFu) | 0x7FFFu);
    constexpr UINT32 kHigh[] = {0xAC580, 0xAC480, 0xAC830};
    constexpr UINT32 kLow[] = {0xAC6A0, 0xAC5A0, 0xAC834};
    // Shared by both passes, so the kHigh writes must finish before the kLow reads overwrite it.
    // Each pass replaces the low 20 bits, with 0x800 for kHigh and 0x200 for kLow.
    UINT32 values[3];
    for (unsigned i = 0; i < 3; ++i)
        values[i] = rumbel_rd32(dev, kHigh[i]);
    for (unsigned i = 0; i < 3; ++i)
        rumbel_wr32(dev, kHigh[i], (values[i] & ~0xFFFFFu) | 0x800u);
    for (unsigned i = 0; i < 3; ++i)
        values[i] = rumbel_rd32(dev, kLow[i]);
    for (unsigned i = 0; i < 3; ++i)
        rumbel_wr32(dev, kLow[i], (values[i] & ~0xFFFFFu) | 0x200u);
    rumbel_wr32(dev, 0x1C0980, rumbel_rd32(dev, 0x1C0980) | 0xFFu);
}

namespace rumbel_ctrl {

// Adds a record once; tracking it again succeeds without using a second slot. Returns false,
// changing nothing, when the record is absent and no slot is empty. No lock is taken, so callers
// must serialise changes to a set.
template <typename Record> bool Track(Record* (&set)[RUMBEL_MAX_TRACKED_QUEUES], Record* record) {
    Record** free_slot = nullptr;
    for (Record*& slot : set) {
        if (slot == record)
            return true;
        // The first empty slot is only remembered, because the record may still be found further
        // on. With slots {null, A}, tracking A must return at the second slot rather than store a
        // duplicate in the first.
        if (slot == nullptr && free_slot == nullptr)
            free_slot = &slot;
    }
    if (free_slot == nullptr)
        return false;
    *free_slot = record;
    return true;
}

// Empties the matching slot without moving the others, which leaves a gap that Track can reuse.
// Forgetting a record that is not in the set does nothing.
template <typename Record> void Forget(Record* (&set)[RUMBEL_MAX_TRACKED_QUEUES], const Record* record) {
    for (Record*& slot : set)
        if (slot == record)
            slot = nullptr;
}

// Compares addresses and never dereferences record, so a pointer rebuilt from engine memory can be
// tested before it is followed.
template <typename Record> bool Knows(Record* const (&set)[RUMBEL_MAX_TRACKED_QUEUES], const Record* record) {
    // Empty slots are null, so without this test a null record would match one and count as known.
    if (record == nullptr)
        return false;
    // Scans past empty slots, since Forget can leave gaps in front of live records.
    for (const Record* slot : set)
        if (slot == record)
            return true;
    return false;
}

} // namespace rumbel_ctrl

// False means the completion-queue set is full. The queue-pair set is separate, so filling one
// does not use up room in the other.
bool rumbel_dev_track_cq(rumbel_sc_dev* dev, rumbel_sc_cq* cq) { return rumbel_ctrl::Track(dev->cq_set, cq); }
void rumbel_dev_forget_cq(rumbel_sc_dev* dev, const rumbel_sc_cq* cq) { rumbel_ctrl::Forget(dev->cq_set, cq); }
bool rumbel_dev_knows_cq(const rumbel_sc_dev* dev, const rumbel_sc_cq* cq) {
    return rumbel_ctrl::Knows(dev->cq_set, cq);
}
bool rumbel_dev_track_qp(rumbel_sc_dev* dev, rumbel_sc_qp* qp) { return rumbel_ctrl::Track(dev->qp_set, qp); }
void rumbel_dev_forget_qp(rumbel_sc_dev* dev, const rumbel_sc_qp* qp) { rumbel_ctrl::Forget(dev->qp_set, qp); }
bool rumbel_dev_knows_qp(const rumbel_sc_dev* dev, const rumbel_sc_qp* qp) {
    return rumbel_ctrl::Knows(dev->qp_set, qp);
}
