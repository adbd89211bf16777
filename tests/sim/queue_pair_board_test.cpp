// The queue-pair board on its own, through each function's direct window:
// the NVM command pair, the flash command pair over the 1 MB SPI chip, the
// windows onto the shared indexed space, MDIO frames to both PHY kinds with
// the 10-gigabit firmware stand-in, link and lanes, and the statistics.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "models/queue_pair/queue_pair_board.h"

namespace queue_pair_board_test {
namespace {

using sim::QueuePairBoard;

struct Chip {
    explicit Chip(const sim::QueuePairBoardConfig& config = {}) : board(config) {}
    uint32_t read(unsigned port, uint32_t offset) { return static_cast<uint32_t>(board.read(port, offset, 4)); }
    void write(unsigned port, uint32_t offset, uint32_t value) { board.write(port, offset, 4, value); }
    // An indexed register through window k of a port.
    uint32_t indexed(unsigned port, uint32_t reg, unsigned k = 0) {
        write(port, 0x50 + 8 * k, reg);
        return read(port, 0x54 + 8 * k);
    }
    void set_indexed(unsigned port, uint32_t reg, uint32_t value, unsigned k = 0) {
        write(port, 0x50 + 8 * k, reg);
        write(port, 0x54 + 8 * k, value);
    }
    // Polls a command register until its busy bits clear (at most `polls`).
    unsigned polls_until_clear(unsigned port, uint32_t offset, uint32_t bits, unsigned polls = 10) {
        for (unsigned n = 1; n <= polls; ++n)
            if ((read(port, offset) & bits) == 0)
                return n;
        return 0;
    }
    uint16_t mdio45_read(uint32_t address, uint32_t device, uint32_t reg) {
        set_indexed(0, 0x2084, address << 23 | 0x20000 | device << 18 | reg);
        set_indexed(0, 0x21F0, 1);
        set_indexed(0, 0x2084, address << 23 | 0x30020000 | device << 18);
        set_indexed(0, 0x21F0, 1);
        return static_cast<uint16_t>(indexed(0, 0x2084));
    }
    void mdio45_write(uint32_t address, uint32_t device, uint32_t reg, uint16_t value) {
        set_indexed(0, 0x2084, address << 23 | 0x20000 | device << 18 | reg);
        set_indexed(0, 0x2084, address << 23 | 0x10020000 | device << 18 | value);
    }
    QueuePairBoard board;
};

TEST(QueuePairBoard, NvmWordsReadAndWriteBehindTheCommandPair) {
    Chip chip;
    // Port 1 reads word 55 (the software signature) of the shared NVM.
    chip.write(1, 0x20, 55 | 0x10000);
    EXPECT_EQ(chip.polls_until_clear(1, 0x20, 0x10000), 3u) << "busy for two reads";
    EXPECT_EQ(chip.read(1, 0x24) & 0xFFFF, 0x5753u);
    // Port 0 writes word 200.
    chip.write(0, 0x24, 0xBEEF);
    chip.write(0, 0x20, 200 | 0x20000);
    EXPECT_NE(chip.polls_until_clear(0, 0x20, 0x20000), 0u);
    EXPECT_EQ(chip.board.nvm()[200], 0xBEEFu);
    // A word past the part does nothing; a never-done request stays set.
    chip.write(0, 0x20, 1024 | 0x20000);
    EXPECT_EQ(chip.board.counters().nvm_writes, 1u);
    chip.board.faults().nvm_never_done = true;
    chip.write(0, 0x20, 1 | 0x10000);
    EXPECT_EQ(chip.polls_until_clear(0, 0x20, 0x10000, 50), 0u);
}

TEST(QueuePairBoard, FlashCommandsReachTheChip) {
    sim::QueuePairBoardConfig config;
    config.flash_busy_reads = 1;
    config.flash_chip_busy_reads = 1;
    Chip chip(config);
    auto command = [&](uint8_t opcode, uint32_t argument) {
        chip.write(0, 0x28, static_cast<uint32_t>(opcode) << 24 | argument);
        return chip.polls_until_clear(0, 0x28, 1);
    };
    // The chip's status: write in progress for a read after a program.
    auto settle = [&] {
        for (int i = 0; i < 4; ++i) {
            command(0x05, 0);
            if ((chip.read(0, 0x2C) & 1) == 0)
                return true;
        }
        return false;
    };
    EXPECT_EQ(chip.read(0, 0x28) & 6, 2u) << "FIFO idle";
    chip.write(0, 0x2C, 0x44332211);
    EXPECT_EQ(command(0x06, 0), 2u) << "busy for one read";
    command(0x02, 0x1234);
    EXPECT_TRUE(settle());
    EXPECT_EQ(chip.board.flash().bytes()[0x1234], 0x11);
    EXPECT_EQ(chip.board.flash().bytes()[0x1237], 0x44);
    command(0x0B, 0x1236); // the dword at 0x1234
    EXPECT_EQ(chip.read(0, 0x2C), 0x44332211u);
    EXPECT_TRUE(settle());
    command(0x06, 0);
    command(0xD8, 0x10000 + 8);
    EXPECT_TRUE(settle());
    command(0x06, 0);
    command(0xC7, 0);
    EXPECT_TRUE(settle());
    EXPECT_EQ(chip.board.flash().bytes()[0x1234], 0xFF);
    EXPECT_EQ(chip.board.flash().bytes().size(), 0x100000u);
    // A plain read is no opcode of the controller's.
    chip.write(0, 0x28, 0x03000000);
    EXPECT_EQ(chip.board.counters().flash_opcode_errors, 1u);
    // Faults: busy for ever, the FIFO not idle for two reads.
    chip.board.faults().flash_fifo_busy_reads = 2;
    EXPECT_EQ(chip.read(0, 0x28) & 6, 0u);
    EXPECT_EQ(chip.read(0, 0x28) & 6, 0u);
    EXPECT_EQ(chip.read(0, 0x28) & 6, 2u);
    chip.board.faults().flash_busy_forever = true;
    EXPECT_EQ(command(0x05, 0), 0u);
}

TEST(QueuePairBoard, WindowsReachTheSharedIndexedSpace) {
    Chip chip;
    chip.set_indexed(1, 0x220C, 1, 1);
    EXPECT_EQ(chip.indexed(0, 0x220C, 3), 1u) << "both functions see one indexed space";
    EXPECT_EQ(chip.board.indexed().get(0x220C), 1u);
    // The link: status latched 0x0F0F0000 and the four lanes, from the wire.
    chip.board.set_link(1, false);
    EXPECT_EQ(chip.indexed(0, 0x2800), 0x0F0F0000u);
    EXPECT_EQ(chip.indexed(0, 0x280C) & 0xF, 0xFu);
    EXPECT_EQ(chip.indexed(1, 0x2A00, 1), 0u);
    EXPECT_EQ(chip.indexed(1, 0x2A0C, 1) & 0xF, 0u);
    chip.board.faults().lanes_down = 0x4;
    EXPECT_EQ(chip.indexed(0, 0x280C) & 0xF, 0xBu);
    // Counters clear on read; a 64-bit pair clears with its high half.
    chip.board.statistics(1).add(sim::MacStat::GoodTransmitted, 5);
    chip.board.indexed().set(0x2338, 7);
    EXPECT_EQ(chip.indexed(1, 0x2308, 1), 5u);
    EXPECT_EQ(chip.indexed(1, 0x230C, 1), 0u);
    EXPECT_EQ(chip.indexed(1, 0x2308, 1), 0u);
    EXPECT_EQ(chip.indexed(1, 0x2338, 1), 7u);
    EXPECT_EQ(chip.indexed(1, 0x2338, 1), 0u);
}

TEST(QueuePairBoard, MdioFramesReachThePhysAndTheirFirmware) {
    Chip chip; // 10-gigabit PHYs at 2 and 3
    sim::QueuePairTengigPhy& phy = *chip.board.tengig_phy(0);
    // Clause 45 sets the done flag, which a written 1 clears.
    chip.set_indexed(0, 0x2084, 2u << 23 | 0x20000 | 1u << 18 | 2);
    EXPECT_EQ(chip.indexed(0, 0x21F0) & 1, 1u);
    chip.set_indexed(0, 0x21F0, 1);
    EXPECT_EQ(chip.indexed(0, 0x21F0) & 1, 0u);
    EXPECT_EQ(chip.mdio45_read(2, 1, 2), 0x0362u);
    // Port 1's PHY through per-port device 32 + 1 on address 2 | 1.
    EXPECT_EQ(chip.mdio45_read(2, 32 + 1, 3), 0x5D20u);
    // The firmware: no heartbeat and not ready until started.
    EXPECT_EQ(chip.mdio45_read(2, 3, 0xD7EE), chip.mdio45_read(2, 3, 0xD7EE));
    EXPECT_EQ(chip.mdio45_read(2, 3, 0xD7FD), 0u);
    chip.mdio45_write(2, 1, 0xC300, 2);
    EXPECT_TRUE(phy.running());
    EXPECT_NE(chip.mdio45_read(2, 3, 0xD7EE), chip.mdio45_read(2, 3, 0xD7EE));
    std::vector<uint16_t> ready;
    for (int i = 0; i < 5; ++i)
        ready.push_back(chip.mdio45_read(2, 3, 0xD7FD));
    EXPECT_EQ(ready, (std::vector<uint16_t>{0x10, 0x20, 0x2F, 0x70, 0x70}));
    phy.faults().firmware_stopped = true;
    EXPECT_EQ(chip.mdio45_read(2, 3, 0xD7EE), chip.mdio45_read(2, 3, 0xD7EE));
    // Port 1's stopped firmware, kicked, gets ready; never-ready stays low.
    sim::QueuePairTengigPhy& other = *chip.board.tengig_phy(1);
    chip.mdio45_write(3, 3, 0xE854, 0xC0);
    chip.mdio45_write(3, 3, 0xE854, 0x40);
    EXPECT_NE(chip.mdio45_read(3, 3, 0xD7FD), 0u);
    other.faults().never_ready = true;
    EXPECT_LT(chip.mdio45_read(3, 3, 0xD7FD), 0x30u);
    // Loopback and link.
    chip.mdio45_write(2, 4, 0xC000, 0x4000);
    EXPECT_TRUE(phy.loopback());
    EXPECT_EQ(chip.mdio45_read(2, 3, 0x21) & 0x8000, 0x8000u);
    EXPECT_EQ(chip.mdio45_read(2, 7, 0x30), 0x19u);
    // The done flag stays clear on demand.
    chip.board.faults().mdio_never_done = true;
    chip.set_indexed(0, 0x2084, 2u << 23 | 0x20000 | 1u << 18 | 2);
    EXPECT_EQ(chip.indexed(0, 0x21F0) & 1, 0u);
}

TEST(QueuePairBoard, GigabitPhyResetTakesReads) {
    sim::QueuePairBoardConfig config;
    config.nvm.phy_kinds = {2, 1, 0, 0};
    Chip chip(config);
    ASSERT_NE(chip.board.gigabit_phy(0), nullptr);
    EXPECT_EQ(chip.board.tengig_phy(1), nullptr) << "a CX4 port has no PHY";
    auto read0 = [&] {
        chip.set_indexed(0, 0x2084, 0x60020000u | 2u << 23);
        return chip.indexed(0, 0x2084) & 0xFFFF;
    };
    chip.set_indexed(0, 0x2084, 0x50020000u | 2u << 23 | 0x8000);
    EXPECT_EQ(read0() & 0x8000, 0x8000u);
    EXPECT_EQ(read0() & 0x8000, 0u);
    EXPECT_EQ(chip.indexed(0, 0x21F0) & 1, 0u) << "clause 22 sets no done flag";
    chip.board.gigabit_phy(0)->reset_stuck() = true;
    chip.set_indexed(0, 0x2084, 0x50020000u | 2u << 23 | 0x8000);
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(read0() & 0x8000, 0x8000u);
}

} // namespace
} // namespace queue_pair_board_test
