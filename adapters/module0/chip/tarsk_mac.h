// Generic MAC operations of the gigabit chip layer: the defaults of the MAC
// operation table and the building blocks the families install.
#pragma once

#include "tarsk_hw.h"

// Declares the building blocks of a family's MAC operation table, which all work on the one struct
// tarsk_hw they are given. The link functions call each other partly directly and partly through
// hw->mac.ops and hw->phy.ops, so a replacement installed there takes part in the generic
// sequence. Link set-up settles hw->fc.current_mode first, the physical set-up then advertises it,
// and the step after link-up resolves it against the partner. The link functions return 0 on
// success and otherwise a negative TARSK_ERR code or the code of the callee that failed.
void tarsk_init_mac_ops_generic(struct tarsk_hw* hw);

// Null operations: the trace line only.
void tarsk_null_mac_addr(struct tarsk_hw* hw, UINT8* addr);
INT32 tarsk_null_set_obff_timer(struct tarsk_hw* hw, UINT32 interval);
int tarsk_null_rar_set(struct tarsk_hw* hw, UINT8* addr, UINT32 index);
void tarsk_null_write_vfta(struct tarsk_hw* hw, UINT32 offset, UINT32 value);
void tarsk_null_update_mc(struct tarsk_hw* hw, UINT8* addresses, UINT32 count);
BOOLEAN tarsk_null_mng_mode(struct tarsk_hw* hw);
INT32 tarsk_null_link_info(struct tarsk_hw* hw, UINT16* speed, UINT16* duplex);
void tarsk_null_mac_generic(struct tarsk_hw* hw);
INT32 tarsk_null_ops_generic(struct tarsk_hw* hw);

// LAN id and bus information.
void tarsk_set_lan_id_single_port(struct tarsk_hw* hw);
void tarsk_set_lan_id_multi_port_pcie(struct tarsk_hw* hw);
void tarsk_set_lan_id_multi_port_pci(struct tarsk_hw* hw);
INT32 tarsk_get_bus_info_pci_generic(struct tarsk_hw* hw);
INT32 tarsk_get_bus_info_pcie_generic(struct tarsk_hw* hw);
void tarsk_pcix_mmrbc_workaround_generic(struct tarsk_hw* hw);

// Station and receive addresses, multicast and VLAN tables, counters.
void tarsk_get_mac_addr_generic(struct tarsk_hw* hw, UINT8* addr);
int tarsk_rar_set_generic(struct tarsk_hw* hw, UINT8* addr, UINT32 index);
void tarsk_init_rx_addrs_generic(struct tarsk_hw* hw, UINT16 rar_count);
INT32 tarsk_check_alt_mac_addr_generic(struct tarsk_hw* hw);
UINT32 tarsk_hash_mc_addr_generic(struct tarsk_hw* hw, UINT8* mc_addr);
void tarsk_update_mc_addr_list_generic(struct tarsk_hw* hw, UINT8* mc_addr_list, UINT32 mc_addr_count);
void tarsk_write_vfta_generic(struct tarsk_hw* hw, UINT32 offset, UINT32 value);
void tarsk_clear_vfta_generic(struct tarsk_hw* hw);
void tarsk_clear_hw_cntrs_base_generic(struct tarsk_hw* hw);
void tarsk_config_collision_dist_generic(struct tarsk_hw* hw);

// Speed and duplex, flow control, link.
INT32 tarsk_get_speed_and_duplex_copper_generic(struct tarsk_hw* hw, UINT16* speed, UINT16* duplex);
// Reports a fixed 1000 Mb/s full duplex, so the result says nothing about whether a link exists.
INT32 tarsk_get_speed_and_duplex_fiber_serdes_generic(struct tarsk_hw* hw, UINT16* speed, UINT16* duplex);
INT32 tarsk_set_default_fc_generic(struct tarsk_hw* hw);
// Works from hw->fc.current_mode, so that mode must be settled before the call.
INT32 tarsk_set_fc_watermarks_generic(struct tarsk_hw* hw);
// Also caches the written word in hw->mac.txcw, which the fibre and SerDes link checks need later.
INT32 tarsk_commit_fc_settings_generic(struct tarsk_hw* hw);
INT32 tarsk_force_mac_fc_generic(struct tarsk_hw* hw);
INT32 tarsk_setup_link_generic(struct tarsk_hw* hw);
INT32 tarsk_config_fc_after_link_up_generic(struct tarsk_hw* hw);
INT32 tarsk_check_for_copper_link_generic(struct tarsk_hw* hw);
INT32 tarsk_check_for_fiber_link_generic(struct tarsk_hw* hw);
INT32 tarsk_check_for_serdes_link_generic(struct tarsk_hw* hw);
INT32 tarsk_setup_fiber_serdes_link_generic(struct tarsk_hw* hw);
// Can block for about half a second when no link appears.
INT32 tarsk_poll_fiber_serdes_link_generic(struct tarsk_hw* hw);
// Changes hw->phy.mdix as well as returning an error when it rejects a setting.
INT32 tarsk_validate_mdi_setting_generic(struct tarsk_hw* hw);
INT32 tarsk_validate_mdi_setting_crossover_generic(struct tarsk_hw* hw);

// LEDs.
INT32 tarsk_valid_led_default_generic(struct tarsk_hw* hw, UINT16* data);
// Must run before the copper LED calls, because it fills the ledctl_mode1 and ledctl_mode2 values
// they write.
INT32 tarsk_id_led_init_generic(struct tarsk_hw* hw);
// Succeeds only while it is itself the installed setup_led operation.
INT32 tarsk_setup_led_generic(struct tarsk_hw* hw);
INT32 tarsk_cleanup_led_generic(struct tarsk_hw* hw);
INT32 tarsk_blink_led_generic(struct tarsk_hw* hw);
INT32 tarsk_led_on_generic(struct tarsk_hw* hw);
INT32 tarsk_led_off_generic(struct tarsk_hw* hw);

// Hardware semaphore, auto-read, PCI Express master, miscellany.
INT32 tarsk_get_hw_semaphore_generic(struct tarsk_hw* hw);
void tarsk_put_hw_semaphore_generic(struct tarsk_hw* hw);
INT32 tarsk_get_auto_rd_done_generic(struct tarsk_hw* hw);
INT32 tarsk_disable_pcie_master_generic(struct tarsk_hw* hw);
INT32 tarsk_enable_pcie_master_generic(struct tarsk_hw* hw);
void tarsk_set_pcie_no_snoop_generic(struct tarsk_hw* hw, UINT32 no_snoop);
INT32 tarsk_write_8bit_ctrl_reg_generic(struct tarsk_hw* hw, UINT32 reg, UINT32 offset, UINT8 data);
void tarsk_update_adaptive_generic(struct tarsk_hw* hw);
void tarsk_reset_adaptive_generic(struct tarsk_hw* hw);
void tarsk_stop_adapter(struct tarsk_hw* hw, BOOLEAN* stopped);
