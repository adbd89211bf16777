// The request records of the kernel driver kelvadrv and the library routines
// that send them. The driver is built against the same byte layout, so every
// record is packed and checked field by field.
#pragma once

#include "types/hux_device.h"
#include "types/hux_types.h"

// Request numbers: the four families of functions.
#define HUX_IOCTL_OS_SERVICES 0x801u
#define HUX_IOCTL_PCI_CONFIG 0x802u
#define HUX_IOCTL_INTERRUPTS 0x803u
#define HUX_IOCTL_DRIVER_SERVICES 0x804u

// Functions of request 0x801.
enum : UINT32 {
    // Function numbers are unique only within one request: 1 is a port read under 0x801 but the
    // device count under 0x802. They are part of the driver's interface and must not be renumbered
    // to close the gaps.
    HUX_OS_FN_READ_PORT8 = 1,
    HUX_OS_FN_READ_PORT16 = 2,
    HUX_OS_FN_READ_PORT32 = 3,
    // Port and register accesses come in runs of three, for 8, 16 and 32 bits. The number is what
    // tells the driver the width, since the records are the same for all three.
    HUX_OS_FN_WRITE_PORT8 = 7,
    HUX_OS_FN_WRITE_PORT16 = 8,
    HUX_OS_FN_WRITE_PORT32 = 9,
    HUX_OS_FN_READ_REGISTER8 = 13,
    HUX_OS_FN_READ_REGISTER16 = 14,
    HUX_OS_FN_READ_REGISTER32 = 15,
    HUX_OS_FN_WRITE_REGISTER8 = 19,
    HUX_OS_FN_WRITE_REGISTER16 = 20,
    HUX_OS_FN_WRITE_REGISTER32 = 21,
    HUX_OS_FN_MMAP = 25,
    HUX_OS_FN_UNMAP = 26,
    HUX_OS_FN_TIME_STAMP = 27,
    HUX_OS_FN_DELAY_US = 36,
    HUX_OS_FN_PHYSICAL_ADDRESS = 37,
    HUX_OS_FN_ALLOC_NON_PAGED = 38,
    HUX_OS_FN_FREE_NON_PAGED = 39,
    HUX_OS_FN_ATOMIC_INCREMENT = 40,
    HUX_OS_FN_ATOMIC_DECREMENT = 41,
    HUX_OS_FN_ATOMIC_TEST_SET = 42,
    HUX_OS_FN_DEBUG_PRINT = 47,
    HUX_OS_FN_KMEMSET = 48,
    HUX_OS_FN_KTOU_MEMCPY = 49,
    HUX_OS_FN_KTOK_MEMCPY = 50,
    HUX_OS_FN_UTOK_MEMCPY = 51,
    HUX_OS_FN_ENABLE_DEBUG_PRINT = 54,
    // The Ex functions reuse the records of their plain counterparts: 55 that of 38, 56 of 39, 57
    // and 58 of 25 and 26, and 59 of 37.
    HUX_OS_FN_ALLOC_NON_PAGED_EX = 55,
    HUX_OS_FN_FREE_NON_PAGED_EX = 56,
    HUX_OS_FN_MMAP_EX = 57,
    HUX_OS_FN_UNMAP_EX = 58,
    HUX_OS_FN_PHYSICAL_ADDRESS_EX = 59,
};

// Functions of request 0x802.
enum : UINT32 {
    // These requests, except the count, carry a status in the first field after the header.
    HUX_PCI_FN_DEVICE_COUNT = 1,
    HUX_PCI_FN_READ_DEVICES = 2,
    HUX_PCI_FN_FILL_CONFIG = 3,
    HUX_PCI_FN_READ_CONFIG32 = 4,
    HUX_PCI_FN_WRITE_CONFIG32 = 5,
    HUX_PCI_FN_WRITE_CONFIG_VARIABLE = 6,
};

// Functions of request 0x803.
enum : UINT32 {
    // Passed in by the caller of _HuxInterruptsIoctl, which forwards the number as it is.
    HUX_INT_FN_INITIALIZE = 1,
    HUX_INT_FN_UNINITIALIZE = 3,
};

// Functions of request 0x804.
enum : UINT32 {
    HUX_DRV_FN_IS_IN_USE = 1,
    HUX_DRV_FN_MARK_IN_USE = 2,
    // Requesting, releasing and filling resources (3, 4 and 8) share one record and one sender,
    // _HuxResourceIoctl; only the release sends the caller's device handle.
    HUX_DRV_FN_REQUEST_RESOURCES = 3,
    HUX_DRV_FN_RELEASE_RESOURCES = 4,
    HUX_DRV_FN_GET_REFERENCE_COUNT = 5,
    HUX_DRV_FN_INCREMENT_REFERENCE = 6,
    HUX_DRV_FN_DECREMENT_REFERENCE = 7,
    HUX_DRV_FN_FILL_RESOURCES = 8,
    HUX_DRV_FN_VERSION = 9,
    HUX_DRV_FN_ALLOC_DMA = 10,
    HUX_DRV_FN_FREE_DMA = 11,
    HUX_DRV_FN_READ_PCIEX_BYTE = 12,
    HUX_DRV_FN_WRITE_PCIEX_BYTE = 13,
    HUX_DRV_FN_RUN_DOMAIN = 14,
};

#pragma pack(push, 1)

// Starts every record. Its 12 bytes are not a multiple of 8, which is why a 64-bit field behind it
// can land on an offset that an unpacked layout would not give it.
typedef struct {
    UINT32 Function;
    UINT32 Zero;
    // Bytes that follow the header, without the header itself.
    UINT32 BlockSize;
} HUX_IOCTL_HEADER;

// ---- 0x801 -----------------------------------------------------------------

typedef struct { // functions 1, 2, 3
    HUX_IOCTL_HEADER Header;
    // Wide enough for any access width; the sender uses the first 1, 2 or 4 bytes.
    UINT8 Value[8];
    UINT16 Port;
    // Fills the block up to 8 + 2 + 2 = 12 bytes.
    UINT8 Unused[2];
} HUX_IOCTL_READ_PORT;

typedef struct { // functions 7, 8, 9
    HUX_IOCTL_HEADER Header;
    UINT8 Result;
    // Puts Port at the even offset 14.
    UINT8 Unused;
    UINT16 Port;
    UINT32 Value;
    // Not set by the sender beyond the clearing, but counted in the block: 1 + 1 + 2 + 4 + 4 = 12.
    UINT8 Tail[4];
} HUX_IOCTL_WRITE_PORT;

typedef struct { // functions 13, 14, 15
    HUX_IOCTL_HEADER Header;
    UINT8 Value[8];
    UINT32 Address;
} HUX_IOCTL_READ_REGISTER;

typedef struct { // functions 19, 20, 21
    HUX_IOCTL_HEADER Header;
    UINT8 Result;
    // Moves Address to offset 16; the offset check below relies on these three bytes.
    UINT8 Unused[3];
    UINT32 Address;
    UINT8 Value[8];
} HUX_IOCTL_WRITE_REGISTER;

typedef struct { // functions 25, 26, 57, 58
    HUX_IOCTL_HEADER Header;
    UINT32 Status;
    // Output when mapping, input when unmapping.
    UINT32 Address;
    // Sits at offset 20, after the header and two 32-bit fields. With 8-byte alignment it would
    // slide to 24, so the packing is needed here.
    UINT64 Physical;
    // Sent as the requested length; the plain map prints what it holds after the request as the
    // actual length.
    UINT32 Length;
    UINT32 KernelDeviceHandle; // unused by 25 and 26
} HUX_IOCTL_MMAP;

typedef struct { // function 27
    HUX_IOCTL_HEADER Header;
    UINT64 TimeStamp;
} HUX_IOCTL_TIME_STAMP;

typedef struct { // function 36
    HUX_IOCTL_HEADER Header;
    UINT32 Microseconds;
} HUX_IOCTL_DELAY;

typedef struct { // functions 37, 59
    HUX_IOCTL_HEADER Header;
    // The answer comes before the question: Physical is the output and Address below it the input.
    UINT64 Physical;
    UINT32 Address;
    UINT32 Unused;
} HUX_IOCTL_PHYSICAL_ADDRESS;

typedef struct { // functions 38, 55
    HUX_IOCTL_HEADER Header;
    UINT32 KernelAddress;
    UINT32 Size;
    UINT32 Alignment;
    // At offset 24, behind the header and three 32-bit fields.
    UINT64 Physical;
    UINT32 KernelDeviceHandle; // unused by 38
} HUX_IOCTL_ALLOC_NON_PAGED;

typedef struct { // functions 39, 56
    HUX_IOCTL_HEADER Header;
    UINT32 KernelAddress;
    UINT32 KernelDeviceHandle; // unused by 39
} HUX_IOCTL_FREE_NON_PAGED;

typedef struct { // functions 40, 41
    HUX_IOCTL_HEADER Header;
    // Output, placed ahead of the address that the sender fills in.
    UINT32 Result;
    UINT32 Address;
} HUX_IOCTL_ATOMIC;

typedef struct { // function 42
    HUX_IOCTL_HEADER Header;
    UINT32 Result;
    UINT32 Address;
    UINT32 First;
    UINT32 Second;
} HUX_IOCTL_ATOMIC_TEST_SET;

typedef struct { // function 47
    HUX_IOCTL_HEADER Header;
    UINT32 Status;
    // Holds at most 199 characters and the terminator; the sender cuts longer texts.
    CHAR Text[200];
} HUX_IOCTL_DEBUG_PRINT;

typedef struct { // function 48
    HUX_IOCTL_HEADER Header;
    UINT32 Value;
    // Input that is also read back as the function's answer, as in the copy record below.
    UINT32 Destination;
    UINT32 Length;
} HUX_IOCTL_KMEMSET;

typedef struct { // functions 49, 50, 51
    HUX_IOCTL_HEADER Header;
    // Source comes first here, the reverse of the argument order of the copy functions.
    UINT32 Source;
    UINT32 Destination;
    UINT32 Length;
} HUX_IOCTL_MEMCPY;

typedef struct { // function 54
    HUX_IOCTL_HEADER Header;
    // Packing keeps the record at 13 bytes; otherwise it would be padded to 16 and the size check
    // would fail.
    UINT8 Enable;
} HUX_IOCTL_ENABLE_DEBUG_PRINT;

// ---- 0x802 -----------------------------------------------------------------

typedef struct { // function 1
    HUX_IOCTL_HEADER Header;
    UINT16 Count;
} HUX_IOCTL_DEVICE_COUNT;

// Only the fixed part, 20 bytes with the header. The locations follow directly behind it in a heap
// block, so sizeof of this type is also the offset of the first location.
typedef struct { // function 2, followed by Capacity locations
    HUX_IOCTL_HEADER Header;
    UINT32 Status;
    UINT16 Capacity;
    UINT8 Unused[2];
    // HUX_DEVICE_LOCATION Locations[Capacity];
} HUX_IOCTL_READ_DEVICES;

typedef struct { // function 3
    HUX_IOCTL_HEADER Header;
    UINT32 Status;
    HUX_DEVICE_LOCATION Location;
    UINT32 Dwords;
    // Copied out as a whole, all 256 bytes, whatever Dwords asks for.
    UINT8 Image[256];
} HUX_IOCTL_FILL_CONFIG;

typedef struct { // functions 4, 5
    HUX_IOCTL_HEADER Header;
    UINT32 Status;
    HUX_DEVICE_LOCATION Location;
    UINT32 DwordIndex;
    // Output for function 4, input for function 5.
    UINT32 Value;
} HUX_IOCTL_PCI_CONFIG32;

typedef struct { // function 6
    HUX_IOCTL_HEADER Header;
    UINT32 Status;
    HUX_DEVICE_LOCATION Location;
    UINT32 DwordIndex;
    UINT8 ByteEnables;
    // Brings Value to offset 40: 12 + 4 + 16 + 4 + 1 + 3.
    UINT8 Unused[3];
    UINT32 Value;
} HUX_IOCTL_PCI_CONFIG_VARIABLE;

// ---- 0x803 -----------------------------------------------------------------

typedef struct { // functions 1, 3
    HUX_IOCTL_HEADER Header;
    UINT32 Status;
    UINT32 Unused;
    UINT32 KernelContext;
} HUX_IOCTL_INTERRUPTS_BLOCK;

// ---- 0x804 -----------------------------------------------------------------

typedef struct { // functions 1, 2
    HUX_IOCTL_HEADER Header;
    HUX_DEVICE_LOCATION Location;
    // The driver's reply at offset 28, directly before Mark, the input at 29. The two are single
    // bytes side by side, so a swap would not change the record size.
    UINT8 Answer;
    UINT8 Mark;
    UINT8 Unused[2];
} HUX_IOCTL_IN_USE;

typedef struct { // functions 3, 4, 8
    HUX_IOCTL_HEADER Header;
    UINT32 Status;
    HUX_DEVICE_LOCATION Location;
    HUX_IO_RESOURCE Resources[HUX_MAX_IO_RESOURCES];
    // Output for functions 3 and 8; for function 4 it also carries the caller's handle to the
    // driver.
    UINT32 KernelDeviceHandle;
} HUX_IOCTL_RESOURCES;

typedef struct { // functions 5, 6, 7
    HUX_IOCTL_HEADER Header;
    UINT32 Value;
} HUX_IOCTL_REFERENCE_COUNT;

typedef struct { // function 9
    HUX_IOCTL_HEADER Header;
    // There is no status in this record, so the sender takes an empty first character as failure.
    CHAR Version[32];
} HUX_IOCTL_VERSION;

typedef struct { // function 10
    HUX_IOCTL_HEADER Header;
    UINT32 KernelDeviceHandle;
    UINT32 Address;
    UINT32 Size;
    UINT32 Alignment;
    UINT64 Physical;
    // Left at 0 by the sender but part of the 28-byte block.
    UINT8 Tail[4];
} HUX_IOCTL_ALLOC_DMA;

typedef struct { // function 11
    HUX_IOCTL_HEADER Header;
    UINT32 KernelDeviceHandle;
    UINT32 KernelAddress;
    // At offset 20 here, while the allocation record has its Physical at 28; the two layouts are
    // not interchangeable.
    UINT64 Physical;
    UINT32 Size;
} HUX_IOCTL_FREE_DMA;

typedef struct { // functions 12, 13
    HUX_IOCTL_HEADER Header;
    UINT32 Status;
    HUX_DEVICE_LOCATION Location;
    UINT32 Offset;
    UINT8 Value;
    UINT8 Unused[3];
} HUX_IOCTL_PCIEX_BYTE;

typedef struct { // function 14
    HUX_IOCTL_HEADER Header;
    // Preset to HUX_IOCTL_FAILED by the sender, unlike the 0 or 1 used in other records.
    UINT32 Status;
    UINT32 RunDomain;
} HUX_IOCTL_RUN_DOMAIN;

#pragma pack(pop)

// Each record is its header plus the block size the protocol names.
#define HUX_IOCTL_CHECK(type, block) static_assert(sizeof(type) == sizeof(HUX_IOCTL_HEADER) + (block))
// For example 8 + 2 + 2 = 12 for the port read, 24 bytes with the header. Since init_record takes
// the block size from sizeof, a wrong layout would otherwise go out with a matching wrong size;
// here it stops the build.
HUX_IOCTL_CHECK(HUX_IOCTL_READ_PORT, 12);
HUX_IOCTL_CHECK(HUX_IOCTL_WRITE_PORT, 12);
HUX_IOCTL_CHECK(HUX_IOCTL_READ_REGISTER, 12);
HUX_IOCTL_CHECK(HUX_IOCTL_WRITE_REGISTER, 16);
HUX_IOCTL_CHECK(HUX_IOCTL_MMAP, 24);
HUX_IOCTL_CHECK(HUX_IOCTL_TIME_STAMP, 8);
HUX_IOCTL_CHECK(HUX_IOCTL_DELAY, 4);
HUX_IOCTL_CHECK(HUX_IOCTL_PHYSICAL_ADDRESS, 16);
HUX_IOCTL_CHECK(HUX_IOCTL_ALLOC_NON_PAGED, 24);
HUX_IOCTL_CHECK(HUX_IOCTL_FREE_NON_PAGED, 8);
HUX_IOCTL_CHECK(HUX_IOCTL_ATOMIC, 8);
HUX_IOCTL_CHECK(HUX_IOCTL_ATOMIC_TEST_SET, 16);
HUX_IOCTL_CHECK(HUX_IOCTL_DEBUG_PRINT, 204);
HUX_IOCTL_CHECK(HUX_IOCTL_KMEMSET, 12);
HUX_IOCTL_CHECK(HUX_IOCTL_MEMCPY, 12);
HUX_IOCTL_CHECK(HUX_IOCTL_ENABLE_DEBUG_PRINT, 1);
HUX_IOCTL_CHECK(HUX_IOCTL_DEVICE_COUNT, 2);
// Covers the fixed part only; the sender works out the block size for the locations itself.
HUX_IOCTL_CHECK(HUX_IOCTL_READ_DEVICES, 8);
HUX_IOCTL_CHECK(HUX_IOCTL_FILL_CONFIG, 280);
HUX_IOCTL_CHECK(HUX_IOCTL_PCI_CONFIG32, 28);
HUX_IOCTL_CHECK(HUX_IOCTL_PCI_CONFIG_VARIABLE, 32);
HUX_IOCTL_CHECK(HUX_IOCTL_INTERRUPTS_BLOCK, 12);
HUX_IOCTL_CHECK(HUX_IOCTL_IN_USE, 20);
// Leaves 96 - 4 - 16 - 4 = 72 bytes for the resource entries, so a change to HUX_IO_RESOURCE or
// HUX_MAX_IO_RESOURCES that alters this total breaks the build.
HUX_IOCTL_CHECK(HUX_IOCTL_RESOURCES, 96);
HUX_IOCTL_CHECK(HUX_IOCTL_REFERENCE_COUNT, 4);
HUX_IOCTL_CHECK(HUX_IOCTL_VERSION, 32);
HUX_IOCTL_CHECK(HUX_IOCTL_ALLOC_DMA, 28);
HUX_IOCTL_CHECK(HUX_IOCTL_FREE_DMA, 20);
HUX_IOCTL_CHECK(HUX_IOCTL_PCIEX_BYTE, 28);
HUX_IOCTL_CHECK(HUX_IOCTL_RUN_DOMAIN, 8);
#undef HUX_IOCTL_CHECK

// The size checks cannot notice two fields that trade places or padding that moves within a
// record; these offsets pin the fields where that could happen.
static_assert(offsetof(HUX_IOCTL_WRITE_REGISTER, Address) == 16);
static_assert(offsetof(HUX_IOCTL_WRITE_REGISTER, Value) == 20);
static_assert(offsetof(HUX_IOCTL_MMAP, Physical) == 20);
static_assert(offsetof(HUX_IOCTL_MMAP, Length) == 28);
static_assert(offsetof(HUX_IOCTL_ALLOC_NON_PAGED, Physical) == 24);
static_assert(offsetof(HUX_IOCTL_FILL_CONFIG, Image) == 36);
static_assert(offsetof(HUX_IOCTL_PCI_CONFIG_VARIABLE, Value) == 40);
static_assert(offsetof(HUX_IOCTL_IN_USE, Mark) == 29);
static_assert(offsetof(HUX_IOCTL_RESOURCES, Resources) == 32);
// 32 + 72 bytes of entries = 104, so this also guards the size of the resource array.
static_assert(offsetof(HUX_IOCTL_RESOURCES, KernelDeviceHandle) == 104);
static_assert(offsetof(HUX_IOCTL_ALLOC_DMA, Physical) == 28);
static_assert(offsetof(HUX_IOCTL_FREE_DMA, Size) == 28);
static_assert(offsetof(HUX_IOCTL_PCIEX_BYTE, Value) == 36);

// ---- Senders ----------------------------------------------------------------
// Each fills its record with the presets, sends it when the driver node is
// open and answers from the record. Kernel addresses travel as 32-bit values.

UINT8 HuxReadPort8Ioctl(PORT_ADDR Port);
UINT16 HuxReadPort16Ioctl(PORT_ADDR Port);
UINT32 HuxReadPort32Ioctl(PORT_ADDR Port);
// The write functions return the driver's result byte, 0 when nothing was sent.
UINT8 HuxWritePort8Ioctl(PORT_ADDR Port, UINT8 Value);
UINT8 HuxWritePort16Ioctl(PORT_ADDR Port, UINT16 Value);
UINT8 HuxWritePort32Ioctl(PORT_ADDR Port, UINT32 Value);
UINT8 HuxReadRegister8Ioctl(UINT32 Address);
UINT16 HuxReadRegister16Ioctl(UINT32 Address);
UINT32 HuxReadRegister32Ioctl(UINT32 Address);
UINT8 HuxWriteRegister8Ioctl(UINT32 Address, UINT8 Value);
UINT8 HuxWriteRegister16Ioctl(UINT32 Address, UINT16 Value);
UINT8 HuxWriteRegister32Ioctl(UINT32 Address, UINT32 Value);
// Address and Length are both required; a null for either gives HUX_INVALID_PARAMETER.
HUX_STATUS HuxMmapAddressIoctl(UINT32* Address, HUX_PHYSICAL_ADDRESS Physical, UINT32* Length);
HUX_STATUS HuxUnmapAddressIoctl(UINT32 Address, HUX_PHYSICAL_ADDRESS Physical, UINT32 Length);
UINT64 HuxGetTimeStampIoctl(void);
void HuxDelayMicrosecondsIoctl(UINT32 Microseconds);
HUX_PHYSICAL_ADDRESS HuxGetPhysicalMemoryAddressIoctl(UINT32 Address);
// A kernel address of 0 means that no memory was obtained. Physical may be null.
UINT32 _HuxAllocateMemoryNonPagedIoctl(UINT32 Size, UINT32 Alignment, HUX_PHYSICAL_ADDRESS* Physical);
void _HuxFreeMemoryNonPagedIoctl(UINT32 KernelAddress);
UINT32 HuxAtomicIncrement32Ioctl(UINT32 Address);
UINT32 HuxAtomicDecrement32Ioctl(UINT32 Address);
UINT32 HuxAtomicTestSet32Ioctl(UINT32 Address, UINT32 First, UINT32 Second);
// Text may be null, which sends an empty string.
HUX_STATUS HuxDebugPrintIoctl(const char* Text);
UINT32 HuxKMemsetIoctl(UINT32 Destination, UINT32 Value, UINT32 Length);
UINT32 HuxKtoUMemcpyIoctl(UINT32 Destination, UINT32 Source, UINT32 Length);
UINT32 HuxKtoKMemcpyIoctl(UINT32 Destination, UINT32 Source, UINT32 Length);
UINT32 HuxUtoKMemcpyIoctl(UINT32 Destination, UINT32 Source, UINT32 Length);
void _HuxEnableDebugPrintIoctl(UINT8 Enable);
UINT32 _HuxAllocateMemoryNonPagedExIoctl(UINT32 Size, UINT32 Alignment, HUX_PHYSICAL_ADDRESS* Physical,
                                         UINT32 KernelDeviceHandle);
void _HuxFreeMemoryNonPagedExIoctl(UINT32 KernelAddress, UINT32 KernelDeviceHandle);
HUX_STATUS HuxMmapAddressExIoctl(UINT32* Address, HUX_PHYSICAL_ADDRESS Physical, UINT32* Length,
                                 UINT32 KernelDeviceHandle);
HUX_STATUS HuxUnmapAddressExIoctl(UINT32 Address, HUX_PHYSICAL_ADDRESS Physical, UINT32 Length,
                                  UINT32 KernelDeviceHandle);
HUX_PHYSICAL_ADDRESS HuxGetPhysicalMemoryAddressExIoctl(UINT32 Address);

UINT16 _HuxReadPciDeviceCountIoctl(void);
// Locations must have room for Capacity entries of 16 bytes each.
HUX_STATUS _HuxReadPciDeviceIoctl(HUX_DEVICE_LOCATION* Locations, UINT16 Capacity);
// Image must offer 256 bytes, even for a small Dwords.
HUX_STATUS _HuxFillPciConfigSpecIoctl(HUX_DEVICE_LOCATION Location, UINT32 Dwords, UINT8* Image);
// Value must not be null; it receives 0xFFFFFFFF when the status is nonzero.
HUX_STATUS _HuxOSReadPciConfig32Ioctl(HUX_DEVICE_LOCATION Location, UINT32 DwordIndex, UINT32* Value);
HUX_STATUS _HuxOSWritePciConfig32Ioctl(HUX_DEVICE_LOCATION Location, UINT32 DwordIndex, UINT32 Value);
HUX_STATUS _HuxOSWritePciConfigVariableIoctl(HUX_DEVICE_LOCATION Location, UINT32 DwordIndex, UINT8 ByteEnables,
                                             UINT32 Value);

HUX_STATUS _HuxInterruptsIoctl(UINT32 Function, UINT32 KernelContext);

UINT8 _HuxIsAdapterInUseIoctl(HUX_DEVICE_LOCATION Location);
UINT8 _HuxMarkAdapterInUseIoctl(HUX_DEVICE_LOCATION Location, UINT8 Mark);
// Sends a resource block (functions 3, 4 and 8); Resources receives the six
// entries and KernelDeviceHandle the driver's handle (both optional).
HUX_STATUS _HuxResourceIoctl(UINT32 Function, HUX_DEVICE_LOCATION Location, HUX_IO_RESOURCE* Resources,
                             UINT32* KernelDeviceHandle);
UINT32 _HuxDriverGetReferenceCount(void);
UINT32 _HuxDriverIncrementReferenceCount(void);
void _HuxDriverDecrementReferenceCount(void);
// Memory from here goes back through _HuxFreeMemoryNonPagedPciIoctl, which needs the handle, both
// addresses and the size again.
UINT32 _HuxAllocateMemoryNonPagedPciIoctl(UINT32 KernelDeviceHandle, UINT32 Size, UINT32 Alignment,
                                          HUX_PHYSICAL_ADDRESS* Physical);
void _HuxFreeMemoryNonPagedPciIoctl(UINT32 KernelDeviceHandle, UINT32 KernelAddress, HUX_PHYSICAL_ADDRESS Physical,
                                    UINT32 Size);
// Value must not be null and is written even when the status reports a failure.
HUX_STATUS _HuxOsReadPciExByteIoctl(HUX_DEVICE_LOCATION Location, UINT32 Offset, UINT8* Value);
HUX_STATUS _HuxOsWritePciExByteIoctl(HUX_DEVICE_LOCATION Location, UINT32 Offset, UINT8 Value);
