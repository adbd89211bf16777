// Mail between a 10-gigabit virtual function and its physical function,
// through the chip layer's VF mailbox operations (mailbox 0 is the VF's
// own): a sent message waits for the parent's acknowledgement, a receive
// waits for the parent's message.
#include "os/os_i.h"
#include "quorin_i.h"
#include "quorin_mbx.h"

using namespace hux_quorin;

namespace {

constexpr UINT32 kMailMask = 0x100000;
constexpr UINT32 kAckChecks = 1000;
constexpr UINT32 kAckDelayMs = 5;
constexpr UINT32 kMessageChecks = 5001;

} // namespace

HUX_STATUS _HuxQuorinSendVirtualFunctionMail(HUX_ADAPTER_HANDLE Handle, HUX_VIRTUAL_MAIL_MSG* Message) {
    if (Message == nullptr)
        return HUX_INVALID_PARAMETER;
    quorin_hw* hw = _HuxQuorinHw(Handle);
    HuxMaskedDebugPrint(kMailMask, "VF Sending Msg: Size = %d\t Data = %8.8x\n", static_cast<int>(Message->MsgSize),
                        Message->MsgData[0]);
    const INT32 written = quorin_write_mbx(hw, Message->MsgData, Message->MsgSize, 0);
    HuxMaskedDebugPrint(kMailMask, "Waiting for ACK\n");
    if (written == QUORIN_SUCCESS) {
        for (UINT32 check = 0; check < kAckChecks; ++check) {
            if (quorin_check_for_ack(hw, 0) == QUORIN_SUCCESS) {
                HuxMaskedDebugPrint(kMailMask, "Status = %8.8x\n", 0u);
                return HUX_SUCCESS;
            }
            HuxDelayMilliseconds(kAckDelayMs);
        }
    }
    HuxMaskedDebugPrint(kMailMask, "Status = %8.8x\n", kTimeout);
    return kTimeout;
}

HUX_STATUS _HuxQuorinRcvVirtualFunctionMail(HUX_ADAPTER_HANDLE Handle, HUX_VIRTUAL_MAIL_MSG* Message) {
    if (Message == nullptr)
        return HUX_INVALID_PARAMETER;
    quorin_hw* hw = _HuxQuorinHw(Handle);
    HuxMaskedDebugPrint(kMailMask, "VF Receiving Message\n");
    for (UINT32 check = 0; check < kMessageChecks; ++check) {
        if (quorin_check_for_msg(hw, 0) == QUORIN_SUCCESS) {
            (void)quorin_read_mbx(hw, Message->MsgData, Message->MsgSize, 0);
            return HUX_SUCCESS;
        }
        HuxDelayMilliseconds(1);
    }
    return kTimeout;
}
