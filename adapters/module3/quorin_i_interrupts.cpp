// Interrupts, wake-up and the physical function's side of the mailbox of
// a 10-gigabit adapter: all causes on or off, one vector's throttle timer,
// the MSI-X mask and window size the core's generic MSI-X code uses, the
// wake-up filters and status, the virtual functions the device offers and
// the exchange of mail with one of them.
#include "os/pciexp_i.h"
#include "quorin_i.h"
#include "quorin_mbx.h"

using namespace hux_quorin;

namespace quorin_i_interrupts {

constexpr UINT32 kMaskSet = 0x00880;
constexpr UINT32 kMaskClear = 0x00888;
constexpr UINT32 kCause = 0x00800;
constexpr UINT32 kAutoMask = 0x00810;
constexpr UINT32 kMiscMask = 0x11068;
constexpr UINT32 kThrottleLow = 0x00820;
constexpr UINT32 kThrottleHigh = 0x122A0; // + 4v from vector 24 on
constexpr UINT32 kWakeUpFilters = 0x05808;
constexpr UINT32 kWakeUpStatus = 0x05810;
constexpr UINT32 kSriovVfCountDword = 91; // byte offset 0x16C
constexpr UINT32 kMailPolls = 1000;
constexpr UINT32 kMailPollMs = 5;
// The mailbox buffers end at virtual function 63.
constexpr UINT32 kMailboxes = 64;

void Write(HUX_ADAPTER_HANDLE Handle, UINT32 Offset, UINT32 Value) {
    (void)HuxWriteMacRegister32(Handle, Offset, Value);
}

} // namespace quorin_i_interrupts

HUX_STATUS _HuxQuorinSetInterrupts(HUX_ADAPTER_HANDLE Handle, BOOLEAN Enable) {
    if (Enable) {
        quorin_i_interrupts::Write(Handle, quorin_i_interrupts::kMaskSet, 0xFFFFFFFF);
        return HUX_SUCCESS;
    }
    quorin_i_interrupts::Write(Handle, quorin_i_interrupts::kAutoMask, 0);
    HuxDelayMicroseconds(1);
    quorin_i_interrupts::Write(Handle, quorin_i_interrupts::kMaskClear, 0xFFFFFFFF);
    HuxDelayMicroseconds(1);
    UINT32 pending = 0;
    (void)HuxReadMacRegister32(Handle, quorin_i_interrupts::kCause, &pending); // clears what was pending
    HuxDelayMicroseconds(1);
    quorin_i_interrupts::Write(Handle, quorin_i_interrupts::kMiscMask, 0xFFFFF);
    HuxDelayMicroseconds(1);
    return HUX_SUCCESS;
}

HUX_STATUS _HuxQuorinStartInterruptThrottleTimer(HUX_ADAPTER_HANDLE Handle, UINT32 Vector, UINT32 TimerValue) {
    const quorin_hw* hw = _HuxQuorinHw(Handle);
    UINT32 timer = TimerValue;
    // The third generation's FPGA model runs its timer three times as fast.
    if (hw->mac.type == quorin_mac_Pendrow && hw->mac.is_fpga) {
        timer *= 3;
        if (timer > 511)
            timer = 511;
    }
    const UINT32 reg =
        Vector < 24 ? quorin_i_interrupts::kThrottleLow + 4 * Vector : quorin_i_interrupts::kThrottleHigh + 4 * Vector;
    quorin_i_interrupts::Write(Handle, reg, (timer << 3) & 0xFFFF0FF8u);
    return HUX_SUCCESS;
}

UINT32 _HuxQuorinGetAdapterMsiXInterruptMask(HUX_ADAPTER_HANDLE Handle) {
    (void)Handle;
    return 0xFFFF;
}

UINT32 _HuxQuorinGetMsixMemorySize(HUX_ADAPTER_HANDLE Handle) {
    (void)Handle;
    return kMsixWindow;
}

// ---- wake-up ---------------------------------------------------------------------------

HUX_STATUS _HuxQuorinSetWakeUpFilters(HUX_ADAPTER_HANDLE Handle, HUX_WAKEUP_FILTERS Filters) {
    return HuxWriteMacRegister32(Handle, quorin_i_interrupts::kWakeUpFilters, Filters);
}

HUX_STATUS _HuxQuorinClearWakeUpStatus(HUX_ADAPTER_HANDLE Handle) {
    return HuxWriteMacRegister32(Handle, quorin_i_interrupts::kWakeUpStatus, 0xFFFFFFFF);
}

HUX_STATUS _HuxQuorinGetWakeUpStatus(HUX_ADAPTER_HANDLE Handle, HUX_WAKEUP_STATUS* WakeUpStatus) {
    if (WakeUpStatus == nullptr)
        return HUX_INVALID_PARAMETER;
    return HuxReadMacRegister32(Handle, quorin_i_interrupts::kWakeUpStatus, WakeUpStatus);
}

// ---- virtual functions -----------------------------------------------------------------

// The SR-IOV capability's initial and total VF counts; the total is the
// upper half.
UINT32 _HuxQuorinGetNumOfSupportedVfs(HUX_ADAPTER_HANDLE Handle) {
    if (Handle->HuxMacType == kMacGesmaro)
        return 0;
    UINT32 value = 0;
    (void)HuxReadPciExConfig32(Handle->DeviceLocation, quorin_i_interrupts::kSriovVfCountDword, &value);
    return value >> 16;
}

HUX_STATUS _HuxQuorinSendPhysicalFunctionMail(HUX_ADAPTER_HANDLE Handle, HUX_VIRTUAL_MAIL_MSG* Message) {
    if (Message->VfNumber >= quorin_i_interrupts::kMailboxes)
        return HUX_INVALID_PARAMETER;
    const INT32 status = quorin_write_mbx(_HuxQuorinHw(Handle), Message->MsgData, Message->MsgSize, Message->VfNumber);
    return status != QUORIN_SUCCESS ? kTimeout : HUX_SUCCESS;
}

// Waits up to about five seconds for the virtual function's request (its
// bit in the mailbox interrupt cause, cleared when seen), then reads the
// message.
HUX_STATUS _HuxQuorinRcvPhysicalFunctionMail(HUX_ADAPTER_HANDLE Handle, HUX_VIRTUAL_MAIL_MSG* Message) {
    if (Message->VfNumber >= quorin_i_interrupts::kMailboxes)
        return HUX_INVALID_PARAMETER;
    quorin_hw* hw = _HuxQuorinHw(Handle);
    for (UINT32 i = 0; i < quorin_i_interrupts::kMailPolls; ++i) {
        if (quorin_check_for_msg(hw, Message->VfNumber) == QUORIN_SUCCESS) {
            const INT32 status = quorin_read_mbx(hw, Message->MsgData, Message->MsgSize, Message->VfNumber);
            return status != QUORIN_SUCCESS ? kTimeout : HUX_SUCCESS;
        }
        HuxDelayMilliseconds(quorin_i_interrupts::kMailPollMs);
    }
    return kTimeout;
}
