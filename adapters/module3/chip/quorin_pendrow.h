// The third 10-gigabit MAC generation: its NVM is a shadow RAM behind the
// EERD/EEWR registers that firmware commits to flash; the two-level
// semaphore (software semaphore, then the register semaphore of the
// software/firmware synchronisation register) that the fourth generation
// also uses; reset and start, copper link, LED blinking and the integrated
// PHY's thermal sensor.
#pragma once

#include "quorin_type.h"

INT32 quorin_init_ops_Pendrow(quorin_hw* hw);

// ---- NVM --------------------------------------------------------------------------------
INT32 quorin_init_eeprom_params_Pendrow(quorin_hw* hw);
INT32 quorin_read_eerd_Pendrow(quorin_hw* hw, UINT16 offset, UINT16* data);
INT32 quorin_read_eerd_buffer_Pendrow(quorin_hw* hw, UINT16 offset, UINT16 words, UINT16* data);
INT32 quorin_write_eewr_Pendrow(quorin_hw* hw, UINT16 offset, UINT16 data);
INT32 quorin_write_eewr_buffer_Pendrow(quorin_hw* hw, UINT16 offset, UINT16 words, UINT16* data);
INT32 quorin_calc_eeprom_checksum_Pendrow(quorin_hw* hw);
INT32 quorin_validate_eeprom_checksum_Pendrow(quorin_hw* hw, UINT16* checksum_val);
INT32 quorin_update_eeprom_checksum_Pendrow(quorin_hw* hw);
INT32 quorin_get_protected_blocks_Pendrow(quorin_hw* hw, quorin_eeprom_protected_block* blocks, UINT16* blocks_size,
                                          UINT32 block_type_mask, UINT16* eeprom_buffer, UINT32 eeprom_size);
// The generation's twenty protected-block rows.
const quorin_eeprom_protected_block* quorin_protected_blocks_Pendrow(UINT16* rows);
INT32 quorin_poll_flash_update_done_Pendrow(quorin_hw* hw);
INT32 quorin_update_flash_Pendrow(quorin_hw* hw);

// ---- semaphores ---------------------------------------------------------------------------
INT32 quorin_get_swfw_sync_semaphore(quorin_hw* hw);
void quorin_release_swfw_sync_semaphore(quorin_hw* hw);
INT32 quorin_acquire_swfw_sync_Pendrow(quorin_hw* hw, UINT32 mask);
void quorin_release_swfw_sync_Pendrow(quorin_hw* hw, UINT32 mask);
void quorin_init_swfw_sync_Pendrow(quorin_hw* hw);

// ---- reset, start, link ---------------------------------------------------------------------
INT32 quorin_reset_hw_Pendrow(quorin_hw* hw);
INT32 quorin_start_hw_Pendrow(quorin_hw* hw);
quorin_media_type quorin_get_media_type_Pendrow(quorin_hw* hw);
INT32 quorin_get_link_capabilities_Pendrow(quorin_hw* hw, quorin_link_speed* speed, BOOLEAN* autoneg);
INT32 quorin_setup_mac_link_Pendrow(quorin_hw* hw, quorin_link_speed speed, BOOLEAN autoneg_wait_to_complete);
UINT32 quorin_get_supported_physical_layer_Pendrow(quorin_hw* hw);

// ---- LEDs and sensor ---------------------------------------------------------------------------
INT32 quorin_blink_led_start_Pendrow(quorin_hw* hw, UINT32 index);
INT32 quorin_blink_led_stop_Pendrow(quorin_hw* hw, UINT32 index);
INT32 quorin_init_thermal_sensor_thresh_Pendrow(quorin_hw* hw);
INT32 quorin_get_thermal_sensor_data_Pendrow(quorin_hw* hw);

// Bits of the NVM control register (EEC) and of the synchronisation
// register on this generation.
constexpr UINT32 QUORIN_EEC_FLUP = 0x00800000;     // start a flash update
constexpr UINT32 QUORIN_EEC_SEC1VAL = 0x02000000;  // the second flash sector is valid
constexpr UINT32 QUORIN_EEC_FLUDONE = 0x04000000;  // flash update done
constexpr UINT32 QUORIN_SWFW_REGSMP = 0x80000000;  // the register semaphore
constexpr UINT32 QUORIN_GSSR_SW_MASK = 0x00001C0F; // software bits a mask may name
constexpr UINT32 QUORIN_GSSR_FLASH_SM = 0x00000010;
constexpr UINT32 QUORIN_MACC = 0x04330;
constexpr UINT32 QUORIN_FWSM_TS_ENABLED = 0x1;
