// The hardware-module registry: the eleven entry points every module offers
// and the registry calls that probe them in a fixed order.
#pragma once

#include "types/hux_adapter.h"

#define HUX_MODULE_COUNT 10u

// The constant each module must report to be let initialise an adapter.
extern const UINT32 Global_DeviceValidityTable[HUX_MODULE_COUNT];

#define HUX_DECLARE_MODULE_ENTRY_POINTS(n)                                                                             \
    BOOLEAN HuxIsSupportedDeviceModule##n(HUX_DEVICE_LOCATION* Location);                                              \
    BOOLEAN _HuxIsSupportedDeviceModule##n##FromVendorInfo(HUX_ADAPTER_VENDOR_INFO* VendorInfo);                       \
    HUX_STATUS _HuxGetMacTypeFromPciModule##n(HUX_DEVICE_LOCATION* Location, HUX_MAC_TYPE* MacType);                   \
    HUX_STATUS HuxInitializeAdapterModule##n(HUX_DEVICE_LOCATION Location, HUX_DEVICE* Device,                         \
                                             HUX_ADAPTER_HANDLE* Handle, UINT32 InitFlags);                            \
    HUX_STATUS HuxGetDeviceBrandingStringModule##n(HUX_DEVICE_LOCATION* Location, CHAR* Buffer, UINT32* Size);         \
    HUX_STATUS _HuxGetDeviceBrandingStringModule##n##FromVendorInfo(HUX_ADAPTER_VENDOR_INFO* VendorInfo, CHAR* Buffer, \
                                                                    UINT32* Size);                                     \
    BOOLEAN HuxIsActiveModule##n(void);                                                                                \
    UINT32 HuxGetValidityCodeModule##n(void);                                                                          \
    HUX_STATUS HuxModuleScanForVirtualDevicesModule##n(HUX_DEVICE_LOCATION* Locations, UINT32* Count);                 \
    HUX_STATUS HuxModuleGetDeviceInformationModule##n(HUX_DEVICE_LOCATION Location, HUX_DEVICE* Device);               \
    BOOLEAN HuxIsHulvaneSupportedByAdapterFamilyModule##n(HUX_DEVICE_LOCATION* Location);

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

// The eleven entry points of one module, in the order the registry lists
// them.
typedef struct {
    BOOLEAN (*IsSupportedDevice)(HUX_DEVICE_LOCATION* Location);
    BOOLEAN (*IsSupportedDeviceFromVendorInfo)(HUX_ADAPTER_VENDOR_INFO* VendorInfo);
    HUX_STATUS (*GetMacTypeFromPci)(HUX_DEVICE_LOCATION* Location, HUX_MAC_TYPE* MacType);
    // clang-format off
    HUX_STATUS (*InitializeAdapter)(HUX_DEVICE_LOCATION Location, HUX_DEVICE* Device, HUX_ADAPTER_HANDLE* Handle,
                                    UINT32 InitFlags);
    // clang-format on
    HUX_STATUS (*GetDeviceBrandingString)(HUX_DEVICE_LOCATION* Location, CHAR* Buffer, UINT32* Size);
    // clang-format off
    HUX_STATUS (*GetDeviceBrandingStringFromVendorInfo)(HUX_ADAPTER_VENDOR_INFO* VendorInfo, CHAR* Buffer,
                                                        UINT32* Size);
    // clang-format on
    BOOLEAN (*IsActive)(void);
    UINT32 (*GetValidityCode)(void);
    HUX_STATUS (*ScanForVirtualDevices)(HUX_DEVICE_LOCATION* Locations, UINT32* Count);
    HUX_STATUS (*GetDeviceInformation)(HUX_DEVICE_LOCATION Location, HUX_DEVICE* Device);
    BOOLEAN (*IsHulvaneSupportedByAdapterFamily)(HUX_DEVICE_LOCATION* Location);
} HUX_MODULE_ENTRY_POINTS;

// The modules of this build, by module number.
extern const HUX_MODULE_ENTRY_POINTS Global_HardwareModules[HUX_MODULE_COUNT];
// Per module number, entry points that stand in for the module's own; empty
// in the programs (only the test support installs any).
extern const HUX_MODULE_ENTRY_POINTS* Global_ModuleEntryOverrides[HUX_MODULE_COUNT];
// The order in which the alternate-NVM question probes the modules.
extern const UINT32 Global_HulvaneProbeOrder[HUX_MODULE_COUNT];

BOOLEAN HuxModuleIsSupportedDevice(HUX_DEVICE_LOCATION* Location, UINT32 ModuleNumber);
BOOLEAN HuxDoesAnyModuleSupportDevice(HUX_DEVICE_LOCATION* Location, UINT32* ModuleNumber);
BOOLEAN HuxModuleIsSupportedDeviceFromVendorInfo(HUX_ADAPTER_VENDOR_INFO* VendorInfo, UINT32 ModuleNumber);
BOOLEAN HuxDoesAnyModuleSupportDeviceFromVendorInfo(HUX_ADAPTER_VENDOR_INFO* VendorInfo, UINT32* ModuleNumber);
UINT32 HuxModuleGetValidityCode(UINT32 ModuleNumber);
BOOLEAN HuxIsAdaptersModuleValid(HUX_DEVICE_LOCATION* Location);
BOOLEAN HuxModuleIsActive(UINT32 ModuleNumber);
HUX_STATUS HuxModuleInitializeAdapter(HUX_DEVICE_LOCATION Location, HUX_DEVICE* Device, HUX_ADAPTER_HANDLE* Handle,
                                      UINT32 InitFlags, UINT32 ModuleNumber);
HUX_STATUS HuxModuleGetDeviceBrandingString(HUX_DEVICE_LOCATION* Location, CHAR* Buffer, UINT32* Size,
                                            UINT32 ModuleNumber);
HUX_STATUS HuxModuleGetDeviceBrandingStringFromVendorInfo(HUX_ADAPTER_VENDOR_INFO* VendorInfo, CHAR* Buffer,
                                                          UINT32* Size, UINT32 ModuleNumber);
HUX_MAC_TYPE HuxModuleGetMacTypeFromPci(HUX_DEVICE_LOCATION* Location);
HUX_STATUS HuxModuleGetDeviceInformation(HUX_DEVICE_LOCATION Location, HUX_DEVICE* Device);
// The record of a virtual-function location, from the device-information
// entry of the module that made it: HUX_INVALID_PARAMETER for a module
// number that makes none.
HUX_STATUS HuxModuleGetVirtualDeviceInformation(UINT32 ModuleNumber, HUX_DEVICE_LOCATION Location, HUX_DEVICE* Device);
HUX_STATUS HuxModuleScanForVirtualDevices(HUX_DEVICE_LOCATION* Locations, UINT32* Count);
BOOLEAN HuxIsHulvaneSupportedByAdapterFamily(HUX_DEVICE_LOCATION* Location);
