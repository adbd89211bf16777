// Link set-up of the second 10-gigabit MAC generation: offered speeds,
// AUTOC changes that respect firmware sharing the register (LESM), the
// pipeline restart after each change, backplane, fibre and copper link
// set-up, the SmartSpeed fallback, transmit lasers and rate select.
#include "quorin_api.h"
#include "quorin_common.h"
#include "quorin_halbrine.h"
#include "quorin_nvm.h"
#include "quorin_osdep.h"
#include "quorin_phy.h"
#include "quorin_regs.h"
#include "quorin_sem.h"

namespace quorin_halbrine_link {

// Set means laser off, so enabling clears this bit and disabling sets it.
constexpr UINT32 kEsdpTxLaserDisable = 0x00000008;
constexpr UINT32 kEsdpRateSelect0 = 0x00000020; // bit 5
constexpr UINT32 kEsdpRateSelect1 = 0x00002000; // bit 13
constexpr UINT16 kLesmEnabled = 0x8000;
constexpr UINT32 kLinkPolls = 45;

// Compares the whole link-mode field, so callers mask AUTOC with QUORIN_AUTOC_LMS_MASK first.
bool kx_link_mode(UINT32 lms) {
    return lms == QUORIN_AUTOC_LMS_KX4_KX_KR || lms == QUORIN_AUTOC_LMS_KX4_KX_KR_1G_AN ||
           lms == QUORIN_AUTOC_LMS_KX4_KX_KR_SGMII;
}

// A range test: it holds only while the one-gigabit types stay next to each other in
// quorin_sfp_type, with no other kind of module between these two ends.
bool one_gig_module(quorin_sfp_type type) {
    return type >= quorin_sfp_type_1g_cu_core0 && type <= quorin_sfp_type_1g_lx_core1;
}

// Waits for backplane auto-negotiation to complete: true when it did.
bool wait_for_kx_autoneg(quorin_hw* hw) {
    // Reads first and sleeps after, with no sleep behind the last read: 45 reads and 44 pauses of
    // 100 ms give up after about 4.4 s.
    for (UINT32 i = 0; i < kLinkPolls; ++i) {
        if (quorin_rd32(hw, QUORIN_LINKS) & QUORIN_LINKS_KX_AN_COMP)
            return true;
        if (i + 1 < kLinkPolls)
            quorin_msleep(100);
    }
    return false;
}

// A word of the NVM that is neither absent (0) nor blank (0xFFFF).
bool nvm_pointer(quorin_hw* hw, UINT16 offset, UINT16* value) {
    // *value is meaningful only when the result is true; otherwise it may hold 0 or 0xFFFF.
    if (quorin_read_eeprom(hw, offset, value) != QUORIN_SUCCESS)
        return false;
    return *value != 0 && *value != 0xFFFF;
}

} // namespace quorin_halbrine_link

// The choices are made once, from the media type, multispeed_fiber and smart_speed, so those must
// be settled before this call. setup_mac_link and set_rate_select_speed are assigned only on the
// multispeed path.
void quorin_init_mac_link_ops_halbrine(quorin_hw* hw) {
    QUORIN_TRACE();
    quorin_mac_operations& mac = hw->mac.ops;
    const quorin_media_type media = quorin_get_media_type(hw);
    // On other media, or with management enabled, the three laser handlers become null, so a
    // caller has to test the pointer before using it.
    if (media == quorin_media_type_fiber && !quorin_mng_enabled(hw)) {
        mac.disable_tx_laser = quorin_disable_tx_laser_multispeed_fiber;
        mac.enable_tx_laser = quorin_enable_tx_laser_multispeed_fiber;
        mac.flap_tx_laser = quorin_flap_tx_laser_multispeed_fiber;
    } else {
        mac.disable_tx_laser = nullptr;
        mac.enable_tx_laser = nullptr;
        mac.flap_tx_laser = nullptr;
    }

    if (hw->phy.multispeed_fiber) {
        mac.setup_link = quorin_setup_mac_link_multispeed_fiber;
        mac.setup_mac_link = quorin_setup_mac_link_halbrine;
        mac.set_rate_select_speed = media == quorin_media_type_fiber_fixed ? quorin_set_soft_rate_select_speed
                                                                           : quorin_set_hard_rate_select_speed;
        return;
    }
    // The firmware test is only worth its NVM reads when SmartSpeed is wanted.
    if (media == quorin_media_type_backplane &&
        (hw->phy.smart_speed == quorin_smart_speed_auto || hw->phy.smart_speed == quorin_smart_speed_on) &&
        !quorin_verify_lesm_fw_enabled_halbrine(hw))
        mac.setup_link = quorin_setup_mac_link_smartspeed;
    else
        mac.setup_link = quorin_setup_mac_link_halbrine;
}

// The first match wins: FPGA, then one-gigabit module, then the link mode in AUTOC. With an
// unknown link mode the call fails and leaves *speed and *autoneg unwritten.
INT32 quorin_get_link_capabilities_halbrine(quorin_hw* hw, quorin_link_speed* speed, BOOLEAN* autoneg) {
    QUORIN_TRACE();
    if (hw->mac.is_fpga) {
        *speed = QUORIN_LINK_SPEED_1GB_FULL;
        *autoneg = FALSE;
        return QUORIN_SUCCESS;
    }
    if (quorin_halbrine_link::one_gig_module(hw->phy.sfp_type)) {
        *speed = QUORIN_LINK_SPEED_1GB_FULL;
        *autoneg = TRUE;
        return QUORIN_SUCCESS;
    }
    // The stored original is preferred because link set-up clears support bits in the live
    // register. If SmartSpeed has dropped KR on a KR and KX port, the live value shows 1 Gb/s
    // only, while the original still shows 10 and 1 Gb/s.
    const UINT32 autoc = hw->mac.orig_link_settings_stored ? hw->mac.orig_autoc : quorin_rd32(hw, QUORIN_AUTOC);
    // KR and KX4 add the same 10 Gb/s flag and KX adds 1 Gb/s. With KR and KX set and a base of
    // 100 Mb/s, the result is all three speeds.
    auto kx_speeds = [autoc](quorin_link_speed base) {
        if (autoc & QUORIN_AUTOC_KR_SUPP)
            base |= QUORIN_LINK_SPEED_10GB_FULL;
        if (autoc & QUORIN_AUTOC_KX4_SUPP)
            base |= QUORIN_LINK_SPEED_10GB_FULL;
        if (autoc & QUORIN_AUTOC_KX_SUPP)
            base |= QUORIN_LINK_SPEED_1GB_FULL;
        return base;
    };
    switch (autoc & QUORIN_AUTOC_LMS_MASK) {
    case QUORIN_AUTOC_LMS_1G_LINK_NO_AN:
        *speed = QUORIN_LINK_SPEED_1GB_FULL;
        *autoneg = FALSE;
        break;
    case QUORIN_AUTOC_LMS_10G_LINK_NO_AN:
    case QUORIN_AUTOC_LMS_10G_SERIAL:
        *speed = QUORIN_LINK_SPEED_10GB_FULL;
        *autoneg = FALSE;
        break;
    case QUORIN_AUTOC_LMS_1G_AN:
        *speed = QUORIN_LINK_SPEED_1GB_FULL;
        *autoneg = TRUE;
        break;
    case QUORIN_AUTOC_LMS_KX4_KX_KR:
    case QUORIN_AUTOC_LMS_KX4_KX_KR_1G_AN:
        *speed = kx_speeds(QUORIN_LINK_SPEED_UNKNOWN);
        *autoneg = TRUE;
        break;
    case QUORIN_AUTOC_LMS_SGMII_1G_100M:
        *speed = QUORIN_LINK_SPEED_1GB_FULL | QUORIN_LINK_SPEED_100_FULL;
        *autoneg = FALSE;
        break;
    case QUORIN_AUTOC_LMS_KX4_KX_KR_SGMII:
        *speed = kx_speeds(QUORIN_LINK_SPEED_100_FULL);
        *autoneg = TRUE;
        break;
    default:
        return QUORIN_ERR_LINK_SETUP;
    }
    // Comes after the switch because a multispeed module offers both rates whatever the current
    // mode says: mode 1G_AN alone yields 1 Gb/s, and this widens it to 10 and 1 Gb/s.
    if (hw->phy.multispeed_fiber) {
        *speed |= QUORIN_LINK_SPEED_10GB_FULL | QUORIN_LINK_SPEED_1GB_FULL;
        *autoneg = quorin_get_media_type(hw) == quorin_media_type_fiber_qsfp ? FALSE : TRUE;
    }
    return QUORIN_SUCCESS;
}

// Follows two NVM pointers to a state word and tests its bit 15. If the firmware pointer is 0x0100
// and the word at 0x0102 is 0x0200, the state is read from 0x0201. A failed read or an absent
// pointer counts as not enabled.
BOOLEAN quorin_verify_lesm_fw_enabled_halbrine(quorin_hw* hw) {
    QUORIN_TRACE();
    UINT16 firmware = 0;
    if (!quorin_halbrine_link::nvm_pointer(hw, QUORIN_NVM_FW_PTR, &firmware))
        return FALSE;
    UINT16 parameters = 0;
    if (!quorin_halbrine_link::nvm_pointer(hw, static_cast<UINT16>(firmware + 2), &parameters))
        return FALSE;
    UINT16 state = 0;
    if (quorin_read_eeprom(hw, static_cast<UINT16>(parameters + 1), &state) != QUORIN_SUCCESS)
        return FALSE;
    return (state & quorin_halbrine_link::kLesmEnabled) != 0;
}

// First half of a read-modify-write of AUTOC. With LESM enabled the semaphore stays held on
// return, so that firmware cannot change the register before the write. If it cannot be taken,
// *locked stays FALSE and *reg_val is not written.
INT32 prot_autoc_read_halbrine(quorin_hw* hw, BOOLEAN* locked, UINT32* reg_val) {
    *locked = FALSE;
    if (quorin_verify_lesm_fw_enabled_halbrine(hw)) {
        if (quorin_acquire_swfw_semaphore(hw, QUORIN_GSSR_MAC_CSR_SM) != QUORIN_SUCCESS)
            return QUORIN_ERR_SWFW_SYNC;
        *locked = TRUE;
    }
    *reg_val = quorin_rd32(hw, QUORIN_AUTOC);
    return QUORIN_SUCCESS;
}

// Takes over a semaphore held by the caller (locked is TRUE) and releases it whether or not the
// register was written. While resets are blocked nothing is written and the result is still
// QUORIN_SUCCESS, so success alone does not prove that AUTOC changed.
INT32 prot_autoc_write_halbrine(quorin_hw* hw, UINT32 autoc, BOOLEAN locked) {
    INT32 status = QUORIN_SUCCESS;
    if (!quorin_check_reset_blocked(hw)) {
        if (!locked && quorin_verify_lesm_fw_enabled_halbrine(hw)) {
            if (quorin_acquire_swfw_semaphore(hw, QUORIN_GSSR_MAC_CSR_SM) != QUORIN_SUCCESS)
                return QUORIN_ERR_SWFW_SYNC;
            // Marks the semaphore as held, so that the shared release at the end also covers the
            // one taken here.
            locked = TRUE;
        }
        quorin_wr32(hw, QUORIN_AUTOC, autoc);
        // Runs before the release because the pipeline reset writes AUTOC twice more.
        status = quorin_reset_pipeline_halbrine(hw);
    }
    if (locked)
        quorin_release_swfw_semaphore(hw, QUORIN_GSSR_MAC_CSR_SM);
    return status;
}

// Takes no semaphore itself: with LESM enabled, the caller must already hold
// QUORIN_GSSR_MAC_CSR_SM.
INT32 quorin_reset_pipeline_halbrine(quorin_hw* hw) {
    QUORIN_TRACE();
    UINT32 autoc2 = quorin_rd32(hw, QUORIN_AUTOC2);
    // The link-disable bits are cleared and flushed first, so that the restart acts on an enabled
    // link.
    if (autoc2 & QUORIN_AUTOC2_LINK_DISABLE_MASK) {
        autoc2 &= ~QUORIN_AUTOC2_LINK_DISABLE_MASK;
        quorin_wr32(hw, QUORIN_AUTOC2, autoc2);
        quorin_flush(hw);
    }
    // The restart bit is kept in this value, so both the toggled write and the final write carry
    // it.
    const UINT32 autoc = quorin_rd32(hw, QUORIN_AUTOC) | QUORIN_AUTOC_AN_RESTART;
    // Toggling the link mode for a moment restarts the whole pipeline.
    quorin_wr32(hw, QUORIN_AUTOC, autoc ^ QUORIN_AUTOC_LMS_TOGGLE);
    INT32 status = QUORIN_ERR_RESET_FAILED;
    // Up to ten checks 4 ms apart, about 40 ms in all; a non-zero state field shows that
    // negotiation has begun to move.
    for (UINT32 i = 0; i < 10; ++i) {
        quorin_msleep(4);
        if (quorin_rd32(hw, QUORIN_ANLP1) & QUORIN_ANLP1_AN_STATE_MASK) {
            status = QUORIN_SUCCESS;
            break;
        }
    }
    if (status != QUORIN_SUCCESS)
        QUORIN_DEBUG("%s: auto negotiation not completed\n", __func__);
    // Written after a timeout too, since otherwise the toggled link mode would stay in the
    // register.
    quorin_wr32(hw, QUORIN_AUTOC, autoc);
    quorin_flush(hw);
    return status;
}

// Restarts the link with the settings AUTOC already holds. The result of the pipeline reset is
// dropped; the caller sees an error only when the semaphore cannot be taken or when a requested
// wait for negotiation runs out.
INT32 quorin_start_mac_link_halbrine(quorin_hw* hw, BOOLEAN autoneg_wait_to_complete) {
    QUORIN_TRACE();
    if (quorin_verify_lesm_fw_enabled_halbrine(hw)) {
        const INT32 status = quorin_acquire_swfw_semaphore(hw, QUORIN_GSSR_MAC_CSR_SM);
        if (status != QUORIN_SUCCESS)
            return status;
        (void)quorin_reset_pipeline_halbrine(hw);
        // Released before the wait below, which can last over four seconds and would keep the
        // firmware out all that time.
        quorin_release_swfw_semaphore(hw, QUORIN_GSSR_MAC_CSR_SM);
    } else {
        (void)quorin_reset_pipeline_halbrine(hw);
    }
    if (autoneg_wait_to_complete &&
        quorin_halbrine_link::kx_link_mode(quorin_rd32(hw, QUORIN_AUTOC) & QUORIN_AUTOC_LMS_MASK) &&
        !quorin_halbrine_link::wait_for_kx_autoneg(hw)) {
        QUORIN_DEBUG("%s: Autoneg did not complete.\n", __func__);
        quorin_msleep(50);
        return QUORIN_ERR_AUTONEG_INCOMPLETE;
    }
    quorin_msleep(50);
    return QUORIN_SUCCESS;
}

INT32 quorin_setup_copper_link_halbrine(quorin_hw* hw, quorin_link_speed speed, BOOLEAN autoneg_wait_to_complete) {
    QUORIN_TRACE();
    // The PHY is given its speed before the MAC link restarts. Only the PHY status is returned, so
    // a failed MAC restart does not reach the caller.
    const INT32 status = quorin_setup_phy_link_speed(hw, speed, autoneg_wait_to_complete);
    (void)quorin_start_mac_link_halbrine(hw, autoneg_wait_to_complete);
    return status;
}

// Works out the AUTOC value for the requested speeds and writes it only if it differs. Backplane
// modes get their support bits rebuilt, while SFI ports switch between the 1G and 10G serial link
// modes. A port in another mode is left alone and reports success.
INT32 quorin_setup_mac_link_halbrine(quorin_hw* hw, quorin_link_speed speed, BOOLEAN autoneg_wait_to_complete) {
    QUORIN_TRACE();
    const UINT32 start_autoc = quorin_rd32(hw, QUORIN_AUTOC);
    const UINT32 autoc2 = quorin_rd32(hw, QUORIN_AUTOC2);
    quorin_link_speed capabilities = QUORIN_LINK_SPEED_UNKNOWN;
    BOOLEAN autoneg = FALSE;
    INT32 status = quorin_get_link_capabilities(hw, &capabilities, &autoneg);
    if (status != QUORIN_SUCCESS)
        return status;
    // Keeps only the speeds the port offers: a request for 10 and 1 Gb/s on a port offering 1 Gb/s
    // becomes 1 Gb/s. An empty result is an error, not a fallback to some default.
    speed &= capabilities;
    if (speed == QUORIN_LINK_SPEED_UNKNOWN)
        return QUORIN_ERR_LINK_SETUP;

    // The 10 Gb/s support bits are judged by the stored original, since an earlier call may have
    // cleared them in the live register. The link mode is taken from the live value, because that
    // is what gets switched.
    const UINT32 reference = hw->mac.orig_link_settings_stored ? hw->mac.orig_autoc : start_autoc;
    const UINT32 link_mode = start_autoc & QUORIN_AUTOC_LMS_MASK;
    const bool pma_1g_sfi = (start_autoc & QUORIN_AUTOC_1G_PMA_PMD_MASK) == 0;
    const bool serial_sfi = (autoc2 & QUORIN_AUTOC2_10G_SERIAL_PMA_PMD_MASK) == QUORIN_AUTOC2_10G_SFI;
    UINT32 autoc = start_autoc;

    if (quorin_halbrine_link::kx_link_mode(link_mode)) {
        // All three bits are cleared and then earned back. With KX4, KR and KX in the original and
        // only 10 Gb/s requested, KX4 and KR return and KX stays clear.
        autoc &= ~(QUORIN_AUTOC_KX4_SUPP | QUORIN_AUTOC_KX_SUPP | QUORIN_AUTOC_KR_SUPP);
        if (speed & QUORIN_LINK_SPEED_10GB_FULL) {
            if (reference & QUORIN_AUTOC_KX4_SUPP)
                autoc |= QUORIN_AUTOC_KX4_SUPP;
            // SmartSpeed leaves KR out while it tries the slower modes.
            if ((reference & QUORIN_AUTOC_KR_SUPP) && !hw->phy.smart_speed_active)
                autoc |= QUORIN_AUTOC_KR_SUPP;
        }
        if (speed & QUORIN_LINK_SPEED_1GB_FULL)
            autoc |= QUORIN_AUTOC_KX_SUPP;
    } else if ((link_mode == QUORIN_AUTOC_LMS_1G_LINK_NO_AN || link_mode == QUORIN_AUTOC_LMS_1G_AN) && pma_1g_sfi) {
        // An exact comparison: a request for 10 and 1 Gb/s together does not switch the mode, only
        // one for 10 Gb/s alone.
        if (speed != QUORIN_LINK_SPEED_10GB_FULL || !serial_sfi)
            return QUORIN_SUCCESS;
        autoc = (autoc & ~QUORIN_AUTOC_LMS_MASK) | QUORIN_AUTOC_LMS_10G_SERIAL;
    } else if (link_mode == QUORIN_AUTOC_LMS_10G_SERIAL && serial_sfi) {
        if (speed != QUORIN_LINK_SPEED_1GB_FULL || !pma_1g_sfi)
            return QUORIN_SUCCESS;
        // The mode field is cleared before the new mode is ORed in, as leftover bits would turn it
        // into a different mode.
        autoc &= ~QUORIN_AUTOC_LMS_MASK;
        if (autoneg || hw->phy.type == quorin_phy_qsfp_corva)
            autoc |= QUORIN_AUTOC_LMS_1G_AN;
        else
            autoc |= QUORIN_AUTOC_LMS_1G_LINK_NO_AN;
    } else {
        return QUORIN_SUCCESS;
    }

    // An unchanged value skips the write and with it the pipeline reset, so a working link is not
    // interrupted.
    if (autoc == start_autoc)
        return QUORIN_SUCCESS;
    // FALSE says that no semaphore is held, as AUTOC was read directly above; the write then takes
    // it if LESM is enabled.
    status = hw->mac.ops.prot_autoc_write(hw, autoc, FALSE);
    if (status != QUORIN_SUCCESS)
        return status;
    if (autoneg_wait_to_complete && quorin_halbrine_link::kx_link_mode(link_mode) &&
        !quorin_halbrine_link::wait_for_kx_autoneg(hw)) {
        QUORIN_DEBUG("%s: Autoneg did not complete.\n", __func__);
        status = QUORIN_ERR_AUTONEG_INCOMPLETE;
    }
    quorin_msleep(50);
    return status;
}

// Tries the full set of modes first, then leaves KR out, then puts KR back. The steps talk to
// quorin_setup_mac_link_halbrine through hw->phy.smart_speed_active, which stays TRUE on return
// when the attempt without KR brought the link up or failed.
INT32 quorin_setup_mac_link_smartspeed(quorin_hw* hw, quorin_link_speed speed, BOOLEAN autoneg_wait_to_complete) {
    QUORIN_TRACE();
    // Read before the first set-up can rewrite the register, so that the fallback test sees the
    // support bits as they were on entry.
    const UINT32 autoc = quorin_rd32(hw, QUORIN_AUTOC);
    quorin_link_speed link_speed = QUORIN_LINK_SPEED_UNKNOWN;
    BOOLEAN link_up = FALSE;
    INT32 status = QUORIN_SUCCESS;

    hw->phy.autoneg_advertised =
        speed & (QUORIN_LINK_SPEED_10GB_FULL | QUORIN_LINK_SPEED_1GB_FULL | QUORIN_LINK_SPEED_100_FULL);
    hw->phy.smart_speed_active = FALSE;

    // Polls the link `polls` times, 100 ms apart; true when it came up or a
    // check failed (status tells which).
    auto wait_link = [&](UINT32 polls) {
        for (UINT32 i = 0; i < polls; ++i) {
            quorin_msleep(100);
            status = quorin_check_link(hw, &link_speed, &link_up, FALSE);
            if (status != QUORIN_SUCCESS || link_up)
                return true;
        }
        return false;
    };

    // Three rounds of five polls give the full set about 1.5 s plus set-up time. A failing set-up
    // or link check ends the whole procedure at once.
    for (UINT32 attempt = 0; attempt < 3; ++attempt) {
        status = quorin_setup_mac_link_halbrine(hw, speed, autoneg_wait_to_complete);
        if (status != QUORIN_SUCCESS || wait_link(5))
            goto out;
    }
    // Only a port that offers KR and a slower backplane mode can fall back.
    if ((autoc & QUORIN_AUTOC_KR_SUPP) == 0 || (autoc & (QUORIN_AUTOC_KX4_SUPP | QUORIN_AUTOC_KX_SUPP)) == 0)
        goto out;

    // Must be set before the call below, which reads it to leave KR out; the link then gets 600
    // ms.
    hw->phy.smart_speed_active = TRUE;
    status = quorin_setup_mac_link_halbrine(hw, speed, autoneg_wait_to_complete);
    if (status != QUORIN_SUCCESS || wait_link(6))
        goto out;

    // Dropping KR did not help, so the full set is restored and the function returns without
    // polling again.
    hw->phy.smart_speed_active = FALSE;
    status = quorin_setup_mac_link_halbrine(hw, speed, autoneg_wait_to_complete);

out:
    if (link_up && link_speed == QUORIN_LINK_SPEED_1GB_FULL)
        QUORIN_DEBUG("%s: Smartspeed has downgraded the link speed from the maximum advertised\n", __func__);
    return status;
}

// ---- lasers and rate select --------------------------------------------------------

void quorin_enable_tx_laser_multispeed_fiber(quorin_hw* hw) {
    // The read-modify-write keeps the other ESDP bits, and the flush pushes the write out so that
    // the 100 ms count from the real change.
    quorin_wr32(hw, QUORIN_ESDP, quorin_rd32(hw, QUORIN_ESDP) & ~quorin_halbrine_link::kEsdpTxLaserDisable);
    quorin_flush(hw);
    quorin_msleep(100);
}

void quorin_disable_tx_laser_multispeed_fiber(quorin_hw* hw) {
    // While resets are blocked the laser is left as it is.
    if (quorin_check_reset_blocked(hw))
        return;
    quorin_wr32(hw, QUORIN_ESDP, quorin_rd32(hw, QUORIN_ESDP) | quorin_halbrine_link::kEsdpTxLaserDisable);
    quorin_flush(hw);
    quorin_udelay(100);
}

void quorin_flap_tx_laser_multispeed_fiber(quorin_hw* hw) {
    // autotry_restart is a one-shot request: it is cleared after the flap, so further calls do
    // nothing until it is set again. While resets are blocked the request stays pending.
    if (quorin_check_reset_blocked(hw) || !hw->mac.autotry_restart)
        return;
    quorin_disable_tx_laser_multispeed_fiber(hw);
    quorin_enable_tx_laser_multispeed_fiber(hw);
    hw->mac.autotry_restart = FALSE;
}

// Bit 13 is set for both speeds and bit 5 carries the choice: starting from 0, 10 Gb/s writes
// 0x2020 and 1 Gb/s writes 0x2000.
void quorin_set_hard_rate_select_speed(quorin_hw* hw, quorin_link_speed speed) {
    UINT32 esdp = quorin_rd32(hw, QUORIN_ESDP);
    switch (speed) {
    case QUORIN_LINK_SPEED_10GB_FULL:
        esdp |= quorin_halbrine_link::kEsdpRateSelect0 | quorin_halbrine_link::kEsdpRateSelect1;
        break;
    case QUORIN_LINK_SPEED_1GB_FULL:
        esdp &= ~quorin_halbrine_link::kEsdpRateSelect0;
        esdp |= quorin_halbrine_link::kEsdpRateSelect1;
        break;
    default:
        // Combined speed flags land here as well, because the switch compares the exact value; the
        // register is then not written.
        QUORIN_DEBUG("%s: Invalid fixed module speed\n", __func__);
        return;
    }
    quorin_wr32(hw, QUORIN_ESDP, esdp);
    quorin_flush(hw);
}

void quorin_stop_mac_link_on_d3_halbrine(quorin_hw* hw) {
    QUORIN_TRACE();
    // The read status is ignored, so this starting zero keeps the bit test below false if the read
    // stores nothing.
    UINT16 control2 = 0;
    (void)quorin_read_eeprom(hw, 1, &control2);
    // The link may go down in D3 only when neither management nor wake-on-LAN needs it and bit 1
    // of NVM word 1 allows it.
    if (!quorin_mng_present(hw) && !hw->wol_enabled && (control2 & 0x2) != 0) {
        quorin_wr32(hw, QUORIN_AUTOC2, quorin_rd32(hw, QUORIN_AUTOC2) | QUORIN_AUTOC2_LINK_DISABLE_ON_D3);
    }
}

// Applies to quorin_media_type_fiber only; other media pass unchecked. Two pointers lead to the
// version: with 0x0100 in the first word and 0x0200 at 0x0104, the version is read from 0x0207. A
// value of 5 is rejected and 6 is accepted.
INT32 quorin_verify_fw_version_halbrine(quorin_hw* hw) {
    QUORIN_TRACE();
    if (quorin_get_media_type(hw) != quorin_media_type_fiber)
        return QUORIN_SUCCESS;
    // Holds the address of the latest read, so that the shared message at read_failed can name the
    // one that failed.
    UINT16 offset = QUORIN_NVM_FW_PTR;
    UINT16 value = 0;
    if (quorin_read_eeprom(hw, offset, &value) != QUORIN_SUCCESS)
        goto read_failed;
    if (value == 0 || value == 0xFFFF)
        return QUORIN_ERR_NVM_VERSION;
    offset = static_cast<UINT16>(value + 4);
    if (quorin_read_eeprom(hw, offset, &value) != QUORIN_SUCCESS)
        goto read_failed;
    if (value == 0 || value == 0xFFFF)
        return QUORIN_ERR_NVM_VERSION;
    offset = static_cast<UINT16>(value + 7);
    if (quorin_read_eeprom(hw, offset, &value) != QUORIN_SUCCESS)
        goto read_failed;
    return value > 5 ? QUORIN_SUCCESS : QUORIN_ERR_NVM_VERSION;
read_failed:
    QUORIN_DEBUG("%s: eeprom read at offset %d failed\n", __func__, offset);
    return QUORIN_ERR_NVM_VERSION;
}
