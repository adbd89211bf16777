#include "tengig_interrupts.h"

namespace sim {

namespace {

// A hook row (mounted with mount_hooks): it takes no bits, the table's rows
// give the register its rules (EICR, EIMS, EIMC) or leave it plain storage
// (EICS, PBACL).
constexpr RegisterSpec Hook(const char* name, uint32_t offset, BlockReadHook on_read, BlockWriteHook on_write) {
    return {.name = name,
            .offset = offset,
            .access = Access::ReadWrite,
            .bits = 0,
            .on_read = on_read,
            .on_write = on_write};
}

} // namespace

const RegisterSpec TengigInterrupts::kRows[] = {
    Hook("EICR", kEicr, read_hook<&TengigInterrupts::read_cause>(), nullptr),
    Hook("EICS", kEics, nullptr, write_hook<&TengigInterrupts::write_cause>()),
    Hook("EIMS", kEims, read_hook<&TengigInterrupts::read_cause>(), write_hook<&TengigInterrupts::write_cause>()),
    Hook("EIMC", kEimc, nullptr, write_hook<&TengigInterrupts::write_cause>()),
    Hook("PBACL", kPbacl, read_hook<&TengigInterrupts::read_pending>(), write_hook<&TengigInterrupts::write_pending>()),
};

TengigInterrupts::TengigInterrupts(ModelRegisterFile& registers, DmaPort& dma, uint32_t links)
    : regs_(registers), dma_(dma), links_(links) {}

std::span<const RegisterSpec> TengigInterrupts::rows() const { return kRows; }

std::shared_ptr<MsixTable> TengigInterrupts::attach_interrupts(PciFunction& function, PciBus& bus, unsigned entries) {
    messages_.attach(function, bus, dma_);
    causes_.on_rise([this](uint32_t rising) { messages_.signal(rising); });
    messages_.on_sent([this](unsigned vector) {
        if (faults_.eiac_ignored || vector >= 32)
            return;
        const uint32_t cleared = (1u << vector) & causes_.auto_clear();
        if (cleared != 0)
            causes_.clear(cleared);
    });
    return entries == 0 ? nullptr : messages_.make_table(entries);
}

// The cause part keeps its own rules over what is stored: the hooks hand it
// the register as it was before the generic rule touched it. A link change
// through the wire is latched into the causes before they are read.
uint32_t TengigInterrupts::read_cause(uint32_t offset, uint32_t value) {
    set(offset, value);
    if (offset == kEicr)
        (void)regs_.read(links_);
    uint32_t answer = value;
    (void)causes_.read(base() + offset, answer);
    return answer;
}

void TengigInterrupts::write_cause(uint32_t offset, uint32_t before, uint32_t value) {
    set(offset, before);
    (void)causes_.write(base() + offset, value);
}

// The pending vectors while MSI-X is on; otherwise plain storage.
uint32_t TengigInterrupts::read_pending(uint32_t, uint32_t value) {
    return messages_.msix_enabled() ? static_cast<uint32_t>(messages_.pending()) : value;
}

void TengigInterrupts::write_pending(uint32_t offset, uint32_t before, uint32_t) {
    if (messages_.msix_enabled())
        set(offset, before);
}

} // namespace sim
