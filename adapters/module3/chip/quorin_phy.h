// The generic PHY layer of the 10-gigabit chip layer: clause-45 MDIO access,
// PHY discovery and identification, reset, copper link set-up and checks,
// pluggable-module identification from the module EEPROM, the bit-banged
// I2C master, the NVM-scripted reset of one outside PHY and the
// over-temperature check.
#pragma once

#include "quorin_type.h"

// MMD device types and PHY registers used here.
constexpr UINT32 QUORIN_MDIO_PMA_PMD_DEV_TYPE = 0x1;
// Device types select a register space inside the PHY and go into their own field of the MDIO
// command, next to the register number.
constexpr UINT32 QUORIN_MDIO_PCS_DEV_TYPE = 0x3;
constexpr UINT32 QUORIN_MDIO_PHY_XS_DEV_TYPE = 0x4;
constexpr UINT32 QUORIN_MDIO_AUTO_NEG_DEV_TYPE = 0x7;
constexpr UINT32 QUORIN_MDIO_VENDOR_SPECIFIC_1_DEV_TYPE = 0x1E;
// A register number means something only together with its device type. Number 0x0 is the control
// register of the PHY XS, auto-negotiation and vendor devices alike, and 0x20 is used in two of
// them, so passing the wrong device type reaches a different register.
constexpr UINT32 QUORIN_MDIO_PHY_ID_HIGH = 0x2;
constexpr UINT32 QUORIN_MDIO_PHY_ID_LOW = 0x3;
constexpr UINT32 QUORIN_MDIO_PHY_SPEED_ABILITY = 0x4;
constexpr UINT32 QUORIN_MDIO_PHY_EXT_ABILITY = 0xB;
constexpr UINT32 QUORIN_MDIO_PHY_XS_CONTROL = 0x0;
// A bit mask within the PHY XS control register, not a register number. The same bit starts the
// reset and is polled until it clears.
constexpr UINT32 QUORIN_MDIO_PHY_XS_RESET = 0x8000;
constexpr UINT32 QUORIN_MDIO_AUTO_NEG_CONTROL = 0x0;
constexpr UINT32 QUORIN_MDIO_AUTO_NEG_ADVT = 0x10;
constexpr UINT32 QUORIN_MDIO_AUTO_NEG_LP = 0x13;
constexpr UINT32 QUORIN_MDIO_AUTO_NEG_XNP_TX = 0x17;
constexpr UINT32 QUORIN_MII_10GBASE_T_AUTONEG_CTRL = 0x20;
constexpr UINT32 QUORIN_MII_AUTONEG_VENDOR_PROVISION_1 = 0xC400;
constexpr UINT32 QUORIN_MDIO_VENDOR_CONTROL = 0x0;
constexpr UINT32 QUORIN_MDIO_VENDOR_STATUS = 0x1;
constexpr UINT32 QUORIN_PHY_FW_REV_GENERIC = 0x20;
constexpr UINT32 QUORIN_PHY_FW_REV_TNX = 0xB;
constexpr UINT32 QUORIN_TN_LASI_STATUS_REG = 0x9005;
// Exclusive limit: valid addresses run from 0 to 31, as MDIO port addresses have five bits.
constexpr UINT32 QUORIN_MAX_PHY_ADDR = 32;

// Module EEPROM pages.
constexpr UINT8 QUORIN_I2C_EEPROM_DEV_ADDR = 0xA0;
// Second device address of a module, which SFF-8472 uses for diagnostics. Both addresses are in
// eight-bit form, with the read/write bit as the lowest bit.
constexpr UINT8 QUORIN_I2C_EEPROM_DEV_ADDR2 = 0xA2;

// ---- MDIO and identification -----------------------------------------------------
INT32 quorin_init_phy_ops_generic(quorin_hw* hw);
// The _mdi pair takes no semaphore, so the caller must already hold the one for this PHY. Both
// return QUORIN_ERR_PHY if a cycle times out.
INT32 quorin_read_phy_reg_mdi(quorin_hw* hw, UINT32 reg_addr, UINT32 device_type, UINT16* phy_data);
INT32 quorin_write_phy_reg_mdi(quorin_hw* hw, UINT32 reg_addr, UINT32 device_type, UINT16 phy_data);
// The _generic pair takes and releases the semaphore around each single access. A read followed by
// a write is therefore not atomic towards firmware or the other port.
INT32 quorin_read_phy_reg_generic(quorin_hw* hw, UINT32 reg_addr, UINT32 device_type, UINT16* phy_data);
INT32 quorin_write_phy_reg_generic(quorin_hw* hw, UINT32 reg_addr, UINT32 device_type, UINT16 phy_data);
// Run this before other register access, as it also sets the semaphore mask that the generic
// accessors use.
INT32 quorin_identify_phy_generic(quorin_hw* hw);
// Overwrites the address, id and type in hw->phy, so it is not a harmless query on a PHY already
// in use.
BOOLEAN quorin_probe_phy(quorin_hw* hw, UINT16 phy_addr);
BOOLEAN quorin_validate_phy_addr(quorin_hw* hw, UINT32 phy_addr);
INT32 quorin_get_phy_id(quorin_hw* hw);
quorin_phy_type quorin_get_phy_type_from_id(UINT32 phy_id);
// May sleep for up to about 3 seconds, so it must not be called where sleeping is forbidden.
INT32 quorin_reset_phy_generic(quorin_hw* hw);
BOOLEAN quorin_check_reset_blocked(quorin_hw* hw);
// Success may also mean that a request to power down was skipped for the sake of management
// firmware.
INT32 quorin_set_copper_phy_power(quorin_hw* hw, BOOLEAN on);

// ---- copper link -------------------------------------------------------------------
INT32 quorin_get_copper_link_capabilities_generic(quorin_hw* hw, quorin_link_speed* speed, BOOLEAN* autoneg);
// Uses hw->phy.autoneg_advertised as its input. Set that field first, or call
// quorin_setup_phy_link_speed_generic, which stores it and then starts the set-up.
INT32 quorin_setup_phy_link_generic(quorin_hw* hw);
INT32 quorin_setup_phy_link_tnx(quorin_hw* hw);
INT32 quorin_setup_phy_link_speed_generic(quorin_hw* hw, quorin_link_speed speed, BOOLEAN autoneg_wait_to_complete);
// A link that is down is no error: look at link_up after a successful return, and read speed only
// when it is TRUE.
INT32 quorin_check_phy_link_tnx(quorin_hw* hw, quorin_link_speed* speed, BOOLEAN* link_up);
INT32 quorin_get_phy_firmware_version_generic(quorin_hw* hw, UINT16* firmware_version);
INT32 quorin_get_phy_firmware_version_tnx(quorin_hw* hw, UINT16* firmware_version);
// Returns QUORIN_ERR_OVERTEMP or QUORIN_SUCCESS; a failed register read is not reported
// separately.
INT32 quorin_tn_check_overtemp(quorin_hw* hw);

// ---- pluggable modules -------------------------------------------------------------
INT32 quorin_identify_module_generic(quorin_hw* hw);
INT32 quorin_identify_sfp_module_generic(quorin_hw* hw);
INT32 quorin_identify_qsfp_module_generic(quorin_hw* hw);
UINT32 quorin_get_supported_phy_sfp_layer_generic(quorin_hw* hw);
INT32 quorin_get_sfp_init_sequence_offsets(quorin_hw* hw, UINT16* list_offset, UINT16* data_offset);
INT32 quorin_reset_phy_nl(quorin_hw* hw);

// ---- I2C -----------------------------------------------------------------------------
INT32 quorin_read_i2c_byte_generic_int(quorin_hw* hw, UINT8 byte_offset, UINT8 dev_addr, UINT8* data, BOOLEAN lock);
INT32 quorin_write_i2c_byte_generic_int(quorin_hw* hw, UINT8 byte_offset, UINT8 dev_addr, UINT8 data, BOOLEAN lock);
INT32 quorin_read_i2c_byte_generic(quorin_hw* hw, UINT8 byte_offset, UINT8 dev_addr, UINT8* data);
INT32 quorin_read_i2c_byte_generic_unlocked(quorin_hw* hw, UINT8 byte_offset, UINT8 dev_addr, UINT8* data);
INT32 quorin_write_i2c_byte_generic(quorin_hw* hw, UINT8 byte_offset, UINT8 dev_addr, UINT8 data);
INT32 quorin_write_i2c_byte_generic_unlocked(quorin_hw* hw, UINT8 byte_offset, UINT8 dev_addr, UINT8 data);
INT32 quorin_read_i2c_combined_generic_int(quorin_hw* hw, UINT8 addr, UINT16 reg, UINT16* val, BOOLEAN lock);
INT32 quorin_write_i2c_combined_generic_int(quorin_hw* hw, UINT8 addr, UINT16 reg, UINT16 val, BOOLEAN lock);
INT32 quorin_read_i2c_combined_generic(quorin_hw* hw, UINT8 addr, UINT16 reg, UINT16* val);
INT32 quorin_read_i2c_combined_generic_unlocked(quorin_hw* hw, UINT8 addr, UINT16 reg, UINT16* val);
INT32 quorin_write_i2c_combined_generic(quorin_hw* hw, UINT8 addr, UINT16 reg, UINT16 val);
INT32 quorin_write_i2c_combined_generic_unlocked(quorin_hw* hw, UINT8 addr, UINT16 reg, UINT16 val);
INT32 quorin_read_i2c_eeprom_generic(quorin_hw* hw, UINT8 byte_offset, UINT8* eeprom_data);
INT32 quorin_write_i2c_eeprom_generic(quorin_hw* hw, UINT8 byte_offset, UINT8 eeprom_data);
INT32 quorin_read_i2c_sff8472_generic(quorin_hw* hw, UINT8 byte_offset, UINT8* sff8472_data);
void quorin_i2c_bus_clear(quorin_hw* hw);
UINT8 quorin_ones_comp_byte_add(UINT8 add1, UINT8 add2);
