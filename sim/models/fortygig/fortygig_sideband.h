// The sideband register interface of the chipset-integrated 40-gigabit MAC:
// a command register and a data register in front of the registers of up to
// eight targets on the chip's sideband, one block mounted at 0xBE708 on the
// boards of that MAC type.
//
// Command 0xBE708: bits 15:0 the target's register, bit 16 the port, bits
// 30:28 the target. A write of it latches the target register and loads its
// value into the data register 0xBE70C; a write of the data register after
// it stores the value into the latched register. After either, bit 31
// (busy) reads 1 for the configured number of reads of the command
// register; bits 19:18 (errors) read what the fault asks once the command
// is done.
#pragma once

#include <cstdint>
#include <map>
#include <span>

#include "models/parts/register_block.h"

namespace sim {

class FortygigSidebandBlock : public RegisterBlock {
  public:
    static constexpr uint32_t kBase = 0xBE708;
    static constexpr uint32_t kCommand = 0x0, kData = 0x4; // from the base
    static constexpr uint32_t kBusy = 1u << 31, kErrors = 3u << 18;

    struct Faults {
        unsigned sideband_busy_reads = 0; // reads with the busy bit after each command
        bool sideband_never_ready = false;
        uint32_t sideband_error_bits = 0; // ORed into a finished command (bits 19:18)
    };
    struct Counters {
        uint64_t sideband_commands = 0;
        uint64_t sideband_writes = 0; // target registers written
    };

    FortygigSidebandBlock(Faults& faults, Counters& counters) : faults_(&faults), counters_(&counters) {}

    std::span<const RegisterSpec> rows() const override;
    void reset() override {
        busy_left_ = 0;
        latched_ = false;
    }

    // A target's register (unset ones read 0), by target, port and register.
    uint32_t target_register(uint32_t target, uint32_t port, uint32_t reg) const;
    void set_target_register(uint32_t target, uint32_t port, uint32_t reg, uint32_t value) {
        registers_[key(target, port, reg)] = value;
    }

  private:
    static uint32_t key(uint32_t target, uint32_t port, uint32_t reg) {
        return (target & 7u) << 17 | (port & 1u) << 16 | (reg & 0xFFFFu);
    }
    uint32_t read_command(uint32_t offset, uint32_t value);
    void write_command(uint32_t offset, uint32_t before, uint32_t value);
    void write_data(uint32_t offset, uint32_t before, uint32_t value);

    static const RegisterSpec kRows[];

    Faults* faults_;
    Counters* counters_;
    std::map<uint32_t, uint32_t> registers_;
    uint32_t latched_key_ = 0;
    bool latched_ = false;
    unsigned busy_left_ = 0;
};

} // namespace sim
