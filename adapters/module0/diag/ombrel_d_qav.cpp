// The gigabit family's Qav transmit-scheduling tests (jornak): stream-
// reservation bandwidth on one queue (51) and on two (52), strict priority
// between the queues (53) and bandwidth with frames fetched at constant
// intervals (54). The engine saves the MAC registers it touches, programs
// the scheduler, loads one 1,024-byte frame into every enabled queue,
// drives transmission while it measures each queue's bandwidth (or, for
// 53, the service order) and restores the registers.
//
// The tests keep their state between calls in this file: only one Qav test
// may run at a time in the process.
#include <cstring>

#include "core/huxtxpool.h"
#include "diag/brevdiag_build.h"
#include "diag/brevstatus.h"
#include "diag/engines/brevengines.h"
#include "diag/engines/brevstall.h"
#include "ombrel_d_features.h"
#include "ombrel_i.h"
#include "os/os_i.h"

namespace {

// The scheduler's registers.
constexpr UINT32 kTransmitControl = 0x400, kTransmitEnable = 1u << 1;
// Takes the frame limit in 64-byte units, so 4096 bytes are written as 64.
constexpr UINT32 kMaxPacketSize = 0x355C;
constexpr UINT32 kSchedulerControl = 0x3570;
// Packs six bits per queue; four queues take bits 0 to 23.
constexpr UINT32 kBufferSizes = 0x3404;
// Packs two bits per queue, queue 0 in bits 0 and 1.
constexpr UINT32 kQavPriorities = 0x3574;
constexpr UINT32 kAfterProgramming = 0xB640;
constexpr UINT32 kIdleSlope = 0x3004, kCreditMax = 0x300C; // + 64q, q = 0, 1
constexpr UINT32 kFramesSent = 0x10014;                    // + 256q

// Sizes the static and local arrays below, so QueueCount must stay the bound of the loops that
// index them.
constexpr UINT32 kMaxQueues = 4;
// Idle slope that stands for the full gigabit line rate. The tests take their bandwidth shares as
// percentages of it: 25 percent is 61034 * 25 / 100 = 15258.
constexpr UINT32 kFullSlope = 61034;
// Answer for "no queue can take a frame". It fits the UINT8 return type and lies outside the queue
// numbers 0 to 3.
constexpr UINT32 kNoQueue = 255;
constexpr UINT64 kSecond = 1000000000ull;

constexpr HUX_STATUS kOneQueueFailed = 0xC86B8025u;
constexpr HUX_STATUS kTwoQueuesFailed = 0xC86B8026u;
constexpr HUX_STATUS kPriorityFailed = 0xC86B8027u;
constexpr HUX_STATUS kFetchConstFailed = 0xC86B8028u;

} // namespace

namespace {

// The per-queue bandwidths of a run, in bits per second.
struct QueueBandwidth {
    UINT64 BWexp;
    UINT64 BWexp_min;
    UINT64 BWexp_max;
    UINT64 BW;
    // Lowest and highest BW seen since the run's baseline check. They are not reset between
    // checks, so the spread is judged over the whole run and not per interval.
    UINT64 BWmin;
    UINT64 BWmax;
};

// Filled by the baseline call of _BrevCheckIfTrafficInRange and updated by its later calls.
QueueBandwidth Bandwidth[kMaxQueues];
UINT64 LineRate = 0;
// Start of the interval being measured, in nanoseconds; each traffic check moves it to the time
// that check began.
UINT64 SysTimeLast = 0;

// The registers a run changes, in save and restore order.
constexpr UINT32 kSavedRegisters[14] = {0x400,  0x355C, 0x3570, 0x3404, 0x3574, 0xB640, 0x3828,
                                        0x3928, 0x3A28, 0x3B28, 0x3004, 0x3044, 0x300C, 0x304C};
// Saved is true between a save and the matching restore, which lets the engine ask for a restore
// on paths where nothing was saved.
struct {
    UINT32 Values[14];
    bool Saved;
} RegsState;

// The access status is dropped. The value starts at 0, so a failed access that stores nothing
// reads as 0.
UINT32 Read(BREV_ADAPTER_NODE* Node, UINT32 Offset) {
    UINT32 value = 0;
    (void)HuxReadMacRegister32(Node->AdapterHandle, Offset, &value);
    return value;
}

void Write(BREV_ADAPTER_NODE* Node, UINT32 Offset, UINT32 Value) {
    (void)HuxWriteMacRegister32(Node->AdapterHandle, Offset, Value);
}

// Queues 0 to 3 lie 0x100 apart and higher ones 0x40 apart from another base: queue 2 is at
// 0x3A28, queue 4 at 0xE128. The first four are the ones in kSavedRegisters.
UINT32 DescriptorControl(UINT32 Queue) { return Queue < 4 ? 0x3828 + 0x100 * Queue : 0xE028 + 0x40 * Queue; }
UINT32 FramesSent(UINT32 Queue) { return kFramesSent + 0x100 * Queue; }

// The queues the tests serve: the adapter's, at most four.
UINT32 QueueCount(BREV_ADAPTER_NODE* Node) {
    const UINT32 queues = HuxGetTxQueueCount(Node->AdapterHandle);
    return queues < kMaxQueues ? queues : kMaxQueues;
}

// The system time in nanoseconds (seconds and nanoseconds of the timer).
UINT64 Now(BREV_ADAPTER_NODE* Node) {
    // The upper half holds seconds and the lower half nanoseconds, so 0x0000000200000005 becomes
    // 2,000,000,005.
    UINT64 time = 0;
    (void)HuxTimesyncGetSystemTime(Node->AdapterHandle, &time);
    return (time >> 32) * kSecond + (time & 0xFFFFFFFFu);
}

// A clock difference; a stopped or coarse clock's 0 counts as 1 ns.
UINT64 Elapsed(UINT64 Later, UINT64 Earlier) { return Later > Earlier ? Later - Earlier : 1; }

// Three descriptors are held back from the reported count, so a count of 3 gives 0, which the
// queue choice takes as full. The result is signed because a count below 3 would wrap in an
// unsigned one.
INT32 FreeDescriptors(BREV_ADAPTER_NODE* Node, UINT32 Queue) {
    UINT32 count = 0;
    (void)HuxGetTransmitResourceCountOnQueue(Node->AdapterHandle, Queue, &count);
    return static_cast<INT32>(count) - 3;
}

// The status a test reports for any failure of its own; numbers outside 51 to 54 get the
// not-supported status.
HUX_STATUS OwnStatus(UINT32 Test) {
    switch (Test) {
    case 51:
        return _BrevMakeCode(kOneQueueFailed);
    case 52:
        return _BrevMakeCode(kTwoQueuesFailed);
    case 53:
        return _BrevMakeCode(kPriorityFailed);
    case 54:
        return _BrevMakeCode(kFetchConstFailed);
    default:
        return _BrevMakeCode(BREV_TEST_NOT_SUPPORTED);
    }
}

const char* YesNo(UINT32 Value) { return Value ? "Yes" : "No"; }

} // namespace

// Mode 0 saves the registers and any other mode puts them back. A restore clears the saved mark,
// so a second one, or one without a save, writes nothing. A second save before the restore would
// overwrite the original values with the test's own.
void QavTestsRegistersContext(BREV_ADAPTER_NODE* Node, UINT32 Mode) {
    if (Mode == 0) {
        for (UINT32 i = 0; i < 14; ++i)
            RegsState.Values[i] = Read(Node, kSavedRegisters[i]);
        RegsState.Saved = true;
        HuxMaskedDebugPrint(0x900000, "MAC registers being changed in QAV test SAVED !\n");
        return;
    }
    if (!RegsState.Saved)
        return;
    for (UINT32 i = 0; i < 14; ++i)
        Write(Node, kSavedRegisters[i], RegsState.Values[i]);
    RegsState.Saved = false;
    HuxMaskedDebugPrint(0x900000, "MAC registers changed during QAV test RESTORED !\n");
}

// Checks the values that concern the whole scheduler and writes them. A failure is a plain 1 and
// not a module status; the engine turns it into the test's own status. An unknown policy is
// rejected after the packet size was written but before the scheduler control register changes.
HUX_STATUS _BrevSetQavConfigurationGlobalParameters(BREV_ADAPTER_NODE* Node, BREV_QAV_CONFIGURATION* Config) {
    HuxMaskedDebugPrint(0x100000, "Entering _BrevSetQavConfigurationGlobalParameters function.....\n");
    if (Config->TxPacketMaxSize > 9727) {
        HuxMaskedDebugPrint(0x900000, "TxPacketMaxSize out of range\n");
        return 1;
    }
    // The shift rounds down to whole 64-byte units.
    Write(Node, kMaxPacketSize, Config->TxPacketMaxSize >> 6);
    HuxMaskedDebugPrint(0x100000,
                        "Settings applied to hardware:\nNumber of queues:\t%d\nQAV mode active:\t%s\nFetching "
                        "policy:\t%s\nLaunch policy:\t%s\nFetch timer enabled:\t%s\nLaunch timer enabled:\t%s\nMAX "
                        "packet size:\t%d\n",
                        Config->NumberOfQueues, YesNo(Config->QavModeActive),
                        Config->FetchingPolicy == 0 ? "Round Robin" : "Most Empty First",
                        Config->LaunchPolicy != 0 ? "SR" : "SP", YesNo(Config->FetchTimerEnabled),
                        YesNo(Config->LaunchTimerEnabled), static_cast<int>(Config->TxPacketMaxSize));
    // The five bits this function decides are cleared first, so a setting left by an earlier run
    // cannot stay on when the new configuration leaves it off. The other bits are kept.
    UINT32 control = Read(Node, kSchedulerControl) & ~(1u | 1u << 4 | 1u << 5 | 1u << 8 | 1u << 9);
    if (Config->FetchingPolicy == 1) {
        control |= 1u << 4;
    } else if (Config->FetchingPolicy != 0) {
        HuxMaskedDebugPrint(0x900000, "Unknown fetching policy type !\n");
        return 1;
    }
    if (Config->FetchTimerEnabled)
        control |= 1u << 5;
    if (Config->LaunchPolicy == 1) {
        control |= 1u << 8;
    } else if (Config->LaunchPolicy != 0) {
        HuxMaskedDebugPrint(0x900000, "Unknown transmission policy type !\n");
        return 1;
    }
    // With the launch timer on, the whole upper half of the register is replaced and bit 20
    // becomes its one set bit; the policy bits gathered in the lower half survive the mask.
    if (Config->LaunchTimerEnabled)
        control = (control & 0xFFFFu) | 1u << 9 | 1u << 20;
    if (Config->QavModeActive)
        control |= 1u;
    // The scheduler gets its mode, policies and timers in one write, after both policies have been
    // accepted.
    Write(Node, kSchedulerControl, control);
    return 0;
}

// Programs one queue with read-modify-write steps, because the buffer size and priority registers
// are shared between queues. It returns 1 for a value out of range. For queues 0 and 1 the second
// range check comes after the buffer size and descriptor control writes, so a rejected slope
// leaves those two in place.
HUX_STATUS _BrevSetQavConfigurationQueueParameters(BREV_ADAPTER_NODE* Node, UINT8 Queue,
                                                   BREV_QAV_CONFIGURATION* Config) {
    HuxMaskedDebugPrint(0x100000, "Entering _BrevSetQavConfigurationQueueParameters function .....\n");
    // The reference needs a valid element before the range check has run, so a queue number out of
    // range borrows element 0 and is then rejected on the next line. The array must therefore hold
    // at least one element.
    const BREV_QAV_QUEUE_CONFIGURATION& q = Config->Queues[Queue < Config->NumberOfQueues ? Queue : 0];
    if (Queue >= Config->NumberOfQueues || q.MainPriority > 1 || q.BufferSize > 60 || q.Threshold > 16) {
        HuxMaskedDebugPrint(0x900000, "QAV queue config parameter out of range!\n");
        return 1;
    }
    HuxMaskedDebugPrint(0x100000,
                        "Settings applied for queue #%d:\nQueue is :\t%s\nMain queue priority:\t%d\nSR mode "
                        "enabled:\t%s\nQAV queue priority:\t%d\nIdle slope:\t0x%04X\nCredit Max:\t0x%08X\nQueue Tx "
                        "buffer size:\t%d\nTx prefetch threshold:\t%d\n\n",
                        Queue, q.Enabled ? "Enabled" : "Disabled", q.MainPriority, YesNo(q.SrMode), q.QavPriority,
                        q.IdleSlope, q.CreditMax, static_cast<int>(q.BufferSize), q.Threshold);
    // Queue 2 starts at bit 12, so its buffer size of 5 in a four-queue priority test is stored as
    // 0x5000. The limit of 60 keeps a size within its six bits and out of the neighbour's field.
    const UINT32 shift = 6u * Queue;
    Write(Node, kBufferSizes, (Read(Node, kBufferSizes) & ~(0x3Fu << shift)) | (q.BufferSize & 0x3Fu) << shift);
    // The threshold sits in bits 0 to 4 and the main priority in bit 27. Bit 25, the queue enable,
    // is set or cleared explicitly below, so a queue that was on before the test goes off when the
    // test does not use it.
    UINT32 control = Read(Node, DescriptorControl(Queue)) & ~(0x1Fu | 1u << 27);
    control |= (q.Threshold & 0x1Fu) | static_cast<UINT32>(q.MainPriority & 1u) << 27;
    control = q.Enabled ? control | 1u << 25 : control & ~(1u << 25);
    Write(Node, DescriptorControl(Queue), control);
    // Idle slope and credit registers are programmed for the first two queues alone, the ones that
    // can reserve bandwidth here.
    if (Queue < 2) {
        if (q.QavPriority > 3 || q.IdleSlope > kFullSlope) {
            HuxMaskedDebugPrint(0x900000, "QAV queue config parameter out of range!\n");
            return 1;
        }
        const UINT32 slope = kIdleSlope + 0x40u * Queue;
        // The slope fills the low 16 bits and bit 31 turns on the SR mode; bits 16 to 30 keep what
        // was read. For test 51 the slope 15258 is 0x3B9A, and bit 31 is set beside it.
        Write(Node, slope, (Read(Node, slope) & 0x7FFF0000u) | (q.IdleSlope & 0xFFFFu) | (q.SrMode ? 0x80000000u : 0u));
        const UINT32 credit = kCreditMax + 0x40u * Queue;
        Write(Node, credit, (Read(Node, credit) & 0xFFFF0000u) | q.CreditMax);
    }
    // Done for higher queues too, which skip the range check above; the mask with 3 keeps their
    // value inside the two-bit field.
    const UINT32 pshift = 2u * Queue;
    Write(Node, kQavPriorities,
          (Read(Node, kQavPriorities) & ~(0x3u << pshift)) | static_cast<UINT32>(q.QavPriority & 3u) << pshift);
    return 0;
}

// Prepares the adapter for one test: saves the registers, fills Link and Config, allocates buffers
// and descriptors, starts the adapter and then programs the scheduler. Config->Queues must already
// point to at least QueueCount elements. Any failure returns nonzero and leaves the register
// restore to the engine.
HUX_STATUS _BrevConfigureQavTest(BREV_ADAPTER_NODE* Node, UINT32 Test, HUX_LINK_SETTINGS* Link,
                                 BREV_QAV_CONFIGURATION* Config) {
    HuxMaskedDebugPrint(0x100000, "Entering _BrevConfigureQavTest function .....\n");
    HUX_ADAPTER_HANDLE handle = Node->AdapterHandle;
    // The save comes before the first change, so even an early return below leaves the engine
    // original values to restore.
    QavTestsRegistersContext(Node, 0);
    (void)HuxSetTxDescriptorType(handle, HUX_DESC_LEGACY);
    (void)HuxSetRxDescriptorType(handle, HUX_DESC_LEGACY);
    if (Link == nullptr) {
        HuxMaskedDebugPrint(0x900000, "Link settings pointer doesn't point to valid object !\n");
        return 1;
    }
    Link->Size = 32;
    Link->AutoNegEnabled = FALSE;
    Link->AutoNegAdvertisedSpeedDuplex = 0;
    Link->AutoNegAdvertisedFlowControl = static_cast<HUX_FLOW_CONTROL>(0);
    // The traffic check reads 0x20 back as a line rate of 1 Gb/s and other values as 100 Mb/s. MAC
    // loopback keeps the frames inside the adapter.
    Link->ForcedSpeedDuplex = 0x20;
    Link->LoopbackMode = HUX_LOOPBACK_MODE_MAC;
    Link->WaitForAutoNegToComplete = FALSE;
    Config->QavModeActive = 1;
    Config->FetchTimerEnabled = 0;
    Config->LaunchTimerEnabled = 0;
    // The engine also allocates its frame buffer with this size, so it must not drop below the
    // 1,024 bytes of the test frame.
    Config->TxPacketMaxSize = 4096;
    Config->FetchingPolicy = 1;
    Config->LaunchPolicy = 1;
    // The count is at most four, so the cast loses nothing.
    Config->NumberOfQueues = static_cast<UINT8>(QueueCount(Node));
    const UINT32 n = Config->NumberOfQueues;
    for (UINT32 q = 0; q < n; ++q) {
        BREV_QAV_QUEUE_CONFIGURATION& queue = Config->Queues[q];
        std::memset(&queue, 0, sizeof(queue));
        queue.IdleSlope = Link->ForcedSpeedDuplex == 8 ? 6103 : kFullSlope;
    }
    BREV_QAV_QUEUE_CONFIGURATION* queues = Config->Queues;
    // Descriptors per queue. The engine fills the queues completely before it enables
    // transmission, so this also sets how many frames wait at the start.
    UINT32 descriptors = 32;
    switch (Test) {
    case 51:
        queues[0].Enabled = 1;
        queues[0].SrMode = 1;
        queues[0].CreditMax = 0x81DCD000u;
        // A quarter of the full slope is 15258, matching the 25 percent of the line rate, 250
        // Mb/s, that the traffic check expects. The two percentages must be changed together.
        queues[0].IdleSlope = kFullSlope * 25 / 100;
        queues[0].BufferSize = 20;
        break;
    case 52:
        queues[1].Enabled = 1;
        queues[1].SrMode = 1;
        queues[1].BufferSize = 10;
        // 61034 * 12 / 100 is 7324, the counterpart of the 120 Mb/s the traffic check expects on
        // queue 1. The buffer units of the one-queue test, 20, are split evenly between the two
        // queues.
        queues[1].IdleSlope = kFullSlope * 12 / 100;
        queues[1].CreditMax = 0x81C9C000u;
        queues[0].Enabled = 1;
        queues[0].SrMode = 1;
        queues[0].CreditMax = 0x81DCD000u;
        queues[0].IdleSlope = kFullSlope * 25 / 100;
        queues[0].BufferSize = 20 - 10;
        break;
    case 53:
        for (UINT32 q = 0; q < n; ++q) {
            queues[q].Enabled = 1;
            // The same 20 units are shared by the queues: 5 each with four queues, 6 each with
            // three, where the division leaves 2 unused.
            queues[q].BufferSize = 20 / n;
            if (q < 2) {
                queues[q].SrMode = 1;
                queues[q].CreditMax = 0x81DCD000u;
                queues[q].IdleSlope = 0;
            }
        }
        // The priority test replaces the forced gigabit MAC loopback set above with
        // autonegotiation at 100 Mb/s in PHY loopback, and waits for the link.
        Link->AutoNegEnabled = TRUE;
        Link->WaitForAutoNegToComplete = TRUE;
        Link->AutoNegAdvertisedSpeedDuplex = 8;
        Link->ForcedSpeedDuplex = 8;
        Link->LoopbackMode = HUX_LOOPBACK_MODE_PHY;
        // Selects SP instead of SR, as this test compares the order of service and not a reserved
        // bandwidth.
        Config->LaunchPolicy = 0;
        descriptors = 384;
        break;
    case 54:
        queues[0].Enabled = 1;
        queues[0].SrMode = 1;
        queues[0].BufferSize = 20;
        queues[0].CreditMax = 0x81DCD000u;
        // The full slope leaves the pacing to the fetch timer: the engine sets the frames' times 1
        // ms apart, far below what the slope would allow.
        queues[0].IdleSlope = kFullSlope;
        Config->FetchTimerEnabled = 1;
        break;
    default:
        HuxMaskedDebugPrint(0x900000, "Unknown QAV test !\n");
        return 1;
    }
    const HUX_TARSK_INTERFACE* module = handle != nullptr ? _HuxOmbrelInterface(handle) : nullptr;
    if (module == nullptr || module->TxControl == nullptr) {
        HuxMaskedDebugPrint(0x900000, "TxControl points to NULL !\n");
        return 1;
    }
    (void)HuxFreeTransmitResources(handle);
    // Buffers are as large as one contiguous allocation can be, but no more than 16 KB.
    UINT32 size = HuxGetMaximumContiguousAllocationSize();
    if (size > 16384)
        size = 16384;
    // The buffer pool is shared, so it is sized for the enabled and idle queues together: 32 * 4 =
    // 128 buffers, or 384 * 4 = 1536 for the priority test.
    if (_HuxAllocateTransmitBuffers(handle, descriptors * n, size, 0) != 0 ||
        HuxAllocateTransmitResources(handle, descriptors, nullptr) != 0)
        return 1;
    // The start answers TRUE when it failed.
    if (_BrevStartAdapterForTest(Node, nullptr, Link, TRUE))
        return 1;
    // Programming follows the start, so nothing the start writes to these registers can replace
    // the test's values. The loop below stops at the first queue that is rejected.
    HUX_STATUS result = _BrevSetQavConfigurationGlobalParameters(Node, Config);
    for (UINT32 q = 0; q < n && result == 0; ++q)
        result = _BrevSetQavConfigurationQueueParameters(Node, static_cast<UINT8>(q), Config);
    Write(Node, kAfterProgramming, 0);
    return result;
}

// Chooses the queue for the next frame from the free descriptors, or answers kNoQueue when there
// is no room. Check is 0 while the engine fills the queues and counts from 1 once transmission
// runs; underruns are counted in that second phase.
UINT8 _BrevProfileMultiQueueTxTraffic(BREV_ADAPTER_NODE* Node, UINT32 Test, UINT32 Check, UINT32* Underruns) {
    // The filling phase keeps the count at 0. The total goes to the engine's closing message and
    // does not decide the result.
    if (Check == 0)
        *Underruns = 0;
    switch (Test) {
    case 51:
    case 54: {
        const INT32 free0 = FreeDescriptors(Node, 0);
        if (Check != 0 && free0 > 29) {
            ++*Underruns;
            return 0;
        }
        return free0 != 0 ? 0 : kNoQueue;
    }
    case 52: {
        const INT32 free0 = FreeDescriptors(Node, 0);
        const INT32 free1 = FreeDescriptors(Node, 1);
        // The queue with more room gets the frame and a tie goes to queue 1. With 20 free on both,
        // queue 1 is served; it then has 19, so queue 0 follows. This keeps both queues supplied
        // although they drain at different rates.
        const UINT8 emptier = free1 >= free0 ? 1 : 0;
        if (Check != 0 && (free0 > 29 || free1 > 29))
            ++*Underruns;
        // The emptier queue has the larger free count, so when that is 0 the other has no room
        // either.
        return (emptier == 1 ? free1 : free0) != 0 ? emptier : kNoQueue;
    }
    default:
        HuxMaskedDebugPrint(0x900000, "Unknown QAV test !\n");
        return kNoQueue;
    }
}

// With Check 0 it sets the limits and clears the frame counters; with a higher Check it measures
// the interval since the previous call. It returns FALSE when a queue leaves its range or the test
// is not a bandwidth test. The baseline call must come first, since later calls rely on its limits
// and its time.
BOOLEAN _BrevCheckIfTrafficInRange(BREV_ADAPTER_NODE* Node, UINT32 Test, UINT32 Check) {
    HuxMaskedDebugPrint(1, "\n << QAV benchmarks [%d] >>\n", static_cast<int>(Check));
    const UINT64 now = Now(Node);
    HUX_LINK_SETTINGS link;
    std::memset(&link, 0, sizeof(link));
    link.Size = sizeof(link);
    (void)HuxGetLinkSettings(Node->AdapterHandle, &link);
    LineRate = link.ForcedSpeedDuplex == 0x20 ? 1000000000ull : 100000000ull;
    const UINT32 n = QueueCount(Node);
    BOOLEAN result = TRUE;
    if (Test != 51 && Test != 52 && Test != 54) {
        HuxMaskedDebugPrint(0x900000, "Unknown QAV test !\n");
        result = FALSE;
    } else if (Check == 0) {
        std::memset(Bandwidth, 0, sizeof(Bandwidth));
        // At 1 Gb/s test 54 expects 8,192,000 b/s, one 8,192-bit frame per millisecond, and the
        // other two expect 250,000,000 b/s on queue 0.
        Bandwidth[0].BWexp = Test == 54 ? LineRate * 8192 / 1000000 : LineRate * 25 / 100;
        if (Test == 52)
            Bandwidth[1].BWexp = LineRate * 12 / 100;
        for (UINT32 q = 0; q < n; ++q) {
            QueueBandwidth& b = Bandwidth[q];
            // A tolerance of 5 percent either way: 250,000,000 b/s allows 237,500,000 to
            // 262,500,000.
            b.BWexp_min = b.BWexp * 95 / 100;
            b.BWexp_max = b.BWexp * 105 / 100;
            // Starting from the opposite ends lets the first measurement set both the minimum and
            // the maximum.
            b.BWmin = LineRate;
            b.BWmax = 0;
            Write(Node, FramesSent(q), 0);
            HuxMaskedDebugPrint(1, "Queue [%d]\n\tBWexp_min\t:%d\tBWexp\t:%d\tBWexp_max\t:%d\n", static_cast<int>(q),
                                static_cast<int>(b.BWexp_min), static_cast<int>(b.BWexp),
                                static_cast<int>(b.BWexp_max));
        }
    } else {
        const UINT64 elapsed = Elapsed(now, SysTimeLast);
        // Queues the test does not measure keep a count of 0. Their expected bandwidth is 0 as
        // well, so they pass the comparisons below.
        UINT64 counts[kMaxQueues] = {};
        if (Test == 52) {
            counts[1] = Read(Node, FramesSent(1));
            // Clearing after the read makes the next count cover its own interval alone.
            Write(Node, FramesSent(1), 0);
        }
        counts[0] = Read(Node, FramesSent(0));
        Write(Node, FramesSent(0), 0);
        for (UINT32 q = 0; q < n; ++q) {
            QueueBandwidth& b = Bandwidth[q];
            // At 1 Gb/s LineRate equals the nanoseconds in a second, so this is frames times 8,192
            // bits per second. 15,259 frames in 500,000,000 ns give 250,003,456 b/s.
            b.BW = counts[q] * LineRate * 8192 / elapsed;
            if (b.BW < b.BWmin)
                b.BWmin = b.BW;
            if (b.BW > b.BWmax)
                b.BWmax = b.BW;
        }
        for (UINT32 q = 0; q < n; ++q) {
            const QueueBandwidth& b = Bandwidth[q];
            HuxMaskedDebugPrint(1, "Queue [%d]\n\tBWmin\t:%d\tBW\t:%d\tBWmax\t:%d\n", static_cast<int>(q),
                                static_cast<int>(b.BWmin), static_cast<int>(b.BW), static_cast<int>(b.BWmax));
            // Besides both limits, the spread between the slowest and fastest interval may be at
            // most 5 percent of the expected value, 12,500,000 b/s for queue 0 in test 51.
            if (b.BWmin < b.BWexp_min || b.BWmax > b.BWexp_max || b.BWmax - b.BWmin > b.BWexp * 5 / 100) {
                result = FALSE;
                break;
            }
        }
    }
    // The time taken on entry is used, so the time spent on printing here belongs to the next
    // interval.
    SysTimeLast = now;
    return result;
}

// Runs one stage per queue r with queues r and up competing; the lowest-numbered one must take the
// service. The engine has already loaded the frame into the queues and turned transmission off.
// The first failed stage ends the test. Before returning it frees the transmit resources and
// restarts the adapter without the test's link settings.
HUX_STATUS _BrevJornakQavPriorityTest(BREV_ADAPTER_NODE* Node) {
    HuxMaskedDebugPrint(0x100000, "Entering _BrevJornakQavPriorityTest function .....\n");
    HUX_ADAPTER_HANDLE handle = Node->AdapterHandle;
    const UINT32 n = QueueCount(Node);
    HUX_STATUS result = 0;
    for (UINT32 r = 0; r < n && result == 0; ++r) {
        UINT32 sent[kMaxQueues] = {};
        for (UINT32 i = 0; i < n; ++i) {
            Write(Node, FramesSent(i), 0);
            // Queues below r stay empty in this stage, so that r becomes the first in line.
            if (i >= r) {
                UINT32 count = 0xFFFFFFFFu;
                (void)HuxTransmitPackets(handle, i, nullptr, 0, 0, &count);
            }
        }
        // Transmission is enabled once the competing queues are filled; otherwise a queue loaded
        // early could send before its rivals had anything waiting.
        Write(Node, kTransmitControl, Read(Node, kTransmitControl) | kTransmitEnable);
        UINT32 total = 0;
        // An adapter that sends nothing for the stretch fails the stage.
        BREV_STALL_WATCH stall{};
        bool stalled = false;
        // Frames are counted as they are put into freed descriptors, so a refill shows that the
        // queue has been served. The initial fill is not counted, and a stage ends above 10,000
        // refills or at a stall.
        while (total <= 10000 && !stalled) {
            const UINT32 before = total;
            for (UINT32 i = r; i < n; ++i) {
                UINT32 count = 0;
                (void)HuxGetTransmitResourceCountOnQueue(handle, i, &count);
                if (count == 0)
                    continue;
                (void)HuxTransmitPackets(handle, i, nullptr, 0, 0, &count);
                sent[i] += count;
                total += count;
            }
            // A sweep that found every queue full waits a little for the
            // queues to drain, so that the watch's clock moves.
            if (total == before)
                HuxDelayMilliseconds(1);
            stalled = _BrevStalled(&stall, total != before ? TRUE : FALSE) == TRUE;
        }
        Write(Node, kTransmitControl, Read(Node, kTransmitControl) & ~kTransmitEnable);
        HuxMaskedDebugPrint(1, "Test Queues [%d-%d] [packet sent, HW counters]\n", static_cast<int>(r),
                            static_cast<int>(n));
        for (UINT32 i = 0; i < n; ++i)
            HuxMaskedDebugPrint(1, "\tQueue %d:\t%d\t%d\n", static_cast<int>(i), static_cast<int>(sent[i]),
                                static_cast<int>(Read(Node, FramesSent(i))));
        if (stalled)
            HuxMaskedDebugPrint(1, "No packet was transmitted for %u ms\n", BREV_STALL_MS);
        // Queue r must have been refilled and the others at most once. In stage 1 of four, sent
        // may be 0, 10001, 1, 0, but a 2 for queue 2 or 3 fails.
        bool failed = stalled || sent[r] == 0;
        for (UINT32 i = 0; i < n; ++i)
            if (i != r && sent[i] > 1)
                failed = true;
        // The queues drain.
        Write(Node, kTransmitControl, Read(Node, kTransmitControl) | kTransmitEnable);
        // Frames left in queue r would otherwise still be waiting in the next stage, which expects
        // that queue to be out of the contest.
        HuxDelayMilliseconds(100);
        Write(Node, kTransmitControl, Read(Node, kTransmitControl) & ~kTransmitEnable);
        if (failed) {
            HuxMaskedDebugPrint(1, "QAV Priority Test FAILED");
            result = _BrevMakeCode(kPriorityFailed);
        }
    }
    (void)HuxFreeTransmitResources(handle);
    (void)_BrevStartAdapterForTest(Node, nullptr, nullptr, TRUE);
    return result;
}

// Runs a whole test from configuration to register restore; the last two parameters are ignored.
// Failures are gathered in one flag so that every path after the allocation reaches the common
// cleanup.
HUX_STATUS _BrevJornakQavTestsEngine(BREV_ADAPTER_NODE* Node, UINT32 Test, UINT32, UINT32*) {
    HuxMaskedDebugPrint(0x100000, "Entering _BrevJornakQavTestsEngine function .....\n");
    HUX_ADAPTER_HANDLE handle = Node->AdapterHandle;
    const HUX_STATUS own = OwnStatus(Test);
    if (Test < 51 || Test > 54)
        return own;
    const UINT32 n = QueueCount(Node);
    // Fewer queues than the test programs: nothing is written.
    if (n < (Test == 52 ? 2u : 1u))
        return own;

    // The element count comes from the same QueueCount that sets NumberOfQueues, so the
    // configuration loops stay inside this array.
    auto* queues = static_cast<BREV_QAV_QUEUE_CONFIGURATION*>(HUX_ALLOC(n * sizeof(BREV_QAV_QUEUE_CONFIGURATION)));
    BREV_QAV_CONFIGURATION config;
    std::memset(&config, 0, sizeof(config));
    HUX_LINK_SETTINGS link;
    std::memset(&link, 0, sizeof(link));
    UINT8* frame = nullptr;
    UINT32 underruns = 0;
    bool failed = queues == nullptr;
    if (!failed) {
        std::memset(queues, 0, n * sizeof(BREV_QAV_QUEUE_CONFIGURATION));
        config.Queues = queues;
        failed = _BrevConfigureQavTest(Node, Test, &link, &config) != 0;
    }
    if (!failed) {
        frame = static_cast<UINT8*>(HUX_ALLOC(config.TxPacketMaxSize));
        failed = frame == nullptr;
    }
    HUX_STATUS status = 0;
    if (!failed) {
        // Transmission stays off while the frame is loaded and the queues are filled, so the
        // bandwidth measurement begins with a full backlog. The value read here is reused when
        // transmission is turned on.
        const UINT32 control = Read(Node, kTransmitControl);
        Write(Node, kTransmitControl, control & ~kTransmitEnable);
        (void)BrevBuildSimplePacket(Node, nullptr, 2, 0, 1024, nullptr, 0, frame);
        for (UINT32 q = 0; q < n; ++q) {
            if (!queues[q].Enabled)
                continue;
            UINT32 count = 0xFFFFFFFFu;
            (void)HuxLoadPackets(handle, q, frame, 1024, 1024, &count);
        }
        if (Test == 53) {
            status = _BrevJornakQavPriorityTest(Node);
        } else {
            const UINT64 t0 = Now(Node);
            // The first launch time lies 50 ms ahead, counted in 32 ns units within the current
            // second. At 3.2 s it is 250,000,000 / 32 = 7,812,500. A second has 31,250,000 units,
            // which fits the 25-bit mask.
            UINT32 launch = static_cast<UINT32>(((t0 + 50000000ull) % kSecond) / 32) & 0x1FFFFFFu;
            UINT32 context[4] = {};
            // Sets the four-bit field at bit 20 to 2 and turns on bit 29; the launch time goes
            // into the low 25 bits of word 1 before each timed frame.
            context[2] = (context[2] & ~(0xFu << 20 | 1u << 29)) | 1u << 21 | 1u << 29;
            UINT64 sent = 0;
            // A first guess in frames, replaced once the real rate is known.
            UINT64 interval = 1000;
            UINT32 check = 0;
            UINT32 idle = 0;
            auto send = [&](UINT32 queue) {
                if (config.FetchTimerEnabled || config.LaunchTimerEnabled) {
                    context[1] = (context[1] & ~0x1FFFFFFu) | launch;
                    (void)HuxTransmitDataAndDescriptorOnQueue(handle, queue, nullptr, 0, nullptr, context);
                    // 31,250 units of 32 ns are 1 ms, the frame spacing that gives test 54 its
                    // expected bandwidth. The time wraps at one second: 31,240,000 becomes 21,250.
                    launch = (launch + 31250) % 31250000;
                }
                UINT32 count = 1;
                (void)HuxTransmitPackets(handle, queue, nullptr, 0, 0, &count);
            };
            // Check 0 fills the queues and takes the baseline; checks 1 to 9 measure. The first
            // check out of range ends the loop.
            while (!failed && check < 10) {
                const UINT8 g = _BrevProfileMultiQueueTxTraffic(Node, Test, check, &underruns);
                if (check == 0) {
                    // The queues are full, so transmission starts and the counters are cleared
                    // right after it.
                    if (g == kNoQueue) {
                        Write(Node, kTransmitControl, control | kTransmitEnable);
                        failed = !_BrevCheckIfTrafficInRange(Node, Test, 0);
                        check = 1;
                    } else {
                        send(g);
                        ++sent;
                    }
                    continue;
                }
                if (g == kNoQueue) {
                    // Test 54 sends a frame per millisecond, so about seven descriptors come free
                    // in this wait; the faster tests look again after 20 microseconds.
                    HuxDelayMicroseconds(Test == 54 ? 7000 : 20);
                    // About a thousand waits in a row without room mean that nothing is being
                    // sent: roughly 20 ms, or 7 s for test 54. A sent frame restarts the count.
                    if (++idle >= 1000)
                        failed = true;
                    continue;
                }
                send(g);
                ++sent;
                if (sent == interval) {
                    const UINT64 t = Now(Node);
                    // The frames that fit into half a second at the average rate so far: 1,000
                    // frames in 33,000,000 ns give 15,151. The comparison holds again when the
                    // count reaches the new value, which then refines it.
                    interval = sent * 500000000ull / Elapsed(t, t0);
                    // The interval is a divisor below and must not be 0.
                    if (interval == 0)
                        interval = 1;
                    HuxMaskedDebugPrint(1, "\nTraffic parameters checked each %d packets.\n",
                                        static_cast<int>(interval));
                }
                idle = 1;
                if (sent % interval == 0) {
                    failed = !_BrevCheckIfTrafficInRange(Node, Test, check);
                    ++check;
                }
            }
        }
    }
    // Replaces whatever failed with the test's own status. The priority test's status is kept when
    // the setup succeeded.
    if (failed)
        status = own;
    HuxMaskedDebugPrint(1, "\nUnderruns detected:\t%d\n", static_cast<int>(underruns));
    if (queues != nullptr)
        HUX_FREE(queues);
    if (frame != nullptr)
        HUX_FREE(frame);
    // Runs on the failure paths too and does nothing when the configuration was not reached. For
    // test 53 it follows the restart made by the priority test, so the saved values are the last
    // ones written.
    QavTestsRegistersContext(Node, 1);
    return status;
}
