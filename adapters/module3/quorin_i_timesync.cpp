// Precision time of the 10-gigabit family from the second generation on:
// the free-running system timer (its increment, reading, setting and
// adjusting), the latched transmit and receive stamps of PTP event
// packets, and the switch that turns stamping on and off.
#include "quorin_i.h"

using namespace hux_quorin;

namespace quorin_i_timesync {

// Selects this module's messages in HuxMaskedDebugPrint; the stamp check is what prints under it.
constexpr UINT32 kTimesyncMask = 0x100000;

// The receive registers are not laid out like the transmit ones: the low half of the stamp sits at
// 0x051E8, above its high half at 0x051A4. No offset here can be derived from its neighbour.
constexpr UINT32 kRxControl = 0x05188;
constexpr UINT32 kRxStampLow = 0x051E8;
constexpr UINT32 kRxStampHigh = 0x051A4;
constexpr UINT32 kRxAttributes = 0x051A8;
constexpr UINT32 kTxControl = 0x08C00;
constexpr UINT32 kTxStampLow = 0x08C04;
constexpr UINT32 kTxStampHigh = 0x08C08;
constexpr UINT32 kSystemTimeLow = 0x08C0C;
constexpr UINT32 kSystemTimeHigh = 0x08C10;
constexpr UINT32 kIncrement = 0x08C14;
constexpr UINT32 kAdjustLow = 0x08C18;
constexpr UINT32 kAdjustHigh = 0x08C1C;
constexpr UINT32 kAuxControl = 0x08C20;
constexpr UINT32 kPtpEthertypeFilter = 0x05128;
constexpr UINT32 kPtpMessageSelect = 0x05120;

// Bit 0 and bit 4 have the same meaning in kRxControl and kTxControl, which is why ReadStamp can
// serve both directions with one test.
constexpr UINT32 kStampValid = 0x1;
constexpr UINT32 kStampEnable = 0x10;
constexpr UINT32 kIncrementPeriodCount = 0x01000000; // 1 in bits 24-31
// The increment proper is the low 24 bits of kIncrement. The mask strips the period count on
// reading and is also the largest increment the rate correction may write, 16,777,215.
constexpr UINT32 kIncrementMask = 0xFFFFFF;
// While this bit is set in kAuxControl the timer stands still. Setting the time relies on it, and
// so does the switch on MACs after kMacPendrow.
constexpr UINT32 kAuxTimerHold = 0x80000000;
// The low 16 bits, 0x88F7, are the EtherType of PTP carried directly over Ethernet.
constexpr UINT32 kPtpFilter = 0xC00088F7;
constexpr UINT32 kPtpMaster = 0x100;
// 2^27 - 1, or 134,217,727: on MACs after kMacPendrow a larger step goes through reading and
// setting the time.
constexpr UINT64 kDirectAdjustLimit = 0x7FFFFFF;

// The register's value is returned directly and the access status is dropped, so callers can mask
// and shift the result in one expression.
UINT32 Read(HUX_ADAPTER_HANDLE Handle, UINT32 Offset) {
    // Starts at 0 so that a read which stores nothing still returns a defined value; ReadStamp
    // then sees no valid bit.
    UINT32 value = 0;
    (void)HuxReadMacRegister32(Handle, Offset, &value);
    return value;
}

// Passes the status on; the rate correction returns it to its own caller.
HUX_STATUS Write(HUX_ADAPTER_HANDLE Handle, UINT32 Offset, UINT32 Value) {
    return HuxWriteMacRegister32(Handle, Offset, Value);
}

// A latched stamp; reading it frees the latch for the next packet.
HUX_STATUS ReadStamp(HUX_ADAPTER_HANDLE Handle, UINT32 Control, UINT32 Low, UINT32 High, UINT64* Stamp) {
    // The valid bit is tested before the stamp registers are touched. Without a stamp the caller's
    // variable becomes 0, so an old value cannot pass for a new one.
    if ((Read(Handle, Control) & kStampValid) == 0) {
        if (Stamp != nullptr)
            *Stamp = 0;
        return kNoTimestamp;
    }
    // Low half first: the switch below releases stale stamps by reading the high halves alone, so
    // the high read has to come last or the next packet could replace the low half in between.
    const UINT64 low = Read(Handle, Low);
    const UINT64 high = Read(Handle, High);
    // A null Stamp is how the two clear routines call this: both halves have been read by now,
    // which frees the latch, and the value is dropped.
    if (Stamp != nullptr)
        *Stamp = high << 32 | low;
    return HUX_SUCCESS;
}

// |Value| of a signed 64-bit number, |INT64_MIN| included.
UINT64 Magnitude(INT64 Value) { return Value < 0 ? 0 - static_cast<UINT64>(Value) : static_cast<UINT64>(Value); }

// (A × B) / D without overflow, saturated to 2^40 (far beyond any
// increment the timer takes).
UINT64 MulDivSaturated(UINT64 A, UINT64 B, UINT64 D) {
    // 2^40 is far above the 24-bit increment, so a saturated share pushes the result past either
    // clamp, yet small enough that adding it to an increment cannot overflow an INT64.
    constexpr UINT64 kLimit = 1ull << 40;
    // The 128-bit product as two 64-bit halves.
    const UINT64 a_lo = A & 0xFFFFFFFFu, a_hi = A >> 32;
    const UINT64 b_lo = B & 0xFFFFFFFFu, b_hi = B >> 32;
    // Each partial product multiplies two 32-bit halves and so fits 64 bits: the largest is (2^32
    // - 1)^2.
    const UINT64 lo_lo = a_lo * b_lo;
    const UINT64 hi_lo = a_hi * b_lo;
    const UINT64 lo_hi = a_lo * b_hi;
    const UINT64 hi_hi = a_hi * b_hi;
    // Collects what lands in bits 32-63. Three 32-bit terms can exceed 32 bits, so the sum is kept
    // in 64 bits and its upper part carries into the high half. For A = B = 2^32 only hi_hi is 1,
    // giving high 1 and low 0, which is 2^64.
    const UINT64 middle = (lo_lo >> 32) + (hi_lo & 0xFFFFFFFFu) + (lo_hi & 0xFFFFFFFFu);
    UINT64 high = hi_hi + (hi_lo >> 32) + (lo_hi >> 32) + (middle >> 32);
    UINT64 low = (middle << 32) | (lo_lo & 0xFFFFFFFFu);
    // Long division by D, bit by bit; a quotient past the limit stops it.
    UINT64 remainder = 0;
    UINT64 quotient = 0;
    // One dividend bit per turn, highest first. After each turn the remainder is below D, which
    // holds only for a nonzero D; the caller rejects a zero time before it gets here.
    for (int bit = 127; bit >= 0; --bit) {
        // The shift below pushes out the top bit. If it was set, the true remainder is at least
        // 2^64 and so larger than D; the unsigned subtraction then wraps to the right value.
        const bool carry = (remainder >> 63) != 0;
        remainder = remainder << 1 | (bit >= 64 ? (high >> (bit - 64)) & 1 : (low >> bit) & 1);
        const bool fits = carry || remainder >= D;
        if (fits)
            remainder -= D;
        // Bits 127-64 of the quotient are not stored. They must all be zero, and only the
        // remainder is carried on to the lower half.
        if (bit >= 64) {
            if (fits)
                return kLimit; // the quotient needs more than 64 bits
            continue;
        }
        quotient = quotient << 1 | (fits ? 1u : 0u);
        // Later turns can only double the quotient or add to it, so once it reaches the limit the
        // answer is settled.
        if (quotient >= kLimit)
            return kLimit;
    }
    // The fraction is cut off, not rounded: 1000 × 3 / 2000 yields 1.
    return quotient;
}

} // namespace quorin_i_timesync

// ---- reading stamps and the time -----------------------------------------------------------

HUX_STATUS _HuxQuorinTimesyncGetSystemTime(HUX_ADAPTER_HANDLE Handle, UINT64* SystemTime) {
    // The two 32-bit halves are joined into one 64-bit count of timer units: high 2 and low 5 give
    // 0x200000005. SystemTime must point to storage, as it is written without a test.
    const UINT64 low = quorin_i_timesync::Read(Handle, quorin_i_timesync::kSystemTimeLow);
    const UINT64 high = quorin_i_timesync::Read(Handle, quorin_i_timesync::kSystemTimeHigh);
    *SystemTime = high << 32 | low;
    return HUX_SUCCESS;
}

// Answers kNoTimestamp and a time of 0 when no transmit stamp is latched. A successful call
// consumes the stamp, so the caller has to keep the value.
HUX_STATUS _HuxQuorinTimesyncGetTxPacketTimestamp(HUX_ADAPTER_HANDLE Handle, UINT64* Timestamp) {
    return quorin_i_timesync::ReadStamp(Handle, quorin_i_timesync::kTxControl, quorin_i_timesync::kTxStampLow,
                                        quorin_i_timesync::kTxStampHigh, Timestamp);
}

// The receive counterpart, with the same answers; only the control and stamp registers differ.
HUX_STATUS _HuxQuorinTimesyncGetRxPacketTimestamp(HUX_ADAPTER_HANDLE Handle, UINT64* Timestamp) {
    return quorin_i_timesync::ReadStamp(Handle, quorin_i_timesync::kRxControl, quorin_i_timesync::kRxStampLow,
                                        quorin_i_timesync::kRxStampHigh, Timestamp);
}

// Frees the transmit latch by reading the stamp into nothing. kNoTimestamp here means that there
// was nothing to free.
HUX_STATUS _HuxQuorinTimesyncClearTxPacketTimestamp(HUX_ADAPTER_HANDLE Handle) {
    return quorin_i_timesync::ReadStamp(Handle, quorin_i_timesync::kTxControl, quorin_i_timesync::kTxStampLow,
                                        quorin_i_timesync::kTxStampHigh, nullptr);
}

HUX_STATUS _HuxQuorinTimesyncClearRxPacketTimestamp(HUX_ADAPTER_HANDLE Handle) {
    return quorin_i_timesync::ReadStamp(Handle, quorin_i_timesync::kRxControl, quorin_i_timesync::kRxStampLow,
                                        quorin_i_timesync::kRxStampHigh, nullptr);
}

// The id is the upper half of the attributes register: 0x12340000 gives 0x1234. Whether a stamp is
// latched is not tested here.
HUX_STATUS _HuxQuorinTimesyncGetRxTimestampSequenceId(HUX_ADAPTER_HANDLE Handle, UINT16* SequenceId) {
    *SequenceId = static_cast<UINT16>(quorin_i_timesync::Read(Handle, quorin_i_timesync::kRxAttributes) >> 16);
    return HUX_SUCCESS;
}

// Passes only if both directions hold a valid, nonzero stamp, and stops at the first that does
// not, receive before transmit. It reads the stamp registers themselves, so it is a test of the
// hardware and not a harmless peek before fetching a stamp.
HUX_STATUS _HuxQuorinCheckValidTimeStamp(HUX_ADAPTER_HANDLE Handle) {
    UINT32 value = quorin_i_timesync::Read(Handle, quorin_i_timesync::kRxControl);
    if ((value & quorin_i_timesync::kStampValid) == 0) {
        HuxMaskedDebugPrint(quorin_i_timesync::kTimesyncMask, "Valid Bit not set for Rx: %08X\n", value);
        return kRegisterTestFailed;
    }
    value = quorin_i_timesync::Read(Handle, quorin_i_timesync::kTxControl);
    if ((value & quorin_i_timesync::kStampValid) == 0) {
        HuxMaskedDebugPrint(quorin_i_timesync::kTimesyncMask, "Valid Bit not set for Tx: %08X\n", value);
        return kRegisterTestFailed;
    }
    UINT32 high = quorin_i_timesync::Read(Handle, quorin_i_timesync::kRxStampHigh);
    UINT32 low = quorin_i_timesync::Read(Handle, quorin_i_timesync::kRxStampLow);
    // Only both halves at 0 count as an empty stamp; a high half of 0 is normal while the timer is
    // still below 2^32.
    if (high == 0 && low == 0) {
        HuxMaskedDebugPrint(quorin_i_timesync::kTimesyncMask, "Timestamp is 0 for Rx: %08X'%08X\n", high, low);
        return kRegisterTestFailed;
    }
    high = quorin_i_timesync::Read(Handle, quorin_i_timesync::kTxStampHigh);
    low = quorin_i_timesync::Read(Handle, quorin_i_timesync::kTxStampLow);
    if (high == 0 && low == 0) {
        HuxMaskedDebugPrint(quorin_i_timesync::kTimesyncMask, "Timestamp is 0 for Tx: %08X'%08X\n", high, low);
        return kRegisterTestFailed;
    }
    return HUX_SUCCESS;
}

// ---- the timer -------------------------------------------------------------------------------

HUX_STATUS _HuxQuorinTimesyncSetupSystemTimer(HUX_ADAPTER_HANDLE Handle, HUX_TIMESYNC_PERIOD Resolution) {
    // The clock period is 16 ns. The conversion has to bring both periods to one unit, because
    // only their Value fields are compared and divided below. Resolution is passed by value, so
    // the caller's copy stays as it was.
    HUX_TIMESYNC_PERIOD base = {16, HUX_TIMESYNC_NANOSECONDS};
    (void)_HuxTimesyncConvertPeriod(&Resolution, &base);
    // The increment is the number of resolution units in one clock period. With 1 fs it is
    // 16,000,000, which still fits the 24 bits. The zero test guards the division; a zero
    // resolution takes the other branch, which records the clock period as the resolution in use.
    if (base.Value >= Resolution.Value && Resolution.Value != 0) {
        (void)quorin_i_timesync::Write(Handle, quorin_i_timesync::kIncrement,
                                       static_cast<UINT32>(base.Value / Resolution.Value) |
                                           quorin_i_timesync::kIncrementPeriodCount);
    } else {
        // Coarser than the clock: the timer counts its own periods.
        Handle->TimesyncInfo.SystemTimerResolution = base;
        (void)quorin_i_timesync::Write(Handle, quorin_i_timesync::kIncrement,
                                       1 | quorin_i_timesync::kIncrementPeriodCount);
    }
    return HUX_SUCCESS;
}

HUX_STATUS _HuxQuorinTimesyncSetSystemTime(HUX_ADAPTER_HANDLE Handle, UINT64 SystemTime) {
    // The timer is held while its halves are written, since a carry out of the low half between
    // the two writes would spoil the new time. The saved control word goes back last, so a timer
    // that was already held stays held.
    const UINT32 aux = quorin_i_timesync::Read(Handle, quorin_i_timesync::kAuxControl);
    (void)quorin_i_timesync::Write(Handle, quorin_i_timesync::kAuxControl, aux | quorin_i_timesync::kAuxTimerHold);
    (void)quorin_i_timesync::Write(Handle, quorin_i_timesync::kSystemTimeLow, static_cast<UINT32>(SystemTime));
    (void)quorin_i_timesync::Write(Handle, quorin_i_timesync::kSystemTimeHigh, static_cast<UINT32>(SystemTime >> 32));
    (void)quorin_i_timesync::Write(Handle, quorin_i_timesync::kAuxControl, aux);
    return HUX_SUCCESS;
}

// Three ways to shift the time, chosen by MAC and size. Where the time is read and set again,
// casting a negative adjustment to UINT64 gives its two's complement, so the addition subtracts.
HUX_STATUS _HuxQuorinTimesyncWriteTimeAdjustment(HUX_ADAPTER_HANDLE Handle, INT64 TimeAdjustment) {
    const UINT64 magnitude = quorin_i_timesync::Magnitude(TimeAdjustment);
    // The adjustment registers take sign and magnitude, not two's complement, with the sign in bit
    // 31 of the last word written.
    const UINT32 sign = TimeAdjustment < 0 ? 0x80000000u : 0u;
    if (Handle->HuxMacType <= kMacPendrow) {
        (void)quorin_i_timesync::Write(Handle, quorin_i_timesync::kAdjustLow, static_cast<UINT32>(magnitude));
        (void)quorin_i_timesync::Write(Handle, quorin_i_timesync::kAdjustHigh,
                                       (static_cast<UINT32>(magnitude >> 32) & 0x7FFFFFFFu) | sign);
    } else if (magnitude <= quorin_i_timesync::kDirectAdjustLimit) {
        // Zero needs no write. The 30-bit mask loses nothing, as the magnitude is at most 27 bits
        // here: -1000 is written as 0x800003E8.
        if (magnitude != 0)
            (void)quorin_i_timesync::Write(Handle, quorin_i_timesync::kAdjustLow,
                                           (static_cast<UINT32>(magnitude) & 0x3FFFFFFFu) | sign);
    } else {
        // Beyond what the adjustment register takes: the time is read,
        // moved and set again.
        UINT64 now = 0;
        (void)HuxTimesyncGetSystemTime(Handle, &now);
        (void)_HuxQuorinTimesyncSetSystemTime(Handle, now + static_cast<UINT64>(TimeAdjustment));
    }
    return HUX_SUCCESS;
}

// The increment moves by its share of the error the caller measured over
// the time lapsed; the product and quotient are formed without overflow,
// so that any correction too large for the timer clamps to its limits (1
// and 0xFFFFFF).
HUX_STATUS _HuxQuorinTimesyncAdjustForClockRateError(HUX_ADAPTER_HANDLE Handle, UINT64 TimeLapsed, INT64 Adjustment) {
    // The lapsed time is the divisor of the share below.
    if (TimeLapsed == 0)
        return HUX_INVALID_PARAMETER;
    // The correction starts from the increment now in the register, not from the nominal one, so
    // successive corrections build on each other.
    const UINT64 increment =
        quorin_i_timesync::Read(Handle, quorin_i_timesync::kIncrement) & quorin_i_timesync::kIncrementMask;
    // Adjustment and TimeLapsed must be in the same unit, as only their ratio counts. With an
    // increment of 16,000,000 and -100 over 1,000,000 the share is 1600, and the new increment
    // 15,998,400.
    const UINT64 share =
        quorin_i_timesync::MulDivSaturated(increment, quorin_i_timesync::Magnitude(Adjustment), TimeLapsed);
    // Signed, because a share larger than the increment takes the difference below zero.
    INT64 next = static_cast<INT64>(increment);
    next = Adjustment > 0 ? next + static_cast<INT64>(share) : next - static_cast<INT64>(share);
    // An increment of 0 would stop the timer from advancing.
    if (next <= 0)
        next = 1;
    // A larger value would spill into the period count in bits 24-31.
    if (next > static_cast<INT64>(quorin_i_timesync::kIncrementMask))
        next = quorin_i_timesync::kIncrementMask;
    return quorin_i_timesync::Write(Handle, quorin_i_timesync::kIncrement,
                                    static_cast<UINT32>(next) | quorin_i_timesync::kIncrementPeriodCount);
}

// ---- defaults and the switch ------------------------------------------------------------------

HUX_STATUS _HuxQuorinSetupTimeSyncDefaults(HUX_ADAPTER_HANDLE Handle) {
    // Zeroed first, so fields not set here reach HuxSetTimesyncParams as 0.
    HUX_TIMESYNC_INFO info = {};
    info.Mode = HUX_TIMESYNC_MASTER;
    // The finest unit used here; with the 16 ns clock period it leads to an increment of
    // 16,000,000.
    info.SystemTimerResolution = {1, HUX_TIMESYNC_FEMTOSECONDS};
    info.EnableSdpClock = FALSE;
    return HuxSetTimesyncParams(Handle, &info);
}

// Enabling overwrites both control registers with the enable bit alone, while disabling clears
// just that bit and keeps the others. Disabling also switches stamping off before it reads the
// high halves, so that no new packet refills a latch just freed.
HUX_STATUS _HuxQuorinSetupTimeSyncOffload(HUX_ADAPTER_HANDLE Handle, BOOLEAN UseDefault, BOOLEAN Enable) {
    const HUX_MAC_TYPE mac = Handle->HuxMacType;
    // Older MACs are turned away before any register or setting is touched.
    if (mac <= kMacGesmaro)
        return HUX_FEATURE_NOT_SUPPORTED;
    // The defaults must come first: enabling takes the timer resolution and the master mode from
    // Handle->TimesyncInfo.
    if (UseDefault)
        (void)_HuxQuorinSetupTimeSyncDefaults(Handle);
    if (Enable) {
        (void)quorin_i_timesync::Write(Handle, quorin_i_timesync::kTxControl, quorin_i_timesync::kStampEnable);
        (void)quorin_i_timesync::Write(Handle, quorin_i_timesync::kRxControl, quorin_i_timesync::kStampEnable);
        (void)_HuxQuorinTimesyncSetupSystemTimer(Handle, Handle->TimesyncInfo.SystemTimerResolution);
        // The hold is released only after the increment is written, so the timer starts at its
        // proper rate.
        if (mac > kMacPendrow)
            (void)quorin_i_timesync::Write(Handle, quorin_i_timesync::kAuxControl,
                                           quorin_i_timesync::Read(Handle, quorin_i_timesync::kAuxControl) &
                                               ~quorin_i_timesync::kAuxTimerHold);
        (void)quorin_i_timesync::Write(Handle, quorin_i_timesync::kPtpEthertypeFilter, quorin_i_timesync::kPtpFilter);
        (void)quorin_i_timesync::Write(Handle, quorin_i_timesync::kPtpMessageSelect,
                                       Handle->TimesyncInfo.Mode == HUX_TIMESYNC_MASTER ? quorin_i_timesync::kPtpMaster
                                                                                        : 0u);
        // Stale stamps are released.
        for (UINT32 round = 0; round < 2; ++round) {
            (void)quorin_i_timesync::Read(Handle, quorin_i_timesync::kRxStampHigh);
            (void)quorin_i_timesync::Read(Handle, quorin_i_timesync::kTxStampHigh);
            (void)quorin_i_timesync::Read(Handle, quorin_i_timesync::kTxControl);
            (void)quorin_i_timesync::Read(Handle, quorin_i_timesync::kRxControl);
        }
    } else {
        (void)quorin_i_timesync::Write(Handle, quorin_i_timesync::kTxControl,
                                       quorin_i_timesync::Read(Handle, quorin_i_timesync::kTxControl) &
                                           ~quorin_i_timesync::kStampEnable);
        (void)quorin_i_timesync::Write(Handle, quorin_i_timesync::kRxControl,
                                       quorin_i_timesync::Read(Handle, quorin_i_timesync::kRxControl) &
                                           ~quorin_i_timesync::kStampEnable);
        (void)quorin_i_timesync::Read(Handle, quorin_i_timesync::kRxStampHigh);
        (void)quorin_i_timesync::Read(Handle, quorin_i_timesync::kTxStampHigh);
        // The mirror of enabling: MACs after kMacPendrow stop their timer again, and the other
        // bits of the register are kept.
        if (mac > kMacPendrow)
            (void)quorin_i_timesync::Write(Handle, quorin_i_timesync::kAuxControl,
                                           quorin_i_timesync::Read(Handle, quorin_i_timesync::kAuxControl) |
                                               quorin_i_timesync::kAuxTimerHold);
    }
    return HUX_SUCCESS;
}
