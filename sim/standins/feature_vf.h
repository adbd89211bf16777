// The feature stand-in's virtual functions: the physical function offers a
// number of VFs, enables and disables them (every call is kept), reports the
// enabled ones' locations (functions 1 to n of the stand-in device), and its
// internal switch hands a frame sent by any function to the function whose
// address it carries. The family's slot 12 (the mailbox test between the
// physical function and a VF) exchanges one message through the stand-in's
// mailbox. The family slot it fills: 12, and 65 (the SR-IOV test).
#pragma once

#include <vector>

#include "feature_adapter.h"

namespace sim::feature {

struct VfFaults {
    HUX_STATUS enable_status = 0; // what enabling answers
    bool switch_drops = false;    // the internal switch loses VF-to-VF frames
    bool mailbox_fails = false;   // the VF never answers the mailbox message
};

class VfFeature : public Feature {
  public:
    explicit VfFeature(UINT32 offered = 2) : offered(offered) {}

    void fill_operations(HUX_ADAPTER_STRUCTURE& adapter) override;
    void fill_family(BREV_ADAPTER_NODE& node) override;
    void on_transmit(FeaturePort& port, std::vector<TxFrame>& frames) override;

    UINT32 offered;
    VfFaults faults;
    UINT32 enabled = 0;
    std::vector<std::pair<UINT32, bool>> enable_calls; // count, enable
    UINT32 mailbox_messages = 0;
    UINT64 switched = 0;
};

} // namespace sim::feature
