// The VPD editor's device I/O over one configuration: loading through the
// pointer word and from flash, the checks and the empty image of CreateVPD,
// and the NVM word writes of a save and a delete. The image logic they
// build on is in vpd_image.h.
#pragma once

#include <array>

#include "core/device_i.h"
#include "os/os_i.h"
#include "vpd_image.h"

namespace hux_vpd {

// Moves a VPD image between the adapter and an `Image`, with the differences between
// configurations settled at compile time. Loads clear the image, record where it came from, fill
// `Words` and hand over to `DissectVPD` for parsing. The recorded `Handle`, `PointerOffset` and
// `VpdOffset` are what `SaveVPD` and `DeleteVPD` later write through, so an image must be loaded
// or created before either can reach the NVM. An image marked `BufferOnly` never causes NVM
// writes. Creation only reads the NVM itself, to check the pointer and the area, before the base
// class builds the empty image.
template <class Config> struct NvmEditor : ImageEditor<Config> {
    using Base = ImageEditor<Config>;
    using Base::alignVPD;
    using Base::Clamp;
    using Base::ClearVPD;
    using Base::DissectVPD;
    using Base::InitializeVPD;
    using Base::kSmallestImage;
    using Base::SetupVPD;
    using Base::UsedWords;
    using typename Base::Image;

    static constexpr HUX_STATUS kNotImplemented = HUX_NOT_IMPLEMENTED;

    // ---- Loading ------------------------------------------------------------------

    static UINT16 LoadVPDPtrOverride(HUX_ADAPTER_HANDLE handle, UINT16 pointer, Image* image) {
        if (image == nullptr)
            return VPD_INTERNAL_ERROR;
        // Clearing comes before the pointer and handle are stored, so it cannot undo them.
        ClearVPD(image);
        image->PointerOffset = pointer;
        image->Handle = handle;
        vpddbg("Loading VPD from pointer at offset %04X\n", pointer);
        UINT16 start = 0;
        HUX_STATUS status = HuxReadEeprom16(handle, pointer, &start);
        if (status != 0) {
            vpddbg("LoadVPD: Could not read EEPROM at %04X\n", pointer);
            vpddbg("HuxReadEeprom16 returned %08X\n", status);
            return VPD_EEPROM_READ_ERROR;
        }
        image->VpdOffset = start;
        // Both 0 and 0xFFFF in the pointer word mean that no area is assigned; `CheckNewArea` uses
        // the same test for a free pointer.
        if (start == 0 || start == 0xFFFF)
            return VPD_NOT_FOUND;
        vpddbg("VPD offset is at %04X\n", start);
        for (UINT32 i = 0; i < Config::kImageWords; ++i) {
            UINT16 word = 0;
            status = HuxReadEeprom16(handle, start + i, &word);
            if (status != 0) {
                vpddbg("Could not read EEPROM at %04X, code %08X\n", start + i, status);
                // Depending on the configuration, one unreadable word either ends the load or is
                // skipped, leaving that word as `ClearVPD` left it while parsing still goes ahead.
                if constexpr (Config::kDataReadFailureStopsLoad)
                    return VPD_EEPROM_READ_ERROR;
                else
                    continue;
            }
            image->Words[i] = word;
        }
        if constexpr (!Config::kBlankTestInParser) {
            if (IsBlankArea(image->Words[0], image->Words[1]))
                return VPD_BLANK;
        }
        return DissectVPD(image);
    }

    // A buffer-only image from flash: every 32-bit group of flash bytes is
    // taken in reverse byte order.
    static UINT16 LoadVPDFromFlash(HUX_ADAPTER_HANDLE handle, UINT32 offset, Image* image) {
        if (image == nullptr)
            return VPD_INTERNAL_ERROR;
        ClearVPD(image);
        image->PointerOffset = 0;
        image->Handle = handle;
        image->BufferOnly = TRUE;
        const HUX_STATUS owned = HuxAcquireFlashOwnership(handle, FALSE);
        // A "not implemented" answer counts as permission to go on, so adapters without ownership
        // control can still be read. Other failures return before any byte is read.
        if (owned != 0 && owned != kNotImplemented)
            return VPD_EEPROM_READ_ERROR;
        for (UINT32 group = 0; group < Config::kImageWords / 2; ++group) {
            // A failed read leaves its byte as it was (zero).
            std::array<UINT8, 4> bytes = {};
            for (int i = 3; i >= 0; --i)
                (void)HuxReadFlash8(handle, offset + 4 * group + static_cast<UINT32>(i), &bytes[i]);
            // Flash bytes 11 22 33 44 (hex) become the words 0x3344 and 0x1122: the later pair
            // forms the first word, and the higher address gives the low byte.
            image->Words[2 * group] = static_cast<UINT16>(bytes[2] << 8 | bytes[3]);
            image->Words[2 * group + 1] = static_cast<UINT16>(bytes[0] << 8 | bytes[1]);
        }
        (void)HuxReleaseFlashOwnership(handle);
        return DissectVPD(image);
    }

    // ---- Creating an area in NVM --------------------------------------------------

    // Checks the pointer word and the area for CreateVPD; on success `start`
    // holds the area's first word.
    static UINT16 CheckNewArea(HUX_ADAPTER_HANDLE handle, UINT16 pointer, UINT16* start, UINT16 size) {
        UINT16 current = 0;
        if (HuxReadEeprom16(handle, pointer, &current) != 0)
            return VPD_EEPROM_READ_ERROR;
        const bool pointer_free = current == 0 || current == 0xFFFF;
        // A zero `*start` asks to reuse the area the pointer already names, so the pointer must be
        // set, and the area's contents are not examined. A nonzero `*start` asks for a new area,
        // so the pointer must be free and each word of the area erased.
        if (*start == 0) {
            if (pointer_free)
                return VPD_NOT_FOUND;
            *start = current;
            return VPD_SUCCESS;
        }
        if (!pointer_free)
            return VPD_POINTER_EXISTS;
        // Rounds an odd byte count up, so that 511 bytes check 256 words, just as 512 do.
        for (UINT32 i = 0; i < (size + 1u) / 2; ++i) {
            UINT16 word = 0;
            if (HuxReadEeprom16(handle, *start + i, &word) != 0)
                return VPD_EEPROM_READ_ERROR;
            if (word != 0xFFFF)
                return VPD_REGION_NOT_EMPTY;
        }
        return VPD_SUCCESS;
    }

    // The configuration chooses the empty image: the first builds it with an
    // empty VPD-W section, the second without.
    static UINT16 CreateVPD(HUX_ADAPTER_HANDLE handle, UINT16 pointer, UINT16 start, UINT16 size, Image* image) {
        if (image == nullptr)
            return VPD_INTERNAL_ERROR;
        if (size < kSmallestImage)
            return VPD_NO_SPACE;
        // Clamped before the check, so that only words the image can use must be erased. With a
        // 512-byte default capacity, a request for 1024 checks 256 words.
        size = Clamp(size);
        // `start` goes by address because a zero is replaced with the existing pointer's value,
        // which the image is then built with.
        const UINT16 checked = CheckNewArea(handle, pointer, &start, size);
        if (checked != VPD_SUCCESS)
            return checked;
        if constexpr (Config::kCreateWithReadWrite)
            return SetupVPD(handle, pointer, start, size, image);
        else
            return InitializeVPD(handle, pointer, start, size, image);
    }

    // ---- Writing to NVM -----------------------------------------------------------

    // Up to the configuration's number of tries, 500 us after every failure.
    static HUX_STATUS WriteWordWithRetries(HUX_ADAPTER_HANDLE handle, UINT32 word, UINT16 data) {
        HUX_STATUS status = 0;
        for (UINT32 attempt = 0; attempt < Config::kWordWriteTries; ++attempt) {
            status = HuxWriteEeprom16(handle, word, data);
            if (status == 0)
                break;
            // The wait also follows the last failed try: with three tries, a word that never
            // succeeds costs 1500 us before its status is returned.
            HuxDelayMicroseconds(500);
        }
        return status;
    }

    static HUX_STATUS WriteWord(HUX_ADAPTER_HANDLE handle, UINT32 word, UINT16 data) {
        // A single-try configuration bypasses the loop and so has no delay after a failure.
        if constexpr (Config::kWordWriteTries == 1)
            return HuxWriteEeprom16(handle, word, data);
        else
            return WriteWordWithRetries(handle, word, data);
    }

    // Zero in either offset means that there is no place to write, so callers stop before touching
    // the NVM.
    static bool HasNvmTarget(const Image* image) {
        return image->Handle != nullptr && image->PointerOffset != 0 && image->VpdOffset != 0;
    }

    static UINT16 SaveVPD(Image* image) {
        if (image->BufferOnly) {
            image->Modified = FALSE;
            return VPD_SUCCESS;
        }
        // Padding can change the number of used words, so it must precede the write loop, which
        // takes its bound from `UsedWords`.
        const UINT16 aligned = alignVPD(image);
        if (aligned != VPD_SUCCESS)
            return aligned;
        if (!HasNvmTarget(image))
            return VPD_INTERNAL_ERROR;
        HUX_ADAPTER_HANDLE handle = image->Handle;
        bool write_pointer = true;
        // This configuration reads the pointer word first and leaves it alone when it already
        // holds the right offset.
        if constexpr (Config::kPointerWriteOnlyWhenDiffers) {
            UINT16 current = 0;
            if (HuxReadEeprom16(handle, image->PointerOffset, &current) != 0)
                return VPD_EEPROM_WRITE_ERROR;
            write_pointer = current != image->VpdOffset;
        }
        if (write_pointer && WriteWord(handle, image->PointerOffset, image->VpdOffset) != 0)
            return VPD_EEPROM_WRITE_ERROR;
        for (UINT32 i = 0; i < UsedWords(image); ++i)
            if (WriteWord(handle, image->VpdOffset + i, image->Words[i]) != 0)
                return VPD_EEPROM_WRITE_ERROR;
        if (HuxUpdateEepromChecksum(handle) != 0)
            return VPD_EEPROM_WRITE_ERROR;
        // Reached only after the words and the checksum are written; an earlier error return does
        // not clear the flag here.
        image->Modified = FALSE;
        return VPD_SUCCESS;
    }

    static UINT16 DeleteVPD(Image* image) {
        if (image->BufferOnly) {
            ClearVPD(image);
            return VPD_SUCCESS;
        }
        if (!HasNvmTarget(image))
            return VPD_INTERNAL_ERROR;
        HUX_ADAPTER_HANDLE handle = image->Handle;
        // The pointer goes first, so if erasing fails partway, no pointer leads to a half-erased
        // area.
        if (WriteWord(handle, image->PointerOffset, 0) != 0)
            return VPD_EEPROM_WRITE_ERROR;
        // Erases only the used words. 0xFFFF is the value `CheckNewArea` demands of a new area.
        for (UINT32 i = 0; i < UsedWords(image); ++i)
            if (WriteWord(handle, image->VpdOffset + i, 0xFFFF) != 0)
                return VPD_EEPROM_WRITE_ERROR;
        if (HuxUpdateEepromChecksum(handle) != 0)
            return VPD_EEPROM_WRITE_ERROR;
        // Must stay last: the steps above still need the image's offsets and used length, and
        // after a failure the caller keeps the image.
        ClearVPD(image);
        return VPD_SUCCESS;
    }
};

} // namespace hux_vpd
