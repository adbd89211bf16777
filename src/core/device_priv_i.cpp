// Dispatch through the adapter's private table: queue enable and disable,
// two NVM helpers, and the virtual functions of a physical function. A
// virtual-function record names its parent adapter in its second field;
// calls on it reach the parent's private table.
#include "device_i.h"
#include "device_i_dispatch.h"

namespace {

// The private slot of a live adapter: 0xC86A2001 for an unknown handle,
// the empty-slot answer when the adapter has no private block or the module
// left the slot empty, else the slot's answer.
template <typename Slot, typename... A>
HUX_STATUS PrivateCall(HUX_ADAPTER_HANDLE Handle, Slot HUX_NDI_PRIVATE_FUNCTION_TABLE::*Member, A... Args) {
    // This must come first, as the next test already reads the record behind the handle.
    if (!_HuxIsHandleValid(Handle))
        return HUX_ADAPTER_HANDLE_INVALID;
    if (Handle->Private == nullptr)
        return HUX_NOT_IMPLEMENTED;
    // The handle is not added to the arguments. A caller whose slot expects it passes it again in
    // Args, which is why it appears twice in most calls below.
    return hux::CallSlot(Handle->Private->PrivateFunctions.*Member, HUX_NOT_IMPLEMENTED, Args...);
}

// A call on a virtual-function handle goes to the parent's slot with the
// virtual-function handle and the remaining arguments. The parent handle the
// record holds is checked against the adapter table before it is used, so a
// record whose parent was released is refused.
template <typename Slot, typename... A>
HUX_STATUS VfCall(HUX_VF_ADAPTER_HANDLE VfHandle, Slot HUX_NDI_PRIVATE_FUNCTION_TABLE::*Member, A... Args) {
    // Only null is caught here. Any other value must point to a live virtual-function record,
    // because PfHandle is read from it before the adapter table is consulted.
    if (VfHandle == nullptr)
        return HUX_ADAPTER_HANDLE_INVALID;
    // Two handles are in play: the parent's selects the table and is validated, while the virtual
    // function's travels in Args as the slot's subject.
    return PrivateCall(static_cast<HUX_VF_ADAPTER_STRUCTURE*>(VfHandle)->PfHandle, Member, Args...);
}

} // namespace

// The queue number is not compared with a queue count here, unlike in the transmit and receive
// calls; the module gets it as given.
HUX_STATUS _HuxEnableQueue(HUX_ADAPTER_HANDLE Handle, UINT32 Queue, HUX_QUEUE_TYPE QueueType) {
    return PrivateCall(Handle, &HUX_NDI_PRIVATE_FUNCTION_TABLE::_HuxFuncEnableQueue, Handle, Queue, QueueType);
}

HUX_STATUS _HuxDisableQueue(HUX_ADAPTER_HANDLE Handle, UINT32 Queue, HUX_QUEUE_TYPE QueueType) {
    return PrivateCall(Handle, &HUX_NDI_PRIVATE_FUNCTION_TABLE::_HuxFuncDisableQueue, Handle, Queue, QueueType);
}

HUX_STATUS _HuxVfSendMessageToVf(HUX_ADAPTER_HANDLE PfHandle, UINT32 VfNumber, UINT8* MessageBuffer,
                                 UINT16 MessageLength) {
    // PrivateCall would check the handle again; the test here adds the null buffer, which shares
    // the bad-handle status. VfNumber and MessageLength are passed on unchecked.
    if (!_HuxIsHandleValid(PfHandle) || MessageBuffer == nullptr)
        return HUX_ADAPTER_HANDLE_INVALID;
    return PrivateCall(PfHandle, &HUX_NDI_PRIVATE_FUNCTION_TABLE::_HuxFuncVfSendMessageToVf, PfHandle, VfNumber,
                       MessageBuffer, MessageLength);
}

HUX_STATUS _HuxVfReceiveMessageFromVf(HUX_ADAPTER_HANDLE PfHandle, UINT8* MessageBuffer, UINT16* MessageLength) {
    // Only the buffer is screened for null. MessageLength is a pointer on this side and goes to
    // the slot as it came.
    if (!_HuxIsHandleValid(PfHandle) || MessageBuffer == nullptr)
        return HUX_ADAPTER_HANDLE_INVALID;
    return PrivateCall(PfHandle, &HUX_NDI_PRIVATE_FUNCTION_TABLE::_HuxFuncVfReceiveMessageFromVf, PfHandle,
                       MessageBuffer, MessageLength);
}

// Image and ImageSize are passed on as given, so the caller must make sure that they agree.
HUX_STATUS _HuxPreserveFeatureConfig(HUX_ADAPTER_HANDLE Handle, UINT16* Image, UINT32 ImageSize) {
    return PrivateCall(Handle, &HUX_NDI_PRIVATE_FUNCTION_TABLE::_HuxFuncPreserveFeatureConfig, Handle, Image,
                       ImageSize);
}

HUX_STATUS _HuxGetOriginalIpsomarIdOffset(HUX_ADAPTER_HANDLE Handle, UINT32* IpsomarIdOffset) {
    // The slot takes the offset pointer alone.
    return PrivateCall(Handle, &HUX_NDI_PRIVATE_FUNCTION_TABLE::_HuxFuncGetOriginalIpsomarIdOffset, IpsomarIdOffset);
}

HUX_STATUS _HuxVfInitializeAdapter(HUX_ADAPTER_HANDLE PfHandle, UINT32 VfId, HUX_VF_ADAPTER_HANDLE* VfHandle,
                                   UINT32 InitFlags) {
    // This is the one failure that leaves the caller's handle untouched, there being nowhere to
    // write; past this point *VfHandle is set on every path.
    if (VfHandle == nullptr)
        return HUX_INVALID_PARAMETER;
    // The handle is written before the null test, so a failed allocation leaves null in *VfHandle
    // as well as returning HUX_ADAPTER_HANDLE_INVALID.
    auto* provisional = static_cast<HUX_VF_ADAPTER_STRUCTURE*>(HUX_ALLOC(sizeof(HUX_VF_ADAPTER_STRUCTURE)));
    *VfHandle = provisional;
    if (provisional == nullptr)
        return HUX_ADAPTER_HANDLE_INVALID;
    // The parent is stored before the module is called, so that the module can read it and later
    // calls on this record find it through VfCall. PfHandle is not validated yet: PrivateCall does
    // that, and a bad one ends in the failure branch that frees the record.
    provisional->PfHandle = PfHandle;

    // The slot gets the address of this local variable rather than the caller's, so the pointer
    // can be compared afterwards with the provisional one to see whether the module replaced it.
    HUX_ADAPTER_HANDLE opened = reinterpret_cast<HUX_ADAPTER_HANDLE>(provisional);
    const HUX_STATUS status = PrivateCall(PfHandle, &HUX_NDI_PRIVATE_FUNCTION_TABLE::_HuxFuncVfInitializeAdapter,
                                          PfHandle, VfId, &opened, InitFlags);
    *VfHandle = opened;

    // The core keeps no reference to its provisional record: it goes when
    // the module put a record of its own in its place, and when the opening
    // failed without the module taking it.
    const bool replaced = opened != reinterpret_cast<HUX_ADAPTER_HANDLE>(provisional);
    // A replacement frees the provisional record whatever the status, and the caller keeps the
    // module's handle. Without one, a failure frees the record and clears the handle, while
    // success leaves the provisional record in the caller's hands. The two frees are exclusive, so
    // the record is never freed twice here.
    if (replaced) {
        HUX_FREE(provisional);
    } else if (status != 0) {
        HUX_FREE(provisional);
        *VfHandle = nullptr;
    }
    return status;
}

// This layer frees nothing and cannot clear the caller's copy of the handle, which arrives by
// value. Disposing of the record is left to the module's slot.
HUX_STATUS _HuxVfReleaseAdapter(HUX_VF_ADAPTER_HANDLE VfHandle) {
    return VfCall(VfHandle, &HUX_NDI_PRIVATE_FUNCTION_TABLE::_HuxFuncVfReleaseAdapter,
                  static_cast<HUX_ADAPTER_HANDLE>(VfHandle));
}

// AqSize is handed on without a range check.
HUX_STATUS _HuxVfInitializeAdminQ(HUX_VF_ADAPTER_HANDLE VfHandle, UINT32 AqSize) {
    return VfCall(VfHandle, &HUX_NDI_PRIVATE_FUNCTION_TABLE::_HuxFuncVfInitializeAdminQ, VfHandle, AqSize);
}

HUX_STATUS _HuxVfShutdownAdminQ(HUX_VF_ADAPTER_HANDLE VfHandle) {
    return VfCall(VfHandle, &HUX_NDI_PRIVATE_FUNCTION_TABLE::_HuxFuncVfShutdownAdminQ, VfHandle);
}

// Two pointer and size pairs follow the handle, descriptor first and buffer second. They have the
// same types, so swapping them would still compile.
HUX_STATUS _HuxVfSendAdminQCmd(HUX_VF_ADAPTER_HANDLE VfHandle, UINT8* Desc, UINT32 DescSize, UINT8* Buffer,
                               UINT32 BufferSize, BOOLEAN Postpone) {
    return VfCall(VfHandle, &HUX_NDI_PRIVATE_FUNCTION_TABLE::_HuxFuncVfSendAdminQCmd, VfHandle, Desc, DescSize, Buffer,
                  BufferSize, Postpone);
}

HUX_STATUS _HuxVfClearSendAdminQ(HUX_VF_ADAPTER_HANDLE VfHandle) {
    return VfCall(VfHandle, &HUX_NDI_PRIVATE_FUNCTION_TABLE::_HuxFuncVfClearSendAdminQ, VfHandle);
}

// PendingCmd is an output for the module; when the call is refused before the slot, it is not
// written.
HUX_STATUS _HuxVfReceiveAdminQCmd(HUX_VF_ADAPTER_HANDLE VfHandle, UINT8* Desc, UINT32 DescSize, UINT8* Buffer,
                                  UINT32 BufferSize, UINT32* PendingCmd) {
    return VfCall(VfHandle, &HUX_NDI_PRIVATE_FUNCTION_TABLE::_HuxFuncVfReceiveAdminQCmd, VfHandle, Desc, DescSize,
                  Buffer, BufferSize, PendingCmd);
}

// The queue number comes back through the pointer and the return value is a status, whereas
// HuxGetCurrentTxQueue for an adapter returns the number itself.
HUX_STATUS _HuxVfGetCurrentTxQueue(HUX_VF_ADAPTER_HANDLE VfHandle, UINT32* Queue) {
    return VfCall(VfHandle, &HUX_NDI_PRIVATE_FUNCTION_TABLE::_HuxFuncVfGetCurrentTxQueue, VfHandle, Queue);
}

HUX_STATUS _HuxVfGetCurrentRxQueue(HUX_VF_ADAPTER_HANDLE VfHandle, UINT32* Queue) {
    return VfCall(VfHandle, &HUX_NDI_PRIVATE_FUNCTION_TABLE::_HuxFuncVfGetCurrentRxQueue, VfHandle, Queue);
}

HUX_STATUS _HuxVfReset(HUX_VF_ADAPTER_HANDLE VfHandle) {
    return VfCall(VfHandle, &HUX_NDI_PRIVATE_FUNCTION_TABLE::_HuxFuncVfReset, VfHandle);
}

// The request goes to a slot of its own, not to the one behind _HuxEnableQueue, although both live
// in the parent's table.
HUX_STATUS _HuxVfEnableQueue(HUX_VF_ADAPTER_HANDLE VfHandle, UINT32 Queue, HUX_QUEUE_TYPE QueueType) {
    return VfCall(VfHandle, &HUX_NDI_PRIVATE_FUNCTION_TABLE::_HuxFuncVfEnableQueue, VfHandle, Queue, QueueType);
}

HUX_STATUS _HuxVfDisableQueue(HUX_VF_ADAPTER_HANDLE VfHandle, UINT32 Queue, HUX_QUEUE_TYPE QueueType) {
    return VfCall(VfHandle, &HUX_NDI_PRIVATE_FUNCTION_TABLE::_HuxFuncVfDisableQueue, VfHandle, Queue, QueueType);
}

// The cast changes only the type under which the slot sees the handle. It still names the virtual
// function, not the parent.
HUX_STATUS _HuxVfAllocateTransmitResources(HUX_VF_ADAPTER_HANDLE VfHandle, UINT32 QueueCount, void* CustomData) {
    return VfCall(VfHandle, &HUX_NDI_PRIVATE_FUNCTION_TABLE::_HuxFuncVfAllocateTransmitResources,
                  static_cast<HUX_ADAPTER_HANDLE>(VfHandle), QueueCount, CustomData);
}

// Queue comes last, after CustomData. It has the same type as AllocationAmount, so exchanging the
// two would compile without complaint.
HUX_STATUS _HuxVfAllocateTransmitResourcesPerQueue(HUX_VF_ADAPTER_HANDLE VfHandle, UINT32 AllocationAmount,
                                                   void* CustomData, UINT32 Queue) {
    return VfCall(VfHandle, &HUX_NDI_PRIVATE_FUNCTION_TABLE::_HuxFuncVfAllocateTransmitResourcesPerQueue,
                  static_cast<HUX_ADAPTER_HANDLE>(VfHandle), AllocationAmount, CustomData, Queue);
}

HUX_STATUS _HuxVfAllocateReceiveResources(HUX_VF_ADAPTER_HANDLE VfHandle, UINT32 QueueCount, void* CustomData) {
    return VfCall(VfHandle, &HUX_NDI_PRIVATE_FUNCTION_TABLE::_HuxFuncVfAllocateReceiveResources,
                  static_cast<HUX_ADAPTER_HANDLE>(VfHandle), QueueCount, CustomData);
}

// The argument order matches the transmit counterpart, with the queue at the end.
HUX_STATUS _HuxVfAllocateReceiveResourcesPerQueue(HUX_VF_ADAPTER_HANDLE VfHandle, UINT32 QueueCount, void* CustomData,
                                                  UINT32 Queue) {
    return VfCall(VfHandle, &HUX_NDI_PRIVATE_FUNCTION_TABLE::_HuxFuncVfAllocateReceiveResourcesPerQueue, VfHandle,
                  QueueCount, CustomData, Queue);
}

// Transmit and receive resources have separate slots, so freeing one side makes no call for the
// other.
HUX_STATUS _HuxVfFreeTransmitResources(HUX_VF_ADAPTER_HANDLE VfHandle) {
    return VfCall(VfHandle, &HUX_NDI_PRIVATE_FUNCTION_TABLE::_HuxFuncVfFreeTransmitResources, VfHandle);
}

HUX_STATUS _HuxVfFreeTransmitResourcesPerQueue(HUX_VF_ADAPTER_HANDLE VfHandle, UINT32 Queue) {
    return VfCall(VfHandle, &HUX_NDI_PRIVATE_FUNCTION_TABLE::_HuxFuncVfFreeTransmitResourcesPerQueue, VfHandle, Queue);
}

HUX_STATUS _HuxVfFreeReceiveResources(HUX_VF_ADAPTER_HANDLE VfHandle) {
    return VfCall(VfHandle, &HUX_NDI_PRIVATE_FUNCTION_TABLE::_HuxFuncVfFreeReceiveResources, VfHandle);
}

HUX_STATUS _HuxVfFreeReceiveResourcesPerQueue(HUX_VF_ADAPTER_HANDLE VfHandle, UINT32 Queue) {
    return VfCall(VfHandle, &HUX_NDI_PRIVATE_FUNCTION_TABLE::_HuxFuncVfFreeReceiveResourcesPerQueue, VfHandle, Queue);
}

HUX_STATUS _HuxVfSendMessageToPf(HUX_VF_ADAPTER_HANDLE VfHandle, UINT8* MessageBuffer, UINT16 MessageLength) {
    // The buffer is tested before the handle, but both failures give the same status, so the order
    // does not show.
    if (MessageBuffer == nullptr)
        return HUX_ADAPTER_HANDLE_INVALID;
    return VfCall(VfHandle, &HUX_NDI_PRIVATE_FUNCTION_TABLE::_HuxFuncVfSendMessageToPf, VfHandle, MessageBuffer,
                  MessageLength);
}

HUX_STATUS _HuxVfReceiveMessageFromPf(HUX_VF_ADAPTER_HANDLE VfHandle, UINT8* MessageBuffer, UINT16* MessageLength) {
    // A null MessageLength is not caught here and reaches the slot.
    if (MessageBuffer == nullptr)
        return HUX_ADAPTER_HANDLE_INVALID;
    return VfCall(VfHandle, &HUX_NDI_PRIVATE_FUNCTION_TABLE::_HuxFuncVfReceiveMessageFromPf, VfHandle, MessageBuffer,
                  MessageLength);
}
