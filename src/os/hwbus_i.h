// Device locations, the device count and device descriptions.
#pragma once

#include "types/hux_device.h"
#include "types/hux_types.h"

BOOLEAN HuxIsDeviceAHuxDevice(const HUX_DEVICE* Device);
BOOLEAN HuxIsDeviceLocationAHuxDeviceLocation(const HUX_DEVICE_LOCATION* Location);
BOOLEAN HuxDoDeviceLocationsMatch(const HUX_DEVICE_LOCATION* First, const HUX_DEVICE_LOCATION* Second);
UINT32 HuxGetDeviceCount(void);
HUX_STATUS HuxScanForDevices(HUX_DEVICE_LOCATION* Buffer, UINT32* Count);
HUX_STATUS HuxScanForPhysicalDevices(HUX_DEVICE_LOCATION* Buffer, UINT32* Count);
HUX_STATUS HuxGetDeviceInformation(HUX_DEVICE_LOCATION* Location, HUX_DEVICE* Device);
HUX_STATUS HuxGetDeviceLocationFromHuxDevice(const HUX_DEVICE* Device, HUX_DEVICE_LOCATION* Location);
HUX_STATUS HuxGetPciDeviceFromHuxDevice(const HUX_DEVICE* Device, void* Image);
HUX_STATUS _HuxGetPciDeviceFromHuxDevice(const HUX_DEVICE* Device, void* Image);
HUX_PHYSICAL_ADDRESS HuxGetMemoryResource(const HUX_DEVICE* Device, UINT32 Index, UINT32 Type);
HUX_STATUS HuxGetDeviceLocationFromPciSlot(const HUX_DEVICE_LOCATION* Slot, HUX_DEVICE_LOCATION* Location);
HUX_STATUS HuxGetDeviceLocationFromPciExpressSlot(const HUX_DEVICE_LOCATION* Slot, HUX_DEVICE_LOCATION* Location);
HUX_STATUS HuxGetDeviceLocationFromPciDevice(const void* Image, HUX_DEVICE_LOCATION* Location);
HUX_STATUS HuxSubstituteDeviceId(const HUX_DEVICE_LOCATION* Location, UINT16 DeviceId, void* Record);
HUX_STATUS HuxGetSubstitutedDeviceId(const HUX_DEVICE_LOCATION* Location, UINT16* DeviceId);

// Fills a device record from the first 16 dwords of configuration space
// with the device-ID substitution applied to the record (a vendor of 0x1678
// keeps its vendor ID); a failed read leaves it untouched.
HUX_STATUS _HuxFillDeviceStructure(HUX_DEVICE_LOCATION* Location, HUX_DEVICE* Device);
// Reads the first Dwords dwords of configuration space with the substitution
// applied (the device description's road to the configuration header).
HUX_STATUS _HuxFillPciConfigSpec(HUX_DEVICE_LOCATION Location, void* Image, UINT32 Dwords);

// The vendor that keeps its own vendor ID under a device-ID substitution.
#define HUX_SUBSTITUTION_KEEPS_VENDOR 0x1678u
#define HUX_OWN_VENDOR_ID 0x8086u
