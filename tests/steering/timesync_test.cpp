// IEEE 1588 on the feature stand-in: a master and a slave on two stand-ins
// joined by a cable with a path delay and a clock offset, the slave's
// adjustment converging on the offset; the time-stamp support test passing
// and failing with its code on each fault; the record's layout.
#include <cstdlib>
#include <cstring>
#include <functional>

#include "core/device_i.h"
#include "diag/engines/brevsteering.h"
#include "standins/feature_timesync.h"
#include "models/wire/cable.h"
#include "tests/support/feature_fixture.h"

namespace {

using sim::feature::TimesyncFaults;
using sim::feature::TimesyncFeature;

class TimesyncTest : public hux_test::FeatureTest {
  protected:
    std::vector<sim::feature::FeatureConfig> Functions() override { return TwoFunctions(); }
    void AddFeatures(sim::feature::FeatureAdapter& a) override {
        a.add_feature([] { return std::make_unique<TimesyncFeature>(); });
    }
    TimesyncFeature& Clock(UINT32 function) { return *adapter->port(function).feature<TimesyncFeature>(); }

    static BREV_TIMESYNC_TEST_PARAMETERS Record(HUX_TIMESYNC_MODE mode) {
        BREV_TIMESYNC_TEST_PARAMETERS r{};
        r.TxRxParameters.PacketFormat = 0xFF370001u;
        r.TxRxParameters.AcceptBroadcastPackets = TRUE;
        r.Mode = mode;
        r.SystemTimerResolution = {1, HUX_TIMESYNC_NANOSECONDS};
        r.SyncInterval = {20, HUX_TIMESYNC_MILLISECONDS};
        r.SampleCount = 4;
        return r;
    }
};

// The slave takes its turns inside the master's progress callback: each
// turn runs the slave until its own callback has come round twice.
struct Turns {
    BREV_ADAPTER_NODE* slave = nullptr;
    BREV_TIMESYNC_TEST_PARAMETERS* slave_record = nullptr;
    UINT32* master_stop = nullptr;
    UINT32 slave_stop = 0;
    UINT32 slave_calls = 0;
    UINT64 wanted_responses = 0;
    UINT32 turns = 0;
};

void SlaveCallback(void* context) {
    auto* turns = static_cast<Turns*>(context);
    if (++turns->slave_calls >= 2)
        turns->slave_stop = 1;
}

void MasterCallback(void* context) {
    auto* turns = static_cast<Turns*>(context);
    ++turns->turns;
    turns->slave_stop = 0;
    turns->slave_calls = 0;
    // Each turn hangs a new sample array on the record.
    if (turns->slave_record->Samples != nullptr)
        HUX_FREE(turns->slave_record->Samples);
    turns->slave_record->Samples = nullptr;
    (void)BrevTestTimesyncLoop(turns->slave, turns->slave_record, &turns->slave_stop);
    if (turns->slave_record->DelayRespReceived >= turns->wanted_responses || turns->turns > 2000)
        *turns->master_stop = 1;
}

TEST_F(TimesyncTest, TheSlavesAdjustmentConvergesOnTheClockOffset) {
    BREV_ADAPTER_NODE* master = Open(0);
    BREV_ADAPTER_NODE* slave = Open(1);
    ASSERT_NE(master, nullptr);
    ASSERT_NE(slave, nullptr);
    sim::Cable cable(&host);
    adapter->Connect(cable, 0, 1);
    host.set_device_access_cost_ns(1000);
    constexpr INT64 kOffset = 3'000'000; // the slave's clock runs 3 ms ahead
    constexpr INT64 kDelay = 700;        // each way
    Clock(0).path_delay_ns = kDelay;
    Clock(1).path_delay_ns = kDelay;
    Clock(1).clock_offset_ns = kOffset;

    BREV_TIMESYNC_TEST_PARAMETERS master_record = Record(HUX_TIMESYNC_MASTER);
    BREV_TIMESYNC_TEST_PARAMETERS slave_record = Record(HUX_TIMESYNC_SLAVE);
    // The slave's turns keep the frames that wait for it.
    slave_record.TxRxParameters.DontResetAdapter = TRUE;
    UINT32 master_stop = 0;
    Turns turns;
    turns.slave = slave;
    turns.slave_record = &slave_record;
    turns.master_stop = &master_stop;
    turns.wanted_responses = 6;
    ASSERT_EQ(BrevRegisterTxRxCallback(master, MasterCallback, 1, &turns), 0u);
    ASSERT_EQ(BrevRegisterTxRxCallback(slave, SlaveCallback, 1, &turns), 0u);
    (void)BrevTestTimesyncLoop(master, &master_record, &master_stop);
    (void)BrevUnregisterTxRxCallback(master);
    (void)BrevUnregisterTxRxCallback(slave);
    if (slave_record.Samples != nullptr)
        HUX_FREE(slave_record.Samples);

    EXPECT_GE(master_record.SyncSent, 6u);
    EXPECT_EQ(master_record.SyncSent, master_record.FollowUpSent);
    EXPECT_GE(master_record.DelayReqReceived, 6u);
    EXPECT_GE(slave_record.DelayRespReceived, 6u);
    // The first adjustment takes the offset out; later ones find only what
    // the frames waited at the ports (a few accesses of 1 us each), and the
    // slave's clock ends on the master's.
    constexpr INT64 kWaiting = 20'000;
    const std::vector<INT64>& adjustments = Clock(1).adjustments;
    ASSERT_GE(adjustments.size(), 6u);
    EXPECT_NEAR(static_cast<double>(adjustments.front()), static_cast<double>(-kOffset), kWaiting);
    for (size_t i = 1; i < adjustments.size(); ++i)
        EXPECT_LT(std::llabs(adjustments[i]), kWaiting) << i;
    EXPECT_LT(std::llabs(Clock(1).clock_offset_ns), kWaiting);
    EXPECT_NEAR(static_cast<double>(static_cast<INT64>(slave_record.MeanPathDelay)), static_cast<double>(kDelay),
                kWaiting);
    // The master's clock is never touched.
    EXPECT_TRUE(Clock(0).adjustments.empty());
}

TEST_F(TimesyncTest, TheSlaveRefusesAnEmptySampleBufferAndRestartsAnOverfullCount) {
    BREV_ADAPTER_NODE* slave = Open(1);
    ASSERT_NE(slave, nullptr);
    BREV_TIMESYNC_TEST_PARAMETERS record = Record(HUX_TIMESYNC_SLAVE);
    record.SampleCount = 0;
    UINT32 stop = 1;
    EXPECT_EQ(_BrevGenericTestTimesyncSlaveMode(slave, &record, &stop), 1u);
    EXPECT_EQ(record.Samples, nullptr);
    // A count whose two 64-bit words a sample wrap a 32-bit size (16 bytes
    // for 0x10000001 samples) is refused before a buffer is taken.
    record.SampleCount = 0x10000001u;
    EXPECT_EQ(_BrevGenericTestTimesyncSlaveMode(slave, &record, &stop), 1u);
    EXPECT_EQ(record.Samples, nullptr);
    // A stored count carried over from a larger buffer starts at 0.
    record.SampleCount = 2;
    record.SamplesStored = 5;
    EXPECT_EQ(_BrevGenericTestTimesyncSlaveMode(slave, &record, &stop), 0u);
    EXPECT_EQ(record.SamplesStored, 0u);
    ASSERT_NE(record.Samples, nullptr);
    HUX_FREE(record.Samples);
    EXPECT_EQ(_BrevGenericTestTimesyncMasterMode(nullptr, &record, &stop), 1u);
}

struct SupportCase {
    const char* name;
    std::function<void(TimesyncFaults&)> inject;
    HUX_STATUS expected;
};

class TimeSyncSupportTest : public TimesyncTest, public ::testing::WithParamInterface<SupportCase> {
  protected:
    std::vector<sim::feature::FeatureConfig> Functions() override { return {sim::feature::FeatureConfig{}}; }
};

TEST_P(TimeSyncSupportTest, LoopsPtpFramesAndChecksEachStamp) {
    BREV_ADAPTER_NODE* node = Open(0);
    ASSERT_NE(node, nullptr);
    GetParam().inject(Clock(0).faults);
    BREV_TXRX_PARAMETERS p{};
    p.PacketSize = 128;
    UINT32 stop = 0;
    EXPECT_EQ(_BrevGenericTestTimeSyncSupportinHw(node, &p, nullptr, &stop), GetParam().expected);
    if (GetParam().expected == 0) {
        EXPECT_EQ(Clock(0).stamped_tx, 256u);
        EXPECT_EQ(Clock(0).stamped_rx, 256u);
    }
    EXPECT_TRUE(adapter->port(0).stopped);
    EXPECT_EQ(adapter->port(0).rx_descriptor_type, HUX_DESC_LEGACY);
}

const SupportCase kSupportCases[] = {
    {"Cooperating", [](TimesyncFaults&) {}, 0},
    {"NoStamp", [](TimesyncFaults& f) { f.no_tx_stamp = true; }, 0xC86B8017u},
    {"StampsInvalid", [](TimesyncFaults& f) { f.stamps_invalid = true; }, 0xC86B8017u},
};
INSTANTIATE_TEST_SUITE_P(Faults, TimeSyncSupportTest, ::testing::ValuesIn(kSupportCases),
                         [](const auto& info) { return std::string(info.param.name); });

class NoTimesyncTest : public TimesyncTest {
  protected:
    std::vector<sim::feature::FeatureConfig> Functions() override {
        sim::feature::FeatureConfig config;
        config.offloads = HUX_OFFLOAD_TIMESYNC; // stamps, but not the full clock
        return {config};
    }
};

TEST_F(NoTimesyncTest, TheLoopNeedsTheFullClock) {
    BREV_ADAPTER_NODE* node = Open(0);
    ASSERT_NE(node, nullptr);
    BREV_TIMESYNC_TEST_PARAMETERS record = Record(HUX_TIMESYNC_MASTER);
    UINT32 stop = 1;
    EXPECT_EQ(BrevTestTimesyncLoop(node, &record, &stop), 0xC86B8014u);
    EXPECT_EQ(BrevTestTimesyncLoop(nullptr, &record, &stop), 1u);
}

TEST(TimesyncRecordTest, TheRecordKeepsItsLayout) {
    EXPECT_EQ(offsetof(BREV_TIMESYNC_TEST_PARAMETERS, Mode), sizeof(BREV_TXRX_PARAMETERS));
#if UINTPTR_MAX == 0xFFFFFFFFu
    EXPECT_EQ(sizeof(BREV_TIMESYNC_TEST_PARAMETERS), 360u);
#endif
}

} // namespace
