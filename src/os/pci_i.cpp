// PCI configuration access, the capability search and the bus scan. With the
// kernel driver connected configuration space is reached through its
// requests; in driverless mode through the device's sysfs "config" file.
#include "pci_i.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <vector>

#include "linux/library/hux_host.h"
#include "huxioctllib.h"
#include "hwbus_i.h"
#include "os_i.h"

namespace {

// The checked calls accept dword indexes 0 to 63, that is 64 * 4 = 256 bytes, the size of
// PCI_DEVICE. The _HuxOS calls do not apply this limit.
constexpr UINT32 kConfigDwords = 64;
// Segments 0 to 254 are scanned, so a full pass makes 255 * 256 * 32 = 2,088,960 reads of function
// 0 before any further function is looked at.
constexpr UINT32 kScanSegments = 255;
constexpr UINT32 kScanBuses = 256;
constexpr UINT32 kScanDevices = 32;
constexpr UINT32 kScanAttempts = 5;
constexpr const char kSysfsDevices[] = "/sys/bus/pci/devices";

// An open host descriptor, closed when it goes out of scope.
class HostFile {
  public:
    // A failed open leaves a negative descriptor. Callers must test ok() before they use fd(), and
    // the destructor then skips the close.
    HostFile(const char* path, int flags) : fd_(hux::host().open(path, flags)) {}
    ~HostFile() {
        if (fd_ >= 0)
            (void)hux::host().close(fd_);
    }
    // A copy would hold the same descriptor and close it a second time, so copying is ruled out.
    HostFile(const HostFile&) = delete;
    HostFile& operator=(const HostFile&) = delete;
    bool ok() const { return fd_ >= 0; }
    int fd() const { return fd_; }

  private:
    int fd_;
};

// Segment 0, bus 3, device 0, function 1 gives "/sys/bus/pci/devices/0000:03:00.1/config". The
// name part takes 12 characters and a terminator, which fits the 16 bytes of text.
void config_path(const HUX_DEVICE_LOCATION& location, char* path, size_t size) {
    char text[16];
    _HuxFormatPciLocationText(&location, text, sizeof(text));
    std::snprintf(path, size, "%s/%s/config", kSysfsDevices, text);
}

HUX_STATUS sysfs_read_block(const HUX_DEVICE_LOCATION& location, UINT32 dwords, void* buffer) {
    // The first dword is cleared before anything can fail, so a caller that looks at the IDs after
    // an error finds 0. The buffer must therefore hold at least four bytes.
    std::memset(buffer, 0, sizeof(UINT32));
    char path[96];
    config_path(location, path, sizeof(path));
    HostFile file(path, O_RDONLY);
    if (!file.ok())
        return HUX_PCI_INVALID_SLOT;
    const size_t bytes = static_cast<size_t>(dwords) * 4u;
    // A block is refused as a whole when the file is shorter than the request: 64 dwords need a
    // file size of at least 256 bytes.
    const off64_t size = hux::host().file_size(file.fd());
    if (size < 0 || static_cast<UINT64>(size) < bytes)
        return HUX_PCI_INVALID_SLOT;
    // Only a negative result is an error. Linux may hand an unprivileged reader no more than the
    // first 64 bytes; the rest of the buffer then keeps its old content, which
    // HuxGetPciDeviceInformation has set to zero beforehand.
    if (hux::host().pread(file.fd(), buffer, bytes, 0) < 0)
        return HUX_PCI_INVALID_SLOT;
    return HUX_SUCCESS;
}

HUX_STATUS sysfs_read_dword(const HUX_DEVICE_LOCATION& location, UINT32 index, UINT32* value) {
    *value = 0;
    char path[96];
    config_path(location, path, sizeof(path));
    HostFile file(path, O_RDONLY);
    if (!file.ok())
        return HUX_PCI_INVALID_SLOT;
    const off64_t size = hux::host().file_size(file.fd());
    if (size < 0 || static_cast<UINT64>(size) < static_cast<UINT64>(index) * 4u)
        return HUX_PCI_INVALID_SLOT;
    UINT32 read_value = 0;
    // The index is widened before it is multiplied, so a large index cannot wrap in 32 bits. Index
    // 3 reads bytes 12 to 15.
    const ssize_t got = hux::host().pread(file.fd(), &read_value, sizeof(read_value), static_cast<off64_t>(index) * 4);
    if (got < 0)
        return HUX_PCI_INVALID_SLOT;
    // A short read still returns success but leaves the caller's value at 0 instead of passing on
    // a partly filled dword.
    if (got == static_cast<ssize_t>(sizeof(read_value)))
        *value = read_value;
    return HUX_SUCCESS;
}

HUX_STATUS sysfs_write_dword(const HUX_DEVICE_LOCATION& location, UINT32 index, UINT32 value) {
    char path[96];
    config_path(location, path, sizeof(path));
    HostFile file(path, O_WRONLY);
    if (!file.ok())
        return HUX_PCI_INVALID_SLOT;
    const off64_t size = hux::host().file_size(file.fd());
    if (size < 0 || static_cast<UINT64>(size) < static_cast<UINT64>(index) * 4u)
        return HUX_PCI_INVALID_SLOT;
    // The four bytes go out in one write, so a caller that wants to change part of a dword must
    // supply the other bytes as well.
    if (hux::host().pwrite(file.fd(), &value, sizeof(value), static_cast<off64_t>(index) * 4) < 0)
        return HUX_PCI_INVALID_SLOT;
    return HUX_SUCCESS;
}

// Configuration reads of an absent function return all ones, while 0 is what the scan's variable
// holds when a read failed without setting it. Testing both lets the scan ignore the read status.
bool function_present(UINT32 dword0) { return dword0 != 0 && dword0 != 0xFFFFFFFFu; }

// Writes the scan's location word into the caller's entry; the other twelve
// bytes stay as the caller's buffer had them.
void put_location(HUX_DEVICE_LOCATION* entry, UINT32 segment, UINT32 bus, UINT32 device, UINT32 function) {
    entry->Bytes[0] = static_cast<UINT8>(bus);
    // Device sits in bits 0 to 4 and function in bits 5 to 7: device 3, function 2 gives 0x03 |
    // 0x40 = 0x43.
    entry->Bytes[1] = static_cast<UINT8>((device & 0x1Fu) | (function & 0x7u) << 5);
    entry->Bytes[2] = 0;
    entry->Bytes[3] = static_cast<UINT8>(segment);
}

HUX_DEVICE_LOCATION make_location(UINT32 segment, UINT32 bus, UINT32 device, UINT32 function) {
    // Word by word, as the scan makes two million of them (a block clear is
    // a call in a sanitized 32-bit build).
    HUX_DEVICE_LOCATION location;
    // put_location fills just the first four bytes, so the remaining words must be cleared here or
    // they would be indeterminate.
    for (UINT32& word : location.Words)
        word = 0;
    put_location(&location, segment, bus, device, function);
    return location;
}

// Records one found function; false when the buffer is full and the scan
// must stop.
bool record_found(HUX_DEVICE_LOCATION* buffer, UINT32 capacity, UINT32* found, UINT32 segment, UINT32 bus,
                  UINT32 device, UINT32 function) {
    if (buffer != nullptr) {
        // This test matters for a capacity of 0, which the sysfs scan passes on without a check of
        // its own; nothing is written or counted then.
        if (*found >= capacity)
            return false;
        put_location(&buffer[*found], segment, bus, device, function);
    }
    ++*found;
    // The answer turns false as soon as the last slot is taken, so no further function is probed.
    // With a capacity of 2 the first call returns true and the second stores its entry and returns
    // false. Without a buffer the count goes on to the end.
    return buffer == nullptr || *found < capacity;
}

} // namespace

void _HuxFormatPciLocationText(const HUX_DEVICE_LOCATION* Location, CHAR* Buffer, size_t Size) {
    std::snprintf(Buffer, Size, "%04x:%02x:%02x.%x", static_cast<unsigned>(Location->Pci.Segment),
                  static_cast<unsigned>(Location->Pci.Bus), static_cast<unsigned>(Location->Pci.Device),
                  static_cast<unsigned>(Location->Pci.Function));
}

// ---- dword access ---------------------------------------------------------------

HUX_STATUS _HuxOSReadPciConfig32(HUX_DEVICE_LOCATION Location, UINT32 DwordIndex, UINT32* Value) {
    if (Value == nullptr)
        return HUX_INVALID_PARAMETER;
    if (Global_VorlDriverLessMode)
        return sysfs_read_dword(Location, DwordIndex, Value);
    return _HuxOSReadPciConfig32Ioctl(Location, DwordIndex, Value);
}

HUX_STATUS _HuxOSWritePciConfig32(HUX_DEVICE_LOCATION Location, UINT32 DwordIndex, UINT32 Value) {
    if (Global_VorlDriverLessMode)
        return sysfs_write_dword(Location, DwordIndex, Value);
    return _HuxOSWritePciConfig32Ioctl(Location, DwordIndex, Value);
}

HUX_STATUS _HuxOSWritePciConfigVariable(HUX_DEVICE_LOCATION Location, UINT32 DwordIndex, UINT8 ByteEnables,
                                        UINT32 Value) {
    // Only the driver can write single bytes; without it the request is not
    // sent and its preset status (0) answers.
    return _HuxOSWritePciConfigVariableIoctl(Location, DwordIndex, ByteEnables, Value);
}

HUX_STATUS HuxReadPciConfig32(HUX_DEVICE_LOCATION Location, UINT32 DwordIndex, UINT32* Value) {
    if (Value == nullptr || DwordIndex >= kConfigDwords)
        return HUX_INVALID_PARAMETER;
    return _HuxOSReadPciConfig32(Location, DwordIndex, Value);
}

HUX_STATUS HuxWritePciConfig32(HUX_DEVICE_LOCATION Location, UINT32 DwordIndex, UINT32 Value) {
    if (DwordIndex >= kConfigDwords)
        return HUX_INVALID_PARAMETER;
    return _HuxOSWritePciConfig32(Location, DwordIndex, Value);
}

HUX_STATUS HuxReadPciConfigVariable(HUX_DEVICE_LOCATION Location, UINT32 DwordIndex, UINT8 ByteEnables, UINT32* Value) {
    // The callee checks the pointer and the index, so Value is dereferenced below only after a
    // successful read.
    const HUX_STATUS status = HuxReadPciConfig32(Location, DwordIndex, Value);
    if (status != 0)
        return status;
    // Each enable bit keeps one byte at its own position; nothing is shifted down. For 0x12345678,
    // enables 0x3 give 0x00005678, enables 0xC give 0x12340000 and enables 0 give 0.
    UINT32 keep = 0;
    for (unsigned byte = 0; byte < 4; ++byte)
        if ((ByteEnables & (1u << byte)) != 0)
            keep |= 0xFFu << (8 * byte);
    *Value &= keep;
    return HUX_SUCCESS;
}

HUX_STATUS HuxWritePciConfigVariable(HUX_DEVICE_LOCATION Location, UINT32 DwordIndex, UINT8 ByteEnables, UINT32 Value) {
    if (DwordIndex >= kConfigDwords)
        return HUX_INVALID_PARAMETER;
    return _HuxOSWritePciConfigVariable(Location, DwordIndex, ByteEnables, Value);
}

HUX_STATUS _HuxWritePciConfig16(HUX_DEVICE_LOCATION Location, UINT32 ByteOffset, UINT16 Value) {
    if (ByteOffset > 256)
        return HUX_INVALID_PARAMETER;
    const UINT8 enables = (ByteOffset % 4u) == 0 ? 0x3u : 0xCu;
    return HuxWritePciConfigVariable(Location, ByteOffset / 4u, enables, Value);
}

HUX_STATUS _HuxOSReadPciConfigSpace(HUX_DEVICE_LOCATION Location, UINT32 Dwords, void* Buffer) {
    if (Buffer == nullptr)
        return HUX_INVALID_PARAMETER;
    if (Global_VorlDriverLessMode)
        return sysfs_read_block(Location, Dwords, Buffer);
    auto* out = static_cast<UINT8*>(Buffer);
    // The driver is asked for one dword at a time. The first failure ends the loop, with the
    // dwords read so far already in Buffer and the rest untouched.
    for (UINT32 index = 0; index < Dwords; ++index) {
        UINT32 value = 0;
        const HUX_STATUS status = _HuxOSReadPciConfig32(Location, index, &value);
        if (status != 0)
            return status;
        // Buffer is an untyped pointer with no promised alignment, so the dword is copied instead
        // of stored through a UINT32 pointer.
        std::memcpy(out + 4u * index, &value, sizeof(value));
    }
    return HUX_SUCCESS;
}

HUX_STATUS HuxGetPciDeviceInformation(HUX_DEVICE_LOCATION Location, void* Image, UINT32 Dwords) {
    if (Image == nullptr || Dwords == 0 || Dwords > kConfigDwords)
        return HUX_INVALID_PARAMETER;
    // Clearing first means that a failed or short read leaves zeros behind, not old data of the
    // caller.
    std::memset(Image, 0, static_cast<size_t>(Dwords) * 4u);
    const HUX_STATUS status = _HuxOSReadPciConfigSpace(Location, Dwords, Image);
    UINT16 substitute = 0;
    // The substitution does not depend on the read status, so the IDs can be filled in although an
    // error is returned. Dwords is at least 1, so the four ID bytes lie within the image.
    if (HuxGetSubstitutedDeviceId(&Location, &substitute) == 0) {
        auto* header = static_cast<UINT8*>(Image);
        const UINT16 vendor = 0x8086;
        std::memcpy(header + offsetof(PCI_DEVICE, VendorId), &vendor, sizeof(vendor));
        std::memcpy(header + offsetof(PCI_DEVICE, DeviceId), &substitute, sizeof(substitute));
    }
    return status;
}

// ---- capabilities ---------------------------------------------------------------------

UINT8* _HuxWalkPciCapabilityImage(UINT8* Image, UINT32 Size, UINT8 CapabilityId, UINT32* Offset) {
    if (Image == nullptr || CapabilityId == 0)
        return nullptr;
    // The status register is 16 bits wide, but the capability bit is in its low byte, so testing
    // the byte at its offset is enough.
    if ((Image[offsetof(PCI_DEVICE, StatusRegister)] & HUX_PCI_STATUS_CAPABILITY_LIST) == 0)
        return nullptr;
    UINT32 pointer = Image[offsetof(PCI_DEVICE, CapabilitiesPointer)];
    // Each entry holds its ID and then the offset of the next entry. If byte 0x34 holds 0x40, byte
    // 0x41 holds 0x50 and byte 0x50 holds 0x07, a search for 0x07 ends in the second step with
    // Offset 0x50. When nothing matches, Offset is left unwritten.
    for (UINT32 step = 0; step < HUX_PCI_CAPABILITY_WALK_LIMIT; ++step) {
        // Both the ID byte and the next-pointer byte must lie inside the image. With Size 256 the
        // last pointer accepted is 0xFE.
        if (pointer == 0 || pointer == 0xFF || pointer + 1 >= Size)
            return nullptr;
        if (Image[pointer] == CapabilityId) {
            if (Offset != nullptr)
                *Offset = pointer;
            return Image + pointer;
        }
        pointer = Image[pointer + 1];
    }
    return nullptr;
}

// The walk may touch any of the 256 bytes, so Image must be a complete PCI_DEVICE even if fewer
// dwords were read into it.
UINT8* HuxFindPciCapability(void* Image, UINT8 CapabilityId, UINT32* Offset) {
    return _HuxWalkPciCapabilityImage(static_cast<UINT8*>(Image), sizeof(PCI_DEVICE), CapabilityId, Offset);
}

BOOLEAN HuxHasPciCapability(HUX_DEVICE_LOCATION Location, UINT8 CapabilityId, UINT32* Offset) {
    // A location with the device signature is cut down to its first word, which holds bus, device,
    // function and segment. Location is passed by value, so the caller's copy is not changed.
    if (HuxIsDeviceLocationAHuxDeviceLocation(&Location)) {
        const UINT32 first = Location.Words[0];
        std::memset(&Location, 0, sizeof(Location));
        Location.Words[0] = first;
    }
    PCI_DEVICE image;
    // All 64 dwords must be read without an error. FALSE can thus also mean that the device could
    // not be read, not just that the capability is missing.
    if (HuxGetPciDeviceInformation(Location, &image, kConfigDwords) != 0)
        return FALSE;
    return HuxFindPciCapability(&image, CapabilityId, Offset) != nullptr ? TRUE : FALSE;
}

BOOLEAN HuxIsPcixAdapter(HUX_DEVICE_LOCATION Location) {
    return HuxHasPciCapability(Location, HUX_PCI_CAPABILITY_PCIX, nullptr);
}

// ---- bus scan -----------------------------------------------------------------------------

HUX_STATUS _HuxReadPciDeviceScanPci(HUX_DEVICE_LOCATION* Buffer, UINT32 Capacity, UINT32* Found) {
    UINT32 found = 0;
    // With no room at all the answer is known, so the long scan is skipped.
    if (Buffer != nullptr && Capacity == 0) {
        *Found = 0;
        return HUX_SUCCESS;
    }
    for (UINT32 segment = 0; segment < kScanSegments; ++segment) {
        for (UINT32 bus = 0; bus < kScanBuses; ++bus) {
            for (UINT32 device = 0; device < kScanDevices; ++device) {
                const HUX_DEVICE_LOCATION first = make_location(segment, bus, device, 0);
                UINT32 id = 0;
                (void)_HuxOSReadPciConfig32(first, 0, &id);
                // PCI requires function 0 on every device, so when it is absent functions 1 to 7
                // are not probed.
                if (!function_present(id))
                    continue;
                if (!record_found(Buffer, Capacity, &found, segment, bus, device, 0)) {
                    *Found = found;
                    return HUX_SUCCESS;
                }
                UINT32 header = 0;
                (void)_HuxOSReadPciConfig32(first, 3, &header);
                // Dword 3 holds the header type in bits 16 to 23, and its top bit, 0x80 << 16 =
                // 0x00800000, marks a multi-function device. A single-function device may answer
                // to all eight function numbers and would be listed eight times without this test.
                if ((header & 0x00800000u) == 0)
                    continue;
                for (UINT32 function = 1; function < 8; ++function) {
                    const HUX_DEVICE_LOCATION other = make_location(segment, bus, device, function);
                    UINT32 other_id = 0;
                    (void)_HuxOSReadPciConfig32(other, 0, &other_id);
                    if (!function_present(other_id))
                        continue;
                    // A full buffer is not an error: the scan stops early and returns success with
                    // the number stored so far.
                    if (!record_found(Buffer, Capacity, &found, segment, bus, device, function)) {
                        *Found = found;
                        return HUX_SUCCESS;
                    }
                }
            }
        }
    }
    *Found = found;
    return HUX_SUCCESS;
}

HUX_STATUS _HuxReadPciDeviceSysfs(HUX_DEVICE_LOCATION* Buffer, UINT32 Capacity, UINT32* Found) {
    *Found = 0;
    std::vector<hux::DirEntry> entries;
    if (hux::host().list_directory(kSysfsDevices, entries) != 0)
        return HUX_OS_INIT_FAILED;
    UINT32 found = 0;
    for (const hux::DirEntry& entry : entries) {
        // This drops "." and ".." and hidden names before parsing.
        if (entry.name.empty() || entry.name[0] == '.')
            continue;
        unsigned segment = 0, bus = 0, device = 0, function = 0;
        // All four numbers are hexadecimal and must be present: "0000:03:00.1" gives segment 0,
        // bus 3, device 0, function 1. Other names are passed over. Entries are recorded in the
        // order in which the directory was listed, with no sorting here.
        if (std::sscanf(entry.name.c_str(), "%04x:%02x:%02x.%x", &segment, &bus, &device, &function) != 4)
            continue;
        if (!record_found(Buffer, Capacity, &found, segment, bus, device, function))
            break;
    }
    *Found = found;
    return HUX_SUCCESS;
}

HUX_STATUS _HuxReadPciDevice(HUX_DEVICE_LOCATION* Buffer, UINT32 Capacity, UINT32* Found) {
    if (Found == nullptr)
        return HUX_INVALID_PARAMETER;
    if (Global_VorlDriverLessMode)
        return _HuxReadPciDeviceSysfs(Buffer, Capacity, Found);
    return _HuxReadPciDeviceScanPci(Buffer, Capacity, Found);
}

HUX_STATUS _HuxReadPciDeviceCount(UINT32* Count) { return _HuxReadPciDevice(nullptr, 0, Count); }

HUX_STATUS HuxScanPciBus(HUX_DEVICE_LOCATION* Buffer, UINT32* Count) {
    if (Count == nullptr)
        return HUX_INVALID_PARAMETER;
    HUX_STATUS status = HUX_SUCCESS;
    // The scan is repeated, without a pause, until at least one function turns up or the attempts
    // run out.
    for (UINT32 attempt = 0; attempt < kScanAttempts; ++attempt) {
        UINT32 found = 0;
        if (Buffer != nullptr) {
            // The count keeps the capacity; the number found is not written
            // back.
            status = _HuxReadPciDevice(Buffer, *Count, &found);
        } else {
            (void)_HuxReadPciDeviceCount(&found);
            *Count = found;
            // Counting answers HUX_NOT_ENOUGH_SPACE even when it worked. Callers count first with
            // a null buffer, allocate, and then call again with the buffer and that count.
            status = HUX_NOT_ENOUGH_SPACE;
        }
        if (found >= 1)
            break;
        HuxMaskedDebugPrint(0x400000, "Reattempting scan of PCI bus - no devices were located.\n");
    }
    return status;
}

HUX_STATUS HuxGetPciMaxFunction(HUX_DEVICE_LOCATION* Location, UINT32* MaxFunction) {
    if (Location == nullptr || MaxFunction == nullptr)
        return HUX_INVALID_PARAMETER;
    UINT32 count = 0;
    HUX_STATUS status = HuxScanPciBus(nullptr, &count);
    // HUX_NOT_ENOUGH_SPACE is the expected answer of a counting call, so any other status ends the
    // search here.
    if (status != HUX_NOT_ENOUGH_SPACE)
        return status;
    auto* list = static_cast<HUX_DEVICE_LOCATION*>(HUX_ALLOC(sizeof(HUX_DEVICE_LOCATION) * count));
    if (list == nullptr)
        return status;
    status = HuxScanPciBus(list, &count);
    if (status == 0) {
        *MaxFunction = 0;
        // The mask keeps segment, device and bus and drops the function bits 13 to 15. Bus 3,
        // device 2, function 1 is 0x00002203 and becomes 0x00000203, which equals the masked word
        // of each sibling function.
        const UINT32 wanted = Location->Words[0] & 0xFF001FFFu;
        for (UINT32 i = 0; i < count; ++i)
            if ((list[i].Words[0] & 0xFF001FFFu) == wanted && list[i].Pci.Function > *MaxFunction)
                *MaxFunction = list[i].Pci.Function;
    }
    // The list is released whether or not the second scan succeeded.
    HUX_FREE(list);
    return status;
}
