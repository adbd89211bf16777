// The gigabit board model and the Quarrin NVM image on their own.
#include <gtest/gtest.h>

#include "models/gigabit/gigabit_board.h"
#include "models/gigabit/gigabit_nvm_image.h"
#include "tests/support/register_walk.h"

namespace {

TEST(GigabitNvmImage, QuarrinImageHoldsWhatTheRoadNeeds) {
    sim::QuarrinImageOptions options;
    options.vpd = {0x0082, 0x0010};
    const auto image = sim::build_quarrin_nvm(options);
    ASSERT_EQ(image.size(), 4096u);
    for (uint16_t first : sim::kQuarrinSections)
        EXPECT_EQ(sim::gigabit_section_sum(image, first), 0xBABA) << first;
    EXPECT_EQ(image[0x12], 0x581F);
    EXPECT_EQ(image[0], 0x1B00);
    EXPECT_EQ(image[2], 0x504D);
    EXPECT_EQ(image[0x80 + 2], 0x514D); // function 1: one address up
    EXPECT_EQ(image[0x2F], 0x0400);
    EXPECT_EQ(image[0x400], 0x0082);
    EXPECT_EQ(image[0x401], 0x0010);
    EXPECT_EQ(image[0x402], 0xFFFF);
    // The size word as the size detection reads it: bits 15:14 = 01b,
    // bits 3:0 non-zero, bit 4 set, 2^(bits 13:10 + 6) words.
    EXPECT_EQ(image[0x12] >> 14, 1);
    EXPECT_NE(image[0x12] & 0xF, 0);
    EXPECT_NE(image[0x12] & 0x10, 0);
    EXPECT_EQ(1u << (((image[0x12] >> 10) & 0xF) + 6), image.size());
}

class BoardPair : public ::testing::Test {
  protected:
    void SetUp() override {
        eeprom = sim::make_quarrin_eeprom(sim::build_quarrin_nvm());
        sim::GigabitBoard::Config config;
        first = std::make_unique<sim::GigabitBoard>(eeprom, config);
        config.lan_id = 3;
        fourth = std::make_unique<sim::GigabitBoard>(eeprom, config);
    }
    uint32_t read(sim::GigabitBoard& board, uint32_t offset) { return static_cast<uint32_t>(board.read(offset, 4)); }
    void write(sim::GigabitBoard& board, uint32_t offset, uint32_t value) { board.write(offset, 4, value); }
    std::shared_ptr<sim::SpiEeprom> eeprom;
    std::unique_ptr<sim::GigabitBoard> first;
    std::unique_ptr<sim::GigabitBoard> fourth;
};

TEST_F(BoardPair, FunctionsShareOneNvm) {
    EXPECT_EQ(read(*first, 0x8) & 0xC, 0u);
    EXPECT_EQ(read(*fourth, 0x8) & 0xC, 0xCu);
    eeprom->words()[0x100] = 0x4242;
    write(*fourth, 0x14, 0x100 << 2 | 1);
    EXPECT_EQ(read(*fourth, 0x14), 0x4242u << 16 | 0x100 << 2 | 2);
    write(*first, 0x14, (0x100 + 4096) << 2 | 1); // addresses alias
    EXPECT_EQ(read(*first, 0x14) >> 16, 0x4242u);
}

TEST_F(BoardPair, ControlRegisterBits) {
    const uint32_t eecd = read(*first, 0x10);
    EXPECT_EQ(eecd & 0x80, 0u);  // no grant without a request
    EXPECT_NE(eecd & 0x100, 0u); // present
    EXPECT_NE(eecd & 0x200, 0u); // auto-read done
    EXPECT_NE(eecd & 0x400, 0u); // 16-bit addressing
    EXPECT_EQ((eecd >> 11) & 0xF, 6u);
    write(*first, 0x10, eecd | 0x40);
    EXPECT_NE(read(*first, 0x10) & 0x80, 0u);
    first->control().set_eecd_errors(0x38000);
    EXPECT_EQ(read(*first, 0x10) & 0x38000, 0x38000u);
    write(*first, 0x10, read(*first, 0x10)); // an ordinary write keeps them
    EXPECT_EQ(first->control().eecd_errors(), 0x38000u);
    write(*first, 0x10, read(*first, 0x10) | 0x40000);
    EXPECT_EQ(first->control().eecd_errors(), 0u);
    EXPECT_EQ(read(*first, 0x10) & 0x40000, 0u);
}

TEST_F(BoardPair, Semaphores) {
    EXPECT_EQ(read(*first, 0x5B50), 0u);
    write(*first, 0x5B50, 2);
    EXPECT_EQ(read(*first, 0x5B50), 2u);
    write(*first, 0x5B5C, 0xFFFF0001);
    EXPECT_EQ(read(*first, 0x5B5C), 1u); // the firmware half is the firmware's
    write(*first, 0x5B50, 0);
    write(*first, 0x5B5C, 0);
    EXPECT_EQ(first->counters().unguarded_sync_writes, 1u);
    first->faults().swesmbi_blocked = true;
    write(*first, 0x5B50, 2);
    EXPECT_EQ(read(*first, 0x5B50), 0u);
    first->faults().smbi_stuck = true;
    EXPECT_EQ(read(*first, 0x5B50), 1u);
    first->semaphores().set_firmware_sync(0x41);
    EXPECT_EQ(read(*first, 0x5B5C), 0x00410000u);
}

TEST_F(BoardPair, ManagementBus) {
    auto phy = std::make_shared<sim::MdioPhy>(0x01410C00, sim::MdioPhy::Paging::Register22, 0);
    first->add_phy(1, phy);
    write(*first, 0x20, 1u << 21 | 2u << 16 | 0x08000000);
    EXPECT_EQ(read(*first, 0x20), 1u << 21 | 2u << 16 | 0x08000000 | 0x10000000 | 0x0141);
    write(*first, 0x20, 2u << 21 | 2u << 16 | 0x08000000); // nobody at address 2
    EXPECT_NE(read(*first, 0x20) & 0x40000000, 0u);
    write(*first, 0x20, 1u << 21 | 22u << 16 | 0x04000000 | 5);
    EXPECT_EQ(phy->page(), 5u);
}

} // namespace

namespace {

// Receive address 0 holds the LAN section's words 0-2 with the address-
// valid bit from reset on, and is loaded again by a device reset or an NVM
// reload; a function given no section keeps it empty.
TEST(GigabitBoardAddress, ReceiveAddressZeroComesFromTheLanSection) {
    auto eeprom = sim::make_quarrin_eeprom(sim::build_quarrin_nvm());
    const std::vector<uint16_t>& words = eeprom->words();
    sim::GigabitBoard::Config config;
    config.lan_id = 1;
    config.mac_section = 0x80;
    sim::GigabitBoard board(eeprom, config);
    EXPECT_EQ(board.read(0x5400, 4), static_cast<uint32_t>(words[0x80]) | static_cast<uint32_t>(words[0x81]) << 16);
    EXPECT_EQ(board.read(0x5404, 4), words[0x82] | 0x80000000u);

    const uint64_t loaded = board.read(0x5404, 4);
    eeprom->words()[0x82] = 0x7766;
    EXPECT_EQ(board.read(0x5404, 4), loaded); // not before a reload
    board.write(0x18, 4, 0x2000);             // NVM reload
    EXPECT_EQ(board.read(0x5404, 4), 0x80007766u);
    eeprom->words()[0x82] = 0x5566;
    board.write(0x0, 4, 0x04000000); // device reset
    EXPECT_EQ(board.read(0x5404, 4), 0x80005566u);

    sim::GigabitBoard plain(eeprom, sim::GigabitBoard::Config{});
    EXPECT_EQ(plain.read(0x5400, 4), 0u);
    EXPECT_EQ(plain.read(0x5404, 4), 0u);
}

} // namespace

namespace {

// The register table, walked on functions of both NVM kinds and with the
// configuration's reset values in play.
TEST(GigabitBoardRegisters, EveryRegisterFollowsItsRow) {
    const auto nvm = sim::build_quarrin_nvm();
    hux_test::WalkRegisterTable([&] {
        return std::make_unique<sim::GigabitBoard>(sim::make_quarrin_eeprom(nvm), sim::GigabitBoard::Config{});
    });
    sim::GigabitBoard::Config config;
    config.lan_id = 3;
    config.size_field = 2;
    config.nvm_present = false;
    config.fwsm = 0x8006;
    config.ctrl_ext = 0x00C00080;
    hux_test::WalkRegisterTable(
        [&] { return std::make_unique<sim::GigabitBoard>(std::make_shared<sim::MicrowireEeprom>(64, 6), config); });
}

TEST(GigabitBoardRegisters, ResetValuesFromTheConfiguration) {
    sim::GigabitBoard::Config config;
    config.lan_id = 2;
    config.size_field = 7;
    config.fwsm = 0x8006;
    config.ctrl_ext = 0x00C00080;
    config.mac_section = 0x80;
    auto eeprom = sim::make_quarrin_eeprom(sim::build_quarrin_nvm());
    sim::GigabitBoard board(eeprom, config);
    EXPECT_EQ(board.read(sim::GigabitBoard::kStatus, 4), 0x8u);
    EXPECT_EQ(board.read(sim::GigabitBoard::kFwsm, 4), 0x8006u);
    EXPECT_EQ(board.read(sim::GigabitBoard::kCtrlExt, 4), 0x00C00080u);
    EXPECT_EQ(board.read(sim::GigabitBoard::kMngCfg, 4), 0x003C0000u);
    // Data out idles high; the part takes 16-bit addresses.
    EXPECT_EQ(board.read(sim::GigabitBoard::kEecd, 4), 0x2u | 0x8 | 0x100 | 0x200 | 0x400 | 7u << 11);
    // A reset brings them back and loads the receive address again.
    board.write(sim::GigabitBoard::kFwsm, 4, 0);
    board.write(sim::GigabitBoard::kRah0, 4, 0);
    eeprom->words()[0x82] = 0x1234;
    board.reset();
    EXPECT_EQ(board.read(sim::GigabitBoard::kFwsm, 4), 0x8006u);
    EXPECT_EQ(board.read(sim::GigabitBoard::kRah0, 4), 0x80001234u);
}

TEST(GigabitBoardRegisters, InterruptCauseClearsWhenRead) {
    sim::GigabitBoard board(sim::make_quarrin_eeprom(sim::build_quarrin_nvm()), sim::GigabitBoard::Config{});
    board.registers().set(sim::GigabitBoard::kIcr, 0x84);
    EXPECT_EQ(board.read(sim::GigabitBoard::kIcr, 4), 0x84u);
    EXPECT_EQ(board.read(sim::GigabitBoard::kIcr, 4), 0u);
}

} // namespace
