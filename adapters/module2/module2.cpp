// Hardware module 2, the first 10-gigabit family: its registry entry points,
// device recognition (vendor 0x8086, four device ids, one MAC type) and the
// adapter initialisation they lead to (sorvel_i.cpp).
#include "module2.h"

#include "sorvel_i.h"

#include "core/huxmodules_support.h"

// HuxIsFelvon10GbeDevice and _HuxSorvelSetMacIdFromPci both search this list, so a new id takes
// effect in recognition and in initialisation together. Keep HUX_SORVEL_DEVICE_ID_COUNT equal to
// the number of ids: a larger count would pad the array with zeros and make device id 0 match.
const UINT16 Global_SorvelDeviceIds[HUX_SORVEL_DEVICE_ID_COUNT] = {0x1048, 0x109E, 0x1A48, 0x1B48};

namespace {

constexpr UINT32 kValidityCode = 0x4D320A5Au;
constexpr UINT16 kFamilyVendor = 0x8086;

} // namespace

BOOLEAN HuxIsFelvon10GbeDevice(PCI_DEVICE* PciDevice) {
    // The null test has to stand first, since the vendor comparison reads through the pointer.
    if (PciDevice == nullptr || PciDevice->VendorId != kFamilyVendor)
        return FALSE;
    return hux::IsOneOf(PciDevice->DeviceId, Global_SorvelDeviceIds) ? TRUE : FALSE;
}

BOOLEAN HuxIsSupportedDeviceModule2(HUX_DEVICE_LOCATION* Location) {
    // The location and vendor-info variants hand the same predicate to the core, so a change to
    // the family test reaches both.
    return hux::SupportsLocation(Location, HuxIsFelvon10GbeDevice);
}

BOOLEAN _HuxIsSupportedDeviceModule2FromVendorInfo(HUX_ADAPTER_VENDOR_INFO* VendorInfo) {
    return hux::SupportsVendorInfo(VendorInfo, HuxIsFelvon10GbeDevice);
}

HUX_STATUS _HuxGetMacTypeFromPciModule2(HUX_DEVICE_LOCATION*, HUX_MAC_TYPE* MacType) {
    // The family has one MAC type; the device is not read.
    if (MacType == nullptr)
        return HUX_INVALID_PARAMETER;
    *MacType = HUX_SORVEL_MAC_TYPE;
    return HUX_SUCCESS;
}

HUX_STATUS HuxInitializeAdapterModule2(HUX_DEVICE_LOCATION Location, HUX_DEVICE* Device, HUX_ADAPTER_HANDLE* Handle,
                                       UINT32 InitFlags) {
    if (!HuxIsSupportedDeviceModule2(&Location))
        return HUX_WRONG_MODULE_FOR_DEVICE;
    // Handle and Device go on unchecked; _HuxSorvelInitializeAdapter answers HUX_INVALID_PARAMETER
    // when either is null.
    return _HuxSorvelInitializeAdapter(Location, Device, Handle, InitFlags);
}

HUX_STATUS HuxGetDeviceBrandingStringModule2(HUX_DEVICE_LOCATION* Location, CHAR* Buffer, UINT32* Size) {
    if (!HuxIsSupportedDeviceModule2(Location))
        return HUX_WRONG_MODULE_FOR_DEVICE;
    return _HuxGetDeviceBrandingStringFromModuleTable(Location, Buffer, Size, Global_Module2AdapterLookupTable,
                                                      HUX_MODULE2_BRANDING_ROWS);
}

HUX_STATUS _HuxGetDeviceBrandingStringModule2FromVendorInfo(HUX_ADAPTER_VENDOR_INFO* VendorInfo, CHAR* Buffer,
                                                            UINT32* Size) {
    // The vendor record goes straight to the table lookup, without the family test that the
    // location variant makes first.
    return _HuxGetDeviceBrandingStringFromVendorInfoTable(VendorInfo, Buffer, Size, Global_Module2AdapterLookupTable,
                                                          HUX_MODULE2_BRANDING_ROWS);
}

BOOLEAN HuxIsActiveModule2(void) { return TRUE; }
UINT32 HuxGetValidityCodeModule2(void) { return kValidityCode; }
// Success is reported without touching either argument, so the caller's UINT32 keeps the value it
// had before the call.
HUX_STATUS HuxModuleScanForVirtualDevicesModule2(HUX_DEVICE_LOCATION*, UINT32*) { return HUX_SUCCESS; }
HUX_STATUS HuxModuleGetDeviceInformationModule2(HUX_DEVICE_LOCATION, HUX_DEVICE*) { return HUX_SUCCESS; }
BOOLEAN HuxIsHulvaneSupportedByAdapterFamilyModule2(HUX_DEVICE_LOCATION*) { return FALSE; }
