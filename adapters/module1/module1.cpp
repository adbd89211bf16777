// Hardware module 1: its registry entry points. This module does not yet
// drive any device: every question about a device answers "not supported".
#include "huxmodules.h"

BOOLEAN HuxIsSupportedDeviceModule1(HUX_DEVICE_LOCATION*) { return FALSE; }
BOOLEAN _HuxIsSupportedDeviceModule1FromVendorInfo(HUX_ADAPTER_VENDOR_INFO*) { return FALSE; }
HUX_STATUS _HuxGetMacTypeFromPciModule1(HUX_DEVICE_LOCATION*, HUX_MAC_TYPE* MacType) {
    if (MacType != nullptr)
        *MacType = 0;
    return 0xC86A201Fu;
}
HUX_STATUS HuxInitializeAdapterModule1(HUX_DEVICE_LOCATION, HUX_DEVICE*, HUX_ADAPTER_HANDLE*, UINT32) {
    return 0xC86A201Fu;
}
HUX_STATUS HuxGetDeviceBrandingStringModule1(HUX_DEVICE_LOCATION*, CHAR*, UINT32*) { return 0xC86A201Fu; }
HUX_STATUS _HuxGetDeviceBrandingStringModule1FromVendorInfo(HUX_ADAPTER_VENDOR_INFO*, CHAR*, UINT32*) {
    return 0xC86A201Fu;
}
BOOLEAN HuxIsActiveModule1(void) { return TRUE; }
UINT32 HuxGetValidityCodeModule1(void) { return Global_DeviceValidityTable[1]; }
HUX_STATUS HuxModuleScanForVirtualDevicesModule1(HUX_DEVICE_LOCATION*, UINT32*) { return 0; }
HUX_STATUS HuxModuleGetDeviceInformationModule1(HUX_DEVICE_LOCATION, HUX_DEVICE*) { return 0xC86A201Fu; }
BOOLEAN HuxIsHulvaneSupportedByAdapterFamilyModule1(HUX_DEVICE_LOCATION*) { return FALSE; }
