// Hardware module 7, the admin-queue controller family: its registry entry
// points and device recognition. The family has one device id; vendor,
// subsystem and revision are not looked at.
#include "module7.h"

#include "core/huxmodules_support.h"
#include "oxar_i.h"

namespace {

// Decides whether a device belongs to this family and hands matching ones to the adapter's
// initialization. The location, vendor-info and adapter forms all come down to the device-id
// comparison in _HuxOxarGetMacTypeFromPci, passed directly or through its BOOLEAN form to shared
// helpers, so the matching rule lives in one place. Initialization and the branding lookup by
// location test the device first and turn others away with HUX_WRONG_MODULE_FOR_DEVICE.
constexpr UINT32 kValidityCode = 0x4D370A5Au;

} // namespace

// 0 stands both for a null device and for a foreign one; the tests below check only for nonzero.
HUX_MAC_TYPE _HuxOxarGetMacTypeFromPci(PCI_DEVICE* PciDevice) {
    if (PciDevice == nullptr)
        return 0;
    return PciDevice->DeviceId == HUX_OXAR_DEVICE_ID ? HUX_OXAR_MAC_TYPE : 0u;
}

BOOLEAN _HuxIsFelvonOxarDevice(PCI_DEVICE* PciDevice) {
    return _HuxOxarGetMacTypeFromPci(PciDevice) != 0 ? TRUE : FALSE;
}

// Works from the vendor info already stored in the adapter. HuxMacType is written either way, so a
// device that does not match leaves it at 0 along with the FALSE result.
BOOLEAN _HuxOxarSetMacTypeFromPci(HUX_ADAPTER_STRUCTURE* Adapter) {
    PCI_DEVICE image;
    hux::ImageFromVendorInfo(&Adapter->VendorInfo, &image);
    Adapter->HuxMacType = _HuxOxarGetMacTypeFromPci(&image);
    return Adapter->HuxMacType != 0 ? TRUE : FALSE;
}

BOOLEAN HuxIsSupportedDeviceModule7(HUX_DEVICE_LOCATION* Location) {
    return hux::SupportsLocation(Location, _HuxIsFelvonOxarDevice);
}

BOOLEAN _HuxIsSupportedDeviceModule7FromVendorInfo(HUX_ADAPTER_VENDOR_INFO* VendorInfo) {
    return hux::SupportsVendorInfo(VendorInfo, _HuxIsFelvonOxarDevice);
}

HUX_STATUS _HuxGetMacTypeFromPciModule7(HUX_DEVICE_LOCATION* Location, HUX_MAC_TYPE* MacType) {
    return hux::MacTypeOfLocation(Location, MacType, _HuxOxarGetMacTypeFromPci);
}

HUX_STATUS HuxInitializeAdapterModule7(HUX_DEVICE_LOCATION Location, HUX_DEVICE* Device, HUX_ADAPTER_HANDLE* Handle,
                                       UINT32 InitFlags) {
    // Location arrives by value, so the test gets the address of this call's own copy.
    if (!HuxIsSupportedDeviceModule7(&Location))
        return HUX_WRONG_MODULE_FOR_DEVICE;
    return _HuxOxarInitializeAdapter(Location, Device, Handle, InitFlags);
}

HUX_STATUS HuxGetDeviceBrandingStringModule7(HUX_DEVICE_LOCATION* Location, CHAR* Buffer, UINT32* Size) {
    if (!HuxIsSupportedDeviceModule7(Location))
        return HUX_WRONG_MODULE_FOR_DEVICE;
    return _HuxGetDeviceBrandingStringFromModuleTable(Location, Buffer, Size, Global_Module7AdapterLookupTable,
                                                      HUX_MODULE7_BRANDING_ROWS);
}

// Runs no device test of its own, unlike the lookup by location; the table lookup alone decides
// the answer.
HUX_STATUS _HuxGetDeviceBrandingStringModule7FromVendorInfo(HUX_ADAPTER_VENDOR_INFO* VendorInfo, CHAR* Buffer,
                                                            UINT32* Size) {
    return _HuxGetDeviceBrandingStringFromVendorInfoTable(VendorInfo, Buffer, Size, Global_Module7AdapterLookupTable,
                                                          HUX_MODULE7_BRANDING_ROWS);
}

BOOLEAN HuxIsActiveModule7(void) { return TRUE; }
UINT32 HuxGetValidityCodeModule7(void) { return kValidityCode; }
HUX_STATUS HuxModuleScanForVirtualDevicesModule7(HUX_DEVICE_LOCATION*, UINT32*) { return HUX_SUCCESS; }
HUX_STATUS HuxModuleGetDeviceInformationModule7(HUX_DEVICE_LOCATION, HUX_DEVICE*) { return HUX_SUCCESS; }
// The family supports the alternate NVM on every device.
BOOLEAN HuxIsHulvaneSupportedByAdapterFamilyModule7(HUX_DEVICE_LOCATION*) { return TRUE; }
