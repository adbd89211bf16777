// Firmware table scans. Every table is reached by mapping its physical range
// with the library's mapping service, copying it out and unmapping again; the
// formats are the published SMBIOS, "$PIR", ACPI and iBFT layouts.
#include "huxbios.h"

#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/mman.h>

#include "linux/library/hux_host.h"
#include "os_i.h"

// Locates firmware tables by stepping through physical memory 16 bytes at a time, comparing
// signatures, and then following the addresses and lengths stored in what it finds. The SMBIOS and
// interrupt-routing calls hand back a raw copy of the table. The ACPI calls go from the root
// pointer to the RSDT and on to the ASF or MCFG entry, with the EFI system table as a second
// source for the root. The iSCSI calls end in a yes or no for one PCI function. Search helpers
// report "not found" as address 0 or a null pointer. The two globals here are the only state kept
// between calls: they hold the MCFG base once a nonzero one has been found.
UINT32 Global_AcpiMcfgBaseAddress = 0;
UINT8 Global_AcpiMcfgBaseAddrValid = 0;

namespace {

constexpr UINT32 kStep = 16;
constexpr UINT32 kAcpiHeaderBytes = 36;
constexpr UINT32 kPirHeaderBytes = 32;
constexpr UINT32 kMcfgReadBytes = 52;
// The 36-byte ACPI header and 8 reserved bytes come first, so the first window's base address
// starts at 44 and its 8 bytes end at the 52 read above.
constexpr UINT32 kMcfgBaseOffset = 44;
constexpr UINT32 kIbftHeaderBytes = 48;
constexpr UINT32 kIbftNic1Offset = 248;
constexpr UINT32 kIbftNic2Offset = 408;
// Ten halvings from 0x60000 make 768 bytes the smallest size tried, still larger than the 470-byte
// table header.
constexpr UINT32 kIbftChunkSizes = 10;
// This is the whole span from HUX_IBFT_LOW_MEMORY_START to HUX_IBFT_LOW_MEMORY_END.
constexpr UINT32 kIbftFirstChunk = 0x60000;
// The last offset scanned is 0x5FE20, and the second NIC field, 408 bytes further on, still ends
// inside the 0x60000-byte mapping.
constexpr UINT32 kLinuxIbftScanEnd = 0x5FE30;
constexpr const char kIbftOemId[] = "CORVA";
constexpr const char kEfiSystemTable[] = "/sys/firmware/efi/systab";

// A mapping of a physical range, unmapped when it goes out of scope.
class PhysicalMapping {
  public:
    PhysicalMapping(HUX_PHYSICAL_ADDRESS physical, UINT32 length) : physical_(physical), length_(length) {
        // The mapping call takes the length by pointer, so it gets a copy; length_ keeps the
        // requested size for the unmap.
        UINT32 mapped = length;
        status_ = HuxMmapAddress(&address_, physical, &mapped);
        if (status_ != 0)
            address_ = nullptr;
    }
    ~PhysicalMapping() {
        // Only a mapping that succeeded is released. Copying is deleted below so that two objects
        // can't unmap the same range.
        if (status_ == 0)
            (void)HuxUnmapAddress(address_, physical_, length_);
    }
    PhysicalMapping(const PhysicalMapping&) = delete;
    PhysicalMapping& operator=(const PhysicalMapping&) = delete;
    HUX_STATUS status() const { return status_; }
    UINT8* bytes() const { return static_cast<UINT8*>(address_); }

  private:
    HUX_PHYSICAL_ADDRESS physical_;
    UINT32 length_;
    void* address_ = nullptr;
    HUX_STATUS status_;
};

// The mapping lasts only for this call, so callers hold no pointer into physical memory. When the
// mapping fails, out is left untouched, which is why callers that zero their buffers first see
// zeros.
HUX_STATUS read_physical(HUX_PHYSICAL_ADDRESS physical, void* out, UINT32 length) {
    PhysicalMapping mapping(physical, length);
    if (mapping.status() != 0)
        return mapping.status();
    (void)HuxKtoUMemcpy(out, mapping.bytes(), length);
    return HUX_SUCCESS;
}

// memcpy allows any alignment, which matters because table fields are read at arbitrary byte
// offsets. The value comes out in the host's byte order, which agrees with the tables on a
// little-endian machine.
UINT32 le32(const UINT8* bytes) {
    UINT32 value;
    std::memcpy(&value, bytes, sizeof(value));
    return value;
}

UINT16 le16(const UINT8* bytes) {
    UINT16 value;
    std::memcpy(&value, bytes, sizeof(value));
    return value;
}

// The parameter type accepts only four characters plus the terminator, and the terminator is not
// loaded. Scanned memory is loaded in the same byte order, so the two integers can be compared
// directly.
UINT32 signature(const char (&text)[5]) { return le32(reinterpret_cast<const UINT8*>(text)); }

enum class AcpiSearch { Asf, Mcfg };

struct AcpiFound {
    // Zero means the table was not found; the other two fields can stay zero even when this one is
    // set, if reading the table's body fails.
    HUX_PHYSICAL_ADDRESS address = 0;
    UINT32 length = 0;    // ASF: the table's length
    UINT32 mcfg_base = 0; // MCFG: the window base
};

// Walks the RSDT behind a root pointer for the wanted table; false when the
// root pointer does not lead to an RSDT.
bool walk_rsdt(HUX_PHYSICAL_ADDRESS root, AcpiSearch search, AcpiFound* found) {
    UINT8 root_bytes[20] = {};
    if (read_physical(root, root_bytes, sizeof(root_bytes)) != 0)
        return false;
    // The root pointer structure keeps the 32-bit RSDT address at offset 16, the last four of the
    // 20 bytes read.
    const UINT32 rsdt = le32(root_bytes + 16);
    HuxMaskedDebugPrint(0x400000, "the physical addres for RSD table is 0x%x\n", rsdt);
    // The header is read by itself first because the full length, needed for the allocation and
    // the second mapping, is stored inside it.
    UINT8 header[kAcpiHeaderBytes] = {};
    if (read_physical(rsdt, header, sizeof(header)) != 0 || std::memcmp(header, "RSDT", 4) != 0)
        return false;

    const UINT32 length = le32(header + 4);
    if (search == AcpiSearch::Asf)
        HuxMaskedDebugPrint(0x400000, "max entries 0x%x\n", length);
    else
        HuxMaskedDebugPrint(0x400000, "max entries in hex %x\n", length);
    // A header shorter than itself lists nothing.
    if (length < kAcpiHeaderBytes)
        return true;
    auto* table = static_cast<UINT8*>(HUX_ALLOC(length));
    if (table == nullptr)
        return true;
    if (read_physical(rsdt, table, length) == 0) {
        const char(&wanted)[5] = search == AcpiSearch::Asf ? "ASF!" : "MCFG";
        // The length counts the header too, and each entry is a 4-byte physical address: a length
        // of 44 gives (44 - 36) / 4 = 2 entries. Leftover bytes that don't fill an entry are
        // dropped.
        const UINT32 entries = (length - kAcpiHeaderBytes) / 4;
        for (UINT32 i = 0; i < entries; ++i) {
            const UINT32 entry = le32(table + kAcpiHeaderBytes + 4 * i);
            if (search == AcpiSearch::Asf)
                HuxMaskedDebugPrint(0x400000, "The physical address of Entry no. %d is %08x\n", i, entry);
            else
                HuxMaskedDebugPrint(0x400000, "The physical address of Entry no. %d is 0x%08x\n", i, entry);
            UINT8 sig[4] = {};
            // An entry that can't be mapped or that starts with zeros is passed over, so one bad
            // pointer does not end the search.
            if (read_physical(entry, sig, sizeof(sig)) != 0 || le32(sig) == 0)
                continue;
            HuxMaskedDebugPrint(0x400000, "Some signature found\n");
            if (le32(sig) != signature(wanted)) {
                if (search == AcpiSearch::Asf)
                    HuxMaskedDebugPrint(0x400000, "ASF signature doesnt match.\n");
                else
                    HuxMaskedDebugPrint(0x400000, "ASF signature does not match\n");
                continue;
            }
            // Set before the body is read, so a failed read below still reports the address, with
            // a length or base of 0. The first matching entry wins.
            found->address = entry;
            if (search == AcpiSearch::Asf) {
                UINT8 asf[8] = {};
                if (read_physical(entry, asf, sizeof(asf)) == 0)
                    found->length = le32(asf + 4);
            } else {
                UINT8 mcfg[kMcfgReadBytes] = {};
                // Only the low 32 bits of the base are taken, matching the 32-bit result type.
                if (read_physical(entry, mcfg, sizeof(mcfg)) == 0)
                    found->mcfg_base = le32(mcfg + kMcfgBaseOffset);
            }
            break;
        }
    }
    HUX_FREE(table);
    return true;
}

// The EFI root is consulted when the scan finds no root or the one it finds leads to no RSDT. If
// an RSDT was reached but lacks the wanted table, the empty result is returned without trying EFI.
AcpiFound find_acpi_table(AcpiSearch search, HUX_PHYSICAL_ADDRESS start) {
    AcpiFound found;
    const HUX_PHYSICAL_ADDRESS root = _HuxFindRsdPtrStructureTable(start);
    if (root != 0) {
        HuxMaskedDebugPrint(0x400000, "Rsdp entry found in SMBIOS table, address 0x%x!!\n", static_cast<UINT32>(root));
        if (walk_rsdt(root, search, &found))
            return found;
    }
    // Firmware that boots through EFI names its root pointer in the system
    // table instead; that is tried once.
    const HUX_PHYSICAL_ADDRESS efi_root = _HuxFindEfiRsdPtrStructureTable();
    if (efi_root != 0) {
        HuxMaskedDebugPrint(0x400000, "Rsdp entry found in SMBIOS table, address 0x%x!!\n",
                            static_cast<UINT32>(efi_root));
        (void)walk_rsdt(efi_root, search, &found);
    }
    return found;
}

// The iBFT inside one mapped chunk of low memory; 0 when not there.
HUX_PHYSICAL_ADDRESS scan_memory_for_iscsi_table(HUX_PHYSICAL_ADDRESS start, UINT32 length) {
    // The loop bound subtracts the header size from an unsigned length; without this check a
    // shorter chunk would wrap to a huge bound and read past the mapping.
    if (length <= HUX_IBFT_HEADER_BYTES)
        return 0;
    PhysicalMapping mapping(start, length);
    if (mapping.status() != 0)
        return 0;
    for (UINT32 offset = 0; offset < length - HUX_IBFT_HEADER_BYTES; offset += kStep) {
        if (_HuxReadMemoryAddress32(mapping.bytes() + offset) != signature("iBFT"))
            continue;
        HuxMaskedDebugPrint(0x200, "Found a match for the table's signature. Checking for CORVA OEM ID\n");
        UINT8 header[kIbftHeaderBytes] = {};
        (void)HuxKtoUMemcpy(header, mapping.bytes() + offset, sizeof(header));
        // A table with the right signature but another OEM ID does not stop the scan; the search
        // goes on at the next 16-byte step.
        if (std::memcmp(header + 10, kIbftOemId, 5) == 0) {
            HuxMaskedDebugPrint(0x200, "OEM ID Matched. Returning address of the table.\n");
            return start + offset;
        }
        // One byte more than the 32 copied, and zero-filled, so the text is terminated for %s even
        // when the table's bytes are not.
        char text[kIbftHeaderBytes - 16 + 1] = {};
        std::memcpy(text, header + 16, kIbftHeaderBytes - 16);
        HuxMaskedDebugPrint(0x200, "OEM ID did not match (%s)\n", text);
    }
    return 0;
}

// The packed word holds the bus in bits 15-8, the device in bits 7-3 and the function in bits 2-0.
// For example, 0x0519 is bus 5, device 3, function 1.
bool nic_matches(UINT16 packed, const HUX_DEVICE_LOCATION& location) {
    return (packed >> 8) == location.Pci.Bus && ((packed >> 3) & 0x1Fu) == location.Pci.Device &&
           (packed & 0x7u) == location.Pci.Function;
}

} // namespace

// Clearing the flag is what makes the next _HuxGetPciExpressBaseAddress call walk the ACPI tables
// again.
void _HuxResetFirmwareTableCache(void) {
    Global_AcpiMcfgBaseAddress = 0;
    Global_AcpiMcfgBaseAddrValid = 0;
}

UINT32 _HuxReadMemoryAddress32(void* MappedAddress) {
    // Null reads as 0, which equals none of the signatures searched for here.
    if (MappedAddress == nullptr)
        return 0;
    UINT32 value = 0;
    (void)HuxKtoUMemcpy(&value, MappedAddress, sizeof(value));
    return value;
}

// ---- SMBIOS ---------------------------------------------------------------------------

HUX_PHYSICAL_ADDRESS _HuxFindSmbiosStructureTable(void) {
    PhysicalMapping area(HUX_BIOS_AREA_START, HUX_BIOS_AREA_LENGTH);
    if (area.status() != 0)
        return 0;
    for (UINT32 offset = 0; offset < HUX_BIOS_AREA_LENGTH; offset += kStep)
        if (_HuxReadMemoryAddress32(area.bytes() + offset) == signature("_SM_"))
            return HUX_BIOS_AREA_START + offset;
    return 0;
}

// Works as a size query and a copy. With both Buffer and Size null, only the entry point is
// delivered; with Size alone, the needed length is stored and HUX_NOT_ENOUGH_SPACE returned. A
// table of 0x800 bytes offered 0x400 also sets *Size to 0x800 and fails, so the caller can retry.
// EntryPoint is already filled by the time these size results are returned.
HUX_STATUS HuxGetSmbiosTables(UINT8* EntryPoint, void* Buffer, UINT32* Size) {
    const HUX_PHYSICAL_ADDRESS entry = _HuxFindSmbiosStructureTable();
    // The search comes before the argument check, so a machine without the table reports
    // HUX_NOT_IMPLEMENTED even for a null EntryPoint.
    if (entry == 0)
        return HUX_NOT_IMPLEMENTED;
    if (EntryPoint == nullptr)
        return HUX_INVALID_PARAMETER;
    const HUX_STATUS status = read_physical(entry, EntryPoint, HUX_SMBIOS_ENTRY_POINT_LENGTH);
    if (status != 0)
        return status;
    const UINT32 table = le32(EntryPoint + 24);
    const UINT32 length = le16(EntryPoint + 22);
    if (Buffer == nullptr && Size == nullptr)
        return HUX_SUCCESS;
    if (Size == nullptr)
        return HUX_INVALID_PARAMETER;
    if (Buffer == nullptr || *Size < length) {
        *Size = length;
        return HUX_NOT_ENOUGH_SPACE;
    }
    const HUX_STATUS copied = read_physical(table, Buffer, length);
    if (copied != 0)
        return copied;
    *Size = length;
    return HUX_SUCCESS;
}

// ---- PCI interrupt routing ------------------------------------------------------------------

UINT8* _HuxFindIrqRoutingTable(UINT8* MappedArea) {
    if (MappedArea == nullptr)
        return nullptr;
    for (UINT32 offset = 0; offset < HUX_BIOS_AREA_LENGTH; offset += kStep) {
        if (_HuxReadMemoryAddress32(MappedArea + offset) != signature("$PIR"))
            continue;
        UINT8 header[8] = {};
        (void)HuxKtoUMemcpy(header, MappedArea + offset, sizeof(header));
        const UINT16 size = le16(header + 6);
        // A valid table is a 32-byte header plus at least one 16-byte slot entry, so 48 is the
        // smallest size accepted; 32 and 50 are both rejected and the scan continues.
        if (size > kPirHeaderBytes && size % 16 == 0)
            return MappedArea + offset;
        HuxMaskedDebugPrint(0x400000, "IRQ table size of %d bytes not valid.\n", size);
    }
    return nullptr;
}

// The size is checked before Buffer, so a null Buffer with *Size of 0 is a size query that returns
// HUX_NOT_ENOUGH_SPACE, while a null Buffer with a large enough *Size gives HUX_INVALID_PARAMETER.
// In both cases *Size ends up as the table's size.
HUX_STATUS HuxGetPciIrqRoutingTable(void* Buffer, UINT32* Size) {
    auto* work = static_cast<UINT8*>(HUX_ALLOC(kPirHeaderBytes));
    if (work == nullptr)
        return HUX_RESOURCE_ALLOCATION_FAILED;
    HUX_STATUS status;
    {
        PhysicalMapping area(HUX_BIOS_AREA_START, HUX_BIOS_AREA_LENGTH);
        status = area.status();
        if (status == 0) {
            // The distance from area.bytes() to this pointer is added to HUX_BIOS_AREA_START below
            // to recover the table's physical address, so area must stay mapped until then.
            UINT8* table = _HuxFindIrqRoutingTable(area.bytes());
            if (table == nullptr) {
                status = HUX_NOT_IMPLEMENTED;
            } else if (Size == nullptr) {
                status = HUX_INVALID_PARAMETER;
            } else {
                (void)HuxKtoUMemcpy(work, table, kPirHeaderBytes);
                const UINT32 size = le16(work + 6);
                if (*Size < size) {
                    *Size = size;
                    status = HUX_NOT_ENOUGH_SPACE;
                } else {
                    *Size = size;
                    // The table is copied through a mapping of its own, so a
                    // table reaching past the search area is still read whole.
                    status = Buffer == nullptr
                                 ? HUX_INVALID_PARAMETER
                                 : read_physical(HUX_BIOS_AREA_START + static_cast<UINT32>(table - area.bytes()),
                                                 Buffer, size);
                }
            }
        }
    }
    HUX_FREE(work);
    return status;
}

// ---- ACPI ----------------------------------------------------------------------------------

HUX_PHYSICAL_ADDRESS _HuxFindRsdPtrStructureTable(HUX_PHYSICAL_ADDRESS Start) {
    for (UINT32 offset = 0; offset < HUX_BIOS_AREA_LENGTH; offset += kStep) {
        UINT8 bytes[8] = {};
        if (read_physical(Start + offset, bytes, sizeof(bytes)) != 0)
            continue;
        // The trailing space is part of the eight-byte signature.
        if (std::memcmp(bytes, "RSD PTR ", 8) == 0)
            return Start + offset;
    }
    return 0;
}

HUX_PHYSICAL_ADDRESS _HuxFindEfiRsdPtrStructureTable(void) {
    const int fd = hux::host().open(kEfiSystemTable, O_RDONLY);
    if (fd < 0)
        return 0;
    char text[256] = {};
    // One byte is held back so that the zero-filled buffer stays terminated for sscanf.
    const ssize_t got = hux::host().read(fd, text, sizeof(text) - 1);
    (void)hux::host().close(fd);
    if (got <= 0)
        return 0;
    unsigned address = 0;
    // The pattern is matched from the beginning of the text, so the ACPI20 entry has to come
    // first. A text starting "ACPI20=0x7ff00014" yields 0x7ff00014.
    if (std::sscanf(text, "ACPI20=0x%x\n", &address) != 1)
        return 0;
    return address;
}

// Length is optional and is written only when the table was found; otherwise the caller's value
// stays as it was.
HUX_PHYSICAL_ADDRESS _HuxGetAcpiAsfBaseAddress(UINT32* Length, HUX_PHYSICAL_ADDRESS Start) {
    const AcpiFound found = find_acpi_table(AcpiSearch::Asf, Start);
    if (found.address != 0 && Length != nullptr)
        *Length = found.length;
    return found.address;
}

UINT32 _HuxGetAcpiMcfgBaseAddress(HUX_PHYSICAL_ADDRESS Start) {
    return find_acpi_table(AcpiSearch::Mcfg, Start).mcfg_base;
}

// The first code means no root pointer in the BIOS area, the second that a root exists but no ASF
// table was reached. The early return also means that an EFI root alone does not pass this test.
HUX_STATUS HuxTestBiosAcpi(void) {
    if (_HuxFindRsdPtrStructureTable(HUX_BIOS_AREA_START) == 0)
        return 0xC86A1001u;
    return _HuxGetAcpiAsfBaseAddress(nullptr, HUX_BIOS_AREA_START) != 0 ? HUX_SUCCESS : 0xC86A1002u;
}

HUX_STATUS HuxTestBiosPciE(void) {
    if (_HuxFindRsdPtrStructureTable(HUX_BIOS_AREA_START) == 0)
        return 0xC86A1001u;
    if (_HuxGetAcpiMcfgBaseAddress(HUX_BIOS_AREA_START) != 0)
        return HUX_SUCCESS;
    HuxMaskedDebugPrint(0x400000, "Mcfg table not found\n");
    return 0xC86A1002u;
}

// The bus, device and function are combined with the base by OR, which equals addition only while
// the base has its low 28 bits clear. With base 0xE0000000, bus 2, device 3, function 1, the parts
// 0x200000, 0x18000 and 0x1000 give 0xE0219000. *Address is not written on failure.
HUX_STATUS _HuxGetPciExpressBaseAddress(HUX_DEVICE_LOCATION Location, UINT32* Address) {
    if (Address == nullptr)
        return HUX_INVALID_PARAMETER;
    if (Global_AcpiMcfgBaseAddrValid) {
        HuxMaskedDebugPrint(0x400000, "Mcfg ACPI table Base Address was already found = %X\n",
                            Global_AcpiMcfgBaseAddress);
        if (Global_AcpiMcfgBaseAddress == 0)
            return 0xC86A1002u;
    } else {
        const UINT32 base = _HuxGetAcpiMcfgBaseAddress(HUX_BIOS_AREA_START);
        // A failed lookup is not cached, so the next call searches again.
        if (base == 0) {
            HuxMaskedDebugPrint(0x400000, "Mcfg ACPI table not found\n");
            return 0xC86A1002u;
        }
        HuxMaskedDebugPrint(0x400000, "Mcfg ACPI table Base Address = %X\n", base);
        Global_AcpiMcfgBaseAddress = base;
        Global_AcpiMcfgBaseAddrValid = 1;
    }
    *Address = Global_AcpiMcfgBaseAddress | static_cast<UINT32>(Location.Pci.Bus) << 20 |
               static_cast<UINT32>(Location.Pci.Device) << 15 | static_cast<UINT32>(Location.Pci.Function) << 12;
    HuxMaskedDebugPrint(0x400000, "PCI-E Base Address for current adapter = %X\n", *Address);
    return HUX_SUCCESS;
}

// ---- iSCSI boot table ------------------------------------------------------------------------

HUX_PHYSICAL_ADDRESS _HuxFindIscsiIbftTable(void) {
    UINT32 chunk = kIbftFirstChunk;
    bool mapped = false;
    for (UINT32 attempt = 0; attempt < kIbftChunkSizes; ++attempt, chunk /= 2) {
        // This mapping is only a probe and is released at the end of each pass, including on
        // break; the scan maps its chunks afresh. The break also skips the halving, so chunk keeps
        // the size that worked.
        PhysicalMapping trial(HUX_IBFT_LOW_MEMORY_START, chunk);
        if (trial.status() == 0) {
            mapped = true;
            break;
        }
    }
    if (!mapped) {
        HuxMaskedDebugPrint(0x200, "Scanning low mem for iBFT table in %d byte chunks\n", chunk);
        HuxMaskedDebugPrint(0x200, "HuxMmapFailed, cannot look for iSCSI table\n");
        return 0;
    }
    HuxMaskedDebugPrint(0x200, "Scanning low mem for iBFT table in %d byte chunks\n", chunk);
    // Chunks are scanned while they stay inside low memory (below 1 MiB).
    for (HUX_PHYSICAL_ADDRESS start = HUX_IBFT_LOW_MEMORY_START; start + chunk <= HUX_IBFT_LOW_MEMORY_END;
         start += chunk) {
        // A chunk that can't be mapped also returns 0, so the loop moves on to the next one.
        const HUX_PHYSICAL_ADDRESS found = scan_memory_for_iscsi_table(start, chunk);
        if (found != 0) {
            HuxMaskedDebugPrint(0x200, "Found iSCSI table at address 0x%08x\n", static_cast<UINT32>(found));
            return found;
        }
    }
    return 0;
}

// Only the first table with the expected OEM ID is examined; the adapter matches if either of its
// two NIC entries names the same bus, device and function.
BOOLEAN HuxIsAdapterIscsiBoot(HUX_DEVICE_LOCATION Location) {
    HuxMaskedDebugPrint(0x200, "Testing adapter for iSCSI boot\n");
    const HUX_PHYSICAL_ADDRESS table = _HuxFindIscsiIbftTable();
    if (table == 0)
        return FALSE;
    HuxMaskedDebugPrint(0x200, "Table was found. Comparing bus/dev/funcs.\n");
    // The 470 bytes reach past the second NIC field at 408, so both can be read from this one copy
    // after the scan's mapping is gone.
    UINT8 bytes[HUX_IBFT_HEADER_BYTES] = {};
    if (read_physical(table, bytes, sizeof(bytes)) != 0)
        return FALSE;
    bool match = false;
    const UINT16 nic1 = le16(bytes + kIbftNic1Offset);
    HuxMaskedDebugPrint(0x200, "Testing against nic 1 @ b/d/f = %d/%d/%d\n", nic1 >> 8, (nic1 >> 3) & 0x1F, nic1 & 7);
    match = nic_matches(nic1, Location);
    if (!match) {
        const UINT16 nic2 = le16(bytes + kIbftNic2Offset);
        HuxMaskedDebugPrint(0x200, "Testing against nic 2 @ b/d/f = %d/%d/%d\n", nic2 >> 8, (nic2 >> 3) & 0x1F,
                            nic2 & 7);
        match = nic_matches(nic2, Location);
    }
    HuxMaskedDebugPrint(0x200, "iSCSI table was %s\n", match ? "Found" : "Not Found");
    return match ? TRUE : FALSE;
}

// Does the same test through /dev/mem, with one mapping of the whole range and loads through the
// host object. Unlike HuxIsAdapterIscsiBoot, it keeps scanning after a table whose NIC entries
// don't match, so a later table can still give a match.
BOOLEAN _LinuxHuxIsAdapterIscsiBoot(HUX_DEVICE_LOCATION Location) {
    HuxMaskedDebugPrint(0x200,
                        "_LinuxHuxIsAdapterIscsiBoot: Scanning low mem for iBFT table in %d byte "
                        "chunks\n",
                        16);
    hux::Host& host = hux::host();
    const int fd = host.open("/dev/mem", O_RDONLY);
    if (fd < 0) {
        HuxMaskedDebugPrint(0x200, "_HuxLinuxFindIscsiIbftTable: Could not open /dev/mem\n");
        return FALSE;
    }
    void* area = host.mmap(nullptr, kIbftFirstChunk, PROT_READ, MAP_SHARED, fd, HUX_IBFT_LOW_MEMORY_START);
    if (area == MAP_FAILED) {
        HuxMaskedDebugPrint(0x200, "_HuxLinuxFindIscsiIbftTable: Could not mmap /dev/mem\n");
        (void)host.close(fd);
        return FALSE;
    }
    const auto* bytes = static_cast<const UINT8*>(area);
    bool match = false;
    for (UINT32 offset = 0; offset < kLinuxIbftScanEnd && !match; offset += kStep) {
        if (host.load32(bytes + offset) != signature("iBFT"))
            continue;
        bool oem = true;
        // The && stops further loads after the first differing byte, and the OEM ID starts 10
        // bytes into the table.
        for (UINT32 i = 0; i < 5; ++i)
            oem = oem && host.load8(bytes + offset + 10 + i) == static_cast<UINT8>(kIbftOemId[i]);
        if (!oem)
            continue;
        HuxMaskedDebugPrint(0x200, "_HuxLinuxFindIscsiIbftTable: Found iBFT Table\n");
        match = nic_matches(host.load16(bytes + offset + kIbftNic1Offset), Location) ||
                nic_matches(host.load16(bytes + offset + kIbftNic2Offset), Location);
    }
    (void)host.munmap(area, kIbftFirstChunk);
    (void)host.close(fd);
    return match ? TRUE : FALSE;
}
