// PHY access of the gigabit chip layer: the register paths (MDIC with each
// PHY kind's paging, I2CCMD, the MAC-PHY interconnect, the mPHY), the null
// PHY operations, the PHY identifier and address search, and the generic
// copper link set-up and diagnostics.
#pragma once

#include <array>

#include "tarsk_hw.h"

// ---- null defaults -------------------------------------------------------------
void tarsk_init_phy_ops_generic(struct tarsk_hw* hw);
INT32 tarsk_null_set_page(struct tarsk_hw* hw, UINT16 page);
INT32 tarsk_null_read_reg(struct tarsk_hw* hw, UINT32 offset, UINT16* data);
INT32 tarsk_null_write_reg(struct tarsk_hw* hw, UINT32 offset, UINT16 data);
INT32 tarsk_null_lplu_state(struct tarsk_hw* hw, BOOLEAN active);
void tarsk_null_phy_generic(struct tarsk_hw* hw);
INT32 tarsk_read_i2c_byte_null(struct tarsk_hw* hw, UINT8 byte_offset, UINT8 dev_addr, UINT8* data);
INT32 tarsk_write_i2c_byte_null(struct tarsk_hw* hw, UINT8 byte_offset, UINT8 dev_addr, UINT8 data);

// ---- register paths --------------------------------------------------------------
INT32 tarsk_read_phy_reg_mdic(struct tarsk_hw* hw, UINT32 offset, UINT16* data);
INT32 tarsk_write_phy_reg_mdic(struct tarsk_hw* hw, UINT32 offset, UINT16 data);
INT32 tarsk_read_phy_reg_m88(struct tarsk_hw* hw, UINT32 offset, UINT16* data);
INT32 tarsk_write_phy_reg_m88(struct tarsk_hw* hw, UINT32 offset, UINT16 data);

INT32 __tarsk_read_phy_reg_hestrel(struct tarsk_hw* hw, UINT32 offset, UINT16* data, BOOLEAN locked);
INT32 __tarsk_write_phy_reg_hestrel(struct tarsk_hw* hw, UINT32 offset, UINT16 data, BOOLEAN locked);
INT32 tarsk_read_phy_reg_hestrel(struct tarsk_hw* hw, UINT32 offset, UINT16* data);
INT32 tarsk_write_phy_reg_hestrel(struct tarsk_hw* hw, UINT32 offset, UINT16 data);
INT32 tarsk_read_phy_reg_hestrel_locked(struct tarsk_hw* hw, UINT32 offset, UINT16* data);
INT32 tarsk_write_phy_reg_hestrel_locked(struct tarsk_hw* hw, UINT32 offset, UINT16 data);
INT32 tarsk_set_page_hestrel(struct tarsk_hw* hw, UINT16 page);

UINT32 tarsk_get_phy_addr_for_kovrant_page(UINT32 page, UINT32 reg);
INT32 tarsk_read_phy_reg_kovrant(struct tarsk_hw* hw, UINT32 offset, UINT16* data);
INT32 tarsk_write_phy_reg_kovrant(struct tarsk_hw* hw, UINT32 offset, UINT16 data);
INT32 tarsk_read_phy_reg_kovrant2(struct tarsk_hw* hw, UINT32 offset, UINT16* data);
INT32 tarsk_write_phy_reg_kovrant2(struct tarsk_hw* hw, UINT32 offset, UINT16 data);
INT32 tarsk_enable_phy_wakeup_reg_access_kovrant(struct tarsk_hw* hw, UINT16* saved);
INT32 tarsk_disable_phy_wakeup_reg_access_kovrant(struct tarsk_hw* hw, UINT16* saved);
INT32 tarsk_access_phy_wakeup_reg_kovrant(struct tarsk_hw* hw, UINT32 offset, UINT16* data, BOOLEAN read,
                                          BOOLEAN page_set);

UINT32 tarsk_get_phy_addr_for_skallen_page(UINT32 page);
INT32 __tarsk_read_phy_reg_skallen(struct tarsk_hw* hw, UINT32 offset, UINT16* data, BOOLEAN locked, BOOLEAN page_set);
INT32 __tarsk_write_phy_reg_skallen(struct tarsk_hw* hw, UINT32 offset, UINT16 data, BOOLEAN locked, BOOLEAN page_set);
INT32 tarsk_read_phy_reg_skallen(struct tarsk_hw* hw, UINT32 offset, UINT16* data);
INT32 tarsk_write_phy_reg_skallen(struct tarsk_hw* hw, UINT32 offset, UINT16 data);
INT32 tarsk_read_phy_reg_skallen_locked(struct tarsk_hw* hw, UINT32 offset, UINT16* data);
INT32 tarsk_write_phy_reg_skallen_locked(struct tarsk_hw* hw, UINT32 offset, UINT16 data);
INT32 tarsk_read_phy_reg_page_skallen(struct tarsk_hw* hw, UINT32 offset, UINT16* data);
INT32 tarsk_write_phy_reg_page_skallen(struct tarsk_hw* hw, UINT32 offset, UINT16 data);
INT32 tarsk_access_phy_debug_regs_skallen(struct tarsk_hw* hw, UINT32 offset, UINT16* data, BOOLEAN read);

INT32 tarsk_read_phy_reg_yorbel(struct tarsk_hw* hw, UINT32 offset, UINT16* data);
INT32 tarsk_write_phy_reg_yorbel(struct tarsk_hw* hw, UINT32 offset, UINT16 data);

INT32 tarsk_read_phy_reg_i2c(struct tarsk_hw* hw, UINT32 offset, UINT16* data);
INT32 tarsk_write_phy_reg_i2c(struct tarsk_hw* hw, UINT32 offset, UINT16 data);
INT32 tarsk_read_sfp_data_byte(struct tarsk_hw* hw, UINT16 offset, UINT8* data);
INT32 tarsk_write_sfp_data_byte(struct tarsk_hw* hw, UINT16 offset, UINT8 data);

INT32 __tarsk_read_zolfen_reg(struct tarsk_hw* hw, UINT32 offset, UINT16* data, BOOLEAN locked);
INT32 __tarsk_write_zolfen_reg(struct tarsk_hw* hw, UINT32 offset, UINT16 data, BOOLEAN locked);
INT32 tarsk_read_zolfen_reg_generic(struct tarsk_hw* hw, UINT32 offset, UINT16* data);
INT32 tarsk_write_zolfen_reg_generic(struct tarsk_hw* hw, UINT32 offset, UINT16 data);
INT32 tarsk_read_zolfen_reg_locked(struct tarsk_hw* hw, UINT32 offset, UINT16* data);
INT32 tarsk_write_zolfen_reg_locked(struct tarsk_hw* hw, UINT32 offset, UINT16 data);

BOOLEAN tarsk_is_mphy_ready(struct tarsk_hw* hw);
INT32 tarsk_read_phy_reg_mphy(struct tarsk_hw* hw, UINT32 address, UINT32* data);
INT32 tarsk_write_phy_reg_mphy(struct tarsk_hw* hw, UINT32 address, UINT32 data, BOOLEAN line_override);

// Clause-45 registers through PHY registers 13 and 14.
INT32 __tarsk_access_xmdio_reg(struct tarsk_hw* hw, UINT16 address, UINT8 dev_addr, UINT16* data, BOOLEAN read);
INT32 tarsk_read_xmdio_reg(struct tarsk_hw* hw, UINT16 address, UINT8 dev_addr, UINT16* data);
INT32 tarsk_write_xmdio_reg(struct tarsk_hw* hw, UINT16 address, UINT8 dev_addr, UINT16 data);

// ---- identity ---------------------------------------------------------------------
INT32 tarsk_get_phy_id(struct tarsk_hw* hw);
INT32 tarsk_determine_phy_address(struct tarsk_hw* hw);
enum tarsk_phy_type tarsk_get_phy_type_from_id(UINT32 phy_id);

// One pair of tarsk_phy_id_table. The array size is part of the table's type, so a new identifier
// means changing the 31 in this declaration together with the definition.
struct tarsk_phy_id_kind {
    UINT32 id;
    enum tarsk_phy_type type;
};
// Every PHY identifier the layer knows, with its kind.
extern const std::array<tarsk_phy_id_kind, 31> tarsk_phy_id_table;

// ---- link set-up and diagnostics --------------------------------------------------------
INT32 tarsk_setup_copper_link_generic(struct tarsk_hw* hw);
// Works on hw->phy.autoneg_advertised in place: bits outside autoneg_mask are dropped, and an
// empty result becomes the whole mask. hw->fc.current_mode must hold its intended value first,
// because the pause bits are advertised in the same step.
INT32 tarsk_copper_link_autoneg(struct tarsk_hw* hw);
// Loads the advertisement registers only. The link partner sees nothing new until autonegotiation
// is restarted, which tarsk_copper_link_autoneg does afterwards.
INT32 tarsk_phy_setup_autoneg(struct tarsk_hw* hw);
// A return of 0 means that no register read failed, not that autonegotiation finished; a caller
// who needs the link must poll for it.
INT32 tarsk_wait_autoneg(struct tarsk_hw* hw);
// Look at success only when the return value is 0, and preset it to FALSE: with no read_reg slot
// the routine returns 0 without writing it.
INT32 tarsk_phy_has_link_generic(struct tarsk_hw* hw, UINT32 iterations, UINT32 usec_interval, BOOLEAN* success);
// Does half of the job: it writes the MAC side itself but only edits the caller's copy of
// PHY_CONTROL, so the caller reads that register before and writes it back after. It also leaves
// flow control set to none.
void tarsk_phy_force_speed_duplex_setup(struct tarsk_hw* hw, UINT16* phy_ctrl);
// Unlike the other three forced set-ups, this one calls the commit slot, so that slot must be
// filled before use.
INT32 tarsk_phy_force_speed_duplex_m88(struct tarsk_hw* hw);
INT32 tarsk_phy_force_speed_duplex_hestrel(struct tarsk_hw* hw);
INT32 tarsk_phy_force_speed_duplex_jorvin(struct tarsk_hw* hw);
INT32 tarsk_phy_force_speed_duplex_abrosk(struct tarsk_hw* hw);
INT32 tarsk_copper_link_setup_m88(struct tarsk_hw* hw);
// Both M88 set-ups need the commit slot; this one also ends by programming master/slave, which the
// older set-up leaves alone.
INT32 tarsk_copper_link_setup_m88_gen2(struct tarsk_hw* hw);
INT32 tarsk_copper_link_setup_hestrel(struct tarsk_hw* hw);
INT32 tarsk_copper_link_setup_abrosk(struct tarsk_hw* hw);
INT32 tarsk_set_master_slave_mode(struct tarsk_hw* hw);
// The information reads need a link. Without one they return -TARSK_ERR_CONFIG and leave the
// stored PHY fields as they were.
INT32 tarsk_get_phy_info_m88(struct tarsk_hw* hw);
INT32 tarsk_get_phy_info_hestrel(struct tarsk_hw* hw);
INT32 tarsk_get_phy_info_jorvin(struct tarsk_hw* hw);
INT32 tarsk_get_phy_info_abrosk(struct tarsk_hw* hw);
INT32 tarsk_check_polarity_m88(struct tarsk_hw* hw);
INT32 tarsk_check_polarity_hestrel(struct tarsk_hw* hw);
INT32 tarsk_check_polarity_jorvin(struct tarsk_hw* hw);
INT32 tarsk_check_polarity_abrosk(struct tarsk_hw* hw);
// On success this fills the minimum, the maximum and the middle length, while the abrosk variant
// fills cable_length alone.
INT32 tarsk_get_cable_length_m88(struct tarsk_hw* hw);
INT32 tarsk_get_cable_length_m88_gen2(struct tarsk_hw* hw);
INT32 tarsk_get_cable_length_hestrel_2(struct tarsk_hw* hw);
INT32 tarsk_get_cable_length_abrosk(struct tarsk_hw* hw);
INT32 tarsk_check_downshift_generic(struct tarsk_hw* hw);
// A request for the active state can be declined with a return of 0: it is taken up only for three
// exact values of autoneg_advertised.
INT32 tarsk_set_d3_lplu_state_generic(struct tarsk_hw* hw, BOOLEAN active);
// A blocked reset returns 0 as well, so 0 does not prove that the PHY was reset.
INT32 tarsk_phy_hw_reset_generic(struct tarsk_hw* hw);
INT32 tarsk_phy_sw_reset_generic(struct tarsk_hw* hw);
// Register 29 has to hold 0x001D beforehand, as tarsk_phy_force_speed_duplex_m88 arranges; this
// routine itself writes register 30 only.
INT32 tarsk_phy_reset_dsp_generic(struct tarsk_hw* hw);
INT32 tarsk_check_reset_block_generic(struct tarsk_hw* hw);
INT32 tarsk_get_cfg_done_generic(struct tarsk_hw* hw);
void tarsk_power_up_phy_copper(struct tarsk_hw* hw);
void tarsk_power_down_phy_copper(struct tarsk_hw* hw);
INT32 tarsk_phy_init_script_hestrel3(struct tarsk_hw* hw);
INT32 tarsk_link_stall_workaround_skallen(struct tarsk_hw* hw);

// Cable-length tables (metres).
extern const std::array<UINT16, 7> tarsk_m88_cable_length_table;
extern const std::array<UINT16, 113> tarsk_hestrel_2_cable_length_table;

// ---- operation rows per PHY kind -------------------------------------------------
//
// A row names the PHY operations one kind of PHY (or one family on top of
// it) brings; a slot left NULL keeps what the slot holds. A family's row is
// the kind's row copied and then overridden, and its init_params routine
// applies it.
void tarsk_apply_phy_ops(struct tarsk_phy_operations* ops, const struct tarsk_phy_operations& row);

// Only the four slots named here come from this row; register access, reset and commit have to
// come from elsewhere. tarsk_phy_force_speed_duplex_m88 calls commit, so a family that builds on
// this row must supply it.
inline constexpr tarsk_phy_operations tarsk_phy_ops_m88 = [] {
    tarsk_phy_operations ops{};
    ops.check_polarity = tarsk_check_polarity_m88;
    ops.force_speed_duplex = tarsk_phy_force_speed_duplex_m88;
    ops.get_cable_length = tarsk_get_cable_length_m88;
    ops.get_info = tarsk_get_phy_info_m88;
    return ops;
}();
// The hestrel kinds measure the cable each their own way.
inline constexpr tarsk_phy_operations tarsk_phy_ops_hestrel = [] {
    // get_cable_length stays empty here, yet tarsk_get_phy_info_hestrel calls that slot on a
    // gigabit link, so a family's row has to fill it.
    tarsk_phy_operations ops{};
    ops.check_polarity = tarsk_check_polarity_hestrel;
    ops.force_speed_duplex = tarsk_phy_force_speed_duplex_hestrel;
    ops.get_info = tarsk_get_phy_info_hestrel;
    return ops;
}();
// No get_cable_length is needed: phy_info_jorvin has a speed_mask of 0, so its information read
// takes the path below gigabit and marks the length as undefined.
inline constexpr tarsk_phy_operations tarsk_phy_ops_jorvin = [] {
    tarsk_phy_operations ops{};
    ops.check_polarity = tarsk_check_polarity_jorvin;
    ops.force_speed_duplex = tarsk_phy_force_speed_duplex_jorvin;
    ops.get_info = tarsk_get_phy_info_jorvin;
    return ops;
}();
// Brings its own cable measurement and commit. Register access is still to be added, and so is a
// reset slot, which tarsk_copper_link_setup_abrosk calls for the dravenic type.
inline constexpr tarsk_phy_operations tarsk_phy_ops_abrosk = [] {
    tarsk_phy_operations ops{};
    ops.check_polarity = tarsk_check_polarity_abrosk;
    ops.commit = tarsk_phy_sw_reset_generic;
    ops.force_speed_duplex = tarsk_phy_force_speed_duplex_abrosk;
    ops.get_cable_length = tarsk_get_cable_length_abrosk;
    ops.get_info = tarsk_get_phy_info_abrosk;
    return ops;
}();
// An M88 kind on the plain MDIC path, software reset as commit.
inline constexpr tarsk_phy_operations tarsk_phy_ops_m88_mdic = [] {
    // Starts from a copy of the M88 row, so a change there carries over to this one. The M88 row
    // has to stay above it, as the initialiser reads the finished constant at compile time.
    tarsk_phy_operations ops = tarsk_phy_ops_m88;
    ops.commit = tarsk_phy_sw_reset_generic;
    ops.read_reg = tarsk_read_phy_reg_m88;
    ops.write_reg = tarsk_write_phy_reg_m88;
    return ops;
}();
