// A switch host-interface function from opening to release: the interface
// record, the register, MSI-X and global (BAR4) windows, the chip layer's
// set-up, the port number; the start, stop and reset operations of the
// table; and the 32-bit register access in both register spaces.
#include <cstring>

#include "core/device_i_calls.h"
#include "core/huxtxpool.h"
#include "module6.h"
#include "os/hwbus_i.h"
#include "os/os_i.h"
#include "plimsk_api.h"
#include "plimsk_i.h"

using namespace hux_plimsk;

namespace {

// Separate debug mask bits for opening, for release, and for start, stop and reset, so that their
// messages can be filtered apart.
constexpr UINT32 kInitMask = 0x200;
constexpr UINT32 kReleaseMask = 0x400;
constexpr UINT32 kStartMask = 0x800;
// Bits 0x2 and 0x4 together; a caller that sets either of them is refused before anything is
// allocated.
constexpr UINT32 kIoModeFlags = 0x6;
constexpr UINT32 kBar4Bit = 0x4;
constexpr UINT32 kFlashInitFlag = 0x40000000;
// The top bit of a register number chooses the global window, and the other 31 bits are the number
// inside it. 0x80000003 is therefore global register 3, at byte offset 0xC when numbers count
// dwords.
constexpr HUX_REGISTER kBar4Flag = 0x80000000u;
constexpr HUX_REGISTER kGlobalRegister3 = 0x80000003u;
// A register number, not a byte offset. Locate multiplies it by four, so the table starts at byte
// 0x50000 of the register window, and its 128 entries end with register 0x1407F.
constexpr UINT32 kVlanTable = 0x14000;

// The pointer comes in by reference so that the adapter's own field is cleared. A repeated call
// then skips the unmapping, and later null tests still tell whether the window is mapped.
void Unmap(UINT8*& Address, HUX_PHYSICAL_ADDRESS Physical, UINT32 Length) {
    if (Address != nullptr)
        (void)HuxUnmapAddress(Address, Physical, Length);
    Address = nullptr;
}

// Maps memory resource `Index` of the device at `Virtual` (when not yet
// mapped) and gives its physical base.
void MapWindow(HUX_DEVICE* Device, UINT32 Index, UINT32 Length, UINT8** Virtual, HUX_PHYSICAL_ADDRESS* Physical) {
    // Neither output is written for an index above 2, so the caller keeps the values it had.
    if (Index > 2)
        return;
    *Physical = HuxGetMemoryResource(Device, Index, HuxIoResourceMemory);
    // A physical base of zero counts as an absent resource. No status is returned: the caller
    // learns of a failure from a virtual address that is still null.
    if (*Virtual != nullptr || *Physical == 0)
        return;
    void* window = nullptr;
    // The mapping call takes the length by pointer, so it gets a copy. Whatever it writes there is
    // dropped, and the later unmapping uses the same window constant.
    UINT32 length = Length;
    if (HuxMmapAddress(&window, *Physical, &length) == 0)
        *Virtual = static_cast<UINT8*>(window);
}

// Undoes what a failed initialisation set up: the windows it mapped, the
// control arrays and the interface record, and the operation table (the
// core keeps the handle of a failed opening, and the routines the fill
// stored would reach the freed record; with the table empty every public
// call on that handle answers "Not Implemented").
HUX_STATUS FailInitialization(HUX_ADAPTER_STRUCTURE* Adapter, HUX_STATUS Status) {
    Unmap(Adapter->RegisterSet, Adapter->HardwarePhysicalAddress, kRegisterWindow);
    Unmap(Adapter->MsixAddress, Adapter->MsixPhysicalAddress, kMsixWindow);
    Unmap(Adapter->GlobalRegisterSet, Adapter->GlobalRegisterSetPhysicalAddress, kGlobalWindow);
    // The control arrays are reachable only through the record, so they are freed before it. The
    // record was zeroed when it was allocated, which makes an array that was not reached yet a
    // null pointer and not a stray one.
    auto* plimsk = static_cast<HUX_PLIMSK_INTERFACE*>(Adapter->AdapterInterface);
    if (plimsk != nullptr) {
        HUX_FREE(plimsk->TxControl);
        HUX_FREE(plimsk->RxControl);
    }
    HUX_FREE(Adapter->AdapterInterface);
    Adapter->AdapterInterface = nullptr;
    std::memset(&Adapter->NdiFunctions, 0, sizeof(Adapter->NdiFunctions));
    // The status comes back unchanged, so a caller can clean up and return its error in one
    // statement.
    return Status;
}

// The second test refuses a handle whose record was freed by a release or a failed opening. Start,
// stop and reset need it before they call _HuxPlimskHw, which goes through the record without a
// check.
bool Valid(HUX_ADAPTER_HANDLE Handle) { return _HuxIsHandleValid(Handle) && Handle->AdapterInterface != nullptr; }

} // namespace

// Null means either no handle or a handle without a record. The handle is not validated here; that
// is left to the caller.
HUX_PLIMSK_INTERFACE* _HuxPlimskInterface(HUX_ADAPTER_HANDLE Handle) {
    return Handle == nullptr ? nullptr : static_cast<HUX_PLIMSK_INTERFACE*>(Handle->AdapterInterface);
}

HUX_MAC_TYPE _HuxPlimskGetMacTypeFromSharedCode(plimsk_hw* Hw) {
    // The type is cleared first, so a chip that the next call does not recognise cannot keep a
    // type from earlier.
    Hw->mac.type = plimsk_mac_unknown;
    if (Hw->vendor_id != 0x8086)
        return 0;
    (void)plimsk_set_mac_type(Hw);
    // Types other than these two give 0, the same answer as a foreign vendor number, so the caller
    // has one value to test for an unsupported device.
    return Hw->mac.type == plimsk_mac_pf ? kMacPf : Hw->mac.type == plimsk_mac_vf ? kMacVf : 0;
}

// The order is record, device type, windows, operation table, chip layer, then queue state.
// Failures before the record exists return directly because nothing is owned yet; those after it
// go through FailInitialization.
HUX_STATUS _HuxPlimskInitializeAdapter(HUX_DEVICE_LOCATION, void* DeviceInfo, HUX_ADAPTER_HANDLE* Handle,
                                       UINT32 InitFlags) {
    if (Handle == nullptr || DeviceInfo == nullptr) {
        HuxMaskedDebugPrint(kInitMask, "Error: Invalid parameters.\n");
        return HUX_INVALID_PARAMETER;
    }
    // The handle is read here, not created: *Handle must already name a valid adapter structure,
    // which this routine then fills in.
    HUX_ADAPTER_STRUCTURE* adapter = _HuxHandleToStructurePtr(*Handle);
    if (adapter == nullptr || !_HuxIsHandleValid(adapter)) {
        HuxMaskedDebugPrint(kInitMask, "Invalid adapter handle\n");
        return kHandleInvalid;
    }
    if ((InitFlags & kIoModeFlags) != 0) {
        HuxMaskedDebugPrint(kInitMask, "Invalid init options - PLIMSK does not support IO mode\n");
        return HUX_INVALID_PARAMETER;
    }
    auto* device = static_cast<HUX_DEVICE*>(DeviceInfo);
    adapter->AdapterInterface = HUX_ALLOC(sizeof(HUX_PLIMSK_INTERFACE));
    if (adapter->AdapterInterface == nullptr) {
        HuxMaskedDebugPrint(kInitMask, "Failed to allocate memory for AdapterInterface\n");
        return kAllocationFailed;
    }
    // Later steps rely on the zeros: FailInitialization reads the two array pointers, and Locate
    // treats BAR4 as off until IsBar4Enabled is set.
    std::memset(adapter->AdapterInterface, 0, sizeof(HUX_PLIMSK_INTERFACE));
    HUX_PLIMSK_INTERFACE* plimsk = _HuxPlimskInterface(adapter);
    // The device type is settled before any window is mapped, so an unsupported device is turned
    // away without its registers being touched.
    if (!_HuxPlimskSetMacTypeFromPci(adapter)) {
        HuxMaskedDebugPrint(kInitMask, "Device appears to be a non-supported PLIMSK device\n");
        return FailInitialization(adapter, kInitFailed);
    }
    if ((InitFlags & HUX_INIT_PCI_COMMAND) != 0) {
        HuxMaskedDebugPrint(kInitMask, "Setting up command register through PCI\n");
        (void)_HuxSetUpCommandRegister(&adapter->DeviceLocation, TRUE);
    }
    MapWindow(device, 0, kRegisterWindow, &adapter->RegisterSet, &adapter->HardwarePhysicalAddress);
    MapWindow(device, 1, kMsixWindow, &adapter->MsixAddress, &adapter->MsixPhysicalAddress);
    // Only the register window is required. A missing MSI-X window leaves its address null and the
    // opening goes on.
    if (adapter->RegisterSet == nullptr) {
        HuxMaskedDebugPrint(kInitMask, "Device could not get mapped memory address\n");
        return FailInitialization(adapter, kInitFailed);
    }
    // The table must be filled before the BAR4 test below, because that test reads its register
    // through a public call, and public calls are answered from the table.
    _HuxPlimskInitAdapterFunctions(adapter, InitFlags);

    // The test reads register 0, which lies in the first window, so it works before the global
    // window is mapped. If the mapping then fails, the flag stays FALSE and global registers are
    // refused, but the opening continues.
    if (_HuxPlimskIsBar4Enabled(adapter)) {
        MapWindow(device, 2, kGlobalWindow, &adapter->GlobalRegisterSet, &adapter->GlobalRegisterSetPhysicalAddress);
        if (adapter->GlobalRegisterSet != nullptr)
            plimsk->IsBar4Enabled = TRUE;
    }
    adapter->EepromInfo.Type = HUX_EEPROM_NONE;
    adapter->EepromInfo.Present = FALSE;
    adapter->EepromInfo.Detected = FALSE;
    adapter->EepromInfo.ManuallyDetected = FALSE;
    std::memset(&adapter->FlashInfo, 0, sizeof(adapter->FlashInfo));
    // Flash details are gathered only on request and only with BAR4 open. The result is ignored,
    // so a failure here does not end the opening.
    if ((InitFlags & kFlashInitFlag) != 0 && plimsk->IsBar4Enabled) {
        HuxMaskedDebugPrint(0x80200, "Determining FLASH information\n");
        (void)_HuxPlimskGetFlashInformation(adapter);
    }

    plimsk_hw* hw = &plimsk->Shared;
    // This clears just the chip layer's part. IsBar4Enabled lies outside Shared and keeps the
    // value set above.
    std::memset(hw, 0, sizeof(*hw));
    hw->hw_addr = adapter->RegisterSet;
    // The back pointer leads from the chip layer's record to the adapter that owns it.
    hw->back = adapter;
    hw->device_id = adapter->VendorInfo.Device;
    hw->vendor_id = adapter->VendorInfo.Vendor;
    hw->subsystem_device_id = adapter->VendorInfo.SubDevice;
    hw->subsystem_vendor_id = adapter->VendorInfo.SubVendor;
    hw->revision_id = adapter->VendorInfo.Revision;
    const INT32 shared = plimsk_init_shared_code(hw);
    if (shared != PLIMSK_SUCCESS) {
        HuxMaskedDebugPrint(kInitMask, "Failed to init Shared Code. Status: 0x%08x\n", static_cast<UINT32>(shared));
        return FailInitialization(adapter, kInitFailed);
    }
    // Set after the shared code's initialisation, so that call cannot replace the module's own
    // queue count.
    hw->mac.max_queues = kQueueCount;
    if (plimsk_get_bus_info(hw) != PLIMSK_SUCCESS) {
        HuxMaskedDebugPrint(kInitMask, "Failed to get bus information\n");
        return FailInitialization(adapter, kInitFailed);
    }
    // An unreadable port number is not fatal: 255 is the starting value, and the failure is only
    // logged.
    UINT8 pep = kUnknownPep;
    if (HuxReadPepNumber(adapter, &pep) != HUX_SUCCESS)
        HuxMaskedDebugPrint(kInitMask, "Unable to read PEP number\n");
    plimsk->PepNumber = pep;
    // Without transmit and receive the opening ends here. No control arrays exist, the queue
    // counts stay zero, and this routine leaves AdapterStopped alone.
    if ((InitFlags & HUX_INIT_TX_RX) == 0)
        return HUX_SUCCESS;

    _HuxPlimskSetupDefaultLinkSettings(adapter, &adapter->LinkSettings);
    plimsk->NumberOfTxQueues = kQueueCount;
    plimsk->NumberOfRxQueues = kQueueCount;
    HuxMaskedDebugPrint(kInitMask, "Queue Counts: Tx = %d, Rx = %d\n", static_cast<int>(plimsk->NumberOfTxQueues),
                        static_cast<int>(plimsk->NumberOfRxQueues));
    plimsk->TxControl =
        static_cast<PLIMSK_TX_CONTROL_STRUCT*>(HUX_ALLOC(kQueueCount * sizeof(PLIMSK_TX_CONTROL_STRUCT)));
    plimsk->RxControl =
        static_cast<PLIMSK_RX_CONTROL_STRUCT*>(HUX_ALLOC(kQueueCount * sizeof(PLIMSK_RX_CONTROL_STRUCT)));
    // Both allocations are tried before the test, and FailInitialization then disposes of
    // whichever one succeeded.
    if (plimsk->TxControl == nullptr || plimsk->RxControl == nullptr) {
        HuxMaskedDebugPrint(kInitMask, "Error: allocating memory for Tx/Rx control structures\n");
        return FailInitialization(adapter, kAllocationFailed);
    }
    std::memset(plimsk->TxControl, 0, kQueueCount * sizeof(PLIMSK_TX_CONTROL_STRUCT));
    std::memset(plimsk->RxControl, 0, kQueueCount * sizeof(PLIMSK_RX_CONTROL_STRUCT));
    (void)_HuxPlimskCalculateMaxPacketSize(adapter);
    (void)_HuxPlimskInitOffloadCapabilities(adapter);
    _HuxPlimskInitOffloadDefaults(adapter);
    (void)HuxSetTxMode(adapter, HUX_TX_MODE_PULL);
    if (plimsk->IsBar4Enabled) {
        UINT32 value = 0;
        (void)HuxReadMacRegister32(adapter, kGlobalRegister3, &value);
        // With bit 3 already set nothing is written. Otherwise bit 2 is cleared first and bit 3 is
        // set by a second write: a value of 0x5 gives a write of 0x1, then one of 0x9.
        if ((value & 0x8u) == 0) {
            (void)HuxWriteMacRegister32(adapter, kGlobalRegister3, value & ~0x4u);
            (void)HuxWriteMacRegister32(adapter, kGlobalRegister3, (value & ~0x4u) | 0x8u);
        }
    }
    // No ring exists yet: the adapter stands stopped, so that the first
    // start allocates and programs them (a start skips that step for an
    // adapter that is not stopped).
    adapter->AdapterStopped = TRUE;
    return HUX_SUCCESS;
}

HUX_STATUS _HuxPlimskReleaseAdapter(HUX_ADAPTER_HANDLE Handle) {
    HUX_PLIMSK_INTERFACE* plimsk = _HuxPlimskInterface(Handle);
    // A second release finds no record and reports success without doing anything.
    if (plimsk == nullptr)
        return HUX_SUCCESS;
    // The order matters. The hardware is stopped while its registers are still mapped and before
    // ring memory goes away, and the rings are freed while the control records that hold their
    // pointers still exist.
    if ((Handle->InitFlags & HUX_INIT_TX_RX) != 0) {
        (void)_HuxPlimskStopAdapter(Handle);
        HuxMaskedDebugPrint(kReleaseMask, "Freeing tx/rx resources\n");
        (void)_HuxPlimskFreeTransmitResources(Handle);
        (void)_HuxPlimskFreeReceiveResources(Handle);
        HUX_FREE(plimsk->TxControl);
        plimsk->TxControl = nullptr;
        HUX_FREE(plimsk->RxControl);
        plimsk->RxControl = nullptr;
    }
    if (Handle->RegisterSet != nullptr)
        HuxMaskedDebugPrint(kReleaseMask, "Unmapping register set\n");
    Unmap(Handle->RegisterSet, Handle->HardwarePhysicalAddress, kRegisterWindow);
    if (Handle->MsixAddress != nullptr)
        HuxMaskedDebugPrint(kReleaseMask, "Unmapping Msi-x BAR\n");
    Unmap(Handle->MsixAddress, Handle->MsixPhysicalAddress, kMsixWindow);
    if (Handle->GlobalRegisterSet != nullptr)
        HuxMaskedDebugPrint(kReleaseMask, "Unmapping global register set (BAR4)\n");
    Unmap(Handle->GlobalRegisterSet, Handle->GlobalRegisterSetPhysicalAddress, kGlobalWindow);
    HuxMaskedDebugPrint(kReleaseMask, "Freeing Adapter Interface\n");
    HUX_FREE(Handle->AdapterInterface);
    // Clearing the pointer is what makes Valid refuse the handle from now on.
    Handle->AdapterInterface = nullptr;
    return HUX_SUCCESS;
}

HUX_STATUS _HuxPlimskStopAdapter(HUX_ADAPTER_HANDLE Handle) {
    if (!Valid(Handle))
        return kHandleInvalid;
    // An adapter opened without queues has nothing to stop, so the chip layer is not called and
    // AdapterStopped is not changed.
    if ((Handle->InitFlags & HUX_INIT_TX_RX) == 0)
        return HUX_SUCCESS;
    const INT32 status = plimsk_stop_hw(_HuxPlimskHw(Handle));
    if (status != PLIMSK_SUCCESS) {
        HuxMaskedDebugPrint(kStartMask, "%s: ERROR: Failed to stop HW: %d\n", __func__, static_cast<int>(status));
        return kStopFailed;
    }
    // Set only after the chip layer confirms the stop. A failed stop leaves the flag as it was,
    // and a start on a running adapter would then skip the hardware set-up.
    Handle->AdapterStopped = TRUE;
    return HUX_SUCCESS;
}

HUX_STATUS _HuxPlimskStartAdapter(HUX_ADAPTER_HANDLE Handle) {
    if (!Valid(Handle))
        return kHandleInvalid;
    // The hardware set-up runs only from the stopped state. On a running adapter a start merely
    // brings the transmit mode of the queues into line.
    if (Handle->AdapterStopped) {
        if ((Handle->InitFlags & HUX_INIT_TX_RX) != 0) {
            const INT32 started = plimsk_start_hw(_HuxPlimskHw(Handle));
            if (started != PLIMSK_SUCCESS) {
                HuxMaskedDebugPrint(kStartMask, "ERROR: Failed to start HW: %d\n", static_cast<int>(started));
                return kInitFailed;
            }
            // A read and write back, so that bit 7 is added and the other bits keep their values.
            UINT32 value = 0;
            (void)HuxReadMacRegister32(Handle, 0x20C7, &value);
            (void)HuxWriteMacRegister32(Handle, 0x20C7, value | 0x80u);
            HuxMaskedDebugPrint(kStartMask, "Setting VLAN_TABLE registers\n");
            // 128 registers of 32 bits make 4096 bits, as many as there are 12-bit VLAN numbers,
            // and every one is set.
            for (UINT32 i = 0; i < 128; ++i)
                (void)HuxWriteMacRegister32(Handle, kVlanTable + i, 0xFFFFFFFFu);
            // Both kinds of ring must exist before _HuxPlimskSetupTxRxResources gives their
            // locations to the hardware. An error on the way returns with AdapterStopped still
            // TRUE, so the next start runs the whole sequence again.
            HUX_STATUS status = _HuxPlimskAllocateTransmitResources(Handle, 0xFFFFFFFFu, nullptr);
            if (status != HUX_SUCCESS) {
                HuxMaskedDebugPrint(kStartMask, "%s: ERROR: failed to allocate TX resources\n", __func__);
                return status;
            }
            status = _HuxPlimskAllocateReceiveResources(Handle, 0xFFFFFFFFu, nullptr);
            if (status != HUX_SUCCESS) {
                HuxMaskedDebugPrint(kStartMask, "%s: ERROR: failed to allocate RX resources\n", __func__);
                return status;
            }
            HuxMaskedDebugPrint(kStartMask,
                                "Setting up tx/rx resources and programming HW descriptor ring locations\n");
            status = _HuxPlimskSetupTxRxResources(Handle);
            if (status != HUX_SUCCESS) {
                HuxMaskedDebugPrint(kStartMask, "%s: ERROR: failed to setup TX and RX resources\n", __func__);
                return status;
            }
        } else {
            HuxMaskedDebugPrint(kStartMask, "HuxPlimskStartAdapter: Skipping TX/RX register setup.\n");
        }
        Handle->AdapterStopped = FALSE;
    }
    // Queue 0 stands for all queues in this comparison. If its mode differs from the adapter's,
    // the adapter's mode is written to all of them, and that result becomes the result of the
    // start.
    const HUX_TX_MODE mode = HuxGetTxMode(Handle);
    if (mode != _HuxPlimskGetQueueTxMode(Handle, 0))
        return _HuxPlimskSetTxModeInAllQueues(Handle, mode);
    return HUX_SUCCESS;
}

HUX_STATUS _HuxPlimskResetAdapter(HUX_ADAPTER_HANDLE Handle) {
    if (!Valid(Handle))
        return kHandleInvalid;
    // The stop comes first and must succeed. It also leaves AdapterStopped TRUE on an adapter with
    // queues, without which the start at the end would skip the ring set-up.
    HUX_STATUS status = HuxStopAdapter(Handle);
    if (status != HUX_SUCCESS) {
        HuxMaskedDebugPrint(kStartMask, "%s: ERROR: Failed to stop adapter: %d\n", __func__, static_cast<int>(status));
        return status;
    }
    (void)_HuxResetAllTransmitBuffers(Handle);
    // The stored link settings go back to their defaults before the link is reset with them, so
    // settings chosen earlier do not survive a reset.
    _HuxPlimskSetupDefaultLinkSettings(Handle, &Handle->LinkSettings);
    status = HuxResetLink(Handle, &Handle->LinkSettings, nullptr);
    if (status != HUX_SUCCESS) {
        HuxMaskedDebugPrint(kStartMask, "%s: ERROR: Failed to reset link: %d\n", __func__, static_cast<int>(status));
        return status;
    }
    const INT32 reset = plimsk_reset_hw(_HuxPlimskHw(Handle));
    if (reset != PLIMSK_SUCCESS) {
        HuxMaskedDebugPrint(kStartMask, "%s: ERROR: Failed to reset HW: %d\n", __func__, static_cast<int>(reset));
        return kResetFailed;
    }
    // Cleared before the public start call, so that the start does not see the adapter as
    // initialised from before the reset.
    Handle->AdapterInitialized = FALSE;
    return HuxStartAdapter(Handle);
}

namespace {

// The window and byte offset of a register number, or the refusal.
HUX_STATUS Locate(HUX_ADAPTER_HANDLE Handle, HUX_REGISTER Register, bool Write, UINT8** Address) {
    HUX_PLIMSK_INTERFACE* plimsk = _HuxPlimskInterface(Handle);
    UINT8* base = nullptr;
    UINT64 offset = 0;
    UINT64 limit = 0;
    if ((Register & kBar4Flag) != 0) {
        if (plimsk == nullptr || !plimsk->IsBar4Enabled) {
            HuxMaskedDebugPrint(Write ? 0x4u : 0x2u, "%s: ERROR: BAR4 is not enabled for this PEP.\n", __func__);
            return kFeatureNotEnabled;
        }
        // With the flag bit removed, n is at most 0x7FFFFFFF. The 64-bit type keeps n * 4 from
        // wrapping round to a small offset that would pass the limit test.
        const UINT64 n = Register & ~kBar4Flag;
        base = Handle->GlobalRegisterSet;
        limit = kGlobalWindow;
        // An FPGA model takes the number as the byte offset itself.
        offset = plimsk->Shared.fpga ? n : n * 4u;
        HuxMaskedDebugPrint(Write ? 0x4u : 0x2u,
                            Write ? "Writing BAR4 register: BASE: 0x%016llx, OFFSET: 0x%016llx\n"
                                  : "Reading BAR4 register: BASE: 0x%016llx, OFFSET: 0x%016llx\n",
                            static_cast<unsigned long long>(reinterpret_cast<UINTN>(base)),
                            static_cast<unsigned long long>(n));
    } else {
        base = Handle->RegisterSet;
        limit = kRegisterWindow;
        // The last register that fits is 0xFFFFF: its offset 0x3FFFFC plus four bytes equals the 4
        // MB limit. Register 0x100000 is refused.
        offset = static_cast<UINT64>(Register) * 4u;
    }
    // All four bytes lie inside the window: a byte offset from an FPGA's
    // number can stop short of the end by less than a dword.
    if (offset + 4u > limit || base == nullptr) {
        HuxMaskedDebugPrint(Write ? 0x4u : 0x2u, "%s: ERROR: register offset out of band: 0x%08x.\n", __func__,
                            static_cast<UINT32>(offset));
        return kInvalidMacRegister;
    }
    *Address = base + offset;
    return HUX_SUCCESS;
}

} // namespace

// Value is written only on success; after an error the caller's variable holds what it held
// before.
HUX_STATUS _HuxPlimskReadMacRegister32(HUX_ADAPTER_HANDLE Handle, HUX_REGISTER Register, UINT32* Value) {
    if (Value == nullptr)
        return HUX_INVALID_PARAMETER;
    UINT8* address = nullptr;
    const HUX_STATUS status = Locate(Handle, Register, false, &address);
    if (status != HUX_SUCCESS)
        return status;
    *Value = HuxReadRegister32(address);
    return HUX_SUCCESS;
}

HUX_STATUS _HuxPlimskWriteMacRegister32(HUX_ADAPTER_HANDLE Handle, HUX_REGISTER Register, UINT32 Value) {
    UINT8* address = nullptr;
    const HUX_STATUS status = Locate(Handle, Register, true, &address);
    if (status != HUX_SUCCESS)
        return status;
    (void)HuxWriteRegister32(address, Value);
    return HUX_SUCCESS;
}

void* _HuxPlimskGetRegisterSetAddress(HUX_ADAPTER_HANDLE Handle, HUX_PHYSICAL_ADDRESS* PhysicalAddress) {
    // The output is zeroed first, so an invalid handle gives a zero physical address along with
    // the null pointer.
    if (PhysicalAddress != nullptr)
        *PhysicalAddress = 0;
    if (!_HuxIsHandleValid(Handle))
        return nullptr;
    if (PhysicalAddress != nullptr)
        *PhysicalAddress = Handle->HardwarePhysicalAddress;
    return Handle->RegisterSet;
}

BOOLEAN _HuxPlimskIsBar4Enabled(HUX_ADAPTER_HANDLE Handle) {
    // The value starts at zero, so a read that fails without storing anything counts as BAR4 being
    // off.
    UINT32 value = 0;
    (void)HuxReadMacRegister32(Handle, 0, &value);
    if ((value & kBar4Bit) != 0) {
        HuxMaskedDebugPrint(0x10200, "BAR4 access ENABLED, this PEP has access to all VTQ registers.\n");
        return TRUE;
    }
    HuxMaskedDebugPrint(0x10200, "BAR4 is NOT enabled for this PEP.\n");
    return FALSE;
}

HUX_DEVICE_FAMILY _HuxPlimskGetAdapterFamily(HUX_ADAPTER_HANDLE) { return kFamily; }
// The same constant maps and unmaps the window, so the reported size and the mapped size agree.
UINT32 _HuxPlimskGetMsixMemorySize(HUX_ADAPTER_HANDLE) { return kMsixWindow; }
UINT32 _HuxPlimskGetAdapterMsiXInterruptMask(HUX_ADAPTER_HANDLE) { return 0xFFFFFFFFu; }
