// Memory services: zero-filled heap memory, non-paged and per-adapter DMA
// memory from the driver, device memory mapped into the process, address
// translation and copies between process and driver memory. Three fixed
// tables remember what was obtained so it can be found again by address.
#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <sys/mman.h>
#include <unistd.h>

#include "core/huxbounds.h"
#include "hux_host.h"
#include "os/huxioctllib.h"
#include "os/os_i.h"

HUX_LINUX_MEMORY_MAP_ROW Global_LinuxMemoryMapTable[HUX_MEMORY_TABLE_ROWS];
HUX_LINUX_NON_PAGED_ROW Global_LinuxNonPagedMemoryTable[HUX_MEMORY_TABLE_ROWS];
HUX_LINUX_DMA_ROW Global_LinuxDmaPciMemoryTable[HUX_MEMORY_TABLE_ROWS];

namespace {

// Device memory is mapped into the process only when start-up decided so and
// a mapping descriptor (the driver node or /dev/mem) is open.
bool mapping_on() { return Global_CanMapUserSpace == 1 && Global_DevMemFilePtr > 0; }

void* as_pointer(UINTN address) { return reinterpret_cast<void*>(address); }
UINTN as_address(const void* pointer) { return reinterpret_cast<UINTN>(pointer); }
UINT32 as_driver_address(const void* pointer) { return static_cast<UINT32>(as_address(pointer)); }

template <typename Row, size_t N> Row* first_free_row(Row (&table)[N]) {
    for (auto& row : table)
        if (!row.Used)
            return &row;
    return nullptr;
}

HUX_PHYSICAL_ADDRESS join(UINT32 low, UINT32 high) { return static_cast<HUX_PHYSICAL_ADDRESS>(high) << 32 | low; }

// Rows of the map table from this one on are not in use (a copy's look-up
// stops there).
size_t mapped_rows_end = 0;

} // namespace

// Through the host, which may count the blocks or refuse one.
void* _HuxAllocateMemory(size_t Size, const char* File, int Line) {
    (void)File;
    (void)Line;
    return hux::host().allocate(Size == 0 ? 1 : Size);
}

void _HuxFreeMemory(void* Block, const char* File, int Line) {
    (void)File;
    (void)Line;
    if (Block != nullptr)
        hux::host().release(Block);
}

UINT32 HuxGetMaximumContiguousAllocationSize(void) { return HUX_MAX_CONTIGUOUS_ALLOCATION; }

// ---- Mapping ------------------------------------------------------------------

HUX_STATUS HuxMmapAddress(void** Address, HUX_PHYSICAL_ADDRESS Physical, UINT32* Length) {
    if (Address == nullptr || Length == nullptr)
        return HUX_INVALID_PARAMETER;
    if (!mapping_on()) {
        UINT32 driver_address = 0;
        const HUX_STATUS status = HuxMmapAddressIoctl(&driver_address, Physical, Length);
        if (status == 0)
            *Address = as_pointer(driver_address);
        return status;
    }

    const long page = hux::host().sysconf(_SC_PAGESIZE);
    const UINT32 page_size = page > 0 ? static_cast<UINT32>(page) : 4096u;
    HuxMaskedDebugPrint(0x20000, "MMAP The page size is %d\n", page_size);
    HUX_LINUX_MEMORY_MAP_ROW* row = first_free_row(Global_LinuxMemoryMapTable);
    if (row == nullptr)
        return HUX_OS_MEMORY_NOT_MAPPED;

    const UINT32 offset = static_cast<UINT32>(Physical % page_size);
    // The mapping starts at the page: its length is the caller's and the
    // in-page offset, computed wide, so that it cannot wrap to a small
    // mapping the caller would take for its whole length.
    UINT64 mapped_end = 0;
    if (!_HuxCheckedEnd(offset, *Length, 0xFFFFFFFFu, &mapped_end)) {
        *Address = nullptr;
        return HUX_OS_MEMORY_NOT_MAPPED;
    }
    const UINT32 mapped_length = static_cast<UINT32>(mapped_end);
    // The whole 64-bit physical address is the file offset: windows above
    // 4 GiB are mapped where they are.
    void* base = hux::host().mmap(nullptr, mapped_length, PROT_READ | PROT_WRITE, MAP_SHARED, Global_DevMemFilePtr,
                                  static_cast<off64_t>(Physical - offset));
    if (base == MAP_FAILED) {
        HuxMaskedDebugPrint(0x800000, "MMAP failure, errno=%d\n", errno);
        *Address = nullptr;
        return HUX_OS_MEMORY_NOT_MAPPED;
    }
    row->Used = 1;
    mapped_rows_end = std::max(mapped_rows_end, static_cast<size_t>(row - Global_LinuxMemoryMapTable) + 1);
    row->MappedBase = as_address(base);
    row->Address = row->MappedBase + offset;
    row->PhysicalLow = static_cast<UINT32>(Physical);
    row->PhysicalHigh = static_cast<UINT32>(Physical >> 32);
    row->PageSize = page_size;
    row->MappedLength = mapped_length;
    *Address = as_pointer(row->Address);
    return HUX_SUCCESS;
}

HUX_STATUS HuxUnmapAddress(void* Address, HUX_PHYSICAL_ADDRESS Physical, UINT32 Length) {
    if (!mapping_on())
        return HuxUnmapAddressIoctl(as_driver_address(Address), Physical, Length);
    for (auto& row : Global_LinuxMemoryMapTable) {
        if (!row.Used || row.Address != as_address(Address))
            continue;
        if (hux::host().munmap(as_pointer(row.MappedBase), row.MappedLength) != 0)
            return HUX_OS_MEMORY_MAPPING_FAILED;
        std::memset(&row, 0, sizeof(row));
        while (mapped_rows_end > 0 && !Global_LinuxMemoryMapTable[mapped_rows_end - 1].Used)
            --mapped_rows_end;
        return HUX_SUCCESS;
    }
    return HUX_INVALID_PARAMETER;
}

HUX_PHYSICAL_ADDRESS HuxGetPhysicalMemoryAddress(void* Address) {
    if (!mapping_on())
        return HuxGetPhysicalMemoryAddressIoctl(as_driver_address(Address));
    // Only the exact start of a mapping is known; freed rows still answer.
    for (const auto& row : Global_LinuxMemoryMapTable)
        if (row.Address == as_address(Address))
            return join(row.PhysicalLow, row.PhysicalHigh);
    return 0;
}

// ---- Non-paged memory ------------------------------------------------------------

void* _HuxAllocateMemoryNonPaged(UINT32 Size, UINT32 Alignment, HUX_PHYSICAL_ADDRESS* Physical, const char* File,
                                 int Line) {
    (void)File;
    (void)Line;
    if (Size > HUX_MAX_CONTIGUOUS_ALLOCATION)
        return nullptr;
    if (!mapping_on()) {
        HUX_PHYSICAL_ADDRESS physical = 0;
        const UINT32 kernel = _HuxAllocateMemoryNonPagedIoctl(Size, Alignment, &physical);
        if (Physical != nullptr)
            *Physical = physical;
        return as_pointer(kernel);
    }

    HUX_LINUX_NON_PAGED_ROW* row = first_free_row(Global_LinuxNonPagedMemoryTable);
    if (row == nullptr)
        return nullptr;
    HUX_PHYSICAL_ADDRESS physical = 0;
    const UINT32 kernel = _HuxAllocateMemoryNonPagedIoctl(Size, Alignment, &physical);
    if (kernel == 0)
        return nullptr;
    void* user = nullptr;
    UINT32 length = Size;
    if (HuxMmapAddress(&user, physical, &length) != 0) {
        _HuxFreeMemoryNonPagedIoctl(kernel);
        return nullptr;
    }
    row->Used = 1;
    row->KernelAddress = kernel;
    row->UserAddress = as_address(user);
    if (Physical != nullptr)
        *Physical = physical;
    return user;
}

void _HuxFreeMemoryNonPaged(void* Address, const char* File, int Line) {
    (void)File;
    (void)Line;
    if (Address == nullptr)
        return;
    if (!mapping_on()) {
        _HuxFreeMemoryNonPagedIoctl(as_driver_address(Address));
        return;
    }
    for (auto& row : Global_LinuxNonPagedMemoryTable) {
        if (!row.Used || row.UserAddress != as_address(Address))
            continue;
        (void)HuxUnmapAddress(Address, 0, 0);
        _HuxFreeMemoryNonPagedIoctl(static_cast<UINT32>(row.KernelAddress));
        std::memset(&row, 0, sizeof(row));
        return;
    }
}

// ---- Per-adapter DMA memory ----------------------------------------------------------

void* _HuxAllocateMemoryNonPagedPci(UINT32 KernelDeviceHandle, UINT32 Size, UINT32 Alignment,
                                    HUX_PHYSICAL_ADDRESS* Physical) {
    if (Size > HUX_MAX_CONTIGUOUS_ALLOCATION)
        return nullptr;
    for (auto& row : Global_LinuxDmaPciMemoryTable) {
        if (row.Used)
            continue;
        HUX_PHYSICAL_ADDRESS physical = 0;
        const UINT32 kernel = _HuxAllocateMemoryNonPagedPciIoctl(KernelDeviceHandle, Size, Alignment, &physical);
        if (kernel == 0)
            continue;
        row.Used = 1;
        row.CallerAddress = kernel;
        row.KernelAddress = kernel;
        row.PhysicalLow = static_cast<UINT32>(physical);
        row.PhysicalHigh = static_cast<UINT32>(physical >> 32);
        row.Size = Size;
        if (mapping_on()) {
            void* user = nullptr;
            UINT32 length = Size;
            if (HuxMmapAddress(&user, physical, &length) != 0) {
                // A kernel address is no use to code that touches the block
                // directly: give the block back rather than hand it out.
                _HuxFreeMemoryNonPagedPciIoctl(KernelDeviceHandle, kernel, physical, Size);
                std::memset(&row, 0, sizeof(row));
                return nullptr;
            }
            row.CallerAddress = as_address(user);
        }
        if (Physical != nullptr)
            *Physical = physical;
        return as_pointer(row.CallerAddress);
    }
    return nullptr;
}

HUX_STATUS _HuxFreeMemoryNonPagedPci(UINT32 KernelDeviceHandle, void* Address) {
    if (Address == nullptr)
        return HUX_SUCCESS;
    for (auto& row : Global_LinuxDmaPciMemoryTable) {
        if (!row.Used || row.CallerAddress != as_address(Address))
            continue;
        (void)HuxUnmapAddress(Address, 0, 0);
        _HuxFreeMemoryNonPagedPciIoctl(KernelDeviceHandle, static_cast<UINT32>(row.KernelAddress),
                                       join(row.PhysicalLow, row.PhysicalHigh), row.Size);
        std::memset(&row, 0, sizeof(row));
        break;
    }
    return HUX_SUCCESS;
}

// ---- Copies between process and driver memory -----------------------------------------

void* HuxUtoKMemcpy(void* Destination, const void* Source, UINT32 Length) {
    if (mapping_on())
        return std::memcpy(Destination, Source, Length);
    (void)HuxUtoKMemcpyIoctl(as_driver_address(Destination), hux::host().user_address32(Source), Length);
    return Destination;
}

namespace linuxmemory_copies {

// Whether [Address, Address + Length) lies in a device window mapped into
// the process (the register window a copy may read from).
bool in_mapped_window(const void* Address, UINT32 Length) {
    const UINTN start = as_address(Address);
    for (size_t i = 0; i < mapped_rows_end && i < HUX_MEMORY_TABLE_ROWS; ++i) {
        const HUX_LINUX_MEMORY_MAP_ROW& row = Global_LinuxMemoryMapTable[i];
        if (!row.Used)
            continue;
        const UINTN end = row.MappedBase + row.MappedLength;
        if (start >= row.Address && start < end && Length <= end - start)
            return true;
    }
    return false;
}

// A copy out of a mapped device window: device reads of the copy's width
// (8 bytes, then 4, then single bytes), as a plain copy of device memory
// makes them.
void* copy_from_window(void* Destination, const void* Source, UINT32 Length) {
    auto* to = static_cast<UINT8*>(Destination);
    const auto* from = static_cast<const UINT8*>(Source);
    UINT32 done = 0;
    for (; Length - done >= 8; done += 8) {
        const uint64_t value = hux::host().load64(from + done);
        std::memcpy(to + done, &value, 8);
    }
    for (; Length - done >= 4; done += 4) {
        const uint32_t value = hux::host().load32(from + done);
        std::memcpy(to + done, &value, 4);
    }
    for (; done < Length; ++done)
        to[done] = hux::host().load8(from + done);
    return Destination;
}

} // namespace linuxmemory_copies

void* HuxKtoUMemcpy(void* Destination, const void* Source, UINT32 Length) {
    if (mapping_on())
        return linuxmemory_copies::in_mapped_window(Source, Length)
                   ? linuxmemory_copies::copy_from_window(Destination, Source, Length)
                   : std::memcpy(Destination, Source, Length);
    (void)HuxKtoUMemcpyIoctl(hux::host().user_address32(Destination), as_driver_address(Source), Length);
    return Destination;
}

void* HuxKtoKMemcpy(void* Destination, const void* Source, UINT32 Length) {
    if (mapping_on())
        return std::memcpy(Destination, Source, Length);
    (void)HuxKtoKMemcpyIoctl(as_driver_address(Destination), as_driver_address(Source), Length);
    return Destination;
}

void* HuxKMemset(void* Destination, UINT32 Value, UINT32 Length) {
    if (mapping_on())
        return std::memset(Destination, static_cast<int>(Value), Length);
    (void)HuxKMemsetIoctl(as_driver_address(Destination), Value, Length);
    return Destination;
}
