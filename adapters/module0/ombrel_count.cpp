// The gigabit module's resource counting: the calculation methods per
// direction, the free transmit descriptors of a queue (which also gives the
// pool buffers of completed descriptors back), the completed receive
// descriptors, and the allocation amounts of the current queues.
#include "core/devicegen_i.h"
#include "core/huxrings.h"
#include "core/huxtxpool.h"
#include "ombrel_i.h"

namespace {

constexpr UINT32 kDebugMethods = 0x18;
constexpr UINT32 kDebugCounts = 0x20;

UINT32 MacType(const HUX_ADAPTER_STRUCTURE* Adapter) { return _HuxOmbrelMacType(Adapter); }

const char* MethodName(HUX_RESOURCE_METHOD Method) {
    switch (Method) {
    case HUX_RESOURCE_WRITEBACK:
        return "writeback";
    case HUX_RESOURCE_HEAD_TAIL_MATH:
        return "head/tail math";
    case HUX_RESOURCE_HEAD_WRITEBACK:
        return "head writeback";
    default:
        return "default";
    }
}

// The head word the hardware writes: read in place when memory maps into
// the process (the start-up's decision), else copied out of driver memory.
UINT32 ReadHeadWord(const TARSK_TX_CONTROL_STRUCT& Tx) {
    // Both conditions must hold before the pointer is read directly. The volatile access forces a
    // fresh load on each call, since the hardware changes this word without the compiler knowing.
    if (Global_CanMapUserSpace == 1 && Global_DevMemFilePtr > 0)
        return *static_cast<volatile UINT32*>(Tx.TxHeadVirtual);
    UINT32 head = 0;
    (void)HuxKtoUMemcpy(&head, Tx.TxHeadVirtual, sizeof(head));
    return head;
}

} // namespace

HUX_STATUS _HuxOmbrelSetResourceCalculationMethod(HUX_ADAPTER_HANDLE Handle, HUX_RESOURCE_METHOD Method,
                                                  BOOLEAN Transmit) {
    // Head writeback exists for transmit only, and only from MAC type 60 on. The same condition
    // decides the extra bit in _HuxOmbrelGetSupportedResourceMethods, so the two must change
    // together.
    const bool head_writeback = Method == HUX_RESOURCE_HEAD_WRITEBACK && Transmit && MacType(Handle) >= 60;
    // Rejection comes before anything is stored, so a refused method leaves the current one in
    // force.
    if (Method != HUX_RESOURCE_DEFAULT && Method != HUX_RESOURCE_WRITEBACK && Method != HUX_RESOURCE_HEAD_TAIL_MATH &&
        !head_writeback)
        return HUX_INVALID_PARAMETER;
    HuxMaskedDebugPrint(kDebugMethods, "Setting %s resource calculation method to %s\n",
                        Transmit ? "transmit" : "receive", MethodName(Method));
    // One method is kept per direction on the handle, not per queue, so a change applies to the
    // next count on whichever transmit or receive queue is asked about.
    if (Transmit)
        Handle->TxResourceMethod = Method;
    else
        Handle->RxResourceMethod = Method;
    return HUX_SUCCESS;
}

UINT32 _HuxOmbrelGetSupportedResourceMethods(HUX_ADAPTER_HANDLE Handle, BOOLEAN Transmit) {
    // Returns a bit mask: 3 is two methods, and 7 adds a third bit where the setter would also
    // accept head writeback.
    return Transmit && MacType(Handle) >= 60 ? 7u : 3u;
}

// Counts in one of two ways: by walking the descriptors and judging each one, or by taking the
// distance between a head and a tail position. Which one runs depends on the transmit method
// stored on the handle.
HUX_STATUS _HuxOmbrelGetTransmitDescriptorCountOnQueue(HUX_ADAPTER_HANDLE Handle, UINT32 Queue, UINT32* ResourceCount) {
    if (!_HuxIsHandleValid(Handle))
        return HUX_ADAPTER_HANDLE_INVALID;
    // A queue that never had its ring has nothing to count.
    TARSK_TX_CONTROL_STRUCT* tx = _HuxOmbrelTxRing(Handle, Queue);
    if (tx == nullptr)
        return HUX_RESOURCE_UNAVAILABLE;
    const UINT32 mac_type = MacType(Handle);
    // On MAC types 30 and 31 the default is turned into writeback and stored on the handle, so
    // later calls see it too. On other MAC types the default falls through to the head and tail
    // branch below.
    if ((mac_type == 30 || mac_type == 31) && Handle->TxResourceMethod == HUX_RESOURCE_DEFAULT)
        Handle->TxResourceMethod = HUX_RESOURCE_WRITEBACK;
    const UINT32 count = tx->TxDescCount;
    UINT32 free = 0;
    const HUX_RESOURCE_METHOD method = Handle->TxResourceMethod;
    if (method == HUX_RESOURCE_WRITEBACK) {
        // The callback only classifies one slot as open, busy or finished; walking the ring and
        // adding up is left to CountWrittenBack.
        free = hux::rings::CountWrittenBack(
            Handle, tx, Queue, [mac_type](HUX_GENERIC_DESCRIPTOR* Slot, UINT32 Index, UINT32 Free) {
                HUX_GENERIC_DESCRIPTOR copy{};
                // The returned pointer is the one to read from; the local copy is only scratch
                // space for the fetch.
                auto* desc = static_cast<HUX_GENERIC_DESCRIPTOR*>(_HuxFetchGenericDescriptor(
                    Slot, &copy, HUX_DESC_ACCESS_LOWPART_AS_QUADWORD_HIGHPART_AS_DWORDS, TRUE));
                const UINT32 d2 = _HuxOmbrelDescDword(desc, 2);
                const bool empty = desc->LowPart == 0 && desc->HighPart == 0;
                const UINT32 kind = d2 & OMBREL_DESC_CLASS_MASK;
                // The class value that marks a context descriptor depends on the MAC type:
                // extended for 21 to 59, advanced from 60 on. These slots, like all-zero ones, are
                // judged open before the done bit is looked at, so a context descriptor with that
                // bit clear is not mistaken for one still in flight.
                const bool context = (mac_type >= 21 && mac_type <= 59 && kind == OMBREL_DESC_EXTENDED_CONTEXT) ||
                                     (mac_type >= 60 && kind == OMBREL_DESC_ADVANCED_CONTEXT);
                if (empty || context)
                    return hux::rings::Slot::Open;
                // Bit 0 of dword 3 is the done bit. While it is clear the descriptor still belongs
                // to the hardware, and its slot must not be reused.
                if ((_HuxOmbrelDescDword(desc, 3) & 0x1u) == 0) {
                    HuxMaskedDebugPrint(kDebugCounts, "Desc index %d not clean, TX resources available: %d\n",
                                        static_cast<int>(Index), static_cast<int>(Free));
                    return hux::rings::Slot::Busy;
                }
                return hux::rings::Slot::Finished;
            });
    } else {
        UINT32 head = 0;
        bool usable = true;
        // Without a head word in memory, head writeback falls back to the head register in the
        // branch below.
        if (method == HUX_RESOURCE_HEAD_WRITEBACK && tx->TxHeadVirtual != nullptr) {
            HuxMaskedDebugPrint(kDebugCounts, "Using Head-Writeback to calculate TX resource count\n");
            head = ReadHeadWord(*tx);
            // Valid heads run from 0 to count - 1. With 256 descriptors, a head word of 256 is
            // refused and the free count stays 0.
            if (head >= count) {
                HuxMaskedDebugPrint(kDebugCounts,
                                    "Invalid value read from head writeback: Head = 0x%x, Descriptors 0x%x\n", head,
                                    count);
                usable = false;
            }
        } else {
            HuxMaskedDebugPrint(kDebugCounts, "Using Head/Tail position for TX resource count\n");
            head = _HuxReadMacReg(Handle, tx->HeadOffset);
        }
        // The tail comes from its register even when the head was read from memory.
        const UINT32 tail = _HuxReadMacReg(Handle, tx->TailOffset);
        // A head or tail outside the ring names no descriptor: nothing is free.
        if (usable && head < count && tail < count)
            free = hux::rings::CountBetween(Handle, tx, Queue, head, tail);
    }
    // The output pointer is checked only after the counting, so a call with null still does the
    // work on the ring before it reports the bad parameter.
    if (ResourceCount == nullptr)
        return HUX_INVALID_PARAMETER;
    *ResourceCount = free;
    return HUX_SUCCESS;
}

HUX_STATUS _HuxOmbrelGetReceiveResourceCountOnQueue(HUX_ADAPTER_HANDLE Handle, UINT32 Queue, UINT32* ResourceCount) {
    if (!_HuxIsHandleValid(Handle))
        return HUX_ADAPTER_HANDLE_INVALID;
    // Here the pointer is checked before the ring is touched, unlike in the transmit count.
    if (ResourceCount == nullptr)
        return HUX_INVALID_PARAMETER;
    TARSK_RX_CONTROL_STRUCT* rx = _HuxOmbrelRxRing(Handle, Queue);
    if (rx == nullptr)
        return HUX_RESOURCE_UNAVAILABLE;
    // Legacy descriptors hold their status in dword 3 and the other types in dword 2; in both
    // layouts bit 0 means the hardware has finished the descriptor.
    const UINT32 status_dword = rx->DescriptorType == HUX_DESC_LEGACY ? 3u : 2u;
    const UINT32 done = hux::rings::CountReceived(
        Handle, rx, rx->HeadOffset, rx->TailOffset, [status_dword](HUX_GENERIC_DESCRIPTOR* Slot) {
            HUX_GENERIC_DESCRIPTOR copy{};
            auto* desc = static_cast<HUX_GENERIC_DESCRIPTOR*>(
                _HuxFetchGenericDescriptor(Slot, &copy, HUX_DESC_ACCESS_ALL_DWORDS, TRUE));
            return (_HuxOmbrelDescDword(desc, status_dword) & 0x1u) != 0;
        });
    *ResourceCount = done;
    return HUX_SUCCESS;
}

HUX_STATUS _HuxOmbrelGetTransmitResourceCount(HUX_ADAPTER_HANDLE Handle, UINT32* ResourceCount) {
    if (!_HuxIsHandleValid(Handle))
        return HUX_ADAPTER_HANDLE_INVALID;
    return _HuxGetTransmitResourceCountOnQueue(Handle, _HuxOmbrelGetCurrentTxQueue(Handle), ResourceCount);
}

HUX_STATUS _HuxOmbrelGetReceiveResourceCount(HUX_ADAPTER_HANDLE Handle, UINT32* ResourceCount) {
    if (!_HuxIsHandleValid(Handle))
        return HUX_ADAPTER_HANDLE_INVALID;
    return _HuxOmbrelGetReceiveResourceCountOnQueue(Handle, _HuxOmbrelGetCurrentRxQueue(Handle), ResourceCount);
}

// Reports the size of the current transmit ring, not how much of it is free.
HUX_STATUS _HuxOmbrelGetTxResourceAllocationAmount(HUX_ADAPTER_HANDLE Handle, UINT32* Count) {
    if (!_HuxIsHandleValid(Handle))
        return HUX_ADAPTER_HANDLE_INVALID;
    if (Count == nullptr)
        return HUX_INVALID_PARAMETER;
    // The count is zeroed before the ring is looked at, so the failures below leave the caller
    // with 0 instead of an old value.
    HUX_TARSK_INTERFACE* module = _HuxOmbrelInterface(Handle);
    *Count = 0;
    // The current queue index is checked against the queue count before it indexes the control
    // array.
    if (module->TxControl == nullptr || module->CurrentTxQueue >= module->NumberOfTxQueues)
        return HUX_RESOURCE_UNAVAILABLE;
    const TARSK_TX_CONTROL_STRUCT& tx = module->TxControl[module->CurrentTxQueue];
    // The low 32 bits of the ring's physical address serve as the mark that a ring was allocated;
    // zero there means unavailable.
    if (static_cast<UINT32>(tx.TxDescPhysical) == 0)
        return HUX_RESOURCE_UNAVAILABLE;
    *Count = tx.TxDescCount;
    return HUX_SUCCESS;
}

// Receive twin of the function above, with the same order of checks and the same zeroed count on
// failure.
HUX_STATUS _HuxOmbrelGetRxResourceAllocationAmount(HUX_ADAPTER_HANDLE Handle, UINT32* Count) {
    if (!_HuxIsHandleValid(Handle))
        return HUX_ADAPTER_HANDLE_INVALID;
    if (Count == nullptr)
        return HUX_INVALID_PARAMETER;
    HUX_TARSK_INTERFACE* module = _HuxOmbrelInterface(Handle);
    *Count = 0;
    if (module->RxControl == nullptr || module->CurrentRxQueue >= module->NumberOfRxQueues)
        return HUX_RESOURCE_UNAVAILABLE;
    const TARSK_RX_CONTROL_STRUCT& rx = module->RxControl[module->CurrentRxQueue];
    if (static_cast<UINT32>(rx.RxDescPhysical) == 0)
        return HUX_RESOURCE_UNAVAILABLE;
    *Count = rx.RxDescCount;
    return HUX_SUCCESS;
}
