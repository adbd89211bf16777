// The sender/responder tests on a Dunmarrow Flat board whose functions 0
// and 1 are cabled to each other: the board's link through the cable, the
// dual-adapter test, and the peer test, which links two functions of one
// 10-gigabit device with external loopback in its link settings.
#include <algorithm>
#include <string>
#include <vector>

#include "core/device_i.h"
#include "diag/engines/brevengines.h"
#include "machines/machine_cabled.h"
#include "machines/machine_dunmarrow.h"
#include "tests/support/bus_fixture.h"
#include "tests/support/driver_log.h"
#include "tests/support/library_location.h"

namespace {

constexpr UINT32 kTxRx = 0x80000000u;

class DunmarrowPairTest : public hux_test::SimMachineTest {
  protected:
    void SetUp() override {
        SimMachineTest::SetUp();
        machine = std::make_unique<sim::Machine>(host);
        std::string error;
        cabled = sim::add_cabled_dunmarrow(*machine, 4, error);
        ASSERT_NE(cabled.pair, nullptr) << error;
        board = static_cast<sim::DunmarrowBoard*>(cabled.board);
        StartWithDriver();
        ASSERT_EQ(BrevGenerateAdapterList(BREV_LIST_SUPPORTED_DEVICES, FALSE, &list), 0u);
        ASSERT_EQ(BrevGetNumberOfAdaptersInList(list), 2u);
    }

    void TearDown() override {
        HuxEnableDebugPrint(0);
        (void)BrevFreeAdapterList(&list);
        SimMachineTest::TearDown();
        cabled.pair.reset();
        machine.reset();
    }

    sim::PciBus& MachineBus() override { return machine->bus(); }

    BREV_ADAPTER_NODE* OpenFunction(UINT32 function) {
        BREV_ADAPTER_NODE* node = BrevGetNthAdapter(list, function);
        EXPECT_NE(node, nullptr);
        hux_test::SignNodeLocation(node);
        if (node != nullptr) {
            EXPECT_EQ(BrevInitializeAdapter(kTxRx, node), 0u);
        }
        return node;
    }

    bool LinksUp(size_t function) const {
        return (board->registers[function]->registers().get(sim::TengigBoard::kLinks) & 0x40000000u) != 0;
    }

    // The driver log's messages that start with `prefix`.
    std::vector<std::string> LogLines(const std::string& prefix) const {
        std::vector<std::string> lines;
        for (const std::string& line : hux_test::DriverLogMessages(host))
            if (line.rfind(prefix, 0) == 0)
                lines.push_back(line);
        return lines;
    }

    std::unique_ptr<sim::Machine> machine;
    sim::CabledBoard cabled;
    sim::DunmarrowBoard* board = nullptr;
    BREV_ADAPTER_LIST list = nullptr;
    UINT32 stop = 0;
};

TEST_F(DunmarrowPairTest, TheLinkFollowsTheCable) {
    BREV_ADAPTER_NODE* node = OpenFunction(0);
    ASSERT_NE(node, nullptr);
    HUX_LINK_SETTINGS settings{};
    settings.Size = sizeof(settings);
    settings.AutoNegEnabled = TRUE;
    settings.AutoNegAdvertisedSpeedDuplex = 0x80;
    HUX_LINK_STATE state{};
    ASSERT_EQ(HuxResetLink(node->AdapterHandle, &settings, &state), 0u);
    EXPECT_TRUE(state.LinkEstablished);
    EXPECT_EQ(state.LinkSpeedDuplex, HUX_SPEED_10G_FULL);
    (void)HuxHasLinkChanged(node->AdapterHandle);

    // Unplugged, the link goes down and the change is flagged.
    cabled.cable().unplug();
    ASSERT_EQ(HuxGetLinkState(node->AdapterHandle, &state), 0u);
    EXPECT_FALSE(state.LinkEstablished);
    EXPECT_TRUE(HuxHasLinkChanged(node->AdapterHandle));
    EXPECT_FALSE(LinksUp(0));

    // Plugged again with a delay: no link before it has passed, link after,
    // with no restart in between.
    cabled.cable().set_link_delay_ns(50'000'000);
    cabled.cable().plug(cabled.pair->first, cabled.pair->second);
    ASSERT_EQ(HuxGetLinkState(node->AdapterHandle, &state), 0u);
    EXPECT_FALSE(state.LinkEstablished);
    host.advance_ns(50'000'000);
    ASSERT_EQ(HuxGetLinkState(node->AdapterHandle, &state), 0u);
    EXPECT_TRUE(state.LinkEstablished);
}

TEST_F(DunmarrowPairTest, TheDualAdapterTestOnThePair) {
    BREV_ADAPTER_NODE* sender = OpenFunction(0);
    BREV_ADAPTER_NODE* responder = OpenFunction(1);
    ASSERT_NE(sender, nullptr);
    ASSERT_NE(responder, nullptr);
    BREV_TXRX_PARAMETERS p{};
    p.PacketsToSend = 50;
    p.PacketFormat = 0xFF020000u;
    p.VerifyReceiveData = TRUE;
    p.PacketVerifyPercentage = 100;
    p.ConfirmEveryTransmit = TRUE;
    p.ClearStatsCounts = TRUE;
    p.GenerateRandomPacketSize = TRUE;
    p.MinRandomPacketSize = 64;
    p.MaxRandomPacketSize = 1500;
    EXPECT_EQ(BrevTestDualAdapterSenderResponder(sender, responder, &p, nullptr, 0, nullptr, &stop), 0u);
    EXPECT_EQ(sender->DiagsStats.PacketsSent, 50u);
    EXPECT_EQ(sender->DiagsStats.PacketsReceived, 50u);
    EXPECT_EQ(cabled.cable().frames(sim::Cable::kAtoB), 50u);
    EXPECT_EQ(cabled.cable().frames(sim::Cable::kBtoA), 50u);
    // The frames the responder echoed are the sender's, sizes and all.
    const auto& out = cabled.cable().log(sim::Cable::kAtoB);
    const auto& back = cabled.cable().log(sim::Cable::kBtoA);
    ASSERT_EQ(out.size(), back.size());
    size_t sizes_seen = 0;
    for (size_t i = 0; i < out.size(); ++i) {
        EXPECT_EQ(out[i].frame.size(), back[i].frame.size()) << i;
        sizes_seen += out[i].frame.size() != out[0].frame.size() ? 1 : 0;
    }
    EXPECT_GT(sizes_seen, 0u);
}

TEST_F(DunmarrowPairTest, ThePeerTestLinksBothFunctionsInExternalLoopback) {
    BREV_ADAPTER_NODE* sender = OpenFunction(0);
    ASSERT_NE(sender, nullptr);
    HUX_DEVICE_LOCATION location = BrevGetNthAdapter(list, 1)->DeviceLocation;
    // The peer test's progress lines and the link resets' settings.
    HuxEnableDebugPrint(0x100000 | 0x1000);
    const uint64_t start = host.now_ns();
    EXPECT_EQ(BrevTestPeerSenderResponder(sender, &location, &stop), 0u);
    const uint64_t took_ms = (host.now_ns() - start) / 1'000'000;
    HuxEnableDebugPrint(0);

    // The board links at 1 and 10 Gb/s: 15,000 frames each way at each.
    EXPECT_EQ(LogLines("Link Capabilities: "), (std::vector<std::string>{"Link Capabilities: 0x000000a0, 0x000000a0"}));
    EXPECT_EQ(LogLines("Linking at speed "),
              (std::vector<std::string>{"Linking at speed 2 (0=10, 1=100, 2=1gb, 3=10gb)",
                                        "Linking at speed 5 (0=10, 1=100, 2=1gb, 3=10gb)"}));
    EXPECT_EQ(cabled.cable().frames(sim::Cable::kAtoB), 30000u);
    EXPECT_EQ(cabled.cable().frames(sim::Cable::kBtoA), 30000u);
    // Every link reset, of either function, asked for external loopback at
    // the pass's speed.
    EXPECT_EQ(LogLines(" LoopbackMode                 = "),
              std::vector<std::string>(4, " LoopbackMode                 = 0x4"));
    EXPECT_EQ(
        LogLines(" AutoNegAdvertisedSpeedDuplex = "),
        (std::vector<std::string>{" AutoNegAdvertisedSpeedDuplex = 0x20", " AutoNegAdvertisedSpeedDuplex = 0x20",
                                  " AutoNegAdvertisedSpeedDuplex = 0x80", " AutoNegAdvertisedSpeedDuplex = 0x80"}));
    EXPECT_EQ(sender->AdapterHandle->LinkSettings.LoopbackMode, HUX_LOOPBACK_MODE_EXTERNAL);
    EXPECT_TRUE(LinksUp(0));
    EXPECT_TRUE(LinksUp(1));
    EXPECT_GT(took_ms, 0u);
    RecordProperty("virtual_ms", std::to_string(took_ms));
}

} // namespace
