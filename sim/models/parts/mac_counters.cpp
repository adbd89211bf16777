/*
 * Keeps the statistics in the register file itself, so the model adds to the same numbers software
 * reads. Construction indexes the map twice: by statistic for counting, and by high-half offset
 * for clearing. The frame paths call the two count functions, which go through add. A read of a
 * high half reaches after_read through the block's hook and zeroes the low half.
 */
#include "mac_counters.h"

#include "models/wire/frame.h"

namespace sim {

MacCounters::MacCounters(ModelRegisterFile& registers, std::span<const MacStatRegister> map)
    : map_(map), regs_(registers) {
    // The index holds pointers into the caller's map, so that array must outlive this object. A
    // high offset of 0 marks a 32-bit counter.
    for (const MacStatRegister& row : map_) {
        by_stat_[static_cast<uint8_t>(row.stat)] = &row;
        if (row.high != 0)
            low_of_high_[row.high] = row.low;
    }
}

uint64_t MacCounters::value(MacStat stat) const {
    const auto found = by_stat_.find(static_cast<uint8_t>(stat));
    if (found == by_stat_.end())
        return 0;
    const MacStatRegister& row = *found->second;
    uint64_t v = regs_.get(row.low);
    if (row.high != 0)
        v |= static_cast<uint64_t>(regs_.get(row.high)) << 32;
    return v;
}

void MacCounters::add(MacStat stat, uint64_t amount) {
    // A statistic the map does not list is ignored, so the count functions can add to all of
    // theirs whatever the family keeps.
    const auto found = by_stat_.find(static_cast<uint8_t>(stat));
    if (found == by_stat_.end() || amount == 0)
        return;
    const MacStatRegister& row = *found->second;
    // The pair is summed as one 64-bit number so that a carry reaches the high half: low
    // 0xFFFFFFFF plus 1 leaves low 0 and high 1.
    if (row.high != 0) {
        const uint64_t sum = value(stat) + amount;
        regs_.set(row.low, static_cast<uint32_t>(sum));
        regs_.set(row.high, static_cast<uint32_t>(sum >> 32));
        return;
    }
    const uint64_t sum = regs_.get(row.low) + amount;
    regs_.set(row.low, sum > 0xFFFFFFFFu ? 0xFFFFFFFFu : static_cast<uint32_t>(sum));
}

namespace {

MacStat size_class(size_t length, MacStat base) {
    // Relies on the size classes following one another in MacStat: 300 bytes gives step 3, which
    // turns Received64 into Received511. Reordering those enumerators breaks the sum.
    const unsigned step = length <= 64     ? 0
                          : length <= 127  ? 1
                          : length <= 255  ? 2
                          : length <= 511  ? 3
                          : length <= 1023 ? 4
                                           : 5;
    return static_cast<MacStat>(static_cast<unsigned>(base) + step);
}

} // namespace

void MacCounters::count_transmitted(std::span<const uint8_t> frame) {
    add(MacStat::TotalTransmitted);
    add(MacStat::GoodTransmitted);
    add(MacStat::GoodOctetsTransmitted, frame.size());
    add(MacStat::TotalOctetsTransmitted, frame.size());
    // The last size class has no upper bound of its own, so this test keeps longer frames out of
    // it.
    if (frame.size() <= 1522)
        add(size_class(frame.size(), MacStat::Transmitted64));
    // Broadcast is tested first because its address also has Ethernet's group bit set.
    if (frame::is_broadcast(frame))
        add(MacStat::BroadcastTransmitted);
    else if (frame::is_multicast(frame))
        add(MacStat::MulticastTransmitted);
}

void MacCounters::count_received(std::span<const uint8_t> frame) {
    add(MacStat::TotalReceived);
    add(MacStat::GoodReceived);
    add(MacStat::GoodOctetsReceived, frame.size());
    add(MacStat::TotalOctetsReceived, frame.size());
    if (frame.size() <= 1522)
        add(size_class(frame.size(), MacStat::Received64));
    if (frame::is_broadcast(frame))
        add(MacStat::BroadcastReceived);
    else if (frame::is_multicast(frame))
        add(MacStat::MulticastReceived);
}

void MacCounters::after_read(uint32_t offset) {
    const auto found = low_of_high_.find(offset);
    if (found != low_of_high_.end())
        regs_.set(found->second, 0);
}

void MacCounters::clear() {
    for (const MacStatRegister& row : map_) {
        regs_.set(row.low, 0);
        if (row.high != 0)
            regs_.set(row.high, 0);
    }
}

MacCounterBlock::MacCounterBlock(ModelRegisterFile& registers, std::span<const MacStatRegister> map)
    : counters_(registers, map) {
    for (const MacStatRegister& row : map)
        if (row.high != 0)
            rows_.push_back({.name = "counter high half",
                             .offset = row.high,
                             .access = Access::ReadWrite,
                             .bits = 0,
                             .on_read = read_hook<&MacCounterBlock::read_high>()});
}

uint32_t MacCounterBlock::read_high(uint32_t offset, uint32_t value) {
    // The index is keyed by register file offsets, so the block's base is added to the row's
    // offset.
    counters_.after_read(base() + offset);
    return value;
}

} // namespace sim
