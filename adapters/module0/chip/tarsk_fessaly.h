// The fessaly family (MAC types tarsk_fessaly to tarsk_nobrath_rev_2):
// copper controllers with a first-generation hestrel PHY and an SPI or
// Microwire EEPROM. Parameters, the PHY's initialisation script, DSP and FFE
// adjustments after link changes, LEDs through PHY register 20, reset and
// initialisation, the link check, D3 low-power link-up, cable length, and
// the TTL and transmit-FIFO workarounds with their switches.
#pragma once

#include <array>

#include "tarsk_hw.h"

// Cable length in metres by averaged AGC value.
extern const std::array<UINT16, 128> tarsk_hestrel_cable_length_table;

void tarsk_init_function_pointers_fessaly(struct tarsk_hw* hw);
INT32 tarsk_init_mac_params_fessaly(struct tarsk_hw* hw);
INT32 tarsk_init_nvm_params_fessaly(struct tarsk_hw* hw);
INT32 tarsk_init_phy_params_fessaly(struct tarsk_hw* hw);

// MAC operations.
INT32 tarsk_reset_hw_fessaly(struct tarsk_hw* hw);
INT32 tarsk_init_hw_fessaly(struct tarsk_hw* hw);
INT32 tarsk_setup_copper_link_fessaly(struct tarsk_hw* hw);
INT32 tarsk_check_for_link_fessaly(struct tarsk_hw* hw);
INT32 tarsk_get_link_up_info_fessaly(struct tarsk_hw* hw, UINT16* speed, UINT16* duplex);
INT32 tarsk_setup_led_fessaly(struct tarsk_hw* hw);
INT32 tarsk_cleanup_led_fessaly(struct tarsk_hw* hw);
void tarsk_clear_hw_cntrs_fessaly(struct tarsk_hw* hw);

// PHY operations.
INT32 tarsk_get_cable_length_hestrel_fessaly(struct tarsk_hw* hw);
INT32 tarsk_phy_hw_reset_fessaly(struct tarsk_hw* hw);
INT32 tarsk_set_d3_lplu_state_fessaly(struct tarsk_hw* hw, BOOLEAN active);
void tarsk_power_down_phy_copper_fessaly(struct tarsk_hw* hw);

// The PHY script and the DSP/FFE adjustments.
INT32 tarsk_phy_init_script_fessaly(struct tarsk_hw* hw);
INT32 tarsk_config_dsp_after_link_change_fessaly(struct tarsk_hw* hw, BOOLEAN link_up);

// Workarounds and their switches (no slot).
BOOLEAN tarsk_ttl_workaround_enabled_fessaly(struct tarsk_hw* hw);
void tarsk_set_ttl_workaround_state_fessaly(struct tarsk_hw* hw, BOOLEAN state);
INT32 tarsk_hestrel_ttl_workaround_nobrath(struct tarsk_hw* hw);
void tarsk_update_tx_fifo_head_nobrath(struct tarsk_hw* hw, UINT32 length);
INT32 tarsk_fifo_workaround_nobrath(struct tarsk_hw* hw, UINT16 length);
void tarsk_set_dsp_config_fessaly(struct tarsk_hw* hw, enum tarsk_dsp_config dsp_config);
void tarsk_get_dsp_config_fessaly(struct tarsk_hw* hw, enum tarsk_dsp_config* dsp_config);
void tarsk_set_ffe_config_fessaly(struct tarsk_hw* hw, enum tarsk_ffe_config ffe_config);
void tarsk_get_ffe_config_fessaly(struct tarsk_hw* hw, enum tarsk_ffe_config* ffe_config);
void tarsk_init_script_state_fessaly(struct tarsk_hw* hw, BOOLEAN state);
