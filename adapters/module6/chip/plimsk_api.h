// The switch chip layer's operations: the wrappers over the MAC operation
// table, the common operations both functions share, and the PF and VF
// tables' routines.
#pragma once

#include "plimsk_type.h"

// ---- register and configuration access through the adapter ----------------------------
UINT32 plimsk_read_reg(plimsk_hw* hw, UINT32 reg);
void plimsk_write_reg(plimsk_hw* hw, UINT32 reg, UINT32 value);
void plimsk_write_flush(plimsk_hw* hw);
UINT16 plimsk_read_pci_cfg_word(plimsk_hw* hw, UINT32 offset);
void plimsk_udelay(UINT32 microseconds);

// ---- wrappers --------------------------------------------------------------------------------
INT32 plimsk_set_mac_type(plimsk_hw* hw);
INT32 plimsk_init_shared_code(plimsk_hw* hw);
INT32 plimsk_reset_hw(plimsk_hw* hw);
INT32 plimsk_init_hw(plimsk_hw* hw);
INT32 plimsk_start_hw(plimsk_hw* hw);
INT32 plimsk_stop_hw(plimsk_hw* hw);
INT32 plimsk_get_bus_info(plimsk_hw* hw);
INT32 plimsk_read_mac_addr(plimsk_hw* hw);
INT32 plimsk_update_vlan(plimsk_hw* hw, UINT32 vid, UINT8 vsi, BOOLEAN set);
INT32 plimsk_update_uc_addr(plimsk_hw* hw, UINT16 lport, const UINT8* mac, UINT16 vid, BOOLEAN add, UINT8 flags);
INT32 plimsk_update_mc_addr(plimsk_hw* hw, UINT16 lport, const UINT8* mac, UINT16 vid, BOOLEAN add);
INT32 plimsk_configure_dglort_map(plimsk_hw* hw, plimsk_dglort_cfg* dglort);
INT32 plimsk_get_fault(plimsk_hw* hw, int type, plimsk_fault* fault);
BOOLEAN plimsk_is_slot_appropriate(plimsk_hw* hw);
void plimsk_update_hw_stats(plimsk_hw* hw, plimsk_hw_stats* stats);
void plimsk_rebind_hw_stats(plimsk_hw* hw, plimsk_hw_stats* stats);
void plimsk_set_dma_mask(plimsk_hw* hw, UINT64 mask);

// ---- common operations ----------------------------------------------------------------------
// The register pair a VF's address is kept in while its first queue has no
// ring: low = bytes 3, 4, 5 in bits 24-31, 16-23, 8-15; high = 0xFF << 24
// and bytes 0, 1, 2; both 0 for a multicast or all-zero address.
void plimsk_mac_encoding(const UINT8* mac, UINT32* low, UINT32* high);
INT32 plimsk_init_ops_generic(plimsk_hw* hw);
INT32 plimsk_start_hw_generic(plimsk_hw* hw);
INT32 plimsk_stop_hw_generic(plimsk_hw* hw);
INT32 plimsk_disable_queues_generic(plimsk_hw* hw, UINT16 count);
INT32 plimsk_get_bus_info_generic(plimsk_hw* hw);
UINT16 plimsk_get_pcie_msix_count_generic(plimsk_hw* hw);
void plimsk_update_hw_base_48b(plimsk_hw_stat* stat, UINT64 delta);
UINT64 plimsk_read_hw_stats_48b(plimsk_hw* hw, UINT32 reg, plimsk_hw_stat* stat);
UINT32 plimsk_read_hw_stats_32b(plimsk_hw* hw, UINT32 reg, plimsk_hw_stat* stat);
void plimsk_update_hw_stats_tx_q(plimsk_hw* hw, plimsk_hw_stats_q* q, UINT32 idx);
void plimsk_update_hw_stats_rx_q(plimsk_hw* hw, plimsk_hw_stats_q* q, UINT32 idx);
void plimsk_update_hw_stats_q(plimsk_hw* hw, plimsk_hw_stats_q* q, UINT32 idx, UINT32 count);
void plimsk_unbind_hw_stats_q(plimsk_hw_stats_q* q, UINT32 idx, UINT32 count);

// ---- the physical function ------------------------------------------------------------------
INT32 plimsk_init_ops_pf(plimsk_hw* hw);
INT32 plimsk_reset_hw_pf(plimsk_hw* hw);
INT32 plimsk_init_hw_pf(plimsk_hw* hw);
INT32 plimsk_read_mac_addr_pf(plimsk_hw* hw);
void plimsk_update_hw_stats_pf(plimsk_hw* hw, plimsk_hw_stats* stats);
void plimsk_rebind_hw_stats_pf(plimsk_hw* hw, plimsk_hw_stats* stats);
BOOLEAN plimsk_is_slot_appropriate_pf(plimsk_hw* hw);
void plimsk_set_dma_mask_pf(plimsk_hw* hw, UINT64 mask);
INT32 plimsk_get_fault_pf(plimsk_hw* hw, int type, plimsk_fault* fault);
BOOLEAN plimsk_glort_valid_pf(plimsk_hw* hw, UINT16 glort);
BOOLEAN plimsk_is_ari_hierarchy_pf(plimsk_hw* hw);
INT32 plimsk_update_vlan_pf(plimsk_hw* hw, UINT32 vid, UINT8 vsi, BOOLEAN set);
INT32 plimsk_iov_configure_tc_pf(plimsk_hw* hw, UINT16 vf, int rate);
void plimsk_update_int_moderator_pf(plimsk_hw* hw);
INT32 plimsk_configure_dglort_map_pf(plimsk_hw* hw, plimsk_dglort_cfg* dglort);
INT32 plimsk_iov_assign_resources_pf(plimsk_hw* hw, UINT16 num_vfs, UINT16 num_pools);
INT32 plimsk_iov_assign_int_moderator_pf(plimsk_hw* hw, UINT16 vf);
INT32 plimsk_iov_assign_default_mac_vlan_pf(plimsk_hw* hw, plimsk_vf_info* vf_info);
INT32 plimsk_iov_reset_resources_pf(plimsk_hw* hw, plimsk_vf_info* vf_info);
INT32 plimsk_iov_set_lport_pf(plimsk_hw* hw, plimsk_vf_info* vf_info, UINT16 lport_idx, UINT8 flags);
void plimsk_iov_update_stats_pf(plimsk_hw* hw, plimsk_hw_stats_q* q, UINT16 vf);

// ---- the virtual function -------------------------------------------------------------------
INT32 plimsk_init_ops_vf(plimsk_hw* hw);
INT32 plimsk_reset_hw_vf(plimsk_hw* hw);
INT32 plimsk_stop_hw_vf(plimsk_hw* hw);
INT32 plimsk_init_hw_vf(plimsk_hw* hw);
INT32 plimsk_read_mac_addr_vf(plimsk_hw* hw);
void plimsk_update_hw_stats_vf(plimsk_hw* hw, plimsk_hw_stats* stats);
void plimsk_rebind_hw_stats_vf(plimsk_hw* hw, plimsk_hw_stats* stats);
BOOLEAN plimsk_is_slot_appropriate_vf(plimsk_hw* hw);
INT32 plimsk_configure_dglort_map_vf(plimsk_hw* hw, plimsk_dglort_cfg* dglort);
