// An adapter of hardware module 7 from opening to release: the interface
// record, the register window, the chip layer's bring-up, the debug-mode
// register, the flash window, the admin queue; register access; and the
// five admin-queue operations of the table.
#include "oxar_i.h"

#include <cstring>
#include <initializer_list>

#include "os/hwbus_i.h"
#include "os/os_i.h"
#include "core/devicegen_i.h"
#include "core/flash/huxflash.h"
#include "oxar_flash.h"

using namespace hux_oxar;

namespace oxar_i_local {

// The init and queue messages share bit 0x200, so the print mask cannot tell them apart; release
// messages have their own bit, 0x400.
constexpr UINT32 kInitMask = 0x200;
constexpr UINT32 kReleaseMask = 0x400;
constexpr UINT32 kAqMask = 0x200;
constexpr UINT32 kQueueLengthMask = 0x3FF;

// A 32-bit register at `Offset` lies wholly inside the 8 MB window (the end
// computed wide, so that no offset wraps back into it): a dword at 0x7FFFFE
// would reach two bytes past the mapping.
bool InsideWindow(HUX_REGISTER Offset) { return static_cast<UINT64>(Offset) + sizeof(UINT32) <= kRegisterWindow; }

// What a failed opening leaves: no interface record, no window it mapped,
// an empty operation table (the core keeps the handle of a failed opening,
// and the slots the fill stored would reach the freed record).
HUX_STATUS FailInitialization(HUX_ADAPTER_STRUCTURE* Adapter, HUX_STATUS Status, bool mapped_registers) {
    // The queue is shut down first because its shutdown works through the interface record, which
    // the next step frees. An opening that failed before the record was complete is also handled,
    // since a zeroed record has IsAqEnabled FALSE.
    HUX_OXAR_INTERFACE* oxar = _HuxOxarInterface(Adapter);
    if (oxar != nullptr && oxar->IsAqEnabled)
        (void)_HuxOxarShutdownAdminQ(Adapter);
    HUX_FREE(Adapter->AdapterInterface);
    Adapter->AdapterInterface = nullptr;
    // Only a window that this opening mapped is unmapped and cleared. One that was already in
    // RegisterSet when the opening began stays there for whoever put it in place.
    if (mapped_registers && Adapter->RegisterSet != nullptr)
        (void)HuxUnmapAddress(Adapter->RegisterSet, Adapter->HardwarePhysicalAddress, kRegisterWindow);
    if (mapped_registers)
        Adapter->RegisterSet = nullptr;
    _HuxOxarUnmapFlash(Adapter);
    std::memset(&Adapter->NdiFunctions, 0, sizeof(Adapter->NdiFunctions));
    // Private may be null, so its table is cleared only when the structure exists.
    if (Adapter->Private != nullptr)
        std::memset(&Adapter->Private->PrivateFunctions, 0, sizeof(Adapter->Private->PrivateFunctions));
    // The status is handed back unchanged, so that a caller can clean up and return in one
    // statement.
    return Status;
}

// Prepares the chip layer's record, and has to run before oxar_init_hw and before the queues are
// created, as both work from it. Device and Function come decoded from the caller; the identifiers
// come from the adapter's VendorInfo.
void FillChipRecord(HUX_ADAPTER_STRUCTURE* Adapter, UINT32 Device, UINT32 Function) {
    HUX_OXAR_INTERFACE* oxar = _HuxOxarInterface(Adapter);
    oxar_hw* hw = &oxar->Shared;
    // This is the link back from the chip record to the adapter that owns it.
    hw->back = Adapter;
    hw->vendor_id = Adapter->VendorInfo.Vendor;
    hw->device_id = Adapter->VendorInfo.Device;
    hw->subsystem_vendor_id = Adapter->VendorInfo.SubVendor;
    hw->subsystem_device_id = Adapter->VendorInfo.SubDevice;
    hw->revision_id = Adapter->VendorInfo.Revision;
    hw->bus.device = static_cast<UINT16>(Device);
    hw->bus.func = static_cast<UINT16>(Function);
    hw->debug_mask = ~0ull;
    // All three queues start with 32 entries and 4096-byte buffers. _HuxOxarInitializeAdminQ later
    // replaces the entry counts of adminq alone. The receive operation stages messages in a buffer
    // of the same 4096 bytes, so a larger rq_buf_size needs a larger staging buffer there.
    for (oxar_ctl_q_info* cq : {&hw->adminq, &hw->sbioq, &hw->mailboxq}) {
        cq->num_rq_entries = 32;
        cq->num_sq_entries = 32;
        cq->rq_buf_size = 4096;
        cq->sq_buf_size = 4096;
    }
    oxar->IsAqEnabled = FALSE;
}

} // namespace oxar_i_local

// VirtualAddress is both input and output: a non-null window is kept and nothing is mapped, while
// a null one is replaced if the mapping succeeds. PhysicalAddress is written in either case. A
// failed mapping is not reported, so the caller has to test the window for null.
void _HuxOxarGetMemoryAddress(HUX_ADAPTER_STRUCTURE*, HUX_DEVICE* Device, void** VirtualAddress,
                              HUX_PHYSICAL_ADDRESS* PhysicalAddress) {
    const HUX_PHYSICAL_ADDRESS physical = HuxGetMemoryResource(Device, 0, HuxIoResourceMemory);
    *PhysicalAddress = physical;
    if (*VirtualAddress == nullptr && physical != 0) {
        UINT32 length = kRegisterWindow;
        void* window = nullptr;
        if (HuxMmapAddress(&window, physical, &length) == 0)
            *VirtualAddress = window;
    }
    HuxMaskedDebugPrint(0x200, "PhysicalAddress=%p (0x%lx), VirtualAddress=0x%lx\n", *VirtualAddress,
                        static_cast<unsigned long>(physical),
                        static_cast<unsigned long>(reinterpret_cast<uintptr_t>(*VirtualAddress)));
}

HUX_STATUS _HuxOxarInitializeAdapter(HUX_DEVICE_LOCATION DeviceLocation, void* DeviceInfo, HUX_ADAPTER_HANDLE* Handle,
                                     UINT32 InitFlags) {
    using namespace oxar_i_local;
    // Bits 8 to 15 of the first location word hold the slot, with the function in its upper three
    // bits and the device in its lower five. For example, 0x4300 gives slot 0x43, hence function 2
    // and device 3.
    const UINT32 slot = (DeviceLocation.Words[0] >> 8) & 0xFFu;
    const UINT32 function = (slot >> 5) & 0x7u;
    const UINT32 device = slot & 0x1Fu;
    HuxMaskedDebugPrint(0x10200, "Entering %s: PF%d\n", "_HuxOxarInitializeAdapter", static_cast<int>(function));
    // This family is driven through its memory window only.
    if ((InitFlags & 0x6u) != 0)
        return kNotSupportedHere;
    // A null Handle pointer is turned into a null adapter, so that one test below covers both
    // cases.
    HUX_ADAPTER_STRUCTURE* adapter = Handle != nullptr ? _HuxHandleToStructurePtr(*Handle) : nullptr;
    if (adapter == nullptr) {
        HuxMaskedDebugPrint(kInitMask, "Invalid adapter handle\n");
        return kHandleInvalid;
    }
    // Once this allocation succeeds, every failure has to leave through FailInitialization, or the
    // record would stay attached to the adapter. The earlier returns own nothing and leave
    // directly.
    adapter->AdapterInterface = HUX_ALLOC(sizeof(HUX_OXAR_INTERFACE));
    if (adapter->AdapterInterface == nullptr) {
        HuxMaskedDebugPrint(kInitMask, "Failed to allocate adapter interface\n");
        return kAllocationFailed;
    }
    // FailInitialization relies on this zeroing: it reads IsAqEnabled even when FillChipRecord has
    // not run yet.
    std::memset(adapter->AdapterInterface, 0, sizeof(HUX_OXAR_INTERFACE));
    HUX_OXAR_INTERFACE* oxar = _HuxOxarInterface(adapter);
    if ((InitFlags & kInitPciCommand) != 0)
        (void)_HuxSetUpCommandRegister(&adapter->DeviceLocation, TRUE);
    // This sets the MAC type that the IsSocDevice test below reads. No window has been touched at
    // this point, hence the false given to FailInitialization.
    if (!_HuxOxarSetMacTypeFromPci(adapter)) {
        HuxMaskedDebugPrint(kInitMask, "Mac not supported\n");
        return FailInitialization(adapter, kInitFailed, false);
    }
    if (adapter->HuxMacType == HUX_OXAR_MAC_TYPE)
        adapter->IsSocDevice = TRUE;

    // This has to be recorded before RegisterSet is overwritten below, as it is the only trace of
    // who supplied the window.
    const bool had_window = adapter->RegisterSet != nullptr;
    void* window = adapter->RegisterSet;
    // Without DeviceInfo no resource is looked up: a window already present is used as it is, and
    // the stored physical address becomes 0.
    HUX_PHYSICAL_ADDRESS physical = 0;
    if (DeviceInfo != nullptr)
        _HuxOxarGetMemoryAddress(adapter, static_cast<HUX_DEVICE*>(DeviceInfo), &window, &physical);
    adapter->RegisterSet = static_cast<UINT8*>(window);
    adapter->HardwarePhysicalAddress = physical;
    // True only when there was no window before and there is one now. A window that was already
    // present, or a mapping that failed, gives false, and FailInitialization then unmaps nothing.
    const bool mapped = !had_window && window != nullptr;
    if (adapter->RegisterSet == nullptr) {
        HuxMaskedDebugPrint(kInitMask, "ERROR: No PCIe resources assigned\n");
        return FailInitialization(adapter, kInitFailed, mapped);
    }
    HuxMaskedDebugPrint(kInitMask, "Hardware physical address: 0x%08x'%08x\n",
                        static_cast<UINT32>(adapter->HardwarePhysicalAddress >> 32),
                        static_cast<UINT32>(adapter->HardwarePhysicalAddress));
    // The first of two fills. It stores the register-access and flash-mode slots before the chip
    // layer starts and before the debug register is read.
    _HuxOxarInitAdapterFunctions(adapter, InitFlags);

    FillChipRecord(adapter, device, function);
    oxar_hw* hw = &oxar->Shared;
    // Only this one status ends the opening. Any other result of oxar_init_hw lets it go on, and a
    // queue that cannot start is caught further down.
    if (oxar_init_hw(hw) == OXAR_ERR_DEVICE_NOT_SUPPORTED) {
        HuxMaskedDebugPrint(kInitMask, "Device not supported by SharedCode.\n");
        return FailInitialization(adapter, kInitFailed, mapped);
    }
    // The status of the read is dropped, so the starting value matters: a read that stores nothing
    // leaves debug mode off.
    UINT32 debug = 0;
    (void)HuxReadMacRegister32(adapter, kDebugModeRegister, &debug);
    // Only bit 0 counts: a register value of 3 turns the flag on, a value of 2 leaves it off.
    oxar->IsDebugModeOn = (debug & 1u) != 0 ? TRUE : FALSE;
    // The second fill asks for the flash mode again, now that the mode slot is stored and
    // IsDebugModeOn is known. The choice of flash operations can therefore differ from that of the
    // first fill.
    _HuxOxarInitAdapterFunctions(adapter, InitFlags);

    if ((adapter->InitFlags & kInitFlash) != 0) {
        // The address is stored before the mapping step. The mapping result is dropped, so an
        // adapter whose flash cannot be mapped still opens.
        _HuxOxarStoreFlashAddress(adapter);
        (void)_HuxOxarMapAndIdFlash(adapter);
    }
    // kInitAdminQueue covers the four top bits and the test passes if any is set. A request for
    // flash alone, 0x40000000, therefore starts the queue too; with all four clear, the opening
    // ends here successfully.
    if ((adapter->InitFlags & kInitAdminQueue) == 0)
        return HUX_SUCCESS;
    // This has to be set before the queue is started below, and it has no effect on an opening
    // without a queue.
    if ((adapter->InitFlags & kInitForce) != 0)
        hw->vorl_force_init = TRUE;
    const HUX_STATUS status = HuxInitializeAdminQ(adapter, 32);
    if (status != HUX_SUCCESS) {
        HuxMaskedDebugPrint(kInitMask, "ERROR: Failed to initialized AQ or get capabilities.\n");
        // The queue's own status is returned instead of kInitFailed, so an opener can still
        // recognise kAqApiVersion.
        return FailInitialization(adapter, status, mapped);
    }
    return HUX_SUCCESS;
}

// Undoes the opening in an order that matters: the queue stops while the record and the register
// window still exist, then the flash and register windows go, and the record is freed last.
HUX_STATUS _HuxOxarReleaseAdapter(HUX_ADAPTER_HANDLE Handle) {
    using namespace oxar_i_local;
    HuxMaskedDebugPrint(0x10000, "Entering %s\n", "_HuxOxarReleaseAdapter");
    // The record may be missing, in which case the queue step is skipped.
    HUX_OXAR_INTERFACE* oxar = _HuxOxarInterface(Handle);
    if (oxar != nullptr && oxar->IsAqEnabled) {
        HuxMaskedDebugPrint(kReleaseMask, "Shutting down AQ\n");
        (void)HuxShutdownAdminQ(Handle);
    }
    // The flash window mapped at the opening goes with the adapter: each
    // opening maps it again.
    _HuxOxarUnmapFlash(Handle);
    HuxMaskedDebugPrint(kReleaseMask, "Unmapping register set\n");
    if (Handle->RegisterSet != nullptr) {
        (void)HuxUnmapAddress(Handle->RegisterSet, Handle->HardwarePhysicalAddress, kRegisterWindow);
        // Clearing the pointer keeps a second release from unmapping the same window again.
        Handle->RegisterSet = nullptr;
    }
    HuxMaskedDebugPrint(kReleaseMask, "Freeing Adapter Interface\n");
    HUX_FREE(Handle->AdapterInterface);
    // From here on _HuxOxarInterface returns null for this adapter, so the queue operations, which
    // use the record without a check, must not be called any more.
    Handle->AdapterInterface = nullptr;
    return HUX_SUCCESS;
}

// Starting, stopping and resetting touch no hardware here. The functions exist so that their table
// slots are filled and report success.
HUX_STATUS _HuxOxarStartAdapter(HUX_ADAPTER_HANDLE) { return HUX_SUCCESS; }
HUX_STATUS _HuxOxarStopAdapter(HUX_ADAPTER_HANDLE) { return HUX_SUCCESS; }
HUX_STATUS _HuxOxarResetAdapter(HUX_ADAPTER_HANDLE) { return HUX_SUCCESS; }
HUX_DEVICE_FAMILY _HuxOxarGetAdapterFamily(HUX_ADAPTER_HANDLE) { return static_cast<HUX_DEVICE_FAMILY>(7); }

// The returned window still belongs to the adapter and becomes invalid when the adapter is
// released. PhysicalAddress is optional.
void* _HuxOxarGetRegisterSetAddress(HUX_ADAPTER_HANDLE Handle, HUX_PHYSICAL_ADDRESS* PhysicalAddress) {
    if (PhysicalAddress != nullptr)
        *PhysicalAddress = Handle->HardwarePhysicalAddress;
    return Handle->RegisterSet;
}

// Value is written only on success, so a caller that ignores the status must set it beforehand.
// The last offset accepted is 0x7FFFFC, whose four bytes end exactly at 0x800000.
HUX_STATUS _HuxOxarReadMacRegister32(HUX_ADAPTER_HANDLE Handle, HUX_REGISTER Offset, UINT32* Value) {
    if (Value == nullptr)
        return kNotSupportedHere;
    if (!oxar_i_local::InsideWindow(Offset))
        return kInvalidMacRegister;
    *Value = HuxReadRegister32(Handle->RegisterSet + Offset);
    // Success says only that the offset was acceptable; the value read is not judged.
    return HUX_SUCCESS;
}

HUX_STATUS _HuxOxarWriteMacRegister32(HUX_ADAPTER_HANDLE Handle, HUX_REGISTER Offset, UINT32 Value) {
    if (!oxar_i_local::InsideWindow(Offset))
        return kInvalidMacRegister;
    (void)HuxWriteRegister32(Handle->RegisterSet + Offset, Value);
    // The result of the write itself is dropped, so success means that the offset passed the
    // check.
    return HUX_SUCCESS;
}

// ---- the admin queue -------------------------------------------------------------------------

HUX_STATUS _HuxOxarInitializeAdminQ(HUX_ADAPTER_HANDLE Handle, UINT32 AqSize) {
    using namespace oxar_i_local;
    HuxMaskedDebugPrint(0x10000, "Entering %s\n", "_HuxOxarInitializeAdminQ");
    // The record must exist, as it is used without a null check; the opening calls this only after
    // allocating it.
    HUX_OXAR_INTERFACE* oxar = _HuxOxarInterface(Handle);
    // A second start is refused, not ignored, and the running queue is left as it is. The
    // shutdown, by contrast, accepts a queue that is not running.
    if (oxar->IsAqEnabled) {
        HuxMaskedDebugPrint(kAqMask, "ERROR: Failed to initialize AQ - AQ is already running\n");
        return kAqAlreadyRunning;
    }
    if ((Handle->InitFlags & kInitAdminQueue) == 0) {
        HuxMaskedDebugPrint(kAqMask, "ERROR: Failed to initialize AQ - adapter is in ZERO init or Driver Less mode\n");
        return kAqInitFailed;
    }
    oxar_hw* hw = &oxar->Shared;
    // The queue's length registers count entries in 10 bits: a larger size
    // (one that the 16-bit entry counts would also cut) is refused as a
    // size the queue cannot have, before anything is allocated.
    oxar_status_code status = OXAR_ERR_CONFIG;
    // Sizes 1 to 1023 pass. With 0 or 1024 the status stays OXAR_ERR_CONFIG and the common failure
    // path below is taken. Without the limit, 65568 would be cut to 32 by the cast and create a
    // queue of the wrong size.
    if (AqSize != 0 && AqSize <= kQueueLengthMask) {
        hw->adminq.num_rq_entries = static_cast<UINT16>(AqSize);
        hw->adminq.num_sq_entries = static_cast<UINT16>(AqSize);
        // Both adminq counts have to be stored before this call creates the rings. The other two
        // queues keep the 32 entries set by FillChipRecord.
        status = oxar_init_all_controlq(hw);
    }
    // Zeroing both length registers also clears their enable bit, which _HuxOxarSendAdminQCmd
    // tests. A refused size takes this path as well.
    if (status != OXAR_SUCCESS) {
        (void)HuxWriteMacRegister32(Handle, OXAR_ASQ_LEN, 0);
        (void)HuxWriteMacRegister32(Handle, OXAR_ARQ_LEN, 0);
        HuxMaskedDebugPrint(kAqMask, "ERROR: Failed to initialize Admin Queue (HW status: 0x%x)\n",
                            static_cast<UINT32>(status));
        // An API version mismatch has its own status; all other causes are merged into
        // kAqInitFailed, and only the debug message keeps the chip layer's code.
        return status == OXAR_ERR_FW_API_VERSION ? kAqApiVersion : kAqInitFailed;
    }
    HuxMaskedDebugPrint(kAqMask, "Admin Queue initialized successfully\n");
    // The flags are set only after full success, since IsAqEnabled decides whether commands are
    // sent and whether there is anything to shut down. The shutdown clears IsAqEnabled but leaves
    // IsFwEnabled set.
    oxar->IsAqEnabled = TRUE;
    oxar->IsFwEnabled = TRUE;
    return HUX_SUCCESS;
}

// Can be called repeatedly: a queue that is not running counts as success.
HUX_STATUS _HuxOxarShutdownAdminQ(HUX_ADAPTER_HANDLE Handle) {
    HUX_OXAR_INTERFACE* oxar = _HuxOxarInterface(Handle);
    if (!oxar->IsAqEnabled)
        return HUX_SUCCESS;
    if (oxar_shutdown_all_controlq(&oxar->Shared) != OXAR_SUCCESS) {
        HuxMaskedDebugPrint(oxar_i_local::kAqMask, "Failed to stop Admin Queue\n");
        // IsAqEnabled stays TRUE after a failure, so a later call tries the shutdown again.
        return kAqCommandFailed;
    }
    oxar->IsAqEnabled = FALSE;
    return HUX_SUCCESS;
}

// Checks the request, hands it to the chip layer and maps the chip layer's status to one of this
// module's. Desc is used in place, so it has to be aligned for oxar_aq_desc, and after a failed
// command its retval is read from there.
HUX_STATUS _HuxOxarSendAdminQCmd(HUX_ADAPTER_HANDLE Handle, UINT8* Desc, UINT32 DescSize, UINT8* Buffer,
                                 UINT32 BufferSize, BOOLEAN Postpone) {
    using namespace oxar_i_local;
    HUX_OXAR_INTERFACE* oxar = _HuxOxarInterface(Handle);
    oxar_hw* hw = &oxar->Shared;
    const UINT32 length = oxar_rd32(hw, OXAR_ASQ_LEN);
    // The size must match exactly because the bytes are reinterpreted as the descriptor structure.
    if (DescSize != sizeof(oxar_aq_desc) || Desc == nullptr)
        return kNotSupportedHere;
    // The software flag and the enable bit in the hardware must both be set. The flag alone does
    // not show that the register has since lost its bit.
    if (!oxar->IsAqEnabled || (length & OXAR_LEN_ENABLE) == 0)
        return kFeatureNotEnabled;
    // The send path counts buffer bytes in 16 bits: a larger buffer would
    // be cut short without a word.
    if (BufferSize > 0xFFFFu) {
        // The largest buffer that passes is 65535 bytes; 65536 would become 0 in the cast at the
        // send call.
        HuxMaskedDebugPrint(kAqMask, "ERROR: Send Admin Queue command failed (HW error 0x%X)\n",
                            static_cast<UINT32>(OXAR_ERR_INVALID_SIZE));
        return kAqSendFailed;
    }
    auto* desc = reinterpret_cast<oxar_aq_desc*>(Desc);
    oxar_sq_cmd_details details{};
    // This stays null for an ordinary command, so the chip layer gets details only for a postponed
    // one.
    oxar_sq_cmd_details* passed = nullptr;
    if (Postpone) {
        // The completion routine rides in the descriptor's low cookie word
        // (a 64-bit build, whose addresses do not fit there, keeps the upper
        // half in the high word); the send-ring cleaning runs it.
        details.async = TRUE;
        details.postpone = TRUE;
        // On a 64-bit build, a low word of 0x23456780 and a high word of 1 give the address
        // 0x123456780. The shift is done in UINT64 because shifting a 32-bit value by 32 is
        // undefined.
        uintptr_t routine = desc->cookie_low;
        if constexpr (sizeof(uintptr_t) > sizeof(UINT32))
            routine |= static_cast<uintptr_t>(static_cast<UINT64>(desc->cookie_high) << 32);
        // With Postpone set, the cookie words must hold the address of a function with exactly
        // this signature, valid until the send ring is cleaned.
        details.callback = reinterpret_cast<void (*)(oxar_hw*, oxar_aq_desc*)>(routine);
        passed = &details;
    }
    const oxar_status_code status =
        oxar_sq_send_command(hw, &hw->adminq, desc, Buffer, static_cast<UINT16>(BufferSize), passed);
    if (status == OXAR_SUCCESS)
        return HUX_SUCCESS;
    // The timeout is kept apart from a command that was answered with an error, for which the
    // descriptor's retval gives the reason.
    if (status == OXAR_ERR_AQ_TIMEOUT) {
        HuxMaskedDebugPrint(kAqMask, "ERROR: Send Admin Queue timeout\n");
        return kAqTimeout;
    }
    if (status == OXAR_ERR_AQ_ERROR) {
        HuxMaskedDebugPrint(kAqMask, "ERROR: Admin Queue command failed (AQ retval: 0x%X)\n", desc->retval);
        return kAqCommandFailed;
    }
    HuxMaskedDebugPrint(kAqMask, "ERROR: Send Admin Queue command failed (HW error 0x%X)\n",
                        static_cast<UINT32>(status));
    return kAqSendFailed;
}

// Callers of postponed commands need this, as cleaning the send ring is what runs their completion
// routines. The result of the cleaning is dropped, so the status is success in every case.
HUX_STATUS _HuxOxarClearSendAdminQ(HUX_ADAPTER_HANDLE Handle) {
    oxar_hw* hw = _HuxOxarHw(Handle);
    (void)oxar_clean_sq(hw, &hw->adminq);
    return HUX_SUCCESS;
}

HUX_STATUS _HuxOxarReceiveAdminQCmd(HUX_ADAPTER_HANDLE Handle, UINT8* Desc, UINT32 DescSize, UINT8* Buffer,
                                    UINT32 BufferSize, UINT32* PendingCmd) {
    if (DescSize != sizeof(oxar_aq_desc) || Desc == nullptr)
        return kNotSupportedHere;
    // One full receive buffer is staged here, so the caller's Buffer can be smaller, or absent,
    // without limiting what the chip layer may store.
    auto* staging = static_cast<UINT8*>(HUX_ALLOC(4096));
    if (staging == nullptr)
        return kAllocationFailed;
    // Zeroed because the copy below goes by the caller's size, not by the message length: the
    // bytes after a short message arrive as zeros, not as old heap contents.
    std::memset(staging, 0, 4096);
    oxar_hw* hw = _HuxOxarHw(Handle);
    oxar_rq_event_info event{};
    event.msg_buf = staging;
    event.buf_len = 4096;
    UINT16 pending = 0;
    const oxar_status_code status = oxar_clean_rq_element(hw, &hw->adminq, &event, &pending);
    // The outputs are filled before the status is examined, so Desc is written even when nothing
    // was received. The caller has to check the status before using it.
    std::memcpy(Desc, &event.desc, sizeof(event.desc));
    // At most 4096 bytes are copied: a 512-byte buffer gets the first 512, and an 8192-byte buffer
    // keeps its second half unchanged.
    if (Buffer != nullptr && BufferSize != 0)
        std::memcpy(Buffer, staging, BufferSize < 4096 ? BufferSize : 4096);
    if (PendingCmd != nullptr)
        *PendingCmd = pending;
    // Freed ahead of the status tests, so that none of the returns below leaks it.
    HUX_FREE(staging);
    // An empty queue has its own status, so a polling caller can tell the end of the messages from
    // a failure.
    if (status == OXAR_ERR_AQ_NO_WORK)
        return kNoReceivePending;
    return status != OXAR_SUCCESS ? kAqCommandFailed : HUX_SUCCESS;
}

// ---- the operation table ------------------------------------------------------------------------

void _HuxOxarInitAdapterFunctions(HUX_ADAPTER_STRUCTURE* Adapter, UINT32) {
    // The mode before this run stores anything: on the first run the
    // mode slot is still empty.
    const HUX_FLASH_MODE mode = HuxGetFlashProgrammingMode(Adapter);
    // Slots are only stored here, never cleared: one filled by an earlier run stays if its
    // condition no longer holds. The choices follow the adapter's InitFlags, not the second
    // parameter.
    HUX_NDI_FUNCTION_TABLE& t = Adapter->NdiFunctions;
    const UINT32 flags = Adapter->InitFlags;

    t.HuxFuncInitializeAdapter = _HuxOxarInitializeAdapter;
    t.HuxFuncReleaseAdapter = _HuxOxarReleaseAdapter;
    t.HuxFuncStartAdapter = _HuxOxarStartAdapter;
    t.HuxFuncStopAdapter = _HuxOxarStopAdapter;
    t.HuxFuncResetAdapter = _HuxOxarResetAdapter;
    t.HuxFuncGetRegisterSetAddress = _HuxOxarGetRegisterSetAddress;
    t.HuxFuncReadMacRegister32 = _HuxOxarReadMacRegister32;
    t.HuxFuncWriteMacRegister32 = _HuxOxarWriteMacRegister32;
    t.HuxFuncReadMsixMemory32 = _HuxGenericReadMsixMemory32;
    t.HuxFuncWriteMsixMemory32 = _HuxGenericWriteMsixMemory32;
    t.HuxFuncInitializeAdapterFunctions = _HuxOxarInitAdapterFunctions;
    t.HuxFuncGetAdapterFamily = _HuxOxarGetAdapterFamily;

    // Any of the four top bits fills these slots, the same test by which the opening decides to
    // start the queue.
    if ((flags & kInitAdminQueue) != 0) {
        t.HuxFuncHuxInitializeAdminQ = _HuxOxarInitializeAdminQ;
        t.HuxFuncHuxShutdownAdminQ = _HuxOxarShutdownAdminQ;
        t.HuxFuncHuxSendAdminQCmd = _HuxOxarSendAdminQCmd;
        t.HuxFuncHuxClearSendAdminQ = _HuxOxarClearSendAdminQ;
        t.HuxFuncHuxReceiveAdminQCmd = _HuxOxarReceiveAdminQCmd;
    }
    if ((flags & kInitEeprom) != 0) {
        t.HuxFuncGetEepromSize = _HuxOxarGetShadowRamSize;
        t.HuxFuncReadEeprom16 = _HuxOxarReadShadowRam16;
        t.HuxFuncReadEepromBuffer16 = _HuxOxarReadShadowRamBuffer16;
        t.HuxFuncWriteEeprom16 = _HuxOxarWriteShadowRam16;
        t.HuxFuncUpdateEepromChecksum = _HuxOxarUpdateShadowRamSwChecksum;
        t.HuxFuncValidateEepromChecksum = _HuxOxarVerifyShadowRamSwChecksum;
        t.HuxFuncCalculateEepromChecksum = _HuxOxarCalculateShadowRamSwChecksum;
        t.HuxFuncWriteEepromImage = _HuxOxarWriteShadowRamImage;
        t.HuxFuncWriteSharedEepromImage = _HuxOxarWriteSharedShadowRamImage;
        t.HuxFuncReadPartNumberString = _HuxOxarReadPartNumberString;
        t.HuxFuncReadIpsomarId = _HuxOxarReadIpsomarId;
        t.HuxFuncWriteIpsomarId = _HuxOxarWriteIpsomarId;
        t.HuxFuncGetEepromVersion = _HuxOxarGetEepromVersion;
        t.HuxFuncIsEepromWordPointer = _HuxOxarIsShadowRamWordAPointer;
    }
    // Stored ahead of the return for adapters without flash, so that the mode can be asked for
    // whatever the flags are.
    t.HuxFuncGetFlashProgrammingMode = _HuxOxarGetFlashProgrammingMode;
    if ((flags & kInitFlash) == 0)
        return;
    t.HuxFuncReadFlashImage = _HuxOxarReadFlashImage;
    t.HuxFuncAcquireFlashOwnership = _HuxOxarAcquireFlashOwnership;
    t.HuxFuncReleaseFlashOwnership = _HuxOxarReleaseFlashOwnership;
    // In these two modes the flash is driven through the SPI controller.
    const bool direct = mode == HUX_BLANK_FLASH_MODE || mode == HUX_UNPROTECTED_FLASH_MODE;
    // Reads take the first route that applies: the mapped window, then the SPI controller in a
    // direct mode, then the remaining read functions. Each branch sets all three widths, so a
    // later run replaces the whole set.
    if (Adapter->FlashInfo.MappedFlashAddress != nullptr) {
        t.HuxFuncReadFlash8 = HuxMemReadFlash8;
        t.HuxFuncReadFlash16 = HuxMemReadFlash16;
        t.HuxFuncReadFlash32 = HuxMemReadFlash32;
    } else if (direct) {
        t.HuxFuncReadFlash8 = _HuxOxarSpiReadFlash8;
        t.HuxFuncReadFlash16 = _HuxOxarSpiReadFlash16;
        t.HuxFuncReadFlash32 = _HuxOxarSpiReadFlash32;
    } else {
        t.HuxFuncReadFlash8 = _HuxOxarReadFlash8;
        t.HuxFuncReadFlash16 = _HuxOxarReadFlash16;
        t.HuxFuncReadFlash32 = _HuxOxarReadFlash32;
    }
    // Size, erase and write depend on the mode alone, so a mapped flash in a direct mode is read
    // through the window but written through the SPI controller.
    if (direct) {
        t.HuxFuncGetFlashSize = _HuxOxarSpiGetFlashSize;
        t.HuxFuncEraseFlashImage = _HuxOxarSpiEraseFlashImage;
        t.HuxFuncWriteFlashImage = _HuxOxarSpiWriteFlashImage;
        t.HuxFuncWriteFlashImageEx = _HuxOxarSpiWriteFlashImageEx;
        // The SPI controller cannot tell whether the chip took a program:
        // the image write is paired with the core's verify over this
        // family's flash reads.
        t.HuxFuncVerifyFlash = _HuxVerifyFlash;
    }
    // The unprotected mode passes this test and the previous one, so it gets both image and module
    // operations. A blank flash gets only the SPI set, a protected one only the module set.
    if (mode == HUX_PROTECTED_FLASH_MODE || mode == HUX_UNPROTECTED_FLASH_MODE) {
        t.HuxFuncIsFlashModuleSupported = _HuxOxarIsFlashModuleSupported;
        t.HuxFuncGetFlashModuleSize = _HuxOxarGetFlashModuleSize;
        t.HuxFuncGetFlashModuleSizeFromBuffer = _HuxOxarGetFlashModuleSizeFromBuffer;
        t.HuxFuncGetModuleFromComboImage = _HuxOxarGetModuleFromComboImage;
        t.HuxFuncGetFlashModulePointerOffset = _HuxOxarGetFlashModulePointerOffset;
        t.HuxFuncGetFlashModuleOffset = _HuxOxarGetFlashModuleOffset;
        t.HuxFuncReadFlashModule = _HuxOxarReadFlashModule;
        t.HuxFuncUpdateFlashModule = _HuxOxarUpdateFlashModule;
        t.HuxFuncWriteSharedFlashImageEx = _HuxOxarWriteSharedFlashImageEx;
        t.HuxFuncVerifyNvm = _HuxOxarVerifyNvm;
        t.HuxFuncVerifyNvmModule = _HuxGenericVerifyNvmModule;
    }
}
