/*
 * Raises the function's interrupt when software triggers it through the control register, and
 * reports the reason in a cause register that clears on reading. A trigger latches the cause first
 * and then signals message 1, so whoever handles the message finds the cause already set.
 */
#include "fortygig_interrupts.h"

namespace sim {

// clang-format off
const RegisterSpec FortygigInterruptsBlock::kRows[] = {
    {.name = "PFINT_ICR0", .offset = kCause0, .access = Access::ReadOnly, .driven = true,
     .on_read = read_hook<&FortygigInterruptsBlock::read_cause>()},
    // Plain storage but for a triggering write, which the vector takes.
    {.name = "PFINT_DYN_CTL0", .offset = kDynamicControl0, .access = Access::ReadWrite, .driven = true,
     .on_write = write_hook<&FortygigInterruptsBlock::write_control>()},
};
// clang-format on

std::span<const RegisterSpec> FortygigInterruptsBlock::rows() const { return kRows; }

// The function is attached even with zero entries; only the table is left out, and the result is
// then null.
std::shared_ptr<MsixTable> FortygigInterruptsBlock::attach(PciFunction& function, PciBus& bus, unsigned entries,
                                                           uint32_t window_bytes) {
    messages_.attach(function, bus, dma_);
    return entries == 0 ? nullptr : messages_.make_table(entries, window_bytes);
}

// The value was fetched before the clear, so the reader still gets the causes.
uint32_t FortygigInterruptsBlock::read_cause(uint32_t offset, uint32_t value) {
    if (!faults_.cause_stays)
        set(offset, 0);
    return value;
}

void FortygigInterruptsBlock::write_control(uint32_t offset, uint32_t, uint32_t value) {
    // Both bits must be set in the same write.
    if ((value & (kEnable | kTrigger)) != (kEnable | kTrigger))
        return;
    ++counters_.triggers;
    if (!faults_.never_latch)
        set(kCause0, get(kCause0) | kVectorCause | kSoftwareCause);
    // Clears the whole register, enable bit included.
    if (!faults_.trigger_stays)
        set(offset, 0);
    messages_.signal(1);
}

} // namespace sim
