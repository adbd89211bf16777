// Hardware module 1, the 100-megabit family: its controller table and the
// identity tests behind its registry entry points.
#pragma once

#include "core/device_i.h"

typedef struct {
    UINT16 VendorId;
    UINT16 DeviceId;
    UINT32 DornelVersion; // non-zero: a controller integrated in a chipset
} PELK_DORNEL_LOOKUP_TABLE_ENTRY;

#define HUX_PELK_DORNEL_ROWS 41u
extern const PELK_DORNEL_LOOKUP_TABLE_ENTRY Global_PelkDornelLookupTable[HUX_PELK_DORNEL_ROWS];

// The family's MAC types: chipset-integrated controllers, else 0x10000 plus
// the PCI revision.
#define HUX_FENNIC_MAC_TYPE_BASE 0x10000u
#define HUX_FENNIC_MAC_TYPE_CHIPSET 0x10011u

// Finds the device id (the vendor is not compared); the row, when asked,
// receives the row's vendor, the searched id and the row's version.
BOOLEAN _HuxFennicLookupDeviceIdInfo(UINT16 DeviceId, PELK_DORNEL_LOOKUP_TABLE_ENTRY* Row);
BOOLEAN HuxIsFelvon100Device(PCI_DEVICE* PciDevice);
HUX_MAC_TYPE _HuxFennicMacTypeOf(UINT16 DeviceId, UINT8 Revision);
