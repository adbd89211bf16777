// The gigabit module's loopback modes: MAC, PHY (ombrel_phy_loopback.cpp),
// transceiver (SerDes), external and mPHY loopback, taking a loopback out
// again, the mode in force as the hardware tells it, the line loopback of
// some outside PHYs, and the mPHY register writes and scripts of the
// SoC type. The sequences, their values and waits are the hardware's.
#include <initializer_list>
#include <utility>

#include "ombrel_i.h"
#include "tarsk_api.h"
#include "tarsk_phy.h"

namespace ombrel_loopback {

// Offsets for the Read and Write helpers below. Some scripts write a register whole and others
// read it, change bits and write it back, so check each use before treating one as interchangeable
// with another.
constexpr UINT32 kCtrl = 0x0000;
constexpr UINT32 kStatus = 0x0008;
constexpr UINT32 kCtrlExt = 0x0018;
constexpr UINT32 kMdiControl = 0x0020;
constexpr UINT32 kSerdesControl = 0x0024;
constexpr UINT32 kInterconnect = 0x0034;
constexpr UINT32 kRegister178 = 0x0178;
constexpr UINT32 kPcsConfig = 0x4200;
constexpr UINT32 kPcsLinkControl = 0x4208;
constexpr UINT32 kPcsLinkStatus = 0x420C;
// Bits 9:8 of kCtrl. The sequences here put 00 in it for 10 Mb/s (0x1841), 01 for 100 Mb/s
// (0x1941) and 10 for 1 Gb/s (0x1A41), so the old field has to be cleared before a new value is
// ORed in.
constexpr UINT32 kSpeedMask = 0x300;
// Bits 7:6 of the receive control register. The mode query reads 01 (0x40) as MAC loopback and 11
// (0xC0) as transceiver loopback.
constexpr UINT32 kLoopbackField = 0xC0;
// The chipset interconnect's register 3 and its loopback field (01 or 11:
// the MAC loops frames back, 10: the PHY does).
constexpr UINT32 kInterconnectLoopbackRegister = 3;
constexpr UINT16 kInterconnectLoopbackField = 0x3000;
constexpr UINT32 kDebugLoopback = OMBREL_DEBUG_LINK_RESET;
constexpr UINT32 kDebugExternal = 0x101000;

// The type is compared as a plain number throughout, often by range (below 68, above 59), so a new
// type number falls into whichever ranges contain it.
UINT32 MacType(const HUX_ADAPTER_STRUCTURE* Adapter) { return _HuxOmbrelMacType(Adapter); }
// Decides where the loopback state lives: these functions keep it in interconnect register 3, the
// others in the loopback field of the receive control register. Setting, clearing and querying a
// mode must agree on this test.
bool ChipsetLan(const HUX_ADAPTER_STRUCTURE* Adapter) { return _HuxOmbrelMacIn(Adapter, 50, 57); }

UINT32 Read(HUX_ADAPTER_STRUCTURE* Adapter, UINT32 Offset) { return _HuxReadMacReg(Adapter, Offset); }
void Write(HUX_ADAPTER_STRUCTURE* Adapter, UINT32 Offset, UINT32 Value) {
    (void)HuxWriteMacRegister32(Adapter, Offset, Value);
}
UINT16 PhyRead(HUX_ADAPTER_STRUCTURE* Adapter, UINT32 Reg) {
    // Starts at 0, so a read that fails without storing a value shows no bits set; the status
    // itself is not passed on to the caller.
    UINT16 value = 0;
    (void)HuxReadPhyRegister16(Adapter, Reg, &value);
    return value;
}
void PhyWrite(HUX_ADAPTER_STRUCTURE* Adapter, UINT32 Reg, UINT16 Value) {
    (void)HuxWritePhyRegister16(Adapter, Reg, Value);
}
UINT16 PhyReadPage(HUX_ADAPTER_STRUCTURE* Adapter, UINT32 Page, UINT32 Reg) {
    UINT16 value = 0;
    (void)HuxReadPhyRegister16Ex(Adapter, Page, Reg, &value);
    return value;
}
void PhyWritePage(HUX_ADAPTER_STRUCTURE* Adapter, UINT32 Page, UINT32 Reg, UINT16 Value) {
    (void)HuxWritePhyRegister16Ex(Adapter, Page, Reg, Value);
}
// Read, OR, write back: the other bits of the paged register keep their values. PhyClearPage is
// the counterpart used to take the same bits out again.
void PhySetPage(HUX_ADAPTER_STRUCTURE* Adapter, UINT32 Page, UINT32 Reg, UINT16 Bits) {
    PhyWritePage(Adapter, Page, Reg, static_cast<UINT16>(PhyReadPage(Adapter, Page, Reg) | Bits));
}
void PhyClearPage(HUX_ADAPTER_STRUCTURE* Adapter, UINT32 Page, UINT32 Reg, UINT16 Bits) {
    PhyWritePage(Adapter, Page, Reg, static_cast<UINT16>(PhyReadPage(Adapter, Page, Reg) & ~Bits));
}

// These PHY identifiers carry their external loopback bit in page 6 register 18 (0x0008).
// Identifier 0x01410C90 is tested separately by the callers because its bit is in page 6 register
// 16 (0x0020).
bool IsM88Id(UINT32 Id) { return Id == 0x01410DC0 || Id == 0x01410DD0 || Id == 0x01410DF0 || Id == 0x01410EA0; }

// The requested speed of a loopback in megabits.
UINT16 RequestedSpeed(const HUX_LINK_SETTINGS* Settings) {
    if (Settings->ForcedSpeedDuplex == HUX_SPEED_10_FULL)
        return 10;
    if (Settings->ForcedSpeedDuplex == HUX_SPEED_100_FULL)
        return 100;
    // Every other setting counts as gigabit, including the 0x8000 value that the external loopback
    // treats as its 'max' speed.
    return 1000;
}

// A link reset with fresh settings advertising one speed and waiting for
// autonegotiation.
void ResetLinkAdvertising(HUX_ADAPTER_STRUCTURE* Adapter, HUX_SPEED_DUPLEX Speed) {
    // A local, zeroed structure, so the caller's own settings are neither used nor changed, and no
    // loopback request travels along with the reset.
    HUX_LINK_SETTINGS settings{};
    settings.Size = sizeof(HUX_LINK_SETTINGS);
    settings.AutoNegEnabled = TRUE;
    settings.AutoNegAdvertisedSpeedDuplex = Speed;
    settings.WaitForAutoNegToComplete = TRUE;
    (void)HuxResetLink(Adapter, &settings, nullptr);
}

// The debug mask 0x4 merged in while a series of lines goes out.
class MaskGuard {
  public:
    // A push that returns 0 is remembered together with its index, and the destructor pops exactly
    // that entry. When the push fails nothing is popped.
    explicit MaskGuard(UINT32 Required) : required_(Required) {
        pushed_ = HuxDebugPrintCheckAndPushMask(Required, 0x4, &index_, TRUE) == 0;
    }
    ~MaskGuard() {
        if (pushed_)
            (void)HuxDebugPrintCheckAndPopMask(required_, index_);
    }
    // A copy would pop the same mask entry a second time from its own destructor, so copying is
    // ruled out.
    MaskGuard(const MaskGuard&) = delete;
    MaskGuard& operator=(const MaskGuard&) = delete;

  private:
    UINT32 required_;
    UINT32 index_ = 0;
    bool pushed_ = false;
};

// The external loopback sequences at 10 and 100 Mb/s.
bool ExternalAtLowSpeed(HUX_ADAPTER_STRUCTURE* Adapter, bool Hundred) {
    struct tarsk_hw* hw = _HuxOmbrelHw(Adapter);
    // These two PHY types reach the low speed by negotiating with a single advertised speed; the
    // others are forced through register 0 further down. Both routes return true.
    if (hw->phy.type == tarsk_phy_bentrovy || hw->phy.type == tarsk_phy_abrosk) {
        HuxMaskedDebugPrint(kDebugExternal, Hundred ? "Using AutoNeg with only 100M FULL for external loopback\n"
                                                    : "Using AutoNeg with only 10M FULL for external loopback\n");
        ResetLinkAdvertising(Adapter, Hundred ? HUX_SPEED_100_FULL : HUX_SPEED_10_FULL);
        PhyWritePage(Adapter, 776, 18, 0x0101);
        HuxDelayMilliseconds(500);
        return true;
    }
    // Register 0 is the standard MII control register: 0xA100 is reset (bit 15), 100 Mb/s (bit 13)
    // and full duplex (bit 8), and 0x8100 is the same without the 100 Mb/s bit. The second write
    // repeats the value without the reset bit, after 10 ms.
    PhyWrite(Adapter, 0, Hundred ? 0xA100 : 0x8100);
    HuxDelayMilliseconds(10);
    PhyWrite(Adapter, 0, Hundred ? 0x2100 : 0x0100);
    HuxDelayMilliseconds(10);
    // The MAC has to be given the same speed as the PHY. Coming from gigabit with the register at
    // 0x0240, clearing the field leaves 0x0040 and the result for 100 Mb/s is 0x1941; without the
    // clearing bit 9 would stay and the field would read 11.
    Write(Adapter, kCtrl, (Read(Adapter, kCtrl) & ~kSpeedMask) | (Hundred ? 0x1941u : 0x1841u));
    return true;
}

// The chipset LAN functions loop frames inside the MAC while interconnect
// register 3 bits 13:12 ask for it (the MAC loopback's script sets them;
// the receive control's loopback field is not theirs): clearing the field
// ends the loopback, which else outlives the mode. When the MAC loopback
// was the mode in force, the jumbo-frame workaround it switched off (types
// 54, 55 and 57) is switched on again, as the adapter reset leaves it.
void UndoChipsetMacLoopback(HUX_ADAPTER_STRUCTURE* Adapter, bool MacLooped) {
    struct tarsk_hw* hw = &_HuxOmbrelInterface(Adapter)->Shared;
    // The register is written only if the read succeeded and the field is not zero already. After
    // the MAC loopback script it holds 0x1000 in this field, and the write brings that to 0 while
    // leaving the other bits alone.
    UINT16 control = 0;
    if (tarsk_read_zolfen_reg(hw, kInterconnectLoopbackRegister, &control) == 0 &&
        (control & kInterconnectLoopbackField) != 0)
        (void)tarsk_write_zolfen_reg(hw, kInterconnectLoopbackRegister,
                                     static_cast<UINT16>(control & ~kInterconnectLoopbackField));
    const UINT32 mac_type = MacType(Adapter);
    // MacLooped comes from the caller because the recorded mode has already been reset to none by
    // the time this runs.
    if (MacLooped && (mac_type == 54 || mac_type == 55 || mac_type == 57))
        (void)HuxConfigureJumboFrames(Adapter, TRUE);
}

// The SerDes loopback switch itself.
void EnableSerdesLoopback(HUX_ADAPTER_STRUCTURE* Adapter) {
    // 0x410 differs from the 0x400 that clearing the loopback writes in bit 4 alone. The wait
    // follows the write so that callers return with the switch settled for 10 ms.
    Write(Adapter, kSerdesControl, 0x00000410);
    HuxDelayMilliseconds(10);
}

} // namespace ombrel_loopback

// ---- set and clear --------------------------------------------------------------------------------

BOOLEAN _HuxOmbrelSetLoopbackMode(HUX_ADAPTER_STRUCTURE* Adapter, HUX_LINK_SETTINGS* Settings) {
    // Entry point for each mode change: it dispatches on the requested mode and keeps
    // module->LoopbackMode as the software record. _HuxOmbrelGetLoopbackMode falls back on that
    // record when the registers show no loopback, so a path that changes the hardware has to keep
    // it up to date.
    HUX_TARSK_INTERFACE* module = _HuxOmbrelInterface(Adapter);
    struct tarsk_hw* hw = &module->Shared;
    const UINT32 mac_type = ombrel_loopback::MacType(Adapter);
    const bool copper = HuxGetMediaType(Adapter) == HUX_MEDIA_TYPE_COPPER;
    // Lives until the function returns, so it also covers the messages of the sequences called
    // from here.
    ombrel_loopback::MaskGuard guard(ombrel_loopback::kDebugLoopback);
    // Taken as a copy because some cases below rewrite Settings->LoopbackMode.
    const HUX_LOOPBACK_MODE mode = Settings->LoopbackMode;
    // Type 67 gets its mPHY script before a mode is set. The mPHY mode programs the mPHY itself,
    // and the none case runs the script at its end, after the loopback has been taken out.
    if (mac_type == 67 && mode != HUX_LOOPBACK_MODE_MPHY && mode != HUX_LOOPBACK_MODE_NONE)
        (void)_HuxOmbrelSetMphyGbeMode(Adapter);
    switch (mode) {
    case HUX_LOOPBACK_MODE_NONE: {
        HuxMaskedDebugPrint(ombrel_loopback::kDebugLoopback, "Ensuring loopback mode is not set.\n");
        // Must be read before the next line overwrites the record; UndoChipsetMacLoopback needs to
        // know whether the MAC loopback was in force.
        const bool mac_looped = module->LoopbackMode == HUX_LOOPBACK_MODE_MAC;
        module->LoopbackMode = HUX_LOOPBACK_MODE_NONE;
        ombrel_loopback::Write(Adapter, OMBREL_REG_RCTL,
                               ombrel_loopback::Read(Adapter, OMBREL_REG_RCTL) & ~ombrel_loopback::kLoopbackField);
        if (ombrel_loopback::ChipsetLan(Adapter))
            ombrel_loopback::UndoChipsetMacLoopback(Adapter, mac_looped);
        if (!copper) {
            // Takes back the 0x410 that the SerDes scripts of types 20, 60, 62 and 64 upwards
            // leave in this register.
            if (mac_type == 20 || mac_type > 59)
                ombrel_loopback::Write(Adapter, ombrel_loopback::kSerdesControl, 0x00000400);
            // The saved extended control exists only after a transmit and
            // receive initialisation.
            if (mac_type == 40 && Adapter->DeviceSpecific != nullptr) {
                // The first word of DeviceSpecific is the saved extended control. Writing it back
                // restores bits 22 and 23, which the MAC loopback clears on type 40 without
                // copper.
                const UINT32 saved = static_cast<const UINT32*>(Adapter->DeviceSpecific)[0];
                HuxMaskedDebugPrint(ombrel_loopback::kDebugLoopback, "Writing 0x%08x to CTRL_EXT\n", saved);
                ombrel_loopback::Write(Adapter, ombrel_loopback::kCtrlExt, saved);
            }
        } else {
            // Clears the PHY bit that the gigabit external loopback sets, at the same place for
            // the same identifier. The two if chains must be kept in step.
            if (hw->phy.id == 0x01410C90)
                ombrel_loopback::PhyClearPage(Adapter, 6, 16, 0x0020);
            else if (ombrel_loopback::IsM88Id(hw->phy.id))
                ombrel_loopback::PhyClearPage(Adapter, 6, 18, 0x0008);
            const UINT16 control = ombrel_loopback::PhyRead(Adapter, 0);
            // Bit 14 of the MII control register is the PHY's loopback bit. The PHY is reset only
            // when that bit was found set, so clearing a mode that did not use it avoids the
            // reset.
            if (control & 0x4000) {
                ombrel_loopback::PhyWrite(Adapter, 0, static_cast<UINT16>(control & ~0x4000));
                HuxMaskedDebugPrint(ombrel_loopback::kDebugLoopback, "Resetting PHY via shared code\n");
                (void)tarsk_phy_hw_reset(hw);
            }
        }
        if (mac_type == 67)
            (void)_HuxOmbrelSetMphyGbeMode(Adapter);
        return TRUE;
    }
    case HUX_LOOPBACK_MODE_MAC:
        HuxMaskedDebugPrint(ombrel_loopback::kDebugLoopback, "Setting MAC loopback mode.\n");
        return _HuxOmbrelSetMacLoopback(Adapter);
    case HUX_LOOPBACK_MODE_PHY: {
        // On an FPGA, except device 0xF0FD, the PHY loopback is replaced by an external one at 100
        // Mb/s for device 0xF0E2 and 10 Mb/s for the rest. The caller's Settings are rewritten to
        // match, so the caller finds the external mode in them afterwards.
        if (hw->mac.is_fpga == 1 && Adapter->VendorInfo.Device != 0xF0FD) {
            Settings->ForcedSpeedDuplex = Adapter->VendorInfo.Device == 0xF0E2 ? HUX_SPEED_100_FULL : HUX_SPEED_10_FULL;
            Settings->AutoNegEnabled = FALSE;
            Settings->LoopbackMode = HUX_LOOPBACK_MODE_EXTERNAL;
            return _HuxOmbrelSetExternalLoopback(Adapter, Settings);
        }
        const UINT16 speed = ombrel_loopback::RequestedSpeed(Settings);
        HuxMaskedDebugPrint(ombrel_loopback::kDebugLoopback, speed == 10    ? "Setting PHY loopback mode at 10mbit.\n"
                                                             : speed == 100 ? "Setting PHY loopback mode at 100mbit.\n"
                                                                            : "Setting PHY loopback mode at 1gb.\n");
        return _HuxOmbrelSetPhyLoopback(Adapter, speed);
    }
    case HUX_LOOPBACK_MODE_TRANSCEIVER:
        HuxMaskedDebugPrint(ombrel_loopback::kDebugLoopback, "Setting transceiver loopback mode.\n");
        // Types 6 to 8 use the PHY loopback in place of a transceiver one. The call goes back into
        // this function with the mode changed in the caller's Settings, and the PHY case does not
        // call back again, so the nesting ends there.
        if (mac_type >= 6 && mac_type <= 8) {
            Settings->LoopbackMode = HUX_LOOPBACK_MODE_PHY;
            return _HuxOmbrelSetLoopbackMode(Adapter, Settings);
        }
        if (!copper)
            return _HuxOmbrelSetSerdesLoopback(Adapter);
        // Copper media has no transceiver loopback here; the request fails and the recorded mode
        // stays as it was.
        return FALSE;
    case HUX_LOOPBACK_MODE_EXTERNAL:
        return _HuxOmbrelSetExternalLoopback(Adapter, Settings);
    case HUX_LOOPBACK_MODE_MPHY: {
        HuxMaskedDebugPrint(ombrel_loopback::kDebugLoopback, "Setting mPHY loopback mode.\n");
        // Gives the MAC the gigabit speed field (10) before the mPHY is switched, and the link
        // control write below clears bit 16 and sets the bits of 0x39.
        ombrel_loopback::Write(Adapter, ombrel_loopback::kCtrl,
                               (ombrel_loopback::Read(Adapter, ombrel_loopback::kCtrl) & ~ombrel_loopback::kSpeedMask) |
                                   0x1A41u);
        ombrel_loopback::Write(Adapter, ombrel_loopback::kPcsLinkControl,
                               (ombrel_loopback::Read(Adapter, ombrel_loopback::kPcsLinkControl) & ~(1u << 16)) |
                                   0x39u);
        // The mode is recorded as mPHY only when the whole mPHY sequence succeeded; on failure the
        // record says none.
        if (HuxSetMphyLoopbackInJubrentMode(Adapter) != 0) {
            module->LoopbackMode = HUX_LOOPBACK_MODE_NONE;
            return FALSE;
        }
        module->LoopbackMode = HUX_LOOPBACK_MODE_MPHY;
        return TRUE;
    }
    default:
        // An unknown mode is also reset in the caller's Settings, so that a later use of the same
        // structure does not ask for it again.
        HuxMaskedDebugPrint(ombrel_loopback::kDebugLoopback,
                            "Invalid Loopback Mode %x specified - not setting loopback.\n",
                            static_cast<unsigned>(mode));
        module->LoopbackMode = HUX_LOOPBACK_MODE_NONE;
        Settings->LoopbackMode = HUX_LOOPBACK_MODE_NONE;
        return FALSE;
    }
}

// Loops frames inside the MAC. The chipset functions are switched by an interconnect script, the
// others by the loopback field of the receive control; for both, kCtrl is gathered in one variable
// and written once. It returns TRUE on every path, since the statuses of the single writes are not
// examined.
BOOLEAN _HuxOmbrelSetMacLoopback(HUX_ADAPTER_STRUCTURE* Adapter) {
    HUX_TARSK_INTERFACE* module = _HuxOmbrelInterface(Adapter);
    struct tarsk_hw* hw = &module->Shared;
    const UINT32 mac_type = ombrel_loopback::MacType(Adapter);
    const bool copper = HuxGetMediaType(Adapter) == HUX_MEDIA_TYPE_COPPER;
    HuxMaskedDebugPrint(ombrel_loopback::kDebugLoopback, "_HuxOmbrelSetMacLoopback\n");
    // The workaround is switched off for as long as the MAC loops; UndoChipsetMacLoopback switches
    // it on for the same three types, so the two lists belong together.
    if (mac_type == 54 || mac_type == 55 || mac_type == 57)
        (void)HuxConfigureJumboFrames(Adapter, FALSE);
    if (ombrel_loopback::ChipsetLan(Adapter)) {
        ombrel_loopback::MaskGuard guard(ombrel_loopback::kDebugLoopback);
        // The 0x1000 written to register 3 puts 01 in bits 13:12, which is what the mode query
        // recognises as MAC loopback and what the undo step clears.
        HuxMaskedDebugPrint(ombrel_loopback::kDebugLoopback, "Starting Wastrick loopback script.\n");
        (void)tarsk_write_zolfen_reg(hw, 2, 0x05CC);
        (void)tarsk_write_zolfen_reg(hw, 3, 0x1000);
        if (hw->mac.is_fpga == 1) {
            (void)tarsk_write_zolfen_reg(hw, 0x1F, 0x2110);
            (void)tarsk_write_zolfen_reg(hw, 0x1F, 0x2190);
        } else {
            (void)tarsk_write_zolfen_reg(hw, 0x1F, 0x2590);
        }
        HuxMaskedDebugPrint(ombrel_loopback::kDebugLoopback, "Ending Wastrick loopback script.\n");
        // The script gets half a second to take effect before kCtrl is read and changed.
        HuxDelayMilliseconds(500);
    }
    UINT32 ctrl = ombrel_loopback::Read(Adapter, ombrel_loopback::kCtrl);
    if (copper) {
        (void)ombrel_loopback::PhyRead(Adapter, 1);
        // The link bit of the standard MII status register latches low, so the first read may
        // report an earlier link loss. The first result is dropped and the second shows the
        // present state.
        const UINT16 status = ombrel_loopback::PhyRead(Adapter, 1);
        if ((status & 0x0004) == 0 && !ombrel_loopback::ChipsetLan(Adapter)) {
            HuxMaskedDebugPrint(ombrel_loopback::kDebugLoopback, "Setting I_LOS because link is down.\n");
            // Collected in ctrl and not written yet; the single write further down sets it
            // together with speed and duplex.
            ctrl |= 0x80;
        }
    } else if (mac_type == 40) {
        // Bits 22 and 23 stay cleared for as long as the loopback lasts; the none case restores
        // the saved register value.
        HuxMaskedDebugPrint(ombrel_loopback::kDebugLoopback,
                            "GLORM2 Fiber/SerDes MAC Loopback - clearing bits 22 & 23 of EXT CTRL\n");
        ombrel_loopback::Write(Adapter, ombrel_loopback::kCtrlExt,
                               ombrel_loopback::Read(Adapter, ombrel_loopback::kCtrlExt) & ~(3u << 22));
    }
    if (!ombrel_loopback::ChipsetLan(Adapter))
        ctrl &= ~ombrel_loopback::kSpeedMask;
    // The jorvin PHY type gets the 100 Mb/s speed field (01), the others the gigabit one (10).
    ctrl |= hw->phy.type == tarsk_phy_jorvin ? 0x1941u : 0x1A41u;
    if (hw->mac.is_fpga && hw->mac.type == tarsk_pavu) {
        HuxMaskedDebugPrint(ombrel_loopback::kDebugLoopback, "FPGA detected, using 10mb speed\n");
        // Has to come after the OR above: 0x1A41 with bits 9:8 cleared is 0x1841, the 10 Mb/s
        // value. Done earlier, the OR would put the gigabit bit back.
        ctrl &= ~ombrel_loopback::kSpeedMask;
    }
    ombrel_loopback::Write(Adapter, ombrel_loopback::kCtrl, ctrl);
    // Puts 01 in the loopback field, the value the mode query reports as MAC loopback. The chipset
    // functions were already switched by their script.
    if (!ombrel_loopback::ChipsetLan(Adapter))
        ombrel_loopback::Write(Adapter, OMBREL_REG_RCTL, ombrel_loopback::Read(Adapter, OMBREL_REG_RCTL) | 0x40u);
    if (!copper && mac_type == 40) {
        HuxMaskedDebugPrint(ombrel_loopback::kDebugLoopback, "Writing 0x1F0582 to NEBBO CTRL\n");
        ombrel_loopback::Write(Adapter, ombrel_loopback::kInterconnect, 0x001F0582);
    }
    if (mac_type == 31) {
        // The second write repeats the first with the reset bit (bit 15) added, so the PHY is
        // reset with its control value in place.
        ombrel_loopback::PhyWrite(Adapter, 0, 0x2140);
        ombrel_loopback::PhyWrite(Adapter, 0, 0xA140);
    } else if (mac_type == 62) {
        // Clears bit 12, autonegotiation enable in the MII control register, and leaves the PHY's
        // other control bits as they are.
        ombrel_loopback::PhyWrite(Adapter, 0, static_cast<UINT16>(ombrel_loopback::PhyRead(Adapter, 0) & ~0x1000));
    }
    HuxMaskedDebugPrint(ombrel_loopback::kDebugLoopback, "MAC Loop Back Set\n");
    // The record also serves the jorvin PHY on the chipset functions, where the mode query returns
    // it without reading the interconnect.
    module->LoopbackMode = HUX_LOOPBACK_MODE_MAC;
    return TRUE;
}

// Gigabit external loopback for the hestrel_2 PHY type, as a fixed list of writes. No status comes
// back; the caller takes the sequence as done and records the mode.
void _HuxOmbrelEnableFostrumExternalLoopback1000(HUX_ADAPTER_HANDLE Handle) {
    ombrel_loopback::PhyWrite(Handle, 0, 0x0140);
    HuxDelayMilliseconds(10);
    ombrel_loopback::PhyWrite(Handle, 9, 0x1A00);
    ombrel_loopback::PhyWrite(Handle, 18, 0x0C10);
    // Same value as before with bit 12 added. It is a separate write, so the PHY sees the bit go
    // from 0 to 1.
    ombrel_loopback::PhyWrite(Handle, 18, 0x1C10);
    ombrel_loopback::PhyWrite(Handle, 0x1F35, 0x0065);
    ombrel_loopback::PhyWrite(Handle, 0x1837, 0x3F7C);
    ombrel_loopback::PhyWrite(Handle, 0x1437, 0x3FDC);
    ombrel_loopback::PhyWrite(Handle, 0x1237, 0x3F7C);
    ombrel_loopback::PhyWrite(Handle, 0x1137, 0x3FDC);
    HuxDelayMilliseconds(50);
}

// Gigabit external loopback for the hestrel PHY type. Unlike the hestrel_2 sequence it first
// writes three MAC registers whole, so earlier contents such as the speed field and filter bits
// are lost and not merged.
void _HuxOmbrelEnableTobriskExternalLoopback1000(HUX_ADAPTER_HANDLE Handle) {
    ombrel_loopback::Write(Handle, ombrel_loopback::kCtrl, 0x00000040);
    // Bits 7:6 of 0x803E are 00, so the receive control shows no loopback; the mode query then
    // depends on the recorded mode to report the external loopback.
    ombrel_loopback::Write(Handle, OMBREL_REG_RCTL, 0x0000803E);
    ombrel_loopback::Write(Handle, ombrel_loopback::kCtrlExt, 0x00000DD0);
    ombrel_loopback::PhyWrite(Handle, 0, 0x0140);
    HuxDelayMilliseconds(10);
    ombrel_loopback::PhyWrite(Handle, 9, 0x1A00);
    ombrel_loopback::PhyWrite(Handle, 18, 0x0C10);
    ombrel_loopback::PhyWrite(Handle, 18, 0x1C10);
    ombrel_loopback::PhyWrite(Handle, 0x1F37, 0x0076);
    // Register 0x1F33 is raised to 1 and dropped to 0 again at once; the 50 ms wait comes after
    // the pair.
    ombrel_loopback::PhyWrite(Handle, 0x1F33, 1);
    ombrel_loopback::PhyWrite(Handle, 0x1F33, 0);
    HuxDelayMilliseconds(50);
}

// Picks a sequence by speed first and, at gigabit or 'max', by PHY type, device or MAC type.
// Sequences set done, and only then is the external mode recorded. The frames are looped outside
// the PHY, so the registers carry no loopback field for it.
BOOLEAN _HuxOmbrelSetExternalLoopback(HUX_ADAPTER_STRUCTURE* Adapter, HUX_LINK_SETTINGS* Settings) {
    HUX_TARSK_INTERFACE* module = _HuxOmbrelInterface(Adapter);
    struct tarsk_hw* hw = &module->Shared;
    const UINT32 mac_type = ombrel_loopback::MacType(Adapter);
    const enum tarsk_phy_type phy = hw->phy.type;
    bool done = false;
    const HUX_SPEED_DUPLEX speed = Settings->ForcedSpeedDuplex;
    if (speed == HUX_SPEED_10_FULL) {
        done = ombrel_loopback::ExternalAtLowSpeed(Adapter, false);
    } else if (speed == HUX_SPEED_100_FULL) {
        done = ombrel_loopback::ExternalAtLowSpeed(Adapter, true);
    } else if (speed == HUX_SPEED_1000_FULL || speed == 0x8000) {
        // The first match wins, so the order counts: device 0x1510 is tested ahead of most PHY
        // types, and the tests on MAC types 31 and 30 are reached only when no earlier PHY type
        // matched.
        if (phy == tarsk_phy_hestrel) {
            _HuxOmbrelEnableTobriskExternalLoopback1000(Adapter);
            done = true;
        } else if (phy == tarsk_phy_hestrel_2) {
            _HuxOmbrelEnableFostrumExternalLoopback1000(Adapter);
            done = true;
        } else if (Adapter->VendorInfo.Device == 0x1510) {
            HuxMaskedDebugPrint(ombrel_loopback::kDebugExternal, "Setting up 1gb external loopback\n");
            ombrel_loopback::ResetLinkAdvertising(Adapter, HUX_SPEED_1000_FULL);
            HuxDelayMilliseconds(1000);
            done = true;
        } else if (phy == tarsk_phy_m88 || phy == tarsk_phy_abrosk || phy == tarsk_phy_culvesh ||
                   phy == tarsk_phy_lustrom || phy == tarsk_phy_dravenic || phy == tarsk_phy_jornak) {
            if (mac_type < 68) {
                // Below type 68 the link is reset first and the PHY bits are set afterwards; from
                // type 68 on the PHY is prepared first and the link reset comes last.
                ombrel_loopback::ResetLinkAdvertising(Adapter, HUX_SPEED_1000_FULL);
                if (hw->phy.id == 0x01410C90)
                    ombrel_loopback::PhySetPage(Adapter, 6, 16, 0x0020);
                else if (ombrel_loopback::IsM88Id(hw->phy.id))
                    ombrel_loopback::PhySetPage(Adapter, 6, 18, 0x0008);
                ombrel_loopback::PhySetPage(Adapter, 0, 19, 0x0080);
            } else {
                ombrel_loopback::PhyWritePage(Adapter, 6, 18, 0x0008);
                ombrel_loopback::Write(Adapter, ombrel_loopback::kCtrlExt,
                                       ombrel_loopback::Read(Adapter, ombrel_loopback::kCtrlExt) & ~(3u << 22));
                // Loopback off, autonegotiation and full duplex on, then restart and reset are
                // added one write at a time. If register 0 reads 0x1140, the three writes are
                // 0x1140, 0x1340 and 0x9340. The value is carried in the variable and not read
                // back between them.
                UINT16 control = static_cast<UINT16>((ombrel_loopback::PhyRead(Adapter, 0) & ~0x4000) | 0x1100);
                ombrel_loopback::PhyWrite(Adapter, 0, control);
                control |= 0x0200;
                ombrel_loopback::PhyWrite(Adapter, 0, control);
                control |= 0x8000;
                ombrel_loopback::PhyWrite(Adapter, 0, control);
                ombrel_loopback::ResetLinkAdvertising(Adapter, HUX_SPEED_1000_FULL);
            }
            HuxDelayMilliseconds(100);
            done = true;
        } else if (phy == tarsk_phy_bentrovy) {
            ombrel_loopback::Write(
                Adapter, ombrel_loopback::kCtrl,
                (ombrel_loopback::Read(Adapter, ombrel_loopback::kCtrl) & ~ombrel_loopback::kSpeedMask) | 0x1A41u);
            HuxDelayMilliseconds(100);
            ombrel_loopback::PhySetPage(Adapter, 0, 11, 0x8000);
            ombrel_loopback::PhySetPage(Adapter, 0, 17, 0x0001);
            // These go straight to the MDI control register and not through PhyWrite. Completion
            // is not polled; the 100 ms after each write spaces them, and their order must stay.
            for (UINT32 value : {0x045D000Bu, 0x045E3C00u, 0x045D0011u, 0x045E7553u}) {
                ombrel_loopback::Write(Adapter, ombrel_loopback::kMdiControl, value);
                HuxDelayMilliseconds(100);
            }
            // Resets the PHY (bit 15) at gigabit full duplex. The paged writes come after it,
            // since a reset could drop what they set.
            ombrel_loopback::PhyWrite(Adapter, 0, 0x8140);
            HuxDelayMilliseconds(100);
            ombrel_loopback::PhyWritePage(Adapter, 769, 16, 0x21C0);
            ombrel_loopback::PhyWritePage(Adapter, 776, 16, 0x0440);
            ombrel_loopback::PhyWritePage(Adapter, 776, 18, 0x0101);
            HuxDelayMilliseconds(500);
            // The same value as at the start of this sequence, written again once the PHY has been
            // reset and set up.
            ombrel_loopback::Write(
                Adapter, ombrel_loopback::kCtrl,
                (ombrel_loopback::Read(Adapter, ombrel_loopback::kCtrl) & ~ombrel_loopback::kSpeedMask) | 0x1A41u);
            HuxDelayMilliseconds(100);
            done = true;
        } else if (phy == tarsk_phy_ggsovrant || phy == tarsk_phy_kovrant || mac_type == 31) {
            HuxMaskedDebugPrint(ombrel_loopback::kDebugExternal, "Setting up UBRENNA 1gb external loopback\n");
            // Here the bit is set before the link reset, so the renegotiated link comes up with it
            // in place.
            ombrel_loopback::PhySetPage(Adapter, 6, 16, 0x0020);
            ombrel_loopback::ResetLinkAdvertising(Adapter, HUX_SPEED_1000_FULL);
            HuxDelayMilliseconds(1000);
            done = true;
        } else if (phy == tarsk_phy_hestrel_3) {
            ombrel_loopback::PhyWrite(Adapter, 0, 0x0140);
            ombrel_loopback::PhyWrite(Adapter, 9, 0x1B00);
            ombrel_loopback::PhyWrite(Adapter, 18, 0x1610);
            ombrel_loopback::PhyWrite(Adapter, 0x1F37, 0x3F1C);
            done = true;
        } else if (mac_type == 30) {
            HuxMaskedDebugPrint(ombrel_loopback::kDebugExternal, "Setting up Morvent external loopback at 1gb\n");
            ombrel_loopback::PhyWrite(Adapter, 18, 0);
            ombrel_loopback::PhyWrite(Adapter, 9, 0x1B00);
            ombrel_loopback::PhyWrite(Adapter, 0, static_cast<UINT16>(ombrel_loopback::PhyRead(Adapter, 0) | 0x8000));
            for (const auto& [reg, bits] : {std::pair<UINT16, UINT16>{7, 0x08}, {16, 0x02}, {18, 0x01}}) {
                // Register 29 selects and register 30 carries the data, so 29 must be written
                // before 30 is read. In the first pass 7 goes to register 29 and bit 0x08 is added
                // to what register 30 then holds.
                ombrel_loopback::PhyWrite(Adapter, 29, reg);
                ombrel_loopback::PhyWrite(Adapter, 30,
                                          static_cast<UINT16>(ombrel_loopback::PhyRead(Adapter, 30) | bits));
            }
            done = true;
        } else if (speed == 0x8000) {
            HuxMaskedDebugPrint(ombrel_loopback::kDebugExternal,
                                "Warning: No script provided for this PHY so defaulting to 'max' 100mbit extlb.\n");
            // Reached for 'max' only: with no gigabit sequence for the PHY the highest speed left
            // is 100 Mb/s, and that counts as success. A request for exactly 1 Gb/s ends in the
            // error message instead and returns FALSE.
            done = ombrel_loopback::ExternalAtLowSpeed(Adapter, true);
        } else {
            HuxMaskedDebugPrint(ombrel_loopback::kDebugExternal,
                                "Error: 1gb or max external loopback specified but no PHY type programmed.\n");
        }
    }
    // Applied at whatever speed was requested, after the sequence and before its outcome is
    // tested.
    if (mac_type == 53 || mac_type == 54)
        ombrel_loopback::PhyWrite(Adapter, 0x6051, 0x9004);
    else if (mac_type == 67)
        ombrel_loopback::PhyWritePage(Adapter, 6, 18, 0x0008);
    // No sequence fitted the speed or the PHY; the recorded mode is left as it was.
    if (!done)
        return FALSE;
    module->LoopbackMode = HUX_LOOPBACK_MODE_EXTERNAL;
    return TRUE;
}

// Transceiver loopback by MAC type, with a script for types 20, 60, 62 and 64 upwards and the
// receive control field alone for the rest. Types 20 and 60 do not touch that field, so for them
// the query may have to rely on the mode recorded here.
BOOLEAN _HuxOmbrelSetSerdesLoopback(HUX_ADAPTER_STRUCTURE* Adapter) {
    HUX_TARSK_INTERFACE* module = _HuxOmbrelInterface(Adapter);
    const UINT32 mac_type = ombrel_loopback::MacType(Adapter);
    module->LoopbackMode = HUX_LOOPBACK_MODE_TRANSCEIVER;
    // Shared by type 60 and types 64 upwards. With the link up it just turns the loopback switch;
    // with the link down it first sets the link control bits and the loss-of-signal bit (0x80) in
    // kCtrl. The argument says whether bit 16 of the link control is cleared as well.
    auto by_link = [&](bool clear_force_bit) {
        const UINT32 status = ombrel_loopback::Read(Adapter, ombrel_loopback::kPcsLinkStatus);
        HuxMaskedDebugPrint(ombrel_loopback::kDebugLoopback,
                            "_HuxOmbrelSetSerdesLoopback: TARSK_PCS_LSTAT reads 0x%08x\n", status);
        if (status & 0x10u) {
            HuxMaskedDebugPrint(ombrel_loopback::kDebugLoopback, "_HuxOmbrelSetSerdesLoopback: Link is up\n");
        } else {
            HuxMaskedDebugPrint(ombrel_loopback::kDebugLoopback, "_HuxOmbrelSetSerdesLoopback: Link is down\n");
            UINT32 control = ombrel_loopback::Read(Adapter, ombrel_loopback::kPcsLinkControl) | 0x3Du;
            if (clear_force_bit)
                control &= ~(1u << 16);
            ombrel_loopback::Write(Adapter, ombrel_loopback::kPcsLinkControl, control);
            HuxMaskedDebugPrint(ombrel_loopback::kDebugLoopback, "_HuxOmbrelSetSerdesLoopback: setting ILOS\n");
            ombrel_loopback::Write(Adapter, ombrel_loopback::kCtrl,
                                   ombrel_loopback::Read(Adapter, ombrel_loopback::kCtrl) | 0x80u);
        }
        HuxMaskedDebugPrint(ombrel_loopback::kDebugLoopback,
                            "_HuxOmbrelSetSerdesLoopback: setting SerDes loopback mode\n");
        ombrel_loopback::EnableSerdesLoopback(Adapter);
    };
    if (mac_type == 20) {
        HuxMaskedDebugPrint(ombrel_loopback::kDebugLoopback, "Fiber/SerDes Wembric script running.\n");
        ombrel_loopback::Write(Adapter, ombrel_loopback::kCtrl,
                               ombrel_loopback::Read(Adapter, ombrel_loopback::kCtrl) | 0x40u);
        ombrel_loopback::Write(Adapter, ombrel_loopback::kRegister178,
                               ombrel_loopback::Read(Adapter, ombrel_loopback::kRegister178) & ~(1u << 31));
        // Bit 1 of the status register is the link-up bit; without a link, 0x80 is set in kCtrl,
        // as by_link does for the newer types.
        if ((ombrel_loopback::Read(Adapter, ombrel_loopback::kStatus) & 0x2u) == 0)
            ombrel_loopback::Write(Adapter, ombrel_loopback::kCtrl,
                                   ombrel_loopback::Read(Adapter, ombrel_loopback::kCtrl) | 0x80u);
        ombrel_loopback::EnableSerdesLoopback(Adapter);
    } else if (mac_type == 62) {
        HuxMaskedDebugPrint(ombrel_loopback::kDebugLoopback, "Fiber/SerDes Pevrolin script running.\n");
        // Sets both bits of the loopback field, the value 11 that the mode query reports as
        // transceiver loopback.
        ombrel_loopback::Write(Adapter, OMBREL_REG_RCTL,
                               ombrel_loopback::Read(Adapter, OMBREL_REG_RCTL) | ombrel_loopback::kLoopbackField);
        ombrel_loopback::Write(Adapter, ombrel_loopback::kSerdesControl, 0x410);
        ombrel_loopback::Write(
            Adapter, ombrel_loopback::kCtrl,
            (ombrel_loopback::Read(Adapter, ombrel_loopback::kCtrl) & ~(1u << 3 | 1u << 27 | 1u << 28)) | 0x41u);
        ombrel_loopback::Write(Adapter, ombrel_loopback::kInterconnect,
                               ombrel_loopback::Read(Adapter, ombrel_loopback::kInterconnect) & ~(1u << 2));
        ombrel_loopback::Write(Adapter, ombrel_loopback::kPcsLinkControl,
                               (ombrel_loopback::Read(Adapter, ombrel_loopback::kPcsLinkControl) & ~(1u << 16)) |
                                   0x3Du);
    } else if (mac_type == 60) {
        HuxMaskedDebugPrint(ombrel_loopback::kDebugLoopback, "Fiber/SerDes Quennet script running.\n");
        // The 0x80 bit is cleared first, so that after by_link it is set only if the link was
        // found down.
        ombrel_loopback::Write(Adapter, ombrel_loopback::kCtrl,
                               ombrel_loopback::Read(Adapter, ombrel_loopback::kCtrl) & ~0x80u);
        by_link(false);
    } else if (mac_type >= 64) {
        HuxMaskedDebugPrint(ombrel_loopback::kDebugLoopback, "Fiber/SerDes Dessavick script running.\n");
        // Clears bit 7 for the same reason as type 60 does, since by_link sets it again when the
        // link is down, along with bits 27 and 28; 0x41 sets bits 6 and 0.
        ombrel_loopback::Write(
            Adapter, ombrel_loopback::kCtrl,
            (ombrel_loopback::Read(Adapter, ombrel_loopback::kCtrl) & ~(1u << 7 | 1u << 27 | 1u << 28)) | 0x41u);
        ombrel_loopback::Write(Adapter, OMBREL_REG_RCTL,
                               ombrel_loopback::Read(Adapter, OMBREL_REG_RCTL) | ombrel_loopback::kLoopbackField);
        ombrel_loopback::Write(Adapter, ombrel_loopback::kInterconnect,
                               ombrel_loopback::Read(Adapter, ombrel_loopback::kInterconnect) & ~(1u << 2));
        if (mac_type < 68)
            ombrel_loopback::Write(Adapter, ombrel_loopback::kPcsConfig,
                                   ombrel_loopback::Read(Adapter, ombrel_loopback::kPcsConfig) | 0x1u);
        by_link(true);
    } else {
        ombrel_loopback::Write(Adapter, OMBREL_REG_RCTL,
                               ombrel_loopback::Read(Adapter, OMBREL_REG_RCTL) | ombrel_loopback::kLoopbackField);
    }
    return TRUE;
}

// ---- the mode in force ----------------------------------------------------------------------------

HUX_STATUS _HuxOmbrelGetLoopbackMode(HUX_ADAPTER_STRUCTURE* Adapter, HUX_LOOPBACK_MODE* Mode, HUX_MEDIA_TYPE Media) {
    // Hardware first, record second: the registers are decoded and module->LoopbackMode fills in
    // when they show nothing. The function changes no state and returns success on every path.
    HUX_TARSK_INTERFACE* module = _HuxOmbrelInterface(Adapter);
    struct tarsk_hw* hw = &module->Shared;
    HUX_LOOPBACK_MODE mode = HUX_LOOPBACK_MODE_NONE;
    if (!ombrel_loopback::ChipsetLan(Adapter)) {
        // The field is tested before the PHY is read, so a MAC or transceiver loopback takes
        // precedence over a PHY loopback bit. For example 0xC0 gives transceiver, while 0x00 and
        // 0x80 go on to the tests below.
        const UINT32 field = ombrel_loopback::Read(Adapter, OMBREL_REG_RCTL) & ombrel_loopback::kLoopbackField;
        if (field == 0x40u)
            mode = HUX_LOOPBACK_MODE_MAC;
        else if (field == ombrel_loopback::kLoopbackField)
            mode = HUX_LOOPBACK_MODE_TRANSCEIVER;
        else if (Media != HUX_MEDIA_TYPE_COPPER && ombrel_loopback::MacType(Adapter) < 8)
            mode = module->LoopbackMode;
        else if (ombrel_loopback::PhyRead(Adapter, 0) & 0x4000)
            mode = HUX_LOOPBACK_MODE_PHY;
    } else if (hw->phy.type == tarsk_phy_jorvin) {
        // For this PHY type the interconnect register is not consulted; the recorded mode is the
        // answer.
        mode = module->LoopbackMode;
    } else {
        UINT16 value = 0;
        (void)tarsk_read_zolfen_reg(hw, 3, &value);
        // Brings bits 13:12 down to 0..3: 0x1000 gives 1 (MAC) and 0x2000 gives 2 (PHY). A failed
        // read that stores nothing leaves 0, and the recorded mode is used.
        const UINT32 bits = (value >> 12) & 0x3u;
        if (bits == 1 || bits == 3)
            mode = HUX_LOOPBACK_MODE_MAC;
        else if (bits == 2)
            mode = HUX_LOOPBACK_MODE_PHY;
    }
    // External and mPHY loopback have no decoding above, so they are reported from the record.
    // That is why the set functions must store the mode even when the registers are fully
    // programmed.
    if (mode == HUX_LOOPBACK_MODE_NONE || mode == HUX_LOOPBACK_MODE_INVALID)
        mode = module->LoopbackMode;
    // A null Mode is accepted; the result is then dropped.
    if (Mode != nullptr)
        *Mode = mode;
    return HUX_SUCCESS;
}

// ---- line loopback ----------------------------------------------------------------------------------

HUX_STATUS _HuxOmbrelSetMarvellLineLoopback(HUX_ADAPTER_HANDLE Handle, BOOLEAN Enable, UINT32 Page, UINT32 Register) {
    // The size is filled in before the call because the structure is passed to the library by
    // pointer. The current mode is needed only to refuse enabling a line loopback on top of
    // another loopback; disabling goes ahead in any mode.
    HUX_LINK_STATE state{};
    state.Size = sizeof(state);
    (void)HuxGetLinkState(Handle, &state);
    if (Enable && state.LoopbackMode != HUX_LOOPBACK_MODE_NONE && state.LoopbackMode != HUX_LOOPBACK_MODE_INVALID)
        return HUX_NOT_IMPLEMENTED;
    UINT16 value = 0;
    (void)HuxReadPhyRegister16Ex(Handle, Page, Register, &value);
    // Changes bit 14 alone: 0x1046 becomes 0x5046 when enabling and returns to 0x1046 when
    // disabling. The status returned is that of the write.
    value = Enable ? static_cast<UINT16>(value | 0x4000) : static_cast<UINT16>(value & ~0x4000);
    return HuxWritePhyRegister16Ex(Handle, Page, Register, value);
}

// Line loopback sends what arrives on the wire back out. It is offered on copper only, for the two
// PHY types that have the switch in page 2 register 21, and for m88 on MAC type 30 in page 0
// register 20; anything else is reported as not implemented.
HUX_STATUS _HuxOmbrelSetLineLoopback(HUX_ADAPTER_HANDLE Handle, BOOLEAN Enable) {
    if (!_HuxIsHandleValid(Handle))
        return HUX_ADAPTER_HANDLE_INVALID;
    if (HuxGetMediaType(Handle) != HUX_MEDIA_TYPE_COPPER)
        return HUX_NOT_IMPLEMENTED;
    const struct tarsk_hw* hw = _HuxOmbrelHw(Handle);
    if (hw->phy.type == tarsk_phy_kovrant || hw->phy.type == tarsk_phy_ggsovrant)
        return _HuxOmbrelSetMarvellLineLoopback(Handle, Enable, 2, 21);
    if (ombrel_loopback::MacType(Handle) == 30 && hw->phy.type == tarsk_phy_m88)
        return _HuxOmbrelSetMarvellLineLoopback(Handle, Enable, 0, 20);
    return HUX_NOT_IMPLEMENTED;
}

// ---- mPHY ----------------------------------------------------------------------------------------------

HUX_STATUS _HuxOmbrelWriteMphyRegister32(HUX_ADAPTER_HANDLE Handle, HUX_REGISTER Register, UINT32 Value,
                                         BOOLEAN LineOverride) {
    // The handle is checked before it is turned into the shared-code structure, which the write
    // below needs.
    if (!_HuxIsHandleValid(Handle))
        return HUX_ADAPTER_HANDLE_INVALID;
    // Any shared-code error is mapped to one status, so callers cannot tell the causes apart.
    if (tarsk_write_phy_reg_mphy(_HuxOmbrelHw(Handle), Register, Value, LineOverride) != 0) {
        HuxMaskedDebugPrint(0x140, "Could not write mPHY data\n");
        return HUX_MPHY_WRITE_FAILED;
    }
    return HUX_SUCCESS;
}

// Two mPHY writes and then the SerDes control write, ending at the first failure. Writes already
// made are not taken back, so a failure can leave the mode partly set.
HUX_STATUS _HuxOmbrelSetMphyJubrentMode(HUX_ADAPTER_HANDLE Handle) {
    HUX_STATUS status = HuxWriteMphyRegister32(Handle, 0x40000015, 0x13061A20, FALSE);
    if (status != 0)
        return status;
    status = HuxWriteMphyRegister32(Handle, 0x40000024, 0x1E00001C, FALSE);
    if (status != 0)
        return status;
    return HuxWriteMacRegister32(Handle, ombrel_loopback::kSerdesControl, 0x50000000);
}

// Builds on the plain mode: that sequence has to succeed first, then one more mPHY register is
// written, and the SerDes control write is repeated after it.
HUX_STATUS _HuxOmbrelSetMphyLoopbackInJubrentMode(HUX_ADAPTER_HANDLE Handle) {
    HUX_STATUS status = HuxSetMphyJubrentMode(Handle);
    if (status != 0)
        return status;
    status = HuxWriteMphyRegister32(Handle, 0x40000004, 0x00600770, FALSE);
    if (status != 0)
        return status;
    return HuxWriteMacRegister32(Handle, ombrel_loopback::kSerdesControl, 0x50000000);
}

// Runs a script stored in NVM: word 0x27 points to it, its first word is the length, and entries
// of three words start two words in. An address entry (9) is followed by a data entry (900), and
// together they make one mPHY write. Reading and writing alternate, so a failure midway leaves the
// earlier writes in force.
HUX_STATUS _HuxOmbrelSetMphyGbeMode(HUX_ADAPTER_HANDLE Handle) {
    constexpr UINT32 kScriptPointerWord = 0x27;
    constexpr UINT16 kAddressEntry = 9;
    constexpr UINT16 kDataEntry = 900;
    UINT16 pointer = 0;
    // The script stops at its first NVM word that cannot be read.
    HUX_STATUS status = HuxReadEeprom16(Handle, kScriptPointerWord, &pointer);
    if (status != 0)
        return status;
    // A pointer of 0 or 0xFFFF (an erased word) means that there is no script, which is not an
    // error.
    if (pointer == 0 || pointer == 0xFFFF)
        return HUX_SUCCESS;
    UINT16 length = 0;
    status = HuxReadEeprom16(Handle, pointer, &length);
    if (status != 0)
        return status;
    // With pointer 0x100 and length 6 the end is 0x108, and the entries start at 0x102 and 0x105:
    // one address and one data entry. The sum is made in 32 bits, so a pointer near 0xFFFF does
    // not wrap.
    const UINT32 end = static_cast<UINT32>(pointer) + length + 2u;
    HUX_STATUS last = HUX_SUCCESS;
    bool have_address = false;
    UINT32 address = 0;
    BOOLEAN line_override = FALSE;
    for (UINT32 entry = pointer + 2u; entry < end; entry += 3) {
        UINT16 words[3] = {};
        for (UINT32 i = 0; i < 3; ++i) {
            status = HuxReadEeprom16(Handle, entry + i, &words[i]);
            if (status != 0)
                return status;
        }
        // While no address is held, entries other than address entries are skipped.
        if (!have_address) {
            if (words[0] != kAddressEntry)
                continue;
            // The low word comes first. Words 9, 0xC015, 0x4000 give 0x4000C015; a low word above
            // 0xBFFF has its two top bits set, which are a flag and not part of the address, so
            // the result is 0x40000015 without line override. A low word of 0x8015 keeps its bits
            // and the override.
            address = static_cast<UINT32>(words[2]) << 16 | words[1];
            line_override = TRUE;
            if (words[1] > 0xBFFF) {
                address &= ~0xC000u;
                line_override = FALSE;
            }
            // For this address the SerDes control register is written as soon as the address is
            // seen, ahead of the mPHY write that its data entry brings.
            if (address == 0x50000000)
                (void)HuxWriteMacRegister32(Handle, ombrel_loopback::kSerdesControl, 0x50000000);
            have_address = true;
            continue;
        }
        // The address is used up by the very next entry, whatever its kind; if that is not a data
        // entry the address is dropped and the search starts again.
        have_address = false;
        if (words[0] != kDataEntry)
            continue;
        // The data words have the same order as the address: 0x1A20 and 0x1306 make 0x13061A20.
        // The first write that fails ends the script with its status.
        last = HuxWriteMphyRegister32(Handle, address, static_cast<UINT32>(words[2]) << 16 | words[1], line_override);
        if (last != 0)
            return last;
    }
    return last;
}
