// The descriptor-ring steps that the modules' transmit and receive queues
// share: one descriptor posted on a transmit ring, a staged batch loaded
// with its done bits set and then released at once, the wait for the last
// posted descriptor, the walks that count free transmit and finished receive
// descriptors, and a receive descriptor armed again.
//
// A module brings its ring records (the fields named here are the same in
// every module's records) and a table of hooks for what differs between
// modules and silicon: how a descriptor is read from and written to the ring
// (mapped or copied, plain or complemented), how the tail register is
// written, and the few answers and messages that differ. The steps and the
// order of their register accesses are the same for every module.
#pragma once

#include "device_i.h"
#include "devicegen_i.h"
#include "huxtxpool.h"

namespace hux::rings {

inline constexpr UINT32 kNoBuffer = 0xFFFFFFFFu;
inline constexpr UINT32 kRingMask = 0x20;

// What a transmit-count walk finds in one slot.
enum class Slot {
    Open,     // empty or a context descriptor: free, nothing to give back
    Finished, // written back done: free, its pool buffer is given back
    Busy,     // still the hardware's: the walk stops
};

// The hooks of one module's transmit rings.
struct TxHooks {
    // Writes the loaded descriptor of a staged batch into Slot: the buffer's
    // bus address, the packet's length and the done bit as "not sent yet".
    void (*PutLoaded)(HUX_GENERIC_DESCRIPTOR* Slot, UINT64 Buffer, UINT32 PacketSize, HUX_DESCRIPTOR_TYPE Type);
    // Hands one loaded descriptor to the hardware (its done bit turned to
    // "to be sent").
    void (*Release)(HUX_ADAPTER_HANDLE Handle, HUX_GENERIC_DESCRIPTOR* Slot);
    // Whether the hardware has written the descriptor in Slot back as done.
    bool (*Done)(HUX_GENERIC_DESCRIPTOR* Slot);
    void (*WriteTail)(HUX_ADAPTER_HANDLE Handle, UINT32 Offset, UINT32 Value);
    // The free count a staged release without data is cut to.
    HUX_STATUS (*ReleaseCount)(HUX_ADAPTER_HANDLE Handle, UINT32 Queue, UINT32* Count);
    // How often a staged step reads a tail that names no descriptor before
    // it gives up, and whether a staged load reads it before it takes
    // buffers (then nothing is taken on a bad tail) or after.
    UINT32 TailReads;
    bool TailBeforeBuffers;
    HUX_STATUS BadTail;
    const char* BadTailMessage; // NULL: no message
    // The confirmation's answers for a record without ring and for nothing
    // confirmed in time (a Timeout of 0 included).
    HUX_STATUS NoRing;
    HUX_STATUS TimedOut;
    // The messages of a staged load: the pool gave fewer buffers than there
    // are packets; each descriptor written (NULL: none).
    const char* PartialLoad;
    const char* LoadedSlot;
};

template <typename TxRing> HUX_GENERIC_DESCRIPTOR* TxSlot(TxRing* Tx, UINT32 Index) {
    return static_cast<HUX_GENERIC_DESCRIPTOR*>(Tx->TxDescVirtual) + Index;
}

template <typename RxRing> HUX_GENERIC_DESCRIPTOR* RxSlot(RxRing* Rx, UINT32 Index) {
    return static_cast<HUX_GENERIC_DESCRIPTOR*>(Rx->RxDescVirtual) + Index;
}

template <typename TxRing> void GiveBack(HUX_ADAPTER_HANDLE Handle, TxRing* Tx, UINT32 Index, UINT32 Queue) {
    if (Tx->BufferIndex[Index] != kNoBuffer)
        (void)_HuxReleaseTransmitBufferAt(Handle, &Tx->BufferIndex[Index], Queue);
}

// The tail register as a staged step uses it: read again while it names no
// descriptor of the ring, at most Hooks.TailReads reads in all.
template <typename TxRing>
bool ReadTail(HUX_ADAPTER_HANDLE Handle, const TxRing* Tx, const TxHooks& Hooks, UINT32* Tail) {
    UINT32 tail = _HuxReadMacReg(Handle, Tx->TailOffset);
    for (UINT32 reads = 1; tail >= Tx->TxDescCount && reads < Hooks.TailReads; ++reads) {
        HuxMaskedDebugPrint(0x800000, "Index was invalid at %d re-reading Tail Offset\n", static_cast<int>(tail));
        tail = _HuxReadMacReg(Handle, Tx->TailOffset);
    }
    *Tail = tail;
    if (tail < Tx->TxDescCount)
        return true;
    if (Hooks.BadTailMessage != nullptr)
        HuxMaskedDebugPrint(kRingMask, Hooks.BadTailMessage, static_cast<int>(tail));
    return false;
}

// ---- posting one descriptor -----------------------------------------------------------------------

// Posts the module-built descriptor Desc at the ring's next slot. Count
// gives the queue's free descriptors; fewer than 3 (exactly 3 for a
// descriptor that does not end its packet) refuse it. With CarriesData the
// frame is copied into a pool buffer whose address goes into the descriptor
// and Fill completes the descriptor's length fields; Put writes the
// descriptor into its slot. The tail register then names the slot after.
template <typename TxRing, typename FillFn, typename PutFn>
HUX_STATUS PostDescriptor(HUX_ADAPTER_HANDLE Handle, TxRing* Tx, UINT32 Queue, const void* Data, UINT32 DataLength,
                          HUX_GENERIC_DESCRIPTOR* Desc, bool CarriesData, bool EndsPacket,
                          HUX_STATUS (*Count)(HUX_ADAPTER_HANDLE, UINT32, UINT32*), FillFn Fill, PutFn Put,
                          void (*WriteTail)(HUX_ADAPTER_HANDLE, UINT32, UINT32)) {
    UINT32 free = 0;
    const HUX_STATUS counted = Count(Handle, Queue, &free);
    if (counted != HUX_SUCCESS)
        return counted;
    Tx->TxNumDescAvail = free;
    if (free < 3 || (free == 3 && !EndsPacket))
        return HUX_RESOURCE_UNAVAILABLE;
    if (CarriesData) {
        const UINT32 buffer = _HuxGetNextAvailableTransmitBuffer(Handle, Queue);
        if (buffer == kNoBuffer)
            return HUX_RESOURCE_UNAVAILABLE;
        Tx->BufferIndex[Tx->TxNextAvailDesc] = buffer;
        const HUX_TX_BUFFER& pool = Handle->TxControl.Buffers[buffer];
        (void)HuxUtoKMemcpy(pool.VirtualAddress, Data, DataLength);
        Desc->LowPart = pool.PhysicalAddress;
        Fill(Desc);
    }
    Put(TxSlot(Tx, Tx->TxNextAvailDesc), Desc);
    Tx->TxNextAvailDesc = (Tx->TxNextAvailDesc + 1) % Tx->TxDescCount;
    WriteTail(Handle, Tx->TailOffset, Tx->TxNextAvailDesc);
    return HUX_SUCCESS;
}

// ---- confirmation ---------------------------------------------------------------------------------

// Waits up to Timeout rounds of 1 us for the last posted descriptor: with
// the head write-back word, until the head equals the tail read first;
// otherwise until the descriptor reads done. A confirmed descriptor's pool
// buffer is given back.
template <typename TxRing>
HUX_STATUS ConfirmTransmit(HUX_ADAPTER_HANDLE Handle, TxRing* Tx, UINT32 Timeout, UINT32 Queue, const TxHooks& Hooks) {
    if (Tx == nullptr || Tx->TxDescVirtual == nullptr || Tx->TxDescCount == 0)
        return Hooks.NoRing;
    const UINT32 count = Tx->TxDescCount;
    const UINT32 last = Tx->TxNextAvailDesc == 0 ? count - 1u : Tx->TxNextAvailDesc - 1u;
    const UINT32 tail = _HuxReadMacReg(Handle, Tx->TailOffset);
    if (Timeout == 0)
        return Hooks.TimedOut;
    const bool head_word =
        HuxGetCurrentResourceMethod(Handle, TRUE) == HUX_RESOURCE_HEAD_WRITEBACK && Tx->TxHeadVirtual != nullptr;
    for (UINT32 round = 0; round < Timeout; ++round) {
        bool done = false;
        if (head_word) {
            UINT32 head = 0;
            (void)HuxKtoUMemcpy(&head, Tx->TxHeadVirtual, sizeof(head));
            done = head == tail;
        } else {
            done = Hooks.Done(TxSlot(Tx, last));
        }
        if (done) {
            GiveBack(Handle, Tx, last, Queue);
            return HUX_SUCCESS;
        }
        HuxDelayMicroseconds(1);
    }
    return Hooks.TimedOut;
}

// ---- staged batches -------------------------------------------------------------------------------

// Loads *PacketCount descriptors (every descriptor of the ring for
// 0xFFFFFFFF, else no more than are free) from the tail on, the packets of
// Data (PacketSize bytes each) copied into pool buffers that the descriptors
// share round robin, each descriptor marked done until it is released. The
// caller has checked the record, Data, PacketCount and PacketSize.
template <typename TxRing>
HUX_STATUS LoadPackets(HUX_ADAPTER_HANDLE Handle, TxRing* Tx, UINT32 Queue, const void* Data, UINT32 BufferSize,
                       UINT32 PacketSize, UINT32* PacketCount, const TxHooks& Hooks) {
    UINT32 packets = BufferSize / PacketSize;
    UINT32 free = 0;
    (void)HuxGetTransmitResourceCountOnQueue(Handle, Queue, &free);
    if (packets == 0)
        return HUX_INVALID_PARAMETER;
    if (free == 0)
        return HUX_RESOURCE_UNAVAILABLE;
    UINT32 slot = 0;
    if (Hooks.TailBeforeBuffers && !ReadTail(Handle, Tx, Hooks, &slot))
        return Hooks.BadTail;
    // No more packets can be loaded than the pool has buffers: the index
    // array is sized by that, not by a packet count whose bytes could pass
    // what a 32-bit size holds.
    const UINT32 most = packets < Handle->TxControl.Count ? packets : Handle->TxControl.Count;
    auto* buffers = static_cast<UINT32*>(HUX_ALLOC(sizeof(UINT32) * (most > 0 ? most : 1)));
    if (buffers == nullptr)
        return HUX_RESOURCE_ALLOCATION_FAILED;
    const UINT32 count = *PacketCount == 0xFFFFFFFFu ? Tx->TxDescCount : (*PacketCount < free ? *PacketCount : free);
    *PacketCount = count;
    UINT32 taken = 0;
    for (; taken < most; ++taken) {
        const UINT32 buffer = _HuxGetNextAvailableTransmitBuffer(Handle, Queue);
        if (buffer == kNoBuffer)
            break;
        buffers[taken] = buffer;
        (void)HuxUtoKMemcpy(Handle->TxControl.Buffers[buffer].VirtualAddress,
                            static_cast<const UINT8*>(Data) + static_cast<size_t>(taken) * PacketSize, PacketSize);
    }
    if (taken < packets) {
        if (taken == 0) {
            HuxMaskedDebugPrint(kRingMask, "Not enough buffers (%d) to transmit any of the requested packets (%d)\n",
                                static_cast<int>(taken), static_cast<int>(count));
            HUX_FREE(buffers);
            return HUX_RESOURCE_UNAVAILABLE;
        }
        HuxMaskedDebugPrint(kRingMask, Hooks.PartialLoad, static_cast<int>(taken), static_cast<int>(count));
        packets = taken;
    }
    // A tail that names no descriptor of the ring leaves the ring untouched.
    if (!Hooks.TailBeforeBuffers && !ReadTail(Handle, Tx, Hooks, &slot)) {
        for (UINT32 i = 0; i < packets; ++i)
            (void)_HuxReleaseTransmitBufferAt(Handle, &buffers[i], Queue);
        HUX_FREE(buffers);
        return Hooks.BadTail;
    }
    for (UINT32 n = 0; n < count; ++n) {
        const UINT32 packet = n % packets;
        if (n >= packets)
            (void)_HuxIncrementTransmitBufferReferenceAt(Handle, buffers[packet], Queue);
        Tx->BufferIndex[slot] = buffers[packet];
        Hooks.PutLoaded(TxSlot(Tx, slot), Handle->TxControl.Buffers[buffers[packet]].PhysicalAddress, PacketSize,
                        Tx->DescriptorType);
        if (Hooks.LoadedSlot != nullptr)
            HuxMaskedDebugPrint(kRingMask, Hooks.LoadedSlot, static_cast<int>(packet), static_cast<int>(slot),
                                static_cast<int>(PacketSize));
        slot = (slot + 1) % Tx->TxDescCount;
    }
    HUX_FREE(buffers);
    return HUX_SUCCESS;
}

// Releases a staged batch: with Data the packets are loaded first (the
// public load call), without it *PacketCount is cut to Hooks.ReleaseCount;
// a count of the whole ring is one less. The descriptors from the tail on
// are handed to the hardware and the tail register names the slot after the
// last. The caller has checked the record and PacketCount.
template <typename TxRing>
HUX_STATUS TransmitPackets(HUX_ADAPTER_HANDLE Handle, TxRing* Tx, UINT32 Queue, void* Data, UINT32 BufferSize,
                           UINT32 PacketSize, UINT32* PacketCount, const TxHooks& Hooks) {
    if (Data != nullptr) {
        const HUX_STATUS status = HuxLoadPackets(Handle, Queue, Data, BufferSize, PacketSize, PacketCount);
        HuxMaskedDebugPrint(kRingMask, "Packet Count from HuxLoadPackets = %d\n", static_cast<int>(*PacketCount));
        if (status != HUX_SUCCESS)
            return status;
    } else {
        UINT32 free = 0;
        (void)Hooks.ReleaseCount(Handle, Queue, &free);
        if (*PacketCount > free)
            *PacketCount = free;
        HuxMaskedDebugPrint(kRingMask, "Packet Count = %d\n", static_cast<int>(*PacketCount));
    }
    const UINT32 count = Tx->TxDescCount;
    if (*PacketCount == count)
        *PacketCount = count - 1u;
    UINT32 slot = 0;
    if (!ReadTail(Handle, Tx, Hooks, &slot))
        return Hooks.BadTail;
    const UINT32 packets = *PacketCount < count ? *PacketCount : count;
    for (UINT32 n = 0; n < packets; ++n) {
        Hooks.Release(Handle, TxSlot(Tx, slot));
        slot = (slot + 1) % count;
    }
    Hooks.WriteTail(Handle, Tx->TailOffset, slot);
    Tx->TxNextAvailDesc = slot;
    return HUX_SUCCESS;
}

// ---- counting -------------------------------------------------------------------------------------

// The write-back count of free transmit descriptors: from the next slot to
// post on, every slot Look finds open or finished is free (a finished one
// gives its pool buffer back) until one is busy; one less than found, so the
// ring never fills.
template <typename TxRing, typename LookFn>
UINT32 CountWrittenBack(HUX_ADAPTER_HANDLE Handle, TxRing* Tx, UINT32 Queue, LookFn Look) {
    const UINT32 count = Tx->TxDescCount;
    UINT32 free = 0;
    UINT32 index = Tx->TxNextAvailDesc < count ? Tx->TxNextAvailDesc : 0;
    for (UINT32 walked = 0; walked < count; ++walked) {
        const Slot slot = Look(TxSlot(Tx, index), index, free);
        if (slot == Slot::Busy)
            break;
        if (slot == Slot::Finished)
            GiveBack(Handle, Tx, index, Queue);
        ++free;
        index = (index + 1) % count;
    }
    return free == 0 ? 0 : free - 1u;
}

// The free transmit descriptors between a head and a tail inside the ring,
// the pool buffers of the descriptors behind the head given back up to the
// first slot without one.
template <typename TxRing>
UINT32 CountBetween(HUX_ADAPTER_HANDLE Handle, TxRing* Tx, UINT32 Queue, UINT32 Head, UINT32 Tail) {
    const UINT32 count = Tx->TxDescCount;
    UINT32 free = 0;
    if (Head > Tail) {
        free = Head - Tail - 1u;
        HuxMaskedDebugPrint(kRingMask, "Head > Tail. Tail = %d, Head = %d, Count = %d, returning %d resources\n",
                            static_cast<int>(Tail), static_cast<int>(Head), static_cast<int>(count),
                            static_cast<int>(free));
    } else {
        free = count + Head - Tail - 1u;
        HuxMaskedDebugPrint(kRingMask, "Tail >= Head. Tail = %d, Head = %d, Count = %d, returning %d resources\n",
                            static_cast<int>(Tail), static_cast<int>(Head), static_cast<int>(count),
                            static_cast<int>(free));
    }
    UINT32 index = Head;
    for (UINT32 walked = 0; walked < free; ++walked) {
        index = index == 0 ? count - 1u : index - 1u;
        if (Tx->BufferIndex[index] == kNoBuffer)
            break;
        (void)_HuxReleaseTransmitBufferAt(Handle, &Tx->BufferIndex[index], Queue);
    }
    return free;
}

// The finished receive descriptors of a queue: by head/tail arithmetic over
// the two registers, or by walking from the next descriptor to take while
// Done finds them written back.
template <typename RxRing, typename DoneFn>
UINT32 CountReceived(HUX_ADAPTER_HANDLE Handle, RxRing* Rx, UINT32 HeadOffset, UINT32 TailOffset, DoneFn Done) {
    const UINT32 count = Rx->RxDescCount;
    UINT32 done = 0;
    if (Handle->RxResourceMethod == HUX_RESOURCE_HEAD_TAIL_MATH) {
        const UINT32 head = _HuxReadMacReg(Handle, HeadOffset);
        const UINT32 tail = _HuxReadMacReg(Handle, TailOffset);
        done = tail < head ? head - tail : head + count - tail;
    } else {
        UINT32 index = Rx->RxDescTailIndex < count ? Rx->RxDescTailIndex : 0;
        while (done < count && Done(RxSlot(Rx, index))) {
            ++done;
            index = (index + 1) % count;
        }
    }
    Rx->RxDescDoneCount = done;
    return done;
}

// ---- receive --------------------------------------------------------------------------------------

// Arms receive descriptor Index again: its write-back saved, Arm puts the
// buffer's address back, the tail register (at TailOffset) names it and the
// next descriptor to take is the one after. Access is the descriptor access
// type of the fetch and the write.
template <typename RxRing, typename ArmFn>
void GiveRxDescToHardware(HUX_ADAPTER_HANDLE Handle, RxRing* Rx, UINT32 Index, UINT32 Access, ArmFn Arm,
                          UINT32 TailOffset, void (*WriteTail)(HUX_ADAPTER_HANDLE, UINT32, UINT32)) {
    HUX_GENERIC_DESCRIPTOR copy{};
    auto* desc =
        static_cast<HUX_GENERIC_DESCRIPTOR*>(_HuxFetchGenericDescriptor(RxSlot(Rx, Index), &copy, Access, TRUE));
    if (Rx->RxDescStored != nullptr)
        static_cast<HUX_GENERIC_DESCRIPTOR*>(Rx->RxDescStored)[Index] = *desc;
    Arm(desc, Rx->RxBuffersPhysical[Index]);
    _HuxReturnGenericDescriptor(RxSlot(Rx, Index), desc, Access, TRUE);
    WriteTail(Handle, TailOffset, Index);
    Rx->RxDescTailIndex = (Index + 1) % Rx->RxDescCount;
}

// The tail written straight to the adapter's register.
inline void WriteTailRegister(HUX_ADAPTER_HANDLE Handle, UINT32 Offset, UINT32 Value) {
    (void)HuxWriteMacRegister32(Handle, Offset, Value);
}

// Sets how a queue's free transmit or finished receive descriptors are
// counted, for rings that offer default, written-back and head/tail counting
// and, on transmit queues, head write-back. Any other method, and head
// write-back on a receive queue, is refused with nothing changed.
inline HUX_STATUS SetResourceMethod(HUX_ADAPTER_HANDLE Handle, HUX_RESOURCE_METHOD Method, BOOLEAN Transmit) {
    const CHAR* direction = Transmit ? "transmit" : "receive";
    switch (Method) {
    case HUX_RESOURCE_DEFAULT:
        HuxMaskedDebugPrint(0x18, "Setting %s resource calculation method to default\n", direction);
        break;
    case HUX_RESOURCE_WRITEBACK:
        HuxMaskedDebugPrint(0x18, "Setting %s resource calculation method to descriptor writeback\n", direction);
        break;
    case HUX_RESOURCE_HEAD_TAIL_MATH:
        HuxMaskedDebugPrint(0x18, "Setting %s resource calculation method to head/tail math\n", direction);
        break;
    case HUX_RESOURCE_HEAD_WRITEBACK:
        if (!Transmit)
            return HUX_INVALID_PARAMETER;
        HuxMaskedDebugPrint(0x18, "Setting %s resource calculation method to head writeback\n", direction);
        break;
    default:
        return HUX_INVALID_PARAMETER;
    }
    if (Transmit)
        Handle->TxResourceMethod = Method;
    else
        Handle->RxResourceMethod = Method;
    return HUX_SUCCESS;
}

} // namespace hux::rings
