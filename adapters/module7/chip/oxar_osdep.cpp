// The newest family's chip layer OS services over the access core: lock
// hooks, the chip layer's print, fills and copies that know whose memory
// they touch, and DMA memory records.
#include "oxar_osdep.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "core/device_i.h"
#include "oxar_common.h"

// Connects the chip layer to the access core. The record's back pointer is the adapter handle, and
// register access and DMA allocation go through it. Fills and copies choose between the C library
// and the core's kernel-memory routines by the kind the caller passes, so the caller must know
// which memory each pointer refers to. The core's results for registers, fills and copies are
// dropped, because these calls have no status to hand back.
HUX_ADAPTER_HANDLE oxar_handle(const oxar_hw* hw) { return static_cast<HUX_ADAPTER_HANDLE>(hw->back); }

UINT32 oxar_rd32(const oxar_hw* hw, UINT32 reg) {
    // Preset because the core's status is dropped: a read that stores nothing yields 0.
    UINT32 value = 0;
    (void)HuxReadMacRegister32(oxar_handle(hw), reg, &value);
    return value;
}

void oxar_wr32(const oxar_hw* hw, UINT32 reg, UINT32 value) {
    (void)HuxWriteMacRegister32(oxar_handle(hw), reg, value);
}

// The library runs on one thread: the hooks only give the chip layer's lock
// calls somewhere to go.
void oxar_init_lock_vorl(oxar_lock*) {}
void oxar_acquire_lock_vorl(oxar_lock*) {}
void oxar_release_lock_vorl(oxar_lock*) {}
void oxar_destroy_lock_vorl(oxar_lock*) {}

void oxar_debug_print(oxar_hw*, UINT32, const char* format, ...) {
    // vsnprintf cuts the text at 511 characters plus the terminator. The finished line is then
    // printed as data through %s, so percent signs in it are not interpreted again.
    char line[512];
    va_list arguments;
    va_start(arguments, format);
    (void)vsnprintf(line, sizeof(line), format, arguments);
    va_end(arguments);
    (void)HuxMaskedDebugPrint(0x40u, "%s", line);
}

void oxar_memset_vorl(void* address, UINT32 value, UINT32 count, UINT32 kind) {
    if (address == nullptr)
        return;
    if (kind == OXAR_NONDMA_MEM)
        memset(address, static_cast<int>(value), count);
    else if (kind == OXAR_DMA_MEM)
        (void)HuxKMemset(address, value, count);
}

void oxar_memcpy_vorl(void* destination, const void* source, UINT32 count, UINT32 direction) {
    if (destination == nullptr || source == nullptr)
        return;
    // Non-DMA memory is the U side and DMA memory the K side of the core's copies, so direction 1
    // goes to HuxUtoKMemcpy.
    switch (direction) {
    case OXAR_NONDMA_TO_NONDMA:
        memcpy(destination, source, count);
        break;
    case OXAR_NONDMA_TO_DMA:
        (void)HuxUtoKMemcpy(destination, source, count);
        break;
    case OXAR_DMA_TO_DMA:
        (void)HuxKtoKMemcpy(destination, source, count);
        break;
    case OXAR_DMA_TO_NONDMA:
        (void)HuxKtoUMemcpy(destination, source, count);
        break;
    default:
        break;
    }
}

void* oxar_alloc_dma_mem_vorl(oxar_hw* hw, oxar_dma_mem* mem, UINT64 size, UINT32) {
    if (size == 0 || hw == nullptr || hw->back == nullptr || mem == nullptr)
        return nullptr;
    mem->va =
        _HuxAllocateDeviceDmaMemory(oxar_handle(hw), static_cast<UINT32>(size), 4096, &mem->pa, __FILE__, __LINE__);
    if (mem->va == nullptr)
        return nullptr;
    mem->size = size;
    return mem->va;
}

void oxar_free_dma_mem_vorl(oxar_hw* hw, oxar_dma_mem* mem) {
    if (mem == nullptr || hw == nullptr || hw->back == nullptr)
        return;
    _HuxFreeDeviceDmaMemory(oxar_handle(hw), mem->va, __FILE__, __LINE__);
    memset(mem, 0, sizeof(*mem));
}
