// The 10-gigabit chip layer's entry: MAC-type selection, the shared-code
// set-up and the dispatchers through which every caller reaches the
// operation tables. A dispatcher passes its arguments unchanged to the slot
// and returns the slot's result; an empty slot gives the value named beside
// the dispatcher (mostly QUORIN_NOT_IMPLEMENTED).
#pragma once

#include "quorin_type.h"

// ---- register-offset tables ---------------------------------------------------------

extern const UINT32 quorin_mvals_base[QUORIN_MVALS_COUNT];
// Each MAC generation has its own copy of this table because some registers moved between
// generations. The tables share one index range, QUORIN_MVALS_COUNT, so a new index needs a value
// in every one of them. An entry left out of an initializer would silently become zero.
extern const UINT32 quorin_mvals_Pendrow[QUORIN_MVALS_COUNT];
extern const UINT32 quorin_mvals_Rastovel[QUORIN_MVALS_COUNT];
extern const UINT32 quorin_mvals_RastovelEM_x[QUORIN_MVALS_COUNT];
extern const UINT32 quorin_mvals_RastovelEM_a[QUORIN_MVALS_COUNT];

// One row of the device-id map: the PCI device id, its MAC type and its
// register-offset table.
struct quorin_device_map_row {
    UINT16 device_id;
    quorin_mac_type type;
    // Borrowed pointer to one of the constant tables above. A row that names the wrong table would
    // send register accesses to another generation's offsets, so it has to be kept in step with
    // the type field.
    const UINT32* mvals;
};
// The whole map (72 ids), for walking.
const quorin_device_map_row* quorin_device_map(UINT32* rows);

// ---- set-up -------------------------------------------------------------------------

INT32 quorin_init_shared_code(quorin_hw* hw);
// The type set here steers branches all through the generic routines: counter layout, MSI-X
// limits, receive loopback handling and anti-spoofing. It has to be settled before any of them
// runs.
INT32 quorin_set_mac_type(quorin_hw* hw);
// The operation slots must be filled before the life-cycle calls are made. Some generic code calls
// a slot directly, without a dispatcher's check for an empty one; the bus set-up does so with
// set_lan_id.
INT32 quorin_init_ops_generic(quorin_hw* hw);

// The generations' fill functions (their generations' headers:
// quorin_gesmaro.h, quorin_halbrine.h, quorin_pendrow.h, quorin_rastovel.h,
// quorin_vf.h).
INT32 quorin_init_ops_gesmaro(quorin_hw* hw);
INT32 quorin_init_ops_halbrine(quorin_hw* hw);
INT32 quorin_init_ops_Pendrow(quorin_hw* hw);
INT32 quorin_init_ops_Rastovel(quorin_hw* hw);
INT32 quorin_init_ops_RastovelEM_x(quorin_hw* hw);
INT32 quorin_init_ops_RastovelEM_a(quorin_hw* hw);
INT32 quorin_init_ops_vf(quorin_hw* hw);

// ---- MAC dispatchers ------------------------------------------------------------------

INT32 quorin_init_hw(quorin_hw* hw);
// The generic init runs this first and goes on to quorin_start_hw if the reset returned
// QUORIN_SUCCESS.
INT32 quorin_reset_hw(quorin_hw* hw);
// The generic start clears adapter_stopped as its last step, so after a failure the flag keeps the
// value it had before.
INT32 quorin_start_hw(quorin_hw* hw);
// The generic routine clears the counters by reading them and throws the values away. Statistics
// that are still wanted must be collected before this call.
INT32 quorin_clear_hw_cntrs(quorin_hw* hw);
void quorin_enable_relaxed_ordering(quorin_hw* hw);
quorin_media_type quorin_get_media_type(quorin_hw* hw);
UINT32 quorin_get_supported_physical_layer(quorin_hw* hw);
INT32 quorin_get_mac_addr(quorin_hw* hw, UINT8* mac_addr);
INT32 quorin_get_san_mac_addr(quorin_hw* hw, UINT8* san_mac_addr);
INT32 quorin_set_san_mac_addr(quorin_hw* hw, UINT8* san_mac_addr);
INT32 quorin_get_device_caps(quorin_hw* hw, UINT16* device_caps);
INT32 quorin_get_wwn_prefix(quorin_hw* hw, UINT16* wwnn_prefix, UINT16* wwpn_prefix);
INT32 quorin_get_fcoe_boot_status(quorin_hw* hw, UINT16* bs);
// The generic stop returns the result of the PCIe master disable. An error therefore means that
// bus transactions may still be pending, although the queues have already been told to flush.
INT32 quorin_stop_adapter(quorin_hw* hw);
INT32 quorin_get_bus_info(quorin_hw* hw);
INT32 quorin_read_analog_reg8(quorin_hw* hw, UINT32 reg, UINT8* val);
INT32 quorin_write_analog_reg8(quorin_hw* hw, UINT32 reg, UINT8 val);
// In the generic routine regval acts as an on/off request: its QUORIN_RXCTRL_RXEN bit is tested
// and the other bits are not written to the hardware.
INT32 quorin_enable_rx_dma(quorin_hw* hw, UINT32 regval);
// The generic routine returns success even if the security block has not reported ready within its
// wait, so the result does not prove that the path is idle.
INT32 quorin_disable_sec_rx_path(quorin_hw* hw);
INT32 quorin_enable_sec_rx_path(quorin_hw* hw);
INT32 quorin_acquire_swfw_semaphore(quorin_hw* hw, UINT32 mask);
void quorin_release_swfw_semaphore(quorin_hw* hw, UINT32 mask);
void quorin_init_swfw_semaphore(quorin_hw* hw);
void quorin_disable_tx_laser(quorin_hw* hw);
void quorin_enable_tx_laser(quorin_hw* hw);
void quorin_flap_tx_laser(quorin_hw* hw);
INT32 quorin_setup_link(quorin_hw* hw, quorin_link_speed speed, BOOLEAN autoneg_wait_to_complete);
INT32 quorin_setup_mac_link(quorin_hw* hw, quorin_link_speed speed, BOOLEAN autoneg_wait_to_complete);
INT32 quorin_check_link(quorin_hw* hw, quorin_link_speed* speed, BOOLEAN* link_up, BOOLEAN link_up_wait_to_complete);
INT32 quorin_get_link_capabilities(quorin_hw* hw, quorin_link_speed* speed, BOOLEAN* autoneg);
void quorin_set_rate_select_speed(quorin_hw* hw, quorin_link_speed speed);
INT32 quorin_led_on(quorin_hw* hw, UINT32 index);
INT32 quorin_led_off(quorin_hw* hw, UINT32 index);
INT32 quorin_blink_led_start(quorin_hw* hw, UINT32 index);
INT32 quorin_blink_led_stop(quorin_hw* hw, UINT32 index);
// addr points to six bytes, first byte on the wire first. In the generic routine any nonzero
// enable_addr marks the entry valid, and vmdq is a pool number from 0 to 63, not a bit mask.
INT32 quorin_set_rar(quorin_hw* hw, UINT32 index, UINT8* addr, UINT32 vmdq, UINT32 enable_addr);
INT32 quorin_clear_rar(quorin_hw* hw, UINT32 index);
// The result is not a plain status. The generic routine returns the index of the receive-address
// entry it used, so 3 means entry 3, and an error code when no entry is free. Comparing the result
// with QUORIN_SUCCESS would misread such an index.
INT32 quorin_insert_mac_addr(quorin_hw* hw, UINT8* addr, UINT32 vmdq);
// The generic routine adds the pool to those already on the entry, whereas the generic
// quorin_set_vmdq_san_mac replaces the whole pool set with one pool.
INT32 quorin_set_vmdq(quorin_hw* hw, UINT32 rar, UINT32 vmdq);
INT32 quorin_set_vmdq_san_mac(quorin_hw* hw, UINT32 vmdq);
// The generic routine takes a pool from 0 to 63, or 0xFFFFFFFF for all pools at once. Removing the
// last pool can also erase the address in that entry.
INT32 quorin_clear_vmdq(quorin_hw* hw, UINT32 rar, UINT32 vmdq);
INT32 quorin_init_rx_addrs(quorin_hw* hw);
// func is called once per address and is handed a pointer to the list position, so it decides how
// far apart the addresses lie. The generic routine replaces the former secondary addresses rather
// than adding to them.
INT32 quorin_update_uc_addr_list(quorin_hw* hw, UINT8* addr_list, UINT32 addr_count, quorin_mc_addr_itr func);
// With clear FALSE the generic routine keeps the hash bits from earlier calls and adds the new
// ones. With TRUE the given list becomes the whole filter.
INT32 quorin_update_mc_addr_list(quorin_hw* hw, UINT8* mc_addr_list, UINT32 mc_addr_count, quorin_mc_addr_itr func,
                                 BOOLEAN clear);
INT32 quorin_enable_mc(quorin_hw* hw);
INT32 quorin_disable_mc(quorin_hw* hw);
INT32 quorin_clear_vfta(quorin_hw* hw);
// The generic routine accepts vlan 0 to 4095 and vind 0 to 63, and returns QUORIN_ERR_PARAM for
// anything else.
INT32 quorin_set_vfta(quorin_hw* hw, UINT32 vlan, UINT32 vind, BOOLEAN vlan_on, BOOLEAN vlvf_bypass);
// vfta_delta works both ways: the caller passes the filter-table bits it is about to change, and
// the generic routine zeroes them when other pools still need the VLAN. vfta is the table word as
// it will be after the change.
INT32 quorin_set_vlvf(quorin_hw* hw, UINT32 vlan, UINT32 vind, BOOLEAN vlan_on, UINT32* vfta_delta, UINT32 vfta,
                      BOOLEAN vlvf_bypass);
INT32 quorin_init_uta_tables(quorin_hw* hw);
INT32 quorin_fc_enable(quorin_hw* hw);
INT32 quorin_setup_fc(quorin_hw* hw);
INT32 quorin_set_fw_drv_ver(quorin_hw* hw, UINT8 maj, UINT8 min, UINT8 build, UINT8 ver);
INT32 quorin_get_thermal_sensor_data(quorin_hw* hw);
INT32 quorin_init_thermal_sensor_thresh(quorin_hw* hw);
INT32 quorin_bypass_rw(quorin_hw* hw, UINT32 cmd, UINT32* status);
BOOLEAN quorin_bypass_valid_rd(quorin_hw* hw, UINT32 in_reg, UINT32 out_reg);
INT32 quorin_bypass_set(quorin_hw* hw, UINT32 cmd, UINT32 event, UINT32 action);
INT32 quorin_bypass_rd_eep(quorin_hw* hw, UINT32 addr, UINT8* value);
// map needs room for eight bytes, one traffic class for each user priority.
void quorin_dcb_get_rtrup2tc(quorin_hw* hw, UINT8* map);
// In the generic pair, disable remembers whether it switched pool loopback off and enable restores
// it. Changing the receive-enable bit directly would bypass that bookkeeping.
void quorin_disable_rx(quorin_hw* hw);
void quorin_enable_rx(quorin_hw* hw);
void quorin_set_source_address_pruning(quorin_hw* hw, BOOLEAN enable, UINT32 pool);
void quorin_set_ethertype_anti_spoofing(quorin_hw* hw, BOOLEAN enable, int vf);
INT32 quorin_dmac_update_tcs(quorin_hw* hw);
INT32 quorin_dmac_config_tcs(quorin_hw* hw);
INT32 quorin_dmac_config(quorin_hw* hw);
INT32 quorin_setup_eee(quorin_hw* hw, BOOLEAN enable_eee);
// phy_data is 32 bits wide here, while quorin_read_phy_reg fills a 16-bit value. The two pointers
// are not interchangeable.
INT32 quorin_read_jessaril_sb_reg(quorin_hw* hw, UINT32 reg_addr, UINT32 device_type, UINT32* phy_data);
INT32 quorin_write_jessaril_sb_reg(quorin_hw* hw, UINT32 reg_addr, UINT32 device_type, UINT32 phy_data);
void quorin_disable_mdd(quorin_hw* hw);
void quorin_enable_mdd(quorin_hw* hw);
void quorin_mdd_event(quorin_hw* hw, UINT32* vf_bitmap);
void quorin_restore_mdd_vf(quorin_hw* hw, UINT32 vf);

UINT32 quorin_get_num_of_tx_queues(quorin_hw* hw);
UINT32 quorin_get_num_of_rx_queues(quorin_hw* hw);
UINT32 quorin_get_num_rx_addrs(quorin_hw* hw);

// ---- PHY dispatchers -----------------------------------------------------------------

INT32 quorin_identify_phy(quorin_hw* hw);
INT32 quorin_reset_phy(quorin_hw* hw);
INT32 quorin_read_phy_reg(quorin_hw* hw, UINT32 reg_addr, UINT32 device_type, UINT16* phy_data);
INT32 quorin_write_phy_reg(quorin_hw* hw, UINT32 reg_addr, UINT32 device_type, UINT16 phy_data);
INT32 quorin_setup_phy_link(quorin_hw* hw);
INT32 quorin_setup_internal_phy(quorin_hw* hw);
INT32 quorin_setup_phy_link_speed(quorin_hw* hw, quorin_link_speed speed, BOOLEAN autoneg_wait_to_complete);
INT32 quorin_check_phy_link(quorin_hw* hw, quorin_link_speed* speed, BOOLEAN* link_up);
INT32 quorin_get_phy_firmware_version(quorin_hw* hw, UINT16* firmware_version);
INT32 quorin_read_i2c_byte(quorin_hw* hw, UINT8 byte_offset, UINT8 dev_addr, UINT8* data);
INT32 quorin_write_i2c_byte(quorin_hw* hw, UINT8 byte_offset, UINT8 dev_addr, UINT8 data);
INT32 quorin_read_i2c_eeprom(quorin_hw* hw, UINT8 byte_offset, UINT8* eeprom_data);
INT32 quorin_write_i2c_eeprom(quorin_hw* hw, UINT8 byte_offset, UINT8 eeprom_data);
INT32 quorin_set_phy_power(quorin_hw* hw, BOOLEAN on);
INT32 quorin_enter_lplu(quorin_hw* hw);
INT32 quorin_handle_lasi(quorin_hw* hw);
INT32 quorin_read_i2c_byte_unlocked(quorin_hw* hw, UINT8 byte_offset, UINT8 dev_addr, UINT8* data);
INT32 quorin_write_i2c_byte_unlocked(quorin_hw* hw, UINT8 byte_offset, UINT8 dev_addr, UINT8 data);

// ---- external link device -------------------------------------------------------------

INT32 quorin_read_link(quorin_hw* hw, UINT8 addr, UINT16 reg, UINT16* val);
INT32 quorin_read_link_unlocked(quorin_hw* hw, UINT8 addr, UINT16 reg, UINT16* val);
INT32 quorin_write_link(quorin_hw* hw, UINT8 addr, UINT16 reg, UINT16 val);
INT32 quorin_write_link_unlocked(quorin_hw* hw, UINT8 addr, UINT16 reg, UINT16 val);

// ---- NVM dispatchers ------------------------------------------------------------------

INT32 quorin_init_eeprom_params(quorin_hw* hw);
INT32 quorin_read_eeprom(quorin_hw* hw, UINT16 offset, UINT16* data);
INT32 quorin_read_eeprom_buffer(quorin_hw* hw, UINT16 offset, UINT16 words, UINT16* data);
INT32 quorin_write_eeprom(quorin_hw* hw, UINT16 offset, UINT16 data);
INT32 quorin_write_eeprom_buffer(quorin_hw* hw, UINT16 offset, UINT16 words, UINT16* data);
INT32 quorin_validate_eeprom_checksum(quorin_hw* hw, UINT16* checksum_val);
INT32 quorin_update_eeprom_checksum(quorin_hw* hw);
INT32 quorin_get_protected_block_size(quorin_hw* hw, quorin_eeprom_protected_block* block, UINT16* eeprom_buffer,
                                      UINT32 eeprom_buffer_size);
INT32 quorin_get_protected_blocks(quorin_hw* hw, quorin_eeprom_protected_block* blocks, UINT16* blocks_number,
                                  UINT32 block_type_mask, UINT16* eeprom_buffer, UINT32 eeprom_buffer_size);
INT32 quorin_read_protected_blocks(quorin_hw* hw, quorin_eeprom_protected_block* blocks, UINT16 blocks_number,
                                   UINT16* eeprom_buffer, UINT32 eeprom_buffer_size);
INT32 quorin_write_protected_blocks(quorin_hw* hw, quorin_eeprom_protected_block* blocks, UINT16 blocks_number,
                                    UINT16* eeprom_buffer, UINT32 eeprom_buffer_size);
// No slot: always the generic routines.
INT32 quorin_read_pba_num(quorin_hw* hw, UINT32* pba_num);
INT32 quorin_read_pba_string(quorin_hw* hw, UINT8* pba_num, UINT32 pba_num_size);
