/*
 * Carries out each CORECTL write at once: the register number is taken from bits 8-15, a paged
 * access without the semaphore bit is counted, then a read puts its byte into the register and a
 * write goes to the log and the store. The page select lives in page_ alone, so register 1 reads
 * the same on every page.
 */
#include "tengig_analog_core.h"

namespace sim {

// clang-format off
const RegisterSpec TengigAnalogCore::kRows[] = {
    {.name = "CORECTL", .offset = 0, .access = Access::ReadWrite,
     .on_write = write_hook<&TengigAnalogCore::write_control>()},
    {.name = "CORECTL.DATA", .offset = 0, .access = Access::ReadWrite, .bits = 0xFF, .driven = true},
};
// clang-format on

std::span<const RegisterSpec> TengigAnalogCore::rows() const { return kRows; }

uint8_t TengigAnalogCore::reg_of(uint32_t page, uint8_t reg) const {
    if (reg == 1)
        return static_cast<uint8_t>(page_);
    return page < kPages ? pages_[page][reg] : 0;
}

void TengigAnalogCore::set_reg(uint32_t page, uint8_t reg, uint8_t value) {
    // A page select can name a page past the last one; writes there are dropped and reads give 0.
    if (page < kPages)
        pages_[page][reg] = value;
}

void TengigAnalogCore::write_control(uint32_t, uint32_t, uint32_t value) {
    const uint8_t reg = static_cast<uint8_t>(value >> 8);
    const bool paged = reg == 1 || page_ != 0;
    if (paged && !guarded())
        ++counters_.analog_unguarded_paged;
    if (value & kRead) {
        set(0, (value & ~0xFFu) | reg_of(page_, reg));
        return;
    }
    const uint8_t data = static_cast<uint8_t>(value);
    ++counters_.analog_writes;
    // Logged before the select takes effect: 0x0105 is recorded on the old page, then selects page
    // 5.
    log_.push_back({page_, reg, data, guarded()});
    if (reg == 1)
        page_ = data;
    else
        set_reg(page_, reg, data);
}

} // namespace sim
