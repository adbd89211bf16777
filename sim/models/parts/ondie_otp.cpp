/*
 * Answers the register accesses of a one-time-programmable store, with programming gated by an
 * armed flag and a busy count. A data or lock write that takes loads the count, and only control
 * reads run it down, so while it lasts software must poll control. Writes to the protection offset
 * have no effect.
 */
#include "ondie_otp.h"

namespace sim {

bool OnDieOtp::handles(uint32_t offset) {
    return offset == kProtection || offset == kControl || (offset >= kData && offset < kData + 4 * kDwords) ||
           (offset >= kLock && offset < kLock + 4 * kLockGroups);
}

uint32_t OnDieOtp::read(uint32_t offset) {
    if (offset == kProtection)
        return protection_ ? 1u : 0u;
    if (offset == kControl) {
        uint32_t state = armed_ ? kReady : 0u;
        // With two busy polls, two control reads show busy and the third shows it clear.
        if (busy_left_ != 0) {
            state |= kBusy;
            --busy_left_;
        }
        return state;
    }
    if (offset >= kData && offset < kData + 4 * kDwords)
        return dwords_[(offset - kData) / 4];
    if (offset >= kLock && offset < kLock + 4 * kLockGroups)
        return locks_[(offset - kLock) / 4] ? 1u : 0u;
    return 0;
}

void OnDieOtp::write(uint32_t offset, uint32_t value) {
    if (offset == kControl) {
        armed_ = value == write_enable_;
        return;
    }
    const bool ready = armed_ && busy_left_ == 0;
    if (offset >= kData && offset < kData + 4 * kDwords) {
        const uint32_t index = (offset - kData) / 4;
        // Two dwords share a lock bit.
        if (!ready || locks_[index / 2]) {
            ++counters_.refused;
            return;
        }
        dwords_[index] |= value;
        ++counters_.programmed;
        busy_left_ = busy_polls_;
        return;
    }
    if (offset >= kLock && offset < kLock + 4 * kLockGroups) {
        if (!ready) {
            ++counters_.refused;
            return;
        }
        // With bit 0 clear the lock stays as it was, yet the write still counts as programmed and
        // starts a busy cycle.
        if (value & 1u)
            locks_[(offset - kLock) / 4] = true;
        ++counters_.programmed;
        busy_left_ = busy_polls_;
    }
}

} // namespace sim
