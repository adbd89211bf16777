// The 10-gigabit board's time sync: the system-time block (time, increment
// every 16 ns from the first look, the one-shot adjustment on TIMADJH up to
// the third generation and on TIMADJL alone on the fourth, the stamps)
// mounted at the second generation's offsets; here, which frames ask for a
// stamp.
//
// A received frame is stamped when its Ethertype is the PTP one and an
// enabled Ethertype filter names it; the stamp carries the sequence id of
// the PTP message (bytes 30-31, most significant first).
#include "tengig_board.h"
#include "tengig_data_path.h"

namespace sim {

namespace {

constexpr uint16_t kPtpEthertype = 0x88F7;

} // namespace

bool TengigDataPath::stamp_received_frame(const std::vector<uint8_t>& frame) {
    if (frame.size() < 14)
        return false;
    const uint16_t ethertype = static_cast<uint16_t>(frame[12] << 8 | frame[13]);
    bool matched = false;
    for (uint32_t f = 0; f < 8 && !matched; ++f) {
        const uint32_t filter = board_.regs_.get(TengigBoard::kEtqf + 4 * f);
        matched = (filter & 0x80000000u) != 0 && (filter & 0xFFFF) == ethertype;
    }
    if (!matched || ethertype != kPtpEthertype)
        return false;
    uint16_t sequence = 0;
    if (frame.size() >= 14 + 32)
        sequence = static_cast<uint16_t>(frame[14 + 30] << 8 | frame[14 + 31]);
    return board_.time_.latch_receive(sequence);
}

bool TengigDataPath::stamp_transmitted_frame() { return board_.time_.latch_transmit(); }

} // namespace sim
