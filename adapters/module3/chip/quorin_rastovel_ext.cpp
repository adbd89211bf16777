// The fourth generation's outside devices: the 10GBASE-T copper PHY (its
// initialisation, link, alarms, reset, low-power link-up and LEDs), the
// Marvell gigabit PHY on clause-22 MDIO, and the retimer in front of one
// fiber device's module cage with the port expander holding its reset line.
#include <initializer_list>

#include "quorin_api.h"
#include "quorin_osdep.h"
#include "quorin_phy.h"
#include "quorin_rastovel.h"
#include "quorin_regs.h"
#include "quorin_sem.h"

namespace quorin_rastovel_ext {

// The same register number names a different register under each device type: 0xCC00 is read under
// kVendor1 for alarms and under kAutoNeg before a low-power link setup. A register number is
// therefore meaningless without its device type, and the two must be changed together.
constexpr UINT32 kVendor1 = QUORIN_MDIO_VENDOR_SPECIFIC_1_DEV_TYPE; // MMD 30
constexpr UINT32 kAutoNeg = QUORIN_MDIO_AUTO_NEG_DEV_TYPE;          // MMD 7
constexpr UINT32 kPma = QUORIN_MDIO_PMA_PMD_DEV_TYPE;               // MMD 1
// Compared with the whole word read from 0xC850, not used as a mask. A different fault code there
// does not end the alarm check, which goes on to look for a link change.
constexpr UINT16 kOverTemperatureFault = 0x8007;
// Highest index accepted, inclusive: 0, 1 and 2 reach registers 0xC430 to 0xC432.
constexpr UINT32 kMaxLedIndex = 2;

// Without an installed read op, *value is left as the caller set it, so the status must be tested
// before the value is used.
INT32 phy_read(quorin_hw* hw, UINT32 reg, UINT32 dev, UINT16* value) {
    return hw->phy.ops.read_reg != nullptr ? hw->phy.ops.read_reg(hw, reg, dev, value) : QUORIN_NOT_IMPLEMENTED;
}
INT32 phy_write(quorin_hw* hw, UINT32 reg, UINT32 dev, UINT16 value) {
    return hw->phy.ops.write_reg != nullptr ? hw->phy.ops.write_reg(hw, reg, dev, value) : QUORIN_NOT_IMPLEMENTED;
}
// Read, set bits, write; the first failure is returned.
INT32 phy_set_bits(quorin_hw* hw, UINT32 reg, UINT32 dev, UINT16 bits) {
    // Bits that are already set stay set, so repeating a call with the same mask asks for the same
    // register contents.
    UINT16 value = 0;
    const INT32 status = phy_read(hw, reg, dev, &value);
    if (status != QUORIN_SUCCESS)
        return status;
    return phy_write(hw, reg, dev, static_cast<UINT16>(value | bits));
}

// Marvell PHY registers through the clause-22 pair (the caller holds the
// semaphore).
INT32 m88_read(quorin_hw* hw, UINT32 reg, UINT16* value) { return hw->phy.ops.read_reg_mdi(hw, reg, 0, value); }
// The clause-22 ops are called without the null test that phy_read and phy_write make, so both
// must be installed before a Marvell routine runs.
INT32 m88_write(quorin_hw* hw, UINT32 reg, UINT16 value) { return hw->phy.ops.write_reg_mdi(hw, reg, 0, value); }
// Register 22 selects the page that the following register numbers refer to, and the choice
// outlasts the call. The routines below therefore go back to page 0 before they release the
// semaphore, on their failure paths too.
INT32 m88_page(quorin_hw* hw, UINT16 page) { return m88_write(hw, 22, page); }

// Joined to the PHY's own semaphore mask by both Marvell routines. The release must use the same
// combined mask as the acquire.
constexpr UINT32 kM88Semaphore = QUORIN_GSSR_TOKEN_SM;

} // namespace quorin_rastovel_ext

// ---- copper PHY -------------------------------------------------------------------------------

INT32 quorin_init_ext_t_rastovelem(quorin_hw* hw) {
    // The low two bits of 0xCC02 decide whether there is work: with both clear nothing is written.
    // Otherwise bit 15 of 0xC479 is cleared and the rest is written back unchanged, so 0x8012
    // becomes 0x0012.
    UINT16 status_word = 0;
    INT32 status = quorin_rastovel_ext::phy_read(hw, 0xCC02, quorin_rastovel_ext::kPma, &status_word);
    if (status != QUORIN_SUCCESS)
        return status;
    // Only after a PHY reset.
    if ((status_word & 0x3) == 0)
        return QUORIN_SUCCESS;
    UINT16 value = 0;
    status = quorin_rastovel_ext::phy_read(hw, 0xC479, quorin_rastovel_ext::kVendor1, &value);
    if (status != QUORIN_SUCCESS)
        return status;
    return quorin_rastovel_ext::phy_write(hw, 0xC479, quorin_rastovel_ext::kVendor1,
                                          static_cast<UINT16>(value & ~0x8000));
}

INT32 quorin_ext_phy_t_rastovelem_get_link(quorin_hw* hw, BOOLEAN* link_up) {
    *link_up = FALSE;
    // The link bit is latched low: the second read tells the present state.
    UINT16 value = 0;
    // Either read can fail, and *link_up is then still FALSE. The value of this first read is
    // dropped on purpose; it only clears the latch.
    INT32 status = quorin_rastovel_ext::phy_read(hw, 0x1, quorin_rastovel_ext::kAutoNeg, &value);
    if (status != QUORIN_SUCCESS)
        return status;
    status = quorin_rastovel_ext::phy_read(hw, 0x1, quorin_rastovel_ext::kAutoNeg, &value);
    if (status != QUORIN_SUCCESS)
        return status;
    *link_up = (value & 0x4) != 0 ? TRUE : FALSE;
    return QUORIN_SUCCESS;
}

INT32 quorin_get_lcd_t_rastovelem(quorin_hw* hw, quorin_link_speed* lcd_speed) {
    *lcd_speed = QUORIN_LINK_SPEED_UNKNOWN;
    // Finds the lowest speed shared with the partner by testing 1 Gb/s first: a partner offering
    // it settles the answer, whatever else it offers. 10 Gb/s is the fallback, subject to the NVM
    // word below.
    UINT16 partner = 0;
    const INT32 status = quorin_rastovel_ext::phy_read(hw, 0xE820, quorin_rastovel_ext::kAutoNeg, &partner);
    if (status != QUORIN_SUCCESS)
        return status;
    if (partner & 0x8000) {
        *lcd_speed = QUORIN_LINK_SPEED_1GB_FULL;
        return QUORIN_SUCCESS;
    }
    // This is the cached word, not a fresh NVM read, so the caller must have filled ctrl_word_3
    // first, as quorin_enter_lplu_t_rastovelem does.
    const UINT16 word = hw->eeprom.ctrl_word_3;
    // These bits rule out 10 Gb/s, and the result is success with an unknown speed, so callers
    // have to test the speed as well as the status. Bit 0x0100 counts only for a nonzero lan_id:
    // with the word at 0x0100, lan_id 1 gets unknown and lan_id 0 gets 10 Gb/s. Bit 0x0040 counts
    // for either.
    if ((hw->bus.lan_id != 0 && (word & 0x0100) != 0) || (word & 0x0040) != 0)
        return QUORIN_SUCCESS;
    *lcd_speed = QUORIN_LINK_SPEED_10GB_FULL;
    return QUORIN_SUCCESS;
}

// Drops the copper link to the lowest common speed, or powers the PHY off when no link has to be
// kept or no usable speed is found. Failed reads are mostly returned as they are, with the PHY's
// power left alone; the second link check is the exception and leads to power-off.
INT32 quorin_enter_lplu_t_rastovelem(quorin_hw* hw) {
    QUORIN_TRACE();
    if (hw->mac.type == quorin_mac_RastovelEM_x && (quorin_rd32(hw, QUORIN_FUSES0_GROUP0) & QUORIN_FUSES0_300MHZ) != 0)
        return QUORIN_SUCCESS;
    // With resets blocked neither the power state nor the link is touched, and the call still
    // reports success.
    if (quorin_check_reset_blocked(hw))
        return QUORIN_SUCCESS;

    BOOLEAN link_up = FALSE;
    INT32 status = quorin_ext_phy_t_rastovelem_get_link(hw, &link_up);
    if (status != QUORIN_SUCCESS)
        return status;
    // Refreshes the cached word, which is tested just below and again inside
    // quorin_get_lcd_t_rastovelem. Moving this read after that call would let it decide on an old
    // value.
    status = quorin_read_eeprom(hw, 0x38, &hw->eeprom.ctrl_word_3);
    if (status != QUORIN_SUCCESS)
        return status;
    // Low-power link-up only when the NVM allows it and something wants the
    // link kept.
    if (!link_up || (hw->eeprom.ctrl_word_3 & 0x0008) == 0 || (!hw->wol_enabled && !quorin_mng_present(hw)))
        return quorin_set_copper_phy_power(hw, FALSE);

    quorin_link_speed lcd = QUORIN_LINK_SPEED_UNKNOWN;
    status = quorin_get_lcd_t_rastovelem(hw, &lcd);
    if (status != QUORIN_SUCCESS)
        return status;
    // Unknown also covers the case where the NVM word excludes 10 Gb/s and the partner does not
    // offer 1 Gb/s: there is nothing to negotiate down to, so the PHY goes off.
    if (lcd == QUORIN_LINK_SPEED_UNKNOWN)
        return quorin_set_copper_phy_power(hw, FALSE);

    UINT16 vendor = 0;
    status = quorin_rastovel_ext::phy_read(hw, 0xC800, quorin_rastovel_ext::kAutoNeg, &vendor);
    if (status != QUORIN_SUCCESS)
        return status;
    if (quorin_ext_phy_t_rastovelem_get_link(hw, &link_up) != QUORIN_SUCCESS)
        return quorin_set_copper_phy_power(hw, FALSE);
    // Already at the lowest common speed.
    const UINT16 speed_bits = vendor & 0x6;
    // Bits 1 and 2 of the vendor word give the present speed: 0x4 is matched with 1 Gb/s and 0x6
    // with 10 Gb/s. A vendor word of 0x0007 masks to 0x6, so with a lowest common speed of 10 Gb/s
    // the link is left alone and no new negotiation starts.
    if ((speed_bits == 0x4 && lcd == QUORIN_LINK_SPEED_1GB_FULL) ||
        (speed_bits == 0x6 && lcd == QUORIN_LINK_SPEED_10GB_FULL))
        return QUORIN_SUCCESS;

    // The values are thrown away; the reads themselves are what is wanted, and they have to come
    // before the new link setup. A failed read stops the routine before the link is disturbed.
    UINT16 unused = 0;
    for (UINT32 reg : {0xCC00u, 0x20u, 0xC400u}) {
        status = quorin_rastovel_ext::phy_read(hw, reg, quorin_rastovel_ext::kAutoNeg, &unused);
        if (status != QUORIN_SUCCESS)
            return status;
    }
    // The advertised speeds are put back whatever the setup returns, so the low-power speed does
    // not replace the configured choice for later link setups.
    const quorin_autoneg_advertised saved = hw->phy.autoneg_advertised;
    status = quorin_setup_link(hw, lcd, FALSE);
    hw->phy.autoneg_advertised = saved;
    return status;
}

// Walks from the summary alarm registers to the detailed ones and stops at the first level with
// nothing raised. Success with *lsc FALSE therefore means no link change, while a failed read
// shows only in the status.
INT32 quorin_get_lasi_ext_t_rastovelem(quorin_hw* hw, BOOLEAN* lsc) {
    *lsc = FALSE;
    UINT16 reg = 0;
    INT32 status = quorin_rastovel_ext::phy_read(hw, 0xFC00, quorin_rastovel_ext::kVendor1, &reg);
    if (status != QUORIN_SUCCESS || (reg & 0x1) == 0)
        return status;
    // The same two bits that quorin_enable_lasi_ext_t_rastovelem turns on in 0xFF01. With neither
    // raised, the fault and link registers are not read.
    status = quorin_rastovel_ext::phy_read(hw, 0xFC01, quorin_rastovel_ext::kVendor1, &reg);
    if (status != QUORIN_SUCCESS || (reg & 0x1004) == 0)
        return status;
    status = quorin_rastovel_ext::phy_read(hw, 0xCC00, quorin_rastovel_ext::kVendor1, &reg);
    if (status != QUORIN_SUCCESS)
        return status;
    // Overheating is judged before any link change, so this return leaves *lsc FALSE. The result
    // of the power-down is dropped so that the caller gets the over-temperature code rather than a
    // power error.
    if (reg & 0x4000) {
        (void)quorin_set_copper_phy_power(hw, FALSE);
        return QUORIN_ERR_OVERTEMP;
    }
    // This bit reports a fault without saying which, so the code in 0xC850 has to be read before
    // the PHY is powered down.
    if (reg & 0x0010) {
        UINT16 fault = 0;
        status = quorin_rastovel_ext::phy_read(hw, 0xC850, quorin_rastovel_ext::kVendor1, &fault);
        if (status != QUORIN_SUCCESS)
            return status;
        if (fault == quorin_rastovel_ext::kOverTemperatureFault) {
            (void)quorin_set_copper_phy_power(hw, FALSE);
            return QUORIN_ERR_OVERTEMP;
        }
    }
    // From here the auto-negotiation device is read. 0xFC00 is the number already used above for
    // the vendor device, but it is another register.
    status = quorin_rastovel_ext::phy_read(hw, 0xFC00, quorin_rastovel_ext::kAutoNeg, &reg);
    if (status != QUORIN_SUCCESS || (reg & 0x0200) == 0)
        return status;
    status = quorin_rastovel_ext::phy_read(hw, 0xCC01, quorin_rastovel_ext::kAutoNeg, &reg);
    if (status == QUORIN_SUCCESS && (reg & 0x1) != 0) {
        *lsc = TRUE;
        return QUORIN_SUCCESS;
    }
    // Either the error of the last read, or success with no link change to report.
    return status;
}

INT32 quorin_handle_lasi_ext_t_rastovelem(quorin_hw* hw) {
    BOOLEAN lsc = FALSE;
    // An over-temperature code or a read error goes up unchanged, and the internal PHY is then
    // left alone. It is set up again only after a reported link change.
    const INT32 status = quorin_get_lasi_ext_t_rastovelem(hw, &lsc);
    if (status != QUORIN_SUCCESS || !lsc)
        return status;
    return quorin_setup_internal_phy(hw);
}

INT32 quorin_enable_lasi_ext_t_rastovelem(quorin_hw* hw) {
    // Reading the alarms clears what is pending.
    BOOLEAN lsc = FALSE;
    (void)quorin_get_lasi_ext_t_rastovelem(hw, &lsc);
    // The enables run from the single causes to the summary: link change here, then the fault
    // causes, then their groups, and the master bit in 0xFF00 last. A failure on the way returns
    // before that master bit is set.
    INT32 status = quorin_rastovel_ext::phy_set_bits(hw, 0xD401, quorin_rastovel_ext::kAutoNeg, 0x0001);
    if (status != QUORIN_SUCCESS)
        return status;
    // 0x4010 combines 0x4000 and 0x0010, the two bits of 0xCC00 that the alarm check tests. A
    // cause added in one place needs its bit in the other.
    status = quorin_rastovel_ext::phy_set_bits(hw, 0xD400, quorin_rastovel_ext::kVendor1, 0x4010);
    if (status != QUORIN_SUCCESS)
        return status;
    status = quorin_rastovel_ext::phy_set_bits(hw, 0xFF01, quorin_rastovel_ext::kVendor1, 0x1004);
    if (status != QUORIN_SUCCESS)
        return status;
    return quorin_rastovel_ext::phy_set_bits(hw, 0xFF00, quorin_rastovel_ext::kVendor1, 0x0001);
}

INT32 quorin_reset_phy_t_Rastovelem(quorin_hw* hw) {
    // The alarm enables follow the reset because a PHY reset can drop them; after a failed reset
    // they are not attempted.
    const INT32 status = quorin_reset_phy_generic(hw);
    if (status != QUORIN_SUCCESS)
        return status;
    return quorin_enable_lasi_ext_t_rastovelem(hw);
}

INT32 quorin_led_on_t_Rastovelem(quorin_hw* hw, UINT32 led_idx) {
    QUORIN_TRACE();
    // Checked before any access, because the index is added straight to the register number: 3
    // would reach 0xC433.
    if (led_idx > quorin_rastovel_ext::kMaxLedIndex)
        return QUORIN_ERR_PARAM;
    // Bit 8 turns the LED on and the remaining bits are kept, so 0x0023 is written back as 0x0123.
    UINT16 value = 0;
    (void)quorin_read_phy_reg(hw, 0xC430 + led_idx, quorin_rastovel_ext::kVendor1, &value);
    (void)quorin_write_phy_reg(hw, 0xC430 + led_idx, quorin_rastovel_ext::kVendor1,
                               static_cast<UINT16>(value | 0x0100));
    return QUORIN_SUCCESS;
}

INT32 quorin_led_off_t_Rastovelem(quorin_hw* hw, UINT32 led_idx) {
    QUORIN_TRACE();
    if (led_idx > quorin_rastovel_ext::kMaxLedIndex)
        return QUORIN_ERR_PARAM;
    // The reverse of the on call: bit 8 is cleared and the rest kept, so 0x0123 becomes 0x0023.
    UINT16 value = 0;
    (void)quorin_read_phy_reg(hw, 0xC430 + led_idx, quorin_rastovel_ext::kVendor1, &value);
    (void)quorin_write_phy_reg(hw, 0xC430 + led_idx, quorin_rastovel_ext::kVendor1,
                               static_cast<UINT16>(value & ~0x0100));
    return QUORIN_SUCCESS;
}

// ---- Marvell gigabit PHY --------------------------------------------------------------------

INT32 quorin_reset_phy_m88(quorin_hw* hw) {
    QUORIN_TRACE();
    // A skipped reset reports success too, and the advertised speeds are not filled in on this
    // path.
    if (hw->phy.reset_disable || quorin_check_reset_blocked(hw))
        return QUORIN_SUCCESS;
    const UINT32 mask = hw->phy.phy_semaphore_mask | quorin_rastovel_ext::kM88Semaphore;
    INT32 status = quorin_acquire_swfw_semaphore(hw, mask);
    if (status != QUORIN_SUCCESS)
        return status;

    // Preparation that depends on the PHY id. Its errors are not reported; the register sequence
    // below runs either way and reports its own.
    switch (hw->phy.id) {
    case 0x01410DD0: {
        // A software reset of the copper side first.
        if (quorin_rastovel_ext::m88_page(hw, 0) == QUORIN_SUCCESS) {
            UINT16 control = 0;
            // Bit 15 of the control register starts the reset and the other control bits are kept.
            // The delay runs only if the write went through.
            if (quorin_rastovel_ext::m88_read(hw, 0, &control) == QUORIN_SUCCESS &&
                quorin_rastovel_ext::m88_write(hw, 0, static_cast<UINT16>(control | 0x8000)) == QUORIN_SUCCESS)
                quorin_udelay(10);
        }
        break;
    }
    case 0x01410EA0:
        (void)quorin_rastovel_ext::m88_page(hw, 0);
        break;
    default:
        break;
    }

    struct Write {
        UINT32 reg;
        UINT16 value;
    };
    // The order matters, since each write to register 22 chooses the page for the entries after
    // it: 0x8140 goes to register 0 of page 1, 0x8001 to register 20 of page 18, 0x9140 to
    // register 0 of page 1 again, and the last two to registers 16 and 0 of page 0. Moving an
    // entry would send it to another page.
    const Write writes[] = {
        {22, 1}, {0, 0x8140}, {22, 18}, {20, 0x8001}, {22, 1}, {0, 0x9140}, {22, 0}, {16, 0x3360}, {0, 0x9340},
    };
    for (const Write& write : writes) {
        status = quorin_rastovel_ext::m88_write(hw, write.reg, write.value);
        // The failure may have come with another page selected, so page 0 is chosen again while
        // the semaphore is still held.
        if (status != QUORIN_SUCCESS) {
            (void)quorin_rastovel_ext::m88_page(hw, 0);
            quorin_release_swfw_semaphore(hw, mask);
            return status;
        }
    }
    // Released before quorin_setup_m88, which acquires the same mask for itself.
    quorin_release_swfw_semaphore(hw, mask);
    // Zero means that no speeds have been chosen. Left at zero, the setup below would clear the
    // speed bits and add none back; a nonzero choice is kept.
    if (hw->phy.autoneg_advertised == 0)
        hw->phy.autoneg_advertised =
            QUORIN_LINK_SPEED_1GB_FULL | QUORIN_LINK_SPEED_100_FULL | QUORIN_LINK_SPEED_10_FULL;
    return quorin_setup_m88(hw);
}

INT32 quorin_setup_m88(quorin_hw* hw) {
    QUORIN_TRACE();
    if (hw->phy.reset_disable || quorin_check_reset_blocked(hw))
        return QUORIN_SUCCESS;
    const UINT32 mask = hw->phy.phy_semaphore_mask | quorin_rastovel_ext::kM88Semaphore;
    INT32 status = quorin_acquire_swfw_semaphore(hw, mask);
    if (status != QUORIN_SUCCESS)
        return status;

    const quorin_autoneg_advertised adv = hw->phy.autoneg_advertised;
    UINT16 value = 0;
    // The lambda lets each step return early while the page reset and the semaphore release stay
    // in one place after it. A direct return from the outer function here would leave the
    // semaphore held.
    status = [&]() -> INT32 {
        INT32 s = quorin_rastovel_ext::m88_page(hw, 0);
        if (s != QUORIN_SUCCESS)
            return s;
        if ((s = quorin_rastovel_ext::m88_read(hw, 0, &value)) != QUORIN_SUCCESS)
            return s;
        // Only bit 11 is dropped, so a control word of 0x1940 is written back as 0x1140. The
        // write's own result is ignored.
        if (value & 0x0800) // powered down
            (void)quorin_rastovel_ext::m88_write(hw, 0, static_cast<UINT16>(value & ~0x0800));
        if ((s = quorin_rastovel_ext::m88_read(hw, 16, &value)) != QUORIN_SUCCESS)
            return s;
        if (value & 0x0004)
            (void)quorin_rastovel_ext::m88_write(hw, 16, static_cast<UINT16>(value & ~0x0004));
        // Register 16 is needed from page 2 as well; it is not the register 16 changed just above.
        if ((s = quorin_rastovel_ext::m88_page(hw, 2)) != QUORIN_SUCCESS)
            return s;
        if ((s = quorin_rastovel_ext::m88_read(hw, 16, &value)) != QUORIN_SUCCESS)
            return s;
        // Clearing this bit is followed by a reset through register 0 of page 0, hence the page
        // change before the control register is read. Both branches end on page 0, which the reads
        // below rely on.
        if (value & 0x0008) {
            (void)quorin_rastovel_ext::m88_write(hw, 16, static_cast<UINT16>(value & ~0x0008));
            if ((s = quorin_rastovel_ext::m88_page(hw, 0)) != QUORIN_SUCCESS)
                return s;
            if ((s = quorin_rastovel_ext::m88_read(hw, 0, &value)) != QUORIN_SUCCESS)
                return s;
            (void)quorin_rastovel_ext::m88_write(hw, 0, static_cast<UINT16>(value | 0x8000));
            quorin_udelay(50);
        } else if ((s = quorin_rastovel_ext::m88_page(hw, 0)) != QUORIN_SUCCESS) {
            return s;
        }
        if ((s = quorin_rastovel_ext::m88_read(hw, 0, &value)) != QUORIN_SUCCESS)
            return s;
        // Auto-negotiation must be on for the ability bits below to have an effect.
        if ((value & 0x1000) == 0)
            (void)quorin_rastovel_ext::m88_write(hw, 0, static_cast<UINT16>(value | 0x1000));
        if ((s = quorin_rastovel_ext::m88_read(hw, 9, &value)) != QUORIN_SUCCESS)
            return s;
        // Both gigabit ability bits are cleared and only full duplex can come back, so half duplex
        // is not offered.
        value = static_cast<UINT16>(value & ~0x0300);
        if (adv & QUORIN_LINK_SPEED_1GB_FULL)
            value = static_cast<UINT16>(value | 0x0200);
        (void)quorin_rastovel_ext::m88_write(hw, 9, value);
        if ((s = quorin_rastovel_ext::m88_read(hw, 4, &value)) != QUORIN_SUCCESS)
            return s;
        // Clears the five ability bits from 0x0020 to 0x0200 and keeps the selector in the low
        // bits. A word of 0x01E1 becomes 0x0001, and with 100 and 10 Mb/s full duplex advertised
        // it is written as 0x0141.
        value = static_cast<UINT16>(value & ~0x03E0);
        if (adv & QUORIN_LINK_SPEED_100_FULL)
            value = static_cast<UINT16>(value | 0x0100);
        if (adv & QUORIN_LINK_SPEED_10_FULL)
            value = static_cast<UINT16>(value | 0x0040);
        (void)quorin_rastovel_ext::m88_write(hw, 4, value);
        // Restarting the negotiation comes last, so that the partner is offered the abilities just
        // written.
        if ((s = quorin_rastovel_ext::m88_read(hw, 0, &value)) != QUORIN_SUCCESS)
            return s;
        (void)quorin_rastovel_ext::m88_write(hw, 0, static_cast<UINT16>(value | 0x0200));
        return QUORIN_SUCCESS;
    }();
    if (status != QUORIN_SUCCESS)
        (void)quorin_rastovel_ext::m88_page(hw, 0);
    quorin_release_swfw_semaphore(hw, mask);
    return status;
}

// ---- retimer and port expander ------------------------------------------------------------

INT32 quorin_read_cs4227(quorin_hw* hw, UINT16 reg, UINT16* value) {
    // No semaphore is taken here; the caller holds it across a whole sequence, as
    // quorin_check_cs4227 does.
    return quorin_read_link_unlocked(hw, hw->link.addr, reg, value);
}

INT32 quorin_write_cs4227(quorin_hw* hw, UINT16 reg, UINT16 value) {
    return quorin_write_link_unlocked(hw, hw->link.addr, reg, value);
}

INT32 quorin_read_pe(quorin_hw* hw, UINT8 reg, UINT8* value) {
    // Uses the unlocked I2C access, so the caller must already hold the semaphore. The failure is
    // logged here and also returned.
    const INT32 status = quorin_read_i2c_byte_unlocked(hw, reg, QUORIN_PE, value);
    if (status != QUORIN_SUCCESS)
        QUORIN_DEBUG("%s: port expander access failed with %d\n\n", __func__, static_cast<int>(status));
    return status;
}

INT32 quorin_write_pe(quorin_hw* hw, UINT8 reg, UINT8 value) {
    const INT32 status = quorin_write_i2c_byte_unlocked(hw, reg, QUORIN_PE, value);
    if (status != QUORIN_SUCCESS)
        QUORIN_DEBUG("%s: port expander access failed with %d\n\n", __func__, static_cast<int>(status));
    return status;
}

INT32 quorin_reset_cs4227(quorin_hw* hw) {
    UINT8 output = 0;
    INT32 status = quorin_read_pe(hw, QUORIN_PE_OUTPUT, &output);
    if (status != QUORIN_SUCCESS)
        return status;
    // The output value goes high before the pin is made an output, so the reset line does not
    // start low when the expander begins to drive it. Swapping these two steps could give an
    // uncontrolled reset pulse.
    output |= QUORIN_PE_BIT1;
    if ((status = quorin_write_pe(hw, QUORIN_PE_OUTPUT, output)) != QUORIN_SUCCESS)
        return status;
    UINT8 config = 0;
    if ((status = quorin_read_pe(hw, QUORIN_PE_CONFIG, &config)) != QUORIN_SUCCESS)
        return status;
    // A clear configuration bit makes the pin an output. The other pins keep their direction.
    config = static_cast<UINT8>(config & ~QUORIN_PE_BIT1);
    if ((status = quorin_write_pe(hw, QUORIN_PE_CONFIG, config)) != QUORIN_SUCCESS)
        return status;

    // The reset line, low for half a millisecond.
    if ((status = quorin_read_pe(hw, QUORIN_PE_OUTPUT, &output)) != QUORIN_SUCCESS)
        return status;
    output = static_cast<UINT8>(output & ~QUORIN_PE_BIT1);
    if ((status = quorin_write_pe(hw, QUORIN_PE_OUTPUT, output)) != QUORIN_SUCCESS)
        return status;
    quorin_udelay(500);
    output |= QUORIN_PE_BIT1;
    if ((status = quorin_write_pe(hw, QUORIN_PE_OUTPUT, output)) != QUORIN_SUCCESS)
        return status;
    // The retimer gets 450 ms to start before the first poll; after that each failed try costs
    // another 30 ms.
    quorin_msleep(450);

    for (UINT32 retry = 0; retry < QUORIN_CS4227_RETRIES; ++retry) {
        UINT16 value = 0;
        status = quorin_read_cs4227(hw, QUORIN_CS4227_GLOBAL_ID_LSB, &value);
        // An identifier of 1 shows that the chip answers again; a failed read or another value
        // means another try. Once it answers, the EEPROM status is read a single time, and a clear
        // load bit ends the wait with an error at once.
        if (status == QUORIN_SUCCESS && value == 1) {
            status = quorin_read_cs4227(hw, QUORIN_CS4227_EEPROM_STATUS, &value);
            if (status == QUORIN_SUCCESS && (value & 0x1) != 0)
                return QUORIN_SUCCESS;
            QUORIN_DEBUG("%s: CS4227 EEPROM did not load successfully.\n", __func__);
            return QUORIN_ERR_PHY;
        }
        quorin_msleep(30);
    }
    QUORIN_DEBUG("%s: CS4227 reset did not complete.\n", __func__);
    return QUORIN_ERR_PHY;
}

// Ports share the retimer, and its scratch register tells them whether a reset is done or under
// way. The loop leaves with the semaphore held when a reset is needed, and without it when the
// retries run out.
void quorin_check_cs4227(quorin_hw* hw) {
    const UINT32 mask = hw->phy.phy_semaphore_mask;
    bool must_reset = false;
    for (UINT32 retry = 0; retry < QUORIN_CS4227_RETRIES && !must_reset; ++retry) {
        const INT32 status = quorin_acquire_swfw_semaphore(hw, mask);
        if (status != QUORIN_SUCCESS) {
            QUORIN_DEBUG("%s: semaphore failed with %d\n", __func__, static_cast<int>(status));
            quorin_msleep(30);
            continue;
        }
        UINT16 scratch = 0;
        const INT32 read = quorin_read_cs4227(hw, QUORIN_CS4227_SCRATCH, &scratch);
        // Already reset, so nothing is changed; the semaphore is released before the delay so that
        // others can use it meanwhile.
        if (read == QUORIN_SUCCESS && scratch == QUORIN_CS4227_RESET_COMPLETE) {
            quorin_release_swfw_semaphore(hw, mask);
            quorin_msleep(hw->eeprom.semaphore_delay);
            return;
        }
        if (read == QUORIN_SUCCESS && scratch == QUORIN_CS4227_RESET_PENDING) {
            // Another port or driver is resetting it: give it time.
            quorin_release_swfw_semaphore(hw, mask);
            quorin_msleep(30);
            continue;
        }
        must_reset = true; // the semaphore stays held
    }
    // The retries ran out on a busy semaphore or a pending mark that did not go away. The
    // semaphore is not held on this path, so it has to be taken before the reset.
    if (!must_reset) {
        const INT32 status = quorin_acquire_swfw_semaphore(hw, mask);
        if (status != QUORIN_SUCCESS) {
            QUORIN_DEBUG("%s: semaphore failed with %d\n", __func__, static_cast<int>(status));
            return;
        }
    }

    const INT32 status = quorin_reset_cs4227(hw);
    if (status != QUORIN_SUCCESS) {
        QUORIN_DEBUG("%s: CS4227 reset failed: %d\n", __func__, static_cast<int>(status));
    } else {
        (void)quorin_write_cs4227(hw, QUORIN_CS4227_SCRATCH, QUORIN_CS4227_RESET_PENDING);
        // The mark is written before the release, so another port that takes the semaphore during
        // the pause reads pending and waits instead of resetting again.
        quorin_release_swfw_semaphore(hw, mask);
        quorin_msleep(10);
        const INT32 again = quorin_acquire_swfw_semaphore(hw, mask);
        // The semaphore is not held here, so this path returns without releasing it.
        if (again != QUORIN_SUCCESS) {
            QUORIN_DEBUG("%s: semaphore failed with %d\n", __func__, static_cast<int>(again));
            return;
        }
        (void)quorin_write_cs4227(hw, QUORIN_CS4227_SCRATCH, QUORIN_CS4227_RESET_COMPLETE);
    }
    // A failed reset and a finished one both arrive here holding the semaphore.
    quorin_release_swfw_semaphore(hw, mask);
    quorin_msleep(hw->eeprom.semaphore_delay);
}

void quorin_setup_mux_ctl(quorin_hw* hw) {
    UINT32 esdp = quorin_rd32(hw, QUORIN_ESDP);
    if (hw->bus.lan_id != 0) {
        // For a nonzero lan_id bits 1 and 17 are cleared and bit 9 is set; bits 8 and 16 are
        // cleared below for either port. The changes are gathered in one value and written once,
        // so no half-changed setting reaches the register.
        esdp &= ~(0x00000002u | 0x00020000u);
        esdp |= 0x00000200;
    }
    esdp &= ~(0x00000100u | 0x00010000u);
    quorin_wr32(hw, QUORIN_ESDP, esdp);
    quorin_flush(hw);
}
