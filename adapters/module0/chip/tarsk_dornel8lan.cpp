// The chipset LAN's MAC and PHY side: the parameter initialisers and their
// tables, the software flag shared with the management firmware, the MAC
// reset and hardware initialisation, the PHY reset with the configuration
// that follows every one (workarounds, LCD configuration from the NVM, OEM
// bits, SMBus address), the LANPHYPC power toggle that makes the PHY
// reachable, receive addresses and multicast words mirrored into the PHY,
// LEDs and counters.
#include "tarsk_dornel8lan.h"

#include <initializer_list>
#include <utility>

#include "tarsk_defines.h"
#include "tarsk_mac.h"
#include "tarsk_osdep.h"
#include "tarsk_phy.h"

namespace {

// These limits set the longest waits. At 1 ms a poll, the software flag gets about 100 ms to
// become free and 1000 ms to read back as set. The reset-block check makes 31 reads 10 ms apart,
// about 310 ms. The LAN init wait is 1500 polls of 100 us, or 150 ms.
constexpr UINT32 kSwflagPolls = 100;
constexpr UINT32 kSwflagSetPolls = 1000;
constexpr UINT32 kResetBlockReads = 31;
constexpr UINT32 kLanInitPolls = 1500;
// Writing a page value to PHY register 31 selects the page for later accesses. The same number
// marks page entries in the NVM configuration list that tarsk_sw_lcd_config_dornel8lan walks.
constexpr UINT16 kPhyPageSelect = 31;
// Bits of TARSK_HV_OEM_BITS. Together they make 0x0444, the value that
// tarsk_skallen_phy_powerdown_workaround_dornel8lan writes in one go.
constexpr UINT16 kOemGbeDisable = 0x0040;
constexpr UINT16 kOemLplu = 0x0004;
constexpr UINT16 kOemRestartAn = 0x0400;
// Fields of TARSK_HV_SMB_ADDR: a 7-bit address in the low bits, then flags. The two frequency bits
// are not adjacent (0x0100 and 0x1000), so tarsk_write_smbus_addr sets them one at a time.
constexpr UINT16 kSmbAddrMask = 0x007F;
constexpr UINT16 kSmbAddrValid = 0x0080;
constexpr UINT16 kSmbFreqLow = 0x0100;
constexpr UINT16 kSmbAddrPec = 0x0200;
constexpr UINT16 kSmbFreqHigh = 0x1000;

UINT32 type_of(const struct tarsk_hw* hw) { return hw->mac.type; }
bool firmware_valid(struct tarsk_hw* hw) { return (tarsk_read_reg(hw, TARSK_FWSM) & TARSK_FWSM_FW_VALID) != 0; }

// Logs a line and nothing else. The hardware flag is given up by a separate write to EXTCNF_CTRL,
// or by the global reset.
void mutex_release_line() { TARSK_DEBUGOUT("Shared code requesting mutex release, we ignore"); }

// The receive address of entry `index` as the two register halves.
void rar_halves(const UINT8* addr, UINT32* low, UINT32* high) {
    *low = static_cast<UINT32>(addr[0]) | static_cast<UINT32>(addr[1]) << 8 | static_cast<UINT32>(addr[2]) << 16 |
           static_cast<UINT32>(addr[3]) << 24;
    *high = static_cast<UINT32>(addr[4]) | static_cast<UINT32>(addr[5]) << 8;
    // Bit 31 of the high half marks the entry valid, and an all-zero address leaves it clear so
    // that the entry stays disabled. For example, 02:11:22:33:44:55 gives low 0x33221102 and high
    // 0x5544, which becomes 0x80005544.
    if (*low != 0 || *high != 0)
        *high |= 0x80000000u;
}

} // namespace

// ---- table fillers ----------------------------------------------------------------------------

void tarsk_init_function_pointers_dornel8lan(struct tarsk_hw* hw) {
    // Installs just the three initialisers, and the remaining entries are filled in when those
    // run. mac.type must be set before this call because it decides which PHY initialiser is used.
    TARSK_TRACE();
    hw->mac.ops.init_params = tarsk_init_mac_params_dornel8lan;
    hw->nvm.ops.init_params = tarsk_init_nvm_params_dornel8lan;
    hw->phy.ops.init_params =
        type_of(hw) <= tarsk_dornel10lan ? tarsk_init_phy_params_dornel8lan : tarsk_init_phy_params_faskerlan;
}

// Fills the MAC limits and operations by type. The <= and >= tests depend on the order of the type
// enumerators, so a type inserted in the wrong place would silently get another generation's
// functions. It also sets hw->revision_id on the later types, which the skallen workarounds read.
INT32 tarsk_init_mac_params_dornel8lan(struct tarsk_hw* hw) {
    TARSK_TRACE();
    struct tarsk_mac_info* mac = &hw->mac;
    const UINT32 type = type_of(hw);
    hw->phy.media_type = tarsk_media_type_copper;
    mac->mta_reg_count = 32;
    // The count includes entry 0. On fasker2lan, 5 means entry 0 plus four shared entries, and
    // tarsk_rar_set_fasker2lan refuses an index at or above this count.
    if (type == tarsk_dornel8lan)
        mac->rar_entry_count = 6;
    else if (type == tarsk_fasker2lan)
        mac->rar_entry_count = 5;
    else if (type >= tarsk_fasker_zabbet)
        mac->rar_entry_count = 12;
    else
        mac->rar_entry_count = 7;
    mac->asf_firmware_present = TRUE;
    mac->has_fwsm = TRUE;
    mac->arc_subsystem_valid = FALSE;
    mac->adaptive_ifs = TRUE;

    struct tarsk_mac_operations* ops = &mac->ops;
    ops->get_bus_info = tarsk_get_bus_info_dornel8lan;
    ops->set_lan_id = tarsk_set_lan_id_single_port;
    ops->reset_hw = tarsk_reset_hw_dornel8lan;
    ops->init_hw = tarsk_init_hw_dornel8lan;
    ops->setup_link = tarsk_setup_link_dornel8lan;
    ops->setup_physical_interface = tarsk_setup_copper_link_dornel8lan;
    ops->check_for_link = tarsk_check_for_copper_link_dornel8lan;
    ops->get_link_up_info = tarsk_get_link_up_info_dornel8lan;
    ops->update_mc_addr_list = tarsk_update_mc_addr_list_generic;
    ops->clear_hw_cntrs = tarsk_clear_hw_cntrs_dornel8lan;
    if (type <= tarsk_dornel10lan) {
        ops->check_mng_mode = tarsk_check_mng_mode_dornel8lan;
        ops->id_led_init = tarsk_id_led_init_generic;
        ops->blink_led = tarsk_blink_led_generic;
        ops->setup_led = tarsk_setup_led_generic;
        ops->cleanup_led = tarsk_cleanup_led_dornel8lan;
        ops->led_on = tarsk_led_on_dornel8lan;
        ops->led_off = tarsk_led_off_dornel8lan;
    } else {
        // The PCI revision ID is the low byte of the config word at offset 8. tossivar keeps all
        // eight bits and the other types of this branch keep four, so a byte of 0x23 becomes 0x23
        // or 0x3.
        UINT16 revision = 0;
        tarsk_read_pci_cfg(hw, 8, &revision);
        hw->revision_id = static_cast<UINT8>(type == tarsk_fasker_tossivar ? (revision & 0xFFu) : (revision & 0xFu));
        ops->check_mng_mode = tarsk_check_mng_mode_faskerlan;
        ops->id_led_init = tarsk_id_led_init_faskerlan;
        ops->setup_led = tarsk_setup_led_faskerlan;
        ops->cleanup_led = tarsk_cleanup_led_faskerlan;
        ops->led_on = tarsk_led_on_faskerlan;
        ops->led_off = tarsk_led_off_faskerlan;
        if (type == tarsk_fasker2lan)
            ops->rar_set = tarsk_rar_set_fasker2lan;
        if (type >= tarsk_fasker2lan)
            ops->update_mc_addr_list = tarsk_update_mc_addr_list_fasker2lan;
    }
    // This block must stay after the common assignments and the fasker2lan block, because it
    // replaces the setup_physical_interface entry written above. The multicast entry set for
    // fasker2lan and later stays in force.
    if (type >= tarsk_fasker_zabbet) {
        ops->rar_set = tarsk_rar_set_fasker_zabbet;
        ops->setup_physical_interface = tarsk_setup_copper_link_fasker_zabbet;
        ops->set_obff_timer = tarsk_set_obff_timer_fasker_zabbet;
    }
    if (type == tarsk_dornel8lan)
        tarsk_set_zolfen_lock_loss_workaround_dornel8lan(hw, TRUE);
    if (hw->device_id == 0xF0FC || hw->device_id == 0xF0FD)
        mac->is_fpga = TRUE;
    return 0;
}

// The family's PHY set-up, then the rows of the PHY kinds found on it (the
// family's hestrel cable reading kept).
constexpr tarsk_phy_operations kDornel8lanPhyOps = [] {
    tarsk_phy_operations ops{};
    ops.acquire = tarsk_acquire_swflag_dornel8lan;
    ops.check_reset_block = tarsk_check_reset_block_dornel8lan;
    ops.get_cfg_done = tarsk_get_cfg_done_dornel8lan;
    ops.get_cable_length = tarsk_get_cable_length_hestrel_2;
    ops.read_reg = tarsk_read_phy_reg_hestrel;
    ops.release = tarsk_release_swflag_dornel8lan;
    ops.reset = tarsk_phy_hw_reset_dornel8lan;
    ops.set_d0_lplu_state = tarsk_set_d0_lplu_state_dornel8lan;
    ops.set_d3_lplu_state = tarsk_set_d3_lplu_state_dornel8lan;
    ops.write_reg = tarsk_write_phy_reg_hestrel;
    ops.power_up = tarsk_power_up_phy_copper;
    ops.power_down = tarsk_power_down_phy_copper_dornel8lan;
    return ops;
}();
constexpr tarsk_phy_operations kKovrantPhyOps = [] {
    tarsk_phy_operations ops = tarsk_phy_ops_m88;
    ops.commit = tarsk_phy_sw_reset_generic;
    ops.get_cable_length = nullptr;
    ops.read_reg = tarsk_read_phy_reg_kovrant;
    ops.write_reg = tarsk_write_phy_reg_kovrant;
    return ops;
}();
constexpr tarsk_phy_operations kHestrel3PhyOps = [] {
    tarsk_phy_operations ops = tarsk_phy_ops_hestrel;
    ops.read_reg_locked = tarsk_read_phy_reg_hestrel_locked;
    ops.write_reg_locked = tarsk_write_phy_reg_hestrel_locked;
    return ops;
}();

// Installs the family table first, because finding the PHY already needs its register accessors,
// and then adds the rows for the PHY that was found. The PHY is known by its exact id, so one that
// answers with an id not listed in the switch ends in -TARSK_ERR_PHY.
INT32 tarsk_init_phy_params_dornel8lan(struct tarsk_hw* hw) {
    TARSK_TRACE();
    struct tarsk_phy_info* phy = &hw->phy;
    phy->addr = 1;
    phy->reset_delay_us = 100;
    struct tarsk_phy_operations* ops = &phy->ops;
    tarsk_apply_phy_ops(ops, kDornel8lanPhyOps);

    // The address search runs first with the hestrel accessors and once more with the kovrant
    // ones. When the second search succeeds, the kovrant accessors stay installed for the id reads
    // below.
    INT32 ret = tarsk_determine_phy_address(hw);
    if (ret) {
        ops->read_reg = tarsk_read_phy_reg_kovrant;
        ops->write_reg = tarsk_write_phy_reg_kovrant;
        ret = tarsk_determine_phy_address(hw);
        if (ret) {
            TARSK_DEBUGOUT("%s: Cannot determine PHY addr. Erroring out\n", __func__);
            return ret;
        }
    }
    // Clearing the id drops any value left from an earlier call. The loop then reads the id up to
    // 100 times, 1 ms apart, until it maps to a known type. A failed read ends the initialisation
    // at once, while an unknown id is simply tried again.
    phy->id = 0;
    for (UINT32 i = 0; tarsk_get_phy_type_from_id(phy->id) == tarsk_phy_unknown && i < 100; ++i) {
        HuxDelayMilliseconds(1);
        ret = tarsk_get_phy_id(hw);
        if (ret)
            return ret;
    }
    switch (phy->id) {
    case 0x001378E0:
    case 0x02A80310:
    case 0x02A80320:
    case 0x02A80330:
        phy->type = tarsk_phy_jorvin;
        phy->autoneg_mask = 0x0F;
        tarsk_apply_phy_ops(ops, tarsk_phy_ops_jorvin);
        break;
    case 0x01410CB0:
        phy->type = tarsk_phy_kovrant;
        phy->autoneg_mask = 0x2F;
        tarsk_apply_phy_ops(ops, kKovrantPhyOps);
        break;
    case 0x02A80390:
        phy->type = tarsk_phy_hestrel_3;
        phy->autoneg_mask = 0x2F;
        tarsk_apply_phy_ops(ops, kHestrel3PhyOps);
        break;
    default:
        return -TARSK_ERR_PHY;
    }
    return 0;
}

// The skallen PHY path with its pages, on the family's grant and reset.
constexpr tarsk_phy_operations kFaskerlanPhyOps = [] {
    // Starting from the family table keeps its acquire, release, reset and reset-block entries, so
    // both PHY generations share one software flag and one reset path. The same LPLU function
    // serves D0 and D3 here.
    tarsk_phy_operations ops = kDornel8lanPhyOps;
    ops.get_cable_length = nullptr;
    ops.set_page = tarsk_set_page_hestrel;
    ops.read_reg = tarsk_read_phy_reg_skallen;
    ops.read_reg_locked = tarsk_read_phy_reg_skallen_locked;
    ops.read_reg_page = tarsk_read_phy_reg_page_skallen;
    ops.write_reg = tarsk_write_phy_reg_skallen;
    ops.write_reg_locked = tarsk_write_phy_reg_skallen_locked;
    ops.write_reg_page = tarsk_write_phy_reg_page_skallen;
    ops.set_d0_lplu_state = tarsk_set_lplu_state_faskerlan;
    ops.set_d3_lplu_state = tarsk_set_lplu_state_faskerlan;
    return ops;
}();

// Makes the PHY reachable, identifies it and installs the matching operations. The table has to be
// applied before tarsk_init_phy_workarounds_faskerlan, which already calls acquire, the locked
// accessors and check_reset_block through it.
INT32 tarsk_init_phy_params_faskerlan(struct tarsk_hw* hw) {
    TARSK_TRACE();
    struct tarsk_phy_info* phy = &hw->phy;
    phy->addr = 1;
    phy->reset_delay_us = 100;
    phy->autoneg_mask = 0x2F;
    phy->id = 0;
    struct tarsk_phy_operations* ops = &phy->ops;
    tarsk_apply_phy_ops(ops, kFaskerlanPhyOps);

    INT32 ret = tarsk_init_phy_workarounds_faskerlan(hw);
    if (ret)
        return ret;
    // The workarounds may already have stored an id through tarsk_phy_is_accessible_faskerlan. If
    // not, faskerlan first tries a read at the present bus speed, and the other types go straight
    // to slow mode.
    if (phy->id == 0) {
        bool known = false;
        if (type_of(hw) == tarsk_faskerlan) {
            ret = tarsk_get_phy_id(hw);
            if (ret)
                return ret;
            // An id of zero, or one equal to the revision mask, which is what an all-ones read
            // leaves once the revision bits are removed, counts as no answer. The read is then
            // repeated in slow mode.
            known = phy->id != 0 && phy->id != PHY_REVISION_MASK;
        }
        if (!known) {
            ret = tarsk_set_mdio_slow_mode_skallen(hw);
            if (ret)
                return ret;
            ret = tarsk_get_phy_id(hw);
            if (ret)
                return ret;
        }
    }
    phy->type = tarsk_get_phy_type_from_id(phy->id);
    switch (phy->type) {
    case tarsk_phy_bentrovy:
        tarsk_apply_phy_ops(ops, tarsk_phy_ops_m88);
        break;
    case tarsk_phy_abrosk:
    case tarsk_phy_culvesh:
    case tarsk_phy_lustrom:
        tarsk_apply_phy_ops(ops, tarsk_phy_ops_abrosk);
        hw->dev_spec.dornel8lan.disable_pll_stop_in_k1 = FALSE;
        hw->dev_spec.dornel8lan.disable_pll_stop_in_k1_giga = FALSE;
        break;
    default:
        return -TARSK_ERR_PHY;
    }
    return 0;
}

// ---- the software flag -------------------------------------------------------------------------------

INT32 tarsk_acquire_swflag_dornel8lan(struct tarsk_hw* hw) {
    // Takes the flag in two steps: wait until it reads clear, then set it and poll until the set
    // bit reads back. The flag counts as held only after that read-back. On success the caller
    // must release it, and on failure it must not, because this function has withdrawn its own
    // request.
    TARSK_TRACE();
    TARSK_DEBUGOUT("Shared code requesting mutex acquire, we ignore");
    UINT32 extcnf = 0;
    bool clear = false;
    for (UINT32 i = 0; i < kSwflagPolls; ++i) {
        extcnf = tarsk_read_reg(hw, TARSK_EXTCNF_CTRL);
        if ((extcnf & TARSK_EXTCNF_CTRL_SWFLAG) == 0) {
            clear = true;
            break;
        }
        HuxDelayMilliseconds(1);
    }
    // The flag was still set after 100 polls, so another owner has it. Nothing has been written
    // yet, and the function must not clear a flag it does not hold.
    if (!clear) {
        TARSK_DEBUGOUT("%s: SW has already locked the resource.\n", __func__);
        mutex_release_line();
        return -TARSK_ERR_CONFIG;
    }
    extcnf |= TARSK_EXTCNF_CTRL_SWFLAG;
    tarsk_write_reg(hw, TARSK_EXTCNF_CTRL, extcnf);
    for (UINT32 i = 0; i < kSwflagSetPolls; ++i) {
        extcnf = tarsk_read_reg(hw, TARSK_EXTCNF_CTRL);
        if (extcnf & TARSK_EXTCNF_CTRL_SWFLAG)
            return 0;
        HuxDelayMilliseconds(1);
    }
    TARSK_DEBUGOUT("%s: Failed to acquire the semaphore, FW or HW has it: FWSM=0x%8.8x EXTCNF_CTRL=0x%8.8x)\n",
                   __func__, tarsk_read_reg(hw, TARSK_FWSM), extcnf);
    // The set bit never read back, so the request is withdrawn. Left in place, it could be granted
    // later with no one to release it.
    tarsk_write_reg(hw, TARSK_EXTCNF_CTRL, extcnf & ~TARSK_EXTCNF_CTRL_SWFLAG);
    mutex_release_line();
    return -TARSK_ERR_CONFIG;
}

// Reads the register again and clears only the flag bit, so other EXTCNF_CTRL bits such as the PHY
// configuration gate keep their values. If the flag is already clear, nothing is written and the
// loss is just logged.
void tarsk_release_swflag_dornel8lan(struct tarsk_hw* hw) {
    TARSK_TRACE();
    const UINT32 extcnf = tarsk_read_reg(hw, TARSK_EXTCNF_CTRL);
    if (extcnf & TARSK_EXTCNF_CTRL_SWFLAG)
        tarsk_write_reg(hw, TARSK_EXTCNF_CTRL, extcnf & ~TARSK_EXTCNF_CTRL_SWFLAG);
    else
        TARSK_DEBUGOUT("%s: Semaphore unexpectedly released by sw/fw/hw\n", __func__);
    mutex_release_line();
}

// Returns 0 when a PHY reset is allowed and TARSK_BLK_PHY_RESET when it is blocked, so a non-zero
// result means "do not touch". A set reset_disable blocks without reading the hardware. Otherwise
// RSPCIPHY must read as set in one of 31 tries, and a blocked call therefore takes about 310 ms.
INT32 tarsk_check_reset_block_dornel8lan(struct tarsk_hw* hw) {
    TARSK_TRACE();
    if (hw->phy.reset_disable)
        return TARSK_BLK_PHY_RESET;
    for (UINT32 i = 0; i < kResetBlockReads; ++i) {
        if (tarsk_read_reg(hw, TARSK_FWSM) & TARSK_FWSM_RSPCIPHY)
            return 0;
        HuxDelayMilliseconds(10);
    }
    return TARSK_BLK_PHY_RESET;
}

// ---- resets and initialisation ---------------------------------------------------------------------

INT32 tarsk_reset_hw_dornel8lan(struct tarsk_hw* hw) {
    TARSK_TRACE();
    const UINT32 type = type_of(hw);
    if (tarsk_disable_pcie_master_generic(hw))
        TARSK_DEBUGOUT("%s: PCI-E Master disable polling has failed.\n", __func__);
    TARSK_DEBUGOUT("%s: Masking off all interrupts\n", __func__);
    // Interrupts are masked and both receive and transmit are stopped before the reset. The flush
    // pushes these writes out to the device so that the 10 ms wait starts after they have taken
    // effect.
    tarsk_write_reg(hw, TARSK_IMC, 0xFFFFFFFFu);
    tarsk_write_reg(hw, TARSK_RCTL, 0);
    tarsk_write_reg(hw, TARSK_TCTL, 0x00000008u);
    tarsk_write_flush(hw);
    HuxDelayMilliseconds(10);
    if (type == tarsk_dornel8lan) {
        tarsk_write_reg(hw, TARSK_DORNEL_PBA, 8);
        tarsk_write_reg(hw, TARSK_DORNEL_PBS, 16);
    }
    // Bit 0 of NVM word 0x1B is remembered as nvm_k1_enabled. A failed read returns here, before
    // the reset is issued.
    if (type == tarsk_faskerlan) {
        UINT16 kum_cfg = 0;
        const INT32 ret = hw->nvm.ops.read(hw, 0x1B, 1, &kum_cfg);
        if (ret)
            return ret;
        hw->dev_spec.dornel8lan.nvm_k1_enabled = (kum_cfg & 0x0001u) ? TRUE : FALSE;
    }
    UINT32 ctrl = tarsk_read_reg(hw, TARSK_CTRL);
    // The PHY is reset along with the MAC only when nothing blocks it. The choice stays in ctrl
    // and is tested again after the reset to decide whether the PHY needs to be configured. The
    // gate closes first, so hardware does not configure the PHY while software does.
    if (!hw->phy.ops.check_reset_block(hw)) {
        ctrl |= TARSK_CTRL_PHY_RST;
        if (type == tarsk_fasker2lan && !firmware_valid(hw))
            tarsk_gate_hw_phy_config_dornel8lan(hw, TRUE);
    }
    // A failed acquire does not stop the reset. The result is kept only to decide whether the
    // release line is logged afterwards.
    const INT32 flag = tarsk_acquire_swflag_dornel8lan(hw);
    TARSK_DEBUGOUT("%s: Issuing a global reset to dornel8lan\n", __func__);
    tarsk_write_reg(hw, TARSK_CTRL, ctrl | TARSK_CTRL_RST);
    HuxDelayMilliseconds(20);
    // The PHY configuration counter is put back to its 50 ms setting after the reset.
    // tarsk_toggle_lanphypc_fasker_zabbet writes the same field before it cycles the PHY.
    if (type == tarsk_fasker2lan) {
        const UINT32 fextnvm3 = tarsk_read_reg(hw, TARSK_DORNEL_FEXTNVM3);
        tarsk_write_reg(hw, TARSK_DORNEL_FEXTNVM3,
                        (fextnvm3 & ~TARSK_FEXTNVM3_PHY_CFG_COUNTER_MASK) | TARSK_FEXTNVM3_PHY_CFG_COUNTER_50MSEC);
    }
    // The reset clears the flag.
    if (flag == 0)
        mutex_release_line();
    // A PHY that was reset has lost its settings. The code first waits for the hardware's own
    // configuration to finish and then applies the software part. If either step fails, the
    // function returns without the final interrupt mask.
    if (ctrl & TARSK_CTRL_PHY_RST) {
        INT32 ret = hw->phy.ops.get_cfg_done(hw);
        if (ret)
            return ret;
        ret = tarsk_post_phy_reset_dornel8lan(hw);
        if (ret)
            return ret;
    }
    if (type == tarsk_faskerlan)
        tarsk_write_reg(hw, TARSK_DORNEL_PCH_RAICC, 0x65656565u);
    // Interrupts are masked a second time because the reset came after the first mask. Reading ICR
    // then drops any causes still pending.
    tarsk_write_reg(hw, TARSK_IMC, 0xFFFFFFFFu);
    (void)tarsk_read_reg(hw, TARSK_ICR);
    if (!hw->mac.is_fpga) {
        const UINT32 bias = tarsk_read_reg(hw, TARSK_DORNEL_ANA_BIAS);
        tarsk_write_reg(hw, TARSK_DORNEL_ANA_BIAS, bias | 0x00010000u | 0x00040000u);
    }
    return 0;
}

// Waits for the configuration that follows a reset, by the method the type offers: auto-read-done
// up to dornel9lan and LAN_INIT_DONE after that. Timeouts in these waits are logged or ignored.
// The one error returned is a missing valid NVM bank on dornel10lan and later.
INT32 tarsk_get_cfg_done_dornel8lan(struct tarsk_hw* hw) {
    TARSK_TRACE();
    const UINT32 type = type_of(hw);
    (void)tarsk_get_cfg_done_generic(hw);
    if (type <= tarsk_dornel9lan) {
        if (tarsk_get_auto_rd_done_generic(hw))
            TARSK_DEBUGOUT("%s: Auto Read Done did not complete\n", __func__);
    } else {
        tarsk_lan_init_done_dornel8lan(hw);
    }
    // PHYRA is cleared once seen, so that the next reset can be recognised by the bit being set
    // again.
    const UINT32 status = tarsk_read_reg(hw, TARSK_STATUS);
    if (status & TARSK_STATUS_PHYRA)
        tarsk_write_reg(hw, TARSK_STATUS, status & ~TARSK_STATUS_PHYRA);
    else
        TARSK_DEBUGOUT("%s: PHY Reset Asserted not set - needs delay\n", __func__);
    if (type >= tarsk_dornel10lan) {
        UINT32 bank = 0;
        if (tarsk_valid_nvm_bank_detect_dornel8lan(hw, &bank)) {
            TARSK_DEBUGOUT("%s: EEPROM not present\n", __func__);
            return -TARSK_ERR_CONFIG;
        }
    } else if ((tarsk_read_reg(hw, TARSK_EECD) & TARSK_EECD_PRES) == 0 && hw->phy.type == tarsk_phy_hestrel_3) {
        (void)tarsk_phy_init_script_hestrel3(hw);
    }
    return 0;
}

void tarsk_lan_init_done_dornel8lan(struct tarsk_hw* hw) {
    TARSK_TRACE();
    bool done = false;
    // The delay follows the read even when the bit is set, so success still costs at least 100 us.
    // Running out of polls is only logged, and the bit is cleared in both cases so that the next
    // wait cannot see an old one.
    for (UINT32 i = 0; i < kLanInitPolls; ++i) {
        const bool set = (tarsk_read_reg(hw, TARSK_STATUS) & TARSK_STATUS_LAN_INIT_DONE) != 0;
        HuxDelayMicroseconds(100);
        if (set) {
            done = true;
            break;
        }
    }
    if (!done)
        TARSK_DEBUGOUT("%s: LAN_INIT_DONE not set, increase timeout\n", __func__);
    const UINT32 status = tarsk_read_reg(hw, TARSK_STATUS);
    tarsk_write_reg(hw, TARSK_STATUS, status & ~TARSK_STATUS_LAN_INIT_DONE);
}

// Applies the software configuration after a PHY reset, in a fixed order: per-type workarounds,
// the PORT_GEN_CFG bit, the list from the NVM, then the OEM bits. Both the global reset and
// tarsk_phy_hw_reset_dornel8lan end here. If PHY resets are blocked, it returns 0 and configures
// nothing.
INT32 tarsk_post_phy_reset_dornel8lan(struct tarsk_hw* hw) {
    TARSK_TRACE();
    const UINT32 type = type_of(hw);
    if (hw->phy.ops.check_reset_block(hw))
        return 0;
    HuxDelayMilliseconds(10);
    INT32 ret = 0;
    if (type == tarsk_faskerlan)
        ret = tarsk_skallen_phy_workarounds_dornel8lan(hw);
    else if (type == tarsk_fasker2lan)
        ret = tarsk_plovin_phy_workarounds_dornel8lan(hw);
    if (ret)
        return ret;
    if (hw->device_id == 0xF0FE) {
        ret = tarsk_skallen_phy_tuning_workaround_dornel8lan(hw);
        if (ret)
            return ret;
    }
    // Clears bit 4 of PORT_GEN_CFG and leaves the rest. A failure here is ignored and the
    // remaining configuration still runs.
    if (type >= tarsk_faskerlan) {
        UINT16 data = 0;
        if (hw->phy.ops.read_reg(hw, TARSK_HV_PORT_GEN_CFG, &data) == 0)
            (void)hw->phy.ops.write_reg(hw, TARSK_HV_PORT_GEN_CFG, static_cast<UINT16>(data & ~0x0010u));
    }
    ret = tarsk_sw_lcd_config_dornel8lan(hw);
    if (ret)
        return ret;
    ret = tarsk_oem_bits_config_dornel8lan(hw, TRUE);
    // Opens the gate that was closed before the reset on a fasker2lan without valid firmware. This
    // has to come after the software configuration, with 10 ms to settle, or hardware could
    // configure the PHY at the same time.
    if (type == tarsk_fasker2lan && !firmware_valid(hw)) {
        HuxDelayMilliseconds(10);
        tarsk_gate_hw_phy_config_dornel8lan(hw, FALSE);
        ret = hw->phy.ops.acquire(hw);
        if (ret)
            return ret;
        ret = tarsk_write_emi_reg_locked(hw, 0x4805, 0x1387);
        hw->phy.ops.release(hw);
    }
    return ret;
}

INT32 tarsk_phy_hw_reset_dornel8lan(struct tarsk_hw* hw) {
    TARSK_TRACE();
    // Uses the same condition as the ungating in tarsk_post_phy_reset_dornel8lan, and the two must
    // be changed together. If the conditions differed, the gate could stay closed or be opened
    // without having been closed.
    if (type_of(hw) == tarsk_fasker2lan && !firmware_valid(hw))
        tarsk_gate_hw_phy_config_dornel8lan(hw, TRUE);
    const INT32 ret = tarsk_phy_hw_reset_generic(hw);
    if (ret)
        return ret;
    return tarsk_post_phy_reset_dornel8lan(hw);
}

// Copies a list of PHY register writes from the NVM to the PHY, holding the software flag
// throughout. The mask selects the FEXTNVM bit that says whether software must do this. When the
// bit is clear, the list is empty or the type needs no copy, the function returns 0 without
// writing.
INT32 tarsk_sw_lcd_config_dornel8lan(struct tarsk_hw* hw) {
    TARSK_TRACE();
    const UINT32 type = type_of(hw);
    UINT32 mask = 0;
    if (type == tarsk_dornel8lan && hw->phy.type == tarsk_phy_hestrel_3)
        mask = (hw->device_id == 0x104A || hw->device_id == 0x104B) ? TARSK_FEXTNVM_SW_CONFIG
                                                                    : TARSK_FEXTNVM_SW_CONFIG_FASKER;
    else if (type >= tarsk_faskerlan)
        mask = TARSK_FEXTNVM_SW_CONFIG_FASKER;
    else
        return 0;
    INT32 ret = hw->phy.ops.acquire(hw);
    if (ret)
        return ret;
    do {
        if ((tarsk_read_reg(hw, TARSK_DORNEL_FEXTNVM) & mask) == 0)
            break;
        const UINT32 extcnf = tarsk_read_reg(hw, TARSK_EXTCNF_CTRL);
        // Before fasker2lan, a set LCD_WRITE_ENABLE bit means software leaves the list alone.
        if (type < tarsk_fasker2lan && (extcnf & TARSK_EXTCNF_CTRL_LCD_WRITE_ENABLE))
            break;
        const UINT32 length = (tarsk_read_reg(hw, TARSK_DORNEL_EXTCNF_SIZE) & TARSK_EXTCNF_SIZE_EXT_PCIE_LENGTH_MASK) >>
                              TARSK_EXTCNF_SIZE_EXT_PCIE_LENGTH_SHIFT;
        if (length == 0)
            break;
        // The SMBus address and the LED configuration are written before the list, so a list entry
        // for the same register would win. On faskerlan this is skipped when OEM_WRITE_ENABLE is
        // set.
        if ((type == tarsk_faskerlan && !(extcnf & TARSK_EXTCNF_CTRL_OEM_WRITE_ENABLE)) || type >= tarsk_fasker2lan) {
            ret = tarsk_write_smbus_addr(hw);
            if (ret)
                break;
            const UINT32 ledctl = tarsk_read_reg(hw, TARSK_LEDCTL);
            ret = hw->phy.ops.write_reg_locked(hw, TARSK_HV_LED_CONFIG, static_cast<UINT16>(ledctl));
            if (ret)
                break;
        }
        // The register field counts double words while the NVM is read in words, hence the shift
        // by one. A field of 0x40 starts the list at word 0x80. Each entry then takes two words,
        // data first and register address second.
        UINT32 pointer = ((extcnf & TARSK_EXTCNF_CTRL_EXT_CNF_POINTER_MASK) >> TARSK_EXTCNF_CTRL_EXT_CNF_POINTER_SHIFT)
                         << 1;
        UINT16 page = 0;
        for (UINT32 i = 0; i < length; ++i, pointer += 2) {
            UINT16 data = 0;
            UINT16 address = 0;
            ret = hw->nvm.ops.read(hw, static_cast<UINT16>(pointer), 1, &data);
            if (ret)
                break;
            ret = hw->nvm.ops.read(hw, static_cast<UINT16>(pointer + 1), 1, &address);
            if (ret)
                break;
            // An entry at the page-select register sets the page of the
            // entries that follow.
            if (address == kPhyPageSelect) {
                page = data;
                continue;
            }
            // The page value from the list is OR-ed in unshifted, so it must already sit above the
            // five register bits. With page 0x6000 and address 0x39, the write goes to 0x6019.
            ret = hw->phy.ops.write_reg_locked(hw, static_cast<UINT32>((address & 0x1Fu) | page), data);
            if (ret)
                break;
        }
    } while (false);
    hw->phy.ops.release(hw);
    return ret;
}

// Copies the gigabit-disable and low-power link-up settings from PHY_CTRL into the PHY's OEM
// register. Types below faskerlan have nothing to do and return 0. With d0_state false the non-D0
// bits count as well as the D0 ones, so a setting made for either state applies.
INT32 tarsk_oem_bits_config_dornel8lan(struct tarsk_hw* hw, BOOLEAN d0_state) {
    TARSK_TRACE();
    const UINT32 type = type_of(hw);
    if (type < tarsk_faskerlan)
        return 0;
    INT32 ret = hw->phy.ops.acquire(hw);
    if (ret)
        return ret;
    const bool oem_write_enabled = (tarsk_read_reg(hw, TARSK_EXTCNF_CTRL) & TARSK_EXTCNF_CTRL_OEM_WRITE_ENABLE) != 0;
    if (!(type == tarsk_faskerlan && oem_write_enabled) &&
        (tarsk_read_reg(hw, TARSK_DORNEL_FEXTNVM) & TARSK_FEXTNVM_SW_CONFIG_FASKER)) {
        const UINT32 phy_ctrl = tarsk_read_reg(hw, TARSK_PHY_CTRL);
        UINT16 oem = 0;
        ret = hw->phy.ops.read_reg_locked(hw, TARSK_HV_OEM_BITS, &oem);
        if (ret == 0) {
            // Both bits are cleared first, so a setting that has been turned off in PHY_CTRL is
            // also removed from the PHY.
            oem = static_cast<UINT16>(oem & ~(kOemGbeDisable | kOemLplu));
            if (d0_state) {
                if (phy_ctrl & TARSK_PHY_CTRL_GBE_DISABLE)
                    oem |= kOemGbeDisable;
                if (phy_ctrl & TARSK_PHY_CTRL_D0A_LPLU)
                    oem |= kOemLplu;
            } else {
                if (phy_ctrl & (TARSK_PHY_CTRL_GBE_DISABLE | TARSK_PHY_CTRL_NOND0A_GBE_DISABLE))
                    oem |= kOemGbeDisable;
                if (phy_ctrl & (TARSK_PHY_CTRL_D0A_LPLU | TARSK_PHY_CTRL_NOND0A_LPLU))
                    oem |= kOemLplu;
            }
            // The new bits need a restart of autonegotiation, which is requested only while PHY
            // resets are allowed. On faskerlan it is also left out when leaving D0.
            if ((d0_state || type != tarsk_faskerlan) && !hw->phy.ops.check_reset_block(hw))
                oem |= kOemRestartAn;
            ret = hw->phy.ops.write_reg_locked(hw, TARSK_HV_OEM_BITS, oem);
        }
    }
    hw->phy.ops.release(hw);
    return ret;
}

// Copies the SMBus address, strap bits 17 to 23, into the PHY and marks it valid. The caller must
// hold the software flag, because the locked accessors are used.
INT32 tarsk_write_smbus_addr(struct tarsk_hw* hw) {
    TARSK_TRACE();
    const UINT32 strap = tarsk_read_reg(hw, TARSK_DORNEL_STRAP);
    UINT32 frequency = (strap >> 12) & 0x3u;
    UINT16 data = 0;
    INT32 ret = hw->phy.ops.read_reg_locked(hw, TARSK_HV_SMB_ADDR, &data);
    if (ret)
        return ret;
    data = static_cast<UINT16>(data & ~kSmbAddrMask);
    data = static_cast<UINT16>(data | ((strap >> 17) & kSmbAddrMask) | kSmbAddrValid | kSmbAddrPec);
    if (hw->phy.type == tarsk_phy_lustrom) {
        // The strap counts frequencies from 1, while the PHY field starts at 0. Strap 1 clears
        // both bits, 2 sets kSmbFreqLow and 3 sets kSmbFreqHigh. Strap 0 keeps the PHY's present
        // frequency bits and logs a message, but the address is still written.
        if (frequency != 0) {
            --frequency;
            data = static_cast<UINT16>(data & ~(kSmbFreqLow | kSmbFreqHigh));
            if (frequency & 0x1u)
                data |= kSmbFreqLow;
            if (frequency & 0x2u)
                data |= kSmbFreqHigh;
        } else {
            TARSK_DEBUGOUT("%s: Unsupported SMB frequency in PHY\n", __func__);
        }
    }
    return hw->phy.ops.write_reg_locked(hw, TARSK_HV_SMB_ADDR, data);
}

// Closes or opens the gate on the hardware's automatic PHY configuration. The gate bit shares
// EXTCNF_CTRL with the software flag, so the read-modify-write must preserve the other bits. Types
// below fasker2lan are ignored, which lets callers call it without checking.
void tarsk_gate_hw_phy_config_dornel8lan(struct tarsk_hw* hw, BOOLEAN gate) {
    TARSK_TRACE();
    if (type_of(hw) < tarsk_fasker2lan)
        return;
    const UINT32 extcnf = tarsk_read_reg(hw, TARSK_EXTCNF_CTRL);
    tarsk_write_reg(hw, TARSK_EXTCNF_CTRL,
                    gate ? (extcnf | TARSK_EXTCNF_CTRL_GATE_PHY_CFG) : (extcnf & ~TARSK_EXTCNF_CTRL_GATE_PHY_CFG));
}

void tarsk_toggle_lanphypc_fasker_zabbet(struct tarsk_hw* hw) {
    TARSK_TRACE();
    const UINT32 fextnvm3 = tarsk_read_reg(hw, TARSK_DORNEL_FEXTNVM3);
    tarsk_write_reg(hw, TARSK_DORNEL_FEXTNVM3,
                    (fextnvm3 & ~TARSK_FEXTNVM3_PHY_CFG_COUNTER_MASK) | TARSK_FEXTNVM3_PHY_CFG_COUNTER_50MSEC);
    // Takes over the LANPHYPC line and drives it low for 1 ms, then hands it back to hardware.
    // Override and value go out in the same write, so the line is never overridden with a high
    // value.
    UINT32 ctrl = tarsk_read_reg(hw, TARSK_CTRL);
    ctrl = (ctrl | TARSK_CTRL_LANPHYPC_OVERRIDE) & ~TARSK_CTRL_LANPHYPC_VALUE;
    tarsk_write_reg(hw, TARSK_CTRL, ctrl);
    tarsk_write_flush(hw);
    HuxDelayMilliseconds(1);
    ctrl &= ~(TARSK_CTRL_LANPHYPC_OVERRIDE | TARSK_CTRL_LANPHYPC_VALUE);
    tarsk_write_reg(hw, TARSK_CTRL, ctrl);
    tarsk_write_flush(hw);
    if (type_of(hw) >= tarsk_fasker_zabbet) {
        // From fasker_zabbet on, the LPCD bit reports that the power cycle is over. It is polled
        // up to 21 times 5 ms, about 105 ms, followed by a fixed 30 ms. A timeout is not reported,
        // so the caller finds out by testing the PHY itself.
        for (UINT32 i = 0; i < 21; ++i) {
            HuxDelayMilliseconds(5);
            if (tarsk_read_reg(hw, TARSK_CTRL_EXT) & TARSK_CTRL_EXT_LPCD)
                break;
        }
        HuxDelayMilliseconds(30);
    } else {
        HuxDelayMilliseconds(50);
    }
}

// Tests whether the PHY answers with a plausible id, and stores the id if none was known. The
// caller must hold the software flag. The slow-mode path gives the flag up and takes it again, so
// nothing protected by it may be assumed unchanged across this call.
BOOLEAN tarsk_phy_is_accessible_faskerlan(struct tarsk_hw* hw) {
    TARSK_TRACE();
    const UINT32 type = type_of(hw);
    UINT32 id = 0;
    UINT16 reg3 = 0;
    INT32 ret = 0;
    for (UINT32 attempt = 0; attempt < 2 && id == 0; ++attempt) {
        UINT16 reg2 = 0;
        ret = hw->phy.ops.read_reg_locked(hw, PHY_ID1, &reg2);
        // A read of 0xFFFF means that no device drove the bus. It is treated like a failed read,
        // and the loop makes one more attempt.
        if (ret || reg2 == 0xFFFF)
            continue;
        ret = hw->phy.ops.read_reg_locked(hw, PHY_ID2, &reg3);
        if (ret || reg3 == 0xFFFF)
            continue;
        id = static_cast<UINT32>(reg2) << 16 | (reg3 & PHY_REVISION_MASK);
    }
    bool accessible = false;
    if (hw->phy.id != 0 && hw->phy.id == id) {
        accessible = true;
    } else if (hw->phy.id == 0 && id != 0) {
        hw->phy.id = id;
        hw->phy.revision = reg3 & ~PHY_REVISION_MASK;
        accessible = true;
    } else if (type < tarsk_fasker_zabbet) {
        // The PHY may answer only on a slow management bus.
        hw->phy.ops.release(hw);
        ret = tarsk_set_mdio_slow_mode_skallen(hw);
        if (ret == 0)
            ret = tarsk_get_phy_id(hw);
        const INT32 again = hw->phy.ops.acquire(hw);
        accessible = ret == 0 && again == 0;
    } else {
        accessible = id != 0;
    }
    if (!accessible)
        return FALSE;
    // With the PHY reachable and no valid firmware, forced SMBus mode is ended on both sides, in
    // the PHY's own register and in the MAC's CTRL_EXT.
    if (type >= tarsk_fasker_zabbet && !firmware_valid(hw)) {
        UINT16 smb = 0;
        if (hw->phy.ops.read_reg_locked(hw, TARSK_CV_SMB_CTRL, &smb) == 0)
            (void)hw->phy.ops.write_reg_locked(hw, TARSK_CV_SMB_CTRL, static_cast<UINT16>(smb & ~0x0001u));
        tarsk_write_reg(hw, TARSK_CTRL_EXT, tarsk_read_reg(hw, TARSK_CTRL_EXT) & ~TARSK_CTRL_EXT_FORCE_SMBUS);
    }
    return TRUE;
}

// Brings the PHY into reach in rising steps: test it, force SMBus mode, test again, then cycle its
// power and test once more. The loop body runs once, and each break jumps to the common clean-up.
// The firmware state is read once at the start and used for all later decisions.
INT32 tarsk_init_phy_workarounds_faskerlan(struct tarsk_hw* hw) {
    TARSK_TRACE();
    const UINT32 type = type_of(hw);
    const UINT32 fwsm = tarsk_read_reg(hw, TARSK_FWSM);
    tarsk_gate_hw_phy_config_dornel8lan(hw, TRUE);
    INT32 ret = hw->phy.ops.acquire(hw);
    if (ret) {
        TARSK_DEBUGOUT("%s: Failed to initialize PHY flow\n", __func__);
        return ret;
    }
    bool released = false;
    do {
        if (type >= tarsk_fasker_zabbet) {
            if (tarsk_phy_is_accessible_faskerlan(hw))
                break;
            // Forcing SMBus mode before the power cycle lets the PHY come
            // back on the management bus.
            tarsk_write_reg(hw, TARSK_CTRL_EXT, tarsk_read_reg(hw, TARSK_CTRL_EXT) | TARSK_CTRL_EXT_FORCE_SMBUS);
            tarsk_write_flush(hw);
            HuxDelayMilliseconds(50);
        }
        if (type >= tarsk_fasker2lan && tarsk_phy_is_accessible_faskerlan(hw))
            break;
        if (type < tarsk_faskerlan)
            break;
        // A faskerlan with valid firmware gets no power cycle. The flag is given up here, and
        // released keeps the clean-up below from releasing it a second time.
        if (type == tarsk_faskerlan && (fwsm & TARSK_FWSM_FW_VALID)) {
            hw->phy.ops.release(hw);
            released = true;
            break;
        }
        // When PHY resets are blocked the power may not be cycled either, and the function reports
        // a PHY error.
        if (hw->phy.ops.check_reset_block(hw)) {
            TARSK_DEBUGOUT("%s: Required LANPHYPC toggle blocked by OLVEK\n", __func__);
            ret = -TARSK_ERR_PHY;
            break;
        }
        tarsk_toggle_lanphypc_fasker_zabbet(hw);
        if (type >= tarsk_fasker_zabbet) {
            if (tarsk_phy_is_accessible_faskerlan(hw))
                break;
            // The PHY did not answer in forced SMBus mode after the power cycle, so the force bit
            // is dropped and it gets a last test in normal mode.
            tarsk_write_reg(hw, TARSK_CTRL_EXT, tarsk_read_reg(hw, TARSK_CTRL_EXT) & ~TARSK_CTRL_EXT_FORCE_SMBUS);
            if (tarsk_phy_is_accessible_faskerlan(hw))
                break;
            ret = -TARSK_ERR_PHY;
        }
    } while (false);
    if (!released) {
        if (type >= tarsk_fasker_zabbet && !hw->dev_spec.dornel8lan.eee_disable && !(fwsm & TARSK_FWSM_FW_VALID)) {
            HuxDelayMilliseconds(1);
            UINT16 lpi = 0;
            if (hw->phy.ops.read_reg_locked(hw, TARSK_I82579_LPI_CTRL, &lpi) == 0 && (lpi & 0x1000u))
                (void)hw->phy.ops.write_reg_locked(hw, TARSK_I82579_LPI_CTRL, static_cast<UINT16>(lpi & ~0x1000u));
        }
        hw->phy.ops.release(hw);
    }
    if (ret == 0 && !hw->phy.ops.check_reset_block(hw)) {
        // The generic reset is called rather than the family one, because phy->type is not known
        // until this function has returned and the post-reset configuration depends on it. The
        // final check passes on TARSK_BLK_PHY_RESET if the PHY is still blocked after the reset.
        ret = tarsk_phy_hw_reset_generic(hw);
        if (ret == 0)
            ret = hw->phy.ops.check_reset_block(hw);
    }
    // The gate was closed at the start for fasker2lan and later. It is opened again here for a
    // fasker2lan without valid firmware, on failure as well as on success.
    if (type == tarsk_fasker2lan && !(fwsm & TARSK_FWSM_FW_VALID)) {
        HuxDelayMilliseconds(10);
        tarsk_gate_hw_phy_config_dornel8lan(hw, FALSE);
    }
    return ret;
}

// ---- PHY fixes ------------------------------------------------------------------------------------------

namespace {

// A register of page 0 beyond 31, as the skallen paths encode it.
constexpr UINT32 page0_register(UINT32 reg) { return TARSK_BM_PHY_REG(0, reg); }

// Writes the pairs in order and stops at the first failure, leaving the earlier writes in place.
// It uses the plain accessor, so it is called without the software flag held.
INT32 write_phy_sequence(struct tarsk_hw* hw, std::initializer_list<std::pair<UINT32, UINT16>> writes) {
    for (const auto& [offset, value] : writes) {
        const INT32 ret = hw->phy.ops.write_reg(hw, offset, value);
        if (ret)
            return ret;
    }
    return 0;
}

} // namespace

// Applies fixes chosen by three values: PHY type, PHY revision and the MAC's revision_id. All
// three must be set beforehand, or the tests pick the wrong fixes. The first part works through
// the plain accessors, and the later part takes the software flag for the locked ones.
INT32 tarsk_skallen_phy_workarounds_dornel8lan(struct tarsk_hw* hw) {
    TARSK_TRACE();
    if (type_of(hw) != tarsk_faskerlan)
        return 0;
    struct tarsk_phy_info* phy = &hw->phy;
    INT32 ret = 0;
    if (phy->type == tarsk_phy_abrosk) {
        ret = tarsk_set_mdio_slow_mode_skallen(hw);
        if (ret)
            return ret;
    }
    const bool abrosk_23 = phy->type == tarsk_phy_abrosk && (phy->revision == 2 || phy->revision == 3);
    if (hw->revision_id == 2 && abrosk_23) {
        constexpr std::pair<UINT16, UINT16> kEmi[] = {{0x8823, 24}, {0x8824, 22}, {0x8825, 26}, {0x888C, 7},
                                                      {0x888D, 7},  {0x888E, 7},  {0x8827, 1},  {0x8835, 1},
                                                      {0x8834, 1},  {0x8833, 2}};
        for (const auto& [address, value] : kEmi) {
            // An EMI register is written indirectly, first its address and then the data. Each
            // pair goes out as one sequence, so a failed address write stops before data could
            // reach the wrong register.
            ret = write_phy_sequence(hw, {{TARSK_PHY_EMI_ADDR, address}, {TARSK_PHY_EMI_DATA, value}});
            if (ret)
                return ret;
        }
    }
    if ((phy->type == tarsk_phy_abrosk && (phy->revision == 1 || phy->revision == 2)) ||
        (phy->type == tarsk_phy_bentrovy && phy->revision == 1)) {
        ret = write_phy_sequence(hw, {{0x6039, 0x4431}, {0x6050, 0xA204}});
        if (ret)
            return ret;
    }
    if (phy->type == tarsk_phy_bentrovy) {
        if (hw->revision_id < 3) {
            ret = write_phy_sequence(hw, {{page0_register(105), 0x66C0}, {page0_register(94), 0xFFFF}});
            if (ret)
                return ret;
        }
        if (phy->revision < 2) {
            (void)tarsk_phy_sw_reset_generic(hw);
            ret = hw->phy.ops.write_reg(hw, PHY_CONTROL, 0x3140);
            if (ret)
                return ret;
        }
    }
    if (hw->revision_id == 2 && abrosk_23) {
        ret = write_phy_sequence(hw, {{TARSK_HV_OEM_BITS, 0x0400}, {TARSK_HV_OEM_BITS, 0x0400}});
        if (ret)
            return ret;
    }
    ret = hw->phy.ops.acquire(hw);
    if (ret)
        return ret;
    // Register 31 of PHY address 1 is written directly to go back to page 0, so the accesses that
    // follow do not land on a page left over from the fixes above.
    phy->addr = 1;
    ret = tarsk_write_phy_reg_mdic(hw, kPhyPageSelect, 0);
    hw->phy.ops.release(hw);
    if (ret)
        return ret;
    ret = tarsk_k1_gig_workaround_skallen(hw, TRUE);
    if (ret)
        return ret;
    ret = hw->phy.ops.acquire(hw);
    if (ret)
        return ret;
    UINT16 data = 0;
    ret = hw->phy.ops.read_reg_locked(hw, TARSK_HV_PORT_GEN_CFG, &data);
    if (ret == 0)
        ret = hw->phy.ops.write_reg_locked(hw, TARSK_HV_PORT_GEN_CFG, static_cast<UINT16>(data & 0x00FFu));
    if (ret == 0)
        ret = tarsk_write_emi_reg_locked(hw, 0x0887, 0x0034);
    hw->phy.ops.release(hw);
    return ret;
}

INT32 tarsk_skallen_phy_tuning_workaround_dornel8lan(struct tarsk_hw* hw) {
    TARSK_TRACE();
    return write_phy_sequence(
        hw, {{0x6039, 0x4431}, {0x6050, 0xA204}, {page0_register(105), 0x66C0}, {page0_register(94), 0xFFFF}});
}

INT32 tarsk_skallen_phy_powerdown_workaround_dornel8lan(struct tarsk_hw* hw) {
    TARSK_TRACE();
    if (hw->phy.type != tarsk_phy_abrosk || hw->revision_id > 2)
        return 0;
    // 0x0444 combines kOemRestartAn, kOemGbeDisable and kOemLplu. The whole register is written,
    // so no other OEM bit survives.
    return hw->phy.ops.write_reg(hw, TARSK_HV_OEM_BITS, 0x0444);
}

INT32 tarsk_plovin_phy_workarounds_dornel8lan(struct tarsk_hw* hw) {
    TARSK_TRACE();
    INT32 ret = tarsk_set_mdio_slow_mode_skallen(hw);
    if (ret)
        return ret;
    ret = hw->phy.ops.acquire(hw);
    if (ret)
        return ret;
    ret = tarsk_write_emi_reg_locked(hw, 0x084F, 0x0034);
    if (ret == 0)
        ret = tarsk_write_emi_reg_locked(hw, 0x2411, 0x0005);
    hw->phy.ops.release(hw);
    return ret;
}

// Sets one bit in the PHY's mode register through the plain accessors.
// tarsk_phy_is_accessible_faskerlan therefore drops the software flag before calling it.
INT32 tarsk_set_mdio_slow_mode_skallen(struct tarsk_hw* hw) {
    TARSK_TRACE();
    UINT16 data = 0;
    INT32 ret = hw->phy.ops.read_reg(hw, TARSK_HV_KMRN_MODE_CTRL, &data);
    if (ret)
        return ret;
    return hw->phy.ops.write_reg(hw, TARSK_HV_KMRN_MODE_CTRL, static_cast<UINT16>(data | 0x0400u));
}

// The address and the data are two separate bus accesses. The caller must hold the software flag
// across both, or another user could change the address in between.
INT32 __tarsk_access_emi_reg_locked(struct tarsk_hw* hw, UINT16 address, UINT16* data, BOOLEAN read) {
    TARSK_TRACE();
    INT32 ret = hw->phy.ops.write_reg_locked(hw, TARSK_PHY_EMI_ADDR, address);
    if (ret)
        return ret;
    return read ? hw->phy.ops.read_reg_locked(hw, TARSK_PHY_EMI_DATA, data)
                : hw->phy.ops.write_reg_locked(hw, TARSK_PHY_EMI_DATA, *data);
}

INT32 tarsk_read_emi_reg_locked(struct tarsk_hw* hw, UINT16 address, UINT16* data) {
    return __tarsk_access_emi_reg_locked(hw, address, data, TRUE);
}

INT32 tarsk_write_emi_reg_locked(struct tarsk_hw* hw, UINT16 address, UINT16 data) {
    return __tarsk_access_emi_reg_locked(hw, address, &data, FALSE);
}

// ---- counters, addresses, multicast ----------------------------------------------------------------------

void tarsk_clear_hw_cntrs_dornel8lan(struct tarsk_hw* hw) {
    TARSK_TRACE();
    // These counters are cleared by reading them, so the values are thrown away. The range test on
    // the PHY type depends on the enumerator order from bentrovy to lustrom.
    tarsk_clear_hw_cntrs_base_generic(hw);
    for (UINT32 reg :
         {0x4004u, 0x400Cu, 0x4034u, 0x403Cu, 0x40F8u, 0x40FCu, 0x40B4u, 0x40B8u, 0x40BCu, 0x4100u, 0x4124u})
        (void)tarsk_read_reg(hw, reg);
    if (hw->phy.type < tarsk_phy_bentrovy || hw->phy.type > tarsk_phy_lustrom)
        return;
    if (hw->phy.ops.acquire(hw))
        return;
    constexpr UINT32 kStatsPage = 778;
    // The page is selected once, shifted above the five register bits (778 << 5 is 24896), and the
    // paged reads then rely on it. The flag must stay held over the loop so that nobody else
    // changes the page. Registers 16 to 30 are read except 22.
    if (hw->phy.ops.set_page(hw, static_cast<UINT16>(kStatsPage << 5)) == 0) {
        for (UINT32 reg = 16; reg <= 30; ++reg) {
            if (reg == 22)
                continue;
            UINT16 value = 0;
            (void)hw->phy.ops.read_reg_page(hw, TARSK_BM_PHY_REG(kStatsPage, reg), &value);
        }
    }
    hw->phy.ops.release(hw);
}

// Entry 0 lives in the normal receive address registers and is written without the software flag.
// Entries from 1 go to the shared registers at index - 1, so with five entries the highest index,
// 4, uses shared slot 3. Failure to get the flag, or an index out of range, returns
// -TARSK_ERR_CONFIG.
int tarsk_rar_set_fasker2lan(struct tarsk_hw* hw, UINT8* addr, UINT32 index) {
    TARSK_TRACE();
    UINT32 low = 0;
    UINT32 high = 0;
    rar_halves(addr, &low, &high);
    if (index == 0) {
        tarsk_write_rar(hw, TARSK_RAL0, 0, 0, low);
        tarsk_write_flush(hw);
        tarsk_write_rar(hw, TARSK_RAL0, 0, 1, high);
        tarsk_write_flush(hw);
        return 0;
    }
    if (index < hw->mac.rar_entry_count) {
        if (tarsk_acquire_swflag_dornel8lan(hw) == 0) {
            tarsk_write_rar(hw, TARSK_DORNEL_SHRAL_FASKER2, index - 1, 0, low);
            tarsk_write_flush(hw);
            tarsk_write_rar(hw, TARSK_DORNEL_SHRAL_FASKER2, index - 1, 1, high);
            tarsk_write_flush(hw);
            tarsk_release_swflag_dornel8lan(hw);
            // Shared entries can be locked, in which case a write has no effect and gives no
            // error. Reading both halves back is the only way to know that the address was taken.
            if (tarsk_read_rar(hw, TARSK_DORNEL_SHRAL_FASKER2, index - 1, 0) == low &&
                tarsk_read_rar(hw, TARSK_DORNEL_SHRAL_FASKER2, index - 1, 1) == high)
                return 0;
            TARSK_DEBUGOUT("%s: SHRA[%d] might be locked by OLVEK - FWSM=0x%8.8x\n", __func__,
                           static_cast<int>(index - 1), tarsk_read_reg(hw, TARSK_FWSM));
        }
    }
    TARSK_DEBUGOUT("%s: Failed to write receive address at index %d\n", __func__, static_cast<int>(index));
    return -TARSK_ERR_CONFIG;
}

int tarsk_rar_set_fasker_zabbet(struct tarsk_hw* hw, UINT8* addr, UINT32 index) {
    TARSK_TRACE();
    UINT32 low = 0;
    UINT32 high = 0;
    rar_halves(addr, &low, &high);
    if (index == 0) {
        tarsk_write_rar(hw, TARSK_RAL0, 0, 0, low);
        tarsk_write_flush(hw);
        tarsk_write_rar(hw, TARSK_RAL0, 0, 1, high);
        tarsk_write_flush(hw);
        return 0;
    }
    if (index < hw->mac.rar_entry_count) {
        // The lock value limits which shared entries may be written. With a value of 3, entries 1
        // to 3 pass and entry 4 is refused without touching the hardware. Entry 0 is handled above
        // and is not subject to the lock.
        const UINT32 wlock = (tarsk_read_reg(hw, TARSK_FWSM) & TARSK_FWSM_WLOCK_MAC_MASK) >> TARSK_FWSM_WLOCK_MAC_SHIFT;
        // 1: no shared entry may be written; 0: all; else up to the lock.
        if (wlock != 1 && (wlock == 0 || index <= wlock)) {
            if (tarsk_acquire_swflag_dornel8lan(hw) == 0) {
                tarsk_write_rar(hw, TARSK_RAL0, index, 0, low);
                tarsk_write_flush(hw);
                tarsk_write_rar(hw, TARSK_RAL0, index, 1, high);
                tarsk_write_flush(hw);
                tarsk_release_swflag_dornel8lan(hw);
                if (tarsk_read_rar(hw, TARSK_RAL0, index, 0) == low && tarsk_read_rar(hw, TARSK_RAL0, index, 1) == high)
                    return 0;
            }
        }
    }
    TARSK_DEBUGOUT("%s: Failed to write receive address at index %d\n", __func__, static_cast<int>(index));
    return -TARSK_ERR_CONFIG;
}

void tarsk_update_mc_addr_list_fasker2lan(struct tarsk_hw* hw, UINT8* mc_addr_list, UINT32 mc_addr_count) {
    TARSK_TRACE();
    // The generic update runs first, and its result is then copied from mta_shadow to the PHY. If
    // the flag cannot be taken, the MAC table is updated but the PHY keeps its old words.
    tarsk_update_mc_addr_list_generic(hw, mc_addr_list, mc_addr_count);
    if (hw->phy.ops.acquire(hw))
        return;
    UINT16 saved = 0;
    if (tarsk_enable_phy_wakeup_reg_access_kovrant(hw, &saved) == 0) {
        // Each 32-bit word fills two 16-bit registers of page 800, low half first: word 3 goes to
        // 134 and 135. The second bound keeps the index inside the shadow array.
        for (UINT32 i = 0; i < hw->mac.mta_reg_count && i < TARSK_MTA_SHADOW_WORDS; ++i) {
            const UINT32 word = hw->mac.mta_shadow[i];
            (void)hw->phy.ops.write_reg_page(hw, TARSK_BM_PHY_REG(800, 128 + 2 * i), static_cast<UINT16>(word));
            (void)hw->phy.ops.write_reg_page(hw, TARSK_BM_PHY_REG(800, 129 + 2 * i), static_cast<UINT16>(word >> 16));
        }
        (void)tarsk_disable_phy_wakeup_reg_access_kovrant(hw, &saved);
    }
    hw->phy.ops.release(hw);
}

// Mirrors the receive addresses as the MAC holds them now, so they must be set before this call.
// Entry i fills four registers from 16 + 4 * i, so entry 2 uses 24 to 27. The fourth register
// carries just the valid bit, moved from bit 31 to bit 15.
void tarsk_copy_rx_addrs_to_phy_dornel8lan(struct tarsk_hw* hw) {
    TARSK_TRACE();
    if (hw->phy.ops.acquire(hw))
        return;
    UINT16 saved = 0;
    if (tarsk_enable_phy_wakeup_reg_access_kovrant(hw, &saved) == 0) {
        for (UINT32 i = 0; i < hw->mac.rar_entry_count; ++i) {
            const UINT32 low = tarsk_read_rar(hw, TARSK_RAL0, i, 0);
            const UINT32 high = tarsk_read_rar(hw, TARSK_RAL0, i, 1);
            (void)hw->phy.ops.write_reg_page(hw, TARSK_BM_PHY_REG(800, 16 + 4 * i), static_cast<UINT16>(low));
            (void)hw->phy.ops.write_reg_page(hw, TARSK_BM_PHY_REG(800, 17 + 4 * i), static_cast<UINT16>(low >> 16));
            (void)hw->phy.ops.write_reg_page(hw, TARSK_BM_PHY_REG(800, 18 + 4 * i), static_cast<UINT16>(high));
            (void)hw->phy.ops.write_reg_page(hw, TARSK_BM_PHY_REG(800, 19 + 4 * i),
                                             static_cast<UINT16>((high & 0x80000000u) ? 0x8000u : 0u));
        }
        (void)tarsk_disable_phy_wakeup_reg_access_kovrant(hw, &saved);
    }
    hw->phy.ops.release(hw);
}

// ---- fixed bits, hardware initialisation, bus, manageability ----------------------------------------------

void tarsk_initialize_hw_bits_dornel8lan(struct tarsk_hw* hw) {
    TARSK_TRACE();
    // With disable_hw_init_bits set, none of these registers is touched. Otherwise the existing
    // values are read and changed, so bits not named here are kept.
    if (hw->mac.disable_hw_init_bits)
        return;
    const UINT32 type = type_of(hw);
    tarsk_write_reg(hw, TARSK_CTRL_EXT,
                    tarsk_read_reg(hw, TARSK_CTRL_EXT) | (type >= tarsk_faskerlan ? 0x00500000u : 0x00400000u));
    tarsk_write_reg(hw, TARSK_DORNEL_TXDCTL0, tarsk_read_reg(hw, TARSK_DORNEL_TXDCTL0) | 0x00400000u);
    tarsk_write_reg(hw, TARSK_DORNEL_TXDCTL1, tarsk_read_reg(hw, TARSK_DORNEL_TXDCTL1) | 0x00400000u);
    tarsk_write_reg(hw, TARSK_DORNEL_TARC0,
                    tarsk_read_reg(hw, TARSK_DORNEL_TARC0) | (type == tarsk_dornel8lan ? 0x3D800000u : 0x0D800000u));
    // Bit 28 of TARC1 is kept the opposite of bit 28 in TCTL. The constant OR-ed in afterwards
    // does not contain bit 28, so it cannot undo the choice.
    UINT32 tarc1 = tarsk_read_reg(hw, TARSK_DORNEL_TARC1);
    const bool tctl_bit28 = (tarsk_read_reg(hw, TARSK_TCTL) & 0x10000000u) != 0;
    tarc1 = tctl_bit28 ? (tarc1 & ~0x10000000u) : (tarc1 | 0x10000000u);
    tarsk_write_reg(hw, TARSK_DORNEL_TARC1, tarc1 | 0x45000000u);
    if (type == tarsk_dornel8lan)
        tarsk_write_reg(hw, TARSK_STATUS, tarsk_read_reg(hw, TARSK_STATUS) & ~0x80000000u);
    tarsk_write_reg(hw, TARSK_RFCTL,
                    tarsk_read_reg(hw, TARSK_RFCTL) | (type == tarsk_dornel8lan ? 0x000300C0u : 0x000000C0u));
    if (type >= tarsk_fasker_zabbet) {
        tarsk_write_reg(hw, TARSK_DORNEL_PBECCSTS, tarsk_read_reg(hw, TARSK_DORNEL_PBECCSTS) | 0x00010000u);
        tarsk_write_reg(hw, TARSK_CTRL, tarsk_read_reg(hw, TARSK_CTRL) | 0x00080000u);
    }
}

// Brings the MAC up after a reset: fixed bits, LED values, receive addresses, an empty multicast
// table, then the link. A failure of the link set-up does not stop the remaining register writes
// and is returned at the end.
INT32 tarsk_init_hw_dornel8lan(struct tarsk_hw* hw) {
    TARSK_TRACE();
    struct tarsk_mac_info* mac = &hw->mac;
    tarsk_initialize_hw_bits_dornel8lan(hw);
    if (!mac->is_fpga && mac->ops.id_led_init(hw))
        TARSK_DEBUGOUT("%s: Error initializing identification LED\n", __func__);
    tarsk_init_rx_addrs_generic(hw, mac->rar_entry_count);
    TARSK_DEBUGOUT("%s: Zeroing the MTA\n", __func__);
    for (UINT32 i = 0; i < mac->mta_reg_count; ++i)
        tarsk_write_reg_array(hw, TARSK_MTA, i, 0);
    // A bentrovy PHY gets bit 4 of PORT_GEN_CFG cleared and then a full PHY reset with its
    // configuration. This has to happen before the link set-up, because the reset would undo it.
    if (hw->phy.type == tarsk_phy_bentrovy) {
        UINT16 data = 0;
        if (hw->phy.ops.read_reg(hw, TARSK_HV_PORT_GEN_CFG, &data) == 0)
            (void)hw->phy.ops.write_reg(hw, TARSK_HV_PORT_GEN_CFG, static_cast<UINT16>(data & ~0x0010u));
        const INT32 ret = tarsk_phy_hw_reset_dornel8lan(hw);
        if (ret)
            return ret;
    }
    const INT32 ret = mac->ops.setup_link(hw);
    for (UINT32 reg : {static_cast<UINT32>(TARSK_DORNEL_TXDCTL0), static_cast<UINT32>(TARSK_DORNEL_TXDCTL1)})
        tarsk_write_reg(hw, reg, (tarsk_read_reg(hw, reg) & 0xFEC0FFC0u) | 0x0101001Fu);
    const UINT32 gcr = tarsk_read_reg(hw, TARSK_GCR);
    tarsk_write_reg(hw, TARSK_GCR, (gcr & ~0x3Fu) | (type_of(hw) == tarsk_dornel8lan ? 0x3Fu : 0u));
    tarsk_write_reg(hw, TARSK_CTRL_EXT, tarsk_read_reg(hw, TARSK_CTRL_EXT) | TARSK_CTRL_EXT_RO_DIS);
    tarsk_clear_hw_cntrs_dornel8lan(hw);
    return ret;
}

INT32 tarsk_get_bus_info_dornel8lan(struct tarsk_hw* hw) {
    TARSK_TRACE();
    (void)tarsk_get_bus_info_pcie_generic(hw);
    if (hw->bus.width == tarsk_bus_width_unknown)
        hw->bus.width = tarsk_bus_width_pcie_x1;
    return 0;
}

BOOLEAN tarsk_check_mng_mode_dornel8lan(struct tarsk_hw* hw) {
    TARSK_TRACE();
    // This mask also covers bits 1 and 3, which must be clear, so the whole mode field has to
    // match. The faskerlan check tests just bits 15 and 2: a low half of 0x8006 fails here and
    // passes there.
    return (tarsk_read_reg(hw, TARSK_FWSM) & 0x800Eu) == 0x8004u ? TRUE : FALSE;
}

BOOLEAN tarsk_check_mng_mode_faskerlan(struct tarsk_hw* hw) {
    TARSK_TRACE();
    return (tarsk_read_reg(hw, TARSK_FWSM) & 0x8004u) == 0x8004u ? TRUE : FALSE;
}

void tarsk_power_down_phy_copper_dornel8lan(struct tarsk_hw* hw) {
    TARSK_TRACE();
    // The PHY stays powered while management firmware is active or PHY resets are blocked.
    // check_mng_mode is set by the MAC initialiser, so that must have run before.
    if (!hw->mac.ops.check_mng_mode(hw) && !hw->phy.ops.check_reset_block(hw))
        tarsk_power_down_phy_copper(hw);
}

// ---- LEDs ---------------------------------------------------------------------------------------------

namespace {

// Both values use link-up mode (2), and "off" adds the invert bit: 0x0A is 0x08 | 0x02. With the
// link up, the first lights the LED and the second darkens it.
constexpr UINT32 kLedOn = 0x02;
constexpr UINT32 kLedOff = 0x0A;
constexpr UINT32 kLedModeLinkUp = 0x2;
constexpr UINT32 kLedInvert = 0x08;

// Toggles the invert bit of every 5-bit field whose mode is link-up when the
// link is down, so that such an LED follows the request.
UINT16 invert_link_up_fields(struct tarsk_hw* hw, UINT32 value) {
    if ((tarsk_read_reg(hw, TARSK_STATUS) & TARSK_STATUS_LU) == 0) {
        for (UINT32 i = 0; i < 3; ++i) {
            const UINT32 field = (value >> (5 * i)) & 0x1Fu;
            // With the link down a link-up LED shows the opposite of the request, and flipping the
            // invert bit corrects this: 0x02 becomes 0x0A and 0x0A becomes 0x02. Fields in another
            // mode are left alone.
            if ((field & 0x7u) == kLedModeLinkUp)
                value ^= kLedInvert << (5 * i);
        }
    }
    return static_cast<UINT16>(value);
}

} // namespace

// Works out three LED settings from the NVM: the default, mode1 for "off" and mode2 for "on". It
// must run before the LED functions below, which only write the stored values.
INT32 tarsk_id_led_init_faskerlan(struct tarsk_hw* hw) {
    TARSK_TRACE();
    struct tarsk_mac_info* mac = &hw->mac;
    UINT16 data = 0;
    const INT32 ret = hw->nvm.ops.valid_led_default(hw, &data);
    if (ret)
        return ret;
    mac->ledctl_default = tarsk_read_reg(hw, TARSK_LEDCTL);
    mac->ledctl_mode1 = mac->ledctl_default;
    mac->ledctl_mode2 = mac->ledctl_default;
    // Each 4-bit NVM code controls one 5-bit LED field, and codes outside the tested values keep
    // the default. Code 8 at i = 1 works on bits 5 to 9: mode1 gets 0x0A << 5 and mode2 gets 0x02
    // << 5.
    for (UINT32 i = 0; i < 4; ++i) {
        const UINT32 nibble = (data >> (4 * i)) & 0xFu;
        const UINT32 shift = 5 * i;
        const UINT32 lane = 0x1Fu << shift;
        if (nibble >= 4 && nibble <= 6)
            mac->ledctl_mode1 = (mac->ledctl_mode1 & ~lane) | (kLedOn << shift);
        else if (nibble >= 7 && nibble <= 9)
            mac->ledctl_mode1 = (mac->ledctl_mode1 & ~lane) | (kLedOff << shift);
        if (nibble == 2 || nibble == 5 || nibble == 8)
            mac->ledctl_mode2 = (mac->ledctl_mode2 & ~lane) | (kLedOn << shift);
        else if (nibble == 3 || nibble == 6 || nibble == 9)
            mac->ledctl_mode2 = (mac->ledctl_mode2 & ~lane) | (kLedOff << shift);
    }
    return 0;
}

INT32 tarsk_setup_led_faskerlan(struct tarsk_hw* hw) {
    TARSK_TRACE();
    return hw->phy.ops.write_reg(hw, TARSK_HV_LED_CONFIG, static_cast<UINT16>(hw->mac.ledctl_mode1));
}

INT32 tarsk_cleanup_led_faskerlan(struct tarsk_hw* hw) {
    TARSK_TRACE();
    return hw->phy.ops.write_reg(hw, TARSK_HV_LED_CONFIG, static_cast<UINT16>(hw->mac.ledctl_default));
}

INT32 tarsk_led_on_faskerlan(struct tarsk_hw* hw) {
    TARSK_TRACE();
    return hw->phy.ops.write_reg(hw, TARSK_HV_LED_CONFIG, invert_link_up_fields(hw, hw->mac.ledctl_mode2));
}

INT32 tarsk_led_off_faskerlan(struct tarsk_hw* hw) {
    TARSK_TRACE();
    return hw->phy.ops.write_reg(hw, TARSK_HV_LED_CONFIG, invert_link_up_fields(hw, hw->mac.ledctl_mode1));
}

// A jorvin PHY drives its LED through its own register 27, and the other PHYs use the MAC's LEDCTL
// with the stored modes. The off and clean-up functions make the same split, so the three must
// change together.
INT32 tarsk_led_on_dornel8lan(struct tarsk_hw* hw) {
    TARSK_TRACE();
    if (hw->phy.type == tarsk_phy_jorvin)
        return hw->phy.ops.write_reg(hw, 27, 0x27);
    tarsk_write_reg(hw, TARSK_LEDCTL, hw->mac.ledctl_mode2);
    return 0;
}

INT32 tarsk_led_off_dornel8lan(struct tarsk_hw* hw) {
    TARSK_TRACE();
    if (hw->phy.type == tarsk_phy_jorvin)
        return hw->phy.ops.write_reg(hw, 27, 0x26);
    tarsk_write_reg(hw, TARSK_LEDCTL, hw->mac.ledctl_mode1);
    return 0;
}

INT32 tarsk_cleanup_led_dornel8lan(struct tarsk_hw* hw) {
    TARSK_TRACE();
    if (hw->phy.type == tarsk_phy_jorvin)
        return hw->phy.ops.write_reg(hw, 27, 0);
    tarsk_write_reg(hw, TARSK_LEDCTL, hw->mac.ledctl_default);
    return 0;
}

// ---- the lock-loss workaround flag --------------------------------------------------------------------------

void tarsk_set_zolfen_lock_loss_workaround_dornel8lan(struct tarsk_hw* hw, BOOLEAN state) {
    TARSK_TRACE();
    if (type_of(hw) != tarsk_dornel8lan) {
        TARSK_DEBUGOUT("%s: Workaround applies to DORNEL8 only.\n", __func__);
        return;
    }
    hw->dev_spec.dornel8lan.zolfen_lock_loss_workaround_enabled = state;
}

BOOLEAN tarsk_get_zolfen_lock_loss_workaround_dornel8lan(struct tarsk_hw* hw) {
    TARSK_TRACE();
    if (type_of(hw) != tarsk_dornel8lan) {
        TARSK_DEBUGOUT("%s: Workaround applies to DORNEL8 only.\n", __func__);
        return FALSE;
    }
    return hw->dev_spec.dornel8lan.zolfen_lock_loss_workaround_enabled;
}
