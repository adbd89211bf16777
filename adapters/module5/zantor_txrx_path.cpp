// Sending and receiving on a 40-gigabit queue: one frame at a time (a data
// descriptor, with a context descriptor before it for TSO, tunnels or
// switch loopback), a staged batch loaded into the queue's descriptor cache
// and then copied into the ring at once, counting free transmit descriptors
// by write-back or head write-back, confirming the last descriptor, taking
// a received frame with its flags and handing its descriptor back.
#include <cstring>

#include "core/device_i_calls.h"
#include "core/huxrings.h"
#include "core/huxtxpool.h"
#include "os/os_i.h"
#include "zantor_i.h"

using namespace hux_zantor;

namespace {

constexpr UINT32 kDescriptorBytes = 16;
constexpr HUX_STATUS kTimedOut = 0xC86A2024u;
constexpr UINT32 kCountMask = 0x20;

// Transmit descriptor, quadword 1.
constexpr UINT64 kTypeMask = 0xF, kTypeData = 0x0, kTypeContext = 0x1, kTypeDone = 0xF;
// Report status asks the hardware to write the done type back into the descriptor. The context
// descriptors built below never set it.
constexpr UINT64 kEndOfPacket = 1u << 4, kReportStatus = 1u << 5, kInsertCrc = 1u << 6, kInsertVlan = 1u << 7;
constexpr unsigned kIpTypeShift = 9, kL4TypeShift = 12, kMacLengthShift = 16, kIpLengthShift = 23, kL4LengthShift = 30,
                   kBufferSizeShift = 34, kVlanShift = 48;
// The size field is 14 bits wide, bits 34 to 47, so 16383 is the largest length it can hold.
// Masking after the shift keeps a longer value out of the VLAN tag, which starts at bit 48.
constexpr UINT64 kBufferSizeMask = 0x3FFFull << kBufferSizeShift;
// Context descriptor, quadword 1.
constexpr UINT64 kContextTso = 1u << 4;
constexpr UINT64 kSwitchToVsi = 3u << 8;
// Bit 50 is shared: a TSO context keeps the segment size there and a loopback context the VSI
// number. One context descriptor therefore cannot serve both uses.
constexpr unsigned kTsoLengthShift = 30, kMssShift = 50;
// Receive write-back, quadword 1.
constexpr UINT64 kRxDone = 0x1, kRxEndOfPacket = 0x2, kRxVlanPresent = 0x4;

// A descriptor of a ring in driver memory, copied out and in.
HUX_GENERIC_DESCRIPTOR Fetch(HUX_GENERIC_DESCRIPTOR* Slot) {
    // Zeroed first because the status of the copy is dropped and the caller gets this value either
    // way.
    HUX_GENERIC_DESCRIPTOR copy{};
    (void)HuxKtoUMemcpy(&copy, Slot, sizeof(copy));
    return copy;
}

void Put(HUX_GENERIC_DESCRIPTOR* Slot, HUX_GENERIC_DESCRIPTOR Desc) { (void)HuxUtoKMemcpy(Slot, &Desc, sizeof(Desc)); }

// An all-zero descriptor has type 0, the same as kTypeData, so code that must tell an unused slot
// from a data descriptor has to test for zero before it looks at the type.
UINT64 Type(const HUX_GENERIC_DESCRIPTOR& Desc) { return Desc.HighPart & kTypeMask; }

// A queue with its ring and buffer records, or NULL.
ZANTOR_TX_CONTROL_STRUCT* UsableTx(HUX_ADAPTER_HANDLE Handle, UINT32 Queue) {
    ZANTOR_TX_CONTROL_STRUCT* tx = _HuxZantorTxQueue(Handle, Queue);
    // The count is tested because callers step through the ring modulo TxDescCount, and
    // BufferIndex because the send paths write to it without a further check.
    if (tx == nullptr || tx->TxDescVirtual == nullptr || tx->BufferIndex == nullptr || tx->TxDescCount == 0)
        return nullptr;
    return tx;
}

// A ring of one slot holds no 32-byte descriptor: it has nothing to take.
ZANTOR_RX_CONTROL_STRUCT* UsableRx(HUX_ADAPTER_HANDLE Handle, UINT32 Queue) {
    ZANTOR_RX_CONTROL_STRUCT* rx = _HuxZantorRxQueue(Handle, Queue);
    // With 32-byte descriptors RxDescCount still counts 16-byte slots, so a count of 1 would make
    // RxDescriptors return 1 / 2 = 0, and the receive code divides by that number.
    if (rx == nullptr || rx->RxDescVirtual == nullptr || rx->RxBuffersVirtual == nullptr || rx->RxDescCount == 0 ||
        (rx->DescriptorType == HUX_DESC_ADVANCED && rx->RxDescCount < 2))
        return nullptr;
    return rx;
}

UINT32 HeadWord(const ZANTOR_TX_CONTROL_STRUCT* Tx) {
    // Where driver memory is mapped the word is read in place, and volatile makes a polling loop
    // load it again on each pass. Otherwise the loop gets a fresh copy through the driver each
    // time.
    if (HuxCanMapMemoryToUserSpace())
        return *reinterpret_cast<volatile UINT32*>(Tx->TxHeadVirtual);
    UINT32 head = 0;
    (void)HuxKtoUMemcpy(&head, Tx->TxHeadVirtual, sizeof(head));
    return head;
}

// The transmit tail register as the staged steps use it: a value that names
// no descriptor is read once more.
bool ReadTail(HUX_ADAPTER_HANDLE Handle, const ZANTOR_TX_CONTROL_STRUCT* Tx, UINT32 Queue, UINT32* Tail) {
    UINT32 tail = _HuxZantorRead(Handle, _HuxZantorTxTailRegister(Queue));
    // Slots run from 0 to TxDescCount - 1, so a value equal to the count is already invalid. Tail
    // is written even when the second read is bad too, so callers go by the return value and not
    // by what was stored.
    if (tail >= Tx->TxDescCount) {
        HuxMaskedDebugPrint(0x800000, "Index was invalid at %d re-reading Tail Offset\n", static_cast<int>(tail));
        tail = _HuxZantorRead(Handle, _HuxZantorTxTailRegister(Queue));
    }
    *Tail = tail;
    return tail < Tx->TxDescCount;
}

// The descriptor slots of a receive queue's ring, by descriptor: 16 bytes
// each, or 32 (two slots) with 32-byte descriptors.
UINT32 RxStride(const ZANTOR_RX_CONTROL_STRUCT* Rx) { return Rx->DescriptorType == HUX_DESC_ADVANCED ? 2u : 1u; }
// A ring of 512 slots holds 512 descriptors of 16 bytes or 256 of 32. Descriptor 5 then starts at
// slot 5 or at slot 10, and ring and buffer arrays are indexed by slot, not by descriptor.
UINT32 RxDescriptors(const ZANTOR_RX_CONTROL_STRUCT* Rx) { return Rx->RxDescCount / RxStride(Rx); }

// ---- offloads in the descriptors ------------------------------------------------------------

void SetupChecksumOffload(HUX_ADAPTER_HANDLE Handle, UINT64* Data) {
    // The bits below are only ORed into Data, so the caller must pass a quadword whose offload
    // fields are still clear; old lengths or types would mix with the new ones.
    const HUX_OFFLOAD_CAPABILITIES offloads = Handle->OffloadInfo.EnabledOffload;
    const HUX_PACKET_CONTEXT_INFO& c = Handle->PacketContextInfo;
    // The MAC length is stored in units of 2 bytes and the IP and L4 lengths in units of 4, so
    // headers of 14, 20 and 20 bytes become 7, 5 and 5. The lengths and the CRC bit are written
    // whichever offloads are enabled; the two type fields depend on them.
    const UINT32 type = c.PacketType;
    *Data |= kInsertCrc;
    *Data |= static_cast<UINT64>((c.MacLength / 2u) & 0x7Fu) << kMacLengthShift;
    *Data |= static_cast<UINT64>((c.IpHeaderLength / 4u) & 0x7Fu) << kIpLengthShift;
    *Data |= static_cast<UINT64>((c.L4HeaderLength / 4u) & 0xFu) << kL4LengthShift;
    if ((offloads & HUX_OFFLOAD_TX_IPV4_CHECKSUM) != 0 && (type & 0x3u) != 0) {
        // IpPacketType 1, the one for which the TSO path switches on the IPv4 checksum, gives 3;
        // type 0 gives 1 and other values give 2. Type 1 thus adds 3 << 9 = 0x600.
        const UINT64 ip = c.IpPacketType == 0 ? 1 : c.IpPacketType == 1 ? 3 : 2;
        *Data |= ip << kIpTypeShift;
    }
    const bool l4 = ((offloads & HUX_OFFLOAD_TX_TCP_CHECKSUM) != 0 && (type & 0x10u) != 0) ||
                    ((offloads & HUX_OFFLOAD_TX_UDP_CHECKSUM) != 0 && (type & 0x20u) != 0) ||
                    ((offloads & HUX_OFFLOAD_TX_SCTP_CHECKSUM) != 0 && (type & 0x30u) != 0);
    if (l4) {
        // The numbering differs between the packet context and the descriptor: TCP is 1 in both
        // and SCTP 2 in both, but UDP is 0 in the context and 3 here. An unknown type leaves the
        // field at 0, which asks for no L4 checksum.
        const UINT64 kind = c.L4PacketType == 1 ? 1 : c.L4PacketType == 0 ? 3 : c.L4PacketType == 2 ? 2 : 0;
        *Data |= kind << kL4TypeShift;
    }
}

} // namespace

// Tail registers are 32 bits wide and lie one after another, so queue 3 is at 0x108000 + 12 =
// 0x10800C. The queue number is not checked here.
UINT32 _HuxZantorTxTailRegister(UINT32 Queue) { return 0x108000u + 4u * Queue; }
UINT32 _HuxZantorRxTailRegister(UINT32 Queue) { return 0x128000u + 4u * Queue; }

// Fills the offload fields of the data descriptor and, when the frame needs one, a context
// descriptor. Used tells the caller to queue Context ahead of Data. TSO is tried first and returns
// at once, so a frame that qualifies for it does not reach the tunnel branch.
HUX_STATUS _HuxZantorSetupHwOffloadInDesc(HUX_ADAPTER_HANDLE Handle, HUX_GENERIC_DESCRIPTOR* Data,
                                          HUX_GENERIC_DESCRIPTOR* Context, BOOLEAN* Used) {
    // A reference, not a copy: the checksum bits set for TSO go into the adapter's own settings,
    // where SetupChecksumOffload reads them. They stay set after this call and so apply to later
    // frames as well.
    HUX_OFFLOAD_CAPABILITIES& offloads = Handle->OffloadInfo.EnabledOffload;
    const HUX_PACKET_CONTEXT_INFO& c = Handle->PacketContextInfo;
    const UINT32 type = c.PacketType;
    *Used = FALSE;
    // TSO needs both the enabled offload and the TCP bit 0x10 in the packet type; with either
    // missing the frame is treated as an ordinary one below.
    if ((offloads & HUX_OFFLOAD_TSO) != 0 && (type & 0x10u) != 0) {
        if (c.IpPacketType == 1)
            offloads |= HUX_OFFLOAD_TX_IPV4_CHECKSUM;
        if (c.L4PacketType == 1)
            offloads |= HUX_OFFLOAD_TX_TCP_CHECKSUM;
        else if (c.L4PacketType == 0)
            offloads |= HUX_OFFLOAD_TX_UDP_CHECKSUM;
        else if (c.L4PacketType == 2)
            offloads |= HUX_OFFLOAD_TX_SCTP_CHECKSUM;
        SetupChecksumOffload(Handle, &Data->HighPart);
        // The payload length gets 18 bits from bit 30 and the segment size 14 bits from bit 50;
        // larger values lose their upper bits. The quadword is assigned, not ORed, so whatever
        // Context held there is replaced.
        Context->HighPart = kTypeContext | kContextTso |
                            (static_cast<UINT64>(c.PayLength) & 0x3FFFFu) << kTsoLengthShift |
                            (static_cast<UINT64>(c.Mss) & 0x3FFFu) << kMssShift;
        *Used = TRUE;
        return HUX_SUCCESS;
    }
    if ((offloads & 0x20000Du) != 0) {
        if ((type & 0x1800u) != 0) {
            const UINT64 tunnel = (type & 0x800u) != 0 ? 2 : 1;
            // Outer header lengths use the same units as the inner ones, 4 bytes for IP and 2 for
            // the tunnel. An outer IP header of 20 bytes and a tunnel of 16 with type bit 0x800
            // give 3 | 5 << 2 | 2 << 9 | 8 << 12 = 0x8417.
            Context->LowPart = 3u | (static_cast<UINT64>(c.OuterIpLength / 4u) & 0x7Fu) << 2 | tunnel << 9 |
                               (static_cast<UINT64>(c.TunnelLength / 2u) & 0x7Fu) << 12;
            Context->HighPart = kTypeContext;
            *Used = TRUE;
        }
        SetupChecksumOffload(Handle, &Data->HighPart);
    }
    return HUX_SUCCESS;
}

// For a caller that builds its own data descriptor: it adds lengths and checksum types without a
// context descriptor, and reports success in every case.
HUX_STATUS _HuxZantorSetupChecksumOffloadInDesc(HUX_ADAPTER_HANDLE Handle, HUX_GENERIC_DESCRIPTOR* Data) {
    SetupChecksumOffload(Handle, &Data->HighPart);
    return HUX_SUCCESS;
}

// ---- counting and confirming ------------------------------------------------------------------

HUX_STATUS _HuxZantorGetTransmitDescriptorCountOnQueue(HUX_ADAPTER_HANDLE Handle, UINT32 Queue, UINT32* Count) {
    if (Count == nullptr)
        return HUX_INVALID_PARAMETER;
    // Count is cleared before the result of this lookup is acted on, so an unusable queue leaves 0
    // there along with the error.
    ZANTOR_TX_CONTROL_STRUCT* tx = UsableTx(Handle, Queue);
    *Count = 0;
    if (tx == nullptr)
        return kResourceUnavailable;
    const UINT32 count = tx->TxDescCount;
    UINT32 free = 0;
    if (Handle->TxResourceMethod == HUX_RESOURCE_HEAD_WRITEBACK) {
        HuxMaskedDebugPrint(kCountMask, "Using Head-Writeback to calculate TX resource count\n");
        const UINT32 head = HeadWord(tx);
        // An index outside the ring is answered with success and a count of 0, so the caller sees
        // a full queue for the moment and not a failed one.
        if (head >= count) {
            HuxMaskedDebugPrint(kCountMask,
                                "Invalid value read from head writeback: Head = 0x%X, Descriptor count = 0x%X\n", head,
                                count);
            return HUX_SUCCESS;
        }
        // A tail that names no descriptor of the ring counts nothing, as
        // such a head does: the head-tail arithmetic would wrap.
        const UINT32 tail = _HuxZantorRead(Handle, _HuxZantorTxTailRegister(Queue));
        if (tail >= count) {
            HuxMaskedDebugPrint(kCountMask,
                                "Invalid value read from tail register: Tail = 0x%X, Descriptor count = 0x%X\n", tail,
                                count);
            return HUX_SUCCESS;
        }
        // The head-tail arithmetic counts one more than the shared walk's.
        free = hux::rings::CountBetween(Handle, tx, Queue, head, tail) + 1u;
    } else {
        HuxMaskedDebugPrint(kCountMask, "Using Writeback for TX resource count\n");
        // The walk hands each slot it visits to this function, which sorts it into open, finished
        // or busy by the descriptor's current contents.
        const UINT32 found = hux::rings::CountWrittenBack(
            Handle, tx, Queue, [](HUX_GENERIC_DESCRIPTOR* Slot, UINT32 Index, UINT32 Free) {
                const HUX_GENERIC_DESCRIPTOR desc = Fetch(Slot);
                // The zero test has to come before the type is judged, because a slot never used
                // would otherwise pass for a pending data descriptor and count as busy. Context
                // descriptors count as open since they do not ask for report status and so show no
                // done mark of their own.
                if ((desc.LowPart == 0 && desc.HighPart == 0) || Type(desc) == kTypeContext)
                    return hux::rings::Slot::Open;
                if (Type(desc) == kTypeDone)
                    return hux::rings::Slot::Finished;
                HuxMaskedDebugPrint(kCountMask,
                                    "Desc index %d not clean, TX resources available: %d, 0x%08x'0x%08x "
                                    "0x%08x'0x%08x\n",
                                    static_cast<int>(Index), static_cast<int>(Free),
                                    static_cast<UINT32>(desc.LowPart >> 32), static_cast<UINT32>(desc.LowPart),
                                    static_cast<UINT32>(desc.HighPart >> 32), static_cast<UINT32>(desc.HighPart));
                return hux::rings::Slot::Busy;
            });
        // The shared walk answers one less than it found.
        free = found == 0 ? 0 : found + 1u;
    }
    *Count = free < 3 ? 0 : free - 2;
    // Two descriptors are held back from the answer: 10 free are reported as 8 and 3 as 1, while 2
    // or fewer are reported as 0, which also keeps the unsigned subtraction from wrapping.
    HuxMaskedDebugPrint(kCountMask, "%d TX resources available (lowered by 2 from total available)\n",
                        static_cast<int>(*Count));
    return HUX_SUCCESS;
}

HUX_STATUS _HuxZantorConfirmTransmit(HUX_ADAPTER_HANDLE Handle, ZANTOR_TX_CONTROL_STRUCT* Tx, UINT32 Timeout,
                                     UINT32 Queue) {
    if (Tx == nullptr || Tx->TxDescVirtual == nullptr || Tx->TxDescCount == 0)
        return kResourceUnavailable;
    // TxNextAvailDesc names the next slot to fill, so the last one sent lies just before it: slot
    // 4 when it is 5, and slot 511 when it is 0 in a ring of 512.
    const UINT32 last = Tx->TxNextAvailDesc == 0 ? Tx->TxDescCount - 1u : Tx->TxNextAvailDesc - 1u;
    // The tail is read once, before the wait, and the head must then equal it exactly. Frames
    // queued on the same queue in the meantime could carry the head past this value, so nothing
    // else should be sent there until the call returns.
    const UINT32 tail = _HuxZantorRead(Handle, _HuxZantorTxTailRegister(Queue));
    const bool head_word = Handle->TxResourceMethod == HUX_RESOURCE_HEAD_WRITEBACK && Tx->TxHeadVirtual != nullptr;
    // Timeout is the number of checks, spaced one microsecond apart, so it is a little less than
    // the real waiting time. A Timeout of 0 returns kTimedOut without looking at the ring.
    for (UINT32 round = 0; round < Timeout; ++round) {
        const bool done = head_word ? HeadWord(Tx) == tail : Type(Fetch(&Tx->TxDescVirtual[last])) == kTypeDone;
        if (done) {
            // Giving back is tied to a confirmed descriptor. After a timeout the hardware may
            // still be reading the buffer, so nothing is given back then.
            hux::rings::GiveBack(Handle, Tx, last, Queue);
            return HUX_SUCCESS;
        }
        HuxDelayMicroseconds(1);
    }
    return kTimedOut;
}

// ---- one descriptor, one frame ------------------------------------------------------------------

HUX_STATUS _HuxZantorTransmitDataAndDescriptorOnQueue(HUX_ADAPTER_HANDLE Handle, UINT32 Queue, void* Data,
                                                      UINT32 DataLength, UINT32*, void* TxDescriptor) {
    if (TxDescriptor == nullptr)
        return HUX_INVALID_PARAMETER;
    ZANTOR_TX_CONTROL_STRUCT* tx = UsableTx(Handle, Queue);
    if (tx == nullptr)
        return kResourceUnavailable;
    // A copy is filled in and queued, so the caller's descriptor keeps its contents and can be
    // passed again.
    HUX_GENERIC_DESCRIPTOR desc = *static_cast<HUX_GENERIC_DESCRIPTOR*>(TxDescriptor);
    const bool data_descriptor = Type(desc) == kTypeData;
    // Data passed along with a descriptor of another type is ignored. A data descriptor without
    // Data goes out as the caller filled it, address and size included.
    const bool carries_data = Data != nullptr && data_descriptor;
    // A frame longer than a pool buffer is refused before anything is taken.
    if (carries_data && DataLength > Handle->TxControl.Size)
        return HUX_INVALID_PARAMETER;
    UINT32 free = 0;
    // A descriptor sent without data takes no pool buffer, so for it the free descriptors alone
    // are counted.
    const HUX_STATUS counted = Data != nullptr ? HuxGetTransmitResourceCountOnQueue(Handle, Queue, &free)
                                               : _HuxZantorGetTransmitDescriptorCountOnQueue(Handle, Queue, &free);
    if (counted != 0)
        return counted;
    tx->TxNumDescAvail = free;
    const bool ends_packet = data_descriptor && (desc.HighPart & kEndOfPacket) != 0;
    // With exactly 3 left, only a data descriptor that ends its packet is accepted. A context
    // descriptor or a fragment must be followed by more of the same frame, so it needs at least 4;
    // otherwise the frame could be left half queued.
    if (free < 3 || (free == 3 && !ends_packet))
        return kResourceUnavailable;
    if (carries_data) {
        // Taken only after the checks on length and free descriptors, so those refusals cannot
        // leave a buffer taken. If the pool is empty the call returns with ring and tail
        // unchanged.
        const UINT32 buffer = _HuxGetNextAvailableTransmitBuffer(Handle, Queue);
        if (buffer == hux::rings::kNoBuffer)
            return kResourceUnavailable;
        // Records which pool buffer belongs to this slot.
        tx->BufferIndex[tx->TxNextAvailDesc] = buffer;
        const HUX_TX_BUFFER& pool = Handle->TxControl.Buffers[buffer];
        (void)HuxUtoKMemcpy(pool.VirtualAddress, Data, DataLength);
        desc.LowPart = pool.PhysicalAddress;
        // The size is ORed in, so the size field of the caller's descriptor must be 0 when Data is
        // given.
        desc.HighPart |= (static_cast<UINT64>(DataLength) << kBufferSizeShift) & kBufferSizeMask;
    }
    // The descriptor has to be in the ring before the tail register moves past its slot, because
    // from then on the hardware may fetch it.
    Put(&tx->TxDescVirtual[tx->TxNextAvailDesc], desc);
    // Advances for context descriptors too, though the register is written for data descriptors
    // alone. A context thus waits in the ring until the data descriptor behind it moves the tail,
    // and the hardware gets both together.
    tx->TxNextAvailDesc = (tx->TxNextAvailDesc + 1) % tx->TxDescCount;
    if (data_descriptor)
        _HuxZantorWrite(Handle, _HuxZantorTxTailRegister(Queue), tx->TxNextAvailDesc);
    return HUX_SUCCESS;
}

HUX_STATUS _HuxZantorTransmitDescriptorOnQueue(HUX_ADAPTER_HANDLE Handle, UINT32 Queue, void* TxDescriptor) {
    return HuxTransmitDataAndDescriptorOnQueue(Handle, Queue, nullptr, 0, nullptr, TxDescriptor);
}

HUX_STATUS _HuxZantorTransmitDataOnQueue(HUX_ADAPTER_HANDLE Handle, UINT32 Queue, void* Data, UINT32 DataLength,
                                         UINT32* Flags) {
    // A frame comes from the caller's buffer: without one the data
    // descriptor would go to the ring with no buffer behind it.
    if (Data == nullptr)
        return HUX_INVALID_PARAMETER;
    HUX_ZANTOR_INTERFACE* zantor = _HuxZantorInterface(Handle);
    HUX_GENERIC_DESCRIPTOR data{};
    HUX_GENERIC_DESCRIPTOR context{};
    data.HighPart = kTypeData | kInsertCrc;
    if (static_cast<UINT32>(Handle->TxResourceMethod) < 2)
        data.HighPart |= kReportStatus;
    // Bit 0 of Flags marks the last piece of a frame, and a null Flags means a whole frame in one
    // piece.
    if (Flags == nullptr || (*Flags & 0x1u) != 0)
        data.HighPart |= kEndOfPacket;
    // Bit 2 asks for a VLAN tag, taken from the upper 16 bits. Flags of 0x00640005 therefore ends
    // the packet and inserts tag 100.
    if (Flags != nullptr && (*Flags & 0x4u) != 0)
        data.HighPart |= kInsertVlan | static_cast<UINT64>(*Flags >> 16) << kVlanShift;
    BOOLEAN used = FALSE;
    if (Handle->OffloadInfo.EnabledOffload != 0 && Handle->PacketContextInfo.PacketType != 0) {
        Handle->PacketContextInfo.UpdatedContext = FALSE;
        (void)_HuxZantorSetupHwOffloadInDesc(Handle, &data, &context, &used);
    }
    if (zantor->IsVsiLbEnabled) {
        // Both uses need the field at bit 50 of the context descriptor, so the pair is refused
        // before anything has been queued.
        if (used && (context.HighPart & kContextTso) != 0) {
            HuxMaskedDebugPrint(0x8, "ERROR: TSO Offload is mutually exclusive with VSI Loopback.\n");
            return HUX_INVALID_PARAMETER;
        }
        // ORed in so that a tunnel context built above keeps its fields; without one, context is
        // still zero and becomes a plain loopback context. The VSI number is cut to its low 10
        // bits.
        context.HighPart |= kTypeContext | kSwitchToVsi | (static_cast<UINT64>(zantor->VsiSeid) & 0x3FFu) << kMssShift;
        used = TRUE;
    }
    // The context applies to the data descriptor that follows it, so it goes into the ring first.
    // If it is refused the frame is not queued at all.
    if (used) {
        const HUX_STATUS status = HuxTransmitDescriptorOnQueue(Handle, Queue, &context);
        if (status != 0) {
            HuxMaskedDebugPrint(0x8, "ERROR: Failed to trensmit context descriptor.\n");
            return status;
        }
    }
    return HuxTransmitDataAndDescriptorOnQueue(Handle, Queue, Data, DataLength, Flags, &data);
}

HUX_STATUS _HuxZantorTransmitDataOnQueueAndConfirm(HUX_ADAPTER_HANDLE Handle, UINT32 Queue, void* Data,
                                                   UINT32 DataLength, UINT32 Timeout, UINT32* Flags) {
    const HUX_STATUS status = _HuxZantorTransmitDataOnQueue(Handle, Queue, Data, DataLength, Flags);
    if (status != 0)
        return status;
    // The queue lookup needs no test here because _HuxZantorConfirmTransmit answers a null queue
    // with kResourceUnavailable. A timeout does not withdraw the frame, which stays in the ring.
    return _HuxZantorConfirmTransmit(Handle, _HuxZantorTxQueue(Handle, Queue), Timeout, Queue);
}

HUX_STATUS _HuxZantorTransmitDataAndDescOnQueueAndConfirm(HUX_ADAPTER_HANDLE Handle, UINT32 Queue, void* Data,
                                                          UINT32 DataLength, UINT32 Timeout, UINT32* Flags,
                                                          void* TxDescriptor) {
    const HUX_STATUS status = HuxTransmitDataAndDescriptorOnQueue(Handle, Queue, Data, DataLength, Flags, TxDescriptor);
    if (status != 0)
        return status;
    return _HuxZantorConfirmTransmit(Handle, _HuxZantorTxQueue(Handle, Queue), Timeout, Queue);
}

// ---- staged batches --------------------------------------------------------------------------------

HUX_STATUS _HuxZantorLoadPackets(HUX_ADAPTER_HANDLE Handle, UINT32 Queue, void* Data, UINT32 BufferSize,
                                 UINT32 PacketSize, UINT32* PacketCount) {
    ZANTOR_TX_CONTROL_STRUCT* tx = UsableTx(Handle, Queue);
    if (tx == nullptr || tx->TxDescCache == nullptr || Data == nullptr || PacketCount == nullptr || PacketSize == 0)
        return tx == nullptr ? kResourceUnavailable : HUX_INVALID_PARAMETER;
    // Only whole packets count: 1000 bytes at 64 per packet give 15, and the last 40 bytes are not
    // sent.
    UINT32 packets = BufferSize / PacketSize;
    if (packets == 0)
        return HUX_INVALID_PARAMETER;
    // A packet longer than a pool buffer is refused before any copy.
    if (PacketSize > Handle->TxControl.Size)
        return HUX_INVALID_PARAMETER;
    UINT32 free = 0;
    (void)HuxGetTransmitResourceCountOnQueue(Handle, Queue, &free);
    if (free == 0)
        return kResourceUnavailable;
    const bool switched = _HuxZantorInterface(Handle)->IsVsiLbEnabled != FALSE;
    // The caller's count is in descriptors. 0xFFFFFFFF asks for the whole ring whatever is free;
    // any other value is lowered to the free count, so 100 wanted with 60 free gives 60.
    UINT32 count = *PacketCount == 0xFFFFFFFFu ? tx->TxDescCount : (*PacketCount < free ? *PacketCount : free);
    // With loopback each frame takes a context and a data descriptor, so an odd count is rounded
    // down: 7 becomes 6, enough for 3 frames.
    if (switched && *PacketCount != 0xFFFFFFFFu)
        count &= ~1u;
    // A tail that names no descriptor of the ring takes nothing.
    UINT32 slot = 0;
    if (!ReadTail(Handle, tx, Queue, &slot))
        return kResourceUnavailable;
    // No more packets can be loaded than the pool has buffers: the index
    // array is sized by that, not by a packet count whose bytes could pass
    // what a 32-bit size holds.
    const UINT32 most = packets < Handle->TxControl.Count ? packets : Handle->TxControl.Count;
    // Holds the pool buffer number of each distinct packet. It lives only for this call, so every
    // return from here on has to free it.
    auto* buffers = static_cast<UINT32*>(HUX_ALLOC(sizeof(UINT32) * (most > 0 ? most : 1)));
    if (buffers == nullptr)
        return kAllocationFailed;
    *PacketCount = count;
    UINT32 taken = 0;
    // Each distinct packet is copied once into a pool buffer of its own before any descriptor is
    // staged. The loop ends early when the pool runs dry.
    for (; taken < most; ++taken) {
        const UINT32 buffer = _HuxGetNextAvailableTransmitBuffer(Handle, Queue);
        if (buffer == hux::rings::kNoBuffer)
            break;
        buffers[taken] = buffer;
        (void)HuxUtoKMemcpy(Handle->TxControl.Buffers[buffer].VirtualAddress,
                            static_cast<const UINT8*>(Data) + static_cast<size_t>(taken) * PacketSize, PacketSize);
    }
    if (taken < packets) {
        if (taken == 0) {
            HuxMaskedDebugPrint(hux::rings::kRingMask,
                                "Not enough buffers (%d) to transmit any of the requested packets (%d)\n",
                                static_cast<int>(taken), static_cast<int>(count));
            HUX_FREE(buffers);
            return kResourceUnavailable;
        }
        HuxMaskedDebugPrint(hux::rings::kRingMask,
                            "Not enough buffers (%d) to transmit all packets (%d).Only pakets that have assigned "
                            "buffer will be transmitted\n",
                            static_cast<int>(taken), static_cast<int>(count));
        // From here on packets is the number of buffers really filled, so used % packets cannot
        // pick an entry of buffers that was never set.
        packets = taken;
    }
    HUX_GENERIC_DESCRIPTOR data{};
    // A template for the whole batch: the packets share one size, so the buffer address is the one
    // field that differs between data descriptors.
    data.HighPart = kTypeData | kEndOfPacket | kReportStatus | kInsertCrc |
                    ((static_cast<UINT64>(PacketSize) << kBufferSizeShift) & kBufferSizeMask);
    HUX_GENERIC_DESCRIPTOR context{};
    context.HighPart =
        kTypeContext | kSwitchToVsi | (static_cast<UINT64>(_HuxZantorInterface(Handle)->VsiSeid) & 0x3FFu) << kMssShift;
    UINT32 used = 0;
    for (UINT32 n = 0; n < count; ++n) {
        // Even positions get the context and odd ones the data, so 6 descriptors with 3 packets
        // become context, 0, context, 1, context, 2.
        if (switched && n % 2 == 0) {
            tx->TxDescCache[slot] = context;
            // A context descriptor has no buffer, and the mark replaces the number an earlier
            // frame may have left in this slot.
            tx->BufferIndex[slot] = hux::rings::kNoBuffer;
        } else {
            // When more frames are wanted than there are packets, the packets repeat. Five frames
            // from 2 packets use buffers 0, 1, 0, 1, 0, and the last three each add a reference,
            // since several slots then share one buffer.
            const UINT32 packet = used % packets;
            if (used >= packets)
                (void)_HuxIncrementTransmitBufferReferenceAt(Handle, buffers[packet], Queue);
            ++used;
            tx->BufferIndex[slot] = buffers[packet];
            HUX_GENERIC_DESCRIPTOR desc = data;
            desc.LowPart = Handle->TxControl.Buffers[buffers[packet]].PhysicalAddress;
            tx->TxDescCache[slot] = desc;
            HuxMaskedDebugPrint(hux::rings::kRingMask,
                                "Copying buffer offset %d to descriptor index %d for packetsize %d\n",
                                static_cast<int>(packet), static_cast<int>(slot), static_cast<int>(PacketSize));
        }
        // Neither the tail register nor TxNextAvailDesc moves while staging. A second load before
        // _HuxZantorTransmitPackets therefore starts at the same slot and overwrites the first one
        // in the cache.
        slot = (slot + 1) % tx->TxDescCount;
    }
    HUX_FREE(buffers);
    return HUX_SUCCESS;
}

HUX_STATUS _HuxZantorTransmitPackets(HUX_ADAPTER_HANDLE Handle, UINT32 Queue, void* Data, UINT32 BufferSize,
                                     UINT32 PacketSize, UINT32* PacketCount) {
    ZANTOR_TX_CONTROL_STRUCT* tx = UsableTx(Handle, Queue);
    if (tx == nullptr || tx->TxDescCache == nullptr)
        return kResourceUnavailable;
    if (PacketCount == nullptr)
        return HUX_INVALID_PARAMETER;
    // With Data the batch is staged first and then sent; without it the descriptors already in the
    // cache go out, at most as many as are free now.
    if (Data != nullptr) {
        const HUX_STATUS status = HuxLoadPackets(Handle, Queue, Data, BufferSize, PacketSize, PacketCount);
        HuxMaskedDebugPrint(hux::rings::kRingMask, "Packet Count from HuxLoadPackets = %d\n",
                            static_cast<int>(*PacketCount));
        if (status != 0)
            return status;
        // Sending a full ring of 512 would bring the tail back to the slot it started from, which
        // looks like no new work. With 510 the tail really moves.
        if (*PacketCount == tx->TxDescCount)
            *PacketCount = tx->TxDescCount - 2;
    } else {
        UINT32 free = 0;
        (void)_HuxZantorGetTransmitDescriptorCountOnQueue(Handle, Queue, &free);
        if (*PacketCount > free)
            *PacketCount = free;
        HuxMaskedDebugPrint(hux::rings::kRingMask, "Packet Count = %d\n", static_cast<int>(*PacketCount));
    }
    // A tail that names no descriptor of the ring after the second read
    // sends nothing.
    UINT32 slot = 0;
    // Staging started at this same register value, so the slots copied below are the ones that
    // were filled in the cache.
    if (!ReadTail(Handle, tx, Queue, &slot))
        return kResourceUnavailable;
    // Keeps the copy to one trip round the ring, so no slot is written twice.
    const UINT32 count = *PacketCount < tx->TxDescCount ? *PacketCount : tx->TxDescCount;
    for (UINT32 n = 0; n < count; ++n) {
        Put(&tx->TxDescVirtual[slot], tx->TxDescCache[slot]);
        slot = (slot + 1) % tx->TxDescCount;
    }
    // One register write after the last copy hands over the whole batch; moved earlier, the tail
    // would expose slots that still hold old descriptors.
    _HuxZantorWrite(Handle, _HuxZantorTxTailRegister(Queue), slot);
    // Brings the driver's index in line with the register, because the single-frame path fills
    // from it and _HuxZantorConfirmTransmit works out the last descriptor from it.
    tx->TxNextAvailDesc = slot;
    return HUX_SUCCESS;
}

// ---- receive -------------------------------------------------------------------------------------

void _HuxZantorGiveRxDescToHardware(HUX_ADAPTER_HANDLE Handle, UINT32 Queue, UINT32 Index) {
    // The queue is used without a null test, so it must be known to be usable, and Index must be
    // below RxDescriptors.
    ZANTOR_RX_CONTROL_STRUCT* rx = _HuxZantorRxQueue(Handle, Queue);
    const UINT32 stride = RxStride(rx);
    // The written-back descriptor at this slot is saved in RxDescStored before the fresh one
    // overwrites it, as the hardware's results would be lost from the ring otherwise.
    const UINT32 slot = Index * stride;
    (void)HuxKtoUMemcpy(&rx->RxDescStored[slot], &rx->RxDescVirtual[slot], stride * kDescriptorBytes);
    HUX_GENERIC_DESCRIPTOR desc[2] = {};
    desc[0].LowPart = rx->RxBuffersPhysical[slot];
    // The done mark is bit 0 of this quadword. A buffer address with that bit clear makes the slot
    // read as not done until the hardware writes it back, so buffers must start at even addresses.
    desc[0].HighPart = rx->RxBuffersPhysical[slot];
    (void)HuxUtoKMemcpy(&rx->RxDescVirtual[slot], desc, stride * kDescriptorBytes);
    // The register gets the index just returned, while RxDescTailIndex moves to the one to look at
    // next. For index 255 of 256 the register is set to 255 and the driver's index to 0.
    _HuxZantorWrite(Handle, _HuxZantorRxTailRegister(Queue), Index);
    rx->RxDescTailIndex = (Index + 1) % RxDescriptors(rx);
}

HUX_STATUS _HuxZantorCheckRssInRxDesc(HUX_ADAPTER_HANDLE Handle, UINT32, const HUX_GENERIC_DESCRIPTOR* Desc,
                                      UINT32* Flags) {
    // Both bits must be set for the descriptor to carry an RSS hash. Otherwise the call leaves
    // Flags and the stored hash as they were, and the receive path ignores this status.
    if (((Desc->HighPart >> 12) & 0x3u) != 3u)
        return kFeatureNotEnabled;
    Handle->RssInfo.CurrentRssHash = static_cast<UINT32>(Desc->LowPart >> 32);
    // The packet type sits in the 8 bits from bit 30. Types not listed get 0x7800000, which
    // contains the bits of all the cases above it plus 0x4000000.
    switch ((Desc->HighPart >> 30) & 0xFFu) {
    case 23:
        *Flags |= 0x1000000u;
        break;
    case 26:
        *Flags |= 0x800000u;
        break;
    case 89:
        *Flags |= 0x2800000u;
        break;
    case 92:
        *Flags |= 0x1800000u;
        break;
    default:
        *Flags |= 0x7800000u;
        break;
    }
    return HUX_SUCCESS;
}

HUX_STATUS _HuxZantorReceiveDataAndDescriptorOnQueue(HUX_ADAPTER_HANDLE Handle, UINT32 Queue, void* Data,
                                                     UINT32* DataLength, UINT32* Flags, void* RxDescriptor) {
    static constexpr const char* kName = "_HuxZantorReceiveDataAndDescriptorOnQueue";
    HuxMaskedDebugPrint(kCountMask, "%s (RX Queue = %d)\n", kName, static_cast<int>(Queue));
    ZANTOR_RX_CONTROL_STRUCT* rx = UsableRx(Handle, Queue);
    if (rx == nullptr)
        return kResourceUnavailable;
    const UINT32 stride = RxStride(rx);
    // Remembered before the loop because DataLength is overwritten with the length of each copied
    // frame; after a short frame that was passed over, the next one would be cut to that length.
    const UINT32 capacity = DataLength != nullptr ? *DataLength : 0;
    // Further rounds happen only when a frame is passed over, and the limit keeps a run of such
    // frames from holding the caller.
    for (UINT32 round = 0; round < 5; ++round) {
        const UINT32 index = rx->RxDescTailIndex % RxDescriptors(rx);
        const UINT32 slot = index * stride;
        HUX_GENERIC_DESCRIPTOR desc[2] = {};
        (void)HuxKtoUMemcpy(desc, &rx->RxDescVirtual[slot], stride * kDescriptorBytes);
        // Nothing has arrived in this slot yet. It is not handed back, so the next call looks at
        // the same descriptor again.
        if ((desc[0].HighPart & kRxDone) == 0) {
            HuxMaskedDebugPrint(
                kCountMask, "_HuxZantorReceiveDataAndDescriptorOnQueue: Resource not available.  Queue = %X\n", Queue);
            const HUX_PHYSICAL_ADDRESS physical = rx->RxDescPhysical + static_cast<UINT64>(slot) * kDescriptorBytes;
            HuxMaskedDebugPrint(kCountMask, "Descriptor Physical:  %08X'%08X\n", static_cast<UINT32>(physical >> 32),
                                static_cast<UINT32>(physical));
            return kResourceUnavailable;
        }
        if (Flags != nullptr) {
            UINT32 flags = 0;
            const UINT64 q1 = desc[0].HighPart;
            // Status is taken from the last descriptor of a frame. For an earlier piece Flags
            // becomes 0, which tells the caller that more follows.
            if ((q1 & kRxEndOfPacket) != 0) {
                flags = 1;
                // Six error bits, each translated to a flag of its own. Errors of 0x12, for
                // instance, set 0x200000 and 0x20, which gives 0x200021 together with the
                // end-of-packet bit.
                const UINT32 errors = static_cast<UINT32>(q1 >> 19) & 0x3Fu;
                if ((errors & 0x01) != 0)
                    flags |= 0x100001u;
                if ((errors & 0x02) != 0)
                    flags |= 0x200000u;
                if ((errors & 0x04) != 0)
                    flags |= 0x400000u;
                if ((errors & 0x08) != 0)
                    flags |= 0x40u;
                if ((errors & 0x10) != 0)
                    flags |= 0x20u;
                if ((errors & 0x20) != 0)
                    flags |= 0x1000000u;
                if ((q1 & kRxVlanPresent) != 0) {
                    // The tag goes into the upper 16 bits of the flags, the same place the
                    // transmit side reads it from.
                    const UINT32 tag = static_cast<UINT32>(desc[0].LowPart >> 16) & 0xFFFFu;
                    HuxMaskedDebugPrint(kCountMask, "Vlan packet is identified.  VLAN Tag = 0x%04X\n", tag);
                    flags |= tag << 16;
                }
                // The second half of desc exists only with 32-byte descriptors. A tag found there
                // takes the place of the first, so the upper half of the flags is cleared before
                // it is put in.
                if (stride == 2 && (desc[1].LowPart & 0x1u) != 0) {
                    const UINT32 tag = static_cast<UINT32>(desc[1].LowPart >> 48) & 0xFFFFu;
                    HuxMaskedDebugPrint(kCountMask, "Vlan packet is identified.  VLAN Tag 2 = 0x%04X\n", tag);
                    flags = (flags & 0xFFFFu) | tag << 16;
                }
                (void)_HuxZantorCheckRssInRxDesc(Handle, Queue, &desc[0], &flags);
            }
            *Flags = flags;
        }
        bool skipped = false;
        // Without a buffer or with a capacity of 0 the frame is not copied, yet its descriptor is
        // still handed back below, so the frame is consumed.
        if (Data != nullptr && DataLength != nullptr && capacity != 0) {
            UINT32 length = static_cast<UINT32>(desc[0].HighPart >> 38) & 0x3FFFu;
            // A frame of 1514 bytes with room for 256 is cut to 256, and DataLength then reports
            // 256. The rest is gone once the descriptor is returned.
            if (length > capacity)
                length = capacity;
            if (length > Handle->MaxPacketSize)
                length = Handle->MaxPacketSize;
            (void)HuxKtoUMemcpy(Data, rx->RxBuffersVirtual[slot], length);
            *DataLength = length;
            HuxMaskedDebugPrint(kCountMask, "%d) Length of packet = %d\n", static_cast<int>(index),
                                static_cast<int>(length));
            HuxMaskedDebugPrint(kCountMask, "%d) Buffer Address: %08X'%08X\n", static_cast<int>(index),
                                static_cast<UINT32>(rx->RxBuffersPhysical[slot] >> 32),
                                static_cast<UINT32>(rx->RxBuffersPhysical[slot]));
            HuxMaskedDebugPrint(kCountMask, "%d) Raw Fields: %08X'%08X\n", static_cast<int>(index),
                                static_cast<UINT32>(desc[0].HighPart >> 32), static_cast<UINT32>(desc[0].HighPart));
            // The EtherType lies in bytes 12 and 13, so at least 14 bytes must have been copied;
            // with fewer, the test would read what the caller's buffer held before.
            const auto* bytes = static_cast<const UINT8*>(Data);
            // LLDP frames are the firmware's: passed over.
            skipped = length >= 14 && bytes[12] == 0x88 && bytes[13] == 0xCC;
        }
        // The caller's descriptor must have room for 32 bytes when the queue uses 32-byte
        // descriptors, and for 16 otherwise.
        if (RxDescriptor != nullptr)
            std::memcpy(RxDescriptor, desc, stride * kDescriptorBytes);
        // Has to follow the copies of data and descriptor, since the hardware may fill the buffer
        // again as soon as the tail is written.
        _HuxZantorGiveRxDescToHardware(Handle, Queue, index);
        if (!skipped)
            return HUX_SUCCESS;
    }
    return HUX_SUCCESS;
}

HUX_STATUS _HuxZantorReceiveDataOnQueue(HUX_ADAPTER_HANDLE Handle, UINT32 Queue, void* Data, UINT32* DataLength,
                                        UINT32* Flags) {
    return HuxReceiveDataAndDescriptorOnQueue(Handle, Queue, Data, DataLength, Flags, nullptr);
}

HUX_STATUS _HuxZantorGetReceiveResourceCountOnQueue(HUX_ADAPTER_HANDLE Handle, UINT32 Queue, UINT32* Count) {
    if (Count == nullptr)
        return HUX_INVALID_PARAMETER;
    ZANTOR_RX_CONTROL_STRUCT* rx = UsableRx(Handle, Queue);
    *Count = 0;
    // Unlike the transmit count, an unusable queue is reported here as success with nothing
    // waiting.
    if (rx == nullptr)
        return HUX_SUCCESS;
    const UINT32 descriptors = RxDescriptors(rx);
    const UINT32 stride = RxStride(rx);
    // The walk uses an index of its own and hands nothing back, so the frames it counts are still
    // there for the receive calls.
    UINT32 index = rx->RxDescTailIndex % descriptors;
    UINT32 done = 0;
    // Stops after one trip round the ring; if every descriptor were done, the walk would otherwise
    // never end.
    while (done < descriptors) {
        HUX_GENERIC_DESCRIPTOR desc{};
        (void)HuxKtoUMemcpy(&desc, &rx->RxDescVirtual[index * stride], kDescriptorBytes);
        // The done bit is in the first 16 bytes, so one slot per descriptor is enough to read even
        // with 32-byte descriptors. Counting ends at the first one not done, as receiving would.
        if ((desc.HighPart & kRxDone) == 0)
            break;
        ++done;
        index = (index + 1) % descriptors;
    }
    rx->RxDescDoneCount = done;
    *Count = done;
    return HUX_SUCCESS;
}

HUX_STATUS _HuxZantorSetStoreBadPacket(HUX_ADAPTER_HANDLE Handle, BOOLEAN Enable) {
    constexpr UINT32 kStoreBad = 0x256BE0;
    const UINT32 value = _HuxZantorRead(Handle, kStoreBad);
    // Enabling clears the low nine bits and sets bit 31, while disabling clears bit 31 alone. A
    // value of 0x5FF becomes 0x80000400 and then 0x400, so the low bits do not come back.
    _HuxZantorWrite(Handle, kStoreBad, Enable ? (value & ~0x1FFu) | 0x80000000u : value & ~0x80000000u);
    return HUX_SUCCESS;
}
