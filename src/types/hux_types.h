// Basic scalar types and status helpers shared by every layer of the adapter
// access library.
#pragma once

#include <cstddef>
#include <cstdint>

typedef uint8_t UINT8;
typedef uint16_t UINT16;
typedef uint32_t UINT32;
typedef uint64_t UINT64;
typedef int8_t INT8;
typedef int16_t INT16;
typedef int32_t INT32;
typedef int64_t INT64;
typedef uintptr_t UINTN;
typedef char CHAR;
typedef UINT8 BOOLEAN;

#ifndef TRUE
#define TRUE 1
#endif
#ifndef FALSE
#define FALSE 0
#endif

// Every operation answers a 32-bit status: 0 success, 1 a bad argument,
// otherwise severity << 30 | 0x08600000 | facility << 16 | code.
typedef UINT32 HUX_STATUS;
typedef UINT64 HUX_PHYSICAL_ADDRESS;
typedef UINT16 PORT_ADDR;
typedef UINT32 HUX_REGISTER;

// Frequently returned codes; the full table with texts lives in huxstatus.cpp.
#define HUX_SUCCESS 0x00000000u
#define HUX_INVALID_PARAMETER 0x00000001u
#define HUX_NOT_ENOUGH_SPACE 0xC86A0002u
#define HUX_NOT_IMPLEMENTED 0xC86A0003u
#define HUX_TIMEOUT_ERROR 0xC86A0004u

#define HUX_OS_INIT_FAILED 0xC86A8001u
#define HUX_OS_IO_FAILURE 0xC86A8002u
#define HUX_OS_MEMORY_MAPPING_FAILED 0xC86A8004u
#define HUX_OS_MEMORY_NOT_MAPPED 0xC86A8005u
#define HUX_OS_ACCESS_DENIED 0xC86A8009u
#define HUX_OS_DEBUG_PRINT_FAILED 0xC86A800Bu
#define HUX_OS_TIMER_CALLBACK_FAILED 0xC86A800Cu
#define HUX_OS_INCORRECT_OS 0xC86A800Fu
#define HUX_OS_DEBUG_STACK_FULL 0xC86A8010u

#define HUX_PCI_INVALID_SLOT 0xC86A4002u
#define HUX_PCI_CONFIG_NOT_AVAILABLE 0xC86A4003u
#define HUX_PCI_NOT_VALID_SLOT 0xC86A4006u
#define HUX_PCI_CAPABILITY_NOT_FOUND 0xC86A4008u

#define HUX_ADAPTER_HANDLE_INVALID 0xC86A2001u
#define HUX_ADAPTER_INIT_FAILED 0xC86A2002u
#define HUX_RESOURCE_ALLOCATION_FAILED 0xC86A2013u
#define HUX_RESOURCE_UNAVAILABLE 0xC86A2014u
#define HUX_IOCTL_FAILED 0xC86A2017u

// Source position arguments of the allocator; this platform does not use them.
#define HUX_ALLOC(size) _HuxAllocateMemory((size), __FILE__, __LINE__)
#define HUX_FREE(block) _HuxFreeMemory((block), __FILE__, __LINE__)

// The adapter record and the opaque handle that names an initialised adapter.
typedef struct _HUX_ADAPTER_STRUCTURE HUX_ADAPTER_STRUCTURE;
typedef HUX_ADAPTER_STRUCTURE* HUX_ADAPTER_HANDLE;

// A 16-byte ring descriptor: four little-endian dwords D0-D3, LowPart D0-D1
// and HighPart D2-D3. 32-byte descriptors are handled as two.
typedef struct {
    UINT64 LowPart;
    UINT64 HighPart;
} HUX_GENERIC_DESCRIPTOR;
static_assert(sizeof(HUX_GENERIC_DESCRIPTOR) == 16);
