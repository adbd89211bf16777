/*
 * Serves an address/data register pair by indirection: a write of the address stores a name, and
 * data accesses then go to that entry of a sparse map. The lookup happens at each data read, so a
 * value placed by set_serdes after the address write is still seen. Writes through the data
 * register are also logged and counted.
 */
#include "fortygig_serdes.h"

namespace sim {

// clang-format off
const RegisterSpec FortygigSerdesBlock::kRows[] = {
    {.name = "SERDES_ADDRESS", .offset = kAddress, .access = Access::ReadWrite, .driven = true,
     .on_read = read_hook<&FortygigSerdesBlock::read_address>(),
     .on_write = write_hook<&FortygigSerdesBlock::write_address>()},
    {.name = "SERDES_DATA", .offset = kData, .access = Access::ReadWrite, .driven = true,
     .on_read = read_hook<&FortygigSerdesBlock::read_data>(),
     .on_write = write_hook<&FortygigSerdesBlock::write_data>()},
};
// clang-format on

std::span<const RegisterSpec> FortygigSerdesBlock::rows() const { return kRows; }

uint32_t FortygigSerdesBlock::serdes(uint32_t reg) const {
    const auto found = registers_.find(reg);
    return found == registers_.end() ? 0 : found->second;
}

std::vector<uint32_t> FortygigSerdesBlock::writes_to(uint32_t reg) const {
    std::vector<uint32_t> values;
    for (const Write& w : writes_)
        if (w.reg == reg)
            values.push_back(w.value);
    return values;
}

uint32_t FortygigSerdesBlock::read_address(uint32_t, uint32_t) {
    if (faults_->serdes_address_misreads > 0) {
        --faults_->serdes_address_misreads;
        // The complement can never equal the name, so a misread always shows: 0x10 is answered as
        // 0xFFFFFFEF. Data accesses keep using the true name.
        return ~named_;
    }
    return named_;
}

void FortygigSerdesBlock::write_address(uint32_t, uint32_t, uint32_t value) { named_ = value; }

uint32_t FortygigSerdesBlock::read_data(uint32_t, uint32_t) { return serdes(named_); }

void FortygigSerdesBlock::write_data(uint32_t, uint32_t, uint32_t value) {
    registers_[named_] = value;
    writes_.push_back({named_, value});
    ++counters_->serdes_writes;
}

} // namespace sim
