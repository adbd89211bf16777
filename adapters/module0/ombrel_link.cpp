// The gigabit module's link, PHY and media operations: default link
// settings and their mapping onto the chip layer's record, link state and
// capabilities, media and SFP kinds, link modes, PHY identity, address and
// register access (direct and paged), PHY reset and its blocking, and the
// small per-generation switches: K1, ECC, the jumbo-frame workaround and the
// chipset workaround before start.
#include "ombrel_i.h"
#include "tarsk_api.h"
#include "tarsk_dornel8lan.h"
#include "tarsk_phy.h"

namespace ombrel_link {

// Offsets for the MAC register accessors. The chipset workaround near the end uses two further
// offsets, 0x5BBC and 0x3840, as literals.
constexpr UINT32 kCtrl = 0x0;
constexpr UINT32 kStatus = 0x8;
constexpr UINT32 kEecd = 0x10;
constexpr UINT32 kCtrlExt = 0x18;
constexpr UINT32 kPcsLinkControl = 0x4208;
constexpr UINT32 kSerdesControl = 0x34;
constexpr UINT32 kInterruptCause = 0xC0;
constexpr UINT32 kFlowControlPause = 0x170;
constexpr UINT32 kManageability = 0x5820;
constexpr UINT32 kEccControl = 0x100C;

UINT32 MacType(const HUX_ADAPTER_STRUCTURE* Adapter) { return _HuxOmbrelMacType(Adapter); }

// The paged M88 PHYs.
bool IsPagedM88(UINT32 id) {
    // The match is on the whole id, so one that differs in its low bits, such as 0x01410C01, is
    // not treated as paged.
    switch (id) {
    case 0x01410C00:
    case 0x01410C90:
    case 0x01410CC0:
    case 0x01410DC0:
    case 0x01410DD0:
    case 0x01410DF0:
    case 0x01410EA0:
        return true;
    default:
        return false;
    }
}

// Pairs a numeric kind with its display name. _HuxOmbrelSetLinkMode compares a requested mode with
// values built here, so a kind has to be added here before it can be selected there. Unlisted
// kinds become mode 0, "Unknown".
HUX_LINK_MODE LinkMode(UINT32 Kind) {
    switch (Kind) {
    case 2:
        return _HuxMakeLinkMode(2, "Copper");
    case 3:
        return _HuxMakeLinkMode(3, "SGMII");
    case 4:
        return _HuxMakeLinkMode(4, "SerDes");
    case 5:
        return _HuxMakeLinkMode(5, "1000BASE-KX");
    case 26:
        return _HuxMakeLinkMode(26, "2500BASE-KX");
    default:
        return _HuxMakeLinkMode(0, "Unknown");
    }
}

// The tests short-circuit, so the status register is read only on the matching MAC type and
// device. Bits 12 and 13 must hold exactly 1: a status of 0x1000 passes, 0x3000 gives 3 and fails.
bool Is2500Part(HUX_ADAPTER_HANDLE Handle) {
    return MacType(Handle) == 67 && Handle->VendorInfo.Device == 0x1F45 &&
           ((_HuxReadMacReg(Handle, kStatus) >> 12) & 0x3u) == 0x1;
}

} // namespace ombrel_link

// ---- settings ----------------------------------------------------------------------------------

void _HuxOmbrelSetDefaultLinkSettings(HUX_ADAPTER_STRUCTURE* Adapter, HUX_LINK_SETTINGS* Settings) {
    Settings->Size = sizeof(HUX_LINK_SETTINGS);
    Settings->AutoNegEnabled = TRUE;
    Settings->AutoNegAdvertisedFlowControl = HUX_FLOW_CONTROL_NONE;
    // INVALID means that no loopback change is requested; _HuxOmbrelResetLink then goes straight
    // to normal link setup.
    Settings->LoopbackMode = HUX_LOOPBACK_MODE_INVALID;
    Settings->WaitForAutoNegToComplete = FALSE;
    // The media type must already be in the chip record. Until it is, the lookup returns NONE and
    // the non-copper defaults are chosen.
    if (_HuxOmbrelGetMediaType(Adapter) == HUX_MEDIA_TYPE_COPPER) {
        Settings->AutoNegAdvertisedSpeedDuplex = 0x2F;
        Settings->ForcedSpeedDuplex = HUX_SPEED_DUPLEX_INVALID;
    } else {
        // The capability query fills this in on every path, so the choice below rests on the
        // part's real abilities rather than on the starting zero.
        HUX_SPEED_DUPLEX capabilities = 0;
        (void)_HuxOmbrelGetLinkCapabilities(Adapter, &capabilities);
        const HUX_SPEED_DUPLEX speed = (capabilities & HUX_SPEED_1000_FULL) ? HUX_SPEED_1000_FULL : HUX_SPEED_100_FULL;
        Settings->AutoNegAdvertisedSpeedDuplex = speed;
        // Advertised and forced speed are the same single value here, so turning negotiation off
        // later does not change the speed asked for.
        Settings->ForcedSpeedDuplex = speed;
    }
}

void _HuxOmbrelSetForcedSpeedDuplexSettings(HUX_ADAPTER_STRUCTURE* Adapter, HUX_SPEED_DUPLEX Forced) {
    // Only the low eight bits are kept, so a value must fit in 0xFF to come back unchanged through
    // the getter below.
    _HuxOmbrelHw(Adapter)->mac.forced_speed_duplex = static_cast<UINT8>(Forced);
}

HUX_SPEED_DUPLEX _HuxOmbrelGetForcedSpeedDuplexSettings(HUX_ADAPTER_STRUCTURE* Adapter) {
    return _HuxOmbrelHw(Adapter)->mac.forced_speed_duplex;
}

void _HuxOmbrelMapLinkSettingsToShared(HUX_ADAPTER_STRUCTURE* Adapter, const HUX_LINK_SETTINGS* Settings) {
    struct tarsk_hw* hw = _HuxOmbrelHw(Adapter);
    // This fills in the chip layer's record and touches no register. The settings reach the
    // hardware when tarsk_setup_link runs, which is why _HuxOmbrelResetLink maps them first.
    // LoopbackMode has no place in the record and is handled separately there.
    hw->mac.autoneg = Settings->AutoNegEnabled;
    hw->fc.current_mode = static_cast<enum tarsk_fc_mode>(Settings->AutoNegAdvertisedFlowControl);
    // The advertised mask is narrowed to sixteen bits; the copper default 0x2F fits easily.
    hw->phy.autoneg_advertised = static_cast<UINT16>(Settings->AutoNegAdvertisedSpeedDuplex);
    hw->phy.autoneg_wait_to_complete = Settings->WaitForAutoNegToComplete;
    _HuxOmbrelSetForcedSpeedDuplexSettings(Adapter, Settings->ForcedSpeedDuplex);
}

void _HuxOmbrelMapSharedToLinkSettings(HUX_ADAPTER_STRUCTURE* Adapter, HUX_LINK_SETTINGS* Settings) {
    const struct tarsk_hw* hw = _HuxOmbrelHw(Adapter);
    Settings->Size = sizeof(HUX_LINK_SETTINGS);
    Settings->AutoNegEnabled = hw->mac.autoneg;
    Settings->AutoNegAdvertisedFlowControl = static_cast<HUX_FLOW_CONTROL>(hw->fc.current_mode);
    Settings->AutoNegAdvertisedSpeedDuplex = hw->phy.autoneg_advertised;
    Settings->ForcedSpeedDuplex = _HuxOmbrelGetForcedSpeedDuplexSettings(Adapter);
    Settings->WaitForAutoNegToComplete = hw->phy.autoneg_wait_to_complete;
    // The record holds no loopback mode, so the reverse mapping reports INVALID, which a link
    // reset reads as no loopback request.
    Settings->LoopbackMode = HUX_LOOPBACK_MODE_INVALID;
}

HUX_STATUS _HuxOmbrelGetLinkSettings(HUX_ADAPTER_HANDLE Handle, HUX_LINK_SETTINGS* LinkSettings) {
    if (!_HuxIsHandleValid(Handle))
        return HUX_ADAPTER_HANDLE_INVALID;
    // What follows is a copy of the settings cached in the adapter by the last reset that was
    // given some. No hardware is read.
    if (LinkSettings == nullptr)
        return HUX_INVALID_PARAMETER;
    *LinkSettings = Handle->LinkSettings;
    return HUX_SUCCESS;
}

// ---- state and capabilities ------------------------------------------------------------------------

HUX_STATUS _HuxOmbrelGetLinkState(HUX_ADAPTER_HANDLE Handle, HUX_LINK_STATE* LinkState) {
    HUX_STATUS status = HUX_SUCCESS;
    if (!_HuxIsHandleValid(Handle))
        status = HUX_ADAPTER_HANDLE_INVALID;
    else if (LinkState == nullptr)
        status = HUX_INVALID_PARAMETER;
    // Both argument checks end here, before the record or the output structure is touched. The
    // test relies on HUX_SUCCESS being zero.
    if (status != 0) {
        HuxMaskedDebugPrint(OMBREL_DEBUG_LINK_STATE, "_HuxOmbrelGetLinkState: returning(%08X)\n", status);
        return status;
    }
    struct tarsk_hw* hw = _HuxOmbrelHw(Handle);
    // The flag tells the chip layer that the link needs a fresh look. It is cleared first and
    // raised only on a reported change, so a flag left from an earlier call cannot trigger the
    // check below.
    hw->mac.get_link_status = FALSE;
    if (HuxHasLinkChanged(Handle))
        hw->mac.get_link_status = TRUE;
    // The link check also needs a non-zero top byte in InitFlags: 0x01000000 shifts down to 1 and
    // passes, 0x00FFFFFF shifts to 0 and skips it.
    if (hw->mac.get_link_status && (Handle->InitFlags >> 24) != 0) {
        (void)tarsk_check_for_link(hw);
        // On this MAC type K1 is switched off again after each link check made here, not just at
        // link reset.
        if (ombrel_link::MacType(Handle) == 53) {
            HuxMaskedDebugPrint(OMBREL_DEBUG_LINK_STATE, "FASKER disabling K1\n");
            // The write goes straight through the operations table, so the pointer has to be
            // tested first; calling a null entry would crash.
            if (hw->phy.type == tarsk_phy_bentrovy && hw->phy.ops.write_reg_locked != nullptr)
                (void)hw->phy.ops.write_reg_locked(hw, 0x6053, 0x100);
            (void)tarsk_configure_k1_dornel8lan(hw, FALSE);
        }
    }
    (void)_HuxOmbrelGetLoopbackMode(Handle, &LinkState->LoopbackMode, _HuxOmbrelGetMediaType(Handle));
    // The chip layer's own media type picks the method: PHY registers for copper, the chip layer's
    // link flag for internal serdes, and the MAC status bit for the rest.
    switch (hw->phy.media_type) {
    case tarsk_media_type_copper: {
        // Register 1 is the standard PHY status register and its link bit latches low: after a
        // drop, the first read still reports link down. The second read gives the present state,
        // so both are needed. Starting from zero makes an undelivered value count as no link.
        UINT16 value = 0;
        (void)tarsk_read_phy_reg(hw, 1, &value);
        (void)tarsk_read_phy_reg(hw, 1, &value);
        LinkState->LinkEstablished = (value & 0x4u) ? TRUE : FALSE;
        LinkState->LinkSpeedDuplex = HUX_SPEED_DUPLEX_INVALID;
        HuxMaskedDebugPrint(OMBREL_DEBUG_LINK_STATE, "Loopback mode %d\n", static_cast<int>(LinkState->LoopbackMode));
        // A PHY in loopback can run at a definite speed without a link partner, so speed is also
        // looked up then. INVALID counts as no loopback.
        const bool looped =
            LinkState->LoopbackMode != HUX_LOOPBACK_MODE_NONE && LinkState->LoopbackMode != HUX_LOOPBACK_MODE_INVALID;
        if (LinkState->LinkEstablished || looped) {
            UINT16 speed = 0;
            UINT16 duplex = 0;
            (void)tarsk_get_speed_and_duplex(hw, &speed, &duplex);
            // The chip layer reports full duplex as 2; any other value is taken as half. A speed
            // other than 1000, 100 or 10 leaves the INVALID set earlier in place.
            const bool full = duplex == 2;
            if (speed == 1000)
                LinkState->LinkSpeedDuplex = full ? HUX_SPEED_1000_FULL : HUX_SPEED_1000_HALF;
            else if (speed == 100)
                LinkState->LinkSpeedDuplex = full ? HUX_SPEED_100_FULL : HUX_SPEED_100_HALF;
            else if (speed == 10)
                LinkState->LinkSpeedDuplex = full ? HUX_SPEED_10_FULL : HUX_SPEED_10_HALF;
        }
        break;
    }
    case tarsk_media_type_internal_serdes: {
        // Cleared before the check so that a link seen in an earlier call cannot be reported
        // again; only what this check finds counts.
        hw->mac.serdes_has_link = FALSE;
        (void)tarsk_check_for_link(hw);
        LinkState->LinkEstablished = hw->mac.serdes_has_link;
        HUX_SPEED_DUPLEX capabilities = 0;
        (void)_HuxOmbrelGetLinkCapabilities(Handle, &capabilities);
        // The speed is not measured on this medium. The highest one the part can do is reported,
        // tested from the top down, and it is filled in even when the link is down.
        if (capabilities & HUX_SPEED_2500_FULL)
            LinkState->LinkSpeedDuplex = HUX_SPEED_2500_FULL;
        else if (capabilities & HUX_SPEED_1000_FULL)
            LinkState->LinkSpeedDuplex = HUX_SPEED_1000_FULL;
        else
            LinkState->LinkSpeedDuplex = HUX_SPEED_100_FULL;
        break;
    }
    default:
        // Other media rely on bit 1 of the MAC status register, and an established link is
        // reported as 1000 full without asking for its speed.
        if (_HuxReadMacReg(Handle, ombrel_link::kStatus) & 0x2u) {
            LinkState->LinkEstablished = TRUE;
            LinkState->LinkSpeedDuplex = HUX_SPEED_1000_FULL;
        } else {
            LinkState->LinkEstablished = FALSE;
            LinkState->LinkSpeedDuplex = HUX_SPEED_DUPLEX_INVALID;
        }
        break;
    }
    // Media presence simply follows the link state, so an attached cable without link reads as no
    // media.
    LinkState->MediaPresent = LinkState->LinkEstablished;
    LinkState->LinkFlowControl = static_cast<HUX_FLOW_CONTROL>(hw->fc.current_mode);
    LinkState->MediaType = HuxGetMediaType(Handle);
    HuxMaskedDebugPrint(OMBREL_DEBUG_LINK_STATE, "_HuxOmbrelGetLinkState: returning(%08X)\n", status);
    HuxMaskedDebugPrint(OMBREL_DEBUG_LINK_STATE, " LinkEstablished = %d\n", LinkState->LinkEstablished);
    HuxMaskedDebugPrint(OMBREL_DEBUG_LINK_STATE, " LinkSpeedDuplex = 0x%x\n", LinkState->LinkSpeedDuplex);
    HuxMaskedDebugPrint(OMBREL_DEBUG_LINK_STATE, " MediaType       = %d\n", static_cast<int>(LinkState->MediaType));
    HuxMaskedDebugPrint(OMBREL_DEBUG_LINK_STATE, " LoopbackMode    = 0x%x\n", LinkState->LoopbackMode);
    return status;
}

HUX_STATUS _HuxOmbrelResetLink(HUX_ADAPTER_HANDLE Handle, HUX_LINK_SETTINGS* LinkSettings, HUX_LINK_STATE* LinkState) {
    HuxMaskedDebugPrint(OMBREL_DEBUG_ENTRY | OMBREL_DEBUG_LINK_RESET, "Entering _HuxOmbrelResetLink ....\n");
    auto* scratch_state = static_cast<HUX_LINK_STATE*>(HUX_ALLOC(sizeof(HUX_LINK_STATE)));
    auto* scratch_settings = static_cast<HUX_LINK_SETTINGS*>(HUX_ALLOC(sizeof(HUX_LINK_SETTINGS)));
    // Captures the two pointers by reference and frees both buffers. A new early return added
    // below has to call it, or the buffers leak.
    auto release = [&]() {
        HUX_FREE(scratch_state);
        HUX_FREE(scratch_settings);
    };
    // A failed allocation shares the message and the return code of an invalid handle, so
    // HUX_ADAPTER_HANDLE_INVALID may also mean that memory ran out.
    if (!_HuxIsHandleValid(Handle) || scratch_state == nullptr || scratch_settings == nullptr) {
        HuxMaskedDebugPrint(OMBREL_DEBUG_LINK_RESET, "HuxOmbrel failed because parameters were invalid\n");
        release();
        return HUX_ADAPTER_HANDLE_INVALID;
    }
    // Points at the scratch copy until the caller's settings replace it. From then on, writes
    // through this pointer change the caller's structure.
    HUX_LINK_SETTINGS* settings = scratch_settings;
    if (LinkSettings != nullptr) {
        // The record is filled before tarsk_setup_link uses it, and the adapter's copy is
        // refreshed so that _HuxOmbrelGetLinkSettings returns the new values. Without new settings
        // the record is left as it stands.
        _HuxOmbrelMapLinkSettingsToShared(Handle, LinkSettings);
        Handle->LinkSettings = *LinkSettings;
        settings = LinkSettings;
        HuxMaskedDebugPrint(OMBREL_DEBUG_LINK_RESET, "_HuxOmbrelResetLink - New specified settings:\n");
        HuxMaskedDebugPrint(OMBREL_DEBUG_LINK_RESET, " AutoNegEnabled               = %d\n",
                            LinkSettings->AutoNegEnabled);
        HuxMaskedDebugPrint(OMBREL_DEBUG_LINK_RESET, " AutoNegAdvertisedFlowControl = 0x%X\n",
                            static_cast<unsigned>(LinkSettings->AutoNegAdvertisedFlowControl));
        HuxMaskedDebugPrint(OMBREL_DEBUG_LINK_RESET, " AutoNegAdvertisedSpeedDuplex = 0x%X\n",
                            LinkSettings->AutoNegAdvertisedSpeedDuplex);
        HuxMaskedDebugPrint(OMBREL_DEBUG_LINK_RESET, " ForcedSpeedDuplex            = 0x%X\n",
                            LinkSettings->ForcedSpeedDuplex);
        HuxMaskedDebugPrint(OMBREL_DEBUG_LINK_RESET, " LoopbackMode                 = 0x%X\n",
                            static_cast<unsigned>(LinkSettings->LoopbackMode));
    } else {
        (void)HuxGetLinkSettings(Handle, scratch_settings);
    }
    HUX_STATUS status = HUX_SUCCESS;
    struct tarsk_hw* hw = _HuxOmbrelHw(Handle);
    HUX_LOOPBACK_MODE mode = settings->LoopbackMode;
    // NONE is a request to leave loopback and then bring the link up. Loopback is switched off
    // first, and the local mode becomes INVALID so that the normal setup branch runs next. The
    // settings structure itself still says NONE.
    if (mode == HUX_LOOPBACK_MODE_NONE) {
        (void)_HuxOmbrelSetLoopbackMode(Handle, settings);
        mode = HUX_LOOPBACK_MODE_INVALID;
    }
    if (mode != HUX_LOOPBACK_MODE_INVALID) {
        // A real loopback mode replaces normal link setup: tarsk_setup_link is not called on this
        // branch. The setter returns non-zero for success, the reverse of the chip layer's zero.
        status = _HuxOmbrelSetLoopbackMode(Handle, settings) ? HUX_SUCCESS : HUX_ADAPTER_HANDLE_INVALID;
    } else {
        UINT32 index = 0;
        // Remembers whether the debug mask was really pushed, so that the pop below stays
        // balanced.
        const bool pushed =
            HuxDebugPrintCheckAndPushMask(OMBREL_DEBUG_LINK_RESET, OMBREL_DEBUG_CHIP, &index, TRUE) == 0;
        if (tarsk_setup_link(hw) == 0) {
            HuxMaskedDebugPrint(OMBREL_DEBUG_LINK_RESET, "tarsk_setup_link success\n");
        } else {
            HuxMaskedDebugPrint(OMBREL_DEBUG_LINK_RESET, "tarsk_setup_link failed\n");
            status = HUX_ADAPTER_HANDLE_INVALID;
        }
        if (pushed)
            (void)HuxDebugPrintCheckAndPopMask(OMBREL_DEBUG_LINK_RESET, index);
        // This comes after setup, and its result is dropped, so a failed K1 change does not fail
        // the reset.
        if (ombrel_link::MacType(Handle) == 53) {
            HuxMaskedDebugPrint(OMBREL_DEBUG_LINK_RESET, "Reset Link: FASKER disabling K1\n");
            (void)HuxConfigureK1(Handle, FALSE);
        }
        if (ombrel_link::MacType(Handle) == 60 || ombrel_link::MacType(Handle) == 62) {
            HuxMaskedDebugPrint(OMBREL_DEBUG_LINK_RESET, "Reset Link: Disabling SmartSpeed functionality.\n");
            // A read, change and write of PHY register 16 that clears only bit 7: 0x03A0 becomes
            // 0x0320 and the other bits keep their values.
            UINT16 value = 0;
            (void)HuxReadPhyRegister16(Handle, 16, &value);
            (void)HuxWritePhyRegister16(Handle, 16, static_cast<UINT16>(value & ~0x0080));
        }
    }
    // The caller's structure is changed here: INVALID comes back as NONE. The copy stored in the
    // adapter earlier is not affected.
    if (settings->LoopbackMode == HUX_LOOPBACK_MODE_INVALID)
        settings->LoopbackMode = HUX_LOOPBACK_MODE_NONE;
    HuxMaskedDebugPrint(OMBREL_DEBUG_LINK_RESET, "Calling HuxGetLinkState\n");
    HUX_LINK_STATE* state = LinkState != nullptr ? LinkState : scratch_state;
    if (LinkState == nullptr) {
        // Only the scratch structure gets its Size here; a caller's own state structure keeps the
        // one it came with.
        scratch_state->Size = sizeof(HUX_LINK_STATE);
    }
    (void)HuxGetLinkState(Handle, state);
    // A missing link overrides whatever status was gathered before, so a failed setup that also
    // left no link is reported as HUX_ADAPTER_HAS_NO_LINK.
    if (!state->LinkEstablished)
        status = HUX_ADAPTER_HAS_NO_LINK;
    // The wait comes after the state was read, so it delays the return but does not alter the link
    // state handed back.
    if (ombrel_link::MacType(Handle) == 67)
        HuxDelayMilliseconds(100);
    release();
    return status;
}

HUX_STATUS _HuxOmbrelGetLinkCapabilities(HUX_ADAPTER_HANDLE Handle, HUX_SPEED_DUPLEX* Capabilities) {
    // The handle must be valid on entry, because its fields are used directly here.
    const struct tarsk_hw* hw = _HuxOmbrelHw(Handle);
    const UINT32 mac_type = ombrel_link::MacType(Handle);
    bool sgmii = false;
    bool fx = false;
    // The _yeskarn flags are consulted only from type 64 up; for lower types both stay false.
    if (mac_type >= 64) {
        sgmii = hw->dev_spec._yeskarn.sgmii_active != 0;
        fx = hw->dev_spec._yeskarn.eth_flags.pelk_base_fx != 0;
    }
    // The value is settled in three steps whose order matters: media type first, then a PHY type
    // that loses 1000 full, and last two device ids that replace the result outright.
    HUX_SPEED_DUPLEX value = 0;
    // An active SGMII link counts as copper even when the media type says otherwise. The fx flag
    // matters only on that copper side, where it narrows the set to 100 full.
    if (_HuxOmbrelGetMediaType(Handle) != HUX_MEDIA_TYPE_COPPER && !sgmii)
        value = HUX_SPEED_1000_FULL;
    else
        value = fx ? HUX_SPEED_100_FULL : 0x2Fu;
    if (hw->phy.type == tarsk_phy_jorvin)
        value &= ~HUX_SPEED_1000_FULL;
    if (mac_type == 67 && Handle->VendorInfo.Vendor == 0x8086) {
        if (Handle->VendorInfo.Device == 0x1F40)
            value = HUX_SPEED_1000_FULL;
        else if (Handle->VendorInfo.Device == 0x1F45)
            value = ombrel_link::Is2500Part(Handle) ? HUX_SPEED_2500_FULL : HUX_SPEED_1000_FULL;
    }
    // A null pointer is accepted and simply yields no output; the call still succeeds.
    if (Capabilities != nullptr)
        *Capabilities = value;
    return HUX_SUCCESS;
}

BOOLEAN _HuxOmbrelHasLinkChanged(HUX_ADAPTER_HANDLE Handle) {
    if (!_HuxIsHandleValid(Handle))
        return FALSE;
    // Bit 2 of the interrupt cause register marks a link change. An invalid handle was already
    // answered as unchanged.
    return (_HuxReadMacReg(Handle, ombrel_link::kInterruptCause) & 0x4u) ? TRUE : FALSE;
}

HUX_STATUS _HuxOmbrelGetFlowControlPauseTime(HUX_ADAPTER_HANDLE Handle, UINT32* PauseTime) {
    if (!_HuxIsHandleValid(Handle))
        return HUX_ADAPTER_HANDLE_INVALID;
    if (PauseTime == nullptr)
        return HUX_INVALID_PARAMETER;
    *PauseTime = _HuxReadMacReg(Handle, ombrel_link::kFlowControlPause);
    return HUX_SUCCESS;
}

HUX_STATUS _HuxOmbrelSetFlowControlPauseTime(HUX_ADAPTER_HANDLE Handle, UINT32 PauseTime) {
    if (!_HuxIsHandleValid(Handle))
        return HUX_ADAPTER_HANDLE_INVALID;
    // Only the record is updated, with the low sixteen bits: 0x12345 is stored as 0x2345. The
    // getter above reads the register, so it does not show this value until the register has been
    // programmed.
    _HuxOmbrelHw(Handle)->fc.pause_time = static_cast<UINT16>(PauseTime);
    return HUX_SUCCESS;
}

// ---- media ------------------------------------------------------------------------------------------

HUX_MEDIA_TYPE _HuxOmbrelGetMediaType(HUX_ADAPTER_HANDLE Handle) {
    // NONE also stands for an adapter that is not set up yet. Callers that only compare with
    // copper therefore treat such an adapter as non-copper.
    if (!_HuxIsHandleValid(Handle) || Handle->AdapterInterface == nullptr)
        return HUX_MEDIA_TYPE_NONE;
    switch (_HuxOmbrelHw(Handle)->phy.media_type) {
    case tarsk_media_type_copper:
        return HUX_MEDIA_TYPE_COPPER;
    case tarsk_media_type_fiber:
        return HUX_MEDIA_TYPE_FIBER;
    case tarsk_media_type_internal_serdes:
        return HUX_MEDIA_TYPE_INTERNAL_SERDES;
    default:
        return HUX_MEDIA_TYPE_NONE;
    }
}

HUX_STATUS _HuxOmbrelSetCurrentMediaType(HUX_ADAPTER_HANDLE Handle, UINT16 PhyMode) {
    // Each accepted PHY mode names the page, register and bit that tell fiber from copper. Any
    // other mode is refused before the PHY is read.
    UINT32 page = 0;
    UINT32 reg = 0;
    UINT16 bit = 0;
    if (PhyMode == 2) {
        page = 1;
        reg = 5;
        bit = 0x8000;
    } else if (PhyMode == 3) {
        page = 1;
        reg = 17;
        bit = 0x0400;
    } else {
        HuxMaskedDebugPrint(OMBREL_DEBUG_LINK_STATE, "Incorrect PHY mode.\n");
        return HUX_INVALID_PARAMETER;
    }
    UINT16 value = 0;
    const HUX_STATUS status = HuxReadPhyRegister16Ex(Handle, page, reg, &value);
    // A set bit means fiber and a clear one copper. The media type is stored whatever the read
    // returned, so the status passed back tells the caller whether to rely on it.
    _HuxOmbrelHw(Handle)->phy.media_type = (value & bit) ? tarsk_media_type_fiber : tarsk_media_type_copper;
    return status;
}

HUX_SFP_TYPE _HuxOmbrelGetSfpType(HUX_ADAPTER_HANDLE Handle) {
    if (!_HuxOmbrelHw(Handle)->dev_spec._yeskarn.module_plugged)
        return HUX_SFP_TYPE_NOT_PRESENT;
    // The kind of module is derived from the adapter's media type; the module's own EEPROM is not
    // read.
    switch (_HuxOmbrelGetMediaType(Handle)) {
    case HUX_MEDIA_TYPE_COPPER:
        return HUX_SFP_TYPE_CU;
    case HUX_MEDIA_TYPE_FIBER:
    case HUX_MEDIA_TYPE_INTERNAL_SERDES:
        return HUX_SFP_TYPE_FIBER;
    default:
        return HUX_SFP_TYPE_UNKNOWN;
    }
}

BOOLEAN _HuxGandrelIsSfpModulePlugged(HUX_ADAPTER_HANDLE Handle) {
    // Lower types answer FALSE before the _yeskarn part of the record is looked at.
    if (ombrel_link::MacType(Handle) < 60)
        return FALSE;
    return _HuxOmbrelHw(Handle)->dev_spec._yeskarn.module_plugged;
}

// ---- link modes ----------------------------------------------------------------------------------------

HUX_STATUS _HuxOmbrelGetSupportedLinkMode(HUX_ADAPTER_HANDLE Handle, HUX_LINK_MODE* Modes, UINT32* Count) {
    if (!_HuxIsHandleValid(Handle))
        return HUX_ADAPTER_HANDLE_INVALID;
    if (ombrel_link::MacType(Handle) < 60)
        return HUX_FEATURE_NOT_SUPPORTED;
    if (Modes == nullptr || Count == nullptr)
        return HUX_INVALID_PARAMETER;
    // Count is output only and is not read as a capacity. The caller's array must have room for
    // three entries, or four from type 64 up.
    UINT32 n = 0;
    Modes[n++] = ombrel_link::LinkMode(2);
    Modes[n++] = ombrel_link::LinkMode(3);
    Modes[n++] = ombrel_link::LinkMode(4);
    if (ombrel_link::MacType(Handle) >= 64)
        Modes[n++] = ombrel_link::LinkMode(5);
    *Count = n;
    return HUX_SUCCESS;
}

HUX_LINK_MODE _HuxOmbrelGetLinkMode(HUX_ADAPTER_HANDLE Handle) {
    if (!_HuxIsHandleValid(Handle) || ombrel_link::MacType(Handle) < 60)
        return ombrel_link::LinkMode(0);
    // Bits 22 and 23 hold the mode, matching what _HuxOmbrelSetLinkMode writes: 0x00800000 shifts
    // to 2 and reads as SGMII, 0x00C00000 shifts to 3 and reads as SerDes.
    switch ((_HuxReadMacReg(Handle, ombrel_link::kCtrlExt) >> 22) & 0x3u) {
    case 0:
        return ombrel_link::LinkMode(2);
    // Both KX speeds share this code, so the device id and the status register have to tell them
    // apart.
    case 1:
        return ombrel_link::Is2500Part(Handle) ? ombrel_link::LinkMode(26) : ombrel_link::LinkMode(5);
    case 2:
        return ombrel_link::LinkMode(3);
    default:
        return ombrel_link::LinkMode(4);
    }
}

HUX_STATUS _HuxOmbrelSetLinkMode(HUX_ADAPTER_HANDLE Handle, HUX_LINK_MODE Mode) {
    if (!_HuxIsHandleValid(Handle))
        return HUX_ADAPTER_HANDLE_INVALID;
    const UINT32 mac_type = ombrel_link::MacType(Handle);
    if (mac_type < 60)
        return HUX_FEATURE_NOT_SUPPORTED;
    // The four registers are read up front and changed as local copies. The branches write the
    // ones they need, and the mode field goes out with the final write of the extended control
    // register.
    UINT32 ctrl_ext = _HuxReadMacReg(Handle, ombrel_link::kCtrlExt);
    UINT32 serdes = _HuxReadMacReg(Handle, ombrel_link::kSerdesControl);
    UINT32 pcs = _HuxReadMacReg(Handle, ombrel_link::kPcsLinkControl);
    UINT32 ctrl = _HuxReadMacReg(Handle, ombrel_link::kCtrl);
    // Both mode bits are cleared first, so a branch only has to OR in its own code. Copper is code
    // 0 and needs no more.
    ctrl_ext &= ~0x00C00000u;
    const bool nvm_absent = (_HuxReadMacReg(Handle, ombrel_link::kEecd) & 0x100u) == 0;
    if (Mode == ombrel_link::LinkMode(2)) {
        if (mac_type <= 62 && nvm_absent)
            ctrl_ext &= ~0x400u;
    } else if (Mode == ombrel_link::LinkMode(3)) {
        ctrl_ext |= 0x00800000u;
        // These types need two writes. Bit 0x400 goes only into the first, while the local copy
        // drops 0x40 for the last: with 0x00800040 in hand, 0x00800440 is written now and
        // 0x00800000 at the end.
        if (mac_type <= 62 && nvm_absent) {
            (void)HuxWriteMacRegister32(Handle, ombrel_link::kCtrlExt, ctrl_ext | 0x400u);
            ctrl_ext &= ~0x40u;
        }
        if (mac_type >= 64) {
            serdes &= ~0x4u;
            pcs = (pcs & ~0x40000u) | 0x10000u;
            (void)HuxWriteMacRegister32(Handle, ombrel_link::kSerdesControl, serdes);
            (void)HuxWriteMacRegister32(Handle, ombrel_link::kPcsLinkControl, pcs);
        }
    } else if (Mode == ombrel_link::LinkMode(4)) {
        if (mac_type >= 64) {
            // Sets the mode field to 3, the code that _HuxOmbrelGetLinkMode reads back as SerDes.
            ctrl_ext |= 0x00C00000u;
            pcs |= 0x40000u | 0x10000u;
            serdes |= 0x4u;
            ctrl |= 0x80u;
            (void)HuxWriteMacRegister32(Handle, ombrel_link::kCtrl, ctrl);
            (void)HuxWriteMacRegister32(Handle, ombrel_link::kSerdesControl, serdes);
            (void)HuxWriteMacRegister32(Handle, ombrel_link::kPcsLinkControl, pcs);
        }
    } else if (Mode == ombrel_link::LinkMode(5)) {
        // Refused before any register has been written, so the current mode stays in force.
        if (mac_type < 64)
            return HUX_INVALID_PARAMETER;
        ctrl_ext |= 0x00400000u;
        pcs &= ~(0x40000u | 0x10000u);
        serdes &= ~0x4u;
        ctrl |= 0xA40u;
        (void)HuxWriteMacRegister32(Handle, ombrel_link::kCtrl, ctrl);
        (void)HuxWriteMacRegister32(Handle, ombrel_link::kSerdesControl, serdes);
        (void)HuxWriteMacRegister32(Handle, ombrel_link::kPcsLinkControl, pcs);
    }
    // Written last, after the control, serdes and PCS registers have been prepared for the new
    // mode. Only this write's status is returned; the earlier ones are not checked.
    return HuxWriteMacRegister32(Handle, ombrel_link::kCtrlExt, ctrl_ext);
}

// ---- PHY ---------------------------------------------------------------------------------------------------

void _HuxOmbrelDetectPhy(HUX_ADAPTER_STRUCTURE* Adapter) {
    struct tarsk_hw* hw = _HuxOmbrelHw(Adapter);
    // Detection runs only while the id or type is still unset, so repeated calls cost little, and
    // a failed attempt is made again at the next call.
    if (hw->phy.id == 0 || hw->phy.type == tarsk_phy_unknown)
        (void)tarsk_init_phy_params(hw);
}

HUX_STATUS _HuxOmbrelGetPhyId(HUX_ADAPTER_HANDLE Handle, UINT32* PhyId) {
    if (!_HuxIsHandleValid(Handle) || PhyId == nullptr)
        return HUX_INVALID_PARAMETER;
    _HuxOmbrelDetectPhy(Handle);
    *PhyId = _HuxOmbrelHw(Handle)->phy.id;
    // Success covers the arguments only: if detection found nothing, the id handed back is 0.
    return HUX_SUCCESS;
}

UINT32 _HuxOmbrelGetPhyAddress(HUX_ADAPTER_HANDLE Handle) {
    if (!_HuxIsHandleValid(Handle))
        return 0xFFFFFFFFu;
    _HuxOmbrelDetectPhy(Handle);
    const struct tarsk_hw* hw = _HuxOmbrelHw(Handle);
    // An id of 0 means that no PHY was found, so the stored address would be meaningless.
    // 0xFFFFFFFF cannot be confused with a real address, which is below 32.
    return hw->phy.id != 0 ? hw->phy.addr : 0xFFFFFFFFu;
}

HUX_STATUS _HuxOmbrelSetPhyAddress(HUX_ADAPTER_HANDLE Handle, UINT32 PhyAddress) {
    // PHY addresses on the management bus are five bits wide, hence 0 to 31. The new address is
    // only recorded here and serves later accesses.
    if (!_HuxIsHandleValid(Handle) || PhyAddress >= 32)
        return HUX_INVALID_PARAMETER;
    _HuxOmbrelHw(Handle)->phy.addr = PhyAddress;
    return HUX_SUCCESS;
}

namespace ombrel_link {

// The oldest types route the management interface to the PHY first.
void PreparePhyAccess(HUX_ADAPTER_HANDLE Handle) {
    if (MacType(Handle) < 6)
        (void)HuxWriteMacRegister32(Handle, kCtrlExt, _HuxReadMacReg(Handle, kCtrlExt) | 0xF10u);
    // Detection comes after the routing above, because it may need to reach the PHY itself.
    _HuxOmbrelDetectPhy(Handle);
}

// The paged M88 access: the page select register saved, set and restored
// around the access.
template <typename Access> HUX_STATUS PagedM88(HUX_ADAPTER_HANDLE Handle, UINT32 Page, UINT32 Register, Access access) {
    UINT32 page_register = 0;
    UINT16 page_value = 0;
    // The register number decides which page select applies. Page 1, register 5 puts 1 into
    // register 22; page 0x45, register 30 puts 0x05 into register 29, since that one takes only
    // six bits of the page.
    if (Register <= 28) {
        page_register = 22;
        page_value = static_cast<UINT16>(Page);
    } else if (Register <= 31) {
        page_register = 29;
        page_value = static_cast<UINT16>(Page & 0x3F);
    } else {
        return HUX_INVALID_PARAMETER;
    }
    // The page in force is kept so that code using plain register access afterwards still finds
    // the page it expects.
    UINT16 saved = 0;
    (void)HuxReadPhyRegister16(Handle, page_register, &saved);
    // If the page cannot be selected, the access is skipped, as it would hit a register on the
    // wrong page.
    const HUX_STATUS paged = HuxWritePhyRegister16(Handle, page_register, page_value);
    if (paged != 0)
        return paged;
    // The old page is put back even when the access fails, and the access's own status is
    // returned. A failed restore is not reported.
    const HUX_STATUS status = access(Register);
    (void)HuxWritePhyRegister16(Handle, page_register, saved);
    return status;
}

} // namespace ombrel_link

HUX_STATUS _HuxOmbrelReadPhyRegister16(HUX_ADAPTER_HANDLE Handle, HUX_REGISTER Register, UINT16* Value) {
    if (!_HuxIsHandleValid(Handle))
        return HUX_ADAPTER_HANDLE_INVALID;
    if (Value == nullptr)
        return HUX_INVALID_PARAMETER;
    ombrel_link::PreparePhyAccess(Handle);
    // Any non-zero chip layer code becomes HUX_HARDWARE_FAILURE, so the detailed cause is lost at
    // this point.
    return tarsk_read_phy_reg(_HuxOmbrelHw(Handle), Register, Value) != 0 ? HUX_HARDWARE_FAILURE : HUX_SUCCESS;
}

HUX_STATUS _HuxOmbrelWritePhyRegister16(HUX_ADAPTER_HANDLE Handle, HUX_REGISTER Register, UINT16 Data) {
    if (!_HuxIsHandleValid(Handle))
        return HUX_ADAPTER_HANDLE_INVALID;
    ombrel_link::PreparePhyAccess(Handle);
    return tarsk_write_phy_reg(_HuxOmbrelHw(Handle), Register, Data) != 0 ? HUX_HARDWARE_FAILURE : HUX_SUCCESS;
}

HUX_STATUS _HuxOmbrelReadPhyRegister16Ex(HUX_ADAPTER_HANDLE Handle, UINT32 Page, HUX_REGISTER Register, UINT16* Value) {
    if (!_HuxIsHandleValid(Handle))
        return HUX_ADAPTER_HANDLE_INVALID;
    if (Value == nullptr)
        return HUX_INVALID_PARAMETER;
    const struct tarsk_hw* hw = _HuxOmbrelHw(Handle);
    // There are three routes: listed M88 parts switch pages by hand, one jornak part takes the
    // page inside the register number, and the rest use the generic routine.
    if (hw->phy.type == tarsk_phy_m88 && ombrel_link::IsPagedM88(hw->phy.id))
        return ombrel_link::PagedM88(Handle, Page, Register,
                                     [&](UINT32 reg) { return HuxReadPhyRegister16(Handle, reg, Value); });
    // Page and register travel in one number, the page in the upper half: page 1, register 17
    // becomes 0x10011. The same id is also on the M88 list, so the PHY type has to be tested too.
    if (hw->phy.type == tarsk_phy_jornak && hw->phy.id == 0x01410C00)
        return HuxReadPhyRegister16(Handle, Page << 16 | Register, Value);
    return _HuxGenericReadPhyRegister16Ex(Handle, Page, Register, Value);
}

HUX_STATUS _HuxOmbrelWritePhyRegister16Ex(HUX_ADAPTER_HANDLE Handle, UINT32 Page, HUX_REGISTER Register, UINT16 Data) {
    if (!_HuxIsHandleValid(Handle))
        return HUX_ADAPTER_HANDLE_INVALID;
    const struct tarsk_hw* hw = _HuxOmbrelHw(Handle);
    // The routes must match those of the read above; otherwise a read, change and write of a paged
    // register could touch two different registers.
    if (hw->phy.type == tarsk_phy_m88 && ombrel_link::IsPagedM88(hw->phy.id))
        return ombrel_link::PagedM88(Handle, Page, Register,
                                     [&](UINT32 reg) { return HuxWritePhyRegister16(Handle, reg, Data); });
    if (hw->phy.type == tarsk_phy_jornak && hw->phy.id == 0x01410C00)
        return HuxWritePhyRegister16(Handle, Page << 16 | Register, Data);
    return _HuxGenericWritePhyRegister16Ex(Handle, Page, Register, Data);
}

BOOLEAN _HuxOmbrelExtractPhyPage(HUX_ADAPTER_HANDLE Handle, UINT32 PhyReg, UINT16* PhyPage) {
    if (PhyPage == nullptr)
        return FALSE;
    // PhyPage works both ways: it comes in holding the value meant for PhyReg and leaves holding
    // the page number. TRUE says that PhyReg is this PHY's page select register; on FALSE the
    // value is untouched.
    switch (_HuxOmbrelHw(Handle)->phy.type) {
    case tarsk_phy_m88:
        if (PhyReg == 22) {
            *PhyPage = static_cast<UINT16>(*PhyPage & 0xFF);
            return TRUE;
        }
        if (PhyReg == 29) {
            *PhyPage = static_cast<UINT16>(*PhyPage & 0x3F);
            return TRUE;
        }
        return FALSE;
    case tarsk_phy_jornak:
        // The value is already the page number here and is passed back as it came.
        return PhyReg == 22 ? TRUE : FALSE;
    default:
        // Here the page number sits above the low five bits: a value of 0x6020 gives page 0x301,
        // or 769.
        if (PhyReg == 31) {
            *PhyPage = static_cast<UINT16>(*PhyPage >> 5);
            return TRUE;
        }
        return FALSE;
    }
}

HUX_STATUS _HuxOmbrelResetPhy(HUX_ADAPTER_HANDLE Handle) {
    // No detection is attempted here, so a PHY whose id is still 0 is refused with the same code
    // as a bad handle.
    if (!_HuxIsHandleValid(Handle) || _HuxOmbrelHw(Handle)->phy.id == 0)
        return HUX_ADAPTER_HANDLE_INVALID;
    HuxMaskedDebugPrint(OMBREL_DEBUG_START_STOP, "Calling into shared code to reset the PHY\n");
    UINT32 index = 0;
    const bool pushed = HuxDebugPrintCheckAndPushMask(0, OMBREL_DEBUG_CHIP, &index, TRUE) == 0;
    const INT32 result = tarsk_phy_hw_reset(_HuxOmbrelHw(Handle));
    if (pushed)
        (void)HuxDebugPrintCheckAndPopMask(0, index);
    // Tested before the general failure check, which would otherwise report a missing reset
    // routine as a failed reset.
    if (result == TARSK_NOT_IMPLEMENTED)
        return HUX_NOT_IMPLEMENTED;
    return result != 0 ? HUX_ADAPTER_RESET_FAILED : HUX_SUCCESS;
}

BOOLEAN _HuxOmbrelCheckIfPhyResetIsBlocked(HUX_ADAPTER_HANDLE Handle) {
    // Without this flag the answer is FALSE and the register is not read.
    if ((Handle->InitFlags & OMBREL_INIT_PHY_RESET_QUERY) == 0)
        return FALSE;
    return (_HuxReadMacReg(Handle, ombrel_link::kManageability) & 0x40000u) ? TRUE : FALSE;
}

HUX_STATUS _HuxFaskerConfigureEcc(HUX_ADAPTER_HANDLE Handle, BOOLEAN EnableEcc) {
    UINT32 value = 0;
    // The read has to succeed before anything is written back; otherwise the zero in value would
    // wipe the register's other bits.
    const HUX_STATUS status = HuxReadMacRegister32(Handle, ombrel_link::kEccControl, &value);
    if (status != 0)
        return status;
    value = EnableEcc ? (value | 0x10000u) : (value & ~0x10000u);
    return HuxWriteMacRegister32(Handle, ombrel_link::kEccControl, value);
}

HUX_STATUS _HuxOmbrelConfigureK1(HUX_ADAPTER_HANDLE Handle, BOOLEAN Enable) {
    HuxMaskedDebugPrint(OMBREL_DEBUG_SWITCHES, "K1 %s\n", Enable ? "enabled" : "disabled");
    if (!_HuxIsHandleValid(Handle))
        return HUX_ADAPTER_HANDLE_INVALID;
    // A chip layer failure also returns HUX_ADAPTER_HANDLE_INVALID, so that code does not prove
    // that the handle was bad.
    return tarsk_configure_k1_dornel8lan(_HuxOmbrelHw(Handle), Enable) == 0 ? HUX_SUCCESS : HUX_ADAPTER_HANDLE_INVALID;
}

HUX_STATUS _HuxFasker2ConfigureJumboFrames(HUX_ADAPTER_HANDLE Handle, BOOLEAN Enable) {
    HuxMaskedDebugPrint(OMBREL_DEBUG_SWITCHES, "Jumbo Frames workaround %s\n", Enable ? "enabled" : "disabled");
    if (!_HuxIsHandleValid(Handle))
        return HUX_ADAPTER_HANDLE_INVALID;
    struct tarsk_hw* hw = _HuxOmbrelHw(Handle);
    if (Enable) {
        // The entry one past the table gets the all-ones address; every
        // entry up to it is marked valid.
        const UINT32 entries = HuxGetNumberOfRarEntries(Handle);
        // Entries count from 0, so the index equal to the count is the one past the table. With 16
        // entries this is entry 16, its low half here and its high half four bytes on.
        const UINT32 last = _HuxOmbrelReceiveAddressRegister(entries);
        (void)HuxWriteMacRegister32(Handle, last, 0xFFFFFFFFu);
        (void)HuxWriteMacRegister32(Handle, last + 4, 0xFFFFu);
        // The bound is inclusive on purpose, so that the extra entry is marked too. Its high half
        // goes from 0xFFFF to 0x8000FFFF.
        for (UINT32 entry = 0; entry <= entries; ++entry) {
            const UINT32 high = _HuxOmbrelReceiveAddressRegister(entry) + 4;
            (void)HuxWriteMacRegister32(Handle, high, _HuxReadMacReg(Handle, high) | 0x80000000u);
        }
        // On failure the control bit below stays as it was, while the address entries written
        // above are not rolled back.
        if (tarsk_plovin_jumbo_workaround_dornel8lan(hw, TRUE) != 0)
            return HUX_CONFIGURATION_FAILED;
        (void)HuxWriteMacRegister32(Handle, ombrel_link::kCtrlExt,
                                    _HuxReadMacReg(Handle, ombrel_link::kCtrlExt) | 0x1000u);
        return HUX_SUCCESS;
    }
    // Disabling reverses the chip workaround first and then the control bit; the receive address
    // entries are left as they are.
    if (tarsk_plovin_jumbo_workaround_dornel8lan(hw, FALSE) != 0)
        return HUX_CONFIGURATION_FAILED;
    (void)HuxWriteMacRegister32(Handle, ombrel_link::kCtrlExt,
                                _HuxReadMacReg(Handle, ombrel_link::kCtrlExt) & ~0x1000u);
    return HUX_SUCCESS;
}

void _HuxOmbrelPerformChipsetSwWorkaround(HUX_ADAPTER_HANDLE Handle) {
    // Compares the chip layer's own type value, and other types return with no register touched.
    if (_HuxOmbrelHw(Handle)->mac.type != tarsk_fasker_tossivar)
        return;
    (void)HuxWriteMacRegister32(Handle, 0x5BBC, _HuxReadMacReg(Handle, 0x5BBC) | 0x2000u);
    // Bit 28 is cleared and bit 29 set in a single write, so no state with only half the change
    // appears: 0x10000000 becomes 0x20000000.
    const UINT32 arbitration = _HuxReadMacReg(Handle, 0x3840);
    (void)HuxWriteMacRegister32(Handle, 0x3840, (arbitration & ~(1u << 28)) | 1u << 29);
}

// ---- the pluggable module's EEPROM and the mPHY -----------------------------------------------------

HUX_STATUS _HuxOmbrelReadI2CEeprom8(HUX_ADAPTER_HANDLE Handle, UINT8 ByteOffset, UINT8* Value) {
    if (Value == nullptr)
        return HUX_INVALID_PARAMETER;
    // Chip layer errors are folded into one EEPROM code, so a missing module and a failed transfer
    // look alike to the caller.
    return tarsk_read_sfp_data_byte(_HuxOmbrelHw(Handle), ByteOffset, Value) != 0 ? HUX_SFP_EEPROM_ACCESS_FAILED
                                                                                  : HUX_SUCCESS;
}

HUX_STATUS _HuxOmbrelWriteI2CEeprom8(HUX_ADAPTER_HANDLE Handle, UINT8 ByteOffset, UINT8 Value) {
    return tarsk_write_sfp_data_byte(_HuxOmbrelHw(Handle), ByteOffset, Value) != 0 ? HUX_SFP_EEPROM_ACCESS_FAILED
                                                                                   : HUX_SUCCESS;
}

HUX_STATUS _HuxOmbrelReadMphyRegister32(HUX_ADAPTER_HANDLE Handle, HUX_REGISTER Register, UINT32* Value) {
    // A failure is logged and returned as one mPHY code, whatever the chip layer's own result was.
    if (tarsk_read_phy_reg_mphy(_HuxOmbrelHw(Handle), Register, Value) != 0) {
        HuxMaskedDebugPrint(0xC0, "Could not read mPHY data\n");
        return HUX_MPHY_READ_FAILED;
    }
    return HUX_SUCCESS;
}
