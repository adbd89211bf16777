// Registers, PHY registers and LEDs of opened 40-gigabit adapters: the
// window's edge, the firmware's debug register commands against plain access
// in debug mode, clause-22 and clause-45 PHYs at the addresses the opening
// recorded, and a blink that toggles this port's LED pins only.
#include <cstring>

#include "core/device_i_calls.h"
#include "module5/chip/zantor_diag.h"
#include "module5_fixture.h"

namespace module5_registers_test {
namespace {

using module5_test::Module5MachineTest;

constexpr UINT32 kGpio = 0x88100;

TEST_F(Module5MachineTest, RegisterWindowEdgesAndTheFirmwareRoad) {
    std::shared_ptr<sim::FortygigBoard> board = AddBoard(kBoard);
    StartWithDriver();
    HUX_ADAPTER_HANDLE handle = OpenBoard();
    ASSERT_NE(handle, nullptr);
    board->set_reg(0x3FFFFC, 0x11223344u);
    UINT32 value = 0;
    EXPECT_EQ(_HuxZantorReadMacRegister32(handle, 0x3FFFFC, &value), 0u);
    EXPECT_EQ(value, 0x11223344u);
    // An access whose four bytes pass the window's end is refused, as the
    // first offset past it.
    for (UINT32 offset : {0x3FFFFDu, 0x3FFFFFu, 0x400000u, 0xFFFFFFFFu}) {
        SCOPED_TRACE(offset);
        EXPECT_EQ(_HuxZantorReadMacRegister32(handle, offset, &value), 0xC86A2006u);
        EXPECT_EQ(_HuxZantorWriteMacRegister32(handle, offset, 1), 0xC86A2006u);
    }
    EXPECT_EQ(_HuxZantorReadMacRegister32(handle, 0x400000, nullptr), 1u);

    // Through the firmware's debug register commands on the tools queue.
    board->admin_queue(sim::AdminSet::Tools).clear_sent();
    value = 0;
    EXPECT_EQ(_HuxZantorReadMacRegister32Aq(handle, 0x3FFFFC, &value), 0u);
    EXPECT_EQ(value, 0x11223344u);
    EXPECT_EQ(_HuxZantorWriteMacRegister32Aq(handle, 0x3FFFFC, 0x55667788u), 0u);
    EXPECT_EQ(board->reg(0x3FFFFC), 0x55667788u);
    EXPECT_NE(board->last_command(0xFF03, sim::AdminSet::Tools), nullptr);
    EXPECT_NE(board->last_command(0xFF04, sim::AdminSet::Tools), nullptr);
    EXPECT_EQ(_HuxZantorReadMacRegister32Aq(handle, 0x400000, &value), 0xC86A2006u);
    EXPECT_EQ(_HuxZantorWriteMacRegister32Aq(handle, 0x400000, 0), 0xC86A2006u);
    EXPECT_EQ(_HuxZantorReadMacRegister32Aq(handle, 0x400000, nullptr), 1u);
    board->firmware().fault(0xFF03).retval = 5;
    EXPECT_EQ(_HuxZantorReadMacRegister32Aq(handle, 0x3FFFFC, &value), 0xC86A0A02u);
    board->firmware().clear_faults();

    // In debug mode the plain routines serve, and their answer is the
    // answer: a refused offset is not reported as success.
    Interface(handle)->IsDebugModeOn = TRUE;
    board->admin_queue(sim::AdminSet::Tools).clear_sent();
    EXPECT_EQ(_HuxZantorReadMacRegister32Aq(handle, 0x3FFFFC, &value), 0u);
    EXPECT_EQ(value, 0x55667788u);
    EXPECT_EQ(_HuxZantorReadMacRegister32Aq(handle, 0x3FFFFD, &value), 0xC86A2006u);
    EXPECT_EQ(_HuxZantorWriteMacRegister32Aq(handle, 0x3FFFFD, 0), 0xC86A2006u);
    EXPECT_TRUE(board->sent(sim::AdminSet::Tools).empty());
    Interface(handle)->IsDebugModeOn = FALSE;
    EXPECT_EQ(HuxReleaseAdapter(handle), 0u);
}

// Device 0x37D1's PHY takes clause 22, 0x1589's clause 45; both at the MDIO
// address the opening read for the LAN port, with their identifiers.
// The register self-test's element counts follow the function's
// resources (queue pairs, vectors): a count that carries a row past the
// register window's end fails the test at the first register outside it,
// and that register is not accessed. Through the mapped window such an
// access would be refused; through configuration space nothing else keeps
// the offset from the adapter. A row inside the window passes on both
// roads.
TEST_F(Module5MachineTest, RegisterSelfTestStaysInsideTheRegisterWindow) {
    // The table is shared data: it is put back however the test ends.
    struct TableGuard {
        zantor_diag_reg_test_info saved[ZANTOR_DIAG_REG_LIST_ROWS];
        TableGuard() { std::memcpy(saved, zantor_reg_list, sizeof(saved)); }
        ~TableGuard() { std::memcpy(zantor_reg_list, saved, sizeof(saved)); }
    } guard;
    AddBoard(kBoard);
    std::shared_ptr<sim::FortygigBoard> csr = MakeBoard();
    auto window = std::make_shared<module5_test::OverridingWindow>(csr);
    window->fixed[0xB8188] = 0xFFFFFFFFu;
    const sim::PciAddress csr_board = sim::PciAddress::at(6, 0, 0);
    Place(csr_board, csr, window);
    csr->set_reg(0x1C0AB4, 0x00010001u);
    // The registers the configuration road selects (address register 0x98
    // with its enable bit).
    std::vector<uint32_t> selected;
    bus->find(csr_board)->on_write(0x98, [&selected](uint32_t, uint32_t value, uint32_t& kept) {
        kept = value;
        if ((value & 0x80000000u) != 0)
            selected.push_back(value & 0x7FFFFFFFu);
    });
    StartWithDriver();
    HUX_ADAPTER_HANDLE mapped = OpenBoard();
    ASSERT_NE(mapped, nullptr);
    HUX_ADAPTER_HANDLE configuration = nullptr;
    ASSERT_EQ(Open(csr_board, &configuration), 0u);
    ASSERT_EQ(configuration->RegisterSet, nullptr);
    struct Case {
        UINT32 elements;
        zantor_status_code expected;
    };
    const Case cases[] = {
        {4, ZANTOR_SUCCESS}, {5, ZANTOR_ERR_DIAG_TEST_FAILED}, {0x40000004u, ZANTOR_ERR_DIAG_TEST_FAILED}};
    for (HUX_ADAPTER_HANDLE handle : {mapped, configuration}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(testing::Message() << (handle == mapped ? "mapped " : "configuration ") << c.elements);
            zantor_reg_list[0] = {0x3FFFF0, 0xFF, c.elements, 4};
            zantor_reg_list[1] = {0, 0, 0, 0};
            selected.clear();
            EXPECT_EQ(zantor_diag_reg_test(Hw(handle)), c.expected);
            if (handle == configuration) {
                EXPECT_FALSE(selected.empty());
            }
            for (const uint32_t offset : selected)
                EXPECT_LT(offset, 0x400000u);
        }
    }
    EXPECT_EQ(HuxReleaseAdapter(configuration), 0u);
    EXPECT_EQ(HuxReleaseAdapter(mapped), 0u);
}

// The MDIO port is the function capabilities' number (element 0x63), and
// the controller has four: another number touches no MDIO register, the
// opening only warns of the PHY it could not find, and PHY register access
// fails. Taken as it stands, port 4 is port 0's data register, 0x100 cut
// to 8 bits passes as port 0, and 0x4000C001 puts the clause-22 command
// word at 0x8818C + 4 x 0x4000C001, which wraps in 32 bits onto the reset
// trigger 0xB8190.
TEST_F(Module5MachineTest, AnMdioPortTheControllerDoesNotHaveTouchesNoRegister) {
    const UINT32 ports[] = {0, 4, 0x100, 0x4000C001u};
    std::vector<std::shared_ptr<sim::FortygigBoard>> placed;
    for (size_t i = 0; i < std::size(ports); ++i) {
        sim::FortygigBoardConfig config;
        config.device_id = 0x37D1;
        config.phy_addresses[0] = 3u << 5;
        for (sim::FortygigCapability& cap : config.firmware.function_capabilities)
            if (cap.id == 0x63)
                cap.phys_id = ports[i];
        placed.push_back(AddBoard(sim::PciAddress::at(static_cast<uint8_t>(5 + i), 0, 0), config));
        placed.back()->add_clause22_phy(3, 0x01410CC2u);
    }
    StartWithDriver();
    for (size_t i = 0; i < std::size(ports); ++i) {
        SCOPED_TRACE(testing::Message() << "port 0x" << std::hex << ports[i]);
        sim::ModelRegisterFile& registers = placed[i]->registers();
        registers.clear_write_log();
        registers.log_writes(true);
        HUX_ADAPTER_HANDLE handle = nullptr;
        ASSERT_EQ(Open(sim::PciAddress::at(static_cast<uint8_t>(5 + i), 0, 0), &handle), 0u);
        UINT16 value = 0;
        const HUX_STATUS read = HuxReadPhyRegister16(handle, 2, &value);
        registers.log_writes(false);
        std::vector<uint32_t> mdio_writes;
        for (const auto& write : registers.write_log())
            if ((write.offset >= 0x8818C && write.offset < 0x881D0) || write.offset == 0xB8190)
                mdio_writes.push_back(write.offset);
        if (ports[i] == 0) {
            EXPECT_EQ(read, 0u);
            EXPECT_EQ(value, 0x0141);
            EXPECT_TRUE(handle->PhyInfo.IsPhyAvailable);
            EXPECT_FALSE(mdio_writes.empty());
        } else {
            EXPECT_NE(read, 0u);
            EXPECT_FALSE(handle->PhyInfo.IsPhyAvailable);
            EXPECT_TRUE(mdio_writes.empty()) << std::hex << mdio_writes.front();
        }
        EXPECT_EQ(HuxReleaseAdapter(handle), 0u);
    }
}

TEST_F(Module5MachineTest, PhyRegistersByClause) {
    sim::FortygigBoardConfig copper22;
    copper22.device_id = 0x37D1;
    copper22.phy_addresses[0] = 3u << 5;
    std::shared_ptr<sim::FortygigBoard> board22 = AddBoard(kBoard, copper22);
    sim::MdioPhy& phy22 = board22->add_clause22_phy(3, 0x01410CC2u);
    sim::FortygigBoardConfig copper45;
    copper45.device_id = 0x1589;
    copper45.phy_addresses[0] = 7u << 5;
    const sim::PciAddress second = sim::PciAddress::at(6, 0, 0);
    std::shared_ptr<sim::FortygigBoard> board45 = AddBoard(second, copper45);
    sim::MdioPhy& phy45 = board45->add_phy(7, {{1u << 16 | 2, 0x03A1}, {1u << 16 | 3, 0xB4E0}});
    StartWithDriver();

    HUX_ADAPTER_HANDLE handle = OpenBoard();
    ASSERT_NE(handle, nullptr);
    EXPECT_EQ(handle->PhyInfo.Type, 18u);
    EXPECT_EQ(handle->PhyInfo.Address[0], 3u);
    EXPECT_EQ(handle->PhyInfo.Id, 0x01410CC2u);
    EXPECT_TRUE(handle->PhyInfo.IsPhyAvailable);
    EXPECT_EQ(HuxGetPhyAddress(handle), 3u);
    UINT16 value = 0;
    ASSERT_EQ(HuxWritePhyRegister16(handle, 4, 0x0DE1), 0u);
    EXPECT_EQ(phy22.get(0, 4), 0x0DE1);
    ASSERT_EQ(HuxReadPhyRegister16(handle, 4, &value), 0u);
    EXPECT_EQ(value, 0x0DE1);
    // An address the PHY list does not hold is refused and the PHY in use
    // stays.
    EXPECT_EQ(HuxSetPhyAddress(handle, 9), 1u);
    EXPECT_EQ(handle->PhyInfo.CurrentDevice, 0);
    // A type with no known clause: the mode lookup's answer, nothing read.
    handle->PhyInfo.Type = 14;
    value = 0x7777;
    EXPECT_EQ(HuxReadPhyRegister16(handle, 4, &value), 0xC86A0007u);
    EXPECT_EQ(HuxWritePhyRegister16(handle, 4, 0), 0xC86A0007u);
    EXPECT_EQ(value, 0x7777);
    EXPECT_EQ(phy22.get(0, 4), 0x0DE1);
    EXPECT_EQ(HuxReleaseAdapter(handle), 0u);

    ASSERT_EQ(Open(second, &handle), 0u);
    EXPECT_EQ(handle->PhyInfo.Type, 19u);
    EXPECT_EQ(handle->PhyInfo.Address[0], 7u);
    EXPECT_EQ(handle->PhyInfo.Id, 0x03A1B4E0u);
    ASSERT_EQ(HuxWritePhyRegister16Ex(handle, 7, 0x0010, 0x1234), 0u);
    EXPECT_EQ(phy45.get_mmd(7, 0x0010), 0x1234);
    ASSERT_EQ(HuxReadPhyRegister16Ex(handle, 7, 0x0010, &value), 0u);
    EXPECT_EQ(value, 0x1234);
    EXPECT_EQ(HuxReleaseAdapter(handle), 0u);
}

// A 2 s blink at 300 ms toggles this port's LED pins seven times (on first),
// leaves them on and then puts back what they held; pins of another port
// and pins that are no LEDs are not written.
TEST_F(Module5MachineTest, BlinkTogglesThisPortsLedPinsOnly) {
    sim::FortygigBoardConfig config;
    const UINT32 led_mine = 0x80 | 5u << 12; // an LED of port 0, mode 5
    const UINT32 led_other = 0x81;           // an LED of port 1
    const UINT32 sdp_mine = 0x100;           // another pin function of port 0
    config.gpio[22] = led_mine;
    config.gpio[23] = led_other;
    config.gpio[24] = sdp_mine;
    config.gpio[25] = led_mine;
    std::shared_ptr<sim::FortygigBoard> board = AddBoard(kBoard, config);
    StartWithDriver();
    HUX_ADAPTER_HANDLE handle = OpenBoard();
    ASSERT_NE(handle, nullptr);
    board->log_writes(true);
    const UINT64 before = host.now_ns();
    ASSERT_EQ(HuxBlinkAdapterLeds(handle, 2, 300), 0u);
    const UINT64 waited_ms = (host.now_ns() - before) / 1000000u;
    EXPECT_GE(waited_ms, 2100u);
    EXPECT_LT(waited_ms, 2200u);
    const UINT32 on = 0x80 | 0x1Fu << 12, off = 0x80;
    const std::vector<uint32_t> sequence = {on, off, on, off, on, off, on, on, led_mine};
    EXPECT_EQ(board->values_written(kGpio + 4 * 22), sequence);
    EXPECT_EQ(board->values_written(kGpio + 4 * 25), sequence);
    EXPECT_TRUE(board->values_written(kGpio + 4 * 23).empty());
    EXPECT_TRUE(board->values_written(kGpio + 4 * 24).empty());
    EXPECT_EQ(board->reg(kGpio + 4 * 22), led_mine);
    // The toggle alone.
    board->clear_write_log();
    ASSERT_EQ(HuxToggleAdapterLed(handle, FALSE), 0u);
    EXPECT_EQ(board->values_written(kGpio + 4 * 22), std::vector<uint32_t>{off});
    EXPECT_TRUE(board->values_written(kGpio + 4 * 23).empty());
    EXPECT_EQ(HuxGetLanPort(handle), 0u);
    EXPECT_EQ(HuxReleaseAdapter(handle), 0u);
}

} // namespace
} // namespace module5_registers_test
