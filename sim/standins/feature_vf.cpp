// The feature stand-in's virtual functions (see feature_vf.h).
#include "feature_vf.h"

#include <cstring>

#include "core/device_i.h"
#include "diag/engines/brevsteering.h"

namespace sim::feature {
namespace {

constexpr HUX_STATUS kIovTestFailed = 0xC86B8031u;

FeaturePort& Port(HUX_ADAPTER_HANDLE h) {
    FeaturePort* port = FeatureAdapter::PortOf(h);
    port->touch();
    return *port;
}
VfFeature& V(HUX_ADAPTER_HANDLE h) { return *Port(h).feature<VfFeature>(); }

UINT32 Offered(HUX_ADAPTER_HANDLE h) { return V(h).offered; }

HUX_STATUS Enable(HUX_ADAPTER_HANDLE h, UINT32 count, BOOLEAN enable) {
    VfFeature& v = V(h);
    v.enable_calls.emplace_back(count, enable == TRUE);
    if (enable == TRUE && v.faults.enable_status != 0)
        return v.faults.enable_status;
    if (enable == TRUE && count > v.offered)
        return HUX_INVALID_PARAMETER;
    v.enabled = enable == TRUE ? count : 0;
    // A VF has no wire of its own: its link follows the physical function's
    // loopback while the VFs are enabled.
    FeaturePort& pf = Port(h);
    FeatureAdapter& machine = pf.adapter();
    for (UINT32 n = 1; n <= count && n < machine.functions(); ++n)
        machine.port(n).loopback = enable == TRUE ? pf.loopback : HUX_LOOPBACK_MODE_NONE;
    return 0;
}

HUX_STATUS Scan(HUX_ADAPTER_HANDLE h, HUX_DEVICE_LOCATION* locations, UINT32* count) {
    VfFeature& v = V(h);
    const UINT32 room = *count;
    *count = v.enabled;
    for (UINT32 n = 0; locations != nullptr && n < v.enabled && n < room; ++n)
        locations[n] = FeatureAdapter::Location(n + 1);
    return 0;
}

// Slot 12: one message from the physical function to the VF and its echo.
HUX_STATUS Mailbox(BREV_ADAPTER_NODE* node, BREV_ADAPTER_NODE* vf, UINT32) {
    if (node == nullptr || vf == nullptr)
        return HUX_INVALID_PARAMETER;
    VfFeature& v = V(node->AdapterHandle);
    ++v.mailbox_messages;
    return v.faults.mailbox_fails ? kIovTestFailed : 0;
}

} // namespace

void VfFeature::fill_operations(HUX_ADAPTER_STRUCTURE& adapter) {
    HUX_NDI_FUNCTION_TABLE& t = adapter.NdiFunctions;
    t.HuxFuncGetNumOfSupportedVfs = Offered;
    t.HuxFuncEnableVirtualDevices = Enable;
    t.HuxFuncScanForEnabledVirtualDevices = Scan;
}

void VfFeature::fill_family(BREV_ADAPTER_NODE& node) {
    node.DiagFunctions.BrevFuncTestIovMailbox = Mailbox;
    node.DiagFunctions.BrevFuncTestIov = _BrevGenericTestIov;
}

void VfFeature::on_transmit(FeaturePort& port, std::vector<TxFrame>& frames) {
    // The internal switch: a frame to another function of the adapter goes
    // straight to it.
    FeatureAdapter& machine = port.adapter();
    for (auto it = frames.begin(); it != frames.end();) {
        FeaturePort* target = nullptr;
        for (UINT32 f = 0; f < machine.functions() && it->bytes.size() >= 6; ++f) {
            FeaturePort& other = machine.port(f);
            if (&other != &port && std::memcmp(other.config.mac.data(), it->bytes.data(), 6) == 0)
                target = &other;
        }
        if (target == nullptr) {
            ++it;
            continue;
        }
        if (!faults.switch_drops) {
            ++switched;
            target->deliver(it->bytes, nullptr);
        }
        it = frames.erase(it);
    }
}

} // namespace sim::feature
