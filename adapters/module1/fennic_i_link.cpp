// The 100-megabit family's PHY access through the MDI control register,
// link set-up (copper auto-negotiation or forced speed, the fibre board),
// loopback modes, link state, the LED and the statistics: the controller
// dumps its counters into a DMA area on command and the module keeps 64-bit
// totals of them.
#include <cstring>

#include "fennic_i.h"

using namespace hux_fennic;

namespace {

// PHY registers are reached through timed MDI cycles, and link set-up, link state and loopback are
// built on them. Much of the set-up also edits ConfigByteMap, which changes nothing in the
// controller until a configure block goes out, so _HuxFennicResetLink makes sure the adapter is
// started, applies loopback and link settings, sends that block and then reads the link.
// Statistics travel from the controller to a DMA area, from there to a host copy, and are added to
// the running totals. The dump address must have been loaded before a dump is asked for.
constexpr UINT32 kLinkMask = 0x1000;
constexpr UINT32 kPhyMask = 0x180;
constexpr UINT32 kStatsMask = 0x200;
// The operation sits in bits 26 and 27 of the MDI control register, and bit 28 is the ready flag
// that FennicMdioCycle polls.
constexpr UINT32 kMdiWrite = 0x04000000u, kMdiRead = 0x08000000u, kMdiReady = 0x10000000u;
// Bits of PHY register 0, the standard control register: loopback, auto-negotiation enable and
// auto-negotiation restart.
constexpr UINT16 kControlLoopback = 0x4000, kControlAutoNeg = 0x1000, kControlRestart = 0x0200;
// Bits of PHY register 1, the standard status register: link up and auto-negotiation complete.
constexpr UINT16 kStatusLink = 0x0004, kStatusAutoNegDone = 0x0020;

HUX_ADAPTER_STRUCTURE* Resolve(HUX_ADAPTER_HANDLE Handle) {
    return _HuxIsHandleValid(Handle) ? _HuxHandleToStructurePtr(Handle) : nullptr;
}

UINT16 ReadPhy(HUX_ADAPTER_HANDLE Handle, UINT32 Register) {
    // Starts at 0, so a read that fails without storing a value gives 0, which the status tests
    // take as no link or not finished.
    UINT16 value = 0;
    (void)HuxReadPhyRegister16(Handle, Register, &value);
    return value;
}

void WritePhy(HUX_ADAPTER_HANDLE Handle, UINT32 Register, UINT16 Value) {
    (void)HuxWritePhyRegister16(Handle, Register, Value);
}

// Register 1's link bit latches low: the second of two reads tells the
// present state.
UINT16 ReadStatusTwice(HUX_ADAPTER_HANDLE Handle) {
    (void)ReadPhy(Handle, 1);
    return ReadPhy(Handle, 1);
}

// Dereferences the interface without a test, so callers must have checked the handle already.
PELK_CONFIGURE& ByteMap(HUX_ADAPTER_HANDLE Handle) { return FennicInterfaceOf(Handle)->ConfigByteMap; }

// The debug mask the link routines push around their work.
struct PushedMask {
    // The push fills in this index and the pop needs it to restore the earlier state, so the
    // object has to live as long as the work it covers. Copying is deleted so that one push is
    // matched by one pop.
    UINT32 index = 0;
    explicit PushedMask(UINT32 Mask) { (void)HuxDebugPrintCheckAndPushMask(Mask, Mask, &index, TRUE); }
    // Pops kLinkMask whatever mask was pushed, so the struct suits callers that push kLinkMask, as
    // both users here do.
    ~PushedMask() { (void)HuxDebugPrintCheckAndPopMask(kLinkMask, index); }
    PushedMask(const PushedMask&) = delete;
    PushedMask& operator=(const PushedMask&) = delete;
};

void PrintSettings(const HUX_LINK_SETTINGS* Settings) {
    HuxMaskedDebugPrint(kLinkMask, "  AutoNegEnabled = %d\n", Settings->AutoNegEnabled);
    HuxMaskedDebugPrint(kLinkMask, "  AutoNegAdvertisedSpeedDuplex = %d\n",
                        static_cast<int>(Settings->AutoNegAdvertisedSpeedDuplex));
    HuxMaskedDebugPrint(kLinkMask, "  AutoNegAdvertisedFlowControl = %d\n",
                        static_cast<int>(Settings->AutoNegAdvertisedFlowControl));
    HuxMaskedDebugPrint(kLinkMask, "  ForcedSpeedDuplex = %d\n", static_cast<int>(Settings->ForcedSpeedDuplex));
    HuxMaskedDebugPrint(kLinkMask, "  LoopbackMode = %d\n", static_cast<int>(Settings->LoopbackMode));
}

} // namespace

// ---- PHY registers ------------------------------------------------------------------------------

namespace {

// One MDI cycle: the command written, then up to 100 polls 20 us apart for
// the ready bit. Answers whether the PHY finished it, with the low 16 bits
// of the last value read.
bool FennicMdioCycle(HUX_ADAPTER_HANDLE Handle, UINT32 PhyAddress, UINT32 Operation, UINT32 Register, UINT16 Data,
                     UINT16* Answer) {
    // Data fills bits 0 to 15, the register 16 to 20 and the PHY address 21 to 25. Reading
    // register 4 of PHY 1 gives 0x08000000 + 0x00200000 + 0x00040000 = 0x08240000. The 5-bit masks
    // keep a large register or address from spilling into the operation bits.
    const UINT32 command = Data | (Register & 0x1Fu) << 16 | (PhyAddress & 0x1Fu) << 21 | Operation;
    (void)HuxWriteMacRegister32(Handle, kMdiControl, command);
    UINT32 value = 0;
    // The delay comes before each read, so a cycle takes at least 20 us and gives up after about 2
    // ms.
    for (UINT32 attempt = 0; attempt < 100; ++attempt) {
        HuxDelayMicroseconds(20);
        (void)HuxReadMacRegister32(Handle, kMdiControl, &value);
        if (value & kMdiReady) {
            *Answer = static_cast<UINT16>(value);
            return true;
        }
    }
    HuxMaskedDebugPrint(kPhyMask, "_HuxFennicMdioCtrl: PHY operation timed out!!!\n");
    *Answer = static_cast<UINT16>(value);
    return false;
}

} // namespace

// The result alone cannot tell a finished cycle from a timed-out one, since both return the low 16
// bits last read. Callers that need to know use the register functions below, which return
// kTimeout.
UINT16 _HuxFennicMdioCtrl(HUX_ADAPTER_HANDLE Handle, UINT32 PhyAddress, UINT32 Operation, UINT32 Register,
                          UINT16 Data) {
    UINT16 answer = 0;
    (void)FennicMdioCycle(Handle, PhyAddress, Operation, Register, Data, &answer);
    return answer;
}

// A cycle the PHY never finished is the access's failure: a read keeps the
// caller's value, since the bits left in the control register are no
// answer of the PHY.
HUX_STATUS _HuxFennicReadPhyRegister16(HUX_ADAPTER_HANDLE Handle, HUX_REGISTER Register, UINT16* Value) {
    if (Resolve(Handle) == nullptr || Value == nullptr)
        return HUX_INVALID_PARAMETER;
    // The answer goes to a local first, so the caller's variable is written only after the cycle
    // has finished.
    UINT16 answer = 0;
    if (!FennicMdioCycle(Handle, _HuxFennicGetPhyAddress(Handle), kMdiRead, Register, 0, &answer))
        return kTimeout;
    *Value = answer;
    return HUX_SUCCESS;
}

HUX_STATUS _HuxFennicWritePhyRegister16(HUX_ADAPTER_HANDLE Handle, HUX_REGISTER Register, UINT16 Value) {
    if (Resolve(Handle) == nullptr)
        return HUX_INVALID_PARAMETER;
    UINT16 answer = 0;
    if (!FennicMdioCycle(Handle, _HuxFennicGetPhyAddress(Handle), kMdiWrite, Register, Value, &answer))
        return kTimeout;
    return HUX_SUCCESS;
}

UINT32 _HuxFennicGetPhyId(HUX_ADAPTER_HANDLE Handle) {
    // Register 3 lands in the upper half and register 2 in the lower, the reverse of what
    // HuxFennicGetPhyId hands out.
    return static_cast<UINT32>(ReadPhy(Handle, 3)) << 16 | ReadPhy(Handle, 2);
}

HUX_STATUS HuxFennicGetPhyId(HUX_ADAPTER_HANDLE Handle, UINT32* PhyId) {
    if (PhyId == nullptr || Resolve(Handle) == nullptr)
        return HUX_INVALID_PARAMETER;
    const UINT32 raw = _HuxFennicGetPhyId(Handle);
    *PhyId = raw << 16 | raw >> 16;
    return HUX_SUCCESS;
}

// ---- link settings and state ------------------------------------------------------------------------

void _HuxFennicSetDefaultLinkSettings(HUX_LINK_SETTINGS* Settings) {
    std::memset(Settings, 0, sizeof(*Settings));
    Settings->Size = sizeof(HUX_LINK_SETTINGS);
    Settings->AutoNegEnabled = FALSE;
    // A bit mask with the four lowest bits set; _HuxFennicSetAutoNegSpeedDuplex tests it flag by
    // flag.
    Settings->AutoNegAdvertisedSpeedDuplex = 15;
    Settings->AutoNegAdvertisedFlowControl = HUX_FLOW_CONTROL_NONE;
    Settings->ForcedSpeedDuplex = HUX_SPEED_DUPLEX_INVALID;
    // To _HuxFennicResetLink, INVALID means set up the link and leave loopback alone, whereas NONE
    // means take a loopback away first.
    Settings->LoopbackMode = HUX_LOOPBACK_MODE_INVALID;
    Settings->WaitForAutoNegToComplete = FALSE;
}

void _HuxFennicInitializeLinkSettings(HUX_LINK_SETTINGS* Settings) {
    _HuxFennicSetDefaultLinkSettings(Settings);
    Settings->AutoNegEnabled = TRUE;
}

void _HuxFennicInitializeLinkState(HUX_LINK_STATE* State) {
    // The Size field is not among those reset, so it keeps what the caller put there.
    State->LinkEstablished = FALSE;
    State->MediaPresent = FALSE;
    State->LinkFlowControl = HUX_FLOW_CONTROL_INVALID;
    State->LinkSpeedDuplex = HUX_SPEED_DUPLEX_INVALID;
    State->LoopbackMode = HUX_LOOPBACK_MODE_INVALID;
    State->MediaType = HUX_MEDIA_TYPE_NONE;
}

HUX_STATUS _HuxFennicGetLinkState(HUX_ADAPTER_HANDLE Handle, HUX_LINK_STATE* State) {
    HUX_ADAPTER_STRUCTURE* adapter = Resolve(Handle);
    HUX_PELK_INTERFACE* pelk = FennicInterfaceOf(adapter);
    if (pelk == nullptr)
        return kHandleInvalid;
    if (State == nullptr)
        return HUX_INVALID_PARAMETER;
    _HuxFennicInitializeLinkState(State);
    UINT32 id = 0;
    (void)HuxFennicGetPhyId(Handle, &id);
    // The two PHY kinds report their state in different places: these in vendor register 17, the
    // others through the latched link bit of register 1.
    const bool outside = IsOutsideVendorPhy(id);
    if (outside)
        State->LinkEstablished = (ReadPhy(Handle, 17) & 0x0400u) ? TRUE : FALSE;
    else
        State->LinkEstablished = (ReadStatusTwice(Handle) & kStatusLink) ? TRUE : FALSE;
    State->MediaPresent = State->LinkEstablished;
    State->MediaType = HuxGetMediaType(Handle);
    State->LoopbackMode = static_cast<HUX_LOOPBACK_MODE>(pelk->LoopbackMode);
    // In a loopback mode the answer is kNoLink and the speed stays invalid. The link, media and
    // loopback fields are already filled in by now, so a caller may still read them.
    if (pelk->LoopbackMode != HUX_LOOPBACK_MODE_NONE && pelk->LoopbackMode != HUX_LOOPBACK_MODE_INVALID) {
        HuxMaskedDebugPrint(kLinkMask, "_HuxFennicGetLinkState: Unknown link status\n");
        return kNoLink;
    }
    if (adapter->LinkSettings.AutoNegEnabled) {
        UINT16 speed = 0;
        if (outside) {
            // Moves bits 13 and 14 down to the index used below. A register value of 0x6400 has
            // bit 10 set, so the link is up, and 0x6400 >> 13 = 3 selects 100 full.
            speed = static_cast<UINT16>(ReadPhy(Handle, 17) >> 13);
        } else {
            // Unlike the other PHY reads here, a failure is passed on: a speed left at 0 would
            // pass for a real 10 half.
            const HUX_STATUS read = HuxReadPhyRegister16(Handle, 16, &speed);
            if (read != 0)
                return read;
        }
        // Bit 0 of the index chooses full duplex and bit 1 chooses 100 megabits, so the order of
        // entries must not change and kNames has to match it.
        static const HUX_SPEED_DUPLEX kSpeeds[4] = {HUX_SPEED_10_HALF, HUX_SPEED_10_FULL, HUX_SPEED_100_HALF,
                                                    HUX_SPEED_100_FULL};
        static const char* const kNames[4] = {"10_HALF", "10_FULL", "100_HALF", "100_FULL"};
        State->LinkSpeedDuplex = kSpeeds[speed & 0x3u];
        HuxMaskedDebugPrint(kLinkMask, "_HuxFennicGetLinkState: %s\n", kNames[speed & 0x3u]);
    } else {
        State->LinkSpeedDuplex = adapter->LinkSettings.ForcedSpeedDuplex;
        // This query also changes the stored settings: with auto-negotiation off, the advertised
        // speed is overwritten with the forced one, and _HuxFennicGetLinkSettings then returns it.
        adapter->LinkSettings.AutoNegAdvertisedSpeedDuplex = adapter->LinkSettings.ForcedSpeedDuplex;
    }
    HuxMaskedDebugPrint(kLinkMask, " LinkEstablished = %d\n", State->LinkEstablished);
    HuxMaskedDebugPrint(kLinkMask, " LinkSpeedDuplex = %d\n", static_cast<int>(State->LinkSpeedDuplex));
    HuxMaskedDebugPrint(kLinkMask, " LinkFlowControl = %d\n", static_cast<int>(State->LinkFlowControl));
    HuxMaskedDebugPrint(kLinkMask, " MediaPresent = %d\n", State->MediaPresent);
    HuxMaskedDebugPrint(kLinkMask, " MediaType = %d\n", static_cast<int>(State->MediaType));
    HuxMaskedDebugPrint(kLinkMask, " LoopbackMode = %d\n", static_cast<int>(State->LoopbackMode));
    HuxMaskedDebugPrint(kLinkMask, "_HuxFennicGetLinkState: returning(%08X)\n", 0u);
    return HUX_SUCCESS;
}

HUX_STATUS _HuxFennicGetLinkSettings(HUX_ADAPTER_HANDLE Handle, HUX_LINK_SETTINGS* Settings) {
    if (Settings == nullptr)
        return HUX_INVALID_PARAMETER;
    HUX_ADAPTER_STRUCTURE* adapter = Resolve(Handle);
    if (adapter == nullptr)
        return kHandleInvalid;
    std::memcpy(Settings, &adapter->LinkSettings, sizeof(*Settings));
    return HUX_SUCCESS;
}

// ---- link set-up ---------------------------------------------------------------------------------------

HUX_STATUS _HuxFennicSetAutoNegSpeedDuplex(HUX_ADAPTER_HANDLE Handle, HUX_LINK_SETTINGS* Settings) {
    if (Settings == nullptr)
        return HUX_INVALID_PARAMETER;
    // Clears the four speed and duplex ability bits, 5 to 8, and keeps the rest of the register.
    // With 0x01E1 read and just 100 full wanted, 0x0001 remains and the loop turns it into 0x0101.
    UINT16 advertised = static_cast<UINT16>(ReadPhy(Handle, 4) & ~0x01E0u);
    static const struct {
        HUX_SPEED_DUPLEX speed;
        UINT16 bit;
        const char* text;
    } kAbilities[] = {{HUX_SPEED_10_HALF, 0x0020, "10 half"},
                      {HUX_SPEED_10_FULL, 0x0040, "10 full"},
                      {HUX_SPEED_100_HALF, 0x0080, "100 half"},
                      {HUX_SPEED_100_FULL, 0x0100, "100 full"}};
    // The abilities are independent flags, so several may be advertised together. With none set
    // the loop adds nothing.
    for (const auto& ability : kAbilities)
        if (Settings->AutoNegAdvertisedSpeedDuplex & ability.speed) {
            advertised = static_cast<UINT16>(advertised | ability.bit);
            HuxMaskedDebugPrint(kLinkMask, "_HuxFennicSetAutoNegSpeedDuplex Setting %s\n", ability.text);
        }
    WritePhy(Handle, 4, advertised);
    WritePhy(Handle, 0, static_cast<UINT16>(ReadPhy(Handle, 0) | 0x9000u));
    return HUX_SUCCESS;
}

HUX_STATUS _HuxFennicSetAutoNegFlowControl(HUX_ADAPTER_HANDLE Handle, HUX_LINK_SETTINGS* Settings) {
    // The map edits below are host-side only and take effect with the configure block that
    // _HuxFennicResetLink sends after link set-up.
    PELK_CONFIGURE& map = ByteMap(Handle);
    UINT16 advertised = ReadPhy(Handle, 4);
    if (Settings->AutoNegAdvertisedFlowControl == HUX_FLOW_CONTROL_NONE) {
        HuxMaskedDebugPrint(kLinkMask, "Setting flow control to none\n");
        // Bit 10 of register 4 advertises pause support to the link partner, so it is withdrawn
        // together with the flow control fields of the map.
        WritePhy(Handle, 4, static_cast<UINT16>(advertised & ~0x0400u));
        map.FcDisable = 1;
        map.FcRestop = 0;
        map.FcRestart = 0;
        return HUX_SUCCESS;
    }
    advertised = static_cast<UINT16>(advertised | 0x0400u);
    WritePhy(Handle, 4, advertised);
    switch (Settings->AutoNegAdvertisedFlowControl) {
    case HUX_FLOW_CONTROL_RX_PAUSE:
        map.FcDisable = 1;
        map.FcRestop = 1;
        break;
    case HUX_FLOW_CONTROL_TX_PAUSE:
        map.FcDisable = 0;
        break;
    case HUX_FLOW_CONTROL_FULL:
        map.FcDisable = 0;
        map.FcRestart = 1;
        map.FcRestop = 1;
        break;
    default:
        break;
    }
    return HUX_INVALID_PARAMETER;
}

HUX_STATUS _HuxFennicForceSpeedDuplex(HUX_ADAPTER_HANDLE Handle, HUX_LINK_SETTINGS* Settings) {
    if (FennicInterfaceOf(Resolve(Handle)) == nullptr || Settings == nullptr)
        return HUX_SUCCESS;
    PELK_CONFIGURE& map = ByteMap(Handle);
    const UINT16 control = ReadPhy(Handle, 0);
    // 0x7100 covers loopback, the speed bit, auto-negotiation enable and full duplex. A register
    // of 0x3100 becomes 0, and 100 half then sets 0x2000.
    const UINT16 base = static_cast<UINT16>(control & ~0x7100u);
    // The value for a request that names no speed: auto-negotiation and loopback are switched off,
    // while the present speed and duplex bits stay.
    UINT16 value = static_cast<UINT16>(control & ~(kControlAutoNeg | kControlLoopback));
    HUX_STATUS status = HUX_SUCCESS;
    switch (Settings->ForcedSpeedDuplex) {
    case HUX_SPEED_10_HALF:
        value = base;
        // The MAC's duplex has to agree with the PHY's, so each forced speed sets this field as
        // well. The controller learns of it with the next configure block.
        map.FullDuplexForce = 0;
        break;
    case HUX_SPEED_10_FULL:
        value = static_cast<UINT16>(base | 0x0100u);
        map.FullDuplexForce = 1;
        break;
    case HUX_SPEED_100_HALF:
        value = static_cast<UINT16>(base | 0x2000u);
        map.FullDuplexForce = 0;
        break;
    case HUX_SPEED_100_FULL:
        value = static_cast<UINT16>(base | 0x2100u);
        map.FullDuplexForce = 1;
        break;
    case HUX_SPEED_DUPLEX_NONE:
    case HUX_SPEED_DUPLEX_INVALID:
        break;
    default:
        // An unknown speed is reported, yet the register is still written below with the speed and
        // duplex it already had.
        status = HUX_INVALID_PARAMETER;
        break;
    }
    WritePhy(Handle, 0, value);
    HuxDelayMilliseconds(100);
    return status;
}

HUX_STATUS _HuxFennicWaitForAutoNegToComplete(HUX_ADAPTER_STRUCTURE* Adapter) {
    // Up to 55 attempts 100 ms apart, so a silent partner holds the caller for about 5.5 s.
    for (UINT32 attempt = 0; attempt < 55; ++attempt) {
        if (ReadStatusTwice(Adapter) & kStatusAutoNegDone)
            return HUX_SUCCESS;
        HuxDelayMilliseconds(100);
    }
    return kNoLink;
}

HUX_STATUS _HuxFennicWaitForLink(HUX_ADAPTER_HANDLE Handle) {
    HUX_STATUS status = HUX_SUCCESS;
    // The first read of each attempt clears the latched link-down state and the second gives the
    // present one. With no link the loop lasts about 5.5 s.
    for (UINT32 attempt = 0; attempt < 55; ++attempt) {
        UINT16 value = 0;
        (void)HuxReadPhyRegister16(Handle, 1, &value);
        status = HuxReadPhyRegister16(Handle, 1, &value);
        if (value & kStatusLink)
            return status;
        HuxDelayMilliseconds(100);
    }
    return status;
}

HUX_STATUS _HuxFennicSetupCopperLink(HUX_ADAPTER_HANDLE Handle, HUX_LINK_SETTINGS* Settings) {
    HUX_ADAPTER_STRUCTURE* adapter = Resolve(Handle);
    if (adapter == nullptr)
        return kHandleInvalid;
    if (Settings == nullptr)
        Settings = &adapter->LinkSettings;
    if (!Settings->AutoNegEnabled) {
        (void)_HuxFennicForceSpeedDuplex(Handle, Settings);
        // Adds to the 100 ms that _HuxFennicForceSpeedDuplex already waits after its register
        // write.
        HuxDelayMilliseconds(100);
        return HUX_SUCCESS;
    }
    if (_HuxFennicSetAutoNegSpeedDuplex(Handle, Settings) == 0 &&
        _HuxFennicSetAutoNegFlowControl(Handle, &adapter->LinkSettings) == 0) {
        UINT16 control = ReadPhy(Handle, 0);
        // Loopback is removed and negotiation enabled and restarted in a single write, keeping the
        // other bits: 0x5000 becomes 0x1200.
        control = static_cast<UINT16>((control & ~kControlLoopback) | kControlAutoNeg | kControlRestart);
        WritePhy(Handle, 0, control);
        // The wait can last about 5.5 s and its outcome is dropped, so callers learn whether the
        // link came up from _HuxFennicGetLinkState.
        if (Settings->WaitForAutoNegToComplete)
            (void)_HuxFennicWaitForAutoNegToComplete(adapter);
    }
    return HUX_SUCCESS;
}

HUX_STATUS _HuxFennic100mbitFiberSetup(HUX_ADAPTER_HANDLE Handle) {
    // Holds the PHY in isolate, bit 10 of register 0, through 31 writes 100 us apart, about 3 ms
    // in total.
    for (UINT32 i = 0; i < 31; ++i) {
        WritePhy(Handle, 0, 0x0400);
        HuxDelayMicroseconds(100);
    }
    // Releases isolate and also clears power-down and loopback: 0x4C00 is bits 14, 11 and 10.
    WritePhy(Handle, 0, static_cast<UINT16>(ReadPhy(Handle, 0) & ~0x4C00u));
    HuxDelayMicroseconds(100);
    // Bits 6 and 7 of register 19 are treated as one field: both are cleared, then bit 7 alone is
    // set.
    WritePhy(Handle, 19, static_cast<UINT16>((ReadPhy(Handle, 19) & ~0x00C0u) | 0x0080u));
    return HUX_SUCCESS;
}

HUX_STATUS _HuxFennicCheckForMissingLink(HUX_ADAPTER_HANDLE Handle) {
    const UINT16 status = ReadStatusTwice(Handle);
    const UINT16 partner = ReadPhy(Handle, 5);
    // Two signs are needed: link up, and the acknowledge bit 14 in the partner's ability register.
    // With both present the PHY is left undisturbed.
    if ((status & kStatusLink) && (partner & 0x4000u))
        return HUX_SUCCESS;
    // Toggles the speed selection bit of register 0 200 times before the reset below.
    for (UINT32 i = 0; i < 200; ++i) {
        WritePhy(Handle, 0, 0);
        WritePhy(Handle, 0, 0x2000);
    }
    // Reset, 100 megabits and auto-negotiation enable in one value: 0x8000 + 0x2000 + 0x1000.
    WritePhy(Handle, 0, 0xB000);
    // Waits up to 1.5 s for the link. The result is success either way, since the link itself is
    // asked for separately.
    for (UINT32 attempt = 0; attempt < 15; ++attempt) {
        if (ReadStatusTwice(Handle) & kStatusLink)
            break;
        HuxDelayMilliseconds(100);
    }
    return HUX_SUCCESS;
}

HUX_STATUS _HuxFennicSetupFiberLink(HUX_ADAPTER_HANDLE Handle, HUX_LINK_SETTINGS* Settings) {
    HUX_ADAPTER_STRUCTURE* adapter = Resolve(Handle);
    if (adapter == nullptr)
        return HUX_INVALID_PARAMETER;
    HuxMaskedDebugPrint(kLinkMask, "Setting up link for fiber adapter\n");
    if (Settings == nullptr)
        Settings = &adapter->LinkSettings;
    // The fibre board runs at 100 full and nothing else, so the request is overwritten. With null
    // Settings this changes the adapter's stored settings, from which _HuxFennicGetLinkState then
    // reports the speed; otherwise it changes the caller's structure.
    Settings->AutoNegEnabled = FALSE;
    Settings->ForcedSpeedDuplex = HUX_SPEED_100_FULL;
    const HUX_STATUS status = _HuxFennic100mbitFiberSetup(Handle);
    (void)_HuxFennicCheckForMissingLink(Handle);
    return status;
}

HUX_STATUS _HuxFennicSetupLink(HUX_ADAPTER_HANDLE Handle, HUX_LINK_SETTINGS* Settings) {
    if (Resolve(Handle) == nullptr)
        return kHandleInvalid;
    PushedMask pushed(kLinkMask);
    // The media type decides the path. Both set-up routines accept null Settings and fall back to
    // the stored ones.
    if (_HuxFennicGetMediaType(Handle) == HUX_MEDIA_TYPE_FIBER)
        return _HuxFennicSetupFiberLink(Handle, Settings);
    return _HuxFennicSetupCopperLink(Handle, Settings);
}

HUX_STATUS _HuxFennicSetLoopbackMode(HUX_ADAPTER_HANDLE Handle, HUX_LINK_SETTINGS* Settings) {
    HUX_PELK_INTERFACE* pelk = FennicInterfaceOf(Resolve(Handle));
    if (pelk == nullptr || Settings == nullptr)
        return HUX_INVALID_PARAMETER;
    PushedMask pushed(kLinkMask);
    PELK_CONFIGURE& map = pelk->ConfigByteMap;
    // Recorded before the mode is applied and kept even if applying it fails.
    // _HuxFennicGetLinkState relies on it to tell a loopback from a normal link.
    pelk->LoopbackMode = Settings->LoopbackMode;
    switch (Settings->LoopbackMode) {
    case HUX_LOOPBACK_MODE_MAC:
        HuxMaskedDebugPrint(kLinkMask, "_HuxFennicSetLoopbackMode: MAC in config byte map\n");
        // MAC loopback lives entirely in the configure map, so the PHY is not touched and nothing
        // changes until the configure block is sent.
        map.Loopback = 1;
        return HUX_SUCCESS;
    case HUX_LOOPBACK_MODE_NONE: {
        HuxMaskedDebugPrint(kLinkMask, "_HuxFennicSetLoopbackMode: NONE\n");
        const HUX_STATUS status =
            HuxWritePhyRegister16(Handle, 0, static_cast<UINT16>(ReadPhy(Handle, 0) & ~kControlLoopback));
        map.Loopback = 0;
        // Drops the full duplex that PHY loopback forced. A forced link speed must therefore be
        // set up after this call, or its duplex would be lost.
        map.FullDuplexForce = 0;
        return status;
    }
    case HUX_LOOPBACK_MODE_PHY:
        HuxMaskedDebugPrint(kLinkMask, "_HuxFennicSetLoopbackMode: PHY\n");
        // Writes the whole register and not just one bit, so auto-negotiation and the speed and
        // duplex bits are cleared along with setting loopback.
        WritePhy(Handle, 0, kControlLoopback);
        map.Loopback = 3;
        map.FullDuplexForce = 1;
        return HUX_SUCCESS;
    case HUX_LOOPBACK_MODE_EXTERNAL: {
        HuxMaskedDebugPrint(kLinkMask, "_HuxFennicSetLoopbackMode: LOOPBACK_MODE_EXTERNAL_10_100\n");
        UINT32 id = 0;
        (void)HuxFennicGetPhyId(Handle, &id);
        const UINT16 control = ReadPhy(Handle, 0);
        const bool outside = IsOutsideVendorPhy(id);
        if (outside) {
            (void)_HuxFennicForceSpeedDuplex(Handle, Settings);
            WritePhy(Handle, 0, control);
        } else {
            // 0x9200 combines reset, auto-negotiation enable and restart, so this kind of PHY
            // negotiates its link afresh.
            WritePhy(Handle, 0, static_cast<UINT16>((control & ~kControlLoopback) | 0x9200u));
        }
        // Gives the PHY half a second to settle before its status is polled.
        HuxDelayMilliseconds(500);
        if (!outside)
            (void)_HuxFennicWaitForAutoNegToComplete(Handle);
        return _HuxFennicWaitForLink(Handle);
    }
    default:
        // Other modes, INVALID among them, are recorded above and change neither the PHY nor the
        // map.
        return HUX_SUCCESS;
    }
}

HUX_STATUS _HuxFennicResetLink(HUX_ADAPTER_HANDLE Handle, HUX_LINK_SETTINGS* Settings, HUX_LINK_STATE* State) {
    HUX_ADAPTER_STRUCTURE* adapter = Resolve(Handle);
    HUX_PELK_INTERFACE* pelk = FennicInterfaceOf(adapter);
    if (pelk == nullptr)
        return kHandleInvalid;
    // The start has to come first, because it refills the configure map with defaults and would
    // wipe the edits made further down.
    if (!pelk->AdapterStarted) {
        HuxMaskedDebugPrint(kLinkMask, "_HuxFennicResetLink - WARNING: Resetting link before calling "
                                       "HuxStartAdapter!!!\nStarting adapter\n");
        // A link reset needs the configure command, and that the command
        // block ring: without one nothing is touched.
        const HUX_STATUS started = _HuxFennicStartAdapter(Handle);
        // Judged by the flag and not by the status: once the adapter is marked started, the link
        // reset can go on.
        if (!pelk->AdapterStarted)
            return started;
    }
    if (Settings != nullptr) {
        // Stored before the set-up runs, because the flow control step reads the adapter's
        // settings and not the caller's.
        std::memcpy(&adapter->LinkSettings, Settings, sizeof(adapter->LinkSettings));
        HuxMaskedDebugPrint(kLinkMask, "_HuxFennicResetLink - New specified settings:\n");
        PrintSettings(Settings);
    }
    HUX_LINK_SETTINGS* in_use = Settings != nullptr ? Settings : &adapter->LinkSettings;
    if (in_use->LoopbackMode == HUX_LOOPBACK_MODE_NONE) {
        HuxMaskedDebugPrint(kLinkMask, "Removing loopback mode\n");
        (void)_HuxFennicSetLoopbackMode(Handle, in_use);
        // Marks the removal as done in the structure in use, so a further reset with the same
        // structure goes straight to link set-up.
        in_use->LoopbackMode = HUX_LOOPBACK_MODE_INVALID;
        (void)_HuxFennicSetupLink(Handle, in_use);
    } else if (in_use->LoopbackMode == HUX_LOOPBACK_MODE_INVALID) {
        (void)_HuxFennicSetupLink(Handle, in_use);
    } else {
        (void)_HuxFennicSetLoopbackMode(Handle, in_use);
    }
    HuxMaskedDebugPrint(kLinkMask, "Issuing new configure command\n");
    _HuxFennicDebugPrintConfigByteMap(adapter);
    // Sends the map edits gathered above to the controller in one block; without it the duplex,
    // flow control and loopback fields would stay in host memory.
    HUX_STATUS status = _HuxFennicExecuteCb(Handle, nullptr, 0, _HuxFennicSetupConfigureCb);
    // Stands in when the caller wants no state back, since the link still has to be checked below.
    HUX_LINK_STATE local{};
    local.Size = sizeof(local);
    HUX_LINK_STATE* state = State != nullptr ? State : &local;
    (void)_HuxFennicGetLinkState(Handle, state);
    // A configure command that failed left the requested set-up (a loopback
    // among it) unapplied: its failure is the answer, not the missing link.
    if (status == HUX_SUCCESS && !state->LinkEstablished) {
        HuxMaskedDebugPrint(kLinkMask, "Adapter has no link\n");
        status = kNoLink;
    }
    HuxMaskedDebugPrint(kLinkMask, "Returning from _HuxFennicResetLink w/ 0x%08X\n", status);
    return status;
}

// ---- LED, link change and pause time -----------------------------------------------------------------

HUX_STATUS _HuxFennicToggleAdapterLed(HUX_ADAPTER_HANDLE Handle, BOOLEAN On) {
    HUX_ADAPTER_STRUCTURE* adapter = Resolve(Handle);
    if (adapter == nullptr)
        return kHandleInvalid;
    UINT32 id = 0;
    (void)HuxFennicGetPhyId(Handle, &id);
    if (IsOutsideVendorPhy(id))
        WritePhy(Handle, 25, On == TRUE ? 0x55 : 0);
    else
        WritePhy(Handle, 27, On == TRUE ? 4 : (adapter->HuxMacType < 0x10008 ? 7 : 5));
    return HUX_SUCCESS;
}

BOOLEAN _HuxFennicHasLinkChanged(HUX_ADAPTER_HANDLE Handle) {
    if (Resolve(Handle) == nullptr)
        return FALSE;
    UINT32 value = 0;
    (void)HuxReadMacRegister32(Handle, kLinkChanged, &value);
    // Bit 31 flags the change. When it is clear the register is left alone; when it is set the
    // value read is written back, flag included, before TRUE is returned.
    if ((value & 0x80000000u) == 0)
        return FALSE;
    (void)HuxWriteMacRegister32(Handle, kLinkChanged, value);
    return TRUE;
}

HUX_STATUS _HuxFennicGetFlowControlPauseTime(HUX_ADAPTER_HANDLE Handle, UINT32* Value) {
    HUX_PELK_INTERFACE* pelk = FennicInterfaceOf(Resolve(Handle));
    if (pelk == nullptr)
        return kHandleInvalid;
    if (Value == nullptr)
        return HUX_INVALID_PARAMETER;
    *Value = pelk->PauseTime;
    return HUX_SUCCESS;
}

HUX_STATUS _HuxFennicSetFlowControlPauseTime(HUX_ADAPTER_HANDLE Handle, UINT32 Value) {
    HUX_PELK_INTERFACE* pelk = FennicInterfaceOf(Resolve(Handle));
    if (pelk == nullptr)
        return kHandleInvalid;
    // Kept in a field of its own and cut to 16 bits, so 0x12345 is stored as 0x2345.
    pelk->RequestedPauseTime = static_cast<UINT16>(Value);
    return HUX_SUCCESS;
}

// ---- statistics ------------------------------------------------------------------------------------------

HUX_STATUS _HuxFennicAllocateStatisticsArea(HUX_ADAPTER_HANDLE Handle) {
    HUX_PELK_INTERFACE* pelk = FennicInterfaceOf(Resolve(Handle));
    if (pelk == nullptr)
        return kHandleInvalid;
    // An existing area is kept and its address is not sent again. After a hardware reset the area
    // must therefore be freed first, as _HuxFennicResetAdapter does.
    if (pelk->StatisticsDumpArea != nullptr)
        return HUX_SUCCESS;
    UINT64 physical = 0;
    void* area = _HuxAllocateDeviceDmaMemory(Handle, kStatisticsAreaBytes, 4, &physical, __FILE__, __LINE__);
    HuxMaskedDebugPrint(kStatsMask, "Allocated stats memory at 0x%08x'%08x\n", static_cast<UINT32>(physical >> 32),
                        static_cast<UINT32>(physical));
    // The load command carries a 32-bit address, so memory at or above 4 GB is refused;
    // 0x100000000 would be cut to 0. The address 0xFFFFFFFF is refused as well.
    if (area == nullptr || physical >= 0x100000000ull || static_cast<UINT32>(physical) == 0xFFFFFFFFu) {
        HuxMaskedDebugPrint(kStatsMask, "Stats memory either out of range for adapter or failed to allocate\n");
        // The memory may have been granted and merely lie out of range, in which case it has to be
        // given back here.
        if (area != nullptr)
            _HuxFreeDeviceDmaMemory(Handle, area, __FILE__, __LINE__);
        return kAllocationFailed;
    }
    pelk->StatisticsDumpArea = static_cast<PELK_KERNEL_HW_STATS*>(area);
    HuxMaskedDebugPrint(kStatsMask, "Issuing CSR command giving HW stats memory address\n");
    (void)_HuxFennicCsrIssueCommand(Handle, kLoadDumpAddress, static_cast<UINT32>(physical));
    return HUX_SUCCESS;
}

void _HuxFennicFreeStatisticsArea(HUX_ADAPTER_HANDLE Handle) {
    HUX_PELK_INTERFACE* pelk = FennicInterfaceOf(Resolve(Handle));
    if (pelk == nullptr || pelk->StatisticsDumpArea == nullptr)
        return;
    HuxMaskedDebugPrint(kStatsMask, "Freeing statistics memory\n");
    _HuxFreeDeviceDmaMemory(Handle, pelk->StatisticsDumpArea, __FILE__, __LINE__);
    // Clearing the pointer makes a second free harmless and lets the next allocation go ahead and
    // send its address.
    pelk->StatisticsDumpArea = nullptr;
}

HUX_STATUS _HuxFennicGetAdapterStatistics(HUX_ADAPTER_HANDLE Handle, void* Buffer, UINT32 BufferSize) {
    HUX_PELK_INTERFACE* pelk = FennicInterfaceOf(Resolve(Handle));
    if (pelk == nullptr)
        return kHandleInvalid;
    HUX_STATUS status = HUX_SUCCESS;
    if (!pelk->AdapterStarted) {
        // Not an early return: the totals gathered so far are still copied out below, together
        // with this status.
        status = kStartRequired;
    } else if (pelk->StatisticsDumpArea == nullptr) {
        // No dump area (opened without transmit and receive): the totals
        // are handed out as they are.
        status = kResourceUnavailable;
    } else {
        // Allocated before the dump command, because that command also resets the controller's
        // counters and a failure afterwards would lose them.
        auto* dump = static_cast<PELK_KERNEL_HW_STATS*>(HUX_ALLOC(sizeof(PELK_KERNEL_HW_STATS)));
        if (dump == nullptr) {
            HuxMaskedDebugPrint(kStatsMask, "_HuxFennicGetAdapterStatistics: Memory allocation failed\n");
            return kAllocationFailed;
        }
        (void)_HuxFennicCsrIssueCommand(Handle, kDumpAndReset, 0);
        // The dump is written by the controller on its own, so it gets a fixed 20 ms before the
        // completion word is looked at once.
        HuxDelayMilliseconds(20);
        auto* completion = reinterpret_cast<UINT8*>(pelk->StatisticsDumpArea) + kDumpCompletionOffset;
        UINT32 word = 0;
        (void)HuxKtoUMemcpy(&word, completion, sizeof(word));
        // Without the completion word the area may be old or half written, so nothing is added to
        // the totals.
        if (word == kDumpComplete) {
            (void)HuxKtoUMemcpy(dump, pelk->StatisticsDumpArea, sizeof(*dump));
            (void)HuxKMemset(completion, 0, sizeof(word));
            // Walks 16 consecutive 32-bit counters beside 16 consecutive 64-bit totals, so both
            // structures must keep these fields adjacent and in the same order. Adding is right
            // because the controller restarts from zero after each dump; a total of 0xFFFFFFFF
            // plus 1 becomes 0x100000000 and does not wrap.
            const UINT32* counters = &dump->XmtGoodFrames;
            UINT64* totals = &pelk->Statistics.XmtGoodFrames;
            for (UINT32 i = 0; i < 16; ++i)
                totals[i] += counters[i];
        }
        HUX_FREE(dump);
    }
    // Tested after the update, so a null buffer serves to refresh the totals without copying them;
    // the two callers below do that and drop the status.
    if (Buffer == nullptr)
        return HUX_INVALID_PARAMETER;
    if (BufferSize < sizeof(PELK_STATISTICS))
        return kNotEnoughSpace;
    std::memcpy(Buffer, &pelk->Statistics, sizeof(PELK_STATISTICS));
    return status;
}

HUX_STATUS _HuxFennicUpdateTxRxStatistics(HUX_ADAPTER_HANDLE Handle, BOOLEAN, BOOLEAN) {
    (void)_HuxFennicGetAdapterStatistics(Handle, nullptr, 0);
    return HUX_SUCCESS;
}

UINT32 _HuxFennicGetHwStatFailures(HUX_ADAPTER_HANDLE Handle) {
    HUX_PELK_INTERFACE* pelk = FennicInterfaceOf(Resolve(Handle));
    if (pelk == nullptr)
        return 0;
    (void)_HuxFennicGetAdapterStatistics(Handle, nullptr, 0);
    // The totals cover the time since they were last cleared. Both are cut to 32 bits, so the sum
    // wraps at 0x100000000.
    return static_cast<UINT32>(pelk->Statistics.RcvCrcErrors) +
           static_cast<UINT32>(pelk->Statistics.RcvAlignmentErrors);
}

HUX_STATUS _HuxFennicClearAdapterStatistics(HUX_ADAPTER_HANDLE Handle) {
    HUX_PELK_INTERFACE* pelk = FennicInterfaceOf(Resolve(Handle));
    if (pelk == nullptr)
        return kHandleInvalid;
    (void)HuxUpdateTxRxStatistics(Handle, TRUE, TRUE);
    std::memset(&pelk->Statistics, 0, sizeof(pelk->Statistics));
    if (pelk->StatisticsDumpArea != nullptr)
        (void)HuxKMemset(pelk->StatisticsDumpArea, 0, kDumpBytes);
    return HUX_SUCCESS;
}
