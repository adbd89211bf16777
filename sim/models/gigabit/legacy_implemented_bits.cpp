// The widths of the older controllers' ring, flow-control, timer and
// inter-packet-gap registers: what a write keeps of its value. Ring bases
// are 16-byte aligned, lengths count 128-byte units (bits 19:7), heads,
// tails and timers are 16 bits, the flow-control thresholds bits 15:3 (the
// low threshold with its enable in bit 31), the inter-packet gap bits 29:0
// (the transmit configuration word's unimplemented bits are a row of the
// register table).
#include "client_board.h"

namespace sim {

namespace {

struct Width {
    uint32_t offset;
    uint32_t bits;
};

// clang-format off
constexpr Width kWidths[] = {
    {0x0038, 0x0000FFFF}, // VLAN ethertype
    {0x0170, 0x0000FFFF}, // flow-control transmit timer
    {0x0410, 0x3FFFFFFF}, // inter-packet gap
    {0x2160, 0x8000FFF8}, // flow-control receive threshold low
    {0x2168, 0x0000FFF8}, // flow-control receive threshold high
    {0x2800, 0xFFFFFFF0}, // receive ring base low
    {0x2808, 0x000FFF80}, // receive ring length
    {0x2810, 0x0000FFFF}, // receive head
    {0x2818, 0x0000FFFF}, // receive tail
    {0x2820, 0x0000FFFF}, // receive delay timer
    {0x3800, 0xFFFFFFF0}, // transmit ring base low
    {0x3808, 0x000FFF80}, // transmit ring length
    {0x3810, 0x0000FFFF}, // transmit head
    {0x3818, 0x0000FFFF}, // transmit tail
    {0x3820, 0x0000FFFF}, // transmit interrupt delay
};
// clang-format on

} // namespace

uint32_t ClientGigabitBoard::implemented_bits(uint32_t offset) const {
    if (type_ != 0)
        return 0xFFFFFFFFu; // a chipset function keeps every bit
    for (const Width& width : kWidths)
        if (width.offset == offset)
            return width.bits;
    return 0xFFFFFFFFu;
}

} // namespace sim
