// The MAC operations shared by every 10-gigabit generation: start and stop,
// bus information and master disable, counters, receive control, packet
// buffers, receive addresses and pools, multicast and VLAN filters,
// anti-spoofing, the MAC link check, multispeed fibre, flow control and
// LEDs.
#pragma once

#include "quorin_type.h"

// ---- life cycle -------------------------------------------------------------------
INT32 quorin_init_hw_generic(quorin_hw* hw);
INT32 quorin_start_hw_generic(quorin_hw* hw);
INT32 quorin_start_hw_gen2(quorin_hw* hw);
void quorin_enable_relaxed_ordering_gen2(quorin_hw* hw);
INT32 quorin_stop_adapter_generic(quorin_hw* hw);
INT32 quorin_disable_pcie_master(quorin_hw* hw);
// Unlike its INT32 neighbours, this returns an unsigned count rather than a status, so its result
// must not be tested as an error code.
UINT32 quorin_pcie_timeout_poll(quorin_hw* hw);
void quorin_clear_tx_pending(quorin_hw* hw);
INT32 quorin_clear_hw_cntrs_generic(quorin_hw* hw);
// The UINT16 result has no separate status, so a caller cannot tell a failed read from a genuine
// count by the return type alone.
UINT16 quorin_get_pcie_msix_count_generic(quorin_hw* hw);

// ---- bus ---------------------------------------------------------------------------
INT32 quorin_get_bus_info_generic(quorin_hw* hw);
// The caller passes the 16-bit link status word in, so decoding is kept apart from the way the
// word was obtained.
void quorin_set_pci_config_data_generic(quorin_hw* hw, UINT16 link_status);
void quorin_set_lan_id_multi_port_pcie(quorin_hw* hw);

// ---- receive control -----------------------------------------------------------------
INT32 quorin_enable_rx_dma_generic(quorin_hw* hw, UINT32 regval);
void quorin_enable_rx_generic(quorin_hw* hw);
void quorin_disable_rx_generic(quorin_hw* hw);
INT32 quorin_enable_sec_rx_path_generic(quorin_hw* hw);
INT32 quorin_disable_sec_rx_path_generic(quorin_hw* hw);
// strategy is a plain int meant to take one of the QUORIN_PBA_STRATEGY values below; the compiler
// will not reject other numbers.
void quorin_set_rxpba_generic(quorin_hw* hw, int num_pb, UINT32 headroom, int strategy);
// map is written through a bare pointer with no length, so the caller must own an array large
// enough for the whole mapping.
void quorin_dcb_get_rtrup2tc_generic(quorin_hw* hw, UINT8* map);
INT32 prot_autoc_read_generic(quorin_hw* hw, BOOLEAN* locked, UINT32* reg_val);
// locked goes by value here but by pointer in prot_autoc_read_generic: keep the flag the read
// filled in and hand it back unchanged with the modified register value, so that both halves agree
// on who holds the lock.
INT32 prot_autoc_write_generic(quorin_hw* hw, UINT32 reg_val, BOOLEAN locked);

// Packet-buffer sizing strategies of quorin_set_rxpba_generic.
constexpr int QUORIN_PBA_STRATEGY_EQUAL = 0;
constexpr int QUORIN_PBA_STRATEGY_WEIGHTED = 1;

// ---- receive addresses -----------------------------------------------------------
INT32 quorin_get_mac_addr_generic(quorin_hw* hw, UINT8* mac_addr);
// No quorin_hw is passed, so the verdict rests on the address bytes alone; a MAC address is six
// bytes and no length is given.
INT32 quorin_validate_mac_addr(const UINT8* mac_addr);
INT32 quorin_set_rar_generic(quorin_hw* hw, UINT32 index, UINT8* addr, UINT32 vmdq, UINT32 enable_addr);
INT32 quorin_clear_rar_generic(quorin_hw* hw, UINT32 index);
INT32 quorin_init_rx_addrs_generic(quorin_hw* hw);
void quorin_add_uc_addr(quorin_hw* hw, UINT8* addr, UINT32 vmdq);
// The list is walked through the next callback, so its layout is the caller's choice and
// addr_count says how many addresses to take.
INT32 quorin_update_uc_addr_list_generic(quorin_hw* hw, UINT8* addr_list, UINT32 addr_count, quorin_mc_addr_itr next);
INT32 quorin_insert_mac_addr_generic(quorin_hw* hw, UINT8* addr, UINT32 vmdq);
// rar comes before vmdq and both are UINT32, so swapped arguments compile silently;
// quorin_clear_vmdq_generic uses the same order.
INT32 quorin_set_vmdq_generic(quorin_hw* hw, UINT32 rar, UINT32 vmdq);
// Without a rar parameter, the receive address entry has to come from state reached through hw.
INT32 quorin_set_vmdq_san_mac_generic(quorin_hw* hw, UINT32 vmdq);
INT32 quorin_clear_vmdq_generic(quorin_hw* hw, UINT32 rar, UINT32 vmdq);

// ---- multicast ----------------------------------------------------------------------
UINT32 quorin_mta_vector(quorin_hw* hw, const UINT8* mc_addr);
void quorin_set_mta(quorin_hw* hw, const UINT8* mc_addr);
INT32 quorin_update_mc_addr_list_generic(quorin_hw* hw, UINT8* mc_addr_list, UINT32 mc_addr_count,
                                         quorin_mc_addr_itr next, BOOLEAN clear);
INT32 quorin_enable_mc_generic(quorin_hw* hw);
INT32 quorin_disable_mc_generic(quorin_hw* hw);

// ---- VLAN filters --------------------------------------------------------------------
INT32 quorin_clear_vfta_generic(quorin_hw* hw);
INT32 quorin_set_vfta_generic(quorin_hw* hw, UINT32 vlan, UINT32 vind, BOOLEAN vlan_on, BOOLEAN vlvf_bypass);
// vfta_delta is a pointer, so the call can change the caller's copy, while vfta is by value and
// stays as it was.
INT32 quorin_set_vlvf_generic(quorin_hw* hw, UINT32 vlan, UINT32 vind, BOOLEAN vlan_on, UINT32* vfta_delta, UINT32 vfta,
                              BOOLEAN vlvf_bypass);
// The signed result leaves room for a negative error beside a slot index, so check it before using
// it as an index.
INT32 quorin_find_vlvf_slot(quorin_hw* hw, UINT32 vlan, BOOLEAN vlvf_bypass);
INT32 quorin_init_uta_tables_generic(quorin_hw* hw);
void quorin_set_mac_anti_spoofing(quorin_hw* hw, BOOLEAN enable, int vf);
void quorin_set_vlan_anti_spoofing(quorin_hw* hw, BOOLEAN enable, int vf);

// ---- link --------------------------------------------------------------------------
INT32 quorin_check_mac_link_generic(quorin_hw* hw, quorin_link_speed* speed, BOOLEAN* link_up,
                                    BOOLEAN link_up_wait_to_complete);
INT32 quorin_setup_mac_link_multispeed_fiber(quorin_hw* hw, quorin_link_speed speed, BOOLEAN autoneg_wait_to_complete);
void quorin_set_soft_rate_select_speed(quorin_hw* hw, quorin_link_speed speed);

// ---- flow control -------------------------------------------------------------------
INT32 quorin_setup_fc_generic(quorin_hw* hw);
INT32 quorin_fc_enable_generic(quorin_hw* hw);
// With no return value, the outcome can only reach the caller through hw, whereas the three
// media-specific variants below return a status.
void quorin_fc_autoneg(quorin_hw* hw);
INT32 quorin_fc_autoneg_fiber(quorin_hw* hw);
INT32 quorin_fc_autoneg_backplane(quorin_hw* hw);
INT32 quorin_fc_autoneg_copper(quorin_hw* hw);
// Each side has its own masks because pause bits sit in different places per medium: copper
// advertises symmetric pause in 0x400 and asymmetric in 0x800, while 1000BASE-X uses 0x80 and
// 0x100. All six values are UINT32, so argument order matters.
INT32 quorin_negotiate_fc(quorin_hw* hw, UINT32 adv_reg, UINT32 lp_reg, UINT32 adv_sym, UINT32 adv_asm, UINT32 lp_sym,
                          UINT32 lp_asm);
BOOLEAN quorin_device_supports_autoneg_fc(quorin_hw* hw);

// ---- LEDs ------------------------------------------------------------------------------
INT32 quorin_led_on_generic(quorin_hw* hw, UINT32 index);
INT32 quorin_led_off_generic(quorin_hw* hw, UINT32 index);
INT32 quorin_blink_led_start_generic(quorin_hw* hw, UINT32 index);
INT32 quorin_blink_led_stop_generic(quorin_hw* hw, UINT32 index);
