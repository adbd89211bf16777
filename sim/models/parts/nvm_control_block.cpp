/*
 * Serves the registers through which software reaches an NVM part, by moving its lines or by
 * asking for a whole word. The constructor lays out register rows for the offsets the layout
 * gives, and the hooks named in them do the work. A line write selects, clocks or releases the
 * attached part, and a line read merges the part's output and the grant into the register value.
 * Word accesses bypass the lines and use the vector behind words_, so a part or a store must be
 * attached first.
 */
#include "nvm_control_block.h"

namespace sim {

// The faults and counters are held by address, so both must outlive the block.
NvmControlBlock::NvmControlBlock(const Layout& layout, const Options& options, Faults& faults, Counters& counters)
    : layout_(layout), options_(options), faults_(&faults), counters_(&counters) {
    if (layout.lines != kNone) {
        rows_.push_back({.name = "EECD",
                         .offset = layout.lines,
                         .access = Access::ReadOnly,
                         .on_read = read_hook<&NvmControlBlock::read_lines>(),
                         .on_write = write_hook<&NvmControlBlock::write_lines>()});
        rows_.push_back({.name = "EECD.lines",
                         .offset = layout.lines,
                         .access = Access::ReadWrite,
                         .bits = kSk | kCs | kDi | kReq});
        uint32_t driven = kDo | kGnt;
        if (options.shows_address_width)
            driven |= kAddressWidth;
        rows_.push_back({.name = "EECD.DO.GNT",
                         .offset = layout.lines,
                         .access = Access::ReadOnly,
                         .bits = driven,
                         .driven = true});
    }
    if (layout.read != kNone) {
        rows_.push_back({.name = "EERD",
                         .offset = layout.read,
                         .access = Access::ReadWrite,
                         .on_write = write_hook<&NvmControlBlock::write_read>()});
        rows_.push_back({.name = "EERD.START", .offset = layout.read, .access = Access::SelfClearing, .bits = kStart});
        rows_.push_back({.name = "EERD.DATA.DONE",
                         .offset = layout.read,
                         .access = Access::ReadWrite,
                         .bits = 0xFFFF0000u | kDone,
                         .driven = true});
    }
    if (layout.write != kNone) {
        rows_.push_back({.name = "EEWR",
                         .offset = layout.write,
                         .access = Access::ReadWrite,
                         .on_write = write_hook<&NvmControlBlock::write_write>()});
        rows_.push_back({.name = "EEWR.START", .offset = layout.write, .access = Access::SelfClearing, .bits = kStart});
        rows_.push_back({.name = "EEWR.DONE",
                         .offset = layout.write,
                         .access = Access::ReadOnly,
                         .reset = kDone,
                         .bits = kDone,
                         .driven = true});
    }
}

void NvmControlBlock::attach(SpiEeprom* spi) {
    spi_ = spi;
    // A store given earlier through serve_words() keeps its place, and a later attach never swaps
    // the store.
    if (words_ == nullptr && spi != nullptr)
        words_ = &spi->words();
}

void NvmControlBlock::attach(MicrowireEeprom* microwire) {
    microwire_ = microwire;
    if (words_ == nullptr && microwire != nullptr)
        words_ = &microwire->words();
}

void NvmControlBlock::reset() {
    // Only this block's view of the session is dropped; the part is not driven and no session end
    // is counted.
    selected_ = false;
    session_unguarded_ = false;
}

bool NvmControlBlock::grant_withheld() const {
    if (faults_->grant_withheld || (grant_withheld_too_ != nullptr && *grant_withheld_too_))
        return true;
    // With a threshold of 3 the grant is still given after two committed writes and withheld after
    // the third.
    return faults_->grant_withheld_at != 0 && spi_ != nullptr && spi_->committed_writes() >= faults_->grant_withheld_at;
}

bool NvmControlBlock::guarded(uint32_t lines) const {
    if ((lines & kReq) == 0)
        return false;
    // The request alone suffices when no guard bits are named; otherwise any one of the named bits
    // being set will do.
    return options_.guard_bits == 0 || (file().get(options_.guard_offset) & options_.guard_bits) != 0;
}

uint32_t NvmControlBlock::read_lines(uint32_t, uint32_t value) {
    value &= ~(kDo | kGnt);
    if ((value & kReq) && !grant_withheld())
        value |= kGnt;
    if (spi_ != nullptr) {
        // A status read (opcode 0x05) shows the part busy while the fault holds.
        const bool forced_busy =
            faults_->spi_busy && selected_ && spi_->session_bits() >= 8 && spi_->session_opcode() == 0x05;
        // A forced busy holds data out high for the whole status byte, so it reads 0xFF.
        if (forced_busy || spi_->data_out())
            value |= kDo;
        if (options_.shows_address_width && spi_->address_bits() == 16)
            value |= kAddressWidth;
    } else if (microwire_ != nullptr && microwire_->data_out()) {
        value |= kDo;
    }
    return lines_view_ ? lines_view_(value) : value;
}

void NvmControlBlock::write_lines(uint32_t, uint32_t before, uint32_t value) {
    if (lines_written_)
        lines_written_(before, value);
    const bool granted = !options_.grant_required || ((value & kReq) && !grant_withheld());
    const bool sk = (value & kSk) != 0;
    const bool di = (value & kDi) != 0;
    if (spi_ != nullptr) {
        const bool wanted = (value & kCs) == 0; // chip select is active low
        // Only the high-to-low edge counts: 0x42 then 0x40 without a grant adds one, a following
        // 0x41 adds none.
        if (!granted && wanted && (before & kCs))
            ++counters_->ungranted_selects;
        // Without the grant the part's lines are released.
        const bool selected = granted && wanted;
        // The edge is taken on the granted select, so a grant arriving while chip select is
        // already low also opens a session.
        if (selected && !selected_) {
            ++counters_->spi_selects;
            session_unguarded_ = false;
            if (!guarded(value))
                ++counters_->unguarded_selects;
        }
        // One unguarded write marks the session until it ends; the releasing write itself is not
        // checked.
        if (selected && !guarded(value))
            session_unguarded_ = true;
        spi_->drive(selected, sk, di);
        if (!selected && selected_) {
            ++counters_->spi_sessions;
            if (session_unguarded_)
                ++counters_->spi_unguarded_sessions;
        }
        selected_ = selected;
    } else if (microwire_ != nullptr) {
        const bool wanted = (value & kCs) != 0; // chip select is active high
        if (!granted && wanted && (before & kCs) == 0)
            ++counters_->ungranted_selects;
        microwire_->drive(granted && wanted, sk, di);
    }
}

void NvmControlBlock::write_read(uint32_t offset, uint32_t, uint32_t value) {
    if ((value & kStart) == 0 || !options_.reads || words_ == nullptr || words_->empty())
        return;
    ++counters_->eerd_reads;
    const uint32_t address = (value >> 2) & 0x3FFFu;
    if (faults_->eerd_never_done) {
        set(offset, value & ~kDone); // the start bit stays set: the read never ends
        return;
    }
    // Addresses wrap at the store's size: with 64 words, value 0x105 names address 65 and reads
    // word 1, and the register still reports 65.
    const uint16_t word = (*words_)[address % words_->size()];
    set(offset, static_cast<uint32_t>(word) << 16 | address << 2 | kDone);
}

void NvmControlBlock::write_write(uint32_t offset, uint32_t, uint32_t value) {
    if ((value & kStart) == 0 || !options_.writes || words_ == nullptr || words_->empty())
        return;
    ++counters_->eewr_writes;
    // This return comes before take(), so a write that never ends stores nothing and leaves the
    // fault countdown alone.
    if (faults_->eewr_never_done) {
        set(offset, value & ~kDone);
        return;
    }
    const uint32_t address = (value >> 2) & 0x3FFFu;
    const size_t word = address % words_->size();
    // Over a part's own words the write meets the part's write faults.
    NvmWriteFaults* faults = nullptr;
    if (spi_ != nullptr && words_ == &spi_->words())
        faults = &spi_->write_faults();
    else if (microwire_ != nullptr && words_ == &microwire_->words())
        faults = &microwire_->write_faults();
    // take() runs first so that the countdown also falls for a kept word; done is reported whether
    // or not the word was stored.
    if (faults == nullptr || (faults->take() && !faults->keeps(word)))
        (*words_)[word] = static_cast<uint16_t>(value >> 16);
    set(offset, (value & ~kStart) | kDone);
}

} // namespace sim
