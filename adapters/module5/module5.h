// Hardware module 5, the 40-gigabit family: the identity tests behind its
// registry entry points.
#pragma once

#include "core/device_i.h"

#define HUX_ZANTOR_MAC_TYPE_FIRST 0x50001u
#define HUX_ZANTOR_MAC_TYPE_CHIPSET 0x50003u
#define HUX_ZANTOR_MAC_TYPE_VF 0x50064u

// The devices whose family supports the alternate NVM.
#define HUX_ZANTOR_HULVANE_DEVICE_COUNT 10u
extern const UINT16 Global_ZantorHulvaneIds[HUX_ZANTOR_HULVANE_DEVICE_COUNT];

// The module's MAC type of a chip-layer MAC type (0: not of the family).
HUX_MAC_TYPE _HuxZantorMapChipMacType(UINT32 ChipMacType);
// The MAC type of a configuration image's identity, found by the chip
// layer's device-id switch on a scratch chip record (0: not of the family,
// or no scratch record to be had).
HUX_MAC_TYPE _HuxZantorGetMacTypeFromPci(PCI_DEVICE* PciDevice);
BOOLEAN _HuxIsFelvonZantorDevice(PCI_DEVICE* PciDevice);
// Sets the adapter's MAC type from its vendor information (also 0); TRUE
// when it is not 0.
BOOLEAN _HuxZantorSetMacTypeFromPci(HUX_ADAPTER_STRUCTURE* Adapter);
