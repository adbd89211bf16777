// Direct flash writes of the first 40-gigabit MAC type while the NVM is
// blank or debug mode is on (the firmware's update commands are not to be
// had): bytes through the mapped window or the EMP's flash-write
// registers, sector and whole-flash erases through the flash access
// register, sector rewrites, and whole-image writes that keep a programmed
// flash's MAC addresses.
#include <algorithm>
#include <cstring>
#include <vector>

#include "core/device_i_calls.h"
#include "core/flash/huxflash.h"
#include "zantor_nvm_i.h"

using namespace hux_zantor;

namespace zantor_flash_direct {

constexpr UINT32 kDirectMask = 0x80000;
constexpr UINT32 kDirectFla = 0xB6108, kDirectEmpCommand = 0xB6120, kDirectEmpData = 0xB6124;
constexpr UINT32 kDirectFlaBusy = 0x40000000u, kFlaSectorErase = 0x20000000u, kFlaWholeErase = 0x80000000u;
constexpr UINT32 kEmpReady = 0x80000000u, kEmpNotReady = 0x48000000u, kEmpWrite = 0x05000000u;
constexpr UINT32 kDirectSectorBytes = 4096;
// The largest sector index the flash access register's erase field holds.
constexpr UINT32 kFlaSectorIndexMax = 0x7FF;
constexpr UINT32 kDirectProgressStep = 10000;
constexpr UINT32 kImageProbeBytes = 10;
// Image-write flags.
constexpr UINT32 kDirectSkipErase = 0x1, kDirectSkipPreservation = 0x2;

bool DirectBlankMode(HUX_ADAPTER_HANDLE Handle) {
    return _HuxZantorGetFlashProgrammingMode(Handle) == HUX_UNPROTECTED_FLASH_MODE;
}

void ReportDirectProgress(HUX_WRITE_FLASH_CALLBACK DisplayPercent, UINT32 Offset, UINT32 Size) {
    if (DisplayPercent != nullptr && Offset % kDirectProgressStep == 0)
        DisplayPercent(static_cast<UINT32>(static_cast<UINT64>(Offset) * 100 / Size));
}

// The bytes a direct write may reach: the flash's size, or where that
// cannot be learned the EMP's 24-bit byte address (a byte past it would
// land on the flash's start).
constexpr UINT32 kEmpAddressReach = 0x1000000;
UINT32 DirectReach(HUX_ADAPTER_HANDLE Handle) {
    UINT32 size = 0;
    if (HuxGetFlashSize(Handle, &size) != 0 || size == 0 || size > kEmpAddressReach)
        return kEmpAddressReach;
    return size;
}

// The bytes of a 16- or 32-bit value in flash order: least significant first.
UINT32 DirectWidth(HUX_FLASH_ACCESS_LENGTH DataLength) {
    switch (DataLength) {
    case HUX_FLASH_8BIT_ACCESS:
        return 1;
    case HUX_FLASH_16BIT_ACCESS:
        return 2;
    case HUX_FLASH_32BIT_ACCESS:
        return 4;
    default:
        return 0;
    }
}

} // namespace zantor_flash_direct

using namespace zantor_flash_direct;

// Both roads store a wider value least significant byte first, as every
// read road returns it.
HUX_STATUS _HuxZantorWriteFlash(HUX_ADAPTER_HANDLE Handle, UINT32 ByteIndex, UINT32 Data,
                                HUX_FLASH_ACCESS_LENGTH DataLength) {
    const bool blank = DirectBlankMode(Handle);
    if (!blank && !_HuxZantorInterface(Handle)->IsDebugModeOn)
        return kNotImplemented;
    const UINT32 bytes = DirectWidth(DataLength);
    if (bytes == 0)
        return HUX_INVALID_PARAMETER;
    // The whole value lies inside the flash before its first byte is
    // written: the EMP takes any byte address, and the window would take
    // the bytes below its end and refuse only the rest, leaving half a value.
    const bool inside = static_cast<UINT64>(ByteIndex) + bytes <= DirectReach(Handle);
    if (Handle->FlashInfo.MappedFlashAddress != nullptr && blank) {
        if (_HuxZantorIsFlashBusy(Handle, 0, 0)) {
            HuxMaskedDebugPrint(kDirectMask, "FLASH mem-mapped write failed - it seems the FLASH is busy.\n");
            return kFlashWriteFailed;
        }
        // The window's own answer for a byte past its end.
        if (!inside)
            return HUX_INVALID_PARAMETER;
        for (UINT32 i = 0; i < bytes; ++i) {
            const HUX_STATUS status = HuxMemWriteFlash8(Handle, ByteIndex + i, static_cast<UINT8>(Data >> (8 * i)));
            if (status != 0) {
                HuxMaskedDebugPrint(kDirectMask, "8 bit FLASH mem-mapped write error on address 0x%x.", ByteIndex + i);
                return status;
            }
        }
        return HUX_SUCCESS;
    }
    if (!inside)
        return kFlashIndexBad;
    for (UINT32 i = 0; i < bytes; ++i) {
        const HUX_STATUS status = _HuxZantorEmpWriteFlash8(Handle, ByteIndex + i, static_cast<UINT8>(Data >> (8 * i)));
        if (status != 0)
            return status;
    }
    return HUX_SUCCESS;
}

HUX_STATUS _HuxZantorWriteFlash8(HUX_ADAPTER_HANDLE Handle, UINT32 ByteIndex, UINT8 Data) {
    return _HuxZantorWriteFlash(Handle, ByteIndex, Data, HUX_FLASH_8BIT_ACCESS);
}

HUX_STATUS _HuxZantorWriteFlash16(HUX_ADAPTER_HANDLE Handle, UINT32 ByteIndex, UINT16 Data) {
    return _HuxZantorWriteFlash(Handle, ByteIndex, Data, HUX_FLASH_16BIT_ACCESS);
}

HUX_STATUS _HuxZantorWriteFlash32(HUX_ADAPTER_HANDLE Handle, UINT32 ByteIndex, UINT32 Data) {
    return _HuxZantorWriteFlash(Handle, ByteIndex, Data, HUX_FLASH_32BIT_ACCESS);
}

HUX_STATUS _HuxZantorEmpWriteFlash8(HUX_ADAPTER_HANDLE Handle, UINT32 ByteIndex, UINT8 Data) {
    static constexpr const char* kFailure = "%s: ERROR 0x%X - failed to write flash at offset: 0x%X\n";
    static constexpr const char* kName = "_HuxZantorEmpWriteFlash8";
    UINT32 command = 0;
    bool ready = false;
    for (UINT32 i = 0; i < 100 && !ready; ++i) {
        (void)HuxReadMacRegister32(Handle, kDirectEmpCommand, &command);
        ready = (command & kEmpReady) != 0 && (command & kEmpNotReady) == 0;
        if (!ready)
            HuxDelayMicroseconds(5);
    }
    if (!ready) {
        HuxMaskedDebugPrint(kDirectMask, kFailure, kName, kResourceUnavailable, ByteIndex);
        return kResourceUnavailable;
    }
    (void)HuxWriteMacRegister32(Handle, kDirectEmpData, Data);
    (void)HuxWriteMacRegister32(Handle, kDirectEmpCommand, (ByteIndex & 0xFFFFFFu) | kEmpWrite);
    for (UINT32 i = 0; i < 200; ++i) {
        HuxDelayMicroseconds(20);
        (void)HuxReadMacRegister32(Handle, kDirectEmpCommand, &command);
        if ((command & kEmpReady) != 0)
            return HUX_SUCCESS;
    }
    HuxMaskedDebugPrint(kDirectMask, kFailure, kName, kFlashWriteFailed, ByteIndex);
    return kFlashWriteFailed;
}

// The sector index fills bits 18 to 28 of the flash access register: a
// wider index is refused before the register is written, as its high bits
// would land on the sector-erase start, busy and whole-flash erase bits and
// its low bits name another sector.
HUX_STATUS _HuxZantorBlankFlashEraseSector(HUX_ADAPTER_HANDLE Handle, UINT32 SectorIndex) {
    if (SectorIndex > kFlaSectorIndexMax) {
        HuxMaskedDebugPrint(kDirectMask, "Sector index 0x%X is out of the flash access register's reach\n",
                            SectorIndex);
        return HUX_INVALID_PARAMETER;
    }
    if (_HuxZantorIsFlashBusy(Handle, 0, 0)) {
        HuxMaskedDebugPrint(kDirectMask, "Flash is busy (or you are in the normal programming mode)and is not "
                                         "clearing. Erase did not succeed.\n");
        return kFlashWriteFailed;
    }
    (void)HuxWriteMacRegister32(Handle, kDirectFla, kFlaSectorErase | SectorIndex << 18);
    for (UINT32 i = 0; i < 200; ++i) {
        HuxDelayMilliseconds(10);
        UINT32 fla = 0;
        (void)HuxReadMacRegister32(Handle, kDirectFla, &fla);
        if ((fla & kDirectFlaBusy) == 0)
            return HUX_SUCCESS;
    }
    return kFlashWriteFailed;
}

HUX_STATUS _HuxZantorEraseFlashImage(HUX_ADAPTER_HANDLE Handle) {
    if (_HuxZantorIsFlashBusy(Handle, 0, 0)) {
        HuxMaskedDebugPrint(kDirectMask, "Flash is busy (or you are in the normal programming mode)and is not "
                                         "clearing. Erase did not succeed.\n");
        return kFlashWriteFailed;
    }
    UINT32 fla = 0;
    (void)HuxReadMacRegister32(Handle, kDirectFla, &fla);
    (void)HuxWriteMacRegister32(Handle, kDirectFla, fla | kFlaWholeErase);
    for (UINT32 i = 0; i < 40000; ++i) {
        (void)HuxReadMacRegister32(Handle, kDirectFla, &fla);
        if ((fla & kDirectFlaBusy) == 0)
            return HUX_SUCCESS;
        HuxDelayMilliseconds(10);
    }
    HuxMaskedDebugPrint(kDirectMask,
                        "FL_BUSY bit indicates Flash is busy and is not clearing. Erase did not succeed.\n");
    return kFlashWriteFailed;
}

HUX_STATUS _HuxZantorBlankFlashReadSector(HUX_ADAPTER_HANDLE Handle, UINT32 SectorIndex, UINT8* Buffer,
                                          UINT32* BufferLength) {
    if (Buffer == nullptr || BufferLength == nullptr) {
        HuxMaskedDebugPrint(kDirectMask, "_HuxZantorReadFlashSector error: Invalid argument\n");
        return HUX_INVALID_PARAMETER;
    }
    if (*BufferLength < kDirectSectorBytes) {
        HuxMaskedDebugPrint(kDirectMask, "_HuxZantorReadFlashSector error: buffer too small\n");
        return kFlashReadFailed;
    }
    *BufferLength = kDirectSectorBytes;
    const UINT32 first = (SectorIndex & 0xFFFFFFu) * kDirectSectorBytes;
    HUX_STATUS status = HUX_SUCCESS;
    for (UINT32 i = 0; i < kDirectSectorBytes; ++i) {
        status = HuxReadFlash8(Handle, first + i, &Buffer[i]);
        if (status != 0) {
            HuxMaskedDebugPrint(kDirectMask, "_HuxZantorReadFlashSector error: flash read failed");
            break;
        }
    }
    return status;
}

HUX_STATUS _HuxZantorBlankFlashWriteSector(HUX_ADAPTER_HANDLE Handle, UINT32 SectorIndex, const UINT8* Buffer,
                                           UINT32 BufferSize) {
    if (Buffer == nullptr || BufferSize < kDirectSectorBytes) {
        HuxMaskedDebugPrint(kDirectMask, "_HuxZantorWriteFlashSector: InvalidParameter\n");
        return HUX_INVALID_PARAMETER;
    }
    HUX_STATUS status = _HuxZantorBlankFlashEraseSector(Handle, SectorIndex);
    if (status != 0) {
        HuxMaskedDebugPrint(kDirectMask, "_HuxZantorWriteFlashSector: error erasing sector: 0x%X\n", SectorIndex);
        return status;
    }
    const UINT32 first = SectorIndex * kDirectSectorBytes;
    for (UINT32 i = 0; i < kDirectSectorBytes; ++i) {
        status = _HuxZantorWriteFlash(Handle, first + i, Buffer[i], HUX_FLASH_8BIT_ACCESS);
        if (status != 0) {
            HuxMaskedDebugPrint(kDirectMask, "_HuxZantorWriteFlashSector: error writing sector: 0x%X, byte: 0x%X\n",
                                SectorIndex, i);
            return status;
        }
    }
    return HUX_SUCCESS;
}

bool _HuxZantorFlashHoldsImage(HUX_ADAPTER_HANDLE Handle) {
    UINT8 all = 0xFF;
    for (UINT32 i = 0; i < kImageProbeBytes; ++i) {
        UINT8 byte = 0xFF;
        (void)HuxReadFlash8(Handle, i, &byte);
        all &= byte;
    }
    return all != 0xFF;
}

// The shadow RAM's words are moved through a word copy, so an image at any
// alignment serves.
HUX_STATUS _HuxZantorWriteMacAddressesIntoFlashImage(HUX_ADAPTER_HANDLE Handle, UINT8* Image, UINT32 ImageSize,
                                                     const char* CutFailure) {
    UINT8* module = nullptr;
    UINT32 module_size = 0;
    HUX_STATUS status =
        _HuxZantorGetModuleFromComboImage(Handle, HUX_FLASH_MODULE_SHADOW_RAM, Image, ImageSize, &module, &module_size);
    if (status != 0) {
        HuxMaskedDebugPrint(kDirectMask, "%s", CutFailure);
        return status;
    }
    std::vector<UINT16> words(module_size / 2);
    std::memcpy(words.data(), module, words.size() * 2);
    status = _HuxZantorWriteMacAddressToImage(Handle, words.data(), static_cast<UINT32>(words.size()));
    if (status != 0) {
        HuxMaskedDebugPrint(kDirectMask, "ERROR: Can not update image to write");
        return status;
    }
    std::memcpy(module, words.data(), words.size() * 2);
    return HUX_SUCCESS;
}

HUX_STATUS _HuxZantorWriteFlashImage(HUX_ADAPTER_HANDLE Handle, UINT8* Image, UINT32 ImageSize,
                                     HUX_WRITE_FLASH_CALLBACK DisplayPercent) {
    return _HuxZantorWriteFlashImageEx(Handle, Image, ImageSize, 0, DisplayPercent);
}

// A failed checksum refresh after the image is written is the answer (the
// flash then holds an image its checksum does not cover).
HUX_STATUS _HuxZantorWriteFlashImageEx(HUX_ADAPTER_HANDLE Handle, UINT8* Image, UINT32 ImageSize, UINT32 Flags,
                                       HUX_WRITE_FLASH_CALLBACK DisplayPercent) {
    HuxMaskedDebugPrint(0x10000, "Entering %s\n", "_HuxZantorWriteFlashImageEx");
    if (Image == nullptr)
        return HUX_INVALID_PARAMETER;
    // An image larger than the flash is refused before anything is read or
    // erased: its bytes past the end have nowhere to go.
    if (ImageSize > DirectReach(Handle)) {
        HuxMaskedDebugPrint(kDirectMask, "ERROR: Flash image larger than the flash\n");
        return kFlashTooSmall;
    }
    const bool valid = _HuxZantorFlashHoldsImage(Handle);
    const bool preserve = valid && (Flags & kDirectSkipPreservation) == 0;
    HUX_STATUS result = kResourceUnavailable;
    if (preserve) {
        result = _HuxZantorWriteMacAddressesIntoFlashImage(Handle, Image, ImageSize,
                                                           "ERROR: Problem geting SR module pointer\n");
        if (result != 0)
            return result;
    }
    if ((Flags & kDirectSkipErase) == 0) {
        HUX_STATUS erase = HUX_SUCCESS;
        for (UINT32 attempt = 0; attempt < 10; ++attempt)
            if ((erase = HuxEraseFlashImage(Handle)) == 0)
                break;
        if (erase != 0) {
            HuxMaskedDebugPrint(kDirectMask, "ERROR: Flash erase failed\n");
            return erase;
        }
        result = HUX_SUCCESS;
        HuxDelayMicroseconds(100);
    }
    UINT8 first = 0;
    (void)HuxReadFlash8(Handle, 0, &first);
    (void)HuxFlashWriteEnable(Handle);
    bool failed = false;
    for (UINT32 i = 0; i < ImageSize; ++i) {
        ReportDirectProgress(DisplayPercent, i, ImageSize);
        if (Image[i] == 0xFF)
            continue;
        if (_HuxZantorEmpWriteFlash8(Handle, i, Image[i]) != 0) {
            result = kFlashWriteFailed;
            failed = true;
            break;
        }
        result = HUX_SUCCESS;
        ReportDirectProgress(DisplayPercent, i, ImageSize);
    }
    (void)HuxFlashWriteDisable(Handle);
    if (!preserve || failed)
        return result;
    const HUX_STATUS status = _HuxZantorBlankFlashUpdateChecksum(Handle);
    if (status != 0) {
        HuxMaskedDebugPrint(kDirectMask, "ERROR: Failed to update checksum\n");
        return status;
    }
    return result;
}
