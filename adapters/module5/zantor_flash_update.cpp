// NVM updates through the firmware's admin queue: the wait for the
// completion event the firmware posts on the receive queue after each NVM
// update command.
#include "core/huxstatus.h"
#include "zantor_nvm_i.h"

using namespace hux_zantor;

namespace {

constexpr UINT32 kUpdateMask = 0x80000;
constexpr UINT32 kWaitLimitMs = 80000;
constexpr UINT32 kFpgaWaitLimitMs = 200000;
constexpr UINT32 kPollMs = 2;
constexpr UINT32 kEmptyWaitMs = 100;
constexpr UINT32 kEventBuffer = 4096;

} // namespace

// Every poll counts: an empty queue its 100 ms wait, an unrelated event or
// a receive error its 2 ms step, so that a stream of other events or a
// receive ring that keeps failing ends at the limit as a quiet queue does.
HUX_STATUS _HuxZantorWaitForNvmUpdateCompletion(HUX_ADAPTER_HANDLE Handle, UINT8 ModulePointer, UINT32 Offset,
                                                UINT16 Length) {
    static constexpr const char* kName = "_HuxZantorWaitForNvmUpdateCompletion";
    zantor_hw* hw = _HuxZantorHw(Handle);
    const UINT32 limit = hw->mac.is_fpga ? kFpgaWaitLimitMs : kWaitLimitMs;
    auto* message = static_cast<UINT8*>(HUX_ALLOC(kEventBuffer));
    if (message == nullptr)
        return kAllocationFailed;
    HUX_STATUS answer = kAqCommandFailed;
    for (UINT32 waited = 0; waited < limit;) {
        HuxDelayMilliseconds(kPollMs);
        zantor_arq_event_info event{};
        event.buf_len = static_cast<UINT16>(kEventBuffer);
        event.msg_buf = message;
        UINT16 pending = 0;
        const zantor_status_code chip = zantor_clean_arq_element(hw, &event, &pending);
        if (chip == ZANTOR_ERR_ADMIN_QUEUE_NO_WORK) {
            HuxDelayMilliseconds(kEmptyWaitMs);
            waited += kEmptyWaitMs;
            continue;
        }
        waited += kPollMs;
        if (chip != ZANTOR_SUCCESS) {
            HuxMaskedDebugPrint(kUpdateMask, "%s - SC error %d on AQ (0x%X) \n", kName, chip,
                                static_cast<UINT32>(hw->aq.arq_last_status));
            continue;
        }
        const UINT8* params = event.desc.params.raw;
        const UINT16 length = static_cast<UINT16>(params[2] | params[3] << 8);
        const UINT32 offset = static_cast<UINT32>(params[4]) | static_cast<UINT32>(params[5]) << 8 |
                              static_cast<UINT32>(params[6]) << 16 | static_cast<UINT32>(params[7]) << 24;
        if (event.desc.opcode == zantor_aqc_opc_nvm_update && params[1] == ModulePointer && offset == Offset &&
            length == Length) {
            answer = HUX_SUCCESS;
            break;
        }
    }
    HUX_FREE(message);
    if (answer != 0)
        HuxMaskedDebugPrint(kUpdateMask, "Function %s returned error 0x%X - %s\n", kName, answer,
                            HuxGetStatusCodeDescription(answer));
    return answer;
}
