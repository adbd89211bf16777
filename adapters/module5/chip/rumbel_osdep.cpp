// The RDMA engine's environment over the 40-gigabit chip layer's services,
// and its register access through the access core.
#include "rumbel_osdep.h"

#include <cstdarg>
#include <cstdio>

#include "core/device_i.h"
#include "rumbel_ctrl.h"
#include "rumbel_type.h"
#include "zantor_type.h"

namespace rumbel_osdep {

// The chip layer's record: the interface record behind the library adapter
// starts with it.
zantor_hw* ChipRecord(rumbel_hw* hw) {
    // A null hw or back gives a null record, which the four memory functions below hand on to the
    // chip layer unchanged.
    if (hw == nullptr || hw->back == nullptr)
        return nullptr;
    return static_cast<zantor_hw*>(static_cast<HUX_ADAPTER_HANDLE>(hw->back)->AdapterInterface);
}

// Only success and lack of memory keep their meaning; every other chip status becomes
// RUMBEL_ERR_PARAM, so a caller cannot tell those apart.
rumbel_status_code FromChip(zantor_status_code status) {
    switch (status) {
    case ZANTOR_SUCCESS:
        return RUMBEL_SUCCESS;
    case ZANTOR_ERR_NO_MEMORY:
        return RUMBEL_ERR_NO_MEMORY;
    default:
        return RUMBEL_ERR_PARAM;
    }
}

} // namespace rumbel_osdep

// Unlike ChipRecord, this follows dev->hw->back with no null test, so both links must be set
// before the first register access.
UINT32 rumbel_rd32(const rumbel_sc_dev* dev, UINT32 reg) {
    return _HuxReadMacReg(static_cast<HUX_ADAPTER_HANDLE>(dev->hw->back), reg);
}

void rumbel_wr32(const rumbel_sc_dev* dev, UINT32 reg, UINT32 value) {
    (void)HuxWriteMacRegister32(static_cast<HUX_ADAPTER_HANDLE>(dev->hw->back), reg, value);
}

void rumbel_list_init_head(zantor_list_item* head) {
    head->next = head;
    head->prev = head;
}

BOOLEAN rumbel_list_is_empty(const zantor_list_item* head) { return head->next == head; }

// No special case for an empty list: there last is the head itself, so the two final stores set
// head->next and head->prev to the entry.
void rumbel_list_add_tail(zantor_list_item* head, zantor_list_item* entry) {
    zantor_list_item* last = head->prev;
    entry->next = head;
    entry->prev = last;
    last->next = entry;
    head->prev = entry;
}

// Null links mark an entry as being on no list, so deleting it twice changes nothing. Never pass
// the head: with its links cleared, rumbel_list_is_empty would return false.
void rumbel_list_delete_entry(zantor_list_item* entry) {
    if (entry->next != nullptr && entry->prev != nullptr) {
        entry->prev->next = entry->next;
        entry->next->prev = entry->prev;
    }
    entry->next = nullptr;
    entry->prev = nullptr;
}

// With rumbel_list_add_tail this gives first-in, first-out order. The entry is only unlinked, and
// its memory stays with whoever owns it.
zantor_list_item* rumbel_remove_head(zantor_list_item* head) {
    if (rumbel_list_is_empty(head))
        return nullptr;
    zantor_list_item* first = head->next;
    rumbel_list_delete_entry(first);
    return first;
}

void rumbel_debug_print(rumbel_sc_dev*, UINT32, const char* format, ...) {
    // The finished text is later printed as an argument to "%s", so a percent sign in it is not
    // read as a format again.
    char line[512];
    va_list arguments;
    va_start(arguments, format);
    (void)vsnprintf(line, sizeof(line), format, arguments);
    va_end(arguments);
    (void)HuxMaskedDebugPrint(0x40u, "%s", line);
}

rumbel_status_code rumbel_allocate_virt_mem(rumbel_hw* hw, zantor_virt_mem* mem, UINT32 size) {
    return rumbel_osdep::FromChip(zantor_allocate_virt_mem(rumbel_osdep::ChipRecord(hw), mem, size));
}

rumbel_status_code rumbel_free_virt_mem(rumbel_hw* hw, zantor_virt_mem* mem) {
    return rumbel_osdep::FromChip(zantor_free_virt_mem(rumbel_osdep::ChipRecord(hw), mem));
}

rumbel_status_code rumbel_allocate_dma_mem(rumbel_hw* hw, zantor_dma_mem* mem, UINT64 size, UINT32 alignment) {
    // Every DMA request carries the same memory type, whatever the buffer is for; only size and
    // alignment vary.
    return rumbel_osdep::FromChip(
        zantor_allocate_dma_mem(rumbel_osdep::ChipRecord(hw), mem, zantor_mem_arq_buf, size, alignment));
}

rumbel_status_code rumbel_free_dma_mem(rumbel_hw* hw, zantor_dma_mem* mem) {
    return rumbel_osdep::FromChip(zantor_free_dma_mem(rumbel_osdep::ChipRecord(hw), mem));
}

// These hooks ignore their arguments, so success here does not mean that a buffer or info record
// was filled in.
rumbel_status_code rumbel_cqp_sds_cmd(rumbel_sc_dev*, rumbel_update_sds_info*) { return RUMBEL_SUCCESS; }
rumbel_status_code rumbel_cqp_query_fpm_values_cmd(rumbel_sc_dev*, zantor_dma_mem*, UINT8) { return RUMBEL_SUCCESS; }
rumbel_status_code rumbel_cqp_commit_fpm_values_cmd(rumbel_sc_dev*, zantor_dma_mem*, UINT8) { return RUMBEL_SUCCESS; }
rumbel_status_code rumbel_alloc_query_fpm_buf(rumbel_sc_dev*, zantor_dma_mem*) { return RUMBEL_SUCCESS; }
rumbel_status_code rumbel_cqp_manage_vf_pble_bp(rumbel_sc_dev*, rumbel_manage_vf_pble_info*) { return RUMBEL_SUCCESS; }
rumbel_status_code rumbel_vf_wait_vchnl_resp(rumbel_sc_dev*) { return RUMBEL_SUCCESS; }
rumbel_status_code rumbel_cqp_manage_hmc_fcn_cmd(rumbel_sc_dev*, rumbel_hmc_fcn_info*) { return RUMBEL_SUCCESS; }
void rumbel_cqp_spawn_worker(rumbel_sc_dev*, rumbel_virtchnl_work_info*, UINT32) {}
