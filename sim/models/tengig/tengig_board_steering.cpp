// Where the 10-gigabit board puts a received frame: an enabled Ethertype
// filter (ETQF bit 31, Ethertype in bits 0-15) whose queue select is on
// (ETQS bit 31) names the queue in bits 16-22; otherwise, with receive-side
// scaling on (MRQC bit 0), an IPv4 frame is hashed over the key registers
// (the source and destination addresses, and the ports of TCP) and the
// redirection entry the hash's low seven bits name gives the queue (its
// low four bits). The hash and its type go into the advanced write-back.
#include "tengig_board.h"

namespace sim {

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
    const uint32_t entry = result.hash & 0x7F;
    const uint32_t reg = entry / 4;
    const uint32_t table = reg < 32 ? kReta + 4 * reg : kEreta + 4 * reg;
    result.queue = (regs_.get(table) >> (8 * (entry % 4))) & 0xF;
    return result;
}

} // namespace sim
