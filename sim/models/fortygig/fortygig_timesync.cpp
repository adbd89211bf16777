/*
 * Keeps a nanosecond clock that is worked out on demand: nothing ticks, and reading, setting,
 * adjusting or stamping first adds the cycles passed on the board's clock. Stamps live in the
 * registers, each with a status bit that keeps later frames out of its latch until the high half
 * is read. A driver therefore reads a low half before its high half, for the stamps as for the
 * time.
 */
#include "fortygig_timesync.h"

#include "fortygig_board.h"

namespace sim {

// clang-format off
const RegisterSpec FortygigTimesyncBlock::kRows[] = {
    {.name = "PRTTSYN_INC_L", .offset = kIncrementLow, .access = Access::ReadWrite,
     .on_write = write_hook<&FortygigTimesyncBlock::write_increment>()},
    {.name = "PRTTSYN_INC_H", .offset = kIncrementHigh, .access = Access::ReadWrite, .reserved = 0xFFFFFFC0u,
     .on_write = write_hook<&FortygigTimesyncBlock::write_increment>()},
    {.name = "PRTTSYN_TIME_L", .offset = kTimeLow, .access = Access::ReadWrite, .driven = true,
     .on_read = read_hook<&FortygigTimesyncBlock::read_time_low>(),
     .on_write = write_hook<&FortygigTimesyncBlock::write_time>()},
    {.name = "PRTTSYN_TIME_H", .offset = kTimeHigh, .access = Access::ReadWrite, .driven = true,
     .on_read = read_hook<&FortygigTimesyncBlock::read_time_high>(),
     .on_write = write_hook<&FortygigTimesyncBlock::write_time>()},
    {.name = "PRTTSYN_ADJ", .offset = kAdjust, .access = Access::ReadWrite,
     .on_write = write_hook<&FortygigTimesyncBlock::write_adjust>()},
    {.name = "PRTTSYN_CTL0", .offset = kTxControl, .access = Access::ReadWrite},
    {.name = "PRTTSYN_STAT_0", .offset = kTxStatus, .access = Access::ReadOnly},
    {.name = "PRTTSYN_TXTIME_L", .offset = kTxStampLow, .access = Access::ReadOnly},
    {.name = "PRTTSYN_TXTIME_H", .offset = kTxStampHigh, .access = Access::ReadOnly,
     .on_read = read_hook<&FortygigTimesyncBlock::read_tx_high>()},
    {.name = "PRTTSYN_CTL1", .offset = kRxControl, .access = Access::ReadWrite},
    {.name = "PRTTSYN_STAT_1", .offset = kRxStatus, .access = Access::ReadOnly},
    {.name = "PRTTSYN_RXTIME_L", .offset = kRxStampLow, .access = Access::ReadOnly, .count = kRxSlots,
     .stride = 32},
    {.name = "PRTTSYN_RXTIME_H", .offset = kRxStampHigh, .access = Access::ReadOnly, .count = kRxSlots,
     .stride = 32, .on_read = read_hook<&FortygigTimesyncBlock::read_rx_high>()},
};
// clang-format on

std::span<const RegisterSpec> FortygigTimesyncBlock::rows() const { return kRows; }

// Counting starts from the board's present clock, so nothing from before the reset is added later.
// The time stands still until an increment register is written.
void FortygigTimesyncBlock::reset() {
    time_ns_ = 0;
    fraction_ = 0;
    clock_at_ = board_.now_ns();
    tenths_left_ = 0;
    high_latched_ = 0;
    running_increment_ = 0;
}

uint64_t FortygigTimesyncBlock::increment() const {
    return static_cast<uint64_t>(get(kIncrementHigh) & 0x3Fu) << 32 | get(kIncrementLow);
}

// Whole cycles of 3.2 ns since the time was last brought up, each adding
// the increment; the part of a cycle left over waits for the next look.
void FortygigTimesyncBlock::run_to_clock() {
    const uint64_t now = board_.now_ns();
    // Also keeps the unsigned difference below from wrapping.
    if (now <= clock_at_)
        return;
    // A cycle is 32 tenths of a nanosecond, which keeps 3.2 exact in integers. After 10 ns with
    // nothing left over, 100 tenths make 3 cycles and leave 4; at the nominal increment these add
    // 9 ns and a fraction of 0x99999999, about 0.6 ns.
    const uint64_t tenths = (now - clock_at_) * 10u + tenths_left_;
    clock_at_ = now;
    uint64_t cycles = tenths / 32u;
    tenths_left_ = static_cast<uint32_t>(tenths % 32u);
    const uint64_t inc = running_increment_;
    const uint64_t whole = inc >> 32, part = inc & 0xFFFFFFFFu;
    // A chunk is at most 2^28 and part is below 2^32, so the product plus the old fraction fits 64
    // bits however long the clock went unread.
    while (cycles > 0) {
        const uint64_t chunk = cycles < (1ull << 28) ? cycles : (1ull << 28);
        cycles -= chunk;
        const uint64_t fraction = fraction_ + chunk * part;
        time_ns_ += chunk * whole + (fraction >> 32);
        fraction_ = static_cast<uint32_t>(fraction);
    }
}

uint64_t FortygigTimesyncBlock::system_time() {
    run_to_clock();
    return time_ns_;
}

void FortygigTimesyncBlock::set_system_time(uint64_t ns) {
    // Moves clock_at_ to the present first; otherwise the time elapsed before the set would be
    // added to the new value at the next look.
    run_to_clock();
    time_ns_ = ns;
    fraction_ = 0;
}

uint32_t FortygigTimesyncBlock::read_time_low(uint32_t, uint32_t) {
    const uint64_t now = system_time();
    // Without this latch, a carry between the two reads would pair a low half of 0xFFFFFFFF with
    // the next high half, about 4.3 s off.
    high_latched_ = static_cast<uint32_t>(now >> 32);
    return static_cast<uint32_t>(now);
}

uint32_t FortygigTimesyncBlock::read_time_high(uint32_t, uint32_t) { return high_latched_; }

void FortygigTimesyncBlock::write_time(uint32_t offset, uint32_t, uint32_t value) {
    const uint64_t now = system_time();
    if (offset == kTimeLow)
        set_system_time((now & ~0xFFFFFFFFull) | value);
    else
        set_system_time((now & 0xFFFFFFFFull) | static_cast<uint64_t>(value) << 32);
    high_latched_ = static_cast<uint32_t>(time_ns_ >> 32);
}

// The time so far ran at the old increment; the new one counts from here.
void FortygigTimesyncBlock::write_increment(uint32_t, uint32_t, uint32_t) {
    run_to_clock();
    // Each half takes effect at its own write, so between two writes the time runs on a mix of old
    // and new halves.
    running_increment_ = increment();
}

void FortygigTimesyncBlock::write_adjust(uint32_t, uint32_t, uint32_t value) {
    const uint64_t amount = value & 0x7FFFFFFFu;
    const uint64_t now = system_time();
    // Unlike a set, this keeps the fraction. 0x80000064 takes off 100 ns; the result is modulo
    // 2^64.
    time_ns_ = (value & 0x80000000u) != 0 ? now - amount : now + amount;
}

void FortygigTimesyncBlock::frame_sent() {
    // A held stamp is kept, so later frames go unstamped and uncounted until its high half is
    // read.
    if ((get(kTxControl) & kEnable) == 0 || (get(kTxStatus) & kTxHeld) != 0)
        return;
    const uint64_t now = system_time();
    set(kTxStampLow, static_cast<uint32_t>(now));
    set(kTxStampHigh, static_cast<uint32_t>(now >> 32));
    set(kTxStatus, get(kTxStatus) | kTxHeld);
    ++counters_.transmit_stamps;
}

void FortygigTimesyncBlock::frame_received(std::span<const uint8_t> frame) {
    if ((get(kRxControl) & kEnable) == 0 || frame.size() < 14)
        return;
    size_t at = 12;
    // The 18-byte minimum keeps the EtherType behind the tag, at 16 and 17, inside the frame.
    if (frame[12] == 0x81 && frame[13] == 0x00 && frame.size() >= 18)
        at = 16;
    if (frame[at] != 0x88 || frame[at + 1] != 0xF7)
        return;
    const uint32_t held = get(kRxStatus);
    // The lowest free slot is taken: with 0b0101 held, n is 1, the stamp goes to 0x850E0 and
    // 0x85060, and the status becomes 0b0111.
    for (unsigned n = 0; n < kRxSlots; ++n) {
        if ((held & (1u << n)) != 0)
            continue;
        const uint64_t now = system_time();
        set(kRxStampLow + 32 * n, static_cast<uint32_t>(now));
        set(kRxStampHigh + 32 * n, static_cast<uint32_t>(now >> 32));
        set(kRxStatus, held | 1u << n);
        ++counters_.receive_stamps;
        return;
    }
    ++counters_.receive_missed;
}

uint32_t FortygigTimesyncBlock::read_tx_high(uint32_t, uint32_t value) {
    set(kTxStatus, get(kTxStatus) & ~kTxHeld);
    return value;
}

uint32_t FortygigTimesyncBlock::read_rx_high(uint32_t offset, uint32_t value) {
    const unsigned n = (offset - kRxStampHigh) / 32;
    set(kRxStatus, get(kRxStatus) & ~(1u << n));
    return value;
}

} // namespace sim
