// The queue-pair link: capabilities, link state on the MAC path (CX4 lanes
// and link bits) and on the PHY path (firmware ready, link bit, speed
// code), the shared link-change memory, and the loopback modes through the
// link reset.
#include "module4_fixture.h"

namespace module4_link_test {
namespace {

using module4_test::Module4Test;
using module4_test::WithPhys;

// Starts each query from zeroed fields with only Size filled in, so a value left by an earlier
// call can't pass for a fresh answer.
HUX_LINK_STATE FreshState() {
    HUX_LINK_STATE state{};
    state.Size = sizeof state;
    return state;
}

TEST_F(Module4Test, CxFourLinkFromTheLanes) {
    HUX_ADAPTER_HANDLE h = StartAndOpen(WithPhys(1, 1));
    ASSERT_NE(h, nullptr);
    HUX_SPEED_DUPLEX capabilities = 0;
    EXPECT_EQ(HuxGetLinkCapabilities(h, &capabilities), 0u);
    EXPECT_EQ(capabilities, 0x80u);
    HUX_LINK_STATE state = FreshState();
    EXPECT_EQ(HuxGetLinkState(h, &state), 0u);
    EXPECT_TRUE(state.LinkEstablished);
    EXPECT_TRUE(state.MediaPresent);
    EXPECT_EQ(state.LinkSpeedDuplex, 0x80u);
    EXPECT_EQ(state.MediaType, HUX_MEDIA_TYPE_INTERNAL_SERDES);
    // One bit of the mask is enough: with 0x2 set the query answers 0xC86A2008 and LinkEstablished
    // is false.
    board->faults().lanes_down = 0x2;
    state = FreshState();
    EXPECT_EQ(HuxGetLinkState(h, &state), 0xC86A2008u);
    EXPECT_FALSE(state.LinkEstablished);
    // Taken back before the loopback part, which expects its link reset to answer 0.
    board->faults().lanes_down = 0;
    // External loopback: the mode alone, no register written.
    HUX_LINK_SETTINGS settings = h->LinkSettings;
    settings.LoopbackMode = HUX_LOOPBACK_MODE_EXTERNAL;
    board->indexed().log_writes(true);
    state = FreshState();
    EXPECT_EQ(HuxResetLink(h, &settings, &state), 0u);
    EXPECT_EQ(state.LoopbackMode, HUX_LOOPBACK_MODE_EXTERNAL);
    EXPECT_EQ(Interface(h)->LoopbackMode, HUX_LOOPBACK_MODE_EXTERNAL);
}

TEST_F(Module4Test, PhyLinkSpeedsAndLoopback) {
    sim::QueuePairBoardConfig config;
    config.phy.running_at_power_up = true;
    config.phy.ready_reads = 0;
    config.phy.speed = 0x03;
    HUX_ADAPTER_HANDLE h = StartAndOpen(config);
    ASSERT_NE(h, nullptr);
    HUX_LINK_STATE state = FreshState();
    EXPECT_EQ(HuxGetLinkState(h, &state), 0u);
    EXPECT_EQ(state.LinkSpeedDuplex, 0x20u) << "speed code 0x03";
    EXPECT_EQ(state.MediaType, HUX_MEDIA_TYPE_FIBER);
    // P + 0x2010 bit 15: 0x30 ORed with 0x1D and half a second's wait.
    board->indexed().set(0x2010, 0x8000);
    // The clock is the simulated host's, read in microseconds, so the half second must show up as
    // at least 500000.
    const UINT64 before = NowUs();
    EXPECT_EQ(HuxGetLinkState(h, &state), 0u);
    EXPECT_GE(NowUs() - before, 500000u);
    // The bits are ORed into what register 0x30 already held, so only the 0x1D bits are compared.
    EXPECT_EQ(board->registers(0).last_write(0x30) & 0x1Du, 0x1Du);
    board->tengig_phy(0)->set_link(false);
    EXPECT_EQ(HuxGetLinkState(h, &state), 0xC86A2008u);
    board->tengig_phy(0)->set_link(true);

    // PHY loopback sets 4.0xC000 bit 14; MAC loopback is refused and
    // cleared in the settings; none takes the PHY's loopback off again.
    struct Case {
        HUX_LOOPBACK_MODE asked;
        HUX_LOOPBACK_MODE applied;
        // The PHY's own state after the reset. It can stay on while the applied mode is NONE, so
        // it is checked apart from the mode.
        bool phy_loopback;
    };
    // The order matters, as each case starts from the PHY state the one before left. MAC and
    // EXTERNAL expect true only because PHY and TRANSCEIVER just before them switched the loopback
    // on and a refused mode doesn't switch it off.
    for (const Case& c : {Case{HUX_LOOPBACK_MODE_PHY, HUX_LOOPBACK_MODE_PHY, true},
                          Case{HUX_LOOPBACK_MODE_MAC, HUX_LOOPBACK_MODE_NONE, true},
                          Case{HUX_LOOPBACK_MODE_NONE, HUX_LOOPBACK_MODE_NONE, false},
                          Case{HUX_LOOPBACK_MODE_TRANSCEIVER, HUX_LOOPBACK_MODE_PHY, true},
                          Case{HUX_LOOPBACK_MODE_EXTERNAL, HUX_LOOPBACK_MODE_NONE, true}}) {
        SCOPED_TRACE(static_cast<int>(c.asked));
        HUX_LINK_SETTINGS settings = h->LinkSettings;
        settings.LoopbackMode = c.asked;
        state = FreshState();
        (void)HuxResetLink(h, &settings, &state);
        EXPECT_EQ(Interface(h)->LoopbackMode, c.applied);
        EXPECT_EQ(board->tengig_phy(0)->loopback(), c.phy_loopback);
        // The refusal is written into the caller's own settings, so the struct passed in can come
        // back changed.
        if (c.asked == HUX_LOOPBACK_MODE_MAC) {
            EXPECT_EQ(settings.LoopbackMode, HUX_LOOPBACK_MODE_NONE);
        }
    }
}

TEST_F(Module4Test, LinkChangeMemoryIsShared) {
    sim::QueuePairBoardConfig config = WithPhys(1, 1);
    StartBoard(config);
    HUX_ADAPTER_HANDLE port0 = OpenPort(0), port1 = OpenPort(1);
    ASSERT_NE(port1, nullptr);
    EXPECT_TRUE(HuxHasLinkChanged(port0));
    EXPECT_FALSE(HuxHasLinkChanged(port1)) << "port 1's link is what port 0's query saw";
    // The memory now holds "up". Port 1 goes down, differs from it and stores "down"; port 0,
    // still up, then differs from that and reports a change though its own link never moved.
    board->set_link(1, false);
    EXPECT_TRUE(HuxHasLinkChanged(port1));
    EXPECT_TRUE(HuxHasLinkChanged(port0));
}

TEST_F(Module4Test, LinkResetJudgesSpeedsByCapabilities) {
    HUX_ADAPTER_HANDLE h = StartAndOpen(WithPhys(2, 2));
    ASSERT_NE(h, nullptr);
    // Preset to 1 so that the expected 0 has to come from the call.
    HUX_SPEED_DUPLEX capabilities = 1;
    EXPECT_EQ(HuxGetLinkCapabilities(h, &capabilities), 0u);
    EXPECT_EQ(capabilities, 0u);
    HUX_LINK_SETTINGS settings = h->LinkSettings;
    settings.AutoNegEnabled = TRUE;
    settings.AutoNegAdvertisedSpeedDuplex = 0x80;
    // The capabilities are 0, so the advertised 0x80 is not among them and the reset answers 1
    // instead of 0.
    EXPECT_EQ(HuxResetLink(h, &settings, nullptr), 1u);
    EXPECT_EQ(h->LinkSettings.AutoNegAdvertisedSpeedDuplex, 0x80u) << "stored all the same";
    settings.AutoNegEnabled = FALSE;
    // With autonegotiation off and no forced speed, nothing is asked for beyond the empty
    // capabilities, and the reset succeeds.
    settings.ForcedSpeedDuplex = 0;
    EXPECT_EQ(HuxResetLink(h, &settings, nullptr), 0u);
}

TEST_F(Module4Test, KrPhyLoopbackResetsTheAdapterOnChange) {
    // Opened for the data path (bit 31): the reset runs the PHY's script.
    HUX_ADAPTER_HANDLE h = StartAndOpen(module4_test::WithPhys(9, 9), {}, 0x80000000u | hux_test::kToolFlags);
    ASSERT_NE(h, nullptr);
    sim::MdioPhy& phy = board->tengig_phy(0)->registers();
    // Picks the writes to register 0x26 of page 3 out of the PHY's log; their values tell which
    // script variant ran, and their number how often.
    auto scripts = [&] {
        std::vector<uint16_t> values;
        for (const sim::MdioPhy::Access& a : phy.log())
            if (a.write && a.page == 3 && a.reg == 0x26)
                values.push_back(a.value);
        return values;
    };
    // Drops what opening the adapter logged, leaving only the scripts of the resets below.
    phy.clear_log();
    HUX_LINK_SETTINGS settings = h->LinkSettings;
    // PHY is asked for twice: the second request changes nothing and must not reset the adapter,
    // so three link resets give two scripts.
    for (HUX_LOOPBACK_MODE mode : {HUX_LOOPBACK_MODE_PHY, HUX_LOOPBACK_MODE_PHY, HUX_LOOPBACK_MODE_NONE}) {
        settings.LoopbackMode = mode;
        (void)HuxResetLink(h, &settings, nullptr);
    }
    EXPECT_EQ(scripts(), (std::vector<uint16_t>{0x0E03, 0x0E00})) << "the loopback variant once, then the normal one";
    EXPECT_EQ(Hw(h).phy.reset_disable, FALSE);
    EXPECT_FALSE(board->tengig_phy(0)->loopback());
    // Without bit 31 the reset only stops the port.
    HUX_ADAPTER_HANDLE tools = OpenPort(1);
    ASSERT_NE(tools, nullptr);
    // Switched on after the open, so that the log holds the reset's writes alone.
    board->indexed().log_writes(true);
    EXPECT_EQ(HuxResetAdapter(tools), 0u);
    // The whole log is compared, so an extra write or a swapped order fails too.
    const std::vector<sim::ModelRegisterFile::LoggedWrite> stop = {{0x2200, 0}, {0x220C, 0}};
    EXPECT_EQ(board->indexed().write_log(), stop);
}

} // namespace
} // namespace module4_link_test
