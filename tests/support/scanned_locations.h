// The locations of every function on the bus, from one scan, and opens
// from them in the library's own form (library_location.h), which skip the
// slot lookup (two whole bus scans of their own).
#pragma once

#include <gtest/gtest.h>

#include <vector>

#include "core/device_i.h"
#include "os/hwbus_i.h"
#include "pci/pci_bus.h"

namespace hux_test {

inline std::vector<HUX_DEVICE_LOCATION> ScanLocations() {
    UINT32 count = HuxGetDeviceCount();
    std::vector<HUX_DEVICE_LOCATION> locations(count);
    EXPECT_EQ(HuxScanForDevices(locations.data(), &count), 0u);
    locations.resize(count <= locations.size() ? count : 0);
    return locations;
}

// Opens the function at `address` from its location in `scanned`.
inline HUX_STATUS OpenScanned(const std::vector<HUX_DEVICE_LOCATION>& scanned, sim::PciAddress address,
                              HUX_ADAPTER_HANDLE* handle, UINT32 flags) {
    for (const HUX_DEVICE_LOCATION& location : scanned)
        if (location.Pci.Bus == address.bus && location.Pci.Device == address.device &&
            location.Pci.Function == address.function) {
            HUX_DEVICE_LOCATION own = location;
            own.OsDeviceLocation.Signature = HUX_DEVICE_SIGNATURE;
            return HuxInitializeAdapter(own, nullptr, handle, flags);
        }
    ADD_FAILURE() << "no scanned location for the address";
    return HUX_PCI_NOT_VALID_SLOT;
}

} // namespace hux_test
