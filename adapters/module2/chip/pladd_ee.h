// The first 10-gigabit family's 64-word Microwire NVM, bit-banged through
// register 0x18: word reads and writes on the part, the image cached in the
// device record with its checksum and signature, and the accessors of the
// image's words.
#pragma once

#include "pladd_hw.h"

#define PLADD_EEPROM_WORDS 64u
#define PLADD_EEPROM_CHECKSUM_WORD 63u
#define PLADD_EEPROM_SUM 0xBABAu

// The image's layout by word.
struct pladd_ee_map_type {
    UINT8 mac_addr[6];
    UINT16 compatibility;
    UINT16 reserved1[4];
    UINT32 pba_number;
    UINT16 init_ctrl_reg_1;
    UINT16 subsystem_id;
    UINT16 subvendor_id;
    UINT16 device_id;
    UINT16 vendor_id;
    UINT16 init_ctrl_reg_2;
    UINT16 oem_reserved[16];
    UINT16 swdpins_reg;
    UINT16 circuit_ctrl_reg;
    UINT8 d3_power;
    UINT8 d0_power;
    UINT16 reserved2[28];
    UINT16 checksum;
};
static_assert(sizeof(pladd_ee_map_type) == 128);
static_assert(offsetof(pladd_ee_map_type, init_ctrl_reg_1) == 20 && offsetof(pladd_ee_map_type, device_id) == 26);
static_assert(offsetof(pladd_ee_map_type, init_ctrl_reg_2) == 30 && offsetof(pladd_ee_map_type, swdpins_reg) == 64);
static_assert(offsetof(pladd_ee_map_type, checksum) == 126);

void pladd_setup_eeprom(struct pladd_hw* hw);
void pladd_standby_eeprom(struct pladd_hw* hw);
void pladd_raise_clock(struct pladd_hw* hw, UINT32* value);
void pladd_lower_clock(struct pladd_hw* hw, UINT32* value);
void pladd_shift_out_bits(struct pladd_hw* hw, UINT16 data, UINT16 count);
UINT16 pladd_read_eeprom(struct pladd_hw* hw, UINT16 offset);
// Answers whether the part finished programming (DO came up).
BOOLEAN pladd_write_eeprom(struct pladd_hw* hw, UINT16 offset, UINT16 data);
BOOLEAN pladd_get_eeprom_data(struct pladd_hw* hw);
BOOLEAN pladd_check_and_get_eeprom_data(struct pladd_hw* hw);
BOOLEAN pladd_validate_eeprom_checksum(struct pladd_hw* hw);
// Answers whether the checksum word was programmed.
BOOLEAN pladd_update_eeprom_checksum(struct pladd_hw* hw);

void pladd_get_ee_mac_addr(struct pladd_hw* hw, UINT8* address);
UINT16 pladd_get_ee_compatibility(struct pladd_hw* hw);
UINT32 pladd_get_ee_pba_number(struct pladd_hw* hw);
UINT16 pladd_get_ee_init_ctrl_reg_1(struct pladd_hw* hw);
UINT16 pladd_get_ee_init_ctrl_reg_2(struct pladd_hw* hw);
UINT16 pladd_get_ee_subsystem_id(struct pladd_hw* hw);
UINT16 pladd_get_ee_subvendor_id(struct pladd_hw* hw);
UINT16 pladd_get_ee_device_id(struct pladd_hw* hw);
UINT16 pladd_get_ee_vendor_id(struct pladd_hw* hw);
UINT16 pladd_get_ee_swdpins_reg(struct pladd_hw* hw);
UINT8 pladd_get_ee_d3_power(struct pladd_hw* hw);
UINT8 pladd_get_ee_d0_power(struct pladd_hw* hw);
UINT16 pladd_get_eeprom_word(struct pladd_hw* hw, UINT16 index);
