// Time synchronisation on the Quarrin board (type 65) and the 0x10C9 board
// (type 62): the system time on the virtual clock, receive stamps latched
// by PTP frames and freed by their reading, no stamp latched, the signed
// adjustment, rate corrections and their clamp, the system-timer set-up
// and the target-time parity.
#include <limits>

#include "features_fixture.h"

namespace {

using hux_test::GigabitFeaturesTest;

class TimesyncTest : public GigabitFeaturesTest {
  protected:
    // A PTP event frame (EtherType 0x88F7) with its sequence id at offset
    // 30 of the PTP header.
    static std::vector<uint8_t> PtpFrame(const std::array<uint8_t, 6>& destination, uint16_t sequence) {
        std::vector<uint8_t> frame = Frame(90, destination, 1);
        frame[12] = 0x88;
        frame[13] = 0xF7;
        frame[14 + 30] = static_cast<uint8_t>(sequence >> 8);
        frame[14 + 31] = static_cast<uint8_t>(sequence);
        return frame;
    }

    // Stamps of one opened and started adapter.
    void Stamps(HUX_ADAPTER_HANDLE handle, sim::GigabitBoard& regs) {
        UINT64 stamp = 0x1234;
        EXPECT_EQ(HuxTimesyncGetTxPacketTimestamp(handle, &stamp), 0xC86A2030u);
        EXPECT_EQ(stamp, 0u);
        EXPECT_EQ(HuxTimesyncGetRxPacketTimestamp(handle, &stamp), 0xC86A2030u);
        EXPECT_EQ(HuxTimesyncClearRxPacketTimestamp(handle), 0xC86A2030u);

        ASSERT_EQ(_HuxOmbrelSetupTimesyncOffload(handle, TRUE, TRUE), 0u);
        UINT64 first = 0, second = 0;
        ASSERT_EQ(HuxTimesyncGetSystemTime(handle, &first), 0u);
        host.advance_ns(1000000);
        ASSERT_EQ(HuxTimesyncGetSystemTime(handle, &second), 0u);
        EXPECT_GT(second, first) << "the system time runs";

        EnableUnits(handle);
        regs.wire().inject(PtpFrame(StationAddress(regs), 0x4321));
        ASSERT_EQ(HuxTimesyncGetRxPacketTimestamp(handle, &stamp), 0u);
        EXPECT_NE(stamp, 0u);
        UINT16 sequence = 0;
        EXPECT_EQ(HuxTimesyncGetRxSequenceId(handle, &sequence), 0u);
        EXPECT_EQ(sequence, 0x4321u);
        EXPECT_EQ(HuxTimesyncGetRxPacketTimestamp(handle, &stamp), 0xC86A2030u) << "freed by the read";
        regs.wire().inject(PtpFrame(StationAddress(regs), 1));
        EXPECT_EQ(HuxTimesyncClearRxPacketTimestamp(handle), 0u);
        EXPECT_EQ(HuxTimesyncClearRxPacketTimestamp(handle), 0xC86A2030u);
    }
};

TEST_F(TimesyncTest, QuarrinStampsAndAdjustment) {
    sim::GigabitServerBoard& board = Machine();
    HUX_ADAPTER_HANDLE handle = OpenStarted();
    ASSERT_NE(handle, nullptr);
    sim::GigabitBoard& regs = *board.registers[0];
    ASSERT_NO_FATAL_FAILURE(Stamps(handle, regs));
    EXPECT_EQ(HuxTimesyncWriteTimeAdjustment(handle, -1), 0u);
    EXPECT_EQ(regs.registers().get(0xB60C), 1u);
    EXPECT_EQ(regs.registers().get(0xB610), 0x80000000u);
    EXPECT_EQ(HuxTimesyncAdjustForClockRateError(handle, 0, 5), 1u) << "no time lapsed, type 64 and above";
}

TEST_F(TimesyncTest, ZelmoranRateCorrectionTimerAndTarget) {
    sim::GigabitServerBoard& board = Zelmoran(0, {{"wire", "loopback"}});
    HUX_ADAPTER_HANDLE handle = OpenStarted();
    ASSERT_NE(handle, nullptr);
    sim::GigabitBoard& regs = *board.registers[0];
    ASSERT_NO_FATAL_FAILURE(Stamps(handle, regs));
    EXPECT_EQ(HuxTimesyncWriteTimeAdjustment(handle, -1), 0u);
    EXPECT_EQ(regs.registers().get(0xB60C), 1u);
    EXPECT_EQ(regs.registers().get(0xB610), 0x80000000u);

    struct Case {
        uint32_t increment;
        UINT64 lapsed;
        INT64 adjustment;
        uint32_t written;
    };
    const Case cases[] = {
        {0x01000010, 1000, 100, 0x01000011}, // 16 x 100 / 1000 = 1
        {0x01000010, 1000, -100, 0x0100000F},
        {0x01000010, 1, -1000, 0x01000001}, // nothing left
        {0x01FFFFF0, 1, 1000, 0x01FFFFFF},  // above 24 bits
        {0x01000010, 0, 5, 0x01000010},     // no time lapsed: unchanged
        // Products above 64 bits: the quotient is still right.
        {0x01000004, 1ull << 62, std::numeric_limits<INT64>::min(), 0x01000001},
        {0x01000004, 1ull << 62, std::numeric_limits<INT64>::max(), 0x0100000B},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.adjustment);
        regs.registers().set(0xB608, c.increment);
        EXPECT_EQ(HuxTimesyncAdjustForClockRateError(handle, c.lapsed, c.adjustment), 0u);
        EXPECT_EQ(regs.registers().get(0xB608), c.written);
        EXPECT_GE(regs.registers().get(0xB608), 0x01000001u);
        EXPECT_LE(regs.registers().get(0xB608), 0x01FFFFFFu);
    }

    // Resolution 0 stores the 16 ns tick.
    ASSERT_EQ(HuxTimesyncSetupSystemTimer(handle, HUX_TIMESYNC_PERIOD{0, HUX_TIMESYNC_NANOSECONDS}), 0u);
    EXPECT_EQ(regs.registers().get(0xB608), 0x01000001u);
    HUX_TIMESYNC_INFO info{};
    ASSERT_EQ(HuxGetTimesyncParams(handle, &info), 0u);
    EXPECT_EQ(info.SystemTimerResolution.Value, 16u);
    EXPECT_EQ(info.SystemTimerResolution.Unit, HUX_TIMESYNC_NANOSECONDS);
    ASSERT_EQ(HuxTimesyncSetupSystemTimer(handle, HUX_TIMESYNC_PERIOD{4, HUX_TIMESYNC_NANOSECONDS}), 0u);
    EXPECT_EQ(regs.registers().get(0xB608), 0x01000004u) << "16 / 4";

    // The target time moves to the next multiple of the delay whose parity
    // matches the pin.
    info.SdpDelay = 1000000;
    ASSERT_EQ(HuxSetTimesyncParams(handle, &info), 0u);
    regs.registers().set(0xB640, 0);
    ASSERT_EQ(HuxTimesyncIncrementTargetTimeClock(handle), 0u);
    UINT64 now = 0;
    ASSERT_EQ(HuxTimesyncGetSystemTime(handle, &now), 0u);
    const bool pin = (regs.registers().get(0) & (1u << 18)) != 0;
    const UINT64 next = (now / 1000000 + 1) * 1000000;
    const bool even = ((next / 1000000) & 1) == 0;
    if (even == pin) {
        EXPECT_EQ(regs.registers().get(0xB640) & 1u, 0u) << "left alone";
    } else {
        EXPECT_EQ(regs.registers().get(0xB640) & 1u, 1u);
        EXPECT_EQ(static_cast<UINT64>(regs.registers().get(0xB648)) << 32 | regs.registers().get(0xB644), next);
    }
    info.SdpDelay = 0;
    ASSERT_EQ(HuxSetTimesyncParams(handle, &info), 0u);
    EXPECT_EQ(HuxTimesyncIncrementTargetTimeClock(handle), 1u);
}

} // namespace

namespace {

// Both ways the target time goes: the next multiple of the delay whose
// parity matches the pin's level leaves the pin alone, any other is set as
// the target.
TEST_F(TimesyncTest, TheTargetTimeIsSetOnlyWhenThePinIsAtTheOtherLevel) {
    sim::GigabitServerBoard& board = Zelmoran(0, {{"wire", "loopback"}});
    HUX_ADAPTER_HANDLE handle = OpenStarted();
    ASSERT_NE(handle, nullptr);
    sim::GigabitBoard& regs = *board.registers[0];
    ASSERT_EQ(_HuxOmbrelSetupTimesyncOffload(handle, TRUE, TRUE), 0u);
    HUX_TIMESYNC_INFO info{};
    ASSERT_EQ(HuxGetTimesyncParams(handle, &info), 0u);
    // A delay of a second: the few reads between this test's look at the
    // clock and the call's do not reach the next multiple.
    constexpr UINT64 kDelay = 1000000000;
    info.SdpDelay = kDelay;
    ASSERT_EQ(HuxSetTimesyncParams(handle, &info), 0u);
    constexpr uint32_t kPin = 1u << 18;
    for (const bool matching : {true, false}) {
        SCOPED_TRACE(matching ? "the pin at the parity's level" : "the pin at the other level");
        regs.registers().set(0xB640, 0);
        regs.registers().set(0xB644, 0);
        regs.registers().set(0xB648, 0);
        UINT64 now = 0;
        ASSERT_EQ(HuxTimesyncGetSystemTime(handle, &now), 0u);
        const UINT64 next = (now / kDelay + 1) * kDelay;
        const bool even = ((next / kDelay) & 1) == 0;
        const bool high = matching ? even : !even;
        regs.registers().set(0, high ? regs.registers().get(0) | kPin : regs.registers().get(0) & ~kPin);
        ASSERT_EQ(HuxTimesyncIncrementTargetTimeClock(handle), 0u);
        const UINT64 target = static_cast<UINT64>(regs.registers().get(0xB648)) << 32 | regs.registers().get(0xB644);
        EXPECT_EQ(regs.registers().get(0xB640) & 1u, matching ? 0u : 1u);
        EXPECT_EQ(target, matching ? 0u : next);
    }
}

TEST_F(TimesyncTest, MissingTransmitStampsOnInternalSerdes) {
    sim::GigabitServerBoard& board = Zelmoran(0, {{"wire", "loopback"}});
    HUX_ADAPTER_HANDLE handle = OpenStarted();
    ASSERT_NE(handle, nullptr);
    sim::GigabitBoard& regs = *board.registers[0];
    ASSERT_EQ(_HuxOmbrelSetupTimesyncOffload(handle, TRUE, TRUE), 0u);
    EnableUnits(handle);
    // No receive stamp: the process-wide count starts again.
    EXPECT_EQ(HuxCheckValidTimeStamp(handle), 0xC86A202Fu);
    // The board's port as an internal SerDes (a seam: the board is copper).
    _HuxOmbrelHw(handle)->phy.media_type = tarsk_media_type_internal_serdes;
    for (int n = 1; n <= 100; ++n) {
        SCOPED_TRACE(n);
        host.advance_ns(10000);
        regs.wire().inject(PtpFrame(StationAddress(regs), static_cast<uint16_t>(n)));
        EXPECT_EQ(HuxCheckValidTimeStamp(handle), n < 100 ? 0u : 0xC86A202Fu);
    }
}

} // namespace

namespace {

TEST_F(TimesyncTest, StampsOfAFrameInMacLoopback) {
    sim::GigabitServerBoard& board = Machine({{"wire", "loopback"}});
    HUX_ADAPTER_HANDLE handle = OpenStarted();
    ASSERT_NE(handle, nullptr);
    sim::GigabitBoard& regs = *board.registers[0];
    ASSERT_EQ(HuxSetTxDescriptorType(handle, HUX_DESC_ADVANCED), 0u);
    ASSERT_EQ(HuxSetRxDescriptorType(handle, HUX_DESC_ADVANCED), 0u);
    HUX_LINK_SETTINGS settings{};
    settings.Size = sizeof(settings);
    settings.AutoNegEnabled = TRUE;
    settings.AutoNegAdvertisedSpeedDuplex = 0x2F;
    settings.LoopbackMode = HUX_LOOPBACK_MODE_MAC;
    HUX_LINK_STATE state{};
    state.Size = sizeof(state);
    ASSERT_EQ(HuxResetLink(handle, &settings, &state), 0u);
    ASSERT_EQ(HuxSetOffloadMode(handle, HUX_OFFLOAD_TIMESYNC), 0u);
    EnableUnits(handle);
    host.advance_ns(5000000);

    std::vector<uint8_t> frame = PtpFrame(StationAddress(regs), 0x0777);
    ASSERT_EQ(HuxTransmitDataOnQueueAndConfirm(handle, 0, frame.data(), static_cast<UINT32>(frame.size()), 0, nullptr),
              0u);
    const Received got = Receive(handle);
    ASSERT_EQ(got.status, 0u);
    UINT64 sent = 0, received = 0;
    ASSERT_EQ(HuxTimesyncGetTxPacketTimestamp(handle, &sent), 0u);
    ASSERT_EQ(HuxTimesyncGetRxPacketTimestamp(handle, &received), 0u);
    EXPECT_NE(sent, 0u);
    EXPECT_GE(received, sent);
    UINT16 sequence = 0;
    EXPECT_EQ(HuxTimesyncGetRxSequenceId(handle, &sequence), 0u);
    EXPECT_EQ(sequence, 0x0777u);
    // Freed by the reads.
    EXPECT_EQ(HuxTimesyncGetTxPacketTimestamp(handle, &sent), 0xC86A2030u);
    EXPECT_EQ(HuxTimesyncGetRxPacketTimestamp(handle, &received), 0xC86A2030u);
}

} // namespace
