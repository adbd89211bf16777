// Registers, time, delays, the periodic timer, threads, locks, atomics and
// the small host services.
#include <csignal>
#include <cstring>

#include "os/huxioctllib.h"
#include "tests/support/sim_fixture.h"

namespace {

using hux_test::SimHostTest;
using hux_test::StartedLibraryTest;

// After the mapping each access goes straight to the window, with no driver request. Bytes are
// little-endian: once 0x11223344 is stored at offset 8, the 16-bit read at offset 10 gives 0x1122
// and the byte at offset 9 gives 0x33.
TEST_F(StartedLibraryTest, MappedRegistersAreDirectAccesses) {
    auto registers = std::make_shared<sim::RegisterFile>();
    host.physical().add_device(0xFE000000, 0x20000, registers);
    void* window = nullptr;
    UINT32 length = 0x20000;
    ASSERT_EQ(HuxMmapAddress(&window, 0xFE000000, &length), 0u);
    auto* base = static_cast<UINT8*>(window);
    // Start-up has already sent requests by now, so the record is emptied here. Otherwise the
    // check for an empty record below would fail whatever the register calls did.
    driver->clear_requests();
    EXPECT_EQ(HuxWriteRegister32(base + 8, 0x11223344), 0);
    EXPECT_EQ(HuxReadRegister32(base + 8), 0x11223344u);
    EXPECT_EQ(HuxReadRegister16(base + 10), 0x1122u);
    EXPECT_EQ(HuxReadRegister8(base + 9), 0x33u);
    HuxWriteRegister16(base + 8, 0xBEEF);
    HuxWriteRegister8(base + 11, 0x99);
    // The narrow writes leave their neighbours alone: 0x11223344 becomes 0x1122BEEF after the
    // 16-bit write at offset 8, then 0x9922BEEF after the byte at offset 11.
    EXPECT_EQ(registers->get(8), 0x9922BEEFu);
    EXPECT_TRUE(driver->requests().empty());
    // Three writes and three reads make six. A wide access split into bytes, or a write that reads
    // first, would raise this count.
    EXPECT_EQ(host.device_accesses(), 6u);
}

TEST_F(StartedLibraryTest, TimeStampIsMonotonicNanoseconds) {
    const UINT64 before = HuxGetTimeStamp();
    host.advance_ns(5000);
    const UINT64 after = HuxGetTimeStamp();
    EXPECT_GE(after - before, 5000u);
    EXPECT_EQ(after, host.now_ns());
}

// Zero is the answer when both clocks fail, so a caller that subtracts two time stamps can't take
// zero for a real time.
TEST_F(SimHostTest, TimeStampFallsBackToRealTimeThenZero) {
    host.fail_clock(true, false);
    EXPECT_NE(HuxGetTimeStamp(), 0u);
    host.fail_clock(true, true);
    EXPECT_EQ(HuxGetTimeStamp(), 0u);
}

TEST_F(StartedLibraryTest, DelaysGoToTheDriver) {
    const UINT64 start = host.now_ns();
    HuxDelayMicroseconds(250);
    HuxDelayMilliseconds(3);
    // Both calls end in the same microsecond count: 250 + 3 * 1000 = 3250, which moves the virtual
    // clock by at least 3,250,000 ns.
    EXPECT_EQ(driver->delayed_us(), 3250u);
    EXPECT_GE(host.now_ns() - start, 3250000u);
    driver->clear_requests();
    HuxDelayMilliseconds(0);
    EXPECT_TRUE(driver->requests().empty());
}

TEST_F(StartedLibraryTest, TickRatesAreMeasuredOnceAndCached) {
    const UINT64 per_ms = HuxGetTimeStampsPerMillisecond();
    // A time stamp counts nanoseconds, so a millisecond is 1,000,000 of them. The measured value
    // may exceed that by the time the clock readings take, here less than 1000 ns.
    EXPECT_GE(per_ms, 1000000u);
    EXPECT_LT(per_ms, 1001000u);
    const UINT64 per_us = HuxGetTimeStampsPerMicrosecond();
    EXPECT_GE(per_us, 1u);
    const size_t delays = driver->count(0x801, 36);
    EXPECT_EQ(HuxGetTimeStampsPerMillisecond(), per_ms);
    EXPECT_EQ(HuxGetTimeStampsPerMicrosecond(), per_us);
    // An unchanged count shows that the second pair of calls answered from the stored rates and
    // did not delay again to measure.
    EXPECT_EQ(driver->count(0x801, 36), delays);
}

class DriverlessTest : public SimHostTest {
  protected:
    void SetUp() override {
        SimHostTest::SetUp();
        sim::SimDriver::Setup setup;
        // All three must be off. With only the driver unloaded, start-up would load the module and
        // connect, and the tests below would not reach the paths used without a driver.
        setup.loaded = setup.node_present = setup.module_installed = false;
        InstallDriver(setup);
        ASSERT_EQ(Start(), 0u);
        ASSERT_EQ(Global_VorlDriverLessMode, 1);
    }
};

TEST_F(DriverlessTest, DelaysSpinOnTheClock) {
    const UINT64 start = host.now_ns();
    HuxDelayMicroseconds(100);
    EXPECT_GT(host.now_ns() - start, 100000u);
    const UINT64 zero_start = host.now_ns();
    HuxDelayMicroseconds(0);
    // A delay of zero still takes a little virtual time, because the clock is read at least once;
    // the bound below keeps that under a microsecond.
    EXPECT_GT(host.now_ns(), zero_start);
    EXPECT_LT(host.now_ns() - zero_start, 1000u);
}

TEST_F(DriverlessTest, OneDelayIsLimitedByItsThirtyTwoBitProduct) {
    // 4,294,968 us is 4,294,968,000 ns, which wraps to 704 ns.
    const UINT64 start = host.now_ns();
    // The longest delay that doesn't wrap is 4,294,967 us, whose 4,294,967,000 ns still fit below
    // 2^32. A longer wait has to be split into several calls.
    HuxDelayMicroseconds(4294968);
    EXPECT_LT(host.now_ns() - start, 10000u);
}

TEST_F(DriverlessTest, PortsAndAtomicsAnswerZero) {
    UINT32 word = 5;
    EXPECT_EQ(HuxReadPort32(0xCF8), 0u);
    EXPECT_EQ(HuxWritePort8(0x80, 1), 0u);
    EXPECT_EQ(HuxAtomicIncrement32(&word), 0u);
    // The increment answers 0 and leaves the word at 5, so without a driver a caller gets neither
    // the new value nor the change.
    EXPECT_EQ(word, 5u);
    EXPECT_TRUE(HuxOsSupportsIoMode());
}

TEST_F(StartedLibraryTest, AtomicsAreAlwaysDriverRequests) {
    UINT32 word = 5;
    EXPECT_EQ(HuxAtomicIncrement32(&word), 6u);
    EXPECT_EQ(HuxAtomicDecrement32(&word), 5u);
    // The answer is the value found before the exchange. Here 5 matches and 9 is stored; in the
    // next call 9 does not match 5, so 9 comes back and the word stays.
    EXPECT_EQ(HuxAtomicTestSet32(&word, 5, 9), 5u);
    EXPECT_EQ(word, 9u);
    EXPECT_EQ(HuxAtomicTestSet32(&word, 5, 1), 9u);
    EXPECT_EQ(word, 9u);
}

// ---- the periodic timer ---------------------------------------------------------

int g_ticks;
void* g_context;
void CountTick(void* context) {
    ++g_ticks;
    g_context = context;
}

class TimerTest : public StartedLibraryTest {
  protected:
    void SetUp() override {
        StartedLibraryTest::SetUp();
        // The callback is a plain function and can reach only globals, which outlive a test.
        // Without this reset, ticks from an earlier test would be counted in the next.
        g_ticks = 0;
        g_context = nullptr;
    }
};

struct PeriodCase {
    UINT32 period_ms;
    long seconds;
    long microseconds;
    // The wait is the part of the period below a whole second plus 11 ms: 1500 gives 500 + 11 =
    // 511, 250 gives 261, and 2000 gives just 11.
    UINT32 unregister_wait_ms;
};

class TimerPeriods : public TimerTest, public ::testing::WithParamInterface<PeriodCase> {};

TEST_P(TimerPeriods, ProgrammedAndUnregistered) {
    const PeriodCase& c = GetParam();
    UINT32 period = c.period_ms, handle = 0;
    ASSERT_EQ(HuxRegisterTimerCallback(CountTick, &period, this, &handle), 0u);
    EXPECT_EQ(handle, 1u);
    EXPECT_EQ(host.itimer().it_interval.tv_sec, c.seconds);
    EXPECT_EQ(host.itimer().it_interval.tv_usec, c.microseconds);
    // The first expiry equals the interval, so the first tick comes one full period after
    // registration and not at once.
    EXPECT_EQ(host.itimer().it_value.tv_sec, c.seconds);
    EXPECT_EQ(host.itimer().it_value.tv_usec, c.microseconds);
    EXPECT_EQ(Global_TimerObjects.IntervalSeconds, static_cast<UINT32>(c.seconds));
    EXPECT_EQ(Global_TimerObjects.FirstExpiryMicroseconds, static_cast<UINT32>(c.microseconds));
    // The handler has to be in place before the timer is armed, since an unhandled SIGALRM ends
    // the process.
    EXPECT_FALSE(host.timer_armed_without_handler());

    const UINT64 before = driver->delayed_us();
    ASSERT_EQ(HuxUnregisterTimerCallback(1), 0u);
    EXPECT_EQ(driver->delayed_us() - before, c.unregister_wait_ms * 1000u);
    EXPECT_EQ(Global_TimerObjects.Handle, 0u);
    // A zero it_value is what disarms an interval timer.
    EXPECT_EQ(host.itimer().it_value.tv_sec, 0);
    EXPECT_EQ(host.itimer().it_value.tv_usec, 0);
}

INSTANTIATE_TEST_SUITE_P(Periods, TimerPeriods,
                         ::testing::Values(PeriodCase{1500, 1, 500000, 511}, PeriodCase{250, 0, 250000, 261},
                                           PeriodCase{2000, 2, 0, 11}));

TEST_F(TimerTest, CallbackRunsAsVirtualTimePasses) {
    UINT32 period = 100, handle = 0;
    int context = 0;
    ASSERT_EQ(HuxRegisterTimerCallback(CountTick, &period, &context, &handle), 0u);
    HuxDelayMilliseconds(350);
    // With a period of 100 ms, ticks fall at 100, 200 and 300 ms, and the fourth would come only
    // after the 350 ms have passed.
    EXPECT_EQ(g_ticks, 3);
    EXPECT_EQ(g_context, &context);
    ASSERT_EQ(HuxUnregisterTimerCallback(handle), 0u);
    // The count is taken after unregistering, which itself waits, so a tick during that wait would
    // not pass for a late one.
    const int after = g_ticks;
    HuxDelayMilliseconds(500);
    EXPECT_EQ(g_ticks, after);
}

TEST_F(TimerTest, OnlyOneTimerAtATime) {
    UINT32 period = 100, handle = 0;
    EXPECT_EQ(HuxRegisterTimerCallback(nullptr, &period, nullptr, &handle), 1u);
    EXPECT_EQ(HuxRegisterTimerCallback(CountTick, nullptr, nullptr, &handle), 1u);
    EXPECT_EQ(HuxRegisterTimerCallback(CountTick, &period, nullptr, nullptr), 1u);
    // This succeeds only because the three refused calls above did not take the single timer slot.
    ASSERT_EQ(HuxRegisterTimerCallback(CountTick, &period, nullptr, &handle), 0u);
    EXPECT_EQ(HuxRegisterTimerCallback(CountTick, &period, nullptr, &handle), 0xC86A800Cu);
    // A wrong handle gets the same code as a second registration and leaves the running timer
    // alone, as the next call shows by releasing it.
    EXPECT_EQ(HuxUnregisterTimerCallback(7), 0xC86A800Cu);
    EXPECT_EQ(HuxUnregisterTimerCallback(1), 0u);
}

TEST_F(TimerTest, UnregisteringNothingWaitsElevenMilliseconds) {
    const UINT64 before = driver->delayed_us();
    // Handle 0 is what the free slot holds, so it matches and the call succeeds. No sub-second
    // period is added, which leaves the fixed 11 ms.
    EXPECT_EQ(HuxUnregisterTimerCallback(0), 0u);
    EXPECT_EQ(driver->delayed_us() - before, 11000u);
    EXPECT_NE(host.signal_handler(SIGALRM), nullptr);
}

TEST_F(TimerTest, FailedArmingKeepsTheHandleTaken) {
    host.fail_setitimer(true);
    UINT32 period = 100, handle = 0;
    EXPECT_EQ(HuxRegisterTimerCallback(CountTick, &period, nullptr, &handle), 1u);
    host.fail_setitimer(false);
    EXPECT_EQ(HuxRegisterTimerCallback(CountTick, &period, nullptr, &handle), 0xC86A800Cu);
    // After a failed arming the slot stays occupied under handle 1. It must be released this way
    // before another registration can succeed.
    EXPECT_EQ(HuxUnregisterTimerCallback(1), 0u);
    EXPECT_EQ(HuxRegisterTimerCallback(CountTick, &period, nullptr, &handle), 0u);
    EXPECT_EQ(HuxUnregisterTimerCallback(1), 0u);
}

// ---- threads, locks, host services ----------------------------------------------------

UINT32 SetFlag(void* context) {
    *static_cast<bool*>(context) = true;
    return 0;
}

TEST(Threads, RunToCompletionOnTheCallersThread) {
    bool flag = false;
    UINT32 id = 0;
    EXPECT_EQ(HuxCreateThread(SetFlag, &flag, &id), 0u);
    // The flag is read with no join, which works because the function has already returned when
    // HuxCreateThread does.
    EXPECT_TRUE(flag);
    EXPECT_FALSE(HuxIsThreadRunning(id));
    EXPECT_EQ(HuxTerminateThread(id), 0u);
    EXPECT_EQ(HuxCreateThread(nullptr, nullptr, &id), 0u);
}

TEST(Locks, AreProcessMutexes) {
    HUX_SPIN_LOCK lock;
    EXPECT_EQ(HuxInitializeSpinLock(&lock), 0);
    EXPECT_EQ(HuxAcquireSpinLock(&lock), 0);
    // The thread that holds the lock gets EBUSY too, so the mutex is not recursive and a holder
    // must not acquire it again.
    EXPECT_EQ(pthread_mutex_trylock(&lock), EBUSY);
    EXPECT_EQ(HuxReleaseSpinLock(&lock), 0);
    EXPECT_EQ(HuxFreeSpinLock(&lock), 0);
}

TEST_F(SimHostTest, CpuCountIsAtLeastOneAndCached) {
    host.set_cpu_count(0);
    EXPECT_EQ(HuxGetLogicalCpuCount(), 1u);
    host.set_cpu_count(8);
    // The first answer is kept, even though it was raised from 0 to 1, so a later change in the
    // host's count is not seen.
    EXPECT_EQ(HuxGetLogicalCpuCount(), 1u);
}

TEST_F(SimHostTest, HostCommandsAndMemorySize) {
    EXPECT_EQ(_HuxGetMemorySize(), 262144ull * 4096ull);
    host.on_command("reboot", [](const std::string&) { return 3; });
    // The shell command's own result is passed on unchanged, here the 3 that the handler above
    // returns.
    EXPECT_EQ(HuxRebootSystem(), 3);
    EXPECT_EQ(_HuxClearScreen(), 0);
    EXPECT_EQ(Commands(), (std::vector<std::string>{"reboot", "clear"}));
}

// Only the low count bits are reversed and the bits above them are dropped: 0x3 over 4 bits is
// 0011 and becomes 1100, or 0xC, while 0xF0 over 4 bits has only zeros to reverse. A count of 0
// gives 0.
TEST(Utilities, BitSwapReversesTheLowBits) {
    struct {
        UINT32 value, count, expected;
    } const cases[] = {
        {0x1, 8, 0x80}, {0x3, 4, 0xC},    {0xF0, 4, 0x0}, {0x12345678, 32, 0x1E6A2C48},
        {0x5, 3, 0x5},  {0xFFFF, 0, 0x0}, {0x1, 1, 0x1},  {0x6, 3, 0x3},
    };
    for (const auto& c : cases)
        EXPECT_EQ(_HuxBitSwap(c.value, c.count), c.expected) << std::hex << c.value << " " << c.count;
}

TEST(Utilities, CopyrightYearIsFourDigits) {
    const char* year = HuxGetCopyrightYear();
    ASSERT_EQ(std::strlen(year), 4u);
    EXPECT_STREQ(year, "2026");
}

} // namespace
