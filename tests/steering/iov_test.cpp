// The SR-IOV test on the feature stand-in: an adapter offering one VF is
// left untouched, every path that enabled the VFs disables them again, and
// one frame goes from the first VF to the second through the internal
// switch.
#include <cstring>

#include "core/device_i.h"
#include "diag/engines/brevsteering.h"
#include "standins/feature_vf.h"
#include "tests/support/feature_fixture.h"

namespace {

using sim::feature::VfFeature;

class IovTest : public hux_test::FeatureTest {
  protected:
    std::vector<sim::feature::FeatureConfig> Functions() override {
        std::vector<sim::feature::FeatureConfig> functions(3);
        for (UINT8 n = 0; n < 3; ++n)
            functions[n].mac = {0x02, 0xFE, 0x00, 0x00, 0x00, static_cast<UINT8>(n + 1)};
        return functions;
    }
    virtual UINT32 Offered() { return 2; }
    void AddFeatures(sim::feature::FeatureAdapter& a) override {
        const UINT32 offered = Offered();
        a.add_feature([offered] { return std::make_unique<VfFeature>(offered); });
    }
    VfFeature& Vf(UINT32 function = 0) { return *adapter->port(function).feature<VfFeature>(); }
};

class OneVfTest : public IovTest {
  protected:
    UINT32 Offered() override { return 1; }
};

TEST_F(OneVfTest, AnAdapterOfferingOneVfIsLeftUntouched) {
    BREV_ADAPTER_NODE* node = Open(0);
    ASSERT_NE(node, nullptr);
    const UINT64 resets = adapter->port(0).counters.resets;
    const size_t link_resets = adapter->port(0).link_resets.size();
    UINT32 stop = 0;
    EXPECT_EQ(BrevTestIov(node, &stop), 0xC86B8014u);
    EXPECT_EQ(adapter->port(0).counters.resets, resets);
    EXPECT_EQ(adapter->port(0).link_resets.size(), link_resets);
    EXPECT_TRUE(Vf().enable_calls.empty());
}

TEST_F(IovTest, TheWholeTestPassesAndDisablesTheVfs) {
    BREV_ADAPTER_NODE* node = Open(0);
    ASSERT_NE(node, nullptr);
    UINT32 stop = 0;
    // The VFs are enabled and found, each passes its lock-step test, the
    // mailbox step runs and a frame goes from the first VF to the second;
    // then the VFs are disabled again.
    EXPECT_EQ(BrevTestIov(node, &stop), 0u);
    EXPECT_EQ(Vf().mailbox_messages, 1u);
    EXPECT_GE(Vf(1).switched, 1u);
    ASSERT_EQ(Vf().enable_calls.size(), 2u);
    EXPECT_EQ(Vf().enable_calls[0], std::make_pair(2u, true));
    EXPECT_EQ(Vf().enable_calls[1], std::make_pair(2u, false));
    EXPECT_EQ(Vf().enabled, 0u);
    // The physical function is left in its preferred loopback mode.
    EXPECT_EQ(adapter->port(0).loopback, HUX_LOOPBACK_MODE_MAC);
}

TEST_F(IovTest, VfsThatCannotBeEnabledAreNotDisabled) {
    BREV_ADAPTER_NODE* node = Open(0);
    ASSERT_NE(node, nullptr);
    Vf().faults.enable_status = 0xC86A2013u;
    UINT32 stop = 0;
    EXPECT_EQ(BrevTestIov(node, &stop), 0xC86A2013u);
    ASSERT_EQ(Vf().enable_calls.size(), 1u);
}

TEST_F(IovTest, AFrameGoesFromTheFirstVfToTheSecondThroughTheSwitch) {
    BREV_ADAPTER_NODE* first = Open(1);
    BREV_ADAPTER_NODE* second = Open(2);
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(_BrevTestIovTwoVfTxRx(first, second), 0u);
    EXPECT_EQ(Vf(1).switched, 1u);
    EXPECT_TRUE(adapter->port(1).stopped);
    EXPECT_TRUE(adapter->port(2).stopped);
    // A switch that loses the frame: no matching frame in 500 tries.
    Vf(1).faults.switch_drops = true;
    EXPECT_EQ(_BrevTestIovTwoVfTxRx(first, second), 0xC86B7014u);
    EXPECT_EQ(_BrevTestIovTwoVfTxRx(nullptr, second), 1u);
}

TEST_F(IovTest, EachVfPassesItsLockStepTestThroughTheSwitch) {
    BREV_ADAPTER_NODE* first = Open(1);
    BREV_ADAPTER_NODE* second = Open(2);
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    // The VFs' link follows the physical function's loopback.
    for (BREV_ADAPTER_NODE* vf : {first, second}) {
        HUX_LINK_SETTINGS link{};
        link.Size = sizeof(link);
        link.LoopbackMode = HUX_LOOPBACK_MODE_MAC;
        ASSERT_EQ(HuxResetLink(vf->AdapterHandle, &link, nullptr), 0u);
    }
    UINT32 stop = 0;
    EXPECT_EQ(BrevTestIovTransmitAndReceive(first, &stop), 0u);
    EXPECT_EQ(BrevTestIovTransmitAndReceive(second, &stop), 0u);
    EXPECT_EQ(adapter->port(1).counters.received, 500u);
    EXPECT_EQ(adapter->port(2).counters.received, 500u);
}

TEST_F(IovTest, TheMailboxStepNeedsAVfNode) {
    BREV_ADAPTER_NODE* node = Open(0);
    BREV_ADAPTER_NODE* vf = Open(1);
    ASSERT_NE(node, nullptr);
    ASSERT_NE(vf, nullptr);
    EXPECT_EQ(_BrevTestIovMailbox(node, vf, 1), 0u);
    EXPECT_EQ(Vf().mailbox_messages, 1u);
    EXPECT_EQ(_BrevTestIovMailbox(node, nullptr, 1), 1u);
    Vf().faults.mailbox_fails = true;
    EXPECT_EQ(_BrevTestIovMailbox(node, vf, 1), 0xC86B8031u);
}

} // namespace
