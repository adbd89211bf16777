// The register file of a MAC-PHY interconnect as a gigabit MAC reaches it
// through one control register (0x0034 on the boards that have one): a
// write names a register in bits 20:16 and carries the data in bits 15:0;
// with bit 21 set it is a read, whose answer the control register then
// holds in bits 15:0.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

namespace sim {

class MacPhyInterconnect {
  public:
    static constexpr uint32_t kReadBit = 0x00200000u;

    // What the control register reads.
    uint32_t control() const { return control_; }
    void write_control(uint32_t value);

    // ---- set-up and checks -------------------------------------------------------
    uint16_t get(uint32_t reg) const { return regs_[reg & 0x1Fu]; }
    void set(uint32_t reg, uint16_t value) { regs_[reg & 0x1Fu] = value; }

    struct Access {
        bool write;
        uint32_t reg;
        uint16_t value;
    };
    const std::vector<Access>& log() const { return log_; }
    void clear_log() { log_.clear(); }

  private:
    std::array<uint16_t, 32> regs_{};
    uint32_t control_ = 0;
    std::vector<Access> log_;
};

} // namespace sim
