// A diagnostics node opened on one function by its location, as a caller
// that knows where its adapter sits opens it: the node generated from the
// location and initialised through the framework, without the adapter list.
// Generating the list scans the bus twice (it counts, then fills), so a
// test that does not look at the list opens its nodes here. Header-only.
#pragma once

#include <cstring>
#include <memory>

#include "diag/brevapi.h"
#include "pci/pci_bus.h"
#include "tests/support/library_location.h"

namespace hux_test {

// Releases and frees a node made by OpenLocatedNode.
struct LocatedNodeRelease {
    void operator()(BREV_ADAPTER_NODE* node) const {
        (void)BrevReleaseAdapter(node);
        HUX_FREE(node);
    }
};
using LocatedNode = std::unique_ptr<BREV_ADAPTER_NODE, LocatedNodeRelease>;

// The node of the function at `address`, initialised with `flags`; empty
// when generating or initialising it fails. `plain` generates it from the
// plain slot word instead (a node made so has no device record of its own,
// and every initialisation looks its slot up on the bus).
inline LocatedNode OpenLocatedNode(sim::PciAddress address, UINT32 flags, bool plain = false) {
    auto* node = static_cast<BREV_ADAPTER_NODE*>(HUX_ALLOC(sizeof(BREV_ADAPTER_NODE)));
    if (node == nullptr)
        return nullptr;
    std::memset(node, 0, sizeof(*node));
    LocatedNode owned(node);
    HUX_DEVICE_LOCATION location = plain ? PlainLocation(address) : LibraryLocation(address);
    if (BrevGenerateAdapterNode(&location, node) != 0 || BrevInitializeAdapter(flags, node) != 0)
        return nullptr;
    return owned;
}

} // namespace hux_test
