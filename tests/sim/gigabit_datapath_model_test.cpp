// The gigabit board model's data-path registers as software sees them: link,
// speed and duplex in STATUS, the link PHY, the controller reset, the
// packet-buffer registers, the statistics pairs; and the machine file's
// wire field.
#include <gtest/gtest.h>

#include <memory>

#include "host/sim_host.h"
#include "machines/machine_gigabit.h"
#include "models/gigabit/gigabit_board.h"

namespace {

using sim::GigabitBoard;

class GigabitDataModelTest : public ::testing::Test {
  protected:
    void SetUp() override {
        auto eeprom = std::make_shared<sim::SpiEeprom>(4096, 16);
        board = std::make_unique<GigabitBoard>(eeprom, GigabitBoard::Config{});
        phy = std::make_shared<sim::MdioPhy>(0x015403A0);
        board->data_path().add_link_phy(1, phy);
    }
    uint32_t Read(uint32_t offset) { return static_cast<uint32_t>(board->read(offset, 4)); }
    void Write(uint32_t offset, uint32_t value) { board->write(offset, 4, value); }
    std::unique_ptr<GigabitBoard> board;
    std::shared_ptr<sim::MdioPhy> phy;
};

TEST_F(GigabitDataModelTest, StatusFollowsTheForcingBitsElseTheLink) {
    EXPECT_EQ(Read(GigabitBoard::kStatus) & 0xC3u, 0u);
    board->wire().plug_loopback();
    EXPECT_EQ(Read(GigabitBoard::kStatus) & 0xC3u, 0x83u); // link, 1000, full
    // Forced 100 half duplex, link set up.
    Write(GigabitBoard::kCtrl, 0x1940);
    EXPECT_EQ(Read(GigabitBoard::kStatus) & 0xC3u, 0x42u);
    board->wire().unplug();
    EXPECT_EQ(Read(GigabitBoard::kStatus) & 0xC3u, 0x42u); // link forced up
    Write(GigabitBoard::kCtrl, 0);
    EXPECT_EQ(Read(GigabitBoard::kStatus) & 0xC3u, 0u);
    // A PHY in loopback at 100 gives link at its speed.
    phy->write(0, 0x6100);
    EXPECT_EQ(Read(GigabitBoard::kStatus) & 0xC3u, 0x43u);
}

TEST_F(GigabitDataModelTest, TheLinkPhy) {
    EXPECT_EQ(phy->read(1) & 0x24u, 0u);
    board->wire().plug_loopback();
    EXPECT_EQ(phy->read(1) & 0x24u, 0x24u);
    board->wire().unplug();
    phy->write(0, 0x4140);
    EXPECT_EQ(phy->read(1) & 0x24u, 0x24u);
    // Reset and restart autonegotiation clear themselves.
    phy->write(0, 0x9340);
    EXPECT_EQ(phy->get(0, 0), 0x1140u);
    // The MAC's PHY reset puts the control register back.
    phy->write(0, 0x4140);
    Write(GigabitBoard::kCtrl, GigabitBoard::kCtrlPhyReset);
    EXPECT_EQ(phy->get(0, 0), 0x1140u);
    EXPECT_EQ(board->counters().phy_resets, 1u);
    EXPECT_EQ(board->data_path().loopback(), GigabitBoard::Loopback::None);
}

TEST_F(GigabitDataModelTest, AControllerResetClearsTheDataPath) {
    Write(GigabitBoard::kRctl, 0x0400801E);
    Write(GigabitBoard::kTctl, 0x3F0FA);
    Write(sim::gigabit_rx_queue(5, GigabitBoard::kLength), 0x100);
    Write(sim::gigabit_tx_queue(2, GigabitBoard::kHeadWritebackLow), 0x1001);
    board->statistics().add(sim::MacStat::GoodTransmitted, 5);
    Write(GigabitBoard::kCtrl, GigabitBoard::kCtrlReset);
    EXPECT_EQ(Read(GigabitBoard::kRctl), 0u);
    EXPECT_EQ(Read(GigabitBoard::kTctl), 0u);
    EXPECT_EQ(Read(sim::gigabit_rx_queue(5, GigabitBoard::kLength)), 0u);
    EXPECT_EQ(Read(sim::gigabit_tx_queue(2, GigabitBoard::kHeadWritebackLow)), 0u);
    EXPECT_EQ(Read(0x4080), 0u);
    EXPECT_EQ(board->counters().mac_resets, 1u);
    EXPECT_EQ(Read(0x5818), 0u);
}

TEST_F(GigabitDataModelTest, PacketBufferRegisters) {
    // Line access: load and store a line of the transmit region.
    board->packet_buffer().write32(1, 0x120, 0xCAFEF00D);
    Write(GigabitBoard::kFifoAccess, 1u << 19 | 0x120 | GigabitBoard::kFifoLoad);
    EXPECT_EQ(Read(GigabitBoard::kFifoData), 0xCAFEF00Du);
    EXPECT_EQ(Read(GigabitBoard::kFifoAccess) & 0xC0000000u, 0u);
    Write(GigabitBoard::kFifoData + 8, 0x12345678);
    Write(GigabitBoard::kFifoAccess, 1u << 19 | 0x120 | GigabitBoard::kFifoStore);
    EXPECT_EQ(board->packet_buffer().read32(1, 0x128), 0x12345678u);
    EXPECT_EQ(board->packet_buffer().read32(1, 0x120), 0xCAFEF00Du);
    // The window reads region 0 byte by byte.
    Write(GigabitBoard::kFifoWindow + 0x40, 0xA5A5A5A5);
    EXPECT_EQ(board->packet_buffer().read32(0, 0x40), 0xA5A5A5A5u);
    // PBA's transmit share is the rest of the buffer.
    Write(GigabitBoard::kPba, 0x18);
    EXPECT_EQ(Read(GigabitBoard::kPba), 0x18u | (64u - 0x18u) << 16);
    EXPECT_EQ(Read(GigabitBoard::kPortEnables), 0x11104u);
    // The 64-bit octet counters clear together when the high half is read.
    board->statistics().add(sim::MacStat::GoodOctetsTransmitted, 0x100000010ull);
    EXPECT_EQ(Read(0x4090), 0x10u);
    EXPECT_EQ(Read(0x4090), 0x10u);
    EXPECT_EQ(Read(0x4094), 1u);
    EXPECT_EQ(Read(0x4090), 0u);
    // Descriptor caches by bank.
    Write(GigabitBoard::kTxCacheBank, 2);
    Write(GigabitBoard::kTxCacheWindow + 8, 0xBEEF);
    EXPECT_EQ(board->data_path().descriptor_caches().dwords[1][2][2], 0xBEEFu);
}

// ---- the machine file -------------------------------------------------------------------------------

TEST(GigabitMachineWire, PlugsTiesAndRefusals) {
    sim::SimHost host;
    sim::Machine machine(host);
    std::string error;
    ASSERT_TRUE(machine.load_text(R"({"boards": [
        {"kind": "quarrin", "name": "a", "bus": 2, "wire": "loopback"},
        {"kind": "gigabit", "name": "b", "bus": 3, "functions": 2, "wire": ["a/1", "b/0"]}]})",
                                  error))
        << error;
    auto& a = *static_cast<sim::GigabitServerBoard*>(machine.board("a"));
    auto& b = *static_cast<sim::GigabitServerBoard*>(machine.board("b"));
    EXPECT_EQ(a.registers[0]->wire().plug(), sim::WirePort::Plug::Loopback);
    // b's function 0 was tied to a's function 1, then taken by b's function 1.
    EXPECT_EQ(b.registers[1]->wire().peer(), &b.registers[0]->wire());
    EXPECT_EQ(a.registers[1]->wire().plug(), sim::WirePort::Plug::Unplugged);
    // Every function starts bus mastering, with its PHY at address 1.
    const sim::PciFunction* function = machine.bus().find(a.functions()[0]);
    ASSERT_NE(function, nullptr);
    EXPECT_EQ(function->command() & 0x6u, 0x6u);
    ASSERT_NE(a.registers[0]->mdio().phy(1), nullptr);
    EXPECT_EQ(a.registers[0]->mdio().phy(1)->get(0, 2), 0x0154u);
    // A saved machine keeps the field.
    EXPECT_EQ(b.describe()["wire"], nlohmann::json({"a/1", "b/0"}));
    EXPECT_FALSE(a.describe().contains("nothing"));

    for (const char* bad : {R"({"kind": "quarrin", "name": "c", "bus": 4, "wire": "nowhere/0"})",
                            R"({"kind": "quarrin", "name": "d", "bus": 5, "wire": "a/7"})",
                            R"({"kind": "quarrin", "name": "e", "bus": 6, "wire": 3})",
                            R"({"kind": "quarrin", "name": "f", "bus": 7, "wire": ["a/0", 1]})"}) {
        error.clear();
        EXPECT_EQ(machine.add_board(nlohmann::json::parse(bad), error), nullptr) << bad;
        EXPECT_NE(error.find("\"wire\""), std::string::npos) << error;
    }
}

} // namespace
