// The older gigabit boards' interrupts (client_board.h, message_interrupts.h):
// the cause register and its mask, delivered as the MSI message, on the
// line, or (the wolsenn family with MSI-X on and CTRL_EXT bit 31 set) to the
// vectors IVAR names for causes 20-24.
#include "client_board.h"

namespace sim {

namespace {

constexpr uint32_t kCtrlExtRegister = 0x0018, kIvarRegister = 0x00E4;
constexpr uint32_t kCtrlExtIvarEnable = 0x80000000;

} // namespace

std::shared_ptr<MsixTable> ClientGigabitBoard::attach_interrupts(PciFunction& function, PciBus& bus,
                                                                 PhysicalMemory& memory, unsigned table_entries) {
    interrupt_dma_ = DmaPort(memory, function);
    messages_.attach(function, bus, interrupt_dma_);
    causes_.on_rise([this](uint32_t rising) { interrupts_.cause_rise(rising); });
    return table_entries == 0 ? nullptr : messages_.make_table(table_entries);
}

void ClientGigabitBoard::Interrupts::cause_rise(uint32_t rising) {
    if (!board_.messages_.msix_enabled()) {
        board_.messages_.signal(0);
        return;
    }
    if ((board_.regs_.get(kCtrlExtRegister) & kCtrlExtIvarEnable) == 0)
        return;
    board_.messages_.signal(IvarVectors(board_.regs_.get(kIvarRegister), rising));
}

// ---- the cause registers -----------------------------------------------------------------------

// clang-format off
const RegisterSpec ClientGigabitBoard::Interrupts::kRows[4] = {
    {.name = "ICR", .offset = 0x00C0, .access = Access::ReadWrite, .bits = 0,
     .on_read = read_hook<&Interrupts::read_cause>()},
    {.name = "ICS", .offset = 0x00C8, .access = Access::ReadWrite, .driven = true,
     .on_write = write_hook<&Interrupts::write_cause>()},
    {.name = "IMS", .offset = 0x00D0, .access = Access::ReadWrite, .driven = true,
     .on_read = read_hook<&Interrupts::read_cause>(), .on_write = write_hook<&Interrupts::write_cause>()},
    {.name = "IMC", .offset = 0x00D8, .access = Access::ReadWrite, .driven = true,
     .on_write = write_hook<&Interrupts::write_cause>()},
};
// clang-format on

std::span<const RegisterSpec> ClientGigabitBoard::Interrupts::rows() const { return kRows; }

// The causes part keeps its own rules over what is stored: the hooks hand
// it the register as it was before the generic rule touched it.
uint32_t ClientGigabitBoard::Interrupts::read_cause(uint32_t offset, uint32_t value) {
    set(offset, value);
    uint32_t answer = value;
    (void)board_.causes_.read(offset, answer);
    return answer;
}

void ClientGigabitBoard::Interrupts::write_cause(uint32_t offset, uint32_t before, uint32_t value) {
    set(offset, before);
    (void)board_.causes_.write(offset, value);
}

} // namespace sim
