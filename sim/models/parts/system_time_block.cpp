/*
 * Keeps a 64-bit time that moves only when something looks at it: run_to turns the clock span
 * since the last look into time, and check_target then compares the result with the armed target.
 * The constructor turns a layout into register rows whose hooks lead back here. Reads, writes,
 * adjustments and stamps bring the time up first, so a change lands on the current time and not on
 * a stale one. time_ and time_at_ form a pair, the time and the clock reading it belongs to, and
 * must move together.
 */
#include "system_time_block.h"

namespace sim {

SystemTimeBlock::SystemTimeBlock(const Layout& layout, const Options& options, Faults& faults, Counters& counters)
    : layout_(layout), options_(options), faults_(&faults), counters_(&counters) {
    // A register the layout leaves at kNone gets no row, so one constructor serves boards with
    // different register sets.
    auto row = [this](const char* name, uint32_t offset, Access access, uint32_t bits, bool driven,
                      BlockReadHook on_read, BlockWriteHook on_write) {
        if (offset != kNone)
            rows_.push_back({.name = name,
                             .offset = offset,
                             .access = access,
                             .bits = bits,
                             .driven = driven,
                             .on_read = on_read,
                             .on_write = on_write});
    };
    constexpr uint32_t kAll = 0xFFFFFFFFu;
    // The halves of the time read what the clock says, not what was stored.
    row("SYSTIML", layout.time.low, Access::ReadWrite, kAll, true, read_hook<&SystemTimeBlock::read_low>(),
        write_hook<&SystemTimeBlock::write_low>());
    row("SYSTIMH", layout.time.high, Access::ReadWrite, kAll, true, read_hook<&SystemTimeBlock::read_high>(),
        write_hook<&SystemTimeBlock::write_high>());
    row("TIMINCA", layout.increment, Access::ReadWrite, kAll, false, nullptr,
        write_hook<&SystemTimeBlock::write_increment>());
    // Both adjustment hooks are installed whatever the options say, since set_options can change
    // the rule later; each hook tests it when written.
    row("TIMADJL", layout.adjust.low, Access::ReadWrite, kAll, false, nullptr,
        write_hook<&SystemTimeBlock::write_adjust_low>());
    row("TIMADJH", layout.adjust.high, Access::ReadWrite, kAll, false, nullptr,
        write_hook<&SystemTimeBlock::write_adjust_high>());
    row("SYSTIM_LATCH", layout.latch, Access::ReadWrite, kAll, false, read_hook<&SystemTimeBlock::read_latch>(),
        nullptr);
    // A stamp's valid bit and words follow the latch.
    row("TSYNCTXCTL", layout.tx.control, Access::ReadWrite, kAll, false, nullptr, nullptr);
    // A second row at the control's own offset, covering just the valid bit: software may write
    // the rest of the word, while this bit is read-only to it.
    row("TSYNCTXCTL.VALID", layout.tx.control, Access::ReadOnly, kStampValid, true, nullptr, nullptr);
    row("TXSTMPL", layout.tx.low, Access::ReadOnly, kAll, true, nullptr, nullptr);
    row("TXSTMPH", layout.tx.high, Access::ReadOnly, kAll, true, read_hook<&SystemTimeBlock::read_stamp_high>(),
        nullptr);
    row("TSYNCRXCTL", layout.rx.control, Access::ReadWrite, kAll, false, nullptr, nullptr);
    row("TSYNCRXCTL.VALID", layout.rx.control, Access::ReadOnly, kStampValid, true, nullptr, nullptr);
    row("RXSTMPL", layout.rx.low, Access::ReadOnly, kAll, true, nullptr, nullptr);
    row("RXSTMPH", layout.rx.high, Access::ReadOnly, kAll, true, read_hook<&SystemTimeBlock::read_stamp_high>(),
        nullptr);
    row("RXSATRH", layout.rx_sequence, Access::ReadOnly, kAll, true, nullptr, nullptr);
    // The target's enable clears itself when the time reaches the target.
    row("TSAUXC", layout.aux, Access::ReadWrite, kAll, false, nullptr, write_hook<&SystemTimeBlock::write_target>());
    row("TSAUXC.EN_TT0", layout.aux, Access::ReadWrite, kTargetEnable, true, nullptr, nullptr);
    row("TRGTTIML0", layout.target.low, Access::ReadWrite, kAll, false, nullptr,
        write_hook<&SystemTimeBlock::write_target>());
    row("TRGTTIMH0", layout.target.high, Access::ReadWrite, kAll, false, nullptr,
        write_hook<&SystemTimeBlock::write_target>());
}

// ---- the time ----------------------------------------------------------------------------

void SystemTimeBlock::run_to(uint64_t now) {
    // The first look only records where the clock stands. If that is 5000, time_ keeps its value
    // and counting starts from 5000.
    if (options_.start == Start::AtFirstLook && !started_) {
        started_ = true;
        time_at_ = now;
        return;
    }
    // The unsigned difference wraps, so a clock going from 100 to 90 adds 2^64 - 10, which moves
    // time_ back by 10.
    if (options_.rate == Rate::Nanosecond) {
        // The clock the block is given is the time's own: it may be set back.
        time_ += now - time_at_;
        time_at_ = now;
        return;
    }
    // At the tick rates an earlier reading is ignored; the subtraction below would wrap into a
    // huge number of ticks.
    if (now <= time_at_)
        return;
    const uint32_t increment = layout_.increment == kNone ? 0 : get(layout_.increment);
    // The top byte counts units of 16 ns: an increment register of 0x02000010 adds 0x10 every 32
    // ns.
    const uint64_t tick =
        options_.rate == Rate::PeriodIncrement ? static_cast<uint64_t>(increment >> 24) * 16u : uint64_t{16};
    // A zero period would divide by zero below. Moving time_at_ along keeps the held span from
    // being counted once a usable increment is written.
    if (options_.rate == Rate::PeriodIncrement && (tick == 0 || (increment & 0xFFFFFFu) == 0)) {
        // The time holds; its periods start again from here.
        time_at_ = now;
        return;
    }
    // Only whole ticks are consumed, and the remainder stays in time_at_ for the next look. With a
    // 16 ns tick, a look at 40 counts two ticks and leaves time_at_ at 32, so a look at 48 finds
    // one more. Setting time_at_ to now would lose those 8 ns and make the rate depend on how
    // often the time is read.
    const uint64_t ticks = (now - time_at_) / tick;
    time_ += ticks * (increment & 0xFFFFFFu);
    time_at_ += ticks * tick;
}

// The enable is cleared before the callback runs, so one arming fires once even if the callback
// reads the time and comes back through here. The test is "at or past", because a look can land
// well beyond the target.
void SystemTimeBlock::check_target() {
    if (layout_.aux == kNone)
        return;
    const uint32_t aux = get(layout_.aux);
    if ((aux & kTargetEnable) == 0 || time_ < pair(layout_.target.low, layout_.target.high))
        return;
    set(layout_.aux, aux & ~kTargetEnable);
    if (target_reached_)
        target_reached_();
}

// With no clock attached the time stands still, but the target is still checked against it.
void SystemTimeBlock::advance() {
    if (clock_)
        run_to(clock_());
    check_target();
}

uint64_t SystemTimeBlock::system_time() {
    advance();
    return time_;
}

// Shares time_at_ with advance, so the reading must come from the same clock as the one attached,
// if there is one.
uint64_t SystemTimeBlock::system_time_at(uint64_t clock_ns) {
    run_to(clock_ns);
    check_target();
    return time_;
}

// Advancing first moves time_at_ up to the clock; otherwise the span before this call would be
// added on top of the new value at the next look. The target is checked before the store, so a
// jump past it fires at the next advance.
void SystemTimeBlock::set_system_time(uint64_t value) {
    advance();
    time_ = value;
}

// The cast keeps two's complement, so a delta of -5 wraps round to a subtraction of 5.
void SystemTimeBlock::adjust(int64_t delta) {
    advance();
    time_ += static_cast<uint64_t>(delta);
}

// A half the board lacks counts as 0.
uint64_t SystemTimeBlock::pair(uint32_t low, uint32_t high) const {
    const uint64_t low_word = low == kNone ? 0 : get(low);
    const uint64_t high_word = high == kNone ? 0 : get(high);
    return high_word << 32 | low_word;
}

// ---- the registers -------------------------------------------------------------------------

uint32_t SystemTimeBlock::read_low(uint32_t, uint32_t) {
    switch (options_.latch) {
    case Latch::LowLatchesTime:
        latch_ = system_time();
        return static_cast<uint32_t>(latch_);
    case Latch::LowLatchesHigh: {
        latch_ = system_time();
        high_latched_ = true;
        return static_cast<uint32_t>(latch_);
    }
    // The low half does not bring the time up here; it repeats what the latch register's last read
    // took, or 0 before the first.
    case Latch::LatchRegister:
        break;
    }
    return static_cast<uint32_t>(latch_);
}

uint32_t SystemTimeBlock::read_high(uint32_t, uint32_t) {
    if (options_.latch != Latch::LowLatchesHigh)
        return static_cast<uint32_t>(latch_ >> 32);
    // The latch keeps the halves consistent across a carry: if the low half is read at 0x1FFFFFFFF
    // and the time then passes 0x200000000, this read still answers 1. The flag is spent by that
    // read, and the next one is live.
    if (high_latched_) {
        high_latched_ = false;
        return static_cast<uint32_t>(latch_ >> 32);
    }
    return static_cast<uint32_t>(system_time() >> 32);
}

// The read matters for its side effect; the register's own stored value is returned unchanged.
uint32_t SystemTimeBlock::read_latch(uint32_t, uint32_t value) {
    latch_ = system_time();
    return value;
}

// One hook serves both directions, and the offset tells which control to free. Only the valid bit
// goes; the stamp words stay readable.
uint32_t SystemTimeBlock::read_stamp_high(uint32_t offset, uint32_t value) {
    release(offset == layout_.tx.high ? layout_.tx.control : layout_.rx.control);
    return value;
}

// The other half is kept as it stands after advancing, including any carry since the last look.
void SystemTimeBlock::write_low(uint32_t, uint32_t, uint32_t value) {
    advance();
    time_ = (time_ & ~0xFFFFFFFFull) | value;
}

void SystemTimeBlock::write_high(uint32_t, uint32_t, uint32_t value) {
    advance();
    time_ = (time_ & 0xFFFFFFFFull) | static_cast<uint64_t>(value) << 32;
}

// The register already holds the new value when this hook runs, and run_to reads the increment
// from the register. The old value is therefore put back while the time catches up. Going from 4
// to 8 after 32 ns at a 16 ns tick, the time gains 8, not 16.
void SystemTimeBlock::write_increment(uint32_t offset, uint32_t before, uint32_t) {
    // The time so far runs at the increment it ran at.
    const uint32_t stored = get(offset);
    set(offset, before);
    advance();
    set(offset, stored);
}

void SystemTimeBlock::write_adjust_low(uint32_t, uint32_t, uint32_t value) {
    if (options_.adjust != Adjust::Low30)
        return;
    // Bit 30 is ignored. Writing 0x80000005 takes 5 off the time.
    const uint64_t magnitude = value & 0x3FFFFFFFu;
    advance();
    time_ = (value & 0x80000000u) ? time_ - magnitude : time_ + magnitude;
}

void SystemTimeBlock::write_adjust_high(uint32_t, uint32_t, uint32_t value) {
    if (options_.adjust != Adjust::High)
        return;
    // The low register is sampled at this moment, so it has to be written before the high one. Low
    // 100 followed by high 0x80000000 moves the time back by 100.
    const uint64_t low = layout_.adjust.low == kNone ? 0 : get(layout_.adjust.low);
    const uint64_t magnitude = static_cast<uint64_t>(value & 0x7FFFFFFFu) << 32 | low;
    advance();
    time_ = (value & 0x80000000u) ? time_ - magnitude : time_ + magnitude;
}

// The target is compared at once with whatever both halves hold. While the enable is set, a new
// low half is judged together with the old high half, so both halves belong in place before
// arming.
void SystemTimeBlock::write_target(uint32_t, uint32_t, uint32_t) { advance(); }

// ---- stamps ---------------------------------------------------------------------------------

bool SystemTimeBlock::latch_stamp(const Stamp& stamp, uint64_t late_ns) {
    if (faults_->stamps_never_latch || stamp.control == kNone)
        return false;
    const uint32_t value = get(stamp.control);
    // A held stamp refuses the new one, so the words software is about to read cannot change under
    // it.
    if ((value & kStampEnable) == 0 || (options_.stamps_held && (value & kStampValid)))
        return false;
    // The lateness is added to the stamp only, not to the running time.
    const uint64_t time = system_time() + late_ns;
    if (stamp.low != kNone)
        set(stamp.low, static_cast<uint32_t>(time));
    if (stamp.high != kNone)
        set(stamp.high, static_cast<uint32_t>(time >> 32));
    set(stamp.control, value | kStampValid);
    return true;
}

bool SystemTimeBlock::latch_transmit() {
    if (!latch_stamp(layout_.tx, 0))
        return false;
    ++counters_->transmit_stamps;
    return true;
}

// The sequence id is stored only after the stamp has latched; a refused frame must not replace the
// id belonging to the stamp still held. Id 0x1234 lands as 0x1234 in the upper half, and the lower
// half is kept.
bool SystemTimeBlock::latch_receive(uint16_t sequence, uint64_t late_ns) {
    if (!latch_stamp(layout_.rx, late_ns))
        return false;
    if (layout_.rx_sequence != kNone)
        set(layout_.rx_sequence, (get(layout_.rx_sequence) & 0xFFFFu) | static_cast<uint32_t>(sequence) << 16);
    ++counters_->receive_stamps;
    return true;
}

void SystemTimeBlock::release(uint32_t control) {
    if (control != kNone)
        set(control, get(control) & ~kStampValid);
}

} // namespace sim
