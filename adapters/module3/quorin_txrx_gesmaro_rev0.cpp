// The first silicon revision of the first 10-gigabit MAC type keeps every
// dword of a ring descriptor complemented. Its variants of the ring set-up,
// transmit, confirmation, counts, staged batches, receive and address
// classification complement what they write and what they read back; a
// descriptor whose high address dword is above 0xFEFFFFFF is taken as
// complemented (the board's memory lies below 4 GiB).
#include <cstring>

#include "core/devicegen_i.h"
#include "core/huxtxpool.h"
#include "quorin_i.h"

using namespace hux_quorin;

namespace {

constexpr UINT32 kNoBuffer = 0xFFFFFFFFu;
constexpr UINT32 kDone = 0x1;
constexpr UINT32 kEndOfPacket = 1u << 24;
constexpr UINT32 kReceiveMask = 0x20;
constexpr UINT32 kTailReads = 20;

HUX_GENERIC_DESCRIPTOR* TxRing(QUORIN_TX_CONTROL_STRUCT* Tx) {
    return static_cast<HUX_GENERIC_DESCRIPTOR*>(Tx->TxDescVirtual);
}
HUX_GENERIC_DESCRIPTOR* RxRing(QUORIN_RX_CONTROL_STRUCT* Rx) {
    return static_cast<HUX_GENERIC_DESCRIPTOR*>(Rx->RxDescVirtual);
}

void Complement(HUX_GENERIC_DESCRIPTOR* Desc) {
    Desc->LowPart = ~Desc->LowPart;
    Desc->HighPart = ~Desc->HighPart;
}

// The reading test: a complemented image is turned back.
bool Complemented(const HUX_GENERIC_DESCRIPTOR* Desc) { return _HuxQuorinDescDword(Desc, 1) > 0xFEFFFFFFu; }
void Logical(HUX_GENERIC_DESCRIPTOR* Desc) {
    if (Complemented(Desc))
        Complement(Desc);
}

UINT32 Read(HUX_ADAPTER_HANDLE Handle, UINT32 Offset) {
    UINT32 value = 0;
    (void)HuxReadMacRegister32(Handle, Offset, &value);
    return value;
}
void Write(HUX_ADAPTER_HANDLE Handle, UINT32 Offset, UINT32 Value) {
    (void)HuxWriteMacRegister32(Handle, Offset, Value);
}

QUORIN_TX_CONTROL_STRUCT* UsableTx(HUX_ADAPTER_HANDLE Handle, UINT32 Queue) {
    QUORIN_TX_CONTROL_STRUCT* tx = _HuxQuorinTxQueue(Handle, Queue);
    if (tx == nullptr || tx->TxDescVirtual == nullptr || tx->BufferIndex == nullptr || tx->TxDescCount == 0)
        return nullptr;
    return tx;
}
QUORIN_RX_CONTROL_STRUCT* UsableRx(HUX_ADAPTER_HANDLE Handle, UINT32 Queue) {
    QUORIN_RX_CONTROL_STRUCT* rx = _HuxQuorinRxQueue(Handle, Queue);
    if (rx == nullptr || rx->RxDescVirtual == nullptr || rx->RxBuffersVirtual == nullptr ||
        rx->RxBuffersPhysical == nullptr || rx->RxDescCount == 0 || rx->RxNumBuffers < rx->RxDescCount)
        return nullptr;
    return rx;
}

void PrintDescriptor(const char* Title, const HUX_GENERIC_DESCRIPTOR* Desc, const char* Low, const char* High) {
    HuxMaskedDebugPrint(kReceiveMask, Title);
    HuxMaskedDebugPrint(kReceiveMask, Low, _HuxQuorinDescDword(Desc, 1), _HuxQuorinDescDword(Desc, 0));
    HuxMaskedDebugPrint(kReceiveMask, High, _HuxQuorinDescDword(Desc, 3), _HuxQuorinDescDword(Desc, 2));
}

// The tail as the staged load and transmit may use it: read again while it
// names no descriptor, at most 20 reads.
bool ReadTail(HUX_ADAPTER_HANDLE Handle, const QUORIN_TX_CONTROL_STRUCT* Tx, UINT32* Tail) {
    UINT32 tail = Read(Handle, Tx->TailOffset);
    for (UINT32 reads = 1; tail >= Tx->TxDescCount && reads < kTailReads; ++reads) {
        HuxMaskedDebugPrint(0x800000, "Index was invalid at %d re-reading Tail Offset\n", static_cast<int>(tail));
        tail = Read(Handle, Tx->TailOffset);
    }
    *Tail = tail;
    return tail < Tx->TxDescCount;
}

} // namespace

BOOLEAN _HuxQuorinIsGesmaroRev0(HUX_ADAPTER_HANDLE Handle) {
    return Handle->HuxMacType == kMacGesmaro && Handle->VendorInfo.Revision == 0 ? TRUE : FALSE;
}

// ---- receive ------------------------------------------------------------------------------------------

void _HuxQuorinGesmaroRev0SetupReceiveStructuresPerQueue(HUX_ADAPTER_HANDLE Handle, UINT32 QueueNumber) {
    QUORIN_RX_CONTROL_STRUCT* rx = UsableRx(Handle, QueueNumber);
    if (rx == nullptr)
        return;
    rx->TailOffset = _HuxQuorinRxQueueRegister(QueueNumber, kQuorinQueueTail);
    rx->HeadOffset = _HuxQuorinRxQueueRegister(QueueNumber, kQuorinQueueHead);
    rx->RxDescDoneCount = 0;
    auto* stored = static_cast<HUX_GENERIC_DESCRIPTOR*>(rx->RxDescStored);
    for (UINT32 i = 0; i < rx->RxDescCount; ++i) {
        HUX_GENERIC_DESCRIPTOR desc{};
        desc.LowPart = rx->RxBuffersPhysical[i];
        desc.HighPart = rx->DescriptorType == HUX_DESC_ADVANCED ? desc.LowPart : 0;
        Complement(&desc);
        _HuxReturnGenericDescriptor(&RxRing(rx)[i], &desc, HUX_DESC_ACCESS_ALL_DWORDS, FALSE);
        if (stored != nullptr)
            stored[i] = HUX_GENERIC_DESCRIPTOR{};
    }
    const UINT32 control = _HuxQuorinRxQueueRegister(QueueNumber, kQuorinQueueControl);
    Write(Handle, control, Read(Handle, control) | (1u << 25));
    (void)_HuxQuorinSetupRxDefaultsOnQueue(Handle, QueueNumber);
    Write(Handle, _HuxQuorinRxQueueRegister(QueueNumber, kQuorinQueueBaseLow), static_cast<UINT32>(rx->RxDescPhysical));
    Write(Handle, _HuxQuorinRxQueueRegister(QueueNumber, kQuorinQueueBaseHigh),
          static_cast<UINT32>(rx->RxDescPhysical >> 32));
    Write(Handle, _HuxQuorinRxQueueRegister(QueueNumber, kQuorinQueueLength), rx->RxDescCount * 16u);
    Write(Handle, rx->HeadOffset, 0);
    Write(Handle, rx->TailOffset, rx->RxDescCount - 1u);
    rx->RxDescTailIndex = 0;
}

void _HuxQuorinGesmaroRev0GiveRxDescToHardware(HUX_ADAPTER_HANDLE Handle, UINT32 Queue, UINT32 DescIndex) {
    QUORIN_RX_CONTROL_STRUCT* rx = UsableRx(Handle, Queue);
    if (rx == nullptr || DescIndex >= rx->RxDescCount)
        return;
    HUX_GENERIC_DESCRIPTOR copy{};
    auto* desc = static_cast<HUX_GENERIC_DESCRIPTOR*>(
        _HuxFetchGenericDescriptor(&RxRing(rx)[DescIndex], &copy, HUX_DESC_ACCESS_ALL_DWORDS, TRUE));
    if (rx->RxDescStored != nullptr)
        static_cast<HUX_GENERIC_DESCRIPTOR*>(rx->RxDescStored)[DescIndex] = *desc;
    // Armed again with the buffer's address, the whole image complemented
    // (a legacy descriptor's address as well, so the engine reads the
    // buffer's own address back).
    desc->LowPart = rx->RxBuffersPhysical[DescIndex];
    desc->HighPart = rx->DescriptorType == HUX_DESC_ADVANCED ? rx->RxBuffersPhysical[DescIndex] : 0;
    Complement(desc);
    _HuxReturnGenericDescriptor(&RxRing(rx)[DescIndex], desc, HUX_DESC_ACCESS_ALL_DWORDS, TRUE);
    Write(Handle, _HuxQuorinRxQueueRegister(Queue, kQuorinQueueTail), DescIndex);
    rx->RxDescTailIndex = (DescIndex + 1) % rx->RxDescCount;
}

HUX_STATUS _HuxQuorinGesmaroRev0ReceiveDataAndDescriptorOnQueue(HUX_ADAPTER_HANDLE Handle, UINT32 Queue, void* Data,
                                                                UINT32* DataLength, UINT32* ReceiveFlags,
                                                                void* RxDescriptor) {
    QUORIN_RX_CONTROL_STRUCT* rx = UsableRx(Handle, Queue);
    if (rx == nullptr)
        return kResourceUnavailable;
    const UINT32 index = rx->RxDescTailIndex < rx->RxDescCount ? rx->RxDescTailIndex : 0;
    HUX_GENERIC_DESCRIPTOR desc{};
    (void)HuxKtoUMemcpy(&desc, &RxRing(rx)[index], sizeof(desc));
    if (Complemented(&desc)) {
        HuxMaskedDebugPrint(0x18, "Inverting RX descriptor because buffer address starting in FF detected.");
        Complement(&desc);
    }
    const bool advanced = rx->DescriptorType == HUX_DESC_ADVANCED;
    const bool known = rx->DescriptorType == HUX_DESC_LEGACY || advanced;
    const UINT32 length = advanced ? _HuxQuorinDescDword(&desc, 3) & 0xFFFFu : _HuxQuorinDescDword(&desc, 2) & 0xFFFFu;
    const bool done = known && ((advanced ? _HuxQuorinDescDword(&desc, 2) : _HuxQuorinDescDword(&desc, 3)) & 0x1u) != 0;
    HUX_STATUS status = kResourceUnavailable;
    if (known && ReceiveFlags != nullptr) {
        UINT32 flags = 0;
        if (advanced) {
            const UINT32 d2 = _HuxQuorinDescDword(&desc, 2);
            if (d2 & 0x2u) {
                // The error bits alone: no security or RSS reading here.
                flags = 0x1u;
                const UINT32 errors = d2 >> 24;
                if (errors & 0x01u)
                    flags |= 0x2;
                if (errors & 0x02u)
                    flags |= 0x100;
                if (errors & 0x08u)
                    flags |= 0x200;
                if (errors & 0x10u)
                    flags |= 0x400;
                if (errors & 0x20u)
                    flags |= 0x800;
                if (errors & 0x40u)
                    flags |= 0x20;
                if (errors & 0x80u)
                    flags |= 0x40;
            }
        } else {
            flags = _HuxQuorinRxFlags(Handle, Queue, &desc, HUX_DESC_LEGACY);
        }
        *ReceiveFlags = flags;
    }
    if (done) {
        if (Data != nullptr && DataLength != nullptr && *DataLength != 0) {
            // The length comes from ring memory: the copy is bounded by the
            // buffer as well.
            UINT32 copied = *DataLength < length ? *DataLength : length;
            if (copied > _HuxQuorinBufferSize())
                copied = _HuxQuorinBufferSize();
            *DataLength = copied;
            (void)HuxKtoUMemcpy(Data, rx->RxBuffersVirtual[index], copied);
            HuxMaskedDebugPrint(kReceiveMask, "%d) Length of packet = %d\n", static_cast<int>(index),
                                static_cast<int>(length));
            HuxMaskedDebugPrint(kReceiveMask, "%d) Buffer Address: %08X'%08X\n", static_cast<int>(index),
                                static_cast<UINT32>(rx->RxBuffersPhysical[index] >> 32),
                                static_cast<UINT32>(rx->RxBuffersPhysical[index]));
        }
        if (RxDescriptor != nullptr)
            std::memcpy(RxDescriptor, &desc, sizeof(desc));
        _HuxQuorinGesmaroRev0GiveRxDescToHardware(Handle, Queue, index);
        status = HUX_SUCCESS;
    } else {
        HuxMaskedDebugPrint(kReceiveMask, "HuxQuorinReceiveDataAndDescriptor: Resource not available.  Queue = %X\n",
                            Queue);
        HuxMaskedDebugPrint(kReceiveMask, "Descriptor V-Address: %08X\n",
                            static_cast<UINT32>(reinterpret_cast<uintptr_t>(rx->RxDescVirtual)));
        HuxMaskedDebugPrint(kReceiveMask, "Descriptor Physical:  %08X\n", static_cast<UINT32>(rx->RxDescPhysical));
    }
    HuxMaskedDebugPrint(kReceiveMask, "Receive Descriptor (Queue %X):\n", Queue);
    PrintDescriptor("", &desc, "  Lower (Buffer Address): %08X'%08X\n", "  Upper: %08X'%08X\n");
    return status;
}

HUX_STATUS _HuxQuorinGesmaroRev0GetReceiveResourceCountOnQueue(HUX_ADAPTER_HANDLE Handle, UINT32 Queue,
                                                               UINT32* ResourceCount) {
    QUORIN_RX_CONTROL_STRUCT* rx = UsableRx(Handle, Queue);
    if (rx == nullptr)
        return kResourceUnavailable;
    const UINT32 count = rx->RxDescCount;
    UINT32 waiting = 0;
    if (Handle->RxResourceMethod == HUX_RESOURCE_HEAD_TAIL_MATH) {
        const UINT32 head = Read(Handle, _HuxQuorinRxQueueRegister(Queue, kQuorinQueueHead));
        const UINT32 tail = Read(Handle, _HuxQuorinRxQueueRegister(Queue, kQuorinQueueTail));
        waiting = tail < head ? head - tail : head + count - tail;
    } else {
        const unsigned status = rx->DescriptorType == HUX_DESC_ADVANCED ? 2u : 3u;
        UINT32 index = rx->RxDescTailIndex < count ? rx->RxDescTailIndex : 0;
        while (waiting < count) {
            HUX_GENERIC_DESCRIPTOR desc{};
            (void)HuxKtoUMemcpy(&desc, &RxRing(rx)[index], sizeof(desc));
            Logical(&desc);
            if ((_HuxQuorinDescDword(&desc, status) & 0x1u) == 0)
                break;
            ++waiting;
            index = (index + 1) % count;
        }
    }
    rx->RxDescDoneCount = waiting;
    if (ResourceCount == nullptr)
        return HUX_INVALID_PARAMETER;
    *ResourceCount = waiting;
    return HUX_SUCCESS;
}

// ---- transmit -----------------------------------------------------------------------------------------

HUX_STATUS _HuxQuorinGesmaroRev0GetTransmitDescriptorCountOnQueue(HUX_ADAPTER_HANDLE Handle, UINT32 Queue,
                                                                  UINT32* ResourceCount) {
    HuxMaskedDebugPrint(0x20, "In _HuxQuorinGesmaroRev0TransmitDescriptorCountOnQueue function\n");
    const HUX_RESOURCE_METHOD method = HuxGetCurrentResourceMethod(Handle, TRUE);
    if (method == HUX_RESOURCE_HEAD_TAIL_MATH || method == HUX_RESOURCE_HEAD_WRITEBACK)
        return _HuxQuorinGetTransmitDescriptorCountOnQueue(Handle, Queue, ResourceCount);
    QUORIN_TX_CONTROL_STRUCT* tx = UsableTx(Handle, Queue);
    if (tx == nullptr)
        return kResourceUnavailable;
    const UINT32 count = tx->TxDescCount;
    UINT32 free = 0;
    UINT32 index = tx->TxNextAvailDesc < count ? tx->TxNextAvailDesc : 0;
    for (UINT32 walked = 0; walked < count; ++walked) {
        HUX_GENERIC_DESCRIPTOR desc{};
        (void)HuxKtoUMemcpy(&desc, &TxRing(tx)[index], sizeof(desc));
        Logical(&desc);
        const bool empty = desc.LowPart == 0 && desc.HighPart == 0;
        const UINT32 d2 = _HuxQuorinDescDword(&desc, 2);
        if (!empty && (d2 & kQuorinDescClassMask) != kQuorinDescContext) {
            if ((_HuxQuorinDescDword(&desc, 3) & kDone) == 0) {
                HuxMaskedDebugPrint(
                    0x20, "Desc index %d not clean,\n TX resources available: %d, 0x%08x'0x%08x 0x%08x'0x%08x\n",
                    static_cast<int>(index), static_cast<int>(free), _HuxQuorinDescDword(&desc, 1),
                    _HuxQuorinDescDword(&desc, 0), _HuxQuorinDescDword(&desc, 3), d2);
                break;
            }
            if (tx->BufferIndex[index] != kNoBuffer)
                (void)_HuxReleaseTransmitBufferAt(Handle, &tx->BufferIndex[index], Queue);
        }
        ++free;
        index = (index + 1) % count;
    }
    if (free != 0)
        --free;
    if (ResourceCount == nullptr)
        return HUX_INVALID_PARAMETER;
    *ResourceCount = free;
    return HUX_SUCCESS;
}

HUX_STATUS _HuxQuorinGesmaroRev0TransmitDataAndDescriptorOnQueue(HUX_ADAPTER_HANDLE Handle, UINT32 Queue, void* Data,
                                                                 UINT32 DataLength, UINT32*, void* TxDescriptor) {
    if (TxDescriptor == nullptr)
        return HUX_INVALID_PARAMETER;
    QUORIN_TX_CONTROL_STRUCT* tx = UsableTx(Handle, Queue);
    if (tx == nullptr)
        return kResourceUnavailable;
    HUX_GENERIC_DESCRIPTOR desc = *static_cast<HUX_GENERIC_DESCRIPTOR*>(TxDescriptor);
    const UINT32 kind = _HuxQuorinDescDword(&desc, 2) & kQuorinDescClassMask;
    const bool carries_data = Data != nullptr && kind != kQuorinDescContext;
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
            d3 &= ~0xFu;
        } else {
            d2 |= DataLength & 0xFFFFu;
            d3 &= ~0xFFu;
        }
        _HuxQuorinSetDescDword(&desc, 2, d2);
        _HuxQuorinSetDescDword(&desc, 3, d3);
        PrintDescriptor("Transmit Descriptor (Queue = %X):\n", &desc, "  Lower: %08X'%08X\n", "  Upper: %08X'%08X\n");
    }
    Complement(&desc);
    PrintDescriptor("Transmit Descriptor (Queue = %X):\n", &desc, "  Lower: %08X'%08X\n", "  Upper: %08X'%08X\n");
    _HuxReturnGenericDescriptor(&TxRing(tx)[tx->TxNextAvailDesc], &desc, HUX_DESC_ACCESS_ALL_DWORDS, FALSE);
    tx->TxNextAvailDesc = (tx->TxNextAvailDesc + 1) % tx->TxDescCount;
    Write(Handle, tx->TailOffset, tx->TxNextAvailDesc);
    return HUX_SUCCESS;
}

HUX_STATUS _HuxQuorinGesmaroRev0ConfirmTransmit(HUX_ADAPTER_HANDLE Handle, QUORIN_TX_CONTROL_STRUCT* TxControl,
                                                UINT32 Timeout, UINT32 Queue) {
    if (TxControl == nullptr || TxControl->TxDescVirtual == nullptr || TxControl->TxDescCount == 0)
        return HUX_SUCCESS;
    const UINT32 count = TxControl->TxDescCount;
    const UINT32 last = TxControl->TxNextAvailDesc == 0 ? count - 1u : TxControl->TxNextAvailDesc - 1u;
    const UINT32 tail = Read(Handle, TxControl->TailOffset);
    if (Timeout == 0)
        return HUX_SUCCESS;
    const bool head_word =
        HuxGetCurrentResourceMethod(Handle, TRUE) == HUX_RESOURCE_HEAD_WRITEBACK && TxControl->TxHeadVirtual != nullptr;
    for (UINT32 round = 0; round < Timeout; ++round) {
        bool done = false;
        if (head_word) {
            UINT32 head = 0;
            (void)HuxKtoUMemcpy(&head, TxControl->TxHeadVirtual, sizeof(head));
            done = head == tail;
        } else {
            HUX_GENERIC_DESCRIPTOR desc{};
            (void)HuxKtoUMemcpy(&desc, &TxRing(TxControl)[last], sizeof(desc));
            const bool set = (_HuxQuorinDescDword(&desc, 3) & kDone) != 0;
            done = Complemented(&desc) ? !set : set;
        }
        if (done) {
            if (TxControl->BufferIndex[last] != kNoBuffer)
                (void)_HuxReleaseTransmitBufferAt(Handle, &TxControl->BufferIndex[last], Queue);
            return HUX_SUCCESS;
        }
        HuxDelayMicroseconds(1);
    }
    return HUX_SUCCESS;
}

HUX_STATUS _HuxQuorinGesmaroRev0TransmitDataOnQueueAndConfirm(HUX_ADAPTER_HANDLE Handle, UINT32 Queue, void* Data,
                                                              UINT32 DataLength, UINT32 Timeout,
                                                              UINT32* TransmitFlags) {
    const HUX_STATUS status = _HuxQuorinTransmitDataOnQueue(Handle, Queue, Data, DataLength, TransmitFlags);
    if (status != HUX_SUCCESS)
        return status;
    return _HuxQuorinGesmaroRev0ConfirmTransmit(Handle, _HuxQuorinTxQueue(Handle, Queue), Timeout, Queue);
}

HUX_STATUS _HuxQuorinGesmaroRev0LoadPackets(HUX_ADAPTER_HANDLE Handle, UINT32 Queue, void* Data, UINT32 BufferSize,
                                            UINT32 PacketSize, UINT32* PacketCount) {
    QUORIN_TX_CONTROL_STRUCT* tx = UsableTx(Handle, Queue);
    if (tx == nullptr)
        return kResourceUnavailable;
    if (Data == nullptr || PacketCount == nullptr || PacketSize == 0 || PacketSize > Handle->TxControl.Size)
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
            HuxMaskedDebugPrint(0x20, "Not enough buffers (%d) to transmit any of the requested packets (%d)\n",
                                static_cast<int>(taken), static_cast<int>(count));
            HUX_FREE(buffers);
            return kResourceUnavailable;
        }
        HuxMaskedDebugPrint(0x20,
                            "Not enough buffers (%d) to transmit all packets (%d).Only pakets that have assigned "
                            "buffer will be transmitted\n",
                            static_cast<int>(taken), static_cast<int>(count));
        frames = taken;
    }
    UINT32 slot = 0;
    if (!ReadTail(Handle, tx, &slot)) {
        for (UINT32 i = 0; i < frames; ++i)
            (void)_HuxReleaseTransmitBufferAt(Handle, &buffers[i], Queue);
        HUX_FREE(buffers);
        return kResourceUnavailable;
    }
    const UINT32 command =
        tx->DescriptorType == HUX_DESC_ADVANCED ? 0x2B300000u + PacketSize : (0x0B000000u | PacketSize);
    for (UINT32 n = 0; n < count; ++n) {
        const UINT32 frame = n % frames;
        if (n >= frames)
            (void)_HuxIncrementTransmitBufferReferenceAt(Handle, buffers[frame], Queue);
        tx->BufferIndex[slot] = buffers[frame];
        HUX_GENERIC_DESCRIPTOR desc{};
        desc.LowPart = ~Handle->TxControl.Buffers[buffers[frame]].PhysicalAddress;
        _HuxQuorinSetDescDword(&desc, 2, ~command);
        _HuxQuorinSetDescDword(&desc, 3, ~kDone);
        _HuxReturnGenericDescriptor(&TxRing(tx)[slot], &desc, HUX_DESC_ACCESS_ALL_DWORDS, FALSE);
        slot = (slot + 1) % tx->TxDescCount;
    }
    HUX_FREE(buffers);
    return HUX_SUCCESS;
}

HUX_STATUS _HuxQuorinGesmaroRev0TransmitPackets(HUX_ADAPTER_HANDLE Handle, UINT32 Queue, void* Data, UINT32 BufferSize,
                                                UINT32 PacketSize, UINT32* PacketCount) {
    QUORIN_TX_CONTROL_STRUCT* tx = UsableTx(Handle, Queue);
    if (tx == nullptr)
        return kResourceUnavailable;
    if (PacketCount == nullptr)
        return HUX_INVALID_PARAMETER;
    HUX_STATUS status = HUX_SUCCESS;
    if (Data != nullptr) {
        status = HuxLoadPackets(Handle, Queue, Data, BufferSize, PacketSize, PacketCount);
        HuxMaskedDebugPrint(0x20, "Packet Count from HuxLoadPackets = %d\n", static_cast<int>(*PacketCount));
        if (status != HUX_SUCCESS)
            return status;
    } else {
        UINT32 free = 0;
        (void)HuxGetTransmitResourceCountOnQueue(Handle, Queue, &free);
        if (*PacketCount > free)
            *PacketCount = free;
        HuxMaskedDebugPrint(0x20, "Packet Count = %d\n", static_cast<int>(*PacketCount));
    }
    const UINT32 count = tx->TxDescCount;
    if (*PacketCount == count)
        *PacketCount = count - 1u;
    // The tail is checked as the general staged transmit checks it.
    UINT32 slot = 0;
    if (!ReadTail(Handle, tx, &slot))
        return kResourceUnavailable;
    const UINT32 packets = *PacketCount < count ? *PacketCount : count;
    for (UINT32 n = 0; n < packets; ++n) {
        HUX_GENERIC_DESCRIPTOR copy{};
        auto* desc = static_cast<HUX_GENERIC_DESCRIPTOR*>(
            _HuxFetchGenericDescriptor(&TxRing(tx)[slot], &copy, HUX_DESC_ACCESS_ALL_DWORDS, TRUE));
        if (_HuxQuorinDescDword(desc, 1) < 0x01000000u)
            Complement(desc);
        _HuxQuorinSetDescDword(desc, 3, _HuxQuorinDescDword(desc, 3) | kDone);
        _HuxReturnGenericDescriptor(&TxRing(tx)[slot], desc, HUX_DESC_ACCESS_ALL_DWORDS, TRUE);
        slot = (slot + 1) % count;
    }
    Write(Handle, tx->TailOffset, slot);
    tx->TxNextAvailDesc = slot;
    return status;
}

// ---- classification -----------------------------------------------------------------------------------

HUX_STATUS _HuxQuorinGesmaroRev0SetHwMacAddressPacketClassification(HUX_ADAPTER_HANDLE Handle, BOOLEAN Enable) {
    if (Enable) {
        Write(Handle, 0x05080, Read(Handle, 0x05080) & ~0x300u);
        Write(Handle, 0x0581C, (Read(Handle, 0x0581C) & ~0x3u) | 0x1u);
        Write(Handle, 0x02F00, Read(Handle, 0x02F00) | 0x20u);
    } else {
        Write(Handle, 0x0581C, Read(Handle, 0x0581C) & ~0x1u);
        Write(Handle, 0x02F00, Read(Handle, 0x02F00) & ~0x20u);
    }
    return HUX_SUCCESS;
}
