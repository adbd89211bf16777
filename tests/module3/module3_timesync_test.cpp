// Time sync of module 3 on the board model: the timer's increment for a
// wanted resolution, the rate correction and its limits, time adjustments
// of the second and fourth generation, the system time on the virtual
// clock, the stamp latches of PTP frames and the switch.
#include "module3_fixture.h"

#include <limits>

namespace module3_test {
namespace {

using namespace hux_quorin;
using sim::TengigBoard;

// The cases keep 0x01000000 in this register's upper part and vary only the low 24 bits, which
// hold the amount added per timer step. A step covers 16 ns, so 0x01000010 adds 16 per step, or
// one unit per nanosecond.
constexpr uint32_t kIncrement = 0x08C14;

// A PTP event message (Ethertype 0x88F7) with its sequence id in bytes
// 30-31 of the message.
std::vector<uint8_t> PtpFrame(uint16_t sequence, uint16_t ethertype = 0x88F7) {
    // 14 bytes of Ethernet header and 44 of message, zeroed, so everything not written below reads
    // as 0.
    std::vector<uint8_t> frame(14 + 44, 0);
    for (int i = 0; i < 6; ++i)
        frame[i] = 0xFF;
    // Ethertype and sequence id go out high byte first, as on the wire: 0xBEEF puts 0xBE in byte
    // 44 of the frame and 0xEF in byte 45.
    frame[12] = static_cast<uint8_t>(ethertype >> 8);
    frame[13] = static_cast<uint8_t>(ethertype);
    frame[14 + 30] = static_cast<uint8_t>(sequence >> 8);
    frame[14 + 31] = static_cast<uint8_t>(sequence);
    return frame;
}

class Module3TimesyncTest : public Module3MachineTest {};

// The increment is the 16 ns step divided by the wanted resolution: 500 ps gives 16000 / 500 = 32
// = 0x20, and 1 fs gives 16000000. A wish coarser than the step, such as 20 ns, would divide to 0
// and stop the clock, so it becomes 1 and the record is told the 16 ns it really gets. A wish of 0
// is treated the same way.
TEST_F(Module3TimesyncTest, IncrementForTheWantedResolution) {
    HUX_ADAPTER_HANDLE handle = StartAndOpen({});
    ASSERT_NE(handle, nullptr);
    struct Case {
        HUX_TIMESYNC_PERIOD Wanted;
        uint32_t Increment;
        bool Coarse;
    };
    const Case cases[] = {
        {{1, HUX_TIMESYNC_NANOSECONDS}, 0x01000010, false},
        {{16, HUX_TIMESYNC_NANOSECONDS}, 0x01000001, false},
        {{1, HUX_TIMESYNC_FEMTOSECONDS}, 0x01000000 | 16000000, false},
        {{500, HUX_TIMESYNC_PICOSECONDS}, 0x01000020, false},
        {{20, HUX_TIMESYNC_NANOSECONDS}, 0x01000001, true},
        {{1, HUX_TIMESYNC_MICROSECONDS}, 0x01000001, true},
        {{0, HUX_TIMESYNC_NANOSECONDS}, 0x01000001, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.Wanted.Value << " unit " << c.Wanted.Unit);
        // A marker no case asks for. It must survive when the wish can be met and be replaced by
        // 16 ns when it is too coarse, so both outcomes are visible.
        handle->TimesyncInfo.SystemTimerResolution = {7, HUX_TIMESYNC_SECONDS};
        ASSERT_EQ(_HuxQuorinTimesyncSetupSystemTimer(handle, c.Wanted), 0u);
        EXPECT_EQ(board_->registers().read(kIncrement), c.Increment);
        if (c.Coarse) {
            EXPECT_EQ(handle->TimesyncInfo.SystemTimerResolution.Value, 16u);
            EXPECT_EQ(handle->TimesyncInfo.SystemTimerResolution.Unit, HUX_TIMESYNC_NANOSECONDS);
        } else {
            EXPECT_EQ(handle->TimesyncInfo.SystemTimerResolution.Value, 7u);
        }
    }
}

// The new increment is the old one plus old * adjustment / lapsed, held between 1 and 0xFFFFFF.
// For "faster" that is 16000000 + 16000000 * 1000 / 1000000 = 16016000. The lower limit keeps the
// clock moving, and the upper one keeps the sum from spilling into the bits above the 24-bit
// field.
TEST_F(Module3TimesyncTest, RateCorrectionAndItsLimits) {
    HUX_ADAPTER_HANDLE handle = StartAndOpen({});
    ASSERT_NE(handle, nullptr);
    struct Case {
        const char* Name;
        uint32_t Increment;
        UINT64 Lapsed;
        INT64 Adjustment;
        uint32_t Result;
    };
    constexpr INT64 kMax = std::numeric_limits<INT64>::max();
    constexpr INT64 kMin = std::numeric_limits<INT64>::min();
    // The row with a lapsed time of 2^61 and an adjustment of 2^62 needs the exact wide product:
    // 16 * 2^62 is 2^66, divided by 2^61 gives 32, and 16 + 32 = 48. A product cut to 64 bits
    // would lose the correction altogether, and a clamp applied before the division would give
    // another value.
    const Case cases[] = {
        {"faster", 16000000, 1000000, 1000, 16016000},
        {"slower", 16000000, 1000000, -1000, 15984000},
        {"none", 16, 1000, 0, 16},
        {"to zero", 16, 1, -16, 1},
        {"below zero", 16, 1, -1000, 1},
        {"beyond 24 bits", 0xFFFFF0, 1, 1000, 0xFFFFFF},
        // Products beyond 64 bits and sums beyond 32 still clamp.
        {"huge slower", 16, 1, kMin, 1},
        {"huge faster", 16, 1, kMax, 0xFFFFFF},
        {"product beyond 64 bits", 16, 1ull << 61, 1ll << 62, 48},
        {"quotient beyond 32 bits", 0xFFFFFF, 1, 1ll << 40, 0xFFFFFF},
        {"quotient beyond 32 bits, slower", 0xFFFFFF, 1, -(1ll << 40), 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        // Each case starts from its own increment, since the call before has rewritten the
        // register.
        board_->registers().set(kIncrement, 0x01000000 | c.Increment);
        ASSERT_EQ(HuxTimesyncAdjustForClockRateError(handle, c.Lapsed, c.Adjustment), 0u);
        EXPECT_EQ(board_->registers().read(kIncrement), 0x01000000 | c.Result);
    }
    // A lapsed time of 0 would be the divisor, so it is refused as a parameter error, and the
    // increment must stay exactly as it was.
    board_->registers().set(kIncrement, 0x01000010);
    EXPECT_EQ(_HuxQuorinTimesyncAdjustForClockRateError(handle, 0, 5), HUX_INVALID_PARAMETER);
    EXPECT_EQ(board_->registers().read(kIncrement), 0x01000010u);
}

TEST_F(Module3TimesyncTest, TheSystemTimeRunsAndIsSetAndAdjusted) {
    HUX_ADAPTER_HANDLE handle = StartAndOpen({});
    ASSERT_NE(handle, nullptr);
    board_->registers().set(kIncrement, 0x01000010); // 1 per nanosecond
    UINT64 first = 0, second = 0;
    ASSERT_EQ(HuxTimesyncGetSystemTime(handle, &first), 0u);
    HuxDelayMicroseconds(1000);
    ASSERT_EQ(HuxTimesyncGetSystemTime(handle, &second), 0u);
    // 1000 microseconds at one unit per nanosecond are 1000000 units. The upper bound leaves a
    // tenth of that for time that passes around the two readings.
    EXPECT_GE(second - first, 1000000u);
    EXPECT_LT(second - first, 1100000u);

    board_->registers().log_writes(true);
    // set() plants a value without entering the write log: the list expected below starts with
    // 0x80000005, not with this 0x5.
    board_->registers().set(0x08C20, 0x5);
    ASSERT_EQ(_HuxQuorinTimesyncSetSystemTime(handle, 0x0000000500000000ull), 0u);
    // The time is set between two writes of this register: bit 31 goes on with the other bits
    // kept, then the old value returns. The 64-bit time is split, with the low half, 0, in 0x08C0C
    // and the high half, 5, in 0x08C10.
    EXPECT_EQ(board_->registers().values_written(0x08C20), (std::vector<uint32_t>{0x80000005, 0x5}));
    EXPECT_EQ(board_->registers().values_written(0x08C0C), (std::vector<uint32_t>{0}));
    EXPECT_EQ(board_->registers().values_written(0x08C10), (std::vector<uint32_t>{5}));
    const UINT64 set = board_->time().system_time();
    EXPECT_GE(set, 0x0000000500000000ull);
    // The clock runs on after the set, so the check allows a window of 0x100000 units, about 1 ms
    // at the present rate, in place of one exact value.
    EXPECT_LT(set, 0x0000000500100000ull);

    // Second generation: both adjustment registers, the sign in bit 31 of
    // the high one, applied once.
    board_->registers().clear_write_log();
    board_->registers().set(kIncrement, 0x01000000); // the time stands
    const UINT64 before = board_->time().system_time();
    // 0x123456789 does not fit one register: its low 32 bits, 0x23456789, go to 0x08C18 and the
    // remaining 1 to 0x08C1C.
    ASSERT_EQ(HuxTimesyncWriteTimeAdjustment(handle, 0x123456789ll), 0u);
    EXPECT_EQ(board_->registers().values_written(0x08C18), (std::vector<uint32_t>{0x23456789}));
    EXPECT_EQ(board_->registers().values_written(0x08C1C), (std::vector<uint32_t>{0x1}));
    EXPECT_EQ(board_->time().system_time(), before + 0x123456789ull);
    // The sign is a flag beside the magnitude, not two's complement: -0x10 leaves the high
    // register at 0x80000000 alone, where a sign-extended value would fill it with ones.
    ASSERT_EQ(HuxTimesyncWriteTimeAdjustment(handle, -0x10ll), 0u);
    EXPECT_EQ(board_->registers().values_written(0x08C1C).back(), 0x80000000u);
    EXPECT_EQ(board_->time().system_time(), before + 0x123456789ull - 0x10);
    // This generation writes both registers even for an adjustment of 0, while the fourth writes
    // nothing.
    ASSERT_EQ(HuxTimesyncWriteTimeAdjustment(handle, 0), 0u);
    EXPECT_EQ(board_->registers().values_written(0x08C18).back(), 0u);
    EXPECT_EQ(board_->registers().values_written(0x08C1C).back(), 0u);
    board_->registers().log_writes(false);
}

TEST_F(Module3TimesyncTest, FourthGenerationAdjustments) {
    sim::TengigBoardConfig config;
    config.generation = sim::TengigGeneration::Fourth; // the board applies the adjustment register alone
    HUX_ADAPTER_HANDLE handle = StartAndOpen(config);
    ASSERT_NE(handle, nullptr);
    // The type the driver goes by and the generation the board model plays are chosen separately.
    // Both must be the fourth here, or the driver would write one register layout and the board
    // apply another.
    const MacTypeAs fourth(handle, kMacRastovel);
    board_->registers().set(kIncrement, 0x01000000);
    board_->time().set_system_time(0x100000000ull);
    board_->registers().log_writes(true);
    // 0x7FFFFFF is the largest amount sent through the adjustment register; one more, 0x8000000,
    // takes the other path below. A negative amount again has its sign in bit 31, so -0x100
    // becomes 0x80000100, and 0x08C1C is left alone.
    ASSERT_EQ(HuxTimesyncWriteTimeAdjustment(handle, 0x7FFFFFF), 0u);
    EXPECT_EQ(board_->registers().values_written(0x08C18), (std::vector<uint32_t>{0x07FFFFFF}));
    EXPECT_EQ(board_->time().system_time(), 0x100000000ull + 0x7FFFFFF);
    ASSERT_EQ(HuxTimesyncWriteTimeAdjustment(handle, -0x100), 0u);
    EXPECT_EQ(board_->registers().values_written(0x08C18).back(), 0x80000100u);
    EXPECT_TRUE(board_->registers().values_written(0x08C1C).empty());
    // Nothing for no adjustment.
    board_->registers().clear_write_log();
    ASSERT_EQ(HuxTimesyncWriteTimeAdjustment(handle, 0), 0u);
    EXPECT_TRUE(board_->registers().write_log().empty());
    // Beyond the register: the time is read, moved and set.
    const UINT64 now = board_->time().system_time();
    ASSERT_EQ(HuxTimesyncWriteTimeAdjustment(handle, 0x8000000), 0u);
    // The log was cleared before the call with 0, which wrote nothing, so an empty list here
    // proves the adjustment register was passed by. The single write to 0x08C10 is the high half
    // of the new time.
    EXPECT_TRUE(board_->registers().values_written(0x08C18).empty());
    EXPECT_EQ(board_->registers().values_written(0x08C10).size(), 1u);
    // Reading, moving and setting the time gives an exact sum only because the increment is 0; a
    // running clock would add what passed in between.
    EXPECT_EQ(board_->time().system_time(), now + 0x8000000);
    ASSERT_EQ(HuxTimesyncWriteTimeAdjustment(handle, -0x8000000ll), 0u);
    EXPECT_EQ(board_->time().system_time(), now);
    board_->registers().log_writes(false);
}

TEST_F(Module3TimesyncTest, StampsOfPtpFrames) {
    HUX_ADAPTER_HANDLE handle = StartAndOpen({});
    ASSERT_NE(handle, nullptr);
    board_->registers().log_writes(true);
    ASSERT_EQ(_HuxQuorinSetupTimeSyncOffload(handle, TRUE, TRUE), 0u);
    board_->registers().log_writes(false);
    // Stamping on, the finest increment, the PTP filter, master messages.
    const std::vector<sim::ModelRegisterFile::LoggedWrite> expected = {
        {0x08C00, 0x10}, {0x05188, 0x10}, {kIncrement, 0x01000000 | 16000000}, {0x05128, 0xC00088F7}, {0x05120, 0x100}};
    // The whole log is compared, so an extra write or another order fails too. The filter value
    // carries the PTP Ethertype 0x88F7 in its low 16 bits, and the increment 16000000 is the one
    // for a resolution of 1 fs.
    EXPECT_EQ(board_->registers().write_log(), expected);
    EXPECT_EQ(handle->TimesyncInfo.Mode, HUX_TIMESYNC_MASTER);

    // The 7 shows that a failed read clears the caller's value and does not leave it stale.
    UINT64 stamp = 7;
    EXPECT_EQ(HuxTimesyncGetRxPacketTimestamp(handle, &stamp), kNoTimestamp);
    EXPECT_EQ(stamp, 0u);
    EXPECT_EQ(HuxTimesyncClearTxPacketTimestamp(handle), kNoTimestamp);
    EXPECT_EQ(HuxCheckValidTimeStamp(handle), kRegisterTestFailed);

    // Time has to pass before the first stamp and again before the second, or the checks for a
    // stamp above 0 and for sent after received could not hold.
    HuxDelayMicroseconds(100);
    // Another Ethertype is not stamped.
    EXPECT_FALSE(board_->data_path().stamp_received_frame(PtpFrame(0x0101, 0x0800)));
    ASSERT_TRUE(board_->data_path().stamp_received_frame(PtpFrame(0xBEEF)));
    const UINT64 received = board_->time().system_time();
    // A latch held takes no other stamp.
    HuxDelayMicroseconds(100);
    EXPECT_FALSE(board_->data_path().stamp_received_frame(PtpFrame(0x0102)));
    ASSERT_TRUE(board_->data_path().stamp_transmitted_frame());
    const UINT64 sent = board_->time().system_time();
    EXPECT_GT(received, 0u);
    EXPECT_GT(sent, received);

    UINT16 sequence = 0;
    // Reading the sequence id does not free the receive latch, since the validity check after it
    // still finds both stamps. The id is 0xBEEF, not 0x0102, because the refused frame changed
    // nothing.
    ASSERT_EQ(HuxTimesyncGetRxSequenceId(handle, &sequence), 0u);
    EXPECT_EQ(sequence, 0xBEEF);
    EXPECT_EQ(HuxCheckValidTimeStamp(handle), 0u); // and both latches are free again
    EXPECT_EQ(HuxTimesyncGetRxPacketTimestamp(handle, &stamp), kNoTimestamp);

    ASSERT_TRUE(board_->data_path().stamp_received_frame(PtpFrame(0x0200)));
    const UINT64 second = board_->time().system_time();
    ASSERT_TRUE(board_->data_path().stamp_transmitted_frame());
    // Reading a stamp frees its latch, so the second read finds none. Clearing the transmit latch
    // has the same effect without handing out the time.
    ASSERT_EQ(HuxTimesyncGetRxPacketTimestamp(handle, &stamp), 0u);
    EXPECT_EQ(stamp, second);
    EXPECT_EQ(HuxTimesyncGetRxPacketTimestamp(handle, &stamp), kNoTimestamp);
    ASSERT_EQ(HuxTimesyncClearTxPacketTimestamp(handle), 0u);
    EXPECT_EQ(HuxTimesyncGetTxPacketTimestamp(handle, &stamp), kNoTimestamp);
    // The sequence id is answered with nothing latched.
    ASSERT_EQ(HuxTimesyncGetRxSequenceId(handle, &sequence), 0u);
    EXPECT_EQ(sequence, 0x0200);

    // Off: no more stamps.
    ASSERT_EQ(_HuxQuorinSetupTimeSyncOffload(handle, FALSE, FALSE), 0u);
    // Turning it off clears bit 4 in both registers, the 0x10 that turning it on wrote; the masks
    // leave the other bits unchecked.
    EXPECT_EQ(board_->registers().read(0x05188) & 0x10u, 0u);
    EXPECT_EQ(board_->registers().read(0x08C00) & 0x10u, 0u);
    EXPECT_FALSE(board_->data_path().stamp_received_frame(PtpFrame(0x0300)));
    EXPECT_FALSE(board_->data_path().stamp_transmitted_frame());
}

TEST_F(Module3TimesyncTest, SlaveModeFourthGenerationAndTheFirstGeneration) {
    HUX_ADAPTER_HANDLE handle = StartAndOpen({});
    ASSERT_NE(handle, nullptr);
    // With the first flag FALSE, the set-up takes mode and resolution from the record: 1 ns gives
    // the increment 0x10, and slave mode writes 0 to 0x05120 where master mode writes 0x100. The
    // 0x100 planted beforehand shows that the 0 is really written.
    handle->TimesyncInfo.Mode = HUX_TIMESYNC_SLAVE;
    handle->TimesyncInfo.SystemTimerResolution = {1, HUX_TIMESYNC_NANOSECONDS};
    board_->registers().set(0x05120, 0x100);
    ASSERT_EQ(_HuxQuorinSetupTimeSyncOffload(handle, FALSE, TRUE), 0u);
    EXPECT_EQ(board_->registers().read(0x05120), 0u);
    EXPECT_EQ(board_->registers().read(kIncrement), 0x01000010u);
    {
        const MacTypeAs fourth(handle, kMacRastovel);
        // On the fourth generation, bit 31 of this register also follows the switch: cleared when
        // time sync goes on and set when it goes off. The low bits, 3, must come through both
        // changes.
        board_->registers().set(0x08C20, 0x80000003);
        ASSERT_EQ(_HuxQuorinSetupTimeSyncOffload(handle, FALSE, TRUE), 0u);
        EXPECT_EQ(board_->registers().read(0x08C20), 0x3u);
        ASSERT_EQ(_HuxQuorinSetupTimeSyncOffload(handle, FALSE, FALSE), 0u);
        EXPECT_EQ(board_->registers().read(0x08C20), 0x80000003u);
    }
    const MacTypeAs first(handle, kMacGesmaro);
    // The first generation refuses both calls, so a caller cannot count on success even for
    // switching off.
    EXPECT_EQ(_HuxQuorinSetupTimeSyncOffload(handle, TRUE, TRUE), HUX_FEATURE_NOT_SUPPORTED);
    EXPECT_EQ(_HuxQuorinSetupTimeSyncOffload(handle, TRUE, FALSE), HUX_FEATURE_NOT_SUPPORTED);
}

} // namespace
} // namespace module3_test
