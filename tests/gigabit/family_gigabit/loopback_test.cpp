// The gigabit family's loopback tests on the Quarrin board model: the MAC
// loopback test, a loopback mode that does not take, a run that sends
// nothing, the engine's rounds after frames dropped on a cable to a
// loopback plug, the preconfigured test's two packet-buffer passes and the
// external loopback over a plug.
#include <cstring>
#include <memory>

#include "diag/engines/brevengines.h"
#include "family_fixture.h"
#include "machines/machine_gigabit.h"
#include "models/wire/far_end.h"
#include "models/wire/wire_cable.h"
#include "module0/diag/ombrel_d_loopback.h"

namespace {

using family_gigabit::FamilyTest;
using family_gigabit::kFullFlags;

constexpr UINT32 kLoopbackSetupError = 0xC86B701Bu;
constexpr UINT32 kNothingTransferred = 0xC86B701Cu;

class QuarrinLoopback : public FamilyTest {
  protected:
    void TearDown() override {
        far.reset();
        FamilyTest::TearDown();
    }

    BREV_ADAPTER_NODE* OpenQuarrin() {
        board = static_cast<sim::GigabitServerBoard*>(Add({{"kind", "quarrin"}, {"functions", 1}}));
        return Open(kFullFlags);
    }
    sim::GigabitBoard& Model() { return *board->registers[0]; }

    // The port through a cable to a loopback plug.
    void PlugLoopback() {
        plug = std::make_unique<sim::LoopbackPlug>(cable);
        far = std::make_unique<sim::WireCableEnd>(Model().wire(), cable);
        cable.plug(*far, *plug);
    }

    static BREV_TXRX_PARAMETERS Block(UINT64 frames) {
        BREV_TXRX_PARAMETERS p{};
        p.PacketsToSend = frames;
        p.PacketSize = 256;
        p.PacketFormat = 0xFF020000u;
        p.VerifyReceiveData = TRUE;
        p.PacketVerifyPercentage = 100;
        p.ConfirmEveryTransmit = TRUE;
        p.ClearStatsCounts = TRUE;
        p.DiagTestMaxMissingPackets = 100;
        return p;
    }

    // The engine over the cable (no loopback of the board's own).
    HUX_STATUS RunEngine(BREV_TXRX_PARAMETERS& p) {
        HUX_ADAPTER_HANDLE handle = node->AdapterHandle;
        EXPECT_EQ(HuxStartAdapter(handle), 0u);
        HUX_LINK_SETTINGS settings{};
        settings.Size = sizeof(settings);
        (void)HuxGetLinkSettings(handle, &settings);
        settings.LoopbackMode = HUX_LOOPBACK_MODE_NONE;
        const uint64_t resets = Model().counters().mac_resets;
        const HUX_STATUS status = _BrevOmbrelLoopback(node, &p, &settings, 0, nullptr, &stop);
        restarts = Model().counters().mac_resets - resets;
        return status;
    }
    uint64_t restarts = 0;

    sim::GigabitServerBoard* board = nullptr;
    BREV_ADAPTER_NODE* node = nullptr;
    sim::Cable cable{&host};
    std::unique_ptr<sim::LoopbackPlug> plug;
    std::unique_ptr<sim::WireCableEnd> far;
};

TEST_F(QuarrinLoopback, TheMacLoopbackTestPassesAndLeavesNoLoopback) {
    node = OpenQuarrin();
    ASSERT_NE(node, nullptr);
    EXPECT_EQ(node->DiagFunctions.BrevFuncTestMacLoopback, _BrevOmbrelTestMacLoopback);
    EXPECT_EQ(BrevTestMacLoopback(node, Block(200), nullptr, 0, nullptr, &stop), 0u);
    EXPECT_EQ(node->DiagsStats.PacketsReceived, 200u);
    EXPECT_EQ(node->DiagsStats.DataVerifySuccesses, 200u);
    EXPECT_EQ(Model().data_path().loopback(), sim::GigabitBoard::Loopback::None);
}

TEST_F(QuarrinLoopback, AModeThatDoesNotTakeAndARunThatSendsNothing) {
    node = OpenQuarrin();
    ASSERT_NE(node, nullptr);
    // The receive control's loopback field stuck at MAC loopback: a PHY
    // loopback is asked for and MAC loopback is what the link state shows.
    Model().faults().stuck_offset = sim::GigabitBoard::kRctl;
    Model().faults().stuck_bits = sim::GigabitBoard::kRctlMacLoopback;
    BREV_TXRX_PARAMETERS p = Block(20);
    EXPECT_EQ(_BrevOmbrelTestLoopback(node, &p, nullptr, 0, nullptr, &stop, HUX_LOOPBACK_MODE_PHY),
              kLoopbackSetupError);
    EXPECT_EQ(node->DiagsStats.PacketsSent, 0u);
    Model().faults().stuck_offset = 0xFFFFFFFFu;
    p = Block(0);
    EXPECT_EQ(_BrevOmbrelTestLoopback(node, &p, nullptr, 0, nullptr, &stop, HUX_LOOPBACK_MODE_MAC),
              kNothingTransferred);
}

TEST_F(QuarrinLoopback, DroppedFramesCostARoundEachUpToTheLimits) {
    node = OpenQuarrin();
    ASSERT_NE(node, nullptr);
    PlugLoopback();
    // A frame of every hundred is lost on the way out.
    for (uint64_t i = 50; i < 100000; i += 100)
        cable.add_fault(sim::Cable::kAtoB, i, sim::Cable::Drop());

    struct Case {
        UINT64 frames;
        uint64_t rounds; // adapter restarts
    };
    // 10,000 frames: two rounds (of the limit of three); 100,000 frames:
    // the limit of 20 rounds. Each count runs once.
    for (const Case c : {Case{10000, 2}, Case{100000, 20}}) {
        SCOPED_TRACE(c.frames);
        BREV_TXRX_PARAMETERS p = Block(c.frames);
        EXPECT_EQ(RunEngine(p), BREV_PACKET_NOT_RECEIVED);
        EXPECT_EQ(restarts, c.rounds);
        EXPECT_LT(node->DiagsStats.PacketsSent, c.frames);
    }
}

TEST_F(QuarrinLoopback, TheEngineOverTheCablePassesWithoutDrops) {
    node = OpenQuarrin();
    ASSERT_NE(node, nullptr);
    PlugLoopback();
    BREV_TXRX_PARAMETERS p = Block(100);
    EXPECT_EQ(RunEngine(p), 0u);
    EXPECT_EQ(plug->returned(), 100u);
    EXPECT_EQ(node->DiagsStats.PacketsReceived, 100u);
}

TEST_F(QuarrinLoopback, ThePreconfiguredParameterBlock) {
    node = OpenQuarrin();
    ASSERT_NE(node, nullptr);
    BREV_TXRX_PARAMETERS p;
    _BrevOmbrelBuildPreconfiguredParameters(node, FALSE, &p);
    EXPECT_EQ(p.PacketsToSend, 50000u);
    EXPECT_EQ(p.PacketSize, 1008u);
    EXPECT_EQ(p.PacketFormat, 0xFF020001u);
    EXPECT_EQ(p.MaxRandomPacketSize, 4096u);
    EXPECT_EQ(p.DiagTestMaxMissingPackets, 10u);
    EXPECT_TRUE(p.StopOnHwStatError);
    EXPECT_FALSE(p.DontResetAdapter);
    _BrevOmbrelBuildPreconfiguredParameters(node, TRUE, &p);
    EXPECT_TRUE(p.DontResetAdapter);
    EXPECT_EQ(p.PacketFormat, 0xFF060001u);
}

TEST_F(QuarrinLoopback, ExternalLoopbackOverAPlugAtEachAskedSpeed) {
    node = OpenQuarrin();
    ASSERT_NE(node, nullptr);
    PlugLoopback();
    BREV_OMBREL_EXTERNAL_LOOPBACK_COUNTS counts{0, 30, 40};
    CHAR text[256] = "old";
    EXPECT_EQ(BrevTestExternalLoopback(node, &counts, reinterpret_cast<UINT8*>(text), &stop), 0u);
    // No 10 Mb/s run was asked for; the two others came back.
    EXPECT_EQ(plug->returned(), 70u);
    EXPECT_STREQ(text, "");

    // All counts 0: nothing runs.
    BREV_OMBREL_EXTERNAL_LOOPBACK_COUNTS none{0, 0, 0};
    EXPECT_EQ(_BrevOmbrelExternalLoopbackTest(node, &none, nullptr, &stop), 1u);

    // A stop word set while the run goes: cancelled, with the text.
    stop = 1;
    EXPECT_EQ(_BrevOmbrelExternalLoopbackTest(node, &counts, reinterpret_cast<UINT8*>(text), &stop), 0x486B6004u);
    EXPECT_STREQ(text, "External Loopback Test cancelled by user during 100Mbps test.\n");
}

// The preconfigured MAC loopback: two passes of 50,000 frames (the
// preconfigured count; the test runs it once), the receive share of the
// packet buffer at its minimum, then at its maximum.
TEST_F(QuarrinLoopback, ThePreconfiguredMacLoopbackRunsItsTwoPacketBufferPasses) {
    node = OpenQuarrin();
    ASSERT_NE(node, nullptr);
    const uint64_t looped = Model().counters().frames_looped;
    EXPECT_EQ(BrevPreconfiguredMacLoopbackTest(node, &stop), 0u);
    EXPECT_EQ(Model().counters().frames_looped - looped, 2u * BREV_OMBREL_PRECONFIGURED_FRAMES);
}

} // namespace
