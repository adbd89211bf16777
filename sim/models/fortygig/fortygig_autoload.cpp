/*
 * Decodes a module of the NVM image into a list of register loads and applies that list to a
 * board. Walk touches no board, so the decoding can be used by itself; Run feeds it the board's
 * NVM words and drops loads outside the register space.
 */
#include "fortygig_autoload.h"

#include "fortygig_board.h"

namespace sim {

namespace fortygig_autoload {
namespace {

constexpr uint32_t kSkip[4] = {4, 32, 128, 0};

} // namespace
} // namespace fortygig_autoload

std::vector<FortygigAutoload::Load> FortygigAutoload::Walk(const std::vector<uint16_t>& nvm, uint16_t pointer_word) {
    std::vector<Load> loads;
    // Words past the image read 0xFFFF, so an entry cut off by the end still decodes within
    // bounds.
    auto word = [&](uint64_t at) -> uint32_t { return at < nvm.size() ? nvm[at] : 0xFFFFu; };
    auto dword = [&](uint64_t at) { return word(at) | word(at + 1) << 16; };
    if (pointer_word >= nvm.size())
        return loads;
    const uint64_t start = nvm[pointer_word];
    // The length counts its own word: length 5 at word 100 leaves words 101-104 for entries.
    const uint64_t end = start + word(start);
    uint64_t at = start + 1;
    while (at < end && at < nvm.size()) {
        const uint32_t a = dword(at);
        const uint32_t type = a & 0xFu, reg = a >> 4;
        const uint32_t f = word(at + 2);
        const uint32_t elements = f / 32;
        switch (type) {
        case 1:
            loads.push_back({reg, dword(at + 2)});
            at += 4;
            break;
        case 2:
            // For f = 0x48 there are 2 elements at skip index 1, so reg and reg + 32 load and the
            // entry takes 7 words.
            for (uint32_t i = 0; i < elements; ++i)
                loads.push_back({reg + i * fortygig_autoload::kSkip[(f >> 3) & 3], dword(at + 3 + 2 * i)});
            at += 3 + elements * 2;
            break;
        case 3:
            at += 3 + fortygig_autoload::kSkip[f & 3] * elements * 2;
            break;
        case 4:
            at += 3 + (fortygig_autoload::kSkip[f & 3] + 2) * elements * 2;
            break;
        default:
            at += 3;
            break;
        }
    }
    return loads;
}

void FortygigAutoload::Run(FortygigBoard& board, uint16_t pointer_word, unsigned left_unloaded) {
    const std::vector<Load> loads = Walk(board.nvm(), pointer_word);
    const size_t count = loads.size() > left_unloaded ? loads.size() - left_unloaded : 0;
    for (size_t i = 0; i < count; ++i)
        if (loads[i].offset < FortygigBoard::kRegisterBytes)
            board.set_reg(loads[i].offset, loads[i].value);
}

} // namespace sim
