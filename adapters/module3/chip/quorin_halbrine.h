// The second 10-gigabit MAC generation: operation set-up, NVM reads, reset
// and start, media, PHY and physical-layer identification, the module
// set-up script, the shared module I2C bus and the analog-register window;
// and its link set-up (capabilities, protected AUTOC access, pipeline
// restart, backplane/fibre/copper link, SmartSpeed, lasers, rate select).
#pragma once

#include "quorin_type.h"

// Declares what the driver calls to run this MAC generation through the hw record.
// quorin_init_mac_link_ops_halbrine fills part of the operation table in that record, choosing the
// link set-up, laser and rate-select handlers from the media and the module. The link routines
// meet in the AUTOC register: a changed value goes through the protected write, which also resets
// the pipeline. The protected read can hand a held semaphore on to the protected write, so those
// two must be called in that order.
INT32 quorin_init_ops_halbrine(quorin_hw* hw);
INT32 quorin_read_eeprom_halbrine(quorin_hw* hw, UINT16 offset, UINT16* data);
INT32 quorin_read_eeprom_buffer_halbrine(quorin_hw* hw, UINT16 offset, UINT16 words, UINT16* data);
INT32 quorin_get_protected_blocks_halbrine(quorin_hw* hw, quorin_eeprom_protected_block* blocks, UINT16* blocks_size,
                                           UINT32 block_type_mask, UINT16* eeprom_buffer, UINT32 eeprom_size);
// The generation's fifteen protected-block rows.
const quorin_eeprom_protected_block* quorin_protected_blocks_halbrine(UINT16* rows);

INT32 quorin_reset_hw_halbrine(quorin_hw* hw);
INT32 quorin_start_hw_halbrine(quorin_hw* hw);
INT32 quorin_start_hw_rev_0_halbrine(quorin_hw* hw);
quorin_media_type quorin_get_media_type_halbrine(quorin_hw* hw);
UINT32 quorin_get_supported_physical_layer_halbrine(quorin_hw* hw);
INT32 quorin_identify_phy_halbrine(quorin_hw* hw);
INT32 quorin_init_phy_ops_halbrine(quorin_hw* hw);
INT32 quorin_setup_sfp_modules_halbrine(quorin_hw* hw);
INT32 quorin_read_i2c_byte_halbrine(quorin_hw* hw, UINT8 byte_offset, UINT8 dev_addr, UINT8* data);
INT32 quorin_write_i2c_byte_halbrine(quorin_hw* hw, UINT8 byte_offset, UINT8 dev_addr, UINT8 data);
INT32 quorin_read_analog_reg8_halbrine(quorin_hw* hw, UINT32 reg, UINT8* val);
INT32 quorin_write_analog_reg8_halbrine(quorin_hw* hw, UINT32 reg, UINT8 val);
INT32 quorin_enable_rx_dma_halbrine(quorin_hw* hw, UINT32 regval);

// ---- link set-up ------------------------------------------------------------------
void quorin_init_mac_link_ops_halbrine(quorin_hw* hw);
INT32 quorin_get_link_capabilities_halbrine(quorin_hw* hw, quorin_link_speed* speed, BOOLEAN* autoneg);
// A failed NVM read also gives FALSE, so FALSE does not prove that the firmware is idle.
BOOLEAN quorin_verify_lesm_fw_enabled_halbrine(quorin_hw* hw);
// When this succeeds with *locked set to TRUE, the caller holds the MAC CSR semaphore and must
// pass the flag on to prot_autoc_write_halbrine, which gives it back.
INT32 prot_autoc_read_halbrine(quorin_hw* hw, BOOLEAN* locked, UINT32* reg_val);
INT32 prot_autoc_write_halbrine(quorin_hw* hw, UINT32 autoc, BOOLEAN locked);
INT32 quorin_reset_pipeline_halbrine(quorin_hw* hw);
INT32 quorin_setup_mac_link_halbrine(quorin_hw* hw, quorin_link_speed speed, BOOLEAN autoneg_wait_to_complete);
// May call quorin_setup_mac_link_halbrine up to five times and poll the link in between, so it can
// block for seconds.
INT32 quorin_setup_mac_link_smartspeed(quorin_hw* hw, quorin_link_speed speed, BOOLEAN autoneg_wait_to_complete);
INT32 quorin_setup_copper_link_halbrine(quorin_hw* hw, quorin_link_speed speed, BOOLEAN autoneg_wait_to_complete);
INT32 quorin_start_mac_link_halbrine(quorin_hw* hw, BOOLEAN autoneg_wait_to_complete);
void quorin_disable_tx_laser_multispeed_fiber(quorin_hw* hw);
void quorin_enable_tx_laser_multispeed_fiber(quorin_hw* hw);
void quorin_flap_tx_laser_multispeed_fiber(quorin_hw* hw);
void quorin_set_hard_rate_select_speed(quorin_hw* hw, quorin_link_speed speed);
void quorin_stop_mac_link_on_d3_halbrine(quorin_hw* hw);
INT32 quorin_verify_fw_version_halbrine(quorin_hw* hw);
