// Receive classification by traffic class (DCB) and RSS within pools on
// the 10-gigabit board; the rules are in tengig_board_dcb.h.
#include <array>

#include "models/parts/toeplitz.h"
#include "models/wire/frame.h"
#include "tengig_board.h"

namespace sim {

namespace {

constexpr uint16_t kIpv4 = 0x0800;
constexpr uint8_t kTcp = 6;
constexpr uint32_t kRssTypeTcpIpv4 = 1, kRssTypeIpv4 = 2;
constexpr uint32_t kPacketBufferSizeField = 0xFFC00;
constexpr unsigned kClasses = 8;

} // namespace

void TengigBoard::rss_hash(const std::vector<uint8_t>& frame, Steering& result) {
    // Needs a 14-byte Ethernet header and a minimal 20-byte IPv4 header. A frame whose type field
    // holds a VLAN tag also returns here, leaving result untouched.
    if (frame.size() < 14 + 20 || static_cast<uint16_t>(frame[12] << 8 | frame[13]) != kIpv4)
        return;
    const uint8_t* ip = frame.data() + 14;
    // The low nibble counts 32-bit words, so 5 gives 20 bytes; options move the ports further in.
    const size_t header = static_cast<size_t>(ip[0] & 0xF) * 4;
    std::vector<uint8_t> input(ip + 12, ip + 20); // source, then destination address
    result.rss_type = kRssTypeIpv4;
    // TCP frames too short to hold both ports keep the address-only hash and type.
    if (ip[9] == kTcp && frame.size() >= 14 + header + 4) {
        const uint8_t* tcp = ip + header;
        input.insert(input.end(), tcp, tcp + 4); // source, then destination port
        result.rss_type = kRssTypeTcpIpv4;
    }
    std::array<uint8_t, 40> key{};
    for (uint32_t r = 0; r < 10; ++r) {
        const uint32_t word = regs_.get(kRssKey + 4 * r);
        // Each register holds four key bytes, lowest first: 0x44332211 yields 0x11, 0x22, 0x33,
        // 0x44.
        for (uint32_t b = 0; b < 4; ++b)
            key[4 * r + b] = static_cast<uint8_t>(word >> (8 * b));
    }
    result.hashed = true;
    result.hash = ToeplitzHash(key, input);
}

unsigned TengigBoard::dcb_queue(const std::vector<uint8_t>& frame, unsigned pool, unsigned queue) const {
    const bool eight_buffers = (regs_.get(kTengigRxPacketBufferSize + 4 * 7) & kPacketBufferSizeField) != 0;
    if (!eight_buffers)
        return queue;
    const bool first = generation_ == TengigGeneration::First;
    const uint32_t mrqc = regs_.get(kMrqc);
    // Later generations need bit 1 set and bit 3 clear, so the pool RSS modes 0xA and 0xB never
    // select a class queue here.
    const bool on = first ? (regs_.get(kTengigFirstGenerationArbiter) & 0x80000000u) != 0
                          : (mrqc & 0x2u) != 0 && (mrqc & 0x8u) == 0;
    if (!on)
        return queue;
    const int tag = frame::vlan_tag(frame);
    // Priority is the tag's top three bits: 0xA005 gives 5. Untagged frames count as priority 0.
    const unsigned priority = tag >= 0 ? (static_cast<unsigned>(tag) >> 13) & 0x7u : 0u;
    // The map packs three bits per priority, so priority 5 reads bits 15 to 17.
    unsigned traffic_class = first ? priority : (regs_.get(kTengigRxUserPriorityMap) >> (3 * priority)) & 0x7u;
    // Fault: one priority's frames go to the next class's queue.
    if (faults_.queues.misrouted_priority == static_cast<int>(priority))
        traffic_class = (traffic_class + 1) % kClasses;
    // Class 2 with pool 3 gives 19 before the wrap on the first generation, and 32 on later ones,
    // where pool plays no part.
    return first ? (pool + 8 * traffic_class) % kQueues : 16 * traffic_class;
}

unsigned TengigBoard::pool_rss_queue(const std::vector<uint8_t>& frame, unsigned pool, unsigned per_pool,
                                     Steering& steering) {
    const unsigned base = per_pool * pool;
    const uint32_t mode = regs_.get(kMrqc) & 0xFu;
    if ((mode != 0xA && mode != 0xB) || faults_.queues.pool_rss_off)
        return base;
    rss_hash(frame, steering);
    if (!steering.hashed)
        return base;
    const uint32_t entry = steering.hash & 0x7F;
    const uint32_t reg = entry / 4;
    const uint32_t table = reg < 32 ? kReta + 4 * reg : kEreta + 4 * reg;
    // Table entries are one byte each: hash entry 70 is byte 2 of register 17. The mask keeps the
    // index inside the pool and relies on per_pool being a power of two.
    const unsigned index = (regs_.get(table) >> (8 * (entry % 4))) & (per_pool - 1);
    return base + index;
}

} // namespace sim
