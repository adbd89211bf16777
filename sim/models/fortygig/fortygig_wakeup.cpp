/*
 * Decides whether a received frame wakes the port and records it in the status register. The
 * receive path hands over each frame; the enabled filters in the control register are then tested,
 * and a match sets both status bits and counts the frame.
 */
#include "fortygig_wakeup.h"

#include <algorithm>

#include "fortygig_board.h"

namespace sim {

// clang-format off
const RegisterSpec FortygigWakeupBlock::kRows[] = {
    {.name = "PFPM_WUC", .offset = kControl, .access = Access::ReadWrite},
    {.name = "PFPM_WUS", .offset = kStatus, .access = Access::WriteOneToClear},
};
// clang-format on

std::span<const RegisterSpec> FortygigWakeupBlock::rows() const { return kRows; }

bool FortygigWakeupBlock::magic(std::span<const uint8_t> frame) const {
    const std::array<uint8_t, 6>& mac = board_.firmware().mac();
    constexpr size_t kLength = 6 + 16 * 6;
    // The pattern is 102 bytes long, so a 102-byte frame is tried at offset 0 alone and a shorter
    // one never enters the loop.
    for (size_t at = 0; at + kLength <= frame.size(); ++at) {
        // A longer run of 0xFF still matches: the copies fail at its first byte and a later offset
        // fits.
        if (!std::all_of(frame.begin() + at, frame.begin() + at + 6, [](uint8_t b) { return b == 0xFF; }))
            continue;
        bool copies = true;
        for (size_t k = 0; copies && k < 16; ++k)
            copies = std::equal(mac.begin(), mac.end(), frame.begin() + at + 6 + 6 * k);
        if (copies)
            return true;
    }
    return false;
}

void FortygigWakeupBlock::frame_received(std::span<const uint8_t> frame) {
    const uint32_t control = get(kControl);
    if ((control & (kMagicFilter | kGroupFilters)) == 0 || frame.size() < 14)
        return;
    const bool group = (frame[0] & 1u) != 0; // multicast, broadcast among them
    if (((control & kGroupFilters) != 0 && group) || ((control & kMagicFilter) != 0 && magic(frame))) {
        set(kStatus, get(kStatus) | kMatched | kSignalled);
        ++wake_frames_;
    }
}

} // namespace sim
