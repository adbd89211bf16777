// The NVM side of the older gigabit boards beside the NVM control block:
// the on-board NVM flash's shadow and its commit into the serial flash, and
// the firmware stand-in of the size-word unlock.
#include <climits>

#include "client_board.h"

namespace sim {

// The commit bit reads set while a commit into the flash runs.
uint32_t ClientGigabitBoard::NvmFlash::eecd_value(uint32_t value) {
    value &= ~kEecdCommit;
    if (board_.commit_busy_left_ > 0) {
        value |= kEecdCommit;
        if (!board_.faults_.commit_never_ends)
            --board_.commit_busy_left_;
    }
    return value;
}

// ---- the on-board NVM flash -----------------------------------------------------------------------------

void ClientGigabitBoard::NvmFlash::load_shadow_from_flash() {
    if (!board_.serial_flash_)
        return;
    const std::vector<uint8_t>& bytes = board_.serial_flash_->bytes();
    for (size_t i = 0; i < board_.shadow_.size() && 2 * i + 1 < bytes.size(); ++i)
        board_.shadow_[i] = static_cast<uint16_t>(bytes[2 * i] | bytes[2 * i + 1] << 8);
}

void ClientGigabitBoard::NvmFlash::start_commit() {
    ++board_.counters_.commits;
    commit_to_flash();
    board_.commit_busy_left_ = board_.faults_.commit_never_ends ? UINT_MAX : board_.config_.commit_busy_polls;
}

// The words go into the flash as the hardware does it: the NVM area erased
// sector by sector with FLOP's sector-erase opcode (an opcode the chip does
// not know erases nothing), then programmed page by page.
void ClientGigabitBoard::NvmFlash::commit_to_flash() {
    if (!board_.serial_flash_)
        return;
    const uint32_t flop = board_.regs_.get(kFlop);
    const auto opcode = static_cast<uint8_t>(flop >> 8);
    const uint32_t sector = (flop & 0x10000u) ? 4096u : 256u;
    auto address = [](uint8_t op, uint32_t at) {
        return std::vector<uint8_t>{op, static_cast<uint8_t>(at >> 16), static_cast<uint8_t>(at >> 8),
                                    static_cast<uint8_t>(at)};
    };
    for (uint32_t at = 0; at < kFlashNvmArea; at += sector) {
        board_.flash_lines_.flash_command({0x06});
        board_.flash_lines_.flash_command(address(opcode, at));
    }
    for (uint32_t page = 0; page < 2 * kFlashNvmWords; page += 256) {
        std::vector<uint8_t> program = address(0x02, page);
        for (uint32_t i = 0; i < 256; ++i) {
            const uint16_t word = board_.shadow_[(page + i) / 2];
            program.push_back(static_cast<uint8_t>(((page + i) & 1u) ? word >> 8 : word));
        }
        board_.flash_lines_.flash_command({0x06});
        board_.flash_lines_.flash_command(program);
    }
}

// ---- host interface: firmware reset and the size-word unlock --------------------------------------------------

// HICR writes that are no command for the management firmware (the host
// interface block runs those).
void ClientGigabitBoard::NvmFlash::write_hicr(uint32_t value) {
    if (value == kHicrResetEnable) {
        board_.reset_enable_seen_ = true;
        return;
    }
    if (value == kHicrReset && board_.reset_enable_seen_) {
        board_.reset_enable_seen_ = false;
        ++board_.counters_.firmware_resets;
        return;
    }
    if (value != kHicrUnlock)
        return;
    std::vector<uint16_t>& words = board_.nvm();
    // The firmware runs the patch that word 0xF8 points at: it takes the new
    // size word from word 0x3F.
    if ((board_.regs_.get(kSwsm) & kSwsmUnlock) == 0 || words.size() <= 0xF8 || words[0xF8] != 0x200)
        return;
    ++board_.counters_.unlocks;
    board_.regs_.set(kFwsm, board_.regs_.get(kFwsm) | kFwsmUnlockBusy);
    words[0x12] = words[0x3F];
    board_.unlock_busy_left_ = board_.faults_.unlock_stays_busy ? UINT_MAX : board_.config_.unlock_busy_polls;
}

uint32_t ClientGigabitBoard::NvmFlash::fwsm_poll(uint32_t value) {
    ++board_.fwsm_polls_;
    if (board_.unlock_busy_left_ == 0)
        return value;
    if (!board_.faults_.unlock_stays_busy && --board_.unlock_busy_left_ == 0)
        board_.regs_.set(kFwsm, board_.regs_.get(kFwsm) & ~kFwsmUnlockBusy);
    return value | kFwsmUnlockBusy;
}

} // namespace sim
