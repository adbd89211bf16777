// Hardware module 0, the gigabit family: the MAC-type map and the identity
// tests behind its registry entry points.
#pragma once

#include "core/device_i.h"

// The module's MAC type of each chip-layer MAC type, by chip-layer number;
// 0 for the numbers the chip layer does not give (0 and 35 and above).
#define HUX_OMBREL_CHIP_MAC_TYPES 35u
extern const UINT32 Global_OmbrelMacTypeMap[HUX_OMBREL_CHIP_MAC_TYPES];
UINT32 _HuxOmbrelMapChipMacType(UINT32 ChipMacType);

// The family's vendor and its virtual-function device ids.
#define HUX_OMBREL_VENDOR_ID 0x8086u
#define HUX_OMBREL_VF_DEVICE_COUNT 4u
extern const UINT16 Global_OmbrelVirtualFunctionIds[HUX_OMBREL_VF_DEVICE_COUNT];
BOOLEAN _HuxOmbrelIsVirtualFunction(UINT16 DeviceId);

// Device ids that the chip layer knows under another id.
#define HUX_OMBREL_DEVICE_ALIASES 2u
typedef struct {
    UINT16 PciDeviceId;
    UINT16 ChipDeviceId;
} HUX_OMBREL_DEVICE_ALIAS;
extern const HUX_OMBREL_DEVICE_ALIAS Global_OmbrelDeviceAliases[HUX_OMBREL_DEVICE_ALIASES];

struct tarsk_hw;

// The module MAC type (1 to 69) of a configuration image, 0 when it is not
// a device of the family. The identity is copied into HwPointer (a scratch
// record is used when it is NULL) and the chip layer's device-id switch is
// run on it; the vendor is not looked at.
UINT32 _HuxOmbrelGetMacIdFromPci(PCI_DEVICE* PciConfigSpace, tarsk_hw* HwPointer);
// Sets the adapter's MAC type from its vendor information through the chip
// record at the start of its private record; TRUE when it is not 0.
BOOLEAN _HuxOmbrelSetMacIdFromPci(HUX_ADAPTER_STRUCTURE* HuxAdapter);
BOOLEAN HuxIsFelvon1000Device(PCI_DEVICE* PciDevice);
