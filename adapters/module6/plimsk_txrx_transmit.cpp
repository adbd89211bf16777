// Transmitting on a switch host-interface queue: the free-resource counts
// (head and tail, descriptor write-back, head write-back word), one frame
// or one caller-built descriptor at a time, with or without waiting for the
// chip's done bit, a staged batch loaded with its done bits set and
// released later, and the push of one descriptor into the queue's window.
// In pull mode the tail register hands descriptors to the chip; in push
// mode each descriptor is written into the push window instead and the tail
// register is left alone.
#include "core/devicegen_i.h"
#include "core/huxrings.h"
#include "core/huxtxpool.h"
#include "os/os_i.h"
#include "plimsk_i.h"

using namespace hux_plimsk;

namespace {

constexpr UINT32 kCountMask = 0x20;
constexpr UINT32 kDone = 0x80000000u;
constexpr UINT32 kLastOfThree = 0x40000000u; // may take the last of three free descriptors
constexpr UINT32 kFabricTag = 0x10000000u;
constexpr UINT32 kOffloadFlag = 0x04000000u;
constexpr UINT32 kDefaultFlags = 0x64000000u;
constexpr UINT32 kPushWindow = 0x40000u;
constexpr UINT32 kPushSlots = 256;
constexpr UINT32 kOffloadsInDescriptor = 0x2200Du;
constexpr HUX_STATUS kTimedOut = 0xC86A2024u;

UINT32 Dword(const HUX_GENERIC_DESCRIPTOR* Desc, unsigned Index) {
    const UINT64 part = Index < 2 ? Desc->LowPart : Desc->HighPart;
    return static_cast<UINT32>(part >> (32 * (Index & 1u)));
}

void SetDword(HUX_GENERIC_DESCRIPTOR* Desc, unsigned Index, UINT32 Value) {
    UINT64& part = Index < 2 ? Desc->LowPart : Desc->HighPart;
    const unsigned shift = 32 * (Index & 1u);
    part = (part & ~(UINT64{0xFFFFFFFFu} << shift)) | static_cast<UINT64>(Value) << shift;
}

UINT32 Read(HUX_ADAPTER_HANDLE Handle, UINT32 Reg) {
    UINT32 value = 0;
    (void)HuxReadMacRegister32(Handle, Reg, &value);
    return value;
}

bool FabricTag(HUX_ADAPTER_HANDLE Handle) { return Handle->PacketContextInfo.FabricTagEnabled != FALSE; }

// The descriptor in ring slot Index, read out of DMA memory.
HUX_GENERIC_DESCRIPTOR Fetch(PLIMSK_TX_CONTROL_STRUCT* Tx, UINT32 Index) {
    HUX_GENERIC_DESCRIPTOR copy{};
    const auto* desc = static_cast<HUX_GENERIC_DESCRIPTOR*>(
        _HuxFetchGenericDescriptor(hux::rings::TxSlot(Tx, Index), &copy, HUX_DESC_ACCESS_ALL_DWORDS, TRUE));
    return *desc;
}

void Store(PLIMSK_TX_CONTROL_STRUCT* Tx, UINT32 Index, HUX_GENERIC_DESCRIPTOR* Desc) {
    _HuxReturnGenericDescriptor(hux::rings::TxSlot(Tx, Index), Desc, HUX_DESC_ACCESS_ALL_DWORDS, FALSE);
}

// The queue whose tail register is at Offset.
UINT32 QueueOfTail(UINT32 Offset) { return (Offset - 0x8005u) / 64u; }

// Hands the descriptor before the next free slot to the chip: in pull mode
// by the tail register, in push mode through the push window (the tail
// register is not the chip's in push mode).
void HandOver(HUX_ADAPTER_HANDLE Handle, UINT32 TailOffset, UINT32 Next) {
    if (Handle->TxMode == HUX_TX_MODE_PULL) {
        (void)HuxWriteMacRegister32(Handle, TailOffset, Next);
        return;
    }
    const UINT32 queue = QueueOfTail(TailOffset);
    PLIMSK_TX_CONTROL_STRUCT* tx = &_HuxPlimskInterface(Handle)->TxControl[queue];
    const UINT32 index = Next == 0 ? tx->TxDescCount - 1u : Next - 1u;
    HUX_GENERIC_DESCRIPTOR desc = Fetch(tx, index);
    (void)_HuxPlimskPushDescriptor(Handle, queue, index, &desc);
}

bool Done(HUX_GENERIC_DESCRIPTOR* Slot) {
    HUX_GENERIC_DESCRIPTOR copy{};
    auto* desc =
        static_cast<HUX_GENERIC_DESCRIPTOR*>(_HuxFetchGenericDescriptor(Slot, &copy, HUX_DESC_ACCESS_ALL_DWORDS, TRUE));
    return (Dword(desc, 3) & kDone) != 0;
}

constexpr hux::rings::TxHooks kTxHooks = {
    .PutLoaded = nullptr, // the load and release walk the ring themselves
    .Release = nullptr,
    .Done = Done,
    .WriteTail = HandOver,
    .ReleaseCount = _HuxGetTransmitDescriptorCountOnQueue,
    .TailReads = 1,
    .TailBeforeBuffers = false,
    .BadTail = kResourceUnavailable,
    .BadTailMessage = nullptr,
    .NoRing = kResourceUnavailable,
    .TimedOut = kTimedOut,
    .PartialLoad = nullptr,
    .LoadedSlot = nullptr,
};

} // namespace

// A queue with its ring and buffer records, or NULL: no control array, a
// queue at or above the count, or a queue without ring.
PLIMSK_TX_CONTROL_STRUCT* _HuxPlimskTxQueue(HUX_ADAPTER_HANDLE Handle, UINT32 Queue) {
    HUX_PLIMSK_INTERFACE* plimsk = _HuxPlimskInterface(Handle);
    if (plimsk == nullptr || plimsk->TxControl == nullptr || Queue >= plimsk->NumberOfTxQueues)
        return nullptr;
    PLIMSK_TX_CONTROL_STRUCT* tx = &plimsk->TxControl[Queue];
    if (tx->TxDescVirtual == nullptr || tx->BufferIndex == nullptr || tx->TxDescCount == 0)
        return nullptr;
    return tx;
}

HUX_STATUS _HuxPlimskPushDescriptor(HUX_ADAPTER_HANDLE Handle, UINT32 Queue, UINT32 Index,
                                    HUX_GENERIC_DESCRIPTOR* Descriptor) {
    if (Index >= kPushSlots) {
        HuxMaskedDebugPrint(0x18, "Error: Descriptor index too large in push mode (%d).\n", static_cast<int>(Index));
        return HUX_INVALID_PARAMETER;
    }
    const UINT32 first = kPushWindow + 4u * (kPushSlots * (Queue & 0xFFFFFFu) + Index);
    for (unsigned d = 0; d < 4; ++d) {
        const HUX_STATUS status = HuxWriteMacRegister32(Handle, first + d, Dword(Descriptor, d));
        if (status != HUX_SUCCESS)
            return status;
    }
    return HUX_SUCCESS;
}

// ---- counts ------------------------------------------------------------------------------------

HUX_STATUS _HuxPlimskGetTransmitResourceCountOnQueue(HUX_ADAPTER_HANDLE Handle, UINT32 Queue, UINT32* Count) {
    if (Count == nullptr)
        return HUX_INVALID_PARAMETER;
    PLIMSK_TX_CONTROL_STRUCT* tx = _HuxPlimskTxQueue(Handle, Queue);
    if (tx == nullptr) {
        HuxMaskedDebugPrint(kCountMask, "%s: ERROR: no descriptors allocated for Queue %d\n", __func__,
                            static_cast<int>(Queue));
        return kResourceUnavailable;
    }
    const UINT32 count = tx->TxDescCount;
    if (HuxGetCurrentResourceMethod(Handle, TRUE) != HUX_RESOURCE_WRITEBACK) {
        const UINT32 head = Read(Handle, tx->HeadOffset);
        const UINT32 tail = Read(Handle, tx->TailOffset);
        // A head or tail outside the ring names no descriptor: none is free.
        if (head >= count || tail >= count)
            *Count = 0;
        else
            *Count = head > tail ? head - tail : count - (tail - head);
        return HUX_SUCCESS;
    }
    UINT32 clean = 0;
    UINT32 index = tx->TxNextAvailDesc < count ? tx->TxNextAvailDesc : 0;
    for (; clean < count; ++clean) {
        const HUX_GENERIC_DESCRIPTOR desc = Fetch(tx, index);
        if ((desc.LowPart != 0 || desc.HighPart != 0) && (Dword(&desc, 3) & kDone) == 0) {
            HuxMaskedDebugPrint(kCountMask, "Desc index %d not clean, TX resources available: %d\n",
                                static_cast<int>(index), static_cast<int>(clean));
            break;
        }
        index = (index + 1) % count;
    }
    *Count = clean == 0 ? 0 : clean - 1u;
    return HUX_SUCCESS;
}

HUX_STATUS _HuxPlimskGetTransmitDescriptorCountOnQueue(HUX_ADAPTER_HANDLE Handle, UINT32 Queue, UINT32* Count) {
    PLIMSK_TX_CONTROL_STRUCT* tx = _HuxPlimskTxQueue(Handle, Queue);
    if (tx == nullptr)
        return kResourceUnavailable;
    const UINT32 count = tx->TxDescCount;
    const HUX_RESOURCE_METHOD method = HuxGetCurrentResourceMethod(Handle, TRUE);
    UINT32 free = 0;
    if (method == HUX_RESOURCE_HEAD_TAIL_MATH || method == HUX_RESOURCE_HEAD_WRITEBACK) {
        UINT32 head = 0;
        if (method == HUX_RESOURCE_HEAD_TAIL_MATH) {
            HuxMaskedDebugPrint(kCountMask, "Using Head/Tail position for TX resource count\n");
            head = Read(Handle, tx->HeadOffset);
        } else {
            HuxMaskedDebugPrint(kCountMask, "Using Head-Writeback to calculate TX resource count\n");
            head = count;
            if (tx->TxHeadVirtual != nullptr)
                (void)HuxKtoUMemcpy(&head, tx->TxHeadVirtual, sizeof(head));
            if (head >= count)
                HuxMaskedDebugPrint(kCountMask,
                                    "Invalid value read from head writeback: Head = 0x%X, Descriptor count = 0x%X\n",
                                    head, count);
        }
        const UINT32 tail = Read(Handle, tx->TailOffset);
        // A head or tail outside the ring names no descriptor: nothing is
        // free and no buffer is given back.
        if (head < count && tail < count)
            free = hux::rings::CountBetween(Handle, tx, Queue, head, tail);
    } else {
        HuxMaskedDebugPrint(kCountMask, "Using Writeback for TX resource count\n");
        free = hux::rings::CountWrittenBack(
            Handle, tx, Queue, [](HUX_GENERIC_DESCRIPTOR* Slot, UINT32 Index, UINT32 Free) {
                HUX_GENERIC_DESCRIPTOR copy{};
                auto* desc = static_cast<HUX_GENERIC_DESCRIPTOR*>(
                    _HuxFetchGenericDescriptor(Slot, &copy, HUX_DESC_ACCESS_ALL_DWORDS, TRUE));
                if ((Dword(desc, 3) & kDone) != 0)
                    return hux::rings::Slot::Finished;
                if (desc->LowPart == 0 && desc->HighPart == 0)
                    return hux::rings::Slot::Open;
                HuxMaskedDebugPrint(
                    kCountMask, "Desc index %d not clean, TX resources available: %d, 0x%08x'0x%08x 0x%08x'0x%08x\n",
                    static_cast<int>(Index), static_cast<int>(Free), Dword(desc, 1), Dword(desc, 0), Dword(desc, 3),
                    Dword(desc, 2));
                return hux::rings::Slot::Busy;
            });
    }
    if (Count == nullptr)
        return HUX_INVALID_PARAMETER;
    *Count = free;
    HuxMaskedDebugPrint(kCountMask, "%d TX resources available\n", static_cast<int>(free));
    return HUX_SUCCESS;
}

// ---- one frame ---------------------------------------------------------------------------------

HUX_STATUS _HuxPlimskTransmitDataAndDescriptorOnQueue(HUX_ADAPTER_HANDLE Handle, UINT32 Queue, void* Data,
                                                      UINT32 DataLength, UINT32*, void* TxDescriptor) {
    if (TxDescriptor == nullptr)
        return HUX_INVALID_PARAMETER;
    PLIMSK_TX_CONTROL_STRUCT* tx = _HuxPlimskTxQueue(Handle, Queue);
    if (tx == nullptr)
        return kResourceUnavailable;
    // A frame longer than a pool buffer is refused before a buffer is taken.
    if (Data != nullptr && DataLength > Handle->TxControl.Size)
        return HUX_INVALID_PARAMETER;
    HUX_GENERIC_DESCRIPTOR desc = *static_cast<HUX_GENERIC_DESCRIPTOR*>(TxDescriptor);
    const bool takes_last = (Dword(&desc, 3) & kLastOfThree) != 0;
    return hux::rings::PostDescriptor(
        Handle, tx, Queue, Data, DataLength, &desc, Data != nullptr, takes_last, _HuxGetTransmitResourceCountOnQueue,
        [Handle, DataLength](HUX_GENERIC_DESCRIPTOR* Desc) {
            SetDword(Desc, 2, (Dword(Desc, 2) & 0xFFFF0000u) | (DataLength & 0xFFFFu));
            UINT32 d3 = Dword(Desc, 3);
            if (FabricTag(Handle)) {
                HuxMaskedDebugPrint(kCountMask, "Setting FTAG bit in TX descriptor\n");
                d3 |= kFabricTag;
            }
            SetDword(Desc, 3, d3 & ~kDone);
        },
        [](HUX_GENERIC_DESCRIPTOR* Slot, HUX_GENERIC_DESCRIPTOR* Desc) {
            _HuxReturnGenericDescriptor(Slot, Desc, HUX_DESC_ACCESS_ALL_DWORDS, FALSE);
        },
        HandOver);
}

HUX_STATUS _HuxPlimskTransmitDescriptorOnQueue(HUX_ADAPTER_HANDLE Handle, UINT32 Queue, void* TxDescriptor) {
    return HuxTransmitDataAndDescriptorOnQueue(Handle, Queue, nullptr, 0, nullptr, TxDescriptor);
}

HUX_STATUS _HuxPlimskTransmitDataOnQueue(HUX_ADAPTER_HANDLE Handle, UINT32 Queue, void* Data, UINT32 DataLength,
                                         UINT32* TransmitFlags) {
    HUX_GENERIC_DESCRIPTOR desc{};
    UINT32 d3 = kDefaultFlags;
    if (TransmitFlags != nullptr) {
        if ((*TransmitFlags & 0x4u) != 0)
            SetDword(&desc, 2, *TransmitFlags & 0xFFFF0000u);
        if ((*TransmitFlags & 0x10u) != 0)
            d3 &= ~kOffloadFlag;
        if ((*TransmitFlags & 0x1u) != 0)
            d3 |= kLastOfThree;
    }
    SetDword(&desc, 3, d3);
    if ((Handle->OffloadInfo.EnabledOffload & kOffloadsInDescriptor) != 0 &&
        Handle->PacketContextInfo.PacketType != 0) {
        const HUX_STATUS offload = _HuxPlimskSetupHwOffloadInDesc(Handle, Queue, &desc);
        if (offload != HUX_SUCCESS)
            return offload;
    }
    return HuxTransmitDataAndDescriptorOnQueue(Handle, Queue, Data, DataLength, TransmitFlags, &desc);
}

HUX_STATUS _HuxPlimskConfirmTransmit(HUX_ADAPTER_HANDLE Handle, PLIMSK_TX_CONTROL_STRUCT* TxControl, UINT32 Timeout,
                                     UINT32 Queue) {
    return hux::rings::ConfirmTransmit(Handle, TxControl, Timeout, Queue, kTxHooks);
}

HUX_STATUS _HuxPlimskTransmitDataOnQueueAndConfirm(HUX_ADAPTER_HANDLE Handle, UINT32 Queue, void* Data,
                                                   UINT32 DataLength, UINT32 Timeout, UINT32* TransmitFlags) {
    const HUX_STATUS status = _HuxPlimskTransmitDataOnQueue(Handle, Queue, Data, DataLength, TransmitFlags);
    if (status != HUX_SUCCESS)
        return status;
    return _HuxPlimskConfirmTransmit(Handle, _HuxPlimskTxQueue(Handle, Queue), Timeout, Queue);
}

HUX_STATUS _HuxPlimskTransmitDataAndDescOnQueueAndConfirm(HUX_ADAPTER_HANDLE Handle, UINT32 Queue, void* Data,
                                                          UINT32 DataLength, UINT32 Timeout, UINT32* TransmitFlags,
                                                          void* TxDescriptor) {
    const HUX_STATUS status =
        HuxTransmitDataAndDescriptorOnQueue(Handle, Queue, Data, DataLength, TransmitFlags, TxDescriptor);
    if (status != HUX_SUCCESS)
        return status;
    return _HuxPlimskConfirmTransmit(Handle, _HuxPlimskTxQueue(Handle, Queue), Timeout, Queue);
}

// ---- staged batches ----------------------------------------------------------------------------

// A batch of PacketCount descriptors (the whole ring for 0xFFFFFFFF, else
// no more than are free), the packets of Data copied into pool buffers that
// the descriptors share round robin, each marked done until it is released.
// The batch starts where the release will: at the tail register in pull
// mode; in push mode the tail register is not the chip's (pushes leave it
// where the set-up put it), so at the next free slot.
HUX_STATUS _HuxPlimskLoadPackets(HUX_ADAPTER_HANDLE Handle, UINT32 Queue, void* Data, UINT32 BufferSize,
                                 UINT32 PacketSize, UINT32* PacketCount) {
    PLIMSK_TX_CONTROL_STRUCT* tx = _HuxPlimskTxQueue(Handle, Queue);
    if (tx == nullptr)
        return kResourceUnavailable;
    // A packet size of 0 would divide by zero; a packet larger than a pool
    // buffer cannot be copied into one.
    if (Data == nullptr || PacketCount == nullptr || PacketSize == 0 || PacketSize > Handle->TxControl.Size)
        return HUX_INVALID_PARAMETER;
    UINT32 packets = BufferSize / PacketSize;
    if (packets == 0)
        return HUX_INVALID_PARAMETER;
    UINT32 free = 0;
    (void)HuxGetTransmitResourceCountOnQueue(Handle, Queue, &free);
    if (free == 0)
        return kResourceUnavailable;
    // No more packets can be loaded than the pool has buffers: the index
    // array is sized by that, not by a packet count whose bytes could pass
    // what a 32-bit size holds.
    const UINT32 most = packets < Handle->TxControl.Count ? packets : Handle->TxControl.Count;
    auto* buffers = static_cast<UINT32*>(HUX_ALLOC(sizeof(UINT32) * (most > 0 ? most : 1)));
    if (buffers == nullptr)
        return kAllocationFailed;
    const UINT32 ring = tx->TxDescCount;
    const UINT32 count = *PacketCount == 0xFFFFFFFFu ? ring : (*PacketCount < free ? *PacketCount : free);
    *PacketCount = count;
    UINT32 taken = 0;
    for (; taken < most; ++taken) {
        const UINT32 buffer = _HuxGetNextAvailableTransmitBuffer(Handle, Queue);
        if (buffer == hux::rings::kNoBuffer)
            break;
        buffers[taken] = buffer;
        (void)HuxUtoKMemcpy(Handle->TxControl.Buffers[buffer].VirtualAddress,
                            static_cast<const UINT8*>(Data) + static_cast<size_t>(taken) * PacketSize, PacketSize);
    }
    if (taken == 0) {
        HuxMaskedDebugPrint(kCountMask, "Not enough buffers (%d) to transmit any of the requested packets (%d)\n", 0,
                            static_cast<int>(count));
        HUX_FREE(buffers);
        return kResourceUnavailable;
    }
    if (taken < packets) {
        HuxMaskedDebugPrint(kCountMask,
                            "Not enough buffers (%d) to transmit all packets (%d).Only pakets that have assigned "
                            "buffer will be transmitted\n",
                            static_cast<int>(taken), static_cast<int>(count));
        packets = taken;
    }
    UINT32 slot = Handle->TxMode == HUX_TX_MODE_PULL ? Read(Handle, tx->TailOffset) : tx->TxNextAvailDesc;
    // A tail that names no descriptor of the ring leaves the ring untouched.
    if (slot >= ring) {
        for (UINT32 i = 0; i < packets; ++i)
            (void)_HuxReleaseTransmitBufferAt(Handle, &buffers[i], Queue);
        HUX_FREE(buffers);
        return kResourceUnavailable;
    }
    HUX_GENERIC_DESCRIPTOR desc{};
    SetDword(&desc, 2, PacketSize & 0xFFFFu);
    // A loaded descriptor is not yet the chip's.
    SetDword(&desc, 3, kDefaultFlags | kDone | (FabricTag(Handle) ? kFabricTag : 0u));
    for (UINT32 n = 0; n < count; ++n) {
        const UINT32 packet = n % packets;
        if (n >= packets)
            (void)_HuxIncrementTransmitBufferReferenceAt(Handle, buffers[packet], Queue);
        tx->BufferIndex[slot] = buffers[packet];
        desc.LowPart = Handle->TxControl.Buffers[buffers[packet]].PhysicalAddress;
        Store(tx, slot, &desc);
        HuxMaskedDebugPrint(kCountMask, "Copying buffer offset %d to descriptor index %d for packetsize %d\n",
                            static_cast<int>(packet), static_cast<int>(slot), static_cast<int>(PacketSize));
        slot = (slot + 1) % ring;
    }
    HUX_FREE(buffers);
    return HUX_SUCCESS;
}

HUX_STATUS _HuxPlimskTransmitPackets(HUX_ADAPTER_HANDLE Handle, UINT32 Queue, void* Data, UINT32 BufferSize,
                                     UINT32 PacketSize, UINT32* PacketCount) {
    PLIMSK_TX_CONTROL_STRUCT* tx = _HuxPlimskTxQueue(Handle, Queue);
    if (tx == nullptr)
        return kResourceUnavailable;
    if (PacketCount == nullptr)
        return HUX_INVALID_PARAMETER;
    if (Data != nullptr) {
        const HUX_STATUS status = HuxLoadPackets(Handle, Queue, Data, BufferSize, PacketSize, PacketCount);
        HuxMaskedDebugPrint(kCountMask, "Packet Count from HuxLoadPackets = %d\n", static_cast<int>(*PacketCount));
        if (status != HUX_SUCCESS)
            return status;
    } else {
        UINT32 free = 0;
        (void)_HuxGetTransmitDescriptorCountOnQueue(Handle, Queue, &free);
        if (*PacketCount > free)
            *PacketCount = free;
        HuxMaskedDebugPrint(kCountMask, "TX Packet Count = %d\n", static_cast<int>(*PacketCount));
    }
    const UINT32 count = tx->TxDescCount;
    if (*PacketCount == count)
        *PacketCount = count - 1u;
    const UINT32 packets = *PacketCount < count ? *PacketCount : count;
    UINT32 slot = tx->TxNextAvailDesc < count ? tx->TxNextAvailDesc : 0;
    for (UINT32 n = 0; n < packets; ++n) {
        HUX_GENERIC_DESCRIPTOR desc = Fetch(tx, slot);
        UINT32 d3 = Dword(&desc, 3) & ~kDone;
        if (FabricTag(Handle))
            d3 |= kFabricTag;
        SetDword(&desc, 3, d3);
        HuxMaskedDebugPrint(kCountMask, "Setting TX descriptor to: 0x%08x'%08x (Queue=%4d, Packet=%4d)\n",
                            Dword(&desc, 3), Dword(&desc, 2), static_cast<int>(Queue), static_cast<int>(n));
        Store(tx, slot, &desc);
        if (Handle->TxMode != HUX_TX_MODE_PULL)
            (void)_HuxPlimskPushDescriptor(Handle, Queue, slot, &desc);
        slot = (slot + 1) % count;
    }
    if (Handle->TxMode == HUX_TX_MODE_PULL)
        (void)HuxWriteMacRegister32(Handle, tx->TailOffset, slot);
    tx->TxNextAvailDesc = slot;
    return HUX_SUCCESS;
}
