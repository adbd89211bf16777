// A physical function of the 10-gigabit family from opening to release: the
// interface record, the register, MSI-X and flash windows, the chip layer's
// set-up, default link settings, queue and buffer sizes; and the start,
// stop, reset and release operations of the table.
#include <cstring>

#include "core/huxtxpool.h"
#include "os/hwbus_i.h"
#include "quorin_api.h"
#include "quorin_i.h"
#include "quorin_mbx.h"

using namespace hux_quorin;

namespace quorin_i {

// These three are single-bit debug print masks, bits 9, 10 and 11, for opening, release and start.
// Two prints of the opening path carry a further bit beside the first: 0x10200 on entry and
// 0x80200 for the flash address.
constexpr UINT32 kInitMask = 0x200;
constexpr UINT32 kReleaseMask = 0x400;
constexpr UINT32 kStartMask = 0x800;

// Together with the I/O port bit below this selects how registers are reached without the memory
// window; an opening that asks for both is refused. When no window can be mapped, initialisation
// itself clears the port bit and sets this one.
constexpr UINT32 kCsrViaConfigSpace = 0x2;
constexpr UINT32 kCsrViaIoPorts = 0x4;
constexpr UINT32 kNvmAndFlash = HUX_INIT_FLASH | HUX_INIT_EEPROM;

constexpr UINT32 kStatusRegister = 0x00008;
constexpr UINT32 kControlRegister = 0x00000;
// Bit 3. Reset sets it on the first two generations and then polls for it to read back as zero.
constexpr UINT32 kControlLinkReset = 0x8;
constexpr UINT32 kExtendedControl = 0x00018;
constexpr UINT32 kDriverLoaded = 0x10000000;
constexpr UINT32 kDebugProbeRegister = 0x05010;
constexpr UINT32 kFlashPresenceGen2 = 0x110F4;
// One of bits 8, 9, 10 and 13 read as set is enough to count the flash as present.
constexpr UINT32 kFlashPresenceGen2Mask = 0x2700;
constexpr UINT32 kFlashPresenceGen4 = 0x11048;
constexpr UINT32 kFlashPresenceGen4Mask = 0x1C4;
// The flash begins right behind the registers, so the two offsets equal the lengths
// RegisterWindowSize gives: 0x20000 up to the third generation, 0x40000 from the fourth on. If one
// changes, the other has to follow.
constexpr UINT32 kFlashWindowOffsetGen2 = 0x20000;
constexpr UINT32 kFlashWindowOffsetGen4 = 0x40000;
constexpr UINT32 kMaxPacketCap = 0x4000;

HUX_QUORIN_INTERFACE* InterfaceOf(HUX_ADAPTER_HANDLE Handle) { return _HuxQuorinInterface(Handle); }

// Takes the pointer by reference so that it is null afterwards and a second call does nothing. The
// length has to match the one used for mapping, which is why callers derive it from the same
// function or constant.
void Unmap(void*& Address, HUX_PHYSICAL_ADDRESS Physical, UINT32 Length) {
    if (Address != nullptr)
        (void)HuxUnmapAddress(Address, Physical, Length);
    Address = nullptr;
}

// Undoes what a failed initialisation had set up: the windows it mapped and
// the interface record it attached, so the core's release of the failed
// adapter finds nothing left of the module. The operation table is cleared
// too: the core keeps the handle of a failed opening, and the routines the
// fill had stored would reach the freed record; with the table empty every
// public call on that handle answers "Not Implemented" instead.
HUX_STATUS FailInitialization(HUX_ADAPTER_STRUCTURE* Adapter, HUX_STATUS Status) {
    // RegisterSet is a UINT8 pointer and cannot bind to the helper's void*& parameter, so a local
    // copy is unmapped and the field is cleared separately.
    void* registers = Adapter->RegisterSet;
    Unmap(registers, Adapter->HardwarePhysicalAddress, RegisterWindowSize(Adapter->HuxMacType));
    Adapter->RegisterSet = nullptr;
    void* msix = Adapter->MsixAddress;
    Unmap(msix, Adapter->MsixPhysicalAddress, kMsixWindow);
    Adapter->MsixAddress = nullptr;
    HUX_FREE(Adapter->AdapterInterface);
    Adapter->AdapterInterface = nullptr;
    std::memset(&Adapter->NdiFunctions, 0, sizeof(Adapter->NdiFunctions));
    return Status;
}

// What the chip layer needs before its set-up runs.
void PrepareChipRecord(HUX_ADAPTER_STRUCTURE* Adapter) {
    // Needs AdapterInterface allocated, since the chip record lies inside it. The record is wiped
    // whole first, so a value set in it before this call is lost.
    quorin_hw* hw = _HuxQuorinHw(Adapter);
    *hw = quorin_hw{};
    hw->hw_addr = Adapter->RegisterSet;
    hw->back = Adapter;
    // Start does its work only while this is TRUE, so a freshly opened adapter has to begin as
    // stopped.
    hw->adapter_stopped = TRUE;
    hw->device_id = Adapter->VendorInfo.Device;
    hw->vendor_id = Adapter->VendorInfo.Vendor;
    hw->subsystem_device_id = Adapter->VendorInfo.SubDevice;
    hw->subsystem_vendor_id = Adapter->VendorInfo.SubVendor;
    hw->revision_id = Adapter->VendorInfo.Revision;
    hw->fc.disable_fc_autoneg = TRUE;
    hw->phy.smart_speed = quorin_smart_speed_off;
    // Just the starting value: reset sets it anew from whether a PHY reset is blocked.
    hw->force_full_reset = TRUE;
}

// On the third generation a register that reads back its complement marks
// a debug-mode part; the first value is put back then.
void ProbeDebugMode(HUX_ADAPTER_STRUCTURE* Adapter) {
    // The complement of the value read is written, say 0x0000FFFF for 0xFFFF0000, and the register
    // is read again. If it ignored the write, both reads agree and nothing more happens; any
    // difference, not just the full complement, sets debug_mode.
    const UINT32 first = _HuxReadMacReg(Adapter, kDebugProbeRegister);
    (void)HuxWriteMacRegister32(Adapter, kDebugProbeRegister, ~first);
    const UINT32 second = _HuxReadMacReg(Adapter, kDebugProbeRegister);
    if (second != first) {
        _HuxQuorinHw(Adapter)->mac.debug_mode = TRUE;
        (void)HuxWriteMacRegister32(Adapter, kDebugProbeRegister, first);
    }
}

} // namespace quorin_i

// On kMacGesmaro the descriptor caches take 1024 per queue, so 32 transmit queues give 32768. The
// queue counts must therefore be set before this runs, as initialisation does.
void _HuxQuorinSetFifoSizes(HUX_ADAPTER_STRUCTURE* Adapter, BOOLEAN AfterReset) {
    HUX_QUORIN_INTERFACE* quorin = _HuxQuorinInterface(Adapter);
    const HUX_MAC_TYPE mac = Adapter->HuxMacType;
    if (mac == kMacGesmaro) {
        quorin->TxFifoSize = 0x50000;
        quorin->TxDescriptorCacheSize = quorin->NumberOfTxQueues * 1024;
        quorin->RxDescriptorCacheSize = quorin->NumberOfRxQueues * 1024;
    } else {
        quorin->TxFifoSize = 0x28000;
        quorin->TxDescriptorCacheSize = 0x14000;
        quorin->RxDescriptorCacheSize = 0x870;
    }
    // The first two generations have their receive size from initialisation
    // on, as a reset sets it: a start before the first reset would otherwise
    // give receive packet buffer 0 no room at all.
    (void)AfterReset;
    // 0x60000 is 384 KiB and 0x80000 is 512 KiB.
    quorin->RxFifoSize = mac > kMacHalbrine ? 0x60000u : 0x80000u;
}

// Maps the register window and keeps it only if a register can be read through it. Nothing is
// returned: the caller sees a failure by the null pointer, and the physical address is cleared
// with it. A pointer that is already set is kept, and just the physical address is refreshed.
void _HuxQuorinGetMemoryAddress(HUX_ADAPTER_STRUCTURE* Adapter, HUX_DEVICE* Device, UINT8** VirtualAddress,
                                HUX_PHYSICAL_ADDRESS* PhysicalAddress) {
    *PhysicalAddress = HuxGetMemoryResource(Device, 0, HuxIoResourceMemory);
    if (*VirtualAddress != nullptr || *PhysicalAddress == 0)
        return;
    void* window = nullptr;
    UINT32 length = RegisterWindowSize(Adapter->HuxMacType);
    if (HuxMmapAddress(&window, *PhysicalAddress, &length) != 0 || window == nullptr) {
        *VirtualAddress = nullptr;
        *PhysicalAddress = 0;
        return;
    }
    *VirtualAddress = static_cast<UINT8*>(window);
    if (_HuxQuorinTestRegisterAccess(Adapter) != 0) {
        // The window answers nothing useful: it is dropped and unmapped.
        (void)HuxUnmapAddress(window, *PhysicalAddress, length);
        *VirtualAddress = nullptr;
        *PhysicalAddress = 0;
    }
}

// Calls the module's register read by name, because the operation table is filled only after the
// window has been mapped. An error of that read is passed on unchanged.
HUX_STATUS _HuxQuorinTestRegisterAccess(HUX_ADAPTER_STRUCTURE* Adapter) {
    UINT32 value = 0;
    const HUX_STATUS status = _HuxQuorinReadMacRegister32(Adapter, quorin_i::kStatusRegister, &value);
    if (status != 0)
        return status;
    // A PCI read that no device answers completes as all ones, so this value tells a dead window
    // from a live one.
    if (value == 0xFFFFFFFFu) {
        HuxMaskedDebugPrint(quorin_i::kInitMask,
                            "_HuxQuorinTestRegisterAccess: Cannot access to registers - the read register value "
                            "is 0x%X\n",
                            value);
        return kRegistersInaccessible;
    }
    return HUX_SUCCESS;
}

// The first MAC type looks in memory resource 2 and falls back to resource 1; later types go to 1
// directly. A null result does not stop the opening, which just stores it in MsixAddress.
UINT8* _HuxQuorinGetMsixAddress(HUX_ADAPTER_STRUCTURE* Adapter, HUX_DEVICE* Device) {
    HUX_PHYSICAL_ADDRESS physical = 0;
    if (Adapter->HuxMacType <= kMacGesmaro)
        physical = HuxGetMemoryResource(Device, 2, HuxIoResourceMemory);
    if (physical == 0)
        physical = HuxGetMemoryResource(Device, 1, HuxIoResourceMemory);
    Adapter->MsixPhysicalAddress = physical;
    if (physical == 0)
        return nullptr;
    void* window = nullptr;
    UINT32 length = kMsixWindow;
    if (HuxMmapAddress(&window, physical, &length) != 0)
        return nullptr;
    return static_cast<UINT8*>(window);
}

// Finds where the flash lies without mapping it: in its own memory resource on the first MAC type,
// behind the registers on later ones if a presence bit is set. Registers at 0xF0000000 on
// kMacHalbrine give a flash at 0xF0020000.
HUX_STATUS _HuxQuorinStoreFlashAddress(HUX_ADAPTER_STRUCTURE* Adapter, HUX_DEVICE* Device) {
    const HUX_MAC_TYPE mac = Adapter->HuxMacType;
    HUX_PHYSICAL_ADDRESS address = 0;
    if (mac <= kMacGesmaro) {
        address = HuxGetMemoryResource(Device, 1, HuxIoResourceMemory);
    } else if (mac <= kMacPendrow) {
        if ((_HuxReadMacReg(Adapter, quorin_i::kFlashPresenceGen2) & quorin_i::kFlashPresenceGen2Mask) != 0)
            address = Adapter->HardwarePhysicalAddress + quorin_i::kFlashWindowOffsetGen2;
    } else if ((_HuxReadMacReg(Adapter, quorin_i::kFlashPresenceGen4) & quorin_i::kFlashPresenceGen4Mask) != 0) {
        address = Adapter->HardwarePhysicalAddress + quorin_i::kFlashWindowOffsetGen4;
    }
    Adapter->FlashInfo.FlashAddress = address;
    HuxMaskedDebugPrint(0x80200, "Flash Physical Address: %08X'%08X\n", static_cast<UINT32>(address >> 32),
                        static_cast<UINT32>(address));
    return address != 0 ? HUX_SUCCESS : kFlashDoesNotExist;
}

// Puts the supported speeds into exactly one of the two speed fields and marks the other
// HUX_SPEED_DUPLEX_INVALID. The chip layer's status is dropped, so if the call leaves its outputs
// alone, the start values give a forced speed of 0.
void _HuxQuorinSetupDefaultLinkSettings(HUX_ADAPTER_HANDLE Handle, HUX_LINK_SETTINGS* LinkSettings) {
    LinkSettings->Size = sizeof(HUX_LINK_SETTINGS);
    LinkSettings->AutoNegAdvertisedFlowControl = HUX_FLOW_CONTROL_NONE;
    LinkSettings->LoopbackMode = HUX_LOOPBACK_MODE_NONE;
    quorin_link_speed speed = 0;
    BOOLEAN autoneg = FALSE;
    (void)quorin_get_link_capabilities(_HuxQuorinHw(Handle), &speed, &autoneg);
    LinkSettings->AutoNegEnabled = autoneg;
    // The chip layer's speed bits are the core's speed and duplex bits.
    if (autoneg) {
        LinkSettings->AutoNegAdvertisedSpeedDuplex = speed;
        LinkSettings->ForcedSpeedDuplex = HUX_SPEED_DUPLEX_INVALID;
    } else {
        LinkSettings->ForcedSpeedDuplex = speed;
        LinkSettings->AutoNegAdvertisedSpeedDuplex = HUX_SPEED_DUPLEX_INVALID;
    }
}

// A read-modify-write, so that the register's other bits are kept.
void _HuxQuorinSetDriverLoadedBit(HUX_ADAPTER_HANDLE Handle, BOOLEAN Loaded) {
    UINT32 value = 0;
    (void)HuxReadMacRegister32(Handle, quorin_i::kExtendedControl, &value);
    value = Loaded ? (value | quorin_i::kDriverLoaded) : (value & ~quorin_i::kDriverLoaded);
    (void)HuxWriteMacRegister32(Handle, quorin_i::kExtendedControl, value);
}

// Opens the adapter in a fixed order: flags, interface record, MAC type, register access,
// operation table, chip layer, link and flash, queue arrays, sizes. Later steps rest on earlier
// ones. Once the record is allocated, errors have to leave through FailInitialization, or the
// half-built record and table would stay attached.
HUX_STATUS _HuxQuorinInitializeAdapter(HUX_DEVICE_LOCATION DeviceLocation, void* DeviceInfo, HUX_ADAPTER_HANDLE* Handle,
                                       UINT32 InitFlags) {
    (void)DeviceLocation;
    HuxMaskedDebugPrint(0x10200, "Entering _HuxQuorinInitializeAdapter\n");
    if (Handle == nullptr || DeviceInfo == nullptr)
        return HUX_INVALID_PARAMETER;
    // *Handle must already hold a valid adapter record; this routine fills it in and does not
    // create one.
    HUX_ADAPTER_STRUCTURE* adapter = _HuxHandleToStructurePtr(*Handle);
    if (adapter == nullptr || !_HuxIsHandleValid(adapter))
        return kHandleInvalid;
    auto* device = static_cast<HUX_DEVICE*>(DeviceInfo);

    UINT32 flags = InitFlags;
    // A virtual function seen as an ordinary PCI function gets no NVM,
    // flash or transmit/receive set-up.
    if (_HuxQuorinIsVirtualFunction(adapter->VendorInfo.Device))
        flags &= 0xFF;
    if ((flags & quorin_i::kCsrViaConfigSpace) != 0 && (flags & quorin_i::kCsrViaIoPorts) != 0)
        return HUX_INVALID_PARAMETER;
    adapter->InitFlags = flags;

    adapter->AdapterInterface = HUX_ALLOC(sizeof(HUX_QUORIN_INTERFACE));
    if (adapter->AdapterInterface == nullptr)
        return kAllocationFailed;
    HUX_QUORIN_INTERFACE* quorin = quorin_i::InterfaceOf(adapter);

    if (!_HuxQuorinSetMacTypeFromPci(adapter) || adapter->HuxMacType == 0)
        return quorin_i::FailInitialization(adapter, kInitFailed);
    const HUX_MAC_TYPE mac = adapter->HuxMacType;

    if ((flags & HUX_INIT_PCI_COMMAND) != 0)
        (void)_HuxSetUpCommandRegister(&adapter->DeviceLocation, TRUE);

    if ((flags & quorin_i::kCsrViaConfigSpace) != 0)
        HuxMaskedDebugPrint(quorin_i::kInitMask, "Access to the CSR via PCI I/O Configuration Space is forced\n");
    else
        _HuxQuorinGetMemoryAddress(adapter, device, &adapter->RegisterSet, &adapter->HardwarePhysicalAddress);

    // The pointer is null either because configuration-space access was asked for or because
    // mapping failed. Both cases go on through configuration space, and the opening fails only if
    // that is not supported.
    if (adapter->RegisterSet == nullptr) {
        HuxMaskedDebugPrint(quorin_i::kInitMask,
                            "Device could not get mapped memory address or access CSR via PCI I/O was forced\n");
        flags = (flags & ~quorin_i::kCsrViaIoPorts) | quorin_i::kCsrViaConfigSpace;
        adapter->InitFlags = flags;
        // Filled ahead of the general call below, because the support question that follows is a
        // public call and those go through the table.
        _HuxQuorinInitAdapterFunctions(adapter, flags);
        if (!HuxIsPciCsrSupported(adapter))
            return quorin_i::FailInitialization(adapter, kInitFailed);
    } else if ((flags & quorin_i::kCsrViaConfigSpace) == 0) {
        HuxMaskedDebugPrint(quorin_i::kInitMask, "Hardware physical address: 0x%08x'%08x\n",
                            static_cast<UINT32>(adapter->HardwarePhysicalAddress >> 32),
                            static_cast<UINT32>(adapter->HardwarePhysicalAddress));
        adapter->MsixAddress = _HuxQuorinGetMsixAddress(adapter, device);
        (void)_HuxGenericGetIoAddress(nullptr, device, &adapter->HardwareIoAddress);
        HuxMaskedDebugPrint(quorin_i::kInitMask, "Hardware Port I/O address: 0x%04x\n", adapter->HardwareIoAddress);
    }

    _HuxQuorinInitAdapterFunctions(adapter, flags);
    std::memset(&quorin->HwStats, 0, sizeof(quorin->HwStats));

    // From the third generation on, NVM and flash are one device: asking
    // for either gives both.
    if (mac > kMacHalbrine && (flags & quorin_i::kNvmAndFlash) != 0) {
        // On these MAC types a request for HUX_INIT_EEPROM alone therefore takes the flash branch
        // further down as well.
        flags |= quorin_i::kNvmAndFlash;
        adapter->InitFlags = flags;
    }

    quorin_i::PrepareChipRecord(adapter);
    quorin_hw* hw = &quorin->Shared;
    (void)quorin_init_shared_code(hw);
    if (hw->phy.ops.init != nullptr)
        (void)hw->phy.ops.init(hw);
    quorin_init_mbx_params_pf(hw);
    // Assigned after the chip layer's set-up, so whatever that put into these two fields is
    // replaced.
    hw->eeprom.semaphore_delay = 0;
    hw->allow_unsupported_sfp = TRUE;

    // Both branches set the link defaults and record where the flash lies; mapping and identifying
    // it needs HUX_INIT_FLASH.
    if ((flags & HUX_INIT_FLASH) != 0) {
        if (mac == kMacPendrow)
            quorin_i::ProbeDebugMode(adapter);
        _HuxQuorinSetupDefaultLinkSettings(adapter, &adapter->LinkSettings);
        // Cleared before the address is stored, because FlashAddress is part of this structure.
        std::memset(&adapter->FlashInfo, 0, sizeof(adapter->FlashInfo));
        (void)_HuxQuorinStoreFlashAddress(adapter, device);
        HuxMaskedDebugPrint(quorin_i::kInitMask, "Mapping the flash\n");
        _HuxQuorinSetFlashDetectRegisters(adapter);
        (void)_HuxQuorinMapAndIdFlash(adapter);
    } else {
        _HuxQuorinSetupDefaultLinkSettings(adapter, &adapter->LinkSettings);
        std::memset(&adapter->FlashInfo, 0, sizeof(adapter->FlashInfo));
        (void)_HuxQuorinStoreFlashAddress(adapter, device);
    }

    quorin->NumberOfTxQueues = quorin_get_num_of_tx_queues(hw);
    quorin->NumberOfRxQueues = quorin_get_num_of_rx_queues(hw);
    HuxMaskedDebugPrint(quorin_i::kInitMask, "Queue Counts: Tx = %d, Rx = %d\n",
                        static_cast<int>(quorin->NumberOfTxQueues), static_cast<int>(quorin->NumberOfRxQueues));
    quorin->TxControl =
        static_cast<QUORIN_TX_CONTROL_STRUCT*>(HUX_ALLOC(sizeof(QUORIN_TX_CONTROL_STRUCT) * quorin->NumberOfTxQueues));
    quorin->RxControl =
        static_cast<QUORIN_RX_CONTROL_STRUCT*>(HUX_ALLOC(sizeof(QUORIN_RX_CONTROL_STRUCT) * quorin->NumberOfRxQueues));
    // Every queue road indexes the two arrays: an open without them would
    // answer success for an adapter whose start cannot work.
    if (quorin->TxControl == nullptr || quorin->RxControl == nullptr) {
        HUX_FREE(quorin->TxControl);
        HUX_FREE(quorin->RxControl);
        return quorin_i::FailInitialization(adapter, kAllocationFailed);
    }

    quorin->TxFifoCfg = QUORIN_TX_SINGLE_FIFO;
    quorin->RxFifoCfg = QUORIN_RX_SINGLE_FIFO;
    _HuxQuorinSetFifoSizes(adapter, FALSE);
    // A largest contiguous allocation of 8192 bytes gives a limit of 8192, one of 65536 gives
    // 16384.
    const UINT32 largest = HuxGetMaximumContiguousAllocationSize();
    adapter->MaxPacketSize = largest < quorin_i::kMaxPacketCap ? largest : quorin_i::kMaxPacketCap;

    if ((flags & HUX_INIT_TX_RX) != 0) {
        _HuxQuorinSetDriverLoadedBit(adapter, TRUE);
        (void)quorin_set_phy_power(hw, TRUE);
        (void)_HuxQuorinInitializeOffloadCapabilities(adapter);
        _HuxQuorinInitOffloadDefaults(adapter);
    } else {
        (void)_HuxQuorinInitializeOffloadCapabilities(adapter);
    }

    _HuxQuorinIcspDetectRegister(adapter);
    if (mac == kMacSembrik || mac == kMacRastovelSoc2)
        adapter->IsSocDevice = TRUE;
    return HUX_SUCCESS;
}

// Brings the chip up and, for an adapter opened for traffic, allocates the rings, programs them,
// lays out the packet buffers and applies the transmit and then the receive defaults.
HUX_STATUS _HuxQuorinStartAdapter(HUX_ADAPTER_HANDLE Handle) {
    if (!_HuxIsHandleValid(Handle) || Handle->AdapterInterface == nullptr)
        return kHandleInvalid;
    quorin_hw* hw = _HuxQuorinHw(Handle);
    if (!hw->adapter_stopped)
        return HUX_SUCCESS;
    // The result is looked at only after the rings are set up: if the chip layer failed, the
    // register set-up is skipped and the caller still gets HUX_SUCCESS.
    const INT32 started = quorin_start_hw(hw);
    // The chip layer's start marks the adapter started; a later step that
    // fails marks it stopped again, so that the start asked again does the
    // work instead of answering at once for an adapter without its rings.
    const auto fail = [hw](HUX_STATUS status) {
        hw->adapter_stopped = TRUE;
        return status;
    };
    const bool traffic = (Handle->InitFlags & HUX_INIT_TX_RX) != 0;
    if (traffic) {
        HUX_STATUS status = _HuxQuorinAllocateTransmitResources(Handle, 0xFFFFFFFFu, nullptr);
        if (status != HUX_SUCCESS) {
            HuxMaskedDebugPrint(quorin_i::kStartMask, "HuxQuorinStartAdapter failed to allocate TX resources\n");
            return fail(status);
        }
        status = _HuxQuorinAllocateReceiveResources(Handle, 0xFFFFFFFFu, nullptr);
        if (status != HUX_SUCCESS) {
            HuxMaskedDebugPrint(quorin_i::kStartMask, "HuxQuorinStartAdapter failed to allocate RX resources\n");
            return fail(status);
        }
        HuxMaskedDebugPrint(quorin_i::kStartMask,
                            "Setting up tx/rx resources and programming HW descriptor ring locations\n");
        status = _HuxQuorinSetupTxRxResources(Handle);
        if (status != HUX_SUCCESS) {
            HuxMaskedDebugPrint(quorin_i::kStartMask, "HuxQuorinStartAdapter setup TX and RX resources failed\n");
            return fail(status);
        }
    }
    if (started != QUORIN_SUCCESS || !traffic) {
        HuxMaskedDebugPrint(quorin_i::kStartMask, "Skipping TX/RX register setup.\n");
        return HUX_SUCCESS;
    }
    HUX_QUORIN_INTERFACE* quorin = quorin_i::InterfaceOf(Handle);
    (void)_HuxQuorinSetNumberOfTxPB(Handle, quorin->TxFifoCfg);
    (void)_HuxQuorinSetNumberOfRxPB(Handle, quorin->RxFifoCfg);
    HuxMaskedDebugPrint(quorin_i::kStartMask, "Setup tx and rx defaults\n");
    HUX_STATUS status = _HuxQuorinSetupTxDefaults(Handle);
    if (status != HUX_SUCCESS) {
        HuxMaskedDebugPrint(quorin_i::kStartMask, "HuxQuorinSetupTxDefaults failed\n");
        return fail(status);
    }
    status = _HuxQuorinSetupRxDefaults(Handle);
    if (status != HUX_SUCCESS) {
        HuxMaskedDebugPrint(quorin_i::kStartMask, "HuxQuorinSetupRxDefaults failed\n");
        return fail(status);
    }
    return HUX_SUCCESS;
}

HUX_STATUS _HuxQuorinStopAdapter(HUX_ADAPTER_HANDLE Handle) {
    if (!_HuxIsHandleValid(Handle) || Handle->AdapterInterface == nullptr)
        return kHandleInvalid;
    (void)quorin_stop_adapter(_HuxQuorinHw(Handle));
    return HUX_SUCCESS;
}

// Runs in three stages: the link and chip reset, then the record put back to its defaults, then a
// start. The defaults come before the start because the start reads the packet-buffer layout from
// the record.
HUX_STATUS _HuxQuorinResetAdapter(HUX_ADAPTER_HANDLE Handle) {
    if (!_HuxIsHandleValid(Handle) || Handle->AdapterInterface == nullptr)
        return kHandleInvalid;
    HUX_QUORIN_INTERFACE* quorin = quorin_i::InterfaceOf(Handle);
    quorin_hw* hw = &quorin->Shared;

    // The wait is bounded: 1 ms, at most ten polls about a microsecond apart, then 50 ms in any
    // case. A bit that does not clear in that time does not stop the reset.
    if (Handle->HuxMacType <= kMacHalbrine) {
        const UINT32 control = _HuxReadMacReg(Handle, quorin_i::kControlRegister);
        (void)HuxWriteMacRegister32(Handle, quorin_i::kControlRegister, control | quorin_i::kControlLinkReset);
        HuxDelayMilliseconds(1);
        for (UINT32 i = 0; i < 10; ++i) {
            HuxDelayMicroseconds(1);
            if ((_HuxReadMacReg(Handle, quorin_i::kControlRegister) & quorin_i::kControlLinkReset) == 0)
                break;
        }
        HuxDelayMilliseconds(50);
        (void)_HuxQuorinDetectPhy(Handle);
    }

    hw->phy.reset_if_overtemp = TRUE;
    // Where a PHY reset is blocked, the chip layer must not be told to force the full one.
    hw->force_full_reset = HuxCheckIfPhyResetIsBlocked(Handle) ? FALSE : TRUE;
    (void)quorin_reset_hw(hw);
    if (hw->phy.type == quorin_phy_rastovelem_ext_t)
        (void)quorin_setup_phy_link_speed(hw, QUORIN_LINK_SPEED_10GB_FULL | QUORIN_LINK_SPEED_1GB_FULL, FALSE);
    hw->phy.reset_if_overtemp = FALSE;
    if (hw->mac.is_fpga)
        HuxDelayMilliseconds(1000);

    (void)_HuxQuorinResetAllTransmitBuffers(Handle);
    // Assigned and not added, so other offloads are dropped from the record.
    Handle->OffloadInfo.EnabledOffload = HUX_OFFLOAD_RX_IPV4_CHECKSUM | HUX_OFFLOAD_RX_TCP_CHECKSUM;
    (void)HuxSetCurrentTxQueue(Handle, 0);
    (void)HuxSetCurrentRxQueue(Handle, 0);
    if ((Handle->InitFlags & HUX_INIT_TX_RX) != 0)
        _HuxQuorinSetDriverLoadedBit(Handle, TRUE);

    quorin->CurrentTxQueue = 0;
    quorin->CurrentRxQueue = 0;
    quorin->TxFifoCfg = QUORIN_TX_SINGLE_FIFO;
    quorin->RxFifoCfg = QUORIN_RX_SINGLE_FIFO;
    _HuxQuorinSetFifoSizes(Handle, TRUE);
    Handle->AdapterInitialized = FALSE;

    // The status is kept for the end, so the link, loopback and VLAN steps run even after a failed
    // start.
    const HUX_STATUS status = HuxStartAdapter(Handle);

    // Back to the default link settings, which leave any loopback.
    _HuxQuorinSetupDefaultLinkSettings(Handle, &Handle->LinkSettings);
    (void)_HuxQuorinSetLoopbackMode(Handle, &Handle->LinkSettings);

    if ((HuxGetOffloadCapabilities(Handle) & (HUX_OFFLOAD_CTS_L2 | HUX_OFFLOAD_CTS_L3 | HUX_OFFLOAD_SIA)) != 0)
        (void)HuxEnableDoubleVlanTag(Handle, FALSE);
    return status;
}

HUX_STATUS _HuxQuorinVfResetAdapter(HUX_ADAPTER_HANDLE Handle) {
    (void)Handle;
    return HUX_SUCCESS;
}

// Frees the transmit pool and then clears which buffer each descriptor held, so that no ring entry
// still names a buffer the pool may hand out again.
HUX_STATUS _HuxQuorinResetAllTransmitBuffers(HUX_ADAPTER_HANDLE Handle) {
    HUX_QUORIN_INTERFACE* quorin = quorin_i::InterfaceOf(Handle);
    if (quorin == nullptr || quorin->TxControl == nullptr)
        return HUX_SUCCESS;
    // Every buffer of the transmit pool is free again (an empty pool is
    // nothing to reset).
    (void)_HuxResetAllTransmitBuffers(Handle);
    const UINT32 queues = HuxGetTxQueueCount(Handle);
    // Bounded by both counts, because TxControl has NumberOfTxQueues entries and the public count
    // comes from elsewhere.
    for (UINT32 q = 0; q < queues && q < quorin->NumberOfTxQueues; ++q) {
        QUORIN_TX_CONTROL_STRUCT& queue = quorin->TxControl[q];
        if (queue.BufferIndex == nullptr)
            continue;
        for (UINT32 d = 0; d < queue.TxDescCount; ++d)
            queue.BufferIndex[d] = 0xFFFFFFFFu;
    }
    return HUX_SUCCESS;
}

// Quiets the hardware first, then frees rings and arrays, then unmaps the windows. The interface
// record goes near the end because the steps before it still read it.
HUX_STATUS _HuxQuorinReleaseAdapter(HUX_ADAPTER_HANDLE Handle) {
    HUX_QUORIN_INTERFACE* quorin = quorin_i::InterfaceOf(Handle);
    if (quorin == nullptr)
        return HUX_SUCCESS;
    if ((Handle->InitFlags & HUX_INIT_TX_RX) != 0) {
        HuxMaskedDebugPrint(quorin_i::kReleaseMask, "Stopping adapter\n");
        (void)_HuxQuorinStopAdapter(Handle);
        HuxDelayMilliseconds(10);
        HuxMaskedDebugPrint(quorin_i::kReleaseMask, "Resetting adapter\n");
        (void)HuxResetAdapter(Handle);
        // Has to follow the reset, which sets the same bit again for an adapter opened for
        // traffic.
        _HuxQuorinSetDriverLoadedBit(Handle, FALSE);
    }

    HuxMaskedDebugPrint(quorin_i::kReleaseMask, "Freeing tx/rx resources\n");
    (void)_HuxQuorinFreeTransmitResources(Handle);
    (void)_HuxQuorinFreeReceiveResources(Handle);
    HUX_FREE(Handle->FiveTupleInfo.FilterInfo);
    Handle->FiveTupleInfo.FilterInfo = nullptr;
    HUX_FREE(Handle->FDInfo.FilterInfo);
    Handle->FDInfo.FilterInfo = nullptr;
    HUX_FREE(quorin->TxControl);
    quorin->TxControl = nullptr;
    HUX_FREE(quorin->RxControl);
    quorin->RxControl = nullptr;

    HuxMaskedDebugPrint(quorin_i::kReleaseMask, "Unmapping register set\n");
    void* registers = Handle->RegisterSet;
    quorin_i::Unmap(registers, Handle->HardwarePhysicalAddress, RegisterWindowSize(Handle->HuxMacType));
    Handle->RegisterSet = nullptr;
    void* msix = Handle->MsixAddress;
    quorin_i::Unmap(msix, Handle->MsixPhysicalAddress, kMsixWindow);
    Handle->MsixAddress = nullptr;
    HuxMaskedDebugPrint(quorin_i::kReleaseMask, "Unmapping flash BAR\n");
    // MappedFlashAddress is passed directly, so the helper clears the field itself; a flash that
    // was not mapped is null here and is skipped.
    quorin_i::Unmap(Handle->FlashInfo.MappedFlashAddress, Handle->FlashInfo.FlashAddress,
                    Handle->FlashInfo.UsableFlashSize);

    if (Handle->IpSecInfo.SaInfo != nullptr) {
        HUX_FREE(Handle->IpSecInfo.SaInfo);
        Handle->IpSecInfo.SaInfo = nullptr;
        HuxMaskedDebugPrint(quorin_i::kReleaseMask, "Freed IpSec Sa Info structures.\n");
    }

    HuxMaskedDebugPrint(quorin_i::kReleaseMask, "Freeing Adapter Interface\n");
    HUX_FREE(Handle->AdapterInterface);
    Handle->AdapterInterface = nullptr;
    // The non-zero offset serves as the sign that there is a lock to free.
    if (Handle->PciCsrIoInfo.PciIoAddrOffset != 0)
        (void)HuxFreeSpinLock(&Handle->PciCsrIoInfo.SpinLock);
    return HUX_SUCCESS;
}

void* _HuxQuorinGetRegisterSetAddress(HUX_ADAPTER_HANDLE Handle, HUX_PHYSICAL_ADDRESS* PhysicalAddress) {
    if (PhysicalAddress != nullptr)
        *PhysicalAddress = Handle->HardwarePhysicalAddress;
    return Handle->RegisterSet;
}

// Initialisation fills this in only when the register window was mapped.
PORT_ADDR _HuxQuorinGetRegisterSetIoAddress(HUX_ADAPTER_HANDLE Handle) { return Handle->HardwareIoAddress; }
