// Transmitting on a 10-gigabit queue: one frame or one caller-built
// descriptor at a time, with or without waiting for the hardware's
// confirmation; a staged batch (descriptors loaded with their done bit set,
// then released at once); blasting (every ring filled with packets packed
// several to a buffer, then handed over whole); and the count of free
// descriptors by the three methods, which gives back the pool buffers of
// descriptors the hardware has finished.
#include "core/devicegen_i.h"
#include "core/huxrings.h"
#include "core/huxtxpool.h"
#include "os/os_i.h"
#include "quorin_i.h"

using namespace hux_quorin;

namespace quorin_txrx_transmit {

// Set in both command words used for complete frames below. The variants for a frame that
// continues differ from them in this bit alone.
constexpr UINT32 kEndOfPacket = 1u << 24;
// Lowest bit of dword 3. The hardware sets it when a descriptor is finished; staged descriptors
// carry it from the start until Release clears it.
constexpr UINT32 kDone = 0x1;
constexpr UINT32 kTimedOut = 0xC86A2024u;
constexpr UINT32 kCountMask = 0x20;
constexpr UINT32 kTailReads = 20;

// Meant for working out slot addresses. The memory behind them may not be mapped into the process,
// so contents go through the fetch and return helpers and not through a plain dereference.
HUX_GENERIC_DESCRIPTOR* Ring(QUORIN_TX_CONTROL_STRUCT* Tx) {
    return static_cast<HUX_GENERIC_DESCRIPTOR*>(Tx->TxDescVirtual);
}

// A queue with its ring and buffer records, or NULL.
QUORIN_TX_CONTROL_STRUCT* UsableQueue(HUX_ADAPTER_HANDLE Handle, UINT32 Queue) {
    QUORIN_TX_CONTROL_STRUCT* tx = _HuxQuorinTxQueue(Handle, Queue);
    // The test for a zero count protects the callers that take remainders by TxDescCount, where it
    // would be a division by zero.
    if (tx == nullptr || tx->TxDescVirtual == nullptr || tx->BufferIndex == nullptr || tx->TxDescCount == 0)
        return nullptr;
    return tx;
}

// As in the ring code, a failed read that stores nothing is returned as 0.
UINT32 Read(HUX_ADAPTER_HANDLE Handle, UINT32 Offset) {
    UINT32 value = 0;
    (void)HuxReadMacRegister32(Handle, Offset, &value);
    return value;
}

// The head word the hardware writes: read in place when driver memory is
// mapped into the process (as the descriptor accesses decide), else copied
// out of driver memory.
UINT32 HeadWord(const QUORIN_TX_CONTROL_STRUCT* Tx) {
    // volatile forces a fresh load on each call, since the hardware changes this word without the
    // compiler knowing.
    if (Global_CanMapUserSpace == 1 && Global_DevMemFilePtr > 0)
        return *static_cast<volatile UINT32*>(Tx->TxHeadVirtual);
    UINT32 head = 0;
    (void)HuxKtoUMemcpy(&head, Tx->TxHeadVirtual, sizeof(head));
    return head;
}

// Writes a staged descriptor for one complete frame. The length fills the low 16 bits of dword 2
// and the command bits the rest: 60 bytes in the advanced format give 0x2B30003C, in the other
// format 0x0B00003C. The descriptor is built locally and stored in one go.
void PutLoaded(HUX_GENERIC_DESCRIPTOR* Slot, UINT64 Buffer, UINT32 PacketSize, HUX_DESCRIPTOR_TYPE Type) {
    HUX_GENERIC_DESCRIPTOR desc{};
    desc.LowPart = Buffer;
    _HuxQuorinSetDescDword(&desc, 2, (PacketSize & 0xFFFFu) | (Type == HUX_DESC_ADVANCED ? 0x2B300000u : 0x0B000000u));
    _HuxQuorinSetDescDword(&desc, 3, kDone);
    _HuxReturnGenericDescriptor(Slot, &desc, HUX_DESC_ACCESS_ALL_DWORDS, FALSE);
}

// A released descriptor of a virtual function counts as sent at once: its
// parent keeps the counters.
void Release(HUX_ADAPTER_HANDLE Handle, HUX_GENERIC_DESCRIPTOR* Slot) {
    HUX_GENERIC_DESCRIPTOR copy{};
    // The pointer returned by the fetch is the one to work on. It need not be the local copy, so
    // reading copy directly would be wrong.
    auto* desc =
        static_cast<HUX_GENERIC_DESCRIPTOR*>(_HuxFetchGenericDescriptor(Slot, &copy, HUX_DESC_ACCESS_ALL_DWORDS, TRUE));
    _HuxQuorinSetDescDword(desc, 3, _HuxQuorinDescDword(desc, 3) & ~kDone);
    _HuxReturnGenericDescriptor(Slot, desc, HUX_DESC_ACCESS_ALL_DWORDS, TRUE);
    if (Handle->HuxMacType == kMacVirtualFunction) {
        quorin_hw_stats& stats = _HuxQuorinInterface(Handle)->HwStats;
        // Bytes are taken from the descriptor's own 16-bit length field, so a 1514-byte frame adds
        // 1514 to gotc and 1 to gptc.
        stats.gotc += _HuxQuorinDescDword(desc, 2) & 0xFFFFu;
        stats.gptc += 1;
    }
}

// Fetches the descriptor anew on each call, so it can be polled while the hardware works.
bool Done(HUX_GENERIC_DESCRIPTOR* Slot) {
    HUX_GENERIC_DESCRIPTOR copy{};
    auto* desc =
        static_cast<HUX_GENERIC_DESCRIPTOR*>(_HuxFetchGenericDescriptor(Slot, &copy, HUX_DESC_ACCESS_ALL_DWORDS, TRUE));
    return (_HuxQuorinDescDword(desc, 3) & kDone) != 0;
}

// The ring logic in hux::rings is shared, and this table supplies the steps and status codes that
// are particular to this adapter. The same table goes to loading, sending and confirming, so that
// they agree on what the done bit means. C++ requires these initializers to stay in the order in
// which TxHooks declares its members, and the message texts must keep the number and order of
// their %d fields.
constexpr hux::rings::TxHooks kTxHooks = {
    .PutLoaded = PutLoaded,
    .Release = Release,
    .Done = Done,
    .WriteTail = _HuxQuorinWriteTail,
    .ReleaseCount = _HuxGetTransmitDescriptorCountOnQueue,
    .TailReads = kTailReads,
    .TailBeforeBuffers = false,
    .BadTail = kResourceUnavailable,
    .BadTailMessage = nullptr,
    .NoRing = kResourceUnavailable,
    .TimedOut = kTimedOut,
    .PartialLoad = "Not enough buffers (%d) to transmit all packets (%d).Only pakets that have assigned buffer will "
                   "be transmited\n",
    .LoadedSlot = "Copying buffer offset %d to descriptor index %d for packetsize %d\n",
};

} // namespace quorin_txrx_transmit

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
    HuxMaskedDebugPrint(quorin_txrx_transmit::kCountMask,
                        "In _HuxQuorinGetTransmitDescriptorCountOnQueue function (TX Queue = %X)\n", Queue);
    QUORIN_TX_CONTROL_STRUCT* tx = quorin_txrx_transmit::UsableQueue(Handle, Queue);
    if (tx == nullptr)
        return kResourceUnavailable;
    const UINT32 count = tx->TxDescCount;
    const HUX_RESOURCE_METHOD method = HuxGetCurrentResourceMethod(Handle, TRUE);
    UINT32 free = 0;
    if (method == HUX_RESOURCE_HEAD_TAIL_MATH || method == HUX_RESOURCE_HEAD_WRITEBACK) {
        UINT32 head = 0;
        bool usable = true;
        if (method == HUX_RESOURCE_HEAD_TAIL_MATH) {
            HuxMaskedDebugPrint(quorin_txrx_transmit::kCountMask, "Using Head/Tail position for TX resource count\n");
            head = quorin_txrx_transmit::Read(Handle, tx->HeadOffset);
        } else {
            HuxMaskedDebugPrint(quorin_txrx_transmit::kCountMask,
                                "Using Head-Writeback to calculate TX resource count\n");
            // A missing head word is given the value count, one past the last slot, so it falls
            // into the range check below. With 256 descriptors, heads 0 to 255 pass and 256 is
            // rejected.
            head = tx->TxHeadVirtual != nullptr ? quorin_txrx_transmit::HeadWord(tx) : count;
            if (head >= count) {
                HuxMaskedDebugPrint(quorin_txrx_transmit::kCountMask,
                                    "Invalid value read from head writeback: Head = 0x%X, Descriptor count = 0x%X\n",
                                    head, count);
                // A bad head is no error to the caller: the method still returns HUX_SUCCESS, with
                // 0 descriptors free. Callers see a full ring and may try again.
                usable = false;
            }
        }
        // The tail register is not read when the head is already unusable; the 0 is a filler that
        // the next test never gets to use.
        const UINT32 tail = usable ? quorin_txrx_transmit::Read(Handle, tx->TailOffset) : 0;
        // A head or tail register outside the ring names no descriptor:
        // nothing counts as free.
        if (usable && head < count && tail < count)
            free = hux::rings::CountBetween(Handle, tx, Queue, head, tail);
    } else {
        HuxMaskedDebugPrint(quorin_txrx_transmit::kCountMask, "Using Writeback for TX resource count\n");
        // CountWrittenBack walks the ring, and the function passed in sorts a slot into open, busy
        // or finished. Index and Free are there for the debug message and do not affect the
        // verdict.
        free = hux::rings::CountWrittenBack(
            Handle, tx, Queue, [](HUX_GENERIC_DESCRIPTOR* Slot, UINT32 Index, UINT32 Free) {
                HUX_GENERIC_DESCRIPTOR copy{};
                auto* desc = static_cast<HUX_GENERIC_DESCRIPTOR*>(
                    _HuxFetchGenericDescriptor(Slot, &copy, HUX_DESC_ACCESS_ALL_DWORDS, TRUE));
                // An all-zero descriptor is a slot that was cleared and has not been filled since.
                // Its done bit is 0, so without this test it would be taken for a frame still
                // waiting to go out.
                const bool empty = desc->LowPart == 0 && desc->HighPart == 0;
                const UINT32 d2 = _HuxQuorinDescDword(desc, 2);
                // Context descriptors are recognized by their class bits before dword 3 is looked
                // at, so their low bit is not mistaken for a done bit.
                if (empty || (d2 & kQuorinDescClassMask) == kQuorinDescContext)
                    return hux::rings::Slot::Open;
                if ((_HuxQuorinDescDword(desc, 3) & quorin_txrx_transmit::kDone) == 0) {
                    HuxMaskedDebugPrint(quorin_txrx_transmit::kCountMask,
                                        "Desc index %d not clean,                                             TX "
                                        "resources available: %d, 0x%08x'0x%08x 0x%08x'0x%08x\n",
                                        static_cast<int>(Index), static_cast<int>(Free), _HuxQuorinDescDword(desc, 1),
                                        _HuxQuorinDescDword(desc, 0), _HuxQuorinDescDword(desc, 3), d2);
                    return hux::rings::Slot::Busy;
                }
                return hux::rings::Slot::Finished;
            });
    }
    // Tested after the counting, so a call with a null pointer still gives back finished buffers
    // before it returns HUX_INVALID_PARAMETER.
    if (ResourceCount == nullptr)
        return HUX_INVALID_PARAMETER;
    *ResourceCount = free;
    HuxMaskedDebugPrint(quorin_txrx_transmit::kCountMask, "%d TX resources available\n", static_cast<int>(free));
    return HUX_SUCCESS;
}

// ---- one descriptor ---------------------------------------------------------------------------------

HUX_STATUS _HuxQuorinTransmitDataAndDescriptorOnQueue(HUX_ADAPTER_HANDLE Handle, UINT32 Queue, void* Data,
                                                      UINT32 DataLength, UINT32*, void* TxDescriptor) {
    if (TxDescriptor == nullptr)
        return HUX_INVALID_PARAMETER;
    QUORIN_TX_CONTROL_STRUCT* tx = quorin_txrx_transmit::UsableQueue(Handle, Queue);
    if (tx == nullptr)
        return kResourceUnavailable;
    // Work is done on a copy. Length and status bits are filled in below, and the caller's
    // descriptor stays unchanged and can be used again.
    HUX_GENERIC_DESCRIPTOR desc = *static_cast<HUX_GENERIC_DESCRIPTOR*>(TxDescriptor);
    const UINT32 kind = _HuxQuorinDescDword(&desc, 2) & kQuorinDescClassMask;
    // A context descriptor describes later frames and has no buffer of its own, so Data passed
    // along with one is not treated as a frame.
    const bool carries_data = Data != nullptr && kind != kQuorinDescContext;
    // A frame longer than a pool buffer is refused before anything is taken.
    if (carries_data && DataLength > Handle->TxControl.Size)
        return HUX_INVALID_PARAMETER;

    const bool ends_packet = (_HuxQuorinDescDword(&desc, 2) & quorin_txrx_transmit::kEndOfPacket) != 0;
    // The shared routine handles slots, buffers and the tail, while the two functions passed in
    // finish the descriptor and store it. The count routine also depends on Data, since a frame
    // needs a pool buffer as well as a descriptor.
    const HUX_STATUS posted = hux::rings::PostDescriptor(
        Handle, tx, Queue, Data, DataLength, &desc, carries_data, ends_packet,
        Data != nullptr ? _HuxGetTransmitResourceCountOnQueue : _HuxQuorinGetTransmitDescriptorCountOnQueue,
        [Handle, DataLength, kind](HUX_GENERIC_DESCRIPTOR* Desc) {
            UINT32 d2 = _HuxQuorinDescDword(Desc, 2);
            UINT32 d3 = _HuxQuorinDescDword(Desc, 3);
            if (kind == kQuorinDescAdvancedData) {
                // The length replaces whatever the caller left in the low 16 bits, and the command
                // bits above it are kept. For 1514 bytes, 0x2B300000 becomes 0x2B3005EA.
                d2 = (d2 & 0xFFFF0000u) | (DataLength & 0xFFFFu);
                const UINT32 offload = Handle->OffloadInfo.EnabledOffload;
                const bool tso =
                    (offload & HUX_OFFLOAD_TSO) != 0 && (Handle->PacketContextInfo.PacketType & 0x10u) != 0;
                const bool fcoe = (offload & 0x800000u) != 0 && Handle->PacketContextInfo.FcoeFrameLength == 0;
                // The upper 18 bits of dword 3 carry the payload length, here the whole frame:
                // 1514 << 14 = 0x017A8000. With the TSO or the 0x800000 offload condition met, the
                // payload is not the frame length, so the value already in the descriptor is kept.
                if (!tso && !fcoe)
                    d3 = (d3 & 0x3FFFu) | DataLength << 14;
                // Clears the done bit among others. A done bit left in a reused descriptor would
                // make the frame look sent before the hardware had touched it.
                d3 &= ~0xFu;
            } else {
                // The length is added by OR, so the descriptor must arrive with its low 16 bits
                // zero, as _HuxQuorinTransmitDataOnQueue builds it. A length of 0, used for
                // descriptors without data, changes nothing here.
                d2 |= DataLength & 0xFFFFu;
                d3 &= ~0xFFu;
            }
            _HuxQuorinSetDescDword(Desc, 2, d2);
            _HuxQuorinSetDescDword(Desc, 3, d3);
        },
        [](HUX_GENERIC_DESCRIPTOR* Slot, HUX_GENERIC_DESCRIPTOR* Desc) {
            _HuxReturnGenericDescriptor(Slot, Desc, HUX_DESC_ACCESS_ALL_DWORDS, FALSE);
        },
        _HuxQuorinWriteTail);
    if (posted != HUX_SUCCESS)
        return posted;
    // Counted once the post has succeeded, without waiting for the hardware to finish.
    if (Handle->HuxMacType == kMacVirtualFunction) {
        quorin_hw_stats& stats = _HuxQuorinInterface(Handle)->HwStats;
        stats.gotc += DataLength;
        stats.gptc += 1;
    }
    return HUX_SUCCESS;
}

// Null data and length 0 mark a descriptor that stands alone, so no pool buffer is filled for it.
HUX_STATUS _HuxQuorinTransmitDescriptorOnQueue(HUX_ADAPTER_HANDLE Handle, UINT32 Queue, void* TxDescriptor) {
    return HuxTransmitDataAndDescriptorOnQueue(Handle, Queue, nullptr, 0, nullptr, TxDescriptor);
}

// Builds the descriptor for a plain frame and sends it, with a context descriptor ahead of it when
// an offload calls for one. Bit 0 of the flags says that this piece ends the packet; without flags
// the piece is taken as a complete frame.
HUX_STATUS _HuxQuorinTransmitDataOnQueue(HUX_ADAPTER_HANDLE Handle, UINT32 Queue, void* Data, UINT32 DataLength,
                                         UINT32* TransmitFlags) {
    const QUORIN_TX_CONTROL_STRUCT* tx = quorin_txrx_transmit::UsableQueue(Handle, Queue);
    if (tx == nullptr)
        return kResourceUnavailable;
    const bool ends = TransmitFlags == nullptr || (*TransmitFlags & 0x1u) != 0;
    HUX_GENERIC_DESCRIPTOR data{};
    if (tx->DescriptorType == HUX_DESC_ADVANCED) {
        // The two values differ in kEndOfPacket alone. Length and payload size are left at zero
        // and filled in when the descriptor is posted.
        _HuxQuorinSetDescDword(&data, 2, ends ? 0x2B300000u : 0x2A300000u);
        if (Handle->OffloadInfo.EnabledOffload != 0 && Handle->PacketContextInfo.PacketType != 0) {
            // Reset for each frame, so a context set up for an earlier one is not taken as
            // belonging to this one.
            Handle->PacketContextInfo.UpdatedContext = FALSE;
            HUX_GENERIC_DESCRIPTOR context{};
            BOOLEAN used = FALSE;
            // The offload code may change the data descriptor as well, which is why data is passed
            // along. If it fails or needs no context, the frame goes out with the data descriptor
            // alone.
            if (_HuxQuorinSetupHwOffloadInDesc(Handle, Queue, &data, &context, &used) == HUX_SUCCESS && used) {
                // The context has to precede the data in the ring, because the hardware applies it
                // to descriptors that follow. If it cannot be posted, the frame is not sent, since
                // it would go out without the offload it was prepared for.
                const HUX_STATUS posted = _HuxQuorinTransmitDescriptorOnQueue(Handle, Queue, &context);
                if (posted != HUX_SUCCESS)
                    return posted;
            }
        }
    } else {
        UINT32 d2 = ends ? 0x0B000000u : 0x0A000000u;
        // With flag 0x4 the upper 16 bits of the flags travel in the upper half of dword 3. Flags
        // of 0x00640005 give dword 2 = 0x4B000000 and dword 3 = 0x00640000. Posting clears just
        // the low byte of dword 3, so the value survives.
        if (TransmitFlags != nullptr && (*TransmitFlags & 0x4u)) {
            d2 |= 0x40000000u;
            _HuxQuorinSetDescDword(&data, 3, *TransmitFlags & 0xFFFF0000u);
        }
        _HuxQuorinSetDescDword(&data, 2, d2);
    }
    return HuxTransmitDataAndDescriptorOnQueue(Handle, Queue, Data, DataLength, TransmitFlags, &data);
}

// A thin link to the shared wait, which polls through the Done hook and reports kTimedOut from the
// hook table when the time runs out.
HUX_STATUS _HuxQuorinConfirmTransmit(HUX_ADAPTER_HANDLE Handle, QUORIN_TX_CONTROL_STRUCT* TxControl, UINT32 Timeout,
                                     UINT32 Queue) {
    return hux::rings::ConfirmTransmit(Handle, TxControl, Timeout, Queue, quorin_txrx_transmit::kTxHooks);
}

HUX_STATUS _HuxQuorinTransmitDataOnQueueAndConfirm(HUX_ADAPTER_HANDLE Handle, UINT32 Queue, void* Data,
                                                   UINT32 DataLength, UINT32 Timeout, UINT32* TransmitFlags) {
    const HUX_STATUS status = _HuxQuorinTransmitDataOnQueue(Handle, Queue, Data, DataLength, TransmitFlags);
    if (status != HUX_SUCCESS)
        return status;
    // Reached after a successful post. Waiting after a failed one would watch a ring to which
    // nothing was added. The queue is looked up again because confirming needs a control structure
    // it may change.
    return _HuxQuorinConfirmTransmit(Handle, _HuxQuorinTxQueue(Handle, Queue), Timeout, Queue);
}

// The same post and wait for a descriptor built by the caller. It is passed on as it is, so the
// end-of-packet bit must already be set where it is wanted.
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
    QUORIN_TX_CONTROL_STRUCT* tx = quorin_txrx_transmit::UsableQueue(Handle, Queue);
    if (tx == nullptr)
        return kResourceUnavailable;
    // A packet size of 0 is refused here, before the shared loader can use it to divide the data
    // into packets.
    if (Data == nullptr || PacketCount == nullptr || PacketSize == 0)
        return HUX_INVALID_PARAMETER;
    // A frame longer than a pool buffer cannot be copied into one.
    if (PacketSize > Handle->TxControl.Size)
        return HUX_INVALID_PARAMETER;
    return hux::rings::LoadPackets(Handle, tx, Queue, Data, BufferSize, PacketSize, PacketCount,
                                   quorin_txrx_transmit::kTxHooks);
}

// Uses the same hook table as the loader, which it must: Release undoes exactly the done bit that
// PutLoaded set.
HUX_STATUS _HuxQuorinTransmitPackets(HUX_ADAPTER_HANDLE Handle, UINT32 Queue, void* Data, UINT32 BufferSize,
                                     UINT32 PacketSize, UINT32* PacketCount) {
    QUORIN_TX_CONTROL_STRUCT* tx = quorin_txrx_transmit::UsableQueue(Handle, Queue);
    if (tx == nullptr)
        return kResourceUnavailable;
    if (PacketCount == nullptr)
        return HUX_INVALID_PARAMETER;
    return hux::rings::TransmitPackets(Handle, tx, Queue, Data, BufferSize, PacketSize, PacketCount,
                                       quorin_txrx_transmit::kTxHooks);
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
    QUORIN_TX_CONTROL_STRUCT* tx = quorin_txrx_transmit::UsableQueue(Handle, quorin->CurrentTxQueue);
    if (tx == nullptr || tx->TxNextAvailDesc >= tx->TxDescCount)
        return HUX_INVALID_PARAMETER;
    const UINT32 slot = tx->TxNextAvailDesc;
    tx->BufferIndex[slot] = slot;
    const HUX_TX_BUFFER& buffer = pool.Buffers[pool.Index];
    // Packets sit at fixed steps of the largest size, whatever their own length. With
    // MaxPacketSize 512, the packet with index 2 starts at offset 1024. The same offset is added
    // to the virtual address for the copy and to the physical one for the hardware, and the two
    // must stay equal.
    const UINT32 offset = blast->PacketIndex * blast->MaxPacketSize;
    (void)HuxUtoKMemcpy(buffer.VirtualAddress + offset, TxPacket, CurrentPktSize);
    HUX_GENERIC_DESCRIPTOR desc{};
    desc.LowPart = buffer.PhysicalAddress + offset;
    _HuxQuorinSetDescDword(
        &desc, 2, (CurrentPktSize & 0xFFFFu) | (tx->DescriptorType == HUX_DESC_ADVANCED ? 0x2B300000u : 0x0B000000u));
    _HuxQuorinSetDescDword(&desc, 3, quorin_txrx_transmit::kDone);
    _HuxReturnGenericDescriptor(&quorin_txrx_transmit::Ring(tx)[slot], &desc, HUX_DESC_ACCESS_ALL_DWORDS, FALSE);
    // With 4 packets per buffer, index 3 is the last; the next packet starts at offset 0 of the
    // following pool buffer.
    if (++blast->PacketIndex >= blast->PacketsPerBuffer) {
        blast->PacketIndex = 0;
        ++pool.Index;
    }
    // A full ring passes the work on to the next queue and leaves this one's position at 0. After
    // the last queue the number names no queue, and the next call is refused by the UsableQueue
    // test above.
    if (++tx->TxNextAvailDesc >= tx->TxDescCount) {
        tx->TxNextAvailDesc = 0;
        ++quorin->CurrentTxQueue;
    }
    return HUX_SUCCESS;
}

// Hands over a filled ring with a single tail write. It needs the head word in memory whatever
// counting method is in use, so a queue without one is refused.
HUX_STATUS _HuxQuorinBlastTransmitPackets(HUX_ADAPTER_HANDLE Handle, UINT32 Queue, UINT32* PacketCount) {
    QUORIN_TX_CONTROL_STRUCT* tx = quorin_txrx_transmit::UsableQueue(Handle, Queue);
    if (tx == nullptr || tx->TxHeadVirtual == nullptr)
        return kResourceUnavailable;
    const UINT32 count = tx->TxDescCount;
    UINT32 head = 0;
    (void)HuxKtoUMemcpy(&head, tx->TxHeadVirtual, sizeof(head));
    // The tail goes to the slot just behind the head, as far as it can go without meeting it,
    // since equal values would mean an empty ring. With 256 descriptors, head 0 gives 255 and head
    // 10 gives 9. Adding count first keeps head 0 from going below zero, and 64 bits keep the sum
    // from overflowing.
    const UINT32 tail = static_cast<UINT32>((static_cast<UINT64>(count) + head - 1u) % count);
    _HuxQuorinWriteTail(Handle, tx->TailOffset, tail);
    tx->TxNextAvailDesc = tail;
    // The distance from head to tail around the ring, which comes to one less than its size: with
    // 256 descriptors, head 10 and tail 9 give 255.
    if (PacketCount != nullptr)
        *PacketCount = static_cast<UINT32>((static_cast<UINT64>(count) + tail - head) % count);
    return HUX_SUCCESS;
}
