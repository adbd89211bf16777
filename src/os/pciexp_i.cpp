// PCI Express extended configuration space: dword and byte access, the
// capability search by configuration reads, the scan of segment 0, the
// configuration store and the memory-mapped configuration window. Bridges
// and hot-plug slots are in pciexp_i_slots.cpp.
#include "pciexp_i.h"

#include <cstring>

#include "huxbios.h"
#include "huxioctllib.h"
#include "hwbus_i.h"
#include "os_i.h"
#include "pci_i.h"

// One entry holds the saved configuration image of one function together with its location. There
// is no separate in-use flag: an entry counts as used once the first dword of its image is not 0,
// so the zero-initialized table starts out empty.
HUX_PCIEXP_CONFIG_STORE_ENTRY Global_PciExpConfigStore[HUX_PCIEXP_CONFIG_STORE_ENTRIES];

namespace {

constexpr UINT32 kScanAttempts = 5;

// A location that carries the device signature is read with its first word
// only.
HUX_DEVICE_LOCATION first_word_only(HUX_DEVICE_LOCATION location) {
    // Location is a by-value copy, so the caller keeps its full location.
    if (HuxIsDeviceLocationAHuxDeviceLocation(&location)) {
        const UINT32 first = location.Words[0];
        std::memset(&location, 0, sizeof(location));
        location.Words[0] = first;
    }
    return location;
}

// The byte is cut out of a full dword read, which works both with the driver and in driverless
// mode. Offset 0x35 reads dword 0x0D and shifts it right by 8. On failure the caller's value is
// left as it was.
HUX_STATUS read_config_byte(const HUX_DEVICE_LOCATION& location, UINT32 offset, UINT8* value) {
    UINT32 dword = 0;
    const HUX_STATUS status = HuxReadPciExConfig32(location, offset / 4u, &dword);
    if (status != 0)
        return status;
    *value = static_cast<UINT8>(dword >> (8u * (offset % 4u)));
    return HUX_SUCCESS;
}

HUX_DEVICE_LOCATION make_location(UINT32 bus, UINT32 device, UINT32 function) {
    HUX_DEVICE_LOCATION location;
    // Clearing everything first sets the segment to 0, the one segment this scan covers, and
    // leaves no indeterminate bytes in the words after the first.
    std::memset(&location, 0, sizeof(location));
    location.Pci.Bus = bus & 0xFFu;
    location.Pci.Device = device & 0x1Fu;
    location.Pci.Function = function & 0x7u;
    return location;
}

// The location is a copy; bus, device, segment and the other words carry over, so a sibling
// function is addressed in the same way as the original.
HUX_DEVICE_LOCATION with_function(HUX_DEVICE_LOCATION location, UINT32 function) {
    location.Pci.Function = function & 0x7u;
    return location;
}

bool same_function(const HUX_DEVICE_LOCATION& a, const HUX_DEVICE_LOCATION& b) {
    // The low 16 bits hold bus, device and function: bus 3, device 0, function 1 compares as
    // 0x2003. The segment lies in the top byte and is not compared.
    return (a.Words[0] & 0xFFFFu) == (b.Words[0] & 0xFFFFu);
}

bool entry_used(const HUX_PCIEXP_CONFIG_STORE_ENTRY& entry) {
    UINT32 first;
    // The first dword holds the vendor and device IDs, which are not both 0 for a function that
    // exists, so it can double as the in-use mark.
    std::memcpy(&first, entry.Image, sizeof(first));
    return first != 0;
}

bool record(HUX_DEVICE_LOCATION* buffer, UINT32 capacity, UINT32* found, UINT32 bus, UINT32 device, UINT32 function) {
    if (buffer != nullptr) {
        if (*found >= capacity)
            return false;
        // Only the bus byte and the device/function byte are written. The segment and the
        // remaining bytes keep what the caller's buffer held.
        buffer[*found].Bytes[0] = static_cast<UINT8>(bus);
        buffer[*found].Bytes[1] = static_cast<UINT8>((device & 0x1Fu) | (function & 7u) << 5);
    }
    ++*found;
    // False tells the scan to stop. It is returned together with the entry that fills the last
    // slot, so nothing is probed for which there would be no room.
    return buffer == nullptr || *found < capacity;
}

// The scan ignores read errors and starts its ID at 0, so a read that fails without setting it
// counts as absent, just like all ones.
bool present(UINT32 id) { return id != 0 && id != 0xFFFFFFFFu; }

// Segment 0 through configuration reads.
UINT32 scan_segment0(HUX_DEVICE_LOCATION* buffer, UINT32 capacity) {
    UINT32 found = 0;
    if (buffer != nullptr && capacity == 0)
        return 0;
    // This makes 256 * 32 = 8192 reads of function 0, plus those of the further functions where a
    // device reports more than one.
    for (UINT32 bus = 0; bus < 256; ++bus) {
        for (UINT32 device = 0; device < 32; ++device) {
            UINT32 id = 0;
            (void)HuxReadPciExConfig32(make_location(bus, device, 0), 0, &id);
            if (!present(id))
                continue;
            if (!record(buffer, capacity, &found, bus, device, 0))
                return found;
            // Without this check a single-function device that ignores the function number would
            // be recorded up to eight times.
            if (!_HuxIsMultiFunctionDevice(make_location(bus, device, 0)))
                continue;
            for (UINT32 function = 1; function < 8; ++function) {
                UINT32 other = 0;
                (void)HuxReadPciExConfig32(make_location(bus, device, function), 0, &other);
                // An absent function just moves the loop on, since record is then not called; the
                // return is taken only when the buffer has become full.
                if (present(other) && !record(buffer, capacity, &found, bus, device, function))
                    return found;
            }
        }
    }
    return found;
}

// The memory-mapped configuration page of a function, mapped for one call.
// The page is device memory: it is reached only through register loads and
// stores, never by copying from the mapping.
class ConfigPage {
  public:
    // The work is done in two steps, first finding the physical address of the function's page and
    // then mapping it. status_ is 0 only if both succeeded, and the destructor relies on that.
    // Callers must check status() before using at().
    explicit ConfigPage(const HUX_DEVICE_LOCATION& location) {
        status_ = _HuxGetPciExpressBaseAddress(location, &physical_);
        if (status_ != 0)
            return;
        UINT32 length = HUX_PCIEXP_CONFIG_BYTES;
        status_ = HuxMmapAddress(&page_, physical_, &length);
    }
    ~ConfigPage() {
        // Only a page that was really mapped is unmapped, with the same address and length as in
        // the constructor.
        if (status_ == 0)
            (void)HuxUnmapAddress(page_, physical_, HUX_PCIEXP_CONFIG_BYTES);
    }
    // A copy would unmap the same page twice.
    ConfigPage(const ConfigPage&) = delete;
    ConfigPage& operator=(const ConfigPage&) = delete;
    HUX_STATUS status() const { return status_; }
    // The offset is not checked here, so callers check their range before they create the page.
    // The pointer is valid only while the object lives.
    UINT8* at(UINT32 offset) const { return static_cast<UINT8*>(page_) + offset; }
    UINT32 physical() const { return physical_; }

  private:
    // These two start with defined values because the constructor may return before the mapping
    // step has set them.
    UINT32 physical_ = 0;
    void* page_ = nullptr;
    HUX_STATUS status_;
};

} // namespace

void _HuxResetPciExpressState(void) {
    // sizeof covers the whole table only as long as it is declared as an array. The highest index
    // is reset along with it, so that it does not point at cleared entries. The configuration
    // store is not touched.
    std::memset(Global_SavedDeviceLocations, 0, sizeof(Global_SavedDeviceLocations));
    Global_SavedDeviceLocationMaxIndex = 0;
}

// ---- dword and byte access ----------------------------------------------------------------

HUX_STATUS _HuxOSReadPciExConfig32(HUX_DEVICE_LOCATION Location, UINT32 DwordIndex, UINT32* Value) {
    return _HuxOSReadPciConfig32(Location, DwordIndex, Value);
}

HUX_STATUS _HuxOSWritePciExConfig32(HUX_DEVICE_LOCATION Location, UINT32 DwordIndex, UINT32 Value) {
    return _HuxOSWritePciConfig32(Location, DwordIndex, Value);
}

HUX_STATUS HuxReadPciExConfig32(HUX_DEVICE_LOCATION Location, UINT32 DwordIndex, UINT32* Value) {
    if (Value == nullptr || DwordIndex >= HUX_PCIEXP_CONFIG_DWORDS)
        return HUX_INVALID_PARAMETER;
    return _HuxOSReadPciExConfig32(Location, DwordIndex, Value);
}

HUX_STATUS HuxWritePciExConfig32(HUX_DEVICE_LOCATION Location, UINT32 DwordIndex, UINT32 Value) {
    if (DwordIndex >= HUX_PCIEXP_CONFIG_DWORDS)
        return HUX_INVALID_PARAMETER;
    return _HuxOSWritePciExConfig32(Location, DwordIndex, Value);
}

HUX_STATUS HuxReadPciExConfigVariable(HUX_DEVICE_LOCATION Location, UINT32 DwordIndex, UINT8 ByteEnables,
                                      UINT32* Value) {
    const HUX_STATUS status = HuxReadPciExConfig32(Location, DwordIndex, Value);
    if (status != 0)
        return status;
    // Bytes that are not enabled come back as 0 and the others stay in place: 0xAABBCCDD with
    // enables 0x4 gives 0x00BB0000.
    UINT32 keep = 0;
    for (unsigned byte = 0; byte < 4; ++byte)
        if ((ByteEnables & (1u << byte)) != 0)
            keep |= 0xFFu << (8 * byte);
    *Value &= keep;
    return HUX_SUCCESS;
}

HUX_STATUS HuxWritePciExConfigVariable(HUX_DEVICE_LOCATION Location, UINT32 DwordIndex, UINT8 ByteEnables,
                                       UINT32 Value) {
    if (DwordIndex >= HUX_PCIEXP_CONFIG_DWORDS)
        return HUX_INVALID_PARAMETER;
    const UINT32 offset = DwordIndex * 4u;
    // Just the low four enable bits count. A full dword goes out as one dword write, while an
    // aligned half goes through the 16-bit call, which takes its value in the low bits; the upper
    // half is therefore shifted down by 16 and its offset raised by 2.
    switch (ByteEnables & 0xFu) {
    case 0xF:
        return HuxWritePciExConfig32(Location, DwordIndex, Value);
    case 0x3:
        return HuxWritePciExConfig16(Location, offset, static_cast<UINT16>(Value));
    case 0xC:
        return HuxWritePciExConfig16(Location, offset + 2, static_cast<UINT16>(Value >> 16));
    default:
        break;
    }
    // This status is returned when no byte is enabled. Otherwise each enabled byte is written by
    // itself and the result of the last one is returned. DwordIndex 0x10 with enables 0x6 writes
    // bits 8 to 15 to offset 0x41 and bits 16 to 23 to offset 0x42.
    HUX_STATUS status = HUX_INVALID_PARAMETER;
    for (UINT32 byte = 0; byte < 4; ++byte)
        if ((ByteEnables & (1u << byte)) != 0)
            status = HuxWritePciExConfig8(Location, offset + byte, static_cast<UINT8>(Value >> (8 * byte)));
    return status;
}

HUX_STATUS HuxWritePciExConfig8(HUX_DEVICE_LOCATION Location, UINT32 Offset, UINT8 Value) {
    if (Offset > HUX_PCIEXP_CONFIG_BYTES - 1)
        return HUX_INVALID_PARAMETER;
    return HuxWritePciExConfigSpace(Location, Offset, 1, &Value);
}

HUX_STATUS HuxWritePciExConfig16(HUX_DEVICE_LOCATION Location, UINT32 Offset, UINT16 Value) {
    if (Offset > HUX_PCIEXP_CONFIG_BYTES - 2)
        return HUX_INVALID_PARAMETER;
    // Configuration space is little-endian, so the low byte comes first: 0x1234 is sent as 0x34,
    // 0x12.
    const UINT8 bytes[2] = {static_cast<UINT8>(Value), static_cast<UINT8>(Value >> 8)};
    return HuxWritePciExConfigSpace(Location, Offset, 2, bytes);
}

HUX_STATUS HuxReadPciExConfigspace(HUX_DEVICE_LOCATION Location, UINT32 Offset, UINT32 Count, void* Buffer) {
    // Offset is tested before it is subtracted, as the unsigned difference would wrap otherwise.
    // An Offset equal to the size passes only with a Count of 0.
    if (Buffer == nullptr || Offset > HUX_PCIEXP_CONFIG_BYTES || Count > HUX_PCIEXP_CONFIG_BYTES - Offset)
        return HUX_INVALID_PARAMETER;
    auto* out = static_cast<UINT8*>(Buffer);
    // Whole dwords are read first and the one to three bytes left over one by one. Offset 0x40
    // with Count 6 reads dword 0x10 and then the bytes at 0x44 and 0x45.
    const UINT32 whole = Count / 4u;
    for (UINT32 i = 0; i < whole; ++i) {
        // Presetting 0 gives the caller zeros for a dword whose read fails without setting a
        // value. Such a failure does not end the loop or change the returned status.
        UINT32 value = 0;
        (void)HuxReadPciExConfig32(Location, Offset / 4u + i, &value);
        std::memcpy(out + 4u * i, &value, sizeof(value));
    }
    for (UINT32 j = 0; j < Count % 4u; ++j) {
        const UINT32 at = whole * 4u + j;
        UINT8 value = 0;
        // Without the driver single bytes cannot be read: they come back 0.
        if (!Global_VorlDriverLessMode)
            (void)_HuxOsReadPciExByteIoctl(Location, Offset + at, &value);
        out[at] = value;
    }
    return HUX_SUCCESS;
}

HUX_STATUS HuxWritePciExConfigSpace(HUX_DEVICE_LOCATION Location, UINT32 Offset, UINT32 Count, const void* Data) {
    if (Data == nullptr || Offset > HUX_PCIEXP_CONFIG_BYTES || Count > HUX_PCIEXP_CONFIG_BYTES - Offset)
        return HUX_INVALID_PARAMETER;
    const auto* in = static_cast<const UINT8*>(Data);
    const UINT32 whole = Count / 4u;
    for (UINT32 i = 0; i < whole; ++i) {
        UINT32 value;
        // Data may have any alignment, so each dword is assembled by a copy.
        std::memcpy(&value, in + 4u * i, sizeof(value));
        (void)HuxWritePciExConfig32(Location, Offset / 4u + i, value);
    }
    // Single bytes need the driver. In driverless mode the leftover bytes are not sent and the
    // call still returns HUX_SUCCESS, so callers there should work in whole dwords.
    if (!Global_VorlDriverLessMode)
        for (UINT32 j = 0; j < Count % 4u; ++j)
            (void)_HuxOsWritePciExByteIoctl(Location, Offset + whole * 4u + j, in[whole * 4u + j]);
    return HUX_SUCCESS;
}

HUX_STATUS HuxGetPciExDeviceInformation(HUX_DEVICE_LOCATION Location, void* Buffer, UINT32 Dwords) {
    if (Buffer == nullptr || Dwords == 0 || Dwords > HUX_PCIEXP_CONFIG_DWORDS)
        return HUX_INVALID_PARAMETER;
    auto* out = static_cast<UINT8*>(Buffer);
    std::memset(out, 0, static_cast<size_t>(Dwords) * 4u);
    HUX_STATUS status = HUX_SUCCESS;
    for (UINT32 i = 0; i < Dwords; ++i) {
        UINT32 value = 0;
        status = HuxReadPciExConfig32(Location, i, &value);
        // Unlike HuxReadPciExConfigspace, this stops at the first failing dword and reports it;
        // the rest of the buffer stays zero from the clearing above.
        if (status != 0)
            break;
        std::memcpy(out + 4u * i, &value, sizeof(value));
    }
    UINT16 substitute = 0;
    // The IDs are replaced after the loop, because the dword read at index 0 would overwrite them,
    // and also when the loop ended early. The vendor ID is written with the device ID so that the
    // two form a matching pair.
    if (HuxGetSubstitutedDeviceId(&Location, &substitute) == 0) {
        const UINT16 vendor = HUX_OWN_VENDOR_ID;
        std::memcpy(out, &vendor, sizeof(vendor));
        std::memcpy(out + 2, &substitute, sizeof(substitute));
    }
    return status;
}

BOOLEAN _HuxIsMultiFunctionDevice(HUX_DEVICE_LOCATION Location) {
    UINT32 header = 0;
    // A device whose header cannot be read is treated as having one function, so callers do not go
    // on to probe its siblings.
    if (HuxReadPciExConfig32(Location, 3, &header) != 0)
        return FALSE;
    return (header & 0x00800000u) != 0 ? TRUE : FALSE;
}

UINT8* HuxFindPciExCapability(void* Image, UINT8 CapabilityId, UINT32* Offset) {
    // The ordinary capability list lies in the first 256 bytes, so the PCI search serves here too.
    // Image must hold at least that many bytes.
    return HuxFindPciCapability(Image, CapabilityId, Offset);
}

HUX_STATUS HuxHasPciExCapability(HUX_DEVICE_LOCATION Location, UINT8 CapabilityId, UINT32* Offset) {
    Location = first_word_only(Location);
    UINT8 pointer = 0;
    // The list is followed by live configuration reads, without an image. If byte 0x34 holds 0x50,
    // byte 0x50 holds 0x05, byte 0x51 holds 0x70 and byte 0x70 holds 0x10, a search for 0x10 ends
    // with Offset 0x70.
    HUX_STATUS status = read_config_byte(Location, 0x34, &pointer);
    if (status != 0)
        return status;
    for (UINT32 step = 0; step < HUX_PCI_CAPABILITY_WALK_LIMIT; ++step) {
        // 0 ends the list, and 0xFF is what a device that no longer answers returns for every
        // byte.
        if (pointer == 0 || pointer == 0xFF)
            break;
        UINT8 id = 0;
        status = read_config_byte(Location, pointer, &id);
        if (status != 0)
            return status;
        if (id == CapabilityId) {
            if (Offset != nullptr)
                *Offset = pointer;
            return HUX_SUCCESS;
        }
        // The offset argument is computed before the call overwrites pointer, so one variable can
        // be both source and target. A failed read returns its own status, which lets callers tell
        // it from HUX_PCI_CAPABILITY_NOT_FOUND.
        status = read_config_byte(Location, pointer + 1u, &pointer);
        if (status != 0)
            return status;
    }
    return HUX_PCI_CAPABILITY_NOT_FOUND;
}

BOOLEAN HuxIsPciExAdapter(HUX_DEVICE_LOCATION Location) {
    // Any status other than 0 gives FALSE, so a read error looks the same as a missing capability.
    return HuxHasPciExCapability(Location, HUX_PCI_CAPABILITY_PCI_EXPRESS, nullptr) == 0 ? TRUE : FALSE;
}

HUX_STATUS HuxScanPciExBus(HUX_DEVICE_LOCATION* Buffer, UINT32* Count) {
    if (Count == nullptr)
        return HUX_INVALID_PARAMETER;
    HUX_STATUS status = HUX_SUCCESS;
    for (UINT32 attempt = 0; attempt < kScanAttempts; ++attempt) {
        UINT32 found;
        if (Buffer != nullptr) {
            // Here Count is the capacity of the buffer. It is not updated with the number found.
            found = scan_segment0(Buffer, *Count);
            status = HUX_SUCCESS;
        } else {
            found = scan_segment0(nullptr, 0);
            *Count = found;
            // A counting call ends with this status by design: the caller allocates Count
            // locations and calls again.
            status = HUX_NOT_ENOUGH_SPACE;
        }
        if (found >= 1)
            break;
        HuxMaskedDebugPrint(0x400000, "Reattempting scan of PCI bus - no devices were located.\n");
    }
    return status;
}

HUX_STATUS HuxGetPciExpressBaseAddress(UINT32* Address) {
    if (Address == nullptr)
        return HUX_INVALID_PARAMETER;
    // Bus 0, device 0, function 0 owns the first page of the memory-mapped window, so the address
    // of its page is the base of the whole window.
    return _HuxGetPciExpressBaseAddress(make_location(0, 0, 0), Address);
}

// ---- configuration store ----------------------------------------------------------------------

INT32 _HuxFindStorageForConfigSpace(HUX_DEVICE_LOCATION Location, BOOLEAN* IsNew) {
    // The whole table is searched for a match before a free entry is offered. In a single pass a
    // free entry in front of the match would be picked and the function stored twice.
    for (UINT32 i = 0; i < HUX_PCIEXP_CONFIG_STORE_ENTRIES; ++i) {
        if (entry_used(Global_PciExpConfigStore[i]) && same_function(Global_PciExpConfigStore[i].Location, Location)) {
            HuxMaskedDebugPrint(0x400000, "Config store entry %u holds %d.%d.%d\n", i, Location.Pci.Bus,
                                Location.Pci.Device, Location.Pci.Function);
            if (IsNew != nullptr)
                *IsNew = FALSE;
            return static_cast<INT32>(i);
        }
    }
    for (UINT32 i = 0; i < HUX_PCIEXP_CONFIG_STORE_ENTRIES; ++i) {
        if (!entry_used(Global_PciExpConfigStore[i])) {
            HuxMaskedDebugPrint(0x400000, "Config store entry %u is free for %d.%d.%d\n", i, Location.Pci.Bus,
                                Location.Pci.Device, Location.Pci.Function);
            if (IsNew != nullptr)
                *IsNew = TRUE;
            // The entry is only proposed, not reserved. It stays free until store_one copies in an
            // image whose first dword is not 0.
            return static_cast<INT32>(i);
        }
    }
    HuxMaskedDebugPrint(0x400000, "Config store is full\n");
    // IsNew is not written on this path, so callers must test the index before they rely on it.
    return -1;
}

namespace {

HUX_STATUS store_one(const HUX_DEVICE_LOCATION& location) {
    BOOLEAN is_new = FALSE;
    const INT32 index = _HuxFindStorageForConfigSpace(location, &is_new);
    if (index < 0)
        return HUX_NOT_ENOUGH_SPACE;
    HUX_PCIEXP_CONFIG_STORE_ENTRY& entry = Global_PciExpConfigStore[index];
    // The image is collected in a local buffer and copied over in one go after the last read, so
    // the entry is not changed while the reads are still running.
    UINT8 image[HUX_PCIEXP_CONFIG_BYTES] = {};
    HUX_STATUS status = HUX_SUCCESS;
    for (UINT32 i = 0; i < HUX_PCIEXP_CONFIG_DWORDS; ++i) {
        UINT32 value = 0;
        status = HuxReadPciExConfig32(location, i, &value);
        std::memcpy(image + 4u * i, &value, sizeof(value));
    }
    // The location is the key for later lookups and has to be saved with the image, for a reused
    // entry as well as for a new one.
    entry.Location = location;
    std::memcpy(entry.Image, image, sizeof(image));
    return status;
}

HUX_STATUS restore_one(const HUX_PCIEXP_CONFIG_STORE_ENTRY& entry, const HUX_DEVICE_LOCATION& location) {
    // The IDs are stored low byte first, so bytes 1 and 3 are printed ahead of bytes 0 and 2.
    HuxMaskedDebugPrint(0x400000, "about to write vendor id %x%x, device id %x%x\n", entry.Image[1], entry.Image[0],
                        entry.Image[3], entry.Image[2]);
    // The image is a whole number of dwords, so it goes out as dword writes in ascending order and
    // needs no single-byte requests.
    return HuxWritePciExConfigSpace(location, 0, HUX_PCIEXP_CONFIG_BYTES, entry.Image);
}

} // namespace

HUX_STATUS _HuxStoreConfigSpace(HUX_DEVICE_LOCATION Location) {
    if (!_HuxIsMultiFunctionDevice(Location))
        return store_one(Location);
    HUX_STATUS status = HUX_SUCCESS;
    // All eight functions are visited, whichever one Location names, so that a later restore can
    // bring back the complete device.
    for (UINT32 function = 0; function < 8; ++function) {
        const HUX_DEVICE_LOCATION other = with_function(Location, function);
        UINT32 id = 0;
        (void)HuxReadPciExConfig32(other, 0, &id);
        if (id == 0xFFFFFFFFu)
            continue;
        status = store_one(other);
        // A full store ends the loop at once; the functions saved before it stay in the store.
        if (status == HUX_NOT_ENOUGH_SPACE)
            return status;
    }
    return status;
}

HUX_STATUS _HuxRestoreConfigSpace(HUX_DEVICE_LOCATION Location) {
    BOOLEAN is_new = TRUE;
    const INT32 index = _HuxFindStorageForConfigSpace(Location, &is_new);
    // An index alone is not enough, since a free entry also yields one. Only an entry that already
    // existed holds an image that may be written to the device.
    if (index < 0 || is_new) {
        HuxMaskedDebugPrint(0x400000, "The Config space is missing in the store, cannot be restored\n");
        return HUX_ADAPTER_HANDLE_INVALID;
    }
    // The requested function is restored before the header is read to decide whether there are
    // siblings to restore as well.
    HUX_STATUS status = restore_one(Global_PciExpConfigStore[index], Location);
    if (!_HuxIsMultiFunctionDevice(Location))
        return status;
    HuxMaskedDebugPrint(0x400000, "Multiport device, need to write back config for all other functions !!\n");
    for (UINT32 function = 0; function < 8; ++function) {
        // This function has been written above.
        if (function == Location.Pci.Function)
            continue;
        const HUX_DEVICE_LOCATION other = with_function(Location, function);
        BOOLEAN other_new = TRUE;
        const INT32 other_index = _HuxFindStorageForConfigSpace(other, &other_new);
        // A sibling without a saved image is passed over, for example one that read as all ones
        // when the device was stored.
        if (other_index < 0 || other_new)
            continue;
        status = restore_one(Global_PciExpConfigStore[other_index], other);
    }
    return status;
}

// ---- memory-mapped configuration window ------------------------------------------------------

HUX_STATUS _HuxGenericReadPciExConfig32(HUX_DEVICE_LOCATION Location, UINT32 DwordIndex, UINT32* Value) {
    if (Value == nullptr || DwordIndex >= HUX_PCIEXP_CONFIG_DWORDS)
        return HUX_INVALID_PARAMETER;
    // The page is mapped for this one access and unmapped on return, also on the early return,
    // where the destructor finds a non-zero status and does nothing.
    ConfigPage page(Location);
    if (page.status() != 0)
        return page.status();
    *Value = HuxReadRegister32(page.at(DwordIndex * 4u));
    return HUX_SUCCESS;
}

HUX_STATUS _HuxGenericWritePciExConfig32(HUX_DEVICE_LOCATION Location, UINT32 DwordIndex, UINT32 Value) {
    if (DwordIndex >= HUX_PCIEXP_CONFIG_DWORDS)
        return HUX_INVALID_PARAMETER;
    ConfigPage page(Location);
    if (page.status() != 0)
        return page.status();
    // The message is printed before the store. DwordIndex 0x10 shows a byte offset of 0x40 and a
    // physical address 0x40 above the base.
    HuxMaskedDebugPrint(0x400000,
                        "PCI-E write 0x%08x to DWORD 0x%04x, Phys: 0x%08x - PCI-E Base: 0x%08x, "
                        "PCI-E Byte Offset: 0x%08x\n",
                        Value, DwordIndex, page.physical() + DwordIndex * 4u, page.physical(), DwordIndex * 4u);
    (void)HuxWriteRegister32(page.at(DwordIndex * 4u), Value);
    return HUX_SUCCESS;
}

HUX_STATUS _HuxGenericReadPciExConfigSpace(HUX_DEVICE_LOCATION Location, UINT32 Offset, UINT32 Length, void* Buffer) {
    // Offset must lie inside the page here, even for a Length of 0, whereas
    // HuxReadPciExConfigspace also accepts an Offset equal to the size.
    if (Buffer == nullptr || Offset > HUX_PCIEXP_CONFIG_BYTES - 1 || Length > HUX_PCIEXP_CONFIG_BYTES - Offset)
        return HUX_INVALID_PARAMETER;
    ConfigPage page(Location);
    if (page.status() != 0)
        return page.status();
    auto* out = static_cast<UINT8*>(Buffer);
    // Dword loads are used only when both start and length are multiples of 4. Offset 0x10 with
    // Length 8 makes two loads, at 0x10 and 0x14; with Length 6 it makes six byte loads.
    if (Offset % 4u == 0 && Length % 4u == 0) {
        for (UINT32 i = 0; i < Length; i += 4) {
            const UINT32 value = HuxReadRegister32(page.at(Offset + i));
            std::memcpy(out + i, &value, sizeof(value));
        }
    } else {
        for (UINT32 i = 0; i < Length; ++i)
            out[i] = HuxReadRegister8(page.at(Offset + i));
    }
    return HUX_SUCCESS;
}

HUX_STATUS _HuxGenericWritePciExConfigSpace(HUX_DEVICE_LOCATION Location, UINT32 Offset, UINT32 Length,
                                            const void* Data) {
    if (Data == nullptr || Offset > HUX_PCIEXP_CONFIG_BYTES - 1 || Length > HUX_PCIEXP_CONFIG_BYTES - Offset)
        return HUX_INVALID_PARAMETER;
    ConfigPage page(Location);
    if (page.status() != 0)
        return page.status();
    const auto* in = static_cast<const UINT8*>(Data);
    // The choice affects what the device sees: an aligned range arrives as whole 32-bit stores,
    // any other range as separate byte stores in ascending order.
    if (Offset % 4u == 0 && Length % 4u == 0) {
        for (UINT32 i = 0; i < Length; i += 4) {
            UINT32 value;
            // The caller's data may be unaligned, so the value is copied to a local before the
            // register store.
            std::memcpy(&value, in + i, sizeof(value));
            (void)HuxWriteRegister32(page.at(Offset + i), value);
        }
    } else {
        for (UINT32 i = 0; i < Length; ++i)
            (void)HuxWriteRegister8(page.at(Offset + i), in[i]);
    }
    return HUX_SUCCESS;
}
