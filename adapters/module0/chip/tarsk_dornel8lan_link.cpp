// The chipset LAN's link and power side: link set-up and the link check
// with its per-generation fixes after link-up (inter-packet gap, PLL and
// clock settings, the K1 power state of the MAC-PHY interconnect, EEE,
// latency tolerance and buffer-flush reporting to the platform), the LPLU
// states, the interconnect lock-loss and gigabit-downshift workarounds of
// the first type, jumbo frames of the later types, suspend and resume.
#include <initializer_list>

#include "tarsk_defines.h"
#include "tarsk_dornel8lan.h"
#include "tarsk_mac.h"
#include "tarsk_osdep.h"
#include "tarsk_phy.h"

namespace tarsk_dornel8lan_link {

// Interconnect registers.
constexpr UINT32 kZolfenCtrl = 1;
constexpr UINT32 kZolfenDiag = 3;
constexpr UINT32 kZolfenTimeouts = 4;
constexpr UINT32 kZolfenK1Config = 7;
constexpr UINT32 kZolfenInbandParam = 9;
// These are register numbers inside the interconnect, reached through the tarsk_*_zolfen_reg_*
// calls. They are neither MAC register offsets nor PHY page registers, so they must not be passed
// to tarsk_read_reg or phy.ops.
constexpr UINT32 kZolfenHdCtrl = 16;
constexpr UINT16 kZolfenK1Enable = 0x0002;
constexpr UINT16 kZolfenNearEndLoopback = 0x1000;

// PHY registers of page 0 and the status registers of the PHY kinds.
constexpr UINT32 kPhyPortConfig = 16;
constexpr UINT16 kSmartSpeed = 0x0080;
constexpr UINT32 kBentrovyStatus = 17;
constexpr UINT32 kAbroskStatus = 26;
constexpr UINT32 kJorvinMdixControl = 28;
constexpr UINT16 kPcsLockLoss = 0x0002;
constexpr UINT32 kFcrtvPch = 0x5F40;

// EEE: the 100 Mb and 1000 Mb bits of the EMI ability words.
constexpr UINT16 kEee100 = 0x0002;
// These two bits are tested in the EMI ability words of both link ends, while kLpi100 and kLpi1000
// are the matching enable bits in the PHY's LPI control register. The two pairs sit at different
// positions, so an ability word cannot be copied into the control register.
constexpr UINT16 kEee1000 = 0x0004;
constexpr UINT16 kLpi100 = 0x2000;
constexpr UINT16 kLpi1000 = 0x4000;

// Callers compare this value with >= and < as well as ==, so the order of the MAC type enumeration
// carries meaning: a type inserted in the middle takes on every branch written for its lower
// neighbours.
UINT32 type_of(const struct tarsk_hw* hw) { return hw->mac.type; }
bool firmware_valid(struct tarsk_hw* hw) { return (tarsk_read_reg(hw, TARSK_FWSM) & TARSK_FWSM_FW_VALID) != 0; }

// A read-modify-write of a PHY register with the PHY held: a read that
// fails leaves the register alone (nothing is written from an unread
// value); the answer is the write's.
template <typename Change> INT32 modify_locked(struct tarsk_hw* hw, UINT32 offset, Change change) {
    UINT16 value = 0;
    // A failed read is reported as 0, the same as a successful write. A caller that must tell the
    // two apart has to do its own read, as tarsk_set_d0_lplu_state_dornel8lan does.
    if (hw->phy.ops.read_reg_locked(hw, offset, &value) != 0)
        return 0;
    return hw->phy.ops.write_reg_locked(hw, offset, change(value));
}

// The same with the PHY taken per access.
template <typename Change> INT32 modify(struct tarsk_hw* hw, UINT32 offset, Change change) {
    // Since each access takes and drops the PHY by itself, another owner can get in between the
    // read and the write. This form is for callers that do not hold the PHY; inside an acquire
    // section modify_locked is the one to use.
    UINT16 value = 0;
    if (hw->phy.ops.read_reg(hw, offset, &value) != 0)
        return 0;
    return hw->phy.ops.write_reg(hw, offset, change(value));
}

// Best effort: neither a failed read nor a failed write reaches the caller. The D3 path uses it
// because its result does not depend on SmartSpeed.
void clear_smart_speed(struct tarsk_hw* hw) {
    (void)modify(hw, kPhyPortConfig, [](UINT16 v) { return static_cast<UINT16>(v & ~kSmartSpeed); });
}

// SmartSpeed as the record asks for it once LPLU is off.
INT32 restore_smart_speed(struct tarsk_hw* hw) {
    // The default setting means the record has no opinion, so the PHY keeps whatever SmartSpeed
    // state it has, even if it was switched off when LPLU was turned on.
    if (hw->phy.smart_speed == tarsk_smart_speed_default)
        return 0;
    UINT16 data = 0;
    INT32 ret = hw->phy.ops.read_reg(hw, kPhyPortConfig, &data);
    if (ret)
        return ret;
    data = hw->phy.smart_speed == tarsk_smart_speed_on ? static_cast<UINT16>(data | kSmartSpeed)
                                                       : static_cast<UINT16>(data & ~kSmartSpeed);
    return hw->phy.ops.write_reg(hw, kPhyPortConfig, data);
}

// Set-link-up is raised and both force bits are dropped, so the MAC follows the speed and duplex
// the PHY negotiates. With a force bit left over from earlier, MAC and PHY could end up at
// different speeds.
void copper_control_for_autonegotiation(struct tarsk_hw* hw) {
    UINT32 ctrl = tarsk_read_reg(hw, TARSK_CTRL);
    ctrl |= TARSK_CTRL_SLU;
    ctrl &= ~(TARSK_CTRL_FRCSPD | TARSK_CTRL_FRCDPX);
    tarsk_write_reg(hw, TARSK_CTRL, ctrl);
}

} // namespace tarsk_dornel8lan_link

// ---- link set-up -------------------------------------------------------------------------------------

INT32 tarsk_setup_link_dornel8lan(struct tarsk_hw* hw) {
    TARSK_TRACE();
    // A blocked PHY reset means the PHY must not be reconfigured now. The existing set-up stays in
    // place and the call counts as a success.
    if (hw->phy.ops.check_reset_block(hw))
        return 0;
    // The default is resolved once and stored back into requested_mode, so later calls see full
    // flow control as the request and no longer the default.
    if (hw->fc.requested_mode == tarsk_fc_default)
        hw->fc.requested_mode = tarsk_fc_full;
    hw->fc.current_mode = hw->fc.requested_mode;
    TARSK_DEBUGOUT("%s: After fix-ups FlowControl is now = %x\n", __func__, hw->fc.current_mode);
    INT32 ret = hw->mac.ops.setup_physical_interface(hw);
    if (ret)
        return ret;
    tarsk_write_reg(hw, TARSK_FCTTV, hw->fc.pause_time);
    // The test is a range over the PHY enumeration, so it covers each kind lying between bentrovy
    // and lustrom. These PHYs need the pause time in a register of their own besides the MAC's
    // FCTTV, and a refresh time in the MAC.
    if (hw->phy.type >= tarsk_phy_bentrovy && hw->phy.type <= tarsk_phy_lustrom) {
        tarsk_write_reg(hw, tarsk_dornel8lan_link::kFcrtvPch, hw->fc.refresh_time);
        ret = hw->phy.ops.write_reg(hw, TARSK_HV_FC_PAUSE, hw->fc.pause_time);
        if (ret)
            return ret;
    }
    return tarsk_set_fc_watermarks_generic(hw);
}

// The order is MAC control first, then the interconnect, then the PHY's own set-up, and last the
// generic step that starts the link. An error at any step returns at once, so the generic step
// runs only on a fully prepared path.
INT32 tarsk_setup_copper_link_dornel8lan(struct tarsk_hw* hw) {
    TARSK_TRACE();
    tarsk_dornel8lan_link::copper_control_for_autonegotiation(hw);
    INT32 ret = tarsk_write_zolfen_reg_generic(hw, tarsk_dornel8lan_link::kZolfenTimeouts, 0xFFFF);
    if (ret)
        return ret;
    UINT16 data = 0;
    ret = tarsk_read_zolfen_reg_generic(hw, tarsk_dornel8lan_link::kZolfenInbandParam, &data);
    if (ret)
        return ret;
    // The low six bits are all set and the upper ten are kept from the read, which is why the
    // register is read first.
    ret = tarsk_write_zolfen_reg_generic(hw, tarsk_dornel8lan_link::kZolfenInbandParam,
                                         static_cast<UINT16>(data | 0x3Fu));
    if (ret)
        return ret;
    switch (hw->phy.type) {
    case tarsk_phy_hestrel_3:
        ret = tarsk_copper_link_setup_hestrel(hw);
        break;
    case tarsk_phy_jorvin:
        ret = hw->phy.ops.read_reg(hw, tarsk_dornel8lan_link::kJorvinMdixControl, &data);
        if (ret)
            return ret;
        // Bit 0x80 selects automatic crossover and 0x40 the crossed state when it is forced. From
        // 0x00C0, mdix 1 gives 0x0000, mdix 2 gives 0x0040, and any other value gives 0x00C0,
        // because the automatic case leaves bit 0x40 as it was.
        data = static_cast<UINT16>(data & ~0x0080u);
        if (hw->phy.mdix == 1)
            data = static_cast<UINT16>(data & ~0x0040u);
        else if (hw->phy.mdix == 2)
            data = static_cast<UINT16>(data | 0x0040u);
        else
            data = static_cast<UINT16>(data | 0x0080u);
        ret = hw->phy.ops.write_reg(hw, tarsk_dornel8lan_link::kJorvinMdixControl, data);
        break;
    case tarsk_phy_abrosk:
    case tarsk_phy_culvesh:
        ret = tarsk_copper_link_setup_abrosk(hw);
        break;
    case tarsk_phy_kovrant:
    case tarsk_phy_bentrovy:
        ret = tarsk_copper_link_setup_m88(hw);
        break;
    // A PHY kind not named above has no set-up of its own here. ret is still 0 from the
    // interconnect write, so control goes on to the generic step.
    default:
        break;
    }
    if (ret)
        return ret;
    return tarsk_setup_copper_link_generic(hw);
}

// Same path as tarsk_setup_copper_link_dornel8lan but with no interconnect register access and no
// choice by PHY kind: the abrosk set-up is used for each PHY that comes through here.
INT32 tarsk_setup_copper_link_fasker_zabbet(struct tarsk_hw* hw) {
    TARSK_TRACE();
    tarsk_dornel8lan_link::copper_control_for_autonegotiation(hw);
    const INT32 ret = tarsk_copper_link_setup_abrosk(hw);
    if (ret)
        return ret;
    return tarsk_setup_copper_link_generic(hw);
}

INT32 tarsk_get_link_up_info_dornel8lan(struct tarsk_hw* hw, UINT16* speed, UINT16* duplex) {
    TARSK_TRACE();
    const INT32 ret = tarsk_get_speed_and_duplex_copper_generic(hw, speed, duplex);
    if (ret)
        return ret;
    // Speed and duplex are already stored when the workaround runs, so on its error the caller
    // gets filled outputs together with a failure code. Other types, PHYs and speeds skip it.
    if (tarsk_dornel8lan_link::type_of(hw) == tarsk_dornel8lan && hw->phy.type == tarsk_phy_hestrel_3 &&
        *speed == SPEED_1000)
        return tarsk_zolfen_lock_loss_workaround_dornel8lan(hw);
    return 0;
}

// ---- the link check -------------------------------------------------------------------------------------

INT32 tarsk_check_for_copper_link_dornel8lan(struct tarsk_hw* hw) {
    TARSK_TRACE();
    struct tarsk_mac_info* mac = &hw->mac;
    struct tarsk_dev_spec_dornel8lan* dev = &hw->dev_spec.dornel8lan;
    const UINT32 type = tarsk_dornel8lan_link::type_of(hw);
    // get_link_status is the request to look at the link. While it is clear the call costs
    // nothing, and it is cleared further down once a link has been found and the common set-up is
    // through.
    if (!mac->get_link_status)
        return 0;
    BOOLEAN link = FALSE;
    INT32 ret = tarsk_phy_has_link_generic(hw, 1, 0, &link);
    if (ret)
        return ret;
    // This runs with the link down too: the workaround then goes back to the K1 setting from the
    // NVM and writes the no-link value to the PHY's diagnostic register.
    if (type == tarsk_faskerlan) {
        ret = tarsk_k1_gig_workaround_skallen(hw, link);
        if (ret)
            return ret;
    }
    if (type >= tarsk_fasker2lan && link) {
        UINT16 speed = 0;
        UINT16 duplex = 0;
        (void)tarsk_get_speed_and_duplex_copper_generic(hw, &speed, &duplex);
        // The low ten bits hold the gap and are replaced as a whole. 10 Mb half duplex gets 0xFF,
        // fasker_tossivar at full duplex below gigabit gets 0x0C, everything else 0x08. The EMI
        // value written below goes with it: 0 for the 10 Mb half-duplex case, 1 otherwise.
        UINT32 tipg = tarsk_read_reg(hw, TARSK_DORNEL_TIPG) & ~0x3FFu;
        UINT16 emi_value = 1;
        if (duplex == HALF_DUPLEX && speed == SPEED_10) {
            tipg |= 0xFF;
            emi_value = 0;
        } else if (type == tarsk_fasker_tossivar && duplex == FULL_DUPLEX && speed != SPEED_1000) {
            tipg |= 0x0C;
        } else {
            tipg |= 0x08;
        }
        tarsk_write_reg(hw, TARSK_DORNEL_TIPG, tipg);
        // One hold of the PHY covers the EMI write and the tuning after it, so every access up to
        // the release has to be a locked one; a call that acquires the PHY itself does not belong
        // in here.
        ret = hw->phy.ops.acquire(hw);
        if (ret)
            return ret;
        // The result is kept and not returned at once, because the PHY is held: the remaining
        // tuning is done, the PHY is released, and only then is the error handed back.
        const INT32 emi = tarsk_write_emi_reg_locked(hw, type == tarsk_fasker2lan ? 0x3412 : 0xB20C, emi_value);
        if (dev->phy_timing_recovery_workaround)
            tarsk_phy_timing_recovery_workaround_plovin(hw);
        if (dev->disable_pll_stop_in_k1 || dev->disable_pll_stop_in_k1_giga) {
            (void)tarsk_dornel8lan_link::modify_locked(hw, TARSK_HV_PM_CTRL, [dev](UINT16 v) {
                // The two flags act on different bits and in opposite directions: the first sets
                // 0x0080, the second clears 0x0100. With both flags on, a register holding 0x0100
                // becomes 0x0080.
                if (dev->disable_pll_stop_in_k1)
                    v = static_cast<UINT16>(v | 0x0080u);
                if (dev->disable_pll_stop_in_k1_giga)
                    v = static_cast<UINT16>(v & ~0x0100u);
                return v;
            });
        }
        if (type >= tarsk_fasker_zabbet) {
            // The timer field is eleven bits wide, up to 2047, so both 250 and 1000 fit without
            // touching the bits above it.
            const UINT16 timer = speed == SPEED_1000 ? 250 : 1000;
            (void)tarsk_dornel8lan_link::modify_locked(hw, TARSK_I217_PLL_CLOCK_GATE_REG, [timer](UINT16 v) {
                return static_cast<UINT16>((v & ~0x07FFu) | timer);
            });
            if (speed == SPEED_1000)
                (void)tarsk_dornel8lan_link::modify_locked(hw, TARSK_HV_PM_CTRL,
                                                           [](UINT16 v) { return static_cast<UINT16>(v | 0x0200u); });
        }
        hw->phy.ops.release(hw);
        if (emi)
            return emi;
        // The PHY is taken a second time for this type. The first hold has ended by now, so an EMI
        // error has already left the function and this block starts from a completed first step.
        if (type == tarsk_fasker_tossivar) {
            ret = hw->phy.ops.acquire(hw);
            if (ret)
                return ret;
            if (speed == SPEED_1000) {
                UINT16 value = 0;
                ret = hw->phy.ops.read_reg_locked(hw, TARSK_I82579_RX_CONFIG, &value);
                // The field in bits 2 to 11 is raised to at least 24, since 0x0060 is 24 shifted
                // left by two. A value of 0x0020 holds 8 and becomes 0x0060; the jumbo setting
                // 0x007C holds 31 and is left alone, so this check does not undo the jumbo
                // workaround at gigabit.
                if (ret == 0 && ((value >> 2) & 0x3FFu) <= 23)
                    ret = hw->phy.ops.write_reg_locked(hw, TARSK_I82579_RX_CONFIG,
                                                       static_cast<UINT16>((value & 0xF003u) | 0x0060u));
            } else {
                // Below gigabit the whole register is written without a read. The gap field in
                // 0xC023 is 8, so a larger value put there for jumbo frames or gigabit is
                // replaced.
                ret = hw->phy.ops.write_reg_locked(hw, TARSK_I82579_RX_CONFIG, 0xC023);
            }
            hw->phy.ops.release(hw);
            if (ret)
                return ret;
        }
    }
    // From here to the link test the steps run for link up and link down alike, so each of them
    // must be right for both.
    if (type >= tarsk_fasker_zabbet)
        tarsk_write_reg(hw, TARSK_DORNEL_FEXTNVM4, tarsk_read_reg(hw, TARSK_DORNEL_FEXTNVM4) | 0x7u);
    const UINT16 device = hw->device_id;
    if (device == 0x1559 || device == 0x155A || device == 0x15A2 || device == 0x15A3) {
        ret = tarsk_k1_workaround_zabbet_lp(hw, link);
        if (ret)
            return ret;
    }
    // With the link down this call still matters: it sends the platform a latency message without
    // a requirement, so an old limit from the last link does not stay in force.
    if (type >= tarsk_fasker_zabbet) {
        ret = tarsk_platform_pm_fasker_zabbet(hw, link);
        if (ret)
            return ret;
    }
    // The partner's ability belongs to the last link. It is cleared before the down-link return
    // and filled again by tarsk_set_eee_faskerlan; suspend reads it to decide whether LPLU may
    // stay on.
    dev->eee_lp_ability = 0;
    if (type == tarsk_fasker_tossivar) {
        // The enable bit is dropped first and set again only when K1-off is not disabled in the
        // record and bit 31 of PCIEANACFG is set. A bit left from an earlier link therefore cannot
        // survive a change in either condition.
        UINT32 fextnvm6 = tarsk_read_reg(hw, TARSK_DORNEL_FEXTNVM6) & ~TARSK_FEXTNVM6_K1_OFF_ENABLE;
        if (!dev->disable_k1_off && (tarsk_read_reg(hw, TARSK_DORNEL_PCIEANACFG) & 0x80000000u))
            fextnvm6 |= TARSK_FEXTNVM6_K1_OFF_ENABLE;
        tarsk_write_reg(hw, TARSK_DORNEL_FEXTNVM6, fextnvm6);
    }
    // Returning with get_link_status still set makes the next call look again, which is how a
    // later link-up is noticed.
    if (!link)
        return 0;
    // The earlier error returns leave the request set, so the whole check is tried again. Errors
    // after this point return with it cleared, and the next call does nothing until something sets
    // it again.
    mac->get_link_status = FALSE;
    if (type == tarsk_faskerlan || type == tarsk_fasker2lan) {
        if (type == tarsk_fasker2lan) {
            ret = tarsk_k1_workaround_plovin(hw);
            if (ret)
                return ret;
        }
        if (hw->phy.type == tarsk_phy_bentrovy) {
            ret = tarsk_link_stall_workaround_skallen(hw);
            if (ret)
                return ret;
        }
        UINT16 fifo = 0;
        ret = hw->phy.ops.read_reg(hw, TARSK_HV_KMRN_FIFO_CTRLSTA, &fifo);
        if (ret)
            return ret;
        // The three-bit field in 0x7000 ends as 0 for full duplex and 1 for half duplex. It is
        // cleared first, since a value left from the previous link would otherwise be mixed in.
        fifo = static_cast<UINT16>(fifo & ~0x7000u);
        if ((tarsk_read_reg(hw, TARSK_STATUS) & TARSK_STATUS_FD) == 0)
            fifo = static_cast<UINT16>(fifo | 0x1000u);
        ret = hw->phy.ops.write_reg(hw, TARSK_HV_KMRN_FIFO_CTRLSTA, fifo);
        if (ret)
            return ret;
    }
    (void)tarsk_check_downshift_generic(hw);
    // The comparison leaves out culvesh itself, although tarsk_set_eee_faskerlan can handle it, so
    // from this call only the lustrom kind gets past that function's own test.
    if (hw->phy.type > tarsk_phy_culvesh) {
        ret = tarsk_set_eee_faskerlan(hw);
        if (ret)
            return ret;
    }
    // Without autonegotiation there is no partner answer from which to settle flow control. The
    // caller gets a configuration error even though the link is up and the steps above have been
    // done.
    if (!mac->autoneg)
        return -TARSK_ERR_CONFIG;
    // The collision distance comes before flow control because a flow-control failure is only
    // logged and returned, and the MAC should be set for the link's duplex by then.
    mac->ops.config_collision_dist(hw);
    ret = tarsk_config_fc_after_link_up_generic(hw);
    if (ret)
        TARSK_DEBUGOUT("%s: Error configuring flow control\n", __func__);
    return ret;
}

// ---- K1 ----------------------------------------------------------------------------------------------------

INT32 tarsk_configure_k1_dornel8lan(struct tarsk_hw* hw, BOOLEAN k1_enable) {
    // The caller must hold the PHY: both interconnect accesses are the locked kind, and nothing
    // here acquires or releases it.
    TARSK_TRACE();
    UINT16 config = 0;
    INT32 ret = tarsk_read_zolfen_reg_locked(hw, tarsk_dornel8lan_link::kZolfenK1Config, &config);
    if (ret)
        return ret;
    config = k1_enable ? static_cast<UINT16>(config | tarsk_dornel8lan_link::kZolfenK1Enable)
                       : static_cast<UINT16>(config & ~tarsk_dornel8lan_link::kZolfenK1Enable);
    ret = tarsk_write_zolfen_reg_locked(hw, tarsk_dornel8lan_link::kZolfenK1Config, config);
    if (ret)
        return ret;
    HuxDelayMicroseconds(20);
    const UINT32 ctrl_ext = tarsk_read_reg(hw, TARSK_CTRL_EXT);
    const UINT32 ctrl = tarsk_read_reg(hw, TARSK_CTRL);
    // After the K1 bit changes, the MAC is put for 20 microseconds into forced speed with both
    // speed bits clear, then the two saved words go back. Both registers leave this function as
    // they were found; the flushes push the writes out before each delay starts counting.
    tarsk_write_reg(hw, TARSK_CTRL, (ctrl & ~(TARSK_CTRL_SPD_1000 | TARSK_CTRL_SPD_100)) | TARSK_CTRL_FRCSPD);
    tarsk_write_reg(hw, TARSK_CTRL_EXT, ctrl_ext | 0x00008000u);
    tarsk_write_flush(hw);
    HuxDelayMicroseconds(20);
    tarsk_write_reg(hw, TARSK_CTRL, ctrl);
    tarsk_write_reg(hw, TARSK_CTRL_EXT, ctrl_ext);
    tarsk_write_flush(hw);
    HuxDelayMicroseconds(20);
    return 0;
}

INT32 tarsk_k1_gig_workaround_skallen(struct tarsk_hw* hw, BOOLEAN link) {
    TARSK_TRACE();
    if (tarsk_dornel8lan_link::type_of(hw) != tarsk_faskerlan)
        return 0;
    // The NVM's choice is the starting point, and the status tests below can only turn K1 off.
    // Link down or another speed therefore brings the NVM setting back without remembering the
    // previous state.
    BOOLEAN k1 = hw->dev_spec.dornel8lan.nvm_k1_enabled;
    INT32 ret = hw->phy.ops.acquire(hw);
    if (ret)
        return ret;
    if (link) {
        UINT16 status = 0;
        if (hw->phy.type == tarsk_phy_bentrovy) {
            ret = hw->phy.ops.read_reg_locked(hw, tarsk_dornel8lan_link::kBentrovyStatus, &status);
            if (ret) {
                hw->phy.ops.release(hw);
                return ret;
            }
            // K1 goes off only if bits 15, 11 and 10 are set and bit 14 is clear. A status of
            // 0xAC00 masks to 0x8C00 and matches; 0x4C00 does not, and K1 keeps the NVM setting.
            if ((status & 0xCC00u) == 0x8C00u)
                k1 = FALSE;
        }
        if (hw->phy.type == tarsk_phy_abrosk) {
            ret = hw->phy.ops.read_reg_locked(hw, tarsk_dornel8lan_link::kAbroskStatus, &status);
            if (ret) {
                hw->phy.ops.release(hw);
                return ret;
            }
            // The same decision in this PHY's layout: bits 12, 9 and 6 set and bit 8 clear. The
            // two kinds exclude each other, so one status register at most is read per call.
            if ((status & 0x1340u) == 0x1240u)
                k1 = FALSE;
        }
    }
    // Bit 0x4000 is the difference between the two states. This write comes before the K1 change,
    // and if it fails K1 is left as it is.
    ret = hw->phy.ops.write_reg_locked(hw, TARSK_HV_KMRN_DIAG, link ? 0x0100 : 0x4100);
    if (ret == 0)
        ret = tarsk_configure_k1_dornel8lan(hw, k1);
    hw->phy.ops.release(hw);
    return ret;
}

INT32 tarsk_k1_workaround_plovin(struct tarsk_hw* hw) {
    TARSK_TRACE();
    UINT16 status = 0;
    INT32 ret = hw->phy.ops.read_reg(hw, tarsk_dornel8lan_link::kAbroskStatus, &status);
    if (ret)
        return ret;
    // Both 0x1000 and 0x0040 must be set, or the link is not in a state that needs the change.
    // Bits 0x0300 then choose the remedy: nonzero clears bit 0x4000 of the PHY's power-management
    // register, zero sets a MAC timing field instead.
    if ((status & 0x1040u) != 0x1040u)
        return 0;
    if (status & 0x0300u) {
        UINT16 value = 0;
        ret = hw->phy.ops.read_reg(hw, TARSK_HV_PM_CTRL, &value);
        if (ret)
            return ret;
        return hw->phy.ops.write_reg(hw, TARSK_HV_PM_CTRL, static_cast<UINT16>(value & ~0x4000u));
    }
    const UINT32 fextnvm4 = tarsk_read_reg(hw, TARSK_DORNEL_FEXTNVM4);
    // The low three bits become 3 whatever they were. They are cleared first, because OR alone
    // would leave a 7 at 7.
    tarsk_write_reg(hw, TARSK_DORNEL_FEXTNVM4, (fextnvm4 & ~0x7u) | 0x3u);
    return 0;
}

INT32 tarsk_k1_workaround_zabbet_lp(struct tarsk_hw* hw, BOOLEAN link) {
    TARSK_TRACE();
    UINT32 fextnvm6 = tarsk_read_reg(hw, TARSK_DORNEL_FEXTNVM6);
    const UINT32 status = tarsk_read_reg(hw, TARSK_STATUS);
    INT32 ret = 0;
    // At gigabit the PLL clock request may only change while K1 is off. The order is K1 off, wait
    // 10 microseconds, set the request, then write back the saved configuration, which returns K1
    // to its earlier state and does not force it on.
    if (link && (status & TARSK_STATUS_SPEED_1000)) {
        ret = hw->phy.ops.acquire(hw);
        if (ret)
            return ret;
        UINT16 config = 0;
        ret = tarsk_read_zolfen_reg_locked(hw, tarsk_dornel8lan_link::kZolfenK1Config, &config);
        // A failed read or a failed K1-off write skips the PLL change as well, and control still
        // reaches the release below.
        if (ret == 0)
            ret = tarsk_write_zolfen_reg_locked(hw, tarsk_dornel8lan_link::kZolfenK1Config,
                                                static_cast<UINT16>(config & ~tarsk_dornel8lan_link::kZolfenK1Enable));
        if (ret == 0) {
            HuxDelayMicroseconds(10);
            tarsk_write_reg(hw, TARSK_DORNEL_FEXTNVM6, fextnvm6 | TARSK_FEXTNVM6_REQ_PLL_CLK);
            ret = tarsk_write_zolfen_reg_locked(hw, tarsk_dornel8lan_link::kZolfenK1Config, config);
        }
        hw->phy.ops.release(hw);
        return ret;
    }
    fextnvm6 &= ~TARSK_FEXTNVM6_REQ_PLL_CLK;
    const bool full_100 = (status & TARSK_STATUS_FD) && (status & TARSK_STATUS_SPEED_100);
    // Only a link on PHY revision 5 or lower that is not 100 Mb full duplex needs the in-band
    // timing. In the other cases only the PLL request is cleared and the K1 entry-condition bit
    // keeps its value.
    if (link && hw->phy.revision <= 5 && !full_100) {
        UINT16 inband = 0;
        ret = hw->phy.ops.read_reg(hw, TARSK_I217_INBAND_CTRL, &inband);
        if (ret)
            return ret;
        // Bits 8 to 13 hold a count: 5 for 100 Mb half duplex (0x0500) and 50 for 10 Mb (0x3200).
        // The entry condition goes with it, off for the first and on for the second.
        inband = static_cast<UINT16>(inband & ~0x3F00u);
        if (status & TARSK_STATUS_SPEED_100) {
            inband |= 0x0500;
            fextnvm6 &= ~TARSK_FEXTNVM6_ENABLE_K1_ENTRY_CONDITION;
        } else {
            inband |= 0x3200;
            fextnvm6 |= TARSK_FEXTNVM6_ENABLE_K1_ENTRY_CONDITION;
        }
        ret = hw->phy.ops.write_reg(hw, TARSK_I217_INBAND_CTRL, inband);
        if (ret)
            return ret;
    }
    // The MAC register is written last, so a failed PHY access above returns with the PLL request
    // and the entry condition unchanged in the hardware.
    tarsk_write_reg(hw, TARSK_DORNEL_FEXTNVM6, fextnvm6);
    return 0;
}

// ---- EEE and LPLU -----------------------------------------------------------------------------------------

INT32 tarsk_set_eee_faskerlan(struct tarsk_hw* hw) {
    // LPI is enabled per speed only where this end and the partner both announce EEE. Other PHY
    // kinds return 0 untouched, so callers need not check the kind first.
    TARSK_TRACE();
    const enum tarsk_phy_type kind = hw->phy.type;
    if (kind != tarsk_phy_culvesh && kind != tarsk_phy_lustrom)
        return 0;
    struct tarsk_dev_spec_dornel8lan* dev = &hw->dev_spec.dornel8lan;
    INT32 ret = hw->phy.ops.acquire(hw);
    if (ret)
        return ret;
    // A loop that runs once: each break leads to the single release after it, so no error path can
    // return with the PHY held.
    do {
        UINT16 lpi = 0;
        ret = hw->phy.ops.read_reg_locked(hw, TARSK_I82579_LPI_CTRL, &lpi);
        if (ret)
            break;
        // Both enables start cleared. When EEE is disabled in the record, this cleared word is all
        // that gets written, which switches LPI off.
        lpi = static_cast<UINT16>(lpi & ~(tarsk_dornel8lan_link::kLpi100 | tarsk_dornel8lan_link::kLpi1000));
        if (!dev->eee_disable) {
            const bool culvesh = kind == tarsk_phy_culvesh;
            const UINT16 partner = culvesh ? 0x040F : 0x8002;
            const UINT16 advertised = culvesh ? 0x040E : 0x8001;
            const UINT16 pcs_status = culvesh ? 0x182E : 0x9401;
            ret = tarsk_read_emi_reg_locked(hw, partner, &dev->eee_lp_ability);
            if (ret)
                break;
            UINT16 adv = 0;
            ret = tarsk_read_emi_reg_locked(hw, advertised, &adv);
            if (ret)
                break;
            // With 0x0006 on both sides, gigabit LPI gives 0x4000, and 100 Mb is added only if the
            // partner also offers 100 Mb full duplex, making 0x6000. If it does not, the 100 Mb
            // bit is taken out of the stored ability, leaving 0x0004, so suspend will not count on
            // it.
            const UINT16 both = static_cast<UINT16>(adv & dev->eee_lp_ability);
            if (both & tarsk_dornel8lan_link::kEee1000)
                lpi |= tarsk_dornel8lan_link::kLpi1000;
            if (both & tarsk_dornel8lan_link::kEee100) {
                UINT16 partner_ability = 0;
                ret = hw->phy.ops.read_reg_locked(hw, PHY_LP_ABILITY, &partner_ability);
                if (ret)
                    break;
                if (partner_ability & 0x0100u)
                    lpi |= tarsk_dornel8lan_link::kLpi100;
                else
                    dev->eee_lp_ability = static_cast<UINT16>(dev->eee_lp_ability & ~tarsk_dornel8lan_link::kEee100);
            }
            if (culvesh) {
                UINT16 shutdown = 0;
                ret = tarsk_read_emi_reg_locked(hw, 0x4412, &shutdown);
                if (ret)
                    break;
                ret = tarsk_write_emi_reg_locked(hw, 0x4412, static_cast<UINT16>(shutdown & ~0x0004u));
                if (ret)
                    break;
            }
            // Reading the PCS status clears it.
            UINT16 cleared = 0;
            ret = tarsk_read_emi_reg_locked(hw, pcs_status, &cleared);
            if (ret)
                break;
        }
        // LPI is switched on only after the status has been read, so old indications are gone by
        // the time it starts.
        ret = hw->phy.ops.write_reg_locked(hw, TARSK_I82579_LPI_CTRL, lpi);
    } while (false);
    hw->phy.ops.release(hw);
    return ret;
}

INT32 tarsk_set_lplu_state_faskerlan(struct tarsk_hw* hw, BOOLEAN active) {
    TARSK_TRACE();
    UINT16 oem = 0;
    const INT32 ret = hw->phy.ops.read_reg(hw, TARSK_HV_OEM_BITS, &oem);
    if (ret)
        return ret;
    // Bit 0x0400 is added only when the PHY may be reset. While reset is blocked, the LPLU bit is
    // stored without it, and the read value of that bit is kept.
    oem = active ? static_cast<UINT16>(oem | 0x0004u) : static_cast<UINT16>(oem & ~0x0004u);
    if (!hw->phy.ops.check_reset_block(hw))
        oem |= 0x0400;
    return hw->phy.ops.write_reg(hw, TARSK_HV_OEM_BITS, oem);
}

INT32 tarsk_set_d0_lplu_state_dornel8lan(struct tarsk_hw* hw, BOOLEAN active) {
    TARSK_TRACE();
    if (hw->phy.type == tarsk_phy_jorvin)
        return 0;
    UINT32 phy_ctrl = tarsk_read_reg(hw, TARSK_PHY_CTRL);
    if (active) {
        // The MAC side is enough for PHYs other than hestrel_3, which also has to have SmartSpeed
        // switched off. Once LPLU is off again, restore_smart_speed brings back what the record
        // asks for.
        tarsk_write_reg(hw, TARSK_PHY_CTRL, phy_ctrl | TARSK_PHY_CTRL_D0A_LPLU);
        if (hw->phy.type != tarsk_phy_hestrel_3)
            return 0;
        // The interconnect workaround comes before the PHY register access on the first type, in
        // the D3 function as well.
        if (tarsk_dornel8lan_link::type_of(hw) == tarsk_dornel8lan)
            tarsk_gig_downshift_workaround_dornel8lan(hw);
        UINT16 data = 0;
        INT32 ret = hw->phy.ops.read_reg(hw, tarsk_dornel8lan_link::kPhyPortConfig, &data);
        if (ret)
            return ret;
        return hw->phy.ops.write_reg(hw, tarsk_dornel8lan_link::kPhyPortConfig,
                                     static_cast<UINT16>(data & ~tarsk_dornel8lan_link::kSmartSpeed));
    }
    phy_ctrl &= ~TARSK_PHY_CTRL_D0A_LPLU;
    tarsk_write_reg(hw, TARSK_PHY_CTRL, phy_ctrl);
    if (hw->phy.type != tarsk_phy_hestrel_3)
        return 0;
    return tarsk_dornel8lan_link::restore_smart_speed(hw);
}

INT32 tarsk_set_d3_lplu_state_dornel8lan(struct tarsk_hw* hw, BOOLEAN active) {
    TARSK_TRACE();
    UINT32 phy_ctrl = tarsk_read_reg(hw, TARSK_PHY_CTRL);
    if (!active) {
        tarsk_write_reg(hw, TARSK_PHY_CTRL, phy_ctrl & ~TARSK_PHY_CTRL_NOND0A_LPLU);
        if (hw->phy.type != tarsk_phy_hestrel_3)
            return 0;
        return tarsk_dornel8lan_link::restore_smart_speed(hw);
    }
    const UINT16 advertised = hw->phy.autoneg_advertised;
    // LPLU is switched on only for these three complete sets of advertised modes. A partial set
    // such as 0x2C returns 0 with no register changed, so success does not mean that LPLU is on.
    if (advertised != 0x03 && advertised != 0x0F && advertised != 0x2F)
        return 0;
    tarsk_write_reg(hw, TARSK_PHY_CTRL, phy_ctrl | TARSK_PHY_CTRL_NOND0A_LPLU);
    if (hw->phy.type != tarsk_phy_hestrel_3)
        return 0;
    if (tarsk_dornel8lan_link::type_of(hw) == tarsk_dornel8lan)
        tarsk_gig_downshift_workaround_dornel8lan(hw);
    tarsk_dornel8lan_link::clear_smart_speed(hw);
    return 0;
}

// ---- the first type's workarounds ------------------------------------------------------------------------

INT32 tarsk_zolfen_lock_loss_workaround_dornel8lan(struct tarsk_hw* hw) {
    TARSK_TRACE();
    if (!hw->dev_spec.dornel8lan.zolfen_lock_loss_workaround_enabled)
        return 0;
    BOOLEAN link = FALSE;
    INT32 ret = tarsk_phy_has_link_generic(hw, 1, 0, &link);
    if (ret)
        return ret;
    // Lock status has no meaning without a link, so the loop below, with its PHY resets, is kept
    // for a link that is up.
    if (!link)
        return 0;
    for (UINT32 i = 0; i < 10; ++i) {
        UINT16 data = 0;
        ret = hw->phy.ops.read_reg(hw, TARSK_HV_KMRN_DIAG, &data);
        if (ret)
            return ret;
        // The register is read twice and only the second value is judged; the first read's value
        // is overwritten. This suits a latched indication, where the first read may still report
        // an old event.
        ret = hw->phy.ops.read_reg(hw, TARSK_HV_KMRN_DIAG, &data);
        if (ret)
            return ret;
        if ((data & tarsk_dornel8lan_link::kPcsLockLoss) == 0)
            return 0;
        (void)hw->phy.ops.reset(hw);
        HuxDelayMilliseconds(5);
    }
    // Gigabit off for good.
    tarsk_write_reg(hw, TARSK_PHY_CTRL,
                    tarsk_read_reg(hw, TARSK_PHY_CTRL) | TARSK_PHY_CTRL_GBE_DISABLE |
                        TARSK_PHY_CTRL_NOND0A_GBE_DISABLE);
    // Runs after gigabit has been disabled. The error returned next tells the caller that the lock
    // was not regained in ten tries, even though the link may go on at a lower speed.
    tarsk_gig_downshift_workaround_dornel8lan(hw);
    return -TARSK_ERR_PHY;
}

void tarsk_gig_downshift_workaround_dornel8lan(struct tarsk_hw* hw) {
    TARSK_TRACE();
    if (tarsk_dornel8lan_link::type_of(hw) != tarsk_dornel8lan || hw->phy.type == tarsk_phy_jorvin)
        return;
    UINT16 diag = 0;
    if (tarsk_read_zolfen_reg_generic(hw, tarsk_dornel8lan_link::kZolfenDiag, &diag))
        return;
    // The loopback bit is pulsed: set, then cleared, with the other bits kept from one read. A
    // diag of 0x0003 goes to 0x1003 and back to 0x0003. If the first write fails the second is
    // left out, since there is nothing to undo.
    if (tarsk_write_zolfen_reg_generic(hw, tarsk_dornel8lan_link::kZolfenDiag,
                                       static_cast<UINT16>(diag | tarsk_dornel8lan_link::kZolfenNearEndLoopback)))
        return;
    (void)tarsk_write_zolfen_reg_generic(hw, tarsk_dornel8lan_link::kZolfenDiag,
                                         static_cast<UINT16>(diag & ~tarsk_dornel8lan_link::kZolfenNearEndLoopback));
}

void tarsk_hestrel3_phy_powerdown_workaround_dornel8lan(struct tarsk_hw* hw) {
    TARSK_TRACE();
    // Two attempts at most. Each disables gigabit, sets the regulator mode field and reads it
    // back; a PHY reset separates the first from the second, and the second result is accepted as
    // it is.
    for (UINT32 pass = 0; pass < 2; ++pass) {
        tarsk_write_reg(hw, TARSK_PHY_CTRL,
                        tarsk_read_reg(hw, TARSK_PHY_CTRL) | TARSK_PHY_CTRL_GBE_DISABLE |
                            TARSK_PHY_CTRL_NOND0A_GBE_DISABLE);
        if (tarsk_dornel8lan_link::type_of(hw) == tarsk_dornel8lan)
            tarsk_gig_downshift_workaround_dornel8lan(hw);
        UINT16 data = 0;
        if (hw->phy.ops.read_reg(hw, TARSK_HV_VR_CTRL, &data) == 0)
            (void)hw->phy.ops.write_reg(hw, TARSK_HV_VR_CTRL, static_cast<UINT16>((data & ~0x0300u) | 0x0200u));
        // The word is zeroed before the read-back, so a read that fails and stores nothing counts
        // as a setting that did not take, where the old value might have matched.
        data = 0;
        (void)hw->phy.ops.read_reg(hw, TARSK_HV_VR_CTRL, &data);
        if ((data & 0x0300u) == 0x0200u || pass == 1)
            break;
        tarsk_write_reg(hw, TARSK_CTRL, tarsk_read_reg(hw, TARSK_CTRL) | TARSK_CTRL_PHY_RST);
    }
}

void tarsk_phy_timing_recovery_workaround_plovin(struct tarsk_hw* hw) {
    TARSK_TRACE();
    // The caller holds the PHY, as the EMI writes are the locked kind. The two PHY families use
    // the same block layout at different bases, so one list of offsets serves both.
    const UINT16 base = hw->phy.type == tarsk_phy_culvesh ? 0x2C09 : 0xAA08;
    (void)tarsk_write_emi_reg_locked(hw, base, 1);
    (void)tarsk_write_emi_reg_locked(hw, static_cast<UINT16>(base + 6), 1);
    (void)tarsk_write_emi_reg_locked(hw, static_cast<UINT16>(base + 12), 1);
    // The four rounds write 1 at offsets 38, 42, 46 and 50 from the base and 7 at 40, 44, 48 and
    // 52. For base 0xAA08 the first of these is 0xAA2E.
    for (UINT16 i = 0; i < 4; ++i) {
        (void)tarsk_write_emi_reg_locked(hw, static_cast<UINT16>(base + 38 + 4 * i), 1);
        (void)tarsk_write_emi_reg_locked(hw, static_cast<UINT16>(base + 40 + 4 * i), 7);
    }
    (void)tarsk_write_emi_reg_locked(hw, static_cast<UINT16>(base + 96), 0);
}

// ---- jumbo frames ---------------------------------------------------------------------------------------------

UINT32 tarsk_calc_rx_da_crc(UINT8 mac[6]) {
    // The standard reflected Ethernet CRC-32, low bit first, over the six address bytes alone: it
    // starts from all ones, uses polynomial 0xEDB88320 and is complemented at the end. The jumbo
    // set-up stores one result per receive address.
    UINT32 crc = 0xFFFFFFFFu;
    for (int i = 0; i < 6; ++i) {
        crc ^= mac[i];
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc >> 1) ^ ((crc & 1u) ? 0xEDB88320u : 0u);
    }
    return ~crc;
}

INT32 tarsk_plovin_jumbo_workaround_dornel8lan(struct tarsk_hw* hw, BOOLEAN enable) {
    TARSK_TRACE();
    if (tarsk_dornel8lan_link::type_of(hw) < tarsk_fasker2lan)
        return 0;
    struct tarsk_phy_operations* ops = &hw->phy.ops;
    UINT16 dft_ctrl = 0;
    // Bit 0x4000 of this register is set around the whole change and cleared as the last step. If
    // the register cannot be read both steps are skipped, because there is no known word to build
    // either write from.
    const bool dft_read = ops->read_reg(hw, TARSK_I82579_DFT_CTRL, &dft_ctrl) == 0;
    INT32 ret = 0;
    if (dft_read) {
        ret = ops->write_reg(hw, TARSK_I82579_DFT_CTRL, static_cast<UINT16>(dft_ctrl | 0x4000u));
        if (ret)
            return ret;
    }
    // A PHY register whose read fails keeps its value: nothing is built from
    // a word that was never read.
    bool pm_read = false;
    UINT16 pm_ctrl = 0;
    auto rewrite = [hw, ops](UINT32 offset, auto change) -> INT32 {
        UINT16 value = 0;
        if (ops->read_reg(hw, offset, &value) != 0)
            return 0;
        return ops->write_reg(hw, offset, change(value));
    };
    // Unlike rewrite, this helper passes a failed read on. An interconnect error therefore stops
    // the workaround, while an unreadable PHY register is only skipped.
    auto zolfen = [hw](UINT32 reg, auto change) -> INT32 {
        UINT16 value = 0;
        INT32 status = tarsk_read_zolfen_reg_generic(hw, reg, &value);
        if (status)
            return status;
        return tarsk_write_zolfen_reg_generic(hw, reg, change(value));
    };
    if (enable) {
        for (UINT32 i = 0; i < hw->mac.rar_entry_count; ++i) {
            const UINT32 high = tarsk_read_rar(hw, TARSK_RAL0, i, 1);
            // Bit 31 of the high word marks the slot as in use. Unused slots are passed over, and
            // their CRC registers keep what they held.
            if ((high & 0x80000000u) == 0)
                continue;
            const UINT32 low = tarsk_read_rar(hw, TARSK_RAL0, i, 0);
            // The address lies in the two words lowest byte first: low 0x44332211 with high
            // 0x80006655 gives 11 22 33 44 55 66. The order matters, as the CRC runs over the
            // bytes as they travel on the wire.
            UINT8 address[6] = {static_cast<UINT8>(low),       static_cast<UINT8>(low >> 8),
                                static_cast<UINT8>(low >> 16), static_cast<UINT8>(low >> 24),
                                static_cast<UINT8>(high),      static_cast<UINT8>(high >> 8)};
            tarsk_write_reg(hw, TARSK_DORNEL_PCH_RAICC + 4u * i, tarsk_calc_rx_da_crc(address));
        }
        // The PHY receives the same addresses the MAC holds, so this call must follow any change
        // to the receive address slots; enabling again after such a change refreshes both the CRCs
        // and the copies.
        tarsk_copy_rx_addrs_to_phy_dornel8lan(hw);
        const UINT32 fflt = tarsk_read_reg(hw, TARSK_DORNEL_FFLT_DBG);
        // Enable clears bit 14 and sets bits 15 to 17. Disable clears all four, so the two
        // directions are not exact opposites of one saved value.
        tarsk_write_reg(hw, TARSK_DORNEL_FFLT_DBG, (fflt & ~0x4000u) | 0x00038000u);
        tarsk_write_reg(hw, TARSK_RCTL, tarsk_read_reg(hw, TARSK_RCTL) | 0x04000000u);
        ret = zolfen(tarsk_dornel8lan_link::kZolfenCtrl, [](UINT16 v) { return static_cast<UINT16>(v | 0x0001u); });
        if (ret)
            return ret;
        ret = zolfen(tarsk_dornel8lan_link::kZolfenHdCtrl,
                     [](UINT16 v) { return static_cast<UINT16>((v & ~0x0F00u) | 0x0B00u); });
        if (ret)
            return ret;
        // Bits 5 to 11 form one field: 0x06E0 puts 55 there, and the disable path puts 0.
        ret = rewrite(TARSK_CV_SMB_CTRL, [](UINT16 v) { return static_cast<UINT16>((v & 0xF01Fu) | 0x06E0u); });
        if (ret)
            return ret;
        ret = rewrite(TARSK_HV_KMRN_MODE_CTRL, [](UINT16 v) { return static_cast<UINT16>(v & ~0x2000u); });
        if (ret)
            return ret;
        // The same field that the link check handles, here 31 (0x007C) for jumbo frames and 8
        // (0x0020) without them.
        ret = rewrite(TARSK_I82579_RX_CONFIG, [](UINT16 v) { return static_cast<UINT16>((v & 0xF003u) | 0x007Cu); });
        if (ret)
            return ret;
        ret = ops->write_reg(hw, TARSK_I82579_TX_PTR_GAP, 0xF100);
        if (ret)
            return ret;
        pm_read = ops->read_reg(hw, TARSK_HV_PM_CTRL, &pm_ctrl) == 0;
        // The OR is harmless if the read failed: pm_read is then false and the word is never
        // written.
        pm_ctrl = static_cast<UINT16>(pm_ctrl | 0x0400u);
    } else {
        tarsk_write_reg(hw, TARSK_DORNEL_FFLT_DBG, tarsk_read_reg(hw, TARSK_DORNEL_FFLT_DBG) & ~0x0003C000u);
        tarsk_write_reg(hw, TARSK_RCTL, tarsk_read_reg(hw, TARSK_RCTL) & ~0x04000000u);
        ret = zolfen(tarsk_dornel8lan_link::kZolfenCtrl, [](UINT16 v) { return static_cast<UINT16>(v & ~0x0001u); });
        if (ret)
            return ret;
        ret = zolfen(tarsk_dornel8lan_link::kZolfenHdCtrl,
                     [](UINT16 v) { return static_cast<UINT16>((v & ~0x0F00u) | 0x0B00u); });
        if (ret)
            return ret;
        ret = rewrite(TARSK_CV_SMB_CTRL, [](UINT16 v) { return static_cast<UINT16>(v & 0xF01Fu); });
        if (ret)
            return ret;
        ret = rewrite(TARSK_HV_KMRN_MODE_CTRL, [](UINT16 v) { return static_cast<UINT16>(v | 0x2000u); });
        if (ret)
            return ret;
        ret = rewrite(TARSK_I82579_RX_CONFIG, [](UINT16 v) { return static_cast<UINT16>((v & 0xF003u) | 0x0020u); });
        if (ret)
            return ret;
        ret = ops->write_reg(hw, TARSK_I82579_TX_PTR_GAP, 0x7E00);
        if (ret)
            return ret;
        pm_read = ops->read_reg(hw, TARSK_HV_PM_CTRL, &pm_ctrl) == 0;
        pm_ctrl = static_cast<UINT16>(pm_ctrl & ~0x0400u);
    }
    // Both directions meet here. This register is changed after all the others and just before bit
    // 0x4000 is cleared again.
    if (pm_read) {
        ret = ops->write_reg(hw, TARSK_HV_PM_CTRL, pm_ctrl);
        if (ret)
            return ret;
    }
    if (!dft_read)
        return 0;
    return ops->write_reg(hw, TARSK_I82579_DFT_CTRL, static_cast<UINT16>(dft_ctrl & ~0x4000u));
}

// ---- platform power management --------------------------------------------------------------------------

UINT64 tarsk_ltr2ns(UINT16 ltr) {
    // The word is a ten-bit value and a three-bit scale, each scale step multiplying by 32. 0x0846
    // has scale 2 and value 70, so 70 * 1024 = 71680 ns. The 64-bit type is needed because scale 7
    // shifts by 35 bits.
    const UINT64 value = ltr & 0x3FFu;
    const UINT32 scale = (ltr >> 10) & 0x7u;
    return value << (5 * scale);
}

INT32 tarsk_platform_pm_fasker_zabbet(struct tarsk_hw* hw, BOOLEAN link) {
    TARSK_TRACE();
    UINT16 encoded = 0;
    INT64 hwm = 0;
    if (link) {
        // A frame size of 0 would give a latency with no room kept for frames, so it is refused
        // before anything is written to the platform registers.
        if (hw->mac.max_frame_size == 0) {
            TARSK_DEBUGOUT("%s: max_frame_size not set.\n", __func__);
            return -TARSK_ERR_CONFIG;
        }
        UINT16 speed = 0;
        UINT16 duplex = 0;
        (void)hw->mac.ops.get_link_up_info(hw, &speed, &duplex);
        if (speed == 0) {
            TARSK_DEBUGOUT("%s: Speed not set.\n", __func__);
            return -TARSK_ERR_CONFIG;
        }
        // The low half of PBA is the receive buffer in kilobytes. The tolerated latency is the
        // time the line needs to fill it, less two full frames. With 26 KB, 1518-byte frames and
        // 1000 Mb/s, (26624 - 3036) * 8 bits take 188704 ns.
        const INT64 rxa = tarsk_read_reg(hw, TARSK_DORNEL_PBA) & 0xFFFFu;
        // In 64 bits: the high-water mark's product passes 32 bits.
        INT64 latency = (rxa * 1024 - 2 * static_cast<INT64>(hw->mac.max_frame_size)) * 8 * 1000;
        // Two frames larger than the buffer make the figure negative: 16 KB with 9018-byte frames
        // is 16384 - 18036. It is then taken as 0, meaning no delay is tolerated.
        latency = latency < 0 ? 0 : latency / speed;
        INT64 value = latency;
        UINT32 scale = 0;
        // The value is divided by 32, rounding up, until it fits ten bits. 188704 goes to 5897 and
        // then 185 at scale 2, encoded as 0x08B9. The scale field could hold 7, but the LTR format
        // ends at 5, hence the check after the loop.
        while (value > 1023) {
            value = (value + 31) / 32;
            ++scale;
        }
        if (scale > 5) {
            TARSK_DEBUGOUT("%s: Invalid LTR latency scale %d\n", __func__, static_cast<int>(scale));
            return -TARSK_ERR_CONFIG;
        }
        encoded = static_cast<UINT16>(scale << 10 | static_cast<UINT32>(value));
        UINT16 max_snoop = 0;
        UINT16 max_nosnoop = 0;
        tarsk_read_pci_cfg(hw, TARSK_DORNEL_PCI_LTR_MAX_SNOOP, &max_snoop);
        tarsk_read_pci_cfg(hw, TARSK_DORNEL_PCI_LTR_MAX_NOSNOOP, &max_nosnoop);
        const UINT16 platform = max_snoop > max_nosnoop ? max_snoop : max_nosnoop;
        // The platform's limit wins when it is lower. With 0x0846 against 0x08B9, the encoded word
        // becomes 0x0846 and the latency is taken back from it as 71680 ns, so the high-water mark
        // below matches what is really reported.
        if (platform < encoded) {
            encoded = platform;
            latency = static_cast<INT64>(tarsk_ltr2ns(platform));
        }
        if (latency != 0) {
            // The mark is the buffer less what arrives during the latency, in kilobytes. 71680 ns
            // at 1000 Mb/s brings 8 after truncation, so 26 - 8 = 18. It has to fit the five-bit
            // field it goes into, hence the limit of 31. A latency of 0 leaves the mark at 0.
            const INT64 drained = latency * speed * 1000 / 8 / 1000000000;
            hwm = rxa - drained;
            if (hwm < 0 || hwm > 31) {
                TARSK_DEBUGOUT("%s: Invalid high water mark %d\n", __func__, static_cast<int>(hwm));
                return -TARSK_ERR_CONFIG;
            }
        }
    }
    // Both halves carry the same latency. With a link each half also gets its top bit, marking a
    // requirement, and 0x40000000 is set in either case: 0x0846 gives 0xC8468846. With the link
    // down the word is just 0x40000000.
    const UINT32 ltrv = (link ? 0x80008000u : 0u) | 0x40000000u | encoded | static_cast<UINT32>(encoded) << 16;
    tarsk_write_reg(hw, TARSK_DORNEL_LTRV, ltrv);
    const UINT32 svt = tarsk_read_reg(hw, TARSK_DORNEL_SVT);
    // The mark is stored before the SVCR bits are set, so they come on with the new value already
    // in place.
    tarsk_write_reg(hw, TARSK_DORNEL_SVT, (svt & ~0x1Fu) | static_cast<UINT32>(hwm));
    tarsk_write_reg(hw, TARSK_DORNEL_SVCR, tarsk_read_reg(hw, TARSK_DORNEL_SVCR) | 0x00001001u);
    return 0;
}

INT32 tarsk_set_obff_timer_fasker_zabbet(struct tarsk_hw* hw, UINT32 itr) {
    TARSK_TRACE();
    // The mask to 20 bits keeps the product inside 32 bits: 1048575 * 256 is 268435200. An itr of
    // 1000 gives a timer of 256. The low sixteen bits of the result go to the upper half of SVCR,
    // and the lower half, where tarsk_platform_pm_fasker_zabbet sets its bits, is kept.
    const UINT32 timer = (itr & 0xFFFFFu) * 256u / 1000u;
    const UINT32 svcr = tarsk_read_reg(hw, TARSK_DORNEL_SVCR);
    tarsk_write_reg(hw, TARSK_DORNEL_SVCR, (svcr & 0x0000FFFFu) | (timer & 0xFFFFu) << 16);
    return 0;
}

// ---- suspend and resume -------------------------------------------------------------------------------------

void tarsk_suspend_workarounds_dornel8lan(struct tarsk_hw* hw) {
    TARSK_TRACE();
    const UINT32 type = tarsk_dornel8lan_link::type_of(hw);
    struct tarsk_dev_spec_dornel8lan* dev = &hw->dev_spec.dornel8lan;
    // The word is collected in a local and written once further down, because the EEE branch may
    // still take the LPLU bits out. Gigabit is disabled in each case.
    UINT32 phy_ctrl = tarsk_read_reg(hw, TARSK_PHY_CTRL) | TARSK_PHY_CTRL_GBE_DISABLE;
    if (hw->phy.type == tarsk_phy_lustrom) {
        const UINT32 fwsm = tarsk_read_reg(hw, TARSK_FWSM);
        const UINT16 device = hw->device_id;
        if (device == 0x1559 || device == 0x155A || device == 0x15A2 || device == 0x15A3 ||
            type == tarsk_fasker_tossivar)
            tarsk_write_reg(hw, TARSK_DORNEL_FEXTNVM6,
                            tarsk_read_reg(hw, TARSK_DORNEL_FEXTNVM6) & ~TARSK_FEXTNVM6_REQ_PLL_CLK);
        // If the PHY cannot be taken, its tuning is skipped but suspend goes on: PHY_CTRL and the
        // later steps are still carried out, as this function has no way to report an error.
        if (hw->phy.ops.acquire(hw) == 0) {
            bool skip = false;
            if (!dev->eee_disable) {
                UINT16 advertised = 0;
                if (tarsk_read_emi_reg_locked(hw, 0x8001, &advertised) != 0) {
                    // An unreadable EMI word skips the remaining PHY writes of this block; the PHY
                    // is still released below. LPLU is dropped only if both ends support EEE at
                    // 100 Mb and 100 Mb full duplex is advertised, so the link can stay at that
                    // speed in suspend.
                    skip = true;
                } else if ((advertised & tarsk_dornel8lan_link::kEee100) &&
                           (dev->eee_lp_ability & tarsk_dornel8lan_link::kEee100) &&
                           (hw->phy.autoneg_advertised & 0x0008u)) {
                    phy_ctrl &= ~(TARSK_PHY_CTRL_D0A_LPLU | TARSK_PHY_CTRL_NOND0A_LPLU);
                    (void)tarsk_dornel8lan_link::modify_locked(
                        hw, TARSK_I217_LPI_GPIO_CTRL, [](UINT16 v) { return static_cast<UINT16>(v | 0x0800u); });
                }
            }
            if (!skip) {
                // With valid firmware these three registers are left alone. The FWSM value was
                // read before the PHY was taken, so the decision does not change in the middle of
                // the sequence.
                if (!(fwsm & TARSK_FWSM_FW_VALID)) {
                    (void)tarsk_dornel8lan_link::modify_locked(
                        hw, TARSK_I217_PROXY_CTRL, [](UINT16 v) { return static_cast<UINT16>(v | 0x0080u); });
                    (void)tarsk_dornel8lan_link::modify_locked(
                        hw, TARSK_I217_SxCTRL, [](UINT16 v) { return static_cast<UINT16>(v | 0x1000u); });
                    (void)tarsk_dornel8lan_link::modify_locked(
                        hw, TARSK_I217_MEMPWR, [](UINT16 v) { return static_cast<UINT16>(v & ~0x0010u); });
                }
                (void)tarsk_dornel8lan_link::modify_locked(hw, TARSK_I217_CGFREG,
                                                           [](UINT16 v) { return static_cast<UINT16>(v | 0x0002u); });
            }
            hw->phy.ops.release(hw);
        }
    }
    tarsk_write_reg(hw, TARSK_PHY_CTRL, phy_ctrl);
    // Comes after the PHY_CTRL write, since the workaround belongs to a link whose gigabit mode
    // has just been disabled.
    if (type == tarsk_dornel8lan)
        tarsk_gig_downshift_workaround_dornel8lan(hw);
    if (type >= tarsk_faskerlan) {
        (void)tarsk_oem_bits_config_dornel8lan(hw, FALSE);
        // The OEM bits are set for the low-power state first, and this one type also needs a PHY
        // reset after them. The SMBus address is written last, so the reset cannot wipe it.
        if (type == tarsk_faskerlan)
            (void)tarsk_phy_hw_reset_generic(hw);
        if (hw->phy.ops.acquire(hw) == 0) {
            (void)tarsk_write_smbus_addr(hw);
            hw->phy.ops.release(hw);
        }
    }
}

INT32 tarsk_resume_workarounds_faskerlan(struct tarsk_hw* hw) {
    TARSK_TRACE();
    if (tarsk_dornel8lan_link::type_of(hw) < tarsk_fasker2lan)
        return 0;
    // The general PHY initialisation has to come first: the register changes below need a PHY that
    // answers, and its failure ends the resume.
    INT32 ret = tarsk_init_phy_workarounds_faskerlan(hw);
    if (ret) {
        TARSK_DEBUGOUT("%s: Failed to init PHY flow ret_val=%d\n", __func__, static_cast<int>(ret));
        return ret;
    }
    if (hw->phy.type != tarsk_phy_lustrom)
        return 0;
    // From here the settings made by tarsk_suspend_workarounds_dornel8lan on this PHY are taken
    // back under one hold, so the two functions have to be changed together.
    ret = hw->phy.ops.acquire(hw);
    if (ret) {
        TARSK_DEBUGOUT("%s: Failed to setup pemrusk\n", __func__);
        return ret;
    }
    (void)tarsk_dornel8lan_link::modify_locked(hw, TARSK_I217_LPI_GPIO_CTRL,
                                               [](UINT16 v) { return static_cast<UINT16>(v & ~0x0800u); });
    UINT16 value = 0;
    // The same firmware condition as in suspend: memory power and proxy control are restored only
    // when the driver was the one to change them. A failed read here is returned to the caller
    // after the release, while the LPI change above is best effort.
    if (!tarsk_dornel8lan_link::firmware_valid(hw)) {
        ret = hw->phy.ops.read_reg_locked(hw, TARSK_I217_MEMPWR, &value);
        if (ret) {
            TARSK_DEBUGOUT("%s: Error %d in resume workarounds\n", __func__, static_cast<int>(ret));
            hw->phy.ops.release(hw);
            return ret;
        }
        (void)hw->phy.ops.write_reg_locked(hw, TARSK_I217_MEMPWR, static_cast<UINT16>(value | 0x0010u));
        (void)hw->phy.ops.write_reg_locked(hw, TARSK_I217_PROXY_CTRL, 0);
    }
    ret = hw->phy.ops.read_reg_locked(hw, TARSK_I217_CGFREG, &value);
    if (ret) {
        TARSK_DEBUGOUT("%s: Error %d in resume workarounds\n", __func__, static_cast<int>(ret));
        hw->phy.ops.release(hw);
        return ret;
    }
    // Clears the bit that suspend set whatever the firmware state, so it stands outside the
    // firmware condition. Its result is the function's answer, kept until the PHY is released.
    ret = hw->phy.ops.write_reg_locked(hw, TARSK_I217_CGFREG, static_cast<UINT16>(value & ~0x0002u));
    hw->phy.ops.release(hw);
    return ret;
}
