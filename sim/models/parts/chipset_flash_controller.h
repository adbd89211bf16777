// The chipset's flash controller as its LAN function reaches it, in front
// of the platform's serial flash chip. Offsets are the controller's own:
//   0x00 (32)   region: first 4 KB sector of the LAN's region in bits
//               12:0, last in bits 28:16 (read only)
//   0x04 (16)   hardware-sequencing status: 0 cycle done, 1 cycle error,
//               2 access error (the three cleared by writing 1), 4:3 the
//               block-erase size (256 B, 4, 8, 64 KiB), 5 cycle in
//               progress, 14 flash descriptor valid
//   0x06 (16)   hardware-sequencing control: 0 go, 2:1 cycle (00 read,
//               10 write, 11 block erase), 9:8 byte count - 1
//   0x08 (32)   flash address (bits 23:0)
//   0x10..0x4F  data (0x10: data 0, little-endian flash bytes)
//   0x90 (8)    software-sequencing status: 0 in progress, 2 done, 3 error
//               (2 and 3 cleared by writing 1)
//   0x91..0x93  software-sequencing control, bits 31:8 of the dword at
//               0x90: 1 go, 2 atomic (prefix opcode first), 3 which prefix
//               opcode, 6:4 menu entry, 13:8 byte count - 1, 14 data cycle
//   0x94 (16)   prefix opcodes; 0x96 (16) opcode types, two bits per menu
//               entry (bit 1 an address phase, bit 0 data to the chip);
//               0x98..0x9F the opcode menu, entry 0 first
// Status and control at 0x04 and 0x06 may be reached together as one dword
// at 0x04 (the last chipset type does so).
//
// A hardware-sequenced go runs one cycle at the flash address (a read or
// write of 1 to 4 bytes, or the erase of the block holding it) and sets
// done; a software-sequenced go runs the menu entry's opcode on the chip,
// the prefix opcode first when atomic, and sets done. Both speak SPI to the
// chip over its lines. On demand: cycles that stay in progress for some
// status reads, an error at a chosen flash address, a descriptor not valid.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

#include "host/sim_physical.h"
#include "spi_flash.h"

namespace sim {

class ChipsetFlashController : public MmioDevice {
  public:
    struct Config {
        uint32_t region = 0x00020001; // sectors 1 to 2: two 4 KiB banks
        unsigned erase_block = 1;     // the status's block-erase size field
        bool descriptor_valid = true;
        // Added to every flash address (a window that starts at the region).
        uint32_t address_base = 0;
    };
    struct Faults {
        unsigned hold_in_progress = 0; // status reads that show a cycle in progress
        unsigned cycle_polls = 0;      // status reads each cycle stays in progress
        int64_t error_address = -1;    // a cycle touching this flash byte fails
    };
    struct Counters {
        uint64_t reads = 0;
        uint64_t writes = 0;
        uint64_t erases = 0;
        uint64_t software_cycles = 0;
        uint64_t errors = 0;
    };

    ChipsetFlashController(std::shared_ptr<SpiFlash> flash, const Config& config);

    uint64_t read(uint64_t offset, unsigned width) override;
    void write(uint64_t offset, unsigned width, uint64_t value) override;

    SpiFlash& flash() { return *flash_; }
    Config& config() { return config_; }
    Faults& faults() { return faults_; }
    const Counters& counters() const { return counters_; }
    // The opcodes the software-sequenced cycles sent, prefix opcodes too.
    const std::vector<uint8_t>& software_opcodes() const { return software_opcodes_; }

    // A byte-level SPI transaction on a chip: the bytes out, then `in`
    // bytes back (mode 0, most significant bit first).
    static std::vector<uint8_t> transfer(SpiFlash& chip, const std::vector<uint8_t>& out, size_t in = 0);

  private:
    uint8_t byte(uint32_t offset);
    uint16_t hw_status();
    void hardware_cycle();
    void software_cycle();
    bool faulty(uint32_t address, uint32_t length) const;
    void wait_ready();

    std::shared_ptr<SpiFlash> flash_;
    Config config_;
    Faults faults_;
    Counters counters_;
    std::array<uint8_t, 0x100> bytes_{};
    uint16_t hw_flags_ = 0; // done, error, access error
    unsigned in_progress_ = 0;
    uint8_t sw_flags_ = 0; // done, error
    std::vector<uint8_t> software_opcodes_;
};

} // namespace sim
