// PCI configuration access, capability search and the bus scan.
#pragma once

#include "types/hux_device.h"
#include "types/hux_types.h"

#pragma pack(push, 1)
// The 256-byte configuration image: the type-0 header and the device-specific
// rest.
typedef struct {
    UINT16 VendorId;
    UINT16 DeviceId;
    UINT16 CommandRegister;
    UINT16 StatusRegister;
    UINT8 RevisionId;
    UINT8 ProgIf;
    UINT8 SubclassCode;
    UINT8 ClassCode;
    UINT8 CacheLineSize;
    UINT8 LatencyTimer;
    UINT8 HeaderType;
    UINT8 Bist;
    UINT32 Bar0;
    UINT32 Bar1;
    UINT32 Bar2;
    UINT32 Bar3;
    UINT32 Bar4;
    UINT32 Bar5;
    UINT32 CardBusCisPointer;
    UINT16 SubsystemVendorId;
    UINT16 SubsystemId;
    UINT32 ExpansionRomBaseAddress;
    UINT8 CapabilitiesPointer;
    UINT8 Reserved[3];
    UINT32 Reserved2;
    UINT8 InterruptLine;
    UINT8 InterruptPin;
    UINT8 MinGrant;
    UINT8 MaxLatency;
    UINT32 ConfigSpace[48];
} PCI_DEVICE;
#pragma pack(pop)
static_assert(sizeof(PCI_DEVICE) == 256);
static_assert(offsetof(PCI_DEVICE, SubsystemVendorId) == 0x2C);
static_assert(offsetof(PCI_DEVICE, CapabilitiesPointer) == 0x34);

HUX_STATUS HuxReadPciConfig32(HUX_DEVICE_LOCATION Location, UINT32 DwordIndex, UINT32* Value);
HUX_STATUS HuxWritePciConfig32(HUX_DEVICE_LOCATION Location, UINT32 DwordIndex, UINT32 Value);
HUX_STATUS HuxReadPciConfigVariable(HUX_DEVICE_LOCATION Location, UINT32 DwordIndex, UINT8 ByteEnables, UINT32* Value);
HUX_STATUS HuxWritePciConfigVariable(HUX_DEVICE_LOCATION Location, UINT32 DwordIndex, UINT8 ByteEnables, UINT32 Value);
HUX_STATUS _HuxWritePciConfig16(HUX_DEVICE_LOCATION Location, UINT32 ByteOffset, UINT16 Value);
// Reads Dwords dwords of configuration space into Image (a PCI_DEVICE or a
// larger buffer), with the device-ID substitution applied.
HUX_STATUS HuxGetPciDeviceInformation(HUX_DEVICE_LOCATION Location, void* Image, UINT32 Dwords);
UINT8* HuxFindPciCapability(void* Image, UINT8 CapabilityId, UINT32* Offset);
BOOLEAN HuxHasPciCapability(HUX_DEVICE_LOCATION Location, UINT8 CapabilityId, UINT32* Offset);
BOOLEAN HuxIsPcixAdapter(HUX_DEVICE_LOCATION Location);
BOOLEAN HuxIsPciExAdapter(HUX_DEVICE_LOCATION Location);
HUX_STATUS HuxScanPciBus(HUX_DEVICE_LOCATION* Buffer, UINT32* Count);
HUX_STATUS HuxGetPciMaxFunction(HUX_DEVICE_LOCATION* Location, UINT32* MaxFunction);

// The capability bit of the status register's low byte.
#define HUX_PCI_STATUS_CAPABILITY_LIST 0x10u
#define HUX_PCI_CAPABILITY_PCIX 0x07u
#define HUX_PCI_CAPABILITY_PCI_EXPRESS 0x10u
// Capability lists are walked at most this many steps: a list that loops
// back on itself ends as "not found".
#define HUX_PCI_CAPABILITY_WALK_LIMIT 48u

// The OS roads under the public calls: the driver's configuration requests,
// or the device's sysfs "config" file in driverless mode. The dword index is
// not checked here (the extended calls reach dwords up to 1023 this way).
HUX_STATUS _HuxOSReadPciConfig32(HUX_DEVICE_LOCATION Location, UINT32 DwordIndex, UINT32* Value);
HUX_STATUS _HuxOSWritePciConfig32(HUX_DEVICE_LOCATION Location, UINT32 DwordIndex, UINT32 Value);
HUX_STATUS _HuxOSWritePciConfigVariable(HUX_DEVICE_LOCATION Location, UINT32 DwordIndex, UINT8 ByteEnables,
                                        UINT32 Value);
HUX_STATUS _HuxOSReadPciConfigSpace(HUX_DEVICE_LOCATION Location, UINT32 Dwords, void* Buffer);

// The bus scan: Capacity locations at most go to Buffer (NULL: count only);
// Found receives the number of functions found.
HUX_STATUS _HuxReadPciDevice(HUX_DEVICE_LOCATION* Buffer, UINT32 Capacity, UINT32* Found);
HUX_STATUS _HuxReadPciDeviceCount(UINT32* Count);
HUX_STATUS _HuxReadPciDeviceScanPci(HUX_DEVICE_LOCATION* Buffer, UINT32 Capacity, UINT32* Found);
HUX_STATUS _HuxReadPciDeviceSysfs(HUX_DEVICE_LOCATION* Buffer, UINT32 Capacity, UINT32* Found);

// The capability walk over a configuration image of Size bytes (256 for a
// PCI_DEVICE); shared with the PCI Express image search.
UINT8* _HuxWalkPciCapabilityImage(UINT8* Image, UINT32 Size, UINT8 CapabilityId, UINT32* Offset);

// The sysfs name of a location: "%04x:%02x:%02x.%x" (segment, bus, device,
// function). Buffer needs at least 13 bytes.
void _HuxFormatPciLocationText(const HUX_DEVICE_LOCATION* Location, CHAR* Buffer, size_t Size);
