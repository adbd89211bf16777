// Hardware module 2, the first 10-gigabit family: the identity test behind
// its registry entry points.
#pragma once

#include "core/device_i.h"

#define HUX_SORVEL_MAC_TYPE 0x20001u
#define HUX_SORVEL_DEVICE_ID_COUNT 4u
extern const UINT16 Global_SorvelDeviceIds[HUX_SORVEL_DEVICE_ID_COUNT];

BOOLEAN HuxIsFelvon10GbeDevice(PCI_DEVICE* PciDevice);
