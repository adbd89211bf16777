// Operating-system services of the library: start and stop, memory, registers
// and ports, time, the periodic timer, threads, locks and the debug print.
#pragma once

#include "types/hux_device.h"
#include "types/hux_os_types.h"
#include "types/hux_types.h"

// ---------------------------------------------------------------------------
// Start and stop
// ---------------------------------------------------------------------------

extern INT32 Global_HuxDeviceFileDescriptor;
extern UINT8 Global_VorlDriverLessMode;
// The register functions test this on each call, so a change takes effect with the next access.
extern UINT8 Global_CanMapUserSpace;
// Register access counts only values above 0 as an open descriptor, unlike
// Global_HuxDeviceFileDescriptor, which the delay code compares with -1.
extern INT32 Global_DevMemFilePtr;
extern const char HuxDriverVersion[8];

// Run domains the driver reports.
#define HUX_RUN_DOMAIN_BARE_METAL 0u
#define HUX_RUN_DOMAIN_PRIVILEGED 1u
#define HUX_RUN_DOMAIN_UNPRIVILEGED_GUEST 2u

HUX_STATUS HuxInitializeOs(void);
HUX_STATUS HuxExitOs(void);
BOOLEAN HuxIsTargetOperatingSystem(UINT32* Out);
HUX_STATUS HuxCheckSecurity(void);
HUX_STATUS HuxConnectToDriver(void);
HUX_STATUS HuxDisconnectFromDriver(void);
HUX_STATUS HuxGetDriverVersion(CHAR* Buffer);
HUX_STATUS HuxGetOsRunDomain(UINT32* RunDomain);
BOOLEAN HuxCanMapMemoryToUserSpace(void);
HUX_STATUS HuxDisableMapMemoryToUserSpace(void);
BOOLEAN _HuxIsDriverlessModeOs(void);

// The tool's body, called by the process entry between start and stop.
INT32 HuxMain(void);

// Fixed tables cleared at start (their owners are the adapter table, the
// device-ID substitutions and the configuration store).
#define HUX_MAX_ADAPTERS 128u
// Limits how many distinct slots can have a substitution at once; with all rows taken, a further
// slot is refused with HUX_NOT_ENOUGH_SPACE.
#define HUX_SUBST_DEVICE_ROWS 128u
#define HUX_PCIEXP_CONFIG_STORE_ENTRIES 32u

#pragma pack(push, 1)
typedef struct {
    UINT16 DeviceId; // 0: free row
    HUX_DEVICE_LOCATION Location;
} HUX_SUBST_DEVICE_ROW;

typedef struct {
    HUX_DEVICE_LOCATION Location;
    // 4096 bytes are the full configuration space of one PCI Express function, extended registers
    // included.
    UINT8 Image[4096];
} HUX_PCIEXP_CONFIG_STORE_ENTRY;
#pragma pack(pop)
// 2 bytes of ID and 16 of location. Padding after DeviceId would break this, so the row has to
// stay inside the packed region.
static_assert(sizeof(HUX_SUBST_DEVICE_ROW) == 18);
static_assert(sizeof(HUX_PCIEXP_CONFIG_STORE_ENTRY) == 4112);

extern HUX_ADAPTER_HANDLE Global_HuxAdapters[HUX_MAX_ADAPTERS];
extern HUX_SUBST_DEVICE_ROW Global_SubstDeviceTable[HUX_SUBST_DEVICE_ROWS];
extern HUX_PCIEXP_CONFIG_STORE_ENTRY Global_PciExpConfigStore[HUX_PCIEXP_CONFIG_STORE_ENTRIES];

// ---------------------------------------------------------------------------
// Memory
// ---------------------------------------------------------------------------

#define HUX_MEMORY_TABLE_ROWS 50000u
// 0x20000 bytes are 128 KiB.
#define HUX_MAX_CONTIGUOUS_ALLOCATION 0x20000u

// Describes one mapping. The two addresses differ when the requested address is not page-aligned:
// with 4096-byte pages, physical 0xFEB00010 is mapped from 0xFEB00000 and the caller gets
// MappedBase + 0x10. munmap needs the aligned one, so both are kept.
typedef struct {
    UINT32 Used;
    UINTN Address;    // handed to the caller: mapped base plus in-page offset
    UINTN MappedBase; // page-aligned address from mmap
    // The physical address is split into 32-bit halves: 0x1F0000000 is stored as low 0xF0000000
    // and high 1.
    UINT32 PhysicalLow;
    UINT32 PhysicalHigh;
    UINT32 PageSize;
    UINT32 MappedLength;
} HUX_LINUX_MEMORY_MAP_ROW;

typedef struct {
    UINT32 Used;
    UINTN KernelAddress;
    UINTN UserAddress;
} HUX_LINUX_NON_PAGED_ROW;

typedef struct {
    UINT32 Used;
    UINTN CallerAddress;
    UINTN KernelAddress;
    UINT32 PhysicalLow;
    UINT32 PhysicalHigh;
    UINT32 Size;
} HUX_LINUX_DMA_ROW;

#if UINTPTR_MAX == 0xFFFFFFFFu
// Checked only where pointers have 32 bits: seven 4-byte fields make 28, three make 12 and six
// make 24. With 64-bit pointers the address fields grow and these sums no longer hold.
static_assert(sizeof(HUX_LINUX_MEMORY_MAP_ROW) == 28);
static_assert(sizeof(HUX_LINUX_NON_PAGED_ROW) == 12);
static_assert(sizeof(HUX_LINUX_DMA_ROW) == 24);
#endif

// At 50,000 rows of 28 bytes this takes 1,400,000 bytes of static storage in a 32-bit build, so
// each field added to a row costs at least 50,000 bytes.
extern HUX_LINUX_MEMORY_MAP_ROW Global_LinuxMemoryMapTable[HUX_MEMORY_TABLE_ROWS];
extern HUX_LINUX_NON_PAGED_ROW Global_LinuxNonPagedMemoryTable[HUX_MEMORY_TABLE_ROWS];
extern HUX_LINUX_DMA_ROW Global_LinuxDmaPciMemoryTable[HUX_MEMORY_TABLE_ROWS];

void* _HuxAllocateMemory(size_t Size, const char* File, int Line);
void _HuxFreeMemory(void* Block, const char* File, int Line);
UINT32 HuxGetMaximumContiguousAllocationSize(void);
void* _HuxAllocateMemoryNonPaged(UINT32 Size, UINT32 Alignment, HUX_PHYSICAL_ADDRESS* Physical, const char* File,
                                 int Line);
void _HuxFreeMemoryNonPaged(void* Address, const char* File, int Line);
void* _HuxAllocateMemoryNonPagedPci(UINT32 KernelDeviceHandle, UINT32 Size, UINT32 Alignment,
                                    HUX_PHYSICAL_ADDRESS* Physical);
HUX_STATUS _HuxFreeMemoryNonPagedPci(UINT32 KernelDeviceHandle, void* Address);
HUX_STATUS HuxMmapAddress(void** Address, HUX_PHYSICAL_ADDRESS Physical, UINT32* Length);
HUX_STATUS HuxUnmapAddress(void* Address, HUX_PHYSICAL_ADDRESS Physical, UINT32 Length);
HUX_PHYSICAL_ADDRESS HuxGetPhysicalMemoryAddress(void* Address);
void* HuxUtoKMemcpy(void* Destination, const void* Source, UINT32 Length);
void* HuxKtoUMemcpy(void* Destination, const void* Source, UINT32 Length);
void* HuxKtoKMemcpy(void* Destination, const void* Source, UINT32 Length);
void* HuxKMemset(void* Destination, UINT32 Value, UINT32 Length);

// ---------------------------------------------------------------------------
// Registers, ports, time, timer, threads, locks, atomics
// ---------------------------------------------------------------------------

UINT8 HuxReadRegister8(void* Address);
UINT16 HuxReadRegister16(void* Address);
UINT32 HuxReadRegister32(void* Address);
UINT8 HuxWriteRegister8(void* Address, UINT8 Value);
UINT8 HuxWriteRegister16(void* Address, UINT16 Value);
UINT8 HuxWriteRegister32(void* Address, UINT32 Value);

BOOLEAN HuxOsSupportsIoMode(void);
UINT8 HuxReadPort8(PORT_ADDR Port);
UINT16 HuxReadPort16(PORT_ADDR Port);
UINT32 HuxReadPort32(PORT_ADDR Port);
UINT8 HuxWritePort8(PORT_ADDR Port, UINT8 Value);
UINT8 HuxWritePort16(PORT_ADDR Port, UINT16 Value);
UINT8 HuxWritePort32(PORT_ADDR Port, UINT32 Value);

// Counts nanoseconds from an unspecified starting point, so use the difference between two stamps,
// not a single value.
UINT64 HuxGetTimeStamp(void);
UINT64 HuxGetTimeStampsPerMillisecond(void);
// The first call blocks for about 100 ms to measure, the per-millisecond variant for about 10 ms;
// later calls return the stored value.
UINT64 HuxGetTimeStampsPerMicrosecond(void);
void HuxDelayMicroseconds(UINT32 Microseconds);
void HuxDelayMilliseconds(UINT32 Milliseconds);

// Shared by the register and unregister calls and the signal handler. The interval and
// first-expiry fields receive the same values, so the first callback comes one full period after
// registration.
typedef struct {
    HUX_TIMER_CALLBACK Callback;
    // 0 while no timer is registered, 1 while one is.
    UINT32 Handle;
    UINT32 IntervalSeconds;
    // Stays below 1,000,000; whole seconds go into IntervalSeconds.
    UINT32 IntervalMicroseconds;
    UINT32 FirstExpirySeconds;
    UINT32 FirstExpiryMicroseconds;
    // Passed to Callback as it is. The timer code neither copies nor frees what it points to, so
    // that stays with the caller.
    void* Context;
} HUX_TIMER_OBJECT;

extern HUX_TIMER_OBJECT Global_TimerObjects;

// PeriodMilliseconds is read and not written back. Handle is written only after the timer has been
// armed.
HUX_STATUS HuxRegisterTimerCallback(HUX_TIMER_CALLBACK Callback, UINT32* PeriodMilliseconds, void* Context,
                                    UINT32* Handle);
HUX_STATUS HuxUnregisterTimerCallback(UINT32 Handle);

// HuxCreateThread discards the return value, so a result has to travel through Context.
typedef UINT32 (*HUX_THREAD_FUNCTION)(void* Context);
HUX_STATUS HuxCreateThread(HUX_THREAD_FUNCTION Function, void* Context, UINT32* ThreadId);
HUX_STATUS HuxTerminateThread(UINT32 ThreadId);
BOOLEAN HuxIsThreadRunning(UINT32 ThreadId);

// The four lock functions return the pthread result: 0 on success, otherwise an error number.
// Initialize a lock before its first use and free it only while nobody holds it.
int HuxInitializeSpinLock(HUX_SPIN_LOCK* Lock);
int HuxAcquireSpinLock(HUX_SPIN_LOCK* Lock);
int HuxReleaseSpinLock(HUX_SPIN_LOCK* Lock);
int HuxFreeSpinLock(HUX_SPIN_LOCK* Lock);

UINT32 HuxAtomicIncrement32(void* Address);
UINT32 HuxAtomicDecrement32(void* Address);
UINT32 HuxAtomicTestSet32(void* Address, UINT32 First, UINT32 Second);

// Counts configured processors, which can be more than are online.
UINT32 HuxGetLogicalCpuCount(void);
// Physical memory in bytes, or 0 if the host cannot tell the page count or the page size.
UINT64 _HuxGetMemorySize(void);
int HuxRebootSystem(void);
int _HuxClearScreen(void);

// Reverses the order of the low Count bits. Higher bits of Value are ignored, and a Count of 0
// gives 0.
UINT32 _HuxBitSwap(UINT32 Value, UINT32 Count);
const char* HuxGetCopyrightYear(void);

// ---------------------------------------------------------------------------
// Masked debug print
// ---------------------------------------------------------------------------

#define HUX_DEBUG_STACK_DEPTH 256u

extern UINT32 Global_DebugPrintMask;
extern UINT32 Global_DebugMaskStack[HUX_DEBUG_STACK_DEPTH];
extern UINT32 Global_DebugMaskStackIndex;
extern UINT32 Global_SdkDebugPrintMask;
extern UINT8 Global_FileDebugPrintEnabled;
extern UINT8 Global_SdkDebugPrintEnabled;
extern UINT8 Global_DebugPrintToSyslog;

// Cheap when off: the mask test happens before any argument is formatted.
HUX_STATUS _HuxMaskedDebugPrintImpl(UINT32 Mask, const char* Format, ...) __attribute__((format(printf, 2, 3)));
// The two masks are joined, so a bit in either one is enough: with 0x1 and 0x4 set, a Mask of 0x4
// prints and 0x2 does not. A Mask of 0 never prints.
static inline bool _HuxDebugMaskActive(UINT32 Mask) {
    return (Mask & (Global_DebugPrintMask | Global_SdkDebugPrintMask)) != 0;
}
// Arguments are not evewaluated while the mask is off, so they must not carry side effects the
// program needs. An active mask expression is evaluated twice.
#define HuxMaskedDebugPrint(mask, ...)                                                                                 \
    (_HuxDebugMaskActive(mask) ? _HuxMaskedDebugPrintImpl((mask), __VA_ARGS__) : HUX_SUCCESS)

// The attribute has the compiler check the arguments against Format; 1 and 2 are the positions of
// the format string and of the first variable argument.
HUX_STATUS HuxDebugPrint(const char* Format, ...) __attribute__((format(printf, 1, 2)));
HUX_STATUS HuxEnableDebugPrint(UINT32 Mask);
UINT32 HuxGetCurrentDebugPrintMask(void);
HUX_STATUS HuxDebugPrintPushMask(UINT32 Mask);
UINT32 HuxDebugPrintPopMask(void);
HUX_STATUS HuxDebugPrintCheckAndPushMask(UINT32 Required, UINT32 Mask, UINT32* Index, BOOLEAN Merge);
UINT32 HuxDebugPrintCheckAndPopMask(UINT32 Required, UINT32 Index);
HUX_STATUS HuxDebugPrintOpenFile(const char* Path);
HUX_STATUS HuxDebugPrintCloseFile(void);
BOOLEAN HuxIsDebugFileOpen(void);
HUX_STATUS HuxSendDebuggerMessagesToSyslog(BOOLEAN Flag);
HUX_STATUS _HuxEnableSdkDebugPrint(UINT32 Mask);
HUX_STATUS _HuxSdkDebugPrintOpenFile(void);
HUX_STATUS _HuxSdkDebugPrintCloseFile(void);
HUX_STATUS HuxDebugPrintSupport(UINT32* Out);
BOOLEAN _HuxCheckSystemVariableForDebugMask(UINT32* Mask);
HUX_STATUS _HuxDebugPrintToDebugger(const char* Text);
