// Generic link operations of the 10-gigabit family: the MAC link check,
// multispeed-fibre link set-up, soft rate select, flow-control set-up,
// negotiation and enabling, and LED control.
#include "quorin_api.h"
#include "quorin_common.h"
#include "quorin_osdep.h"
#include "quorin_phy.h"
#include "quorin_regs.h"

namespace {

constexpr UINT32 kPcsAdvSym = 0x80;
constexpr UINT32 kPcsAdvAsm = 0x100;
// The copper pair sits three bits above the fibre pair (0x80 becomes 0x400, 0x100 becomes 0x800),
// so a mask fits only the register word it was made for.
constexpr UINT32 kCopperAdvSym = 0x400;
constexpr UINT32 kCopperAdvAsm = 0x800;
constexpr UINT32 kPcsLinkAnComplete = 0x10000;
constexpr UINT32 kPcsLinkAnTimedOut = 0x40000;
constexpr UINT32 kPcs1gLctlAnTimeoutEnable = 0x40000;
// These two masks apply to the partner's word in ANLP1. The local word in AUTOC has masks of its
// own, which is why quorin_negotiate_fc takes a separate pair for each side.
constexpr UINT32 kBackplaneLpSym = 0x400;
constexpr UINT32 kBackplaneLpAsm = 0x800;
constexpr UINT32 kLinks2AnSupported = 0x40;
constexpr UINT32 kLedModeOn = 0xE;
constexpr UINT32 kLedModeOff = 0xF;
constexpr UINT32 kLedModeLinkActivity = 0x4;
// Bit 7 of an LED's byte, outside the four-bit mode field: 0x80 for LED 0, 0x8000 for LED 1.
constexpr UINT32 kLedBlink = 0x80;
// Each LED owns one byte of the 32-bit LEDCTL word, so 3 is the last index. Index 4 would shift by
// 32, which C++ leaves undefined, so the LED functions check the index before they shift.
constexpr UINT32 kMaxLedIndex = 3;

// Reads AUTOC through the MAC's protected accessor. The locked flag says whether the read left a
// semaphore held; a caller must hand it on to autoc_write, or release the semaphore itself when it
// gives up in between.
INT32 autoc_read(quorin_hw* hw, BOOLEAN* locked, UINT32* value) {
    if (hw->mac.ops.prot_autoc_read == nullptr)
        return QUORIN_NOT_IMPLEMENTED;
    return hw->mac.ops.prot_autoc_read(hw, locked, value);
}

// Second half of the pair begun by autoc_read. It takes the locked flag from that read, so that
// the accessor knows about the semaphore the read may have taken.
INT32 autoc_write(quorin_hw* hw, UINT32 value, BOOLEAN locked) {
    if (hw->mac.ops.prot_autoc_write == nullptr)
        return QUORIN_NOT_IMPLEMENTED;
    return hw->mac.ops.prot_autoc_write(hw, value, locked);
}

// Replaces the low four bits of one LED's byte and keeps all other bits, including that LED's
// blink bit. For index 2 and mode 0xE it clears 0x000F0000 and sets 0x000E0000. The caller must
// have checked the index.
void set_led_mode(quorin_hw* hw, UINT32 index, UINT32 mode) {
    UINT32 reg = quorin_rd32(hw, QUORIN_LEDCTL);
    reg &= ~(0xFu << (8 * index));
    reg |= mode << (8 * index);
    quorin_wr32(hw, QUORIN_LEDCTL, reg);
    quorin_flush(hw);
}

// The module speed step of the multispeed set-up.
void set_module_speed(quorin_hw* hw, quorin_link_speed speed) {
    switch (quorin_get_media_type(hw)) {
    case quorin_media_type_fiber_fixed:
    case quorin_media_type_fiber:
        quorin_set_rate_select_speed(hw, speed);
        break;
    // QSFP is an expected medium here but gets no rate select step, so the set-up goes straight on
    // to the MAC.
    case quorin_media_type_fiber_qsfp:
        break;
    default:
        QUORIN_DEBUG("%s: Unexpected media type.\n", "quorin_setup_mac_link_multispeed_fiber");
        break;
    }
}

} // namespace

// ---- link check ------------------------------------------------------------------------

INT32 quorin_check_mac_link_generic(quorin_hw* hw, quorin_link_speed* speed, BOOLEAN* link_up,
                                    BOOLEAN link_up_wait_to_complete) {
    // The return value tells whether the query ran, not whether there is link: a link that is down
    // still gives success, with the state in *link_up. The speed is decoded from the last LINKS
    // value even when the link is down, so read *link_up first.
    QUORIN_TRACE();
    if (hw->need_crosstalk_fix) {
        const quorin_media_type media = quorin_get_media_type(hw);
        if (media == quorin_media_type_fiber || media == quorin_media_type_fiber_qsfp) {
            // A fibre link counts only while the module cage reports a
            // module; crosstalk can fake link on an empty cage.
            bool cage_full = false;
            // The cage signal is a different ESDP bit for each MAC: bit 2 on the first, bit 0 on
            // the next two. Any other MAC leaves cage_full false, so with need_crosstalk_fix set
            // its fibre link is reported as down.
            switch (hw->mac.type) {
            case quorin_mac_halbrineEB:
                cage_full = (quorin_rd32(hw, QUORIN_ESDP) & 0x4) != 0;
                break;
            case quorin_mac_RastovelEM_x:
            case quorin_mac_RastovelEM_a:
                cage_full = (quorin_rd32(hw, QUORIN_ESDP) & 0x1) != 0;
                break;
            default:
                break;
            }
            if (!cage_full) {
                *link_up = FALSE;
                *speed = QUORIN_LINK_SPEED_UNKNOWN;
                return QUORIN_SUCCESS;
            }
        }
    }

    // LINKS is read twice and the result rests on the second read. The first value serves only to
    // log a change between the two.
    const UINT32 links_orig = quorin_rd32(hw, QUORIN_LINKS);
    UINT32 links = quorin_rd32(hw, QUORIN_LINKS);
    if (links_orig != links)
        QUORIN_DEBUG("%s: LINKS changed from %08X to %08X\n", __func__, links_orig, links);

    // max_link_up_time counts steps of 100 ms, so a value of 90 allows about nine seconds. Zero
    // turns waiting off and falls to the single test below, which also keeps *link_up from being
    // left unset by a loop that never runs.
    if (link_up_wait_to_complete && hw->mac.max_link_up_time != 0) {
        for (UINT32 i = 0; i < hw->mac.max_link_up_time; ++i) {
            if (links & QUORIN_LINKS_UP) {
                *link_up = TRUE;
                break;
            }
            *link_up = FALSE;
            quorin_msleep(100);
            links = quorin_rd32(hw, QUORIN_LINKS);
        }
    } else {
        *link_up = (links & QUORIN_LINKS_UP) != 0;
    }

    // This depends on the order of the MAC type enumeration. Only types after
    // quorin_mac_Pendrow_vf give the non-standard bit a meaning, so a new type must be placed with
    // that in mind.
    const bool later = hw->mac.type > quorin_mac_Pendrow_vf;
    const bool non_std = (links & QUORIN_LINKS_SPEED_NON_STD) != 0;
    // The shift brings the speed field down to a small code. Code 3 means 10 Gb, but 2.5 Gb on a
    // later MAC with the non-standard bit set; code 1 likewise means 100 Mb or 5 Gb.
    switch ((links & QUORIN_LINKS_SPEED_MASK) >> 28) {
    case 1:
        *speed = later && non_std ? QUORIN_LINK_SPEED_5GB_FULL : QUORIN_LINK_SPEED_100_FULL;
        break;
    case 2:
        *speed = QUORIN_LINK_SPEED_1GB_FULL;
        break;
    case 3:
        *speed = later && non_std ? QUORIN_LINK_SPEED_2_5GB_FULL : QUORIN_LINK_SPEED_10GB_FULL;
        break;
    default:
        *speed = (hw->device_id == 0x15E4 || hw->device_id == 0x15E5) ? QUORIN_LINK_SPEED_10_FULL
                                                                      : QUORIN_LINK_SPEED_UNKNOWN;
        break;
    }
    return QUORIN_SUCCESS;
}

// ---- multispeed fibre ---------------------------------------------------------------

INT32 quorin_setup_mac_link_multispeed_fiber(quorin_hw* hw, quorin_link_speed speed, BOOLEAN autoneg_wait_to_complete) {
    // Tries 10 Gb first and then 1 Gb, and stops at the first attempt that brings link. Each
    // attempt sets the module rate, then the MAC, then flaps the laser, then polls. A failing call
    // ends the whole set-up at once and leaves autoneg_advertised as it was.
    QUORIN_TRACE();
    quorin_link_speed link_speed = QUORIN_LINK_SPEED_UNKNOWN;
    quorin_link_speed highest = QUORIN_LINK_SPEED_UNKNOWN;
    BOOLEAN autoneg = FALSE;
    BOOLEAN link_up = FALSE;
    UINT32 attempts = 0;

    INT32 status = quorin_get_link_capabilities(hw, &link_speed, &autoneg);
    if (status != QUORIN_SUCCESS)
        return status;
    // Speeds the hardware does not offer are dropped here. If neither 10 Gb nor 1 Gb remains, both
    // attempts are skipped and the function ends with nothing advertised. From here on link_speed
    // is reused for the speed that the link check reports.
    speed &= link_speed;

    if (speed & QUORIN_LINK_SPEED_10GB_FULL) {
        ++attempts;
        highest = QUORIN_LINK_SPEED_10GB_FULL;
        status = quorin_check_link(hw, &link_speed, &link_up, FALSE);
        if (status != QUORIN_SUCCESS)
            return status;
        // A link already up at this speed is left alone. Going on would flap the laser and drop a
        // working link.
        if (link_speed == QUORIN_LINK_SPEED_10GB_FULL && link_up)
            goto out;
        set_module_speed(hw, QUORIN_LINK_SPEED_10GB_FULL);
        // The pause separates the module's rate change from the MAC set-up that follows.
        quorin_msleep(40);
        status = quorin_setup_mac_link(hw, QUORIN_LINK_SPEED_10GB_FULL, autoneg_wait_to_complete);
        if (status != QUORIN_SUCCESS)
            return status;
        // The flap comes after the MAC has its new speed, so the partner sees light return from a
        // port that is already set up.
        quorin_flap_tx_laser(hw);
        // 10 Gb gets up to five polls of 100 ms, half a second in all, where the 1 Gb attempt
        // below has a single one. Link at any speed ends the loop, as only link_up is tested.
        for (UINT32 i = 0; i < 5; ++i) {
            quorin_msleep(100);
            status = quorin_check_link(hw, &link_speed, &link_up, FALSE);
            if (status != QUORIN_SUCCESS)
                return status;
            if (link_up)
                goto out;
        }
    }

    if (speed & QUORIN_LINK_SPEED_1GB_FULL) {
        ++attempts;
        // A 10 Gb attempt has already filled this in and must win, since it is the speed the final
        // retry falls back on.
        if (highest == QUORIN_LINK_SPEED_UNKNOWN)
            highest = QUORIN_LINK_SPEED_1GB_FULL;
        status = quorin_check_link(hw, &link_speed, &link_up, FALSE);
        if (status != QUORIN_SUCCESS)
            return status;
        if (link_speed == QUORIN_LINK_SPEED_1GB_FULL && link_up)
            goto out;
        set_module_speed(hw, QUORIN_LINK_SPEED_1GB_FULL);
        quorin_msleep(40);
        status = quorin_setup_mac_link(hw, QUORIN_LINK_SPEED_1GB_FULL, autoneg_wait_to_complete);
        if (status != QUORIN_SUCCESS)
            return status;
        quorin_flap_tx_laser(hw);
        quorin_msleep(100);
        status = quorin_check_link(hw, &link_speed, &link_up, FALSE);
        if (status != QUORIN_SUCCESS)
            return status;
        if (link_up)
            goto out;
    }

    // Several speeds tried without link: settle on the highest one alone.
    if (attempts > 1)
        status = quorin_setup_mac_link_multispeed_fiber(hw, highest, autoneg_wait_to_complete);

// Reached by the jumps and by falling through. The retry above names a single speed, so its own
// count stops at one and it cannot call itself again. It leaves just that speed in
// autoneg_advertised; the lines here then restore the full accepted set, for instance 10 Gb and 1
// Gb together.
out:
    hw->phy.autoneg_advertised = 0;
    if (speed & QUORIN_LINK_SPEED_10GB_FULL)
        hw->phy.autoneg_advertised |= QUORIN_LINK_SPEED_10GB_FULL;
    if (speed & QUORIN_LINK_SPEED_1GB_FULL)
        hw->phy.autoneg_advertised |= QUORIN_LINK_SPEED_1GB_FULL;
    return status;
}

// Changes the rate bit in two module registers, RS0 and then RS1, each by read, modify and write
// over I2C. Nothing is returned: the first failure is logged and ends the work, so a failure at
// RS1 leaves RS0 already switched.
void quorin_set_soft_rate_select_speed(quorin_hw* hw, quorin_link_speed speed) {
    constexpr UINT8 kRateSelect = 0x08;
    constexpr UINT8 kRs0 = 0x6E;
    constexpr UINT8 kRs1 = 0x76;
    UINT8 rate;
    switch (speed) {
    case QUORIN_LINK_SPEED_10GB_FULL:
        rate = kRateSelect;
        break;
    case QUORIN_LINK_SPEED_1GB_FULL:
        rate = 0;
        break;
    default:
        QUORIN_DEBUG("%s: Invalid fixed module speed\n", __func__);
        return;
    }
    UINT8 value = 0;
    if (quorin_read_i2c_byte(hw, kRs0, QUORIN_I2C_EEPROM_DEV_ADDR2, &value) != QUORIN_SUCCESS) {
        QUORIN_DEBUG("%s: Failed to read Rx Rate Select RS0\n", __func__);
        return;
    }
    // Only bit 3 changes; the module's other bits are written back as read. A value of 0x41
    // becomes 0x49 for 10 Gb and stays 0x41 for 1 Gb. The cast is there because the arithmetic is
    // done in int.
    value = static_cast<UINT8>((value & ~kRateSelect) | rate);
    if (quorin_write_i2c_byte(hw, kRs0, QUORIN_I2C_EEPROM_DEV_ADDR2, value) != QUORIN_SUCCESS) {
        QUORIN_DEBUG("%s: Failed to write Rx Rate Select RS0\n", __func__);
        return;
    }
    if (quorin_read_i2c_byte(hw, kRs1, QUORIN_I2C_EEPROM_DEV_ADDR2, &value) != QUORIN_SUCCESS) {
        QUORIN_DEBUG("%s: Failed to read Rx Rate Select RS1\n", __func__);
        return;
    }
    value = static_cast<UINT8>((value & ~kRateSelect) | rate);
    if (quorin_write_i2c_byte(hw, kRs1, QUORIN_I2C_EEPROM_DEV_ADDR2, value) != QUORIN_SUCCESS) {
        QUORIN_DEBUG("%s: Failed to write Rx Rate Select RS1\n", __func__);
        return;
    }
}

// ---- flow control -------------------------------------------------------------------

INT32 quorin_setup_fc_generic(quorin_hw* hw) {
    // Turns the requested mode into advertised pause bits. It reads the current advertisement for
    // the medium, edits the two pause bits in a local copy, and writes it back. What is really
    // used is settled later by quorin_fc_autoneg, once the partner has answered.
    QUORIN_TRACE();
    // Receive-only pause has no advertisement of its own: the switch below announces it with the
    // same bits as full. Strict mode therefore refuses it.
    if (hw->fc.strict_ieee && hw->fc.requested_mode == quorin_fc_rx_pause) {
        QUORIN_DEBUG("%s: quorin_fc_rx_pause not valid in strict IEEE mode\n\n", __func__);
        return QUORIN_ERR_INVALID_LINK_SETTINGS;
    }
    // The default is replaced in the structure itself, because quorin_negotiate_fc later compares
    // requested_mode with full.
    if (hw->fc.requested_mode == quorin_fc_default)
        hw->fc.requested_mode = quorin_fc_full;

    // Three working copies: reg for the 1 Gb PCS word, reg_bp for AUTOC and reg_cu for the 16-bit
    // PHY register. Those the medium does not use start at zero.
    UINT32 reg = 0;
    UINT32 reg_bp = 0;
    UINT16 reg_cu = 0;
    BOOLEAN locked = FALSE;
    const quorin_media_type media = hw->phy.media_type;
    switch (media) {
    case quorin_media_type_fiber:
    case quorin_media_type_fiber_fixed:
    case quorin_media_type_fiber_qsfp:
        reg = quorin_rd32(hw, QUORIN_PCS1GANA);
        break;
    case quorin_media_type_copper:
        (void)quorin_read_phy_reg(hw, QUORIN_MDIO_AUTO_NEG_ADVT, QUORIN_MDIO_AUTO_NEG_DEV_TYPE, &reg_cu);
        break;
    case quorin_media_type_backplane: {
        // From this read until autoc_write the semaphore may be held. Any new exit added in
        // between must release it when locked is set, as the default case below does.
        const INT32 status = autoc_read(hw, &locked, &reg_bp);
        if (status != QUORIN_SUCCESS)
            return status;
        reg = quorin_rd32(hw, QUORIN_PCS1GANA);
        break;
    }
    default:
        break;
    }

    switch (hw->fc.requested_mode) {
    case quorin_fc_none:
        reg &= ~(kPcsAdvSym | kPcsAdvAsm);
        if (media == quorin_media_type_backplane)
            reg_bp &= ~(QUORIN_AUTOC_SYM_PAUSE | QUORIN_AUTOC_ASM_PAUSE);
        else if (media == quorin_media_type_copper)
            reg_cu &= static_cast<UINT16>(~(kCopperAdvSym | kCopperAdvAsm));
        break;
    case quorin_fc_tx_pause:
        // Send-only pause is announced as asymmetric without symmetric. A copper word of 0x0400
        // becomes 0x0800.
        reg |= kPcsAdvAsm;
        reg &= ~kPcsAdvSym;
        if (media == quorin_media_type_backplane) {
            reg_bp |= QUORIN_AUTOC_ASM_PAUSE;
            reg_bp &= ~QUORIN_AUTOC_SYM_PAUSE;
        } else if (media == quorin_media_type_copper) {
            reg_cu |= static_cast<UINT16>(kCopperAdvAsm);
            reg_cu &= static_cast<UINT16>(~kCopperAdvSym);
        }
        break;
    // Both modes set both bits, so the partner cannot tell them apart. quorin_negotiate_fc
    // separates them again by looking at requested_mode.
    case quorin_fc_rx_pause:
    case quorin_fc_full:
        reg |= kPcsAdvSym | kPcsAdvAsm;
        if (media == quorin_media_type_backplane)
            reg_bp |= QUORIN_AUTOC_SYM_PAUSE | QUORIN_AUTOC_ASM_PAUSE;
        else if (media == quorin_media_type_copper)
            reg_cu |= static_cast<UINT16>(kCopperAdvSym | kCopperAdvAsm);
        break;
    default:
        QUORIN_DEBUG("%s: Flow control param set incorrectly\n\n", __func__);
        // A semaphore taken by the protected read is not kept on failure.
        if (locked)
            quorin_release_swfw_semaphore(hw, QUORIN_GSSR_MAC_CSR_SM);
        return QUORIN_ERR_CONFIG;
    }

    // Another test on enumeration order: only MAC types before quorin_mac_Pendrow have these PCS
    // registers written here.
    if (hw->mac.type < quorin_mac_Pendrow) {
        quorin_wr32(hw, QUORIN_PCS1GANA, reg);
        reg = quorin_rd32(hw, QUORIN_PCS1GLCTL);
        // In strict mode negotiation must not give up on a timer, so the time-out enable is
        // cleared. Otherwise the bit stays as it was read.
        if (hw->fc.strict_ieee)
            reg &= ~kPcs1gLctlAnTimeoutEnable;
        quorin_wr32(hw, QUORIN_PCS1GLCTL, reg);
        QUORIN_DEBUG("%s: Set up FC; PCS1GLCTL = 0x%08X\n", __func__, reg);
    }

    if (media == quorin_media_type_backplane) {
        // Changed pause bits reach the partner only through a new negotiation, so the same write
        // asks for a restart.
        reg_bp |= QUORIN_AUTOC_AN_RESTART;
        const INT32 status = autoc_write(hw, reg_bp, locked);
        if (status != QUORIN_SUCCESS)
            return status;
    } else if (media == quorin_media_type_copper && quorin_device_supports_autoneg_fc(hw)) {
        (void)quorin_write_phy_reg(hw, QUORIN_MDIO_AUTO_NEG_ADVT, QUORIN_MDIO_AUTO_NEG_DEV_TYPE, reg_cu);
    }
    QUORIN_DEBUG("%s: Set up FC; PCS1GLCTL = 0x%08X\n", __func__, reg);
    return QUORIN_SUCCESS;
}

INT32 quorin_fc_enable_generic(quorin_hw* hw) {
    // Checks the settings, lets negotiation choose current_mode, then programs the MAC from that
    // mode. Errors found by the checks return before any register here is written.
    QUORIN_TRACE();
    if (hw->fc.pause_time == 0)
        return QUORIN_ERR_INVALID_LINK_SETTINGS;
    // A lambda rather than a stored flag, because the negotiation below may change current_mode
    // between the uses.
    auto tx_pause = [hw] { return hw->fc.current_mode == quorin_fc_tx_pause || hw->fc.current_mode == quorin_fc_full; };
    if (tx_pause()) {
        for (UINT32 i = 0; i < QUORIN_DCB_MAX_TRAFFIC_CLASS; ++i) {
            // A high mark of zero means the class has no marks, and it is skipped. Otherwise the
            // low mark must be above zero and below the high one: 0x40 with 0x80 passes, 0x80 with
            // 0x80 is refused.
            if (hw->fc.high_water[i] != 0 &&
                (hw->fc.low_water[i] == 0 || hw->fc.low_water[i] >= hw->fc.high_water[i])) {
                QUORIN_DEBUG("%s: Invalid water mark configuration\n", __func__);
                return QUORIN_ERR_INVALID_LINK_SETTINGS;
            }
        }
    }

    // This must come before the registers are built, since it may change current_mode, which the
    // switch and the water mark loop below read. Without the hook current_mode is used as it
    // stands.
    if (hw->mac.ops.fc_autoneg != nullptr)
        hw->mac.ops.fc_autoneg(hw);

    // The old mode bits are cleared first, bits 2 to 11 of MFLCN and bits 3 and 4 of FCCFG, so
    // that a mode enabled earlier does not survive a change to a smaller one.
    UINT32 mflcn = quorin_rd32(hw, QUORIN_MFLCN) & ~0x00000FFCu;
    UINT32 fccfg = quorin_rd32(hw, QUORIN_FCCFG) & ~0x00000018u;
    constexpr UINT32 kMflcnRfce = 0x8;
    constexpr UINT32 kMflcnDpf = 0x2;
    constexpr UINT32 kFccfgTfce = 0x8;
    switch (hw->fc.current_mode) {
    case quorin_fc_none:
        break;
    case quorin_fc_rx_pause:
        mflcn |= kMflcnRfce;
        break;
    case quorin_fc_tx_pause:
        fccfg |= kFccfgTfce;
        break;
    case quorin_fc_full:
        mflcn |= kMflcnRfce;
        fccfg |= kFccfgTfce;
        break;
    default:
        QUORIN_DEBUG("%s: Flow control param set incorrectly\n\n", __func__);
        return QUORIN_ERR_CONFIG;
    }
    mflcn |= kMflcnDpf;
    quorin_wr32(hw, QUORIN_MFLCN, mflcn);
    quorin_wr32(hw, QUORIN_FCCFG, fccfg);

    for (UINT32 i = 0; i < QUORIN_DCB_MAX_TRAFFIC_CLASS; ++i) {
        if (tx_pause() && hw->fc.high_water[i] != 0) {
            // The marks are shifted by ten, which multiplies by 1024, and bit 31 is set along with
            // them. A low mark of 0x40 gives 0x80010000.
            quorin_wr32(hw, QUORIN_FCRTL0 + 4 * i, (hw->fc.low_water[i] << 10) | 0x80000000u);
            quorin_wr32(hw, QUORIN_FCRTH0 + 4 * i, (hw->fc.high_water[i] << 10) | 0x80000000u);
        } else {
            // Classes that send no pause get a zero low mark and a high mark 0x6000 bytes (24 KB)
            // below the packet buffer size. A size of 0x80000 gives 0x7A000.
            quorin_wr32(hw, QUORIN_FCRTL0 + 4 * i, 0);
            quorin_wr32(hw, QUORIN_FCRTH0 + 4 * i, quorin_rd32(hw, QUORIN_RXPBSIZE0 + 4 * i) - 0x6000);
        }
    }
    // The multiplication copies the 16-bit time into both halves of the word: 0x0680 becomes
    // 0x06800680. Each of the four registers thus serves two classes, and FCRTV below gets half
    // the time, 0x0340.
    const UINT32 pause = static_cast<UINT32>(hw->fc.pause_time) * 0x00010001u;
    for (UINT32 i = 0; i < 4; ++i)
        quorin_wr32(hw, QUORIN_FCTTV0 + 4 * i, pause);
    quorin_wr32(hw, QUORIN_FCRTV, hw->fc.pause_time / 2u);
    return QUORIN_SUCCESS;
}

void quorin_fc_autoneg(quorin_hw* hw) {
    QUORIN_TRACE();
    // The status starts as not negotiated, and only a successful helper changes it. Disabled
    // negotiation, a link that is down and an unsupported medium or speed therefore all end in the
    // fallback at the bottom.
    INT32 status = QUORIN_ERR_FC_NOT_NEGOTIATED;
    quorin_link_speed speed = QUORIN_LINK_SPEED_UNKNOWN;
    BOOLEAN link_up = FALSE;

    if (hw->fc.disable_fc_autoneg) {
        QUORIN_DEBUG("%s: Flow control autoneg is disabled\n", __func__);
    } else if (quorin_check_link(hw, &speed, &link_up, FALSE) != QUORIN_SUCCESS || !link_up) {
        QUORIN_DEBUG("%s: The link is down\n", __func__);
    } else {
        switch (hw->phy.media_type) {
        case quorin_media_type_fiber:
        case quorin_media_type_fiber_fixed:
        case quorin_media_type_fiber_qsfp:
            // Fibre pause negotiation is read from the 1 Gb PCS registers, so at any other speed
            // the requested mode is used as it is.
            if (speed == QUORIN_LINK_SPEED_1GB_FULL)
                status = quorin_fc_autoneg_fiber(hw);
            break;
        case quorin_media_type_backplane:
            status = quorin_fc_autoneg_backplane(hw);
            break;
        case quorin_media_type_copper:
            if (quorin_device_supports_autoneg_fc(hw))
                status = quorin_fc_autoneg_copper(hw);
            break;
        default:
            break;
        }
    }
    // On success the helper has already stored current_mode through quorin_negotiate_fc. Otherwise
    // the requested mode is imposed without the partner's agreement.
    if (status == QUORIN_SUCCESS) {
        hw->fc.fc_was_autonegged = TRUE;
    } else {
        hw->fc.fc_was_autonegged = FALSE;
        hw->fc.current_mode = hw->fc.requested_mode;
    }
}

INT32 quorin_fc_autoneg_fiber(quorin_hw* hw) {
    // The result counts only if negotiation is marked complete and not timed out; both bits are
    // tested because one alone does not settle it.
    const UINT32 linkstat = quorin_rd32(hw, QUORIN_PCS1GLSTA);
    if ((linkstat & kPcsLinkAnComplete) == 0 || (linkstat & kPcsLinkAnTimedOut) != 0) {
        QUORIN_DEBUG("%s: Auto-Negotiation did not complete or timed out\n", __func__);
        return QUORIN_ERR_FC_NOT_NEGOTIATED;
    }
    const UINT32 adv = quorin_rd32(hw, QUORIN_PCS1GANA);
    const UINT32 lp = quorin_rd32(hw, QUORIN_PCS1GANLP);
    return quorin_negotiate_fc(hw, adv, lp, kPcsAdvSym, kPcsAdvAsm, kPcsAdvSym, kPcsAdvAsm);
}

INT32 quorin_fc_autoneg_backplane(quorin_hw* hw) {
    if ((quorin_rd32(hw, QUORIN_LINKS) & QUORIN_LINKS_KX_AN_COMP) == 0) {
        QUORIN_DEBUG("%s: Auto-Negotiation did not complete\n", __func__);
        return QUORIN_ERR_FC_NOT_NEGOTIATED;
    }
    // This MAC needs a second test, in LINKS2, that the partner negotiates at all before its word
    // in ANLP1 is used.
    if (hw->mac.type == quorin_mac_halbrineEB && (quorin_rd32(hw, QUORIN_LINKS2) & kLinks2AnSupported) == 0) {
        QUORIN_DEBUG("%s: Link partner is not AN enabled\n", __func__);
        return QUORIN_ERR_FC_NOT_NEGOTIATED;
    }
    const UINT32 autoc = quorin_rd32(hw, QUORIN_AUTOC);
    const UINT32 anlp1 = quorin_rd32(hw, QUORIN_ANLP1);
    return quorin_negotiate_fc(hw, autoc, anlp1, QUORIN_AUTOC_SYM_PAUSE, QUORIN_AUTOC_ASM_PAUSE, kBackplaneLpSym,
                               kBackplaneLpAsm);
}

INT32 quorin_fc_autoneg_copper(quorin_hw* hw) {
    // Both words start at zero and the read results are ignored. A word that a read leaves
    // untouched stays zero, which quorin_negotiate_fc answers with not negotiated.
    UINT16 adv = 0;
    UINT16 lp = 0;
    (void)quorin_read_phy_reg(hw, QUORIN_MDIO_AUTO_NEG_ADVT, QUORIN_MDIO_AUTO_NEG_DEV_TYPE, &adv);
    (void)quorin_read_phy_reg(hw, QUORIN_MDIO_AUTO_NEG_LP, QUORIN_MDIO_AUTO_NEG_DEV_TYPE, &lp);
    return quorin_negotiate_fc(hw, adv, lp, kCopperAdvSym, kCopperAdvAsm, kCopperAdvSym, kCopperAdvAsm);
}

INT32 quorin_negotiate_fc(quorin_hw* hw, UINT32 adv_reg, UINT32 lp_reg, UINT32 adv_sym, UINT32 adv_asm, UINT32 lp_sym,
                          UINT32 lp_asm) {
    // A word of zero is taken as no advertisement at all, and current_mode is left untouched. A
    // word that has other bits but no pause bits passes, and ends in the last branch as no flow
    // control.
    if (adv_reg == 0 || lp_reg == 0) {
        QUORIN_DEBUG("%s: Local or link partner's advertised flow control settings are NULL. "
                     "Local: %x, link partner: %x\n\n",
                     __func__, adv_reg, lp_reg);
        return QUORIN_ERR_FC_NOT_NEGOTIATED;
    }
    const bool a_sym = (adv_reg & adv_sym) != 0;
    const bool a_asm = (adv_reg & adv_asm) != 0;
    const bool l_sym = (lp_reg & lp_sym) != 0;
    const bool l_asm = (lp_reg & lp_asm) != 0;
    if (a_sym && l_sym) {
        // Both sides announce symmetric pause. Since quorin_setup_fc_generic announces
        // receive-only like full, the local request decides here; without this test a receive-only
        // port would start sending pause frames.
        if (hw->fc.requested_mode == quorin_fc_full) {
            hw->fc.current_mode = quorin_fc_full;
            QUORIN_DEBUG("%s: Flow Control = FULL.\n", __func__);
        } else {
            hw->fc.current_mode = quorin_fc_rx_pause;
            QUORIN_DEBUG("%s: Flow Control=RX PAUSE frames only\n", __func__);
        }
    } else if (!a_sym && a_asm && l_sym && l_asm) {
        // The local side offers only asymmetric and the partner offers both bits: this side may
        // send pause and the partner obeys.
        hw->fc.current_mode = quorin_fc_tx_pause;
        QUORIN_DEBUG("%s: Flow Control = TX PAUSE frames only.\n", __func__);
    } else if (a_sym && a_asm && !l_sym && l_asm) {
        // The mirror case: both bits here, asymmetric alone at the partner, so this side only
        // obeys pause frames.
        hw->fc.current_mode = quorin_fc_rx_pause;
        QUORIN_DEBUG("%s: Flow Control = RX PAUSE frames only.\n", __func__);
    } else {
        hw->fc.current_mode = quorin_fc_none;
        QUORIN_DEBUG("%s: Flow Control = NONE.\n", __func__);
    }
    // No flow control is also a negotiated result, so it returns success and quorin_fc_autoneg
    // does not put the requested mode back.
    return QUORIN_SUCCESS;
}

BOOLEAN quorin_device_supports_autoneg_fc(quorin_hw* hw) {
    QUORIN_TRACE();
    bool supported = false;
    switch (hw->phy.media_type) {
    case quorin_media_type_fiber:
    case quorin_media_type_fiber_fixed:
    case quorin_media_type_fiber_qsfp: {
        quorin_link_speed speed = QUORIN_LINK_SPEED_UNKNOWN;
        BOOLEAN link_up = FALSE;
        (void)quorin_check_link(hw, &speed, &link_up, FALSE);
        // With the link down the speed is not known yet, so fibre counts as able to negotiate;
        // once the link is up only 1 Gb does.
        supported = !link_up || speed == QUORIN_LINK_SPEED_1GB_FULL;
        break;
    }
    case quorin_media_type_backplane:
        supported = true;
        break;
    case quorin_media_type_copper:
        // Copper support is decided per device ID, so a new copper device is refused until it is
        // listed here.
        switch (hw->device_id) {
        case 0x10FA:
        case 0x1512:
        case 0x151C:
        case 0x1528:
        case 0x155C:
        case 0x1560:
        case 0x1563:
        case 0x15AD:
        case 0x15C8:
        case 0x15D1:
        case 0x15E4:
        case 0x15E5:
            supported = true;
            break;
        default:
            break;
        }
        break;
    default:
        break;
    }
    if (!supported)
        QUORIN_DEBUG("%s: Device %x does not support flow control autoneg\n", __func__, hw->device_id);
    return supported ? TRUE : FALSE;
}

// ---- LEDs ------------------------------------------------------------------------------

INT32 quorin_led_on_generic(quorin_hw* hw, UINT32 index) {
    QUORIN_TRACE();
    if (index > kMaxLedIndex)
        return QUORIN_ERR_PARAM;
    set_led_mode(hw, index, kLedModeOn);
    return QUORIN_SUCCESS;
}

INT32 quorin_led_off_generic(quorin_hw* hw, UINT32 index) {
    QUORIN_TRACE();
    if (index > kMaxLedIndex)
        return QUORIN_ERR_PARAM;
    set_led_mode(hw, index, kLedModeOff);
    return QUORIN_SUCCESS;
}

INT32 quorin_blink_led_start_generic(quorin_hw* hw, UINT32 index) {
    // Blinking needs link, so a port without it has its link forced first through AUTOC.
    // quorin_blink_led_stop_generic takes the force away again, which makes the two functions a
    // pair.
    QUORIN_TRACE();
    if (index > kMaxLedIndex)
        return QUORIN_ERR_PARAM;
    // LEDCTL is read before the link is forced and written back at the end, so the other LEDs get
    // the settings they had on entry.
    UINT32 led = quorin_rd32(hw, QUORIN_LEDCTL);
    quorin_link_speed speed = QUORIN_LINK_SPEED_UNKNOWN;
    BOOLEAN link_up = FALSE;
    (void)quorin_check_link(hw, &speed, &link_up, FALSE);
    if (!link_up) {
        // Without link the LED does not blink: force the link up first.
        BOOLEAN locked = FALSE;
        UINT32 autoc = 0;
        INT32 status = autoc_read(hw, &locked, &autoc);
        if (status != QUORIN_SUCCESS)
            return status;
        autoc |= QUORIN_AUTOC_AN_RESTART | QUORIN_AUTOC_FLU;
        status = autoc_write(hw, autoc, locked);
        if (status != QUORIN_SUCCESS)
            return status;
        quorin_flush(hw);
        // Gives the forced link time to come up before the LED is switched.
        quorin_msleep(10);
    }
    // Clears the mode field and sets the blink bit. For LED 1 this clears 0x0F00 and sets 0x8000.
    led &= ~(0xFu << (8 * index));
    led |= kLedBlink << (8 * index);
    quorin_wr32(hw, QUORIN_LEDCTL, led);
    quorin_flush(hw);
    return QUORIN_SUCCESS;
}

INT32 quorin_blink_led_stop_generic(quorin_hw* hw, UINT32 index) {
    QUORIN_TRACE();
    if (index > kMaxLedIndex)
        return QUORIN_ERR_PARAM;
    UINT32 led = quorin_rd32(hw, QUORIN_LEDCTL);
    BOOLEAN locked = FALSE;
    UINT32 autoc = 0;
    INT32 status = autoc_read(hw, &locked, &autoc);
    if (status != QUORIN_SUCCESS)
        return status;
    // The force is dropped and negotiation restarted on every stop, even if the start found link
    // and never forced it. A stop can therefore disturb a running link.
    autoc &= ~QUORIN_AUTOC_FLU;
    autoc |= QUORIN_AUTOC_AN_RESTART;
    status = autoc_write(hw, autoc, locked);
    if (status != QUORIN_SUCCESS)
        return status;
    // Mode and blink bits are both cleared before the link activity mode goes in. For LED 2 this
    // clears 0x008F0000 and sets 0x00040000.
    led &= ~(0xFu << (8 * index));
    led &= ~(kLedBlink << (8 * index));
    led |= kLedModeLinkActivity << (8 * index);
    quorin_wr32(hw, QUORIN_LEDCTL, led);
    quorin_flush(hw);
    return QUORIN_SUCCESS;
}
