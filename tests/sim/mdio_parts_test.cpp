// The management-interface parts of the older gigabit boards: the PHY
// reached bit by bit on two lines, the MAC-PHY interconnect behind one
// control register, and the two PHY paging schemes of their PHYs.
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>

#include "models/parts/mac_phy_interconnect.h"
#include "models/parts/mdio_bitbang.h"
#include "models/parts/mdio_phy.h"

namespace {

// A station on the two lines, clocking each bit it drives on a rising edge.
class Station {
  public:
    explicit Station(sim::MdioBitBang& lines) : lines_(lines) {}
    // Sends the low `bits` bits, highest first. Data is set up while the clock is low and held
    // through the rising edge, so the level is stable when the other side samples it.
    void out(uint32_t value, unsigned bits) {
        for (int i = static_cast<int>(bits) - 1; i >= 0; --i) {
            const bool bit = (value >> i) & 1u;
            lines_.drive(false, bit, true);
            lines_.drive(true, bit, true);
        }
        // Leaves the clock low, so the next call's first rising edge belongs to its own first bit.
        lines_.drive(false, true, true);
    }
    void preamble(unsigned ones = 32) { out(0xFFFFFFFFu, ones); }
    // Released line: one clock of turnaround, then 16 bits read after each
    // rising edge, then one idle clock.
    uint16_t in() {
        // The line must be released before the turnaround clock, or the station would still be
        // driving when the PHY answers.
        lines_.drive(false, true, false);
        clock();
        uint16_t value = 0;
        for (int i = 0; i < 16; ++i) {
            lines_.drive(true, true, false);
            // The shift binds tighter than the or, so the first bit read ends up in bit 15.
            value = static_cast<uint16_t>(value << 1 | (lines_.data_line() ? 1u : 0u));
            lines_.drive(false, true, false);
        }
        clock();
        return value;
    }
    void clock() {
        lines_.drive(true, true, false);
        lines_.drive(false, true, false);
    }
    uint16_t read(uint32_t phy, uint32_t reg) {
        preamble();
        // Four bits of start and opcode, then five each for PHY and register: PHY 1, register 2
        // gives 0x1822. Nothing is masked, so an address above 31 would spill into the field above
        // it.
        out(0x6u << 10 | phy << 5 | reg, 14); // start 01, read 10
        return in();
    }
    void write(uint32_t phy, uint32_t reg, uint16_t value, uint32_t turnaround = 0x2) {
        preamble();
        out(0x5u << 10 | phy << 5 | reg, 14); // start 01, write 01
        // Two turnaround bits and 16 data bits go out as one run: the default turnaround with
        // 0x0DE1 sends 0x20DE1. A caller passes another turnaround to spoil the frame.
        out(turnaround << 16 | value, 18);
    }

  private:
    sim::MdioBitBang& lines_;
};

struct BitBang : ::testing::Test {
    BitBang() {
        bus.attach(1, phy);
        phy->set(0, 1, 0x7949);
    }
    // Member order matters: the bus must exist before the lines that refer to it, and the lines
    // before the station.
    std::shared_ptr<sim::MdioPhy> phy = std::make_shared<sim::MdioPhy>(0x01410C20);
    sim::MdioBus bus;
    sim::MdioBitBang lines{bus};
    Station station{lines};
};

TEST_F(BitBang, ReadsAndWritesFramesOfAPhy) {
    EXPECT_EQ(station.read(1, 2), 0x0141u);
    EXPECT_EQ(station.read(1, 3), 0x0C20u);
    EXPECT_EQ(station.read(1, 1), 0x7949u);
    station.write(1, 4, 0x0DE1);
    EXPECT_EQ(phy->get(0, 4), 0x0DE1u);
    EXPECT_EQ(station.read(1, 4), 0x0DE1u);
    // Three reads, the write and the read back make five frames, so the write is at index 3. The
    // assertion stops the test before a shorter log is indexed.
    ASSERT_EQ(lines.frames().size(), 5u);
    const sim::MdioBitBang::Frame& written = lines.frames()[3];
    EXPECT_TRUE(written.write);
    EXPECT_EQ(written.phy, 1u);
    EXPECT_EQ(written.reg, 4u);
    EXPECT_EQ(written.value, 0x0DE1u);
    EXPECT_TRUE(written.answered);
    EXPECT_EQ(lines.malformed(), 0u);
    // The line is pulled up again once the frame ends.
    EXPECT_TRUE(lines.data_line());
}

TEST_F(BitBang, NobodyAtTheAddressReadsAllOnes) {
    // With no PHY pulling the released line low, all 16 samples are ones. The frame is still
    // logged, but as unanswered.
    EXPECT_EQ(station.read(7, 2), 0xFFFFu);
    ASSERT_EQ(lines.frames().size(), 1u);
    EXPECT_FALSE(lines.frames()[0].answered);
    station.write(7, 0, 0x8000);
    ASSERT_EQ(lines.frames().size(), 2u);
    EXPECT_FALSE(lines.frames()[1].answered);
}

TEST_F(BitBang, AShortPreambleOrABadTurnaroundBreaksTheFrame) {
    station.preamble(20);
    station.out(0x6u << 10 | 1u << 5 | 2u, 14);
    EXPECT_TRUE(lines.frames().empty());
    EXPECT_GE(lines.malformed(), 1u);
    const uint64_t before = lines.malformed();
    // Turnaround 11 instead of 10, after a full preamble and a valid header, so only the
    // turnaround can be what rejects the frame.
    station.write(1, 4, 0x1234, 0x3);
    EXPECT_TRUE(lines.frames().empty());
    EXPECT_EQ(phy->get(0, 4), 0u);
    EXPECT_EQ(lines.malformed(), before + 1);
    // The next whole frame goes through.
    EXPECT_EQ(station.read(1, 2), 0x0141u);
}

TEST_F(BitBang, AResetForgetsTheFrameInProgress) {
    station.preamble();
    station.out(0x5u << 10 | 1u << 5 | 4u, 14);
    lines.reset();
    // These would have been the turnaround and data of the write begun above. After the reset they
    // arrive without preamble or header and must not complete it.
    station.out(0x2u << 16 | 0x5555u, 18);
    EXPECT_TRUE(lines.frames().empty());
    EXPECT_EQ(phy->get(0, 4), 0u);
    station.write(1, 4, 0x5555);
    EXPECT_EQ(phy->get(0, 4), 0x5555u);
}

TEST(MacPhyInterconnect, WritesAndReadsThroughTheControlRegister) {
    sim::MacPhyInterconnect link;
    link.write_control(0x00040123); // register 4 takes 0x0123
    EXPECT_EQ(link.get(4), 0x0123u);
    EXPECT_EQ(link.control(), 0x00040123u);
    link.set(9, 0xBEEF);
    // For a read, the low 16 bits are left zero and come back holding the register's value.
    link.write_control(sim::MacPhyInterconnect::kReadBit | 9u << 16);
    EXPECT_EQ(link.control(), sim::MacPhyInterconnect::kReadBit | 9u << 16 | 0xBEEFu);
    // Only the two control writes are logged; the direct set of register 9 is not.
    ASSERT_EQ(link.log().size(), 2u);
    EXPECT_TRUE(link.log()[0].write);
    EXPECT_EQ(link.log()[0].reg, 4u);
    EXPECT_FALSE(link.log()[1].write);
    EXPECT_EQ(link.log()[1].value, 0xBEEFu);
    // Register bits beyond 20:16 are dropped.
    link.write_control(0x003F0001 & ~sim::MacPhyInterconnect::kReadBit);
    // The register field was written as 0x3F; keeping five bits of it leaves 31.
    EXPECT_EQ(link.get(31), 0x0001u);
}

TEST(MdioPhyPaging, Register29NamesTheRegisterThat30Reaches) {
    sim::MdioPhy phy(0x01410C50, sim::MdioPhy::Paging::Register29Indirect);
    phy.write(29, 0x0005);
    phy.write(30, 0x0101);
    phy.write(29, 0x0006);
    phy.write(30, 0x0202);
    EXPECT_EQ(phy.upper_page(), 6u);
    EXPECT_EQ(phy.read(30), 0x0202u);
    // Selecting 5 again shows that the write made under 6 went to a separate copy of register 30.
    phy.write(29, 0x0005);
    EXPECT_EQ(phy.read(30), 0x0101u);
    EXPECT_EQ(phy.get(5, 30), 0x0101u);
    EXPECT_EQ(phy.get(6, 30), 0x0202u);
    // The rest is flat, register 29 itself included.
    phy.write(16, 0x0068);
    EXPECT_EQ(phy.read(16), 0x0068u);
    EXPECT_EQ(phy.read(29), 0x0005u);
    EXPECT_EQ(phy.page(), 0u);
}

TEST(MdioPhyPaging, Register22PagesTheLowRegistersAnd29TheTopTwo) {
    sim::MdioPhy phy(0x01410CC0, sim::MdioPhy::Paging::Register22And29);
    phy.write(22, 2);
    phy.write(21, 0x1111);
    // Register 22 is 2 here but register 29 is still 0, so this value lands in upper page 0.
    phy.write(30, 0x3333);
    phy.write(29, 3);
    phy.write(30, 0x4444);
    phy.write(31, 0x5555);
    EXPECT_EQ(phy.page(), 2u);
    EXPECT_EQ(phy.upper_page(), 3u);
    EXPECT_EQ(phy.get(2, 21), 0x1111u);
    // Registers 30 and 31 follow register 29's page, not register 22's.
    EXPECT_EQ(phy.get(0, 30), 0x3333u);
    EXPECT_EQ(phy.get(3, 30), 0x4444u);
    EXPECT_EQ(phy.get(3, 31), 0x5555u);
    // Going back to page 0 hides the value in register 21, while register 30 still answers from
    // upper page 3.
    phy.write(22, 0);
    EXPECT_EQ(phy.read(21), 0u);
    EXPECT_EQ(phy.read(30), 0x4444u);
    phy.write(29, 0);
    EXPECT_EQ(phy.read(30), 0x3333u);
    phy.write(22, 2);
    EXPECT_EQ(phy.read(21), 0x1111u);
}

} // namespace
