// The analog core behind CORECTL: 15 pages of 256 byte registers, register
// 1 selecting the page. A write of CORECTL with bit 16 clear stores its low
// byte in the register bits 8-15 name; with bit 16 set it reads that
// register into the low byte. Each generation mounts the block where it
// keeps CORECTL (the first generation at its analog window).
//
// A paged access (the page select itself, or any access while a page other
// than 0 is selected) should run under the MAC CSR bit (0x8) of the
// software/firmware semaphore; the block counts those made without it.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <vector>

#include "models/parts/register_block.h"

namespace sim {

class TengigAnalogCore : public RegisterBlock {
  public:
    static constexpr uint32_t kPages = 15;
    static constexpr uint32_t kRead = 0x10000;
    static constexpr uint32_t kGuardBit = 0x8; // SW_FW_SYNC's MAC CSR bit

    struct Counters {
        uint64_t analog_writes = 0;
        // Paged accesses made while the MAC CSR bit was not held.
        uint64_t analog_unguarded_paged = 0;
    };
    // One write to the analog space, with the page it reached.
    struct AnalogWrite {
        uint32_t page;
        uint8_t reg;
        uint8_t value;
        bool guarded; // the MAC CSR bit held
        bool operator==(const AnalogWrite&) const = default;
    };

    // `guard_offset`: the software/firmware semaphore in the mount table.
    TengigAnalogCore(uint32_t guard_offset, Counters& counters) : guard_offset_(guard_offset), counters_(counters) {}

    std::span<const RegisterSpec> rows() const override;

    // A register of the selected page, or of any page.
    uint8_t reg(uint8_t reg) const { return reg_of(page_, reg); }
    uint8_t reg_of(uint32_t page, uint8_t reg) const;
    void set_reg(uint32_t page, uint8_t reg, uint8_t value);
    uint32_t page() const { return page_; }
    const std::vector<AnalogWrite>& writes() const { return log_; }
    void clear_writes() { log_.clear(); }

  private:
    void write_control(uint32_t offset, uint32_t before, uint32_t value);
    bool guarded() const { return (file().get(guard_offset_) & kGuardBit) != 0; }

    static const RegisterSpec kRows[];

    uint32_t guard_offset_;
    Counters& counters_;
    std::array<std::array<uint8_t, 256>, kPages> pages_{};
    uint32_t page_ = 0;
    std::vector<AnalogWrite> log_;
};

} // namespace sim
