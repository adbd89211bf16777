// Loopback modes of opened 40-gigabit adapters: MAC loopback in the port's
// registers with loopback allowed in the VSI (a VEB only on the
// chipset-integrated MAC), switch loopback through a VEB the module makes
// and deletes, the link's own loopback report first, the FPGA's MAC bit
// and the line loopback.
#include "core/device_i_calls.h"
#include "module5_fixture.h"

namespace module5_loopback_test {
namespace {

using module5_test::Module5MachineTest;

constexpr UINT32 kOwnQueue = 0xF0000000;

const sim::FortygigFirmware::Element* Vsi(sim::FortygigBoard& board) {
    return board.firmware().element(sim::FortygigFirmware::kMainVsiSeid);
}

uint16_t SwitchId(sim::FortygigBoard& board) {
    const auto& p = Vsi(board)->properties;
    return static_cast<uint16_t>(p[2] | p[3] << 8);
}

size_t Vebs(sim::FortygigBoard& board) {
    size_t vebs = 0;
    for (const auto& [seid, element] : board.firmware().elements())
        vebs += element.type == sim::FortygigFirmware::kVebElement;
    return vebs;
}

HUX_LOOPBACK_MODE Mode(HUX_ADAPTER_HANDLE handle) {
    HUX_LOOPBACK_MODE mode = HUX_LOOPBACK_MODE_INVALID;
    EXPECT_EQ(_HuxZantorGetLoopbackMode(handle, &mode), 0u);
    return mode;
}

// MAC loopback on and off on each port kind: the 40-gigabit MAC bit, the
// link control with its bits restored, the port's own lane registers; the
// VSI allows loopback and, on the chipset-integrated MAC, a VEB carries it.
// With the tool's flags the mode is read through the tools queue.
TEST_F(Module5MachineTest, MacLoopbackOnAndOff) {
    struct Case {
        uint16_t device;
        uint8_t port;
        uint32_t lane_register, lane_on, lane_off;
        size_t vebs;
        UINT32 flags = kOwnQueue;
    };
    const Case cases[] = {
        // The tool's flags: every command on the tools queue.
        {0x1572, 0, 0x8E040, 7, 1, 0, 0x60000000},
        {0x1572, 0, 0x8E040, 7, 1, 0},
        {0x1572, 1, 0x8E044, 7, 1, 0},
        {0x1572, 2, 0xA403C, 0x06 | 0x40, 0x40, 0},
        {0x1572, 3, 0xA403C, 0x30 | 0x40, 0x40, 0},
        {0x37D0, 0, 0x8E040, 7, 1, 1},
    };
    for (size_t i = 0; i < std::size(cases); ++i) {
        sim::FortygigBoardConfig config;
        config.device_id = cases[i].device;
        config.port = cases[i].port;
        AddBoard(sim::PciAddress::at(static_cast<uint8_t>(5 + i), 0, 0), config);
    }
    StartWithDriver();
    for (size_t i = 0; i < std::size(cases); ++i) {
        const Case& c = cases[i];
        SCOPED_TRACE(i);
        std::shared_ptr<sim::FortygigBoard> board = Board(sim::PciAddress::at(static_cast<uint8_t>(5 + i), 0, 0));
        HUX_ADAPTER_HANDLE handle = nullptr;
        ASSERT_EQ(Open(sim::PciAddress::at(static_cast<uint8_t>(5 + i), 0, 0), &handle, c.flags), 0u);
        const uint32_t p = 4u * c.port;
        const uint32_t link_control = 0x8C260 + p;
        board->set_reg(link_control, 0x20000700u | 0x12u);
        // The serdes register behind the address/data pair the upper ports'
        // loopback names.
        board->serdes().set_serdes(0xF0009038u, 0x40);
        ASSERT_EQ(Mode(handle), HUX_LOOPBACK_MODE_NONE);
        if (c.flags != kOwnQueue) {
            // The mode is read on the tools queue; without transmit and
            // receive set up the function has no VSI to loop in.
            EXPECT_EQ(HuxReleaseAdapter(handle), 0u);
            continue;
        }

        ASSERT_TRUE(_HuxZantorSetLoopbackMode(handle, HUX_LOOPBACK_MODE_MAC));
        EXPECT_EQ(board->reg(0x1E3050 + p) & 1u, 1u);
        EXPECT_EQ(board->reg(link_control), (0x40000012u | 0x500u) & 0xFF7FFFFFu);
        EXPECT_EQ(board->reg(c.lane_register), c.lane_on);
        if (c.port >= 2) {
            EXPECT_EQ(board->reg(0xA4038), 0xF0009038u);
        }
        EXPECT_TRUE(board->port().mac_loopback());
        EXPECT_NE(SwitchId(*board) & 0x4000u, 0u);
        EXPECT_EQ(Vebs(*board), c.vebs);
        EXPECT_EQ(Mode(handle), HUX_LOOPBACK_MODE_MAC);
        // The mode already set: nothing written.
        EXPECT_TRUE(_HuxZantorSetLoopbackMode(handle, HUX_LOOPBACK_MODE_MAC));
        EXPECT_EQ(board->registers().writes_to(link_control), 1u);

        ASSERT_TRUE(_HuxZantorSetLoopbackMode(handle, HUX_LOOPBACK_MODE_NONE));
        EXPECT_EQ(board->reg(0x1E3050 + p) & 1u, 0u);
        EXPECT_EQ(board->reg(link_control), 0x20000700u | 0x12u);
        EXPECT_EQ(board->reg(c.lane_register), c.lane_off);
        EXPECT_FALSE(board->port().mac_loopback());
        EXPECT_EQ(Vebs(*board), 0u);
        EXPECT_EQ(SwitchId(*board) & 0x2000u, 0u);
        EXPECT_NE(SwitchId(*board) & 0x4000u, 0u); // the allow-loopback bit stays
        EXPECT_EQ(Mode(handle), HUX_LOOPBACK_MODE_NONE);
        EXPECT_EQ(HuxReleaseAdapter(handle), 0u);
    }
}

// Switch loopback: a VEB between the VSI's uplink and the VSI, the VSI's
// switch id marked; off deletes it; a VEB that is gone only warns.
TEST_F(Module5MachineTest, SwitchLoopbackMakesAndDeletesItsVeb) {
    std::shared_ptr<sim::FortygigBoard> board = AddBoard(kBoard);
    StartWithDriver();
    HUX_ADAPTER_HANDLE handle = OpenBoard(kOwnQueue);
    ASSERT_NE(handle, nullptr);
    HUX_ZANTOR_INTERFACE* zantor = Interface(handle);
    const uint16_t uplink = Vsi(*board)->uplink;

    ASSERT_TRUE(_HuxZantorSetLoopbackMode(handle, HUX_LOOPBACK_MODE_SWITCH));
    EXPECT_TRUE(zantor->IsVsiLbEnabled);
    const uint16_t seid = zantor->VebCtx.seid;
    const sim::FortygigFirmware::Element* veb = board->firmware().element(seid);
    ASSERT_NE(veb, nullptr);
    EXPECT_EQ(veb->type, sim::FortygigFirmware::kVebElement);
    EXPECT_EQ(veb->uplink, uplink);
    EXPECT_EQ(veb->downlink, sim::FortygigFirmware::kMainVsiSeid);
    EXPECT_EQ(veb->enabled_tcs, 1);
    EXPECT_EQ(SwitchId(*board) & 0x6000u, 0x6000u);
    EXPECT_EQ(Mode(handle), HUX_LOOPBACK_MODE_SWITCH);

    // The link's own loopback report comes before every other check.
    sim::FortygigLink link = board->firmware().link();
    for (const auto& [byte, mode] : {std::pair{4, HUX_LOOPBACK_MODE_MAC}, std::pair{2, HUX_LOOPBACK_MODE_EXTERNAL},
                                     std::pair{1, HUX_LOOPBACK_MODE_PHY}}) {
        link.loopback = static_cast<uint8_t>(byte);
        board->firmware().set_link(link);
        EXPECT_EQ(Mode(handle), mode) << byte;
    }
    link.loopback = 0;
    board->firmware().set_link(link);

    // Switching to MAC loopback turns the switch loopback off first.
    ASSERT_TRUE(_HuxZantorSetLoopbackMode(handle, HUX_LOOPBACK_MODE_MAC));
    EXPECT_FALSE(zantor->IsVsiLbEnabled);
    EXPECT_EQ(board->firmware().element(seid), nullptr);
    EXPECT_EQ(zantor->VebCtx.seid, 0u);
    ASSERT_TRUE(_HuxZantorSetLoopbackMode(handle, HUX_LOOPBACK_MODE_NONE));

    // A VEB someone deleted: the disable warns and forgets it.
    ASSERT_TRUE(_HuxZantorSetLoopbackMode(handle, HUX_LOOPBACK_MODE_SWITCH));
    const uint16_t second = zantor->VebCtx.seid;
    ASSERT_NE(second, 0u);
    ASSERT_EQ(zantor_aq_delete_element(Hw(handle), second, nullptr), ZANTOR_SUCCESS);
    EXPECT_TRUE(_HuxZantorSetLoopbackMode(handle, HUX_LOOPBACK_MODE_NONE));
    EXPECT_EQ(zantor->VebCtx.seid, 0u);
    EXPECT_EQ(Mode(handle), HUX_LOOPBACK_MODE_NONE);

    // Modes this device has no PHY for are refused.
    for (HUX_LOOPBACK_MODE mode :
         {HUX_LOOPBACK_MODE_PHY, HUX_LOOPBACK_MODE_EXTERNAL, HUX_LOOPBACK_MODE_PCS, HUX_LOOPBACK_MODE_TRANSCEIVER})
        EXPECT_FALSE(_HuxZantorSetLoopbackMode(handle, mode)) << mode;

    // The line loopback of the table.
    ASSERT_EQ(HuxSetLineLoopback(handle, TRUE), 0u);
    EXPECT_EQ(board->reg(0x1E24E0), 0x2u);
    EXPECT_EQ(board->reg(0x1E3550), 0x1u);
    ASSERT_EQ(HuxSetLineLoopback(handle, FALSE), 0u);
    EXPECT_EQ(board->reg(0x1E24E0), 0u);
    EXPECT_EQ(board->reg(0x1E3550), 0u);
    EXPECT_EQ(HuxReleaseAdapter(handle), 0u);
}

// Release sets the loopback back to none.
TEST_F(Module5MachineTest, ReleaseEndsALoopback) {
    std::shared_ptr<sim::FortygigBoard> board = AddBoard(kBoard);
    StartWithDriver();
    HUX_ADAPTER_HANDLE handle = OpenBoard(kOwnQueue);
    ASSERT_NE(handle, nullptr);
    HUX_LINK_SETTINGS settings{};
    ASSERT_EQ(HuxGetLinkSettings(handle, &settings), 0u);
    settings.LoopbackMode = HUX_LOOPBACK_MODE_SWITCH;
    HUX_LINK_STATE state{};
    ASSERT_EQ(HuxResetLink(handle, &settings, &state), 0u);
    EXPECT_EQ(state.LoopbackMode, HUX_LOOPBACK_MODE_SWITCH);
    EXPECT_EQ(Vebs(*board), 1u);
    EXPECT_EQ(HuxReleaseAdapter(handle), 0u);
    EXPECT_EQ(Vebs(*board), 0u);
}

} // namespace
} // namespace module5_loopback_test
