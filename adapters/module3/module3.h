// Hardware module 3, the 10-gigabit family: the MAC-type map and the
// identity tests behind its registry entry points.
#pragma once

#include "core/device_i.h"

#define HUX_QUORIN_VENDOR_ID 0x8086u
#define HUX_QUORIN_MAC_TYPE_VF 0x30064u

// The module's MAC type of each chip-layer MAC type, by chip-layer number;
// 0 for numbers the table does not name.
#define HUX_QUORIN_CHIP_MAC_TYPES 12u
extern const HUX_MAC_TYPE Global_QuorinMacTypeMap[HUX_QUORIN_CHIP_MAC_TYPES];
HUX_MAC_TYPE _HuxQuorinMapChipMacType(UINT32 ChipMacType);

#define HUX_QUORIN_VF_DEVICE_COUNT 4u
extern const UINT16 Global_QuorinVirtualFunctionIds[HUX_QUORIN_VF_DEVICE_COUNT];
BOOLEAN _HuxQuorinIsVirtualFunction(UINT16 DeviceId);

// The devices whose family supports the alternate NVM.
#define HUX_QUORIN_HULVANE_DEVICE_COUNT 2u
extern const UINT16 Global_QuorinHulvaneIds[HUX_QUORIN_HULVANE_DEVICE_COUNT];

struct quorin_hw;

// The module MAC type of a chip record's identity: its MAC type is cleared,
// a vendor other than 0x8086 gives 0, else the chip layer's device-id
// switch is run and its type mapped.
HUX_MAC_TYPE _HuxQuorinGetMacTypeFromSharedCode(quorin_hw* Hw);
// The same on the identity of a configuration image (a scratch record).
HUX_MAC_TYPE _HuxQuorinGetMacTypeFromPci(PCI_DEVICE* PciDevice);
// Sets the adapter's MAC type from its vendor information; TRUE when it is
// not 0, FALSE with the type unchanged when no scratch record can be had.
BOOLEAN _HuxQuorinSetMacTypeFromPci(HUX_ADAPTER_STRUCTURE* HuxAdapter);
BOOLEAN _HuxIsFelvonQuorinDevice(PCI_DEVICE* PciDevice);
