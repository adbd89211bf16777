// The SPI EEPROM model as software bit-bangs it.
#include <gtest/gtest.h>

#include "models/parts/spi_eeprom.h"

namespace {

// Software's end of the serial lines. Each drive call sets chip select, the clock SK and the data
// bit going in, and returns the bit coming out. A command is select, out for opcode and address,
// out or in for data, then deselect. The chip is held by reference and must outlive this object.
class Wire {
  public:
    explicit Wire(sim::SpiEeprom& chip) : chip_(chip) {}
    void select() { chip_.drive(true, false, false); }
    void deselect() { chip_.drive(false, false, false); }
    void out(uint32_t value, unsigned bits) {
        // Highest bit first; the index is signed so that the loop can end below 0.
        for (int i = static_cast<int>(bits) - 1; i >= 0; --i) {
            const bool bit = (value >> i) & 1u;
            // The bit is set up while SK is low and held across both edges, so it never changes
            // together with the clock.
            chip_.drive(true, false, bit);
            chip_.drive(true, true, bit);
            chip_.drive(true, false, bit);
        }
    }
    uint32_t in(unsigned bits) {
        uint32_t value = 0;
        for (unsigned i = 0; i < bits; ++i) {
            const bool bit = chip_.drive(true, true, false); // read after raising SK
            value = value << 1 | (bit ? 1u : 0u);
            chip_.drive(true, false, false);
        }
        return value;
    }

  private:
    sim::SpiEeprom& chip_;
};

TEST(SpiEeprom, ReadsWordsLowByteFirstAndAliases) {
    sim::SpiEeprom chip(256, 16);
    chip.words()[0x10] = 0xBEEF;
    chip.words()[0x11] = 0x1234;
    Wire wire(chip);
    wire.select();
    wire.out(0x03, 8);
    // 256 words are 512 bytes, so address 0x220 wraps to byte 0x20, which is word 0x10.
    wire.out(0x20 + 512, 16); // aliases onto byte 0x20
    EXPECT_EQ(wire.in(8), 0xEFu);
    EXPECT_EQ(wire.in(8), 0xBEu);
    // No new address is sent: the chip runs on into word 0x11.
    EXPECT_EQ(wire.in(8), 0x34u);
    EXPECT_EQ(wire.in(8), 0x12u);
    wire.deselect();
}

TEST(SpiEeprom, WritesNeedEnableAndCommitOnDeselect) {
    sim::SpiEeprom chip(128, 8);
    Wire wire(chip);
    // Without write enable nothing changes.
    wire.select();
    wire.out(0x02, 8);
    wire.out(0x04, 8);
    wire.out(0x3412, 16);
    wire.deselect();
    EXPECT_EQ(chip.words()[2], 0xFFFF);

    wire.select();
    wire.out(0x06, 8);
    wire.deselect();
    wire.select();
    wire.out(0x05, 8);
    EXPECT_EQ(wire.in(8), 0u);
    wire.deselect();
    // Word 0x90 lies above byte 255: 8-bit addressing puts bit 8 in the opcode.
    wire.select();
    wire.out(0x02 | 0x08, 8);
    // Byte address 0x120 goes out as 0x20 here and as 0x08 in the opcode; on 128 words it lands in
    // word 0x10.
    wire.out((0x90 * 2) & 0xFF, 8);
    wire.out(0x34, 8);
    wire.out(0x12, 8);
    EXPECT_EQ(chip.words()[0x90 % 128], 0xFFFF); // not before chip select rises
    wire.deselect();
    EXPECT_EQ(chip.words()[0x90 % 128], 0x1234);
    EXPECT_EQ(chip.write_enables(), 1u);
    // The write refused for lack of an enable counts as a command, but not as a commit.
    EXPECT_EQ(chip.write_commands(), 2u);
    EXPECT_EQ(chip.committed_writes(), 1u);

    // The write enable ended with the write.
    wire.select();
    wire.out(0x02, 8);
    wire.out(0x00, 8);
    wire.out(0x0000, 16);
    wire.deselect();
    EXPECT_EQ(chip.words()[0], 0xFFFF);
}

TEST(SpiEeprom, FailedWriteDoesNotTake) {
    sim::SpiEeprom chip(64, 16);
    chip.fail_write_after(1);
    Wire wire(chip);
    for (int attempt = 0; attempt < 2; ++attempt) {
        wire.select();
        // Sent on each pass, since a write uses up its enable.
        wire.out(0x06, 8);
        wire.deselect();
        wire.select();
        wire.out(0x02, 8);
        wire.out(0x0010, 16);
        wire.out(0xAA55, 16);
        wire.deselect();
        // Byte 0x10 is word 8, and 0xAA, sent first, becomes the low byte. The first attempt is
        // lost, the second takes.
        EXPECT_EQ(chip.words()[8], attempt == 0 ? 0xFFFF : 0x55AA);
    }
}

} // namespace
