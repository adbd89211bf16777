// PCI Express extended configuration space (4096 bytes), the configuration
// store, parent bridges, hot-plug slot control, payload alignment and the
// memory-mapped configuration window.
#pragma once

#include "types/hux_device.h"
#include "types/hux_types.h"

// Declares the PCI Express calls, from raw register access up to switching a slot's power. Access
// calls take either a dword index or a byte offset, so the unit must be checked at each call. The
// slot calls work on the bridge above a device: they read its capability registers into a 28-byte
// copy, test or change bits there and write the copy back. Powering a slot off can record devices
// in the saved-location list, which powering it on later consumes, so these two calls share state
// and belong in that order.
#define HUX_PCIEXP_CONFIG_BYTES 4096u
// 4096 / 4: the last dword index is 1023, while the last byte offset is 4095.
#define HUX_PCIEXP_CONFIG_DWORDS 1024u
// A saving climb uses one entry per device passed. When the list is full, power-off fails with
// HUX_NOT_ENOUGH_SPACE before it touches the slot.
#define HUX_PCIEXP_SAVED_LOCATIONS 32u
// The first 28 bytes of a PCI Express capability: what the slot calls read
// and write.
#define HUX_PCIEXP_CAP_REGISTER_SET_BYTES 28u

extern HUX_DEVICE_LOCATION Global_SavedDeviceLocations[HUX_PCIEXP_SAVED_LOCATIONS];
// Holds the number of used entries, not the highest index: with 3 saved, entries 0 to 2 are valid
// and the next one goes to index 3.
extern UINT32 Global_SavedDeviceLocationMaxIndex;

// ---- configuration access ----------------------------------------------------
HUX_STATUS _HuxOSReadPciExConfig32(HUX_DEVICE_LOCATION Location, UINT32 DwordIndex, UINT32* Value);
HUX_STATUS _HuxOSWritePciExConfig32(HUX_DEVICE_LOCATION Location, UINT32 DwordIndex, UINT32 Value);
HUX_STATUS HuxReadPciExConfig32(HUX_DEVICE_LOCATION Location, UINT32 DwordIndex, UINT32* Value);
HUX_STATUS HuxWritePciExConfig32(HUX_DEVICE_LOCATION Location, UINT32 DwordIndex, UINT32 Value);
HUX_STATUS HuxReadPciExConfigVariable(HUX_DEVICE_LOCATION Location, UINT32 DwordIndex, UINT8 ByteEnables,
                                      UINT32* Value);
HUX_STATUS HuxWritePciExConfigVariable(HUX_DEVICE_LOCATION Location, UINT32 DwordIndex, UINT8 ByteEnables,
                                       UINT32 Value);
HUX_STATUS HuxWritePciExConfig8(HUX_DEVICE_LOCATION Location, UINT32 Offset, UINT8 Value);
HUX_STATUS HuxWritePciExConfig16(HUX_DEVICE_LOCATION Location, UINT32 Offset, UINT16 Value);
HUX_STATUS HuxReadPciExConfigspace(HUX_DEVICE_LOCATION Location, UINT32 Offset, UINT32 Count, void* Buffer);
HUX_STATUS HuxWritePciExConfigSpace(HUX_DEVICE_LOCATION Location, UINT32 Offset, UINT32 Count, const void* Data);
HUX_STATUS HuxGetPciExDeviceInformation(HUX_DEVICE_LOCATION Location, void* Buffer, UINT32 Dwords);
BOOLEAN _HuxIsMultiFunctionDevice(HUX_DEVICE_LOCATION Location);
UINT8* HuxFindPciExCapability(void* Image, UINT8 CapabilityId, UINT32* Offset);
HUX_STATUS HuxHasPciExCapability(HUX_DEVICE_LOCATION Location, UINT8 CapabilityId, UINT32* Offset);
HUX_STATUS HuxScanPciExBus(HUX_DEVICE_LOCATION* Buffer, UINT32* Count);
HUX_STATUS HuxGetPciExpressBaseAddress(UINT32* Address);

// ---- configuration store ----------------------------------------------------------
INT32 _HuxFindStorageForConfigSpace(HUX_DEVICE_LOCATION Location, BOOLEAN* IsNew);
HUX_STATUS _HuxStoreConfigSpace(HUX_DEVICE_LOCATION Location);
HUX_STATUS _HuxRestoreConfigSpace(HUX_DEVICE_LOCATION Location);

// ---- bridges and slots ----------------------------------------------------------------
HUX_STATUS HuxGetPciExpParentBridge(HUX_DEVICE_LOCATION Location, HUX_DEVICE_LOCATION* Parent);
// BridgeSlot receives two bytes: the bridge's bus, then its device/function
// byte (the layout of a location's first two bytes).
HUX_STATUS HuxFindVirtualBridgeAssociatedWithTheSlot(HUX_DEVICE_LOCATION Location, UINT16* BridgeSlot);
// RegisterSet must have room for 28 bytes. BridgeSlot and CapabilityOffset may be null. A nonzero
// SkipCheck omits the capability test on Location itself.
HUX_STATUS HuxGetPciExpCapRegSetOfVBridge(HUX_DEVICE_LOCATION Location, BOOLEAN SkipCheck, UINT8* RegisterSet,
                                          UINT16* BridgeSlot, UINT32* CapabilityOffset);
// Location is the bridge that owns the slot, not the card in it.
HUX_STATUS HuxInitHotPlug(HUX_DEVICE_LOCATION Location);
// Save takes effect for the value 1 alone; other nonzero values save nothing.
HUX_STATUS HuxPowerOffSlot(HUX_DEVICE_LOCATION Location, BOOLEAN Save);
HUX_STATUS HuxPowerOnSlot(HUX_DEVICE_LOCATION Location, BOOLEAN Restore);
HUX_STATUS HuxFlashSlotLeds(HUX_DEVICE_LOCATION Location);
// Returns -1 when the bridge or its registers cannot be read.
INT32 HuxGetPhysicalSlotNumber(HUX_DEVICE_LOCATION Location);
BOOLEAN HuxIsCardPresent(const HUX_DEVICE_LOCATION* Location);
// Parent may be null. It can be written even when the result is FALSE, so test the result first.
BOOLEAN HuxIsHotplugCapable(HUX_DEVICE_LOCATION Location, HUX_DEVICE_LOCATION* Parent);
HUX_STATUS _HuxInitializePciExConfig(HUX_DEVICE_LOCATION Location);

// ---- memory-mapped configuration window ---------------------------------------------
HUX_STATUS _HuxGenericReadPciExConfig32(HUX_DEVICE_LOCATION Location, UINT32 DwordIndex, UINT32* Value);
HUX_STATUS _HuxGenericWritePciExConfig32(HUX_DEVICE_LOCATION Location, UINT32 DwordIndex, UINT32 Value);
HUX_STATUS _HuxGenericReadPciExConfigSpace(HUX_DEVICE_LOCATION Location, UINT32 Offset, UINT32 Length, void* Buffer);
HUX_STATUS _HuxGenericWritePciExConfigSpace(HUX_DEVICE_LOCATION Location, UINT32 Offset, UINT32 Length,
                                            const void* Data);

// Empties the saved-location list (a fresh process has none).
void _HuxResetPciExpressState(void);
