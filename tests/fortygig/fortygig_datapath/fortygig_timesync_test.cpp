// Time synchronisation of a started 40-gigabit function against the
// model's system time and stamps: the timer's set-up and its bounds, the
// clock-rate correction, time adjustments, and the transmit and receive
// stamps of PTP frames looped through the MAC, switched on and off by the
// offload mode.
#include "datapath_fixture.h"

namespace fortygig_timesync_test {
namespace {

using fortygig_datapath_test::FortygigDataPathTest;
using sim::FortygigTimesyncBlock;

constexpr UINT64 kNominal = 0x333333333ull; // 1600 ps: one nanosecond a nanosecond
constexpr UINT64 kSlowest = 0x199999999ull; // 800 ps
constexpr UINT64 kFastest = 0x4CCCCCCCCull; // 2400 ps

class FortygigTimesyncTest : public FortygigDataPathTest {
  protected:
    UINT64 Increment() {
        return static_cast<UINT64>(Model().reg(FortygigTimesyncBlock::kIncrementHigh)) << 32 |
               Model().reg(FortygigTimesyncBlock::kIncrementLow);
    }
    unsigned IncrementWrites() {
        return Model().registers().writes_to(FortygigTimesyncBlock::kIncrementLow) +
               Model().registers().writes_to(FortygigTimesyncBlock::kIncrementHigh);
    }
    // A PTP frame (EtherType 0x88F7) to the station.
    std::vector<uint8_t> PtpFrame(uint8_t seed) const {
        std::vector<uint8_t> frame = Frame(90, seed);
        frame[12] = 0x88;
        frame[13] = 0xF7;
        return frame;
    }
    void Send(HUX_ADAPTER_HANDLE handle, std::vector<uint8_t> frame) {
        ASSERT_EQ(
            HuxTransmitDataOnQueueAndConfirm(handle, 0, frame.data(), static_cast<UINT32>(frame.size()), 1000, nullptr),
            0u);
    }
};

// The open leaves the defaults (1600 ps); the set-up takes clock cycles
// within half the resolution either side, in the resolution's unit or a
// coarser one, and writes nothing for the others. The correction adds the
// signed adjustment per unit of time and holds the increment between the
// bounds' own increments.
TEST_F(FortygigTimesyncTest, TimerSetupAndClockRateCorrection) {
    HUX_ADAPTER_HANDLE handle = OpenStarted();
    ASSERT_NE(handle, nullptr);
    EXPECT_EQ(handle->TimesyncInfo.Mode, HUX_TIMESYNC_MASTER);
    EXPECT_EQ(handle->TimesyncInfo.SystemTimerResolution.Value, 1600u);
    EXPECT_EQ(handle->TimesyncInfo.SystemTimerResolution.Unit, HUX_TIMESYNC_PICOSECONDS);

    struct Cycle {
        UINT64 value;
        HUX_TIMESYNC_PERIOD_UNIT unit;
        HUX_STATUS status;
        UINT64 increment;
    };
    const Cycle cycles[] = {
        {1600, HUX_TIMESYNC_PICOSECONDS, 0, kNominal}, {800, HUX_TIMESYNC_PICOSECONDS, 0, kSlowest},
        {2400, HUX_TIMESYNC_PICOSECONDS, 0, kFastest}, {799, HUX_TIMESYNC_PICOSECONDS, 1, 0},
        {2401, HUX_TIMESYNC_PICOSECONDS, 1, 0},        {2, HUX_TIMESYNC_NANOSECONDS, 0, 2000ull * (1ull << 30) / 125},
        {1600000, HUX_TIMESYNC_FEMTOSECONDS, 1, 0}, // finer than the resolution
    };
    for (const Cycle& c : cycles) {
        SCOPED_TRACE(testing::Message() << c.value << " unit " << c.unit);
        const unsigned writes = IncrementWrites();
        EXPECT_EQ(HuxTimesyncSetupSystemTimer(handle, {c.value, c.unit}), c.status);
        if (c.status == 0)
            EXPECT_EQ(Increment(), c.increment);
        else
            EXPECT_EQ(IncrementWrites(), writes);
    }

    struct Correction {
        UINT64 lapsed;
        INT64 adjustment;
        UINT64 increment;
    };
    const Correction corrections[] = {
        {10, 1000, kNominal + 100}, {10, -1000, kNominal - 100}, {3, -10, kNominal - 3},
        {1, INT64_MAX, kFastest},   {1, INT64_MIN, kSlowest},
    };
    for (const Correction& c : corrections) {
        SCOPED_TRACE(c.adjustment);
        ASSERT_EQ(HuxTimesyncSetupSystemTimer(handle, {1600, HUX_TIMESYNC_PICOSECONDS}), 0u);
        EXPECT_EQ(HuxTimesyncAdjustForClockRateError(handle, c.lapsed, c.adjustment), 0u);
        EXPECT_EQ(Increment(), c.increment);
    }
    const unsigned writes = IncrementWrites();
    EXPECT_EQ(HuxTimesyncAdjustForClockRateError(handle, 0, 1000), 0u);
    EXPECT_EQ(IncrementWrites(), writes);
    EXPECT_EQ(HuxReleaseAdapter(handle), 0u);
}

// The time runs at one nanosecond a nanosecond with the nominal increment,
// 1.5 with the fastest, and stands with none; small adjustments go through the
// adjustment register, larger ones set the time.
TEST_F(FortygigTimesyncTest, SystemTimeRunsAndAdjusts) {
    HUX_ADAPTER_HANDLE handle = OpenStarted();
    ASSERT_NE(handle, nullptr);
    UINT64 before = 0, after = 0;
    ASSERT_EQ(HuxTimesyncGetSystemTime(handle, &before), 0u);
    host.advance_ns(1000000);
    ASSERT_EQ(HuxTimesyncGetSystemTime(handle, &after), 0u);
    EXPECT_EQ(after, before); // no increment yet: the time stands

    ASSERT_EQ(HuxTimesyncSetupSystemTimer(handle, {1600, HUX_TIMESYNC_PICOSECONDS}), 0u);
    ASSERT_EQ(HuxTimesyncGetSystemTime(handle, &before), 0u);
    host.advance_ns(1000000);
    ASSERT_EQ(HuxTimesyncGetSystemTime(handle, &after), 0u);
    EXPECT_GE(after - before, 999000u);
    EXPECT_LE(after - before, 1010000u);

    ASSERT_EQ(HuxTimesyncSetupSystemTimer(handle, {2400, HUX_TIMESYNC_PICOSECONDS}), 0u);
    ASSERT_EQ(HuxTimesyncGetSystemTime(handle, &before), 0u);
    host.advance_ns(1000000);
    ASSERT_EQ(HuxTimesyncGetSystemTime(handle, &after), 0u);
    EXPECT_GE(after - before, 1499000u);
    EXPECT_LE(after - before, 1515000u);
    ASSERT_EQ(HuxTimesyncSetupSystemTimer(handle, {1600, HUX_TIMESYNC_PICOSECONDS}), 0u);

    Model().log_writes(true);
    // -1: the adjustment register with the subtract bit.
    EXPECT_EQ(HuxTimesyncWriteTimeAdjustment(handle, -1), 0u);
    EXPECT_EQ(Model().values_written(FortygigTimesyncBlock::kAdjust), std::vector<uint32_t>{0x80000001u});
    // 0 writes nothing.
    Model().clear_write_log();
    EXPECT_EQ(HuxTimesyncWriteTimeAdjustment(handle, 0), 0u);
    EXPECT_TRUE(Model().write_log().empty());
    // 0x80000000 and -0x80000000: read, add, written back; the time moves by it.
    for (const INT64 adjustment : {INT64{0x80000000}, -INT64{0x80000000}}) {
        SCOPED_TRACE(adjustment);
        Model().clear_write_log();
        ASSERT_EQ(HuxTimesyncGetSystemTime(handle, &before), 0u);
        EXPECT_EQ(HuxTimesyncWriteTimeAdjustment(handle, adjustment), 0u);
        ASSERT_EQ(HuxTimesyncGetSystemTime(handle, &after), 0u);
        EXPECT_TRUE(Model().values_written(FortygigTimesyncBlock::kAdjust).empty());
        EXPECT_EQ(Model().values_written(FortygigTimesyncBlock::kTimeLow).size(), 1u);
        EXPECT_EQ(Model().values_written(FortygigTimesyncBlock::kTimeHigh).size(), 1u);
        const INT64 moved = static_cast<INT64>(after - before);
        EXPECT_GE(moved, adjustment);
        EXPECT_LE(moved, adjustment + 20000);
    }
    // A small one moves the time too.
    ASSERT_EQ(HuxTimesyncGetSystemTime(handle, &before), 0u);
    EXPECT_EQ(HuxTimesyncWriteTimeAdjustment(handle, 5000000), 0u);
    ASSERT_EQ(HuxTimesyncGetSystemTime(handle, &after), 0u);
    EXPECT_GE(after - before, 5000000u);
    EXPECT_LE(after - before, 5020000u);
    EXPECT_EQ(HuxReleaseAdapter(handle), 0u);
}

// Timesync through the offload mode, in MAC loopback: a PTP frame sent
// latches the transmit stamp and, received, a receive slot; other frames
// latch no receive slot; several latched slots hand out the highest and
// are all freed; turning it off clears the enables and frees what is held.
TEST_F(FortygigTimesyncTest, StampsOfLoopedPtpFrames) {
    HUX_ADAPTER_HANDLE handle = OpenStarted();
    ASSERT_NE(handle, nullptr);
    MacLoopback(handle);
    ASSERT_EQ(HuxTimesyncSetupSystemTimer(handle, {1600, HUX_TIMESYNC_PICOSECONDS}), 0u);
    UINT64 stamp = 1;
    EXPECT_EQ(HuxTimesyncGetTxPacketTimestamp(handle, &stamp), 0xC86A2030u);
    EXPECT_EQ(stamp, 0u);
    // Stamping off: nothing latches.
    Send(handle, PtpFrame(1));
    EXPECT_EQ(HuxTimesyncGetRxPacketTimestamp(handle, &stamp), 0xC86A2030u);

    ASSERT_EQ(HuxSetOffloadMode(handle, HUX_OFFLOAD_TIMESYNC), 0u);
    EXPECT_NE(Model().reg(FortygigTimesyncBlock::kTxControl) & 0x80000000u, 0u);
    EXPECT_NE(Model().reg(FortygigTimesyncBlock::kRxControl) & 0x80000000u, 0u);
    UINT64 before = 0, after = 0;
    ASSERT_EQ(HuxTimesyncGetSystemTime(handle, &before), 0u);
    Send(handle, PtpFrame(2));
    ASSERT_EQ(HuxTimesyncGetSystemTime(handle, &after), 0u);
    EXPECT_EQ(Model().reg(FortygigTimesyncBlock::kRxStatus), 0x1u);
    EXPECT_EQ(HuxTimesyncGetTxPacketTimestamp(handle, &stamp), 0u);
    EXPECT_GE(stamp, before);
    EXPECT_LE(stamp, after);
    EXPECT_EQ(HuxTimesyncGetTxPacketTimestamp(handle, &stamp), 0xC86A2030u);
    EXPECT_EQ(HuxTimesyncGetRxPacketTimestamp(handle, &stamp), 0u);
    EXPECT_GE(stamp, before);
    EXPECT_LE(stamp, after);
    EXPECT_EQ(Model().reg(FortygigTimesyncBlock::kRxStatus), 0u);

    // A frame of another kind latches a transmit stamp but no receive slot.
    Send(handle, Frame(90, 3));
    EXPECT_EQ(Model().reg(FortygigTimesyncBlock::kRxStatus), 0u);
    EXPECT_EQ(HuxTimesyncClearTxPacketTimestamp(handle), 0u);
    EXPECT_EQ(HuxTimesyncClearTxPacketTimestamp(handle), 0xC86A2030u);

    // Slots 0 and 2 latched (slot 1's high word read frees it): slot 2's
    // stamp is handed out and both are freed.
    for (uint8_t seed = 4; seed < 7; ++seed) {
        Send(handle, PtpFrame(seed));
        host.advance_ns(100000);
    }
    EXPECT_EQ(Model().reg(FortygigTimesyncBlock::kRxStatus), 0x7u);
    (void)Model().reg(FortygigTimesyncBlock::kRxStampHigh + 32);
    EXPECT_EQ(Model().reg(FortygigTimesyncBlock::kRxStatus), 0x5u);
    const UINT64 slot2 = static_cast<UINT64>(Model().registers().get(FortygigTimesyncBlock::kRxStampHigh + 64)) << 32 |
                         Model().registers().get(FortygigTimesyncBlock::kRxStampLow + 64);
    const UINT64 slot0 = static_cast<UINT64>(Model().registers().get(FortygigTimesyncBlock::kRxStampHigh)) << 32 |
                         Model().registers().get(FortygigTimesyncBlock::kRxStampLow);
    EXPECT_GT(slot2, slot0);
    EXPECT_EQ(HuxTimesyncGetRxPacketTimestamp(handle, &stamp), 0u);
    EXPECT_EQ(stamp, slot2);
    EXPECT_EQ(Model().reg(FortygigTimesyncBlock::kRxStatus), 0u);
    EXPECT_EQ(HuxTimesyncClearRxPacketTimestamp(handle), 0xC86A2030u);

    // Off: both enables cleared and what was latched freed.
    Send(handle, PtpFrame(7));
    ASSERT_EQ(HuxSetOffloadMode(handle, 0), 0u);
    EXPECT_EQ(Model().reg(FortygigTimesyncBlock::kTxControl) & 0x80000000u, 0u);
    EXPECT_EQ(Model().reg(FortygigTimesyncBlock::kRxControl) & 0x80000000u, 0u);
    EXPECT_EQ(Model().reg(FortygigTimesyncBlock::kTxStatus) & 0x10u, 0u);
    EXPECT_EQ(Model().reg(FortygigTimesyncBlock::kRxStatus), 0u);
    EXPECT_EQ(HuxReleaseAdapter(handle), 0u);
}

} // namespace
} // namespace fortygig_timesync_test
