// The queues of a 40-gigabit function: the descriptor rings, receive
// buffers and transmit head words in DMA memory, the transmit-buffer pool,
// the queue contexts written into the host memory cache, enabling and
// disabling queues (with the transmit pre-disable), moving a receive ring to
// another queue, and the selectors and accessors of the public calls.
#include <cstring>

#include "core/device_i_calls.h"
#include "core/huxrings.h"
#include "core/huxtxpool.h"
#include "os/os_i.h"
#include "zantor_i.h"
#include "zantor_lan_hmc.h"

using namespace hux_zantor;

namespace {

// Debug mask of the messages about building and freeing queues. The enable and disable errors use
// 0x18 and the descriptor type messages 0x800.
constexpr UINT32 kMask = 0x200000;
constexpr UINT32 kDescriptorBytes = 16;
constexpr UINT32 kRingAlignment = 4096;
constexpr UINT32 kHeadWordAlignment = 16;
constexpr UINT32 kBufferAlignment = 4096;
// Bases of register arrays with one 32-bit register per queue, indexed by the function's own queue
// number: the transmit enable register of queue 3 is 0x100000 + 4 * 3 = 0x10000C.
constexpr UINT32 kTxEnable = 0x100000, kRxEnable = 0x120000;
constexpr UINT32 kTxOwner = 0x104000;
constexpr UINT32 kTxTailClear = 0xE4000;
constexpr UINT32 kPreDisable = 0xE6500;
// Request and status are separate bits of the enable register. The driver writes the request and
// then polls the status, because the hardware follows with a delay; the checks for a running queue
// read the status bit.
constexpr UINT32 kEnableRequest = 0x1, kEnableStatus = 0x4;
constexpr HUX_STATUS kQueueDisableFailed = 0xC86A1004u, kQueueEnableFailed = 0xC86A1005u;

// Both 0 and 0xFFFFFFFF mean that the caller leaves the amount open. What is used instead depends
// on the place: 64 for a ring, and at least 64 for the transmit pool.
bool IsDefault(UINT32 Amount) { return Amount == 0 || Amount == 0xFFFFFFFFu; }

// The queue contexts keep a ring's descriptor count in a 13-bit length
// field: a longer ring would be programmed with a cut length and the
// hardware would walk a ring of another size than the one allocated, so
// such a ring is not built.
constexpr UINT32 kMostRingDescriptors = 0x1FFF;

// The descriptors of a transmit ring built for Amount: rounded up to 8, 0
// when that wraps.
UINT32 TxRingCount(UINT32 Amount) {
    // The limit is tested before adding, and 0xFFFFFFF0 + 7 still fits in 32 bits. An Amount of
    // 100 gives 107 & ~7 = 104 and 64 stays 64.
    const UINT32 amount = IsDefault(Amount) ? 64u : Amount;
    return amount > 0xFFFFFFF0u ? 0u : (amount + 7u) & ~7u;
}

// The slots of a receive ring built for Amount: rounded up to 32 above 32,
// 0 when that wraps.
UINT32 RxRingSlots(UINT32 Amount) {
    const UINT32 amount = IsDefault(Amount) ? 64u : Amount;
    // Small rings keep their exact size, so a ring of 1 or 20 slots is possible. Above that 33
    // becomes 64 and 100 becomes 128.
    if (amount <= 32)
        return amount;
    return amount > 0xFFFFFFE0u ? 0u : (amount + 31u) & ~31u;
}

// The descriptors a ring of Slots holds with descriptors of Type.
UINT32 RxRingDescriptors(UINT32 Slots, HUX_DESCRIPTOR_TYPE Type) {
    // A 32-byte descriptor takes two 16-byte slots, so 64 slots hold 32 of them. The division
    // rounds down: a single slot holds none, a case _HuxZantorSetupReceiveStructuresPerQueue has
    // to refuse.
    return Type == HUX_DESC_ADVANCED ? Slots / 2 : Slots;
}

// Both results tell of a failure: the return value is null and *Physical is set to 0, so no record
// keeps a bus address without memory behind it.
void* AllocateDma(HUX_ADAPTER_HANDLE Handle, UINT32 Bytes, UINT32 Alignment, HUX_PHYSICAL_ADDRESS* Physical) {
    UINT64 physical = 0;
    void* virt = _HuxAllocateDeviceDmaMemory(Handle, Bytes, Alignment, &physical, __FILE__, __LINE__);
    *Physical = virt != nullptr ? physical : 0;
    return virt;
}

// Null is accepted, which lets the cleanup paths pass records that were only partly built.
void FreeDma(HUX_ADAPTER_HANDLE Handle, void* Address) {
    if (Address != nullptr)
        _HuxFreeDeviceDmaMemory(Handle, Address, __FILE__, __LINE__);
}

UINT32 EnableRegister(UINT32 Queue, bool Transmit) { return (Transmit ? kTxEnable : kRxEnable) + 4 * Queue; }

// A queue of this function: its enable register is its own, not one of a
// queue past the function's range (nor, for a number whose offset wraps,
// one of its first queues).
bool IsOwnQueue(HUX_ADAPTER_HANDLE Handle, UINT32 Queue, bool Transmit) {
    const HUX_ZANTOR_INTERFACE* zantor = _HuxZantorInterface(Handle);
    return Queue < (Transmit ? zantor->NumberOfTxQueues : zantor->NumberOfRxQueues);
}

// The descriptors of a receive ring: one per slot, or one per two slots
// with 32-byte descriptors.
UINT32 RxDescriptors(const ZANTOR_RX_CONTROL_STRUCT* Rx) {
    return RxRingDescriptors(Rx->RxDescCount, Rx->DescriptorType);
}

// Releases whatever a receive record holds, also one whose allocation stopped halfway. Pointers
// are nulled as they go, so a second call frees nothing and a later allocation starts afresh.
// RxDescCount and DescriptorType survive. The hardware is not asked here: the public free checks
// that the queue is off before it calls this.
void FreeRxRecord(HUX_ADAPTER_HANDLE Handle, ZANTOR_RX_CONTROL_STRUCT* Rx) {
    if (Rx->RxDescVirtual != nullptr) {
        HuxMaskedDebugPrint(kMask, "Freeing RX descriptors.\n");
        FreeDma(Handle, Rx->RxDescVirtual);
    }
    Rx->RxDescVirtual = nullptr;
    Rx->RxDescPhysical = 0;
    if (Rx->RxBuffersVirtual != nullptr) {
        HuxMaskedDebugPrint(kMask, "Freeing RX buffers.\n");
        // The loop is bounded by RxNumBuffers and not by RxDescCount, since a failed allocation
        // lowers RxNumBuffers to the entries really filled. The count may therefore be reset only
        // after this loop.
        for (UINT32 i = 0; i < Rx->RxNumBuffers; ++i)
            FreeDma(Handle, Rx->RxBuffersVirtual[i]);
    }
    HUX_FREE(Rx->RxBuffersVirtual);
    Rx->RxBuffersVirtual = nullptr;
    HUX_FREE(Rx->RxBuffersPhysical);
    Rx->RxBuffersPhysical = nullptr;
    HUX_FREE(Rx->RxDescStored);
    Rx->RxDescStored = nullptr;
    Rx->RxNumBuffers = 0;
}

} // namespace

// The size of transmit pool buffers and receive buffers alike: 0x3000 (12288) bytes, or less where
// the system cannot give that much in one piece. Receive allocation, the queue context and the
// clearing on a move each ask anew, so the answer must not change in between, or the hardware
// would be told another length than the one allocated.
UINT32 _HuxZantorBufferSize(void) {
    const UINT32 largest = HuxGetMaximumContiguousAllocationSize();
    return largest < 0x3000u ? largest : 0x3000u;
}

// The common gate from a queue number to its record; null stands for no interface, no record array
// or a number out of range. The pointer leads into the shared array, so changes made through it
// are seen by every other user of the queue.
ZANTOR_TX_CONTROL_STRUCT* _HuxZantorTxQueue(HUX_ADAPTER_HANDLE Handle, UINT32 Queue) {
    HUX_ZANTOR_INTERFACE* zantor = _HuxZantorInterface(Handle);
    if (zantor == nullptr || zantor->TxControl == nullptr || Queue >= zantor->NumberOfTxQueues)
        return nullptr;
    return &zantor->TxControl[Queue];
}

ZANTOR_RX_CONTROL_STRUCT* _HuxZantorRxQueue(HUX_ADAPTER_HANDLE Handle, UINT32 Queue) {
    HUX_ZANTOR_INTERFACE* zantor = _HuxZantorInterface(Handle);
    if (zantor == nullptr || zantor->RxControl == nullptr || Queue >= zantor->NumberOfRxQueues)
        return nullptr;
    return &zantor->RxControl[Queue];
}

// ---- allocation -----------------------------------------------------------------------------------

HUX_STATUS _HuxZantorAllocateTransmitResourcesPerQueue(HUX_ADAPTER_HANDLE Handle, UINT32 Amount, void*, UINT32 Queue) {
    // Ring and head word are tested separately and built only where missing, so a repeated call is
    // harmless. A ring that already exists keeps its size whatever Amount says.
    ZANTOR_TX_CONTROL_STRUCT* tx = _HuxZantorTxQueue(Handle, Queue);
    if (tx == nullptr)
        return kAllocationFailed;
    const UINT32 amount = IsDefault(Amount) ? 64u : Amount;
    if (tx->TxDescVirtual == nullptr) {
        HuxMaskedDebugPrint(kMask, "_HuxZantorAllocateTransmitResourcesPerQueue: AllocationAmount is %d\n",
                            static_cast<int>(amount));
        const UINT32 count = TxRingCount(amount);
        // A count of 0 means the rounding would have wrapped. The second test keeps count * 16,
        // the byte size computed below, within 32 bits.
        if (count == 0 || count > 0xFFFFFFFFu / kDescriptorBytes) {
            HuxMaskedDebugPrint(kMask, "TX descriptor count is zero - skipping allocation.\n");
            (void)_HuxZantorFreeTransmitResourcesPerQueue(Handle, Queue);
            return kAllocationFailed;
        }
        // Since counts are multiples of 8, the longest transmit ring is 8184 descriptors: a
        // request for 8185 rounds up to 8192, which is above 0x1FFF (8191).
        if (count > kMostRingDescriptors) {
            HuxMaskedDebugPrint(kMask,
                                "TX descriptor count %d is more than a queue context holds - skipping allocation.\n",
                                static_cast<int>(count));
            return kAllocationFailed;
        }
        // Stored before the allocations because the free called on failure walks BufferIndex by
        // this count.
        tx->TxDescCount = count;
        tx->TxDescVirtual = static_cast<HUX_GENERIC_DESCRIPTOR*>(
            AllocateDma(Handle, count * kDescriptorBytes, kRingAlignment, &tx->TxDescPhysical));
        // Two tables in ordinary memory accompany the DMA ring, each with one entry per
        // descriptor: a descriptor cache and the number of the pool buffer a descriptor holds.
        tx->TxDescCache = static_cast<HUX_GENERIC_DESCRIPTOR*>(HUX_ALLOC(count * kDescriptorBytes));
        tx->BufferIndex = static_cast<UINT32*>(HUX_ALLOC(count * sizeof(UINT32)));
        if (tx->TxDescVirtual == nullptr || tx->TxDescCache == nullptr || tx->BufferIndex == nullptr) {
            (void)_HuxZantorFreeTransmitResourcesPerQueue(Handle, Queue);
            return kAllocationFailed;
        }
        // No descriptor holds a pool buffer yet. The marker has to be in place before the queue
        // can be freed, as the free hands every entry to GiveBack.
        for (UINT32 i = 0; i < count; ++i)
            tx->BufferIndex[i] = hux::rings::kNoBuffer;
        HuxMaskedDebugPrint(kMask, "TX descriptor ring at physical addr: 0x%08X'%08X\n",
                            static_cast<UINT32>(tx->TxDescPhysical >> 32), static_cast<UINT32>(tx->TxDescPhysical));
    }
    // The word the hardware reports its head in when head write-back is on. It is allocated
    // whatever the resource method is, so the method can change later without new memory. A
    // failure here runs the free for the whole queue, not just for this word.
    if (tx->TxHeadVirtual == nullptr) {
        tx->TxHeadVirtual =
            static_cast<UINT64*>(AllocateDma(Handle, sizeof(UINT32), kHeadWordAlignment, &tx->TxHeadPhysical));
        if (tx->TxHeadVirtual == nullptr) {
            (void)_HuxZantorFreeTransmitResourcesPerQueue(Handle, Queue);
            return kAllocationFailed;
        }
        HuxMaskedDebugPrint(kMask, "TX head writeback at physical addr: 0x%08X'%08X\n",
                            static_cast<UINT32>(tx->TxHeadPhysical >> 32), static_cast<UINT32>(tx->TxHeadPhysical));
    }
    return HUX_SUCCESS;
}

HUX_STATUS _HuxZantorAllocateReceiveResourcesPerQueue(HUX_ADAPTER_HANDLE Handle, UINT32 Amount, void*, UINT32 Queue) {
    ZANTOR_RX_CONTROL_STRUCT* rx = _HuxZantorRxQueue(Handle, Queue);
    if (rx == nullptr)
        return kAllocationFailed;
    if (rx->RxDescVirtual == nullptr) {
        // The count is in 16-byte slots, not descriptors. Ring and buffers are sized by slots for
        // either descriptor type, which is why _HuxZantorSetRxDescriptorType can switch the type
        // without allocating anything.
        const UINT32 count = RxRingSlots(Amount);
        if (count == 0 || count > 0xFFFFFFFFu / kDescriptorBytes) {
            HuxMaskedDebugPrint(kMask, "RX buffers count is zero - skipping allocation.\n");
            FreeRxRecord(Handle, rx);
            return kAllocationFailed;
        }
        // The limit applies to descriptors, so it depends on the type: 16352 slots pass with
        // 32-byte descriptors (8176 of them) and are refused with 16-byte ones. Nothing has been
        // allocated yet, so there is nothing to undo.
        if (RxRingDescriptors(count, rx->DescriptorType) > kMostRingDescriptors) {
            HuxMaskedDebugPrint(kMask,
                                "RX descriptor count %d is more than a queue context holds - skipping allocation.\n",
                                static_cast<int>(RxRingDescriptors(count, rx->DescriptorType)));
            return kAllocationFailed;
        }
        rx->RxDescCount = count;
        rx->RxDescVirtual = static_cast<HUX_GENERIC_DESCRIPTOR*>(
            AllocateDma(Handle, count * kDescriptorBytes, kRingAlignment, &rx->RxDescPhysical));
        rx->RxDescStored = static_cast<HUX_GENERIC_DESCRIPTOR*>(HUX_ALLOC(count * kDescriptorBytes));
        if (rx->RxDescVirtual == nullptr || rx->RxDescStored == nullptr) {
            FreeRxRecord(Handle, rx);
            return kAllocationFailed;
        }
        HuxMaskedDebugPrint(kMask, "RX descriptor ring at physical addr: 0x%08X'%08X\n",
                            static_cast<UINT32>(rx->RxDescPhysical >> 32), static_cast<UINT32>(rx->RxDescPhysical));
    }
    if (rx->RxBuffersVirtual == nullptr) {
        // Taken from the record and not from Amount, so the buffers match a ring that was built
        // earlier. Each slot gets a buffer, even though 32-byte descriptors use only every second
        // one.
        const UINT32 slots = rx->RxDescCount;
        rx->RxBuffersPhysical = static_cast<HUX_PHYSICAL_ADDRESS*>(HUX_ALLOC(sizeof(HUX_PHYSICAL_ADDRESS) * slots));
        rx->RxBuffersVirtual = static_cast<UINT8**>(HUX_ALLOC(sizeof(UINT8*) * slots));
        if (rx->RxBuffersPhysical == nullptr || rx->RxBuffersVirtual == nullptr) {
            HuxMaskedDebugPrint(kMask, "RX buffers count is zero - skipping allocation.\n");
            FreeRxRecord(Handle, rx);
            return kAllocationFailed;
        }
        rx->RxNumBuffers = slots;
        const UINT32 size = _HuxZantorBufferSize();
        for (UINT32 i = 0; i < slots; ++i) {
            rx->RxBuffersVirtual[i] =
                static_cast<UINT8*>(AllocateDma(Handle, size, kBufferAlignment, &rx->RxBuffersPhysical[i]));
            if (rx->RxBuffersVirtual[i] == nullptr) {
                HuxMaskedDebugPrint(kMask, "_HuxZantorAllocateReceiveResourcesPerQueue: Rx Buffer Alloc Failed\n");
                // Only entries 0 to i - 1 hold a buffer. If the sixth allocation fails, i is 5 and
                // FreeRxRecord frees the five before it, then the tables and the ring.
                rx->RxNumBuffers = i;
                FreeRxRecord(Handle, rx);
                return kAllocationFailed;
            }
            (void)HuxKMemset(rx->RxBuffersVirtual[i], 0, size);
        }
    }
    return HUX_SUCCESS;
}

HUX_STATUS _HuxZantorAllocateTransmitResources(HUX_ADAPTER_HANDLE Handle, UINT32 Amount, void* CustomData) {
    HUX_ZANTOR_INTERFACE* zantor = _HuxZantorInterface(Handle);
    // The default pool has a buffer for each transmit queue and at least 64: 128 queues give 128
    // buffers, 16 queues give 64. The ring of queue 0 does not follow this number, as Amount
    // itself is passed on below.
    UINT32 pool = Amount;
    if (IsDefault(Amount))
        pool = zantor->NumberOfTxQueues > 64 ? zantor->NumberOfTxQueues : 64u;
    // A ring queue 0 could not be programmed with is refused before the
    // pool is taken.
    const ZANTOR_TX_CONTROL_STRUCT* first = _HuxZantorTxQueue(Handle, 0);
    // An existing ring is not rebuilt, so Amount is of no consequence to it and is not tested.
    if (first != nullptr && first->TxDescVirtual == nullptr && TxRingCount(Amount) > kMostRingDescriptors) {
        HuxMaskedDebugPrint(kMask, "TX descriptor count %d is more than a queue context holds - skipping allocation.\n",
                            static_cast<int>(TxRingCount(Amount)));
        return kAllocationFailed;
    }
    HUX_STATUS status = HUX_SUCCESS;
    // The pool belongs to the adapter and is shared by its transmit queues. One that is already
    // there is kept at its size.
    if (Handle->TxControl.Buffers == nullptr) {
        status = _HuxAllocateTransmitBuffers(Handle, pool, _HuxZantorBufferSize(), 0);
        // A smaller pool serves as well.
        if (status == HUX_TX_BUFFERS_PARTIAL)
            status = HUX_SUCCESS;
        if (status != 0)
            return status;
    }
    // status is HUX_SUCCESS at this point: without queue records the call ends with the pool
    // alone.
    if (zantor->TxControl == nullptr)
        return status;
    // Only queue 0 gets its ring here. Any other queue is built when _HuxZantorSetCurrentTxQueue
    // first selects it.
    return _HuxZantorAllocateTransmitResourcesPerQueue(Handle, Amount, CustomData, 0);
}

HUX_STATUS _HuxZantorAllocateReceiveResources(HUX_ADAPTER_HANDLE Handle, UINT32 Amount, void* CustomData) {
    if (_HuxZantorInterface(Handle)->RxControl == nullptr)
        return HUX_INVALID_PARAMETER;
    // As on transmit, only queue 0 is built here; the others follow on their first selection.
    return _HuxZantorAllocateReceiveResourcesPerQueue(Handle, Amount, CustomData, 0);
}

// ---- freeing --------------------------------------------------------------------------------------

HUX_STATUS _HuxZantorFreeTransmitResourcesPerQueue(HUX_ADAPTER_HANDLE Handle, UINT32 Queue) {
    ZANTOR_TX_CONTROL_STRUCT* tx = _HuxZantorTxQueue(Handle, Queue);
    if (tx == nullptr)
        return kResourceUnavailable;
    // The status bit counts, not the request: a queue asked to stop may still be using its ring,
    // and freeing it then would leave the hardware reading and writing memory that is no longer
    // ours. On refusal the queue keeps everything.
    if ((_HuxZantorRead(Handle, EnableRegister(Queue, true)) & kEnableStatus) != 0) {
        HuxMaskedDebugPrint(kMask,
                            "Error in _HuxZantorFreeTransmitResourcesPerQueue: Tx queue no %d is still enabled. "
                            "Disable queue prior to freeing its resources. \n",
                            static_cast<int>(Queue));
        return kQueueDisableFailed;
    }
    (void)zantor_clear_lan_tx_queue_context(_HuxZantorHw(Handle), static_cast<UINT16>(Queue));
    // The order matters: the context naming this ring has been cleared above before the ring's
    // memory goes back.
    if (tx->TxDescVirtual != nullptr) {
        HuxMaskedDebugPrint(kMask, "Freeing TX descriptors.\n");
        FreeDma(Handle, tx->TxDescVirtual);
    }
    tx->TxDescVirtual = nullptr;
    tx->TxDescPhysical = 0;
    HUX_FREE(tx->TxDescCache);
    tx->TxDescCache = nullptr;
    if (tx->TxHeadVirtual != nullptr) {
        HuxMaskedDebugPrint(kMask, "Freeing TX Head write-back memory.\n");
        FreeDma(Handle, tx->TxHeadVirtual);
    }
    tx->TxHeadVirtual = nullptr;
    tx->TxHeadPhysical = 0;
    // Buffers still held by descriptors go back while BufferIndex exists, so this has to precede
    // the HUX_FREE of the table. TxDescCount still has the size the table was allocated with.
    if (tx->BufferIndex != nullptr)
        for (UINT32 i = 0; i < tx->TxDescCount; ++i)
            hux::rings::GiveBack(Handle, tx, i, Queue);
    HUX_FREE(tx->BufferIndex);
    tx->BufferIndex = nullptr;
    return HUX_SUCCESS;
}

HUX_STATUS _HuxZantorFreeReceiveResourcesPerQueue(HUX_ADAPTER_HANDLE Handle, UINT32 Queue) {
    ZANTOR_RX_CONTROL_STRUCT* rx = _HuxZantorRxQueue(Handle, Queue);
    if (rx == nullptr)
        return kResourceUnavailable;
    // The same rule as on transmit: the hardware could still write received frames into these
    // buffers, so a running queue keeps them.
    if ((_HuxZantorRead(Handle, EnableRegister(Queue, false)) & kEnableStatus) != 0) {
        HuxMaskedDebugPrint(kMask,
                            "Error in _HuxZantorFreeReceiveResourcesPerQueue: Rx queue no %d is still enabled. "
                            "Disable queue prior to freeing its resources. \n",
                            static_cast<int>(Queue));
        return kQueueDisableFailed;
    }
    (void)zantor_clear_lan_rx_queue_context(_HuxZantorHw(Handle), static_cast<UINT16>(Queue));
    FreeRxRecord(Handle, rx);
    return HUX_SUCCESS;
}

HUX_STATUS _HuxZantorFreeTransmitResources(HUX_ADAPTER_HANDLE Handle) {
    HUX_ZANTOR_INTERFACE* zantor = _HuxZantorInterface(Handle);
    for (UINT32 q = 0; zantor->TxControl != nullptr && q < zantor->NumberOfTxQueues; ++q) {
        // A queue with a head word but no ring still has memory to free, so only a queue with
        // neither is skipped.
        if (zantor->TxControl[q].TxDescVirtual == nullptr && zantor->TxControl[q].TxHeadVirtual == nullptr)
            continue;
        // A queue that does not stop is only logged here, because the per-queue free reads the
        // status itself and refuses while the queue runs.
        if (_HuxZantorDisableQueue(Handle, q, HUX_TX_QUEUE) != 0)
            HuxMaskedDebugPrint(kMask, "Error in _HuxZantorFreeTransmitResources: Could not disable Tx queue no %d\n",
                                static_cast<int>(q));
        (void)_HuxZantorFreeTransmitResourcesPerQueue(Handle, q);
    }
    return _HuxFreeTransmitBuffers(Handle);
}

HUX_STATUS _HuxZantorFreeReceiveResources(HUX_ADAPTER_HANDLE Handle) {
    HUX_ZANTOR_INTERFACE* zantor = _HuxZantorInterface(Handle);
    HUX_STATUS answer = HUX_SUCCESS;
    for (UINT32 q = 0; zantor->RxControl != nullptr && q < zantor->NumberOfRxQueues; ++q) {
        if (zantor->RxControl[q].RxDescVirtual == nullptr && zantor->RxControl[q].RxBuffersVirtual == nullptr)
            continue;
        // A queue that will not stop keeps its memory, and the walk goes on with the others. The
        // failure is remembered for the answer, so HUX_SUCCESS means that no queue was left
        // behind.
        if (_HuxZantorDisableQueue(Handle, q, HUX_RX_QUEUE) != 0) {
            HuxMaskedDebugPrint(kMask, "Error in _HuxZantorFreeReceiveResources: Could not disable Rx queue no %d\n",
                                static_cast<int>(q));
            answer = kQueueDisableFailed;
            continue;
        }
        (void)_HuxZantorFreeReceiveResourcesPerQueue(Handle, q);
    }
    return answer;
}

// ---- programming --------------------------------------------------------------------------------------

HUX_STATUS _HuxZantorSetupTransmitStructuresPerQueue(HUX_ADAPTER_STRUCTURE* Adapter, ZANTOR_TX_CONTROL_STRUCT* Tx,
                                                     UINT32 Queue) {
    // The ring must have been allocated before. From here on ring, driver indexes, tail registers
    // and context are all set to an empty ring starting at 0; if one kept an old position, driver
    // and hardware would disagree about which descriptors are in use.
    if (Tx == nullptr || Tx->TxDescVirtual == nullptr)
        return kResourceUnavailable;
    zantor_hw* hw = _HuxZantorHw(Adapter);
    (void)HuxKMemset(Tx->TxDescVirtual, 0, Tx->TxDescCount * kDescriptorBytes);
    // The function index goes above the two low bits, which hold 2: function 3 writes 4 * 3 + 2 =
    // 14.
    _HuxZantorWrite(Adapter, kTxOwner + 4 * Queue, 4 * _HuxZantorGetPhysicalFunctionIndex(Adapter) + 2);
    Tx->TxNextAvailDesc = 0;
    Tx->TxNumDescAvail = Tx->TxDescCount;
    for (UINT32 i = 0; i < Tx->TxDescCount; ++i)
        Tx->BufferIndex[i] = hux::rings::kNoBuffer;
    Tx->TxOldestUsedDesc = 0;
    Tx->TailOffset = 0;
    _HuxZantorWrite(Adapter, _HuxZantorTxTailRegister(Queue), 0);
    _HuxZantorWrite(Adapter, kTxTailClear + 4 * Queue, 0);
    zantor_hmc_obj_txq context{};
    context.head = 0;
    context.new_context = 1;
    // The context takes the base in units of 128 bytes: a ring at 0x10000 is written as 0x200. The
    // 4096-byte alignment of the ring makes the division exact.
    context.base = Tx->TxDescPhysical / 128;
    // The cast loses nothing, because allocation refuses rings longer than 0x1FFF.
    context.qlen = static_cast<UINT16>(Tx->TxDescCount);
    context.timesync_ena = (Adapter->OffloadInfo.EnabledOffload & HUX_OFFLOAD_TIMESYNC) != 0 ? 1 : 0;
    // With any other method the zero-initialized context leaves head write-back off. A change of
    // method therefore reaches the hardware only when the queue is programmed again.
    if (Adapter->TxResourceMethod == HUX_RESOURCE_HEAD_WRITEBACK) {
        HuxMaskedDebugPrint(0x8, "Turning on head write-back feature.\n");
        context.head_wb_ena = 1;
        context.head_wb_addr = Tx->TxHeadPhysical;
    }
    // Ties the queue to the first queue set of the VSI, so VsiCtx has to be filled in before a
    // transmit queue is programmed.
    context.rdylist = _HuxZantorInterface(Adapter)->VsiCtx.info.qs_handle[0];
    context.rdylist_act = 0;
    context.qena_req = 1;
    context.qena_stat = 1;
    // The old context is wiped before the new one is written, and both must be in place before the
    // queue is enabled. The answer reflects these two steps only; whether the queue really came up
    // has to be asked separately, as _HuxZantorSetCurrentTxQueue does.
    const zantor_status_code cleared = zantor_clear_lan_tx_queue_context(hw, static_cast<UINT16>(Queue));
    const zantor_status_code set = zantor_set_lan_tx_queue_context(hw, static_cast<UINT16>(Queue), &context);
    (void)_HuxZantorEnableQueue(Adapter, Queue, HUX_TX_QUEUE);
    return cleared != ZANTOR_SUCCESS || set != ZANTOR_SUCCESS ? kNotSupported : HUX_SUCCESS;
}

HUX_STATUS _HuxZantorSetupReceiveStructuresPerQueue(HUX_ADAPTER_STRUCTURE* Adapter, UINT32 Queue) {
    ZANTOR_RX_CONTROL_STRUCT* rx = _HuxZantorRxQueue(Adapter, Queue);
    // A queue without ring or buffers counts as nothing to do and not as a failure, so setup can
    // be called before receive resources exist.
    if (rx == nullptr || rx->RxDescVirtual == nullptr || rx->RxBuffersPhysical == nullptr)
        return HUX_SUCCESS;
    const bool wide = rx->DescriptorType == HUX_DESC_ADVANCED;
    const UINT32 descriptors = RxDescriptors(rx);
    // A ring of one slot holds no 32-byte descriptor: a queue of no
    // descriptors is none the hardware can have (its length would be 0 and
    // the last index, the tail, would wrap to 0xFFFFFFFF), so nothing is
    // written and the queue stays as it was.
    if (descriptors == 0) {
        HuxMaskedDebugPrint(kMask, "RX descriptor ring of queue %d holds no descriptor - not programmed.\n",
                            static_cast<int>(Queue));
        return kResourceUnavailable;
    }
    zantor_hw* hw = _HuxZantorHw(Adapter);
    rx->RxDescDoneCount = 0;
    // Descriptor i starts at slot 2 * i when wide and takes the buffer of that slot. With 64 slots
    // the last wide descriptor is 31, in slots 62 and 63 with buffer 62; the buffers of odd slots
    // lie idle until the type is switched back.
    for (UINT32 i = 0; i < descriptors; ++i) {
        // Everything but the buffer address is zero, which also wipes what an earlier run left in
        // the ring and could be taken for a received frame.
        HUX_GENERIC_DESCRIPTOR desc[2] = {};
        desc[0].LowPart = rx->RxBuffersPhysical[wide ? 2 * i : i];
        const UINT32 slot = wide ? 2 * i : i;
        (void)HuxUtoKMemcpy(&rx->RxDescVirtual[slot], desc, (wide ? 2 : 1) * kDescriptorBytes);
        std::memset(&rx->RxDescStored[slot], 0, (wide ? 2 : 1) * kDescriptorBytes);
    }
    const UINT32 size = _HuxZantorBufferSize();
    zantor_hmc_obj_rxq context{};
    context.head = 0;
    context.base = rx->RxDescPhysical / 128;
    context.qlen = static_cast<UINT16>(descriptors);
    // Again in units of 128 bytes: a buffer of 12288 bytes is written as 96.
    context.dbuff = static_cast<UINT16>(size / 128);
    context.hbuff = 0;
    context.dtype = 0;
    // Has to agree with the stride the loop above used to lay out the ring, or the hardware would
    // read descriptors at the wrong offsets.
    context.dsize = wide ? 1 : 0;
    context.crcstrip = 1;
    context.fc_ena = 0;
    context.hsplit_0 = 0;
    // Five whole buffers: 5 * 12288 = 61440 bytes.
    context.rxmax = 5 * size;
    context.lrxqthresh = 0;
    (void)zantor_clear_lan_rx_queue_context(hw, static_cast<UINT16>(Queue));
    (void)zantor_set_lan_rx_queue_context(hw, static_cast<UINT16>(Queue), &context);
    // With the head at 0, a tail on the last index hands over all descriptors but one: 63 of 64. A
    // tail equal to the head would mean an empty ring. Buffers and context are written first,
    // since moving the tail offers the descriptors to the hardware.
    rx->TailOffset = descriptors - 1;
    _HuxZantorWrite(Adapter, _HuxZantorRxTailRegister(Queue), 0);
    _HuxZantorWrite(Adapter, _HuxZantorRxTailRegister(Queue), descriptors - 1);
    (void)_HuxZantorEnableQueue(Adapter, Queue, HUX_RX_QUEUE);
    rx->RxDescTailIndex = 0;
    return HUX_SUCCESS;
}

HUX_STATUS _HuxZantorSetupTransmitStructures(HUX_ADAPTER_STRUCTURE* Adapter) {
    HUX_ZANTOR_INTERFACE* zantor = _HuxZantorInterface(Adapter);
    HUX_STATUS answer = HUX_SUCCESS;
    // Queues without a ring are passed over. A failure does not stop the walk, and the answer is
    // the status of the last queue that failed.
    for (UINT32 q = 0; zantor->TxControl != nullptr && q < zantor->NumberOfTxQueues; ++q)
        if (zantor->TxControl[q].TxDescVirtual != nullptr) {
            const HUX_STATUS status = _HuxZantorSetupTransmitStructuresPerQueue(Adapter, &zantor->TxControl[q], q);
            if (status != 0)
                answer = status;
        }
    return answer;
}

HUX_STATUS _HuxZantorSetupReceiveStructures(HUX_ADAPTER_STRUCTURE* Adapter) {
    // Only queue 0 is programmed here. Other receive queues are programmed when they are selected,
    // when a ring is moved to them or when their descriptor type changes.
    return _HuxZantorSetupReceiveStructuresPerQueue(Adapter, 0);
}

HUX_STATUS _HuxZantorSetupTxRxResources(HUX_ADAPTER_STRUCTURE* Adapter) {
    (void)_HuxZantorSetupTransmitStructures(Adapter);
    (void)_HuxZantorSetupReceiveStructures(Adapter);
    // The answer is HUX_SUCCESS whatever the two setups returned; _HuxZantorIsQueueEnabled tells
    // whether a queue is up.
    return HUX_SUCCESS;
}

// ---- enable and disable --------------------------------------------------------------------------

HUX_STATUS _HuxZantorEnableQueue(HUX_ADAPTER_HANDLE Handle, UINT32 Queue, HUX_QUEUE_TYPE Type) {
    const bool transmit = Type == 1;
    if (!IsOwnQueue(Handle, Queue, transmit))
        return HUX_INVALID_PARAMETER;
    const UINT32 enable = EnableRegister(Queue, transmit);
    // A queue already running is left alone, so enabling twice does no harm. On an FPGA the status
    // bit is not taken as proof and the full sequence runs.
    if ((_HuxZantorRead(Handle, enable) & kEnableStatus) != 0 && !_HuxZantorHw(Handle)->mac.is_fpga)
        return HUX_SUCCESS;
    // The enable register goes by the function's own queue number, the pre-disable register by the
    // number that is global to the device.
    const UINT32 global = _HuxZantorGetQueueGlobalIndex(Handle, Queue);
    if (transmit) {
        // Each pre-disable register serves 128 global queues. Queue 300 belongs to register 300 /
        // 128 = 2, at 0xE6508, with index 300 & 0x7F = 44.
        const UINT32 reg = kPreDisable + 4 * (global / 128);
        const UINT32 index = global >= 128 ? global & 0x7Fu : global;
        // The mask removes the previous index in the low 11 bits and bit 31. Writing bit 31 takes
        // back the pre-disable that _HuxZantorDisableQueue sets with bit 30, and this has to
        // happen before the enable request.
        _HuxZantorWrite(Handle, reg, (_HuxZantorRead(Handle, reg) & 0x7FFFF800u) | (index & 0x7FFu) | 0x80000000u);
    }
    _HuxZantorWrite(Handle, enable, _HuxZantorRead(Handle, enable) | kEnableRequest);
    HuxDelayMilliseconds(5);
    bool enabled = (_HuxZantorRead(Handle, enable) & kEnableStatus) != 0;
    // After the first 5 ms the status is polled up to 20 more times, so a queue that never comes
    // up costs about 105 ms and one that does ends the loop early.
    for (UINT32 i = 0; i < 20 && !enabled; ++i) {
        HuxDelayMilliseconds(5);
        enabled = (_HuxZantorRead(Handle, enable) & kEnableStatus) != 0;
    }
    if (!enabled) {
        HuxMaskedDebugPrint(0x18,
                            "Error in the _HuxZantorEnableQueue: Could not enable the %s queue no %d, (global queue "
                            "index %d), although tried for 100 milliseconds\n",
                            transmit ? "Tx" : "Rx", static_cast<int>(Queue), static_cast<int>(global));
        return kQueueEnableFailed;
    }
    return HUX_SUCCESS;
}

HUX_STATUS _HuxZantorDisableQueue(HUX_ADAPTER_HANDLE Handle, UINT32 Queue, HUX_QUEUE_TYPE Type) {
    const bool transmit = Type == 1;
    if (!IsOwnQueue(Handle, Queue, transmit))
        return HUX_INVALID_PARAMETER;
    const UINT32 enable = EnableRegister(Queue, transmit);
    // A queue that is already off returns at once, without the delays below.
    if ((_HuxZantorRead(Handle, enable) & kEnableStatus) == 0)
        return HUX_SUCCESS;
    const UINT32 global = _HuxZantorGetQueueGlobalIndex(Handle, Queue);
    if (transmit) {
        const UINT32 reg = kPreDisable + 4 * (global / 128);
        const UINT32 index = global >= 128 ? global & 0x7Fu : global;
        // Here the mask drops both top bits as well as the old index before bit 30 announces the
        // coming stop. The 20 ms that follow give the hardware time to act on it before the enable
        // request is withdrawn.
        _HuxZantorWrite(Handle, reg, (_HuxZantorRead(Handle, reg) & 0x3FFFF800u) | (index & 0x7FFu) | 0x40000000u);
        HuxDelayMilliseconds(20);
    }
    _HuxZantorWrite(Handle, enable, _HuxZantorRead(Handle, enable) & ~kEnableRequest);
    HuxDelayMilliseconds(5);
    bool disabled = (_HuxZantorRead(Handle, enable) & kEnableStatus) == 0;
    for (UINT32 i = 0; i < 20 && !disabled; ++i) {
        HuxDelayMilliseconds(5);
        disabled = (_HuxZantorRead(Handle, enable) & kEnableStatus) == 0;
    }
    // A fixed settling time, spent even when the status already reads off. A real disable thus
    // takes at least 55 ms on receive and 75 ms on transmit, which adds up when many queues are
    // freed.
    HuxDelayMilliseconds(50);
    if (!disabled) {
        HuxMaskedDebugPrint(0x18,
                            "Error in the _HuxZantorDisableQueue: Could not disable the %s queue no %d, (global "
                            "queue index %d), although tried for 100 milliseconds\n",
                            transmit ? "Tx" : "Rx", static_cast<int>(Queue), static_cast<int>(global));
        return kQueueDisableFailed;
    }
    return HUX_SUCCESS;
}

HUX_STATUS _HuxZantorDisableRxQueue(HUX_ADAPTER_HANDLE Handle, UINT32 Queue) {
    return _HuxZantorDisableQueue(Handle, Queue, HUX_RX_QUEUE);
}

BOOLEAN _HuxZantorIsQueueEnabled(HUX_ADAPTER_HANDLE Handle, UINT32 Queue, BOOLEAN Transmit) {
    // A number out of range answers FALSE without a register read.
    if (!IsOwnQueue(Handle, Queue, Transmit != FALSE))
        return FALSE;
    return (_HuxZantorRead(Handle, EnableRegister(Queue, Transmit != FALSE)) & kEnableStatus) != 0 ? TRUE : FALSE;
}

// ---- selectors and accessors -----------------------------------------------------------------------

UINT32 _HuxZantorGetTxQueueCount(HUX_ADAPTER_HANDLE Handle) { return _HuxZantorInterface(Handle)->NumberOfTxQueues; }
UINT32 _HuxZantorGetRxQueueCount(HUX_ADAPTER_HANDLE Handle) { return _HuxZantorInterface(Handle)->NumberOfRxQueues; }
UINT32 _HuxZantorGetCurrentTxQueue(HUX_ADAPTER_HANDLE Handle) { return _HuxZantorInterface(Handle)->CurrentTxQueue; }
UINT32 _HuxZantorGetCurrentRxQueue(HUX_ADAPTER_HANDLE Handle) { return _HuxZantorInterface(Handle)->CurrentRxQueue; }

HUX_STATUS _HuxZantorSetCurrentTxQueue(HUX_ADAPTER_HANDLE Handle, UINT32 Queue) {
    ZANTOR_TX_CONTROL_STRUCT* tx = _HuxZantorTxQueue(Handle, Queue);
    if (tx == nullptr)
        return HUX_INVALID_PARAMETER;
    // The selection changes before the queue is built and stays changed if building fails, so the
    // accessors for the current queue may then meet a queue without a ring.
    _HuxZantorInterface(Handle)->CurrentTxQueue = Queue;
    HUX_STATUS status = HUX_SUCCESS;
    if (tx->TxDescVirtual == nullptr) {
        status = _HuxZantorAllocateTransmitResourcesPerQueue(Handle, 0xFFFFFFFFu, nullptr, Queue);
        if (status == 0)
            (void)_HuxZantorSetupTransmitStructuresPerQueue(Handle, tx, Queue);
    }
    // Setup has already enabled a newly built queue. This catches a queue whose ring existed but
    // which was off, and one that did not come up during setup.
    if (!HuxIsQueueEnabled(Handle, Queue, TRUE))
        return _HuxZantorEnableQueue(Handle, Queue, HUX_TX_QUEUE);
    return status;
}

HUX_STATUS _HuxZantorSetCurrentRxQueue(HUX_ADAPTER_HANDLE Handle, UINT32 Queue) {
    ZANTOR_RX_CONTROL_STRUCT* rx = _HuxZantorRxQueue(Handle, Queue);
    if (rx == nullptr)
        return HUX_INVALID_PARAMETER;
    _HuxZantorInterface(Handle)->CurrentRxQueue = Queue;
    HUX_STATUS status = HUX_SUCCESS;
    if (rx->RxDescVirtual == nullptr) {
        // 0xFFFFFFFF asks for the default of 64 slots, which is 64 descriptors of 16 bytes or 32
        // of 32 bytes.
        status = _HuxZantorAllocateReceiveResourcesPerQueue(Handle, 0xFFFFFFFFu, nullptr, Queue);
        if (status == 0)
            (void)_HuxZantorSetupReceiveStructuresPerQueue(Handle, Queue);
    }
    if (!HuxIsQueueEnabled(Handle, Queue, FALSE))
        return _HuxZantorEnableQueue(Handle, Queue, HUX_RX_QUEUE);
    return status;
}

HUX_STATUS _HuxZantorGetTxControlStructure(HUX_ADAPTER_HANDLE Handle, void* Record) {
    return _HuxZantorGetTxControlStructureForQueue(Handle, _HuxZantorInterface(Handle)->CurrentTxQueue, Record);
}

HUX_STATUS _HuxZantorGetRxControlStructure(HUX_ADAPTER_HANDLE Handle, void* Record) {
    return _HuxZantorGetRxControlStructureForQueue(Handle, _HuxZantorInterface(Handle)->CurrentRxQueue, Record);
}

HUX_STATUS _HuxZantorGetTxControlStructureForQueue(HUX_ADAPTER_HANDLE Handle, UINT32 Queue, void* Record) {
    const ZANTOR_TX_CONTROL_STRUCT* tx = _HuxZantorTxQueue(Handle, Queue);
    if (Record == nullptr || tx == nullptr || Queue >= HuxGetTxQueueCount(Handle))
        return HUX_INVALID_PARAMETER;
    // Record must have room for the whole structure. The copy is shallow: its pointers lead to the
    // live ring and tables of the queue and must not be used once those are freed or moved.
    std::memcpy(Record, tx, sizeof(*tx));
    return HUX_SUCCESS;
}

HUX_STATUS _HuxZantorGetRxControlStructureForQueue(HUX_ADAPTER_HANDLE Handle, UINT32 Queue, void* Record) {
    const ZANTOR_RX_CONTROL_STRUCT* rx = _HuxZantorRxQueue(Handle, Queue);
    if (Record == nullptr || rx == nullptr || Queue >= HuxGetRxQueueCount(Handle))
        return HUX_INVALID_PARAMETER;
    std::memcpy(Record, rx, sizeof(*rx));
    return HUX_SUCCESS;
}

HUX_STATUS _HuxZantorGetTxResourceAllocationAmount(HUX_ADAPTER_HANDLE Handle, UINT32* Count) {
    if (Count == nullptr)
        return HUX_INVALID_PARAMETER;
    const ZANTOR_TX_CONTROL_STRUCT* tx = _HuxZantorTxQueue(Handle, _HuxZantorInterface(Handle)->CurrentTxQueue);
    *Count = 0;
    // *Count is already 0 here, so a caller that overlooks the status reads an empty ring and not
    // a stale number.
    if (tx == nullptr || tx->TxDescVirtual == nullptr)
        return kResourceUnavailable;
    *Count = tx->TxDescCount;
    return HUX_SUCCESS;
}

HUX_STATUS _HuxZantorGetRxResourceAllocationAmount(HUX_ADAPTER_HANDLE Handle, UINT32* Count) {
    if (Count == nullptr)
        return HUX_INVALID_PARAMETER;
    const ZANTOR_RX_CONTROL_STRUCT* rx = _HuxZantorRxQueue(Handle, _HuxZantorInterface(Handle)->CurrentRxQueue);
    *Count = 0;
    // The number reported is RxDescCount, thus slots: a ring of 64 slots answers 64 even when it
    // holds 32 descriptors of 32 bytes.
    if (rx == nullptr || rx->RxDescVirtual == nullptr)
        return kResourceUnavailable;
    *Count = rx->RxDescCount;
    return HUX_SUCCESS;
}

HUX_STATUS _HuxZantorSetRxDescriptorType(HUX_ADAPTER_HANDLE Handle, HUX_DESCRIPTOR_TYPE Type) {
    HUX_ZANTOR_INTERFACE* zantor = _HuxZantorInterface(Handle);
    if (static_cast<UINT32>(Type) > 1 || zantor->RxControl == nullptr || zantor->NumberOfRxQueues == 0)
        return HUX_INVALID_PARAMETER;
    // A ring that would hold more descriptors than its queue context can
    // name with the new type keeps its type: the switch is refused whole.
    for (UINT32 q = 0; q < zantor->NumberOfRxQueues; ++q) {
        const ZANTOR_RX_CONTROL_STRUCT& rx = zantor->RxControl[q];
        // A ring of 8192 slots holds 4096 wide descriptors but would need 8192 narrow ones, so its
        // switch to the narrow type is refused. All queues are checked before the first is
        // changed, which keeps a refusal from leaving mixed types.
        if (rx.RxDescVirtual != nullptr && RxRingDescriptors(rx.RxDescCount, Type) > kMostRingDescriptors) {
            HuxMaskedDebugPrint(0x800, "Descriptor type %d does not fit the ring of queue %d\n", static_cast<int>(Type),
                                static_cast<int>(q));
            return HUX_INVALID_PARAMETER;
        }
    }
    for (UINT32 q = 0; q < zantor->NumberOfRxQueues; ++q) {
        ZANTOR_RX_CONTROL_STRUCT& rx = zantor->RxControl[q];
        // Queues that already have the type are not stopped, so their traffic goes on.
        if (rx.DescriptorType == Type)
            continue;
        HuxMaskedDebugPrint(0x800, "Setting descriptor type %d in queue %d\n", static_cast<int>(Type),
                            static_cast<int>(q));
        // Set before the setup below, which reads it for the ring layout and the context. A queue
        // without a ring just keeps the type for the time its ring is built.
        rx.DescriptorType = Type;
        if (rx.RxDescVirtual != nullptr) {
            // The queue takes its new context while it is off.
            (void)_HuxZantorDisableQueue(Handle, q, HUX_RX_QUEUE);
            (void)_HuxZantorSetupReceiveStructuresPerQueue(Handle, q);
        }
    }
    return HUX_SUCCESS;
}

HUX_DESCRIPTOR_TYPE _HuxZantorGetRxDescriptorType(HUX_ADAPTER_HANDLE Handle) {
    HUX_ZANTOR_INTERFACE* zantor = _HuxZantorInterface(Handle);
    const ZANTOR_RX_CONTROL_STRUCT* rx = _HuxZantorRxQueue(Handle, zantor->CurrentRxQueue);
    const HUX_DESCRIPTOR_TYPE type = rx != nullptr ? rx->DescriptorType : HUX_DESC_LEGACY;
    HuxMaskedDebugPrint(0x800, "Getting RX descriptor type %d for queue %d\n", static_cast<int>(type),
                        static_cast<int>(zantor->CurrentRxQueue));
    return type;
}

HUX_STATUS _HuxZantorSetResourceCalculationMethod(HUX_ADAPTER_HANDLE Handle, HUX_RESOURCE_METHOD Method,
                                                  BOOLEAN Transmit) {
    // This family counts by write-back or, on transmit, by head write-back.
    if (Method != HUX_RESOURCE_DEFAULT && Method != HUX_RESOURCE_WRITEBACK && Method != HUX_RESOURCE_HEAD_WRITEBACK)
        return HUX_INVALID_PARAMETER;
    return hux::rings::SetResourceMethod(Handle, Method, Transmit);
}

// A bit mask: 5 has bits 0 and 2 set, 1 only bit 0, so transmit offers one method more than
// receive.
UINT32 _HuxZantorGetSupportedResourceMethods(HUX_ADAPTER_HANDLE, BOOLEAN Transmit) { return Transmit ? 5u : 1u; }

// ---- moving a receive ring -----------------------------------------------------------------------

HUX_STATUS _HuxZantorMoveAndSetupRxResourcesToQueue(HUX_ADAPTER_HANDLE Handle, UINT32 Target, UINT32 Source) {
    // Hands a ring over by moving its record: no memory is allocated or copied, and in the end
    // exactly one of the two records may own it. With Target equal to Source the ring stays where
    // it is and is only programmed again.
    ZANTOR_RX_CONTROL_STRUCT* target = _HuxZantorRxQueue(Handle, Target);
    ZANTOR_RX_CONTROL_STRUCT* source = _HuxZantorRxQueue(Handle, Source);
    if (target == nullptr || source == nullptr)
        return kAllocationFailed;
    // A target with a ring of its own would take the source's buffers for
    // its own count and lose its own: refused, nothing changed.
    if (target->RxDescVirtual != nullptr && Target != Source)
        return kHandleInvalid;
    // The copy also brings the descriptor type and the counts. From here until one record is
    // zeroed both point to the same ring and tables, so neither may be freed in between.
    if (target->RxDescVirtual == nullptr)
        *target = *source;
    const UINT32 size = _HuxZantorBufferSize();
    bool failed = source->RxBuffersVirtual == nullptr || target->RxNumBuffers == 0;
    if (!failed && Target != Source) {
        // Both records share their tables by now, so the two assignments store what is already
        // there. What the loop achieves is to find a missing buffer and to clear each buffer of
        // old frames before the target queue uses it.
        for (UINT32 i = 0; i < target->RxNumBuffers; ++i) {
            if (source->RxBuffersVirtual[i] == nullptr) {
                HuxMaskedDebugPrint(kMask, "HuxZantorAllocateReceiveResources: Rx Buffer Alloc Failed\n");
                failed = true;
                break;
            }
            target->RxBuffersVirtual[i] = source->RxBuffersVirtual[i];
            target->RxBuffersPhysical[i] = source->RxBuffersPhysical[i];
            (void)HuxKMemset(target->RxBuffersVirtual[i], 0, size);
        }
    }
    if (failed) {
        if (target->RxNumBuffers == 0)
            HuxMaskedDebugPrint(kMask, "RX buffers count is zero - skipping allocation.\n");
        if (Target != Source) {
            // The record copied from the source owns nothing of its own.
            std::memset(target, 0, sizeof(*target));
        }
        return kAllocationFailed;
    }
    // Ownership passes here, without freeing anything. The zeroed source reads as a queue never
    // built, so freeing skips it and selecting it later builds a new ring.
    if (Target != Source)
        std::memset(source, 0, sizeof(*source));
    // A moved ring that holds no descriptor is not programmed: the move
    // says so instead of reporting a queue that can receive.
    const HUX_STATUS programmed = _HuxZantorSetupReceiveStructuresPerQueue(Handle, Target);
    // The target becomes the current receive queue even when programming it was refused, because
    // the ring now belongs to it.
    _HuxZantorInterface(Handle)->CurrentRxQueue = Target;
    return programmed;
}
