// The gigabit module's PHY loopback: the PHY's own loopback at 10, 100 or
// 1000 Mb/s with the MAC forced to the same speed and full duplex, one
// register sequence per PHY kind (their values, order and waits are the
// hardware's), and the PHY initialisation script of one PHY kind.
#include "ombrel_i.h"
#include "tarsk_api.h"
#include "tarsk_phy.h"

namespace ombrel_phy_loopback {

// Loopback is entered through one dispatcher, _HuxOmbrelSetPhyLoopback, which picks a setter by
// MAC type and, for some types, by PHY type. A setter puts the PHY into loopback through register
// 0, and many then force the MAC through kCtrl. Several setters are layers: the Gelvanti and
// Calmoria ones prepare the PHY and end in _HuxOmbrelSetHestrelPhyLoopback, and the Dalvosk one
// builds on the Calmoria or Jorvin one. The helpers drop access statuses, so a setter's TRUE
// mostly means that the sequence ran for an accepted speed.
constexpr UINT32 kCtrl = 0x0000;
constexpr UINT32 kStatus = 0x0008;
constexpr UINT32 kCtrlExt = 0x0018;
constexpr UINT32 kPcsLinkControl = 0x4208;
// The speed field of device control, bits 8 and 9: 0x000 is 10, 0x100 is 100 and 0x200 is 1000
// Mb/s.
constexpr UINT32 kSpeedMask = 0x300;
constexpr UINT32 kDebugLoopback = OMBREL_DEBUG_LINK_RESET;
constexpr UINT32 kDebugCalmoria = 0x101000;

UINT32 MacType(const HUX_ADAPTER_STRUCTURE* Adapter) { return _HuxOmbrelMacType(Adapter); }
UINT32 Read(HUX_ADAPTER_STRUCTURE* Adapter, UINT32 Offset) { return _HuxReadMacReg(Adapter, Offset); }
void Write(HUX_ADAPTER_STRUCTURE* Adapter, UINT32 Offset, UINT32 Value) {
    (void)HuxWriteMacRegister32(Adapter, Offset, Value);
}
UINT16 PhyRead(HUX_ADAPTER_STRUCTURE* Adapter, UINT32 Reg) {
    // Starts at 0 because the status is dropped: a read that stores nothing gives 0.
    UINT16 value = 0;
    (void)HuxReadPhyRegister16(Adapter, Reg, &value);
    return value;
}
void PhyWrite(HUX_ADAPTER_STRUCTURE* Adapter, UINT32 Reg, UINT16 Value) {
    (void)HuxWritePhyRegister16(Adapter, Reg, Value);
}
// Read, modify, write: the other bits keep the value just read, so register 0 must not be changed
// this way while its reset bit still reads as set, or the reset is requested again.
void PhySet(HUX_ADAPTER_STRUCTURE* Adapter, UINT32 Reg, UINT16 Bits) {
    PhyWrite(Adapter, Reg, static_cast<UINT16>(PhyRead(Adapter, Reg) | Bits));
}
// The page and register pair goes through the Ex accessors, apart from the plain register numbers
// PhyRead takes.
UINT16 PhyReadPage(HUX_ADAPTER_STRUCTURE* Adapter, UINT32 Page, UINT32 Reg) {
    UINT16 value = 0;
    (void)HuxReadPhyRegister16Ex(Adapter, Page, Reg, &value);
    return value;
}
void PhyWritePage(HUX_ADAPTER_STRUCTURE* Adapter, UINT32 Page, UINT32 Reg, UINT16 Value) {
    (void)HuxWritePhyRegister16Ex(Adapter, Page, Reg, Value);
}
void PhySetPage(HUX_ADAPTER_STRUCTURE* Adapter, UINT32 Page, UINT32 Reg, UINT16 Bits) {
    PhyWritePage(Adapter, Page, Reg, static_cast<UINT16>(PhyReadPage(Adapter, Page, Reg) | Bits));
}

bool Copper(HUX_ADAPTER_STRUCTURE* Adapter) { return HuxGetMediaType(Adapter) == HUX_MEDIA_TYPE_COPPER; }

// PHY control with loopback and full duplex at a speed.
UINT16 LoopbackControl(UINT16 Speed) { return Speed == 10 ? 0x4100 : Speed == 100 ? 0x6100 : 0x4140; }

// Device control with the speed field replaced.
UINT32 ForcedCtrl(HUX_ADAPTER_STRUCTURE* Adapter, UINT32 Bits) { return (Read(Adapter, kCtrl) & ~kSpeedMask) | Bits; }

void InvalidSpeed(UINT16 Speed) {
    HuxMaskedDebugPrint(kDebugLoopback, "Invalid speed value loopback mode \"%d\"\n", static_cast<int>(Speed));
}

} // namespace ombrel_phy_loopback

// Returns TRUE and records the loopback mode when the chosen setter succeeds. On failure
// LoopbackMode keeps its old value, but PHY and MAC registers the setter has already changed are
// not put back.
BOOLEAN _HuxOmbrelSetPhyLoopback(HUX_ADAPTER_STRUCTURE* Adapter, UINT16 Speed) {
    HUX_TARSK_INTERFACE* module = _HuxOmbrelInterface(Adapter);
    const enum tarsk_phy_type phy = module->Shared.phy.type;
    // AdapterStopped is held at FALSE while the sequences run and restored afterwards. The cases
    // leave by break for that reason: a return inside the switch would skip the restore.
    const BOOLEAN stopped = Adapter->AdapterStopped;
    Adapter->AdapterStopped = FALSE;
    BOOLEAN done = FALSE;
    // For MAC types without a case of their own: an m88 PHY takes the M88 sequence, and other PHY
    // types take the Hestrel one.
    auto default_path = [&]() {
        HuxMaskedDebugPrint(ombrel_phy_loopback::kDebugLoopback, "Falling to DEFAULT PHY LB enable\n");
        if (phy == tarsk_phy_m88) {
            HuxMaskedDebugPrint(ombrel_phy_loopback::kDebugLoopback, "Enabling M88E1000 loopback mode.\n");
            done = _HuxOmbrelSetIntegratedM88PhyLoopback(Adapter, Speed);
        } else {
            HuxMaskedDebugPrint(ombrel_phy_loopback::kDebugLoopback, "Enabling HESTREL01PELK loopback mode.\n");
            done = _HuxOmbrelSetHestrelPhyLoopback(Adapter, Speed);
        }
    };
    switch (ombrel_phy_loopback::MacType(Adapter)) {
    case 3:
        HuxMaskedDebugPrint(ombrel_phy_loopback::kDebugLoopback, "Enabling Hallobrin-{GC,PC} PHYloopback workaround\n");
        if (!ombrel_phy_loopback::Copper(Adapter)) {
            HuxMaskedDebugPrint(ombrel_phy_loopback::kDebugLoopback,
                                "tarsk_set_phy_loopback called on non-supported adapter.  No action.\n");
            break;
        }
        // This setter checks its result by reading registers back, so a failed attempt is worth
        // repeating, up to 10 times. It takes no speed, so the requested Speed has no effect on
        // this type.
        for (int attempt = 0; attempt < 10 && !done; ++attempt)
            done = _HuxOmbrelSetNonIntegratedPhyLoopback(Adapter);
        break;
    case 6:
        HuxMaskedDebugPrint(ombrel_phy_loopback::kDebugLoopback, "Enabling M88E1000 loopback mode.\n");
        if (!ombrel_phy_loopback::Copper(Adapter)) {
            HuxMaskedDebugPrint(ombrel_phy_loopback::kDebugLoopback,
                                "tarsk_set_phy_loopback called on non-supported adapter.  No action.\n");
            break;
        }
        done = _HuxOmbrelSetIntegratedM88PhyLoopback(Adapter, Speed);
        break;
    // These types take the same sequence as type 6 but without the copper test; the setter handles
    // other media itself.
    case 7:
    case 8:
    case 30:
        HuxMaskedDebugPrint(ombrel_phy_loopback::kDebugLoopback, "Enabling M88E1000 loopback mode.\n");
        done = _HuxOmbrelSetIntegratedM88PhyLoopback(Adapter, Speed);
        break;
    case 11:
    case 13:
    case 20:
        HuxMaskedDebugPrint(ombrel_phy_loopback::kDebugLoopback, "Enabling HESTREL01PELK loopback mode.\n");
        done = _HuxOmbrelSetHestrelPhyLoopback(Adapter, Speed);
        break;
    case 31:
        HuxMaskedDebugPrint(ombrel_phy_loopback::kDebugLoopback, "Enabling Gelvanti for Sollimar loopback mode.\n");
        done = _HuxOmbrelSetGelvantiPhyLoopback(Adapter, Speed);
        break;
    case 40:
        // This type comes with different PHYs, so the PHY type decides between the two sequences.
        if (phy == tarsk_phy_hestrel_3) {
            HuxMaskedDebugPrint(ombrel_phy_loopback::kDebugLoopback, "Enabling HESTREL01PELK loopback mode.\n");
            done = _HuxOmbrelSetHestrelPhyLoopback(Adapter, Speed);
        } else {
            HuxMaskedDebugPrint(ombrel_phy_loopback::kDebugLoopback, "Enabling M88E1000 loopback mode.\n");
            done = _HuxOmbrelSetUbrennaPhyLoopback(Adapter, Speed);
        }
        break;
    // The PHY type decides for this group. Type 56 is not in the list and takes the default path.
    // A kovrant PHY goes to the Gelvanti setter here, although _HuxOmbrelSetDalvoskLoopback has a
    // branch for it as well.
    case 50:
    case 51:
    case 52:
    case 53:
    case 54:
    case 55:
    case 57:
        HuxMaskedDebugPrint(ombrel_phy_loopback::kDebugLoopback, "Enabling Dalvosk loopback mode for phy %d.\n",
                            static_cast<int>(phy));
        if (phy == tarsk_phy_kovrant)
            done = _HuxOmbrelSetGelvantiPhyLoopback(Adapter, Speed);
        else if (phy == tarsk_phy_bentrovy)
            done = _HuxOmbrelSetAthPhyLoopback(Adapter, Speed);
        else if (phy == tarsk_phy_abrosk || phy == tarsk_phy_culvesh || phy == tarsk_phy_lustrom ||
                 phy == tarsk_phy_dravenic)
            done = _HuxOmbrelSetLsiPhyLoopback(Adapter, Speed);
        else
            done = _HuxOmbrelSetDalvoskLoopback(Adapter, Speed);
        break;
    case 60:
    case 62:
        HuxMaskedDebugPrint(ombrel_phy_loopback::kDebugLoopback,
                            "Enabling Quennet/Pevrolin/Dessavick/Calmoria loopback mode.\n");
        done = _HuxOmbrelSetCalmoriaPhyLoopback(Adapter, Speed);
        break;
    case 68:
    case 69:
        HuxMaskedDebugPrint(ombrel_phy_loopback::kDebugLoopback, "Enabling Tormelay/Yendrovar loopback mode.\n");
        done = _HuxJornakSetHestrelPhyLoopback(Adapter, Speed);
        break;
    default:
        default_path();
        break;
    }
    Adapter->AdapterStopped = stopped;
    if (done)
        module->LoopbackMode = HUX_LOOPBACK_MODE_PHY;
    return done;
}

// ---- per PHY kind --------------------------------------------------------------------------------

void _HuxOmbrelDisableM88PhyReceiver(HUX_ADAPTER_STRUCTURE* Adapter) {
    // Registers 29 and 30 work as a pair: 29 selects the target and 30 writes its value, so the
    // order of the four writes matters. Register 29 is left at 0x001A, which
    // _HuxOmbrelSetNonIntegratedPhyLoopback later checks.
    ombrel_phy_loopback::PhyWrite(Adapter, 29, 0x001F);
    ombrel_phy_loopback::PhyWrite(Adapter, 30, 0x8FFC);
    ombrel_phy_loopback::PhyWrite(Adapter, 29, 0x001A);
    ombrel_phy_loopback::PhyWrite(Adapter, 30, 0x8FF0);
}

// Writes 0 to the same two targets that _HuxOmbrelDisableM88PhyReceiver sets. The loopback setters
// here disable the receiver and do not call this, so it stays off when they return.
void _HuxOmbrelEnableM88PhyReceiver(HUX_ADAPTER_STRUCTURE* Adapter) {
    ombrel_phy_loopback::PhyWrite(Adapter, 29, 0x001F);
    ombrel_phy_loopback::PhyWrite(Adapter, 30, 0);
    ombrel_phy_loopback::PhyWrite(Adapter, 29, 0x001A);
    ombrel_phy_loopback::PhyWrite(Adapter, 30, 0);
}

// Sets bits without clearing others. The non-integrated sequence calls it again after the commit,
// after the PHY reset and after the loopback bit, and its final check expects register 20 to read
// exactly 0x0070.
void _HuxOmbrelResetVellimorClkAndCrs(HUX_ADAPTER_STRUCTURE* Adapter) {
    ombrel_phy_loopback::PhySet(Adapter, 20, 0x0070);
    ombrel_phy_loopback::PhySet(Adapter, 16, 0x0800);
}

// Sets the PHY first and the MAC after it, then disables the receiver. An unsupported speed skips
// the loopback set-up and gives FALSE, but autonegotiation is already off by then and the receiver
// is still disabled at the end.
BOOLEAN _HuxOmbrelSetIntegratedM88PhyLoopback(HUX_ADAPTER_STRUCTURE* Adapter, UINT16 Speed) {
    struct tarsk_hw* hw = _HuxOmbrelHw(Adapter);
    hw->mac.autoneg = FALSE;
    const bool valid = Speed == 10 || Speed == 100 || Speed == 1000;
    if (valid) {
        if (HuxGetLinkMode(Adapter) == _HuxMakeLinkMode(3, "SGMII")) {
            // Replaces the low six bits of the PCS control. The three values differ in bits 1 and
            // 2, which hold 0, 1 or 2 for 10, 100 or 1000 Mb/s.
            const UINT32 forcing = Speed == 100 ? 0x3Bu : Speed == 1000 ? 0x3Du : 0x39u;
            ombrel_phy_loopback::Write(
                Adapter, ombrel_phy_loopback::kPcsLinkControl,
                (ombrel_phy_loopback::Read(Adapter, ombrel_phy_loopback::kPcsLinkControl) & ~0x3Fu) | forcing);
        }
        const UINT32 id = hw->phy.id;
        // These PHY ids need just register 22 set to 0 before the loopback write. Others go
        // through the reset sequence in the else branch.
        if (id == 0x01410C00 || id == 0x01410DC0 || id == 0x01410DD0 || id == 0x01410DF0 || id == 0x01410EA0) {
            ombrel_phy_loopback::PhyWrite(Adapter, 22, 0);
        } else {
            ombrel_phy_loopback::PhyWrite(Adapter, 16, 0x0808);
            // Register 0 is written twice with its reset bit, 0x8000: first with the
            // autonegotiation bit 0x1000, then without it.
            ombrel_phy_loopback::PhyWrite(Adapter, 0, 0x9140);
            ombrel_phy_loopback::PhyWrite(Adapter, 0, 0x8140);
            // The sequence so far selects 1000 Mb/s. The lower speeds need register 20 changed as
            // well, and the last write has the reset bit set again: 0xE100 is 0x8000 plus the
            // 0x6100 loopback value for 100 Mb/s.
            if (Speed != 1000) {
                ombrel_phy_loopback::PhyWrite(Adapter, 0, 0x8100);
                ombrel_phy_loopback::PhyWrite(Adapter, 20, Speed == 100 ? 0x0C14 : 0x0C04);
                ombrel_phy_loopback::PhyWrite(Adapter, 0, Speed == 100 ? 0xE100 : 0x8100);
            }
        }
        HuxMaskedDebugPrint(ombrel_phy_loopback::kDebugLoopback,
                            Speed == 10    ? "Setting M88E1000 PHY into loopback at 10 Mbps\n"
                            : Speed == 100 ? "Setting M88E1000 PHY into loopback at 100 Mbps\n"
                                           : "Setting M88E1000 PHY into loopback at 1000 Mbps\n");
        // Common to both branches: the final control value has loopback set and reset clear,
        // 0x4100, 0x6100 or 0x4140.
        ombrel_phy_loopback::PhyWrite(Adapter, 0, ombrel_phy_loopback::LoopbackControl(Speed));
        UINT32 ctrl = ombrel_phy_loopback::Read(Adapter, ombrel_phy_loopback::kCtrl);
        // At 100 and 10 Mb/s the bits 0xC0 are part of the value: 0x19C1 is 0x1901 plus 0xC0. At
        // 1000 Mb/s the base is 0x1A01, and the medium and the link state decide what is added.
        if (Speed == 100) {
            ctrl = (ctrl & ~ombrel_phy_loopback::kSpeedMask) | 0x19C1u;
        } else if (Speed == 10) {
            ctrl = (ctrl & ~ombrel_phy_loopback::kSpeedMask) | 0x18C1u;
        } else {
            ctrl = (ctrl & ~ombrel_phy_loopback::kSpeedMask) | 0x1A01u;
            const HUX_MEDIA_TYPE media = HuxGetMediaType(Adapter);
            // Internal SerDes gets the forced setting 100 ms early, so that the link bit tested
            // next reflects it. Control is read again because the rest builds on its current
            // value.
            if (media == HUX_MEDIA_TYPE_INTERNAL_SERDES) {
                ombrel_phy_loopback::Write(Adapter, ombrel_phy_loopback::kCtrl, ctrl);
                HuxDelayMilliseconds(100);
                ctrl = ombrel_phy_loopback::Read(Adapter, ombrel_phy_loopback::kCtrl);
            }
            if (media != HUX_MEDIA_TYPE_COPPER) {
                if ((ombrel_phy_loopback::Read(Adapter, ombrel_phy_loopback::kStatus) & 0x1u) == 0) {
                    HuxMaskedDebugPrint(ombrel_phy_loopback::kDebugLoopback,
                                        "Link seems unstable in PHY Loopback setup\n");
                    ctrl |= 0xC0u;
                }
            } else if (hw->phy.type == tarsk_phy_m88) {
                // The bits of 0x1A01 were set above, so the net effect is to add 0x80. Copper with
                // another PHY type keeps 0x1A01.
                ctrl = (ctrl & ~0x1A01u) | 0x1A81u;
            }
        }
        ombrel_phy_loopback::Write(Adapter, ombrel_phy_loopback::kCtrl, ctrl);
    } else {
        ombrel_phy_loopback::InvalidSpeed(Speed);
    }
    (void)ombrel_phy_loopback::PhyRead(Adapter, 0);
    // Reached for a refused speed too.
    _HuxOmbrelDisableM88PhyReceiver(Adapter);
    HuxDelayMicroseconds(500);
    (void)ombrel_phy_loopback::PhyRead(Adapter, 16);
    (void)ombrel_phy_loopback::PhyRead(Adapter, 20);
    return valid ? TRUE : FALSE;
}

// Resets the PHY, restores its clock settings after each disturbance, then turns loopback on and
// verifies it. The speed is fixed by the values used, and the caller repeats the whole sequence
// when the check fails.
BOOLEAN _HuxOmbrelSetNonIntegratedPhyLoopback(HUX_ADAPTER_STRUCTURE* Adapter) {
    struct tarsk_hw* hw = _HuxOmbrelHw(Adapter);
    ombrel_phy_loopback::Write(Adapter, ombrel_phy_loopback::kCtrl,
                               ombrel_phy_loopback::Read(Adapter, ombrel_phy_loopback::kCtrl) | 0x1A81u);
    ombrel_phy_loopback::PhyWrite(Adapter, 16,
                                  static_cast<UINT16>(ombrel_phy_loopback::PhyRead(Adapter, 16) & ~0x0060));
    (void)tarsk_phy_commit(hw);
    _HuxOmbrelResetVellimorClkAndCrs(Adapter);
    ombrel_phy_loopback::PhyWrite(Adapter, 0, 0x8100);
    // Gives the reset requested by 0x8100 time to finish. PhySet on register 0 below reads the
    // register first, and with the reset bit still set it would write 0xC100 and reset the PHY
    // again.
    HuxDelayMicroseconds(500);
    _HuxOmbrelResetVellimorClkAndCrs(Adapter);
    _HuxOmbrelDisableM88PhyReceiver(Adapter);
    ombrel_phy_loopback::PhySet(Adapter, 0, 0x4000);
    _HuxOmbrelResetVellimorClkAndCrs(Adapter);
    // Exact matches are required: register 0 must have dropped its reset bit, so 0x8100 has become
    // 0x0100 and then 0x4100 with loopback. Register 29 must still hold the last target selected
    // by the receiver disable.
    return ombrel_phy_loopback::PhyRead(Adapter, 0) == 0x4100 && ombrel_phy_loopback::PhyRead(Adapter, 20) == 0x0070 &&
                   ombrel_phy_loopback::PhyRead(Adapter, 29) == 0x001A
               ? TRUE
               : FALSE;
}

// Also the last stage of the Gelvanti and Calmoria setters, so a change here reaches the MAC types
// using those. An unsupported speed returns FALSE with no PHY or MAC register written here, though
// autonegotiation is already off.
BOOLEAN _HuxOmbrelSetHestrelPhyLoopback(HUX_ADAPTER_STRUCTURE* Adapter, UINT16 Speed) {
    struct tarsk_hw* hw = _HuxOmbrelHw(Adapter);
    hw->mac.autoneg = FALSE;
    UINT32 bits = 0;
    switch (Speed) {
    case 100:
        HuxMaskedDebugPrint(ombrel_phy_loopback::kDebugLoopback,
                            "Setting HESTREL01TARSK PHY into loopback at 100 Mbps\n");
        ombrel_phy_loopback::PhyWrite(Adapter, 0, 0x6100);
        bits = 0x1901;
        break;
    case 1000:
        HuxMaskedDebugPrint(ombrel_phy_loopback::kDebugLoopback,
                            "Setting HESTREL01TARSK PHY into loopback at 1000 Mbps\n");
        ombrel_phy_loopback::PhyWrite(Adapter, 0, 0x4140);
        // The PHY gets 250 ms at 1000 Mb/s before the MAC is forced; the lower speeds go straight
        // on.
        HuxDelayMilliseconds(250);
        bits = 0x1A01;
        break;
    case 10:
        HuxMaskedDebugPrint(ombrel_phy_loopback::kDebugLoopback,
                            "Setting HESTREL01TARSK PHY into loopback at 10 Mbps\n");
        ombrel_phy_loopback::PhyWrite(Adapter, 0, 0x4100);
        ombrel_phy_loopback::PhySet(Adapter, 16, 0x4000);
        bits = 0x1801;
        break;
    default:
        HuxDelayMicroseconds(500);
        ombrel_phy_loopback::InvalidSpeed(Speed);
        return FALSE;
    }
    if (_HuxOmbrelMacIn(Adapter, 50, 57))
        bits |= 0x40u;
    // Just the speed field is cleared, and other control bits survive: a control value of 0x341
    // with bits 0x1901 gives 0x1941.
    UINT32 ctrl = ombrel_phy_loopback::ForcedCtrl(Adapter, bits);
    ombrel_phy_loopback::Write(Adapter, ombrel_phy_loopback::kCtrl, ctrl);
    // Link state is read after the first forced write because it depends on it. Media other than
    // copper without link get 0xC0 added by the second write; otherwise the second write repeats
    // the same value.
    if (!ombrel_phy_loopback::Copper(Adapter) &&
        (ombrel_phy_loopback::Read(Adapter, ombrel_phy_loopback::kStatus) & 0x1u) == 0)
        ctrl |= 0xC0u;
    ombrel_phy_loopback::Write(Adapter, ombrel_phy_loopback::kCtrl, ctrl);
    HuxDelayMicroseconds(500);
    return TRUE;
}

// Unlike the Ombrel variant it uses paged PHY access throughout, leaves the autonegotiation flag
// alone and forces the MAC before the PHY. An unsupported speed returns before a register is
// touched.
BOOLEAN _HuxJornakSetHestrelPhyLoopback(HUX_ADAPTER_STRUCTURE* Adapter, UINT16 Speed) {
    UINT16 field = 0;
    UINT16 first = 0;
    UINT16 second = 0;
    UINT32 speed_bits = 0;
    switch (Speed) {
    case 10:
        // field is the speed code for the low three bits of page 2, register 21. first is second
        // with the reset bit 0x8000 added, so 0xC100 belongs to 0x4100.
        field = 4, first = 0xC100, second = 0x4100, speed_bits = 0x000;
        break;
    case 100:
        field = 5, first = 0xE100, second = 0x6100, speed_bits = 0x100;
        break;
    case 1000:
        field = 6, first = 0xC140, second = 0x4140, speed_bits = 0x200;
        break;
    default:
        HuxDelayMicroseconds(500);
        return FALSE;
    }
    HuxMaskedDebugPrint(ombrel_phy_loopback::kDebugLoopback,
                        Speed == 10    ? "Setting JORNAK PHY into loopback at 10 Mbps\n"
                        : Speed == 100 ? "Setting JORNAK PHY into loopback at 100 Mbps\n"
                                       : "Setting JORNAK PHY into loopback at 1000 Mbps\n");
    ombrel_phy_loopback::Write(Adapter, ombrel_phy_loopback::kCtrlExt,
                               ombrel_phy_loopback::Read(Adapter, ombrel_phy_loopback::kCtrlExt) & ~(3u << 22));
    ombrel_phy_loopback::Write(Adapter, ombrel_phy_loopback::kCtrl,
                               ombrel_phy_loopback::ForcedCtrl(Adapter, 0x1801u | speed_bits));
    // Replaces the low three bits and sets 0x4000: a register value of 0x0046 becomes 0x4045 for
    // 100 Mb/s. It is written before the reset below, so the PHY comes out of reset with the new
    // speed.
    const UINT16 mac_speed =
        static_cast<UINT16>((ombrel_phy_loopback::PhyReadPage(Adapter, 2, 21) & ~0x7) | 0x4000 | field);
    ombrel_phy_loopback::PhyWritePage(Adapter, 2, 21, mac_speed);
    ombrel_phy_loopback::PhyWritePage(Adapter, 0, 0, first);
    HuxDelayMilliseconds(250);
    // The same value without the reset bit, once the reset has had 250 ms. With the second wait
    // the call takes about half a second.
    ombrel_phy_loopback::PhyWritePage(Adapter, 0, 0, second);
    HuxDelayMilliseconds(250);
    HuxDelayMicroseconds(500);
    return TRUE;
}

BOOLEAN _HuxOmbrelSetJorvinPhyLoopback(HUX_ADAPTER_STRUCTURE* Adapter, UINT16 Speed) {
    struct tarsk_hw* hw = _HuxOmbrelHw(Adapter);
    hw->mac.autoneg = FALSE;
    if (Speed == 10) {
        HuxMaskedDebugPrint(ombrel_phy_loopback::kDebugLoopback, "Setting JORVIN PHY into loopback at 10 Mbps\n");
        ombrel_phy_loopback::PhyWrite(Adapter, 0, 0x4100);
        ombrel_phy_loopback::Write(Adapter, ombrel_phy_loopback::kCtrl,
                                   ombrel_phy_loopback::ForcedCtrl(Adapter, 0x1841u));
    } else if (Speed == 100 || Speed == 1000) {
        HuxMaskedDebugPrint(ombrel_phy_loopback::kDebugLoopback, "Setting JORVIN PHY into loopback at 100 Mbps\n");
        ombrel_phy_loopback::PhyWrite(Adapter, 0, 0x6100);
        ombrel_phy_loopback::Write(Adapter, ombrel_phy_loopback::kCtrl,
                                   ombrel_phy_loopback::ForcedCtrl(Adapter, 0x1941u));
    } else {
        ombrel_phy_loopback::InvalidSpeed(Speed);
        HuxDelayMicroseconds(500);
        return FALSE;
    }
    HuxDelayMicroseconds(500);
    return TRUE;
}

// Works on the PHY alone: device control and the autonegotiation flag stay as they are. Speeds
// other than 10 and 100 are treated as 1000, so the result is TRUE for whatever speed is passed.
BOOLEAN _HuxOmbrelSetLsiPhyLoopback(HUX_ADAPTER_STRUCTURE* Adapter, UINT16 Speed) {
    // The culvesh PHY needs three more settings before loopback is turned on: one bit cleared in
    // register 21 and two paged registers changed.
    if (_HuxOmbrelHw(Adapter)->phy.type == tarsk_phy_culvesh) {
        HuxMaskedDebugPrint(ombrel_phy_loopback::kDebugLoopback, "Entering Fornavel special PHY setup\n");
        ombrel_phy_loopback::PhyWrite(Adapter, 21,
                                      static_cast<UINT16>(ombrel_phy_loopback::PhyRead(Adapter, 21) & ~0x0008));
        ombrel_phy_loopback::PhySetPage(Adapter, 776, 18, 0x0001);
        ombrel_phy_loopback::PhyWritePage(Adapter, 0, 19, 0x8001);
    }
    ombrel_phy_loopback::PhyWrite(Adapter, 0,
                                  ombrel_phy_loopback::LoopbackControl(Speed == 10 || Speed == 100 ? Speed : 1000));
    HuxDelayMilliseconds(500);
    return TRUE;
}

// Touches PHY registers and leaves device control as it is. The result is TRUE whatever the speed,
// and LoopbackControl gives the 1000 Mb/s value for speeds other than 10 and 100. The waits add up
// to 750 ms.
BOOLEAN _HuxOmbrelSetAthPhyLoopback(HUX_ADAPTER_STRUCTURE* Adapter, UINT16 Speed) {
    HuxMaskedDebugPrint(ombrel_phy_loopback::kDebugLoopback, "Enabling Ath PHY Loopback\n");
    if (Speed == 1000)
        ombrel_phy_loopback::PhyWrite(Adapter, 20, 0x002C);
    ombrel_phy_loopback::PhyWrite(Adapter, 0, ombrel_phy_loopback::LoopbackControl(Speed));
    // Each pair is a target for register 29 and its value for register 30, written in that order.
    static constexpr UINT16 kPairs[][2] = {{0x29, 0}, {0x11, 0}, {0x0B, 0}, {0x03, 0x03FF}};
    for (const auto& pair : kPairs) {
        ombrel_phy_loopback::PhyWrite(Adapter, 29, pair[0]);
        ombrel_phy_loopback::PhyWrite(Adapter, 30, pair[1]);
    }
    HuxDelayMilliseconds(250);
    ombrel_phy_loopback::PhyWritePage(Adapter, 769, 16, 0x21C0);
    ombrel_phy_loopback::PhyWritePage(Adapter, 776, 16, 0x0440);
    ombrel_phy_loopback::PhyWritePage(Adapter, 776, 18, 0x0101);
    HuxDelayMilliseconds(500);
    return TRUE;
}

// Adds an early loopback write and a wait for link around the Hestrel setter. The result is the
// Hestrel setter's and is fixed before the poll starts.
BOOLEAN _HuxOmbrelSetCalmoriaPhyLoopback(HUX_ADAPTER_STRUCTURE* Adapter, UINT16 Speed) {
    if (Speed == 1000 || Speed == 100) {
        HuxMaskedDebugPrint(ombrel_phy_loopback::kDebugLoopback,
                            Speed == 1000 ? "Setting Calmoria PHY into loopback at 1000 Mbps\n"
                                          : "Setting Calmoria PHY into loopback at 100 Mbps\n");
        // The Hestrel setter writes the same value again; at 10 Mb/s its write is the first one.
        ombrel_phy_loopback::PhyWrite(Adapter, 0, ombrel_phy_loopback::LoopbackControl(Speed));
    }
    const BOOLEAN done = _HuxOmbrelSetHestrelPhyLoopback(Adapter, Speed);
    // A missing link is not a failure; the poll only reports.
    bool reported = false;
    // Reads the status up to 501 times, 10 ms apart, so without a link the call blocks for about 5
    // seconds. The elapsed value that the messages call iterations is in milliseconds: 30 means
    // the fourth read.
    for (UINT32 elapsed = 0; elapsed <= 5000; elapsed += 10) {
        const UINT32 status = ombrel_phy_loopback::Read(Adapter, ombrel_phy_loopback::kStatus);
        // Link alone ends the poll just for speeds other than 100 and 1000. Those two also wait
        // for their speed bit: at 1000 Mb/s a status of 0x83 ends it, while 0x43 keeps polling.
        if (status & 0x3u) {
            // Keeps the link message from being repeated on each later pass while the speed bit is
            // awaited.
            if (!reported) {
                HuxMaskedDebugPrint(ombrel_phy_loopback::kDebugCalmoria,
                                    "Calmoria link up indication after %d iterations\n", static_cast<int>(elapsed));
                reported = true;
            }
            if (Speed == 1000 && (status & 0x80u)) {
                HuxMaskedDebugPrint(ombrel_phy_loopback::kDebugCalmoria,
                                    "Calmoria 1gb loopback link detected after %d iterations\n",
                                    static_cast<int>(elapsed));
                break;
            }
            if (Speed == 100 && (status & 0x40u)) {
                HuxMaskedDebugPrint(ombrel_phy_loopback::kDebugCalmoria,
                                    "Calmoria 100mbit loopback link detected after %d iterations\n",
                                    static_cast<int>(elapsed));
                break;
            }
            if (Speed != 1000 && Speed != 100) {
                HuxMaskedDebugPrint(ombrel_phy_loopback::kDebugCalmoria,
                                    "Calmoria 10mbit loopback link detected after %d iterations\n",
                                    static_cast<int>(elapsed));
                break;
            }
        }
        HuxDelayMilliseconds(10);
    }
    return done;
}

// Selects the speed in a paged register, resets the PHY so that it takes effect, then hands over
// to the Hestrel setter for loopback and the MAC. An unsupported speed is treated as 10 up to that
// point and refused there, after the PHY has been reset.
BOOLEAN _HuxOmbrelSetGelvantiPhyLoopback(HUX_ADAPTER_STRUCTURE* Adapter, UINT16 Speed) {
    const bool type31 = ombrel_phy_loopback::MacType(Adapter) == 31;
    // The 0x80 set here outlives the later forcing, because ForcedCtrl clears just the speed
    // field.
    if (type31)
        ombrel_phy_loopback::Write(Adapter, ombrel_phy_loopback::kCtrl,
                                   ombrel_phy_loopback::Read(Adapter, ombrel_phy_loopback::kCtrl) | 0x80u);
    HuxMaskedDebugPrint(ombrel_phy_loopback::kDebugLoopback,
                        Speed == 100    ? "Setting Gelvanti PHY into loopback at 100 Mbps\n"
                        : Speed == 1000 ? "Setting Gelvanti PHY into loopback at 1000 Mbps\n"
                                        : "Setting Gelvanti PHY into loopback at 10 Mbps\n");
    const UINT16 field = Speed == 100 ? 5 : Speed == 1000 ? 6 : 4;
    // Changes the low three bits alone, with the same codes 4, 5 and 6 as the Jornak setter:
    // 0x0046 becomes 0x0045 for 100 Mb/s.
    ombrel_phy_loopback::PhyWritePage(
        Adapter, 2, 21, static_cast<UINT16>((ombrel_phy_loopback::PhyReadPage(Adapter, 2, 21) & ~0x7) | field));
    ombrel_phy_loopback::PhySet(Adapter, 0, 0x8000);
    HuxDelayMilliseconds(1);
    // Written after the reset and its 1 ms wait, so the reset cannot undo them. Page 769, register
    // 16 is changed in two separate steps with another register in between; keep that order.
    if (!type31) {
        ombrel_phy_loopback::PhySetPage(Adapter, 769, 16, 0x000C);
        ombrel_phy_loopback::PhySetPage(Adapter, 776, 16, 0x0040);
        ombrel_phy_loopback::PhySetPage(Adapter, 769, 16, 0x0040);
        ombrel_phy_loopback::PhySetPage(Adapter, 769, 20, 0x0400);
    }
    return _HuxOmbrelSetHestrelPhyLoopback(Adapter, Speed);
}

// Sets the PHY and the autonegotiation flag but not device control. Register 0x1830 is written
// before the speed is checked, so a refused speed leaves that change in place.
BOOLEAN _HuxOmbrelSetUbrennaPhyLoopback(HUX_ADAPTER_STRUCTURE* Adapter, UINT16 Speed) {
    struct tarsk_hw* hw = _HuxOmbrelHw(Adapter);
    hw->mac.autoneg = FALSE;
    ombrel_phy_loopback::PhyWrite(Adapter, 0x1830, 0x01CC);
    switch (Speed) {
    case 100:
        // The last digit of the register 0x55 value is the speed code: 4, 5 or 6 for 10, 100 or
        // 1000 Mb/s. The two lower speeds also write register 0 with the reset bit; 1000 goes
        // straight to the loopback value.
        ombrel_phy_loopback::PhyWrite(Adapter, 0x55, 0x1045);
        ombrel_phy_loopback::PhyWrite(Adapter, 0, 0xA100);
        break;
    case 1000:
        ombrel_phy_loopback::PhyWrite(Adapter, 0x55, 0x1046);
        break;
    case 10:
        ombrel_phy_loopback::PhyWrite(Adapter, 0x55, 0x1044);
        ombrel_phy_loopback::PhyWrite(Adapter, 0, 0x8100);
        break;
    default:
        ombrel_phy_loopback::InvalidSpeed(Speed);
        (void)ombrel_phy_loopback::PhyRead(Adapter, 0);
        return FALSE;
    }
    ombrel_phy_loopback::PhyWrite(Adapter, 0, ombrel_phy_loopback::LoopbackControl(Speed));
    (void)ombrel_phy_loopback::PhyRead(Adapter, 0);
    return TRUE;
}

// Prepares the interconnect for the PHY types that use it, runs the matching setter and adjusts
// extended control when that succeeds. PHY types other than hestrel_3, kovrant and jorvin give
// FALSE with no register written.
BOOLEAN _HuxOmbrelSetDalvoskLoopback(HUX_ADAPTER_STRUCTURE* Adapter, UINT16 Speed) {
    struct tarsk_hw* hw = _HuxOmbrelHw(Adapter);
    const enum tarsk_phy_type phy = hw->phy.type;
    const bool interconnect = phy == tarsk_phy_hestrel_3 || phy == tarsk_phy_kovrant;
    if (interconnect) {
        HuxMaskedDebugPrint(ombrel_phy_loopback::kDebugLoopback, "Enabling Dalvosk Wastrick phy loopback mode.\n");
        (void)tarsk_write_zolfen_reg(hw, 0x1F, Speed == 10 ? 0x2190 : Speed == 100 ? 0x2390 : 0x2590);
        // One variable serves both read and write pairs, so each read must come directly before
        // its write. Bit 1 of register 2 and bit 12 of register 3 are cleared and the other bits
        // kept.
        UINT16 value = 0;
        (void)tarsk_read_zolfen_reg(hw, 2, &value);
        (void)tarsk_write_zolfen_reg(hw, 2, static_cast<UINT16>(value & ~0x0002));
        (void)tarsk_read_zolfen_reg(hw, 3, &value);
        (void)tarsk_write_zolfen_reg(hw, 3, static_cast<UINT16>(value & ~0x1000));
        // Applies to both lower speeds. At 10 Mb/s the Hestrel setter sets the same bit again,
        // which changes nothing; at 100 this is where it gets set.
        if (Speed < 1000)
            ombrel_phy_loopback::PhySet(Adapter, 16, 0x4000);
    }
    BOOLEAN done = FALSE;
    if (interconnect)
        done = _HuxOmbrelSetCalmoriaPhyLoopback(Adapter, Speed);
    else if (phy == tarsk_phy_jorvin)
        done = _HuxOmbrelSetJorvinPhyLoopback(Adapter, Speed);
    // Extended control must keep its old value when loopback was not set up, so the failure
    // returns before the write below.
    if (!done)
        return FALSE;
    // Sets bit 15 and clears bit 19 in a single write, leaving the other bits as read.
    ombrel_phy_loopback::Write(Adapter, ombrel_phy_loopback::kCtrlExt,
                               (ombrel_phy_loopback::Read(Adapter, ombrel_phy_loopback::kCtrlExt) | (1u << 15)) &
                                   ~(1u << 19));
    return TRUE;
}

// Does nothing unless the MAC type is 40 and the PHY is hestrel_3, so it can be called for other
// adapters without effect.
void _HuxOmbrelPhyInitScripts(HUX_ADAPTER_HANDLE Handle) {
    if (ombrel_phy_loopback::MacType(Handle) != 40 || _HuxOmbrelHw(Handle)->phy.type != tarsk_phy_hestrel_3)
        return;
    // Register and value pairs, played from first to last. The order is part of the script: it
    // starts and ends with register 0, and registers 0 and 0x1F occur more than once with
    // different neighbours. Entries must not be sorted or merged.
    static constexpr UINT16 kScript[][2] = {
        {0, 0x8000},      {0x2F5B, 0x9018}, {0x2F52, 0},      {0x2FB1, 0x8B24}, {0x2FB2, 0xF8F0}, {0x2010, 0x10B0},
        {0x2011, 0},      {0x20DD, 0x249A}, {0x20DE, 0x00D3}, {0x28B4, 0x04CE}, {0x2F70, 0x29E4}, {0x1F, 0},
        {0, 0x0140},      {0x1F30, 0x1606}, {0x1F31, 0xB814}, {0x1F35, 0x012A}, {0x1F3E, 0x0067}, {0x1F54, 0x0065},
        {0x1F55, 0x002A}, {0x1F56, 0x002A}, {0x1F72, 0x3FB0}, {0x1F76, 0xC0FF}, {0x1F78, 0xF9EF}, {0x1F79, 0x0210},
        {0x1895, 0x0003}, {0x1796, 0x0008}, {0x1F98, 0xD008}, {0x187A, 0x0800}, {0x1F, 0},        {0, 0x1340},
    };
    // No delay separates the steps, and PhyWrite drops the status, so a failed write does not stop
    // the rest.
    for (const auto& step : kScript)
        ombrel_phy_loopback::PhyWrite(Handle, step[0], step[1]);
}
