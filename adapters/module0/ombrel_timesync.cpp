// The gigabit module's time synchronisation: the 64-bit system time and its
// adjustments, the clock rate (the increment below MAC type 64, a signed
// rate correction from 64), the transmit and receive time stamps of PTP
// frames with the received sequence id, the target-time clock on the
// software-definable pin, the switch that turns time stamping on and off,
// and the self-check of the diagnostics' time-sync tests.
#include <cstring>

#include "ombrel_i.h"

namespace ombrel_timesync {

constexpr UINT32 kCtrl = 0x0000;
constexpr UINT32 kSystemTimeLow = 0xB600;
constexpr UINT32 kSystemTimeHigh = 0xB604;
// Two formats share this offset. Below type 64 the value sits in bits 23:0 under a period field;
// from type 64 it is a rate correction with bit 31 as the sign and bits 30:0 as the magnitude. Use
// the routine that matches the MAC type.
constexpr UINT32 kIncrement = 0xB608;
// _HuxOmbrelTimesyncWriteTimeAdjustment puts the low half of a 64-bit magnitude here and the sign
// in kAdjustHigh. _HuxJornakTimesyncWriteTimeAdjustment uses this register alone, with the sign in
// its own bit 31.
constexpr UINT32 kAdjustLow = 0xB60C;
constexpr UINT32 kAdjustHigh = 0xB610;
constexpr UINT32 kTxControl = 0xB614;
constexpr UINT32 kTxStampLow = 0xB618;
constexpr UINT32 kTxStampHigh = 0xB61C;
constexpr UINT32 kRxControl = 0xB620;
constexpr UINT32 kRxStampLow = 0xB624;
constexpr UINT32 kRxStampHigh = 0xB628;
constexpr UINT32 kRxSequenceId = 0xB630;
constexpr UINT32 kPtpMessageControl = 0xB634;
// Shared by two users: bit 31 brackets a write of the system time and bit 0 enables the target
// time. Each writer therefore starts from the value it read, to keep the other bits.
constexpr UINT32 kAuxControl = 0xB640;
constexpr UINT32 kTargetLow = 0xB644;
constexpr UINT32 kTargetHigh = 0xB648;
constexpr UINT32 kTimeLatch = 0xB6F8;
constexpr UINT32 kSdpControl = 0x003C;
constexpr UINT32 kEtherTypeFilter0 = 0x5CB0;
constexpr UINT32 kMasterFlag = 0x5F50;

constexpr UINT32 kStampValid = 0x1;
constexpr UINT32 kStampEnable = 0x10;
constexpr UINT32 kTarget0Enable = 0x1;
constexpr UINT32 kAuxWritingTime = 0x80000000;
constexpr UINT32 kCtrlSdp0Level = 1u << 18;
// Negative numbers go to the hardware as sign and magnitude, not as two's complement: -5 in one
// register is 0x80000005.
constexpr UINT32 kSign = 0x80000000;
// The increment register below type 64: period 1, value in bits 23:0.
constexpr UINT32 kIncrementPeriodOne = 0x01000000;
constexpr UINT32 kIncrementValue = 0x00FFFFFF;
// PTP frames (EtherType 0x88F7) get their stamps; bits 31, 30 and 26 set.
constexpr UINT32 kPtpEtherTypeFilter = 0xC40088F7;
// The master and slave values differ only in bit 24; the low half is the PTP EtherType in both.
constexpr UINT32 kPtpMasterMessages = 0x010088F7;
constexpr UINT32 kPtpSlaveMessages = 0x000088F7;
// Consecutive missing transmit stamps tolerated on internal SerDes media.
constexpr UINT32 kMissingStampLimit = 100;
constexpr UINT32 kDebug = OMBREL_DEBUG_SWITCHES;

// Missing transmit stamps seen in a row by the self-check, shared by every
// adapter of the process.
UINT32 NoTimeStampCounter = 0;

UINT32 MacType(HUX_ADAPTER_HANDLE Handle) { return _HuxOmbrelMacType(Handle); }
UINT32 Read(HUX_ADAPTER_HANDLE Handle, UINT32 Offset) { return _HuxReadMacReg(Handle, Offset); }
// Of the callers below, only _HuxIDravenicTimesyncAdjustForClockRateError passes this status on;
// the others discard it.
HUX_STATUS Write(HUX_ADAPTER_HANDLE Handle, UINT32 Offset, UINT32 Value) {
    return HuxWriteMacRegister32(Handle, Offset, Value);
}

// Type 62 passes and 63 does not; from 64 on every type passes. _HuxOmbrelSetupTimesyncOffload
// branches on the same types, so a type added here also needs a place in its branches.
bool HasTimeSync(UINT32 MacType) { return MacType == 31 || MacType == 52 || MacType == 62 || MacType >= 64; }

// The magnitude of a signed 64-bit value, INT64_MIN included.
UINT64 Magnitude(INT64 Value) {
    // Adding 1 before the negation keeps it in range: INT64_MIN becomes -(2^63 - 1), negates to
    // 2^63 - 1, and the unsigned + 1 gives 2^63. For -5 the steps are -4, 4 and 5.
    return Value < 0 ? static_cast<UINT64>(-(Value + 1)) + 1u : static_cast<UINT64>(Value);
}

// Product * Factor / Divisor with a 128-bit intermediate (the product of two
// 64-bit values may need all of it); a quotient that does not fit 64 bits
// saturates.
UINT64 MulDiv(UINT64 Product, UINT64 Factor, UINT64 Divisor) {
    // Schoolbook multiplication on 32-bit halves: each of the four partial products fits 64 bits,
    // and together they form the 128-bit value high:low.
    const UINT64 a_lo = Product & 0xFFFFFFFFu, a_hi = Product >> 32;
    const UINT64 b_lo = Factor & 0xFFFFFFFFu, b_hi = Factor >> 32;
    const UINT64 lo_lo = a_lo * b_lo;
    const UINT64 hi_lo = a_hi * b_lo;
    const UINT64 lo_hi = a_lo * b_hi;
    const UINT64 hi_hi = a_hi * b_hi;
    // Three terms below 2^32 each, so this sum cannot overflow; its upper half is the carry that
    // goes into high.
    const UINT64 middle = (lo_lo >> 32) + (hi_lo & 0xFFFFFFFFu) + (lo_hi & 0xFFFFFFFFu);
    UINT64 high = hi_hi + (hi_lo >> 32) + (lo_hi >> 32) + (middle >> 32);
    UINT64 low = (middle << 32) | (lo_lo & 0xFFFFFFFFu);
    // With high at or above the divisor the quotient would need more than 64 bits. The test also
    // catches a divisor of 0, which returns all ones as well. Past this point high is below the
    // divisor, which the loop relies on.
    if (high >= Divisor)
        return ~0ull;
    // Long division of high:low by the divisor, one bit at a time.
    UINT64 quotient = 0;
    // high is the running remainder and is below the divisor at the start of each turn; low feeds
    // it one bit per turn from the top. For 10 * 6 / 4, high starts at 0 and low at 60, and the
    // quotient ends at 15.
    for (int bit = 63; bit >= 0; --bit) {
        const bool carry = (high >> 63) != 0;
        high = (high << 1) | (low >> 63);
        low <<= 1;
        // carry is the 65th bit of the shifted remainder. When it is set the remainder exceeds any
        // 64-bit divisor, and the wrapping subtraction still gives the right result. Without it,
        // divisors above 2^63 would lose quotient bits.
        if (carry || high >= Divisor) {
            high -= Divisor;
            quotient |= 1ull << bit;
        }
    }
    return quotient;
}

HUX_STATUS ReadStamp(HUX_ADAPTER_HANDLE Handle, UINT32 Control, UINT32 Low, UINT32 High, UINT64* Stamp) {
    if (!_HuxIsHandleValid(Handle))
        return HUX_ADAPTER_HANDLE_INVALID;
    if (Stamp == nullptr)
        return HUX_INVALID_PARAMETER;
    // Without the valid bit the stamp registers are not read and the caller gets 0. The status,
    // not the 0, is what tells a missing stamp from a real one.
    if ((Read(Handle, Control) & kStampValid) == 0) {
        *Stamp = 0;
        return HUX_NO_TIMESTAMP_FOUND;
    }
    // Low before high: ReleaseLatches frees a stamp by reading its high register, so that read
    // comes last here, once the low half is in hand.
    const UINT32 low = Read(Handle, Low);
    const UINT32 high = Read(Handle, High);
    *Stamp = static_cast<UINT64>(high) << 32 | low;
    return HUX_SUCCESS;
}

// The clearing is done by reading: no register is written and both values are dropped. With no
// valid stamp it reports that and leaves the stamp registers alone.
HUX_STATUS ClearStamp(HUX_ADAPTER_HANDLE Handle, UINT32 Control, UINT32 Low, UINT32 High) {
    if (!_HuxIsHandleValid(Handle))
        return HUX_ADAPTER_HANDLE_INVALID;
    if ((Read(Handle, Control) & kStampValid) == 0)
        return HUX_NO_TIMESTAMP_FOUND;
    (void)Read(Handle, Low);
    (void)Read(Handle, High);
    return HUX_SUCCESS;
}

// Reads every latch register once so that nothing stays latched.
void ReleaseLatches(HUX_ADAPTER_HANDLE Handle) {
    (void)Read(Handle, kRxStampHigh);
    (void)Read(Handle, kTxStampHigh);
}

} // namespace ombrel_timesync

HUX_STATUS _HuxOmbrelTimesyncGetSystemTime(HUX_ADAPTER_HANDLE Handle, UINT64* SystemTime) {
    if (!_HuxIsHandleValid(Handle))
        return HUX_ADAPTER_HANDLE_INVALID;
    if (SystemTime == nullptr)
        return HUX_INVALID_PARAMETER;
    // From type 64 this read captures the time for the two reads after it, so it must come first;
    // its own value is not used.
    if (ombrel_timesync::MacType(Handle) >= 64)
        (void)ombrel_timesync::Read(Handle, ombrel_timesync::kTimeLatch);
    // The halves are two separate reads, low first, then joined: high 1 and low 5 give
    // 0x100000005.
    const UINT32 low = ombrel_timesync::Read(Handle, ombrel_timesync::kSystemTimeLow);
    const UINT32 high = ombrel_timesync::Read(Handle, ombrel_timesync::kSystemTimeHigh);
    *SystemTime = static_cast<UINT64>(high) << 32 | low;
    return HUX_SUCCESS;
}

HUX_STATUS _HuxOmbrelTimesyncSetSystemTime(HUX_ADAPTER_HANDLE Handle, UINT64 SystemTime) {
    if (!_HuxIsHandleValid(Handle))
        return HUX_ADAPTER_HANDLE_INVALID;
    // The value is kept so that the last write restores it exactly. Bit 31 is set only around the
    // two time writes, and the target-time enable in bit 0 survives.
    const UINT32 aux = ombrel_timesync::Read(Handle, ombrel_timesync::kAuxControl);
    (void)ombrel_timesync::Write(Handle, ombrel_timesync::kAuxControl, aux | ombrel_timesync::kAuxWritingTime);
    (void)ombrel_timesync::Write(Handle, ombrel_timesync::kSystemTimeLow, static_cast<UINT32>(SystemTime));
    (void)ombrel_timesync::Write(Handle, ombrel_timesync::kSystemTimeHigh, static_cast<UINT32>(SystemTime >> 32));
    (void)ombrel_timesync::Write(Handle, ombrel_timesync::kAuxControl, aux);
    return HUX_SUCCESS;
}

// The checks, the 0 for a missing stamp and the read order all come from ReadStamp; the receive
// twin below differs only in its registers.
HUX_STATUS _HuxOmbrelTimesyncGetTxPacketTimestamp(HUX_ADAPTER_HANDLE Handle, UINT64* Timestamp) {
    return ombrel_timesync::ReadStamp(Handle, ombrel_timesync::kTxControl, ombrel_timesync::kTxStampLow,
                                      ombrel_timesync::kTxStampHigh, Timestamp);
}

HUX_STATUS _HuxOmbrelTimesyncGetRxPacketTimestamp(HUX_ADAPTER_HANDLE Handle, UINT64* Timestamp) {
    return ombrel_timesync::ReadStamp(Handle, ombrel_timesync::kRxControl, ombrel_timesync::kRxStampLow,
                                      ombrel_timesync::kRxStampHigh, Timestamp);
}

HUX_STATUS _HuxOmbrelTimesyncClearTxPacketTimestamp(HUX_ADAPTER_HANDLE Handle) {
    return ombrel_timesync::ClearStamp(Handle, ombrel_timesync::kTxControl, ombrel_timesync::kTxStampLow,
                                       ombrel_timesync::kTxStampHigh);
}

HUX_STATUS _HuxOmbrelTimesyncClearRxPacketTimestamp(HUX_ADAPTER_HANDLE Handle) {
    return ombrel_timesync::ClearStamp(Handle, ombrel_timesync::kRxControl, ombrel_timesync::kRxStampLow,
                                       ombrel_timesync::kRxStampHigh);
}

// The id is the upper half of the register: 0x12340000 gives 0x1234. The receive valid bit is not
// consulted, so success alone does not say that a stamp is waiting.
HUX_STATUS _HuxOmbrelTimesyncGetRxSequenceId(HUX_ADAPTER_HANDLE Handle, UINT16* SequenceId) {
    if (!_HuxIsHandleValid(Handle))
        return HUX_ADAPTER_HANDLE_INVALID;
    if (SequenceId == nullptr)
        return HUX_INVALID_PARAMETER;
    *SequenceId = static_cast<UINT16>(ombrel_timesync::Read(Handle, ombrel_timesync::kRxSequenceId) >> 16);
    return HUX_SUCCESS;
}

HUX_STATUS _HuxOmbrelTimesyncWriteTimeAdjustment(HUX_ADAPTER_HANDLE Handle, INT64 TimeAdjustment) {
    if (!_HuxIsHandleValid(Handle))
        return HUX_ADAPTER_HANDLE_INVALID;
    const UINT64 magnitude = ombrel_timesync::Magnitude(TimeAdjustment);
    // Bit 31 of the high word belongs to the sign, so the magnitude has to leave it free. An
    // adjustment of -5 is written as low 5 and high 0x80000000.
    UINT32 high = static_cast<UINT32>(magnitude >> 32) & ~ombrel_timesync::kSign;
    if (TimeAdjustment < 0)
        high |= ombrel_timesync::kSign;
    (void)ombrel_timesync::Write(Handle, ombrel_timesync::kAdjustLow, static_cast<UINT32>(magnitude));
    (void)ombrel_timesync::Write(Handle, ombrel_timesync::kAdjustHigh, high);
    return HUX_SUCCESS;
}

HUX_STATUS _HuxJornakTimesyncWriteTimeAdjustment(HUX_ADAPTER_HANDLE Handle, INT64 TimeAdjustment) {
    if (!_HuxIsHandleValid(Handle))
        return HUX_ADAPTER_HANDLE_INVALID;
    const UINT64 magnitude = ombrel_timesync::Magnitude(TimeAdjustment);
    // The limit 999999900 is below 2^30 (1073741824), so the 30-bit mask that follows drops
    // nothing. Anything larger takes the path that reads and rewrites the clock.
    if (magnitude < 0x100000000ull && magnitude <= 999999900u) {
        // Small adjustments go to the register, 30 bits and the sign.
        const UINT32 value = static_cast<UINT32>(magnitude) & 0x3FFFFFFFu;
        // A zero adjustment returns before the register is touched.
        if (value == 0)
            return HUX_SUCCESS;
        (void)ombrel_timesync::Write(Handle, ombrel_timesync::kAdjustLow,
                                     TimeAdjustment < 0 ? value | ombrel_timesync::kSign : value);
        return HUX_SUCCESS;
    }
    // The addition is unsigned and wraps, which makes a negative adjustment a subtraction:
    // 5000000000 with -2000000000 sets 3000000000.
    UINT64 now = 0;
    (void)HuxTimesyncGetSystemTime(Handle, &now);
    return _HuxOmbrelTimesyncSetSystemTime(Handle, now + static_cast<UINT64>(TimeAdjustment));
}

HUX_STATUS _HuxOmbrelTimesyncAdjustForClockRateError(HUX_ADAPTER_HANDLE Handle, UINT64 TimeLapsed, INT64 Adjustment) {
    if (!_HuxIsHandleValid(Handle))
        return HUX_ADAPTER_HANDLE_INVALID;
    // No time elapsed means no rate to derive, and the increment stays as it is. The variant for
    // type 64 and up reports the same input as an invalid parameter.
    if (TimeLapsed == 0)
        return HUX_SUCCESS;
    // The period bits are masked off so that the arithmetic works on the 24-bit value alone; each
    // path below puts the period back.
    const UINT32 increment =
        ombrel_timesync::Read(Handle, ombrel_timesync::kIncrement) & ombrel_timesync::kIncrementValue;
    // The change of the increment over the interval; its product with the
    // adjustment can need 128 bits, and only the quotient is saturated, so
    // a long interval still gives the right change.
    const UINT64 delta = ombrel_timesync::MulDiv(increment, ombrel_timesync::Magnitude(Adjustment), TimeLapsed);
    // With an increment of 0x100000, an adjustment of 1000 and a lapse of 1000000, delta is 1048
    // (0x418). The register then gets 0x01100418, or 0x010FFBE8 for an adjustment of -1000.
    UINT32 value = 0;
    // The clamp compares delta with the room left below 2^24 instead of adding first, so a
    // saturated delta cannot wrap and no sum spills into the period bits. An adjustment of 0 takes
    // the other branch with a delta of 0 and keeps a nonzero increment value.
    if (Adjustment > 0) {
        // increment + delta: at least 1 when delta is, and clamped to 24 bits.
        value = delta >= ombrel_timesync::kIncrementValue + 1u - increment ? 0x01FFFFFFu
                                                                           : (increment + static_cast<UINT32>(delta));
        // Only an old increment of 0 leads here, since delta is then 0 too; writing 1 keeps the
        // clock from being given a zero increment. The clamped value already carries its period
        // bit and skips both tests.
        if (value == 0)
            value = 0x01000001u;
        else if (value < ombrel_timesync::kIncrementPeriodOne)
            value |= ombrel_timesync::kIncrementPeriodOne;
    } else {
        // increment - delta: nothing left gives the smallest increment.
        value = delta >= increment ? 0x01000001u
                                   : (increment - static_cast<UINT32>(delta)) | ombrel_timesync::kIncrementPeriodOne;
    }
    (void)ombrel_timesync::Write(Handle, ombrel_timesync::kIncrement, value);
    return HUX_SUCCESS;
}

HUX_STATUS _HuxIDravenicTimesyncAdjustForClockRateError(HUX_ADAPTER_HANDLE Handle, UINT64 TimeLapsed,
                                                        INT64 Adjustment) {
    if (!_HuxIsHandleValid(Handle))
        return HUX_ADAPTER_HANDLE_INVALID;
    if (TimeLapsed == 0)
        return HUX_INVALID_PARAMETER;
    const UINT32 reg = ombrel_timesync::Read(Handle, ombrel_timesync::kIncrement);
    // Turns sign and magnitude into a signed number, so 0x80000005 becomes -5 and can be added to.
    const INT64 current = (reg & ombrel_timesync::kSign) ? -static_cast<INT64>(reg & ~ombrel_timesync::kSign)
                                                         : static_cast<INT64>(reg & ~ombrel_timesync::kSign);
    // The adjustment's low 32 bits, times 8, in the upper half of the
    // dividend.
    const UINT32 scaled = static_cast<UINT32>(static_cast<UINT64>(Adjustment) * 8u);
    // An adjustment of 1 over a lapse of 1000000000 gives 8 * 2^32 / 1000000000, which truncates
    // to 34, and -1 gives -34. Sign and size survive the 32-bit cut for adjustments from -2^28 to
    // 2^28 - 1.
    const INT64 dividend = static_cast<INT64>(static_cast<UINT64>(scaled) << 32);
    const INT64 divisor = static_cast<INT64>(TimeLapsed);
    // A divisor of -1 (a lapse of 2^64 - 1) is a negation, which must not
    // trap on the most negative dividend.
    const INT64 quotient = divisor == -1 ? static_cast<INT64>(0u - static_cast<UINT64>(dividend)) : dividend / divisor;
    const INT32 value = static_cast<INT32>(static_cast<UINT32>(current + static_cast<INT32>(quotient)));
    // Back to sign and magnitude. The negation runs in 64 bits because the most negative 32-bit
    // value has no positive 32-bit counterpart.
    const UINT32 written = value < 0 ? (static_cast<UINT32>(-static_cast<INT64>(value)) | ombrel_timesync::kSign)
                                     : static_cast<UINT32>(value) & ~ombrel_timesync::kSign;
    return ombrel_timesync::Write(Handle, ombrel_timesync::kIncrement, written);
}

HUX_STATUS _HuxOmbrelTimesyncSetupSystemTimer(HUX_ADAPTER_HANDLE Handle, HUX_TIMESYNC_PERIOD Resolution) {
    if (!_HuxIsHandleValid(Handle))
        return HUX_ADAPTER_HANDLE_INVALID;
    // The 16 ns tick is the reference the requested resolution is measured against; the conversion
    // comes first because the test below compares bare values without their units.
    HUX_TIMESYNC_PERIOD tick = {16, HUX_TIMESYNC_NANOSECONDS};
    (void)_HuxTimesyncConvertPeriod(&Resolution, &tick);
    // The zero test guards the division. At 16 ns against a requested 4 ns the increment is 4 and
    // 0x01000004 is written; a request equal to the tick gives 1.
    if (Resolution.Value != 0 && Resolution.Value <= tick.Value) {
        (void)ombrel_timesync::Write(Handle, ombrel_timesync::kIncrement,
                                     static_cast<UINT32>(tick.Value / Resolution.Value) |
                                         ombrel_timesync::kIncrementPeriodOne);
        return HUX_SUCCESS;
    }
    // A resolution coarser than the tick, or zero, cannot be set as a whole increment of at least
    // 1. The tick is recorded as the resolution in its place, so TimesyncInfo matches the
    // increment of 1 written next.
    Handle->TimesyncInfo.SystemTimerResolution = tick;
    (void)ombrel_timesync::Write(Handle, ombrel_timesync::kIncrement, 0x01000001u);
    return HUX_SUCCESS;
}

HUX_STATUS _HuxIDravenicTimesyncSetupSystemTimer(HUX_ADAPTER_HANDLE Handle, HUX_TIMESYNC_PERIOD Resolution) {
    if (!_HuxIsHandleValid(Handle))
        return HUX_ADAPTER_HANDLE_INVALID;
    HUX_TIMESYNC_PERIOD native = {1, HUX_TIMESYNC_NANOSECONDS};
    (void)_HuxTimesyncConvertPeriod(&Resolution, &native);
    // The clock rate is not selectable here, so a different request is replaced in TimesyncInfo by
    // 1 ns. The 0 written afterwards is a rate correction of zero, not an increment of zero.
    if (Resolution.Value != native.Value || Resolution.Unit != native.Unit)
        Handle->TimesyncInfo.SystemTimerResolution = native;
    (void)ombrel_timesync::Write(Handle, ombrel_timesync::kIncrement, 0);
    return HUX_SUCCESS;
}

// Both directions reset the target to 0 and clear bit 31 of the auxiliary control; Enable only
// picks the pin setting. The target's own enable bit is not changed here:
// _HuxOmbrelUpdateTargetTimeClock sets it.
HUX_STATUS _HuxOmbrelTimesyncSetupTargetTimeClock(HUX_ADAPTER_HANDLE Handle, BOOLEAN Enable) {
    if (!_HuxIsHandleValid(Handle))
        return HUX_ADAPTER_HANDLE_INVALID;
    (void)ombrel_timesync::Write(Handle, ombrel_timesync::kSdpControl, Enable ? 0x100u : 0u);
    (void)ombrel_timesync::Write(Handle, ombrel_timesync::kTargetLow, 0);
    (void)ombrel_timesync::Write(Handle, ombrel_timesync::kTargetHigh, 0);
    (void)ombrel_timesync::Write(Handle, ombrel_timesync::kAuxControl,
                                 ombrel_timesync::Read(Handle, ombrel_timesync::kAuxControl) &
                                     ~ombrel_timesync::kAuxWritingTime);
    return HUX_SUCCESS;
}

// Arms one toggle at a time, at the next whole multiple of the period, so it has to be called
// again and again to keep the pin clock running.
HUX_STATUS _HuxOmbrelUpdateTargetTimeClock(HUX_ADAPTER_HANDLE Handle) {
    if (!_HuxIsHandleValid(Handle))
        return HUX_ADAPTER_HANDLE_INVALID;
    const UINT64 period = Handle->TimesyncInfo.SdpDelay;
    // The period divides the time below, so 0 must be refused.
    if (period == 0)
        return HUX_INVALID_PARAMETER;
    // Kept for the last write, which adds the enable bit only after both target halves are in
    // place, so a target enabled for the first time is complete.
    const UINT32 aux = ombrel_timesync::Read(Handle, ombrel_timesync::kAuxControl);
    UINT64 now = 0;
    (void)HuxTimesyncGetSystemTime(Handle, &now);
    if (aux & ombrel_timesync::kTarget0Enable) {
        const UINT32 low = ombrel_timesync::Read(Handle, ombrel_timesync::kTargetLow);
        const UINT32 high = ombrel_timesync::Read(Handle, ombrel_timesync::kTargetHigh);
        const UINT64 target = static_cast<UINT64>(high) << 32 | low;
        HuxMaskedDebugPrint(ombrel_timesync::kDebug, "SystemTime   %08X'%08X\n", static_cast<UINT32>(now >> 32),
                            static_cast<UINT32>(now));
        HuxMaskedDebugPrint(ombrel_timesync::kDebug, "TargetTime   %08X'%08X\n", high, low);
        // A target at most one period ahead is still pending and is left alone. Testing target >=
        // now first keeps the unsigned difference from wrapping; a target that has passed or lies
        // too far ahead is set anew.
        if (target >= now && target - now <= period)
            return HUX_SUCCESS;
    }
    HuxMaskedDebugPrint(ombrel_timesync::kDebug, "Reset\n");
    // The result is strictly later than now: with a period of 1000, both 2000 and 2500 give 3000.
    const UINT64 next = (now / period + 1) * period;
    const UINT32 ctrl = ombrel_timesync::Read(Handle, ombrel_timesync::kCtrl);
    // The parity of the period count fixes the level after the toggle: even high, odd low. For
    // 3000 / 1000 = 3 the pin must end low, so the target is armed only if the pin is high now. If
    // it is already low, nothing is written and a later call tries again with a new time.
    const bool even = ((next / period) & 1u) == 0;
    const bool level = (ctrl & ombrel_timesync::kCtrlSdp0Level) != 0;
    // The pin toggles at each target: the next one must leave it at the
    // level its parity gives.
    if (even == level)
        return HUX_SUCCESS;
    (void)ombrel_timesync::Write(Handle, ombrel_timesync::kTargetLow, static_cast<UINT32>(next));
    (void)ombrel_timesync::Write(Handle, ombrel_timesync::kTargetHigh, static_cast<UINT32>(next >> 32));
    (void)ombrel_timesync::Write(Handle, ombrel_timesync::kAuxControl, aux | ombrel_timesync::kTarget0Enable);
    return HUX_SUCCESS;
}

HUX_STATUS _HuxOmbrelSetupTimesyncOffload(HUX_ADAPTER_HANDLE Handle, BOOLEAN UseDefaults, BOOLEAN Enable) {
    if (!_HuxIsHandleValid(Handle))
        return HUX_ADAPTER_HANDLE_INVALID;
    const UINT32 mac_type = ombrel_timesync::MacType(Handle);
    if (!ombrel_timesync::HasTimeSync(mac_type))
        return HUX_FEATURE_NOT_SUPPORTED;
    // Runs before TimesyncInfo is read further down, and also when time stamping is being turned
    // off.
    if (UseDefaults)
        (void)_HuxOmbrelSetupTimesyncDefaults(Handle);
    // Turning off clears just the enable bit and keeps the rest of each control register, while
    // turning on writes the whole register.
    if (!Enable) {
        (void)ombrel_timesync::Write(Handle, ombrel_timesync::kTxControl,
                                     ombrel_timesync::Read(Handle, ombrel_timesync::kTxControl) &
                                         ~ombrel_timesync::kStampEnable);
        (void)ombrel_timesync::Write(Handle, ombrel_timesync::kRxControl,
                                     ombrel_timesync::Read(Handle, ombrel_timesync::kRxControl) &
                                         ~ombrel_timesync::kStampEnable);
        // The latches are freed after both enables are cleared, so that no new stamp is taken
        // behind the reads.
        ombrel_timesync::ReleaseLatches(Handle);
        return HUX_SUCCESS;
    }
    (void)ombrel_timesync::Write(Handle, ombrel_timesync::kTxControl, ombrel_timesync::kStampEnable);
    (void)ombrel_timesync::Write(Handle, ombrel_timesync::kRxControl, ombrel_timesync::kStampEnable);
    HUX_TIMESYNC_INFO& info = Handle->TimesyncInfo;
    // From type 64 the timer takes a rate correction and below it an increment, hence two setup
    // routines. Type 62 is the only one below 64 that also gets the target-time clock.
    if (mac_type >= 64) {
        (void)_HuxIDravenicTimesyncSetupSystemTimer(Handle, info.SystemTimerResolution);
        (void)_HuxOmbrelTimesyncSetupTargetTimeClock(Handle, info.EnableSdpClock);
    } else {
        (void)_HuxOmbrelTimesyncSetupSystemTimer(Handle, info.SystemTimerResolution);
        if (mac_type == 62)
            (void)_HuxOmbrelTimesyncSetupTargetTimeClock(Handle, info.EnableSdpClock);
    }
    const bool master = info.Mode == HUX_TIMESYNC_MASTER;
    // Types 62 and 64 up select PTP frames by an EtherType filter and take the master role as a
    // separate flag. Types 31 and 52 take both in one message-control value.
    if (mac_type == 62 || mac_type >= 64) {
        (void)ombrel_timesync::Write(Handle, ombrel_timesync::kEtherTypeFilter0, ombrel_timesync::kPtpEtherTypeFilter);
        (void)ombrel_timesync::Write(Handle, ombrel_timesync::kMasterFlag, master ? 0x100u : 0u);
    } else {
        const UINT32 messages = master ? ombrel_timesync::kPtpMasterMessages : ombrel_timesync::kPtpSlaveMessages;
        (void)ombrel_timesync::Write(Handle, ombrel_timesync::kPtpMessageControl, messages);
        if (mac_type == 31)
            (void)ombrel_timesync::Write(Handle, ombrel_timesync::kPtpMessageControl, messages);
    }
    (void)ombrel_timesync::Read(Handle, ombrel_timesync::kRxStampHigh);
    (void)ombrel_timesync::Read(Handle, ombrel_timesync::kTxStampHigh);
    (void)ombrel_timesync::Read(Handle, ombrel_timesync::kRxSequenceId);
    (void)ombrel_timesync::Read(Handle, ombrel_timesync::kTxControl);
    (void)ombrel_timesync::Read(Handle, ombrel_timesync::kRxControl);
    (void)ombrel_timesync::Read(Handle, ombrel_timesync::kRxControl);
    // The values read just above are dropped on purpose: reading the two high halves frees a stamp
    // latched before this setup, as in ReleaseLatches.
    return HUX_SUCCESS;
}

HUX_STATUS _HuxOmbrelCheckValidTimeStamp(HUX_ADAPTER_HANDLE Handle) {
    if (!_HuxIsHandleValid(Handle))
        return HUX_ADAPTER_HANDLE_INVALID;
    const UINT32 rx_control = ombrel_timesync::Read(Handle, ombrel_timesync::kRxControl);
    if ((rx_control & ombrel_timesync::kStampValid) == 0) {
        HuxMaskedDebugPrint(ombrel_timesync::kDebug, "Valid Bit not set for Rx 0x%X\n", rx_control);
        // The counter stands for an unbroken run of missing transmit stamps, so a check that fails
        // for another reason starts the run again.
        ombrel_timesync::NoTimeStampCounter = 0;
        return HUX_TIMESYNC_CHECK_FAILED;
    }
    HuxMaskedDebugPrint(ombrel_timesync::kDebug, "TSYNCRXCTL set to Rx 0x%X\n", rx_control);
    bool tolerant = false;
    const UINT32 tx_control = ombrel_timesync::Read(Handle, ombrel_timesync::kTxControl);
    if ((tx_control & ombrel_timesync::kStampValid) == 0) {
        HuxMaskedDebugPrint(ombrel_timesync::kDebug, "Valid Bit not set for Tx %d\n", tx_control);
        // A missing transmit stamp is excused only for type 62 on internal SerDes media. The miss
        // is counted, and the receive stamp must still pass.
        if (ombrel_timesync::MacType(Handle) == 62 &&
            _HuxOmbrelHw(Handle)->phy.media_type == tarsk_media_type_internal_serdes) {
            ++ombrel_timesync::NoTimeStampCounter;
            tolerant = true;
        } else {
            ombrel_timesync::NoTimeStampCounter = 0;
            return HUX_TIMESYNC_CHECK_FAILED;
        }
    }
    HUX_STATUS result = HUX_SUCCESS;
    const UINT32 rx_high = ombrel_timesync::Read(Handle, ombrel_timesync::kRxStampHigh);
    const UINT32 rx_low = ombrel_timesync::Read(Handle, ombrel_timesync::kRxStampLow);
    // Only both halves being 0 counts as no stamp. This failure stands even when a missing
    // transmit stamp is excused.
    if (rx_high == 0 && rx_low == 0) {
        HuxMaskedDebugPrint(ombrel_timesync::kDebug, "Timestamp is 0 for Rx %d %d\n", rx_high, rx_low);
        result = HUX_TIMESYNC_CHECK_FAILED;
    } else {
        const UINT32 tx_high = ombrel_timesync::Read(Handle, ombrel_timesync::kTxStampHigh);
        const UINT32 tx_low = ombrel_timesync::Read(Handle, ombrel_timesync::kTxStampLow);
        if (tx_high == 0 && tx_low == 0) {
            HuxMaskedDebugPrint(ombrel_timesync::kDebug, "Timestamp is 0 for Tx %d %d\n", tx_high, tx_low);
            if (!tolerant) {
                ombrel_timesync::NoTimeStampCounter = 0;
                return HUX_TIMESYNC_CHECK_FAILED;
            }
        }
    }
    // The current miss is already counted, so misses 1 to 99 return the result of the receive
    // check and the 100th fails. The counter is not reset here, so further misses keep failing
    // until another outcome clears it.
    if (tolerant)
        return ombrel_timesync::NoTimeStampCounter >= ombrel_timesync::kMissingStampLimit ? HUX_TIMESYNC_CHECK_FAILED
                                                                                          : result;
    // Reached only when the transmit valid bit was set, which ends any run of misses, even if the
    // receive stamp was 0 and the result is a failure.
    ombrel_timesync::NoTimeStampCounter = 0;
    return result;
}
