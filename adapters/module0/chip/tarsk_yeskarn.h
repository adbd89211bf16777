// The server family of the gigabit chip layer (MAC types tarsk_yeskarn 26 to
// tarsk_ortavin 30, and the routines the jornak types reuse): installer and
// parameters, NVM access and section checksums, software/firmware
// synchronisation, PHY access over MDIO and I2C, bit-banged I2C, media
// detection, link, reset, hardware initialisation, thermal sensors, EEE and
// pool routines.
#pragma once

#include <array>

#include "tarsk_hw.h"

// ---- initialisation, NVM, checksums (family core) ----------------------------------
void tarsk_init_function_pointers_yeskarn(struct tarsk_hw* hw);
// Like the installer routines next to it, takes nothing but hw, which is the single carrier of
// state for the whole family. Family-specific fields sit in hw->dev_spec._yeskarn and the callable
// routines in the ops tables.
INT32 tarsk_init_mac_params_yeskarn(struct tarsk_hw* hw);
INT32 tarsk_init_nvm_params_yeskarn(struct tarsk_hw* hw);
INT32 tarsk_init_phy_params_yeskarn(struct tarsk_hw* hw);
// Takes the synchronisation bits given in mask, for instance TARSK_SWFW_PHY1_SM. Callers treat a
// nonzero result as not acquired, so the shared resource may be touched only after a 0, and the
// release must then be given the same mask.
INT32 tarsk_acquire_swfw_sync_yeskarn(struct tarsk_hw* hw, UINT16 mask);
void tarsk_release_swfw_sync_yeskarn(struct tarsk_hw* hw, UINT16 mask);
INT32 tarsk_acquire_nvm_yeskarn(struct tarsk_hw* hw);
void tarsk_release_nvm_yeskarn(struct tarsk_hw* hw);
INT32 tarsk_update_nvm_checksum_with_offset(struct tarsk_hw* hw, UINT16 offset);
INT32 tarsk_validate_nvm_checksum_with_offset(struct tarsk_hw* hw, UINT16 offset);
INT32 tarsk_update_nvm_checksum_pavu(struct tarsk_hw* hw);
INT32 tarsk_validate_nvm_checksum_pavu(struct tarsk_hw* hw);
INT32 tarsk_update_nvm_checksum_dravenic(struct tarsk_hw* hw);
INT32 tarsk_validate_nvm_checksum_dravenic(struct tarsk_hw* hw);
INT32 tarsk_get_protected_blocks_dravenic(struct tarsk_hw* hw, struct tarsk_nvm_protected_block* blocks,
                                          UINT16* blocks_size, UINT32 block_type_mask, UINT16* eeprom_buffer,
                                          UINT32 eeprom_size);
INT32 tarsk_get_protected_blocks_zelmoran(struct tarsk_hw* hw, struct tarsk_nvm_protected_block* blocks,
                                          UINT16* blocks_size, UINT32 block_type_mask, UINT16* eeprom_buffer,
                                          UINT32 eeprom_size);
INT32 tarsk_valid_led_default_yeskarn(struct tarsk_hw* hw, UINT16* data);

// The first word of each LAN function's section on the four-section types.
extern const std::array<UINT16, 4> tarsk_nvm_section_offsets;
// The protected-block tables of the four-section types and of tarsk_zelmoran.
extern const std::array<struct tarsk_nvm_protected_block, 14> tarsk_protected_blocks_dravenic;
extern const std::array<struct tarsk_nvm_protected_block, 11> tarsk_protected_blocks_zelmoran;

// How often the release of a software/firmware synchronisation bit tries
// for the hardware semaphore before it gives up.
#define TARSK_SWFW_RELEASE_ATTEMPTS 10

// ---- PHY access, I2C, media, link -------------------------------------------------------
INT32 tarsk_acquire_phy_yeskarn(struct tarsk_hw* hw);
void tarsk_release_phy_yeskarn(struct tarsk_hw* hw);
// An offset above TARSK_MAX_SGMII_PHY_REG_ADDR returns -TARSK_ERR_PARAM before the PHY is
// acquired, and *data is then left untouched.
INT32 tarsk_read_phy_reg_sgmii_yeskarn(struct tarsk_hw* hw, UINT32 offset, UINT16* data);
INT32 tarsk_write_phy_reg_sgmii_yeskarn(struct tarsk_hw* hw, UINT32 offset, UINT16 data);
INT32 tarsk_read_phy_reg_dravenic(struct tarsk_hw* hw, UINT32 offset, UINT16* data);
INT32 tarsk_write_phy_reg_dravenic(struct tarsk_hw* hw, UINT32 offset, UINT16 data);
INT32 tarsk_phy_hw_reset_sgmii_yeskarn(struct tarsk_hw* hw);
// Returns 0 even when the configuration cycle times out, so a caller learns of the timeout only
// from the debug output.
INT32 tarsk_get_cfg_done_yeskarn(struct tarsk_hw* hw);
void tarsk_power_down_phy_copper_yeskarn(struct tarsk_hw* hw);
// Works on PHY registers 25 and 16 and therefore passes PHY access errors back. The dravenic
// variants below change one MAC register instead and return 0 in every case.
INT32 tarsk_set_d0_lplu_state_yeskarn(struct tarsk_hw* hw, BOOLEAN active);
INT32 tarsk_set_d0_lplu_state_dravenic(struct tarsk_hw* hw, BOOLEAN active);
INT32 tarsk_set_d3_lplu_state_dravenic(struct tarsk_hw* hw, BOOLEAN active);
// dev_addr is the whole address byte as it goes over the wire, with the direction bit 0 clear, not
// a seven-bit address. The read routine ORs in the 1 itself: 0xF8 becomes 0xF9 for its second
// phase.
INT32 tarsk_read_i2c_byte_generic(struct tarsk_hw* hw, UINT8 byte_offset, UINT8 dev_addr, UINT8* data);
INT32 tarsk_write_i2c_byte_generic(struct tarsk_hw* hw, UINT8 byte_offset, UINT8 dev_addr, UINT8 data);
BOOLEAN tarsk_sgmii_active_yeskarn(struct tarsk_hw* hw);
BOOLEAN tarsk_sgmii_uses_mdio_yeskarn(struct tarsk_hw* hw);
INT32 tarsk_get_phy_id_yeskarn(struct tarsk_hw* hw);
INT32 tarsk_reset_mdicnfg_dravenic(struct tarsk_hw* hw);
// data is an output when read is true and an input otherwise, which is why even a write takes a
// pointer.
INT32 __tarsk_access_emi_reg(struct tarsk_hw* hw, UINT16 address, UINT16* data, BOOLEAN read);
INT32 tarsk_read_emi_reg(struct tarsk_hw* hw, UINT16 address, UINT16* data);
INT32 tarsk_initialize_M88E1543_phy(struct tarsk_hw* hw);
INT32 tarsk_initialize_M88E1512_phy(struct tarsk_hw* hw);
// Sets TARSK_I2C_BB_EN, the mode in which the routines below move the two lines themselves through
// TARSK_I2CPARAMS.
INT32 tarsk_set_i2c_bb(struct tarsk_hw* hw);
void tarsk_i2c_start(struct tarsk_hw* hw);
void tarsk_i2c_stop(struct tarsk_hw* hw);
void tarsk_i2c_bus_clear(struct tarsk_hw* hw);
INT32 tarsk_clock_out_i2c_byte(struct tarsk_hw* hw, UINT8 data);
INT32 tarsk_clock_in_i2c_byte(struct tarsk_hw* hw, UINT8* data);
INT32 tarsk_clock_out_i2c_bit(struct tarsk_hw* hw, BOOLEAN data);
INT32 tarsk_clock_in_i2c_bit(struct tarsk_hw* hw, BOOLEAN* data);
INT32 tarsk_get_i2c_ack(struct tarsk_hw* hw);
// i2cctl is the caller's working copy of TARSK_I2CPARAMS. The line routines change it in place and
// write it out whole, so it must first be read from the register, or old line states would be
// written back.
void tarsk_raise_i2c_clk(struct tarsk_hw* hw, UINT32* i2cctl);
void tarsk_lower_i2c_clk(struct tarsk_hw* hw, UINT32* i2cctl);
INT32 tarsk_set_i2c_data(struct tarsk_hw* hw, UINT32* i2cctl, BOOLEAN data);
BOOLEAN tarsk_get_i2c_data(UINT32* i2cctl);
INT32 tarsk_get_media_type_yeskarn(struct tarsk_hw* hw);
// An unrecognised module still returns 0, with media_type set to tarsk_media_type_unknown. A
// caller has to look at both the result and the media type.
INT32 tarsk_set_sfp_media_type_yeskarn(struct tarsk_hw* hw);
INT32 tarsk_setup_copper_link_yeskarn(struct tarsk_hw* hw);
INT32 tarsk_setup_serdes_link_yeskarn(struct tarsk_hw* hw);
INT32 tarsk_check_for_link_yeskarn(struct tarsk_hw* hw);
INT32 tarsk_check_for_link_media_swap(struct tarsk_hw* hw);
INT32 tarsk_get_link_up_info_yeskarn(struct tarsk_hw* hw, UINT16* speed, UINT16* duplex);
// Without a link both outputs are set to 0 and the result is still 0. hw->mac.serdes_has_link is
// updated as a side effect, and tarsk_check_for_link_yeskarn relies on it.
INT32 tarsk_get_pcs_speed_and_duplex_yeskarn(struct tarsk_hw* hw, UINT16* speed, UINT16* duplex);
void tarsk_power_up_serdes_link_yeskarn(struct tarsk_hw* hw);
void tarsk_shutdown_serdes_link_yeskarn(struct tarsk_hw* hw);
void tarsk_config_collision_dist_yeskarn(struct tarsk_hw* hw);

// ---- reset, initialisation, thermal, EEE, pools -------------------------------------------
INT32 tarsk_reset_hw_yeskarn(struct tarsk_hw* hw);
INT32 tarsk_reset_hw_dravenic(struct tarsk_hw* hw);
INT32 tarsk_set_pcie_completion_timeout(struct tarsk_hw* hw);
INT32 tarsk_reset_init_script_yeskarn(struct tarsk_hw* hw);
INT32 tarsk_init_hw_yeskarn(struct tarsk_hw* hw);
void tarsk_clear_hw_cntrs_yeskarn(struct tarsk_hw* hw);
INT32 tarsk_read_mac_addr_yeskarn(struct tarsk_hw* hw);
void tarsk_rx_fifo_flush_yeskarn(struct tarsk_hw* hw);
// Both thermal routines return TARSK_NOT_IMPLEMENTED unless the MAC type is tarsk_pavu and the bus
// function is 0.
INT32 tarsk_init_thermal_sensor_thresh_generic(struct tarsk_hw* hw);
INT32 tarsk_get_thermal_sensor_data_generic(struct tarsk_hw* hw);
INT32 tarsk_set_eee_pavu(struct tarsk_hw* hw, BOOLEAN adv1G, BOOLEAN adv100M);
INT32 tarsk_set_eee_ortavin(struct tarsk_hw* hw, BOOLEAN adv1G, BOOLEAN adv100M);
// *status is written only for a supported PHY whose register read succeeded. An unsupported PHY
// returns 0 without touching it, so the caller should initialise the variable.
INT32 tarsk_get_eee_status_ortavin(struct tarsk_hw* hw, BOOLEAN* status);
void tarsk_write_vfta_pavu(struct tarsk_hw* hw, UINT32 offset, UINT32 value);
void tarsk_clear_vfta_pavu(struct tarsk_hw* hw);
void tarsk_vmdq_set_replication_pf(struct tarsk_hw* hw, BOOLEAN enable);
// This routine and the anti-spoofing one silently do nothing on MAC types other than
// tarsk_zelmoran, tarsk_pavu and tarsk_ortavin.
void tarsk_vmdq_set_loopback_pf(struct tarsk_hw* hw, BOOLEAN enable);
void tarsk_vmdq_set_anti_spoofing_pf(struct tarsk_hw* hw, BOOLEAN enable, INT32 pf);
// Returns 0 for a value past the end of the table, so 0 means no valid size; the table itself
// contains no 0.
UINT16 tarsk_rxpbs_adjust_dravenic(UINT32 data);

extern const std::array<UINT16, 11> tarsk_dravenic_rxpbs_table;
// Registers of the external thermal sensor chip by sensor index.
extern const std::array<UINT8, 4> tarsk_emc_therm_limit;
// Has to stay parallel to tarsk_emc_therm_limit: one sensor index selects the limit register there
// and the temperature register here.
extern const std::array<UINT8, 4> tarsk_emc_temp_data;
#define TARSK_I2C_THERMAL_SENSOR_ADDR 0xF8u
