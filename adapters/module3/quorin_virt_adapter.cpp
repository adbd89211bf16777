// The 10-gigabit virtual-function adapter: a VF opened as an adapter of its
// own. It has no register window: it opens its parent physical function as
// a second adapter for its whole life and reaches every register through
// it (quorin_virt_queues.cpp translates the offsets). This file holds the
// VF number, the operation table, initialisation, start, stop, reset and
// release, the hardware reset with the reset exchange over the mailbox, the
// link and address answers taken from the parent, and the statistics.
#include <cstring>

#include "core/huxtxpool.h"
#include "os/hwbus_i.h"
#include "os/os_i.h"
#include "quorin_api.h"
#include "quorin_i.h"
#include "quorin_mbx.h"

using namespace hux_quorin;

// Runs a virtual function as an adapter that leans on its opened parent for registers, link and
// address. Initialisation opens the parent, borrows its register window and installs the operation
// table; start then sets up hardware, pools and queues as the flags ask, and release gives the
// parent back last. Two flags steer the calls: AdapterStopped decides whether a start does
// anything, and AdapterInitialized lets a stop and start skip the hardware reset that a full reset
// repeats. The link-change flag here is shared by the whole process and starts TRUE, so the first
// query reports a change.
BOOLEAN Global_QuorinVirtLinkChanged = TRUE;

namespace quorin_virt_adapter {

constexpr UINT32 kEntryMask = 0x10000;
constexpr UINT32 kInitMask = 0x200;
constexpr UINT32 kStartMask = 0x800;
constexpr UINT32 kReleaseMask = 0x400;

// VF register offsets (translated to the parent's by the register access).
constexpr UINT32 kVfControl = 0x00000;
constexpr UINT32 kVfStatus = 0x00008;
constexpr UINT32 kVfMailbox = 0x002FC;
constexpr UINT32 kVfLinks = 0x042A4;
constexpr UINT32 kVfPacketsReceived = 0x0101C;
constexpr UINT32 kVfOctetsReceived = 0x01020;
constexpr UINT32 kVfMulticastReceived = 0x01034;
constexpr UINT32 kVfPacketsTransmitted = 0x0201C;
constexpr UINT32 kVfOctetsTransmitted = 0x02020;

constexpr UINT32 kControlReset = 1u << 26;
constexpr UINT32 kMailboxKept = 0xB0;     // PF message, PF acknowledge, reset done: clear when read
// Bit 7 is in both masks and bit 6 only in this one. A reset-done bit is therefore remembered
// after a read has cleared it, while reset in progress counts only as long as the register shows
// it.
constexpr UINT32 kResetIndication = 0xC0; // reset in progress, reset done
constexpr UINT32 kLinkUp = 1u << 30;
constexpr UINT32 kLink10Gb = 1u << 29;

// Polls are 5 microseconds apart, so 200 of them wait about 1 ms.
constexpr UINT32 kResetPolls = 200;
constexpr UINT32 kPostedTimeout = 2000;
constexpr UINT32 kResetRequest = 1;
constexpr UINT32 kResetAcknowledged = 0x80000001u;

constexpr UINT32 kStatisticsBytes = sizeof(quorin_hw_stats);
constexpr HUX_OFFLOAD_CAPABILITIES kVfOffloads = HUX_OFFLOAD_TX_IPV4_CHECKSUM | HUX_OFFLOAD_TX_TCP_CHECKSUM |
                                                 HUX_OFFLOAD_RX_IPV4_CHECKSUM | HUX_OFFLOAD_RX_TCP_CHECKSUM |
                                                 HUX_OFFLOAD_TSO;
static_assert(kVfOffloads == 0x2055);

// Pool enables of the parent: receive and transmit of every pool.
constexpr UINT32 kPoolEnables[] = {0x051E0, 0x051E4, 0x08110, 0x08114};

HUX_ADAPTER_HANDLE Parent(HUX_ADAPTER_HANDLE Handle) { return Handle->VirtualAdapter.PhysHandle; }

// Goes straight to the VF register routine, not through the table. A read that stores nothing
// gives 0, which the link check takes as link down.
UINT32 ReadVf(HUX_ADAPTER_HANDLE Handle, UINT32 Offset) {
    UINT32 value = 0;
    (void)_HuxQuorinVirtReadMacRegister32(Handle, Offset, &value);
    return value;
}

// Used by the failure path and by release. Clearing the pointers keeps a second call from freeing
// the arrays twice and lets the loops over the queues see that they are gone.
void FreeControlArrays(HUX_QUORIN_INTERFACE* Quorin) {
    HUX_FREE(Quorin->TxControl);
    Quorin->TxControl = nullptr;
    HUX_FREE(Quorin->RxControl);
    Quorin->RxControl = nullptr;
}

} // namespace quorin_virt_adapter

// ---- the VF number ------------------------------------------------------------------------------

UINT32 _HuxQuorinGetVfNumber(HUX_DEVICE_LOCATION Location) { return ((Location.Vf.SlotId >> 9) & 0x3Fu) - 8u; }

UINT32 _HuxQuorinVirtIndex(HUX_ADAPTER_HANDLE Handle) { return Handle->VirtualAdapter.DeviceNumber - 16u; }

// ---- the operation table ------------------------------------------------------------------------

void _HuxQuorinVirtInitAdapterFunctions(HUX_ADAPTER_STRUCTURE* Adapter, UINT32) {
    HUX_NDI_FUNCTION_TABLE& t = Adapter->NdiFunctions;
    t.HuxFuncInitializeAdapter = _HuxQuorinVirtInitializeAdapter;
    t.HuxFuncReleaseAdapter = _HuxQuorinVirtReleaseAdapter;
    t.HuxFuncStartAdapter = _HuxQuorinVirtStartAdapter;
    t.HuxFuncStopAdapter = _HuxQuorinVirtStopAdapter;
    t.HuxFuncResetAdapter = _HuxQuorinVirtResetAdapter;
    t.HuxFuncGetRegisterSetAddress = _HuxQuorinGetRegisterSetAddress;
    t.HuxFuncReadMacRegister32 = _HuxQuorinVirtReadMacRegister32;
    t.HuxFuncWriteMacRegister32 = _HuxQuorinVirtWriteMacRegister32;
    t.HuxFuncAllocateTransmitResources = _HuxQuorinAllocateTransmitResources;
    t.HuxFuncAllocateReceiveResources = _HuxQuorinAllocateReceiveResources;
    t.HuxFuncFreeTransmitResources = _HuxQuorinFreeTransmitResources;
    t.HuxFuncFreeReceiveResources = _HuxQuorinFreeReceiveResources;
    t.HuxFuncSetTransmitUnit = _HuxQuorinVirtSetTransmitUnit;
    t.HuxFuncSetReceiveUnit = _HuxQuorinVirtSetReceiveUnit;
    t.HuxFuncSetInterrupts = _HuxQuorinVirtSetInterrupts;
    t.HuxFuncTransmitDataOnQueue = _HuxQuorinTransmitDataOnQueue;
    t.HuxFuncTransmitDataOnQueueAndConfirm = _HuxQuorinTransmitDataOnQueueAndConfirm;
    t.HuxFuncTransmitDataAndDescOnQueueAndConfirm = _HuxQuorinTransmitDataAndDescOnQueueAndConfirm;
    t.HuxFuncTransmitDescriptorOnQueue = _HuxQuorinTransmitDescriptorOnQueue;
    t.HuxFuncReceiveDataOnQueue = _HuxQuorinReceiveDataOnQueue;
    t.HuxFuncReceiveDataAndDescriptorOnQueue = _HuxQuorinReceiveDataAndDescriptorOnQueue;
    t.HuxFuncGetReceiveResourceCountOnQueue = _HuxQuorinGetReceiveResourceCountOnQueue;
    t.HuxFuncGetTransmitResourceCountOnQueue = _HuxGetTransmitResourceCountOnQueue;
    t.HuxFuncTransmitDataAndDescriptorOnQueue = _HuxQuorinTransmitDataAndDescriptorOnQueue;
    t.HuxFuncSetRxDescriptorType = _HuxQuorinVirtSetRxDescriptorType;
    t.HuxFuncSetTxDescriptorType = _HuxQuorinVirtSetTxDescriptorType;
    t.HuxFuncGetRxDescriptorType = _HuxQuorinGetRxDescriptorType;
    t.HuxFuncGetTxDescriptorType = _HuxQuorinGetTxDescriptorType;
    t.HuxFuncSetResourceCalculationMethod = _HuxQuorinSetResourceCalculationMethod;
    t.HuxFuncGetSupportedResourceMethods = _HuxQuorinGetSupportedResourceMethods;
    t.HuxFuncResetLink = _HuxQuorinVirtResetLink;
    t.HuxFuncGetLinkState = _HuxQuorinVirtGetLinkState;
    t.HuxFuncGetLinkSettings = _HuxQuorinGetLinkSettings;
    t.HuxFuncGetLinkCapabilities = _HuxQuorinVirtGetLinkCapabilities;
    t.HuxFuncHasLinkChanged = _HuxQuorinVirtHasLinkChanged;
    t.HuxFuncReadAdapterMacAddress = _HuxQuorinVirtReadAdapterMacAddress;
    t.HuxFuncGetAdapterStatistics = _HuxQuorinVirtGetAdapterStatistics;
    t.HuxFuncUpdateTxRxStatistics = _HuxQuorinVirtUpdateTxRxStatistics;
    // Statistics clearing and failure counts are the parent's business.
    t.HuxFuncClearAdapterStatistics = nullptr;
    t.HuxFuncGetHwStatFailures = nullptr;
    t.HuxFuncGetMediaType = _HuxQuorinVirtGetMediaType;
    t.HuxFuncGetRxControlStructure = _HuxQuorinGetRxControlStructure;
    t.HuxFuncGetRxControlStructureForQueue = _HuxQuorinGetRxControlStructureForQueue;
    t.HuxFuncGetTxControlStructure = _HuxQuorinGetTxControlStructure;
    t.HuxFuncGetTxControlStructureForQueue = _HuxQuorinGetTxControlStructureForQueue;
    t.HuxFuncSetCurrentTxQueue = _HuxQuorinVirtSetCurrentTxQueue;
    t.HuxFuncSetCurrentRxQueue = _HuxQuorinVirtSetCurrentRxQueue;
    t.HuxFuncGetCurrentTxQueue = _HuxQuorinGetCurrentTxQueue;
    t.HuxFuncGetCurrentRxQueue = _HuxQuorinGetCurrentRxQueue;
    t.HuxFuncGetTxQueueCount = _HuxQuorinGetTxQueueCount;
    t.HuxFuncGetRxQueueCount = _HuxQuorinGetRxQueueCount;
    t.HuxFuncIsQueueEnabled = _HuxQuorinVirtIsQueueEnabled;
    t.HuxFuncGetTxResourceAllocation = _HuxQuorinGetTxResourceAllocationAmount;
    t.HuxFuncGetRxResourceAllocation = _HuxQuorinGetRxResourceAllocationAmount;
    t.HuxFuncLoadPackets = _HuxQuorinLoadPackets;
    t.HuxFuncTransmitPackets = _HuxQuorinTransmitPackets;
    // The table names its own filler, so it can be filled again from the adapter alone; the second
    // argument is ignored there.
    t.HuxFuncInitializeAdapterFunctions = _HuxQuorinVirtInitAdapterFunctions;
    t.HuxFuncGetFifoSize = nullptr;
    t.HuxFuncCalculateMaxPacketSize = _HuxQuorinCalculateMaxPacketSize;
    t.HuxFuncInitializeOffloadCapabilities = _HuxQuorinVirtInitializeOffloadCapabilities;
    t.HuxFuncSetOffloadMode = nullptr;
    t.HuxFuncSendVirtualMail = _HuxQuorinSendVirtualFunctionMail;
    t.HuxFuncRcvVirtualMail = _HuxQuorinRcvVirtualFunctionMail;
    t.HuxFuncGetAdapterFamily = _HuxQuorinVirtGetAdapterFamily;
    t.HuxFuncGetTransmitDescriptorCountOnQueue = _HuxQuorinGetTransmitDescriptorCountOnQueue;
}

// ---- initialisation -----------------------------------------------------------------------------

HUX_STATUS _HuxQuorinVirtInitializeAdapter(HUX_DEVICE_LOCATION DeviceLocation, void* DeviceInfo,
                                           HUX_ADAPTER_HANDLE* Handle, UINT32 InitFlags) {
    (void)InitFlags;
    HuxMaskedDebugPrint(0x10200, "Entering _HuxQuorinInitializeAdapter\n");
    if (Handle == nullptr || DeviceInfo == nullptr)
        return HUX_INVALID_PARAMETER;
    // *Handle is input here: the adapter structure must already exist and be valid, and this
    // function fills it in.
    HUX_ADAPTER_STRUCTURE* adapter = _HuxHandleToStructurePtr(*Handle);
    if (adapter == nullptr || !_HuxIsHandleValid(adapter))
        return kHandleInvalid;

    auto* quorin = static_cast<HUX_QUORIN_INTERFACE*>(HUX_ALLOC(sizeof(HUX_QUORIN_INTERFACE)));
    if (quorin == nullptr)
        return kAllocationFailed;
    // Zeroed memory makes both control-array pointers null, which lets the failure path free them
    // at any stage.
    std::memset(quorin, 0, sizeof(*quorin));
    adapter->AdapterInterface = quorin;
    HUX_VIRTUAL_ADAPTER& virt = adapter->VirtualAdapter;

    // A failure after the parent opened gives the parent back and the
    // interface record with it; the adapter is left as it came.
    auto fail = [adapter, quorin](HUX_STATUS Status) {
        // PhysHandle is cleared before the release so that the adapter does not keep a handle to a
        // closed parent. It can be null here when the slot lookup or the open failed, hence the
        // tests.
        HUX_ADAPTER_HANDLE parent = adapter->VirtualAdapter.PhysHandle;
        adapter->VirtualAdapter.PhysHandle = nullptr;
        if (parent != nullptr && _HuxIsHandleValid(parent))
            (void)HuxReleaseAdapter(parent);
        quorin_virt_adapter::FreeControlArrays(quorin);
        HUX_FREE(quorin);
        adapter->AdapterInterface = nullptr;
        adapter->RegisterSet = nullptr;
        return Status;
    };

    // The parent: found by its PCI Express slot and opened without flags.
    HUX_DEVICE_LOCATION slot{};
    slot.Words[0] = DeviceLocation.Vf.ParentSlotId;
    HUX_STATUS status = HuxGetDeviceLocationFromPciExpressSlot(&slot, &virt.PhysLocation);
    if (status == HUX_SUCCESS)
        status = HuxInitializeAdapter(virt.PhysLocation, nullptr, &virt.PhysHandle, 0);
    if (status != HUX_SUCCESS) {
        HuxMaskedDebugPrint(quorin_virt_adapter::kInitMask, "Opening the parent physical function failed 0x%08x\n",
                            status);
        return fail(status);
    }
    virt.DeviceNumber = _HuxQuorinGetVfNumber(DeviceLocation);
    virt.IsVirtualDevice = TRUE;

    if (!_HuxQuorinSetMacTypeFromPci(adapter))
        return fail(kInitFailed);
    // RegisterSet aliases the parent's window, so it holds good only while the parent is open, and
    // release drops the pointer without unmapping it.
    adapter->RegisterSet =
        static_cast<UINT8*>(HuxGetRegisterSetAddress(virt.PhysHandle, &adapter->HardwarePhysicalAddress));
    if (adapter->RegisterSet == nullptr) {
        HuxMaskedDebugPrint(quorin_virt_adapter::kInitMask,
                            "Register set address for parent is NULL. Cannot continue init\n");
        return fail(kInitFailed);
    }

    // Installed after the parent is open, because the VF register routines put in here work
    // through PhysHandle.
    _HuxQuorinVirtInitAdapterFunctions(adapter, 0);

    std::memset(&quorin->HwStats, 0, sizeof(quorin->HwStats));
    quorin_hw* hw = &quorin->Shared;
    std::memset(hw, 0, sizeof(*hw));
    hw->hw_addr = adapter->RegisterSet;
    hw->back = adapter;
    hw->adapter_stopped = TRUE;
    // The adapter starts out stopped, or its first start would take it for
    // started and do nothing.
    adapter->AdapterStopped = TRUE;
    hw->device_id = adapter->VendorInfo.Device;
    hw->vendor_id = adapter->VendorInfo.Vendor;
    hw->subsystem_device_id = adapter->VendorInfo.SubDevice;
    hw->subsystem_vendor_id = adapter->VendorInfo.SubVendor;
    hw->revision_id = static_cast<UINT8>(adapter->VendorInfo.Revision);
    (void)quorin_init_shared_code(hw);
    // The shared code only names the VF mailbox set-up; running it installs
    // the mailbox operations the reset exchange and the mail need.
    if (hw->mbx.ops.init_params != nullptr)
        hw->mbx.ops.init_params(hw);
    std::memset(&adapter->FlashInfo, 0, sizeof(adapter->FlashInfo));

    // The counts come from the shared code, so they are asked for only after
    // quorin_init_shared_code has run; they size the two arrays.
    quorin->NumberOfTxQueues = quorin_get_num_of_tx_queues(hw);
    quorin->NumberOfRxQueues = quorin_get_num_of_rx_queues(hw);
    HuxMaskedDebugPrint(quorin_virt_adapter::kInitMask, "Queue Counts: Tx = %d, Rx = %d\n",
                        static_cast<int>(quorin->NumberOfTxQueues), static_cast<int>(quorin->NumberOfRxQueues));
    const UINT32 tx_bytes = sizeof(QUORIN_TX_CONTROL_STRUCT) * quorin->NumberOfTxQueues;
    const UINT32 rx_bytes = sizeof(QUORIN_RX_CONTROL_STRUCT) * quorin->NumberOfRxQueues;
    quorin->TxControl = static_cast<QUORIN_TX_CONTROL_STRUCT*>(HUX_ALLOC(tx_bytes));
    quorin->RxControl = static_cast<QUORIN_RX_CONTROL_STRUCT*>(HUX_ALLOC(rx_bytes));
    // A failed allocation does not end initialisation: the pointer stays null, and the
    // descriptor-type loops test for that before they index.
    if (quorin->TxControl != nullptr)
        std::memset(quorin->TxControl, 0, tx_bytes);
    if (quorin->RxControl != nullptr)
        std::memset(quorin->RxControl, 0, rx_bytes);

    // The smaller of the two wins: a largest block of 0x2000 gives 8192 bytes, anything from
    // 0x4000 up gives 16384.
    const UINT32 largest = HuxGetMaximumContiguousAllocationSize();
    adapter->MaxPacketSize = largest < 0x4000u ? largest : 0x4000u;
    return HUX_SUCCESS;
}

BOOLEAN _HuxQuorinVirtInitHardware(HUX_ADAPTER_STRUCTURE* Adapter) {
    HuxMaskedDebugPrint(0x10800, "Entering _HuxQuorinVirtInitHardware\n");
    // AdapterInitialized survives a stop, so a plain stop and start ends here. This path returns
    // TRUE too, so a caller cannot tell a fresh set-up from a skipped one.
    if (Adapter->AdapterInitialized) {
        HuxMaskedDebugPrint(quorin_virt_adapter::kStartMask,
                            "Initialization skipped because NIC is already initialized.\n");
        return TRUE;
    }
    quorin_hw* hw = _HuxQuorinHw(Adapter);
    // The parent's address table fills perm_addr first. The reset exchange that follows overwrites
    // it only when the parent acknowledges, so without an answer this address stands.
    HuxMaskedDebugPrint(quorin_virt_adapter::kStartMask, "Reading MAC Address from shared code\n");
    (void)_HuxQuorinVirtReadAdapterMacAddress(Adapter, hw->mac.perm_addr);
    (void)_HuxQuorinVirtResetHardware(Adapter);
    HuxDelayMilliseconds(5);
    (void)_HuxQuorinResetAllTransmitBuffers(Adapter);
    // The push hands out index and the pop takes the same value back, so the two calls must stay a
    // pair around quorin_init_hw.
    UINT32 index = 0xFFFFFFFFu;
    (void)HuxDebugPrintCheckAndPushMask(0x800, 0x40, &index, TRUE);
    (void)quorin_init_hw(hw);
    (void)HuxDebugPrintCheckAndPopMask(0x800, index);
    Adapter->AdapterInitialized = TRUE;
    return TRUE;
}

// ---- the hardware reset and its exchange with the parent ---------------------------------------

HUX_STATUS _HuxquorinVirtCheckForReset(HUX_ADAPTER_HANDLE Handle) {
    // Tells whether the mailbox shows a reset, and uses the indication up. Reading the register
    // clears some of its bits, so what was read is merged into v2p_mailbox before it can be lost;
    // bits kept from an earlier read count as well.
    quorin_hw* hw = _HuxQuorinHw(Handle);
    const UINT32 value = quorin_virt_adapter::ReadVf(Handle, quorin_virt_adapter::kVfMailbox);
    const UINT32 before = hw->mbx.v2p_mailbox;
    hw->mbx.v2p_mailbox |= value & quorin_virt_adapter::kMailboxKept;
    // kHandleInvalid here means only that no reset is indicated; the handle is not tested.
    HUX_STATUS status = kHandleInvalid;
    if (((value | before) & quorin_virt_adapter::kResetIndication) != 0) {
        ++hw->mbx.stats.rsts;
        status = HUX_SUCCESS;
    }
    // Drops the indication so the next call reports only a new one, while the other kept bits
    // stay. A register value of 0x90 gives success and leaves 0x10 behind.
    hw->mbx.v2p_mailbox &= ~quorin_virt_adapter::kResetIndication;
    return status;
}

HUX_STATUS _HuxQuorinVirtResetHardware(HUX_ADAPTER_HANDLE Handle) {
    // Order matters: the shared code stops the adapter, the reset bit goes in, a reset shown by
    // the mailbox is waited out, and only then is the parent asked for the address and filter
    // type.
    quorin_hw* hw = _HuxQuorinHw(Handle);
    (void)quorin_stop_adapter(hw);
    const UINT32 control = quorin_virt_adapter::ReadVf(Handle, quorin_virt_adapter::kVfControl);
    (void)_HuxQuorinVirtWriteMacRegister32(Handle, quorin_virt_adapter::kVfControl,
                                           control | quorin_virt_adapter::kControlReset);
    (void)quorin_virt_adapter::ReadVf(Handle, quorin_virt_adapter::kVfStatus);
    // The status read above has its value thrown away: a read makes posted writes reach the device
    // first, so the wait starts after the reset bit has arrived.
    HuxDelayMicroseconds(1);

    // Without an indication the exchange starts at once. With one, the loop polls until a check
    // finds nothing, for about 1 ms at most.
    if (_HuxquorinVirtCheckForReset(Handle) == HUX_SUCCESS) {
        UINT32 rounds = quorin_virt_adapter::kResetPolls;
        bool gone = false;
        while (rounds > 0) {
            // Counted down before the check: a mailbox found clear on poll 199 leaves 1 and the
            // exchange goes on; on poll 200 it leaves 0 and the function returns kHandleInvalid.
            --rounds;
            HuxDelayMicroseconds(5);
            if (_HuxquorinVirtCheckForReset(Handle) != HUX_SUCCESS) {
                gone = true;
                break;
            }
        }
        if (!gone)
            return HUX_SUCCESS; // still resetting: no exchange
        if (rounds == 0)
            return kHandleInvalid;
    }

    hw->mbx.timeout = quorin_virt_adapter::kPostedTimeout;
    UINT32 request[1] = {quorin_virt_adapter::kResetRequest};
    (void)quorin_write_posted_mbx(hw, request, 1, 0);
    HuxDelayMilliseconds(10);
    // Zeroed first: a read that gets nothing leaves no stale words behind.
    UINT32 reply[4] = {0, 0, 0, 0};
    (void)quorin_read_posted_mbx(hw, reply, 4, 0);
    // The zeros left by a read that got nothing fail this test as well, so the stored address
    // changes only on an acknowledgement.
    if (reply[0] != quorin_virt_adapter::kResetAcknowledged)
        return kInvalidMacRegister;
    // Word 1 holds the first four address bytes and the low half of word 2 the last two. On a
    // little-endian machine 0x33221100 and 0x5544 give the bytes 00 11 22 33 44 55. Word 3 goes to
    // mc_filter_type.
    std::memcpy(hw->mac.perm_addr, &reply[1], 4);
    hw->mac.perm_addr[4] = static_cast<UINT8>(reply[2]);
    hw->mac.perm_addr[5] = static_cast<UINT8>(reply[2] >> 8);
    hw->mac.mc_filter_type = static_cast<INT32>(reply[3]);
    return HUX_SUCCESS;
}

// ---- start, stop, reset, release ----------------------------------------------------------------

HUX_STATUS _HuxQuorinVirtSetupTxRxResources(HUX_ADAPTER_STRUCTURE* Adapter) {
    HUX_QUORIN_INTERFACE* quorin = _HuxQuorinInterface(Adapter);
    // The descriptor types are set on every queue before _HuxQuorinSetupTxRxResources runs. The
    // null test in the loop condition skips a missing array.
    for (UINT32 q = 0; quorin->TxControl != nullptr && q < quorin->NumberOfTxQueues; ++q)
        quorin->TxControl[q].DescriptorType = HUX_DESC_ADVANCED;
    for (UINT32 q = 0; quorin->RxControl != nullptr && q < quorin->NumberOfRxQueues; ++q)
        quorin->RxControl[q].DescriptorType = HUX_DESC_ADVANCED;
    return _HuxQuorinSetupTxRxResources(Adapter);
}

HUX_STATUS _HuxQuorinVirtStartAdapter(HUX_ADAPTER_HANDLE Handle) {
    HuxMaskedDebugPrint(quorin_virt_adapter::kEntryMask, "_HuxQuorinVirtStartAdapter: Begin ");
    if (!_HuxIsHandleValid(Handle) || Handle->AdapterInterface == nullptr)
        return kHandleInvalid;
    if (!Handle->AdapterStopped) {
        HuxMaskedDebugPrint(quorin_virt_adapter::kStartMask,
                            "Adapter is already started, exiting _HuxQuorinVirtStartAdapter\n");
        return HUX_SUCCESS;
    }
    (void)HuxStopAdapter(Handle);
    // Looks at the top byte of the flags. If nothing is set there, or HUX_INIT_TX_RX alone, the
    // hardware set-up is skipped and initialized stays FALSE; any other flag in that byte runs it.
    const UINT32 top = Handle->InitFlags & 0xFF000000u;
    BOOLEAN initialized = FALSE;
    if (top != 0 && top != HUX_INIT_TX_RX)
        initialized = _HuxQuorinVirtInitHardware(Handle);
    // Written on the parent's handle, past the VF translation. All 32 bits of each register go on,
    // so this opens pools for the other functions too, not just for this one.
    for (UINT32 offset : quorin_virt_adapter::kPoolEnables)
        (void)HuxWriteMacRegister32(quorin_virt_adapter::Parent(Handle), offset, 0xFFFFFFFFu);
    if (Handle->InitFlags & HUX_INIT_TX_RX) {
        HUX_STATUS status = _HuxQuorinAllocateTransmitResources(Handle, 0xFFFFFFFFu, nullptr);
        // This early return and the two below leave AdapterStopped TRUE, so a later start tries
        // again instead of taking the adapter for started.
        if (status != HUX_SUCCESS) {
            HuxMaskedDebugPrint(quorin_virt_adapter::kStartMask,
                                "_HuxQuorinVirtStartAdapter failed to allocate TX resources\n");
            return status;
        }
        status = _HuxQuorinAllocateReceiveResources(Handle, 0xFFFFFFFFu, nullptr);
        if (status != HUX_SUCCESS) {
            HuxMaskedDebugPrint(quorin_virt_adapter::kStartMask,
                                "_HuxQuorinVirtStartAdapter failed to allocate RX resources\n");
            return status;
        }
        status = _HuxQuorinVirtSetupTxRxResources(Handle);
        if (status != HUX_SUCCESS) {
            HuxMaskedDebugPrint(quorin_virt_adapter::kStartMask,
                                "_HuxQuorinVirtStartAdapter setup TX and RX resources\n");
            return status;
        }
        // initialized is TRUE also when the hardware had been set up earlier, because
        // _HuxQuorinVirtInitHardware returns TRUE when it skips. Only queue 0 gets the receive
        // defaults.
        if (initialized) {
            HuxMaskedDebugPrint(quorin_virt_adapter::kStartMask,
                                "Setting up tx/rx defaults by writing to several tx and rx registers\n");
            (void)_HuxQuorinVirtSetupRxDefaultsOnQueue(Handle, 0);
        }
    }
    Handle->AdapterStopped = FALSE;
    return HUX_SUCCESS;
}

HUX_STATUS _HuxQuorinVirtStopAdapter(HUX_ADAPTER_HANDLE Handle) {
    HuxMaskedDebugPrint(quorin_virt_adapter::kEntryMask, "_HuxQuorinVirtStopAdapter: Begin ");
    if (!_HuxIsHandleValid(Handle))
        return kHandleInvalid;
    // Transmit goes off before receive and interrupts. The interrupt call changes nothing on a
    // virtual function, as its slot just returns success.
    HuxMaskedDebugPrint(quorin_virt_adapter::kStartMask,
                        "Stopping the transmit unit, receive unit, and masking off interrupts\n");
    (void)HuxSetTransmitUnit(Handle, FALSE);
    (void)HuxSetReceiveUnit(Handle, FALSE);
    (void)HuxSetInterrupts(Handle, FALSE);
    Handle->AdapterStopped = TRUE;
    // Half a second passes on each stop, and start stops first, so starting a stopped adapter
    // takes at least that long. AdapterInitialized is left alone.
    HuxDelayMilliseconds(500);
    return HUX_SUCCESS;
}

HUX_STATUS _HuxQuorinVirtResetAdapter(HUX_ADAPTER_HANDLE Handle) {
    if (!_HuxIsHandleValid(Handle))
        return kHandleInvalid;
    (void)HuxStopAdapter(Handle);
    // Clearing this lets the start below run the hardware reset again. The stop before it is
    // needed too: while AdapterStopped is FALSE, start returns at once.
    Handle->AdapterInitialized = FALSE;
    return HuxStartAdapter(Handle);
}

HUX_STATUS _HuxQuorinVirtReleaseAdapter(HUX_ADAPTER_HANDLE Handle) {
    HuxMaskedDebugPrint(0x10400, "_HuxQuorinVirtReleaseAdapter: Begin ");
    if (!_HuxIsHandleValid(Handle))
        return kHandleInvalid;
    HUX_QUORIN_INTERFACE* quorin = _HuxQuorinInterface(Handle);
    if (quorin != nullptr) {
        if (Handle->InitFlags & HUX_INIT_TX_RX) {
            HuxMaskedDebugPrint(quorin_virt_adapter::kReleaseMask, "Stopping the adapter\n");
            (void)HuxStopAdapter(Handle);
            HuxDelayMilliseconds(10);
            Handle->AdapterInitialized = FALSE;
        }
        // The transmit and receive resources are freed while the interface record and its control
        // arrays still exist; the arrays go next and the record last, because the arrays are
        // reached through it.
        HuxMaskedDebugPrint(quorin_virt_adapter::kReleaseMask, "Freeing tx/rx resources\n");
        (void)_HuxQuorinFreeTransmitResources(Handle);
        (void)_HuxQuorinFreeReceiveResources(Handle);
        quorin_virt_adapter::FreeControlArrays(quorin);
        HuxMaskedDebugPrint(quorin_virt_adapter::kReleaseMask, "Unmapping registerset and flash\n");
        HUX_FREE(quorin);
        Handle->AdapterInterface = nullptr;
    }
    // The register window is the parent's: it goes with the parent.
    Handle->RegisterSet = nullptr;
    // The parent goes last, since this adapter's register access runs through it. The handle is
    // copied and cleared first, and a parent whose handle is no longer valid is left alone.
    HUX_ADAPTER_HANDLE parent = quorin_virt_adapter::Parent(Handle);
    Handle->VirtualAdapter.PhysHandle = nullptr;
    if (parent != nullptr && _HuxIsHandleValid(parent))
        (void)HuxReleaseAdapter(parent);
    return HUX_SUCCESS;
}

// ---- link, media and address: the parent's -----------------------------------------------------

HUX_STATUS _HuxquorinVirtCheckMacLink(HUX_ADAPTER_HANDLE Handle, UINT32* Speed, BOOLEAN* LinkUp) {
    // The parent's link register: the translation leaves its offset as it is.
    const UINT32 links = quorin_virt_adapter::ReadVf(Handle, quorin_virt_adapter::kVfLinks);
    *LinkUp = (links & quorin_virt_adapter::kLinkUp) != 0 ? TRUE : FALSE;
    *Speed = (links & quorin_virt_adapter::kLink10Gb) != 0 ? HUX_SPEED_10G_FULL : HUX_SPEED_1000_FULL;
    // Speed is filled in even with the link down: 0x60000000 is up at 10 gigabit, 0x40000000 is up
    // at 1000 megabit, and 0 is down but still says 1000.
    return HUX_SUCCESS;
}

HUX_STATUS _HuxQuorinVirtGetLinkState(HUX_ADAPTER_HANDLE Handle, HUX_LINK_STATE* LinkState) {
    if (LinkState == nullptr)
        return HUX_INVALID_PARAMETER;
    UINT32 speed = 0;
    BOOLEAN up = FALSE;
    (void)_HuxquorinVirtCheckMacLink(Handle, &speed, &up);
    LinkState->LinkEstablished = up;
    LinkState->MediaPresent = up;
    LinkState->MediaType = HUX_MEDIA_TYPE_VIRTUAL;
    LinkState->LinkSpeedDuplex = speed;
    return HUX_SUCCESS;
}

HUX_STATUS _HuxQuorinVirtResetLink(HUX_ADAPTER_HANDLE Handle, HUX_LINK_SETTINGS*, HUX_LINK_STATE* LinkState) {
    // The link belongs to the parent, so it is not reset and the requested settings are ignored;
    // the caller just gets the parent's present state.
    if (LinkState != nullptr)
        (void)HuxGetLinkState(quorin_virt_adapter::Parent(Handle), LinkState);
    return HUX_SUCCESS;
}

HUX_STATUS _HuxQuorinVirtGetLinkCapabilities(HUX_ADAPTER_HANDLE Handle, HUX_SPEED_DUPLEX* Capabilities) {
    return HuxGetLinkCapabilities(quorin_virt_adapter::Parent(Handle), Capabilities);
}

BOOLEAN _HuxQuorinVirtHasLinkChanged(HUX_ADAPTER_HANDLE Handle) {
    (void)quorin_virt_adapter::ReadVf(Handle, quorin_virt_adapter::kVfLinks);
    // Reads and clears together, and the flag belongs to the process: after one virtual function
    // has asked, another one gets FALSE until the flag is set again.
    const BOOLEAN changed = Global_QuorinVirtLinkChanged;
    Global_QuorinVirtLinkChanged = FALSE;
    return changed;
}

// Gives the parent's medium, while _HuxQuorinVirtGetLinkState answers HUX_MEDIA_TYPE_VIRTUAL.
HUX_MEDIA_TYPE _HuxQuorinVirtGetMediaType(HUX_ADAPTER_HANDLE Handle) {
    return HuxGetMediaType(quorin_virt_adapter::Parent(Handle));
}

HUX_STATUS _HuxQuorinVirtReadAdapterMacAddress(HUX_ADAPTER_HANDLE Handle, UINT8* MacAddress) {
    // A null buffer still returns success, with nothing written. The pool and valid results are
    // not passed on, so a caller is not told whether the entry was in use.
    if (MacAddress != nullptr) {
        UINT64 pool = 0;
        BOOLEAN valid = FALSE;
        (void)HuxGetRarEntry(quorin_virt_adapter::Parent(Handle), Handle->VirtualAdapter.DeviceNumber - 15u, MacAddress,
                             &pool, &valid);
    }
    return HUX_SUCCESS;
}

// ---- statistics ---------------------------------------------------------------------------------

void _HuxQuorinVirtUpdateStat(UINT64* Accumulator, UINT32 Value, UINT32* Rollover) {
    // A reading below the stored low half means the 32-bit counter wrapped. With 0xFFFFFFF0 stored
    // and 0x10 read, Rollover becomes 1 and the total 0x100000010. The total's upper half comes
    // from Rollover alone, so the two must stay together, and a counter has to be read at least
    // once per wrap or wraps are missed.
    if (Value < static_cast<UINT32>(*Accumulator))
        ++*Rollover;
    *Accumulator = static_cast<UINT64>(*Rollover) << 32 | Value;
}

HUX_STATUS _HuxQuorinVirtUpdateTxRxStatistics(HUX_ADAPTER_HANDLE Handle, BOOLEAN TxStats, BOOLEAN RxStats) {
    quorin_hw_stats& stats = _HuxQuorinInterface(Handle)->HwStats;
    // The rollover counts live in VirtualAdapter, one per counter, so clearing HwStats alone would
    // not restart the totals.
    HUX_VIRTUAL_ADAPTER& virt = Handle->VirtualAdapter;
    if (TxStats)
        _HuxQuorinVirtUpdateStat(&stats.tpt,
                                 quorin_virt_adapter::ReadVf(Handle, quorin_virt_adapter::kVfPacketsTransmitted),
                                 &virt.VfgptcRollovers);
    if (RxStats)
        _HuxQuorinVirtUpdateStat(&stats.tpr,
                                 quorin_virt_adapter::ReadVf(Handle, quorin_virt_adapter::kVfPacketsReceived),
                                 &virt.VfgprcRollovers);
    return HUX_SUCCESS;
}

HUX_STATUS _HuxQuorinVirtGetAdapterStatistics(HUX_ADAPTER_HANDLE Handle, void* StatisticsBuffer,
                                              UINT32 BufferSizeInBytes) {
    HUX_QUORIN_INTERFACE* quorin = _HuxQuorinInterface(Handle);
    quorin_hw_stats& stats = quorin->HwStats;
    // The direction of the copy differs: on an FPGA the software counts gptc and gprc feed tpt and
    // tpr, and otherwise the register totals in tpt and tpr feed them.
    if (quorin->Shared.mac.is_fpga) {
        // The counts the transmit and receive routines keep in software.
        if (StatisticsBuffer == nullptr)
            return HUX_INVALID_PARAMETER;
        if (BufferSizeInBytes < quorin_virt_adapter::kStatisticsBytes)
            return kNotEnoughSpace;
        stats.tpt = stats.gptc;
        stats.tpr = stats.gprc;
    } else {
        HUX_VIRTUAL_ADAPTER& virt = Handle->VirtualAdapter;
        (void)_HuxQuorinVirtUpdateTxRxStatistics(Handle, TRUE, TRUE);
        stats.gptc = stats.tpt;
        stats.gprc = stats.tpr;
        _HuxQuorinVirtUpdateStat(&stats.tor,
                                 quorin_virt_adapter::ReadVf(Handle, quorin_virt_adapter::kVfOctetsReceived),
                                 &virt.VfgorcRollovers);
        stats.gorc = stats.tor;
        _HuxQuorinVirtUpdateStat(&stats.gotc,
                                 quorin_virt_adapter::ReadVf(Handle, quorin_virt_adapter::kVfOctetsTransmitted),
                                 &virt.VfgotcRollovers);
        // Stored as the bare 32-bit reading, with no rollover count behind it.
        stats.mprc = quorin_virt_adapter::ReadVf(Handle, quorin_virt_adapter::kVfMulticastReceived);
        // The registers are read before the buffer is checked, so a call with a null buffer fails
        // and yet brings the totals up to date. The FPGA branch checks first.
        if (StatisticsBuffer == nullptr)
            return HUX_INVALID_PARAMETER;
        if (BufferSizeInBytes < quorin_virt_adapter::kStatisticsBytes)
            return kNotEnoughSpace;
    }
    std::memcpy(StatisticsBuffer, &stats, quorin_virt_adapter::kStatisticsBytes);
    return HUX_SUCCESS;
}

// ---- small slots --------------------------------------------------------------------------------

HUX_STATUS _HuxQuorinVirtInitializeOffloadCapabilities(HUX_ADAPTER_HANDLE Handle) {
    Handle->OffloadInfo.SupportedOffload = quorin_virt_adapter::kVfOffloads;
    return HUX_SUCCESS;
}

HUX_DEVICE_FAMILY _HuxQuorinVirtGetAdapterFamily(HUX_ADAPTER_HANDLE) { return kFamily; }

// Success without any action, which lets the stop sequence call this slot on a virtual function
// without a special case.
HUX_STATUS _HuxQuorinVirtSetInterrupts(HUX_ADAPTER_HANDLE, BOOLEAN) { return HUX_SUCCESS; }

UINT32 _HuxQuorinVirtGetAdapterMsiXInterruptMask(HUX_ADAPTER_HANDLE) { return 0; }
