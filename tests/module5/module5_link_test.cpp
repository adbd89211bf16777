// The link of opened 40-gigabit adapters, by the firmware stand-in's
// answers: link modes, physical layers and speeds from the PHY's
// abilities, link-mode selection, link-change events, the link state from
// firmware and from the MAC status register, and link reset.
#include <vector>

#include "core/device_i_calls.h"
#include "module5_fixture.h"

namespace module5_link_test {
namespace {

using module5_test::Module5MachineTest;

// An event that is not the link's.
sim::AdminEvent OtherEvent() {
    sim::AdminEvent event;
    event.opcode = 0x1001;
    return event;
}

// Opened from the network driver with transmit and receive: link state asks
// firmware, commands go on the function's own queue, and the link settings
// start at their defaults.
constexpr UINT32 kOwnQueue = 0xF0000000;

class Module5LinkTest : public Module5MachineTest {
  protected:
    HUX_ADAPTER_HANDLE OpenWith(UINT32 flags, const sim::FortygigBoardConfig& config = {}) {
        board_ = AddBoard(kBoard, config);
        // A loopback plug in the port: the firmware's link is the link.
        board_->wire().plug_loopback();
        StartWithDriver();
        return OpenBoard(flags);
    }
    sim::FortygigFirmware& Firmware() { return board_->firmware(); }
    void SetLink(uint8_t phy_type, uint8_t speed, uint8_t info = 0x41, uint8_t an = 0x01) {
        sim::FortygigLink link = Firmware().link();
        link.phy_type = phy_type;
        link.link_speed = speed;
        link.link_info = info;
        link.an_info = an;
        Firmware().set_link(link);
    }
    const sim::AdminCommand* Last(uint16_t opcode) { return board_->last_command(opcode); }
    size_t Count(uint16_t opcode) {
        size_t n = 0;
        for (const sim::AdminCommand& c : board_->sent(sim::AdminSet::Pf))
            n += c.opcode() == opcode;
        return n;
    }

    std::shared_ptr<sim::FortygigBoard> board_;
};

TEST_F(Module5LinkTest, ModesLayersAndSpeedsFromThePhy) {
    // The first abilities the PHY reports decide what is supported.
    sim::FortygigBoardConfig config;
    config.firmware.phy.phy_type = 1u << 0 | 1u << 1 | 1u << 10 | 1u << 24 | 1u << 23 | 1u << 18 | 1u << 12;
    config.firmware.phy.phy_type_ext = 0x9;
    config.firmware.phy.link_speed = 0x02 | 0x04 | 0x08 | 0x10 | 0x20 | 0x40;
    HUX_ADAPTER_HANDLE handle = OpenWith(kOwnQueue, config);
    ASSERT_NE(handle, nullptr);

    // In the table's order; both CR4 bits list the mode twice; bit 12
    // names no mode.
    HUX_LINK_MODE modes[24] = {};
    UINT32 count = 0;
    EXPECT_EQ(HuxGetSupportedLinkModes(handle, nullptr, &count), 0xC86A0002u);
    ASSERT_EQ(HuxGetSupportedLinkModes(handle, modes, &count), 0u);
    EXPECT_EQ(std::vector<HUX_LINK_MODE>(modes, modes + count),
              (std::vector<HUX_LINK_MODE>{3, 5, 32, 32, 31, 2, 37, 40}));

    HUX_PHYSICAL_LAYER_TYPE layers = 0;
    ASSERT_EQ(HuxGetSupportedPhysicalLayerType(handle, &layers), 0u);
    EXPECT_EQ(layers, 0x100000u | 0x200u | 0x8000u | 0x10000u | 0x2u | 0x2000000u | 0x10000000u);

    // Speeds: every bit; 1 Gb/s is dropped on direct attach (40GBASE-CR4).
    struct SpeedCase {
        uint8_t phy_type;
        HUX_SPEED_DUPLEX speeds;
    };
    for (const SpeedCase& c : {SpeedCase{25, 0x8u | 0x20u | 0x80u | 0x100u | 0x200u | 0x1000u},
                               SpeedCase{24, 0x8u | 0x80u | 0x100u | 0x200u | 0x1000u}}) {
        SetLink(c.phy_type, 0x10);
        (void)HuxGetMediaType(handle); // the chip record's media follows the link
        HUX_SPEED_DUPLEX speeds = 0;
        ASSERT_EQ(HuxGetLinkCapabilities(handle, &speeds), 0u);
        EXPECT_EQ(speeds, c.speeds) << static_cast<int>(c.phy_type);
    }

    // The current link's PHY type names the mode; the active optical cables
    // and the types the table lacks are "Unknown".
    struct ModeCase {
        uint8_t phy_type;
        HUX_LINK_MODE mode;
        HUX_MEDIA_TYPE media;
    };
    const ModeCase current[] = {
        {0, 3, static_cast<HUX_MEDIA_TYPE>(0xFFFF)},   {1, 13, static_cast<HUX_MEDIA_TYPE>(7)},
        {10, 32, static_cast<HUX_MEDIA_TYPE>(6)},      {24, 32, static_cast<HUX_MEDIA_TYPE>(6)},
        {12, 0, static_cast<HUX_MEDIA_TYPE>(6)},       {13, 0, static_cast<HUX_MEDIA_TYPE>(6)},
        {17, 2, static_cast<HUX_MEDIA_TYPE>(0)},       {22, 2, static_cast<HUX_MEDIA_TYPE>(6)},
        {25, 36, static_cast<HUX_MEDIA_TYPE>(1)},      {31, 37, static_cast<HUX_MEDIA_TYPE>(0xFFFF)},
        {34, 40, static_cast<HUX_MEDIA_TYPE>(0xFFFF)},
    };
    for (const ModeCase& c : current) {
        SCOPED_TRACE(static_cast<int>(c.phy_type));
        SetLink(c.phy_type, 0x10);
        EXPECT_EQ(HuxGetLinkMode(handle), c.mode);
        EXPECT_EQ(HuxGetMediaType(handle), c.media);
    }

    // Selecting a mode (the module's routine: the public call skips the
    // current mode and the unsupported ones): its PHY-type mask, the link speed without 1 Gb/s,
    // the present abilities with an atomic restart. 1000BASE-KX is listed
    // as supported but configures no PHY type.
    SetLink(24, 0x10 | 0x04);
    (void)HuxGetLinkMode(handle);
    struct SetCase {
        HUX_LINK_MODE mode;
        uint32_t mask;
        uint8_t ext;
    };
    for (const SetCase& c : {SetCase{32, 0x1000400u, 0}, SetCase{5, 0, 0}, SetCase{39, 0, 0x4}, SetCase{99, 0, 0}}) {
        SCOPED_TRACE(c.mode);
        ASSERT_EQ(_HuxZantorSetLinkMode(handle, c.mode), 0u);
        const sim::AdminCommand* config_sent = Last(0x0601);
        ASSERT_NE(config_sent, nullptr);
        EXPECT_EQ(config_sent->param32(0), c.mask);
        EXPECT_EQ(config_sent->param8(13), c.ext);
        EXPECT_EQ(config_sent->param8(4), 0x10);
        EXPECT_EQ(config_sent->param8(5) & 0x20, 0x20);
    }
    EXPECT_EQ(HuxReleaseAdapter(handle), 0u);
}

// A PHY still coming up answers an I/O error: asked again after 100, 200,
// 400 and 800 ms; other errors end the query at once.
TEST_F(Module5LinkTest, CapabilitiesRetryIoErrors) {
    HUX_ADAPTER_HANDLE handle = OpenWith(kOwnQueue);
    ASSERT_NE(handle, nullptr);
    struct Case {
        unsigned failures;
        uint16_t code;
        HUX_STATUS status;
        size_t commands;
        uint64_t waited_ms; // at least
    };
    const Case cases[] = {
        {4, sim::admin_rc::kEio, 0, 5, 1500},
        {5, sim::admin_rc::kEio, 0xC86A0A02u, 5, 1500},
        {1, sim::admin_rc::kEinval, 0xC86A0A02u, 1, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.failures);
        unsigned left = c.failures;
        Firmware().answer(0x0600, [&left](const sim::AdminCommand&, sim::AdminReply& reply) {
            if (left > 0) {
                --left;
                reply.set_retval(sim::admin_rc::kEio);
                return;
            }
            std::vector<uint8_t> data(536, 0);
            data[4] = 0x10;
            reply.data = std::move(data);
        });
        if (c.code != sim::admin_rc::kEio)
            Firmware().answer(0x0600, [](const sim::AdminCommand&, sim::AdminReply& reply) {
                reply.set_retval(sim::admin_rc::kEinval);
            });
        const size_t before = Count(0x0600);
        const uint64_t start = host.now_ns();
        HUX_SPEED_DUPLEX speeds = 0;
        EXPECT_EQ(HuxGetLinkCapabilities(handle, &speeds), c.status);
        EXPECT_EQ(Count(0x0600) - before, c.commands);
        EXPECT_GE((host.now_ns() - start) / 1000000u, c.waited_ms);
        if (c.status == 0) {
            EXPECT_EQ(speeds, HUX_SPEED_40G_FULL);
        }
        Firmware().answer(0x0600, {});
    }
    EXPECT_EQ(HuxReleaseAdapter(handle), 0u);
}

TEST_F(Module5LinkTest, StateFromFirmwareAndLinkEvents) {
    HUX_ADAPTER_HANDLE handle = OpenWith(kOwnQueue);
    ASSERT_NE(handle, nullptr);
    // Link-status events are on once the link was asked with them: a change
    // posts one, which the change check drains.
    HUX_LINK_STATE state{};
    ASSERT_EQ(HuxGetLinkState(handle, &state), 0u);
    EXPECT_FALSE(HuxHasLinkChanged(handle));
    SetLink(24, 0x08, 0x40);
    board_->post_event(OtherEvent());
    EXPECT_TRUE(HuxHasLinkChanged(handle));
    EXPECT_FALSE(HuxHasLinkChanged(handle));
    board_->post_event(OtherEvent());
    EXPECT_FALSE(HuxHasLinkChanged(handle));

    struct Case {
        uint8_t speed, info, an;
        BOOLEAN up, media;
        HUX_SPEED_DUPLEX speeds;
        HUX_FLOW_CONTROL flow;
    };
    const Case cases[] = {
        {0x10, 0x41, 0x61, TRUE, TRUE, HUX_SPEED_40G_FULL, HUX_FLOW_CONTROL_FULL},
        {0x08, 0x41, 0x21, TRUE, TRUE, HUX_SPEED_10G_FULL, HUX_FLOW_CONTROL_TX_PAUSE},
        {0x40, 0x41, 0x41, TRUE, TRUE, HUX_SPEED_25G_FULL, HUX_FLOW_CONTROL_RX_PAUSE},
        {0x20, 0x40, 0x01, FALSE, TRUE, HUX_SPEED_20G_FULL, HUX_FLOW_CONTROL_NONE},
        {0x02, 0x00, 0x00, FALSE, FALSE, HUX_SPEED_100_FULL, HUX_FLOW_CONTROL_NONE},
        {0x00, 0x01, 0x00, TRUE, FALSE, 0, HUX_FLOW_CONTROL_NONE},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.speed));
        SetLink(25, c.speed, c.info, c.an);
        ASSERT_EQ(HuxGetLinkState(handle, &state), 0u);
        EXPECT_EQ(state.Size, 32u);
        EXPECT_EQ(state.LinkEstablished, c.up);
        EXPECT_EQ(state.MediaPresent, c.media);
        EXPECT_EQ(state.LinkSpeedDuplex, c.speeds);
        EXPECT_EQ(state.LinkFlowControl, c.flow);
        EXPECT_EQ(state.MediaType, static_cast<HUX_MEDIA_TYPE>(1));
        EXPECT_EQ(state.LoopbackMode, HUX_LOOPBACK_MODE_NONE);
    }
    EXPECT_EQ(HuxReleaseAdapter(handle), 0u);
}

// Without the network driver's device the state is the MAC status
// register's; the chipset-integrated MAC's speed codes differ.
TEST_F(Module5LinkTest, StateFromTheMacStatusRegister) {
    struct Case {
        uint16_t device;
        uint32_t status;
        BOOLEAN up;
        HUX_SPEED_DUPLEX speeds;
    };
    const Case cases[] = {
        {0x1572, 0x40000000u | 3u << 27, TRUE, HUX_SPEED_40G_FULL},
        {0x1572, 2u << 27, FALSE, HUX_SPEED_10G_FULL},
        {0x1572, 0x40000000u | 4u << 27, TRUE, HUX_SPEED_20G_FULL},
        {0x1572, 0x40000000u | 1u << 27, TRUE, HUX_SPEED_1000_FULL},
        {0x1572, 0x40000000u, TRUE, HUX_SPEED_100_FULL},
        {0x1572, 0x40000000u | 6u << 27, TRUE, 0},
        {0x37D0, 0x40000000u | 2u << 27, TRUE, HUX_SPEED_2500_FULL},
        {0x37D0, 0x40000000u | 3u << 27, TRUE, HUX_SPEED_5G_FULL},
        {0x37D0, 0x40000000u | 4u << 27, TRUE, HUX_SPEED_10G_FULL},
    };
    std::vector<std::shared_ptr<sim::FortygigBoard>> placed;
    for (size_t i = 0; i < 2; ++i) {
        sim::FortygigBoardConfig config;
        config.device_id = i == 0 ? 0x1572 : 0x37D0;
        placed.push_back(AddBoard(sim::PciAddress::at(static_cast<uint8_t>(5 + i), 0, 0), config));
    }
    StartWithDriver();
    HUX_ADAPTER_HANDLE handles[2] = {};
    for (size_t i = 0; i < 2; ++i)
        ASSERT_EQ(Open(sim::PciAddress::at(static_cast<uint8_t>(5 + i), 0, 0), &handles[i]), 0u);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.status);
        const size_t i = c.device == 0x1572 ? 0 : 1;
        placed[i]->port().force_status(c.status);
        HUX_LINK_STATE state{};
        ASSERT_EQ(HuxGetLinkState(handles[i], &state), 0u);
        EXPECT_EQ(state.LinkEstablished, c.up);
        EXPECT_EQ(state.MediaPresent, c.up);
        EXPECT_EQ(state.LinkSpeedDuplex, c.speeds);
    }
    // The model's own register follows the firmware's link while the port
    // has a plug, and shows the link down without one.
    placed[0]->port().force_status(std::nullopt);
    EXPECT_EQ(placed[0]->reg(0x1E2420), 3u << 27);
    placed[0]->wire().plug_loopback();
    EXPECT_EQ(placed[0]->reg(0x1E2420), 0x40000000u | 3u << 27);
    for (HUX_ADAPTER_HANDLE handle : handles)
        EXPECT_EQ(HuxReleaseAdapter(handle), 0u);
}

TEST_F(Module5LinkTest, ResetAppliesTheSettings) {
    HUX_ADAPTER_HANDLE handle = OpenWith(kOwnQueue);
    ASSERT_NE(handle, nullptr);
    // The defaults: auto-negotiation of the speeds the link can take.
    HUX_LINK_SETTINGS defaults{};
    ASSERT_EQ(HuxGetLinkSettings(handle, &defaults), 0u);
    EXPECT_EQ(defaults.Size, 32u);
    EXPECT_TRUE(defaults.AutoNegEnabled);
    EXPECT_TRUE(defaults.WaitForAutoNegToComplete);
    EXPECT_EQ(defaults.AutoNegAdvertisedSpeedDuplex, HUX_SPEED_40G_FULL);
    EXPECT_EQ(defaults.ForcedSpeedDuplex, HUX_SPEED_40G_FULL);
    EXPECT_TRUE(Interface(handle)->Is40GbCapable);

    struct Case {
        uint16_t fw_major;
        BOOLEAN autoneg;
        HUX_FLOW_CONTROL flow;
        HUX_SPEED_DUPLEX speeds;
        uint8_t abilities, speed;
    };
    // The PHY's present abilities are 0x18 (link and auto-negotiation).
    const Case cases[] = {
        {4, TRUE, HUX_FLOW_CONTROL_FULL, HUX_SPEED_40G_FULL, 0x18 | 0x03 | 0x20, 0x10},
        {3, TRUE, HUX_FLOW_CONTROL_TX_PAUSE, HUX_SPEED_10G_FULL | HUX_SPEED_1000_FULL, 0x10 | 0x01 | 0x20, 0x0C},
        {4, FALSE, HUX_FLOW_CONTROL_NONE, HUX_SPEED_100_FULL, 0x08 | 0x20, 0x02},
        {3, FALSE, HUX_FLOW_CONTROL_RX_PAUSE, HUX_SPEED_25G_FULL | HUX_SPEED_20G_FULL, 0x02 | 0x20, 0x60},
    };
    // The PHY answers the same abilities every time: 40GBASE-CR4 at 40 Gb/s,
    // link and auto-negotiation enabled.
    Firmware().answer(0x0600, [](const sim::AdminCommand&, sim::AdminReply& reply) {
        std::vector<uint8_t> data(536, 0);
        data[0] = 0x00, data[1] = 0x04, data[3] = 0x01;
        data[4] = 0x10;
        data[5] = 0x18;
        reply.data = std::move(data);
    });
    for (const Case& c : cases) {
        SCOPED_TRACE(c.abilities);
        Hw(handle)->aq.fw_maj_ver = c.fw_major;
        board_->set_reg(0x1E4640, 0x10);
        board_->set_reg(0x1E2400, 0x4);
        HUX_LINK_SETTINGS settings = defaults;
        settings.AutoNegEnabled = c.autoneg;
        settings.AutoNegAdvertisedFlowControl = c.flow;
        settings.AutoNegAdvertisedSpeedDuplex = c.speeds;
        settings.ForcedSpeedDuplex = c.speeds;
        HUX_LINK_STATE state{};
        ASSERT_EQ(HuxResetLink(handle, &settings, &state), 0u);
        const sim::AdminCommand* sent = Last(0x0601);
        ASSERT_NE(sent, nullptr);
        EXPECT_EQ(sent->param8(5), c.abilities);
        EXPECT_EQ(sent->param8(4), c.speed);
        EXPECT_EQ(sent->param32(0), 0x1000400u); // the present PHY type kept
        HUX_LINK_SETTINGS now{};
        ASSERT_EQ(HuxGetLinkSettings(handle, &now), 0u);
        EXPECT_EQ(now.AutoNegAdvertisedFlowControl, c.flow);
        if (c.flow != HUX_FLOW_CONTROL_NONE) {
            EXPECT_EQ(board_->reg(0x1E4640), 0x08u);
            EXPECT_EQ(board_->reg(0x1E2400), 0x08u);
        } else {
            EXPECT_EQ(board_->reg(0x1E4640), 0u);
            EXPECT_EQ(board_->reg(0x1E2400), 0x4u);
        }
        EXPECT_EQ(state.Size, 32u);
    }
    EXPECT_EQ(HuxReleaseAdapter(handle), 0u);
}

// With NIC partitioning the speeds are not the port's to set: the reset
// answers so and sends no PHY configuration, but applies a loopback asked
// for.
TEST_F(Module5LinkTest, ResetWithPartitioningOnlyAppliesTheLoopback) {
    sim::FortygigBoardConfig config;
    config.firmware.device_capabilities.push_back({.id = 0x03, .number = 1});
    HUX_ADAPTER_HANDLE handle = OpenWith(kOwnQueue, config);
    ASSERT_NE(handle, nullptr);
    HUX_LINK_SETTINGS settings{};
    ASSERT_EQ(HuxGetLinkSettings(handle, &settings), 0u);
    settings.LoopbackMode = HUX_LOOPBACK_MODE_MAC;
    const size_t configs = Count(0x0601);
    EXPECT_EQ(HuxResetLink(handle, &settings, nullptr), 0xC86A0007u);
    EXPECT_EQ(Count(0x0601), configs);
    EXPECT_NE(board_->reg(0x1E3050) & 1u, 0u);
    EXPECT_EQ(_HuxZantorSetLinkMode(handle, 32), 0xC86A0007u);
    EXPECT_EQ(HuxReleaseAdapter(handle), 0u);
}

} // namespace
} // namespace module5_link_test
