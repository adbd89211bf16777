// The 40-gigabit board's serdes register file: 32-bit registers behind an
// address/data pair of MAC registers, one block mounted at 0xA4038.
//
// Address 0xA4038: a write names the serdes register and loads its value
// into the data register 0xA403C; a read answers the name, unless the
// fault below is at work. Data 0xA403C: a read answers the named register,
// a write stores into it. Unset registers read 0. Software reaches both
// through the firmware's register commands or directly.
#pragma once

#include <cstdint>
#include <map>
#include <span>
#include <vector>

#include "models/parts/register_block.h"

namespace sim {

class FortygigSerdesBlock : public RegisterBlock {
  public:
    static constexpr uint32_t kBase = 0xA4038;
    static constexpr uint32_t kAddress = 0x0, kData = 0x4; // from the base

    struct Faults {
        // The next n reads of the address register answer another
        // register's name (the access raced another's); each read uses one.
        unsigned serdes_address_misreads = 0;
    };
    struct Counters {
        uint64_t serdes_writes = 0; // serdes registers written
    };

    FortygigSerdesBlock(Faults& faults, Counters& counters) : faults_(&faults), counters_(&counters) {}

    std::span<const RegisterSpec> rows() const override;
    void reset() override { named_ = 0; }

    uint32_t serdes(uint32_t reg) const;
    void set_serdes(uint32_t reg, uint32_t value) { registers_[reg] = value; }

    // Every serdes register write in order (register, value).
    struct Write {
        uint32_t reg;
        uint32_t value;
        bool operator==(const Write&) const = default;
    };
    const std::vector<Write>& writes() const { return writes_; }
    void clear_writes() { writes_.clear(); }
    // The values written to one register, in order.
    std::vector<uint32_t> writes_to(uint32_t reg) const;

  private:
    uint32_t read_address(uint32_t offset, uint32_t value);
    void write_address(uint32_t offset, uint32_t before, uint32_t value);
    uint32_t read_data(uint32_t offset, uint32_t value);
    void write_data(uint32_t offset, uint32_t before, uint32_t value);

    static const RegisterSpec kRows[];

    Faults* faults_;
    Counters* counters_;
    std::map<uint32_t, uint32_t> registers_;
    std::vector<Write> writes_;
    uint32_t named_ = 0;
};

} // namespace sim
