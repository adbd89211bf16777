// Hardware module 6, the switch host interface: the identity tests behind
// its registry entry points.
#pragma once

#include "core/device_i.h"

#define HUX_PLIMSK_MAC_TYPE_PF 0x60001u
#define HUX_PLIMSK_MAC_TYPE_VF 0x60002u

typedef struct {
    UINT16 DeviceId;
    HUX_MAC_TYPE MacType;
} HUX_PLIMSK_DEVICE;
#define HUX_PLIMSK_DEVICE_COUNT 4u
extern const HUX_PLIMSK_DEVICE Global_PlimskDevices[HUX_PLIMSK_DEVICE_COUNT];

HUX_MAC_TYPE _HuxPlimskGetMacTypeFromPci(PCI_DEVICE* PciDevice);
BOOLEAN _HuxIsFelvonPlimskDevice(PCI_DEVICE* PciDevice);
BOOLEAN _HuxPlimskSetMacTypeFromPci(HUX_ADAPTER_STRUCTURE* Adapter);
