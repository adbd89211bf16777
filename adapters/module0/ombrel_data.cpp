// The gigabit module's transmit and receive data paths: one packet (or a
// caller-built descriptor) posted on a transmit queue, with or without
// waiting for its completion; many copies of a packet loaded into a ring
// and released at once; one packet taken from a receive queue with its
// status, and receive descriptors given back; the transmit and receive
// packet totals and the error counters.
#include <cstring>

#include "core/devicegen_i.h"
#include "core/huxrings.h"
#include "core/huxtxpool.h"
#include "ombrel_i.h"

namespace ombrel_data {

// Bit 24 of dword 2 marks the last descriptor of a packet. It is the only difference between the
// 0x2B and 0x2A, and the 0x0B and 0x0A, command values used below.
constexpr UINT32 kEndOfPacket = 1u << 24;
constexpr UINT32 kDebugData = 0x20;
constexpr UINT32 kTotalPacketsReceived = 0x40D0;
constexpr UINT32 kTotalPacketsTransmitted = 0x40D4;
constexpr UINT32 kCrcErrors = 0x4000;
constexpr UINT32 kAlignmentErrors = 0x4004;

UINT32 MacType(const HUX_ADAPTER_STRUCTURE* Adapter) { return _HuxOmbrelMacType(Adapter); }
UINT32 Low(UINT64 Value) { return static_cast<UINT32>(Value); }
UINT32 High(UINT64 Value) { return static_cast<UINT32>(Value >> 32); }

// A descriptor built here goes into the ring as a copy, mapped or not.
void WriteDescriptor(HUX_GENERIC_DESCRIPTOR* Slot, HUX_GENERIC_DESCRIPTOR* Desc, HUX_GENERIC_DESC_ACCESS_TYPE Type) {
    _HuxReturnGenericDescriptor(Slot, Desc, Type, FALSE);
}

// Adds a clear-on-read register into a 64-bit total; answers what was read.
UINT32 AddCounter(HUX_ADAPTER_HANDLE Handle, UINT32 Register, UINT64* Total) {
    // Starts at 0 so that a read which delivers no value adds nothing to the total.
    UINT32 value = 0;
    (void)HuxReadMacRegister32(Handle, Register, &value);
    *Total += value;
    return value;
}

// Callers must work on the returned pointer and keep Copy alive as long as they use it, since the
// result may point into it.
HUX_GENERIC_DESCRIPTOR* TxCopy(HUX_GENERIC_DESCRIPTOR* Slot, HUX_GENERIC_DESCRIPTOR* Copy) {
    return static_cast<HUX_GENERIC_DESCRIPTOR*>(
        _HuxFetchGenericDescriptor(Slot, Copy, HUX_DESC_ACCESS_LOWPART_AS_QUADWORD_HIGHPART_AS_DWORDS, TRUE));
}

// Builds the whole descriptor from zero, so nothing of the slot's earlier use survives. Release
// later clears the done bit that is set here, and Done tests that same bit.
void PutLoaded(HUX_GENERIC_DESCRIPTOR* Slot, UINT64 Buffer, UINT32 PacketSize, HUX_DESCRIPTOR_TYPE Type) {
    HUX_GENERIC_DESCRIPTOR desc{};
    desc.LowPart = Buffer;
    // The size goes into the low bits beside the command bits: a 60-byte packet gives 0x2B30003C
    // on an advanced ring and 0x0B00003C on the others. The size is not masked, so it must not
    // reach into the command bits; _HuxOmbrelLoadPackets limits it to the pool buffer size first.
    _HuxOmbrelSetDescDword(&desc, 2, PacketSize | (Type == HUX_DESC_ADVANCED ? 0x2B300000u : 0x0B000000u));
    // Loaded descriptors look completed until they are transmitted.
    _HuxOmbrelSetDescDword(&desc, 3, 0x1u);
    WriteDescriptor(Slot, &desc, HUX_DESC_ACCESS_LOWPART_AS_QUADWORD_HIGHPART_AS_DWORDS);
}

// Hands one loaded descriptor to the hardware by clearing its done bit. Read, change and write
// back keep the other bits of dword 3, and the buffer address, as loaded.
void Release(HUX_ADAPTER_HANDLE, HUX_GENERIC_DESCRIPTOR* Slot) {
    HUX_GENERIC_DESCRIPTOR copy{};
    HUX_GENERIC_DESCRIPTOR* desc = TxCopy(Slot, &copy);
    _HuxOmbrelSetDescDword(desc, 3, _HuxOmbrelDescDword(desc, 3) & ~0x1u);
    _HuxReturnGenericDescriptor(Slot, desc, HUX_DESC_ACCESS_LOWPART_AS_QUADWORD_HIGHPART_AS_DWORDS, TRUE);
}

// Fetches the slot anew on each call, so polling sees the hardware's latest write.
bool Done(HUX_GENERIC_DESCRIPTOR* Slot) {
    HUX_GENERIC_DESCRIPTOR copy{};
    return (_HuxOmbrelDescDword(TxCopy(Slot, &copy), 3) & 0x1u) != 0;
}

// Used when single descriptors are posted. The hook table below names the shared register write
// directly, so loaded packets move the tail without this debug line.
void WriteTail(HUX_ADAPTER_HANDLE Handle, UINT32 Offset, UINT32 Value) {
    HuxMaskedDebugPrint(kDebugData, "Tailoffset = 0x%08X and NextAvailDesc = %08X\n", Offset, Value);
    hux::rings::WriteTailRegister(Handle, Offset, Value);
}

// The gigabit module's answers to the questions the shared ring code leaves open: how to load,
// release and test a descriptor, and which status to report for each failure. Confirming, loading
// and releasing all use this one table, so a change here affects all three.
constexpr hux::rings::TxHooks kTxHooks = {
    .PutLoaded = PutLoaded,
    .Release = Release,
    .Done = Done,
    .WriteTail = hux::rings::WriteTailRegister,
    .ReleaseCount = HuxGetTransmitResourceCountOnQueue,
    .TailReads = 1,
    .TailBeforeBuffers = true,
    .BadTail = HUX_HARDWARE_FAILURE,
    .BadTailMessage = "Tail value is incorrect (out of the Tx descriptor count range), Index = %d\n",
    .NoRing = HUX_RESOURCE_UNAVAILABLE,
    .TimedOut = HUX_TRANSMIT_TIMED_OUT,
    .PartialLoad = "Not enough buffers (%d) to transmit all packets (%d).Only pakets that have assigned buffer will "
                   "be transmitted\n",
    .LoadedSlot = "Copying buffer offset %d to descriptor index %d for packetsize %d\n",
};

} // namespace ombrel_data

// ---- transmit -----------------------------------------------------------------------------------

HUX_STATUS _HuxOmbrelTransmitDataAndDescriptorOnQueue(HUX_ADAPTER_HANDLE Handle, UINT32 Queue, void* Data,
                                                      UINT32 DataLength, UINT32*, void* TxDescriptor) {
    HuxMaskedDebugPrint(ombrel_data::kDebugData, "In HuxTransmitDataAndDescriptorOnQueue function\n");
    if (!_HuxIsHandleValid(Handle) || TxDescriptor == nullptr)
        return HUX_ADAPTER_HANDLE_INVALID;
    TARSK_TX_CONTROL_STRUCT* tx = _HuxOmbrelTxRing(Handle, Queue);
    if (tx == nullptr)
        return HUX_RESOURCE_UNAVAILABLE;
    // Work goes on in a local copy, so the length and status bits patched in below never show up
    // in the caller's descriptor.
    HUX_GENERIC_DESCRIPTOR desc = *static_cast<HUX_GENERIC_DESCRIPTOR*>(TxDescriptor);
    const bool context = _HuxOmbrelIsContextDescriptor(&desc);
    const UINT32 kind = _HuxOmbrelDescDword(&desc, 2) & OMBREL_DESC_CLASS_MASK;
    const bool non_legacy = kind == OMBREL_DESC_EXTENDED_DATA || kind == OMBREL_DESC_ADVANCED_DATA;
    // A context descriptor carries no packet data, so Data is ignored for it even when the caller
    // passes some.
    const bool carries_data = Data != nullptr && !context;
    // A packet longer than a pool buffer cannot be copied into one.
    if (carries_data && DataLength > Handle->TxControl.Size)
        return HUX_INVALID_PARAMETER;

    const bool ends_packet = (_HuxOmbrelDescDword(&desc, 2) & ombrel_data::kEndOfPacket) != 0;
    // A post with data asks the general transmit count, while one without data needs no pool
    // buffer and asks for free descriptors alone. The first callback patches length and status
    // into the local copy; the second writes that copy into the ring slot.
    return hux::rings::PostDescriptor(
        Handle, tx, Queue, Data, DataLength, &desc, carries_data, ends_packet,
        carries_data ? HuxGetTransmitResourceCountOnQueue : _HuxOmbrelGetTransmitDescriptorCountOnQueue,
        [Handle, DataLength, non_legacy](HUX_GENERIC_DESCRIPTOR* Desc) {
            HuxMaskedDebugPrint(ombrel_data::kDebugData, "Copying buffer - transmit flags = NULL\n");
            // The length is ORed in, so the low 16 bits must arrive as zero. If they already held
            // 0x40, a length of 0x3C would come out as 0x7C.
            _HuxOmbrelSetDescDword(Desc, 2, _HuxOmbrelDescDword(Desc, 2) | (DataLength & 0xFFFFu));
            const UINT32 mac_type = ombrel_data::MacType(Handle);
            UINT32 d3 = _HuxOmbrelDescDword(Desc, 3);
            // From MAC type 60 on, extended and advanced data descriptors also carry the payload
            // length from bit 14 of dword 3 upwards: 60 bytes give 0xF0000. With segmentation
            // offload enabled and packet type bit 0x10 set, the value already in place is kept.
            if (non_legacy && mac_type >= 60 &&
                !((Handle->OffloadInfo.EnabledOffload & HUX_OFFLOAD_TSO) &&
                  (Handle->PacketContextInfo.PacketType & 0x10u)))
                d3 = (d3 & 0x3FFFu) | DataLength << 14;
            // Clears the status bits so that the done bit starts at 0; a leftover 1 would make the
            // descriptor look completed before it was sent. MAC type 31 and those above 51 lose
            // only the low four bits, the others the low eight.
            d3 &= (mac_type == 31 || mac_type > 51) ? ~0xFu : ~0xFFu;
            _HuxOmbrelSetDescDword(Desc, 3, d3);
        },
        [context](HUX_GENERIC_DESCRIPTOR* Slot, HUX_GENERIC_DESCRIPTOR* Desc) {
            HuxMaskedDebugPrint(ombrel_data::kDebugData,
                                "Transmitting with: Tx Desc: Lower: 0x%08x'%08x  Upper: 0x%08x'%08x\n",
                                _HuxOmbrelDescDword(Desc, 1), _HuxOmbrelDescDword(Desc, 0),
                                _HuxOmbrelDescDword(Desc, 3), _HuxOmbrelDescDword(Desc, 2));
            // Context descriptors are written as four dwords, data descriptors with their low half
            // as one quadword.
            ombrel_data::WriteDescriptor(Slot, Desc,
                                         context ? HUX_DESC_ACCESS_ALL_DWORDS
                                                 : HUX_DESC_ACCESS_LOWPART_AS_QUADWORD_HIGHPART_AS_DWORDS);
        },
        ombrel_data::WriteTail);
}

HUX_STATUS _HuxOmbrelTransmitDescriptorOnQueue(HUX_ADAPTER_HANDLE Handle, UINT32 Queue, void* TxDescriptor) {
    return _HuxOmbrelTransmitDataAndDescriptorOnQueue(Handle, Queue, nullptr, 0, nullptr, TxDescriptor);
}

// Builds the data descriptor for the ring's type and hands it to the descriptor path above, which
// fills in the length. On an advanced ring a context descriptor may go out first, so one packet
// can use two slots.
HUX_STATUS _HuxOmbrelTransmitDataOnQueue(HUX_ADAPTER_HANDLE Handle, UINT32 Queue, void* Data, UINT32 DataLength,
                                         UINT32* TransmitFlags) {
    if (!_HuxIsHandleValid(Handle))
        return HUX_ADAPTER_HANDLE_INVALID;
    TARSK_TX_CONTROL_STRUCT* tx = _HuxOmbrelTxRing(Handle, Queue);
    if (tx == nullptr)
        return HUX_RESOURCE_UNAVAILABLE;
    HUX_GENERIC_DESCRIPTOR data{};
    HUX_GENERIC_DESCRIPTOR context{};
    // Without flags the packet is taken as complete in this one descriptor; otherwise bit 0 of the
    // flags decides.
    const bool ends = TransmitFlags == nullptr || (*TransmitFlags & 0x1u) != 0;
    if (tx->DescriptorType == HUX_DESC_ADVANCED) {
        UINT32 d2 = ends ? 0x2B000000u : 0x2A000000u;
        d2 |= ombrel_data::MacType(Handle) < 60 ? 0x100000u : 0x300000u;
        _HuxOmbrelSetDescDword(&data, 2, d2);
        BOOLEAN used = FALSE;
        // The offload setup may change the data descriptor as well as fill in the context one, so
        // it has to run before either is posted.
        const HUX_STATUS status = _HuxOmbrelSetupHwOffloadInDesc(Handle, Queue, &data, &context, &used);
        if (status != 0)
            return status;
        if (used) {
            // The context descriptor must go into the ring ahead of the data descriptor it applies
            // to. If it cannot be posted, the data is not sent either.
            const HUX_STATUS posted = _HuxOmbrelTransmitDescriptorOnQueue(Handle, Queue, &context);
            if (posted != 0)
                return posted;
        }
    } else {
        UINT32 d2 = ends ? 0x0B000000u : 0x0A000000u;
        // Flag bit 2 asks for a VLAN tag, which travels in the upper 16 bits of the flags. Flags
        // of 0x00640005 give dword 2 = 0x4B000000 and dword 3 = 0x00640000.
        if (TransmitFlags != nullptr && (*TransmitFlags & 0x4u)) {
            d2 |= 1u << 30;
            _HuxOmbrelSetDescDword(&data, 3, *TransmitFlags & 0xFFFF0000u);
        }
        _HuxOmbrelSetDescDword(&data, 2, d2);
    }
    return _HuxOmbrelTransmitDataAndDescriptorOnQueue(Handle, Queue, Data, DataLength, TransmitFlags, &data);
}

HUX_STATUS _HuxOmbrelConfirmTransmit(HUX_ADAPTER_HANDLE Handle, TARSK_TX_CONTROL_STRUCT* TxControl, UINT32 Timeout,
                                     UINT32 Queue) {
    return hux::rings::ConfirmTransmit(Handle, TxControl, Timeout, Queue, ombrel_data::kTxHooks);
}

HUX_STATUS _HuxOmbrelTransmitDataOnQueueAndConfirm(HUX_ADAPTER_HANDLE Handle, UINT32 Queue, void* Data,
                                                   UINT32 DataLength, UINT32 Timeout, UINT32* TransmitFlags) {
    // Confirmation starts only after a successful post; otherwise the wait would be for a packet
    // that never entered the ring.
    const HUX_STATUS status = _HuxOmbrelTransmitDataOnQueue(Handle, Queue, Data, DataLength, TransmitFlags);
    if (status != 0)
        return status;
    return _HuxOmbrelConfirmTransmit(Handle, _HuxOmbrelTxRing(Handle, Queue), Timeout, Queue);
}

HUX_STATUS _HuxOmbrelTransmitDataAndDescOnQueueAndConfirm(HUX_ADAPTER_HANDLE Handle, UINT32 Queue, void* Data,
                                                          UINT32 DataLength, UINT32 Timeout, UINT32* TransmitFlags,
                                                          void* TxDescriptor) {
    const HUX_STATUS status =
        _HuxOmbrelTransmitDataAndDescriptorOnQueue(Handle, Queue, Data, DataLength, TransmitFlags, TxDescriptor);
    if (status != 0)
        return status;
    return _HuxOmbrelConfirmTransmit(Handle, _HuxOmbrelTxRing(Handle, Queue), Timeout, Queue);
}

// ---- receive ------------------------------------------------------------------------------------

void _HuxOmbrelGiveRxDescToHardware(HUX_ADAPTER_STRUCTURE* Adapter, UINT32 Queue, UINT32 DescIndex) {
    TARSK_RX_CONTROL_STRUCT* rx = _HuxOmbrelRxRing(Adapter, Queue);
    // A missing ring or an index past its end is ignored without a report, as this function has no
    // status to return.
    if (rx == nullptr || DescIndex >= rx->RxDescCount)
        return;
    const bool both_parts = ombrel_data::MacType(Adapter) >= 60 && rx->DescriptorType != HUX_DESC_LEGACY;
    const bool legacy = rx->DescriptorType == HUX_DESC_LEGACY;
    hux::rings::GiveRxDescToHardware(
        Adapter, rx, DescIndex, HUX_DESC_ACCESS_ALL_QUADWORDS,
        [both_parts, legacy, DescIndex](HUX_GENERIC_DESCRIPTOR* Desc, UINT64 Buffer) {
            // In the non-legacy layouts the hardware's completion data lies over the buffer
            // address, so the address must be written again before the slot is reused. With an
            // even address, writing it to the high part also clears the done bit there.
            if (both_parts) {
                Desc->LowPart = Buffer;
                Desc->HighPart = Buffer;
                HuxMaskedDebugPrint(ombrel_data::kDebugData, "Setting desc %d buffer address to 0x%08x'%08x\n",
                                    static_cast<int>(DescIndex), ombrel_data::High(Buffer), ombrel_data::Low(Buffer));
            } else {
                // Clearing the high part removes the done bit and the old status. A legacy
                // descriptor still has its buffer address in the low part, so only the other types
                // get it rewritten.
                Desc->HighPart = 0;
                if (!legacy)
                    Desc->LowPart = Buffer;
            }
        },
        rx->TailOffset, hux::rings::WriteTailRegister);
}

HUX_STATUS _HuxOmbrelGiveCurrentRxResourceBackToHw(HUX_ADAPTER_HANDLE Handle, UINT32 Queue) {
    if (!_HuxIsHandleValid(Handle))
        return HUX_ADAPTER_HANDLE_INVALID;
    // A queue number of 0xFFFFFFFF stands for the current receive queue; the range check below
    // then applies to the resolved number.
    const UINT32 queue = Queue == 0xFFFFFFFFu ? _HuxOmbrelGetCurrentRxQueue(Handle) : Queue;
    if (queue >= _HuxOmbrelGetRxQueueCount(Handle))
        return HUX_INVALID_PARAMETER;
    TARSK_RX_CONTROL_STRUCT* rx = _HuxOmbrelRxRing(Handle, queue);
    if (rx == nullptr)
        return HUX_RESOURCE_UNAVAILABLE;
    // Gives back the slot the next receive would read, so a packet waiting there is dropped
    // without being copied.
    _HuxOmbrelGiveRxDescToHardware(Handle, queue, rx->RxDescTailIndex);
    return HUX_SUCCESS;
}

// Looks once, without waiting, at the slot named by the ring's tail index. If the hardware has
// finished it, the status is decoded, the data and descriptor are copied out as asked, and the
// slot is given back.
HUX_STATUS _HuxOmbrelReceiveDataAndDescriptorOnQueue(HUX_ADAPTER_HANDLE Handle, UINT32 Queue, void* Data,
                                                     UINT32* DataLength, UINT32* StatusFlags, void* RxDescriptor) {
    if (!_HuxIsHandleValid(Handle))
        return HUX_ADAPTER_HANDLE_INVALID;
    if (Queue >= _HuxOmbrelGetRxQueueCount(Handle))
        return HUX_INVALID_PARAMETER;
    TARSK_RX_CONTROL_STRUCT* rx = _HuxOmbrelRxRing(Handle, Queue);
    if (rx == nullptr)
        return HUX_RESOURCE_UNAVAILABLE;
    const UINT32 mac_type = ombrel_data::MacType(Handle);
    // The index is kept in a local so that the copy, the debug lines and the final give-back all
    // refer to the same slot.
    const UINT32 index = rx->RxDescTailIndex;
    HUX_GENERIC_DESCRIPTOR copy{};
    auto* desc = static_cast<HUX_GENERIC_DESCRIPTOR*>(
        _HuxFetchGenericDescriptor(&rx->RxDescVirtual[index], &copy, HUX_DESC_ACCESS_ALL_DWORDS, TRUE));
    const UINT32 d0 = _HuxOmbrelDescDword(desc, 0);
    const UINT32 d2 = _HuxOmbrelDescDword(desc, 2);
    const UINT32 d3 = _HuxOmbrelDescDword(desc, 3);
    bool done = false;
    UINT32 status = 0;
    UINT32 errors = 0;
    UINT32 length = 0;
    // Legacy layout: dword 3 holds status in bits 0 to 7, errors in bits 8 to 15 and the VLAN tag
    // above them, while dword 2 holds the length. A dword 3 of 0x00640103 means status 0x03,
    // errors 0x01 and tag 0x0064.
    if (rx->DescriptorType == HUX_DESC_LEGACY) {
        status = d3 & 0xFFu;
        errors = (d3 >> 8) & 0xFFu;
        length = d2 & 0xFFFFu;
        done = (status & 0x1u) != 0;
        if (done && StatusFlags != nullptr) {
            // Errors are taken over only from the descriptor that ends the packet, marked by
            // status bit 1.
            if (status & 0x2u) {
                *StatusFlags = 1;
                HuxMaskedDebugPrint(ombrel_data::kDebugData, "Legacy Descriptor Rx Error byte = 0x%08x\n", errors);
                *StatusFlags |= _HuxOmbrelRxErrorFlags(errors);
            }
            // The tag lands in the upper 16 bits of the flags, the place from which the legacy
            // transmit path takes it.
            if (status & 0x8u) {
                *StatusFlags |= d3 & 0xFFFF0000u;
                HuxMaskedDebugPrint(ombrel_data::kDebugData, "Vlan packet is identified.  VLAN Tag = 0x%04X\n",
                                    d3 >> 16);
            }
        }
    } else {
        // In the other layouts dword 2 has done in bit 0, end of packet in bit 1 and the errors in
        // its top byte, and the length moves to dword 3.
        done = (d2 & 0x1u) != 0;
        length = d3 & 0xFFFFu;
        if (done && StatusFlags != nullptr) {
            // Up to MAC type 59 a descriptor that does not end its packet clears the flags. From
            // 60 on it leaves them as they came in, so callers there must start with a known
            // value.
            if (mac_type <= 59 && (d2 & 0x2u) == 0)
                *StatusFlags = 0;
            else if (d2 & 0x2u)
                *StatusFlags = 1u | _HuxOmbrelRxErrorFlags(d2 >> 24);
            if (*StatusFlags & 0x1u) {
                // The second check runs only when the first returns a nonzero status.
                if (_HuxOmbrelCheckIpSecInRxDesc(Handle, Queue, desc, StatusFlags) != 0)
                    (void)_HuxOmbrelCheckGerrasolInRxDesc(Handle, Queue, desc, StatusFlags);
            }
            // On MAC type 62, bit 15 of dword 0 says that bits 4 to 6 hold a value, which moves to
            // flag bits 20 to 22. A dword 0 of 0x8050 yields 5, so 0x500000 is added.
            if (mac_type == 62 && (d0 & (1u << 15)))
                *StatusFlags |= ((d0 >> 4) & 0x7u) << 20;
            if (mac_type >= 64)
                (void)_HuxOmbrelCheckRssInRxDesc(Handle, Queue, desc, StatusFlags);
        }
    }
    // Nothing on the ring has changed at this point, and neither the caller's length nor flags
    // were written, so the call can simply be repeated until a packet arrives.
    if (!done) {
        HuxMaskedDebugPrint(ombrel_data::kDebugData, "HuxOmbrelReceiveDataAndDescriptor: Resource not available\n");
        HuxMaskedDebugPrint(ombrel_data::kDebugData, "Descriptor:\n");
        HuxMaskedDebugPrint(ombrel_data::kDebugData, "  Buffer Address: %08X'%08X\n", ombrel_data::High(desc->LowPart),
                            ombrel_data::Low(desc->LowPart));
        HuxMaskedDebugPrint(ombrel_data::kDebugData, "  Length: 0x%X\n", length);
        HuxMaskedDebugPrint(ombrel_data::kDebugData, "  Status: 0x%X\n",
                            rx->DescriptorType == HUX_DESC_LEGACY ? status : 0u);
        HuxMaskedDebugPrint(ombrel_data::kDebugData, "  Errors: 0x%X\n",
                            rx->DescriptorType == HUX_DESC_LEGACY ? errors : 0u);
        HuxMaskedDebugPrint(ombrel_data::kDebugData, "Descriptor V-Address: %08X\n",
                            static_cast<UINT32>(reinterpret_cast<uintptr_t>(&rx->RxDescVirtual[index])));
        HuxMaskedDebugPrint(
            ombrel_data::kDebugData, "Descriptor Physical:  %08X\n",
            ombrel_data::Low(rx->RxDescPhysical + static_cast<UINT64>(index) * sizeof(HUX_GENERIC_DESCRIPTOR)));
        return HUX_RESOURCE_UNAVAILABLE;
    }
    // Copying is optional. Without a buffer or with a zero length the packet is discarded, but its
    // descriptor still goes back to the hardware.
    if (Data != nullptr && DataLength != nullptr && *DataLength != 0) {
        // The buffer holds no more than its size, whatever the length the
        // descriptor claims.
        const UINT32 buffer_size = _HuxOmbrelBufferSize();
        const UINT32 available = length < buffer_size ? length : buffer_size;
        // The smallest of packet length, pool buffer size and caller's space wins. For a 1514-byte
        // packet in a 2048-byte buffer, a caller offering 4096 gets 1514 and sees that length,
        // while one offering 1000 gets the first 1000 bytes and its length stays 1000.
        const UINT32 copied = *DataLength < available ? *DataLength : available;
        (void)HuxKtoUMemcpy(Data, rx->RxBuffersVirtual[index], copied);
        if (available < *DataLength)
            *DataLength = available;
        HuxMaskedDebugPrint(ombrel_data::kDebugData, "%d) Length of packet = %d\n", static_cast<int>(index),
                            static_cast<int>(length));
        HuxMaskedDebugPrint(ombrel_data::kDebugData, "%d) Buffer Address: %08X'%08X\n", static_cast<int>(index),
                            ombrel_data::High(desc->LowPart), ombrel_data::Low(desc->LowPart));
        HuxMaskedDebugPrint(ombrel_data::kDebugData, "%d) RX Ctrls Buffer Address: %08X'%08X\n",
                            static_cast<int>(index), ombrel_data::High(rx->RxBuffersPhysical[index]),
                            ombrel_data::Low(rx->RxBuffersPhysical[index]));
    }
    // The caller's copy has to be taken before the give-back below, which rewrites the descriptor
    // for its next use.
    if (RxDescriptor != nullptr)
        std::memcpy(RxDescriptor, desc, sizeof(HUX_GENERIC_DESCRIPTOR));
    // This must stay the last step: once the slot is handed over, the hardware may put a new
    // packet into the same buffer.
    _HuxOmbrelGiveRxDescToHardware(Handle, Queue, index);
    return HUX_SUCCESS;
}

HUX_STATUS _HuxOmbrelReceiveDataOnQueue(HUX_ADAPTER_HANDLE Handle, UINT32 Queue, void* Data, UINT32* DataLength,
                                        UINT32* StatusFlags) {
    return _HuxOmbrelReceiveDataAndDescriptorOnQueue(Handle, Queue, Data, DataLength, StatusFlags, nullptr);
}

// ---- loaded packets -----------------------------------------------------------------------------

HUX_STATUS _HuxOmbrelLoadPackets(HUX_ADAPTER_HANDLE Handle, UINT32 Queue, void* Data, UINT32 BufferSize,
                                 UINT32 PacketSize, UINT32* PacketCount) {
    if (!_HuxIsHandleValid(Handle))
        return HUX_ADAPTER_HANDLE_INVALID;
    if (Data == nullptr || PacketCount == nullptr)
        return HUX_INVALID_PARAMETER;
    TARSK_TX_CONTROL_STRUCT* tx = _HuxOmbrelTxRing(Handle, Queue);
    if (tx == nullptr)
        return HUX_RESOURCE_UNAVAILABLE;
    // The packet size divides the buffer and must fit into a pool buffer.
    if (PacketSize == 0 || PacketSize > Handle->TxControl.Size)
        return HUX_INVALID_PARAMETER;
    return hux::rings::LoadPackets(Handle, tx, Queue, Data, BufferSize, PacketSize, PacketCount, ombrel_data::kTxHooks);
}

// Data, BufferSize and PacketSize are passed on unchecked here; only the handle, the count pointer
// and the ring are tested first.
HUX_STATUS _HuxOmbrelTransmitPackets(HUX_ADAPTER_HANDLE Handle, UINT32 Queue, void* Data, UINT32 BufferSize,
                                     UINT32 PacketSize, UINT32* PacketCount) {
    if (!_HuxIsHandleValid(Handle))
        return HUX_ADAPTER_HANDLE_INVALID;
    if (PacketCount == nullptr)
        return HUX_INVALID_PARAMETER;
    TARSK_TX_CONTROL_STRUCT* tx = _HuxOmbrelTxRing(Handle, Queue);
    if (tx == nullptr)
        return HUX_RESOURCE_UNAVAILABLE;
    return hux::rings::TransmitPackets(Handle, tx, Queue, Data, BufferSize, PacketSize, PacketCount,
                                       ombrel_data::kTxHooks);
}

// ---- statistics ---------------------------------------------------------------------------------

HUX_STATUS _HuxOmbrelUpdateTxRxStatistics(HUX_ADAPTER_HANDLE Handle, BOOLEAN TxStats, BOOLEAN RxStats) {
    if (!_HuxIsHandleValid(Handle))
        return HUX_ADAPTER_HANDLE_INVALID;
    struct tarsk_hw_stats& stats = _HuxOmbrelInterface(Handle)->HwStats;
    if (TxStats)
        (void)ombrel_data::AddCounter(Handle, ombrel_data::kTotalPacketsTransmitted, &stats.tpt);
    if (RxStats)
        (void)ombrel_data::AddCounter(Handle, ombrel_data::kTotalPacketsReceived, &stats.tpr);
    return HUX_SUCCESS;
}

// Returns the errors since the previous read, not the running totals, which build up in the
// statistics structure. An invalid handle gives 0, the same answer as no errors.
UINT32 _HuxOmbrelGetHwStatFailures(HUX_ADAPTER_HANDLE Handle) {
    if (!_HuxIsHandleValid(Handle))
        return 0;
    struct tarsk_hw_stats& stats = _HuxOmbrelInterface(Handle)->HwStats;
    UINT32 failures = ombrel_data::AddCounter(Handle, ombrel_data::kCrcErrors, &stats.crcerrs);
    // The alignment error register is read only from MAC type 3 on; below that the result is the
    // CRC errors alone.
    if (ombrel_data::MacType(Handle) >= 3)
        failures += ombrel_data::AddCounter(Handle, ombrel_data::kAlignmentErrors, &stats.algnerrc);
    return failures;
}
