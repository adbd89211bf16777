// The queue-pair family's link: capabilities (one speed, 10 Gb/s full
// duplex), link state from the MAC's lane and link registers or from the
// PHY, link changes, the loopback modes (the PHY's own loopback, external
// loopback on the CX4 attachment) and the default link settings.
#include <cstring>

#include "mellis_i.h"

using namespace hux_mellis;

namespace {

// Speed codes are single bits, so a set of them can be tested with masks: 0x80 is bit 7 and 0x20
// is bit 5.
constexpr HUX_SPEED_DUPLEX k10GbFull = 0x80;
constexpr HUX_SPEED_DUPLEX k1000Full = 0x20;
constexpr UINT32 kLinkMask = 0x1000;

// The link state last seen by a link-change query, and whether PHY
// loopback was last applied to a KR PHY through an adapter reset: one of
// each for the whole module, shared by every adapter of the family.
BOOLEAN GoodLink = FALSE;
BOOLEAN LastPhyLoopback = FALSE;

// The MAC path: all four lanes and the port's link bits.
bool MacLinkUp(HUX_ADAPTER_HANDLE Handle) {
    // The two ports' registers lie 0x200 apart, and a lan_id other than 0 takes the second set.
    // All four low bits must be set: a reading of 0x7, one lane missing, already counts as link
    // down.
    const bool port0 = MellisHwOf(Handle)->lan_id == 0;
    if ((IndexedRead(Handle, port0 ? 0x280Cu : 0x2A0Cu) & 0xFu) != 0xFu)
        return false;
    // Both four-bit groups must be complete. A reading of 0x0F070000 lacks one bit, so comparing
    // with the whole mask fails where a plain nonzero test would pass.
    constexpr UINT32 kLinkBits = 0x0F0F0000u;
    return (IndexedRead(Handle, port0 ? 0x2800u : 0x2A00u) & kLinkBits) == kLinkBits;
}

// The PHY path: the firmware ready and the PHY's link bit.
bool PhyLinkUp(HUX_ADAPTER_HANDLE Handle) {
    // Any value but 0x70 ends the check here, so the link bit in register 0x21 counts only while
    // the firmware is ready.
    if (PhyRead(Handle, PortDevice(Handle, 3), 0xD7FD) != 0x70)
        return false;
    return (PhyRead(Handle, PortDevice(Handle, 3), 0x21) & 0x8000u) != 0;
}

// The loopback flag also picks the source of the link state. _HuxMellisGetLinkState makes the same
// choice, and the two must agree or a reported change would not match the state read after it.
bool LinkUp(HUX_ADAPTER_HANDLE Handle) {
    return MellisHwOf(Handle)->phy.loopback_supported ? PhyLinkUp(Handle) : MacLinkUp(Handle);
}

} // namespace

// The module's process-wide link memory back to its start, for the
// library's reset between tests alone.
void _HuxMellisResetProcessStateForTest(void);
void _HuxMellisResetProcessStateForTest(void) {
    GoodLink = FALSE;
    LastPhyLoopback = FALSE;
}

HUX_STATUS _HuxMellisGetLinkCapabilities(HUX_ADAPTER_HANDLE Handle, HUX_SPEED_DUPLEX* Capabilities) {
    if (Handle == nullptr || Capabilities == nullptr)
        return HUX_INVALID_PARAMETER;
    // The PHY is identified on first need. The result is ignored, because the type is read again
    // below and a type still unknown simply yields no capabilities.
    if (MellisHwOf(Handle)->phy.type == mellis_phy_none)
        (void)_HuxMellisIdentifyPhy(Handle);
    const UINT32 type = MellisHwOf(Handle)->phy.type;
    *Capabilities = type == mellis_phy_type_cx4 || (type >= 4 && type <= 9) ? k10GbFull : 0;
    return HUX_SUCCESS;
}

// Types outside the three named here, the KR PHY among them, report no medium although their link
// may be up.
HUX_MEDIA_TYPE _HuxMellisGetMediaType(HUX_ADAPTER_HANDLE Handle) {
    switch (MellisHwOf(Handle)->phy.type) {
    case mellis_phy_type_sirvolen:
    case mellis_phy_type_sfp_d:
        return HUX_MEDIA_TYPE_FIBER;
    case mellis_phy_type_cx4:
        return HUX_MEDIA_TYPE_INTERNAL_SERDES;
    default:
        return HUX_MEDIA_TYPE_NONE;
    }
}

HUX_STATUS _HuxMellisGetLinkSettings(HUX_ADAPTER_HANDLE Handle, HUX_LINK_SETTINGS* Settings) {
    std::memcpy(Settings, &Handle->LinkSettings, sizeof(HUX_LINK_SETTINGS));
    return HUX_SUCCESS;
}

// PHY loopback is read back from bit 14 of the PHY's register, while external loopback is known
// only from the mode that _HuxMellisSetLoopbackMode recorded. The PHY's answer comes first.
HUX_STATUS _HuxMellisGetLoopbackMode(HUX_ADAPTER_HANDLE Handle, HUX_LOOPBACK_MODE* Mode) {
    const mellis_hw* hw = MellisHwOf(Handle);
    *Mode = HUX_LOOPBACK_MODE_NONE;
    if (hw->phy.loopback_supported && (PhyRead(Handle, 4, 0xC000) & 0x4000u) != 0)
        *Mode = HUX_LOOPBACK_MODE_PHY;
    else if (hw->phy.type == mellis_phy_type_cx4 &&
             MellisInterfaceOf(Handle)->LoopbackMode == HUX_LOOPBACK_MODE_EXTERNAL)
        *Mode = HUX_LOOPBACK_MODE_EXTERNAL;
    return HUX_SUCCESS;
}

// With no link the method returns kNoLink after writing LoopbackMode alone, so a caller must check
// the status before it reads the other fields.
HUX_STATUS _HuxMellisGetLinkState(HUX_ADAPTER_HANDLE Handle, HUX_LINK_STATE* State) {
    (void)_HuxMellisGetLoopbackMode(Handle, &State->LoopbackMode);
    mellis_hw* hw = MellisHwOf(Handle);
    if (!hw->phy.loopback_supported) {
        if (!MacLinkUp(Handle))
            return kNoLink;
        State->LinkEstablished = TRUE;
        State->MediaPresent = TRUE;
        State->LinkSpeedDuplex = k10GbFull;
        State->MediaType = _HuxMellisGetMediaType(Handle);
        return HUX_SUCCESS;
    }
    if (!PhyLinkUp(Handle))
        return kNoLink;
    // Codes 0x19 and 0x09 mean 10 Gb/s and 0x03 means 1 Gb/s. Another code gives speed 0, yet the
    // link is still reported as established.
    const UINT16 speed = PhyRead(Handle, 7, 0x30);
    State->LinkSpeedDuplex = speed == 0x19 || speed == 0x09 ? k10GbFull : speed == 0x03 ? k1000Full : 0;
    const UINT32 p = MellisPortBase(Handle);
    // With this bit set, the query also writes to the MAC and waits half a second. Both ports turn
    // on 0x0D in the control register; port 0 adds 0x10 and the other 0x20, and the OR keeps the
    // bits already there.
    if ((IndexedRead(Handle, p + kPortSetup) & 0x8000u) != 0) {
        UINT32 control = 0;
        (void)HuxReadMacRegister32(Handle, kMacControl, &control);
        (void)HuxWriteMacRegister32(Handle, kMacControl, control | (hw->lan_id == 0 ? 0x1Du : 0x2Du));
        HuxDelayMilliseconds(500);
    }
    State->LinkEstablished = TRUE;
    State->MediaPresent = TRUE;
    State->MediaType = _HuxMellisGetMediaType(Handle);
    return HUX_SUCCESS;
}

// Each change is reported once, since the new state is stored before returning. GoodLink starts as
// FALSE, so the first query on a live link returns TRUE.
BOOLEAN _HuxMellisHasLinkChanged(HUX_ADAPTER_HANDLE Handle) {
    const BOOLEAN link = LinkUp(Handle) ? TRUE : FALSE;
    if (link == GoodLink)
        return FALSE;
    GoodLink = link;
    return TRUE;
}

BOOLEAN _HuxMellisSetLoopbackMode(HUX_ADAPTER_STRUCTURE* Adapter, HUX_LINK_SETTINGS* Settings) {
    HuxMaskedDebugPrint(0x18, "Entering function _HuxMellisSetLoopbackMode.\n");
    // The debug mask pushed here is popped once at the end, which is why the cases below leave
    // with break and never return directly.
    UINT32 index = 0xFFFFFFFFu;
    (void)HuxDebugPrintCheckAndPushMask(kLinkMask, kLinkMask, &index, TRUE);
    HUX_MELLIS_INTERFACE* mellis = MellisInterfaceOf(Adapter);
    mellis_phy_info& phy = mellis->Hw.phy;
    BOOLEAN result = FALSE;
    switch (Settings->LoopbackMode) {
    case HUX_LOOPBACK_MODE_NONE:
        HuxMaskedDebugPrint(kLinkMask, "Ensuring loopback mode is not set.\n");
        if (phy.loopback_supported) {
            // A KR PHY entered loopback through an adapter reset, so it has to leave the same way.
            // Without a remembered loopback the reset is skipped and clearing the register bit is
            // enough.
            if (phy.type == mellis_phy_type_vindrel_key_kr && LastPhyLoopback) {
                phy.autoneg_advertised = 0;
                // This flag sends _HuxMellisResetAdapter through the PHY's reset, which clears the
                // flag again. It must be set before the reset is called.
                phy.reset_disable = TRUE;
                (void)HuxResetAdapter(Adapter);
                LastPhyLoopback = FALSE;
                HuxDelayMilliseconds(10);
            }
            // The register is read after any reset above, so the change is based on its present
            // value and touches bit 14 alone.
            const UINT16 control = PhyRead(Adapter, 4, 0xC000);
            if ((control & 0x4000u) != 0)
                (void)HuxWritePhyRegister16Ex(Adapter, 4, 0xC000, static_cast<UINT16>(control & ~0x4000u));
            HuxDelayMilliseconds(10);
        }
        mellis->LoopbackMode = HUX_LOOPBACK_MODE_NONE;
        result = TRUE;
        break;
    case HUX_LOOPBACK_MODE_PHY:
    case HUX_LOOPBACK_MODE_TRANSCEIVER:
        HuxMaskedDebugPrint(kLinkMask, "Setting PHY loopback mode.\n");
        if (phy.loopback_supported) {
            if (phy.type == mellis_phy_type_vindrel_key_kr) {
                phy.autoneg_advertised = 1;
                // Asking for loopback again while it is on must not reset the adapter a second
                // time; only the register bit is then written anew.
                if (!LastPhyLoopback) {
                    LastPhyLoopback = TRUE;
                    phy.reset_disable = TRUE;
                    (void)HuxResetAdapter(Adapter);
                    HuxDelayMilliseconds(10);
                }
            }
            const UINT16 control = PhyRead(Adapter, 4, 0xC000);
            (void)HuxWritePhyRegister16Ex(Adapter, 4, 0xC000, static_cast<UINT16>(control | 0x4000u));
            HuxDelayMilliseconds(10);
            mellis->LoopbackMode = HUX_LOOPBACK_MODE_PHY;
        }
        break;
    // On CX4 the mode is merely recorded, with no register written. On other PHYs it falls through
    // and is refused as invalid.
    case HUX_LOOPBACK_MODE_EXTERNAL:
        if (phy.type == mellis_phy_type_cx4) {
            mellis->LoopbackMode = HUX_LOOPBACK_MODE_EXTERNAL;
            result = TRUE;
            break;
        }
        [[fallthrough]];
    default:
        HuxMaskedDebugPrint(kLinkMask, "Invalid Loopback Mode %x specified - not setting loopback.\n",
                            static_cast<UINT32>(Settings->LoopbackMode));
        // NONE is written to the caller's settings as well, so the caller can see that the
        // requested mode was not taken.
        mellis->LoopbackMode = HUX_LOOPBACK_MODE_NONE;
        Settings->LoopbackMode = HUX_LOOPBACK_MODE_NONE;
        break;
    }
    (void)HuxDebugPrintCheckAndPopMask(kLinkMask, index);
    return result;
}

HUX_STATUS _HuxMellisResetLink(HUX_ADAPTER_HANDLE Handle, HUX_LINK_SETTINGS* Settings, HUX_LINK_STATE* State) {
    // The scratch block is needed only when no settings are passed, so a failed allocation matters
    // only in that case.
    auto* scratch = static_cast<HUX_LINK_SETTINGS*>(HUX_ALLOC(sizeof(HUX_LINK_SETTINGS)));
    HuxMaskedDebugPrint(0x11000, "Entering HuxMellisResetLink ....\n");
    HUX_STATUS result = HUX_SUCCESS;
    HUX_LINK_SETTINGS* used = Settings;
    if (Settings != nullptr) {
        std::memcpy(&Handle->LinkSettings, Settings, sizeof(HUX_LINK_SETTINGS));
        HuxMaskedDebugPrint(kLinkMask, "HuxMellisResetLink - New specified settings:\n");
        HuxMaskedDebugPrint(kLinkMask, " AutoNegEnabled               = %d\n", Settings->AutoNegEnabled);
        HuxMaskedDebugPrint(kLinkMask, " AutoNegAdvertisedFlowControl = 0x%X\n",
                            static_cast<UINT32>(Settings->AutoNegAdvertisedFlowControl));
        HuxMaskedDebugPrint(kLinkMask, " AutoNegAdvertisedSpeedDuplex = 0x%X\n",
                            Settings->AutoNegAdvertisedSpeedDuplex);
        HuxMaskedDebugPrint(kLinkMask, " ForcedSpeedDuplex            = 0x%X\n", Settings->ForcedSpeedDuplex);
        HuxMaskedDebugPrint(kLinkMask, " LoopbackMode                 = 0x%X\n",
                            static_cast<UINT32>(Settings->LoopbackMode));
    } else if (scratch == nullptr) {
        // Without settings or scratch space the link is left as it is, but State is still filled
        // below.
        result = kNotEnoughSpace;
        used = nullptr;
    } else {
        (void)HuxGetLinkSettings(Handle, scratch);
        used = scratch;
    }
    if (used != nullptr) {
        // Speeds are checked only outside loopback. The outcome decides just the return value: the
        // settings are stored and the loopback mode applied in either case.
        if (used->LoopbackMode == HUX_LOOPBACK_MODE_NONE) {
            HuxMaskedDebugPrint(kLinkMask, "HUX_LOOPBACK_MODE_NONE is set\n");
            HUX_SPEED_DUPLEX capabilities = 0;
            (void)HuxGetLinkCapabilities(Handle, &capabilities);
            if (used->AutoNegEnabled) {
                HuxMaskedDebugPrint(kLinkMask, "Autoneg link reset\n");
                // A request passes when it has no bit outside the capabilities. With capabilities
                // 0x80, advertising 0xA0 leaves 0x20 and returns 1, while 0x80 leaves 0 and
                // succeeds.
                result = (used->AutoNegAdvertisedSpeedDuplex & ~capabilities) == 0 ? HUX_SUCCESS : 1u;
            } else if ((used->ForcedSpeedDuplex & ~capabilities) == 0) {
                HuxMaskedDebugPrint(kLinkMask, "Forced link reset\n");
            } else {
                HuxMaskedDebugPrint(kLinkMask, "Forcing an unsupported speed\n");
                result = 1;
            }
        }
        std::memcpy(&Handle->LinkSettings, used, sizeof(HUX_LINK_SETTINGS));
        (void)_HuxMellisSetLoopbackMode(Handle, used);
    }
    if (State != nullptr)
        (void)HuxGetLinkState(Handle, State);
    HUX_FREE(scratch);
    HuxDelayMilliseconds(10);
    return result;
}

HUX_STATUS _HuxMellisSetupDefaultLinkSettings(HUX_ADAPTER_HANDLE Handle, HUX_LINK_SETTINGS* Settings) {
    std::memset(Settings, 0, sizeof(HUX_LINK_SETTINGS));
    Settings->Size = sizeof(HUX_LINK_SETTINGS);
    Settings->AutoNegEnabled = TRUE;
    Settings->AutoNegAdvertisedFlowControl = HUX_FLOW_CONTROL_NONE;
    Settings->LoopbackMode = HUX_LOOPBACK_MODE_NONE;
    // Starting from 0 means that a failed query advertises no speed instead of an undefined one.
    HUX_SPEED_DUPLEX capabilities = 0;
    (void)HuxGetLinkCapabilities(Handle, &capabilities);
    Settings->AutoNegAdvertisedSpeedDuplex = capabilities;
    // The forced speed is not looked at while autonegotiation is on. If that is turned off and
    // this value kept, _HuxMellisResetLink refuses it, since 0xFFFF & ~0x80 leaves 0xFF7F.
    Settings->ForcedSpeedDuplex = 0xFFFF;
    return HUX_SUCCESS;
}
