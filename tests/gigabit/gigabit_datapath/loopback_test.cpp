// Loopback round trips on the Quarrin board: each mode set through the link
// reset, a frame sent and confirmed and received back byte for byte, what
// the mode left in the MAC and PHY registers, the link state naming the
// mode; legacy and advanced descriptors, mapped and unmapped memory, a
// loopback plug and an unplugged port.
#include <vector>

#include "datapath_fixture.h"

namespace {

using hux_test::GigabitDataPathTest;
using sim::GigabitBoard;

struct ModeCase {
    const char* name;
    HUX_LOOPBACK_MODE mode;
    HUX_SPEED_DUPLEX forced;
    bool frame_returns; // with a loopback plug
    // Used when the link is up. Without one, RoundTrips expects 0xC86A2008 in its place, whatever
    // the mode.
    HUX_STATUS plugged; // the link reset's answer with a loopback plug
    HUX_LOOPBACK_MODE reported;
};

const ModeCase kModes[] = {
    {"MAC", HUX_LOOPBACK_MODE_MAC, HUX_SPEED_DUPLEX_INVALID, true, 0, HUX_LOOPBACK_MODE_MAC},
    {"PHY 10", HUX_LOOPBACK_MODE_PHY, HUX_SPEED_10_FULL, true, 0, HUX_LOOPBACK_MODE_PHY},
    {"PHY 100", HUX_LOOPBACK_MODE_PHY, HUX_SPEED_100_FULL, true, 0, HUX_LOOPBACK_MODE_PHY},
    {"PHY 1000", HUX_LOOPBACK_MODE_PHY, HUX_SPEED_1000_FULL, true, 0, HUX_LOOPBACK_MODE_PHY},
    // A copper port has no transceiver loopback: nothing changes, and the
    // frame leaves on the wire (which the plug returns).
    {"transceiver", HUX_LOOPBACK_MODE_TRANSCEIVER, HUX_SPEED_DUPLEX_INVALID, true, 0xC86A2001u, HUX_LOOPBACK_MODE_NONE},
    {"external 1000", HUX_LOOPBACK_MODE_EXTERNAL, HUX_SPEED_1000_FULL, true, 0, HUX_LOOPBACK_MODE_EXTERNAL},
    {"switch", HUX_LOOPBACK_MODE_SWITCH, HUX_SPEED_DUPLEX_INVALID, true, 0xC86A2001u, HUX_LOOPBACK_MODE_NONE},
    {"PCS", HUX_LOOPBACK_MODE_PCS, HUX_SPEED_DUPLEX_INVALID, true, 0xC86A2001u, HUX_LOOPBACK_MODE_NONE},
};

// The rows differ in the forced speed and the mode alone; autonegotiation is the same for all, and
// fields not named here stay zero.
HUX_LINK_SETTINGS SettingsFor(const ModeCase& c) {
    HUX_LINK_SETTINGS settings{};
    settings.Size = sizeof(settings);
    settings.AutoNegEnabled = TRUE;
    settings.AutoNegAdvertisedSpeedDuplex = 0x2F;
    settings.ForcedSpeedDuplex = c.forced;
    settings.LoopbackMode = c.mode;
    return settings;
}

class LoopbackTest : public GigabitDataPathTest {
  protected:
    // Every mode on one opened adapter: set, send, receive, check, clear.
    void RoundTrips(bool plugged) {
        GigabitBoard& regs = *board->registers[0];
        sim::MdioPhy& phy = *regs.data_path().link_phy();
        const std::vector<uint8_t> frame = Frame(128, StationAddress(regs), 7);
        for (const ModeCase& c : kModes) {
            SCOPED_TRACE(c.name);
            HUX_LINK_SETTINGS settings = SettingsFor(c);
            HUX_LINK_STATE state{};
            state.Size = sizeof(state);
            const HUX_STATUS status = HuxResetLink(handle, &settings, &state);
            // Without a plug just the PHY loopback brings a link. MAC loopback unplugged is the
            // odd case: the reset answers 0xC86A2008, yet the mode is set and the frame still
            // comes back.
            const bool link = plugged || c.mode == HUX_LOOPBACK_MODE_PHY;
            const HUX_STATUS expected = link ? c.plugged : 0xC86A2008u;
            EXPECT_EQ(status, expected);
            if (c.mode == HUX_LOOPBACK_MODE_SWITCH || c.mode == HUX_LOOPBACK_MODE_PCS) {
                // The reset writes into the caller's settings: a switch or PCS request comes back
                // as none.
                EXPECT_EQ(settings.LoopbackMode, HUX_LOOPBACK_MODE_NONE);
            }
            EXPECT_EQ(state.LoopbackMode, c.reported);

            const uint32_t ctrl = regs.registers().get(GigabitBoard::kCtrl);
            switch (c.mode) {
            case HUX_LOOPBACK_MODE_MAC:
                EXPECT_EQ(regs.registers().get(GigabitBoard::kRctl) & 0xC0u, 0x40u);
                // The two values differ in bit 7 (0x80), which is set when there is no link.
                EXPECT_EQ(ctrl & 0x1BC1u, plugged ? 0x1A41u : 0x1AC1u);
                break;
            case HUX_LOOPBACK_MODE_PHY: {
                // Standard PHY control register: 0x4000 is loopback and 0x0100 full duplex. The
                // speed is added to these: nothing for 10, 0x2000 for 100, 0x0040 for 1000, which
                // gives 0x4100, 0x6100 and 0x4140.
                const uint16_t control = c.forced == HUX_SPEED_10_FULL    ? 0x4100
                                         : c.forced == HUX_SPEED_100_FULL ? 0x6100
                                                                          : 0x4140;
                // CTRL has force speed and force duplex (0x1800) and full duplex (0x1), with the
                // speed as 0, 1 or 2 in bits 8 and 9.
                const uint32_t forced = c.forced == HUX_SPEED_10_FULL    ? 0x1801
                                        : c.forced == HUX_SPEED_100_FULL ? 0x1901
                                                                         : 0x1A01;
                EXPECT_EQ(phy.get(0, 0), control);
                EXPECT_EQ(ctrl & 0x1B01u, forced);
                break;
            }
            case HUX_LOOPBACK_MODE_EXTERNAL:
                EXPECT_NE(phy.get(0, 19) & 0x0080u, 0u);
                EXPECT_EQ(phy.get(0, 9) & 0x0300u, 0x0200u); // advertising 1000 full only
                break;
            default:
                EXPECT_EQ(regs.registers().get(GigabitBoard::kRctl) & 0xC0u, 0u);
                EXPECT_EQ(phy.get(0, 0) & 0x4000u, 0u);
                break;
            }
            EXPECT_EQ(HuxGetLinkState(handle, &state), 0u);
            EXPECT_EQ(state.LoopbackMode, c.reported);

            std::vector<uint8_t> bytes = frame;
            UINT32 flags = 1;
            const HUX_STATUS sent =
                HuxTransmitDataOnQueueAndConfirm(handle, 0, bytes.data(), static_cast<UINT32>(bytes.size()), 0, &flags);
            EXPECT_EQ(sent, 0u);
            // MAC and PHY loopback return the frame inside the port; in the other modes it has to
            // come back through the plug. The send is confirmed either way.
            const bool returns =
                c.mode == HUX_LOOPBACK_MODE_MAC || c.mode == HUX_LOOPBACK_MODE_PHY || (plugged && c.frame_returns);
            const Received received = Receive(handle);
            if (returns) {
                EXPECT_EQ(received.status, 0u);
                EXPECT_EQ(received.flags, 1u);
                EXPECT_EQ(received.bytes, frame);
            } else {
                EXPECT_EQ(received.status, 0xC86A2014u);
            }

            // Back to no loopback: the loop bits go, a PHY in loopback is reset.
            HUX_LINK_SETTINGS none = SettingsFor(
                {"none", HUX_LOOPBACK_MODE_NONE, HUX_SPEED_DUPLEX_INVALID, false, 0, HUX_LOOPBACK_MODE_NONE});
            // Read right before the reset that clears the loopback, so a higher count afterwards
            // comes from that reset.
            const uint64_t resets_before = regs.counters().phy_resets;
            (void)HuxResetLink(handle, &none, nullptr);
            EXPECT_EQ(regs.registers().get(GigabitBoard::kRctl) & 0xC0u, 0u);
            EXPECT_EQ(phy.get(0, 0) & 0x4000u, 0u);
            if (c.mode == HUX_LOOPBACK_MODE_PHY) {
                EXPECT_GT(regs.counters().phy_resets, resets_before);
            }
            EXPECT_EQ(Module(handle)->LoopbackMode, HUX_LOOPBACK_MODE_NONE);
        }
    }

    void Open(nlohmann::json extra, HUX_DESCRIPTOR_TYPE type) {
        board = &Machine(std::move(extra));
        handle = OpenStarted();
        ASSERT_NE(handle, nullptr);
        // Both rings get the same descriptor type, and get it before the units are enabled.
        ASSERT_EQ(HuxSetTxDescriptorType(handle, type), 0u);
        ASSERT_EQ(HuxSetRxDescriptorType(handle, type), 0u);
        EnableUnits(handle);
    }

    sim::GigabitServerBoard* board = nullptr;
    HUX_ADAPTER_HANDLE handle = nullptr;
};

TEST_F(LoopbackTest, EveryModeWithAPlugLegacyDescriptors) {
    Open({{"wire", "loopback"}}, HUX_DESC_LEGACY);
    RoundTrips(true);
}

TEST_F(LoopbackTest, EveryModeWithAPlugAdvancedDescriptors) {
    Open({{"wire", "loopback"}}, HUX_DESC_ADVANCED);
    RoundTrips(true);
}

TEST_F(LoopbackTest, UnpluggedOnlyTheInternalLoopbacksReturnFrames) {
    Open(nlohmann::json::object(), HUX_DESC_LEGACY);
    RoundTrips(false);
}

TEST_F(LoopbackTest, UnmappedMemoryGoesThroughTheDriver) {
    // Set before Open(), which starts the library and opens the adapter; the ASSERT below confirms
    // that mapping is really off.
    host.set_env("MAP_USER_MODE", "0");
    Open({{"wire", "loopback"}}, HUX_DESC_ADVANCED);
    ASSERT_EQ(Global_CanMapUserSpace, 0);
    // Counted after Open(), so probes made while opening are left out and any made by the round
    // trips would show.
    const size_t commands = host.commands().size();
    RoundTrips(true);
    // The data path asked no mapping probe again.
    EXPECT_EQ(host.commands().size(), commands);
    EXPECT_EQ(Global_CanMapUserSpace, 0);
}

} // namespace
