// The gigabit virtual-function adapter: recognition of a VF location, the
// device record made from its physical function, initialisation (which
// opens the PF as a second adapter for the VF's whole life), start, stop,
// reset and release, the 68 slots of its operation table, and its register
// and configuration-space access.
//
// A VF location carries the PF's PCI Express slot id in word 2 and the VF
// number in bits 9-14 of word 0 (plus 8). Its 16 KB register window and
// its MSI-X window lie in the PF's VF BARs, one stride S per VF.
#include <cstring>

#include "core/huxtxpool.h"
#include "ombrel_i.h"
#include "os/hwbus_i.h"
#include "os/pciexp_i.h"
#include "tarsk_api.h"

namespace {

// Either of the two trace categories lets the entry line of the initialisation through; the later
// lines there use the initialisation category alone.
constexpr UINT32 kInitMask = OMBREL_DEBUG_ENTRY | OMBREL_DEBUG_INIT;
// One constant serves as the smallest stride, the length mapped and unmapped for both windows, the
// bound on register offsets and the MSI-X size reported to callers. A change here moves all of
// them together.
constexpr UINT32 kVfWindowSize = 0x4000;
constexpr UINT32 kVfMsixMask = 7;
// Takes the place of the PF's own device id in the record built for a VF; the vendor, subsystem
// and revision ids are copied from the PF unchanged.
constexpr UINT16 kVfDeviceId = 0x10CA;
// PF configuration dwords of the SR-IOV capability.
constexpr UINT32 kPageSizeDword = 0x180 / 4;
constexpr UINT32 kVfBar0Dword = 0x184 / 4;
constexpr UINT32 kVfBar3Dword = 0x190 / 4;
// The PF's window onto a VF's configuration space.
constexpr UINT32 kVfConfigAddress = 0x5B88;
constexpr UINT32 kVfConfigData = 0x5B8C;

// Offsets of the VF register window the register paths accept, as
// inclusive ranges.
struct RegisterRange {
    // Both ends belong to the range, so a single register is written with first equal to last.
    UINT32 first;
    UINT32 last;
};
// clang-format off
constexpr RegisterRange kVfRegisters[] = {
    {0x0000, 0x0000}, {0x0004, 0x0004}, {0x0008, 0x0008}, {0x0800, 0x083F}, {0x0C40, 0x0C40},
    {0x0F04, 0x0F04}, {0x0F10, 0x0F10}, {0x0F14, 0x0F14}, {0x0F18, 0x0F18}, {0x0F34, 0x0F34},
    {0x0F3C, 0x0F3C}, {0x0F40, 0x0F40}, {0x0F44, 0x0F44}, {0x0F48, 0x0F48}, {0x0F50, 0x0F50},
    {0x1048, 0x1048}, {0x1520, 0x1520}, {0x1524, 0x1524}, {0x1528, 0x1528}, {0x152C, 0x152C},
    {0x1530, 0x1530}, {0x1580, 0x1580}, {0x1680, 0x1680}, {0x1684, 0x1684}, {0x1688, 0x1688},
    {0x1700, 0x1700}, {0x1740, 0x1740}, {0x24E8, 0x24E8}, {0x2800, 0x2818}, {0x2828, 0x2828},
    {0x2830, 0x2830}, {0x2900, 0x2918}, {0x2928, 0x2928}, {0x2930, 0x2930}, {0x30E8, 0x30E8},
    {0x34E8, 0x34E8}, {0x3800, 0x3818}, {0x3828, 0x3828}, {0x3838, 0x383C}, {0x3900, 0x3918},
    {0x3928, 0x3928}, {0x3938, 0x393C},
};
// clang-format on

// Set by the first link-change question of the process only.
BOOLEAN Global_VirtLinkChangePending = TRUE;

// Gives null until the last step of the initialisation has opened the PF, and null again once
// release has begun. Link state, media type, MAC address and configuration space all go through
// this handle, so they can be used only between those two points.
HUX_ADAPTER_HANDLE Pf(HUX_ADAPTER_HANDLE Handle) { return Handle->VirtualAdapter.PhysHandle; }

// The register value counts in units of 4 KB, and a VF never gets less than its 16 KB window. A
// value of 1 gives 0x1000, which is raised to 0x4000; 4 gives exactly 0x4000; 0x10 gives 0x10000
// and is kept.
UINT32 StrideOf(UINT32 PageSize) {
    const UINT32 stride = PageSize << 12;
    return stride < kVfWindowSize ? kVfWindowSize : stride;
}

// A location holding the PF's PCI Express slot id, as the bus lookup takes it.
HUX_DEVICE_LOCATION ParentSlot(HUX_DEVICE_LOCATION Location) {
    // The other words stay zero, so the lookup sees the slot id and nothing left over from the VF
    // location.
    HUX_DEVICE_LOCATION slot{};
    slot.Words[0] = Location.Vf.ParentSlotId;
    return slot;
}

// The pointers are cleared after the free because the release path may run later on the same
// module, and it tests RxControl and frees both arrays again. Either array may be null on entry,
// as happens when just one of the two allocations succeeded.
void FreeControlArrays(HUX_TARSK_INTERFACE* Module) {
    HUX_FREE(Module->TxControl);
    Module->TxControl = nullptr;
    HUX_FREE(Module->RxControl);
    Module->RxControl = nullptr;
}

} // namespace

// ---- recognition and device record ------------------------------------------------------------

UINT32 _HuxOmbrelGetVfNumber(UINT32 SlotId) { return ((SlotId >> 9) & 0x3Fu) - 8u; }

// The order of the tests matters: null is ruled out first, and the location must be recognised as
// this library's own form before its Vf fields are read. Just the value 1 in the flag counts as
// virtual.
BOOLEAN _HuxOmbrelVirtIsVirtualDevice(HUX_DEVICE_LOCATION* Location) {
    return Location != nullptr && HuxIsDeviceLocationAHuxDeviceLocation(Location) && Location->Vf.IsVirtualDevice == 1
               ? TRUE
               : FALSE;
}

// Builds the record from the PF, since the VF's window addresses have to be computed from the PF's
// SR-IOV registers. The steps are slot id to PF location, PF location to PF record, a check of the
// PF's MAC type, then the arithmetic. Each step runs only if the one before succeeded, and every
// outcome reaches the same three frees at the end.
HUX_STATUS _HuxOmbrelGetVirtualDeviceInformation(HUX_DEVICE_LOCATION Location, HUX_DEVICE* Device) {
    auto* parent = static_cast<HUX_DEVICE*>(HUX_ALLOC(sizeof(HUX_DEVICE)));
    auto* image = static_cast<PCI_DEVICE*>(HUX_ALLOC(sizeof(PCI_DEVICE)));
    auto* hw = static_cast<struct tarsk_hw*>(HUX_ALLOC(sizeof(struct tarsk_hw)));
    HUX_STATUS status = HUX_SUCCESS;
    HUX_DEVICE_LOCATION pf{};
    HUX_DEVICE_LOCATION slot = ParentSlot(Location);
    // The allocations are tested together, ahead of the arguments, so a shortage of memory is
    // reported even when Device is null. The frees at the bottom then receive whichever pointers
    // are null.
    if (parent == nullptr || image == nullptr || hw == nullptr) {
        status = HUX_RESOURCE_ALLOCATION_FAILED;
    } else if (Device == nullptr) {
        status = HUX_INVALID_PARAMETER;
    } else if (Location.Vf.IsVirtualDevice == 0) {
        status = HUX_PCI_INVALID_SLOT;
    } else {
        // Device is cleared before the lookups, so a caller that gets a failure from them holds an
        // all-zero record, while the failures tested above leave Device untouched.
        std::memset(Device, 0, sizeof(*Device));
        std::memset(image, 0, sizeof(*image));
        std::memset(hw, 0, sizeof(*hw));
        status = HuxGetDeviceLocationFromPciExpressSlot(&slot, &pf);
        if (status != HUX_SUCCESS) {
            HuxMaskedDebugPrint(0x400000, "HuxGetDeviceLocationFromPciExpressSlot failed 0x%08x\n", status);
        } else if ((status = HuxGetDeviceInformation(&pf, parent)) != HUX_SUCCESS) {
            HuxMaskedDebugPrint(0x400000, "HuxGetDeviceInformation for parent device failed 0x%08x\n", status);
        } else {
            // The MAC type routine takes its ids from a PCI configuration image, so one is put
            // together from the PF's record; the fields not set here stay zero.
            image->VendorId = parent->VendorId;
            image->DeviceId = parent->DeviceId;
            image->SubsystemVendorId = parent->SubVendorId;
            image->SubsystemId = parent->SubSystemId;
            image->RevisionId = parent->RevisionId;
            // The record is filled only for a PF of this one MAC type. Any other type ends in an
            // invalid-slot status with DeviceId zero, even though the PF itself was found.
            if (_HuxOmbrelGetMacIdFromPci(image, hw) == 62) {
                UINT32 page = 0;
                UINT32 bar0 = 0;
                UINT32 bar3 = 0;
                (void)HuxReadPciExConfig32(pf, kPageSizeDword, &page);
                (void)HuxReadPciExConfig32(pf, kVfBar0Dword, &bar0);
                (void)HuxReadPciExConfig32(pf, kVfBar3Dword, &bar3);
                // Held in 64 bits so that the products below are computed wide and cannot wrap at
                // 32 bits.
                const UINT64 stride = StrideOf(page);
                const UINT32 vf = _HuxOmbrelGetVfNumber(Location.Vf.SlotId);
                // The record is filled by hand, field by field, as a VF has no record of its own
                // to read at this point; whatever is not assigned remains zero from the memset.
                Device->Signature = HUX_DEVICE_SIGNATURE;
                Device->VendorId = parent->VendorId;
                Device->SubSystemId = parent->SubSystemId;
                Device->SubVendorId = parent->SubVendorId;
                Device->RevisionId = parent->RevisionId;
                Device->SubClass = parent->SubClass;
                Device->DeviceId = kVfDeviceId;
                Device->Class = HuxDeviceClassNetwork;
                // Counts the entries in use, not the highest index: entries 0 and 3 are filled,
                // after the BAR numbers, and entries 1 and 2 stay zero.
                Device->ResourceCount = 2;
                Device->IoResource[0].Type = HuxIoResourceMemory;
                // The low three bits of the BAR are flags and not address. With a BAR of
                // 0xF0000004, a stride of 0x4000 and VF 3, the window starts at 0xF0000000 +
                // 0xC000 = 0xF000C000.
                Device->IoResource[0].MemoryAddress = (bar0 & ~7u) + vf * stride;
                Device->IoResource[3].Type = HuxIoResourceMemory;
                Device->IoResource[3].MemoryAddress = (bar3 & ~7u) + 2u * vf * stride;
                // The VF's own location is kept, not the PF's, because the VF number and the PF's
                // slot id are both taken from it again later.
                Device->DeviceLocation = Location;
                Device->DeviceIsOsConfigured = FALSE;
            } else {
                Device->DeviceId = 0;
                HuxMaskedDebugPrint(0x400000, "Couldn't find a matching MAC type for the parent device: 0x%04x\n",
                                    parent->DeviceId);
                status = HUX_PCI_INVALID_SLOT;
            }
        }
    }
    HUX_FREE(hw);
    HUX_FREE(image);
    HUX_FREE(parent);
    return status;
}

// Lets the shared code classify the ids and then compares the type it chose. The status of that
// call is dropped, so the type alone decides. The test depends on the order of the MAC type
// enumeration: every type placed after tarsk_yeskarn is accepted, and a new type added there would
// be accepted too.
BOOLEAN _HuxOmbrelVirtIsSupportedVendorDevice(HUX_DEVICE* Device) {
    if (Device == nullptr)
        return FALSE;
    struct tarsk_hw hw;
    // The structure is on the stack, so it is cleared to keep the classification from seeing stray
    // values in fields not set below.
    std::memset(&hw, 0, sizeof(hw));
    hw.device_id = Device->DeviceId;
    hw.revision_id = Device->RevisionId;
    hw.vendor_id = Device->VendorId;
    hw.subsystem_device_id = Device->SubSystemId;
    hw.subsystem_vendor_id = Device->SubVendorId;
    (void)tarsk_set_mac_type(&hw);
    return hw.mac.type > tarsk_yeskarn ? TRUE : FALSE;
}

// ---- register access ---------------------------------------------------------------------------

BOOLEAN _HuxOmbrelVirtDoesRegisterExist(HUX_ADAPTER_HANDLE, UINT32 Offset) {
    // A plain scan, inclusive at both ends: 0x0820 is found in 0x0800 to 0x083F, 0x0840 is not
    // found. The adapter plays no part in the answer.
    for (const RegisterRange& range : kVfRegisters)
        if (Offset >= range.first && Offset <= range.last)
            return TRUE;
    return FALSE;
}

// Two separate checks are made. An offset missing from the table only produces a trace line and
// the read goes on; an offset whose four bytes do not fit in the window is refused. So 0x3FFC is
// read, as it ends at 0x4000, and 0x3FFD is not.
HUX_STATUS _HuxOmbrelVirtReadMacRegister32(HUX_ADAPTER_HANDLE Handle, HUX_REGISTER RegisterOffset, UINT32* Value) {
    if (!_HuxOmbrelVirtDoesRegisterExist(Handle, RegisterOffset))
        HuxMaskedDebugPrint(0x2, "Read of illegal register offset 0x%05x\n", RegisterOffset);
    // The whole register inside the window, the end computed wide.
    if (static_cast<UINT64>(RegisterOffset) + sizeof(UINT32) > kVfWindowSize)
        return HUX_INVALID_MAC_REGISTER;
    // RegisterSet is null before the mapping and again after release, and Value is not written on
    // any failure.
    if (Value == nullptr || Handle->RegisterSet == nullptr)
        return HUX_INVALID_PARAMETER;
    *Value = HuxReadRegister32(Handle->RegisterSet + RegisterOffset);
    return HUX_SUCCESS;
}

HUX_STATUS _HuxOmbrelVirtWriteMacRegister32(HUX_ADAPTER_HANDLE Handle, HUX_REGISTER RegisterOffset, UINT32 Value) {
    if (!_HuxOmbrelVirtDoesRegisterExist(Handle, RegisterOffset))
        HuxMaskedDebugPrint(0x4, "Write of illegal register offset 0x%05x\n", RegisterOffset);
    // The sum is 64-bit for the same reason as in the read: 0xFFFFFFFE plus 4 would wrap to 2 in
    // 32 bits and pass the test.
    if (static_cast<UINT64>(RegisterOffset) + sizeof(UINT32) > kVfWindowSize)
        return HUX_INVALID_MAC_REGISTER;
    if (Handle->RegisterSet == nullptr)
        return HUX_INVALID_PARAMETER;
    (void)HuxWriteRegister32(Handle->RegisterSet + RegisterOffset, Value);
    return HUX_SUCCESS;
}

// Reaches the VF's configuration space through an address and data pair in the PF. The address
// word joins an enable bit, the VF number from bit 16 and the byte offset: VF 1 with dword 2 gives
// 0x80010008. The three accesses must stay in this order and must not be mixed with another access
// through the same pair, which serves all VFs of the PF. Their statuses are dropped, so success is
// returned whatever they report.
HUX_STATUS _HuxOmbrelVirtReadPciConfig32(HUX_ADAPTER_HANDLE Handle, UINT32 DwordIndex, UINT32* Data) {
    const UINT32 vf = _HuxOmbrelGetVfNumber(Handle->DeviceLocation.Vf.SlotId);
    (void)HuxWriteMacRegister32(Pf(Handle), kVfConfigAddress, 0x80000000u | vf << 16 | DwordIndex << 2);
    (void)HuxReadMacRegister32(Pf(Handle), kVfConfigData, Data);
    (void)HuxWriteMacRegister32(Pf(Handle), kVfConfigAddress, 0);
    return HUX_SUCCESS;
}

// Uses the same address word and closing zero as the read, with the data register written in
// between. The data write acts on whatever the address register selects at that moment, so the
// address has to be set first.
HUX_STATUS _HuxOmbrelVirtWritePciConfig32(HUX_ADAPTER_HANDLE Handle, UINT32 DwordIndex, UINT32 Data) {
    const UINT32 vf = _HuxOmbrelGetVfNumber(Handle->DeviceLocation.Vf.SlotId);
    (void)HuxWriteMacRegister32(Pf(Handle), kVfConfigAddress, 0x80000000u | vf << 16 | DwordIndex << 2);
    (void)HuxWriteMacRegister32(Pf(Handle), kVfConfigData, Data);
    (void)HuxWriteMacRegister32(Pf(Handle), kVfConfigAddress, 0);
    return HUX_SUCCESS;
}

// ---- small slots ----------------------------------------------------------------------------------

HUX_STATUS _HuxOmbrelVirtGetLinkState(HUX_ADAPTER_HANDLE Handle, HUX_LINK_STATE* LinkState) {
    // The link belongs to the PF's port, so the question is passed to the PF's adapter and its
    // status is returned as it stands.
    return HuxGetLinkState(Pf(Handle), LinkState);
}

// No link is reset and the requested settings are ignored, since the port is not the VF's to
// change. A caller that passes LinkState gets the current state; success is returned in either
// case.
HUX_STATUS _HuxOmbrelVirtResetLink(HUX_ADAPTER_HANDLE Handle, HUX_LINK_SETTINGS*, HUX_LINK_STATE* LinkState) {
    if (LinkState != nullptr)
        (void)HuxGetLinkState(Handle, LinkState);
    return HUX_SUCCESS;
}

HUX_STATUS _HuxOmbrelVirtGetLinkCapabilities(HUX_ADAPTER_HANDLE Handle, HUX_SPEED_DUPLEX* Capabilities) {
    return HuxGetLinkCapabilities(Pf(Handle), Capabilities);
}

HUX_MEDIA_TYPE _HuxOmbrelVirtGetMediaType(HUX_ADAPTER_HANDLE Handle) { return HuxGetMediaType(Pf(Handle)); }

// Reads the PF's receive address entry whose index is the VF number, so VF 2 takes its address
// from entry 2. The pool and valid outputs are needed for the call but not looked at, and its
// status is dropped. A null buffer is accepted and nothing is read.
HUX_STATUS _HuxOmbrelVirtReadAdapterMacAddress(HUX_ADAPTER_HANDLE Handle, UINT8* MacAddress) {
    if (MacAddress != nullptr) {
        UINT64 pool = 0;
        BOOLEAN valid = FALSE;
        (void)HuxGetRarEntry(Pf(Handle), _HuxOmbrelGetVfNumber(Handle->DeviceLocation.Vf.SlotId), MacAddress, &pool,
                             &valid);
    }
    return HUX_SUCCESS;
}

HUX_DEVICE_FAMILY _HuxOmbrelVirtGetAdapterFamily(HUX_ADAPTER_HANDLE) { return 0; }
// Succeeds without touching the device, so a caller that asks for interrupts to be masked through
// this slot changes no register.
HUX_STATUS _HuxOmbrelVirtSetInterrupts(HUX_ADAPTER_HANDLE, BOOLEAN) { return HUX_SUCCESS; }
UINT32 _HuxOmbrelVirtGetAdapterMsiXInterruptMask(HUX_ADAPTER_HANDLE) { return kVfMsixMask; }
// Equal to the length the initialisation maps for the MSI-X window; the two must agree for
// accesses within this size to stay inside the mapping.
UINT32 _HuxOmbrelVirtGetMsixMemorySize(HUX_ADAPTER_HANDLE) { return kVfWindowSize; }

// The limit is 9216 bytes unless one contiguous allocation cannot be that large: an allocation
// limit of 4096 gives 4096, one of 65536 gives 9216.
UINT32 _HuxOmbrelVirtCalculateMaxPacketSize(HUX_ADAPTER_HANDLE) {
    const UINT32 contiguous = HuxGetMaximumContiguousAllocationSize();
    return contiguous < 9216u ? contiguous : 9216u;
}

// Assigns the mask rather than adding to it, so whatever was recorded before is replaced.
HUX_STATUS _HuxOmbrelVirtInitializeOffloadCapabilities(HUX_ADAPTER_HANDLE Handle) {
    Handle->OffloadInfo.SupportedOffload = HUX_OFFLOAD_TX_IPV4_CHECKSUM | HUX_OFFLOAD_TX_TCP_CHECKSUM |
                                           HUX_OFFLOAD_RX_IPV4_CHECKSUM | HUX_OFFLOAD_RX_TCP_CHECKSUM | HUX_OFFLOAD_TSO;
    return HUX_SUCCESS;
}

// The library's test reset puts the flag back as a new process has it.
void _HuxOmbrelResetProcessStateForTest(void) { Global_VirtLinkChangePending = TRUE; }

BOOLEAN _HuxOmbrelVirtHasLinkChanged(HUX_ADAPTER_HANDLE Handle) {
    UINT32 status = 0;
    (void)HuxReadMacRegister32(Handle, 0x0008, &status);
    // One answer of true per process: the first question.
    const BOOLEAN changed = Global_VirtLinkChangePending;
    // The flag is shared by all VF adapters of the process, so a question about one adapter also
    // uses up the answer for the others.
    Global_VirtLinkChangePending = FALSE;
    return changed;
}

// ---- the operation table -------------------------------------------------------------------------

void _HuxOmbrelVirtInitAdapterFunctions(HUX_ADAPTER_STRUCTURE* Adapter) {
    HUX_NDI_FUNCTION_TABLE& t = Adapter->NdiFunctions;
    t.HuxFuncInitializeAdapter = _HuxOmbrelVirtInitializeAdapter;
    t.HuxFuncReleaseAdapter = _HuxOmbrelVirtReleaseAdapter;
    t.HuxFuncStartAdapter = _HuxOmbrelVirtStartAdapter;
    t.HuxFuncStopAdapter = _HuxOmbrelVirtStopAdapter;
    t.HuxFuncResetAdapter = _HuxOmbrelVirtResetAdapter;
    t.HuxFuncCalculateMaxPacketSize = _HuxOmbrelVirtCalculateMaxPacketSize;
    t.HuxFuncGetAdapterFamily = _HuxOmbrelVirtGetAdapterFamily;
    t.HuxFuncReadMacRegister32 = _HuxOmbrelVirtReadMacRegister32;
    t.HuxFuncWriteMacRegister32 = _HuxOmbrelVirtWriteMacRegister32;
    t.HuxFuncSetInterrupts = _HuxOmbrelVirtSetInterrupts;
    t.HuxFuncResetLink = _HuxOmbrelVirtResetLink;
    t.HuxFuncGetLinkState = _HuxOmbrelVirtGetLinkState;
    t.HuxFuncGetLinkCapabilities = _HuxOmbrelVirtGetLinkCapabilities;
    t.HuxFuncReadAdapterMacAddress = _HuxOmbrelVirtReadAdapterMacAddress;
    t.HuxFuncHasLinkChanged = _HuxOmbrelVirtHasLinkChanged;
    t.HuxFuncGetMediaType = _HuxOmbrelVirtGetMediaType;
    t.HuxFuncInitializeOffloadCapabilities = _HuxOmbrelVirtInitializeOffloadCapabilities;
    t.HuxFuncGetAdapterMsiXInterruptMask = _HuxOmbrelVirtGetAdapterMsiXInterruptMask;
    t.HuxFuncGetMsixMemorySize = _HuxOmbrelVirtGetMsixMemorySize;

    t.HuxFuncGetAdapterStatistics = _HuxOmbrelVirtGetAdapterStatistics;
    t.HuxFuncUpdateTxRxStatistics = _HuxOmbrelVirtUpdateTxRxStatistics;
    t.HuxFuncSetRxDescriptorType = _HuxOmbrelVirtSetRxDescriptorType;
    t.HuxFuncSetTxDescriptorType = _HuxOmbrelVirtSetTxDescriptorType;
    t.HuxFuncSetTransmitUnit = _HuxOmbrelVirtSetTransmitUnit;
    t.HuxFuncSetReceiveUnit = _HuxOmbrelVirtSetReceiveUnit;
    t.HuxFuncIsQueueEnabled = _HuxOmbrelVirtIsQueueEnabled;
    t.HuxFuncSendVirtualMail = _HuxOmbrelSendVirtualFunctionMail;
    t.HuxFuncRcvVirtualMail = _HuxOmbrelRcvVirtualFunctionMail;

    // The MSI-X window is a separate mapping from the registers, so these accesses do not pass
    // through the register routines and their offset checks.
    t.HuxFuncReadMsixMemory32 = _HuxGenericReadMsixMemory32;
    t.HuxFuncWriteMsixMemory32 = _HuxGenericWriteMsixMemory32;
    // The core's counting routine itself: the public call of the same name
    // dispatches through this slot.
    t.HuxFuncGetTransmitResourceCountOnQueue = _HuxGetTransmitResourceCountOnQueue;

    t.HuxFuncGetLinkSettings = _HuxOmbrelGetLinkSettings;
    t.HuxFuncGetRegisterSetAddress = _HuxOmbrelGetRegisterSetAddress;

    t.HuxFuncGetRxDescriptorType = _HuxOmbrelGetRxDescriptorType;
    t.HuxFuncGetTxDescriptorType = _HuxOmbrelGetTxDescriptorType;
    t.HuxFuncGetCurrentRxHwBuffer = _HuxOmbrelGetCurrentRxHwBuffer;
    t.HuxFuncGetCurrentTxHwBuffer = _HuxOmbrelGetCurrentTxHwBuffer;
    t.HuxFuncGiveCurrentRxResourceBackToHw = _HuxOmbrelGiveCurrentRxResourceBackToHw;
    t.HuxFuncGetReceiveResourceCountOnQueue = _HuxOmbrelGetReceiveResourceCountOnQueue;
    t.HuxFuncSetResourceCalculationMethod = _HuxOmbrelSetResourceCalculationMethod;
    t.HuxFuncGetSupportedResourceMethods = _HuxOmbrelGetSupportedResourceMethods;
    t.HuxFuncGetRxControlStructure = _HuxOmbrelGetRxControlStructure;
    t.HuxFuncGetRxControlStructureForQueue = _HuxOmbrelGetRxControlStructureForQueue;
    t.HuxFuncGetTxControlStructure = _HuxOmbrelGetTxControlStructure;
    t.HuxFuncGetTxControlStructureForQueue = _HuxOmbrelGetTxControlStructureForQueue;
    t.HuxFuncSetCurrentTxQueue = _HuxOmbrelSetCurrentTxQueue;
    t.HuxFuncSetCurrentRxQueue = _HuxOmbrelSetCurrentRxQueue;
    t.HuxFuncGetCurrentTxQueue = _HuxOmbrelGetCurrentTxQueue;
    t.HuxFuncGetCurrentRxQueue = _HuxOmbrelGetCurrentRxQueue;
    t.HuxFuncGetTxQueueCount = _HuxOmbrelGetTxQueueCount;
    t.HuxFuncGetRxQueueCount = _HuxOmbrelGetRxQueueCount;
    t.HuxFuncGetRxResourceAllocation = _HuxOmbrelGetRxResourceAllocationAmount;
    t.HuxFuncGetTxResourceAllocation = _HuxOmbrelGetTxResourceAllocationAmount;
    t.HuxFuncAllocateTransmitResources = _HuxOmbrelAllocateTransmitResources;
    t.HuxFuncAllocateReceiveResources = _HuxOmbrelAllocateReceiveResources;
    t.HuxFuncFreeTransmitResources = _HuxOmbrelFreeTransmitResources;
    t.HuxFuncFreeReceiveResources = _HuxOmbrelFreeReceiveResources;
    t.HuxFuncTransmitDataOnQueueAndConfirm = _HuxOmbrelTransmitDataOnQueueAndConfirm;
    t.HuxFuncTransmitDataOnQueue = _HuxOmbrelTransmitDataOnQueue;
    t.HuxFuncReceiveDataOnQueue = _HuxOmbrelReceiveDataOnQueue;
    t.HuxFuncTransmitDataAndDescriptorOnQueue = _HuxOmbrelTransmitDataAndDescriptorOnQueue;
    t.HuxFuncTransmitDescriptorOnQueue = _HuxOmbrelTransmitDescriptorOnQueue;
    t.HuxFuncReceiveDataAndDescriptorOnQueue = _HuxOmbrelReceiveDataAndDescriptorOnQueue;
    t.HuxFuncLoadPackets = _HuxOmbrelLoadPackets;
    t.HuxFuncTransmitPackets = _HuxOmbrelTransmitPackets;
    t.HuxFuncGetTransmitDescriptorCountOnQueue = _HuxOmbrelGetTransmitDescriptorCountOnQueue;

    t.HuxFuncClearAdapterStatistics = _HuxOmbrelClearAdapterStatistics;
    t.HuxFuncSetOffloadMode = _HuxOmbrelSetOffloadMode;

    // Written explicitly because the table is not cleared first; an entry left by an earlier fill
    // would otherwise stay in these four slots.
    t.HuxFuncGetMsiCapabilities = nullptr;
    t.HuxFuncGetMsiXCapabilities = nullptr;
    t.HuxFuncIsVlanIdEnabled = nullptr;
    t.HuxFuncSetupVlanFiltering = nullptr;
}

// ---- lifecycle ---------------------------------------------------------------------------------------

HUX_STATUS _HuxOmbrelVirtInitializeAdapter(HUX_DEVICE_LOCATION DeviceLocation, void* DeviceInfo,
                                           HUX_ADAPTER_HANDLE* Handle, UINT32 InitFlags) {
    // The order is module, id check, mappings, operation table, shared code, queue arrays and
    // finally the PF. The adapter structure must already exist, and *Handle must point to it; this
    // routine fills it in and does not allocate it.
    HuxMaskedDebugPrint(kInitMask, "Entering _HuxOmbrelVirtInitializeAdapter\n");
    if (Handle == nullptr || DeviceInfo == nullptr)
        return HUX_INVALID_PARAMETER;
    HuxMaskedDebugPrint(OMBREL_DEBUG_INIT, "  InitFlags       = 0x%08X\n", InitFlags);
    HUX_ADAPTER_STRUCTURE* adapter = *Handle;
    if (adapter == nullptr)
        return HUX_ADAPTER_HANDLE_INVALID;
    auto* device = static_cast<HUX_DEVICE*>(DeviceInfo);

    auto* module = static_cast<HUX_TARSK_INTERFACE*>(HUX_ALLOC(sizeof(HUX_TARSK_INTERFACE)));
    if (module == nullptr) {
        HuxMaskedDebugPrint(OMBREL_DEBUG_INIT, "Failed to allocate memory for adapter interface\n");
        return HUX_RESOURCE_ALLOCATION_FAILED;
    }
    std::memset(module, 0, sizeof(*module));
    // Stored at once because the id check and the later helpers are given only the adapter and
    // find the module through it.
    adapter->AdapterInterface = module;
    // Until the release slot is filled a failure frees what was taken here.
    auto fail = [adapter, module](HUX_STATUS Status) {
        if (adapter->MsixAddress != nullptr)
            (void)HuxUnmapAddress(adapter->MsixAddress, adapter->MsixPhysicalAddress, kVfWindowSize);
        adapter->MsixAddress = nullptr;
        if (adapter->RegisterSet != nullptr)
            (void)HuxUnmapAddress(adapter->RegisterSet, adapter->HardwarePhysicalAddress, kVfWindowSize);
        adapter->RegisterSet = nullptr;
        HUX_FREE(module);
        adapter->AdapterInterface = nullptr;
        return Status;
    };
    // Checked before anything is mapped, so for an unsupported device just the module has to be
    // given back.
    if (!_HuxOmbrelSetMacIdFromPci(adapter)) {
        HuxMaskedDebugPrint(OMBREL_DEBUG_INIT, "Device appears to not be a supported 1gb device\n");
        return fail(HUX_ADAPTER_INIT_FAILED);
    }
    // Mapping is done only when no register window is present yet; an adapter that arrives with
    // one keeps it, and its MSI-X window is not looked up either.
    if (adapter->RegisterSet == nullptr) {
        adapter->HardwarePhysicalAddress = HuxGetMemoryResource(device, 0, HuxIoResourceMemory);
        if (adapter->HardwarePhysicalAddress != 0) {
            void* mapped = nullptr;
            // Passed by address, so each mapping gets its own copy and a changed length cannot
            // carry over from the first call to the second.
            UINT32 length = kVfWindowSize;
            if (HuxMmapAddress(&mapped, adapter->HardwarePhysicalAddress, &length) == HUX_SUCCESS)
                adapter->RegisterSet = static_cast<UINT8*>(mapped);
        }
        adapter->MsixPhysicalAddress = HuxGetMemoryResource(device, 1, HuxIoResourceMemory);
        // A missing or unmappable MSI-X window is not an error: MsixAddress stays null, and both
        // clean-up paths test for that. Only the register window is required.
        if (adapter->MsixPhysicalAddress != 0) {
            void* mapped = nullptr;
            UINT32 length = kVfWindowSize;
            if (HuxMmapAddress(&mapped, adapter->MsixPhysicalAddress, &length) == HUX_SUCCESS)
                adapter->MsixAddress = static_cast<UINT8*>(mapped);
        }
    }
    if (adapter->RegisterSet == nullptr) {
        HuxMaskedDebugPrint(OMBREL_DEBUG_INIT, "Device could not get mapped memory address\n");
        return fail(HUX_ADAPTER_INIT_FAILED);
    }

    // From here on the release slot undoes what the initialisation took.
    _HuxOmbrelVirtInitAdapterFunctions(adapter);
    // The shared code gets its way back to the adapter and the mapped base before its setup call,
    // since its register accesses depend on both.
    struct tarsk_hw* hw = &module->Shared;
    hw->back = adapter;
    hw->hw_addr = adapter->RegisterSet;
    hw->mac.get_link_status = FALSE;
    // The start routine returns early with success when this is false, so a fresh adapter has to
    // count as stopped or its first start would do nothing.
    adapter->AdapterStopped = TRUE;
    (void)tarsk_setup_init_funcs(hw, TRUE);
    (void)_HuxOmbrelGetBusInfo(adapter, FALSE);
    // The defaults are stored in the adapter first and then translated for the shared code; the
    // second call reads what the first one wrote.
    _HuxOmbrelSetDefaultLinkSettings(adapter, &adapter->LinkSettings);
    _HuxOmbrelMapLinkSettingsToShared(adapter, &adapter->LinkSettings);

    std::memset(&adapter->FlashInfo, 0, sizeof(adapter->FlashInfo));
    // The queue counts and the array sizes below are the same number. Raising a count without the
    // allocation and memset sizes would let queue indexes run past the arrays.
    module->NumberOfTxQueues = 2;
    module->NumberOfRxQueues = 2;
    module->TxControl = static_cast<TARSK_TX_CONTROL_STRUCT*>(HUX_ALLOC(2 * sizeof(TARSK_TX_CONTROL_STRUCT)));
    module->RxControl = static_cast<TARSK_RX_CONTROL_STRUCT*>(HUX_ALLOC(2 * sizeof(TARSK_RX_CONTROL_STRUCT)));
    if (module->TxControl == nullptr || module->RxControl == nullptr) {
        // Both arrays go, whichever of them failed, but the module and the mappings stay for the
        // release routine, which finds null control pointers.
        FreeControlArrays(module);
        return HUX_RESOURCE_ALLOCATION_FAILED;
    }
    std::memset(module->TxControl, 0, 2 * sizeof(TARSK_TX_CONTROL_STRUCT));
    std::memset(module->RxControl, 0, 2 * sizeof(TARSK_RX_CONTROL_STRUCT));
    // Set after the operation table because it calls the VF's own routine directly and needs
    // nothing from the PF.
    adapter->MaxPacketSize = _HuxOmbrelVirtCalculateMaxPacketSize(adapter);
    adapter->VirtualAdapter.IsVirtualDevice = TRUE;
    adapter->VirtualAdapter.DeviceNumber = _HuxOmbrelGetVfNumber(DeviceLocation.Vf.SlotId);

    // Opening the PF is the last step, so a failure here leaves a VF that is otherwise set up and
    // that the release routine can take apart. The PF is located through its slot id, as in the
    // device record, and the location is stored in the adapter for the open that follows.
    HUX_DEVICE_LOCATION slot = ParentSlot(DeviceLocation);
    const HUX_STATUS found = HuxGetDeviceLocationFromPciExpressSlot(&slot, &adapter->VirtualAdapter.PhysLocation);
    if (found != HUX_SUCCESS)
        return found;
    // The PF is opened with no flags, hence without transmit and receive being requested for it.
    // The handle lands in PhysHandle, where the forwarding routines look for it, and the status of
    // this open becomes the result of the whole initialisation.
    return HuxInitializeAdapter(adapter->VirtualAdapter.PhysLocation, nullptr, &adapter->VirtualAdapter.PhysHandle, 0);
}

// Runs once per initialised period: the flag set at the end makes later calls return at once, and
// the reset and release routines clear it. The statuses of the shared code are dropped, so the
// result is TRUE on both paths.
BOOLEAN _HuxOmbrelVirtInitHardware(HUX_ADAPTER_STRUCTURE* Adapter) {
    HuxMaskedDebugPrint(OMBREL_DEBUG_ENTRY | OMBREL_DEBUG_START_STOP, "Entering _HuxOmbrelVirtInitHardware\n");
    if (Adapter->AdapterInitialized) {
        HuxMaskedDebugPrint(OMBREL_DEBUG_START_STOP, "Initialization skipped because NIC is already initialized.\n");
        return TRUE;
    }
    struct tarsk_hw* hw = _HuxOmbrelHw(Adapter);
    // The address comes through the PF and is written straight into the shared code's permanent
    // address field, so the PF must be open before the hardware is initialised.
    HuxMaskedDebugPrint(OMBREL_DEBUG_START_STOP, "Reading MAC Address from shared code\n");
    (void)_HuxOmbrelVirtReadAdapterMacAddress(Adapter, hw->mac.perm_addr);
    (void)tarsk_reset_hw(hw);
    // The pause gives the device time after the reset before the transmit buffers are reset and
    // the hardware is initialised again.
    HuxDelayMilliseconds(5);
    (void)_HuxOmbrelResetAllTransmitBuffers(Adapter);
    // The mask stays pushed, as the reset's trace is wanted from here on.
    UINT32 index = 0;
    (void)HuxDebugPrintCheckAndPushMask(OMBREL_DEBUG_START_STOP, OMBREL_DEBUG_CHIP, &index, TRUE);
    (void)tarsk_init_hw(hw);
    hw->dev_spec.vf.vf_number = _HuxOmbrelGetVfNumber(Adapter->DeviceLocation.Vf.SlotId);
    Adapter->AdapterInitialized = TRUE;
    return TRUE;
}

// Brings a stopped adapter up in three stages: stop, optional hardware initialisation, then queue
// resources. An adapter already running is left as it is and success is returned.
HUX_STATUS _HuxOmbrelVirtStartAdapter(HUX_ADAPTER_HANDLE Handle) {
    HuxMaskedDebugPrint(OMBREL_DEBUG_ENTRY, "_HuxOmbrelVirtStartAdapter: Begin ");
    if (!_HuxIsHandleValid(Handle))
        return HUX_ADAPTER_HANDLE_INVALID;
    if (!Handle->AdapterStopped) {
        HuxMaskedDebugPrint(OMBREL_DEBUG_START_STOP, "Adapter is already started, exiting _HuxOmbrelStartAdapter\n");
        return HUX_SUCCESS;
    }
    (void)HuxStopAdapter(Handle);
    // Only the top byte chooses the stages. Zero skips the hardware initialisation, and so does
    // the transmit and receive flag standing alone; that flag together with another, or another
    // alone, runs it. The queue stage below depends on the transmit and receive flag only.
    const UINT32 top = Handle->InitFlags & 0xFF000000u;
    bool initialized = false;
    if (top != 0 && top != HUX_INIT_TX_RX) {
        (void)_HuxOmbrelVirtInitHardware(Handle);
        initialized = true;
    }
    if (Handle->InitFlags & HUX_INIT_TX_RX) {
        // Memory for both directions must exist before the setup call, which prepares the queues
        // that use it. A failure in any of the three steps returns before AdapterStopped is
        // cleared, so the adapter still counts as stopped and a later start runs the sequence
        // again instead of taking the early exit.
        HUX_STATUS status = HuxAllocateTransmitResources(Handle, 0xFFFFFFFFu, nullptr);
        if (status != HUX_SUCCESS) {
            HuxMaskedDebugPrint(OMBREL_DEBUG_START_STOP,
                                "_HuxOmbrelVirtStartAdapter failed to allocate TX resources\n");
            return status;
        }
        status = HuxAllocateReceiveResources(Handle, 0xFFFFFFFFu, nullptr);
        if (status != HUX_SUCCESS) {
            HuxMaskedDebugPrint(OMBREL_DEBUG_START_STOP,
                                "_HuxOmbrelVirtStartAdapter failed to allocate RX resources\n");
            return status;
        }
        status = _HuxOmbrelVirtSetupTxRxResources(Handle);
        if (status != HUX_SUCCESS) {
            HuxMaskedDebugPrint(OMBREL_DEBUG_START_STOP, "_HuxOmbrelStartAdapter setup TX and RX resources\n");
            return status;
        }
        // The receive defaults are written for queue 0, and only when this call went through the
        // hardware initialisation, which includes a device reset.
        if (initialized) {
            HuxMaskedDebugPrint(OMBREL_DEBUG_START_STOP,
                                "Setting up tx/rx defaults by writing to several tx and rx registers\n");
            (void)_HuxOmbrelVirtSetupRxDefaultsOnQueue(Handle, 0);
        }
    }
    // Cleared last, so that the adapter counts as running only after every requested stage has
    // succeeded.
    Handle->AdapterStopped = FALSE;
    return HUX_SUCCESS;
}

// Switches off transmit, then receive, then asks for interrupts to be masked. It does not look at
// AdapterStopped, so stopping twice is allowed and simply repeats the work and the wait. Resources
// are kept, which lets a start follow without a new initialisation.
HUX_STATUS _HuxOmbrelVirtStopAdapter(HUX_ADAPTER_HANDLE Handle) {
    HuxMaskedDebugPrint(OMBREL_DEBUG_START_STOP, "_HuxOmbrelVirtStopAdapter: Begin ");
    if (!_HuxIsHandleValid(Handle))
        return HUX_ADAPTER_HANDLE_INVALID;
    HuxMaskedDebugPrint(OMBREL_DEBUG_START_STOP,
                        "Stopping the transmit unit, receive unit, and masking off interrupts\n");
    (void)HuxSetTransmitUnit(Handle, FALSE);
    (void)HuxSetReceiveUnit(Handle, FALSE);
    (void)HuxSetInterrupts(Handle, FALSE);
    Handle->AdapterStopped = TRUE;
    // The half second passes after the units are switched off and before the caller can go on to
    // reset the device or free buffers. Each stop costs this much, including the one made at the
    // beginning of a start.
    HuxDelayMilliseconds(500);
    return HUX_SUCCESS;
}

// Stop has to come first because it sets AdapterStopped, without which the start would return
// early. Link settings chosen by the caller are lost, as the defaults are written back.
HUX_STATUS _HuxOmbrelVirtResetAdapter(HUX_ADAPTER_HANDLE Handle) {
    if (!_HuxIsHandleValid(Handle))
        return HUX_ADAPTER_HANDLE_INVALID;
    (void)_HuxOmbrelVirtStopAdapter(Handle);
    _HuxOmbrelSetDefaultLinkSettings(Handle, &Handle->LinkSettings);
    _HuxOmbrelMapLinkSettingsToShared(Handle, &Handle->LinkSettings);
    // Makes the following start go through the hardware initialisation in full if the flags ask
    // for it; with the flag left set, that routine would return without resetting anything.
    Handle->AdapterInitialized = FALSE;
    return HuxStartAdapter(Handle);
}

// Takes the adapter apart in dependency order: PF, device activity, queue memory, control arrays,
// mappings, module. It also serves an initialisation that failed after the operation table was
// filled, so the steps allow for missing pieces such as a PF, a module or an MSI-X window. The
// adapter structure itself is not freed here.
HUX_STATUS _HuxOmbrelVirtReleaseAdapter(HUX_ADAPTER_HANDLE Handle) {
    HuxMaskedDebugPrint(OMBREL_DEBUG_ENTRY | OMBREL_DEBUG_RELEASE, "_HuxOmbrelVirtReleaseAdapter: Begin ");
    if (!_HuxIsHandleValid(Handle))
        return HUX_ADAPTER_HANDLE_INVALID;
    // The PF goes first; a PF that never opened, or is gone, is left alone.
    HUX_ADAPTER_HANDLE pf = Handle->VirtualAdapter.PhysHandle;
    // Cleared before the PF is released so that the VF never holds a handle to a released adapter.
    // From here on a routine that forwards to the PF would be handed null, so none may be added
    // below.
    Handle->VirtualAdapter.PhysHandle = nullptr;
    if (pf != nullptr && _HuxIsHandleValid(pf))
        (void)HuxReleaseAdapter(pf);
    HUX_TARSK_INTERFACE* module = _HuxOmbrelInterface(Handle);
    if (module != nullptr) {
        // Without the transmit and receive flag the stop and the reset are skipped, and with them
        // the half-second wait.
        if (Handle->InitFlags & HUX_INIT_TX_RX) {
            HuxMaskedDebugPrint(OMBREL_DEBUG_RELEASE, "Stopping the adapter\n");
            (void)_HuxOmbrelVirtStopAdapter(Handle);
            HuxDelayMilliseconds(10);
            HuxMaskedDebugPrint(OMBREL_DEBUG_RELEASE, "Resetting the hardware\n");
            (void)tarsk_reset_hw(&module->Shared);
            Handle->AdapterInitialized = FALSE;
        }
        HuxMaskedDebugPrint(OMBREL_DEBUG_RELEASE, "Freeing tx/rx resources\n");
        (void)_HuxOmbrelFreeTransmitResources(Handle);
        if (module->RxControl != nullptr)
            (void)_HuxOmbrelFreeReceiveResources(Handle);
        // The queue memory goes first because the control structures hold the record of it; freed
        // the other way round, there would be nothing left to find it by.
        FreeControlArrays(module);
    }
    HuxMaskedDebugPrint(OMBREL_DEBUG_RELEASE, "Unmapping registerset and flash\n");
    // Unmapping waits until after the reset above, since the shared code reaches the device
    // through this same address.
    if (Handle->RegisterSet != nullptr)
        (void)HuxUnmapAddress(Handle->RegisterSet, Handle->HardwarePhysicalAddress, kVfWindowSize);
    Handle->RegisterSet = nullptr;
    if (Handle->MsixAddress != nullptr)
        (void)HuxUnmapAddress(Handle->MsixAddress, Handle->MsixPhysicalAddress, kVfWindowSize);
    Handle->MsixAddress = nullptr;
    // The module contains the shared code's structure, which was still in use for the reset, so it
    // goes after the last hardware access. It may be null here, when the adapter has no module.
    HUX_FREE(module);
    Handle->AdapterInterface = nullptr;
    HUX_FREE(Handle->DeviceSpecific);
    Handle->DeviceSpecific = nullptr;
    return HUX_SUCCESS;
}
