// Hardware module 5: its registry entry points. This module does not yet
// drive any device: every question about a device answers "not supported".
#include "huxmodules.h"

BOOLEAN HuxIsSupportedDeviceModule5(HUX_DEVICE_LOCATION*) { return FALSE; }
BOOLEAN _HuxIsSupportedDeviceModule5FromVendorInfo(HUX_ADAPTER_VENDOR_INFO*) { return FALSE; }
HUX_STATUS _HuxGetMacTypeFromPciModule5(HUX_DEVICE_LOCATION*, HUX_MAC_TYPE* MacType) {
    if (MacType != nullptr)
        *MacType = 0;
    return 0xC86A201Fu;
}
HUX_STATUS HuxInitializeAdapterModule5(HUX_DEVICE_LOCATION, HUX_DEVICE*, HUX_ADAPTER_HANDLE*, UINT32) {
    return 0xC86A201Fu;
}
HUX_STATUS HuxGetDeviceBrandingStringModule5(HUX_DEVICE_LOCATION*, CHAR*, UINT32*) { return 0xC86A201Fu; }
HUX_STATUS _HuxGetDeviceBrandingStringModule5FromVendorInfo(HUX_ADAPTER_VENDOR_INFO*, CHAR*, UINT32*) {
    return 0xC86A201Fu;
}
BOOLEAN HuxIsActiveModule5(void) { return TRUE; }
UINT32 HuxGetValidityCodeModule5(void) { return Global_DeviceValidityTable[5]; }
HUX_STATUS HuxModuleScanForVirtualDevicesModule5(HUX_DEVICE_LOCATION*, UINT32*) { return 0; }
HUX_STATUS HuxModuleGetDeviceInformationModule5(HUX_DEVICE_LOCATION, HUX_DEVICE*) { return 0xC86A201Fu; }
BOOLEAN HuxIsHulvaneSupportedByAdapterFamilyModule5(HUX_DEVICE_LOCATION*) { return FALSE; }
