// The 40-gigabit controller's NVM autoload: after a global reset it loads
// registers from the autoload module NVM word 59 points at, after a core
// reset from the one word 60 points at.
//
// A module at word S: word S holds its length L, entries follow while the
// position is below S + L. An entry's first two words (low first) give the
// type in bits 0-3 and the register in bits 4-31. Type 1 loads one
// register with the 32-bit value of the next two words (4 words). Type 2
// loads f / 32 registers, f its third word, from the two-word values that
// follow, the register advancing by {4, 32, 128, 0}[(f >> 3) & 3] bytes
// (3 + (f / 32) x 2 words). Types 3 and 4 are other engines' data, passed
// over by their lengths ({4, 32, 128, 0} indexed by bits 0-1 of their third
// word w, times w / 32, times 2 words, type 4 two words more per element,
// plus 3); any other type is 3 words. A walk that runs past the shadow RAM
// ends there.
#pragma once

#include <cstdint>
#include <vector>

namespace sim {

class FortygigBoard;

struct FortygigAutoload {
    static constexpr uint16_t kGlobalResetModule = 59, kCoreResetModule = 60;
    // One register the module loads.
    struct Load {
        uint32_t offset = 0;
        uint32_t value = 0;
    };
    // The registers the module at `pointer_word` names, in order.
    static std::vector<Load> Walk(const std::vector<uint16_t>& nvm, uint16_t pointer_word);
    // Loads them into the board's registers but for the last `left_unloaded`
    // (a fault: those keep what they held).
    static void Run(FortygigBoard& board, uint16_t pointer_word, unsigned left_unloaded);
};

} // namespace sim
