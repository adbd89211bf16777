// NVM updates through the firmware's admin queue: the wait for the
// completion event the firmware posts on the receive queue after each NVM
// update command, the erase of a module's staging area, the module write in
// 4 KB updates with what follows an EMP image or a whole-NVM update, the
// read-modify-write behind the public module update, and the OEM
// post-update step.
#include <algorithm>
#include <cstring>

#include "core/huxstatus.h"
#include "core/huxtxpool.h"
#include "os/os_i.h"
#include "zantor_nvm_i.h"

using namespace hux_zantor;

namespace {

constexpr UINT32 kUpdateMask = 0x80000;
constexpr UINT32 kWaitLimitMs = 80000;
constexpr UINT32 kFpgaWaitLimitMs = 200000;
constexpr UINT32 kPollMs = 2;
constexpr UINT32 kEmptyWaitMs = 100;
constexpr UINT32 kEventBuffer = 4096;
constexpr UINT32 kChunk = 4096;
constexpr UINT32 kEventPollMs = 100;
constexpr UINT32 kEventLimitMs = 80000;
// A grant closer to its end than this (in 0x881BC ticks, microseconds) is
// refreshed before the next chunk.
constexpr INT64 kRefreshMargin = 80000000;
constexpr UINT32 kTimerRegister = 0x881BC;
constexpr HUX_STATUS kModuleUpdateFailed = 0xC86A2F00u;

// Waits, polling every 100 ms for at most 80 s, for an event of `Opcode` on
// the receive queue; other events are dropped, each counted as a poll, so
// that firmware posting them without end cannot keep the wait going. The
// event's descriptor goes to `Event`.
bool WaitForEvent(zantor_hw* hw, UINT16 Opcode, zantor_aq_desc* Event) {
    auto* message = static_cast<UINT8*>(HUX_ALLOC(kEventBuffer));
    if (message == nullptr)
        return false;
    bool found = false;
    for (UINT32 waited = 0; waited < kEventLimitMs && !found;) {
        zantor_arq_event_info event{};
        event.buf_len = static_cast<UINT16>(kEventBuffer);
        event.msg_buf = message;
        UINT16 pending = 0;
        const zantor_status_code chip = zantor_clean_arq_element(hw, &event, &pending);
        if (chip == ZANTOR_SUCCESS && event.desc.opcode == Opcode) {
            *Event = event.desc;
            found = true;
        } else if (chip != ZANTOR_SUCCESS || pending == 0) {
            HuxDelayMilliseconds(kEventPollMs);
            waited += kEventPollMs;
        } else {
            waited += kEventPollMs;
        }
    }
    HUX_FREE(message);
    return found;
}

// The pointer word a module is written under: 0 for the shadow RAM.
HUX_STATUS ModulePointer(HUX_ADAPTER_HANDLE Handle, HUX_FLASH_MODULES Module, UINT8* Pointer) {
    if (Module == HUX_FLASH_MODULE_SHADOW_RAM) {
        *Pointer = 0;
        return HUX_SUCCESS;
    }
    return HuxGetFlashModulePointerOffset(Handle, Module, Pointer);
}

// The pointer word of the free area that stages a module's update.
HUX_STATUS StagingPointer(HUX_ADAPTER_HANDLE Handle, HUX_FLASH_MODULES Module, UINT8* Pointer) {
    HUX_FLASH_MODULES area = Module;
    const HUX_STATUS status = _HuxZantorGetFlashModuleFpa(Handle, Module, &area);
    if (status != 0)
        return status;
    return ModulePointer(Handle, area, Pointer);
}

// Whether the NVM grant ends within the refresh margin.
bool GrantEndsSoon(HUX_ADAPTER_HANDLE Handle) {
    UINT32 now = 0;
    (void)HuxReadMacRegister32(Handle, kTimerRegister, &now);
    const INT64 left = static_cast<INT64>(_HuxZantorHw(Handle)->nvm.hw_semaphore_timeout) - static_cast<INT64>(now);
    return left < kRefreshMargin;
}

void LogFailure(const char* Name, HUX_STATUS Status) {
    HuxMaskedDebugPrint(kUpdateMask, "Function %s returned error 0x%X - %s\n", Name, Status,
                        HuxGetStatusCodeDescription(Status));
}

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

HUX_STATUS _HuxZantorEraseFlashModuleFpa(HUX_ADAPTER_HANDLE Handle, HUX_FLASH_MODULES Module) {
    static constexpr const char* kFailure = "Error: _HuxZantorEraseFlashModule returned %x\n";
    if (Module == HUX_FLASH_MODULE_SHADOW_RAM || !HuxIsFlashModuleSupported(Handle, Module))
        return HUX_INVALID_PARAMETER;
    UINT8 area = 0;
    HUX_STATUS status = StagingPointer(Handle, Module, &area);
    if (status != 0) {
        HuxMaskedDebugPrint(kUpdateMask, kFailure, status);
        return status;
    }
    ZantorFlashOwnership ownership(Handle, TRUE);
    if (ownership.status() != 0) {
        HuxMaskedDebugPrint(kUpdateMask, kFailure, ownership.status());
        return ownership.status();
    }
    zantor_hw* hw = _HuxZantorHw(Handle);
    status = kFlashWriteFailed;
    if (zantor_aq_erase_nvm(hw, area, 0, 0xFFFF, TRUE, nullptr) == ZANTOR_SUCCESS) {
        zantor_aq_desc event{};
        if (WaitForEvent(hw, zantor_aqc_opc_nvm_erase, &event) && event.retval == 0)
            status = HUX_SUCCESS;
    }
    (void)ownership.release();
    if (status != 0)
        HuxMaskedDebugPrint(kUpdateMask, kFailure, status);
    return status;
}

// A buffer larger than the module is refused as a bad image: a write that
// cannot hold the caller's bytes is no success.
HUX_STATUS _HuxZantorWriteFlashModule(HUX_ADAPTER_HANDLE Handle, HUX_FLASH_MODULES Module, UINT8* Buffer,
                                      UINT32* BufferSize) {
    static constexpr const char* kName = "_HuxZantorWriteFlashModule";
    if (Buffer == nullptr || BufferSize == nullptr || !HuxIsFlashModuleSupported(Handle, Module))
        return HUX_INVALID_PARAMETER;
    UINT32 size = 0;
    HUX_STATUS status = HuxGetFlashModuleSize(Handle, Module, &size);
    if (status != 0)
        return status;
    if (*BufferSize > size) {
        LogFailure(kName, kFlashImageBad);
        return kFlashImageBad;
    }
    UINT8 pointer = 0, area = 0;
    status = ModulePointer(Handle, Module, &pointer);
    if (status == 0)
        status = Module == HUX_FLASH_MODULE_SHADOW_RAM ? HUX_SUCCESS : StagingPointer(Handle, Module, &area);
    if (status != 0)
        return status;
    ZantorFlashOwnership ownership(Handle, TRUE);
    if (ownership.status() != 0)
        return ownership.status();
    zantor_hw* hw = _HuxZantorHw(Handle);
    const UINT32 total = *BufferSize;
    for (UINT32 offset = 0; offset < total && status == 0; offset += kChunk) {
        const UINT32 length = std::min(kChunk, total - offset);
        const BOOLEAN last = offset + length >= total ? TRUE : FALSE;
        if (GrantEndsSoon(Handle) && ownership.retake() != 0) {
            status = kFlashWriteFailed;
            break;
        }
        if (zantor_aq_update_nvm(hw, pointer, offset, static_cast<UINT16>(length), Buffer + offset, last, nullptr) !=
            ZANTOR_SUCCESS) {
            status = kFlashWriteFailed;
            break;
        }
        status = _HuxZantorWaitForNvmUpdateCompletion(Handle, area, offset, static_cast<UINT16>(length));
    }
    if (Module == HUX_FLASH_MODULE_EMP_IMAGE)
        HuxMaskedDebugPrint(kUpdateMask, "EMP Image Update: EMPR reset start\n");
    (void)ownership.release();
    if (status != 0) {
        LogFailure(kName, status);
        return status;
    }
    if (Module == HUX_FLASH_MODULE_NVM) {
        // The firmware names the reset the new NVM needs.
        zantor_aq_desc event{};
        if (WaitForEvent(hw, zantor_aqc_opc_nvm_update, &event))
            _HuxZantorInterface(Handle)->NvmUpdateRequiredReset =
                static_cast<HUX_ZANTOR_RESET_TYPE>(event.params.raw[0]);
        return HUX_SUCCESS;
    }
    if (Module != HUX_FLASH_MODULE_EMP_IMAGE)
        return HUX_SUCCESS;
    // The firmware resets the EMP to run the new image: the admin queue is
    // rebuilt and the adapter started again.
    Handle->FlashInfo.FlashReadOwnership = FALSE;
    Handle->FlashInfo.FlashWriteOwnership = FALSE;
    status = _HuxZantorWaitForResetCompletion(Handle);
    if (status != 0)
        return status;
    HUX_ZANTOR_INTERFACE* zantor = _HuxZantorInterface(Handle);
    const bool driverless = HuxIsDriverlessMode() != FALSE;
    HUX_NDI_FUNCTION_TABLE& t = Handle->NdiFunctions;
    if (!driverless && t.HuxFuncHuxShutdownAdminQ != nullptr) {
        status = t.HuxFuncHuxShutdownAdminQ(Handle);
        if (status != 0)
            return status;
    }
    hw->adapter_stopped = FALSE;
    if (zantor->IsFwEnabled && !driverless && t.HuxFuncHuxInitializeAdminQ != nullptr) {
        status = t.HuxFuncHuxInitializeAdminQ(Handle, hw->aq.num_arq_entries);
        if (status != 0) {
            LogFailure(kName, status);
            return status;
        }
    }
    zantor->CurrentTxQueue = 0;
    zantor->CurrentRxQueue = 0;
    // An adapter opened without transmit buffers has none to mark free.
    status = _HuxResetAllTransmitBuffers(Handle);
    if (status != 0 && status != HUX_TX_POOL_EMPTY)
        return status;
    return t.HuxFuncStartAdapter != nullptr ? t.HuxFuncStartAdapter(Handle) : kNotImplemented;
}

HUX_STATUS _HuxZantorUpdateFlashModule(HUX_ADAPTER_HANDLE Handle, HUX_FLASH_MODULES Module, UINT32 Offset,
                                       UINT8* Buffer, UINT32 BufferSize) {
    static constexpr const char* kName = "_HuxZantorUpdateFlashModule";
    HuxMaskedDebugPrint(0x10000, "Entering %s\n", kName);
    if (Module == HUX_FLASH_MODULE_SHADOW_RAM || !HuxIsFlashModuleSupported(Handle, Module))
        return HUX_INVALID_PARAMETER;
    HUX_STATUS status = HUX_SUCCESS;
    {
        ZantorToolsAqHold hold(Handle);
        status = hold.status();
        UINT32 size = 0;
        if (status == 0)
            status = HuxGetFlashModuleSize(Handle, Module, &size);
        if (status == 0 && (Offset >= size || size - Offset < BufferSize)) {
            HuxMaskedDebugPrint(kUpdateMask, "%s: Error - Requested Offset+BufferSize overlaps module size 0x%X\n",
                                kName, size);
            status = kFlashImageBad;
        }
        if (status == 0 && Offset == 0) {
            status = _HuxZantorEraseFlashModuleFpa(Handle, Module);
            UINT32 length = BufferSize;
            if (status == 0)
                status = _HuxZantorWriteFlashModule(Handle, Module, Buffer, &length);
        } else if (status == 0) {
            // A patch: the whole module read, changed at the offset and
            // written back.
            auto* copy = static_cast<UINT8*>(HUX_ALLOC(size));
            if (copy == nullptr) {
                status = kAllocationFailed;
            } else {
                std::fill(copy, copy + size, 0xFF);
                status = HuxReadFlashModule(Handle, Module, 0, copy, size);
                if (status == 0) {
                    std::memcpy(copy + Offset, Buffer, BufferSize);
                    status = _HuxZantorEraseFlashModuleFpa(Handle, Module);
                }
                UINT32 length = size;
                if (status == 0)
                    status = _HuxZantorWriteFlashModule(Handle, Module, copy, &length);
                HUX_FREE(copy);
            }
        }
    }
    if (status == 0)
        return HUX_SUCCESS;
    HuxMaskedDebugPrint(kUpdateMask, "%s: Error 0x%X - %s. NVM Module (%d) update failed.\n", kName, status,
                        HuxGetStatusCodeDescription(status), static_cast<int>(Module));
    return kModuleUpdateFailed | (static_cast<UINT32>(Module) & 0xFFu);
}

HUX_STATUS _HuxZantorRunOemPostUpdate(HUX_ADAPTER_HANDLE Handle) {
    ZantorToolsAqHold hold(Handle);
    if (hold.status() != 0)
        return hold.status();
    const zantor_status_code chip = zantor_aq_oem_post_update(_HuxZantorHw(Handle), nullptr, 0, nullptr);
    return chip == ZANTOR_SUCCESS || chip == ZANTOR_ERR_NOT_IMPLEMENTED ? HUX_SUCCESS : kAqCommandFailed;
}
