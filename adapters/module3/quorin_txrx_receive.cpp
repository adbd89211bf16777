// Receiving on a 10-gigabit queue: the next written-back descriptor turned
// into the core's receive flags (errors, VLAN tag, and on the second
// generation on what the IPsec, MAC-security and RSS engines said), the
// frame copied out of its buffer, the raw write-back handed over, and the
// descriptor re-armed and given back; and the count of waiting frames.
#include <cstring>

#include "core/devicegen_i.h"
#include "core/huxrings.h"
#include "quorin_i.h"

using namespace hux_quorin;

namespace quorin_txrx_receive {

constexpr UINT32 kReceiveMask = 0x20;
// Means that a check did not apply to this descriptor, not that reception failed.
// _HuxQuorinRxFlags uses it to choose the next check.
constexpr UINT32 kFeatureNotEnabled = 0xC86A0005u;
// A bit of EnabledOffload. Here it merely turns on an extra descriptor print and does not change
// the flags.
constexpr UINT32 kFlowDirectorOffload = 1u << 25;

HUX_GENERIC_DESCRIPTOR* Ring(QUORIN_RX_CONTROL_STRUCT* Rx) {
    return static_cast<HUX_GENERIC_DESCRIPTOR*>(Rx->RxDescVirtual);
}

// Gate for the receive, re-arm and count paths. Demanding at least as many buffers as descriptors
// means that an index below RxDescCount is also a valid buffer index; 256 descriptors with 128
// buffers are refused.
QUORIN_RX_CONTROL_STRUCT* UsableQueue(HUX_ADAPTER_HANDLE Handle, UINT32 Queue) {
    QUORIN_RX_CONTROL_STRUCT* rx = _HuxQuorinRxQueue(Handle, Queue);
    if (rx == nullptr || rx->RxDescVirtual == nullptr || rx->RxBuffersVirtual == nullptr ||
        rx->RxBuffersPhysical == nullptr || rx->RxDescCount == 0 || rx->RxNumBuffers < rx->RxDescCount)
        return nullptr;
    return rx;
}

// Both ends of the range are included. Adapter types outside it get none of the IPsec,
// MAC-security or RSS flags.
bool SecondGenerationOn(HUX_ADAPTER_HANDLE Handle) {
    return Handle->HuxMacType >= kMacHalbrine && Handle->HuxMacType <= 0x30063;
}

// The error flags of one error byte (bit 0 CRC error, then bits 1, 3-7).
UINT32 ErrorFlags(UINT32 Errors) {
    // Several errors can be reported together: 0x21 gives 0x2 | 0x800 = 0x802. Bit 2 has no flag
    // and is ignored, so an error byte of 0x04 gives 0.
    UINT32 flags = 0;
    if (Errors & 0x01u)
        flags |= 0x2;
    if (Errors & 0x02u)
        flags |= 0x100;
    if (Errors & 0x08u)
        flags |= 0x200;
    if (Errors & 0x10u)
        flags |= 0x400;
    if (Errors & 0x20u)
        flags |= 0x800;
    if (Errors & 0x40u)
        flags |= 0x20;
    if (Errors & 0x80u)
        flags |= 0x40;
    return flags;
}

void PrintDescriptor(const HUX_GENERIC_DESCRIPTOR* Desc) {
    HuxMaskedDebugPrint(0x100020, "RxDescriptor: \n");
    // Each half is printed with its upper dword first: dwords 1 and 0 make up LowPart, 3 and 2
    // HighPart.
    HuxMaskedDebugPrint(0x100020, "LowPart: %08X, %08X\n", _HuxQuorinDescDword(Desc, 1), _HuxQuorinDescDword(Desc, 0));
    HuxMaskedDebugPrint(0x100020, "HighPart: %08X, %08X\n", _HuxQuorinDescDword(Desc, 3), _HuxQuorinDescDword(Desc, 2));
    HuxMaskedDebugPrint(0x100000, "StatusError = %08X\n", _HuxQuorinDescDword(Desc, 2));
}

// Reads the ring address from Rx without a test, so it may be called just after UsableQueue has
// accepted the queue.
void NotAvailable(UINT32 Queue, const QUORIN_RX_CONTROL_STRUCT* Rx) {
    HuxMaskedDebugPrint(kReceiveMask, "HuxQuorinReceiveDataAndDescriptor: Resource not available.  Queue = %X\n",
                        Queue);
    HuxMaskedDebugPrint(kReceiveMask, "Descriptor Physical:  %08X'%08X\n",
                        static_cast<UINT32>(Rx->RxDescPhysical >> 32), static_cast<UINT32>(Rx->RxDescPhysical));
}

} // namespace quorin_txrx_receive

HUX_STATUS _HuxQuorinCheckIpSecInRxDesc(HUX_ADAPTER_HANDLE Handle, UINT32, HUX_GENERIC_DESCRIPTOR** RxDesc,
                                        UINT32* StatusFlags) {
    const HUX_GENERIC_DESCRIPTOR* desc = *RxDesc;
    const UINT32 d2 = _HuxQuorinDescDword(desc, 2);
    // Three things must hold: a second-generation adapter, bit 17 of dword 2, and at least one of
    // bits 12-13 of dword 0. Otherwise the flags stay untouched and the caller may try the
    // MAC-security check.
    if (!quorin_txrx_receive::SecondGenerationOn(Handle) || (d2 & (1u << 17)) == 0 ||
        (_HuxQuorinDescDword(desc, 0) & 0x3000u) == 0)
        return quorin_txrx_receive::kFeatureNotEnabled;
    // Bits 27-28 of dword 2 pick the flag: 0x10020000 gives index 2, so 0x40000 is added.
    // ErrorFlags reads the same two bits as error bits 3 and 4, so this descriptor also gets
    // 0x400.
    static constexpr UINT32 kFlags[4] = {0x10000, 0x20000, 0x40000, 0x80000};
    *StatusFlags |= kFlags[(d2 >> 27) & 0x3u];
    return HUX_SUCCESS;
}

HUX_STATUS _HuxQuorinCheckGerrasolInRxDesc(HUX_ADAPTER_HANDLE Handle, UINT32, HUX_GENERIC_DESCRIPTOR** RxDesc,
                                           UINT32* StatusFlags) {
    const HUX_GENERIC_DESCRIPTOR* desc = *RxDesc;
    const UINT32 d2 = _HuxQuorinDescDword(desc, 2);
    // This test does not look at bits 12-13 of dword 0, so it would accept IPsec frames too. It
    // therefore has to run after the IPsec check has declined.
    if (!quorin_txrx_receive::SecondGenerationOn(Handle) || (d2 & (1u << 17)) == 0)
        return quorin_txrx_receive::kFeatureNotEnabled;
    quorin_txrx_receive::PrintDescriptor(desc);
    static constexpr UINT32 kFlags[4] = {0x1000, 0x2000, 0x4000, 0x8000};
    *StatusFlags |= kFlags[(d2 >> 27) & 0x3u];
    return HUX_SUCCESS;
}

HUX_STATUS _HuxQuorinCheckRssInRxDesc(HUX_ADAPTER_HANDLE Handle, UINT32, HUX_GENERIC_DESCRIPTOR** RxDesc,
                                      UINT32* StatusFlags) {
    const HUX_GENERIC_DESCRIPTOR* desc = *RxDesc;
    // The low four bits are the hash type, and zero means there is no hash. The type goes into
    // bits 23-26 of the flags, so type 5 adds 0x2800000.
    const UINT32 type = _HuxQuorinDescDword(desc, 0) & 0xFu;
    if (!quorin_txrx_receive::SecondGenerationOn(Handle) || type == 0)
        return quorin_txrx_receive::kFeatureNotEnabled;
    *StatusFlags |= type << 23;
    // The hash is kept on the adapter and not per queue or frame, so the next hashed frame whose
    // flags are worked out overwrites it.
    Handle->RssInfo.CurrentRssHash = _HuxQuorinDescDword(desc, 1);
    return HUX_SUCCESS;
}

// The receive flags of a written-back descriptor.
UINT32 _HuxQuorinRxFlags(HUX_ADAPTER_HANDLE Handle, UINT32 Queue, HUX_GENERIC_DESCRIPTOR* Desc,
                         HUX_DESCRIPTOR_TYPE Type) {
    // The two formats put things in different places. Advanced has status in the low bits of dword
    // 2 and errors in its top byte; legacy has status in the low byte of dword 3, errors in the
    // next byte and the VLAN tag above them.
    const UINT32 d0 = _HuxQuorinDescDword(Desc, 0);
    const UINT32 d2 = _HuxQuorinDescDword(Desc, 2);
    const UINT32 d3 = _HuxQuorinDescDword(Desc, 3);
    UINT32 flags = 0;
    if (Type == HUX_DESC_ADVANCED) {
        // Bit 1 marks the last descriptor of a frame. Errors and engine results are read just
        // there, so an earlier part of a longer frame reports none of them.
        if (d2 & 0x2u) {
            flags = 0x1u | quorin_txrx_receive::ErrorFlags(d2 >> 24);
            HUX_GENERIC_DESCRIPTOR* desc = Desc;
            if (_HuxQuorinCheckIpSecInRxDesc(Handle, Queue, &desc, &flags) == quorin_txrx_receive::kFeatureNotEnabled)
                (void)_HuxQuorinCheckGerrasolInRxDesc(Handle, Queue, &desc, &flags);
            (void)_HuxQuorinCheckRssInRxDesc(Handle, Queue, &desc, &flags);
            if ((Handle->OffloadInfo.EnabledOffload & quorin_txrx_receive::kFlowDirectorOffload) != 0 &&
                (d2 & 0x4u) == 0)
                quorin_txrx_receive::PrintDescriptor(Desc);
        }
        // This stands outside the end-of-frame test. It moves bits 4-6 of dword 0 to bits 20-22 of
        // the flags: 0x8030 adds 0x300000.
        if (quorin_txrx_receive::SecondGenerationOn(Handle) && (d0 & 0x8000u) != 0)
            flags |= (d0 & 0x70u) << 16;
        return flags;
    }
    if (d3 & 0x2u)
        flags = 0x1u | quorin_txrx_receive::ErrorFlags((d3 >> 8) & 0xFFu);
    // The tag keeps its place in the upper half, so tag 0x0064 adds 0x00640000. Those bits serve
    // the engine flags in the advanced format, which has already returned, so the two meanings
    // never mix in one result.
    if (d3 & 0x8u) {
        flags |= d3 & 0xFFFF0000u;
        HuxMaskedDebugPrint(quorin_txrx_receive::kReceiveMask, "Vlan packet is identified.  VLAN Tag = 0x%04X\n",
                            d3 >> 16);
    }
    return flags;
}

void _HuxQuorinGiveRxDescToHardware(HUX_ADAPTER_HANDLE Handle, UINT32 Queue, UINT32 DescIndex) {
    QUORIN_RX_CONTROL_STRUCT* rx = quorin_txrx_receive::UsableQueue(Handle, Queue);
    if (rx == nullptr || DescIndex >= rx->RxDescCount)
        return;
    const bool advanced = rx->DescriptorType == HUX_DESC_ADVANCED;
    hux::rings::GiveRxDescToHardware(
        Handle, rx, DescIndex, HUX_DESC_ACCESS_ALL_QUADWORDS,
        [advanced](HUX_GENERIC_DESCRIPTOR* Desc, UINT64 Buffer) {
            // The done bit lies in this half in both formats, so clearing it keeps the old
            // write-back from being taken for a new frame.
            Desc->HighPart = 0;
            if (advanced) {
                // The advanced format takes an address in both halves, and the same buffer is
                // given twice. Bit 0 of HighPart is where done is read later, so the buffer
                // address must be even.
                Desc->LowPart = Buffer;
                Desc->HighPart = Buffer;
            }
        },
        rx->TailOffset, _HuxQuorinWriteTail);
}

HUX_STATUS _HuxQuorinReceiveDataAndDescriptorOnQueue(HUX_ADAPTER_HANDLE Handle, UINT32 Queue, void* Data,
                                                     UINT32* DataLength, UINT32* ReceiveFlags, void* RxDescriptor) {
    HuxMaskedDebugPrint(quorin_txrx_receive::kReceiveMask,
                        "In HuxReceiveDataAndDescriptorOnQueue function (RX Queue = %X)\n", Queue);
    QUORIN_RX_CONTROL_STRUCT* rx = quorin_txrx_receive::UsableQueue(Handle, Queue);
    if (rx == nullptr)
        return kResourceUnavailable;
    // An index outside the ring falls back to the first descriptor, which keeps the ring and
    // buffer accesses below within bounds.
    const UINT32 index = rx->RxDescTailIndex < rx->RxDescCount ? rx->RxDescTailIndex : 0;
    HUX_GENERIC_DESCRIPTOR copy{};
    auto* fetched = static_cast<HUX_GENERIC_DESCRIPTOR*>(
        _HuxFetchGenericDescriptor(&quorin_txrx_receive::Ring(rx)[index], &copy, HUX_DESC_ACCESS_ALL_DWORDS, TRUE));
    // The write-back as it was, before the descriptor is armed again.
    HUX_GENERIC_DESCRIPTOR desc = *fetched;
    if (rx->DescriptorType != HUX_DESC_LEGACY && rx->DescriptorType != HUX_DESC_ADVANCED) {
        quorin_txrx_receive::NotAvailable(Queue, rx);
        return kResourceUnavailable;
    }
    const bool advanced = rx->DescriptorType == HUX_DESC_ADVANCED;
    // The full frame length as the hardware wrote it. It is not cut to the caller's buffer, and
    // the statistics and debug print use it unchanged.
    const UINT32 length = advanced ? _HuxQuorinDescDword(&desc, 3) & 0xFFFFu : _HuxQuorinDescDword(&desc, 2) & 0xFFFFu;
    const bool done = ((advanced ? _HuxQuorinDescDword(&desc, 2) : _HuxQuorinDescDword(&desc, 3)) & 0x1u) != 0;
    if (ReceiveFlags != nullptr)
        *ReceiveFlags = _HuxQuorinRxFlags(Handle, Queue, &desc, rx->DescriptorType);
    // The flags are filled in before this test, so they mean something just when the call
    // succeeds. Nothing is given back here, and the next call looks at the same descriptor again.
    if (!done) {
        quorin_txrx_receive::NotAvailable(Queue, rx);
        return kResourceUnavailable;
    }
    // Without a data buffer the frame is still consumed: the descriptor goes back to the hardware
    // below, and the contents can no longer be fetched.
    if (Data != nullptr && DataLength != nullptr && *DataLength != 0) {
        // The buffer holds no more than its size, whatever the ring claims.
        UINT32 copied = *DataLength < length ? *DataLength : length;
        // The smallest limit wins. A 1514-byte frame read into 64 bytes yields 64, and the rest is
        // lost once the descriptor is re-armed. DataLength then reports the bytes copied, not the
        // frame's length.
        if (copied > Handle->MaxPacketSize)
            copied = Handle->MaxPacketSize;
        if (copied > _HuxQuorinBufferSize())
            copied = _HuxQuorinBufferSize();
        *DataLength = copied;
        (void)HuxKtoUMemcpy(Data, rx->RxBuffersVirtual[index], copied);
        HuxMaskedDebugPrint(quorin_txrx_receive::kReceiveMask, "%d) Length of packet = %d\n", static_cast<int>(index),
                            static_cast<int>(length));
        HuxMaskedDebugPrint(quorin_txrx_receive::kReceiveMask, "%d) Buffer Address: %08X'%08X\n",
                            static_cast<int>(index), static_cast<UINT32>(rx->RxBuffersPhysical[index] >> 32),
                            static_cast<UINT32>(rx->RxBuffersPhysical[index]));
        HuxMaskedDebugPrint(quorin_txrx_receive::kReceiveMask, "%d) Raw Fields: %08X'%08X\n", static_cast<int>(index),
                            _HuxQuorinDescDword(&desc, 3), _HuxQuorinDescDword(&desc, 2));
    }
    if (RxDescriptor != nullptr)
        std::memcpy(RxDescriptor, &desc, sizeof(desc));
    // Giving the descriptor back must come last, since the hardware may then overwrite the buffer.
    // A virtual function also keeps its own counts here, adding the whole frame length even if
    // less was copied.
    if (Handle->HuxMacType == kMacVirtualFunction) {
        _HuxQuorinVirtGiveRxDescToHardware(Handle, Queue, index);
        quorin_hw_stats& stats = _HuxQuorinInterface(Handle)->HwStats;
        stats.gorc += length;
        stats.gprc += 1;
        stats.tor = stats.gorc;
    } else {
        _HuxQuorinGiveRxDescToHardware(Handle, Queue, index);
    }
    return HUX_SUCCESS;
}

HUX_STATUS _HuxQuorinReceiveDataOnQueue(HUX_ADAPTER_HANDLE Handle, UINT32 Queue, void* Data, UINT32* DataLength,
                                        UINT32* ReceiveFlags) {
    // Goes through the public call, with null for the descriptor so that no raw write-back is
    // handed over.
    return HuxReceiveDataAndDescriptorOnQueue(Handle, Queue, Data, DataLength, ReceiveFlags, nullptr);
}

HUX_STATUS _HuxQuorinGetReceiveResourceCountOnQueue(HUX_ADAPTER_HANDLE Handle, UINT32 Queue, UINT32* ResourceCount) {
    QUORIN_RX_CONTROL_STRUCT* rx = quorin_txrx_receive::UsableQueue(Handle, Queue);
    if (rx == nullptr)
        return kResourceUnavailable;
    // The done bit is bit 0 of dword 2 in the advanced format and of dword 3 in any other.
    const unsigned status = rx->DescriptorType == HUX_DESC_ADVANCED ? 2u : 3u;
    const UINT32 waiting =
        hux::rings::CountReceived(Handle, rx, rx->HeadOffset, rx->TailOffset, [status](HUX_GENERIC_DESCRIPTOR* Slot) {
            // Each slot is fetched into a local copy and just tested, so this test changes no
            // descriptor and consumes no frame.
            HUX_GENERIC_DESCRIPTOR copy{};
            auto* desc = static_cast<HUX_GENERIC_DESCRIPTOR*>(
                _HuxFetchGenericDescriptor(Slot, &copy, HUX_DESC_ACCESS_ALL_DWORDS, TRUE));
            return (_HuxQuorinDescDword(desc, status) & 0x1u) != 0;
        });
    // The count is taken before this check, so an unusable queue reports kResourceUnavailable even
    // when ResourceCount is null.
    if (ResourceCount == nullptr)
        return HUX_INVALID_PARAMETER;
    *ResourceCount = waiting;
    return HUX_SUCCESS;
}
