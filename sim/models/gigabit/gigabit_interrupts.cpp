// The gigabit board's interrupts: the cause registers and their masks, and
// how a rise reaches the host (gigabit_board.h, message_interrupts.h).
//
// A rise of (ICR AND IMS) goes out as the MSI message, or on the line, while
// MSI-X is off. With MSI-X on, ICR causes 20-24 go to the vectors IVAR's
// 4-bit fields name (bit 3 valid) once CTRL_EXT bit 31 is set (the Ivar
// mapping); otherwise an unmasked ICR cause sets EICR bit 31. A rise of
// (EICR AND EIMS) goes to entry i for bit i (Direct), or to every entry
// whose bitmap register 0x1600 + 4i holds the bit (Bitmaps). Once a vector's
// message went, the causes it carries that EIAC names are cleared.
#include "gigabit_board.h"
#include "gigabit_blocks.h"

namespace sim {

namespace {

constexpr uint32_t kCtrlExtIvarEnable = 0x80000000;
constexpr uint32_t kOtherCause = 0x80000000; // EICR bit 31

} // namespace

GigabitBoard::Interrupts::Interrupts(GigabitBoard& board)
    : Block(board), causes_(board.regs_, {0x00C0, 0x00C8, 0x00D0, 0x00D8, 0}),
      extended_(board.regs_, {0x1580, 0x1520, 0x1524, 0x1528, 0x152C}) {}

std::shared_ptr<MsixTable> GigabitBoard::Interrupts::attach(PciFunction& function, PciBus& bus,
                                                            unsigned table_entries) {
    messages_.attach(function, bus, board_.dma_);
    causes_.on_rise([this](uint32_t rising) { cause_rise(rising); });
    extended_.on_rise([this](uint32_t rising) { extended_rise(rising); });
    messages_.on_sent([this](unsigned vector) {
        if (faults_.eiac_ignored)
            return;
        const uint32_t cleared = vector_causes(vector) & extended_.auto_clear();
        if (cleared != 0)
            extended_.clear(cleared);
    });
    return messages_.make_table(table_entries);
}

// ---- the cause registers -----------------------------------------------------------------------

const RegisterSpec GigabitBoard::Interrupts::kRows[9] = {
    hook("ICR", kIcr, read_hook<&Interrupts::read_cause>(), nullptr),
    driven("ICS", kIcs, nullptr, write_hook<&Interrupts::write_cause>()),
    driven("IMS", kIms, read_hook<&Interrupts::read_cause>(), write_hook<&Interrupts::write_cause>()),
    driven("IMC", kImc, nullptr, write_hook<&Interrupts::write_cause>()),
    driven("EICR", kEicr, read_hook<&Interrupts::read_cause>(), nullptr),
    driven("EICS", kEics, nullptr, write_hook<&Interrupts::write_cause>()),
    driven("EIMS", kEims, read_hook<&Interrupts::read_cause>(), write_hook<&Interrupts::write_cause>()),
    driven("EIMC", kEimc, nullptr, write_hook<&Interrupts::write_cause>()),
    driven("PBACL", kPbacl, read_hook<&Interrupts::read_pending>(), write_hook<&Interrupts::write_pending>()),
};

std::span<const RegisterSpec> GigabitBoard::Interrupts::rows() const { return kRows; }

// The interrupt parts keep their own rules over what is stored: the hooks
// hand them the register as it was before the generic rule touched it.
uint32_t GigabitBoard::Interrupts::read_cause(uint32_t offset, uint32_t value) {
    set(offset, value);
    uint32_t answer = value;
    (void)(causes_.read(offset, answer) || extended_.read(offset, answer));
    return answer;
}

void GigabitBoard::Interrupts::write_cause(uint32_t offset, uint32_t before, uint32_t value) {
    set(offset, before);
    (void)(causes_.write(offset, value) || extended_.write(offset, value));
}

// The pending vectors while MSI-X is on; otherwise the register is the
// circuit-breaker window's read data.
uint32_t GigabitBoard::Interrupts::read_pending(uint32_t, uint32_t value) {
    return messages_.msix_enabled() ? static_cast<uint32_t>(messages_.pending()) : value;
}

void GigabitBoard::Interrupts::write_pending(uint32_t offset, uint32_t before, uint32_t) {
    if (messages_.msix_enabled())
        set(offset, before);
}

void GigabitBoard::Interrupts::cause_rise(uint32_t rising) {
    if (!messages_.msix_enabled()) {
        messages_.signal(0);
        return;
    }
    if (board_.config_.interrupt_mapping == Config::InterruptMapping::Ivar) {
        if ((board_.regs_.get(kCtrlExt) & kCtrlExtIvarEnable) == 0)
            return;
        messages_.signal(IvarVectors(board_.regs_.get(kIvar), rising));
        return;
    }
    extended_.raise(kOtherCause);
}

void GigabitBoard::Interrupts::extended_rise(uint32_t rising) {
    if (!messages_.msix_enabled()) {
        messages_.signal(0);
        return;
    }
    const MsixTable* table = messages_.table();
    const unsigned entries = table != nullptr ? table->entries() : 0;
    uint64_t vectors = 0;
    for (unsigned v = 0; v < entries && v < 32; ++v)
        if ((vector_causes(v) & rising) != 0)
            vectors |= 1ull << v;
    messages_.signal(vectors);
}

uint32_t GigabitBoard::Interrupts::vector_causes(unsigned vector) const {
    switch (board_.config_.interrupt_mapping) {
    case Config::InterruptMapping::Bitmaps:
        return board_.regs_.get(kVectorBitmap + 4 * vector);
    case Config::InterruptMapping::Direct:
        return vector < 32 ? 1u << vector : 0;
    case Config::InterruptMapping::Ivar:
        return 0;
    }
    return 0;
}

} // namespace sim
