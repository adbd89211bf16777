/*
 * Turns latched causes into host interrupts in two stages. InterruptCauses compares cause AND mask
 * with the bits already reported and passes new ones to a callback. MessageInterrupts::signal
 * takes vector bits, which IvarVectors can derive from rising causes, and picks MSI-X, MSI or the
 * interrupt line from the function's configuration. MsixTable supplies addresses, data and masks,
 * and its control writes release vectors held pending. attach has to come before signal, which
 * otherwise does nothing.
 */
#include "message_interrupts.h"

namespace sim {

namespace {

constexpr uint8_t kMsiId = 0x05, kMsixId = 0x11;
// The enable bits belong to the message control word in the upper half of the capability's first
// dword: bit 0 for MSI, bit 15 for MSI-X.
constexpr uint32_t kMsiEnable = 0x00010000, kMsixEnable = 0x80000000;
constexpr uint16_t kInterruptDisable = 0x0400;

} // namespace

// ---- causes ------------------------------------------------------------------------------------

bool InterruptCauses::read(uint32_t offset, uint32_t& value) {
    // Without this, a register file reset elsewhere would leave stale bits in active_, and the
    // next raise of them would not count as rising.
    sync();
    if (offset == layout_.cause) {
        value = regs_.get(layout_.cause);
        if (value != 0)
            ++counters_.set_reads;
        // Clearing drops the bits from active_ in evaluate, so the same cause raised again is a
        // new rise.
        regs_.set(layout_.cause, 0);
        evaluate();
        return true;
    }
    if (offset == layout_.mask_set) {
        value = regs_.get(layout_.mask_set);
        return true;
    }
    return false;
}

// The set and clear registers keep the value last written, as plain
// storage; writes to the cause register follow the board's own rule.
bool InterruptCauses::write(uint32_t offset, uint32_t value) {
    sync();
    if (offset == layout_.cause_set) {
        regs_.set(layout_.cause_set, value);
        raise(value);
        return true;
    }
    if (offset == layout_.mask_set) {
        // Unmasking can itself cause a rise: with cause 0x4 already latched, adding 0x4 to the
        // mask reports 0x4 now.
        regs_.set(layout_.mask_set, regs_.get(layout_.mask_set) | value);
        evaluate();
        return true;
    }
    if (offset == layout_.mask_clear) {
        regs_.set(layout_.mask_clear, value);
        regs_.set(layout_.mask_set, regs_.get(layout_.mask_set) & ~value);
        evaluate();
        return true;
    }
    return false;
}

void InterruptCauses::raise(uint32_t bits) {
    sync();
    if (bits != 0)
        ++counters_.raised;
    // Raising 0x6 with never_latch 0x2 latches only 0x4, and counts once as raised and once as
    // suppressed.
    if ((bits & never_latch) != 0)
        ++counters_.suppressed;
    regs_.set(layout_.cause, regs_.get(layout_.cause) | (bits & ~never_latch));
    evaluate();
}

void InterruptCauses::clear(uint32_t bits) {
    regs_.set(layout_.cause, regs_.get(layout_.cause) & ~bits);
    evaluate();
}

// What was active and is no longer (a reset of the register file, a cause
// the board cleared by itself) can rise again.
void InterruptCauses::sync() { active_ &= regs_.get(layout_.cause) & regs_.get(layout_.mask_set); }

void InterruptCauses::evaluate() {
    const uint32_t active = regs_.get(layout_.cause) & regs_.get(layout_.mask_set);
    const uint32_t rising = active & ~active_;
    // Updated before the callback, which may clear causes and so enter evaluate again; it then
    // compares against current bits.
    active_ = active;
    if (rising != 0 && rise_)
        rise_(rising);
}

// ---- the MSI-X table ------------------------------------------------------------------------------

MsixTable::MsixTable(unsigned entries, uint32_t window_bytes) : entries_(entries), words_(window_bytes / 4, 0) {
    // Every vector starts masked, as after a reset.
    for (unsigned e = 0; e < entries_ && 4 * e + 3 < words_.size(); ++e)
        words_[4 * e + 3] = 1;
}

uint32_t MsixTable::word(unsigned entry, unsigned dword) const {
    const size_t index = 4u * entry + dword;
    return index < words_.size() ? words_[index] : 0;
}

// Bypasses the access log and the control callback, so unmasking this way does not send a pending
// message.
void MsixTable::set_word(unsigned entry, unsigned dword, uint32_t value) {
    const size_t index = 4u * entry + dword;
    if (index < words_.size())
        words_[index] = value;
}

uint64_t MsixTable::read(uint64_t offset, unsigned width) {
    const uint64_t pba = pba_offset();
    // Pending bits are answered before the storage under them and are not logged. A one-byte read
    // at pba + 1 returns bits 15:8, for vectors 8 to 15.
    if (offset >= pba && offset < pba + 8 && pending_) {
        const uint64_t bits = pending_() >> (8 * (offset - pba));
        return width >= 8 ? bits : bits & ((1ull << (8 * width)) - 1);
    }
    const size_t index = static_cast<size_t>(offset / 4);
    if (index >= words_.size())
        return 0;
    accesses_.push_back({false, static_cast<uint32_t>(index)});
    uint64_t value = words_[index];
    if (width == 8 && index + 1 < words_.size())
        value |= static_cast<uint64_t>(words_[index + 1]) << 32;
    const unsigned shift = 8 * static_cast<unsigned>(offset & 3);
    value >>= shift;
    return width >= 8 ? value : value & ((1ull << (8 * width)) - 1);
}

void MsixTable::write(uint64_t offset, unsigned width, uint64_t value) {
    const size_t index = static_cast<size_t>(offset / 4);
    if (index >= words_.size())
        return;
    // Low half first: for a write at an entry's offset 8 the data is stored before the control
    // dword's callback can send it.
    if (width == 8) {
        write(offset, 4, value & 0xFFFFFFFFu);
        write(offset + 4, 4, value >> 32);
        return;
    }
    accesses_.push_back({true, static_cast<uint32_t>(index)});
    const unsigned shift = 8 * static_cast<unsigned>(offset & 3);
    // Only the addressed bytes change: offset 2 with width 2 gives lanes 0xFFFF0000.
    const uint32_t lanes = (width >= 4 ? 0xFFFFFFFFu : (1u << (8 * width)) - 1) << shift;
    words_[index] = (words_[index] & ~lanes) | ((static_cast<uint32_t>(value) << shift) & lanes);
    const unsigned entry = static_cast<unsigned>(index / 4);
    // Runs after the store because the callback reads the mask bit back. Dwords past the last
    // entry are storage only.
    if (index % 4 == 3 && entry < entries_ && control_written_)
        control_written_(entry);
}

// ---- delivery -------------------------------------------------------------------------------------

void MessageInterrupts::attach(PciFunction& function, PciBus& bus, DmaPort& dma) {
    function_ = &function;
    bus_ = &bus;
    dma_ = &dma;
}

std::shared_ptr<MsixTable> MessageInterrupts::make_table(unsigned entries, uint32_t window_bytes) {
    table_ = std::make_shared<MsixTable>(entries, window_bytes);
    // Both callbacks capture this object, so it must stay in place for as long as the table is
    // used.
    table_->on_control_write([this](unsigned entry) {
        // An unmasked entry sends what was pending for it.
        if (!table_->masked(entry) && (pending_ >> entry & 1u) != 0)
            send_vector(entry);
    });
    table_->set_pending_source([this] { return pending_; });
    return table_;
}

bool MessageInterrupts::msix_enabled() const {
    if (function_ == nullptr)
        return false;
    const uint8_t at = function_->capability_offset(kMsixId);
    return at != 0 && (function_->peek32(at) & kMsixEnable) != 0;
}

bool MessageInterrupts::msi_enabled() const {
    if (function_ == nullptr)
        return false;
    const uint8_t at = function_->capability_offset(kMsiId);
    return at != 0 && (function_->peek32(at) & kMsiEnable) != 0;
}

bool MessageInterrupts::line_enabled() const {
    return function_ != nullptr && (function_->command() & kInterruptDisable) == 0;
}

void MessageInterrupts::signal(uint64_t vectors) {
    if (function_ == nullptr)
        return;
    // MSI-X wins when both are enabled; vectors 0x5 sends vectors 0 and 2. MSI and the line ignore
    // which bits are set, so even 0 signals.
    if (msix_enabled()) {
        for (unsigned v = 0; v < 64; ++v)
            if ((vectors >> v & 1u) != 0)
                send_vector(v);
        return;
    }
    if (msi_enabled()) {
        send_msi();
        return;
    }
    if (line_enabled()) {
        ++counters_.line_assertions;
        bus_->assert_interrupt(function_->peek8(0x3C));
    }
}

void MessageInterrupts::send_vector(unsigned vector) {
    if (table_ == nullptr || vector >= table_->entries() || vector >= 64)
        return;
    if (table_->masked(vector)) {
        // Several signals while masked merge into one bit, so unmasking sends one message.
        pending_ |= 1ull << vector;
        return;
    }
    // Cleared before the outcome is known: a message lost or refused is not kept for another try.
    pending_ &= ~(1ull << vector);
    if ((faults_.lost_vectors >> vector & 1u) != 0) {
        ++counters_.lost;
        return;
    }
    const uint64_t address = table_->word(vector, 0) | static_cast<uint64_t>(table_->word(vector, 1)) << 32;
    message(address, table_->word(vector, 2), true);
    if (sent_)
        sent_(vector);
}

void MessageInterrupts::send_msi() {
    if (faults_.msi_lost) {
        ++counters_.lost;
        return;
    }
    // The 64-bit layout: address low and high in dwords 1 and 2, the data
    // in dword 3.
    const uint8_t at = function_->capability_offset(kMsiId);
    const uint64_t address = function_->peek32(at + 4) | static_cast<uint64_t>(function_->peek32(at + 8)) << 32;
    // Data 0x4021 with upper half 0x0001 goes out as 0x00014021.
    const uint32_t data = function_->peek16(at + 12) | static_cast<uint32_t>(msi_upper_half_) << 16;
    message(address, data, false);
}

void MessageInterrupts::message(uint64_t address, uint32_t data, bool msix) {
    if (!dma_->write32(address, data)) {
        ++counters_.refused;
        return;
    }
    ++(msix ? counters_.msix_messages : counters_.msi_messages);
}

void MessageInterrupts::freeze_config_dword(uint32_t offset) {
    if (function_ != nullptr)
        function_->on_write(offset, [](uint32_t, uint32_t, uint32_t&) {});
}

uint64_t IvarVectors(uint32_t ivar, uint32_t rising) {
    constexpr unsigned kFirstCause = 20, kCauses = 5;
    uint64_t vectors = 0;
    for (unsigned k = 0; k < kCauses; ++k) {
        if ((rising >> (kFirstCause + k) & 1u) == 0)
            continue;
        const uint32_t field = ivar >> (4 * k) & 0xFu;
        // An ivar of 0xA9 with only cause 21 rising uses field 1, 0xA: valid, vector 2, so the
        // result is 0x4. Causes sharing a vector merge into one bit.
        if ((field & 0x8u) != 0)
            vectors |= 1ull << (field & 0x7u);
    }
    return vectors;
}

} // namespace sim
