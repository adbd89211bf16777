// The queue-pair family's data-path structures: the control queue pair
// through which the controller's firmware creates everything else, the
// control and NIC completion queues, the completion-event queue (CEQ), the
// NIC queue pair, the completion checks, and the start, reset and teardown
// of the whole.
#include <cstdint>
#include <cstring>

#include "core/huxtxpool.h"
#include "mellis_i.h"

using namespace hux_mellis;

namespace mellis_i_queues {

constexpr UINT32 kStartMask = 0x800;
constexpr UINT32 kProgressMask = 0x100000;
constexpr UINT32 kErrorMask = 0x900000;
// Every block from AllocateDma starts on a 4096-byte boundary, the small context blocks included.
constexpr UINT32 kDmaAlignment = 4096;
constexpr UINT32 kControlWqeBytes = 64;
constexpr UINT32 kRingBytes = kRingEntries * kControlWqeBytes;
constexpr UINT32 kControlCqeBytes = sizeof(mellis_toe_cqe);
constexpr UINT32 kNicCqeBytes = sizeof(mellis_sq_cqe);
// With the 10 ms pause in WaitForQueueStatus, a status bit that never comes costs about 100 ms.
constexpr UINT32 kStatusPolls = 10;
// At 10 microseconds an attempt, the send wait ends after about 100 ms and the receive wait below
// after about 5 ms, not counting the reads themselves.
constexpr UINT32 kNicSendAttempts = 10000;
constexpr UINT32 kReceiveAttempts = 500;
// The control entries' first words (opcode in bits 0-5).
constexpr UINT32 kCreateCq = 0x403, kDestroyCq = 0x200405, kCreateCeq = 0x4016, kDestroyCeq = 0x18;
// By the same rule 0x258000 carries opcode 0 and 0x50002 opcode 2. The opcode passed to the
// completion check has to match the entry submitted.
constexpr UINT32 kCreateQp = 0x258000, kDestroyQp = 0x50002;

UINT32 Port(HUX_ADAPTER_HANDLE Handle) { return MellisHwOf(Handle)->lan_id; }

// The block is cleared before anyone sees it, so a fresh queue holds no entry with a valid bit
// set. On failure the result is null and each caller has to test it.
void* AllocateDma(HUX_ADAPTER_HANDLE Handle, UINT32 Bytes, UINT64* Physical) {
    void* block = _HuxAllocateDeviceDmaMemory(Handle, Bytes, kDmaAlignment, Physical, __FILE__, __LINE__);
    if (block != nullptr)
        (void)HuxKMemset(block, 0, Bytes);
    return block;
}

// Frees a DMA block and forgets it.
template <typename T> void FreeDma(HUX_ADAPTER_HANDLE Handle, T*& Block) {
    _HuxFreeDeviceDmaMemory(Handle, Block, __FILE__, __LINE__);
    Block = nullptr;
}

// The pointer is taken by reference, so only the variable passed in is cleared. Callers that pass
// a typed local copy must clear the interface's own field themselves.
template <typename T> void FreeMemory(T*& Block) {
    if (Block != nullptr)
        HUX_FREE(Block);
    Block = nullptr;
}

// ctx: the context block's address in the library's address space,
// extended to 64 bits with its sign.
UINT64 CompletionContext(const void* ContextBlock) {
    // In a 32-bit build an address of 0x80001000 becomes 0xFFFFFFFF80001000; in a 64-bit build the
    // value does not change. Going through a signed type is what copies the top bit upwards.
    return static_cast<UINT64>(static_cast<INT64>(reinterpret_cast<std::intptr_t>(ContextBlock)));
}

// Writes a control entry at the ring's tail, moves the tail on and rings
// the port's control doorbell for it.
HUX_STATUS SubmitControl(HUX_ADAPTER_HANDLE Handle, const void* Entry) {
    HUX_MELLIS_INTERFACE* mellis = MellisInterfaceOf(Handle);
    if (mellis->CqpBaseVirtual == nullptr)
        return kQueueInitFailed;
    // The entry must be in the ring before the doorbell rings, or the controller could fetch an
    // old one. It is copied, so callers may build it on the stack. With the tail at 3 it lands at
    // byte 192.
    DmaWrite(static_cast<UINT8*>(mellis->CqpBaseVirtual) + kControlWqeBytes * mellis->Cqptail, Entry, kControlWqeBytes);
    // The tail wraps to 0 after the last entry, which keeps the next write inside the ring.
    mellis->Cqptail = (mellis->Cqptail + 1) % kRingEntries;
    (void)HuxWriteMacRegister32(Handle, kWorkDoorbell, Port(Handle) | 0x1800000u);
    return HUX_SUCCESS;
}

// Up to ten looks, 10 ms apart, at the port's queue status.
bool WaitForQueueStatus(HUX_ADAPTER_HANDLE Handle, UINT32 Bit) {
    for (UINT32 i = 0; i < kStatusPolls; ++i) {
        const UINT32 status = IndexedRead(Handle, 8 * Port(Handle) + kQueueStatus);
        // The pause comes before the test, so even a bit found on the first look costs 10 ms.
        HuxDelayMilliseconds(10);
        if ((status & Bit) != 0)
            return true;
    }
    return false;
}

// Null here means that the software context itself is missing. A context whose CompletionCtx has
// been freed gives 0 as well.
UINT64 CqCookie(const MELLIS_SW_CQ_CONTEXT* Cq) { return Cq == nullptr ? 0 : CompletionContext(Cq->CompletionCtx); }

// A create or destroy entry for the NIC queue pair, submitted and its
// completion checked.
HUX_STATUS RunQpEntry(HUX_ADAPTER_HANDLE Handle, UINT32 FirstWord, UINT32 QpId, UINT64 CompletionCtx, UINT64 QpContext,
                      UINT32 Opcode) {
    mellis_cq_qp_operation_wqe entry{};
    entry.opcode_info = FirstWord;
    entry.qp_id = QpId;
    entry.completion_ctx_address = CompletionCtx;
    entry.qp_context_address = QpContext;
    // If the entry could not be submitted, no completion will arrive, so the submit error is
    // returned without looking for one.
    const HUX_STATUS status = SubmitControl(Handle, &entry);
    if (status != 0)
        return status;
    return _HuxMellisCheckCompletionForControlWqe(Handle, Port(Handle), Opcode, FALSE, nullptr);
}

// The entry at the tail is copied out whole, so the valid bit and the value tested later come from
// the same copy. The tail stays where it is; callers move it once they accept the entry.
mellis_ceq_entry ReadCeqEntry(const MELLIS_SW_CEQ_CONTEXT* Ceq) {
    mellis_ceq_entry entry{};
    DmaRead(&entry, &Ceq->BaseVirt[Ceq->Tail], sizeof entry);
    return entry;
}

// The entry's 63 bits besides the valid bit.
UINT64 CeqValue(const mellis_ceq_entry& Entry) {
    // The high word is widened before it is shifted, because shifting a 32-bit value by 32 is
    // undefined.
    return static_cast<UINT64>(Entry.cq_context_high & ~kCeqValid) << 32 | Entry.cq_context_low;
}

// The entry is taken by value, so the caller's copy keeps its valid bit. The tail must not move
// before this call, since the write goes to the entry it points at.
void ClearCeqEntry(MELLIS_SW_CEQ_CONTEXT* Ceq, mellis_ceq_entry Entry) {
    Entry.cq_context_high &= ~kCeqValid;
    DmaWrite(&Ceq->BaseVirt[Ceq->Tail], &Entry, sizeof Entry);
}

// The first entry of a NIC completion queue whose last word passes `Test`
// (the queue's size when none does).
template <typename T> UINT32 FindNicCompletion(const MELLIS_SW_CQ_CONTEXT* Cq, T&& Test) {
    // The scan works on a copy of the last words and always starts at entry 0, not at the tail.
    // Callers therefore zero the entry they take, or the next scan would find it again.
    UINT32 words[kNicCqEntries];
    const UINT32 entries = Cq->Size < kNicCqEntries ? Cq->Size : kNicCqEntries;
    ReadNicCompletionWords(Cq->BaseVirt, entries, words);
    for (UINT32 i = 0; i < entries; ++i)
        if (Test(words[i]))
            return i;
    // Size is one past the last index, so callers compare the result with Cq->Size before using it
    // as an index.
    return Cq->Size;
}

void ZeroNicCompletion(MELLIS_SW_CQ_CONTEXT* Cq, UINT32 Index) {
    (void)HuxKMemset(Cq->BaseVirt + kNicCqeBytes * Index, 0, kNicCqeBytes);
}

void FreeCompletionQueueBlocks(HUX_ADAPTER_HANDLE Handle, MELLIS_SW_CQ_CONTEXT* Cq) {
    FreeDma(Handle, Cq->BaseVirt);
    FreeDma(Handle, Cq->CompletionCtx);
}

// The physical address is cleared along with the block it belonged to, so no later entry can hand
// a freed context to the controller.
void FreeQueuePairBlocks(HUX_ADAPTER_HANDLE Handle, MELLIS_SW_QP_CONTEXT* Qp) {
    FreeDma(Handle, Qp->SQ.BaseVirtual);
    FreeDma(Handle, Qp->RQ.BaseVirtual);
    FreeDma(Handle, Qp->QpContext);
    Qp->QpCtxPhysicalAddress = 0;
}

// The ring's old contents are overwritten without being freed, so its block must be gone already.
// On failure the caller frees whatever part of the pair was built.
bool AllocateRing(HUX_ADAPTER_HANDLE Handle, MELLIS_SW_WQ_CONTEXT& Ring, MELLIS_SW_CQ_CONTEXT* Cq) {
    Ring = MELLIS_SW_WQ_CONTEXT{};
    Ring.BaseVirtual = static_cast<UINT8*>(AllocateDma(Handle, kRingBytes, &Ring.BasePhysical));
    Ring.Size = kRingEntries;
    Ring.CQPtr = Cq;
    return Ring.BaseVirtual != nullptr;
}

// The software contexts of step 1 of the start, all or none.
void FreeSwContexts(HUX_ADAPTER_HANDLE Handle) {
    HUX_MELLIS_INTERFACE* mellis = MellisInterfaceOf(Handle);
    // The event ring's address is kept inside this context, so the ring is freed first. The blocks
    // of the completion queues and the queue pair are not freed here: they must go earlier, while
    // the contexts still hold their addresses.
    auto* ceq = static_cast<MELLIS_SW_CEQ_CONTEXT*>(mellis->CeqSwContext);
    if (ceq != nullptr)
        FreeDma(Handle, ceq->BaseVirt);
    FreeMemory(ceq);
    mellis->CeqSwContext = nullptr;
    auto* cqs = static_cast<MELLIS_SW_CQ_CONTEXT*>(mellis->CqSwContext);
    FreeMemory(cqs);
    mellis->CqSwContext = nullptr;
    auto* qp = static_cast<MELLIS_SW_QP_CONTEXT*>(mellis->QpSwContext);
    FreeMemory(qp);
    mellis->QpSwContext = nullptr;
}

} // namespace mellis_i_queues

using namespace mellis_i_queues;

// The shift leaves the 63 bits that fit beside an event entry's valid bit. The same value is given
// to the controller when a queue is created and compared with CeqValue when an event arrives, so
// both sides must use this function.
UINT64 _HuxMellisCompletionContextValue(const void* ContextBlock) { return CompletionContext(ContextBlock) >> 1; }

// Ids below the NIC queue's give 0, the control queue, and the NIC queue's own id gives 1. If the
// first NIC id were 4, id 5 would give 2, which callers holding two contexts must refuse.
UINT32 _HuxMellisGetIndexfromQueue(HUX_ADAPTER_HANDLE Handle, UINT32 Queue) {
    const UINT32 first = MellisNicQueueId(Handle);
    return Queue < first ? 0u : Queue - first + 1;
}

// ---- software contexts ---------------------------------------------------------------------

HUX_STATUS _HuxMellisCreateSwQueueContextAndResource(HUX_ADAPTER_HANDLE Handle, UINT32 Index) {
    (void)Index;
    HUX_MELLIS_INTERFACE* mellis = MellisInterfaceOf(Handle);
    // The queue-pair context stands for all three, because they are built together and
    // FreeSwContexts clears them together. Later starts keep them.
    if (mellis->QpSwContext == nullptr) {
        auto* ceq = static_cast<MELLIS_SW_CEQ_CONTEXT*>(HUX_ALLOC(sizeof(MELLIS_SW_CEQ_CONTEXT)));
        mellis->CeqSwContext = ceq;
        if (ceq != nullptr) {
            std::memset(ceq, 0, sizeof *ceq);
            ceq->BaseVirt = static_cast<mellis_ceq_entry*>(
                AllocateDma(Handle, kCeqEntries * sizeof(mellis_ceq_entry), &ceq->BasePhysical));
            ceq->Size = kCeqEntries;
        }
        // One allocation holds both completion queue contexts: entry 0 for the control queue and
        // entry 1 for the NIC queue.
        mellis->CqSwContext = HUX_ALLOC(2 * sizeof(MELLIS_SW_CQ_CONTEXT));
        mellis->QpSwContext = HUX_ALLOC(sizeof(MELLIS_SW_QP_CONTEXT));
        // The four allocations are judged together, so one failure undoes the rest and the next
        // start tries again from nothing.
        if (ceq == nullptr || ceq->BaseVirt == nullptr || mellis->CqSwContext == nullptr ||
            mellis->QpSwContext == nullptr) {
            FreeSwContexts(Handle);
            return kQueueInitFailed;
        }
        std::memset(mellis->CqSwContext, 0, 2 * sizeof(MELLIS_SW_CQ_CONTEXT));
        std::memset(mellis->QpSwContext, 0, sizeof(MELLIS_SW_QP_CONTEXT));
    }
    // The resources are asked for on every start: each allocation does
    // nothing when its resources are there, and a start after one that
    // failed here gets them instead of posting receive entries without
    // buffers.
    HUX_STATUS status = _HuxMellisAllocateTransmitResources(Handle, 0xFFFFFFFFu, nullptr);
    if (status != 0) {
        HuxMaskedDebugPrint(kStartMask, "HuxMellisStartAdapter failed to allocate TX resources\n");
        return status;
    }
    status = _HuxMellisAllocateReceiveResources(Handle, 0xFFFFFFFFu, nullptr);
    if (status != 0)
        HuxMaskedDebugPrint(kStartMask, "HuxMellisStartAdapter failed to allocate RX resources\n");
    return status;
}

HUX_STATUS _HuxMellisReinitializeSwQueueContext(HUX_ADAPTER_HANDLE Handle) {
    // The blocks forgotten here are there only when a start stopped
    // part-way (a teardown frees them all): they are freed first, or the
    // start building them again would lose them for good.
    MELLIS_SW_CEQ_CONTEXT* ceq = MellisCeqOf(Handle);
    if (ceq != nullptr) {
        // The event ring is the one block kept across starts. It is wiped and its tail set to 0,
        // so that old events are not taken for new ones.
        if (ceq->BaseVirt != nullptr)
            (void)HuxKMemset(ceq->BaseVirt, 0, ceq->Size * sizeof(mellis_ceq_entry));
        ceq->Tail = 0;
        FreeDma(Handle, ceq->CeqContext);
    }
    if (MellisCqOf(Handle, 0) != nullptr) {
        for (UINT32 index = 0; index < 2; ++index)
            FreeCompletionQueueBlocks(Handle, MellisCqOf(Handle, index));
        // Size, Tail and Id go back to 0 along with the pointers. The blocks had to be freed
        // before this, as their addresses are lost here.
        std::memset(MellisCqOf(Handle, 0), 0, 2 * sizeof(MELLIS_SW_CQ_CONTEXT));
    }
    MELLIS_SW_QP_CONTEXT* qp = MellisQpOf(Handle);
    if (qp != nullptr) {
        FreeQueuePairBlocks(Handle, qp);
        qp->HeadUnackedSqWqe = 0;
        qp->UnackedSqWqes = 0;
        qp->ReceiveDataPending = FALSE;
        qp->QpContext = nullptr;
        qp->QpCtxPhysicalAddress = 0;
        qp->SQ = MELLIS_SW_WQ_CONTEXT{};
        qp->RQ = MELLIS_SW_WQ_CONTEXT{};
    }
    return HUX_SUCCESS;
}

HUX_STATUS _HuxMellisDestroyAllSwContextAndResource(HUX_ADAPTER_HANDLE Handle) {
    (void)_HuxMellisFreeTransmitResources(Handle);
    (void)_HuxMellisFreeReceiveResources(Handle);
    // The contexts go last. The hardware queues must have been destroyed before this method is
    // called, since the addresses of their blocks disappear with the contexts.
    FreeSwContexts(Handle);
    return HUX_SUCCESS;
}

// ---- creation -------------------------------------------------------------------------------

HUX_STATUS _HuxMellisCreateControlQueue(HUX_ADAPTER_HANDLE Handle, UINT32 Port) {
    // In this method the parameter Port hides the helper of the same name.
    HUX_MELLIS_INTERFACE* mellis = MellisInterfaceOf(Handle);
    UINT64 context_physical = 0, ring_physical = 0;
    // A ring left by a start that stopped part-way is used again from its
    // first entry: the controller restarts the ring whenever its context
    // address is written.
    if (mellis->CqpContext == nullptr)
        mellis->CqpContext = AllocateDma(Handle, sizeof(mellis_control_qp_context), &context_physical);
    else
        context_physical = HuxGetPhysicalMemoryAddress(mellis->CqpContext);
    if (mellis->CqpBaseVirtual == nullptr)
        mellis->CqpBaseVirtual = AllocateDma(Handle, kRingBytes, &ring_physical);
    else
        ring_physical = HuxGetPhysicalMemoryAddress(mellis->CqpBaseVirtual);
    // The tail has to agree with the controller, which begins at the first entry again once the
    // context address is written below.
    mellis->Cqptail = 0;
    // If either block is missing both are given up, so a later start never finds half a pair.
    if (mellis->CqpContext == nullptr || mellis->CqpBaseVirtual == nullptr) {
        FreeDma(Handle, mellis->CqpContext);
        FreeDma(Handle, mellis->CqpBaseVirtual);
        return kAllocationFailed;
    }
    mellis_control_qp_context context{};
    context.size_enable = 0x400;
    context.tcp_now_freq = 0;
    context.sq_address = ring_physical;
    DmaWrite(mellis->CqpContext, &context, sizeof context);
    // The context block is filled before its address is written, and the low half goes last. For
    // port 1 the high half goes to offset 0xC and the low half to 0x8.
    IndexedWrite(Handle, 8 * Port + 4, static_cast<UINT32>(context_physical >> 32));
    IndexedWrite(Handle, 8 * Port, static_cast<UINT32>(context_physical));
    if (WaitForQueueStatus(Handle, 0x100))
        return HUX_SUCCESS;
    FreeDma(Handle, mellis->CqpContext);
    FreeDma(Handle, mellis->CqpBaseVirtual);
    mellis->Cqptail = 0;
    return kTimeout;
}

HUX_STATUS _HuxMellisCreateCompletionQueue(HUX_ADAPTER_HANDLE Handle, UINT32 CqId, UINT32 CeqId) {
    const UINT32 index = _HuxMellisGetIndexfromQueue(Handle, CqId);
    MELLIS_SW_CQ_CONTEXT* cq = MellisCqOf(Handle, index);
    if (cq == nullptr || index > 1)
        return kQueueInitFailed;
    // The two queues differ in entry type as well as in length, so the byte count must pair each
    // length with its own entry size.
    const UINT32 entries = index == 0 ? kControlCqEntries : kNicCqEntries;
    const UINT32 bytes = entries * (index == 0 ? kControlCqeBytes : kNicCqeBytes);
    // An address already in BaseVirt would be overwritten, so the start runs
    // _HuxMellisReinitializeSwQueueContext before it gets here.
    cq->BaseVirt = static_cast<UINT8*>(AllocateDma(Handle, bytes, &cq->BasePhysical));
    if (cq->BaseVirt == nullptr)
        return kAllocationFailed;
    cq->Size = entries;
    cq->Ceq = MellisCeqOf(Handle);
    cq->Id = CqId;
    if (cq->CompletionCtx == nullptr) {
        UINT64 unused = 0;
        cq->CompletionCtx = static_cast<mellis_cq_context*>(AllocateDma(Handle, sizeof(mellis_cq_context), &unused));
        if (cq->CompletionCtx == nullptr) {
            FreeDma(Handle, cq->BaseVirt);
            return kAllocationFailed;
        }
    }
    const UINT64 value = _HuxMellisCompletionContextValue(cq->CompletionCtx);
    mellis_cq_context context{};
    // The id sits above the low byte and bit 0 is set: id 2 gives 0x201.
    context.cq_bitmask = static_cast<UINT16>(CqId << 8 | 1);
    context.cq_size = static_cast<UINT16>(entries);
    context.cq_base = cq->BasePhysical;
    context.cq_context_value = value;
    DmaWrite(cq->CompletionCtx, &context, sizeof context);

    mellis_cq_cq_operation_wqe entry{};
    entry.opcode_info = entries << 16 | kCreateCq;
    // The event queue's id goes in the upper half: completion queue 2 on event queue 1 gives
    // 0x10002.
    entry.cq_ceq_id = CqId | CeqId << 16;
    entry.completion_ctx_address = CompletionContext(cq->CompletionCtx);
    entry.pbl_address = cq->BasePhysical;
    entry.cq_context_val = value;
    const UINT32 port = Port(Handle);
    HUX_STATUS status = SubmitControl(Handle, &entry);
    if (status != 0)
        return status;
    // The control completion queue cannot report its own creation, so the port's status bit is
    // watched instead. If it never comes, the blocks stay recorded in the context, where the next
    // start frees them.
    if (CqId == port)
        return WaitForQueueStatus(Handle, 0x200) ? HUX_SUCCESS : kTimeout;
    status = _HuxMellisCheckCompletionForControlWqe(Handle, port, mellis_cqp_op_create_cq, FALSE, nullptr);
    if (status != 0)
        FreeCompletionQueueBlocks(Handle, cq);
    return status;
}

HUX_STATUS _HuxMellisCreateCEQueue(HUX_ADAPTER_HANDLE Handle, UINT32 CeqId) {
    MELLIS_SW_CEQ_CONTEXT* ceq = MellisCeqOf(Handle);
    if (ceq == nullptr)
        return kQueueInitFailed;
    if (ceq->CeqContext == nullptr) {
        UINT64 unused = 0;
        ceq->CeqContext = static_cast<mellis_ceq_context*>(AllocateDma(Handle, sizeof(mellis_ceq_context), &unused));
        if (ceq->CeqContext == nullptr)
            return kAllocationFailed;
        mellis_ceq_context context{};
        context.ceq_sz_valid = 0x80000020u;
        context.ceq_tail = 0;
        context.ceq_base = ceq->BasePhysical;
        DmaWrite(ceq->CeqContext, &context, sizeof context);
    }
    mellis_cq_ceq_operation_wqe entry{};
    // The id is placed from bit 8 upwards, clear of the opcode: event queue 1 gives 0x4116.
    entry.opcode_info = CeqId << 8 | kCreateCeq;
    entry.ceqe_count = kCeqEntries;
    entry.completion_ctx_address = CqCookie(MellisCqOf(Handle, 0));
    entry.pbl_address = ceq->BasePhysical;
    HUX_STATUS status = SubmitControl(Handle, &entry);
    if (status != 0)
        return status;
    // The status bit is looked for, not required.
    (void)WaitForQueueStatus(Handle, 0x800);
    // The event queue is only now being created, so no event can be required for it. SkipCeq makes
    // the check go straight to the control completion queue.
    status = _HuxMellisCheckCompletionForControlWqe(Handle, Port(Handle), mellis_cqp_op_create_ceq, TRUE, nullptr);
    if (status != 0)
        FreeDma(Handle, ceq->CeqContext);
    return status;
}

HUX_STATUS _HuxMellisCreateQueuePair(HUX_ADAPTER_HANDLE Handle, UINT32 QpId) {
    // Ids below the first NIC queue belong to the control queue pair, which is built by
    // _HuxMellisCreateControlQueue and must not be touched here.
    if (QpId < MellisNicQueueId(Handle)) {
        HuxMaskedDebugPrint(kErrorMask, "Bad QP id %d\n", static_cast<int>(QpId));
        return kQueueInitFailed;
    }
    MELLIS_SW_QP_CONTEXT* qp = MellisQpOf(Handle);
    MELLIS_SW_CQ_CONTEXT* nic = MellisCqOf(Handle, 1);
    if (qp == nullptr || nic == nullptr)
        return kQueueInitFailed;
    // Both rings report to the one NIC completion queue, so its readers tell sends from receives
    // by a bit in each entry.
    if (!AllocateRing(Handle, qp->SQ, nic) || !AllocateRing(Handle, qp->RQ, nic)) {
        FreeQueuePairBlocks(Handle, qp);
        return kAllocationFailed;
    }
    // The top three bits of the byte are kept: 0x20 gives 1.
    qp->PciFunc = static_cast<UINT32>(Handle->DeviceLocation.Bytes[1] >> 5);
    qp->QpId = QpId;
    if (qp->QpContext == nullptr) {
        qp->QpContext = static_cast<mellis_nic_qp_context*>(
            AllocateDma(Handle, sizeof(mellis_nic_qp_context), &qp->QpCtxPhysicalAddress));
        if (qp->QpContext == nullptr) {
            FreeQueuePairBlocks(Handle, qp);
            return kAllocationFailed;
        }
    }
    mellis_nic_qp_context context{};
    // The port number goes in at bit 12, so port 1 gives 0x1500.
    context.size_enable = Port(Handle) << 12 | 0x500;
    context.sq_address = qp->SQ.BasePhysical;
    context.rq_address = qp->RQ.BasePhysical;
    DmaWrite(qp->QpContext, &context, sizeof context);

    // The creation names the NIC queue's context block, while the queue pair's own context is
    // passed by physical address. The completion itself is looked for in the control queue.
    const HUX_STATUS status =
        RunQpEntry(Handle, kCreateQp, QpId, CqCookie(nic), qp->QpCtxPhysicalAddress, mellis_cqp_op_create_qp);
    if (status != 0)
        FreeQueuePairBlocks(Handle, qp);
    return status;
}

// ---- teardown -------------------------------------------------------------------------------

HUX_STATUS _HuxMellisDestroyQueuePair(HUX_ADAPTER_HANDLE Handle, UINT32 QpId) {
    if (QpId < MellisNicQueueId(Handle)) {
        HuxMaskedDebugPrint(kErrorMask, "Bad QP id %d\n", static_cast<int>(QpId));
        return HUX_SUCCESS;
    }
    MELLIS_SW_QP_CONTEXT* qp = MellisQpOf(Handle);
    // A missing context means that nothing was built, which counts as success so that teardown can
    // follow a start that stopped early.
    if (MellisCqOf(Handle, 0) == nullptr || qp == nullptr)
        return HUX_SUCCESS;
    const HUX_STATUS status = RunQpEntry(Handle, kDestroyQp, QpId, CqCookie(MellisCqOf(Handle, 0)),
                                         qp->QpCtxPhysicalAddress, mellis_cqp_op_destroy_qp);
    if (status != 0)
        HuxMaskedDebugPrint(kStartMask, "Completion for Destroy QP WQE errored out\n");
    // Whatever the completion said, the rings go.
    FreeQueuePairBlocks(Handle, qp);
    return status;
}

HUX_STATUS _HuxMellisDestroyCompletionQueue(HUX_ADAPTER_HANDLE Handle, UINT32 CqId, UINT32 CeqId) {
    const UINT32 index = _HuxMellisGetIndexfromQueue(Handle, CqId);
    MELLIS_SW_CQ_CONTEXT* cq = index > 1 ? nullptr : MellisCqOf(Handle, index);
    // A queue with neither block was never built or is already gone. Success here lets the whole
    // teardown be repeated.
    if (cq == nullptr || (cq->BaseVirt == nullptr && cq->CompletionCtx == nullptr))
        return HUX_SUCCESS;
    mellis_cq_cq_operation_wqe entry{};
    entry.opcode_info = kDestroyCq;
    entry.cq_ceq_id = CqId | CeqId << 16;
    entry.completion_ctx_address = CqCookie(cq);
    entry.pbl_address = cq->BasePhysical;
    entry.cq_context_val = _HuxMellisCompletionContextValue(cq->CompletionCtx);
    HUX_STATUS status = SubmitControl(Handle, &entry);
    // The control CQ's own destroy has nowhere to be completed.
    if (status == 0 && CqId != Port(Handle))
        status = _HuxMellisCheckCompletionForControlWqe(Handle, Port(Handle), mellis_cqp_op_destroy_cq, FALSE, nullptr);
    // The blocks are freed even when the submit or the completion failed, so the queue must be
    // created anew before it is used again.
    FreeCompletionQueueBlocks(Handle, cq);
    return status;
}

HUX_STATUS _HuxMellisDestroyCEQueue(HUX_ADAPTER_HANDLE Handle, UINT32 CeqId) {
    MELLIS_SW_CEQ_CONTEXT* ceq = MellisCeqOf(Handle);
    if (ceq == nullptr || ceq->CeqContext == nullptr)
        return HUX_SUCCESS;
    mellis_cq_ceq_operation_wqe entry{};
    entry.opcode_info = CeqId << 8 | kDestroyCeq;
    entry.ceqe_count = kCeqEntries;
    // In a full teardown the control completion queue is already gone at this point and its
    // CompletionCtx is null, so this address is 0.
    entry.completion_ctx_address = CqCookie(MellisCqOf(Handle, 0));
    entry.pbl_address = ceq->BasePhysical;
    const HUX_STATUS status = SubmitControl(Handle, &entry);
    // No completion can be read here, so a fixed pause gives the controller time to act before the
    // context block is freed.
    HuxDelayMilliseconds(10);
    FreeDma(Handle, ceq->CeqContext);
    return status;
}

HUX_STATUS _HuxMellisDestroyAllQueueAndHWContext(HUX_ADAPTER_HANDLE Handle) {
    // Queues are destroyed in an order that keeps what is still needed: the queue pair and the NIC
    // completion queue report through the control completion queue, and all destroy entries travel
    // through the control ring, which is freed last.
    const UINT32 port = Port(Handle), nic = MellisNicQueueId(Handle);
    (void)_HuxMellisDestroyQueuePair(Handle, nic);
    (void)_HuxMellisDestroyCompletionQueue(Handle, nic, port);
    (void)_HuxMellisDestroyCompletionQueue(Handle, port, port);
    (void)_HuxMellisDestroyCEQueue(Handle, port);
    HUX_MELLIS_INTERFACE* mellis = MellisInterfaceOf(Handle);
    FreeDma(Handle, mellis->CqpBaseVirtual);
    mellis->Cqptail = 0;
    FreeDma(Handle, mellis->CqpContext);
    return HUX_SUCCESS;
}

// ---- completions ------------------------------------------------------------------------------

HUX_STATUS _HuxMellisCheckCompletionForControlWqe(HUX_ADAPTER_HANDLE Handle, UINT32 Port, UINT32 Opcode,
                                                  BOOLEAN SkipCeq, UINT64* CompletionContext) {
    // The parameters Port and CompletionContext hide the helpers of those names here. A port
    // number lies below the NIC queue ids, so the index comes out as 0, the control completion
    // queue.
    MELLIS_SW_CQ_CONTEXT* cq = MellisCqOf(Handle, _HuxMellisGetIndexfromQueue(Handle, Port));
    MELLIS_SW_CEQ_CONTEXT* ceq = MellisCeqOf(Handle);
    // The completion is looked for once, after this pause, with no polling.
    HuxDelayMilliseconds(1);
    if (cq == nullptr || cq->BaseVirt == nullptr || ceq == nullptr || ceq->BaseVirt == nullptr)
        return kQueueInitFailed;
    if (!SkipCeq) {
        const mellis_ceq_entry entry = ReadCeqEntry(ceq);
        if ((entry.cq_context_high & kCeqValid) == 0)
            return kQueueInitFailed;
        // An event for another queue is left untouched, valid bit and tail included, so that it is
        // still there for its own reader.
        if (CeqValue(entry) != _HuxMellisCompletionContextValue(cq->CompletionCtx))
            return kQueueInitFailed;
        ClearCeqEntry(ceq, entry);
        ceq->Tail = (ceq->Tail + 1) % ceq->Size;
    }
    mellis_toe_cqe cqe{};
    DmaRead(&cqe, cq->BaseVirt + kControlCqeBytes * cq->Tail, sizeof cqe);
    // Four things must hold: the valid bit is set, there is no error code, the entry is marked as
    // a control completion, and its opcode is the one submitted. Otherwise the completion tail
    // stays where it is.
    if ((cqe.cqevalid_opcode & kCqeValid) == 0 || cqe.error_code != 0 || (cqe.cqevalid_opcode & kCqeControl) == 0 ||
        (cqe.cqevalid_opcode & kCqeOpcodeMask) != Opcode)
        return kQueueInitFailed;
    cq->Tail = (cq->Tail + 1) % cq->Size;
    HuxMaskedDebugPrint(kProgressMask, "QP ID in check completion for Control WQE %d\n", static_cast<int>(cqe.qp_id));
    HuxMaskedDebugPrint(kProgressMask, "Completion context in the CQE for Create Completion NIC QP  HIGH %x  LOW %x\n",
                        static_cast<UINT32>(cqe.completion_ctx >> 32), static_cast<UINT32>(cqe.completion_ctx));
    if (CompletionContext != nullptr)
        *CompletionContext = cqe.completion_ctx;
    // One entry was taken, so one is posted back. The count has to follow the entries consumed.
    _HuxMellisPostCompletionEntriestoHw(Handle, Port, 1);
    return HUX_SUCCESS;
}

// With Send set, each attempt first needs an event for this queue and only then scans for the
// completion. Without it the completion queue is scanned directly and events are not touched.
HUX_STATUS _HuxMellisCheckCompletionForNICWqe(HUX_ADAPTER_HANDLE Handle, UINT32 CqId, BOOLEAN Send) {
    const UINT32 index = _HuxMellisGetIndexfromQueue(Handle, CqId);
    MELLIS_SW_CQ_CONTEXT* cq = index > 1 ? nullptr : MellisCqOf(Handle, index);
    MELLIS_SW_CEQ_CONTEXT* ceq = MellisCeqOf(Handle);
    MELLIS_SW_QP_CONTEXT* qp = MellisQpOf(Handle);
    if (cq == nullptr || cq->BaseVirt == nullptr || ceq == nullptr || ceq->BaseVirt == nullptr || qp == nullptr)
        return kQueueInitFailed;
    const UINT64 value = _HuxMellisCompletionContextValue(cq->CompletionCtx);
    // The queue's size serves as the mark for nothing found, matching what FindNicCompletion
    // returns.
    UINT32 attempt = 0, found = cq->Size;
    bool other_queue = false;
    // The wait ends at the first attempt that finds the completion.
    while (attempt < kNicSendAttempts && found == cq->Size && !other_queue) {
        ++attempt;
        HuxDelayMicroseconds(10);
        if (Send) {
            const mellis_ceq_entry entry = ReadCeqEntry(ceq);
            if ((entry.cq_context_high & kCeqValid) == 0)
                continue;
            // The event at the tail belongs to another queue. It is left in place and the wait
            // ends, because no later event can be reached past it.
            if (CeqValue(entry) != value) {
                other_queue = true;
                break;
            }
            ClearCeqEntry(ceq, entry);
            ceq->Tail = (ceq->Tail + 1) % ceq->Size;
        }
        found = FindNicCompletion(cq, [](UINT32 word) {
            return (word & kCqeValid) != 0 && (word & kNicCqeErrorMask) == 0 && (word & kNicCqeSend) != 0;
        });
    }
    // Found or not, the oldest send entry's buffer goes back to the pool.
    if (qp->TxBufferIndex != nullptr)
        (void)_HuxReleaseTransmitBufferAt(Handle, &qp->TxBufferIndex[qp->HeadUnackedSqWqe], 0);
    // The test keeps the unsigned count from wrapping below 0. The modulus falls back to
    // kRingEntries because a reinitialized ring has size 0, and dividing by that is undefined.
    if (qp->UnackedSqWqes != 0) {
        --qp->UnackedSqWqes;
        qp->HeadUnackedSqWqe = (qp->HeadUnackedSqWqe + 1) % (qp->SQ.Size != 0 ? qp->SQ.Size : kRingEntries);
    }
    if (found == cq->Size) {
        HuxMaskedDebugPrint(kProgressMask, "Failed to recieve CQE after Attempt %d in check for NIC completion WQE \n",
                            static_cast<int>(attempt));
        return kQueueInitFailed;
    }
    // The scan begins at entry 0 each time, so the entry has to be cleared before it is posted
    // back or it would be reported twice.
    ZeroNicCompletion(cq, found);
    cq->Tail = found;
    _HuxMellisPostCompletionEntriestoHw(Handle, CqId, 1);
    return HUX_SUCCESS;
}

// Events and completions are polled together, and the completion decides the result. PacketLength
// is written only on success.
HUX_STATUS _HuxMellisCheckCompletionForReceiveWqe(HUX_ADAPTER_HANDLE Handle, UINT32 CqId, UINT32* PacketLength) {
    const UINT32 index = _HuxMellisGetIndexfromQueue(Handle, CqId);
    MELLIS_SW_CQ_CONTEXT* cq = index > 1 ? nullptr : MellisCqOf(Handle, index);
    MELLIS_SW_CEQ_CONTEXT* ceq = MellisCeqOf(Handle);
    if (cq == nullptr || cq->BaseVirt == nullptr || ceq == nullptr || ceq->BaseVirt == nullptr)
        return kQueueInitFailed;
    bool only_valid = true;
    for (UINT32 attempt = 0; attempt < kReceiveAttempts; ++attempt) {
        const mellis_ceq_entry entry = ReadCeqEntry(ceq);
        ClearCeqEntry(ceq, entry);
        if ((entry.cq_context_high & kCeqValid) == 0)
            only_valid = false;
        else if (only_valid)
            ceq->Tail = (ceq->Tail + 1) % ceq->Size;
        UINT32 length = 0;
        // The length is set only by the word that ends the scan, so it belongs to the entry found.
        // Send completions are passed over and stay in the queue for the send check.
        const UINT32 found = FindNicCompletion(cq, [&length](UINT32 word) {
            if ((word & kCqeValid) == 0)
                return false;
            if ((word & kNicCqeSend) != 0) {
                // A send completion is no receive, with or without an error.
                if ((word & kNicCqeErrorMask) == 0)
                    HuxMaskedDebugPrint(8, "Transmit CQE found\n");
                return false;
            }
            length = word & kNicCqeLengthMask;
            return true;
        });
        if (found != cq->Size) {
            HuxMaskedDebugPrint(0x20, "receive CQE found\n");
            if (PacketLength != nullptr)
                *PacketLength = length;
            ZeroNicCompletion(cq, found);
            _HuxMellisPostCompletionEntriestoHw(Handle, CqId, 1);
            return HUX_SUCCESS;
        }
        HuxDelayMicroseconds(10);
    }
    return kQueueInitFailed;
}

HUX_STATUS _HuxMellisClearAllCeqe(HUX_ADAPTER_HANDLE Handle) {
    MELLIS_SW_CEQ_CONTEXT* ceq = MellisCeqOf(Handle);
    if (ceq == nullptr || ceq->BaseVirt == nullptr)
        return HUX_SUCCESS;
    // At most one ring's worth: a controller that keeps writing entries
    // cannot hold the caller for ever.
    for (UINT32 taken = 0; taken < ceq->Size; ++taken) {
        // The pause gives late events time to arrive before the ring is judged empty. Draining n
        // events therefore takes at least n + 1 ms, unless the ring's size is reached first.
        HuxDelayMilliseconds(1);
        const mellis_ceq_entry entry = ReadCeqEntry(ceq);
        // The tail stays on the first entry without a valid bit, which is where the next event is
        // expected.
        if ((entry.cq_context_high & kCeqValid) == 0)
            break;
        ClearCeqEntry(ceq, entry);
        ceq->Tail = (ceq->Tail + 1) % ceq->Size;
    }
    return HUX_SUCCESS;
}

// ---- start and reset --------------------------------------------------------------------------

HUX_STATUS _HuxMellisStartAdapter(HUX_ADAPTER_HANDLE Handle) {
    // Without the transmit and receive flag there are no queues to build, and a second start must
    // not build them over the running ones. Both count as success.
    if ((Handle->InitFlags & HUX_INIT_TX_RX) == 0 || Handle->AdapterInitialized)
        return HUX_SUCCESS;
    HUX_STATUS status = _HuxMellisCreateSwQueueContextAndResource(Handle, 0);
    if (status != 0)
        return status;
    (void)_HuxMellisReinitializeSwQueueContext(Handle);
    // Each step relies on the one before: the control queue carries the create entries, its
    // completion queue reports them, and the event queue must exist before the NIC queues, whose
    // creation is checked through an event. The first failure skips the rest.
    const UINT32 port = Port(Handle), nic = MellisNicQueueId(Handle);
    status = _HuxMellisCreateControlQueue(Handle, port);
    if (status == 0)
        status = _HuxMellisCreateCompletionQueue(Handle, port, port);
    if (status == 0) {
        // The control completion queue's entries are posted as soon as it exists, because the
        // event queue created next is the first to report its creation there.
        _HuxMellisPostCompletionEntriestoHw(Handle, port, kControlCqEntries);
        status = _HuxMellisCreateCEQueue(Handle, port);
    }
    if (status == 0)
        status = _HuxMellisCreateCompletionQueue(Handle, nic, port);
    if (status == 0)
        status = _HuxMellisCreateQueuePair(Handle, nic);
    // What was built stays in the contexts and AdapterInitialized stays 0, so the next start runs
    // in full and first frees or reuses those blocks.
    if (status != 0)
        return status;
    HUX_MELLIS_INTERFACE* mellis = MellisInterfaceOf(Handle);
    mellis->NumberOfTxQueues = 1;
    mellis->NumberOfRxQueues = 1;
    Handle->AdapterInitialized = 1;
    _HuxMellisMacInitScript(Handle);
    HuxMaskedDebugPrint(kStartMask, "Setting up tx/rx resources and programming HW descriptor ring locations\n");
    (void)_HuxMellisSetupTxRxResources(Handle);
    (void)_HuxMellisClearAllCeqe(Handle);
    // The NIC queue's entries are posted last, once the events left over from the creation steps
    // have been drained.
    _HuxMellisPostCompletionEntriestoHw(Handle, nic, kNicCqEntries);
    return HUX_SUCCESS;
}

// A running adapter is torn down and its MAC reset. It then either starts again at once or, if a
// PHY reset is asked for, joins the longer path that an adapter not yet started also takes.
HUX_STATUS _HuxMellisResetAdapter(HUX_ADAPTER_HANDLE Handle) {
    (void)HuxStopAdapter(Handle);
    if ((Handle->InitFlags & HUX_INIT_TX_RX) == 0)
        return HUX_SUCCESS;
    mellis_phy_info& phy = MellisHwOf(Handle)->phy;
    bool mac_reset = false;
    // The queues are destroyed before the MAC reset, because their destroy entries need a
    // controller that still answers.
    if (Handle->AdapterInitialized) {
        (void)_HuxMellisDestroyAllQueueAndHWContext(Handle);
        // Unless this is cleared, _HuxMellisStartAdapter would return at once and leave the
        // adapter without queues.
        Handle->AdapterInitialized = 0;
        _HuxMellisResetHw(Handle);
        mac_reset = true;
        // A set flag leads to the PHY's reset further down, whatever its name suggests; a clear
        // one takes the short way back to the start.
        if (!phy.reset_disable) {
            (void)IndexedRead(Handle, 0x2800);
            (void)IndexedRead(Handle, 0x2A00);
            return HuxStartAdapter(Handle);
        }
    }
    // Not started, or a PHY reset asked for (a PHY loopback change comes
    // this way): the MAC reset, the pre-queue script when the MAC asks for
    // it, the PHY's reset, then the start.
    if (!mac_reset)
        _HuxMellisResetHw(Handle);
    if (IndexedRead(Handle, 0xA0) == 0x80)
        _HuxMellisMacInitScriptPreQueueCreation(Handle);
    (void)_HuxMellisResetPhy(Handle);
    // The request holds for one reset only. If it stayed set, every later reset would go through
    // the PHY as well.
    phy.reset_disable = FALSE;
    (void)IndexedRead(Handle, 0x2800);
    (void)IndexedRead(Handle, 0x2A00);
    return HuxStartAdapter(Handle);
}
