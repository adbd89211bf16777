// The hallobrin family (MAC types tarsk_hallobrin and tarsk_jostrel): the
// bit-banged MDIO interface of the first type, the TBI compatibility
// workaround and its statistics correction, fibre and copper link set-up
// and checks, the polarity reversal workaround of forced 10 Mb/s, the VLAN
// filter quirk of the second type, reset and initialisation.
#pragma once

#include "tarsk_hw.h"

struct tarsk_hw_stats;

void tarsk_init_function_pointers_hallobrin(struct tarsk_hw* hw);
INT32 tarsk_init_mac_params_hallobrin(struct tarsk_hw* hw);
INT32 tarsk_init_nvm_params_hallobrin(struct tarsk_hw* hw);
INT32 tarsk_init_phy_params_hallobrin(struct tarsk_hw* hw);

// TBI compatibility and PHY initialisation switches (the first type only).
void tarsk_set_tbi_compatibility_hallobrin(struct tarsk_hw* hw, BOOLEAN state);
BOOLEAN tarsk_tbi_compatibility_enabled_hallobrin(struct tarsk_hw* hw);
void tarsk_set_tbi_sbp_hallobrin(struct tarsk_hw* hw, BOOLEAN state);
BOOLEAN tarsk_tbi_sbp_enabled_hallobrin(struct tarsk_hw* hw);
void tarsk_disable_init_phy_hallobrin(struct tarsk_hw* hw, BOOLEAN state);
BOOLEAN tarsk_init_phy_disabled_hallobrin(struct tarsk_hw* hw);
void tarsk_tbi_adjust_stats_hallobrin(struct tarsk_hw* hw, struct tarsk_hw_stats* stats, UINT32 frame_len,
                                      UINT8* mac_addr, UINT32 max_frame_size);

// MAC operations.
INT32 tarsk_reset_hw_hallobrin(struct tarsk_hw* hw);
INT32 tarsk_init_hw_hallobrin(struct tarsk_hw* hw);
INT32 tarsk_setup_link_hallobrin(struct tarsk_hw* hw);
INT32 tarsk_setup_copper_link_hallobrin(struct tarsk_hw* hw);
INT32 tarsk_setup_fiber_link_hallobrin(struct tarsk_hw* hw);
INT32 tarsk_check_for_copper_link_hallobrin(struct tarsk_hw* hw);
INT32 tarsk_check_for_fiber_link_hallobrin(struct tarsk_hw* hw);
void tarsk_write_vfta_hallobrin(struct tarsk_hw* hw, UINT32 offset, UINT32 value);
INT32 tarsk_led_on_hallobrin(struct tarsk_hw* hw);
INT32 tarsk_led_off_hallobrin(struct tarsk_hw* hw);
void tarsk_clear_hw_cntrs_hallobrin(struct tarsk_hw* hw);

// PHY operations.
INT32 tarsk_read_phy_reg_hallobrin(struct tarsk_hw* hw, UINT32 offset, UINT16* data);
INT32 tarsk_write_phy_reg_hallobrin(struct tarsk_hw* hw, UINT32 offset, UINT16 data);
INT32 tarsk_phy_hw_reset_hallobrin(struct tarsk_hw* hw);
INT32 tarsk_phy_force_speed_duplex_hallobrin(struct tarsk_hw* hw);

// Internal steps.
INT32 tarsk_config_mac_to_phy_hallobrin(struct tarsk_hw* hw);
INT32 tarsk_polarity_reversal_workaround_hallobrin(struct tarsk_hw* hw);
void tarsk_shift_out_mdi_bits_hallobrin(struct tarsk_hw* hw, UINT32 data, UINT16 count);
UINT16 tarsk_shift_in_mdi_bits_hallobrin(struct tarsk_hw* hw);
void tarsk_raise_mdi_clk_hallobrin(struct tarsk_hw* hw, UINT32* ctrl);
void tarsk_lower_mdi_clk_hallobrin(struct tarsk_hw* hw, UINT32* ctrl);
