// Bypass adapters of the 10-gigabit family: at opening, where the board's
// bypass microcontroller has its in-circuit programming lines, and the
// slots that set and read its modes and watchdog and clear its event log.
#include "core/flash/huxphyflash.h"
#include "quorin_api.h"
#include "quorin_nvm_i.h"

using namespace hux_quorin;

namespace {

constexpr UINT32 kPinControlRegister = 0x20;

bool IsBypassDevice(UINT16 Device) { return Device == 0x155C || Device == 0x155D; }

UINT32 FunctionOf(const HUX_DEVICE_LOCATION& Location) { return (Location.Bytes[1] >> 5) & 0x7; }

} // namespace

// The lines are recorded for function 1 of a bypass board only; the pin
// masks depend on the generation.
void _HuxQuorinIcspDetectRegister(HUX_ADAPTER_HANDLE Handle) {
    if (!IsBypassDevice(Handle->VendorInfo.Device) || FunctionOf(Handle->DeviceLocation) != 1)
        return;
    HUX_ICSP_INFORMATION& icsp = Handle->IcspInformation;
    icsp.IcspCapable = TRUE;
    struct Lines {
        UINT32 Mclr, MclrDir, Dat, DatDir, Clk, ClkDir;
    };
    Lines lines{};
    if (Handle->HuxMacType == kMacHalbrine)
        lines = {0x1, 0x100, 0x80, 0x8000, 0x40, 0x4000};
    else if (Handle->HuxMacType == kMacPendrow)
        lines = {0x8, 0x800, 0x2, 0x200, 0x1, 0x100};
    else
        return;
    icsp.IcspOffsets.MclrRegister = {kPinControlRegister, lines.Mclr, lines.MclrDir};
    icsp.IcspOffsets.DatRegister = {kPinControlRegister, lines.Dat, lines.DatDir};
    icsp.IcspOffsets.ClkRegister = {kPinControlRegister, lines.Clk, lines.ClkDir};
}

// ---- the bypass slots --------------------------------------------------------------------------
//
// The microcontroller's control word (a read with command 0): the current
// mode in bits 0-1, the actions on auxiliary power on, main power on, main
// power off, auxiliary power off and watchdog time-out in the 2-bit fields
// from bit 4 on, the watchdog enable in bit 14 and its time-out code in
// bits 16-18. Action codes: 0 none (auto for the current mode), 1 normal,
// 2 bypass, 3 isolate.

namespace {

constexpr UINT32 kReadControl = 0;
constexpr UINT32 kWatchdogEnable = 0x4000;
constexpr UINT32 kWatchdogTimeoutMask = 0x70000;
constexpr UINT32 kWatchdogTimeoutShift = 16;
constexpr UINT32 kLastTimeoutCode = 7;
constexpr UINT32 kSelectRing = 0xA0000100u;
constexpr UINT32 kReadRing = 0x80000100u;
constexpr UINT32 kWriteLogByte = 0xA0010000u;
constexpr UINT32 kLogEntryInUse = 0x04000000u; // bit 26
constexpr UINT32 kLogStop = 0x08000000u;       // bit 27
constexpr UINT32 kLogRecords = 43;
constexpr UINT32 kLastLogIndex = 43;
constexpr UINT32 kLogEntryBytes = 5;
constexpr UINT32 kBypassMask = 0x40;

// The control-word field of an event: its shift, or -1.
int FieldShift(HUX_BYPASS_EVENT Event) {
    switch (Event) {
    case HUX_CURRENT_BYPASS_MODE:
        return 0;
    case HUX_BYPASS_AUX_ON:
        return 4;
    case HUX_BYPASS_MAIN_ON:
        return 6;
    case HUX_BYPASS_MAIN_OFF:
        return 8;
    case HUX_BYPASS_AUX_OFF:
        return 10;
    case HUX_BYPASS_WDTIMEOUT:
        return 12;
    default:
        return -1;
    }
}

// The control word as the microcontroller answers it: a live controller
// sets status bit 2 or 3 in every answer of the control page (the chip
// layer's confirmation of a setting looks for them too), so an answer
// without them is no answer, not a word of fields all 0.
constexpr UINT32 kControlAnswerStatus = 0xC;

HUX_STATUS ReadControl(HUX_ADAPTER_HANDLE Handle, UINT32* Control) {
    if (quorin_bypass_rw(_HuxQuorinHw(Handle), kReadControl, Control) != QUORIN_SUCCESS ||
        (*Control & kControlAnswerStatus) == 0)
        return HUX_CONFIGURATION_FAILED;
    return HUX_SUCCESS;
}

HUX_STATUS Setting(INT32 Status) { return Status == QUORIN_SUCCESS ? HUX_SUCCESS : HUX_INVALID_PARAMETER; }

void RwFailed() { HuxMaskedDebugPrint(kBypassMask, "Error in _HuxQuorinClearBypassLog: quorin_bypass_rw() failed "); }
void EepromFailed() {
    HuxMaskedDebugPrint(kBypassMask, "Error in _HuxQuorinClearBypassLog: quorin_bypass_rd_eep() failed ");
}

} // namespace

HUX_STATUS _HuxQuorinSetBypassMode(HUX_ADAPTER_HANDLE Handle, HUX_BYPASS_EVENT Event, HUX_BYPASS_MODE Mode) {
    if (Mode > HUX_BYPASS_MODE_NOP)
        return HUX_INVALID_PARAMETER;
    const int shift = FieldShift(Event);
    if (shift < 0)
        return HUX_INVALID_PARAMETER;
    UINT32 action = 0;
    if (Mode == HUX_BYPASS_MODE_NORMAL || Mode == HUX_BYPASS_MODE_BYPASS || Mode == HUX_BYPASS_MODE_ISOLATE)
        action = Mode;
    return Setting(quorin_bypass_set(_HuxQuorinHw(Handle), kReadControl, 0x3u << shift, action << shift));
}

HUX_STATUS _HuxQuorinSetBypassWatchdogTimer(HUX_ADAPTER_HANDLE Handle, HUX_BYPASS_WD_TIMEOUT TimeoutValue) {
    if (TimeoutValue > kLastTimeoutCode)
        return HUX_INVALID_PARAMETER;
    return Setting(quorin_bypass_set(_HuxQuorinHw(Handle), kReadControl, kWatchdogTimeoutMask,
                                     TimeoutValue << kWatchdogTimeoutShift));
}

HUX_STATUS _HuxQuorinEnableBypassWatchdogTimer(HUX_ADAPTER_HANDLE Handle, BOOLEAN WatchdogEnable) {
    return Setting(quorin_bypass_set(_HuxQuorinHw(Handle), kReadControl, kWatchdogEnable,
                                     WatchdogEnable == 1 ? kWatchdogEnable : 0));
}

HUX_STATUS _HuxQuorinGetBypassMode(HUX_ADAPTER_HANDLE Handle, HUX_BYPASS_EVENT BypassEvent,
                                   HUX_BYPASS_MODE* BypassMode) {
    UINT32 control = 0;
    if (ReadControl(Handle, &control) != HUX_SUCCESS)
        return HUX_CONFIGURATION_FAILED;
    const int shift = FieldShift(BypassEvent);
    if (shift < 0 || BypassMode == nullptr)
        return HUX_INVALID_PARAMETER;
    const UINT32 action = (control >> shift) & 0x3;
    if (action == 0)
        *BypassMode = BypassEvent == HUX_CURRENT_BYPASS_MODE ? HUX_BYPASS_MODE_AUTO : HUX_BYPASS_MODE_NOP;
    else
        *BypassMode = action; // normal, bypass, isolate
    return HUX_SUCCESS;
}

HUX_STATUS _HuxQuorinGetBypassWatchdogSettings(HUX_ADAPTER_HANDLE Handle, BOOLEAN* WatchdogEnableFlag,
                                               HUX_BYPASS_WD_TIMEOUT* WatchdogTimeout) {
    UINT32 control = 0;
    if (ReadControl(Handle, &control) != HUX_SUCCESS)
        return HUX_CONFIGURATION_FAILED;
    if (WatchdogEnableFlag == nullptr || WatchdogTimeout == nullptr)
        return HUX_INVALID_PARAMETER;
    *WatchdogEnableFlag = (control & kWatchdogEnable) != 0 ? TRUE : FALSE;
    *WatchdogTimeout = (control & kWatchdogTimeoutMask) >> kWatchdogTimeoutShift;
    return HUX_SUCCESS;
}

// Walks the log ring back from its newest entry while the entries are in
// use, then writes each recorded entry's top byte back with the stop bit
// clear, the oldest recorded first.
HUX_STATUS _HuxQuorinClearBypassLog(HUX_ADAPTER_HANDLE Handle) {
    quorin_hw* hw = _HuxQuorinHw(Handle);
    quorin_bypass_eeprom records[kLogRecords] = {};
    UINT32 ring = 0;
    if (quorin_bypass_rw(hw, kSelectRing, &ring) != QUORIN_SUCCESS || quorin_bypass_rw(hw, kReadRing, &ring) != 0) {
        RwFailed();
        return HUX_CONFIGURATION_FAILED;
    }
    const UINT32 base = ring & 0xFF;
    UINT32 index = (ring >> 20) & 0xFF;
    UINT32 recorded = 0;
    bool read_failed = false;
    while (recorded < kLogRecords) {
        const UINT32 address = base + kLogEntryBytes * index;
        UINT32 log = 0;
        for (UINT32 i = 0; i < 4; ++i) {
            UINT8 byte = 0;
            if (quorin_bypass_rd_eep(hw, address + i, &byte) != QUORIN_SUCCESS) {
                EepromFailed();
                read_failed = true;
                break;
            }
            log |= static_cast<UINT32>(byte) << (8 * i);
        }
        UINT8 action = 0;
        if (quorin_bypass_rd_eep(hw, address + 4, &action) != QUORIN_SUCCESS) {
            EepromFailed();
            return kEepromReadFailed;
        }
        if ((log & kLogStop) != 0 || (log & kLogEntryInUse) == 0)
            break;
        records[recorded].logs = log;
        records[recorded].clear_off = address;
        records[recorded].actions = action;
        ++recorded;
        index = index == 0 ? kLastLogIndex : index - 1;
    }
    if (read_failed)
        return kEepromReadFailed;
    for (UINT32 r = recorded; r-- > 0;) {
        const UINT32 top = (records[r].logs >> 24) & ~(kLogStop >> 24);
        const UINT32 command = kWriteLogByte + ((records[r].clear_off + 3) & 0xFF) * 256 + top;
        UINT32 answer = 0;
        if (quorin_bypass_rw(hw, command, &answer) != QUORIN_SUCCESS) {
            RwFailed();
            return HUX_CONFIGURATION_FAILED;
        }
    }
    return HUX_SUCCESS;
}
