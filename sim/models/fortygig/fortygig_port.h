// The 40-gigabit board's port registers, a block mounted at 0 (offsets are
// the registers' own): per port p (4p apart) the MAC control 0x1E2000 (bit
// 15 MAC loopback), the 40-gigabit MAC control 0x1E3050 (bit 0 MAC
// loopback), the MAC status 0x1E2420 (bit 30 link up, bits 27-29 the
// speed code, from the firmware's link for the board's port, 0 for the
// others), the link control 0x8C260 and the line-loopback controls
// 0x1E24E0 and 0x1E3550 (plain storage).
//
// Speed codes: 100 Mb/s 0, 1 Gb/s 1, 10 Gb/s 2, 40 Gb/s 3, 20 Gb/s 4; on
// the chipset-integrated MAC 2.5 Gb/s 2, 5 Gb/s 3, 10 Gb/s 4 (its 1 Gb/s
// and 100 Mb/s as the others'); a speed without a code reads 7.
#pragma once

#include <cstdint>
#include <optional>
#include <span>

#include "models/parts/register_block.h"

namespace sim {

class FortygigBoard;

class FortygigPortBlock : public RegisterBlock {
  public:
    static constexpr uint32_t kMacControl = 0x1E2000, kMacControl40 = 0x1E3050, kMacStatus = 0x1E2420;
    static constexpr uint32_t kLinkControl = 0x8C260, kLineControl = 0x1E24E0, kLineControl40 = 0x1E3550;
    static constexpr uint32_t kMacLoopback = 0x8000u, kMacLoopback40 = 0x1u;
    static constexpr uint32_t kLinkUp = 0x40000000u;

    explicit FortygigPortBlock(FortygigBoard& board) : board_(board) {}
    std::span<const RegisterSpec> rows() const override;

    // MAC loopback on the board's port (either MAC control's bit).
    bool mac_loopback() const;
    // The MAC status the board's port reads; a test may fix it (a code the
    // firmware's link speeds do not give).
    uint32_t mac_status() const;
    void force_status(std::optional<uint32_t> status) { forced_status_ = status; }

  private:
    uint32_t read_status(uint32_t offset, uint32_t value);
    static const RegisterSpec kRows[];

    FortygigBoard& board_;
    std::optional<uint32_t> forced_status_;
};

} // namespace sim
