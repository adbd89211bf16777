// Hardware module 4, the queue-pair 10-gigabit family of another PCI vendor:
// the identity tests behind its registry entry points.
#pragma once

#include "core/device_i.h"

#define HUX_MELLIS_VENDOR_ID 0x1678u
#define HUX_MELLIS_MAC_TYPE 0x40001u
#define HUX_MELLIS_DEVICE_ID_COUNT 2u
extern const UINT16 Global_MellisDeviceIds[HUX_MELLIS_DEVICE_ID_COUNT];

// 0x40001 for the family's devices, else 0.
HUX_MAC_TYPE _HuxMellisGetMacTypeFromVendorInfo(const HUX_ADAPTER_VENDOR_INFO* VendorInfo);
BOOLEAN _HuxIsFelvonMellisDevice(PCI_DEVICE* PciDevice);
// Stores the adapter's MAC type; TRUE when it is the family's.
BOOLEAN _HuxMellisSetMacTypeFromPci(HUX_ADAPTER_STRUCTURE* Adapter);
