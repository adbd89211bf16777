// The 10-gigabit board model posing as its other generations: generation by
// device id, each generation's register table walked, the shadow RAM with
// its flash banks, the register semaphore, the sideband pair, the fourth
// generation's firmware commands, the retimer and port expander, the NL
// PHY's module window, clause-22 MDIO and latched PHY registers, the
// virtual function's mailbox with its physical-function stand-in, and the
// flow director's registers.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "i2c_master.h"
#include "models/parts/i2c_retimer.h"
#include "models/tengig/tengig_variants.h"
#include "tests/support/register_walk.h"

namespace {

using sim::TengigBoard;
using sim::TengigGeneration;

// Every call makes a fresh board, so nothing written in one check carries over to a board made for
// another.
std::unique_ptr<TengigBoard> Board(uint16_t device_id) {
    return std::make_unique<TengigBoard>(sim::TengigConfigFor(device_id));
}

TEST(TengigGenerations, DeviceIdsPickTheirGeneration) {
    struct Case {
        uint16_t device;
        TengigGeneration generation;
    };
    // Several ids share a generation, and the last row shows that an id the model does not know,
    // 0x1234, falls back to the second.
    const Case cases[] = {
        {0x10C6, TengigGeneration::First},     {0x150B, TengigGeneration::First},
        {0x10F8, TengigGeneration::Second},    {0x10FB, TengigGeneration::Second},
        {0x1528, TengigGeneration::Third},     {0x155C, TengigGeneration::Third},
        {0x1563, TengigGeneration::Fourth},    {0x15AB, TengigGeneration::EmbeddedX},
        {0x15AA, TengigGeneration::EmbeddedX}, {0x15AC, TengigGeneration::EmbeddedX},
        {0x15AD, TengigGeneration::EmbeddedX}, {0x15C8, TengigGeneration::EmbeddedA},
        {0x15E4, TengigGeneration::EmbeddedA}, {0x15C4, TengigGeneration::EmbeddedA},
        {0x15C6, TengigGeneration::EmbeddedA}, {0x10ED, TengigGeneration::VirtualFunction},
        {0x1234, TengigGeneration::Second},
    };
    // Each id is checked twice: through the lookup function, and through a board whose
    // configuration names only the device id.
    for (const Case& c : cases) {
        EXPECT_EQ(sim::TengigGenerationOfDevice(c.device), c.generation) << std::hex << c.device;
        sim::TengigBoardConfig config;
        config.device_id = c.device;
        EXPECT_EQ(TengigBoard(config).generation(), c.generation) << std::hex << c.device;
    }
    // A configuration may name the generation itself.
    sim::TengigBoardConfig config;
    config.generation = TengigGeneration::Third;
    EXPECT_EQ(TengigBoard(config).generation(), TengigGeneration::Third);
}

TEST(TengigGenerations, EveryGenerationsRegisterTableFollowsItsRows) {
    for (uint16_t device : {0x10C6, 0x1528, 0x1563, 0x15AC, 0x15C8, 0x10ED}) {
        // The trace prints the id in decimal, so a failure on 0x10C6 is reported under 4294.
        SCOPED_TRACE(std::to_string(device));
        // The walk is given a factory instead of a board, which lets it make boards of this id for
        // itself.
        hux_test::WalkRegisterTable([device] { return Board(device); });
    }
    // The second embedded variant keeps its NVM control, semaphores and
    // synchronisation register at other offsets.
    auto board = Board(0x15C8);
    // at() turns a register constant into the offset this board uses for it. Accesses through the
    // constants follow the move, while raw offsets such as 0x15F70 do not depend on it.
    EXPECT_EQ(board->at(TengigBoard::kEec), 0x15FF8u);
    EXPECT_EQ(board->at(TengigBoard::kSwFwSync), 0x15F78u);
    EXPECT_EQ((board->registers().read(0x15FF8) >> 11) & 0xFu, 7u);
    EXPECT_EQ(board->registers().read(0x15F70) & 1u, 0u); // SMBI taken by this read
    EXPECT_EQ(board->registers().read(0x15F70) & 1u, 1u);
    board->write(0x10010, 4, 0x12345678);
    EXPECT_EQ(board->registers().read(0x10010), 0x12345678u); // plain storage there
    EXPECT_EQ(Board(0x10C6)->at(TengigBoard::kCoreCtl), 0x04800u);
}

// ---- the shadow RAM -----------------------------------------------------------------------------

uint16_t EerdRead(TengigBoard& board, uint32_t word) {
    // The word address goes in from bit 2 and bit 0 starts the read, so word 0x100 is asked for
    // with 0x401. The data comes back in the upper half of the same register.
    board.write(TengigBoard::kEerd, 4, word << 2 | 1);
    return static_cast<uint16_t>(board.registers().read(TengigBoard::kEerd) >> 16);
}

// Address and start bit are placed as in EerdRead, with the value in the upper half. This changes
// the shadow RAM only; the flash banks wait for a commit.
void EewrWrite(TengigBoard& board, uint32_t word, uint16_t value) {
    board.write(TengigBoard::kEewr, 4, static_cast<uint32_t>(value) << 16 | word << 2 | 1);
}

TEST(TengigShadowRam, CommitCopiesIntoTheOtherBankAndAPowerCycleReloads) {
    auto board = sim::MakeTengigBoard(sim::TengigConfigFor(0x1528));
    ASSERT_EQ(board->nvm().size(), 2048u);
    // The flash holds two banks of 2048 words each, so bank 1 begins at byte 4096.
    ASSERT_EQ(board->shadow_ram().flash().size(), 4096u);
    // The size field in bits 11 to 14 holds 5, which matches the 2048 words: 2 to the power of 5 +
    // 6.
    EXPECT_EQ((board->registers().read(TengigBoard::kEec) >> 11) & 0xFu, 5u);
    // The word is taken from the image as it stands, so the test depends on no particular content.
    const uint16_t original = EerdRead(*board, 0x100);
    EXPECT_EQ(board->shadow_ram().flash_bank(0)[0x100], original);

    // A word written and not committed is lost in a power cycle.
    EewrWrite(*board, 0x100, 0x1234);
    EXPECT_EQ(EerdRead(*board, 0x100), 0x1234);
    EXPECT_EQ(board->shadow_ram().flash_bank(0)[0x100], original);
    board->shadow_ram().power_cycle();
    EXPECT_EQ(EerdRead(*board, 0x100), original);

    // Committed: the other bank takes the shadow RAM and becomes valid.
    EewrWrite(*board, 0x100, 0x1234);
    EXPECT_NE(board->registers().read(TengigBoard::kEec) & 0x04000000u, 0u); // nothing running
    // With three polls, the first two reads after the commit show bit 26 clear and the third shows
    // it set.
    board->faults().generations.commit_polls = 3;
    // Bit 23 asks for the commit, and the other bits are kept by reading them first. That read
    // happens before the commit begins, so it uses up none of the three polls.
    board->write(TengigBoard::kEec, 4, board->registers().read(TengigBoard::kEec) | 0x00800000);
    EXPECT_EQ(board->registers().read(TengigBoard::kEec) & 0x04000000u, 0u);
    EXPECT_EQ(board->registers().read(TengigBoard::kEec) & 0x04000000u, 0u);
    const uint32_t done = board->registers().read(TengigBoard::kEec);
    EXPECT_NE(done & 0x04000000u, 0u);
    EXPECT_NE(done & 0x02000000u, 0u); // the bank at byte 4096 is valid
    EXPECT_EQ(board->shadow_ram().valid_bank(), 1u);
    EXPECT_EQ(board->shadow_ram().flash_bank(1)[0x100], 0x1234);
    // The old bank keeps its content; only the valid mark has moved to the new one.
    EXPECT_EQ(board->shadow_ram().flash_bank(0)[0x100], original);
    EXPECT_EQ(board->counters().generations.flash_commits, 1u);
    // This reload takes bank 1, so the committed word survives where the uncommitted one was lost
    // before.
    board->shadow_ram().power_cycle();
    EXPECT_EQ(EerdRead(*board, 0x100), 0x1234);

    // A commit that never finishes copies nothing.
    board->faults().generations.commit_polls = sim::kTengigForever;
    EewrWrite(*board, 0x100, 0x5678);
    board->write(TengigBoard::kEec, 4, board->registers().read(TengigBoard::kEec) | 0x00800000);
    for (int i = 0; i < 100; ++i)
        EXPECT_EQ(board->registers().read(TengigBoard::kEec) & 0x04000000u, 0u);
    // Bank 1 is the valid one by now, so bank 0 is where this commit would have gone. It still has
    // the original word, and the commit count stays at 1.
    EXPECT_EQ(board->shadow_ram().flash_bank(0)[0x100], original);
    EXPECT_EQ(board->counters().generations.flash_commits, 1u);
}

TEST(TengigShadowRam, RegisterSemaphoreHeldBitsAndTheDebugRegister) {
    auto board = Board(0x1528);
    // Bit 31 works as test-and-set: a read that returns it clear has taken the semaphore, the next
    // read finds it set, and writing 0 gives it back.
    EXPECT_EQ(board->registers().read(TengigBoard::kSwFwSync) & 0x80000000u, 0u); // granted by this read
    EXPECT_NE(board->registers().read(TengigBoard::kSwFwSync) & 0x80000000u, 0u);
    board->write(TengigBoard::kSwFwSync, 4, 0);
    EXPECT_EQ(board->registers().read(TengigBoard::kSwFwSync) & 0x80000000u, 0u);
    // The check just above took the semaphore again, so it has to be released once more.
    board->write(TengigBoard::kSwFwSync, 4, 0);
    // Software does not write the firmware's bits.
    board->write(TengigBoard::kSwFwSync, 4, 0x61F1);
    // Of the bits in 0x61F1 only bit 0 stays. get() looks at the stored value, since an ordinary
    // register read would take the semaphore.
    EXPECT_EQ(board->registers().get(TengigBoard::kSwFwSync) & 0x61F1u, 0x1u);
    board->write(TengigBoard::kSwFwSync, 4, 0);

    // Firmware bit 0x20 held during the next two holds of the semaphore.
    board->shadow_ram().power_cycle();
    board->faults().generations.fw_hold_bits = 0x20;
    board->faults().generations.fw_hold_grants = 2;
    // In each pass the first read takes the semaphore, the second looks at the firmware bit while
    // it is held, and the write releases it for the next pass. The count of 2 covers the first two
    // holds, so the third sees the bit clear.
    for (int hold = 1; hold <= 3; ++hold) {
        EXPECT_EQ(board->registers().read(TengigBoard::kSwFwSync) & 0x80000000u, 0u);
        EXPECT_EQ(board->registers().read(TengigBoard::kSwFwSync) & 0x20u, hold <= 2 ? 0x20u : 0u) << hold;
        board->write(TengigBoard::kSwFwSync, 4, 0);
    }
    board->faults().generations.regsmp_stuck = true;
    // The semaphore was released at the end of the loop, so the bit seen here comes from the stuck
    // setting and not from an earlier holder.
    EXPECT_NE(board->registers().read(TengigBoard::kSwFwSync) & 0x80000000u, 0u);

    // Register 0x05010 takes no write, unless the board is a debug variant.
    board->write(0x05010, 4, 0x12345678);
    EXPECT_EQ(board->registers().read(0x05010), 0x0000A5A5u);
    sim::TengigBoardConfig config = sim::TengigConfigFor(0x1528);
    // The debug variant is a property of the configuration, so it takes a second board to see the
    // register accept a write.
    config.variant.debug_variant = true;
    TengigBoard debug(config);
    debug.write(0x05010, 4, 0x12345678);
    EXPECT_EQ(debug.registers().read(0x05010), 0x12345678u);
    // FWSM bit 0: a thermal sensor.
    EXPECT_EQ(board->registers().read(TengigBoard::kFwsm) & 1u, 1u);
    EXPECT_EQ(board->registers().read(0x110F4), 0u);
    EXPECT_EQ(board->registers().read(0x11048), 0u);
}

// ---- the sideband bus -----------------------------------------------------------------------------

TEST(TengigSideband, ThePairLatchesThenStoresOrAnswers) {
    auto board = Board(0x15AB);
    // Register 0x11144 takes the address in its low bits and the target from bit 28; 0x11148
    // carries the data. For a write the address has to be latched first, as the data write then
    // stores to whatever was latched.
    board->write(0x11144, 4, 0x420C | 0u << 28);
    board->write(0x11148, 4, 0xA5A50001);
    // The mask covers busy in bit 31 and the error fields in bits 18 to 27. The target bits lie
    // between them and are left out.
    EXPECT_EQ(board->registers().read(0x11144) & 0x8FFC0000u, 0u);
    EXPECT_EQ(board->generation_state().sideband.get(0, 0x420C), 0xA5A50001u);
    board->write(0x11144, 4, 0x4C | 2u << 28);
    board->write(0x11148, 4, 0x80000000);
    // Latching an address without writing data makes it a read. Going back to target 0 also shows
    // that the write to target 2 left its register alone.
    board->write(0x11144, 4, 0x420C);
    EXPECT_EQ(board->registers().read(0x11148), 0xA5A50001u);
    EXPECT_EQ(board->generation_state().sideband.get(2, 0x4C), 0x80000000u);
    EXPECT_EQ(board->generation_state().sideband.writes_to(2, 0x4C), std::vector<uint32_t>{0x80000000u});

    // Busy for two reads of the control register, then an error response.
    board->faults().generations.sideband_busy_reads = 2;
    // The status sits in bits 18 and 19 and the response code in bits 20 to 27. Both are checked
    // below from one stored read, the first one after the two busy answers.
    board->faults().generations.sideband_error = 0x3u << 18 | 0x5Au << 20;
    board->write(0x11144, 4, 0x820C);
    EXPECT_NE(board->registers().read(0x11144) & 0x80000000u, 0u);
    EXPECT_NE(board->registers().read(0x11144) & 0x80000000u, 0u);
    const uint32_t control = board->registers().read(0x11144);
    EXPECT_EQ(control & 0x80000000u, 0u);
    EXPECT_EQ((control >> 18) & 0x3u, 3u);
    EXPECT_EQ((control >> 20) & 0xFFu, 0x5Au);
}

// ---- the fourth generation's firmware -----------------------------------------------------------

class TengigFirmwareTest : public ::testing::Test {
  protected:
    // Sends a command of `words` dwords; answers the reply RAM.
    std::vector<uint32_t> Send(std::vector<uint32_t> words) {
        // The whole command has to be in the RAM before HICR is written, as that write makes the
        // firmware run it.
        for (size_t i = 0; i < words.size(); ++i)
            board->write(TengigBoard::kFlexMng + 4 * i, 4, words[i]);
        board->write(TengigBoard::kHicr, 4, 0x3);
        std::vector<uint32_t> reply;
        // Eight dwords are read back whatever the length of the command; a test looks only at
        // those its command answers.
        for (size_t i = 0; i < 8; ++i)
            reply.push_back(board->registers().read(TengigBoard::kFlexMng + 4 * static_cast<uint32_t>(i)));
        return reply;
    }
    // Bit 2 of HICR tells whether the firmware left a valid status, so this speaks about the
    // latest Send.
    bool StatusValid() { return (board->registers().read(TengigBoard::kHicr) & 0x4) != 0; }

    // GoogleTest builds a new fixture for each test, so each one starts with its own board, and
    // faults set in one do not reach the other.
    std::shared_ptr<TengigBoard> board = sim::MakeTengigBoard(sim::TengigConfigFor(0x1563));
};

TEST_F(TengigFirmwareTest, ShadowRamCommandsAndTheCommit) {
    // Three different values make the order in the reply visible: the words come back packed two
    // to a dword, the lower one first.
    board->nvm()[0x12] = 0x1111;
    board->nvm()[0x13] = 0x2222;
    board->nvm()[0x14] = 0x3333;
    // Read three words from word 0x12: byte address 0x24, 6 bytes.
    std::vector<uint32_t> reply = Send({0xFF060031, 0x24000000, 0x0600, 0});
    EXPECT_TRUE(StatusValid());
    EXPECT_EQ(reply[3], 0x22221111u);
    EXPECT_EQ(reply[4] & 0xFFFFu, 0x3333u);
    // The status byte is in bits 16 to 23 of the first dword. 1 is success; the failing command
    // further down answers 2.
    EXPECT_EQ((reply[0] >> 16) & 0xFFu, 1u);
    // The first dword holds, from its low byte up, the command, two length bytes and the checksum.
    // Address and length are big-endian in the buffer, so 0x24000000 means address 0x24 and 0x0600
    // means 6 bytes.
    const sim::TengigFirmware::Command read = board->generation_state().firmware.log().back();
    EXPECT_EQ(read.cmd, 0x31);
    EXPECT_EQ(read.byte1, 0);
    EXPECT_EQ(read.byte2, 6);
    EXPECT_EQ(read.checksum, 0xFF);
    EXPECT_EQ(read.address, 0x24u);
    EXPECT_EQ(read.length, 6u);

    // Write word 0x40, then commit into the other bank.
    (void)Send({0xFF0A0033, 0x80000000, 0x0200, 0xBEEF});
    // Byte address 0x80 is word 0x40. As with EEWR, the write reaches the shadow RAM and not the
    // flash; command 0x36 then does the commit.
    EXPECT_EQ(board->nvm()[0x40], 0xBEEF);
    EXPECT_NE(board->shadow_ram().flash_bank(0)[0x40], 0xBEEF);
    EXPECT_EQ(board->generation_state().firmware.log().back().data, 0xBEEF);
    (void)Send({0xFF000036});
    EXPECT_EQ(board->shadow_ram().valid_bank(), 1u);
    EXPECT_EQ(board->shadow_ram().flash_bank(1)[0x40], 0xBEEF);

    // A command made to fail: another status byte, or no status at all.
    board->faults().generations.firmware.status[0x33] = 0x02;
    reply = Send({0xFF0A0033, 0x80000000, 0x0200, 0x1234});
    EXPECT_TRUE(StatusValid());
    EXPECT_EQ((reply[0] >> 16) & 0xFFu, 2u);
    EXPECT_EQ(board->nvm()[0x40], 0xBEEF);
    // With no status at all bit 2 of HICR stays clear, which is what a caller waiting for an
    // answer would see.
    board->faults().generations.firmware.no_status.insert(0x31);
    (void)Send({0xFF060031, 0x24000000, 0x0200, 0});
    EXPECT_FALSE(StatusValid());
}

TEST_F(TengigFirmwareTest, TokenInternalPhyAndReceiveDisable) {
    // The port goes in the low byte and the type in the next, 0 to take the token and 1 to give it
    // back. The result is the status byte of the reply: 1 granted, 0x80 busy, 0x02 refused.
    auto token = [&](uint8_t port, uint8_t type) {
        const std::vector<uint32_t> reply =
            Send({0xFF00020A, static_cast<uint32_t>(port) | static_cast<uint32_t>(type) << 8});
        return static_cast<uint8_t>(reply[0] >> 16);
    };
    EXPECT_EQ(token(0, 0), 1);
    EXPECT_EQ(board->generation_state().firmware.token_holder(), 0);
    EXPECT_EQ(token(1, 0), 0x80); // the other port holds it
    EXPECT_EQ(token(0, 1), 1);
    // A holder of -1 means that nobody has the token.
    EXPECT_EQ(board->generation_state().firmware.token_holder(), -1);
    // The next two requests are answered busy although nobody holds the token, and the third is
    // granted.
    board->faults().generations.firmware.token_busy = 2;
    EXPECT_EQ(token(0, 0), 0x80);
    EXPECT_EQ(token(0, 0), 0x80);
    EXPECT_EQ(token(0, 0), 1);
    EXPECT_EQ(token(0, 1), 1);
    board->faults().generations.firmware.token_refused = true;
    EXPECT_EQ(token(0, 0), 0x02);

    // Internal PHY: write 0x89ABCDEF to sideband register 0x420C, read it back.
    (void)Send({0xFF000A0B, 0x0C420100, 0xAB890000, 0x0000EFCD});
    // The address and the value are big-endian and the value straddles two dwords: 0xAB890000
    // carries the bytes 0x89 and 0xAB in its upper half, 0x0000EFCD carries 0xCD and 0xEF in its
    // lower.
    EXPECT_EQ(board->generation_state().sideband.get(0, 0x420C), 0x89ABCDEFu);
    // The same command with 0 where the write had 1 is a read. The data comes back in the second
    // dword and the length byte of the reply is 4.
    const std::vector<uint32_t> reply = Send({0xFF000A0B, 0x0C420000, 0, 0});
    EXPECT_EQ(reply[1], 0xEFCDAB89u); // big-endian read data
    EXPECT_EQ((reply[0] >> 8) & 0xFFu, 4u);
    EXPECT_EQ(board->generation_state().firmware.log().back().value, 0x89ABCDEFu);
    // The sideband log marks this access as made by the firmware, which tells it apart from one
    // made through the register pair.
    EXPECT_TRUE(board->generation_state().sideband.log().back().firmware);

    // Receive disable clears bit 0 of 0x3000.
    board->write(0x03000, 4, 0x3);
    (void)Send({0xFF0001DE, 0x0});
    // The register held 0x3, so the bit left over shows that only bit 0 was cleared.
    EXPECT_EQ(board->registers().read(0x03000), 0x2u);
    EXPECT_EQ(board->generation_state().firmware.count(0xDE), 1u);
}

// ---- retimer and port expander ----------------------------------------------------------------

TEST(I2cRetimer, CombinedProtocolChecksItsCheckByte) {
    sim::I2cBus bus;
    auto retimer = std::make_shared<sim::I2cRetimer>(0xBE);
    // The expander is given the retimer because one of its outputs drives the retimer's reset.
    // Both sit on the same bus, and the test keeps its own pointers to look at their state
    // directly.
    auto expander = std::make_shared<sim::I2cPortExpander>(0xE0, retimer);
    bus.add_device(retimer);
    bus.add_device(expander);
    module3_test::I2cMaster m(bus);

    auto write16 = [&](uint16_t reg, uint16_t value, int bad) {
        // Register bits 8 to 14 go into the first byte, moved up by one; bit 0 is kept clear to
        // mark a write. Register 0x12B0 becomes 0x24 and 0xB0. Bit 7 is masked out of the first
        // byte but still travels in the second.
        uint8_t bytes[5] = {static_cast<uint8_t>((reg >> 7) & 0xFE), static_cast<uint8_t>(reg),
                            static_cast<uint8_t>(value >> 8), static_cast<uint8_t>(value), 0};
        // The check byte covers the four bytes before it. A non-zero `bad` spoils it on purpose.
        bytes[4] = static_cast<uint8_t>(sim::I2cCombinedCheck(bytes, 4) + bad);
        m.start();
        // After a byte that is not acknowledged the && sends no more, but the stop condition
        // always follows, so the bus is free for the next transfer.
        bool acked = m.write_byte(0xBE);
        for (uint8_t b : bytes)
            acked = acked && m.write_byte(b);
        m.stop();
        return acked;
    };
    EXPECT_TRUE(write16(0x12B0, 0x0009, 0));
    EXPECT_EQ(retimer->get(0x12B0), 0x0009);
    // A wrong check byte is not acknowledged, and the value is not stored: the register keeps 9,
    // and the list of writes shows only the good one.
    EXPECT_FALSE(write16(0x12B0, 0x0005, 1));
    EXPECT_EQ(retimer->get(0x12B0), 0x0009);
    EXPECT_EQ(retimer->bad_checks(), 1u);
    EXPECT_EQ(retimer->writes_to(0x12B0), std::vector<uint16_t>{0x0009});

    auto read16 = [&](uint16_t reg) {
        // Bit 0 set marks a read, so 0x12B0 is sent as 0x25 and 0xB0, followed by a check over
        // those two bytes.
        uint8_t bytes[3] = {static_cast<uint8_t>((reg >> 7) | 1), static_cast<uint8_t>(reg), 0};
        bytes[2] = sim::I2cCombinedCheck(bytes, 2);
        m.start();
        EXPECT_TRUE(m.write_byte(0xBE));
        for (uint8_t b : bytes)
            EXPECT_TRUE(m.write_byte(b));
        // A second start without a stop turns the transfer round, and 0xBF is the device address
        // with the read bit. The check byte in the answer covers the two data bytes alone.
        m.start();
        EXPECT_TRUE(m.write_byte(0xBF));
        const uint8_t high = m.read_byte(true);
        const uint8_t low = m.read_byte(true);
        const uint8_t check = m.read_byte(false);
        m.stop();
        const uint8_t data[2] = {high, low};
        EXPECT_EQ(check, sim::I2cCombinedCheck(data, 2));
        return static_cast<uint16_t>(high << 8 | low);
    };
    EXPECT_EQ(read16(0x0181), 1);
    EXPECT_EQ(read16(0x5001) & 1, 1);
    EXPECT_EQ(read16(0x12B0), 9);

    // Pulsing the expander's output bit 1 low (as an output) resets the
    // retimer: its scratch word is cleared.
    (void)write16(0x0002, 0x5AA5, 0);
    auto expander_write = [&](uint8_t reg, uint8_t value) {
        m.start();
        EXPECT_TRUE(m.write_byte(0xE0));
        EXPECT_TRUE(m.write_byte(reg));
        EXPECT_TRUE(m.write_byte(value));
        m.stop();
    };
    // Register 3 sets the directions, with 0 for an output, and register 1 the levels. 0xFD has
    // only bit 1 clear, so the pin is made an output and then driven low; 0xFF lets it go high
    // again and completes the one counted reset.
    expander_write(3, 0xFD);
    expander_write(1, 0xFD);
    EXPECT_TRUE(retimer->in_reset());
    expander_write(1, 0xFF);
    EXPECT_FALSE(retimer->in_reset());
    EXPECT_EQ(retimer->resets(), 1u);
    EXPECT_EQ(retimer->get(0x0002), 0);
    retimer->never_out_of_reset = true;
    retimer->eeprom_not_loaded = true;
    // A second pulse with the two flags set: register 0x0181 now reads 0 where it read 1 before,
    // and bit 0 of 0x5001 is clear.
    expander_write(1, 0xFD);
    expander_write(1, 0xFF);
    EXPECT_EQ(retimer->get(0x0181), 0);
    EXPECT_EQ(retimer->get(0x5001) & 1, 0);
}

// ---- the NL PHY's module window ---------------------------------------------------------------

uint16_t MdioRead45(TengigBoard& board, unsigned address, uint32_t device, uint32_t reg) {
    // A clause-45 access takes two commands, one to set the register address and one to read. The
    // PHY address starts at bit 21 and the device at bit 16, and the data comes back in the upper
    // half of MSRWD.
    board.write(TengigBoard::kMsca, 4, 0x40000000 | address << 21 | device << 16 | reg);
    board.write(TengigBoard::kMsca, 4, 0x4C000000 | address << 21 | device << 16 | reg);
    return static_cast<uint16_t>(board.registers().read(TengigBoard::kMsrwd) >> 16);
}

void MdioWrite45(TengigBoard& board, unsigned address, uint32_t device, uint32_t reg, uint16_t value) {
    // The value goes into the lower half of MSRWD first, because the last command takes it from
    // there.
    board.write(TengigBoard::kMsrwd, 4, value);
    board.write(TengigBoard::kMsca, 4, 0x40000000 | address << 21 | device << 16 | reg);
    board.write(TengigBoard::kMsca, 4, 0x44000000 | address << 21 | device << 16 | reg);
}

TEST(TengigNlPhy, ItsModuleWindowReadsTheModuleEeprom) {
    auto board = Board(0x10C6);
    EXPECT_EQ(MdioRead45(*board, 0, 1, 2), 0x0342);
    EXPECT_EQ(MdioRead45(*board, 0, 1, 3), 0x9050);
    board->i2c().device(0xA0)->regs[0x14] = 0x5C;
    board->faults().generations.nl_module_polls = 3;
    // The upper byte of the command is the module's bus address, 0x100 asks for a read and the low
    // byte is the offset: together 0xA114. Status 3 is busy, 1 done and 2 failed.
    MdioWrite45(*board, 0, 1, 0xC30A, 0xA000 | 0x100 | 0x14);
    EXPECT_EQ(MdioRead45(*board, 0, 1, 0xC30C) & 3, 3);
    EXPECT_EQ(MdioRead45(*board, 0, 1, 0xC30C) & 3, 3);
    EXPECT_EQ(MdioRead45(*board, 0, 1, 0xC30C) & 3, 1);
    // The byte read arrives in the upper half of the window's data register.
    EXPECT_EQ(MdioRead45(*board, 0, 1, 0xC30B), 0x5C00);
    // No module at 0xA2: the window fails; busy for ever on demand.
    MdioWrite45(*board, 0, 1, 0xC30A, 0xA200 | 0x100);
    // The setting of three polls is still in force, so these reads use it up before the result is
    // looked at.
    for (int i = 0; i < 3; ++i)
        (void)MdioRead45(*board, 0, 1, 0xC30C);
    EXPECT_EQ(MdioRead45(*board, 0, 1, 0xC30C) & 3, 2);
    board->faults().generations.nl_module_polls = sim::kTengigForever;
    MdioWrite45(*board, 0, 1, 0xC30A, 0xA000 | 0x100);
    for (int i = 0; i < 50; ++i)
        EXPECT_EQ(MdioRead45(*board, 0, 1, 0xC30C) & 3, 3);
    // Every request counts: the good one, the failed one and the one that never finishes.
    EXPECT_EQ(board->counters().generations.nl_module_reads, 3u);
}

// ---- MDIO: clause 22, clear-on-read and latched-low registers ---------------------------------------

TEST(TengigMdio, ClauseTwentyTwoAndLatchedRegisters) {
    auto marvell = Board(0x15E4);
    auto read22 = [&](unsigned reg) {
        // Clause 22 has no separate address step: one command carries PHY address 1 from bit 21
        // and the register number from bit 16. Bit 30 reads back clear when the command is done.
        marvell->write(TengigBoard::kMsca, 4, 0x58000000 | 1u << 21 | reg << 16);
        EXPECT_EQ(marvell->registers().read(TengigBoard::kMsca) & 0x40000000u, 0u);
        return static_cast<uint16_t>(marvell->registers().read(TengigBoard::kMsrwd) >> 16);
    };
    EXPECT_EQ(read22(2), 0x0141);
    EXPECT_EQ(read22(3), 0x0DD0);
    marvell->write(TengigBoard::kMsrwd, 4, 18);
    marvell->write(TengigBoard::kMsca, 4, 0x54000000 | 1u << 21 | 22u << 16);
    // Register 22 selects the page, so writing 18 there shows up as the PHY's current page and not
    // just as a stored value.
    EXPECT_EQ(marvell->mdio().phy(1)->page(), 18u);

    auto copper = Board(0x15AD);
    EXPECT_EQ(MdioRead45(*copper, 1, 1, 2), 0x0154);
    EXPECT_EQ(MdioRead45(*copper, 1, 1, 3), 0x0240);
    // An alarm reads once.
    copper->mdio().phy(1)->set_mmd(30, 0xFC00, 0x0001);
    EXPECT_EQ(MdioRead45(*copper, 1, 30, 0xFC00), 0x0001);
    EXPECT_EQ(MdioRead45(*copper, 1, 30, 0xFC00), 0x0000);
    // A link that dropped reads down once, then as it is.
    copper->mdio().phy(1)->set_mmd(7, 0x1, 0x0000);
    // The link is back before anyone reads, yet the 0 in between was latched. The first read of
    // bit 2 still reports the drop, and the second gives the present state.
    copper->mdio().phy(1)->set_mmd(7, 0x1, 0x0004);
    EXPECT_EQ(MdioRead45(*copper, 1, 7, 0x1) & 0x4, 0);
    EXPECT_EQ(MdioRead45(*copper, 1, 7, 0x1) & 0x4, 4);
}

// ---- the virtual function's mailbox -------------------------------------------------------------

TEST(TengigVirtualFunction, MailboxAndThePhysicalFunctionStandIn) {
    auto board = Board(0x10ED);
    EXPECT_EQ(board->registers().read(0x0010), 0x70000000u);
    EXPECT_EQ(board->registers().read(0x02FC) & 0x80u, 0x80u); // reset done, once
    EXPECT_EQ(board->registers().read(0x02FC) & 0x80u, 0u);
    board->write(0x0000, 4, 0x04000000);
    // The reset bit clears itself, so it never reads back as set here.
    EXPECT_EQ(board->registers().read(0x0000) & 0x04000000u, 0u);

    // The VF takes the buffer, writes a reset request and sends it.
    board->write(0x02FC, 4, 0x4);
    EXPECT_EQ(board->registers().read(0x02FC) & 0x4u, 0x4u);
    board->write(0x0200, 4, 0x1);
    // Bit 0 sends what is in the buffer at 0x0200, so the message has to be written before it.
    board->write(0x02FC, 4, 0x1);
    // One read is kept in a variable because reading clears bits 4 and 5; a second read for the
    // other check would no longer see them. Bit 2 is clear too, so the VF's hold on the buffer
    // ended with the send.
    const uint32_t mailbox = board->registers().read(0x02FC);
    EXPECT_EQ(mailbox & 0x30u, 0x30u);
    EXPECT_EQ(mailbox & 0x4u, 0u);
    EXPECT_EQ(board->registers().read(0x02FC) & 0x30u, 0u);  // cleared by the read
    EXPECT_EQ(board->registers().read(0x0200), 0xA0000001u); // acknowledged, serving
    EXPECT_EQ(board->registers().read(0x0204), 0x5A211B02u);
    // The reply carries six bytes, four in the dword before and two in the lower half of this one,
    // so the upper half is masked out.
    EXPECT_EQ(board->registers().read(0x0208) & 0xFFFFu, 0xED10u);
    ASSERT_EQ(board->vfs().vf_messages().size(), 1u);
    // The log keeps the request as it was sent, without the bits that the reply adds to it.
    EXPECT_EQ(board->vfs().vf_messages()[0].words[0], 0x1u);

    // Refusals, and a reset in progress for two reads.
    board->faults().generations.vf_refuse = true;
    board->write(0x0200, 4, 0x4 | 1u << 16);
    board->write(0x02FC, 4, 0x1);
    // The request 0x00010004 comes back with bits 29 and 30 added. The accepted request had bits
    // 29 and 31, so bit 30 is the refusal.
    EXPECT_EQ(board->registers().read(0x0200), 0x60010004u);
    board->faults().generations.vf_reset_in_progress_reads = 2;
    EXPECT_NE(board->registers().read(0x02FC) & 0x40u, 0u);
    EXPECT_NE(board->registers().read(0x02FC) & 0x40u, 0u);
    EXPECT_EQ(board->registers().read(0x02FC) & 0x40u, 0u);
}

// ---- the flow director's registers ------------------------------------------------------------------

TEST(TengigFlowDirector, InitDoneCommandsAndStatistics) {
    TengigBoard board;
    board.faults().generations.fdir_init_polls = 2;
    board.write(0xEE00, 4, 0x4A060000);
    // Bit 3 reports that the initialisation is done. With two polls the first read lacks it, and
    // the second returns the written value with 8 added.
    EXPECT_EQ(board.registers().read(0xEE00) & 0x8u, 0u);
    EXPECT_EQ(board.registers().read(0xEE00), 0x4A060008u);
    board.faults().generations.fdir_command_reads = 2;
    board.write(0xEE2C, 4, 0x3);
    // The command bits stay set while the command runs. With two reads the first still shows 3 and
    // the second shows the result.
    EXPECT_EQ(board.registers().read(0xEE2C) & 0x3u, 0x3u);
    EXPECT_EQ(board.registers().read(0xEE2C), 0u); // done, the filter not found
    // Now the filter is found. The first read after the command is still busy and is thrown away;
    // the second shows bit 2 alone.
    board.faults().generations.fdir_query_valid = true;
    board.write(0xEE2C, 4, 0x3);
    (void)board.registers().read(0xEE2C);
    EXPECT_EQ(board.registers().read(0xEE2C), 0x4u);
    board.faults().generations.fdir_init_polls = sim::kTengigForever;
    board.write(0xEE00, 4, 0);
    for (int i = 0; i < 20; ++i)
        EXPECT_EQ(board.registers().read(0xEE00) & 0x8u, 0u);
    // The counter is planted with set() and reads as 7 once; the read itself clears it.
    board.registers().set(0xEE54, 7);
    EXPECT_EQ(board.registers().read(0xEE54), 7u);
    EXPECT_EQ(board.registers().read(0xEE54), 0u);
    // Both writes to 0xEE00 count, including the one of value 0 whose initialisation never
    // finished.
    EXPECT_EQ(board.counters().generations.fdir_enables, 2u);
}

} // namespace
