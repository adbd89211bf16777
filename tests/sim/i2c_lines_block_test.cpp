// The I2C lines block on its own: the levels a write drives under each
// family's enable, release and keep bits, and the input bits a read shows
// (a device holding the data line low included). Every board that
// bit-bangs its I2C bus mounts this one block.
#include <gtest/gtest.h>

#include <cstdint>

#include "models/parts/i2c_lines_block.h"

// Its own namespace: the program's sources are compiled in batches.
namespace i2c_lines_block_test {
namespace {

using sim::I2cBus;
using sim::I2cLinesBlock;
using sim::ModelRegisterFile;
using sim::RegisterSpec;

constexpr uint32_t kOffset = 0x102C;
constexpr uint32_t kClkOut = 0x200, kDataOut = 0x400, kDataOff = 0x800, kDataIn = 0x1000, kClkOff = 0x2000;
constexpr uint32_t kClkIn = 0x4000, kBitBang = 0x100;

struct Bench {
    explicit Bench(const I2cLinesBlock::Bits& bits) : block(kOffset, bits, bus) { regs.mount(block, 0); }
    ModelRegisterFile regs{std::span<const RegisterSpec>{}};
    I2cBus bus;
    I2cLinesBlock block;
};

const I2cLinesBlock::Bits kPlain = {.clock = {.out = kClkOut, .in = kClkIn}, .data = {.out = kDataOut, .in = kDataIn}};
// The clock's off bit keeps its level; the data's releases it.
const I2cLinesBlock::Bits kKeepAndRelease = {.clock = {.out = kClkOut, .in = kClkIn, .keep = kClkOff},
                                             .data = {.out = kDataOut, .in = kDataIn, .release = kDataOff}};
// Both off bits release; without the bit-bang enable both lines float.
const I2cLinesBlock::Bits kEnabled = {.clock = {.out = kClkOut, .in = kClkIn, .release = kClkOff},
                                      .data = {.out = kDataOut, .in = kDataIn, .release = kDataOff},
                                      .bit_bang = kBitBang};

TEST(I2cLinesBlock, EachFamilysLineRules) {
    struct Case {
        const char* name;
        const I2cLinesBlock::Bits* bits;
        uint32_t first;  // written with both lines high before
        uint32_t second; // written next
        bool scl, sda;   // the levels after the second write
    };
    const Case cases[] = {
        {"plain: both low", &kPlain, kClkOut | kDataOut, 0, false, false},
        {"plain: the off bits mean nothing", &kPlain, 0, kClkOff | kDataOff, false, false},
        {"a kept clock stays low", &kKeepAndRelease, 0, kClkOff, false, false},
        {"a kept clock stays high", &kKeepAndRelease, kClkOut | kDataOut, kClkOff, true, false},
        {"a released data line floats", &kKeepAndRelease, 0, kDataOff, false, true},
        {"without bit-banging both float", &kEnabled, kBitBang, 0, true, true},
        {"bit-banged: both low", &kEnabled, 0, kBitBang, false, false},
        {"bit-banged: a released clock floats", &kEnabled, kBitBang, kBitBang | kClkOff, true, false},
        {"bit-banged: a released data line floats", &kEnabled, kBitBang, kBitBang | kDataOff, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Bench bench(*c.bits);
        bench.regs.write(kOffset, c.first);
        bench.regs.write(kOffset, c.second);
        EXPECT_EQ(bench.bus.scl(), c.scl);
        EXPECT_EQ(bench.bus.sda(), c.sda);
        const uint32_t read = bench.regs.read(kOffset);
        EXPECT_EQ((read & kClkIn) != 0, c.scl);
        EXPECT_EQ((read & kDataIn) != 0, c.sda);
    }
}

TEST(I2cLinesBlock, TheInputBitsAreTheLinesNotWhatWasWritten) {
    Bench bench(kPlain);
    bench.regs.write(kOffset, kClkIn | kDataIn);
    EXPECT_EQ(bench.regs.read(kOffset) & (kClkIn | kDataIn), 0u) << "both lines driven low";
    bench.regs.set(kOffset, kClkIn | kDataIn);
    bench.bus.drive(false, false);
    EXPECT_EQ(bench.regs.read(kOffset) & (kClkIn | kDataIn), 0u) << "stored input bits are not shown";
}

} // namespace
} // namespace i2c_lines_block_test
