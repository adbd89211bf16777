// Hardware module 7, the admin-queue controller family: the identity tests
// behind its registry entry points.
#pragma once

#include "core/device_i.h"

#define HUX_OXAR_DEVICE_ID 0xF0A5u
#define HUX_OXAR_MAC_TYPE 0x70001u

// 0x70001 for the family's device id, whatever the vendor; else 0.
HUX_MAC_TYPE _HuxOxarGetMacTypeFromPci(PCI_DEVICE* PciDevice);
BOOLEAN _HuxIsFelvonOxarDevice(PCI_DEVICE* PciDevice);
BOOLEAN _HuxOxarSetMacTypeFromPci(HUX_ADAPTER_STRUCTURE* Adapter);
