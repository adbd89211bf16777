// Generic MAC operations: speed and duplex, flow control and its resolution
// after link-up, copper, fibre and SerDes link checks and set-up, MDI
// setting checks and the LEDs.
#include "tarsk_defines.h"
#include "tarsk_mac.h"
#include "tarsk_osdep.h"
#include "tarsk_phy.h"

// ---- speed and duplex -------------------------------------------------------------

INT32 tarsk_get_speed_and_duplex_copper_generic(struct tarsk_hw* hw, UINT16* speed, UINT16* duplex) {
    // One STATUS read supplies both results, so speed and duplex describe the same moment. The
    // 1000 bit is tested first, and 10 Mb/s is what remains when neither speed bit is set.
    TARSK_TRACE();
    const UINT32 status = tarsk_read_reg(hw, TARSK_STATUS);
    if (status & TARSK_STATUS_SPEED_1000) {
        *speed = SPEED_1000;
        TARSK_DEBUGOUT("%s: 1000 Mbs, ", __func__);
    } else if (status & TARSK_STATUS_SPEED_100) {
        *speed = SPEED_100;
        TARSK_DEBUGOUT("%s: 100 Mbs, ", __func__);
    } else {
        *speed = SPEED_10;
        TARSK_DEBUGOUT("%s: 10 Mbs, ", __func__);
    }
    if (status & TARSK_STATUS_FD) {
        *duplex = FULL_DUPLEX;
        TARSK_DEBUGOUT("%s: Full Duplex\n", __func__);
    } else {
        *duplex = HALF_DUPLEX;
        TARSK_DEBUGOUT("%s: Half Duplex\n", __func__);
    }
    return 0;
}

// No register is read here, because this path has a single possible result. Callers must learn
// from the link checks whether the link is up.
INT32 tarsk_get_speed_and_duplex_fiber_serdes_generic(struct tarsk_hw*, UINT16* speed, UINT16* duplex) {
    TARSK_TRACE();
    *speed = SPEED_1000;
    *duplex = FULL_DUPLEX;
    return 0;
}

// ---- flow control -------------------------------------------------------------------

INT32 tarsk_set_default_fc_generic(struct tarsk_hw* hw) {
    TARSK_TRACE();
    UINT16 offset = TARSK_NVM_INIT_CONTROL2_REG;
    // Functions above 0 on this type have their own copy of the control word: function 1 reads
    // 0x40 + 0x4F = 0x8F and function 2 reads 0xCF. Function 0 stays with the common word.
    if (hw->mac.type == tarsk_pavu && hw->bus.func > 0)
        offset = static_cast<UINT16>(0x40u * hw->bus.func + 0x4Fu);
    UINT16 word = 0;
    const INT32 ret = hw->nvm.ops.read(hw, offset, 1, &word);
    // A failed read still leaves a usable request behind. The error goes up through
    // tarsk_setup_link_generic, but a later call finds full instead of the default and no longer
    // depends on the NVM.
    if (ret) {
        hw->fc.requested_mode = tarsk_fc_full;
        return ret;
    }
    // Bits 12 and 13 choose the mode. A word of 0x2000 gives 2 and so transmit pause, 0x0000 gives
    // none, and both 1 and 3 end up as full.
    switch ((word >> 12) & 3u) {
    case 0:
        hw->fc.requested_mode = tarsk_fc_none;
        break;
    case 2:
        hw->fc.requested_mode = tarsk_fc_tx_pause;
        break;
    default:
        hw->fc.requested_mode = tarsk_fc_full;
        break;
    }
    return 0;
}

INT32 tarsk_set_fc_watermarks_generic(struct tarsk_hw* hw) {
    TARSK_TRACE();
    UINT32 low = 0;
    UINT32 high = 0;
    // The thresholds matter only when we may send PAUSE frames, so in the other modes both
    // registers are written as zero. Transmit pause is tested as a bit, not compared, so a
    // combined mode containing that bit takes this path too.
    if (hw->fc.current_mode & tarsk_fc_tx_pause) {
        low = hw->fc.low_water;
        // The XON request travels in bit 31 of the low threshold register, next to the threshold
        // itself.
        if (hw->fc.send_xon)
            low |= 0x80000000u;
        high = hw->fc.high_water;
    }
    tarsk_write_reg(hw, TARSK_FCRTL, low);
    tarsk_write_reg(hw, TARSK_FCRTH, high);
    return 0;
}

// Turns current_mode into the autonegotiation word for fibre and SerDes. The three words differ
// only in bits 7 and 8, and all of them have TARSK_TXCW_ANE set.
INT32 tarsk_commit_fc_settings_generic(struct tarsk_hw* hw) {
    TARSK_TRACE();
    UINT32 txcw;
    switch (hw->fc.current_mode) {
    case tarsk_fc_none:
        txcw = 0x80000020u;
        break;
    // Receive-only and full share one word, so the partner cannot tell them apart. Where
    // resolve_pause runs, its test of requested_mode separates them again.
    case tarsk_fc_rx_pause:
    case tarsk_fc_full:
        txcw = 0x800001A0u;
        break;
    case tarsk_fc_tx_pause:
        txcw = 0x80000120u;
        break;
    // An unknown mode returns before the write, so the register and the cached copy keep their
    // old, matching values.
    default:
        TARSK_DEBUGOUT("%s: Flow control param set incorrectly\n", __func__);
        return -TARSK_ERR_CONFIG;
    }
    tarsk_write_reg(hw, TARSK_TXCW, txcw);
    // The cached copy must stay equal to what was advertised. force_serdes_link writes it without
    // the enable bit, and the link checks write it back whole to resume autonegotiation.
    hw->mac.txcw = txcw;
    return 0;
}

INT32 tarsk_force_mac_fc_generic(struct tarsk_hw* hw) {
    TARSK_TRACE();
    UINT32 ctrl = tarsk_read_reg(hw, TARSK_CTRL);
    TARSK_DEBUGOUT("%s: hw->fc.current_mode = %u\n", __func__, static_cast<unsigned>(hw->fc.current_mode));
    // Both enables are cleared first, so that going from full to a narrower mode really drops the
    // direction no longer wanted. The other CTRL bits pass through unchanged.
    ctrl &= ~(TARSK_CTRL_RFCE | TARSK_CTRL_TFCE);
    switch (hw->fc.current_mode) {
    case tarsk_fc_none:
        break;
    case tarsk_fc_rx_pause:
        ctrl |= TARSK_CTRL_RFCE;
        break;
    case tarsk_fc_tx_pause:
        ctrl |= TARSK_CTRL_TFCE;
        break;
    case tarsk_fc_full:
        ctrl |= TARSK_CTRL_RFCE | TARSK_CTRL_TFCE;
        break;
    // Returning here skips the write, so CTRL keeps the setting it had.
    default:
        TARSK_DEBUGOUT("%s: Flow control param set incorrectly\n", __func__);
        return -TARSK_ERR_CONFIG;
    }
    tarsk_write_reg(hw, TARSK_CTRL, ctrl);
    return 0;
}

INT32 tarsk_setup_link_generic(struct tarsk_hw* hw) {
    TARSK_TRACE();
    // The hook is optional. A nonzero answer ends the set-up with 0, so success from this function
    // does not prove that anything was programmed.
    if (hw->phy.ops.check_reset_block != nullptr && hw->phy.ops.check_reset_block(hw) != 0)
        return 0;
    // The NVM is consulted only while the request is still the default. The lookup overwrites
    // requested_mode, so an explicit choice or an earlier lookup is kept on later calls.
    if (hw->fc.requested_mode == tarsk_fc_default) {
        const INT32 ret = tarsk_set_default_fc_generic(hw);
        if (ret)
            return ret;
    }
    // Negotiation later changes current_mode alone. requested_mode keeps the original wish, which
    // resolve_pause needs each time the link comes up.
    hw->fc.current_mode = hw->fc.requested_mode;
    TARSK_DEBUGOUT("%s: After fix-ups FlowControl is now = %x\n", __func__, hw->fc.current_mode);
    // This operation must be installed, as it is called without a null test. It comes after
    // current_mode is set because tarsk_commit_fc_settings_generic, used by the fibre and SerDes
    // set-up, advertises that mode.
    const INT32 ret = hw->mac.ops.setup_physical_interface(hw);
    if (ret)
        return ret;
    TARSK_DEBUGOUT("%s: Initializing the Flow Control address, type and timer regs\n", __func__);
    // 0x8808 is the EtherType of MAC control frames. Read lowest byte first, FCAL and then FCAH
    // spell the multicast address that IEEE 802.3 reserves for PAUSE frames.
    tarsk_write_reg(hw, TARSK_FCT, 0x8808u);
    tarsk_write_reg(hw, TARSK_FCAH, 0x0100u);
    tarsk_write_reg(hw, TARSK_FCAL, 0x00C28001u);
    tarsk_write_reg(hw, TARSK_FCTTV, hw->fc.pause_time);
    return tarsk_set_fc_watermarks_generic(hw);
}

namespace {

// Pause resolution from our advertisement and the partner's ability, each
// given as its symmetric and asymmetric pause bits.
enum tarsk_fc_mode resolve_pause(struct tarsk_hw* hw, bool local_sym, bool local_asym, bool partner_sym,
                                 bool partner_asym, const char* name) {
    // A symmetric match allows both directions, yet full is returned only if full was requested. A
    // receive-only request advertises the same bits as full, so it is narrowed here to what was
    // asked for.
    if (local_sym && partner_sym) {
        if (hw->fc.requested_mode == tarsk_fc_full) {
            TARSK_DEBUGOUT("%s: Flow Control = FULL.\n", name);
            return tarsk_fc_full;
        }
        TARSK_DEBUGOUT("%s: Flow Control = Rx PAUSE frames only.\n", name);
        return tarsk_fc_rx_pause;
    }
    // We offer only the asymmetric bit and the partner offers both: we may send PAUSE frames and
    // the partner obeys them.
    if (!local_sym && local_asym && partner_sym && partner_asym) {
        TARSK_DEBUGOUT("%s: Flow Control = Tx PAUSE frames only.\n", name);
        return tarsk_fc_tx_pause;
    }
    // The mirror case: we offer both bits and the partner only the asymmetric one, so the partner
    // sends and we obey.
    if (local_sym && local_asym && !partner_sym && partner_asym) {
        TARSK_DEBUGOUT("%s: Flow Control = Rx PAUSE frames only.\n", name);
        return tarsk_fc_rx_pause;
    }
    // Every other combination ends here, for example symmetric only on our side against asymmetric
    // only on the partner's.
    TARSK_DEBUGOUT("%s: Flow Control = NONE.\n", name);
    return tarsk_fc_none;
}

} // namespace

// Brings the MAC's pause enables in line with the link that has just come up. Copper and internal
// SerDes with autonegotiation resolve current_mode from both sides' advertisements. Without a
// finished negotiation the mode stays as it was and 0 is returned.
INT32 tarsk_config_fc_after_link_up_generic(struct tarsk_hw* hw) {
    TARSK_TRACE();
    struct tarsk_mac_info* mac = &hw->mac;
    const enum tarsk_media_type media = hw->phy.media_type;
    INT32 ret = 0;
    // Applies current_mode before any resolution. For fibre and SerDes this covers the forced
    // link, where there is no partner ability to consult. For copper with autonegotiation on, the
    // mode is applied again below once it has been resolved.
    if ((!mac->autoneg_failed && media == tarsk_media_type_copper) ||
        (mac->autoneg_failed && (media == tarsk_media_type_fiber || media == tarsk_media_type_internal_serdes))) {
        ret = tarsk_force_mac_fc_generic(hw);
        if (ret) {
            TARSK_DEBUGOUT("%s: Error forcing flow control settings\n", __func__);
            return ret;
        }
    }
    if (media == tarsk_media_type_copper && mac->autoneg) {
        UINT16 status = 0;
        // The status register is read twice and the first value is dropped, because MII status has
        // latching bits that may still report an earlier event.
        ret = hw->phy.ops.read_reg(hw, PHY_STATUS, &status);
        if (ret)
            return ret;
        ret = hw->phy.ops.read_reg(hw, PHY_STATUS, &status);
        if (ret)
            return ret;
        // Not an error: the partner's ability is not valid yet, so current_mode must not be
        // derived from it.
        if ((status & MII_SR_AUTONEG_COMPLETE) == 0) {
            TARSK_DEBUGOUT("%s: Copper PHY and Auto Neg has not completed.\n", __func__);
            return 0;
        }
        UINT16 adv = 0;
        UINT16 lp = 0;
        ret = hw->phy.ops.read_reg(hw, PHY_AUTONEG_ADV, &adv);
        if (ret)
            return ret;
        ret = hw->phy.ops.read_reg(hw, PHY_LP_ABILITY, &lp);
        if (ret)
            return ret;
        hw->fc.current_mode = resolve_pause(hw, adv & NWAY_AR_PAUSE, adv & NWAY_AR_ASM_DIR, lp & NWAY_LPAR_PAUSE,
                                            lp & NWAY_LPAR_ASM_DIR, __func__);
        UINT16 speed = 0;
        UINT16 duplex = 0;
        ret = mac->ops.get_link_up_info(hw, &speed, &duplex);
        if (ret) {
            TARSK_DEBUGOUT("%s: Error getting link speed and duplex\n", __func__);
            return ret;
        }
        // PAUSE frames are defined for full duplex only, so a half duplex link overrides whatever
        // was resolved.
        if (duplex == HALF_DUPLEX)
            hw->fc.current_mode = tarsk_fc_none;
        // Has to follow both the resolution and the duplex override, since it copies current_mode
        // into CTRL.
        ret = tarsk_force_mac_fc_generic(hw);
        if (ret) {
            TARSK_DEBUGOUT("%s: Error forcing flow control settings\n", __func__);
            return ret;
        }
        return 0;
    }
    if (media == tarsk_media_type_internal_serdes && mac->autoneg) {
        const UINT32 pcs_status = tarsk_read_reg(hw, TARSK_PCS_LSTAT);
        // Bit 16 plays the part that the autonegotiation-complete bit plays for copper: until it
        // is set, the ability register is not used.
        if ((pcs_status & 0x10000u) == 0) {
            TARSK_DEBUGOUT("%s: PCS Auto Neg has not completed.\n", __func__);
            return 0;
        }
        const UINT32 adv = tarsk_read_reg(hw, TARSK_PCS_ANADV);
        const UINT32 lp = tarsk_read_reg(hw, TARSK_PCS_LPAB);
        // Bit 7 is the symmetric and bit 8 the asymmetric pause bit in both registers. With adv
        // 0x100 and lp 0x180, the result is transmit pause.
        hw->fc.current_mode = resolve_pause(hw, adv & 0x80u, adv & 0x100u, lp & 0x80u, lp & 0x100u, __func__);
        const UINT32 lctl = tarsk_read_reg(hw, TARSK_PCS_LCTL);
        tarsk_write_reg(hw, TARSK_PCS_LCTL, lctl | 0x80u);
        ret = tarsk_force_mac_fc_generic(hw);
        if (ret) {
            TARSK_DEBUGOUT("%s: Error forcing flow control settings\n", __func__);
            return ret;
        }
    }
    return 0;
}

// ---- link checks ------------------------------------------------------------------------

#define TARSK_RXCW_IV 0x08000000u
#define TARSK_RXCW_C 0x20000000u
#define TARSK_RXCW_SYNCH 0x40000000u
// This bit of TXCW also serves as state: the SerDes check reads it back to learn whether the link
// is being negotiated or forced.
#define TARSK_TXCW_ANE 0x80000000u

namespace {

// Gives up on autonegotiation with the partner and forces the link up.
INT32 force_serdes_link(struct tarsk_hw* hw, UINT32 ctrl, const char* name) {
    // The enable bit is removed only from the value written. mac.txcw keeps it, so that a link
    // check can restore negotiation later.
    tarsk_write_reg(hw, TARSK_TXCW, hw->mac.txcw & ~TARSK_TXCW_ANE);
    tarsk_write_reg(hw, TARSK_CTRL, ctrl | TARSK_CTRL_FD | TARSK_CTRL_SLU);
    // Both callers arrive with autoneg_failed set, which makes this call apply the current flow
    // control mode to a fibre or SerDes link directly instead of waiting for a negotiation.
    const INT32 ret = tarsk_config_fc_after_link_up_generic(hw);
    if (ret)
        TARSK_DEBUGOUT("%s: Error configuring flow control\n", name);
    return ret;
}

} // namespace

// Moves between negotiating and forcing, and records the outcome in mac->serdes_has_link. The
// return value reports errors only, so 0 may also mean link down. The first part picks or judges
// the mode, the second judges the link while negotiation is enabled.
INT32 tarsk_check_for_serdes_link_generic(struct tarsk_hw* hw) {
    TARSK_TRACE();
    struct tarsk_mac_info* mac = &hw->mac;
    const UINT32 ctrl = tarsk_read_reg(hw, TARSK_CTRL);
    const UINT32 status = tarsk_read_reg(hw, TARSK_STATUS);
    UINT32 rxcw = tarsk_read_reg(hw, TARSK_RXCW);
    const bool c = (rxcw & TARSK_RXCW_C) != 0;

    if ((status & TARSK_STATUS_LU) == 0 && !c) {
        // The first miss is only noted, which gives negotiation until the next call to finish. A
        // caller that sets autoneg_failed beforehand, as the poll function does, gets the forced
        // link at once.
        if (!mac->autoneg_failed) {
            mac->autoneg_failed = TRUE;
            return 0;
        }
        TARSK_DEBUGOUT("%s: NOT Rx'ing /C/, disable AutoNeg and force link.\n", __func__);
        const INT32 ret = force_serdes_link(hw, ctrl, __func__);
        if (ret)
            return ret;
    } else if ((ctrl & TARSK_CTRL_SLU) && c) {
        TARSK_DEBUGOUT("%s: Rx'ing /C/, enable AutoNeg and stop forcing link.\n", __func__);
        // The partner is sending configuration words again, so the full cached word goes back and
        // the forced link is released. The TRUE stored here is provisional, because the test
        // further down looks at the link afresh.
        tarsk_write_reg(hw, TARSK_TXCW, mac->txcw);
        tarsk_write_reg(hw, TARSK_CTRL, ctrl & ~TARSK_CTRL_SLU);
        mac->serdes_has_link = TRUE;
    } else if ((tarsk_read_reg(hw, TARSK_TXCW) & TARSK_TXCW_ANE) == 0) {
        // Reached while the link is already forced. RXCW is sampled again after a short wait, so
        // the verdict does not rest on the value read at entry.
        HuxDelayMicroseconds(10);
        rxcw = tarsk_read_reg(hw, TARSK_RXCW);
        if (rxcw & TARSK_RXCW_SYNCH) {
            // Synchronised but with invalid codewords, serdes_has_link keeps its previous value.
            if ((rxcw & TARSK_RXCW_IV) == 0) {
                mac->serdes_has_link = TRUE;
                TARSK_DEBUGOUT("%s: SERDES: Link up - forced.\n", __func__);
            }
        } else {
            mac->serdes_has_link = FALSE;
            TARSK_DEBUGOUT("%s: SERDES: Link down - force failed.\n", __func__);
        }
    }
    // TXCW is read anew because the branches above may just have changed it. After a switch to
    // forcing, this block is skipped and the forced link is judged on the next call.
    if (tarsk_read_reg(hw, TARSK_TXCW) & TARSK_TXCW_ANE) {
        // Three conditions must hold for link up: the link-up bit, synchronisation and no invalid
        // codewords. Failing any one of them stores FALSE.
        if (tarsk_read_reg(hw, TARSK_STATUS) & TARSK_STATUS_LU) {
            HuxDelayMicroseconds(10);
            rxcw = tarsk_read_reg(hw, TARSK_RXCW);
            if ((rxcw & TARSK_RXCW_SYNCH) == 0) {
                mac->serdes_has_link = FALSE;
                TARSK_DEBUGOUT("%s: SERDES: Link down - no sync.\n", __func__);
            } else if (rxcw & TARSK_RXCW_IV) {
                mac->serdes_has_link = FALSE;
                TARSK_DEBUGOUT("%s: SERDES: Link down - invalid codewords detected in autoneg.\n", __func__);
            } else {
                mac->serdes_has_link = TRUE;
                TARSK_DEBUGOUT("%s: SERDES: Link up - autoneg completed successfully.\n", __func__);
            }
        } else {
            mac->serdes_has_link = FALSE;
            TARSK_DEBUGOUT("%s: SERDES: Link down - autoneg failed\n", __func__);
        }
    }
    return 0;
}

INT32 tarsk_check_for_fiber_link_generic(struct tarsk_hw* hw) {
    TARSK_TRACE();
    struct tarsk_mac_info* mac = &hw->mac;
    const UINT32 ctrl = tarsk_read_reg(hw, TARSK_CTRL);
    const UINT32 status = tarsk_read_reg(hw, TARSK_STATUS);
    const UINT32 rxcw = tarsk_read_reg(hw, TARSK_RXCW);
    const bool c = (rxcw & TARSK_RXCW_C) != 0;
    // Unlike the SerDes check, forcing also requires SWDPIN1, which the set-up function treats as
    // signal present. With no light there is nothing to force, and the function leaves the state
    // alone.
    if ((ctrl & TARSK_CTRL_SWDPIN1) && (status & TARSK_STATUS_LU) == 0 && !c) {
        // As in the SerDes check, one failed round is allowed before the link is forced.
        if (!mac->autoneg_failed) {
            mac->autoneg_failed = TRUE;
            return 0;
        }
        TARSK_DEBUGOUT("%s: NOT Rx'ing /C/, disable AutoNeg and force link.\n", __func__);
        return force_serdes_link(hw, ctrl, __func__);
    }
    if ((ctrl & TARSK_CTRL_SLU) && c) {
        TARSK_DEBUGOUT("%s: Rx'ing /C/, enable AutoNeg and stop forcing link.\n", __func__);
        tarsk_write_reg(hw, TARSK_TXCW, mac->txcw);
        tarsk_write_reg(hw, TARSK_CTRL, ctrl & ~TARSK_CTRL_SLU);
        mac->serdes_has_link = TRUE;
    }
    return 0;
}

INT32 tarsk_check_for_copper_link_generic(struct tarsk_hw* hw) {
    TARSK_TRACE();
    struct tarsk_mac_info* mac = &hw->mac;
    // get_link_status means a link change is still to be looked into. Once it is cleared, calls
    // return without touching the PHY.
    if (!mac->get_link_status)
        return 0;
    BOOLEAN link = FALSE;
    INT32 ret = tarsk_phy_has_link_generic(hw, 1, 0, &link);
    if (ret)
        return ret;
    // With no link the flag stays set, so the next call looks again.
    if (!link)
        return 0;
    mac->get_link_status = FALSE;
    (void)tarsk_check_downshift_generic(hw);
    // With autonegotiation off, the call ends with an error code although the link is up and the
    // flag is already cleared. Collision distance and flow control are left as they are.
    if (!mac->autoneg)
        return -TARSK_ERR_CONFIG;
    mac->ops.config_collision_dist(hw);
    ret = tarsk_config_fc_after_link_up_generic(hw);
    if (ret)
        TARSK_DEBUGOUT("%s: Error configuring flow control\n", __func__);
    return ret;
}

INT32 tarsk_setup_fiber_serdes_link_generic(struct tarsk_hw* hw) {
    TARSK_TRACE();
    const UINT32 ctrl = tarsk_read_reg(hw, TARSK_CTRL);
    hw->mac.ops.config_collision_dist(hw);
    // The word to advertise must be in TXCW before the link reset bit is cleared below, as
    // negotiation starts from it.
    const INT32 ret = tarsk_commit_fc_settings_generic(hw);
    if (ret)
        return ret;
    TARSK_DEBUGOUT("%s: Auto-negotiation enabled\n", __func__);
    tarsk_write_reg(hw, TARSK_CTRL, ctrl & ~TARSK_CTRL_LRST);
    // The flush pushes the write out to the device, so that the delay is counted from the moment
    // it takes effect.
    tarsk_write_flush(hw);
    HuxDelayMilliseconds(1);
    // Fibre without a signal returns 0 straight away and saves the long poll. The link is then
    // left for a later check. SerDes has no such pin test and goes on to poll.
    if (hw->phy.media_type == tarsk_media_type_fiber && (tarsk_read_reg(hw, TARSK_CTRL) & TARSK_CTRL_SWDPIN1) == 0) {
        TARSK_DEBUGOUT("%s: No signal detected\n", __func__);
        return 0;
    }
    return tarsk_poll_fiber_serdes_link_generic(hw);
}

INT32 tarsk_poll_fiber_serdes_link_generic(struct tarsk_hw* hw) {
    TARSK_TRACE();
    struct tarsk_mac_info* mac = &hw->mac;
    // 50 rounds of 10 ms give negotiation about 500 ms.
    for (int i = 0; i < 50; ++i) {
        HuxDelayMilliseconds(10);
        if (tarsk_read_reg(hw, TARSK_STATUS) & TARSK_STATUS_LU) {
            mac->autoneg_failed = FALSE;
            TARSK_DEBUGOUT("%s: Valid Link Found\n", __func__);
            return 0;
        }
    }
    TARSK_DEBUGOUT("%s: Never got a valid link from auto-neg!!!\n", __func__);
    // Set before the check, so that the generic fibre and SerDes checks force the link in this
    // very call instead of only noting a first miss.
    mac->autoneg_failed = TRUE;
    const INT32 ret = mac->ops.check_for_link(hw);
    // A check without an error clears the flag again. A zero result here means the check ran, not
    // that the link is up.
    if (ret)
        TARSK_DEBUGOUT("%s: Error while checking for link\n", __func__);
    else
        mac->autoneg_failed = FALSE;
    return ret;
}

INT32 tarsk_validate_mdi_setting_generic(struct tarsk_hw* hw) {
    TARSK_TRACE();
    // With autonegotiation off, 0 and 3 are refused. Storing 1 means that a repeated call with the
    // corrected setting passes.
    if (!hw->mac.autoneg && (hw->phy.mdix == 0 || hw->phy.mdix == 3)) {
        TARSK_DEBUGOUT("%s: Invalid MDI setting detected\n", __func__);
        hw->phy.mdix = 1;
        return -TARSK_ERR_CONFIG;
    }
    return 0;
}

// Accepts every setting, for parts where the generic restriction does not apply.
INT32 tarsk_validate_mdi_setting_crossover_generic(struct tarsk_hw*) {
    TARSK_TRACE();
    return 0;
}

// ---- LEDs --------------------------------------------------------------------------------

#define TARSK_LEDCTL_MODE_LED_ON 0x0Eu
// LEDCTL has one byte per LED: the mode is in the low four bits, invert is bit 6 and blink is bit
// 7. The LED0 masks serve the other LEDs when shifted by 8 per LED.
#define TARSK_LEDCTL_MODE_LED_OFF 0x0Fu
#define TARSK_LEDCTL_LED0_IVRT 0x40u
#define TARSK_LEDCTL_LED0_BLINK 0x80u

INT32 tarsk_valid_led_default_generic(struct tarsk_hw* hw, UINT16* data) {
    TARSK_TRACE();
    const INT32 ret = hw->nvm.ops.read(hw, TARSK_NVM_ID_LED_SETTINGS, 1, data);
    // A failed read, a zero word and an erased word all fall back to the default, so the caller
    // gets a usable value and a result of 0.
    if (ret || *data == 0x0000 || *data == 0xFFFF)
        *data = TARSK_ID_LED_DEFAULT;
    return 0;
}

// Expands the NVM word, four bits per LED, into two ready register values: ledctl_mode1, used by
// set-up and LED off, and ledctl_mode2, used by LED on and blinking.
INT32 tarsk_id_led_init_generic(struct tarsk_hw* hw) {
    TARSK_TRACE();
    struct tarsk_mac_info* mac = &hw->mac;
    UINT16 data = 0;
    const INT32 ret = hw->nvm.ops.valid_led_default(hw, &data);
    if (ret)
        return ret;
    // All three values start from the live register, so an LED whose nibble selects no change
    // keeps its present byte.
    const UINT32 ledctl = tarsk_read_reg(hw, TARSK_LEDCTL);
    mac->ledctl_default = ledctl;
    mac->ledctl_mode1 = ledctl;
    mac->ledctl_mode2 = ledctl;
    for (UINT32 i = 0; i < 4; ++i) {
        const UINT32 nibble = (data >> (4 * i)) & 0xFu;
        const UINT32 shift = 8 * i;
        const UINT32 lane = 0xFFu << shift;
        // Nibbles 4 to 9 form a three by three table: the group of three fixes mode1, and the
        // place within the group fixes mode2. With data 0x0080, LED 1 has nibble 8, so byte 1
        // becomes 0x0F in mode1 and 0x0E in mode2.
        if (nibble >= 4 && nibble <= 6)
            mac->ledctl_mode1 = (mac->ledctl_mode1 & ~lane) | (TARSK_LEDCTL_MODE_LED_ON << shift);
        else if (nibble >= 7 && nibble <= 9)
            mac->ledctl_mode1 = (mac->ledctl_mode1 & ~lane) | (TARSK_LEDCTL_MODE_LED_OFF << shift);
        // Nibbles 2 and 3 change mode2 alone. Replacing the whole byte also clears its invert and
        // blink bits.
        if (nibble == 2 || nibble == 5 || nibble == 8)
            mac->ledctl_mode2 = (mac->ledctl_mode2 & ~lane) | (TARSK_LEDCTL_MODE_LED_ON << shift);
        else if (nibble == 3 || nibble == 6 || nibble == 9)
            mac->ledctl_mode2 = (mac->ledctl_mode2 & ~lane) | (TARSK_LEDCTL_MODE_LED_OFF << shift);
    }
    return 0;
}

INT32 tarsk_setup_led_generic(struct tarsk_hw* hw) {
    TARSK_TRACE();
    // A family with its own set-up operation must not fall into this one, so the call is refused
    // unless this function is the installed one.
    if (hw->mac.ops.setup_led != tarsk_setup_led_generic)
        return -TARSK_ERR_CONFIG;
    if (hw->phy.media_type == tarsk_media_type_fiber) {
        // Fibre saves the live register now for the later clean-up. Copper relies on the value
        // that tarsk_id_led_init_generic stored.
        const UINT32 ledctl = tarsk_read_reg(hw, TARSK_LEDCTL);
        hw->mac.ledctl_default = ledctl;
        // Only the fields of LED 0 change; the other three bytes are written back as read.
        tarsk_write_reg(hw, TARSK_LEDCTL,
                        (ledctl & ~(0x0Fu | TARSK_LEDCTL_LED0_IVRT | TARSK_LEDCTL_LED0_BLINK)) |
                            TARSK_LEDCTL_MODE_LED_OFF);
    } else if (hw->phy.media_type == tarsk_media_type_copper) {
        tarsk_write_reg(hw, TARSK_LEDCTL, hw->mac.ledctl_mode1);
    }
    return 0;
}

INT32 tarsk_cleanup_led_generic(struct tarsk_hw* hw) {
    TARSK_TRACE();
    // Undoes set-up, blinking and copper on or off, provided that ledctl_default was filled
    // beforehand.
    tarsk_write_reg(hw, TARSK_LEDCTL, hw->mac.ledctl_default);
    return 0;
}

INT32 tarsk_blink_led_generic(struct tarsk_hw* hw) {
    TARSK_TRACE();
    UINT32 ledctl_blink;
    if (hw->phy.media_type == tarsk_media_type_fiber) {
        // Fibre writes the whole register as 0x8E, which leaves the bytes of the other LEDs zero.
        ledctl_blink = TARSK_LEDCTL_LED0_BLINK | TARSK_LEDCTL_MODE_LED_ON;
    } else {
        ledctl_blink = hw->mac.ledctl_mode2;
        // Only LEDs that mode2 would light are made to blink; the others keep their mode2 byte.
        for (UINT32 i = 0; i < 4; ++i) {
            const UINT32 shift = 8 * i;
            const UINT32 lane = (ledctl_blink >> shift) & 0xFFu;
            const UINT32 default_lane = (hw->mac.ledctl_default >> shift) & 0xFFu;
            // An LED that is inverted by default lights up in the off mode, so the mode to look
            // for is swapped. With a default byte of 0x47, a mode2 byte of 0x0F counts as lit.
            const UINT32 on_mode =
                (default_lane & TARSK_LEDCTL_LED0_IVRT) ? TARSK_LEDCTL_MODE_LED_OFF : TARSK_LEDCTL_MODE_LED_ON;
            if ((lane & 0x0Fu) == on_mode) {
                // Bits 4 to 6 are kept, blink is added and the mode becomes on: 0x0E turns into
                // 0x8E.
                const UINT32 blinking = (lane & 0x70u) | TARSK_LEDCTL_LED0_BLINK | TARSK_LEDCTL_MODE_LED_ON;
                ledctl_blink = (ledctl_blink & ~(0xFFu << shift)) | (blinking << shift);
            }
        }
    }
    tarsk_write_reg(hw, TARSK_LEDCTL, ledctl_blink);
    return 0;
}

INT32 tarsk_led_on_generic(struct tarsk_hw* hw) {
    TARSK_TRACE();
    if (hw->phy.media_type == tarsk_media_type_fiber) {
        UINT32 ctrl = tarsk_read_reg(hw, TARSK_CTRL);
        // The fibre LED hangs on software pin 0 and is active low: the pin is made an output and
        // driven to 0. Other media types besides copper change nothing and still return 0.
        ctrl &= ~TARSK_CTRL_SWDPIN0;
        ctrl |= TARSK_CTRL_SWDPIO0;
        tarsk_write_reg(hw, TARSK_CTRL, ctrl);
    } else if (hw->phy.media_type == tarsk_media_type_copper) {
        tarsk_write_reg(hw, TARSK_LEDCTL, hw->mac.ledctl_mode2);
    }
    return 0;
}

INT32 tarsk_led_off_generic(struct tarsk_hw* hw) {
    TARSK_TRACE();
    if (hw->phy.media_type == tarsk_media_type_fiber) {
        UINT32 ctrl = tarsk_read_reg(hw, TARSK_CTRL);
        // Same pin as in LED on, driven high to switch the light off.
        ctrl |= TARSK_CTRL_SWDPIN0 | TARSK_CTRL_SWDPIO0;
        tarsk_write_reg(hw, TARSK_CTRL, ctrl);
    } else if (hw->phy.media_type == tarsk_media_type_copper) {
        tarsk_write_reg(hw, TARSK_LEDCTL, hw->mac.ledctl_mode1);
    }
    return 0;
}
