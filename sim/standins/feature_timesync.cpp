// The feature stand-in's IEEE 1588 clock (see feature_timesync.h).
#include "feature_timesync.h"

#include <cstring>

#include "core/device_i.h"
#include "diag/engines/brevsteering.h"

namespace sim::feature {
namespace {

// Answers the library's time-sync calls from a simulated clock and stamps the PTP frames that
// cross a port. fill_operations and fill_family put the free functions into an adapter's tables,
// and the operation slots find their TimesyncFeature again from the handle through T. The frame
// hooks read the clock and latch a stamp; the slots later hand that stamp out or free it. The
// port's own offset and the written adjustments share clock_offset_ns, so an adjustment moves the
// reported time as well as later stamps.
constexpr HUX_STATUS kNoTimestamp = 0xC86A2030u;

// The offset of the PTP header of a frame, or 0 when it is not one.
size_t PtpOffset(const std::vector<UINT8>& f) {
    // Starts behind the two MAC addresses; each 0x8100 tag moves the type field four bytes on. An
    // untagged PTP frame gives 14 and one with a single tag gives 18, so 0 is free to mean "not
    // PTP".
    size_t at = 12;
    while (at + 2 <= f.size() && f[at] == 0x81 && f[at + 1] == 0x00)
        at += 4;
    // Asks for the type field and 34 header bytes behind it, 48 bytes in all when untagged.
    // on_receive relies on this when it reads header bytes 30 and 31 without a check of its own.
    if (at + 2 + 34 > f.size() || f[at] != 0x88 || f[at + 1] != 0xF7)
        return 0;
    return at + 2;
}

FeaturePort& Port(HUX_ADAPTER_HANDLE h) {
    FeaturePort* port = FeatureAdapter::PortOf(h);
    port->touch();
    return *port;
}
TimesyncFeature& T(HUX_ADAPTER_HANDLE h) { return *Port(h).feature<TimesyncFeature>(); }

HUX_STATUS SystemTime(HUX_ADAPTER_HANDLE h, UINT64* time) {
    FeaturePort& port = Port(h);
    *time = static_cast<UINT64>(port.feature<TimesyncFeature>()->now(port));
    return 0;
}
HUX_STATUS TxStamp(HUX_ADAPTER_HANDLE h, UINT64* stamp) {
    sim::SystemTimeBlock& time = T(h).time();
    if (!time.transmit_held())
        return kNoTimestamp;
    *stamp = time.transmit_stamp();
    // A transmit stamp can be read once: freeing it makes the next read answer kNoTimestamp until
    // another frame is stamped. The value has to be copied out before this.
    time.free_transmit();
    return 0;
}
HUX_STATUS RxStamp(HUX_ADAPTER_HANDLE h, UINT64* stamp) {
    sim::SystemTimeBlock& time = T(h).time();
    // Unlike TxStamp, reading leaves the stamp held; ClearRx or ValidStamp frees it.
    if (!time.receive_held())
        return kNoTimestamp;
    *stamp = time.receive_stamp();
    return 0;
}
HUX_STATUS ClearTx(HUX_ADAPTER_HANDLE h) {
    T(h).time().free_transmit();
    return 0;
}
HUX_STATUS ClearRx(HUX_ADAPTER_HANDLE h) {
    T(h).time().free_receive();
    return 0;
}
HUX_STATUS SequenceId(HUX_ADAPTER_HANDLE h, UINT16* sequence) {
    TimesyncFeature& t = T(h);
    if (t.faults.no_sequence_id)
        return HUX_NOT_IMPLEMENTED;
    *sequence = t.time().receive_sequence();
    return 0;
}
HUX_STATUS RateError(HUX_ADAPTER_HANDLE h, UINT64, INT64 offset) {
    T(h).rate_offsets.push_back(offset);
    return 0;
}
HUX_STATUS WriteAdjustment(HUX_ADAPTER_HANDLE h, INT64 adjustment) {
    TimesyncFeature& t = T(h);
    t.adjustments.push_back(adjustment);
    // The adjustment is relative: 500 and then -200 leave the offset 300 higher. Adding as
    // unsigned makes an overflow wrap, where a signed sum would be undefined.
    t.clock_offset_ns = static_cast<INT64>(static_cast<UINT64>(t.clock_offset_ns) + static_cast<UINT64>(adjustment));
    return 0;
}
HUX_STATUS TargetClock(HUX_ADAPTER_HANDLE h) {
    (void)T(h);
    return 0;
}
HUX_STATUS ValidStamp(HUX_ADAPTER_HANDLE h) {
    TimesyncFeature& t = T(h);
    const bool valid = t.stamped_tx != 0 && t.time().receive_held() && !t.faults.stamps_invalid;
    // Freed whatever the verdict, and only after it was computed, so each check needs a newly
    // received stamp. stamped_tx is a running count that is not reset here.
    t.time().free_receive();
    return valid ? 0 : 0xC86A2030u;
}

// Slot 81: the link as it is now, without a settling wait.
HUX_STATUS LinkAsItIs(BREV_ADAPTER_NODE* node, UINT32*, UINT32, UINT8 ignore) {
    if (ignore == TRUE)
        return TRUE;
    return _BrevCheckForValidLinkState(node);
}

} // namespace

TimesyncFeature::TimesyncFeature() {
    regs_.mount(time_, 0);
    // Stamping is always on.
    regs_.set(kTxControl, sim::SystemTimeBlock::kStampEnable);
    regs_.set(kRxControl, sim::SystemTimeBlock::kStampEnable);
}

INT64 TimesyncFeature::now(const FeaturePort& port) {
    // A negative offset works through unsigned wrap-around: 1000 ns with an offset of -200 gives
    // 800.
    return static_cast<INT64>(time_.system_time_at(port.now_ns() + static_cast<UINT64>(clock_offset_ns)));
}

void TimesyncFeature::fill_operations(HUX_ADAPTER_STRUCTURE& adapter) {
    HUX_NDI_FUNCTION_TABLE& t = adapter.NdiFunctions;
    t.HuxFuncTimesyncGetSystemTime = SystemTime;
    t.HuxFuncTimesyncGetTxPacketTimestamp = TxStamp;
    t.HuxFuncTimesyncGetRxPacketTimestamp = RxStamp;
    t.HuxFuncTimesyncClearTxPacketTimestamp = ClearTx;
    t.HuxFuncTimesyncClearRxPacketTimestamp = ClearRx;
    t.HuxFuncTimesyncGetRxSequenceId = SequenceId;
    t.HuxFuncTimesyncAdjustForClockRateError = RateError;
    t.HuxFuncTimesyncWriteTimeAdjustment = WriteAdjustment;
    t.HuxFuncTimesyncUpdateTargetTimeClock = TargetClock;
    t.HuxFuncCheckValidTimeStamp = ValidStamp;
}

void TimesyncFeature::fill_family(BREV_ADAPTER_NODE& node) {
    BREV_DIAG_FUNCTION_TABLE& t = node.DiagFunctions;
    t.BrevFuncTestTimesyncMaster = _BrevGenericTestTimesyncMasterMode;
    t.BrevFuncTestTimesyncSlave = _BrevGenericTestTimesyncSlaveMode;
    t.BrevFuncTestTimeSyncOffload = _BrevGenericTestTimeSyncSupportinHw;
    t.BrevFuncPollForValidLinkState = LinkAsItIs;
}

void TimesyncFeature::on_transmit(FeaturePort& port, std::vector<TxFrame>& frames) {
    for (const TxFrame& frame : frames) {
        // The clock is read for each stamped frame just before the latch, which takes no time
        // argument; the value returned by now is not needed. The frames themselves stay in the
        // list unchanged.
        if (PtpOffset(frame.bytes) == 0 || faults.no_tx_stamp)
            continue;
        (void)now(port);
        (void)time_.latch_transmit();
        ++stamped_tx;
    }
}

void TimesyncFeature::on_receive(FeaturePort& port, RxFrame& frame) {
    const size_t at = PtpOffset(frame.bytes);
    if (at == 0 || faults.no_rx_stamp)
        return;
    // The sequence id as the header carries it.
    UINT16 sequence = 0;
    // Copied without a byte swap, so wire bytes 00 05 read as 0x0500 on a little-endian host.
    std::memcpy(&sequence, &frame.bytes[at + 30], 2);
    (void)now(port);
    (void)time_.latch_receive(sequence, static_cast<UINT64>(path_delay_ns));
    ++stamped_rx;
}

} // namespace sim::feature
