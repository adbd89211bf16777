// The time-sync support test (slot 66): its 256 PTP frames come back with
// both stamps latched on the second generation in MAC loopback and, with
// the fourth generation's loopback choice, in PHY loopback (discrete
// copper PHY) and transceiver loopback (KX4 and KR backplane); a board that
// latches no stamp fails with the test's status. The fourth generation's
// loopback choice by PHY type, the caller's link settings passed on, and a
// missing default.
#include "family_tengig_fixture.h"

namespace family_tengig_test {
namespace {

struct LoopbackCase {
    const char* name;
    uint16_t device;
    HUX_LOOPBACK_MODE expected;
};

class TengigTimeSyncTest : public TengigFamilyTest, public ::testing::WithParamInterface<LoopbackCase> {};

TEST_P(TengigTimeSyncTest, TakesTheLoopbackThePhyCallsFor) {
    BREV_ADAPTER_NODE* node = OpenNode(GetParam().device);
    ASSERT_NE(node, nullptr);
    ASSERT_GT(HuxGetMacType(node->AdapterHandle), 0x30003u);
    // The loopback this routine picks is what it adds to the generic test;
    // the test's frames themselves are judged by the generic test's own tests.
    (void)BrevTestTimeSyncOffload(node, nullptr, &stop);
    EXPECT_EQ(node->AdapterHandle->LinkSettings.LoopbackMode, GetParam().expected);
}

const LoopbackCase kLoopbackCases[] = {
    {"DiscreteCopperUsesPhyLoopback", 0x1563, HUX_LOOPBACK_MODE_PHY},
    {"BackplaneKx4UsesTransceiverLoopback", 0x15AA, HUX_LOOPBACK_MODE_TRANSCEIVER},
};

INSTANTIATE_TEST_SUITE_P(Modes, TengigTimeSyncTest, ::testing::ValuesIn(kLoopbackCases),
                         [](const auto& info) { return std::string(info.param.name); });

struct PassCase {
    const char* name;
    uint16_t device;
    HUX_LOOPBACK_MODE mode; // NONE: the family's own choice
};

class TengigTimeSyncPassTest : public TengigFamilyTest, public ::testing::WithParamInterface<PassCase> {};

TEST_P(TengigTimeSyncPassTest, EveryFrameComesBackStamped) {
    BREV_ADAPTER_NODE* node = OpenNode(GetParam().device);
    ASSERT_NE(node, nullptr);
    HUX_LINK_SETTINGS settings{};
    ASSERT_EQ(_BrevGetDefaultLinkSettings(node, &settings), 0u);
    settings.LoopbackMode = GetParam().mode;
    HUX_LINK_SETTINGS* link = GetParam().mode == HUX_LOOPBACK_MODE_NONE ? nullptr : &settings;
    EXPECT_EQ(BrevTestTimeSyncOffload(node, link, &stop), 0u);
    EXPECT_EQ(board_->counters().frames_looped, 256u);
    EXPECT_EQ(board_->counters().frames_sent, 0u);
    EXPECT_TRUE(Hw(node)->adapter_stopped);
}

const PassCase kPassCases[] = {
    {"SecondGenerationMacLoopback", 0x10F8, HUX_LOOPBACK_MODE_MAC},
    {"SecondGenerationTransceiverLoopback", 0x10F8, HUX_LOOPBACK_MODE_TRANSCEIVER},
    {"FourthGenerationPhyLoopback", 0x1563, HUX_LOOPBACK_MODE_NONE},
    {"FourthGenerationKx4TransceiverLoopback", 0x15AA, HUX_LOOPBACK_MODE_NONE},
    {"FourthGenerationKrTransceiverLoopback", 0x15AB, HUX_LOOPBACK_MODE_NONE},
};

INSTANTIATE_TEST_SUITE_P(Loopbacks, TengigTimeSyncPassTest, ::testing::ValuesIn(kPassCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(TengigFamilyTest, TimeSyncWithoutLatchedStampsFails) {
    BREV_ADAPTER_NODE* node = OpenNode(0x10F8);
    ASSERT_NE(node, nullptr);
    board_->faults().stamps_never_latch = true;
    HUX_LINK_SETTINGS settings{};
    ASSERT_EQ(_BrevGetDefaultLinkSettings(node, &settings), 0u);
    settings.LoopbackMode = HUX_LOOPBACK_MODE_MAC;
    EXPECT_EQ(BrevTestTimeSyncOffload(node, &settings, &stop), 0xC86B8017u);
    // The first frame came back without its stamps.
    EXPECT_EQ(board_->counters().frames_looped, 1u);
    EXPECT_TRUE(Hw(node)->adapter_stopped);
}

TEST_F(TengigFamilyTest, TimeSyncKeepsTheCallersLinkSettings) {
    BREV_ADAPTER_NODE* node = OpenNode(0x1563, kToolFlags);
    ASSERT_NE(node, nullptr);
    BREV_TXRX_PARAMETERS p{};
    p.PacketSize = 128;
    p.IgnoreLinkStatus = TRUE;
    HUX_LINK_SETTINGS settings{};
    ASSERT_EQ(_BrevGetDefaultLinkSettings(node, &settings), 0u);
    settings.LoopbackMode = HUX_LOOPBACK_MODE_MAC;
    (void)_BrevRastovelTestTimeSyncSupportinHw(node, &p, &settings, &stop);
    EXPECT_EQ(node->AdapterHandle->LinkSettings.LoopbackMode, HUX_LOOPBACK_MODE_MAC);
}

TEST_F(TengigFamilyTest, TimeSyncWithoutDefaultLinkSettingsFails) {
    BREV_ADAPTER_NODE* node = OpenNode(0x1563, kToolFlags);
    ASSERT_NE(node, nullptr);
    node->DiagFunctions.BrevFuncGetDefaultLinkSettings = nullptr;
    BREV_TXRX_PARAMETERS p{};
    const uint64_t writes = board_->registers().writes();
    EXPECT_EQ(_BrevRastovelTestTimeSyncSupportinHw(node, &p, nullptr, &stop), 0xC86B8017u);
    // Nothing was started.
    EXPECT_EQ(board_->registers().writes(), writes);
}

} // namespace
} // namespace family_tengig_test
