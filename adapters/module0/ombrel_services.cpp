// Small services of the gigabit module: the LEDs (toggle, blink one, blink
// all four), the thermal sensors and the overheating state, firmware status,
// version and loading, commands to the manageability firmware, the
// circuit-breaker register window of the chipset-LAN controllers, the CM-tag
// offload, the unit identification burned into the controller and the packet
// context the transmit path keeps.
#include <cstdio>
#include <cstring>

#include "ombrel_i.h"
#include "tarsk_api.h"
#include "tarsk_mac.h"
#include "tarsk_manage.h"
#include "tarsk_phy.h"

namespace ombrel_services {

constexpr UINT32 kLedControl = 0x0E00;
constexpr UINT32 kCtrlExt = 0x0018;
constexpr UINT32 kThermalStatus = 0x8110;
constexpr UINT32 kThermalThreshold0 = 0x810C; // pairs with status bit 13
constexpr UINT32 kThermalThreshold1 = 0x8108; // bit 21
constexpr UINT32 kThermalThreshold2 = 0x8104; // bit 29
// This bit is tested in the threshold registers, not in the status register: a crossed threshold
// counts as a host interrupt only when its own register has it set.
constexpr UINT32 kThresholdInterrupt = 1u << 24;
// The three status bits together make 0x20202000, one for each threshold register above.
constexpr UINT32 kOverThreshold = (1u << 13) | (1u << 21) | (1u << 29);
constexpr UINT32 kFirmwareState = 0x5B54;
constexpr UINT32 kHostInterfaceControl = 0x8F00;
constexpr UINT32 kUnitIdLow = 0x5B7C;
constexpr UINT32 kUnitIdHigh = 0x5B80;
constexpr UINT32 kCircuitCommand = 0x5B60;
constexpr UINT32 kCircuitAddress = 0x5B64;
constexpr UINT32 kCircuitReadData = 0x5B68;
constexpr UINT32 kCircuitWriteData = 0x5B6C;
constexpr UINT32 kCircuitRead = 1;
constexpr UINT32 kCircuitWrite = 3;
// Neither command value contains this bit, so issuing a command writes it as zero and CircuitDone
// then waits for it to read as one.
constexpr UINT32 kCircuitDone = 0x4;
constexpr UINT32 kCmTagControl = 0x35A4;
constexpr UINT32 kCmTagEtherType = 0xB200;
constexpr UINT32 kMphyControl = 0x8130;
// The LED word the modes come from when the NVM is not set up.
constexpr UINT16 kDefaultLedWord = 0x1981;
// The two modes differ only in bit 0, which lets _HuxPavuBlinkAdapterLeds switch an LED by
// changing that single bit.
constexpr UINT32 kLedModeOn = 0x0E;
constexpr UINT32 kLedModeOff = 0x0F;
// The version text's room in the caller's buffer.
constexpr size_t kVersionBytes = 32;

UINT32 MacType(HUX_ADAPTER_HANDLE Handle) { return _HuxOmbrelMacType(Handle); }
// Only the value comes back, with no status. Code that must notice a failed read calls
// HuxReadMacRegister32 instead, as _HuxJornakGetFirmwareStatus does.
UINT32 Read(HUX_ADAPTER_HANDLE Handle, UINT32 Offset) { return _HuxReadMacReg(Handle, Offset); }
void Write(HUX_ADAPTER_HANDLE Handle, UINT32 Offset, UINT32 Value) {
    (void)HuxWriteMacRegister32(Handle, Offset, Value);
}
// Type 56 is left out although it lies inside the range, so this test must not be swapped for a
// plain 53 to 57 comparison.
bool Is53To57Skallen(UINT32 MacType) { return MacType == 53 || MacType == 54 || MacType == 55 || MacType == 57; }
// Replaces the whole byte of one LED, so any other bits in that byte are cleared too.
// Field(0x07068302, 1, 0x0E) clears the second byte and gives 0x07060E02. Led must be 0 to 3 and
// Mode must fit in a byte, or neighbouring LEDs change.
UINT32 Field(UINT32 Value, UINT32 Led, UINT32 Mode) { return (Value & ~(0xFFu << (8 * Led))) | Mode << (8 * Led); }

// The LED modes from the default LED word, one nibble per LED.
void DefaultLedModes(struct tarsk_hw* hw, UINT32 Saved) {
    // All three words start from the register value the caller read, so an LED whose nibble
    // matches no case below keeps its present setting in both modes.
    hw->mac.ledctl_default = Saved;
    hw->mac.ledctl_mode1 = Saved;
    hw->mac.ledctl_mode2 = Saved;
    for (UINT32 led = 0; led < 4; ++led) {
        // The lowest nibble belongs to LED 0. The word 0x1981 gives 1, 8, 9 and 1 for LEDs 0 to 3:
        // LED 1 becomes off in mode 1 and on in mode 2, LED 2 becomes off in both, and LEDs 0 and
        // 3 stay as saved.
        const UINT32 nibble = (kDefaultLedWord >> (4 * led)) & 0xFu;
        if (nibble >= 4 && nibble <= 6)
            hw->mac.ledctl_mode1 = Field(hw->mac.ledctl_mode1, led, kLedModeOn);
        else if (nibble >= 7 && nibble <= 9)
            hw->mac.ledctl_mode1 = Field(hw->mac.ledctl_mode1, led, kLedModeOff);
        // The nibbles 2 to 9 form a grid: the group of three or so decides mode 1 above, the
        // position within the group decides mode 2 here. That is why one nibble can change both
        // words.
        if (nibble == 2 || nibble == 5 || nibble == 8)
            hw->mac.ledctl_mode2 = Field(hw->mac.ledctl_mode2, led, kLedModeOn);
        else if (nibble == 3 || nibble == 6 || nibble == 9)
            hw->mac.ledctl_mode2 = Field(hw->mac.ledctl_mode2, led, kLedModeOff);
    }
}

// The thermal registers are read under the hardware semaphore.
class Semaphore {
  public:
    // Taking the semaphore can fail, and a null hw counts as a failure, so users must test held()
    // before they touch the registers.
    explicit Semaphore(struct tarsk_hw* hw) : hw_(hw) {
        held_ = hw_ != nullptr && tarsk_get_hw_semaphore_generic(hw_) == 0;
    }
    // Releases only what the constructor really took, and does so on every return path of the
    // function that owns the object.
    ~Semaphore() {
        if (held_)
            tarsk_put_hw_semaphore_generic(hw_);
    }
    // A copy would release the same semaphore a second time, so copying is ruled out.
    Semaphore(const Semaphore&) = delete;
    Semaphore& operator=(const Semaphore&) = delete;
    bool held() const { return held_; }

  private:
    struct tarsk_hw* hw_;
    bool held_ = false;
};

// The field of a raw unit-identification value, bits reversed within it.
UINT32 Reversed(UINT64 Raw, UINT32 Low, UINT32 Width) {
    // The shifted value is cut to 32 bits before masking, which is enough because Width has to
    // stay below 32 for the mask shift to be defined. A four-bit field stored as 0001 comes out as
    // 8.
    return _HuxBitSwap(static_cast<UINT32>(Raw >> Low) & ((1u << Width) - 1u), Width);
}

// Polls the command register up to 50 times with 2 microseconds between polls, so it gives up
// after roughly 100 microseconds plus the time of the reads. The first poll comes before any
// delay, so a quick access costs no wait.
HUX_STATUS CircuitDone(HUX_ADAPTER_HANDLE Handle) {
    for (int poll = 0; poll < 50; ++poll) {
        if (Read(Handle, kCircuitCommand) & kCircuitDone)
            return HUX_SUCCESS;
        HuxDelayMicroseconds(2);
    }
    return HUX_TIMEOUT_ERROR;
}

} // namespace ombrel_services

// Type 31 is switched directly in the LED register, while the other types go through the shared
// code. The result of that shared call is dropped, so with a valid handle this returns success.
HUX_STATUS _HuxOmbrelToggleAdapterLed(HUX_ADAPTER_HANDLE Handle, BOOLEAN LedOn) {
    if (!_HuxIsHandleValid(Handle))
        return HUX_ADAPTER_HANDLE_INVALID;
    if (ombrel_services::MacType(Handle) == 31) {
        const UINT32 value = ombrel_services::Read(Handle, ombrel_services::kLedControl);
        // Changes bit 6 in the bytes of LEDs 0, 1 and 2 and leaves LED 3 alone. The two masks are
        // complements, so a toggle on followed by a toggle off touches the same three bits.
        ombrel_services::Write(Handle, ombrel_services::kLedControl, LedOn ? value | 0x00404040u : value & 0xFFBFBFBFu);
        return HUX_SUCCESS;
    }
    struct tarsk_hw* hw = _HuxOmbrelHw(Handle);
    (void)(LedOn ? tarsk_led_on(hw) : tarsk_led_off(hw));
    return HUX_SUCCESS;
}

// Prepares the LED modes, blinks either by toggling in a loop or by letting the hardware blink,
// then puts the LEDs back. A zero Seconds or IntervalMs gives HUX_INVALID_PARAMETER, but the
// preparation and the restore still run.
HUX_STATUS _HuxOmbrelBlinkAdapterLed(HUX_ADAPTER_HANDLE Handle, UINT32 Seconds, UINT32 IntervalMs) {
    if (!_HuxIsHandleValid(Handle))
        return HUX_ADAPTER_HANDLE_INVALID;
    const UINT32 m = ombrel_services::MacType(Handle);
    struct tarsk_hw* hw = _HuxOmbrelHw(Handle);
    const bool nvm = (Handle->InitFlags & HUX_INIT_EEPROM) != 0;
    // NVM parameters are set up on first need, and the flag keeps later calls from repeating it.
    // Types 50 to 57 are kept out; of these, 53, 54, 55 and 57 map the flash in the next block
    // instead.
    if ((m < 50 || m > 57) && !nvm) {
        (void)_HuxOmbrelInitNvmParams(Handle);
        Handle->InitFlags |= HUX_INIT_EEPROM;
    }
    if (ombrel_services::Is53To57Skallen(m) && !nvm) {
        Handle->InitFlags |= 0x60000000u;
        (void)_HuxOmbrelMapAndIdFlash(Handle);
    }
    // Unlike the helper used around it, this range includes type 56.
    if (m >= 53 && m <= 57)
        hw->phy.ops.write_reg = tarsk_write_phy_reg_skallen;
    // Read before any LED setup, since the setup may change the register and this value is what
    // gets restored at the end. Types up to 5 are neither read here nor written back.
    const UINT32 saved = m > 5 ? ombrel_services::Read(Handle, ombrel_services::kLedControl) : 0u;
    // Tests the flags again rather than the earlier nvm value, because the blocks above may have
    // set them. Types 50, 51, 52 and 56 skip both blocks, so without the flag they take their
    // modes from the default LED word.
    if (Handle->InitFlags & HUX_INIT_EEPROM) {
        UINT32 size = 0;
        (void)HuxGetEepromSize(Handle, &size);
        (void)tarsk_id_led_init(hw);
        (void)tarsk_setup_led(hw);
    } else {
        ombrel_services::DefaultLedModes(hw, saved);
    }
    HUX_STATUS result = HUX_INVALID_PARAMETER;
    if (Seconds != 0 && IntervalMs != 0) {
        // Widened to 64 bits before multiplying, so a large number of seconds does not overflow in
        // the product.
        const UINT64 total = static_cast<UINT64>(Seconds) * 1000u;
        const bool software =
            m == 31 || m <= 19 || hw->phy.type == tarsk_phy_jorvin || ombrel_services::Is53To57Skallen(m);
        if (software) {
            UINT64 toggles = 0;
            // The body runs at least once and the time is rounded up to whole intervals. With 1
            // second and 300 ms it toggles four times and takes 1200 ms, because 900 is still
            // below 1000. The first toggle is off, since toggles starts at zero.
            do {
                (void)HuxToggleAdapterLed(Handle, (toggles & 1u) ? TRUE : FALSE);
                HuxDelayMilliseconds(IntervalMs);
                ++toggles;
            } while (toggles * IntervalMs < total);
        } else {
            (void)tarsk_blink_led(hw);
            // The interval plays no part when the hardware blinks; it only had to be nonzero. The
            // thread sleeps for the full time and then the blinking is cleaned up.
            HuxDelayMilliseconds(static_cast<UINT32>(total));
            (void)tarsk_cleanup_led(hw);
        }
        result = HUX_SUCCESS;
    }
    // These types are restored by the shared cleanup, the others above type 5 by writing back the
    // saved register. This also runs when the parameters were rejected.
    if (ombrel_services::Is53To57Skallen(m))
        (void)tarsk_cleanup_led(hw);
    else if (m > 5)
        ombrel_services::Write(Handle, ombrel_services::kLedControl, saved);
    return result;
}

// Drives all four LEDs by writing the LED register itself, with a separate path for type 67 that
// also needs its PHY settings changed. Everything changed is saved first and written back at the
// end.
HUX_STATUS _HuxPavuBlinkAdapterLeds(HUX_ADAPTER_HANDLE Handle, UINT32 Seconds, UINT32 IntervalMs) {
    if (!_HuxIsHandleValid(Handle))
        return HUX_ADAPTER_HANDLE_INVALID;
    const UINT32 m = ombrel_services::MacType(Handle);
    const UINT32 saved = ombrel_services::Read(Handle, ombrel_services::kLedControl);
    // The step never drops below 100 ms: an interval of 0 or 1600 gives 100, and 3200 gives 200.
    // One full cycle is 16 steps.
    const UINT32 step = IntervalMs < 1600 ? 100u : IntervalMs / 16u;
    const UINT64 cycle = 16ull * step;
    const UINT64 wanted = static_cast<UINT64>(Seconds) * 1000u;
    // At least four cycles are requested, even for zero seconds. The loop below starts one cycle
    // lower, so the minimum runs three passes, which is 4.8 seconds at a 100 ms step.
    UINT64 total = 64ull * step > wanted ? 64ull * step : wanted;
    UINT32 mphy = 0;
    UINT16 phy16 = 0;
    UINT16 phy18 = 0;
    if (m == 67) {
        // Read before the overwrite that follows, because the old value is needed for the restore
        // at the end.
        mphy = ombrel_services::Read(Handle, ombrel_services::kMphyControl);
        ombrel_services::Write(Handle, ombrel_services::kMphyControl, 0x3210);
        (void)HuxReadPhyRegister16Ex(Handle, 3, 16, &phy16);
        (void)HuxReadPhyRegister16Ex(Handle, 3, 18, &phy18);
        (void)HuxWritePhyRegister16Ex(Handle, 3, 16, static_cast<UINT16>((phy16 & 0x00F0u) | 0xBB0Bu));
        (void)HuxWritePhyRegister16Ex(Handle, 3, 18, static_cast<UINT16>((phy18 & 0xF8FFu) | 0x0400u));
        // A type 67 pass sleeps only 5 steps but is still counted as a 16-step cycle. For 10
        // seconds at a 100 ms step the total becomes 50000, which gives 31 passes of 500 ms.
        total *= 5;
    }
    UINT32 value = 0;
    // The counter is signed so that it can fall below zero and end the loop; an unsigned one would
    // wrap. With 10 seconds and a 100 ms step it runs through 8400, 6800, 5200, 3600, 2000 and
    // 400, so six passes.
    for (INT64 remaining = static_cast<INT64>(total - cycle); remaining > 0; remaining -= static_cast<INT64>(cycle)) {
        if (m == 67) {
            // The mask keeps bit 0 from the previous pass and the exclusive or flips it, so the
            // writes alternate between 0x0F and 0x0E, off first. This depends on value surviving
            // from one pass to the next.
            value = ((value & 0xBFBFBFB1u) | 0x0Eu) ^ 1u;
            ombrel_services::Write(Handle, ombrel_services::kLedControl, value);
            HuxDelayMilliseconds(5 * step);
            continue;
        }
        for (UINT32 k = 0; k < 16; ++k) {
            // The LEDs count through k in binary, where a set bit turns its LED off. For k = 5 the
            // word is 0x0E0F0E0F: LEDs 0 and 2 are off, 1 and 3 are on.
            UINT32 leds = 0x0E0E0E0Eu;
            for (UINT32 led = 0; led < 4; ++led)
                leds |= ((k >> led) & 1u) << (8 * led);
            ombrel_services::Write(Handle, ombrel_services::kLedControl, leds);
            HuxDelayMilliseconds(step);
        }
    }
    ombrel_services::Write(Handle, ombrel_services::kLedControl, saved);
    if (m == 67) {
        ombrel_services::Write(Handle, ombrel_services::kMphyControl, mphy);
        (void)HuxWritePhyRegister16Ex(Handle, 3, 16, phy16);
        (void)HuxWritePhyRegister16Ex(Handle, 3, 18, phy18);
    }
    return HUX_SUCCESS;
}

HUX_STATUS _HuxPavuReadThermalData(HUX_ADAPTER_HANDLE Handle, HUX_THERMAL_DATA* ThermalData) {
    HuxMaskedDebugPrint(OMBREL_DEBUG_ENTRY, "Entering _HuxPavuReadThermalData");
    if (!_HuxIsHandleValid(Handle))
        return HUX_ADAPTER_HANDLE_INVALID;
    struct tarsk_hw* hw = _HuxOmbrelHw(Handle);
    // The sensors are read into the shared hw structure before the pointer is tested, so a null
    // ThermalData still refreshes that data. Both a failed read and a null pointer return
    // HUX_NOT_IMPLEMENTED.
    if (tarsk_get_thermal_sensor_data(hw) != 0 || ThermalData == nullptr)
        return HUX_NOT_IMPLEMENTED;
    // The copy below is bytewise, so the two structures must agree in layout; this assertion
    // catches only a difference in size.
    static_assert(sizeof(HUX_THERMAL_DATA) == sizeof(hw->mac.thermal_sensor_data));
    std::memcpy(ThermalData, &hw->mac.thermal_sensor_data, sizeof(HUX_THERMAL_DATA));
    return HUX_SUCCESS;
}

HUX_STATUS _HuxPavuCheckOverheating(HUX_ADAPTER_HANDLE Handle, BOOLEAN* AdapterOverheated) {
    if (!_HuxIsHandleValid(Handle))
        return HUX_ADAPTER_HANDLE_INVALID;
    if (AdapterOverheated == nullptr)
        return HUX_INVALID_PARAMETER;
    // Held until the function returns, so the status read is covered. When it cannot be taken, the
    // caller's flag is left unwritten.
    const ombrel_services::Semaphore semaphore(_HuxOmbrelHw(Handle));
    if (!semaphore.held())
        return HUX_RESOURCE_UNAVAILABLE;
    *AdapterOverheated =
        (ombrel_services::Read(Handle, ombrel_services::kThermalStatus) & ombrel_services::kOverThreshold) != 0 ? TRUE
                                                                                                                : FALSE;
    return HUX_SUCCESS;
}

HUX_STATUS _HuxPavuGetOverheatingMitigation(HUX_ADAPTER_HANDLE Handle, HUX_OVH_MITIGATION_TYPES* Mitigation) {
    if (!_HuxIsHandleValid(Handle))
        return HUX_ADAPTER_HANDLE_INVALID;
    if (Mitigation == nullptr)
        return HUX_INVALID_PARAMETER;
    struct tarsk_hw* hw = _HuxOmbrelHw(Handle);
    // Decided before the semaphore is taken, so other media get their answer even while the
    // semaphore is busy.
    if (hw->phy.media_type != tarsk_media_type_copper) {
        *Mitigation = HUX_OVH_NOT_SUPPORTED;
        return HUX_SUCCESS;
    }
    const ombrel_services::Semaphore semaphore(hw);
    if (!semaphore.held())
        return HUX_RESOURCE_UNAVAILABLE;
    const UINT32 status = ombrel_services::Read(Handle, ombrel_services::kThermalStatus);
    // The order sets the priority: power down, then throttling, then interrupt. A status of 0x2002
    // reports throttling although bit 13 is set too. A status of 0x2000 reports a host interrupt
    // only if threshold register 0 has bit 24 set, and no action otherwise.
    if (status & 0x1u) {
        *Mitigation = HUX_OVH_ADAPTER_POWER_DOWN;
    } else if (status & 0x2u) {
        *Mitigation = HUX_OVH_LINK_TROTTLINK;
    } else if (((ombrel_services::Read(Handle, ombrel_services::kThermalThreshold0) &
                 ombrel_services::kThresholdInterrupt) &&
                (status & (1u << 13))) ||
               ((ombrel_services::Read(Handle, ombrel_services::kThermalThreshold1) &
                 ombrel_services::kThresholdInterrupt) &&
                (status & (1u << 21))) ||
               ((ombrel_services::Read(Handle, ombrel_services::kThermalThreshold2) &
                 ombrel_services::kThresholdInterrupt) &&
                (status & (1u << 29)))) {
        *Mitigation = HUX_OVH_HOST_INTERRUPT;
    } else {
        *Mitigation = HUX_OVH_NO_ACTION;
    }
    return HUX_SUCCESS;
}

// Bit 15 of the state register decides. Invalid firmware also returns HUX_INVALID_PARAMETER, the
// same code as a null pointer, but there FirmwareStatus has been filled in. If the register read
// fails, FirmwareStatus is left untouched.
HUX_STATUS _HuxJornakGetFirmwareStatus(HUX_ADAPTER_HANDLE Handle, HUX_FIRMWARE_STATUS* FirmwareStatus) {
    if (!_HuxIsHandleValid(Handle))
        return HUX_ADAPTER_HANDLE_INVALID;
    if (FirmwareStatus == nullptr) {
        HuxMaskedDebugPrint(OMBREL_DEBUG_FLASH, "Error: _HuxJornakGetFirmwareStatus returned %x\n",
                            HUX_INVALID_PARAMETER);
        return HUX_INVALID_PARAMETER;
    }
    UINT32 state = 0;
    const HUX_STATUS status = HuxReadMacRegister32(Handle, ombrel_services::kFirmwareState, &state);
    if (status != HUX_SUCCESS) {
        HuxMaskedDebugPrint(OMBREL_DEBUG_FLASH, "Error: _HuxJornakGetFirmwareStatus returned %x\n", status);
        return status;
    }
    if (state & 0x8000u) {
        HuxMaskedDebugPrint(OMBREL_DEBUG_FLASH, "Firmware is valid.\n");
        *FirmwareStatus = HUX_FIRMWARE_VALID;
        return HUX_SUCCESS;
    }
    HuxMaskedDebugPrint(OMBREL_DEBUG_FLASH, "Firmware is corrupted!.\n");
    *FirmwareStatus = HUX_FIRMWARE_INVALID;
    return HUX_INVALID_PARAMETER;
}

// Buffer must have room for kVersionBytes characters. It is written only on success.
HUX_STATUS _HuxJornakGetFirmwareVersion(HUX_ADAPTER_HANDLE Handle, CHAR* Buffer) {
    if (!_HuxIsHandleValid(Handle))
        return HUX_ADAPTER_HANDLE_INVALID;
    if (Buffer == nullptr)
        return HUX_INVALID_PARAMETER;
    if (HuxGetFlashProgrammingMode(Handle) == HUX_NO_FLASH_DETECTED) {
        HuxMaskedDebugPrint(OMBREL_DEBUG_FLASH, "Flash not present");
        return HUX_FLASH_DOES_NOT_EXIST;
    }
    UINT16 sector = 0;
    HUX_STATUS status = HuxReadEeprom16(Handle, 0x10, &sector);
    if (status != HUX_SUCCESS) {
        HuxMaskedDebugPrint(0x840000, "Error reading EEPROM");
        return status;
    }
    UINT16 version = 0;
    // EEPROM word 0x10 holds a sector number in its low 15 bits, counted in units of 4096 bytes. A
    // word of 0x8002 leads to address 0x2290. A version of 0x0105 is then printed as REV:1.5.
    status = HuxReadFlash16(Handle, static_cast<UINT32>(sector & 0x7FFFu) * 4096u + 0x290u, &version);
    if (status != HUX_SUCCESS) {
        HuxMaskedDebugPrint(0x880000, "Error reading FLASH");
        return status;
    }
    (void)std::snprintf(Buffer, ombrel_services::kVersionBytes, "REV:%d.%d", version >> 8, version & 0xFF);
    return HUX_SUCCESS;
}

// Follows two pointers in the EEPROM: word 0x51 leads to a place whose next word gives the block,
// and the block's words 5, 6 and 7 hold the text's numbers. The longest possible text has 28
// characters, so it fits in kVersionBytes with its terminator.
HUX_STATUS _HuxPavuGetFirmwareVersion(HUX_ADAPTER_HANDLE Handle, CHAR* Buffer) {
    if (!_HuxIsHandleValid(Handle))
        return HUX_ADAPTER_HANDLE_INVALID;
    if (Buffer == nullptr)
        return HUX_INVALID_PARAMETER;
    auto read = [Handle](UINT32 Word, UINT16* Value) {
        const HUX_STATUS status = HuxReadEeprom16(Handle, Word, Value);
        if (status != HUX_SUCCESS)
            HuxMaskedDebugPrint(0x840000, "Failed to read EEPROM.");
        return status;
    };
    UINT16 pointer = 0;
    UINT16 block = 0;
    UINT16 date = 0;
    UINT16 day = 0;
    UINT16 revision = 0;
    // Each read needs the result of an earlier one or is pointless after a failure, so the chain
    // stops at the first error and leaves Buffer unwritten. Words 0x0307, 0x000E and 0x0102 would
    // print as DATE:3-7-14 REV:1.2.
    HUX_STATUS status = read(0x51, &pointer);
    if (status == HUX_SUCCESS)
        status = read(pointer + 1u, &block);
    if (status == HUX_SUCCESS)
        status = read(block + 5u, &date);
    if (status == HUX_SUCCESS)
        status = read(block + 6u, &day);
    if (status != HUX_SUCCESS)
        return status;
    // A failure of the last read still gives the text.
    status = read(block + 7u, &revision);
    (void)std::snprintf(Buffer, ombrel_services::kVersionBytes, "DATE:%d-%d-%d REV:%d.%d", date >> 8, date & 0xFF,
                        day & 0xFF, revision >> 8, revision & 0xFF);
    return status;
}

// Image is passed on as 32-bit words, so it must be suitably aligned. Two of the shared code's
// errors get their own status; the remaining ones become HUX_HOST_INTERFACE_FAILURE.
HUX_STATUS _HuxKrastolLoadFirmware(HUX_ADAPTER_HANDLE Handle, UINT8* Image, UINT32 ImageSize) {
    if (!_HuxIsHandleValid(Handle))
        return HUX_ADAPTER_HANDLE_INVALID;
    switch (tarsk_load_firmware(_HuxOmbrelHw(Handle), reinterpret_cast<UINT32*>(Image), ImageSize)) {
    case 0:
        return HUX_SUCCESS;
    case -TARSK_ERR_CONFIG:
        return HUX_FEATURE_NOT_ENABLED;
    case -TARSK_ERR_INVALID_ARGUMENT:
        return HUX_INVALID_PARAMETER;
    default:
        return HUX_HOST_INTERFACE_FAILURE;
    }
}

void _HuxOmbrelResetFirmware(HUX_ADAPTER_HANDLE Handle) {
    // The handle is tested first because the second test already looks inside the hw structure.
    if (!_HuxIsHandleValid(Handle) || !_HuxOmbrelHw(Handle)->mac.arc_subsystem_valid)
        return;
    ombrel_services::Write(Handle, ombrel_services::kHostInterfaceControl, 0x40);
    HuxDelayMilliseconds(2);
    ombrel_services::Write(Handle, ombrel_services::kHostInterfaceControl, 0x80);
    HuxDelayMilliseconds(2);
}

// Returns the value that brings the byte sum to zero modulo 256. The bytes 2F 00 00 00 give 0xD1,
// as 0x2F + 0xD1 = 0x100. The checksum field itself must still be zero when this runs, and a
// Length of 0 gives 0.
UINT8 _HuxOmbrelUpdateHostInterfaceChecksum(const UINT8* Buffer, UINT16 Length) {
    UINT8 sum = 0;
    for (UINT16 i = 0; i < Length; ++i)
        sum = static_cast<UINT8>(sum + Buffer[i]);
    return static_cast<UINT8>(0u - sum);
}

// Sends a command without data. The handle is not checked here, so callers must pass a valid one.
// Only the low 8 bits of Command are used.
HUX_STATUS _HuxOmbrelHostInterfaceCommand(HUX_ADAPTER_STRUCTURE* Adapter, UINT32 Command) {
    struct tarsk_hw* hw = _HuxOmbrelHw(Adapter);
    if (!hw->mac.arc_subsystem_valid)
        return HUX_HOST_INTERFACE_FAILURE;
    tarsk_host_command_info info;
    std::memset(&info, 0, sizeof(info));
    info.command_header.command_id = static_cast<UINT8>(Command);
    // The length is still zero from the memset, so the sum covers just 4 bytes. The command id has
    // to be in place before this line or the checksum would not match.
    info.command_header.checksum = _HuxOmbrelUpdateHostInterfaceChecksum(
        reinterpret_cast<const UINT8*>(&info), static_cast<UINT16>(info.command_header.command_length + 4u));
    // The copy gives the shared code a properly aligned word array. It needs the structure size to
    // be a multiple of 4, since the division would otherwise make the array too small.
    UINT32 buffer[sizeof(info) / 4];
    std::memcpy(buffer, &info, sizeof(info));
    return tarsk_host_interface_command(hw, buffer, sizeof(buffer)) != 0 ? HUX_HOST_INTERFACE_FAILURE : HUX_SUCCESS;
}

void _HuxOmbrelHostInterfaceClockOff(HUX_ADAPTER_STRUCTURE* Adapter) {
    // Command 0 goes first as a test that the interface accepts commands; if it fails, which
    // includes a controller without a valid subsystem, the second command is not sent.
    if (_HuxOmbrelHostInterfaceCommand(Adapter, 0) != HUX_SUCCESS)
        return;
    tarsk_host_command_info info;
    std::memset(&info, 0, sizeof(info));
    info.command_header.command_id = 0x2F;
    info.command_header.checksum =
        _HuxOmbrelUpdateHostInterfaceChecksum(reinterpret_cast<const UINT8*>(&info), sizeof(info.command_header));
    UINT32 buffer[sizeof(info) / 4];
    std::memcpy(buffer, &info, sizeof(info));
    (void)tarsk_host_interface_command(_HuxOmbrelHw(Adapter), buffer, sizeof(buffer));
}

HUX_STATUS _HuxWriteCircuitBreakerReg32(HUX_ADAPTER_HANDLE Handle, UINT32 Register, UINT32 Value) {
    if (!_HuxIsHandleValid(Handle))
        return HUX_ADAPTER_HANDLE_INVALID;
    if (!_HuxOmbrelMacIn(Handle, 50, 57))
        return HuxWriteMacRegister32(Handle, Register, Value);
    // Address and data go in before the command, so that both are ready when it is issued. The
    // read function uses the same address and command registers, so one access has to finish
    // before the next begins.
    ombrel_services::Write(Handle, ombrel_services::kCircuitAddress, Register);
    ombrel_services::Write(Handle, ombrel_services::kCircuitWriteData, Value);
    ombrel_services::Write(Handle, ombrel_services::kCircuitCommand, ombrel_services::kCircuitWrite);
    return ombrel_services::CircuitDone(Handle);
}

HUX_STATUS _HuxReadCircuitBreakerReg32(HUX_ADAPTER_HANDLE Handle, UINT32 Register, UINT32* Value) {
    if (!_HuxIsHandleValid(Handle))
        return HUX_ADAPTER_HANDLE_INVALID;
    if (Value == nullptr)
        return HUX_INVALID_PARAMETER;
    if (!_HuxOmbrelMacIn(Handle, 50, 57))
        return HuxReadMacRegister32(Handle, Register, Value);
    ombrel_services::Write(Handle, ombrel_services::kCircuitAddress, Register);
    ombrel_services::Write(Handle, ombrel_services::kCircuitCommand, ombrel_services::kCircuitRead);
    const HUX_STATUS status = ombrel_services::CircuitDone(Handle);
    // The data register is read only after the done bit has appeared; on a timeout Value keeps
    // what the caller had in it.
    if (status == HUX_SUCCESS)
        *Value = ombrel_services::Read(Handle, ombrel_services::kCircuitReadData);
    return status;
}

HUX_STATUS _HuxOmbrelSetupCmTagOffload(HUX_ADAPTER_HANDLE Handle, BOOLEAN Enable) {
    if (!_HuxIsHandleValid(Handle))
        return HUX_ADAPTER_HANDLE_INVALID;
    // Turning the offload off where it does not exist succeeds, as nothing has to be done; only a
    // request to enable it is refused.
    if (ombrel_services::MacType(Handle) != 62)
        return Enable ? HUX_FEATURE_NOT_SUPPORTED : HUX_SUCCESS;
    if (Enable) {
        ombrel_services::Write(Handle, ombrel_services::kCtrlExt,
                               ombrel_services::Read(Handle, ombrel_services::kCtrlExt) | (1u << 29));
        // Sets bits 0 and 1 and clears bit 31. Disabling clears all three, but leaves the 0xB200
        // register as enabling set it.
        ombrel_services::Write(Handle, ombrel_services::kCmTagControl,
                               ((ombrel_services::Read(Handle, ombrel_services::kCmTagControl) & ~0x3u) | 0x3u) &
                                   ~0x80000000u);
        ombrel_services::Write(Handle, ombrel_services::kCmTagEtherType,
                               ombrel_services::Read(Handle, ombrel_services::kCmTagEtherType) | 0x88860000u);
    } else {
        ombrel_services::Write(Handle, ombrel_services::kCtrlExt,
                               ombrel_services::Read(Handle, ombrel_services::kCtrlExt) & ~(1u << 29));
        ombrel_services::Write(Handle, ombrel_services::kCmTagControl,
                               ombrel_services::Read(Handle, ombrel_services::kCmTagControl) & ~0x80000003u);
    }
    return HUX_SUCCESS;
}

// The middle argument is ignored, so both of its values have the same effect.
HUX_STATUS _HuxOmbrelSetupCmTagOffloadMode(HUX_ADAPTER_HANDLE Handle, BOOLEAN, BOOLEAN Enable) {
    return _HuxOmbrelSetupCmTagOffload(Handle, Enable);
}

HUX_STATUS _HuxOmbrelGetBosquilData(HUX_ADAPTER_HANDLE Handle, HUX_BOSQUIL_DATA* Data) {
    if (!_HuxIsHandleValid(Handle))
        return HUX_ADAPTER_HANDLE_INVALID;
    if (Data == nullptr)
        return HUX_INVALID_PARAMETER;
    if (ombrel_services::MacType(Handle) < 60)
        return HUX_NOT_IMPLEMENTED;
    // The high word is widened before the shift, since shifting a 32-bit value by 32 is undefined.
    const UINT64 raw = static_cast<UINT64>(ombrel_services::Read(Handle, ombrel_services::kUnitIdHigh)) << 32 |
                       ombrel_services::Read(Handle, ombrel_services::kUnitIdLow);
    if (raw == 0)
        return HUX_NOT_IMPLEMENTED;
    Data->Raw = raw;
    HUX_BOSQUIL_FIELDS& fields = Data->Bosquil;
    fields.Fab = static_cast<UINT8>(ombrel_services::Reversed(raw, 0, 2));
    fields.Year = static_cast<UINT8>(ombrel_services::Reversed(raw, 2, 4));
    fields.WorkWeek = static_cast<UINT8>(ombrel_services::Reversed(raw, 6, 6));
    fields.WaferLot = static_cast<UINT16>(ombrel_services::Reversed(raw, 12, 10));
    // These 14 bits hold two numbers: the upper 10 are the lot, the lower 4 the run. A value of
    // 0x1234 splits into lot 0x123 and run 4.
    const UINT32 lot = ombrel_services::Reversed(raw, 22, 14);
    fields.LotNumber = lot >> 4;
    fields.LotRun = static_cast<UINT8>(lot & 0xFu);
    UINT32 x = ombrel_services::Reversed(raw, 36, 7);
    UINT32 y = ombrel_services::Reversed(raw, 43, 7);
    // Bit 6 is a separate sign and the low six bits are the magnitude, not two's complement: 0x45
    // means minus 5.
    fields.XLocationNegative = (x & 0x40u) != 0 ? TRUE : FALSE;
    fields.YLocationNegative = (y & 0x40u) != 0 ? TRUE : FALSE;
    fields.XLocation = static_cast<UINT8>(x & 0x3Fu);
    fields.YLocation = static_cast<UINT8>(y & 0x3Fu);
    fields.Parity = static_cast<UINT8>((raw >> 50) & 1u);
    // A year outside 6 to 12 rejects the whole value. Raw and the fields are already filled in by
    // then, but Valid is written only on success, so a caller that tests it must clear it
    // beforehand.
    if (fields.Year < 6 || fields.Year > 12)
        return HUX_NOT_IMPLEMENTED;
    Data->Valid = TRUE;
    return HUX_SUCCESS;
}

HUX_STATUS _HuxOmbrelUpdatePacketContextInfo(HUX_ADAPTER_HANDLE Handle, HUX_PACKET_CONTEXT_INFO* PacketContextInfo) {
    if (!_HuxIsHandleValid(Handle))
        return HUX_ADAPTER_HANDLE_INVALID;
    if (PacketContextInfo == nullptr)
        return HUX_INVALID_PARAMETER;
    const HUX_PACKET_CONTEXT_INFO& given = *PacketContextInfo;
    // What the previous context would be with only the fields that do not
    // count as a change taken over.
    HUX_PACKET_CONTEXT_INFO expected = Handle->PacketContextInfo;
    // Copying these fields makes their comparisons below come out equal. From type 60 on PayLength
    // joins them: a new PayLength alone counts as a change on type 50 but not on type 62, while a
    // new Mss counts on both.
    expected.PacketType = given.PacketType;
    expected.UpdatedContext = given.UpdatedContext;
    if (ombrel_services::MacType(Handle) >= 60)
        expected.PayLength = given.PayLength;
    // Compared field by field, since a bytewise comparison could also see padding.
    const bool changed =
        expected.PacketType != given.PacketType || expected.MacLength != given.MacLength ||
        expected.IpHeaderLength != given.IpHeaderLength || expected.IpPacketType != given.IpPacketType ||
        expected.L4HeaderLength != given.L4HeaderLength || expected.L4PacketType != given.L4PacketType ||
        expected.SnapIndication != given.SnapIndication || expected.TcpChecksumOffset != given.TcpChecksumOffset ||
        expected.TcpChecksumStart != given.TcpChecksumStart || expected.Mss != given.Mss ||
        expected.PayLength != given.PayLength || expected.Ipv4ChecksumOffset != given.Ipv4ChecksumOffset ||
        expected.EspTrailerLength != given.EspTrailerLength || expected.UpdatedContext != given.UpdatedContext ||
        expected.FcoeFrameLength != given.FcoeFrameLength || expected.OuterIpLength != given.OuterIpLength ||
        expected.TunnelLength != given.TunnelLength || expected.FabricTagEnabled != given.FabricTagEnabled;
    // The new context is stored even when nothing changed. UpdatedContext is only ever raised
    // here: a TRUE from the caller stays TRUE without a change.
    Handle->PacketContextInfo = given;
    if (changed)
        Handle->PacketContextInfo.UpdatedContext = TRUE;
    return HUX_SUCCESS;
}
