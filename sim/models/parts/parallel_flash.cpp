/*
 * Turns accesses to a flash window into the command cycles of a byte-wide chip. Wider accesses are
 * split into bytes, lowest address first, and read8() and write8() treat each one as a separate
 * cycle. Writes walk state_ through the command sequences until a program, page load or chip erase
 * changes bytes_, subject to the fault settings. Programs and erases given through the unlock
 * sequence then start a busy count, which reads run down and during which writes are ignored.
 */
#include "parallel_flash.h"

#include <algorithm>

namespace sim {

namespace {
constexpr uint32_t kFirst = 0x5555;
constexpr uint32_t kSecond = 0x2AAA;
constexpr unsigned kForever = ~0u;
} // namespace

ParallelFlash::ParallelFlash(const ParallelFlashChip& chip) : chip_(chip), bytes_(chip.size, 0xFF) {}

uint64_t ParallelFlash::read(uint64_t offset, unsigned width) {
    uint64_t value = 0;
    // Each byte spends a busy count: with 3 left, a 4-byte read returns three status bytes and
    // then one data byte.
    for (unsigned i = 0; i < width; ++i)
        value |= static_cast<uint64_t>(read8(static_cast<uint32_t>(offset + i))) << (8 * i);
    return value;
}

void ParallelFlash::write(uint64_t offset, unsigned width, uint64_t value) {
    for (unsigned i = 0; i < width; ++i)
        write8(static_cast<uint32_t>(offset + i), static_cast<uint8_t>(value >> (8 * i)));
}

void ParallelFlash::set_busy_forever(bool on) {
    busy_forever_ = on;
    if (!on && busy_left_ == kForever)
        busy_left_ = 0;
}

void ParallelFlash::start_busy() { busy_left_ = busy_forever_ ? kForever : chip_.busy_reads; }

uint8_t ParallelFlash::read8(uint32_t offset) {
    ++window_reads_;
    // A read closes a partly loaded page, so this same read may already return the status byte.
    if (state_ == State::PageLoad && !page_.empty())
        commit_page();
    if (busy_left_ != 0) {
        // The status byte: bit 6 changes on every read while the chip works.
        if (busy_left_ != kForever)
            --busy_left_;
        // toggle_ is kept between operations, so status bytes alternate 0x40 and 0x00 without a
        // break.
        toggle_ ^= 0x40;
        return toggle_;
    }
    if (state_ == State::ProgramVerify || state_ == State::EraseVerify)
        state_ = State::Read;
    if (id_mode_ && offset < 2)
        return offset == 0 ? static_cast<uint8_t>(chip_.id >> 8) : static_cast<uint8_t>(chip_.id);
    return offset < bytes_.size() ? bytes_[offset] : 0xFF;
}

void ParallelFlash::write8(uint32_t offset, uint8_t value) {
    ++window_writes_;
    if (busy_left_ != 0)
        return; // a working chip takes no commands
    switch (state_) {
    case State::Unlock1:
        // A wrong byte drops the sequence and is used up; it is not tried as a new command.
        state_ = offset == kSecond && value == 0x55 ? State::Unlock2 : State::Read;
        return;
    case State::Unlock2:
        state_ = State::Read;
        if (offset != kFirst)
            return;
        if (value == 0x90) {
            id_mode_ = true;
            ++id_entries_;
        } else if (value == 0xF0) {
            id_mode_ = false;
        } else if (value == 0xA0) {
            state_ = chip_.page_size != 0 ? State::PageLoad : State::ByteProgram;
            page_.clear();
        } else if (value == 0x80) {
            state_ = State::Unlock80;
        }
        return;
    case State::Unlock80:
        state_ = offset == kFirst && value == 0xAA ? State::Unlock80a : State::Read;
        return;
    case State::Unlock80a:
        state_ = offset == kSecond && value == 0x55 ? State::Unlock80b : State::Read;
        return;
    case State::Unlock80b:
        state_ = State::Read;
        if (offset == kFirst && value == 0x10) {
            erase_chip();
            start_busy();
        }
        return;
    case State::ByteProgram:
        state_ = State::Read;
        program(offset, value);
        start_busy();
        return;
    case State::PageLoad:
        if (page_.empty())
            page_base_ = offset - offset % chip_.page_size;
        // Offsets below the base wrap to a large unsigned value, so this one test bounds both
        // ends.
        if (offset - page_base_ < chip_.page_size) {
            page_.emplace_back(offset, value);
            // Writes are counted, not distinct bytes; for a repeated offset the last value stands.
            if (page_.size() == chip_.page_size)
                commit_page();
            return;
        }
        // A write outside the page ends the load; it is a command of its own.
        commit_page();
        return;
    case State::OneCycleProgram:
        state_ = State::Read;
        program(offset, value);
        return;
    case State::EraseSetup:
        state_ = State::Read;
        if (value == 0x20) {
            erase_chip();
            // This kind of chip reports no progress; one that never finishes
            // answers status bytes for ever.
            if (busy_forever_)
                start_busy();
        }
        return;
    default:
        break;
    }
    // Reading (or verifying): the start of a command.
    state_ = State::Read;
    // Only the unlock needs its address; the other commands are taken at any offset.
    if (offset == kFirst && value == 0xAA)
        state_ = State::Unlock1;
    else if (value == 0x40)
        state_ = State::OneCycleProgram;
    else if (value == 0xC0)
        state_ = State::ProgramVerify;
    else if (value == 0x20)
        state_ = State::EraseSetup;
    else if (value == 0xA0)
        state_ = State::EraseVerify;
    else if (value == 0xFF || value == 0xF0)
        id_mode_ = false;
}

bool ParallelFlash::keeps(uint32_t offset) const {
    // An offset past the store counts as kept, which guards the indexing in program() and
    // commit_page().
    return offset >= bytes_.size() || stuck_.count(offset) != 0 || write_faults_.keeps(offset);
}

void ParallelFlash::program(uint32_t offset, uint8_t value) {
    ++byte_programs_;
    // take() comes first so that the countdown also falls for a kept byte.
    if (!write_faults_.take() || keeps(offset))
        return;
    bytes_[offset] &= value;
}

void ParallelFlash::commit_page() {
    ++page_programs_;
    // The whole page is one committed write, so a countdown of 1 loses every byte of it.
    const bool taken = write_faults_.take();
    for (const auto& [offset, value] : page_)
        if (taken && !keeps(offset))
            bytes_[offset] = value;
    page_.clear();
    state_ = State::Read;
    start_busy();
}

void ParallelFlash::erase_chip() {
    ++chip_erases_;
    // An erase reads the flag directly, since take() would use up the program countdown.
    if (write_faults_.writes_fail)
        return;
    for (uint32_t offset = 0; offset < bytes_.size(); ++offset)
        if (unerased_.count(offset) == 0 && !write_faults_.keeps(offset))
            bytes_[offset] = 0xFF;
}

} // namespace sim
