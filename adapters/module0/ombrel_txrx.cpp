// The gigabit module's transmit and receive queue resources: the per-queue
// control records, their rings, head words and buffers in DMA memory, their
// allocation and release, the programming of the ring and buffer registers,
// the default receive and transmit settings, the current queues, queue
// enables, descriptor families and the readers of the control records.
#include <cstring>
#include <initializer_list>

#include "core/devicegen_i.h"
#include "core/huxtxpool.h"
#include "ombrel_i.h"

namespace ombrel_txrx {

// Marks a descriptor that has no transmit buffer attached. It must stay outside the range of pool
// indexes, which begin at 0.
constexpr UINT32 kNoBuffer = 0xFFFFFFFFu;
// Shares its bit pattern with kNoBuffer but answers a different question: as an allocation amount
// it asks for the default, just as 0 does.
constexpr UINT32 kDefaultAmount = 0xFFFFFFFFu;
// Size of the shared transmit buffer pool when the caller asks for the default. It is separate
// from the ring sizes, which have their own defaults for each queue.
constexpr UINT32 kDefaultPoolBuffers = 64;
// Ring sizes in bytes, the length registers and the overflow limit in RoundedCount all derive from
// this value.
constexpr UINT32 kDescriptorBytes = 16;
constexpr UINT32 kRingAlignment = 4096;
// Keeps the low four bits of the head word's physical address at zero, which leaves bit 0 free to
// carry the enable flag when the address is written to its register.
constexpr UINT32 kHeadWordAlignment = 16;
constexpr UINT32 kRxBufferAlignment = 256;
constexpr UINT32 kTipg = 0x410;
// Position of the descriptor type within the queue's SRRCTL value. The mask 0x06000000 used there
// covers the two bits that start here.
constexpr UINT32 kRxDescriptorTypeShift = 25;
// Turned on for advanced descriptors and off for others, on mac types 20 to 59 only. The register
// is not per queue, so the last write decides for every receive queue.
constexpr UINT32 kRfctlExtendedStatus = 1u << 15;
constexpr UINT32 kMultipleQueues = 0x5818;
// First of a row of 32-bit registers, one per queue and 4 bytes apart, so queue 2 is at 0x5AD8.
constexpr UINT32 kVmolr = 0x5AD0;
constexpr UINT32 kDebugHeadWriteback = 0x8;
constexpr UINT32 kDebugDescriptors = 0x20;

// The number that nearly every hardware difference here is decided on. The main bands are below
// 20, 20 to 59, and 60 and up, with a few single values treated apart.
UINT32 MacType(const HUX_ADAPTER_STRUCTURE* Adapter) { return _HuxOmbrelMacType(Adapter); }

// Both 0 and all ones mean that the caller leaves the size open. The default itself is chosen at
// the point of use, because it differs by direction and by queue.
bool IsDefault(UINT32 Amount) { return Amount == 0 || Amount == kDefaultAmount; }

// A descriptor count rounded up to a multiple of 8, and whether the count
// and its ring size fit in 32 bits.
bool RoundedCount(UINT32 Amount, UINT32* Count) {
    // Adding 7 to anything above 0xFFFFFFF8 would wrap round to a tiny count, so such amounts are
    // refused before the addition.
    if (Amount > 0xFFFFFFF8u)
        return false;
    // Clearing the low three bits after adding 7 rounds up: 1 gives 8, 64 stays 64 and 65 gives
    // 72. With 16-byte descriptors the ring length is then a multiple of 128 bytes.
    const UINT32 count = (Amount + 7u) & ~7u;
    // The limit is 0x0FFFFFFF descriptors, so the largest count that passes is 0x0FFFFFF8 and its
    // ring of 0xFFFFFF80 bytes still fits in 32 bits. On refusal *Count is left untouched.
    if (count > 0xFFFFFFFFu / kDescriptorBytes)
        return false;
    *Count = count;
    return true;
}

// The 32-bit halves of a physical address.
UINT32 Low(HUX_PHYSICAL_ADDRESS Address) { return static_cast<UINT32>(Address); }
// The address type must be wider than 32 bits for this shift to be defined.
UINT32 High(HUX_PHYSICAL_ADDRESS Address) { return static_cast<UINT32>(Address >> 32); }

// The status of the write is dropped, so code that programs registers through this helper goes on
// to the next step whatever the write returned.
void WriteReg(HUX_ADAPTER_STRUCTURE* Adapter, UINT32 Offset, UINT32 Value) {
    (void)HuxWriteMacRegister32(Adapter, Offset, Value);
}

// Releases what one queue owns: the ring, the head word and the index table. Each pointer is
// cleared once freed, so the function also serves as clean-up for a half-built queue and can be
// called again. TxDescCount is not touched here; callers that drop the queue set it to 0
// themselves. The packet buffers belong to the adapter's pool and are not released here.
void FreeTransmitQueue(HUX_ADAPTER_HANDLE Handle, TARSK_TX_CONTROL_STRUCT* Queue) {
    if (Queue == nullptr)
        return;
    if (Queue->TxDescVirtual != nullptr) {
        HuxMaskedDebugPrint(OMBREL_DEBUG_DMA, "Freeing TX descriptors.\n");
        _HuxFreeDeviceDmaMemory(Handle, Queue->TxDescVirtual, __FILE__, __LINE__);
        Queue->TxDescVirtual = nullptr;
        Queue->TxDescPhysical = 0;
    }
    if (Queue->TxHeadVirtual != nullptr) {
        HuxMaskedDebugPrint(OMBREL_DEBUG_DMA, "Freeing TX Head write-back memory.\n");
        _HuxFreeDeviceDmaMemory(Handle, Queue->TxHeadVirtual, __FILE__, __LINE__);
        Queue->TxHeadVirtual = nullptr;
        Queue->TxHeadPhysical = 0;
    }
    // The index table is ordinary memory from HUX_ALLOC, unlike the ring and head word, and so
    // goes back through HUX_FREE.
    HUX_FREE(Queue->BufferIndex);
    Queue->BufferIndex = nullptr;
}

// The amount check every allocation makes before it allocates anything.
bool AmountFits(UINT32 Amount) {
    // The rounded count is thrown away; only whether it can be represented matters here. Defaults
    // skip the test because the all-ones value would fail it.
    UINT32 count = 0;
    return IsDefault(Amount) || RoundedCount(Amount, &count);
}

} // namespace ombrel_txrx

// One size for transmit and receive buffers alike: the largest contiguous block the platform
// grants, capped at 16384 bytes. Receive set-up calls this again to tell the hardware the buffer
// size, so the answer must not change between allocation and set-up.
UINT32 _HuxOmbrelBufferSize(void) {
    const UINT32 largest = HuxGetMaximumContiguousAllocationSize();
    return largest < 0x4000u ? largest : 0x4000u;
}

// The gate for code that is about to use a transmit ring. It hands out the record only when the
// queue exists and its ring, index table and count are all present, so callers need a single null
// test. The head word is not part of the test, as only mac types 60 and up have one.
TARSK_TX_CONTROL_STRUCT* _HuxOmbrelTxRing(HUX_ADAPTER_STRUCTURE* Adapter, UINT32 Queue) {
    HUX_TARSK_INTERFACE* module = _HuxOmbrelInterface(Adapter);
    if (module == nullptr || module->TxControl == nullptr || Queue >= module->NumberOfTxQueues)
        return nullptr;
    TARSK_TX_CONTROL_STRUCT* tx = &module->TxControl[Queue];
    return tx->TxDescVirtual != nullptr && tx->BufferIndex != nullptr && tx->TxDescCount != 0 ? tx : nullptr;
}

// Receive counterpart of _HuxOmbrelTxRing. It also insists on one buffer per descriptor, since
// set-up reads RxBuffersPhysical with descriptor indexes; a ring whose buffer arrays are absent is
// treated as no ring.
TARSK_RX_CONTROL_STRUCT* _HuxOmbrelRxRing(HUX_ADAPTER_STRUCTURE* Adapter, UINT32 Queue) {
    HUX_TARSK_INTERFACE* module = _HuxOmbrelInterface(Adapter);
    if (module == nullptr || module->RxControl == nullptr || Queue >= module->NumberOfRxQueues)
        return nullptr;
    TARSK_RX_CONTROL_STRUCT* rx = &module->RxControl[Queue];
    return rx->RxDescVirtual != nullptr && rx->RxBuffersVirtual != nullptr && rx->RxBuffersPhysical != nullptr &&
                   rx->RxDescCount != 0 && rx->RxNumBuffers == rx->RxDescCount
               ? rx
               : nullptr;
}

// ---- allocation ---------------------------------------------------------------------------------

HUX_STATUS _HuxOmbrelAllocateTransmitResourcesPerQueue(HUX_ADAPTER_HANDLE Handle, UINT32 Queue,
                                                       UINT32 AllocationAmount) {
    // The module record is used without a null test, so the caller must already know that the
    // handle is valid and has one.
    HUX_TARSK_INTERFACE* module = _HuxOmbrelInterface(Handle);
    if (module->TxControl == nullptr || Queue >= module->NumberOfTxQueues)
        return HUX_RESOURCE_UNAVAILABLE;
    TARSK_TX_CONTROL_STRUCT& tx = module->TxControl[Queue];
    // This default of 64 applies to direct callers. _HuxOmbrelAllocateTransmitResources has
    // replaced the default by 32 or 8 before it gets here.
    const UINT32 amount = ombrel_txrx::IsDefault(AllocationAmount) ? 64u : AllocationAmount;
    // An existing ring is kept and the requested amount ignored, which makes repeated calls
    // harmless. To change the size, the ring has to be freed first.
    if (tx.TxDescVirtual == nullptr) {
        HuxMaskedDebugPrint(OMBREL_DEBUG_DMA, "HuxOmbrelAllocateTransmitResources: AllocationAmount is %d",
                            static_cast<int>(amount));
        UINT32 count = 0;
        if (!ombrel_txrx::RoundedCount(amount, &count))
            return HUX_RESOURCE_ALLOCATION_FAILED;
        if (count == 0) {
            HuxMaskedDebugPrint(OMBREL_DEBUG_DMA, "TX descriptor count is zero - skipping allocation.\n");
            ombrel_txrx::FreeTransmitQueue(Handle, &tx);
            return HUX_RESOURCE_ALLOCATION_FAILED;
        }
        // Stored ahead of the allocation, so each failure path below has to set it back to 0 to
        // keep the count in step with the missing ring.
        tx.TxDescCount = count;
        HUX_PHYSICAL_ADDRESS physical = 0;
        tx.TxDescVirtual = static_cast<HUX_GENERIC_DESCRIPTOR*>(_HuxAllocateDeviceDmaMemory(
            Handle, count * ombrel_txrx::kDescriptorBytes, ombrel_txrx::kRingAlignment, &physical, __FILE__, __LINE__));
        if (tx.TxDescVirtual == nullptr) {
            ombrel_txrx::FreeTransmitQueue(Handle, &tx);
            tx.TxDescCount = 0;
            return HUX_RESOURCE_ALLOCATION_FAILED;
        }
        tx.TxDescPhysical = physical;
        HuxMaskedDebugPrint(OMBREL_DEBUG_DMA, "TX descriptor ring at physical addr: 0x%08X'%08X\n",
                            ombrel_txrx::High(physical), ombrel_txrx::Low(physical));
        tx.BufferIndex = static_cast<UINT32*>(HUX_ALLOC(sizeof(UINT32) * count));
        // The ring already exists at this point, so giving up must release it too. Leaving it
        // would make the next call see a ring and skip building the table.
        if (tx.BufferIndex == nullptr) {
            ombrel_txrx::FreeTransmitQueue(Handle, &tx);
            tx.TxDescCount = 0;
            return HUX_RESOURCE_ALLOCATION_FAILED;
        }
        // No descriptor has a buffer yet. Without this fill, the heap's old contents could pass
        // for valid pool indexes in _HuxOmbrelGetCurrentTxHwBuffer.
        for (UINT32 i = 0; i < count; ++i)
            tx.BufferIndex[i] = ombrel_txrx::kNoBuffer;
    }
    // Tested apart from the ring, so a queue that has a ring but no head word still gets one on a
    // later call. The word is allocated whether or not head write-back is in use; set-up decides
    // whether the hardware is told of it.
    if (ombrel_txrx::MacType(Handle) >= 60 && tx.TxHeadVirtual == nullptr) {
        HUX_PHYSICAL_ADDRESS physical = 0;
        tx.TxHeadVirtual = static_cast<UINT32*>(_HuxAllocateDeviceDmaMemory(
            Handle, sizeof(UINT32), ombrel_txrx::kHeadWordAlignment, &physical, __FILE__, __LINE__));
        // Failure here takes down the whole queue, including a ring that existed before this call.
        if (tx.TxHeadVirtual == nullptr) {
            ombrel_txrx::FreeTransmitQueue(Handle, &tx);
            tx.TxDescCount = 0;
            return HUX_RESOURCE_ALLOCATION_FAILED;
        }
        tx.TxHeadPhysical = physical;
        HuxMaskedDebugPrint(OMBREL_DEBUG_DMA, "TX head writeback at physical addr: 0x%08X'%08X\n",
                            ombrel_txrx::High(physical), ombrel_txrx::Low(physical));
    }
    return HUX_SUCCESS;
}

// Fills the adapter's shared buffer pool first and then gives each transmit queue its ring. Queues
// that already have a ring keep it, so the call can be repeated to complete what is missing. The
// last parameter is ignored.
HUX_STATUS _HuxOmbrelAllocateTransmitResources(HUX_ADAPTER_HANDLE Handle, UINT32 AllocationAmount, void*) {
    if (!_HuxIsHandleValid(Handle))
        return HUX_ADAPTER_HANDLE_INVALID;
    // An amount whose count or ring size cannot be held is refused before
    // anything is allocated.
    if (!ombrel_txrx::AmountFits(AllocationAmount))
        return HUX_RESOURCE_ALLOCATION_FAILED;
    HUX_STATUS status = HUX_SUCCESS;
    // The pool is shared by all transmit queues, so it is allocated only while it is empty. An
    // explicit amount sets both the number of pool buffers and the descriptor count of each queue.
    if (Handle->TxControl.Count == 0) {
        const UINT32 buffers =
            ombrel_txrx::IsDefault(AllocationAmount) ? ombrel_txrx::kDefaultPoolBuffers : AllocationAmount;
        status = _HuxAllocateTransmitBuffers(Handle, buffers, _HuxOmbrelBufferSize(), 0);
        // A pool that came out smaller than requested is accepted and the rings are still built;
        // any other nonzero status ends the call before a ring exists.
        if (status != 0 && status != HUX_TX_BUFFERS_PARTIAL)
            return status;
    }
    HUX_TARSK_INTERFACE* module = _HuxOmbrelInterface(Handle);
    if (module->TxControl == nullptr || module->NumberOfTxQueues == 0)
        return status;
    for (UINT32 q = 0; q < module->NumberOfTxQueues; ++q) {
        // By default queue 0 gets 32 descriptors and each further queue 8, which is 512 and 128
        // bytes of ring. Both are already multiples of 8 and pass through rounding unchanged.
        const UINT32 amount = ombrel_txrx::IsDefault(AllocationAmount) ? (q == 0 ? 32u : 8u) : AllocationAmount;
        status = _HuxOmbrelAllocateTransmitResourcesPerQueue(Handle, q, amount);
    }
    return status;
}

// Builds one receive queue in two stages: the ring with its stored copy, then one DMA buffer per
// descriptor. Each stage is skipped if its memory already exists. A failure in either stage
// releases the whole queue through _HuxOmbrelFreeReceiveResourcesPerQueue, so no half-built queue
// remains.
HUX_STATUS _HuxOmbrelAllocateReceiveResourcesPerQueue(HUX_ADAPTER_HANDLE Handle, UINT32 Queue,
                                                      UINT32 AllocationAmount) {
    HUX_TARSK_INTERFACE* module = _HuxOmbrelInterface(Handle);
    if (module->RxControl == nullptr || Queue >= module->NumberOfRxQueues)
        return HUX_RESOURCE_UNAVAILABLE;
    TARSK_RX_CONTROL_STRUCT& rx = module->RxControl[Queue];
    // With default sizes, queue 0 has 64 descriptors and a 1024-byte ring, and every other queue
    // has 16. Buffers are up to 16384 bytes each, so queue 0 may need 1 MiB of DMA memory for
    // them.
    const UINT32 amount = ombrel_txrx::IsDefault(AllocationAmount) ? (Queue == 0 ? 64u : 16u) : AllocationAmount;
    if (rx.RxDescVirtual == nullptr) {
        UINT32 count = 0;
        if (!ombrel_txrx::RoundedCount(amount, &count))
            return HUX_RESOURCE_ALLOCATION_FAILED;
        if (count == 0) {
            HuxMaskedDebugPrint(OMBREL_DEBUG_DMA, "RX descriptor count is zero - skipping allocation.\n");
            (void)_HuxOmbrelFreeReceiveResourcesPerQueue(Handle, Queue);
            return HUX_RESOURCE_ALLOCATION_FAILED;
        }
        HUX_PHYSICAL_ADDRESS physical = 0;
        rx.RxDescVirtual = static_cast<HUX_GENERIC_DESCRIPTOR*>(_HuxAllocateDeviceDmaMemory(
            Handle, count * ombrel_txrx::kDescriptorBytes, ombrel_txrx::kRingAlignment, &physical, __FILE__, __LINE__));
        if (rx.RxDescVirtual == nullptr) {
            (void)_HuxOmbrelFreeReceiveResourcesPerQueue(Handle, Queue);
            return HUX_RESOURCE_ALLOCATION_FAILED;
        }
        rx.RxDescPhysical = physical;
        // Set only once the ring exists. The buffer stage below takes its sizes from this field
        // rather than from the local count, so it also works when the ring was built by an earlier
        // call.
        rx.RxDescCount = count;
        HuxMaskedDebugPrint(OMBREL_DEBUG_DMA, "RX descriptor ring at physical addr: 0x%08X'%08X\n",
                            ombrel_txrx::High(physical), ombrel_txrx::Low(physical));
        // A copy of the ring in ordinary memory with one entry per descriptor. Set-up clears each
        // entry as it writes the matching hardware descriptor.
        rx.RxDescStored = static_cast<HUX_GENERIC_DESCRIPTOR*>(HUX_ALLOC(count * ombrel_txrx::kDescriptorBytes));
        if (rx.RxDescStored == nullptr) {
            (void)_HuxOmbrelFreeReceiveResourcesPerQueue(Handle, Queue);
            return HUX_RESOURCE_ALLOCATION_FAILED;
        }
    }
    // Buffers already in place mean the queue is complete. They are neither replaced nor cleared.
    if (rx.RxBuffersVirtual != nullptr)
        return HUX_SUCCESS;
    rx.RxBuffersPhysical = static_cast<HUX_PHYSICAL_ADDRESS*>(HUX_ALLOC(sizeof(HUX_PHYSICAL_ADDRESS) * rx.RxDescCount));
    rx.RxBuffersVirtual = static_cast<void**>(HUX_ALLOC(sizeof(void*) * rx.RxDescCount));
    // Reached when either of the two arrays could not be allocated, whatever the message says
    // about a count. The release below also gives back the one that did succeed, together with the
    // ring.
    if (rx.RxBuffersPhysical == nullptr || rx.RxBuffersVirtual == nullptr) {
        HuxMaskedDebugPrint(OMBREL_DEBUG_DMA, "RX buffers count is zero - skipping allocation.\n");
        (void)_HuxOmbrelFreeReceiveResourcesPerQueue(Handle, Queue);
        return HUX_RESOURCE_ALLOCATION_FAILED;
    }
    // Both arrays must be zeroed before the loop. If a buffer allocation fails part way, the
    // release walks all RxNumBuffers entries, and those not yet filled must hold null rather than
    // leftover heap contents.
    std::memset(rx.RxBuffersPhysical, 0, sizeof(HUX_PHYSICAL_ADDRESS) * rx.RxDescCount);
    std::memset(rx.RxBuffersVirtual, 0, sizeof(void*) * rx.RxDescCount);
    // Set to the full count before any buffer exists, so that the release reaches every buffer
    // obtained so far. _HuxOmbrelRxRing relies on this value being equal to RxDescCount.
    rx.RxNumBuffers = rx.RxDescCount;
    const UINT32 size = _HuxOmbrelBufferSize();
    for (UINT32 i = 0; i < rx.RxNumBuffers; ++i) {
        HUX_PHYSICAL_ADDRESS physical = 0;
        void* buffer =
            _HuxAllocateDeviceDmaMemory(Handle, size, ombrel_txrx::kRxBufferAlignment, &physical, __FILE__, __LINE__);
        // For example, if buffer 10 of 64 fails, the ten already stored at indexes 0 to 9 are
        // freed along with the ring, the stored copy and the arrays.
        if (buffer == nullptr) {
            HuxMaskedDebugPrint(OMBREL_DEBUG_DMA, "_HuxOmbrelAllocateReceiveResources: Rx Buffer Alloc Failed\n");
            (void)_HuxOmbrelFreeReceiveResourcesPerQueue(Handle, Queue);
            return HUX_RESOURCE_ALLOCATION_FAILED;
        }
        rx.RxBuffersVirtual[i] = buffer;
        rx.RxBuffersPhysical[i] = physical;
        (void)HuxKMemset(buffer, 0, size);
    }
    return HUX_SUCCESS;
}

// Only queue 0 is built here. The other receive queues get their memory when
// _HuxOmbrelSetCurrentRxQueue first selects them, which spares the buffers of queues that are not
// used.
HUX_STATUS _HuxOmbrelAllocateReceiveResources(HUX_ADAPTER_HANDLE Handle, UINT32 AllocationAmount, void*) {
    if (!_HuxIsHandleValid(Handle))
        return HUX_ADAPTER_HANDLE_INVALID;
    // The per-queue function would refuse the same amounts; testing here puts this error ahead of
    // the one for a module without receive queues.
    if (!ombrel_txrx::AmountFits(AllocationAmount))
        return HUX_RESOURCE_ALLOCATION_FAILED;
    HUX_TARSK_INTERFACE* module = _HuxOmbrelInterface(Handle);
    if (module->RxControl == nullptr || module->NumberOfRxQueues == 0)
        return HUX_RESOURCE_UNAVAILABLE;
    return _HuxOmbrelAllocateReceiveResourcesPerQueue(Handle, 0, AllocationAmount);
}

// ---- release ------------------------------------------------------------------------------------

HUX_STATUS _HuxOmbrelFreeTransmitResources(HUX_ADAPTER_HANDLE Handle) {
    // Releases the queues before the buffer pool, whose status becomes the result. The pool is
    // released even when the module has no transmit records.
    HUX_TARSK_INTERFACE* module = _HuxOmbrelInterface(Handle);
    if (module->TxControl != nullptr)
        for (UINT32 q = 0; q < module->NumberOfTxQueues; ++q) {
            ombrel_txrx::FreeTransmitQueue(Handle, &module->TxControl[q]);
            // FreeTransmitQueue leaves the count alone, so it is cleared here to match the ring
            // that is gone.
            module->TxControl[q].TxDescCount = 0;
        }
    return _HuxFreeTransmitBuffers(Handle);
}

// Releases everything one receive queue owns and returns its counts to 0. It is also the clean-up
// path of the allocator, so it has to cope with a queue where only some of the pieces exist.
// DescriptorType is left as it was, so a ring built later uses the same family.
HUX_STATUS _HuxOmbrelFreeReceiveResourcesPerQueue(HUX_ADAPTER_HANDLE Handle, UINT32 Queue) {
    HUX_TARSK_INTERFACE* module = _HuxOmbrelInterface(Handle);
    if (module->RxControl == nullptr)
        return HUX_RESOURCE_UNAVAILABLE;
    if (Queue >= module->NumberOfRxQueues)
        return HUX_INVALID_PARAMETER;
    TARSK_RX_CONTROL_STRUCT& rx = module->RxControl[Queue];
    if (rx.RxDescVirtual != nullptr) {
        HuxMaskedDebugPrint(OMBREL_DEBUG_DMA, "Freeing RX descriptors.\n");
        _HuxFreeDeviceDmaMemory(Handle, rx.RxDescVirtual, __FILE__, __LINE__);
        rx.RxDescVirtual = nullptr;
        rx.RxDescPhysical = 0;
    }
    if (rx.RxBuffersVirtual != nullptr) {
        HuxMaskedDebugPrint(OMBREL_DEBUG_DMA, "Freeing RX buffers.\n");
        // The buffers must go before the array that lists them, and RxNumBuffers may be cleared
        // only after this walk, as it is the only bound the walk has.
        for (UINT32 i = 0; i < rx.RxNumBuffers; ++i) {
            _HuxFreeDeviceDmaMemory(Handle, rx.RxBuffersVirtual[i], __FILE__, __LINE__);
            rx.RxBuffersVirtual[i] = nullptr;
            // The two arrays are allocated one after the other, so the virtual one can exist while
            // the physical one does not.
            if (rx.RxBuffersPhysical != nullptr)
                rx.RxBuffersPhysical[i] = 0;
        }
    }
    HUX_FREE(rx.RxBuffersVirtual);
    rx.RxBuffersVirtual = nullptr;
    HUX_FREE(rx.RxBuffersPhysical);
    rx.RxBuffersPhysical = nullptr;
    HUX_FREE(rx.RxDescStored);
    rx.RxDescStored = nullptr;
    rx.RxNumBuffers = 0;
    rx.RxDescCount = 0;
    return HUX_SUCCESS;
}

// A module without receive records or queues is reported as an invalid handle here, whereas the
// per-queue function reports an unavailable resource.
HUX_STATUS _HuxOmbrelFreeReceiveResources(HUX_ADAPTER_HANDLE Handle) {
    HUX_TARSK_INTERFACE* module = _HuxOmbrelInterface(Handle);
    if (module->RxControl == nullptr || module->NumberOfRxQueues == 0)
        return HUX_ADAPTER_HANDLE_INVALID;
    HUX_STATUS status = HUX_SUCCESS;
    for (UINT32 q = 0; q < module->NumberOfRxQueues; ++q)
        status = _HuxOmbrelFreeReceiveResourcesPerQueue(Handle, q);
    return status;
}

// Resets the shared pool and then detaches each descriptor from its buffer, so that no queue still
// names a pool buffer from before the reset. Ring positions and registers are left as they are;
// _HuxOmbrelSetupTransmitStructuresPerQueue is what restarts those.
HUX_STATUS _HuxOmbrelResetAllTransmitBuffers(HUX_ADAPTER_STRUCTURE* Adapter) {
    HUX_TARSK_INTERFACE* module = _HuxOmbrelInterface(Adapter);
    if (module->TxControl == nullptr)
        return HUX_SUCCESS;
    (void)_HuxResetAllTransmitBuffers(Adapter);
    for (UINT32 q = 0; q < module->NumberOfTxQueues; ++q) {
        const TARSK_TX_CONTROL_STRUCT& tx = module->TxControl[q];
        // Queues without an index table are passed over, since not every queue need have been
        // allocated.
        if (tx.BufferIndex != nullptr)
            for (UINT32 i = 0; i < tx.TxDescCount; ++i)
                tx.BufferIndex[i] = ombrel_txrx::kNoBuffer;
    }
    return HUX_SUCCESS;
}

// ---- set-up -------------------------------------------------------------------------------------

void _HuxOmbrelSetupTransmitStructuresPerQueue(HUX_ADAPTER_STRUCTURE* Adapter, UINT32 Queue) {
    // A queue without a complete ring is skipped silently, so that callers can loop over every
    // queue without testing each one.
    TARSK_TX_CONTROL_STRUCT* tx = _HuxOmbrelTxRing(Adapter, Queue);
    if (tx == nullptr)
        return;
    (void)HuxKMemset(tx->TxDescVirtual, 0, tx->TxDescCount * ombrel_txrx::kDescriptorBytes);
    // Software starts at descriptor 0 with the whole ring free. These positions must agree with
    // the zeros written to the head and tail registers below, or software and hardware would
    // disagree about which descriptors are in use.
    tx->TxNextAvailDesc = 0;
    tx->TxNumDescAvail = tx->TxDescCount;
    for (UINT32 i = 0; i < tx->TxDescCount; ++i)
        tx->BufferIndex[i] = ombrel_txrx::kNoBuffer;
    tx->TxOldestUsedDesc = 0;
    const UINT32 mac_type = ombrel_txrx::MacType(Adapter);
    ombrel_txrx::WriteReg(Adapter, _HuxOmbrelTxQueueRegister(Queue, OMBREL_QUEUE_BASE_LOW),
                          ombrel_txrx::Low(tx->TxDescPhysical));
    ombrel_txrx::WriteReg(Adapter, _HuxOmbrelTxQueueRegister(Queue, OMBREL_QUEUE_BASE_HIGH),
                          ombrel_txrx::High(tx->TxDescPhysical));
    // The register takes bytes, not descriptors: 32 descriptors are written as 512.
    ombrel_txrx::WriteReg(Adapter, _HuxOmbrelTxQueueRegister(Queue, OMBREL_QUEUE_LENGTH),
                          tx->TxDescCount * ombrel_txrx::kDescriptorBytes);
    // Mac type 1 has its head and tail registers at fixed places, the same for any queue number.
    // The offsets are kept in the record, so later users of the ring need not repeat this choice.
    tx->HeadOffset = mac_type == 1 ? 0x430u : _HuxOmbrelTxQueueRegister(Queue, OMBREL_QUEUE_HEAD);
    tx->TailOffset = mac_type == 1 ? 0x438u : _HuxOmbrelTxQueueRegister(Queue, OMBREL_QUEUE_TAIL);
    // Equal head and tail mean an empty ring, so the hardware has nothing to send until the tail
    // is moved.
    ombrel_txrx::WriteReg(Adapter, tx->HeadOffset, 0);
    ombrel_txrx::WriteReg(Adapter, tx->TailOffset, 0);
    // Three things must hold: a mac type that has the feature, an adapter set to use it, and a
    // head word that was really allocated. Otherwise the write-back registers are left unwritten.
    if (mac_type >= 60 && Adapter->TxResourceMethod == HUX_RESOURCE_HEAD_WRITEBACK && tx->TxHeadVirtual != nullptr) {
        HuxMaskedDebugPrint(ombrel_txrx::kDebugHeadWriteback, "Turning on head write-back feature.\n");
        // Bit 0 of the low half switches write-back on. It cannot collide with the address,
        // because the head word is aligned to 16 bytes.
        const UINT32 low = ombrel_txrx::Low(tx->TxHeadPhysical) | 1u;
        const UINT32 high = ombrel_txrx::High(tx->TxHeadPhysical);
        ombrel_txrx::WriteReg(Adapter, _HuxOmbrelTxQueueRegister(Queue, OMBREL_QUEUE_HEAD_WB_LOW), low);
        ombrel_txrx::WriteReg(Adapter, _HuxOmbrelTxQueueRegister(Queue, OMBREL_QUEUE_HEAD_WB_HIGH), high);
        HuxMaskedDebugPrint(ombrel_txrx::kDebugHeadWriteback, "Wrote 0x%X to TDWBAL\n", low);
        HuxMaskedDebugPrint(ombrel_txrx::kDebugHeadWriteback, "Wrote 0x%X to TDWBAH\n", high);
        (void)HuxKMemset(tx->TxHeadVirtual, 0, sizeof(UINT32));
    }
}

// Points every descriptor at its buffer, resets the software positions, and then programs the
// registers in an order that depends on the mac type. The lambdas below are the shared steps; the
// branches at the end only choose their order. An incomplete queue is skipped silently.
void _HuxOmbrelSetupReceiveStructuresPerQueue(HUX_ADAPTER_STRUCTURE* Adapter, UINT32 Queue) {
    TARSK_RX_CONTROL_STRUCT* rx = _HuxOmbrelRxRing(Adapter, Queue);
    if (rx == nullptr)
        return;
    HuxMaskedDebugPrint(OMBREL_DEBUG_START_STOP, "_HuxOmbrelSetupReceiveStructuresPerQueue: Queue Number is %d\n",
                        static_cast<int>(Queue));
    HuxMaskedDebugPrint(OMBREL_DEBUG_START_STOP, "_HuxOmbrelSetupReceiveStructuresPerQueue: RxControl is %p\n",
                        static_cast<void*>(rx));
    HuxMaskedDebugPrint(OMBREL_DEBUG_START_STOP, "_HuxOmbrelSetupReceiveStructuresPerQueue: Desc Type is %d\n",
                        static_cast<int>(rx->DescriptorType));
    const UINT32 mac_type = ombrel_txrx::MacType(Adapter);
    rx->HeadOffset = _HuxOmbrelRxQueueRegister(Queue, OMBREL_QUEUE_HEAD);
    rx->TailOffset = _HuxOmbrelRxQueueRegister(Queue, OMBREL_QUEUE_TAIL);
    rx->RxDescDoneCount = 0;
    // Both conditions are needed: below mac type 60 the descriptors keep the plain layout even
    // when the record says advanced.
    const bool advanced = mac_type >= 60 && rx->DescriptorType == HUX_DESC_ADVANCED;
    for (UINT32 i = 0; i < rx->RxDescCount; ++i) {
        HUX_GENERIC_DESCRIPTOR desc{};
        desc.LowPart = rx->RxBuffersPhysical[i];
        // An advanced descriptor carries the buffer address in both quadwords; for the others the
        // second quadword is cleared. The layout is thus fixed at set-up time by the queue's
        // DescriptorType.
        desc.HighPart = advanced ? rx->RxBuffersPhysical[i] : 0;
        HuxMaskedDebugPrint(ombrel_txrx::kDebugDescriptors, "Setup: setting desc %d buffer address to 0x%08x'%08x\n",
                            static_cast<int>(i), ombrel_txrx::High(rx->RxBuffersPhysical[i]),
                            ombrel_txrx::Low(rx->RxBuffersPhysical[i]));
        // Goes through the descriptor writer, asking for all quadwords, whereas the stored copy is
        // ordinary memory and can be cleared directly.
        _HuxReturnGenericDescriptor(&rx->RxDescVirtual[i], &desc, HUX_DESC_ACCESS_ALL_QUADWORDS, FALSE);
        std::memset(&rx->RxDescStored[i], 0, sizeof(HUX_GENERIC_DESCRIPTOR));
    }
    const bool virtual_device = Adapter->VirtualAdapter.IsVirtualDevice == TRUE;
    const UINT32 length = rx->RxDescCount * ombrel_txrx::kDescriptorBytes;
    // Base address and length only. Head and tail are kept apart because the branches below place
    // other steps between the two.
    auto write_ring = [&]() {
        ombrel_txrx::WriteReg(Adapter, _HuxOmbrelRxQueueRegister(Queue, OMBREL_QUEUE_BASE_LOW),
                              ombrel_txrx::Low(rx->RxDescPhysical));
        ombrel_txrx::WriteReg(Adapter, _HuxOmbrelRxQueueRegister(Queue, OMBREL_QUEUE_BASE_HIGH),
                              ombrel_txrx::High(rx->RxDescPhysical));
        ombrel_txrx::WriteReg(Adapter, _HuxOmbrelRxQueueRegister(Queue, OMBREL_QUEUE_LENGTH), length);
    };
    // The tail is the last descriptor index, for example 63 for a ring of 64. That hands over all
    // but one descriptor, since a tail equal to head 0 would read as an empty ring.
    // RxDescTailIndex is a software position, not a copy of that register, and starts at the first
    // descriptor to be filled.
    auto head_and_tail = [&](bool tail) {
        ombrel_txrx::WriteReg(Adapter, rx->HeadOffset, 0);
        if (tail)
            ombrel_txrx::WriteReg(Adapter, rx->TailOffset, rx->RxDescCount - 1u);
        rx->RxDescTailIndex = 0;
    };
    // Leaves a queue that is already on unwritten. Only the branches for mac types 60 and up use
    // it, where the enable is a bit in the queue's own control register.
    auto enable_queue = [&]() {
        if (!_HuxOmbrelIsQueueEnabled(Adapter, Queue, FALSE)) {
            const UINT32 reg = _HuxOmbrelRxQueueRegister(Queue, OMBREL_QUEUE_CONTROL);
            ombrel_txrx::WriteReg(Adapter, reg, _HuxReadMacReg(Adapter, reg) | OMBREL_QUEUE_ENABLE);
        }
    };
    // Turns on the receiver as a whole, not just this queue, and writes only when the bit is still
    // clear.
    auto enable_receive = [&]() {
        const UINT32 rctl = _HuxReadMacReg(Adapter, OMBREL_REG_RCTL);
        if ((rctl & 0x2u) == 0)
            ombrel_txrx::WriteReg(Adapter, OMBREL_REG_RCTL, rctl | 0x2u);
    };
    // These types have no choice of descriptor family, so only the ring is programmed. A virtual
    // device gets no tail write in this branch or the next two.
    if (mac_type <= 19) {
        write_ring();
        head_and_tail(!virtual_device);
        if (mac_type == 1)
            for (UINT32 reg : {0x2900u, 0x2904u, 0x2908u, 0x2910u, 0x2918u})
                ombrel_txrx::WriteReg(Adapter, reg, 0);
    } else if (mac_type <= 59) {
        // This takes the type of the current queue, which may differ from the Queue being set up.
        // _HuxOmbrelSetupRxDefaultsOnQueue below writes the same bit again from Queue's own type,
        // and that later write is the one that stands.
        const HUX_DESCRIPTOR_TYPE current = _HuxOmbrelGetRxDescriptorType(Adapter);
        const UINT32 rfctl = _HuxReadMacReg(Adapter, OMBREL_REG_RFCTL);
        ombrel_txrx::WriteReg(Adapter, OMBREL_REG_RFCTL,
                              current == HUX_DESC_ADVANCED ? rfctl | ombrel_txrx::kRfctlExtendedStatus
                                                           : rfctl & ~ombrel_txrx::kRfctlExtendedStatus);
        ombrel_txrx::WriteReg(Adapter, OMBREL_REG_RCTL, _HuxReadMacReg(Adapter, OMBREL_REG_RCTL) & ~0xC00u);
        _HuxOmbrelSetupRxDefaultsOnQueue(Adapter, Queue);
        write_ring();
        head_and_tail(!virtual_device);
    } else if (mac_type <= 63) {
        // On a virtual device this branch touches neither the receiver enable nor the queue
        // enable.
        if (!virtual_device) {
            enable_receive();
            enable_queue();
        }
        _HuxOmbrelSetupRxDefaultsOnQueue(Adapter, Queue);
        write_ring();
        head_and_tail(!virtual_device);
    } else {
        // From mac type 64 up, the ring is described before the queue is enabled, and the tail is
        // written last, so that descriptors are handed over only when queue and receiver are both
        // on. Unlike the branches above, the tail is written for virtual devices too.
        write_ring();
        enable_queue();
        _HuxOmbrelSetupRxDefaultsOnQueue(Adapter, Queue);
        enable_receive();
        head_and_tail(true);
    }
}

// Programs all queues of both directions, receive first. Both sets of records must exist, but
// single queues need not have rings: receive queues above 0 that were never selected are simply
// skipped by the per-queue functions.
HUX_STATUS _HuxOmbrelSetupTxRxResources(HUX_ADAPTER_STRUCTURE* Adapter) {
    HUX_TARSK_INTERFACE* module = _HuxOmbrelInterface(Adapter);
    if (module->TxControl == nullptr || module->RxControl == nullptr)
        return HUX_RESOURCE_UNAVAILABLE;
    for (UINT32 q = 0; q < module->NumberOfRxQueues; ++q)
        _HuxOmbrelSetupReceiveStructuresPerQueue(Adapter, q);
    for (UINT32 q = 0; q < module->NumberOfTxQueues; ++q)
        _HuxOmbrelSetupTransmitStructuresPerQueue(Adapter, q);
    return HUX_SUCCESS;
}

// Tells the hardware the receive buffer size and the descriptor family of one queue. Buffer size
// goes into RCTL, into the queue's SRRCTL, or both, according to mac type and size. It needs no
// ring, and it does not touch descriptors, head or tail.
void _HuxOmbrelSetupRxDefaultsOnQueue(HUX_ADAPTER_STRUCTURE* Adapter, UINT32 Queue) {
    // Virtual functions have receive defaults of their own.
    if (Adapter->VirtualAdapter.IsVirtualDevice == TRUE) {
        (void)_HuxOmbrelVirtSetupRxDefaultsOnQueue(Adapter, Queue);
        return;
    }
    const UINT32 mac_type = ombrel_txrx::MacType(Adapter);
    const UINT32 size = _HuxOmbrelBufferSize();
    UINT32 rctl = _HuxReadMacReg(Adapter, OMBREL_REG_RCTL) | 0x04000020u;
    // With mac type 60 or higher and buffers of 4096 bytes or more, the size is left out of RCTL
    // and given only through SRRCTL further down.
    if (mac_type <= 59 || size < 4096) {
        // Clears the old size code first, since the cases below only set bits. All bits clear is
        // itself the code for 2048, which is why that case does nothing.
        rctl &= ~(0x02000000u | 0x00030000u);
        switch (size) {
        case 2048:
            break;
        case 1024:
            rctl |= 0x10000u;
            break;
        case 512:
            rctl |= 0x20000u;
            break;
        // Bit 25 multiplies the plain codes by 16: 0x10000 stands for 1024 and becomes 16384,
        // 0x20000 stands for 512 and becomes 8192, and 0x30000 becomes 4096.
        case 4096:
            rctl |= 0x2030000u;
            break;
        case 8192:
            rctl |= 0x2020000u;
            break;
        case 16384:
            rctl |= 0x2010000u;
            break;
        // A size that matches no case, such as 3000, takes code 0x30000 without bit 25, which by
        // the factor of 16 stands for 256 bytes.
        default:
            rctl |= 0x30000u;
            break;
        }
    }
    ombrel_txrx::WriteReg(Adapter, OMBREL_REG_RCTL, rctl);
    if (mac_type >= 62) {
        const UINT32 reg = ombrel_txrx::kVmolr + 4u * Queue;
        const UINT32 vmolr = _HuxReadMacReg(Adapter, reg) | 0x59010000u;
        ombrel_txrx::WriteReg(Adapter, reg, vmolr);
        HuxMaskedDebugPrint(OMBREL_DEBUG_START_STOP, "Wrote 0x%08x to the VMOLR\n", vmolr);
    }
    HUX_TARSK_INTERFACE* module = _HuxOmbrelInterface(Adapter);
    // A queue that has no record is treated as legacy, so the register writes below always have a
    // family to go by.
    const HUX_DESCRIPTOR_TYPE type = module->RxControl != nullptr && Queue < module->NumberOfRxQueues
                                         ? module->RxControl[Queue].DescriptorType
                                         : HUX_DESC_LEGACY;
    if (mac_type >= 20 && mac_type <= 59) {
        // Works on the value built above, so the size code chosen there is kept and written a
        // second time without these two bits.
        rctl &= ~0xC00u;
        ombrel_txrx::WriteReg(Adapter, OMBREL_REG_RCTL, rctl);
        HuxMaskedDebugPrint(OMBREL_DEBUG_START_STOP, "Wrote 0x%08x to the RCTL\n", rctl);
        const UINT32 rfctl = _HuxReadMacReg(Adapter, OMBREL_REG_RFCTL);
        ombrel_txrx::WriteReg(Adapter, OMBREL_REG_RFCTL,
                              type == HUX_DESC_ADVANCED ? rfctl | ombrel_txrx::kRfctlExtendedStatus
                                                        : rfctl & ~ombrel_txrx::kRfctlExtendedStatus);
    }
    if (mac_type >= 60) {
        const UINT32 reg = _HuxOmbrelRxQueueRegister(Queue, OMBREL_QUEUE_SRRCTL);
        UINT32 srrctl = _HuxReadMacReg(Adapter, reg);
        // The size is given in units of 1024 bytes: 16384 becomes 16. That value lies below the
        // bits cleared in the next statement and so survives them.
        if (size > 2048)
            srrctl |= size >> 10;
        // The old descriptor type must be cleared before the new one is merged in, otherwise
        // changing family would leave a mixture of both.
        srrctl &= ~(0x3F00u | 0x06000000u);
        srrctl |= static_cast<UINT32>(type) << ombrel_txrx::kRxDescriptorTypeShift | 0x80000000u;
        ombrel_txrx::WriteReg(Adapter, reg, srrctl);
        HuxMaskedDebugPrint(OMBREL_DEBUG_START_STOP | OMBREL_DEBUG_SWITCHES, "Wrote 0x%08x to the SRRCTL%d\n", srrctl,
                            static_cast<int>(Queue));
    }
}

// The form without a queue number covers queue 0 only; further queues get their defaults when they
// are set up.
void _HuxOmbrelSetupRxDefaults(HUX_ADAPTER_STRUCTURE* Adapter) { _HuxOmbrelSetupRxDefaultsOnQueue(Adapter, 0); }

// Adds the default bits to TCTL and keeps what was there, including the transmit enable, which
// _HuxOmbrelSetTransmitUnit controls. The second register is written outright, without reading it
// first.
void _HuxOmbrelSetupTxDefaults(HUX_ADAPTER_STRUCTURE* Adapter) {
    const UINT32 mac_type = ombrel_txrx::MacType(Adapter);
    UINT32 tctl = _HuxReadMacReg(Adapter, OMBREL_REG_TCTL) | 0x3F0F8u;
    if (mac_type == 50 || mac_type == 51)
        tctl |= 1u << 28;
    ombrel_txrx::WriteReg(Adapter, OMBREL_REG_TCTL, tctl);
    UINT32 tipg = 0;
    if (mac_type < 3)
        tipg = 0xA0080Au;
    else
        tipg = HuxGetMediaType(Adapter) != HUX_MEDIA_TYPE_COPPER ? 0x602009u : 0x602008u;
    ombrel_txrx::WriteReg(Adapter, ombrel_txrx::kTipg, tipg);
}

// ---- current queues, counts, enables ------------------------------------------------------------

UINT32 _HuxOmbrelGetCurrentTxQueue(HUX_ADAPTER_HANDLE Handle) { return _HuxOmbrelInterface(Handle)->CurrentTxQueue; }
// Like the other short getters here, this reads the module record directly, so the handle must
// already be known to have one.
UINT32 _HuxOmbrelGetCurrentRxQueue(HUX_ADAPTER_HANDLE Handle) { return _HuxOmbrelInterface(Handle)->CurrentRxQueue; }
UINT32 _HuxOmbrelGetTxQueueCount(HUX_ADAPTER_HANDLE Handle) { return _HuxOmbrelInterface(Handle)->NumberOfTxQueues; }
UINT32 _HuxOmbrelGetRxQueueCount(HUX_ADAPTER_HANDLE Handle) { return _HuxOmbrelInterface(Handle)->NumberOfRxQueues; }

// Selects the queue, gives it a ring if it has none, and switches it on in the hardware. The
// selection is stored before the allocation and remains in place even if that fails.
HUX_STATUS _HuxOmbrelSetCurrentTxQueue(HUX_ADAPTER_HANDLE Handle, UINT32 Queue) {
    HUX_TARSK_INTERFACE* module = _HuxOmbrelInterface(Handle);
    if (module->TxControl == nullptr || Queue >= module->NumberOfTxQueues)
        return HUX_INVALID_PARAMETER;
    module->CurrentTxQueue = Queue;
    HUX_STATUS status = HUX_SUCCESS;
    bool failed = false;
    // Rings are built on demand only for modules with several queues. With a single queue the ring
    // is expected from an earlier allocation call, and the enable below happens without it.
    if (module->NumberOfTxQueues > 1 && module->TxControl[Queue].TxDescVirtual == nullptr) {
        // This visits every transmit queue, not just the selected one, but queues that already
        // have a ring keep it. Whether it worked is judged by the ring itself rather than by the
        // status, which can be nonzero with a usable ring.
        status = _HuxOmbrelAllocateTransmitResources(Handle, ombrel_txrx::kDefaultAmount, nullptr);
        // A partial pool still serves.
        if (_HuxOmbrelTxRing(Handle, Queue) != nullptr)
            _HuxOmbrelSetupTransmitStructuresPerQueue(Handle, Queue);
        else
            failed = true;
    }
    // A queue this call could not set up is not switched on.
    if (failed)
        return status;
    const UINT32 mac_type = ombrel_txrx::MacType(Handle);
    // Newer types enable a queue in its control register and types 20 to 59 through bit 10 of its
    // arbitration register. Below 20 there is nothing to switch.
    if (mac_type >= 60) {
        const UINT32 reg = _HuxOmbrelTxQueueRegister(Queue, OMBREL_QUEUE_CONTROL);
        ombrel_txrx::WriteReg(Handle, reg, _HuxReadMacReg(Handle, reg) | OMBREL_QUEUE_ENABLE);
    } else if (mac_type >= 20) {
        const UINT32 reg = _HuxOmbrelTxQueueRegister(Queue, OMBREL_QUEUE_ARBITRATION);
        UINT32 value = _HuxReadMacReg(Handle, reg) | (1u << 10);
        // Replaces the two lowest bits by 01 on this type; the others keep what the register held.
        if (mac_type == 51)
            value = (value & ~0x3u) | 0x1u;
        ombrel_txrx::WriteReg(Handle, reg, value);
    }
    return status;
}

// Receive counterpart of the function above, with two differences: it allocates only the selected
// queue, and it writes no enable itself, because the receive set-up does that for the types that
// need it. The new selection stays even if the allocation fails.
HUX_STATUS _HuxOmbrelSetCurrentRxQueue(HUX_ADAPTER_HANDLE Handle, UINT32 Queue) {
    HUX_TARSK_INTERFACE* module = _HuxOmbrelInterface(Handle);
    if (module->RxControl == nullptr || Queue >= module->NumberOfRxQueues)
        return HUX_INVALID_PARAMETER;
    module->CurrentRxQueue = Queue;
    HUX_STATUS status = HUX_SUCCESS;
    // An existing ring is not set up again, so selecting a queue that is already running leaves
    // its positions and descriptors alone.
    if (module->NumberOfRxQueues > 1 && module->RxControl[Queue].RxDescVirtual == nullptr) {
        status = _HuxOmbrelAllocateReceiveResourcesPerQueue(Handle, Queue, ombrel_txrx::kDefaultAmount);
        if (status == 0)
            _HuxOmbrelSetupReceiveStructuresPerQueue(Handle, Queue);
    }
    return status;
}

// Reads the enable state from the hardware where a bit exists for it. For the remaining types
// queue 0 counts as always on and every other queue as off, without any register read.
BOOLEAN _HuxOmbrelIsQueueEnabled(HUX_ADAPTER_HANDLE Handle, UINT32 Queue, BOOLEAN Transmit) {
    const UINT32 mac_type = ombrel_txrx::MacType(Handle);
    if (Transmit) {
        if (mac_type >= 60)
            return (_HuxReadMacReg(Handle, _HuxOmbrelTxQueueRegister(Queue, OMBREL_QUEUE_CONTROL)) &
                    OMBREL_QUEUE_ENABLE) != 0;
        if (mac_type >= 50 && mac_type <= 57)
            return (_HuxReadMacReg(Handle, _HuxOmbrelTxQueueRegister(Queue, OMBREL_QUEUE_ARBITRATION)) & (1u << 10)) !=
                   0;
        return Queue == 0;
    }
    if (mac_type >= 60)
        return (_HuxReadMacReg(Handle, _HuxOmbrelRxQueueRegister(Queue, OMBREL_QUEUE_CONTROL)) & OMBREL_QUEUE_ENABLE) !=
               0;
    // On this type the further receive queues have no bit of their own; they all count as on once
    // either of the two low bits of the shared register is set.
    if (mac_type == 52)
        return Queue == 0 || (_HuxReadMacReg(Handle, ombrel_txrx::kMultipleQueues) & 0x3u) != 0;
    return Queue == 0;
}

// Only mac types 60 and up have an enable bit for each receive queue, so older types are refused
// with the same code as a queue number out of range. The ring and its buffers stay allocated.
HUX_STATUS _HuxOmbrelDisableRxQueue(HUX_ADAPTER_HANDLE Handle, UINT32 Queue) {
    if (Queue >= _HuxOmbrelGetRxQueueCount(Handle) || ombrel_txrx::MacType(Handle) <= 59)
        return HUX_INVALID_PARAMETER;
    const UINT32 reg = _HuxOmbrelRxQueueRegister(Queue, OMBREL_QUEUE_CONTROL);
    ombrel_txrx::WriteReg(Handle, reg, _HuxReadMacReg(Handle, reg) & ~OMBREL_QUEUE_ENABLE);
    return HUX_SUCCESS;
}

// ---- units --------------------------------------------------------------------------------------

HUX_STATUS _HuxOmbrelSetTransmitUnit(HUX_ADAPTER_HANDLE Handle, BOOLEAN Enable) {
    if (!_HuxIsHandleValid(Handle))
        return HUX_ADAPTER_HANDLE_INVALID;
    const UINT32 tctl = _HuxReadMacReg(Handle, OMBREL_REG_TCTL);
    ombrel_txrx::WriteReg(Handle, OMBREL_REG_TCTL, Enable ? (tctl | 0x2u) : (tctl & ~0x2u));
    if (Enable)
        (void)HuxSetCurrentTxQueue(Handle, _HuxOmbrelGetCurrentTxQueue(Handle));
    return HUX_SUCCESS;
}

// Switches the receiver as a whole, together with the filter bits in RCTL and the valid bits of
// the receive addresses. It does not build or program a ring.
HUX_STATUS _HuxOmbrelSetReceiveUnit(HUX_ADAPTER_HANDLE Handle, BOOLEAN Enable) {
    if (!_HuxIsHandleValid(Handle))
        return HUX_ADAPTER_HANDLE_INVALID;
    const UINT32 mac_type = ombrel_txrx::MacType(Handle);
    UINT32 rctl = _HuxReadMacReg(Handle, OMBREL_REG_RCTL);
    const UINT32 tail0 = _HuxOmbrelRxQueueRegister(0, OMBREL_QUEUE_TAIL);
    if (Enable) {
        // Sets bits 1 to 4 and bit 15. The disable branch clears exactly the same five.
        rctl |= 0x801Eu;
        // Both low bits must be set for this. Bits 3, 4 and 15 are then taken out again, leaving
        // only bits 1 and 2 of the group, 0x6.
        if (mac_type >= 62 && (_HuxReadMacReg(Handle, ombrel_txrx::kMultipleQueues) & 0x3u) == 0x3u) {
            HuxMaskedDebugPrint(OMBREL_DEBUG_INIT, "VMDq is set. Disabling promiscuious modes unicast, multicast, "
                                                   "and broadcast in RCTL register\n");
            rctl &= ~(1u << 3 | 1u << 4 | 1u << 15);
        }
        ombrel_txrx::WriteReg(Handle, OMBREL_REG_RCTL, rctl);
        HUX_TARSK_INTERFACE* module = _HuxOmbrelInterface(Handle);
        // Queue 0 without a ring has no last descriptor to hand over: its
        // tail is left alone (count - 1 would wrap to 0xFFFFFFFF).
        if (mac_type == 64 && module->Shared.mac.is_fpga && module->RxControl != nullptr) {
            HuxDelayMilliseconds(500);
            if (module->RxControl[0].RxDescCount != 0)
                ombrel_txrx::WriteReg(Handle, tail0, module->RxControl[0].RxDescCount - 1u);
        }
        // Marks the first receive address as valid again. Disabling clears this bit in fifteen
        // entries, but enabling restores only this one.
        ombrel_txrx::WriteReg(Handle, 0x5404, _HuxReadMacReg(Handle, 0x5404) | 0x80000000u);
        // Writes queue 0's tail back with its own value once the receiver is on, so the hardware
        // sees a tail write after the enable without any change of position.
        if (mac_type >= 60)
            ombrel_txrx::WriteReg(Handle, tail0, _HuxReadMacReg(Handle, tail0));
    } else {
        rctl &= ~(0x1Eu | 1u << 15);
        ombrel_txrx::WriteReg(Handle, OMBREL_REG_RCTL, rctl);
        // Fifteen receive-address entries: the sixteenth keeps its valid bit.
        for (UINT32 reg = 0x5404; reg <= 0x5474; reg += 8)
            ombrel_txrx::WriteReg(Handle, reg, _HuxReadMacReg(Handle, reg) & ~0x80000000u);
        // Executed only on disable; the enable branch does not write this register.
        ombrel_txrx::WriteReg(Handle, 0x5800, 0);
    }
    // Applies to this device on enable and on disable alike.
    if (Handle->VendorInfo.Device == 0xF0E0)
        ombrel_txrx::WriteReg(Handle, 0x2814, _HuxReadMacReg(Handle, 0x2814) & ~(1u << 12));
    return HUX_SUCCESS;
}

// ---- descriptor families ------------------------------------------------------------------------

HUX_STATUS _HuxOmbrelSetTxDescriptorType(HUX_ADAPTER_HANDLE Handle, HUX_DESCRIPTOR_TYPE Type) {
    if (ombrel_txrx::MacType(Handle) < 20)
        return HUX_FEATURE_NOT_SUPPORTED;
    if (Type > HUX_DESC_ADVANCED)
        return HUX_INVALID_PARAMETER;
    HUX_TARSK_INTERFACE* module = _HuxOmbrelInterface(Handle);
    if (module->TxControl == nullptr)
        return HUX_RESOURCE_UNAVAILABLE;
    for (UINT32 q = 0; q < module->NumberOfTxQueues; ++q) {
        // The test only limits the message to queues that really change; the assignment after it
        // is made in any case.
        if (module->TxControl[q].DescriptorType != Type)
            HuxMaskedDebugPrint(OMBREL_DEBUG_START_STOP, "Setting TX descriptor type %d\n", static_cast<int>(Type));
        module->TxControl[q].DescriptorType = Type;
    }
    return HUX_SUCCESS;
}

// Records one family for all receive queues and, unlike the transmit version, also updates the
// registers. Descriptors already in a ring keep their layout until
// _HuxOmbrelSetupReceiveStructuresPerQueue writes them again.
HUX_STATUS _HuxOmbrelSetRxDescriptorType(HUX_ADAPTER_HANDLE Handle, HUX_DESCRIPTOR_TYPE Type) {
    const UINT32 mac_type = ombrel_txrx::MacType(Handle);
    if (mac_type < 20)
        return HUX_FEATURE_NOT_SUPPORTED;
    if (Type > HUX_DESC_ADVANCED)
        return HUX_INVALID_PARAMETER;
    HUX_TARSK_INTERFACE* module = _HuxOmbrelInterface(Handle);
    if (module->RxControl == nullptr)
        return HUX_RESOURCE_UNAVAILABLE;
    const UINT32 current = module->CurrentRxQueue;
    bool current_changed = false;
    for (UINT32 q = 0; q < module->NumberOfRxQueues; ++q) {
        TARSK_RX_CONTROL_STRUCT& rx = module->RxControl[q];
        // Queues that already have this type are skipped together with their register writes, so a
        // repeated call changes nothing.
        if (rx.DescriptorType == Type)
            continue;
        rx.DescriptorType = Type;
        current_changed = current_changed || q == current;
        // The register is common to all queues. Since every queue ends up with the same type,
        // writing it once for each changed queue gives a consistent result.
        if (mac_type >= 20 && mac_type <= 59) {
            const UINT32 rfctl = _HuxReadMacReg(Handle, OMBREL_REG_RFCTL);
            ombrel_txrx::WriteReg(Handle, OMBREL_REG_RFCTL,
                                  Type == HUX_DESC_ADVANCED ? rfctl | ombrel_txrx::kRfctlExtendedStatus
                                                            : rfctl & ~ombrel_txrx::kRfctlExtendedStatus);
        }
        // Queues without a ring need no register work now; they pick up the recorded type when
        // they are allocated and set up.
        if (rx.RxDescVirtual != nullptr)
            _HuxOmbrelSetupRxDefaultsOnQueue(Handle, q);
    }
    // Done after the loop, when all records agree on the type. Selecting the current queue again
    // gives it a ring if the module has several queues and this one has none yet.
    if (current_changed)
        (void)_HuxOmbrelSetCurrentRxQueue(Handle, current);
    return HUX_SUCCESS;
}

// Answers for the current queue. Mac types below 20, missing records and a current queue out of
// range all give legacy, so the caller gets a usable type and no error.
HUX_DESCRIPTOR_TYPE _HuxOmbrelGetTxDescriptorType(HUX_ADAPTER_HANDLE Handle) {
    HUX_TARSK_INTERFACE* module = _HuxOmbrelInterface(Handle);
    if (ombrel_txrx::MacType(Handle) < 20 || module->TxControl == nullptr ||
        module->CurrentTxQueue >= module->NumberOfTxQueues)
        return HUX_DESC_LEGACY;
    return module->TxControl[module->CurrentTxQueue].DescriptorType;
}

// Same fallbacks as for transmit. The receive set-up uses this result for the common register on
// mac types 20 to 59.
HUX_DESCRIPTOR_TYPE _HuxOmbrelGetRxDescriptorType(HUX_ADAPTER_HANDLE Handle) {
    HUX_TARSK_INTERFACE* module = _HuxOmbrelInterface(Handle);
    if (ombrel_txrx::MacType(Handle) < 20 || module->RxControl == nullptr ||
        module->CurrentRxQueue >= module->NumberOfRxQueues)
        return HUX_DESC_LEGACY;
    return module->RxControl[module->CurrentRxQueue].DescriptorType;
}

// ---- readers ------------------------------------------------------------------------------------

HUX_STATUS _HuxOmbrelGetTxControlStructureForQueue(HUX_ADAPTER_HANDLE Handle, UINT32 Queue, void* TxControl) {
    if (!_HuxIsHandleValid(Handle))
        return HUX_ADAPTER_HANDLE_INVALID;
    if (TxControl == nullptr)
        return HUX_INVALID_PARAMETER;
    HUX_TARSK_INTERFACE* module = _HuxOmbrelInterface(Handle);
    if (Queue >= module->NumberOfTxQueues)
        return HUX_INVALID_PARAMETER;
    if (module->TxControl == nullptr)
        return HUX_RESOURCE_UNAVAILABLE;
    std::memcpy(TxControl, &module->TxControl[Queue], sizeof(TARSK_TX_CONTROL_STRUCT));
    return HUX_SUCCESS;
}

// The same kind of snapshot for a receive queue. After the queue is freed, the buffer and ring
// pointers in an earlier copy no longer refer to live memory.
HUX_STATUS _HuxOmbrelGetRxControlStructureForQueue(HUX_ADAPTER_HANDLE Handle, UINT32 Queue, void* RxControl) {
    if (!_HuxIsHandleValid(Handle))
        return HUX_ADAPTER_HANDLE_INVALID;
    if (RxControl == nullptr)
        return HUX_INVALID_PARAMETER;
    HUX_TARSK_INTERFACE* module = _HuxOmbrelInterface(Handle);
    if (Queue >= module->NumberOfRxQueues)
        return HUX_INVALID_PARAMETER;
    if (module->RxControl == nullptr)
        return HUX_RESOURCE_UNAVAILABLE;
    std::memcpy(RxControl, &module->RxControl[Queue], sizeof(TARSK_RX_CONTROL_STRUCT));
    return HUX_SUCCESS;
}

HUX_STATUS _HuxOmbrelGetTxControlStructure(HUX_ADAPTER_HANDLE Handle, void* TxControl) {
    if (!_HuxIsHandleValid(Handle))
        return HUX_ADAPTER_HANDLE_INVALID;
    // The handle is tested before this line because reading the current queue already uses the
    // module record.
    return _HuxOmbrelGetTxControlStructureForQueue(Handle, _HuxOmbrelGetCurrentTxQueue(Handle), TxControl);
}

HUX_STATUS _HuxOmbrelGetRxControlStructure(HUX_ADAPTER_HANDLE Handle, void* RxControl) {
    if (!_HuxIsHandleValid(Handle))
        return HUX_ADAPTER_HANDLE_INVALID;
    return _HuxOmbrelGetRxControlStructureForQueue(Handle, _HuxOmbrelGetCurrentRxQueue(Handle), RxControl);
}

// Hands out the live record instead of a copy, so changes made through it act on the queue itself.
// It always refers to the queue that is current at the time of the call; a later selection does
// not move the pointer.
HUX_STATUS _HuxOmbrelGetTxControlPointer(HUX_ADAPTER_HANDLE Handle, TARSK_TX_CONTROL_STRUCT** TxControl) {
    if (!_HuxIsHandleValid(Handle))
        return HUX_ADAPTER_HANDLE_INVALID;
    if (TxControl == nullptr)
        return HUX_INVALID_PARAMETER;
    HUX_TARSK_INTERFACE* module = _HuxOmbrelInterface(Handle);
    if (module->TxControl == nullptr || module->CurrentTxQueue >= module->NumberOfTxQueues)
        return HUX_RESOURCE_UNAVAILABLE;
    *TxControl = &module->TxControl[module->CurrentTxQueue];
    return HUX_SUCCESS;
}

// Finds the buffer of the next descriptor to be used, by way of the index table and the adapter's
// shared pool. Null covers an invalid handle, an incomplete ring and a descriptor that has no
// buffer attached.
void* _HuxOmbrelGetCurrentTxHwBuffer(HUX_ADAPTER_HANDLE Handle, UINT32 Queue) {
    if (!_HuxIsHandleValid(Handle))
        return nullptr;
    // All ones as the queue number means the current queue.
    const UINT32 queue = Queue == 0xFFFFFFFFu ? _HuxOmbrelGetCurrentTxQueue(Handle) : Queue;
    const TARSK_TX_CONTROL_STRUCT* tx = _HuxOmbrelTxRing(Handle, queue);
    if (tx == nullptr || tx->TxNextAvailDesc >= tx->TxDescCount)
        return nullptr;
    // The table holds a pool index, not an address. If descriptor 5 is next and its entry is 12,
    // the result is the address of pool buffer 12.
    const UINT32 index = tx->BufferIndex[tx->TxNextAvailDesc];
    const HUX_TX_CONTROL& pool = Handle->TxControl;
    // A ring that has just been set up has no buffers attached, so this returns null until an
    // index is entered for the descriptor. The range test matters because the pool is allocated
    // and released separately from the rings.
    if (index == ombrel_txrx::kNoBuffer || pool.Buffers == nullptr || index >= pool.Count)
        return nullptr;
    return pool.Buffers[index].VirtualAddress;
}

// Simpler than transmit, because each receive descriptor owns one buffer at the same index. The
// position comes from RxDescTailIndex, which set-up starts at 0, not from the hardware tail
// register.
void* _HuxOmbrelGetCurrentRxHwBuffer(HUX_ADAPTER_HANDLE Handle, UINT32 Queue) {
    if (!_HuxIsHandleValid(Handle))
        return nullptr;
    const UINT32 queue = Queue == 0xFFFFFFFFu ? _HuxOmbrelGetCurrentRxQueue(Handle) : Queue;
    const TARSK_RX_CONTROL_STRUCT* rx = _HuxOmbrelRxRing(Handle, queue);
    if (rx == nullptr || rx->RxDescTailIndex >= rx->RxNumBuffers)
        return nullptr;
    return rx->RxBuffersVirtual[rx->RxDescTailIndex];
}
