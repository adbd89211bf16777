// Where the 10-gigabit board puts a received frame: an enabled Ethertype
// filter (ETQF bit 31, Ethertype in bits 0-15) whose queue select is on
// (ETQS bit 31) names the queue in bits 16-22; otherwise, with receive-side
// scaling on (MRQC bit 0), an IPv4 frame is hashed over the key registers
// (the source and destination addresses, and the ports of TCP) and the
// redirection entry the hash's low seven bits name gives the queue (its
// low four bits). The hash and its type go into the advanced write-back.
#include <array>

#include "models/parts/toeplitz.h"
#include "tengig_board.h"

namespace sim {

namespace {

constexpr uint16_t kIpv4 = 0x0800;
constexpr uint8_t kTcp = 6;
constexpr uint32_t kRssTypeTcpIpv4 = 1, kRssTypeIpv4 = 2;

} // namespace

TengigBoard::Steering TengigBoard::steer(const std::vector<uint8_t>& frame) {
    Steering result;
    if (frame.size() < 14)
        return result;
    const uint16_t ethertype = static_cast<uint16_t>(frame[12] << 8 | frame[13]);
    for (uint32_t f = 0; f < 8; ++f) {
        const uint32_t filter = regs_.get(kEtqf + 4 * f);
        if ((filter & 0x80000000u) == 0 || (filter & 0xFFFF) != ethertype)
            continue;
        result.ethertype_match = true;
        result.ethertype_filter = static_cast<int>(f);
        const uint32_t select = regs_.get(kEtqs + 4 * f);
        if (select & 0x80000000u) {
            result.queue = (select >> 16) & 0x7F;
            return result;
        }
        break;
    }

    if ((regs_.get(kMrqc) & 0x1) == 0)
        return result;
    rss_hash(frame, result);
    if (!result.hashed)
        return result;
    result.queue = redirection_entry(result.hash) & 0xF;
    return result;
}

void TengigBoard::rss_hash(const std::vector<uint8_t>& frame, Steering& result) {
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
        const uint32_t word = regs_.get(kRssKey + 4 * r);
        for (uint32_t b = 0; b < 4; ++b)
            key[4 * r + b] = static_cast<uint8_t>(word >> (8 * b));
    }
    result.hashed = true;
    result.hash = ToeplitzHash(key, input);
}

uint8_t TengigBoard::redirection_entry(uint32_t hash) const {
    const uint32_t entry = hash & 0x7F;
    const uint32_t reg = entry / 4;
    const uint32_t table = reg < 32 ? kReta + 4 * reg : kEreta + 4 * reg;
    return static_cast<uint8_t>(regs_.get(table) >> (8 * (entry % 4)));
}

} // namespace sim
