// The first 10-gigabit family's link, PHY and LED routines over the chip
// layer, its NVM slots over the 64-word part, and its statistics: one
// 64-bit total per register and one per hardware counter.
#include <cstring>

#include "sorvel_i.h"

using namespace hux_sorvel;

namespace {

constexpr UINT32 kLinkMask = 0x1000;

HUX_ADAPTER_STRUCTURE* Resolve(HUX_ADAPTER_HANDLE Handle) {
    return _HuxIsHandleValid(Handle) ? _HuxHandleToStructurePtr(Handle) : nullptr;
}

pladd_hw* HwOf(HUX_ADAPTER_HANDLE Handle) {
    HUX_PLADD_INTERFACE* pladd = SorvelInterfaceOf(Resolve(Handle));
    return pladd == nullptr ? nullptr : &pladd->Shared;
}

// A chip call with the chip layer's debug mask pushed around it.
template <typename Call> auto WithChipMask(Call call) {
    UINT32 index = 0;
    (void)HuxDebugPrintCheckAndPushMask(PLADD_DEBUG_MASK, PLADD_DEBUG_MASK, &index, TRUE);
    auto answer = call();
    (void)HuxDebugPrintCheckAndPopMask(PLADD_DEBUG_MASK, index);
    return answer;
}

HUX_LOOPBACK_MODE LoopbackOf(HUX_ADAPTER_HANDLE Handle) {
    return (_HuxReadMacReg(Handle, kCtrl) & PLADD_CTRL_MAC_LOOPBACK) ? HUX_LOOPBACK_MODE_MAC : HUX_LOOPBACK_MODE_NONE;
}

} // namespace

// ---- link settings and state ---------------------------------------------------------------------

void _HuxSorvelSetDefaultLinkSettings(HUX_LINK_SETTINGS* Settings) {
    std::memset(Settings, 0, sizeof(*Settings));
    Settings->Size = sizeof(HUX_LINK_SETTINGS);
    Settings->AutoNegEnabled = TRUE;
    Settings->AutoNegAdvertisedFlowControl = HUX_FLOW_CONTROL_NONE;
    Settings->AutoNegAdvertisedSpeedDuplex = HUX_SPEED_10G_FULL;
    Settings->ForcedSpeedDuplex = HUX_SPEED_DUPLEX_INVALID;
    Settings->LoopbackMode = HUX_LOOPBACK_MODE_NONE;
}

void _HuxSorvelMapLinkSettingsToShared(const HUX_LINK_SETTINGS* Settings, pladd_hw* Hw) {
    Hw->fc.type = static_cast<pladd_fc_type>(Settings->AutoNegAdvertisedFlowControl);
}

void _HuxSorvelMapSharedToLinkSettings(const pladd_hw* Hw, HUX_LINK_SETTINGS* Settings) {
    Settings->Size = sizeof(HUX_LINK_SETTINGS);
    Settings->LoopbackMode = HUX_LOOPBACK_MODE_INVALID;
    Settings->AutoNegAdvertisedFlowControl = static_cast<HUX_FLOW_CONTROL>(Hw->fc.type);
}

HUX_STATUS _HuxSorvelGetLoopbackMode(HUX_ADAPTER_STRUCTURE* Adapter, HUX_LOOPBACK_MODE* Mode) {
    if (Mode == nullptr)
        return HUX_INVALID_PARAMETER;
    *Mode = LoopbackOf(Adapter);
    return HUX_SUCCESS;
}

HUX_STATUS HuxSorvelGetLinkState(HUX_ADAPTER_HANDLE Handle, HUX_LINK_STATE* State) {
    if (State == nullptr)
        return HUX_INVALID_PARAMETER;
    pladd_hw* hw = HwOf(Handle);
    if (hw == nullptr) {
        HuxMaskedDebugPrint(kLinkMask, "HuxSorvelGetLinkState: returning(%08X)\n", kHandleInvalid);
        return kHandleInvalid;
    }
    const BOOLEAN stopped = hw->adapter_stopped;
    hw->adapter_stopped = FALSE;
    pladd_check_for_link(hw);
    const bool up = (_HuxReadMacReg(Handle, kStatus) & PLADD_STATUS_LINK_UP) != 0;
    State->LinkEstablished = up ? TRUE : FALSE;
    State->LinkSpeedDuplex = up ? HUX_SPEED_10G_FULL : HUX_SPEED_DUPLEX_INVALID;
    State->MediaPresent = State->LinkEstablished;
    State->MediaType = HUX_MEDIA_TYPE_FIBER;
    State->LinkFlowControl = static_cast<HUX_FLOW_CONTROL>(hw->fc.type);
    State->LoopbackMode = LoopbackOf(Handle);
    hw->adapter_stopped = stopped;
    HuxMaskedDebugPrint(kLinkMask, "HuxSorvelGetLinkState: returning(%08X)\n", 0u);
    HuxMaskedDebugPrint(kLinkMask, " LinkEstablished = %d, LinkSpeedDuplex = %d, MediaType = %d\n",
                        State->LinkEstablished, static_cast<int>(State->LinkSpeedDuplex),
                        static_cast<int>(State->MediaType));
    return HUX_SUCCESS;
}

HUX_STATUS HuxSorvelGetLinkSettings(HUX_ADAPTER_HANDLE Handle, HUX_LINK_SETTINGS* Settings) {
    if (Settings == nullptr)
        return HUX_INVALID_PARAMETER;
    HUX_ADAPTER_STRUCTURE* adapter = Resolve(Handle);
    pladd_hw* hw = HwOf(Handle);
    if (hw == nullptr)
        return kHandleInvalid;
    Settings->Size = sizeof(HUX_LINK_SETTINGS);
    Settings->LoopbackMode = LoopbackOf(Handle);
    Settings->AutoNegAdvertisedFlowControl = static_cast<HUX_FLOW_CONTROL>(hw->fc.type);
    if (std::memcmp(Settings, &adapter->LinkSettings, sizeof(*Settings)) != 0) {
        HuxMaskedDebugPrint(kLinkMask, "HuxSorvelGetLinkSettings: Current link settings do no match shared code.\n");
        HuxMaskedDebugPrint(kLinkMask, "  Size: %d / %d\n", static_cast<int>(adapter->LinkSettings.Size),
                            static_cast<int>(Settings->Size));
        HuxMaskedDebugPrint(kLinkMask, "  FlowControl: %d / %d\n",
                            static_cast<int>(adapter->LinkSettings.AutoNegAdvertisedFlowControl),
                            static_cast<int>(Settings->AutoNegAdvertisedFlowControl));
        HuxMaskedDebugPrint(kLinkMask, "  LoopbackMode: %d / %d\n",
                            static_cast<int>(adapter->LinkSettings.LoopbackMode),
                            static_cast<int>(Settings->LoopbackMode));
    }
    Settings->AutoNegAdvertisedSpeedDuplex = HUX_SPEED_10G_FULL;
    Settings->AutoNegEnabled = TRUE;
    return HUX_SUCCESS;
}

HUX_STATUS HuxSorvelResetLink(HUX_ADAPTER_HANDLE Handle, HUX_LINK_SETTINGS* Settings, HUX_LINK_STATE* State) {
    HuxMaskedDebugPrint(kLinkMask, "Entering HuxSorvelResetLink ....\n");
    HUX_ADAPTER_STRUCTURE* adapter = Resolve(Handle);
    pladd_hw* hw = HwOf(Handle);
    if (hw == nullptr)
        return kHandleInvalid;
    HUX_STATUS status = HUX_SUCCESS;
    if (Settings != nullptr) {
        _HuxSorvelMapLinkSettingsToShared(Settings, hw);
        std::memcpy(&adapter->LinkSettings, Settings, sizeof(adapter->LinkSettings));
        BOOLEAN done = TRUE;
        if (Settings->LoopbackMode == HUX_LOOPBACK_MODE_NONE) {
            done = WithChipMask([hw] { return pladd_set_loopback_mode(hw, pladd_lbm_none); });
            if (done)
                done = WithChipMask([hw] { return pladd_setup_fc(hw); });
        } else if (Settings->LoopbackMode == HUX_LOOPBACK_MODE_INVALID) {
            done = WithChipMask([hw] { return pladd_setup_fc(hw); });
        } else {
            const auto mode = static_cast<pladd_lbm_type>(Settings->LoopbackMode);
            done = WithChipMask([hw, mode] { return pladd_set_loopback_mode(hw, mode); });
        }
        if (!done)
            status = kHandleInvalid;
    }
    HUX_LINK_STATE local{};
    local.Size = sizeof(local);
    HUX_LINK_STATE* state = State != nullptr ? State : &local;
    (void)HuxSorvelGetLinkState(Handle, state);
    HuxMaskedDebugPrint(kLinkMask, "               Cached Settings    Current Settings:\n");
    HuxMaskedDebugPrint(kLinkMask, "  FlowControl:  %d  %d\n",
                        static_cast<int>(adapter->LinkSettings.AutoNegAdvertisedFlowControl),
                        static_cast<int>(state->LinkFlowControl));
    HuxMaskedDebugPrint(kLinkMask, "  LoopbackMode: %d  %d\n", static_cast<int>(adapter->LinkSettings.LoopbackMode),
                        static_cast<int>(state->LoopbackMode));
    if (!state->LinkEstablished)
        return kNoLink;
    return status;
}

BOOLEAN HuxSorvelHasLinkChanged(HUX_ADAPTER_HANDLE Handle) {
    if (HwOf(Handle) == nullptr)
        return FALSE;
    return (_HuxReadMacReg(Handle, kIcr) & 0x4u) ? TRUE : FALSE;
}

HUX_STATUS HuxSorvelSetFlowControlPauseTime(HUX_ADAPTER_HANDLE Handle, UINT32 Value) {
    pladd_hw* hw = HwOf(Handle);
    if (hw == nullptr)
        return kHandleInvalid;
    hw->fc.pause_time = static_cast<UINT16>(Value);
    return HUX_SUCCESS;
}

HUX_STATUS HuxSorvelGetFlowControlPauseTime(HUX_ADAPTER_HANDLE Handle, UINT32* Value) {
    if (HwOf(Handle) == nullptr)
        return kHandleInvalid;
    if (Value == nullptr)
        return HUX_INVALID_PARAMETER;
    *Value = _HuxReadMacReg(Handle, kPauseTime);
    return HUX_SUCCESS;
}

// ---- PHY and LED ---------------------------------------------------------------------------------

HUX_STATUS HuxSorvelReadPhyRegister16(HUX_ADAPTER_HANDLE Handle, HUX_REGISTER Register, UINT16* Value) {
    pladd_hw* hw = HwOf(Handle);
    if (hw == nullptr)
        return kHandleInvalid;
    if (Register > 0xFFFF || Value == nullptr)
        return HUX_INVALID_PARAMETER;
    // A frame the controller never finished is the access's failure, the
    // caller's value kept: the data register holds no answer of the PHY.
    if (!pladd_read_phy_reg_done(hw, Register, 0, hw->phy_addr, Value))
        return kTimeout;
    return HUX_SUCCESS;
}

HUX_STATUS HuxSorvelWritePhyRegister16(HUX_ADAPTER_HANDLE Handle, HUX_REGISTER Register, UINT16 Value) {
    pladd_hw* hw = HwOf(Handle);
    if (hw == nullptr)
        return kHandleInvalid;
    if (Register > 0xFFFF)
        return HUX_INVALID_PARAMETER;
    if (!pladd_write_phy_reg_done(hw, Register, 0, hw->phy_addr, Value))
        return kTimeout;
    return HUX_SUCCESS;
}

HUX_STATUS _HuxSorvelSetPhyDevice(HUX_ADAPTER_HANDLE Handle, UINT32 Device) {
    pladd_hw* hw = HwOf(Handle);
    if (hw == nullptr || (Device != 1 && Device != 3 && Device != 4))
        return HUX_INVALID_PARAMETER;
    hw->phy_addr = Device;
    return HUX_SUCCESS;
}

UINT32 HuxSorvelGetPhyAddress(HUX_ADAPTER_HANDLE Handle) {
    pladd_hw* hw = HwOf(Handle);
    return hw == nullptr ? 0xFFFFFFFFu : hw->phy_addr;
}

HUX_STATUS HuxSorvelGetPhyId(HUX_ADAPTER_HANDLE Handle, UINT32* PhyId) {
    pladd_hw* hw = HwOf(Handle);
    if (hw == nullptr || PhyId == nullptr)
        return HUX_INVALID_PARAMETER;
    *PhyId = hw->phy_id;
    return HUX_SUCCESS;
}

HUX_STATUS HuxSorvelToggleAdapterLed(HUX_ADAPTER_HANDLE Handle, BOOLEAN On) {
    pladd_hw* hw = HwOf(Handle);
    if (hw == nullptr)
        return kHandleInvalid;
    const BOOLEAN stopped = hw->adapter_stopped;
    hw->adapter_stopped = FALSE;
    if (On == TRUE)
        pladd_led_on(hw);
    else
        pladd_led_off(hw);
    hw->adapter_stopped = stopped;
    return HUX_SUCCESS;
}

// ---- the NVM -------------------------------------------------------------------------------------

HUX_STATUS HuxSorvelGetEepromSize(HUX_ADAPTER_HANDLE Handle, UINT32* Size) {
    if (HwOf(Handle) == nullptr)
        return kHandleInvalid;
    if (Size == nullptr)
        return HUX_INVALID_PARAMETER;
    *Size = PLADD_EEPROM_WORDS;
    return HUX_SUCCESS;
}

HUX_STATUS HuxSorvelReadEeprom16(HUX_ADAPTER_HANDLE Handle, UINT32 Index, UINT16* Value) {
    pladd_hw* hw = HwOf(Handle);
    if (hw == nullptr)
        return kHandleInvalid;
    if (Value == nullptr)
        return HUX_INVALID_PARAMETER;
    if (Index >= PLADD_EEPROM_WORDS)
        return kEepromIndexBad;
    *Value = pladd_read_eeprom(hw, static_cast<UINT16>(Index));
    return HUX_SUCCESS;
}

HUX_STATUS HuxSorvelWriteEeprom16(HUX_ADAPTER_HANDLE Handle, UINT32 Index, UINT16 Value) {
    pladd_hw* hw = HwOf(Handle);
    if (hw == nullptr)
        return kHandleInvalid;
    if (Index >= PLADD_EEPROM_WORDS)
        return kEepromIndexBad;
    // A part that never finished programming, or whose word did not take,
    // has failed the write.
    if (!pladd_write_eeprom(hw, static_cast<UINT16>(Index), Value) ||
        pladd_read_eeprom(hw, static_cast<UINT16>(Index)) != Value)
        return kEepromWriteFailed;
    return HUX_SUCCESS;
}

HUX_STATUS HuxSorvelCalculateEepromChecksum(HUX_ADAPTER_HANDLE Handle, UINT16* Checksum) {
    if (HwOf(Handle) == nullptr)
        return kHandleInvalid;
    if (Checksum == nullptr)
        return HUX_INVALID_PARAMETER;
    UINT16 sum = 0;
    for (UINT32 w = 0; w < PLADD_EEPROM_CHECKSUM_WORD; ++w) {
        UINT16 word = 0;
        (void)HuxSorvelReadEeprom16(Handle, w, &word);
        sum = static_cast<UINT16>(sum + word);
    }
    *Checksum = static_cast<UINT16>(PLADD_EEPROM_SUM - sum);
    return HUX_SUCCESS;
}

HUX_STATUS HuxSorvelUpdateEepromChecksum(HUX_ADAPTER_HANDLE Handle) {
    if (HwOf(Handle) == nullptr)
        return kHandleInvalid;
    UINT16 checksum = 0;
    (void)HuxSorvelCalculateEepromChecksum(Handle, &checksum);
    return HuxSorvelWriteEeprom16(Handle, PLADD_EEPROM_CHECKSUM_WORD, checksum);
}

HUX_STATUS HuxSorvelWriteEepromImage(HUX_ADAPTER_HANDLE Handle, UINT16* Image, UINT32 ImageSize,
                                     BOOLEAN WriteMacAddress, UINT16* Current) {
    if (HwOf(Handle) == nullptr)
        return kHandleInvalid;
    if (Image == nullptr)
        return kEepromImageBad;
    UINT32 size = 0;
    (void)HuxGetEepromSize(Handle, &size);
    const UINT32 count = ImageSize < size ? ImageSize : size;
    for (UINT32 w = WriteMacAddress == TRUE ? 0 : 3; w < count; ++w) {
        if (Current != nullptr && Current[w] == Image[w])
            continue;
        // The first word that fails ends the image, before any checksum
        // is computed over it.
        const HUX_STATUS status = HuxWriteEeprom16(Handle, w, Image[w]);
        if (status != 0)
            return status;
    }
    return HuxUpdateEepromChecksumAndCrc(Handle);
}

HUX_STATUS HuxSorvelReadAdapterMacAddress(HUX_ADAPTER_HANDLE Handle, UINT8* MacAddress) {
    pladd_hw* hw = HwOf(Handle);
    if (MacAddress == nullptr || hw == nullptr)
        return HUX_INVALID_PARAMETER;
    // The address comes from the cached image: an image that does not load
    // (its checksum or signature bad) has no address to give, and the
    // caller's buffer is left as it was.
    if (!pladd_check_and_get_eeprom_data(hw))
        return kEepromImageBad;
    pladd_get_ee_mac_addr(hw, MacAddress);
    return HUX_SUCCESS;
}

// ---- statistics --------------------------------------------------------------------------------------

namespace {

// The hardware counter of a statistics register; pairs count by their
// low half (the high half answers the same index).
UINT32 CounterOf(UINT32 k) {
    if (k <= 17)
        return k / 2;
    if (k == 18)
        return 9;
    if (k <= 25)
        return 10 + (k - 19);
    if (k <= 43)
        return 17 + (k - 26) / 2;
    if (k == 44)
        return 26;
    if (k == 45)
        return 27;
    return 28 + (k - 46);
}

bool IsPairHalf(UINT32 k) { return k <= 17 || (k >= 26 && k <= 43); }

// Adds register k (and, for a pair, its high half k + 1) to the totals.
void Add(HUX_ADAPTER_HANDLE Handle, HUX_PLADD_INTERFACE* Pladd, UINT32 k) {
    const UINT32 low = _HuxReadMacReg(Handle, pladd_statistics_register(k));
    Pladd->Statistics[k] += low;
    if (!IsPairHalf(k)) {
        Pladd->StatisticsTotals[CounterOf(k)] += low;
        return;
    }
    const UINT32 high = _HuxReadMacReg(Handle, pladd_statistics_register(k + 1));
    Pladd->Statistics[k + 1] += high;
    Pladd->StatisticsTotals[CounterOf(k)] += static_cast<UINT64>(high) << 32 | low;
}

constexpr UINT32 kReceivedLow = 0, kTransmittedLow = 26, kFailures = 22;

} // namespace

HUX_STATUS HuxSorvelUpdateTxRxStatistics(HUX_ADAPTER_HANDLE Handle, BOOLEAN Transmit, BOOLEAN Receive) {
    HUX_PLADD_INTERFACE* pladd = SorvelInterfaceOf(Resolve(Handle));
    if (pladd == nullptr)
        return kHandleInvalid;
    if (Transmit == TRUE)
        Add(Handle, pladd, kTransmittedLow);
    if (Receive == TRUE)
        Add(Handle, pladd, kReceivedLow);
    return HUX_SUCCESS;
}

UINT32 _HuxSorvelGetHwStatFailures(HUX_ADAPTER_HANDLE Handle) {
    HUX_PLADD_INTERFACE* pladd = SorvelInterfaceOf(Resolve(Handle));
    if (pladd == nullptr)
        return 0;
    Add(Handle, pladd, kFailures);
    return static_cast<UINT32>(pladd->StatisticsTotals[CounterOf(kFailures)]);
}

HUX_STATUS HuxSorvelGetAdapterStatistics(HUX_ADAPTER_HANDLE Handle, void* Buffer, UINT32 BufferSize) {
    HUX_PLADD_INTERFACE* pladd = SorvelInterfaceOf(Resolve(Handle));
    if (pladd == nullptr)
        return kHandleInvalid;
    (void)HuxSorvelUpdateTxRxStatistics(Handle, TRUE, TRUE);
    (void)_HuxSorvelGetHwStatFailures(Handle);
    for (UINT32 k = 0; k < PLADD_STATISTICS_REGISTERS; ++k) {
        if (k == kReceivedLow || k == kReceivedLow + 1 || k == kTransmittedLow || k == kTransmittedLow + 1 ||
            k == kFailures)
            continue;
        Add(Handle, pladd, k);
        if (IsPairHalf(k))
            ++k;
    }
    if (Buffer == nullptr)
        return HUX_INVALID_PARAMETER;
    if (BufferSize == sizeof(pladd->StatisticsTotals))
        std::memcpy(Buffer, pladd->StatisticsTotals, sizeof(pladd->StatisticsTotals));
    else if (BufferSize == sizeof(pladd->Statistics))
        std::memcpy(Buffer, pladd->Statistics, sizeof(pladd->Statistics));
    else
        return kNotEnoughSpace;
    return HUX_SUCCESS;
}

HUX_STATUS HuxSorvelClearAdapterStatistics(HUX_ADAPTER_HANDLE Handle) {
    HUX_PLADD_INTERFACE* pladd = SorvelInterfaceOf(Resolve(Handle));
    if (pladd == nullptr)
        return kHandleInvalid;
    pladd_clear_hw_cntrs(&pladd->Shared);
    std::memset(pladd->Statistics, 0, sizeof(pladd->Statistics));
    std::memset(pladd->StatisticsTotals, 0, sizeof(pladd->StatisticsTotals));
    return HUX_SUCCESS;
}
