// The 10-gigabit physical function's side of its virtual functions: the
// window onto each VF's configuration image (the VF's command register
// lives there), which software reaches through the physical function's
// registers.
#include "tengig_board.h"

namespace sim {

uint32_t TengigBoard::vf_config_dword(unsigned vf, uint32_t byte_offset) const {
    if (vf >= kVfs || byte_offset > 252)
        return 0;
    const auto& image = vf_config_[vf];
    const uint32_t at = byte_offset & ~3u;
    return static_cast<uint32_t>(image[at]) | static_cast<uint32_t>(image[at + 1]) << 8 |
           static_cast<uint32_t>(image[at + 2]) << 16 | static_cast<uint32_t>(image[at + 3]) << 24;
}

bool TengigBoard::sriov_read(uint32_t offset, uint32_t& value) {
    if (offset != kVfConfigData)
        return false;
    const uint32_t select = regs_.get(kVfConfigSelect);
    value = vf_config_dword((select >> 16) & 0x3Fu, select & 0xFCu);
    return true;
}

bool TengigBoard::sriov_write(uint32_t offset, uint32_t value) {
    if (offset != kVfConfigData)
        return false;
    const uint32_t select = regs_.get(kVfConfigSelect);
    const unsigned vf = (select >> 16) & 0x3Fu;
    const uint32_t at = select & 0xFCu;
    for (uint32_t b = 0; b < 4; ++b)
        vf_config_[vf][at + b] = static_cast<uint8_t>(value >> (8 * b));
    return true;
}

} // namespace sim
