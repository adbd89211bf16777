// The flash of hardware module 7 driven directly through the controller's
// SPI flash controller (blank and debug mode): reads and writes of up to 64
// bytes, 4 KB sector erase, whole-flash erase and image write, the size
// probe; and the flash window behind BAR0 located and mapped at the opening.
#include <cstring>

#include "os/os_i.h"
#include "oxar_flash.h"

using namespace hux_oxar;

namespace oxar_flash_spi_local {

// The debug print mask that most messages here are filed under.
constexpr UINT32 kMask = 0x80000;
// An operation is described in kOperation, kAddress and kCount, set going by a write to kStart,
// and judged afterwards by the bits in kResult.
constexpr UINT32 kStart = 0xB7020, kResult = 0xB7024, kOperation = 0xB70F4, kAddress = 0xB70F8, kCount = 0xB70FC;
// Each is a single register that is accessed once per dword; the code does not step the address
// through a buffer.
constexpr UINT32 kWriteData = 0xB7100, kReadData = 0xB7300;
constexpr UINT32 kRead = 0x11000, kWrite = 0x21000, kErase = 0x41000;
constexpr UINT32 kStartWrite = 0xC0000003u;
// kBusy and kErrorBit are the same bit but belong to different registers: kBusy is tested in
// kStart, kErrorBit and kMismatch in kResult.
constexpr UINT32 kBusy = 0x80000000u, kErrorBit = 0x80000000u, kMismatch = 0x40000000u;
constexpr UINT32 kMaxBytes = 64;

UINT32 Read(HUX_ADAPTER_HANDLE Handle, UINT32 Register) {
    // Starts at zero because the status of the access is dropped: a read that stores nothing then
    // yields a defined value.
    UINT32 value = 0;
    (void)HuxReadMacRegister32(Handle, Register, &value);
    return value;
}

void Write(HUX_ADAPTER_HANDLE Handle, UINT32 Register, UINT32 Value) {
    (void)HuxWriteMacRegister32(Handle, Register, Value);
}

} // namespace oxar_flash_spi_local

BOOLEAN _HuxOxarSpiIsFlashBusy(HUX_ADAPTER_HANDLE Handle, UINT32 TimeoutMs, UINT32 StepMs) {
    using namespace oxar_flash_spi_local;
    // Zero in either argument selects the default, 500 ms in total and 10 ms between polls. A zero
    // step must not reach the loop, since waited would never grow and a stuck controller would
    // hang the caller.
    const UINT32 timeout = TimeoutMs == 0 ? 500 : TimeoutMs;
    const UINT32 step = StepMs == 0 ? 10 : StepMs;
    UINT32 waited = 0;
    // The register is looked at before the first delay, so an idle controller costs no wait, and
    // once more after the last delay. With 500 and 10 that makes at most 50 delays and 51 reads.
    while ((Read(Handle, kStart) & kBusy) != 0) {
        if (waited >= timeout)
            return TRUE;
        HuxDelayMilliseconds(step);
        // Only the requested delays are counted, not the time the register reads take, so the real
        // wait can run somewhat past the timeout.
        waited += step;
    }
    return FALSE;
}

HUX_STATUS _HuxOxarSpiReadFlash(HUX_ADAPTER_HANDLE Handle, UINT32 ByteIndex, UINT8* Buffer, UINT32 Count) {
    using namespace oxar_flash_spi_local;
    if ((Count > kMaxBytes && Count % 4 != 0) || Buffer == nullptr)
        return kNotSupportedHere;
    // The controller has one set of operation registers, so an operation still running must end
    // before they are overwritten. The 1 ms step keeps short reads quick.
    if (_HuxOxarSpiIsFlashBusy(Handle, 500, 1)) {
        HuxMaskedDebugPrint(kMask, "ERROR: Flash is busy. Read did not succeed.\n");
        return kResourceUnavailable;
    }
    Write(Handle, kOperation, kRead);
    Write(Handle, kAddress, ByteIndex);
    Write(Handle, kCount, Count);
    // This write starts the operation, so the three registers above must be set by now. The number
    // of whole dwords goes in from bit 8 up: 64 bytes give 0x80001003, 4 bytes 0x80000103, and 2
    // bytes 0x80000003, where kCount alone carries the length.
    Write(Handle, kStart, 0x80000003u | (Count / 4u) << 8);
    if (_HuxOxarSpiIsFlashBusy(Handle, 500, 1)) {
        HuxMaskedDebugPrint(kMask, "ERROR: Flash is busy. Read flash dword failed (Offset: 0x%X).\n", ByteIndex);
        return kFlashReadFailed;
    }
    // The result is read only after the busy bit has dropped, and both failure bits are checked
    // before any data is taken, so a failed read never reaches the caller's buffer.
    const UINT32 result = Read(Handle, kResult);
    if ((result & kMismatch) != 0) {
        HuxMaskedDebugPrint(kMask, "ERROR: Read flash dword failed, expected data size mismatch (Offset: 0x%X).\n",
                            ByteIndex);
        return kFlashReadFailed;
    }
    if ((result & kErrorBit) != 0) {
        HuxMaskedDebugPrint(kMask, "ERROR: Read flash dword failed (Offset: 0x%X).\n", ByteIndex);
        return kFlashReadFailed;
    }
    // Whole dwords come out of the FIFO; the caller's buffer takes its
    // count of bytes and no more.
    for (UINT32 at = 0; at < Count; at += 4) {
        const UINT32 dword = Read(Handle, kReadData);
        // For a Count of 6 the first pass copies 4 bytes and the second 2, the remaining 2 bytes
        // of that dword being dropped.
        const UINT32 bytes = Count - at < 4 ? Count - at : 4;
        std::memcpy(Buffer + at, &dword, bytes);
    }
    return HUX_SUCCESS;
}

HUX_STATUS _HuxOxarSpiReadFlash32(HUX_ADAPTER_HANDLE Handle, UINT32 ByteIndex, UINT32* Value) {
    // Read into a local so that Value may be null and so that a failed read hands back zero rather
    // than an indeterminate value.
    UINT32 dword = 0;
    const HUX_STATUS status = _HuxOxarSpiReadFlash(Handle, ByteIndex, reinterpret_cast<UINT8*>(&dword), 4);
    if (Value != nullptr)
        *Value = dword;
    return status;
}

// The word and byte reads ask the controller for their own bytes only: a
// dword read at the last three bytes of the flash would reach past the part,
// and the controller refuses it.
HUX_STATUS _HuxOxarSpiReadFlash16(HUX_ADAPTER_HANDLE Handle, UINT32 ByteIndex, UINT16* Value) {
    // The local is exactly as wide as the count requested, which is what limits the copy inside
    // _HuxOxarSpiReadFlash to two bytes.
    UINT16 word = 0;
    const HUX_STATUS status = _HuxOxarSpiReadFlash(Handle, ByteIndex, reinterpret_cast<UINT8*>(&word), 2);
    if (Value != nullptr)
        *Value = word;
    return status;
}

HUX_STATUS _HuxOxarSpiReadFlash8(HUX_ADAPTER_HANDLE Handle, UINT32 ByteIndex, UINT8* Value) {
    UINT8 byte = 0;
    const HUX_STATUS status = _HuxOxarSpiReadFlash(Handle, ByteIndex, &byte, 1);
    if (Value != nullptr)
        *Value = byte;
    return status;
}

HUX_STATUS _HuxOxarSpiWriteFlash(HUX_ADAPTER_HANDLE Handle, UINT32 ByteIndex, const UINT8* Buffer, UINT32 Count) {
    using namespace oxar_flash_spi_local;
    if ((Count > kMaxBytes && Count % 4 != 0) || Buffer == nullptr)
        return kNotSupportedHere;
    HuxMaskedDebugPrint(kMask, "Write flash: offset 0x%X, size %dB.\n", ByteIndex, static_cast<int>(Count));
    // Checked before the registers and the data are loaded, so that a write refused here has not
    // disturbed the operation in progress.
    if (_HuxOxarSpiIsFlashBusy(Handle, 500, 1)) {
        HuxMaskedDebugPrint(kMask, "ERROR: Write flash not started - flash is busy.\n");
        return kResourceUnavailable;
    }
    Write(Handle, kOperation, kWrite);
    Write(Handle, kAddress, ByteIndex);
    // The true byte count is given even when the last dword is padded: 6 bytes send two dwords
    // with a count of 6.
    Write(Handle, kCount, Count);
    for (UINT32 at = 0; at < Count; at += 4) {
        // A partial last dword is padded with erased bytes (programming
        // 0xFF leaves the flash as it is), not with what follows the
        // caller's data.
        UINT32 dword = 0xFFFFFFFFu;
        std::memcpy(&dword, Buffer + at, Count - at < 4 ? Count - at : 4);
        Write(Handle, kWriteData, dword);
    }
    // The data has to be queued before this point, because the start sets the controller working
    // on it. Unlike the read, the start value is the same for every length; kCount alone conveys
    // it.
    Write(Handle, kStart, kStartWrite);
    if (_HuxOxarSpiIsFlashBusy(Handle, 500, 1)) {
        HuxMaskedDebugPrint(kMask, "ERROR: Write flash failed - flash is busy.\n");
        return kFlashReadFailed;
    }
    // A finished operation is not yet a successful one: the busy bit also drops after a refused or
    // failed write, so the result bits decide.
    const UINT32 result = Read(Handle, kResult);
    if ((result & kMismatch) != 0) {
        HuxMaskedDebugPrint(kMask, "ERROR: Write flash failed - expected data size mismatch.\n");
        return kFlashReadFailed;
    }
    if ((result & kErrorBit) != 0) {
        HuxMaskedDebugPrint(kMask, "ERROR: Write flash failed - error on SPI.\n");
        return kFlashReadFailed;
    }
    return HUX_SUCCESS;
}

HUX_STATUS _HuxOxarSpiWriteFlash32(HUX_ADAPTER_HANDLE Handle, UINT32 ByteIndex, UINT32* Value) {
    if (Value == nullptr)
        return kNotSupportedHere;
    return _HuxOxarSpiWriteFlash(Handle, ByteIndex, reinterpret_cast<const UINT8*>(Value), 4);
}

HUX_STATUS _HuxOxarSpiEraseFlashSector(HUX_ADAPTER_HANDLE Handle, UINT32 Sector) {
    using namespace oxar_flash_spi_local;
    UINT32 size = 0;
    // The size is asked for through the adapter's common entry point, so the bound below follows
    // whatever size is in force for the current mode.
    const HUX_STATUS sized = HuxGetFlashSize(Handle, &size);
    if (sized != HUX_SUCCESS) {
        HuxMaskedDebugPrint(kMask, "ERROR: Get flash size failed.\n");
        return sized;
    }
    // The index keeps 24 bits; its byte address is computed wide, so that a
    // sector at 4 GB and above does not wrap back onto the flash's start.
    const UINT64 wide = static_cast<UINT64>(Sector & 0xFFFFFFu) * 4096u;
    if (wide >= size) {
        HuxMaskedDebugPrint(kMask, "ERROR: Offset out of flash size.\n");
        return kNotSupportedHere;
    }
    // The narrowing loses nothing: the check above has left wide below size, which is itself a
    // 32-bit value.
    const auto address = static_cast<UINT32>(wide);
    // Polls every 10 ms instead of the 1 ms used for reads and writes, since a sector erase takes
    // far longer than moving a few bytes.
    if (_HuxOxarSpiIsFlashBusy(Handle, 500, 10)) {
        HuxMaskedDebugPrint(kMask, "ERROR: Flash is busy. Erase did not succeed.\n");
        return kFlashEraseFailed;
    }
    Write(Handle, kOperation, kErase);
    Write(Handle, kAddress, address);
    Write(Handle, kCount, 16);
    Write(Handle, kStart, kStartWrite);
    if (_HuxOxarSpiIsFlashBusy(Handle, 500, 10)) {
        HuxMaskedDebugPrint(kMask, "ERROR: Flash is busy. Erase failed in the middle of operation (Offset: 0x%X).\n",
                            address);
        return kFlashEraseFailed;
    }
    // The sector is attempted once only. In spite of the message, any second attempt is up to the
    // caller.
    if ((Read(Handle, kResult) & kErrorBit) != 0) {
        HuxMaskedDebugPrint(kMask, "ERROR: Erase flash sector failed, try one more time (Offset: 0x%X).\n", address);
        return kFlashEraseFailed;
    }
    return HUX_SUCCESS;
}

HUX_STATUS _HuxOxarSpiEraseFlashImage(HUX_ADAPTER_HANDLE Handle) {
    using namespace oxar_flash_spi_local;
    UINT32 size = 0;
    HUX_STATUS status = HuxGetFlashSize(Handle, &size);
    if (status != HUX_SUCCESS) {
        HuxMaskedDebugPrint(kMask, "ERROR: Get flash size failed.\n");
        return status;
    }
    HuxMaskedDebugPrint(kMask, "Flash erase started.\n");
    // Whole sectors only: a size of 0x800000 gives sectors 0 to 2047. The loop condition carries
    // the status, so the first failure ends it and is what the function returns.
    if (size >= 4096)
        for (UINT32 sector = 0; sector < size / 4096u && status == HUX_SUCCESS; ++sector)
            status = _HuxOxarSpiEraseFlashSector(Handle, sector);
    HuxMaskedDebugPrint(kMask, "Flash erase done.\n");
    return status;
}

HUX_STATUS _HuxOxarSpiWriteFlashImageEx(HUX_ADAPTER_HANDLE Handle, UINT8* Image, UINT32 ImageSize, UINT32 Mode,
                                        HUX_WRITE_FLASH_CALLBACK Progress) {
    using namespace oxar_flash_spi_local;
    HuxMaskedDebugPrint(0x10000, "Entering %s\n", "_HuxOxarSpiWriteFlashImageEx");
    // An image the flash cannot hold is refused before the erase: the erase
    // reaches the flash's size only, and the controller refuses every dword
    // past it, so such a write would end in a failure over an erased flash.
    UINT32 flash = 0;
    HUX_STATUS status = HuxGetFlashSize(Handle, &flash);
    if (status != HUX_SUCCESS)
        return status;
    if (ImageSize > flash) {
        HuxMaskedDebugPrint(kMask, "ERROR: Image of 0x%X bytes is larger than the flash (0x%X bytes).\n", ImageSize,
                            flash);
        return kFlashTooSmall;
    }
    bool took = false;
    // Ownership already held is left as it is and not released at the end, since it belongs to
    // whoever acquired it. Only a call that acquired it here sets took.
    if (!Handle->FlashInfo.FlashWriteOwnership) {
        status = HuxAcquireFlashOwnership(Handle, TRUE);
        if (status != HUX_SUCCESS) {
            HuxMaskedDebugPrint(kMask, "ERROR: Failed to acquire flash ownership\n");
            return status;
        }
        took = true;
    } else {
        // A provisional status for the case where ownership was already held. The erase below
        // replaces it with its own result, and the path without an erase returns before using it.
        status = kResourceUnavailable;
    }
    // Ownership this call took is given back on every way out: held, it
    // would refuse every later write.
    auto finish = [&](HUX_STATUS result) {
        if (took)
            (void)HuxReleaseFlashOwnership(Handle);
        return result;
    };
    // Mode 0 erases the whole flash, not just the part the image covers, so anything beyond a
    // shorter image is lost as well.
    if ((Mode & 1u) == 0) {
        status = HuxEraseFlashImage(Handle);
        if (status != HUX_SUCCESS) {
            HuxMaskedDebugPrint(kMask, "ERROR: Flash erase failed\n");
            return finish(status);
        }
    } else if (!took) {
        // Without the erase, the write goes ahead only if this call acquired ownership itself.
        // Returning directly is right here, as took is false and there is nothing to release.
        return kResourceUnavailable;
    }
    HuxMaskedDebugPrint(kMask, "Flash write started.\n");
    // Offset i in the image is also the offset in the flash, so the image always lands from
    // address 0. With a null Image the loop is skipped, and the call amounts to the erase alone.
    for (UINT32 i = 0; Image != nullptr && i < ImageSize; i += 4) {
        // Since i moves in steps of 4 and 10000 is a multiple of 4, this fires at 0, 10000, 20000
        // and so on. The product is computed in 64 bits because i times 100 would overflow 32 bits
        // from about 43 million bytes on.
        if (Progress != nullptr && i % 10000 == 0)
            Progress(static_cast<UINT8>(static_cast<UINT64>(i) * 100 / ImageSize));
        // A partial last dword is padded with erased bytes, not read past
        // the image.
        UINT32 dword = 0xFFFFFFFFu;
        std::memcpy(&dword, Image + i, ImageSize - i < 4 ? ImageSize - i : 4);
        // An erased flash already reads as all ones, so such dwords need no write, which saves
        // much time on sparse images. When the erase was left out, this relies on the flash being
        // blank.
        if (dword == 0xFFFFFFFFu)
            continue;
        HUX_STATUS written = HUX_SUCCESS;
        // Up to four attempts are made for each dword, and the first success ends them. Each
        // attempt waits for the controller to go idle again before it starts.
        for (int tries = 0; tries < 4; ++tries) {
            written = _HuxOxarSpiWriteFlash(Handle, i, reinterpret_cast<const UINT8*>(&dword), 4);
            if (written == HUX_SUCCESS)
                break;
        }
        if (written != HUX_SUCCESS) {
            HuxMaskedDebugPrint(kMask, "ERROR: Flash write failed on offset 0x%X (Status: 0x%X).\n", i, written);
            // There is no rollback: the dwords before i stay programmed and the rest of the flash
            // stays as the erase left it.
            return finish(written);
        }
    }
    HuxMaskedDebugPrint(kMask, "Flash write done.\n");
    if (Progress != nullptr)
        Progress(100);
    // At this point status is the success of either the erase or the acquisition, whichever was
    // assigned last.
    return finish(status);
}

HUX_STATUS _HuxOxarSpiWriteFlashImage(HUX_ADAPTER_HANDLE Handle, UINT8* Image, UINT32 ImageSize,
                                      HUX_WRITE_FLASH_CALLBACK Progress) {
    // Mode 0 asks for the full erase before the write.
    return _HuxOxarSpiWriteFlashImageEx(Handle, Image, ImageSize, 0, Progress);
}

HUX_STATUS _HuxOxarSpiWriteFlashSector(HUX_ADAPTER_HANDLE Handle, UINT32 Sector, const UINT8* Buffer, UINT32 Size) {
    using namespace oxar_flash_spi_local;
    if (Buffer == nullptr || Size < 4096) {
        HuxMaskedDebugPrint(kMask, "ERROR: InvalidParameter\n");
        return kNotSupportedHere;
    }
    // This 32-bit product can wrap, for example to 0 for sector 0x100000, but the erase below
    // refuses such a sector first, so a wrapped address is never written to.
    const UINT32 address = (Sector & 0xFFFFFFu) * 4096u;
    // The erase has to come first, as programming alone cannot set bits back to one. From here on
    // the old contents are gone, even if a later write fails.
    HUX_STATUS status = _HuxOxarSpiEraseFlashSector(Handle, Sector);
    if (status != HUX_SUCCESS) {
        HuxMaskedDebugPrint(kMask, "ERROR: failed to erase sector: 0x%X\n", address);
        return status;
    }
    // Sends 64 blocks of 64 bytes each. A failure leaves the blocks before it written and the
    // remainder of the sector erased.
    for (UINT32 at = 0; at < 4096; at += kMaxBytes) {
        status = _HuxOxarSpiWriteFlash(Handle, address + at, Buffer + at, kMaxBytes);
        if (status != HUX_SUCCESS) {
            HuxMaskedDebugPrint(kMask, "ERROR: failed to write sector: 0x%X, byte: 0x%X\n", address, at);
            return status;
        }
    }
    return HUX_SUCCESS;
}

HUX_STATUS _HuxOxarSpiDiscoverFlashSize(HUX_ADAPTER_HANDLE Handle, UINT32* Size) {
    using namespace oxar_flash_spi_local;
    HuxMaskedDebugPrint(0x10000, "Entering %s\n", "_HuxOxarSpiDiscoverFlashSize");
    // A binary search over sector addresses that relies on reads past the end of the flash being
    // refused. The steps halve from 4 MB down to 4 KB, which takes exactly the 11 rounds of the
    // loop.
    UINT32 size = 0, step = 0x400000;
    bool ok = true;
    for (int i = 0; i < 11; ++i) {
        // Moves up after a readable address and down after a refused one. For a 2 MB flash,
        // 0x400000 and 0x200000 fail, 0x100000 succeeds, and the following probes climb through
        // 0x180000 and 0x1C0000 to 0x1FF000.
        size = ok ? size + step : size - step;
        UINT32 dword = 0;
        ok = _HuxOxarSpiReadFlash32(Handle, size, &dword) == HUX_SUCCESS;
        step /= 2;
    }
    // If the last probe succeeded, size is the start of the last readable sector, so one sector is
    // added: 0x1FF000 becomes 0x200000. If it failed, size is the first unreadable address and so
    // already the answer, except at 4096, where no probe has ever succeeded and the result is
    // zero.
    if (ok)
        size += 4096;
    else if (size == 4096)
        size = 0;
    HuxMaskedDebugPrint(kMask, "Estimated flash size: 0x%X\n", size);
    if (Size != nullptr)
        *Size = size;
    return HUX_SUCCESS;
}

HUX_STATUS _HuxOxarSpiGetFlashSize(HUX_ADAPTER_HANDLE Handle, UINT32* Size) {
    using namespace oxar_flash_spi_local;
    HuxMaskedDebugPrint(0x10000, "Entering %s\n", "_HuxOxarSpiGetFlashSize");
    HUX_OXAR_INTERFACE* oxar = _HuxOxarInterface(Handle);
    HUX_FLASH_INFORMATION& flash = Handle->FlashInfo;
    // The probe runs once per validity flag. Later calls skip the block and return the stored
    // size.
    if (oxar->IsDebugModeOn && !oxar->IsDebugModeFlashSizeValid) {
        (void)_HuxOxarSpiDiscoverFlashSize(Handle, &flash.ActualFlashSize);
        HuxMaskedDebugPrint(kMask, "Flash size updated to: 0x%X (debug mode ON).\n", flash.ActualFlashSize);
        oxar->IsDebugModeFlashSizeValid = TRUE;
        if (flash.MappedFlashAddress != nullptr) {
            // The window is re-mapped no larger than the strap exposes it,
            // and only a mapping that worked is kept.
            (void)HuxUnmapAddress(flash.MappedFlashAddress, flash.FlashAddress, flash.UsableFlashSize);
            // Cleared before the new mapping is tried, so that if it fails _HuxOxarGetFlashAddress
            // reports no flash instead of handing out the old, unmapped pointer.
            flash.MappedFlashAddress = nullptr;
            UINT32 access = 0;
            (void)HuxReadMacRegister32(Handle, kFlashAccess, &access);
            // Bits 6 to 8 of the access register select the window, from 64 KB for 0 to 8 MB for
            // 7; a value of 5 gives 2 MB.
            const UINT32 window = 0x10000u << ((access >> 6) & 7u);
            UINT32 length = flash.ActualFlashSize < window ? flash.ActualFlashSize : window;
            // Must not be changed before the unmap above, which needs the length of the old
            // mapping.
            flash.UsableFlashSize = length;
            void* mapped = nullptr;
            if (length != 0 && HuxMmapAddress(&mapped, flash.FlashAddress, &length) == 0 && mapped != nullptr) {
                flash.MappedFlashAddress = mapped;
                HuxMaskedDebugPrint(kMask, "%s: Flash was re-mapped.\n", "_HuxOxarSpiGetFlashSize");
            }
        } else {
            // With no mapping in place the window sets no limit, and the whole probed size counts
            // as usable.
            flash.UsableFlashSize = flash.ActualFlashSize;
        }
    }
    if (Size != nullptr)
        *Size = flash.UsableFlashSize;
    HuxMaskedDebugPrint(kMask, "Usable flash size: 0x%X\n", flash.UsableFlashSize);
    return HUX_SUCCESS;
}

// ---- the flash window ---------------------------------------------------------------------

void _HuxOxarStoreFlashAddress(HUX_ADAPTER_HANDLE Handle) {
    using namespace oxar_flash_spi_local;
    HuxMaskedDebugPrint(0x10000, "Entering: %s\n", "_HuxOxarStoreFlashAddress");
    UINT32 access = 0;
    (void)HuxReadMacRegister32(Handle, kFlashAccess, &access);
    // Bit 3 tells whether the flash is exposed behind BAR0. If so, it begins 16 MB above the
    // adapter's base: a base of 0xF0000000 puts it at 0xF1000000.
    if ((access & 0x8u) != 0) {
        Handle->FlashInfo.FlashAddress = Handle->HardwarePhysicalAddress + 0x1000000u;
        HuxMaskedDebugPrint(kMask, "Flash Physical Address: %08X'%08X\n",
                            static_cast<UINT32>(Handle->FlashInfo.FlashAddress >> 32),
                            static_cast<UINT32>(Handle->FlashInfo.FlashAddress));
    } else {
        // Zero marks the flash as not exposed; _HuxOxarMapAndIdFlash and _HuxOxarGetFlashAddress
        // both test for it.
        Handle->FlashInfo.FlashAddress = 0;
        HuxMaskedDebugPrint(0x80200, "Flash Physical Address: 00000000'00000000 - we are in Protected Flash mode and "
                                     "Flash is not exposed via BAR0/1.\n");
    }
}

HUX_STATUS _HuxOxarMapAndIdFlash(HUX_ADAPTER_HANDLE Handle) {
    using namespace oxar_flash_spi_local;
    HuxMaskedDebugPrint(0x10000, "Entering: %s\n", "_HuxOxarMapAndIdFlash");
    HUX_FLASH_INFORMATION& flash = Handle->FlashInfo;
    // Mapping again would overwrite the only record of the existing mapping, which could then no
    // longer be unmapped.
    if (flash.MappedFlashAddress != nullptr)
        return HUX_SUCCESS;
    // Only blank mode probes here. In other modes ActualFlashSize is used as found, and zero is
    // taken to mean that it is not known.
    if (HuxGetFlashProgrammingMode(Handle) == HUX_BLANK_FLASH_MODE)
        (void)_HuxOxarSpiDiscoverFlashSize(Handle, &flash.ActualFlashSize);
    // A fixed value rather than one read from the chip. It and the sizes are stored before the
    // exposure check, so they are available even when the mapping is refused.
    flash.FlashId = 0xFAFA;
    flash.FlashChipInfo.FlashId = 0xFAFA;
    flash.UsableFlashSize = flash.ActualFlashSize;
    HuxMaskedDebugPrint(0x80200, "Flash ID: 0x%04X Size: 0x%08X; read using SPI controller.\n", flash.FlashId,
                        flash.ActualFlashSize);
    if (flash.FlashAddress == 0) {
        HuxMaskedDebugPrint(0x80200, "ERROR: Flash was not mapped, as it is not exposed on BAR0/1.\n");
        return kFlashDoesNotExist;
    }
    UINT32 access = 0;
    (void)HuxReadMacRegister32(Handle, kFlashAccess, &access);
    const UINT32 window = 0x10000u << ((access >> 6) & 7u);
    // The mapping may not reach past the window. An 8 MB flash behind a 2 MB window keeps its
    // actual size but has 2 MB usable; with an unknown size, both take the window's; a flash
    // smaller than the window is mapped at its own size.
    if (flash.ActualFlashSize == 0 || window < flash.ActualFlashSize) {
        if (flash.ActualFlashSize == 0)
            flash.ActualFlashSize = window;
        flash.UsableFlashSize = window;
        HuxMaskedDebugPrint(kMask,
                            "Physical Flash size is larger than NVM setting or we could not read the real Flash size "
                            "- setting flash size to 0x%08X (Flash BAR size).\n",
                            window);
    }
    UINT32 length = flash.UsableFlashSize;
    void* mapped = nullptr;
    const HUX_STATUS status = HuxMmapAddress(&mapped, flash.FlashAddress, &length);
    if (status == HUX_SUCCESS && mapped != nullptr) {
        flash.MappedFlashAddress = mapped;
        HuxMaskedDebugPrint(kMask, "Flash was mapped.\n");
        return HUX_SUCCESS;
    }
    HuxMaskedDebugPrint(kMask, "ERROR: Flash mapping failed.\n");
    // A mapping call that reports success but yields no pointer is turned into an error, so
    // success from here means that MappedFlashAddress is set.
    return status != HUX_SUCCESS ? status : kFlashDoesNotExist;
}

void _HuxOxarUnmapFlash(HUX_ADAPTER_HANDLE Handle) {
    HUX_FLASH_INFORMATION& flash = Handle->FlashInfo;
    // Makes repeated calls harmless, and lets the cleanup of a failed opening call this whether or
    // not the mapping was reached.
    if (flash.MappedFlashAddress == nullptr)
        return;
    (void)HuxUnmapAddress(flash.MappedFlashAddress, flash.FlashAddress, flash.UsableFlashSize);
    // FlashAddress is kept, so the window can be mapped again later without locating it anew.
    flash.MappedFlashAddress = nullptr;
}

HUX_STATUS _HuxOxarGetFlashAddress(HUX_ADAPTER_HANDLE Handle, void** VirtualAddress,
                                   HUX_PHYSICAL_ADDRESS* PhysicalAddress) {
    using namespace oxar_flash_spi_local;
    if (VirtualAddress == nullptr)
        return kNotSupportedHere;
    const HUX_FLASH_INFORMATION& flash = Handle->FlashInfo;
    // Both are tested because an exposed flash may still be unmapped, after a failed mapping or an
    // unmap.
    if (flash.FlashAddress == 0 || flash.MappedFlashAddress == nullptr)
        return kFlashDoesNotExist;
    *VirtualAddress = flash.MappedFlashAddress;
    // The messages show only the low 32 bits of each address; the values handed to the caller are
    // complete.
    HuxMaskedDebugPrint(kMask, "Flash address (Virtual): 0x%X\n",
                        static_cast<UINT32>(reinterpret_cast<uintptr_t>(flash.MappedFlashAddress)));
    if (PhysicalAddress != nullptr) {
        *PhysicalAddress = flash.FlashAddress;
        HuxMaskedDebugPrint(kMask, "Flash address (Physical): 0x%X\n", static_cast<UINT32>(flash.FlashAddress));
    }
    return HUX_SUCCESS;
}
