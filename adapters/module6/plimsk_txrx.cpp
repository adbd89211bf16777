// The switch host interface's transmit modes: pull (the chip fetches
// descriptors after a tail write) or push (the host writes each descriptor
// into the queue's window), the adapter's selected mode and each transmit
// queue's mode bit; the maximum packet size; the interrupt slot, which this
// family leaves empty.
#include "core/device_i_calls.h"
#include "os/os_i.h"
#include "plimsk_i.h"

using namespace hux_plimsk;

namespace {

constexpr UINT32 kTxModeMask = 0x18;
constexpr UINT32 kPushBit = 0x10000000u;

UINT32 TxControl(UINT32 Queue) { return 0x8006u + 64u * Queue; }
const char* ModeName(HUX_TX_MODE Mode) { return Mode != HUX_TX_MODE_PULL ? "Push" : "Pull"; }

} // namespace

HUX_STATUS _HuxPlimskSetTxMode(HUX_ADAPTER_HANDLE Handle, HUX_TX_MODE Mode) {
    Handle->TxMode = Mode;
    HuxMaskedDebugPrint(kTxModeMask, "Set the default TX mode to %s\n", ModeName(Mode));
    return HUX_SUCCESS;
}

HUX_TX_MODE _HuxPlimskGetTxMode(HUX_ADAPTER_HANDLE Handle) { return Handle->TxMode; }

HUX_TX_MODE _HuxPlimskGetQueueTxMode(HUX_ADAPTER_HANDLE Handle, UINT32 Queue) {
    UINT32 value = 0;
    if (HuxReadMacRegister32(Handle, TxControl(Queue), &value) != HUX_SUCCESS)
        return HUX_TX_MODE_UNSUPPORTED;
    return (value & kPushBit) != 0 ? HUX_TX_MODE_PUSH : HUX_TX_MODE_PULL;
}

HUX_STATUS _HuxPlimskSetQueueTxMode(HUX_ADAPTER_HANDLE Handle, UINT32 Queue, HUX_TX_MODE Mode) {
    const HUX_TX_MODE current = _HuxPlimskGetQueueTxMode(Handle, Queue);
    if (current == HUX_TX_MODE_UNSUPPORTED || current == Mode)
        return HUX_SUCCESS;
    // The whole register is replaced, the enable bit with it.
    const HUX_STATUS status = HuxWriteMacRegister32(Handle, TxControl(Queue), Mode == HUX_TX_MODE_PUSH ? kPushBit : 0);
    if (status != HUX_SUCCESS)
        HuxMaskedDebugPrint(kTxModeMask, "Error: Setting TX mode = %s on queue %d failed.\n", ModeName(Mode),
                            static_cast<int>(Queue));
    return status;
}

HUX_STATUS _HuxPlimskSetTxModeInAllQueues(HUX_ADAPTER_HANDLE Handle, HUX_TX_MODE Mode) {
    HuxMaskedDebugPrint(kTxModeMask, "_HuxPlimskSetTxModeInAllQueues: Set TX mode on all queues to %s\n",
                        ModeName(Mode));
    HUX_PLIMSK_INTERFACE* plimsk = _HuxPlimskInterface(Handle);
    const UINT32 queues = plimsk != nullptr ? plimsk->NumberOfTxQueues : 0;
    HUX_STATUS status = HUX_SUCCESS;
    for (UINT32 q = 0; q < queues; ++q) {
        status = _HuxPlimskSetQueueTxMode(Handle, q, Mode);
        if (status != HUX_SUCCESS)
            break;
    }
    const HUX_TX_MODE first = _HuxPlimskGetQueueTxMode(Handle, 0);
    HuxMaskedDebugPrint(kTxModeMask, "Queue 0 is in %s mode.\n", ModeName(first));
    if (first != Mode)
        HuxMaskedDebugPrint(kTxModeMask, "Error: queue 0 TX mode=%s is different than TxMode to set = %s\n",
                            ModeName(first), ModeName(Mode));
    return status;
}

UINT32 _HuxPlimskCalculateMaxPacketSize(HUX_ADAPTER_HANDLE Handle) {
    const UINT32 largest = HuxGetMaximumContiguousAllocationSize();
    Handle->MaxPacketSize = largest < kMaxPacketCap ? largest : kMaxPacketCap;
    return Handle->MaxPacketSize;
}

HUX_STATUS _HuxPlimskSetInterrupts(HUX_ADAPTER_HANDLE, BOOLEAN) {
    HuxMaskedDebugPrint(0x10000, "Entering =EMPTY= %s\n", __func__);
    return kNotImplemented;
}
