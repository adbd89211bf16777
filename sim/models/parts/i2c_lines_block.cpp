/*
 * Turns register writes into line levels on an I2C bus, and register reads into the levels found
 * there. The block latches no level of its own: each access asks the bus, using the bit masks
 * given at construction.
 */
#include "i2c_lines_block.h"

namespace sim {

I2cLinesBlock::I2cLinesBlock(uint32_t offset, const Bits& bits, I2cBus& bus)
    : bits_(bits), bus_(&bus), rows_{{.name = "I2C.IN",
                                      .offset = offset,
                                      .access = Access::ReadOnly,
                                      .bits = bits.clock.in | bits.data.in,
                                      .driven = true,
                                      .on_read = read_hook<&I2cLinesBlock::read_lines>(),
                                      .on_write = write_hook<&I2cLinesBlock::write_lines>()}} {}

uint32_t I2cLinesBlock::read_lines(uint32_t, uint32_t value) {
    value &= ~(bits_.clock.in | bits_.data.in);
    if (bus_->scl())
        value |= bits_.clock.in;
    if (bus_->sda())
        value |= bits_.data.in;
    return value;
}

bool I2cLinesBlock::level(const Line& line, uint32_t value, bool now) const {
    // The order ranks the overrides: a cleared enable beats keep, keep beats release, and the
    // output bit counts last. A zero mask matches nothing, so a bit the family lacks is passed
    // over.
    if (bits_.bit_bang != 0 && (value & bits_.bit_bang) == 0)
        return true;
    if (value & line.keep)
        return now;
    if (value & line.release)
        return true;
    return (value & line.out) != 0;
}

void I2cLinesBlock::write_lines(uint32_t, uint32_t, uint32_t value) {
    bus_->drive(level(bits_.clock, value, bus_->scl()), level(bits_.data, value, bus_->sda()));
}

} // namespace sim
