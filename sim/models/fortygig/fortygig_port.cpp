/*
 * Answers the port registers of a board that uses a single port, working out the MAC status and
 * the maximum frame size from the firmware's link at each read. Registers of the other ports read
 * 0 there, and the remaining rows are plain storage, from which mac_loopback takes its bits.
 */
#include "fortygig_port.h"

#include "fortygig_board.h"

namespace sim {

// clang-format off
const RegisterSpec FortygigPortBlock::kRows[] = {
    {.name = "PRTMAC_HSEC_CTL", .offset = kMacControl, .access = Access::ReadWrite, .count = 4},
    {.name = "PRTMAC_40G_CTL", .offset = kMacControl40, .access = Access::ReadWrite, .count = 4},
    {.name = "PRTMAC_LINKSTA", .offset = kMacStatus, .access = Access::ReadOnly, .driven = true, .count = 4,
     .on_read = read_hook<&FortygigPortBlock::read_status>()},
    {.name = "PRTGL_SAH", .offset = kMaxFrame, .access = Access::ReadOnly, .driven = true, .count = 4,
     .on_read = read_hook<&FortygigPortBlock::read_max_frame>()},
    {.name = "PRTMAC_LINK_CTL", .offset = kLinkControl, .access = Access::ReadWrite, .count = 4},
    {.name = "PRTMAC_LINE_LB", .offset = kLineControl, .access = Access::ReadWrite, .count = 4},
    {.name = "PRTMAC_40G_LINE_LB", .offset = kLineControl40, .access = Access::ReadWrite, .count = 4},
};
// clang-format on

std::span<const RegisterSpec> FortygigPortBlock::rows() const { return kRows; }

// The two controls use different bits, and either one is enough. Ports lie 4 bytes apart.
bool FortygigPortBlock::mac_loopback() const {
    const uint32_t p = 4u * board_.config().port;
    return (get(kMacControl + p) & kMacLoopback) != 0 || (get(kMacControl40 + p) & kMacLoopback40) != 0;
}

uint32_t FortygigPortBlock::mac_status() const {
    // A forced status replaces the whole word, link bit included, and the firmware is not asked.
    if (forced_status_)
        return *forced_status_;
    const FortygigLink link = board_.firmware().reported_link();
    const bool chipset = board_.chipset_mac();
    uint32_t code = 7;
    switch (link.link_speed) {
    case 0x02:
        code = 0;
        break;
    case 0x04:
        code = 1;
        break;
    case 0x08:
        // The same speed has another code on the chipset MAC, so a reader must know the MAC type
        // before decoding.
        code = chipset ? 4 : 2;
        break;
    case 0x10:
        code = chipset ? 7 : 3;
        break;
    case 0x20:
        code = chipset ? 7 : 4;
        break;
    default:
        break;
    }
    // Speed 0x10 with the link up gives 0x40000000 | 3 << 27 = 0x58000000. The speed code is
    // reported even while the link is down.
    return ((link.link_info & 0x01) != 0 ? kLinkUp : 0u) | code << 27;
}

uint32_t FortygigPortBlock::read_status(uint32_t offset, uint32_t) {
    return offset == kMacStatus + 4u * board_.config().port ? mac_status() : 0u;
}

uint32_t FortygigPortBlock::read_max_frame(uint32_t offset, uint32_t) {
    if (offset != kMaxFrame + 4u * board_.config().port)
        return 0;
    // The size belongs in the upper half: 1518 (0x5EE) reads as 0x05EE0000.
    return static_cast<uint32_t>(board_.firmware().link().max_frame_size) << 16;
}

} // namespace sim
