// EEE, the wake-up filters, line loopback, the DCE arbiters and the
// congestion-management tag on the feature stand-in. The features these
// tests look at are small stand-in features of this file: low-power idle
// from the time since the last frame, wake-up status from the frame, line
// loopback requests, VLAN priority i to queue i x T, and the tag 88 86 00 ~q
// after the VLAN tag.
#include <cstring>

#include "core/device_i.h"
#include "core/device_i_calls.h"
#include "tests/features/offload_fixture.h"

namespace {

using sim::feature::Feature;
using sim::feature::FeatureAdapter;
using sim::feature::FeaturePort;
using sim::feature::RxFrame;
using sim::feature::TxFrame;

// The size is checked on builds with 4-byte pointers. With other pointer sizes the first half is
// true and the assertion holds whatever the size is.
static_assert(sizeof(void*) != 4 || sizeof(BREV_EEE_CALLBACK_CONTEXT) == 24);

// ---- the stand-in features --------------------------------------------------------------------------

class PowerFeature : public Feature {
  public:
    // Idle derives the state from the time since the last frame. StuckIdle reports idle whatever
    // is sent. StuckActive reports idle until the first frame and active from then on, so a check
    // before any traffic still sees idle.
    enum class Lpi { Idle, StuckIdle, StuckActive };

    // The table holds plain function pointers, so the handlers are static and find their instance
    // again through Of(handle). Entries not set here keep what the adapter structure already had.
    void fill_operations(HUX_ADAPTER_STRUCTURE& adapter) override {
        HUX_NDI_FUNCTION_TABLE& t = adapter.NdiFunctions;
        t.HuxFuncSetEeeParameter = SetEee;
        t.HuxFuncGetEeeParameter = GetEee;
        t.HuxFuncSetEeeParametersDefaults = Defaults;
        t.HuxFuncSetEeeSupport = Support;
        t.HuxFuncSetWakeUpFilters = SetWake;
        t.HuxFuncClearWakeUpStatus = ClearWake;
        t.HuxFuncGetWakeUpStatus = GetWake;
        t.HuxFuncSetLineLoopback = LineLoopback;
        t.HuxFuncSetHwDceArbiterConfiguration = Dce;
    }
    void on_transmit(FeaturePort& port, std::vector<TxFrame>& frames) override {
        // The time stamp is what GetEee measures idleness from. Both values are updated once per
        // call, however many frames the vector holds.
        last_frame_ns = port.now_ns();
        ++frames_sent;
        // The tag needs the mode bit, so a run that does not switch the offload on sees its frames
        // unchanged. The tag_missing fault suppresses the tag while the mode still reads as set.
        if ((port.offload_mode & HUX_OFFLOAD_CM_TAG) != 0 && !tag_missing)
            for (TxFrame& f : frames)
                if (f.bytes.size() >= 16 && f.bytes[12] == 0x81 && f.bytes[13] == 0x00) {
                    // Bytes 12 to 15 are the VLAN tag, so the new four bytes go in at offset 16,
                    // ahead of the original type field. For queue 1 the last byte is ~1 = 0xFE.
                    // The size check of 16 keeps the insertion point inside the frame or at its
                    // end.
                    const UINT8 tag[4] = {0x88, 0x86, 0x00, static_cast<UINT8>(~f.queue)};
                    f.bytes.insert(f.bytes.begin() + 16, tag, tag + 4);
                }
    }
    void on_receive(FeaturePort& port, RxFrame& frame) override {
        const std::vector<UINT8>& f = frame.bytes;
        // Without filters no status is collected. The 14 bytes of an Ethernet header are required
        // because the destination address is read below without a further check.
        if (wake_filters != 0 && f.size() >= 14) {
            bool magic = false;
            // A magic packet is six 0xFF bytes followed by 16 copies of the station address, 6 +
            // 96 = 102 bytes, and may start at any offset. The bound keeps the whole pattern
            // inside the frame, so a frame under 102 bytes never enters the loop.
            for (size_t i = 0; i + 6 + 96 <= f.size() && !magic; ++i) {
                if (std::all_of(f.begin() + i, f.begin() + i + 6, [](UINT8 b) { return b == 0xFF; })) {
                    magic = true;
                    // One copy that differs sets magic back to false and ends this inner loop. The
                    // outer loop then tries the next offset, which also finds the pattern behind a
                    // run of more than six 0xFF bytes.
                    for (size_t r = 0; r < 16 && magic; ++r)
                        magic = std::memcmp(f.data() + i + 6 + 6 * r, port.config.mac.data(), 6) == 0;
                }
            }
            // Broadcast has to be tested before multicast, since an address of all 0xFF bytes also
            // has the group bit set in its first byte. The magic bit is independent of this chain,
            // so a broadcast magic packet sets both MAG and BC.
            const bool broadcast = std::all_of(f.begin(), f.begin() + 6, [](UINT8 b) { return b == 0xFF; });
            if (magic)
                wake_status |= HUX_WAKEUP_MAG_BIT;
            if (broadcast)
                wake_status |= HUX_WAKEUP_BC_BIT;
            else if ((f[0] & 1) != 0)
                wake_status |= HUX_WAKEUP_MC_BIT;
            else if (std::memcmp(f.data(), port.config.mac.data(), 6) == 0)
                wake_status |= HUX_WAKEUP_EX_BIT;
            // The fault bits are added to whatever the frame earned. The status builds up over
            // frames until ClearWake resets it.
            wake_status |= wrong_wake_bits;
        }
        // The priority is the top three bits of byte 14, of which the mask keeps the lower two.
        // With two classes, priority 1 (byte 14 = 0x20) gives 1 * 2 = queue 2. While dce_classes
        // is 0 the frame keeps the queue it came with.
        if (dce_classes != 0 && f.size() >= 16 && f[12] == 0x81 && f[13] == 0x00)
            frame.queue = ((f[14] >> 5) & 0x3) * dce_classes + dce_queue_offset;
    }

    static PowerFeature& Of(HUX_ADAPTER_HANDLE h) { return *FeatureAdapter::PortOf(h)->feature<PowerFeature>(); }
    static HUX_STATUS SetEee(HUX_ADAPTER_HANDLE h, HUX_EEE_PARAMS id, UINT32 value) {
        Of(h).eee[id] = value;
        return 0;
    }
    static HUX_STATUS GetEee(HUX_ADAPTER_HANDLE h, HUX_EEE_PARAMS id, UINT32* value) {
        PowerFeature& f = Of(h);
        if (id == HUX_EEE_TX_LPI_STS) {
            // A link without a frame for 50000 ns, which is 50 microseconds, counts as idle. The
            // value is computed at each read, so no timer has to move the state.
            const bool idle = FeatureAdapter::PortOf(h)->now_ns() - f.last_frame_ns >= 50000;
            *value = f.lpi == Lpi::StuckIdle ? 1 : f.lpi == Lpi::StuckActive ? (f.frames_sent == 0 ? 1 : 0) : idle;
            return 0;
        }
        *value = f.eee[id];
        return 0;
    }
    static HUX_STATUS Defaults(HUX_ADAPTER_HANDLE h) {
        ++Of(h).defaults;
        return 0;
    }
    static HUX_STATUS Support(HUX_ADAPTER_HANDLE h, BOOLEAN on) {
        PowerFeature& f = Of(h);
        // The order of the requests is kept so that a test can check on followed by off. The three
        // values set below are what GetEee then returns, so switching EEE on can be read back.
        f.support.push_back(on);
        const UINT32 value = on == TRUE ? 1 : 0;
        f.eee[HUX_EEE_TX_LPI_EN] = f.eee[HUX_EEE_RX_LPI_EN] = f.eee[HUX_EEE_TX_LPI_FC] = value;
        return 0;
    }
    static HUX_STATUS SetWake(HUX_ADAPTER_HANDLE h, HUX_WAKEUP_FILTERS filters) {
        Of(h).wake_filters = filters;
        return 0;
    }
    static HUX_STATUS ClearWake(HUX_ADAPTER_HANDLE h) {
        Of(h).wake_status = 0;
        return 0;
    }
    static HUX_STATUS GetWake(HUX_ADAPTER_HANDLE h, HUX_WAKEUP_STATUS* status) {
        *status = Of(h).wake_status;
        return 0;
    }
    static HUX_STATUS LineLoopback(HUX_ADAPTER_HANDLE h, BOOLEAN on) {
        PowerFeature& f = Of(h);
        // The request is recorded before the configured status is returned, so a refused request
        // still counts in line_requests.
        f.line_requests.push_back(on);
        return f.line_status;
    }
    static HUX_STATUS Dce(HUX_ADAPTER_HANDLE h, BOOLEAN on, UINT32* classes) {
        PowerFeature& f = Of(h);
        f.dce_calls.push_back(on);
        // The class count is written on enabling only. On disabling, the classes pointer is not
        // touched and steering in on_receive ends.
        if (on == TRUE) {
            f.dce_classes = f.configured_classes;
            *classes = f.dce_classes;
        } else {
            f.dce_classes = 0;
        }
        return 0;
    }

    // EEE
    std::map<UINT32, UINT32> eee;
    Lpi lpi = Lpi::Idle;
    uint64_t last_frame_ns = 0;
    uint64_t frames_sent = 0;
    int defaults = 0;
    std::vector<BOOLEAN> support;
    // wake-up
    HUX_WAKEUP_FILTERS wake_filters = 0;
    HUX_WAKEUP_STATUS wake_status = 0;
    HUX_WAKEUP_STATUS wrong_wake_bits = 0;
    // line loopback
    std::vector<BOOLEAN> line_requests;
    HUX_STATUS line_status = 0;
    // DCE and the CM tag
    UINT32 configured_classes = 2;
    UINT32 dce_classes = 0;
    UINT32 dce_queue_offset = 0; // a fault moves every class's queue
    std::vector<BOOLEAN> dce_calls;
    bool tag_missing = false;
};

class Feature2Test : public feature_test::OffloadTest {
  protected:
    void AddFeatures(FeatureAdapter& a) override {
        // The base's features are added first, so PowerFeature works alongside them instead of
        // replacing them.
        OffloadTest::AddFeatures(a);
        a.add_feature([] { return std::make_unique<PowerFeature>(); });
    }
    void SetUp() override {
        // The base has to run first, as port is used in the next line. A fatal failure inside it
        // does not end this function by itself.
        OffloadTest::SetUp();
        power = port->feature<PowerFeature>();
        ASSERT_NE(power, nullptr);
    }
    PowerFeature* power = nullptr;
};

// ---- EEE ------------------------------------------------------------------------------------------------

TEST_F(Feature2Test, EeeLeavesIdleUnderTrafficAndComesBack) {
    EXPECT_EQ(_BrevGenericTestEee(node, nullptr, &stop), 0u);
    EXPECT_EQ(stop, 0u);
    EXPECT_GT(power->frames_sent, 0u);
    // One call shows that the test put the EEE parameters back to their defaults exactly once.
    EXPECT_EQ(power->defaults, 1);
    // EEE on for the test, back to off as it was found.
    ASSERT_EQ(power->support.size(), 2u);
    EXPECT_EQ(power->support[0], TRUE);
    EXPECT_EQ(power->support[1], FALSE);
    // PHY loopback forces autonegotiation, and takes it back.
    EXPECT_EQ(power->eee[HUX_EEE_AN_FORCED], 0u);
    EXPECT_EQ(port->link_resets.front().LoopbackMode, HUX_LOOPBACK_MODE_PHY);
    EXPECT_TRUE(port->stopped);
}

TEST_F(Feature2Test, EeeStuckInIdleEndsAfterThirtySeconds) {
    power->lpi = PowerFeature::Lpi::StuckIdle;
    // Each device access takes 2 ms: the 30 s of traffic are a few thousand
    // frames.
    host.set_device_access_cost_ns(2000000);
    // The time is the simulated host's, so the 30 seconds pass without the test run waiting for
    // them.
    const uint64_t start = host.now_ns();
    EXPECT_EQ(_BrevGenericTestEee(node, nullptr, &stop), 0xC86B8022u);
    EXPECT_TRUE(Logged("BrevEeeTestCallback: Error, test took too much time."));
    EXPECT_GE(host.now_ns() - start, 30000000000ull);
    // The test must give up on its own time limit without setting the caller's stop word.
    EXPECT_EQ(stop, 0u);
}

TEST_F(Feature2Test, EeeThatStaysActiveAfterTrafficFails) {
    // Idle is still reported before the first frame, so the run gets through to its check after
    // transmit, which is the one logged here.
    power->lpi = PowerFeature::Lpi::StuckActive;
    EXPECT_EQ(_BrevGenericTestEee(node, nullptr, &stop), 0xC86B8022u);
    EXPECT_TRUE(Logged("BrevGenericTestEee: Error, no LPI state after transmit."));
    EXPECT_EQ(stop, 0u);
    ASSERT_FALSE(power->support.empty());
    // EEE has to be switched off again on the failing path as well.
    EXPECT_EQ(power->support.back(), FALSE);
}

// ---- wake-up filters ---------------------------------------------------------------------------------------

TEST_F(Feature2Test, TheWakeUpStatusOfEachCaseHoldsOnlyItsAllowedBits) {
    BREV_TXRX_PARAMETERS p = Block(1, 0);
    EXPECT_EQ(_BrevGenericTestWakeUpFilters(node, &p, nullptr, &stop), 0u);
    EXPECT_EQ(power->wake_filters, HUX_WAKEUP_FILTERS_ALL);
    // One frame in each of three cases.
    EXPECT_EQ(port->counters.transmitted, 3u);
    EXPECT_TRUE(port->stopped);
}

TEST_F(Feature2Test, AWakeUpBitOutsideTheCaseFails) {
    power->wrong_wake_bits = HUX_WAKEUP_EX_BIT; // EX is allowed only in case 1
    BREV_TXRX_PARAMETERS p = Block(1, 0);
    EXPECT_EQ(_BrevGenericTestWakeUpFilters(node, &p, nullptr, &stop), 0xC86B8020u);
    EXPECT_TRUE(Logged("BrevTestWakeUpFilters: Error, filter check fail for MAG / MC / BC."));
}

TEST_F(Feature2Test, AWakeUpStatusOfZeroPassesEveryCase) {
    // The table entry is replaced after opening, and a lambda without captures converts to the
    // function pointer it needs. A status of 0 passes, which shows that the check rejects bits
    // outside the allowed set but does not require an expected bit to be present.
    node->AdapterHandle->NdiFunctions.HuxFuncGetWakeUpStatus = [](HUX_ADAPTER_HANDLE, HUX_WAKEUP_STATUS* s) {
        *s = 0;
        return HUX_STATUS{0};
    };
    BREV_TXRX_PARAMETERS p = Block(1, 0);
    EXPECT_EQ(_BrevGenericTestWakeUpFilters(node, &p, nullptr, &stop), 0u);
}

// ---- line loopback -----------------------------------------------------------------------------------------

class LineLoopbackTest : public Feature2Test {
  protected:
    std::vector<sim::feature::FeatureConfig> Functions() override {
        // Taking the base's configuration and changing the script alone keeps the other settings
        // the same as in the tests above.
        auto functions = Feature2Test::Functions();
        // Link changes at 0.5 s, 1 s and 1.5 s after the link reset.
        functions[0].link_script = {{500000000ull, true}, {1000000000ull, false}, {1500000000ull, true}};
        return functions;
    }
    static void StopAt(void* context) {
        auto* self = static_cast<LineLoopbackTest*>(context);
        // The stop comes 2.5 s after the start, about a second after the last scripted change at
        // 1.5 s, so all three changes can be seen before the run ends.
        if (self->host.now_ns() - self->start_ns >= 2500000000ull)
            self->stop = 1;
    }
    uint64_t start_ns = 0;
};

TEST_F(LineLoopbackTest, EachLinkChangeAsksForLineLoopbackUntilStopped) {
    HUX_LINK_SETTINGS settings{};
    settings.Size = sizeof(settings);
    settings.LoopbackMode = HUX_LOOPBACK_MODE_MAC;
    // The start time has to be set before the callback is registered, because StopAt measures from
    // it.
    start_ns = host.now_ns();
    UINT32 handle = 0;
    UINT32 interval = 100;
    ASSERT_EQ(HuxRegisterTimerCallback(StopAt, &interval, this, &handle), 0u);
    EXPECT_EQ(BrevTestLineLoopback(node, &settings, &stop), 0u);
    (void)HuxUnregisterTimerCallback(handle);
    // Three changes, three requests, and line loopback off at the end.
    ASSERT_EQ(power->line_requests.size(), 4u);
    EXPECT_EQ(power->line_requests.back(), FALSE);
    EXPECT_TRUE(port->stopped);
}

TEST_F(LineLoopbackTest, AnAdapterWithoutLineLoopbackAnswersNotImplementedAtTheFirstChange) {
    power->line_status = HUX_NOT_IMPLEMENTED;
    HUX_LINK_SETTINGS settings{};
    settings.Size = sizeof(settings);
    settings.LoopbackMode = HUX_LOOPBACK_MODE_MAC;
    // No timer is registered here: the refused request itself has to end the run.
    EXPECT_EQ(BrevTestLineLoopback(node, &settings, &stop), 0xC86A0003u);
    // One request for the first link change and one to switch line loopback off, so the later
    // changes in the script are not reached.
    ASSERT_EQ(power->line_requests.size(), 2u);
    EXPECT_EQ(power->line_requests.back(), FALSE);
}

// ---- DCE arbiters -------------------------------------------------------------------------------------------

TEST_F(Feature2Test, EachPriorityLandsInItsClassesQueue) {
    BREV_TXRX_PARAMETERS p = Block(1, 0);
    EXPECT_EQ(_BrevGenericTestDceArbiters(node, &p, nullptr, &stop), 0u);
    // 500 frames for each of the two configured classes make 1000. With two classes, priority 0
    // belongs in queue 0 and priority 1 in queue 2.
    EXPECT_EQ(port->counters.transmitted, 500u * 2);
    // One call to enable and one to disable, the second being FALSE.
    ASSERT_EQ(power->dce_calls.size(), 2u);
    EXPECT_EQ(power->dce_calls.back(), FALSE);
    // The test must leave no transmit queue number of its own in the caller's block.
    EXPECT_EQ(p.TxQueueNumber, -1);
    EXPECT_TRUE(port->stopped);
}

TEST_F(Feature2Test, NoTrafficClassesPassWithoutAFrame) {
    power->configured_classes = 0;
    BREV_TXRX_PARAMETERS p = Block(1, 0);
    EXPECT_EQ(_BrevGenericTestDceArbiters(node, &p, nullptr, &stop), 0u);
    EXPECT_EQ(port->counters.transmitted, 0u);
}

TEST_F(Feature2Test, AFrameInTheWrongQueueFails) {
    // Priority 0 now lands in queue 1 instead of 0, so the very first class is enough to show the
    // error.
    power->dce_queue_offset = 1;
    BREV_TXRX_PARAMETERS p = Block(1, 0);
    EXPECT_EQ(_BrevGenericTestDceArbiters(node, &p, nullptr, &stop), 0x486B701Au);
    EXPECT_TRUE(Logged("Packet was not received on expected queue in DCE arbiter test."));
    EXPECT_EQ(power->dce_calls.back(), FALSE);
}

// ---- the congestion-management tag ----------------------------------------------------------------------------

TEST_F(Feature2Test, TheTagCarriesTheComplementOfTheQueue) {
    BREV_TXRX_PARAMETERS p = Block(1, 0, HUX_OFFLOAD_CM_TAG);
    EXPECT_EQ(_BrevGenericTestBcnTx(node, &p, nullptr, &stop), 0u);
    // The single-queue test below transmits 10, so the 20 here come from two transmit queues.
    EXPECT_EQ(port->counters.transmitted, 20u);
    EXPECT_EQ(port->offload_mode, 0u);
}

TEST_F(Feature2Test, AMissingTagFails) {
    // The offload mode is still accepted and the frames still arrive, so the failure comes from
    // looking at the bytes and not from a missing frame.
    power->tag_missing = true;
    BREV_TXRX_PARAMETERS p = Block(1, 0, HUX_OFFLOAD_CM_TAG);
    EXPECT_EQ(_BrevGenericTestBcnTx(node, &p, nullptr, &stop), 0x486B701Au);
    EXPECT_TRUE(Logged("BCN tag not inserted correctly."));
}

class OneQueueBcnTest : public Feature2Test {
  protected:
    std::vector<sim::feature::FeatureConfig> Functions() override {
        auto functions = Feature2Test::Functions();
        // With one queue there is no second one to send on, and the test has to pass with half the
        // frames.
        functions[0].queues = 1;
        return functions;
    }
};

TEST_F(OneQueueBcnTest, OneTransmitQueueIsCheckedAlone) {
    BREV_TXRX_PARAMETERS p = Block(1, 0, HUX_OFFLOAD_CM_TAG);
    EXPECT_EQ(_BrevGenericTestBcnTx(node, &p, nullptr, &stop), 0u);
    EXPECT_EQ(port->counters.transmitted, 10u);
}

} // namespace
