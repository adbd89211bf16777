// The 100-megabit family's PHY, link and statistics: link state by PHY
// kind and settings, forced speeds and loopback modes as the PHY and the
// configure bytes see them, frames through the PHY and a plug, the fibre
// board's set-up, the LED, link changes, pause time, and the counter dumps
// with their totals.
#include "module1_fixture.h"

namespace module1_link_test {
namespace {

using module1_test::Module1Test;

// A PHY of the family's own vendor (link in register 1, speed in 16).
constexpr UINT32 kOwnPhy = 0x02A80380;
const std::array<uint8_t, 6> kStation = {0x00, 0x1B, 0x21, 0x00, 0x00, 0x00};

sim::FennicBoardConfig WithPhy(UINT32 id) {
    sim::FennicBoardConfig config;
    config.phy_id = id;
    return config;
}

UINT8 Byte(const HUX_PELK_INTERFACE* pelk, unsigned index) {
    return reinterpret_cast<const UINT8*>(&pelk->ConfigByteMap)[index];
}

TEST_F(Module1Test, LinkStateBySettingsAndPhyKind) {
    HUX_ADAPTER_HANDLE h = Started(WithPhy(kOwnPhy), [](sim::FennicBoard& b) { b.set_link(true); });
    ASSERT_NE(h, nullptr);
    // Auto-negotiation on: register 16 bits 0-1 = 11 is 100 full.
    HUX_LINK_STATE state{};
    state.Size = sizeof(state);
    ASSERT_EQ(HuxGetLinkState(h, &state), 0u);
    EXPECT_TRUE(state.LinkEstablished);
    EXPECT_TRUE(state.MediaPresent);
    EXPECT_EQ(state.LinkSpeedDuplex, 8u);
    EXPECT_EQ(state.LinkFlowControl, 0xFFFFu);
    EXPECT_EQ(state.MediaType, HUX_MEDIA_TYPE_COPPER);
    // Off with 100 half forced: the state and the advertised speeds say 4.
    h->LinkSettings.AutoNegEnabled = FALSE;
    h->LinkSettings.ForcedSpeedDuplex = 4;
    ASSERT_EQ(HuxGetLinkState(h, &state), 0u);
    EXPECT_EQ(state.LinkSpeedDuplex, 4u);
    EXPECT_EQ(h->LinkSettings.AutoNegAdvertisedSpeedDuplex, 4u);

    // A link reset with loopback 0: the caller's record ends with no
    // loopback requested, the adapter's copy with loopback 0.
    HUX_LINK_SETTINGS settings = h->LinkSettings;
    settings.AutoNegEnabled = TRUE;
    settings.AutoNegAdvertisedFlowControl = HUX_FLOW_CONTROL_NONE;
    settings.LoopbackMode = HUX_LOOPBACK_MODE_NONE;
    EXPECT_EQ(HuxResetLink(h, &settings, &state), 0u);
    EXPECT_EQ(settings.LoopbackMode, 0xFFFFu);
    EXPECT_EQ(h->LinkSettings.LoopbackMode, 0u);
    EXPECT_TRUE(state.LinkEstablished);

    // Copper with flow control full: the advertisement, no restart.
    board->phy().clear_log();
    settings.AutoNegAdvertisedFlowControl = HUX_FLOW_CONTROL_FULL;
    h->LinkSettings.AutoNegAdvertisedFlowControl = HUX_FLOW_CONTROL_FULL;
    EXPECT_EQ(_HuxFennicSetupCopperLink(h, &settings), 0u);
    bool restarted = false;
    for (const auto& access : board->phy().log())
        restarted = restarted || (access.write && access.reg == 0 && (access.value & 0x0200) != 0);
    EXPECT_FALSE(restarted);
    EXPECT_NE(board->phy().get(0, 4) & 0x0400u, 0u);
    EXPECT_EQ(Byte(Pelk(h), 19) & 0x1Cu, 0x18u) << "restop and restart, not disabled";
    // With none it restarts.
    board->phy().clear_log();
    h->LinkSettings.AutoNegAdvertisedFlowControl = HUX_FLOW_CONTROL_NONE;
    EXPECT_EQ(_HuxFennicSetupCopperLink(h, &settings), 0u);
    for (const auto& access : board->phy().log())
        restarted = restarted || (access.write && access.reg == 0 && (access.value & 0x1200) == 0x1200);
    EXPECT_TRUE(restarted);
    EXPECT_EQ(board->phy().get(0, 4) & 0x0400u, 0u);

    // The outside vendor's PHYs answer from register 17.
    board->phy().set(0, 2, 0x0015);
    board->phy().set(0, 3, 0x4061);
    h->LinkSettings.AutoNegEnabled = TRUE;
    board->set_link(false);
    ASSERT_EQ(HuxGetLinkState(h, &state), 0u);
    EXPECT_FALSE(state.LinkEstablished);
    board->set_link(true);
    ASSERT_EQ(HuxGetLinkState(h, &state), 0u);
    EXPECT_TRUE(state.LinkEstablished);
    EXPECT_EQ(state.LinkSpeedDuplex, 8u);
    // Link changes latch in CSR 0x18 until read.
    EXPECT_TRUE(HuxHasLinkChanged(h));
    EXPECT_FALSE(HuxHasLinkChanged(h));
}

TEST_F(Module1Test, ForcedSpeedsAndLoopbackModes) {
    HUX_ADAPTER_HANDLE h = Started(WithPhy(kOwnPhy));
    ASSERT_NE(h, nullptr);
    struct Forced {
        HUX_SPEED_DUPLEX speed;
        UINT16 control; // register 0 from 0x3100
        bool full;      // byte 19 bit 6
        HUX_STATUS status;
    };
    const Forced kForced[] = {
        {1, 0x0000, false, 0}, {2, 0x0100, true, 0},      {4, 0x2000, false, 0},   {8, 0x2100, true, 0},
        {0, 0x2100, true, 0},  {0xFFFF, 0x2100, true, 0}, {0x20, 0x2100, true, 1},
    };
    HUX_LINK_SETTINGS settings = h->LinkSettings;
    for (const Forced& f : kForced) {
        SCOPED_TRACE(f.speed);
        board->phy().set(0, 0, 0x3100 | 0x4000);
        Pelk(h)->ConfigByteMap.FullDuplexForce = 1;
        settings.ForcedSpeedDuplex = f.speed;
        EXPECT_EQ(_HuxFennicForceSpeedDuplex(h, &settings), f.status);
        EXPECT_EQ(board->phy().get(0, 0), f.control);
        EXPECT_EQ((Byte(Pelk(h), 19) & 0x40u) != 0, f.full);
    }

    struct Mode {
        HUX_LOOPBACK_MODE mode;
        UINT8 byte10; // bits 6-7
        int full;     // byte 19 bit 6 (-1: left)
        int phy_loop; // register 0 bit 14 (-1: left)
    };
    const Mode kModes[] = {
        {HUX_LOOPBACK_MODE_MAC, 1, -1, -1},
        {HUX_LOOPBACK_MODE_PHY, 3, 1, 1},
        {HUX_LOOPBACK_MODE_NONE, 0, 0, 0},
    };
    for (const Mode& m : kModes) {
        SCOPED_TRACE(m.mode);
        settings.LoopbackMode = m.mode;
        EXPECT_EQ(_HuxFennicSetLoopbackMode(h, &settings), 0u);
        EXPECT_EQ(Pelk(h)->LoopbackMode, m.mode);
        EXPECT_EQ(Byte(Pelk(h), 10) >> 6, m.byte10);
        if (m.full >= 0) {
            EXPECT_EQ((Byte(Pelk(h), 19) >> 6) & 1, m.full);
        }
        if (m.phy_loop >= 0) {
            EXPECT_EQ((board->phy().get(0, 0) >> 14) & 1, m.phy_loop);
        }
    }

    // Frames through the PHY's loopback, then through a plug on the wire.
    for (HUX_LOOPBACK_MODE mode : {HUX_LOOPBACK_MODE_PHY, HUX_LOOPBACK_MODE_EXTERNAL}) {
        SCOPED_TRACE(mode);
        board->set_wire_loopback(mode == HUX_LOOPBACK_MODE_EXTERNAL);
        board->set_link(mode == HUX_LOOPBACK_MODE_EXTERNAL);
        settings.LoopbackMode = mode;
        HUX_LINK_STATE state{};
        state.Size = sizeof(state);
        // The link state answers "no link" in any loopback mode.
        (void)HuxResetLink(h, &settings, &state);
        EXPECT_EQ(state.LoopbackMode, mode);
        (void)HuxSetReceiveUnit(h, TRUE);
        std::vector<uint8_t> frame = Frame(100, kStation);
        ASSERT_EQ(HuxTransmitDataOnQueueAndConfirm(h, 0, frame.data(), 100, 100, nullptr), 0u);
        std::vector<uint8_t> got(2048);
        UINT32 length = 2048, flags = 0;
        ASSERT_EQ(HuxReceiveDataOnQueue(h, 0, got.data(), &length, &flags), 0u);
        got.resize(length);
        EXPECT_EQ(got, frame);
        EXPECT_EQ(HuxGetLinkState(h, &state), 0xC86A2008u);
    }
}

TEST_F(Module1Test, TheFibreBoardSetsUpItsOwnPhy) {
    sim::FennicBoardConfig config = WithPhy(kOwnPhy);
    config.subsystem_vendor_id = 0x0E11;
    config.subsystem_id = 0xB0E1;
    HUX_ADAPTER_HANDLE h = Started(config, [](sim::FennicBoard& b) { b.set_link(true); });
    ASSERT_NE(h, nullptr);
    HUX_LINK_SETTINGS settings = h->LinkSettings;
    settings.LoopbackMode = HUX_LOOPBACK_MODE_INVALID;
    board->phy().set(0, 19, 0x0040);
    EXPECT_EQ(HuxResetLink(h, &settings, nullptr), 0u);
    EXPECT_FALSE(settings.AutoNegEnabled);
    EXPECT_EQ(settings.ForcedSpeedDuplex, 8u);
    EXPECT_EQ(board->phy().get(0, 19) & 0x00C0u, 0x0080u);
    EXPECT_EQ(board->phy().get(0, 0) & 0x4C00u, 0u);
    // Without link the missing-link check forces the PHY round.
    board->set_link(false);
    board->phy().clear_log();
    EXPECT_EQ(_HuxFennicSetupFiberLink(h, &settings), 0u);
    unsigned rounds = 0;
    bool restarted = false;
    for (const auto& access : board->phy().log()) {
        rounds += access.write && access.reg == 0 && access.value == 0x2000;
        restarted = restarted || (access.write && access.reg == 0 && access.value == 0xB000);
    }
    EXPECT_EQ(rounds, 200u);
    EXPECT_TRUE(restarted);
}

TEST_F(Module1Test, LedPausTimeAndPhyAccess) {
    HUX_ADAPTER_HANDLE h = Started(WithPhy(kOwnPhy));
    ASSERT_NE(h, nullptr);
    struct Led {
        HUX_MAC_TYPE mac_type;
        BOOLEAN on;
        UINT16 value;
    };
    for (const Led& led : {Led{0x10005, TRUE, 4}, Led{0x10005, FALSE, 7}, Led{0x1000C, FALSE, 5}}) {
        SCOPED_TRACE(led.mac_type);
        h->HuxMacType = led.mac_type;
        EXPECT_EQ(HuxToggleAdapterLed(h, led.on), 0u);
        EXPECT_EQ(board->phy().get(0, 27), led.value);
    }
    board->phy().set(0, 2, 0x0015);
    board->phy().set(0, 3, 0x4061);
    EXPECT_EQ(HuxToggleAdapterLed(h, TRUE), 0u);
    EXPECT_EQ(board->phy().get(0, 25), 0x55u);

    EXPECT_EQ(HuxSetFlowControlPauseTime(h, 0x1234), 0u);
    EXPECT_EQ(Pelk(h)->RequestedPauseTime, 0x1234u);
    UINT32 pause = 1;
    EXPECT_EQ(HuxGetFlowControlPauseTime(h, &pause), 0u);
    EXPECT_EQ(pause, 0u) << "configure byte 16 as last sent";
    EXPECT_EQ(_HuxFennicGetFlowControlPauseTime(h, nullptr), 1u);

    // A PHY that never reports ready: the access fails with the timeout,
    // the caller's value kept; once it answers again, so do the accesses.
    board->faults().mdic_never_ready = true;
    UINT16 value = 0x5A5A;
    EXPECT_EQ(HuxReadPhyRegister16(h, 1, &value), 0xC86A0004u);
    EXPECT_EQ(value, 0x5A5Au);
    EXPECT_EQ(HuxWritePhyRegister16(h, 27, 4), 0xC86A0004u);
    board->faults().mdic_never_ready = false;
    EXPECT_EQ(HuxReadPhyRegister16(h, 1, &value), 0u);
    EXPECT_EQ(value, board->phy().get(0, 1));
    EXPECT_EQ(HuxWritePhyRegister16(h, 27, 4), 0u);
    EXPECT_EQ(_HuxFennicReadPhyRegister16(h, 1, nullptr), 1u);
}

TEST_F(Module1Test, StatisticsFromTheCounterDumps) {
    HUX_ADAPTER_HANDLE h = Started();
    ASSERT_NE(h, nullptr);
    std::array<uint32_t, 16>& dump = board->units().dump_counters();
    PELK_STATISTICS totals{};
    // Two dumps of 5 transmitted frames each add up.
    for (int read = 0; read < 2; ++read) {
        dump[0] = 5;
        ASSERT_EQ(HuxGetAdapterStatistics(h, &totals, sizeof(totals)), 0u);
    }
    EXPECT_EQ(totals.XmtGoodFrames, 10u);
    EXPECT_EQ(dump[0], 0u) << "dumped and reset";
    // Buffers: 183 bytes are too few; no buffer is a bad argument.
    EXPECT_EQ(HuxGetAdapterStatistics(h, &totals, 183), 0xC86A0002u);
    EXPECT_EQ(HuxGetAdapterStatistics(h, &totals, 184), 0u);
    EXPECT_EQ(_HuxFennicGetAdapterStatistics(h, nullptr, 184), 1u);
    // CRC and alignment errors are the failures.
    dump[10] = 2;
    dump[11] = 3;
    EXPECT_EQ(HuxGetHwStatFailures(h), 5u);
    // Traffic feeds the counters and the byte totals.
    HUX_LINK_SETTINGS settings = h->LinkSettings;
    settings.LoopbackMode = HUX_LOOPBACK_MODE_MAC;
    (void)HuxResetLink(h, &settings, nullptr);
    ASSERT_EQ(HuxClearAdapterStatistics(h), 0u);
    ASSERT_EQ(HuxSetReceiveUnit(h, TRUE), 0u);
    std::vector<uint8_t> frame = Frame(100, kStation);
    ASSERT_EQ(HuxTransmitDataOnQueueAndConfirm(h, 0, frame.data(), 100, 100, nullptr), 0u);
    UINT32 length = 2048, flags = 0, free = 0;
    std::vector<uint8_t> got(2048);
    ASSERT_EQ(HuxReceiveDataOnQueue(h, 0, got.data(), &length, &flags), 0u);
    std::vector<uint8_t> second = Frame(200, kStation);
    ASSERT_EQ(HuxTransmitDataOnQueueAndConfirm(h, 0, second.data(), 200, 100, nullptr), 0u);
    ASSERT_EQ(HuxGetTransmitResourceCount(h, &free), 0u);
    ASSERT_EQ(HuxGetAdapterStatistics(h, &totals, sizeof(totals)), 0u);
    EXPECT_EQ(totals.XmtGoodFrames, 2u);
    EXPECT_EQ(totals.RcvGoodFrames, 2u);
    EXPECT_EQ(totals.TotalBytesReceived, 100u);
    EXPECT_EQ(totals.TotalBytesTransmitted, 100u) << "the second block is the one kept";
    ASSERT_EQ(HuxClearAdapterStatistics(h), 0u);
    ASSERT_EQ(HuxGetAdapterStatistics(h, &totals, sizeof(totals)), 0u);
    EXPECT_EQ(totals.XmtGoodFrames, 0u);
    EXPECT_EQ(totals.TotalBytesReceived, 0u);
}

} // namespace
} // namespace module1_link_test
