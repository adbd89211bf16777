/*
 * Builds a table of register rows from the board's layout and options, then answers register
 * traffic through the read and write hooks named in those rows. A read hook can change what
 * software sees without changing the stored word. A write hook counts the event and, when a fault
 * asks for it, puts the refused bit back. Fault switches and counters belong to the caller and are
 * reached through pointers, so both must outlive the block, and a fault changed during a run acts
 * on the next access.
 */
#include "semaphore_block.h"

namespace sim {

SemaphoreBlock::SemaphoreBlock(const Layout& layout, const Options& options, Faults& faults, Counters& counters)
    : layout_(layout), options_(options), faults_(&faults), counters_(&counters) {
    // A register whose offset is kNone gets no rows, and so no hooks; the same test guards the two
    // registers below.
    if (layout.swsm != kNone) {
        rows_.push_back({.name = "SWSM",
                         .offset = layout.swsm,
                         .access = Access::ReadOnly,
                         .on_read = read_hook<&SemaphoreBlock::read_swsm>(),
                         .on_write = write_hook<&SemaphoreBlock::write_swsm>()});
        // NeverHeld needs two rows because its bits differ in access: SWESMBI is writable while
        // SMBI is read-only. The other two modes let software write both bits, so one row with
        // mask 0x3 covers them.
        switch (options.smbi) {
        case Smbi::NeverHeld:
            rows_.push_back(
                {.name = "SWSM.SWESMBI", .offset = layout.swsm, .access = Access::ReadWrite, .bits = kSwesmbi});
            rows_.push_back({.name = "SWSM.SMBI",
                             .offset = layout.swsm,
                             .access = Access::ReadOnly,
                             .bits = kSmbi,
                             .driven = true});
            break;
        case Smbi::Stored:
            rows_.push_back({.name = "SWSM.SMBI.SWESMBI",
                             .offset = layout.swsm,
                             .access = Access::ReadWrite,
                             .bits = kSmbi | kSwesmbi,
                             .driven = true});
            break;
        case Smbi::TakenByRead:
            rows_.push_back({.name = "SWSM.SMBI.SWESMBI",
                             .offset = layout.swsm,
                             .access = Access::ReadWrite,
                             .bits = kSmbi | kSwesmbi});
            break;
        }
    }
    if (layout.sync != kNone) {
        // With a firmware half the full-width row is read-only and a second row opens just bits
        // 15:0; without one, all 32 bits are writable here.
        rows_.push_back({.name = "SW_FW_SYNC",
                         .offset = layout.sync,
                         .access = options.firmware_half ? Access::ReadOnly : Access::ReadWrite,
                         .on_read = read_hook<&SemaphoreBlock::read_sync>(),
                         .on_write = write_hook<&SemaphoreBlock::write_sync>()});
        if (options.firmware_half)
            rows_.push_back(
                {.name = "SW_FW_SYNC.SW", .offset = layout.sync, .access = Access::ReadWrite, .bits = 0xFFFFu});
    }
    if (layout.flag != kNone)
        rows_.push_back({.name = "SWFLAG",
                         .offset = layout.flag,
                         .access = Access::ReadWrite,
                         .bits = layout.flag_bit,
                         .driven = true,
                         .on_read = read_hook<&SemaphoreBlock::read_flag>(),
                         .on_write = write_hook<&SemaphoreBlock::write_flag>()});
}

void SemaphoreBlock::set_firmware_sync(uint16_t mask) {
    set(layout_.sync, (get(layout_.sync) & 0xFFFFu) | static_cast<uint32_t>(mask) << 16);
}

uint32_t SemaphoreBlock::read_swsm(uint32_t offset, uint32_t value) {
    // Returns before the take below, so a stuck bit is only shown and never stored; clearing the
    // fault reveals the real state again.
    if (faults_->smbi_stuck)
        return value | kSmbi;
    // The read that finds the semaphore clear takes it, and answers it clear.
    if (options_.smbi == Smbi::TakenByRead && (value & kSmbi) == 0)
        set(offset, value | kSmbi);
    return value;
}

void SemaphoreBlock::write_swsm(uint32_t offset, uint32_t before, uint32_t value) {
    // Only SWESMBI returns to its earlier state; an SMBI change in the same write stays. The early
    // return keeps a refused attempt out of the acquisition count.
    if (faults_->swesmbi_blocked || (swesmbi_blocked_too_ != nullptr && *swesmbi_blocked_too_)) {
        set(offset, (get(offset) & ~kSwesmbi) | (before & kSwesmbi));
        return;
    }
    // Counts the change from clear to set, so writing 1 again while holding the semaphore adds
    // nothing.
    if ((value & kSwesmbi) && (before & kSwesmbi) == 0)
        ++counters_->semaphore_acquisitions;
}

uint32_t SemaphoreBlock::read_sync(uint32_t, uint32_t value) { return sync_view_ ? sync_view_(value) : value; }

void SemaphoreBlock::write_sync(uint32_t, uint32_t, uint32_t) {
    // The layout test comes first because swesmbi_held() would otherwise read at offset kNone. The
    // write itself is not undone, just counted.
    if (layout_.swsm != kNone && !swesmbi_held())
        ++counters_->unguarded_sync_writes;
}

uint32_t SemaphoreBlock::read_flag(uint32_t, uint32_t value) {
    // Each read uses up one held answer: with a count of 2, two reads show the flag set and the
    // third shows the stored bit.
    if (faults_->swflag_held_reads > 0) {
        --faults_->swflag_held_reads;
        value |= layout_.flag_bit;
    }
    return value;
}

void SemaphoreBlock::write_flag(uint32_t offset, uint32_t before, uint32_t value) {
    // Counted before the refusal below, so a refused attempt to change the flag still counts,
    // while rewriting the same level does not.
    if ((value ^ before) & layout_.flag_bit)
        ++counters_->swflag_writes;
    if (faults_->swflag_refused || (flag_refused_too_ != nullptr && *flag_refused_too_))
        set(offset, (get(offset) & ~layout_.flag_bit) | (before & layout_.flag_bit));
}

} // namespace sim
