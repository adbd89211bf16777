// The 10-gigabit loopback engine and tests on the second generation's
// board: MAC loopback passes, a mode the link does not take, nothing sent,
// the pass limit over frames dropped on the way, the preconfigured tests
// and the external loopback over a plug.
#include "family_tengig_fixture.h"

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "models/wire/far_end.h"
#include "models/wire/wire_cable.h"
#include "tests/support/driver_log.h"

namespace family_tengig_test {
namespace {

BREV_TXRX_PARAMETERS Block(UINT64 frames) {
    BREV_TXRX_PARAMETERS p{};
    p.PacketsToSend = frames;
    p.PacketsToReceive = frames;
    p.PacketSize = 256;
    p.PacketFormat = 0xFF020001u;
    p.PacketVerifyPercentage = 100;
    p.VerifyReceiveData = TRUE;
    p.ClearStatsCounts = TRUE;
    return p;
}

TEST_F(TengigFamilyTest, MacLoopbackPasses) {
    BREV_ADAPTER_NODE* node = OpenNode(0x10F8, kTxRxFlags);
    ASSERT_NE(node, nullptr);
    EXPECT_EQ(BrevTestMacLoopback(node, Block(200), nullptr, 0, nullptr, &stop), 0u);
    EXPECT_EQ(node->DiagsStats.PacketsSent, 200u);
    EXPECT_EQ(node->DiagsStats.PacketsReceived, 200u);
    EXPECT_EQ(board_->counters().frames_looped, 200u);
}

TEST_F(TengigFamilyTest, LoopbackModeNotTakenAndNothingSent) {
    BREV_ADAPTER_NODE* node = OpenNode(0x10F8, kTxRxFlags);
    ASSERT_NE(node, nullptr);
    // This board has no PHY to loop in.
    EXPECT_EQ(BrevTestPhyLoopback(node, Block(10), nullptr, 0, nullptr, &stop), 0xC86A0003u);
    BREV_TXRX_PARAMETERS ten = Block(10);
    EXPECT_EQ(_BrevQuorinTestPhyLoopback(node, &ten, nullptr, 0, nullptr, &stop), 0xC86B701Bu);
    // Stopped before the first frame: the lock-step misses its frame and
    // nothing went out.
    UINT32 stopped = 1;
    EXPECT_EQ(_BrevQuorinTestMacLoopback(node, &ten, nullptr, 0, nullptr, &stopped), 0xC86B7014u);
    EXPECT_EQ(board_->counters().frames_looped, 0u);
}

// The preconfigured MAC loopback: its fixed block of 50,000 frames of random
// sizes and data, run once.
TEST_F(TengigFamilyTest, PreconfiguredMacLoopbackPasses) {
    BREV_ADAPTER_NODE* node = OpenNode(0x10F8, kTxRxFlags);
    ASSERT_NE(node, nullptr);
    EXPECT_EQ(BrevPreconfiguredMacLoopbackTest(node, &stop), 0u);
    EXPECT_EQ(board_->counters().frames_looped, 50000u);
    EXPECT_FALSE(board_->data_path().mac_loopback()); // the link is back in normal mode
}

// With the PHY flag a fibre adapter runs the transceiver loopback; the
// board loops the pass's 50,000 frames there (the stop word is looked at
// only when a frame is missing), none goes onto the wire.
TEST_F(TengigFamilyTest, PreconfiguredPhyLoopbackOnFibreRunsTheTransceiverLoopback) {
    BREV_ADAPTER_NODE* node = OpenNode(0x10F8, kTxRxFlags);
    ASSERT_NE(node, nullptr);
    ASSERT_NE(HuxGetMediaType(node->AdapterHandle), HUX_MEDIA_TYPE_COPPER);
    HuxEnableDebugPrint(0x100000);
    UINT32 stopped = 1;
    (void)_BrevQuorinPreconfiguredLoopbackTest(node, 1, &stopped);
    HuxEnableDebugPrint(0);
    const std::vector<std::string> lines = hux_test::DriverLogMessages(host);
    EXPECT_NE(std::find(lines.begin(), lines.end(), "Running Transceiver loopback"), lines.end());
    EXPECT_EQ(std::find(lines.begin(), lines.end(), "Running PHY loopback"), lines.end());
    EXPECT_EQ(board_->counters().frames_looped, 50000u);
    EXPECT_EQ(board_->counters().frames_sent, 0u);
}

// The port through a cable to a loopback plug, frames dropped on the way
// out: each drop fails a pass, and the engine gives up once its pass
// counter passes the limit (3, or a fifth of the frames in thousands from
// 20,000 frames on).
class TengigCabledLoopbackTest : public TengigFamilyTest {
  protected:
    BREV_ADAPTER_NODE* OpenPlugged() {
        BREV_ADAPTER_NODE* node = OpenNode(0x10F8, kTxRxFlags);
        if (node != nullptr) {
            end = std::make_unique<sim::WireCableEnd>(board_->wire(), cable);
            cable.plug(*end, plug);
        }
        return node;
    }

    // Frames the cable lost on the way to the plug.
    size_t Dropped() const {
        size_t dropped = 0;
        for (const sim::Cable::LogEntry& entry : cable.log(sim::Cable::kAtoB))
            dropped += entry.delivered ? 0 : 1;
        return dropped;
    }

    sim::Cable cable{&host};
    sim::LoopbackPlug plug{cable};
    std::unique_ptr<sim::WireCableEnd> end;
};

class TengigPassLimitTest : public TengigCabledLoopbackTest, public ::testing::WithParamInterface<UINT64> {};

TEST_P(TengigPassLimitTest, PassLimitFollowsTheFrameCount) {
    const UINT64 frames = GetParam();
    BREV_ADAPTER_NODE* node = OpenPlugged();
    ASSERT_NE(node, nullptr);
    for (uint64_t i = 1; i <= 8; ++i)
        cable.add_fault(sim::Cable::kAtoB, 50 * i, sim::Cable::Drop());
    BREV_TXRX_PARAMETERS p = Block(frames);
    EXPECT_EQ(_BrevQuorinTestLoopback(node, &p, nullptr, 0, nullptr, &stop, HUX_LOOPBACK_MODE_NONE), 0xC86B7014u);
    // Limit 3 for 19,999 frames, 4 for 20,000: one more failed pass.
    EXPECT_EQ(Dropped(), frames < 20000 ? 4u : 5u);
}

// External loopback over the plug at each speed the adapter offers (1 and
// 10 Gb/s here): words 2 and 4 of the counts.
TEST_F(TengigCabledLoopbackTest, ExternalLoopbackAtEachOfferedSpeed) {
    BREV_ADAPTER_NODE* node = OpenPlugged();
    ASSERT_NE(node, nullptr);
    UINT32 counts[5] = {0, 0, 30, 0, 40};
    CHAR text[1024] = "left over";
    EXPECT_EQ(BrevTestExternalLoopback(node, counts, reinterpret_cast<UINT8*>(text), &stop), 0u);
    EXPECT_STREQ(text, "");
    EXPECT_EQ(plug.returned(), 70u);
}

TEST_F(TengigCabledLoopbackTest, ExternalLoopbackCancelledOrWithoutSpeeds) {
    BREV_ADAPTER_NODE* node = OpenPlugged();
    ASSERT_NE(node, nullptr);
    // Counts only for the 100 Mb/s speeds the adapter lacks: nothing runs.
    UINT32 slow[5] = {10, 10, 0, 0, 0};
    CHAR text[1024] = "";
    EXPECT_EQ(_BrevQuorinExternalLoopbackTest(node, slow, reinterpret_cast<UINT8*>(text), &stop), 1u);
    UINT32 none[5] = {0, 0, 0, 7, 0}; // word 3 is not a speed's
    EXPECT_EQ(_BrevQuorinExternalLoopbackTest(node, none, reinterpret_cast<UINT8*>(text), &stop), 1u);
    EXPECT_EQ(plug.returned(), 0u);
    // The operator's stop at the first speed run ends the test there.
    UINT32 counts[5] = {0, 0, 30, 0, 40};
    UINT32 stopped = 1;
    EXPECT_EQ(_BrevQuorinExternalLoopbackTest(node, counts, reinterpret_cast<UINT8*>(text), &stopped), 0x486B6004u);
    EXPECT_STREQ(text, "External Loopback Test cancelled by user during 1000Mbps test.\n");
}

INSTANTIATE_TEST_SUITE_P(Frames, TengigPassLimitTest, ::testing::Values(UINT64{19999}, UINT64{20000}));

} // namespace
} // namespace family_tengig_test
