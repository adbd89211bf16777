/*
 * Runs each MDIO cycle inside the register write that starts it. The write hook decodes the
 * command, moves data through the port's data register and stores the command back without its
 * busy bit, so a driver polling that bit finds the cycle done. Clause-45 access takes two
 * commands, an address cycle and then a data cycle, so the address is remembered in between.
 */
#include "fortygig_mdio.h"

namespace sim {

// clang-format off
const RegisterSpec FortygigMdioBlock::kRows[] = {
    {.name = "GLGEN_GPIO_CTL", .offset = kGpio, .access = Access::ReadWrite, .count = kPins},
    {.name = "GLGEN_MSCA", .offset = kCommand, .access = Access::ReadWrite, .count = kPorts,
     .on_write = write_hook<&FortygigMdioBlock::write_command>()},
    {.name = "GLGEN_MSCA.BUSY", .offset = kCommand, .access = Access::ReadWrite, .bits = kBusy, .driven = true,
     .count = kPorts},
    {.name = "GLGEN_MSRWD", .offset = kData, .access = Access::ReadWrite, .count = kPorts},
    {.name = "GLGEN_MSRWD.READ_DATA", .offset = kData, .access = Access::ReadWrite, .bits = 0xFFFF0000u,
     .driven = true, .count = kPorts},
    {.name = "GLGEN_MDIO_I2C_SEL", .offset = kPhyAddress, .access = Access::ReadWrite, .count = kPorts},
};
// clang-format on

std::span<const RegisterSpec> FortygigMdioBlock::rows() const { return kRows; }

void FortygigMdioBlock::write_command(uint32_t offset, uint32_t, uint32_t value) {
    // The fault returns before the busy bit is cleared and before the cycle is counted.
    if ((value & kBusy) == 0 || faults_->mdio_never_done)
        return;
    // Offsets run from the block's base, so 0x90 is port 1.
    const unsigned port = (offset - kCommand) / 4;
    MdioBus& bus = (*buses_)[port];
    ++counters_->mdio_cycles;
    const uint32_t phy = (value >> 21) & 0x1Fu;
    const uint32_t space = (value >> 16) & 0x1Fu; // the MMD device, or the clause-22 register
    const uint32_t operation = (value >> 26) & 0x3u;
    const bool clause22 = ((value >> 28) & 0x3u) == 1;
    const uint32_t data_offset = kData + 4 * port;
    const uint32_t data = get(data_offset);
    if (clause22) {
        if (operation == 1) {
            (void)bus.write(phy, space, static_cast<uint16_t>(data));
        } else if (operation == 2) {
            uint16_t read = 0xFFFF;
            // A failed read still yields all ones, whatever the bus left in the variable.
            if (!bus.read(phy, space, read))
                read = 0xFFFF;
            set(data_offset, (data & 0xFFFFu) | static_cast<uint32_t>(read) << 16);
        }
    } else {
        ExternalPhyBus& outside = (*outside_)[port];
        // PHY and device are at most 31, so the fields cannot overlap: port 1, PHY 2, device 3
        // gives 0x10203. With no address cycle before it, the lookup yields register 0.
        const uint32_t at = port << 16 | phy << 8 | space;
        const auto outside_reg = static_cast<uint16_t>(outside_address_[at]);
        switch (operation) {
        case 0:
            // Both buses get the address, as only the data cycle settles which one answers.
            bus.address_cycle(phy, space, static_cast<uint16_t>(value));
            outside_address_[at] = static_cast<uint16_t>(value);
            break;
        case 1:
            // The outside PHY is asked first; the port's own bus runs the cycle only when it
            // declines.
            if (!outside.mdio_write(phy, static_cast<uint8_t>(space), outside_reg, static_cast<uint16_t>(data)))
                bus.write_cycle(phy, space, static_cast<uint16_t>(data), true);
            break;
        case 3:
        case 2: { // a read that advances the address reads the same here
            uint16_t read = 0xFFFF;
            if (!outside.mdio_read(phy, static_cast<uint8_t>(space), outside_reg, &read))
                read = bus.read_cycle(phy, space);
            set(data_offset, (data & 0xFFFFu) | static_cast<uint32_t>(read) << 16);
            break;
        }
        }
    }
    set(offset, value & ~kBusy);
}

} // namespace sim
