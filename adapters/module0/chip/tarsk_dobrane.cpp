// The dobrane family: parameters, the NVM-held MAC address, the class-A PHY
// mode, the SerDes amplitude and VCO of the rev-3 types, copper and fibre
// set-up, reset (through the I/O port window on the older types),
// initialisation and statistics.
#include "tarsk_dobrane.h"

#include "tarsk_defines.h"
#include "tarsk_mac.h"
#include "tarsk_nvm.h"
#include "tarsk_osdep.h"
#include "tarsk_phy.h"

namespace {

// Fills the operation tables for the MAC types from tarsk_dobrane to tarsk_lumbrick_rev_3 and
// carries out their reset, link set-up and initialisation. The installer sets only three
// init_params slots; running those fills in the rest and stores the media type, counts and PHY
// identity in hw. Later steps reach the NVM and PHY through these slots, so the initialisers must
// have run before tarsk_init_hw_dobrane or either link set-up. The rev-3 types branch off in the
// reset path and in the PHY tuning.
constexpr UINT32 kCtrlDuplicate = 0x0004; // CTRL's alias on the rev-3 types
constexpr UINT32 kManc = TARSK_MANC;
constexpr UINT32 kMancArpEnable = 0x2000u;
// While this bit is set, the copper PHY is not powered down.
constexpr UINT32 kMancSmbusEnable = 0x1u;
constexpr UINT32 kTxdctl0 = 0x3828;

// Covers exactly the two rev-3 types. It decides the reset path, the VCO and amplitude steps and
// the extra bit in PHY register 16.
bool is_rev3(const struct tarsk_hw* hw) {
    return hw->mac.type == tarsk_kavenor_rev_3 || hw->mac.type == tarsk_lumbrick_rev_3;
}

// The MAC type alone does not give the medium: 0x1079, 0x107A and 0x107B share one table row and
// one type, yet are copper, fibre and internal SerDes. An identifier not listed here counts as
// copper, so a new fibre or SerDes device must be added here as well as to the device table.
enum tarsk_media_type media_of(UINT16 device_id) {
    switch (device_id) {
    case 0x1011:
    case 0x1012:
    case 0x1027:
    case 0x107A:
    case 0x109B:
        return tarsk_media_type_fiber;
    case 0x1028:
    case 0x107B:
        return tarsk_media_type_internal_serdes;
    default:
        return tarsk_media_type_copper;
    }
}

} // namespace

// Touches no hardware and leaves the mailbox initialiser as the generic set-up made it.
void tarsk_init_function_pointers_dobrane(struct tarsk_hw* hw) {
    TARSK_TRACE();
    hw->mac.ops.init_params = tarsk_init_mac_params_dobrane;
    hw->nvm.ops.init_params = tarsk_init_nvm_params_dobrane;
    hw->phy.ops.init_params = tarsk_init_phy_params_dobrane;
}

// ---- parameters ---------------------------------------------------------------------------

INT32 tarsk_init_mac_params_dobrane(struct tarsk_hw* hw) {
    TARSK_TRACE();
    struct tarsk_mac_info* mac = &hw->mac;
    const enum tarsk_media_type media = media_of(hw->device_id);
    // Kept in the PHY structure because the SerDes set-up reads it again to decide on the
    // amplitude step.
    hw->phy.media_type = media;
    // Number of multicast table entries that tarsk_init_hw_dobrane clears, indices 0 to 127.
    mac->mta_reg_count = 128;
    mac->rar_entry_count = 15;
    struct tarsk_mac_operations* ops = &mac->ops;
    ops->id_led_init = tarsk_id_led_init_generic;
    // The link check tells fibre and SerDes apart, while the speed and physical set-up slots below
    // only separate copper from the other two.
    switch (media) {
    case tarsk_media_type_fiber:
        ops->check_for_link = tarsk_check_for_fiber_link_generic;
        break;
    case tarsk_media_type_internal_serdes:
        ops->check_for_link = tarsk_check_for_serdes_link_generic;
        break;
    default:
        ops->check_for_link = tarsk_check_for_copper_link_generic;
        break;
    }
    ops->cleanup_led = tarsk_cleanup_led_generic;
    ops->clear_hw_cntrs = tarsk_clear_hw_cntrs_dobrane;
    ops->clear_vfta = tarsk_clear_vfta_generic;
    ops->get_bus_info = tarsk_get_bus_info_pci_generic;
    ops->set_lan_id = tarsk_set_lan_id_multi_port_pci;
    ops->get_link_up_info = media == tarsk_media_type_copper ? tarsk_get_speed_and_duplex_copper_generic
                                                             : tarsk_get_speed_and_duplex_fiber_serdes_generic;
    ops->led_on = tarsk_led_on_generic;
    ops->led_off = tarsk_led_off_generic;
    ops->update_mc_addr_list = tarsk_update_mc_addr_list_generic;
    ops->reset_hw = tarsk_reset_hw_dobrane;
    ops->init_hw = tarsk_init_hw_dobrane;
    ops->setup_link = tarsk_setup_link_generic;
    ops->setup_physical_interface =
        media == tarsk_media_type_copper ? tarsk_setup_copper_link_dobrane : tarsk_setup_fiber_serdes_link_dobrane;
    ops->setup_led = tarsk_setup_led_generic;
    ops->write_vfta = tarsk_write_vfta_generic;
    // Replaces the generic reader because the second port derives its address from the first
    // port's.
    ops->read_mac_addr = tarsk_read_mac_addr_dobrane;
    return 0;
}

INT32 tarsk_init_nvm_params_dobrane(struct tarsk_hw* hw) {
    TARSK_TRACE();
    struct tarsk_nvm_info* nvm = &hw->nvm;
    // Read up front, though only the default case below uses it.
    const UINT32 eecd = tarsk_read_reg(hw, TARSK_EECD);
    nvm->type = tarsk_nvm_eeprom_microwire;
    nvm->delay_usec = 50;
    nvm->opcode_bits = 3;
    bool large = false;
    // An explicit override wins over what the chip reports in EECD.
    switch (nvm->override) {
    case tarsk_nvm_override_microwire_small:
        large = false;
        break;
    case tarsk_nvm_override_microwire_large:
        large = true;
        break;
    default:
        large = (eecd & TARSK_EECD_AUTO_RD) != 0; // bit 9: the 256-word part
        break;
    }
    // Address width and size must agree: 8 bits reach 256 words and 6 bits reach 64. A wrong width
    // would shift the serial command, as the part expects a fixed number of address bits.
    nvm->address_bits = large ? 8 : 6;
    nvm->word_size = large ? 256 : 64;
    tarsk_apply_nvm_ops(&nvm->ops, tarsk_nvm_ops_microwire);
    return 0;
}

// Built at compile time from the shared m88 table, with four slots replaced, so later changes to
// other slots of that table carry over here.
constexpr tarsk_phy_operations kDobranePhyOps = [] {
    tarsk_phy_operations ops = tarsk_phy_ops_m88_mdic;
    ops.get_cfg_done = tarsk_get_cfg_done_generic;
    ops.reset = tarsk_phy_hw_reset_generic;
    ops.power_up = tarsk_power_up_phy_copper;
    ops.power_down = tarsk_power_down_phy_copper_dobrane;
    return ops;
}();

INT32 tarsk_init_phy_params_dobrane(struct tarsk_hw* hw) {
    TARSK_TRACE();
    struct tarsk_phy_info* phy = &hw->phy;
    phy->addr = 1;
    phy->autoneg_mask = ADVERTISE_ALL_SPEEDS;
    phy->reset_delay_us = 10000;
    phy->type = tarsk_phy_m88;
    // The address and the slots have to be in place before tarsk_get_phy_id, which needs them to
    // reach the PHY.
    tarsk_apply_phy_ops(&phy->ops, kDobranePhyOps);
    const INT32 ret = tarsk_get_phy_id(hw);
    if (ret)
        return ret;
    const UINT32 type = hw->mac.type;
    // Only one exact identifier is accepted for this family; any other PHY makes the initialiser
    // fail, even if it answered.
    if (type < tarsk_dobrane || type > tarsk_lumbrick_rev_3 || phy->id != 0x01410C20u)
        return -TARSK_ERR_PHY;
    return 0;
}

// ---- MAC address --------------------------------------------------------------------------

INT32 tarsk_read_mac_addr_dobrane(struct tarsk_hw* hw) {
    TARSK_TRACE();
    // Words 0 to 2 hold the address with the low byte first: a word of 0x1B00 gives the bytes 0x00
    // and 0x1B. If a read fails, perm_addr may be partly updated, but addr is still untouched.
    for (UINT16 i = 0; i < 3; ++i) {
        UINT16 word = 0;
        const INT32 ret = hw->nvm.ops.read(hw, i, 1, &word);
        if (ret) {
            TARSK_DEBUGOUT("%s: NVM Read Error\n", __func__);
            return ret;
        }
        hw->mac.perm_addr[i * 2] = static_cast<UINT8>(word & 0xFF);
        hw->mac.perm_addr[i * 2 + 1] = static_cast<UINT8>(word >> 8);
    }
    // The second port answers to the first port's address with its last bit
    // flipped.
    if (hw->bus.func == 1)
        hw->mac.perm_addr[5] ^= 0x01;
    // Copied after the flip so that both fields agree: a last byte of 0x3E is 0x3F in both on port
    // 1. Each call reads the NVM afresh, so repeated calls do not flip it back.
    for (int i = 0; i < 6; ++i)
        hw->mac.addr[i] = hw->mac.perm_addr[i];
    return 0;
}

// ---- PHY mode, VCO, amplitude ---------------------------------------------------------------

INT32 tarsk_set_phy_mode_dobrane(struct tarsk_hw* hw) {
    TARSK_TRACE();
    // Other types, tarsk_lumbrick_rev_3 included, succeed here without reading the NVM.
    if (hw->mac.type != tarsk_kavenor_rev_3)
        return 0;
    UINT16 word = 0;
    const INT32 ret = hw->nvm.ops.read(hw, 7, 1, &word);
    if (ret)
        return ret;
    // 0xFFFF is what an unprogrammed word reads as, and it has bit 15 set too, so it must be ruled
    // out first. 0x8000 selects the mode; 0x7FFF and 0xFFFF do not.
    if (word != 0xFFFF && (word & 0x8000)) {
        // Class-A PHY mode.
        if (hw->phy.ops.write_reg(hw, 29, 0x000B) != 0)
            return -TARSK_ERR_PHY;
        // Register 29 selects what register 30 reaches, so this write only makes sense after the
        // one above.
        if (hw->phy.ops.write_reg(hw, 30, 0x8104) != 0)
            return -TARSK_ERR_PHY;
        hw->phy.reset_disable = FALSE;
    }
    return 0;
}

INT32 tarsk_set_vco_speed_dobrane(struct tarsk_hw* hw) {
    TARSK_TRACE();
    struct tarsk_phy_operations* ops = &hw->phy.ops;
    // The current page is saved first, and the last write puts it back so that later users of
    // register 30 find their page.
    UINT16 page = 0;
    INT32 ret = ops->read_reg(hw, 29, &page);
    if (ret)
        return ret;
    UINT16 data = 0;
    ret = ops->write_reg(hw, 29, 0x0005);
    if (ret)
        return ret;
    ret = ops->read_reg(hw, 30, &data);
    if (ret)
        return ret;
    // Clears bit 8 and keeps the rest: 0x01FF becomes 0x00FF.
    ret = ops->write_reg(hw, 30, static_cast<UINT16>(data & ~0x0100u));
    if (ret)
        return ret;
    ret = ops->write_reg(hw, 29, 0x0004);
    if (ret)
        return ret;
    ret = ops->read_reg(hw, 30, &data);
    if (ret)
        return ret;
    // Sets bit 11 on the second page: 0x0010 becomes 0x0810.
    ret = ops->write_reg(hw, 30, static_cast<UINT16>(data | 0x0800u));
    if (ret)
        return ret;
    return ops->write_reg(hw, 29, page);
}

INT32 tarsk_adjust_serdes_amplitude_dobrane(struct tarsk_hw* hw) {
    TARSK_TRACE();
    UINT16 word = 0;
    const INT32 ret = hw->nvm.ops.read(hw, 6, 1, &word);
    if (ret)
        return ret;
    // An unprogrammed word leaves the PHY's present amplitude alone and counts as success.
    if (word == 0xFFFF)
        return 0;
    // Only the low four bits are used, and the rest of register 26 is written as zero: 0x1234
    // gives 0x0004.
    return hw->phy.ops.write_reg(hw, 26, static_cast<UINT16>(word & 0x000F));
}

// ---- link set-up -------------------------------------------------------------------------------

INT32 tarsk_setup_copper_link_dobrane(struct tarsk_hw* hw) {
    TARSK_TRACE();
    UINT32 ctrl = tarsk_read_reg(hw, TARSK_CTRL);
    // Link-up is requested and both force bits are dropped, so the MAC does not hold on to a
    // forced speed or duplex.
    ctrl |= TARSK_CTRL_SLU;
    ctrl &= ~(TARSK_CTRL_FRCSPD | TARSK_CTRL_FRCDPX);
    tarsk_write_reg(hw, TARSK_CTRL, ctrl);
    INT32 ret = tarsk_set_phy_mode_dobrane(hw);
    if (ret)
        return ret;
    if (is_rev3(hw)) {
        UINT16 data = 0;
        ret = hw->phy.ops.read_reg(hw, 16, &data);
        if (ret)
            return ret;
        ret = hw->phy.ops.write_reg(hw, 16, static_cast<UINT16>(data | 0x0008u));
        if (ret)
            return ret;
    }
    // Comes after the mode and register 16 changes, so the m88 set-up works on a PHY that is
    // already adjusted.
    ret = tarsk_copper_link_setup_m88(hw);
    if (ret)
        return ret;
    return tarsk_setup_copper_link_generic(hw);
}

INT32 tarsk_setup_fiber_serdes_link_dobrane(struct tarsk_hw* hw) {
    TARSK_TRACE();
    if (is_rev3(hw)) {
        INT32 ret = 0;
        // Amplitude is for internal SerDes only, while the VCO step below applies to rev-3 fibre
        // as well.
        if (hw->phy.media_type == tarsk_media_type_internal_serdes) {
            ret = tarsk_adjust_serdes_amplitude_dobrane(hw);
            if (ret)
                return ret;
        }
        ret = tarsk_set_vco_speed_dobrane(hw);
        if (ret)
            return ret;
    }
    return tarsk_setup_fiber_serdes_link_generic(hw);
}

void tarsk_power_down_phy_copper_dobrane(struct tarsk_hw* hw) {
    // The manageability engine keeps a PHY it uses powered.
    if ((tarsk_read_reg(hw, kManc) & kMancSmbusEnable) == 0)
        tarsk_power_down_phy_copper(hw);
}

// ---- reset, initialisation, counters ---------------------------------------------------------------

INT32 tarsk_reset_hw_dobrane(struct tarsk_hw* hw) {
    TARSK_TRACE();
    TARSK_DEBUGOUT("%s: Masking off all interrupts\n", __func__);
    // Interrupts, receive and transmit are shut off before the reset so that no traffic is started
    // while the chip goes down.
    tarsk_write_reg(hw, TARSK_IMC, 0xFFFFFFFFu);
    tarsk_write_reg(hw, TARSK_RCTL, 0);
    tarsk_write_reg(hw, TARSK_TCTL, 0x00000008u);
    // The flush pushes the writes out to the chip, so the delay starts only once they have
    // arrived.
    tarsk_write_flush(hw);
    HuxDelayMilliseconds(10);
    // Read first so that the reset bit is added to the present CTRL bits and does not replace
    // them.
    const UINT32 ctrl = tarsk_read_reg(hw, TARSK_CTRL);
    TARSK_DEBUGOUT("%s: Issuing a global reset to dobrane/kavenor/lumbrick MAC\n", __func__);
    const UINT32 value = ctrl | TARSK_CTRL_RST;
    if (is_rev3(hw))
        tarsk_write_reg(hw, kCtrlDuplicate, value);
    else
        _HuxTarskWriteMacRegPortIo(tarsk_adapter(hw), TARSK_CTRL, value);
    // Gives the reset time to finish before registers are touched again.
    HuxDelayMilliseconds(5);
    tarsk_write_reg(hw, kManc, tarsk_read_reg(hw, kManc) & ~kMancArpEnable);
    // The reset can undo the earlier mask, so it is set again; reading ICR then clears causes that
    // are still pending.
    tarsk_write_reg(hw, TARSK_IMC, 0xFFFFFFFFu);
    (void)tarsk_read_reg(hw, TARSK_ICR);
    return 0;
}

INT32 tarsk_init_hw_dobrane(struct tarsk_hw* hw) {
    TARSK_TRACE();
    struct tarsk_mac_info* mac = &hw->mac;
    // A failed LED set-up is logged and does not stop initialisation.
    if (mac->ops.id_led_init(hw) != 0)
        TARSK_DEBUGOUT("%s: Error initializing identification LED\n", __func__);
    TARSK_DEBUGOUT("%s: Initializing the IEEE VLAN\n", __func__);
    if (mac->type <= tarsk_kavenor)
        tarsk_write_reg(hw, TARSK_VET, 0);
    mac->ops.clear_vfta(hw);
    tarsk_init_rx_addrs_generic(hw, mac->rar_entry_count);
    TARSK_DEBUGOUT("%s: Zeroing the MTA\n", __func__);
    // Clears the whole multicast table before the link is set up, so no stale filter entries
    // remain, and flushes after each write.
    for (UINT32 i = 0; i < mac->mta_reg_count; ++i) {
        tarsk_write_reg_array(hw, TARSK_MTA, i, 0);
        tarsk_write_flush(hw);
    }
    if (mac->type <= tarsk_kavenor)
        tarsk_pcix_mmrbc_workaround_generic(hw);
    // The result is held back: the steps below run even if link set-up fails, and the caller gets
    // the error at the end.
    const INT32 ret = mac->ops.setup_link(hw);
    const UINT32 txdctl = tarsk_read_reg(hw, kTxdctl0);
    // Clears bits 16 to 21 and bit 24, then sets 16 and 24, so the six-bit field ends up as 1
    // whatever it held: 0x003F0000 becomes 0x01010000.
    tarsk_write_reg(hw, kTxdctl0, (txdctl & 0xFEC0FFFFu) | 0x01010000u);
    // Done after link set-up so that events counted during it do not show up in the statistics.
    tarsk_clear_hw_cntrs_dobrane(hw);
    if (hw->device_id == 0x1099 || hw->device_id == 0x10B5) {
        const UINT32 ctrl_ext = tarsk_read_reg(hw, TARSK_CTRL_EXT);
        tarsk_write_reg(hw, TARSK_CTRL_EXT, ctrl_ext | 0x00020000u);
    }
    return ret;
}

void tarsk_clear_hw_cntrs_dobrane(struct tarsk_hw* hw) {
    TARSK_TRACE();
    tarsk_clear_hw_cntrs_base_generic(hw);
    // These counters clear when read, so the loop throws the values away. A counter missing from
    // both this list and the base routine would keep its old count.
    static constexpr UINT32 counters[] = {0x405C, 0x4060, 0x4064, 0x4068, 0x406C, 0x4070, 0x40D8,
                                          0x40DC, 0x40E0, 0x40E4, 0x40E8, 0x40EC, 0x4004, 0x400C,
                                          0x4034, 0x403C, 0x40F8, 0x40FC, 0x40B4, 0x40B8, 0x40BC};
    for (UINT32 reg : counters)
        (void)tarsk_read_reg(hw, reg);
}
