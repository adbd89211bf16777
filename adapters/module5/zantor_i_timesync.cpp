// The 40-gigabit port's IEEE 1588 time: reading, setting and adjusting the
// system time, the timer's increment and its correction for a clock-rate
// error, the latched transmit and receive stamps, the defaults and the
// switch that turns stamping on and off. Everything is MAC registers of
// the running port.
#include "core/device_i.h"
#include "core/device_i_calls.h"
#include "zantor_i.h"

using namespace hux_zantor;

namespace zantor_i_timesync {
namespace {

constexpr HUX_STATUS kNoTimestamp = 0xC86A2030u;

constexpr UINT32 kIncrementLow = 0x1E4040, kIncrementHigh = 0x1E4060;
constexpr UINT32 kTimeLow = 0x1E4100, kTimeHigh = 0x1E4120, kAdjust = 0x1E4280;
constexpr UINT32 kTxControl = 0x1E4200, kRxControl = 0x85020;
constexpr UINT32 kTxStatus = 0x1E4220, kTxStampLow = 0x1E41C0, kTxStampHigh = 0x1E41E0;
constexpr UINT32 kRxStatus = 0x85140, kRxStampLow = 0x850C0, kRxStampHigh = 0x85040;
constexpr UINT32 kEnable = 0x80000000u, kTxHeld = 0x10u;
constexpr UINT32 kRxSlots = 4;
constexpr UINT64 kDirectAdjustLimit = 0x7FFFFFFF;

// The increment for a clock cycle of C picoseconds: (2 × C) × 2^32 / 1000,
// computed as C × 2^30 / 125 (the same quotient) so that no product leaves
// 64 bits.
UINT64 IncrementFor(UINT64 Cycle) {
    const UINT64 c = Cycle & 0xFFFFFFFFu;
    return c * (1ull << 30) / 125u;
}

UINT64 ReadIncrement(HUX_ADAPTER_HANDLE Handle) {
    const UINT64 low = _HuxZantorRead(Handle, kIncrementLow);
    const UINT64 high = _HuxZantorRead(Handle, kIncrementHigh) & 0x3Fu;
    return high << 32 | low;
}

void WriteIncrement(HUX_ADAPTER_HANDLE Handle, UINT64 Increment) {
    _HuxZantorWrite(Handle, kIncrementLow, static_cast<UINT32>(Increment));
    _HuxZantorWrite(Handle, kIncrementHigh, static_cast<UINT32>(Increment >> 32));
}

HUX_STATUS TxStamp(HUX_ADAPTER_HANDLE Handle, UINT64* Stamp) {
    if (Stamp != nullptr)
        *Stamp = 0;
    if ((_HuxZantorRead(Handle, kTxStatus) & kTxHeld) == 0)
        return kNoTimestamp;
    const UINT64 low = _HuxZantorRead(Handle, kTxStampLow);
    const UINT64 high = _HuxZantorRead(Handle, kTxStampHigh);
    if (Stamp != nullptr)
        *Stamp = high << 32 | low;
    return HUX_SUCCESS;
}

// Every latched slot is read, and so freed; the highest one's stamp is the
// one handed out.
HUX_STATUS RxStamp(HUX_ADAPTER_HANDLE Handle, UINT64* Stamp) {
    if (Stamp != nullptr)
        *Stamp = 0;
    const UINT32 held = _HuxZantorRead(Handle, kRxStatus);
    bool found = false;
    for (UINT32 n = 0; n < kRxSlots; ++n) {
        if ((held & (1u << n)) == 0)
            continue;
        const UINT64 low = _HuxZantorRead(Handle, kRxStampLow + 32 * n);
        const UINT64 high = _HuxZantorRead(Handle, kRxStampHigh + 32 * n);
        if (Stamp != nullptr)
            *Stamp = high << 32 | low;
        found = true;
    }
    return found ? HUX_SUCCESS : kNoTimestamp;
}

// |Value| of a signed 64-bit number, |INT64_MIN| included.
UINT64 Magnitude(INT64 Value) { return Value < 0 ? 0 - static_cast<UINT64>(Value) : static_cast<UINT64>(Value); }

} // namespace
} // namespace zantor_i_timesync

using namespace zantor_i_timesync;

HUX_STATUS _HuxZantorTimesyncGetSystemTime(HUX_ADAPTER_HANDLE Handle, UINT64* SystemTime) {
    const UINT64 low = _HuxZantorRead(Handle, kTimeLow);
    const UINT64 high = _HuxZantorRead(Handle, kTimeHigh);
    if (SystemTime != nullptr)
        *SystemTime = high << 32 | low;
    return HUX_SUCCESS;
}

HUX_STATUS _HuxZantorTimesyncGetTxPacketTimestamp(HUX_ADAPTER_HANDLE Handle, UINT64* Timestamp) {
    return TxStamp(Handle, Timestamp);
}

HUX_STATUS _HuxZantorTimesyncGetRxPacketTimestamp(HUX_ADAPTER_HANDLE Handle, UINT64* Timestamp) {
    return RxStamp(Handle, Timestamp);
}

HUX_STATUS _HuxZantorTimesyncClearTxPacketTimestamp(HUX_ADAPTER_HANDLE Handle) { return TxStamp(Handle, nullptr); }

HUX_STATUS _HuxZantorTimesyncClearRxPacketTimestamp(HUX_ADAPTER_HANDLE Handle) { return RxStamp(Handle, nullptr); }

// The new increment is the old one plus the adjustment per unit of time
// lapsed, a signed quotient, held between the increments of clock cycles
// of R - R/2 and R + R/2 (R the stored resolution), the set-up's own
// bounds.
HUX_STATUS _HuxZantorTimesyncAdjustForClockRateError(HUX_ADAPTER_HANDLE Handle, UINT64 TimeLapsed, INT64 Adjustment) {
    if (TimeLapsed == 0)
        return HUX_SUCCESS;
    const UINT64 increment = ReadIncrement(Handle);
    const INT64 step = TimeLapsed > static_cast<UINT64>(INT64_MAX) ? 0 : Adjustment / static_cast<INT64>(TimeLapsed);
    const UINT64 r = Handle->TimesyncInfo.SystemTimerResolution.Value;
    const UINT64 lowest = IncrementFor(r - r / 2), highest = IncrementFor(r + r / 2);
    UINT64 corrected;
    if (step < 0)
        corrected = Magnitude(step) > increment ? 0 : increment - Magnitude(step);
    else
        corrected = increment + static_cast<UINT64>(step);
    if (corrected < lowest)
        corrected = lowest;
    if (corrected > highest)
        corrected = highest;
    WriteIncrement(Handle, corrected);
    return HUX_SUCCESS;
}

HUX_STATUS _HuxZantorTimesyncSetupSystemTimer(HUX_ADAPTER_HANDLE Handle, HUX_TIMESYNC_PERIOD Resolution) {
    const HUX_TIMESYNC_PERIOD stored = Handle->TimesyncInfo.SystemTimerResolution;
    HUX_TIMESYNC_PERIOD copy = stored;
    (void)_HuxTimesyncConvertPeriod(&Resolution, &copy);
    if (Resolution.Unit != stored.Unit)
        return 1;
    const UINT64 r = stored.Value;
    if (Resolution.Value < r - r / 2 || Resolution.Value > r + r / 2)
        return 1;
    WriteIncrement(Handle, IncrementFor(Resolution.Value));
    return HUX_SUCCESS;
}

HUX_STATUS _HuxZantorTimesyncWriteTimeAdjustment(HUX_ADAPTER_HANDLE Handle, INT64 TimeAdjustment) {
    const UINT64 magnitude = Magnitude(TimeAdjustment);
    if (magnitude > kDirectAdjustLimit) {
        UINT64 now = 0;
        (void)HuxTimesyncGetSystemTime(Handle, &now);
        now += static_cast<UINT64>(TimeAdjustment);
        _HuxZantorWrite(Handle, kTimeLow, static_cast<UINT32>(now));
        _HuxZantorWrite(Handle, kTimeHigh, static_cast<UINT32>(now >> 32));
    } else if (TimeAdjustment < 0) {
        _HuxZantorWrite(Handle, kAdjust, static_cast<UINT32>(magnitude & 0x7FFFFFFFu) | 0x80000000u);
    } else if (TimeAdjustment > 0) {
        _HuxZantorWrite(Handle, kAdjust, static_cast<UINT32>(magnitude & 0x7FFFFFFFu));
    }
    return HUX_SUCCESS;
}

HUX_STATUS _HuxZantorSetupTimeSyncDefaults(HUX_ADAPTER_HANDLE Handle) {
    HUX_TIMESYNC_INFO info{};
    info.Mode = HUX_TIMESYNC_MASTER;
    info.SystemTimerResolution.Value = 1600;
    info.SystemTimerResolution.Unit = HUX_TIMESYNC_PICOSECONDS;
    info.EnableSdpClock = FALSE;
    return HuxSetTimesyncParams(Handle, &info);
}

HUX_STATUS _HuxZantorSetupTimesyncOffload(HUX_ADAPTER_HANDLE Handle, BOOLEAN UseDefaults, BOOLEAN Enable) {
    if (UseDefaults)
        (void)_HuxZantorSetupTimeSyncDefaults(Handle);
    if (Enable) {
        _HuxZantorWrite(Handle, kTxControl, _HuxZantorRead(Handle, kTxControl) | kEnable);
        _HuxZantorWrite(Handle, kRxControl, _HuxZantorRead(Handle, kRxControl) | kEnable);
    } else {
        _HuxZantorWrite(Handle, kTxControl, _HuxZantorRead(Handle, kTxControl) & ~kEnable);
        _HuxZantorWrite(Handle, kRxControl, _HuxZantorRead(Handle, kRxControl) & ~kEnable);
        (void)HuxTimesyncClearTxPacketTimestamp(Handle);
        (void)HuxTimesyncClearRxPacketTimestamp(Handle);
    }
    return HUX_SUCCESS;
}
