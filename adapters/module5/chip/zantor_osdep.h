// How the 40-gigabit chip layer reaches the machine: registers through the
// access core's register calls on the record's `back` handle, host and DMA
// memory through the core's allocators, driver memory through the core's
// kernel-memory fill and copy, the OS delays and the masked debug print. The
// access core is not included here: the chip sources that call it include it
// themselves, so the others do not parse it.
#pragma once

#include "os/os_i.h"
#include "types/hux_os_types.h"
#include "zantor_status.h"

struct zantor_hw;

// ---- memory records ---------------------------------------------------------------

// A block of host memory.
struct zantor_virt_mem {
    void* va;
    UINT32 size;
};

// A block of DMA memory: its address in the process, its bus address and
// its size.
struct zantor_dma_mem {
    void* va;
    UINT64 pa;
    UINT64 size;
};

#if UINTPTR_MAX == 0xFFFFFFFFu
static_assert(sizeof(zantor_virt_mem) == 8);
static_assert(sizeof(zantor_dma_mem) == 20);
#endif

// What a DMA block is for; the allocation does not look at it.
enum zantor_memory_type {
    zantor_mem_arq_buf = 0,
    zantor_mem_asq_buf = 1,
    zantor_mem_atq_buf = 2,
    zantor_mem_arq_ring = 3,
    zantor_mem_atq_ring = 4,
    zantor_mem_pd = 5,
    zantor_mem_bp = 6,
    zantor_mem_bp_jumbo = 7,
    zantor_mem_reserved = 8
};

// Kinds of zantor_memset_vorl and directions of zantor_memcpy_vorl.
constexpr UINT32 ZANTOR_NONDMA_MEM = 0;
constexpr UINT32 ZANTOR_DMA_MEM = 1;
constexpr UINT32 ZANTOR_NONDMA_TO_NONDMA = 0;
constexpr UINT32 ZANTOR_NONDMA_TO_DMA = 1;
constexpr UINT32 ZANTOR_DMA_TO_DMA = 2;
constexpr UINT32 ZANTOR_DMA_TO_NONDMA = 3;

// The lock the chip layer names around its ring work. The library runs on
// one thread, so the hooks below never touch it.
struct zantor_spinlock {
    HUX_SPIN_LOCK spinlock;
};

void zantor_init_spinlock_vorl(zantor_spinlock* sp);
void zantor_acquire_spinlock_vorl(zantor_spinlock* sp);
void zantor_release_spinlock_vorl(zantor_spinlock* sp);
void zantor_destroy_spinlock_vorl(zantor_spinlock* sp);

// Fill and copy that know whose memory they touch; NULL for a NULL pointer
// or an unknown kind, with nothing done.
void* zantor_memset_vorl(void* address, UINT32 value, UINT32 length, UINT32 kind);
void* zantor_memcpy_vorl(void* destination, const void* source, UINT32 length, UINT32 direction);

// Memory records; the status values are the chip layer's (zantor_status_code).
zantor_status_code zantor_allocate_virt_mem(zantor_hw* hw, zantor_virt_mem* mem, UINT32 size);
zantor_status_code zantor_free_virt_mem(zantor_hw* hw, zantor_virt_mem* mem);
zantor_status_code zantor_allocate_dma_mem(zantor_hw* hw, zantor_dma_mem* mem, zantor_memory_type type, UINT64 size,
                                           UINT32 alignment);
zantor_status_code zantor_free_dma_mem(zantor_hw* hw, zantor_dma_mem* mem);

// The shared code's print: the line formatted into 512 bytes (longer output
// is cut at 511 characters) and printed through the core's debug print with
// mask 0x40. The log class is not used to filter. The mask test comes first,
// so nothing is formatted while 0x40 is off.
void zantor_debug_print(zantor_hw* hw, UINT32 log_class, const char* format, ...) __attribute__((format(printf, 3, 4)));
#define zantor_debug(hw, log_class, ...)                                                                               \
    (_HuxDebugMaskActive(0x40u) ? zantor_debug_print((hw), (log_class), __VA_ARGS__) : (void)0)

// Function entry trace and the layer's own messages through the core's print.
#define ZANTOR_TRACE() (void)HuxMaskedDebugPrint(0x10000u, "Entering %s\n", __func__)
#define ZANTOR_DEBUG(...) (void)HuxMaskedDebugPrint(0x40u, __VA_ARGS__)

// ---- registers and delays -----------------------------------------------------------

HUX_ADAPTER_HANDLE zantor_handle(const zantor_hw* hw);
UINT32 zantor_rd32(const zantor_hw* hw, UINT32 reg);
void zantor_wr32(const zantor_hw* hw, UINT32 reg, UINT32 value);
inline void zantor_usec_delay(UINT32 microseconds) { HuxDelayMicroseconds(microseconds); }
inline void zantor_msec_delay(UINT32 milliseconds) { HuxDelayMilliseconds(milliseconds); }
