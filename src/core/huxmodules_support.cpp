// The steps every hardware module's registry entry points share.
#include "huxmodules_support.h"

#include <cstring>

#include "os/hwbus_i.h"

namespace hux {

void ReadLocationImage(HUX_DEVICE_LOCATION* Location, HUX_DEVICE* Device, PCI_DEVICE* Image) {
    if (HuxIsDeviceLocationAHuxDeviceLocation(Location)) {
        // Image is filled only if the device record could be had; otherwise this function leaves
        // it as the caller passed it.
        if (HuxGetDeviceInformation(Location, Device) == 0)
            (void)HuxGetPciDeviceFromHuxDevice(Device, Image);
    } else {
        (void)HuxGetPciDeviceInformation(*Location, Image, 16);
    }
}

void ImageFromVendorInfo(const HUX_ADAPTER_VENDOR_INFO* Info, PCI_DEVICE* Image) {
    // Clearing first gives the family test zeros in all fields but the five set below.
    std::memset(Image, 0, sizeof(*Image));
    Image->VendorId = Info->Vendor;
    Image->DeviceId = Info->Device;
    Image->SubsystemVendorId = Info->SubVendor;
    Image->SubsystemId = Info->SubDevice;
    Image->RevisionId = Info->Revision;
}

BOOLEAN SupportsLocation(HUX_DEVICE_LOCATION* Location, FamilyTest Test) {
    auto* device = static_cast<HUX_DEVICE*>(HUX_ALLOC(sizeof(HUX_DEVICE)));
    auto* image = static_cast<PCI_DEVICE*>(HUX_ALLOC(sizeof(PCI_DEVICE)));
    BOOLEAN supported = FALSE;
    if (Location != nullptr && device != nullptr && image != nullptr) {
        ReadLocationImage(Location, device, image);
        supported = Test(image);
    }
    // Both frees run on each path, so after a failed allocation HUX_FREE gets NULL for that
    // pointer.
    HUX_FREE(image);
    HUX_FREE(device);
    return supported;
}

BOOLEAN SupportsVendorInfo(HUX_ADAPTER_VENDOR_INFO* Info, FamilyTest Test) {
    if (Info == nullptr)
        return FALSE;
    auto* image = static_cast<PCI_DEVICE*>(HUX_ALLOC(sizeof(PCI_DEVICE)));
    if (image == nullptr)
        return FALSE;
    ImageFromVendorInfo(Info, image);
    const BOOLEAN supported = Test(image);
    HUX_FREE(image);
    return supported;
}

HUX_STATUS MacTypeOfLocation(HUX_DEVICE_LOCATION* Location, HUX_MAC_TYPE* MacType, FamilyMacType Map) {
    if (MacType == nullptr || Location == nullptr)
        return HUX_INVALID_PARAMETER;
    *MacType = 0;
    auto* image = static_cast<PCI_DEVICE*>(HUX_ALLOC(sizeof(PCI_DEVICE)));
    if (image == nullptr)
        return HUX_PCI_INVALID_SLOT;
    // Reads configuration space directly for any location, without the device-record path of
    // ReadLocationImage. 16 dwords are 64 bytes, the standard PCI configuration header.
    const HUX_STATUS status = HuxGetPciDeviceInformation(*Location, image, 16);
    // Map sees only an image whose read succeeded; otherwise *MacType keeps the 0 set above.
    if (status == 0)
        *MacType = Map(image);
    HUX_FREE(image);
    return status;
}

// Device must not be NULL, since it is cleared before Location is checked; a NULL Location thus
// still leaves a zeroed record.
HUX_STATUS DeviceOfLocation(HUX_DEVICE_LOCATION* Location, HUX_DEVICE* Device) {
    std::memset(Device, 0, sizeof(*Device));
    if (Location == nullptr)
        return HUX_INVALID_PARAMETER;
    return HuxGetDeviceInformation(Location, Device);
}

} // namespace hux
