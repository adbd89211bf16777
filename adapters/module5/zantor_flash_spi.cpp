// The SPI flash controller of the chipset-integrated 40-gigabit MAC: reads
// and writes of up to 64 bytes a command, 4 KB sector erases, the probe
// that finds the flash's size by bisection, the whole-flash erase and the
// whole-image write that keeps a programmed flash's MAC addresses.
#include <algorithm>
#include <cstring>
#include <optional>
#include <vector>

#include "os/os_i.h"
#include "zantor_nvm_i.h"

using namespace hux_zantor;

namespace zantor_flash_spi {

constexpr UINT32 kSpiMask = 0x80000;
// A command loads kCommand, kAddress and kCount first and writes kStart last, since that write
// sets it off. kResult is read only after the busy wait that follows, when its error bits belong
// to this command.
constexpr UINT32 kCommand = 0xB70F4, kAddress = 0xB70F8, kCount = 0xB70FC, kStart = 0xB7020, kResult = 0xB7024;
// The read and write loops use these two addresses for each dword without advancing them, so the
// order of the accesses alone decides which flash bytes a dword stands for.
constexpr UINT32 kWriteData = 0xB7100, kReadData = 0xB7300;
constexpr UINT32 kReadCommand = 0x11000, kWriteCommand = 0x21000, kEraseCommand = 0x41000;
constexpr UINT32 kReadStart = 0x80000003u, kWriteStart = 0xC0000003u;
constexpr UINT32 kResultSizeMismatch = 0x40000000u, kResultError = 0x80000000u;
constexpr UINT32 kMaxCommandBytes = 64;
constexpr UINT32 kSpiSectorBytes = 4096;
constexpr UINT32 kEraseCount = 16;
constexpr UINT32 kSpiWriteAttempts = 4;
// Must stay a multiple of 4: the image loop tests offset % 10000 at offsets 0, 4, 8 and so on, and
// a step not divisible by 4 would be met less often.
constexpr UINT32 kSpiProgressStep = 10000;
constexpr HUX_STATUS kFlashEraseFailed = 0xC86A2025u;
// Image-write modes.
constexpr UINT32 kSpiSkipErase = 0x1, kSpiSkipPreservation = 0x2;

// The 64-byte limit binds only sizes that are not a multiple of 4: 63 and 68 pass, 66 is refused.
// Zero passes as well, and the UINT8 size of the callers ends the range at 252.
bool SizeAllowed(UINT32 Size) { return Size <= kMaxCommandBytes || Size % 4 == 0; }

// Accepts a null callback, which the closing 100 percent report of the image write relies on.
void ReportSpiProgress(HUX_WRITE_FLASH_CALLBACK DisplayPercent, UINT32 Percent) {
    if (DisplayPercent != nullptr)
        DisplayPercent(Percent);
}

} // namespace zantor_flash_spi

using namespace zantor_flash_spi;

// Only the bytes asked for are copied: a size that is not a multiple of 4
// reads its last dword whole and keeps what the caller asked of it.
HUX_STATUS _HuxMistrovaReadFlash(HUX_ADAPTER_HANDLE Handle, UINT32 ByteIndex, UINT8* Buffer, UINT8 BufferSize) {
    if (Buffer == nullptr || !SizeAllowed(BufferSize))
        return HUX_INVALID_PARAMETER;
    // Busy here means no register of this command has been written yet, hence a different status
    // from the busy case after the start, where the command was already given.
    if (_HuxZantorIsFlashBusy(Handle, 500, 1)) {
        HuxMaskedDebugPrint(kSpiMask, "ERROR: Flash is busy. Read did not succeed.\n");
        return kResourceUnavailable;
    }
    // Rounds up so that a tail gets its own dword: 6 bytes give (6 + 3) / 4 = 2, and 0 bytes give
    // 0.
    const UINT32 dwords = (BufferSize + 3u) / 4u;
    (void)HuxWriteMacRegister32(Handle, kCommand, kReadCommand);
    (void)HuxWriteMacRegister32(Handle, kAddress, ByteIndex);
    (void)HuxWriteMacRegister32(Handle, kCount, BufferSize);
    (void)HuxWriteMacRegister32(Handle, kStart, kReadStart | (BufferSize / 4u) << 8);
    // The data register may be read only once the controller is idle again. The checks from here
    // on return before the copy loop, so a failed read leaves Buffer untouched.
    if (_HuxZantorIsFlashBusy(Handle, 500, 1)) {
        HuxMaskedDebugPrint(kSpiMask, "ERROR: Flash is busy. Read flash dword failed (Offset: 0x%X).\n", ByteIndex);
        return kFlashReadFailed;
    }
    UINT32 result = 0;
    (void)HuxReadMacRegister32(Handle, kResult, &result);
    if ((result & kResultSizeMismatch) != 0) {
        HuxMaskedDebugPrint(kSpiMask, "ERROR: Read flash dword failed, expected data size mismatch (Offset: 0x%X).\n",
                            ByteIndex);
        return kFlashReadFailed;
    }
    if ((result & kResultError) != 0) {
        HuxMaskedDebugPrint(kSpiMask, "ERROR: Read flash dword failed (Offset: 0x%X).\n", ByteIndex);
        return kFlashReadFailed;
    }
    for (UINT32 i = 0; i < dwords; ++i) {
        UINT32 value = 0;
        (void)HuxReadMacRegister32(Handle, kReadData, &value);
        // The lowest byte of a dword is the one at the lowest flash address. For a size of 6 the
        // first pass stores 4 bytes and the second min(4, 6 - 4) = 2, so Buffer[6] and beyond are
        // never written.
        const UINT32 bytes = std::min<UINT32>(4, BufferSize - 4 * i);
        for (UINT32 b = 0; b < bytes; ++b)
            Buffer[4 * i + b] = static_cast<UINT8>(value >> (8 * b));
    }
    return HUX_SUCCESS;
}

// Builds the value low byte first whatever the host's byte order. On a failed read *Value becomes
// 0, so callers must look at the status to tell that from a flash word of 0.
HUX_STATUS _HuxMistrovaReadFlash32(HUX_ADAPTER_HANDLE Handle, UINT32 ByteIndex, UINT32* Value) {
    if (Value == nullptr)
        return HUX_INVALID_PARAMETER;
    // Zeroed because the read does not fill it on failure, and the bytes are combined before the
    // status is returned.
    UINT8 bytes[4] = {};
    const HUX_STATUS status = _HuxMistrovaReadFlash(Handle, ByteIndex, bytes, 4);
    *Value = static_cast<UINT32>(bytes[0]) | static_cast<UINT32>(bytes[1]) << 8 | static_cast<UINT32>(bytes[2]) << 16 |
             static_cast<UINT32>(bytes[3]) << 24;
    return status;
}

// Reads a full dword at ByteIndex and keeps its low half, which is the bytes at ByteIndex and
// ByteIndex + 1: a dword of 0x44332211 gives 0x2211. A failed read gives 0 along with the status.
HUX_STATUS _HuxMistrovaReadFlash16(HUX_ADAPTER_HANDLE Handle, UINT32 ByteIndex, UINT16* Value) {
    if (Value == nullptr)
        return HUX_INVALID_PARAMETER;
    UINT32 dword = 0;
    const HUX_STATUS status = _HuxMistrovaReadFlash32(Handle, ByteIndex, &dword);
    *Value = static_cast<UINT16>(dword);
    return status;
}

// The low byte of the dword is the byte at ByteIndex itself, so no shift or alignment of the index
// is needed.
HUX_STATUS _HuxMistrovaReadFlash8(HUX_ADAPTER_HANDLE Handle, UINT32 ByteIndex, UINT8* Value) {
    if (Value == nullptr)
        return HUX_INVALID_PARAMETER;
    UINT32 dword = 0;
    const HUX_STATUS status = _HuxMistrovaReadFlash32(Handle, ByteIndex, &dword);
    *Value = static_cast<UINT8>(dword);
    return status;
}

// The last dword of a size that is not a multiple of 4 is padded with 0xFF
// (erased flash), so nothing past the caller's buffer is read.
HUX_STATUS _HuxMistrovaWriteFlash(HUX_ADAPTER_HANDLE Handle, UINT32 ByteIndex, const UINT8* Buffer, UINT8 BufferSize) {
    if (Buffer == nullptr || !SizeAllowed(BufferSize))
        return HUX_INVALID_PARAMETER;
    HuxMaskedDebugPrint(kSpiMask, "Write flash: offset 0x%X, size %dB.\n", ByteIndex, static_cast<int>(BufferSize));
    // Returning here leaves the flash as it was, because the command has not been started.
    if (_HuxZantorIsFlashBusy(Handle, 500, 1)) {
        HuxMaskedDebugPrint(kSpiMask, "ERROR: Write flash not started - flash is busy.\n");
        return kResourceUnavailable;
    }
    (void)HuxWriteMacRegister32(Handle, kCommand, kWriteCommand);
    (void)HuxWriteMacRegister32(Handle, kAddress, ByteIndex);
    (void)HuxWriteMacRegister32(Handle, kCount, BufferSize);
    // The data has to be in the controller before the start write below, the reverse of a read,
    // which fetches its data after completion.
    for (UINT32 at = 0; at < BufferSize; at += 4) {
        UINT32 value = 0xFFFFFFFFu;
        // Each byte lane is cleared before the new byte is merged, as an OR into 0xFF would leave
        // 0xFF. A two-byte tail of 0x12, 0x34 turns 0xFFFFFFFF into 0xFFFF3412.
        for (UINT32 b = 0; b < 4 && at + b < BufferSize; ++b)
            value = (value & ~(0xFFu << (8 * b))) | static_cast<UINT32>(Buffer[at + b]) << (8 * b);
        (void)HuxWriteMacRegister32(Handle, kWriteData, value);
    }
    (void)HuxWriteMacRegister32(Handle, kStart, kWriteStart);
    if (_HuxZantorIsFlashBusy(Handle, 500, 1)) {
        HuxMaskedDebugPrint(kSpiMask, "ERROR: Write flash failed - flash is busy.\n");
        return kFlashReadFailed;
    }
    UINT32 result = 0;
    (void)HuxReadMacRegister32(Handle, kResult, &result);
    if ((result & kResultSizeMismatch) != 0) {
        HuxMaskedDebugPrint(kSpiMask, "ERROR: Write flash failed - expected data size mismatch.\n");
        return kFlashReadFailed;
    }
    if ((result & kResultError) != 0) {
        HuxMaskedDebugPrint(kSpiMask, "ERROR: Write flash failed - error on SPI.\n");
        return kFlashReadFailed;
    }
    return HUX_SUCCESS;
}

// Splits the value low byte first, the mirror of _HuxMistrovaReadFlash32, so a dword written here
// reads back as the same number: 0x12345678 is stored as 78 56 34 12.
HUX_STATUS _HuxMistrovaWriteFlash32(HUX_ADAPTER_HANDLE Handle, UINT32 ByteIndex, UINT32 Value) {
    const UINT8 bytes[4] = {static_cast<UINT8>(Value), static_cast<UINT8>(Value >> 8), static_cast<UINT8>(Value >> 16),
                            static_cast<UINT8>(Value >> 24)};
    return _HuxMistrovaWriteFlash(Handle, ByteIndex, bytes, 4);
}

// Takes a sector number, not a byte offset, and checks it against the flash size before any
// controller register is written. It makes one attempt and leaves repeating it to the caller.
HUX_STATUS _HuxMistrovaEraseFlashSector(HUX_ADAPTER_HANDLE Handle, UINT32 SectorIndex) {
    UINT32 size = 0;
    const HUX_STATUS status = HuxGetFlashSize(Handle, &size);
    if (status != 0) {
        HuxMaskedDebugPrint(kSpiMask, "ERROR: Get flash size failed.\n");
        return status;
    }
    // Reckoned wide: a large index is out of the flash, not wrapped into it.
    const UINT64 offset = static_cast<UINT64>(SectorIndex & 0xFFFFFFu) * kSpiSectorBytes;
    // With a size of 0x800000, sector 2047 starts at 0x7FF000 and passes, while sector 2048 starts
    // at 0x800000 and is refused.
    if (offset >= size) {
        HuxMaskedDebugPrint(kSpiMask, "ERROR: Offset out of flash size.\n");
        return HUX_INVALID_PARAMETER;
    }
    // The cast loses nothing, since the offset was just shown to be below a 32-bit size.
    const auto address = static_cast<UINT32>(offset);
    if (_HuxZantorIsFlashBusy(Handle, 500, 10)) {
        HuxMaskedDebugPrint(kSpiMask, "ERROR: Flash is busy. Erase did not succeed.\n");
        return kFlashEraseFailed;
    }
    (void)HuxWriteMacRegister32(Handle, kCommand, kEraseCommand);
    (void)HuxWriteMacRegister32(Handle, kAddress, address);
    (void)HuxWriteMacRegister32(Handle, kCount, kEraseCount);
    (void)HuxWriteMacRegister32(Handle, kStart, kWriteStart);
    if (_HuxZantorIsFlashBusy(Handle, 500, 10)) {
        HuxMaskedDebugPrint(kSpiMask, "ERROR: Flash is busy. Erase failed in the middle of operation (Offset: 0x%X).\n",
                            address);
        return kFlashEraseFailed;
    }
    UINT32 result = 0;
    (void)HuxReadMacRegister32(Handle, kResult, &result);
    // Only the error bit is tested; an erase moves no data, and the size mismatch bit is not
    // looked at.
    if ((result & kResultError) != 0) {
        HuxMaskedDebugPrint(kSpiMask, "ERROR: Erase flash sector failed, try one more time (Offset: 0x%X).\n", address);
        return kFlashEraseFailed;
    }
    return HUX_SUCCESS;
}

// The buffer holds the sector's 4096 bytes from its first.
HUX_STATUS _HuxMistrovaWriteFlashSector(HUX_ADAPTER_HANDLE Handle, UINT32 SectorIndex, const UINT8* Buffer,
                                        UINT32 BufferSize) {
    HuxMaskedDebugPrint(0x10000, "Entering %s\n", "_HuxMistrovaWriteFlashSector");
    // A larger buffer is accepted, but only its first 4096 bytes are written.
    if (Buffer == nullptr || BufferSize < kSpiSectorBytes) {
        HuxMaskedDebugPrint(kSpiMask, "ERROR: InvalidParameter\n");
        return HUX_INVALID_PARAMETER;
    }
    // This product is 32 bits wide and is used for writing only after the erase has succeeded. The
    // erase refuses offsets at or past the flash size, so the order of the two steps keeps a
    // wrapped offset from reaching the write loop.
    const UINT32 offset = (SectorIndex & 0xFFFFFFu) * kSpiSectorBytes;
    HUX_STATUS status = _HuxMistrovaEraseFlashSector(Handle, SectorIndex);
    if (status != 0) {
        HuxMaskedDebugPrint(kSpiMask, "ERROR: failed to erase sector: 0x%X\n", offset);
        return status;
    }
    // Sends 64 commands of 64 bytes, at 0 to 4032 within the sector. The first failure ends the
    // loop, leaving the sector erased and only partly filled.
    for (UINT32 at = 0; at < kSpiSectorBytes; at += kMaxCommandBytes) {
        status = _HuxMistrovaWriteFlash(Handle, offset + at, Buffer + at, kMaxCommandBytes);
        if (status != 0) {
            HuxMaskedDebugPrint(kSpiMask, "ERROR: failed to write sector: 0x%X, byte: 0x%X\n", offset, at);
            return status;
        }
    }
    return HUX_SUCCESS;
}

// Bisects on whether a dword can be read at an address; any nonzero read status, busy included,
// counts as past the end. The result is a multiple of 0x1000 between 0 and 0x800000, and finding
// nothing is reported as size 0 with success.
HUX_STATUS _HuxMistrovaDiscoverFlashSize(HUX_ADAPTER_HANDLE Handle, UINT32* FlashSize) {
    HuxMaskedDebugPrint(0x10000, "Entering %s\n", "_HuxMistrovaDiscoverFlashSize");
    if (FlashSize == nullptr)
        return HUX_INVALID_PARAMETER;
    // The flag starts true so that the first probe goes up from 0 to 0x400000. Halving after each
    // probe makes the eleventh step 0x1000, which sets the resolution of the result.
    UINT32 size = 0, step = 0x400000;
    bool last = true;
    for (UINT32 probe = 0; probe < 11; ++probe) {
        // For a 1 MB flash the probes at 0x400000, 0x200000 and 0x100000 fail, then 0x80000,
        // 0xC0000 and on up to 0xFF000 succeed, and the final 0x1000 makes 0x100000.
        size = last ? size + step : size - step;
        step /= 2;
        UINT32 value = 0;
        last = _HuxMistrovaReadFlash32(Handle, size, &value) == 0;
    }
    // A last probe that worked is the start of the final 4 KB, so that block is added. One that
    // failed is already the first address past the end. Failing at 0x1000 means no probe
    // succeeded, as address 0 is never tried, and the size is taken as 0.
    if (last)
        size += 0x1000;
    else if (size == 0x1000)
        size = 0;
    *FlashSize = size;
    return HUX_SUCCESS;
}

// In debug mode the size is probed once, and the window mapped again with it.
HUX_STATUS _HuxMistrovaGetFlashSize(HUX_ADAPTER_HANDLE Handle, UINT32* Size) {
    static constexpr const char* kName = "_HuxMistrovaGetFlashSize";
    if (Size == nullptr)
        return HUX_INVALID_PARAMETER;
    HUX_ZANTOR_INTERFACE* zantor = _HuxZantorInterface(Handle);
    HUX_FLASH_INFORMATION& info = Handle->FlashInfo;
    HUX_STATUS status = HUX_SUCCESS;
    // Outside debug mode, and on later calls within it, the stored usable size is returned without
    // touching the controller.
    if (zantor->IsDebugModeOn && !zantor->IsDebugModeFlashSizeValid) {
        status = _HuxMistrovaDiscoverFlashSize(Handle, &info.ActualFlashSize);
        HuxMaskedDebugPrint(kSpiMask, "Flash size updated to: 0x%X (debug mode ON).\n", info.ActualFlashSize);
        zantor->IsDebugModeFlashSizeValid = TRUE;
        if (info.MappedFlashAddress != nullptr) {
            (void)HuxUnmapAddress(info.MappedFlashAddress, info.FlashAddress, info.UsableFlashSize);
            // Cleared before mapping again, so that a failed mapping leaves null and not the
            // address just unmapped. The unmap above needs the old UsableFlashSize, which is why
            // the size changes only after it.
            info.MappedFlashAddress = nullptr;
            info.UsableFlashSize = info.ActualFlashSize;
            void* mapped = nullptr;
            // The mapping call gets a copy, so whatever it stores there cannot alter
            // UsableFlashSize.
            UINT32 length = info.UsableFlashSize;
            if (HuxMmapAddress(&mapped, info.FlashAddress, &length) == 0)
                info.MappedFlashAddress = mapped;
            HuxMaskedDebugPrint(kSpiMask, "%s: Flash was re-mapped.\n", kName);
        } else {
            info.UsableFlashSize = info.ActualFlashSize;
        }
    }
    *Size = info.UsableFlashSize;
    return status;
}

// Erases sector by sector from 0 and stops at the first failure, returning its status with the
// earlier sectors already erased. It takes no flash ownership itself; the image write acquires
// that before erasing.
HUX_STATUS _HuxMistrovaEraseFlashImage(HUX_ADAPTER_HANDLE Handle) {
    HuxMaskedDebugPrint(0x10000, "Entering %s\n", "_HuxMistrovaEraseFlashImage");
    UINT32 size = 0;
    HUX_STATUS status = HuxGetFlashSize(Handle, &size);
    if (status != 0) {
        HuxMaskedDebugPrint(kSpiMask, "ERROR: Get flash size failed.\n");
        return status;
    }
    HuxMaskedDebugPrint(kSpiMask, "Flash erase started.\n");
    // The division rounds down, so a size that is not a multiple of 4096 keeps its tail, and a
    // size of 0 erases nothing and succeeds.
    for (UINT32 sector = 0; sector < size / kSpiSectorBytes && status == 0; ++sector)
        status = _HuxMistrovaEraseFlashSector(Handle, sector);
    HuxMaskedDebugPrint(kSpiMask, "Flash erase done.\n");
    return status;
}

// Mode 0 sets neither skip flag: the flash is erased, and the MAC addresses are kept if it holds a
// valid image.
HUX_STATUS _HuxMistrovaWriteFlashImage(HUX_ADAPTER_HANDLE Handle, UINT8* Image, UINT32 ImageSize,
                                       HUX_WRITE_FLASH_CALLBACK DisplayPercent) {
    return _HuxMistrovaWriteFlashImageEx(Handle, Image, ImageSize, 0, DisplayPercent);
}

// A successful erase makes the result 0 (the write then runs over an
// erased flash); with the erase skipped the write runs only over a flash
// whose MAC addresses were kept. A partial last dword is written as the
// bytes the image has.
HUX_STATUS _HuxMistrovaWriteFlashImageEx(HUX_ADAPTER_HANDLE Handle, UINT8* Image, UINT32 ImageSize, UINT32 Mode,
                                         HUX_WRITE_FLASH_CALLBACK DisplayPercent) {
    HuxMaskedDebugPrint(0x10000, "Entering %s\n", "_HuxMistrovaWriteFlashImageEx");
    if (Image == nullptr)
        return HUX_INVALID_PARAMETER;
    // An image larger than the flash is refused before anything is read or
    // erased: its bytes past the end have nowhere to go.
    UINT32 flash_size = 0;
    const HUX_STATUS sized = HuxGetFlashSize(Handle, &flash_size);
    if (sized != 0)
        return sized;
    if (ImageSize > flash_size) {
        HuxMaskedDebugPrint(kSpiMask, "ERROR: Flash image larger than the flash\n");
        return kFlashTooSmall;
    }
    // Must be asked before the erase, which destroys the image it looks for.
    const bool valid = _HuxZantorFlashHoldsImage(Handle);
    const bool preserve = valid && (Mode & kSpiSkipPreservation) == 0;
    // This start value decides the case where nothing below sets a result. Mode 1 over a valid
    // image gets 0 from the MAC step and writes; mode 3 leaves kResourceUnavailable in place and
    // returns without writing.
    HUX_STATUS result = kResourceUnavailable;
    if (preserve) {
        HuxMaskedDebugPrint(kSpiMask, "Valid image found in flash - preserve MAC addresses\n");
        result = _HuxZantorWriteMacAddressesIntoFlashImage(Handle, Image, ImageSize,
                                                           "ERROR: Problem getting SR module "
                                                           "pointer\n");
        if (result != 0)
            return result;
    }
    // Declared at function scope so that ownership taken here lasts through the erase, the writes
    // and the checksum step. It stays empty when the adapter already holds write ownership, which
    // is then left alone.
    std::optional<ZantorFlashOwnership> ownership;
    if (!Handle->FlashInfo.FlashWriteOwnership) {
        ownership.emplace(Handle, TRUE);
        if (ownership->status() != 0) {
            HuxMaskedDebugPrint(kSpiMask, "ERROR: Failed to acquire flash ownership\n");
            return ownership->status();
        }
    }
    bool write = true;
    if ((Mode & kSpiSkipErase) == 0) {
        result = HuxEraseFlashImage(Handle);
        if (result != 0) {
            HuxMaskedDebugPrint(kSpiMask, "ERROR: Flash erase failed\n");
            return result;
        }
    } else {
        write = result == 0;
    }
    HuxMaskedDebugPrint(kSpiMask, "Flash write started.\n");
    if (!write) {
        HuxMaskedDebugPrint(kSpiMask, "ERROR: Flash write failed on offset 0x%X (Status: 0x%X).\n", 0u - 60u, result);
        return result;
    }
    for (UINT32 offset = 0; offset < ImageSize; offset += 4) {
        // Tested before the blank check so that progress also moves through blank stretches. The
        // product is 64 bits wide because offset * 100 can outgrow 32. At offset 500000 of 1048576
        // bytes it reports 47. An empty image never gets here, so there is no division by zero.
        if (DisplayPercent != nullptr && offset % kSpiProgressStep == 0)
            ReportSpiProgress(DisplayPercent, static_cast<UINT32>(static_cast<UINT64>(offset) * 100 / ImageSize));
        // An image of 10 bytes is written as 4, 4 and 2.
        const auto bytes = static_cast<UINT8>(std::min<UINT32>(4, ImageSize - offset));
        // Filling with 0xFF first lets a short tail pass through the same blank test: a tail of
        // two 0xFF bytes is skipped too.
        UINT8 dword[4] = {0xFF, 0xFF, 0xFF, 0xFF};
        std::memcpy(dword, Image + offset, bytes);
        // An erased flash already reads 0xFF, so blank dwords need no command. This counts on the
        // erase having run; otherwise the flash keeps what it held there.
        if (dword[0] == 0xFF && dword[1] == 0xFF && dword[2] == 0xFF && dword[3] == 0xFF)
            continue;
        HUX_STATUS status = HUX_SUCCESS;
        // Any failure is retried at once, up to four attempts in all, and the status of the last
        // one is kept.
        for (UINT32 attempt = 0; attempt < kSpiWriteAttempts; ++attempt)
            if ((status = _HuxMistrovaWriteFlash(Handle, offset, dword, bytes)) == 0)
                break;
        // Giving up returns in mid-image: the dwords before this offset stay written, and neither
        // the checksum step nor the 100 percent report runs.
        if (status != 0) {
            HuxMaskedDebugPrint(kSpiMask, "ERROR: Flash write failed on offset 0x%X (Status: 0x%X).\n", offset - 60u,
                                status);
            return status;
        }
    }
    HuxMaskedDebugPrint(kSpiMask, "Flash write done.\n");
    // Needed only when the MAC step has run on the image; otherwise the image goes out with the
    // checksum it came with. A failure here becomes the return value but does not hold back the
    // final progress report.
    if (preserve) {
        const HUX_STATUS status = _HuxZantorBlankFlashUpdateChecksum(Handle);
        if (status != 0) {
            HuxMaskedDebugPrint(kSpiMask, "ERROR: Failed to update checksum\n");
            result = status;
        }
    }
    ReportSpiProgress(DisplayPercent, 100);
    return result;
}
