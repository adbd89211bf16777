// Bridges and hot-plug slots of PCI Express: the parent-bridge search, the
// slot's register set in the PCI Express capability of the bridge above it,
// power control with saving and restoring of the configuration spaces below,
// the slot indicators and the maximum payload size alignment.
#include <cstring>
#include <initializer_list>

#include "hwbus_i.h"
#include "os_i.h"
#include "pci_i.h"
#include "pciexp_i.h"

// Finds the bridge above a PCI Express device, then reads, edits and writes back its slot
// registers to switch power, drive the indicator or report the slot's state. The power calls climb
// with HuxGetPciExpParentBridge until they meet a hot-plug capable bridge, while the indicator,
// slot-number and presence calls use slot_bridge, which searches bus numbers downward. Power-off
// can fill the saved-location list during its climb, and a later power-on with restore empties it
// from the end. Payload alignment stands apart and works on plain PCI configuration images of a
// device and its parent bridge.
HUX_DEVICE_LOCATION Global_SavedDeviceLocations[HUX_PCIEXP_SAVED_LOCATIONS];
UINT32 Global_SavedDeviceLocationMaxIndex = 0;

namespace {

// Register-set bytes (offsets inside the PCI Express capability).
constexpr UINT32 kSlotCapabilities = 20;
constexpr UINT32 kSlotControlLow = 24;
// Upper byte of the 16-bit slot control register at offset 24, so masks used with it are the
// register's bits moved down by eight: 0x04 here is bit 10 of the register.
constexpr UINT32 kSlotControlHigh = 25;
constexpr UINT32 kSlotStatus = 26;
constexpr UINT8 kPowerControllerPresent = 0x02;
constexpr UINT8 kPowerIndicatorPresent = 0x10;
constexpr UINT8 kHotPlugCapable = 0x40;
constexpr UINT8 kHotPlugInterruptEnable = 0x20;
constexpr UINT8 kPowerIndicatorMask = 0x03;
// Inverted sense: a set bit means power off, a cleared bit means power on.
constexpr UINT8 kPowerControllerOff = 0x04;
constexpr UINT8 kPresenceDetect = 0x40;
constexpr UINT32 kDeviceControl = 8;
constexpr UINT32 kPayloadShift = 5;
// 0x7 << 5 is 0xE0, bits 5 to 7 of device control. The field is an exponent: 0 means 128 bytes, 1
// means 256, 2 means 512.
constexpr UINT32 kPayloadMask = 0x7u << kPayloadShift;
// Bridge chains deeper than the bus numbers allow are not followed.
constexpr UINT32 kMaxBridgeDepth = 256;

// As a parameter this array type decays to a pointer, so callees fill the caller's buffer and
// sizeof would not give 28 there. That is why the transfers pass the byte count by name.
typedef UINT8 RegisterSet[HUX_PCIEXP_CAP_REGISTER_SET_BYTES];

// Rebuilds a full location from the two-byte slot value. Slot 0x0803 gives first byte 0x03 (the
// bus) and second byte 0x08 (device/function). The fourth byte is not part of the slot value, so
// it is taken from near.
HUX_DEVICE_LOCATION slot_location(const HUX_DEVICE_LOCATION& near, UINT16 slot) {
    HUX_DEVICE_LOCATION location;
    std::memset(&location, 0, sizeof(location));
    location.Bytes[0] = static_cast<UINT8>(slot);
    location.Bytes[1] = static_cast<UINT8>(slot >> 8);
    location.Bytes[3] = near.Bytes[3];
    return location;
}

// If the capability is not found, set and offset stay untouched. If the read after it fails,
// offset has already been written, so callers must go by the status.
HUX_STATUS read_register_set(const HUX_DEVICE_LOCATION& location, RegisterSet set, UINT32* offset) {
    UINT32 capability = 0;
    HUX_STATUS status = HuxHasPciExCapability(location, HUX_PCI_CAPABILITY_PCI_EXPRESS, &capability);
    if (status != 0)
        return status;
    status = HuxReadPciExConfigspace(location, capability, HUX_PCIEXP_CAP_REGISTER_SET_BYTES, set);
    if (offset != nullptr)
        *offset = capability;
    return status;
}

// Writes all 28 bytes, not just the changed one. The set must therefore have been read from this
// same location, and offset must be the one found with it.
HUX_STATUS write_register_set(const HUX_DEVICE_LOCATION& location, const RegisterSet set, UINT32 offset) {
    return HuxWritePciExConfigSpace(location, offset, HUX_PCIEXP_CAP_REGISTER_SET_BYTES, set);
}

HUX_STATUS save_location(const HUX_DEVICE_LOCATION& location) {
    // Tested before the store, so the index never passes the end of the array.
    if (Global_SavedDeviceLocationMaxIndex >= HUX_PCIEXP_SAVED_LOCATIONS)
        return HUX_NOT_ENOUGH_SPACE;
    Global_SavedDeviceLocations[Global_SavedDeviceLocationMaxIndex++] = location;
    return HUX_SUCCESS;
}

// Climbs from the location to the first bridge whose slot is hot-plug
// capable, saving each device passed on the way when asked.
HUX_STATUS find_hot_plug_device(const HUX_DEVICE_LOCATION& location, HUX_DEVICE_LOCATION* bridge, RegisterSet set,
                                UINT32* offset, BOOLEAN save) {
    HUX_DEVICE_LOCATION current = location;
    for (UINT32 depth = 0; depth < kMaxBridgeDepth; ++depth) {
        HUX_DEVICE_LOCATION parent;
        HUX_STATUS status = HuxGetPciExpParentBridge(current, &parent);
        // Running out of parents empties the saved list, even when this climb was not saving, so a
        // later restore has nothing to replay.
        if (status != 0) {
            _HuxResetPciExpressState();
            return status;
        }
        // Saves the device just left, not the parent, so the hot-plug bridge itself is not
        // recorded. For a card under bridge A under hot-plug bridge B, the list receives the card
        // and then A.
        if (save) {
            (void)_HuxStoreConfigSpace(current);
            status = save_location(current);
            if (status != 0)
                return status;
        }
        if (!HuxIsPciExAdapter(parent)) {
            current = parent;
            continue;
        }
        status = read_register_set(parent, set, offset);
        if (status != 0)
            return status;
        // On success set and offset belong to the bridge handed back, so the caller can edit and
        // write them without another read.
        if ((set[kSlotCapabilities] & kHotPlugCapable) != 0) {
            *bridge = parent;
            return HUX_SUCCESS;
        }
        current = parent;
    }
    return HUX_PCI_INVALID_SLOT;
}

// What write_register_set needs to change a slot register. The contents are usable only after
// slot_bridge has returned 0.
struct SlotBridge {
    HUX_DEVICE_LOCATION location;
    RegisterSet set;
    UINT32 offset = 0;
};

HUX_STATUS slot_bridge(const HUX_DEVICE_LOCATION& location, BOOLEAN skip_check, SlotBridge* bridge) {
    UINT16 slot = 0;
    const HUX_STATUS status = HuxGetPciExpCapRegSetOfVBridge(location, skip_check, bridge->set, &slot, &bridge->offset);
    if (status == 0)
        bridge->location = slot_location(location, slot);
    return status;
}

} // namespace

// Scans the devices for a PCI Express bridge whose secondary bus is the bus of Location. For a
// device on bus 3 that is the bridge with 3 in header byte 25. Each call repeats the scan, so a
// climb costs one scan per level.
HUX_STATUS HuxGetPciExpParentBridge(HUX_DEVICE_LOCATION Location, HUX_DEVICE_LOCATION* Parent) {
    if (Parent == nullptr)
        return HUX_INVALID_PARAMETER;
    UINT32 count = HuxGetDeviceCount();
    if (count == 0)
        return HUX_PCI_INVALID_SLOT;
    auto* list = static_cast<HUX_DEVICE_LOCATION*>(HUX_ALLOC(sizeof(HUX_DEVICE_LOCATION) * count));
    if (list == nullptr)
        return HUX_RESOURCE_ALLOCATION_FAILED;
    (void)HuxScanForDevices(list, &count);
    HUX_STATUS status = HUX_PCI_INVALID_SLOT;
    for (UINT32 i = 0; i < count; ++i) {
        PCI_DEVICE image;
        // The length is in dwords: 64 of them make the 256 bytes in which the capability list
        // lies. A device that cannot be read is skipped and the search goes on.
        if (HuxGetPciDeviceInformation(list[i], &image, 64) != 0)
            continue;
        if (HuxFindPciCapability(&image, HUX_PCI_CAPABILITY_PCI_EXPRESS, nullptr) == nullptr ||
            image.ClassCode != HuxDeviceClassBridge)
            continue;
        HuxMaskedDebugPrint(0x400000, "%d.%d.%d has PCI Express Capability\n", list[i].Pci.Bus, list[i].Pci.Device,
                            list[i].Pci.Function);
        const auto* bytes = reinterpret_cast<const UINT8*>(&image);
        if (bytes[25] == Location.Pci.Bus) {
            *Parent = list[i];
            status = HUX_SUCCESS;
            // Leaves the loop instead of returning, so that the list is freed on this path too.
            break;
        }
    }
    HUX_FREE(list);
    return status;
}

// Unlike the parent search, this probes bus, device and function numbers directly and does not ask
// the bridge for a PCI Express capability. The first match ends the search.
HUX_STATUS HuxFindVirtualBridgeAssociatedWithTheSlot(HUX_DEVICE_LOCATION Location, UINT16* BridgeSlot) {
    if (BridgeSlot == nullptr)
        return HUX_INVALID_PARAMETER;
    // Counts down because a bridge normally sits on a lower bus than the one it leads to. The
    // counter is signed so that it can reach -1 and end the loop after bus 0.
    for (INT32 bus = Location.Pci.Bus; bus >= 0; --bus) {
        for (UINT32 device = 0; device < 32; ++device) {
            for (UINT32 function = 0; function < 8; ++function) {
                HUX_DEVICE_LOCATION candidate;
                std::memset(&candidate, 0, sizeof(candidate));
                candidate.Pci.Bus = static_cast<UINT32>(bus);
                candidate.Pci.Device = device;
                candidate.Pci.Function = function;
                candidate.Pci.Segment = Location.Pci.Segment;
                UINT8 image[64];
                if (HuxGetPciDeviceInformation(candidate, image, 16) != 0)
                    continue;
                const UINT16 vendor = static_cast<UINT16>(image[0] | image[1] << 8);
                const UINT16 id = static_cast<UINT16>(image[2] | image[3] << 8);
                // An ID of 0xFFFF is what an absent function reads as. The low four bits of the
                // header type must be 1, a PCI-to-PCI bridge; the mask drops the multi-function
                // flag, so 0x81 passes as well as 0x01.
                if (vendor == 0xFFFF || id == 0xFFFF || (image[14] & 0x0F) != 1 || image[25] != Location.Pci.Bus)
                    continue;
                *BridgeSlot = static_cast<UINT16>(candidate.Bytes[0] | candidate.Bytes[1] << 8);
                HuxMaskedDebugPrint(0x400000, "The Viryual Bridge  Bus %x, Dev %x and Function %x\n", bus, device,
                                    function);
                return HUX_SUCCESS;
            }
        }
    }
    return HUX_PCI_NOT_VALID_SLOT;
}

HUX_STATUS HuxGetPciExpCapRegSetOfVBridge(HUX_DEVICE_LOCATION Location, BOOLEAN SkipCheck, UINT8* RegisterSetOut,
                                          UINT16* BridgeSlot, UINT32* CapabilityOffset) {
    if (RegisterSetOut == nullptr)
        return HUX_INVALID_PARAMETER;
    HUX_STATUS status;
    if (!SkipCheck) {
        status = HuxHasPciExCapability(Location, HUX_PCI_CAPABILITY_PCI_EXPRESS, nullptr);
        if (status != 0) {
            HuxMaskedDebugPrint(0x400000, "Adapter at %d.%d.%d not PCI Express Capable\n", Location.Pci.Bus,
                                Location.Pci.Device, Location.Pci.Function);
            return status;
        }
    }
    UINT16 slot = 0;
    status = HuxFindVirtualBridgeAssociatedWithTheSlot(Location, &slot);
    if (status != 0) {
        HuxMaskedDebugPrint(0x400000, "Could not find Virtual Bridge associated with slot\n");
        return status;
    }
    const HUX_DEVICE_LOCATION bridge = slot_location(Location, slot);
    UINT32 offset = 0;
    status = read_register_set(bridge, RegisterSetOut, &offset);
    // Both outputs are written even if the register read failed, and the offset is 0 when no
    // capability was found. They mean something only with a zero status.
    if (BridgeSlot != nullptr)
        *BridgeSlot = slot;
    if (CapabilityOffset != nullptr)
        *CapabilityOffset = offset;
    return status;
}

HUX_STATUS HuxInitHotPlug(HUX_DEVICE_LOCATION Location) {
    RegisterSet set;
    UINT32 offset = 0;
    HUX_STATUS status = read_register_set(Location, set, &offset);
    if (status != 0)
        return status;
    // Clears bit 5 and keeps the rest of the byte: 0x38 becomes 0x18.
    set[kSlotControlLow] &= static_cast<UINT8>(~kHotPlugInterruptEnable);
    status = write_register_set(Location, set, offset);
    if (status != 0)
        return status;
    HuxDelayMilliseconds(500);
    return HUX_SUCCESS;
}

// The climb, with its optional saving, has to come first, because the devices below lose their
// configuration once power is gone. The switch itself is one control bit, written and then read
// back to decide the result.
HUX_STATUS HuxPowerOffSlot(HUX_DEVICE_LOCATION Location, BOOLEAN Save) {
    HUX_DEVICE_LOCATION bridge;
    RegisterSet set;
    UINT32 offset = 0;
    HUX_STATUS status = find_hot_plug_device(Location, &bridge, set, &offset, Save == 1);
    if (status != 0)
        return status;
    status = HuxInitHotPlug(bridge);
    if (status != 0)
        return status;
    // Without a power controller the off bit has nothing to act on, so the call stops before
    // writing it.
    if ((set[kSlotCapabilities] & kPowerControllerPresent) == 0) {
        HuxMaskedDebugPrint(0x400000, "The slot doesnot have Power controller present, cannot "
                                      "switch off power\n");
        return HUX_NOT_IMPLEMENTED;
    }
    if ((set[kSlotControlHigh] & kPowerControllerOff) != 0)
        HuxMaskedDebugPrint(0x400000, "power is already off\n");
    else
        HuxMaskedDebugPrint(0x400000, "power is on!!!!!\n");
    set[kSlotControlHigh] |= kPowerControllerOff;
    status = write_register_set(bridge, set, offset);
    if (status != 0)
        return status;
    HuxMaskedDebugPrint(0x400000, "Wrote 1 to turn off power\n");
    // Gives the bridge time to act before the read-back.
    HuxDelayMilliseconds(200);
    // The offset is already known from the climb, hence the null.
    status = read_register_set(bridge, set, nullptr);
    if (status != 0)
        return status;
    if ((set[kSlotControlHigh] & kPowerControllerOff) != 0)
        return HUX_SUCCESS;
    HuxMaskedDebugPrint(0x400000, "power is still on!!!!!\n");
    return HUX_NOT_IMPLEMENTED;
}

HUX_STATUS HuxPowerOnSlot(HUX_DEVICE_LOCATION Location, BOOLEAN Restore) {
    HUX_DEVICE_LOCATION bridge;
    RegisterSet set;
    UINT32 offset = 0;
    // Climbs without saving, so the entries recorded at power-off are still there for the restore
    // below.
    HUX_STATUS status = find_hot_plug_device(Location, &bridge, set, &offset, FALSE);
    if (status != 0)
        return status;
    set[kSlotControlHigh] &= static_cast<UINT8>(~kPowerControllerOff);
    status = write_register_set(bridge, set, offset);
    if (status != 0)
        return status;
    // One second for the slot to come up, before the read-back and before a restore reaches for
    // the devices.
    HuxDelayMilliseconds(1000);
    HuxMaskedDebugPrint(0x400000, "Wrote 0 to turn on power\n");
    status = read_register_set(bridge, set, nullptr);
    if (status != 0)
        return status;
    if ((set[kSlotControlHigh] & kPowerControllerOff) != 0) {
        HuxMaskedDebugPrint(0x400000, "power is still off!!!!!\n");
        return HUX_NOT_IMPLEMENTED;
    }
    HuxMaskedDebugPrint(0x400000, "power is back and on\n");
    if (Restore != 1)
        return HUX_SUCCESS;
    status = HUX_SUCCESS;
    // Works from the last entry to the first, the reverse of the climb. Bridges nearer the slot
    // are restored before what hangs below them, since a device cannot be reached until the
    // bridges above it have their bus numbers back. An empty list gives HUX_SUCCESS.
    while (Global_SavedDeviceLocationMaxIndex > 0) {
        const HUX_DEVICE_LOCATION saved = Global_SavedDeviceLocations[Global_SavedDeviceLocationMaxIndex - 1];
        status = _HuxRestoreConfigSpace(saved);
        HuxMaskedDebugPrint(0x400000, "Status from restore config space %d\n", status);
        if (status != 0)
            break;
        HuxDelayMilliseconds(1000);
        // The entry is dropped only after its restore succeeded. After a failure it stays at the
        // end of the list with those before it, and another call with Restore set to 1 starts from
        // it.
        --Global_SavedDeviceLocationMaxIndex;
    }
    return status;
}

// Blocks the caller for about ten seconds while the indicator blinks.
HUX_STATUS HuxFlashSlotLeds(HUX_DEVICE_LOCATION Location) {
    SlotBridge bridge;
    HUX_STATUS status = slot_bridge(Location, FALSE, &bridge);
    if (status != 0)
        return status;
    if ((bridge.set[kSlotCapabilities] & kPowerIndicatorPresent) == 0)
        return HUX_NOT_IMPLEMENTED;
    // In the slot control register 2 makes the power indicator blink and 3 turns it off, so the
    // indicator ends up off whatever its state was before.
    for (UINT8 indicator : {UINT8{2}, UINT8{3}}) {
        // Replaces the two indicator bits and keeps the others, among them the power controller
        // bit: 0x05 becomes 0x06 and then 0x07.
        bridge.set[kSlotControlHigh] =
            static_cast<UINT8>((bridge.set[kSlotControlHigh] & ~kPowerIndicatorMask) | indicator);
        status = write_register_set(bridge.location, bridge.set, bridge.offset);
        if (status != 0)
            return status;
        if (indicator == 2)
            HuxDelayMilliseconds(10000);
    }
    return HUX_SUCCESS;
}

INT32 HuxGetPhysicalSlotNumber(HUX_DEVICE_LOCATION Location) {
    SlotBridge bridge;
    if (slot_bridge(Location, FALSE, &bridge) != 0)
        return -1;
    UINT32 capabilities;
    // Copied rather than cast, because the byte array need not be aligned for a UINT32.
    std::memcpy(&capabilities, bridge.set + kSlotCapabilities, sizeof(capabilities));
    // The slot number fills bits 19 to 31: 0x00280000 gives 5. Thirteen bits reach at most 8191,
    // so a real number cannot be mistaken for -1.
    return static_cast<INT32>(capabilities >> 19);
}

BOOLEAN HuxIsCardPresent(const HUX_DEVICE_LOCATION* Location) {
    if (Location == nullptr)
        return FALSE;
    // The slot may be empty: the location itself is not asked for its
    // capability.
    SlotBridge bridge;
    // A failed lookup also answers FALSE, so FALSE does not prove that the slot is empty.
    if (slot_bridge(*Location, TRUE, &bridge) != 0)
        return FALSE;
    return (bridge.set[kSlotStatus] & kPresenceDetect) != 0 ? TRUE : FALSE;
}

BOOLEAN HuxIsHotplugCapable(HUX_DEVICE_LOCATION Location, HUX_DEVICE_LOCATION* Parent) {
    // Bus 0 is the root, with no bridge above it to own a slot. Parent is left unwritten here.
    if (Location.Pci.Bus == 0)
        return FALSE;
    HUX_DEVICE_LOCATION current = Location;
    for (UINT32 depth = 0; depth < kMaxBridgeDepth; ++depth) {
        HUX_DEVICE_LOCATION parent;
        if (HuxGetPciExpParentBridge(current, &parent) != 0)
            break;
        if (Parent != nullptr)
            *Parent = parent;
        SlotBridge bridge;
        if (slot_bridge(Location, FALSE, &bridge) == 0 && (bridge.set[kSlotCapabilities] & kHotPlugCapable) != 0)
            return TRUE;
        current = parent;
        // The climb has reached the root bus, so no further parent can be found.
        if (current.Pci.Bus == 0)
            break;
    }
    return FALSE;
}

// Compares the maximum payload size of a device with that of its parent bridge and lowers the
// larger one, since a packet bigger than the receiver's setting is rejected. Other bridges further
// up are not looked at.
HUX_STATUS _HuxInitializePciExConfig(HUX_DEVICE_LOCATION Location) {
    HUX_DEVICE_LOCATION bridge;
    HUX_STATUS status = HuxGetPciExpParentBridge(Location, &bridge);
    if (status != 0)
        return status;

    PCI_DEVICE device_image;
    status = HuxGetPciDeviceInformation(Location, &device_image, 64);
    if (status != 0) {
        HuxMaskedDebugPrint(0x400000, "PCIe Init Error: cannot get PCI device information\n");
        return status;
    }
    UINT32 device_cap = 0;
    // The + 4 covers the whole dword copied further down, keeping that copy inside the image. A
    // missing capability means there is nothing to align and counts as success, while a failed
    // image read is returned as an error.
    if (HuxFindPciCapability(&device_image, HUX_PCI_CAPABILITY_PCI_EXPRESS, &device_cap) == nullptr ||
        device_cap + kDeviceControl + 4 > sizeof(PCI_DEVICE)) {
        HuxMaskedDebugPrint(0x400000, "PCIe Init Error: cannot get PCI capability structure\n");
        return HUX_SUCCESS;
    }
    PCI_DEVICE bridge_image;
    status = HuxGetPciDeviceInformation(bridge, &bridge_image, 64);
    if (status != 0) {
        HuxMaskedDebugPrint(0x400000, "PCIe Init Error: cannot get Bridge device information\n");
        return status;
    }
    UINT32 bridge_cap = 0;
    if (HuxFindPciCapability(&bridge_image, HUX_PCI_CAPABILITY_PCI_EXPRESS, &bridge_cap) == nullptr ||
        bridge_cap + kDeviceControl + 4 > sizeof(PCI_DEVICE)) {
        HuxMaskedDebugPrint(0x400000, "PCIe Init Error: cannot get Bridge capability structure\n");
        return HUX_SUCCESS;
    }

    // Capabilities start on dword boundaries: the device control register
    // is the low half of the dword at capability + 8.
    UINT32 device_control = 0, bridge_control = 0;
    std::memcpy(&device_control, reinterpret_cast<UINT8*>(&device_image) + device_cap + kDeviceControl,
                sizeof(device_control));
    std::memcpy(&bridge_control, reinterpret_cast<UINT8*>(&bridge_image) + bridge_cap + kDeviceControl,
                sizeof(bridge_control));
    // A device control value of 0x2840 gives 0x40 >> 5 = 2, or 512 bytes; 0x2820 gives 1, or 256
    // bytes.
    const UINT32 device_payload = (device_control & kPayloadMask) >> kPayloadShift;
    const UINT32 bridge_payload = (bridge_control & kPayloadMask) >> kPayloadShift;
    if (device_payload == bridge_payload)
        return HUX_SUCCESS;
    HuxMaskedDebugPrint(0x400000,
                        "PCIe Init: MAX Payload misalignment found (Bridge: 0x%X, NIC: 0x%X). "
                        "Align to lower value.\n",
                        bridge_payload, device_payload);
    if (device_payload > bridge_payload) {
        // Only the payload field changes: with a bridge value of 1, 0x2840 becomes 0x2820.
        const UINT32 value = (device_control & ~kPayloadMask) | bridge_payload << kPayloadShift;
        // The write takes a dword index, so the byte offset is divided by 4: a capability at 0x60
        // gives (0x60 + 8) / 4 = 26.
        return HuxWritePciConfig32(Location, (device_cap + kDeviceControl) / 4u, value);
    }
    // Here the bridge has the larger value, so the bridge is the one written and the device keeps
    // its setting.
    const UINT32 value = (bridge_control & ~kPayloadMask) | device_payload << kPayloadShift;
    return HuxWritePciConfig32(bridge, (bridge_cap + kDeviceControl) / 4u, value);
}
