// Queue resources of a 10-gigabit adapter: the descriptor rings, receive
// buffers and head write-back words of every queue in DMA memory and the
// adapter's transmit-buffer pool, their allocation (ordinary, and sized
// for blasting) and release.
#include "core/huxtxpool.h"
#include "os/os_i.h"
#include "quorin_i.h"

using namespace hux_quorin;

namespace {

constexpr UINT32 kFreeMask = 0x200000;
constexpr UINT32 kDefaultAmount = 0xFFFFFFFFu;
constexpr UINT32 kDescriptorBytes = 16;
constexpr UINT32 kRingAlignment = 4096;
constexpr UINT32 kHeadWordAlignment = 16;
constexpr UINT32 kBufferAlignment = 4096;
constexpr UINT32 kDefaultPoolBuffers = 64;
constexpr UINT32 kAllocationMask = 0x200000;

// Accepts null, so a release can run over a queue that was never set up or only partly.
void FreeDma(HUX_ADAPTER_HANDLE Handle, void* Address) {
    if (Address != nullptr)
        _HuxFreeDeviceDmaMemory(Handle, Address, __FILE__, __LINE__);
}

// Zero and all-ones both mean that no size was asked for; each caller then picks its own default.
bool IsDefault(UINT32 Amount) { return Amount == 0 || Amount == kDefaultAmount; }

// The descriptor count of a request: rounded up to a multiple of 8 (0 when
// the rounding wraps), and 0 as well when the ring's bytes would not fit
// in 32 bits.
UINT32 RoundedCount(UINT32 Amount) {
    // An Amount of 100 becomes 107 and is masked to 104; from 0xFFFFFFF9 upward the sum wraps and
    // the result is 0.
    const UINT32 count = (Amount + 7u) & ~7u;
    // The quotient is 0x0FFFFFFF, so the largest count let through is 0x0FFFFFF8 and callers can
    // multiply by kDescriptorBytes in 32 bits.
    return count > 0xFFFFFFFFu / kDescriptorBytes ? 0u : count;
}

// On failure Physical is set to 0, so a null virtual address is not paired with a stale bus
// address.
void* AllocateDma(HUX_ADAPTER_HANDLE Handle, UINT32 Bytes, UINT32 Alignment, HUX_PHYSICAL_ADDRESS* Physical) {
    UINT64 physical = 0;
    void* virt = _HuxAllocateDeviceDmaMemory(Handle, Bytes, Alignment, &physical, __FILE__, __LINE__);
    *Physical = virt != nullptr ? physical : 0;
    return virt;
}

} // namespace

// The transmit pool and the receive buffers share this size: 16 KiB, or the largest contiguous
// allocation where that is smaller.
UINT32 _HuxQuorinBufferSize(void) {
    const UINT32 largest = HuxGetMaximumContiguousAllocationSize();
    return largest < 0x4000u ? largest : 0x4000u;
}

// ---- allocation ---------------------------------------------------------------------------------

HUX_STATUS _HuxQuorinAllocateTransmitResourcesPerQueue(HUX_ADAPTER_HANDLE Handle, UINT32 AllocationAmount, void*,
                                                       QUORIN_TX_CONTROL_STRUCT* TxControl) {
    if (TxControl == nullptr)
        return kAllocationFailed;
    const UINT32 amount = IsDefault(AllocationAmount) ? 64u : AllocationAmount;
    bool failed = false;
    // An existing ring keeps its old count whatever amount is asked now. To resize a queue, free
    // it first, as the blast path does.
    if (TxControl->TxDescVirtual == nullptr) {
        TxControl->TxDescCount = RoundedCount(amount);
        if (TxControl->TxDescCount == 0) {
            HuxMaskedDebugPrint(kAllocationMask, "TX descriptor count is zero - skipping allocation.\n");
            failed = true;
        } else {
            // A ring that cannot be had leaves the queue without ring.
            TxControl->TxDescVirtual = AllocateDma(Handle, TxControl->TxDescCount * kDescriptorBytes, kRingAlignment,
                                                   &TxControl->TxDescPhysical);
            // One entry per descriptor. Both allocations are tried before either is checked,
            // because the failure exit below frees whichever one succeeded.
            TxControl->BufferIndex = static_cast<UINT32*>(HUX_ALLOC(sizeof(UINT32) * TxControl->TxDescCount));
            if (TxControl->TxDescVirtual == nullptr || TxControl->BufferIndex == nullptr) {
                failed = true;
            } else {
                for (UINT32 i = 0; i < TxControl->TxDescCount; ++i)
                    TxControl->BufferIndex[i] = 0xFFFFFFFFu;
            }
        }
    }
    // Tested apart from the ring, so a queue that has its ring but no head word gets just the
    // missing part.
    if (!failed && TxControl->TxHeadVirtual == nullptr) {
        TxControl->TxHeadVirtual =
            static_cast<UINT32*>(AllocateDma(Handle, sizeof(UINT32), kHeadWordAlignment, &TxControl->TxHeadPhysical));
        if (TxControl->TxHeadVirtual == nullptr)
            failed = true;
    }
    // The release takes the whole queue down, including a ring that existed before this call when
    // only the head word failed.
    if (failed) {
        (void)_HuxQuorinFreeTransmitResourcesPerQueue(Handle, TxControl);
        return kAllocationFailed;
    }
    return HUX_SUCCESS;
}

// Fills the pool first, then the queues one by one. When a queue fails, the pool and the queues
// before it stay allocated until _HuxQuorinFreeTransmitResources runs.
HUX_STATUS _HuxQuorinAllocateTransmitResources(HUX_ADAPTER_HANDLE Handle, UINT32 AllocationAmount, void* CustomData) {
    HUX_QUORIN_INTERFACE* quorin = _HuxQuorinInterface(Handle);
    const UINT32 queues = HuxGetTxQueueCount(Handle);
    const bool defaults = IsDefault(AllocationAmount);
    HUX_STATUS status = HUX_SUCCESS;
    // A pool that already has buffers is left as it is, whatever amount is requested.
    if (Handle->TxControl.Count == 0) {
        UINT32 buffers = defaults ? kDefaultPoolBuffers : AllocationAmount;
        // Provides at least one buffer per queue: 128 queues raise the default of 64 to 128.
        if (defaults && queues > buffers)
            buffers = queues;
        // A partly filled pool is accepted and the rings are still built; any other failure
        // returns before a ring is touched.
        status = _HuxAllocateTransmitBuffers(Handle, buffers, _HuxQuorinBufferSize(), 0);
        if (status != HUX_SUCCESS && status != HUX_TX_BUFFERS_PARTIAL)
            return status;
    }
    if (quorin == nullptr || quorin->TxControl == nullptr || queues == 0)
        return status;
    for (UINT32 q = 0; q < queues && q < quorin->NumberOfTxQueues; ++q) {
        // By default queue 0 gets 32 descriptors and the others 8, so the per-queue function's own
        // default of 64 is not used from here.
        const UINT32 amount = defaults ? (q == 0 ? 32u : 8u) : AllocationAmount;
        const HUX_STATUS queue_status =
            _HuxQuorinAllocateTransmitResourcesPerQueue(Handle, amount, CustomData, &quorin->TxControl[q]);
        if (queue_status != HUX_SUCCESS)
            return queue_status;
    }
    return HUX_SUCCESS;
}

// Builds one queue in steps: the ring with an ordinary-memory block of the same size, the two
// address arrays, then one DMA buffer per descriptor. A failure in any of these steps releases the
// whole queue again.
HUX_STATUS _HuxQuorinAllocateReceiveResourcesPerQueue(HUX_ADAPTER_HANDLE Handle, UINT32 AllocationAmount, void*,
                                                      UINT32 Queue) {
    HUX_QUORIN_INTERFACE* quorin = _HuxQuorinInterface(Handle);
    if (quorin == nullptr || quorin->RxControl == nullptr || Queue >= quorin->NumberOfRxQueues)
        return kResourceUnavailable;
    QUORIN_RX_CONTROL_STRUCT& rx = quorin->RxControl[Queue];
    const UINT32 amount = IsDefault(AllocationAmount) ? (Queue == 0 ? 64u : 8u) : AllocationAmount;
    // RxDescCount changes only together with a new ring. If the ring exists, the arrays and
    // buffers below are sized from the stored count and AllocationAmount has no effect.
    if (rx.RxDescVirtual == nullptr) {
        rx.RxDescCount = RoundedCount(amount);
        if (rx.RxDescCount == 0) {
            HuxMaskedDebugPrint(kAllocationMask, "RX descriptor count is zero - skipping allocation.\n");
            (void)_HuxQuorinFreeReceiveResourcesPerQueue(Handle, Queue);
            return kAllocationFailed;
        }
        rx.RxDescVirtual = AllocateDma(Handle, rx.RxDescCount * kDescriptorBytes, kRingAlignment, &rx.RxDescPhysical);
        if (rx.RxDescStored == nullptr)
            rx.RxDescStored = HUX_ALLOC(rx.RxDescCount * kDescriptorBytes);
        // A ring that cannot be had leaves the queue without ring.
        if (rx.RxDescVirtual == nullptr || rx.RxDescStored == nullptr) {
            (void)_HuxQuorinFreeReceiveResourcesPerQueue(Handle, Queue);
            return kAllocationFailed;
        }
    }
    // This pointer doubles as the mark that the buffers are in place. A fill that breaks off below
    // resets it through the release, so non-null means a complete set.
    if (rx.RxBuffersVirtual != nullptr)
        return HUX_SUCCESS;
    rx.RxBuffersPhysical = static_cast<HUX_PHYSICAL_ADDRESS*>(HUX_ALLOC(sizeof(HUX_PHYSICAL_ADDRESS) * rx.RxDescCount));
    rx.RxBuffersVirtual = static_cast<UINT8**>(HUX_ALLOC(sizeof(UINT8*) * rx.RxDescCount));
    if (rx.RxBuffersPhysical == nullptr || rx.RxBuffersVirtual == nullptr) {
        HuxMaskedDebugPrint(kAllocationMask, "RX buffers count is zero - skipping allocation.\n");
        (void)_HuxQuorinFreeReceiveResourcesPerQueue(Handle, Queue);
        return kAllocationFailed;
    }
    // The entries must be cleared before RxNumBuffers is set, because the release walks that many.
    // If buffer 5 of 64 fails, it has to find null in entries 6 to 63 and not whatever the
    // allocation left there.
    for (UINT32 i = 0; i < rx.RxDescCount; ++i) {
        rx.RxBuffersVirtual[i] = nullptr;
        rx.RxBuffersPhysical[i] = 0;
    }
    rx.RxNumBuffers = rx.RxDescCount;
    const UINT32 size = _HuxQuorinBufferSize();
    for (UINT32 i = 0; i < rx.RxNumBuffers; ++i) {
        rx.RxBuffersVirtual[i] =
            static_cast<UINT8*>(AllocateDma(Handle, size, kBufferAlignment, &rx.RxBuffersPhysical[i]));
        if (rx.RxBuffersVirtual[i] == nullptr) {
            HuxMaskedDebugPrint(kAllocationMask, "HuxQuorinAllocateReceiveResources: Rx Buffer Alloc Failed\n");
            (void)_HuxQuorinFreeReceiveResourcesPerQueue(Handle, Queue);
            return kAllocationFailed;
        }
        (void)HuxKMemset(rx.RxBuffersVirtual[i], 0, size);
    }
    return HUX_SUCCESS;
}

// Sets up queue 0 only; further receive queues need the per-queue call. An adapter without receive
// records counts as success here, whereas the per-queue call reports kResourceUnavailable.
HUX_STATUS _HuxQuorinAllocateReceiveResources(HUX_ADAPTER_HANDLE Handle, UINT32 AllocationAmount, void* CustomData) {
    HUX_QUORIN_INTERFACE* quorin = _HuxQuorinInterface(Handle);
    if (quorin == nullptr || quorin->RxControl == nullptr)
        return HUX_SUCCESS;
    return _HuxQuorinAllocateReceiveResourcesPerQueue(Handle, AllocationAmount, CustomData, 0);
}

// Replaces the transmit resources with rings and a pool sized for the requested packets and writes
// the rounded total back through NumOfPackets. The old resources are freed before the request is
// checked, so rings and buffers from before the call are gone even when it fails.
HUX_STATUS _HuxQuorinAllocateTxBlastResources(HUX_ADAPTER_HANDLE Handle, UINT32 MaxPacketSize, UINT32* NumOfPackets) {
    HUX_QUORIN_INTERFACE* quorin = _HuxQuorinInterface(Handle);
    const UINT32 queues = HuxGetTxQueueCount(Handle);
    (void)_HuxQuorinFreeTransmitResources(Handle);
    const UINT32 buffer = _HuxQuorinBufferSize();
    // Rounds up to 64 bytes: 1514 becomes 1536, so a 16384-byte buffer holds 10 packets. A size of
    // 0, or one so large that the sum wraps, gives slot 0 and is refused below.
    const UINT32 slot = (MaxPacketSize + 63u) & ~63u;
    HUX_STATUS status = HUX_SUCCESS;
    UINT32 per_queue = 0;
    UINT32 buffers = 0;
    if (NumOfPackets == nullptr || slot == 0 || slot > buffer || quorin == nullptr || quorin->TxControl == nullptr) {
        // No count to grant, or no packet slot that fits a buffer.
        status = HUX_INVALID_PARAMETER;
    } else {
        const UINT32 per_buffer = buffer / slot;
        if (queues != 0) {
            // Computed in 64 bits so that rounding up cannot wrap. 1000 packets on 3 queues give
            // 334 each, then 336 as a multiple of 8, and 1008 is reported back. RoundedCount
            // leaves such a multiple unchanged.
            const UINT64 wanted = (static_cast<UINT64>(*NumOfPackets) + queues - 1) / queues;
            const UINT64 rounded = (wanted + 7u) & ~UINT64{7};
            // Keeps the cast in range; a count this large is then turned down by the limit check.
            per_queue = rounded > 0xFFFFFFF8u ? 0xFFFFFFF8u : static_cast<UINT32>(rounded);
        }
        // Adds a last, partly filled buffer for the remainder, counted per queue: 336 packets at
        // 10 per buffer take 34 buffers, so 3 queues take 102.
        const UINT32 extra = per_queue % per_buffer != 0 ? 1u : 0u;
        *NumOfPackets = per_queue * queues;
        buffers = queues * (per_queue / per_buffer + extra);
        // A queue may have 65536 descriptors on kMacGesmaro and 8192 on other types, and its ring
        // must also fit in one contiguous allocation.
        const UINT32 limit = Handle->HuxMacType == kMacGesmaro ? 0x10000u : 0x2000u;
        if (per_queue > limit ||
            static_cast<UINT64>(per_queue) * kDescriptorBytes > HuxGetMaximumContiguousAllocationSize()) {
            HuxMaskedDebugPrint(kAllocationMask,
                                "Error in _HuxQuorinAllocateTxBlastResources: Cannot allocate so many desriptors (%d) "
                                "in a Q\n",
                                static_cast<int>(per_queue));
            status = kNotEnoughSpace;
        }
    }
    // The status test comes first: it ends the loop at the first queue that fails, and it keeps
    // quorin from being dereferenced when the checks above found it null.
    for (UINT32 q = 0; status == HUX_SUCCESS && q < queues && q < quorin->NumberOfTxQueues; ++q) {
        status = _HuxQuorinAllocateTransmitResourcesPerQueue(Handle, per_queue, nullptr, &quorin->TxControl[q]);
        if (status != HUX_SUCCESS)
            HuxMaskedDebugPrint(kAllocationMask,
                                "Error in _HuxQuorinAllocateTxBlastResources: Cannot allocate so many queus stopped "
                                "at Q %i\n",
                                static_cast<int>(q));
    }
    // Unlike the ordinary allocation, this path treats a partial pool as a failure, because the
    // buffer count was worked out for exactly the packets granted.
    if (status == HUX_SUCCESS)
        status = _HuxAllocateTransmitBuffers(Handle, buffers, buffer, 0);
    // Drops whatever was built and goes back to the default resources. The caller gets the
    // original error, whatever the fallback returns.
    if (status != HUX_SUCCESS) {
        (void)_HuxQuorinFreeTransmitResources(Handle);
        (void)_HuxQuorinAllocateTransmitResources(Handle, kDefaultAmount, nullptr);
        return status;
    }
    auto* blast = static_cast<HUX_BLAST_INFO*>(HUX_ALLOC(sizeof(HUX_BLAST_INFO)));
    if (blast != nullptr) {
        blast->PacketIndex = 0;
        blast->PacketsPerBuffer = buffer / slot;
        // Holds the rounded slot size, not the caller's value, to match PacketsPerBuffer: 10 slots
        // of 1536 take 15360 of 16384 bytes.
        blast->MaxPacketSize = slot;
    }
    Handle->TxControl.BlastAllocInfo = blast;
    quorin->CurrentTxQueue = 0;
    return HUX_SUCCESS;
}

// ---- release ------------------------------------------------------------------------------------

HUX_STATUS _HuxQuorinFreeTransmitResourcesPerQueue(HUX_ADAPTER_HANDLE Handle, QUORIN_TX_CONTROL_STRUCT* TxControl) {
    // The allocator decides by TxDescVirtual and TxHeadVirtual whether a part is missing, so both
    // must be nulled once freed; otherwise the next allocation would keep using released memory.
    if (TxControl == nullptr)
        return HUX_SUCCESS;
    HuxMaskedDebugPrint(kFreeMask, "Freeing TX descriptors.\n");
    FreeDma(Handle, TxControl->TxDescVirtual);
    TxControl->TxDescVirtual = nullptr;
    TxControl->TxDescPhysical = 0;
    HuxMaskedDebugPrint(kFreeMask, "Freeing TX Head write-back memory.\n");
    FreeDma(Handle, TxControl->TxHeadVirtual);
    TxControl->TxHeadVirtual = nullptr;
    TxControl->TxHeadPhysical = 0;
    HUX_FREE(TxControl->BufferIndex);
    TxControl->BufferIndex = nullptr;
    return HUX_SUCCESS;
}

// Walks all NumberOfTxQueues records, not the HuxGetTxQueueCount value that bounds allocation, so
// rings are still found if that count has dropped since.
HUX_STATUS _HuxQuorinFreeTransmitResources(HUX_ADAPTER_HANDLE Handle) {
    HUX_QUORIN_INTERFACE* quorin = _HuxQuorinInterface(Handle);
    if (quorin != nullptr && quorin->TxControl != nullptr) {
        for (UINT32 q = 0; q < quorin->NumberOfTxQueues; ++q)
            (void)_HuxQuorinFreeTransmitResourcesPerQueue(Handle, &quorin->TxControl[q]);
    }
    // Then the adapter's transmit-buffer pool and blast record.
    return _HuxFreeTransmitBuffers(Handle);
}

HUX_STATUS _HuxQuorinFreeReceiveResourcesPerQueue(HUX_ADAPTER_HANDLE Handle, UINT32 Queue) {
    HUX_QUORIN_INTERFACE* quorin = _HuxQuorinInterface(Handle);
    if (quorin == nullptr || quorin->RxControl == nullptr || Queue >= quorin->NumberOfRxQueues)
        return kResourceUnavailable;
    QUORIN_RX_CONTROL_STRUCT& rx = quorin->RxControl[Queue];
    if (rx.RxDescVirtual != nullptr) {
        HuxMaskedDebugPrint(kFreeMask, "Freeing RX descriptors.\n");
        FreeDma(Handle, rx.RxDescVirtual);
    }
    rx.RxDescVirtual = nullptr;
    rx.RxDescPhysical = 0;
    if (rx.RxBuffersVirtual != nullptr) {
        HuxMaskedDebugPrint(kFreeMask, "Freeing RX buffers.\n");
        // Must run before the pointer array itself is freed. Null entries left by a fill that
        // broke off are passed over by FreeDma.
        for (UINT32 i = 0; i < rx.RxNumBuffers; ++i) {
            FreeDma(Handle, rx.RxBuffersVirtual[i]);
            rx.RxBuffersVirtual[i] = nullptr;
            if (rx.RxBuffersPhysical != nullptr)
                rx.RxBuffersPhysical[i] = 0;
        }
        HUX_FREE(rx.RxBuffersVirtual);
        rx.RxBuffersVirtual = nullptr;
    }
    HUX_FREE(rx.RxBuffersPhysical);
    rx.RxBuffersPhysical = nullptr;
    HUX_FREE(rx.RxDescStored);
    rx.RxDescStored = nullptr;
    // With the count back at 0, a later release that finds a new but not yet cleared pointer array
    // walks none of its entries.
    rx.RxNumBuffers = 0;
    return HUX_SUCCESS;
}

// Covers every receive queue, including those set up through the per-queue call.
HUX_STATUS _HuxQuorinFreeReceiveResources(HUX_ADAPTER_HANDLE Handle) {
    HUX_QUORIN_INTERFACE* quorin = _HuxQuorinInterface(Handle);
    if (quorin != nullptr && quorin->RxControl != nullptr) {
        for (UINT32 q = 0; q < quorin->NumberOfRxQueues; ++q)
            (void)_HuxQuorinFreeReceiveResourcesPerQueue(Handle, q);
    }
    return HUX_SUCCESS;
}
