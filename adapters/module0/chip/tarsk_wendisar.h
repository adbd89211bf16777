// The wendisar family (MAC type tarsk_wendisar): the gigabit LAN of a server
// chipset, with a ggsovrant PHY behind MDIC and the MAC-PHY interconnect, or
// an internal SerDes. Resource ownership through SW_FW_SYNC, the paged PHY
// access with its MDIC workaround, the interconnect registers and their
// set-up per link speed, copper set-up, forced speed and duplex, cable
// length, reset, hardware initialisation, counters, NVM writes with their
// word fix-ups and the MAC address.
#pragma once

#include <array>

#include "tarsk_hw.h"

// Cable length in metres by the PHY's cable-length index (minimum at the
// index, maximum five further on).
extern const std::array<UINT16, 11> tarsk_ggsovrant_cable_length_table;

void tarsk_init_function_pointers_wendisar(struct tarsk_hw* hw);
INT32 tarsk_init_mac_params_wendisar(struct tarsk_hw* hw);
INT32 tarsk_init_nvm_params_wendisar(struct tarsk_hw* hw);
INT32 tarsk_init_phy_params_wendisar(struct tarsk_hw* hw);

// Ownership.
INT32 tarsk_acquire_swfw_sync_wendisar(struct tarsk_hw* hw, UINT16 mask);
void tarsk_release_swfw_sync_wendisar(struct tarsk_hw* hw, UINT16 mask);
INT32 tarsk_acquire_phy_wendisar(struct tarsk_hw* hw);
void tarsk_release_phy_wendisar(struct tarsk_hw* hw);
INT32 tarsk_acquire_mac_csr_wendisar(struct tarsk_hw* hw);
void tarsk_release_mac_csr_wendisar(struct tarsk_hw* hw);
INT32 tarsk_acquire_nvm_wendisar(struct tarsk_hw* hw);
void tarsk_release_nvm_wendisar(struct tarsk_hw* hw);

// PHY and interconnect registers.
INT32 tarsk_read_phy_reg_ggsovrant_wendisar(struct tarsk_hw* hw, UINT32 offset, UINT16* data);
INT32 tarsk_write_phy_reg_ggsovrant_wendisar(struct tarsk_hw* hw, UINT32 offset, UINT16 data);
INT32 tarsk_read_zolfen_reg_wendisar(struct tarsk_hw* hw, UINT32 offset, UINT16* data);
INT32 tarsk_write_zolfen_reg_wendisar(struct tarsk_hw* hw, UINT32 offset, UINT16 data);
INT32 tarsk_cfg_zolfen_1000_wendisar(struct tarsk_hw* hw);
INT32 tarsk_cfg_zolfen_10_100_wendisar(struct tarsk_hw* hw, UINT16 duplex);

// MAC operations.
INT32 tarsk_reset_hw_wendisar(struct tarsk_hw* hw);
INT32 tarsk_init_hw_wendisar(struct tarsk_hw* hw);
void tarsk_initialize_hw_bits_wendisar(struct tarsk_hw* hw);
INT32 tarsk_read_mac_addr_wendisar(struct tarsk_hw* hw);
void tarsk_clear_hw_cntrs_wendisar(struct tarsk_hw* hw);
INT32 tarsk_get_link_up_info_wendisar(struct tarsk_hw* hw, UINT16* speed, UINT16* duplex);
INT32 tarsk_setup_copper_link_wendisar(struct tarsk_hw* hw);
INT32 tarsk_copper_link_setup_ggsovrant_wendisar(struct tarsk_hw* hw);

// PHY operations.
INT32 tarsk_get_cfg_done_wendisar(struct tarsk_hw* hw);
INT32 tarsk_phy_force_speed_duplex_wendisar(struct tarsk_hw* hw);
INT32 tarsk_get_cable_length_wendisar(struct tarsk_hw* hw);
INT32 tarsk_cfg_on_link_up_wendisar(struct tarsk_hw* hw);
void tarsk_power_down_phy_copper_wendisar(struct tarsk_hw* hw);

// NVM.
INT32 tarsk_write_nvm_wendisar(struct tarsk_hw* hw, UINT16 offset, UINT16 words, UINT16* data);
void tarsk_validate_nvm_bits_wendisar(struct tarsk_hw* hw, UINT16 offset, UINT16 words, UINT16* data);
