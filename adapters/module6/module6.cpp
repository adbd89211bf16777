// Hardware module 6: its registry entry points. This module does not yet
// drive any device: every question about a device answers "not supported".
#include "huxmodules.h"

BOOLEAN HuxIsSupportedDeviceModule6(HUX_DEVICE_LOCATION*) { return FALSE; }
BOOLEAN _HuxIsSupportedDeviceModule6FromVendorInfo(HUX_ADAPTER_VENDOR_INFO*) { return FALSE; }
HUX_STATUS _HuxGetMacTypeFromPciModule6(HUX_DEVICE_LOCATION*, HUX_MAC_TYPE* MacType) {
    if (MacType != nullptr)
        *MacType = 0;
    return 0xC86A201Fu;
}
HUX_STATUS HuxInitializeAdapterModule6(HUX_DEVICE_LOCATION, HUX_DEVICE*, HUX_ADAPTER_HANDLE*, UINT32) {
    return 0xC86A201Fu;
}
HUX_STATUS HuxGetDeviceBrandingStringModule6(HUX_DEVICE_LOCATION*, CHAR*, UINT32*) { return 0xC86A201Fu; }
HUX_STATUS _HuxGetDeviceBrandingStringModule6FromVendorInfo(HUX_ADAPTER_VENDOR_INFO*, CHAR*, UINT32*) {
    return 0xC86A201Fu;
}
BOOLEAN HuxIsActiveModule6(void) { return TRUE; }
UINT32 HuxGetValidityCodeModule6(void) { return Global_DeviceValidityTable[6]; }
HUX_STATUS HuxModuleScanForVirtualDevicesModule6(HUX_DEVICE_LOCATION*, UINT32*) { return 0; }
HUX_STATUS HuxModuleGetDeviceInformationModule6(HUX_DEVICE_LOCATION, HUX_DEVICE*) { return 0xC86A201Fu; }
BOOLEAN HuxIsHulvaneSupportedByAdapterFamilyModule6(HUX_DEVICE_LOCATION*) { return FALSE; }
