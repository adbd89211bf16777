// The 40-gigabit port's wake-up logic, a block mounted at 0 (offsets are
// the registers' own): the control 0x6B400 (bit 1 the magic-frame filter,
// bit 3 the multicast and broadcast filters) and the status 0x6B600 (bit 1
// a frame matched one of those filters, bit 2 a wake-up was signalled;
// writing ones clears them).
//
// A magic frame carries six bytes 0xFF followed by sixteen copies of the
// port's address anywhere in it. Frames count as the port receives them
// (from the wire or in MAC loopback), before any VSI's filters.
#pragma once

#include <cstdint>
#include <span>

#include "models/parts/register_block.h"

namespace sim {

class FortygigBoard;

class FortygigWakeupBlock : public RegisterBlock {
  public:
    static constexpr uint32_t kControl = 0x6B400, kStatus = 0x6B600;
    static constexpr uint32_t kMagicFilter = 0x2, kGroupFilters = 0x8;
    static constexpr uint32_t kMatched = 0x2, kSignalled = 0x4;

    explicit FortygigWakeupBlock(FortygigBoard& board) : board_(board) {}
    std::span<const RegisterSpec> rows() const override;

    // The port received a frame (without its FCS).
    void frame_received(std::span<const uint8_t> frame);
    // Frames that set the status.
    uint64_t wake_frames() const { return wake_frames_; }

  private:
    bool magic(std::span<const uint8_t> frame) const;
    static const RegisterSpec kRows[];

    FortygigBoard& board_;
    uint64_t wake_frames_ = 0;
};

} // namespace sim
