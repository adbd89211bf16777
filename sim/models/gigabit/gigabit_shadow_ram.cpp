// The on-die-NVM controller's shadow-RAM status register 0x12010 as its
// commit test reads it: bit 6 a flash is detected, bit 22 a commit of the
// shadow RAM into the flash is running, bit 25 the flash sector (bank) the
// controller loads from. A read advances a running commit as an EECD read
// does.
#include "gigabit_board.h"
#include "gigabit_ondie.h"

namespace sim {

namespace {

constexpr uint32_t kFlashDetected = 1u << 6;
constexpr uint32_t kCommitRunning = 1u << 22;
constexpr uint32_t kActiveSector = 1u << 25;

} // namespace

uint32_t GigabitBoard::OnDie::read_shadow_control(uint32_t, uint32_t) {
    const uint32_t eecd = board_.ondie_.nvm()->eecd_bits(board_.regs_.get(kEecd));
    uint32_t value = 0;
    if (eecd & OnDieNvm::kEecdFlash)
        value |= kFlashDetected;
    if ((eecd & OnDieNvm::kEecdUpdateDone) == 0)
        value |= kCommitRunning;
    if (eecd & OnDieNvm::kEecdBank1)
        value |= kActiveSector;
    return value;
}

} // namespace sim
