// The one-time-programmable NVM calls, whose bits can only be set, and the
// PHY's own flash and EEPROM with their size guards and ownership flag.
#include "device_i.h"
#include "device_i_dispatch.h"

namespace {

// Two groups of guarded calls to the hardware module share this code. The OTP calls check
// arguments, ask for availability or size where needed, refuse to clear bits, and send their
// failures through Report. The PHY calls find the size of the flash or EEPROM from the record in
// PhyInfo, running the module's detection if that has not succeeded yet, and then check the offset
// or image length before the module is called. Flash ownership is a single flag in the adapter
// record, set and cleared by the acquire and release calls at the end.
constexpr UINT32 kEnterMask = 0x10000;
constexpr UINT32 kFailureMask = 0x40000;
// Three mask bits together: 0x80000, 0x100 and 0x80. The ownership warnings further down use
// 0x80000 alone.
constexpr UINT32 kPhyNvmMask = 0x80180;

// Every OTP call logs an answer other than success with its text.
HUX_STATUS Report(HUX_STATUS status) {
    if (status != 0)
        HuxMaskedDebugPrint(kFailureMask, "%08x - %s\n", status, hux::StatusText(status));
    return status;
}

// The availability query of the calls that need OTP: 0 when OTP is there,
// else the query's failure or 0xC86A0005.
HUX_STATUS RequireOtp(HUX_ADAPTER_HANDLE Handle) {
    BOOLEAN available = FALSE;
    const HUX_STATUS status = HuxIsOtpAvailable(Handle, &available);
    if (status != 0)
        return status;
    return available == TRUE ? HUX_SUCCESS : HUX_FEATURE_NOT_ENABLED_IN_HW;
}

// The number of lock blocks: access units per lock bit of 0 means the OTP
// has no lock bits.
UINT32 LockBlockCount(const HUX_OTP_INFORMATION& Info) {
    // The test for 0 also prevents a division by zero. Example: 512 access units with 32 per lock
    // bit give 16 blocks.
    return Info.AccessUnitsPerLockBit == 0 ? 0u : Info.SizeInAccessUnits / Info.AccessUnitsPerLockBit;
}

// The argument rules shared by the whole-OTP read and write.
HUX_STATUS CheckWholeOtpArguments(HUX_ADAPTER_HANDLE Handle, UINT8* Buffer, UINT32* BufferSize, BOOLEAN* LockBits,
                                  UINT32* LockBitsCount) {
    // The lock bit array and its count go together: both given or both null. The handle test
    // stands first because the next check reads Handle->OtpInfo.
    if (!_HuxIsHandleValid(Handle) || Buffer == nullptr || BufferSize == nullptr ||
        (LockBits == nullptr) != (LockBitsCount == nullptr))
        return HUX_INVALID_PARAMETER;
    // The count must cover all lock blocks: with 16 blocks a count of 15 is refused. An OTP
    // without lock bits has 0 blocks, so every count is enough.
    if (LockBitsCount != nullptr && *LockBitsCount < LockBlockCount(Handle->OtpInfo))
        return HUX_NOT_ENOUGH_SPACE;
    return HUX_SUCCESS;
}

} // namespace

HUX_STATUS HuxInitializeOtp(HUX_ADAPTER_HANDLE Handle) {
    HuxMaskedDebugPrint(kEnterMask, "Enter HuxDetectOtp function\n");
    if (!_HuxIsHandleValid(Handle))
        return Report(HUX_INVALID_PARAMETER);
    return Report(hux::CallSlot(Handle->NdiFunctions.HuxFuncInitializeOtp, HUX_NOT_IMPLEMENTED, Handle));
}

// Most OTP calls below depend on this answer, largely through RequireOtp. The module writes
// *Available, so callers here preset it to FALSE in case the slot fails without touching it.
HUX_STATUS HuxIsOtpAvailable(HUX_ADAPTER_HANDLE Handle, BOOLEAN* Available) {
    HuxMaskedDebugPrint(kEnterMask, "Enter HuxIsOtpAvailable function\n");
    if (!_HuxIsHandleValid(Handle) || Available == nullptr)
        return Report(HUX_INVALID_PARAMETER);
    return Report(hux::CallSlot(Handle->NdiFunctions.HuxFuncIsOtpAvailable, HUX_NOT_IMPLEMENTED, Handle, Available));
}

// The result serves as the upper limit for offsets and buffer sizes in the calls below.
HUX_STATUS HuxGetOtpSize(HUX_ADAPTER_HANDLE Handle, UINT32* Size) {
    HuxMaskedDebugPrint(kEnterMask, "Enter HuxGetOtpSize function\n");
    if (!_HuxIsHandleValid(Handle) || Size == nullptr)
        return Report(HUX_INVALID_PARAMETER);
    return Report(hux::CallSlot(Handle->NdiFunctions.HuxFuncGetOtpSize, HUX_NOT_IMPLEMENTED, Handle, Size));
}

// The data is a copy of the adapter's own OtpInfo, taken after the availability query, so later
// changes to the record do not reach the caller. Info is written only when OTP is reported as
// available.
HUX_STATUS HuxGetOtpInfoStructure(HUX_ADAPTER_HANDLE Handle, HUX_OTP_INFORMATION* Info) {
    HuxMaskedDebugPrint(kEnterMask, "Enter HuxGetOtpInfoStructure function\n");
    if (!_HuxIsHandleValid(Handle) || Info == nullptr)
        return Report(HUX_INVALID_PARAMETER);
    BOOLEAN available = FALSE;
    const HUX_STATUS status = HuxIsOtpAvailable(Handle, &available);
    if (available == TRUE) {
        *Info = Handle->OtpInfo;
        return HUX_SUCCESS;
    }
    return Report(status);
}

// Offset is a byte offset that must be a multiple of 4 and below the OTP size. With a size of
// 0x800, 0x7FC is the last accepted offset; 0x7FE fails the alignment test and 0x800 the range
// test.
HUX_STATUS HuxReadOtp32(HUX_ADAPTER_HANDLE Handle, UINT32 Offset, UINT32* Value) {
    HuxMaskedDebugPrint(kEnterMask, "Enter HuxReadOtp32 function\n");
    if (!_HuxIsHandleValid(Handle) || Value == nullptr || Offset % 4 != 0)
        return Report(HUX_INVALID_PARAMETER);
    HUX_STATUS status = RequireOtp(Handle);
    if (status != 0)
        return Report(status);
    UINT32 size = 0;
    status = HuxGetOtpSize(Handle, &size);
    if (status != 0)
        return Report(status);
    if (Offset >= size)
        return Report(HUX_INVALID_PARAMETER);
    return Report(hux::CallSlot(Handle->NdiFunctions.HuxFuncReadOtp32, HUX_NOT_IMPLEMENTED, Handle, Offset, Value));
}

// The present value is read first, which also brings in the range check of HuxReadOtp32. That read
// decides between three outcomes: nothing to do, refused, or written.
HUX_STATUS HuxWriteOtp32(HUX_ADAPTER_HANDLE Handle, UINT32 Offset, UINT32 Value) {
    HuxMaskedDebugPrint(kEnterMask, "Enter HuxWriteOtp32 function\n");
    if (!_HuxIsHandleValid(Handle) || Offset % 4 != 0)
        return Report(HUX_INVALID_PARAMETER);
    HUX_STATUS status = RequireOtp(Handle);
    if (status != 0)
        return Report(status);
    UINT32 current = 0;
    status = HuxReadOtp32(Handle, Offset, &current);
    if (status != 0)
        return Report(status);
    // An equal value succeeds without a write, so repeating a finished write does no harm to the
    // one-time-programmable cells.
    if (current == Value)
        return HUX_SUCCESS;
    // OTP bits can only be set: a set bit that the new value clears refuses
    // the write.
    if ((current & ~Value) != 0)
        return Report(HUX_OTP_CANT_BE_UPDATED);
    // Example: with 0x0F stored, 0x1F arrives here because 0x0F & ~0x1F is 0; 0x0E was refused
    // above because 0x0F & ~0x0E leaves bit 0.
    return Report(hux::CallSlot(Handle->NdiFunctions.HuxFuncWriteOtp32, HUX_NOT_IMPLEMENTED, Handle, Offset, Value));
}

HUX_STATUS HuxGetOtpLockBit(HUX_ADAPTER_HANDLE Handle, UINT32 Index, BOOLEAN* Locked) {
    HuxMaskedDebugPrint(kEnterMask, "Enter HuxGetOtpLockBit function\n");
    if (!_HuxIsHandleValid(Handle) || Locked == nullptr)
        return Report(HUX_INVALID_PARAMETER);
    UINT32 size = 0;
    const HUX_STATUS status = HuxGetOtpSize(Handle, &size);
    if (status != 0)
        return Report(status);
    if (Index >= size)
        return Report(HUX_INVALID_PARAMETER);
    return Report(hux::CallSlot(Handle->NdiFunctions.HuxFuncGetOtpLockBit, HUX_NOT_IMPLEMENTED, Handle, Index, Locked));
}

// Locking is one-way: a set lock bit cannot be cleared again. Index is checked by
// HuxGetOtpLockBit, which is called first for the present state.
HUX_STATUS HuxSetOtpLockBit(HUX_ADAPTER_HANDLE Handle, UINT32 Index, BOOLEAN Lock) {
    HuxMaskedDebugPrint(kEnterMask, "Enter HuxSetOtpLockBit function\n");
    if (!_HuxIsHandleValid(Handle))
        return Report(HUX_INVALID_PARAMETER);
    BOOLEAN current = FALSE;
    const HUX_STATUS status = HuxGetOtpLockBit(Handle, Index, &current);
    if (status != 0)
        return Report(status);
    // Asking for the state the bit already has succeeds without reaching the module's set
    // function, and this includes unlocking a block that was never locked.
    if (current == Lock)
        return HUX_SUCCESS;
    if (current == TRUE && Lock == FALSE)
        return Report(HUX_OTP_CANT_BE_UPDATED);
    if (current == FALSE && Lock == TRUE)
        return Report(hux::CallSlot(Handle->NdiFunctions.HuxFuncSetOtpLockBit, HUX_NOT_IMPLEMENTED, Handle, Index,
                                    static_cast<BOOLEAN>(TRUE)));
    // Reached when one of the two values is neither TRUE nor FALSE; nothing is written then.
    return HUX_SUCCESS;
}

// Availability is required first, so a status from the protection slot means that OTP is there.
HUX_STATUS HuxGetOtpProtectionStatus(HUX_ADAPTER_HANDLE Handle, BOOLEAN* Protected) {
    HuxMaskedDebugPrint(kEnterMask, "Enter HuxGetOtpProtectionStatus function\n");
    if (!_HuxIsHandleValid(Handle) || Protected == nullptr)
        return Report(HUX_INVALID_PARAMETER);
    const HUX_STATUS status = RequireOtp(Handle);
    if (status != 0)
        return Report(status);
    return Report(
        hux::CallSlot(Handle->NdiFunctions.HuxFuncGetOtpProtectionStatus, HUX_NOT_IMPLEMENTED, Handle, Protected));
}

// Unlike the other callers of RequireOtp, this one replaces each of its failures with
// HUX_FEATURE_NOT_ENABLED_IN_HW; the original reason appears just in the log.
HUX_STATUS HuxGetAvailableOtpSize(HUX_ADAPTER_HANDLE Handle, UINT32* Size) {
    HuxMaskedDebugPrint(kEnterMask, "Enter HuxGetAvailableOtpSize function\n");
    if (!_HuxIsHandleValid(Handle) || Size == nullptr)
        return Report(HUX_INVALID_PARAMETER);
    if (RequireOtp(Handle) != 0)
        return Report(HUX_FEATURE_NOT_ENABLED_IN_HW);
    return Report(hux::CallSlot(Handle->NdiFunctions.HuxFuncGetAvailableOtpSize, HUX_NOT_IMPLEMENTED, Handle, Size));
}

// The buffer must hold the whole OTP, so *BufferSize may be larger than the size but not smaller.
// BufferSize and LockBitsCount are passed to the module as pointers, which lets it change them.
HUX_STATUS HuxReadOtp(HUX_ADAPTER_HANDLE Handle, UINT8* Buffer, UINT32* BufferSize, BOOLEAN* LockBits,
                      UINT32* LockBitsCount) {
    HuxMaskedDebugPrint(kEnterMask, "Enter HuxReadOtp function\n");
    HUX_STATUS status = CheckWholeOtpArguments(Handle, Buffer, BufferSize, LockBits, LockBitsCount);
    if (status != 0)
        return Report(status);
    UINT32 size = 0;
    status = HuxGetOtpSize(Handle, &size);
    if (status != 0)
        return Report(status);
    if (*BufferSize < size)
        return Report(HUX_NOT_ENOUGH_SPACE);
    return Report(hux::CallSlot(Handle->NdiFunctions.HuxFuncReadOtp, HUX_NOT_IMPLEMENTED, Handle, Buffer, BufferSize,
                                LockBits, LockBitsCount));
}

// The size rule is the reverse of the read: the data must fit into the OTP less its last 8 bytes.
// With a size of 2048, 2040 bytes pass and 2041 do not. The comparison is made in INT64 because a
// size below 8 would wrap in UINT32: 4 - 8 must be -4, which refuses even an empty buffer, and not
// 0xFFFFFFFC, which would let nearly everything through.
HUX_STATUS HuxWriteOtp(HUX_ADAPTER_HANDLE Handle, UINT8* Buffer, UINT32* BufferSize, BOOLEAN* LockBits,
                       UINT32* LockBitsCount) {
    HuxMaskedDebugPrint(kEnterMask, "Enter HuxWriteOtp function\n");
    HUX_STATUS status = CheckWholeOtpArguments(Handle, Buffer, BufferSize, LockBits, LockBitsCount);
    if (status != 0)
        return Report(status);
    UINT32 size = 0;
    status = HuxGetOtpSize(Handle, &size);
    if (status != 0)
        return Report(status);
    // The last 8 bytes of the OTP are not written through this call.
    if (static_cast<INT64>(*BufferSize) > static_cast<INT64>(size) - 8)
        return Report(HUX_NOT_ENOUGH_SPACE);
    status = hux::CallSlot(Handle->NdiFunctions.HuxFuncWriteOtp, HUX_NOT_IMPLEMENTED, Handle, Buffer, BufferSize,
                           LockBits, LockBitsCount);
    // The shadow RAM copy follows a successful OTP write and is optional: the slot is tested
    // directly, so a module without it keeps its success. If the copy fails, the call reports that
    // failure although the OTP has already been written. *BufferSize is read again here, after the
    // module had access to it.
    if (status == 0 && Handle->NdiFunctions.HuxFuncWriteOtpToShadowRam != nullptr)
        status = Handle->NdiFunctions.HuxFuncWriteOtpToShadowRam(Handle, Buffer, *BufferSize);
    return Report(status);
}

// ---------------------------------------------------------------------------
// PHY flash and PHY EEPROM
// ---------------------------------------------------------------------------

HUX_STATUS HuxGetPhyFlashInfo(HUX_ADAPTER_HANDLE Handle, HUX_PHY_FLASH_INFO* Info) {
    // The PHY calls answer an invalid handle with HUX_INVALID_PARAMETER; the two ownership calls
    // at the end use HUX_ADAPTER_HANDLE_INVALID.
    if (!_HuxIsHandleValid(Handle) || Info == nullptr)
        return HUX_INVALID_PARAMETER;
    // Detection runs until the record says Detected, and from then on the stored record is used.
    // The copy below is made after a failed detection too, so the caller has to go by the status.
    const HUX_STATUS status =
        Handle->PhyInfo.FlashInfo.Detected == TRUE
            ? HUX_SUCCESS
            : hux::CallSlot(Handle->NdiFunctions.HuxFuncDetectPhyFlash, HUX_NOT_IMPLEMENTED, Handle);
    *Info = Handle->PhyInfo.FlashInfo;
    return status;
}

HUX_STATUS HuxGetPhyFlashSize(HUX_ADAPTER_HANDLE Handle, UINT32* Size) {
    if (!_HuxIsHandleValid(Handle) || Size == nullptr)
        return HUX_INVALID_PARAMETER;
    HUX_PHY_FLASH_INFO info = {};
    // *Size is set even if this fails, from whatever the record holds at that point.
    const HUX_STATUS status = HuxGetPhyFlashInfo(Handle, &info);
    *Size = info.Size;
    return status;
}

HUX_STATUS HuxGetPhyEepromInfo(HUX_ADAPTER_HANDLE Handle, HUX_PHY_EEPROM_INFO* Info) {
    if (!_HuxIsHandleValid(Handle) || Info == nullptr)
        return HUX_INVALID_PARAMETER;
    // Works like the flash query, but on EepromInfo with its own Detected flag, so finding one of
    // the two does not count for the other.
    const HUX_STATUS status =
        Handle->PhyInfo.EepromInfo.Detected == TRUE
            ? HUX_SUCCESS
            : hux::CallSlot(Handle->NdiFunctions.HuxFuncDetectPhyEeprom, HUX_NOT_IMPLEMENTED, Handle);
    *Info = Handle->PhyInfo.EepromInfo;
    return status;
}

HUX_STATUS HuxGetPhyEepromSize(HUX_ADAPTER_HANDLE Handle, UINT32* Size) {
    if (!_HuxIsHandleValid(Handle) || Size == nullptr)
        return HUX_INVALID_PARAMETER;
    HUX_PHY_EEPROM_INFO info = {};
    const HUX_STATUS status = HuxGetPhyEepromInfo(Handle, &info);
    *Size = info.Size;
    return status;
}

// Reads the stored type without starting a detection. HUX_PHY_NVM_NONE is also the answer for an
// invalid handle.
HUX_PHY_NVM_TYPE HuxGetPhyNvmType(HUX_ADAPTER_HANDLE Handle) {
    if (!_HuxIsHandleValid(Handle))
        return HUX_PHY_NVM_NONE;
    return Handle->PhyInfo.NvmType;
}

namespace {

using SizeQuery = HUX_STATUS (*)(HUX_ADAPTER_HANDLE, UINT32*);

// The size of the PHY NVM and whether the byte lies inside it.
HUX_STATUS CheckPhyNvmOffset(HUX_ADAPTER_HANDLE Handle, SizeQuery Query, UINT32 Offset, const char* Line) {
    UINT32 size = 0;
    const HUX_STATUS status = Query(Handle, &size);
    if (status != 0)
        return status;
    // Offsets count from 0, so the size itself is already outside. A size of 0 refuses every
    // offset.
    if (Offset >= size) {
        HuxMaskedDebugPrint(kPhyNvmMask, "%s", Line);
        return HUX_INVALID_PARAMETER;
    }
    return HUX_SUCCESS;
}

constexpr const char* kFlashRangeLine = "Specified offset is not in range of flash.\n";
constexpr const char* kEepromRangeLine = "Specified offset is not in range of Eeprom.\n";

// An image read needs a buffer that holds the whole NVM; a write needs an
// NVM that holds the whole image.
HUX_STATUS CheckPhyImage(HUX_ADAPTER_HANDLE Handle, SizeQuery Query, UINT8* Image, UINT32 ImageLength, bool Write) {
    if (!_HuxIsHandleValid(Handle) || Image == nullptr)
        return HUX_INVALID_PARAMETER;
    UINT32 size = 0;
    const HUX_STATUS status = Query(Handle, &size);
    if (status != 0)
        return status;
    // An equal length passes in both directions. With a size of 0x10000, a read refuses 0xFFFF and
    // accepts more than the size, while a write accepts 0xFFFF and refuses 0x10001.
    if (!Write && ImageLength < size) {
        HuxMaskedDebugPrint(kPhyNvmMask, "Buffer is too small to fit image.\n");
        return HUX_INVALID_PARAMETER;
    }
    if (Write && ImageLength > size) {
        HuxMaskedDebugPrint(kPhyNvmMask, "Flash size is too small to fit image.\n");
        return HUX_INVALID_PARAMETER;
    }
    return HUX_SUCCESS;
}

} // namespace

// The first access may run the PHY flash detection through the size query, so it can fail with a
// detection status before any byte is read.
HUX_STATUS HuxReadPhyFlash8(HUX_ADAPTER_HANDLE Handle, UINT32 Offset, UINT8* Value) {
    if (!_HuxIsHandleValid(Handle) || Value == nullptr)
        return HUX_INVALID_PARAMETER;
    const HUX_STATUS status = CheckPhyNvmOffset(Handle, HuxGetPhyFlashSize, Offset, kFlashRangeLine);
    if (status != 0)
        return status;
    return hux::CallSlot(Handle->NdiFunctions.HuxFuncReadPhyFlash8, HUX_NOT_IMPLEMENTED, Handle, Offset, Value);
}

// The flash ownership flag is not consulted here or in the image calls; taking ownership
// beforehand is a separate step for the caller.
HUX_STATUS HuxWritePhyFlash8(HUX_ADAPTER_HANDLE Handle, UINT32 Offset, UINT8 Value) {
    if (!_HuxIsHandleValid(Handle))
        return HUX_INVALID_PARAMETER;
    const HUX_STATUS status = CheckPhyNvmOffset(Handle, HuxGetPhyFlashSize, Offset, kFlashRangeLine);
    if (status != 0)
        return status;
    return hux::CallSlot(Handle->NdiFunctions.HuxFuncWritePhyFlash8, HUX_NOT_IMPLEMENTED, Handle, Offset, Value);
}

HUX_STATUS HuxReadPhyEeprom8(HUX_ADAPTER_HANDLE Handle, UINT32 Offset, UINT8* Value) {
    if (!_HuxIsHandleValid(Handle) || Value == nullptr)
        return HUX_INVALID_PARAMETER;
    const HUX_STATUS status = CheckPhyNvmOffset(Handle, HuxGetPhyEepromSize, Offset, kEepromRangeLine);
    if (status != 0)
        return status;
    return hux::CallSlot(Handle->NdiFunctions.HuxFuncReadPhyEeprom8, HUX_NOT_IMPLEMENTED, Handle, Offset, Value);
}

HUX_STATUS HuxWritePhyEeprom8(HUX_ADAPTER_HANDLE Handle, UINT32 Offset, UINT8 Value) {
    if (!_HuxIsHandleValid(Handle))
        return HUX_INVALID_PARAMETER;
    const HUX_STATUS status = CheckPhyNvmOffset(Handle, HuxGetPhyEepromSize, Offset, kEepromRangeLine);
    if (status != 0)
        return status;
    return hux::CallSlot(Handle->NdiFunctions.HuxFuncWritePhyEeprom8, HUX_NOT_IMPLEMENTED, Handle, Offset, Value);
}

// ImageLength goes to the module as the caller gave it, and may be larger than the flash.
// DisplayPercent is passed on without a null check.
HUX_STATUS HuxReadPhyFlashImage(HUX_ADAPTER_HANDLE Handle, UINT8* Image, UINT32 ImageLength,
                                HUX_WRITE_FLASH_CALLBACK DisplayPercent) {
    const HUX_STATUS status = CheckPhyImage(Handle, HuxGetPhyFlashSize, Image, ImageLength, false);
    if (status != 0)
        return status;
    return hux::CallSlot(Handle->NdiFunctions.HuxFuncReadPhyFlashImage, HUX_NOT_IMPLEMENTED, Handle, Image, ImageLength,
                         DisplayPercent);
}

HUX_STATUS HuxReadPhyEepromImage(HUX_ADAPTER_HANDLE Handle, UINT8* Image, UINT32 ImageLength,
                                 HUX_WRITE_FLASH_CALLBACK DisplayPercent) {
    const HUX_STATUS status = CheckPhyImage(Handle, HuxGetPhyEepromSize, Image, ImageLength, false);
    if (status != 0)
        return status;
    return hux::CallSlot(Handle->NdiFunctions.HuxFuncReadPhyEepromImage, HUX_NOT_IMPLEMENTED, Handle, Image,
                         ImageLength, DisplayPercent);
}

// An image shorter than the flash is accepted. IsEraseRequired is handed to the module unchanged;
// nothing is erased at this level.
HUX_STATUS HuxWritePhyFlashImage(HUX_ADAPTER_HANDLE Handle, UINT8* Image, UINT32 ImageLength, BOOLEAN IsEraseRequired,
                                 HUX_WRITE_FLASH_CALLBACK DisplayPercent) {
    const HUX_STATUS status = CheckPhyImage(Handle, HuxGetPhyFlashSize, Image, ImageLength, true);
    if (status != 0)
        return status;
    return hux::CallSlot(Handle->NdiFunctions.HuxFuncWritePhyFlashImage, HUX_NOT_IMPLEMENTED, Handle, Image,
                         ImageLength, IsEraseRequired, DisplayPercent);
}

HUX_STATUS HuxWritePhyEepromImage(HUX_ADAPTER_HANDLE Handle, UINT8* Image, UINT32 ImageLength, BOOLEAN IsEraseRequired,
                                  HUX_WRITE_FLASH_CALLBACK DisplayPercent) {
    const HUX_STATUS status = CheckPhyImage(Handle, HuxGetPhyEepromSize, Image, ImageLength, true);
    if (status != 0)
        return status;
    return hux::CallSlot(Handle->NdiFunctions.HuxFuncWritePhyEepromImage, HUX_NOT_IMPLEMENTED, Handle, Image,
                         ImageLength, IsEraseRequired, DisplayPercent);
}

// Ownership is a flag and not a count: a second acquire succeeds with a warning and without
// calling the module, and one release then ends it for both.
HUX_STATUS HuxAcquirePhyFlashOwnership(HUX_ADAPTER_HANDLE Handle) {
    if (!_HuxIsHandleValid(Handle))
        return HUX_ADAPTER_HANDLE_INVALID;
    // A reference into the adapter record, so that setting it below changes the state the release
    // call sees.
    BOOLEAN& acquired = Handle->PhyInfo.FlashInfo.FlashAcquired;
    if (acquired == TRUE) {
        HuxMaskedDebugPrint(0x80000, "Warning! Trying to reacquire PHY flash ownership!\n");
        return HUX_SUCCESS;
    }
    const HUX_STATUS status =
        hux::CallSlot(Handle->NdiFunctions.HuxFuncAcquirePhyFlashOwnership, HUX_NOT_IMPLEMENTED, Handle);
    // The flag follows the hardware module's answer. After a failure it stays unset, and the next
    // acquire asks the module again.
    if (status == 0)
        acquired = TRUE;
    return status;
}

// Releasing without ownership is a success with a warning, so clean-up code may call this without
// knowing whether the acquire worked.
HUX_STATUS HuxReleasePhyFlashOwnership(HUX_ADAPTER_HANDLE Handle) {
    if (!_HuxIsHandleValid(Handle))
        return HUX_ADAPTER_HANDLE_INVALID;
    BOOLEAN& acquired = Handle->PhyInfo.FlashInfo.FlashAcquired;
    if (acquired != TRUE) {
        HuxMaskedDebugPrint(0x80000, "Warning! Trying to release flash ownership that was not acquired!\n");
        return HUX_SUCCESS;
    }
    const HUX_STATUS status =
        hux::CallSlot(Handle->NdiFunctions.HuxFuncReleasePhyFlashOwnership, HUX_NOT_IMPLEMENTED, Handle);
    // A failed release leaves the flag set, so that the release can be tried again instead of
    // ending in the warning above.
    if (status == 0)
        acquired = FALSE;
    return status;
}
