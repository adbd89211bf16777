// The hardware-module registry: the eleven entry points every module offers
// and the registry calls that probe them in a fixed order.
#pragma once

#include "hux_adapter_types.h"

// The constant each module must report to be let initialise an adapter.
extern const UINT32 Global_DeviceValidityTable[10];

// Declares one module's whole set of entry points from its number. The ## operator pastes n into
// each name, so n = 3 yields HuxIsSupportedDeviceModule3 and
// _HuxIsSupportedDeviceModule3FromVendorInfo. Because the parameter lists stand here once,
// changing one changes it for all ten modules, and each module's definition has to follow or the
// declared function stays undefined. The last declaration carries its own semicolon, so the uses
// below need none.
#define HUX_DECLARE_MODULE_ENTRY_POINTS(n)                                                          \
    BOOLEAN HuxIsSupportedDeviceModule##n(HUX_DEVICE_LOCATION* Location);                          \
    BOOLEAN _HuxIsSupportedDeviceModule##n##FromVendorInfo(HUX_ADAPTER_VENDOR_INFO* VendorInfo);   \
    HUX_STATUS _HuxGetMacTypeFromPciModule##n(HUX_DEVICE_LOCATION* Location, HUX_MAC_TYPE* MacType); \
    HUX_STATUS HuxInitializeAdapterModule##n(HUX_DEVICE_LOCATION Location, HUX_DEVICE* Device,       \
                                             HUX_ADAPTER_HANDLE* Handle, UINT32 InitFlags);          \
    HUX_STATUS HuxGetDeviceBrandingStringModule##n(HUX_DEVICE_LOCATION* Location, CHAR* Buffer,     \
                                                   UINT32* Size);                                    \
    HUX_STATUS _HuxGetDeviceBrandingStringModule##n##FromVendorInfo(                                 \
        HUX_ADAPTER_VENDOR_INFO* VendorInfo, CHAR* Buffer, UINT32* Size);                            \
    BOOLEAN HuxIsActiveModule##n(void);                                                              \
    UINT32 HuxGetValidityCodeModule##n(void);                                                        \
    HUX_STATUS HuxModuleScanForVirtualDevicesModule##n(HUX_DEVICE_LOCATION* Locations,              \
                                                       UINT32* Count);                               \
    HUX_STATUS HuxModuleGetDeviceInformationModule##n(HUX_DEVICE_LOCATION Location,                  \
                                                      HUX_DEVICE* Device);                           \
    BOOLEAN HuxIsHulvaneSupportedByAdapterFamilyModule##n(HUX_DEVICE_LOCATION* Location);

// Numbers 0 to 9 match the ten entries of Global_DeviceValidityTable. A further module needs a
// line here and a larger table. The macro is undefined after the last use, so it does not reach
// the files that include this header.
HUX_DECLARE_MODULE_ENTRY_POINTS(0)
HUX_DECLARE_MODULE_ENTRY_POINTS(1)
HUX_DECLARE_MODULE_ENTRY_POINTS(2)
HUX_DECLARE_MODULE_ENTRY_POINTS(3)
HUX_DECLARE_MODULE_ENTRY_POINTS(4)
HUX_DECLARE_MODULE_ENTRY_POINTS(5)
HUX_DECLARE_MODULE_ENTRY_POINTS(6)
HUX_DECLARE_MODULE_ENTRY_POINTS(7)
HUX_DECLARE_MODULE_ENTRY_POINTS(8)
HUX_DECLARE_MODULE_ENTRY_POINTS(9)
#undef HUX_DECLARE_MODULE_ENTRY_POINTS
