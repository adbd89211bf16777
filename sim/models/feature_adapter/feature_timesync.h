// The feature stand-in's IEEE 1588 clock: system time from the virtual clock
// (nanoseconds) plus the port's clock offset and every adjustment written,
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

    // The port's clock now.
    INT64 now(const FeaturePort& port) const;

    INT64 clock_offset_ns = 0; // this port's clock against true time
    INT64 path_delay_ns = 0;   // added to receive stamps
    TimesyncFaults faults;

    // ---- state --------------------------------------------------------------------------------
    UINT64 tx_stamp = 0;
    bool tx_latched = false;
    UINT64 rx_stamp = 0;
    bool rx_latched = false;
    UINT16 rx_sequence = 0;
    std::vector<INT64> adjustments;
    std::vector<INT64> rate_offsets;
    UINT64 stamped_tx = 0;
    UINT64 stamped_rx = 0;
};

} // namespace sim::feature
