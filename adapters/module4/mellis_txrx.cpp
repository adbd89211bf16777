// The queue-pair family's transmit and receive: the doorbells, the
// transmit-buffer pool and receive buffers, single and confirmed
// transmission through the NIC queue pair's send ring, the bulk load and
// send of one repeated packet, reception, the queue counts and the port's
// transmit and receive enables.
#include <cstring>

#include "core/huxtxpool.h"
#include "mellis_i.h"

using namespace hux_mellis;

namespace mellis_txrx {

// Moves frames between caller memory and the NIC queue pair's rings. A send copies the frame into
// a pool buffer, records that buffer's index for the current ring slot, writes the send entry and
// then rings the work doorbell; the confirming form also waits for the completion. Receive works
// the other way: a completion supplies the length, the entry at the receive tail names the buffer,
// and the slot is posted again after the copy. The transmit pool, index array and receive buffers
// must be allocated before the rings are used, and the receive ring must be filled before
// reception. Ring tails and the index array are shared state with no locking here.
constexpr UINT32 kFrameMask = 0x20;
constexpr UINT32 kBufferMask = 0x200000;
constexpr UINT32 kTransmitProgressMask = 0x100000;
constexpr UINT32 kDefault = 0xFFFFFFFFu;
constexpr UINT32 kNoBuffer = 0xFFFFFFFFu;
constexpr UINT32 kWqeBytes = 64;
constexpr UINT32 kDefaultTxBufferIndexes = 64;
constexpr UINT32 kReceivePostedAtStart = 30;
constexpr UINT32 kConfirmedFlag = 8;

// Whether `Count` records of `Bytes` each fit one allocation of the
// library's 32-bit sizes (computed wide: a caller's amount must not wrap
// the size of the array that then holds it).
bool ArrayFits(UINT32 Count, size_t Bytes) { return static_cast<UINT64>(Count) * Bytes <= 0xFFFFFFFFu; }

// min(4096, the largest contiguous allocation): transmit and receive
// buffers alike.
UINT32 BufferBytes() {
    // The smaller value wins: a limit of 2048 gives 2048-byte buffers, a limit of 65536 gives
    // 4096. Allocation, receive descriptors and the clearing after a receive all call this
    // function, so the three sizes agree.
    const UINT32 largest = HuxGetMaximumContiguousAllocationSize();
    return largest < 4096 ? largest : 4096u;
}

bool PoolEmpty(HUX_ADAPTER_HANDLE Handle) {
    return Handle->TxControl.Buffers == nullptr || Handle->TxControl.Count == 0;
}

// A ring whose size was not recorded counts as kRingEntries long. This also keeps the tail
// arithmetic, which takes a remainder by this value, from dividing by zero.
UINT32 RingSize(const MELLIS_SW_WQ_CONTEXT& Ring) { return Ring.Size != 0 ? Ring.Size : kRingEntries; }

// The send ring is there to be written: the data path was started.
bool SendRingReady(const MELLIS_SW_QP_CONTEXT* Qp) {
    // The index array is part of the test because each send stores its pool buffer number there
    // before the entry is written. It comes from _HuxMellisAllocateTransmitResources, so a ring
    // without that call is not ready.
    return Qp != nullptr && Qp->SQ.BaseVirtual != nullptr && Qp->TxBufferIndex != nullptr;
}

UINT32 TransmitResources(HUX_ADAPTER_HANDLE Handle, UINT32 Queue) {
    UINT32 resources = 0;
    // A failed query counts as no resources, so the bulk paths load or send nothing instead of
    // working from an unknown number.
    if (HuxGetTransmitResourceCountOnQueue(Handle, Queue, &resources) != 0)
        return 0;
    return resources;
}

void WriteSendEntry(MELLIS_SW_QP_CONTEXT* Qp, const mellis_sq_wqe& Entry) {
    // The entry goes to the slot at the tail and the tail then moves on, wrapping to 0 after the
    // last slot. Callers must store TxBufferIndex[Tail] before calling, since afterwards the tail
    // names the next slot. No doorbell is rung here.
    DmaWrite(Qp->SQ.BaseVirtual + kWqeBytes * Qp->SQ.Tail, &Entry, sizeof Entry);
    Qp->SQ.Tail = (Qp->SQ.Tail + 1) % RingSize(Qp->SQ);
}

// Describes a frame held in one fragment, so the total length and the fragment length are the
// same. The fragment length sits in the upper 16 bits: 1514 (0x5EA) becomes 0x05EA0000. Lengths
// must therefore stay below 65536, which the callers ensure by checking against the pool buffer
// size.
mellis_sq_wqe SendEntry(UINT32 Length, UINT64 Buffer, bool Confirmed) {
    mellis_sq_wqe entry{};
    entry.checksum_lso_ctrl = Confirmed ? 0x80000000u : 0u;
    entry.total_payload_len = Length;
    entry.tag_val_frag0_len = Length << 16;
    entry.frag0_addr = Buffer;
    return entry;
}

} // namespace mellis_txrx

using namespace mellis_txrx;

// ---- doorbells ---------------------------------------------------------------------------------

void _HuxMellisPostTransmitWorktoHw(HUX_ADAPTER_HANDLE Handle, UINT32 QueueId, UINT32 Count) {
    (void)HuxWriteMacRegister32(Handle, kWorkDoorbell, (QueueId & 0x3FFFFu) | 0x800000u | Count << 24);
}

// The count occupies the top eight bits and the queue number the low 18: queue 5 with count 30
// gives 0x1E000005. The transmit doorbell uses the same register and differs by having bit 23 set,
// so one transmit entry on queue 5 gives 0x01800005. Counts above 255 would lose their upper bits.
void _HuxMellisPostReceiveWorktoHw(HUX_ADAPTER_HANDLE Handle, UINT32 QueueId, UINT32 Count) {
    (void)HuxWriteMacRegister32(Handle, kWorkDoorbell, Count << 24 | (QueueId & 0x3FFFFu));
}

// The count starts at bit 16 and the completion queue number is cut to 15 bits: queue 3 with count
// 2 gives 0x20020003. A count of 8192 or more would run into the fixed bit 29.
void _HuxMellisPostCompletionEntriestoHw(HUX_ADAPTER_HANDLE Handle, UINT32 CqId, UINT32 Count) {
    (void)HuxWriteMacRegister32(Handle, kCompletionDoorbell, 0x20000000u | Count << 16 | (CqId & 0x7FFFu));
}

// ---- queues, counts and enables -----------------------------------------------------------------

UINT32 _HuxMellisGetTxQueueCount(HUX_ADAPTER_HANDLE Handle) { return MellisInterfaceOf(Handle)->NumberOfTxQueues; }
UINT32 _HuxMellisGetRxQueueCount(HUX_ADAPTER_HANDLE Handle) { return MellisInterfaceOf(Handle)->NumberOfRxQueues; }

// The answer is the fixed ring length, whatever the handle or queue; free entries are not
// considered.
HUX_STATUS _HuxMellisGetTransmitDescriptorCountOnQueue(HUX_ADAPTER_HANDLE, UINT32, UINT32* Count) {
    if (Count == nullptr)
        return HUX_INVALID_PARAMETER;
    *Count = kRingEntries;
    return HUX_SUCCESS;
}

HUX_STATUS _HuxMellisGetTxResourceAllocationAmount(HUX_ADAPTER_HANDLE Handle, UINT32* Amount) {
    if (Amount == nullptr)
        return HUX_INVALID_PARAMETER;
    // Without a queue pair the amount is still written, as 0, so a caller that ignores the status
    // does not read an unset value.
    if (MellisQpOf(Handle) == nullptr) {
        *Amount = 0;
        return kResourceUnavailable;
    }
    *Amount = kRingEntries;
    return HUX_SUCCESS;
}

HUX_STATUS _HuxMellisSetTransmitUnit(HUX_ADAPTER_HANDLE Handle, BOOLEAN Enable) {
    IndexedWrite(Handle, MellisPortBase(Handle) + kTransmitEnable, Enable ? 1u : 0u);
    return HUX_SUCCESS;
}

HUX_STATUS _HuxMellisSetReceiveUnit(HUX_ADAPTER_HANDLE Handle, BOOLEAN Enable) {
    IndexedWrite(Handle, MellisPortBase(Handle) + kReceiveEnable, Enable ? 1u : 0u);
    return HUX_SUCCESS;
}

HUX_STATUS _HuxMellisSetCurrentTxQueue(HUX_ADAPTER_HANDLE Handle, UINT32 Queue) {
    HUX_MELLIS_INTERFACE* mellis = MellisInterfaceOf(Handle);
    if (Queue >= mellis->NumberOfTxQueues || mellis->QpSwContext == nullptr)
        return HUX_INVALID_PARAMETER;
    // Selecting a queue also makes sure it can send: amount 0 asks for the default sizes, and a
    // pool or index array that already exists is kept. The allocation's status reaches the caller
    // only while the queue pair has no QpContext.
    mellis->CurrentTxQueue = Queue;
    const HUX_STATUS status = _HuxMellisAllocateTransmitResources(Handle, 0, nullptr);
    return MellisQpOf(Handle)->QpContext != nullptr ? HUX_SUCCESS : status;
}

HUX_STATUS _HuxMellisSetCurrentRxQueue(HUX_ADAPTER_HANDLE Handle, UINT32 Queue) {
    HUX_MELLIS_INTERFACE* mellis = MellisInterfaceOf(Handle);
    // A bad receive queue is reported as kHandleInvalid, whereas the transmit counterpart returns
    // HUX_INVALID_PARAMETER; callers that compare codes must expect both.
    if (Queue >= mellis->NumberOfRxQueues || mellis->QpSwContext == nullptr)
        return kHandleInvalid;
    mellis->CurrentRxQueue = Queue;
    return _HuxMellisAllocateReceiveResourcesPerQueue(Handle, 0, nullptr, Queue);
}

// ---- buffers ----------------------------------------------------------------------------------------

HUX_STATUS _HuxMellisAllocateTransmitResources(HUX_ADAPTER_HANDLE Handle, UINT32 Amount, void* CustomData) {
    (void)CustomData;
    // Zero and all ones both ask for the default, which differs by resource: kRingEntries pool
    // buffers, but kDefaultTxBufferIndexes index slots.
    const bool by_default = Amount == 0 || Amount == kDefault;
    // An amount whose pool records or buffer indexes no allocation can hold
    // is refused before anything is allocated.
    if (!by_default && (!ArrayFits(Amount, sizeof(HUX_TX_BUFFER)) || !ArrayFits(Amount, sizeof(UINT32))))
        return kAllocationFailed;
    HUX_STATUS status = HUX_SUCCESS;
    // The pool is only built when there is none, so a later call with a different amount does not
    // resize it.
    if (PoolEmpty(Handle))
        status = _HuxAllocateTransmitBuffers(Handle, by_default ? kRingEntries : Amount, BufferBytes(), 0);
    MELLIS_SW_QP_CONTEXT* qp = MellisQpOf(Handle);
    // The index array is handled separately from the pool, so it is created even when the pool
    // allocation has just failed. That earlier failure is still what the function returns at the
    // end.
    if (qp != nullptr && qp->TxBufferIndex == nullptr) {
        // One entry per send-ring entry at least: the ring indexes it.
        UINT32 entries = by_default ? kDefaultTxBufferIndexes : Amount;
        if (entries < kRingEntries)
            entries = kRingEntries;
        qp->TxBufferIndex = static_cast<UINT32*>(HUX_ALLOC(entries * sizeof(UINT32)));
        // A failure here leaves the pool allocated; _HuxMellisFreeTransmitResources releases it.
        if (qp->TxBufferIndex == nullptr)
            return kAllocationFailed;
        // Buffer number 0 is a real pool index, so unused slots are marked with kNoBuffer rather
        // than zero.
        for (UINT32 i = 0; i < entries; ++i)
            qp->TxBufferIndex[i] = kNoBuffer;
    }
    return status;
}

HUX_STATUS _HuxMellisFreeTransmitResources(HUX_ADAPTER_HANDLE Handle) {
    MELLIS_SW_QP_CONTEXT* qp = MellisQpOf(Handle);
    if (qp != nullptr && qp->TxBufferIndex != nullptr) {
        HUX_FREE(qp->TxBufferIndex);
        // Clearing the pointer makes SendRingReady refuse sends until the resources are allocated
        // again, and makes a second free skip the array.
        qp->TxBufferIndex = nullptr;
    }
    return _HuxFreeTransmitBuffers(Handle);
}

HUX_STATUS _HuxMellisAllocateReceiveResources(HUX_ADAPTER_HANDLE Handle, UINT32 Amount, void* CustomData) {
    // With no queue pair there is nothing to attach buffers to, and this counts as success, not as
    // an error.
    if (MellisQpOf(Handle) == nullptr)
        return HUX_SUCCESS;
    return _HuxMellisAllocateReceiveResourcesPerQueue(Handle, Amount, CustomData, 0);
}

HUX_STATUS _HuxMellisAllocateReceiveResourcesPerQueue(HUX_ADAPTER_HANDLE Handle, UINT32 Amount, void* CustomData,
                                                      UINT32 Queue) {
    (void)CustomData;
    MELLIS_SW_QP_CONTEXT* qp = MellisQpOf(Handle);
    if (qp == nullptr)
        return HUX_SUCCESS;
    // The receive ring describes 32 buffers: a smaller amount would leave
    // entries without one.
    if (Amount == kDefault || Amount < kRingEntries)
        Amount = kRingEntries;
    // Existing buffers are kept, so repeated calls, such as each receive queue selection, neither
    // leak the arrays nor change their size.
    if (qp->RxBuffersVirtual != nullptr)
        return HUX_SUCCESS;
    // An amount whose address arrays no allocation can hold is refused
    // before anything is allocated.
    if (!ArrayFits(Amount, sizeof(UINT64)) || !ArrayFits(Amount, sizeof(UINT8*)))
        return kAllocationFailed;
    qp->RxBuffersPhysical = static_cast<UINT64*>(HUX_ALLOC(Amount * sizeof(UINT64)));
    qp->RxBuffersVirtual = static_cast<UINT8**>(HUX_ALLOC(Amount * sizeof(UINT8*)));
    // The two arrays are used as a pair, so losing either one releases both and clears the
    // pointers. The next call then starts afresh.
    if (qp->RxBuffersPhysical == nullptr || qp->RxBuffersVirtual == nullptr) {
        HUX_FREE(qp->RxBuffersPhysical);
        HUX_FREE(qp->RxBuffersVirtual);
        qp->RxBuffersPhysical = nullptr;
        qp->RxBuffersVirtual = nullptr;
        return kAllocationFailed;
    }
    // Both arrays are cleared before any buffer is allocated. If the loop below stops early, the
    // clean-up walks the whole array and must find null in the unfilled slots, not stray pointers.
    std::memset(qp->RxBuffersPhysical, 0, Amount * sizeof(UINT64));
    std::memset(qp->RxBuffersVirtual, 0, Amount * sizeof(UINT8*));
    // The count is set before the loop because the clean-up uses it as its bound. If buffer 5
    // fails, buffers 0 to 4 are still found and released.
    qp->RxNumBuffers = Amount;
    const UINT32 bytes = BufferBytes();
    for (UINT32 i = 0; i < Amount; ++i) {
        UINT64 physical = 0;
        auto* buffer =
            static_cast<UINT8*>(_HuxAllocateDeviceDmaMemory(Handle, bytes, 4096, &physical, __FILE__, __LINE__));
        if (buffer == nullptr) {
            HuxMaskedDebugPrint(kBufferMask, "HuxMellisAllocateReceiveResources: Rx Buffer Alloc Failed\n");
            _HuxMellisFreeReceiveResourcesPerQueue(Handle, Queue);
            return kAllocationFailed;
        }
        (void)HuxKMemset(buffer, 0, bytes);
        qp->RxBuffersVirtual[i] = buffer;
        qp->RxBuffersPhysical[i] = physical;
    }
    return HUX_SUCCESS;
}

void _HuxMellisFreeReceiveResourcesPerQueue(HUX_ADAPTER_HANDLE Handle, UINT32 Queue) {
    (void)Queue;
    MELLIS_SW_QP_CONTEXT* qp = MellisQpOf(Handle);
    if (qp == nullptr)
        return;
    HuxMaskedDebugPrint(kBufferMask, "Freeing RX buffers.\n");
    // The buffers go first, since the arrays hold the only pointers to them that this code keeps.
    // Without the arrays the walk is skipped.
    if (qp->RxBuffersVirtual != nullptr)
        for (UINT32 i = 0; i < qp->RxNumBuffers; ++i) {
            _HuxFreeDeviceDmaMemory(Handle, qp->RxBuffersVirtual[i], __FILE__, __LINE__);
            qp->RxBuffersVirtual[i] = nullptr;
            qp->RxBuffersPhysical[i] = 0;
        }
    HUX_FREE(qp->RxBuffersPhysical);
    HUX_FREE(qp->RxBuffersVirtual);
    qp->RxBuffersPhysical = nullptr;
    qp->RxBuffersVirtual = nullptr;
    // A zero count and null arrays return the queue pair to the state the allocator expects, and
    // make reception refuse to run.
    qp->RxNumBuffers = 0;
}

HUX_STATUS _HuxMellisFreeReceiveResources(HUX_ADAPTER_HANDLE Handle) {
    for (UINT32 queue = 0; queue < MellisInterfaceOf(Handle)->NumberOfRxQueues; ++queue)
        _HuxMellisFreeReceiveResourcesPerQueue(Handle, queue);
    return HUX_SUCCESS;
}

// ---- receive set-up ---------------------------------------------------------------------------

HUX_STATUS _HuxMellisSetupTxRxResources(HUX_ADAPTER_HANDLE Handle) {
    MELLIS_SW_QP_CONTEXT* qp = MellisQpOf(Handle);
    // Needs both the ring memory and the buffers. If either is absent, nothing is written or
    // posted and the call still succeeds.
    if (qp == nullptr || qp->RQ.BaseVirtual == nullptr || qp->RxBuffersPhysical == nullptr)
        return HUX_SUCCESS;
    qp->ReceiveDataPending = FALSE;
    const UINT32 bytes = BufferBytes();
    // Entry i always receives buffer i. Reception relies on this pairing when it uses the ring
    // position as the buffer index.
    for (UINT32 i = 0; i < RingSize(qp->RQ); ++i) {
        mellis_rq_wqe entry{};
        entry.frag1_frag0_len = bytes;
        entry.frag0_addr = qp->RxBuffersPhysical[i];
        DmaWrite(qp->RQ.BaseVirtual + kWqeBytes * i, &entry, sizeof entry);
    }
    // Software starts again at entry 0, in step with the ring just rewritten. The doorbell comes
    // last so that the NIC is not offered entries before their addresses are in place.
    qp->RQ.Head = 0;
    qp->RQ.Tail = 0;
    _HuxMellisPostReceiveWorktoHw(Handle, MellisNicQueueId(Handle), kReceivePostedAtStart);
    return HUX_SUCCESS;
}

HUX_STATUS _HuxMellisGetReceiveResourceCountOnQueue(HUX_ADAPTER_HANDLE Handle, UINT32 Queue, UINT32* Count) {
    (void)Queue;
    MELLIS_SW_CQ_CONTEXT* cq = MellisCqOf(Handle, 1);
    if (Count == nullptr)
        return HUX_INVALID_PARAMETER;
    if (cq == nullptr || cq->BaseVirt == nullptr)
        return HUX_SUCCESS;
    UINT32 words[kNicCqEntries];
    // The scan is capped at the local array's length, so a larger recorded queue size cannot
    // overrun it.
    const UINT32 entries = cq->Size < kNicCqEntries ? cq->Size : kNicCqEntries;
    ReadNicCompletionWords(cq->BaseVirt, entries, words);
    for (UINT32 i = 0; i < entries; ++i) {
        const UINT32 word = words[i];
        // Works on the copied words only: entries without the valid bit are passed over, send
        // completions are merely logged, and receive completions with an error bit are left out of
        // the count.
        if ((word & kCqeValid) == 0)
            continue;
        if ((word & kNicCqeSend) != 0) {
            HuxMaskedDebugPrint(kTransmitProgressMask, "Transmit CQE found\n");
        } else if ((word & kNicCqeErrorMask) == 0) {
            HuxMaskedDebugPrint(kFrameMask, "Receive CQE found\n");
            // The count is added to the caller's value, not stored over it, so the caller must
            // start it at 0 to get a plain total. Starting at 2 with three good receives gives 5.
            ++*Count;
        }
    }
    return HUX_SUCCESS;
}

// ---- transmit ---------------------------------------------------------------------------------------

HUX_STATUS _HuxMellisTransmitDataOnQueueBase(HUX_ADAPTER_HANDLE Handle, UINT32 Queue, void* Data, UINT32 Length,
                                             UINT32 Flags) {
    MELLIS_SW_QP_CONTEXT* qp = MellisQpOf(Handle);
    if (!SendRingReady(qp))
        return kResourceUnavailable;
    // A frame that does not fit a pool buffer is refused before any copy.
    if (Data == nullptr || Length > Handle->TxControl.Size)
        return HUX_INVALID_PARAMETER;
    // The buffer is taken only after the ring and length checks, so a refused frame leaves nothing
    // held in the pool.
    UINT32 buffer = _HuxGetNextAvailableTransmitBuffer(Handle, Queue);
    if (buffer == kNoBuffer)
        return kResourceUnavailable;
    const HUX_TX_BUFFER& pooled = Handle->TxControl.Buffers[buffer];
    (void)HuxUtoKMemcpy(pooled.VirtualAddress, Data, Length);
    // Recorded at the current tail before WriteSendEntry moves it, which ties the pool buffer to
    // the slot that uses it.
    qp->TxBufferIndex[qp->SQ.Tail] = buffer;
    WriteSendEntry(qp, SendEntry(Length, pooled.PhysicalAddress, (Flags & kConfirmedFlag) != 0));
    // The doorbell must follow the entry write, or the NIC could fetch a slot that still holds old
    // contents.
    _HuxMellisPostTransmitWorktoHw(Handle, MellisNicQueueId(Handle), 1);
    ++qp->UnackedSqWqes;
    return HUX_SUCCESS;
}

HUX_STATUS _HuxMellisTransmitDataOnQueue(HUX_ADAPTER_HANDLE Handle, UINT32 Queue, void* Data, UINT32 Length,
                                         UINT32* Flags) {
    // Even the plain send takes the confirming library route, so the caller gets the result of
    // that call and not just of queuing the frame.
    return HuxTransmitDataOnQueueAndConfirm(Handle, Queue, Data, Length, 500, Flags);
}

HUX_STATUS _HuxMellisTransmitDataOnQueueAndConfirm(HUX_ADAPTER_HANDLE Handle, UINT32 Queue, void* Data, UINT32 Length,
                                                   UINT32 Timeout, UINT32* Flags) {
    // The completion wait has its own bound; the time-out is not used.
    (void)Timeout;
    // The confirmed flag is added to a local copy: flags of 1 become 9, and the caller's value is
    // unchanged. SendEntry turns the flag into the top control bit of the entry.
    const UINT32 flags = (Flags != nullptr ? *Flags : 0u) | kConfirmedFlag;
    const HUX_STATUS status = _HuxMellisTransmitDataOnQueueBase(Handle, Queue, Data, Length, flags);
    if (status != 0)
        return status;
    return _HuxMellisCheckCompletionForNICWqe(Handle, MellisNicQueueId(Handle), TRUE);
}

HUX_STATUS _HuxMellisLoadPackets(HUX_ADAPTER_HANDLE Handle, UINT32 Queue, void* Data, UINT32 BufferSize,
                                 UINT32 PacketSize, UINT32* PacketCount) {
    MELLIS_SW_QP_CONTEXT* qp = MellisQpOf(Handle);
    if (PacketCount == nullptr || Data == nullptr || !SendRingReady(qp))
        return HUX_INVALID_PARAMETER;
    // Zero resources end the call early with success and a zero count, before the packet size is
    // even checked.
    const UINT32 resources = TransmitResources(Handle, Queue);
    if (resources == 0) {
        // Nothing loaded: a send of the count that follows sends nothing.
        *PacketCount = 0;
        return HUX_SUCCESS;
    }
    // The packet must fit both the pool buffer it is copied to and the caller's data. The second
    // test also makes sure a copy from offset 0 stays inside that data.
    if (PacketSize > Handle->TxControl.Size || PacketSize > BufferSize)
        return HUX_INVALID_PARAMETER;
    const UINT32 buffer = _HuxGetNextAvailableTransmitBuffer(Handle, Queue);
    if (buffer == kNoBuffer)
        return kResourceUnavailable;
    const UINT32 ring = RingSize(qp->SQ);
    // An all-ones count asks for a full ring; other counts are limited by the resources. With 20
    // resources, a request for 50 becomes 20 and a request for 10 stays 10. The caller sees the
    // adjusted number.
    const UINT32 count = *PacketCount == kDefault ? ring : (*PacketCount < resources ? *PacketCount : resources);
    *PacketCount = count;
    if (count == 0) {
        // No entry takes the buffer: it goes back to the pool rather than
        // staying held by nothing.
        UINT32 unused = buffer;
        (void)_HuxReleaseTransmitBufferAt(Handle, &unused, Queue);
        return HUX_SUCCESS;
    }
    // One pool buffer serves the whole load: the entry is built once and each slot written below
    // points at the same physical address.
    const HUX_TX_BUFFER& pooled = Handle->TxControl.Buffers[buffer];
    const mellis_sq_wqe entry = SendEntry(PacketSize, pooled.PhysicalAddress, true);
    const UINT8* source = static_cast<const UINT8*>(Data);
    // Steps through the caller's data one packet at a time. With 3500 bytes and packets of 1000,
    // the offsets run 0, 1000, 2000 and then 0 again, because 3000 + 1000 would pass the end.
    UINT32 offset = 0;
    for (UINT32 i = 0; i < count && i < ring; ++i) {
        // Back to the start when the next packet would pass the caller's
        // buffer.
        if (offset + PacketSize > BufferSize)
            offset = 0;
        HuxMaskedDebugPrint(kFrameMask, "Copying buffer offset %d to descriptor index %d for packetsize %d\n",
                            static_cast<int>(offset), static_cast<int>(qp->SQ.Tail), static_cast<int>(PacketSize));
        (void)HuxUtoKMemcpy(pooled.VirtualAddress, source + offset, PacketSize);
        // Taking the buffer covers the first slot, and each further slot adds a reference: four
        // packets make three increments. The shared buffer is thus held once per entry that uses
        // it.
        if (i > 0)
            (void)_HuxIncrementTransmitBufferReferenceAt(Handle, buffer, Queue);
        qp->TxBufferIndex[qp->SQ.Tail] = buffer;
        WriteSendEntry(qp, entry);
        offset += PacketSize;
    }
    // Entries are written but no doorbell has been rung; _HuxMellisTransmitPackets does that.
    return HUX_SUCCESS;
}

HUX_STATUS _HuxMellisTransmitPackets(HUX_ADAPTER_HANDLE Handle, UINT32 Queue, void* Data, UINT32 BufferSize,
                                     UINT32 PacketSize, UINT32* PacketCount) {
    MELLIS_SW_QP_CONTEXT* qp = MellisQpOf(Handle);
    if (PacketCount == nullptr || !SendRingReady(qp))
        return HUX_INVALID_PARAMETER;
    HUX_STATUS status = HUX_SUCCESS;
    // With data, the packets are loaded first and then announced. Without data, only the doorbells
    // are rung, for entries that an earlier load left in the ring.
    if (Data != nullptr) {
        status = _HuxMellisLoadPackets(Handle, Queue, Data, BufferSize, PacketSize, PacketCount);
        if (status != 0)
            return status;
        HuxMaskedDebugPrint(kFrameMask, "Packet Count from HuxLoadPackets = %d\n", static_cast<int>(*PacketCount));
    } else {
        const UINT32 resources = TransmitResources(Handle, Queue);
        // This also resolves an all-ones count, which is larger than any smaller resource number
        // and so becomes that number.
        if (*PacketCount > resources)
            *PacketCount = resources;
        HuxMaskedDebugPrint(kFrameMask, "Packet Count = %d\n", static_cast<int>(*PacketCount));
    }
    const UINT32 ring = RingSize(qp->SQ);
    // One entry stays free.
    if (*PacketCount == ring)
        --*PacketCount;
    // Each packet gets its own doorbell with a count of 1, and the unacknowledged total rises in
    // step with the doorbells rather than with the loading.
    for (UINT32 i = 0; i < *PacketCount && i < ring; ++i) {
        _HuxMellisPostTransmitWorktoHw(Handle, MellisNicQueueId(Handle), 1);
        ++qp->UnackedSqWqes;
    }
    return status;
}

// ---- receive ----------------------------------------------------------------------------------------

HUX_STATUS _HuxMellisReceiveDataOnQueue(HUX_ADAPTER_HANDLE Handle, UINT32 Queue, void* Buffer, UINT32* Length,
                                        UINT32* ReceiveFlags) {
    (void)Queue;
    (void)ReceiveFlags;
    HuxMaskedDebugPrint(kFrameMask, "In HuxReceiveDataAndDescriptorOnQueue function\n");
    MELLIS_SW_QP_CONTEXT* qp = MellisQpOf(Handle);
    if (qp == nullptr || qp->RQ.BaseVirtual == nullptr || qp->RxBuffersVirtual == nullptr)
        return kQueueInitFailed;
    const UINT32 nic = MellisNicQueueId(Handle);
    UINT32 packet_length = 0;
    // On any non-zero status the function leaves before touching the tail, the buffer or the
    // doorbell, so a call that finds no packet can simply be repeated.
    const HUX_STATUS status = _HuxMellisCheckCompletionForReceiveWqe(Handle, nic, &packet_length);
    if (status != 0)
        return status;
    const UINT32 e = qp->RQ.Tail;
    mellis_rq_wqe entry{};
    DmaRead(&entry, qp->RQ.BaseVirtual + kWqeBytes * e, sizeof entry);
    // The tail moves for every completed packet, even if the caller gave no usable buffer; such a
    // packet is dropped. Holding the tail back would put later packets out of step with their
    // buffers.
    qp->RQ.Tail = (e + 1) % RingSize(qp->RQ);
    if (Buffer != nullptr && Length != nullptr && *Length != 0 && e < qp->RxNumBuffers) {
        // On entry *Length is the caller's capacity, and on return the bytes copied. A 1514-byte
        // packet read with a capacity of 1000 yields 1000, and the rest is discarded when the
        // buffer is cleared.
        UINT32 take = *Length < packet_length ? *Length : packet_length;
        if (take > Handle->MaxPacketSize)
            take = Handle->MaxPacketSize;
        (void)HuxKtoUMemcpy(Buffer, qp->RxBuffersVirtual[e], take);
        (void)HuxKMemset(qp->RxBuffersVirtual[e], 0, BufferBytes());
        HuxMaskedDebugPrint(kFrameMask, "%d) Length of packet = %d\n", static_cast<int>(e),
                            static_cast<int>(packet_length));
        *Length = take;
    }
    // The slot is handed back only after its data has been copied out and cleared, so a new frame
    // cannot land in it too early. One post per packet taken keeps the number posted at start-up
    // level.
    _HuxMellisPostReceiveWorktoHw(Handle, nic, 1);
    return status;
}
