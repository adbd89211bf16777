// The 10-gigabit board's interrupts: the extended cause register, its mask
// and auto-clear, and how a rise reaches the host (tengig_board.h,
// message_interrupts.h). EICR bit i goes to MSI-X entry i; once a vector's
// message went, its cause is cleared when EIAC names it.
#include "tengig_board.h"

namespace sim {

std::shared_ptr<MsixTable> TengigBoard::attach_interrupts(PciFunction& function, PciBus& bus, unsigned entries) {
    messages_.attach(function, bus, dma_);
    causes_.on_rise([this](uint32_t rising) { messages_.signal(rising); });
    messages_.on_sent([this](unsigned vector) {
        if (interrupt_faults_.eiac_ignored || vector >= 32)
            return;
        const uint32_t cleared = (1u << vector) & causes_.auto_clear();
        if (cleared != 0)
            causes_.clear(cleared);
    });
    return entries == 0 ? nullptr : messages_.make_table(entries);
}

bool TengigBoard::interrupts_read(uint32_t offset, uint32_t& value) {
    if (offset == kPbacl) {
        if (!messages_.msix_enabled())
            return false;
        value = static_cast<uint32_t>(messages_.pending());
        return true;
    }
    return causes_.read(offset, value);
}

bool TengigBoard::interrupts_write(uint32_t offset, uint32_t value) {
    if (offset == kPbacl && messages_.msix_enabled())
        return true;
    return causes_.write(offset, value);
}

} // namespace sim
