// How the newest family's chip layer reaches the machine: registers through
// the access core's register calls on the record's `back` handle, DMA memory
// through the core's device allocator, driver memory through the core's
// kernel-memory fill and copy, the OS delays and the masked debug print.
#pragma once

#include "os/os_i.h"
#include "types/hux_os_types.h"

struct oxar_hw;

// The chip layer's status values.
enum oxar_status_code : INT32 {
    OXAR_SUCCESS = 0,
    OXAR_ERR_PARAM = -1,
    OXAR_ERR_NOT_IMPLEMENTED = -2,
    OXAR_ERR_NOT_READY = -3,
    OXAR_NOT_SUPPORTED = -4,
    OXAR_ERR_BAD_PTR = -5,
    OXAR_ERR_INVALID_SIZE = -6,
    OXAR_ERR_TIMEOUT = -7,
    OXAR_ERR_DEVICE_NOT_SUPPORTED = -8,
    OXAR_ERR_RESET_FAILED = -9,
    OXAR_ERR_FW_API_VERSION = -10,
    OXAR_ERR_NO_MEMORY = -11,
    OXAR_ERR_CONFIG = -12,
    OXAR_ERR_OUT_OF_RANGE = -13,
    OXAR_ERR_NVM = -50,
    OXAR_ERR_NVM_CHECKSUM = -51,
    OXAR_ERR_BUF_TOO_SHORT = -52,
    OXAR_ERR_NVM_BLANK_MODE = -53,
    OXAR_ERR_UNKNOWN_PHY = -60,
    OXAR_ERR_PHY = -61,
    OXAR_ERR_INVALID_MAC_ADDR = -70,
    OXAR_ERR_MAC_TYPE = -71,
    OXAR_ERR_QP_INVALID_MSG_SIZE = -90,
    OXAR_ERR_QP_TOOMANY_WRS_POSTED = -99,
    OXAR_ERR_AQ_ERROR = -100,
    OXAR_ERR_AQ_TIMEOUT = -101,
    OXAR_ERR_AQ_FULL = -102,
    OXAR_ERR_AQ_NO_WORK = -103,
    OXAR_ERR_AQ_EMPTY = -104,
    OXAR_ERR_DIAG_TEST_FAILED = -110,
};

// A block of DMA memory: its address in the process, its bus address and
// its size.
struct oxar_dma_mem {
    void* va;
    UINT64 pa;
    UINT64 size;
};

// The lock the chip layer names around its queue work. The library runs on
// one thread, so the hooks below never touch it.
struct oxar_lock {
    HUX_SPIN_LOCK spinlock;
};

void oxar_init_lock_vorl(oxar_lock* lock);
void oxar_acquire_lock_vorl(oxar_lock* lock);
void oxar_release_lock_vorl(oxar_lock* lock);
void oxar_destroy_lock_vorl(oxar_lock* lock);

// Kinds of oxar_memset_vorl and directions of oxar_memcpy_vorl.
constexpr UINT32 OXAR_NONDMA_MEM = 0;
constexpr UINT32 OXAR_DMA_MEM = 1;
constexpr UINT32 OXAR_NONDMA_TO_NONDMA = 0;
constexpr UINT32 OXAR_NONDMA_TO_DMA = 1;
constexpr UINT32 OXAR_DMA_TO_DMA = 2;
constexpr UINT32 OXAR_DMA_TO_NONDMA = 3;

// Fill and copy that know whose memory they touch; a NULL pointer or an
// unknown kind does nothing.
void oxar_memset_vorl(void* address, UINT32 value, UINT32 count, UINT32 kind);
void oxar_memcpy_vorl(void* destination, const void* source, UINT32 count, UINT32 direction);

// DMA memory aligned to 4096 bytes: NULL for a size of 0, a record without
// `back` or a NULL DMA record; the free zeroes the record.
void* oxar_alloc_dma_mem_vorl(oxar_hw* hw, oxar_dma_mem* mem, UINT64 size, UINT32 high);
void oxar_free_dma_mem_vorl(oxar_hw* hw, oxar_dma_mem* mem);

// The chip layer's print: formatted into a local buffer and printed through
// the core's debug print at mask 0x40 whatever the mask argument. Nothing is
// formatted while 0x40 is off.
void oxar_debug_print(oxar_hw* hw, UINT32 mask, const char* format, ...) __attribute__((format(printf, 3, 4)));
#define oxar_debug(hw, mask, ...) (_HuxDebugMaskActive(0x40u) ? oxar_debug_print((hw), (mask), __VA_ARGS__) : (void)0)

HUX_ADAPTER_HANDLE oxar_handle(const oxar_hw* hw);
UINT32 oxar_rd32(const oxar_hw* hw, UINT32 reg);
void oxar_wr32(const oxar_hw* hw, UINT32 reg, UINT32 value);
inline void oxar_usec_delay(UINT32 microseconds) { HuxDelayMicroseconds(microseconds); }
inline void oxar_msec_delay(UINT32 milliseconds) { HuxDelayMilliseconds(milliseconds); }
