// Registers, I/O ports, time stamps and delays, the periodic timer, threads,
// locks, driver-side atomics, host queries and small utilities.
#include "os_i.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <sys/time.h>
#include <time.h>
#include <unistd.h>

#include "huxioctllib.h"
#include "linux/library/hux_host.h"

// Provides low-level services over two routes: ioctl requests to the driver and calls on the host
// object. Register access picks its route on each call, while ports and atomics go to the driver.
// HuxGetTimeStamp is the base for the tick calibration and for the delay without a driver. The
// periodic timer lives in this one record: registering fills it and arms a SIGALRM timer, the
// signal handler takes the callback from it, and unregistering disarms the timer and releases the
// handle. The tick rates and the CPU count are determined on first use and then kept.
HUX_TIMER_OBJECT Global_TimerObjects;

namespace {

// Zero in these three caches means not determined yet, so the next call of the matching getter
// measures or queries again.
UINT64 g_ticks_per_ms = 0;
UINT64 g_ticks_per_us = 0;
UINT32 g_cpu_count = 0;

// Direct access only when memory is mapped into the process and a mapping
// descriptor is open; otherwise the driver's register requests.
bool registers_mapped() { return Global_CanMapUserSpace == 1 && Global_DevMemFilePtr > 0; }

// The register requests take a 32-bit address; the upper half of a 64-bit pointer is dropped here.
UINT32 driver_address(void* address) { return static_cast<UINT32>(reinterpret_cast<UINTN>(address)); }

// Runs as the SIGALRM handler, so the callback interrupts whatever the process is doing and must
// keep to what a signal handler may do.
void timer_signal(int) {
    if (Global_TimerObjects.Callback != nullptr)
        Global_TimerObjects.Callback(Global_TimerObjects.Context);
}

// Takes the handler's place after unregistering: a late SIGALRM then does nothing, where the
// default action would end the process.
void timer_signal_ignored(int) {}

} // namespace

// ---- Registers ------------------------------------------------------------

UINT8 HuxReadRegister8(void* Address) {
    if (registers_mapped())
        return hux::host().load8(Address);
    return HuxReadRegister8Ioctl(driver_address(Address));
}

UINT16 HuxReadRegister16(void* Address) {
    if (registers_mapped())
        return hux::host().load16(Address);
    return HuxReadRegister16Ioctl(driver_address(Address));
}

UINT32 HuxReadRegister32(void* Address) {
    if (registers_mapped())
        return hux::host().load32(Address);
    return HuxReadRegister32Ioctl(driver_address(Address));
}

// A direct store has no failure to report and returns 0; on the driver route the result is that of
// the request.
UINT8 HuxWriteRegister8(void* Address, UINT8 Value) {
    if (registers_mapped()) {
        hux::host().store8(Address, Value);
        return 0;
    }
    return HuxWriteRegister8Ioctl(driver_address(Address), Value);
}

UINT8 HuxWriteRegister16(void* Address, UINT16 Value) {
    if (registers_mapped()) {
        hux::host().store16(Address, Value);
        return 0;
    }
    return HuxWriteRegister16Ioctl(driver_address(Address), Value);
}

UINT8 HuxWriteRegister32(void* Address, UINT32 Value) {
    if (registers_mapped()) {
        hux::host().store32(Address, Value);
        return 0;
    }
    return HuxWriteRegister32Ioctl(driver_address(Address), Value);
}

// ---- Ports ------------------------------------------------------------------

BOOLEAN HuxOsSupportsIoMode(void) { return TRUE; }
UINT8 HuxReadPort8(PORT_ADDR Port) { return HuxReadPort8Ioctl(Port); }
UINT16 HuxReadPort16(PORT_ADDR Port) { return HuxReadPort16Ioctl(Port); }
UINT32 HuxReadPort32(PORT_ADDR Port) { return HuxReadPort32Ioctl(Port); }
UINT8 HuxWritePort8(PORT_ADDR Port, UINT8 Value) { return HuxWritePort8Ioctl(Port, Value); }
UINT8 HuxWritePort16(PORT_ADDR Port, UINT16 Value) { return HuxWritePort16Ioctl(Port, Value); }
UINT8 HuxWritePort32(PORT_ADDR Port, UINT32 Value) { return HuxWritePort32Ioctl(Port, Value); }

// ---- Time ---------------------------------------------------------------------

UINT64 HuxGetTimeStamp(void) {
    struct timespec now;
    // The monotonic clock comes first because setting the system time does not make it jump; the
    // wall clock is the fallback. A time of 2 s and 5 ns gives 2,000,000,005.
    if (hux::host().clock_gettime(CLOCK_MONOTONIC, &now) != 0 && hux::host().clock_gettime(CLOCK_REALTIME, &now) != 0)
        return 0;
    return static_cast<UINT64>(now.tv_sec) * 1000000000ull + static_cast<UINT64>(now.tv_nsec);
}

UINT64 HuxGetTimeStampsPerMillisecond(void) {
    if (g_ticks_per_ms == 0) {
        const UINT64 before = HuxGetTimeStamp();
        HuxDelayMicroseconds(10000);
        const UINT64 after = HuxGetTimeStamp();
        // The delay lasts 10 ms, hence the division by 10. If 10,080,000 ns have passed, the
        // result is 1,008,000: the overhead of the delay is counted in.
        g_ticks_per_ms = (after - before) / 10;
    }
    return g_ticks_per_ms;
}

UINT64 HuxGetTimeStampsPerMicrosecond(void) {
    if (g_ticks_per_us == 0) {
        const UINT64 before = HuxGetTimeStamp();
        HuxDelayMilliseconds(100);
        const UINT64 after = HuxGetTimeStamp();
        // 100 ms are 100,000 microseconds, so 100,500,000 ns elapsed give 1,005. The division
        // drops the remainder.
        g_ticks_per_us = (after - before) / 100000;
    }
    return g_ticks_per_us;
}

void HuxDelayMicroseconds(UINT32 Microseconds) {
    if (Global_HuxDeviceFileDescriptor != -1) {
        HuxDelayMicrosecondsIoctl(Microseconds);
        return;
    }
    // Without the driver: spin on the clock. The nanosecond wait is a 32-bit
    // product, so one call covers at most 4,294,967 microseconds.
    const UINT32 wait_ns = Microseconds * 1000u;
    const UINT64 end = HuxGetTimeStamp() + wait_ns;
    while (HuxGetTimeStamp() <= end) {
    }
}

void HuxDelayMilliseconds(UINT32 Milliseconds) {
    // Steps of 1000 microseconds keep the nanosecond product far below the 32-bit limit however
    // long the wait is. The overhead of each step adds to the total.
    for (UINT32 i = 0; i < Milliseconds; ++i)
        HuxDelayMicroseconds(1000);
}

// ---- Timer ----------------------------------------------------------------------

HUX_STATUS HuxRegisterTimerCallback(HUX_TIMER_CALLBACK Callback, UINT32* PeriodMilliseconds, void* Context,
                                    UINT32* Handle) {
    if (Callback == nullptr || PeriodMilliseconds == nullptr || Handle == nullptr)
        return HUX_INVALID_PARAMETER;
    // There is one timer per process; a nonzero handle means it is taken until
    // HuxUnregisterTimerCallback releases it.
    if (Global_TimerObjects.Handle != 0)
        return HUX_OS_TIMER_CALLBACK_FAILED;

    const UINT32 period = *PeriodMilliseconds;
    // The record is filled before the handler and the timer are set up, because the first signal
    // reads Callback and Context from it.
    Global_TimerObjects.Callback = Callback;
    Global_TimerObjects.Context = Context;
    Global_TimerObjects.IntervalSeconds = period / 1000;
    // A period of 2500 ms becomes 2 s and 500,000 microseconds. The split is needed because
    // setitimer rejects a microsecond part of 1,000,000 or more.
    Global_TimerObjects.IntervalMicroseconds = (period % 1000) * 1000;
    Global_TimerObjects.FirstExpirySeconds = period / 1000;
    Global_TimerObjects.FirstExpiryMicroseconds = (period % 1000) * 1000;
    Global_TimerObjects.Handle = 1;

    // The handler is in place before the timer is armed, so the first expiry
    // can never meet the default action (which would end the process).
    (void)hux::host().set_signal_handler(SIGALRM, timer_signal);

    struct itimerval value;
    value.it_interval.tv_sec = Global_TimerObjects.IntervalSeconds;
    value.it_interval.tv_usec = Global_TimerObjects.IntervalMicroseconds;
    value.it_value.tv_sec = Global_TimerObjects.FirstExpirySeconds;
    value.it_value.tv_usec = Global_TimerObjects.FirstExpiryMicroseconds;
    if (hux::host().setitimer(ITIMER_REAL, &value, nullptr) != 0)
        return HUX_INVALID_PARAMETER;
    *Handle = Global_TimerObjects.Handle;
    return HUX_SUCCESS;
}

HUX_STATUS HuxUnregisterTimerCallback(UINT32 Handle) {
    if (Handle != Global_TimerObjects.Handle)
        return HUX_OS_TIMER_CALLBACK_FAILED;
    // Saved before the record is cleared, since the wait below is computed from it.
    const UINT32 interval_us = Global_TimerObjects.IntervalMicroseconds;
    Global_TimerObjects.Handle = 0;
    Global_TimerObjects.IntervalSeconds = 0;
    Global_TimerObjects.IntervalMicroseconds = 0;
    Global_TimerObjects.FirstExpirySeconds = 0;
    Global_TimerObjects.FirstExpiryMicroseconds = 0;

    struct itimerval value;
    // An all-zero value disarms the timer.
    std::memset(&value, 0, sizeof(value));
    const int result = hux::host().setitimer(ITIMER_REAL, &value, nullptr);
    // Leaves time for a signal already on its way before the handler is swapped: a 50 ms period
    // waits 50 + 11 = 61 ms. Callback and Context stay set, so such a late tick still runs, and
    // the context must remain valid until this function returns.
    HuxDelayMilliseconds(interval_us / 1000 + 11);
    (void)hux::host().set_signal_handler(SIGALRM, timer_signal_ignored);
    return result != 0 ? HUX_OS_TIMER_CALLBACK_FAILED : HUX_SUCCESS;
}

// ---- Threads ----------------------------------------------------------------------

HUX_STATUS HuxCreateThread(HUX_THREAD_FUNCTION Function, void* Context, UINT32* ThreadId) {
    (void)ThreadId;
    // Function runs to completion on the calling thread, so it must not wait for anything the
    // caller does afterwards. ThreadId is not written.
    if (Function != nullptr)
        (void)Function(Context);
    return HUX_SUCCESS;
}

HUX_STATUS HuxTerminateThread(UINT32 ThreadId) {
    (void)ThreadId;
    return HUX_SUCCESS;
}

BOOLEAN HuxIsThreadRunning(UINT32 ThreadId) {
    (void)ThreadId;
    // Holds for any ID, since work given to HuxCreateThread has finished by the time that call
    // returns.
    return FALSE;
}

// ---- Locks ----------------------------------------------------------------------

int HuxInitializeSpinLock(HUX_SPIN_LOCK* Lock) { return pthread_mutex_init(Lock, nullptr); }
// The lock is an ordinary mutex: a waiting thread may sleep instead of spinning. With default
// attributes, a thread that already holds it must not take it again.
int HuxAcquireSpinLock(HUX_SPIN_LOCK* Lock) { return pthread_mutex_lock(Lock); }
int HuxReleaseSpinLock(HUX_SPIN_LOCK* Lock) { return pthread_mutex_unlock(Lock); }
int HuxFreeSpinLock(HUX_SPIN_LOCK* Lock) { return pthread_mutex_destroy(Lock); }

// ---- Atomics (always the driver's) -----------------------------------------------

UINT32 HuxAtomicIncrement32(void* Address) { return HuxAtomicIncrement32Ioctl(hux::host().user_address32(Address)); }

UINT32 HuxAtomicDecrement32(void* Address) { return HuxAtomicDecrement32Ioctl(hux::host().user_address32(Address)); }

UINT32 HuxAtomicTestSet32(void* Address, UINT32 First, UINT32 Second) {
    return HuxAtomicTestSet32Ioctl(hux::host().user_address32(Address), First, Second);
}

// ---- Host queries and commands ----------------------------------------------------

UINT32 HuxGetLogicalCpuCount(void) {
    if (g_cpu_count == 0) {
        const long count = hux::host().sysconf(_SC_NPROCESSORS_CONF);
        // sysconf reports failure as -1; that becomes 1, so callers can divide by the count and
        // the cache does not stay at zero.
        g_cpu_count = count < 1 ? 1u : static_cast<UINT32>(count);
    }
    return g_cpu_count;
}

UINT64 _HuxGetMemorySize(void) {
    const long pages = hux::host().sysconf(_SC_PHYS_PAGES);
    const long page_size = hux::host().sysconf(_SC_PAGESIZE);
    if (pages < 0 || page_size < 0)
        return 0;
    // Both factors are widened first, so 1,048,576 pages of 4096 bytes give 4 GiB even where long
    // has 32 bits.
    return static_cast<UINT64>(pages) * static_cast<UINT64>(page_size);
}

int HuxRebootSystem(void) { return hux::host().system("reboot"); }

int _HuxClearScreen(void) { return hux::host().system("clear"); }

// ---- Utilities ----------------------------------------------------------------------

UINT32 _HuxBitSwap(UINT32 Value, UINT32 Count) {
    UINT32 result = 0;
    for (UINT32 i = 0; i < Count && i < 32; ++i) {
        // Mirrors the bit position: Value 0x3 with Count 4 gives 0xC. For a Count above 32 the
        // target test prevents an invalid shift: with Count 40, bits 0 to 7 drop out and bit 8
        // lands on bit 31.
        const UINT32 target = Count - 1 - i;
        if (((Value >> i) & 1u) != 0 && target < 32)
            result |= 1u << target;
    }
    return result;
}

const char* HuxGetCopyrightYear(void) {
    // The year of this release of the library.
    static char year[5];
    // The five bytes include the terminating zero. The buffer is static, so callers share it and
    // must not free it.
    std::memcpy(year, "2026", 5);
    return year;
}

// Test support: forget the cached measurements, as a new process would.
void _HuxResetOsServiceCaches(void) {
    g_ticks_per_ms = 0;
    g_ticks_per_us = 0;
    g_cpu_count = 0;
    // This does not disarm a running timer; a signal arriving afterwards finds a null callback,
    // and timer_signal ignores it.
    std::memset(&Global_TimerObjects, 0, sizeof(Global_TimerObjects));
}
