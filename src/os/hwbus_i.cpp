// Device locations, the device count and device descriptions: the bus scan's
// locations turned into HUX_DEVICE records, the lookups between slot words,
// configuration images and locations, and the device-ID substitutions.
#include "hwbus_i.h"

#include <cstring>

#include "core/huxmodules.h"
#include "os_i.h"
#include "pci_i.h"

// Turns the results of a PCI bus scan into device records and finds a location again from a slot
// word, a configuration image or a record. The slot and image lookups fill a ScannedList through
// scan_devices, which counts first and then scans, and return the first match.
// HuxGetDeviceInformation describes one location: a physical function from its configuration
// header, a virtual one through its module. This table is the shared state: HuxSubstituteDeviceId
// fills it and later descriptions take their IDs from it, so a substitution has to be registered
// before a record is built, unless that record is handed in for patching.
HUX_SUBST_DEVICE_ROW Global_SubstDeviceTable[HUX_SUBST_DEVICE_ROWS];

namespace {

// Bits 16 to 23 are left out, so the slot words 0x00AB0300 and 0x00000300 both reduce to
// 0x00000300 and count as the same slot.
constexpr UINT32 kSlotMask = 0xFF00FFFFu; // segment, bus, device, function
// 16 dwords are the 64 bytes of the standard PCI header, which holds the IDs, the class codes and
// the six BARs.
constexpr UINT32 kHeaderDwords = 16;

// The scanned locations in a zero-filled list the caller frees.
struct ScannedList {
    // Null until scan_devices allocates it. The destructor frees it on every return path, so a
    // lookup copies the location out before it returns. Copying the struct itself would free the
    // block twice; pass it by reference.
    HUX_DEVICE_LOCATION* entries = nullptr;
    UINT32 count = 0;
    ~ScannedList() {
        if (entries != nullptr)
            HUX_FREE(entries);
    }
};

// Keeps an empty bus apart from a failed allocation. HuxGetDeviceLocationFromPciDevice returns a
// different code for each, while the two slot lookups fold both into HUX_PCI_NOT_VALID_SLOT.
enum class ScanResult { Ok, NoDevices, NoMemory };

// Sizes the list from a first count, then scans into it. The second scan receives the address of
// list.count, so callers loop over the count it leaves there; its status is ignored.
ScanResult scan_devices(ScannedList& list) {
    list.count = HuxGetDeviceCount();
    if (list.count == 0)
        return ScanResult::NoDevices;
    list.entries = static_cast<HUX_DEVICE_LOCATION*>(HUX_ALLOC(sizeof(HUX_DEVICE_LOCATION) * list.count));
    if (list.entries == nullptr)
        return ScanResult::NoMemory;
    (void)HuxScanForDevices(list.entries, &list.count);
    return ScanResult::Ok;
}

// A nonzero lookup status means there is no row for this location, and the record stays as it is.
// VendorId must already be filled in, because it decides whether the vendor changes too. A second
// run gives the same result, which HuxGetDeviceInformation relies on for physical functions.
void apply_substitution(HUX_DEVICE_LOCATION* location, HUX_DEVICE* device) {
    UINT16 substitute = 0;
    if (HuxGetSubstitutedDeviceId(location, &substitute) != 0)
        return;
    device->DeviceId = substitute;
    if (device->VendorId != HUX_SUBSTITUTION_KEEPS_VENDOR)
        device->VendorId = HUX_OWN_VENDOR_ID;
}

// Appends at ResourceCount, so the record must start with that count at zero. Once
// HUX_MAX_IO_RESOURCES entries are taken, further resources are dropped without an error.
void add_resource(HUX_DEVICE* device, UINT32 type, HUX_PHYSICAL_ADDRESS address) {
    if (device->ResourceCount >= HUX_MAX_IO_RESOURCES)
        return;
    device->IoResource[device->ResourceCount].Type = type;
    device->IoResource[device->ResourceCount].MemoryAddress = address;
    ++device->ResourceCount;
}

// BAR0 is always recorded; a later BAR that reads 0 is skipped. I/O BARs
// have bit 0 set; a memory BAR at an even index with type bits 2 is 64 bits
// wide and takes the next BAR as its high half.
void decode_bars(const PCI_DEVICE& image, HUX_DEVICE* device) {
    const UINT32 bars[6] = {image.Bar0, image.Bar1, image.Bar2, image.Bar3, image.Bar4, image.Bar5};
    for (UINT32 index = 0; index < 6; ++index) {
        const UINT32 bar = bars[index];
        if (index > 0 && bar == 0)
            continue;
        if ((bar & 1u) != 0) {
            add_resource(device, HuxIoResourcePorts, bar & ~0xFu);
        } else if (index % 2 == 0 && ((bar >> 1) & 3u) == 2 && index + 1 < 6) {
            // With Bar0 = 0xF000000C and Bar1 = 0x00000001 the type bits are 2 and the address
            // becomes 0x1F0000000. The cast comes before the shift because shifting a 32-bit value
            // by 32 is undefined.
            const HUX_PHYSICAL_ADDRESS address =
                static_cast<HUX_PHYSICAL_ADDRESS>(bars[index + 1]) << 32 | (bar & ~0xFu);
            add_resource(device, HuxIoResourceMemory, address);
            // The high half is used up; without this step it would be recorded again as a BAR of
            // its own.
            ++index;
        } else {
            add_resource(device, HuxIoResourceMemory, bar & ~0xFu);
        }
    }
}

} // namespace

BOOLEAN HuxIsDeviceAHuxDevice(const HUX_DEVICE* Device) {
    return Device != nullptr && Device->Signature == HUX_DEVICE_SIGNATURE;
}

// The signature sits in the second word, which leaves the first one free for the slot bits.
BOOLEAN HuxIsDeviceLocationAHuxDeviceLocation(const HUX_DEVICE_LOCATION* Location) {
    return Location != nullptr && Location->Words[1] == HUX_DEVICE_SIGNATURE;
}

// Compares the first two words bit for bit, without kSlotMask. Null matches nothing, not even
// another null.
BOOLEAN HuxDoDeviceLocationsMatch(const HUX_DEVICE_LOCATION* First, const HUX_DEVICE_LOCATION* Second) {
    return First != nullptr && Second != nullptr && First->Words[0] == Second->Words[0] &&
           First->Words[1] == Second->Words[1];
}

// Passing no buffer makes HUX_NOT_ENOUGH_SPACE the expected answer; any other status, success
// included, yields 0. HuxScanPciBus is called directly because HuxScanForDevices would turn that
// status into success.
UINT32 HuxGetDeviceCount(void) {
    UINT32 count = 0;
    return HuxScanPciBus(nullptr, &count) == HUX_NOT_ENOUGH_SPACE ? count : 0;
}

// A failure status reaches the caller only when the count is 0; with a nonzero count the result is
// HUX_SUCCESS.
HUX_STATUS HuxScanForDevices(HUX_DEVICE_LOCATION* Buffer, UINT32* Count) {
    if (Count == nullptr)
        return HUX_INVALID_PARAMETER;
    const HUX_STATUS status = HuxScanPciBus(Buffer, Count);
    return status != 0 && *Count != 0 ? HUX_SUCCESS : status;
}

HUX_STATUS HuxScanForPhysicalDevices(HUX_DEVICE_LOCATION* Buffer, UINT32* Count) {
    return HuxScanForDevices(Buffer, Count);
}

HUX_STATUS _HuxFillPciConfigSpec(HUX_DEVICE_LOCATION Location, void* Image, UINT32 Dwords) {
    return HuxGetPciDeviceInformation(Location, Image, Dwords);
}

HUX_STATUS _HuxFillDeviceStructure(HUX_DEVICE_LOCATION* Location, HUX_DEVICE* Device) {
    if (Location == nullptr || Device == nullptr)
        return HUX_INVALID_PARAMETER;
    // The header is read as the hardware has it: the substitution is applied
    // to the record afterwards, where a vendor of 0x1678 keeps its vendor ID
    // (substituting in the image first would hide that vendor).
    PCI_DEVICE image;
    std::memset(&image, 0, sizeof(image));
    const HUX_STATUS status = _HuxOSReadPciConfigSpace(*Location, kHeaderDwords, &image);
    if (status != 0)
        return status;
    // The clear also sets ResourceCount to zero, which is where decode_bars starts appending.
    std::memset(Device, 0, sizeof(*Device));
    Device->Signature = HUX_DEVICE_SIGNATURE;
    Device->VendorId = image.VendorId;
    Device->DeviceId = image.DeviceId;
    Device->SubVendorId = image.SubsystemVendorId;
    Device->SubSystemId = image.SubsystemId;
    Device->RevisionId = image.RevisionId;
    Device->Class = image.ClassCode;
    Device->SubClass = image.SubclassCode;
    Device->InterruptInfo.Valid = 1;
    Device->InterruptInfo.Irq = image.InterruptLine;
    // Kept whole, so that HuxGetDeviceLocationFromHuxDevice can later lead from the record back to
    // the device.
    Device->DeviceLocation = *Location;
    decode_bars(image, Device);
    apply_substitution(Location, Device);
    return HUX_SUCCESS;
}

HUX_STATUS HuxGetDeviceInformation(HUX_DEVICE_LOCATION* Location, HUX_DEVICE* Device) {
    if (Location == nullptr || Device == nullptr)
        return HUX_INVALID_PARAMETER;
    // A virtual function is described by the module that made its location.
    const HUX_STATUS status =
        Location->Vf.IsVirtualDevice == 1
            ? HuxModuleGetVirtualDeviceInformation(Location->Vf.SupportedModule, *Location, Device)
            : _HuxFillDeviceStructure(Location, Device);
    // For a physical function this repeats what _HuxFillDeviceStructure has done, with no further
    // effect. For a virtual one it is the step here that brings in the substitution table.
    if (status == 0)
        apply_substitution(Location, Device);
    return status;
}

HUX_STATUS HuxGetDeviceLocationFromHuxDevice(const HUX_DEVICE* Device, HUX_DEVICE_LOCATION* Location) {
    if (Device == nullptr || Location == nullptr)
        return HUX_INVALID_PARAMETER;
    if (!HuxIsDeviceAHuxDevice(Device))
        return HUX_PCI_NOT_VALID_SLOT;
    std::memcpy(Location, &Device->DeviceLocation, sizeof(*Location));
    return HUX_SUCCESS;
}

// Takes its arguments unchecked: both pointers must be valid and Image must have room for 64
// bytes. HuxGetPciDeviceFromHuxDevice is the entry that checks the pointers and the signature.
HUX_STATUS _HuxGetPciDeviceFromHuxDevice(const HUX_DEVICE* Device, void* Image) {
    HUX_DEVICE_LOCATION location;
    std::memcpy(&location, &Device->DeviceLocation, sizeof(location));
    const HUX_STATUS status = HuxGetPciDeviceInformation(location, Image, kHeaderDwords);
    // A virtual function's record is its module's description: its own id
    // fields read 0xFFFF (a VF takes its ids from its PF), and the library's
    // VF location names no function on the bus. The image carries the
    // description's identity, as the record does.
    if (HuxIsDeviceLocationAHuxDeviceLocation(&location) && location.Vf.IsVirtualDevice == 1) {
        // Patching a local copy means Image needs no particular alignment. Fields not overwritten
        // below, such as the BARs, go back unchanged.
        PCI_DEVICE header{};
        std::memcpy(&header, Image, kHeaderDwords * 4);
        header.VendorId = Device->VendorId;
        header.DeviceId = Device->DeviceId;
        header.SubsystemVendorId = Device->SubVendorId;
        header.SubsystemId = Device->SubSystemId;
        header.RevisionId = Device->RevisionId;
        header.ClassCode = static_cast<UINT8>(Device->Class);
        header.SubclassCode = Device->SubClass;
        std::memcpy(Image, &header, kHeaderDwords * 4);
    }
    return status;
}

HUX_STATUS HuxGetPciDeviceFromHuxDevice(const HUX_DEVICE* Device, void* Image) {
    if (Device == nullptr || Image == nullptr || !HuxIsDeviceAHuxDevice(Device))
        return HUX_INVALID_PARAMETER;
    return _HuxGetPciDeviceFromHuxDevice(Device, Image);
}

// Index counts only resources of the requested type: with memory, ports, memory recorded, Index 1
// and HuxIoResourceMemory give the third entry. A result of 0 can mean no such resource or a
// recorded address of 0.
HUX_PHYSICAL_ADDRESS HuxGetMemoryResource(const HUX_DEVICE* Device, UINT32 Index, UINT32 Type) {
    if (!HuxIsDeviceAHuxDevice(Device))
        return 0;
    // Keeps the loop inside the array even if the record holds a larger count.
    const UINT32 count = Device->ResourceCount < HUX_MAX_IO_RESOURCES ? Device->ResourceCount : HUX_MAX_IO_RESOURCES;
    UINT32 seen = 0;
    for (UINT32 i = 0; i < count; ++i) {
        if (Device->IoResource[i].Type != Type)
            continue;
        if (seen++ == Index)
            return Device->IoResource[i].MemoryAddress;
    }
    return 0;
}

HUX_STATUS HuxGetDeviceLocationFromPciSlot(const HUX_DEVICE_LOCATION* Slot, HUX_DEVICE_LOCATION* Location) {
    if (Slot == nullptr || Location == nullptr)
        return HUX_INVALID_PARAMETER;
    // A location that already carries the device signature (in its first
    // word, or in the second as library-made locations do) is kept whole.
    if (Slot->Words[0] == HUX_DEVICE_SIGNATURE || HuxIsDeviceLocationAHuxDeviceLocation(Slot)) {
        std::memcpy(Location, Slot, sizeof(*Location));
        return HUX_SUCCESS;
    }
    ScannedList list;
    if (scan_devices(list) != ScanResult::Ok)
        return HUX_PCI_NOT_VALID_SLOT;
    const UINT32 wanted = Slot->Words[0] & kSlotMask;
    for (UINT32 i = 0; i < list.count; ++i) {
        if ((list.entries[i].Words[0] & kSlotMask) == wanted) {
            std::memcpy(Location, &list.entries[i], sizeof(*Location));
            return HUX_SUCCESS;
        }
    }
    return HUX_PCI_NOT_VALID_SLOT;
}

// Matches on the first two bytes alone. The segment bits that kSlotMask keeps play no part, and
// the first match in scan order wins.
HUX_STATUS HuxGetDeviceLocationFromPciExpressSlot(const HUX_DEVICE_LOCATION* Slot, HUX_DEVICE_LOCATION* Location) {
    if (Slot == nullptr || Location == nullptr)
        return HUX_INVALID_PARAMETER;
    ScannedList list;
    if (scan_devices(list) != ScanResult::Ok)
        return HUX_PCI_NOT_VALID_SLOT;
    for (UINT32 i = 0; i < list.count; ++i) {
        if (list.entries[i].Bytes[0] == Slot->Bytes[0] && list.entries[i].Bytes[1] == Slot->Bytes[1]) {
            std::memcpy(Location, &list.entries[i], sizeof(*Location));
            return HUX_SUCCESS;
        }
    }
    return HUX_PCI_NOT_VALID_SLOT;
}

// Describes the scanned locations in turn and compares five identity fields. The descriptions
// carry substituted IDs, so Image must carry them too in order to match. Of several identical
// cards, the first in scan order is returned.
HUX_STATUS HuxGetDeviceLocationFromPciDevice(const void* Image, HUX_DEVICE_LOCATION* Location) {
    if (Image == nullptr || Location == nullptr)
        return HUX_INVALID_PARAMETER;
    PCI_DEVICE header;
    std::memcpy(&header, Image, 64);
    ScannedList list;
    switch (scan_devices(list)) {
    case ScanResult::NoDevices:
        return HUX_PCI_NOT_VALID_SLOT;
    case ScanResult::NoMemory:
        return HUX_NOT_ENOUGH_SPACE;
    case ScanResult::Ok:
        break;
    }
    for (UINT32 i = 0; i < list.count; ++i) {
        HUX_DEVICE device;
        if (HuxGetDeviceInformation(&list.entries[i], &device) != 0)
            break;
        if (device.VendorId == header.VendorId && device.DeviceId == header.DeviceId &&
            device.SubVendorId == header.SubsystemVendorId && device.SubSystemId == header.SubsystemId &&
            device.RevisionId == header.RevisionId) {
            std::memcpy(Location, &list.entries[i], sizeof(*Location));
            return HUX_SUCCESS;
        }
    }
    return HUX_PCI_NOT_VALID_SLOT;
}

HUX_STATUS HuxSubstituteDeviceId(const HUX_DEVICE_LOCATION* Location, UINT16 DeviceId, void* Record) {
    // Zero is refused because a row whose DeviceId is 0 counts as free.
    if (Location == nullptr || DeviceId == 0)
        return HUX_INVALID_PARAMETER;
    HUX_SUBST_DEVICE_ROW* row = nullptr;
    // The whole table is searched for the slot before a free row is considered, so registering a
    // slot again replaces its row instead of adding a second one.
    for (auto& candidate : Global_SubstDeviceTable) {
        if (candidate.DeviceId != 0 && (candidate.Location.Words[0] & kSlotMask) == (Location->Words[0] & kSlotMask)) {
            row = &candidate;
            break;
        }
    }
    if (row == nullptr) {
        for (auto& candidate : Global_SubstDeviceTable) {
            if (candidate.DeviceId == 0) {
                row = &candidate;
                break;
            }
        }
    }
    // The table is full and the slot is not in it; Record has not been touched at this point.
    if (row == nullptr)
        return HUX_NOT_ENOUGH_SPACE;
    row->DeviceId = DeviceId;
    // The full location is stored, not just the masked slot, because HuxGetSubstitutedDeviceId
    // compares both words exactly.
    std::memcpy(&row->Location, Location, sizeof(row->Location));

    if (Record != nullptr) {
        auto* device = static_cast<HUX_DEVICE*>(Record);
        // The signature tells a device record from a raw configuration image, so Record must point
        // to one of these two.
        if (HuxIsDeviceAHuxDevice(device)) {
            device->DeviceId = DeviceId;
            if (device->VendorId != HUX_SUBSTITUTION_KEEPS_VENDOR)
                device->VendorId = HUX_OWN_VENDOR_ID;
        } else {
            auto* image = static_cast<PCI_DEVICE*>(Record);
            image->DeviceId = DeviceId;
            image->VendorId = HUX_OWN_VENDOR_ID;
        }
    }
    return HUX_SUCCESS;
}

// DeviceId is written only on a match, so a caller must check the status before using it.
HUX_STATUS HuxGetSubstitutedDeviceId(const HUX_DEVICE_LOCATION* Location, UINT16* DeviceId) {
    if (Location == nullptr || DeviceId == nullptr)
        return HUX_INVALID_PARAMETER;
    for (const auto& row : Global_SubstDeviceTable) {
        if (row.DeviceId != 0 && row.Location.Words[0] == Location->Words[0] &&
            row.Location.Words[1] == Location->Words[1]) {
            *DeviceId = row.DeviceId;
            return HUX_SUCCESS;
        }
    }
    return HUX_PCI_NOT_VALID_SLOT;
}
