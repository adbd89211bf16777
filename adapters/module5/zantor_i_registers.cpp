// The 40-gigabit adapter's registers through its mapped window, and the
// flash state the opening needs: the programming mode, the flash window's
// address (the flash lies behind the register BAR when the strap says it is
// exposed there) and its mapping.
#include "zantor_i.h"

using namespace hux_zantor;

namespace {

// Read once by _HuxZantorStoreFlashAddress: bit 3 tells whether the flash is exposed, and bits 4
// to 8 tell where it starts.
constexpr UINT32 kFlashStrap = 0xBE484;
constexpr UINT32 kFlashExposed = 0x8;

// A 32-bit register at `Offset` lies wholly inside the register window
// (the end computed wide, so that no offset wraps back into it).
bool InsideWindow(HUX_REGISTER Offset) { return static_cast<UINT64>(Offset) + sizeof(UINT32) <= kRegisterWindow; }

} // namespace

// *Value is written only on success; a refused offset leaves the caller's variable as it was. The
// last offset accepted is kRegisterWindow - 4.
HUX_STATUS _HuxZantorReadMacRegister32(HUX_ADAPTER_HANDLE Handle, HUX_REGISTER Offset, UINT32* Value) {
    if (Value == nullptr)
        return HUX_INVALID_PARAMETER;
    HUX_ADAPTER_STRUCTURE* adapter = _HuxHandleToStructurePtr(Handle);
    // Checked before the pointer is formed, so that no access is made outside the mapping.
    if (!InsideWindow(Offset))
        return kInvalidMacRegister;
    *Value = HuxReadRegister32(static_cast<UINT8*>(adapter->RegisterSet) + Offset);
    return HUX_SUCCESS;
}

HUX_STATUS _HuxZantorWriteMacRegister32(HUX_ADAPTER_HANDLE Handle, HUX_REGISTER Offset, UINT32 Value) {
    HUX_ADAPTER_STRUCTURE* adapter = _HuxHandleToStructurePtr(Handle);
    if (!InsideWindow(Offset))
        return kInvalidMacRegister;
    (void)HuxWriteRegister32(static_cast<UINT8*>(adapter->RegisterSet) + Offset, Value);
    return HUX_SUCCESS;
}

// A handle without its interface answers "protected", the mode with more limits, and is turned
// away before the hardware structure behind it is reached.
HUX_FLASH_MODE _HuxZantorGetFlashProgrammingMode(HUX_ADAPTER_HANDLE Handle) {
    if (Handle == nullptr || Handle->AdapterInterface == nullptr)
        return HUX_PROTECTED_FLASH_MODE;
    return _HuxZantorHw(Handle)->nvm.blank_nvm_mode ? HUX_UNPROTECTED_FLASH_MODE : HUX_PROTECTED_FLASH_MODE;
}

void _HuxZantorStoreFlashAddress(HUX_ADAPTER_STRUCTURE* Adapter) {
    HuxMaskedDebugPrint(0x80200, "Entering: %s\n", "_HuxZantorStoreFlashAddress");
    // Starts at zero so that a read that stores nothing counts as "not exposed" and leads to
    // address 0.
    UINT32 strap = 0;
    (void)HuxReadMacRegister32(Adapter, kFlashStrap, &strap);
    HUX_PHYSICAL_ADDRESS address = 0;
    if ((strap & kFlashExposed) != 0) {
        // The flash starts 8 MB behind the BAR when bits 6 to 8 are all set or bits 4 and 5 hold
        // 2, otherwise 4 MB behind it. Strap 0x1C8 and strap 0x28 both give 0x800000; strap 0x8
        // gives 0x400000.
        const bool large = ((strap >> 6) & 0x7u) == 0x7u || ((strap >> 4) & 0x3u) == 0x2u;
        address = Adapter->HardwarePhysicalAddress + (large ? 0x800000u : 0x400000u);
        HuxMaskedDebugPrint(0x80200, "Flash Physical Address: %08X'%08X\n", static_cast<UINT32>(address >> 32),
                            static_cast<UINT32>(address));
    } else {
        HuxMaskedDebugPrint(0x80200, "Flash Physical Address: 00000000'00000000 - we are in Protected Flash mode and "
                                     "Flash is not exposed via BAR0/1.\n");
    }
    // Stored in both cases: zero stands for a flash that cannot be reached through the BAR, and it
    // replaces an address left from earlier.
    Adapter->FlashInfo.FlashAddress = address;
}

// ---- registers through the firmware ----------------------------------------------------------

namespace {

// The highest offset the two firmware routines accept. They check it before choosing a route, so
// it holds for the plain fallback too.
constexpr UINT32 kLastRegister = 0x3FFFFF;
// The first of 30 registers, one per pin and 4 bytes apart, so the last is at 0x88174.
constexpr UINT32 kGpioControl = 0x88100;
constexpr UINT32 kGpioPins = 30;
// The function sits in bits 7 to 9, and an LED pin has the value 1 there.
constexpr UINT32 kGpioLedFunction = 0x80, kGpioFunctionMask = 0x380;
// The LED mode is the five bits 12 to 16. kLedOn fills the whole field, so "on" is 0x1F000 in the
// register.
constexpr UINT32 kGpioLedModeShift = 12, kGpioLedModeMask = 0x1Fu << 12, kLedOn = 0x1F;
constexpr UINT32 kLanPortRegister = 0x1C0480;
constexpr HUX_STATUS kInvalidPhyRegister = 0xC86A2007u;

// The firmware is asked only when the flash is in protected mode and debug mode is off. In either
// other case registers are reached directly.
bool ThroughFirmware(HUX_ADAPTER_HANDLE Handle) {
    return HuxGetFlashProgrammingMode(Handle) == HUX_PROTECTED_FLASH_MODE &&
           !_HuxZantorInterface(Handle)->IsDebugModeOn;
}

// Bits 0 and 1 name the port. 0x82 is an LED of port 2, while 0x102 has another function and is
// not an LED here.
bool IsLedOfPort(UINT32 Gpio, UINT32 Port) {
    return (Gpio & kGpioFunctionMask) == kGpioLedFunction && (Gpio & 0x3u) == Port;
}

} // namespace

// The fallback through the plain register routines answers their status,
// so a refused or failed access is not reported as success.
HUX_STATUS _HuxZantorReadMacRegister32Aq(HUX_ADAPTER_HANDLE Handle, HUX_REGISTER Offset, UINT32* Value) {
    if (Value == nullptr)
        return HUX_INVALID_PARAMETER;
    if (Offset > kLastRegister)
        return kInvalidMacRegister;
    if (!ThroughFirmware(Handle))
        return HuxReadMacRegister32(Handle, Offset, Value);
    // The hold lives until the function returns, so the command below runs inside it, and each
    // return path ends it without further code. A nonzero status means that it was not obtained,
    // and the command is not sent.
    ZantorToolsAqHold hold(Handle);
    if (hold.status() != 0)
        return hold.status();
    // The command delivers 64 bits; the register is the lower half. *Value is set only after the
    // command succeeded.
    UINT64 value = 0;
    if (zantor_aq_debug_read_register(_HuxZantorHw(Handle), Offset, &value, nullptr) != ZANTOR_SUCCESS)
        return kAqCommandFailed;
    *Value = static_cast<UINT32>(value);
    return HUX_SUCCESS;
}

// The counterpart of _HuxZantorReadMacRegister32Aq with the same order of checks, route and hold,
// so a read and a write of one register go the same way as long as the modes do not change between
// them.
HUX_STATUS _HuxZantorWriteMacRegister32Aq(HUX_ADAPTER_HANDLE Handle, HUX_REGISTER Offset, UINT32 Value) {
    if (Offset > kLastRegister)
        return kInvalidMacRegister;
    if (!ThroughFirmware(Handle))
        return HuxWriteMacRegister32(Handle, Offset, Value);
    ZantorToolsAqHold hold(Handle);
    if (hold.status() != 0)
        return hold.status();
    if (zantor_aq_debug_write_register(_HuxZantorHw(Handle), Offset, Value, nullptr) != ZANTOR_SUCCESS)
        return kAqCommandFailed;
    return HUX_SUCCESS;
}

// ---- PHY registers ---------------------------------------------------------------------------

HUX_STATUS _HuxZantorReadPhyRegister16Ex(HUX_ADAPTER_HANDLE Handle, UINT32 Page, HUX_REGISTER Register, UINT16* Value) {
    if (Value == nullptr)
        return HUX_INVALID_PARAMETER;
    // The access mode is looked up on each call, and a failed lookup ends the call before the PHY
    // is touched.
    HUX_ZANTOR_PHY_ACCESS_MODE mode = HUX_ZANTOR_PHY_ACCESS_CLAUSE_INVALID;
    const HUX_STATUS status = _HuxZantorGetPhyAccessMode(Handle, &mode);
    if (status != 0) {
        HuxMaskedDebugPrint(0x80, "ERROR: unidentified phy access mode.\n");
        return status;
    }
    zantor_hw* hw = _HuxZantorHw(Handle);
    // The mask keeps the index within the four address slots whatever CurrentDevice holds.
    const auto address = static_cast<UINT8>(Handle->PhyInfo.Address[Handle->PhyInfo.CurrentDevice & 3u]);
    zantor_status_code chip = ZANTOR_SUCCESS;
    // Clause 22 has no pages, so Page is not used there; clause 45 passes it on, cut to 8 bits.
    if (mode == HUX_ZANTOR_PHY_ACCESS_CLAUSE_22)
        chip = zantor_read_phy_register_clause22(hw, static_cast<UINT16>(Register), address, Value);
    else if (mode == HUX_ZANTOR_PHY_ACCESS_CLAUSE_45)
        chip = zantor_read_phy_register_clause45(hw, static_cast<UINT8>(Page), static_cast<UINT16>(Register), address,
                                                 Value);
    // Whatever the shared routine reports, the caller sees one error code.
    return chip == ZANTOR_SUCCESS ? HUX_SUCCESS : kInvalidPhyRegister;
}

// Mirrors the read: same mode lookup, same address slot and same treatment of Page, so a value
// written with a given page and register is read back with the same pair.
HUX_STATUS _HuxZantorWritePhyRegister16Ex(HUX_ADAPTER_HANDLE Handle, UINT32 Page, HUX_REGISTER Register, UINT16 Value) {
    HUX_ZANTOR_PHY_ACCESS_MODE mode = HUX_ZANTOR_PHY_ACCESS_CLAUSE_INVALID;
    const HUX_STATUS status = _HuxZantorGetPhyAccessMode(Handle, &mode);
    if (status != 0) {
        HuxMaskedDebugPrint(0x100, "ERROR: unidentified phy access mode.\n");
        return status;
    }
    zantor_hw* hw = _HuxZantorHw(Handle);
    const auto address = static_cast<UINT8>(Handle->PhyInfo.Address[Handle->PhyInfo.CurrentDevice & 3u]);
    zantor_status_code chip = ZANTOR_SUCCESS;
    if (mode == HUX_ZANTOR_PHY_ACCESS_CLAUSE_22)
        chip = zantor_write_phy_register_clause22(hw, static_cast<UINT16>(Register), address, Value);
    else if (mode == HUX_ZANTOR_PHY_ACCESS_CLAUSE_45)
        chip = zantor_write_phy_register_clause45(hw, static_cast<UINT8>(Page), static_cast<UINT16>(Register), address,
                                                  Value);
    return chip == ZANTOR_SUCCESS ? HUX_SUCCESS : kInvalidPhyRegister;
}

// Page 1 is fixed here; callers who need another page use the Ex form.
HUX_STATUS _HuxZantorReadPhyRegister16(HUX_ADAPTER_HANDLE Handle, HUX_REGISTER Register, UINT16* Value) {
    return _HuxZantorReadPhyRegister16Ex(Handle, 1, Register, Value);
}

HUX_STATUS _HuxZantorWritePhyRegister16(HUX_ADAPTER_HANDLE Handle, HUX_REGISTER Register, UINT16 Value) {
    return _HuxZantorWritePhyRegister16Ex(Handle, 1, Register, Value);
}

// Registers 2 and 3 are the standard identifier pair: 0x1234 and 0x5678 give 0x12345678. The
// second read is skipped when the first fails, and *PhyId is written only when both succeed, so a
// caller presets it to tell the cases apart.
HUX_STATUS _HuxZantorGetPhyId(HUX_ADAPTER_HANDLE Handle, UINT32* PhyId) {
    UINT16 high = 0, low = 0;
    if (_HuxZantorReadPhyRegister16Ex(Handle, 1, 2, &high) == 0 &&
        _HuxZantorReadPhyRegister16Ex(Handle, 1, 3, &low) == 0 && PhyId != nullptr)
        *PhyId = static_cast<UINT32>(high) << 16 | low;
    return HUX_SUCCESS;
}

UINT32 _HuxZantorGetPhyAddress(HUX_ADAPTER_HANDLE Handle) {
    const HUX_PHY_INFO& phy = Handle->PhyInfo;
    // A nonzero first slot means that the addresses are already known, and the current device's
    // slot is answered without touching the hardware. Otherwise the address is looked up, and 0
    // stands for a failed lookup; the result is not stored.
    if (phy.Address[0] != 0)
        return phy.Address[phy.CurrentDevice & 3u];
    UINT32 address = 0;
    if (_HuxZantorGetExternalPhyAddress(Handle, _HuxZantorMdioPortNumber(Handle), phy.CurrentDevice, &address) != 0)
        return 0;
    return address;
}

// Selects among the known addresses and does not store a new one. With slots 5, 7, 0, 0 the
// address 7 makes device 1 current; with equal entries the first one wins. An unknown address
// leaves the selection alone.
HUX_STATUS _HuxZantorSetPhyAddress(HUX_ADAPTER_HANDLE Handle, UINT32 PhyAddress) {
    for (UINT8 i = 0; i < 4; ++i)
        if (Handle->PhyInfo.Address[i] == PhyAddress) {
            Handle->PhyInfo.CurrentDevice = i;
            return HUX_SUCCESS;
        }
    return HUX_INVALID_PARAMETER;
}

// Answers 0 to 3. The LED routines match it against the pins, and the statistics turn it into a
// register displacement of 8 bytes per port.
UINT32 _HuxZantorGetLanPort(HUX_ADAPTER_HANDLE Handle) {
    UINT32 value = 0;
    (void)HuxReadMacRegister32(Handle, kLanPortRegister, &value);
    return value & 0x3u;
}

// ---- LEDs ------------------------------------------------------------------------------------

HUX_STATUS _HuxZantorToggleAdapterLed(HUX_ADAPTER_HANDLE Handle, BOOLEAN LedOn) {
    const UINT32 port = _HuxZantorGetLanPort(Handle);
    for (UINT32 pin = 0; pin < kGpioPins; ++pin) {
        UINT32 gpio = 0;
        (void)HuxReadMacRegister32(Handle, kGpioControl + 4 * pin, &gpio);
        // Pins of other ports and pins with other functions share this block and must not be
        // written.
        if (!IsLedOfPort(gpio, port))
            continue;
        // Only the mode field changes: 0x82 becomes 0x1F082 when switched on, and goes back to
        // 0x82 when switched off.
        gpio = (gpio & ~kGpioLedModeMask) | (LedOn ? kLedOn << kGpioLedModeShift : 0u);
        (void)HuxWriteMacRegister32(Handle, kGpioControl + 4 * pin, gpio);
    }
    return HUX_SUCCESS;
}

// Time is in seconds and Interval in milliseconds. The call blocks for the whole blinking, then
// puts the pins back to the register values found at the start.
HUX_STATUS _HuxZantorBlinkAdapterLeds(HUX_ADAPTER_HANDLE Handle, UINT32 Time, UINT32 Interval) {
    const UINT32 port = _HuxZantorGetLanPort(Handle);
    UINT32 saved[kGpioPins] = {};
    bool mine[kGpioPins] = {};
    // All pins are read before the first toggle, since toggling overwrites the mode that has to be
    // restored.
    for (UINT32 pin = 0; pin < kGpioPins; ++pin) {
        (void)HuxReadMacRegister32(Handle, kGpioControl + 4 * pin, &saved[pin]);
        mine[pin] = IsLedOfPort(saved[pin], port);
    }
    // A zero Interval would never advance the loop; with either value zero the blinking is
    // skipped, but the LEDs are still lit and restored below.
    if (Time != 0 && Interval != 0) {
        // Computed in 64 bits because a 32-bit product would overflow from 4294968 seconds on.
        const UINT64 total = static_cast<UINT64>(Time) * 1000u;
        BOOLEAN on = TRUE;
        // Time 2 with Interval 500 makes four passes: on, off, on, off. An interval that does not
        // divide the time runs past it by the rest.
        for (UINT64 waited = 0; waited < total; waited += Interval) {
            (void)HuxToggleAdapterLed(Handle, on);
            on = on ? FALSE : TRUE;
            HuxDelayMilliseconds(Interval);
        }
    }
    (void)HuxToggleAdapterLed(Handle, TRUE);
    // Writes back the pins recognised as this port's at the start and leaves the others alone.
    for (UINT32 pin = 0; pin < kGpioPins; ++pin)
        if (mine[pin])
            (void)HuxWriteMacRegister32(Handle, kGpioControl + 4 * pin, saved[pin]);
    return HUX_SUCCESS;
}

// The shared routine does the whole blinking with the same two numbers; a failure of whatever kind
// is answered as kTimeout.
HUX_STATUS _HuxZantorBlinkAdapterExternalPhyLed(HUX_ADAPTER_HANDLE Handle, UINT32 Time, UINT32 Interval) {
    return zantor_blink_phy_link_led(_HuxZantorHw(Handle), Time, Interval) == ZANTOR_SUCCESS ? HUX_SUCCESS : kTimeout;
}
