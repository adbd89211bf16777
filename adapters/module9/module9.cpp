// Hardware module 9: an empty place in the registry. It supports no device,
// is not active and answers a validity constant of 0, which differs from the
// core's entry for its number, so it can never open an adapter.
#include "core/huxmodules.h"
#include "core/strings_i.h"

BOOLEAN HuxIsSupportedDeviceModule9(HUX_DEVICE_LOCATION*) { return FALSE; }
BOOLEAN _HuxIsSupportedDeviceModule9FromVendorInfo(HUX_ADAPTER_VENDOR_INFO*) { return FALSE; }

HUX_STATUS _HuxGetMacTypeFromPciModule9(HUX_DEVICE_LOCATION*, HUX_MAC_TYPE* MacType) {
    if (MacType != nullptr)
        *MacType = 0;
    return HUX_WRONG_MODULE_FOR_DEVICE;
}

HUX_STATUS HuxInitializeAdapterModule9(HUX_DEVICE_LOCATION, HUX_DEVICE*, HUX_ADAPTER_HANDLE*, UINT32) {
    return HUX_WRONG_MODULE_FOR_DEVICE;
}

HUX_STATUS HuxGetDeviceBrandingStringModule9(HUX_DEVICE_LOCATION*, CHAR*, UINT32*) {
    return HUX_WRONG_MODULE_FOR_DEVICE;
}

// The lookup ends at the table's only row, the fallback.
HUX_STATUS _HuxGetDeviceBrandingStringModule9FromVendorInfo(HUX_ADAPTER_VENDOR_INFO* VendorInfo, CHAR* Buffer,
                                                            UINT32* Size) {
    return _HuxGetDeviceBrandingStringFromVendorInfoTable(VendorInfo, Buffer, Size, Global_Module9AdapterLookupTable,
                                                          HUX_EMPTY_MODULE_BRANDING_ROWS);
}

BOOLEAN HuxIsActiveModule9(void) { return FALSE; }
UINT32 HuxGetValidityCodeModule9(void) { return 0; }
HUX_STATUS HuxModuleScanForVirtualDevicesModule9(HUX_DEVICE_LOCATION*, UINT32*) { return HUX_SUCCESS; }
HUX_STATUS HuxModuleGetDeviceInformationModule9(HUX_DEVICE_LOCATION, HUX_DEVICE*) { return HUX_SUCCESS; }
BOOLEAN HuxIsHulvaneSupportedByAdapterFamilyModule9(HUX_DEVICE_LOCATION*) { return FALSE; }
