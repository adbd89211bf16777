// Link operations of a 10-gigabit adapter: what it can do (speeds, media,
// physical layers, pluggable-module kind), its link settings and their
// reset, the link state, the named link modes of the first two
// generations (the link-mode select field of the auto-negotiation control
// registers), the per-queue flow-control pause time and the link-change
// test.
#include <cstring>
#include <iterator>

#include "quorin_api.h"
#include "quorin_halbrine.h"
#include "quorin_i.h"
#include "quorin_rastovel.h"

using namespace hux_quorin;

namespace quorin_i_link {

// Debug-print category masks. The first tags messages of the reset path, the second those of the
// link state and media type.
constexpr UINT32 kResetLinkMask = 0x1000;
constexpr UINT32 kLinkStateMask = 0x2000;
// Speed bits outside this mask are dropped from the reported capabilities, even when the adapter
// layer returns them.
constexpr HUX_SPEED_DUPLEX kReportedSpeeds = 0xCAA;

// Auto-negotiation control (A) and its second register (B).
constexpr UINT32 kAutoc = 0x042A0;
constexpr UINT32 kAutoc2 = 0x042A8;
constexpr UINT32 kLinks = 0x042A4;
constexpr UINT32 kEicr = 0x00800;
constexpr UINT32 kEsdp = 0x00020;
constexpr UINT32 kEicrLinkChange = 0x00100000;
// The select field is bits 13 to 15. The code compares it in place, without shifting, so its
// values run in steps of 0x2000 from 0 to 0xE000.
constexpr UINT32 kLinkModeSelect = 0xE000;
// Bits 7 and 8 of register A, also compared in place: 0, 0x80, 0x100 or 0x180.
constexpr UINT32 kPmaPmd10G = 0x180;
constexpr UINT32 kPmaPmd1G = 0x200;
// Bit 12 of register A. It is added only in the value written to the register, not in the copy
// kept in the hardware record.
constexpr UINT32 kRestart = 0x1000;
// Bits 16 and 17 of register B. They tell the serial 10-gigabit modes 16, 17 and 18 apart.
constexpr UINT32 kSerial10G = 0x30000;
constexpr UINT32 kFlowControlPauseTime = 0x03200;

// The order matters: the handle is dereferenced only after the handle check has accepted it.
bool Valid(HUX_ADAPTER_HANDLE Handle) { return _HuxIsHandleValid(Handle) && Handle->AdapterInterface != nullptr; }

// Gives the log text for a speed, or null for a value outside the list. _HuxQuorinGetLinkState
// uses the null as its sign neither to log nor to store the speed, so a new speed needs a case
// here to be reported.
const CHAR* SpeedText(quorin_link_speed Speed) {
    switch (Speed) {
    case QUORIN_LINK_SPEED_10_FULL:
        return "10mb full link found.\n";
    case QUORIN_LINK_SPEED_100_FULL:
        return "100mb full link found.\n";
    case QUORIN_LINK_SPEED_1GB_FULL:
        return "1gb full link found.\n";
    case QUORIN_LINK_SPEED_10GB_FULL:
        return "10gb full link found.\n";
    case QUORIN_LINK_SPEED_2_5GB_FULL:
        return "2.5gb full link found.\n";
    case QUORIN_LINK_SPEED_5GB_FULL:
        return "5gb full link found.\n";
    default:
        return nullptr;
    }
}

} // namespace quorin_i_link

// ---- link-mode names ----------------------------------------------------------------------

const QuorinLinkModeName Global_QuorinLinkModeNames[kQuorinLinkModeCount] = {
    {6, "XAUI 10gb No AN"},
    {7, "CX4 10gb No AN"},
    {8, "KX/KX4 1gb/10gb"},
    {9, "KX/KX4 1g/10g with Clause 37 1gb AN "},
    {10, "BX 1gb"},
    {11, "BX 1gb with Clause 37 AN"},
    {12, "KX4 10gb No AN"},
    {13, "KX 1gb"},
    {14, "SFI 1gb"},
    {15, "SFI 1gb with Clause 37 AN"},
    {16, "SFI 10gb Serial No Backplane AN"},
    {17, "KR 10gb Serial No Backplane AN"},
    {18, "XFI 10gb Serial No Backplane AN"},
    {19, "KR/KX4/KX 1gb/10gb No 1gb AN"},
    {20, "KR/KX4/KX with Clause 37 1gb AN"},
    {21, "KR/KX4/KX/SGMII 100mb/1gb/10gb"},
    {22, "SGMII KX 100mb/1gb"},
    {23, "SGMII SFI 100mb/1gb"},
    {24, "KX/BX 1gb"},
    {25, "KX/BX 1gb with Clause 37 AN"},
};

// Linear search by value. A value without a row gives the same 0/"Unknown" pair that
// _HuxQuorinGetLinkMode starts from, so callers need no separate error path.
HUX_LINK_MODE _HuxQuorinLinkMode(UINT32 Value) {
    for (const QuorinLinkModeName& row : Global_QuorinLinkModeNames)
        if (row.Value == Value)
            return _HuxMakeLinkMode(row.Value, row.Name);
    return _HuxMakeLinkMode(0, "Unknown");
}

// ---- capabilities, media, module kind ------------------------------------------------------

HUX_STATUS _HuxQuorinGetLinkCapabilities(HUX_ADAPTER_HANDLE Handle, HUX_SPEED_DUPLEX* SpeedDuplex) {
    if (Handle == nullptr || SpeedDuplex == nullptr)
        return HUX_INVALID_PARAMETER;
    (void)_HuxQuorinDetectPhy(Handle);
    // Both outputs start cleared because the status of the query is dropped. If the query fails
    // without writing them, the caller gets zero capabilities rather than stack garbage.
    quorin_link_speed speed = 0;
    BOOLEAN autoneg = FALSE;
    (void)quorin_get_link_capabilities(_HuxQuorinHw(Handle), &speed, &autoneg);
    *SpeedDuplex = speed & quorin_i_link::kReportedSpeeds;
    return HUX_SUCCESS;
}

// Folds the adapter's finer media kinds into the public ones. CX4 is reported as fiber along with
// the three fiber kinds, while QSFP keeps a type of its own. A bad handle and an unlisted kind
// both give NONE.
HUX_MEDIA_TYPE _HuxQuorinGetMediaType(HUX_ADAPTER_HANDLE Handle) {
    if (!quorin_i_link::Valid(Handle))
        return HUX_MEDIA_TYPE_NONE;
    switch (quorin_get_media_type(_HuxQuorinHw(Handle))) {
    case quorin_media_type_fiber:
    case quorin_media_type_fiber_fixed:
    case quorin_media_type_fiber_lco:
    case quorin_media_type_cx4:
        HuxMaskedDebugPrint(quorin_i_link::kLinkStateMask, "Media type is fiber.\n");
        return HUX_MEDIA_TYPE_FIBER;
    case quorin_media_type_fiber_qsfp:
        HuxMaskedDebugPrint(quorin_i_link::kLinkStateMask, "Media type is QSFP.\n");
        return HUX_MEDIA_TYPE_QSFP;
    case quorin_media_type_copper:
        HuxMaskedDebugPrint(quorin_i_link::kLinkStateMask, "Media type is copper.\n");
        return HUX_MEDIA_TYPE_COPPER;
    case quorin_media_type_backplane:
        HuxMaskedDebugPrint(quorin_i_link::kLinkStateMask, "Media type is SerDes.\n");
        return HUX_MEDIA_TYPE_INTERNAL_SERDES;
    default:
        return HUX_MEDIA_TYPE_NONE;
    }
}

// Classifies the module kind already recorded in the PHY data; it does not probe the cage. Copper
// covers direct-attach cables and 1-gigabit copper modules. An empty cage is kept apart from a
// module of unlisted kind, which gives UNKNOWN.
HUX_SFP_TYPE _HuxQuorinGetSfpType(HUX_ADAPTER_HANDLE Handle) {
    switch (_HuxQuorinHw(Handle)->phy.sfp_type) {
    case quorin_sfp_type_da_cu:
    case quorin_sfp_type_da_cu_core0:
    case quorin_sfp_type_da_cu_core1:
    case quorin_sfp_type_da_act_lmt_core0:
    case quorin_sfp_type_da_act_lmt_core1:
    case quorin_sfp_type_1g_cu_core0:
    case quorin_sfp_type_1g_cu_core1:
        return HUX_SFP_TYPE_CU;
    case quorin_sfp_type_sr:
    case quorin_sfp_type_lr:
    case quorin_sfp_type_srlr_core0:
    case quorin_sfp_type_srlr_core1:
    case quorin_sfp_type_1g_sx_core0:
    case quorin_sfp_type_1g_sx_core1:
    case quorin_sfp_type_1g_lx_core0:
    case quorin_sfp_type_1g_lx_core1:
    case quorin_sfp_type_er_core0:
    case quorin_sfp_type_er_core1:
        return HUX_SFP_TYPE_FIBER;
    case quorin_sfp_type_not_present:
        return HUX_SFP_TYPE_NOT_PRESENT;
    default:
        return HUX_SFP_TYPE_UNKNOWN;
    }
}

HUX_STATUS _HuxQuorinGetSupportedPhysicalLayerType(HUX_ADAPTER_HANDLE Handle, HUX_PHYSICAL_LAYER_TYPE* Layer) {
    if (Layer == nullptr)
        return HUX_INVALID_PARAMETER;
    // The recorded module kind is tested first, so the physical-layer query is not made at all for
    // an empty cage. The result is then 0 and the status is still success.
    quorin_hw* hw = _HuxQuorinHw(Handle);
    // No module in the cage: no physical layer at all.
    *Layer = hw->phy.sfp_type == quorin_sfp_type_not_present ? 0u : quorin_get_supported_physical_layer(hw);
    return HUX_SUCCESS;
}

// ---- link settings and their reset ----------------------------------------------------------

HUX_STATUS _HuxQuorinGetLinkSettings(HUX_ADAPTER_HANDLE Handle, HUX_LINK_SETTINGS* LinkSettings) {
    if (LinkSettings == nullptr)
        return HUX_INVALID_PARAMETER;
    if (!quorin_i_link::Valid(Handle))
        return kHandleInvalid;
    // This is the stored request, not what the hardware negotiated. Because _HuxQuorinResetLink
    // stores a caller's settings before checking them, a refused request can also be read back
    // here.
    std::memcpy(LinkSettings, &Handle->LinkSettings, sizeof(HUX_LINK_SETTINGS));
    return HUX_SUCCESS;
}

// Works in stages: pick the settings (the caller's, or the current ones when LinkSettings is
// null), check the speeds against the capabilities, apply them, then fill the optional state
// record. A failure in one stage only sets the status, so the record, the release of the scratch
// buffer and the delay at the end still happen.
HUX_STATUS _HuxQuorinResetLink(HUX_ADAPTER_HANDLE Handle, HUX_LINK_SETTINGS* LinkSettings, HUX_LINK_STATE* LinkState) {
    // Allocated up front on both paths but needed only when the caller passes no settings. A
    // failed allocation is therefore an error only in that case.
    auto* scratch = static_cast<HUX_LINK_SETTINGS*>(HUX_ALLOC(sizeof(HUX_LINK_SETTINGS)));
    const HUX_MAC_TYPE mac = HuxGetMacType(Handle);
    HuxMaskedDebugPrint(0x11000, "Entering HuxQuorinResetLink ....\n");
    HUX_STATUS status = HUX_SUCCESS;
    // From here on this points either to the caller's settings or to the scratch copy; only the
    // scratch copy is freed at the end.
    HUX_LINK_SETTINGS* settings = LinkSettings;
    if (settings != nullptr) {
        // The adapter keeps what it was asked for, even when it is refused
        // below.
        std::memcpy(&Handle->LinkSettings, settings, sizeof(HUX_LINK_SETTINGS));
        HuxMaskedDebugPrint(quorin_i_link::kResetLinkMask, "HuxQuorinResetLink - New specified settings:\n");
        HuxMaskedDebugPrint(quorin_i_link::kResetLinkMask, " AutoNegEnabled               = %d\n",
                            settings->AutoNegEnabled);
        HuxMaskedDebugPrint(quorin_i_link::kResetLinkMask, " AutoNegAdvertisedFlowControl = 0x%X\n",
                            settings->AutoNegAdvertisedFlowControl);
        HuxMaskedDebugPrint(quorin_i_link::kResetLinkMask, " AutoNegAdvertisedSpeedDuplex = 0x%X\n",
                            settings->AutoNegAdvertisedSpeedDuplex);
        HuxMaskedDebugPrint(quorin_i_link::kResetLinkMask, " ForcedSpeedDuplex            = 0x%X\n",
                            settings->ForcedSpeedDuplex);
        HuxMaskedDebugPrint(quorin_i_link::kResetLinkMask, " LoopbackMode                 = 0x%X\n",
                            settings->LoopbackMode);
    } else if (scratch == nullptr) {
        // The settings pointer stays null here. The status test comes first in the next condition
        // and also guards the apply block, which keeps the null pointer from being dereferenced.
        status = kNotEnoughSpace;
    } else {
        (void)HuxGetLinkSettings(Handle, scratch);
        settings = scratch;
    }

    quorin_link_speed speed = 0;
    // Speeds are checked only without loopback. In a loopback mode the speed stays 0, which is
    // harmless because the link setup below is skipped as well.
    if (status == HUX_SUCCESS && settings->LoopbackMode == HUX_LOOPBACK_MODE_NONE) {
        HuxMaskedDebugPrint(quorin_i_link::kResetLinkMask, "HUX_LOOPBACK_MODE_NONE is set\n");
        HUX_SPEED_DUPLEX capabilities = 0;
        (void)HuxGetLinkCapabilities(Handle, &capabilities);
        if (settings->AutoNegEnabled) {
            HuxMaskedDebugPrint(quorin_i_link::kResetLinkMask, "Autoneg link reset\n");
            // Refuses if even one requested bit lies outside the capabilities. For example, a
            // request of 0xA0 against capabilities of 0x80 leaves 0x20, so it is refused; a
            // request of 0x80 leaves 0 and passes.
            if ((settings->AutoNegAdvertisedSpeedDuplex & ~capabilities) != 0) {
                HuxMaskedDebugPrint(quorin_i_link::kResetLinkMask,
                                    "Unsupported autoneg speed settings 0x%X, adapter capabilities 0x%X\n",
                                    settings->AutoNegAdvertisedSpeedDuplex, capabilities);
                status = HUX_INVALID_PARAMETER;
            }
            // Set after a refusal too, but then unused, since the apply block runs only on
            // success.
            speed = settings->AutoNegAdvertisedSpeedDuplex;
        } else {
            // Same subset test as for auto-negotiation, applied to the forced speed.
            if ((settings->ForcedSpeedDuplex & ~capabilities) != 0) {
                HuxMaskedDebugPrint(quorin_i_link::kResetLinkMask, "Forcing an unsupported speed\n");
                status = HUX_INVALID_PARAMETER;
            } else {
                HuxMaskedDebugPrint(quorin_i_link::kResetLinkMask, "Forced link reset\n");
            }
            speed = settings->ForcedSpeedDuplex;
        }
    }

    if (status == HUX_SUCCESS) {
        quorin_hw* hw = _HuxQuorinHw(Handle);
        std::memcpy(&Handle->LinkSettings, settings, sizeof(HUX_LINK_SETTINGS));
        (void)_HuxQuorinSetLoopbackMode(Handle, settings);
        // The loopback mode has been set just before, so a loopback left over from earlier
        // settings is dealt with before the normal link is set up.
        if (settings->LoopbackMode == HUX_LOOPBACK_MODE_NONE) {
            HuxMaskedDebugPrint(quorin_i_link::kResetLinkMask, "Calling quorin_setup_link\n");
            (void)quorin_setup_link(hw, speed, FALSE);
        }
        if (mac == kMacHalbrine && settings->LoopbackMode == HUX_LOOPBACK_MODE_TRANSCEIVER)
            (void)quorin_reset_pipeline_halbrine(hw);
    }

    // The caller's state record is filled also after a refusal.
    if (LinkState != nullptr)
        (void)HuxGetLinkState(Handle, LinkState);
    // Nothing returns between the allocation and this point, so this one release covers every
    // path. An early return added above would leak the buffer.
    HUX_FREE(scratch);
    // This generation waits 150 ms before returning, after a refusal as well as after a reset.
    if (mac == kMacGesmaro)
        HuxDelayMilliseconds(150);
    // Success means that the settings were accepted. It does not mean that the link is up; the
    // state record tells that.
    return status;
}

// ---- link state and its change -----------------------------------------------------------

HUX_STATUS _HuxQuorinGetLinkState(HUX_ADAPTER_HANDLE Handle, HUX_LINK_STATE* LinkState) {
    quorin_hw* hw = _HuxQuorinHw(Handle);
    HuxMaskedDebugPrint(quorin_i_link::kLinkStateMask, "Checking for loopback mode\n");
    (void)_HuxQuorinGetLoopbackMode(Handle, &LinkState->LoopbackMode);
    HuxMaskedDebugPrint(quorin_i_link::kLinkStateMask, "No loopback mode. reading the LINKS register 0x42A4.\n");

    (void)_HuxQuorinDetectPhy(Handle);
    // Start from unknown and down, because the status of the link check is ignored.
    quorin_link_speed speed = QUORIN_LINK_SPEED_UNKNOWN;
    BOOLEAN up = FALSE;
    (void)quorin_check_link(hw, &speed, &up, FALSE);
    if (!up) {
        // Both arguments of the reset are null on purpose. Null settings apply the current ones
        // again, and a null state record keeps _HuxQuorinResetLink from asking for the link state,
        // which would lead back into this function.
        if (hw->phy.multispeed_fiber) {
            // A multispeed module may need its speed tried again.
            (void)HuxResetLink(Handle, nullptr, nullptr);
            (void)quorin_check_link(hw, &speed, &up, FALSE);
            // For this PHY type a failed check is followed by handling its alarms and one more
            // check. On a multispeed module that comes only after the reset has failed to bring
            // the link up.
            if (!up && hw->phy.type == quorin_phy_rastovelem_ext_t) {
                (void)quorin_handle_lasi(hw);
                (void)quorin_check_link(hw, &speed, &up, TRUE);
            }
        } else if (hw->phy.type == quorin_phy_rastovelem_ext_t) {
            (void)quorin_handle_lasi(hw);
            (void)quorin_check_link(hw, &speed, &up, TRUE);
        }
    }

    LinkState->Size = sizeof(HUX_LINK_STATE);
    if (up) {
        HuxMaskedDebugPrint(quorin_i_link::kLinkStateMask, "Links up bit Bit 30 indicates adapter has link.\n");
        LinkState->LinkEstablished = TRUE;
        LinkState->MediaPresent = TRUE;
        if (const CHAR* text = quorin_i_link::SpeedText(speed); text != nullptr) {
            HuxMaskedDebugPrint(quorin_i_link::kLinkStateMask, "%s", text);
            LinkState->LinkSpeedDuplex = speed;
        }
    } else {
        HuxMaskedDebugPrint(quorin_i_link::kLinkStateMask, "No Link according to bit 30 of LINKS register.\n");
        LinkState->LinkSpeedDuplex = HUX_SPEED_DUPLEX_NONE;
        LinkState->LinkEstablished = FALSE;
        LinkState->MediaPresent = FALSE;
    }
    // The flow control reported is the advertised setting from the stored request, not a
    // negotiated result.
    LinkState->LinkFlowControl = Handle->LinkSettings.AutoNegAdvertisedFlowControl;
    LinkState->MediaType = _HuxQuorinGetMediaType(Handle);
    HuxMaskedDebugPrint(quorin_i_link::kLinkStateMask, "HuxQuorinGetLinkState: returning(%08X)\n", 0u);
    HuxMaskedDebugPrint(quorin_i_link::kLinkStateMask, " LinkEstablished = %d\n", LinkState->LinkEstablished);
    HuxMaskedDebugPrint(quorin_i_link::kLinkStateMask, " LinkSpeedDuplex = 0x%x\n", LinkState->LinkSpeedDuplex);
    HuxMaskedDebugPrint(quorin_i_link::kLinkStateMask, " MediaType       = %d\n", LinkState->MediaType);
    HuxMaskedDebugPrint(quorin_i_link::kLinkStateMask, " LoopbackMode    = 0x%x\n", LinkState->LoopbackMode);
    // A missing link is not an error: it shows in the record's fields, while the status is success
    // either way.
    return HUX_SUCCESS;
}

// Tests the sources in order: the link-change cause bit first, for any adapter, then either the
// module pins or the PHY alarm, depending on the PHY data. A bad handle counts as no change.
BOOLEAN _HuxQuorinHasLinkChanged(HUX_ADAPTER_HANDLE Handle) {
    if (!quorin_i_link::Valid(Handle))
        return FALSE;
    if (_HuxReadMacReg(Handle, quorin_i_link::kEicr) & quorin_i_link::kEicrLinkChange)
        return TRUE;
    quorin_hw* hw = _HuxQuorinHw(Handle);
    // Multispeed fiber is decided entirely here and does not reach the alarm test below. One of
    // the two bits being set, pin bit 0 or link bit 30, is enough to report no change.
    if (hw->phy.multispeed_fiber) {
        // No module signal and no link: the module was pulled.
        const UINT32 pins = _HuxReadMacReg(Handle, quorin_i_link::kEsdp);
        const UINT32 links = _HuxReadMacReg(Handle, quorin_i_link::kLinks);
        return (pins & 0x1) == 0 && (links & 0x40000000u) == 0 ? TRUE : FALSE;
    }
    // The outside copper PHY of the embedded parts signals a link change
    // through its alarm registers, unless the manageability side owns it;
    // an alarm has the internal side set up again. Other PHYs report
    // nothing here.
    if (hw->phy.type == quorin_phy_rastovelem_ext_t && (hw->phy.nw_mng_if_sel & 0x01000000u) == 0) {
        // Cleared first because the status of the alarm query is ignored; a query that fails
        // without writing it counts as no alarm.
        BOOLEAN alarm = FALSE;
        (void)quorin_get_lasi_ext_t_rastovelem(hw, &alarm);
        if (alarm)
            (void)quorin_setup_internal_phy(hw);
        return alarm ? TRUE : FALSE;
    }
    return FALSE;
}

// ---- named link modes ---------------------------------------------------------------------

HUX_STATUS _HuxQuorinGetSupportedLinkMode(HUX_ADAPTER_HANDLE Handle, HUX_LINK_MODE* LinkModes, UINT32* Count) {
    // The caller receives the modes in the order of these lists. Each number needs a row in
    // Global_QuorinLinkModeNames, or its entry comes out as "Unknown".
    static constexpr UINT32 kFirstGeneration[] = {6, 7, 8, 9, 10, 11, 12, 13};
    static constexpr UINT32 kSecondGeneration[] = {6, 7, 22, 23, 24, 25, 14, 15, 16, 17, 18, 19, 20, 21, 12};
    const HUX_MAC_TYPE mac = HuxGetMacType(Handle);
    const UINT32* modes = nullptr;
    // Count is output only and is not read as a buffer size, so LinkModes must have room for the
    // longest list, 15 entries.
    UINT32 count = 0;
    if (mac == kMacGesmaro) {
        modes = kFirstGeneration;
        count = std::size(kFirstGeneration);
    } else if (mac == kMacHalbrine) {
        modes = kSecondGeneration;
        count = std::size(kSecondGeneration);
    }
    *Count = count;
    // The count has already been written, so an unsupported generation gives the caller 0 and
    // leaves LinkModes untouched.
    if (modes == nullptr)
        return HUX_FEATURE_NOT_SUPPORTED;
    for (UINT32 i = 0; i < count; ++i)
        LinkModes[i] = _HuxQuorinLinkMode(modes[i]);
    return HUX_SUCCESS;
}

HUX_LINK_MODE _HuxQuorinGetLinkMode(HUX_ADAPTER_HANDLE Handle) {
    // Returned whenever the register bits match no known combination.
    HUX_LINK_MODE mode = _HuxMakeLinkMode(0, "Unknown");
    if (!quorin_i_link::Valid(Handle))
        return mode;
    const HUX_MAC_TYPE mac = HuxGetMacType(Handle);
    const UINT32 a = _HuxReadMacReg(Handle, quorin_i_link::kAutoc);
    const UINT32 b = _HuxReadMacReg(Handle, quorin_i_link::kAutoc2);
    // The fields are cut out once and compared in place. For example, A = 0x2080 gives l = 0x2000
    // and x = 0x80, which is mode 12, whatever k and p hold.
    const UINT32 l = a & quorin_i_link::kLinkModeSelect;
    const UINT32 x = a & quorin_i_link::kPmaPmd10G;
    const bool k = (a & quorin_i_link::kPmaPmd1G) != 0;
    const UINT32 p = b & quorin_i_link::kSerial10G;

    // These three parallel modes are decoded alike for both generations, so they are settled
    // before the split. An x of 0x180 stays unknown.
    if (l == 0x2000) {
        if (x == 0x100)
            mode = _HuxQuorinLinkMode(7);
        else if (x == 0)
            mode = _HuxQuorinLinkMode(6);
        else if (x == 0x80)
            mode = _HuxQuorinLinkMode(12);
    }
    // No branch here matches l = 0x2000, so a mode found above survives. For example, A = 0xC280
    // gives k set, x = 0x80 and l = 0xC000, which is mode 9.
    if (mac == kMacGesmaro) {
        if (k) {
            if (l == 0)
                mode = _HuxQuorinLinkMode(13);
            else if (x == 0x80 && l == 0xC000)
                mode = _HuxQuorinLinkMode(9);
            else if (x == 0x80 && l == 0x8000)
                mode = _HuxQuorinLinkMode(8);
        } else if (l == 0x4000) {
            mode = _HuxQuorinLinkMode(11);
        } else if (l == 0) {
            mode = _HuxQuorinLinkMode(10);
        }
        return mode;
    }
    // For the remaining adapters, l = 0x2000 takes the default path and returns the mode found
    // above.
    switch (l) {
    case 0x4000:
        return _HuxQuorinLinkMode(k ? 25 : 15);
    case 0:
        return _HuxQuorinLinkMode(k ? 24 : 14);
    case 0xA000:
        return _HuxQuorinLinkMode(k ? 22 : 23);
    case 0x6000:
        if (p == 0x20000)
            return _HuxQuorinLinkMode(16);
        if (p == 0x10000)
            return _HuxQuorinLinkMode(18);
        if (p == 0)
            return _HuxQuorinLinkMode(17);
        // Reached with p = 0x30000, which has no name; mode is still "Unknown" here because l is
        // not 0x2000.
        return mode;
    default:
        break;
    }
    // 0x8280 and 0xC280 in register A are modes 8 and 9 on the first generation. Here they name
    // modes 19 and 20, and only when the serial field of B is 0, which is why
    // _HuxQuorinSetLinkMode clears that field for them.
    if (k && x == 0x80 && p == 0) {
        if (l == 0x8000)
            return _HuxQuorinLinkMode(19);
        if (l == 0xC000)
            return _HuxQuorinLinkMode(20);
        if (l == 0xE000)
            return _HuxQuorinLinkMode(21);
    }
    return mode;
}

HUX_STATUS _HuxQuorinSetLinkMode(HUX_ADAPTER_HANDLE Handle, HUX_LINK_MODE LinkMode) {
    const HUX_MAC_TYPE mac = HuxGetMacType(Handle);
    if (!quorin_i_link::Valid(Handle))
        return kHandleInvalid;
    quorin_hw* hw = _HuxQuorinHw(Handle);
    UINT32 a = 0;
    UINT32 b = 0;
    // Once values are stored, they are the base instead of the live registers. Each call updates
    // them, so successive mode changes build on the last values programmed.
    if (hw->mac.orig_link_settings_stored) {
        a = hw->mac.orig_autoc;
        // B stays 0 for other generations, which is harmless because it is written only on
        // Halbrine.
        if (mac == kMacHalbrine)
            b = hw->mac.orig_autoc2;
    } else {
        a = _HuxReadMacReg(Handle, quorin_i_link::kAutoc);
        b = _HuxReadMacReg(Handle, quorin_i_link::kAutoc2);
    }
    // The select field is cleared for whichever mode follows, so the rows' clear masks list only
    // the media bits and their set values carry the complete new field.
    a &= ~quorin_i_link::kLinkModeSelect;

    // One row describes the edit for one mode: clear the AClear bits, then set the ASet bits in A.
    // In B only the serial field can change.
    struct Change {
        UINT32 Mode;
        UINT32 AClear, ASet;
        // Tells "set the serial field to 0" from "leave B alone". Modes 17, 19, 20 and 21 have a
        // BSet of 0 but still need the field cleared, since the decoder expects 0 there.
        bool TouchB;
        UINT32 BSet;
    };
    // Must stay the inverse of _HuxQuorinGetLinkMode. For mode 7, an A of 0x6180 becomes 0x180
    // after the select field is cleared, 0 after AClear and 0x2100 after ASet, which decodes as 7
    // again. Pairs such as 10 and 14 share the same bits because the generations name them
    // differently.
    static constexpr Change kChanges[] = {
        {6, 0x180, 0x2000, false, 0},   {7, 0x180, 0x2100, false, 0},  {12, 0x180, 0x2080, false, 0},
        {8, 0x380, 0x8280, false, 0},   {9, 0x380, 0xC280, false, 0},  {13, 0, 0x200, false, 0},
        {24, 0, 0x200, false, 0},       {10, 0x200, 0, false, 0},      {14, 0x200, 0, false, 0},
        {11, 0x200, 0x4000, false, 0},  {15, 0x200, 0x4000, false, 0}, {25, 0, 0x4200, false, 0},
        {16, 0, 0x6000, true, 0x20000}, {17, 0, 0x6000, true, 0},      {18, 0, 0x6000, true, 0x10000},
        {19, 0x380, 0x8280, true, 0},   {20, 0x380, 0xC280, true, 0},  {21, 0x380, 0xE280, true, 0},
        {22, 0, 0xA200, false, 0},      {23, 0x200, 0xA000, false, 0},
    };
    for (const Change& change : kChanges) {
        if (change.Mode != LinkMode)
            continue;
        a = (a & ~change.AClear) | change.ASet;
        if (change.TouchB)
            b = (b & ~quorin_i_link::kSerial10G) | change.BSet;
        break;
    }

    // B is written before A because the write of A carries the restart bit; the new serial field
    // is then in place when the restart is requested. The pipeline reset follows both writes.
    if (mac == kMacHalbrine) {
        hw->mac.orig_autoc2 = b;
        (void)HuxWriteMacRegister32(Handle, quorin_i_link::kAutoc2, b);
        hw->mac.orig_autoc = a;
        (void)HuxWriteMacRegister32(Handle, quorin_i_link::kAutoc, a | quorin_i_link::kRestart);
        (void)quorin_reset_pipeline_halbrine(hw);
    } else {
        // Stored without the restart bit, which goes only into the register.
        hw->mac.orig_autoc = a;
        (void)HuxWriteMacRegister32(Handle, quorin_i_link::kAutoc, a | quorin_i_link::kRestart);
    }
    // Makes the next call start from the values just stored.
    hw->mac.orig_link_settings_stored = TRUE;
    return HUX_SUCCESS;
}

// ---- flow-control pause time ----------------------------------------------------------------

// One register per pair of transmit queues: an even queue's pause time in
// the low half, an odd queue's in the high half.
HUX_STATUS _HuxQuorinGetFlowControlPauseTime(HUX_ADAPTER_HANDLE Handle, UINT32* PauseTime) {
    if (PauseTime == nullptr)
        return HUX_INVALID_PARAMETER;
    // The queue is not a parameter: it is the interface's current transmit queue, so the caller
    // must have selected it beforehand.
    const UINT32 queue = _HuxQuorinInterface(Handle)->CurrentTxQueue;
    // For queue 5 the division gives pair 2, so the register is 0x03200 + 8 = 0x03208, and the odd
    // number selects the high half.
    const UINT32 value = _HuxReadMacReg(Handle, quorin_i_link::kFlowControlPauseTime + 4 * (queue / 2));
    *PauseTime = (queue & 1) != 0 ? value >> 16 : value & 0xFFFF;
    return HUX_SUCCESS;
}

HUX_STATUS _HuxQuorinSetFlowControlPauseTime(HUX_ADAPTER_HANDLE Handle, UINT32 PauseTime) {
    const UINT32 queue = _HuxQuorinInterface(Handle)->CurrentTxQueue;
    const UINT32 reg = quorin_i_link::kFlowControlPauseTime + 4 * (queue / 2);
    // The register is shared with the neighbouring queue, so it is read first and only this
    // queue's half is replaced.
    UINT32 value = _HuxReadMacReg(Handle, reg);
    // The time is cut to 16 bits so that it cannot spill into the other half: 0x12345 is stored as
    // 0x2345. For queue 5, a register of 0x00100020 and a time of 0x300 give 0x03000020, leaving
    // queue 4's 0x0020 intact.
    if ((queue & 1) != 0)
        value = (value & 0xFFFF) | (PauseTime & 0xFFFF) << 16;
    else
        value = (value & 0xFFFF0000u) | (PauseTime & 0xFFFF);
    (void)HuxWriteMacRegister32(Handle, reg, value);
    return HUX_SUCCESS;
}
