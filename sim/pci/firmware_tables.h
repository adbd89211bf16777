// The firmware tables of the simulated machine in its physical memory: low
// memory (0xA0000 to 1 MiB, where the BIOS search area and the iSCSI boot
// table live), the SMBIOS entry point and table, the "$PIR" routing table,
// the ACPI root pointer with its RSDT and the ASF and MCFG tables, the EFI
// system table file, and the /dev/mem node through which a process maps
// physical memory.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "host/sim_host.h"

namespace sim {

class FirmwareTables {
  public:
    static constexpr uint64_t kLowMemory = 0xA0000;
    static constexpr uint64_t kLowMemoryEnd = 0x100000;
    // RAM for tables outside low memory (the RSDT and what it points at).
    static constexpr uint64_t kTableMemory = 0x3FF00000;
    static constexpr uint64_t kTableMemoryLength = 0x40000;

    // Adds low memory and the table memory as zero-filled RAM, and /dev/mem.
    explicit FirmwareTables(SimHost& host);

    void write(uint64_t physical, const std::vector<uint8_t>& bytes);
    void write(uint64_t physical, const std::string& text);
    void write32(uint64_t physical, uint32_t value);
    void write16(uint64_t physical, uint16_t value);
    std::vector<uint8_t> read(uint64_t physical, size_t length);

    // The SMBIOS entry point ("_SM_", 31 bytes) at entry, its structure
    // table at table.
    void place_smbios(uint64_t entry, uint64_t table, const std::vector<uint8_t>& structures);
    // A "$PIR" table of size bytes (its header says size).
    void place_pir(uint64_t at, uint16_t size);
    // The root pointer "RSD PTR " naming the RSDT.
    void place_rsdp(uint64_t at, uint32_t rsdt);
    // An RSDT listing the tables.
    void place_rsdt(uint64_t at, const std::vector<uint32_t>& tables);
    // An RSDT of a given header length whose entries are filled from tables
    // (missing entries are 0).
    void place_rsdt_with_length(uint64_t at, uint32_t length, const std::vector<uint32_t>& tables);
    // An ACPI table: signature, length, then the body from byte 36.
    void place_table(uint64_t at, const char* signature, uint32_t length, const std::vector<uint8_t>& body = {});
    void place_mcfg(uint64_t at, uint64_t base, uint8_t first_bus = 0, uint8_t last_bus = 255);
    void place_asf(uint64_t at, uint32_t length = 64);
    // An iBFT naming two NICs by bus << 8 | device << 3 | function.
    void place_ibft(uint64_t at, uint16_t nic1, uint16_t nic2, const char* oem = "CORVA");
    void set_efi_systab(const std::string& text);

    // The usual layout: root pointer at 0xF6A40, RSDT with ASF and MCFG in
    // table memory, MCFG naming the window base.
    void standard_acpi(uint64_t mcfg_base);

    static uint16_t nic(uint8_t bus, uint8_t device, uint8_t function) {
        return static_cast<uint16_t>(bus << 8 | (device & 0x1F) << 3 | (function & 7));
    }

  private:
    uint8_t* bytes(uint64_t physical, size_t length);
    void checksum(uint64_t at, size_t length, size_t checksum_offset);
    SimHost& host_;
};

} // namespace sim
