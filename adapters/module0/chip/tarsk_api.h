// The gigabit chip layer's set-up and thin call layer: MAC-type selection,
// installation of the operation tables, the parameter initialisers, and one
// call per operation-table slot with its answer for an empty slot.
#pragma once

#include <array>

#include "tarsk_hw.h"

// One row of the device-identifier list: an inclusive range and its type.
struct tarsk_device_id_range {
    // Must not be greater than last, or the row can never match.
    UINT16 first;
    // Equal to first when the row stands for a single identifier.
    UINT16 last;
    // Copied to hw->mac.type on a match, where it decides which family installer runs.
    enum tarsk_mac_type type;
};
// 109 counts rows, not devices: the row 0x1049 to 0x104D alone covers five identifiers.
extern const std::array<tarsk_device_id_range, 109> tarsk_device_id_table;

// Needs hw->device_id filled in. Returns 0, or -TARSK_ERR_MAC_INIT for an identifier outside the
// table.
INT32 tarsk_set_mac_type(struct tarsk_hw* hw);
// Call before anything else in this header that uses a slot, with device_id and hw_addr already
// set. Pass init_device as true to have the four parameter initialisers run as well.
INT32 tarsk_setup_init_funcs(struct tarsk_hw* hw, BOOLEAN init_device);
// After a set-up with init_device false, the four initialisers can be called one by one; keep the
// order MAC, NVM, PHY, mailbox that the full set-up uses.
INT32 tarsk_init_mac_params(struct tarsk_hw* hw);
// Also sets the default semaphore delay, so calling it again resets a delay changed in between.
INT32 tarsk_init_nvm_params(struct tarsk_hw* hw);
INT32 tarsk_init_phy_params(struct tarsk_hw* hw);
// Like the other three, fails with -TARSK_ERR_CONFIG if no family or generic installer has set its
// slot.
INT32 tarsk_init_mbx_params(struct tarsk_hw* hw);

// MAC slots.
INT32 tarsk_get_bus_info(struct tarsk_hw* hw);
void tarsk_clear_vfta(struct tarsk_hw* hw);
void tarsk_write_vfta(struct tarsk_hw* hw, UINT32 offset, UINT32 value);
void tarsk_update_mc_addr_list(struct tarsk_hw* hw, UINT8* mc_addr_list, UINT32 mc_addr_count);
// Negative error codes are used throughout, so any nonzero result here is a failure.
INT32 tarsk_check_for_link(struct tarsk_hw* hw);
BOOLEAN tarsk_check_mng_mode(struct tarsk_hw* hw);
INT32 tarsk_reset_hw(struct tarsk_hw* hw);
INT32 tarsk_init_hw(struct tarsk_hw* hw);
INT32 tarsk_setup_link(struct tarsk_hw* hw);
// Read speed and duplex only after a 0 result.
INT32 tarsk_get_speed_and_duplex(struct tarsk_hw* hw, UINT16* speed, UINT16* duplex);
INT32 tarsk_setup_led(struct tarsk_hw* hw);
INT32 tarsk_cleanup_led(struct tarsk_hw* hw);
INT32 tarsk_blink_led(struct tarsk_hw* hw);
INT32 tarsk_id_led_init(struct tarsk_hw* hw);
INT32 tarsk_led_on(struct tarsk_hw* hw);
INT32 tarsk_led_off(struct tarsk_hw* hw);
void tarsk_config_collision_dist(struct tarsk_hw* hw);
// Differs from its neighbours in returning int; 0 is also the answer when no slot is installed.
int tarsk_rar_set(struct tarsk_hw* hw, UINT8* addr, UINT32 index);
INT32 tarsk_validate_mdi_setting(struct tarsk_hw* hw);
void tarsk_get_mac_addr(struct tarsk_hw* hw, UINT8* addr);
void tarsk_clear_hw_cntrs(struct tarsk_hw* hw);
INT32 tarsk_set_obff_timer(struct tarsk_hw* hw, UINT32 interval);
INT32 tarsk_get_thermal_sensor_data(struct tarsk_hw* hw);
INT32 tarsk_init_thermal_sensor_thresh(struct tarsk_hw* hw);
void tarsk_power_up_fiber_serdes_link(struct tarsk_hw* hw);
void tarsk_shutdown_fiber_serdes_link(struct tarsk_hw* hw);
// Works without a slot too, through the generic reader.
INT32 tarsk_read_mac_addr(struct tarsk_hw* hw);

// PHY slots.
INT32 tarsk_check_polarity(struct tarsk_hw* hw);
INT32 tarsk_check_reset_block(struct tarsk_hw* hw);
// Follow a 0 result with tarsk_release_phy once the PHY work is done, on error paths as well.
INT32 tarsk_acquire_phy(struct tarsk_hw* hw);
INT32 tarsk_cfg_on_link_up(struct tarsk_hw* hw);
INT32 tarsk_get_cable_length(struct tarsk_hw* hw);
INT32 tarsk_get_phy_info(struct tarsk_hw* hw);
INT32 tarsk_phy_hw_reset(struct tarsk_hw* hw);
INT32 tarsk_phy_commit(struct tarsk_hw* hw);
// data must point to one writable UINT16.
INT32 tarsk_read_phy_reg(struct tarsk_hw* hw, UINT32 offset, UINT16* data);
INT32 tarsk_write_phy_reg(struct tarsk_hw* hw, UINT32 offset, UINT16 data);
void tarsk_release_phy(struct tarsk_hw* hw);
INT32 tarsk_set_d0_lplu_state(struct tarsk_hw* hw, BOOLEAN active);
INT32 tarsk_set_d3_lplu_state(struct tarsk_hw* hw, BOOLEAN active);
// Sets up the link too, but does not report whether that worked.
void tarsk_power_up_phy(struct tarsk_hw* hw);
void tarsk_power_down_phy(struct tarsk_hw* hw);

// NVM slots.
INT32 tarsk_validate_nvm_checksum(struct tarsk_hw* hw);
INT32 tarsk_update_nvm_checksum(struct tarsk_hw* hw);
void tarsk_reload_nvm(struct tarsk_hw* hw);
// data needs room for words entries of 16 bits each, so 3 words take 6 bytes.
INT32 tarsk_read_nvm(struct tarsk_hw* hw, UINT16 offset, UINT16 words, UINT16* data);
// A 0 result alone does not prove that anything was stored, because an empty slot gives the same
// answer.
INT32 tarsk_write_nvm(struct tarsk_hw* hw, UINT16 offset, UINT16 words, UINT16* data);
INT32 tarsk_get_protected_block_size(struct tarsk_hw* hw, struct tarsk_nvm_protected_block* block,
                                     UINT16* eeprom_buffer, UINT32 eeprom_size);
// Needs a valid blocks_size pointer, unlike the two calls below.
INT32 tarsk_get_protected_blocks(struct tarsk_hw* hw, struct tarsk_nvm_protected_block* blocks, UINT16* blocks_size,
                                 UINT32 block_type_mask, UINT16* eeprom_buffer, UINT32 eeprom_size);
INT32 tarsk_read_protected_blocks(struct tarsk_hw* hw, struct tarsk_nvm_protected_block* blocks, UINT16 blocks_size,
                                  UINT16* eeprom_buffer, UINT32 eeprom_size);
INT32 tarsk_write_protected_blocks(struct tarsk_hw* hw, struct tarsk_nvm_protected_block* blocks, UINT16 blocks_size,
                                   UINT16* eeprom_buffer, UINT32 eeprom_size);

// Calls that always forward to one fixed routine.
INT32 tarsk_write_8bit_ctrl_reg(struct tarsk_hw* hw, UINT32 reg, UINT32 offset, UINT8 data);
// Calls in this group need no installed slot at this layer, though the routines behind them may
// use some.
UINT32 tarsk_hash_mc_addr(struct tarsk_hw* hw, UINT8* mc_addr);
INT32 tarsk_disable_pcie_master(struct tarsk_hw* hw);
void tarsk_update_adaptive(struct tarsk_hw* hw);
void tarsk_reset_adaptive(struct tarsk_hw* hw);
INT32 tarsk_force_mac_fc(struct tarsk_hw* hw);
INT32 tarsk_mng_enable_host_if(struct tarsk_hw* hw);
INT32 tarsk_mng_write_cmd_header(struct tarsk_hw* hw, struct tarsk_host_mng_command_header* hdr);
INT32 tarsk_mng_host_if_write(struct tarsk_hw* hw, UINT8* buffer, UINT16 length, UINT16 offset, UINT8* sum);
INT32 tarsk_mng_write_dhcp_info(struct tarsk_hw* hw, UINT8* buffer, UINT16 length);
BOOLEAN tarsk_enable_tx_pkt_filtering(struct tarsk_hw* hw);
INT32 tarsk_read_pba_num(struct tarsk_hw* hw, UINT32* pba_num);
INT32 tarsk_read_pba_length(struct tarsk_hw* hw, UINT32* pba_num_size);
INT32 tarsk_read_pba_string(struct tarsk_hw* hw, UINT8* pba_num, UINT32 pba_num_size);
INT32 tarsk_write_zolfen_reg(struct tarsk_hw* hw, UINT32 offset, UINT16 data);
INT32 tarsk_read_zolfen_reg(struct tarsk_hw* hw, UINT32 offset, UINT16* data);
INT32 tarsk_check_downshift(struct tarsk_hw* hw);
