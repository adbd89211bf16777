// A function's location in the two forms an open takes: plain (the slot
// word alone, as a caller outside the library names it) and the library's
// own (the slot word with the device signature in the second word).
//
// An open from a plain location first looks the slot up on the bus: two
// scans of every segment, bus and device, about four million configuration
// requests, which under the sanitizers cost more than the rest of most
// tests. The fixtures open from the library's form, which the open takes
// as it stands; the tests of the slot lookup itself name plain locations.
// Header-only.
#pragma once

#include "diag/brevapi.h"
#include "pci/pci_bus.h"
#include "types/hux_device.h"

namespace hux_test {

inline HUX_DEVICE_LOCATION PlainLocation(sim::PciAddress address) {
    HUX_DEVICE_LOCATION location{};
    location.Words[0] = address.slot_word();
    return location;
}

inline HUX_DEVICE_LOCATION LibraryLocation(sim::PciAddress address) {
    HUX_DEVICE_LOCATION location = PlainLocation(address);
    location.OsDeviceLocation.Signature = HUX_DEVICE_SIGNATURE;
    return location;
}

// Gives a listed node's location (as the bus scan leaves it: the slot word
// alone) the library's form, so that every later initialisation of the
// node opens it without a slot lookup.
inline void SignNodeLocation(BREV_ADAPTER_NODE* node) {
    if (node != nullptr && node->DeviceLocation.Words[2] == 0 && node->DeviceLocation.Words[3] == 0)
        node->DeviceLocation.OsDeviceLocation.Signature = HUX_DEVICE_SIGNATURE;
}

} // namespace hux_test
