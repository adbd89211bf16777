// The feature stand-in's base: opening through the registry's test slot and
// the family, queues and rings, the frame path with flags and descriptor
// words through a feature hook, loopback and cable, the scripted link.
#include <cstring>
#include <vector>

#include "core/device_i.h"
#include "diag/brevdiag.h"
#include "diag/engines/brevengines.h"
#include "tests/support/feature_fixture.h"

namespace {

using sim::feature::Feature;
using sim::feature::FeatureConfig;
using sim::feature::FeaturePort;
using sim::feature::RxFrame;
using sim::feature::TxFrame;

// A feature that marks every received frame and doubles frames sent with
// transmit flag 0x2.
class MarkingFeature : public Feature {
  public:
    void on_transmit(FeaturePort&, std::vector<TxFrame>& frames) override {
        // The empty check comes first because front() on an empty vector is undefined. Only the
        // first frame's flags are looked at, and one copy of that frame is added.
        if (!frames.empty() && (frames.front().flags & 0x2) != 0)
            frames.push_back(frames.front());
    }
    void on_receive(FeaturePort&, RxFrame& frame) override {
        // The flag is added to those already there, while word 0 is overwritten. The loopback test
        // below looks for both marks in what the driver returns.
        frame.flags |= 0x8000;
        frame.words[0] = 0xA5A5;
        ++seen;
    }
    void supported_tests(std::vector<UINT32>& tests) const override { tests.push_back(99); }
    int seen = 0;
};

class FeatureAdapterTest : public hux_test::FeatureTest {
  protected:
    std::vector<FeatureConfig> Functions() override {
        FeatureConfig c;
        // The frame test sends on queue 1 and expects its frames on receive queue 1, which depends
        // on this setting.
        c.rx_queue_follows_tx = true;
        return {c};
    }
    void AddFeatures(sim::feature::FeatureAdapter& a) override {
        a.add_feature([] { return std::make_unique<MarkingFeature>(); });
    }
    // The header is the destination, port 0's own address as source and type 0x0800. The rest
    // stays 0x5A. The length must be at least 14, as the header bytes are written without a check.
    std::vector<UINT8> Frame(const UINT8* destination, size_t length = 64) {
        std::vector<UINT8> f(length, 0x5A);
        std::memcpy(f.data(), destination, 6);
        std::memcpy(f.data() + 6, adapter->port(0).config.mac.data(), 6);
        f[12] = 0x08;
        f[13] = 0x00;
        return f;
    }
};

TEST_F(FeatureAdapterTest, OpensThroughTheTestSlotAndTheFamily) {
    BREV_ADAPTER_NODE* node = Open();
    ASSERT_NE(node, nullptr);
    EXPECT_EQ(std::memcmp(node->PermanentNetAddress, adapter->port(0).config.mac.data(), 6), 0);
    EXPECT_EQ(HuxGetRxQueueCount(node->AdapterHandle), 4u);
    EXPECT_EQ(node->PreferredLoopbackMode, HUX_LOOPBACK_MODE_MAC);
    UINT32 tests[8] = {};
    // The count goes in as the room in the array, 8, and comes back as the number of identifiers
    // written, 4.
    UINT32 count = 8;
    ASSERT_EQ(BrevGetSupportedTests(node, &count, tests), 0u);
    // The features' identifiers follow the family's own; the plain loopback
    // test is listed after them.
    ASSERT_EQ(count, 4u);
    EXPECT_EQ(tests[0], BREV_TEST_ID_FIFO);
    EXPECT_EQ(tests[1], BREV_TEST_ID_MAC_LOOPBACK);
    EXPECT_EQ(tests[2], 99u);
    EXPECT_EQ(tests[3], BREV_TEST_ID_LOOPBACK);
}

TEST_F(FeatureAdapterTest, AFrameGoesRoundTheLoopbackThroughTheFeatures) {
    BREV_ADAPTER_NODE* node = Open();
    ASSERT_NE(node, nullptr);
    FeaturePort& port = adapter->port(0);
    HUX_LINK_SETTINGS settings{};
    settings.Size = sizeof(settings);
    settings.LoopbackMode = HUX_LOOPBACK_MODE_MAC;
    ASSERT_EQ(HuxResetLink(node->AdapterHandle, &settings, nullptr), 0u);
    std::vector<UINT8> frame = Frame(node->PermanentNetAddress);
    // The value 0x3 contains the bit 0x2, so MarkingFeature adds a copy and one transmit call
    // counts as two frames.
    UINT32 flags = 0x3;
    ASSERT_EQ(HuxTransmitDataOnQueue(node->AdapterHandle, 1, frame.data(), static_cast<UINT32>(frame.size()), &flags),
              0u);
    EXPECT_EQ(port.counters.transmitted, 2u);
    // In this loopback a frame comes back on the receive queue of its
    // transmit queue's number.
    UINT32 pending = 0;
    ASSERT_EQ(HuxGetReceiveResourceCountOnQueue(node->AdapterHandle, 0, &pending), 0u);
    EXPECT_EQ(pending, 0u);
    ASSERT_EQ(HuxGetReceiveResourceCountOnQueue(node->AdapterHandle, 1, &pending), 0u);
    EXPECT_EQ(pending, 2u);
    UINT8 buffer[128] = {};
    // The length is the buffer's size on the way in and the frame's length on the way out, 128 and
    // then 64.
    UINT32 length = sizeof(buffer);
    UINT32 received_flags = 0;
    UINT32 descriptor[4] = {};
    ASSERT_EQ(HuxReceiveDataAndDescriptorOnQueue(node->AdapterHandle, 1, buffer, &length, &received_flags, descriptor),
              0u);
    EXPECT_EQ(length, 64u);
    EXPECT_EQ(received_flags, 0x8000u);
    // Word 0 is the mark set in on_receive, word 2 holds the length and word 3 repeats the flags,
    // so the hook's changes reach the caller through the descriptor too.
    EXPECT_EQ(descriptor[0], 0xA5A5u);
    EXPECT_EQ(descriptor[2], 64u);
    EXPECT_EQ(descriptor[3], 0x8000u);
    EXPECT_EQ(std::memcmp(buffer, frame.data(), 64), 0);
    // A frame to another address is filtered out.
    const UINT8 other[6] = {0x02, 0x11, 0x22, 0x33, 0x44, 0x55};
    std::vector<UINT8> stranger = Frame(other);
    // Without a flags pointer the doubling bit is not set, so exactly one frame is counted as
    // dropped.
    ASSERT_EQ(HuxTransmitDataOnQueue(node->AdapterHandle, 0, stranger.data(), 64, nullptr), 0u);
    EXPECT_EQ(port.counters.dropped_filter, 1u);
}

TEST_F(FeatureAdapterTest, TheMacLoopbackTestPassesThroughTheFamilySlot) {
    BREV_ADAPTER_NODE* node = Open();
    ASSERT_NE(node, nullptr);
    BREV_TXRX_PARAMETERS p{};
    p.PacketsToSend = 20;
    p.PacketSize = 256;
    p.PacketFormat = 0xFF020000u;
    p.VerifyReceiveData = TRUE;
    p.PacketVerifyPercentage = 100;
    UINT32 stop = 0;
    EXPECT_EQ(BrevTestMacLoopback(node, p, nullptr, 0, nullptr, &stop), 0u);
    EXPECT_EQ(adapter->port(0).counters.received, 20u);
    // Both counts are 20: every received frame went through the hook once, and none was doubled.
    EXPECT_EQ(adapter->port(0).feature<MarkingFeature>()->seen, 20);
}

class ScriptedLinkTest : public hux_test::FeatureTest {
  protected:
    std::vector<FeatureConfig> Functions() override {
        FeatureConfig c;
        // Up at 2.3 s, down at 3 s, up again at 3.5 s.
        c.link_script = {{2300000000ull, true}, {3000000000ull, false}, {3500000000ull, true}};
        return {c};
    }
};

TEST_F(ScriptedLinkTest, TheLinkFollowsItsScriptFromTheLastLinkReset) {
    BREV_ADAPTER_NODE* node = Open();
    ASSERT_NE(node, nullptr);
    HUX_LINK_SETTINGS settings{};
    settings.Size = sizeof(settings);
    settings.LoopbackMode = HUX_LOOPBACK_MODE_MAC;
    ASSERT_EQ(HuxResetLink(node->AdapterHandle, &settings, nullptr), 0u);
    FeaturePort& port = adapter->port(0);
    // The clock has not reached the first entry at 2.3 s, so the link is still down after the
    // reset.
    EXPECT_FALSE(port.link());
    // The steps add up from the reset: 2.4 s is past the rise at 2.3 s, 3.1 s past the drop at 3 s
    // and 3.6 s past the second rise at 3.5 s.
    host.advance_ns(2400000000ull);
    EXPECT_TRUE(port.link());
    EXPECT_EQ(HuxHasLinkChanged(node->AdapterHandle), TRUE);
    // Asking clears the change, so a second question without a new link change answers FALSE.
    EXPECT_EQ(HuxHasLinkChanged(node->AdapterHandle), FALSE);
    host.advance_ns(700000000ull);
    EXPECT_FALSE(port.link());
    host.advance_ns(500000000ull);
    EXPECT_TRUE(port.link());
}

class CabledPairTest : public hux_test::FeatureTest {
  protected:
    std::vector<FeatureConfig> Functions() override { return TwoFunctions(); }
};

TEST_F(CabledPairTest, FramesCrossTheCableBetweenTwoFunctions) {
    BREV_ADAPTER_NODE* first = Open(0);
    BREV_ADAPTER_NODE* second = Open(1);
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    sim::Cable cable(&host);
    // Both functions have to be open before the cable joins their ports.
    adapter->Connect(cable, 0, 1);
    std::vector<UINT8> frame(64, 0x11);
    // The frame must carry the second function's address, or the receiving side would filter it
    // out.
    std::memcpy(frame.data(), second->PermanentNetAddress, 6);
    ASSERT_EQ(HuxTransmitDataOnQueue(first->AdapterHandle, 0, frame.data(), 64, nullptr), 0u);
    EXPECT_EQ(adapter->port(1).counters.received, 1u);
    EXPECT_EQ(adapter->port(0).counters.received, 0u);
    cable.unplug();
    // The transmit call still succeeds with the cable out. The loss shows only in the sender's own
    // lost counter.
    ASSERT_EQ(HuxTransmitDataOnQueue(first->AdapterHandle, 0, frame.data(), 64, nullptr), 0u);
    EXPECT_EQ(adapter->port(0).counters.lost, 1u);
}

} // namespace
