// Control commands described by a record: run at once while the control
// queue pair has room and nothing waits, kept in order on the device's
// deferred list otherwise, and counted per command code.
#include "rumbel_hmc.h"
#include "rumbel_virtchnl.h"

namespace rumbel_ctrl_exec {

// The cast stands in for an offset calculation, so the link must stay first; moved elsewhere,
// records taken off the list would be read from the wrong address.
cqp_commands_info* CommandOf(zantor_list_item* entry) {
    // The link is the record's first member.
    return reinterpret_cast<cqp_commands_info*>(entry);
}

// The second test keeps the order. Suppose the ring was full, A was deferred and a slot has since
// opened: running B at once would put it ahead of A, so B joins the list too. Both tests read
// shared state, so cqp_lock must be held.
bool MustDefer(const rumbel_sc_dev* dev) {
    return rumbel_ring_full(dev->cqp) || !rumbel_list_is_empty(&dev->cqp_cmd_head);
}

} // namespace rumbel_ctrl_exec

// Turns one record into one call of the matching function and hands back its status. It is reached
// from rumbel_process_cqp_cmd or, for deferred records, from rumbel_process_bh, with cqp_lock held
// in both cases.
rumbel_status_code rumbel_exec_cqp_cmd(rumbel_sc_dev* dev, cqp_commands_info* pcmdinfo) {
    const UINT8 code = pcmdinfo->cqp_cmd;
    // The bound protects the counter array. Counting happens when the command runs, not when it is
    // deferred, so one that waited is counted once, and one that then fails is counted as well.
    if (code < RUMBEL_CQP_CMD_CODES)
        ++dev->cqp_cmd_stats[code];
    // Not all cases honour this flag: segment updates, suspend and resume take no such argument,
    // and the function table, VF PBLE and FPM commands pass TRUE.
    const BOOLEAN post = pcmdinfo->post_sq;
    // A reference, not a copy, because many cases pass on the address of an info block inside the
    // record.
    auto& in = pcmdinfo->in.u;
    switch (code) {
    case OP_DELETE_LOCAL_MAC_IPADDR_ENTRY:
        return rumbel_sc_del_local_mac_ipaddr_entry(
            in.del_local_mac_ipaddr_entry.cqp, in.del_local_mac_ipaddr_entry.scratch,
            in.del_local_mac_ipaddr_entry.entry_idx, in.del_local_mac_ipaddr_entry.ignore_ref_count, post);
    case OP_CEQ_DESTROY:
        return rumbel_sc_ceq_destroy(in.ceq_destroy.ceq, in.ceq_destroy.scratch, post);
    case OP_AEQ_DESTROY:
        return rumbel_sc_aeq_destroy(in.aeq_destroy.aeq, in.aeq_destroy.scratch, post);
    case OP_DELETE_ARP_CACHE_ENTRY:
        return rumbel_sc_del_arp_cache_entry(in.del_arp_cache_entry.cqp, in.del_arp_cache_entry.scratch,
                                             in.del_arp_cache_entry.arp_index, post);
    case OP_MANAGE_APBVT_ENTRY:
        return rumbel_sc_manage_apbvt_entry(in.manage_apbvt_entry.cqp, &in.manage_apbvt_entry.info,
                                            in.manage_apbvt_entry.scratch, post);
    case OP_CEQ_CREATE:
        return rumbel_sc_ceq_create(in.ceq_create.ceq, in.ceq_create.scratch, post);
    case OP_AEQ_CREATE:
        return rumbel_sc_aeq_create(in.aeq_create.aeq, in.aeq_create.scratch, post);
    case OP_ALLOC_LOCAL_MAC_IPADDR_ENTRY:
        return rumbel_sc_alloc_local_mac_ipaddr_entry(in.alloc_local_mac_ipaddr_entry.cqp,
                                                      in.alloc_local_mac_ipaddr_entry.scratch, post);
    case OP_ADD_LOCAL_MAC_IPADDR_ENTRY:
        return rumbel_sc_add_local_mac_ipaddr_entry(in.add_local_mac_ipaddr_entry.cqp,
                                                    &in.add_local_mac_ipaddr_entry.info,
                                                    in.add_local_mac_ipaddr_entry.scratch, post);
    case OP_MANAGE_QHASH_TABLE_ENTRY:
        return rumbel_sc_manage_qhash_table_entry(in.manage_qhash_table_entry.cqp, &in.manage_qhash_table_entry.info,
                                                  in.manage_qhash_table_entry.scratch, post);
    case OP_QP_MODIFY:
        return rumbel_sc_qp_modify(in.qp_modify.qp, &in.qp_modify.info, in.qp_modify.scratch, post);
    case OP_QP_UPLOAD_CONTEXT:
        return rumbel_sc_qp_upload_context(in.qp_upload_context.dev, &in.qp_upload_context.info,
                                           in.qp_upload_context.scratch, post);
    case OP_CQ_CREATE:
        return rumbel_sc_cq_create(in.cq_create.cq, in.cq_create.scratch, in.cq_create.check_overflow, post);
    case OP_CQ_DESTROY:
        return rumbel_sc_cq_destroy(in.cq_destroy.cq, in.cq_destroy.scratch, post);
    case OP_QP_CREATE:
        return rumbel_sc_qp_create(in.qp_create.qp, &in.qp_create.info, in.qp_create.scratch, post);
    case OP_QP_DESTROY:
        return rumbel_sc_qp_destroy(in.qp_destroy.qp, in.qp_destroy.scratch, in.qp_destroy.remove_hash_idx,
                                    in.qp_destroy.ignore_mw_bnd, post);
    case OP_ALLOC_STAG:
        return rumbel_sc_alloc_stag(in.alloc_stag.dev, &in.alloc_stag.info, in.alloc_stag.scratch, post);
    case OP_MR_REG_NON_SHARED:
        return rumbel_sc_mr_reg_non_shared(in.mr_reg_non_shared.dev, &in.mr_reg_non_shared.info,
                                           in.mr_reg_non_shared.scratch, post);
    case OP_DEALLOC_STAG:
        return rumbel_sc_dealloc_stag(in.dealloc_stag.dev, &in.dealloc_stag.info, in.dealloc_stag.scratch, post);
    case OP_MW_ALLOC:
        return rumbel_sc_mw_alloc(in.mw_alloc.dev, in.mw_alloc.scratch, in.mw_alloc.mw_stag_index, in.mw_alloc.pd_id,
                                  post);
    case OP_QP_FLUSH_WQES:
        return rumbel_sc_qp_flush_wqes(in.qp_flush_wqes.qp, &in.qp_flush_wqes.info, in.qp_flush_wqes.scratch, post);
    case OP_ADD_ARP_CACHE_ENTRY:
        return rumbel_sc_add_arp_cache_entry(in.add_arp_cache_entry.cqp, &in.add_arp_cache_entry.info,
                                             in.add_arp_cache_entry.scratch, post);
    case OP_MANAGE_PUSH_PAGE:
        return rumbel_sc_manage_push_page(in.manage_push_page.cqp, &in.manage_push_page.info,
                                          in.manage_push_page.scratch, post);
    case OP_UPDATE_PE_SDS:
        return rumbel_update_pe_sds(in.update_pe_sds.dev, &in.update_pe_sds.info, in.update_pe_sds.scratch);
    case OP_MANAGE_HMC_PM_FUNC_TABLE:
        return rumbel_sc_manage_hmc_pm_func_table(in.manage_hmc_pm.dev->cqp, in.manage_hmc_pm.scratch,
                                                  static_cast<UINT8>(in.manage_hmc_pm.info.vf_id),
                                                  in.manage_hmc_pm.info.free_fcn, TRUE);
    case OP_SUSPEND:
        return rumbel_sc_suspend_qp(in.suspend_resume.cqp, in.suspend_resume.qp, in.suspend_resume.scratch);
    case OP_RESUME:
        return rumbel_sc_resume_qp(in.suspend_resume.cqp, in.suspend_resume.qp, in.suspend_resume.scratch);
    case OP_MANAGE_VF_PBLE_BP:
        return rumbel_manage_vf_pble_bp(in.manage_vf_pble_bp.cqp, &in.manage_vf_pble_bp.info,
                                        in.manage_vf_pble_bp.scratch, TRUE);
    // The braces confine the local; without them later case labels would jump past its
    // initialisation, which C++ rejects. The descriptor only wraps the addresses from the record
    // together with the fixed query size; the buffer itself is supplied by whoever filled the
    // record.
    case OP_QUERY_FPM_VALUES: {
        zantor_dma_mem values = {in.query_fpm_values.fpm_values_va, in.query_fpm_values.fpm_values_pa,
                                 RUMBEL_FPM_QUERY_BUF_BYTES};
        return rumbel_sc_query_fpm_values(in.query_fpm_values.cqp, in.query_fpm_values.scratch,
                                          in.query_fpm_values.hmc_fn_id, &values, TRUE, 3);
    }
    case OP_COMMIT_FPM_VALUES: {
        zantor_dma_mem values = {in.commit_fpm_values.fpm_values_va, in.commit_fpm_values.fpm_values_pa,
                                 RUMBEL_FPM_COMMIT_BUF_BYTES};
        return rumbel_sc_commit_fpm_values(in.commit_fpm_values.cqp, in.commit_fpm_values.scratch,
                                           in.commit_fpm_values.hmc_fn_id, &values, TRUE, 3);
    }
    // No ring entry is taken for an unknown code, but the status still ends a drain in
    // rumbel_process_bh.
    default:
        return RUMBEL_NOT_SUPPORTED;
    }
}

// Success has two meanings here: the command ran without error, or it was only queued and nothing
// has run yet. A queued record is linked in through its own member, not copied, so it must stay
// valid and unchanged until rumbel_process_bh has run it; an error found then goes to that
// function's caller.
rumbel_status_code rumbel_process_cqp_cmd(rumbel_sc_dev* dev, cqp_commands_info* pcmdinfo) {
    // The test and the action share one hold of the lock; otherwise another thread could fill the
    // last slot or append to the list between them.
    zantor_acquire_spinlock_vorl(&dev->cqp_lock);
    rumbel_status_code status = RUMBEL_SUCCESS;
    if (rumbel_ctrl_exec::MustDefer(dev))
        rumbel_list_add_tail(&dev->cqp_cmd_head, &pcmdinfo->cqp_cmd_entry);
    else
        status = rumbel_exec_cqp_cmd(dev, pcmdinfo);
    zantor_release_spinlock_vorl(&dev->cqp_lock);
    return status;
}

// Runs deferred commands oldest first while the ring has room. With two free slots and three
// waiting commands of one entry each, the third stays for the next call. An empty list gives
// success at once. A failing command ends the loop with its status; it has already left the list,
// and those behind it keep their places.
rumbel_status_code rumbel_process_bh(rumbel_sc_dev* dev) {
    zantor_acquire_spinlock_vorl(&dev->cqp_lock);
    rumbel_status_code status = RUMBEL_SUCCESS;
    // The ring is tested before a record is unlinked, so a full ring does not cost the record its
    // place.
    while (status == RUMBEL_SUCCESS && !rumbel_list_is_empty(&dev->cqp_cmd_head) && !rumbel_ring_full(dev->cqp))
        status = rumbel_exec_cqp_cmd(dev, rumbel_ctrl_exec::CommandOf(rumbel_remove_head(&dev->cqp_cmd_head)));
    zantor_release_spinlock_vorl(&dev->cqp_lock);
    return status;
}
