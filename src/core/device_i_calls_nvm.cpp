// The plain dispatchers of the EEPROM, flash, NVM image, one-time-programmable
// NVM, alternate-RAM, PHY-NVM and NVM-feature slots.
// Each call checks its handle and the arguments its contract names, then
// passes the call to its slot unchanged; the answers for an invalid handle and
// for an empty slot are those of the call's contract.

#include "device_i.h"
#include "device_i_dispatch.h"

// Dispatches requests for non-volatile memory to the function table held in the adapter handle. A
// call passes through a handle check, then any argument checks, then hux::CallSlot, which is given
// the slot, the answer to use when the slot is empty, and the arguments to forward. Hardware work,
// size units and range rules belong to the slots; no state is kept between calls here. The four
// PHY-ID NVM read and write functions at the end add one more step: they first ask
// HuxIsPhyIdNvmSupported and stop unless it answers TRUE.
HUX_STATUS HuxGetEepromSize(HUX_ADAPTER_HANDLE Handle, UINT32* Size) {
    // The handle test has to come first, because the slot is read through Handle->NdiFunctions and
    // a bad handle would be dereferenced there. The same order holds in the functions below.
    if (!_HuxIsHandleValid(Handle))
        return HUX_ADAPTER_HANDLE_INVALID;
    // Testing the pointer before the slot lookup means a null Size gets HUX_INVALID_PARAMETER even
    // on an adapter whose slot is empty. On both early returns *Size keeps whatever the caller had
    // in it.
    if (Size == nullptr)
        return HUX_INVALID_PARAMETER;
    return hux::CallSlot(Handle->NdiFunctions.HuxFuncGetEepromSize, HUX_NOT_IMPLEMENTED, Handle, Size);
}

// The word comes back through the pointer and the outcome through the status, so EepromSizeWord is
// meaningful to the caller after a successful status and not otherwise.
HUX_STATUS HuxCalculateEepromSizeWord(HUX_ADAPTER_HANDLE Handle, UINT16* EepromSizeWord) {
    if (!_HuxIsHandleValid(Handle))
        return HUX_ADAPTER_HANDLE_INVALID;
    if (EepromSizeWord == nullptr)
        return HUX_INVALID_PARAMETER;
    return hux::CallSlot(Handle->NdiFunctions.HuxFuncCalculateEepromSizeWord, HUX_NOT_IMPLEMENTED, Handle,
                         EepromSizeWord);
}

// EepromImage and Updated are forwarded without a null test, so a null in either reaches the slot.
// ImageSize is not converted between bytes and 16-bit words, although the image is a UINT16
// pointer; the slot settles the unit.
HUX_STATUS HuxUpdateEepromSizeWord(HUX_ADAPTER_HANDLE Handle, UINT16* EepromImage, UINT32 ImageSize, BOOLEAN* Updated) {
    if (!_HuxIsHandleValid(Handle))
        return HUX_ADAPTER_HANDLE_INVALID;
    return hux::CallSlot(Handle->NdiFunctions.HuxFuncUpdateEepromSizeWord, HUX_NOT_IMPLEMENTED, Handle, EepromImage,
                         ImageSize, Updated);
}

// The verdict is the status itself. A caller should keep HUX_NOT_IMPLEMENTED apart from a real
// mismatch, since it means that no comparison took place.
HUX_STATUS HuxVerifyEepromSizeWord(HUX_ADAPTER_HANDLE Handle) {
    if (!_HuxIsHandleValid(Handle))
        return HUX_ADAPTER_HANDLE_INVALID;
    return hux::CallSlot(Handle->NdiFunctions.HuxFuncVerifyEepromSizeWord, HUX_NOT_IMPLEMENTED, Handle);
}

// A BOOLEAN has no room for a status code, so an invalid handle is reported as FALSE. A caller
// that needs to tell this from a real answer must check the handle itself.
BOOLEAN HuxIsEepromSizeWordReadOnly(HUX_ADAPTER_HANDLE Handle) {
    if (!_HuxIsHandleValid(Handle))
        return FALSE;
    return hux::CallSlot(Handle->NdiFunctions.HuxFuncIsEepromSizeWordReadOnly, 3, Handle);
}

// Takes no image, so nothing from a caller's buffer is involved. None of the EEPROM image writers
// here calls it; whether a checksum is refreshed after a write depends on their slots or on the
// caller.
HUX_STATUS HuxUpdateEepromChecksum(HUX_ADAPTER_HANDLE Handle) {
    if (!_HuxIsHandleValid(Handle))
        return HUX_ADAPTER_HANDLE_INVALID;
    return hux::CallSlot(Handle->NdiFunctions.HuxFuncUpdateEepromChecksum, HUX_NOT_IMPLEMENTED, Handle);
}

// Like HuxVerifyEepromSizeWord, it reports its verdict through the status and hands back no
// checksum value; HuxCalculateEepromChecksum is the call that returns one.
HUX_STATUS HuxValidateEepromChecksum(HUX_ADAPTER_HANDLE Handle) {
    if (!_HuxIsHandleValid(Handle))
        return HUX_ADAPTER_HANDLE_INVALID;
    return hux::CallSlot(Handle->NdiFunctions.HuxFuncValidateEepromChecksum, HUX_NOT_IMPLEMENTED, Handle);
}

HUX_STATUS HuxCalculateEepromChecksum(HUX_ADAPTER_HANDLE Handle, UINT16* Checksum) {
    if (!_HuxIsHandleValid(Handle))
        return HUX_ADAPTER_HANDLE_INVALID;
    if (Checksum == nullptr)
        return HUX_INVALID_PARAMETER;
    return hux::CallSlot(Handle->NdiFunctions.HuxFuncCalculateEepromChecksum, HUX_NOT_IMPLEMENTED, Handle, Checksum);
}

// The result is an enum and not a status, so an invalid handle and an empty slot both give the
// value 0, and the caller cannot tell them apart. The casts are needed because C++ does not
// convert an integer to an enum implicitly. EepromImage is passed on untested.
HUX_ASF_SUPPORT HuxGetAsfEepromSupport(HUX_ADAPTER_HANDLE Handle, UINT16* EepromImage, UINT32 EepromImageSize) {
    if (!_HuxIsHandleValid(Handle))
        return static_cast<HUX_ASF_SUPPORT>(0);
    return hux::CallSlot(Handle->NdiFunctions.HuxFuncGetAsfEepromSupport, static_cast<HUX_ASF_SUPPORT>(0), Handle,
                         EepromImage, EepromImageSize);
}

// Of the two buffers, ImageToWrite is the one that must be non-null. CurrentHardwareEepromData
// goes to the slot as given, null included.
HUX_STATUS HuxWriteEepromImage(HUX_ADAPTER_HANDLE Handle, UINT16* ImageToWrite, UINT32 ImageToWriteSize,
                               BOOLEAN WriteMacAddress, UINT16* CurrentHardwareEepromData) {
    if (!_HuxIsHandleValid(Handle))
        return HUX_ADAPTER_HANDLE_INVALID;
    if (ImageToWrite == nullptr)
        return HUX_INVALID_PARAMETER;
    return hux::CallSlot(Handle->NdiFunctions.HuxFuncWriteEepromImage, HUX_NOT_IMPLEMENTED, Handle, ImageToWrite,
                         ImageToWriteSize, WriteMacAddress, CurrentHardwareEepromData);
}

// The BOOLEAN in fourth place is WriteToEeprom, where HuxWriteEepromImage has WriteMacAddress, so
// arguments cannot be carried over by position. ProtectedBlocks is untyped and its count is not
// checked against it; the caller and the slot have to agree on the element type.
HUX_STATUS HuxWriteEepromImageKeepConfig(HUX_ADAPTER_HANDLE Handle, UINT16* ImageToWrite, UINT32 ImageToWriteSize,
                                         BOOLEAN WriteToEeprom, UINT16* CurrentHardwareEepromData, UINT32 BlockTypeMask,
                                         void* ProtectedBlocks, UINT16 ProtectedBlocksCount) {
    if (!_HuxIsHandleValid(Handle))
        return HUX_ADAPTER_HANDLE_INVALID;
    if (ImageToWrite == nullptr)
        return HUX_INVALID_PARAMETER;
    return hux::CallSlot(Handle->NdiFunctions.HuxFuncWriteEepromImageKeepConfig, HUX_NOT_IMPLEMENTED, Handle,
                         ImageToWrite, ImageToWriteSize, WriteToEeprom, CurrentHardwareEepromData, BlockTypeMask,
                         ProtectedBlocks, ProtectedBlocksCount);
}

// WriteMacAddress and WriteFirmwarePointers are neighbours of the same type, so swapping them at a
// call site still compiles.
HUX_STATUS HuxWriteSharedEepromImage(HUX_ADAPTER_HANDLE Handle, UINT16* ImageToWrite, UINT32 ImageToWriteSize,
                                     BOOLEAN WriteMacAddress, BOOLEAN WriteFirmwarePointers,
                                     UINT16* CurrentHardwareEepromData) {
    if (!_HuxIsHandleValid(Handle))
        return HUX_ADAPTER_HANDLE_INVALID;
    if (ImageToWrite == nullptr)
        return HUX_INVALID_PARAMETER;
    return hux::CallSlot(Handle->NdiFunctions.HuxFuncWriteSharedEepromImage, HUX_NOT_IMPLEMENTED, Handle, ImageToWrite,
                         ImageToWriteSize, WriteMacAddress, WriteFirmwarePointers, CurrentHardwareEepromData);
}

// The source is tested for null but the destination, EepromImageData, is not. The two sizes are
// not compared either: a source size of 4096 with a destination size of 2048 is forwarded as it
// stands, and the slot has to deal with the difference.
HUX_STATUS HuxWriteEepromImageToBuffer(HUX_ADAPTER_HANDLE Handle, UINT16* ImageToWrite, UINT32 ImageToWriteSize,
                                       BOOLEAN WriteMacAddress, UINT16* EepromImageData, UINT32 EepromImageDataSize) {
    if (!_HuxIsHandleValid(Handle))
        return HUX_ADAPTER_HANDLE_INVALID;
    if (ImageToWrite == nullptr)
        return HUX_INVALID_PARAMETER;
    return hux::CallSlot(Handle->NdiFunctions.HuxFuncWriteEepromImageToBuffer, HUX_NOT_IMPLEMENTED, Handle,
                         ImageToWrite, ImageToWriteSize, WriteMacAddress, EepromImageData, EepromImageDataSize);
}

// Reports a status and nothing more; a caller that wants the size afterwards has to ask
// separately, for instance through HuxGetEepromSize.
HUX_STATUS HuxManuallyDetectEeprom(HUX_ADAPTER_HANDLE Handle) {
    if (!_HuxIsHandleValid(Handle))
        return HUX_ADAPTER_HANDLE_INVALID;
    return hux::CallSlot(Handle->NdiFunctions.HuxFuncManuallyDetectEeprom, HUX_NOT_IMPLEMENTED, Handle);
}

// A null PartNumber is refused, so the function cannot be used with a null buffer just to ask for
// the needed length. PartNumberSize is a pointer too, but it is forwarded untested.
HUX_STATUS HuxReadPartNumberString(HUX_ADAPTER_HANDLE Handle, CHAR* PartNumber, UINT32* PartNumberSize) {
    if (!_HuxIsHandleValid(Handle))
        return HUX_ADAPTER_HANDLE_INVALID;
    if (PartNumber == nullptr)
        return HUX_INVALID_PARAMETER;
    return hux::CallSlot(Handle->NdiFunctions.HuxFuncReadPartNumberString, HUX_NOT_IMPLEMENTED, Handle, PartNumber,
                         PartNumberSize);
}

// Both addresses are output parameters and neither is tested, so a null for one that the caller
// does not want is left to the slot to accept or refuse.
HUX_STATUS HuxGetFlashAddress(HUX_ADAPTER_HANDLE Handle, void** VirtualAddress, HUX_PHYSICAL_ADDRESS* PhysicalAddress) {
    if (!_HuxIsHandleValid(Handle))
        return HUX_ADAPTER_HANDLE_INVALID;
    return hux::CallSlot(Handle->NdiFunctions.HuxFuncGetFlashAddress, HUX_NOT_IMPLEMENTED, Handle, VirtualAddress,
                         PhysicalAddress);
}

// The mode enum carries no status, so each failure becomes a mode: HUX_UNPROTECTED_FLASH_MODE for
// an invalid handle and HUX_FLASH_SECURITY_NOT_SUPPORTED for an empty slot. The result describes
// the adapter only if the handle was valid.
HUX_FLASH_MODE HuxGetFlashProgrammingMode(HUX_ADAPTER_HANDLE Handle) {
    if (!_HuxIsHandleValid(Handle))
        return HUX_UNPROTECTED_FLASH_MODE;
    return hux::CallSlot(Handle->NdiFunctions.HuxFuncGetFlashProgrammingMode, HUX_FLASH_SECURITY_NOT_SUPPORTED, Handle);
}

BOOLEAN HuxIsFlashModuleSupported(HUX_ADAPTER_HANDLE Handle, HUX_FLASH_MODULES Module) {
    if (!_HuxIsHandleValid(Handle))
        return 0;
    // HUX_FLASH_MODULE_PF_ALLOCATIONS is the highest module let through, and is itself accepted.
    // Six functions here repeat this limit, so a module added above it in the enum is refused
    // until all six are changed.
    if (Module > HUX_FLASH_MODULE_PF_ALLOCATIONS)
        return FALSE;
    return hux::CallSlot(Handle->NdiFunctions.HuxFuncIsFlashModuleSupported, 0, Handle, Module);
}

// An out-of-range module gets its own status here, whereas HuxIsFlashModuleSupported folds that
// case into FALSE. ModuleSize is not tested for null.
HUX_STATUS HuxGetFlashModuleSize(HUX_ADAPTER_HANDLE Handle, HUX_FLASH_MODULES Module, UINT32* ModuleSize) {
    if (!_HuxIsHandleValid(Handle))
        return HUX_ADAPTER_HANDLE_INVALID;
    if (Module > HUX_FLASH_MODULE_PF_ALLOCATIONS)
        return HUX_INVALID_PARAMETER;
    return hux::CallSlot(Handle->NdiFunctions.HuxFuncGetFlashModuleSize, HUX_NOT_IMPLEMENTED, Handle, Module,
                         ModuleSize);
}

// Although the data comes from the caller's buffer, a valid handle is still required, because the
// slot that parses the buffer is found through the adapter. Buffer, BufferSize and ModuleSize pass
// unchecked.
HUX_STATUS HuxGetFlashModuleSizeFromBuffer(HUX_ADAPTER_HANDLE Handle, HUX_FLASH_MODULES Module, UINT8* Buffer,
                                           UINT32 BufferSize, UINT32* ModuleSize) {
    if (!_HuxIsHandleValid(Handle))
        return HUX_ADAPTER_HANDLE_INVALID;
    if (Module > HUX_FLASH_MODULE_PF_ALLOCATIONS)
        return HUX_INVALID_PARAMETER;
    return hux::CallSlot(Handle->NdiFunctions.HuxFuncGetFlashModuleSizeFromBuffer, HUX_NOT_IMPLEMENTED, Handle, Module,
                         Buffer, BufferSize, ModuleSize);
}

// ModuleBuffer is a pointer to a pointer, so the slot hands back an address and does not fill a
// buffer of the caller's. This layer neither allocates nor frees that memory. Whether it lies
// inside ComboBuffer is up to the slot, so ComboBuffer should not be released before that is
// known.
HUX_STATUS HuxGetModuleFromComboImage(HUX_ADAPTER_HANDLE Handle, HUX_FLASH_MODULES Module, UINT8* ComboBuffer,
                                      UINT32 ComboBufferSize, UINT8** ModuleBuffer, UINT32* ModuleBufferSize) {
    if (!_HuxIsHandleValid(Handle))
        return HUX_ADAPTER_HANDLE_INVALID;
    if (ComboBuffer == nullptr)
        return HUX_INVALID_PARAMETER;
    return hux::CallSlot(Handle->NdiFunctions.HuxFuncGetModuleFromComboImage, HUX_NOT_IMPLEMENTED, Handle, Module,
                         ComboBuffer, ComboBufferSize, ModuleBuffer, ModuleBufferSize);
}

// The result is a UINT8, so a pointer offset can only be 0 to 255, while HuxGetFlashModuleOffset
// returns a UINT32. The two results are not interchangeable.
HUX_STATUS HuxGetFlashModulePointerOffset(HUX_ADAPTER_HANDLE Handle, HUX_FLASH_MODULES Module, UINT8* ModulePointer) {
    if (!_HuxIsHandleValid(Handle))
        return HUX_ADAPTER_HANDLE_INVALID;
    if (Module > HUX_FLASH_MODULE_PF_ALLOCATIONS)
        return HUX_INVALID_PARAMETER;
    return hux::CallSlot(Handle->NdiFunctions.HuxFuncGetFlashModulePointerOffset, HUX_NOT_IMPLEMENTED, Handle, Module,
                         ModulePointer);
}

HUX_STATUS HuxGetFlashModuleOffset(HUX_ADAPTER_HANDLE Handle, HUX_FLASH_MODULES Module, UINT32* ModuleOffset) {
    if (!_HuxIsHandleValid(Handle))
        return HUX_ADAPTER_HANDLE_INVALID;
    if (Module > HUX_FLASH_MODULE_PF_ALLOCATIONS)
        return HUX_INVALID_PARAMETER;
    return hux::CallSlot(Handle->NdiFunctions.HuxFuncGetFlashModuleOffset, HUX_NOT_IMPLEMENTED, Handle, Module,
                         ModuleOffset);
}

// ByteIndex is checked neither for alignment nor against the flash size: an index of 6 reaches the
// 32-bit slot as 6.
HUX_STATUS HuxReadFlash32(HUX_ADAPTER_HANDLE Handle, UINT32 ByteIndex, UINT32* Value) {
    if (!_HuxIsHandleValid(Handle))
        return HUX_ADAPTER_HANDLE_INVALID;
    if (Value == nullptr)
        return HUX_INVALID_PARAMETER;
    return hux::CallSlot(Handle->NdiFunctions.HuxFuncReadFlash32, HUX_NOT_IMPLEMENTED, Handle, ByteIndex, Value);
}

// Each access width has a slot of its own, and an empty one is not replaced by another width.
// HUX_NOT_IMPLEMENTED here therefore says nothing about whether HuxReadFlash32 or HuxReadFlash8
// works.
HUX_STATUS HuxReadFlash16(HUX_ADAPTER_HANDLE Handle, UINT32 ByteIndex, UINT16* Value) {
    if (!_HuxIsHandleValid(Handle))
        return HUX_ADAPTER_HANDLE_INVALID;
    if (Value == nullptr)
        return HUX_INVALID_PARAMETER;
    return hux::CallSlot(Handle->NdiFunctions.HuxFuncReadFlash16, HUX_NOT_IMPLEMENTED, Handle, ByteIndex, Value);
}

HUX_STATUS HuxReadFlash8(HUX_ADAPTER_HANDLE Handle, UINT32 ByteIndex, UINT8* Value) {
    if (!_HuxIsHandleValid(Handle))
        return HUX_ADAPTER_HANDLE_INVALID;
    if (Value == nullptr)
        return HUX_INVALID_PARAMETER;
    return hux::CallSlot(Handle->NdiFunctions.HuxFuncReadFlash8, HUX_NOT_IMPLEMENTED, Handle, ByteIndex, Value);
}

// DataSize is a pointer, which lets the slot write a size back; neither it nor Buffer is tested
// here. DisplayPercent is handed on and is not called by the dispatcher.
HUX_STATUS HuxReadFlashImage(HUX_ADAPTER_HANDLE Handle, UINT8* Buffer, UINT32* DataSize,
                             HUX_WRITE_FLASH_CALLBACK DisplayPercent) {
    if (!_HuxIsHandleValid(Handle))
        return HUX_ADAPTER_HANDLE_INVALID;
    return hux::CallSlot(Handle->NdiFunctions.HuxFuncReadFlashImage, HUX_NOT_IMPLEMENTED, Handle, Buffer, DataSize,
                         DisplayPercent);
}

// No record of the enabled state is kept here, and the flash write functions below neither check
// for it nor call this themselves.
HUX_STATUS HuxFlashWriteEnable(HUX_ADAPTER_HANDLE Handle) {
    if (!_HuxIsHandleValid(Handle))
        return HUX_ADAPTER_HANDLE_INVALID;
    return hux::CallSlot(Handle->NdiFunctions.HuxFuncFlashWriteEnable, HUX_NOT_IMPLEMENTED, Handle);
}

// Nothing here calls this after a failed write, so a caller that enabled writing has to reach it
// on its error paths as well.
HUX_STATUS HuxFlashWriteDisable(HUX_ADAPTER_HANDLE Handle) {
    if (!_HuxIsHandleValid(Handle))
        return HUX_ADAPTER_HANDLE_INVALID;
    return hux::CallSlot(Handle->NdiFunctions.HuxFuncFlashWriteDisable, HUX_NOT_IMPLEMENTED, Handle);
}

HUX_STATUS HuxWriteFlash32(HUX_ADAPTER_HANDLE Handle, UINT32 ByteIndex, UINT32 Data) {
    if (!_HuxIsHandleValid(Handle))
        return HUX_ADAPTER_HANDLE_INVALID;
    return hux::CallSlot(Handle->NdiFunctions.HuxFuncWriteFlash32, HUX_NOT_IMPLEMENTED, Handle, ByteIndex, Data);
}

// Data is a UINT16, so a wider value is cut by the implicit conversion before the function runs:
// 0x12345 arrives as 0x2345. HuxWriteFlash8 cuts to eight bits in the same way.
HUX_STATUS HuxWriteFlash16(HUX_ADAPTER_HANDLE Handle, UINT32 ByteIndex, UINT16 Data) {
    if (!_HuxIsHandleValid(Handle))
        return HUX_ADAPTER_HANDLE_INVALID;
    return hux::CallSlot(Handle->NdiFunctions.HuxFuncWriteFlash16, HUX_NOT_IMPLEMENTED, Handle, ByteIndex, Data);
}

HUX_STATUS HuxWriteFlash8(HUX_ADAPTER_HANDLE Handle, UINT32 ByteIndex, UINT8 Data) {
    if (!_HuxIsHandleValid(Handle))
        return HUX_ADAPTER_HANDLE_INVALID;
    return hux::CallSlot(Handle->NdiFunctions.HuxFuncWriteFlash8, HUX_NOT_IMPLEMENTED, Handle, ByteIndex, Data);
}

// There is no range, module or confirmation argument; once the handle passes, the request goes
// straight to the slot.
HUX_STATUS HuxEraseFlashImage(HUX_ADAPTER_HANDLE Handle) {
    if (!_HuxIsHandleValid(Handle))
        return HUX_ADAPTER_HANDLE_INVALID;
    return hux::CallSlot(Handle->NdiFunctions.HuxFuncEraseFlashImage, HUX_NOT_IMPLEMENTED, Handle);
}

// The flash writers here do not call this. After changing the contents of a module with them, the
// caller has to decide whether its checksum needs updating, unless the slots take care of it.
HUX_STATUS HuxUpdateFlashModuleChecksum(HUX_ADAPTER_HANDLE Handle, HUX_FLASH_MODULES Module) {
    if (!_HuxIsHandleValid(Handle))
        return HUX_ADAPTER_HANDLE_INVALID;
    if (Module > HUX_FLASH_MODULE_PF_ALLOCATIONS)
        return HUX_INVALID_PARAMETER;
    return hux::CallSlot(Handle->NdiFunctions.HuxFuncUpdateFlashModuleChecksum, HUX_NOT_IMPLEMENTED, Handle, Module);
}

// The image pointer is tested but its size is not, so an ImageSize of 0 reaches the slot.
HUX_STATUS HuxWriteFlashImage(HUX_ADAPTER_HANDLE Handle, UINT8* Image, UINT32 ImageSize,
                              HUX_WRITE_FLASH_CALLBACK DisplayPercent) {
    if (!_HuxIsHandleValid(Handle))
        return HUX_ADAPTER_HANDLE_INVALID;
    if (Image == nullptr)
        return HUX_INVALID_PARAMETER;
    return hux::CallSlot(Handle->NdiFunctions.HuxFuncWriteFlashImage, HUX_NOT_IMPLEMENTED, Handle, Image, ImageSize,
                         DisplayPercent);
}

// Uses a separate slot and is not a wrapper around HuxWriteFlashImage. An adapter may fill one
// slot and leave the other empty, so one call can work while the other answers
// HUX_NOT_IMPLEMENTED.
HUX_STATUS HuxWriteFlashImageEx(HUX_ADAPTER_HANDLE Handle, UINT8* Image, UINT32 ImageSize, UINT32 Flags,
                                HUX_WRITE_FLASH_CALLBACK DisplayPercent) {
    if (!_HuxIsHandleValid(Handle))
        return HUX_ADAPTER_HANDLE_INVALID;
    if (Image == nullptr)
        return HUX_INVALID_PARAMETER;
    return hux::CallSlot(Handle->NdiFunctions.HuxFuncWriteFlashImageEx, HUX_NOT_IMPLEMENTED, Handle, Image, ImageSize,
                         Flags, DisplayPercent);
}

// ImageSize and RegionOffset are both UINT32 and adjacent, so a swap compiles. Their sum is not
// compared with the flash size: offset 0xF00 with size 0x200 is forwarded even where the flash
// ends at 0x1000.
HUX_STATUS HuxWriteFlashRegion(HUX_ADAPTER_HANDLE Handle, UINT8* Image, UINT32 ImageSize, UINT32 RegionOffset,
                               HUX_WRITE_FLASH_CALLBACK DisplayPercent) {
    if (!_HuxIsHandleValid(Handle))
        return HUX_ADAPTER_HANDLE_INVALID;
    if (Image == nullptr)
        return HUX_INVALID_PARAMETER;
    return hux::CallSlot(Handle->NdiFunctions.HuxFuncWriteFlashRegion, HUX_NOT_IMPLEMENTED, Handle, Image, ImageSize,
                         RegionOffset, DisplayPercent);
}

// Flags sits after RegionOffset and before the callback. All three numbers are UINT32, so the
// compiler will not catch a wrong order.
HUX_STATUS HuxWriteFlashRegionEx(HUX_ADAPTER_HANDLE Handle, UINT8* Image, UINT32 ImageSize, UINT32 RegionOffset,
                                 UINT32 Flags, HUX_WRITE_FLASH_CALLBACK DisplayPercent) {
    if (!_HuxIsHandleValid(Handle))
        return HUX_ADAPTER_HANDLE_INVALID;
    if (Image == nullptr)
        return HUX_INVALID_PARAMETER;
    return hux::CallSlot(Handle->NdiFunctions.HuxFuncWriteFlashRegionEx, HUX_NOT_IMPLEMENTED, Handle, Image, ImageSize,
                         RegionOffset, Flags, DisplayPercent);
}

// Lets a caller ask for progress, where the DisplayPercent callbacks deliver it. The value is
// passed back as the slot leaves it, with no clamping to 100.
HUX_STATUS HuxGetFlashWritePercentage(HUX_ADAPTER_HANDLE Handle, UINT32* Percentage) {
    if (!_HuxIsHandleValid(Handle))
        return HUX_ADAPTER_HANDLE_INVALID;
    if (Percentage == nullptr)
        return HUX_INVALID_PARAMETER;
    return hux::CallSlot(Handle->NdiFunctions.HuxFuncGetFlashWritePercentage, HUX_NOT_IMPLEMENTED, Handle, Percentage);
}

// The read and write functions take no chip argument and this layer does not remember the choice,
// so any lasting effect of the selection lives behind the slot. ChipIndex is not range-checked.
HUX_STATUS HuxSelectFlashChip(HUX_ADAPTER_HANDLE Handle, UINT32 ChipIndex) {
    if (!_HuxIsHandleValid(Handle))
        return HUX_SUCCESS;
    return hux::CallSlot(Handle->NdiFunctions.HuxFuncSelectFlashChip, HUX_NOT_IMPLEMENTED, Handle, ChipIndex);
}

HUX_STATUS HuxVerifyFlash(HUX_ADAPTER_HANDLE Handle, UINT32 StartOffset, UINT8* Image, UINT32 ImageSize,
                          UINT32* FailOffset, HUX_WRITE_FLASH_CALLBACK DisplayPercent) {
    // The trace comes before the checks, so a call that is then refused still shows up in the
    // debug output.
    HuxMaskedDebugPrint(0x10000, "Enter HuxVerifyFlash function\n");
    if (!_HuxIsHandleValid(Handle))
        return HUX_ADAPTER_HANDLE_INVALID;
    // FailOffset has no such test and is not written on the early returns, so a caller should look
    // at the status before reading it.
    if (Image == nullptr)
        return HUX_INVALID_PARAMETER;
    return hux::CallSlot(Handle->NdiFunctions.HuxFuncVerifyFlash, HUX_NOT_IMPLEMENTED, Handle, StartOffset, Image,
                         ImageSize, FailOffset, DisplayPercent);
}

// The size is the return value itself, with no status beside it, so the 0 given for an invalid
// handle must be read as no answer and not as a measured size.
UINT32 HuxGetEepromFlashSize(HUX_ADAPTER_HANDLE Handle) {
    HuxMaskedDebugPrint(0x10000, "Enter HuxGetEepromFlashSize function\n");
    if (!_HuxIsHandleValid(Handle))
        return 0;
    return hux::CallSlot(Handle->NdiFunctions.HuxFuncGetEepromFlashSize, HUX_NOT_IMPLEMENTED, Handle);
}

// The image writers here do not call this, so checking an image before an update is a separate
// step that the caller has to place ahead of HuxWriteFlashImage or its relatives.
HUX_STATUS HuxValidateImageForUpdate(HUX_ADAPTER_HANDLE Handle, UINT32 SecurityCheckFlags, UINT8* Image,
                                     UINT32 ImageSize) {
    if (!_HuxIsHandleValid(Handle))
        return HUX_ADAPTER_HANDLE_INVALID;
    if (Image == nullptr)
        return HUX_INVALID_PARAMETER;
    return hux::CallSlot(Handle->NdiFunctions.HuxFuncValidateImageForUpdate, HUX_NOT_IMPLEMENTED, Handle,
                         SecurityCheckFlags, Image, ImageSize);
}

HUX_STATUS HuxReadThermalData(HUX_ADAPTER_HANDLE Handle, HUX_THERMAL_DATA* ThermalData) {
    HuxMaskedDebugPrint(0x10000, "Enter HuxReadThermalData function\n");
    // An invalid handle gives HUX_INVALID_PARAMETER here, the same code as a null ThermalData, so
    // the caller cannot tell the two apart. The status functions from here through
    // HuxErasePhyEeprom share this answer; changing it would alter what callers see.
    if (!_HuxIsHandleValid(Handle))
        return HUX_INVALID_PARAMETER;
    if (ThermalData == nullptr)
        return HUX_INVALID_PARAMETER;
    return hux::CallSlot(Handle->NdiFunctions.HuxFuncReadThermalData, HUX_NOT_IMPLEMENTED, Handle, ThermalData);
}

HUX_STATUS HuxGetAltRamSize(HUX_ADAPTER_HANDLE Handle, UINT32* Size) {
    if (!_HuxIsHandleValid(Handle))
        return HUX_INVALID_PARAMETER;
    if (Size == nullptr)
        return HUX_INVALID_PARAMETER;
    return hux::CallSlot(Handle->NdiFunctions.HuxFuncGetAltRamSize, HUX_NOT_IMPLEMENTED, Handle, Size);
}

HUX_STATUS HuxWritePhyFlash16(HUX_ADAPTER_HANDLE Handle, UINT32 Offset, UINT16 Value) {
    if (!_HuxIsHandleValid(Handle))
        return HUX_INVALID_PARAMETER;
    return hux::CallSlot(Handle->NdiFunctions.HuxFuncWritePhyFlash16, HUX_NOT_IMPLEMENTED, Handle, Offset, Value);
}

// An empty slot is not made up for by two HuxWritePhyFlash16 calls; the caller gets
// HUX_NOT_IMPLEMENTED and has to choose the narrower width itself.
HUX_STATUS HuxWritePhyFlash32(HUX_ADAPTER_HANDLE Handle, UINT32 Offset, UINT32 Value) {
    if (!_HuxIsHandleValid(Handle))
        return HUX_INVALID_PARAMETER;
    return hux::CallSlot(Handle->NdiFunctions.HuxFuncWritePhyFlash32, HUX_NOT_IMPLEMENTED, Handle, Offset, Value);
}

// The value and the status travel separately, so *Value is left alone when either check fails.
HUX_STATUS HuxReadPhyFlash16(HUX_ADAPTER_HANDLE Handle, UINT32 Offset, UINT16* Value) {
    if (!_HuxIsHandleValid(Handle))
        return HUX_INVALID_PARAMETER;
    if (Value == nullptr)
        return HUX_INVALID_PARAMETER;
    return hux::CallSlot(Handle->NdiFunctions.HuxFuncReadPhyFlash16, HUX_NOT_IMPLEMENTED, Handle, Offset, Value);
}

HUX_STATUS HuxReadPhyFlash32(HUX_ADAPTER_HANDLE Handle, UINT32 Offset, UINT32* Value) {
    if (!_HuxIsHandleValid(Handle))
        return HUX_INVALID_PARAMETER;
    if (Value == nullptr)
        return HUX_INVALID_PARAMETER;
    return hux::CallSlot(Handle->NdiFunctions.HuxFuncReadPhyFlash32, HUX_NOT_IMPLEMENTED, Handle, Offset, Value);
}

HUX_STATUS HuxErasePhyFlash(HUX_ADAPTER_HANDLE Handle) {
    if (!_HuxIsHandleValid(Handle))
        return HUX_INVALID_PARAMETER;
    return hux::CallSlot(Handle->NdiFunctions.HuxFuncErasePhyFlash, HUX_NOT_IMPLEMENTED, Handle);
}

HUX_STATUS HuxUploadPhyFirmwareModule(HUX_ADAPTER_HANDLE Handle, HUX_FW_MODULE_TYPE ModuleType, UINT8* Buffer,
                                      UINT32 Size, HUX_WRITE_FLASH_CALLBACK DisplayPercent) {
    if (!_HuxIsHandleValid(Handle))
        return HUX_INVALID_PARAMETER;
    // A Size of 0 is refused together with a null buffer, which is stricter than
    // HuxWriteFlashImage, where a zero size is forwarded.
    if (Buffer == nullptr || Size == 0)
        return HUX_INVALID_PARAMETER;
    return hux::CallSlot(Handle->NdiFunctions.HuxFuncUploadPhyFirmwareModule, HUX_NOT_IMPLEMENTED, Handle, ModuleType,
                         Buffer, Size, DisplayPercent);
}

HUX_STATUS HuxDownloadPhyFirmwareModule(HUX_ADAPTER_HANDLE Handle, HUX_FW_MODULE_TYPE ModuleType, UINT8* Buffer,
                                        UINT32* Size) {
    if (!_HuxIsHandleValid(Handle))
        return HUX_INVALID_PARAMETER;
    // Size is a pointer here but a plain value in HuxUploadPhyFirmwareModule. The pointer is
    // tested and the number behind it is not, so a *Size of 0 still reaches the slot.
    if (Buffer == nullptr || Size == nullptr)
        return HUX_INVALID_PARAMETER;
    return hux::CallSlot(Handle->NdiFunctions.HuxFuncDownloadPhyFirmwareModule, HUX_NOT_IMPLEMENTED, Handle, ModuleType,
                         Buffer, Size);
}

HUX_STATUS HuxErasePhyEeprom(HUX_ADAPTER_HANDLE Handle) {
    if (!_HuxIsHandleValid(Handle))
        return HUX_INVALID_PARAMETER;
    return hux::CallSlot(Handle->NdiFunctions.HuxFuncErasePhyEeprom, HUX_NOT_IMPLEMENTED, Handle);
}

// Invalid handle and empty slot both answer 0, so a caller sees them as plain lack of support.
BOOLEAN HuxIsHulvaneSupported(HUX_ADAPTER_HANDLE Handle) {
    if (!_HuxIsHandleValid(Handle))
        return 0;
    return hux::CallSlot(Handle->NdiFunctions.HuxFuncIsHulvaneSupported, 0, Handle);
}

// BufferSize is a UINT16, so a caller's larger size wraps in the conversion: 65536 arrives as 0.
// ItemCount is an output and must be non-null, as must ConfigData.
HUX_STATUS HuxReadNvmImmediateFields(HUX_ADAPTER_HANDLE Handle, UINT32 FieldId, UINT8* ConfigData, UINT16 BufferSize,
                                     UINT16* ItemCount) {
    if (!_HuxIsHandleValid(Handle))
        return HUX_ADAPTER_HANDLE_INVALID;
    if (ConfigData == nullptr || ItemCount == nullptr)
        return HUX_INVALID_PARAMETER;
    return hux::CallSlot(Handle->NdiFunctions.HuxFuncReadNvmImmediateFields, HUX_NOT_IMPLEMENTED, Handle, FieldId,
                         ConfigData, BufferSize, ItemCount);
}

// ItemCount is passed by value here, while the matching read returns it through a pointer. It is
// not checked against BufferSize.
HUX_STATUS HuxWriteNvmImmediateFields(HUX_ADAPTER_HANDLE Handle, UINT8* ConfigData, UINT16 BufferSize,
                                      UINT16 ItemCount) {
    if (!_HuxIsHandleValid(Handle))
        return HUX_ADAPTER_HANDLE_INVALID;
    if (ConfigData == nullptr)
        return HUX_ADAPTER_HANDLE_INVALID;
    return hux::CallSlot(Handle->NdiFunctions.HuxFuncWriteNvmImmediateFields, HUX_NOT_IMPLEMENTED, Handle, ConfigData,
                         BufferSize, ItemCount);
}

// Has the same parameter list as HuxWriteNvmImmediateFields but a different slot, so calling the
// wrong one of the two compiles without complaint.
HUX_STATUS HuxWriteNvmFeatureConfig(HUX_ADAPTER_HANDLE Handle, UINT8* ConfigData, UINT16 BufferSize, UINT16 ItemCount) {
    if (!_HuxIsHandleValid(Handle))
        return HUX_ADAPTER_HANDLE_INVALID;
    if (ConfigData == nullptr)
        return HUX_ADAPTER_HANDLE_INVALID;
    return hux::CallSlot(Handle->NdiFunctions.HuxFuncWriteNvmFeatureConfig, HUX_NOT_IMPLEMENTED, Handle, ConfigData,
                         BufferSize, ItemCount);
}

HUX_STATUS HuxReadNvmFeatureConfig(HUX_ADAPTER_HANDLE Handle, UINT32 FcId, UINT8* ConfigData, UINT16 BufferSize,
                                   UINT16* ItemCount) {
    if (!_HuxIsHandleValid(Handle))
        return HUX_ADAPTER_HANDLE_INVALID;
    if (ConfigData == nullptr || ItemCount == nullptr)
        return HUX_INVALID_PARAMETER;
    return hux::CallSlot(Handle->NdiFunctions.HuxFuncReadNvmFeatureConfig, HUX_NOT_IMPLEMENTED, Handle, FcId,
                         ConfigData, BufferSize, ItemCount);
}

// Gate for the four PHY-ID NVM functions below. Since an empty slot answers 0, an adapter without
// this slot makes them return HUX_FEATURE_NOT_SUPPORTED_IN_MODE even if their own slots are
// filled.
BOOLEAN HuxIsPhyIdNvmSupported(HUX_ADAPTER_HANDLE Handle) {
    if (!_HuxIsHandleValid(Handle))
        return 0;
    return hux::CallSlot(Handle->NdiFunctions.HuxFuncIsPhyIdNvmSupported, 0, Handle);
}

HUX_STATUS HuxWritePhyIdNvm8(HUX_ADAPTER_HANDLE Handle, UINT32 ByteIndex, UINT8 Data) {
    // The support query checks the handle again, but this test must stay: without it an invalid
    // handle would come back as 0 from the query and be reported as an unsupported feature.
    if (!_HuxIsHandleValid(Handle))
        return HUX_ADAPTER_HANDLE_INVALID;
    // The comparison is with TRUE and not with zero, so a slot that answers another nonzero value,
    // such as 2, counts as unsupported.
    if (HuxIsPhyIdNvmSupported(Handle) != TRUE)
        return HUX_FEATURE_NOT_SUPPORTED_IN_MODE;
    // HUX_NOT_IMPLEMENTED at this point means that the adapter reported support but its write slot
    // is empty.
    return hux::CallSlot(Handle->NdiFunctions.HuxFuncWritePhyIdNvm8, HUX_NOT_IMPLEMENTED, Handle, ByteIndex, Data);
}

// Data is not tested for null, so once the support gate passes, a null pointer goes on to the
// slot.
HUX_STATUS HuxReadPhyIdNvm8(HUX_ADAPTER_HANDLE Handle, UINT32 ByteIndex, UINT8* Data) {
    if (!_HuxIsHandleValid(Handle))
        return HUX_ADAPTER_HANDLE_INVALID;
    if (HuxIsPhyIdNvmSupported(Handle) != TRUE)
        return HUX_FEATURE_NOT_SUPPORTED_IN_MODE;
    return hux::CallSlot(Handle->NdiFunctions.HuxFuncReadPhyIdNvm8, HUX_NOT_IMPLEMENTED, Handle, ByteIndex, Data);
}

HUX_STATUS HuxWritePhyIdNvmImage(HUX_ADAPTER_HANDLE Handle, UINT8* ImageToWrite, UINT32 ImageToWriteSize,
                                 HUX_WRITE_FLASH_CALLBACK DisplayPercent) {
    if (!_HuxIsHandleValid(Handle))
        return HUX_ADAPTER_HANDLE_INVALID;
    // The answer is not cached, so support is asked for on each call. Writing an image costs one
    // query here, against one per byte when looping over HuxWritePhyIdNvm8.
    if (HuxIsPhyIdNvmSupported(Handle) != TRUE)
        return HUX_FEATURE_NOT_SUPPORTED_IN_MODE;
    return hux::CallSlot(Handle->NdiFunctions.HuxFuncWritePhyIdNvmImage, HUX_NOT_IMPLEMENTED, Handle, ImageToWrite,
                         ImageToWriteSize, DisplayPercent);
}

// ImageToReadSize is passed by value, so the slot cannot report through it how much was read,
// unlike DataSize in HuxReadFlashImage. ImageToRead is forwarded without a null test.
HUX_STATUS HuxReadPhyIdNvmImage(HUX_ADAPTER_HANDLE Handle, UINT8* ImageToRead, UINT32 ImageToReadSize,
                                HUX_WRITE_FLASH_CALLBACK DisplayPercent) {
    if (!_HuxIsHandleValid(Handle))
        return HUX_ADAPTER_HANDLE_INVALID;
    if (HuxIsPhyIdNvmSupported(Handle) != TRUE)
        return HUX_FEATURE_NOT_SUPPORTED_IN_MODE;
    return hux::CallSlot(Handle->NdiFunctions.HuxFuncReadPhyIdNvmImage, HUX_NOT_IMPLEMENTED, Handle, ImageToRead,
                         ImageToReadSize, DisplayPercent);
}
