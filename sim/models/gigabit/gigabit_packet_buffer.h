// The on-chip packet buffer (FIFO) of a gigabit board, shared by its
// functions as the EEPROM is, and the per-function descriptor caches.
//
// The buffer is three regions of line-addressed bytes (receive 0,
// transmit 1, switch 2), 256 KiB each. The functions reach it
//   - through the window at register 0x10000, region 0 byte by byte (the
//     older parts; the paged ones select a 4 KiB page in register 0x3400 and
//     see it in the window's first 4 KiB);
//   - through line access: register 0x3100 holds the 16-byte line (bits
//     17:0) and the region (bits 20:19); bit 30 loads the line into the data
//     registers 0x3110-0x311C, bit 31 stores them into the line.
// The sizes the functions report (registers 0x1000, 0x2404, 0x3404, 0x3004,
// 0x5B30) are the board's settings (GigabitBoard::Config).
//
// The descriptor caches are plain storage behind a bank register and a
// 4 KiB window (receive 0x25FC / 0x6000, transmit 0x35FC / 0x7000), four
// banks each, that tests can preset.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

namespace sim {

class GigabitPacketBuffer {
  public:
    static constexpr uint32_t kRegionBytes = 0x40000;
    static constexpr unsigned kRegions = 3;

    GigabitPacketBuffer();

    uint32_t read32(unsigned region, uint32_t byte) const;
    void write32(unsigned region, uint32_t byte, uint32_t value);
    // A region's bytes, allocated (as zeros) if it was never written.
    std::vector<uint8_t>& region(unsigned index);

    uint64_t line_loads() const { return line_loads_; }
    uint64_t line_stores() const { return line_stores_; }
    void count_load() { ++line_loads_; }
    void count_store() { ++line_stores_; }

  private:
    std::array<std::vector<uint8_t>, kRegions> regions_;
    uint64_t line_loads_ = 0;
    uint64_t line_stores_ = 0;
};

// One function's descriptor caches (receive 0, transmit 1), four banks of
// 1024 dwords each.
struct GigabitDescriptorCaches {
    std::array<std::array<std::array<uint32_t, 1024>, 4>, 2> dwords{};
};

} // namespace sim
