// The steps every hardware module's registry entry points share: reading the
// identity of a location, building an identity image from vendor
// information, and the copy of a branding text.
#pragma once

#include "device_i.h"
#include "os/hwbus_i.h"

namespace hux {

// A family's identity test on a configuration image.
using FamilyTest = BOOLEAN (*)(PCI_DEVICE* Image);
// A family's MAC type of a configuration image (0: not of the family).
using FamilyMacType = HUX_MAC_TYPE (*)(PCI_DEVICE* Image);

// Fills the configuration image of a location as the support tests read
// it: through the library's device record for a location of its own scan,
// else from 16 dwords of configuration space. The read's status is not
// looked at; a failed read leaves the image zero.
void ReadLocationImage(HUX_DEVICE_LOCATION* Location, HUX_DEVICE* Device, PCI_DEVICE* Image);

// A zero-filled image holding the five identifiers of the vendor
// information.
void ImageFromVendorInfo(const HUX_ADAPTER_VENDOR_INFO* Info, PCI_DEVICE* Image);

// The support test of a location: FALSE for NULL or when the scratch
// records cannot be had, else the family test on the location's image.
BOOLEAN SupportsLocation(HUX_DEVICE_LOCATION* Location, FamilyTest Test);
// The support test on vendor information.
BOOLEAN SupportsVendorInfo(HUX_ADAPTER_VENDOR_INFO* Info, FamilyTest Test);
// The MAC-type entry: 0 first, then the family's MAC type of 16 dwords of
// configuration space when they could be read; the read's status, or
// 0xC86A4002 when the image cannot be allocated.
HUX_STATUS MacTypeOfLocation(HUX_DEVICE_LOCATION* Location, HUX_MAC_TYPE* MacType, FamilyMacType Map);

// The device record of a location (zeroed first); the read's status.
HUX_STATUS DeviceOfLocation(HUX_DEVICE_LOCATION* Location, HUX_DEVICE* Device);

// A device id within a list of ids.
template <size_t N> constexpr bool IsOneOf(UINT16 Id, const UINT16 (&List)[N]) {
    for (UINT16 entry : List)
        if (entry == Id)
            return true;
    return false;
}

} // namespace hux
