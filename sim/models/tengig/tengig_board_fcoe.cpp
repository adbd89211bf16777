// FCoE transmit CRC on the 10-gigabit board (see tengig_board_fcoe.h).
#include "tengig_board_fcoe.h"

#include <span>

#include "models/wire/frame.h"

namespace sim {

// Extends the frame in place by eight bytes: four of CRC, the end-of-frame byte and three zeros.
// Each false return comes before the first append, leaving the frame unchanged.
bool TengigAppendFcoeTrailer(const TengigFcoeFaults& faults, uint32_t context_d0, uint32_t context_d2,
                             std::vector<uint8_t>& frame) {
    if ((context_d2 & kTengigContextFcoe) == 0 || faults.crc_not_appended)
        return false;
    // A header length of 14 gives start 18.
    const size_t start = ((context_d0 >> 9) & 0x7Fu) + 4u;
    if (frame.size() < start)
        return false;
    // Computed before appending, so the trailer stays outside the CRC.
    const uint32_t crc = frame::crc32(std::span<const uint8_t>(frame).subspan(start));
    for (int i = 0; i < 4; ++i)
        frame.push_back(static_cast<uint8_t>(crc >> (8 * i)));
    frame.push_back(kTengigFcoeEndOfFrame);
    frame.insert(frame.end(), 3, 0);
    return true;
}

} // namespace sim
