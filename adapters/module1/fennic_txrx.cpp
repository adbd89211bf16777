// The 100-megabit family's transmit and receive rings: the command block
// ring (frames go out as transmit commands, fennic_i_command.cpp) and the
// ring of receive frame descriptors, their allocation, lay-out at start,
// reclaim and free counts, the receive unit, preloaded frames and the
// reports. Without a ring (the adapter opened without transmit and
// receive, or the ring freed) every routine that needs it answers
// "Resource is unavailable" and touches nothing.
#include <cstring>

#include "fennic_i.h"

using namespace hux_fennic;

namespace {

constexpr UINT32 kRingMask = 0x400;
// Used both as the alignment asked of each DMA block and as the divisor that gives kLargestRing,
// so the two stay in step: 4 GB divided by 4096 is 1,048,576 elements.
constexpr UINT32 kRingAlignment = 4096;
// The controller links its blocks and descriptors by 32-bit physical
// addresses, each on a page of its own: no ring holds more than the 4 GB
// below the links' reach has pages. A larger count is refused before the
// ring's array is sized by it (on the 32-bit build the array's bytes would
// wrap to a small block that the ring then overran).
constexpr UINT64 kLargestRing = (UINT64{1} << 32) / kRingAlignment;

// Gives null for a handle that fails validation. The entry points pass that null straight to
// FennicInterfaceOf and test only its result.
HUX_ADAPTER_STRUCTURE* Resolve(HUX_ADAPTER_HANDLE Handle) {
    return _HuxIsHandleValid(Handle) ? _HuxHandleToStructurePtr(Handle) : nullptr;
}

// Keeps the lower half of a physical address, as the link fields and the receive start command
// take 32 bits. The result names the right memory only while the address lies below 4 GB.
UINT32 Low32(UINT64 Physical) { return static_cast<UINT32>(Physical); }

// The 16-byte head of a receive frame descriptor (its buffer follows).
struct RfdHead {
    PELK_COMMAND_BLOCK_HEADER Header;
    UINT32 RbdAddress;
    // Written by the controller: the low 14 bits are the byte count, and the top two bits are
    // tested by the receive routine before a frame counts as good.
    UINT16 ActualSize;
    // The room offered to the controller in the buffer, set by the driver to kRfdBufferBytes.
    UINT16 Size;
};
// FetchHead and StoreHead copy exactly this many bytes over the start of the descriptor, so
// padding or a changed field would shift every field after it and spill into the frame buffer.
static_assert(sizeof(RfdHead) == 16);

// Descriptors are read through a copy, not through KernelVirtual directly. Only the head is taken,
// which spares copying the frame buffer just to look at the status. The copy is a snapshot, so a
// caller that waits for a change must fetch again.
RfdHead FetchHead(const PELK_RX* Element) {
    RfdHead head{};
    (void)HuxKtoUMemcpy(&head, Element->KernelVirtual, sizeof(head));
    return head;
}
// Writes all 16 bytes back, the link included. A caller therefore fetches the head first and
// changes fields in that copy, or the ring's link would be lost.
void StoreHead(const PELK_RX* Element, const RfdHead& Head) {
    (void)HuxUtoKMemcpy(Element->KernelVirtual, &Head, sizeof(Head));
}

// Makes a fresh copy on each call, which is what lets the confirm loop see the controller set the
// complete bit.
PELK_COMMAND_BLOCK_HEADER FetchBlockHeader(const PELK_CB* Element) {
    PELK_COMMAND_BLOCK_HEADER header{};
    (void)HuxKtoUMemcpy(&header, Element->KernelVirtual, sizeof(header));
    return header;
}

// The length is found by walking the links once round from the head. A null head gives 0, and a
// ring of one, whose Next is itself, gives 1. The free routines use the result as the array size,
// which holds because CloseCircle links every element of the array.
template <typename Element> UINT32 RingLength(const Element* Head) {
    if (Head == nullptr)
        return 0;
    UINT32 count = 1;
    for (const Element* e = Head->Next; e != Head && e != nullptr; e = e->Next)
        ++count;
    return count;
}

// Frees every element's DMA memory (and transmit buffers) and the array.
void FreeCbRing(HUX_ADAPTER_HANDLE Handle, PELK_CB* Head, UINT32 Count) {
    for (UINT32 i = 0; i < Count; ++i) {
        if (Head[i].KernelVirtual != nullptr)
            _HuxFreeDeviceDmaMemory(Handle, Head[i].KernelVirtual, __FILE__, __LINE__);
        HUX_FREE(Head[i].LoadedPacket);
    }
    HUX_FREE(Head);
}

void FreeRxRing(HUX_ADAPTER_HANDLE Handle, PELK_RX* Head, UINT32 Count) {
    for (UINT32 i = 0; i < Count; ++i)
        if (Head[i].KernelVirtual != nullptr)
            _HuxFreeDeviceDmaMemory(Handle, Head[i].KernelVirtual, __FILE__, __LINE__);
    HUX_FREE(Head);
}

// Links the array both ways into a circle. With Count 4, element 3 gets Next (3 + 1) % 4 = 0 and
// element 0 gets Previous (0 + 4 - 1) % 4 = 3. Adding Count before subtracting keeps the unsigned
// sum from wrapping below zero. Count must not be 0; the allocators have replaced that with a
// default by then.
template <typename Element> void CloseCircle(Element* Array, UINT32 Count) {
    for (UINT32 i = 0; i < Count; ++i) {
        Array[i].Next = &Array[(i + 1) % Count];
        Array[i].Previous = &Array[(i + Count - 1) % Count];
    }
}

} // namespace

// ---- allocation and freeing ------------------------------------------------------------------

HUX_STATUS _HuxFennicAllocateTransmitResources(HUX_ADAPTER_HANDLE Handle, UINT32 Count, void*) {
    HUX_PELK_INTERFACE* pelk = FennicInterfaceOf(Resolve(Handle));
    if (pelk == nullptr)
        return kHandleInvalid;
    // Both 0 and all ones ask for the default size. This comes before the upper limit is tested,
    // or all ones would be refused as too large.
    if (Count == 0 || Count == 0xFFFFFFFFu)
        Count = kDefaultCommandBlocks;
    // A count no ring can have leaves the ring there as it is.
    if (Count > kLargestRing)
        return kAllocationFailed;
    // A ring allocated again replaces the one there.
    if (pelk->CbRingHead != nullptr)
        (void)_HuxFennicFreeTransmitResources(Handle);
    // From here until the new ring is complete the interface has no ring. If a later step fails,
    // the old ring is already gone and the pointers stay null, so other routines see that there is
    // none.
    pelk->CbToCleanUp = pelk->CbToSend = nullptr;
    auto* ring = static_cast<PELK_CB*>(HUX_ALLOC(static_cast<size_t>(sizeof(PELK_CB)) * Count));
    if (ring == nullptr)
        return kAllocationFailed;
    // The zeroes matter to the failure path below, which frees over the full Count and tells
    // filled elements from untouched ones by their null pointers.
    std::memset(ring, 0, sizeof(PELK_CB) * Count);
    HuxMaskedDebugPrint(kRingMask, "Allocating %d command block descriptors\n", static_cast<int>(Count));
    CloseCircle(ring, Count);
    for (UINT32 i = 0; i < Count; ++i) {
        UINT64 physical = 0;
        ring[i].KernelVirtual = static_cast<PELK_COMMAND_BLOCK*>(
            _HuxAllocateDeviceDmaMemory(Handle, kBlockBytes, kRingAlignment, &physical, __FILE__, __LINE__));
        // An ordinary memory buffer beside the DMA block. It holds a preloaded frame until
        // _HuxFennicTransmitPackets sends it.
        ring[i].LoadedPacket = static_cast<UINT8*>(HUX_ALLOC(kBlockBytes));
        // Either allocation may have failed while the other succeeded, so the whole ring is
        // released, including the half-filled element, and nothing has been published in the
        // interface yet.
        if (ring[i].KernelVirtual == nullptr || ring[i].LoadedPacket == nullptr) {
            HuxMaskedDebugPrint(kRingMask, "CB resource allocation failed.\n");
            FreeCbRing(Handle, ring, Count);
            return kAllocationFailed;
        }
        ring[i].KernelPhysical = physical;
        (void)HuxKMemset(ring[i].KernelVirtual, 0, kBlockBytes);
    }
    // Published only once every element has its memory. CbToSend equal to CbToCleanUp means that
    // no block is waiting to be reclaimed. The links inside the blocks are not written here;
    // _HuxFennicSetupTransmitStructures does that.
    pelk->CbRingHead = pelk->CbToCleanUp = pelk->CbToSend = ring;
    HuxMaskedDebugPrint(kRingMask, "CB descriptor ring at physical addr: 0x%08X'%08X\n",
                        static_cast<UINT32>(ring->KernelPhysical >> 32), Low32(ring->KernelPhysical));
    return HUX_SUCCESS;
}

// Follows the same course as the transmit allocation: default size, upper limit, release of the
// old ring, then a zeroed array with one DMA descriptor for each element. A refused count leaves
// the old ring in place; a failure after that leaves none.
HUX_STATUS _HuxFennicAllocateReceiveResources(HUX_ADAPTER_HANDLE Handle, UINT32 Count, void*) {
    HUX_PELK_INTERFACE* pelk = FennicInterfaceOf(Resolve(Handle));
    if (pelk == nullptr)
        return kHandleInvalid;
    if (Count == 0 || Count == 0xFFFFFFFFu)
        Count = kDefaultReceiveDescriptors;
    if (Count > kLargestRing)
        return kAllocationFailed;
    if (pelk->RxRingHead != nullptr)
        (void)_HuxFennicFreeReceiveResources(Handle);
    pelk->RxToProcess = nullptr;
    auto* ring = static_cast<PELK_RX*>(HUX_ALLOC(sizeof(PELK_RX) * Count));
    if (ring == nullptr)
        return kAllocationFailed;
    std::memset(ring, 0, sizeof(PELK_RX) * Count);
    HuxMaskedDebugPrint(kRingMask, "Allocating %d receive resources\n", static_cast<int>(Count));
    CloseCircle(ring, Count);
    for (UINT32 i = 0; i < Count; ++i) {
        UINT64 physical = 0;
        ring[i].KernelVirtual = static_cast<PELK_RFD*>(
            _HuxAllocateDeviceDmaMemory(Handle, kRfdBytes, kRingAlignment, &physical, __FILE__, __LINE__));
        if (ring[i].KernelVirtual == nullptr) {
            HuxMaskedDebugPrint(kRingMask, "RX resource allocation failed.\n");
            FreeRxRing(Handle, ring, Count);
            return kAllocationFailed;
        }
        ring[i].KernelPhysical = physical;
        (void)HuxKMemset(ring[i].KernelVirtual, 0, kRfdBytes);
    }
    // The descriptors are still all zeroes at this point. They need
    // _HuxFennicSetupReceiveStructures to give them links and sizes before the receive unit is
    // started on them.
    pelk->RxRingHead = pelk->RxToProcess = ring;
    HuxMaskedDebugPrint(kRingMask, "RX descriptor ring at physical addr: 0x%08X'%08X\n",
                        static_cast<UINT32>(ring->KernelPhysical >> 32), Low32(ring->KernelPhysical));
    return HUX_SUCCESS;
}

// Freeing a ring that is not there counts as success, so the call may be repeated. The command
// unit has to be stopped while the ring still exists, because the stop itself is carried out
// through a command block.
HUX_STATUS _HuxFennicFreeTransmitResources(HUX_ADAPTER_HANDLE Handle) {
    HUX_PELK_INTERFACE* pelk = FennicInterfaceOf(Resolve(Handle));
    if (pelk == nullptr) {
        HuxMaskedDebugPrint(kRingMask, "_HuxFennicFreeTransmitResources: Handle is not valid\n");
        return kHandleInvalid;
    }
    if (pelk->CbRingHead == nullptr)
        return HUX_SUCCESS;
    // A running command unit is stopped before its blocks go, and the
    // adapter counts as not started until it has a ring again.
    if (pelk->CommandUnitRunning)
        (void)_HuxFennicSetTransmitUnit(Handle, FALSE);
    // Counted before anything is released, since the count is read from the links inside the
    // array.
    const UINT32 count = RingLength(pelk->CbRingHead);
    HuxMaskedDebugPrint(kRingMask, "_HuxFennicFreeTransmitResources: freeing virtual memory.\n");
    FreeCbRing(Handle, pelk->CbRingHead, count);
    // Cleared pointers are how the other routines learn that the ring is gone, so none of the
    // three may keep its old value.
    pelk->CbRingHead = pelk->CbToCleanUp = pelk->CbToSend = nullptr;
    pelk->CommandUnitRunning = FALSE;
    pelk->AdapterStarted = FALSE;
    return HUX_SUCCESS;
}

HUX_STATUS _HuxFennicFreeReceiveResources(HUX_ADAPTER_HANDLE Handle) {
    HUX_PELK_INTERFACE* pelk = FennicInterfaceOf(Resolve(Handle));
    if (pelk == nullptr) {
        HuxMaskedDebugPrint(kRingMask, "_HuxFennicFreeReceiveResources: Handle is not valid\n");
        return kHandleInvalid;
    }
    if (pelk->RxRingHead == nullptr)
        return HUX_SUCCESS;
    // The receive unit stops writing into the ring before it goes.
    if (pelk->ReceiveUnitRunning) {
        (void)_HuxFennicCsrIssueCommand(Handle, kRuAbort, 0);
        // The flag is cleared whatever the abort command answered, as the ring is released in any
        // case.
        pelk->ReceiveUnitRunning = FALSE;
    }
    const UINT32 count = RingLength(pelk->RxRingHead);
    HuxMaskedDebugPrint(kRingMask, "_HuxFennicFreeReceiveResources: freeing virtual memory.\n");
    FreeRxRing(Handle, pelk->RxRingHead, count);
    pelk->RxRingHead = pelk->RxToProcess = nullptr;
    return HUX_SUCCESS;
}

// ---- lay-out at start ----------------------------------------------------------------------------

void _HuxFennicDebugPrintTransmitRing(HUX_ADAPTER_STRUCTURE* Adapter) {
    HUX_PELK_INTERFACE* pelk = FennicInterfaceOf(Adapter);
    if (pelk == nullptr || pelk->CbRingHead == nullptr || !_HuxDebugMaskActive(kRingMask))
        return;
    HuxMaskedDebugPrint(kRingMask, "Tx pointers: CbToSend=%8p, CbToCleanUp=%8p\n", static_cast<void*>(pelk->CbToSend),
                        static_cast<void*>(pelk->CbToCleanUp));
    int index = 0;
    const PELK_CB* element = pelk->CbRingHead;
    do {
        const PELK_COMMAND_BLOCK_HEADER header = FetchBlockHeader(element);
        HuxMaskedDebugPrint(kRingMask, "Tx-%02i) Stat=%04x Cmd=%04x Link=%08x Cur=%8p Next=%8p, Phys=%08x\n", index++,
                            header.Status, header.Command, header.Link, static_cast<const void*>(element),
                            static_cast<const void*>(element->Next), Low32(element->KernelPhysical));
        element = element->Next;
    } while (element != pelk->CbRingHead);
}

// Lays out every block for a start: each is built in ordinary memory and copied over the DMA block
// whole. This wipes frames still queued and resets both ring pointers, so it belongs before the
// command unit runs.
void _HuxFennicSetupTransmitStructures(HUX_ADAPTER_STRUCTURE* Adapter) {
    HUX_PELK_INTERFACE* pelk = FennicInterfaceOf(Adapter);
    if (pelk == nullptr || pelk->CbRingHead == nullptr)
        return;
    auto* block = static_cast<PELK_COMMAND_BLOCK*>(HUX_ALLOC(sizeof(PELK_COMMAND_BLOCK)));
    if (block == nullptr)
        return;
    PELK_CB* element = pelk->CbRingHead;
    do {
        std::memset(block, 0, sizeof(*block));
        block->Transmit.TcbByteCount = 0x8000;
        // The controller follows physical links while the driver follows Next. Taking one from the
        // other makes both go round the same circle, with the last block linked to the first.
        block->Header.Link = Low32(element->Next->KernelPhysical);
        block->Transmit.TbdArray = 0xFFFFFFFFu;
        (void)HuxUtoKMemcpy(element->KernelVirtual, block, sizeof(*block));
        // Clears the byte count left from an earlier run, which reclaim would otherwise add to the
        // transmit statistics.
        element->TxBytes = 0;
        element = element->Next;
    } while (element != pelk->CbRingHead);
    HUX_FREE(block);
    pelk->CbToSend = pelk->CbToCleanUp = pelk->CbRingHead;
    _HuxFennicDebugPrintTransmitRing(Adapter);
}

// Gives each descriptor its link, an empty status and the size of its buffer, then sets
// RxToProcess to the head, which is also where _HuxFennicSetReceiveUnit starts the controller.
void _HuxFennicSetupReceiveStructures(HUX_ADAPTER_STRUCTURE* Adapter) {
    HuxMaskedDebugPrint(kRingMask, "Entering _HuxFennicSetupReceiveStructures\n");
    HUX_PELK_INTERFACE* pelk = FennicInterfaceOf(Adapter);
    if (pelk == nullptr || pelk->RxRingHead == nullptr)
        return;
    auto* rfd = static_cast<PELK_RFD*>(HUX_ALLOC(sizeof(PELK_RFD)));
    if (rfd == nullptr)
        return;
    PELK_RX* element = pelk->RxRingHead;
    do {
        std::memset(rfd, 0, sizeof(*rfd));
        rfd->RbdAddress = 0xFFFFFFFFu;
        rfd->Size = static_cast<UINT16>(kRfdBufferBytes);
        rfd->Header.Link = Low32(element->Next->KernelPhysical);
        // Only the last descriptor carries the end mark, so the controller stops there and does
        // not run round into frames not yet read. _HuxFennicReturnRfdToRfa later moves the mark
        // along as descriptors are emptied.
        rfd->Header.Command = element->Next == pelk->RxRingHead ? kCbEndOfList : 0;
        (void)HuxUtoKMemcpy(element->KernelVirtual, rfd, sizeof(*rfd));
        element = element->Next;
    } while (element != pelk->RxRingHead);
    HUX_FREE(rfd);
    pelk->RxToProcess = pelk->RxRingHead;
}

// ---- transmit ----------------------------------------------------------------------------------------

HUX_STATUS _HuxFennicTransmitFrame(HUX_ADAPTER_HANDLE Handle, PELK_COMMAND_BLOCK* Block, void* Data, UINT32 Length) {
    HUX_PELK_INTERFACE* pelk = FennicInterfaceOf(Handle);
    const UINT32 count = Length < kLargestFrame ? Length : kLargestFrame;
    if (Data != nullptr && count != 0)
        std::memcpy(Block->Transmit.ImmediateData, Data, count);
    Block->Header.Command = kCbTransmit;
    // The count shares its field with the top bit. A 100-byte frame gives 0x64 | 0x8000 = 0x8064,
    // and the threshold below becomes 100 >> 3 = 12.
    Block->Transmit.TcbByteCount = static_cast<UINT16>(count | 0x8000u);
    Block->Transmit.TbdArray = 0xFFFFFFFFu;
    Block->Transmit.Threshold = static_cast<UINT8>(count >> 3);
    Block->Transmit.TbdNumber = 1;
    // Remembered on the ring element, not in the block, so that reclaim can add it to the
    // statistics once the controller has completed the frame.
    pelk->CbToSend->TxBytes = count;
    return count < Length ? kFrameClipped : HUX_SUCCESS;
}

HUX_STATUS _HuxFennicTransmitDataOnQueue(HUX_ADAPTER_HANDLE Handle, UINT32, void* Data, UINT32 Length, UINT32*) {
    HUX_PELK_INTERFACE* pelk = FennicInterfaceOf(Resolve(Handle));
    if (pelk == nullptr)
        return kHandleInvalid;
    // Null data is refused only together with a length; a null pointer with length 0 passes.
    if (Data == nullptr && Length != 0)
        return HUX_INVALID_PARAMETER;
    // This also covers a missing ring, because freeing the ring clears CommandUnitRunning.
    if (!pelk->CommandUnitRunning) {
        HuxMaskedDebugPrint(kRingMask, "_HuxFennicTransmitData: HUX_ADAPTER_START_REQUIRED!!!\n");
        return kStartRequired;
    }
    // Finished blocks come back to the ring only when the free count is
    // asked for; a transmit that finds the ring short asks first, so that
    // a sender that never asks is not refused once every block was used.
    if (_HuxFennicFreeCommandBlocks(pelk) < 3) {
        // The number is not used; the call is made for its side effect of reclaiming completed
        // blocks.
        UINT32 free_blocks = 0;
        (void)_HuxFennicGetTransmitResourceCountOnQueue(Handle, 0, &free_blocks);
    }
    return _HuxFennicExecuteCb(Handle, Data, Length, _HuxFennicTransmitFrame);
}

// Sends the frame and then polls its block about once a microsecond, at most Timeout times. With a
// Timeout of 0 the status is never looked at and the answer is kTransmitTimedOut. A timeout does
// not withdraw the frame: its block stays in the ring and may still complete later.
HUX_STATUS _HuxFennicTransmitDataOnQueueAndConfirm(HUX_ADAPTER_HANDLE Handle, UINT32 Queue, void* Data, UINT32 Length,
                                                   UINT32 Timeout, UINT32* Flags) {
    HUX_PELK_INTERFACE* pelk = FennicInterfaceOf(Resolve(Handle));
    if (pelk == nullptr)
        return kHandleInvalid;
    const HUX_STATUS status = _HuxFennicTransmitDataOnQueue(Handle, Queue, Data, Length, Flags);
    if (status != 0)
        return status;
    // Relies on CbToSend having moved on to the next block once the frame was queued, which makes
    // the one before it the block just sent. It is held in a local so that the loop keeps watching
    // the same block.
    const PELK_CB* sent = pelk->CbToSend->Previous;
    for (UINT32 poll = 0; poll < Timeout; ++poll) {
        if (FetchBlockHeader(sent).Status & kCbComplete)
            return HUX_SUCCESS;
        HuxDelayMicroseconds(1);
    }
    return kTransmitTimedOut;
}

// ---- free blocks and reclaim -----------------------------------------------------------------------

HUX_STATUS _HuxFennicGetTransmitResourceCount(HUX_ADAPTER_HANDLE Handle, UINT32* Count) {
    return _HuxFennicGetTransmitResourceCountOnQueue(Handle, 0, Count);
}

// Reclaims as well as counts. It searches back from the last block handed over for the newest
// completed one, then cleans the blocks before it. This is where TotalBytesTransmitted grows, so
// that figure lags behind until somebody asks for the count.
HUX_STATUS _HuxFennicGetTransmitResourceCountOnQueue(HUX_ADAPTER_HANDLE Handle, UINT32, UINT32* Count) {
    HUX_PELK_INTERFACE* pelk = FennicInterfaceOf(Resolve(Handle));
    if (pelk == nullptr)
        return kHandleInvalid;
    if (Count == nullptr)
        return HUX_INVALID_PARAMETER;
    if (pelk->CbRingHead == nullptr)
        return kResourceUnavailable;
    auto* block = static_cast<PELK_COMMAND_BLOCK*>(HUX_ALLOC(sizeof(PELK_COMMAND_BLOCK)));
    if (block == nullptr) {
        HuxMaskedDebugPrint(kRingMask, "_HuxFennicGetTransmitResourceCountOnQueue: Memory allocation failed\n");
        return kAllocationFailed;
    }
    // The newest completed block handed to the controller; it stays, as
    // the suspended unit resumes from its link.
    PELK_CB* newest = nullptr;
    // Say CbToCleanUp is block 1 and CbToSend is block 5, so 1 to 4 were handed over. The search
    // looks at 4, 3 and 2; if 3 is the first found complete, blocks 1 and 2 are cleaned and
    // CbToCleanUp becomes 3. Block 1 need not be looked at, since the newest completed block is
    // kept and nothing lies before it. With both pointers equal the loop does not run.
    for (PELK_CB* e = pelk->CbToSend->Previous; pelk->CbToSend != pelk->CbToCleanUp && e != pelk->CbToCleanUp;
         e = e->Previous) {
        if (FetchBlockHeader(e).Status & kCbComplete) {
            newest = e;
            break;
        }
    }
    if (newest != nullptr) {
        while (pelk->CbToCleanUp != newest) {
            PELK_CB* e = pelk->CbToCleanUp;
            (void)HuxKtoUMemcpy(block, e->KernelVirtual, sizeof(*block));
            if (block->Header.Status & kCbComplete)
                pelk->Statistics.TotalBytesTransmitted += e->TxBytes;
            // Cleared after it has been added, so the same bytes cannot be counted again when the
            // block is next reclaimed.
            e->TxBytes = 0;
            (void)_HuxFennicCleanCb(block);
            (void)HuxUtoKMemcpy(e->KernelVirtual, block, sizeof(*block));
            // Advanced one block at a time, after the cleaned block has been written back, so the
            // free count below covers only blocks that are ready for use.
            pelk->CbToCleanUp = e->Next;
        }
    }
    HUX_FREE(block);
    *Count = _HuxFennicFreeCommandBlocks(pelk);
    return HUX_SUCCESS;
}

// ---- the units -------------------------------------------------------------------------------------

UINT8 _HuxFennicGetReceiveUnitStatus(HUX_ADAPTER_HANDLE Handle) {
    UINT16 status = 0;
    (void)HuxReadMacRegister16(Handle, kStatus, &status);
    return static_cast<UINT8>(status & 0x3Cu);
}

HUX_STATUS _HuxFennicSetReceiveUnit(HUX_ADAPTER_HANDLE Handle, BOOLEAN Enable) {
    HUX_PELK_INTERFACE* pelk = FennicInterfaceOf(Resolve(Handle));
    if (pelk == nullptr)
        return kHandleInvalid;
    if (Enable == TRUE && !pelk->ReceiveUnitRunning) {
        if (pelk->RxRingHead == nullptr)
            return kResourceUnavailable;
        HuxMaskedDebugPrint(kRingMask, "Enabling the receive unit\n");
        // The controller is given the physical address of the ring's head, so the descriptors must
        // have been laid out before this.
        const HUX_STATUS status = _HuxFennicCsrIssueCommand(Handle, kRuStart, Low32(pelk->RxRingHead->KernelPhysical));
        HuxDelayMilliseconds(10);
        // The state is read back after the wait because the command's own answer does not show
        // that the unit came up. ReceiveUnitRunning becomes TRUE only when the register reports
        // ready.
        const UINT8 unit = _HuxFennicGetReceiveUnitStatus(Handle);
        if (unit == kRuReady) {
            pelk->ReceiveUnitRunning = TRUE;
            return status;
        }
        HuxMaskedDebugPrint(kRingMask, "RU did not start RuStatus = %02X\n", unit);
        pelk->ReceiveUnitRunning = FALSE;
        return kStartRequired;
    }
    if (Enable != TRUE && pelk->ReceiveUnitRunning) {
        HuxMaskedDebugPrint(kRingMask, "Stopping the receive unit\n");
        const HUX_STATUS status = _HuxFennicCsrIssueCommand(Handle, kRuAbort, 0);
        HuxDelayMilliseconds(10);
        // If the unit still reports ready, the flag stays TRUE. Freeing the ring will then issue
        // the abort once more before the memory goes.
        if (_HuxFennicGetReceiveUnitStatus(Handle) == kRuReady) {
            HuxMaskedDebugPrint(kRingMask, "RU did not stop\n");
            return kStartRequired;
        }
        pelk->ReceiveUnitRunning = FALSE;
        return status;
    }
    return kHandleInvalid;
}

HUX_STATUS _HuxFennicSetTransmitUnit(HUX_ADAPTER_HANDLE Handle, BOOLEAN Enable) {
    HUX_PELK_INTERFACE* pelk = FennicInterfaceOf(Resolve(Handle));
    if (pelk == nullptr)
        return HUX_SUCCESS;
    if (Enable == TRUE) {
        if (pelk->CommandUnitRunning)
            return HUX_SUCCESS;
        if (!pelk->AdapterStarted)
            HuxMaskedDebugPrint(kRingMask, "_HuxFennicSetTransmitUnit: WARNING!!! AdapterStarted is FALSE!\n");
        HuxMaskedDebugPrint(kRingMask, "Enabling the command unit!\n");
        // CommandUnitRunning is not set in this function; the enabling path leaves that to
        // _HuxFennicIssueFirstCb.
        return _HuxFennicIssueFirstCb(Handle);
    }
    if (Enable == FALSE) {
        HuxMaskedDebugPrint(kRingMask, "Disabling the command unit!\n");
        // The stop travels through the ring as a command block with no data, using the same path
        // as a frame. That is why it must come before the ring is freed. The flag is cleared
        // afterwards whatever the status.
        const HUX_STATUS status = _HuxFennicExecuteCb(Handle, nullptr, 0, _HuxFennicDisableCommandUnit);
        pelk->CommandUnitRunning = FALSE;
        return status;
    }
    return HUX_SUCCESS;
}

// ---- receive -----------------------------------------------------------------------------------------

void _HuxFennicReturnRfdToRfa(HUX_ADAPTER_HANDLE Handle) {
    HUX_PELK_INTERFACE* pelk = FennicInterfaceOf(Handle);
    PELK_RX* element = pelk->RxToProcess;
    RfdHead head = FetchHead(element);
    head.Header.Status = 0;
    head.Header.Command = kCbEndOfList;
    head.ActualSize = 0;
    head.RbdAddress = 0xFFFFFFFFu;
    head.Size = static_cast<UINT16>(kRfdBufferBytes);
    // The new end mark is stored before the old one is taken away from the previous descriptor. In
    // the opposite order there would be a moment with no end in the list, and the controller could
    // run on into frames not yet read.
    StoreHead(element, head);
    RfdHead before = FetchHead(element->Previous);
    before.Header.Command = 0;
    StoreHead(element->Previous, before);
}

// When the controller has used up its descriptors it sits in the no-resources state until it is
// started again. The restart is at RxToProcess, so that descriptor has to be empty when this is
// called.
void _HuxFennicCheckReceiveNoResources(HUX_ADAPTER_HANDLE Handle) {
    HUX_PELK_INTERFACE* pelk = FennicInterfaceOf(Handle);
    if (_HuxFennicGetReceiveUnitStatus(Handle) != kRuNoResources)
        return;
    HuxMaskedDebugPrint(kRingMask, "RNR at Rx pointers: RxToProcess=%8p\n", static_cast<void*>(pelk->RxToProcess));
    (void)_HuxFennicCsrIssueCommand(Handle, kRuStart, Low32(pelk->RxToProcess->KernelPhysical));
}

// Takes one frame from the ring. A frame marked bad is still copied, counted and its descriptor
// returned, with kHardwareFailure as the answer, so that one bad frame cannot block those behind
// it.
HUX_STATUS _HuxFennicReceiveDataOnQueue(HUX_ADAPTER_HANDLE Handle, UINT32, void* Buffer, UINT32* Length,
                                        UINT32* StatusFlags) {
    HUX_PELK_INTERFACE* pelk = FennicInterfaceOf(Resolve(Handle));
    if (pelk == nullptr)
        return kHandleInvalid;
    if (pelk->RxRingHead == nullptr)
        return kResourceUnavailable;
    const PELK_RX* element = pelk->RxToProcess;
    const RfdHead head = FetchHead(element);
    if ((head.Header.Status & kCbComplete) == 0) {
        _HuxFennicCheckReceiveNoResources(Handle);
        return kNoReceivePending;
    }
    // Both top bits must be set for success. An ActualSize of 0xC040 is a good frame of 0x40 = 64
    // bytes; 0x8040 has the same length but answers kHardwareFailure.
    const HUX_STATUS status = (head.ActualSize & 0xC000u) == 0xC000u ? HUX_SUCCESS : kHardwareFailure;
    if (StatusFlags != nullptr)
        *StatusFlags = head.ActualSize & 0x8000u;
    // The count is the controller's word: it never reaches past the
    // descriptor's buffer.
    UINT32 received = head.ActualSize & 0x3FFFu;
    if (received > kRfdBufferBytes)
        received = kRfdBufferBytes;
    // Length holds the caller's room on entry. With room for 1500 and 64 bytes received it comes
    // back as 64; with room for 32, only 32 bytes are copied and it stays 32. Without a buffer, or
    // with no room, the frame is dropped but its descriptor is still returned.
    if (Buffer != nullptr && Length != nullptr && *Length != 0) {
        const UINT32 copied = received < *Length ? received : *Length;
        (void)HuxKtoUMemcpy(Buffer, element->KernelVirtual->Buffer, copied);
        if (received < *Length)
            *Length = received;
    }
    pelk->Statistics.TotalBytesReceived += received;
    _HuxFennicReturnRfdToRfa(Handle);
    _HuxFennicCheckReceiveNoResources(Handle);
    // Moved on only now, because both calls above work on RxToProcess. If the controller had
    // filled the whole ring, the descriptor just returned is the one empty place where it can be
    // restarted.
    pelk->RxToProcess = pelk->RxToProcess->Next;
    return status;
}

// Counts frames waiting to be read, not empty descriptors. It changes nothing in the ring, so the
// frames remain for the receive routine.
HUX_STATUS _HuxFennicGetReceiveResourceCountOnQueue(HUX_ADAPTER_HANDLE Handle, UINT32, UINT32* Count) {
    HUX_PELK_INTERFACE* pelk = FennicInterfaceOf(Resolve(Handle));
    if (pelk == nullptr)
        return kHandleInvalid;
    if (Count == nullptr)
        return HUX_INVALID_PARAMETER;
    if (pelk->RxRingHead == nullptr)
        return kResourceUnavailable;
    UINT32 filled = 0;
    const PELK_RX* element = pelk->RxToProcess;
    // Frames arrive in ring order, so the first descriptor without the complete bit ends the
    // count. The loop's own condition ends it after one lap when every descriptor is filled.
    do {
        if ((FetchHead(element).Header.Status & kCbComplete) == 0)
            break;
        ++filled;
        element = element->Next;
    } while (element != pelk->RxToProcess);
    // With no frame waiting, RxToProcess is empty, which is the condition for restarting a
    // controller that has run out of descriptors.
    if (filled == 0)
        _HuxFennicCheckReceiveNoResources(Handle);
    *Count = filled;
    return HUX_SUCCESS;
}

// ---- preloaded frames ----------------------------------------------------------------------------

HUX_STATUS _HuxFennicLoadPackets(HUX_ADAPTER_HANDLE Handle, UINT32, void* Buffer, UINT32 BufferSize, UINT32 PacketSize,
                                 UINT32* PacketCount) {
    HUX_ADAPTER_STRUCTURE* adapter = Resolve(Handle);
    HUX_PELK_INTERFACE* pelk = FennicInterfaceOf(adapter);
    if (pelk == nullptr)
        return kHandleInvalid;
    if (PacketCount == nullptr || Buffer == nullptr || PacketSize > adapter->MaxPacketSize || PacketSize > BufferSize)
        return HUX_INVALID_PARAMETER;
    if (pelk->CbRingHead == nullptr)
        return kResourceUnavailable;
    // Starts at 0 so that a count request which fails without storing a number leads to no packets
    // being loaded.
    UINT32 free = 0;
    (void)HuxGetTransmitResourceCount(Handle, &free);
    if (*PacketCount > free)
        *PacketCount = free;
    UINT32 offset = 0;
    // Loading begins at the next block to send but leaves CbToSend where it is.
    // _HuxFennicTransmitPackets starts from the same place, so another transmit in between would
    // make it begin at a later element.
    PELK_CB* element = pelk->CbToSend;
    for (UINT32 i = 0; i < *PacketCount; ++i) {
        // A packet that would run past the caller's buffer starts it again.
        if (offset + PacketSize > BufferSize)
            offset = 0;
        std::memcpy(element->LoadedPacket, static_cast<const UINT8*>(Buffer) + offset, PacketSize);
        element->LoadedPacketSize = PacketSize;
        // With a buffer of 250 bytes and packets of 100, the copies come from offsets 0 and 100;
        // the third would end at 300, so it starts again at 0. PacketSize was checked against
        // BufferSize, so offset 0 always fits.
        offset += PacketSize;
        element = element->Next;
    }
    return HUX_SUCCESS;
}

// With a Buffer the packets are loaded first and then sent. With a null Buffer the frames already
// held in the ring elements are sent, and BufferSize and PacketSize are ignored.
HUX_STATUS _HuxFennicTransmitPackets(HUX_ADAPTER_HANDLE Handle, UINT32 Queue, void* Buffer, UINT32 BufferSize,
                                     UINT32 PacketSize, UINT32* PacketCount) {
    HUX_PELK_INTERFACE* pelk = FennicInterfaceOf(Resolve(Handle));
    if (pelk == nullptr)
        return kHandleInvalid;
    if (PacketCount == nullptr)
        return HUX_INVALID_PARAMETER;
    if (pelk->CbRingHead == nullptr)
        return kResourceUnavailable;
    if (Buffer != nullptr) {
        const HUX_STATUS loaded = HuxLoadPackets(Handle, Queue, Buffer, BufferSize, PacketSize, PacketCount);
        HuxMaskedDebugPrint(kRingMask, "Packet Count from HuxLoadPackets = %d\n", static_cast<int>(*PacketCount));
        if (loaded != 0)
            return loaded;
    } else {
        UINT32 free = 0;
        (void)HuxGetTransmitResourceCount(Handle, &free);
        if (*PacketCount > free)
            *PacketCount = free;
        HuxMaskedDebugPrint(kRingMask, "Packet Count = %d\n", static_cast<int>(*PacketCount));
    }
    HUX_STATUS status = HUX_SUCCESS;
    // Taken before the first transmit and advanced by the loop itself, since queuing frames moves
    // CbToSend. The two go forward in step, starting at the element where loading began.
    const PELK_CB* element = pelk->CbToSend;
    for (UINT32 i = 0; i < *PacketCount; ++i) {
        status = HuxTransmitDataOnQueue(Handle, Queue, element->LoadedPacket, element->LoadedPacketSize, nullptr);
        element = element->Next;
    }
    return status;
}

// ---- reports -------------------------------------------------------------------------------------------

HUX_STATUS _HuxFennicGetTxResourceAllocationAmount(HUX_ADAPTER_HANDLE Handle, UINT32* Count) {
    HUX_PELK_INTERFACE* pelk = FennicInterfaceOf(Resolve(Handle));
    if (pelk == nullptr)
        return kHandleInvalid;
    if (pelk->CbRingHead == nullptr)
        return kResourceUnavailable;
    if (Count == nullptr)
        return HUX_INVALID_PARAMETER;
    *Count = RingLength(pelk->CbRingHead);
    return HUX_SUCCESS;
}

HUX_STATUS _HuxFennicGetRxResourceAllocationAmount(HUX_ADAPTER_HANDLE Handle, UINT32* Count) {
    HUX_PELK_INTERFACE* pelk = FennicInterfaceOf(Resolve(Handle));
    if (pelk == nullptr)
        return kHandleInvalid;
    if (pelk->RxRingHead == nullptr)
        return kResourceUnavailable;
    if (Count == nullptr)
        return HUX_INVALID_PARAMETER;
    *Count = RingLength(pelk->RxRingHead);
    return HUX_SUCCESS;
}

// Copies the driver's own record of the ring's first element, not the command block in DMA memory
// and not the element at CbToSend. Record must have room for a PELK_CB. The pointers in the copy
// are good only until the ring is freed. Without a ring the answer is kStartRequired, unlike the
// amount reports.
HUX_STATUS _HuxFennicGetTxControlStructure(HUX_ADAPTER_HANDLE Handle, void* Record) {
    if (Record == nullptr)
        return HUX_INVALID_PARAMETER;
    HUX_PELK_INTERFACE* pelk = FennicInterfaceOf(Resolve(Handle));
    if (pelk == nullptr)
        return kHandleInvalid;
    if (pelk->CbRingHead == nullptr)
        return kStartRequired;
    std::memcpy(Record, pelk->CbRingHead, sizeof(PELK_CB));
    return HUX_SUCCESS;
}

// The receive counterpart: Record needs room for a PELK_RX and gets the first element, whatever
// RxToProcess points at.
HUX_STATUS _HuxFennicGetRxControlStructure(HUX_ADAPTER_HANDLE Handle, void* Record) {
    if (Record == nullptr)
        return HUX_INVALID_PARAMETER;
    HUX_PELK_INTERFACE* pelk = FennicInterfaceOf(Resolve(Handle));
    if (pelk == nullptr)
        return kHandleInvalid;
    if (pelk->RxRingHead == nullptr)
        return kStartRequired;
    std::memcpy(Record, pelk->RxRingHead, sizeof(PELK_RX));
    return HUX_SUCCESS;
}
