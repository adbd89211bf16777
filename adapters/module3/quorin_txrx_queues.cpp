// The queues of a 10-gigabit adapter as the public calls see them: their
// counts, the current queues, the control records and allocation amounts,
// the descriptor types and resource methods, moving a receive ring to
// another queue; and the split of the packet buffers: one buffer, four or
// eight of equal size, in the receive (0x03C00 + 4i) and transmit
// (0x0CC00 + 4i) size registers, whose size field is bits 10-19.
#include <cstring>

#include "core/huxrings.h"
#include "quorin_i.h"

using namespace hux_quorin;

namespace {

// The base offset of register 0. Split reaches register i by adding 4 * i, so the same loop serves
// receive and transmit.
constexpr UINT32 kRxBufferSize = 0x03C00;
constexpr UINT32 kTxBufferSize = 0x0CC00;
// The field counts kilobytes in place, so a byte size that is a multiple of 1024 can be masked
// straight into the register: 64K is 0x10000, a field value of 64. The largest size that fits is
// 1023K (0xFFC00); 1024K would mask to zero.
constexpr UINT32 kSizeField = 0xFFC00;
constexpr UINT32 kBuffers = 8;
constexpr UINT32 kSplitMask = 0x18;

// The access status is dropped. The value starts at zero, so a read that stores nothing comes back
// as 0, which Split takes for a buffer of no size.
UINT32 Read(HUX_ADAPTER_HANDLE Handle, UINT32 Offset) {
    UINT32 value = 0;
    (void)HuxReadMacRegister32(Handle, Offset, &value);
    return value;
}

// The first `Used` buffers get Size each; the others none.
void Split(HUX_ADAPTER_HANDLE Handle, UINT32 Base, UINT32 Used, UINT32 Size) {
    (void)Read(Handle, Base);
    // With 512K (0x80000) split in four, buffers 0-3 get 0x20000 and buffers 4-7 have their size
    // cleared. The loop must run over all eight, or buffers from an earlier, wider split would
    // keep their share. Registers that already hold the wanted size are not written.
    for (UINT32 i = 0; i < kBuffers; ++i) {
        const UINT32 value = Read(Handle, Base + 4 * i);
        // A used buffer's register is written with the size alone, which zeroes its other bits. An
        // unused one is written back with its other bits kept and just the size removed.
        if (i < Used) {
            if ((value & kSizeField) != (Size & kSizeField))
                (void)HuxWriteMacRegister32(Handle, Base + 4 * i, Size & kSizeField);
        } else if ((value & kSizeField) != 0) {
            (void)HuxWriteMacRegister32(Handle, Base + 4 * i, value & ~kSizeField);
        }
    }
}

} // namespace

// RxFifoSize is the whole receive packet buffer in bytes, shared out by integer division. The
// choice is then kept in RxFifoCfg, from which _HuxQuorinGetNumberOfRxPB answers without touching
// the registers.
HUX_STATUS _HuxQuorinSetNumberOfRxPB(HUX_ADAPTER_HANDLE Handle, QUORIN_RX_FIFO_CONFIG Config) {
    HUX_QUORIN_INTERFACE* quorin = _HuxQuorinInterface(Handle);
    const UINT32 size = quorin->RxFifoSize;
    switch (Config) {
    case QUORIN_RX_8_FIFO:
        HuxMaskedDebugPrint(kSplitMask, "Setting RX FIFO size to 8 buffers of %dK\n",
                            static_cast<int>(size / 8 / 1024));
        // For a total of 512K this gives eight buffers of 0x10000 bytes. The size field drops
        // anything under 1K, so a total that is not a multiple of 8K loses its remainder here.
        Split(Handle, kRxBufferSize, 8, size / 8);
        break;
    case QUORIN_RX_SINGLE_FIFO:
        HuxMaskedDebugPrint(kSplitMask, "Setting RX FIFO size to %dK\n", static_cast<int>(size / 1024));
        Split(Handle, kRxBufferSize, 1, size);
        break;
    case QUORIN_RX_4_FIFO:
        HuxMaskedDebugPrint(kSplitMask, "Setting RX FIFO size to 4 buffers of %dK\n",
                            static_cast<int>(size / 4 / 1024));
        Split(Handle, kRxBufferSize, 4, size / 4);
        break;
    default:
        break;
    }
    quorin->RxFifoCfg = Config;
    return HUX_SUCCESS;
}

// Works as the receive version does, from TxFifoSize and the transmit registers, and keeps the
// choice in TxFifoCfg.
HUX_STATUS _HuxQuorinSetNumberOfTxPB(HUX_ADAPTER_HANDLE Handle, QUORIN_TX_FIFO_CONFIG Config) {
    HUX_QUORIN_INTERFACE* quorin = _HuxQuorinInterface(Handle);
    const UINT32 size = quorin->TxFifoSize;
    switch (Config) {
    case QUORIN_TX_8_FIFO:
        HuxMaskedDebugPrint(kSplitMask, "Setting TX FIFO size to 8 buffers of %dK\n",
                            static_cast<int>(size / 8 / 1024));
        Split(Handle, kTxBufferSize, 8, size / 8);
        break;
    case QUORIN_TX_SINGLE_FIFO:
        HuxMaskedDebugPrint(kSplitMask, "Setting TX FIFO size to %dK\n", static_cast<int>(size / 1024));
        Split(Handle, kTxBufferSize, 1, size);
        break;
    case QUORIN_TX_4_FIFO:
        HuxMaskedDebugPrint(kSplitMask, "Setting TX FIFO size to 4 buffers of %dK\n",
                            static_cast<int>(size / 4 / 1024));
        Split(Handle, kTxBufferSize, 4, size / 4);
        break;
    default:
        // An unknown configuration leaves before TxFifoCfg is stored, so the record keeps its
        // earlier value and no register is touched.
        return HUX_INVALID_PARAMETER;
    }
    quorin->TxFifoCfg = Config;
    return HUX_SUCCESS;
}

HUX_STATUS _HuxQuorinGetNumberOfRxPB(HUX_ADAPTER_HANDLE Handle, QUORIN_RX_FIFO_CONFIG* Config) {
    *Config = _HuxQuorinInterface(Handle)->RxFifoCfg;
    return HUX_SUCCESS;
}

HUX_STATUS _HuxQuorinGetNumberOfTxPB(HUX_ADAPTER_HANDLE Handle, QUORIN_TX_FIFO_CONFIG* Config) {
    *Config = _HuxQuorinInterface(Handle)->TxFifoCfg;
    return HUX_SUCCESS;
}

UINT32 _HuxQuorinGetTxQueueCount(HUX_ADAPTER_HANDLE Handle) { return _HuxQuorinInterface(Handle)->NumberOfTxQueues; }

UINT32 _HuxQuorinGetRxQueueCount(HUX_ADAPTER_HANDLE Handle) { return _HuxQuorinInterface(Handle)->NumberOfRxQueues; }

// ---- current queues, control records, allocation amounts ------------------------------------------

UINT32 _HuxQuorinGetCurrentTxQueue(HUX_ADAPTER_HANDLE Handle) { return _HuxQuorinInterface(Handle)->CurrentTxQueue; }

// The stored number is handed back as it is, with no check against NumberOfRxQueues. Code that
// needs the record itself goes through _HuxQuorinRxQueue, which does check it.
UINT32 _HuxQuorinGetCurrentRxQueue(HUX_ADAPTER_HANDLE Handle) { return _HuxQuorinInterface(Handle)->CurrentRxQueue; }

// Looks up a transmit record with its bounds checked; with four queues, 3 gives the last record
// and 4 gives null. The pointer leads into the interface's own array, so callers must not free it,
// and writes through it change the live queue.
QUORIN_TX_CONTROL_STRUCT* _HuxQuorinTxQueue(HUX_ADAPTER_HANDLE Handle, UINT32 Queue) {
    HUX_QUORIN_INTERFACE* quorin = _HuxQuorinInterface(Handle);
    if (quorin == nullptr || quorin->TxControl == nullptr || Queue >= quorin->NumberOfTxQueues)
        return nullptr;
    return &quorin->TxControl[Queue];
}

// The receive counterpart, with the same null result when there is no interface, no record array
// or no such queue. A count of zero refuses every queue number.
QUORIN_RX_CONTROL_STRUCT* _HuxQuorinRxQueue(HUX_ADAPTER_HANDLE Handle, UINT32 Queue) {
    HUX_QUORIN_INTERFACE* quorin = _HuxQuorinInterface(Handle);
    if (quorin == nullptr || quorin->RxControl == nullptr || Queue >= quorin->NumberOfRxQueues)
        return nullptr;
    return &quorin->RxControl[Queue];
}

// Reports the descriptor count of the current transmit queue. The count is set to zero before the
// ring is looked at, so a caller that gets kResourceUnavailable finds 0 there and not an old
// value.
HUX_STATUS _HuxQuorinGetTxResourceAllocationAmount(HUX_ADAPTER_HANDLE Handle, UINT32* Count) {
    if (Count == nullptr)
        return HUX_INVALID_PARAMETER;
    const QUORIN_TX_CONTROL_STRUCT* tx = _HuxQuorinTxQueue(Handle, _HuxQuorinInterface(Handle)->CurrentTxQueue);
    *Count = 0;
    if (tx == nullptr || tx->TxDescVirtual == nullptr)
        return kResourceUnavailable;
    *Count = tx->TxDescCount;
    return HUX_SUCCESS;
}

HUX_STATUS _HuxQuorinGetRxResourceAllocationAmount(HUX_ADAPTER_HANDLE Handle, UINT32* Count) {
    if (Count == nullptr)
        return HUX_INVALID_PARAMETER;
    const QUORIN_RX_CONTROL_STRUCT* rx = _HuxQuorinRxQueue(Handle, _HuxQuorinInterface(Handle)->CurrentRxQueue);
    *Count = 0;
    // A record can exist without a ring. The descriptor memory is what marks the queue as
    // allocated, so RxDescCount is not reported until that pointer is set.
    if (rx == nullptr || rx->RxDescVirtual == nullptr)
        return kResourceUnavailable;
    *Count = rx->RxDescCount;
    return HUX_SUCCESS;
}

// Gives the caller a snapshot of the record. Out is untyped, so it must have room for a whole
// QUORIN_TX_CONTROL_STRUCT.
HUX_STATUS _HuxQuorinGetTxControlStructureForQueue(HUX_ADAPTER_HANDLE Handle, UINT32 QueueNumber, void* Out) {
    const QUORIN_TX_CONTROL_STRUCT* tx = _HuxQuorinTxQueue(Handle, QueueNumber);
    if (tx == nullptr || Out == nullptr)
        return HUX_INVALID_PARAMETER;
    // The copy is shallow: its counts and indexes go stale as the queue moves on, while its
    // pointers still lead to the queue's own ring, which the caller does not own.
    std::memcpy(Out, tx, sizeof(*tx));
    return HUX_SUCCESS;
}

HUX_STATUS _HuxQuorinGetRxControlStructureForQueue(HUX_ADAPTER_HANDLE Handle, UINT32 QueueNumber, void* Out) {
    const QUORIN_RX_CONTROL_STRUCT* rx = _HuxQuorinRxQueue(Handle, QueueNumber);
    if (rx == nullptr || Out == nullptr)
        return HUX_INVALID_PARAMETER;
    std::memcpy(Out, rx, sizeof(*rx));
    return HUX_SUCCESS;
}

HUX_STATUS _HuxQuorinGetTxControlStructure(HUX_ADAPTER_HANDLE Handle, void* Out) {
    return _HuxQuorinGetTxControlStructureForQueue(Handle, _HuxQuorinInterface(Handle)->CurrentTxQueue, Out);
}

// Resolves the current queue at the time of the call and leaves the checks on the queue number and
// on Out to the per-queue version.
HUX_STATUS _HuxQuorinGetRxControlStructure(HUX_ADAPTER_HANDLE Handle, void* Out) {
    return _HuxQuorinGetRxControlStructureForQueue(Handle, _HuxQuorinInterface(Handle)->CurrentRxQueue, Out);
}

// Unlike the structure copies above, this hands out the live record. Success does not promise a
// record: if the current queue has none, null is stored and HUX_SUCCESS is still returned, so
// callers must test the pointer.
HUX_STATUS _HuxQuorinGetTxControlPointer(HUX_ADAPTER_HANDLE Handle, QUORIN_TX_CONTROL_STRUCT** TxControl) {
    if (TxControl == nullptr)
        return HUX_INVALID_PARAMETER;
    // This has to come before the interface is read through the handle on the next step.
    if (!_HuxIsHandleValid(Handle))
        return kHandleInvalid;
    *TxControl = _HuxQuorinTxQueue(Handle, _HuxQuorinInterface(Handle)->CurrentTxQueue);
    return HUX_SUCCESS;
}

// ---- descriptor types and resource methods ----------------------------------------------------------

HUX_STATUS _HuxQuorinSetTxDescriptorType(HUX_ADAPTER_HANDLE Handle, HUX_DESCRIPTOR_TYPE Type) {
    if (Type > HUX_DESC_ADVANCED)
        return HUX_INVALID_PARAMETER;
    HUX_QUORIN_INTERFACE* quorin = _HuxQuorinInterface(Handle);
    // The test for TxControl sits in the loop condition, so an adapter without transmit records
    // passes through unchanged and reports success. The receive version refuses that case.
    for (UINT32 q = 0; quorin->TxControl != nullptr && q < quorin->NumberOfTxQueues; ++q) {
        if (quorin->TxControl[q].DescriptorType == Type)
            continue;
        HuxMaskedDebugPrint(0x800, "Setting TX descriptor type %d for queue %d\n", static_cast<int>(Type),
                            static_cast<int>(q));
        // Just the record changes here; an existing transmit ring is not rewritten, as the receive
        // version does with its own.
        quorin->TxControl[q].DescriptorType = Type;
    }
    return HUX_SUCCESS;
}

HUX_STATUS _HuxQuorinSetRxDescriptorType(HUX_ADAPTER_HANDLE Handle, HUX_DESCRIPTOR_TYPE Type) {
    HUX_QUORIN_INTERFACE* quorin = _HuxQuorinInterface(Handle);
    if (Type > HUX_DESC_ADVANCED || quorin->RxControl == nullptr || quorin->NumberOfRxQueues == 0)
        return HUX_INVALID_PARAMETER;
    for (UINT32 q = 0; q < quorin->NumberOfRxQueues; ++q) {
        QUORIN_RX_CONTROL_STRUCT& rx = quorin->RxControl[q];
        // Skipping a queue that already has the type matters: otherwise its ring would be set up
        // again for nothing while frames may be waiting in it.
        if (rx.DescriptorType == Type)
            continue;
        HuxMaskedDebugPrint(0x800, "Setting descriptor type %d in queue %d\n", static_cast<int>(Type),
                            static_cast<int>(q));
        // The type is stored before the setup call below, so that the setup finds the new format
        // in the record.
        rx.DescriptorType = Type;
        // The ring is rewritten in the new format at once.
        if (rx.RxDescVirtual != nullptr)
            _HuxQuorinSetupReceiveStructuresPerQueue(Handle, q);
    }
    return HUX_SUCCESS;
}

HUX_DESCRIPTOR_TYPE _HuxQuorinGetTxDescriptorType(HUX_ADAPTER_HANDLE Handle) {
    const UINT32 q = _HuxQuorinInterface(Handle)->CurrentTxQueue;
    const QUORIN_TX_CONTROL_STRUCT* tx = _HuxQuorinTxQueue(Handle, q);
    // A missing record reads as the legacy type, so the caller cannot tell that case from a real
    // legacy queue by the result.
    const HUX_DESCRIPTOR_TYPE type = tx != nullptr ? tx->DescriptorType : HUX_DESC_LEGACY;
    HuxMaskedDebugPrint(0x800, "Getting TX descriptor type %d for queue %d\n", static_cast<int>(type),
                        static_cast<int>(q));
    return type;
}

HUX_DESCRIPTOR_TYPE _HuxQuorinGetRxDescriptorType(HUX_ADAPTER_HANDLE Handle) {
    const UINT32 q = _HuxQuorinInterface(Handle)->CurrentRxQueue;
    const QUORIN_RX_CONTROL_STRUCT* rx = _HuxQuorinRxQueue(Handle, q);
    const HUX_DESCRIPTOR_TYPE type = rx != nullptr ? rx->DescriptorType : HUX_DESC_LEGACY;
    HuxMaskedDebugPrint(0x800, "Getting RX descriptor type %d for queue %d\n", static_cast<int>(type),
                        static_cast<int>(q));
    return type;
}

HUX_STATUS _HuxQuorinSetResourceCalculationMethod(HUX_ADAPTER_HANDLE Handle, HUX_RESOURCE_METHOD Method,
                                                  BOOLEAN Transmit) {
    return hux::rings::SetResourceMethod(Handle, Method, Transmit);
}

UINT32 _HuxQuorinGetSupportedResourceMethods(HUX_ADAPTER_HANDLE, BOOLEAN Transmit) { return Transmit ? 7u : 3u; }

// ---- moving a receive ring ------------------------------------------------------------------------

HUX_STATUS _HuxQuorinMoveRxResourcesToQueue(HUX_ADAPTER_HANDLE Handle, UINT32 AllocateQueue, UINT32 ReleaseQueue) {
    // Ownership of the ring and its buffers passes from the release queue to the allocate queue by
    // copying the control record. No descriptor or buffer memory is allocated here.
    HUX_QUORIN_INTERFACE* quorin = _HuxQuorinInterface(Handle);
    QUORIN_RX_CONTROL_STRUCT* to = _HuxQuorinRxQueue(Handle, AllocateQueue);
    QUORIN_RX_CONTROL_STRUCT* from = _HuxQuorinRxQueue(Handle, ReleaseQueue);
    // The target must exist and must not have a ring yet, since the record copy below would
    // overwrite the pointer to it.
    if (to == nullptr || to->RxDescVirtual != nullptr || quorin->RxControl == nullptr)
        return kHandleInvalid;
    bool failed = from == nullptr || from->RxBuffersVirtual == nullptr || from->RxBuffersPhysical == nullptr;
    if (!failed) {
        *to = *from;
        // A source without buffers counts as a failure, so the copied record is taken back below.
        if (to->RxNumBuffers == 0) {
            HuxMaskedDebugPrint(0x200000, "RX buffers count is zero - skipping allocation.\n");
            failed = true;
        }
        const UINT32 size = _HuxQuorinBufferSize();
        // The record copy already shares the buffer arrays, so what this loop adds is a check that
        // no buffer is missing and the clearing of old frame data. Buffers cleared before a
        // failure stay cleared.
        for (UINT32 i = 0; !failed && i < to->RxNumBuffers; ++i) {
            to->RxBuffersVirtual[i] = from->RxBuffersVirtual[i];
            to->RxBuffersPhysical[i] = from->RxBuffersPhysical[i];
            if (to->RxBuffersVirtual[i] == nullptr) {
                HuxMaskedDebugPrint(0x200000, "HuxQuorinAllocateReceiveResources: Rx Buffer Alloc Failed\n");
                failed = true;
                break;
            }
            (void)HuxKMemset(to->RxBuffersVirtual[i], 0, size);
        }
    }
    // The shared record is emptied before the free call on purpose: freeing the allocate queue
    // while it still points at the release queue's arrays would release memory the other queue
    // goes on using.
    if (failed) {
        // The record of the release queue stays with it; the allocate queue
        // is left empty.
        if (from != nullptr && to->RxBuffersVirtual == from->RxBuffersVirtual)
            *to = QUORIN_RX_CONTROL_STRUCT{};
        (void)_HuxQuorinFreeReceiveResourcesPerQueue(Handle, AllocateQueue);
        *to = QUORIN_RX_CONTROL_STRUCT{};
        return kAllocationFailed;
    }
    *from = QUORIN_RX_CONTROL_STRUCT{};
    // With the release queue's record emptied, one queue alone refers to the ring, and freeing
    // both queues later cannot free it twice.
    return HUX_SUCCESS;
}

// Moves the ring, sets it up for its new queue and then makes that queue current. If the move
// fails, CurrentRxQueue stays as it was.
HUX_STATUS _HuxQuorinMoveAndSetupRxResourcesToQueue(HUX_ADAPTER_HANDLE Handle, UINT32 AllocateQueue,
                                                    UINT32 ReleaseQueue) {
    const HUX_STATUS status = _HuxQuorinMoveRxResourcesToQueue(Handle, AllocateQueue, ReleaseQueue);
    if (status != HUX_SUCCESS)
        return status;
    // The setup comes before the switch below, so the current queue number does not name this
    // queue until its ring has been prepared.
    _HuxQuorinSetupReceiveStructuresPerQueue(Handle, AllocateQueue);
    _HuxQuorinInterface(Handle)->CurrentRxQueue = AllocateQueue;
    return HUX_SUCCESS;
}
