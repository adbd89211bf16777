// The rings of a 10-gigabit physical function in the hardware: armed
// receive descriptors, the ring base, length, head and tail registers of
// each queue, the per-queue buffer format, the receive and transmit defaults
// the diagnostics rely on (accept everything, one buffer per frame of up to
// the buffer size), the current queues (a ring allocated on first use), the
// queue and unit enables and the round-robin transmit arbitration.
#include "core/devicegen_i.h"
#include "os/os_i.h"
#include "quorin_api.h"
#include "quorin_i.h"

using namespace hux_quorin;

namespace quorin_txrx_rings {

// One bit position serves both directions: the receive and the transmit control register of a
// queue are switched on and off with it, and _HuxQuorinIsQueueEnabled tests it for either.
constexpr UINT32 kQueueEnable = 1u << 25;
constexpr UINT32 kRxControl = 0x03000;
constexpr UINT32 kRxEnable = 0x1;
constexpr UINT32 kFilterControl = 0x05080;
constexpr UINT32 kAcceptEverything = 0x702;
constexpr UINT32 kMacControl = 0x04240;
constexpr UINT32 kMaxFrameSize = 0x04268;
constexpr UINT32 kTxDmaControl = 0x04A80;
constexpr UINT32 kTxEnable = 0x1;
constexpr UINT32 kVmolr = 0x0F000;
// Shares a register with the low half of the head word's address, so it occupies bit 0 of that
// address.
constexpr UINT32 kHeadWritebackEnable = 0x1;
constexpr UINT32 kDbcOffload = 0x100000;

// The status is dropped and value starts at 0, so a read that fails without storing anything comes
// back as 0. Callers cannot tell that from a register that holds 0, which matters where the result
// is changed and written back.
UINT32 Read(HUX_ADAPTER_HANDLE Handle, UINT32 Offset) {
    UINT32 value = 0;
    (void)HuxReadMacRegister32(Handle, Offset, &value);
    return value;
}
void Write(HUX_ADAPTER_HANDLE Handle, UINT32 Offset, UINT32 Value) {
    (void)HuxWriteMacRegister32(Handle, Offset, Value);
}

// Low and High split a physical address for register pairs of 32 bits: 0x123456780 gives Low
// 0x23456780 and High 0x1.
UINT32 Low(UINT64 Value) { return static_cast<UINT32>(Value); }
UINT32 High(UINT64 Value) { return static_cast<UINT32>(Value >> 32); }

} // namespace quorin_txrx_rings

// ---- register map ---------------------------------------------------------------------------------

UINT32 _HuxQuorinRxQueueRegister(UINT32 Queue, UINT32 Register) {
    // Queues from 64 up live in a second block whose base is already reduced by 64 * 0x40, so the
    // full queue number can be used in both. Queue 63 starts at 0x01000 + 0xFC0 = 0x01FC0, queue
    // 64 at 0x0C000 + 0x1000 = 0x0D000.
    return (Queue < 64 ? 0x01000u : 0x0C000u) + 0x40u * Queue + Register;
}
// Transmit queues form one block, so no split at 64 is needed: queue 2 starts at 0x06080.
UINT32 _HuxQuorinTxQueueRegister(UINT32 Queue, UINT32 Register) { return 0x06000u + 0x40u * Queue + Register; }
// The first 16 queues have their buffer format registers packed 4 bytes apart; from queue 16 the
// register sits inside the queue's own block at 0x14. Queue 15 gives 0x0213C, queue 16 gives
// 0x01000 + 0x400 + 0x14 = 0x01414.
UINT32 _HuxQuorinSrrctl(UINT32 Queue) {
    return Queue < 16 ? 0x02100u + 4u * Queue : _HuxQuorinRxQueueRegister(Queue, 0x14);
}

// ---- receive structures ---------------------------------------------------------------------------

void _HuxQuorinSetupReceiveStructuresPerQueueEx(HUX_ADAPTER_HANDLE Handle, UINT32 QueueNumber) {
    // A virtual function programs its ring through its own register path.
    if (Handle->VirtualAdapter.IsVirtualDevice) {
        // Nothing below runs for a virtual function, so its offsets and counters must come from
        // the called routine.
        _HuxQuorinVirtSetupReceiveStructuresPerQueue(Handle, QueueNumber);
        return;
    }
    QUORIN_RX_CONTROL_STRUCT* rx = _HuxQuorinRxQueue(Handle, QueueNumber);
    // A queue without ring or buffers has nothing to program.
    if (rx == nullptr || rx->RxDescVirtual == nullptr || rx->RxBuffersPhysical == nullptr || rx->RxDescCount == 0)
        return;
    // The offsets are kept in the control structure so that later head and tail accesses need not
    // work out the queue's block again. The head and tail writes at the end of this method already
    // use them.
    rx->TailOffset = _HuxQuorinRxQueueRegister(QueueNumber, kQuorinQueueTail);
    rx->HeadOffset = _HuxQuorinRxQueueRegister(QueueNumber, kQuorinQueueHead);
    rx->RxDescDoneCount = 0;
    // The ring holds the descriptors the hardware reads, and RxDescStored is an optional second
    // array of the same length. They are reached differently: the ring through
    // _HuxReturnGenericDescriptor, the stored array by plain assignment.
    auto* ring = static_cast<HUX_GENERIC_DESCRIPTOR*>(rx->RxDescVirtual);
    auto* stored = static_cast<HUX_GENERIC_DESCRIPTOR*>(rx->RxDescStored);
    for (UINT32 i = 0; i < rx->RxDescCount; ++i) {
        HUX_GENERIC_DESCRIPTOR desc{};
        // A ring may have more descriptors than buffers. With 512 descriptors and 256 buffers,
        // slots 256 to 511 get address 0, which also keeps the index from running past
        // RxBuffersPhysical.
        desc.LowPart = i < rx->RxNumBuffers ? rx->RxBuffersPhysical[i] : 0;
        // The advanced format gets the buffer address in both quadwords. In the other format the
        // second quadword starts at zero, so nothing from an earlier use of the ring can pass for
        // a received frame.
        desc.HighPart = rx->DescriptorType == HUX_DESC_ADVANCED ? desc.LowPart : 0;
        _HuxReturnGenericDescriptor(&ring[i], &desc, HUX_DESC_ACCESS_ALL_QUADWORDS, FALSE);
        if (stored != nullptr)
            stored[i] = HUX_GENERIC_DESCRIPTOR{};
    }
    // The control register is read and rewritten with one bit added, which leaves its other
    // settings as they were.
    const UINT32 control = _HuxQuorinRxQueueRegister(QueueNumber, kQuorinQueueControl);
    quorin_txrx_rings::Write(Handle, control,
                             quorin_txrx_rings::Read(Handle, control) | quorin_txrx_rings::kQueueEnable);
    (void)_HuxQuorinSetupRxDefaultsOnQueue(Handle, QueueNumber);
    // Base and length have to describe this ring before the tail is written, because moving the
    // tail is what offers descriptors to the hardware.
    quorin_txrx_rings::Write(Handle, _HuxQuorinRxQueueRegister(QueueNumber, kQuorinQueueBaseLow),
                             quorin_txrx_rings::Low(rx->RxDescPhysical));
    quorin_txrx_rings::Write(Handle, _HuxQuorinRxQueueRegister(QueueNumber, kQuorinQueueBaseHigh),
                             quorin_txrx_rings::High(rx->RxDescPhysical));
    // The length register counts bytes, not descriptors, at 16 bytes apiece: 512 descriptors give
    // 0x2000.
    quorin_txrx_rings::Write(Handle, _HuxQuorinRxQueueRegister(QueueNumber, kQuorinQueueLength), rx->RxDescCount * 16u);
    quorin_txrx_rings::Write(Handle, rx->HeadOffset, 0);
    // Head 0 and tail count - 1 offer the hardware all slots but the last. The gap is needed
    // because equal head and tail mean an empty ring: with 512 descriptors the tail is 511 and 511
    // slots are on offer.
    quorin_txrx_rings::Write(Handle, rx->TailOffset, rx->RxDescCount - 1u);
    // The software index starts at slot 0, where the hardware puts the first frame, and so differs
    // from the tail register just written.
    rx->RxDescTailIndex = 0;
}

// The entry point for setting up one receive queue. It picks the routine for the chip revision, so
// callers should come here and not go to the Ex variant directly, which has no revision check.
void _HuxQuorinSetupReceiveStructuresPerQueue(HUX_ADAPTER_HANDLE Handle, UINT32 QueueNumber) {
    if (_HuxQuorinIsGesmaroRev0(Handle))
        _HuxQuorinGesmaroRev0SetupReceiveStructuresPerQueue(Handle, QueueNumber);
    else
        _HuxQuorinSetupReceiveStructuresPerQueueEx(Handle, QueueNumber);
}

// Sets up queue 0 alone. Another receive queue gets its ring and registers when
// _HuxQuorinSetCurrentRxQueue first selects it.
void _HuxQuorinSetupReceiveStructures(HUX_ADAPTER_HANDLE Handle) {
    _HuxQuorinSetupReceiveStructuresPerQueue(Handle, 0);
}

// ---- transmit structures --------------------------------------------------------------------------

void _HuxQuorinWriteTransmitRegisterDefaults(HUX_ADAPTER_HANDLE Handle, QUORIN_TX_CONTROL_STRUCT* TxControl,
                                             UINT32 QueueNumber) {
    quorin_txrx_rings::Write(Handle, _HuxQuorinTxQueueRegister(QueueNumber, kQuorinQueueBaseLow),
                             quorin_txrx_rings::Low(TxControl->TxDescPhysical));
    quorin_txrx_rings::Write(Handle, _HuxQuorinTxQueueRegister(QueueNumber, kQuorinQueueBaseHigh),
                             quorin_txrx_rings::High(TxControl->TxDescPhysical));
    // In bytes, 16 to a descriptor, as on the receive side.
    quorin_txrx_rings::Write(Handle, _HuxQuorinTxQueueRegister(QueueNumber, kQuorinQueueLength),
                             TxControl->TxDescCount * 16u);
    TxControl->HeadOffset = _HuxQuorinTxQueueRegister(QueueNumber, kQuorinQueueHead);
    TxControl->TailOffset = _HuxQuorinTxQueueRegister(QueueNumber, kQuorinQueueTail);
    // Equal head and tail mean that there is nothing to send. A tail left over from earlier use
    // would make the hardware fetch the cleared descriptors.
    quorin_txrx_rings::Write(Handle, TxControl->HeadOffset, 0);
    quorin_txrx_rings::Write(Handle, TxControl->TailOffset, 0);
    // TRUE asks for the transmit side's method. Without head write-back the two address registers
    // are left untouched.
    if (HuxGetCurrentResourceMethod(Handle, TRUE) == HUX_RESOURCE_HEAD_WRITEBACK) {
        HuxMaskedDebugPrint(0x8, "Turning on head write-back feature.\n");
        // The enable flag takes bit 0 of the address, so the head word must lie at an address
        // where that bit is free. A head word at 0x123456780 gives low 0x23456781 and high 0x1.
        const UINT32 low = quorin_txrx_rings::Low(TxControl->TxHeadPhysical) | quorin_txrx_rings::kHeadWritebackEnable;
        const UINT32 high = quorin_txrx_rings::High(TxControl->TxHeadPhysical);
        quorin_txrx_rings::Write(Handle, _HuxQuorinTxQueueRegister(QueueNumber, kQuorinQueueHeadWritebackLow), low);
        quorin_txrx_rings::Write(Handle, _HuxQuorinTxQueueRegister(QueueNumber, kQuorinQueueHeadWritebackHigh), high);
        HuxMaskedDebugPrint(0x8, "Wrote 0x%X'0x%X to TDWBAH'TDWBAL \n", high, low);
    }
}

// Returns a queue to its empty state: memory and software records first, then the registers, so
// the hardware is pointed at a ring that is already clear. A queue with no ring or no buffer
// records is refused before anything is touched.
HUX_STATUS _HuxQuorinSetupTransmitStructuresPerQueue(HUX_ADAPTER_HANDLE Handle, QUORIN_TX_CONTROL_STRUCT* TxControl,
                                                     UINT32 QueueNumber) {
    if (TxControl == nullptr || TxControl->TxDescVirtual == nullptr || TxControl->BufferIndex == nullptr)
        return kResourceUnavailable;
    (void)HuxKMemset(TxControl->TxDescVirtual, 0, TxControl->TxDescCount * 16u);
    // The next slot to fill and the oldest slot in use both restart at 0, matching the head and
    // tail that the register defaults write. The whole ring counts as available.
    TxControl->TxNextAvailDesc = 0;
    TxControl->TxNumDescAvail = TxControl->TxDescCount;
    // 0xFFFFFFFF marks a slot that holds no pool buffer. Zero would not do, since 0 is a valid
    // buffer index.
    for (UINT32 i = 0; i < TxControl->TxDescCount; ++i)
        TxControl->BufferIndex[i] = 0xFFFFFFFFu;
    TxControl->TxOldestUsedDesc = 0;
    if (Handle->VirtualAdapter.IsVirtualDevice)
        _HuxQuorinVirtWriteTransmitRegisterDefaults(Handle, TxControl, QueueNumber);
    else
        _HuxQuorinWriteTransmitRegisterDefaults(Handle, TxControl, QueueNumber);
    return HUX_SUCCESS;
}

// Unlike receive, this walks the full set of transmit queues. A queue whose ring has not been
// allocated is refused by the called method; that result is dropped so the queues after it are
// still set up. A missing TxControl array ends the loop before its first pass.
void _HuxQuorinSetupTransmitStructures(HUX_ADAPTER_HANDLE Handle) {
    HUX_QUORIN_INTERFACE* quorin = _HuxQuorinInterface(Handle);
    for (UINT32 q = 0; quorin->TxControl != nullptr && q < quorin->NumberOfTxQueues; ++q)
        (void)_HuxQuorinSetupTransmitStructuresPerQueue(Handle, &quorin->TxControl[q], q);
}

// Reports success even when a queue was skipped for want of a ring, because such a queue is
// completed later, when it is selected.
HUX_STATUS _HuxQuorinSetupTxRxResources(HUX_ADAPTER_HANDLE Handle) {
    _HuxQuorinSetupReceiveStructures(Handle);
    _HuxQuorinSetupTransmitStructures(Handle);
    return HUX_SUCCESS;
}

// ---- defaults -------------------------------------------------------------------------------------

HUX_STATUS _HuxQuorinSetupRxDefaultsOnQueue(HUX_ADAPTER_HANDLE Handle, UINT32 Queue) {
    // The buffer size field counts in KiB and is capped at 16. A largest allocation of 16384 or
    // more gives 16, 8192 gives 8, and a size that is not a multiple of 1024, such as 5000, falls
    // back to 2.
    const UINT32 largest = HuxGetMaximumContiguousAllocationSize();
    UINT32 kib = 16;
    if (largest < 0x4000u)
        kib = (largest % 1024u) != 0 ? 2u : largest / 1024u;
    // The filter register belongs to the whole port, so setting up one queue opens the filters for
    // the others too.
    quorin_txrx_rings::Write(Handle, quorin_txrx_rings::kFilterControl,
                             quorin_txrx_rings::Read(Handle, quorin_txrx_rings::kFilterControl) |
                                 quorin_txrx_rings::kAcceptEverything);
    const UINT32 srrctl = _HuxQuorinSrrctl(Queue);
    const QUORIN_RX_CONTROL_STRUCT* rx = _HuxQuorinRxQueue(Handle, Queue);
    // Without a control structure the type is 0, and the buffer size is still programmed.
    const UINT32 type = rx != nullptr ? static_cast<UINT32>(rx->DescriptorType) : 0u;
    // The size field (bits 0 to 5), bits 8 to 13 and the type field (bits 25 and 26) are cleared
    // first, because OR alone would mix old and new values: an old size of 16 with a new size of 8
    // would read 24. The enum's numeric value goes straight into the register, so renumbering
    // HUX_DESCRIPTOR_TYPE would change what the hardware is told.
    const UINT32 value =
        (quorin_txrx_rings::Read(Handle, srrctl) & ~(0x3Fu | 0x3F00u | 0x06000000u)) | (kib & 0x3Fu) | type << 25;
    quorin_txrx_rings::Write(Handle, srrctl, value);
    HuxMaskedDebugPrint(0x100800, "Wrote 0x%08x to the SRRCTL%d\n", value, static_cast<int>(Queue));
    // MAC types up to and including kMacGesmaro skip this register. The others have one at 4-byte
    // steps, and its existing bits are kept.
    if (Handle->HuxMacType > kMacGesmaro) {
        const UINT32 vmolr = quorin_txrx_rings::Read(Handle, quorin_txrx_rings::kVmolr + 4u * Queue) | 0x19000000u;
        quorin_txrx_rings::Write(Handle, quorin_txrx_rings::kVmolr + 4u * Queue, vmolr);
        HuxMaskedDebugPrint(0x100800, "Wrote 0x%08x to the VMOLR\n", vmolr);
    }
    return HUX_SUCCESS;
}

HUX_STATUS _HuxQuorinSetupRxDefaults(HUX_ADAPTER_HANDLE Handle) { return _HuxQuorinSetupRxDefaultsOnQueue(Handle, 0); }

// Works on registers of the whole port, so it takes no queue number, unlike its receive
// counterpart.
HUX_STATUS _HuxQuorinSetupTxDefaults(HUX_ADAPTER_HANDLE Handle) {
    quorin_txrx_rings::Write(Handle, quorin_txrx_rings::kMacControl,
                             quorin_txrx_rings::Read(Handle, quorin_txrx_rings::kMacControl) | 0x404u);
    // The frame limit sits in the upper 16 bits and the lower half is preserved. The addition
    // binds tighter than the shift, so the 4 is added to the size: a buffer size of 0x4000 would
    // give 0x4004 << 16 = 0x40040000.
    const UINT32 value = (quorin_txrx_rings::Read(Handle, quorin_txrx_rings::kMaxFrameSize) & 0xFFFFu) |
                         (_HuxQuorinBufferSize() + 4u) << 16;
    quorin_txrx_rings::Write(Handle, quorin_txrx_rings::kMaxFrameSize, value);
    HuxMaskedDebugPrint(0x800, "Wrote 0x%08x to MHADD reg\n", value);
    return HUX_SUCCESS;
}

// ---- units and queues -----------------------------------------------------------------------------

HUX_STATUS _HuxQuorinSetReceiveUnit(HUX_ADAPTER_HANDLE Handle, BOOLEAN Enable) {
    UINT32 value = quorin_txrx_rings::Read(Handle, quorin_txrx_rings::kRxControl);
    if (Enable) {
        const UINT32 q = _HuxQuorinInterface(Handle)->CurrentRxQueue;
        const QUORIN_RX_CONTROL_STRUCT* rx = _HuxQuorinRxQueue(Handle, q);
        const UINT32 control = _HuxQuorinRxQueueRegister(q, kQuorinQueueControl);
        quorin_txrx_rings::Write(Handle, control,
                                 quorin_txrx_rings::Read(Handle, control) | quorin_txrx_rings::kQueueEnable);
        // The same tail that the ring setup writes, one short of a full turn. With a count of 0
        // the subtraction would wrap to 0xFFFFFFFF, hence the test.
        if (rx != nullptr && rx->RxDescCount != 0)
            quorin_txrx_rings::Write(Handle, _HuxQuorinRxQueueRegister(q, kQuorinQueueTail), rx->RxDescCount - 1u);
        value |= quorin_txrx_rings::kRxEnable;
    } else {
        value &= ~quorin_txrx_rings::kRxEnable;
    }
    (void)quorin_enable_rx_dma(_HuxQuorinHw(Handle), value);
    return HUX_SUCCESS;
}

// The two directions are not mirror images. Enabling selects the current queue, while disabling
// visits the full set and switches off those that are on. After an off and on cycle, the other
// queues need selecting again before use.
HUX_STATUS _HuxQuorinSetTransmitUnit(HUX_ADAPTER_HANDLE Handle, BOOLEAN Enable) {
    if (Enable) {
        (void)HuxSetCurrentTxQueue(Handle, _HuxQuorinInterface(Handle)->CurrentTxQueue);
        if (Handle->HuxMacType > kMacGesmaro)
            quorin_txrx_rings::Write(Handle, quorin_txrx_rings::kTxDmaControl,
                                     quorin_txrx_rings::Read(Handle, quorin_txrx_rings::kTxDmaControl) |
                                         quorin_txrx_rings::kTxEnable);
        return HUX_SUCCESS;
    }
    const UINT32 queues = HuxGetTxQueueCount(Handle);
    for (UINT32 q = 0; q < queues; ++q) {
        // Queues already off are passed over, which saves a read and a write on them.
        if (!HuxIsQueueEnabled(Handle, q, TRUE))
            continue;
        const UINT32 control = _HuxQuorinTxQueueRegister(q, kQuorinQueueControl);
        quorin_txrx_rings::Write(Handle, control,
                                 quorin_txrx_rings::Read(Handle, control) & ~quorin_txrx_rings::kQueueEnable);
    }
    if (Handle->HuxMacType >= kMacHalbrine)
        quorin_txrx_rings::Write(Handle, quorin_txrx_rings::kTxDmaControl,
                                 quorin_txrx_rings::Read(Handle, quorin_txrx_rings::kTxDmaControl) &
                                     ~quorin_txrx_rings::kTxEnable);
    return HUX_SUCCESS;
}

// Selecting a queue also makes it usable: the ring is allocated and cleared on first use, and the
// queue is enabled if it is off. A ring that exists is left alone, so switching back to a queue
// keeps its descriptors and positions.
HUX_STATUS _HuxQuorinSetCurrentTxQueue(HUX_ADAPTER_HANDLE Handle, UINT32 QueueNumber) {
    HUX_QUORIN_INTERFACE* quorin = _HuxQuorinInterface(Handle);
    HUX_STATUS status = HUX_SUCCESS;
    if (QueueNumber >= quorin->NumberOfTxQueues || quorin->TxControl == nullptr) {
        // Nothing is selected: the current queue keeps naming a queue.
        status = HUX_INVALID_PARAMETER;
    } else {
        quorin->CurrentTxQueue = QueueNumber;
        QUORIN_TX_CONTROL_STRUCT* tx = &quorin->TxControl[QueueNumber];
        if (tx->TxDescVirtual == nullptr) {
            // Setup follows a successful allocation because the new ring's base and length still
            // have to reach the registers, and it comes before the queue enable below.
            status = _HuxQuorinAllocateTransmitResources(Handle, 0xFFFFFFFFu, nullptr);
            if (status == HUX_SUCCESS)
                (void)_HuxQuorinSetupTransmitStructuresPerQueue(Handle, tx, QueueNumber);
        }
        // Testing first avoids a second enable, and with it the 100 microsecond wait on FPGA
        // hardware each time a running queue is selected again.
        if (!HuxIsQueueEnabled(Handle, QueueNumber, TRUE)) {
            const UINT32 control = _HuxQuorinTxQueueRegister(QueueNumber, kQuorinQueueControl);
            quorin_txrx_rings::Write(Handle, control,
                                     quorin_txrx_rings::Read(Handle, control) | quorin_txrx_rings::kQueueEnable);
            if (quorin->Shared.mac.is_fpga)
                HuxDelayMicroseconds(100);
        }
    }
    // Reached on the refused path as well. The comparison is for equality, so kDbcOffload combined
    // with another offload bit does not trigger it.
    if (Handle->OffloadInfo.EnabledOffload == quorin_txrx_rings::kDbcOffload)
        (void)HuxEnableTxRoundRobinQueue(Handle);
    return status;
}

// A ring that exists makes this a mere change of index. Otherwise the ring is allocated and set
// up, which also enables the queue. A bad queue number is reported as kHandleInvalid, where the
// transmit counterpart answers HUX_INVALID_PARAMETER.
HUX_STATUS _HuxQuorinSetCurrentRxQueue(HUX_ADAPTER_HANDLE Handle, UINT32 QueueNumber) {
    HUX_QUORIN_INTERFACE* quorin = _HuxQuorinInterface(Handle);
    if (QueueNumber >= quorin->NumberOfRxQueues || quorin->RxControl == nullptr)
        return kHandleInvalid;
    // Stored before the allocation, so a queue whose allocation failed is nevertheless the current
    // one. Code that uses the current queue has to check for a ring.
    quorin->CurrentRxQueue = QueueNumber;
    if (quorin->RxControl[QueueNumber].RxDescVirtual != nullptr)
        return HUX_SUCCESS;
    const HUX_STATUS status = _HuxQuorinAllocateReceiveResourcesPerQueue(Handle, 0xFFFFFFFFu, nullptr, QueueNumber);
    if (status == HUX_SUCCESS)
        _HuxQuorinSetupReceiveStructuresPerQueue(Handle, QueueNumber);
    return status;
}

// Answers from the hardware register, not from a software record. The queue number is not checked
// against the number of queues, so the caller must pass a valid one.
BOOLEAN _HuxQuorinIsQueueEnabled(HUX_ADAPTER_HANDLE Handle, UINT32 QueueNumber, BOOLEAN Transmit) {
    const UINT32 control = Transmit ? _HuxQuorinTxQueueRegister(QueueNumber, kQuorinQueueControl)
                                    : _HuxQuorinRxQueueRegister(QueueNumber, kQuorinQueueControl);
    return (quorin_txrx_rings::Read(Handle, control) & quorin_txrx_rings::kQueueEnable) != 0 ? TRUE : FALSE;
}

// Clears the enable bit and nothing else. Ring, buffers and software positions survive, so setting
// the bit again needs no new allocation.
HUX_STATUS _HuxQuorinDisableRxQueue(HUX_ADAPTER_HANDLE Handle, UINT32 Queue) {
    if (Queue >= _HuxQuorinInterface(Handle)->NumberOfRxQueues)
        return HUX_INVALID_PARAMETER;
    const UINT32 control = _HuxQuorinRxQueueRegister(Queue, kQuorinQueueControl);
    quorin_txrx_rings::Write(Handle, control,
                             quorin_txrx_rings::Read(Handle, control) & ~quorin_txrx_rings::kQueueEnable);
    return HUX_SUCCESS;
}

namespace quorin_txrx_rings {

// The arbiter's offset differs between MAC families while the steps are the same, so the two
// wrappers below pass it in. Clearing bit 0 selects round robin: a value of 0x41 is written back
// as 0x40, and one with the bit already clear is not written at all.
HUX_STATUS EnableRoundRobin(HUX_ADAPTER_HANDLE Handle, UINT32 Arbiter) {
    const UINT32 value = Read(Handle, Arbiter);
    if (value & 0x1u)
        Write(Handle, Arbiter, value & ~0x1u);
    // Applies to the eight-FIFO layout when bit 0x20 is set. The whole register is then zeroed,
    // not just that bit.
    if (_HuxQuorinInterface(Handle)->TxFifoCfg == QUORIN_TX_8_FIFO && (Read(Handle, 0x0CD00) & 0x20u) != 0)
        Write(Handle, 0x0CD00, 0);
    return HUX_SUCCESS;
}

} // namespace quorin_txrx_rings

HUX_STATUS _HuxQuorinHalbrineEnableRoundRobinTxQueue(HUX_ADAPTER_HANDLE Handle) {
    return quorin_txrx_rings::EnableRoundRobin(Handle, 0x04900);
}

HUX_STATUS _HuxQuorinGesmaroEnableRoundRobinTxQueue(HUX_ADAPTER_HANDLE Handle) {
    return quorin_txrx_rings::EnableRoundRobin(Handle, 0x07F40);
}
