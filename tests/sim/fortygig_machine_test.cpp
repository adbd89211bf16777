// The 40-gigabit board on the PCI bus and in a machine file: its BARs and
// capabilities, the register window through configuration dwords 38 and
// 39, and the "fortygig" kind's functions, queues and refusals.
#include <gtest/gtest.h>

#include <string>

#include "machines/machine.h"
#include "machines/machine_fortygig.h"
#include "models/fortygig/fortygig_machine.h"
#include "models/parts/spi_flash.h"

namespace fortygig_machine_test {
namespace {

TEST(FortygigMachine, PlacementBarsCapabilitiesAndConfigurationWindow) {
    sim::SimHost host;
    sim::PciBus bus(host);
    auto board = std::make_shared<sim::FortygigBoard>();
    sim::FortygigPlacement placement;
    placement.address = sim::PciAddress::at(3, 0, 0);
    placement.registers = 0xE0000000ull;
    placement.msix = 0xE0800000ull;
    sim::PciFunction& function = sim::AddFortygigFunction(bus, placement, board);
    EXPECT_EQ(function.vendor(), 0x8086);
    EXPECT_EQ(function.device_id(), 0x1583);
    // BAR0 64-bit memory of 8 MB, BAR3 64-bit memory of 32 KB.
    EXPECT_EQ(function.peek32(0x10), 0xE0000004u);
    EXPECT_EQ(function.peek32(0x1C), 0xE0800004u);
    EXPECT_EQ(function.command() & 0x6u, 0x6u);
    const uint8_t msix = function.capability_offset(0x11);
    ASSERT_NE(msix, 0);
    EXPECT_EQ(function.peek16(msix + 2u) & 0x7FFu, 128u); // 129 vectors
    EXPECT_EQ(function.peek32(msix + 4u), 3u);            // table in BAR3 at 0
    EXPECT_NE(function.capability_offset(0x10), 0);
    EXPECT_LT(function.capability_offset(0x10), 0x98);

    // The configuration window: nothing without the enable bit, the
    // register (side effects included) with it.
    board->set_reg(0x1C0AB4, 0xA5A50001u);
    function.config_write(0x98, 4, 0x1C0AB4);
    EXPECT_EQ(function.config_read(0x9C, 4), 0u);
    function.config_write(0x98, 4, 0x801C0AB4u);
    EXPECT_EQ(function.config_read(0x9C, 4), 0xA5A50001u);
    function.config_write(0x9C, 4, 0x12345678u);
    EXPECT_EQ(board->reg(0x1C0AB4), 0x12345678u);
    function.config_write(0x98, 4, 0x80000000u | sim::FortygigBoard::kPfReset);
    function.config_write(0x9C, 4, 1);
    EXPECT_EQ(board->counters().pf_resets, 1u);
    // An offset past the window reaches nothing.
    function.config_write(0x98, 4, 0x80000000u | 0x800000u);
    EXPECT_EQ(function.config_read(0x9C, 4), 0xFFFFFFFFu);
    EXPECT_EQ(function.bars()[0].size, 0x800000u);
}

// A flash window at +4 MB overlaps the RDMA engine's doorbells: reads there
// are the flash's, doorbell stores still reach the engine while the window
// does not program the chip, and other stores there program nothing.
TEST(FortygigMachine, FlashWindowAtFourMegabytesLeavesTheEngineItsDoorbells) {
    sim::SimHost host;
    sim::PciBus bus(host);
    sim::FortygigBoardConfig config;
    config.flash_strap |= 0x8u | 6u << 6; // exposed, 4 MB window, doorbell mode 1
    auto board = std::make_shared<sim::FortygigBoard>(config);
    auto flash = std::make_shared<sim::SpiFlash>();
    flash->bytes().assign(0x100000, 0);
    for (size_t i = 0; i < flash->bytes().size(); ++i)
        flash->bytes()[i] = static_cast<uint8_t>(i * 13 + 1);
    sim::FortygigPlacement placement;
    placement.address = sim::PciAddress::at(3, 0, 0);
    placement.registers = 0xE0000000ull;
    placement.flash = flash;
    sim::PciFunction& function = sim::AddFortygigFunction(bus, placement, board);
    EXPECT_EQ(function.bars()[0].size, sim::kFortygigFlashBar);
    ASSERT_EQ(board->flash_window_start(), 0x400000u);
    EXPECT_EQ((board->reg(0xBE484) >> 4) & 0x3u, 1u);

    sim::PhysicalMemory& memory = host.physical();
    using Engine = sim::FortygigProtocolEngine;
    for (uint32_t offset : {Engine::kQpDoorbell, Engine::kCqDoorbell}) {
        const uint32_t at = offset - 0x400000u;
        const uint32_t expected = flash->bytes()[at] | flash->bytes()[at + 1] << 8 | flash->bytes()[at + 2] << 16 |
                                  static_cast<uint32_t>(flash->bytes()[at + 3]) << 24;
        EXPECT_EQ(memory.read(0xE0000000ull + offset, 4), expected) << std::hex << offset;
    }
    const uint64_t doorbells = board->counters().pe_doorbells;
    memory.write(0xE0000000ull + Engine::kQpDoorbell, 4, 7);
    EXPECT_EQ(board->counters().pe_doorbells, doorbells + 1);
    const std::vector<uint8_t> before = flash->bytes();
    memory.write(0xE0000000ull + Engine::kQpDoorbell + 4, 4, 0);
    memory.write(0xE0000000ull + Engine::kQpDoorbell, 4, 0);
    EXPECT_EQ(flash->bytes(), before);
    // Far windows (bits 5:4 = 2) leave all 8 MB to the registers.
    board->set_reg(0xBE484, 0x8u | 0x20u | 5u << 6);
    EXPECT_EQ(board->flash_window_start(), 0x800000u);
    memory.write(0xE0000000ull + Engine::kCqDoorbell, 4, 3);
    EXPECT_EQ(memory.read(0xE0000000ull + 0x209800u, 4), 0u);
    memory.write(0xE0000000ull + 0x209800u, 4, 1u << 20);
    EXPECT_EQ(memory.read(0xE0000000ull + 0x209800u, 4), 1u << 20);
    EXPECT_EQ(memory.read(0xE0000000ull + 0x800000u, 1), flash->bytes()[0]);
}

TEST(FortygigMachine, KindBuildsFourFunctionsOfOnePortAndSixtyFourQueuesEach) {
    sim::SimHost host;
    sim::Machine machine(host);
    std::string error;
    ASSERT_TRUE(machine.load_text(R"({"boards": [
        {"kind": "fortygig", "name": "xl", "bus": 6, "mac": "00:1B:21:40:10:00", "wire": "loopback"},
        {"kind": "fortygig", "name": "soc", "bus": 7, "functions": 1, "device_id": "37D0"}]})",
                                  error))
        << error;
    auto& xl = *static_cast<sim::FortygigMachineBoard*>(machine.board("xl"));
    ASSERT_EQ(xl.functions().size(), 4u);
    EXPECT_EQ(xl.identity(), "8086:1572 8086:0001");
    for (uint32_t f = 0; f < 4; ++f) {
        SCOPED_TRACE(f);
        sim::FortygigBoard& registers = *xl.registers[f];
        EXPECT_EQ(registers.reg(sim::FortygigBoard::kPfNumber), f);
        EXPECT_EQ(registers.reg(sim::FortygigBoard::kPort) & 3u, f);
        EXPECT_EQ(registers.reg(sim::FortygigBoard::kQueueAllocation), 0x80000000u | (64 * f + 63) << 16 | 64 * f);
        EXPECT_EQ(registers.reg(sim::FortygigBoard::kPortEnable + 4 * f) & 1u, 0u);
        EXPECT_EQ(registers.config().firmware.mac[5], f);
        // Each port has its plug, and with it link.
        EXPECT_EQ(registers.reg(sim::FortygigPortBlock::kMacStatus + 4 * f) & sim::FortygigPortBlock::kLinkUp,
                  sim::FortygigPortBlock::kLinkUp);
        const sim::PciFunction* function = machine.bus().find(xl.functions()[f]);
        ASSERT_NE(function, nullptr);
        EXPECT_EQ(function->device_id(), 0x1572);
    }
    auto& soc = *static_cast<sim::FortygigMachineBoard*>(machine.board("soc"));
    ASSERT_EQ(soc.functions().size(), 1u);
    EXPECT_EQ(soc.config.device_id, 0x37D0);
    // The single function's other ports are disabled.
    EXPECT_EQ(soc.registers[0]->reg(sim::FortygigBoard::kPortEnable + 4) & 1u, 1u);
    // Unplugged by default: no link.
    EXPECT_EQ(soc.registers[0]->reg(sim::FortygigPortBlock::kMacStatus) & sim::FortygigPortBlock::kLinkUp, 0u);
    EXPECT_EQ(soc.describe()["wire"], "unplugged");
    // A saved board loads again with its NVM.
    const nlohmann::json saved = xl.describe();
    EXPECT_EQ(saved["kind"], "fortygig");
    EXPECT_EQ(saved["mac"], "00:1B:21:40:10:00");
    EXPECT_EQ(saved["wire"], "loopback");
    sim::Machine again(host);
    nlohmann::json entry = saved;
    entry["bus"] = 9;
    auto* loaded = static_cast<sim::FortygigMachineBoard*>(again.add_board(entry, error));
    ASSERT_NE(loaded, nullptr) << error;
    EXPECT_EQ(loaded->registers[3]->wire().plug(), sim::WirePort::Plug::Loopback);

    sim::Machine refused(host);
    EXPECT_FALSE(
        refused.load_text(R"({"boards": [{"kind": "fortygig", "name": "a", "bus": 2, "functions": 5}]})", error));
    EXPECT_NE(error.find("functions"), std::string::npos);
    EXPECT_FALSE(
        refused.load_text(R"({"boards": [{"kind": "fortygig", "name": "b", "bus": 3, "nvm": ["0000"]}]})", error));
    EXPECT_NE(error.find("nvm"), std::string::npos);
    EXPECT_FALSE(
        refused.load_text(R"({"boards": [{"kind": "fortygig", "name": "c", "bus": 4, "wire": "partner"}]})", error));
    EXPECT_NE(error.find("wire"), std::string::npos);
}

} // namespace
} // namespace fortygig_machine_test
