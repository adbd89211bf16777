// The hallobrin family: parameters, the bit-banged MDIO interface of the
// first type, TBI compatibility and its statistics correction, fibre and
// copper link set-up and checks, the polarity reversal workaround, the VLAN
// filter quirk, LEDs on a software-definable pin, initialisation and reset.
#include "tarsk_hallobrin.h"

#include <initializer_list>

#include "tarsk_defines.h"
#include "tarsk_mac.h"
#include "tarsk_nvm.h"
#include "tarsk_osdep.h"
#include "tarsk_phy.h"

namespace {

// CTRL pins: pin 2 carries the MDIO data, pin 3 the MDIO clock.
constexpr UINT32 kMdioData = 0x00100000u;  // pin 2 value
constexpr UINT32 kMdioClock = 0x00200000u; // pin 3 value
// Direction bits of the two MDIO pins. While set, the MAC drives the pin; the data pin's bit is
// cleared for a read so that the PHY can drive it.
constexpr UINT32 kMdioDataOut = 0x01000000u;
constexpr UINT32 kMdioClockOut = 0x02000000u;
constexpr UINT32 kLedPin = TARSK_CTRL_SWDPIN0;
constexpr UINT32 kLedPinOut = TARSK_CTRL_SWDPIO0;
// Pin 1 is read as an input on fibre: set means that no signal is detected.
constexpr UINT32 kNoSignal = TARSK_CTRL_SWDPIN1;
// CTRL_EXT pin 4: the PHY's hardware reset.
constexpr UINT32 kPhyResetPin = 0x00000010u;
constexpr UINT32 kPhyResetPinOut = 0x00000100u;

// Offsets of the registers that raise interrupt causes again and enable interrupts after the
// polarity workaround.
constexpr UINT32 kIcs = 0xC8;
constexpr UINT32 kIms = 0xD0;
constexpr UINT32 kRctlSbp = 0x4u;
constexpr UINT32 kTxcwAutoneg = 0x80000000u;
// Set in RXCW while the partner sends /C/ code words, that is, while it is negotiating.
constexpr UINT32 kRxcwConfig = 0x20000000u;

// Two flags share the tbi_compatibility word: bit 0 says that the workaround is allowed, bit 1
// that bad frames are being accepted at the moment. Bit 1 can be set only while bit 0 is set.
constexpr UINT32 kTbiCompatibility = 0x1u;
constexpr UINT32 kTbiSbp = 0x2u;

bool is_hallobrin(const struct tarsk_hw* hw) { return hw->mac.type == tarsk_hallobrin; }
bool is_jostrel(const struct tarsk_hw* hw) { return hw->mac.type == tarsk_jostrel; }

void wait_ms(UINT32 ms) { HuxDelayMilliseconds(ms); }

} // namespace

// The MAC hook has to run before the PHY hook, because the PHY parameters depend on the media type
// that the MAC parameters choose.
void tarsk_init_function_pointers_hallobrin(struct tarsk_hw* hw) {
    TARSK_TRACE();
    hw->mac.ops.init_params = tarsk_init_mac_params_hallobrin;
    hw->nvm.ops.init_params = tarsk_init_nvm_params_hallobrin;
    hw->phy.ops.init_params = tarsk_init_phy_params_hallobrin;
}

// ---- parameters -----------------------------------------------------------------------------

INT32 tarsk_init_mac_params_hallobrin(struct tarsk_hw* hw) {
    TARSK_TRACE();
    struct tarsk_mac_info* mac = &hw->mac;
    // Two device IDs mean fibre and any other ID is treated as copper. The choice steers the
    // set-up, link check and speed operations below, and later whether a PHY is looked for at all.
    const bool fiber = hw->device_id == 0x1001 || hw->device_id == 0x1009;
    hw->phy.media_type = fiber ? tarsk_media_type_fiber : tarsk_media_type_copper;
    mac->mta_reg_count = 128;
    mac->rar_entry_count = 15;
    struct tarsk_mac_operations* ops = &mac->ops;
    ops->get_bus_info = tarsk_get_bus_info_pci_generic;
    ops->set_lan_id = tarsk_set_lan_id_multi_port_pci;
    ops->reset_hw = tarsk_reset_hw_hallobrin;
    ops->init_hw = tarsk_init_hw_hallobrin;
    ops->setup_link = tarsk_setup_link_hallobrin;
    ops->setup_physical_interface = fiber ? tarsk_setup_fiber_link_hallobrin : tarsk_setup_copper_link_hallobrin;
    ops->check_for_link = fiber ? tarsk_check_for_fiber_link_hallobrin : tarsk_check_for_copper_link_hallobrin;
    ops->get_link_up_info =
        fiber ? tarsk_get_speed_and_duplex_fiber_serdes_generic : tarsk_get_speed_and_duplex_copper_generic;
    ops->update_mc_addr_list = tarsk_update_mc_addr_list_generic;
    ops->write_vfta = tarsk_write_vfta_hallobrin;
    ops->clear_vfta = tarsk_clear_vfta_generic;
    ops->led_on = tarsk_led_on_hallobrin;
    ops->led_off = tarsk_led_off_hallobrin;
    ops->clear_hw_cntrs = tarsk_clear_hw_cntrs_hallobrin;
    // A copper hallobrin keeps the compatibility setting it already has. The call takes effect on
    // a fibre hallobrin; on other types the setter just logs and returns.
    if (!(is_hallobrin(hw) && !fiber))
        tarsk_set_tbi_compatibility_hallobrin(hw, FALSE);
    return 0;
}

// The microwire part without a grant. Every access ends with the part
// deselected: a write leaves it selected after its last command, and a part
// that is not deselected takes no further command, so without this every
// read after a write would fail.
constexpr tarsk_nvm_operations kHallobrinNvmOps = [] {
    tarsk_nvm_operations ops = tarsk_nvm_ops_microwire;
    ops.acquire = nullptr;
    ops.release = tarsk_stop_nvm;
    return ops;
}();

INT32 tarsk_init_nvm_params_hallobrin(struct tarsk_hw* hw) {
    TARSK_TRACE();
    struct tarsk_nvm_info* nvm = &hw->nvm;
    nvm->type = tarsk_nvm_eeprom_microwire;
    nvm->word_size = 64;
    nvm->delay_usec = 50;
    // Six address bits cover the 64 words exactly.
    nvm->address_bits = 6;
    nvm->opcode_bits = 3;
    tarsk_apply_nvm_ops(&nvm->ops, kHallobrinNvmOps);
    return 0;
}

constexpr tarsk_phy_operations kM88CopperPhyOps = [] {
    // Starts from the shared M88 table, whose register access goes through MDIC. The forced-speed
    // slot points to this family's wrapper, which adds the polarity workaround.
    tarsk_phy_operations ops = tarsk_phy_ops_m88_mdic;
    ops.power_up = tarsk_power_up_phy_copper;
    ops.power_down = tarsk_power_down_phy_copper;
    ops.force_speed_duplex = tarsk_phy_force_speed_duplex_hallobrin;
    ops.get_cfg_done = tarsk_get_cfg_done_generic;
    ops.reset = tarsk_phy_hw_reset_generic;
    return ops;
}();
// The first MAC type's own PHY path and reset.
constexpr tarsk_phy_operations kHallobrinPhyOps = [] {
    // Builds on the copper table, so a change there reaches this one too. The first type replaces
    // register access with the bit-banged versions and reset with the pin-driven one.
    tarsk_phy_operations ops = kM88CopperPhyOps;
    ops.read_reg = tarsk_read_phy_reg_hallobrin;
    ops.write_reg = tarsk_write_phy_reg_hallobrin;
    ops.reset = tarsk_phy_hw_reset_hallobrin;
    return ops;
}();

INT32 tarsk_init_phy_params_hallobrin(struct tarsk_hw* hw) {
    TARSK_TRACE();
    struct tarsk_phy_info* phy = &hw->phy;
    // Without copper there is no PHY to drive: the operation table stays as it is, and the
    // function still reports success.
    if (phy->media_type != tarsk_media_type_copper) {
        phy->type = tarsk_phy_none;
        return 0;
    }
    // This address goes into every bit-banged MDIO frame, so it has to be set before the reset and
    // the ID read below.
    phy->addr = 1;
    phy->autoneg_mask = ADVERTISE_ALL_SPEEDS;
    phy->reset_delay_us = 10000;
    phy->type = tarsk_phy_m88;
    struct tarsk_phy_operations* ops = &phy->ops;
    // The table must be filled before the next step, which resets the PHY through it.
    tarsk_apply_phy_ops(ops, is_hallobrin(hw) ? kHallobrinPhyOps : kM88CopperPhyOps);
    if (!hw->dev_spec._hallobrin.init_phy_disabled) {
        const INT32 ret = ops->reset(hw);
        if (ret) {
            TARSK_DEBUGOUT("%s: Resetting PHY during init failed.\n", __func__);
            return ret;
        }
        wait_ms(20);
    }
    const INT32 ret = tarsk_get_phy_id(hw);
    if (ret)
        return ret;
    // Each type is accepted with exactly one PHY ID; any other ID fails initialisation with a PHY
    // error.
    const UINT32 expected = is_hallobrin(hw) ? 0x01410C50u : 0x01410C30u;
    return phy->id == expected ? 0 : -TARSK_ERR_PHY;
}

// ---- TBI compatibility and PHY initialisation switches ---------------------------------------

void tarsk_set_tbi_compatibility_hallobrin(struct tarsk_hw* hw, BOOLEAN state) {
    TARSK_TRACE();
    if (!is_hallobrin(hw)) {
        TARSK_DEBUGOUT("%s: TBI compatibility workaround for hallobrin only.\n", __func__);
        return;
    }
    UINT32& tbi = hw->dev_spec._hallobrin.tbi_compatibility;
    // Only bit 0 changes. Turning compatibility off leaves bit 1 alone, so 0x3 becomes 0x2.
    tbi = state ? (tbi | kTbiCompatibility) : (tbi & ~kTbiCompatibility);
}

BOOLEAN tarsk_tbi_compatibility_enabled_hallobrin(struct tarsk_hw* hw) {
    TARSK_TRACE();
    if (!is_hallobrin(hw)) {
        TARSK_DEBUGOUT("%s: TBI compatibility workaround for hallobrin only.\n", __func__);
        return FALSE;
    }
    return (hw->dev_spec._hallobrin.tbi_compatibility & kTbiCompatibility) ? TRUE : FALSE;
}

void tarsk_set_tbi_sbp_hallobrin(struct tarsk_hw* hw, BOOLEAN state) {
    TARSK_TRACE();
    if (!is_hallobrin(hw)) {
        TARSK_DEBUGOUT("%s: TBI compatibility workaround for hallobrin only.\n", __func__);
        return;
    }
    UINT32& tbi = hw->dev_spec._hallobrin.tbi_compatibility;
    // A request to turn acceptance on counts only while compatibility is on. Otherwise it clears
    // the bit just as a request to turn it off does.
    if (state && (tbi & kTbiCompatibility))
        tbi |= kTbiSbp;
    else
        tbi &= ~kTbiSbp;
}

BOOLEAN tarsk_tbi_sbp_enabled_hallobrin(struct tarsk_hw* hw) {
    TARSK_TRACE();
    if (!is_hallobrin(hw)) {
        TARSK_DEBUGOUT("%s: TBI compatibility workaround for hallobrin only.\n", __func__);
        return FALSE;
    }
    return (hw->dev_spec._hallobrin.tbi_compatibility & kTbiSbp) ? TRUE : FALSE;
}

void tarsk_disable_init_phy_hallobrin(struct tarsk_hw* hw, BOOLEAN state) {
    TARSK_TRACE();
    // On other types the request is dropped without a message.
    if (is_hallobrin(hw))
        hw->dev_spec._hallobrin.init_phy_disabled = state;
}

BOOLEAN tarsk_init_phy_disabled_hallobrin(struct tarsk_hw* hw) {
    TARSK_TRACE();
    return is_hallobrin(hw) ? hw->dev_spec._hallobrin.init_phy_disabled : FALSE;
}

// A frame the workaround accepted although the MAC marked it bad: the
// hardware counted one byte too many and filed the frame as a CRC error.
void tarsk_tbi_adjust_stats_hallobrin(struct tarsk_hw* hw, struct tarsk_hw_stats* stats, UINT32 frame_len,
                                      UINT8* mac_addr, UINT32 max_frame_size) {
    TARSK_TRACE();
    // Corrections apply only while bad frames are being accepted. The caller must have added the
    // hardware counts to stats already, since the code below takes the frame back out of them.
    if ((hw->dev_spec._hallobrin.tbi_compatibility & kTbiSbp) == 0 || stats == nullptr || mac_addr == nullptr)
        return;
    // The length without the surplus byte: a reported 65 is really a 64-byte frame.
    const UINT32 length = frame_len - 1;
    stats->crcerrs--;
    stats->gprc++;
    stats->gorc += length;
    // Broadcast is tested before multicast, because an address of all 0xFF also has the multicast
    // bit set in its first byte and would otherwise be counted there.
    bool broadcast = true;
    for (int i = 0; i < 6; ++i)
        broadcast = broadcast && mac_addr[i] == 0xFF;
    if (broadcast)
        stats->bprc++;
    else if (mac_addr[0] & 0x01)
        stats->mprc++;
    // A frame of exactly the permitted size looked one byte too long and was counted as oversized.
    // With a maximum of 1518 this is a reported 1519. The zero test keeps the counter from
    // wrapping.
    if (frame_len == max_frame_size + 1 && stats->roc != 0)
        stats->roc--;
    // The surplus byte matters only at the edge of a size class. A reported 128 was counted in the
    // class up to 255 but belongs in the one up to 127, so one count moves down. Other lengths
    // stay in their class.
    switch (frame_len) {
    case 65:
        stats->prc64++;
        stats->prc127--;
        break;
    case 128:
        stats->prc127++;
        stats->prc255--;
        break;
    case 256:
        stats->prc255++;
        stats->prc511--;
        break;
    case 512:
        stats->prc511++;
        stats->prc1023--;
        break;
    case 1024:
        stats->prc1023++;
        stats->prc1522--;
        break;
    case 1523:
        // A reported 1523 lies above the last class, so no other class holds a count to take away.
        stats->prc1522++;
        break;
    default:
        break;
    }
}

// ---- bit-banged MDIO ---------------------------------------------------------------------------

void tarsk_raise_mdi_clk_hallobrin(struct tarsk_hw* hw, UINT32* ctrl) {
    *ctrl |= kMdioClock;
    // The caller's copy of CTRL has been changed too, so its next write continues from the true
    // clock level. The flush makes the edge reach the pin before the 10 microseconds begin.
    tarsk_write_reg(hw, TARSK_CTRL, *ctrl);
    tarsk_write_flush(hw);
    HuxDelayMicroseconds(10);
}

void tarsk_lower_mdi_clk_hallobrin(struct tarsk_hw* hw, UINT32* ctrl) {
    *ctrl &= ~kMdioClock;
    tarsk_write_reg(hw, TARSK_CTRL, *ctrl);
    tarsk_write_flush(hw);
    HuxDelayMicroseconds(10);
}

void tarsk_shift_out_mdi_bits_hallobrin(struct tarsk_hw* hw, UINT32 data, UINT16 count) {
    // A count of zero would shift by a huge amount when the mask is built. The largest usable
    // count is 32, the width of data.
    if (count == 0)
        return;
    UINT32 ctrl = tarsk_read_reg(hw, TARSK_CTRL);
    ctrl |= kMdioDataOut | kMdioClockOut;
    // Bits go out highest first: data 5 with a count of 3 starts at mask 4 and sends 1, 0, 1. Bits
    // of data above count are ignored.
    UINT32 mask = 1u << (count - 1);
    while (mask) {
        if (data & mask)
            ctrl |= kMdioData;
        else
            ctrl &= ~kMdioData;
        // The data bit is put on the pin while the clock is low and held for 10 microseconds
        // before the rising edge, so it is stable when the PHY samples it.
        tarsk_write_reg(hw, TARSK_CTRL, ctrl);
        tarsk_write_flush(hw);
        HuxDelayMicroseconds(10);
        tarsk_raise_mdi_clk_hallobrin(hw, &ctrl);
        tarsk_lower_mdi_clk_hallobrin(hw, &ctrl);
        mask >>= 1;
    }
}

// Reads the 16 data bits that follow a read command. It must come directly after the command was
// shifted out, with the clock low. It takes 18 clocks: one for the turnaround, 16 for data and one
// idle.
UINT16 tarsk_shift_in_mdi_bits_hallobrin(struct tarsk_hw* hw) {
    UINT32 ctrl = tarsk_read_reg(hw, TARSK_CTRL);
    // The data pin released, so that the PHY drives it.
    ctrl &= ~(kMdioDataOut | kMdioData);
    tarsk_write_reg(hw, TARSK_CTRL, ctrl);
    tarsk_write_flush(hw);
    // The turnaround clock.
    tarsk_raise_mdi_clk_hallobrin(hw, &ctrl);
    tarsk_lower_mdi_clk_hallobrin(hw, &ctrl);
    UINT16 data = 0;
    for (int i = 0; i < 16; ++i) {
        data = static_cast<UINT16>(data << 1);
        tarsk_raise_mdi_clk_hallobrin(hw, &ctrl);
        // The pin is sampled while the clock is high. The fresh value also becomes the base for
        // lowering the clock, so the other CTRL bits are written back as they were read.
        ctrl = tarsk_read_reg(hw, TARSK_CTRL);
        if (ctrl & kMdioData)
            data |= 1;
        tarsk_lower_mdi_clk_hallobrin(hw, &ctrl);
    }
    // The idle clock.
    tarsk_raise_mdi_clk_hallobrin(hw, &ctrl);
    tarsk_lower_mdi_clk_hallobrin(hw, &ctrl);
    return data;
}

INT32 tarsk_read_phy_reg_hallobrin(struct tarsk_hw* hw, UINT32 offset, UINT16* data) {
    TARSK_TRACE();
    // The register number has five bits in the frame; a larger one would spill into the PHY
    // address field.
    if (offset > 31) {
        TARSK_DEBUGOUT("%s: PHY Address %d is out of range\n", __func__, static_cast<int>(offset));
        return -TARSK_ERR_PARAM;
    }
    // The preamble of 32 ones lets the PHY find the start of the frame, whatever was on the wire
    // before.
    tarsk_shift_out_mdi_bits_hallobrin(hw, 0xFFFFFFFFu, 32);
    // Fourteen bits: start 01, read 10, five bits of PHY address and five of register. PHY 1,
    // register 2 gives 0x1822. The turnaround and the data are left to the function that shifts
    // in.
    const UINT32 command = 0x1800u | hw->phy.addr << 5 | offset;
    tarsk_shift_out_mdi_bits_hallobrin(hw, command, 14);
    *data = tarsk_shift_in_mdi_bits_hallobrin(hw);
    return 0;
}

INT32 tarsk_write_phy_reg_hallobrin(struct tarsk_hw* hw, UINT32 offset, UINT16 data) {
    TARSK_TRACE();
    if (offset > 31) {
        TARSK_DEBUGOUT("%s: PHY Address %d is out of range\n", __func__, static_cast<int>(offset));
        return -TARSK_ERR_PARAM;
    }
    tarsk_shift_out_mdi_bits_hallobrin(hw, 0xFFFFFFFFu, 32);
    // A write is a single 32-bit frame: start 01, write 01, PHY address, register, turnaround 10,
    // then the data. PHY 1, register 29, data 0x0019 gives 0x50F60019. The PHY sends no
    // acknowledgement, so success means just that the frame was clocked out.
    const UINT32 frame = (0x5002u | hw->phy.addr << 7 | offset << 2) << 16 | data;
    tarsk_shift_out_mdi_bits_hallobrin(hw, frame, 32);
    return 0;
}

INT32 tarsk_phy_hw_reset_hallobrin(struct tarsk_hw* hw) {
    TARSK_TRACE();
    UINT32 ctrl_ext = tarsk_read_reg(hw, TARSK_CTRL_EXT);
    // The pin becomes an output and goes low in the same write, which starts the reset. It stays
    // low for 10 ms, then goes high and the PHY gets 150 microseconds before its configuration is
    // waited for.
    ctrl_ext |= kPhyResetPinOut;
    ctrl_ext &= ~kPhyResetPin;
    tarsk_write_reg(hw, TARSK_CTRL_EXT, ctrl_ext);
    tarsk_write_flush(hw);
    wait_ms(10);
    ctrl_ext |= kPhyResetPin;
    tarsk_write_reg(hw, TARSK_CTRL_EXT, ctrl_ext);
    tarsk_write_flush(hw);
    HuxDelayMicroseconds(150);
    if (hw->phy.ops.get_cfg_done != nullptr)
        return hw->phy.ops.get_cfg_done(hw);
    return 0;
}

// ---- MAC to PHY, polarity, forced speed ------------------------------------------------------

INT32 tarsk_config_mac_to_phy_hallobrin(struct tarsk_hw* hw) {
    TARSK_TRACE();
    // Without a way to read the PHY there is nothing to copy, and that counts as success.
    if (hw->phy.ops.read_reg == nullptr)
        return 0;
    UINT32 ctrl = tarsk_read_reg(hw, TARSK_CTRL);
    UINT16 status = 0;
    const INT32 ret = hw->phy.ops.read_reg(hw, 17, &status);
    if (ret)
        return ret;
    hw->mac.ops.config_collision_dist(hw);
    // The MAC is forced to the speed and duplex the PHY reports, and the old settings are cleared
    // first so that none survives from an earlier link.
    ctrl |= TARSK_CTRL_FRCSPD | TARSK_CTRL_FRCDPX;
    ctrl &= ~(TARSK_CTRL_FD | 0x80u | TARSK_CTRL_SPD_SEL);
    if (status & 0x2000)
        ctrl |= TARSK_CTRL_FD;
    // Bits 15 and 14 give the speed and bit 13 full duplex: 0xA000 means 1000 at full duplex.
    // Values without a case leave the speed field at zero.
    switch ((status >> 14) & 0x3u) {
    case 2:
        ctrl |= TARSK_CTRL_SPD_1000;
        break;
    case 1:
        ctrl |= TARSK_CTRL_SPD_100;
        break;
    default:
        break;
    }
    tarsk_write_reg(hw, TARSK_CTRL, ctrl);
    return 0;
}

INT32 tarsk_polarity_reversal_workaround_hallobrin(struct tarsk_hw* hw) {
    TARSK_TRACE();
    struct tarsk_phy_operations* ops = &hw->phy.ops;
    if (ops->write_reg == nullptr)
        return 0;
    struct Step {
        UINT32 reg;
        UINT16 value;
        UINT32 wait_ms; // after the write
    };
    auto run = [&](std::initializer_list<Step> steps) -> INT32 {
        // Runs the writes in order and stops at the first failure, so later steps of the sequence
        // are not written.
        for (const Step& step : steps) {
            const INT32 ret = ops->write_reg(hw, step.reg, step.value);
            if (ret)
                return ret;
            if (step.wait_ms != 0)
                wait_ms(step.wait_ms);
        }
        return 0;
    };
    // Disable the polarity reversal, then wait for the link to settle.
    INT32 ret = run({{29, 0x0019, 0}, {30, 0xFFFF, 0}, {29, 0x0000, 0}});
    if (ret)
        return ret;
    // The loop is bounded at 20 rounds of 100 ms, so this stage adds about two seconds at most.
    for (int i = 0; i < 20; ++i) {
        UINT16 status = 0;
        ret = ops->read_reg(hw, PHY_STATUS, &status);
        if (ret)
            return ret;
        // The MII link status bit latches a loss of link until it is read. The first read clears
        // the old event, and the second returns the present state.
        ret = ops->read_reg(hw, PHY_STATUS, &status);
        if (ret)
            return ret;
        if ((status & ~MII_SR_LINK_STATUS) == 0)
            break;
        wait_ms(100);
    }
    wait_ms(1000);
    // Enable it again in steps.
    ret = run({{29, 0x0019, 50}, {30, 0xFFF0, 50}, {30, 0xFF00, 50}, {30, 0x0000, 0}, {29, 0x0000, 0}});
    if (ret)
        return ret;
    BOOLEAN link = FALSE;
    // The link state found here is not handed on: the caller learns just whether the PHY accesses
    // succeeded.
    return tarsk_phy_has_link_generic(hw, 20, 100000, &link);
}

INT32 tarsk_phy_force_speed_duplex_hallobrin(struct tarsk_hw* hw) {
    TARSK_TRACE();
    const INT32 ret = tarsk_phy_force_speed_duplex_m88(hw);
    // The workaround follows a successful forced set-up, and only when one of the two low bits of
    // forced_speed_duplex is set. Its result then replaces that of the set-up.
    if (ret == 0 && !hw->mac.autoneg && (hw->mac.forced_speed_duplex & 0x3u))
        return tarsk_polarity_reversal_workaround_hallobrin(hw);
    return ret;
}

// ---- link ----------------------------------------------------------------------------------------

INT32 tarsk_check_for_copper_link_hallobrin(struct tarsk_hw* hw) {
    TARSK_TRACE();
    struct tarsk_mac_info* mac = &hw->mac;
    // The flag says that the link has to be looked at again. While it is clear the PHY is not
    // touched.
    if (!mac->get_link_status)
        return 0;
    BOOLEAN link = FALSE;
    INT32 ret = tarsk_phy_has_link_generic(hw, 1, 0, &link);
    // With no link the flag stays set, so the next call tries again; the return value is then
    // zero, not an error.
    if (ret || !link)
        return ret;
    mac->get_link_status = FALSE;
    (void)tarsk_check_downshift_generic(hw);
    if (!mac->autoneg) {
        if (mac->forced_speed_duplex & 0x3u) {
            // Interrupts stay masked while the workaround disturbs the link.
            tarsk_write_reg(hw, TARSK_IMC, 0xFFFFFFFFu);
            (void)tarsk_polarity_reversal_workaround_hallobrin(hw);
            const UINT32 icr = tarsk_read_reg(hw, TARSK_ICR);
            // Pending causes are raised again so that they are not lost, except bit 2, which the
            // workaround may have caused itself: 0x84 comes back as 0x80. Bit 2 is still part of
            // the 0x9D enabled next, so later events of that kind do arrive.
            tarsk_write_reg(hw, kIcs, icr & ~0x4u);
            tarsk_write_reg(hw, kIms, 0x9D);
        }
        // Forced speed ends here, since without negotiation there is no flow control result to
        // apply. Callers see this code on a working forced link too.
        return -TARSK_ERR_CONFIG;
    }
    if (is_jostrel(hw)) {
        // jostrel needs just the collision distance; the other branch copies speed and duplex into
        // the MAC by software.
        mac->ops.config_collision_dist(hw);
    } else {
        ret = tarsk_config_mac_to_phy_hallobrin(hw);
        if (ret) {
            TARSK_DEBUGOUT("%s: Error configuring MAC to PHY settings\n", __func__);
            return ret;
        }
    }
    // An error is logged and kept for the end, so that the frame acceptance below is still brought
    // in line with the new speed.
    const INT32 fc = tarsk_config_fc_after_link_up_generic(hw);
    if (fc)
        TARSK_DEBUGOUT("%s: Error configuring flow control\n", __func__);
    if (tarsk_tbi_compatibility_enabled_hallobrin(hw)) {
        UINT16 speed = 0;
        UINT16 duplex = 0;
        ret = mac->ops.get_link_up_info(hw, &speed, &duplex);
        if (ret) {
            TARSK_DEBUGOUT("%s: Error getting link speed and duplex\n", __func__);
            return ret;
        }
        const UINT32 rctl = tarsk_read_reg(hw, TARSK_RCTL);
        // Accepting bad frames is needed at 1000 only. RCTL is written just when the flag changes,
        // and the flag and the RCTL bit are always switched together here.
        if (speed == SPEED_1000) {
            if (!tarsk_tbi_sbp_enabled_hallobrin(hw)) {
                tarsk_set_tbi_sbp_hallobrin(hw, TRUE);
                tarsk_write_reg(hw, TARSK_RCTL, rctl | kRctlSbp);
            }
        } else if (tarsk_tbi_sbp_enabled_hallobrin(hw)) {
            tarsk_set_tbi_sbp_hallobrin(hw, FALSE);
            tarsk_write_reg(hw, TARSK_RCTL, rctl & ~kRctlSbp);
        }
    }
    return fc;
}

INT32 tarsk_check_for_fiber_link_hallobrin(struct tarsk_hw* hw) {
    TARSK_TRACE();
    struct tarsk_mac_info* mac = &hw->mac;
    UINT32 ctrl = tarsk_read_reg(hw, TARSK_CTRL);
    const UINT32 status = tarsk_read_reg(hw, TARSK_STATUS);
    const UINT32 rxcw = tarsk_read_reg(hw, TARSK_RXCW);
    // A signal is present, but the link is down and no /C/ arrives: the partner seems not to
    // negotiate.
    if ((ctrl & kNoSignal) == 0 && (status & TARSK_STATUS_LU) == 0 && (rxcw & kRxcwConfig) == 0) {
        // The first such finding is only noted, which gives negotiation until the next call. The
        // second one forces the link.
        if (!mac->autoneg_failed) {
            mac->autoneg_failed = TRUE;
            return 0;
        }
        TARSK_DEBUGOUT("%s: NOT RXing /C/, disable AutoNeg and force link.\n", __func__);
        tarsk_write_reg(hw, TARSK_TXCW, mac->txcw & ~kTxcwAutoneg);
        ctrl |= TARSK_CTRL_FD | TARSK_CTRL_SLU;
        tarsk_write_reg(hw, TARSK_CTRL, ctrl);
        const INT32 ret = tarsk_config_fc_after_link_up_generic(hw);
        if (ret)
            TARSK_DEBUGOUT("%s: Error configuring flow control\n", __func__);
        return ret;
    }
    // The link had been forced, but the partner now sends /C/. The full TXCW value is restored and
    // forcing ends, so negotiation takes over again.
    if ((ctrl & TARSK_CTRL_SLU) && (rxcw & kRxcwConfig)) {
        TARSK_DEBUGOUT("%s: RXing /C/, enable AutoNeg and stop forcing link.\n", __func__);
        tarsk_write_reg(hw, TARSK_TXCW, mac->txcw);
        tarsk_write_reg(hw, TARSK_CTRL, ctrl & ~TARSK_CTRL_SLU);
        mac->serdes_has_link = TRUE;
    }
    return 0;
}

INT32 tarsk_setup_fiber_link_hallobrin(struct tarsk_hw* hw) {
    TARSK_TRACE();
    const UINT32 ctrl = tarsk_read_reg(hw, TARSK_CTRL);
    hw->mac.ops.config_collision_dist(hw);
    // The flow control settings are committed before the link reset is released, so that
    // negotiation starts with them.
    const INT32 ret = tarsk_commit_fc_settings_generic(hw);
    if (ret)
        return ret;
    TARSK_DEBUGOUT("%s: Auto-negotiation enabled\n", __func__);
    tarsk_write_reg(hw, TARSK_CTRL, ctrl & ~TARSK_CTRL_LRST);
    tarsk_write_flush(hw);
    wait_ms(1);
    // This tests the value read at the start of the function. A missing signal is no error, as a
    // cable may be plugged in later; the link check handles that case.
    if (ctrl & kNoSignal) {
        TARSK_DEBUGOUT("%s: No signal detected\n", __func__);
        return 0;
    }
    return tarsk_poll_fiber_serdes_link_generic(hw);
}

INT32 tarsk_setup_copper_link_hallobrin(struct tarsk_hw* hw) {
    TARSK_TRACE();
    UINT32 ctrl = tarsk_read_reg(hw, TARSK_CTRL);
    INT32 ret = 0;
    if (is_hallobrin(hw)) {
        // On hallobrin, speed and duplex are forced in the MAC, because software copies them from
        // the PHY once the link is up. The other type clears both force bits instead.
        ctrl |= TARSK_CTRL_FRCSPD | TARSK_CTRL_FRCDPX | TARSK_CTRL_SLU;
        tarsk_write_reg(hw, TARSK_CTRL, ctrl);
        ret = hw->phy.ops.reset(hw);
        if (ret)
            return ret;
        hw->phy.reset_disable = FALSE;
    } else {
        ctrl |= TARSK_CTRL_SLU;
        ctrl &= ~(TARSK_CTRL_FRCSPD | TARSK_CTRL_FRCDPX);
        tarsk_write_reg(hw, TARSK_CTRL, ctrl);
    }
    ret = tarsk_copper_link_setup_m88(hw);
    if (ret)
        return ret;
    if (hw->mac.autoneg) {
        ret = tarsk_copper_link_autoneg(hw);
        if (ret)
            return ret;
    } else {
        TARSK_DEBUGOUT("%s: Forcing Speed and Duplex\n", __func__);
        ret = tarsk_phy_force_speed_duplex_hallobrin(hw);
        if (ret) {
            TARSK_DEBUGOUT("%s: Error Forcing Speed and Duplex\n", __func__);
            return ret;
        }
    }
    BOOLEAN link = FALSE;
    // A short look only. If the link is not up yet the function succeeds, and MAC and flow control
    // settings are left to the later link check.
    ret = tarsk_phy_has_link_generic(hw, 10, 10, &link);
    if (ret)
        return ret;
    if (!link) {
        TARSK_DEBUGOUT("%s: Unable to establish link!!!\n", __func__);
        return 0;
    }
    TARSK_DEBUGOUT("%s: Valid link established!!!\n", __func__);
    if (is_jostrel(hw)) {
        hw->mac.ops.config_collision_dist(hw);
    } else {
        ret = tarsk_config_mac_to_phy_hallobrin(hw);
        if (ret)
            return ret;
    }
    return tarsk_config_fc_after_link_up_generic(hw);
}

INT32 tarsk_setup_link_hallobrin(struct tarsk_hw* hw) {
    TARSK_TRACE();
    if (is_hallobrin(hw)) {
        // Bits 4 to 7 of the word move to bits 8 to 11 of CTRL_EXT, the direction bits: 0x0010
        // becomes 0x0100, which makes the PHY reset pin an output. The remaining bits of the
        // register are written as zero.
        UINT16 word = 0;
        const INT32 ret = hw->nvm.ops.read(hw, TARSK_NVM_INIT_CONTROL2_REG, 1, &word);
        if (ret) {
            TARSK_DEBUGOUT("%s: NVM Read Error\n", __func__);
            return -TARSK_ERR_NVM;
        }
        // The software-definable pins' directions come from the NVM.
        tarsk_write_reg(hw, TARSK_CTRL_EXT, (static_cast<UINT32>(word) & 0xF0u) << 4);
    }
    return tarsk_setup_link_generic(hw);
}

// ---- VLAN filter, LEDs, counters -------------------------------------------------------------------

void tarsk_write_vfta_hallobrin(struct tarsk_hw* hw, UINT32 offset, UINT32 value) {
    TARSK_TRACE();
    if (is_jostrel(hw) && (offset & 1u)) {
        // Writing an odd word disturbs the even word before it: it is put
        // back afterwards.
        const UINT32 saved = tarsk_read_reg_array(hw, TARSK_VFTA, offset - 1);
        tarsk_write_reg_array(hw, TARSK_VFTA, offset, value);
        // The odd word must have reached the device before the even one is restored, otherwise the
        // disturbance could come after the repair.
        tarsk_write_flush(hw);
        tarsk_write_reg_array(hw, TARSK_VFTA, offset - 1, saved);
        tarsk_write_flush(hw);
        return;
    }
    tarsk_write_vfta_generic(hw, offset, value);
}

INT32 tarsk_led_on_hallobrin(struct tarsk_hw* hw) {
    TARSK_TRACE();
    UINT32 ctrl = tarsk_read_reg(hw, TARSK_CTRL);
    // On a copper jostrel the LED lights when the pin is low; on the others, when it is high. The
    // off function has to mirror this choice.
    if (is_jostrel(hw) && hw->phy.media_type == tarsk_media_type_copper) {
        ctrl &= ~kLedPin;
        ctrl |= kLedPinOut;
    } else {
        ctrl |= kLedPin | kLedPinOut;
    }
    tarsk_write_reg(hw, TARSK_CTRL, ctrl);
    return 0;
}

INT32 tarsk_led_off_hallobrin(struct tarsk_hw* hw) {
    TARSK_TRACE();
    UINT32 ctrl = tarsk_read_reg(hw, TARSK_CTRL);
    if (is_jostrel(hw) && hw->phy.media_type == tarsk_media_type_copper) {
        ctrl |= kLedPin | kLedPinOut;
    } else {
        ctrl &= ~kLedPin;
        ctrl |= kLedPinOut;
    }
    tarsk_write_reg(hw, TARSK_CTRL, ctrl);
    return 0;
}

void tarsk_clear_hw_cntrs_hallobrin(struct tarsk_hw* hw) {
    TARSK_TRACE();
    tarsk_clear_hw_cntrs_base_generic(hw);
    static constexpr UINT32 counters[] = {0x405C, 0x4060, 0x4064, 0x4068, 0x406C, 0x4070, 0x40D8, 0x40DC, 0x40E0,
                                          0x40E4, 0x40E8, 0x40EC, 0x4004, 0x400C, 0x4034, 0x403C, 0x40F8, 0x40FC};
    // Reading is what clears these counters, so the values are dropped.
    for (UINT32 reg : counters)
        (void)tarsk_read_reg(hw, reg);
}

// ---- initialisation and reset -------------------------------------------------------------------------

INT32 tarsk_init_hw_hallobrin(struct tarsk_hw* hw) {
    TARSK_TRACE();
    tarsk_write_reg(hw, TARSK_VET, 0);
    hw->mac.ops.clear_vfta(hw);
    tarsk_init_rx_addrs_generic(hw, hw->mac.rar_entry_count);
    TARSK_DEBUGOUT("%s: Zeroing the MTA\n", __func__);
    for (UINT32 i = 0; i < hw->mac.mta_reg_count; ++i) {
        tarsk_write_reg_array(hw, TARSK_MTA, i, 0);
        // Each table write is flushed by itself, so that writes do not pile up on the way to the
        // device.
        tarsk_write_flush(hw);
    }
    if (is_hallobrin(hw) && hw->dev_spec._hallobrin.dma_fairness) {
        const UINT32 ctrl = tarsk_read_reg(hw, TARSK_CTRL);
        tarsk_write_reg(hw, TARSK_CTRL, ctrl | TARSK_CTRL_PRIOR);
    }
    tarsk_pcix_mmrbc_workaround_generic(hw);
    // Goes through the operation table, so the MAC parameters must have been set. The counters are
    // cleared even when this fails, and the error is returned afterwards.
    const INT32 ret = hw->mac.ops.setup_link(hw);
    tarsk_clear_hw_cntrs_hallobrin(hw);
    return ret;
}

INT32 tarsk_reset_hw_hallobrin(struct tarsk_hw* hw) {
    TARSK_TRACE();
    TARSK_DEBUGOUT("%s: Masking off all interrupts\n", __func__);
    tarsk_write_reg(hw, TARSK_IMC, 0xFFFFFFFFu);
    tarsk_write_reg(hw, TARSK_RCTL, 0);
    tarsk_write_reg(hw, TARSK_TCTL, 8);
    tarsk_write_flush(hw);
    // RCTL has just been zeroed, so the software flag has to follow. If it stayed set, the next
    // link check at 1000 would take acceptance as already on and would not write the bit again.
    tarsk_set_tbi_sbp_hallobrin(hw, FALSE);
    wait_ms(10);
    const UINT32 ctrl = tarsk_read_reg(hw, TARSK_CTRL);
    TARSK_DEBUGOUT("%s: Issuing a global reset to hallobrin/jostrel MAC\n", __func__);
    // jostrel gets the same reset value through port I/O instead of the usual register write.
    if (is_jostrel(hw))
        _HuxTarskWriteMacRegPortIo(tarsk_adapter(hw), TARSK_CTRL, ctrl | TARSK_CTRL_RST);
    else
        tarsk_write_reg(hw, TARSK_CTRL, ctrl | TARSK_CTRL_RST);
    hw->nvm.ops.reload(hw);
    // The reload is given 2 ms before the registers are touched again.
    wait_ms(2);
    // Masks interrupts again in case the reset or the reload changed the mask; the ICR read that
    // follows drops whatever it returns.
    tarsk_write_reg(hw, TARSK_IMC, 0xFFFFFFFFu);
    (void)tarsk_read_reg(hw, TARSK_ICR);
    return 0;
}
