// The first silicon revision of the first 10-gigabit MAC type keeps every
// dword of a ring descriptor complemented. Its variants of the ring set-up,
// transmit, confirmation, counts, staged batches, receive and address
// classification complement what they write and what they read back; a
// descriptor whose high address dword is above 0xFEFFFFFF is taken as
// complemented (the board's memory lies below 4 GiB).
#include <cstring>

#include "core/devicegen_i.h"
#include "core/huxrings.h"
#include "core/huxtxpool.h"
#include "quorin_i.h"

using namespace hux_quorin;

namespace quorin_txrx_gesmaro_rev0 {

constexpr UINT32 kDone = 0x1;
// Tested in dword 2 of a transmit descriptor. Both command words that PutLoaded builds contain
// this bit, so every slot it loads is a packet of its own.
constexpr UINT32 kEndOfPacket = 1u << 24;
constexpr UINT32 kReceiveMask = 0x20;
constexpr UINT32 kTailReads = 20;

HUX_GENERIC_DESCRIPTOR* RxRing(QUORIN_RX_CONTROL_STRUCT* Rx) {
    return static_cast<HUX_GENERIC_DESCRIPTOR*>(Rx->RxDescVirtual);
}

// Its own inverse: the same call prepares an image for the ring and turns one read from the ring
// back. LowPart covers dwords 0 and 1, HighPart dwords 2 and 3. A second call on the same image
// undoes the first, so a writer must apply it exactly once, after the last field is set.
void Complement(HUX_GENERIC_DESCRIPTOR* Desc) {
    Desc->LowPart = ~Desc->LowPart;
    Desc->HighPart = ~Desc->HighPart;
}

// The reading test: a complemented image is turned back.
bool Complemented(const HUX_GENERIC_DESCRIPTOR* Desc) { return _HuxQuorinDescDword(Desc, 1) > 0xFEFFFFFFu; }
// Takes either image and leaves the logical one. A buffer at 0x12345000 lies in the ring as
// FFFFFFFF'EDCBAFFF; dword 1 is above 0xFEFFFFFF, so all four dwords are flipped back. A second
// call then finds dword 1 equal to 0 and changes nothing. The test works only while no logical
// image has 0xFF in the top byte of dword 1.
void Logical(HUX_GENERIC_DESCRIPTOR* Desc) {
    if (Complemented(Desc))
        Complement(Desc);
}

UINT32 Read(HUX_ADAPTER_HANDLE Handle, UINT32 Offset) {
    // The status of the read is dropped, so the value starts at 0 to stay defined for the
    // read-modify-write callers if the read stores nothing.
    UINT32 value = 0;
    (void)HuxReadMacRegister32(Handle, Offset, &value);
    return value;
}
void Write(HUX_ADAPTER_HANDLE Handle, UINT32 Offset, UINT32 Value) {
    (void)HuxWriteMacRegister32(Handle, Offset, Value);
}

// Gate for the transmit entry points: a queue without ring memory, without its buffer index table
// or with a count of 0 comes back as nullptr, which callers turn into kResourceUnavailable before
// touching the ring.
QUORIN_TX_CONTROL_STRUCT* UsableTx(HUX_ADAPTER_HANDLE Handle, UINT32 Queue) {
    QUORIN_TX_CONTROL_STRUCT* tx = _HuxQuorinTxQueue(Handle, Queue);
    if (tx == nullptr || tx->TxDescVirtual == nullptr || tx->BufferIndex == nullptr || tx->TxDescCount == 0)
        return nullptr;
    return tx;
}
QUORIN_RX_CONTROL_STRUCT* UsableRx(HUX_ADAPTER_HANDLE Handle, UINT32 Queue) {
    QUORIN_RX_CONTROL_STRUCT* rx = _HuxQuorinRxQueue(Handle, Queue);
    // Slot i of the ring is paired with buffer i in both buffer arrays, so there must be at least
    // as many buffers as descriptors; with fewer, the set-up loop and the receive copy would index
    // past the arrays.
    if (rx == nullptr || rx->RxDescVirtual == nullptr || rx->RxBuffersVirtual == nullptr ||
        rx->RxBuffersPhysical == nullptr || rx->RxDescCount == 0 || rx->RxNumBuffers < rx->RxDescCount)
        return nullptr;
    return rx;
}

// Low and High are format strings that each take two dwords, the higher one first. Desc is printed
// as it stands, so the caller decides whether the log shows the logical or the complemented image.
void PrintDescriptor(const char* Title, const HUX_GENERIC_DESCRIPTOR* Desc, const char* Low, const char* High) {
    HuxMaskedDebugPrint(kReceiveMask, "%s", Title);
    HuxMaskedDebugPrint(kReceiveMask, Low, _HuxQuorinDescDword(Desc, 1), _HuxQuorinDescDword(Desc, 0));
    HuxMaskedDebugPrint(kReceiveMask, High, _HuxQuorinDescDword(Desc, 3), _HuxQuorinDescDword(Desc, 2));
}

// A loaded descriptor: the whole image complemented, the done bit set in
// the logical image (so clear in ring memory).
void PutLoaded(HUX_GENERIC_DESCRIPTOR* Slot, UINT64 Buffer, UINT32 PacketSize, HUX_DESCRIPTOR_TYPE Type) {
    // The logical command word, with the packet length in the low bits. An advanced descriptor for
    // 64 bytes gets 0x2B300040, which the complement below stores as 0xD4CFFFBF; a legacy one gets
    // 0x0B000040.
    const UINT32 command = Type == HUX_DESC_ADVANCED ? 0x2B300000u + PacketSize : (0x0B000000u | PacketSize);
    HUX_GENERIC_DESCRIPTOR desc{};
    // The 64-bit complement fills dwords 0 and 1 together. For a buffer below 4 GiB dword 1
    // becomes 0xFFFFFFFF, which is what lets Complemented recognise the slot later.
    desc.LowPart = ~Buffer;
    _HuxQuorinSetDescDword(&desc, 2, ~command);
    _HuxQuorinSetDescDword(&desc, 3, ~kDone);
    _HuxReturnGenericDescriptor(Slot, &desc, HUX_DESC_ACCESS_ALL_DWORDS, FALSE);
}

// Released: a plain image is complemented first, then d3 bit 0 set, which
// in the complemented image clears the done bit.
void Release(HUX_ADAPTER_HANDLE, HUX_GENERIC_DESCRIPTOR* Slot) {
    HUX_GENERIC_DESCRIPTOR copy{};
    auto* desc =
        static_cast<HUX_GENERIC_DESCRIPTOR*>(_HuxFetchGenericDescriptor(Slot, &copy, HUX_DESC_ACCESS_ALL_DWORDS, TRUE));
    // The mirror image of the limit in Complemented: a value is below 0x01000000 exactly when its
    // complement is above 0xFEFFFFFF. A plain image is therefore flipped once, and one that is
    // already complemented stays as it is.
    if (_HuxQuorinDescDword(desc, 1) < 0x01000000u)
        Complement(desc);
    // A loaded slot holds 0xFFFFFFFE in dword 3; setting bit 0 gives 0xFFFFFFFF, which reads back
    // as a logical 0. Done then answers false until the bit changes in ring memory.
    _HuxQuorinSetDescDword(desc, 3, _HuxQuorinDescDword(desc, 3) | kDone);
    _HuxReturnGenericDescriptor(Slot, desc, HUX_DESC_ACCESS_ALL_DWORDS, TRUE);
}

// Reads the done bit in whichever sense the image has. With dword 1 at 0xFFFFFFFF and dword 3 at
// 0xFFFFFFFE, bit 0 is clear in memory and the slot counts as done; in a plain image a set bit
// means done.
bool Done(HUX_GENERIC_DESCRIPTOR* Slot) {
    HUX_GENERIC_DESCRIPTOR desc{};
    (void)HuxKtoUMemcpy(&desc, Slot, sizeof(desc));
    const bool set = (_HuxQuorinDescDword(&desc, 3) & kDone) != 0;
    return Complemented(&desc) ? !set : set;
}

// A copy of the descriptor in Slot, turned back when complemented.
HUX_GENERIC_DESCRIPTOR LogicalCopy(const HUX_GENERIC_DESCRIPTOR* Slot) {
    HUX_GENERIC_DESCRIPTOR desc{};
    (void)HuxKtoUMemcpy(&desc, Slot, sizeof(desc));
    // Only the local copy is turned back. The ring keeps its complemented image, so the counting
    // routines can look at slots the hardware may still own without changing them.
    Logical(&desc);
    return desc;
}

// The confirmation never fails: nothing confirmed in time answers 0 too.
constexpr hux::rings::TxHooks kTxHooks = {
    .PutLoaded = PutLoaded,
    .Release = Release,
    .Done = Done,
    .WriteTail = hux::rings::WriteTailRegister,
    .ReleaseCount = HuxGetTransmitResourceCountOnQueue,
    .TailReads = kTailReads,
    .TailBeforeBuffers = false,
    .BadTail = kResourceUnavailable,
    .BadTailMessage = nullptr,
    .NoRing = HUX_SUCCESS,
    .TimedOut = HUX_SUCCESS,
    .PartialLoad = "Not enough buffers (%d) to transmit all packets (%d).Only pakets that have assigned buffer will "
                   "be transmitted\n",
    .LoadedSlot = nullptr,
};

} // namespace quorin_txrx_gesmaro_rev0

BOOLEAN _HuxQuorinIsGesmaroRev0(HUX_ADAPTER_HANDLE Handle) {
    // Both conditions are needed: a later revision of the same MAC type, or revision 0 of another
    // type, does not match.
    return Handle->HuxMacType == kMacGesmaro && Handle->VendorInfo.Revision == 0 ? TRUE : FALSE;
}

// ---- receive ------------------------------------------------------------------------------------------

void _HuxQuorinGesmaroRev0SetupReceiveStructuresPerQueue(HUX_ADAPTER_HANDLE Handle, UINT32 QueueNumber) {
    QUORIN_RX_CONTROL_STRUCT* rx = quorin_txrx_gesmaro_rev0::UsableRx(Handle, QueueNumber);
    if (rx == nullptr)
        return;
    // The register offsets are kept in the control structure; the head and tail writes at the end
    // of this set-up go through them.
    rx->TailOffset = _HuxQuorinRxQueueRegister(QueueNumber, kQuorinQueueTail);
    rx->HeadOffset = _HuxQuorinRxQueueRegister(QueueNumber, kQuorinQueueHead);
    rx->RxDescDoneCount = 0;
    auto* stored = static_cast<HUX_GENERIC_DESCRIPTOR*>(rx->RxDescStored);
    for (UINT32 i = 0; i < rx->RxDescCount; ++i) {
        HUX_GENERIC_DESCRIPTOR desc{};
        // Each slot is built in logical form in a local variable, complemented once and only then
        // put into the ring, so ring memory never holds a half-converted descriptor from this
        // loop.
        desc.LowPart = rx->RxBuffersPhysical[i];
        // An advanced descriptor carries the buffer address in both halves, a legacy one has a
        // zero upper half. The receive path looks for the advanced done bit in bit 0 of dword 2,
        // which here is bit 0 of the buffer address, so an unused slot reads as not done only when
        // the buffer address is even.
        desc.HighPart = rx->DescriptorType == HUX_DESC_ADVANCED ? desc.LowPart : 0;
        quorin_txrx_gesmaro_rev0::Complement(&desc);
        _HuxReturnGenericDescriptor(&quorin_txrx_gesmaro_rev0::RxRing(rx)[i], &desc, HUX_DESC_ACCESS_ALL_DWORDS, FALSE);
        // The second descriptor array is optional. When present it is cleared with plain zeros,
        // not complemented ones.
        if (stored != nullptr)
            stored[i] = HUX_GENERIC_DESCRIPTOR{};
    }
    const UINT32 control = _HuxQuorinRxQueueRegister(QueueNumber, kQuorinQueueControl);
    // Bit 25 is added and the other bits of the queue control register are kept. Register values
    // are never complemented; that applies to descriptors in ring memory alone.
    quorin_txrx_gesmaro_rev0::Write(Handle, control, quorin_txrx_gesmaro_rev0::Read(Handle, control) | (1u << 25));
    (void)_HuxQuorinSetupRxDefaultsOnQueue(Handle, QueueNumber);
    quorin_txrx_gesmaro_rev0::Write(Handle, _HuxQuorinRxQueueRegister(QueueNumber, kQuorinQueueBaseLow),
                                    static_cast<UINT32>(rx->RxDescPhysical));
    quorin_txrx_gesmaro_rev0::Write(Handle, _HuxQuorinRxQueueRegister(QueueNumber, kQuorinQueueBaseHigh),
                                    static_cast<UINT32>(rx->RxDescPhysical >> 32));
    // The length register takes bytes, at 16 bytes per descriptor: a ring of 256 descriptors gives
    // 4096.
    quorin_txrx_gesmaro_rev0::Write(Handle, _HuxQuorinRxQueueRegister(QueueNumber, kQuorinQueueLength),
                                    rx->RxDescCount * 16u);
    quorin_txrx_gesmaro_rev0::Write(Handle, rx->HeadOffset, 0);
    // Head starts at 0 and tail at the last slot, 255 for a ring of 256, so the two differ from
    // the start unless the ring has a single descriptor.
    quorin_txrx_gesmaro_rev0::Write(Handle, rx->TailOffset, rx->RxDescCount - 1u);
    // This is the slot software reads next, not the value just written to the tail register. The
    // receive routine starts from it, at the slot where the head register also starts.
    rx->RxDescTailIndex = 0;
}

void _HuxQuorinGesmaroRev0GiveRxDescToHardware(HUX_ADAPTER_HANDLE Handle, UINT32 Queue, UINT32 DescIndex) {
    QUORIN_RX_CONTROL_STRUCT* rx = quorin_txrx_gesmaro_rev0::UsableRx(Handle, Queue);
    // Since there is no status to return, an unusable queue or an index outside the ring is
    // ignored without touching memory or registers.
    if (rx == nullptr || DescIndex >= rx->RxDescCount)
        return;
    // Armed again with the buffer's address, the whole image complemented
    // (a legacy descriptor's address as well, so the engine reads the
    // buffer's own address back).
    const bool advanced = rx->DescriptorType == HUX_DESC_ADVANCED;
    hux::rings::GiveRxDescToHardware(
        Handle, rx, DescIndex, HUX_DESC_ACCESS_ALL_DWORDS,
        [advanced](HUX_GENERIC_DESCRIPTOR* Desc, UINT64 Buffer) {
            // The address is written anew instead of flipping what is there, because a completed
            // slot holds length and status in these fields. For a legacy descriptor the zero upper
            // half also clears the done bit, which then lies in the ring as a 1.
            Desc->LowPart = Buffer;
            Desc->HighPart = advanced ? Buffer : 0;
            quorin_txrx_gesmaro_rev0::Complement(Desc);
        },
        _HuxQuorinRxQueueRegister(Queue, kQuorinQueueTail), hux::rings::WriteTailRegister);
}

HUX_STATUS _HuxQuorinGesmaroRev0ReceiveDataAndDescriptorOnQueue(HUX_ADAPTER_HANDLE Handle, UINT32 Queue, void* Data,
                                                                UINT32* DataLength, UINT32* ReceiveFlags,
                                                                void* RxDescriptor) {
    QUORIN_RX_CONTROL_STRUCT* rx = quorin_txrx_gesmaro_rev0::UsableRx(Handle, Queue);
    if (rx == nullptr)
        return kResourceUnavailable;
    // An index outside the ring falls back to slot 0 rather than reading past the end.
    const UINT32 index = rx->RxDescTailIndex < rx->RxDescCount ? rx->RxDescTailIndex : 0;
    HUX_GENERIC_DESCRIPTOR desc{};
    (void)HuxKtoUMemcpy(&desc, &quorin_txrx_gesmaro_rev0::RxRing(rx)[index], sizeof(desc));
    // Everything from here on works on the local copy in logical form, so the field positions
    // below are the normal ones. The slot in the ring is not changed until it is armed again.
    if (quorin_txrx_gesmaro_rev0::Complemented(&desc)) {
        HuxMaskedDebugPrint(0x18, "Inverting RX descriptor because buffer address starting in FF detected.");
        quorin_txrx_gesmaro_rev0::Complement(&desc);
    }
    const bool advanced = rx->DescriptorType == HUX_DESC_ADVANCED;
    const bool known = rx->DescriptorType == HUX_DESC_LEGACY || advanced;
    // The two layouts swap places: an advanced descriptor has its length in the low 16 bits of
    // dword 3 and its done bit in dword 2, a legacy one has the length in dword 2 and the done bit
    // in dword 3.
    const UINT32 length = advanced ? _HuxQuorinDescDword(&desc, 3) & 0xFFFFu : _HuxQuorinDescDword(&desc, 2) & 0xFFFFu;
    // A descriptor type that is neither legacy nor advanced can never count as done, so such a
    // queue answers kResourceUnavailable and its slots are left alone.
    const bool done = known && ((advanced ? _HuxQuorinDescDword(&desc, 2) : _HuxQuorinDescDword(&desc, 3)) & 0x1u) != 0;
    HUX_STATUS status = kResourceUnavailable;
    // Flags are written for a known type even when no packet has arrived; they mean something only
    // together with a status of HUX_SUCCESS.
    if (known && ReceiveFlags != nullptr) {
        UINT32 flags = 0;
        if (advanced) {
            const UINT32 d2 = _HuxQuorinDescDword(&desc, 2);
            if (d2 & 0x2u) {
                // The error bits alone: no security or RSS reading here.
                flags = 0x1u;
                // The top byte of dword 2 is translated bit by bit. With d2 = 0x20000003 errors is
                // 0x20 and flags becomes 0x801. Bit 0x04 has no translation and is dropped.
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
        // Without a buffer or with a zero length nothing is copied and DataLength stays as it was,
        // but the slot is still consumed and armed again, so the packet is gone.
        if (Data != nullptr && DataLength != nullptr && *DataLength != 0) {
            // The length comes from ring memory: the copy is bounded by the
            // buffer as well.
            UINT32 copied = *DataLength < length ? *DataLength : length;
            // The smallest of three limits wins: the caller's space, the descriptor's length and
            // the size of a ring buffer. With 2048 bytes of space and a 60-byte packet, 60 bytes
            // are copied and reported; a shortened packet reports the shortened length.
            if (copied > _HuxQuorinBufferSize())
                copied = _HuxQuorinBufferSize();
            *DataLength = copied;
            (void)HuxKtoUMemcpy(Data, rx->RxBuffersVirtual[index], copied);
            HuxMaskedDebugPrint(quorin_txrx_gesmaro_rev0::kReceiveMask, "%d) Length of packet = %d\n",
                                static_cast<int>(index), static_cast<int>(length));
            HuxMaskedDebugPrint(quorin_txrx_gesmaro_rev0::kReceiveMask, "%d) Buffer Address: %08X'%08X\n",
                                static_cast<int>(index), static_cast<UINT32>(rx->RxBuffersPhysical[index] >> 32),
                                static_cast<UINT32>(rx->RxBuffersPhysical[index]));
        }
        // The caller gets the logical image, and its memory must hold a full 16-byte descriptor.
        if (RxDescriptor != nullptr)
            std::memcpy(RxDescriptor, &desc, sizeof(desc));
        // This must stay after both copies: arming the slot hands the buffer back to the hardware,
        // which may then overwrite the packet.
        _HuxQuorinGesmaroRev0GiveRxDescToHardware(Handle, Queue, index);
        status = HUX_SUCCESS;
    } else {
        HuxMaskedDebugPrint(quorin_txrx_gesmaro_rev0::kReceiveMask,
                            "HuxQuorinReceiveDataAndDescriptor: Resource not available.  Queue = %X\n", Queue);
        HuxMaskedDebugPrint(quorin_txrx_gesmaro_rev0::kReceiveMask, "Descriptor V-Address: %08X\n",
                            static_cast<UINT32>(reinterpret_cast<uintptr_t>(rx->RxDescVirtual)));
        HuxMaskedDebugPrint(quorin_txrx_gesmaro_rev0::kReceiveMask, "Descriptor Physical:  %08X\n",
                            static_cast<UINT32>(rx->RxDescPhysical));
    }
    HuxMaskedDebugPrint(quorin_txrx_gesmaro_rev0::kReceiveMask, "Receive Descriptor (Queue %X):\n", Queue);
    quorin_txrx_gesmaro_rev0::PrintDescriptor("", &desc, "  Lower (Buffer Address): %08X'%08X\n",
                                              "  Upper: %08X'%08X\n");
    return status;
}

HUX_STATUS _HuxQuorinGesmaroRev0GetReceiveResourceCountOnQueue(HUX_ADAPTER_HANDLE Handle, UINT32 Queue,
                                                               UINT32* ResourceCount) {
    QUORIN_RX_CONTROL_STRUCT* rx = quorin_txrx_gesmaro_rev0::UsableRx(Handle, Queue);
    if (rx == nullptr)
        return kResourceUnavailable;
    // The dword that holds the done bit: 2 for advanced, 3 for legacy, the same choice as in the
    // receive routine.
    const unsigned status = rx->DescriptorType == HUX_DESC_ADVANCED ? 2u : 3u;
    const UINT32 waiting = hux::rings::CountReceived(
        Handle, rx, _HuxQuorinRxQueueRegister(Queue, kQuorinQueueHead),
        _HuxQuorinRxQueueRegister(Queue, kQuorinQueueTail), [status](HUX_GENERIC_DESCRIPTOR* Slot) {
            const HUX_GENERIC_DESCRIPTOR desc = quorin_txrx_gesmaro_rev0::LogicalCopy(Slot);
            return (_HuxQuorinDescDword(&desc, status) & 0x1u) != 0;
        });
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
    // These two methods go to the common routine as they are. Only counting by written-back
    // descriptors looks at ring images here and needs them turned back.
    if (method == HUX_RESOURCE_HEAD_TAIL_MATH || method == HUX_RESOURCE_HEAD_WRITEBACK)
        return _HuxQuorinGetTransmitDescriptorCountOnQueue(Handle, Queue, ResourceCount);
    QUORIN_TX_CONTROL_STRUCT* tx = quorin_txrx_gesmaro_rev0::UsableTx(Handle, Queue);
    if (tx == nullptr)
        return kResourceUnavailable;
    const UINT32 free =
        hux::rings::CountWrittenBack(Handle, tx, Queue, [](HUX_GENERIC_DESCRIPTOR* Slot, UINT32 Index, UINT32 Free) {
            const HUX_GENERIC_DESCRIPTOR desc = quorin_txrx_gesmaro_rev0::LogicalCopy(Slot);
            // Memory of all zeros and memory of all ones both end up here as zero, since
            // LogicalCopy flips the latter, so a slot never used counts as open in either form.
            const bool empty = desc.LowPart == 0 && desc.HighPart == 0;
            const UINT32 d2 = _HuxQuorinDescDword(&desc, 2);
            // Has to be tested before the done bit: a context descriptor is open whatever its
            // dword 3 says, and would otherwise be reported as busy.
            if (empty || (d2 & kQuorinDescClassMask) == kQuorinDescContext)
                return hux::rings::Slot::Open;
            if ((_HuxQuorinDescDword(&desc, 3) & quorin_txrx_gesmaro_rev0::kDone) == 0) {
                HuxMaskedDebugPrint(
                    0x20, "Desc index %d not clean,\n TX resources available: %d, 0x%08x'0x%08x 0x%08x'0x%08x\n",
                    static_cast<int>(Index), static_cast<int>(Free), _HuxQuorinDescDword(&desc, 1),
                    _HuxQuorinDescDword(&desc, 0), _HuxQuorinDescDword(&desc, 3), d2);
                return hux::rings::Slot::Busy;
            }
            return hux::rings::Slot::Finished;
        });
    if (ResourceCount == nullptr)
        return HUX_INVALID_PARAMETER;
    *ResourceCount = free;
    return HUX_SUCCESS;
}

HUX_STATUS _HuxQuorinGesmaroRev0TransmitDataAndDescriptorOnQueue(HUX_ADAPTER_HANDLE Handle, UINT32 Queue, void* Data,
                                                                 UINT32 DataLength, UINT32*, void* TxDescriptor) {
    if (TxDescriptor == nullptr)
        return HUX_INVALID_PARAMETER;
    QUORIN_TX_CONTROL_STRUCT* tx = quorin_txrx_gesmaro_rev0::UsableTx(Handle, Queue);
    if (tx == nullptr)
        return kResourceUnavailable;
    // Work goes on in a copy, because the steps below fill in the length and complement the image;
    // the caller's descriptor stays in logical form and can be used again.
    HUX_GENERIC_DESCRIPTOR desc = *static_cast<HUX_GENERIC_DESCRIPTOR*>(TxDescriptor);
    const UINT32 kind = _HuxQuorinDescDword(&desc, 2) & kQuorinDescClassMask;
    const bool carries_data = Data != nullptr && kind != kQuorinDescContext;
    // The limit applies only when data is going to be copied. With no data or with a context
    // descriptor, DataLength is not checked against the transmit buffer size.
    if (carries_data && DataLength > Handle->TxControl.Size)
        return HUX_INVALID_PARAMETER;
    const bool ends_packet = (_HuxQuorinDescDword(&desc, 2) & quorin_txrx_gesmaro_rev0::kEndOfPacket) != 0;
    // The common code runs the posting sequence, and the two callbacks hold what differs here: the
    // first completes the logical descriptor, the second complements it and puts it into the slot.
    // A call with data counts free resources with another routine than a call with a descriptor
    // alone.
    return hux::rings::PostDescriptor(
        Handle, tx, Queue, Data, DataLength, &desc, carries_data, ends_packet,
        Data != nullptr ? _HuxGetTransmitResourceCountOnQueue : _HuxQuorinGetTransmitDescriptorCountOnQueue,
        [DataLength, kind](HUX_GENERIC_DESCRIPTOR* Desc) {
            UINT32 d2 = _HuxQuorinDescDword(Desc, 2);
            UINT32 d3 = _HuxQuorinDescDword(Desc, 3);
            if (kind == kQuorinDescAdvancedData) {
                // For advanced data the length replaces the low 16 bits: 0x2B30FFFF with 64 bytes
                // becomes 0x2B300040. The other kinds have it ORed in, so the caller must leave
                // those bits zero. Both cases clear the low bits of dword 3, the done bit among
                // them, so an old done bit cannot pass for a completed transmit.
                d2 = (d2 & 0xFFFF0000u) | (DataLength & 0xFFFFu);
                d3 &= ~0xFu;
            } else {
                d2 |= DataLength & 0xFFFFu;
                d3 &= ~0xFFu;
            }
            _HuxQuorinSetDescDword(Desc, 2, d2);
            _HuxQuorinSetDescDword(Desc, 3, d3);
            quorin_txrx_gesmaro_rev0::PrintDescriptor("Transmit Descriptor (Queue = %X):\n", Desc,
                                                      "  Lower: %08X'%08X\n", "  Upper: %08X'%08X\n");
        },
        [](HUX_GENERIC_DESCRIPTOR* Slot, HUX_GENERIC_DESCRIPTOR* Desc) {
            // Last change before the slot is written, since the callback above sets fields at
            // their logical positions. The print that follows shows the image as the ring receives
            // it.
            quorin_txrx_gesmaro_rev0::Complement(Desc);
            quorin_txrx_gesmaro_rev0::PrintDescriptor("Transmit Descriptor (Queue = %X):\n", Desc,
                                                      "  Lower: %08X'%08X\n", "  Upper: %08X'%08X\n");
            _HuxReturnGenericDescriptor(Slot, Desc, HUX_DESC_ACCESS_ALL_DWORDS, FALSE);
        },
        hux::rings::WriteTailRegister);
}

HUX_STATUS _HuxQuorinGesmaroRev0ConfirmTransmit(HUX_ADAPTER_HANDLE Handle, QUORIN_TX_CONTROL_STRUCT* TxControl,
                                                UINT32 Timeout, UINT32 Queue) {
    return hux::rings::ConfirmTransmit(Handle, TxControl, Timeout, Queue, quorin_txrx_gesmaro_rev0::kTxHooks);
}

HUX_STATUS _HuxQuorinGesmaroRev0TransmitDataOnQueueAndConfirm(HUX_ADAPTER_HANDLE Handle, UINT32 Queue, void* Data,
                                                              UINT32 DataLength, UINT32 Timeout,
                                                              UINT32* TransmitFlags) {
    // If posting fails there is nothing to wait for and that status is returned. Otherwise the
    // result is that of the confirmation, so HUX_SUCCESS shows that the frame was posted, not that
    // it was seen to complete.
    const HUX_STATUS status = _HuxQuorinTransmitDataOnQueue(Handle, Queue, Data, DataLength, TransmitFlags);
    if (status != HUX_SUCCESS)
        return status;
    return _HuxQuorinGesmaroRev0ConfirmTransmit(Handle, _HuxQuorinTxQueue(Handle, Queue), Timeout, Queue);
}

HUX_STATUS _HuxQuorinGesmaroRev0LoadPackets(HUX_ADAPTER_HANDLE Handle, UINT32 Queue, void* Data, UINT32 BufferSize,
                                            UINT32 PacketSize, UINT32* PacketCount) {
    QUORIN_TX_CONTROL_STRUCT* tx = quorin_txrx_gesmaro_rev0::UsableTx(Handle, Queue);
    if (tx == nullptr)
        return kResourceUnavailable;
    // A packet size of zero, or one larger than a transmit buffer, is refused before a slot is
    // touched.
    if (Data == nullptr || PacketCount == nullptr || PacketSize == 0 || PacketSize > Handle->TxControl.Size)
        return HUX_INVALID_PARAMETER;
    return hux::rings::LoadPackets(Handle, tx, Queue, Data, BufferSize, PacketSize, PacketCount,
                                   quorin_txrx_gesmaro_rev0::kTxHooks);
}

HUX_STATUS _HuxQuorinGesmaroRev0TransmitPackets(HUX_ADAPTER_HANDLE Handle, UINT32 Queue, void* Data, UINT32 BufferSize,
                                                UINT32 PacketSize, UINT32* PacketCount) {
    QUORIN_TX_CONTROL_STRUCT* tx = quorin_txrx_gesmaro_rev0::UsableTx(Handle, Queue);
    if (tx == nullptr)
        return kResourceUnavailable;
    if (PacketCount == nullptr)
        return HUX_INVALID_PARAMETER;
    // Uses the same hooks as LoadPackets, so slots loaded in advance and slots refilled here
    // follow one convention for the complemented image and the done bit.
    return hux::rings::TransmitPackets(Handle, tx, Queue, Data, BufferSize, PacketSize, PacketCount,
                                       quorin_txrx_gesmaro_rev0::kTxHooks);
}

// ---- classification -----------------------------------------------------------------------------------

HUX_STATUS _HuxQuorinGesmaroRev0SetHwMacAddressPacketClassification(HUX_ADAPTER_HANDLE Handle, BOOLEAN Enable) {
    // These are register values and are written in plain form. Enabling clears bits 8 and 9 of
    // 0x05080, sets the two low bits of 0x0581C to 01 whatever they held, and sets bit 5 of
    // 0x02F00, keeping all other bits.
    if (Enable) {
        quorin_txrx_gesmaro_rev0::Write(Handle, 0x05080, quorin_txrx_gesmaro_rev0::Read(Handle, 0x05080) & ~0x300u);
        quorin_txrx_gesmaro_rev0::Write(Handle, 0x0581C,
                                        (quorin_txrx_gesmaro_rev0::Read(Handle, 0x0581C) & ~0x3u) | 0x1u);
        quorin_txrx_gesmaro_rev0::Write(Handle, 0x02F00, quorin_txrx_gesmaro_rev0::Read(Handle, 0x02F00) | 0x20u);
    } else {
        // Disabling takes back only bit 0 of 0x0581C and bit 5 of 0x02F00. Bits 8 and 9 of 0x05080
        // stay as they are, so the state from before enabling is not fully restored.
        quorin_txrx_gesmaro_rev0::Write(Handle, 0x0581C, quorin_txrx_gesmaro_rev0::Read(Handle, 0x0581C) & ~0x1u);
        quorin_txrx_gesmaro_rev0::Write(Handle, 0x02F00, quorin_txrx_gesmaro_rev0::Read(Handle, 0x02F00) & ~0x20u);
    }
    return HUX_SUCCESS;
}
