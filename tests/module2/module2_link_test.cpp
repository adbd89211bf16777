// The first 10-gigabit family's link, PHY and statistics: link state and
// settings, the link reset's loopback and flow-control roads, eight link
// resets without link, the optics by device id and vendor name, PHY
// registers through the MDIO pair, the LED, pause time, and the totals of
// the statistics registers.
#include "module2_fixture.h"

namespace module2_link_test {
namespace {

using module2_test::kFullFlags;
using module2_test::kToolFlags;
using module2_test::Module2Test;

TEST_F(Module2Test, LinkStateSettingsAndResets) {
    HUX_ADAPTER_HANDLE h = Started({}, [](sim::SorvelBoard& b) { b.set_link(true); });
    ASSERT_NE(h, nullptr);
    EXPECT_TRUE(Hw(h).link_up);
    HUX_LINK_STATE state{};
    state.Size = sizeof(state);
    ASSERT_EQ(HuxGetLinkState(h, &state), 0u);
    EXPECT_TRUE(state.LinkEstablished);
    EXPECT_EQ(state.LinkSpeedDuplex, 128u);
    EXPECT_EQ(state.MediaType, HUX_MEDIA_TYPE_FIBER);
    EXPECT_EQ(state.LoopbackMode, HUX_LOOPBACK_MODE_NONE);
    EXPECT_EQ(state.LinkFlowControl, HUX_FLOW_CONTROL_NONE);
    HUX_LINK_SETTINGS settings{};
    ASSERT_EQ(HuxGetLinkSettings(h, &settings), 0u);
    EXPECT_EQ(settings.AutoNegAdvertisedSpeedDuplex, 128u);
    EXPECT_TRUE(settings.AutoNegEnabled);

    // Loopback 1: MAC loopback, no flow-control set-up.
    board->registers().log_writes(true);
    settings = h->LinkSettings;
    settings.LoopbackMode = HUX_LOOPBACK_MODE_MAC;
    EXPECT_EQ(HuxResetLink(h, &settings, &state), 0u);
    EXPECT_EQ(state.LoopbackMode, HUX_LOOPBACK_MODE_MAC);
    EXPECT_NE(board->registers().get(0x4050) & 0x400u, 0u);
    EXPECT_TRUE(board->registers().values_written(0x108).empty());
    // No loopback requested: only the flow-control set-up.
    settings.LoopbackMode = HUX_LOOPBACK_MODE_INVALID;
    settings.AutoNegAdvertisedFlowControl = HUX_FLOW_CONTROL_FULL;
    EXPECT_EQ(HuxResetLink(h, &settings, &state), 0u);
    EXPECT_EQ(board->registers().values_written(0x108).size(), 1u);
    EXPECT_NE(board->registers().get(0) & 0x18000000u, 0u);
    EXPECT_TRUE(board->registers().values_written(0x640).empty()) << "pause time 0 is not written";
    EXPECT_EQ(state.LoopbackMode, HUX_LOOPBACK_MODE_MAC) << "leaving loopback alone";
    // Loopback 0 removes it; bit 10 of 0x4050 stays.
    settings.LoopbackMode = HUX_LOOPBACK_MODE_NONE;
    EXPECT_EQ(HuxSetFlowControlPauseTime(h, 0x77), 0u);
    EXPECT_EQ(HuxResetLink(h, &settings, &state), 0u);
    EXPECT_EQ(state.LoopbackMode, HUX_LOOPBACK_MODE_NONE);
    EXPECT_NE(board->registers().get(0x4050) & 0x400u, 0u);
    UINT32 pause = 0;
    EXPECT_EQ(HuxGetFlowControlPauseTime(h, &pause), 0u);
    EXPECT_EQ(pause, 0x77u);
    // An unknown loopback mode fails the chip call.
    settings.LoopbackMode = HUX_LOOPBACK_MODE_PHY;
    EXPECT_EQ(HuxResetLink(h, &settings, &state), 0xC86A2001u);

    // Without link: eight link resets, 8 + 7 x 256 polls, and no link.
    board->set_link(false);
    EXPECT_TRUE(HuxHasLinkChanged(h));
    EXPECT_FALSE(HuxHasLinkChanged(h));
    const uint64_t resets = board->counters().link_resets;
    EXPECT_FALSE(pladd_link_reset(&Hw(h)));
    EXPECT_EQ(board->counters().link_resets, resets + 8);
    ASSERT_EQ(HuxGetLinkState(h, &state), 0u);
    EXPECT_FALSE(state.LinkEstablished);
    EXPECT_EQ(state.LinkSpeedDuplex, 0xFFFFu);
    settings.LoopbackMode = HUX_LOOPBACK_MODE_INVALID;
    EXPECT_EQ(HuxResetLink(h, &settings, nullptr), 0xC86A2008u);
    // The link comes back after the resets it stays down for.
    board->set_link(true);
    board->faults().link_down_resets = 3;
    EXPECT_TRUE(pladd_link_reset(&Hw(h)));
    EXPECT_EQ(board->faults().link_down_resets, 0u);
}

TEST_F(Module2Test, OpticsByDeviceIdAndVendorName) {
    struct Case {
        uint16_t device;
        const char* name;
        pladd_phy_type type;
    };
    const Case kCases[] = {
        {0x1048, "CORVA", pladd_phy_type_crelvonta}, {0x1B48, "CORVA", pladd_phy_type_abvarin},
        {0x1A48, "CORVA", pladd_phy_type_brolvetta}, {0x1A48, "CORVX", pladd_phy_type_zemblor},
        {0x109E, "CORVA", pladd_phy_type_unknown},
    };
    for (uint8_t slot = 0; slot < std::size(kCases); ++slot) {
        sim::SorvelBoardConfig config;
        config.device_id = kCases[slot].device;
        config.vendor_name = kCases[slot].name;
        AddBoard(config, slot);
    }
    StartWithDriver();
    for (uint8_t slot = 0; slot < std::size(kCases); ++slot) {
        SCOPED_TRACE(slot);
        HUX_ADAPTER_HANDLE h = OpenAdapter(kFullFlags, slot);
        ASSERT_NE(h, nullptr);
        ASSERT_EQ(HuxStartAdapter(h), 0u);
        EXPECT_EQ(Hw(h).phy_type, kCases[slot].type);
        EXPECT_EQ(Hw(h).device_id, kCases[slot].device);
        EXPECT_EQ(HuxReleaseAdapter(h), 0u);
    }
    const UINT8 multicast[6] = {0x01, 0x00, 0x5E, 0x00, 0x00, 0x01};
    const UINT8 zeros[6] = {};
    const UINT8 station[6] = {0x00, 0x1B, 0x21, 0x00, 0x00, 0x01};
    EXPECT_FALSE(mac_addr_valid(multicast));
    EXPECT_FALSE(mac_addr_valid(zeros));
    EXPECT_TRUE(mac_addr_valid(station));
}

TEST_F(Module2Test, PhyRegistersLedAndTheBus) {
    HUX_ADAPTER_HANDLE h = StartAndOpen({}, kToolFlags);
    ASSERT_NE(h, nullptr);
    // The device type is 0 until set: 1, 3 and 4 are taken, 2 is not.
    EXPECT_EQ(HuxGetPhyAddress(h), 0u);
    EXPECT_EQ(HuxSetPhyDevice(h, 2), 1u);
    EXPECT_EQ(HuxSetPhyDevice(h, 1), 0u);
    EXPECT_EQ(HuxGetPhyAddress(h), 1u);
    UINT16 value = 0;
    EXPECT_EQ(HuxReadPhyRegister16(h, 0x803A, &value), 0u);
    EXPECT_EQ(value, 'C');
    EXPECT_EQ(HuxWritePhyRegister16(h, 0x10, 0x1234), 0u);
    EXPECT_EQ(board->phy().get_mmd(1, 0x10), 0x1234u);
    EXPECT_EQ(HuxReadPhyRegister16(h, 0x10000, &value), 1u);
    UINT32 id = 5;
    EXPECT_EQ(HuxGetPhyId(h, &id), 0u);
    EXPECT_EQ(id, 0u);
    // A busy flag that never clears: the access fails with the timeout and
    // the caller's value is kept; once the cycles finish again, so do the
    // accesses.
    board->faults().mdio_busy = true;
    value = 0x5A5A;
    EXPECT_EQ(HuxReadPhyRegister16(h, 0x10, &value), 0xC86A0004u);
    EXPECT_EQ(value, 0x5A5Au);
    EXPECT_EQ(HuxWritePhyRegister16(h, 0x10, 0x4321), 0xC86A0004u);
    board->faults().mdio_busy = false;
    EXPECT_EQ(HuxReadPhyRegister16(h, 0x10, &value), 0u);
    EXPECT_EQ(value, board->phy().get_mmd(1, 0x10));
    EXPECT_EQ(HuxWritePhyRegister16(h, 0x10, 0x1234), 0u);
    // The LED, with the stopped flag kept.
    EXPECT_EQ(HuxToggleAdapterLed(h, FALSE), 0u);
    EXPECT_NE(board->registers().get(0) & 0x40000u, 0u);
    EXPECT_EQ(HuxToggleAdapterLed(h, TRUE), 0u);
    EXPECT_EQ(board->registers().get(0) & 0x40000u, 0u);
    EXPECT_TRUE(Hw(h).adapter_stopped);
    // The bus as the chip layer decodes it.
    struct Bus {
        uint32_t status;
        pladd_bus_type type;
        pladd_bus_speed speed;
        pladd_bus_width width;
    };
    const Bus kBuses[] = {
        {0x3800, pladd_bus_type_pcix, pladd_bus_speed_66, pladd_bus_width_64},
        {0x7000, pladd_bus_type_pcix, pladd_bus_speed_100, pladd_bus_width_64},
        {0xA000, pladd_bus_type_pcix, pladd_bus_speed_133, pladd_bus_width_32},
        {0x0800, pladd_bus_type_pci, pladd_bus_speed_66, pladd_bus_width_32},
        {0x1000, pladd_bus_type_pci, pladd_bus_speed_33, pladd_bus_width_64},
    };
    for (const Bus& bus : kBuses) {
        SCOPED_TRACE(bus.status);
        board->registers().set(0x10, bus.status);
        ASSERT_TRUE(pladd_init_hw(&Hw(h)));
        EXPECT_EQ(Hw(h).bus.type, bus.type);
        EXPECT_EQ(Hw(h).bus.speed, bus.speed);
        EXPECT_EQ(Hw(h).bus.width, bus.width);
        Hw(h).adapter_stopped = TRUE;
    }
}

TEST_F(Module2Test, StatisticsTotals) {
    HUX_ADAPTER_HANDLE h = Started();
    ASSERT_NE(h, nullptr);
    sim::ModelRegisterFile& regs = board->registers();
    ASSERT_EQ(HuxClearAdapterStatistics(h), 0u);
    // Two transmit updates of 3 and 4 frames.
    for (uint32_t frames : {3u, 4u}) {
        regs.set(0x2100, frames);
        ASSERT_EQ(HuxUpdateTxRxStatistics(h, TRUE, FALSE), 0u);
    }
    EXPECT_EQ(Pladd(h)->StatisticsTotals[17], 7u);
    // A pair: low 0xFFFFFFFF, high 1.
    regs.set(0x2008, 0xFFFFFFFFu);
    regs.set(0x200C, 1);
    regs.set(0x2068, 9);
    std::vector<UINT64> buffer(42);
    // A buffer of 100 bytes is refused, and the totals grow all the same.
    EXPECT_EQ(HuxGetAdapterStatistics(h, buffer.data(), 100), 0xC86A0002u);
    EXPECT_EQ(Pladd(h)->StatisticsTotals[1], 0x1FFFFFFFFull);
    EXPECT_EQ(Pladd(h)->Statistics[2], 0xFFFFFFFFull);
    EXPECT_EQ(Pladd(h)->Statistics[3], 1u);
    EXPECT_EQ(Pladd(h)->StatisticsTotals[13], 9u) << "0x2068, the failures";
    EXPECT_EQ(Pladd(h)->Statistics[22], 9u);
    EXPECT_EQ(HuxGetHwStatFailures(h), 9u);
    ASSERT_EQ(HuxGetAdapterStatistics(h, buffer.data(), 336), 0u);
    EXPECT_EQ(buffer[17], 7u);
    std::vector<UINT64> registers(60);
    ASSERT_EQ(HuxGetAdapterStatistics(h, registers.data(), 480), 0u);
    EXPECT_EQ(registers[26], 7u);
    EXPECT_EQ(_HuxSorvelGetHwStatFailures(nullptr), 0u);
    // Traffic counts its frames.
    MacLoopback(h);
    ASSERT_EQ(HuxClearAdapterStatistics(h), 0u);
    std::vector<uint8_t> frame = Frame(100);
    ASSERT_EQ(HuxTransmitDataOnQueueAndConfirm(h, 0, frame.data(), 100, 100, nullptr), 0u);
    ASSERT_EQ(HuxUpdateTxRxStatistics(h, TRUE, TRUE), 0u);
    EXPECT_EQ(Pladd(h)->StatisticsTotals[17], 1u);
    EXPECT_EQ(Pladd(h)->StatisticsTotals[0], 1u);
    // On a stopped adapter the clear zeroes the totals and reads nothing.
    ASSERT_EQ(HuxStopAdapter(h), 0u);
    regs.set(0x2010, 5);
    ASSERT_EQ(HuxClearAdapterStatistics(h), 0u);
    EXPECT_EQ(regs.get(0x2010), 5u);
    EXPECT_EQ(Pladd(h)->StatisticsTotals[17], 0u);
}

} // namespace
} // namespace module2_link_test
