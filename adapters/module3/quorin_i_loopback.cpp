// Loopback modes of a 10-gigabit adapter: transmitted frames loop back
// inside the MAC, inside the PHY, inside the transceiver (the serial
// interface between MAC and PHY or optics) or outside the adapter through
// a loopback plug. The active mode is detected, reverted and the requested
// one applied, per generation and PHY kind. MAC registers, PHY registers,
// sideband registers and the paged analog space are reached through the
// public calls and the plain analog routines.
#include <iterator>

#include "quorin_api.h"
#include "quorin_halbrine.h"
#include "quorin_i.h"

using namespace hux_quorin;

namespace quorin_i_loopback {

// Passed with the debug messages of the loopback paths below; only the "Entering MAC loopback"
// message goes out under 0x1000 alone, which is one of this mask's two bits.
constexpr UINT32 kLoopbackMask = 0x101000;

constexpr UINT32 kHlreg0 = 0x04240;
constexpr UINT32 kHlreg0MacLoopback = 0x8000;
constexpr UINT32 kLoopbackEnable = 0x04330; // third generation on, bit 0
constexpr UINT32 kAutoc = 0x042A0;
constexpr UINT32 kAutoc2 = 0x042A8;
constexpr UINT32 kMacControl = 0x042B8;
constexpr UINT32 kLineLoopback = 0x800;
// Three-bit field, bits 13 to 15. Writers clear the whole field before setting a new value,
// because a plain OR over an older value would produce a mix of two link modes.
constexpr UINT32 kLinkModeSelect = 0xE000;
// Set when MAC loopback is applied and cleared when it is reverted. The transceiver paths change
// the link mode in the same register but leave this bit as it is.
constexpr UINT32 kForceLinkUp = 0x1;
// Goes into every write to kAutoc here, in the same value as the new link mode bits.
constexpr UINT32 kRestart = 0x1000;
constexpr UINT32 kSerialSfi = 0x20000;
// Covers two bits, so the test against kSerialSfi needs the upper one set and the lower one clear:
// 0x20000 matches, 0x30000 does not.
constexpr UINT32 kSerialMask = 0x30000;
constexpr UINT16 kSfiDevice = 0x10FB;
constexpr UINT16 kXauiDevice = 0x10FC;

// Analog registers of the first generation's transceiver block.
constexpr UINT32 kOvrentaControl = 0x24;
// Shares register 0x24 with the transmitter power-down bit below. With both in force the low byte
// holds 0x11, so each is changed by read-modify-write to keep the other.
constexpr UINT8 kOvrentaLoopback = 0x01;
constexpr UINT8 kOvrentaTxPowerDown = 0x10;
constexpr UINT32 kOvrentaLanes[] = {0x0B, 0x0C, 0x0D};
// A register number, not a bit: bit 0x10 of this register is set and cleared together with
// kOvrentaLoopback.
constexpr UINT32 kOvrentaLoopbackEnable = 0x07;

// Paged analog registers of the second generation.
constexpr UINT32 kAnalogPageSelect = 1;

// The second generation's analog settings for external loopback over SFI,
// in the order they are written: page, register, loopback value, default.
struct AnalogSetting {
    UINT8 Page;
    UINT8 Register;
    UINT8 Loopback;
    UINT8 Default;
};
// Rows must stay grouped by page, since the writer selects a page only when it changes. In pages 7
// and 13 the two columns differ just in bit 0x80, clear for loopback and set by default, as in
// 0x20 against 0xA0. The row for page 7, register 0x03 doubles as the marker for detection, which
// compares that register with 0x40; a change to it must be made there too.
constexpr AnalogSetting kExternalLoopbackAnalog[] = {
    {4, 0x79, 0x00, 0x34},  {4, 0x82, 0xFC, 0x18},  {7, 0x03, 0x40, 0xC0},  {7, 0x07, 0x00, 0x80},
    {7, 0x0B, 0x20, 0xA0},  {7, 0x0F, 0x20, 0xA0},  {7, 0x13, 0x20, 0xA0},  {7, 0x17, 0x20, 0xA0},
    {7, 0x1B, 0x00, 0x80},  {7, 0x1F, 0x20, 0xA0},  {7, 0x23, 0x20, 0xA0},  {7, 0x27, 0x00, 0x80},
    {7, 0x2B, 0x20, 0xA0},  {7, 0x2F, 0x20, 0xA0},  {7, 0x33, 0x20, 0xA0},  {7, 0x37, 0x20, 0xA0},
    {7, 0x3B, 0x20, 0xA0},  {13, 0x02, 0x08, 0x88}, {13, 0x05, 0x08, 0x88}, {13, 0x08, 0x08, 0x88},
    {13, 0x0B, 0x08, 0x88}, {13, 0x0E, 0x08, 0x88}, {13, 0x11, 0x08, 0x88}, {13, 0x14, 0x08, 0x88},
    {13, 0x17, 0x08, 0x88}, {13, 0x1A, 0x08, 0x88}, {13, 0x1D, 0x08, 0x88}, {13, 0x20, 0x10, 0x90},
    {13, 0x23, 0x18, 0x98}, {13, 0x26, 0x18, 0x98}, {13, 0x29, 0x18, 0x98},
};

// ---- register helpers ---------------------------------------------------------------------

UINT32 Read(HUX_ADAPTER_HANDLE Handle, UINT32 Offset) {
    // The call's status is dropped, so a read that fails without storing anything yields 0.
    // Detection then sees the tested bit as clear and reports no loopback.
    UINT32 value = 0;
    (void)HuxReadMacRegister32(Handle, Offset, &value);
    return value;
}

// Read-modify-write in which Clear is applied before Set, so a bit named in both ends up set. To
// replace a field, pass its mask as Clear and the new value as Set: 0xC000 with Clear 0xE000 and
// Set 0x3001 becomes 0x3001.
void Modify(HUX_ADAPTER_HANDLE Handle, UINT32 Offset, UINT32 Clear, UINT32 Set) {
    (void)HuxWriteMacRegister32(Handle, Offset, (Read(Handle, Offset) & ~Clear) | Set);
}

UINT16 ReadPhy(HUX_ADAPTER_HANDLE Handle, UINT32 Device, UINT32 Register) {
    UINT16 value = 0;
    (void)HuxReadPhyRegister16Ex(Handle, Device, Register, &value);
    return value;
}

// Same rule as Modify, on a 16-bit PHY register addressed by device and register. The cast is
// needed because the operands are promoted to int, where ~Clear also has the upper bits set.
void ModifyPhy(HUX_ADAPTER_HANDLE Handle, UINT32 Device, UINT32 Register, UINT16 Clear, UINT16 Set) {
    const UINT16 value = static_cast<UINT16>((ReadPhy(Handle, Device, Register) & ~Clear) | Set);
    (void)HuxWritePhyRegister16Ex(Handle, Device, Register, value);
}

// Sideband registers of the embedded parts: on target 0 and 1 the second
// port's registers lie 0x4000 above the first port's.
UINT32 SidebandAddress(HUX_ADAPTER_HANDLE Handle, UINT32 Register, bool PortDependent) {
    // On the second port 0x4E08 becomes 0x8E08. Registers on target 2 are passed with
    // PortDependent false and keep their number on both ports, so a change there goes to the same
    // address whichever port asks.
    return PortDependent && _HuxQuorinHw(Handle)->bus.lan_id != 0 ? Register + 0x4000 : Register;
}

UINT32 ReadSideband(HUX_ADAPTER_HANDLE Handle, UINT32 Register, UINT32 Target, bool PortDependent) {
    UINT32 value = 0;
    (void)HuxReadSideBandJessarilRegister32(Handle, SidebandAddress(Handle, Register, PortDependent), Target, &value);
    return value;
}

// The address is worked out once and used for both the read and the write, so the two cannot
// differ. As in Modify, Clear is applied before Set.
void ModifySideband(HUX_ADAPTER_HANDLE Handle, UINT32 Register, UINT32 Target, bool PortDependent, UINT32 Clear,
                    UINT32 Set) {
    const UINT32 address = SidebandAddress(Handle, Register, PortDependent);
    UINT32 value = 0;
    (void)HuxReadSideBandJessarilRegister32(Handle, address, Target, &value);
    (void)HuxWriteSideBandJessarilRegister32(Handle, address, Target, (value & ~Clear) | Set);
}

// On the second generation the register number counts within the page selected last, so
// SelectAnalogPage has to come first, under the same hold of the MAC CSR semaphore. The first
// generation's registers are used without a page.
UINT8 ReadAnalog(HUX_ADAPTER_HANDLE Handle, UINT32 Register) {
    UINT8 value = 0;
    (void)_HuxQuorinReadAnalogReg8(Handle, Register, &value);
    return value;
}

// Both the read and the write go to the page now selected. On the second generation the semaphore
// must therefore be held from the page selection until this returns, or another holder could
// switch the page in between.
void ModifyAnalog(HUX_ADAPTER_HANDLE Handle, UINT32 Register, UINT8 Clear, UINT8 Set) {
    (void)_HuxQuorinWriteAnalogReg8(Handle, Register,
                                    static_cast<UINT8>((ReadAnalog(Handle, Register) & ~Clear) | Set));
}

// The selection lasts until the next one; nothing here puts an earlier page back. Code that takes
// the semaphore must select its own page and not rely on the one it finds.
void SelectAnalogPage(HUX_ADAPTER_HANDLE Handle, UINT8 Page) {
    (void)_HuxQuorinWriteAnalogReg8(Handle, kAnalogPageSelect, Page);
}

// The external-loopback analog table, loopback or default column, each
// page selected once before its registers. The caller holds the MAC CSR
// semaphore bit.
void WriteExternalLoopbackAnalog(HUX_ADAPTER_HANDLE Handle, bool Loopback) {
    // No row uses page 0xFF, so the first row always selects its page. With the table as it stands
    // there are three selections, 4, 7 and 13, and page 13 stays selected at the end.
    UINT8 page = 0xFF;
    for (const AnalogSetting& setting : kExternalLoopbackAnalog) {
        if (setting.Page != page) {
            page = setting.Page;
            SelectAnalogPage(Handle, page);
        }
        (void)_HuxQuorinWriteAnalogReg8(Handle, setting.Register, Loopback ? setting.Loopback : setting.Default);
    }
}

// Gates copper detection as well as applying and reverting PHY loopback. A type added here must
// have the PHY registers that all three use.
bool CopperLoopbackPhy(quorin_phy_type Type) {
    return Type == quorin_phy_tn || Type == quorin_phy_aq || Type == quorin_phy_rastovelem_ext_t;
}

// Records the mode in software only and touches no register. Detection reads the hardware instead,
// so this record and the real state agree only as long as each path that changes one also updates
// the other.
void SetMode(HUX_ADAPTER_HANDLE Handle, HUX_LOOPBACK_MODE Mode) { _HuxQuorinInterface(Handle)->LoopbackMode = Mode; }

} // namespace quorin_i_loopback

// ---- the first generation's transceiver transmitter -------------------------------------------

void _HuxGesmaroDisableTxOvrenta(HUX_ADAPTER_HANDLE Handle) {
    // Sets the power-down bit first and then the upper four bits of each lane register. The
    // loopback bit in the control register is kept.
    quorin_i_loopback::ModifyAnalog(Handle, quorin_i_loopback::kOvrentaControl, 0,
                                    quorin_i_loopback::kOvrentaTxPowerDown);
    for (UINT32 lane : quorin_i_loopback::kOvrentaLanes)
        quorin_i_loopback::ModifyAnalog(Handle, lane, 0, 0xF0);
}

void _HuxGesmaroEnableTxOvrenta(HUX_ADAPTER_HANDLE Handle) {
    // The power-down bit tells whether _HuxGesmaroDisableTxOvrenta has run. If it is clear,
    // nothing is written and the lane registers keep whatever they hold, which makes it harmless
    // to call this before every mode change.
    if ((quorin_i_loopback::ReadAnalog(Handle, quorin_i_loopback::kOvrentaControl) &
         quorin_i_loopback::kOvrentaTxPowerDown) == 0)
        return;
    quorin_i_loopback::ModifyAnalog(Handle, quorin_i_loopback::kOvrentaControl, quorin_i_loopback::kOvrentaTxPowerDown,
                                    0);
    for (UINT32 lane : quorin_i_loopback::kOvrentaLanes)
        quorin_i_loopback::ModifyAnalog(Handle, lane, 0xF0, 0);
}

// ---- detection ------------------------------------------------------------------------------

HUX_STATUS _HuxQuorinGetLoopbackMode(HUX_ADAPTER_HANDLE Handle, HUX_LOOPBACK_MODE* Mode) {
    *Mode = HUX_LOOPBACK_MODE_NONE;
    // The MAC bit is tested before the media type and PHY are looked at, because MAC loopback is
    // possible with any of them. When it is set, no other mode is looked for.
    if (quorin_i_loopback::Read(Handle, quorin_i_loopback::kHlreg0) & quorin_i_loopback::kHlreg0MacLoopback) {
        *Mode = HUX_LOOPBACK_MODE_MAC;
        return HUX_SUCCESS;
    }
    const HUX_MEDIA_TYPE media = HuxGetMediaType(Handle);
    quorin_hw* hw = _HuxQuorinHw(Handle);
    // An FPGA part reports no loopback unless the MAC bit was set; the PHY and transceiver
    // registers are not read on it.
    if (hw->mac.is_fpga)
        return HUX_SUCCESS;
    const HUX_MAC_TYPE mac = Handle->HuxMacType;

    if (media != HUX_MEDIA_TYPE_COPPER) {
        if (mac == kMacGesmaro) {
            // Tests one of the two bits that applying transceiver loopback sets; the one in
            // register 0x07 is not checked.
            if (quorin_i_loopback::ReadAnalog(Handle, quorin_i_loopback::kOvrentaControl) &
                quorin_i_loopback::kOvrentaLoopback)
                *Mode = HUX_LOOPBACK_MODE_TRANSCEIVER;
        } else if (hw->phy.type == quorin_phy_rastovelem_kr) {
            // The two backplane PHY kinds are recognised by one bit each that applying the mode
            // sets, here 0x20000 in 0x4E08 and below 0x20 in 0x4000 on target 1. The bit tested
            // here and the one written there must stay the same.
            if (quorin_i_loopback::ReadSideband(Handle, 0x4E08, 0, true) & 0x20000)
                *Mode = HUX_LOOPBACK_MODE_TRANSCEIVER;
        } else if (hw->phy.type == quorin_phy_rastovelem_kx4) {
            if (quorin_i_loopback::ReadSideband(Handle, 0x4000, 1, true) & 0x20)
                *Mode = HUX_LOOPBACK_MODE_TRANSCEIVER;
        } else if (mac == kMacHalbrine) {
            // The semaphore covers the page selection and the read that depends on it. If it
            // cannot be taken, this check is skipped, the external check below still runs, and the
            // error is returned at the end.
            const INT32 first = quorin_acquire_swfw_semaphore(hw, QUORIN_GSSR_MAC_CSR_SM);
            if (first == QUORIN_SUCCESS) {
                quorin_i_loopback::SelectAnalogPage(Handle, 4);
                // Bit 0x2 of register 0x86 on page 4 is the one that applying transceiver loopback
                // sets on this generation.
                if (quorin_i_loopback::ReadAnalog(Handle, 0x86) & 0x2)
                    *Mode = HUX_LOOPBACK_MODE_TRANSCEIVER;
                quorin_release_swfw_semaphore(hw, QUORIN_GSSR_MAC_CSR_SM);
            }
            // The analog table is written only for this device in SFI mode, so only there can its
            // values show external loopback. If this check matches, it replaces a transceiver mode
            // found just above.
            if (hw->device_id == quorin_i_loopback::kSfiDevice &&
                (quorin_i_loopback::Read(Handle, quorin_i_loopback::kAutoc2) & quorin_i_loopback::kSerialMask) ==
                    quorin_i_loopback::kSerialSfi) {
                const INT32 second = quorin_acquire_swfw_semaphore(hw, QUORIN_GSSR_MAC_CSR_SM);
                if (second != QUORIN_SUCCESS)
                    return static_cast<HUX_STATUS>(second);
                quorin_i_loopback::SelectAnalogPage(Handle, 7);
                // Compares the whole byte with the loopback column of the table's row for page 7,
                // register 0x03. After a revert the register holds the default, 0xC0, and does not
                // match.
                if (quorin_i_loopback::ReadAnalog(Handle, 0x03) == 0x40)
                    *Mode = HUX_LOOPBACK_MODE_EXTERNAL;
                quorin_release_swfw_semaphore(hw, QUORIN_GSSR_MAC_CSR_SM);
            }
            return static_cast<HUX_STATUS>(first);
        }
        return HUX_SUCCESS;
    }

    if (quorin_i_loopback::CopperLoopbackPhy(hw->phy.type)) {
        // External loopback is tested first and ends the search, so it wins over a PHY loopback
        // bit that is also set. The bit is the one that applying external loopback sets through
        // device 1, register 0xE400.
        if (mac > kMacHalbrine && (quorin_i_loopback::ReadPhy(Handle, 1, 0xE400) & 0x8000) != 0) {
            *Mode = HUX_LOOPBACK_MODE_EXTERNAL;
            return HUX_SUCCESS;
        }
        // This generation's PHY loopback sets 0x803 in this register; bit 0x800 alone is taken as
        // the sign of it. The generic bit in device 3, register 0, is still tested afterwards.
        if (mac == kMacRastovel && (quorin_i_loopback::ReadPhy(Handle, 30, 0xC47A) & 0x800) != 0)
            *Mode = HUX_LOOPBACK_MODE_PHY;
        if (quorin_i_loopback::ReadPhy(Handle, 3, 0x0000) & 0x4000)
            *Mode = HUX_LOOPBACK_MODE_PHY;
        return HUX_SUCCESS;
    }
    // This PHY counts as having no loopback, so a request for none succeeds. Any other copper PHY
    // gets an error, which makes _HuxQuorinSetLoopbackMode stop before it changes a register.
    if (hw->phy.type == quorin_phy_m88)
        return HUX_SUCCESS;
    return kNotImplemented;
}

// ---- MAC loopback ---------------------------------------------------------------------------

void _HuxQuorinApplyMacLoopbackMode(HUX_ADAPTER_HANDLE Handle) {
    HuxMaskedDebugPrint(0x1000, "Entering MAC loopback\n");
    const HUX_MAC_TYPE mac = Handle->HuxMacType;
    // Relies on the order of the MAC type values, with later generations above kMacHalbrine. They
    // have a separate enable bit that goes with the loopback bit, while the first two generations
    // need the link forced up instead.
    if (mac > kMacHalbrine) {
        quorin_i_loopback::Modify(Handle, quorin_i_loopback::kLoopbackEnable, 0, 0x1);
        quorin_i_loopback::Modify(Handle, quorin_i_loopback::kHlreg0, 0, quorin_i_loopback::kHlreg0MacLoopback);
    } else {
        // 10 Gb/s without auto-negotiation, or 1 Gb/s when forced so, with
        // the link forced up.
        const UINT32 select = Handle->LinkSettings.ForcedSpeedDuplex == HUX_SPEED_1000_FULL ? 0u : 0x2000u;
        // Replaces the link mode field. At 10 Gb/s the bits set are 0x2000, 0x1 and 0x1000,
        // together 0x3001; with 1 Gb/s full duplex forced they are 0x1001.
        quorin_i_loopback::Modify(Handle, quorin_i_loopback::kAutoc, quorin_i_loopback::kLinkModeSelect,
                                  select | quorin_i_loopback::kForceLinkUp | quorin_i_loopback::kRestart);
        // On this generation each change of the link mode in this register is followed by a
        // pipeline reset, here before the loopback bit is set.
        if (mac == kMacHalbrine)
            (void)quorin_reset_pipeline_halbrine(_HuxQuorinHw(Handle));
        quorin_i_loopback::Modify(Handle, quorin_i_loopback::kHlreg0, 0, quorin_i_loopback::kHlreg0MacLoopback);
        // Comes last, once the frames already turn round inside the MAC. The revert does not undo
        // it; _HuxQuorinSetLoopbackMode powers the transmitter up again at its start.
        if (mac == kMacGesmaro)
            _HuxGesmaroDisableTxOvrenta(Handle);
    }
    HuxMaskedDebugPrint(quorin_i_loopback::kLoopbackMask, "Applied MAC loopback mode.\n");
    quorin_i_loopback::SetMode(Handle, HUX_LOOPBACK_MODE_MAC);
}

void _HuxQuorinRevertMacLoopbackMode(HUX_ADAPTER_HANDLE Handle) {
    const HUX_MAC_TYPE mac = Handle->HuxMacType;
    // The loop is opened before the link settings change, so the MAC is no longer looping when the
    // link restarts with its original mode.
    quorin_i_loopback::Modify(Handle, quorin_i_loopback::kHlreg0, quorin_i_loopback::kHlreg0MacLoopback, 0);
    if (mac <= kMacHalbrine) {
        // Only the link mode field of the saved value is used; the other bits keep their present
        // state. With 0x8000 saved, the register goes from 0x3001 to 0x9000: the field and the
        // forced link are cleared, then 0x8000 and the restart bit are set.
        const UINT32 original = _HuxQuorinHw(Handle)->mac.orig_autoc & quorin_i_loopback::kLinkModeSelect;
        quorin_i_loopback::Modify(Handle, quorin_i_loopback::kAutoc,
                                  quorin_i_loopback::kLinkModeSelect | quorin_i_loopback::kForceLinkUp,
                                  original | quorin_i_loopback::kRestart);
        if (mac == kMacHalbrine)
            (void)quorin_reset_pipeline_halbrine(_HuxQuorinHw(Handle));
    } else {
        quorin_i_loopback::Modify(Handle, quorin_i_loopback::kLoopbackEnable, 0x1, 0);
    }
    HuxMaskedDebugPrint(quorin_i_loopback::kLoopbackMask, "Cleared MAC loopback mode.\n");
    quorin_i_loopback::SetMode(Handle, HUX_LOOPBACK_MODE_NONE);
}

// ---- PHY loopback -------------------------------------------------------------------------

HUX_STATUS _HuxQuorinApplyPhyLoopbackMode(HUX_ADAPTER_HANDLE Handle) {
    // Sets the loop bit in the PHY and, from the third generation on, the enable bit in the MAC
    // after it. A PHY without this loopback is refused before anything is written.
    quorin_hw* hw = _HuxQuorinHw(Handle);
    if (!quorin_i_loopback::CopperLoopbackPhy(hw->phy.type))
        return kNotImplemented;
    const HUX_MAC_TYPE mac = Handle->HuxMacType;
    if (mac == kMacRastovel) {
        HuxMaskedDebugPrint(quorin_i_loopback::kLoopbackMask, "Setting up PHY System Interface - System Loopback\n");
        // Detection looks at bit 0x800 of this value. The revert clears the same three bits, so
        // the two masks must change together.
        quorin_i_loopback::ModifyPhy(Handle, 30, 0xC47A, 0, 0x803);
        quorin_i_loopback::Modify(Handle, quorin_i_loopback::kLoopbackEnable, 0, 0x1);
    } else {
        HuxMaskedDebugPrint(quorin_i_loopback::kLoopbackMask, "Setting up PHY 10G PCS DSQ System Loopback\n");
        quorin_i_loopback::ModifyPhy(Handle, 3, 0x0000, 0, 0x4000);
        // The first two generations do not get this write; for them the PHY bit alone makes the
        // loop.
        if (mac >= kMacPendrow)
            quorin_i_loopback::Modify(Handle, quorin_i_loopback::kLoopbackEnable, 0, 0x1);
    }
    // This PHY needs its time before the loop works.
    if (hw->phy.type == quorin_phy_tn)
        HuxDelayMilliseconds(4000);
    HuxMaskedDebugPrint(quorin_i_loopback::kLoopbackMask, "Applied PHY loopback mode.\n");
    quorin_i_loopback::SetMode(Handle, HUX_LOOPBACK_MODE_PHY);
    return HUX_SUCCESS;
}

HUX_STATUS _HuxQuorinRevertPhyLoopbackMode(HUX_ADAPTER_HANDLE Handle) {
    if (!quorin_i_loopback::CopperLoopbackPhy(_HuxQuorinHw(Handle)->phy.type))
        return kNotImplemented;
    const HUX_MAC_TYPE mac = Handle->HuxMacType;
    if (mac == kMacRastovel) {
        // Undoes the apply steps in reverse order: the MAC enable bit goes first, then the PHY
        // bits. The other branch keeps the same order.
        quorin_i_loopback::Modify(Handle, quorin_i_loopback::kLoopbackEnable, 0x1, 0);
        quorin_i_loopback::ModifyPhy(Handle, 30, 0xC47A, 0x803, 0);
    } else {
        HuxMaskedDebugPrint(quorin_i_loopback::kLoopbackMask, "Undo PHY 10G PCS DSQ System Loopback\n");
        if (mac >= kMacPendrow)
            quorin_i_loopback::Modify(Handle, quorin_i_loopback::kLoopbackEnable, 0x1, 0);
        quorin_i_loopback::ModifyPhy(Handle, 3, 0x0000, 0x4000, 0);
    }
    HuxMaskedDebugPrint(quorin_i_loopback::kLoopbackMask, "Cleared PHY loopback mode.\n");
    quorin_i_loopback::SetMode(Handle, HUX_LOOPBACK_MODE_NONE);
    return HUX_SUCCESS;
}

// ---- transceiver loopback ----------------------------------------------------------------

HUX_STATUS _HuxQuorinApplyTranscieverLoopbackMode(HUX_ADAPTER_HANDLE Handle) {
    // The MAC generation decides first, then the PHY kind. With neither matched, the function
    // returns before recording a mode. Each branch sets the bit that _HuxQuorinGetLoopbackMode
    // later tests.
    quorin_hw* hw = _HuxQuorinHw(Handle);
    const HUX_MAC_TYPE mac = Handle->HuxMacType;
    HUX_STATUS status = HUX_SUCCESS;
    if (mac == kMacGesmaro) {
        HuxMaskedDebugPrint(quorin_i_loopback::kLoopbackMask, "Setting up Ovrenta loopback\n");
        quorin_i_loopback::ModifyAnalog(Handle, quorin_i_loopback::kOvrentaControl, 0,
                                        quorin_i_loopback::kOvrentaLoopback);
        quorin_i_loopback::ModifyAnalog(Handle, quorin_i_loopback::kOvrentaLoopbackEnable, 0, 0x10);
    } else if (mac == kMacHalbrine) {
        HuxMaskedDebugPrint(quorin_i_loopback::kLoopbackMask, "Setting up Pilgash loopback\n");
        // Sets the link mode field to 0x6000, giving 0x7000 with the restart bit. The field is
        // switched and the pipeline reset before the analog bits close the loop; the revert opens
        // the loop first and then restores the field.
        quorin_i_loopback::Modify(Handle, quorin_i_loopback::kAutoc, quorin_i_loopback::kLinkModeSelect,
                                  0x6000 | quorin_i_loopback::kRestart);
        (void)quorin_reset_pipeline_halbrine(hw);
        // Held across the page selection and both analog changes. The link mode has already been
        // switched by now, also when the semaphore cannot be taken, and the failure is what the
        // caller gets back.
        const INT32 taken = quorin_acquire_swfw_semaphore(hw, QUORIN_GSSR_MAC_CSR_SM);
        if (taken == QUORIN_SUCCESS) {
            quorin_i_loopback::SelectAnalogPage(Handle, 4);
            quorin_i_loopback::ModifyAnalog(Handle, 0x86, 0, 0x2);
            quorin_i_loopback::ModifyAnalog(Handle, 0x00, 0, 0x1);
            quorin_release_swfw_semaphore(hw, QUORIN_GSSR_MAC_CSR_SM);
        }
        HuxMaskedDebugPrint(quorin_i_loopback::kLoopbackMask, "Applied transceiver loopback mode.\n");
        status = static_cast<HUX_STATUS>(taken);
    } else if (hw->phy.type == quorin_phy_rastovelem_kr) {
        // Register 0x420C is written twice: first its mode bits, then, after the five other
        // registers, the top bit by itself. That last write must stay last, so that it comes when
        // all the other settings are in place.
        quorin_i_loopback::ModifySideband(Handle, 0x420C, 0, true, 0x20000300, 0x400);
        quorin_i_loopback::ModifySideband(Handle, 0x4B00, 0, true, 0, 0x4);
        quorin_i_loopback::ModifySideband(Handle, 0x4E08, 0, true, 0, 0x20000);
        quorin_i_loopback::ModifySideband(Handle, 0x4100, 0, true, 0, 0x600);
        quorin_i_loopback::ModifySideband(Handle, 0x4010, 0, true, 0, 0x800);
        quorin_i_loopback::ModifySideband(Handle, 0x4C18, 0, true, 0, 0x40);
        quorin_i_loopback::ModifySideband(Handle, 0x420C, 0, true, 0, 0x80000000);
    } else if (hw->phy.type == quorin_phy_rastovelem_kx4) {
        // Target 2 is not port dependent, so this register has the same address for both ports.
        // From 0x20000400 the value becomes 0xB00; the revert clears all of 0xF00 and sets
        // 0x20000000 again.
        quorin_i_loopback::ModifySideband(Handle, 0x004C, 2, false, 0x20000400, 0xB00);
        quorin_i_loopback::ModifySideband(Handle, 0x4000, 1, true, 0, 0x20);
    } else {
        return kNotImplemented;
    }
    quorin_i_loopback::SetMode(Handle, HUX_LOOPBACK_MODE_TRANSCEIVER);
    return status;
}

// Leaves the recorded mode alone, unlike the other reverts; _HuxQuorinRevertLoopbackMode clears it
// afterwards. A direct caller would have to do that itself.
HUX_STATUS _HuxQuorinRevertTranscieverLoopbackMode(HUX_ADAPTER_HANDLE Handle) {
    quorin_hw* hw = _HuxQuorinHw(Handle);
    const HUX_MAC_TYPE mac = Handle->HuxMacType;
    if (mac == kMacGesmaro) {
        HuxMaskedDebugPrint(quorin_i_loopback::kLoopbackMask, "Clearing Ovrenta loopback\n");
        quorin_i_loopback::ModifyAnalog(Handle, quorin_i_loopback::kOvrentaControl, quorin_i_loopback::kOvrentaLoopback,
                                        0);
        quorin_i_loopback::ModifyAnalog(Handle, quorin_i_loopback::kOvrentaLoopbackEnable, 0x10, 0);
        return HUX_SUCCESS;
    }
    if (mac == kMacHalbrine) {
        HuxMaskedDebugPrint(quorin_i_loopback::kLoopbackMask, "Clearing Pilgash loopback\n");
        const INT32 taken = quorin_acquire_swfw_semaphore(hw, QUORIN_GSSR_MAC_CSR_SM);
        if (taken == QUORIN_SUCCESS) {
            quorin_i_loopback::SelectAnalogPage(Handle, 4);
            quorin_i_loopback::ModifyAnalog(Handle, 0x86, 0x2, 0);
            quorin_i_loopback::ModifyAnalog(Handle, 0x00, 0x1, 0);
            quorin_release_swfw_semaphore(hw, QUORIN_GSSR_MAC_CSR_SM);
        }
        // Runs whether or not the semaphore was taken, so the original link mode comes back even
        // when the analog bits could not be cleared. The semaphore's result is still returned.
        quorin_i_loopback::Modify(Handle, quorin_i_loopback::kAutoc, quorin_i_loopback::kLinkModeSelect,
                                  (hw->mac.orig_autoc & quorin_i_loopback::kLinkModeSelect) |
                                      quorin_i_loopback::kRestart);
        (void)quorin_reset_pipeline_halbrine(hw);
        HuxMaskedDebugPrint(quorin_i_loopback::kLoopbackMask, "Cleared transceiver loopback mode.\n");
        return static_cast<HUX_STATUS>(taken);
    }
    if (hw->phy.type == quorin_phy_rastovelem_kr) {
        // Clears the 0x400 set by the apply along with 0x300, and sets 0x20000000, which the apply
        // cleared. The other registers follow in the same order as there, and the top bit again
        // has a write of its own at the end.
        quorin_i_loopback::ModifySideband(Handle, 0x420C, 0, true, 0x700, 0x20000000);
        quorin_i_loopback::ModifySideband(Handle, 0x4B00, 0, true, 0x4, 0);
        quorin_i_loopback::ModifySideband(Handle, 0x4E08, 0, true, 0x20000, 0);
        quorin_i_loopback::ModifySideband(Handle, 0x4100, 0, true, 0x600, 0);
        quorin_i_loopback::ModifySideband(Handle, 0x4010, 0, true, 0x800, 0);
        quorin_i_loopback::ModifySideband(Handle, 0x4C18, 0, true, 0x40, 0);
        quorin_i_loopback::ModifySideband(Handle, 0x420C, 0, true, 0, 0x80000000);
        return HUX_SUCCESS;
    }
    if (hw->phy.type == quorin_phy_rastovelem_kx4) {
        quorin_i_loopback::ModifySideband(Handle, 0x004C, 2, false, 0xF00, 0x20000000);
        quorin_i_loopback::ModifySideband(Handle, 0x4000, 1, true, 0x20, 0);
        return HUX_SUCCESS;
    }
    return kNotImplemented;
}

// ---- external loopback ------------------------------------------------------------------------

HUX_STATUS _HuxQuorinApplyExternalLoopbackMode(HUX_ADAPTER_HANDLE Handle) {
    quorin_hw* hw = _HuxQuorinHw(Handle);
    const HUX_MAC_TYPE mac = Handle->HuxMacType;
    const HUX_MEDIA_TYPE media = HuxGetMediaType(Handle);
    HUX_STATUS status = HUX_SUCCESS;
    // The media type is asked first, then the device, then the generation. Fiber and XAUI need a
    // plug but few or no register changes, while copper has to set a bit in the PHY.
    if (media == HUX_MEDIA_TYPE_FIBER) {
        HuxMaskedDebugPrint(quorin_i_loopback::kLoopbackMask, "Setting external loopback for fiber\n");
        if (hw->device_id == quorin_i_loopback::kSfiDevice &&
            (quorin_i_loopback::Read(Handle, quorin_i_loopback::kAutoc2) & quorin_i_loopback::kSerialMask) ==
                quorin_i_loopback::kSerialSfi) {
            HUX_PHYSICAL_LAYER_TYPE layer = 0;
            status = HuxGetSupportedPhysicalLayerType(Handle, &layer);
            // The layer is compared as a whole value, not as a set of bits: a module reported as
            // both LR and SR matches neither and the analog table is not written.
            if (status == HUX_SUCCESS &&
                (layer == HUX_PHYSICAL_LAYER_10GBASE_LR || layer == HUX_PHYSICAL_LAYER_10GBASE_SR)) {
                const INT32 taken = quorin_acquire_swfw_semaphore(hw, QUORIN_GSSR_MAC_CSR_SM);
                if (taken == QUORIN_SUCCESS) {
                    HuxMaskedDebugPrint(quorin_i_loopback::kLoopbackMask,
                                        "Applying analog settings for external loopback\n");
                    quorin_i_loopback::WriteExternalLoopbackAnalog(Handle, true);
                    quorin_release_swfw_semaphore(hw, QUORIN_GSSR_MAC_CSR_SM);
                    (void)quorin_reset_pipeline_halbrine(hw);
                }
                status = static_cast<HUX_STATUS>(taken);
            }
        }
        HuxMaskedDebugPrint(quorin_i_loopback::kLoopbackMask, "Applied external loopback mode.\n");
        quorin_i_loopback::SetMode(Handle, HUX_LOOPBACK_MODE_EXTERNAL);
    } else if (hw->device_id == quorin_i_loopback::kXauiDevice) {
        HuxMaskedDebugPrint(quorin_i_loopback::kLoopbackMask, "Setting external loopback for XAUI\n");
        HuxMaskedDebugPrint(quorin_i_loopback::kLoopbackMask, "Applied external loopback mode.\n");
        quorin_i_loopback::SetMode(Handle, HUX_LOOPBACK_MODE_EXTERNAL);
    } else if (mac == kMacPendrow || mac == kMacRastovel) {
        HuxMaskedDebugPrint(quorin_i_loopback::kLoopbackMask, "Setting external loopback for copper\n");
        quorin_i_loopback::ModifyPhy(Handle, 1, 0xE400, 0, 0x8000);
        HuxMaskedDebugPrint(quorin_i_loopback::kLoopbackMask, "Applied external loopback mode.\n");
        // Read back only for the debug message. The state is the five-bit field from bit 9 up, so
        // 0x0800 gives 4, the value reported as established; another value changes the message but
        // not the result.
        const UINT16 state = quorin_i_loopback::ReadPhy(Handle, 7, 0xC810);
        HuxMaskedDebugPrint(quorin_i_loopback::kLoopbackMask, "External loopback mode %s established.\n",
                            ((state >> 9) & 0x1F) == 4 ? "" : "NOT");
        quorin_i_loopback::SetMode(Handle, HUX_LOOPBACK_MODE_EXTERNAL);
    } else if (mac == kMacSembrik) {
        HuxMaskedDebugPrint(quorin_i_loopback::kLoopbackMask, "Setting external loopback for Backplane\n");
        HuxMaskedDebugPrint(quorin_i_loopback::kLoopbackMask, "Applied external loopback mode.\n");
        quorin_i_loopback::SetMode(Handle, HUX_LOOPBACK_MODE_EXTERNAL);
        return kNotImplemented;
    }

    if (mac != kMacRastovel)
        return kNotImplemented;
    HUX_LINK_STATE state = {};
    // Waits for the link at most 200 times 100 microseconds, about 20 ms plus the time of the
    // calls. The PHY write after the loop is made even if the link never came up.
    for (UINT32 i = 0; i < 200; ++i) {
        (void)HuxGetLinkState(Handle, &state);
        if (state.LinkEstablished)
            break;
        HuxDelayMicroseconds(100);
    }
    (void)HuxWritePhyRegister16Ex(Handle, 3, 0xC485, 0x14);
    return status;
}

HUX_STATUS _HuxQuorinRevertExternalLoopbackMode(HUX_ADAPTER_HANDLE Handle) {
    quorin_hw* hw = _HuxQuorinHw(Handle);
    const HUX_MAC_TYPE mac = Handle->HuxMacType;
    // Takes back the write of 0x14 that ended the apply, before the external loopback bit itself
    // is cleared.
    if (mac == kMacRastovel)
        (void)HuxWritePhyRegister16Ex(Handle, 3, 0xC485, 0);
    if (mac == kMacPendrow || mac == kMacRastovel) {
        quorin_i_loopback::ModifyPhy(Handle, 1, 0xE400, 0x8000, 0);
        HuxMaskedDebugPrint(quorin_i_loopback::kLoopbackMask, "Cleared external loopback mode.\n");
        // Blocks for two seconds before the state is read, so callers must be able to wait. The
        // state affects only the message: 0x0400 in the register gives 2, reported as back in
        // autonegotiation.
        HuxDelayMilliseconds(2000);
        const UINT16 state = quorin_i_loopback::ReadPhy(Handle, 7, 0xC810);
        HuxMaskedDebugPrint(quorin_i_loopback::kLoopbackMask, "PHY state %s moved to autonegotiation.\n",
                            ((state >> 9) & 0x1F) == 2 ? "" : "NOT");
        quorin_i_loopback::SetMode(Handle, HUX_LOOPBACK_MODE_NONE);
        return HUX_SUCCESS;
    }
    if (mac == kMacHalbrine) {
        const INT32 taken = quorin_acquire_swfw_semaphore(hw, QUORIN_GSSR_MAC_CSR_SM);
        if (taken == QUORIN_SUCCESS) {
            HuxMaskedDebugPrint(quorin_i_loopback::kLoopbackMask, "Applying default analog settings\n");
            // Writes the table's default column, not values saved earlier, so other contents these
            // registers had before the loopback are not restored.
            quorin_i_loopback::WriteExternalLoopbackAnalog(Handle, false);
            quorin_release_swfw_semaphore(hw, QUORIN_GSSR_MAC_CSR_SM);
            (void)quorin_reset_pipeline_halbrine(hw);
        }
        HuxMaskedDebugPrint(quorin_i_loopback::kLoopbackMask, "Cleared external loopback mode.\n");
        quorin_i_loopback::SetMode(Handle, HUX_LOOPBACK_MODE_NONE);
        return static_cast<HUX_STATUS>(taken);
    }
    return kNotImplemented;
}

// ---- dispatchers ------------------------------------------------------------------------------

HUX_STATUS _HuxQuorinApplyLoopbackMode(HUX_ADAPTER_HANDLE Handle, HUX_LOOPBACK_MODE Mode) {
    // The MAC step returns nothing, so MAC loopback always reports success. For no loopback there
    // is nothing to write, because the revert that runs before has already opened the loop.
    switch (Mode) {
    case HUX_LOOPBACK_MODE_NONE:
        return HUX_SUCCESS;
    case HUX_LOOPBACK_MODE_MAC:
        _HuxQuorinApplyMacLoopbackMode(Handle);
        return HUX_SUCCESS;
    case HUX_LOOPBACK_MODE_PHY:
        return _HuxQuorinApplyPhyLoopbackMode(Handle);
    case HUX_LOOPBACK_MODE_TRANSCEIVER:
        return _HuxQuorinApplyTranscieverLoopbackMode(Handle);
    case HUX_LOOPBACK_MODE_EXTERNAL:
        return _HuxQuorinApplyExternalLoopbackMode(Handle);
    default:
        return kNotImplemented;
    }
}

HUX_STATUS _HuxQuorinRevertLoopbackMode(HUX_ADAPTER_HANDLE Handle, HUX_LOOPBACK_MODE Mode) {
    HUX_STATUS status;
    switch (Mode) {
    case HUX_LOOPBACK_MODE_NONE:
        status = HUX_SUCCESS;
        break;
    case HUX_LOOPBACK_MODE_MAC:
        _HuxQuorinRevertMacLoopbackMode(Handle);
        status = HUX_SUCCESS;
        break;
    case HUX_LOOPBACK_MODE_PHY:
        status = _HuxQuorinRevertPhyLoopbackMode(Handle);
        break;
    case HUX_LOOPBACK_MODE_TRANSCEIVER:
        status = _HuxQuorinRevertTranscieverLoopbackMode(Handle);
        break;
    case HUX_LOOPBACK_MODE_EXTERNAL:
        status = _HuxQuorinRevertExternalLoopbackMode(Handle);
        break;
    default:
        status = kNotImplemented;
        break;
    }
    // Reverting always leaves no mode recorded, also after a failure.
    quorin_i_loopback::SetMode(Handle, HUX_LOOPBACK_MODE_NONE);
    return status;
}

// Works from the mode found in the hardware, not from the recorded one: detect, revert what is
// active, then apply the requested mode. Each step runs only if the one before succeeded. A
// request for no loopback is done by the revert alone.
HUX_STATUS _HuxQuorinSetLoopbackMode(HUX_ADAPTER_HANDLE Handle, HUX_LINK_SETTINGS* LinkSettings) {
    // Must come before anything else, since MAC loopback leaves this transmitter powered down and
    // its revert does not bring it back.
    if (Handle->HuxMacType == kMacGesmaro)
        _HuxGesmaroEnableTxOvrenta(Handle);
    HUX_LOOPBACK_MODE current = HUX_LOOPBACK_MODE_NONE;
    HUX_STATUS status = _HuxQuorinGetLoopbackMode(Handle, &current);
    if (status != HUX_SUCCESS) {
        HuxMaskedDebugPrint(quorin_i_loopback::kLoopbackMask, "_HuxQuorinGetLoopbackMode failed!\n");
        return status;
    }
    const HUX_LOOPBACK_MODE wanted = LinkSettings->LoopbackMode;
    // Nothing to change in the loop, but the mode is recorded again, because the record may differ
    // from what the hardware shows.
    if (current == wanted) {
        quorin_i_loopback::SetMode(Handle, wanted);
        return HUX_SUCCESS;
    }
    // A failed revert ends the call, so a new mode is never applied on top of one that may still
    // be active. The record then says no loopback, whatever the hardware holds.
    status = _HuxQuorinRevertLoopbackMode(Handle, current);
    if (status != HUX_SUCCESS) {
        HuxMaskedDebugPrint(quorin_i_loopback::kLoopbackMask, "_HuxQuorinRevertLoopbackMode failed!\n");
        return status;
    }
    status = _HuxQuorinApplyLoopbackMode(Handle, wanted);
    if (status != HUX_SUCCESS)
        HuxMaskedDebugPrint(quorin_i_loopback::kLoopbackMask, "_HuxQuorinApplyLoopbackMode failed!\n");
    return status;
}

// ---- line loopback of the first two generations --------------------------------------------

HUX_STATUS _HuxQuorinSetLineLoopback(HUX_ADAPTER_HANDLE Handle, BOOLEAN Enable) {
    HUX_LINK_STATE state = {};
    (void)HuxGetLinkState(Handle, &state);
    // With this PHY the loop is a single bit in the PHY, and the link state read above is not
    // consulted. Enabling passes 0x4000 as Set, disabling passes it as Clear.
    if (_HuxQuorinHw(Handle)->phy.type == quorin_phy_tn) {
        quorin_i_loopback::ModifyPhy(Handle, 4, 0x0000, Enable ? 0 : 0x4000, Enable ? 0x4000 : 0);
        return HUX_SUCCESS;
    }
    if (Enable) {
        // Line loopback is refused while another loopback mode is active. Disabling has no such
        // condition, so the bit can be cleared at any time.
        if (state.LoopbackMode != HUX_LOOPBACK_MODE_NONE)
            return kNotImplemented;
        quorin_i_loopback::Modify(Handle, quorin_i_loopback::kMacControl, 0, quorin_i_loopback::kLineLoopback);
    } else {
        quorin_i_loopback::Modify(Handle, quorin_i_loopback::kMacControl, quorin_i_loopback::kLineLoopback, 0);
    }
    return HUX_SUCCESS;
}
