// The public NVM, EEPROM and flash calls.
#include "device_i.h"
#include "huxstatus.h"

namespace {

// An empty slot answers "Not Implemented".
template <typename Slot, typename... Args> HUX_STATUS call_slot(Slot slot, Args... args) {
    // Arguments are passed by value, so results come back only through pointers, and an empty slot
    // leaves their targets unwritten.
    return slot == nullptr ? HUX_NOT_IMPLEMENTED : slot(args...);
}

} // namespace

// The handle is checked before the slot table is read through it, so a bad handle is reported
// ahead of a null pointer.
HUX_STATUS HuxGetEepromSize(HUX_ADAPTER_HANDLE Handle, UINT32* Size) {
    if (!_HuxIsHandleValid(Handle))
        return HUX_ADAPTER_HANDLE_INVALID;
    if (Size == nullptr)
        return HUX_INVALID_PARAMETER;
    return call_slot(Handle->NdiFunctions.HuxFuncGetEepromSize, Handle, Size);
}

HUX_STATUS HuxReadEeprom16(HUX_ADAPTER_HANDLE Handle, UINT32 WordIndex, UINT16* Value) {
    if (!_HuxIsHandleValid(Handle))
        return HUX_ADAPTER_HANDLE_INVALID;
    if (Value == nullptr)
        return HUX_INVALID_PARAMETER;
    const HUX_STATUS status =
        call_slot(Handle->NdiFunctions.HuxFuncReadEeprom16, Handle, WordIndex, Value);
    // *Value is logged only after a successful read, since a failed one may not have set it.
    if (status == 0)
        HuxMaskedDebugPrint(0x40000, "Read 0x%04x from word 0x%04x\n", *Value, WordIndex);
    else
        HuxMaskedDebugPrint(0x40000, "Read from word %d failed code %08x %s\n", WordIndex, status,
                            HuxGetStatusCodeDescription(status));
    return status;
}

// Sends a single word to the slot and does not itself call HuxUpdateEepromChecksum, which is a
// separate step for the caller.
HUX_STATUS HuxWriteEeprom16(HUX_ADAPTER_HANDLE Handle, UINT32 WordIndex, UINT16 Data) {
    if (!_HuxIsHandleValid(Handle))
        return HUX_ADAPTER_HANDLE_INVALID;
    const HUX_STATUS status =
        call_slot(Handle->NdiFunctions.HuxFuncWriteEeprom16, Handle, WordIndex, Data);
    if (status == 0)
        HuxMaskedDebugPrint(0x40000, "Wrote 0x%04x to word %d\n", Data, WordIndex);
    else
        HuxMaskedDebugPrint(0x40000, "Write to word %d failed code %08x %s\n", WordIndex, status,
                            HuxGetStatusCodeDescription(status));
    return status;
}

HUX_STATUS HuxUpdateEepromChecksum(HUX_ADAPTER_HANDLE Handle) {
    if (!_HuxIsHandleValid(Handle))
        return HUX_ADAPTER_HANDLE_INVALID;
    return call_slot(Handle->NdiFunctions.HuxFuncUpdateEepromChecksum, Handle);
}

// Neither checks nor takes flash ownership; the byte index goes to the slot as given.
HUX_STATUS HuxReadFlash8(HUX_ADAPTER_HANDLE Handle, UINT32 ByteIndex, UINT8* Value) {
    if (!_HuxIsHandleValid(Handle))
        return HUX_ADAPTER_HANDLE_INVALID;
    if (Value == nullptr)
        return HUX_INVALID_PARAMETER;
    return call_slot(Handle->NdiFunctions.HuxFuncReadFlash8, Handle, ByteIndex, Value);
}

HUX_STATUS HuxAcquireFlashOwnership(HUX_ADAPTER_HANDLE Handle, BOOLEAN Write) {
    HuxMaskedDebugPrint(0x10000, "Entering HuxAcquireFlashOwnership\n");
    if (!_HuxIsHandleValid(Handle))
        return HUX_ADAPTER_HANDLE_INVALID;
    HUX_FLASH_INFORMATION& flash = Handle->FlashInfo;
    // References, so that setting requested below changes the flag in the adapter itself.
    BOOLEAN& requested = Write == TRUE ? flash.FlashWriteOwnership : flash.FlashReadOwnership;
    BOOLEAN& other = Write == TRUE ? flash.FlashReadOwnership : flash.FlashWriteOwnership;
    // Ownership is not counted: a repeated acquire succeeds without reaching the slot, and one
    // release ends it however often it was acquired.
    if (requested) {
        HuxMaskedDebugPrint(0x80000, "Warning! Trying to reacquire flash ownership!\n");
        return HUX_SUCCESS;
    }
    // Changing between read and write gives up the held mode first. With read held and Write TRUE,
    // a successful release clears both flags before the slot is asked for write. If that acquire
    // then fails, the caller has lost the read ownership too.
    if (other) {
        HuxMaskedDebugPrint(0x80000, "Warning! Trying to reacquire flash ownership!\n");
        (void)HuxReleaseFlashOwnership(Handle);
    }
    const HUX_STATUS status = call_slot(Handle->NdiFunctions.HuxFuncAcquireFlashOwnership, Handle, Write);
    // Set only on success, so the flag does not claim an ownership that the slot refused.
    if (status == 0)
        requested = TRUE;
    return status;
}

HUX_STATUS HuxReleaseFlashOwnership(HUX_ADAPTER_HANDLE Handle) {
    HuxMaskedDebugPrint(0x10000, "Entering HuxReleaseFlashOwnership\n");
    if (!_HuxIsHandleValid(Handle))
        return HUX_ADAPTER_HANDLE_INVALID;
    HUX_FLASH_INFORMATION& flash = Handle->FlashInfo;
    // Releasing with nothing held succeeds without reaching the slot, so cleanup code can call
    // this whether or not an acquire worked.
    if (!flash.FlashReadOwnership && !flash.FlashWriteOwnership) {
        HuxMaskedDebugPrint(0x80000,
                            "Warning! Trying to release flash ownership that was not acquired!\n");
        return HUX_SUCCESS;
    }
    const HUX_STATUS status = call_slot(Handle->NdiFunctions.HuxFuncReleaseFlashOwnership, Handle);
    // The slot is not told which mode was held, so both flags are cleared together. After a
    // failure they stay set, and a later release reaches the slot again.
    if (status == 0)
        flash.FlashReadOwnership = flash.FlashWriteOwnership = FALSE;
    return status;
}
