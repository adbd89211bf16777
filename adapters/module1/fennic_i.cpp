// The 100-megabit family's adapter initialisation and release, register
// access through the memory window or the I/O ports, the flash window and
// the fill of the adapter's operation table.
#include "fennic_i.h"

#include <cstring>

#include "core/devicegen_i.h"
#include "core/flash/huxflash.h"
#include "os/hwbus_i.h"

using namespace hux_fennic;

namespace {

// Brings an adapter of the family from its PCI record to a usable state and takes it down again.
// Initialisation identifies the controller, maps its registers and fills the operation table, then
// sizes the NVM, maps the flash and allocates the rings as the flags ask. What it acquires hangs
// on the adapter structure, and the release frees whatever it finds there, so it also serves an
// initialisation that stopped halfway. Register access exists once through memory and once through
// I/O ports, and the table decides which set the core's calls reach.
constexpr UINT32 kInitMask = 0x200;
constexpr UINT32 kFlashMask = 0x80200;
// The flash's identification map reaches byte 0x5555, where the parallel
// chips take their id command: the core's window accessors refuse a byte
// at the window's size, so a window of 0x5555 bytes would end just short
// of it.
constexpr UINT32 kIdentificationWindow = 0x5556;
// The flash is mapped for use up to 64 KB at most, even where the chip is larger.
constexpr UINT32 kLargestFlashWindow = 0x10000;
// These are indexes of 32-bit words in PCI configuration space: 12 is byte offset 0x30, the
// expansion ROM register, and 6 is byte offset 0x18, the third base address register.
constexpr UINT32 kExpansionRomDword = 12, kBar2Dword = 6;
// NVM word 3 bit 11: the controller sits on the motherboard with its flash.
constexpr UINT16 kLomBit = 0x0800;

// These are subsystem device ids, compared with VendorInfo.SubDevice and not with the controller's
// own device id.
constexpr UINT16 kMiniPciComboDevices[] = {0x2010, 0x2012, 0x2013, 0x2014, 0x2017, 0x2019, 0x2200, 0x2201,
                                           0x2202, 0x2205, 0x2206, 0x2207, 0x2208, 0x3013, 0x3014, 0x3016};

HUX_ADAPTER_STRUCTURE* Resolve(HUX_ADAPTER_HANDLE Handle) {
    return _HuxIsHandleValid(Handle) ? _HuxHandleToStructurePtr(Handle) : nullptr;
}

// An access of `T` at `Offset` lies wholly inside the 32 CSR bytes (the end
// computed wide, so that no offset wraps back into them): a 32-bit access
// at 29 would reach past the mapped window.
template <typename T> bool InsideCsrs(HUX_REGISTER Offset) {
    return static_cast<UINT64>(Offset) + sizeof(T) <= kCsrBytes;
}

template <typename T> HUX_STATUS MemoryRead(HUX_ADAPTER_HANDLE Handle, HUX_REGISTER Offset, T* Value) {
    HUX_ADAPTER_STRUCTURE* adapter = Resolve(Handle);
    if (adapter == nullptr)
        return kHandleInvalid;
    if (!InsideCsrs<T>(Offset))
        return kInvalidMacRegister;
    if (Value == nullptr)
        return HUX_INVALID_PARAMETER;
    // RegisterSet is not tested here. Initialisation gives up before it fills the table if the
    // window could not be mapped, so these routines rely on that order.
    void* at = adapter->RegisterSet + Offset;
    // The width is chosen at compile time, so a register is reached in one access of its own size
    // and not put together from bytes. On the failure returns above, Value is left untouched.
    if constexpr (sizeof(T) == 1)
        *Value = HuxReadRegister8(at);
    else if constexpr (sizeof(T) == 2)
        *Value = HuxReadRegister16(at);
    else
        *Value = HuxReadRegister32(at);
    return HUX_SUCCESS;
}

template <typename T> HUX_STATUS MemoryWrite(HUX_ADAPTER_HANDLE Handle, HUX_REGISTER Offset, T Value) {
    HUX_ADAPTER_STRUCTURE* adapter = Resolve(Handle);
    if (adapter == nullptr)
        return kHandleInvalid;
    // The same bounds test as for reading, made before the address is formed, so a bad offset
    // never reaches the bus.
    if (!InsideCsrs<T>(Offset))
        return kInvalidMacRegister;
    void* at = adapter->RegisterSet + Offset;
    if constexpr (sizeof(T) == 1)
        (void)HuxWriteRegister8(at, Value);
    else if constexpr (sizeof(T) == 2)
        (void)HuxWriteRegister16(at, Value);
    else
        (void)HuxWriteRegister32(at, Value);
    return HUX_SUCCESS;
}

// The CSRs through the I/O BAR. A board whose I/O BAR is unassigned has
// port base 0: the ports from 0 are the PC's legacy DMA controller, so no
// port is driven and the access answers the I/O failure.
template <typename T> HUX_STATUS PortRead(HUX_ADAPTER_HANDLE Handle, HUX_REGISTER Offset, T* Value) {
    HUX_ADAPTER_STRUCTURE* adapter = Resolve(Handle);
    // An invalid handle answers HUX_INVALID_PARAMETER here, while the memory routines answer
    // kHandleInvalid. A caller that compares codes has to allow for both.
    if (adapter == nullptr)
        return HUX_INVALID_PARAMETER;
    if (!InsideCsrs<T>(Offset))
        return kInvalidMacRegister;
    if (Value == nullptr)
        return HUX_INVALID_PARAMETER;
    if (adapter->HardwareIoAddress == 0)
        return HUX_OS_IO_FAILURE;
    const PORT_ADDR port = static_cast<PORT_ADDR>(adapter->HardwareIoAddress + Offset);
    if constexpr (sizeof(T) == 1)
        *Value = HuxReadPort8(port);
    else if constexpr (sizeof(T) == 2)
        *Value = HuxReadPort16(port);
    else
        *Value = HuxReadPort32(port);
    return HUX_SUCCESS;
}

template <typename T> HUX_STATUS PortWrite(HUX_ADAPTER_HANDLE Handle, HUX_REGISTER Offset, T Value) {
    HUX_ADAPTER_STRUCTURE* adapter = Resolve(Handle);
    if (adapter == nullptr)
        return HUX_INVALID_PARAMETER;
    if (!InsideCsrs<T>(Offset))
        return kInvalidMacRegister;
    // As in the port read, the base is tested last, so a bad handle or offset is reported ahead of
    // the missing I/O range.
    if (adapter->HardwareIoAddress == 0)
        return HUX_OS_IO_FAILURE;
    const PORT_ADDR port = static_cast<PORT_ADDR>(adapter->HardwareIoAddress + Offset);
    if constexpr (sizeof(T) == 1)
        (void)HuxWritePort8(port, Value);
    else if constexpr (sizeof(T) == 2)
        (void)HuxWritePort16(port, Value);
    else
        (void)HuxWritePort32(port, Value);
    return HUX_SUCCESS;
}

HUX_STATUS SetFlashControl(HUX_ADAPTER_HANDLE Handle, UINT8 Bits) {
    UINT8 control = 0;
    (void)HuxReadMacRegister8(Handle, kFlashControl, &control);
    // The lowest two bits are replaced and the others kept: 0x42 with Bits 0x01 becomes 0x41.
    control = static_cast<UINT8>((control & ~0x03u) | Bits);
    (void)HuxWriteMacRegister8(Handle, kFlashControl, control);
    return HUX_SUCCESS;
}

void UnmapFlash(HUX_ADAPTER_STRUCTURE* Adapter, UINT32 Length) {
    HUX_FLASH_INFORMATION& info = Adapter->FlashInfo;
    // Nothing mapped means nothing to do, and the pointer is cleared after unmapping, so a
    // repeated call has no effect. Length has to be the length that was mapped.
    if (info.MappedFlashAddress == nullptr)
        return;
    (void)HuxUnmapAddress(info.MappedFlashAddress, info.FlashAddress, Length);
    info.MappedFlashAddress = nullptr;
}

// Maps `Length` bytes of the flash; the size granted, 0 when the map failed.
UINT32 MapFlash(HUX_ADAPTER_STRUCTURE* Adapter, UINT32 Length) {
    void* window = nullptr;
    // The length goes in as a request and is handed back as the mapping call leaves it. The
    // address is stored on success alone, so a failed map leaves MappedFlashAddress as it was.
    UINT32 granted = Length;
    if (HuxMmapAddress(&window, Adapter->FlashInfo.FlashAddress, &granted) != 0 || window == nullptr)
        return 0;
    Adapter->FlashInfo.MappedFlashAddress = window;
    return granted;
}

} // namespace

// ---- identity ---------------------------------------------------------------------------------

BOOLEAN _HuxITalvoneIsGostrel(HUX_ADAPTER_STRUCTURE* Adapter, HUX_MAC_TYPE* MacType) {
    *MacType = 0;
    // Starting from 0 means that a PHY read that stores nothing is answered with FALSE. Bit 15 of
    // PHY register 27 is the first condition and the PHY id the second.
    UINT16 gostrel = 0;
    (void)HuxReadPhyRegister16(Adapter, 27, &gostrel);
    if ((gostrel & 0x8000u) == 0)
        return FALSE;
    UINT32 id = 0;
    (void)HuxGetPhyId(Adapter, &id);
    // The id decides which of three MAC types is reported. An id not listed leaves the type at 0,
    // although the register bit was set.
    switch (id) {
    case kOutsidePhyA:
    case kOutsidePhyB:
    case 0x031002A8:
        *MacType = 0x1000E;
        return TRUE;
    case 0x032002A8:
        *MacType = 0x1000F;
        return TRUE;
    case 0x033002A8:
        *MacType = 0x10010;
        return TRUE;
    default:
        return FALSE;
    }
}

BOOLEAN _HuxFennicSetMacIdFromPci(HUX_ADAPTER_STRUCTURE* Adapter) {
    Adapter->HuxMacType = 0;
    // The null row means that the lookup is used as a plain test of whether the device id is
    // known; the type itself depends on device and revision together.
    if (_HuxFennicLookupDeviceIdInfo(Adapter->VendorInfo.Device, nullptr))
        Adapter->HuxMacType = _HuxFennicMacTypeOf(Adapter->VendorInfo.Device, Adapter->VendorInfo.Revision);
    HUX_MAC_TYPE refined = 0;
    // A match by PHY overrides the type found by PCI id and can also supply one where the id is
    // unknown. The initialisation repeats this step once the operation table is filled.
    if (_HuxITalvoneIsGostrel(Adapter, &refined))
        Adapter->HuxMacType = refined;
    return Adapter->HuxMacType != 0 ? TRUE : FALSE;
}

BOOLEAN _HuxFennicIsMiniPciComboDevice(HUX_ADAPTER_STRUCTURE* Adapter) {
    for (UINT16 id : kMiniPciComboDevices)
        if (Adapter->VendorInfo.SubDevice == id)
            return TRUE;
    return FALSE;
}

// ---- initialisation and release ---------------------------------------------------------------

void _HuxFennicGetMemoryAddress(HUX_ADAPTER_STRUCTURE* Adapter, HUX_DEVICE* Device) {
    // There is no status to return: failure shows as a RegisterSet that is still null. The caller
    // therefore sets it to null beforehand and tests it afterwards.
    Adapter->HardwarePhysicalAddress = HuxGetMemoryResource(Device, 0, HuxIoResourceMemory);
    if (Adapter->HardwarePhysicalAddress == 0)
        return;
    void* window = nullptr;
    UINT32 length = kCsrBytes;
    if (HuxMmapAddress(&window, Adapter->HardwarePhysicalAddress, &length) == 0)
        Adapter->RegisterSet = static_cast<UINT8*>(window);
}

HUX_STATUS _HuxFennicInitializeAdapter(HUX_DEVICE_LOCATION Location, void* Device, HUX_ADAPTER_HANDLE* Handle,
                                       UINT32 InitFlags) {
    (void)Location;
    HuxMaskedDebugPrint(kInitMask, "Entering HuxFennicInitializeAdapter\n");
    HuxMaskedDebugPrint(kInitMask, "  Device = %p, Handle = %p, InitFlags = 0x%08X\n", Device,
                        static_cast<void*>(Handle), InitFlags);
    if (Handle == nullptr || Device == nullptr)
        return HUX_INVALID_PARAMETER;
    // The structure must exist already: the handle is resolved here, not created, and this routine
    // fills in the family's part of it.
    HUX_ADAPTER_STRUCTURE* adapter = _HuxHandleToStructurePtr(*Handle);
    if (adapter == nullptr)
        return kHandleInvalid;
    auto* device = static_cast<HUX_DEVICE*>(Device);

    // On the failure paths below the record stays hung on the adapter; the
    // release frees it.
    adapter->AdapterInterface = HUX_ALLOC(sizeof(HUX_PELK_INTERFACE));
    if (adapter->AdapterInterface == nullptr)
        return kAllocationFailed;
    // The zeros carry meaning: an EepromSize of 0 is what the NVM routines take for a part not yet
    // sized.
    std::memset(adapter->AdapterInterface, 0, sizeof(HUX_PELK_INTERFACE));
    HUX_PELK_INTERFACE* pelk = FennicInterfaceOf(adapter);
    // The release is the one road that frees the record: it is in its slot
    // from here on, before the table is filled.
    adapter->NdiFunctions.HuxFuncReleaseAdapter = _HuxFennicReleaseAdapter;

    if (!_HuxFennicSetMacIdFromPci(adapter)) {
        HuxMaskedDebugPrint(kInitMask, "Device not supported by 55x interface\n");
        return kInitFailed;
    }
    // This comes ahead of the mapping and the first use of the mapped registers, since a PCI
    // device answers memory and I/O cycles only when its command register allows them.
    if (InitFlags & HUX_INIT_PCI_COMMAND) {
        HuxMaskedDebugPrint(kInitMask, "Setting up PCI command register\n");
        (void)_HuxSetUpCommandRegister(&adapter->DeviceLocation, TRUE);
    }
    adapter->RegisterSet = nullptr;
    _HuxFennicGetMemoryAddress(adapter, device);
    (void)_HuxGenericGetIoAddress(adapter, device, &adapter->HardwareIoAddress);
    UINT32 flags = InitFlags;
    // Detecting the flash reads word 3 of the NVM to learn how the controller is mounted, so
    // asking for the flash brings the NVM step with it.
    if (flags & HUX_INIT_FLASH)
        flags |= HUX_INIT_EEPROM;
    // The memory window is required even when the caller wants port access. A missing I/O base is
    // not an error here; the port routines report it when they are used.
    if (adapter->RegisterSet == nullptr) {
        HuxMaskedDebugPrint(kInitMask, "Failed to memory map the specified FELVON/100 adapter.\n");
        return kInitFailed;
    }
    // The flags double as the access mode: bit 0x4 selects the port routines and its absence the
    // memory routines.
    _HuxFennicInitAdapterFunctions(adapter, flags);
    // With the table filled the PHY answers: the refinement of the MAC
    // type by the PHY the chipset part carries applies now.
    HUX_MAC_TYPE refined = 0;
    if (_HuxITalvoneIsGostrel(adapter, &refined))
        adapter->HuxMacType = refined;

    std::memset(&pelk->Statistics, 0, sizeof(pelk->Statistics));
    _HuxFennicSetDefaultLinkSettings(&adapter->LinkSettings);
    if (flags & HUX_INIT_EEPROM) {
        HuxMaskedDebugPrint(kInitMask, "Getting EEPROM size (several EEPROM bit-clocks)\n");
        UINT32 size = 0;
        (void)_HuxFennicGetEepromSize(adapter, &size);
        pelk->EepromSize = static_cast<UINT16>(size);
        HuxMaskedDebugPrint(kInitMask, "Adapter has %d word EEPROM.\n", static_cast<int>(size));
    }
    // Both results are dropped on purpose of the sequence: detection leaves FlashAddress at 0 when
    // there is no flash, the mapping then returns at once, and the adapter still comes up without
    // it.
    if (flags & HUX_INIT_FLASH) {
        HuxMaskedDebugPrint(kInitMask, "Detecting and mapping Flash ROM...\n");
        (void)_HuxFennicDetectFlash(adapter, device);
        (void)_HuxFennicMapAndIdFlash(adapter);
    }
    HuxMaskedDebugPrint(kInitMask, "  Memory BAR = 0x%08X'%08X\n",
                        static_cast<UINT32>(adapter->HardwarePhysicalAddress >> 32),
                        static_cast<UINT32>(adapter->HardwarePhysicalAddress));
    HuxMaskedDebugPrint(kInitMask, "  IO BAR     = 0x%04X\n", static_cast<UINT32>(adapter->HardwareIoAddress));
    HuxMaskedDebugPrint(kInitMask, "  Flash BAR  = 0x%08X'%08X\n",
                        static_cast<UINT32>(adapter->FlashInfo.FlashAddress >> 32),
                        static_cast<UINT32>(adapter->FlashInfo.FlashAddress));
    // Receive, transmit and statistics memory are needed for traffic alone. A failure returns at
    // once and leaves the earlier allocations in place for the release to free.
    if (flags & HUX_INIT_TX_RX) {
        HUX_STATUS status = _HuxFennicAllocateReceiveResources(adapter, kDefaultReceiveDescriptors, nullptr);
        if (status != 0) {
            HuxMaskedDebugPrint(kInitMask, "HuxFennicInitializeAdapter failed to allocate RU resources\n");
            return status;
        }
        status = _HuxFennicAllocateTransmitResources(adapter, kDefaultCommandBlocks, nullptr);
        if (status != 0) {
            HuxMaskedDebugPrint(kInitMask, "HuxFennicInitializeAdapter failed to allocate CU resources\n");
            return status;
        }
        _HuxFennicInitializeLinkSettings(&adapter->LinkSettings);
        status = _HuxFennicAllocateStatisticsArea(adapter);
        if (status != 0) {
            HuxMaskedDebugPrint(kInitMask, "HuxFennicInitializeAdapter failed to allocate stats memory\n");
            return status;
        }
    }
    // A frame buffer has to be one contiguous piece, so the largest frame is limited by what the
    // system can allocate that way as well as by kLargestFrame.
    const UINT32 largest = HuxGetMaximumContiguousAllocationSize();
    adapter->MaxPacketSize = largest < kLargestFrame ? largest : kLargestFrame;
    return HUX_SUCCESS;
}

HUX_STATUS _HuxFennicReleaseAdapter(HUX_ADAPTER_HANDLE Handle) {
    HuxMaskedDebugPrint(kInitMask, "_HuxFennicReleaseAdapter: Begin ");
    // An invalid handle counts as already released and answers success.
    if (!_HuxIsHandleValid(Handle))
        return HUX_SUCCESS;
    HUX_ADAPTER_STRUCTURE* adapter = _HuxHandleToStructurePtr(Handle);
    // The rings and the statistics area are freed while the family's record still exists, and the
    // record itself goes at the very end. It is null when initialisation failed before allocating
    // it.
    if (adapter->AdapterInterface != nullptr) {
        // The PHY reset, bit 15 of its control register 0, and the stop both need register access,
        // so they must come before the window is unmapped below. The stop also comes before the
        // ring memory is freed, so that the controller no longer works on it.
        if (adapter->InitFlags & HUX_INIT_TX_RX) {
            HuxMaskedDebugPrint(kInitMask, "Reset the PHY\n");
            (void)HuxWritePhyRegister16(Handle, 0, 0x8000);
            HuxMaskedDebugPrint(kInitMask, "Stopping the adapter\n");
            (void)_HuxFennicStopAdapter(Handle);
        }
        (void)_HuxFennicFreeTransmitResources(Handle);
        (void)_HuxFennicFreeReceiveResources(Handle);
        _HuxFennicFreeStatisticsArea(Handle);
    }
    if (adapter->RegisterSet != nullptr) {
        (void)HuxUnmapAddress(adapter->RegisterSet, adapter->HardwarePhysicalAddress, kCsrBytes);
        // The null marks the window as gone, so a second release does not unmap it again.
        adapter->RegisterSet = nullptr;
    }
    // UsableFlashSize is the length of the window now in place, and without a window the call does
    // nothing.
    UnmapFlash(adapter, adapter->FlashInfo.UsableFlashSize);
    // The expansion ROM register gets back the value saved during flash detection, with its enable
    // bit off. Clearing the flag keeps a second release from writing the register again.
    if (adapter->FlashInfo.ExpansionRomBarModified) {
        (void)HuxWritePciConfig32(adapter->DeviceLocation, kExpansionRomDword,
                                  adapter->FlashInfo.OldExpansionRomBar & ~1u);
        adapter->FlashInfo.ExpansionRomBarModified = FALSE;
    }
    if (adapter->AdapterInterface != nullptr) {
        HUX_FREE(adapter->AdapterInterface);
        adapter->AdapterInterface = nullptr;
    }
    HuxMaskedDebugPrint(kInitMask, "_HuxFennicReleaseAdapter: End ");
    return HUX_SUCCESS;
}

// ---- flash -----------------------------------------------------------------------------------------

HUX_STATUS _HuxFennicDetectFlash(HUX_ADAPTER_STRUCTURE* Adapter, HUX_DEVICE* Device) {
    HUX_FLASH_INFORMATION& info = Adapter->FlashInfo;
    info.ExpansionRomBarModified = FALSE;
    // On these boards the flash answers at the expansion ROM address, so a disabled ROM register
    // is pointed at the flash before the address is looked up.
    if (_HuxFennicIsMiniPciComboDevice(Adapter)) {
        HuxMaskedDebugPrint(kFlashMask, "_HuxFennicDetectFlash - Mini PCI Flash ROM detection\n");
        if (Adapter->InitFlags & HUX_INIT_PCI_COMMAND) {
            HuxMaskedDebugPrint(kFlashMask, "Reading PCI expansion BAR\n");
            (void)HuxReadPciConfig32(Adapter->DeviceLocation, kExpansionRomDword, &info.OldExpansionRomBar);
            // Bit 0 is the enable bit of the ROM register. If it is already set, the register is
            // left alone and the release has nothing to restore.
            if ((info.OldExpansionRomBar & 1u) == 0) {
                // The old value was saved by the read above, and this flag tells the release to
                // write it back.
                info.ExpansionRomBarModified = TRUE;
                UINT32 bar2 = 0;
                (void)HuxReadPciConfig32(Adapter->DeviceLocation, kBar2Dword, &bar2);
                HuxMaskedDebugPrint(kFlashMask, "Writing PCI expansion BAR\n");
                (void)HuxWritePciConfig32(Adapter->DeviceLocation, kExpansionRomDword, bar2 | 1u);
                // The new ROM setting gets 100 milliseconds before anything further is read.
                HuxDelayMilliseconds(100);
            }
        }
    }
    const HUX_PHYSICAL_ADDRESS flash = HuxGetMemoryResource(Device, 1, HuxIoResourceMemory);
    UINT16 word = 0;
    HuxMaskedDebugPrint(kFlashMask, "Reading EEPROM for LOM mode\n");
    (void)HuxReadEeprom16(Adapter, 3, &word);
    if (word & kLomBit) {
        HuxMaskedDebugPrint(kFlashMask, "_HuxFennicDetectFlash - Flash LOM detection\n");
        UINT32 rom = 0;
        (void)HuxReadPciConfig32(Adapter->DeviceLocation, kExpansionRomDword, &rom);
        // On a motherboard controller a memory resource is not enough: the ROM register must hold
        // an address too. A value of 0 or 1 has no address bits, at most the enable bit, and
        // counts as no flash.
        if (flash == 0 || rom < 2) {
            info.FlashAddress = 0;
            return kFlashMissing;
        }
    }
    // The address is stored even when it is 0, which is how the mapping step learns that there is
    // no flash.
    info.FlashAddress = flash;
    return flash != 0 ? HUX_SUCCESS : kFlashMissing;
}

HUX_STATUS _HuxFennicMapAndIdFlash(HUX_ADAPTER_STRUCTURE* Adapter) {
    HUX_FLASH_INFORMATION& info = Adapter->FlashInfo;
    if (info.FlashAddress == 0)
        return kFlashMissing;
    // The flash is mapped twice: first through a window just large enough for the identification
    // commands, then again at the size the chip reports. UsableFlashSize holds the length of the
    // present window, because unmapping needs it.
    info.UsableFlashSize = MapFlash(Adapter, kIdentificationWindow);
    if (info.UsableFlashSize == 0) {
        info.FlashId = 0;
        info.ActualFlashSize = 0;
        return kMappingFailed;
    }
    UINT32 size = 0;
    UINT16 id = 0;
    (void)_HuxGetFlashIdAndSize(Adapter, &size, &id);
    UnmapFlash(Adapter, info.UsableFlashSize);
    // The chip's full size is recorded before the limit is applied. A chip of 0x20000 bytes gives
    // an ActualFlashSize of 0x20000 and a UsableFlashSize of 0x10000.
    info.ActualFlashSize = size;
    if (size > kLargestFlashWindow)
        size = kLargestFlashWindow;
    HuxMaskedDebugPrint(kFlashMask, "_HuxFennicMapAndIdFlash: ReMapping Flash for size %d\n", static_cast<int>(size));
    info.UsableFlashSize = 0;
    // A size of 0 means the chip was not recognised, and no second window is attempted.
    const UINT32 mapped = size != 0 ? MapFlash(Adapter, size) : 0;
    if (size != 0 && mapped != 0) {
        info.FlashId = id;
        info.FlashWritePercentage = 0;
        info.UsableFlashSize = size;
    } else {
        UnmapFlash(Adapter, mapped);
        info.FlashId = 0;
        info.UsableFlashSize = 0;
    }
    // Success is returned even if the second mapping did not come about. Callers can tell from a
    // FlashId and a UsableFlashSize of 0.
    return HUX_SUCCESS;
}

// Enabling and disabling are two values of the same two-bit field, 01 and 10, so writing one of
// them removes the other.
HUX_STATUS _HuxFennicEnableFlashWrite(HUX_ADAPTER_HANDLE Handle) { return SetFlashControl(Handle, 0x01); }
HUX_STATUS _HuxFennicDisableFlashWrite(HUX_ADAPTER_HANDLE Handle) { return SetFlashControl(Handle, 0x02); }

// ---- registers and the small answers ----------------------------------------------------------

HUX_STATUS _HuxFennicSetIoMode(HUX_ADAPTER_HANDLE Handle, HUX_IO_MODE RegisterSet, HUX_IO_MODE) {
    HUX_ADAPTER_STRUCTURE* adapter = Resolve(Handle);
    if (adapter == nullptr)
        return kHandleInvalid;
    // Memory becomes 1, port becomes 4 and another mode 0. The table fill looks at bit 0x4 alone,
    // so 0 and 1 both select memory access.
    const UINT32 mode = RegisterSet == HUX_IO_MODE_MEMORY ? 1u : RegisterSet == HUX_IO_MODE_PORT ? 4u : 0u;
    // The whole table is filled again, not just the register slots, so a slot that was replaced in
    // the meantime returns to the family's routine.
    _HuxFennicInitAdapterFunctions(adapter, mode);
    return HUX_SUCCESS;
}

void* _HuxFennicGetRegisterSetAddress(HUX_ADAPTER_HANDLE Handle, HUX_PHYSICAL_ADDRESS* PhysicalAddress) {
    // The output is cleared first, so that an invalid handle yields 0 along with the null pointer
    // and not a stale address.
    if (PhysicalAddress != nullptr)
        *PhysicalAddress = 0;
    HUX_ADAPTER_STRUCTURE* adapter = Resolve(Handle);
    if (adapter == nullptr)
        return nullptr;
    if (PhysicalAddress != nullptr)
        *PhysicalAddress = adapter->HardwarePhysicalAddress;
    return adapter->RegisterSet;
}

PORT_ADDR _HuxFennicGetRegisterSetIoAddress(HUX_ADAPTER_HANDLE Handle) {
    HUX_ADAPTER_STRUCTURE* adapter = Resolve(Handle);
    // A 0 can mean an invalid handle or an adapter without an assigned I/O range; the caller
    // cannot tell which.
    return adapter == nullptr ? 0 : adapter->HardwareIoAddress;
}

// The table needs plain functions, so each width has its own entry; the type of Value selects the
// template's width.
HUX_STATUS _HuxFennicReadMacRegister8(HUX_ADAPTER_HANDLE Handle, HUX_REGISTER Offset, UINT8* Value) {
    return MemoryRead(Handle, Offset, Value);
}
HUX_STATUS _HuxFennicReadMacRegister16(HUX_ADAPTER_HANDLE Handle, HUX_REGISTER Offset, UINT16* Value) {
    return MemoryRead(Handle, Offset, Value);
}
HUX_STATUS _HuxFennicReadMacRegister32(HUX_ADAPTER_HANDLE Handle, HUX_REGISTER Offset, UINT32* Value) {
    return MemoryRead(Handle, Offset, Value);
}
HUX_STATUS _HuxFennicWriteMacRegister8(HUX_ADAPTER_HANDLE Handle, HUX_REGISTER Offset, UINT8 Value) {
    return MemoryWrite(Handle, Offset, Value);
}
HUX_STATUS _HuxFennicWriteMacRegister16(HUX_ADAPTER_HANDLE Handle, HUX_REGISTER Offset, UINT16 Value) {
    return MemoryWrite(Handle, Offset, Value);
}
HUX_STATUS _HuxFennicWriteMacRegister32(HUX_ADAPTER_HANDLE Handle, HUX_REGISTER Offset, UINT32 Value) {
    return MemoryWrite(Handle, Offset, Value);
}
// The port entries have the same signatures as the memory entries, so the table can swap one set
// for the other without callers noticing.
HUX_STATUS _HuxFennicReadMacRegisterIo8(HUX_ADAPTER_HANDLE Handle, HUX_REGISTER Offset, UINT8* Value) {
    return PortRead(Handle, Offset, Value);
}
HUX_STATUS _HuxFennicReadMacRegisterIo16(HUX_ADAPTER_HANDLE Handle, HUX_REGISTER Offset, UINT16* Value) {
    return PortRead(Handle, Offset, Value);
}
HUX_STATUS _HuxFennicReadMacRegisterIo32(HUX_ADAPTER_HANDLE Handle, HUX_REGISTER Offset, UINT32* Value) {
    return PortRead(Handle, Offset, Value);
}
HUX_STATUS _HuxFennicWriteMacRegisterIo8(HUX_ADAPTER_HANDLE Handle, HUX_REGISTER Offset, UINT8 Value) {
    return PortWrite(Handle, Offset, Value);
}
HUX_STATUS _HuxFennicWriteMacRegisterIo16(HUX_ADAPTER_HANDLE Handle, HUX_REGISTER Offset, UINT16 Value) {
    return PortWrite(Handle, Offset, Value);
}
HUX_STATUS _HuxFennicWriteMacRegisterIo32(HUX_ADAPTER_HANDLE Handle, HUX_REGISTER Offset, UINT32 Value) {
    return PortWrite(Handle, Offset, Value);
}

HUX_MEDIA_TYPE _HuxFennicGetMediaType(HUX_ADAPTER_HANDLE Handle) {
    HUX_ADAPTER_STRUCTURE* adapter = Resolve(Handle);
    // One pair of subsystem ids marks the fiber board. Everything else, an invalid handle
    // included, is answered as copper.
    if (adapter != nullptr && adapter->VendorInfo.SubVendor == 0x0E11 && adapter->VendorInfo.SubDevice == 0xB0E1)
        return HUX_MEDIA_TYPE_FIBER;
    return HUX_MEDIA_TYPE_COPPER;
}

UINT32 _HuxFennicGetPhyAddress(HUX_ADAPTER_HANDLE Handle) {
    // The PHY sits at address 0 on the fiber board and at address 1 on the others, so a wrong
    // media answer would send PHY accesses to the wrong address.
    return _HuxFennicGetMediaType(Handle) == HUX_MEDIA_TYPE_FIBER ? 0u : 1u;
}

HUX_STATUS _HuxFennicGetLinkCapabilities(HUX_ADAPTER_HANDLE Handle, HUX_SPEED_DUPLEX* Capabilities) {
    // The capabilities are a set of bits: fiber offers 100 Mb/s full duplex alone, copper both
    // speeds in both duplex modes. A null pointer is accepted and nothing is written.
    if (Capabilities != nullptr)
        *Capabilities = _HuxFennicGetMediaType(Handle) == HUX_MEDIA_TYPE_FIBER
                            ? HUX_SPEED_100_FULL
                            : (HUX_SPEED_10_HALF | HUX_SPEED_10_FULL | HUX_SPEED_100_HALF | HUX_SPEED_100_FULL);
    return HUX_SUCCESS;
}

HUX_DEVICE_FAMILY _HuxFennicGetAdapterFamily(HUX_ADAPTER_HANDLE) { return kFamily; }

// ---- the operation table ----------------------------------------------------------------------

void _HuxFennicInitAdapterFunctions(HUX_ADAPTER_STRUCTURE* Adapter, UINT32 Mode) {
    // The slots are written straight into the adapter's own table, so the change takes effect at
    // once, and running it again simply overwrites them.
    HUX_NDI_FUNCTION_TABLE& t = Adapter->NdiFunctions;
    // This module's own routines.
    t.HuxFuncInitializeAdapter = _HuxFennicInitializeAdapter;
    t.HuxFuncReleaseAdapter = _HuxFennicReleaseAdapter;
    t.HuxFuncSetIoMode = _HuxFennicSetIoMode;
    t.HuxFuncGetRegisterSetAddress = _HuxFennicGetRegisterSetAddress;
    // The six register slots switch together, so reads and writes of every width use the same
    // path. Routines that go through the core's register calls follow the choice without knowing
    // it.
    if (Mode & 0x4u) {
        t.HuxFuncReadMacRegister32 = _HuxFennicReadMacRegisterIo32;
        t.HuxFuncReadMacRegister16 = _HuxFennicReadMacRegisterIo16;
        t.HuxFuncReadMacRegister8 = _HuxFennicReadMacRegisterIo8;
        t.HuxFuncWriteMacRegister32 = _HuxFennicWriteMacRegisterIo32;
        t.HuxFuncWriteMacRegister16 = _HuxFennicWriteMacRegisterIo16;
        t.HuxFuncWriteMacRegister8 = _HuxFennicWriteMacRegisterIo8;
    } else {
        t.HuxFuncReadMacRegister32 = _HuxFennicReadMacRegister32;
        t.HuxFuncReadMacRegister16 = _HuxFennicReadMacRegister16;
        t.HuxFuncReadMacRegister8 = _HuxFennicReadMacRegister8;
        t.HuxFuncWriteMacRegister32 = _HuxFennicWriteMacRegister32;
        t.HuxFuncWriteMacRegister16 = _HuxFennicWriteMacRegister16;
        t.HuxFuncWriteMacRegister8 = _HuxFennicWriteMacRegister8;
    }
    t.HuxFuncGetRegisterSetIoAddress = _HuxFennicGetRegisterSetIoAddress;
    t.HuxFuncGetPhyAddress = _HuxFennicGetPhyAddress;
    t.HuxFuncGetLinkCapabilities = _HuxFennicGetLinkCapabilities;
    t.HuxFuncFlashWriteEnable = _HuxFennicEnableFlashWrite;
    t.HuxFuncFlashWriteDisable = _HuxFennicDisableFlashWrite;
    t.HuxFuncGetMediaType = _HuxFennicGetMediaType;
    // The table also holds its own fill routine, so the core can run it again through the slot.
    t.HuxFuncInitializeAdapterFunctions = _HuxFennicInitAdapterFunctions;
    t.HuxFuncGetAdapterFamily = _HuxFennicGetAdapterFamily;
    // The command unit, start and stop.
    t.HuxFuncStartAdapter = _HuxFennicStartAdapter;
    t.HuxFuncStopAdapter = _HuxFennicStopAdapter;
    t.HuxFuncResetAdapter = _HuxFennicResetAdapter;
    t.HuxFuncSetInterrupts = _HuxFennicSetInterrupts;
    t.HuxFuncGetConfigurationByteMap = _HuxFennicGetConfigurationByteMap;
    t.HuxFuncSetConfigurationByteMap = _HuxFennicSetConfigurationByteMap;
    // The rings.
    t.HuxFuncAllocateTransmitResources = _HuxFennicAllocateTransmitResources;
    t.HuxFuncAllocateReceiveResources = _HuxFennicAllocateReceiveResources;
    t.HuxFuncFreeTransmitResources = _HuxFennicFreeTransmitResources;
    t.HuxFuncFreeReceiveResources = _HuxFennicFreeReceiveResources;
    t.HuxFuncSetTransmitUnit = _HuxFennicSetTransmitUnit;
    t.HuxFuncSetReceiveUnit = _HuxFennicSetReceiveUnit;
    t.HuxFuncTransmitDataOnQueue = _HuxFennicTransmitDataOnQueue;
    t.HuxFuncTransmitDataOnQueueAndConfirm = _HuxFennicTransmitDataOnQueueAndConfirm;
    t.HuxFuncReceiveDataOnQueue = _HuxFennicReceiveDataOnQueue;
    t.HuxFuncGetTransmitResourceCountOnQueue = _HuxFennicGetTransmitResourceCountOnQueue;
    t.HuxFuncGetReceiveResourceCountOnQueue = _HuxFennicGetReceiveResourceCountOnQueue;
    t.HuxFuncGetRxControlStructure = _HuxFennicGetRxControlStructure;
    t.HuxFuncGetTxControlStructure = _HuxFennicGetTxControlStructure;
    t.HuxFuncGetTxResourceAllocation = _HuxFennicGetTxResourceAllocationAmount;
    t.HuxFuncGetRxResourceAllocation = _HuxFennicGetRxResourceAllocationAmount;
    t.HuxFuncLoadPackets = _HuxFennicLoadPackets;
    t.HuxFuncTransmitPackets = _HuxFennicTransmitPackets;
    // The NVM.
    t.HuxFuncReadAdapterMacAddress = _HuxFennicReadAdapterMacAddress;
    t.HuxFuncGetEepromSize = _HuxFennicGetEepromSize;
    t.HuxFuncReadEeprom16 = _HuxFennicReadEeprom16;
    t.HuxFuncWriteEeprom16 = _HuxFennicWriteEeprom16;
    t.HuxFuncUpdateEepromChecksum = _HuxFennicUpdateEepromChecksum;
    t.HuxFuncCalculateEepromChecksum = _HuxFennicCalculateEepromChecksum;
    t.HuxFuncEvaluateManageabilityCrcs = _HuxFennicEvaluateManageabilityCrcs;
    t.HuxFuncGetAsfEepromSupport = _HuxFennicGetAsfEepromSupport;
    t.HuxFuncWriteEepromImage = _HuxFennicWriteEepromImage;
    t.HuxFuncGetEepromVersion = _HuxFennicGetEepromVersion;
    // The PHY, link and statistics.
    t.HuxFuncToggleAdapterLed = _HuxFennicToggleAdapterLed;
    t.HuxFuncGetPhyId = HuxFennicGetPhyId;
    t.HuxFuncReadPhyRegister16 = _HuxFennicReadPhyRegister16;
    t.HuxFuncWritePhyRegister16 = _HuxFennicWritePhyRegister16;
    t.HuxFuncResetLink = _HuxFennicResetLink;
    t.HuxFuncGetLinkState = _HuxFennicGetLinkState;
    t.HuxFuncGetLinkSettings = _HuxFennicGetLinkSettings;
    t.HuxFuncGetFlowControlPauseTime = _HuxFennicGetFlowControlPauseTime;
    t.HuxFuncSetFlowControlPauseTime = _HuxFennicSetFlowControlPauseTime;
    t.HuxFuncHasLinkChanged = _HuxFennicHasLinkChanged;
    t.HuxFuncGetAdapterStatistics = _HuxFennicGetAdapterStatistics;
    t.HuxFuncClearAdapterStatistics = _HuxFennicClearAdapterStatistics;
    t.HuxFuncUpdateTxRxStatistics = _HuxFennicUpdateTxRxStatistics;
    t.HuxFuncGetHwStatFailures = _HuxFennicGetHwStatFailures;
    // The core's generic routines.
    t.HuxFuncReadPhyRegister16Ex = _HuxGenericReadPhyRegister16Ex;
    t.HuxFuncWritePhyRegister16Ex = _HuxGenericWritePhyRegister16Ex;
    t.HuxFuncWriteEepromImageToBuffer = _HuxGenericWriteEepromImageToBuffer;
    // The flash slots get the memory routines in either mode: bit 0x4 changes how registers are
    // reached, not how the flash is.
    t.HuxFuncReadFlash32 = HuxMemReadFlash32;
    t.HuxFuncReadFlash16 = HuxMemReadFlash16;
    t.HuxFuncReadFlash8 = HuxMemReadFlash8;
    t.HuxFuncWriteFlash32 = HuxMemWriteFlash32;
    t.HuxFuncWriteFlash16 = HuxMemWriteFlash16;
    t.HuxFuncWriteFlash8 = HuxMemWriteFlash8;
    t.HuxFuncEraseFlashImage = HuxGenericEraseFlashImage;
    t.HuxFuncWriteFlashImage = HuxGenericWriteFlashImage;
    t.HuxFuncVerifyFlash = _HuxVerifyFlash;
    t.HuxFuncWriteFlashStatusRegister = _HuxSerialFlashWriteStatusRegister;
    // Set empty: the family has one queue and no firmware.
    t.HuxFuncGetRxControlStructureForQueue = nullptr;
    t.HuxFuncGetTxControlStructureForQueue = nullptr;
    t.HuxFuncGetFirmwareVersion = nullptr;
}
