// The 10-gigabit board model on its own: NVM control and read registers,
// semaphores, reset bits, MDIO, the module I2C bus and the Dunmarrow Flat
// NVM image.
#include <gtest/gtest.h>

#include "models/tengig/tengig_board.h"
#include "models/parts/i2c_bus.h"
#include "models/tengig/tengig_nvm.h"
#include "i2c_master.h"
#include "tests/support/register_walk.h"

namespace {

using sim::TengigBoard;

// Exercises the simulated board, its I2C bus and its NVM image builder directly, without the chip
// code. Tests place starting values with registers().set(), act through board.write() with a width
// of 4 bytes, and look at the outcome through register reads, counters and part objects. Some
// reads and writes have side effects, such as taking a semaphore or clearing a cause, so their
// order matters. The last tests walk the register table under two configurations and recompute the
// image's checksums independently.
TEST(TengigBoard, NvmControlAndReadRegisters) {
    TengigBoard board;
    board.nvm()[0x2F] = 0x0200;
    const uint32_t eec = board.registers().read(TengigBoard::kEec);
    EXPECT_EQ(eec & 0x100u, 0x100u);   // present
    EXPECT_EQ(eec & 0x400u, 0x400u);   // 16 address bits
    // The size is 2 to the power of field + 6: 8 gives 16384 words, and the 4096-word
    // configuration further down uses 6.
    EXPECT_EQ((eec >> 11) & 0xFu, 8u); // 16384 words
    EXPECT_EQ(eec & 0x2u, 0x2u);       // deselected
    EXPECT_EQ(eec & 0x80u, 0u);        // no grant without a request
    board.write(TengigBoard::kEec, 4, 0x40);
    EXPECT_EQ(board.registers().read(TengigBoard::kEec) & 0x80u, 0x80u);
    // The request written above still stands, yet the fault withdraws the grant on the next read.
    board.faults().grant_never = true;
    EXPECT_EQ(board.registers().read(TengigBoard::kEec) & 0x80u, 0u);

    // The word address starts at bit 2 and bit 0 starts the read: 0x2F << 2 | 1 = 0xBD.
    board.write(TengigBoard::kEerd, 4, 0x2F << 2 | 1);
    // The data arrives in the upper half, the address stays, and the start bit gives way to the
    // done bit: 0x020000BE.
    EXPECT_EQ(board.registers().read(TengigBoard::kEerd), 0x0200u << 16 | 0x2F << 2 | 0x2);
    board.faults().eerd_never_done = true;
    board.write(TengigBoard::kEerd, 4, 0x2F << 2 | 1);
    EXPECT_EQ(board.registers().read(TengigBoard::kEerd) & 0x2u, 0u);
}

TEST(TengigBoard, SemaphoreResetAndMdio) {
    TengigBoard board;
    EXPECT_EQ(board.registers().read(TengigBoard::kSwsm) & 1u, 0u); // granted by this read
    EXPECT_EQ(board.registers().read(TengigBoard::kSwsm) & 1u, 1u); // held now
    board.write(TengigBoard::kSwsm, 4, 0x3);
    // Looks at the semaphore through the part object, because a register read would take it.
    EXPECT_EQ(board.semaphores().swsm(), 0x3u);
    board.write(TengigBoard::kSwsm, 4, 0);
    EXPECT_EQ(board.semaphores().swsm(), 0u);

    board.write(TengigBoard::kCtrl, 4, 0x04000008 | 0x4);
    // Both reset bits clear themselves and only 0x4 remains; the one write counts as a device
    // reset and a link reset.
    EXPECT_EQ(board.registers().read(TengigBoard::kCtrl), 0x4u);
    EXPECT_EQ(board.counters().device_resets, 1u);
    EXPECT_EQ(board.counters().link_resets, 1u);
    EXPECT_EQ(board.registers().read(TengigBoard::kStatus), 0u);

    // A read cycle at an address nobody answers reads all ones.
    board.write(TengigBoard::kMsca, 4, 0x40000000 | 7u << 21 | 1u << 16 | 2);
    // Second half of the access: the write before it set the address, this one reads. The PHY
    // address sits at bit 21, the device at bit 16 and the register in the low bits.
    board.write(TengigBoard::kMsca, 4, 0x4C000000 | 7u << 21 | 1u << 16 | 2);
    EXPECT_EQ(board.registers().read(TengigBoard::kMsca) & 0x40000000u, 0u);
    EXPECT_EQ(board.registers().read(TengigBoard::kMsrwd) >> 16, 0xFFFFu);
    // The key packs device and register as the command word does: device 1, register 2 is 0x10002.
    board.add_phy(7, {{1u << 16 | 2, 0x0141}});
    board.write(TengigBoard::kMsca, 4, 0x4C000000 | 7u << 21 | 1u << 16 | 2);
    EXPECT_EQ(board.registers().read(TengigBoard::kMsrwd) >> 16, 0x0141u);
    // The read made before the PHY existed is counted too.
    EXPECT_EQ(board.mdio().reads(7), 2u);
    // One address cycle and two reads, all made without taking the resource first.
    EXPECT_EQ(board.counters().mdio_unguarded_cycles, 3u);

    // Configuration space holds the identity.
    EXPECT_EQ(board.config_space().word(0x00), 0x8086);
    EXPECT_EQ(board.config_space().word(0x02), 0x10F8);
    EXPECT_EQ(board.config_space().word(0x2C), 0x103C);
    EXPECT_EQ(board.config_space().word(0x2E), 0x18D0);
    EXPECT_EQ(board.config_space().word(0x72), 0x003F);
}

using Master = module3_test::I2cMaster;

TEST(TengigI2c, ReadsAndWritesRegistersOfAPresentDevice) {
    sim::I2cBus bus;
    std::vector<uint8_t> bytes(256);
    // A different value at every offset, so a read from the wrong place cannot pass.
    for (int i = 0; i < 256; ++i)
        bytes[i] = static_cast<uint8_t>(i ^ 0x5A);
    bus.add_device(0xA0, bytes);
    Master m(bus);

    // Random read: address, offset, repeated start, read.
    m.start();
    EXPECT_TRUE(m.write_byte(0xA0));
    EXPECT_TRUE(m.write_byte(0x25));
    // Starting again without a stop keeps the offset just written, so the read begins at 0x25.
    m.start();
    EXPECT_TRUE(m.write_byte(0xA1));
    EXPECT_EQ(m.read_byte(true), 0x25 ^ 0x5A);
    // The offset moves on after each byte, here to 0x26. Passing false withholds the acknowledge
    // and ends the read.
    EXPECT_EQ(m.read_byte(false), 0x26 ^ 0x5A);
    m.stop();

    // Write two bytes from offset 0x10.
    m.start();
    EXPECT_TRUE(m.write_byte(0xA0));
    EXPECT_TRUE(m.write_byte(0x10));
    EXPECT_TRUE(m.write_byte(0xEE));
    EXPECT_TRUE(m.write_byte(0xDD));
    m.stop();
    EXPECT_EQ(bus.device(0xA0)->regs[0x10], 0xEE);
    EXPECT_EQ(bus.device(0xA0)->regs[0x11], 0xDD);

    // Nobody at 0xA2.
    m.start();
    EXPECT_FALSE(m.write_byte(0xA2));
    m.stop();
    EXPECT_EQ(bus.unanswered(0xA2), 1u);
    // Counts address bytes that were answered: 0xA0 and 0xA1 of the read, then 0xA0 of the write.
    // The read address is booked under the same device.
    EXPECT_EQ(bus.transfers(0xA0), 3u);
    EXPECT_TRUE(bus.sda());
}

// The register table, walked with the default configuration and with
// another function's.
TEST(TengigBoardRegisters, EveryRegisterFollowsItsRow) {
    // The walk gets a factory rather than a board, so it can make a new one whenever it needs
    // reset values.
    hux_test::WalkRegisterTable([] { return std::make_unique<TengigBoard>(); });
    sim::TengigBoardConfig config;
    config.function = 1;
    config.eeprom_words = 4096;
    config.eeprom_address_bits = 8;
    config.eeprom_size_field = 6;
    config.host_interface_enabled = false;
    config.flash_register = 0x2700;
    config.links = 0x40000000;
    hux_test::WalkRegisterTable([&] { return std::make_unique<TengigBoard>(config); });
}

TEST(TengigBoardRegisters, ResetValuesFromTheConfiguration) {
    sim::TengigBoardConfig config;
    config.function = 1;
    config.mac = {0x00, 0x1B, 0x21, 0x01, 0x02, 0x03};
    config.autoc = 0x1234;
    config.flash_register = 0x2700;
    TengigBoard board(config);
    EXPECT_EQ(board.registers().read(TengigBoard::kStatus), 0x4u);
    // The first address byte goes lowest: 00 1B 21 01 reads as 0x01211B00. The last two, 02 03,
    // give 0x0302 in the next register, where bit 31 is also set.
    EXPECT_EQ(board.registers().read(TengigBoard::kRal0), 0x01211B00u);
    EXPECT_EQ(board.registers().read(TengigBoard::kRah0), 0x80000302u);
    EXPECT_EQ(board.registers().read(TengigBoard::kAutoc), 0x1234u);
    EXPECT_EQ(board.registers().read(TengigBoard::kFlashRegister), 0x2700u);
    EXPECT_EQ(board.registers().read(TengigBoard::kHicr), 0x1u);
    EXPECT_EQ(board.registers().read(TengigBoard::kEewr), 0x2u); // ready
    // Both registers are moved off their reset values first, so a reset that skipped either would
    // show.
    board.write(TengigBoard::kAutoc, 4, 0);
    board.write(TengigBoard::kCtrl, 4, 0x4);
    board.reset();
    EXPECT_EQ(board.registers().read(TengigBoard::kAutoc), 0x1234u);
    EXPECT_EQ(board.registers().read(TengigBoard::kCtrl), 0u);
}

TEST(TengigBoardRegisters, InterruptCauseClearsWhenReadAndEventsClearByWritingOnes) {
    TengigBoard board;
    board.registers().set(TengigBoard::kEicr, 0x00100001);
    EXPECT_EQ(board.registers().read(TengigBoard::kEicr), 0x00100001u);
    EXPECT_EQ(board.registers().read(TengigBoard::kEicr), 0u);
    board.registers().set(TengigBoard::kVfre, 0x9);
    // The ones are written to a separate clearing register and take bits out of kVfre: 0x9 without
    // 0x8 leaves 0x1.
    board.write(TengigBoard::kVfreClear, 4, 0x8);
    EXPECT_EQ(board.registers().read(TengigBoard::kVfre), 0x1u);
    board.registers().set(TengigBoard::kVficr + 8, 0x30003);
    // Here the register clears its own bits: 0x30003 without 0x10001 leaves 0x20002.
    board.write(TengigBoard::kVficr + 8, 4, 0x10001);
    EXPECT_EQ(board.registers().read(TengigBoard::kVficr + 8), 0x20002u);
}

TEST(TengigNvm, DunmarrowFlatImage) {
    const std::vector<uint16_t> image = sim::BuildDunmarrowFlatNvm();
    ASSERT_EQ(image.size(), 16384u);
    EXPECT_EQ(image[0x3F], sim::TengigNvmChecksum(image));
    uint16_t sum = 0;
    // Word 0x3F, the checksum itself, is included, which is why the total comes to the constant
    // 0xBABA.
    for (int i = 0; i <= 0x3F; ++i)
        sum = static_cast<uint16_t>(sum + image[i]);
    for (int p : {0x06, 0x09, 0x0A})
        for (int j = 1; j <= image[image[p]]; ++j)
            sum = static_cast<uint16_t>(sum + image[image[p] + j]);
    EXPECT_EQ(sum, 0xBABA);
    EXPECT_EQ(image[0x0F], 0);
    EXPECT_EQ(image[0x27], 0xFFFF);
    EXPECT_EQ(image[0x28], 0xFFFF);
    EXPECT_EQ(image[0x2F], sim::kDunmarrowVpdPointer);
    EXPECT_EQ(image[sim::kDunmarrowVpdPointer] & 0xFF, 0x82); // identifier string tag
    for (int p = 3; p <= 14; ++p) {
        if (p != 0x06 && p != 0x09 && p != 0x0A) {
            EXPECT_EQ(image[p], 0xFFFF) << p;
        }
    }
    // Word 6 names the configuration section; its word 5 leaves the LAN
    // function select (bit 3) clear: each function is the port of its
    // number.
    EXPECT_EQ(image[0x06], sim::kDunmarrowConfigSection);
    EXPECT_EQ(image[sim::kDunmarrowConfigSection + 5] & 0x8, 0);

    sim::DunmarrowFlatNvmOptions swapped;
    swapped.vpd_byte_swapped = true;
    const std::vector<uint16_t> big_endian = sim::BuildDunmarrowFlatNvm(swapped);
    // With the bytes swapped, the tag moves from the low half of the word to the high half.
    EXPECT_EQ(big_endian[sim::kDunmarrowVpdPointer] >> 8, 0x82);
    EXPECT_EQ(big_endian[0x3F], image[0x3F]); // the VPD area is outside the checksum

    // The built-in VPD's read-only checksum byte closes the sum.
    std::vector<uint8_t> bytes;
    for (uint16_t w : sim::DunmarrowFlatVpd()) {
        // Low byte first, matching the unswapped image where the tag is in the low half.
        bytes.push_back(static_cast<uint8_t>(w));
        bytes.push_back(static_cast<uint8_t>(w >> 8));
    }
    size_t rv = 0;
    while (rv + 1 < bytes.size() && !(bytes[rv] == 'R' && bytes[rv + 1] == 'V'))
        ++rv;
    // Without an RV keyword the search stops at size - 1, so this check fails before the sum can
    // run past the end.
    ASSERT_LT(rv + 3, bytes.size());
    uint8_t total = 0;
    // The sum runs from the first byte through the keyword, its length byte at rv + 2 and the
    // checksum byte at rv + 3.
    for (size_t i = 0; i <= rv + 3; ++i)
        total = static_cast<uint8_t>(total + bytes[i]);
    EXPECT_EQ(total, 0);
    EXPECT_EQ(bytes[rv + 4], 0x78); // end tag
}

} // namespace
