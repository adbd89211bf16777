// The first 10-gigabit family's transmit and receive rings: 16-byte
// descriptors in DMA memory, each with its own DMA buffer, programmed at
// start; single frames and caller-built descriptors, preloaded and bulk
// sends, receives, free and filled counts, the unit and interrupt switches.
// Without a ring (the adapter opened without transmit and receive, or the
// ring freed) every routine that needs it answers "Resource is
// unavailable" and touches nothing.
#include <cstring>

#include "sorvel_i.h"

using namespace hux_sorvel;

namespace {

constexpr UINT32 kRingMask = 0x400;
constexpr UINT32 kRingAlignment = 4096;
constexpr UINT32 kAllDwords = 1, kLowAsQuadword = 2;
// The command word: the length in bits 0-15, the type (data: 1) in 20-23,
// end of packet 24, report status 27.
constexpr UINT32 kTypeMask = 0x00F00000u;
constexpr UINT32 kSendCommand = 0x09100000u, kSendMoreCommand = 0x08100000u;

HUX_ADAPTER_STRUCTURE* Resolve(HUX_ADAPTER_HANDLE Handle) {
    return _HuxIsHandleValid(Handle) ? _HuxHandleToStructurePtr(Handle) : nullptr;
}

// The count raised to a multiple of 8, computed wide so that a count near
// 2^32 does not wrap to 0.
UINT64 RoundUp8(UINT32 Count) { return (static_cast<UINT64>(Count) + 7u) & ~UINT64{7}; }

UINT32 Dword(const HUX_GENERIC_DESCRIPTOR& d, unsigned i) {
    UINT32 value = 0;
    std::memcpy(&value, reinterpret_cast<const UINT8*>(&d) + 4 * i, sizeof(value));
    return value;
}
void SetDword(HUX_GENERIC_DESCRIPTOR& d, unsigned i, UINT32 value) {
    std::memcpy(reinterpret_cast<UINT8*>(&d) + 4 * i, &value, sizeof(value));
}

// Descriptors are exchanged as whole copies through the core's routines.
HUX_GENERIC_DESCRIPTOR Fetch(HUX_GENERIC_DESCRIPTOR* At, UINT32 Access) {
    HUX_GENERIC_DESCRIPTOR copy{};
    (void)_HuxFetchGenericDescriptor(At, &copy, Access, FALSE);
    return copy;
}
void Store(HUX_GENERIC_DESCRIPTOR* At, HUX_GENERIC_DESCRIPTOR Descriptor, UINT32 Access) {
    _HuxReturnGenericDescriptor(At, &Descriptor, Access, FALSE);
}

bool Done(const HUX_GENERIC_DESCRIPTOR& d) { return (Dword(d, 3) & 0x1u) != 0; }

// Frees one ring's descriptor array, its buffers and their arrays.
template <typename Ring>
void FreeRing(HUX_ADAPTER_HANDLE Handle, HUX_GENERIC_DESCRIPTOR*& Descriptors, UINT64& Physical, UINT32& Count,
              UINT64*& BuffersPhysical, UINT8**& BuffersVirtual, UINT32& Buffers, Ring&) {
    if (Descriptors != nullptr)
        _HuxFreeDeviceDmaMemory(Handle, Descriptors, __FILE__, __LINE__);
    Descriptors = nullptr;
    Physical = 0;
    if (BuffersVirtual != nullptr)
        for (UINT32 i = 0; i < Buffers; ++i)
            if (BuffersVirtual[i] != nullptr)
                _HuxFreeDeviceDmaMemory(Handle, BuffersVirtual[i], __FILE__, __LINE__);
    HUX_FREE(BuffersVirtual);
    HUX_FREE(BuffersPhysical);
    BuffersVirtual = nullptr;
    BuffersPhysical = nullptr;
    Count = 0;
    Buffers = 0;
}

// Allocates the descriptor array and the buffers of one ring.
HUX_STATUS AllocateRing(HUX_ADAPTER_HANDLE Handle, UINT32 Asked, HUX_GENERIC_DESCRIPTOR*& Descriptors, UINT64& Physical,
                        UINT32& Count, UINT64*& BuffersPhysical, UINT8**& BuffersVirtual, UINT32& Buffers) {
    if (Descriptors == nullptr) {
        // The descriptor array is one DMA block: a count whose array no
        // block can hold is refused before anything is allocated, its bytes
        // computed wide (cut to the allocator's 32 bits, a large count would
        // get a small array and a ring that overran it).
        const UINT64 rounded = RoundUp8(Asked);
        if (rounded * sizeof(HUX_GENERIC_DESCRIPTOR) > HuxGetMaximumContiguousAllocationSize())
            return kAllocationFailed;
        Count = static_cast<UINT32>(rounded);
        HuxMaskedDebugPrint(kRingMask, "Adjusted TxDescCount %d\n", static_cast<int>(Count));
        UINT64 physical = 0;
        Descriptors = static_cast<HUX_GENERIC_DESCRIPTOR*>(
            _HuxAllocateDeviceDmaMemory(Handle, static_cast<UINT32>(rounded * sizeof(HUX_GENERIC_DESCRIPTOR)),
                                        kRingAlignment, &physical, __FILE__, __LINE__));
        if (Descriptors == nullptr) {
            Count = 0;
            return kAllocationFailed;
        }
        Physical = physical;
    }
    if (BuffersVirtual != nullptr)
        return HUX_SUCCESS;
    BuffersPhysical = static_cast<UINT64*>(HUX_ALLOC(sizeof(UINT64) * Count));
    BuffersVirtual = static_cast<UINT8**>(HUX_ALLOC(sizeof(UINT8*) * Count));
    int unused = 0;
    if (BuffersPhysical == nullptr || BuffersVirtual == nullptr) {
        FreeRing(Handle, Descriptors, Physical, Count, BuffersPhysical, BuffersVirtual, Buffers, unused);
        return kAllocationFailed;
    }
    std::memset(BuffersVirtual, 0, sizeof(UINT8*) * Count);
    Buffers = Count;
    const UINT32 bytes = Handle->MaxPacketSize;
    for (UINT32 i = 0; i < Count; ++i) {
        UINT64 physical = 0;
        BuffersVirtual[i] =
            static_cast<UINT8*>(_HuxAllocateDeviceDmaMemory(Handle, bytes, 0, &physical, __FILE__, __LINE__));
        if (BuffersVirtual[i] == nullptr) {
            FreeRing(Handle, Descriptors, Physical, Count, BuffersPhysical, BuffersVirtual, Buffers, unused);
            return kAllocationFailed;
        }
        BuffersPhysical[i] = physical;
        (void)HuxKMemset(BuffersVirtual[i], 0, bytes);
    }
    return HUX_SUCCESS;
}

// Free transmit descriptors by the head and tail registers; a register at
// or beyond the ring's end leaves none.
bool FreeByHeadAndTail(HUX_ADAPTER_HANDLE Handle, const PLADD_TX_CONTROL_STRUCT& Tx, UINT32& Free) {
    const UINT32 tail = _HuxReadMacReg(Handle, kTdt);
    const UINT32 head = _HuxReadMacReg(Handle, kTdh);
    if (tail >= Tx.TxDescCount || head >= Tx.TxDescCount)
        return false;
    Free = head > tail ? head - tail : Tx.TxDescCount - (tail - head);
    return true;
}

} // namespace

// ---- allocation and freeing ------------------------------------------------------------------

HUX_STATUS HuxSorvelAllocateTransmitResources(HUX_ADAPTER_HANDLE Handle, UINT32 Count, void*) {
    HUX_PLADD_INTERFACE* pladd = SorvelInterfaceOf(Resolve(Handle));
    if (pladd == nullptr)
        return kHandleInvalid;
    if (Count == 0 || Count == 0xFFFFFFFFu)
        Count = 64;
    HuxMaskedDebugPrint(kRingMask, "Allocating %d TX resources\n", static_cast<int>(Count));
    PLADD_TX_CONTROL_STRUCT& tx = pladd->TxControl;
    return AllocateRing(Handle, Count, tx.TxDescVirtual, tx.TxDescPhysical, tx.TxDescCount, tx.TxBuffersPhysical,
                        tx.TxBuffersVirtual, tx.TxBuffersCount);
}

HUX_STATUS HuxSorvelAllocateReceiveResources(HUX_ADAPTER_HANDLE Handle, UINT32 Count, void*) {
    HUX_PLADD_INTERFACE* pladd = SorvelInterfaceOf(Resolve(Handle));
    if (pladd == nullptr)
        return kHandleInvalid;
    if (Count == 0 || Count == 0xFFFFFFFFu)
        Count = 64;
    HuxMaskedDebugPrint(kRingMask, "Allocating rx descriptor ring\n");
    HuxMaskedDebugPrint(kRingMask, "Allocating %d receive resources\n", static_cast<int>(Count));
    PLADD_RX_CONTROL_STRUCT& rx = pladd->RxControl;
    return AllocateRing(Handle, Count, rx.RxDescVirtual, rx.RxDescPhysical, rx.RxDescCount, rx.RxBuffersPhysical,
                        rx.RxBuffersVirtual, rx.RxNumBuffers);
}

HUX_STATUS HuxSorvelFreeTransmitResources(HUX_ADAPTER_HANDLE Handle) {
    HUX_PLADD_INTERFACE* pladd = SorvelInterfaceOf(Resolve(Handle));
    if (pladd == nullptr)
        return HUX_SUCCESS;
    HuxMaskedDebugPrint(kRingMask, "Freeing TX Resources\n");
    PLADD_TX_CONTROL_STRUCT& tx = pladd->TxControl;
    // The unit stops fetching before its ring goes.
    if (tx.TxDescVirtual != nullptr)
        (void)HuxSorvelSetTransmitUnit(Handle, FALSE);
    FreeRing(Handle, tx.TxDescVirtual, tx.TxDescPhysical, tx.TxDescCount, tx.TxBuffersPhysical, tx.TxBuffersVirtual,
             tx.TxBuffersCount, tx);
    tx.TxOldestUsedDesc = tx.TxNextAvailDesc = tx.TxNumDescAvail = 0;
    return HUX_SUCCESS;
}

HUX_STATUS HuxSorvelFreeReceiveResources(HUX_ADAPTER_HANDLE Handle) {
    HUX_PLADD_INTERFACE* pladd = SorvelInterfaceOf(Resolve(Handle));
    if (pladd == nullptr)
        return HUX_SUCCESS;
    HuxMaskedDebugPrint(kRingMask, "Freeing RX Resources\n");
    PLADD_RX_CONTROL_STRUCT& rx = pladd->RxControl;
    if (rx.RxDescVirtual != nullptr)
        (void)HuxSorvelSetReceiveUnit(Handle, FALSE);
    FreeRing(Handle, rx.RxDescVirtual, rx.RxDescPhysical, rx.RxDescCount, rx.RxBuffersPhysical, rx.RxBuffersVirtual,
             rx.RxNumBuffers, rx);
    rx.RxDescTailIndex = rx.RxDescDoneCount = 0;
    return HUX_SUCCESS;
}

// ---- programming at start -----------------------------------------------------------------------

void _HuxSorvelSetupReceiveStructures(HUX_ADAPTER_STRUCTURE* Adapter) {
    PLADD_RX_CONTROL_STRUCT& rx = SorvelInterfaceOf(Adapter)->RxControl;
    if (rx.RxDescVirtual == nullptr || rx.RxBuffersPhysical == nullptr)
        return;
    rx.RxDescTailIndex = 0;
    rx.RxDescDoneCount = 0;
    for (UINT32 i = 0; i < rx.RxDescCount; ++i) {
        HUX_GENERIC_DESCRIPTOR d{};
        d.LowPart = rx.RxBuffersPhysical[i];
        Store(&rx.RxDescVirtual[i], d, kLowAsQuadword);
    }
    (void)HuxWriteMacRegister32(Adapter, kRdbal, static_cast<UINT32>(rx.RxDescPhysical));
    (void)HuxWriteMacRegister32(Adapter, kRdbah, static_cast<UINT32>(rx.RxDescPhysical >> 32));
    (void)HuxWriteMacRegister32(Adapter, kRdlen, rx.RxDescCount * sizeof(HUX_GENERIC_DESCRIPTOR));
    (void)HuxWriteMacRegister32(Adapter, kRdh, 0);
    (void)HuxWriteMacRegister32(Adapter, kRdt, rx.RxDescCount - 1);
}

void _HuxSorvelSetupTransmitStructures(HUX_ADAPTER_STRUCTURE* Adapter) {
    PLADD_TX_CONTROL_STRUCT& tx = SorvelInterfaceOf(Adapter)->TxControl;
    if (tx.TxDescVirtual == nullptr)
        return;
    (void)HuxKMemset(tx.TxDescVirtual, 0, tx.TxDescCount * sizeof(HUX_GENERIC_DESCRIPTOR));
    tx.TxOldestUsedDesc = tx.TxNextAvailDesc = 0;
    tx.TxNumDescAvail = tx.TxDescCount;
    (void)HuxWriteMacRegister32(Adapter, kTdbal, static_cast<UINT32>(tx.TxDescPhysical));
    (void)HuxWriteMacRegister32(Adapter, kTdbah, static_cast<UINT32>(tx.TxDescPhysical >> 32));
    (void)HuxWriteMacRegister32(Adapter, kTdlen, tx.TxDescCount * sizeof(HUX_GENERIC_DESCRIPTOR));
    (void)HuxWriteMacRegister32(Adapter, kTdh, 0);
    (void)HuxWriteMacRegister32(Adapter, kTdt, 0);
}

HUX_STATUS _HuxSorvelSetupTxRxResources(HUX_ADAPTER_STRUCTURE* Adapter) {
    _HuxSorvelSetupReceiveStructures(Adapter);
    _HuxSorvelSetupTransmitStructures(Adapter);
    return HUX_SUCCESS;
}

// ---- transmit -----------------------------------------------------------------------------------------

HUX_STATUS _HuxSorvelGetTransmitResourceCountOnQueue(HUX_ADAPTER_HANDLE Handle, UINT32, UINT32* Count) {
    HUX_ADAPTER_STRUCTURE* adapter = Resolve(Handle);
    HUX_PLADD_INTERFACE* pladd = SorvelInterfaceOf(adapter);
    if (pladd == nullptr)
        return kHandleInvalid;
    if (Count == nullptr)
        return HUX_INVALID_PARAMETER;
    PLADD_TX_CONTROL_STRUCT& tx = pladd->TxControl;
    if (tx.TxDescVirtual == nullptr)
        return kResourceUnavailable;
    if (adapter->TxResourceMethod == HUX_RESOURCE_WRITEBACK) {
        // The clean descriptors from the next to fill on: all zero, or done.
        UINT32 clean = 0;
        for (UINT32 i = 0; i < tx.TxDescCount; ++i) {
            const UINT32 index = (tx.TxNextAvailDesc + i) % tx.TxDescCount;
            const HUX_GENERIC_DESCRIPTOR d = Fetch(&tx.TxDescVirtual[index], kAllDwords);
            if (!(d.LowPart == 0 && d.HighPart == 0) && !Done(d)) {
                HuxMaskedDebugPrint(kRingMask, "Desc index %d not clean, TX resources available: %d\n",
                                    static_cast<int>(index), static_cast<int>(clean));
                break;
            }
            ++clean;
        }
        *Count = clean;
        return HUX_SUCCESS;
    }
    UINT32 free = 0;
    if (!FreeByHeadAndTail(Handle, tx, free))
        return kResourceUnavailable;
    *Count = free;
    return HUX_SUCCESS;
}

HUX_STATUS _HuxSorvelTransmitDataAndDescriptorOnQueue(HUX_ADAPTER_HANDLE Handle, UINT32 Queue, void* Data,
                                                      UINT32 Length, UINT32*, void* Descriptor) {
    HUX_ADAPTER_STRUCTURE* adapter = Resolve(Handle);
    HUX_PLADD_INTERFACE* pladd = SorvelInterfaceOf(adapter);
    if (pladd == nullptr)
        return kHandleInvalid;
    if (Descriptor == nullptr || (Data == nullptr && Length != 0))
        return HUX_INVALID_PARAMETER;
    PLADD_TX_CONTROL_STRUCT& tx = pladd->TxControl;
    if (tx.TxDescVirtual == nullptr)
        return kResourceUnavailable;
    UINT32 free = 0;
    if (_HuxSorvelGetTransmitResourceCountOnQueue(Handle, Queue, &free) != 0 || free <= 2 ||
        tx.TxNextAvailDesc >= tx.TxDescCount || tx.TxBuffersVirtual[tx.TxNextAvailDesc] == nullptr)
        return kResourceUnavailable;
    tx.TxNumDescAvail = free;
    HUX_GENERIC_DESCRIPTOR d{};
    std::memcpy(&d, Descriptor, sizeof(d));
    const bool data = (Dword(d, 2) & kTypeMask) != 0 && Data != nullptr;
    if (data) {
        // A frame longer than the buffer is refused.
        if (Length > adapter->MaxPacketSize)
            return HUX_INVALID_PARAMETER;
        (void)HuxUtoKMemcpy(tx.TxBuffersVirtual[tx.TxNextAvailDesc], Data, Length);
        d.LowPart = tx.TxBuffersPhysical[tx.TxNextAvailDesc];
        SetDword(d, 2, Dword(d, 2) | Length);
    }
    Store(&tx.TxDescVirtual[tx.TxNextAvailDesc], d, data ? kLowAsQuadword : kAllDwords);
    tx.TxNextAvailDesc = (tx.TxNextAvailDesc + 1) % tx.TxDescCount;
    (void)HuxWriteMacRegister32(Handle, kTdt, tx.TxNextAvailDesc);
    return HUX_SUCCESS;
}

HUX_STATUS _HuxSorvelTransmitDataOnQueue(HUX_ADAPTER_HANDLE Handle, UINT32 Queue, void* Data, UINT32 Length,
                                         UINT32* Flags) {
    HUX_GENERIC_DESCRIPTOR d{};
    const bool end = Flags == nullptr || (*reinterpret_cast<const UINT8*>(Flags) & 1u) != 0;
    SetDword(d, 2, end ? kSendCommand : kSendMoreCommand);
    return _HuxSorvelTransmitDataAndDescriptorOnQueue(Handle, Queue, Data, Length, Flags, &d);
}

HUX_STATUS _HuxSorvelTransmitDescriptorOnQueue(HUX_ADAPTER_HANDLE Handle, UINT32 Queue, void* Descriptor) {
    return _HuxSorvelTransmitDataAndDescriptorOnQueue(Handle, Queue, nullptr, 0, nullptr, Descriptor);
}

HUX_STATUS _HuxSorvelTransmitDataOnQueueAndConfirm(HUX_ADAPTER_HANDLE Handle, UINT32 Queue, void* Data, UINT32 Length,
                                                   UINT32 Timeout, UINT32* Flags) {
    const HUX_STATUS status = _HuxSorvelTransmitDataOnQueue(Handle, Queue, Data, Length, Flags);
    if (status != 0)
        return status;
    PLADD_TX_CONTROL_STRUCT& tx = SorvelInterfaceOf(Handle)->TxControl;
    const UINT32 sent = (tx.TxNextAvailDesc + tx.TxDescCount - 1) % tx.TxDescCount;
    for (UINT32 poll = 0; poll < Timeout; ++poll) {
        if (Done(Fetch(&tx.TxDescVirtual[sent], kAllDwords)))
            return HUX_SUCCESS;
        HuxDelayMicroseconds(1);
    }
    return kTransmitTimedOut;
}

HUX_STATUS _HuxSorvelLoadPackets(HUX_ADAPTER_HANDLE Handle, UINT32 Queue, void* Buffer, UINT32 BufferSize,
                                 UINT32 PacketSize, UINT32* PacketCount) {
    HUX_ADAPTER_STRUCTURE* adapter = Resolve(Handle);
    HUX_PLADD_INTERFACE* pladd = SorvelInterfaceOf(adapter);
    if (pladd == nullptr)
        return kHandleInvalid;
    if (PacketCount == nullptr || Buffer == nullptr || PacketSize > BufferSize || PacketSize > adapter->MaxPacketSize)
        return HUX_INVALID_PARAMETER;
    PLADD_TX_CONTROL_STRUCT& tx = pladd->TxControl;
    if (tx.TxDescVirtual == nullptr)
        return kResourceUnavailable;
    UINT32 free = 0;
    const HUX_STATUS counted = _HuxSorvelGetTransmitResourceCountOnQueue(Handle, Queue, &free);
    if (counted != 0)
        return counted;
    if (*PacketCount > free)
        *PacketCount = free;
    // The tail is the device's word: one at or past the ring's end indexes
    // no descriptor (the write-back count never reads it).
    UINT32 index = _HuxReadMacReg(Handle, kTdt);
    if (index >= tx.TxDescCount)
        return kResourceUnavailable;
    UINT32 offset = 0;
    for (UINT32 i = 0; i < *PacketCount && i < tx.TxDescCount; ++i) {
        // A packet that would run past the caller's buffer starts it again.
        if (offset + PacketSize > BufferSize)
            offset = 0;
        (void)HuxUtoKMemcpy(tx.TxBuffersVirtual[index], static_cast<const UINT8*>(Buffer) + offset, PacketSize);
        HUX_GENERIC_DESCRIPTOR d{};
        d.LowPart = tx.TxBuffersPhysical[index];
        SetDword(d, 2, PacketSize | kSendCommand);
        Store(&tx.TxDescVirtual[index], d, kLowAsQuadword);
        index = (index + 1) % tx.TxDescCount;
        offset += PacketSize;
    }
    return HUX_SUCCESS;
}

HUX_STATUS _HuxSorvelTransmitPackets(HUX_ADAPTER_HANDLE Handle, UINT32 Queue, void* Buffer, UINT32 BufferSize,
                                     UINT32 PacketSize, UINT32* PacketCount) {
    HUX_PLADD_INTERFACE* pladd = SorvelInterfaceOf(Resolve(Handle));
    if (pladd == nullptr)
        return kHandleInvalid;
    if (PacketCount == nullptr)
        return HUX_INVALID_PARAMETER;
    PLADD_TX_CONTROL_STRUCT& tx = pladd->TxControl;
    if (tx.TxDescVirtual == nullptr)
        return kResourceUnavailable;
    HUX_STATUS status = HUX_SUCCESS;
    if (Buffer != nullptr) {
        status = HuxLoadPackets(Handle, Queue, Buffer, BufferSize, PacketSize, PacketCount);
        HuxMaskedDebugPrint(kRingMask, "Packet Count from HuxLoadPackets = %d\n", static_cast<int>(*PacketCount));
        if (status != 0)
            return status;
    } else {
        UINT32 free = 0;
        const HUX_STATUS counted = _HuxSorvelGetTransmitResourceCountOnQueue(Handle, Queue, &free);
        if (counted != 0)
            return counted;
        if (*PacketCount > free)
            *PacketCount = free;
    }
    if (*PacketCount == tx.TxDescCount)
        --*PacketCount;
    const UINT32 tail = _HuxReadMacReg(Handle, kTdt);
    if (tail >= tx.TxDescCount)
        return kResourceUnavailable;
    const UINT32 steps = *PacketCount < tx.TxDescCount ? *PacketCount : tx.TxDescCount;
    const UINT32 next = (tail + steps) % tx.TxDescCount;
    (void)HuxWriteMacRegister32(Handle, kTdt, next);
    tx.TxNextAvailDesc = next;
    return status;
}

// ---- receive ------------------------------------------------------------------------------------------

void _HuxSorvelGiveRxDescToHardware(HUX_ADAPTER_STRUCTURE* Adapter) {
    PLADD_RX_CONTROL_STRUCT& rx = SorvelInterfaceOf(Adapter)->RxControl;
    HUX_GENERIC_DESCRIPTOR d = Fetch(&rx.RxDescVirtual[rx.RxDescTailIndex], kLowAsQuadword);
    d.HighPart = 0;
    Store(&rx.RxDescVirtual[rx.RxDescTailIndex], d, kLowAsQuadword);
    (void)HuxWriteMacRegister32(Adapter, kRdt, rx.RxDescTailIndex);
    rx.RxDescTailIndex = (rx.RxDescTailIndex + 1) % rx.RxDescCount;
}

HUX_STATUS _HuxSorvelReceiveDataAndDescriptorOnQueue(HUX_ADAPTER_HANDLE Handle, UINT32, void* Buffer, UINT32* Length,
                                                     UINT32* Flags, void* Descriptor) {
    HUX_ADAPTER_STRUCTURE* adapter = Resolve(Handle);
    HUX_PLADD_INTERFACE* pladd = SorvelInterfaceOf(adapter);
    if (pladd == nullptr)
        return kHandleInvalid;
    PLADD_RX_CONTROL_STRUCT& rx = pladd->RxControl;
    if (rx.RxDescVirtual == nullptr)
        return kResourceUnavailable;
    HUX_GENERIC_DESCRIPTOR d = Fetch(&rx.RxDescVirtual[rx.RxDescTailIndex], kLowAsQuadword);
    const UINT32 status = Dword(d, 3);
    if (Flags != nullptr)
        *Flags = status & 0x2u;
    if (Descriptor != nullptr)
        std::memcpy(Descriptor, _HuxSwapGenericDescriptor(&d), sizeof(d));
    if ((status & 0x1u) == 0)
        return kResourceUnavailable;
    if (Buffer != nullptr && Length != nullptr && *Length != 0) {
        // The length is the controller's word: it never reaches past the
        // descriptor's buffer.
        UINT32 received = Dword(d, 2) & 0xFFFFu;
        if (received > adapter->MaxPacketSize)
            received = adapter->MaxPacketSize;
        HuxMaskedDebugPrint(kRingMask, "Packet length: %d\n", static_cast<int>(received));
        if (received < *Length)
            *Length = received;
        (void)HuxKtoUMemcpy(Buffer, rx.RxBuffersVirtual[rx.RxDescTailIndex], *Length);
    }
    _HuxSorvelGiveRxDescToHardware(adapter);
    return HUX_SUCCESS;
}

HUX_STATUS _HuxSorvelReceiveDataOnQueue(HUX_ADAPTER_HANDLE Handle, UINT32 Queue, void* Buffer, UINT32* Length,
                                        UINT32* Flags) {
    return _HuxSorvelReceiveDataAndDescriptorOnQueue(Handle, Queue, Buffer, Length, Flags, nullptr);
}

HUX_STATUS _HuxSorvelGetReceiveResourceCountOnQueue(HUX_ADAPTER_HANDLE Handle, UINT32, UINT32* Count) {
    HUX_PLADD_INTERFACE* pladd = SorvelInterfaceOf(Resolve(Handle));
    if (pladd == nullptr)
        return kHandleInvalid;
    PLADD_RX_CONTROL_STRUCT& rx = pladd->RxControl;
    if (rx.RxDescVirtual == nullptr)
        return kResourceUnavailable;
    UINT32 filled = 0;
    for (UINT32 i = 0; i < rx.RxDescCount; ++i) {
        const UINT32 index = (rx.RxDescTailIndex + i) % rx.RxDescCount;
        if (!Done(Fetch(&rx.RxDescVirtual[index], kLowAsQuadword)))
            break;
        ++filled;
    }
    rx.RxDescDoneCount = filled;
    if (Count == nullptr)
        return HUX_INVALID_PARAMETER;
    *Count = filled;
    return HUX_SUCCESS;
}

// ---- switches and reports ------------------------------------------------------------------------------

namespace {

HUX_STATUS SetEnable(HUX_ADAPTER_HANDLE Handle, HUX_REGISTER Control, BOOLEAN Enable) {
    if (SorvelInterfaceOf(Resolve(Handle)) == nullptr)
        return kHandleInvalid;
    const UINT32 value = _HuxReadMacReg(Handle, Control);
    (void)HuxWriteMacRegister32(Handle, Control, Enable == TRUE ? (value | 0x2u) : (value & ~0x2u));
    return HUX_SUCCESS;
}

} // namespace

HUX_STATUS HuxSorvelSetReceiveUnit(HUX_ADAPTER_HANDLE Handle, BOOLEAN Enable) {
    return SetEnable(Handle, kRctl, Enable);
}
HUX_STATUS HuxSorvelSetTransmitUnit(HUX_ADAPTER_HANDLE Handle, BOOLEAN Enable) {
    return SetEnable(Handle, kTctl, Enable);
}

HUX_STATUS HuxSorvelSetInterrupts(HUX_ADAPTER_HANDLE Handle, BOOLEAN Enable) {
    if (Enable == TRUE)
        (void)HuxWriteMacRegister32(Handle, kIms, 0xFFFFFFFFu);
    else if (Enable == FALSE)
        (void)HuxWriteMacRegister32(Handle, kImc, 0xFFFFFFFFu);
    return HUX_SUCCESS;
}

HUX_STATUS _HuxSorvelGetTxResourceAllocationAmount(HUX_ADAPTER_HANDLE Handle, UINT32* Count) {
    HUX_PLADD_INTERFACE* pladd = SorvelInterfaceOf(Resolve(Handle));
    if (pladd == nullptr)
        return kResourceUnavailable;
    if (Count == nullptr)
        return HUX_INVALID_PARAMETER;
    *Count = pladd->TxControl.TxDescCount;
    return HUX_SUCCESS;
}

HUX_STATUS _HuxSorvelGetRxResourceAllocationAmount(HUX_ADAPTER_HANDLE Handle, UINT32* Count) {
    HUX_PLADD_INTERFACE* pladd = SorvelInterfaceOf(Resolve(Handle));
    if (pladd == nullptr)
        return kResourceUnavailable;
    if (Count == nullptr)
        return HUX_INVALID_PARAMETER;
    *Count = pladd->RxControl.RxDescCount;
    return HUX_SUCCESS;
}

HUX_STATUS HuxSorvelGetTxControlStructure(HUX_ADAPTER_HANDLE Handle, void* Record) {
    if (Record == nullptr)
        return HUX_INVALID_PARAMETER;
    HUX_PLADD_INTERFACE* pladd = SorvelInterfaceOf(Resolve(Handle));
    if (pladd == nullptr)
        return kHandleInvalid;
    std::memcpy(Record, &pladd->TxControl, sizeof(pladd->TxControl));
    return HUX_SUCCESS;
}

HUX_STATUS HuxSorvelGetRxControlStructure(HUX_ADAPTER_HANDLE Handle, void* Record) {
    if (Record == nullptr)
        return HUX_INVALID_PARAMETER;
    HUX_PLADD_INTERFACE* pladd = SorvelInterfaceOf(Resolve(Handle));
    if (pladd == nullptr)
        return kHandleInvalid;
    std::memcpy(Record, &pladd->RxControl, sizeof(pladd->RxControl));
    return HUX_SUCCESS;
}
