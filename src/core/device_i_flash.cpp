// The public flash calls with logic of their own: chip id, sizes and the
// flash record with their fallbacks to the adapter record, ownership
// bookkeeping, guards on images and modules, NVM verification, the firmware
// queries and the alternate RAM.
#include "device_i.h"
#include "device_i_dispatch.h"

namespace {

// A flash chip that takes no shared-image write, no module update and no
// erase beyond its first 128 KiB.
constexpr UINT16 kRestrictedFlashId = 0x0120;
// The limit is an exclusive end: a region may finish exactly at 0x20000 but not beyond it.
constexpr UINT64 kRestrictedEraseLimit = 0x20000;

// Log mask of the ownership warnings and of the unsupported-module message.
constexpr UINT32 kFlashWarningMask = 0x80000;

} // namespace

// Asks the module first and falls back to the id in the adapter's flash record. The slot's errors
// are returned as they are; only an empty slot or HUX_NOT_IMPLEMENTED leads to the record.
HUX_STATUS HuxGetFlashChipId(HUX_ADAPTER_HANDLE Handle, UINT16* ChipId) {
    if (!_HuxIsHandleValid(Handle))
        return HUX_ADAPTER_HANDLE_INVALID;
    if (ChipId == nullptr)
        return HUX_INVALID_PARAMETER;
    HUX_STATUS status;
    if (hux::SlotAnswered(Handle->NdiFunctions.HuxFuncGetFlashChipId, status, Handle, ChipId))
        return status;
    *ChipId = Handle->FlashInfo.FlashId;
    // The id is stored before this lookup, so the caller has it even when the status returned is
    // not success.
    return _HuxLookupFlashChipIdAndStatus(Handle->FlashInfo.FlashId, nullptr);
}

// Reports the usable size, which is a separate field from the chip size that HuxGetFlashChipSize
// returns. The order is the same as for the chip id: slot first, then the record.
HUX_STATUS HuxGetFlashSize(HUX_ADAPTER_HANDLE Handle, UINT32* Size) {
    if (!_HuxIsHandleValid(Handle))
        return HUX_ADAPTER_HANDLE_INVALID;
    if (Size == nullptr)
        return HUX_INVALID_PARAMETER;
    HUX_STATUS status;
    if (hux::SlotAnswered(Handle->NdiFunctions.HuxFuncGetFlashSize, status, Handle, Size))
        return status;
    *Size = Handle->FlashInfo.UsableFlashSize;
    // The status describes the recorded chip id, not the size, so Size is filled in even when the
    // lookup fails.
    return _HuxLookupFlashChipIdAndStatus(Handle->FlashInfo.FlashId, nullptr);
}

// There is no slot for this value; it comes straight from the adapter's flash record.
HUX_STATUS HuxGetFlashChipSize(HUX_ADAPTER_HANDLE Handle, UINT32* Size) {
    // An unknown handle answers success and leaves the size alone.
    if (!_HuxIsHandleValid(Handle))
        return HUX_SUCCESS;
    if (Size == nullptr)
        return HUX_INVALID_PARAMETER;
    *Size = Handle->FlashInfo.ActualFlashSize;
    return _HuxLookupFlashChipIdAndStatus(Handle->FlashInfo.FlashId, nullptr);
}

// The update, erase and image-write calls below start with this function, and so get their handle
// check and the chip id from one place.
HUX_STATUS HuxGetFlashInfoStructure(HUX_ADAPTER_HANDLE Handle, HUX_FLASH_INFORMATION* FlashInfo) {
    if (!_HuxIsHandleValid(Handle))
        return HUX_ADAPTER_HANDLE_INVALID;
    if (FlashInfo == nullptr)
        return HUX_INVALID_PARAMETER;
    HUX_STATUS status;
    if (hux::SlotAnswered(Handle->NdiFunctions.HuxFuncGetFlashInfoStructure, status, Handle, FlashInfo))
        return status;
    // Of all the lookup results only HUX_FLASH_DOES_NOT_EXIST stops the copy. Any other one, such
    // as a chip id the lookup does not accept, still yields the record and success.
    if (_HuxLookupFlashChipIdAndStatus(Handle->FlashInfo.FlashId, nullptr) == HUX_FLASH_DOES_NOT_EXIST)
        return HUX_FLASH_DOES_NOT_EXIST;
    *FlashInfo = Handle->FlashInfo;
    return HUX_SUCCESS;
}

HUX_STATUS HuxAcquireFlashOwnership(HUX_ADAPTER_HANDLE Handle, BOOLEAN Write) {
    HuxMaskedDebugPrint(0x10000, "Entering HuxAcquireFlashOwnership\n");
    if (!_HuxIsHandleValid(Handle))
        return HUX_ADAPTER_HANDLE_INVALID;
    // The two ownership flags live in the adapter's flash record and are shared with
    // HuxReleaseFlashOwnership. They are plain flags and not counters, so repeated acquires are
    // undone by a single release.
    HUX_FLASH_INFORMATION& flash = Handle->FlashInfo;
    // A reference, because the flag is set at the end through this name; the flag of the other
    // kind is only read, so a copy is enough.
    BOOLEAN& requested = Write == TRUE ? flash.FlashWriteOwnership : flash.FlashReadOwnership;
    const BOOLEAN other = Write == TRUE ? flash.FlashReadOwnership : flash.FlashWriteOwnership;
    // Ownership of the same kind is already held: the slot is not called again, and the caller
    // gets success with a warning in the log.
    if (requested) {
        HuxMaskedDebugPrint(kFlashWarningMask, "Warning! Trying to reacquire flash ownership!\n");
        return HUX_SUCCESS;
    }
    if (other) {
        // Ownership of the other kind is given back before this one is taken.
        HuxMaskedDebugPrint(kFlashWarningMask, "Warning! Trying to reacquire flash ownership!\n");
        (void)HuxReleaseFlashOwnership(Handle);
    }
    const HUX_STATUS status =
        hux::CallSlot(Handle->NdiFunctions.HuxFuncAcquireFlashOwnership, HUX_NOT_IMPLEMENTED, Handle, Write);
    // The flag follows the hardware: it is set only after the slot succeeds, so a failed acquire
    // does not make a later release call the module for ownership it never gave.
    if (status == 0)
        requested = TRUE;
    return status;
}

HUX_STATUS HuxReleaseFlashOwnership(HUX_ADAPTER_HANDLE Handle) {
    HuxMaskedDebugPrint(0x10000, "Entering HuxReleaseFlashOwnership\n");
    if (!_HuxIsHandleValid(Handle))
        return HUX_ADAPTER_HANDLE_INVALID;
    HUX_FLASH_INFORMATION& flash = Handle->FlashInfo;
    // A release without ownership is logged and answered with success, and the module is not
    // called. This lets cleanup code release without knowing whether the acquire worked.
    if (!flash.FlashReadOwnership && !flash.FlashWriteOwnership) {
        HuxMaskedDebugPrint(kFlashWarningMask, "Warning! Trying to release flash ownership that was not acquired!\n");
        return HUX_SUCCESS;
    }
    const HUX_STATUS status =
        hux::CallSlot(Handle->NdiFunctions.HuxFuncReleaseFlashOwnership, HUX_NOT_IMPLEMENTED, Handle);
    // One release covers both kinds, so both flags are cleared together. After a failure they stay
    // as they were, and the release can be tried again.
    if (status == 0)
        flash.FlashReadOwnership = flash.FlashWriteOwnership = FALSE;
    return status;
}

HUX_STATUS HuxReadFlashModule(HUX_ADAPTER_HANDLE Handle, HUX_FLASH_MODULES Module, UINT32 Offset, UINT8* Buffer,
                              UINT32 BufferSize) {
    if (!_HuxIsHandleValid(Handle))
        return HUX_ADAPTER_HANDLE_INVALID;
    // Support is checked before the buffer, so an unsupported module answers
    // HUX_WRONG_MODULE_FOR_DEVICE even when the buffer is null or empty.
    if (HuxIsFlashModuleSupported(Handle, Module) == FALSE) {
        HuxMaskedDebugPrint(kFlashWarningMask, "Error: Flash Module %d is not supported by this device.\n",
                            static_cast<int>(Module));
        return HUX_WRONG_MODULE_FOR_DEVICE;
    }
    if (Buffer == nullptr || BufferSize == 0)
        return HUX_INVALID_PARAMETER;
    return hux::CallSlot(Handle->NdiFunctions.HuxFuncReadFlashModule, HUX_NOT_IMPLEMENTED, Handle, Module, Offset,
                         Buffer, BufferSize);
}

HUX_STATUS HuxUpdateFlashModule(HUX_ADAPTER_HANDLE Handle, HUX_FLASH_MODULES Module, UINT8* Buffer, UINT32 BufferSize) {
    HUX_FLASH_INFORMATION info = {};
    // This call also checks the handle, which is why the slot table can be read further down
    // without another test.
    const HUX_STATUS status = HuxGetFlashInfoStructure(Handle, &info);
    if (status != 0)
        return status;
    // The chip check precedes the check for an empty buffer, so the restricted chip is reported
    // even when there is nothing to write.
    if (info.FlashId == kRestrictedFlashId)
        return HUX_FLASH_CHIP_NOT_SUPPORTED;
    // Nothing to write is answered as done.
    if (Buffer == nullptr || BufferSize == 0 || Module > HUX_FLASH_MODULE_PF_ALLOCATIONS)
        return HUX_SUCCESS;
    // The slot takes an extra number between the module and the buffer; this call passes 0 for it
    // every time.
    return hux::CallSlot(Handle->NdiFunctions.HuxFuncUpdateFlashModule, HUX_NOT_IMPLEMENTED, Handle, Module,
                         static_cast<UINT32>(0), Buffer, BufferSize);
}

HUX_STATUS HuxEraseFlashRegion(HUX_ADAPTER_HANDLE Handle, UINT32 RegionOffset, UINT32 RegionSize) {
    HUX_FLASH_INFORMATION info = {};
    // The chip id has to be known before the range can be judged, so a failed query ends the call
    // with nothing erased.
    const HUX_STATUS status = HuxGetFlashInfoStructure(Handle, &info);
    if (status != 0)
        return status;
    // The end of the region is computed wide so that it cannot wrap below
    // the limit.
    if (info.FlashId == kRestrictedFlashId && static_cast<UINT64>(RegionOffset) + RegionSize > kRestrictedEraseLimit)
        return HUX_FLASH_INDEX_BAD;
    // On the restricted chip, offset 0x1F000 with size 0x1000 ends at 0x20000 and gets here, while
    // size 0x2000 ends at 0x21000 and is refused. Offset 0xFFFFF000 with size 0x2000 would wrap to
    // 0x1000 in 32 bits. Other chips have no range check here.
    return hux::CallSlot(Handle->NdiFunctions.HuxFuncEraseFlashRegion, HUX_NOT_IMPLEMENTED, Handle, RegionOffset,
                         RegionSize);
}

HUX_STATUS HuxWriteSharedFlashImageEx(HUX_ADAPTER_HANDLE Handle, UINT8* Image, UINT32 ImageSize, UINT32 Flags,
                                      HUX_WRITE_FLASH_CALLBACK DisplayPercent) {
    HUX_FLASH_INFORMATION info = {};
    // status is 0 once this check is passed, and it keeps that value when Image is null; this is
    // where the success of a call without an image comes from.
    HUX_STATUS status = HuxGetFlashInfoStructure(Handle, &info);
    if (status != 0)
        return status;
    if (info.FlashId == kRestrictedFlashId)
        return HUX_FLASH_CHIP_NOT_SUPPORTED;
    // Without an image nothing is written, and the call answers success.
    if (Image != nullptr)
        status = hux::CallSlot(Handle->NdiFunctions.HuxFuncWriteSharedFlashImageEx, HUX_NOT_IMPLEMENTED, Handle, Image,
                               ImageSize, Flags, DisplayPercent);
    // The final 100 is reported here after success, so a progress display ends complete whatever
    // the slot reported last. A failed write does not get it.
    if (DisplayPercent != nullptr && status == 0)
        DisplayPercent(100);
    return status;
}

HUX_STATUS HuxWriteSharedFlashImage(HUX_ADAPTER_HANDLE Handle, UINT8* Image, UINT32 ImageSize,
                                    HUX_WRITE_FLASH_CALLBACK DisplayPercent) {
    // The plain form is the extended call with no flags set, so the same chip check and progress
    // rules hold.
    return HuxWriteSharedFlashImageEx(Handle, Image, ImageSize, 0, DisplayPercent);
}

HUX_STATUS HuxVerifyNvm(HUX_ADAPTER_HANDLE Handle, UINT8* Buffer, UINT32 BufferSize, HUX_FLASH_MODULES* FailModule,
                        UINT32* FailOffset, HUX_WRITE_FLASH_CALLBACK DisplayPercent) {
    HuxMaskedDebugPrint(0x10000, "Enter HuxVerifyNvm function\n");
    if (!_HuxIsHandleValid(Handle))
        return HUX_ADAPTER_HANDLE_INVALID;
    if (Buffer == nullptr) {
        HuxMaskedDebugPrint(0xC0000, "%s error: invalid input parameter.\n", "HuxVerifyNvm");
        return HUX_INVALID_PARAMETER;
    }
    HUX_STATUS status;
    // The module's verification is final unless it answers HUX_NOT_IMPLEMENTED. FailModule,
    // FailOffset and DisplayPercent are passed on unchecked, so they may reach the slot as null.
    if (hux::SlotAnswered(Handle->NdiFunctions.HuxFuncVerifyNvm, status, Handle, Buffer, BufferSize, FailModule,
                          FailOffset, DisplayPercent))
        return status;
    // The whole image is compared with the flash; a mismatch names the
    // generic flash image as the failing module.
    status = HuxVerifyFlash(Handle, 0, Buffer, BufferSize, FailOffset, DisplayPercent);
    // FailModule is optional on this path and is written only on failure. HUX_NOT_IMPLEMENTED is
    // left out because it means that no comparison was made, so there is no failing module to
    // name.
    if (status != 0 && status != HUX_NOT_IMPLEMENTED && FailModule != nullptr)
        *FailModule = HUX_GENERIC_FLASH_IMAGE;
    return status;
}

// Verifies a single module that the caller names, so there is no FailModule output as in
// HuxVerifyNvm. The generic check takes over when the slot does not answer.
HUX_STATUS HuxVerifyNvmModule(HUX_ADAPTER_HANDLE Handle, UINT8* Buffer, UINT32 BufferSize, HUX_FLASH_MODULES Module,
                              UINT32* FailOffset, HUX_WRITE_FLASH_CALLBACK DisplayPercent) {
    if (!_HuxIsHandleValid(Handle))
        return HUX_ADAPTER_HANDLE_INVALID;
    HUX_STATUS status;
    if (hux::SlotAnswered(Handle->NdiFunctions.HuxFuncVerifyNvmModule, status, Handle, Buffer, BufferSize, Module,
                          FailOffset, DisplayPercent))
        return status;
    return _HuxGenericVerifyNvmModule(Handle, Buffer, BufferSize, Module, FailOffset, DisplayPercent);
}

// Does nothing for chips whose record does not ask for unprotection. It has no result, so callers
// cannot learn whether the status register write succeeded.
void HuxUnprotectFlash(HUX_ADAPTER_HANDLE Handle) {
    if (Handle == nullptr || !Handle->FlashInfo.FlashChipInfo.NeedsUnprotect)
        return;
    if (Handle->NdiFunctions.HuxFuncWriteFlashStatusRegister != nullptr)
        (void)Handle->NdiFunctions.HuxFuncWriteFlashStatusRegister(Handle, TRUE);
    // The wait of 10 ms is taken for each chip that needs unprotection, whether or not the module
    // has a status register slot.
    HuxDelayMilliseconds(10);
}

// ---------------------------------------------------------------------------
// Firmware
// ---------------------------------------------------------------------------

HUX_STATUS HuxGetFirmwareStatus(HUX_ADAPTER_HANDLE Handle, HUX_FIRMWARE_STATUS* FirmwareStatus) {
    if (!_HuxIsHandleValid(Handle))
        return HUX_ADAPTER_HANDLE_INVALID;
    if (FirmwareStatus == nullptr)
        return HUX_INVALID_PARAMETER;
    // The result is logged in both cases and then returned unchanged; an empty slot is logged as a
    // failure with HUX_NOT_IMPLEMENTED.
    const HUX_STATUS status =
        hux::CallSlot(Handle->NdiFunctions.HuxFuncGetFirmwareStatus, HUX_NOT_IMPLEMENTED, Handle, FirmwareStatus);
    if (status == 0)
        HuxMaskedDebugPrint(0x10000, "Firmware status read successfully.\n");
    else
        HuxMaskedDebugPrint(0x810000, "Firmware status read failed with status code %d: %s\n", static_cast<int>(status),
                            hux::StatusText(status));
    return status;
}

// No buffer length is passed, so the caller must provide room for the longest text the module's
// slot can write.
HUX_STATUS HuxGetFirmwareVersion(HUX_ADAPTER_HANDLE Handle, CHAR* Buffer) {
    if (!_HuxIsHandleValid(Handle))
        return HUX_ADAPTER_HANDLE_INVALID;
    if (Buffer == nullptr)
        return HUX_INVALID_PARAMETER;
    const HUX_STATUS status =
        hux::CallSlot(Handle->NdiFunctions.HuxFuncGetFirmwareVersion, HUX_NOT_IMPLEMENTED, Handle, Buffer);
    if (status == 0)
        HuxMaskedDebugPrint(0x10000, "Firmware version read successfully\n");
    else
        HuxMaskedDebugPrint(0x810000, "Firmware version read failed with status code %d: %s\n",
                            static_cast<int>(status), hux::StatusText(status));
    return status;
}

// ---------------------------------------------------------------------------
// Alternate RAM: 32-bit words addressed by number
// ---------------------------------------------------------------------------

namespace {

// Gives the number of words, with 0 standing for "unknown". As no address is below 0, a failed
// size query makes the four calls below refuse each access.
UINT32 AltRamSize(HUX_ADAPTER_HANDLE Handle) {
    UINT32 size = 0;
    // Set back to 0 on failure, so that a value the failed query may have left behind is not taken
    // as the size.
    if (HuxGetAltRamSize(Handle, &size) != 0)
        size = 0;
    return size;
}

// The words Address to Address + Count - 1 lie inside the alternate RAM.
bool AltRamRangeFits(UINT32 Address, UINT32 Count, UINT32 Size) {
    // With Size 0x100, Address 0xF0 and Count 0x10 end exactly at 0x100 and fit; Count 0x11 does
    // not. The sum is 64 bits wide, as 0xF0 + 0xFFFFFFFF would wrap to 0xEF and pass. A Count of 0
    // fits when Address itself is inside.
    return Address < Size && static_cast<UINT64>(Address) + Count <= Size;
}

} // namespace

HUX_STATUS HuxReadAltRam32(HUX_ADAPTER_HANDLE Handle, UINT32 Address, UINT32* Value) {
    HuxMaskedDebugPrint(2, "Enter HuxReadAltRam32 function, Address: %x\n", Address);
    const UINT32 size = AltRamSize(Handle);
    // A bad handle, a failed size query and an address past the end all give the same status. The
    // last valid address is size - 1.
    if (!_HuxIsHandleValid(Handle) || Address >= size)
        return HUX_INVALID_PARAMETER;
    return hux::CallSlot(Handle->NdiFunctions.HuxFuncReadAltRam32, HUX_NOT_IMPLEMENTED, Handle, Address, Value);
}

HUX_STATUS HuxWriteAltRam32(HUX_ADAPTER_HANDLE Handle, UINT32 Address, UINT32 Value) {
    HuxMaskedDebugPrint(4, "Enter HuxWriteAltRam32 function, Address: %x, Value: %x\n", Address, Value);
    const UINT32 size = AltRamSize(Handle);
    // The same limits as for the single read; the module's slot is not called for an address
    // outside the RAM.
    if (!_HuxIsHandleValid(Handle) || Address >= size)
        return HUX_INVALID_PARAMETER;
    return hux::CallSlot(Handle->NdiFunctions.HuxFuncWriteAltRam32, HUX_NOT_IMPLEMENTED, Handle, Address, Value);
}

// BufferSize counts 32-bit words and not bytes, as it is added to a word address in the range
// check. A BufferSize of 4 thus needs a buffer of 16 bytes.
HUX_STATUS HuxReadAltRam(HUX_ADAPTER_HANDLE Handle, UINT32 Address, UINT32 BufferSize, UINT32* Buffer) {
    HuxMaskedDebugPrint(2, "Enter HuxReadAltRam function, Address: %x, BufferSize: %x\n", Address, BufferSize);
    const UINT32 size = AltRamSize(Handle);
    if (!_HuxIsHandleValid(Handle) || Buffer == nullptr || !AltRamRangeFits(Address, BufferSize, size))
        return HUX_INVALID_PARAMETER;
    return hux::CallSlot(Handle->NdiFunctions.HuxFuncReadAltRam, HUX_NOT_IMPLEMENTED, Handle, Address, BufferSize,
                         Buffer);
}

HUX_STATUS HuxWriteAltRam(HUX_ADAPTER_HANDLE Handle, UINT32 Address, UINT32 BufferSize, UINT32* Buffer) {
    HuxMaskedDebugPrint(4, "Enter HuxWriteAltRam function, Address: %x, BufferSize: %x\n", Address, BufferSize);
    const UINT32 size = AltRamSize(Handle);
    // The whole range is checked before the slot runs, so a block that is partly outside is
    // refused as a whole, with none of its words written.
    if (!_HuxIsHandleValid(Handle) || Buffer == nullptr || !AltRamRangeFits(Address, BufferSize, size))
        return HUX_INVALID_PARAMETER;
    return hux::CallSlot(Handle->NdiFunctions.HuxFuncWriteAltRam, HUX_NOT_IMPLEMENTED, Handle, Address, BufferSize,
                         Buffer);
}
