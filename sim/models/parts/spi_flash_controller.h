// The command-driven SPI flash controller of the chipset-integrated
// 40-gigabit MAC and the newest family, in front of a serial flash chip.
// Offsets are the layout's, from the block's base (both families mount it
// at 0xB7020 with the layout's defaults):
//   start    (+0x000)  a write with bit 31 starts the command; bit 31 reads
//                      1 while the controller is busy (a settable time after
//                      the start, then while the chip's status says busy)
//   result   (+0x004)  bit 31 error (an unknown command, an access beyond
//                      the flash, or on demand), bit 30 data-size mismatch
//                      (a byte count of 0 or above the FIFO, a write whose
//                      data dwords do not match its count, or on demand)
//   command  (+0x0D4)  0x11000 read, 0x21000 write, 0x41000 sector erase
//   address  (+0x0D8)  flash byte address
//   count    (+0x0DC)  byte count
//   write    (+0x0E0)  write data: each dword written goes into the FIFO
//   read     (+0x2E0)  read data: each read takes the next dword of the FIFO
//                      (0 once it is empty)
// A read fills the read FIFO with the whole dwords that cover the count
// (little-endian flash bytes); a write programs the count's bytes from the
// write FIFO (programming only clears bits); a sector erase sets the 4 KB
// sector holding the address to 0xFF. Each speaks SPI to the chip (read
// 0x03, write enable 0x06 then page program 0x02 or sector erase 0x20,
// status 0x05, polled by the controller until the chip is done), so the
// chip's own faults apply. Starting a command empties
// the FIFO it does not use and clears the result.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <span>
#include <vector>

#include "register_block.h"
#include "spi_flash.h"

namespace sim {

class SpiFlashController : public RegisterBlock {
  public:
    static constexpr uint32_t kRead = 0x11000, kWrite = 0x21000, kErase = 0x41000;
    static constexpr uint32_t kBusy = 0x80000000u;
    static constexpr uint32_t kError = 0x80000000u, kSizeMismatch = 0x40000000u;
    static constexpr uint32_t kSectorBytes = 0x1000;

    // Offsets from the block's base.
    struct Layout {
        uint32_t start = 0x000;
        uint32_t result = 0x004;
        uint32_t command = 0x0D4;
        uint32_t address = 0x0D8;
        uint32_t count = 0x0DC;
        uint32_t write_data = 0x0E0;
        uint32_t read_data = 0x2E0;
    };
    // How the controller is built: the virtual time each kind of command
    // keeps it busy, and the FIFOs' depth in bytes.
    struct Settings {
        uint64_t read_busy_ns = 0;
        uint64_t write_busy_ns = 0;
        uint64_t erase_busy_ns = 0;
        uint32_t fifo_bytes = 64;
    };
    struct Faults {
        bool spi_busy_forever = false;  // the start register's busy bit never clears
        bool spi_error = false;         // every command ends with result bit 31
        bool spi_size_mismatch = false; // every command ends with result bit 30
        int64_t spi_error_address = -1; // a command touching this flash byte ends with bit 31
    };
    struct Counters {
        uint64_t spi_reads = 0;
        uint64_t spi_writes = 0;
        uint64_t spi_erases = 0;
        uint64_t spi_failed = 0; // commands that ended with an error or mismatch bit
    };

    SpiFlashController(const Layout& layout, const Settings& settings, Faults& faults, Counters& counters);

    std::span<const RegisterSpec> rows() const override { return rows_; }
    void reset() override;

    // The chip behind the controller (none: every command fails).
    void attach(SpiFlash* flash) { flash_ = flash; }
    // The virtual clock the busy times run on (none: no busy time).
    void attach_clock(std::function<uint64_t()> now_ns) { clock_ = std::move(now_ns); }

    const Layout& layout() const { return layout_; }
    Settings& settings() { return settings_; }
    Faults& faults() { return *faults_; }
    const Counters& counters() const { return *counters_; }
    // The byte addresses of the sectors erased, in order.
    const std::vector<uint32_t>& erased_sectors() const { return erased_; }

  private:
    uint32_t read_start(uint32_t offset, uint32_t value);
    void write_start(uint32_t offset, uint32_t before, uint32_t value);
    void write_data(uint32_t offset, uint32_t before, uint32_t value);
    uint32_t read_data(uint32_t offset, uint32_t value);
    uint32_t run(uint32_t command, uint32_t address, uint32_t count);
    bool busy();
    bool chip_busy();
    void wait_for_chip();
    uint64_t now() const { return clock_ ? clock_() : 0; }

    Layout layout_;
    Settings settings_;
    Faults* faults_;
    Counters* counters_;
    std::vector<RegisterSpec> rows_;
    SpiFlash* flash_ = nullptr;
    std::function<uint64_t()> clock_;
    std::deque<uint32_t> write_fifo_;
    std::deque<uint32_t> read_fifo_;
    uint64_t busy_until_ = 0;
    bool chip_pending_ = false; // a program or erase the chip may still be busy with
    std::vector<uint32_t> erased_;
};

} // namespace sim
