// The older gigabit boards' interrupts (legacy_board.h, message_interrupts.h):
// the cause register and its mask, delivered as the MSI message, on the
// line, or (the wolsenn family with MSI-X on and CTRL_EXT bit 31 set) to the
// vectors IVAR names for causes 20-24.
#include "legacy_board.h"

namespace sim {

namespace {

constexpr uint32_t kCtrlExtRegister = 0x0018, kIvarRegister = 0x00E4;
constexpr uint32_t kCtrlExtIvarEnable = 0x80000000;

} // namespace

std::shared_ptr<MsixTable> LegacyGigabitBoard::attach_interrupts(PciFunction& function, PciBus& bus,
                                                                 PhysicalMemory& memory, unsigned table_entries) {
    interrupt_dma_ = DmaPort(memory, function);
    messages_.attach(function, bus, interrupt_dma_);
    causes_.on_rise([this](uint32_t rising) { cause_rise(rising); });
    return table_entries == 0 ? nullptr : messages_.make_table(table_entries);
}

void LegacyGigabitBoard::cause_rise(uint32_t rising) {
    if (!messages_.msix_enabled()) {
        messages_.signal(0);
        return;
    }
    if ((regs_.get(kCtrlExtRegister) & kCtrlExtIvarEnable) == 0)
        return;
    messages_.signal(IvarVectors(regs_.get(kIvarRegister), rising));
}

} // namespace sim
