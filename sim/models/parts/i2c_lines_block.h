// The I2C lines block: the register through which software bit-bangs a
// board's I2C bus, one engine for every board.
//
// A write drives each line from its output bit, unless the line is taken
// off software: a bit-bang enable the family has and software cleared
// releases both lines (they float high); a line's release bit releases it;
// a line's keep bit leaves it at the level it has. A read shows the lines'
// levels in the input bits. Where the bits sit is the family's; the
// register sits where the layout puts it (an offset from the block's base).
// The board's own rows at the offset give the other bits their rules and
// reset values.
#pragma once

#include <cstdint>

#include "i2c_bus.h"
#include "register_block.h"

namespace sim {

class I2cLinesBlock : public RegisterBlock {
  public:
    // One line's bits (0: the family has none).
    struct Line {
        uint32_t out = 0;     // the level software drives
        uint32_t in = 0;      // the level the line has
        uint32_t release = 0; // set: the line is released
        uint32_t keep = 0;    // set: the line keeps its level
    };
    struct Bits {
        Line clock;
        Line data;
        uint32_t bit_bang = 0; // clear: both lines released (0: always bit-banged)
    };

    I2cLinesBlock(uint32_t offset, const Bits& bits, I2cBus& bus);

    std::span<const RegisterSpec> rows() const override { return {rows_, 1}; }

  private:
    uint32_t read_lines(uint32_t offset, uint32_t value);
    void write_lines(uint32_t offset, uint32_t before, uint32_t value);
    bool level(const Line& line, uint32_t value, bool now) const;

    Bits bits_;
    I2cBus* bus_;
    RegisterSpec rows_[1];
};

} // namespace sim
