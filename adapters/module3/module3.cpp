// Hardware module 3: its registry entry points. This module does not yet
// drive any device: every question about a device answers "not supported".
#include "huxmodules.h"

BOOLEAN HuxIsSupportedDeviceModule3(HUX_DEVICE_LOCATION*) { return FALSE; }
BOOLEAN _HuxIsSupportedDeviceModule3FromVendorInfo(HUX_ADAPTER_VENDOR_INFO*) { return FALSE; }
HUX_STATUS _HuxGetMacTypeFromPciModule3(HUX_DEVICE_LOCATION*, HUX_MAC_TYPE* MacType) {
    if (MacType != nullptr)
        *MacType = 0;
    return 0xC86A201Fu;
}
HUX_STATUS HuxInitializeAdapterModule3(HUX_DEVICE_LOCATION, HUX_DEVICE*, HUX_ADAPTER_HANDLE*, UINT32) {
    return 0xC86A201Fu;
}
HUX_STATUS HuxGetDeviceBrandingStringModule3(HUX_DEVICE_LOCATION*, CHAR*, UINT32*) { return 0xC86A201Fu; }
HUX_STATUS _HuxGetDeviceBrandingStringModule3FromVendorInfo(HUX_ADAPTER_VENDOR_INFO*, CHAR*, UINT32*) {
    return 0xC86A201Fu;
}
BOOLEAN HuxIsActiveModule3(void) { return TRUE; }
UINT32 HuxGetValidityCodeModule3(void) { return Global_DeviceValidityTable[3]; }
HUX_STATUS HuxModuleScanForVirtualDevicesModule3(HUX_DEVICE_LOCATION*, UINT32*) { return 0; }
HUX_STATUS HuxModuleGetDeviceInformationModule3(HUX_DEVICE_LOCATION, HUX_DEVICE*) { return 0xC86A201Fu; }
BOOLEAN HuxIsHulvaneSupportedByAdapterFamilyModule3(HUX_DEVICE_LOCATION*) { return FALSE; }
