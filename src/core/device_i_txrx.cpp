// The transmit, receive and queue calls. Every frame operation has an
// on-queue form, which checks its queue against the adapter's queue count,
// and a current-queue form, which asks the adapter for its current queue;
// both reach the same slot.
#include "device_i.h"
#include "device_i_dispatch.h"

namespace {

// The confirm forms wait this long when the caller gives no time-out.
constexpr UINT32 kDefaultConfirmTimeout = 500;

// Zero means no time-out was given, so a caller cannot ask for a wait of zero: 0 becomes 500,
// while 20 stays 20. The three confirm forms pass their time-out through here as they call the
// slot.
UINT32 ConfirmTimeout(UINT32 Timeout) { return Timeout == 0 ? kDefaultConfirmTimeout : Timeout; }

// The handle and queue check of the on-queue forms: the answer for a bad
// handle or a queue at or beyond the count, else 0.
bool TxQueueValid(HUX_ADAPTER_HANDLE Handle, UINT32 Queue) {
    // The handle test comes first and short-circuits, so the count is asked only of a handle that
    // passed. With a count of 4, queue 3 passes and queue 4 is refused; a count of 0 refuses every
    // queue.
    return _HuxIsHandleValid(Handle) && Queue < HuxGetTxQueueCount(Handle);
}
// The limit here is the receive count, which is asked for separately, so a queue number that is
// good for transmit may still be refused for receive.
bool RxQueueValid(HUX_ADAPTER_HANDLE Handle, UINT32 Queue) {
    return _HuxIsHandleValid(Handle) && Queue < HuxGetRxQueueCount(Handle);
}

} // namespace

// A bad handle and a queue out of range give the same status, so the caller cannot tell them apart
// from the answer. The data pointer, length and flags pointer are not checked here and reach the
// module as they came.
HUX_STATUS HuxTransmitDataOnQueue(HUX_ADAPTER_HANDLE Handle, UINT32 Queue, void* Data, UINT32 DataLength,
                                  UINT32* TransmitFlags) {
    if (!TxQueueValid(Handle, Queue))
        return HUX_ADAPTER_HANDLE_INVALID;
    // The second argument is what the caller gets when the module left the slot empty; otherwise
    // the slot's own status comes back unchanged.
    return hux::CallSlot(Handle->NdiFunctions.HuxFuncTransmitDataOnQueue, HUX_NOT_IMPLEMENTED, Handle, Queue, Data,
                         DataLength, TransmitFlags);
}

HUX_STATUS HuxTransmitData(HUX_ADAPTER_HANDLE Handle, void* Data, UINT32 DataLength, UINT32* TransmitFlags) {
    if (!_HuxIsHandleValid(Handle))
        return HUX_ADAPTER_HANDLE_INVALID;
    // The slot is tested before the current queue is asked for, so an adapter that cannot transmit
    // answers HUX_NOT_IMPLEMENTED without that query.
    const auto slot = Handle->NdiFunctions.HuxFuncTransmitDataOnQueue;
    if (slot == nullptr)
        return HUX_NOT_IMPLEMENTED;
    // The queue number goes straight to the slot and is not compared with the queue count, unlike
    // a queue named by the caller. The lookup therefore has to yield a queue the module accepts.
    return slot(Handle, HuxGetCurrentTxQueue(Handle), Data, DataLength, TransmitFlags);
}

HUX_STATUS HuxTransmitDataOnQueueAndConfirm(HUX_ADAPTER_HANDLE Handle, UINT32 Queue, void* Data, UINT32 DataLength,
                                            UINT32 Timeout, UINT32* TransmitFlags) {
    if (!TxQueueValid(Handle, Queue))
        return HUX_ADAPTER_HANDLE_INVALID;
    // The time-out is replaced before the call, so the module receives 500 instead of 0 and needs
    // no default of its own for calls that arrive this way.
    return hux::CallSlot(Handle->NdiFunctions.HuxFuncTransmitDataOnQueueAndConfirm, HUX_NOT_IMPLEMENTED, Handle, Queue,
                         Data, DataLength, ConfirmTimeout(Timeout), TransmitFlags);
}

HUX_STATUS HuxTransmitDataAndConfirm(HUX_ADAPTER_HANDLE Handle, void* Data, UINT32 DataLength, UINT32 Timeout,
                                     UINT32* TransmitFlags) {
    if (!_HuxIsHandleValid(Handle))
        return HUX_ADAPTER_HANDLE_INVALID;
    // This is the slot of the on-queue confirm form, not the plain transmit slot. A module that
    // fills only the plain one still answers HUX_NOT_IMPLEMENTED here.
    const auto slot = Handle->NdiFunctions.HuxFuncTransmitDataOnQueueAndConfirm;
    if (slot == nullptr)
        return HUX_NOT_IMPLEMENTED;
    return slot(Handle, HuxGetCurrentTxQueue(Handle), Data, DataLength, ConfirmTimeout(Timeout), TransmitFlags);
}

// The caller must name the queue, as no form here picks the current one for this operation. The
// descriptor comes last, after the flags, and has a slot separate from that of the form without a
// confirm.
HUX_STATUS HuxTransmitDataAndDescOnQueueAndConfirm(HUX_ADAPTER_HANDLE Handle, UINT32 Queue, void* Data,
                                                   UINT32 DataLength, UINT32 Timeout, UINT32* TransmitFlags,
                                                   void* TxDescriptor) {
    if (!TxQueueValid(Handle, Queue))
        return HUX_ADAPTER_HANDLE_INVALID;
    return hux::CallSlot(Handle->NdiFunctions.HuxFuncTransmitDataAndDescOnQueueAndConfirm, HUX_NOT_IMPLEMENTED, Handle,
                         Queue, Data, DataLength, ConfirmTimeout(Timeout), TransmitFlags, TxDescriptor);
}

// Only a descriptor is handed over, with no data pointer or length beside it. It is untyped and is
// passed on unread, so its layout is a matter between the caller and the module.
HUX_STATUS HuxTransmitDescriptorOnQueue(HUX_ADAPTER_HANDLE Handle, UINT32 Queue, void* TxDescriptor) {
    if (!TxQueueValid(Handle, Queue))
        return HUX_ADAPTER_HANDLE_INVALID;
    return hux::CallSlot(Handle->NdiFunctions.HuxFuncTransmitDescriptorOnQueue, HUX_NOT_IMPLEMENTED, Handle, Queue,
                         TxDescriptor);
}

HUX_STATUS HuxTransmitDescriptor(HUX_ADAPTER_HANDLE Handle, void* TxDescriptor) {
    if (!_HuxIsHandleValid(Handle))
        return HUX_ADAPTER_HANDLE_INVALID;
    // An empty slot ends the call before the current queue is looked up, as in HuxTransmitData.
    const auto slot = Handle->NdiFunctions.HuxFuncTransmitDescriptorOnQueue;
    if (slot == nullptr)
        return HUX_NOT_IMPLEMENTED;
    return slot(Handle, HuxGetCurrentTxQueue(Handle), TxDescriptor);
}

// Data and descriptor go down in one slot call. There is no fallback to the separate data and
// descriptor slots when this one is empty; the answer is then HUX_NOT_IMPLEMENTED.
HUX_STATUS HuxTransmitDataAndDescriptorOnQueue(HUX_ADAPTER_HANDLE Handle, UINT32 Queue, void* Data, UINT32 DataLength,
                                               UINT32* TransmitFlags, void* TxDescriptor) {
    if (!TxQueueValid(Handle, Queue))
        return HUX_ADAPTER_HANDLE_INVALID;
    return hux::CallSlot(Handle->NdiFunctions.HuxFuncTransmitDataAndDescriptorOnQueue, HUX_NOT_IMPLEMENTED, Handle,
                         Queue, Data, DataLength, TransmitFlags, TxDescriptor);
}

HUX_STATUS HuxTransmitDataAndDescriptor(HUX_ADAPTER_HANDLE Handle, void* Data, UINT32 DataLength, UINT32* TransmitFlags,
                                        void* TxDescriptor) {
    if (!_HuxIsHandleValid(Handle))
        return HUX_ADAPTER_HANDLE_INVALID;
    // The null test below guards a direct call through this pointer; without it an empty slot
    // would be called as a function.
    const auto slot = Handle->NdiFunctions.HuxFuncTransmitDataAndDescriptorOnQueue;
    if (slot == nullptr)
        return HUX_NOT_IMPLEMENTED;
    return slot(Handle, HuxGetCurrentTxQueue(Handle), Data, DataLength, TransmitFlags, TxDescriptor);
}

// DataLength is a pointer here, where the transmit forms take a value, so the module can write
// through it. It is handed on unread, and when the handle or queue is refused nothing is written
// to it.
HUX_STATUS HuxReceiveDataOnQueue(HUX_ADAPTER_HANDLE Handle, UINT32 Queue, void* Data, UINT32* DataLength,
                                 UINT32* ReceiveFlags) {
    if (!RxQueueValid(Handle, Queue))
        return HUX_ADAPTER_HANDLE_INVALID;
    return hux::CallSlot(Handle->NdiFunctions.HuxFuncReceiveDataOnQueue, HUX_NOT_IMPLEMENTED, Handle, Queue, Data,
                         DataLength, ReceiveFlags);
}

HUX_STATUS HuxReceiveData(HUX_ADAPTER_HANDLE Handle, void* Data, UINT32* DataLength, UINT32* ReceiveFlags) {
    if (!_HuxIsHandleValid(Handle))
        return HUX_ADAPTER_HANDLE_INVALID;
    // The queue passed below comes from the receive side's current queue, which is asked for
    // separately from the transmit one.
    const auto slot = Handle->NdiFunctions.HuxFuncReceiveDataOnQueue;
    if (slot == nullptr)
        return HUX_NOT_IMPLEMENTED;
    return slot(Handle, HuxGetCurrentRxQueue(Handle), Data, DataLength, ReceiveFlags);
}

// The flags and the descriptor are both left for the module to fill. This layer neither clears
// them beforehand nor looks at them afterwards.
HUX_STATUS HuxReceiveDataAndDescriptorOnQueue(HUX_ADAPTER_HANDLE Handle, UINT32 Queue, void* Data, UINT32* DataLength,
                                              UINT32* StatusFlags, void* RxDescriptor) {
    if (!RxQueueValid(Handle, Queue))
        return HUX_ADAPTER_HANDLE_INVALID;
    return hux::CallSlot(Handle->NdiFunctions.HuxFuncReceiveDataAndDescriptorOnQueue, HUX_NOT_IMPLEMENTED, Handle,
                         Queue, Data, DataLength, StatusFlags, RxDescriptor);
}

HUX_STATUS HuxReceiveDataAndDescriptor(HUX_ADAPTER_HANDLE Handle, void* Data, UINT32* DataLength, UINT32* StatusFlags,
                                       void* RxDescriptor) {
    if (!_HuxIsHandleValid(Handle))
        return HUX_ADAPTER_HANDLE_INVALID;
    // Test and call use one local copy of the slot pointer, so the pointer that was found non-null
    // is the one that is called.
    const auto slot = Handle->NdiFunctions.HuxFuncReceiveDataAndDescriptorOnQueue;
    if (slot == nullptr)
        return HUX_NOT_IMPLEMENTED;
    return slot(Handle, HuxGetCurrentRxQueue(Handle), Data, DataLength, StatusFlags, RxDescriptor);
}

// The returned value is a status; the count itself can only come back through ResourceCount, which
// goes to the slot without a null check.
HUX_STATUS HuxGetTransmitResourceCountOnQueue(HUX_ADAPTER_HANDLE Handle, UINT32 Queue, UINT32* ResourceCount) {
    if (!TxQueueValid(Handle, Queue))
        return HUX_ADAPTER_HANDLE_INVALID;
    return hux::CallSlot(Handle->NdiFunctions.HuxFuncGetTransmitResourceCountOnQueue, HUX_NOT_IMPLEMENTED, Handle,
                         Queue, ResourceCount);
}

HUX_STATUS HuxGetTransmitResourceCount(HUX_ADAPTER_HANDLE Handle, UINT32* ResourceCount) {
    if (!_HuxIsHandleValid(Handle))
        return HUX_ADAPTER_HANDLE_INVALID;
    const auto slot = Handle->NdiFunctions.HuxFuncGetTransmitResourceCountOnQueue;
    if (slot == nullptr)
        return HUX_NOT_IMPLEMENTED;
    return slot(Handle, HuxGetCurrentTxQueue(Handle), ResourceCount);
}

HUX_STATUS HuxGetReceiveResourceCountOnQueue(HUX_ADAPTER_HANDLE Handle, UINT32 Queue, UINT32* ResourceCount) {
    // A bad handle, a queue out of range and a null ResourceCount share HUX_INVALID_PARAMETER. The
    // transmit counterpart answers HUX_ADAPTER_HANDLE_INVALID for the first two, so callers should
    // not compare both against one code.
    if (!RxQueueValid(Handle, Queue) || ResourceCount == nullptr)
        return HUX_INVALID_PARAMETER;
    return hux::CallSlot(Handle->NdiFunctions.HuxFuncGetReceiveResourceCountOnQueue, HUX_NOT_IMPLEMENTED, Handle, Queue,
                         ResourceCount);
}

HUX_STATUS HuxGetReceiveResourceCount(HUX_ADAPTER_HANDLE Handle, UINT32* ResourceCount) {
    // The null pointer is refused before the slot is looked at, so it gives HUX_INVALID_PARAMETER
    // even on an adapter whose slot is empty.
    if (!_HuxIsHandleValid(Handle) || ResourceCount == nullptr)
        return HUX_INVALID_PARAMETER;
    const auto slot = Handle->NdiFunctions.HuxFuncGetReceiveResourceCountOnQueue;
    if (slot == nullptr)
        return HUX_NOT_IMPLEMENTED;
    return slot(Handle, HuxGetCurrentRxQueue(Handle), ResourceCount);
}

HUX_STATUS HuxTransmitPackets(HUX_ADAPTER_HANDLE Handle, UINT32 Queue, void* Data, UINT32 BufferSize, UINT32 PacketSize,
                              UINT32* PacketCount) {
    // PacketCount must be non-null, but Data and the two sizes are not checked here, in contrast
    // to HuxLoadPackets.
    if (!TxQueueValid(Handle, Queue) || PacketCount == nullptr)
        return HUX_INVALID_PARAMETER;
    return hux::CallSlot(Handle->NdiFunctions.HuxFuncTransmitPackets, HUX_NOT_IMPLEMENTED, Handle, Queue, Data,
                         BufferSize, PacketSize, PacketCount);
}

HUX_STATUS HuxLoadPackets(HUX_ADAPTER_HANDLE Handle, UINT32 Queue, void* Data, UINT32 BufferSize, UINT32 PacketSize,
                          UINT32* PacketCount) {
    if (!TxQueueValid(Handle, Queue))
        return HUX_INVALID_PARAMETER;
    // Starting from 0 makes a missing limit strict: any nonzero PacketSize would exceed it and be
    // refused. PacketSize is tested for 0 ahead of the remainder, which would otherwise divide by
    // zero. With a limit of 1514, a buffer of 3000 and packets of 1000 pass as three packets,
    // while packets of 1400 leave 200 over and are refused.
    UINT32 max_packet_size = 0;
    (void)HuxGetMaxPacketSize(Handle, &max_packet_size);
    // The buffer holds a whole number of packets, each one within the
    // adapter's largest frame.
    if (Data == nullptr || PacketCount == nullptr || BufferSize == 0 || BufferSize < PacketSize || PacketSize == 0 ||
        PacketSize > max_packet_size || BufferSize % PacketSize != 0)
        return HUX_INVALID_PARAMETER;
    return hux::CallSlot(Handle->NdiFunctions.HuxFuncLoadPackets, HUX_NOT_IMPLEMENTED, Handle, Queue, Data, BufferSize,
                         PacketSize, PacketCount);
}

HUX_STATUS HuxGetMaxPacketSize(HUX_ADAPTER_HANDLE Handle, UINT32* MaxPacketSize) {
    // A null MaxPacketSize gets the same answer as a bad handle. The recalculation must run before
    // the record is read, or the caller would get the value from before it.
    if (!_HuxIsHandleValid(Handle) || MaxPacketSize == nullptr)
        return HUX_ADAPTER_HANDLE_INVALID;
    // The module brings the record's value up to date; its answer is not
    // used.
    if (Handle->NdiFunctions.HuxFuncCalculateMaxPacketSize != nullptr)
        (void)Handle->NdiFunctions.HuxFuncCalculateMaxPacketSize(Handle);
    *MaxPacketSize = Handle->MaxPacketSize;
    // Once the arguments pass, the answer is success whatever the module's recalculation returned;
    // the caller then holds whatever value the record has.
    return HUX_SUCCESS;
}

namespace {

// Adapters without queue support accept queue 0 as their current queue.
template <typename Slot>
HUX_STATUS SetCurrentQueue(HUX_ADAPTER_HANDLE Handle, Slot HUX_NDI_FUNCTION_TABLE::*Member, UINT32 QueueNumber) {
    // The member pointer selects the transmit or receive slot, so both setters share this body and
    // keep the same rules.
    if (!_HuxIsHandleValid(Handle))
        return HUX_ADAPTER_HANDLE_INVALID;
    HUX_STATUS status;
    // An answer from the module is final, also for queue 0. The rule below applies only when
    // SlotAnswered reports that there was none.
    if (hux::SlotAnswered(Handle->NdiFunctions.*Member, status, Handle, QueueNumber))
        return status;
    // Nothing is stored here. Without an answer from the module, queue 0 succeeds because it needs
    // no change, and queue 3 gives HUX_NOT_IMPLEMENTED.
    return QueueNumber == 0 ? HUX_SUCCESS : HUX_NOT_IMPLEMENTED;
}

// The per-queue control structure, or for queue 0 the adapter's only one.
template <typename ForQueue>
HUX_STATUS GetControlStructure(HUX_ADAPTER_HANDLE Handle, ForQueue HUX_NDI_FUNCTION_TABLE::*Member,
                               HUX_STATUS (*Fallback)(HUX_ADAPTER_HANDLE, void*), UINT32 QueueNumber, void* Control) {
    if (!_HuxIsHandleValid(Handle))
        return HUX_ADAPTER_HANDLE_INVALID;
    // Checked ahead of both routes, so neither the module's slot nor the fallback is handed a null
    // destination from here.
    if (Control == nullptr)
        return HUX_INVALID_PARAMETER;
    HUX_STATUS status;
    // SlotAnswered has to set status even when it returns false, because the last line of this
    // function returns it for queues other than 0.
    if (hux::SlotAnswered(Handle->NdiFunctions.*Member, status, Handle, QueueNumber, Control))
        return status;
    // The fallback takes no queue number, so it can stand in for queue 0 alone; using it for queue
    // 2 would pass off another queue's structure as the one asked for.
    if (QueueNumber == 0)
        return Fallback(Handle, Control);
    return status;
}

} // namespace

HUX_STATUS HuxSetCurrentTxQueue(HUX_ADAPTER_HANDLE Handle, UINT32 QueueNumber) {
    return SetCurrentQueue(Handle, &HUX_NDI_FUNCTION_TABLE::HuxFuncSetCurrentTxQueue, QueueNumber);
}

HUX_STATUS HuxSetCurrentRxQueue(HUX_ADAPTER_HANDLE Handle, UINT32 QueueNumber) {
    return SetCurrentQueue(Handle, &HUX_NDI_FUNCTION_TABLE::HuxFuncSetCurrentRxQueue, QueueNumber);
}

// HuxGetTxControlStructure serves as the fallback and must keep the signature of a handle and an
// untyped pointer that GetControlStructure expects.
HUX_STATUS HuxGetTxControlStructureForQueue(HUX_ADAPTER_HANDLE Handle, UINT32 QueueNumber, void* TxControl) {
    return GetControlStructure(Handle, &HUX_NDI_FUNCTION_TABLE::HuxFuncGetTxControlStructureForQueue,
                               HuxGetTxControlStructure, QueueNumber, TxControl);
}

HUX_STATUS HuxGetRxControlStructureForQueue(HUX_ADAPTER_HANDLE Handle, UINT32 QueueNumber, void* RxControl) {
    return GetControlStructure(Handle, &HUX_NDI_FUNCTION_TABLE::HuxFuncGetRxControlStructureForQueue,
                               HuxGetRxControlStructure, QueueNumber, RxControl);
}

HUX_TX_CONTROL* HuxGetGenericTxControlPointer(HUX_ADAPTER_HANDLE Handle) {
    if (!_HuxIsHandleValid(Handle))
        return nullptr;
    // This is the address of the record's own member, not a copy: writes through it change the
    // adapter, and it must not be used once the record is gone.
    return &Handle->TxControl;
}

HUX_TX_BUFFER* HuxGetTxBuffer(HUX_ADAPTER_HANDLE Handle, UINT32 Index) {
    if (!_HuxIsHandleValid(Handle))
        return nullptr;
    const HUX_TX_CONTROL& pool = Handle->TxControl;
    // The pool may be unallocated, so both the count and the array are tested. With a Count of
    // 256, index 255 is the last one served and 256 gives null.
    if (pool.Count == 0 || Index >= pool.Count || pool.Buffers == nullptr)
        return nullptr;
    // The entry stays part of the adapter's pool; the caller borrows it and must not free it.
    return &pool.Buffers[Index];
}

HUX_RESOURCE_METHOD HuxGetCurrentResourceMethod(HUX_ADAPTER_HANDLE Handle, BOOLEAN Transmit) {
    // The return type has no room for a status, so a bad handle is answered with the default
    // method.
    if (!_HuxIsHandleValid(Handle))
        return HUX_RESOURCE_DEFAULT;
    // The comparison is with TRUE itself, so any other value, nonzero ones included, selects the
    // receive method.
    return Transmit == TRUE ? Handle->TxResourceMethod : Handle->RxResourceMethod;
}

// Each output is optional, and a null one is skipped. The defaults are written before the handle
// is checked, so even a bad handle yields 1, 1 and 1 together with HUX_SUCCESS.
HUX_STATUS HuxGetNoOfVmdqPoolsSupported(HUX_ADAPTER_HANDLE Handle, UINT32* Pools, UINT32* QueuesPerPool,
                                        BOOLEAN* ContiguousQueuesInPool) {
    // One pool of one queue unless the module says more.
    if (Pools != nullptr)
        *Pools = 1;
    if (QueuesPerPool != nullptr)
        *QueuesPerPool = 1;
    if (ContiguousQueuesInPool != nullptr)
        *ContiguousQueuesInPool = 1;
    if (!_HuxIsHandleValid(Handle))
        return HUX_SUCCESS;
    // The module may overwrite the defaults. An empty slot counts as success, since the values
    // already written are then the answer. Null outputs are passed on as null, so the slot has to
    // cope with them.
    return hux::CallSlot(Handle->NdiFunctions.HuxFuncGetNoOfVmdqPoolsSupported, HUX_SUCCESS, Handle, Pools,
                         QueuesPerPool, ContiguousQueuesInPool);
}
