// Hardware module 5, the 40-gigabit family: the identity tests behind its
// registry entry points.
#pragma once

#include "core/device_i.h"

#define HUX_ZANTOR_MAC_TYPE_FIRST 0x50001u
#define HUX_ZANTOR_MAC_TYPE_CHIPSET 0x50003u
#define HUX_ZANTOR_MAC_TYPE_VF 0x50064u

// The family's device ids, as ranges, with the MAC type each one gets.
typedef struct {
    UINT16 FirstId;
    UINT16 LastId;
    HUX_MAC_TYPE MacType;
} HUX_ZANTOR_DEVICE_RANGE;
#define HUX_ZANTOR_DEVICE_RANGES 8u
extern const HUX_ZANTOR_DEVICE_RANGE Global_ZantorDeviceRanges[HUX_ZANTOR_DEVICE_RANGES];

// The devices whose family supports the alternate NVM.
#define HUX_ZANTOR_HULVANE_RANGES 4u
extern const HUX_ZANTOR_DEVICE_RANGE Global_ZantorHulvaneRanges[HUX_ZANTOR_HULVANE_RANGES];

HUX_MAC_TYPE _HuxZantorGetMacTypeFromPci(PCI_DEVICE* PciDevice);
BOOLEAN _HuxIsFelvonZantorDevice(PCI_DEVICE* PciDevice);
BOOLEAN _HuxZantorSetMacTypeFromPci(HUX_ADAPTER_STRUCTURE* Adapter);
