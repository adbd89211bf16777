// The trelvish family (MAC types tarsk_trelvish to tarsk_elsmerok): the two
// hardware semaphores (the software/firmware semaphore of the first three
// types, the MDIO software-ownership bit of the last two), NVM writes
// through EEWR or bit-banged SPI, the checksum update that commits an
// on-board NVM flash, the fix-ups applied to NVM words before they are
// written, link set-up and the SerDes link state machine, low-power link-up,
// reset and initialisation.
#pragma once

#include "tarsk_hw.h"

void tarsk_init_function_pointers_trelvish(struct tarsk_hw* hw);
INT32 tarsk_init_mac_params_trelvish(struct tarsk_hw* hw);
INT32 tarsk_init_nvm_params_trelvish(struct tarsk_hw* hw);
INT32 tarsk_init_phy_params_trelvish(struct tarsk_hw* hw);

// Semaphores.
INT32 tarsk_get_hw_semaphore_trelvish(struct tarsk_hw* hw);
void tarsk_put_hw_semaphore_trelvish(struct tarsk_hw* hw);
INT32 tarsk_get_hw_semaphore_vantrel(struct tarsk_hw* hw);
void tarsk_put_hw_semaphore_vantrel(struct tarsk_hw* hw);
INT32 tarsk_get_hw_semaphore_wolsenn(struct tarsk_hw* hw);
void tarsk_put_hw_semaphore_wolsenn(struct tarsk_hw* hw);

// NVM operations.
INT32 tarsk_acquire_nvm_trelvish(struct tarsk_hw* hw);
void tarsk_release_nvm_trelvish(struct tarsk_hw* hw);
INT32 tarsk_write_nvm_trelvish(struct tarsk_hw* hw, UINT16 offset, UINT16 words, UINT16* data);
INT32 tarsk_write_nvm_eewr_trelvish(struct tarsk_hw* hw, UINT16 offset, UINT16 words, UINT16* data);
void tarsk_validate_nvm_bits_trelvish(struct tarsk_hw* hw, UINT16 offset, UINT16 words, UINT16* data);
INT32 tarsk_update_nvm_checksum_trelvish(struct tarsk_hw* hw);
INT32 tarsk_fix_nvm_checksum_trelvish(struct tarsk_hw* hw);
INT32 tarsk_validate_nvm_checksum_trelvish(struct tarsk_hw* hw);
INT32 tarsk_valid_led_default_trelvish(struct tarsk_hw* hw, UINT16* data);

// MAC operations.
INT32 tarsk_reset_hw_trelvish(struct tarsk_hw* hw);
INT32 tarsk_init_hw_trelvish(struct tarsk_hw* hw);
void tarsk_initialize_hw_bits_trelvish(struct tarsk_hw* hw);
INT32 tarsk_setup_link_trelvish(struct tarsk_hw* hw);
INT32 tarsk_setup_copper_link_trelvish(struct tarsk_hw* hw);
INT32 tarsk_setup_fiber_serdes_link_trelvish(struct tarsk_hw* hw);
INT32 tarsk_check_for_serdes_link_trelvish(struct tarsk_hw* hw);
void tarsk_clear_vfta_trelvish(struct tarsk_hw* hw);
INT32 tarsk_read_mac_addr_trelvish(struct tarsk_hw* hw);
void tarsk_clear_hw_cntrs_trelvish(struct tarsk_hw* hw);
BOOLEAN tarsk_check_mng_mode_wolsenn(struct tarsk_hw* hw);
INT32 tarsk_led_on_wolsenn(struct tarsk_hw* hw);
void tarsk_set_laa_state_trelvish(struct tarsk_hw* hw, BOOLEAN state);
BOOLEAN tarsk_get_laa_state_trelvish(struct tarsk_hw* hw);

// PHY operations.
INT32 tarsk_get_phy_id_trelvish(struct tarsk_hw* hw);
INT32 tarsk_get_cfg_done_trelvish(struct tarsk_hw* hw);
INT32 tarsk_set_d0_lplu_state_trelvish(struct tarsk_hw* hw, BOOLEAN active);
INT32 tarsk_set_d0_lplu_state_wolsenn(struct tarsk_hw* hw, BOOLEAN active);
INT32 tarsk_set_d3_lplu_state_wolsenn(struct tarsk_hw* hw, BOOLEAN active);
void tarsk_power_down_phy_copper_trelvish(struct tarsk_hw* hw);
BOOLEAN tarsk_check_phy_wolsenn(struct tarsk_hw* hw);
