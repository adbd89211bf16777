// The fessaly family: parameters, cable length from the AGC registers, the
// PHY initialisation script, DSP and FFE adjustments after link changes,
// link check and information, copper set-up, PHY reset, D3 low-power
// link-up, LEDs, power, reset and initialisation, and the TTL and
// transmit-FIFO workarounds.
#include "tarsk_fessaly.h"

#include "tarsk_defines.h"
#include "tarsk_mac.h"
#include "tarsk_nvm.h"
#include "tarsk_osdep.h"
#include "tarsk_phy.h"

namespace tarsk_fessaly_file {

constexpr UINT32 kEecdSpiFitted = 0x00002000u; // bit 13
constexpr UINT32 kManc = TARSK_MANC;
constexpr UINT32 kMancArpEnable = 0x2000u;
constexpr UINT32 kMancSmbusEnable = 0x1u;
constexpr UINT32 kPba = 0x1000;
constexpr UINT32 kTxdctl0 = 0x3828;
constexpr UINT32 kTctlEnable = 0x2u;

// PHY registers of the first hestrel generation (hestrel encoding).
constexpr std::array<UINT32, 4> kAgcRegisters = {0x1172, 0x1272, 0x1472, 0x1872};
constexpr std::array<UINT32, 4> kDspRegisters = {0x1171, 0x1271, 0x1471, 0x1871};
constexpr UINT32 kFfeIdleConfig = 0x1F35;
constexpr UINT32 kTtlWorkaround = 0x1F33;
constexpr UINT32 kScriptGuard = 0x2F5B;
// Two features share register 20: LED set-up clears bit 0x0020, and the rev-2 D3 low-power code
// changes bit 0x0010. Both therefore read the register first and change just their own bit.
constexpr UINT32 kLedControl = 20;
constexpr UINT32 kIdleErrors = 10;
constexpr UINT32 kAutonegExpansion = 6;
constexpr UINT32 kLinkPartnerAbility = 5;
// The top two bits of each DSP register. They are cleared for a long cable at 1000 Mb/s and put
// back to binary 10 (0x8000) when the link goes down.
constexpr UINT16 kDspMask = 0xC000;
// Returned by the FIFO workaround before it has changed anything, so the caller can hold the
// packet back and ask again later.
constexpr INT32 kTxFifoNotIdle = -8;

// Many functions below split on this test, and their else branch then covers the rev-2 types.
bool is_first_revision(const struct tarsk_hw* hw) {
    return hw->mac.type == tarsk_fessaly || hw->mac.type == tarsk_nobrath;
}
bool is_rev2(const struct tarsk_hw* hw) {
    return hw->mac.type == tarsk_fessaly_rev_2 || hw->mac.type == tarsk_nobrath_rev_2;
}

// LED modes the first revisions need after a reset or link set-up.
void set_led_modes(struct tarsk_hw* hw) {
    const UINT32 ledctl = tarsk_read_reg(hw, TARSK_LEDCTL);
    // Bits 8-11 are replaced by 3, while bits 24-26 are only switched on and the rest is kept:
    // 0x00000A02 becomes 0x07000302.
    tarsk_write_reg(hw, TARSK_LEDCTL, (ledctl & ~0x00000F00u) | 0x07000300u);
}

// Both helpers go through the PHY operation table, so tarsk_init_phy_params_fessaly has to run
// before anything here that touches a PHY register.
INT32 phy_read(struct tarsk_hw* hw, UINT32 reg, UINT16* data) { return hw->phy.ops.read_reg(hw, reg, data); }
INT32 phy_write(struct tarsk_hw* hw, UINT32 reg, UINT16 data) { return hw->phy.ops.write_reg(hw, reg, data); }

// The PHY's guard around a DSP/FFE change: register 0x2F5B saved and set to
// 3, the PHY held in reset while `change` runs, then everything restored.
template <typename Change> INT32 guarded_change(struct tarsk_hw* hw, Change change) {
    UINT16 saved = 0;
    // The old guard value has to be read before 3 is written over it, because the last step writes
    // it back.
    INT32 ret = phy_read(hw, kScriptGuard, &saved);
    if (ret)
        return ret;
    ret = phy_write(hw, kScriptGuard, 0x0003);
    if (ret)
        return ret;
    HuxDelayMilliseconds(20);
    ret = phy_write(hw, PHY_CONTROL, 0x0140);
    if (ret)
        return ret;
    ret = change();
    if (ret)
        return ret;
    ret = phy_write(hw, PHY_CONTROL, 0x3300);
    if (ret)
        return ret;
    HuxDelayMilliseconds(20);
    // The status of this last write is the result as well. Callers move their DSP or FFE state on
    // only after a zero, so a failed restore is tried again on the next link-down pass.
    return phy_write(hw, kScriptGuard, saved);
}

} // namespace tarsk_fessaly_file

// Runs of equal lengths: indexes 0-16 are 5 m, 17-23 10 m, and so on.
const std::array<UINT16, 128> tarsk_hestrel_cable_length_table = [] {
    // One stretch of the table: the last index it covers and the length stored there. Its first
    // index is the one after the previous run's last.
    struct Run {
        unsigned last;
        UINT16 metres;
    };
    // The last indexes must rise and end at 127, or entries would be left at zero or written past
    // the end. For example, {99, 100} follows {85, 90} and so fills indexes 86 to 99 with 100 m.
    constexpr Run runs[] = {{16, 5},  {23, 10}, {28, 20}, {35, 25}, {39, 30},  {48, 40},   {55, 50},
                            {64, 60}, {70, 70}, {76, 80}, {85, 90}, {99, 100}, {117, 110}, {127, 120}};
    std::array<UINT16, 128> table{};
    // Declared outside the loops so that each run carries on where the one before it stopped.
    unsigned index = 0;
    for (const Run& run : runs)
        for (; index <= run.last; ++index)
            table[index] = run.metres;
    return table;
}();

// Installs just the three initialisers. The operation tables stay unfilled until those are called,
// and each of them fills its own part of the hw structure.
void tarsk_init_function_pointers_fessaly(struct tarsk_hw* hw) {
    TARSK_TRACE();
    hw->mac.ops.init_params = tarsk_init_mac_params_fessaly;
    hw->nvm.ops.init_params = tarsk_init_nvm_params_fessaly;
    hw->phy.ops.init_params = tarsk_init_phy_params_fessaly;
}

// ---- parameters ------------------------------------------------------------------------------

INT32 tarsk_init_mac_params_fessaly(struct tarsk_hw* hw) {
    TARSK_TRACE();
    struct tarsk_mac_info* mac = &hw->mac;
    hw->phy.media_type = tarsk_media_type_copper;
    mac->mta_reg_count = 128;
    mac->rar_entry_count = 15;
    mac->asf_firmware_present = TRUE;
    struct tarsk_mac_operations* ops = &mac->ops;
    ops->id_led_init = tarsk_id_led_init_generic;
    ops->check_for_link = tarsk_check_for_link_fessaly;
    ops->cleanup_led = tarsk_cleanup_led_fessaly;
    ops->clear_hw_cntrs = tarsk_clear_hw_cntrs_fessaly;
    ops->clear_vfta = tarsk_clear_vfta_generic;
    ops->get_bus_info = tarsk_get_bus_info_pci_generic;
    ops->set_lan_id = tarsk_set_lan_id_single_port;
    ops->get_link_up_info = tarsk_get_link_up_info_fessaly;
    ops->led_on = tarsk_led_on_generic;
    ops->led_off = tarsk_led_off_generic;
    ops->update_mc_addr_list = tarsk_update_mc_addr_list_generic;
    ops->reset_hw = tarsk_reset_hw_fessaly;
    ops->init_hw = tarsk_init_hw_fessaly;
    ops->setup_link = tarsk_setup_link_generic;
    ops->setup_physical_interface = tarsk_setup_copper_link_fessaly;
    ops->setup_led = tarsk_setup_led_fessaly;
    ops->write_vfta = tarsk_write_vfta_generic;
    return 0;
}

// Settles the EEPROM type and geometry from the EECD register unless an override is set, then, for
// SPI parts, reads the real size from the device itself.
INT32 tarsk_init_nvm_params_fessaly(struct tarsk_hw* hw) {
    TARSK_TRACE();
    struct tarsk_nvm_info* nvm = &hw->nvm;
    const UINT32 eecd = tarsk_read_reg(hw, TARSK_EECD);
    bool spi = false;
    // The address width seen in EECD stands when there is no override; each override case replaces
    // it. The microwire cases leave spi at its initial false.
    bool wide = (eecd & TARSK_EECD_ADDR_BITS) != 0;
    switch (nvm->override) {
    case tarsk_nvm_override_spi_small:
        spi = true;
        wide = false;
        break;
    case tarsk_nvm_override_spi_large:
        spi = true;
        wide = true;
        break;
    case tarsk_nvm_override_microwire_small:
        wide = false;
        break;
    case tarsk_nvm_override_microwire_large:
        wide = true;
        break;
    default:
        spi = (eecd & tarsk_fessaly_file::kEecdSpiFitted) != 0;
        break;
    }
    if (!spi) {
        nvm->type = tarsk_nvm_eeprom_microwire;
        // The word count follows from the address width: 6 bits reach 64 words and 8 bits reach
        // 256, so no size word has to be read for microwire parts.
        nvm->address_bits = wide ? 8 : 6;
        nvm->word_size = wide ? 256 : 64;
        nvm->delay_usec = 50;
        nvm->opcode_bits = 3;
        tarsk_apply_nvm_ops(&nvm->ops, tarsk_nvm_ops_microwire);
        return 0;
    }
    nvm->type = tarsk_nvm_eeprom_spi;
    nvm->address_bits = wide ? 16 : 8;
    nvm->page_size = wide ? 32 : 8;
    nvm->delay_usec = 1;
    nvm->opcode_bits = 8;
    // Enough for the size word; the size word then gives the real size.
    nvm->word_size = 64;
    tarsk_apply_nvm_ops(&nvm->ops, tarsk_nvm_ops_spi);
    UINT16 size_word = 0;
    const INT32 ret = tarsk_read_nvm_spi(hw, TARSK_NVM_SIZE_WORD, 1, &size_word);
    if (ret)
        return ret;
    // Bits 10-12 hold the size as a power of two: 1 gives 1 << 8 = 256 words and 7 gives 1 << 14 =
    // 16384. Zero keeps the provisional 64 words.
    const UINT32 size = (size_word >> 10) & 0x7u;
    if (size != 0)
        nvm->word_size = static_cast<UINT16>(1u << (size + 7));
    return 0;
}

// Starts from the shared hestrel table and replaces the entries this family handles in its own
// way, so an entry not named here keeps the shared value.
constexpr tarsk_phy_operations kFessalyPhyOps = [] {
    tarsk_phy_operations ops = tarsk_phy_ops_hestrel;
    ops.get_cfg_done = tarsk_get_cfg_done_generic;
    ops.get_cable_length = tarsk_get_cable_length_hestrel_fessaly;
    ops.read_reg = tarsk_read_phy_reg_hestrel;
    ops.reset = tarsk_phy_hw_reset_fessaly;
    ops.set_d3_lplu_state = tarsk_set_d3_lplu_state_fessaly;
    ops.write_reg = tarsk_write_phy_reg_hestrel;
    ops.power_up = tarsk_power_up_phy_copper;
    ops.power_down = tarsk_power_down_phy_copper_fessaly;
    return ops;
}();

INT32 tarsk_init_phy_params_fessaly(struct tarsk_hw* hw) {
    TARSK_TRACE();
    struct tarsk_phy_info* phy = &hw->phy;
    phy->addr = 1;
    phy->autoneg_mask = ADVERTISE_ALL_SPEEDS;
    phy->reset_delay_us = 10000;
    phy->type = tarsk_phy_hestrel;
    // The operations are installed before the identifier is fetched and compared, so they stay in
    // place even when this function returns an error.
    tarsk_apply_phy_ops(&phy->ops, kFessalyPhyOps);
    const INT32 ret = tarsk_get_phy_id(hw);
    if (ret)
        return ret;
    // Exactly one PHY identifier is accepted. Any other value fails the initialisation, since the
    // register scripts below are written for this PHY.
    return phy->id == 0x02A80380u ? 0 : -TARSK_ERR_PHY;
}

// ---- cable length ------------------------------------------------------------------------------

INT32 tarsk_get_cable_length_hestrel_fessaly(struct tarsk_hw* hw) {
    TARSK_TRACE();
    struct tarsk_phy_info* phy = &hw->phy;
    UINT16 sum = 0;
    // Starts above the largest accepted reading, 126, so the first channel always replaces it.
    UINT16 smallest = 128;
    for (UINT32 reg : tarsk_fessaly_file::kAgcRegisters) {
        UINT16 data = 0;
        const INT32 ret = tarsk_fessaly_file::phy_read(hw, reg, &data);
        if (ret)
            return ret;
        const UINT16 value = static_cast<UINT16>(data >> 7);
        // Refusing zero and anything above 126 keeps the arithmetic below in range: the sum is at
        // most 504 and the average never passes the end of the table.
        if (value == 0 || value > 126)
            return -TARSK_ERR_PHY;
        if (value < smallest)
            smallest = value;
        sum = static_cast<UINT16>(sum + value);
    }
    // With a short cable the weakest channel is left out of the average.
    const UINT32 agc = sum >= 200 ? sum / 4u : (sum - smallest) / 3u;
    const UINT16 metres = tarsk_hestrel_cable_length_table[agc < 128 ? agc : 127];
    // The lower bound stops at zero instead of wrapping. A table value of 5 m therefore gives 0 to
    // 15 m and a middle value of 7 m.
    phy->min_cable_length = metres > 10 ? static_cast<UINT16>(metres - 10) : 0;
    phy->max_cable_length = static_cast<UINT16>(metres + 10);
    phy->cable_length = static_cast<UINT16>((phy->min_cable_length + phy->max_cable_length) / 2);
    return 0;
}

// ---- PHY script, DSP and FFE ------------------------------------------------------------------------

INT32 tarsk_phy_init_script_fessaly(struct tarsk_hw* hw) {
    TARSK_TRACE();
    if (!hw->dev_spec._fessaly.phy_init_script)
        return 0;
    HuxDelayMilliseconds(20);
    UINT16 saved = 0;
    // This status is what the function returns at the end; the script itself runs whatever it is.
    const INT32 ret = tarsk_fessaly_file::phy_read(hw, tarsk_fessaly_file::kScriptGuard, &saved);
    // The writes of the script are best effort: their statuses are not
    // looked at.
    (void)tarsk_fessaly_file::phy_write(hw, tarsk_fessaly_file::kScriptGuard, 0x0003);
    HuxDelayMilliseconds(20);
    (void)tarsk_fessaly_file::phy_write(hw, PHY_CONTROL, 0x0140);
    HuxDelayMilliseconds(5);
    if (tarsk_fessaly_file::is_first_revision(hw)) {
        struct Write {
            UINT32 reg;
            UINT16 value;
        };
        static constexpr Write script[] = {{0x1F95, 0x0001}, {0x1F71, 0xBD21}, {0x1F79, 0x0018},
                                           {0x1F30, 0x1600}, {0x1F31, 0x0014}, {0x1F32, 0x161C},
                                           {0x1F94, 0x0003}, {0x1F96, 0x003F}, {0x2010, 0x0008}};
        // The entries are written in table order. The other types need just the single write in
        // the else branch.
        for (const Write& write : script)
            (void)tarsk_fessaly_file::phy_write(hw, write.reg, write.value);
    } else {
        (void)tarsk_fessaly_file::phy_write(hw, 0x1F73, 0x0099);
    }
    (void)tarsk_fessaly_file::phy_write(hw, PHY_CONTROL, 0x3300);
    HuxDelayMilliseconds(20);
    (void)tarsk_fessaly_file::phy_write(hw, tarsk_fessaly_file::kScriptGuard, saved);

    // The trim applies to this one type; its rev-2 sibling and both fessaly types are left out.
    if (hw->mac.type == tarsk_nobrath) {
        // The analogue trim is computed from two readings: without both of
        // them there is nothing sound to write, so the trim is skipped.
        UINT16 fuse = 0;
        // A set bit 0x0100 means that the trim is not wanted, so the second reading is taken only
        // when the bit is clear.
        if (tarsk_fessaly_file::phy_read(hw, 0x20D1, &fuse) == 0 && (fuse & 0x0100) == 0) {
            UINT16 value = 0;
            if (tarsk_fessaly_file::phy_read(hw, 0x20D0, &value) == 0) {
                UINT16 coarse = static_cast<UINT16>(value & 0x0070);
                UINT16 fine = static_cast<UINT16>(value & 0x0F80);
                // The coarse field is bits 4-6 and the fine field bits 7-11. Above 0x40, both go
                // down one step: 0x0250 has coarse 0x50 and fine 0x0200, which become 0x40 and
                // 0x0180, giving 0x01C0.
                if (coarse > 0x0040) {
                    coarse = static_cast<UINT16>(coarse - 0x0010);
                    fine = static_cast<UINT16>(fine - 0x0080);
                } else if (coarse == 0x0040) {
                    // At exactly 0x40 the coarse field stays and the fine field drops by ten
                    // steps: 0x0A40 becomes 0x0540.
                    fine = static_cast<UINT16>(fine - 0x0500);
                }
                // Masking the fields again keeps a borrow from the fine subtraction out of the top
                // four bits, which are carried over from the reading. The low four bits are
                // written as zero.
                const UINT16 trimmed = static_cast<UINT16>((value & 0xF000) | (fine & 0x0F80) | (coarse & 0x0070));
                (void)tarsk_fessaly_file::phy_write(hw, 0x20DC, trimmed);
                (void)tarsk_fessaly_file::phy_write(hw, 0x20DE, 0x0002);
            }
        }
    }
    return ret;
}

// Two small state machines driven by link changes. On link-up at 1000 Mb/s, a long cable takes the
// DSP from enabled to activated, and a short cable with idle errors takes the FFE from enabled to
// active. On link-down each returns to enabled once its registers are restored. A feature set to
// disabled is never touched.
INT32 tarsk_config_dsp_after_link_change_fessaly(struct tarsk_hw* hw, BOOLEAN link_up) {
    TARSK_TRACE();
    struct tarsk_dev_spec_fessaly* dev = &hw->dev_spec._fessaly;
    struct tarsk_phy_info* phy = &hw->phy;
    INT32 ret = 0;
    if (link_up) {
        UINT16 speed = 0;
        UINT16 duplex = 0;
        ret = hw->mac.ops.get_link_up_info(hw, &speed, &duplex);
        if (ret) {
            TARSK_DEBUGOUT("%s: Error getting link speed and duplex\n", __func__);
            return ret;
        }
        if (speed != SPEED_1000)
            return 0;
        // Refreshes min_cable_length, which both decisions below are based on.
        ret = phy->ops.get_cable_length(hw);
        if (ret)
            return ret;
        // The lower bound reaches 50 when the table gives 60 m, which starts at an average reading
        // of 56; a reading of 55 gives 50 m and a bound of 40.
        if (dev->dsp_config == tarsk_dsp_config_enabled && phy->min_cable_length >= 50) {
            for (UINT32 reg : tarsk_fessaly_file::kDspRegisters) {
                UINT16 data = 0;
                ret = tarsk_fessaly_file::phy_read(hw, reg, &data);
                if (ret)
                    return ret;
                ret = tarsk_fessaly_file::phy_write(hw, reg, static_cast<UINT16>(data & ~tarsk_fessaly_file::kDspMask));
                if (ret)
                    return ret;
            }
            // Set only after all four registers are rewritten. If one access fails, the state
            // stays enabled and a later link-up starts over with the first register.
            dev->dsp_config = tarsk_dsp_config_activated;
        }
        if (dev->ffe_config == tarsk_ffe_config_enabled && phy->min_cable_length < 50) {
            // The value of this first read is thrown away. The idle error count clears when it is
            // read, so the loop below sees only errors that arise from here on.
            UINT16 data = 0;
            ret = tarsk_fessaly_file::phy_read(hw, tarsk_fessaly_file::kIdleErrors, &data);
            if (ret)
                return ret;
            UINT32 idle_errors = 0;
            UINT32 limit = 20;
            // Samples once a millisecond. A clean link is left after 20 samples, but the first
            // error stretches the watch to 100. With 3 errors in sample 5 and 3 more in sample 60,
            // the total of 6 passes the limit of 5 and the FFE setting is changed.
            for (UINT32 i = 0; i < limit; ++i) {
                HuxDelayMicroseconds(1000);
                ret = tarsk_fessaly_file::phy_read(hw, tarsk_fessaly_file::kIdleErrors, &data);
                if (ret)
                    return ret;
                idle_errors += data & 0xFFu;
                if (idle_errors != 0)
                    limit = 100;
                if (idle_errors > 5) {
                    // The link-down branch writes the normal value 0x002A back only in this state,
                    // so it must be recorded along with the change.
                    dev->ffe_config = tarsk_ffe_config_active;
                    return tarsk_fessaly_file::phy_write(hw, tarsk_fessaly_file::kFfeIdleConfig, 0x0069);
                }
            }
        }
        return 0;
    }
    if (dev->dsp_config == tarsk_dsp_config_activated) {
        ret = tarsk_fessaly_file::guarded_change(hw, [hw]() -> INT32 {
            for (UINT32 reg : tarsk_fessaly_file::kDspRegisters) {
                UINT16 data = 0;
                INT32 status = tarsk_fessaly_file::phy_read(hw, reg, &data);
                if (status)
                    return status;
                // The lower 14 bits are kept and the top two become binary 10, so 0x1234 turns
                // into 0x9234.
                data = static_cast<UINT16>((data & ~tarsk_fessaly_file::kDspMask) | 0x8000);
                status = tarsk_fessaly_file::phy_write(hw, reg, data);
                if (status)
                    return status;
            }
            return 0;
        });
        if (ret)
            return ret;
        dev->dsp_config = tarsk_dsp_config_enabled;
    }
    // The FFE is restored in a guard sequence of its own, after the DSP. If the DSP part fails,
    // this is not reached and the FFE stays active until a later call.
    if (dev->ffe_config == tarsk_ffe_config_active) {
        ret = tarsk_fessaly_file::guarded_change(
            hw, [hw]() { return tarsk_fessaly_file::phy_write(hw, tarsk_fessaly_file::kFfeIdleConfig, 0x002A); });
        if (ret)
            return ret;
        dev->ffe_config = tarsk_ffe_config_enabled;
    }
    return 0;
}

// ---- link -----------------------------------------------------------------------------------------

INT32 tarsk_check_for_link_fessaly(struct tarsk_hw* hw) {
    TARSK_TRACE();
    struct tarsk_mac_info* mac = &hw->mac;
    // The flag means that a link change is still to be handled. Once link-up has been dealt with,
    // later calls return here without touching the PHY.
    if (!mac->get_link_status)
        return 0;
    BOOLEAN link = FALSE;
    const INT32 ret = tarsk_phy_has_link_generic(hw, 1, 0, &link);
    if (ret)
        return ret;
    // The flag stays set while there is no link, so every further call looks again. The DSP and
    // FFE registers go back to their no-link values here.
    if (!link)
        return tarsk_config_dsp_after_link_change_fessaly(hw, FALSE);
    mac->get_link_status = FALSE;
    (void)tarsk_check_downshift_generic(hw);
    // With forced speed and duplex, the DSP, collision distance and flow control steps are
    // skipped. The flag is already cleared by then, so this error is returned once per link
    // change.
    if (!mac->autoneg)
        return -TARSK_ERR_CONFIG;
    (void)tarsk_config_dsp_after_link_change_fessaly(hw, TRUE);
    mac->ops.config_collision_dist(hw);
    const INT32 fc = tarsk_config_fc_after_link_up_generic(hw);
    if (fc)
        TARSK_DEBUGOUT("%s: Error configuring flow control\n", __func__);
    // Only the flow control status reaches the caller from here on; the outcome of the DSP
    // adjustment above is dropped.
    return fc;
}

INT32 tarsk_get_link_up_info_fessaly(struct tarsk_hw* hw, UINT16* speed, UINT16* duplex) {
    TARSK_TRACE();
    INT32 ret = tarsk_get_speed_and_duplex_copper_generic(hw, speed, duplex);
    if (ret)
        return ret;
    // Without a downshift the speed and duplex read from the MAC stand as they are.
    if (!hw->phy.speed_downgraded)
        return 0;
    // A downshifted link may have resolved to half duplex.
    UINT16 expansion = 0;
    ret = tarsk_fessaly_file::phy_read(hw, tarsk_fessaly_file::kAutonegExpansion, &expansion);
    if (ret)
        return ret;
    // Bit 0 tells whether the link partner can autonegotiate. If it cannot, it has advertised no
    // duplex, and half duplex is assumed.
    if ((expansion & 0x0001) == 0) {
        *duplex = HALF_DUPLEX;
        return 0;
    }
    UINT16 partner = 0;
    ret = tarsk_fessaly_file::phy_read(hw, tarsk_fessaly_file::kLinkPartnerAbility, &partner);
    if (ret)
        return ret;
    // Bit 0x0100 is the partner's 100 Mb/s full duplex ability and 0x0040 the 10 Mb/s one. If the
    // bit for the current speed is missing, full duplex cannot have been agreed.
    if ((*speed == SPEED_100 && (partner & 0x0100) == 0) || (*speed == SPEED_10 && (partner & 0x0040) == 0))
        *duplex = HALF_DUPLEX;
    return 0;
}

INT32 tarsk_setup_copper_link_fessaly(struct tarsk_hw* hw) {
    TARSK_TRACE();
    struct tarsk_dev_spec_fessaly* dev = &hw->dev_spec._fessaly;
    UINT32 ctrl = tarsk_read_reg(hw, TARSK_CTRL);
    // Sets the link up and stops forcing speed and duplex in the MAC, so that both can follow what
    // the PHY resolves.
    ctrl |= TARSK_CTRL_SLU;
    ctrl &= ~(TARSK_CTRL_FRCSPD | TARSK_CTRL_FRCDPX);
    tarsk_write_reg(hw, TARSK_CTRL, ctrl);
    hw->phy.reset_disable = FALSE;
    // With the DSP state disabled, link changes leave the DSP registers of the first revisions
    // alone. This overwrites a value set earlier through tarsk_set_dsp_config_fessaly.
    if (tarsk_fessaly_file::is_first_revision(hw)) {
        dev->dsp_config = tarsk_dsp_config_disabled;
        hw->phy.mdix = 1;
    } else {
        dev->dsp_config = tarsk_dsp_config_enabled;
    }
    const INT32 ret = tarsk_copper_link_setup_hestrel(hw);
    if (ret)
        return ret;
    // An FFE change left from an earlier link is marked enabled again, so the idle errors of the
    // new link are measured afresh.
    if (hw->mac.autoneg && dev->ffe_config == tarsk_ffe_config_active)
        dev->ffe_config = tarsk_ffe_config_enabled;
    tarsk_fessaly_file::set_led_modes(hw);
    return tarsk_setup_copper_link_generic(hw);
}

// ---- PHY reset, LPLU, LEDs, power ----------------------------------------------------------------------

INT32 tarsk_phy_hw_reset_fessaly(struct tarsk_hw* hw) {
    TARSK_TRACE();
    // A reset discards the tuning values and, on the first revisions, the LED modes, so both are
    // applied again below. Their outcome does not affect the result.
    const INT32 ret = tarsk_phy_hw_reset_generic(hw);
    if (ret)
        return ret;
    (void)tarsk_phy_init_script_fessaly(hw);
    if (tarsk_fessaly_file::is_first_revision(hw))
        tarsk_fessaly_file::set_led_modes(hw);
    return 0;
}

INT32 tarsk_set_d3_lplu_state_fessaly(struct tarsk_hw* hw, BOOLEAN active) {
    TARSK_TRACE();
    if (!tarsk_fessaly_file::is_rev2(hw))
        return tarsk_set_d3_lplu_state_generic(hw, active);
    // The rev-2 types keep the D3 low-power bit in register 20.
    struct tarsk_phy_info* phy = &hw->phy;
    // Without PHY operations there is nothing to change, and this counts as success.
    if (phy->ops.read_reg == nullptr)
        return 0;
    UINT16 data = 0;
    INT32 ret = tarsk_fessaly_file::phy_read(hw, tarsk_fessaly_file::kLedControl, &data);
    if (ret)
        return ret;
    // Clears and sets bits of register 16, where 0x0080 is the smart speed bit. The low-power bit
    // and smart speed are not used together, so turning one on turns the other off.
    auto smart_speed = [hw](UINT16 clear, UINT16 set) -> INT32 {
        UINT16 value = 0;
        const INT32 status = tarsk_fessaly_file::phy_read(hw, 16, &value);
        if (status)
            return status;
        return tarsk_fessaly_file::phy_write(hw, 16, static_cast<UINT16>((value & ~clear) | set));
    };
    if (!active) {
        ret = tarsk_fessaly_file::phy_write(hw, tarsk_fessaly_file::kLedControl, static_cast<UINT16>(data & ~0x0010u));
        if (ret)
            return ret;
        // Leaving low power brings smart speed back to the setting the caller asked for. With any
        // setting other than on or off, register 16 is left as it is.
        if (phy->smart_speed == tarsk_smart_speed_on)
            return smart_speed(0, 0x0080);
        if (phy->smart_speed == tarsk_smart_speed_off)
            return smart_speed(0x0080, 0);
        return 0;
    }
    const UINT16 adv = phy->autoneg_advertised;
    // Low power is switched on only for these three sets of advertised speeds; for any other set
    // nothing is written and 0 is returned.
    if (adv != 0x2F && adv != 0x0F && adv != 0x03)
        return 0;
    ret = tarsk_fessaly_file::phy_write(hw, tarsk_fessaly_file::kLedControl, static_cast<UINT16>(data | 0x0010u));
    if (ret)
        return ret;
    return smart_speed(0x0080, 0);
}

INT32 tarsk_setup_led_fessaly(struct tarsk_hw* hw) {
    TARSK_TRACE();
    struct tarsk_dev_spec_fessaly* dev = &hw->dev_spec._fessaly;
    // Keeps the whole register so that tarsk_cleanup_led_fessaly can write it back. Set-up must
    // therefore come before clean-up, although tarsk_init_hw_fessaly also stores a value.
    INT32 ret = tarsk_fessaly_file::phy_read(hw, tarsk_fessaly_file::kLedControl, &dev->spd_default);
    if (ret)
        return ret;
    ret = tarsk_fessaly_file::phy_write(hw, tarsk_fessaly_file::kLedControl,
                                        static_cast<UINT16>(dev->spd_default & ~0x0020u));
    if (ret)
        return ret;
    tarsk_write_reg(hw, TARSK_LEDCTL, hw->mac.ledctl_mode1);
    return 0;
}

INT32 tarsk_cleanup_led_fessaly(struct tarsk_hw* hw) {
    TARSK_TRACE();
    const INT32 ret =
        tarsk_fessaly_file::phy_write(hw, tarsk_fessaly_file::kLedControl, hw->dev_spec._fessaly.spd_default);
    if (ret)
        return ret;
    tarsk_write_reg(hw, TARSK_LEDCTL, hw->mac.ledctl_default);
    return 0;
}

void tarsk_power_down_phy_copper_fessaly(struct tarsk_hw* hw) {
    // The manageability engine keeps a PHY it uses powered.
    if ((tarsk_read_reg(hw, tarsk_fessaly_file::kManc) & tarsk_fessaly_file::kMancSmbusEnable) == 0)
        tarsk_power_down_phy_copper(hw);
}

// ---- reset, initialisation, counters ------------------------------------------------------------------------

INT32 tarsk_reset_hw_fessaly(struct tarsk_hw* hw) {
    TARSK_TRACE();
    TARSK_DEBUGOUT("%s: Masking off all interrupts\n", __func__);
    tarsk_write_reg(hw, TARSK_IMC, 0xFFFFFFFFu);
    tarsk_write_reg(hw, TARSK_RCTL, 0);
    tarsk_write_reg(hw, TARSK_TCTL, 0x00000008u);
    // Pushes the writes out to the device, so that interrupts, receive and transmit are really off
    // before the wait for outstanding work begins.
    tarsk_write_flush(hw);
    // The reset empties the transmit FIFO, so the software copy of its head has to start from zero
    // too.
    hw->dev_spec._fessaly.tx_fifo_head = 0;
    HuxDelayMilliseconds(10);
    // Read once and used for both resets, so the global reset below is written without the PHY
    // reset bit.
    const UINT32 ctrl = tarsk_read_reg(hw, TARSK_CTRL);
    if (tarsk_fessaly_file::is_first_revision(hw)) {
        tarsk_write_reg(hw, TARSK_CTRL, ctrl | TARSK_CTRL_PHY_RST);
        tarsk_write_flush(hw);
        HuxDelayMilliseconds(5);
    }
    TARSK_DEBUGOUT("%s: Issuing a global reset to fessaly/nobrath MAC\n", __func__);
    // The fessaly types take the global reset through port I/O, the nobrath types through the
    // ordinary register write.
    if (hw->mac.type == tarsk_fessaly || hw->mac.type == tarsk_fessaly_rev_2)
        _HuxTarskWriteMacRegPortIo(tarsk_adapter(hw), TARSK_CTRL, ctrl | TARSK_CTRL_RST);
    else
        tarsk_write_reg(hw, TARSK_CTRL, ctrl | TARSK_CTRL_RST);
    // The device needs time to come out of reset before its registers are used again.
    HuxDelayMilliseconds(20);
    tarsk_write_reg(hw, tarsk_fessaly_file::kManc,
                    tarsk_read_reg(hw, tarsk_fessaly_file::kManc) & ~tarsk_fessaly_file::kMancArpEnable);
    if (tarsk_fessaly_file::is_first_revision(hw)) {
        (void)tarsk_phy_init_script_fessaly(hw);
        tarsk_fessaly_file::set_led_modes(hw);
    }
    TARSK_DEBUGOUT("%s: Masking off all interrupts\n", __func__);
    // The global reset may have undone the earlier mask, so it is set again. Reading ICR then
    // drops causes that are still pending.
    tarsk_write_reg(hw, TARSK_IMC, 0xFFFFFFFFu);
    (void)tarsk_read_reg(hw, TARSK_ICR);
    return 0;
}

INT32 tarsk_init_hw_fessaly(struct tarsk_hw* hw) {
    TARSK_TRACE();
    struct tarsk_mac_info* mac = &hw->mac;
    struct tarsk_dev_spec_fessaly* dev = &hw->dev_spec._fessaly;
    if (mac->ops.id_led_init(hw) != 0)
        TARSK_DEBUGOUT("%s: Error initializing identification LED\n", __func__);
    INT32 ret = tarsk_fessaly_file::phy_read(hw, tarsk_fessaly_file::kLedControl, &dev->spd_default);
    if (ret)
        return ret;
    // The low half of PBA gives the start of the transmit FIFO and the high half its size in KB.
    // For 0x000A0030, the start is 0x30 << 7 = 0x1800 and the size 10 * 1024 = 10240 bytes. The
    // FIFO workaround depends on both.
    const UINT32 pba = tarsk_read_reg(hw, tarsk_fessaly_file::kPba);
    dev->tx_fifo_start = (pba & 0xFFFFu) << 7;
    dev->tx_fifo_size = (pba >> 16) * 1024u;
    TARSK_DEBUGOUT("%s: Initializing the IEEE VLAN\n", __func__);
    mac->ops.clear_vfta(hw);
    tarsk_init_rx_addrs_generic(hw, mac->rar_entry_count);
    TARSK_DEBUGOUT("%s: Zeroing the MTA\n", __func__);
    for (UINT32 i = 0; i < mac->mta_reg_count; ++i) {
        tarsk_write_reg_array(hw, TARSK_MTA, i, 0);
        tarsk_write_flush(hw);
    }
    // The status is kept until the end, because the descriptor control and the counters are set up
    // even when the link set-up fails.
    ret = mac->ops.setup_link(hw);
    const UINT32 txdctl = tarsk_read_reg(hw, tarsk_fessaly_file::kTxdctl0);
    // Clears bits 16-21 and bit 24, then sets bits 16 and 24, so the six-bit field always ends up
    // as 1 whatever it held before.
    tarsk_write_reg(hw, tarsk_fessaly_file::kTxdctl0, (txdctl & 0xFEC0FFFFu) | 0x01010000u);
    tarsk_clear_hw_cntrs_fessaly(hw);
    return ret;
}

void tarsk_clear_hw_cntrs_fessaly(struct tarsk_hw* hw) {
    TARSK_TRACE();
    tarsk_clear_hw_cntrs_base_generic(hw);
    // These counters clear when read, so the values are thrown away. They come on top of the ones
    // the generic function handles.
    static constexpr UINT32 counters[] = {0x405C, 0x4060, 0x4064, 0x4068, 0x406C, 0x4070, 0x40D8,
                                          0x40DC, 0x40E0, 0x40E4, 0x40E8, 0x40EC, 0x4004, 0x400C,
                                          0x4034, 0x403C, 0x40F8, 0x40FC, 0x40B4, 0x40B8, 0x40BC};
    for (UINT32 reg : counters)
        (void)tarsk_read_reg(hw, reg);
}

// ---- workarounds and switches ------------------------------------------------------------------------------------

BOOLEAN tarsk_ttl_workaround_enabled_fessaly(struct tarsk_hw* hw) {
    TARSK_TRACE();
    return tarsk_fessaly_file::is_first_revision(hw) ? hw->dev_spec._fessaly.ttl_workaround : FALSE;
}

void tarsk_set_ttl_workaround_state_fessaly(struct tarsk_hw* hw, BOOLEAN state) {
    TARSK_TRACE();
    if (tarsk_fessaly_file::is_first_revision(hw))
        hw->dev_spec._fessaly.ttl_workaround = state;
}

// Meant to be called repeatedly while the link is down. The counter is 0 at rest and rises from 1
// once a fault is seen: ten calls write 2 and 0 in turn, the eleventh writes 0 and ends the round.
// A new round needs the fault bit again.
INT32 tarsk_hestrel_ttl_workaround_nobrath(struct tarsk_hw* hw) {
    TARSK_TRACE();
    struct tarsk_dev_spec_fessaly* dev = &hw->dev_spec._fessaly;
    if (!tarsk_fessaly_file::is_first_revision(hw) || !dev->ttl_workaround)
        return 0;
    BOOLEAN link = FALSE;
    const INT32 ret = tarsk_phy_has_link_generic(hw, 1, 0, &link);
    if (ret)
        return ret;
    if (link) {
        // A counter above zero means that a round was cut short by the link coming up, so the
        // register is put back to 0 once.
        if (dev->dsp_reset_counter == 0)
            return 0;
        dev->dsp_reset_counter = 0;
        return tarsk_fessaly_file::phy_write(hw, tarsk_fessaly_file::kTtlWorkaround, 0);
    }
    if (dev->dsp_reset_counter == 0) {
        // Only after a parallel-detection fault.
        UINT16 expansion = 0;
        const INT32 read = tarsk_fessaly_file::phy_read(hw, tarsk_fessaly_file::kAutonegExpansion, &expansion);
        if (read)
            return read;
        if ((expansion & 0x0010) == 0)
            return 0;
        dev->dsp_reset_counter = 1;
    }
    if (dev->dsp_reset_counter > 10) {
        dev->dsp_reset_counter = 0;
        return tarsk_fessaly_file::phy_write(hw, tarsk_fessaly_file::kTtlWorkaround, 0);
    }
    const UINT16 value = (dev->dsp_reset_counter & 1u) ? 2 : 0;
    dev->dsp_reset_counter++;
    return tarsk_fessaly_file::phy_write(hw, tarsk_fessaly_file::kTtlWorkaround, value);
}

void tarsk_update_tx_fifo_head_nobrath(struct tarsk_hw* hw, UINT32 length) {
    TARSK_TRACE();
    if (hw->mac.type != tarsk_nobrath)
        return;
    struct tarsk_dev_spec_fessaly* dev = &hw->dev_spec._fessaly;
    // Each packet takes 16 extra bytes and is rounded up to a multiple of 16: a length of 1514
    // takes 1536 and one of 60 takes 80.
    dev->tx_fifo_head += (length + 31u) & ~15u;
    // One subtraction is enough as long as a single packet takes no more than the whole FIFO.
    if (dev->tx_fifo_head > dev->tx_fifo_size)
        dev->tx_fifo_head -= dev->tx_fifo_size;
}

INT32 tarsk_fifo_workaround_nobrath(struct tarsk_hw* hw, UINT16 length) {
    TARSK_TRACE();
    if (hw->mac.type != tarsk_nobrath)
        return 0;
    struct tarsk_dev_spec_fessaly* dev = &hw->dev_spec._fessaly;
    const UINT32 needed = (static_cast<UINT32>(length) + 31u) & 0xFFF0u;
    // Only a packet that would run at least 0x3E0 (992) bytes past the end of the FIFO is a
    // problem. With a size of 10240, a 1514-byte packet needs 1536 and is stopped once the head
    // reaches 9696. Packets needing 0x3F0 or less always pass.
    if (needed <= 0x3F0 || needed + dev->tx_fifo_head < dev->tx_fifo_size + 0x3E0)
        return 0;
    // The FIFO pointers may only be moved while the FIFO is idle.
    static constexpr UINT32 pairs[][2] = {{0x3818, 0x3810}, {0x3418, 0x3410}, {0x3428, 0x3420}};
    for (const auto& pair : pairs)
        if (tarsk_read_reg(hw, pair[0]) != tarsk_read_reg(hw, pair[1]))
            return tarsk_fessaly_file::kTxFifoNotIdle;
    const UINT32 tctl = tarsk_read_reg(hw, TARSK_TCTL);
    // Transmit is switched off while the pointers move. The saved value is written back
    // afterwards, so a transmitter that was already off stays off.
    tarsk_write_reg(hw, TARSK_TCTL, tctl & ~tarsk_fessaly_file::kTctlEnable);
    // All four pointers get the same start address, which leaves the FIFO empty, and the software
    // head is zeroed below to match.
    for (UINT32 reg : {0x3418u, 0x3410u, 0x3428u, 0x3420u})
        tarsk_write_reg(hw, reg, dev->tx_fifo_start);
    tarsk_write_reg(hw, TARSK_TCTL, tctl);
    tarsk_write_flush(hw);
    dev->tx_fifo_head = 0;
    return 0;
}

// The value lasts until the next copper link set-up, which chooses the DSP state anew. The PHY
// type must be known first, or the call has no effect.
void tarsk_set_dsp_config_fessaly(struct tarsk_hw* hw, enum tarsk_dsp_config dsp_config) {
    TARSK_TRACE();
    if (hw->phy.type != tarsk_phy_hestrel) {
        TARSK_DEBUGOUT("%s: Supported only on HESTREL (Rev 1) PHY.\n", __func__);
        return;
    }
    hw->dev_spec._fessaly.dsp_config = dsp_config;
}

// On another PHY type the caller's variable is not written, so it should hold a sensible value
// beforehand.
void tarsk_get_dsp_config_fessaly(struct tarsk_hw* hw, enum tarsk_dsp_config* dsp_config) {
    TARSK_TRACE();
    if (hw->phy.type != tarsk_phy_hestrel) {
        TARSK_DEBUGOUT("%s: Supported only on HESTREL (Rev 1) PHY.\n", __func__);
        return;
    }
    if (dsp_config != nullptr)
        *dsp_config = hw->dev_spec._fessaly.dsp_config;
}

// Setting enabled arms the idle error check on the next gigabit link-up over a short cable.
void tarsk_set_ffe_config_fessaly(struct tarsk_hw* hw, enum tarsk_ffe_config ffe_config) {
    TARSK_TRACE();
    if (hw->phy.type != tarsk_phy_hestrel) {
        TARSK_DEBUGOUT("%s: Supported only on HESTREL (Rev 1) PHY.\n", __func__);
        return;
    }
    hw->dev_spec._fessaly.ffe_config = ffe_config;
}

void tarsk_get_ffe_config_fessaly(struct tarsk_hw* hw, enum tarsk_ffe_config* ffe_config) {
    TARSK_TRACE();
    if (hw->phy.type != tarsk_phy_hestrel) {
        TARSK_DEBUGOUT("%s: Supported only on HESTREL (Rev 1) PHY.\n", __func__);
        return;
    }
    if (ffe_config != nullptr)
        *ffe_config = hw->dev_spec._fessaly.ffe_config;
}

// Only records the wish. The script runs at the next PHY reset or, on the first revisions, the
// next MAC reset.
void tarsk_init_script_state_fessaly(struct tarsk_hw* hw, BOOLEAN state) {
    TARSK_TRACE();
    if (hw->phy.type != tarsk_phy_hestrel) {
        TARSK_DEBUGOUT("%s: Initialization script not necessary.\n", __func__);
        return;
    }
    hw->dev_spec._fessaly.phy_init_script = state;
}
