// Where the 10-gigabit board puts a received frame (tengig_steering.h):
// the address and VLAN filters, a matched address's pool, then an enabled Ethertype
// filter (ETQF bit 31, Ethertype in bits 0-15) whose queue select is on
// (ETQS bit 31) names the queue in bits 16-22; otherwise, with receive-side
// scaling on (MRQC bit 0), an IPv4 frame is hashed over the key registers
// (the source and destination addresses, and the ports of TCP) and the
// redirection entry the hash's low seven bits name gives the queue (its
// low four bits). The hash and its type go into the advanced write-back.
#include "tengig_steering.h"

#include <array>

#include "models/parts/toeplitz.h"
#include "models/wire/frame.h"
#include "tengig_board.h"
#include "tengig_data_path.h"

namespace sim {

namespace {

constexpr uint16_t kIpv4 = 0x0800;
constexpr uint8_t kTcp = 6;
constexpr uint32_t kRssTypeTcpIpv4 = 1, kRssTypeIpv4 = 2;
constexpr uint32_t kMulticastPromiscuous = 1u << 8, kUnicastPromiscuous = 1u << 9;
constexpr uint32_t kBroadcastAccept = 1u << 10;
constexpr uint32_t kVlanFilter = 1u << 30;
constexpr uint32_t kMulticastFilter = 1u << 2;
constexpr uint32_t kAddressValid = 0x80000000;

using B = TengigBoard;

} // namespace

// The address filters, then the VLAN filter, then the queue: a matched
// address's pool (by the pool mode), else steering.
bool TengigSteering::classify(const std::vector<uint8_t>& frame, unsigned& queue, Result& steering) const {
    queue = 0;
    if (frame.size() < 14)
        return false;
    const uint32_t fctrl = regs_.get(B::kFctrl);
    int matched = -1;
    if (frame::is_broadcast(frame)) {
        if ((fctrl & kBroadcastAccept) == 0)
            return false;
    } else if (frame::is_multicast(frame)) {
        // The hash takes 12 bits of the address's last two bytes, from the
        // offset the filter type (bits 0-1) names.
        static constexpr unsigned kShifts[4] = {4, 3, 2, 0};
        const unsigned shift = kShifts[regs_.get(B::kMcstCtrl) & 0x3u];
        const uint32_t vector =
            ((static_cast<uint32_t>(frame[4]) >> shift) | static_cast<uint32_t>(frame[5]) << (8 - shift)) & 0xFFFu;
        const bool hit = (regs_.get(B::kMcstCtrl) & kMulticastFilter) != 0 &&
                         ((regs_.get(B::kMta + 4 * (vector >> 5)) >> (vector & 0x1F)) & 1u) != 0;
        if ((fctrl & kMulticastPromiscuous) == 0 && !hit)
            return false;
    } else {
        const uint32_t low = static_cast<uint32_t>(frame[0]) | static_cast<uint32_t>(frame[1]) << 8 |
                             static_cast<uint32_t>(frame[2]) << 16 | static_cast<uint32_t>(frame[3]) << 24;
        const uint32_t high = static_cast<uint32_t>(frame[4]) | static_cast<uint32_t>(frame[5]) << 8;
        const unsigned entries = generation_ == TengigGeneration::First ? 16u : 128u;
        for (unsigned entry = 0; entry < entries && matched < 0; ++entry) {
            const uint32_t rah = regs_.get(TengigDataPath::receive_address(entry) + 4);
            if ((rah & kAddressValid) && (rah & 0xFFFFu) == high &&
                regs_.get(TengigDataPath::receive_address(entry)) == low)
                matched = static_cast<int>(entry);
        }
        if (matched < 0 && (fctrl & kUnicastPromiscuous) == 0)
            return false;
    }
    if (regs_.get(B::kVlnCtrl) & kVlanFilter) {
        const int tag = frame::vlan_tag(frame);
        if (tag >= 0) {
            const uint32_t id = static_cast<uint32_t>(tag) & 0xFFFu;
            if (((regs_.get(B::kVfta + 4 * (id >> 5)) >> (id & 0x1F)) & 1u) == 0)
                return false;
        }
    }
    if (matched >= 0) {
        const unsigned entry = static_cast<unsigned>(matched);
        if (generation_ == TengigGeneration::First) {
            if (regs_.get(B::kVmdCtlGen1) & 0x1u) {
                queue = (regs_.get(TengigDataPath::receive_address(entry) + 4) >> 18) & 0xFu;
                // DCB: the pool's queue of the frame's traffic class.
                queue = dcb_queue(frame, queue, queue);
                return true;
            }
        } else {
            const uint32_t mode = regs_.get(B::kMrqc) & 0xFu;
            const unsigned per_pool = mode == 0xA ? 4u : (mode == 0x8 || mode == 0xB) ? 2u : 0u;
            if (per_pool != 0) {
                const uint64_t pools = regs_.get(B::kMpsar + 8 * entry) |
                                       static_cast<uint64_t>(regs_.get(B::kMpsar + 8 * entry + 4)) << 32;
                unsigned pool = 0;
                while (pool < 64 && ((pools >> pool) & 1u) == 0)
                    ++pool;
                queue = pool < 64 && per_pool * pool < kQueues ? pool_rss_queue(frame, pool, per_pool, steering) : 0u;
                return true;
            }
        }
    }
    steering = steer(frame);
    queue = steering.queue < kQueues ? steering.queue : 0u;
    // DCB: the traffic class's queue, unless an Ethertype filter matched.
    if (!steering.ethertype_match)
        queue = dcb_queue(frame, 0, queue);
    return true;
}

TengigSteering::Result TengigSteering::steer(const std::vector<uint8_t>& frame) const {
    Result result;
    if (frame.size() < 14)
        return result;
    const uint16_t ethertype = static_cast<uint16_t>(frame[12] << 8 | frame[13]);
    for (uint32_t f = 0; f < 8; ++f) {
        const uint32_t filter = regs_.get(B::kEtqf + 4 * f);
        if ((filter & 0x80000000u) == 0 || (filter & 0xFFFF) != ethertype)
            continue;
        result.ethertype_match = true;
        result.ethertype_filter = static_cast<int>(f);
        const uint32_t select = regs_.get(B::kEtqs + 4 * f);
        if (select & 0x80000000u) {
            result.queue = (select >> 16) & 0x7F;
            return result;
        }
        break;
    }

    if ((regs_.get(B::kMrqc) & 0x1) == 0)
        return result;
    rss_hash(frame, result);
    if (!result.hashed)
        return result;
    result.queue = redirection_entry(result.hash) & 0xF;
    return result;
}

void TengigSteering::rss_hash(const std::vector<uint8_t>& frame, Result& result) const {
    if (frame.size() < 14 + 20 || static_cast<uint16_t>(frame[12] << 8 | frame[13]) != kIpv4)
        return;
    const uint8_t* ip = frame.data() + 14;
    const size_t header = static_cast<size_t>(ip[0] & 0xF) * 4;
    std::vector<uint8_t> input(ip + 12, ip + 20); // source, then destination address
    result.rss_type = kRssTypeIpv4;
    if (ip[9] == kTcp && frame.size() >= 14 + header + 4) {
        const uint8_t* tcp = ip + header;
        input.insert(input.end(), tcp, tcp + 4); // source, then destination port
        result.rss_type = kRssTypeTcpIpv4;
    }
    std::array<uint8_t, 40> key{};
    for (uint32_t r = 0; r < 10; ++r) {
        const uint32_t word = regs_.get(B::kRssKey + 4 * r);
        for (uint32_t b = 0; b < 4; ++b)
            key[4 * r + b] = static_cast<uint8_t>(word >> (8 * b));
    }
    result.hashed = true;
    result.hash = ToeplitzHash(key, input);
}

uint8_t TengigSteering::redirection_entry(uint32_t hash) const {
    const uint32_t entry = hash & 0x7F;
    const uint32_t reg = entry / 4;
    const uint32_t table = reg < 32 ? B::kReta + 4 * reg : B::kEreta + 4 * reg;
    return static_cast<uint8_t>(regs_.get(table) >> (8 * (entry % 4)));
}

} // namespace sim
