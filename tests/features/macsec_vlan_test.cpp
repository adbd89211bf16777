// MACsec, VLAN filtering and stripping and the incrementing-payload run on
// the feature stand-in, passing on the cooperating stand-in and failing
// with their code and line on each of its faults.
#include <cstring>

#include "core/device_i.h"
#include "tests/features/offload_fixture.h"

namespace {

using feature_test::OffloadTest;
using sim::feature::OffloadFaults;

class MacSecTest : public OffloadTest {};

TEST_F(MacSecTest, PassesAfterAHundredFramesAndRestoresTheOffloadMode) {
    BREV_TXRX_PARAMETERS p = Block(1, 0xFF060001u);
    ASSERT_EQ(HuxSetOffloadMode(node->AdapterHandle, HUX_OFFLOAD_RX_IPV4_CHECKSUM), 0u);
    EXPECT_EQ(_BrevGenericTestMacSecOffload(node, &p, nullptr, &stop), 0u);
    EXPECT_EQ(port->counters.transmitted, 100u);
    EXPECT_EQ(HuxGetOffloadMode(node->AdapterHandle), HUX_OFFLOAD_RX_IPV4_CHECKSUM);
    EXPECT_TRUE(port->stopped);
    EXPECT_EQ(port->tx_descriptor_type, HUX_DESC_ADVANCED);
}

TEST_F(MacSecTest, AFrameWithoutTheIndicationFails) {
    offload->faults.macsec_flag_missing = true;
    BREV_TXRX_PARAMETERS p = Block(1, 0xFF060001u);
    EXPECT_EQ(_BrevGenericTestMacSecOffload(node, &p, nullptr, &stop), 0x486B701Au);
    EXPECT_TRUE(Logged("Gerrasol offload failure."));
    EXPECT_TRUE(Logged("Receive Flags "));
    EXPECT_EQ(port->counters.transmitted, 1u);
    EXPECT_TRUE(port->stopped);
}

TEST_F(MacSecTest, AMissingFrameFailsValidation) {
    port->faults.transmit_failures[3] = 0xC86A2024u;
    BREV_TXRX_PARAMETERS p = Block(1, 0xFF060001u);
    EXPECT_EQ(_BrevGenericTestMacSecOffload(node, &p, nullptr, &stop), 0x486B701Au);
    EXPECT_TRUE(Logged("No packet received in Gerrasol offload test."));
}

class VlanTest : public OffloadTest {};

TEST_F(VlanTest, EnabledIdsComeBackStrippedAndDisabledIdsAreFiltered) {
    BREV_TXRX_PARAMETERS p = Block(1, 0);
    EXPECT_EQ(_BrevGenericTestVlan(node, &p, nullptr, &stop), 0u);
    // The caller's block keeps what the test wrote into it.
    EXPECT_EQ(p.PacketFormat, 0xFF190001u);
    EXPECT_EQ(p.PacketsToSend, 4096u);
    EXPECT_EQ(p.DontResetAdapter, TRUE);
    EXPECT_EQ(p.VlanFilteringEnabled, TRUE);
    EXPECT_EQ(p.VlanStrippingEnabled, TRUE);
    // 4,096 loopback frames on enabled ids, one frame per disabled id.
    const UINT64 disabled = 4096 - offload->vlan_enabled.count();
    EXPECT_EQ(offload->counters.vlan_stripped, 4096u);
    EXPECT_EQ(offload->counters.vlan_dropped, disabled);
    EXPECT_FALSE(offload->vlan_filtering);
    EXPECT_TRUE(port->stopped);
}

TEST_F(VlanTest, AFrameWithADisabledIdThatGetsThroughFails) {
    offload->faults.vlan_disabled_delivered = true;
    BREV_TXRX_PARAMETERS p = Block(1, 0);
    EXPECT_EQ(_BrevGenericTestVlan(node, &p, nullptr, &stop), 0x486B701Au);
    EXPECT_TRUE(Logged("Error in VLAN Filtering.  Packet received with a disabled VLAD ID."));
    EXPECT_FALSE(offload->vlan_filtering);
}

TEST_F(VlanTest, TheClientVariantStripsTenFramesWithoutFiltering) {
    BREV_TXRX_PARAMETERS p = Block(1, 0);
    EXPECT_EQ(_BrevClientTestVlan(node, &p, nullptr, &stop), 0u);
    EXPECT_EQ(p.PacketFormat, 0xFF030001u);
    EXPECT_EQ(p.PacketsToSend, 10u);
    EXPECT_EQ(offload->counters.vlan_stripped, 10u);
    EXPECT_EQ(offload->counters.vlan_dropped, 0u);
    EXPECT_FALSE(offload->vlan_filtering);
}

// ---- incrementing payload ------------------------------------------------------------------------------

class IncPayloadTest : public OffloadTest {
  protected:
    // The run uses the link as it finds it: the caller's MAC loopback.
    void SetUp() override {
        OffloadTest::SetUp();
        HUX_LINK_SETTINGS settings{};
        settings.Size = sizeof(settings);
        settings.LoopbackMode = HUX_LOOPBACK_MODE_MAC;
        ASSERT_EQ(HuxResetLink(node->AdapterHandle, &settings, nullptr), 0u);
    }

    // Stops the run after n frames have come back.
    void StopAfter(uint64_t frames) {
        stop_after_ = frames;
        (void)BrevRegisterTxRxCallback(node, StopWhenDone, 1, this);
    }
    static void StopWhenDone(void* context) {
        auto* self = static_cast<IncPayloadTest*>(context);
        if (self->port->counters.received >= self->stop_after_)
            self->stop = 1;
    }
    uint64_t stop_after_ = 0;
};

TEST_F(IncPayloadTest, AnswersZeroWhenStoppedRightAfterAGoodPass) {
    StopAfter(20);
    BREV_TXRX_PARAMETERS p = Block(0, 0);
    p.MaxRandomPacketSize = 1514;
    EXPECT_EQ(BrevTestTransmitAndReceiveIncPayload(node, p, 0, &stop), 0u);
    EXPECT_GE(port->counters.received, 20u);
}

TEST_F(IncPayloadTest, AnswersOneWithoutLink) {
    HUX_LINK_SETTINGS none{};
    ASSERT_EQ(HuxResetLink(node->AdapterHandle, &none, nullptr), 0u);
    BREV_TXRX_PARAMETERS p = Block(0, 0);
    EXPECT_EQ(_BrevGenericTestTransmitAndReceiveIncPayload(node, &p, 0, &stop), 1u);
    EXPECT_EQ(port->counters.transmit_calls, 0u);
}

TEST_F(IncPayloadTest, AStopWordAlreadySetAnswersZeroBeforeAnyFrame) {
    stop = 1;
    BREV_TXRX_PARAMETERS p = Block(0, 0);
    p.IgnoreLinkStatus = TRUE; // the link wait itself would give up on the stop word
    EXPECT_EQ(_BrevGenericTestTransmitAndReceiveIncPayload(node, &p, 0, &stop), 0u);
    EXPECT_EQ(port->counters.transmitted, 0u);
    EXPECT_EQ(p.PacketFormat, 0xFF010000u);
    EXPECT_EQ(p.GenerateRandomPacketSize, TRUE);
}

// A frame whose payload is changed on the way: the comparison fails and the
// run ends with its answer of 1.
class PayloadSpoiler : public sim::feature::Feature {
  public:
    void on_receive(sim::feature::FeaturePort&, sim::feature::RxFrame& frame) override {
        if (++frames == 3 && frame.bytes.size() > 60)
            frame.bytes[50] ^= 0xFF;
    }
    int frames = 0;
};

class SpoiledIncPayloadTest : public IncPayloadTest {
  protected:
    void AddFeatures(sim::feature::FeatureAdapter& a) override {
        IncPayloadTest::AddFeatures(a);
        a.add_feature([] { return std::make_unique<PayloadSpoiler>(); });
    }
};

TEST_F(SpoiledIncPayloadTest, AMismatchEndsTheRunWithItsAnswer) {
    StopAfter(1000); // a bound should the mismatch go unseen
    BREV_TXRX_PARAMETERS p = Block(0, 0);
    p.MaxRandomPacketSize = 1514;
    EXPECT_EQ(_BrevGenericTestTransmitAndReceiveIncPayload(node, &p, 0, &stop), 1u);
    EXPECT_EQ(port->counters.received, 3u);
    EXPECT_TRUE(Logged("-- END OF RX PACKET DATA---"));
}

// An 802.3 length field larger than what arrived: the comparison and the
// dump stop at the received bytes.
class LengthSpoiler : public sim::feature::Feature {
  public:
    void on_receive(sim::feature::FeaturePort&, sim::feature::RxFrame& frame) override {
        if (++frames == 2 && frame.bytes.size() > 60) {
            frame.bytes[12] = 0x3F;
            frame.bytes[13] = 0xFF;
            frame.bytes[60] ^= 0xFF;
        }
    }
    int frames = 0;
};

class LongLengthIncPayloadTest : public IncPayloadTest {
  protected:
    void AddFeatures(sim::feature::FeatureAdapter& a) override {
        IncPayloadTest::AddFeatures(a);
        a.add_feature([] { return std::make_unique<LengthSpoiler>(); });
    }
};

TEST_F(LongLengthIncPayloadTest, ALengthBeyondTheFrameIsCutToWhatArrived) {
    StopAfter(1000);
    BREV_TXRX_PARAMETERS p = Block(0, 0);
    p.MaxRandomPacketSize = 200;
    EXPECT_EQ(_BrevGenericTestTransmitAndReceiveIncPayload(node, &p, 0, &stop), 1u);
    EXPECT_TRUE(Logged("-- END OF RX PACKET DATA---"));
}

} // namespace
