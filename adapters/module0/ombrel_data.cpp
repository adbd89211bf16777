// The gigabit module's transmit and receive data paths: one packet (or a
// caller-built descriptor) posted on a transmit queue, with or without
// waiting for its completion; many copies of a packet loaded into a ring
// and released at once; one packet taken from a receive queue with its
// status, and receive descriptors given back; the transmit and receive
// packet totals and the error counters.
#include <cstring>

#include "core/devicegen_i.h"
#include "core/huxtxpool.h"
#include "ombrel_i.h"

namespace {

constexpr UINT32 kNoBuffer = 0xFFFFFFFFu;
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
    UINT32 value = 0;
    (void)HuxReadMacRegister32(Handle, Register, &value);
    *Total += value;
    return value;
}

} // namespace

// ---- transmit -----------------------------------------------------------------------------------

HUX_STATUS _HuxOmbrelTransmitDataAndDescriptorOnQueue(HUX_ADAPTER_HANDLE Handle, UINT32 Queue, void* Data,
                                                      UINT32 DataLength, UINT32*, void* TxDescriptor) {
    HuxMaskedDebugPrint(kDebugData, "In HuxTransmitDataAndDescriptorOnQueue function\n");
    if (!_HuxIsHandleValid(Handle) || TxDescriptor == nullptr)
        return HUX_ADAPTER_HANDLE_INVALID;
    TARSK_TX_CONTROL_STRUCT* tx = _HuxOmbrelTxRing(Handle, Queue);
    if (tx == nullptr)
        return HUX_RESOURCE_UNAVAILABLE;
    HUX_GENERIC_DESCRIPTOR desc = *static_cast<HUX_GENERIC_DESCRIPTOR*>(TxDescriptor);
    const bool context = _HuxOmbrelIsContextDescriptor(&desc);
    const UINT32 kind = _HuxOmbrelDescDword(&desc, 2) & OMBREL_DESC_CLASS_MASK;
    const bool non_legacy = kind == OMBREL_DESC_EXTENDED_DATA || kind == OMBREL_DESC_ADVANCED_DATA;
    const bool carries_data = Data != nullptr && !context;
    // A packet longer than a pool buffer cannot be copied into one.
    if (carries_data && DataLength > Handle->TxControl.Size)
        return HUX_INVALID_PARAMETER;

    UINT32 free = 0;
    const HUX_STATUS count_status = carries_data ? HuxGetTransmitResourceCountOnQueue(Handle, Queue, &free)
                                                 : _HuxOmbrelGetTransmitDescriptorCountOnQueue(Handle, Queue, &free);
    if (count_status != 0)
        return count_status;
    tx->TxNumDescAvail = free;
    const bool ends_packet = (_HuxOmbrelDescDword(&desc, 2) & kEndOfPacket) != 0;
    if (free < 3 || (free == 3 && !ends_packet))
        return HUX_RESOURCE_UNAVAILABLE;

    if (carries_data) {
        const UINT32 buffer = _HuxGetNextAvailableTransmitBuffer(Handle, Queue);
        if (buffer == kNoBuffer)
            return HUX_RESOURCE_UNAVAILABLE;
        tx->BufferIndex[tx->TxNextAvailDesc] = buffer;
        HuxMaskedDebugPrint(kDebugData, "Copying buffer - transmit flags = NULL\n");
        const HUX_TX_BUFFER& pool_buffer = Handle->TxControl.Buffers[buffer];
        (void)HuxUtoKMemcpy(pool_buffer.VirtualAddress, Data, DataLength);
        desc.LowPart = pool_buffer.PhysicalAddress;
        _HuxOmbrelSetDescDword(&desc, 2, _HuxOmbrelDescDword(&desc, 2) | (DataLength & 0xFFFFu));
        const UINT32 mac_type = MacType(Handle);
        UINT32 d3 = _HuxOmbrelDescDword(&desc, 3);
        if (non_legacy && mac_type >= 60 &&
            !((Handle->OffloadInfo.EnabledOffload & HUX_OFFLOAD_TSO) && (Handle->PacketContextInfo.PacketType & 0x10u)))
            d3 = (d3 & 0x3FFFu) | DataLength << 14;
        d3 &= (mac_type == 31 || mac_type > 51) ? ~0xFu : ~0xFFu;
        _HuxOmbrelSetDescDword(&desc, 3, d3);
    }

    HuxMaskedDebugPrint(kDebugData, "Transmitting with: Tx Desc: Lower: 0x%08x'%08x  Upper: 0x%08x'%08x\n",
                        _HuxOmbrelDescDword(&desc, 1), _HuxOmbrelDescDword(&desc, 0), _HuxOmbrelDescDword(&desc, 3),
                        _HuxOmbrelDescDword(&desc, 2));
    WriteDescriptor(&tx->TxDescVirtual[tx->TxNextAvailDesc], &desc,
                    context ? HUX_DESC_ACCESS_ALL_DWORDS : HUX_DESC_ACCESS_LOWPART_AS_QUADWORD_HIGHPART_AS_DWORDS);
    tx->TxNextAvailDesc = (tx->TxNextAvailDesc + 1) % tx->TxDescCount;
    HuxMaskedDebugPrint(kDebugData, "Tailoffset = 0x%08X and NextAvailDesc = %08X\n", tx->TailOffset,
                        tx->TxNextAvailDesc);
    (void)HuxWriteMacRegister32(Handle, tx->TailOffset, tx->TxNextAvailDesc);
    return HUX_SUCCESS;
}

HUX_STATUS _HuxOmbrelTransmitDescriptorOnQueue(HUX_ADAPTER_HANDLE Handle, UINT32 Queue, void* TxDescriptor) {
    return _HuxOmbrelTransmitDataAndDescriptorOnQueue(Handle, Queue, nullptr, 0, nullptr, TxDescriptor);
}

HUX_STATUS _HuxOmbrelTransmitDataOnQueue(HUX_ADAPTER_HANDLE Handle, UINT32 Queue, void* Data, UINT32 DataLength,
                                         UINT32* TransmitFlags) {
    if (!_HuxIsHandleValid(Handle))
        return HUX_ADAPTER_HANDLE_INVALID;
    TARSK_TX_CONTROL_STRUCT* tx = _HuxOmbrelTxRing(Handle, Queue);
    if (tx == nullptr)
        return HUX_RESOURCE_UNAVAILABLE;
    HUX_GENERIC_DESCRIPTOR data{};
    HUX_GENERIC_DESCRIPTOR context{};
    const bool ends = TransmitFlags == nullptr || (*TransmitFlags & 0x1u) != 0;
    if (tx->DescriptorType == HUX_DESC_ADVANCED) {
        UINT32 d2 = ends ? 0x2B000000u : 0x2A000000u;
        d2 |= MacType(Handle) < 60 ? 0x100000u : 0x300000u;
        _HuxOmbrelSetDescDword(&data, 2, d2);
        BOOLEAN used = FALSE;
        const HUX_STATUS status = _HuxOmbrelSetupHwOffloadInDesc(Handle, Queue, &data, &context, &used);
        if (status != 0)
            return status;
        if (used) {
            const HUX_STATUS posted = _HuxOmbrelTransmitDescriptorOnQueue(Handle, Queue, &context);
            if (posted != 0)
                return posted;
        }
    } else {
        UINT32 d2 = ends ? 0x0B000000u : 0x0A000000u;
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
    if (TxControl == nullptr || TxControl->TxDescVirtual == nullptr || TxControl->TxDescCount == 0)
        return HUX_RESOURCE_UNAVAILABLE;
    const UINT32 count = TxControl->TxDescCount;
    const UINT32 last = TxControl->TxNextAvailDesc == 0 ? count - 1u : TxControl->TxNextAvailDesc - 1u;
    const UINT32 tail = _HuxReadMacReg(Handle, TxControl->TailOffset);
    if (Timeout == 0)
        return HUX_TRANSMIT_TIMED_OUT;
    const bool head_word =
        Handle->TxResourceMethod == HUX_RESOURCE_HEAD_WRITEBACK && TxControl->TxHeadVirtual != nullptr;
    for (UINT32 attempt = 0; attempt < Timeout; ++attempt) {
        bool done = false;
        if (head_word) {
            UINT32 head = 0;
            (void)HuxKtoUMemcpy(&head, TxControl->TxHeadVirtual, sizeof(head));
            done = head == tail;
        } else {
            HUX_GENERIC_DESCRIPTOR copy{};
            auto* desc = static_cast<HUX_GENERIC_DESCRIPTOR*>(_HuxFetchGenericDescriptor(
                &TxControl->TxDescVirtual[last], &copy, HUX_DESC_ACCESS_LOWPART_AS_QUADWORD_HIGHPART_AS_DWORDS, TRUE));
            done = (_HuxOmbrelDescDword(desc, 3) & 0x1u) != 0;
        }
        if (done) {
            // Either way the last posted descriptor's buffer is given back.
            if (TxControl->BufferIndex[last] != kNoBuffer)
                (void)_HuxReleaseTransmitBufferAt(Handle, &TxControl->BufferIndex[last], Queue);
            return HUX_SUCCESS;
        }
        HuxDelayMicroseconds(1);
    }
    return HUX_TRANSMIT_TIMED_OUT;
}

HUX_STATUS _HuxOmbrelTransmitDataOnQueueAndConfirm(HUX_ADAPTER_HANDLE Handle, UINT32 Queue, void* Data,
                                                   UINT32 DataLength, UINT32 Timeout, UINT32* TransmitFlags) {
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
    if (rx == nullptr || DescIndex >= rx->RxDescCount)
        return;
    HUX_GENERIC_DESCRIPTOR copy{};
    auto* desc = static_cast<HUX_GENERIC_DESCRIPTOR*>(
        _HuxFetchGenericDescriptor(&rx->RxDescVirtual[DescIndex], &copy, HUX_DESC_ACCESS_ALL_QUADWORDS, TRUE));
    rx->RxDescStored[DescIndex] = *desc;
    const UINT32 mac_type = MacType(Adapter);
    const UINT64 buffer = rx->RxBuffersPhysical[DescIndex];
    if (mac_type >= 60 && rx->DescriptorType != HUX_DESC_LEGACY) {
        desc->LowPart = buffer;
        desc->HighPart = buffer;
        HuxMaskedDebugPrint(kDebugData, "Setting desc %d buffer address to 0x%08x'%08x\n", static_cast<int>(DescIndex),
                            High(buffer), Low(buffer));
    } else {
        desc->HighPart = 0;
        if (rx->DescriptorType != HUX_DESC_LEGACY)
            desc->LowPart = buffer;
    }
    _HuxReturnGenericDescriptor(&rx->RxDescVirtual[DescIndex], desc, HUX_DESC_ACCESS_ALL_QUADWORDS, TRUE);
    (void)HuxWriteMacRegister32(Adapter, rx->TailOffset, DescIndex);
    rx->RxDescTailIndex = (DescIndex + 1) % rx->RxDescCount;
}

HUX_STATUS _HuxOmbrelGiveCurrentRxResourceBackToHw(HUX_ADAPTER_HANDLE Handle, UINT32 Queue) {
    if (!_HuxIsHandleValid(Handle))
        return HUX_ADAPTER_HANDLE_INVALID;
    const UINT32 queue = Queue == 0xFFFFFFFFu ? _HuxOmbrelGetCurrentRxQueue(Handle) : Queue;
    if (queue >= _HuxOmbrelGetRxQueueCount(Handle))
        return HUX_INVALID_PARAMETER;
    TARSK_RX_CONTROL_STRUCT* rx = _HuxOmbrelRxRing(Handle, queue);
    if (rx == nullptr)
        return HUX_RESOURCE_UNAVAILABLE;
    _HuxOmbrelGiveRxDescToHardware(Handle, queue, rx->RxDescTailIndex);
    return HUX_SUCCESS;
}

HUX_STATUS _HuxOmbrelReceiveDataAndDescriptorOnQueue(HUX_ADAPTER_HANDLE Handle, UINT32 Queue, void* Data,
                                                     UINT32* DataLength, UINT32* StatusFlags, void* RxDescriptor) {
    if (!_HuxIsHandleValid(Handle))
        return HUX_ADAPTER_HANDLE_INVALID;
    if (Queue >= _HuxOmbrelGetRxQueueCount(Handle))
        return HUX_INVALID_PARAMETER;
    TARSK_RX_CONTROL_STRUCT* rx = _HuxOmbrelRxRing(Handle, Queue);
    if (rx == nullptr)
        return HUX_RESOURCE_UNAVAILABLE;
    const UINT32 mac_type = MacType(Handle);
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
    if (rx->DescriptorType == HUX_DESC_LEGACY) {
        status = d3 & 0xFFu;
        errors = (d3 >> 8) & 0xFFu;
        length = d2 & 0xFFFFu;
        done = (status & 0x1u) != 0;
        if (done && StatusFlags != nullptr) {
            if (status & 0x2u) {
                *StatusFlags = 1;
                HuxMaskedDebugPrint(kDebugData, "Legacy Descriptor Rx Error byte = 0x%08x\n", errors);
                *StatusFlags |= _HuxOmbrelRxErrorFlags(errors);
            }
            if (status & 0x8u) {
                *StatusFlags |= d3 & 0xFFFF0000u;
                HuxMaskedDebugPrint(kDebugData, "Vlan packet is identified.  VLAN Tag = 0x%04X\n", d3 >> 16);
            }
        }
    } else {
        done = (d2 & 0x1u) != 0;
        length = d3 & 0xFFFFu;
        if (done && StatusFlags != nullptr) {
            if (mac_type <= 59 && (d2 & 0x2u) == 0)
                *StatusFlags = 0;
            else if (d2 & 0x2u)
                *StatusFlags = 1u | _HuxOmbrelRxErrorFlags(d2 >> 24);
            if (*StatusFlags & 0x1u) {
                if (_HuxOmbrelCheckIpSecInRxDesc(Handle, Queue, desc, StatusFlags) != 0)
                    (void)_HuxOmbrelCheckGerrasolInRxDesc(Handle, Queue, desc, StatusFlags);
            }
            if (mac_type == 62 && (d0 & (1u << 15)))
                *StatusFlags |= ((d0 >> 4) & 0x7u) << 20;
            if (mac_type >= 64)
                (void)_HuxOmbrelCheckRssInRxDesc(Handle, Queue, desc, StatusFlags);
        }
    }
    if (!done) {
        HuxMaskedDebugPrint(kDebugData, "HuxOmbrelReceiveDataAndDescriptor: Resource not available\n");
        HuxMaskedDebugPrint(kDebugData, "Descriptor:\n");
        HuxMaskedDebugPrint(kDebugData, "  Buffer Address: %08X'%08X\n", High(desc->LowPart), Low(desc->LowPart));
        HuxMaskedDebugPrint(kDebugData, "  Length: 0x%X\n", length);
        HuxMaskedDebugPrint(kDebugData, "  Status: 0x%X\n", rx->DescriptorType == HUX_DESC_LEGACY ? status : 0u);
        HuxMaskedDebugPrint(kDebugData, "  Errors: 0x%X\n", rx->DescriptorType == HUX_DESC_LEGACY ? errors : 0u);
        HuxMaskedDebugPrint(kDebugData, "Descriptor V-Address: %08X\n",
                            static_cast<UINT32>(reinterpret_cast<uintptr_t>(&rx->RxDescVirtual[index])));
        HuxMaskedDebugPrint(kDebugData, "Descriptor Physical:  %08X\n",
                            Low(rx->RxDescPhysical + static_cast<UINT64>(index) * sizeof(HUX_GENERIC_DESCRIPTOR)));
        return HUX_RESOURCE_UNAVAILABLE;
    }
    if (Data != nullptr && DataLength != nullptr && *DataLength != 0) {
        // The buffer holds no more than its size, whatever the length the
        // descriptor claims.
        const UINT32 buffer_size = _HuxOmbrelBufferSize();
        const UINT32 available = length < buffer_size ? length : buffer_size;
        const UINT32 copied = *DataLength < available ? *DataLength : available;
        (void)HuxKtoUMemcpy(Data, rx->RxBuffersVirtual[index], copied);
        if (available < *DataLength)
            *DataLength = available;
        HuxMaskedDebugPrint(kDebugData, "%d) Length of packet = %d\n", static_cast<int>(index),
                            static_cast<int>(length));
        HuxMaskedDebugPrint(kDebugData, "%d) Buffer Address: %08X'%08X\n", static_cast<int>(index), High(desc->LowPart),
                            Low(desc->LowPart));
        HuxMaskedDebugPrint(kDebugData, "%d) RX Ctrls Buffer Address: %08X'%08X\n", static_cast<int>(index),
                            High(rx->RxBuffersPhysical[index]), Low(rx->RxBuffersPhysical[index]));
    }
    if (RxDescriptor != nullptr)
        std::memcpy(RxDescriptor, desc, sizeof(HUX_GENERIC_DESCRIPTOR));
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
    UINT32 packets = BufferSize / PacketSize;
    UINT32 free = 0;
    (void)HuxGetTransmitResourceCountOnQueue(Handle, Queue, &free);
    if (packets == 0)
        return HUX_INVALID_PARAMETER;
    if (free == 0)
        return HUX_RESOURCE_UNAVAILABLE;
    const UINT32 tail = _HuxReadMacReg(Handle, tx->TailOffset);
    if (tail >= tx->TxDescCount) {
        HuxMaskedDebugPrint(kDebugData, "Tail value is incorrect (out of the Tx descriptor count range), Index = %d\n",
                            static_cast<int>(tail));
        return HUX_HARDWARE_FAILURE;
    }
    auto* indexes = static_cast<UINT32*>(HUX_ALLOC(sizeof(UINT32) * packets));
    if (indexes == nullptr)
        return HUX_RESOURCE_ALLOCATION_FAILED;
    const UINT32 count = *PacketCount == 0xFFFFFFFFu ? tx->TxDescCount : (*PacketCount < free ? *PacketCount : free);
    *PacketCount = count;
    UINT32 obtained = 0;
    for (; obtained < packets; ++obtained) {
        const UINT32 buffer = _HuxGetNextAvailableTransmitBuffer(Handle, Queue);
        if (buffer == kNoBuffer)
            break;
        indexes[obtained] = buffer;
        (void)HuxUtoKMemcpy(Handle->TxControl.Buffers[buffer].VirtualAddress,
                            static_cast<UINT8*>(Data) + static_cast<size_t>(obtained) * PacketSize, PacketSize);
    }
    if (obtained < packets) {
        if (obtained == 0) {
            HuxMaskedDebugPrint(kDebugData, "Not enough buffers (%d) to transmit any of the requested packets (%d)\n",
                                static_cast<int>(obtained), static_cast<int>(count));
            HUX_FREE(indexes);
            return HUX_RESOURCE_UNAVAILABLE;
        }
        HuxMaskedDebugPrint(kDebugData,
                            "Not enough buffers (%d) to transmit all packets (%d).Only pakets that have assigned "
                            "buffer will be transmitted\n",
                            static_cast<int>(obtained), static_cast<int>(count));
        packets = obtained;
    }
    HUX_GENERIC_DESCRIPTOR desc{};
    _HuxOmbrelSetDescDword(&desc, 2,
                           PacketSize | (tx->DescriptorType == HUX_DESC_ADVANCED ? 0x2B300000u : 0x0B000000u));
    // Loaded descriptors look completed until they are transmitted.
    _HuxOmbrelSetDescDword(&desc, 3, 0x1u);
    UINT32 position = tail;
    for (UINT32 k = 0; k < count; ++k) {
        const UINT32 slot = k % packets;
        HuxMaskedDebugPrint(kDebugData, "Copying buffer offset %d to descriptor index %d for packetsize %d\n",
                            static_cast<int>(slot), static_cast<int>(position), static_cast<int>(PacketSize));
        if (k >= packets)
            (void)_HuxIncrementTransmitBufferReferenceAt(Handle, indexes[slot], Queue);
        tx->BufferIndex[position] = indexes[slot];
        desc.LowPart = Handle->TxControl.Buffers[indexes[slot]].PhysicalAddress;
        WriteDescriptor(&tx->TxDescVirtual[position], &desc, HUX_DESC_ACCESS_LOWPART_AS_QUADWORD_HIGHPART_AS_DWORDS);
        position = (position + 1) % tx->TxDescCount;
    }
    HUX_FREE(indexes);
    return HUX_SUCCESS;
}

HUX_STATUS _HuxOmbrelTransmitPackets(HUX_ADAPTER_HANDLE Handle, UINT32 Queue, void* Data, UINT32 BufferSize,
                                     UINT32 PacketSize, UINT32* PacketCount) {
    if (!_HuxIsHandleValid(Handle))
        return HUX_ADAPTER_HANDLE_INVALID;
    if (PacketCount == nullptr)
        return HUX_INVALID_PARAMETER;
    TARSK_TX_CONTROL_STRUCT* tx = _HuxOmbrelTxRing(Handle, Queue);
    if (tx == nullptr)
        return HUX_RESOURCE_UNAVAILABLE;
    if (Data != nullptr) {
        const HUX_STATUS status = HuxLoadPackets(Handle, Queue, Data, BufferSize, PacketSize, PacketCount);
        HuxMaskedDebugPrint(kDebugData, "Packet Count from HuxLoadPackets = %d\n", static_cast<int>(*PacketCount));
        if (status != 0)
            return status;
    } else {
        UINT32 free = 0;
        (void)HuxGetTransmitResourceCountOnQueue(Handle, Queue, &free);
        if (*PacketCount > free)
            *PacketCount = free;
        HuxMaskedDebugPrint(kDebugData, "Packet Count = %d\n", static_cast<int>(*PacketCount));
    }
    const UINT32 count = tx->TxDescCount;
    if (*PacketCount == count)
        *PacketCount = count - 1u;
    const UINT32 tail = _HuxReadMacReg(Handle, tx->TailOffset);
    if (tail >= count) {
        HuxMaskedDebugPrint(kDebugData, "Tail value is incorrect (out of the Tx descriptor count range), Index = %d\n",
                            static_cast<int>(tail));
        return HUX_HARDWARE_FAILURE;
    }
    UINT32 position = tail;
    const UINT32 packets = *PacketCount < count ? *PacketCount : count;
    for (UINT32 k = 0; k < packets; ++k) {
        HUX_GENERIC_DESCRIPTOR copy{};
        auto* desc = static_cast<HUX_GENERIC_DESCRIPTOR*>(_HuxFetchGenericDescriptor(
            &tx->TxDescVirtual[position], &copy, HUX_DESC_ACCESS_LOWPART_AS_QUADWORD_HIGHPART_AS_DWORDS, TRUE));
        _HuxOmbrelSetDescDword(desc, 3, _HuxOmbrelDescDword(desc, 3) & ~0x1u);
        _HuxReturnGenericDescriptor(&tx->TxDescVirtual[position], desc,
                                    HUX_DESC_ACCESS_LOWPART_AS_QUADWORD_HIGHPART_AS_DWORDS, TRUE);
        position = (position + 1) % count;
    }
    (void)HuxWriteMacRegister32(Handle, tx->TailOffset, position);
    tx->TxNextAvailDesc = position;
    return HUX_SUCCESS;
}

// ---- statistics ---------------------------------------------------------------------------------

HUX_STATUS _HuxOmbrelUpdateTxRxStatistics(HUX_ADAPTER_HANDLE Handle, BOOLEAN TxStats, BOOLEAN RxStats) {
    if (!_HuxIsHandleValid(Handle))
        return HUX_ADAPTER_HANDLE_INVALID;
    struct tarsk_hw_stats& stats = _HuxOmbrelInterface(Handle)->HwStats;
    if (TxStats)
        (void)AddCounter(Handle, kTotalPacketsTransmitted, &stats.tpt);
    if (RxStats)
        (void)AddCounter(Handle, kTotalPacketsReceived, &stats.tpr);
    return HUX_SUCCESS;
}

UINT32 _HuxOmbrelGetHwStatFailures(HUX_ADAPTER_HANDLE Handle) {
    if (!_HuxIsHandleValid(Handle))
        return 0;
    struct tarsk_hw_stats& stats = _HuxOmbrelInterface(Handle)->HwStats;
    UINT32 failures = AddCounter(Handle, kCrcErrors, &stats.crcerrs);
    if (MacType(Handle) >= 3)
        failures += AddCounter(Handle, kAlignmentErrors, &stats.algnerrc);
    return failures;
}
