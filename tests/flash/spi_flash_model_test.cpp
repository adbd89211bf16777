// The serial flash model as software bit-bangs it: identification, reads,
// status, page program, erases, protection and the FLA window around it.
#include <gtest/gtest.h>

#include <memory>

#include "models/parts/spi_flash.h"
#include "models/parts/spi_flash_window.h"

namespace {

// Mode-0 framing as the library's engine clocks it: data out, raise, lower;
// an answer bit is read after the clock has gone low, the first one before
// any further clock.
class Wire {
  public:
    // The chip is held by reference, so it must outlive the Wire; the tests get this by declaring
    // the chip first.
    explicit Wire(sim::SpiFlash& chip) : chip_(chip) {}
    // The arguments are select, clock and data in that order. Selecting with the clock low keeps a
    // stray edge from counting as the first bit.
    void select() { chip_.drive(true, false, false); }
    void deselect() { chip_.drive(false, false, false); }
    // Sends the low bits of value, highest first: out(0x100, 24) puts 00 01 00 on the wire. The
    // index is signed because an unsigned one would never drop below 0 and the loop would not end.
    void out(uint32_t value, unsigned bits) {
        for (int i = static_cast<int>(bits) - 1; i >= 0; --i) {
            const bool bit = (value >> i) & 1u;
            // The bit is on the line while the clock is still low, so it is settled before the
            // rising edge samples it.
            chip_.drive(true, false, bit);
            chip_.drive(true, true, bit);
            chip_.drive(true, false, bit);
        }
    }
    // After out() the first answer bit already stands on the line, so in(8) needs seven pulses. A
    // call that goes on with the same answer must pass false, or it would take the previous byte's
    // last bit again as its first.
    uint32_t in(unsigned bits, bool first_unclocked = true) {
        uint32_t value = 0;
        for (unsigned i = 0; i < bits; ++i) {
            if (i != 0 || !first_unclocked) {
                chip_.drive(true, true, false);
                chip_.drive(true, false, false);
            }
            value = value << 1 | (chip_.data_out() ? 1u : 0u);
        }
        return value;
    }
    // Deselecting ends the frame, so the next select starts with a fresh opcode.
    uint32_t command(uint8_t opcode, unsigned answer_bits) {
        select();
        out(opcode, 8);
        const uint32_t answer = in(answer_bits);
        deselect();
        return answer;
    }
    void simple(uint8_t opcode) {
        select();
        out(opcode, 8);
        deselect();
    }

  private:
    sim::SpiFlash& chip_;
};

TEST(SpiFlashModel, IdentificationCommands) {
    sim::SpiFlash chip;
    Wire wire(chip);
    EXPECT_EQ(wire.command(0x9F, 24), 0xEF3011u);
    wire.select();
    // The 24 zero bits are the three address bytes that 0x90 and 0xAB expect before they answer.
    wire.out(0x90, 8);
    wire.out(0, 24);
    EXPECT_EQ(wire.in(16), 0xEF10u);
    wire.deselect();
    wire.select();
    wire.out(0xAB, 8);
    wire.out(0, 24);
    // The answer to 0xAB is one byte, which repeats while the clock goes on: 0x10 read over 16
    // bits is 0x1010.
    EXPECT_EQ(wire.in(16), 0x1010u);
    wire.deselect();
    // Unknown commands leave the line high.
    EXPECT_EQ(wire.command(0x15, 16), 0xFFFFu);

    sim::SpiFlashChip silent = sim::winbond_w25x10();
    silent.jedec = false;
    sim::SpiFlash old(silent);
    Wire old_wire(old);
    // With jedec off, 0x9F is treated like an unknown command and the 24 bits read as ones.
    EXPECT_EQ(old_wire.command(0x9F, 24), 0xFFFFFFu);
}

TEST(SpiFlashModel, ReadStreamsFromTheAddress) {
    sim::SpiFlash chip;
    chip.bytes()[0x100] = 0x11;
    chip.bytes()[0x101] = 0x22;
    chip.bytes()[0x102] = 0x33;
    Wire wire(chip);
    wire.select();
    wire.out(0x03, 8);
    wire.out(0x100, 24);
    EXPECT_EQ(wire.in(8), 0x11u);
    // The chip stays selected, so the address moves on by one after each eight bits.
    EXPECT_EQ(wire.in(8, false), 0x22u);
    EXPECT_EQ(wire.in(8, false), 0x33u);
    wire.deselect();
}

TEST(SpiFlashModel, ProgramNeedsWriteEnableAndOnlyClearsBits) {
    sim::SpiFlash chip;
    Wire wire(chip);
    auto program = [&](uint32_t address, uint8_t value) {
        wire.select();
        wire.out(0x02, 8);
        wire.out(address, 24);
        wire.out(value, 8);
        wire.deselect();
    };
    // No 0x06 came before this, so the program is ignored and the byte keeps its erased value.
    program(0x10, 0x00);
    EXPECT_EQ(chip.bytes()[0x10], 0xFF);
    wire.simple(0x06);
    EXPECT_EQ(wire.command(0x05, 8) & 0x02u, 0x02u);
    program(0x10, 0xF0);
    EXPECT_EQ(chip.bytes()[0x10], 0xF0);
    // Busy for one status read, then done; the write enable is gone.
    EXPECT_EQ(wire.command(0x05, 8) & 0x03u, 0x01u);
    // The mask takes in busy (bit 0) and write enable (bit 1), so 0 means that neither is left.
    EXPECT_EQ(wire.command(0x05, 8) & 0x03u, 0x00u);
    wire.simple(0x06);
    program(0x10, 0x3F);
    // Programming ANDs into the old content: 0xF0 & 0x3F = 0x30.
    EXPECT_EQ(chip.bytes()[0x10], 0x30);
    // A page program wraps inside its 256-byte page.
    (void)wire.command(0x05, 8);
    wire.simple(0x06);
    wire.select();
    wire.out(0x02, 8);
    // 0x1FF is the last byte of its page, so 0xA1 lands there and 0xA2 goes back to 0x100, not on
    // to 0x200.
    wire.out(0x1FF, 24);
    wire.out(0xA1, 8);
    wire.out(0xA2, 8);
    wire.deselect();
    EXPECT_EQ(chip.bytes()[0x1FF], 0xA1);
    EXPECT_EQ(chip.bytes()[0x100], 0xA2);
    EXPECT_EQ(chip.bytes()[0x200], 0xFF);
}

TEST(SpiFlashModel, SectorAndChipErase) {
    sim::SpiFlash chip;
    // A fresh chip is already 0xFF throughout, which would hide an erase; zeros make erased bytes
    // stand out.
    chip.bytes().assign(chip.bytes().size(), 0x00);
    Wire wire(chip);
    wire.simple(0x06);
    wire.select();
    // The address is rounded down to its sector: 0x1234 erases 0x1000 to 0x1FFF. The checks look
    // at both edges and at the neighbour on each side.
    wire.out(0x20, 8);
    wire.out(0x1234, 24); // inside the second 4 KiB sector
    wire.deselect();
    EXPECT_EQ(chip.bytes()[0x0FFF], 0x00);
    EXPECT_EQ(chip.bytes()[0x1000], 0xFF);
    EXPECT_EQ(chip.bytes()[0x1FFF], 0xFF);
    EXPECT_EQ(chip.bytes()[0x2000], 0x00);
    (void)wire.command(0x05, 8);
    wire.simple(0x06);
    wire.simple(0xC7);
    EXPECT_EQ(chip.bytes()[0], 0xFF);
    EXPECT_EQ(chip.erases(), 2u);
    // The log lists opcodes in order without their addresses, status reads (05) included.
    EXPECT_EQ(chip.opcode_text(), "06 20 05 06 C7");
}

TEST(SpiFlashModel, ProtectionUntilTheStatusRegisterIsRewritten) {
    sim::SpiFlashChip protected_chip = sim::winbond_w25x10();
    // The description is changed before the chip is built from it, since the protection applies
    // from power-up.
    protected_chip.protected_at_power_up = true;
    sim::SpiFlash chip(protected_chip);
    Wire wire(chip);
    EXPECT_EQ(wire.command(0x05, 8), 0x3Cu);
    wire.simple(0x06);
    wire.simple(0xC7);
    // Write enable alone does not get past the protection: the erase is dropped and not counted.
    EXPECT_EQ(chip.erases(), 0u);
    // Enable status write, then write 0x02: the protection bits clear.
    wire.simple(0x50);
    wire.select();
    wire.out(0x01, 8);
    wire.out(0x02, 8);
    wire.deselect();
    // Bits 2 to 5 (0x3C) are gone, and bit 1 of the written 0x02 does not show up as a write
    // enable.
    EXPECT_EQ(wire.command(0x05, 8), 0x00u);
    EXPECT_EQ(chip.status_writes(), 1u);
}

TEST(SpiFlashModel, SstWordProgram) {
    sim::SpiFlashChip sst = sim::winbond_w25x10();
    sst.manufacturer = 0xBF;
    sst.memory_type = 0x8E;
    sst.sst_word_program = true;
    sim::SpiFlash chip(sst);
    Wire wire(chip);
    wire.simple(0x06);
    wire.select();
    wire.out(0xAD, 8);
    wire.out(0x40, 24);
    wire.out(0x11, 8);
    wire.out(0x22, 8);
    wire.deselect();
    // The first 0xAD frame carries an address and two bytes. Later ones carry data alone and the
    // chip moves on by two, from 0x40 to 0x42, until 0x04 ends the sequence.
    wire.select();
    wire.out(0xAD, 8);
    wire.out(0x33, 8);
    wire.out(0x44, 8);
    wire.deselect();
    wire.simple(0x04);
    EXPECT_EQ(chip.bytes()[0x40], 0x11);
    EXPECT_EQ(chip.bytes()[0x41], 0x22);
    EXPECT_EQ(chip.bytes()[0x42], 0x33);
    EXPECT_EQ(chip.bytes()[0x43], 0x44);
}

TEST(GigabitFlashWindowModel, LinesNeedTheGrantAndTheWindowReadsTheFlash) {
    auto registers = std::make_shared<sim::RegisterFile>();
    auto chip = std::make_shared<sim::SpiFlash>();
    chip->bytes()[0] = 0x5A;
    chip->bytes()[1] = 0xA5;
    sim::GigabitFlashWindow window(registers, chip);
    // The window is little endian: flash byte 0 is the low byte.
    EXPECT_EQ(window.read(0x20000, 2), 0xA55Au);
    window.write(0x20000, 1, 0);
    EXPECT_EQ(chip->bytes()[0], 0x5A);

    // Without a request the lines do not reach the chip.
    for (uint32_t bit = 0; bit < 8; ++bit) {
        window.write(0x1C, 4, 0x4); // chip selected, data 1, no request
        window.write(0x1C, 4, 0x5);
    }
    // Raising bit 1 deselects the chip and ends the frame, and the log is still empty.
    window.write(0x1C, 4, 0x2);
    EXPECT_TRUE(chip->commands().empty());
    window.write(0x1C, 4, 0x10);
    // Bit 4 is the request and bit 5 the grant. When the grant is withheld, the request still
    // reads back on its own.
    EXPECT_EQ(window.read(0x1C, 4) & 0x30u, 0x30u);
    window.set_grant_withheld(true);
    EXPECT_EQ(window.read(0x1C, 4) & 0x30u, 0x10u);

    // Other registers go to the function's own model.
    window.write(0x5BFC, 4, 0x100);
    EXPECT_EQ(registers->get(0x5BFC), 0x100u);

    // The erase bit wipes the chip and shows busy once.
    window.write(0x1C, 4, 0x80000000u);
    // Bit 31 asks for the erase and bit 30 answers busy; the first read uses the busy state up.
    EXPECT_EQ(window.read(0x1C, 4) & 0x40000000u, 0x40000000u);
    EXPECT_EQ(window.read(0x1C, 4) & 0x40000000u, 0u);
    EXPECT_EQ(chip->bytes()[0], 0xFF);
}

} // namespace
