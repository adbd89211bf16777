// Server family: PHY ownership and access over MDIO and I2C, the PHY scripts,
// low-power link-up, the bit-banged I2C master, media detection, and link
// set-up and checks for copper and SerDes/SGMII links.
#include <cstring>

#include "tarsk_defines.h"
#include "tarsk_mac.h"
#include "tarsk_manage.h"
#include "tarsk_osdep.h"
#include "tarsk_phy.h"
#include "tarsk_yeskarn.h"

namespace {

// Functions 1 to 3 have their own semaphore bit, and every other value, 0 included, falls back to
// TARSK_SWFW_PHY0_SM. Acquire and release both take their mask from here, so they match as long as
// hw->bus.func does not change in between.
UINT16 phy_semaphore_mask(struct tarsk_hw* hw) {
    switch (hw->bus.func) {
    case 1:
        return TARSK_SWFW_PHY1_SM;
    case 2:
        return TARSK_SWFW_PHY2_SM;
    case 3:
        return TARSK_SWFW_PHY3_SM;
    default:
        return TARSK_SWFW_PHY0_SM;
    }
}

// Reads the flag left by the last media detection, not the hardware. Detection clears it and then
// sets it again where SGMII is found, so its answer is current only after
// tarsk_get_media_type_yeskarn has run.
bool sgmii_active(struct tarsk_hw* hw) { return hw->dev_spec._yeskarn.sgmii_active != 0; }

// Moves the field down to bit 0 so that it can be compared with the TARSK_LINK_MODE values below.
// Those are unshifted and need shifting back before they are written to the register.
UINT32 link_mode(UINT32 ctrl_ext) {
    return (ctrl_ext & TARSK_CTRL_EXT_LINK_MODE_MASK) >> TARSK_CTRL_EXT_LINK_MODE_SHIFT;
}

#define TARSK_LINK_MODE_COPPER 0u
#define TARSK_LINK_MODE_SERDES 1u
#define TARSK_LINK_MODE_SGMII 2u
#define TARSK_LINK_MODE_SFP 3u

} // namespace

// ---- PHY ownership and access ---------------------------------------------------------------

INT32 tarsk_acquire_phy_yeskarn(struct tarsk_hw* hw) {
    TARSK_TRACE();
    // Without an installed routine there is nothing to take, so this reports success. The release
    // below makes the matching null test.
    if (hw->mac.ops.acquire_swfw_sync == nullptr)
        return 0;
    return hw->mac.ops.acquire_swfw_sync(hw, phy_semaphore_mask(hw));
}

void tarsk_release_phy_yeskarn(struct tarsk_hw* hw) {
    TARSK_TRACE();
    if (hw->mac.ops.release_swfw_sync != nullptr)
        hw->mac.ops.release_swfw_sync(hw, phy_semaphore_mask(hw));
}

INT32 tarsk_read_phy_reg_sgmii_yeskarn(struct tarsk_hw* hw, UINT32 offset, UINT16* data) {
    TARSK_TRACE();
    // Checked before the PHY is acquired, so a bad offset costs no semaphore and needs no release.
    if (offset > TARSK_MAX_SGMII_PHY_REG_ADDR) {
        TARSK_DEBUGOUT("%s: PHY Address %u is out of range\n", __func__, offset);
        return -TARSK_ERR_PARAM;
    }
    INT32 ret = hw->phy.ops.acquire(hw);
    if (ret)
        return ret;
    // The I2C result is kept across the release, so the semaphore is given back on failure as well
    // as on success.
    ret = tarsk_read_phy_reg_i2c(hw, offset, data);
    hw->phy.ops.release(hw);
    return ret;
}

INT32 tarsk_write_phy_reg_sgmii_yeskarn(struct tarsk_hw* hw, UINT32 offset, UINT16 data) {
    TARSK_TRACE();
    if (offset > TARSK_MAX_SGMII_PHY_REG_ADDR) {
        TARSK_DEBUGOUT("%s: PHY Address %d is out of range\n", __func__, static_cast<int>(offset));
        return -TARSK_ERR_PARAM;
    }
    // Same order as in the read: range check, acquire, transfer, release.
    INT32 ret = hw->phy.ops.acquire(hw);
    if (ret)
        return ret;
    ret = tarsk_write_phy_reg_i2c(hw, offset, data);
    hw->phy.ops.release(hw);
    return ret;
}

// The MDIO counterpart of the SGMII read: same acquire and release frame, but no range check of
// its own, so the offset goes to the MDIO routine as it is.
INT32 tarsk_read_phy_reg_dravenic(struct tarsk_hw* hw, UINT32 offset, UINT16* data) {
    TARSK_TRACE();
    INT32 ret = hw->phy.ops.acquire(hw);
    if (ret)
        return ret;
    ret = tarsk_read_phy_reg_mdic(hw, offset, data);
    hw->phy.ops.release(hw);
    return ret;
}

INT32 tarsk_write_phy_reg_dravenic(struct tarsk_hw* hw, UINT32 offset, UINT16 data) {
    TARSK_TRACE();
    INT32 ret = hw->phy.ops.acquire(hw);
    if (ret)
        return ret;
    // Runs with the PHY held, so another owner of the semaphore cannot slip in during the
    // transfer.
    ret = tarsk_write_phy_reg_mdic(hw, offset, data);
    hw->phy.ops.release(hw);
    return ret;
}

INT32 tarsk_phy_hw_reset_sgmii_yeskarn(struct tarsk_hw* hw) {
    TARSK_TRACE();
    TARSK_DEBUGOUT("%s: Soft resetting SGMII attached PHY...\n", __func__);
    // Without a write routine the reset cannot be sent, and this counts as success.
    if (hw->phy.ops.write_reg == nullptr)
        return 0;
    INT32 ret = hw->phy.ops.write_reg(hw, 27, 0x8084);
    if (ret)
        return ret;
    // The commit must succeed before the script for PHY id 0x01410DD0 is started. That script
    // commits again and waits a full second, so the reset takes much longer on this PHY.
    ret = hw->phy.ops.commit(hw);
    if (ret == 0 && hw->phy.id == 0x01410DD0)
        ret = tarsk_initialize_M88E1512_phy(hw);
    return ret;
}

INT32 tarsk_get_cfg_done_yeskarn(struct tarsk_hw* hw) {
    TARSK_TRACE();
    // Each function has its own done bit, starting at bit 18: function 0 tests 0x00040000 and
    // function 2 tests 0x00100000.
    const UINT32 mask = 0x00040000u << hw->bus.func;
    int i = 0;
    // Polls up to 100 times, 1 ms apart. i equals 100 only if the loop ran out, which is how the
    // timeout is recognised below.
    for (; i < 100; ++i) {
        if (tarsk_read_reg(hw, TARSK_MNG_CFG) & mask)
            break;
        HuxDelayMilliseconds(1);
    }
    if (i == 100)
        TARSK_DEBUGOUT("%s: MNG configuration cycle has not completed.\n", __func__);
    // Without an NVM nothing has configured this PHY type, so its script is run from here. Its
    // result is ignored and, like the timeout, does not change the return value.
    if ((tarsk_read_reg(hw, TARSK_EECD) & TARSK_EECD_PRES) == 0 && hw->phy.type == tarsk_phy_hestrel_3)
        (void)tarsk_phy_init_script_hestrel3(hw);
    return 0;
}

void tarsk_power_down_phy_copper_yeskarn(struct tarsk_hw* hw) {
    TARSK_TRACE();
    if (hw->phy.ops.check_reset_block == nullptr)
        return;
    // The PHY is powered down only if management traffic does not need it and no reset block is in
    // force. The null test above has to come first, since the routine is called here.
    if (!tarsk_enable_mng_pass_thru(hw) && hw->phy.ops.check_reset_block(hw) == 0)
        tarsk_power_down_phy_copper(hw);
}

// Bit 1 of PHY register 25 controls low-power link-up, and bit 7 of register 16 controls smart
// speed. Turning the first on always turns the second off; turning it off restores smart speed
// from phy->smart_speed.
INT32 tarsk_set_d0_lplu_state_yeskarn(struct tarsk_hw* hw, BOOLEAN active) {
    TARSK_TRACE();
    struct tarsk_phy_info* phy = &hw->phy;
    if (phy->ops.read_reg == nullptr)
        return 0;
    UINT16 data = 0;
    INT32 ret = phy->ops.read_reg(hw, 25, &data);
    if (ret)
        return ret;
    UINT16 port = 0;
    if (active) {
        ret = phy->ops.write_reg(hw, 25, static_cast<UINT16>(data | 0x0002));
        if (ret)
            return ret;
        // Smart speed is changed only after the low-power bit has been written successfully, so an
        // error there leaves register 16 alone.
        ret = phy->ops.read_reg(hw, 16, &port);
        if (ret)
            return ret;
        return phy->ops.write_reg(hw, 16, static_cast<UINT16>(port & ~0x0080u));
    }
    ret = phy->ops.write_reg(hw, 25, static_cast<UINT16>(data & ~0x0002u));
    if (ret)
        return ret;
    // With a setting other than on or off, register 16 is neither read nor written and keeps what
    // the PHY has.
    if (phy->smart_speed == tarsk_smart_speed_on || phy->smart_speed == tarsk_smart_speed_off) {
        ret = phy->ops.read_reg(hw, 16, &port);
        if (ret)
            return ret;
        port = phy->smart_speed == tarsk_smart_speed_on ? static_cast<UINT16>(port | 0x0080)
                                                        : static_cast<UINT16>(port & ~0x0080u);
        return phy->ops.write_reg(hw, 16, port);
    }
    return ret;
}

#define TARSK_PHPM_SPD_EN 0x0001u
#define TARSK_PHPM_D0A_LPLU 0x0002u
#define TARSK_PHPM_D3_LPLU 0x0004u
#define TARSK_PHPM_GO_LINK_D 0x0020u

namespace {

// Applies the same three-way choice as the yeskarn routine, but to a PHPM value in memory. The
// caller still has to write it; a setting other than on or off returns it unchanged.
UINT32 smart_speed_bit(struct tarsk_hw* hw, UINT32 phpm) {
    if (hw->phy.smart_speed == tarsk_smart_speed_on)
        return phpm | TARSK_PHPM_SPD_EN;
    if (hw->phy.smart_speed == tarsk_smart_speed_off)
        return phpm & ~TARSK_PHPM_SPD_EN;
    return phpm;
}

} // namespace

INT32 tarsk_set_d0_lplu_state_dravenic(struct tarsk_hw* hw, BOOLEAN active) {
    TARSK_TRACE();
    UINT32 phpm = tarsk_read_reg(hw, TARSK_PHPM);
    // Low-power link-up and smart speed are not left on together: enabling the first clears the
    // second. Both changes go out in one register write.
    if (active) {
        phpm |= TARSK_PHPM_D0A_LPLU;
        phpm &= ~TARSK_PHPM_SPD_EN;
    } else {
        phpm &= ~TARSK_PHPM_D0A_LPLU;
        phpm = smart_speed_bit(hw, phpm);
    }
    tarsk_write_reg(hw, TARSK_PHPM, phpm);
    return 0;
}

INT32 tarsk_set_d3_lplu_state_dravenic(struct tarsk_hw* hw, BOOLEAN active) {
    TARSK_TRACE();
    UINT32 phpm = tarsk_read_reg(hw, TARSK_PHPM);
    if (active) {
        const UINT16 adv = hw->phy.autoneg_advertised;
        // Low power in D3 is turned on only for these three advertisement masks. With another mask
        // the register is written back with the value just read, and 0 is still returned.
        if (adv == 0x2F || adv == 0x0F || adv == 0x03) {
            phpm |= TARSK_PHPM_D3_LPLU;
            phpm &= ~TARSK_PHPM_SPD_EN;
        }
    } else {
        phpm &= ~TARSK_PHPM_D3_LPLU;
        phpm = smart_speed_bit(hw, phpm);
    }
    tarsk_write_reg(hw, TARSK_PHPM, phpm);
    return 0;
}

// ---- SGMII, PHY identity, MDICNFG, extended registers, scripts
// -----------------------------------

BOOLEAN tarsk_sgmii_active_yeskarn(struct tarsk_hw* hw) {
    TARSK_TRACE();
    return hw->dev_spec._yeskarn.sgmii_active;
}

BOOLEAN tarsk_sgmii_uses_mdio_yeskarn(struct tarsk_hw* hw) {
    TARSK_TRACE();
    // Older types keep the external-MDIO flag in MDIC itself, while later ones have a separate
    // MDICNFG register. A type in neither group reports FALSE, which sends
    // tarsk_get_phy_id_yeskarn to the I2C probe.
    switch (hw->mac.type) {
    case tarsk_yeskarn:
    case tarsk_zelmoran:
        return (tarsk_read_reg(hw, TARSK_MDIC) & TARSK_MDIC_DEST) ? TRUE : FALSE;
    case tarsk_dravenic:
    case tarsk_pavu:
    case tarsk_ortavin:
    case tarsk_jornak:
    case tarsk_krastol:
        return (tarsk_read_reg(hw, TARSK_MDICNFG) & TARSK_MDICNFG_EXT_MDIO) ? TRUE : FALSE;
    default:
        return FALSE;
    }
}

INT32 tarsk_get_phy_id_yeskarn(struct tarsk_hw* hw) {
    TARSK_TRACE();
    struct tarsk_phy_info* phy = &hw->phy;
    // An extra identification before the address has been worked out. Its result is dropped,
    // because the real one follows on whichever path applies below.
    if (hw->mac.type == tarsk_ortavin)
        (void)tarsk_get_phy_id(hw);
    if (!sgmii_active(hw)) {
        // An internal PHY sits at the fixed address 1.
        phy->addr = 1;
        return tarsk_get_phy_id(hw);
    }
    // Here the hardware already knows the PHY address, so it is read from the register instead of
    // being searched for. The register is the same one that tarsk_sgmii_uses_mdio_yeskarn tested
    // for this type.
    if (tarsk_sgmii_uses_mdio_yeskarn(hw)) {
        UINT32 mdic;
        switch (hw->mac.type) {
        case tarsk_yeskarn:
        case tarsk_zelmoran:
            mdic = tarsk_read_reg(hw, TARSK_MDIC);
            break;
        case tarsk_dravenic:
        case tarsk_pavu:
        case tarsk_ortavin:
        case tarsk_jornak:
        case tarsk_krastol:
            mdic = tarsk_read_reg(hw, TARSK_MDICNFG);
            break;
        default:
            return -TARSK_ERR_PHY;
        }
        // One mask and shift serve both registers, because the address field is taken from the
        // same place in each.
        phy->addr = (mdic & TARSK_MDICNFG_PHY_MASK) >> TARSK_MDICNFG_PHY_SHIFT;
        return tarsk_get_phy_id(hw);
    }
    // SGMII over I2C: power the module and look for a PHY at addresses 1-7.
    const UINT32 ctrl_ext = tarsk_read_reg(hw, TARSK_CTRL_EXT);
    // Clearing SDP3 powers the module; the flush and the 300 ms give it time to answer. ctrl_ext
    // holds the earlier value and is written back on both outcomes.
    tarsk_write_reg(hw, TARSK_CTRL_EXT, ctrl_ext & ~TARSK_CTRL_EXT_SDP3_DATA);
    tarsk_write_flush(hw);
    HuxDelayMilliseconds(300);
    bool found = false;
    // phy->addr itself is the loop variable, because the I2C read takes the address to probe from
    // it. After a match it therefore already holds the right address for the final identification.
    for (phy->addr = 1; phy->addr < 8; ++phy->addr) {
        UINT16 word = 0;
        if (tarsk_read_phy_reg_sgmii_yeskarn(hw, PHY_ID1, &word) == 0) {
            TARSK_DEBUGOUT("%s: Vendor ID 0x%08X read at address %u\n", __func__, static_cast<unsigned>(word),
                           phy->addr);
            // The first id word is the upper half of the PHY id, so this matches ids such as
            // 0x01410DD0. A device that answers with another value is passed over and the search
            // goes on.
            if (word == 0x0141) {
                found = true;
                break;
            }
        } else {
            TARSK_DEBUGOUT("%s: PHY address %u was unreadable\n", __func__, phy->addr);
        }
    }
    INT32 ret;
    if (!found) {
        // The loop ends with the address at 8 when nothing matched, so it is set to 0 rather than
        // left at a value outside the probed range.
        phy->addr = 0;
        ret = -TARSK_ERR_PHY;
    } else {
        ret = tarsk_get_phy_id(hw);
    }
    tarsk_write_reg(hw, TARSK_CTRL_EXT, ctrl_ext);
    return ret;
}

INT32 tarsk_reset_mdicnfg_dravenic(struct tarsk_hw* hw) {
    TARSK_TRACE();
    // The flag from media detection decides here, so a reset done before SGMII was detected leaves
    // MDICNFG alone.
    if (hw->mac.type != tarsk_dravenic || !sgmii_active(hw))
        return 0;
    // Finds the word in this function's NVM section: function 0 uses 0x24, function 1 uses 0xA4,
    // function 2 uses 0xE4 and function 3 uses 0x124.
    const UINT16 offset = hw->bus.func == 0 ? 0x24 : static_cast<UINT16>(0x64u + 0x40u * hw->bus.func);
    UINT16 word = 0;
    const INT32 ret = hw->nvm.ops.read(hw, offset, 1, &word);
    if (ret) {
        TARSK_DEBUGOUT("%s: NVM Read Error\n", __func__);
        return ret;
    }
    UINT32 mdicnfg = tarsk_read_reg(hw, TARSK_MDICNFG);
    // The NVM bits can only add flags. A clear bit leaves the register as it was, so this relies
    // on the preceding reset for cleared flags.
    if (word & 0x0004u)
        mdicnfg |= TARSK_MDICNFG_EXT_MDIO;
    if (word & 0x0008u)
        mdicnfg |= TARSK_MDICNFG_COM_MDIO;
    tarsk_write_reg(hw, TARSK_MDICNFG, mdicnfg);
    return 0;
}

// Indirect access: the address goes into PHY register 0x10 and the value then passes through
// register 0x11. The order is fixed, since the second access acts on whichever address was written
// last.
INT32 __tarsk_access_emi_reg(struct tarsk_hw* hw, UINT16 address, UINT16* data, BOOLEAN read) {
    TARSK_TRACE();
    const INT32 ret = hw->phy.ops.write_reg(hw, 0x10, address);
    if (ret)
        return ret;
    return read ? hw->phy.ops.read_reg(hw, 0x11, data) : hw->phy.ops.write_reg(hw, 0x11, *data);
}

INT32 tarsk_read_emi_reg(struct tarsk_hw* hw, UINT16 address, UINT16* data) {
    return __tarsk_access_emi_reg(hw, address, data, TRUE);
}

namespace {

// One PHY write. Register 22 selects the page, so the meaning of a step depends on the last write
// to register 22 before it, and the rows cannot be reordered freely.
struct script_step {
    UINT16 reg;
    UINT16 value;
};

// The last row selects page 0 again, so code that runs afterwards finds the normal registers.
constexpr script_step m88e1543_script[] = {
    {22, 0x00FF}, {17, 0x214B}, {16, 0x2144}, {17, 0x0C28}, {16, 0x2146}, {17, 0xB233}, {16, 0x214D}, {17, 0xDC0C},
    {16, 0x2159}, {22, 0x00FB}, {7, 0xC00D},  {22, 0x0012}, {20, 0x8001}, {22, 0x0001}, {0, 0x9140},  {22, 0x0000},
};

// Close to the table above but not the same: two values differ and the page-1 write to register 0
// is absent, so the two cannot be merged.
constexpr script_step m88e1512_script[] = {
    {22, 0x00FF}, {17, 0x214B}, {16, 0x2144}, {17, 0x0C28}, {16, 0x2146}, {17, 0xB233}, {16, 0x214D},
    {17, 0xCC0C}, {16, 0x2159}, {22, 0x00FB}, {7, 0x000D},  {22, 0x0012}, {20, 0x8001}, {22, 0x0000},
};

// Sends the rows in order and stops at the first failure, which can leave the PHY on another page
// with part of the script applied. The array reference lets the compiler supply the length, so it
// cannot disagree with the table.
template <size_t N> INT32 run_phy_script(struct tarsk_hw* hw, const script_step (&script)[N], const char* name) {
    for (const auto& step : script) {
        const INT32 ret = hw->phy.ops.write_reg(hw, step.reg, step.value);
        if (ret)
            return ret;
    }
    // The settings are committed once, after the last row; the closing delay of one second applies
    // only when that worked.
    const INT32 ret = hw->phy.ops.commit(hw);
    if (ret) {
        TARSK_DEBUGOUT("%s: Error committing the PHY changes\n", name);
        return ret;
    }
    HuxDelayMilliseconds(1000);
    return 0;
}

} // namespace

INT32 tarsk_initialize_M88E1543_phy(struct tarsk_hw* hw) {
    TARSK_TRACE();
    // A different PHY is not an error: the routine returns 0 without touching it, so callers need
    // not check the id first.
    if (hw->phy.id != 0x01410EA0)
        return 0;
    return run_phy_script(hw, m88e1543_script, __func__);
}

INT32 tarsk_initialize_M88E1512_phy(struct tarsk_hw* hw) {
    TARSK_TRACE();
    // tarsk_phy_hw_reset_sgmii_yeskarn makes the same test before calling, but this one also
    // covers direct callers.
    if (hw->phy.id != 0x01410DD0)
        return 0;
    return run_phy_script(hw, m88e1512_script, __func__);
}

// ---- bit-banged I2C
// ---------------------------------------------------------------------------------

namespace {

// The flush makes the line change reach the pins before the caller's delay starts; otherwise the
// bus timing would be shorter than the delays suggest.
void write_i2cparams(struct tarsk_hw* hw, UINT32 value) {
    tarsk_write_reg(hw, TARSK_I2CPARAMS, value);
    tarsk_write_flush(hw);
}

} // namespace

// Looks at a value already read, not at the register, so the caller decides at which moment the
// line is sampled.
BOOLEAN tarsk_get_i2c_data(UINT32* i2cctl) { return (*i2cctl & TARSK_I2C_DATA_IN) ? TRUE : FALSE; }

// Sets the data line and checks that it followed. The OE_N bits work inverted: a clear bit drives
// the line and a set bit releases it. So this drives data and lets go of the clock.
INT32 tarsk_set_i2c_data(struct tarsk_hw* hw, UINT32* i2cctl, BOOLEAN data) {
    TARSK_TRACE();
    if (data)
        *i2cctl |= TARSK_I2C_DATA_OUT;
    else
        *i2cctl &= ~TARSK_I2C_DATA_OUT;
    *i2cctl &= ~TARSK_I2C_DATA_OE_N;
    *i2cctl |= TARSK_I2C_CLK_OE_N;
    write_i2cparams(hw, *i2cctl);
    // The line gets time to settle before it is read back. The fresh value also replaces the
    // caller's copy, which keeps it current for the next clock change.
    HuxDelayMicroseconds(3);
    *i2cctl = tarsk_read_reg(hw, TARSK_I2CPARAMS);
    // A mismatch means that something else holds the line, for example a device pulling it low
    // while a 1 is sent. Both sides are reduced to true or false because data may be a nonzero
    // value other than 1.
    if ((tarsk_get_i2c_data(i2cctl) != 0) != (data != 0)) {
        TARSK_DEBUGOUT("%s: Error - I2C data was not set to %X.\n", __func__, data);
        return TARSK_ERR_I2C;
    }
    return 0;
}

void tarsk_raise_i2c_clk(struct tarsk_hw* hw, UINT32* i2cctl) {
    *i2cctl |= TARSK_I2C_CLK_OUT;
    *i2cctl &= ~TARSK_I2C_CLK_OE_N;
    // Drives the clock high. The data bits in the copy are not touched, so the data line stays as
    // the caller left it.
    write_i2cparams(hw, *i2cctl);
    HuxDelayMicroseconds(1);
}

void tarsk_lower_i2c_clk(struct tarsk_hw* hw, UINT32* i2cctl) {
    *i2cctl &= ~(TARSK_I2C_CLK_OUT | TARSK_I2C_CLK_OE_N);
    // Clears both bits, so the clock is actively driven low and not merely released.
    write_i2cparams(hw, *i2cctl);
    HuxDelayMicroseconds(1);
}

// A start condition is a falling data line while the clock is high. Data and clock are therefore
// both brought high first, and the clock is lowered only at the end, ready for the first bit.
void tarsk_i2c_start(struct tarsk_hw* hw) {
    TARSK_TRACE();
    UINT32 i2cctl = tarsk_read_reg(hw, TARSK_I2CPARAMS);
    (void)tarsk_set_i2c_data(hw, &i2cctl, 1);
    tarsk_raise_i2c_clk(hw, &i2cctl);
    // Keeps both lines high long enough before data falls. This matters most for the repeated
    // start in the middle of a read.
    HuxDelayMicroseconds(5);
    (void)tarsk_set_i2c_data(hw, &i2cctl, 0);
    HuxDelayMicroseconds(4);
    tarsk_lower_i2c_clk(hw, &i2cctl);
    HuxDelayMicroseconds(5);
}

// The mirror image of the start: data is put low, the clock goes high, and then data rises while
// the clock stays high. Both lines end up high, which leaves the bus idle.
void tarsk_i2c_stop(struct tarsk_hw* hw) {
    TARSK_TRACE();
    UINT32 i2cctl = tarsk_read_reg(hw, TARSK_I2CPARAMS);
    (void)tarsk_set_i2c_data(hw, &i2cctl, 0);
    tarsk_raise_i2c_clk(hw, &i2cctl);
    HuxDelayMicroseconds(4);
    (void)tarsk_set_i2c_data(hw, &i2cctl, 1);
    HuxDelayMicroseconds(5);
}

// Data is set before the clock rises and stays until it has fallen again, since a change during
// the high phase would look like a start or stop.
INT32 tarsk_clock_out_i2c_bit(struct tarsk_hw* hw, BOOLEAN data) {
    TARSK_TRACE();
    UINT32 i2cctl = tarsk_read_reg(hw, TARSK_I2CPARAMS);
    // If the line did not take the value, no clock pulse is given, so the device does not see a
    // wrong bit.
    if (tarsk_set_i2c_data(hw, &i2cctl, data) != 0) {
        TARSK_DEBUGOUT("%s: I2C data was not set to %X\n", __func__, data);
        return TARSK_ERR_I2C;
    }
    tarsk_raise_i2c_clk(hw, &i2cctl);
    HuxDelayMicroseconds(4);
    tarsk_lower_i2c_clk(hw, &i2cctl);
    HuxDelayMicroseconds(5);
    return 0;
}

// The data line must already be released, or the routine would read back its own output. After a
// byte has been sent, tarsk_clock_out_i2c_byte has done this.
INT32 tarsk_clock_in_i2c_bit(struct tarsk_hw* hw, BOOLEAN* data) {
    TARSK_TRACE();
    UINT32 i2cctl = tarsk_read_reg(hw, TARSK_I2CPARAMS);
    tarsk_raise_i2c_clk(hw, &i2cctl);
    HuxDelayMicroseconds(4);
    // Read again while the clock is high, when the device holds its bit steady. The first read
    // served only to prepare the clock change.
    i2cctl = tarsk_read_reg(hw, TARSK_I2CPARAMS);
    *data = tarsk_get_i2c_data(&i2cctl);
    tarsk_lower_i2c_clk(hw, &i2cctl);
    HuxDelayMicroseconds(5);
    return 0;
}

INT32 tarsk_clock_out_i2c_byte(struct tarsk_hw* hw, UINT8 data) {
    TARSK_TRACE();
    INT32 ret = 0;
    // Most significant bit first: 0xA0 goes out as 1, 0, 1 and then five zeros. An error ends the
    // loop early, but the data line is still released below.
    for (int i = 7; i >= 0; --i) {
        ret = tarsk_clock_out_i2c_bit(hw, static_cast<BOOLEAN>((data >> i) & 1u));
        if (ret)
            break;
    }
    // Release the data line for the acknowledge.
    const UINT32 i2cctl = tarsk_read_reg(hw, TARSK_I2CPARAMS);
    // Setting OE_N gives up the line so that the device can pull it low to acknowledge. The
    // following clock routines keep this bit, so it remains released for a byte read as well.
    write_i2cparams(hw, i2cctl | TARSK_I2C_DATA_OE_N);
    return ret;
}

INT32 tarsk_clock_in_i2c_byte(struct tarsk_hw* hw, UINT8* data) {
    TARSK_TRACE();
    *data = 0;
    // Builds the byte from bit 7 down: bits 1, 0, 1 followed by five zeros give 0xA0. The data
    // line is never driven here, and the acknowledge is left to the caller.
    for (int i = 7; i >= 0; --i) {
        BOOLEAN bit = 0;
        (void)tarsk_clock_in_i2c_bit(hw, &bit);
        *data = static_cast<UINT8>(*data | (bit ? 1u : 0u) << i);
    }
    return 0;
}

// Gives the ninth clock pulse of a byte and reads the device's answer during its high phase.
INT32 tarsk_get_i2c_ack(struct tarsk_hw* hw) {
    TARSK_TRACE();
    UINT32 i2cctl = tarsk_read_reg(hw, TARSK_I2CPARAMS);
    tarsk_raise_i2c_clk(hw, &i2cctl);
    HuxDelayMicroseconds(4);
    bool clock_high = false;
    // A slow device may hold the clock low, so the line itself is polled up to ten times, 1
    // microsecond apart, instead of trusting that raising it worked.
    for (int i = 0; i < 10; ++i) {
        HuxDelayMicroseconds(1);
        i2cctl = tarsk_read_reg(hw, TARSK_I2CPARAMS);
        if (i2cctl & TARSK_I2C_CLK_IN) {
            clock_high = true;
            break;
        }
    }
    if (!clock_high)
        return TARSK_ERR_I2C;
    INT32 ret = 0;
    // A low data line is the acknowledge. A high one is reported as an error, but the clock pulse
    // is still completed below. i2cctl holds the value from the poll that saw the clock high.
    if (tarsk_get_i2c_data(&i2cctl)) {
        TARSK_DEBUGOUT("%s: I2C ack was not received.\n", __func__);
        ret = TARSK_ERR_I2C;
    }
    tarsk_lower_i2c_clk(hw, &i2cctl);
    HuxDelayMicroseconds(5);
    return ret;
}

// Frees a bus on which a device is stuck in the middle of a transfer. Start and stop at the end
// return both sides to a known idle state.
void tarsk_i2c_bus_clear(struct tarsk_hw* hw) {
    TARSK_TRACE();
    tarsk_i2c_start(hw);
    UINT32 i2cctl = tarsk_read_reg(hw, TARSK_I2CPARAMS);
    (void)tarsk_set_i2c_data(hw, &i2cctl, 1);
    // Nine pulses are one whole byte with its acknowledge, enough for a device to finish whatever
    // bit it had reached. Data stays high meanwhile, which the device takes as no acknowledge.
    for (int i = 0; i < 9; ++i) {
        tarsk_raise_i2c_clk(hw, &i2cctl);
        HuxDelayMicroseconds(4);
        tarsk_lower_i2c_clk(hw, &i2cctl);
        HuxDelayMicroseconds(5);
    }
    tarsk_i2c_start(hw);
    tarsk_i2c_stop(hw);
}

INT32 tarsk_read_i2c_byte_generic(struct tarsk_hw* hw, UINT8 byte_offset, UINT8 dev_addr, UINT8* data) {
    TARSK_TRACE();
    // ret links the steps: each runs only if the ones before it gave 0, so the first failure skips
    // to the end of the attempt and its code is kept.
    INT32 ret = 0;
    for (int attempt = 1; attempt <= 9; ++attempt) {
        // The semaphore is requested anew for each attempt. A refusal ends the routine at once,
        // without using up the remaining attempts.
        if (hw->mac.ops.acquire_swfw_sync(hw, TARSK_SWFW_PHY0_SM) != 0)
            return TARSK_ERR_SWFW_SYNC;
        tarsk_i2c_start(hw);
        ret = tarsk_clock_out_i2c_byte(hw, dev_addr);
        if (ret == 0)
            ret = tarsk_get_i2c_ack(hw);
        if (ret == 0)
            ret = tarsk_clock_out_i2c_byte(hw, byte_offset);
        if (ret == 0)
            ret = tarsk_get_i2c_ack(hw);
        if (ret == 0) {
            // The first phase only told the device which byte is wanted. A second start without a
            // stop turns the transfer round, with bit 0 of the address set for reading: 0xF8
            // becomes 0xF9.
            tarsk_i2c_start(hw);
            ret = tarsk_clock_out_i2c_byte(hw, static_cast<UINT8>(dev_addr | 0x1u));
        }
        if (ret == 0)
            ret = tarsk_get_i2c_ack(hw);
        if (ret == 0)
            ret = tarsk_clock_in_i2c_byte(hw, data);
        // Sending a 1 in place of an acknowledge tells the device that no further byte is wanted,
        // so it lets go of the line before the stop.
        if (ret == 0)
            ret = tarsk_clock_out_i2c_bit(hw, 1);
        if (ret == 0) {
            tarsk_i2c_stop(hw);
            hw->mac.ops.release_swfw_sync(hw, TARSK_SWFW_PHY0_SM);
            return 0;
        }
        hw->mac.ops.release_swfw_sync(hw, TARSK_SWFW_PHY0_SM);
        HuxDelayMilliseconds(100);
        tarsk_i2c_bus_clear(hw);
        if (attempt < 9)
            TARSK_DEBUGOUT("%s: I2C byte read error - Retrying.\n", __func__);
        else
            TARSK_DEBUGOUT("%s: I2C byte read error.\n", __func__);
    }
    hw->mac.ops.release_swfw_sync(hw, TARSK_SWFW_PHY0_SM);
    return ret;
}

// Sends address, offset and value, each followed by an acknowledge. Unlike the read there is just
// one attempt, so a caller that needs a retry has to repeat the call.
INT32 tarsk_write_i2c_byte_generic(struct tarsk_hw* hw, UINT8 byte_offset, UINT8 dev_addr, UINT8 data) {
    TARSK_TRACE();
    if (hw->mac.ops.acquire_swfw_sync(hw, TARSK_SWFW_PHY0_SM) != 0)
        return TARSK_ERR_SWFW_SYNC;
    tarsk_i2c_start(hw);
    INT32 ret = tarsk_clock_out_i2c_byte(hw, dev_addr);
    if (ret == 0)
        ret = tarsk_get_i2c_ack(hw);
    if (ret == 0)
        ret = tarsk_clock_out_i2c_byte(hw, byte_offset);
    if (ret == 0)
        ret = tarsk_get_i2c_ack(hw);
    if (ret == 0)
        ret = tarsk_clock_out_i2c_byte(hw, data);
    if (ret == 0)
        ret = tarsk_get_i2c_ack(hw);
    if (ret == 0) {
        tarsk_i2c_stop(hw);
        hw->mac.ops.release_swfw_sync(hw, TARSK_SWFW_PHY0_SM);
        return 0;
    }
    // The bus is cleared while the semaphore is still held. ret keeps the code of the step that
    // failed.
    tarsk_i2c_bus_clear(hw);
    TARSK_DEBUGOUT("%s: I2C byte write error.\n", __func__);
    hw->mac.ops.release_swfw_sync(hw, TARSK_SWFW_PHY0_SM);
    return ret;
}

INT32 tarsk_set_i2c_bb(struct tarsk_hw* hw) {
    TARSK_TRACE();
    const UINT32 ctrl_ext = tarsk_read_reg(hw, TARSK_CTRL_EXT);
    tarsk_write_reg(hw, TARSK_CTRL_EXT, ctrl_ext | TARSK_CTRL_EXT_I2C_ENABLE);
    tarsk_write_flush(hw);
    const UINT32 params = tarsk_read_reg(hw, TARSK_I2CPARAMS);
    // Both OE_N bits are set together with the bit-bang enable, so the lines start released and
    // taking over the pins does not disturb the bus.
    tarsk_write_reg(hw, TARSK_I2CPARAMS, params | TARSK_I2C_BB_EN | TARSK_I2C_CLK_OE_N | TARSK_I2C_DATA_OE_N);
    tarsk_write_flush(hw);
    return 0;
}

// ---- media detection
// ------------------------------------------------------------------------------

INT32 tarsk_set_sfp_media_type_yeskarn(struct tarsk_hw* hw) {
    TARSK_TRACE();
    struct tarsk_dev_spec_yeskarn* dev_spec = &hw->dev_spec._yeskarn;
    // saved already has the SDP3 bit removed, so each exit leaves the module powered while the I2C
    // enable bit returns to its earlier state.
    const UINT32 saved = tarsk_read_reg(hw, TARSK_CTRL_EXT) & ~TARSK_CTRL_EXT_SDP3_DATA;
    tarsk_write_reg(hw, TARSK_CTRL_EXT, saved | TARSK_CTRL_EXT_I2C_ENABLE);
    tarsk_write_flush(hw);
    UINT8 identifier = 0;
    INT32 ret = 0;
    // A module that has just been powered may not answer yet, hence three tries with 100 ms after
    // each failure. Success leaves the loop without a delay.
    for (int i = 0; i < 3; ++i) {
        ret = tarsk_read_sfp_data_byte(hw, 0, &identifier);
        if (ret == 0)
            break;
        HuxDelayMilliseconds(100);
    }
    if (ret) {
        // The error exits restore the register too, and media_type keeps its earlier value.
        tarsk_write_reg(hw, TARSK_CTRL_EXT, saved);
        return ret;
    }
    UINT8 flags = 0;
    ret = tarsk_read_sfp_data_byte(hw, 6, &flags);
    if (ret) {
        tarsk_write_reg(hw, TARSK_CTRL_EXT, saved);
        return ret;
    }
    // The flag byte is laid over a structure of single-bit fields, so the two sizes must agree for
    // the copy to stay in bounds.
    static_assert(sizeof(dev_spec->eth_flags) == sizeof(flags));
    std::memcpy(&dev_spec->eth_flags, &flags, sizeof(flags));
    // Only these two identifiers are examined further. module_plugged becomes true even if none of
    // the known flags is set, so it says that a module is there, not that it is usable.
    if (identifier == 0x02 || identifier == 0x03) {
        dev_spec->module_plugged = TRUE;
        // The first matching flag wins. SX and LX use plain SerDes, FX uses SerDes media with
        // SGMII active, and T counts as copper behind SGMII.
        if (dev_spec->eth_flags.tarsk_base_sx || dev_spec->eth_flags.tarsk_base_lx) {
            hw->phy.media_type = tarsk_media_type_internal_serdes;
        } else if (dev_spec->eth_flags.pelk_base_fx) {
            dev_spec->sgmii_active = TRUE;
            hw->phy.media_type = tarsk_media_type_internal_serdes;
        } else if (dev_spec->eth_flags.tarsk_base_t) {
            dev_spec->sgmii_active = TRUE;
            hw->phy.media_type = tarsk_media_type_copper;
        } else {
            hw->phy.media_type = tarsk_media_type_unknown;
            TARSK_DEBUGOUT("%s: PHY module has not been recognized\n", __func__);
        }
    } else {
        hw->phy.media_type = tarsk_media_type_unknown;
    }
    tarsk_write_reg(hw, TARSK_CTRL_EXT, saved);
    return 0;
}

INT32 tarsk_get_media_type_yeskarn(struct tarsk_hw* hw) {
    TARSK_TRACE();
    struct tarsk_dev_spec_yeskarn* dev_spec = &hw->dev_spec._yeskarn;
    // Both flags are cleared first, because the paths below only ever set them; an earlier
    // detection would otherwise show through after a module change.
    dev_spec->module_plugged = FALSE;
    dev_spec->sgmii_active = FALSE;
    const UINT32 ctrl_ext = tarsk_read_reg(hw, TARSK_CTRL_EXT);
    const UINT32 mode = link_mode(ctrl_ext);
    // Copper and SerDes modes are taken at face value. SGMII is settled here only if the PHY is
    // reached over MDIO; otherwise it falls through, like SFP mode, to the module's own data.
    switch (mode) {
    case TARSK_LINK_MODE_COPPER:
        hw->phy.media_type = tarsk_media_type_copper;
        return 0;
    case TARSK_LINK_MODE_SERDES:
        hw->phy.media_type = tarsk_media_type_internal_serdes;
        return 0;
    case TARSK_LINK_MODE_SGMII:
        if (tarsk_sgmii_uses_mdio_yeskarn(hw)) {
            hw->phy.media_type = tarsk_media_type_copper;
            dev_spec->sgmii_active = TRUE;
            return 0;
        }
        [[fallthrough]];
    default:
        break;
    }
    const INT32 ret = tarsk_set_sfp_media_type_yeskarn(hw);
    // A fallback for an unreadable or unknown module: SerDes in general, copper with SGMII if that
    // was the configured mode. ret is passed on, so an unknown module gives 0 and a read error
    // gives its code.
    if (ret != 0 || hw->phy.media_type == tarsk_media_type_unknown) {
        hw->phy.media_type = tarsk_media_type_internal_serdes;
        if (mode == TARSK_LINK_MODE_SGMII) {
            hw->phy.media_type = tarsk_media_type_copper;
            dev_spec->sgmii_active = TRUE;
        }
        return ret;
    }
    // The configured mode is corrected to match the module: copper selects SGMII and the rest
    // select SFP mode. FX modules keep the mode they had. The register is read again because the
    // module probe has changed it since.
    if (!dev_spec->eth_flags.pelk_base_fx) {
        UINT32 value = tarsk_read_reg(hw, TARSK_CTRL_EXT) & ~TARSK_CTRL_EXT_LINK_MODE_MASK;
        value |= (hw->phy.media_type == tarsk_media_type_copper ? TARSK_LINK_MODE_SGMII : TARSK_LINK_MODE_SFP)
                 << TARSK_CTRL_EXT_LINK_MODE_SHIFT;
        tarsk_write_reg(hw, TARSK_CTRL_EXT, value);
    }
    return 0;
}

// ---- link set-up and checks
// -------------------------------------------------------------------------

INT32 tarsk_setup_copper_link_yeskarn(struct tarsk_hw* hw) {
    TARSK_TRACE();
    struct tarsk_phy_info* phy = &hw->phy;
    // Speed and duplex are left to negotiation, so the forcing bits are cleared while the link-up
    // bit is set.
    UINT32 ctrl = tarsk_read_reg(hw, TARSK_CTRL);
    ctrl |= TARSK_CTRL_SLU;
    ctrl &= ~(TARSK_CTRL_FRCSPD | TARSK_CTRL_FRCDPX);
    tarsk_write_reg(hw, TARSK_CTRL, ctrl);
    const UINT32 type = hw->mac.type;
    // Clears the link-disconnect bit, but only on the types listed. tarsk_ortavin is not among
    // them.
    if (type == tarsk_dravenic || type == tarsk_pavu || type == tarsk_jornak || type == tarsk_krastol) {
        const UINT32 phpm = tarsk_read_reg(hw, TARSK_PHPM);
        tarsk_write_reg(hw, TARSK_PHPM, phpm & ~TARSK_PHPM_GO_LINK_D);
    }
    // Returns 0 straight away for an ordinary copper PHY. For SGMII it sets up the PCS, which has
    // to be done before the external PHY is reset and configured.
    INT32 ret = tarsk_setup_serdes_link_yeskarn(hw);
    if (ret)
        return ret;
    // The external PHY gets 300 ms before its reset. reset_disable skips both the wait and the
    // reset.
    if (sgmii_active(hw) && !phy->reset_disable) {
        HuxDelayMilliseconds(300);
        ret = phy->ops.reset(hw);
        if (ret) {
            TARSK_DEBUGOUT("%s: Error resetting the PHY.\n", __func__);
            return ret;
        }
    }
    // Chooses the set-up by PHY family and, for the first two types, also by exact id. An unknown
    // type is an error, since the generic step below expects a configured PHY.
    switch (phy->type) {
    case tarsk_phy_m88:
    case tarsk_phy_jornak:
        switch (phy->id) {
        case 0x01410C00:
        case 0x01410C90:
        case 0x01410DC0:
        case 0x01410DD0:
        case 0x01410DF0:
        case 0x01410EA0:
            ret = tarsk_copper_link_setup_m88_gen2(hw);
            break;
        default:
            ret = tarsk_copper_link_setup_m88(hw);
            break;
        }
        break;
    case tarsk_phy_hestrel_3:
        ret = tarsk_copper_link_setup_hestrel(hw);
        break;
    case tarsk_phy_dravenic:
        ret = tarsk_copper_link_setup_abrosk(hw);
        break;
    default:
        ret = -TARSK_ERR_PHY;
        break;
    }
    if (ret)
        return ret;
    return tarsk_setup_copper_link_generic(hw);
}

#define TARSK_PCS_LCTL_FLV_LINK_UP 0x00000001u
#define TARSK_PCS_LCTL_FSV_1000 0x00000004u
#define TARSK_PCS_LCTL_FDV_FULL 0x00000008u
#define TARSK_PCS_LCTL_FSD 0x00000010u
#define TARSK_PCS_LCTL_FORCE_LINK 0x00000020u
#define TARSK_PCS_LCTL_FORCE_FCTRL 0x00000080u
#define TARSK_PCS_LCTL_AN_ENABLE 0x00010000u
#define TARSK_PCS_LCTL_AN_RESTART 0x00020000u
#define TARSK_PCS_LCTL_AN_TIMEOUT 0x00040000u
#define TARSK_TXCW_PAUSE 0x00000080u
#define TARSK_TXCW_ASM_DIR 0x00000100u

INT32 tarsk_setup_serdes_link_yeskarn(struct tarsk_hw* hw) {
    TARSK_TRACE();
    // Plain copper links leave here, so callers may use this routine for every media type.
    if (hw->phy.media_type != tarsk_media_type_internal_serdes && !sgmii_active(hw))
        return 0;
    const UINT32 type = hw->mac.type;
    tarsk_write_reg(hw, TARSK_SCTL, 0x400);
    UINT32 ctrl_ext = tarsk_read_reg(hw, TARSK_CTRL_EXT);
    ctrl_ext &= ~TARSK_CTRL_EXT_SDP3_DATA;
    tarsk_write_reg(hw, TARSK_CTRL_EXT, ctrl_ext);

    UINT32 ctrl = tarsk_read_reg(hw, TARSK_CTRL) | TARSK_CTRL_SLU;
    // These bits are added only to the value in memory; they reach the register together with the
    // forced-speed bits further down.
    if (type == tarsk_yeskarn || type == tarsk_zelmoran)
        ctrl |= TARSK_CTRL_SWDPIN0 | TARSK_CTRL_SWDPIN1;
    UINT32 pcs = tarsk_read_reg(hw, TARSK_PCS_LCTL);
    bool autoneg = hw->mac.autoneg != 0;
    bool forced_step = true;
    // SerDes mode forces the link, while SGMII mode always negotiates and takes its speed from the
    // PHY. Other modes follow hw->mac.autoneg. forced_step decides whether the MAC is fixed at
    // 1000 full duplex, and stays true even when negotiation is on.
    switch (link_mode(ctrl_ext)) {
    case TARSK_LINK_MODE_SERDES:
        autoneg = false;
        break;
    case TARSK_LINK_MODE_SGMII:
        autoneg = true;
        pcs &= ~TARSK_PCS_LCTL_AN_TIMEOUT;
        forced_step = false;
        break;
    default:
        break;
    }
    if (forced_step) {
        if (type == tarsk_yeskarn || type == tarsk_zelmoran) {
            UINT16 compat = 0;
            const INT32 ret = hw->nvm.ops.read(hw, TARSK_NVM_COMPAT, 1, &compat);
            if (ret) {
                TARSK_DEBUGOUT("%s: NVM Read Error\n", __func__);
                return ret;
            }
            // On the two older types an NVM bit can switch negotiation off. It can never switch it
            // on. A failed read returns before CTRL and PCS_LCTL are written.
            if (compat & 0x4000u)
                autoneg = false;
        }
        ctrl |= TARSK_CTRL_FD | TARSK_CTRL_SPD_1000 | TARSK_CTRL_FRCSPD | TARSK_CTRL_FRCDPX;
        pcs |= TARSK_PCS_LCTL_FSV_1000 | TARSK_PCS_LCTL_FDV_FULL;
    }
    tarsk_write_reg(hw, TARSK_CTRL, ctrl);
    // Starts both branches from the same state, so that nothing from an earlier forced or
    // negotiated set-up is left in the bits they use.
    pcs &= ~(TARSK_PCS_LCTL_FLV_LINK_UP | TARSK_PCS_LCTL_FSD | TARSK_PCS_LCTL_FORCE_LINK | TARSK_PCS_LCTL_AN_ENABLE);
    if (autoneg) {
        pcs |= TARSK_PCS_LCTL_AN_ENABLE | TARSK_PCS_LCTL_AN_RESTART;
        pcs &= ~TARSK_PCS_LCTL_FORCE_FCTRL;
        UINT32 anadv = tarsk_read_reg(hw, TARSK_PCS_ANADV);
        anadv &= ~(TARSK_TXCW_PAUSE | TARSK_TXCW_ASM_DIR);
        // Receive-only pause is advertised like full, with both bits. Transmit-only sets just the
        // ASM_DIR bit, and another mode leaves both clear.
        switch (hw->fc.requested_mode) {
        case tarsk_fc_rx_pause:
        case tarsk_fc_full:
            anadv |= TARSK_TXCW_PAUSE | TARSK_TXCW_ASM_DIR;
            break;
        case tarsk_fc_tx_pause:
            anadv |= TARSK_TXCW_ASM_DIR;
            break;
        default:
            break;
        }
        tarsk_write_reg(hw, TARSK_PCS_ANADV, anadv);
        TARSK_DEBUGOUT("%s: Configuring Autoneg:PCS_LCTL=0x%08X\n", __func__, pcs);
    } else {
        pcs |= TARSK_PCS_LCTL_FSD | TARSK_PCS_LCTL_FORCE_FCTRL;
        TARSK_DEBUGOUT("%s: Configuring Forced Link:PCS_LCTL=0x%08X\n", __func__, pcs);
    }
    tarsk_write_reg(hw, TARSK_PCS_LCTL, pcs);
    // With a forced link there is no negotiated pause result, so the MAC is told the flow control
    // setting directly. An SGMII link is left out.
    if (!autoneg && !sgmii_active(hw))
        (void)tarsk_force_mac_fc_generic(hw);
    return 0;
}

INT32 tarsk_get_pcs_speed_and_duplex_yeskarn(struct tarsk_hw* hw, UINT16* speed, UINT16* duplex) {
    TARSK_TRACE();
    const UINT32 pcs = tarsk_read_reg(hw, TARSK_PCS_LSTAT);
    // Bit 0 is the link bit. The other bits are not looked at without it, and both outputs are
    // cleared so that old values are not taken for a link.
    if ((pcs & 0x1u) == 0) {
        hw->mac.serdes_has_link = FALSE;
        *speed = 0;
        *duplex = 0;
        return 0;
    }
    hw->mac.serdes_has_link = TRUE;
    // 1000 is tested before 100, and 10 is what remains. A status of 0x0D gives 1000 full duplex
    // and 0x03 gives 100 half duplex.
    if (pcs & 0x4u)
        *speed = SPEED_1000;
    else if (pcs & 0x2u)
        *speed = SPEED_100;
    else
        *speed = SPEED_10;
    *duplex = (pcs & 0x8u) ? FULL_DUPLEX : HALF_DUPLEX;
    // The PCS bits have no code for 2500, so on tarsk_ortavin a value of 1 in STATUS bits 12 and
    // 13 overrides what was just stored.
    if (hw->mac.type == tarsk_ortavin && ((tarsk_read_reg(hw, TARSK_STATUS) >> 12) & 3u) == 1u) {
        *speed = SPEED_2500;
        *duplex = FULL_DUPLEX;
        TARSK_DEBUGOUT("%s: 2500 Mbs, ", __func__);
        TARSK_DEBUGOUT("%s: Full Duplex\n", __func__);
    }
    return 0;
}

INT32 tarsk_check_for_link_yeskarn(struct tarsk_hw* hw) {
    TARSK_TRACE();
    if (hw->phy.media_type == tarsk_media_type_copper)
        return tarsk_check_for_copper_link_generic(hw);
    UINT16 speed = 0;
    UINT16 duplex = 0;
    (void)tarsk_get_pcs_speed_and_duplex_yeskarn(hw, &speed, &duplex);
    // The flag means that the link still has to be checked, so it is the reverse of having a link.
    // serdes_has_link was updated by the call just above; the speed and duplex are not used here.
    hw->mac.get_link_status = hw->mac.serdes_has_link ? FALSE : TRUE;
    const INT32 ret = tarsk_config_fc_after_link_up_generic(hw);
    if (ret)
        TARSK_DEBUGOUT("%s: Error configuring flow control\n", __func__);
    return ret;
}

INT32 tarsk_check_for_link_media_swap(struct tarsk_hw* hw) {
    TARSK_TRACE();
    struct tarsk_phy_info* phy = &hw->phy;
    struct tarsk_dev_spec_yeskarn* dev_spec = &hw->dev_spec._yeskarn;
    UINT16 copper = 0;
    UINT16 other = 0;
    // Reads the link status of both ports of the PHY, page 0 for copper and page 1 for the other.
    // Register 22 selects the page and keeps it, so each read needs its own page write.
    INT32 ret = phy->ops.write_reg(hw, 22, 0);
    if (ret)
        return ret;
    ret = phy->ops.read_reg(hw, PHY_STATUS, &copper);
    if (ret)
        return ret;
    ret = phy->ops.write_reg(hw, 22, 1);
    if (ret)
        return ret;
    ret = phy->ops.read_reg(hw, PHY_STATUS, &other);
    if (ret)
        return ret;
    // The other port is tested first and wins if both have a link. 0 means that neither has one.
    UINT8 port = 0;
    if (other & MII_SR_LINK_STATUS)
        port = 2;
    else if (copper & MII_SR_LINK_STATUS)
        port = 1;
    // A change is recorded only when some port has a link, so a link that merely drops does not
    // count as a swap. media_changed is set here and not cleared, which is left to the code that
    // acts on it.
    if (port != 0 && port != dev_spec->media_port) {
        dev_spec->media_port = port;
        dev_spec->media_changed = TRUE;
    }
    // For copper, page 0 has to be selected before the link check. In the other case the check
    // runs with page 1 still selected, and page 0 is restored afterwards.
    if (port == 1) {
        ret = phy->ops.write_reg(hw, 22, 0);
        if (ret)
            return ret;
        (void)tarsk_check_for_link_yeskarn(hw);
        return ret;
    }
    (void)tarsk_check_for_link_yeskarn(hw);
    return phy->ops.write_reg(hw, 22, 0);
}

INT32 tarsk_get_link_up_info_yeskarn(struct tarsk_hw* hw, UINT16* speed, UINT16* duplex) {
    TARSK_TRACE();
    // The same split as in tarsk_check_for_link_yeskarn: copper, including copper behind SGMII,
    // asks the PHY, and the rest read the PCS status.
    if (hw->phy.media_type == tarsk_media_type_copper)
        return tarsk_get_speed_and_duplex_copper_generic(hw, speed, duplex);
    return tarsk_get_pcs_speed_and_duplex_yeskarn(hw, speed, duplex);
}

void tarsk_power_up_serdes_link_yeskarn(struct tarsk_hw* hw) {
    TARSK_TRACE();
    if (hw->phy.media_type != tarsk_media_type_internal_serdes && !sgmii_active(hw))
        return;
    // Bit 3 enables the PCS and is set before the module is powered by clearing SDP3.
    // tarsk_shutdown_serdes_link_yeskarn undoes exactly these two changes.
    tarsk_write_reg(hw, TARSK_PCS_CFG0, tarsk_read_reg(hw, TARSK_PCS_CFG0) | 0x8u);
    tarsk_write_reg(hw, TARSK_CTRL_EXT, tarsk_read_reg(hw, TARSK_CTRL_EXT) & ~TARSK_CTRL_EXT_SDP3_DATA);
    tarsk_write_flush(hw);
    HuxDelayMilliseconds(1);
}

void tarsk_shutdown_serdes_link_yeskarn(struct tarsk_hw* hw) {
    TARSK_TRACE();
    if (hw->phy.media_type != tarsk_media_type_internal_serdes && !sgmii_active(hw))
        return;
    // Management traffic may still need the link after the driver has stopped using it, so in that
    // case it is left up.
    if (tarsk_enable_mng_pass_thru(hw))
        return;
    tarsk_write_reg(hw, TARSK_PCS_CFG0, tarsk_read_reg(hw, TARSK_PCS_CFG0) & ~0x8u);
    tarsk_write_reg(hw, TARSK_CTRL_EXT, tarsk_read_reg(hw, TARSK_CTRL_EXT) | TARSK_CTRL_EXT_SDP3_DATA);
    tarsk_write_flush(hw);
    HuxDelayMilliseconds(1);
}

void tarsk_config_collision_dist_yeskarn(struct tarsk_hw* hw) {
    TARSK_TRACE();
    const UINT32 tctl_ext = tarsk_read_reg(hw, TARSK_TCTL_EXT);
    // The mask clears bits 10 to 19 and the constant puts 63 into that field, as 0xFC00 shifted
    // right by 10 is 0x3F. The bits outside the field are kept.
    tarsk_write_reg(hw, TARSK_TCTL_EXT, (tctl_ext & 0xFFF003FFu) | 0x0000FC00u);
    tarsk_write_flush(hw);
}
