// The 40-gigabit board's own registers: the chip registers with their
// presets, the timer on the virtual clock, the reset bits, the shadow RAM
// and the image builder, the host-memory-cache segments with the resolver,
// and the MDIO masters and GPIO pins.
#include <cstring>

#include "models/fortygig/fortygig_nvm.h"
#include "tests/module5/fortygig_fixture.h"

namespace fortygig_board_test {
namespace {

using fortygig_test::FortygigBoardTest;
using sim::FortygigBoard;

TEST_F(FortygigBoardTest, ChipRegistersReadTheirPresets) {
    sim::FortygigBoardConfig config;
    // Wider than three bits on purpose of the last check: the register shows the full 0x1F, while
    // pf_id() gives 7, its low three bits.
    config.pf_number = 0x1F;
    config.port = 2;
    config.port_disabled = {false, true, false, true};
    MakeBoard(config);
    struct Case {
        uint32_t offset;
        uint32_t value;
    };
    // The port-enable registers lie 4 bytes apart and read 1 for a disabled port, so ports 1 and 3
    // of the configuration above show up at +4 and +12.
    const Case cases[] = {
        {FortygigBoard::kPort, 2},
        {FortygigBoard::kPfNumber, 0x1F},
        {FortygigBoard::kPfNumberWidth, 0},
        {FortygigBoard::kDebugMode, 0},
        {FortygigBoard::kFirmwareReady, 0x18},
        {FortygigBoard::kResetControl, 8},
        {FortygigBoard::kResetStatus, 0},
        {FortygigBoard::kNvmGens, 0x020000C1},
        {FortygigBoard::kNvmFla, 0x40},
        {FortygigBoard::kShadowControl, 0x80000000},
        {FortygigBoard::kQueueAllocation, 0x803F0000},
        {FortygigBoard::kVfAllocation, 0},
        {FortygigBoard::kInterruptAllocation, 129u << 2},
        {FortygigBoard::kPortEnable, 0},
        {FortygigBoard::kPortEnable + 4, 1},
        {FortygigBoard::kPortEnable + 8, 0},
        {FortygigBoard::kPortEnable + 12, 1},
        {0xC2004, 7},
        {0xC200C, 5},
        {0xC2010, 6},
        {0xC2018, 6},
        {0xC2008, 1536},
        {FortygigBoard::kGpio + 4 * 22, 0x8},
    };
    // Each register is checked first and then overwritten with the complement of its value, so a
    // preset that took writes would differ in every bit when the loop below reads it again.
    for (const Case& c : cases) {
        EXPECT_EQ(board().reg(c.offset), c.value) << std::hex << c.offset;
        board().reg_write(c.offset, ~c.value);
    }
    // The presets are the device's: writes leave them.
    for (uint32_t offset : {FortygigBoard::kPort, FortygigBoard::kPfNumber, FortygigBoard::kNvmGens, 0xC2008u})
        EXPECT_EQ(board().reg(offset), board().registers().reset_value(offset)) << std::hex << offset;
    EXPECT_EQ(board().pf_id(), 7u);
}

// 0x3FFFFC is the last 32-bit register below 0x400000. The value is read back from the register
// model directly, so the library's write is not checked through the library's own read.
TEST_F(FortygigBoardTest, TheLibraryReachesTheWholeWindow) {
    sim::FortygigBoardConfig config;
    config.port = 3;
    MakeBoard(config);
    EXPECT_EQ(_HuxReadMacReg(handle(), FortygigBoard::kPort), 3u);
    EXPECT_EQ(HuxWriteMacRegister32(handle(), 0x3FFFFC, 0x5A), 0u);
    EXPECT_EQ(board().registers().get(0x3FFFFC), 0x5Au);
}

TEST_F(FortygigBoardTest, TheTimerCountsMicrosecondsOfVirtualTime) {
    const uint32_t start = board().reg(FortygigBoard::kTimer);
    host.advance_ns(1234000);
    // 1,234,000 ns are 1234 ticks of 1000 ns. The unsigned difference makes the starting value
    // irrelevant.
    EXPECT_EQ(board().reg(FortygigBoard::kTimer) - start, 1234u);
    // 2^32 ticks bring the 32-bit counter back to the same value and the extra 5000 ns add 5, so
    // the difference goes from 1234 to 1239.
    host.advance_ns((1ull << 32) * 1000 + 5000); // once round
    EXPECT_EQ(board().reg(FortygigBoard::kTimer) - start, 1239u);
    board().faults().timer_stuck = true;
    // Sampled after the fault is set, as the frozen value itself is not fixed by the test; 50 ms
    // later it must be the same.
    const uint32_t stuck = board().reg(FortygigBoard::kTimer);
    host.advance_ns(50000000);
    EXPECT_EQ(board().reg(FortygigBoard::kTimer), stuck);
}

TEST_F(FortygigBoardTest, ResetBits) {
    // The argument is the number of status reads that still show the reset. Reading uses them up,
    // so two reads give 3 and the third gives 0; an extra read in between would shift the result.
    board().begin_global_reset(2);
    EXPECT_EQ(board().reg(FortygigBoard::kResetStatus) & 3, 3u);
    EXPECT_EQ(board().reg(FortygigBoard::kResetStatus) & 3, 3u);
    EXPECT_EQ(board().reg(FortygigBoard::kResetStatus) & 3, 0u);
    // The function reset clears itself and the function's admin registers.
    board().reg_write(sim::kPfAdminRegisters.send_length, 32 | 0x80000000u);
    // The tools set is enabled as well to show how far the function reset goes: it clears the PF
    // set's length register and leaves this one.
    board().reg_write(sim::kToolsAdminRegisters.send_length, 32 | 0x80000000u);
    board().reg_write(FortygigBoard::kPfReset, 1);
    EXPECT_EQ(board().reg(FortygigBoard::kPfReset), 0u);
    EXPECT_EQ(board().counters().pf_resets, 1u);
    EXPECT_EQ(board().reg(sim::kPfAdminRegisters.send_length), 0u);
    EXPECT_EQ(board().reg(sim::kToolsAdminRegisters.send_length), 32 | 0x80000000u);
    // With the fault set the request bit stays at 1, which is what a caller polling for the end of
    // the reset would keep seeing.
    board().faults().pf_reset_stuck = true;
    board().reg_write(FortygigBoard::kPfReset, 1);
    EXPECT_EQ(board().reg(FortygigBoard::kPfReset), 1u);
}

TEST_F(FortygigBoardTest, ShadowRamReadsTakeTheirTime) {
    sim::FortygigBoardConfig config;
    config.shadow_ram_busy_reads = 2;
    MakeBoard(config);
    board().nvm()[0x123] = 0xBEEF;
    // Bit 30 starts the read and the word address sits from bit 14 up: 0x123 << 14 is 0x48C000, so
    // 0x4048C000 is written.
    board().reg_write(FortygigBoard::kShadowControl, 0x40000000u | 0x123u << 14);
    // Bit 31 is the done bit. The two configured busy reads show it clear and the third shows it
    // set, after which the word is in the upper half of the data register.
    EXPECT_EQ(board().reg(FortygigBoard::kShadowControl) >> 31, 0u);
    EXPECT_EQ(board().reg(FortygigBoard::kShadowControl) >> 31, 0u);
    EXPECT_EQ(board().reg(FortygigBoard::kShadowControl) >> 31, 1u);
    EXPECT_EQ(board().reg(FortygigBoard::kShadowData) >> 16, 0xBEEFu);
    // The fault holds the done bit clear even though no new read was started and the last one had
    // finished.
    board().faults().shadow_never_done = true;
    EXPECT_EQ(board().reg(FortygigBoard::kShadowControl) >> 31, 0u);
}

TEST(FortygigNvmImage, TheBuilderLaysOutWhatTheChipLayerReads) {
    using namespace sim::fortygig_nvm;
    sim::FortygigNvmOptions options;
    // Leaves room for both modules, which take 0x200 words each: A covers 0x100 to 0x2FF and B
    // covers 0x300 to 0x4FF.
    options.words = 1024;
    options.module_a = 0x100;
    options.module_b = 0x300;
    std::vector<uint16_t> image = sim::BuildFortygigNvm(options);
    EXPECT_EQ(image.size(), 1024u);
    EXPECT_EQ((image[kControl] >> 6) & 3, 1);
    EXPECT_EQ(image[kPbaFlags], 0xFAFA);
    const uint16_t pba = image[kPbaPointer];
    EXPECT_EQ(image[pba], 6); // "G12345-002": five words and the length
    // Two characters share a word with the first in the high byte, so "G1" is 0x4731.
    EXPECT_EQ(image[pba + 1], 'G' << 8 | '1');
    EXPECT_EQ(image[image[kOemPointer] + 0x83], 0x0102);
    EXPECT_EQ(image[image[kOemPointer] + 0x84], 0x0304);
    EXPECT_LT(image[kStructureVersion], 0x4000);
    EXPECT_EQ(image[kImageIdHigh] << 16 | image[kImageIdLow], 0x8000ABCD);
    EXPECT_EQ(image[kChecksum], sim::FortygigNvmChecksum(image));
    // The sum: every word but the checksum and the two modules.
    uint16_t sum = 0;
    for (size_t i = 0; i < image.size(); ++i)
        if (i != kChecksum && (i < 0x100 || i >= 0x300) && (i < 0x300 || i >= 0x500))
            sum = static_cast<uint16_t>(sum + image[i]);
    // The subtraction is done in int and may go negative, hence the cast back to 16 bits: a sum of
    // 0xC000 would give 0xFABA.
    EXPECT_EQ(image[kChecksum], static_cast<uint16_t>(0xBABA - sum));
    image[0x150] ^= 0xFFFF; // inside module A
    EXPECT_EQ(image[kChecksum], sim::FortygigNvmChecksum(image));
    options.valid_checksum = false;
    // The altered image still serves as the reference, because neither its checksum word nor
    // module A counts in the sum.
    EXPECT_NE(sim::BuildFortygigNvm(options)[kChecksum], sim::FortygigNvmChecksum(image));
}

TEST_F(FortygigBoardTest, TheResolverFollowsSegmentsAndPages) {
    // 4 MB hold two segments' worth: the lower 2 MB take the page descriptors and the page, the
    // upper 2 MB back segment 0.
    const uint64_t ram = host.physical().reserve(0x400000);
    uint8_t* bytes = host.physical().add_ram(ram, 0x400000);
    std::memset(bytes, 0, 0x400000);
    // Segment 0 direct at ram + 0x200000; segment 1 paged: its descriptors
    // at ram, page 3 of it at ram + 0x3000.
    auto latch = [this](uint32_t index, uint64_t address, uint32_t flags) {
        // The address and flags are staged first; the index write with bit 31 set comes last and
        // latches them into that segment. The flags share the low word with the address, so its
        // low 12 bits must be clear.
        board().reg_write(0xC0200, static_cast<uint32_t>(address >> 32));
        board().reg_write(0xC0100, static_cast<uint32_t>(address) | flags);
        board().reg_write(0xC0000, index | 0x80000000u);
    };
    // The two flag values differ in bit 1 alone, which is set for the direct segment and clear for
    // the paged one.
    latch(0, ram + 0x200000, 0x803);
    latch(1, ram, 0x801);
    const uint64_t page = (ram + 0x3000) | 1;
    // Page descriptors are 8 bytes each, so page 3 is at byte 24. Descriptor 4 keeps the zeros
    // from the memset and resolves to nothing.
    std::memcpy(bytes + 8 * 3, &page, 8);
    std::memcpy(bytes + 0x3000 + 0x10, "ctx", 3);
    EXPECT_EQ(board().hmc().resolve(0x1234), ram + 0x201234);
    // A segment spans 2 MB, so this offset falls in segment 1, page 3, byte 0x10. Offset 0x400000
    // would be segment 2, which was not latched.
    EXPECT_EQ(board().hmc().resolve(0x200000 + 3 * 0x1000 + 0x10), ram + 0x3010);
    EXPECT_FALSE(board().hmc().resolve(0x200000 + 4 * 0x1000).has_value()); // no page there
    EXPECT_FALSE(board().hmc().resolve(0x400000).has_value());              // no segment
    // Three bytes are read into four zeroed ones, which leaves the terminator EXPECT_STREQ needs.
    char text[4] = {};
    EXPECT_TRUE(board().hmc().read(0x200000 + 3 * 0x1000 + 0x10, {reinterpret_cast<uint8_t*>(text), 3}));
    EXPECT_STREQ(text, "ctx");
    // Object bases and counts as the function programs them: Rx object 2
    // at base 512 bytes (1 unit) + 32 x 2.
    board().reg_write(0xC6400, 1);
    EXPECT_EQ(board().hmc().object_offset(sim::HmcObject::Rx, 0, 2), 512u + 64u);
    // Offset 576 lies in segment 0, so the context address is that segment's backing plus 576.
    EXPECT_EQ(board().rx_context_address(2), ram + 0x200000 + 576);
    board().reg_write(0xC0300, 1 | 3u << 16);
    // The invalidation is recorded as the raw value written, and both segments are still there
    // afterwards.
    EXPECT_EQ(board().hmc().invalidations(), (std::vector<uint32_t>{1 | 3u << 16}));
    EXPECT_EQ(board().hmc().segments().size(), 2u);
    EXPECT_TRUE(board().dma().refusals().empty());
}

TEST_F(FortygigBoardTest, MdioCyclesReachThePhysOfTheirPort) {
    // PHY address 3 on port 1, with device 30's register 0xC430 preset to 0x0030. The other PHY
    // has address 5 on port 0, so a cycle sent to the wrong port finds no match.
    sim::MdioPhy& c45 = board().add_phy(3, {{30u << 16 | 0xC430, 0x0030}}, 1);
    sim::MdioPhy& c22 = board().add_clause22_phy(5, 0x01410CC0, 0);
    // Returns the command register as read back, where bit 30 still set means that the cycle has
    // not finished.
    auto command = [this](unsigned port, uint32_t value) {
        board().reg_write(FortygigBoard::kMdioCommand + 4 * port, value);
        return board().reg(FortygigBoard::kMdioCommand + 4 * port);
    };
    // Read data arrives in the upper half of the data register, while data to write goes into the
    // lower half.
    auto data = [this](unsigned port) { return board().reg(FortygigBoard::kMdioData + 4 * port) >> 16; };
    // Clause 45 on port 1: address, read, write.
    EXPECT_EQ(command(1, 0xC0000000u | 0xC430 | 30u << 16 | 3u << 21) & 0x40000000u, 0u);
    command(1, 0xCC000000u | 30u << 16 | 3u << 21);
    // The read command carries just the device and PHY address; the register number 0xC430 comes
    // from the address cycle before it, and the write below relies on the same one.
    EXPECT_EQ(data(1), 0x0030u);
    // The data has to be in place before the command, which starts the cycle.
    board().reg_write(FortygigBoard::kMdioData + 4, 0x0100);
    command(1, 0xC4000000u | 30u << 16 | 3u << 21);
    EXPECT_EQ(c45.get_mmd(30, 0xC430), 0x0100);
    // Clause 22 on port 0.
    command(0, 0x58000000u | 2u << 16 | 5u << 21);
    // Register 2 holds the upper half of the identifier given above, 0x0141 of 0x01410CC0. Clause
    // 22 puts the register number in the command itself, so there is no address cycle.
    EXPECT_EQ(data(0), 0x0141u);
    board().reg_write(FortygigBoard::kMdioData, 0x1234);
    command(0, 0x54000000u | 9u << 16 | 5u << 21);
    EXPECT_EQ(c22.get(0, 9), 0x1234);
    command(0, 0x58000000u | 2u << 16 | 6u << 21); // nobody at 6
    // With no PHY driving the line, a read returns all ones.
    EXPECT_EQ(data(0), 0xFFFFu);
    board().faults().mdio_never_done = true;
    EXPECT_NE(command(0, 0x58000000u | 2u << 16 | 5u << 21) & 0x40000000u, 0u);
}

} // namespace
} // namespace fortygig_board_test
