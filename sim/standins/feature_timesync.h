// The feature stand-in's IEEE 1588 clock: the system-time block run one
// nanosecond a nanosecond on the port's clock, which is the virtual clock
// plus the port's clock offset and every adjustment written (the stand-in
// answers through calls, so the block sits in a table of its own),
// PTP frames (EtherType 0x88F7) stamped on transmit with the sender's time
// and on receive with the receiver's time plus the port's path delay, the
// receive sequence id from the PTP header, and the valid-stamp check. Two
// stand-ins on a cable with a path delay and a clock offset between them
// make a master and a slave. The family slots it fills: 35, 36 and 66, and
// slot 81 (the link is taken as it is, without the framework's settling
// wait, so a master and a slave can take turns on one thread).
#pragma once

#include <vector>

#include "feature_adapter.h"
#include "models/parts/system_time_block.h"

namespace sim::feature {

struct TimesyncFaults {
    bool no_tx_stamp = false;    // transmit stamps never latch
    bool no_rx_stamp = false;    // receive stamps never latch
    bool stamps_invalid = false; // the valid-stamp check always fails
    bool no_sequence_id = false; // the receive sequence id answers "Not Implemented"
};

class TimesyncFeature : public Feature {
  public:
    void fill_operations(HUX_ADAPTER_STRUCTURE& adapter) override;
    void fill_family(BREV_ADAPTER_NODE& node) override;
    void on_transmit(FeaturePort& port, std::vector<TxFrame>& frames) override;
    void on_receive(FeaturePort& port, RxFrame& frame) override;

    TimesyncFeature();

    // The port's clock now.
    INT64 now(const FeaturePort& port);
    sim::SystemTimeBlock& time() { return time_; }

    INT64 clock_offset_ns = 0; // this port's clock against true time
    INT64 path_delay_ns = 0;   // added to receive stamps
    TimesyncFaults faults;

    // ---- state --------------------------------------------------------------------------------
    std::vector<INT64> adjustments;
    std::vector<INT64> rate_offsets;
    UINT64 stamped_tx = 0;
    UINT64 stamped_rx = 0;

  private:
    // The block's registers: the two stamps with their controls and the
    // receive sequence. A stamp follows every PTP frame (none is held).
    static constexpr UINT32 kTxControl = 0x00, kTxLow = 0x04, kTxHigh = 0x08;
    static constexpr UINT32 kRxControl = 0x0C, kRxLow = 0x10, kRxHigh = 0x14, kRxSequence = 0x18;
    sim::ModelRegisterFile regs_{std::span<const sim::RegisterSpec>{}};
    sim::SystemTimeBlock::Faults time_faults_;
    sim::SystemTimeBlock::Counters time_counters_;
    sim::SystemTimeBlock time_{
        {.tx = {kTxControl, kTxLow, kTxHigh}, .rx = {kRxControl, kRxLow, kRxHigh}, .rx_sequence = kRxSequence},
        {.rate = sim::SystemTimeBlock::Rate::Nanosecond, .stamps_held = false},
        time_faults_,
        time_counters_};
};

} // namespace sim::feature
