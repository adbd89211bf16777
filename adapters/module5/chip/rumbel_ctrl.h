// The RDMA engine's control path: the device record's set-up and operation
// tables, the control queue pair (CQP) with its work entries and waits, the
// control completion queue (CCQ) and the event queues, the command
// builders, the FPM query and commit (rumbel_hmc.h), the deferred command
// list and the engine's statistics.
//
// Every command follows one road: its checks; an entry taken from the CQP
// ring (NULL: RUMBEL_ERR_RING_FULL, nothing written); its qwords copied one
// at a time into the entry, the header (qword 3: opcode in bits 32-37, the
// CQP's polarity in bit 63) last; the doorbell when the caller asks to post.
#pragma once

#include "rumbel_type.h"

// ---- registers ----------------------------------------------------------------------------
// Physical-function and virtual-function offsets of the engine's registers.
struct rumbel_reg_pair {
    UINT32 pf;
    UINT32 vf;
};
constexpr rumbel_reg_pair RUMBEL_CQPADDR_HIGH = {0x8200, 0x9800};
constexpr rumbel_reg_pair RUMBEL_CQPADDR_LOW = {0x8180, 0xAC00};
constexpr rumbel_reg_pair RUMBEL_CQPSTAT = {0x8100, 0xB800};
constexpr rumbel_reg_pair RUMBEL_CQPDB = {0x8000, 0xBC00};
constexpr rumbel_reg_pair RUMBEL_CQPTAIL = {0x8080, 0xA000};
constexpr rumbel_reg_pair RUMBEL_CQPERRCODES = {0x8880, 0x9C00};
constexpr rumbel_reg_pair RUMBEL_CQARM = {0x131080, 0xB400};
constexpr rumbel_reg_pair RUMBEL_CQACK = {0x131100, 0xB000};
constexpr rumbel_reg_pair RUMBEL_AEQALLOC = {0x131180, 0xA400};
constexpr UINT32 RUMBEL_PE_DB_CONFIG = 0xBE484;                   // bits 4-5: PE doorbell mode
constexpr UINT32 RUMBEL_PF_DB_OFFSET = 0x3F0000;                  // doorbell page, physical function
constexpr UINT32 RUMBEL_VF_DB_OFFSET = 0x10000;                   // doorbell page, virtual function
constexpr rumbel_reg_pair RUMBEL_WQE_ALLOC = {0x4E3000, 0x30000}; // queue-pair doorbell
constexpr rumbel_reg_pair RUMBEL_CQE_ALLOC = {0x4C4200, 0x2D000}; // completion-queue doorbell
// The physical function's register window when its mapping says nothing
// else: a doorbell the engine names past the mapped bytes is not mapped,
// and the queue gets none.
constexpr UINT32 RUMBEL_PF_REGISTER_BYTES = 0x400000;
constexpr UINT32 RUMBEL_CQPTAIL_ERROR = 0x80000000u;
constexpr UINT32 RUMBEL_CQPTAIL_INDEX = 0x7FFu;

inline UINT32 rumbel_reg(const rumbel_sc_dev* dev, rumbel_reg_pair reg) { return dev->is_pf ? reg.pf : reg.vf; }
// A register of the adapter behind the device's record (rumbel_osdep.cpp).
UINT32 rumbel_rd32(const rumbel_sc_dev* dev, UINT32 reg);
void rumbel_wr32(const rumbel_sc_dev* dev, UINT32 reg, UINT32 value);
// A queue's doorbell register in the mapped window (nullptr: no window, or
// the offset lies past the bytes a physical function's window maps).
inline UINT32* rumbel_doorbell(const rumbel_sc_dev* dev, rumbel_reg_pair reg) {
    UINT8* window = dev->hw->hw_addr;
    const UINT32 offset = rumbel_reg(dev, reg);
    const UINT32 mapped = dev->hw->hw_addr_len != 0 ? dev->hw->hw_addr_len : RUMBEL_PF_REGISTER_BYTES;
    if (window == nullptr || (dev->is_pf && offset + sizeof(UINT32) > mapped))
        return nullptr;
    return reinterpret_cast<UINT32*>(window + offset);
}

// ---- control work entries -----------------------------------------------------------------
// Control opcodes (header bits 32-37).
enum rumbel_cqp_op : UINT8 {
    RUMBEL_CQP_OP_CREATE_QP = 0x00,
    RUMBEL_CQP_OP_MODIFY_QP = 0x01,
    RUMBEL_CQP_OP_DESTROY_QP = 0x02,
    RUMBEL_CQP_OP_CREATE_CQ = 0x03,
    RUMBEL_CQP_OP_MODIFY_CQ = 0x04,
    RUMBEL_CQP_OP_DESTROY_CQ = 0x05,
    RUMBEL_CQP_OP_ALLOC_STAG = 0x09,
    RUMBEL_CQP_OP_REG_MR = 0x0A,
    RUMBEL_CQP_OP_QUERY_STAG = 0x0B,
    RUMBEL_CQP_OP_REG_SMR = 0x0C,
    RUMBEL_CQP_OP_DEALLOC_STAG = 0x0D,
    RUMBEL_CQP_OP_MANAGE_LOC_MAC_IP_TABLE = 0x0E,
    RUMBEL_CQP_OP_MANAGE_ARP = 0x0F,
    RUMBEL_CQP_OP_MANAGE_VF_PBLE_BP = 0x10,
    RUMBEL_CQP_OP_MANAGE_PUSH_PAGES = 0x11,
    RUMBEL_CQP_OP_UPLOAD_CONTEXT = 0x13,
    RUMBEL_CQP_OP_ALLOCATE_LOC_MAC_IP_TABLE_ENTRY = 0x14,
    RUMBEL_CQP_OP_MANAGE_HMC_PM_FUNC_TABLE = 0x15,
    RUMBEL_CQP_OP_CREATE_CEQ = 0x16,
    RUMBEL_CQP_OP_DESTROY_CEQ = 0x18,
    RUMBEL_CQP_OP_CREATE_AEQ = 0x19,
    RUMBEL_CQP_OP_DESTROY_AEQ = 0x1B,
    RUMBEL_CQP_OP_UPDATE_PE_SDS = 0x1F,
    RUMBEL_CQP_OP_QUERY_FPM_VALUES = 0x20,
    RUMBEL_CQP_OP_COMMIT_FPM_VALUES = 0x21,
    RUMBEL_CQP_OP_FLUSH_WQES = 0x22,
    RUMBEL_CQP_OP_MANAGE_APBVT = 0x23,
    RUMBEL_CQP_OP_NOP = 0x24,
    RUMBEL_CQP_OP_MANAGE_QUAD_HASH_TABLE_ENTRY = 0x25,
    RUMBEL_CQP_OP_SUSPEND_QP = 0x29,
    RUMBEL_CQP_OP_RESUME_QP = 0x2A,
    RUMBEL_CQP_OP_SHMC_PAGES_ALLOCATED = 0x2B,
    RUMBEL_CQP_OP_SET_HMC_RESOURCE_PROFILE = 0x2D,
};

constexpr UINT32 RUMBEL_CQP_WQE_BYTES = 64;
constexpr UINT32 RUMBEL_CQP_WAIT_STEPS = 100001; // 10-us steps: CQP start, stop, CCQ waits
constexpr UINT32 RUMBEL_POLL_FPM = 100000;       // register waits: query, commit, SD updates
constexpr UINT32 RUMBEL_POLL_SHORT = 1000;       // static pages, CCQ destroy
constexpr UINT32 RUMBEL_POLL_PROFILE = 1000000;  // HMC resource profile

// A field of `bits` bits at bit `shift` of a qword.
constexpr UINT64 rumbel_field(UINT64 value, unsigned shift, unsigned bits) {
    return (value & (bits >= 64 ? ~0ull : (1ull << bits) - 1)) << shift;
}
constexpr UINT64 rumbel_bit(UINT64 value, unsigned shift) { return (value != 0 ? 1ull : 0ull) << shift; }
constexpr UINT64 rumbel_opcode(UINT8 op) { return rumbel_field(op, 32, 6); }
inline UINT64 rumbel_polarity_bit(UINT32 polarity) { return rumbel_bit(polarity, 63); }

// A host record's address as the engine carries it: sign-extended to 64
// bits (whole on a 64-bit build).
inline UINT64 rumbel_pointer_word(const void* record) {
    return static_cast<UINT64>(static_cast<INT64>(reinterpret_cast<intptr_t>(record)));
}
inline void* rumbel_word_pointer(UINT64 word) {
    return reinterpret_cast<void*>(static_cast<intptr_t>(static_cast<INT64>(word)));
}
// A completion queue's context: its record's address shifted right by one;
// the engine hands bits 0-62 back.
inline UINT64 rumbel_cq_context(const rumbel_sc_cq* cq) { return rumbel_pointer_word(cq) >> 1; }
inline rumbel_sc_cq* rumbel_cq_from_context(UINT64 context) {
    return static_cast<rumbel_sc_cq*>(rumbel_word_pointer((context & 0x7FFFFFFFFFFFFFFFull) << 1));
}

// Writes the header of an entry taken at the CQP's current polarity, last,
// and hands the entry to the dump hook.
void rumbel_cqp_write_header(rumbel_sc_cqp* cqp, UINT64* wqe, UINT64 header, const char* label);
// The tail register's index and error bit, read before a register-waited
// post: RUMBEL_ERR_CQP_COMPL_ERROR when the error bit is set.
rumbel_status_code rumbel_cqp_read_tail(rumbel_sc_cqp* cqp, UINT32* tail);

// ---- device record (rumbel_ctrl.cpp) ------------------------------------------------------
extern const rumbel_cqp_ops iw_cqp_ops;
extern const rumbel_ccq_ops iw_ccq_ops;
extern const rumbel_ceq_ops iw_ceq_ops;
extern const rumbel_aeq_ops iw_aeq_ops;
extern const rumbel_pd_ops iw_pd_ops;
extern const rumbel_priv_qp_ops iw_priv_qp_ops;
extern const rumbel_priv_cq_ops iw_priv_cq_ops;
extern const rumbel_mr_ops iw_mr_ops;
extern const rumbel_cqp_misc_ops iw_cqp_misc_ops;
extern const rumbel_hmc_ops iw_hmc_ops;
extern const rumbel_vf_cqp_ops iw_vf_cqp_ops;
extern const rumbel_device_pestat_ops iw_device_pestat_ops;

rumbel_status_code rumbel_device_init(rumbel_sc_dev* dev, rumbel_device_init_info* info);
rumbel_status_code rumbel_sc_pd_init(rumbel_sc_dev* dev, rumbel_sc_pd* pd, UINT16 pd_id);
void rumbel_set_fc(rumbel_sc_dev* dev);

// The queue records initialised on a device: entered by their init,
// forgotten by their destroy. A context taken from engine memory is
// followed only when it names one of them.
bool rumbel_dev_track_cq(rumbel_sc_dev* dev, rumbel_sc_cq* cq);
void rumbel_dev_forget_cq(rumbel_sc_dev* dev, const rumbel_sc_cq* cq);
bool rumbel_dev_knows_cq(const rumbel_sc_dev* dev, const rumbel_sc_cq* cq);
bool rumbel_dev_track_qp(rumbel_sc_dev* dev, rumbel_sc_qp* qp);
void rumbel_dev_forget_qp(rumbel_sc_dev* dev, const rumbel_sc_qp* qp);
bool rumbel_dev_knows_qp(const rumbel_sc_dev* dev, const rumbel_sc_qp* qp);

// ---- control queue pair (rumbel_ctrl_cqp.cpp) ----------------------------------------------
UINT8 rumbel_get_encoded_wqe_size(UINT32 wqsize, BOOLEAN cqpsq);
BOOLEAN rumbel_ring_full(const rumbel_sc_cqp* cqp);
rumbel_status_code rumbel_sc_cqp_init(rumbel_sc_cqp* cqp, rumbel_cqp_init_info* info);
rumbel_status_code rumbel_sc_cqp_create(rumbel_sc_cqp* cqp, BOOLEAN disable_pfpdus, UINT16* maj_err, UINT16* min_err);
UINT64* rumbel_sc_cqp_get_next_send_wqe(rumbel_sc_cqp* cqp, UINT64 scratch);
rumbel_status_code rumbel_sc_cqp_post_sq(rumbel_sc_cqp* cqp);
rumbel_status_code rumbel_cqp_poll_registers(rumbel_sc_cqp* cqp, UINT32 tail, UINT32 count);
rumbel_status_code rumbel_sc_poll_for_cqp_op_done(rumbel_sc_cqp* cqp, UINT8 op_code, rumbel_ccq_cqe_info* compl_info);
rumbel_status_code rumbel_sc_cqp_destroy(rumbel_sc_cqp* cqp);
rumbel_status_code rumbel_sc_cqp_nop(rumbel_sc_cqp* cqp, UINT64 scratch, BOOLEAN post_sq);
rumbel_status_code rumbel_sc_ccq_create_done(rumbel_sc_cq* ccq);
rumbel_status_code rumbel_sc_manage_hmc_pm_func_table_done(rumbel_sc_cqp* cqp);
rumbel_status_code rumbel_sc_cceq_create_done(rumbel_sc_ceq* ceq);
rumbel_status_code rumbel_sc_cceq_destroy_done(rumbel_sc_ceq* ceq);
rumbel_status_code rumbel_sc_aeq_create_done(rumbel_sc_aeq* aeq);
rumbel_status_code rumbel_sc_aeq_destroy_done(rumbel_sc_aeq* aeq);
rumbel_status_code rumbel_sc_query_fpm_values_done(rumbel_sc_cqp* cqp);
rumbel_status_code rumbel_sc_commit_fpm_values_done(rumbel_sc_cqp* cqp);

// ---- completion and event queues (rumbel_ctrl_queues.cpp) ----------------------------------
rumbel_status_code rumbel_sc_ccq_init(rumbel_sc_cq* cq, rumbel_ccq_init_info* info);
rumbel_status_code rumbel_sc_ccq_create(rumbel_sc_cq* ccq, UINT64 scratch, BOOLEAN check_overflow, BOOLEAN post_sq);
rumbel_status_code rumbel_sc_ccq_destroy(rumbel_sc_cq* ccq, UINT64 scratch, BOOLEAN post_sq);
rumbel_status_code rumbel_sc_ccq_get_cqe_info(rumbel_sc_cq* ccq, rumbel_ccq_cqe_info* info);
void rumbel_sc_ccq_arm(rumbel_sc_cq* ccq);
rumbel_status_code rumbel_sc_ceq_init(rumbel_sc_ceq* ceq, rumbel_ceq_init_info* info);
rumbel_status_code rumbel_sc_ceq_create(rumbel_sc_ceq* ceq, UINT64 scratch, BOOLEAN post_sq);
rumbel_status_code rumbel_sc_cceq_create(rumbel_sc_ceq* ceq, UINT64 scratch);
rumbel_status_code rumbel_sc_ceq_destroy(rumbel_sc_ceq* ceq, UINT64 scratch, BOOLEAN post_sq);
rumbel_sc_cq* rumbel_sc_process_ceq(rumbel_sc_dev* dev, rumbel_sc_ceq* ceq);
rumbel_status_code rumbel_sc_aeq_init(rumbel_sc_aeq* aeq, rumbel_aeq_init_info* info);
rumbel_status_code rumbel_sc_aeq_create(rumbel_sc_aeq* aeq, UINT64 scratch, BOOLEAN post_sq);
rumbel_status_code rumbel_sc_aeq_destroy(rumbel_sc_aeq* aeq, UINT64 scratch, BOOLEAN post_sq);
rumbel_status_code rumbel_sc_get_next_aeqe(rumbel_sc_aeq* aeq, rumbel_aeqe_info* info);
rumbel_status_code rumbel_sc_repost_aeq_entries(rumbel_sc_dev* dev, UINT32 count);
// The create-CQ (opcode 3) and destroy-CQ (opcode 5) entries, shared by the
// control completion queue and ordinary completion queues.
rumbel_status_code rumbel_cq_create_wqe(rumbel_sc_cq* cq, UINT64 scratch, BOOLEAN check_overflow, BOOLEAN post_sq,
                                        const char* label);

// ---- queue pairs and completion queues (rumbel_ctrl_qp.cpp) --------------------------------
rumbel_status_code rumbel_sc_qp_init(rumbel_sc_qp* qp, rumbel_qp_init_info* info);
rumbel_status_code rumbel_sc_qp_setctx(rumbel_sc_qp* qp, UINT64* qp_ctx, rumbel_qp_host_ctx_info* info);
rumbel_status_code rumbel_sc_qp_create(rumbel_sc_qp* qp, rumbel_create_qp_info* info, UINT64 scratch, BOOLEAN post_sq);
rumbel_status_code rumbel_sc_qp_modify(rumbel_sc_qp* qp, rumbel_modify_qp_info* info, UINT64 scratch, BOOLEAN post_sq);
rumbel_status_code rumbel_sc_qp_destroy(rumbel_sc_qp* qp, UINT64 scratch, BOOLEAN remove_hash_idx,
                                        BOOLEAN ignore_mw_bnd, BOOLEAN post_sq);
rumbel_status_code rumbel_sc_qp_flush_wqes(rumbel_sc_qp* qp, rumbel_qp_flush_info* info, UINT64 scratch,
                                           BOOLEAN post_sq);
rumbel_status_code rumbel_sc_qp_upload_context(rumbel_sc_dev* dev, rumbel_upload_context_info* info, UINT64 scratch,
                                               BOOLEAN post_sq);
rumbel_status_code rumbel_sc_suspend_qp(rumbel_sc_cqp* cqp, rumbel_sc_qp* qp, UINT64 scratch);
rumbel_status_code rumbel_sc_resume_qp(rumbel_sc_cqp* cqp, rumbel_sc_qp* qp, UINT64 scratch);
rumbel_status_code rumbel_sc_cq_init(rumbel_sc_cq* cq, rumbel_cq_init_info* info);
rumbel_status_code rumbel_sc_cq_create(rumbel_sc_cq* cq, UINT64 scratch, BOOLEAN check_overflow, BOOLEAN post_sq);
rumbel_status_code rumbel_sc_cq_destroy(rumbel_sc_cq* cq, UINT64 scratch, BOOLEAN post_sq);
rumbel_status_code rumbel_sc_cq_modify(rumbel_sc_cq* cq, rumbel_modify_cq_info* info, UINT64 scratch, BOOLEAN post_sq);
rumbel_status_code rumbel_sc_send_lsmm(rumbel_sc_qp* qp, void* lsmm_buf, UINT32 size, UINT32 stag);
rumbel_status_code rumbel_sc_send_lsmm_nostag(rumbel_sc_qp* qp, void* lsmm_buf, UINT32 size);
rumbel_status_code rumbel_sc_send_rtt(rumbel_sc_qp* qp, BOOLEAN read);

// ---- steering tags and memory regions (rumbel_ctrl_mr.cpp) ---------------------------------
rumbel_status_code rumbel_sc_alloc_stag(rumbel_sc_dev* dev, rumbel_allocate_stag_info* info, UINT64 scratch,
                                        BOOLEAN post_sq);
rumbel_status_code rumbel_sc_mr_reg_non_shared(rumbel_sc_dev* dev, rumbel_reg_ns_stag_info* info, UINT64 scratch,
                                               BOOLEAN post_sq);
rumbel_status_code rumbel_sc_mr_reg_shared(rumbel_sc_dev* dev, rumbel_register_shared_stag* info, UINT64 scratch,
                                           BOOLEAN post_sq);
rumbel_status_code rumbel_sc_dealloc_stag(rumbel_sc_dev* dev, rumbel_dealloc_stag_info* info, UINT64 scratch,
                                          BOOLEAN post_sq);
rumbel_status_code rumbel_sc_query_stag(rumbel_sc_dev* dev, UINT64 scratch, UINT32 stag_index, BOOLEAN post_sq);
rumbel_status_code rumbel_sc_mw_alloc(rumbel_sc_dev* dev, UINT64 scratch, UINT32 mw_stag_index, UINT16 pd_id,
                                      BOOLEAN post_sq);
rumbel_status_code rumbel_sc_mr_fast_register(rumbel_sc_qp* qp, rumbel_fast_reg_stag_info* info, BOOLEAN post_sq);

// ---- table and resource maintenance (rumbel_ctrl_misc.cpp) ---------------------------------
rumbel_status_code rumbel_sc_add_arp_cache_entry(rumbel_sc_cqp* cqp, rumbel_add_arp_cache_entry_info* info,
                                                 UINT64 scratch, BOOLEAN post_sq);
rumbel_status_code rumbel_sc_del_arp_cache_entry(rumbel_sc_cqp* cqp, UINT64 scratch, UINT16 arp_index, BOOLEAN post_sq);
rumbel_status_code rumbel_sc_query_arp_cache_entry(rumbel_sc_cqp* cqp, UINT64 scratch, UINT16 arp_index,
                                                   BOOLEAN post_sq);
rumbel_status_code rumbel_sc_manage_apbvt_entry(rumbel_sc_cqp* cqp, rumbel_apbvt_info* info, UINT64 scratch,
                                                BOOLEAN post_sq);
rumbel_status_code rumbel_sc_manage_qhash_table_entry(rumbel_sc_cqp* cqp, rumbel_qhash_table_info* info, UINT64 scratch,
                                                      BOOLEAN post_sq);
rumbel_status_code rumbel_sc_alloc_local_mac_ipaddr_entry(rumbel_sc_cqp* cqp, UINT64 scratch, BOOLEAN post_sq);
rumbel_status_code rumbel_sc_add_local_mac_ipaddr_entry(rumbel_sc_cqp* cqp, rumbel_local_mac_ipaddr_entry_info* info,
                                                        UINT64 scratch, BOOLEAN post_sq);
rumbel_status_code rumbel_sc_del_local_mac_ipaddr_entry(rumbel_sc_cqp* cqp, UINT64 scratch, UINT8 entry_idx,
                                                        UINT8 ignore_ref_count, BOOLEAN post_sq);
rumbel_status_code rumbel_sc_manage_push_page(rumbel_sc_cqp* cqp, rumbel_cqp_manage_push_page_info* info,
                                              UINT64 scratch, BOOLEAN post_sq);
rumbel_status_code rumbel_sc_manage_hmc_pm_func_table(rumbel_sc_cqp* cqp, UINT64 scratch, UINT8 vf_index,
                                                      BOOLEAN free_pm_fcn, BOOLEAN post_sq);
rumbel_status_code cqp_sds_wqe_fill(rumbel_sc_cqp* cqp, rumbel_update_sds_info* info, UINT64 scratch);
rumbel_status_code rumbel_update_pe_sds(rumbel_sc_dev* dev, rumbel_update_sds_info* info, UINT64 scratch);
rumbel_status_code rumbel_update_sds_noccq(rumbel_sc_dev* dev, rumbel_update_sds_info* info);

// ---- deferred commands (rumbel_ctrl_exec.cpp) ----------------------------------------------
rumbel_status_code rumbel_exec_cqp_cmd(rumbel_sc_dev* dev, cqp_commands_info* pcmdinfo);
rumbel_status_code rumbel_process_cqp_cmd(rumbel_sc_dev* dev, cqp_commands_info* pcmdinfo);
rumbel_status_code rumbel_process_bh(rumbel_sc_dev* dev);

// ---- statistics (rumbel_ctrl_stats.cpp) ----------------------------------------------------
rumbel_status_code rumbel_device_init_pestat(rumbel_dev_pestat* devstat);
void rumbel_hw_stat_init(rumbel_dev_pestat* devstat, UINT8 fcn_idx, rumbel_hw* hw, BOOLEAN is_pf);
void rumbel_hw_stat_read_32(rumbel_dev_pestat* devstat, rumbel_hw_stat_index_32b index, UINT64* value);
void rumbel_hw_stat_read_64(rumbel_dev_pestat* devstat, rumbel_hw_stat_index_64b index, UINT64* value);
void rumbel_hw_stat_read_all(rumbel_dev_pestat* devstat, rumbel_dev_hw_stats* stat_values);
void rumbel_hw_stat_refresh_all(rumbel_dev_pestat* devstat);
