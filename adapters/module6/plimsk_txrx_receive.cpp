// Receiving on a switch host-interface queue: the count of finished
// descriptors (written back, or head and tail arithmetic), one frame per
// call with its status flags (checksum indications, RSS type, VLAN tag),
// and the descriptor given back to the chip. Receive descriptors are 32
// bytes; the chip writes back the first 16.
#include <cstring>

#include "core/devicegen_i.h"
#include "os/os_i.h"
#include "plimsk_i.h"

using namespace hux_plimsk;

namespace {

// Polls a receive ring and recycles its slots one at a time, with RxDescTailIndex as the shared
// cursor that names the next slot to look at. A receive copies that slot's descriptor out of the
// ring, derives flags and data from the copy, and then re-arms the slot, which also moves the
// cursor on. The count starts from the same cursor when it walks the descriptors, but leaves it
// where it is. Everything wanted from a descriptor or its buffer has to be taken before the slot
// is re-armed.
constexpr UINT32 kRxMask = 0x20;
// Serves as both the ring stride and the size of each descriptor copy, so buffers passed in for a
// descriptor need this much room.
constexpr UINT32 kRxDescriptorBytes = 32;
// The long (32-byte) form of the core's descriptor copies.
constexpr UINT32 kLongDescriptorAccess = 4;
constexpr UINT32 kDescriptorDone = 0x1, kEndOfPacket = 0x2;
// Tested in Info(), the upper half of dword 0, unlike the two bits above, which are tested in
// Status().
constexpr UINT32 kSmallPacket = 0x8000;
// These limits only decide whether a debug message is printed; neither one stops a frame from
// being copied.
constexpr UINT32 kLargestFrame = 15360, kSmallestFrame = 15;

// A receive queue with its ring and buffers, or NULL.
PLIMSK_RX_CONTROL_STRUCT* RxQueue(HUX_ADAPTER_HANDLE Handle, UINT32 Queue) {
    HUX_PLIMSK_INTERFACE* plimsk = _HuxPlimskInterface(Handle);
    if (plimsk == nullptr || plimsk->RxControl == nullptr || Queue >= plimsk->NumberOfRxQueues)
        return nullptr;
    PLIMSK_RX_CONTROL_STRUCT* rx = &plimsk->RxControl[Queue];
    // Callers index the ring and both buffer arrays and take remainders by RxDescCount without
    // further checks, so a queue lacking any of these is refused here.
    if (rx->RxDescVirtual == nullptr || rx->RxBuffersPhysical == nullptr || rx->RxBuffersVirtual == nullptr ||
        rx->RxDescCount == 0)
        return nullptr;
    return rx;
}

// Index is not checked, so the caller must keep it below RxDescCount.
UINT8* Slot(PLIMSK_RX_CONTROL_STRUCT* Rx, UINT32 Index) { return Rx->RxDescVirtual + Index * kRxDescriptorBytes; }

// The written-back descriptor, its eight dwords.
struct WrittenBack {
    UINT32 d[8];
    UINT32 Status() const { return d[2] & 0xFFFFu; }
    UINT32 Info() const { return d[0] >> 16; } // bytes 2-3
    UINT32 Length() const { return d[3] & 0xFFFFu; }
    UINT32 Vlan() const { return d[3] >> 16; }
    // Bits 5 to 14 of Info() hold the length, just below the small-packet bit. An Info() of 0x8540
    // is a small packet with a 42-byte header: 0x8540 >> 5 is 0x42A, and the mask leaves 0x2A.
    UINT32 HeaderLength() const { return (Info() >> 5) & 0x3FFu; }
};

WrittenBack Fetch(PLIMSK_RX_CONTROL_STRUCT* Rx, UINT32 Index) {
    WrittenBack copy{};
    const void* desc = _HuxFetchGenericDescriptor(Slot(Rx, Index), copy.d, kLongDescriptorAccess, TRUE);
    WrittenBack out{};
    // The content is taken through the returned pointer rather than assumed to be in copy. The
    // result is a snapshot that stays valid after the slot is re-armed.
    std::memcpy(out.d, desc, kRxDescriptorBytes);
    return out;
}

UINT32 Read(HUX_ADAPTER_HANDLE Handle, UINT32 Reg) {
    // The read's status is dropped, so the zero here keeps the result defined if nothing is
    // stored.
    UINT32 value = 0;
    (void)HuxReadMacRegister32(Handle, Reg, &value);
    return value;
}

// The flags a written-back status gives.
UINT32 StatusFlags(UINT32 Status) {
    // Bit 0 is set whatever the status says. For example, status 0x2403 has bits 13 and 10 set and
    // gives 0x500001.
    UINT32 flags = 0x1;
    if ((Status & (1u << 13)) != 0)
        flags |= 0x100000;
    if ((Status & (1u << 10)) != 0)
        flags |= 0x400000;
    if ((Status & (1u << 15 | 1u << 12)) != 0)
        flags |= 0x40;
    if ((Status & (1u << 11 | 1u << 14)) != 0)
        flags |= 0x20;
    return flags;
}

} // namespace

HUX_STATUS _HuxPlimskGetReceiveResourceCountOnQueue(HUX_ADAPTER_HANDLE Handle, UINT32 Queue, UINT32* Count) {
    if (Count == nullptr)
        return HUX_INVALID_PARAMETER;
    PLIMSK_RX_CONTROL_STRUCT* rx = RxQueue(Handle, Queue);
    if (rx == nullptr)
        return kResourceUnavailable;
    const UINT32 count = rx->RxDescCount;
    const HUX_RESOURCE_METHOD method = Handle->RxResourceMethod;
    UINT32 done = 0;
    if (method == HUX_RESOURCE_DEFAULT || method == HUX_RESOURCE_HEAD_TAIL_MATH) {
        const UINT32 head = Read(Handle, rx->HeadOffset);
        const UINT32 tail = Read(Handle, rx->TailOffset);
        // A head or tail outside the ring names no descriptor.
        if (head < count && tail < count)
            done = tail < head ? head - tail : head + count - tail;
    } else {
        // A cursor outside the ring restarts at slot 0, the same fallback the receive uses, so
        // both begin at the same descriptor.
        UINT32 index = rx->RxDescTailIndex < count ? rx->RxDescTailIndex : 0;
        // The walk stops at the first slot not done, so finished slots beyond a gap are not
        // counted. The bound on done ends it after one lap when the whole ring is finished.
        while (done < count && (Fetch(rx, index).Status() & kDescriptorDone) != 0) {
            ++done;
            index = (index + 1) % count;
        }
    }
    rx->RxDescDoneCount = done;
    *Count = done;
    return HUX_SUCCESS;
}

// Saves the written-back descriptor if the queue keeps a store for it, arms the slot with its own
// buffer again, and returns the next index. The result 0 means either a wrap past the last slot or
// a refused queue or index.
UINT32 _HuxPlimskGiveRxDescToHardware(HUX_ADAPTER_HANDLE Handle, UINT32 Queue, UINT32 Index) {
    PLIMSK_RX_CONTROL_STRUCT* rx = RxQueue(Handle, Queue);
    if (rx == nullptr || Index >= rx->RxDescCount)
        return 0;
    // Has to come before the slot is overwritten below, since the write-back shares its memory
    // with the armed form.
    const WrittenBack written = Fetch(rx, Index);
    if (rx->RxDescStored != nullptr)
        std::memcpy(rx->RxDescStored + Index * kRxDescriptorBytes, written.d, kRxDescriptorBytes);
    // Both address words hold the buffer, the rest is zero.
    UINT32 armed[8] = {};
    const UINT64 buffer = rx->RxBuffersPhysical[Index];
    std::memcpy(&armed[0], &buffer, sizeof(buffer));
    // This copy lands on dword 2, where the status is read from. With an even buffer address the
    // done bit is therefore clear, and the slot does not look finished until the chip writes it
    // back.
    std::memcpy(&armed[2], &buffer, sizeof(buffer));
    // The armed descriptor is stored before the tail write, because the tail is what offers the
    // slot to the chip.
    _HuxReturnGenericDescriptor(Slot(rx, Index), armed, kLongDescriptorAccess, FALSE);
    (void)HuxWriteMacRegister32(Handle, rx->TailOffset, Index);
    // The register receives the slot just armed, while the cursor holds the one after it. In a
    // ring of 512, giving back slot 511 writes 511 to the register and sets the cursor to 0.
    rx->RxDescTailIndex = Index + 1 < rx->RxDescCount ? Index + 1 : 0;
    return rx->RxDescTailIndex;
}

// Needs the written-back form, as arming overwrites both dwords it reads. Type 0 leaves the flags
// and the stored hash untouched; type 5 adds 5 << 23, or 0x2800000. The hash is kept per adapter,
// not per queue, so a later packet on another queue replaces it.
HUX_STATUS _HuxPlimskCheckRssInRxDesc(HUX_ADAPTER_HANDLE Handle, UINT32, void* Descriptor, UINT32* Flags) {
    const auto* desc = static_cast<const UINT32*>(Descriptor);
    const UINT32 type = desc[0] & 0xFu;
    if (type == 0)
        return kFeatureNotEnabled;
    if (Flags != nullptr)
        *Flags |= type << 23;
    Handle->RssInfo.CurrentRssHash = desc[1];
    return HUX_SUCCESS;
}

// Takes one descriptor per call, and each output is optional. Without Data, or with no room given,
// the frame is dropped but its slot is still recycled, so the ring keeps moving.
HUX_STATUS _HuxPlimskReceiveDataAndDescriptorOnQueue(HUX_ADAPTER_HANDLE Handle, UINT32 Queue, void* Data,
                                                     UINT32* DataLength, UINT32* ReceiveFlags, void* RxDescriptor) {
    PLIMSK_RX_CONTROL_STRUCT* rx = RxQueue(Handle, Queue);
    if (rx == nullptr)
        return kResourceUnavailable;
    const UINT32 index = rx->RxDescTailIndex < rx->RxDescCount ? rx->RxDescTailIndex : 0;
    WrittenBack desc = Fetch(rx, index);
    const UINT32 status = desc.Status();
    // An unfinished slot is left as it is, cursor included, so the caller can simply call again.
    if ((status & kDescriptorDone) == 0) {
        const UINT64 physical = rx->RxDescPhysical + static_cast<UINT64>(index) * kRxDescriptorBytes;
        HuxMaskedDebugPrint(kRxMask, "%s: Resource not available (Queue = %d). Descriptor Physical:  %08X'%08X\n",
                            __func__, static_cast<int>(Queue), static_cast<UINT32>(physical >> 32),
                            static_cast<UINT32>(physical));
        return kResourceUnavailable;
    }
    const UINT32* d = desc.d;
    HuxMaskedDebugPrint(kRxMask, "Descriptor index: %02d: at [0x%08x]: %08x'%08x|%08x'%08x|%08x'%08x|%08x'%08x\n",
                        static_cast<int>(index), static_cast<UINT32>(reinterpret_cast<UINTN>(Slot(rx, index))), d[1],
                        d[0], d[3], d[2], d[5], d[4], d[7], d[6]);
    const bool small = (desc.Info() & kSmallPacket) != 0;
    HuxMaskedDebugPrint(kRxMask, "RX descriptor: status = 0x%04x, packet length = %d, hdr length = %d, small = %d\n",
                        status, static_cast<int>(desc.Length()), static_cast<int>(desc.HeaderLength()), small ? 1 : 0);
    if (ReceiveFlags != nullptr) {
        UINT32 flags = 0;
        // Only the last descriptor of a frame gets status flags and an RSS lookup. A missing bit 0
        // in the flags therefore tells the caller that more of the frame follows. If ReceiveFlags
        // is null, the stored RSS hash is not updated either.
        if ((status & kEndOfPacket) != 0) {
            flags = StatusFlags(status);
            (void)_HuxPlimskCheckRssInRxDesc(Handle, Queue, desc.d, &flags);
        }
        if (desc.Vlan() != 0) {
            HuxMaskedDebugPrint(kRxMask, "Vlan packet is identified.  VLAN Tag = 0x%04X\n", desc.Vlan());
            flags |= desc.Vlan() << 16;
        }
        *ReceiveFlags = flags;
    }
    if (Data != nullptr && DataLength != nullptr && *DataLength != 0) {
        // What is copied is cut to the caller's room and the largest packet
        // the buffers hold, a small packet's header length as well as a
        // whole packet's length.
        UINT32 length = small ? desc.HeaderLength() : desc.Length();
        if (length > *DataLength)
            length = *DataLength;
        if (length > Handle->MaxPacketSize)
            length = Handle->MaxPacketSize;
        if (small) {
            HuxMaskedDebugPrint(kRxMask, "%d) Length of the small packet = %d\n", static_cast<int>(index),
                                static_cast<int>(length));
        } else {
            HuxMaskedDebugPrint(kRxMask, "%d) Length of the packet = %d\n", static_cast<int>(index),
                                static_cast<int>(length));
            if (length > kLargestFrame)
                HuxMaskedDebugPrint(kRxMask, "Error: too large packet received (length = %d)\n",
                                    static_cast<int>(length));
            if (length < kSmallestFrame)
                HuxMaskedDebugPrint(kRxMask, "Error: too small packet received (length = %d)\n",
                                    static_cast<int>(length));
        }
        (void)HuxKtoUMemcpy(Data, rx->RxBuffersVirtual[index], length);
        *DataLength = length;
    }
    // The caller gets the snapshot, in write-back form. Giving the slot back comes last, because
    // the chip may refill the buffer as soon as the tail moves.
    if (RxDescriptor != nullptr)
        std::memcpy(RxDescriptor, desc.d, kRxDescriptorBytes);
    (void)_HuxPlimskGiveRxDescToHardware(Handle, Queue, index);
    return HUX_SUCCESS;
}

HUX_STATUS _HuxPlimskReceiveDataOnQueue(HUX_ADAPTER_HANDLE Handle, UINT32 Queue, void* Data, UINT32* DataLength,
                                        UINT32* ReceiveFlags) {
    // Goes through the general Hux entry rather than calling the function above directly; the null
    // means no descriptor copy is wanted.
    return HuxReceiveDataAndDescriptorOnQueue(Handle, Queue, Data, DataLength, ReceiveFlags, nullptr);
}

// A stub that ignores both arguments, prints its name and changes no state.
HUX_STATUS _HuxPlimskSetStoreBadPacket(HUX_ADAPTER_HANDLE, BOOLEAN) {
    HuxMaskedDebugPrint(0x10018, "Entering ***EMPTY*** %s\n", __func__);
    return kNotImplemented;
}
