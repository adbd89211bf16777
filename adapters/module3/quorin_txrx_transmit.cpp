// Transmitting on a 10-gigabit queue: one frame or one caller-built
// descriptor at a time, with or without waiting for the hardware's
// confirmation; a staged batch (descriptors loaded with their done bit set,
// then released at once); blasting (every ring filled with packets packed
// several to a buffer, then handed over whole); and the count of free
// descriptors by the three methods, which gives back the pool buffers of
// descriptors the hardware has finished.
#include "core/devicegen_i.h"
#include "core/huxtxpool.h"
#include "os/os_i.h"
#include "quorin_i.h"

using namespace hux_quorin;

namespace {

constexpr UINT32 kNoBuffer = 0xFFFFFFFFu;
constexpr UINT32 kEndOfPacket = 1u << 24;
constexpr UINT32 kDone = 0x1;
constexpr UINT32 kTimedOut = 0xC86A2024u;
constexpr UINT32 kCountMask = 0x20;
constexpr UINT32 kTailReads = 20;

HUX_GENERIC_DESCRIPTOR* Ring(QUORIN_TX_CONTROL_STRUCT* Tx) {
    return static_cast<HUX_GENERIC_DESCRIPTOR*>(Tx->TxDescVirtual);
}

// A queue with its ring and buffer records, or NULL.
QUORIN_TX_CONTROL_STRUCT* UsableQueue(HUX_ADAPTER_HANDLE Handle, UINT32 Queue) {
    QUORIN_TX_CONTROL_STRUCT* tx = _HuxQuorinTxQueue(Handle, Queue);
    if (tx == nullptr || tx->TxDescVirtual == nullptr || tx->BufferIndex == nullptr || tx->TxDescCount == 0)
        return nullptr;
    return tx;
}

UINT32 Read(HUX_ADAPTER_HANDLE Handle, UINT32 Offset) {
    UINT32 value = 0;
    (void)HuxReadMacRegister32(Handle, Offset, &value);
    return value;
}

// The head word the hardware writes: read in place when driver memory is
// mapped into the process (as the descriptor accesses decide), else copied
// out of driver memory.
UINT32 HeadWord(const QUORIN_TX_CONTROL_STRUCT* Tx) {
    if (Global_CanMapUserSpace == 1 && Global_DevMemFilePtr > 0)
        return *static_cast<volatile UINT32*>(Tx->TxHeadVirtual);
    UINT32 head = 0;
    (void)HuxKtoUMemcpy(&head, Tx->TxHeadVirtual, sizeof(head));
    return head;
}

// The tail register as a staged load or transmit may use it: read again
// while it names no descriptor of the ring, at most 20 reads in all.
bool ReadTail(HUX_ADAPTER_HANDLE Handle, const QUORIN_TX_CONTROL_STRUCT* Tx, UINT32* Tail) {
    UINT32 tail = Read(Handle, Tx->TailOffset);
    for (UINT32 reads = 1; tail >= Tx->TxDescCount && reads < kTailReads; ++reads) {
        HuxMaskedDebugPrint(0x800000, "Index was invalid at %d re-reading Tail Offset\n", static_cast<int>(tail));
        tail = Read(Handle, Tx->TailOffset);
    }
    *Tail = tail;
    return tail < Tx->TxDescCount;
}

void GiveBack(HUX_ADAPTER_HANDLE Handle, QUORIN_TX_CONTROL_STRUCT* Tx, UINT32 Index, UINT32 Queue) {
    if (Tx->BufferIndex[Index] != kNoBuffer)
        (void)_HuxReleaseTransmitBufferAt(Handle, &Tx->BufferIndex[Index], Queue);
}

} // namespace

// The tail of a queue written by the adapter's road: a virtual function
// through its parent.
void _HuxQuorinWriteTail(HUX_ADAPTER_HANDLE Handle, UINT32 TailOffset, UINT32 Value) {
    if (Handle->HuxMacType == kMacVirtualFunction)
        (void)_HuxQuorinVirtWriteMacRegister32(Handle, TailOffset, Value);
    else
        (void)HuxWriteMacRegister32(Handle, TailOffset, Value);
}

// ---- the free-descriptor count ----------------------------------------------------------------------

HUX_STATUS _HuxQuorinGetTransmitDescriptorCountOnQueue(HUX_ADAPTER_HANDLE Handle, UINT32 Queue, UINT32* ResourceCount) {
    HuxMaskedDebugPrint(kCountMask, "In _HuxQuorinGetTransmitDescriptorCountOnQueue function (TX Queue = %X)\n", Queue);
    QUORIN_TX_CONTROL_STRUCT* tx = UsableQueue(Handle, Queue);
    if (tx == nullptr)
        return kResourceUnavailable;
    const UINT32 count = tx->TxDescCount;
    const HUX_RESOURCE_METHOD method = HuxGetCurrentResourceMethod(Handle, TRUE);
    UINT32 free = 0;
    if (method == HUX_RESOURCE_HEAD_TAIL_MATH || method == HUX_RESOURCE_HEAD_WRITEBACK) {
        UINT32 head = 0;
        bool usable = true;
        if (method == HUX_RESOURCE_HEAD_TAIL_MATH) {
            HuxMaskedDebugPrint(kCountMask, "Using Head/Tail position for TX resource count\n");
            head = Read(Handle, tx->HeadOffset);
        } else {
            HuxMaskedDebugPrint(kCountMask, "Using Head-Writeback to calculate TX resource count\n");
            head = tx->TxHeadVirtual != nullptr ? HeadWord(tx) : count;
            if (head >= count) {
                HuxMaskedDebugPrint(kCountMask,
                                    "Invalid value read from head writeback: Head = 0x%X, Descriptor count = 0x%X\n",
                                    head, count);
                usable = false;
            }
        }
        const UINT32 tail = usable ? Read(Handle, tx->TailOffset) : 0;
        // A head or tail register outside the ring names no descriptor:
        // nothing counts as free.
        if (usable && (head >= count || tail >= count))
            usable = false;
        if (usable) {
            if (head > tail) {
                free = head - tail - 1u;
                HuxMaskedDebugPrint(
                    kCountMask, "Head > Tail. Tail = %d, Head = %d, Count = %d, returning %d resources\n",
                    static_cast<int>(tail), static_cast<int>(head), static_cast<int>(count), static_cast<int>(free));
            } else {
                free = count + head - tail - 1u;
                HuxMaskedDebugPrint(
                    kCountMask, "Tail >= Head. Tail = %d, Head = %d, Count = %d, returning %d resources\n",
                    static_cast<int>(tail), static_cast<int>(head), static_cast<int>(count), static_cast<int>(free));
            }
            UINT32 index = head;
            for (UINT32 walked = 0; walked < free; ++walked) {
                index = index == 0 ? count - 1u : index - 1u;
                if (tx->BufferIndex[index] == kNoBuffer)
                    break;
                GiveBack(Handle, tx, index, Queue);
            }
        }
    } else {
        HuxMaskedDebugPrint(kCountMask, "Using Writeback for TX resource count\n");
        UINT32 index = tx->TxNextAvailDesc < count ? tx->TxNextAvailDesc : 0;
        for (UINT32 walked = 0; walked < count; ++walked) {
            HUX_GENERIC_DESCRIPTOR copy{};
            auto* desc = static_cast<HUX_GENERIC_DESCRIPTOR*>(
                _HuxFetchGenericDescriptor(&Ring(tx)[index], &copy, HUX_DESC_ACCESS_ALL_DWORDS, TRUE));
            const bool empty = desc->LowPart == 0 && desc->HighPart == 0;
            const UINT32 d2 = _HuxQuorinDescDword(desc, 2);
            if (!empty && (d2 & kQuorinDescClassMask) != kQuorinDescContext) {
                if ((_HuxQuorinDescDword(desc, 3) & kDone) == 0) {
                    HuxMaskedDebugPrint(kCountMask,
                                        "Desc index %d not clean,                                             TX "
                                        "resources available: %d, 0x%08x'0x%08x 0x%08x'0x%08x\n",
                                        static_cast<int>(index), static_cast<int>(free), _HuxQuorinDescDword(desc, 1),
                                        _HuxQuorinDescDword(desc, 0), _HuxQuorinDescDword(desc, 3), d2);
                    break;
                }
                GiveBack(Handle, tx, index, Queue);
            }
            ++free;
            index = (index + 1) % count;
        }
        if (free != 0)
            --free;
    }
    if (ResourceCount == nullptr)
        return HUX_INVALID_PARAMETER;
    *ResourceCount = free;
    HuxMaskedDebugPrint(kCountMask, "%d TX resources available\n", static_cast<int>(free));
    return HUX_SUCCESS;
}

// ---- one descriptor ---------------------------------------------------------------------------------

HUX_STATUS _HuxQuorinTransmitDataAndDescriptorOnQueue(HUX_ADAPTER_HANDLE Handle, UINT32 Queue, void* Data,
                                                      UINT32 DataLength, UINT32*, void* TxDescriptor) {
    if (TxDescriptor == nullptr)
        return HUX_INVALID_PARAMETER;
    QUORIN_TX_CONTROL_STRUCT* tx = UsableQueue(Handle, Queue);
    if (tx == nullptr)
        return kResourceUnavailable;
    HUX_GENERIC_DESCRIPTOR desc = *static_cast<HUX_GENERIC_DESCRIPTOR*>(TxDescriptor);
    const UINT32 kind = _HuxQuorinDescDword(&desc, 2) & kQuorinDescClassMask;
    const bool carries_data = Data != nullptr && kind != kQuorinDescContext;
    // A frame longer than a pool buffer is refused before anything is taken.
    if (carries_data && DataLength > Handle->TxControl.Size)
        return HUX_INVALID_PARAMETER;

    UINT32 free = 0;
    const HUX_STATUS counted = Data != nullptr ? _HuxGetTransmitResourceCountOnQueue(Handle, Queue, &free)
                                               : _HuxQuorinGetTransmitDescriptorCountOnQueue(Handle, Queue, &free);
    if (counted != HUX_SUCCESS)
        return counted;
    tx->TxNumDescAvail = free;
    const bool ends_packet = (_HuxQuorinDescDword(&desc, 2) & kEndOfPacket) != 0;
    if (free < 3 || (free == 3 && !ends_packet))
        return kResourceUnavailable;

    if (carries_data) {
        const UINT32 buffer = _HuxGetNextAvailableTransmitBuffer(Handle, Queue);
        if (buffer == kNoBuffer)
            return kResourceUnavailable;
        tx->BufferIndex[tx->TxNextAvailDesc] = buffer;
        const HUX_TX_BUFFER& pool = Handle->TxControl.Buffers[buffer];
        (void)HuxUtoKMemcpy(pool.VirtualAddress, Data, DataLength);
        desc.LowPart = pool.PhysicalAddress;
        UINT32 d2 = _HuxQuorinDescDword(&desc, 2);
        UINT32 d3 = _HuxQuorinDescDword(&desc, 3);
        if (kind == kQuorinDescAdvancedData) {
            d2 = (d2 & 0xFFFF0000u) | (DataLength & 0xFFFFu);
            const UINT32 offload = Handle->OffloadInfo.EnabledOffload;
            const bool tso = (offload & HUX_OFFLOAD_TSO) != 0 && (Handle->PacketContextInfo.PacketType & 0x10u) != 0;
            const bool fcoe = (offload & 0x800000u) != 0 && Handle->PacketContextInfo.FcoeFrameLength == 0;
            if (!tso && !fcoe)
                d3 = (d3 & 0x3FFFu) | DataLength << 14;
            d3 &= ~0xFu;
        } else {
            d2 |= DataLength & 0xFFFFu;
            d3 &= ~0xFFu;
        }
        _HuxQuorinSetDescDword(&desc, 2, d2);
        _HuxQuorinSetDescDword(&desc, 3, d3);
    }
    _HuxReturnGenericDescriptor(&Ring(tx)[tx->TxNextAvailDesc], &desc, HUX_DESC_ACCESS_ALL_DWORDS, FALSE);
    tx->TxNextAvailDesc = (tx->TxNextAvailDesc + 1) % tx->TxDescCount;
    _HuxQuorinWriteTail(Handle, tx->TailOffset, tx->TxNextAvailDesc);
    if (Handle->HuxMacType == kMacVirtualFunction) {
        quorin_hw_stats& stats = _HuxQuorinInterface(Handle)->HwStats;
        stats.gotc += DataLength;
        stats.gptc += 1;
    }
    return HUX_SUCCESS;
}

HUX_STATUS _HuxQuorinTransmitDescriptorOnQueue(HUX_ADAPTER_HANDLE Handle, UINT32 Queue, void* TxDescriptor) {
    return HuxTransmitDataAndDescriptorOnQueue(Handle, Queue, nullptr, 0, nullptr, TxDescriptor);
}

HUX_STATUS _HuxQuorinTransmitDataOnQueue(HUX_ADAPTER_HANDLE Handle, UINT32 Queue, void* Data, UINT32 DataLength,
                                         UINT32* TransmitFlags) {
    const QUORIN_TX_CONTROL_STRUCT* tx = UsableQueue(Handle, Queue);
    if (tx == nullptr)
        return kResourceUnavailable;
    const bool ends = TransmitFlags == nullptr || (*TransmitFlags & 0x1u) != 0;
    HUX_GENERIC_DESCRIPTOR data{};
    if (tx->DescriptorType == HUX_DESC_ADVANCED) {
        _HuxQuorinSetDescDword(&data, 2, ends ? 0x2B300000u : 0x2A300000u);
        if (Handle->OffloadInfo.EnabledOffload != 0 && Handle->PacketContextInfo.PacketType != 0) {
            Handle->PacketContextInfo.UpdatedContext = FALSE;
            HUX_GENERIC_DESCRIPTOR context{};
            BOOLEAN used = FALSE;
            if (_HuxQuorinSetupHwOffloadInDesc(Handle, Queue, &data, &context, &used) == HUX_SUCCESS && used) {
                const HUX_STATUS posted = _HuxQuorinTransmitDescriptorOnQueue(Handle, Queue, &context);
                if (posted != HUX_SUCCESS)
                    return posted;
            }
        }
    } else {
        UINT32 d2 = ends ? 0x0B000000u : 0x0A000000u;
        if (TransmitFlags != nullptr && (*TransmitFlags & 0x4u)) {
            d2 |= 0x40000000u;
            _HuxQuorinSetDescDword(&data, 3, *TransmitFlags & 0xFFFF0000u);
        }
        _HuxQuorinSetDescDword(&data, 2, d2);
    }
    return HuxTransmitDataAndDescriptorOnQueue(Handle, Queue, Data, DataLength, TransmitFlags, &data);
}

HUX_STATUS _HuxQuorinConfirmTransmit(HUX_ADAPTER_HANDLE Handle, QUORIN_TX_CONTROL_STRUCT* TxControl, UINT32 Timeout,
                                     UINT32 Queue) {
    if (TxControl == nullptr || TxControl->TxDescVirtual == nullptr || TxControl->TxDescCount == 0)
        return kResourceUnavailable;
    const HUX_RESOURCE_METHOD method = HuxGetCurrentResourceMethod(Handle, TRUE);
    const UINT32 count = TxControl->TxDescCount;
    const UINT32 last = TxControl->TxNextAvailDesc == 0 ? count - 1u : TxControl->TxNextAvailDesc - 1u;
    const UINT32 tail = Read(Handle, TxControl->TailOffset);
    if (Timeout == 0)
        return kTimedOut;
    const bool head_word = method == HUX_RESOURCE_HEAD_WRITEBACK && TxControl->TxHeadVirtual != nullptr;
    for (UINT32 round = 0; round < Timeout; ++round) {
        bool done = false;
        if (head_word) {
            UINT32 head = 0;
            (void)HuxKtoUMemcpy(&head, TxControl->TxHeadVirtual, sizeof(head));
            done = head == tail;
        } else {
            HUX_GENERIC_DESCRIPTOR copy{};
            auto* desc = static_cast<HUX_GENERIC_DESCRIPTOR*>(
                _HuxFetchGenericDescriptor(&Ring(TxControl)[last], &copy, HUX_DESC_ACCESS_ALL_DWORDS, TRUE));
            done = (_HuxQuorinDescDword(desc, 3) & kDone) != 0;
        }
        if (done) {
            GiveBack(Handle, TxControl, last, Queue);
            return HUX_SUCCESS;
        }
        HuxDelayMicroseconds(1);
    }
    return kTimedOut;
}

HUX_STATUS _HuxQuorinTransmitDataOnQueueAndConfirm(HUX_ADAPTER_HANDLE Handle, UINT32 Queue, void* Data,
                                                   UINT32 DataLength, UINT32 Timeout, UINT32* TransmitFlags) {
    const HUX_STATUS status = _HuxQuorinTransmitDataOnQueue(Handle, Queue, Data, DataLength, TransmitFlags);
    if (status != HUX_SUCCESS)
        return status;
    return _HuxQuorinConfirmTransmit(Handle, _HuxQuorinTxQueue(Handle, Queue), Timeout, Queue);
}

HUX_STATUS _HuxQuorinTransmitDataAndDescOnQueueAndConfirm(HUX_ADAPTER_HANDLE Handle, UINT32 Queue, void* Data,
                                                          UINT32 DataLength, UINT32 Timeout, UINT32* TransmitFlags,
                                                          void* TxDescriptor) {
    const HUX_STATUS status =
        HuxTransmitDataAndDescriptorOnQueue(Handle, Queue, Data, DataLength, TransmitFlags, TxDescriptor);
    if (status != HUX_SUCCESS)
        return status;
    return _HuxQuorinConfirmTransmit(Handle, _HuxQuorinTxQueue(Handle, Queue), Timeout, Queue);
}

// ---- staged batches ---------------------------------------------------------------------------------

HUX_STATUS _HuxQuorinLoadPackets(HUX_ADAPTER_HANDLE Handle, UINT32 Queue, void* Data, UINT32 BufferSize,
                                 UINT32 PacketSize, UINT32* PacketCount) {
    QUORIN_TX_CONTROL_STRUCT* tx = UsableQueue(Handle, Queue);
    if (tx == nullptr)
        return kResourceUnavailable;
    if (Data == nullptr || PacketCount == nullptr || PacketSize == 0)
        return HUX_INVALID_PARAMETER;
    // A frame longer than a pool buffer cannot be copied into one.
    if (PacketSize > Handle->TxControl.Size)
        return HUX_INVALID_PARAMETER;
    UINT32 frames = BufferSize / PacketSize;
    UINT32 free = 0;
    (void)HuxGetTransmitResourceCountOnQueue(Handle, Queue, &free);
    if (frames == 0)
        return HUX_INVALID_PARAMETER;
    if (free == 0)
        return kResourceUnavailable;
    auto* buffers = static_cast<UINT32*>(HUX_ALLOC(sizeof(UINT32) * frames));
    if (buffers == nullptr)
        return kAllocationFailed;
    const UINT32 count = *PacketCount == 0xFFFFFFFFu ? tx->TxDescCount : (*PacketCount < free ? *PacketCount : free);
    *PacketCount = count;
    UINT32 taken = 0;
    for (; taken < frames; ++taken) {
        const UINT32 buffer = _HuxGetNextAvailableTransmitBuffer(Handle, Queue);
        if (buffer == kNoBuffer)
            break;
        buffers[taken] = buffer;
        (void)HuxUtoKMemcpy(Handle->TxControl.Buffers[buffer].VirtualAddress,
                            static_cast<UINT8*>(Data) + static_cast<size_t>(taken) * PacketSize, PacketSize);
    }
    if (taken < frames) {
        if (taken == 0) {
            HuxMaskedDebugPrint(kCountMask, "Not enough buffers (%d) to transmit any of the requested packets (%d)\n",
                                static_cast<int>(taken), static_cast<int>(count));
            HUX_FREE(buffers);
            return kResourceUnavailable;
        }
        HuxMaskedDebugPrint(kCountMask,
                            "Not enough buffers (%d) to transmit all packets (%d).Only pakets that have assigned "
                            "buffer will be transmited\n",
                            static_cast<int>(taken), static_cast<int>(count));
        frames = taken;
    }
    UINT32 slot = 0;
    // A tail that names no descriptor of the ring leaves the ring untouched.
    if (!ReadTail(Handle, tx, &slot)) {
        for (UINT32 i = 0; i < frames; ++i)
            (void)_HuxReleaseTransmitBufferAt(Handle, &buffers[i], Queue);
        HUX_FREE(buffers);
        return kResourceUnavailable;
    }
    HUX_GENERIC_DESCRIPTOR desc{};
    _HuxQuorinSetDescDword(
        &desc, 2, (PacketSize & 0xFFFFu) | (tx->DescriptorType == HUX_DESC_ADVANCED ? 0x2B300000u : 0x0B000000u));
    _HuxQuorinSetDescDword(&desc, 3, kDone);
    for (UINT32 n = 0; n < count; ++n) {
        const UINT32 frame = n % frames;
        if (n >= frames)
            (void)_HuxIncrementTransmitBufferReferenceAt(Handle, buffers[frame], Queue);
        tx->BufferIndex[slot] = buffers[frame];
        desc.LowPart = Handle->TxControl.Buffers[buffers[frame]].PhysicalAddress;
        _HuxReturnGenericDescriptor(&Ring(tx)[slot], &desc, HUX_DESC_ACCESS_ALL_DWORDS, FALSE);
        HuxMaskedDebugPrint(kCountMask, "Copying buffer offset %d to descriptor index %d for packetsize %d\n",
                            static_cast<int>(frame), static_cast<int>(slot), static_cast<int>(PacketSize));
        slot = (slot + 1) % tx->TxDescCount;
    }
    HUX_FREE(buffers);
    return HUX_SUCCESS;
}

HUX_STATUS _HuxQuorinTransmitPackets(HUX_ADAPTER_HANDLE Handle, UINT32 Queue, void* Data, UINT32 BufferSize,
                                     UINT32 PacketSize, UINT32* PacketCount) {
    QUORIN_TX_CONTROL_STRUCT* tx = UsableQueue(Handle, Queue);
    if (tx == nullptr)
        return kResourceUnavailable;
    if (PacketCount == nullptr)
        return HUX_INVALID_PARAMETER;
    HUX_STATUS status = HUX_SUCCESS;
    if (Data != nullptr) {
        status = HuxLoadPackets(Handle, Queue, Data, BufferSize, PacketSize, PacketCount);
        HuxMaskedDebugPrint(kCountMask, "Packet Count from HuxLoadPackets = %d\n", static_cast<int>(*PacketCount));
        if (status != HUX_SUCCESS)
            return status;
    } else {
        UINT32 free = 0;
        (void)_HuxGetTransmitDescriptorCountOnQueue(Handle, Queue, &free);
        if (*PacketCount > free)
            *PacketCount = free;
        HuxMaskedDebugPrint(kCountMask, "Packet Count = %d\n", static_cast<int>(*PacketCount));
    }
    const UINT32 count = tx->TxDescCount;
    if (*PacketCount == count)
        *PacketCount = count - 1u;
    UINT32 slot = 0;
    if (!ReadTail(Handle, tx, &slot))
        return kResourceUnavailable;
    const UINT32 packets = *PacketCount < count ? *PacketCount : count;
    for (UINT32 n = 0; n < packets; ++n) {
        HUX_GENERIC_DESCRIPTOR copy{};
        auto* desc = static_cast<HUX_GENERIC_DESCRIPTOR*>(
            _HuxFetchGenericDescriptor(&Ring(tx)[slot], &copy, HUX_DESC_ACCESS_ALL_DWORDS, TRUE));
        _HuxQuorinSetDescDword(desc, 3, _HuxQuorinDescDword(desc, 3) & ~kDone);
        _HuxReturnGenericDescriptor(&Ring(tx)[slot], desc, HUX_DESC_ACCESS_ALL_DWORDS, TRUE);
        if (Handle->HuxMacType == kMacVirtualFunction) {
            quorin_hw_stats& stats = _HuxQuorinInterface(Handle)->HwStats;
            stats.gotc += _HuxQuorinDescDword(desc, 2) & 0xFFFFu;
            stats.gptc += 1;
        }
        slot = (slot + 1) % count;
    }
    _HuxQuorinWriteTail(Handle, tx->TailOffset, slot);
    tx->TxNextAvailDesc = slot;
    return status;
}

// ---- blasting ---------------------------------------------------------------------------------------

HUX_STATUS _HuxQuorinLoadBlastPacket(HUX_ADAPTER_HANDLE Handle, UINT8* TxPacket, UINT32 CurrentPktSize) {
    HUX_QUORIN_INTERFACE* quorin = _HuxQuorinInterface(Handle);
    HUX_TX_CONTROL& pool = Handle->TxControl;
    HUX_BLAST_INFO* blast = pool.BlastAllocInfo;
    // The loader refuses what does not fit: no blast record, a packet
    // longer than its slot, a pool or a set of queues already full.
    if (blast == nullptr || TxPacket == nullptr || CurrentPktSize > blast->MaxPacketSize || pool.Index >= pool.Count ||
        pool.Buffers == nullptr)
        return HUX_INVALID_PARAMETER;
    QUORIN_TX_CONTROL_STRUCT* tx = UsableQueue(Handle, quorin->CurrentTxQueue);
    if (tx == nullptr || tx->TxNextAvailDesc >= tx->TxDescCount)
        return HUX_INVALID_PARAMETER;
    const UINT32 slot = tx->TxNextAvailDesc;
    tx->BufferIndex[slot] = slot;
    const HUX_TX_BUFFER& buffer = pool.Buffers[pool.Index];
    const UINT32 offset = blast->PacketIndex * blast->MaxPacketSize;
    (void)HuxUtoKMemcpy(buffer.VirtualAddress + offset, TxPacket, CurrentPktSize);
    HUX_GENERIC_DESCRIPTOR desc{};
    desc.LowPart = buffer.PhysicalAddress + offset;
    _HuxQuorinSetDescDword(
        &desc, 2, (CurrentPktSize & 0xFFFFu) | (tx->DescriptorType == HUX_DESC_ADVANCED ? 0x2B300000u : 0x0B000000u));
    _HuxQuorinSetDescDword(&desc, 3, kDone);
    _HuxReturnGenericDescriptor(&Ring(tx)[slot], &desc, HUX_DESC_ACCESS_ALL_DWORDS, FALSE);
    if (++blast->PacketIndex >= blast->PacketsPerBuffer) {
        blast->PacketIndex = 0;
        ++pool.Index;
    }
    if (++tx->TxNextAvailDesc >= tx->TxDescCount) {
        tx->TxNextAvailDesc = 0;
        ++quorin->CurrentTxQueue;
    }
    return HUX_SUCCESS;
}

HUX_STATUS _HuxQuorinBlastTransmitPackets(HUX_ADAPTER_HANDLE Handle, UINT32 Queue, UINT32* PacketCount) {
    QUORIN_TX_CONTROL_STRUCT* tx = UsableQueue(Handle, Queue);
    if (tx == nullptr || tx->TxHeadVirtual == nullptr)
        return kResourceUnavailable;
    const UINT32 count = tx->TxDescCount;
    UINT32 head = 0;
    (void)HuxKtoUMemcpy(&head, tx->TxHeadVirtual, sizeof(head));
    const UINT32 tail = static_cast<UINT32>((static_cast<UINT64>(count) + head - 1u) % count);
    _HuxQuorinWriteTail(Handle, tx->TailOffset, tail);
    tx->TxNextAvailDesc = tail;
    if (PacketCount != nullptr)
        *PacketCount = static_cast<UINT32>((static_cast<UINT64>(count) + tail - head) % count);
    return HUX_SUCCESS;
}
