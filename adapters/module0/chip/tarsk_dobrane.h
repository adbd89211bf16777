// The dobrane family (MAC types tarsk_dobrane to tarsk_lumbrick_rev_3):
// media by device id, the Microwire NVM geometry, the MAC address from the
// NVM, copper set-up with the class-A PHY mode, fibre and SerDes set-up with
// the rev-3 types' amplitude and VCO adjustments, reset through the I/O
// port window, initialisation and statistics.
#pragma once

#include "tarsk_hw.h"

void tarsk_init_function_pointers_dobrane(struct tarsk_hw* hw);
INT32 tarsk_init_mac_params_dobrane(struct tarsk_hw* hw);
INT32 tarsk_init_nvm_params_dobrane(struct tarsk_hw* hw);
INT32 tarsk_init_phy_params_dobrane(struct tarsk_hw* hw);

INT32 tarsk_reset_hw_dobrane(struct tarsk_hw* hw);
INT32 tarsk_init_hw_dobrane(struct tarsk_hw* hw);
INT32 tarsk_read_mac_addr_dobrane(struct tarsk_hw* hw);
void tarsk_clear_hw_cntrs_dobrane(struct tarsk_hw* hw);
INT32 tarsk_setup_copper_link_dobrane(struct tarsk_hw* hw);
INT32 tarsk_setup_fiber_serdes_link_dobrane(struct tarsk_hw* hw);
void tarsk_power_down_phy_copper_dobrane(struct tarsk_hw* hw);

INT32 tarsk_set_phy_mode_dobrane(struct tarsk_hw* hw);
INT32 tarsk_set_vco_speed_dobrane(struct tarsk_hw* hw);
INT32 tarsk_adjust_serdes_amplitude_dobrane(struct tarsk_hw* hw);
