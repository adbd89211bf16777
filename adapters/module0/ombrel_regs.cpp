// The gigabit module's register access paths: the mapped register window
// (the default), the I/O BAR's address and data ports, and configuration
// space (an address and a data register, run by the core's routines under
// the adapter's lock); the oldest part's register translation, the mapping
// of the register window and the MSI-X area, and the MSI-X answers.
#include <array>

#include "os/hwbus_i.h"
#include "ombrel_i.h"
#include "tarsk_osdep.h"

namespace {

// Offsets of the later register map and where the oldest part keeps them.
struct RegisterAlias {
    UINT32 asked;
    UINT32 used;
};
// Lookups match a whole offset, so each register needs its own pair. The pairs are not a constant
// shift and must be copied exactly: 0x2160 and 0x2168 even trade order, going to 0x168 and 0x160.
constexpr std::array<RegisterAlias, 26> kGorvinthRegisterMap = {{
    {0x2160, 0x168}, {0x2168, 0x160}, {0x2410, 0x8000}, {0x2418, 0x8008}, {0x2800, 0x110},  {0x2804, 0x114},
    {0x2808, 0x118}, {0x2810, 0x120}, {0x2818, 0x128},  {0x2820, 0x108},  {0x2900, 0x138},  {0x2904, 0x13C},
    {0x2908, 0x140}, {0x2910, 0x148}, {0x2918, 0x150},  {0x3410, 0x8010}, {0x3418, 0x8018}, {0x3800, 0x420},
    {0x3804, 0x424}, {0x3808, 0x428}, {0x3810, 0x430},  {0x3818, 0x438},  {0x3820, 0x440},  {0x5200, 0x200},
    {0x5400, 0x40},  {0x5600, 0x600},
}};

// Both probes below read this register to decide whether an access path works at all.
constexpr UINT32 kStatusRegister = 0x8;

// A 32-bit register at `Offset` lies wholly inside the register window
// (the end computed wide, so that no offset wraps back into it).
bool InsideWindow(UINT32 Offset) { return static_cast<UINT64>(Offset) + sizeof(UINT32) <= OMBREL_REGISTER_WINDOW_SIZE; }

// The memory path's offset, or 0xFFFFFFFF when the offset is refused.
UINT32 MemoryPathOffset(HUX_ADAPTER_HANDLE Handle, UINT32 Offset) {
    const UINT32 mac_type = _HuxOmbrelMacType(Handle);
    // Only type 1 has moved registers. Translation comes first, so the checks below judge the
    // offset that will really be used; 0x3800, for instance, is checked as 0x420.
    if (mac_type == 1)
        Offset = _HuxIGorvinthTranslateMacRegister(Handle, Offset);
    // Types up to 5 also refuse 0x5800 to 0xFFFF, even though the mapped window may reach further.
    // The refusal value cannot clash with a real offset, because 0xFFFFFFFF plus four bytes
    // exceeds any 32-bit window size.
    if ((mac_type <= 5 && Offset >= 0x5800 && Offset <= 0xFFFF) || !InsideWindow(Offset))
        return 0xFFFFFFFFu;
    return Offset;
}

} // namespace

// Searches the table linearly for an exact match and hands back any unlisted offset unchanged:
// 0x5400 becomes 0x40, but 0x5404 stays 0x5404. Nothing is range-checked here; MemoryPathOffset
// does that afterwards.
UINT32 _HuxIGorvinthTranslateMacRegister(HUX_ADAPTER_HANDLE, UINT32 RegisterOffset) {
    for (const RegisterAlias& alias : kGorvinthRegisterMap)
        if (alias.asked == RegisterOffset)
            return alias.used;
    return RegisterOffset;
}

// On every failure *Value is left as it was, so callers must look at the status before using it.
// Success means only that the read was issued: a result of all ones is passed on, and judging it
// is left to callers such as _HuxOmbrelTestRegisterAccess.
HUX_STATUS _HuxOmbrelReadMacRegister32(HUX_ADAPTER_HANDLE Handle, HUX_REGISTER RegisterOffset, UINT32* Value) {
    if (!_HuxIsHandleValid(Handle))
        return HUX_ADAPTER_HANDLE_INVALID;
    if (Value == nullptr)
        return HUX_INVALID_PARAMETER;
    const UINT32 offset = MemoryPathOffset(Handle, RegisterOffset);
    if (offset == 0xFFFFFFFFu)
        return HUX_INVALID_MAC_REGISTER;
    *Value = HuxReadRegister32(Handle->RegisterSet + offset);
    return HUX_SUCCESS;
}

// Applies the same translation and refusals as the read, so a register is either reachable in both
// directions or in neither. The result of the write itself is dropped.
HUX_STATUS _HuxOmbrelWriteMacRegister32(HUX_ADAPTER_HANDLE Handle, HUX_REGISTER RegisterOffset, UINT32 Value) {
    if (!_HuxIsHandleValid(Handle))
        return HUX_ADAPTER_HANDLE_INVALID;
    const UINT32 offset = MemoryPathOffset(Handle, RegisterOffset);
    if (offset == 0xFFFFFFFFu)
        return HUX_INVALID_MAC_REGISTER;
    (void)HuxWriteRegister32(Handle->RegisterSet + offset, Value);
    return HUX_SUCCESS;
}

// The I/O BAR: the offset goes to the address port, the data through the
// data port four bytes above it. No translation on this path.
HUX_STATUS _HuxOmbrelReadMacRegisterIo32(HUX_ADAPTER_HANDLE Adapter, UINT32 Register, UINT32* Value) {
    if (!_HuxIsHandleValid(Adapter))
        return HUX_ADAPTER_HANDLE_INVALID;
    if (Value == nullptr)
        return HUX_INVALID_PARAMETER;
    // A zero port base means there is no I/O BAR to use, so the call ends before any port is
    // touched.
    if (Adapter->HardwareIoAddress == 0)
        return HUX_OS_IO_FAILURE;
    // Only the window size limits the offset here; the range that MemoryPathOffset refuses to
    // types up to 5 is not checked on this path.
    if (!InsideWindow(Register))
        return HUX_INVALID_MAC_REGISTER;
    (void)HuxWritePort32(Adapter->HardwareIoAddress, Register);
    *Value = HuxReadPort32(static_cast<PORT_ADDR>(Adapter->HardwareIoAddress + 4));
    return HUX_SUCCESS;
}

HUX_STATUS _HuxOmbrelWriteMacRegisterIo32(HUX_ADAPTER_HANDLE Adapter, UINT32 Register, UINT32 Value) {
    if (!_HuxIsHandleValid(Adapter))
        return HUX_ADAPTER_HANDLE_INVALID;
    if (Adapter->HardwareIoAddress == 0)
        return HUX_OS_IO_FAILURE;
    // The address write below must directly precede the data write, since the data port acts on
    // whichever offset was selected last.
    if (!InsideWindow(Register))
        return HUX_INVALID_MAC_REGISTER;
    (void)HuxWritePort32(Adapter->HardwareIoAddress, Register);
    (void)HuxWritePort32(static_cast<PORT_ADDR>(Adapter->HardwareIoAddress + 4), Value);
    return HUX_SUCCESS;
}

void* _HuxOmbrelGetRegisterSetAddress(HUX_ADAPTER_HANDLE Handle, HUX_PHYSICAL_ADDRESS* PhysicalAddress) {
    // Cleared before the handle is checked, so a caller with an invalid handle gets zero and not a
    // stale address. The output is optional and may be null.
    if (PhysicalAddress != nullptr)
        *PhysicalAddress = 0;
    if (!_HuxIsHandleValid(Handle))
        return nullptr;
    if (PhysicalAddress != nullptr)
        *PhysicalAddress = Handle->HardwarePhysicalAddress;
    return Handle->RegisterSet;
}

PORT_ADDR _HuxOmbrelGetRegisterSetIoAddress(HUX_ADAPTER_HANDLE Handle) {
    // Zero for an invalid handle is the same value the port routines above take to mean that no
    // I/O BAR exists.
    return _HuxIsHandleValid(Handle) ? Handle->HardwareIoAddress : static_cast<PORT_ADDR>(0);
}

// Finds the physical address of memory resource 0 and maps it if the caller has no mapping yet.
// When mapping is attempted, the two outputs end up either both set or both zero. A *Mapped that
// is already set is kept and not tested again; only *Physical is refreshed. Both pointers are
// dereferenced without a null check.
void _HuxOmbrelGetMemoryAddress(HUX_ADAPTER_STRUCTURE* Adapter, HUX_DEVICE* Device, UINT8** Mapped,
                                HUX_PHYSICAL_ADDRESS* Physical) {
    *Physical = HuxGetMemoryResource(Device, 0, HuxIoResourceMemory);
    if (*Mapped == nullptr && *Physical != 0) {
        void* window = nullptr;
        // The mapping call takes the length by address, so it needs a variable; the unmapping
        // below uses the constant and does not depend on what the call left in it.
        UINT32 length = OMBREL_REGISTER_WINDOW_SIZE;
        if (HuxMmapAddress(&window, *Physical, &length) == 0 && window != nullptr) {
            *Mapped = static_cast<UINT8*>(window);
            // The test reads through the adapter's window.
            UINT8* saved = Adapter->RegisterSet;
            // The swap is temporary: the old pointer returns before the result is looked at, so
            // storing the new window in the adapter remains the caller's job.
            Adapter->RegisterSet = *Mapped;
            // The test checks the handle first, so the adapter record must already pass
            // _HuxIsHandleValid here, or a good window is unmapped again.
            const HUX_STATUS tested = _HuxOmbrelTestRegisterAccess(Adapter);
            Adapter->RegisterSet = saved;
            if (tested == 0)
                return;
            (void)HuxUnmapAddress(window, *Physical, OMBREL_REGISTER_WINDOW_SIZE);
        }
        *Mapped = nullptr;
        *Physical = 0;
    }
}

HUX_STATUS _HuxOmbrelTestRegisterAccess(HUX_ADAPTER_STRUCTURE* Adapter) {
    // The memory path itself, before the operation table is filled.
    UINT32 value = 0;
    const HUX_STATUS status = _HuxOmbrelReadMacRegister32(Adapter, kStatusRegister, &value);
    if (status != 0)
        return status;
    // A PCI read that no device answers typically comes back as all ones, so this value is taken
    // as a dead window even though the read reported success.
    if (value == 0xFFFFFFFFu) {
        HuxMaskedDebugPrint(OMBREL_DEBUG_INIT,
                            "_HuxOmbrelTestRegisterAccess: Cannot access to registers - the read "
                            "register value is 0x%X\n",
                            value);
        return HUX_CANNOT_ACCESS_REGISTERS;
    }
    return HUX_SUCCESS;
}

UINT8* _HuxOmbrelGetMsixAddress(HUX_ADAPTER_STRUCTURE* Adapter, HUX_DEVICE* Device) {
    const UINT32 mac_type = _HuxOmbrelMacType(Adapter);
    // Types 31 and 60 upwards go on to map; the others leave the adapter's MSI-X fields untouched.
    // _HuxOmbrelGetMsixMemorySize repeats this test and must change with it.
    if (mac_type <= 59 && mac_type != 31)
        return nullptr;
    // Resource 2 is tried first and resource 1 only if that one is absent.
    HUX_PHYSICAL_ADDRESS physical = HuxGetMemoryResource(Device, 2, HuxIoResourceMemory);
    if (physical == 0)
        physical = HuxGetMemoryResource(Device, 1, HuxIoResourceMemory);
    // Recorded even when zero, and kept if the mapping below fails, so a nonzero physical address
    // does not prove that MsixAddress is usable.
    Adapter->MsixPhysicalAddress = physical;
    if (physical == 0)
        return nullptr;
    void* window = nullptr;
    UINT32 length = OMBREL_MSIX_WINDOW_SIZE;
    if (HuxMmapAddress(&window, physical, &length) != 0)
        window = nullptr;
    Adapter->MsixAddress = static_cast<UINT8*>(window);
    return Adapter->MsixAddress;
}

UINT32 _HuxOmbrelGetMsixMemorySize(HUX_ADAPTER_HANDLE Handle) {
    const UINT32 mac_type = _HuxOmbrelMacType(Handle);
    return mac_type > 59 || mac_type == 31 ? OMBREL_MSIX_WINDOW_SIZE : 0u;
}

UINT32 _HuxOmbrelGetAdapterMsiXInterruptMask(HUX_ADAPTER_HANDLE Handle) {
    const UINT32 mac_type = _HuxOmbrelMacType(Handle);
    if (mac_type == 60)
        return 0xC0000F0Fu;
    // Type 31 must be caught before the test for types below 62, which would give it 0. The last
    // line then covers 62 to 67, and types above 69 get 0.
    if (mac_type == 31 || mac_type == 68 || mac_type == 69)
        return 0x1Fu;
    if (mac_type < 62)
        return 0;
    return mac_type <= 67 ? 0x1FFFFFFu : 0u;
}

HUX_STATUS _HuxOmbrelConfigurePciCsr(HUX_ADAPTER_HANDLE Handle) {
    const UINT32 mac_type = _HuxOmbrelMacType(Handle);
    // Leaves types 54 to 57 and 64 upwards.
    if (mac_type <= 53 || (mac_type >= 58 && mac_type <= 63))
        return HUX_RESOURCE_UNAVAILABLE;
    HuxMaskedDebugPrint(OMBREL_DEBUG_INIT,
                        "Registers for access to the CSR via PCI I/O Configuration Space - configured\n");
    // The offsets count 32-bit registers, not bytes: 38 * 4 is 0x98. Each call also initializes
    // the spin lock again, so this must not run while a configuration space access holds it.
    Handle->PciCsrIoInfo.PciIoAddrOffset = 38; // configuration offset 0x98
    Handle->PciCsrIoInfo.PciIoDataOffset = 39; // 0x9C
    Handle->PciCsrIoInfo.PciIoAddrEnMask = 0x80000000u;
    (void)HuxInitializeSpinLock(&Handle->PciCsrIoInfo.SpinLock);
    return HUX_SUCCESS;
}

BOOLEAN _HuxOmbrelIsPciCsrSupported(HUX_ADAPTER_HANDLE Handle) {
    HuxMaskedDebugPrint(OMBREL_DEBUG_INIT,
                        "Checking if the access to CSR via PCI I/O Configuration Space is allowed\n");
    // Has to precede the probe, because it fills in the register offsets and the lock. They stay
    // filled in even if the probe then fails.
    if (_HuxOmbrelConfigurePciCsr(Handle) != 0) {
        HuxMaskedDebugPrint(OMBREL_DEBUG_INIT, "Access to CSR via I/O PCI is not supported for this device\n");
        return FALSE;
    }
    UINT32 value = 0;
    const HUX_STATUS status = HuxReadMacRegister32(Handle, kStatusRegister, &value);
    HuxMaskedDebugPrint(OMBREL_DEBUG_INIT, "CSR via PCI I/O: STATUS #%08X\n", value);
    // Stricter than the memory window's test: a status of zero is refused here as well as all
    // ones.
    if (status == 0 && value != 0xFFFFFFFFu && value != 0)
        return TRUE;
    HuxMaskedDebugPrint(OMBREL_DEBUG_INIT, "CSR via PCI I/O: STATUS RD error (#%08x)\n", status);
    return FALSE;
}
