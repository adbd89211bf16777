/*
 * Builds BIOS and ACPI tables byte by byte and stores them in the simulated host's physical
 * memory, where a process can reach them through /dev/mem. The constructor prepares the ground by
 * adding the RAM and the device node if they are absent. A placing method fills a zeroed vector
 * and copies it in with write(); where a checksum is computed, checksum() then patches the copy in
 * memory, so it has to come after the write. Multi-byte fields are stored low byte first, and a
 * range that is not RAM is skipped without an error.
 */
#include "firmware_tables.h"

#include <cerrno>
#include <cstring>
#include <sys/mman.h>

namespace sim {

namespace {

// /dev/mem: maps physical memory into the process.
class PhysicalMemoryNode : public SimFile {
  public:
    explicit PhysicalMemoryNode(SimHost& host) : host_(host) {}
    void* mmap(SimHost& host, size_t length, uint64_t offset) override { return host.map_physical(length, offset); }
    ssize_t pread(void* buffer, size_t count, uint64_t offset) override {
        // The whole range must be RAM: the call delivers all count bytes or fails with EFAULT,
        // with no short reads in between.
        uint8_t* ram = host_.physical().ram_at(offset, count);
        if (ram == nullptr) {
            errno = EFAULT;
            return -1;
        }
        std::memcpy(buffer, ram, count);
        return static_cast<ssize_t>(count);
    }

  private:
    SimHost& host_;
};

} // namespace

FirmwareTables::FirmwareTables(SimHost& host) : host_(host) {
    // Each region is added only when absent, so a second FirmwareTables on the same host keeps the
    // tables already placed there.
    if (host_.physical().ram_at(kLowMemory, kLowMemoryEnd - kLowMemory) == nullptr)
        host_.physical().add_ram(kLowMemory, kLowMemoryEnd - kLowMemory);
    if (host_.physical().ram_at(kTableMemory, kTableMemoryLength) == nullptr)
        host_.physical().add_ram(kTableMemory, kTableMemoryLength);
    if (!host_.exists("/dev/mem"))
        host_.add_node("/dev/mem", std::make_shared<PhysicalMemoryNode>(host_));
}

uint8_t* FirmwareTables::bytes(uint64_t physical, size_t length) { return host_.physical().ram_at(physical, length); }

// A null pointer from bytes() means the range is not RAM; the write is then dropped and the caller
// is not told.
void FirmwareTables::write(uint64_t physical, const std::vector<uint8_t>& data) {
    if (uint8_t* at = bytes(physical, data.size()))
        std::memcpy(at, data.data(), data.size());
}

void FirmwareTables::write(uint64_t physical, const std::string& text) {
    if (uint8_t* at = bytes(physical, text.size()))
        std::memcpy(at, text.data(), text.size());
}

void FirmwareTables::write32(uint64_t physical, uint32_t value) {
    write(physical, std::vector<uint8_t>{static_cast<uint8_t>(value), static_cast<uint8_t>(value >> 8),
                                         static_cast<uint8_t>(value >> 16), static_cast<uint8_t>(value >> 24)});
}

void FirmwareTables::write16(uint64_t physical, uint16_t value) {
    write(physical, std::vector<uint8_t>{static_cast<uint8_t>(value), static_cast<uint8_t>(value >> 8)});
}

// Memory that is not RAM reads as zeros, which the caller cannot tell from RAM that was not yet
// written.
std::vector<uint8_t> FirmwareTables::read(uint64_t physical, size_t length) {
    std::vector<uint8_t> out(length, 0);
    if (const uint8_t* at = bytes(physical, length))
        std::memcpy(out.data(), at, length);
    return out;
}

void FirmwareTables::checksum(uint64_t at, size_t length, size_t checksum_offset) {
    uint8_t* table = bytes(at, length);
    if (table == nullptr)
        return;
    // The old checksum byte must not count in the sum, or placing a table twice would give a
    // different result.
    table[checksum_offset] = 0;
    uint8_t sum = 0;
    for (size_t i = 0; i < length; ++i)
        sum = static_cast<uint8_t>(sum + table[i]);
    // The byte makes the range add up to 0 modulo 256: bytes totalling 0x1F0 leave a sum of 0xF0,
    // so 0x10 is stored and the total becomes 0x200. A sum of 0 gives 0x100, which the cast turns
    // into 0.
    table[checksum_offset] = static_cast<uint8_t>(0x100 - sum);
}

void FirmwareTables::place_smbios(uint64_t entry, uint64_t table, const std::vector<uint8_t>& structures) {
    std::vector<uint8_t> point(31, 0);
    std::memcpy(point.data(), "_SM_", 4);
    point[5] = 31; // entry point length
    point[6] = 2;  // version 2.8
    point[7] = 8;
    std::memcpy(point.data() + 16, "_DMI_", 5);
    // The length field has 16 bits, so structures must stay below 64 KiB for the header to match
    // what is written.
    point[22] = static_cast<uint8_t>(structures.size());
    point[23] = static_cast<uint8_t>(structures.size() >> 8);
    for (int i = 0; i < 4; ++i)
        point[24 + i] = static_cast<uint8_t>(table >> (8 * i));
    point[28] = 1; // one structure counted
    write(entry, point);
    write(table, structures);
    checksum(entry, 31, 4);
}

void FirmwareTables::place_pir(uint64_t at, uint16_t size) {
    // The checksum sits in byte 31, so at least 32 bytes are laid down; the header still reports
    // the size asked for. A size of 16 writes 32 bytes, says 16 and sums all 32.
    std::vector<uint8_t> table(size < 32 ? 32 : size, 0);
    std::memcpy(table.data(), "$PIR", 4);
    table[4] = 0;
    table[5] = 1; // version 1.0
    table[6] = static_cast<uint8_t>(size);
    table[7] = static_cast<uint8_t>(size >> 8);
    write(at, table);
    checksum(at, table.size(), 31);
}

void FirmwareTables::place_rsdp(uint64_t at, uint32_t rsdt) {
    std::vector<uint8_t> pointer(20, 0);
    std::memcpy(pointer.data(), "RSD PTR ", 8);
    std::memcpy(pointer.data() + 9, "SIMOEM", 6);
    for (int i = 0; i < 4; ++i)
        pointer[16 + i] = static_cast<uint8_t>(rsdt >> (8 * i));
    write(at, pointer);
    checksum(at, 20, 8);
}

void FirmwareTables::place_table(uint64_t at, const char* signature, uint32_t length,
                                 const std::vector<uint8_t>& body) {
    // The vector holds at least the 36-byte ACPI header, while the length field keeps the caller's
    // value even when it is smaller. The signature must supply four characters.
    std::vector<uint8_t> table(length < 36 ? 36 : length, 0);
    std::memcpy(table.data(), signature, 4);
    for (int i = 0; i < 4; ++i)
        table[4 + i] = static_cast<uint8_t>(length >> (8 * i));
    table[8] = 1;
    std::memcpy(table.data() + 10, "SIMOEM", 6);
    std::memcpy(table.data() + 16, "SIMTABLE", 8);
    // The length decides, not the body: surplus body bytes are cut off and missing ones stay 0. An
    // RSDT of length 44 given three entries keeps the first two.
    for (size_t i = 0; i < body.size() && 36 + i < table.size(); ++i)
        table[36 + i] = body[i];
    write(at, table);
    checksum(at, table.size(), 9);
}

void FirmwareTables::place_rsdt_with_length(uint64_t at, uint32_t length, const std::vector<uint32_t>& tables) {
    std::vector<uint8_t> body;
    for (uint32_t entry : tables)
        for (int i = 0; i < 4; ++i)
            body.push_back(static_cast<uint8_t>(entry >> (8 * i)));
    place_table(at, "RSDT", length, body);
}

void FirmwareTables::place_rsdt(uint64_t at, const std::vector<uint32_t>& tables) {
    place_rsdt_with_length(at, static_cast<uint32_t>(36 + 4 * tables.size()), tables);
}

void FirmwareTables::place_mcfg(uint64_t at, uint64_t base, uint8_t first_bus, uint8_t last_bus) {
    // 8 reserved bytes, then one allocation: base (u64), segment, buses.
    std::vector<uint8_t> body(8 + 16, 0);
    // The allocation starts at body byte 8, which is table byte 44. The segment at body bytes 16
    // and 17 stays 0, and 36 + 8 + 16 gives the length of 60.
    for (int i = 0; i < 8; ++i)
        body[8 + i] = static_cast<uint8_t>(base >> (8 * i));
    body[8 + 10] = first_bus;
    body[8 + 11] = last_bus;
    place_table(at, "MCFG", 60, body);
}

void FirmwareTables::place_asf(uint64_t at, uint32_t length) { place_table(at, "ASF!", length); }

void FirmwareTables::place_ibft(uint64_t at, uint16_t nic1, uint16_t nic2, const char* oem) {
    std::vector<uint8_t> table(470, 0);
    std::memcpy(table.data(), "iBFT", 4);
    table[4] = static_cast<uint8_t>(table.size());
    table[5] = static_cast<uint8_t>(table.size() >> 8);
    table[8] = 1;
    // At most six bytes are copied so that a long name cannot run into the next field; a shorter
    // one is padded with zeros.
    std::memcpy(table.data() + 10, oem, std::min<size_t>(std::strlen(oem), 6));
    std::memcpy(table.data() + 16, "SIMIBFT", 7);
    table[248] = static_cast<uint8_t>(nic1);
    table[249] = static_cast<uint8_t>(nic1 >> 8);
    table[408] = static_cast<uint8_t>(nic2);
    table[409] = static_cast<uint8_t>(nic2 >> 8);
    write(at, table);
}

void FirmwareTables::set_efi_systab(const std::string& text) { host_.add_file("/sys/firmware/efi/systab", text); }

void FirmwareTables::standard_acpi(uint64_t mcfg_base) {
    const uint32_t rsdt = static_cast<uint32_t>(kTableMemory);
    const uint32_t asf = rsdt + 0x1000;
    const uint32_t mcfg = rsdt + 0x2000;
    // The address is on a 16-byte boundary inside the BIOS area, where ACPI has software search
    // for the root pointer. The tables themselves lie 4 KiB apart in table memory, whose addresses
    // fit the 32-bit RSDT entries.
    place_rsdp(0xF6A40, rsdt);
    place_rsdt(rsdt, {asf, mcfg});
    place_asf(asf);
    place_mcfg(mcfg, mcfg_base);
}

} // namespace sim
