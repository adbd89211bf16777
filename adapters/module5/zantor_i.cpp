// A physical function of the 40-gigabit family from opening to release: the
// interface record with the RDMA engine's records, the register and MSI-X
// windows (or register access through configuration space), the chip
// layer's set-up, the admin queue and capabilities, the queue set, and the
// start, stop, reset and release operations of the table.
#include <cstring>

#include "core/huxbounds.h"
#include "core/huxtxpool.h"
#include "module5.h"
#include "rumbel_type.h"
#include "os/hwbus_i.h"
#include "zantor_i.h"
#include "zantor_iwarp.h"
#include "zantor_lan_hmc.h"
#include "zantor_nvm_i.h"

using namespace hux_zantor;

namespace {

// These masks go to HuxMaskedDebugPrint as its first argument. kStartErrorMask contains the
// kStartMask bit (0x800) plus 0x800000, so a start or stop error belongs to the start class as
// well.
constexpr UINT32 kInitMask = 0x200;
constexpr UINT32 kReleaseMask = 0x400;
constexpr UINT32 kStartMask = 0x800;
constexpr UINT32 kStartErrorMask = 0x800800;

// Read in two roles: ZantorResetDone polls its low two bits, and _HuxZantorTestRegisterAccess uses
// it as the probe that decides whether a fresh mapping is kept.
constexpr UINT32 kResetStatus = 0xB8188;
constexpr UINT32 kResetTrigger = 0xB8190;
constexpr UINT32 kResetControl = 0xB8180;
constexpr UINT32 kFirmwareReady = 0xB6008;
constexpr UINT32 kDebugModeRegister = 0x78E8C;
constexpr UINT32 kPciCsrProbe = 0x1C0AB4;
constexpr UINT32 kQueueAllocation = 0x1C0400;
constexpr UINT32 kInterruptAllocation = 0xBE494;
constexpr UINT32 kGlobalControl = 0xBE480;
constexpr UINT32 kRxControlA = 0x245980, kRxControlB = 0x245900;
// Indexed by the function's own queue number, four bytes per queue; _HuxZantorStartAdapter links
// the queues to one vector through it.
constexpr UINT32 kQueueInterruptChain = 0x3A000;
// The first two are bases for a vector index that starts at 1: index 1 gives 0x347FC + 4 = 0x34800
// and 0x34FFC + 4 = 0x35000. Index 0 would land on the register before each table, which is why
// the start skips these writes when MsixIndex is 0.
constexpr UINT32 kVectorControl = 0x347FC, kVectorLink = 0x34FFC, kInterruptDynamic = 0x3F800;

// What the module frees of a failed opening: the admin queue it brought up
// (its rings are DMA memory, and a tools queue is parked for the next
// holder), the control arrays, the RDMA engine's records and the interface
// record, and the windows it mapped;
// the adapter keeps no pointer to any of them, and its operation tables
// are emptied (the core keeps the handle of a failed opening, and the
// routines the fill stored would reach the freed record).
HUX_STATUS FailInitialization(HUX_ADAPTER_STRUCTURE* Adapter, HUX_STATUS Status) {
    HUX_ZANTOR_INTERFACE* zantor = _HuxZantorInterface(Adapter);
    // Taken before anything is freed: the mapped length lives in PeShared->hw, and once that
    // record is gone the lookup could no longer tell an engine window from the default one.
    const UINT32 window_bytes = _HuxZantorRegisterWindowBytes(Adapter);
    if (zantor != nullptr) {
        // Fields such as IsAqEnabled and PeShared are tested here even when the opening failed
        // before setting them, so this path relies on HUX_ALLOC returning zeroed memory.
        if (zantor->IsAqEnabled)
            (void)_HuxZantorShutdownAdminQ(Adapter);
        HUX_FREE(zantor->TxControl);
        HUX_FREE(zantor->RxControl);
        // PeShared can exist without its hw part when the second allocation of AllocateRdmaRecords
        // failed; HUX_FREE then receives a null pointer. The hw part goes first because it is
        // reached through PeShared.
        if (zantor->PeShared != nullptr) {
            HUX_FREE(zantor->PeShared->hw);
            HUX_FREE(zantor->PeShared);
        }
        HUX_FREE(zantor->SwitchConfig);
        HUX_FREE(Adapter->AdapterInterface);
        Adapter->AdapterInterface = nullptr;
    }
    if (Adapter->RegisterSet != nullptr)
        (void)HuxUnmapAddress(Adapter->RegisterSet, Adapter->HardwarePhysicalAddress, window_bytes);
    Adapter->RegisterSet = nullptr;
    if (Adapter->MsixAddress != nullptr)
        (void)HuxUnmapAddress(Adapter->MsixAddress, Adapter->MsixPhysicalAddress, kMsixWindow);
    Adapter->MsixAddress = nullptr;
    std::memset(&Adapter->NdiFunctions, 0, sizeof(Adapter->NdiFunctions));
    if (Adapter->Private != nullptr)
        std::memset(&Adapter->Private->PrivateFunctions, 0, sizeof(Adapter->Private->PrivateFunctions));
    // Hands the caller's status back unchanged, so that a failing step can return the result of
    // this call directly.
    return Status;
}

// The RDMA engine's device record and its hardware part, whose `back` is the
// library adapter.
HUX_STATUS AllocateRdmaRecords(HUX_ADAPTER_STRUCTURE* Adapter, HUX_ZANTOR_INTERFACE* Zantor) {
    auto* device = static_cast<rumbel_sc_dev*>(HUX_ALLOC(sizeof(rumbel_sc_dev)));
    if (device == nullptr) {
        HuxMaskedDebugPrint(kInitMask, "Failed to allocate RDMA SC interface\n");
        return kAllocationFailed;
    }
    // Stored before the second allocation is tried, so that if it fails FailInitialization finds
    // this record and frees it. Nothing is freed here on failure.
    Zantor->PeShared = device;
    auto* hw_part = static_cast<rumbel_hw*>(HUX_ALLOC(sizeof(rumbel_hw)));
    if (hw_part == nullptr) {
        HuxMaskedDebugPrint(kInitMask, "Failed to allocate RDMA SC (HW part) interface\n");
        return kAllocationFailed;
    }
    device->hw = hw_part;
    hw_part->back = Adapter;
    return HUX_SUCCESS;
}

// Used by the release. Clearing the pointer makes a second call a no-op, and makes
// _HuxZantorRegisterWindowBytes fall back to the default length, so the register window has to be
// unmapped before this runs.
void FreeRdmaRecords(HUX_ZANTOR_INTERFACE* Zantor) {
    if (Zantor->PeShared == nullptr)
        return;
    HUX_FREE(Zantor->PeShared->hw);
    HUX_FREE(Zantor->PeShared);
    Zantor->PeShared = nullptr;
}

// Fills the chip layer's record from what the opening has already settled. It copies RegisterSet,
// so it must run after the mapping is final, including the swap in MapEngineWindow; in
// configuration space mode the copied address is null.
void PrepareChipRecord(HUX_ADAPTER_STRUCTURE* Adapter, HUX_DEVICE_LOCATION Location) {
    HUX_ZANTOR_INTERFACE* zantor = _HuxZantorInterface(Adapter);
    zantor_hw* hw = &zantor->Shared;
    hw->hw_addr = static_cast<UINT8*>(Adapter->RegisterSet);
    hw->back = Adapter;
    // The record begins as stopped, because _HuxZantorStartAdapter returns at once with success
    // when this flag is clear.
    hw->adapter_stopped = TRUE;
    hw->vendor_id = Adapter->VendorInfo.Vendor;
    hw->device_id = Adapter->VendorInfo.Device;
    hw->subsystem_vendor_id = Adapter->VendorInfo.SubVendor;
    hw->subsystem_device_id = Adapter->VendorInfo.SubDevice;
    hw->revision_id = Adapter->VendorInfo.Revision;
    // Bits 8-15 of the location word hold device and function together: five low bits of device,
    // three high bits of function. For 0x2100 the byte is 0x21, which gives device 1 and function
    // 1, the same function that the entry message of _HuxZantorInitializeAdapter prints with a
    // shift by 13.
    const auto slot = static_cast<UINT8>(Location.Words[0] >> 8);
    hw->bus.device = static_cast<UINT16>(slot & 0x1F);
    hw->bus.func = static_cast<UINT16>(slot >> 5);
    hw->phy.get_link_info = TRUE;
    hw->debug_mask = 0xFFFFFFFFu;
    // Both directions get the same depth and buffer size. num_arq_entries is read again later as
    // the depth passed to HuxInitializeAdminQ, at the opening and after a reset.
    hw->aq.num_arq_entries = kAqEntries;
    hw->aq.num_asq_entries = kAqEntries;
    hw->aq.arq_buf_size = kAqBufferBytes;
    hw->aq.asq_buf_size = kAqBufferBytes;
    // The failure path and the release shut the admin queue down only when this flag is set, so it
    // has to be false until the queue is really up.
    zantor->IsAqEnabled = FALSE;
}

// Logs only and decides nothing. Against the supported 1.5, versions 2.0 and up get the first
// warning, 1.7 the second, and 1.4 or 0.9 the third; 1.5 itself gets just the version line.
void PrintApiVersion(const zantor_hw* hw) {
    const UINT16 major = hw->aq.api_maj_ver;
    const UINT16 minor = hw->aq.api_min_ver;
    HuxDebugPrint("Detected AQ API version: %d.%d, SW supported version: %d.%d.\n", major, minor, 1, 5);
    if (major >= 2)
        HuxDebugPrint("The application for the device stopped because the NVM image is newer than expected.\n"
                      "You must install the most recent version of the network software.\n");
    else if (major == 1 && minor > 5)
        HuxDebugPrint("The application for the device detected a newer version of the NVM image than expected.\n"
                      "Please install the most recent version of the network software.\n");
    else if (major == 0 || (major == 1 && minor < 5))
        HuxDebugPrint("The application for the device detected an older version of the NVM image than expected.\n"
                      "Please update the NVM image.\n");
}

// Limits the closing of the alternate RAM configuration to these two device ids, both before the
// switch configuration is read and in the retry after that read fails.
bool NeedsAltRamClose(const zantor_hw* hw) {
    const UINT16 device = hw->device_id;
    return device == 0x1587 || device == 0x1588;
}

// Needs the capability (enabled or merely capable), mode 1 and status bit 0 together. Bit 0 is the
// one that must read clear after the close; _HuxZantorInitializeAdapterAq fetches the device
// capabilities again to check it.
bool PartitioningPending(const zantor_hw* hw) {
    return (hw->dev_caps.sarvix_enable || hw->dev_caps.sarvix_capable) && hw->dev_caps.sarvix_mode == 1 &&
           (hw->dev_caps.sarvix_status & 1u) != 0;
}

} // namespace

HUX_DEVICE_FAMILY _HuxZantorGetAdapterFamily(HUX_ADAPTER_HANDLE) { return kFamily; }

// The length to unmap the register window by. Until MapEngineWindow has recorded a length, or when
// a record is absent, the answer is the default window, so callers must ask before the RDMA
// records are freed.
UINT32 _HuxZantorRegisterWindowBytes(const HUX_ADAPTER_STRUCTURE* Adapter) {
    const auto* zantor = static_cast<const HUX_ZANTOR_INTERFACE*>(Adapter->AdapterInterface);
    if (zantor == nullptr || zantor->PeShared == nullptr || zantor->PeShared->hw == nullptr ||
        zantor->PeShared->hw->hw_addr_len == 0)
        return kRegisterWindow;
    return zantor->PeShared->hw->hw_addr_len;
}

// Runs from GetMemoryAddress before _HuxZantorInitAdapterFunctions fills the operation table, so
// it calls the register reader by name and not through HuxReadMacRegister32.
HUX_STATUS _HuxZantorTestRegisterAccess(HUX_ADAPTER_STRUCTURE* Adapter) {
    UINT32 value = 0;
    const HUX_STATUS status = _HuxZantorReadMacRegister32(Adapter, kResetStatus, &value);
    // A PCI read that no device answers comes back as all ones, so this value counts as a failure
    // even though the read itself reported success.
    if (status == 0 && value == 0xFFFFFFFFu) {
        HuxMaskedDebugPrint(kInitMask,
                            "_HuxZantorTestRegisterAccess: Cannot access to registers - the read register value is "
                            "0x%X\n",
                            value);
        return kRegistersInaccessible;
    }
    return status;
}

namespace {

constexpr UINT32 kDoorbellConfig = 0xBE484;

// With the RDMA engine's doorbells on, BAR0 carries the engine's 8 MB
// register window: the 4 MB mapping is replaced by one of 8 MB (kept as it
// is when that mapping fails). The mapped length goes to the engine's
// hardware record, which the release unmaps by.
void MapEngineWindow(HUX_ADAPTER_STRUCTURE* Adapter) {
    HUX_ZANTOR_INTERFACE* zantor = _HuxZantorInterface(Adapter);
    if (zantor == nullptr || zantor->PeShared == nullptr || zantor->PeShared->hw == nullptr)
        return;
    rumbel_hw* hw = zantor->PeShared->hw;
    // The default length is recorded first, so that each early return below leaves the record
    // matching the window that is still mapped.
    hw->hw_addr_len = kRegisterWindow;
    UINT32 config = 0;
    if (_HuxZantorReadMacRegister32(Adapter, kDoorbellConfig, &config) != 0)
        return;
    // Bits 4-5 choose the mode, and 1 and 2 ask for the wide window: 0x10 gives 1 and 0x20 gives
    // 2, while 0x00 and 0x30 leave the mapping alone.
    const UINT32 mode = (config >> 4) & 0x3u;
    if (mode != 1 && mode != 2)
        return;
    void* wide = nullptr;
    UINT32 length = kEngineRegisterWindow;
    // The wide window is mapped before the old one is given up, so a failure here costs nothing
    // and RegisterSet keeps a working mapping.
    if (HuxMmapAddress(&wide, Adapter->HardwarePhysicalAddress, &length) != 0 || wide == nullptr)
        return;
    (void)HuxUnmapAddress(Adapter->RegisterSet, Adapter->HardwarePhysicalAddress, kRegisterWindow);
    Adapter->RegisterSet = static_cast<UINT8*>(wide);
    // Changed together with RegisterSet. If the two disagreed, the release and the failure path
    // would unmap with the wrong length.
    hw->hw_addr_len = kEngineRegisterWindow;
}

// Reports its result through RegisterSet alone: null afterwards makes _HuxZantorInitializeAdapter
// switch to configuration space access. On a failed mapping or probe the physical address is
// cleared too, so the pair stays consistent.
void GetMemoryAddress(HUX_ADAPTER_STRUCTURE* Adapter, HUX_DEVICE* Device) {
    const HUX_PHYSICAL_ADDRESS physical = HuxGetMemoryResource(Device, 0, HuxIoResourceMemory);
    Adapter->HardwarePhysicalAddress = physical;
    // A window that is already present is kept and is neither probed nor widened here.
    if (Adapter->RegisterSet == nullptr && physical != 0) {
        void* window = nullptr;
        UINT32 length = kRegisterWindow;
        if (HuxMmapAddress(&window, physical, &length) != 0 || window == nullptr) {
            Adapter->RegisterSet = nullptr;
            Adapter->HardwarePhysicalAddress = 0;
        } else {
            Adapter->RegisterSet = static_cast<UINT8*>(window);
            if (_HuxZantorTestRegisterAccess(Adapter) != 0) {
                // The window answers nothing useful: it is dropped.
                (void)HuxUnmapAddress(window, physical, kRegisterWindow);
                Adapter->RegisterSet = nullptr;
                Adapter->HardwarePhysicalAddress = 0;
            } else {
                // Comes after the probe because MapEngineWindow itself reads a register to learn
                // the doorbell mode.
                MapEngineWindow(Adapter);
            }
        }
    }
    HuxMaskedDebugPrint(kInitMask, "%s:%d: PhysicalAddress=%p (0x%lx), VirtualAddress=0x%lx\n",
                        "_HuxZantorGetMemoryAddress", __LINE__, Adapter->RegisterSet,
                        static_cast<unsigned long>(Adapter->HardwarePhysicalAddress),
                        static_cast<unsigned long>(reinterpret_cast<uintptr_t>(Adapter->RegisterSet)));
}

// Finding or mapping no MSI-X window is not an error for the opening. The physical address may
// then stay set with MsixAddress null, so the unmapping code tests MsixAddress and not the
// physical address.
void GetMsixAddress(HUX_ADAPTER_STRUCTURE* Adapter, HUX_DEVICE* Device) {
    const HUX_PHYSICAL_ADDRESS physical = HuxGetMemoryResource(Device, 1, HuxIoResourceMemory);
    Adapter->MsixPhysicalAddress = physical;
    if (physical == 0)
        return;
    void* window = nullptr;
    UINT32 length = kMsixWindow;
    if (HuxMmapAddress(&window, physical, &length) == 0)
        Adapter->MsixAddress = static_cast<UINT8*>(window);
}

// A reset is done when the reset-status register reads with bits 0-1
// clear; a register that cannot be read shows nothing done.
bool ZantorResetDone(HUX_ADAPTER_HANDLE Handle) {
    UINT32 status = 0;
    return HuxReadMacRegister32(Handle, kResetStatus, &status) == 0 && (status & 0x3u) == 0;
}

// Quiesces the queues and takes the LAN host memory cache down when it
// exists: the stop's work, and what a start that fails after building the
// cache undoes (the next start builds it afresh).
zantor_status_code QuiesceAndShutdownLanHmc(zantor_hw* hw) {
    zantor_clear_hw(hw);
    // No signature or no object array means that no cache was built, and that counts as success. A
    // stop on an adapter that was never started, or a second stop, therefore only quiesces the
    // queues.
    if (hw->hmc.signature == 0 || hw->hmc.hmc_obj == nullptr)
        return ZANTOR_SUCCESS;
    return zantor_shutdown_lan_hmc(hw);
}

} // namespace

BOOLEAN _HuxZantorIsPciCsrSupported(HUX_ADAPTER_HANDLE Handle) {
    HuxMaskedDebugPrint(kInitMask, "Checking if the access to CSR via PCI I/O Configuration Space is allowed\n");
    // The access description and its lock are set before the probe read below. A nonzero
    // PciIoAddrOffset also marks the lock as initialised: _HuxZantorReleaseAdapter tests it before
    // it releases the lock.
    Handle->PciCsrIoInfo.PciIoAddrOffset = 38;
    Handle->PciCsrIoInfo.PciIoDataOffset = 39;
    Handle->PciCsrIoInfo.PciIoAddrEnMask = 0x80000000u;
    (void)HuxInitializeSpinLock(&Handle->PciCsrIoInfo.SpinLock);
    UINT32 value = 0;
    const HUX_STATUS status = HuxReadMacRegister32(Handle, kPciCsrProbe, &value);
    HuxMaskedDebugPrint(kInitMask, "CSR via PCI I/O: STATUS #%08X\n", value);
    // Both 0 and all ones are refused even when the read reports success, since either can come
    // from an access path that does not reach the register.
    if (status == 0 && value != 0 && value != 0xFFFFFFFFu)
        return TRUE;
    HuxMaskedDebugPrint(kInitMask, "CSR via PCI I/O: STATUS RD error (#%08x)\n", status);
    return FALSE;
}

// Returns null when registers are reached through configuration space; the physical address is
// then 0 if the mapping had failed. PhysicalAddress may be null.
void* _HuxZantorGetRegisterSetAddress(HUX_ADAPTER_HANDLE Handle, HUX_PHYSICAL_ADDRESS* PhysicalAddress) {
    if (PhysicalAddress != nullptr)
        *PhysicalAddress = Handle->HardwarePhysicalAddress;
    return Handle->RegisterSet;
}

// Turns the function's own queue number into the device-wide one: with a base of 64, queue 3 is
// 67. The base is known only after _HuxZantorInitializeAdapterTxRx has read the allocation
// register.
UINT32 _HuxZantorGetQueueGlobalIndex(HUX_ADAPTER_HANDLE Handle, UINT32 Queue) {
    return Queue + _HuxZantorInterface(Handle)->QueueBaseIndex;
}

UINT32 _HuxZantorGetPhysicalFunctionIndex(HUX_ADAPTER_HANDLE Handle) { return _HuxZantorHw(Handle)->pf_id; }

// Opens the function in stages that build on each other: records, MAC type, register access, chip
// record, flash, admin queue, queue set. Once the interface record exists, each failing stage
// leaves through FailInitialization. The adapter is left stopped; _HuxZantorStartAdapter is a
// separate call.
HUX_STATUS _HuxZantorInitializeAdapter(HUX_DEVICE_LOCATION DeviceLocation, void* DeviceInfo, HUX_ADAPTER_HANDLE* Handle,
                                       UINT32 InitFlags) {
    HuxMaskedDebugPrint(0x10200, "Entering %s: PF%d\n", "_HuxZantorInitializeAdapter",
                        static_cast<int>((DeviceLocation.Words[0] >> 13) & 0x7));
    HUX_ADAPTER_STRUCTURE* adapter = Handle != nullptr ? _HuxHandleToStructurePtr(*Handle) : nullptr;
    if (adapter == nullptr) {
        HuxMaskedDebugPrint(kInitMask, "Invalid adapter handle\n");
        return kHandleInvalid;
    }
    // Access through I/O ports is refused before anything is allocated, so there is nothing to
    // undo.
    if ((InitFlags & kCsrViaIoPorts) != 0)
        return HUX_INVALID_PARAMETER;
    auto* device = static_cast<HUX_DEVICE*>(DeviceInfo);
    _HuxZantorInstallBaseDriverRoad();

    adapter->AdapterInterface = HUX_ALLOC(sizeof(HUX_ZANTOR_INTERFACE));
    // No record or window is held yet, so this return does not go through FailInitialization,
    // unlike the ones below.
    if (adapter->AdapterInterface == nullptr) {
        HuxMaskedDebugPrint(kInitMask, "Failed to allocate adapter interface\n");
        return kAllocationFailed;
    }
    HUX_ZANTOR_INTERFACE* zantor = _HuxZantorInterface(adapter);
    HUX_STATUS status = AllocateRdmaRecords(adapter, zantor);
    if (status != 0)
        return FailInitialization(adapter, status);

    UINT32 flags = InitFlags;
    if ((flags & kInitPciCommand) != 0)
        (void)_HuxSetUpCommandRegister(&adapter->DeviceLocation, TRUE);
    // NVM and flash are one device: asking for either gives both.
    if ((flags & (kInitNvm | kInitFlash)) != 0)
        flags |= kInitNvm | kInitFlash;
    // The local flags and InitFlags must stay in step: the table fill takes the local copy, while
    // the admin queue and queue set-up read the adapter's. The fallback to configuration space
    // below therefore updates both.
    adapter->InitFlags = flags;

    if (!_HuxZantorSetMacTypeFromPci(adapter)) {
        HuxMaskedDebugPrint(kInitMask, "Mac not supported\n");
        return FailInitialization(adapter, kInitFailed);
    }
    if (adapter->HuxMacType == HUX_ZANTOR_MAC_TYPE_CHIPSET)
        adapter->IsSocDevice = TRUE;

    // Set on both ways into configuration space access, the forced one and the fallback, so that
    // one check below covers them.
    bool check_csr = false;
    if ((flags & kCsrViaConfigSpace) != 0) {
        HuxMaskedDebugPrint(kInitMask, "Access to the CSR via PCI Configuration Space I/O is forced\n");
        _HuxZantorInitAdapterFunctions(adapter, flags);
        check_csr = true;
    } else {
        if (device != nullptr)
            GetMemoryAddress(adapter, device);
        if (adapter->RegisterSet != nullptr) {
            _HuxZantorInitAdapterFunctions(adapter, flags);
            HuxMaskedDebugPrint(kInitMask, "Hardware physical address: 0x%08x'%08x\n",
                                static_cast<UINT32>(adapter->HardwarePhysicalAddress >> 32),
                                static_cast<UINT32>(adapter->HardwarePhysicalAddress));
            GetMsixAddress(adapter, device);
        } else {
            HuxMaskedDebugPrint(kInitMask, "Device could not get mapped memory address, we switch to PCI "
                                           "Configuration Space I/O mode\n");
            flags |= kCsrViaConfigSpace;
            adapter->InitFlags = flags;
            _HuxZantorInitAdapterFunctions(adapter, flags);
            check_csr = true;
        }
    }
    if (check_csr && !HuxIsPciCsrSupported(adapter)) {
        HuxMaskedDebugPrint(kInitMask, "PCI CSR access not supported\n");
        // In driverless mode the opening goes on without working register access; otherwise it
        // ends here.
        if (!HuxIsDriverlessMode())
            return FailInitialization(adapter, kInitFailed);
    }

    // Placed after the register access has been settled, because the chip layer keeps its own copy
    // of the window address.
    PrepareChipRecord(adapter, DeviceLocation);
    zantor_hw* hw = &zantor->Shared;
    // NVM or flash access takes the tools admin queue unless kInitTakeFromDriver is given. With
    // aq_dbg_ena set, _HuxZantorInitializeAdapterAq stops after the capabilities and does not read
    // the switch configuration.
    if ((flags & (kInitNvm | kInitFlash)) != 0 && (flags & kInitTakeFromDriver) == 0) {
        HuxMaskedDebugPrint(kInitMask, "Switch to Tools AQ for EEPROM/NVM access\n");
        hw->aq_dbg_ena = TRUE;
    }
    // Only the unsupported-device answer ends the opening; any other status of the chip layer is
    // passed over.
    if (zantor_init_shared_code(hw) == ZANTOR_ERR_DEVICE_NOT_SUPPORTED) {
        HuxMaskedDebugPrint(kInitMask, "Device not supported by SharedCode.\n");
        return FailInitialization(adapter, kInitFailed);
    }
    UINT32 debug = 0;
    // A register that cannot be read counts as debug mode off. The flag matters later, when an
    // admin queue failure may be excused for an NVM and flash opening.
    zantor->IsDebugModeOn = HuxReadMacRegister32(adapter, kDebugModeRegister, &debug) == 0 && (debug & 1u) != 0;
    // The table is filled a second time, now that the chip record is set up and IsDebugModeOn is
    // known.
    _HuxZantorInitAdapterFunctions(adapter, flags);

    if ((flags & kInitFlash) != 0) {
        _HuxZantorStoreFlashAddress(adapter);
        _HuxZantorSetFlashDetectRegisters(adapter);
        status = _HuxZantorMapAndIdFlash(adapter);
        // A flash that the BAR does not expose is read through the admin
        // queue's protected road: that answer alone lets the open go on.
        if (status != 0 && status != kFlashDoesNotExist && !HuxIsDriverlessMode()) {
            HuxMaskedDebugPrint(kInitMask, "ERROR: Flash init/mapping failed.\n");
            return FailInitialization(adapter, status);
        }
    }
    if (!HuxIsDriverlessMode()) {
        // Any of the top four flag bits asks for the admin queue: 0x10000000 brings it up,
        // 0x0FFFFFFF does not. Without it, the queue set-up below works without capabilities
        // discovered here.
        if ((adapter->InitFlags & 0xF0000000u) != 0) {
            status = _HuxZantorInitializeAdapterAq(adapter);
            if (status != 0) {
                HuxMaskedDebugPrint(kInitMask, "ERROR: Failed to initialized AQ or get capabilities.\n");
                return FailInitialization(adapter, status);
            }
        }
        // Follows the admin queue step because the queue counts come from the capabilities when
        // these hold any.
        status = _HuxZantorInitializeAdapterTxRx(adapter);
        if (status != 0) {
            HuxMaskedDebugPrint(kInitMask, "ERROR: Failed to initialized Tx/Rx structures.\n");
            return FailInitialization(adapter, status);
        }
    }
    // Missing PHY information is only logged; the opening has succeeded by this point.
    if (_HuxZantorFillExternalPhyInfo(adapter) != 0)
        HuxMaskedDebugPrint(kInitMask, "Warning: Unable to retrieve external PHY information.\n");
    return HUX_SUCCESS;
}

// Brings the admin queue up, reads device and then function capabilities, closes a pending
// alternate RAM configuration and reads the switch configuration. Success does not promise that
// all of this happened: excused failures and the tools queue return early.
HUX_STATUS _HuxZantorInitializeAdapterAq(HUX_ADAPTER_HANDLE Handle) {
    HUX_ZANTOR_INTERFACE* zantor = _HuxZantorInterface(Handle);
    zantor_hw* hw = &zantor->Shared;
    if ((Handle->InitFlags & kInitForceAq) != 0)
        hw->vorl_force_init = TRUE;
    const HUX_STATUS status = HuxInitializeAdminQ(Handle, hw->aq.num_arq_entries);
    // Printed before the status is looked at, so that a queue refused for its API version still
    // leaves the versions in the log.
    PrintApiVersion(hw);
    if (status != 0) {
        // These failures let the opening go on without capabilities. The InitFlags tests compare
        // the whole value: kInitForceAq together with any other flag is not excused for a version
        // mismatch, and likewise NVM and flash must be the only flags in debug mode.
        if (status == kToolsAqBusy || HuxGetFlashProgrammingMode(Handle) != 0 ||
            (status == kAqApiVersion && Handle->InitFlags == kInitForceAq) ||
            (Handle->InitFlags == (kInitNvm | kInitFlash) && zantor->IsDebugModeOn))
            return HUX_SUCCESS;
        return status;
    }
    // The TRUE call asks for the device's capabilities and the FALSE call for the function's;
    // later steps use dev_caps for partitioning and func_caps for the queue counts.
    if (_HuxZantorDiscoverCapabilities(Handle, TRUE) != 0) {
        HuxMaskedDebugPrint(kInitMask, "Device Capability discovery failed\n");
        return kInitFailed;
    }
    if (_HuxZantorDiscoverCapabilities(Handle, FALSE) != 0) {
        HuxMaskedDebugPrint(kInitMask, "PF Capability discovery failed\n");
        return kInitFailed;
    }
    if (!zantor->IsAqEnabled || hw->aq_dbg_ena)
        return HUX_SUCCESS;
    // Done before the switch configuration is read, since closing may reset the device. The
    // capabilities are then fetched again because the old copy would still show status bit 0 set.
    if (NeedsAltRamClose(hw) && PartitioningPending(hw)) {
        const HUX_STATUS closed = _HuxZantorCloseAltRamConfiguration(Handle);
        if (closed != 0)
            return closed;
        if (_HuxZantorDiscoverCapabilities(Handle, TRUE) != 0) {
            HuxMaskedDebugPrint(kInitMask, "Device Capability discovery failed after closing Alt RAM config\n");
            return kInitFailed;
        }
        if ((hw->dev_caps.sarvix_status & 1u) != 0) {
            HuxMaskedDebugPrint(kInitMask, "Closing AltRAM configuration failed.\n");
            return kInitFailed;
        }
    }
    if (_HuxZantorGetSwitchConfiguration(Handle) == 0)
        return HUX_SUCCESS;
    // For the two listed devices a failed switch read gets one more try after the alternate RAM is
    // closed; other devices fail straight away.
    if (NeedsAltRamClose(hw)) {
        const HUX_STATUS closed = _HuxZantorCloseAltRamConfiguration(Handle);
        if (closed != 0)
            return closed;
        if (_HuxZantorGetSwitchConfiguration(Handle) == 0)
            return HUX_SUCCESS;
    }
    HuxMaskedDebugPrint(kInitMask, "Switch configuration discovery failed\n");
    return kInitFailed;
}

// Works out the queue range, sizes and allocates the control arrays, and sets filter, offload and
// link defaults and the interrupt vector. It frees nothing on failure; the opening's failure path
// does that.
HUX_STATUS _HuxZantorInitializeAdapterTxRx(HUX_ADAPTER_STRUCTURE* Adapter) {
    HUX_ZANTOR_INTERFACE* zantor = _HuxZantorInterface(Adapter);
    zantor_hw* hw = &zantor->Shared;
    const UINT32 largest = HuxGetMaximumContiguousAllocationSize();
    // Caps the packet size at 0x3000 (12288) bytes, or lower when the system cannot give a
    // contiguous block that large.
    Adapter->MaxPacketSize = largest < 0x3000u ? largest : 0x3000u;
    // Starts at 0 so that a failed read leaves bit 31 clear and is handled as no queues allocated.
    UINT32 allocation = 0;
    (void)HuxReadMacRegister32(Adapter, kQueueAllocation, &allocation);
    // A last queue below the first allocates no queue either: the count
    // taken from it would wrap to some four billion queues.
    const bool range = ((allocation >> 16) & 0x7FFu) >= (allocation & 0x7FFu);
    // Having no queues is not a failure. Clearing kInitTxRx makes start, stop and release skip
    // their queue work, so the adapter stays usable for other purposes.
    if ((allocation & 0x80000000u) == 0 || (!range && hw->func_caps.num_tx_qp == 0)) {
        Adapter->InitFlags &= ~kInitTxRx;
        HuxMaskedDebugPrint(kInitMask, "ERROR: Queues were not allocated for this PF, disable Tx/Rx init\n");
        return HUX_SUCCESS;
    }
    if ((Adapter->InitFlags & kInitTxRx) == 0)
        return HUX_SUCCESS;
    HuxMaskedDebugPrint(kInitMask, "Read ZANTOR_PFLAN_QALLOC 0x%x\n", allocation);
    // Bits 0-10 hold the first queue and bits 16-26 the last, both inclusive. 0x807F0040 gives
    // first 64 and last 127, so the function owns 127 - 64 + 1 = 64 queues.
    const UINT32 first = allocation & 0x7FFu;
    const UINT32 last = (allocation >> 16) & 0x7FFu;
    zantor->QueueBaseIndex = first;
    // The queues this function owns: its allocation range, inside the
    // 11-bit queue space (an empty range owns none).
    const UINT32 owned = range ? last - first + 1 : 0u;
    // A nonzero transmit count makes the capabilities the source of both counts; the register's
    // range still limits them below. With an inverted range owned is 0, so a nonzero count is
    // refused.
    if (hw->func_caps.num_tx_qp != 0) {
        zantor->NumberOfTxQueues = hw->func_caps.num_tx_qp;
        zantor->NumberOfRxQueues = hw->func_caps.num_rx_qp;
    } else {
        zantor->NumberOfTxQueues = owned;
        zantor->NumberOfRxQueues = owned;
    }
    HuxMaskedDebugPrint(kInitMask, "Queue Counts: Tx = %d, Rx = %d\n", static_cast<int>(zantor->NumberOfTxQueues),
                        static_cast<int>(zantor->NumberOfRxQueues));
    // The capability list's counts size the control arrays and name the
    // queue registers of this function: a count beyond the queues the
    // function owns is no answer the open can use (taken as it stands, the
    // array's size wraps on the 32-bit product and the queues index past
    // it). The open fails as a capability discovery that failed.
    size_t tx_bytes = 0;
    size_t rx_bytes = 0;
    // The limit is multiplied in 64 bits so that it cannot wrap itself. Both arrays are checked
    // before either is allocated.
    if (!_HuxCheckedArraySize(zantor->NumberOfTxQueues, sizeof(ZANTOR_TX_CONTROL_STRUCT),
                              uint64_t{owned} * sizeof(ZANTOR_TX_CONTROL_STRUCT), &tx_bytes) ||
        !_HuxCheckedArraySize(zantor->NumberOfRxQueues, sizeof(ZANTOR_RX_CONTROL_STRUCT),
                              uint64_t{owned} * sizeof(ZANTOR_RX_CONTROL_STRUCT), &rx_bytes)) {
        HuxMaskedDebugPrint(kInitMask,
                            "ERROR: Queue counts Tx = %u, Rx = %u exceed the %u queues allocated to this PF\n",
                            zantor->NumberOfTxQueues, zantor->NumberOfRxQueues, owned);
        zantor->NumberOfTxQueues = 0;
        zantor->NumberOfRxQueues = 0;
        return kInitFailed;
    }
    zantor->TxControl = static_cast<ZANTOR_TX_CONTROL_STRUCT*>(HUX_ALLOC(tx_bytes));
    zantor->RxControl = static_cast<ZANTOR_RX_CONTROL_STRUCT*>(HUX_ALLOC(rx_bytes));
    // One test serves both allocations; whichever succeeded stays in the interface record, where
    // FailInitialization frees it.
    if (zantor->TxControl == nullptr || zantor->RxControl == nullptr) {
        HuxMaskedDebugPrint(kInitMask, "ERROR: allocating memory for Tx/Rx control structures\n");
        return kAllocationFailed;
    }
    zantor->FilterSettings = zantor_filter_control_settings{};
    zantor->FilterSettings.hash_lut_size = ZANTOR_HASH_LUT_SIZE_128;
    zantor->FilterSettings.enable_ethtype = TRUE;
    zantor->FilterSettings.enable_macvlan = TRUE;
    // A refused filter set-up is logged and the opening continues.
    if (zantor_set_filter_control(hw, &zantor->FilterSettings) != ZANTOR_SUCCESS)
        HuxMaskedDebugPrint(kInitMask, "ERROR: setting up filter control\n");
    (void)_HuxZantorInitOffloadCapabilities(Adapter);
    _HuxZantorInitOffloadDefaults(Adapter);
    HUX_LINK_SETTINGS& link = Adapter->LinkSettings;
    (void)_HuxZantorSetDefaultLinkSettings(Adapter, &link);
    // Derived from the speeds that the default link settings advertise, so it must follow the call
    // that fills them.
    zantor->Is40GbCapable = (link.AutoNegAdvertisedSpeedDuplex & HUX_SPEED_40G_FULL) != 0 ? TRUE : FALSE;
    UINT32 control = 0;
    (void)HuxReadMacRegister32(Adapter, kGlobalControl, &control);
    (void)HuxWriteMacRegister32(Adapter, kGlobalControl, control & ~0x2000u);
    UINT32 vectors = 0;
    (void)HuxReadMacRegister32(Adapter, kInterruptAllocation, &vectors);
    // The queue interrupts' vector counts back from the function's vector
    // count by its port. A count not above the port names no vector of the
    // table (the difference would wrap, and its register offsets with it):
    // the index stays 0, vector 0 being the function's own, and the start
    // leaves the queue interrupts unprogrammed.
    const UINT32 pf_vectors = (vectors >> 2) & 0x7FFu;
    // Bits 2-12 of the register carry the vector count. A value of 0x204 gives 129, so port 1 gets
    // vector 128; a count of 1 on port 1 gives 0.
    zantor->MsixIndex = pf_vectors > hw->port ? pf_vectors - hw->port : 0u;
    if (zantor->MsixIndex == 0)
        HuxMaskedDebugPrint(kInitMask, "ERROR: No MSI-X vector for the queue interrupts (PF vectors %d, port %d)\n",
                            static_cast<int>(pf_vectors), static_cast<int>(hw->port));
    if (Adapter->HuxMacType == HUX_ZANTOR_MAC_TYPE_CHIPSET) {
        // The block limits the tools queue hold to this one command. A failure to stop the LLDP
        // agent is only logged.
        ZantorToolsAqHold hold(Adapter);
        if (zantor_aq_stop_lldp(hw, FALSE, nullptr) != ZANTOR_SUCCESS)
            HuxMaskedDebugPrint(kInitMask, "ERROR: disable LLDP agent failed\n");
    }
    return HUX_SUCCESS;
}

// Does nothing on an adapter that already runs, and without kInitTxRx only marks it as running.
// Otherwise it allocates the rings, builds the host memory cache, programs rings and interrupts
// and enables link events, in that order.
HUX_STATUS _HuxZantorStartAdapter(HUX_ADAPTER_HANDLE Handle) {
    static constexpr const char* kName = "_HuxZantorStartAdapter";
    HUX_ZANTOR_INTERFACE* zantor = _HuxZantorInterface(Handle);
    zantor_hw* hw = &zantor->Shared;
    if (!hw->adapter_stopped)
        return HUX_SUCCESS;
    if ((Handle->InitFlags & kInitTxRx) == 0) {
        hw->adapter_stopped = FALSE;
        return HUX_SUCCESS;
    }
    // The start's admin commands meet a parked tools queue on an adapter
    // that uses it: it is held for them (the acquire answers 0 on the
    // adapter's own queue).
    ZantorToolsAqHold hold(Handle);
    if (hold.status() != 0)
        return hold.status();
    zantor_clear_pxe_mode(hw);
    HUX_STATUS status = HuxAllocateTransmitResources(Handle, 0xFFFFFFFFu, nullptr);
    if (status != 0) {
        HuxMaskedDebugPrint(kStartErrorMask, "%s: Error - failed to allocate TX resources 0x%X\n", kName, status);
        // Returns directly, like the receive step below, because no cache exists yet for the fail
        // helper to take down. Whatever rings were allocated are left in place for the release to
        // free.
        return status;
    }
    status = HuxAllocateReceiveResources(Handle, 0xFFFFFFFFu, nullptr);
    if (status != 0) {
        HuxMaskedDebugPrint(kStartErrorMask, "%s: Error - failed to allocate RX resources 0x%X\n", kName, status);
        return status;
    }
    // The cache is sized by the queue counts found at the opening, so those must not change
    // between opening and start.
    zantor_status_code chip = zantor_init_lan_hmc(hw, zantor->NumberOfTxQueues, zantor->NumberOfRxQueues, 0, 0);
    if (chip != ZANTOR_SUCCESS) {
        HuxMaskedDebugPrint(kStartErrorMask, "%s: Error - failed to initialize LAN HMC 0x%X (SC %d)\n", kName,
                            kAqCommandFailed, chip);
        return kAqCommandFailed;
    }
    // From here on the cache is built: a step that fails takes it down
    // again. Left built, the start asked again would build it over the old
    // one, whose DMA block and object array nothing would free.
    const auto fail = [hw](HUX_STATUS answer) {
        (void)QuiesceAndShutdownLanHmc(hw);
        return answer;
    };
    chip = zantor_configure_lan_hmc(hw, ZANTOR_HMC_MODEL_DIRECT_PREFERRED);
    if (chip != ZANTOR_SUCCESS) {
        HuxMaskedDebugPrint(kStartErrorMask, "%s: Error - failed to configure LAN HMC 0x%X (SC %d)\n", kName,
                            kAqCommandFailed, chip);
        return fail(kAqCommandFailed);
    }
    if ((Handle->InitFlags & kInitPromiscuousStart) != 0) {
        // The context is fetched, changed and sent back, so the remaining fields return as they
        // were read. A failed fetch skips the update and shares its error branch.
        zantor->VsiCtx.seid = static_cast<UINT16>(zantor->VsiSeid);
        chip = zantor_aq_get_vsi_params(hw, &zantor->VsiCtx);
        if (chip == ZANTOR_SUCCESS) {
            zantor->VsiCtx.info.sec_flags |= 0x1;
            zantor->VsiCtx.info.switch_id |= 0x4000;
            zantor->VsiCtx.info.valid_sections = 3;
            chip = zantor_aq_update_vsi_params(hw, &zantor->VsiCtx, nullptr);
        }
        if (chip != ZANTOR_SUCCESS) {
            HuxMaskedDebugPrint(kStartErrorMask, "%s: Error - failed to setup VSI loopback (SC %d)\n", kName, chip);
            return fail(kAqCommandFailed);
        }
    }
    HuxMaskedDebugPrint(kStartMask, "%s: Setting up tx/rx resources and programming HW descriptor ring locations\n",
                        kName);
    status = _HuxZantorSetupTxRxResources(Handle);
    if (status != 0) {
        HuxMaskedDebugPrint(kStartErrorMask, "%s: Setup TX and RX resources failed 0x%X\n", kName, status);
        return fail(status);
    }
    // The 0x3000 equals the ceiling that _HuxZantorInitializeAdapterTxRx puts on MaxPacketSize; a
    // change to one needs a look at the other.
    chip = zantor_aq_set_mac_config(hw, 0x3000, TRUE, 0, nullptr);
    if (chip != ZANTOR_SUCCESS) {
        HuxMaskedDebugPrint(kStartErrorMask, "Error - failed to set mac config (SC %d)\n", chip);
        return fail(kAqCommandFailed);
    }
    if ((Handle->InitFlags & kInitPromiscuousStart) != 0) {
        status = HuxSetPromiscuousMode(Handle, static_cast<HUX_PROMISCUOUS_MODE>(7));
        // The failure counts only when the admin queue is up; without the queue the start carries
        // on.
        if (status != 0 && zantor->IsAqEnabled) {
            HuxMaskedDebugPrint(kStartErrorMask, "%s: Error - setup promiscuous mode failed 0x%X\n", kName, status);
            return fail(status);
        }
    }
    // Without a vector for them (index 0) the queues' interrupt causes stay
    // off and no vector's registers are written.
    if (zantor->MsixIndex != 0) {
        const UINT32 queues = zantor->NumberOfRxQueues;
        // Each queue's entry names the following queue, and the last one holds 0x7FF as the end of
        // the chain. With three queues the links are 1, 2 and 0x7FF; on vector 128 queue 0 is
        // written as 0x40011880 and queue 2 as 0x47FF1880.
        for (UINT32 i = 0; i < queues; ++i) {
            const UINT32 next = i + 1 < queues ? i + 1 : 0x7FFu;
            (void)HuxWriteMacRegister32(Handle, kQueueInterruptChain + 4 * i,
                                        zantor->MsixIndex | 0x40001800u | next << 16);
        }
        (void)HuxWriteMacRegister32(Handle, kVectorControl + 4 * zantor->MsixIndex, 3);
        (void)HuxWriteMacRegister32(Handle, kVectorLink + 4 * zantor->MsixIndex, 0);
    }
    (void)HuxWriteMacRegister32(Handle, kInterruptDynamic, 4);
    if (!hw->mac.is_fpga) {
        chip = zantor_aq_set_phy_int_mask(hw, 0x80, nullptr);
        if (chip != ZANTOR_SUCCESS) {
            HuxMaskedDebugPrint(kStartErrorMask, "%s: Error - could not enable Link Events (SC %d)\n", kName, chip);
            return fail(kAqCommandFailed);
        }
    }
    // Cleared only after all steps have succeeded. A failed start leaves the flag set, so the next
    // call runs the whole sequence again and does not return early.
    hw->adapter_stopped = FALSE;
    return HUX_SUCCESS;
}

// Goes through all its steps even when one fails and reports the last failure: a cache shutdown
// error replaces a promiscuous mode error. It does not test adapter_stopped, so a repeated stop
// runs again and finds no cache.
HUX_STATUS _HuxZantorStopAdapter(HUX_ADAPTER_HANDLE Handle) {
    static constexpr const char* kName = "_HuxZantorStopAdapter";
    HUX_ZANTOR_INTERFACE* zantor = _HuxZantorInterface(Handle);
    zantor_hw* hw = &zantor->Shared;
    HUX_STATUS answer = HUX_SUCCESS;
    if ((Handle->InitFlags & kInitTxRx) != 0) {
        if ((Handle->InitFlags & kInitPromiscuousStart) != 0) {
            const HUX_STATUS status = HuxSetPromiscuousMode(Handle, static_cast<HUX_PROMISCUOUS_MODE>(0));
            if (status != 0) {
                HuxMaskedDebugPrint(kStartErrorMask, "%s: Error - disable promiscuous mode failed 0x%X\n", kName,
                                    status);
                answer = status;
            }
        }
        const zantor_status_code chip = QuiesceAndShutdownLanHmc(hw);
        if (chip != ZANTOR_SUCCESS) {
            HuxMaskedDebugPrint(kStartErrorMask, "%s: Error - failed to shutdown HMC 0x%X (SC %d)\n", kName,
                                kHardwareFailure, chip);
            answer = kHardwareFailure;
        }
    }
    // Set even after an error, so that a later start does its full work.
    hw->adapter_stopped = TRUE;
    return answer;
}

// Undoes the opening in an order that keeps registers mapped while hardware is being quieted:
// engine, queues and admin queue first, then the windows, and the records last. Errors of the
// single steps are dropped, and the answer is success.
HUX_STATUS _HuxZantorReleaseAdapter(HUX_ADAPTER_HANDLE Handle) {
    HUX_ZANTOR_INTERFACE* zantor = _HuxZantorInterface(Handle);
    // The interface pointer is cleared at the end of a release, so a second release ends here.
    if (zantor == nullptr)
        return HUX_SUCCESS;
    // An engine a diagnostic left up would write into the records freed
    // below; its release writes registers, so it runs while they are mapped.
    _HuxZantorTakeDownProtocolEngine(Handle);
    if ((Handle->InitFlags & kInitTxRx) != 0) {
        if (!zantor->Shared.mac.is_fpga)
            (void)_HuxZantorSetLoopbackMode(Handle, HUX_LOOPBACK_MODE_NONE);
        HuxMaskedDebugPrint(kReleaseMask, "Stopping adapter\n");
        (void)HuxStopAdapter(Handle);
        HuxMaskedDebugPrint(kReleaseMask, "Freeing tx/rx resources\n");
        (void)HuxFreeTransmitResources(Handle);
        HUX_FREE(zantor->TxControl);
        // Cleared because the arrays are freed once more further down, for adapters whose
        // kInitTxRx flag is not set; here that later call receives null.
        zantor->TxControl = nullptr;
        (void)HuxFreeReceiveResources(Handle);
        HUX_FREE(zantor->RxControl);
        zantor->RxControl = nullptr;
    }
    HUX_FREE(zantor->SwitchConfig);
    zantor->SwitchConfig = nullptr;
    // Comes before the register window is unmapped, and while the interface record that holds the
    // queue's state still exists.
    if (zantor->IsAqEnabled) {
        HuxMaskedDebugPrint(kReleaseMask, "Shutting down AQ\n");
        (void)HuxShutdownAdminQ(Handle);
    }
    HuxMaskedDebugPrint(kReleaseMask, "Unmapping register set\n");
    // The length is looked up in the RDMA hardware record, so FreeRdmaRecords has to stay below
    // this call.
    if (Handle->RegisterSet != nullptr)
        (void)HuxUnmapAddress(Handle->RegisterSet, Handle->HardwarePhysicalAddress,
                              _HuxZantorRegisterWindowBytes(Handle));
    Handle->RegisterSet = nullptr;
    HuxMaskedDebugPrint(kReleaseMask, "Unmapping Msi-x BAR\n");
    if (Handle->MsixAddress != nullptr)
        (void)HuxUnmapAddress(Handle->MsixAddress, Handle->MsixPhysicalAddress, kMsixWindow);
    Handle->MsixAddress = nullptr;
    HuxMaskedDebugPrint(kReleaseMask, "Unmapping flash BAR\n");
    if (Handle->FlashInfo.MappedFlashAddress != nullptr)
        (void)HuxUnmapAddress(Handle->FlashInfo.MappedFlashAddress, Handle->FlashInfo.FlashAddress,
                              Handle->FlashInfo.UsableFlashSize);
    Handle->FlashInfo.MappedFlashAddress = nullptr;
    // Transmit and receive work of an adapter opened with it was freed above.
    HUX_FREE(zantor->TxControl);
    HUX_FREE(zantor->RxControl);
    HuxMaskedDebugPrint(kReleaseMask, "Freeing PE SC structure\n");
    FreeRdmaRecords(zantor);
    HuxMaskedDebugPrint(kReleaseMask, "Freeing Adapter Interface\n");
    HUX_FREE(Handle->AdapterInterface);
    Handle->AdapterInterface = nullptr;
    // The offset is nonzero only after _HuxZantorIsPciCsrSupported has initialised the lock, among
    // the code here. It is kept in the adapter and not in the interface record, so it can still be
    // read at this point.
    if (Handle->PciCsrIoInfo.PciIoAddrOffset != 0)
        (void)HuxReleaseSpinLock(&Handle->PciCsrIoInfo.SpinLock);
    return HUX_SUCCESS;
}

// ---- resets ------------------------------------------------------------------------------------

HUX_STATUS _HuxZantorResetAdapterHw(HUX_ADAPTER_HANDLE Handle, HUX_ZANTOR_RESET_TYPE Type) {
    zantor_hw* hw = _HuxZantorHw(Handle);
    UINT32 trigger = 0;
    const char* failure = nullptr;
    // The EMP, global and core resets only pick a trigger bit and a message, then share the write
    // and polling below. The function reset goes through the chip layer and returns from inside
    // the switch, so it never reaches the trigger register; unknown types are refused before any
    // write.
    switch (Type) {
    case HUX_ZANTOR_RESET_EMPR:
        trigger = 4;
        failure = "EMP reset polling failed to complete.\n";
        break;
    case HUX_ZANTOR_RESET_GLOBR:
        trigger = 2;
        failure = "Global reset polling failed to complete.\n";
        break;
    case HUX_ZANTOR_RESET_CORER:
        trigger = 1;
        failure = "Core reset polling failed to complete.\n";
        break;
    case HUX_ZANTOR_RESET_PFR: {
        HUX_STATUS answer = HUX_SUCCESS;
        if (zantor_pf_reset(hw) != ZANTOR_SUCCESS) {
            HuxMaskedDebugPrint(kInitMask, "PF reset failed\n");
            answer = kResetFailed;
        }
        // Both receive control registers are cleared whether or not the reset succeeded; the
        // failure is kept in answer.
        zantor_write_rx_ctl(hw, kRxControlA, 0);
        zantor_write_rx_ctl(hw, kRxControlB, 0);
        return answer;
    }
    case HUX_ZANTOR_RESET_VFR:
        HuxMaskedDebugPrint(kInitMask, "VF reset currently not supported.\n");
        return kNotImplemented;
    default:
        return HUX_INVALID_PARAMETER;
    }
    (void)HuxWriteMacRegister32(Handle, kResetTrigger, trigger);
    // Up to 600 polls 100 ms apart give the reset about 60 seconds. After it reads as done, a
    // further 2.5 seconds pass before the caller may go on.
    for (UINT32 i = 0; i < 600; ++i) {
        if (ZantorResetDone(Handle)) {
            HuxDelayMilliseconds(2500);
            return HUX_SUCCESS;
        }
        HuxDelayMilliseconds(100);
    }
    HuxMaskedDebugPrint(kInitMask, "%s", failure);
    return kResetFailed;
}

// Wraps the bare reset in a stop and a restart: queues stopped, admin queue down, reset, admin
// queue up, buffers reset, start. An error after the stop returns at once and leaves the adapter
// stopped, with the admin queue possibly down.
HUX_STATUS _HuxZantorResetAdapterEx(HUX_ADAPTER_HANDLE Handle, HUX_ZANTOR_RESET_TYPE Type) {
    HUX_ZANTOR_INTERFACE* zantor = _HuxZantorInterface(Handle);
    const bool driverless = HuxIsDriverlessMode() != FALSE;
    (void)HuxStopAdapter(Handle);
    HUX_STATUS status = HUX_SUCCESS;
    if (!driverless) {
        status = HuxShutdownAdminQ(Handle);
        if (status != 0)
            return status;
    }
    status = _HuxZantorResetAdapterHw(Handle, Type);
    if (status != 0)
        return status;
    // The admin queue comes back only when IsFwEnabled is set and the mode is not driverless.
    if (zantor->IsFwEnabled && !driverless) {
        status = HuxInitializeAdminQ(Handle, zantor->Shared.aq.num_arq_entries);
        if (status != 0)
            return status;
    }
    // The software positions go back to the first queue before the restart, so that they do not
    // carry over from before the reset.
    zantor->CurrentTxQueue = 0;
    zantor->CurrentRxQueue = 0;
    _HuxResetAllTransmitBuffers(Handle);
    // This start really runs, because the stop above set adapter_stopped; its status is the answer
    // for the whole reset.
    return HuxStartAdapter(Handle);
}

// A function reset is the normal choice. The wider global reset needs all three conditions:
// unprotected flash mode, IsFwEnabled clear and nonzero InitFlags.
HUX_STATUS _HuxZantorResetAdapter(HUX_ADAPTER_HANDLE Handle) {
    HUX_ZANTOR_INTERFACE* zantor = _HuxZantorInterface(Handle);
    HUX_ZANTOR_RESET_TYPE type = HUX_ZANTOR_RESET_PFR;
    if (_HuxZantorGetFlashProgrammingMode(Handle) == HUX_UNPROTECTED_FLASH_MODE && !zantor->IsFwEnabled &&
        Handle->InitFlags != 0)
        type = HUX_ZANTOR_RESET_GLOBR;
    const HUX_STATUS status = _HuxZantorResetAdapterEx(Handle, type);
    // Cleared whatever the reset answered, so an identifier from before it is not used afterwards.
    zantor->VebCtx.seid = 0;
    return status;
}

HUX_STATUS _HuxZantorCloseAltRamConfiguration(HUX_ADAPTER_HANDLE Handle) {
    HuxMaskedDebugPrint(0x10000, "Entering %s.\n", "_HuxZantorCloseAltRamConfiguration");
    BOOLEAN reset_needed = FALSE;
    if (zantor_aq_alternate_write_done(_HuxZantorHw(Handle), 0, &reset_needed) != ZANTOR_SUCCESS) {
        HuxMaskedDebugPrint(kInitMask, "Can't finish AltRAM configuration.\n");
        return kInitFailed;
    }
    // The reset's status is dropped and success still returned, so callers must check the effect:
    // _HuxZantorInitializeAdapterAq rereads the status bit or the switch configuration.
    if (reset_needed)
        (void)_HuxZantorResetAdapterEx(Handle, HUX_ZANTOR_RESET_GLOBR);
    return HUX_SUCCESS;
}

// Waits in two phases after an EMP reset: first for the reset status to clear, then for the
// firmware to report ready. Running out of time in either returns kTimeout.
HUX_STATUS _HuxZantorWaitForResetCompletion(HUX_ADAPTER_HANDLE Handle) {
    constexpr UINT32 kMask = 0x80800;
    UINT32 control = 0;
    (void)HuxReadMacRegister32(Handle, kResetControl, &control);
    // The low six bits count units of 100 ms: 10 means a wait of 1000 ms, and the largest value,
    // 63, means 6300 ms. If the read fails the count is 0 and polling starts at once.
    const UINT32 initial = (control & 0x3Fu) * 100;
    HuxDelayMilliseconds(initial);
    UINT32 polled = 0;
    bool done = false;
    // At most 50 polls add 5 seconds to the initial wait. polled grows only after a wait, so a
    // reset that is done at the first look is reported as +0.
    for (UINT32 i = 0; i < 50; ++i) {
        if (ZantorResetDone(Handle)) {
            done = true;
            break;
        }
        HuxDelayMilliseconds(100);
        polled += 100;
    }
    if (!done) {
        HuxMaskedDebugPrint(kMask, "ERROR: EMP Image Update: EMP reset timeout after %d + %d [ms].\n",
                            static_cast<int>(initial), static_cast<int>(polled));
        return kTimeout;
    }
    HuxMaskedDebugPrint(kMask, "EMP Image Update: EMP reset done after %d + %d [ms]\n", static_cast<int>(initial),
                        static_cast<int>(polled));
    // Up to 200 polls 10 ms apart allow about 2 seconds for the firmware.
    for (UINT32 i = 0; i < 200; ++i) {
        UINT32 ready = 0;
        (void)HuxReadMacRegister32(Handle, kFirmwareReady, &ready);
        // Bits 3 and 4 must both be set; a value of 0x08 or 0x10 alone keeps the loop waiting.
        if ((ready & 0x18u) == 0x18u) {
            HuxMaskedDebugPrint(kMask, "EMP Image Update: FW ready after EMPR (+%d[ms])\n", static_cast<int>(i * 10));
            return HUX_SUCCESS;
        }
        HuxDelayMilliseconds(10);
    }
    HuxMaskedDebugPrint(kMask, "ERROR: EMP Image Update: FW or other modules affected are not ready after EMPR\n");
    return kTimeout;
}
