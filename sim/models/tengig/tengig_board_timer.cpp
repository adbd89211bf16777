// The 10-gigabit board's time-sync block: the system time, which advances
// by the increment (TIMINCA bits 0-23) for every 16 ns of virtual time;
// the one-shot adjustment; and the receive and transmit stamp latches.
//
// A read of SYSTIML brings the time up to date and latches the high word,
// which the following read of SYSTIMH answers. Writes set the time. An
// adjustment is applied once: on the write of TIMADJH (bit 31 negative,
// bits 0-30 the upper magnitude over TIMADJL) up to the third generation,
// on the write of TIMADJL alone (bit 31 negative, bits 0-29 the magnitude)
// on the fourth.
//
// A stamp is latched only while stamping is on (bit 4 of the control) and
// nothing is held (bit 0); reading the stamp's high word frees the latch.
#include "tengig_board.h"

namespace sim {

namespace {

constexpr uint64_t kTimerTickNs = 16;
constexpr uint16_t kPtpEthertype = 0x88F7;

} // namespace

void TengigBoard::advance_timer() {
    if (!clock_)
        return;
    const uint64_t now = clock_();
    if (!timer_started_) {
        timer_started_ = true;
        timer_base_ns_ = now;
        return;
    }
    if (now <= timer_base_ns_)
        return;
    const uint64_t ticks = (now - timer_base_ns_) / kTimerTickNs;
    timer_base_ns_ += ticks * kTimerTickNs;
    system_time_ += ticks * (regs_.get(kTimIncA) & 0xFFFFFF);
}

uint64_t TengigBoard::system_time() {
    advance_timer();
    return system_time_;
}

void TengigBoard::set_system_time(uint64_t value) {
    advance_timer();
    system_time_ = value;
}

uint32_t TengigBoard::read_timer(uint32_t offset) {
    switch (offset) {
    case kSystimL: {
        const uint64_t now = system_time();
        systim_high_latch_ = static_cast<uint32_t>(now >> 32);
        systim_high_latched_ = true;
        return static_cast<uint32_t>(now);
    }
    case kSystimH:
        if (systim_high_latched_) {
            systim_high_latched_ = false;
            return systim_high_latch_;
        }
        return static_cast<uint32_t>(system_time() >> 32);
    case kRxStmpH:
        regs_.set(kTsyncRxCtl, regs_.get(kTsyncRxCtl) & ~kTsyncValid);
        return regs_.get(kRxStmpH);
    case kTxStmpH:
        regs_.set(kTsyncTxCtl, regs_.get(kTsyncTxCtl) & ~kTsyncValid);
        return regs_.get(kTxStmpH);
    default:
        return regs_.get(offset);
    }
}

void TengigBoard::write_timer(uint32_t offset, uint32_t value) {
    switch (offset) {
    case kSystimL:
        set_system_time((system_time() & 0xFFFFFFFF00000000ull) | value);
        return;
    case kSystimH:
        set_system_time((system_time() & 0xFFFFFFFFull) | static_cast<uint64_t>(value) << 32);
        return;
    case kTimAdjL:
        if (TengigFourthGeneration(generation_)) {
            const uint64_t magnitude = value & 0x3FFFFFFF;
            const uint64_t now = system_time();
            set_system_time((value & 0x80000000u) ? now - magnitude : now + magnitude);
        }
        return;
    case kTimAdjH:
        if (!TengigFourthGeneration(generation_)) {
            const uint64_t magnitude = static_cast<uint64_t>(value & 0x7FFFFFFF) << 32 | regs_.get(kTimAdjL);
            const uint64_t now = system_time();
            set_system_time((value & 0x80000000u) ? now - magnitude : now + magnitude);
        }
        return;
    default:
        return;
    }
}

bool TengigBoard::stamp_received_frame(const std::vector<uint8_t>& frame) {
    const uint32_t control = regs_.get(kTsyncRxCtl);
    if ((control & kTsyncEnable) == 0 || (control & kTsyncValid) != 0 || frame.size() < 14 ||
        faults_.stamps_never_latch)
        return false;
    const uint16_t ethertype = static_cast<uint16_t>(frame[12] << 8 | frame[13]);
    bool matched = false;
    for (uint32_t f = 0; f < 8 && !matched; ++f) {
        const uint32_t filter = regs_.get(kEtqf + 4 * f);
        matched = (filter & 0x80000000u) != 0 && (filter & 0xFFFF) == ethertype;
    }
    if (!matched || ethertype != kPtpEthertype)
        return false;
    const uint64_t now = system_time();
    regs_.set(kRxStmpL, static_cast<uint32_t>(now));
    regs_.set(kRxStmpH, static_cast<uint32_t>(now >> 32));
    // The sequence id: bytes 30-31 of the PTP message, most significant first.
    uint32_t sequence = 0;
    if (frame.size() >= 14 + 32)
        sequence = static_cast<uint32_t>(frame[14 + 30] << 8 | frame[14 + 31]);
    regs_.set(kRxSatrH, (regs_.get(kRxSatrH) & 0xFFFF) | sequence << 16);
    regs_.set(kTsyncRxCtl, control | kTsyncValid);
    return true;
}

bool TengigBoard::stamp_transmitted_frame() {
    const uint32_t control = regs_.get(kTsyncTxCtl);
    if ((control & kTsyncEnable) == 0 || (control & kTsyncValid) != 0 || faults_.stamps_never_latch)
        return false;
    const uint64_t now = system_time();
    regs_.set(kTxStmpL, static_cast<uint32_t>(now));
    regs_.set(kTxStmpH, static_cast<uint32_t>(now >> 32));
    regs_.set(kTsyncTxCtl, control | kTsyncValid);
    return true;
}

} // namespace sim
