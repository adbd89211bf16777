// A 10-gigabit virtual function's registers, queues and units. Every VF
// register access is the parent's access at the parent's register for this
// VF (the chip layer's VF register map); the queue records of a VF keep VF
// offsets, so the general transmit and receive routines run unchanged on
// it. A VF uses advanced descriptors only.
#include "os/os_i.h"
#include "quorin_i.h"
#include "quorin_vf.h"

using namespace hux_quorin;

namespace quorin_virt_queues {

// Drives a virtual function's rings and enable bits by reaching through the physical adapter that
// owns it. ReadVf and WriteVf translate a VF offset by VF index and go to the parent; ReadParent
// and WriteParent address parent-wide registers directly. Selecting a queue allocates its ring on
// first use and programs it, after which the set-unit calls enable or disable queues and
// descriptors go back to hardware one by one. Queue records hold the head and tail offsets,
// descriptor type and next index that these steps share, so the record must be filled before a
// routine that reads it runs.
constexpr UINT32 kQueueEnable = 1u << 25;
constexpr UINT32 kEnablePolls = 500;

// VF queue registers of queue q.
constexpr UINT32 VfRx(UINT32 Queue, UINT32 Register) { return 0x01000u + 0x40u * Queue + Register; }
// Each queue owns a 0x40-byte block, with receive blocks starting at 0x01000 and transmit blocks
// at 0x02000. Transmit queue 2 therefore starts at 0x02080. The queue number is not checked here,
// so callers must keep it in range.
constexpr UINT32 VfTx(UINT32 Queue, UINT32 Register) { return 0x02000u + 0x40u * Queue + Register; }
// An offset inside the receive queue block, not a full address: for queue 1, VfRx gives 0x01000 +
// 0x40 + 0x14 = 0x01054.
constexpr UINT32 kSrrctl = 0x14;

// Parent-only registers.
constexpr UINT32 kRxControl = 0x03000;
constexpr UINT32 kRxEnable = 0x1;
constexpr UINT32 kTxDmaControl = 0x04A80;
constexpr UINT32 kTxEnable = 0x1;
constexpr UINT32 kRxDmaControl = 0x02F00;
constexpr UINT32 kVmolr = 0x0F000;
constexpr UINT32 kVfConfigAddress = 0x11088;
constexpr UINT32 kVfConfigData = 0x1108C;
constexpr UINT32 kPoolEnables[] = {0x051E0, 0x051E4, 0x08110, 0x08114};
constexpr UINT32 kHeadWritebackEnable = 0x1;

// PhysHandle must already be set, because every register access in this namespace goes through it.
HUX_ADAPTER_HANDLE Parent(HUX_ADAPTER_HANDLE Handle) { return Handle->VirtualAdapter.PhysHandle; }

// The access status is dropped, and value starts at zero, so a read that stores nothing looks like
// a register holding 0. Enable polls then simply see the bit as clear.
UINT32 ReadVf(HUX_ADAPTER_HANDLE Handle, UINT32 Offset) {
    UINT32 value = 0;
    (void)_HuxQuorinVirtReadMacRegister32(Handle, Offset, &value);
    return value;
}
void WriteVf(HUX_ADAPTER_HANDLE Handle, UINT32 Offset, UINT32 Value) {
    (void)_HuxQuorinVirtWriteMacRegister32(Handle, Offset, Value);
}
// Takes the VF's handle, not the parent's, and applies no VF translation to the offset. Use it for
// registers that have one address for the whole device or that the caller has already indexed by
// VF.
UINT32 ReadParent(HUX_ADAPTER_HANDLE Handle, UINT32 Offset) {
    UINT32 value = 0;
    (void)HuxReadMacRegister32(Parent(Handle), Offset, &value);
    return value;
}
void WriteParent(HUX_ADAPTER_HANDLE Handle, UINT32 Offset, UINT32 Value) {
    (void)HuxWriteMacRegister32(Parent(Handle), Offset, Value);
}

// Sets a queue's enable bit and waits up to 500 ms for it to read set.
bool EnableQueue(HUX_ADAPTER_HANDLE Handle, UINT32 Control) {
    // Read-modify-write keeps the other control bits of the queue as they were.
    WriteVf(Handle, Control, ReadVf(Handle, Control) | kQueueEnable);
    for (UINT32 round = 0; round < kEnablePolls; ++round) {
        // The delay comes before the check, so even a queue that is already enabled costs one
        // millisecond here.
        HuxDelayMilliseconds(1);
        if (ReadVf(Handle, Control) & kQueueEnable)
            return true;
    }
    return false;
}

// Low and High split a 64-bit bus address over two 32-bit registers: 0x123456000 becomes low
// 0x23456000 and high 0x1.
UINT32 Low(UINT64 Value) { return static_cast<UINT32>(Value); }
UINT32 High(UINT64 Value) { return static_cast<UINT32>(Value >> 32); }

} // namespace quorin_virt_queues

// ---- register access through the parent --------------------------------------------------------

HUX_STATUS _HuxQuorinVirtReadMacRegister32(HUX_ADAPTER_HANDLE Handle, HUX_REGISTER RegisterOffset, UINT32* Value) {
    // The offset is translated with this VF's index before the parent's handle is used. Passing a
    // VF offset straight to the parent would reach a different register.
    return HuxReadMacRegister32(quorin_virt_queues::Parent(Handle),
                                quorin_virt_get_mac_register_offset(RegisterOffset, _HuxQuorinVirtIndex(Handle)),
                                Value);
}

HUX_STATUS _HuxQuorinVirtWriteMacRegister32(HUX_ADAPTER_HANDLE Handle, HUX_REGISTER RegisterOffset, UINT32 Value) {
    return HuxWriteMacRegister32(quorin_virt_queues::Parent(Handle),
                                 quorin_virt_get_mac_register_offset(RegisterOffset, _HuxQuorinVirtIndex(Handle)),
                                 Value);
}

// The VF's configuration space through the parent's window.
HUX_STATUS _HuxQuorinVirtReadPciConfig32(HUX_ADAPTER_HANDLE Handle, UINT32 DwordIndex, UINT32* Data) {
    // The address word combines the VF index from bit 16, bit 31, and the dword index turned into
    // a byte offset. VF 3 with dword 4 gives 0x80030010. The address must be written before the
    // data register is touched, and the address register belongs to the parent, so no other window
    // access may come between these steps.
    quorin_virt_queues::WriteParent(Handle, quorin_virt_queues::kVfConfigAddress,
                                    _HuxQuorinVirtIndex(Handle) << 16 | 0x80000000u | DwordIndex << 2);
    UINT32 value = quorin_virt_queues::ReadParent(Handle, quorin_virt_queues::kVfConfigData);
    // Data may be null; the configuration read has still taken place by then.
    if (Data != nullptr)
        *Data = value;
    // Clearing the address register drops bit 31 and the VF selection, so the window no longer
    // points at this VF.
    quorin_virt_queues::WriteParent(Handle, quorin_virt_queues::kVfConfigAddress, 0);
    return HUX_SUCCESS;
}

HUX_STATUS _HuxQuorinVirtWritePciConfig32(HUX_ADAPTER_HANDLE Handle, UINT32 DwordIndex, UINT32 Data) {
    quorin_virt_queues::WriteParent(Handle, quorin_virt_queues::kVfConfigAddress,
                                    _HuxQuorinVirtIndex(Handle) << 16 | 0x80000000u | DwordIndex << 2);
    // The data write acts on whatever the address register selects, so it has to stay between the
    // address write and the clearing write.
    quorin_virt_queues::WriteParent(Handle, quorin_virt_queues::kVfConfigData, Data);
    quorin_virt_queues::WriteParent(Handle, quorin_virt_queues::kVfConfigAddress, 0);
    return HUX_SUCCESS;
}

// ---- queues and units ---------------------------------------------------------------------------

BOOLEAN _HuxQuorinVirtIsQueueEnabled(HUX_ADAPTER_HANDLE Handle, UINT32 QueueNumber, BOOLEAN Transmit) {
    // The control register has the same offset within both kinds of block, so the direction merely
    // selects the base. The answer comes from hardware, not from the queue record.
    const UINT32 control = Transmit ? quorin_virt_queues::VfTx(QueueNumber, kQuorinQueueControl)
                                    : quorin_virt_queues::VfRx(QueueNumber, kQuorinQueueControl);
    return (quorin_virt_queues::ReadVf(Handle, control) & quorin_virt_queues::kQueueEnable) != 0 ? TRUE : FALSE;
}

// Disabling clears the enable bit of each receive queue of this VF and leaves the parent-wide
// receive settings alone, so stopping one VF does not undo them for others. Enabling works on the
// current receive queue and also touches parent registers.
HUX_STATUS _HuxQuorinVirtSetReceiveUnit(HUX_ADAPTER_HANDLE Handle, BOOLEAN Enable) {
    const UINT32 receive = quorin_virt_queues::ReadParent(Handle, quorin_virt_queues::kRxControl);
    if (!Enable) {
        const UINT32 queues = HuxGetRxQueueCount(Handle);
        for (UINT32 q = 0; q < queues; ++q) {
            const UINT32 control = quorin_virt_queues::VfRx(q, kQuorinQueueControl);
            // The clear is requested without waiting for the bit to read back as zero.
            quorin_virt_queues::WriteVf(
                Handle, control, quorin_virt_queues::ReadVf(Handle, control) & ~quorin_virt_queues::kQueueEnable);
        }
        return HUX_SUCCESS;
    }
    // These are parent registers and every bit is written, so the effect reaches beyond this VF.
    for (UINT32 offset : quorin_virt_queues::kPoolEnables)
        quorin_virt_queues::WriteParent(Handle, offset, 0xFFFFFFFFu);
    // Queue selection decides which queue is started, so _HuxQuorinVirtSetCurrentRxQueue should
    // have run for the intended queue first.
    const UINT32 c = _HuxQuorinInterface(Handle)->CurrentRxQueue;
    (void)quorin_virt_queues::EnableQueue(Handle, quorin_virt_queues::VfRx(c, kQuorinQueueControl));
    const QUORIN_RX_CONTROL_STRUCT* rx = _HuxQuorinRxQueue(Handle, c);
    // The tail goes to the last descriptor, 127 for a ring of 128, once the queue has been asked
    // to start. The count check matters because 0 - 1u would wrap to 0xFFFFFFFF.
    if (rx != nullptr && rx->RxDescCount != 0)
        quorin_virt_queues::WriteVf(Handle, quorin_virt_queues::VfRx(c, kQuorinQueueTail), rx->RxDescCount - 1u);
    // Written only when the bit is clear, so a parent that is already receiving does not have this
    // register rewritten.
    if ((receive & quorin_virt_queues::kRxEnable) == 0)
        quorin_virt_queues::WriteParent(Handle, quorin_virt_queues::kRxControl,
                                        receive | quorin_virt_queues::kRxEnable);
    const UINT32 dma = quorin_virt_queues::ReadParent(Handle, quorin_virt_queues::kRxDmaControl);
    if ((dma & (1u << 16)) == 0)
        quorin_virt_queues::WriteParent(Handle, quorin_virt_queues::kRxDmaControl, dma | (1u << 12));
    return HUX_SUCCESS;
}

HUX_STATUS _HuxQuorinVirtSetTransmitUnit(HUX_ADAPTER_HANDLE Handle, BOOLEAN Enable) {
    if (!Enable) {
        const UINT32 queues = HuxGetTxQueueCount(Handle);
        for (UINT32 q = 0; q < queues; ++q) {
            // Queues that already read as disabled are skipped, which leaves their control
            // registers untouched.
            if (!_HuxQuorinVirtIsQueueEnabled(Handle, q, TRUE))
                continue;
            const UINT32 control = quorin_virt_queues::VfTx(q, kQuorinQueueControl);
            quorin_virt_queues::WriteVf(
                Handle, control, quorin_virt_queues::ReadVf(Handle, control) & ~quorin_virt_queues::kQueueEnable);
        }
        return HUX_SUCCESS;
    }
    // The parent's transmit enable comes before the queue enable, since the VF's queue depends on
    // the device-wide transmit path. Other bits in the register are preserved.
    quorin_virt_queues::WriteParent(Handle, quorin_virt_queues::kTxDmaControl,
                                    quorin_virt_queues::ReadParent(Handle, quorin_virt_queues::kTxDmaControl) |
                                        quorin_virt_queues::kTxEnable);
    // Only queue 0 is started here; _HuxQuorinVirtSetCurrentTxQueue sets the enable bit for any
    // other queue when it is selected.
    const UINT32 control = quorin_virt_queues::VfTx(0, kQuorinQueueControl);
    quorin_virt_queues::WriteVf(Handle, control,
                                quorin_virt_queues::ReadVf(Handle, control) | quorin_virt_queues::kQueueEnable);
    for (UINT32 round = 0; round < quorin_virt_queues::kEnablePolls; ++round) {
        // Unlike EnableQueue, the check comes before the delay, so a queue that enables at once
        // returns without waiting.
        if (quorin_virt_queues::ReadVf(Handle, control) & quorin_virt_queues::kQueueEnable)
            return HUX_SUCCESS;
        HuxDelayMilliseconds(1);
    }
    HuxMaskedDebugPrint(0x8, "Unable to Set Transmit Path\n");
    return HUX_SUCCESS;
}

// ---- rings --------------------------------------------------------------------------------------

HUX_STATUS _HuxQuorinVirtSetupRxDefaultsOnQueue(HUX_ADAPTER_STRUCTURE* Adapter, UINT32 Queue) {
    const UINT32 largest = HuxGetMaximumContiguousAllocationSize();
    UINT32 kib = 16;
    // The buffer size is given in KiB and capped at 16. Below that, a whole number of KiB is used
    // as is and anything else falls back to 2: 0x2000 gives 8, while 0x2100 gives 2.
    if (largest < 0x4000u)
        kib = (largest % 1024u) == 0 ? largest >> 10 : 2u;
    const QUORIN_RX_CONTROL_STRUCT* rx = _HuxQuorinRxQueue(Adapter, Queue);
    // The type is taken from the queue record, so callers must set DescriptorType before calling
    // this.
    const UINT32 type = rx != nullptr ? static_cast<UINT32>(rx->DescriptorType) : 0u;
    const UINT32 srrctl = quorin_virt_queues::VfRx(Queue, quorin_virt_queues::kSrrctl);
    // The low six bits are replaced by the size, the mask then clears bits 8 to 13 and 22 to 26,
    // and the type goes in from bit 25. With size 16 and a type value of 1, an old 0x02000404
    // becomes 0x02000010.
    const UINT32 value = ((((quorin_virt_queues::ReadVf(Adapter, srrctl) & ~0x3Fu) | kib) & 0xF83FC0FFu)) | type << 25;
    quorin_virt_queues::WriteVf(Adapter, srrctl, value);
    HuxMaskedDebugPrint(0x800, "Wrote 0x%08x to the VF SRRCTL%d\n", value, static_cast<int>(Queue));
    // This parent register repeats every four bytes, one per VF, so VF 5 uses 0x0F014. Its
    // existing bits are kept by the OR.
    const UINT32 vmolr = quorin_virt_queues::kVmolr + 4u * _HuxQuorinVirtIndex(Adapter);
    const UINT32 pool = quorin_virt_queues::ReadParent(Adapter, vmolr) | 0x19000000u;
    quorin_virt_queues::WriteParent(Adapter, vmolr, pool);
    HuxMaskedDebugPrint(0x800, "Wrote 0x%08x to the VMOLR\n", pool);
    return HUX_SUCCESS;
}

// Rebuilds a receive ring from its record and programs the queue's registers. Without a ring, a
// buffer address list or a descriptor count it returns silently, so allocation has to come first.
void _HuxQuorinVirtSetupReceiveStructuresPerQueue(HUX_ADAPTER_STRUCTURE* Adapter, UINT32 QueueNumber) {
    QUORIN_RX_CONTROL_STRUCT* rx = _HuxQuorinRxQueue(Adapter, QueueNumber);
    if (rx == nullptr || rx->RxDescVirtual == nullptr || rx->RxBuffersPhysical == nullptr || rx->RxDescCount == 0)
        return;
    // Stored as VF offsets; _HuxQuorinVirtGiveRxDescToHardware later passes TailOffset to WriteVf,
    // which does the translation.
    rx->TailOffset = quorin_virt_queues::VfRx(QueueNumber, kQuorinQueueTail);
    rx->HeadOffset = quorin_virt_queues::VfRx(QueueNumber, kQuorinQueueHead);
    rx->RxDescDoneCount = 0;
    // Must be set before the defaults are written below, because they copy the type into the
    // hardware register.
    rx->DescriptorType = HUX_DESC_ADVANCED;
    auto* ring = static_cast<HUX_GENERIC_DESCRIPTOR*>(rx->RxDescVirtual);
    auto* stored = static_cast<HUX_GENERIC_DESCRIPTOR*>(rx->RxDescStored);
    for (UINT32 i = 0; i < rx->RxDescCount; ++i) {
        HUX_GENERIC_DESCRIPTOR desc{};
        // A ring can have more descriptors than buffers; the surplus entries get address 0.
        desc.LowPart = i < rx->RxNumBuffers ? rx->RxBuffersPhysical[i] : 0;
        desc.HighPart = desc.LowPart;
        (void)HuxUtoKMemcpy(&ring[i], &desc, sizeof(desc));
        if (stored != nullptr)
            stored[i] = HUX_GENERIC_DESCRIPTOR{};
    }
    (void)quorin_virt_queues::EnableQueue(Adapter, quorin_virt_queues::VfRx(QueueNumber, kQuorinQueueControl));
    (void)_HuxQuorinVirtSetupRxDefaultsOnQueue(Adapter, QueueNumber);
    quorin_virt_queues::WriteVf(Adapter, quorin_virt_queues::VfRx(QueueNumber, kQuorinQueueBaseLow),
                                quorin_virt_queues::Low(rx->RxDescPhysical));
    quorin_virt_queues::WriteVf(Adapter, quorin_virt_queues::VfRx(QueueNumber, kQuorinQueueBaseHigh),
                                quorin_virt_queues::High(rx->RxDescPhysical));
    // The length register takes bytes, and a descriptor is 16 bytes: 128 descriptors give 2048.
    quorin_virt_queues::WriteVf(Adapter, quorin_virt_queues::VfRx(QueueNumber, kQuorinQueueLength),
                                rx->RxDescCount * 16u);
    quorin_virt_queues::WriteVf(Adapter, rx->HeadOffset, 0);
    quorin_virt_queues::WriteVf(Adapter, rx->TailOffset, rx->RxDescCount - 1u);
    // The next descriptor to handle follows the tail and wraps: after tail 127 in a ring of 128
    // comes 0, the same rule that _HuxQuorinVirtGiveRxDescToHardware applies.
    rx->RxDescTailIndex = 0;
}

// Points the hardware at a transmit ring that is already allocated. TxControl is used without a
// check and must not be null.
void _HuxQuorinVirtWriteTransmitRegisterDefaults(HUX_ADAPTER_HANDLE Handle, QUORIN_TX_CONTROL_STRUCT* TxControl,
                                                 UINT32 QueueNumber) {
    quorin_virt_queues::WriteVf(Handle, quorin_virt_queues::VfTx(QueueNumber, kQuorinQueueBaseLow),
                                quorin_virt_queues::Low(TxControl->TxDescPhysical));
    quorin_virt_queues::WriteVf(Handle, quorin_virt_queues::VfTx(QueueNumber, kQuorinQueueBaseHigh),
                                quorin_virt_queues::High(TxControl->TxDescPhysical));
    quorin_virt_queues::WriteVf(Handle, quorin_virt_queues::VfTx(QueueNumber, kQuorinQueueLength),
                                TxControl->TxDescCount * 16u);
    TxControl->HeadOffset = quorin_virt_queues::VfTx(QueueNumber, kQuorinQueueHead);
    TxControl->TailOffset = quorin_virt_queues::VfTx(QueueNumber, kQuorinQueueTail);
    // Equal head and tail mean an empty ring, so nothing is sent until the tail is moved.
    quorin_virt_queues::WriteVf(Handle, TxControl->HeadOffset, 0);
    quorin_virt_queues::WriteVf(Handle, TxControl->TailOffset, 0);
    if (HuxGetCurrentResourceMethod(Handle, TRUE) == HUX_RESOURCE_HEAD_WRITEBACK) {
        HuxMaskedDebugPrint(0x8, "Turning on head write-back feature.\n");
        // Bit 0 of the low address word doubles as the enable flag, so the write-back address must
        // have that bit clear: low word 0x23456000 is written as 0x23456001.
        const UINT32 low =
            quorin_virt_queues::Low(TxControl->TxHeadPhysical) | quorin_virt_queues::kHeadWritebackEnable;
        const UINT32 high = quorin_virt_queues::High(TxControl->TxHeadPhysical);
        quorin_virt_queues::WriteVf(Handle, quorin_virt_queues::VfTx(QueueNumber, kQuorinQueueHeadWritebackLow), low);
        quorin_virt_queues::WriteVf(Handle, quorin_virt_queues::VfTx(QueueNumber, kQuorinQueueHeadWritebackHigh), high);
        HuxMaskedDebugPrint(0x8, "Wrote 0x%08X'0x%08X to VFTDWBAH'VFTDWBAL \n", low, high);
    }
}

// Recycles one receive descriptor. Descriptors should come back in ring order, because the tail is
// moved straight to the given index.
void _HuxQuorinVirtGiveRxDescToHardware(HUX_ADAPTER_HANDLE Handle, UINT32 Queue, UINT32 DescIndex) {
    QUORIN_RX_CONTROL_STRUCT* rx = _HuxQuorinRxQueue(Handle, Queue);
    if (rx == nullptr || rx->RxDescVirtual == nullptr || rx->RxBuffersPhysical == nullptr ||
        DescIndex >= rx->RxDescCount)
        return;
    auto* ring = static_cast<HUX_GENERIC_DESCRIPTOR*>(rx->RxDescVirtual);
    HUX_GENERIC_DESCRIPTOR copy{};
    auto* desc = static_cast<HUX_GENERIC_DESCRIPTOR*>(
        _HuxFetchGenericDescriptor(&ring[DescIndex], &copy, HUX_DESC_ACCESS_ALL_QUADWORDS, TRUE));
    // The finished descriptor is saved before its fields are overwritten, since this is the last
    // point at which what the hardware reported can still be read.
    if (rx->RxDescStored != nullptr)
        static_cast<HUX_GENERIC_DESCRIPTOR*>(rx->RxDescStored)[DescIndex] = *desc;
    // For a type other than advanced, the low quadword is kept and only the high one is cleared.
    // An advanced descriptor needs both quadwords refilled, because its write-back overlays the
    // buffer addresses.
    desc->HighPart = 0;
    if (rx->DescriptorType == HUX_DESC_ADVANCED) {
        desc->LowPart = rx->RxBuffersPhysical[DescIndex];
        desc->HighPart = rx->RxBuffersPhysical[DescIndex];
    }
    // The refilled descriptor has to be back in the ring before the tail write, which lets the
    // hardware take it.
    _HuxReturnGenericDescriptor(&ring[DescIndex], desc, HUX_DESC_ACCESS_ALL_QUADWORDS, TRUE);
    quorin_virt_queues::WriteVf(Handle, rx->TailOffset, DescIndex);
    rx->RxDescTailIndex = (DescIndex + 1) % rx->RxDescCount;
}

// ---- current queues -----------------------------------------------------------------------------

HUX_STATUS _HuxQuorinVirtSetCurrentRxQueue(HUX_ADAPTER_HANDLE Handle, UINT32 QueueNumber) {
    HUX_QUORIN_INTERFACE* quorin = _HuxQuorinInterface(Handle);
    if (QueueNumber >= quorin->NumberOfRxQueues || quorin->RxControl == nullptr)
        return kHandleInvalid;
    // The selection is stored before allocation is attempted, so it stays in force even when this
    // call returns an allocation error.
    quorin->CurrentRxQueue = QueueNumber;
    // An existing ring is left as it is, so switching back to a queue does not reset its head,
    // tail or descriptors.
    if (quorin->RxControl[QueueNumber].RxDescVirtual != nullptr)
        return HUX_SUCCESS;
    const HUX_STATUS status = _HuxQuorinAllocateReceiveResourcesPerQueue(Handle, 0, nullptr, QueueNumber);
    if (status == HUX_SUCCESS)
        _HuxQuorinVirtSetupReceiveStructuresPerQueue(Handle, QueueNumber);
    return status;
}

HUX_STATUS _HuxQuorinVirtSetCurrentTxQueue(HUX_ADAPTER_HANDLE Handle, UINT32 QueueNumber) {
    HUX_QUORIN_INTERFACE* quorin = _HuxQuorinInterface(Handle);
    if (QueueNumber >= quorin->NumberOfTxQueues || quorin->TxControl == nullptr)
        return HUX_INVALID_PARAMETER;
    quorin->CurrentTxQueue = QueueNumber;
    HUX_STATUS status = HUX_SUCCESS;
    QUORIN_TX_CONTROL_STRUCT* tx = &quorin->TxControl[QueueNumber];
    if (tx->TxDescVirtual == nullptr) {
        status = _HuxQuorinAllocateTransmitResources(Handle, 0xFFFFFFFFu, nullptr);
        if (status == HUX_SUCCESS)
            (void)_HuxQuorinSetupTransmitStructuresPerQueue(Handle, tx, QueueNumber);
    }
    if (!HuxIsQueueEnabled(Handle, QueueNumber, TRUE)) {
        // The enable bit is requested without polling; _HuxQuorinVirtIsQueueEnabled can tell later
        // whether it took effect.
        const UINT32 control = quorin_virt_queues::VfTx(QueueNumber, kQuorinQueueControl);
        quorin_virt_queues::WriteVf(Handle, control,
                                    quorin_virt_queues::ReadVf(Handle, control) | quorin_virt_queues::kQueueEnable);
    }
    return status;
}

// ---- descriptor types: advanced only ------------------------------------------------------------

HUX_STATUS _HuxQuorinVirtSetTxDescriptorType(HUX_ADAPTER_HANDLE Handle, HUX_DESCRIPTOR_TYPE Type) {
    if (Type != HUX_DESC_ADVANCED)
        HuxMaskedDebugPrint(
            0x800, "_HuxQuorinVirtSetTxDescriptorType forcing advanced descriptor type. %d was requested.\n", 1);
    HUX_QUORIN_INTERFACE* quorin = _HuxQuorinInterface(Handle);
    // The null test sits in the loop condition, so with no queue records the call does nothing and
    // still succeeds.
    for (UINT32 q = 0; quorin->TxControl != nullptr && q < quorin->NumberOfTxQueues; ++q) {
        if (quorin->TxControl[q].DescriptorType == HUX_DESC_ADVANCED)
            continue;
        HuxMaskedDebugPrint(0x800, "Setting TX descriptor type %d\n", 1);
        quorin->TxControl[q].DescriptorType = HUX_DESC_ADVANCED;
    }
    return HUX_SUCCESS;
}

HUX_STATUS _HuxQuorinVirtSetRxDescriptorType(HUX_ADAPTER_HANDLE Handle, HUX_DESCRIPTOR_TYPE Type) {
    if (Type != HUX_DESC_ADVANCED)
        HuxMaskedDebugPrint(
            0x800, "_HuxQuorinVirtSetRxDescriptorType forcing advanced descriptor type. %d was requested.\n", 1);
    HUX_QUORIN_INTERFACE* quorin = _HuxQuorinInterface(Handle);
    for (UINT32 q = 0; quorin->RxControl != nullptr && q < quorin->NumberOfRxQueues; ++q) {
        QUORIN_RX_CONTROL_STRUCT& rx = quorin->RxControl[q];
        if (rx.DescriptorType == HUX_DESC_ADVANCED)
            continue;
        rx.DescriptorType = HUX_DESC_ADVANCED;
        // A queue that already has a ring also has the old type in its register, so the defaults
        // are written again. A queue without one gets them when its ring is set up.
        if (rx.RxDescVirtual != nullptr)
            (void)_HuxQuorinVirtSetupRxDefaultsOnQueue(Handle, q);
    }
    return HUX_SUCCESS;
}
