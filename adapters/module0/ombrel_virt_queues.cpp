// The gigabit virtual-function adapter's queues, statistics and mailbox
// messages, and the physical function's scan for enabled VFs and its SR-IOV
// enable. The VF's own registers go through its register window, its enable
// bits in the PF's registers through the PF adapter it holds open.
#include <cstring>

#include "ombrel_i.h"
#include "os/pciexp_i.h"
#include "tarsk_api.h"
#include "tarsk_mbx.h"

namespace ombrel_virt_queues {

// PF registers of the VFs.
constexpr UINT32 kPfRxEnable = 0x0C8C;
constexpr UINT32 kPfTxEnable = 0x0C90;
constexpr UINT32 kPfPoolControl = 0x5B00;
constexpr UINT32 kCtrlExt = 0x0018;
constexpr UINT32 kRctlRequired = 0x801A; // bits 1, 3, 4 and 15
constexpr UINT32 kTctlEnable = 0x2;
constexpr UINT32 kVmolr = 0x5AD0;
// VF counters.
constexpr UINT32 kVfGoodReceived = 0x0F10;
constexpr UINT32 kVfGoodTransmitted = 0x0F14;
constexpr UINT32 kVfOctetsReceived = 0x0F18;
constexpr UINT32 kVfOctetsTransmitted = 0x0F34;
constexpr UINT32 kVfMulticastReceived = 0x0F3C;
// The descriptor type sits in bits 25 and 26 of SRRCTL, which is why the queue set-up clears
// 0x06000000 before it puts the type in.
constexpr UINT32 kRxDescriptorTypeShift = 25;

// The PF's SR-IOV capability at 0x160, by dword.
constexpr UINT32 kIovCapabilityOffset = 0x160;
// Configuration space is read and written by dword index here, so each byte offset is divided by
// four: 0x168 becomes index 90.
constexpr UINT32 kIovControlDword = 0x168 / 4;
constexpr UINT32 kIovTotalDword = 0x16C / 4;
constexpr UINT32 kIovNumberDword = 0x170 / 4;
constexpr UINT32 kIovOffsetDword = 0x174 / 4;
constexpr UINT32 kIovPageSizeDword = 0x180 / 4;
constexpr UINT32 kIovBar0Dword = 0x184 / 4;
constexpr UINT32 kIovBar3Dword = 0x190 / 4;
constexpr UINT32 kPfBarDword = 0x14 / 4;
constexpr UINT32 kIovCapabilityId = 0x0010;
constexpr UINT32 kVfEnable = 0x1;
constexpr UINT32 kVfMemoryEnables = 0x18; // bits 3 and 4
// The code keeps the VF count in the low four bits of its register, so 15 is the largest number
// that fits; 16 would be masked to 0.
constexpr UINT32 kMaxVfs = 15;
// VF n is selected in the high half of a receive address entry by bit 18 + n, for example bit 21
// for VF 3.
constexpr UINT32 kPoolShift = 18;
constexpr UINT32 kMrqcPools = 0x3;
constexpr UINT32 kIovDebug = 0x400000;

// Both waits count polls, not milliseconds. Mail is polled every 1 ms, about half a second in all;
// the acknowledgement every 5 ms, so 500 polls last about 2.5 seconds.
constexpr UINT32 kVfMailWait = 501;
constexpr UINT32 kVfAckWait = 500;

HUX_ADAPTER_HANDLE Pf(HUX_ADAPTER_HANDLE Handle) { return Handle->VirtualAdapter.PhysHandle; }
// The PF's enable registers hold one bit for each VF, so VF number 2 gives 0x4.
UINT32 VfBit(HUX_ADAPTER_HANDLE Handle) { return 1u << _HuxOmbrelGetVfNumber(Handle->DeviceLocation.Vf.SlotId); }
// The status is dropped and the value starts at 0, so a refused read that stores nothing looks
// like a register of zeros to the caller.
UINT32 Read(HUX_ADAPTER_HANDLE Handle, UINT32 Offset) {
    UINT32 value = 0;
    (void)HuxReadMacRegister32(Handle, Offset, &value);
    return value;
}
void Write(HUX_ADAPTER_HANDLE Handle, UINT32 Offset, UINT32 Value) {
    (void)HuxWriteMacRegister32(Handle, Offset, Value);
}
// Bits are cleared before others are set, so a bit named in both masks ends up set. A register of
// 0x5 with Clear 0x1 and Set 0x2 becomes 0x6, and bits in neither mask keep their value.
void Update(HUX_ADAPTER_HANDLE Handle, UINT32 Offset, UINT32 Clear, UINT32 Set) {
    Write(Handle, Offset, (Read(Handle, Offset) & ~Clear) | Set);
}

} // namespace ombrel_virt_queues

// ---- queues ------------------------------------------------------------------------------------

HUX_STATUS _HuxOmbrelVirtSetTransmitUnit(HUX_ADAPTER_HANDLE Handle, BOOLEAN Enable) {
    if (!_HuxIsHandleValid(Handle))
        return HUX_ADAPTER_HANDLE_INVALID;
    if (Enable) {
        // Enabling works from the outside in: the PF first lets this VF transmit, then the PF's
        // own transmitter is switched on if it is still off, and only then is the VF's queue
        // enabled. Only queue 0 is started, whatever the queue count.
        ombrel_virt_queues::Update(ombrel_virt_queues::Pf(Handle), ombrel_virt_queues::kPfTxEnable, 0,
                                   ombrel_virt_queues::VfBit(Handle));
        const UINT32 tctl = ombrel_virt_queues::Read(ombrel_virt_queues::Pf(Handle), OMBREL_REG_TCTL);
        // TCTL is shared with the PF, so it is written only when its enable bit is missing; a
        // running transmitter is not disturbed.
        if ((tctl & ombrel_virt_queues::kTctlEnable) == 0)
            ombrel_virt_queues::Write(ombrel_virt_queues::Pf(Handle), OMBREL_REG_TCTL,
                                      tctl | ombrel_virt_queues::kTctlEnable);
        ombrel_virt_queues::Update(Handle, _HuxOmbrelTxQueueRegister(0, OMBREL_QUEUE_CONTROL), 0, OMBREL_QUEUE_ENABLE);
        return HUX_SUCCESS;
    }
    // Disabling clears the enable bit of each VF queue, not just queue 0, and leaves the PF's
    // registers alone, because TCTL serves the PF as well.
    const UINT32 queues = HuxGetTxQueueCount(Handle);
    for (UINT32 q = 0; q < queues; ++q)
        ombrel_virt_queues::Update(Handle, _HuxOmbrelTxQueueRegister(q, OMBREL_QUEUE_CONTROL), OMBREL_QUEUE_ENABLE, 0);
    return HUX_SUCCESS;
}

// Enabling restarts queue 0, hands its descriptors to the hardware and then opens the PF's side;
// disabling only clears the enable bits of the VF's queues. The PF comes last so that frames are
// let through only after the ring's head and tail are in place.
HUX_STATUS _HuxOmbrelVirtSetReceiveUnit(HUX_ADAPTER_HANDLE Handle, BOOLEAN Enable) {
    if (!_HuxIsHandleValid(Handle))
        return HUX_ADAPTER_HANDLE_INVALID;
    if (Enable) {
        const UINT32 control = _HuxOmbrelRxQueueRegister(0, OMBREL_QUEUE_CONTROL);
        // The enable bit is dropped and raised in two separate writes, so the queue restarts even
        // if it was already running. A single write of the set bit would change nothing in that
        // case.
        ombrel_virt_queues::Update(Handle, control, OMBREL_QUEUE_ENABLE, 0);
        ombrel_virt_queues::Update(Handle, control, 0, OMBREL_QUEUE_ENABLE);
        HUX_TARSK_INTERFACE* module = _HuxOmbrelInterface(Handle);
        // Without the control array the count is 0, which the tail write below treats as having no
        // ring. With 256 descriptors the head becomes 0 and the tail 255.
        const UINT32 count = module->RxControl != nullptr ? module->RxControl[0].RxDescCount : 0u;
        ombrel_virt_queues::Write(Handle, _HuxOmbrelRxQueueRegister(0, OMBREL_QUEUE_HEAD), 0);
        // Without a ring there is no last descriptor to hand over: the tail
        // is left alone (count - 1 would wrap to 0xFFFFFFFF).
        if (count != 0)
            ombrel_virt_queues::Write(Handle, _HuxOmbrelRxQueueRegister(0, OMBREL_QUEUE_TAIL), count - 1u);
        ombrel_virt_queues::Update(ombrel_virt_queues::Pf(Handle), ombrel_virt_queues::kPfRxEnable, 0,
                                   ombrel_virt_queues::VfBit(Handle));
        const UINT32 rctl = ombrel_virt_queues::Read(ombrel_virt_queues::Pf(Handle), OMBREL_REG_RCTL);
        // All four required bits must be present. If even one is missing, the full set is ORed in
        // and the other RCTL bits are kept.
        if ((rctl & ombrel_virt_queues::kRctlRequired) != ombrel_virt_queues::kRctlRequired)
            ombrel_virt_queues::Write(ombrel_virt_queues::Pf(Handle), OMBREL_REG_RCTL,
                                      rctl | ombrel_virt_queues::kRctlRequired);
        return HUX_SUCCESS;
    }
    // As with transmit, the PF's receive enable bits stay set; only the VF's own queues stop.
    const UINT32 queues = HuxGetRxQueueCount(Handle);
    for (UINT32 q = 0; q < queues; ++q)
        ombrel_virt_queues::Update(Handle, _HuxOmbrelRxQueueRegister(q, OMBREL_QUEUE_CONTROL), OMBREL_QUEUE_ENABLE, 0);
    return HUX_SUCCESS;
}

// Reports the enable bit of the VF's queue alone; the PF's enables are not looked at. FALSE also
// stands for an invalid handle or a queue number out of range, so it does not prove that a queue
// was read and found stopped.
BOOLEAN _HuxOmbrelVirtIsQueueEnabled(HUX_ADAPTER_HANDLE Handle, UINT32 Queue, BOOLEAN Transmit) {
    if (!_HuxIsHandleValid(Handle))
        return FALSE;
    const UINT32 queues = Transmit ? HuxGetTxQueueCount(Handle) : HuxGetRxQueueCount(Handle);
    // The range is checked before the register offset is worked out, so no register outside the
    // adapter's queues is read. With one queue, queue 1 already gives FALSE.
    if (Queue >= queues)
        return FALSE;
    const UINT32 reg = Transmit ? _HuxOmbrelTxQueueRegister(Queue, OMBREL_QUEUE_CONTROL)
                                : _HuxOmbrelRxQueueRegister(Queue, OMBREL_QUEUE_CONTROL);
    return (ombrel_virt_queues::Read(Handle, reg) & OMBREL_QUEUE_ENABLE) != 0 ? TRUE : FALSE;
}

// The VF works with advanced descriptors only. A request for another type is logged and still
// succeeds, so a caller can't tell from the status that its choice was replaced. Only the software
// queue records change here; no register is written.
HUX_STATUS _HuxOmbrelVirtSetTxDescriptorType(HUX_ADAPTER_HANDLE Handle, HUX_DESCRIPTOR_TYPE Type) {
    if (!_HuxIsHandleValid(Handle))
        return HUX_ADAPTER_HANDLE_INVALID;
    if (Type != HUX_DESC_ADVANCED)
        HuxMaskedDebugPrint(OMBREL_DEBUG_START_STOP,
                            "_HuxOmbrelVirtSetTxDescriptorType forcing advanced descriptor type. %d was requested.\n",
                            static_cast<int>(Type));
    HUX_TARSK_INTERFACE* module = _HuxOmbrelInterface(Handle);
    if (module->TxControl == nullptr)
        return HUX_SUCCESS;
    for (UINT32 q = 0; q < module->NumberOfTxQueues; ++q) {
        if (module->TxControl[q].DescriptorType == HUX_DESC_ADVANCED)
            continue;
        module->TxControl[q].DescriptorType = HUX_DESC_ADVANCED;
        HuxMaskedDebugPrint(OMBREL_DEBUG_START_STOP, "Setting TX descriptor type %d\n",
                            static_cast<int>(HUX_DESC_ADVANCED));
    }
    return HUX_SUCCESS;
}

// Forces the advanced type as the transmit version does, but a receive ring that already exists
// must also be set up again, since its descriptors and buffer settings depend on the type.
HUX_STATUS _HuxOmbrelVirtSetRxDescriptorType(HUX_ADAPTER_HANDLE Handle, HUX_DESCRIPTOR_TYPE Type) {
    if (!_HuxIsHandleValid(Handle))
        return HUX_ADAPTER_HANDLE_INVALID;
    HUX_TARSK_INTERFACE* module = _HuxOmbrelInterface(Handle);
    // Remembered because setting up a queue may move the current receive queue; it is put back
    // after the loop, and only if it did move.
    const UINT32 current = module->CurrentRxQueue;
    if (Type != HUX_DESC_ADVANCED)
        HuxMaskedDebugPrint(OMBREL_DEBUG_START_STOP,
                            "_HuxOmbrelVirtSetRxDescriptorType forcing advanced descriptor type. %d was requested.\n",
                            static_cast<int>(Type));
    if (module->RxControl == nullptr)
        return HUX_SUCCESS;
    for (UINT32 q = 0; q < module->NumberOfRxQueues; ++q) {
        TARSK_RX_CONTROL_STRUCT& rx = module->RxControl[q];
        // A queue that is already advanced is skipped, so calling this again does not set up its
        // ring a second time.
        if (rx.DescriptorType == HUX_DESC_ADVANCED)
            continue;
        // The type is stored before the set-up call, so that a set-up which takes it from
        // RxControl, as _HuxOmbrelVirtSetupRxDefaultsOnQueue does, sees the new one.
        rx.DescriptorType = HUX_DESC_ADVANCED;
        if (rx.RxDescVirtual != nullptr)
            _HuxOmbrelSetupRxDefaultsOnQueue(Handle, q);
    }
    if (module->CurrentRxQueue != current)
        (void)HuxSetCurrentRxQueue(Handle, current);
    return HUX_SUCCESS;
}

// Writes the queue's SRRCTL from the receive buffer size and the descriptor type held in
// RxControl. The type must therefore be settled before this runs.
HUX_STATUS _HuxOmbrelVirtSetupRxDefaultsOnQueue(HUX_ADAPTER_STRUCTURE* Adapter, UINT32 Queue) {
    const UINT32 contiguous = HuxGetMaximumContiguousAllocationSize();
    // The buffer size is the largest contiguous allocation, capped at 16 KB.
    const UINT32 size = contiguous < 0x4000u ? contiguous : 0x4000u;
    HUX_TARSK_INTERFACE* module = _HuxOmbrelInterface(Adapter);
    // If there is no control array, or the queue lies beyond it, the advanced type is used rather
    // than reading outside the array.
    const HUX_DESCRIPTOR_TYPE type = module->RxControl != nullptr && Queue < module->NumberOfRxQueues
                                         ? module->RxControl[Queue].DescriptorType
                                         : HUX_DESC_ADVANCED;
    const UINT32 reg = _HuxOmbrelRxQueueRegister(Queue, OMBREL_QUEUE_SRRCTL);
    UINT32 srrctl = ombrel_virt_queues::Read(Adapter, reg);
    // Sizes above 2048 are given in units of 1 KB: 0x4000 >> 10 is 16. For 2048 or less nothing is
    // added.
    if (size > 2048)
        srrctl |= size >> 10;
    srrctl &= ~(0x3F00u | 0x06000000u);
    // The shift binds tighter than the OR, so the type lands in bits 25 and 26 and bit 31 is set
    // beside it. A type value of 1 gives 0x82000000, and with a 16 KB buffer 0x82000010 if the
    // other bits were clear.
    srrctl |= static_cast<UINT32>(type) << ombrel_virt_queues::kRxDescriptorTypeShift | 0x80000000u;
    ombrel_virt_queues::Write(Adapter, reg, srrctl);
    HuxMaskedDebugPrint(OMBREL_DEBUG_START_STOP | 0x10, "Wrote 0x%08x to the SRRCTL%d\n", srrctl,
                        static_cast<int>(Queue));
    // The pool's offload register lies above the VF window: the VF path
    // refuses both accesses and nothing changes.
    UINT32 vmolr = 0;
    (void)HuxReadMacRegister32(Adapter, ombrel_virt_queues::kVmolr + 4 * Queue, &vmolr);
    vmolr |= 0x59010000u;
    (void)HuxWriteMacRegister32(Adapter, ombrel_virt_queues::kVmolr + 4 * Queue, vmolr);
    // This shows the value that was offered, not what the register holds. After a refused read
    // vmolr started at 0, so the message says 0x59010000.
    HuxMaskedDebugPrint(OMBREL_DEBUG_START_STOP | 0x10, "Wrote 0x%08x to the VMOLR\n", vmolr);
    return HUX_SUCCESS;
}

// The type of every queue is set before the shared set-up runs, so that the rings are built for
// advanced descriptors from the start. A missing array is skipped, and the shared routine's status
// is returned.
HUX_STATUS _HuxOmbrelVirtSetupTxRxResources(HUX_ADAPTER_STRUCTURE* Adapter) {
    HUX_TARSK_INTERFACE* module = _HuxOmbrelInterface(Adapter);
    if (module->TxControl != nullptr)
        for (UINT32 q = 0; q < module->NumberOfTxQueues; ++q)
            module->TxControl[q].DescriptorType = HUX_DESC_ADVANCED;
    if (module->RxControl != nullptr)
        for (UINT32 q = 0; q < module->NumberOfRxQueues; ++q)
            module->RxControl[q].DescriptorType = HUX_DESC_ADVANCED;
    return _HuxOmbrelSetupTxRxResources(Adapter);
}

// ---- statistics ------------------------------------------------------------------------------------

void _HuxOmbrelVirtUpdateStat(UINT64* Accumulator, UINT32 Value, UINT32* Rollovers) {
    // The register counts freely: a value below the last one wrapped.
    if (Value < static_cast<UINT32>(*Accumulator))
        ++*Rollovers;
    *Accumulator = static_cast<UINT64>(*Rollovers) << 32 | Value;
}

// Refreshes the 64-bit frame totals from the VF's 32-bit counters. If the total is 0xFFFFFFF0 and
// the register now reads 0x10, the rollover count goes to 1 and the total to 0x100000010. Only one
// wrap can be noticed between two calls, so calls must come more often than the counter wraps.
HUX_STATUS _HuxOmbrelVirtUpdateTxRxStatistics(HUX_ADAPTER_HANDLE Handle, BOOLEAN TxStats, BOOLEAN RxStats) {
    if (!_HuxIsHandleValid(Handle))
        return HUX_ADAPTER_HANDLE_INVALID;
    struct tarsk_hw_stats& stats = _HuxOmbrelInterface(Handle)->HwStats;
    // The upper halves of the totals are kept here as rollover counts, apart from HwStats. Whoever
    // resets the totals must reset these too, or the next update brings the old upper half back.
    HUX_VIRTUAL_ADAPTER& vf = Handle->VirtualAdapter;
    if (TxStats)
        _HuxOmbrelVirtUpdateStat(&stats.tpt, ombrel_virt_queues::Read(Handle, ombrel_virt_queues::kVfGoodTransmitted),
                                 &vf.VfgptcRollovers);
    if (RxStats)
        _HuxOmbrelVirtUpdateStat(&stats.tpr, ombrel_virt_queues::Read(Handle, ombrel_virt_queues::kVfGoodReceived),
                                 &vf.VfgprcRollovers);
    return HUX_SUCCESS;
}

HUX_STATUS _HuxOmbrelVirtGetAdapterStatistics(HUX_ADAPTER_HANDLE Handle, void* StatisticsBuffer,
                                              UINT32 BufferSizeInBytes) {
    // The counters are refreshed before the buffer is checked. A call without a buffer therefore
    // still updates HwStats, although it returns HUX_INVALID_PARAMETER.
    if (!_HuxIsHandleValid(Handle))
        return HUX_ADAPTER_HANDLE_INVALID;
    (void)_HuxOmbrelVirtUpdateTxRxStatistics(Handle, TRUE, TRUE);
    struct tarsk_hw_stats& stats = _HuxOmbrelInterface(Handle)->HwStats;
    HUX_VIRTUAL_ADAPTER& vf = Handle->VirtualAdapter;
    // The good-frame counters stand for both the total and the good figures, so each pair is
    // equal. The octet pairs below are filled the same way.
    stats.gptc = stats.tpt;
    stats.gprc = stats.tpr;
    // The octet counters wrap soonest: 2^32 bytes pass in about 34 seconds at a full gigabit per
    // second. Under such load the statistics must be fetched more often than that.
    _HuxOmbrelVirtUpdateStat(&stats.tor, ombrel_virt_queues::Read(Handle, ombrel_virt_queues::kVfOctetsReceived),
                             &vf.VfgorcRollovers);
    stats.gorc = stats.tor;
    _HuxOmbrelVirtUpdateStat(&stats.tot, ombrel_virt_queues::Read(Handle, ombrel_virt_queues::kVfOctetsTransmitted),
                             &vf.VfgotcRollovers);
    stats.gotc = stats.tot;
    // Multicast frames have no rollover count, so this field holds the plain 32-bit reading and
    // starts again from 0 when the register wraps.
    stats.mprc = ombrel_virt_queues::Read(Handle, ombrel_virt_queues::kVfMulticastReceived);
    if (StatisticsBuffer == nullptr)
        return HUX_INVALID_PARAMETER;
    // A larger buffer is accepted, but only the size of the statistics structure is filled.
    if (BufferSizeInBytes < sizeof(stats))
        return HUX_NOT_ENOUGH_SPACE;
    std::memcpy(StatisticsBuffer, &stats, sizeof(stats));
    return HUX_SUCCESS;
}

// ---- mailbox messages --------------------------------------------------------------------------------

HUX_STATUS _HuxOmbrelRcvVirtualFunctionMail(HUX_ADAPTER_HANDLE Handle, HUX_VIRTUAL_MAIL_MSG* Message) {
    if (!_HuxIsHandleValid(Handle))
        return HUX_ADAPTER_HANDLE_INVALID;
    if (Message == nullptr)
        return HUX_INVALID_PARAMETER;
    struct tarsk_hw* hw = _HuxOmbrelHw(Handle);
    // The mailbox is polled up to 501 times with a pause after each miss, so the caller is blocked
    // for about half a second before it gets HUX_TIMEOUT_ERROR. A message that is already waiting
    // is taken without delay.
    for (UINT32 attempt = 0; attempt < ombrel_virt_queues::kVfMailWait; ++attempt) {
        // The mailbox calls return 0 for yes: here that a message has arrived, in the send routine
        // that the acknowledgement has.
        if (tarsk_check_for_msg(hw, 0) == 0) {
            (void)tarsk_read_mbx(hw, Message->MsgData, Message->MsgSize, 0);
            return HUX_SUCCESS;
        }
        HuxDelayMilliseconds(1);
    }
    return HUX_TIMEOUT_ERROR;
}

// Writes the message and waits until the other side acknowledges it. Success means it was taken,
// not answered; an answer has to be fetched with _HuxOmbrelRcvVirtualFunctionMail.
HUX_STATUS _HuxOmbrelSendVirtualFunctionMail(HUX_ADAPTER_HANDLE Handle, HUX_VIRTUAL_MAIL_MSG* Message) {
    if (!_HuxIsHandleValid(Handle))
        return HUX_ADAPTER_HANDLE_INVALID;
    if (Message == nullptr)
        return HUX_INVALID_PARAMETER;
    struct tarsk_hw* hw = _HuxOmbrelHw(Handle);
    // A failed write ends the call at once. It is reported with the same code as a missing
    // acknowledgement, so the status does not tell the two apart.
    if (tarsk_write_mbx(hw, Message->MsgData, Message->MsgSize, 0) != 0)
        return HUX_TIMEOUT_ERROR;
    for (UINT32 attempt = 0; attempt < ombrel_virt_queues::kVfAckWait; ++attempt) {
        if (tarsk_check_for_ack(hw, 0) == 0)
            return HUX_SUCCESS;
        HuxDelayMilliseconds(5);
    }
    return HUX_TIMEOUT_ERROR;
}

// ---- the PF's VF scan and SR-IOV enable ----------------------------------------------------------------

HUX_STATUS _HuxOmbrelScanForEnabledVirtualDevices(HUX_ADAPTER_HANDLE Handle, HUX_DEVICE_LOCATION* Location,
                                                  UINT32* Count) {
    if (!_HuxIsHandleValid(Handle))
        return HUX_ADAPTER_HANDLE_INVALID;
    if (Count == nullptr)
        return HUX_INVALID_PARAMETER;
    // The count is stored before Location is looked at, so a caller can pass a null Location, get
    // HUX_NOT_ENOUGH_SPACE together with the count, and call again with an array. The incoming
    // *Count is not read as a capacity: the array must have room for all the VFs, up to 15.
    UINT32 number = 0;
    (void)HuxReadPciExConfig32(Handle->DeviceLocation, ombrel_virt_queues::kIovNumberDword, &number);
    *Count = number & 0xFu;
    if (Location == nullptr)
        return HUX_NOT_ENOUGH_SPACE;
    const UINT32 pf = Handle->DeviceLocation.Words[0];
    for (UINT32 i = 0; i < *Count; ++i) {
        UINT32 routing = 0;
        (void)HuxReadPciExConfig32(Handle->DeviceLocation, ombrel_virt_queues::kIovOffsetDword, &routing);
        // One dword carries both values: the first VF's offset in the low half and the stride
        // between VFs in the high half.
        const UINT32 first = routing & 0xFFFFu;
        const UINT32 stride = routing >> 16;
        HUX_DEVICE_LOCATION& vf = Location[i];
        std::memset(&vf, 0, sizeof(vf));
        // Bits 8 to 15 of the PF's word are rebuilt and the rest is kept. With offset 128, stride
        // 2 and i = 1, the sum is 2 + 16 = 18, which puts 0x1200 into bits 8 to 14. Bit 15 repeats
        // bit 13 of the PF's word, so a PF word of 0x2003 gives 0x9203.
        vf.Words[0] = (pf & ~0xFF00u) | ((i * stride + first / 8) & 0x7Fu) << 8 | ((pf >> 13) & 1u) << 15;
        vf.Words[1] = HUX_DEVICE_SIGNATURE;
        // The PF's own first word goes along, so the VF's location still leads back to its PF.
        vf.Words[2] = pf;
        vf.Vf.SupportedModule = 0;
        vf.Vf.IsVirtualDevice = 1;
    }
    return HUX_SUCCESS;
}

HUX_STATUS _HuxOmbrelEnableVirtualDevices(HUX_ADAPTER_HANDLE Handle, UINT32 NumberOfVirtualDevices, BOOLEAN Enable) {
    if (!_HuxIsHandleValid(Handle))
        return HUX_ADAPTER_HANDLE_INVALID;
    const HUX_DEVICE_LOCATION location = Handle->DeviceLocation;
    // The whole configuration space is read into this block once. The checks and the values
    // written back below come from that snapshot, not from fresh reads.
    auto* config = static_cast<UINT32*>(HUX_ALLOC(HUX_PCIEXP_CONFIG_BYTES));
    if (config == nullptr) {
        HuxMaskedDebugPrint(ombrel_virt_queues::kIovDebug,
                            "_HuxOmbrelEnableVirtualDevices: Extended PCIe IOV Capability ID: 0x%8.8x\n", 0u);
        return HUX_RESOURCE_ALLOCATION_FAILED;
    }
    (void)HuxGetPciExDeviceInformation(location, config, HUX_PCIEXP_CONFIG_DWORDS);
    const UINT32 capability = config[ombrel_virt_queues::kIovCapabilityOffset / 4];
    HuxMaskedDebugPrint(ombrel_virt_queues::kIovDebug,
                        "_HuxOmbrelEnableVirtualDevices: Extended PCIe IOV Capability ID: 0x%8.8x\n", capability);
    HUX_STATUS status = HUX_SUCCESS;
    if ((capability & 0xFFFFu) != ombrel_virt_queues::kIovCapabilityId) {
        // Nothing to switch on; switching off what is not there is no error.
        status = Enable ? HUX_FEATURE_NOT_SUPPORTED : HUX_SUCCESS;
    } else if (Enable) {
        // The number of VFs the device supports is the upper half of this dword: 0x00080008 gives
        // 8. The request must pass both this limit and kMaxVfs.
        const UINT32 total = config[ombrel_virt_queues::kIovTotalDword] >> 16;
        if (NumberOfVirtualDevices > ombrel_virt_queues::kMaxVfs || NumberOfVirtualDevices > total) {
            status = HUX_INVALID_PARAMETER;
        } else {
            const UINT32 number = config[ombrel_virt_queues::kIovNumberDword];
            // If the wanted number is already set, the configuration space is left alone. The pool
            // and address set-up further down is done again either way.
            if (NumberOfVirtualDevices != (number & 0xFu)) {
                // The VFs take over the memory behind this PF BAR: its address goes into their BAR
                // 0, their BAR 3 is placed behind it, and the PF's BAR is then zeroed so that the
                // two do not claim the same range.
                const UINT32 bar = config[ombrel_virt_queues::kPfBarDword];
                const UINT32 page = config[ombrel_virt_queues::kIovPageSizeDword] << 12;
                // Each VF gets at least 16 KB. A page size value of 1 means 4 KB and is raised to
                // 0x4000, so with 7 VFs BAR 3 starts 0x1C000 above BAR 0.
                const UINT32 stride = page < 0x4000u ? 0x4000u : page;
                (void)HuxWritePciExConfig32(location, ombrel_virt_queues::kIovBar0Dword, bar);
                (void)HuxWritePciExConfig32(location, ombrel_virt_queues::kIovBar3Dword,
                                            bar + NumberOfVirtualDevices * stride);
                (void)HuxWritePciExConfig32(location, ombrel_virt_queues::kPfBarDword, 0);
                (void)HuxWritePciExConfig32(location, ombrel_virt_queues::kIovNumberDword,
                                            (number & ~0xFu) | NumberOfVirtualDevices);
                // The VFs are switched on last, after their BARs and their number are written,
                // because the number may not change while they are enabled. From a control value
                // of 0 the writes are 0x18, a 5 ms pause, then 0x19.
                const UINT32 control = config[ombrel_virt_queues::kIovControlDword];
                (void)HuxWritePciExConfig32(location, ombrel_virt_queues::kIovControlDword,
                                            control | ombrel_virt_queues::kVfMemoryEnables);
                HuxDelayMilliseconds(5);
                (void)HuxWritePciExConfig32(location, ombrel_virt_queues::kIovControlDword,
                                            control | ombrel_virt_queues::kVfMemoryEnables |
                                                ombrel_virt_queues::kVfEnable);
            }
            // Only the low three bits of MRQC survive, and the two pool bits are set in them: a
            // reading of 0x4 becomes 0x7.
            ombrel_virt_queues::Write(Handle, OMBREL_REG_MRQC,
                                      (ombrel_virt_queues::Read(Handle, OMBREL_REG_MRQC) & 0x7u) |
                                          ombrel_virt_queues::kMrqcPools);
            UINT8 base[6] = {};
            (void)HuxReadAdapterMacAddress(Handle, base);
            // The 16 receive address entries are filled with eight addresses twice over. Entries 3
            // and 11 both get the address computed for VF 3 and its pool bit 21.
            for (UINT32 entry = 0; entry < 16; ++entry) {
                const UINT32 vf = entry % 8;
                UINT8 address[6] = {};
                (void)_HuxComputeMacAddress(base, vf, address);
                (void)HuxSetRarEntry(Handle, address, entry);
                const UINT32 high = _HuxOmbrelReceiveAddressRegister(entry) + 4;
                // The pool bit is added after HuxSetRarEntry has filled the entry, in the register
                // four bytes above the low half, and it keeps what that call wrote there.
                ombrel_virt_queues::Update(Handle, high, 0, 1u << (ombrel_virt_queues::kPoolShift + vf));
            }
            ombrel_virt_queues::Update(Handle, ombrel_virt_queues::kPfPoolControl, 0, 0x1);
            ombrel_virt_queues::Update(Handle, ombrel_virt_queues::kCtrlExt, 0, 1u << 14);
        }
    } else {
        (void)HuxWritePciExConfig32(location, ombrel_virt_queues::kIovControlDword,
                                    config[ombrel_virt_queues::kIovControlDword] & ~ombrel_virt_queues::kVfEnable);
        (void)HuxWritePciExConfig32(location, ombrel_virt_queues::kIovNumberDword,
                                    config[ombrel_virt_queues::kIovNumberDword] & ~0xFu);
        (void)HuxWritePciExConfig32(location, ombrel_virt_queues::kPfBarDword,
                                    config[ombrel_virt_queues::kIovBar0Dword]);
    }
    // Every path after the allocation ends here, so a new error case must set status rather than
    // return, or the block leaks. Switching off runs in the reverse order: VF enable is cleared
    // first, then the number, and last the PF's BAR gets its address back from the VFs' BAR 0.
    HUX_FREE(config);
    return status;
}
