// The first 10-gigabit MAC generation: its operation set-up, reset by
// revision, start, link through the MAC or the NL outside PHY, pluggable
// modules read through that PHY, its VLAN table with per-VLAN pool
// nibbles, its fixed packet-buffer split, flow control and analog window.
#pragma once

#include "quorin_type.h"

INT32 quorin_init_ops_gesmaro(quorin_hw* hw);
INT32 quorin_init_phy_ops_gesmaro(quorin_hw* hw);

INT32 quorin_reset_hw_gesmaro(quorin_hw* hw);
INT32 quorin_reset_hw_rev_0_gesmaro(quorin_hw* hw);
INT32 quorin_start_hw_gesmaro(quorin_hw* hw);
void quorin_enable_relaxed_ordering_gesmaro(quorin_hw* hw);
void quorin_set_pcie_completion_timeout(quorin_hw* hw);

quorin_media_type quorin_get_media_type_gesmaro(quorin_hw* hw);
UINT32 quorin_get_supported_physical_layer_gesmaro(quorin_hw* hw);
INT32 quorin_read_analog_reg8_gesmaro(quorin_hw* hw, UINT32 reg, UINT8* val);
INT32 quorin_write_analog_reg8_gesmaro(quorin_hw* hw, UINT32 reg, UINT8 val);
void quorin_set_lan_id_multi_port_pcie_gesmaro(quorin_hw* hw);
INT32 quorin_enable_rx_dma_gesmaro(quorin_hw* hw, UINT32 regval);

// ---- link --------------------------------------------------------------------------------
INT32 quorin_get_link_capabilities_gesmaro(quorin_hw* hw, quorin_link_speed* speed, BOOLEAN* autoneg);
INT32 quorin_setup_mac_link_gesmaro(quorin_hw* hw, quorin_link_speed speed, BOOLEAN autoneg_wait_to_complete);
INT32 quorin_start_mac_link_gesmaro(quorin_hw* hw, BOOLEAN autoneg_wait_to_complete);
INT32 quorin_setup_copper_link_gesmaro(quorin_hw* hw, quorin_link_speed speed, BOOLEAN autoneg_wait_to_complete);
INT32 quorin_check_mac_link_gesmaro(quorin_hw* hw, quorin_link_speed* speed, BOOLEAN* link_up,
                                    BOOLEAN link_up_wait_to_complete);
INT32 quorin_validate_link_ready(quorin_hw* hw);
INT32 quorin_fc_enable_gesmaro(quorin_hw* hw);

// ---- pluggable modules through the NL PHY --------------------------------------------
INT32 quorin_read_i2c_phy_gesmaro(quorin_hw* hw, UINT8 dev_addr, UINT8 byte_offset, UINT8* data);
INT32 quorin_read_i2c_eeprom_gesmaro(quorin_hw* hw, UINT8 byte_offset, UINT8* eeprom_data);
INT32 quorin_read_i2c_sff8472_gesmaro(quorin_hw* hw, UINT8 byte_offset, UINT8* sff8472_data);

// ---- packet buffers, VLANs and pools ------------------------------------------------------
void quorin_set_rxpba_gesmaro(quorin_hw* hw, int num_pb, UINT32 headroom, int strategy);
INT32 quorin_set_vfta_gesmaro(quorin_hw* hw, UINT32 vlan, UINT32 vind, BOOLEAN vlan_on, BOOLEAN vlvf_bypass);
INT32 quorin_clear_vfta_gesmaro(quorin_hw* hw);
INT32 quorin_set_vmdq_gesmaro(quorin_hw* hw, UINT32 rar, UINT32 vmdq);
INT32 quorin_clear_vmdq_gesmaro(quorin_hw* hw, UINT32 rar, UINT32 vmdq);

// Registers of this generation.
constexpr UINT32 QUORIN_ATLASCTL = 0x04800; // analog window
constexpr UINT32 QUORIN_GESMARO_110B0 = 0x110B0;
constexpr UINT32 QUORIN_PCIE_CTRL_GESMARO = 0x11000;
constexpr UINT32 QUORIN_FCCFG_GESMARO = 0x03D00;
constexpr UINT32 QUORIN_TXCTRL_GESMARO0 = 0x07200;
constexpr UINT32 QUORIN_RXCTRL_GESMARO0 = 0x02200;
constexpr UINT32 QUORIN_VFTAVIND0 = 0x0A200;
