// Whole-image and region writes of a flash: byte-verified writes through
// the memory-mapped window with the serial lines as fallback, the generic
// image writer that picks a parallel chip's programming method by its id,
// the shared-flash image written module by module, and the verification of
// a combined NVM image module by module.
#include <algorithm>
#include <cstring>

#include "core/device_i.h"
#include "huxflash.h"

namespace {

constexpr UINT32 kTraceMask = 0x80000;
// Write-and-read-back rounds allowed for a single byte before the whole image write fails.
constexpr UINT32 kAttempts = 25;
constexpr UINT32 kEraseAttempts = 10;
// Bytes written under one hold of the flash ownership before it is given up for a moment.
constexpr UINT32 kChunk = 4096;
// 1 MB, the shortest image the shared-flash writer accepts.
constexpr UINT32 kSharedImageMinimum = 0x100000;
// The last module's number is itself valid, so the module arrays have kLastModule + 1 entries and
// the loops over modules run with <=.
constexpr UINT32 kLastModule = HUX_FLASH_MODULE_BANK_A; // modules 0 to 21

// The byte count of a window write from Offset: the image as far as the
// window reaches.
UINT32 WindowCount(UINT32 Length, UINT32 Offset, UINT32 Size) {
    return Offset >= Size ? 0u : std::min(Length, Size - Offset);
}

// The serial image writer of the chip's strategy.
HUX_STATUS SerialWrite(HUX_ADAPTER_HANDLE Handle, UINT8* Image, UINT32 Length, UINT32 Offset,
                       HUX_WRITE_FLASH_CALLBACK Callback) {
    switch (Handle->FlashInfo.FlashChipInfo.Strategy) {
    case HUX_FLASH_ATMEL_STRATEGY:
        return _HuxAtmelSerialFlashWriteImage(Handle, Image, Length, Offset, Callback);
    case HUX_FLASH_SST_STRATEGY:
        return _HuxSstSerialFlashWriteImage(Handle, Image, Length, Offset, Callback);
    default:
        return HUX_FLASH_ID_UNKNOWN;
    }
}

// Erase attempts of the writers: up to ten, the last status when all fail.
template <typename F> HUX_STATUS EraseWithRetries(F&& erase) {
    HUX_STATUS status = HUX_SUCCESS;
    for (UINT32 attempt = 0; attempt < kEraseAttempts; ++attempt) {
        status = erase();
        if (status == 0)
            return status;
    }
    return status;
}

} // namespace

// Writes directly through the mapped flash address while holding the flash ownership. A failed
// size query or acquisition is returned unchanged, which lets _HuxWriteFlashVerifiedImage
// recognise HUX_NOT_IMPLEMENTED and turn to the variant without ownership. Only the part of the
// image inside the window is written, and success says nothing about the rest.
HUX_STATUS _HuxSerialFlashUsingBarsWriteImageWithSemaphore(HUX_ADAPTER_HANDLE Handle, UINT8* Image, UINT32 Length,
                                                           UINT32 Offset, HUX_WRITE_FLASH_CALLBACK Callback) {
    if (!_HuxIsHandleValid(Handle))
        return HUX_ADAPTER_HANDLE_INVALID;
    if (Image == nullptr)
        return HUX_INVALID_PARAMETER;
    auto* window = static_cast<UINT8*>(Handle->FlashInfo.MappedFlashAddress);
    if (window == nullptr) {
        HuxMaskedDebugPrint(kTraceMask, "Flash not mapped!");
        return HUX_INVALID_PARAMETER;
    }
    UINT32 size = 0;
    HUX_STATUS status = HuxGetFlashSize(Handle, &size);
    if (status != 0) {
        HuxMaskedDebugPrint(kTraceMask, "HuxGetFlashSize failed");
        return status;
    }
    // From here on count bounds each access to the window, so Offset + i stays below size.
    const UINT32 count = WindowCount(Length, Offset, size);
    status = HuxAcquireFlashOwnership(Handle, TRUE);
    if (status != 0) {
        HuxMaskedDebugPrint(kTraceMask, "HuxAcquireFlashOwnership failed");
        return status;
    }
    for (UINT32 i = 0; i < count; ++i) {
        // The percentage is taken of Length, not count, so an image cut off by the window stops
        // short of 100 and leaves the final report to the caller. The 64-bit product keeps 100 * i
        // from overflowing for large images. Length cannot be 0 here, since count would be 0 as
        // well.
        if (Callback != nullptr && i % 1024 == 0)
            Callback(static_cast<UINT32>(100ull * i / Length));
        // After each 4096 bytes the ownership is released for 5 ms so that another user of the
        // flash can get in, then taken again. The i != 0 test avoids doing so straight after the
        // first acquisition. Chunks are counted from the start of the image, not from flash
        // addresses.
        if (i != 0 && i % kChunk == 0) {
            (void)HuxReleaseFlashOwnership(Handle);
            HuxDelayMilliseconds(5);
            status = HuxAcquireFlashOwnership(Handle, TRUE);
            if (status != 0) {
                HuxMaskedDebugPrint(kTraceMask, "Lost flash access!\n");
                if (status != HUX_TIMEOUT_ERROR)
                    (void)HuxReleaseFlashOwnership(Handle);
                return status;
            }
        }
        // Each byte gets its own enable, write, wait and disable, and only the read-back decides
        // whether it was taken; that is why the statuses of the calls are dropped. The 20
        // microseconds give the byte time to be programmed before it is compared.
        bool written = false;
        for (UINT32 attempt = 0; attempt < kAttempts && !written; ++attempt) {
            (void)HuxFlashWriteEnable(Handle);
            (void)HuxWriteRegister8(window + Offset + i, Image[i]);
            HuxDelayMicroseconds(20);
            (void)HuxFlashWriteDisable(Handle);
            written = HuxReadRegister8(window + Offset + i) == Image[i];
            if (!written)
                HuxDelayMicroseconds(100);
        }
        // All attempts are used up. Bytes before this one stay written, and the ownership has to
        // be given back before leaving.
        if (!written) {
            HuxMaskedDebugPrint(kTraceMask, "_HuxSerialFlashUsingBarsWriteImage: Flash write failed for offset 0x%x\n",
                                Offset + i);
            (void)HuxReleaseFlashOwnership(Handle);
            return HUX_FLASH_WRITE_FAILED;
        }
    }
    (void)HuxReleaseFlashOwnership(Handle);
    return HUX_SUCCESS;
}

// The counterpart without flash ownership: bytes go through HuxWriteFlash8 and HuxReadFlash8
// instead of the mapped pointer, so no mapping is required and nothing has to be released on the
// error paths. The range is clipped to the flash size in the same way.
HUX_STATUS _HuxSerialFlashUsingBarsWriteImage(HUX_ADAPTER_HANDLE Handle, UINT8* Image, UINT32 Length, UINT32 Offset,
                                              HUX_WRITE_FLASH_CALLBACK Callback) {
    if (!_HuxIsHandleValid(Handle))
        return HUX_ADAPTER_HANDLE_INVALID;
    if (Image == nullptr)
        return HUX_INVALID_PARAMETER;
    UINT32 size = 0;
    const HUX_STATUS status = HuxGetFlashSize(Handle, &size);
    if (status != 0) {
        HuxMaskedDebugPrint(kTraceMask, "HuxGetFlashSize failed");
        return status;
    }
    const UINT32 count = WindowCount(Length, Offset, size);
    for (UINT32 i = 0; i < count; ++i) {
        if (Callback != nullptr && i % 1024 == 0)
            Callback(static_cast<UINT32>(100ull * i / Length));
        bool written = false;
        for (UINT32 attempt = 0; attempt < kAttempts && !written; ++attempt) {
            (void)HuxFlashWriteEnable(Handle);
            (void)HuxWriteFlash8(Handle, Offset + i, Image[i]);
            HuxDelayMicroseconds(15);
            (void)HuxFlashWriteDisable(Handle);
            UINT8 back = 0;
            // The read must succeed before its value is compared; otherwise the initial 0 in back
            // would pass as a match for an image byte of 0.
            written = HuxReadFlash8(Handle, Offset + i, &back) == 0 && back == Image[i];
            if (!written)
                HuxDelayMicroseconds(100);
        }
        if (!written) {
            HuxMaskedDebugPrint(kTraceMask, "_HuxSerialFlashUsingBarsWriteImage: Flash write failed for offset 0x%x\n",
                                Offset + i);
            return HUX_FLASH_WRITE_FAILED;
        }
    }
    return HUX_SUCCESS;
}

// Tries the window with ownership, then the window without it if that is not implemented, and
// finally the serial lines. The serial writer either replaces a failed window write entirely or
// adds the part the window could not reach. Nothing is erased here, so callers have to erase
// beforehand.
HUX_STATUS _HuxWriteFlashVerifiedImage(HUX_ADAPTER_HANDLE Handle, UINT8* Image, UINT32 Length, UINT32 Offset,
                                       HUX_WRITE_FLASH_CALLBACK Callback) {
    if (!_HuxIsHandleValid(Handle))
        return HUX_ADAPTER_HANDLE_INVALID;
    if (!Handle->FlashInfo.SerialFlash)
        return HUX_FLASH_ID_UNKNOWN;
    HUX_STATUS status = _HuxSerialFlashUsingBarsWriteImageWithSemaphore(Handle, Image, Length, Offset, Callback);
    if (status == HUX_NOT_IMPLEMENTED)
        status = _HuxSerialFlashUsingBarsWriteImage(Handle, Image, Length, Offset, Callback);
    // Any window failure ends up here, including a byte that never verified halfway through, so
    // the serial writer starts again from the first byte of the image.
    if (status != 0) {
        // The window did not take the image: all of it over the serial lines.
        status = SerialWrite(Handle, Image, Length, Offset, Callback);
    } else {
        // The sum is 64 bits wide so that Offset + Length cannot wrap and hide a tail. The window
        // writers clip at the size from HuxGetFlashSize while the tail starts at UsableFlashSize;
        // the two have to agree, or bytes between them would be left out.
        const UINT64 end = static_cast<UINT64>(Offset) + Length;
        const UINT32 usable = Handle->FlashInfo.UsableFlashSize;
        if (end > usable) {
            // The part beyond the window's reach, at its own flash offsets.
            const UINT32 from = std::max(usable, Offset);
            // With usable at 0x80000, Offset 0x7F000 and Length 0x3000, end is 0x82000 and from is
            // 0x80000, so 0x2000 bytes starting at Image + 0x1000 go out. If Offset already lies
            // past usable, from equals Offset and the whole image is sent.
            status = SerialWrite(Handle, Image + (from - Offset), static_cast<UINT32>(end - from), from, Callback);
        }
    }
    // The closing 100 is reported on success only, unlike in the shared-flash writer.
    if (status == 0 && Callback != nullptr)
        Callback(100);
    return status;
}

// Checks the region against the chip's actual size and sector size, erases it unless told not to,
// and passes it to the verified writer. All checks come before the erase, so a rejected call
// leaves the flash contents alone. Flash that is not serial is refused.
HUX_STATUS HuxGenericWriteFlashRegionEx(HUX_ADAPTER_HANDLE Handle, UINT8* Image, UINT32 Length, UINT32 Offset,
                                        UINT32 Flags, HUX_WRITE_FLASH_CALLBACK Callback) {
    if (!_HuxIsHandleValid(Handle))
        return HUX_ADAPTER_HANDLE_INVALID;
    UINT32 size = 0;
    (void)HuxGetFlashSize(Handle, &size);
    const HUX_FLASH_INFORMATION& flash = Handle->FlashInfo;
    if (!flash.SerialFlash)
        return HUX_NOT_IMPLEMENTED;
    // An Offset equal to the flash size passes, but the next check then admits only a Length of 0.
    // This test also keeps the subtraction there from wrapping.
    if (Offset > flash.ActualFlashSize) {
        HuxMaskedDebugPrint(kTraceMask, "Incorrect Region Offset 0x%X\n", Offset);
        return HUX_FLASH_INDEX_BAD;
    }
    if (Image == nullptr || Length > flash.ActualFlashSize - Offset)
        return HUX_FLASH_IMAGE_BAD;
    // The small sector size is preferred because it allows more starting offsets; the large one
    // counts only when no small one is given.
    const UINT32 sector = flash.FlashChipInfo.SmallSectorSize != 0 ? flash.FlashChipInfo.SmallSectorSize
                                                                   : flash.FlashChipInfo.LargeSectorSize;
    // Without a sector size only a region at offset 0 can be written.
    if (sector == 0) {
        if (Offset != 0) {
            HuxMaskedDebugPrint(kTraceMask,
                                "Flash sector erase not supported on this hardware.  Unable to program flash at region "
                                "offset 0x%X\n",
                                Offset);
            return HUX_FLASH_INDEX_BAD;
        }
    } else if (Offset % sector != 0) {
        // Erasing works on whole sectors, so a start inside a sector would also take the bytes
        // ahead of the region. With 0x1000-byte sectors, offset 0x1800 is refused and 0x2000
        // accepted. Only the start is checked, not the length.
        HuxMaskedDebugPrint(
            kTraceMask,
            "Flash region offset does not align to Flash sector size.  Sector size = 0x%X and requested "
            "Region Offset = 0x%X\n",
            sector, Offset);
        return HUX_FLASH_INDEX_BAD;
    }
    if ((Flags & HUX_FLASH_FLAG_SKIP_ERASE) == 0) {
        const HUX_STATUS status = EraseWithRetries([&] { return HuxEraseFlashRegion(Handle, Offset, Length); });
        if (status != 0) {
            HuxMaskedDebugPrint(kTraceMask, "Flash erase error\n");
            return status;
        }
        HuxDelayMicroseconds(100);
    }
    UINT8 first = 0;
    (void)HuxReadFlash8(Handle, 0, &first);
    (void)HuxFlashWriteEnable(Handle);
    const HUX_STATUS status = _HuxWriteFlashVerifiedImage(Handle, Image, Length, Offset, Callback);
    (void)HuxFlashWriteDisable(Handle);
    return status;
}

// With no flags set, the region is erased before it is written.
HUX_STATUS HuxGenericWriteFlashRegion(HUX_ADAPTER_HANDLE Handle, UINT8* Image, UINT32 Length, UINT32 Offset,
                                      HUX_WRITE_FLASH_CALLBACK Callback) {
    return HuxGenericWriteFlashRegionEx(Handle, Image, Length, Offset, 0, Callback);
}

// Programs an image from offset 0. HUX_FLASH_FLAG_IMAGE_AS_IS is mandatory, because this function
// cannot carry the adapter's MAC address over into the new image.
HUX_STATUS HuxGenericWriteFlashImageEx(HUX_ADAPTER_HANDLE Handle, UINT8* Image, UINT32 Length, UINT32 Flags,
                                       HUX_WRITE_FLASH_CALLBACK Callback) {
    if (!_HuxIsHandleValid(Handle)) {
        HuxMaskedDebugPrint(kTraceMask, "ERROR: Invalid adapter handle.\n");
        return HUX_ADAPTER_HANDLE_INVALID;
    }
    if ((Flags & HUX_FLASH_FLAG_IMAGE_AS_IS) == 0) {
        HuxMaskedDebugPrint(kTraceMask, "MAC address preservation not supported in generic function.\n");
        return HUX_NOT_IMPLEMENTED;
    }
    // Serial flash is measured by its actual size, which may exceed the window since the serial
    // lines can write the remainder; other flash is measured by HuxGetFlashSize.
    UINT32 size = Handle->FlashInfo.ActualFlashSize;
    if (!Handle->FlashInfo.SerialFlash)
        (void)HuxGetFlashSize(Handle, &size);
    if (Image == nullptr || Length > size) {
        HuxMaskedDebugPrint(kTraceMask, "ERROR: Bad flash image.\n");
        return HUX_FLASH_IMAGE_BAD;
    }
    const HUX_PARALLEL_FLASH_ROW* row = _HuxGetParallelFlashRow(Handle->FlashInfo.FlashId);
    const HUX_PARALLEL_FLASH_METHOD method = row != nullptr ? row->Method : HUX_PARALLEL_FLASH_NONE;
    // A flash that is there but that no method here can program (neither a
    // parallel part of the table nor a serial one) is refused before its
    // erase, which would otherwise leave it blank behind the failure.
    const bool programmable = method == HUX_PARALLEL_FLASH_NON_POLLING || method == HUX_PARALLEL_FLASH_POLLING ||
                              method == HUX_PARALLEL_FLASH_PAGE || Handle->FlashInfo.SerialFlash;
    if (!programmable && size != 0)
        return HUX_FLASH_ID_UNKNOWN;
    if ((Flags & HUX_FLASH_FLAG_SKIP_ERASE) == 0) {
        const HUX_STATUS status = EraseWithRetries([&] { return HuxEraseSectorsForImage(Handle, Length); });
        if (status != 0) {
            HuxMaskedDebugPrint(kTraceMask, "ERROR: Flash erase failed\n");
            return status;
        }
        HuxDelayMicroseconds(100);
    }
    UINT8 first = 0;
    (void)HuxReadFlash8(Handle, 0, &first);
    (void)HuxFlashWriteEnable(Handle);
    HUX_STATUS status;
    // A match in the parallel table takes precedence over the SerialFlash flag. The default case
    // is for serial flash; the verified writer refuses anything else with HUX_FLASH_ID_UNKNOWN.
    switch (method) {
    case HUX_PARALLEL_FLASH_NON_POLLING:
        status = _HuxNonPollingFlashWriteImage(Handle, Image, Length, Callback);
        break;
    case HUX_PARALLEL_FLASH_POLLING:
        status = _HuxPollingFlashWriteImage(Handle, Image, Length, Callback);
        break;
    case HUX_PARALLEL_FLASH_PAGE:
        status = _HuxPageFlashWriteImage(Handle, Image, Length, Callback);
        break;
    default:
        status = _HuxWriteFlashVerifiedImage(Handle, Image, Length, 0, Callback);
        break;
    }
    (void)HuxFlashWriteDisable(Handle);
    return status;
}

// Supplies the flag the extended function insists on, and leaves the erase enabled.
HUX_STATUS HuxGenericWriteFlashImage(HUX_ADAPTER_HANDLE Handle, UINT8* Image, UINT32 Length,
                                     HUX_WRITE_FLASH_CALLBACK Callback) {
    return HuxGenericWriteFlashImageEx(Handle, Image, Length, HUX_FLASH_FLAG_IMAGE_AS_IS, Callback);
}

// Refreshes the manageability CRCs in the image, then writes each supported module from it in
// number order. The caller's Image is modified in place and stays modified even if a later module
// fails. The first failure stops the loop, leaving the modules before it already written.
HUX_STATUS HuxGenericWriteSharedFlashImageEx(HUX_ADAPTER_HANDLE Handle, UINT8* Image, UINT32 Length, UINT32 Flags,
                                             HUX_WRITE_FLASH_CALLBACK Callback) {
    HuxMaskedDebugPrint(0x10000, "Entering HuxGenericWriteSharedFlashImageEx. \n");
    if (!_HuxIsHandleValid(Handle))
        return HUX_ADAPTER_HANDLE_INVALID;
    if (Image == nullptr)
        return HUX_INVALID_PARAMETER;
    // Only an adapter whose EEPROM is emulated is handled here.
    const HUX_EEPROM_INFORMATION* eeprom = HuxGetEepromInfo(Handle);
    if (eeprom == nullptr || eeprom->Type != HUX_EEPROM_EMULATED)
        return HUX_NOT_IMPLEMENTED;
    UINT32 size = 0;
    (void)HuxGetFlashSize(Handle, &size);
    // size starts at 0, so if the ignored query leaves it untouched, every length is refused.
    if (Length < kSharedImageMinimum || Length > size)
        return HUX_FLASH_IMAGE_BAD;

    // The image's words get their manageability CRCs, and the caller's
    // image the updated words.
    const UINT32 word_count = Length / 2;
    auto* words = static_cast<UINT16*>(HUX_ALLOC(static_cast<size_t>(word_count) * sizeof(UINT16)));
    if (words == nullptr)
        return HUX_RESOURCE_ALLOCATION_FAILED;
    // Words are assembled low byte first whatever the host's byte order: bytes 0x34, 0x12 become
    // 0x1234. An odd last byte belongs to no word and stays as it is.
    for (UINT32 i = 0; i < word_count; ++i)
        words[i] = static_cast<UINT16>(Image[2 * i] | Image[2 * i + 1] << 8);
    // The update works on the copy, so when it fails the caller's image is still unchanged.
    HUX_STATUS status = HuxUpdateManageabilityCrcs(Handle, words, word_count);
    if (status != 0) {
        HUX_FREE(words);
        return status;
    }
    for (UINT32 i = 0; i < word_count; ++i) {
        Image[2 * i] = static_cast<UINT8>(words[i]);
        Image[2 * i + 1] = static_cast<UINT8>(words[i] >> 8);
    }

    HUX_FLASH_MODULES modules[kLastModule + 1];
    UINT32 count = 0;
    // The supported modules are collected first so that their number is known for the progress
    // percentage.
    for (UINT32 m = 0; m <= kLastModule; ++m)
        if (HuxIsFlashModuleSupported(Handle, static_cast<HUX_FLASH_MODULES>(m)))
            modules[count++] = static_cast<HUX_FLASH_MODULES>(m);
    UINT16* module_words = nullptr;
    // Failures leave by break or by the status test rather than by return, so that the final
    // report and both frees below are reached.
    for (UINT32 k = 0; k < count && status == 0; ++k) {
        if (Callback != nullptr)
            Callback(100 * k / count);
        const HUX_FLASH_MODULES module = modules[k];
        UINT8* data = nullptr;
        UINT32 data_size = 0;
        status = HuxGetModuleFromComboImage(Handle, module, Image, Length, &data, &data_size);
        if (status != 0)
            break;
        if (module == HUX_FLASH_MODULE_SHADOW_RAM) {
            // The shadow RAM goes in as words: size / 2 of them.
            const UINT32 shadow_words = data_size / 2;
            // The pointer is null on the first pass, and also at the end if no shadow RAM was
            // written, so HUX_FREE has to accept null.
            HUX_FREE(module_words);
            module_words = static_cast<UINT16*>(HUX_ALLOC(static_cast<size_t>(shadow_words) * sizeof(UINT16)));
            if (module_words == nullptr) {
                status = HUX_RESOURCE_ALLOCATION_FAILED;
                break;
            }
            // Copying gives the EEPROM writer a properly aligned word buffer, which the byte
            // pointer data does not promise.
            std::memcpy(module_words, data, static_cast<size_t>(shadow_words) * sizeof(UINT16));
            status = HuxWriteSharedEepromImage(Handle, module_words, shadow_words,
                                               (Flags & HUX_FLASH_FLAG_IMAGE_AS_IS) != 0 ? TRUE : FALSE, TRUE, nullptr);
        } else if (module == HUX_FLASH_MODULE_OPTION_ROM && (Flags & HUX_FLASH_FLAG_SKIP_OPTION_ROM) != 0) {
            // The module was already extracted by now, so an option ROM that cannot be found in
            // the image ends the write even when it is to be skipped.
            continue;
        } else {
            status = HuxUpdateFlashModule(Handle, module, data, data_size);
        }
    }
    // The last report comes also after a failed module: it ends the
    // caller's progress display, and the status tells how the write went.
    if (Callback != nullptr)
        Callback(100);
    HUX_FREE(words);
    HUX_FREE(module_words);
    return status;
}

// Without flags the option ROM is written too, and the shadow RAM writer gets FALSE for its as-is
// argument.
HUX_STATUS HuxGenericWriteSharedFlashImage(HUX_ADAPTER_HANDLE Handle, UINT8* Image, UINT32 Length,
                                           HUX_WRITE_FLASH_CALLBACK Callback) {
    return HuxGenericWriteSharedFlashImageEx(Handle, Image, Length, 0, Callback);
}

// Compares the supported modules one at a time and stops at the first that fails. FailedModule is
// optional and is set only by a failed verification, not by a failed size query. With no supported
// module the result is success.
HUX_STATUS HuxGenericVerifyNvm(HUX_ADAPTER_HANDLE Handle, UINT8* Buffer, UINT32 BufferSize,
                               HUX_FLASH_MODULES* FailedModule, UINT32* FailOffset, HUX_WRITE_FLASH_CALLBACK Callback) {
    if (!_HuxIsHandleValid(Handle))
        return HUX_ADAPTER_HANDLE_INVALID;
    HUX_FLASH_MODULES modules[kLastModule + 1];
    UINT32 count = 0;
    // Module 0 and the PHY configuration are left out of the comparison.
    for (UINT32 m = 1; m <= kLastModule; ++m)
        if (m != HUX_FLASH_MODULE_PHY_CONFIGURATION &&
            HuxIsFlashModuleSupported(Handle, static_cast<HUX_FLASH_MODULES>(m)))
            modules[count++] = static_cast<HUX_FLASH_MODULES>(m);
    for (UINT32 k = 0; k < count; ++k) {
        UINT32 size = 0;
        // Only the status of this query matters: a module whose size cannot be determined ends the
        // verification before it is compared.
        HUX_STATUS status = HuxGetFlashModuleSize(Handle, modules[k], &size);
        if (status != 0)
            return status;
        // The module check gets no callback of its own, so the caller sees only the per-module
        // percentages from this loop.
        status = _HuxGenericVerifyNvmModule(Handle, Buffer, BufferSize, modules[k], FailOffset, nullptr);
        if (status != 0) {
            if (FailedModule != nullptr)
                *FailedModule = modules[k];
            HuxMaskedDebugPrint(kTraceMask, "%s: Error 0x%X - module %d verification failed\n", "HuxGenericVerifyNvm",
                                status, static_cast<int>(modules[k]));
            return status;
        }
        // Reported after the module has passed, hence k + 1: four modules give 25, 50, 75 and 100.
        if (Callback != nullptr)
            Callback(100 * (k + 1) / count);
    }
    return HUX_SUCCESS;
}
