// Receive classification by traffic class (DCB) and RSS within pools on
// the 10-gigabit board; the rules are in tengig_board_dcb.h.
#include "models/wire/frame.h"
#include "tengig_board.h"
#include "tengig_steering.h"

namespace sim {

namespace {

constexpr uint32_t kPacketBufferSizeField = 0xFFC00;
constexpr unsigned kClasses = 8;

} // namespace

// The given queue comes back unchanged unless the last of the eight packet buffers has a size and
// the generation's own DCB switch is on.
unsigned TengigSteering::dcb_queue(const std::vector<uint8_t>& frame, unsigned pool, unsigned queue) const {
    const bool eight_buffers = (regs_.get(kTengigRxPacketBufferSize + 4 * 7) & kPacketBufferSizeField) != 0;
    if (!eight_buffers)
        return queue;
    // Past the first generation, MRQC bit 1 must be set and bit 3 clear, which excludes pool modes
    // 0x8, 0xA and 0xB.
    const bool first = generation_ == TengigGeneration::First;
    const uint32_t mrqc = regs_.get(TengigBoard::kMrqc);
    const bool on = first ? (regs_.get(kTengigFirstGenerationArbiter) & 0x80000000u) != 0
                          : (mrqc & 0x2u) != 0 && (mrqc & 0x8u) == 0;
    if (!on)
        return queue;
    const int tag = frame::vlan_tag(frame);
    // An untagged frame counts as priority 0.
    const unsigned priority = tag >= 0 ? (static_cast<unsigned>(tag) >> 13) & 0x7u : 0u;
    unsigned traffic_class = first ? priority : (regs_.get(kTengigRxUserPriorityMap) >> (3 * priority)) & 0x7u;
    // Fault: one priority's frames go to the next class's queue.
    if (faults_.misrouted_priority == static_cast<int>(priority))
        traffic_class = (traffic_class + 1) % kClasses;
    // First generation: pool 3 with class 2 gives queue 19. Later ones ignore the pool, so class 7
    // gives 112.
    return first ? (pool + 8 * traffic_class) % kQueues : 16 * traffic_class;
}

unsigned TengigSteering::pool_rss_queue(const std::vector<uint8_t>& frame, unsigned pool, unsigned per_pool,
                                        Result& steering) const {
    const unsigned base = per_pool * pool;
    const uint32_t mode = regs_.get(TengigBoard::kMrqc) & 0xFu;
    if ((mode != 0xA && mode != 0xB) || faults_.pool_rss_off)
        return base;
    rss_hash(frame, steering);
    if (!steering.hashed)
        return base;
    // The mask needs a power of two: pool 5 with 4 queues and entry 0x0E gives 20 + 2 = 22.
    return base + (redirection_entry(steering.hash) & (per_pool - 1));
}

} // namespace sim
