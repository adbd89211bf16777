// The RDMA engine's environment: the list of the deferred control commands,
// the engine's debug print, host and DMA memory through the 40-gigabit chip
// layer's services, and the hooks through which a full driver would send
// control commands from a deferred context, wait for virtual-channel
// answers or start workers. This library runs on one thread and sends
// nothing from a deferred context, so every hook is a fixed answer.
#pragma once

#include "rumbel_status.h"
#include "zantor_osdep.h"

struct rumbel_sc_dev;
struct rumbel_hw;
struct rumbel_update_sds_info;
struct rumbel_hmc_fcn_info;
struct rumbel_manage_vf_pble_info;
struct rumbel_virtchnl_work_info;

// ---- the command list -----------------------------------------------------------------
// A circular doubly linked list with a sentinel head: an empty head points
// at itself both ways.
struct zantor_list_item {
    zantor_list_item* next;
    zantor_list_item* prev;
};

void rumbel_list_init_head(zantor_list_item* head);
BOOLEAN rumbel_list_is_empty(const zantor_list_item* head);
void rumbel_list_add_tail(zantor_list_item* head, zantor_list_item* entry);
// Unlinks the entry and clears its links (it can be added again).
void rumbel_list_delete_entry(zantor_list_item* entry);
// The first entry, unlinked; nullptr for an empty list.
zantor_list_item* rumbel_remove_head(zantor_list_item* head);

// ---- the debug print ----------------------------------------------------------------------
enum rumbel_debug_mask : UINT32 {
    RUMBEL_DEBUG_NONE = 0,
    RUMBEL_DEBUG_ERR = 1,
    RUMBEL_DEBUG_INIT = 2,
    RUMBEL_DEBUG_DEV = 4,
    RUMBEL_DEBUG_CM = 8,
    RUMBEL_DEBUG_VERBS = 16,
    RUMBEL_DEBUG_PUDA = 32,
    RUMBEL_DEBUG_ILQ = 64,
    RUMBEL_DEBUG_IEQ = 128,
    RUMBEL_DEBUG_QP = 256,
    RUMBEL_DEBUG_CQ = 512,
    RUMBEL_DEBUG_MR = 1024,
    RUMBEL_DEBUG_PBLE = 2048,
    RUMBEL_DEBUG_WQE = 4096,
    RUMBEL_DEBUG_AEQ = 8192,
    RUMBEL_DEBUG_CQP = 16384,
    RUMBEL_DEBUG_HMC = 32768,
    RUMBEL_DEBUG_USER = 65536,
    RUMBEL_DEBUG_VIRT = 131072,
    RUMBEL_DEBUG_DCB = 262144,
    RUMBEL_DEBUG_CQE = 8388608,
    RUMBEL_DEBUG_ALL = 0xFFFFFFFFu,
};

// The line formatted into 512 bytes (at most 511 characters kept) and
// printed through the core's debug print with mask 0x40; the engine's mask
// and the record's debug_mask are not consulted. Nothing is formatted while
// 0x40 is off.
void rumbel_debug_print(rumbel_sc_dev* dev, UINT32 mask, const char* format, ...) __attribute__((format(printf, 3, 4)));
#define rumbel_debug(dev, mask, ...)                                                                                   \
    (_HuxDebugMaskActive(0x40u) ? rumbel_debug_print((dev), (mask), __VA_ARGS__) : (void)0)
// Dumps of work entries, contexts and buffers: not printed.
inline void rumbel_debug_buf(rumbel_sc_dev*, UINT32, const char*, const UINT64*, UINT32) {}

// ---- memory -----------------------------------------------------------------------------
// Through the chip layer's record, found behind the library adapter in
// hw->back (its interface record starts with that record).
rumbel_status_code rumbel_allocate_virt_mem(rumbel_hw* hw, zantor_virt_mem* mem, UINT32 size);
rumbel_status_code rumbel_free_virt_mem(rumbel_hw* hw, zantor_virt_mem* mem);
rumbel_status_code rumbel_allocate_dma_mem(rumbel_hw* hw, zantor_dma_mem* mem, UINT64 size, UINT32 alignment);
rumbel_status_code rumbel_free_dma_mem(rumbel_hw* hw, zantor_dma_mem* mem);

// Engine memory (rings, contexts, buffers) through the kernel-memory copies,
// 8 bytes at a time.
inline void rumbel_set_64bit_val(UINT64* entry, UINT32 byte_offset, UINT64 value) {
    (void)HuxUtoKMemcpy(reinterpret_cast<UINT8*>(entry) + byte_offset, &value, sizeof(value));
}
inline UINT64 rumbel_get_64bit_val(const UINT64* entry, UINT32 byte_offset) {
    UINT64 value = 0;
    (void)HuxKtoUMemcpy(&value, reinterpret_cast<const UINT8*>(entry) + byte_offset, sizeof(value));
    return value;
}

// ---- hooks ------------------------------------------------------------------------------
// Segment-descriptor programming once the control completion queue exists:
// sends nothing.
rumbel_status_code rumbel_cqp_sds_cmd(rumbel_sc_dev* dev, rumbel_update_sds_info* info);
// A virtual function's FPM query and commit: nothing done.
rumbel_status_code rumbel_cqp_query_fpm_values_cmd(rumbel_sc_dev* dev, zantor_dma_mem* values_mem, UINT8 hmc_fn_id);
rumbel_status_code rumbel_cqp_commit_fpm_values_cmd(rumbel_sc_dev* dev, zantor_dma_mem* values_mem, UINT8 hmc_fn_id);
// A virtual function's query buffer: nothing allocated.
rumbel_status_code rumbel_alloc_query_fpm_buf(rumbel_sc_dev* dev, zantor_dma_mem* mem);
// A virtual function's page-list backing: not sent.
rumbel_status_code rumbel_cqp_manage_vf_pble_bp(rumbel_sc_dev* dev, rumbel_manage_vf_pble_info* info);
// The wait for a virtual-channel answer: returns at once.
rumbel_status_code rumbel_vf_wait_vchnl_resp(rumbel_sc_dev* dev);
// An HMC-function request for a virtual function: not sent, the callback
// never called.
rumbel_status_code rumbel_cqp_manage_hmc_fcn_cmd(rumbel_sc_dev* dev, rumbel_hmc_fcn_info* info);
// A worker for a virtual function's message: not started.
void rumbel_cqp_spawn_worker(rumbel_sc_dev* dev, rumbel_virtchnl_work_info* work, UINT32 iw_vf_idx);
