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
// Neither multicast nor all zero.
BOOLEAN plimsk_unicast_address(const UINT8* mac);
BOOLEAN plimsk_multicast_address(const UINT8* mac);
// A message through a mailbox's enqueue (PLIMSK_NOT_IMPLEMENTED when the
// mailbox has none).
INT32 plimsk_mbx_send(plimsk_hw* hw, plimsk_mbx_info* mbx, const UINT32* msg);
// Whether the host interface is ready for traffic; on the way it lets the
// mailbox move its data and asks for a port map while none is assigned.
INT32 plimsk_get_host_state_generic(plimsk_hw* hw, BOOLEAN* host_ready);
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
void plimsk_iov_reset_lport_pf(plimsk_hw* hw, plimsk_vf_info* vf_info);
// A VF's VLAN as the PF allows it: 0 takes the PF's VLAN or else the
// switch's; another one is refused (-2) while a PF VLAN is set. Bit 15
// (remove) is kept.
INT32 plimsk_iov_select_vid(const plimsk_vf_info* vf_info, UINT16 vid);
// The multicast mode a VF asked for, cut to one it may use.
UINT8 plimsk_iov_supported_xcast_mode_pf(const plimsk_vf_info* vf_info, UINT8 mode);

// ---- the physical function's messages ----------------------------------------------------------
// To the switch manager: multicast mode, forwarding (address and VLAN of
// a logical port), port state, the port-map request.
INT32 plimsk_get_host_state_pf(plimsk_hw* hw, BOOLEAN* host_ready);
INT32 plimsk_request_lport_map_pf(plimsk_hw* hw);
INT32 plimsk_update_xcast_mode_pf(plimsk_hw* hw, UINT16 glort, UINT8 mode);
INT32 plimsk_update_xc_addr_pf(plimsk_hw* hw, UINT16 glort, const UINT8* mac, UINT16 vid, BOOLEAN add, UINT8 flags);
INT32 plimsk_update_uc_addr_pf(plimsk_hw* hw, UINT16 glort, const UINT8* mac, UINT16 vid, BOOLEAN add, UINT8 flags);
INT32 plimsk_update_mc_addr_pf(plimsk_hw* hw, UINT16 glort, const UINT8* mac, UINT16 vid, BOOLEAN add);
INT32 plimsk_update_lport_state_pf(plimsk_hw* hw, UINT16 glort, UINT16 count, BOOLEAN enable);
// The switch manager's answers.
INT32 plimsk_msg_lport_map_pf(plimsk_hw* hw, UINT32** results, plimsk_mbx_info* mbx);
INT32 plimsk_msg_update_pvid_pf(plimsk_hw* hw, UINT32** results, plimsk_mbx_info* mbx);
INT32 plimsk_msg_err_pf(plimsk_hw* hw, UINT32** results, plimsk_mbx_info* mbx);
// A VF's requests, on its mailbox (the first member of its plimsk_vf_info).
INT32 plimsk_iov_msg_msix_pf(plimsk_hw* hw, UINT32** results, plimsk_mbx_info* mbx);
INT32 plimsk_iov_msg_mac_vlan_pf(plimsk_hw* hw, UINT32** results, plimsk_mbx_info* mbx);
INT32 plimsk_iov_msg_lport_state_pf(plimsk_hw* hw, UINT32** results, plimsk_mbx_info* mbx);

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

// ---- the virtual function's messages -----------------------------------------------------------
// To the PF: VLAN, unicast and multicast addresses, multicast mode, port
// state, interrupt vectors.
INT32 plimsk_update_vlan_vf(plimsk_hw* hw, UINT32 vid, UINT8 vsi, BOOLEAN set);
INT32 plimsk_update_uc_addr_vf(plimsk_hw* hw, UINT16 glort, const UINT8* mac, UINT16 vid, BOOLEAN add, UINT8 flags);
INT32 plimsk_update_mc_addr_vf(plimsk_hw* hw, UINT16 glort, const UINT8* mac, UINT16 vid, BOOLEAN add);
INT32 plimsk_update_xcast_mode_vf(plimsk_hw* hw, UINT16 glort, UINT8 mode);
void plimsk_update_int_moderator_vf(plimsk_hw* hw);
INT32 plimsk_update_lport_state_vf(plimsk_hw* hw, UINT16 glort, UINT16 count, BOOLEAN enable);
// The PF's messages.
INT32 plimsk_msg_lport_state_vf(plimsk_hw* hw, UINT32** results, plimsk_mbx_info* mbx);
INT32 plimsk_msg_mac_vlan_vf(plimsk_hw* hw, UINT32** results, plimsk_mbx_info* mbx);
