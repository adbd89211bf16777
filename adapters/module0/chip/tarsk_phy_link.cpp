// Generic copper PHY procedures: autonegotiation, forced speed and duplex,
// link polling, per-kind copper set-up, master/slave, PHY information,
// polarity, cable length, downshift, D3 low-power link-up, resets, power and
// the fixed scripts.
#include "tarsk_defines.h"
#include "tarsk_mac.h"
#include "tarsk_osdep.h"
#include "tarsk_phy.h"

#define TARSK_CABLE_LENGTH_UNDEFINED 0xFFu

// Seven bounds make six ranges: index i spans entry i to entry i + 1, so readers must stop at
// index 5. Index 2 gives 80 to 110, index 4 the single value 140, and index 5 gives 140 to 255.
const std::array<UINT16, 7> tarsk_m88_cable_length_table = {0, 50, 80, 110, 140, 140, 255};

// Indexed by the top seven bits of an AGC register, which reach 127 while the table ends at 112;
// the reader refuses what lies beyond. Lengths do not rise steadily with the index: entry 15 is
// 21, entry 16 is 0 again.
const std::array<UINT16, 113> tarsk_hestrel_2_cable_length_table = {
    0,  0,  0,  0,   0,   0,   0,   0,   3,   5,   8,   11,  13,  16,  18,  21,  //
    0,  0,  0,  3,   6,   10,  13,  16,  19,  23,  26,  29,  32,  35,  38,  41,  //
    6,  10, 14, 18,  22,  26,  30,  33,  37,  41,  44,  48,  51,  54,  58,  61,  //
    21, 26, 31, 35,  40,  44,  49,  53,  57,  61,  65,  68,  72,  75,  79,  82,  //
    40, 45, 51, 56,  61,  66,  70,  75,  79,  83,  87,  91,  94,  98,  101, 104, //
    60, 66, 72, 77,  82,  87,  92,  96,  100, 104, 108, 111, 114, 117, 119, 121, //
    83, 89, 95, 100, 105, 109, 113, 116, 119, 122, 124, 104, 109, 114, 118, 121, //
    124};

namespace {

// PHY register read-modify-write through the table's slots; errors end it.
INT32 phy_rmw(struct tarsk_hw* hw, UINT32 reg, UINT16 clear, UINT16 set) {
    UINT16 data = 0;
    INT32 ret = hw->phy.ops.read_reg(hw, reg, &data);
    if (ret)
        return ret;
    // Clearing comes before setting, so a bit named in both masks ends up set, and bits in neither
    // keep their value. With 0x1234 read, clear 0x00F0 and set 0x0040, the value written is
    // 0x1244.
    data = static_cast<UINT16>((data & ~clear) | set);
    return hw->phy.ops.write_reg(hw, reg, data);
}

// The later M88 PHYs, which have their own set-up and cable-length read.
bool is_m88_gen2(UINT32 id) {
    // The same six identifiers are the cases of tarsk_get_cable_length_m88_gen2, so an addition
    // belongs in both places. tarsk_phy_force_speed_duplex_m88 uses this test to keep these PHYs
    // out of its DSP reset and its closing register writes.
    return id == 0x01410C00 || id == 0x01410C90 || id == 0x01410DC0 || id == 0x01410DD0 || id == 0x01410DF0 ||
           id == 0x01410EA0;
}

// Long waits go to the millisecond delay and lose their remainder: 100000 becomes 100 ms, 1500
// becomes 1 ms. Anything under 1000 is passed on as microseconds, including 0.
void wait_interval(UINT32 usec_interval) {
    if (usec_interval >= 1000)
        HuxDelayMilliseconds(usec_interval / 1000);
    else
        HuxDelayMicroseconds(usec_interval);
}

} // namespace

// ---- autonegotiation -------------------------------------------------------------------

INT32 tarsk_phy_setup_autoneg(struct tarsk_hw* hw) {
    TARSK_TRACE();
    struct tarsk_phy_info* phy = &hw->phy;
    // The narrowed value is stored back, so a speed outside autoneg_mask is gone for later calls
    // too. The registers are edited in local copies and written at the end, so an error before
    // that leaves the PHY as it was.
    phy->autoneg_advertised &= phy->autoneg_mask;
    UINT16 adv = 0;
    UINT16 ctrl_1000 = 0;
    INT32 ret = phy->ops.read_reg(hw, PHY_AUTONEG_ADV, &adv);
    if (ret)
        return ret;
    // Without gigabit in the mask this register is left alone: ctrl_1000 stays a local zero, and
    // the same test guards its write below.
    if (phy->autoneg_mask & ADVERTISE_1000_FULL) {
        ret = phy->ops.read_reg(hw, PHY_1000T_CTRL, &ctrl_1000);
        if (ret)
            return ret;
    }
    // The speed bits go before the wanted ones are added, as the register may still hold a wider
    // advertisement from earlier. Bits outside these four, such as the selector field, survive.
    adv &= static_cast<UINT16>(
        ~(NWAY_AR_100TX_FD_CAPS | NWAY_AR_100TX_HD_CAPS | NWAY_AR_10T_FD_CAPS | NWAY_AR_10T_HD_CAPS));
    ctrl_1000 &= static_cast<UINT16>(~(CR_1000T_HD_CAPS | CR_1000T_FD_CAPS));
    TARSK_DEBUGOUT("%s: autoneg_advertised %x\n", __func__, phy->autoneg_advertised);
    if (phy->autoneg_advertised & ADVERTISE_10_HALF) {
        TARSK_DEBUGOUT("%s: Advertise 10mb Half duplex\n", __func__);
        adv |= NWAY_AR_10T_HD_CAPS;
    }
    if (phy->autoneg_advertised & ADVERTISE_10_FULL) {
        TARSK_DEBUGOUT("%s: Advertise 10mb Full duplex\n", __func__);
        adv |= NWAY_AR_10T_FD_CAPS;
    }
    if (phy->autoneg_advertised & ADVERTISE_100_HALF) {
        TARSK_DEBUGOUT("%s: Advertise 100mb Half duplex\n", __func__);
        adv |= NWAY_AR_100TX_HD_CAPS;
    }
    if (phy->autoneg_advertised & ADVERTISE_100_FULL) {
        TARSK_DEBUGOUT("%s: Advertise 100mb Full duplex\n", __func__);
        adv |= NWAY_AR_100TX_FD_CAPS;
    }
    if (phy->autoneg_advertised & ADVERTISE_1000_HALF)
        TARSK_DEBUGOUT("%s: Advertise 1000mb Half duplex request denied!\n", __func__);
    if (phy->autoneg_advertised & ADVERTISE_1000_FULL) {
        TARSK_DEBUGOUT("%s: Advertise 1000mb Full duplex\n", __func__);
        ctrl_1000 |= CR_1000T_FD_CAPS;
    }
    switch (hw->fc.current_mode) {
    case tarsk_fc_none:
        adv &= static_cast<UINT16>(~(NWAY_AR_ASM_DIR | NWAY_AR_PAUSE));
        break;
    // Receive-only pause shares the full setting: the two pause bits have no code that offers
    // receive pause without also offering symmetric pause. Transmit-only has its own code, ASM_DIR
    // without PAUSE.
    case tarsk_fc_rx_pause:
    case tarsk_fc_full:
        adv |= NWAY_AR_ASM_DIR | NWAY_AR_PAUSE;
        break;
    case tarsk_fc_tx_pause:
        adv |= NWAY_AR_ASM_DIR;
        adv &= static_cast<UINT16>(~NWAY_AR_PAUSE);
        break;
    default:
        TARSK_DEBUGOUT("%s: Flow control param set incorrectly\n", __func__);
        return -TARSK_ERR_CONFIG;
    }
    ret = phy->ops.write_reg(hw, PHY_AUTONEG_ADV, adv);
    if (ret)
        return ret;
    TARSK_DEBUGOUT("%s: Auto-Neg Advertising %x\n", __func__, adv);
    if (phy->autoneg_mask & ADVERTISE_1000_FULL)
        ret = phy->ops.write_reg(hw, PHY_1000T_CTRL, ctrl_1000);
    return ret;
}

INT32 tarsk_wait_autoneg(struct tarsk_hw* hw) {
    TARSK_TRACE();
    if (hw->phy.ops.read_reg == nullptr)
        return 0;
    INT32 ret = 0;
    // At most 45 rounds of 100 ms, about 4.5 seconds. Each round reads the status twice and judges
    // the second value, since the register has latched bits that a first read may return stale. A
    // failure of either read ends the wait.
    for (int i = 0; i < 45; ++i) {
        UINT16 status = 0;
        ret = hw->phy.ops.read_reg(hw, PHY_STATUS, &status);
        if (ret)
            break;
        ret = hw->phy.ops.read_reg(hw, PHY_STATUS, &status);
        if (ret || (status & MII_SR_AUTONEG_COMPLETE))
            break;
        HuxDelayMilliseconds(100);
    }
    // Not completing in time is not an error here.
    return ret;
}

INT32 tarsk_copper_link_autoneg(struct tarsk_hw* hw) {
    TARSK_TRACE();
    struct tarsk_phy_info* phy = &hw->phy;
    // The mask is applied here as well as in tarsk_phy_setup_autoneg because the test for an empty
    // set needs the narrowed value. With nothing left in common, the PHY advertises its whole mask
    // rather than no speed at all.
    phy->autoneg_advertised &= phy->autoneg_mask;
    if (phy->autoneg_advertised == 0)
        phy->autoneg_advertised = phy->autoneg_mask;
    TARSK_DEBUGOUT("%s: Reconfiguring auto-neg advertisement params\n", __func__);
    INT32 ret = tarsk_phy_setup_autoneg(hw);
    if (ret) {
        TARSK_DEBUGOUT("%s: Error Setting up Auto-Negotiation\n", __func__);
        return ret;
    }
    TARSK_DEBUGOUT("%s: Restarting Auto-Neg\n", __func__);
    // The restart follows the register set-up, since the exchange it starts sends what the
    // advertisement registers hold at that time. A clear mask of 0 leaves the other control bits
    // as read.
    ret = phy_rmw(hw, PHY_CONTROL, 0, MII_CR_AUTO_NEG_EN | MII_CR_RESTART_AUTO_NEG);
    if (ret)
        return ret;
    if (phy->autoneg_wait_to_complete) {
        ret = tarsk_wait_autoneg(hw);
        if (ret) {
            TARSK_DEBUGOUT("%s: Error while waiting for autoneg to complete\n", __func__);
            return ret;
        }
    }
    hw->mac.get_link_status = TRUE;
    return 0;
}

INT32 tarsk_phy_has_link_generic(struct tarsk_hw* hw, UINT32 iterations, UINT32 usec_interval, BOOLEAN* success) {
    TARSK_TRACE();
    if (hw->phy.ops.read_reg == nullptr)
        return 0;
    INT32 ret = 0;
    UINT32 i = 0;
    for (; i < iterations; ++i) {
        // The link bit latches low after a loss, so the first read may return an old event and the
        // second gives the present state. A failed first read is followed by a pause and a second
        // chance; only the second result is kept, and an error there stops the poll.
        UINT16 status = 0;
        ret = hw->phy.ops.read_reg(hw, PHY_STATUS, &status);
        if (ret)
            wait_interval(usec_interval);
        ret = hw->phy.ops.read_reg(hw, PHY_STATUS, &status);
        if (ret || (status & MII_SR_LINK_STATUS))
            break;
        // Reached only while the link is down. If it stays down, i runs up to iterations and
        // success becomes FALSE with a return of 0; 20 rounds of 100000 microseconds take about
        // two seconds.
        wait_interval(usec_interval);
    }
    *success = i < iterations ? TRUE : FALSE;
    return ret;
}

INT32 tarsk_setup_copper_link_generic(struct tarsk_hw* hw) {
    TARSK_TRACE();
    INT32 ret;
    if (hw->mac.autoneg) {
        ret = tarsk_copper_link_autoneg(hw);
        if (ret)
            return ret;
    } else {
        TARSK_DEBUGOUT("%s: Forcing Speed and Duplex\n", __func__);
        ret = hw->phy.ops.force_speed_duplex(hw);
        if (ret) {
            TARSK_DEBUGOUT("%s: Error Forcing Speed and Duplex\n", __func__);
            return ret;
        }
    }
    BOOLEAN link = FALSE;
    // A short look, ten rounds 10 microseconds apart. A link still coming up counts as down here
    // and ends in a return of 0, without collision distance or flow control being configured.
    ret = tarsk_phy_has_link_generic(hw, 10, 10, &link);
    if (ret)
        return ret;
    if (link) {
        TARSK_DEBUGOUT("%s: Valid link established!!!\n", __func__);
        hw->mac.ops.config_collision_dist(hw);
        return tarsk_config_fc_after_link_up_generic(hw);
    }
    TARSK_DEBUGOUT("%s: Unable to establish link!!!\n", __func__);
    return 0;
}

// ---- forced speed and duplex ---------------------------------------------------------------

void tarsk_phy_force_speed_duplex_setup(struct tarsk_hw* hw, UINT16* phy_ctrl) {
    TARSK_TRACE();
    struct tarsk_mac_info* mac = &hw->mac;
    // Pause is agreed through autonegotiation, which forcing turns off, so the current mode
    // becomes none and stays so after the call.
    hw->fc.current_mode = tarsk_fc_none;
    UINT32 ctrl = tarsk_read_reg(hw, TARSK_CTRL);
    ctrl |= TARSK_CTRL_FRCSPD | TARSK_CTRL_FRCDPX;
    // The old speed field must go first: the 100 Mb/s branch below only sets its bits, and
    // leftover ones would change the speed selected.
    ctrl &= ~(TARSK_CTRL_SPD_SEL | TARSK_CTRL_ASDE);
    *phy_ctrl &= static_cast<UINT16>(~MII_CR_AUTO_NEG_EN);
    // MAC and PHY are given the same duplex and speed in step, as they must agree for the link to
    // work. For ADVERTISE_100_FULL this test fails, so both full-duplex bits are set, and the 100
    // Mb/s bits follow on both sides.
    if (mac->forced_speed_duplex & (ADVERTISE_10_HALF | ADVERTISE_100_HALF)) {
        ctrl &= ~TARSK_CTRL_FD;
        *phy_ctrl &= static_cast<UINT16>(~MII_CR_FULL_DUPLEX);
        TARSK_DEBUGOUT("%s: Half Duplex\n", __func__);
    } else {
        ctrl |= TARSK_CTRL_FD;
        *phy_ctrl |= MII_CR_FULL_DUPLEX;
        TARSK_DEBUGOUT("%s: Full Duplex\n", __func__);
    }
    if (mac->forced_speed_duplex & (ADVERTISE_100_HALF | ADVERTISE_100_FULL)) {
        ctrl |= TARSK_CTRL_SPD_100;
        *phy_ctrl |= MII_CR_SPEED_100;
        *phy_ctrl &= static_cast<UINT16>(~MII_CR_SPEED_1000);
        TARSK_DEBUGOUT("%s: Forcing 100mb\n", __func__);
    } else {
        // A value with neither 100 Mb/s bit ends up here, so 10 Mb/s is also the result for a mode
        // this routine has no branch for.
        ctrl &= ~TARSK_CTRL_SPD_SEL;
        *phy_ctrl &= static_cast<UINT16>(~(MII_CR_SPEED_1000 | MII_CR_SPEED_100));
        TARSK_DEBUGOUT("%s: Forcing 10mb\n", __func__);
    }
    mac->ops.config_collision_dist(hw);
    tarsk_write_reg(hw, TARSK_CTRL, ctrl);
}

namespace {

// Reads PHY control, applies the common forcing step and writes it back.
INT32 force_common(struct tarsk_hw* hw) {
    UINT16 phy_ctrl = 0;
    // The read comes first so that a PHY which does not answer leaves the MAC untouched. Once it
    // succeeds, the helper writes the MAC's control register before PHY_CONTROL is written back.
    INT32 ret = hw->phy.ops.read_reg(hw, PHY_CONTROL, &phy_ctrl);
    if (ret)
        return ret;
    tarsk_phy_force_speed_duplex_setup(hw, &phy_ctrl);
    return hw->phy.ops.write_reg(hw, PHY_CONTROL, phy_ctrl);
}

// The optional wait for the forced link, common to the hestrel, jorvin and
// abrosk kinds.
INT32 wait_forced_link(struct tarsk_hw* hw, const char* waiting, const char* name) {
    if (!hw->phy.autoneg_wait_to_complete)
        return 0;
    TARSK_DEBUGOUT(waiting, name);
    BOOLEAN link = FALSE;
    // A first poll without link is logged, then a second one allows about two more seconds, four
    // in all. With the link already up, the second poll ends in its first round. The closing
    // return carries read errors only, so a forced link that stays down still gives 0.
    INT32 ret = tarsk_phy_has_link_generic(hw, 20, 100000, &link);
    if (ret)
        return ret;
    if (!link)
        TARSK_DEBUGOUT("%s: Link taking longer than expected.\n", name);
    return tarsk_phy_has_link_generic(hw, 20, 100000, &link);
}

} // namespace

INT32 tarsk_phy_force_speed_duplex_hestrel(struct tarsk_hw* hw) {
    TARSK_TRACE();
    INT32 ret = force_common(hw);
    if (ret)
        return ret;
    UINT16 data = 0;
    ret = hw->phy.ops.read_reg(hw, 18, &data);
    if (ret)
        return ret;
    // Bits 0x3000 are the crossover bits that tarsk_copper_link_setup_hestrel writes; with both
    // clear the PHY has that routine's mdix 1 setting rather than its default 0x1000.
    data &= static_cast<UINT16>(~0x3000u);
    ret = hw->phy.ops.write_reg(hw, 18, data);
    if (ret)
        return ret;
    TARSK_DEBUGOUT("%s: HESTREL PSCR: %X\n", __func__, data);
    HuxDelayMicroseconds(1);
    return wait_forced_link(hw, "%s: Waiting for forced speed/duplex link on HESTREL phy.\n", __func__);
}

INT32 tarsk_phy_force_speed_duplex_jorvin(struct tarsk_hw* hw) {
    TARSK_TRACE();
    INT32 ret = force_common(hw);
    if (ret)
        return ret;
    UINT16 data = 0;
    ret = hw->phy.ops.read_reg(hw, 0x1C, &data);
    if (ret)
        return ret;
    // Bits outside 0x00C0 stay as read, among them 0x0020, which phy_info_jorvin takes from this
    // same register as the MDI-X state.
    data &= static_cast<UINT16>(~0x00C0u);
    ret = hw->phy.ops.write_reg(hw, 0x1C, data);
    if (ret)
        return ret;
    TARSK_DEBUGOUT("%s: JORVIN PMC: %X\n", __func__, data);
    HuxDelayMicroseconds(1);
    return wait_forced_link(hw, "%s: Waiting for forced speed/duplex link on JORVIN phy.\n", __func__);
}

INT32 tarsk_phy_force_speed_duplex_abrosk(struct tarsk_hw* hw) {
    TARSK_TRACE();
    const INT32 ret = force_common(hw);
    if (ret)
        return ret;
    HuxDelayMicroseconds(1);
    return wait_forced_link(hw, "%s: Waiting for forced speed/duplex link on abrosk phy\n", __func__);
}

INT32 tarsk_phy_force_speed_duplex_m88(struct tarsk_hw* hw) {
    TARSK_TRACE();
    struct tarsk_phy_info* phy = &hw->phy;
    INT32 ret;
    if (phy->type != tarsk_phy_jornak) {
        UINT16 data = 0;
        ret = phy->ops.read_reg(hw, 16, &data);
        if (ret)
            return ret;
        // Clears the whole crossover field, which is the value m88_crossover gives for mdix 1. The
        // jornak type skips this step.
        data &= static_cast<UINT16>(~0x0060u);
        ret = phy->ops.write_reg(hw, 16, data);
        if (ret)
            return ret;
        TARSK_DEBUGOUT("%s: M88E1000 PSCR: %X\n", __func__, data);
    }
    ret = force_common(hw);
    if (ret)
        return ret;
    // The commit must follow the writes to register 16 and PHY_CONTROL, since on these PHYs it is
    // what puts them into effect.
    ret = phy->ops.commit(hw);
    if (ret)
        return ret;
    const bool old_m88 = phy->type == tarsk_phy_m88 && !is_m88_gen2(phy->id);
    if (phy->autoneg_wait_to_complete) {
        TARSK_DEBUGOUT("%s: Waiting for forced speed/duplex link on M88 phy.\n", __func__);
        BOOLEAN link = FALSE;
        ret = tarsk_phy_has_link_generic(hw, 20, 100000, &link);
        if (ret)
            return ret;
        if (!link) {
            if (old_m88) {
                // Reset the DSP and try once more.
                ret = phy->ops.write_reg(hw, 29, 0x001D);
                if (ret)
                    return ret;
                // Register 29 was set just before because it selects what the DSP reset reaches
                // through register 30. The poll after this branch then allows about two more
                // seconds.
                ret = tarsk_phy_reset_dsp_generic(hw);
                if (ret)
                    return ret;
            } else {
                TARSK_DEBUGOUT("%s: Link taking longer than expected.\n", __func__);
            }
        }
        ret = tarsk_phy_has_link_generic(hw, 20, 100000, &link);
        if (ret)
            return ret;
    }
    if (old_m88) {
        // tarsk_copper_link_setup_m88 also sets these bits, 0x0070 in register 20 and 0x0800 in
        // register 16. They are set once more here because a commit that resets the PHY can drop
        // them; this happens whether or not the link came up.
        ret = phy_rmw(hw, 20, 0, 0x0070);
        if (ret)
            return ret;
        ret = phy_rmw(hw, 16, 0, 0x0800);
    }
    return ret;
}

// ---- copper set-up -----------------------------------------------------------------------------

namespace {

// Gives the value for the two-bit field 0x0060, which the callers clear first. Mode 3 differs
// between PHYs, so the caller supplies it: the gen2 set-up passes 0x0060 for identifier
// 0x01410C90, making it equal to the default, and 0x0040 otherwise.
UINT16 m88_crossover(UINT8 mdix, UINT16 automatic_1000t) {
    switch (mdix) {
    case 1:
        return 0x0000;
    case 2:
        return 0x0020;
    case 3:
        return automatic_1000t;
    default:
        return 0x0060;
    }
}

INT32 commit_phy(struct tarsk_hw* hw, const char* name) {
    const INT32 ret = hw->phy.ops.commit(hw);
    if (ret)
        TARSK_DEBUGOUT("%s: Error committing the PHY changes\n", name);
    return ret;
}

} // namespace

INT32 tarsk_copper_link_setup_m88(struct tarsk_hw* hw) {
    TARSK_TRACE();
    struct tarsk_phy_info* phy = &hw->phy;
    if (phy->reset_disable)
        return 0;
    UINT16 data = 0;
    INT32 ret = phy->ops.read_reg(hw, 16, &data);
    if (ret)
        return ret;
    if (phy->type != tarsk_phy_kovrant)
        data |= 0x0800;
    data = static_cast<UINT16>((data & ~0x0060u) | m88_crossover(phy->mdix, 0x0040));
    data &= static_cast<UINT16>(~0x0002u);
    if (phy->disable_polarity_correction)
        data |= 0x0002;
    if (phy->type == tarsk_phy_kovrant) {
        // Two stages for this identifier: the new settings are committed with 0x0800 clear, then
        // the bit is added, written and committed with the rest below. data keeps its value
        // because the masking is done in the argument.
        if (phy->id == 0x01410CB1) {
            ret = phy->ops.write_reg(hw, 16, static_cast<UINT16>(data & ~0x0800u));
            if (ret)
                return ret;
            ret = commit_phy(hw, __func__);
            if (ret)
                return ret;
        }
        data |= 0x0800;
    }
    ret = phy->ops.write_reg(hw, 16, data);
    if (ret)
        return ret;
    if (phy->type == tarsk_phy_m88 && phy->revision < 4 && phy->id != 0x01410CB1) {
        ret = phy->ops.read_reg(hw, 20, &data);
        if (ret)
            return ret;
        data |= 0x0070;
        // With 0x0C10 read, adding 0x0070 makes 0x0C70. Revision 2 of 0x01410CC0 then clears
        // 0x0E00 and sets 0x0800, giving 0x0870; the others clear 0x0F00 and set 0x0100, giving
        // 0x0170.
        if (phy->id == 0x01410CC0 && phy->revision == 2)
            data = static_cast<UINT16>((data & ~0x0E00u) | 0x0800u);
        else
            data = static_cast<UINT16>((data & ~0x0F00u) | 0x0100u);
        ret = phy->ops.write_reg(hw, 20, data);
        if (ret)
            return ret;
    }
    if (phy->type == tarsk_phy_kovrant && phy->id == 0x01410CB1) {
        // Register 29 picks what the following write to register 30 reaches, so the pair must not
        // be split or reordered.
        ret = phy->ops.write_reg(hw, 29, 0x0003);
        if (ret)
            return ret;
        ret = phy->ops.write_reg(hw, 30, 0x0000);
        if (ret)
            return ret;
    }
    ret = commit_phy(hw, __func__);
    if (ret)
        return ret;
    // This change follows the last commit, so a reset inside that commit cannot undo it.
    if (phy->type == tarsk_phy_bentrovy)
        return phy_rmw(hw, 20, 0x001C, 0x0020);
    return 0;
}

INT32 tarsk_copper_link_setup_m88_gen2(struct tarsk_hw* hw) {
    TARSK_TRACE();
    struct tarsk_phy_info* phy = &hw->phy;
    if (phy->reset_disable)
        return 0;
    UINT16 data = 0;
    INT32 ret = phy->ops.read_reg(hw, 16, &data);
    if (ret)
        return ret;
    data = static_cast<UINT16>((data & ~0x0060u) | m88_crossover(phy->mdix, phy->id == 0x01410C90 ? 0x0060 : 0x0040));
    data &= static_cast<UINT16>(~0x0002u);
    if (phy->disable_polarity_correction)
        data |= 0x0002;
    // This identifier is committed once with 0x0800 off before the common value below turns the
    // bit on.
    if (phy->id == 0x01410EA0) {
        ret = phy->ops.write_reg(hw, 16, static_cast<UINT16>(data & ~0x0800u));
        if (ret)
            return ret;
        ret = commit_phy(hw, __func__);
        if (ret)
            return ret;
    }
    // 0x5800 is 0x5000 in the field 0x7000 plus the bit 0x0800. With data at 0x2068, the field is
    // emptied to leave 0x0068, and 0x5868 is written.
    data = static_cast<UINT16>((data & ~0x7000u) | 0x5800u);
    ret = phy->ops.write_reg(hw, 16, data);
    if (ret)
        return ret;
    ret = commit_phy(hw, __func__);
    if (ret)
        return ret;
    return tarsk_set_master_slave_mode(hw);
}

INT32 tarsk_copper_link_setup_hestrel(struct tarsk_hw* hw) {
    TARSK_TRACE();
    struct tarsk_phy_info* phy = &hw->phy;
    if (phy->reset_disable)
        return 0;
    // The reset comes first because it could wipe the settings made below; the PHY is then given
    // 100 ms before it is accessed again.
    INT32 ret = phy->ops.reset(hw);
    if (ret) {
        TARSK_DEBUGOUT("%s: Error resetting the PHY.\n", __func__);
        return ret;
    }
    HuxDelayMilliseconds(100);
    // Low-power link-up is turned off before the link is configured. The D3 slot is called
    // unchecked, so it must be filled for the plain hestrel type, while the D0 slot is optional.
    if (phy->type == tarsk_phy_hestrel) {
        ret = phy->ops.set_d3_lplu_state(hw, FALSE);
        if (ret) {
            TARSK_DEBUGOUT("%s: Error Disabling LPLU D3\n", __func__);
            return ret;
        }
    }
    if (phy->ops.set_d0_lplu_state != nullptr) {
        ret = phy->ops.set_d0_lplu_state(hw, FALSE);
        if (ret) {
            TARSK_DEBUGOUT("%s: Error Disabling LPLU D0\n", __func__);
            return ret;
        }
    }
    UINT16 data = 0;
    ret = phy->ops.read_reg(hw, 18, &data);
    if (ret)
        return ret;
    // 0x1000 comes back only in the default case, where 0x2000 keeps the value read. Modes 1 and 2
    // leave it clear and choose by 0x2000 alone.
    data &= static_cast<UINT16>(~0x1000u);
    switch (phy->mdix) {
    case 1:
        data &= static_cast<UINT16>(~0x2000u);
        break;
    case 2:
        data |= 0x2000;
        break;
    default:
        data |= 0x1000;
        break;
    }
    ret = phy->ops.write_reg(hw, 18, data);
    if (ret)
        return ret;
    if (!hw->mac.autoneg)
        return 0;
    // With gigabit as the sole advertised mode there is no lower speed to fall back to, so 0x0080
    // goes off, the bit tarsk_set_d3_lplu_state_generic handles as smart speed. Clearing the
    // manual master/slave enable makes the next routine record the original type as automatic.
    if (phy->autoneg_advertised == ADVERTISE_1000_FULL) {
        ret = phy_rmw(hw, 16, 0x0080, 0);
        if (ret)
            return ret;
        ret = phy_rmw(hw, PHY_1000T_CTRL, CR_1000T_MS_ENABLE, 0);
        if (ret)
            return ret;
    }
    return tarsk_set_master_slave_mode(hw);
}

INT32 tarsk_copper_link_setup_abrosk(struct tarsk_hw* hw) {
    TARSK_TRACE();
    struct tarsk_phy_info* phy = &hw->phy;
    if (phy->reset_disable)
        return 0;
    INT32 ret;
    if (phy->type == tarsk_phy_dravenic) {
        ret = phy->ops.reset(hw);
        if (ret) {
            TARSK_DEBUGOUT("%s: Error resetting the PHY.\n", __func__);
            return ret;
        }
    }
    UINT16 data = 0;
    ret = phy->ops.read_reg(hw, 22, &data);
    if (ret)
        return ret;
    // The culvesh and lustrom types keep bit 0x8000 as read, while the two bits of 0x0C00 are set
    // whatever the type.
    if (phy->type != tarsk_phy_culvesh && phy->type != tarsk_phy_lustrom)
        data |= 0x8000;
    data |= 0x0C00;
    ret = phy->ops.write_reg(hw, 22, data);
    if (ret)
        return ret;
    ret = phy->ops.read_reg(hw, 18, &data);
    if (ret)
        return ret;
    // The field is emptied first, so mode 1 needs no bits of its own and a setting from earlier
    // cannot mix with the new one.
    data &= static_cast<UINT16>(~0x0600u);
    switch (phy->mdix) {
    case 1:
        break;
    case 2:
        data |= 0x0200;
        break;
    default:
        data |= 0x0400;
        break;
    }
    ret = phy->ops.write_reg(hw, 18, data);
    if (ret)
        return ret;
    return tarsk_set_master_slave_mode(hw);
}

INT32 tarsk_set_master_slave_mode(struct tarsk_hw* hw) {
    TARSK_TRACE();
    struct tarsk_phy_info* phy = &hw->phy;
    UINT16 data = 0;
    INT32 ret = phy->ops.read_reg(hw, PHY_1000T_CTRL, &data);
    if (ret)
        return ret;
    // The type found in the register is recorded before the switch below alters data, or the
    // earlier setting would be lost. The value bit counts only while the enable bit is set.
    if (data & CR_1000T_MS_ENABLE)
        phy->original_ms_type = (data & CR_1000T_MS_VALUE) ? tarsk_ms_force_master : tarsk_ms_force_slave;
    else
        phy->original_ms_type = tarsk_ms_auto;
    switch (phy->ms_type) {
    case tarsk_ms_force_master:
        data |= CR_1000T_MS_ENABLE | CR_1000T_MS_VALUE;
        break;
    case tarsk_ms_force_slave:
        data |= CR_1000T_MS_ENABLE;
        data &= static_cast<UINT16>(~CR_1000T_MS_VALUE);
        break;
    case tarsk_ms_auto:
        data &= static_cast<UINT16>(~CR_1000T_MS_ENABLE);
        break;
    // An unknown ms_type writes the register back as read, so the present setting stays.
    default:
        break;
    }
    return phy->ops.write_reg(hw, PHY_1000T_CTRL, data);
}

// ---- polarity and PHY information ------------------------------------------------------------

namespace {

INT32 polarity_from(struct tarsk_hw* hw, UINT32 reg, UINT16 bit) {
    UINT16 data = 0;
    // The bit argument may be a mask of several bits: one of them set is enough for reversed. On a
    // failed read the stored polarity keeps its old value.
    const INT32 ret = hw->phy.ops.read_reg(hw, reg, &data);
    if (ret == 0)
        hw->phy.cable_polarity = (data & bit) ? tarsk_rev_polarity_reversed : tarsk_rev_polarity_normal;
    return ret;
}

// The 1000 Mb/s part of the information routines: cable length and the
// receiver status, or "undefined" below 1000 Mb/s.
INT32 gigabit_info(struct tarsk_hw* hw, bool at_1000) {
    struct tarsk_phy_info* phy = &hw->phy;
    // Below gigabit the three fields get explicit undefined marks so that values from an earlier
    // gigabit link do not linger; min_cable_length and max_cable_length are not touched.
    if (!at_1000) {
        phy->cable_length = TARSK_CABLE_LENGTH_UNDEFINED;
        phy->local_rx = tarsk_1000t_rx_status_undefined;
        phy->remote_rx = tarsk_1000t_rx_status_undefined;
        return 0;
    }
    INT32 ret = phy->ops.get_cable_length(hw);
    if (ret)
        return ret;
    UINT16 data = 0;
    ret = phy->ops.read_reg(hw, PHY_1000T_STATUS, &data);
    if (ret)
        return ret;
    phy->local_rx = (data & SR_1000T_LOCAL_RX_STATUS) ? tarsk_1000t_rx_status_ok : tarsk_1000t_rx_status_not_ok;
    phy->remote_rx = (data & SR_1000T_REMOTE_RX_STATUS) ? tarsk_1000t_rx_status_ok : tarsk_1000t_rx_status_not_ok;
    return 0;
}

INT32 require_link(struct tarsk_hw* hw, const char* name) {
    BOOLEAN link = FALSE;
    const INT32 ret = tarsk_phy_has_link_generic(hw, 1, 0, &link);
    if (ret)
        return ret;
    if (!link) {
        TARSK_DEBUGOUT("%s: Phy info is only valid if link is up\n", name);
        return -TARSK_ERR_CONFIG;
    }
    return 0;
}

} // namespace

INT32 tarsk_check_polarity_m88(struct tarsk_hw* hw) {
    TARSK_TRACE();
    return polarity_from(hw, 17, 0x0002);
}

INT32 tarsk_check_polarity_hestrel(struct tarsk_hw* hw) {
    TARSK_TRACE();
    UINT16 data = 0;
    INT32 ret = hw->phy.ops.read_reg(hw, 17, &data);
    if (ret)
        return ret;
    // Both bits of 0xC000 set is what phy_info_hestrel counts as gigabit. The polarity then comes
    // from register 0x00B4, where a single one of the four bits in 0x0078 means reversed; at lower
    // speeds bit 0x0002 of the value already read decides.
    if ((data & 0xC000u) == 0xC000u)
        return polarity_from(hw, 0x00B4, 0x0078);
    hw->phy.cable_polarity = (data & 0x0002) ? tarsk_rev_polarity_reversed : tarsk_rev_polarity_normal;
    return 0;
}

INT32 tarsk_check_polarity_jorvin(struct tarsk_hw* hw) {
    TARSK_TRACE();
    // polarity_correction selects the register, so it must be current before this call;
    // jorvin_polarity sets it to TRUE just before coming here.
    if (hw->phy.polarity_correction)
        return polarity_from(hw, 0x10, 0x0100);
    return polarity_from(hw, 0x11, 0x0020);
}

INT32 tarsk_check_polarity_abrosk(struct tarsk_hw* hw) {
    TARSK_TRACE();
    return polarity_from(hw, 26, 0x0400);
}

namespace {

// What one PHY kind's information read does: whether it serves copper
// only, how it learns polarity correction (the bit of a register, always
// on, or left to the kind's own polarity step), the polarity step, and the
// MDI-X bit and gigabit-status field of one register.
struct phy_info_row {
    const char* name;
    bool copper_only;
    INT32 correction_reg; // -1: correction always on; -2: the polarity step decides
    UINT16 correction_bit;
    INT32 (*polarity)(struct tarsk_hw*);
    UINT32 mdix_reg;
    UINT16 mdix_bit;
    UINT16 speed_mask; // 0: no gigabit status in the register
    // Gigabit is recognised when the masked bits equal this value exactly, so a partial match
    // counts as a lower speed: 0xC000 under the M88 row, which wants 0x8000, is not gigabit.
    UINT16 speed_value;
};

// The jorvin PHY reports polarity itself unless its correction is off.
INT32 jorvin_polarity(struct tarsk_hw* hw) {
    struct tarsk_phy_info* phy = &hw->phy;
    UINT16 data = 0;
    const INT32 ret = phy->ops.read_reg(hw, 0x11, &data);
    if (ret)
        return ret;
    // With 0x0010 clear, correction is on and the check reads register 0x10. Otherwise bit 0x0020
    // of the value already read gives the polarity, without another access.
    if ((data & 0x0010) == 0) {
        phy->polarity_correction = TRUE;
        return tarsk_check_polarity_jorvin(hw);
    }
    phy->cable_polarity = (data & 0x0020) ? tarsk_rev_polarity_reversed : tarsk_rev_polarity_normal;
    return 0;
}

constexpr phy_info_row phy_info_m88 = {
    "tarsk_get_phy_info_m88", true, 16, 0x0002, tarsk_check_polarity_m88, 17, 0x0040, 0xC000, 0x8000};
constexpr phy_info_row phy_info_hestrel = {
    "tarsk_get_phy_info_hestrel", false, -1, 0, tarsk_check_polarity_hestrel, 17, 0x0800, 0xC000, 0xC000};
constexpr phy_info_row phy_info_abrosk = {
    "tarsk_get_phy_info_abrosk", false, -1, 0, tarsk_check_polarity_abrosk, 26, 0x0800, 0x0300, 0x0200};
constexpr phy_info_row phy_info_jorvin = {
    "tarsk_get_phy_info_jorvin", false, -2, 0, jorvin_polarity, 0x1C, 0x0020, 0, 0};

INT32 phy_info(struct tarsk_hw* hw, const phy_info_row& row) {
    struct tarsk_phy_info* phy = &hw->phy;
    if (row.copper_only && phy->media_type != tarsk_media_type_copper) {
        TARSK_DEBUGOUT("%s: Phy info is only valid for copper media\n", row.name);
        return -TARSK_ERR_CONFIG;
    }
    // Nothing is stored before the media and link checks pass. After that the fields are updated
    // one by one, so an error half way leaves new and old values side by side.
    INT32 ret = require_link(hw, row.name);
    if (ret)
        return ret;
    UINT16 data = 0;
    if (row.correction_reg >= 0) {
        ret = phy->ops.read_reg(hw, static_cast<UINT32>(row.correction_reg), &data);
        if (ret)
            return ret;
        phy->polarity_correction = (data & row.correction_bit) ? TRUE : FALSE;
    } else if (row.correction_reg == -1) {
        phy->polarity_correction = TRUE;
    }
    ret = row.polarity(hw);
    if (ret)
        return ret;
    ret = phy->ops.read_reg(hw, row.mdix_reg, &data);
    if (ret)
        return ret;
    phy->is_mdix = (data & row.mdix_bit) ? TRUE : FALSE;
    // MDI-X and speed come from one read. For the M88 row, 0x8C40 sets is_mdix, and its bits under
    // 0xC000 equal 0x8000, so the gigabit part runs. The test for a mask of 0 is needed because 0
    // == 0 would otherwise count as gigabit for jorvin.
    return gigabit_info(hw, row.speed_mask != 0 && (data & row.speed_mask) == row.speed_value);
}

} // namespace

INT32 tarsk_get_phy_info_m88(struct tarsk_hw* hw) {
    TARSK_TRACE();
    return phy_info(hw, phy_info_m88);
}

INT32 tarsk_get_phy_info_hestrel(struct tarsk_hw* hw) {
    TARSK_TRACE();
    return phy_info(hw, phy_info_hestrel);
}

INT32 tarsk_get_phy_info_abrosk(struct tarsk_hw* hw) {
    TARSK_TRACE();
    return phy_info(hw, phy_info_abrosk);
}

INT32 tarsk_get_phy_info_jorvin(struct tarsk_hw* hw) {
    TARSK_TRACE();
    return phy_info(hw, phy_info_jorvin);
}

// ---- cable length
// -----------------------------------------------------------------------------------

INT32 tarsk_get_cable_length_m88(struct tarsk_hw* hw) {
    TARSK_TRACE();
    struct tarsk_phy_info* phy = &hw->phy;
    UINT16 data = 0;
    const INT32 ret = phy->ops.read_reg(hw, 17, &data);
    if (ret)
        return ret;
    // Three bits give 0 to 7, but entry index + 1 is read as well, so 6 and 7 are refused. 0x0100
    // gives index 2, thus 80 to 110 metres with 95 as the middle.
    const UINT32 index = (data & 0x0380u) >> 7;
    if (index > 5)
        return -TARSK_ERR_PHY;
    phy->min_cable_length = tarsk_m88_cable_length_table[index];
    phy->max_cable_length = tarsk_m88_cable_length_table[index + 1];
    phy->cable_length = static_cast<UINT16>((phy->min_cable_length + phy->max_cable_length) / 2);
    return 0;
}

namespace {

// Bit 0x0400 of unit means that the length is in metres already; without it the value counts
// centimetres and is rounded down, 1250 becoming 12.
UINT16 length_in_metres(UINT16 length, UINT16 unit) {
    return (unit & 0x0400) ? length : static_cast<UINT16>(length / 100);
}

} // namespace

INT32 tarsk_get_cable_length_m88_gen2(struct tarsk_hw* hw) {
    TARSK_TRACE();
    struct tarsk_phy_info* phy = &hw->phy;
    UINT16 length = 0;
    UINT16 unit = 0;
    UINT16 page = 0;
    INT32 ret;
    switch (phy->id) {
    case 0x01410C00:
        ret = phy->ops.read_reg(hw, 0x70010 + phy->addr, &length);
        if (ret)
            return ret;
        ret = phy->ops.read_reg(hw, 0x70015, &unit);
        if (ret)
            return ret;
        length = length_in_metres(length, unit);
        phy->min_cable_length = phy->max_cable_length = phy->cable_length = length;
        return 0;
    case 0x01410C90: {
        // Register 22 selects the page that numbers such as 16 and 26 refer to. Its earlier value
        // is kept in page and written back by the closing write, so that later accesses reach the
        // registers they mean.
        ret = phy->ops.read_reg(hw, 22, &page);
        if (ret)
            return ret;
        ret = phy->ops.write_reg(hw, 22, 5);
        if (ret)
            return ret;
        UINT16 data = 0;
        ret = phy->ops.read_reg(hw, 26, &data);
        if (ret)
            return ret;
        const UINT32 index = (data & 0x0380u) >> 7;
        if (index > 5)
            return -TARSK_ERR_PHY;
        phy->min_cable_length = tarsk_m88_cable_length_table[index];
        phy->max_cable_length = tarsk_m88_cable_length_table[index + 1];
        phy->cable_length = static_cast<UINT16>((phy->min_cable_length + phy->max_cable_length) / 2);
        return phy->ops.write_reg(hw, 22, page);
    }
    case 0x01410DC0:
    case 0x01410DD0:
    case 0x01410DF0:
    case 0x01410EA0:
        ret = phy->ops.read_reg(hw, 22, &page);
        if (ret)
            return ret;
        ret = phy->ops.write_reg(hw, 22, 7);
        if (ret)
            return ret;
        // The length register depends on the PHY address: address 1 reads register 17. Register 21
        // on the same page then supplies the unit.
        ret = phy->ops.read_reg(hw, 16 + phy->addr, &length);
        if (ret)
            return ret;
        ret = phy->ops.read_reg(hw, 21, &unit);
        if (ret)
            return ret;
        length = length_in_metres(length, unit);
        phy->min_cable_length = phy->max_cable_length = phy->cable_length = length;
        return phy->ops.write_reg(hw, 22, page);
    default:
        return -TARSK_ERR_PHY;
    }
}

INT32 tarsk_get_cable_length_hestrel_2(struct tarsk_hw* hw) {
    TARSK_TRACE();
    static constexpr UINT32 agc_registers[] = {0x11B1, 0x12B1, 0x14B1, 0x18B1};
    const auto& table = tarsk_hestrel_2_cable_length_table;
    struct tarsk_phy_info* phy = &hw->phy;
    UINT16 sum = 0;
    // The starting points are the extremes: the last entry, 124, is the largest in the table and
    // entry 0 is 0, so the first valid reading replaces or equals them.
    UINT32 min_index = table.size() - 1;
    UINT32 max_index = 0;
    for (UINT32 reg : agc_registers) {
        UINT16 data = 0;
        const INT32 ret = phy->ops.read_reg(hw, reg, &data);
        if (ret)
            return ret;
        // Seven bits remain after the shift; 0 and anything from 113 up are refused, which also
        // keeps the table access in bounds.
        const UINT32 index = data >> 9;
        if (index == 0 || index >= table.size())
            return -TARSK_ERR_PHY;
        sum = static_cast<UINT16>(sum + table[index]);
        // Compared by length and not by index, since the table falls back several times as the
        // index rises.
        if (table[index] < table[min_index])
            min_index = index;
        if (table[index] > table[max_index])
            max_index = index;
    }
    // The lowest and highest readings are dropped and the other two averaged, then 15 either way
    // gives the range. Indexes 40 to 43 read 37, 41, 44 and 48: the sum 170 less 37 and 48 is 85,
    // halved to 42, so 27 to 57 metres.
    const UINT16 agc = static_cast<UINT16>(static_cast<UINT16>(sum - table[min_index] - table[max_index]) / 2);
    // A smaller average would wrap below zero in UINT16, so the minimum stops at 0: an average of
    // 10 gives 0 to 25 and a middle of 12.
    phy->min_cable_length = agc > 15 ? static_cast<UINT16>(agc - 15) : 0;
    phy->max_cable_length = static_cast<UINT16>(agc + 15);
    phy->cable_length = static_cast<UINT16>((phy->min_cable_length + phy->max_cable_length) / 2);
    return 0;
}

INT32 tarsk_get_cable_length_abrosk(struct tarsk_hw* hw) {
    TARSK_TRACE();
    UINT16 data = 0;
    const INT32 ret = hw->phy.ops.read_reg(hw, 31, &data);
    if (ret)
        return ret;
    // Eight bits, so 0 to 255, with 255 refused; 0x00C8 gives 50. The minimum and maximum fields
    // are not updated here.
    const UINT16 length = static_cast<UINT16>((data & 0x03FCu) >> 2);
    if (length == 0xFF)
        return -TARSK_ERR_PHY;
    hw->phy.cable_length = length;
    return 0;
}

// ---- downshift and D3 LPLU
// ----------------------------------------------------------------------------

INT32 tarsk_check_downshift_generic(struct tarsk_hw* hw) {
    TARSK_TRACE();
    struct tarsk_phy_info* phy = &hw->phy;
    UINT32 reg;
    UINT16 bit;
    // The PHY type selects register and bit, so one read below serves both families. Types not
    // listed are reported as not downgraded without an access to the PHY.
    switch (phy->type) {
    case tarsk_phy_m88:
    case tarsk_phy_ggsovrant:
    case tarsk_phy_kovrant:
    case tarsk_phy_bentrovy:
    case tarsk_phy_jornak:
        reg = 17;
        bit = 0x0020;
        break;
    case tarsk_phy_hestrel:
    case tarsk_phy_hestrel_2:
    case tarsk_phy_hestrel_3:
        reg = 19;
        bit = 0x8000;
        break;
    default:
        phy->speed_downgraded = FALSE;
        return 0;
    }
    UINT16 data = 0;
    const INT32 ret = phy->ops.read_reg(hw, reg, &data);
    if (ret == 0)
        phy->speed_downgraded = (data & bit) ? TRUE : FALSE;
    return ret;
}

INT32 tarsk_set_d3_lplu_state_generic(struct tarsk_hw* hw, BOOLEAN active) {
    TARSK_TRACE();
    struct tarsk_phy_info* phy = &hw->phy;
    if (phy->ops.read_reg == nullptr)
        return 0;
    UINT16 data = 0;
    INT32 ret = phy->ops.read_reg(hw, 25, &data);
    if (ret)
        return ret;
    if (!active) {
        // Leaving the low-power state also brings smart speed back to its configured setting in
        // bit 0x0080 of register 16; a setting other than on or off leaves that register alone.
        data &= static_cast<UINT16>(~0x0004u);
        ret = phy->ops.write_reg(hw, 25, data);
        if (ret)
            return ret;
        if (phy->smart_speed == tarsk_smart_speed_on)
            return phy_rmw(hw, 16, 0, 0x0080);
        if (phy->smart_speed == tarsk_smart_speed_off)
            return phy_rmw(hw, 16, 0x0080, 0);
        return 0;
    }
    // The whole advertised value must equal one of the three. Anything else, even a superset of
    // them, returns 0 with nothing written.
    const UINT16 adv = phy->autoneg_advertised;
    if (adv != 0x2F && adv != 0x0F && adv != 0x03)
        return 0;
    data |= 0x0004;
    ret = phy->ops.write_reg(hw, 25, data);
    if (ret)
        return ret;
    return phy_rmw(hw, 16, 0x0080, 0);
}

// ---- resets, configuration done, power
// ----------------------------------------------------------------

INT32 tarsk_phy_hw_reset_generic(struct tarsk_hw* hw) {
    TARSK_TRACE();
    struct tarsk_phy_info* phy = &hw->phy;
    // Checked before acquiring, so a blocked reset has nothing to release. An empty slot counts as
    // not blocked.
    if (phy->ops.check_reset_block != nullptr && phy->ops.check_reset_block(hw) != 0)
        return 0;
    INT32 ret = phy->ops.acquire(hw);
    if (ret)
        return ret;
    const UINT32 ctrl = tarsk_read_reg(hw, TARSK_CTRL);
    // Forms a pulse: the bit goes on, is held for reset_delay_us and goes off by writing back the
    // value read first. The flushes push each write to the device before its delay starts, or the
    // pulse could come out shorter than asked.
    tarsk_write_reg(hw, TARSK_CTRL, ctrl | TARSK_CTRL_PHY_RST);
    tarsk_write_flush(hw);
    HuxDelayMicroseconds(phy->reset_delay_us);
    tarsk_write_reg(hw, TARSK_CTRL, ctrl);
    tarsk_write_flush(hw);
    HuxDelayMicroseconds(150);
    phy->ops.release(hw);
    ret = phy->ops.get_cfg_done(hw);
    // The result of this write is dropped, and the return value remains that of get_cfg_done.
    if (hw->mac.is_fpga && phy->id == 0x01410CD0)
        (void)phy->ops.write_reg(hw, 24, 0x4104);
    return ret;
}

INT32 tarsk_phy_sw_reset_generic(struct tarsk_hw* hw) {
    TARSK_TRACE();
    if (hw->phy.ops.read_reg == nullptr)
        return 0;
    UINT16 data = 0;
    INT32 ret = hw->phy.ops.read_reg(hw, PHY_CONTROL, &data);
    if (ret)
        return ret;
    // The other control bits are written back as read, so a forced speed and duplex stays in the
    // value. The reset bit clears itself; the routine does not poll for that but waits 1
    // microsecond.
    ret = hw->phy.ops.write_reg(hw, PHY_CONTROL, static_cast<UINT16>(data | MII_CR_RESET));
    if (ret == 0)
        HuxDelayMicroseconds(1);
    return ret;
}

INT32 tarsk_phy_reset_dsp_generic(struct tarsk_hw* hw) {
    TARSK_TRACE();
    if (hw->phy.ops.write_reg == nullptr)
        return 0;
    const INT32 ret = hw->phy.ops.write_reg(hw, 30, 0x00C1);
    if (ret)
        return ret;
    return hw->phy.ops.write_reg(hw, 30, 0x0000);
}

INT32 tarsk_check_reset_block_generic(struct tarsk_hw* hw) {
    TARSK_TRACE();
    return (tarsk_read_reg(hw, TARSK_MANC) & TARSK_MANC_BLK_PHY_RST_ON_IDE) ? TARSK_BLK_PHY_RESET : 0;
}

INT32 tarsk_get_cfg_done_generic(struct tarsk_hw*) {
    TARSK_TRACE();
    // A fixed wait with no status read, so the return is 0 in each case.
    HuxDelayMilliseconds(10);
    return 0;
}

void tarsk_power_up_phy_copper(struct tarsk_hw* hw) {
    UINT16 data = 0;
    (void)hw->phy.ops.read_reg(hw, PHY_CONTROL, &data);
    // Only the power-down bit changes, and the remaining control bits go back as read. Register
    // errors do not reach the caller, as the function returns nothing.
    data &= static_cast<UINT16>(~MII_CR_POWER_DOWN);
    (void)hw->phy.ops.write_reg(hw, PHY_CONTROL, data);
}

void tarsk_power_down_phy_copper(struct tarsk_hw* hw) {
    UINT16 data = 0;
    (void)hw->phy.ops.read_reg(hw, PHY_CONTROL, &data);
    data |= MII_CR_POWER_DOWN;
    (void)hw->phy.ops.write_reg(hw, PHY_CONTROL, data);
    HuxDelayMilliseconds(1);
}

// ---- fixed scripts and workarounds
// -----------------------------------------------------------------------

INT32 tarsk_phy_init_script_hestrel3(struct tarsk_hw* hw) {
    TARSK_TRACE();
    TARSK_DEBUGOUT("%s: Running HESTREL 3 PHY init script\n", __func__);
    static constexpr UINT16 script[][2] = {
        {0x2F5B, 0x9018}, {0x2F52, 0x0000}, {0x2FB1, 0x8B24}, {0x2FB2, 0xF8F0}, {0x2010, 0x10B0}, {0x2011, 0x0000},
        {0x20DD, 0x249A}, {0x20DE, 0x00D3}, {0x28B4, 0x04CE}, {0x2F70, 0x29E4}, {0x0000, 0x0140}, {0x1F30, 0x1606},
        {0x1F31, 0xB814}, {0x1F35, 0x002A}, {0x1F3E, 0x0067}, {0x1F54, 0x0065}, {0x1F55, 0x002A}, {0x1F56, 0x002A},
        {0x1F72, 0x3FB0}, {0x1F76, 0xC0FF}, {0x1F77, 0x1DEC}, {0x1F78, 0xF9EF}, {0x1F79, 0x0210}, {0x1895, 0x0003},
        {0x1796, 0x0008}, {0x1798, 0xD008}, {0x1898, 0xD918}, {0x187A, 0x0800}, {0x0019, 0x008D}, {0x001B, 0x2080},
        {0x0014, 0x0045}, {0x0000, 0x1340}};
    static_assert(sizeof(script) / sizeof(script[0]) == 32);
    // The order matters: register 0x0000 is written as step 11 and again as the last one, so
    // sorting or merging entries would change the outcome. Write errors are ignored and the script
    // runs through to its end.
    for (const auto& step : script)
        (void)hw->phy.ops.write_reg(hw, step[0], step[1]);
    return 0;
}

INT32 tarsk_link_stall_workaround_skallen(struct tarsk_hw* hw) {
    TARSK_TRACE();
    if (hw->phy.type != tarsk_phy_bentrovy)
        return 0;
    UINT16 data = 0;
    (void)hw->phy.ops.read_reg(hw, PHY_CONTROL, &data);
    // In loopback the link state says nothing about a real partner, so the workaround is skipped.
    if (data & MII_CR_LOOPBACK)
        return 0;
    INT32 ret = hw->phy.ops.read_reg(hw, 17, &data);
    if (ret)
        return ret;
    // Within 0xCC00 this wants 0x8000 and both bits of 0x0C00 set and 0x4000 clear; 0x8000 under
    // 0xC000 is also the gigabit code in phy_info_m88. 0xAC40 passes, since its masked value is
    // 0x8C00.
    if ((data & 0xCC00u) != 0x8C00u)
        return 0;
    HuxDelayMilliseconds(200);
    (void)hw->phy.ops.write_reg(hw, 0x6110, 0x0404);
    // Bit 0x0004 is pulsed while 0x0400 stays set. The result of the first write is ignored, so
    // the write that clears the bit again is tried in either case.
    return hw->phy.ops.write_reg(hw, 0x6110, 0x0400);
}
