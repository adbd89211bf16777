// The first 10-gigabit family's adapter initialisation and release, start,
// stop and reset, register access through the memory window or the
// offset/data port pair, the flash window, the packet FIFOs and the fill of
// the adapter's operation table.
#include "sorvel_i.h"

#include <cstring>

#include "core/devicegen_i.h"
#include "core/flash/huxflash.h"
#include "core/huxmodules_support.h"
#include "os/hwbus_i.h"

using namespace hux_sorvel;

namespace {

constexpr UINT32 kInitMask = 0x200;
// The flash's identification map reaches byte 0x5555, where the parallel
// chips take their id command (the window accessors refuse a byte at the
// window's size).
constexpr UINT32 kIdentificationWindow = 0x5556;
constexpr UINT32 kPciDword39 = 0x39;
// Indexed by two bits of NVM word 15, so the four entries cover each possible index and no bounds
// check is needed.
constexpr UINT32 kNvmFlashSizes[4] = {0x10000, 0x20000, 0x40000, 0x80000};

// Turns an invalid handle into a null pointer, so that the methods below need a single null test
// before they use the adapter. It takes no ownership.
HUX_ADAPTER_STRUCTURE* Resolve(HUX_ADAPTER_HANDLE Handle) {
    return _HuxIsHandleValid(Handle) ? _HuxHandleToStructurePtr(Handle) : nullptr;
}

// A 32-bit register at `Offset` lies wholly inside the 128 KiB register
// window (the end computed wide, so that no offset wraps back into it);
// the ports reach the same registers, so they take the same rule.
bool InsideWindow(HUX_REGISTER Offset) { return static_cast<UINT64>(Offset) + sizeof(UINT32) <= kRegisterWindow; }

// Length must be the length of the mapping now in place, because the record does not tell this
// helper which of the two windows, identification or final, is mapped.
void UnmapFlash(HUX_ADAPTER_STRUCTURE* Adapter, UINT32 Length) {
    HUX_FLASH_INFORMATION& info = Adapter->FlashInfo;
    if (info.MappedFlashAddress == nullptr)
        return;
    (void)HuxUnmapAddress(info.MappedFlashAddress, info.FlashAddress, Length);
    // Clearing the pointer makes a second call return at the test above, which lets the release
    // call this whether or not a window exists.
    info.MappedFlashAddress = nullptr;
}

// Returns the length granted by the mapping, or 0 when there is no window. The pointer in
// FlashInfo is overwritten on success, so an earlier window must be unmapped first or its address
// is lost.
UINT32 MapFlash(HUX_ADAPTER_STRUCTURE* Adapter, UINT32 Length) {
    void* window = nullptr;
    UINT32 granted = Length;
    // A zero length stops here before the mapping call is made; _HuxSorvelMapAndIdFlash relies on
    // that when no chip size was found.
    if (Length == 0 || HuxMmapAddress(&window, Adapter->FlashInfo.FlashAddress, &granted) != 0 || window == nullptr)
        return 0;
    Adapter->FlashInfo.MappedFlashAddress = window;
    return granted;
}

// FlashAddress is left alone, so the physical address stays known. The zero FlashId is one of the
// things that make HuxSorvelGetFlashAddress answer kFlashMissing.
void NoFlashWindow(HUX_FLASH_INFORMATION& Info) {
    Info.FlashId = 0;
    Info.UsableFlashSize = 0;
    Info.ActualFlashSize = 0;
}

} // namespace

// ---- identity and initialisation --------------------------------------------------------------

BOOLEAN _HuxSorvelSetMacIdFromPci(HUX_ADAPTER_STRUCTURE* Adapter) {
    // The interface record must be allocated before this runs, because the type is stored in it as
    // well as in the adapter.
    HUX_PLADD_INTERFACE* pladd = SorvelInterfaceOf(Adapter);
    const bool family = hux::IsOneOf(Adapter->VendorInfo.Device, Global_SorvelDeviceIds);
    // Both type fields are written on either outcome, so a device outside the family leaves 0 and
    // pladd_mac_unknown behind, not an earlier type. The FALSE that follows ends the
    // initialisation with kInitFailed.
    Adapter->HuxMacType = family ? HUX_SORVEL_MAC_TYPE : 0;
    pladd->Shared.mac_type = family ? pladd_farrinog : pladd_mac_unknown;
    return family ? TRUE : FALSE;
}

void _HuxSorvelGetMemoryAddress(HUX_ADAPTER_STRUCTURE* Adapter, HUX_DEVICE* Device) {
    // The physical address is recorded before the mapping is tried, so it stays available for the
    // debug print and the unmapping.
    Adapter->HardwarePhysicalAddress = HuxGetMemoryResource(Device, 0, HuxIoResourceMemory);
    // A register window that is already mapped is kept; mapping again would overwrite the pointer
    // needed to unmap the first one.
    if (Adapter->HardwarePhysicalAddress == 0 || Adapter->RegisterSet != nullptr)
        return;
    void* window = nullptr;
    UINT32 length = kRegisterWindow;
    // A failed mapping is not reported from here. RegisterSet stays null, and the initialisation
    // tests that pointer afterwards.
    if (HuxMmapAddress(&window, Adapter->HardwarePhysicalAddress, &length) == 0)
        Adapter->RegisterSet = static_cast<UINT8*>(window);
}

HUX_STATUS _HuxSorvelDetectFlash(HUX_ADAPTER_STRUCTURE* Adapter, HUX_DEVICE* Device) {
    // Memory resource 1 is the flash, as resource 0 is the register window. A zero address means
    // no flash, and the initialisation carries on without it.
    Adapter->FlashInfo.FlashAddress = HuxGetMemoryResource(Device, 1, HuxIoResourceMemory);
    return Adapter->FlashInfo.FlashAddress != 0 ? HUX_SUCCESS : kFlashMissing;
}

HUX_STATUS _HuxSorvelMapAndIdFlash(HUX_ADAPTER_STRUCTURE* Adapter) {
    // The flash is mapped twice: first a small window, just large enough to identify the chip,
    // then the window that stays. The final length is the smaller of the chip's size and the size
    // named by the NVM image.
    HUX_FLASH_INFORMATION& info = Adapter->FlashInfo;
    if (info.FlashAddress == 0)
        return kFlashMissing;
    // A window that cannot be mapped leaves no window at all.
    info.UsableFlashSize = MapFlash(Adapter, kIdentificationWindow);
    if (info.UsableFlashSize == 0) {
        NoFlashWindow(info);
        return kMappingFailed;
    }
    UINT32 chip = 0;
    UINT16 id = 0;
    (void)_HuxGetFlashIdAndSize(Adapter, &chip, &id);
    // The identification window goes before the final one is mapped, with the length that was
    // granted for it. MapFlash would otherwise replace the pointer and leave the first mapping
    // with no one to release it.
    UnmapFlash(Adapter, info.UsableFlashSize);
    // The image names the flash size when its checksum holds.
    UINT16 checksum = 0, stored = 0, word15 = 0;
    (void)HuxCalculateEepromChecksum(Adapter, &checksum);
    (void)HuxReadEeprom16(Adapter, PLADD_EEPROM_CHECKSUM_WORD, &stored);
    // An image whose checksum does not match has no say in the size, and the flash is then taken
    // as 64 KiB at most.
    UINT32 named = 0x10000;
    if (checksum == stored) {
        (void)HuxReadEeprom16(Adapter, 15, &word15);
        // Bits 9 and 10 of the word select the size. For example, 0x0400 shifted right by 9 is 2,
        // which selects 0x40000, or 256 KiB; a word of 0 selects the same 0x10000 as the default.
        named = kNvmFlashSizes[(word15 >> 9) & 0x3u];
    }
    // ActualFlashSize keeps the chip's own size even when a smaller window is mapped. A chip of
    // 0x80000 bytes with an image naming 0x20000 ends with 0x80000 here and 0x20000 in
    // UsableFlashSize.
    info.ActualFlashSize = chip;
    const UINT32 size = chip < named ? chip : named;
    const UINT32 mapped = MapFlash(Adapter, size);
    if (mapped == 0) {
        NoFlashWindow(info);
        // Two cases meet here. A size of 0 means that no chip size was found, which counts as
        // success without a window; with any other size the mapping itself failed.
        return size == 0 ? HUX_SUCCESS : kMappingFailed;
    }
    // The id is stored here once the final window exists, which matches HuxSorvelGetFlashAddress
    // asking for both an id and a mapped pointer.
    info.FlashId = id;
    info.FlashWritePercentage = 0;
    info.UsableFlashSize = size;
    return HUX_SUCCESS;
}

HUX_STATUS _HuxSorvelInitializeAdapter(HUX_DEVICE_LOCATION Location, void* Device, HUX_ADAPTER_HANDLE* Handle,
                                       UINT32 InitFlags) {
    (void)Location;
    HuxMaskedDebugPrint(kInitMask, "Entering _HuxSorvelInitializeAdapter\n");
    // Device is passed as an untyped pointer and is cast to HUX_DEVICE further down, so the caller
    // must pass a pointer to that type.
    if (Handle == nullptr || Device == nullptr)
        return HUX_INVALID_PARAMETER;
    HUX_ADAPTER_STRUCTURE* adapter = _HuxHandleToStructurePtr(*Handle);
    if (adapter == nullptr)
        return kHandleInvalid;
    auto* device = static_cast<HUX_DEVICE*>(Device);
    // On the failure paths below the record stays hung on the adapter; the
    // release, in its slot from here on, frees it.
    adapter->AdapterInterface = HUX_ALLOC(sizeof(HUX_PLADD_INTERFACE));
    if (adapter->AdapterInterface == nullptr)
        return kAllocationFailed;
    // Zeroing the record at once means that a release after an early failure finds cleared ring
    // controls in it instead of whatever the allocation held.
    std::memset(adapter->AdapterInterface, 0, sizeof(HUX_PLADD_INTERFACE));
    adapter->NdiFunctions.HuxFuncReleaseAdapter = HuxSorvelReleaseAdapter;
    HUX_PLADD_INTERFACE* pladd = SorvelInterfaceOf(adapter);
    if (!_HuxSorvelSetMacIdFromPci(adapter))
        return kInitFailed;
    // This comes before the first register access. In PCI the command register's memory enable bit
    // decides whether a device answers in its memory window at all.
    if (InitFlags & HUX_INIT_PCI_COMMAND)
        (void)_HuxSetUpCommandRegister(&adapter->DeviceLocation, TRUE);
    _HuxSorvelGetMemoryAddress(adapter, device);
    HuxMaskedDebugPrint(kInitMask, "Hardware physical address: 0x%08x'%08x\n",
                        static_cast<UINT32>(adapter->HardwarePhysicalAddress >> 32),
                        static_cast<UINT32>(adapter->HardwarePhysicalAddress));
    (void)_HuxGenericGetIoAddress(adapter, device, &adapter->HardwareIoAddress);
    HuxMaskedDebugPrint(kInitMask, "Hardware Port I/O address: 0x%04x\n",
                        static_cast<UINT32>(adapter->HardwareIoAddress));
    (void)_HuxSorvelDetectFlash(adapter, device);
    HuxMaskedDebugPrint(kInitMask, "Flash physical address: 0x%08x'%08x\n",
                        static_cast<UINT32>(adapter->FlashInfo.FlashAddress >> 32),
                        static_cast<UINT32>(adapter->FlashInfo.FlashAddress));
    // The memory window is required even when the port accessors are to be used. The test stands
    // before the table fill and the status read, so no register is touched through a null base.
    if (adapter->RegisterSet == nullptr) {
        HuxMaskedDebugPrint(kInitMask, "Register set address is NULL. Cannot continue init\n");
        return kInitFailed;
    }
    if (InitFlags & HUX_INIT_PCI_COMMAND) {
        UINT32 dword = 0;
        // The write happens when the read succeeded and at least one of the four bits in 0x2E is
        // missing from bits 16 to 23. Extra bits alone do not trigger it: 0x00FE0008 is left as it
        // is.
        if (HuxReadPciConfig32(adapter->DeviceLocation, kPciDword39, &dword) == 0 &&
            (dword & 0x002E0000u) != 0x002E0000u) {
            // The whole byte in bits 16 to 23 is replaced and the other three bytes are kept, so
            // 0x00220008 becomes 0x002E0008.
            dword = (dword & ~0x00FF0000u) | 0x002E0000u;
            HuxMaskedDebugPrint(kInitMask, "Setting pci dword 0x39 = 0x%08x\n", dword);
            (void)HuxWritePciConfig32(adapter->DeviceLocation, kPciDword39, dword);
        }
    }
    // The initialisation flags double as the table's mode: bit 0x4 selects the port accessors, and
    // without it the memory accessors go in. The core register calls below depend on these slots.
    _HuxSorvelInitAdapterFunctions(adapter, InitFlags);
    // With the table filled the status register answers: PCI-X or not.
    UINT32 status = 0;
    (void)HuxReadMacRegister32(adapter, kStatus, &status);
    // The status variable starts at 0, so a read that stores nothing is taken as not PCI-X.
    if (status & 0x2000u) {
        HuxMaskedDebugPrint(kInitMask, "PCI-X mode detected - adapter is in PCI-X mode\n");
        adapter->IsPciXMode = TRUE;
    } else {
        HuxMaskedDebugPrint(kInitMask, "PCI-X mode is not detected - adapter is not in PCI-X mode\n");
    }
    if (InitFlags & (HUX_INIT_EEPROM | HUX_INIT_TX_RX)) {
        UINT32 words = 0;
        (void)HuxGetEepromSize(adapter, &words);
    }
    // The defaults must be set before the shared record is filled, because its flow control type
    // is taken from them a few lines below.
    _HuxSorvelSetDefaultLinkSettings(&adapter->LinkSettings);
    pladd_hw& hw = pladd->Shared;
    // The shared record borrows the adapter's mapping and does not own it; the release unmaps it
    // through RegisterSet.
    hw.hw_addr = adapter->RegisterSet;
    // This is what lets the first HuxSorvelStartAdapter do its work; with FALSE it would return
    // success at once.
    hw.adapter_stopped = TRUE;
    hw.back = adapter;
    // The value is cast without translation, so the link settings' flow control values and
    // pladd_fc_type must share the same numbering.
    hw.fc.type = static_cast<pladd_fc_type>(adapter->LinkSettings.AutoNegAdvertisedFlowControl);
    hw.vendor_id = adapter->VendorInfo.Vendor;
    hw.device_id = adapter->VendorInfo.Device;
    hw.subsystem_vendor_id = adapter->VendorInfo.SubVendor;
    hw.subsystem_id = adapter->VendorInfo.SubDevice;
    hw.revision_id = adapter->VendorInfo.Revision;
    hw.io_base = adapter->HardwareIoAddress;
    // Flash mapping comes after the table fill because it also reads the NVM. Its result is
    // dropped, so an adapter whose flash cannot be mapped still initialises.
    if (InitFlags & HUX_INIT_FLASH) {
        HuxMaskedDebugPrint(kInitMask, "Mapping the flash\n");
        (void)_HuxSorvelMapAndIdFlash(adapter);
    }
    std::memset(&pladd->TxControl, 0, sizeof(pladd->TxControl));
    std::memset(&pladd->RxControl, 0, sizeof(pladd->RxControl));
    const UINT32 largest = HuxGetMaximumContiguousAllocationSize();
    // The packet size is held to the smaller of two limits: what can be allocated in one
    // contiguous piece, and kLargestBuffer.
    adapter->MaxPacketSize = largest < kLargestBuffer ? largest : kLargestBuffer;
    return HUX_SUCCESS;
}

HUX_STATUS HuxSorvelReleaseAdapter(HUX_ADAPTER_HANDLE Handle) {
    HUX_ADAPTER_STRUCTURE* adapter = Resolve(Handle);
    // An invalid handle counts as already released and gives success.
    if (adapter == nullptr)
        return HUX_SUCCESS;
    // Stopping and freeing the rings need the interface record. When its allocation failed, the
    // release skips to the unmapping.
    if (adapter->AdapterInterface != nullptr) {
        // The initialisation fills the release slot early, but the stop slot waits for the full
        // table fill. The pointer test covers a release after a failure between the two.
        if ((adapter->InitFlags & HUX_INIT_TX_RX) && adapter->NdiFunctions.HuxFuncStopAdapter != nullptr) {
            HuxMaskedDebugPrint(kInitMask, "Stopping adapter\n");
            (void)HuxStopAdapter(Handle);
            // The pause lies between switching off the transmit and receive units and freeing the
            // rings they work on, so the three steps must keep this order.
            HuxDelayMilliseconds(10);
        }
        HuxMaskedDebugPrint(kInitMask, "Freeing tx/rx resources\n");
        (void)HuxSorvelFreeTransmitResources(Handle);
        (void)HuxSorvelFreeReceiveResources(Handle);
    }
    HuxMaskedDebugPrint(kInitMask, "Unmapping register set and flash\n");
    // The stop above writes registers, so the window may go no earlier than this. Its length is
    // the one requested in _HuxSorvelGetMemoryAddress.
    if (adapter->RegisterSet != nullptr) {
        (void)HuxUnmapAddress(adapter->RegisterSet, adapter->HardwarePhysicalAddress, kRegisterWindow);
        adapter->RegisterSet = nullptr;
    }
    UnmapFlash(adapter, adapter->FlashInfo.UsableFlashSize);
    // The record goes last, as the ring release above works on it. Clearing the pointer keeps a
    // repeated release from freeing it twice; the adapter structure itself is not freed here.
    if (adapter->AdapterInterface != nullptr) {
        HUX_FREE(adapter->AdapterInterface);
        adapter->AdapterInterface = nullptr;
    }
    return HUX_SUCCESS;
}

// ---- start, stop and reset ----------------------------------------------------------------------

BOOLEAN _HuxSorvelInitHardware(HUX_ADAPTER_STRUCTURE* Adapter) {
    // Hardware that is already initialised is not initialised again. HuxSorvelResetAdapter clears
    // this flag to force another pass.
    if (Adapter->AdapterInitialized)
        return TRUE;
    pladd_hw& hw = SorvelInterfaceOf(Adapter)->Shared;
    // The push fills this index and the pop below takes it back, so no early return may be added
    // between the two or the debug mask stays changed.
    UINT32 index = 0;
    (void)HuxDebugPrintCheckAndPushMask(PLADD_DEBUG_MASK, PLADD_DEBUG_MASK, &index, TRUE);
    // The address is read into the shared record first, so that it is in place when pladd_init_hw
    // works on the same record.
    pladd_get_ee_mac_addr(&hw, hw.curr_mac_addr);
    // The result is kept as the flag itself, so after a failure the next call tries again.
    Adapter->AdapterInitialized = pladd_init_hw(&hw);
    (void)HuxDebugPrintCheckAndPopMask(PLADD_DEBUG_MASK, index);
    return Adapter->AdapterInitialized;
}

// The transmit control and frame size registers are written whole, while the receive control and
// device control registers are read first and have bits added. What the hardware initialisation
// set in those two therefore survives.
void _HuxKesperonSetupTxRxDefaults(HUX_ADAPTER_STRUCTURE* Adapter) {
    (void)HuxWriteMacRegister32(Adapter, kTctl, 5);
    (void)HuxWriteMacRegister32(Adapter, kRctl, _HuxReadMacReg(Adapter, kRctl) | 0x04038018u);
    (void)HuxWriteMacRegister32(Adapter, kCtrl, _HuxReadMacReg(Adapter, kCtrl) | 0x10u);
    (void)HuxWriteMacRegister32(Adapter, kMaxFrameSize, 0xFFFF0000u);
}

// A start runs in a fixed order: hardware initialisation, ring allocation, ring locations, and
// then the control register defaults. Without HUX_INIT_TX_RX none of these steps runs and the call
// just reports success.
HUX_STATUS HuxSorvelStartAdapter(HUX_ADAPTER_HANDLE Handle) {
    HUX_ADAPTER_STRUCTURE* adapter = Resolve(Handle);
    HUX_PLADD_INTERFACE* pladd = SorvelInterfaceOf(adapter);
    if (pladd == nullptr)
        return kHandleInvalid;
    // An adapter that is already running is left alone, so a second start does not allocate the
    // rings again.
    if (!pladd->Shared.adapter_stopped)
        return HUX_SUCCESS;
    const bool full = (adapter->InitFlags & HUX_INIT_TX_RX) != 0;
    BOOLEAN initialized = FALSE;
    if (full) {
        // A FALSE here does not end the start. The rings are still allocated and set up, and just
        // the control register defaults at the end are skipped.
        initialized = _HuxSorvelInitHardware(adapter);
        // The hardware initialisation marks the adapter started; a ring that
        // cannot be allocated marks it stopped again, so that the start
        // asked again allocates it instead of answering at once.
        HUX_STATUS status = HuxSorvelAllocateTransmitResources(Handle, 0, nullptr);
        if (status != 0) {
            HuxMaskedDebugPrint(kInitMask, "HuxSorvelStartAdapter failed to allocate TX resources\n");
            pladd->Shared.adapter_stopped = TRUE;
            return status;
        }
        status = HuxSorvelAllocateReceiveResources(Handle, 0, nullptr);
        if (status != 0) {
            HuxMaskedDebugPrint(kInitMask, "HuxSorvelStartAdapter failed to allocate RX resources\n");
            pladd->Shared.adapter_stopped = TRUE;
            return status;
        }
        HuxMaskedDebugPrint(kInitMask, "Setting up tx/rx resources and programming HW descriptor ring locations\n");
        (void)_HuxSorvelSetupTxRxResources(adapter);
    }
    // The ring locations are programmed before this point, so the transmit and receive control
    // registers are written with the rings already in place.
    if (initialized && full) {
        HuxMaskedDebugPrint(kInitMask, "Setup tctl and rctl registers\n");
        _HuxKesperonSetupTxRxDefaults(adapter);
    } else {
        HuxMaskedDebugPrint(kInitMask, "Skipping TX/RX register setup.\n");
    }
    return HUX_SUCCESS;
}

// Interrupts go off first, then the transmit unit, then the receive unit. Their results are
// dropped, so the adapter is marked stopped even if one of them fails. The rings stay allocated,
// and AdapterInitialized is not changed.
HUX_STATUS HuxSorvelStopAdapter(HUX_ADAPTER_HANDLE Handle) {
    HUX_PLADD_INTERFACE* pladd = SorvelInterfaceOf(Resolve(Handle));
    if (pladd == nullptr)
        return kHandleInvalid;
    (void)HuxSetInterrupts(Handle, FALSE);
    (void)HuxSetTransmitUnit(Handle, FALSE);
    (void)HuxSetReceiveUnit(Handle, FALSE);
    pladd->Shared.adapter_stopped = TRUE;
    return HUX_SUCCESS;
}

HUX_STATUS HuxSorvelResetAdapter(HUX_ADAPTER_HANDLE Handle) {
    HUX_ADAPTER_STRUCTURE* adapter = Resolve(Handle);
    HUX_PLADD_INTERFACE* pladd = SorvelInterfaceOf(adapter);
    if (pladd == nullptr)
        return kHandleInvalid;
    (void)HuxSorvelStopAdapter(Handle);
    // A reset discards the link settings chosen earlier. The flow control type has to be copied
    // again, because the shared record holds its own copy.
    _HuxSorvelSetDefaultLinkSettings(&adapter->LinkSettings);
    pladd->Shared.fc.type = static_cast<pladd_fc_type>(adapter->LinkSettings.AutoNegAdvertisedFlowControl);
    // Both marks matter to the start that follows: the stop has set adapter_stopped, without which
    // the start would return at once, and this one makes the hardware initialisation run again.
    adapter->AdapterInitialized = FALSE;
    return HuxSorvelStartAdapter(Handle);
}

// ---- registers ----------------------------------------------------------------------------------------

HUX_STATUS HuxSorvelReadMacRegister32(HUX_ADAPTER_HANDLE Handle, HUX_REGISTER Offset, UINT32* Value) {
    HUX_ADAPTER_STRUCTURE* adapter = Resolve(Handle);
    if (adapter == nullptr)
        return kHandleInvalid;
    // The offset is tested before the address is formed, so a refused offset leads to no device
    // access and leaves the caller's value unchanged.
    if (!InsideWindow(Offset))
        return kInvalidMacRegister;
    if (Value == nullptr)
        return HUX_INVALID_PARAMETER;
    *Value = HuxReadRegister32(adapter->RegisterSet + Offset);
    return HUX_SUCCESS;
}

HUX_STATUS HuxSorvelWriteMacRegister32(HUX_ADAPTER_HANDLE Handle, HUX_REGISTER Offset, UINT32 Value) {
    HUX_ADAPTER_STRUCTURE* adapter = Resolve(Handle);
    if (adapter == nullptr)
        return kHandleInvalid;
    if (!InsideWindow(Offset))
        return kInvalidMacRegister;
    (void)HuxWriteRegister32(adapter->RegisterSet + Offset, Value);
    return HUX_SUCCESS;
}

HUX_STATUS HuxSorvelReadMacRegisterIo32(HUX_ADAPTER_HANDLE Handle, HUX_REGISTER Offset, UINT32* Value) {
    HUX_ADAPTER_STRUCTURE* adapter = Resolve(Handle);
    if (adapter == nullptr)
        return kHandleInvalid;
    if (!InsideWindow(Offset))
        return kInvalidMacRegister;
    if (Value == nullptr)
        return HUX_INVALID_PARAMETER;
    // A port base of 0 means that the adapter has no port range. Otherwise the offset goes to the
    // base port and the data is read 4 bytes above it; nothing else may use the pair in between,
    // or the data would belong to another register.
    if (adapter->HardwareIoAddress == 0)
        return kNoPortBase;
    (void)HuxWritePort32(adapter->HardwareIoAddress, Offset);
    *Value = HuxReadPort32(static_cast<PORT_ADDR>(adapter->HardwareIoAddress + 4));
    return HUX_SUCCESS;
}

HUX_STATUS HuxSorvelWriteMacRegisterIo32(HUX_ADAPTER_HANDLE Handle, HUX_REGISTER Offset, UINT32 Value) {
    HUX_ADAPTER_STRUCTURE* adapter = Resolve(Handle);
    if (adapter == nullptr)
        return kHandleInvalid;
    if (!InsideWindow(Offset))
        return kInvalidMacRegister;
    // Same pair as in the read: the offset must be written first, since it selects the register
    // that the write to the data port reaches.
    if (adapter->HardwareIoAddress == 0)
        return kNoPortBase;
    (void)HuxWritePort32(adapter->HardwareIoAddress, Offset);
    (void)HuxWritePort32(static_cast<PORT_ADDR>(adapter->HardwareIoAddress + 4), Value);
    return HUX_SUCCESS;
}

void* HuxSorvelGetRegisterSetAddress(HUX_ADAPTER_HANDLE Handle, HUX_PHYSICAL_ADDRESS* PhysicalAddress) {
    // The optional output is cleared before the handle is tested, so an invalid handle yields a
    // null pointer together with a physical address of 0.
    if (PhysicalAddress != nullptr)
        *PhysicalAddress = 0;
    HUX_ADAPTER_STRUCTURE* adapter = Resolve(Handle);
    if (adapter == nullptr)
        return nullptr;
    if (PhysicalAddress != nullptr)
        *PhysicalAddress = adapter->HardwarePhysicalAddress;
    return adapter->RegisterSet;
}

PORT_ADDR HuxSorvelGetRegisterSetIoAddress(HUX_ADAPTER_HANDLE Handle) {
    HUX_ADAPTER_STRUCTURE* adapter = Resolve(Handle);
    // An invalid handle and an adapter without a port range both give 0, so the caller cannot tell
    // them apart.
    return adapter == nullptr ? 0 : adapter->HardwareIoAddress;
}

HUX_STATUS _HuxSorvelSetIoMode(HUX_ADAPTER_HANDLE Handle, HUX_IO_MODE RegisterSet, HUX_IO_MODE) {
    HUX_ADAPTER_STRUCTURE* adapter = Resolve(Handle);
    if (adapter == nullptr)
        return kHandleInvalid;
    // Changing the mode refills the whole table, so a slot replaced by hand since the last fill is
    // lost as well. The fill tests just bit 0x4, so the 1 for memory and the 0 for other modes
    // both lead to the memory accessors.
    _HuxSorvelInitAdapterFunctions(adapter, RegisterSet == HUX_IO_MODE_MEMORY ? 1u
                                            : RegisterSet == HUX_IO_MODE_PORT ? 4u
                                                                              : 0u);
    return HUX_SUCCESS;
}

// ---- small answers, flash control and the FIFOs -----------------------------------------------------

HUX_MEDIA_TYPE _HuxSorvelGetMediaType(HUX_ADAPTER_HANDLE) { return HUX_MEDIA_TYPE_FIBER; }

HUX_STATUS _HuxSorvelGetLinkCapabilities(HUX_ADAPTER_HANDLE, HUX_SPEED_DUPLEX* Capabilities) {
    if (Capabilities != nullptr)
        *Capabilities = HUX_SPEED_10G_FULL;
    return HUX_SUCCESS;
}

HUX_DEVICE_FAMILY _HuxSorvelGetAdapterFamily(HUX_ADAPTER_HANDLE) { return kFamily; }

HUX_STATUS _HuxSorvelSetStoreBadPacket(HUX_ADAPTER_HANDLE Handle, BOOLEAN Enable) {
    // The register is read first so that a single bit, 0x4, changes. Enable is compared with TRUE
    // exactly, so a nonzero value other than TRUE clears the bit.
    const UINT32 rctl = _HuxReadMacReg(Handle, kRctl);
    (void)HuxWriteMacRegister32(Handle, kRctl, Enable == TRUE ? (rctl | 0x4u) : (rctl & ~0x4u));
    return HUX_SUCCESS;
}

// Enabling and disabling flash writes both replace the whole register, with 0x20 or 0x10, and keep
// no earlier bits. The status of the write is passed on to the caller.
HUX_STATUS _HuxSorvelEnableFlashWrites(HUX_ADAPTER_HANDLE Handle) { return HuxWriteMacRegister32(Handle, kEec, 0x20); }
HUX_STATUS _HuxSorvelDisableFlashWrites(HUX_ADAPTER_HANDLE Handle) { return HuxWriteMacRegister32(Handle, kEec, 0x10); }

HUX_STATUS HuxSorvelGetFlashAddress(HUX_ADAPTER_HANDLE Handle, void** VirtualAddress, HUX_PHYSICAL_ADDRESS* Physical) {
    HUX_ADAPTER_STRUCTURE* adapter = Resolve(Handle);
    if (adapter == nullptr)
        return kHandleInvalid;
    if (VirtualAddress == nullptr)
        return HUX_INVALID_PARAMETER;
    const HUX_FLASH_INFORMATION& info = adapter->FlashInfo;
    // An id, a physical address and a live mapping must all be present; otherwise the outputs are
    // left untouched. The returned pointer still belongs to the adapter and is invalid once the
    // release has unmapped the flash.
    if (info.FlashId == 0 || info.FlashAddress == 0 || info.MappedFlashAddress == nullptr)
        return kFlashMissing;
    *VirtualAddress = info.MappedFlashAddress;
    if (Physical != nullptr)
        *Physical = info.FlashAddress;
    return HUX_SUCCESS;
}

UINT32 HuxSorvelGetFifoSize(HUX_ADAPTER_HANDLE) { return kFifoBytes; }

HUX_STATUS _HuxSorvelGetFifoRange(HUX_ADAPTER_HANDLE, HUX_FIFO_TYPE Type, UINT32* Start, UINT32* End) {
    // The ranges are counted in dwords and their ends are exclusive: receive runs from 0 to
    // kRxFifoBytes / 4, and transmit from there to kFifoDwords. A type other than HUX_FIFO_TYPE_RX
    // is answered as transmit.
    const bool receive = Type == HUX_FIFO_TYPE_RX;
    if (Start != nullptr)
        *Start = receive ? 0 : kRxFifoBytes / 4;
    if (End != nullptr)
        *End = receive ? kRxFifoBytes / 4 : kFifoDwords;
    return HUX_SUCCESS;
}

HUX_STATUS _HuxSorvelReadFifo32(HUX_ADAPTER_HANDLE Handle, UINT32 DwordOffset, UINT32* Value) {
    // The dword offset is checked before it is turned into bytes, so a
    // large one cannot wrap into the FIFO.
    if (Resolve(Handle) == nullptr || Value == nullptr || DwordOffset >= kFifoDwords)
        return HUX_INVALID_PARAMETER;
    const UINT32 bytes = DwordOffset * 4;
    // The FIFO is seen through a window of 1024 dwords, or 4 KiB. Dword 1030 is byte 0x1018: the
    // page register gets 0x1000 and the read is made 0x18 bytes into the window, provided the byte
    // lies in the receive part.
    const UINT32 within = (DwordOffset % 1024) * 4;
    // The receive FIFO comes first in the combined numbering, and the transmit page is counted
    // from its end. The position within the page is taken from the combined offset for both, which
    // agrees for transmit as long as kRxFifoBytes is a multiple of 4096.
    if (bytes < kRxFifoBytes) {
        (void)HuxWriteMacRegister32(Handle, kRxFifoPage, bytes & ~0xFFFu);
        return HuxReadMacRegister32(Handle, kRxFifoWindow + within, Value);
    }
    (void)HuxWriteMacRegister32(Handle, kTxFifoPage, (bytes - kRxFifoBytes) & ~0xFFFu);
    // The page must be selected before this read, and it stays selected afterwards.
    return HuxReadMacRegister32(Handle, kTxFifoWindow + within, Value);
}

// ---- the operation table -------------------------------------------------------------------------------

void _HuxSorvelInitAdapterFunctions(HUX_ADAPTER_STRUCTURE* Adapter, UINT32 Mode) {
    // Runs during initialisation and again from _HuxSorvelSetIoMode. Mode affects just the two
    // 32-bit register slots; the others get the same value on each fill.
    HUX_NDI_FUNCTION_TABLE& t = Adapter->NdiFunctions;
    t.HuxFuncInitializeAdapter = _HuxSorvelInitializeAdapter;
    // The initialisation has put this in already, ahead of its first failure after the allocation;
    // the fill repeats it.
    t.HuxFuncReleaseAdapter = HuxSorvelReleaseAdapter;
    t.HuxFuncStartAdapter = HuxSorvelStartAdapter;
    t.HuxFuncStopAdapter = HuxSorvelStopAdapter;
    t.HuxFuncResetAdapter = HuxSorvelResetAdapter;
    t.HuxFuncSetIoMode = _HuxSorvelSetIoMode;
    t.HuxFuncGetRegisterSetAddress = HuxSorvelGetRegisterSetAddress;
    // Just this bit is looked at, so a mode of 0 or one with other bits set gives access through
    // the memory window.
    if (Mode & 0x4u) {
        t.HuxFuncReadMacRegister32 = HuxSorvelReadMacRegisterIo32;
        t.HuxFuncWriteMacRegister32 = HuxSorvelWriteMacRegisterIo32;
    } else {
        t.HuxFuncReadMacRegister32 = HuxSorvelReadMacRegister32;
        t.HuxFuncWriteMacRegister32 = HuxSorvelWriteMacRegister32;
    }
    // The table offers register access in 32 bits alone. The narrower slots are cleared
    // explicitly, so an earlier value does not survive a refill.
    t.HuxFuncReadMacRegister16 = nullptr;
    t.HuxFuncReadMacRegister8 = nullptr;
    t.HuxFuncWriteMacRegister16 = nullptr;
    t.HuxFuncWriteMacRegister8 = nullptr;
    t.HuxFuncGetRegisterSetIoAddress = HuxSorvelGetRegisterSetIoAddress;
    t.HuxFuncGetLinkCapabilities = _HuxSorvelGetLinkCapabilities;
    t.HuxFuncGetFlashAddress = HuxSorvelGetFlashAddress;
    t.HuxFuncFlashWriteEnable = _HuxSorvelEnableFlashWrites;
    t.HuxFuncFlashWriteDisable = _HuxSorvelDisableFlashWrites;
    t.HuxFuncGetMediaType = _HuxSorvelGetMediaType;
    // The fill routine sits in its own table, so it can be run again through the slot.
    t.HuxFuncInitializeAdapterFunctions = _HuxSorvelInitAdapterFunctions;
    t.HuxFuncGetFifoSize = HuxSorvelGetFifoSize;
    t.HuxFuncReadFifo32 = _HuxSorvelReadFifo32;
    t.HuxFuncGetFifoRange = _HuxSorvelGetFifoRange;
    t.HuxFuncGetAdapterFamily = _HuxSorvelGetAdapterFamily;
    t.HuxFuncSetStoreBadPacket = _HuxSorvelSetStoreBadPacket;
    // Link and PHY.
    t.HuxFuncToggleAdapterLed = HuxSorvelToggleAdapterLed;
    t.HuxFuncGetPhyAddress = HuxSorvelGetPhyAddress;
    t.HuxFuncGetPhyId = HuxSorvelGetPhyId;
    t.HuxFuncReadPhyRegister16 = HuxSorvelReadPhyRegister16;
    t.HuxFuncWritePhyRegister16 = HuxSorvelWritePhyRegister16;
    t.HuxFuncResetLink = HuxSorvelResetLink;
    t.HuxFuncGetLinkState = HuxSorvelGetLinkState;
    t.HuxFuncGetLinkSettings = HuxSorvelGetLinkSettings;
    t.HuxFuncHasLinkChanged = HuxSorvelHasLinkChanged;
    t.HuxFuncSetPhyDevice = _HuxSorvelSetPhyDevice;
    t.HuxFuncGetFlowControlPauseTime = HuxSorvelGetFlowControlPauseTime;
    t.HuxFuncSetFlowControlPauseTime = HuxSorvelSetFlowControlPauseTime;
    // The NVM.
    t.HuxFuncReadAdapterMacAddress = HuxSorvelReadAdapterMacAddress;
    t.HuxFuncGetEepromSize = HuxSorvelGetEepromSize;
    t.HuxFuncReadEeprom16 = HuxSorvelReadEeprom16;
    t.HuxFuncWriteEeprom16 = HuxSorvelWriteEeprom16;
    t.HuxFuncUpdateEepromChecksum = HuxSorvelUpdateEepromChecksum;
    t.HuxFuncCalculateEepromChecksum = HuxSorvelCalculateEepromChecksum;
    t.HuxFuncWriteEepromImage = HuxSorvelWriteEepromImage;
    // The rings.
    t.HuxFuncAllocateTransmitResources = HuxSorvelAllocateTransmitResources;
    // HuxSorvelStartAdapter and HuxSorvelReleaseAdapter call the ring routines by name, so
    // replacing the allocate or free slots does not change what a start or release does.
    t.HuxFuncAllocateReceiveResources = HuxSorvelAllocateReceiveResources;
    t.HuxFuncFreeTransmitResources = HuxSorvelFreeTransmitResources;
    t.HuxFuncFreeReceiveResources = HuxSorvelFreeReceiveResources;
    t.HuxFuncSetTransmitUnit = HuxSorvelSetTransmitUnit;
    t.HuxFuncSetReceiveUnit = HuxSorvelSetReceiveUnit;
    t.HuxFuncSetInterrupts = HuxSorvelSetInterrupts;
    t.HuxFuncTransmitDataOnQueue = _HuxSorvelTransmitDataOnQueue;
    t.HuxFuncTransmitDataOnQueueAndConfirm = _HuxSorvelTransmitDataOnQueueAndConfirm;
    t.HuxFuncTransmitDescriptorOnQueue = _HuxSorvelTransmitDescriptorOnQueue;
    t.HuxFuncReceiveDataOnQueue = _HuxSorvelReceiveDataOnQueue;
    t.HuxFuncReceiveDataAndDescriptorOnQueue = _HuxSorvelReceiveDataAndDescriptorOnQueue;
    t.HuxFuncGetTransmitResourceCountOnQueue = _HuxSorvelGetTransmitResourceCountOnQueue;
    t.HuxFuncGetReceiveResourceCountOnQueue = _HuxSorvelGetReceiveResourceCountOnQueue;
    t.HuxFuncTransmitDataAndDescriptorOnQueue = _HuxSorvelTransmitDataAndDescriptorOnQueue;
    t.HuxFuncGetRxControlStructure = HuxSorvelGetRxControlStructure;
    t.HuxFuncGetTxControlStructure = HuxSorvelGetTxControlStructure;
    t.HuxFuncGetTxResourceAllocation = _HuxSorvelGetTxResourceAllocationAmount;
    t.HuxFuncGetRxResourceAllocation = _HuxSorvelGetRxResourceAllocationAmount;
    t.HuxFuncLoadPackets = _HuxSorvelLoadPackets;
    t.HuxFuncTransmitPackets = _HuxSorvelTransmitPackets;
    // Statistics.
    t.HuxFuncGetAdapterStatistics = HuxSorvelGetAdapterStatistics;
    t.HuxFuncClearAdapterStatistics = HuxSorvelClearAdapterStatistics;
    t.HuxFuncUpdateTxRxStatistics = HuxSorvelUpdateTxRxStatistics;
    t.HuxFuncGetHwStatFailures = _HuxSorvelGetHwStatFailures;
    // The core's generic routines.
    t.HuxFuncReadPhyRegister16Ex = _HuxGenericReadPhyRegister16Ex;
    t.HuxFuncWritePhyRegister16Ex = _HuxGenericWritePhyRegister16Ex;
    t.HuxFuncWriteEepromImageToBuffer = _HuxGenericWriteEepromImageToBuffer;
    // The flash slots are filled whether or not a flash was found, so a filled slot is no sign of
    // one; HuxSorvelGetFlashAddress tells whether a window exists.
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
    // Set empty.
    t.HuxFuncGetFlashSize = nullptr;
    // The chip id, flash size and write percentage have no routine here, though the adapter's
    // FlashInfo holds fields for them. Writing null also clears whatever a slot held before the
    // fill.
    t.HuxFuncGetFlashChipId = nullptr;
    t.HuxFuncGetFlashChipIdString = nullptr;
    t.HuxFuncGetFlashWritePercentage = nullptr;
    t.HuxFuncGetRxControlStructureForQueue = nullptr;
    t.HuxFuncGetTxControlStructureForQueue = nullptr;
}
