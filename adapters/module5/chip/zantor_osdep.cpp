// The 40-gigabit chip layer's OS services over the access core: lock hooks,
// the shared-code print, fills and copies that know whose memory they touch,
// and the host and DMA memory records.
#include "zantor_osdep.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "core/device_i.h"
#include "zantor_type.h"

// A virtual function's record points back at its VF handle; its registers
// and DMA memory are its physical function's, reached through the parent
// adapter the handle names.
HUX_ADAPTER_HANDLE zantor_handle(const zantor_hw* hw) {
    if (zantor_is_vf(hw) && hw->back != nullptr)
        return static_cast<const HUX_VF_ADAPTER_STRUCTURE*>(hw->back)->PfHandle;
    return static_cast<HUX_ADAPTER_HANDLE>(hw->back);
}

UINT32 zantor_rd32(const zantor_hw* hw, UINT32 reg) { return _HuxReadMacReg(zantor_handle(hw), reg); }

void zantor_wr32(const zantor_hw* hw, UINT32 reg, UINT32 value) {
    (void)HuxWriteMacRegister32(zantor_handle(hw), reg, value);
}

// The library runs on one thread: the hooks only give the chip layer's lock
// calls somewhere to go.
void zantor_init_spinlock_vorl(zantor_spinlock*) {}
void zantor_acquire_spinlock_vorl(zantor_spinlock*) {}
void zantor_release_spinlock_vorl(zantor_spinlock*) {}
void zantor_destroy_spinlock_vorl(zantor_spinlock*) {}

void zantor_debug_print(zantor_hw*, UINT32, const char* format, ...) {
    char line[512];
    va_list arguments;
    va_start(arguments, format);
    (void)vsnprintf(line, sizeof(line), format, arguments);
    va_end(arguments);
    (void)HuxMaskedDebugPrint(0x40u, "%s", line);
}

void* zantor_memset_vorl(void* address, UINT32 value, UINT32 length, UINT32 kind) {
    if (address == nullptr)
        return nullptr;
    switch (kind) {
    case ZANTOR_NONDMA_MEM:
        return memset(address, static_cast<int>(value), length);
    case ZANTOR_DMA_MEM:
        (void)HuxKMemset(address, value, length);
        return address;
    default:
        return nullptr;
    }
}

void* zantor_memcpy_vorl(void* destination, const void* source, UINT32 length, UINT32 direction) {
    if (destination == nullptr || source == nullptr)
        return nullptr;
    switch (direction) {
    case ZANTOR_NONDMA_TO_NONDMA:
        return memcpy(destination, source, length);
    case ZANTOR_NONDMA_TO_DMA:
        (void)HuxUtoKMemcpy(destination, source, length);
        return destination;
    case ZANTOR_DMA_TO_DMA:
        (void)HuxKtoKMemcpy(destination, source, length);
        return destination;
    case ZANTOR_DMA_TO_NONDMA:
        (void)HuxKtoUMemcpy(destination, source, length);
        return destination;
    default:
        return nullptr;
    }
}

zantor_status_code zantor_allocate_virt_mem(zantor_hw* hw, zantor_virt_mem* mem, UINT32 size) {
    if (size == 0 || hw == nullptr || hw->back == nullptr || mem == nullptr)
        return ZANTOR_ERR_PARAM;
    mem->va = _HuxAllocateMemory(size, __FILE__, __LINE__);
    if (mem->va == nullptr)
        return ZANTOR_ERR_NO_MEMORY;
    mem->size = size;
    return ZANTOR_SUCCESS;
}

zantor_status_code zantor_free_virt_mem(zantor_hw* hw, zantor_virt_mem* mem) {
    if (mem == nullptr || hw == nullptr || hw->back == nullptr)
        return ZANTOR_ERR_PARAM;
    _HuxFreeMemory(mem->va, __FILE__, __LINE__);
    mem->va = nullptr;
    mem->size = 0;
    return ZANTOR_SUCCESS;
}

zantor_status_code zantor_allocate_dma_mem(zantor_hw* hw, zantor_dma_mem* mem, zantor_memory_type, UINT64 size,
                                           UINT32 alignment) {
    if (size == 0 || hw == nullptr || hw->back == nullptr || mem == nullptr)
        return ZANTOR_ERR_PARAM;
    // The core allocates 32-bit sizes: a larger block is not to be had, and
    // a cut one would be recorded with a size it does not have.
    if (size > 0xFFFFFFFFull) {
        mem->va = nullptr;
        return ZANTOR_ERR_NO_MEMORY;
    }
    mem->va = _HuxAllocateDeviceDmaMemory(zantor_handle(hw), static_cast<UINT32>(size), alignment, &mem->pa, __FILE__,
                                          __LINE__);
    if (mem->va == nullptr)
        return ZANTOR_ERR_NO_MEMORY;
    mem->size = size;
    return ZANTOR_SUCCESS;
}

zantor_status_code zantor_free_dma_mem(zantor_hw* hw, zantor_dma_mem* mem) {
    if (mem == nullptr || hw == nullptr || hw->back == nullptr)
        return ZANTOR_ERR_PARAM;
    _HuxFreeDeviceDmaMemory(zantor_handle(hw), mem->va, __FILE__, __LINE__);
    memset(mem, 0, sizeof(*mem));
    return ZANTOR_SUCCESS;
}
