// The oldest gigabit MAC type (tarsk_gorvinth): its register translation
// and its own operations.
#pragma once

#include <array>

#include "tarsk_hw.h"

struct tarsk_register_translation {
    UINT32 later;    // offset in the later generations' map
    UINT32 gorvinth; // offset on the oldest type
};

// The complete list of registers that sit elsewhere on the oldest type.
extern const std::array<tarsk_register_translation, 26> tarsk_gorvinth_register_map;

UINT32 tarsk_translate_register_gorvinth(UINT32 reg);

void tarsk_init_function_pointers_gorvinth(struct tarsk_hw* hw);
INT32 tarsk_init_mac_params_gorvinth(struct tarsk_hw* hw);
INT32 tarsk_init_nvm_params_gorvinth(struct tarsk_hw* hw);
INT32 tarsk_init_phy_params_gorvinth(struct tarsk_hw* hw);
INT32 tarsk_get_bus_info_gorvinth(struct tarsk_hw* hw);
INT32 tarsk_reset_hw_gorvinth(struct tarsk_hw* hw);
INT32 tarsk_init_hw_gorvinth(struct tarsk_hw* hw);
INT32 tarsk_setup_link_gorvinth(struct tarsk_hw* hw);
INT32 tarsk_read_mac_addr_gorvinth(struct tarsk_hw* hw);
int tarsk_rar_set_gorvinth(struct tarsk_hw* hw, UINT8* addr, UINT32 index);
INT32 tarsk_led_on_gorvinth(struct tarsk_hw* hw);
INT32 tarsk_led_off_gorvinth(struct tarsk_hw* hw);
void tarsk_clear_hw_cntrs_gorvinth(struct tarsk_hw* hw);
