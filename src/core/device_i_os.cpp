// The adapter calls that reach the OS side of an adapter: interrupts, the
// in-use mark, and DMA memory bound to the adapter's kernel device.
#include "device_i.h"
#include "linux/library/linuxdevice_i.h"

namespace {

// These calls check the adapter and pass the work to the OS layer. DMA requests go from the
// logging wrappers to the _Os pair, which turns the adapter into its kernel device handle and
// calls the PCI allocator. The interrupt and in-use calls go straight to their OS counterparts
// after the handle check.
constexpr UINT32 kDmaMask = 0x200000;

// The source line of the last allocation whose caller was logged; one value
// for the whole process.
int g_last_dma_line = 0;

// Gives 0 while the adapter has no OS details. OpenRecord clears that pointer before the OS
// set-up, so an allocation made that early is requested with handle 0.
UINT32 KernelDeviceHandle(const HUX_ADAPTER_STRUCTURE* Adapter) {
    const auto* os = static_cast<const HUX_OS_DEVICE_DETAILS*>(Adapter->OsDeviceDetails);
    return os != nullptr ? os->KernelDeviceHandle : 0u;
}

} // namespace

// Physical is handed on as it is; _HuxAllocateDeviceDmaMemory makes sure that it is never null on
// its path.
void* _HuxAllocateMemoryNonPagedOs(HUX_ADAPTER_STRUCTURE* Adapter, UINT32 Size, UINT32 Alignment,
                                   HUX_PHYSICAL_ADDRESS* Physical) {
    if (Adapter == nullptr)
        return nullptr;
    return _HuxAllocateMemoryNonPagedPci(KernelDeviceHandle(Adapter), Size, Alignment, Physical);
}

// The block must be freed with the same adapter it was allocated for, as the kernel device handle
// is worked out again from the adapter.
void _HuxFreeMemoryNonPagedOs(HUX_ADAPTER_STRUCTURE* Adapter, void* Address) {
    if (Adapter == nullptr || Address == nullptr)
        return;
    (void)_HuxFreeMemoryNonPagedPci(KernelDeviceHandle(Adapter), Address);
}

// Handle is tested for null alone, not with _HuxIsHandleValid as in the interrupt calls.
// PhysicalAddress may be null when the caller has no use for it.
void* _HuxAllocateDeviceDmaMemory(HUX_ADAPTER_HANDLE Handle, UINT32 Bytes, UINT32 Alignment, UINT64* PhysicalAddress,
                                  const char* File, int Line) {
    if (Handle == nullptr)
        return nullptr;
    // Repeated allocations from one line, as in a loop, log their caller once. Just the line
    // number is compared, so a call from the same line of another file directly afterwards is not
    // logged either.
    if (Line != g_last_dma_line) {
        HuxMaskedDebugPrint(kDmaMask, "Device DMA memory allocation called from file %s line %d\n",
                            File != nullptr ? File : "", Line);
        g_last_dma_line = Line;
    }
    // The local stands in for a null PhysicalAddress, so that the allocator and the log line below
    // have an address to work on.
    HUX_PHYSICAL_ADDRESS local = 0;
    HUX_PHYSICAL_ADDRESS* physical = PhysicalAddress != nullptr ? PhysicalAddress : &local;
    void* block = _HuxAllocateMemoryNonPagedOs(Handle, Bytes, Alignment, physical);
    if (block == nullptr) {
        HuxMaskedDebugPrint(kDmaMask, "Allocation failed\n");
        return nullptr;
    }
    // The physical address is printed in two 32-bit halves: 0x123456780 appears as
    // 0x00000001'23456780.
    HuxMaskedDebugPrint(kDmaMask, "Physical: 0x%08x'%08x, Virtual: 0x%p, bytes: %d, Alignment: %d\n",
                        static_cast<UINT32>(*physical >> 32), static_cast<UINT32>(*physical), block,
                        static_cast<int>(Bytes), static_cast<int>(Alignment));
    return block;
}

void _HuxFreeDeviceDmaMemory(HUX_ADAPTER_HANDLE Handle, void* Address, const char* File, int Line) {
    if (Handle == nullptr || Address == nullptr)
        return;
    HuxMaskedDebugPrint(kDmaMask, "File %s, Line %d, Freeing virtual address %p\n", File != nullptr ? File : "", Line,
                        Address);
    _HuxFreeMemoryNonPagedOs(Handle, Address);
}

// FALSE also stands for an invalid handle, so it does not prove that the adapter is idle.
BOOLEAN HuxHasInterruptOccurred(HUX_ADAPTER_HANDLE Handle) {
    if (!_HuxIsHandleValid(Handle))
        return FALSE;
    return _HuxHasInterruptOccurredOs(Handle);
}

// A bad handle is answered with HUX_INVALID_PARAMETER here and in HuxUninitializeInterrupts, while
// HuxMarkAdapterNotInUse uses HUX_ADAPTER_HANDLE_INVALID.
HUX_STATUS HuxInitializeInterrupts(HUX_ADAPTER_HANDLE Handle) {
    if (!_HuxIsHandleValid(Handle))
        return HUX_INVALID_PARAMETER;
    return _HuxInitializeInterruptsOs(Handle);
}

HUX_STATUS HuxUninitializeInterrupts(HUX_ADAPTER_HANDLE Handle) {
    if (!_HuxIsHandleValid(Handle))
        return HUX_INVALID_PARAMETER;
    return _HuxUninitializeInterruptsOs(Handle);
}

HUX_STATUS HuxMarkAdapterNotInUse(HUX_ADAPTER_HANDLE Handle) {
    if (!_HuxIsHandleValid(Handle)) {
        (void)HuxDebugPrint("Invalid Adapter Handle - Couldnt mark adapter\n");
        return HUX_ADAPTER_HANDLE_INVALID;
    }
    // The driver answers 1 when it took the mark, 0 when it refused (and
    // always 0 without the driver).
    return _HuxMarkAdapterInUse(Handle, Handle->DeviceLocation, FALSE) != 0 ? HUX_SUCCESS : HUX_ADAPTER_ALREADY_IN_USE;
}
