// The shadow RAM of hardware module 7 as the adapter's EEPROM: size, word
// and buffer reads, word writes confirmed by the firmware's event, the
// checksum, the image write in sector pieces, the part number, the
// tracking id and the version text.
#include <cstdio>
#include <cstring>

#include "os/os_i.h"
#include "oxar_flash.h"

using namespace hux_oxar;

namespace oxar_eeprom_local {

// Serves the adapter's EEPROM calls from the firmware-managed shadow RAM. Operations here address
// 16-bit words, while the firmware's update commands and completion events count bytes, so offsets
// and lengths are doubled on the way down. Chip-layer reads, writes and checksum work run between
// acquiring and releasing flash ownership, with FALSE for reading and TRUE for writing. A write
// counts as done only when the firmware's event confirms it, and the image and tracking-id writes
// finish by refreshing the checksum, so that step must stay last.
constexpr UINT32 kMask = 0x40000;

HUX_STATUS Release(HUX_ADAPTER_HANDLE Handle) { return HuxReleaseFlashOwnership(Handle); }

} // namespace oxar_eeprom_local

HUX_STATUS _HuxOxarGetShadowRamSize(HUX_ADAPTER_HANDLE Handle, UINT32* Size) {
    using namespace oxar_eeprom_local;
    if (Size == nullptr)
        return kNotSupportedHere;
    if ((Handle->InitFlags & kInitEeprom) == 0) {
        // The line is data, not a format: it starts with a percent sign.
        HuxMaskedDebugPrint(kMask, "%s",
                            "ERROR: Access to the Shadow RAM (aka EEPROM) was not initialized. Use the proper init "
                            "level.\n");
        *Size = 0;
        // Reports success with a size of 0, so a caller has to look at the size as well as the
        // status to know whether the EEPROM can be used.
        return HUX_SUCCESS;
    }
    *Size = _HuxOxarHw(Handle)->nvm.sr_size;
    // Asking for the size also fills the adapter's EEPROM record, marking the part as emulated
    // because the words come from shadow RAM.
    Handle->EepromInfo.Detected = TRUE;
    Handle->EepromInfo.Present = TRUE;
    Handle->EepromInfo.Type = HUX_EEPROM_EMULATED;
    Handle->EepromInfo.SizeInWords = *Size;
    return HUX_SUCCESS;
}

HUX_STATUS _HuxOxarReadShadowRam16(HUX_ADAPTER_HANDLE Handle, UINT32 WordIndex, UINT16* Value) {
    using namespace oxar_eeprom_local;
    oxar_hw* hw = _HuxOxarHw(Handle);
    // sr_size is a 16-bit count, so an index that passes is at most 65534 and the cast to UINT16
    // below loses nothing. A null Value is refused with the same status.
    if (WordIndex >= hw->nvm.sr_size || Value == nullptr) {
        HuxMaskedDebugPrint(kMask, "ERROR: Offset is beyond Shadow RAM limit.\n");
        return kNotSupportedHere;
    }
    HUX_STATUS status = HuxAcquireFlashOwnership(Handle, FALSE);
    if (status != HUX_SUCCESS)
        return status;
    if (__oxar_read_nvm_word(hw, static_cast<UINT16>(WordIndex), Value) != OXAR_SUCCESS) {
        HuxMaskedDebugPrint(kMask, "ERROR: Failed to read the Shadow RAM word 0x%x\n", WordIndex);
        (void)Release(Handle);
        return kEepromReadFailed;
    }
    // The word is already stored in Value here, so a failed release returns an error although the
    // read itself worked.
    return Release(Handle);
}

HUX_STATUS _HuxOxarReadShadowRamBuffer16(HUX_ADAPTER_HANDLE Handle, UINT32 WordIndex, UINT32 Count, UINT16* Data) {
    using namespace oxar_eeprom_local;
    // Starts at 0 so that, if the size call stores nothing, the range check below refuses every
    // run.
    UINT32 size = 0;
    (void)HuxGetEepromSize(Handle, &size);
    // The run's end is computed wide: in 32 bits a start near 0xFFFFFFFF
    // and a long run wrap to a small end, and the index and count cut to
    // 16 bits below would then read words the caller did not ask for.
    if (Data == nullptr || Count == 0 || static_cast<UINT64>(WordIndex) + Count > size)
        return kNotSupportedHere;
    HUX_STATUS status = HuxAcquireFlashOwnership(Handle, FALSE);
    if (status != HUX_SUCCESS)
        return status;
    // The chip call takes the count by pointer and may change it; only its status is used
    // afterwards.
    UINT16 words = static_cast<UINT16>(Count);
    const oxar_status_code read =
        __oxar_read_nvm_buffer(_HuxOxarHw(Handle), static_cast<UINT16>(WordIndex), &words, Data);
    status = Release(Handle);
    // A read that failed is reported, whatever the release answered.
    return read != OXAR_SUCCESS ? kEepromReadFailed : status;
}

HUX_STATUS _HuxOxarWriteShadowRam16(HUX_ADAPTER_HANDLE Handle, UINT32 WordIndex, UINT16 Value) {
    using namespace oxar_eeprom_local;
    oxar_hw* hw = _HuxOxarHw(Handle);
    if (WordIndex >= hw->nvm.sr_size) {
        HuxMaskedDebugPrint(kMask, "ERROR: Incorect word offset \n");
        return kNotSupportedHere;
    }
    HuxMaskedDebugPrint(kMask, "Working in the normal NVM programming mode\n");
    HUX_STATUS status = HuxAcquireFlashOwnership(Handle, TRUE);
    if (status != HUX_SUCCESS)
        return status;
    UINT16 data = Value;
    if (__oxar_write_nvm_word(hw, WordIndex, &data) == OXAR_SUCCESS) {
        // The event reports bytes: word 63 is awaited as offset 126 with length 2. Ownership is
        // kept until the event has come or the wait has given up.
        status = _HuxOxarWaitForNvmUpdateCompletion(Handle, 0, WordIndex * 2u, 2);
    } else if (hw->adminq.sq_last_status == OXAR_AQ_RC_EPERM) {
        HuxMaskedDebugPrint(kMask, "ERROR: Failed to write the Shadow RAM RO word 0x%x\n", WordIndex);
        status = kReadOnlyWord;
    } else {
        HuxMaskedDebugPrint(kMask, "ERROR: Failed to write the Shadow RAM word 0x%x\n", WordIndex);
        status = kEepromWriteFailed;
    }
    const HUX_STATUS released = Release(Handle);
    // The write's own failure takes precedence; a release failure shows only when the write was
    // confirmed.
    return status != HUX_SUCCESS ? status : released;
}

HUX_STATUS _HuxOxarCalculateShadowRamSwChecksum(HUX_ADAPTER_HANDLE Handle, UINT16* Checksum) {
    HUX_STATUS status = HuxAcquireFlashOwnership(Handle, FALSE);
    if (status != HUX_SUCCESS)
        return status;
    UINT16 value = 0;
    status = oxar_calc_nvm_checksum(_HuxOxarHw(Handle), &value) == OXAR_SUCCESS ? HUX_SUCCESS : kChecksumFailed;
    // Checksum may be null, in which case the caller learns only whether the calculation worked.
    if (status == HUX_SUCCESS && Checksum != nullptr)
        *Checksum = value;
    (void)HuxReleaseFlashOwnership(Handle);
    return status;
}

HUX_STATUS _HuxOxarVerifyShadowRamSwChecksum(HUX_ADAPTER_HANDLE Handle) {
    HUX_STATUS status = HuxAcquireFlashOwnership(Handle, FALSE);
    if (status != HUX_SUCCESS)
        return status;
    // No checksum is asked back, only the verdict. Any chip-layer failure, a failed read included,
    // comes out as kChecksumFailed.
    status = oxar_validate_nvm_checksum(_HuxOxarHw(Handle), nullptr) == OXAR_SUCCESS ? HUX_SUCCESS : kChecksumFailed;
    (void)HuxReleaseFlashOwnership(Handle);
    return status;
}

HUX_STATUS _HuxOxarUpdateShadowRamSwChecksum(HUX_ADAPTER_HANDLE Handle) {
    using namespace oxar_eeprom_local;
    HUX_STATUS status = HuxAcquireFlashOwnership(Handle, TRUE);
    if (status != HUX_SUCCESS)
        return status;
    if (oxar_update_nvm_checksum(_HuxOxarHw(Handle)) != OXAR_SUCCESS) {
        HuxMaskedDebugPrint(kMask, "ERROR: Failed to update checksum\n");
        status = kChecksumFailed;
    } else {
        // The checksum is word 63, so success waits for an event at byte 126 with length 2.
        status = _HuxOxarWaitForNvmUpdateCompletion(Handle, 0, OXAR_SR_SW_CHECKSUM_WORD * 2u, 2);
    }
    (void)Release(Handle);
    return status;
}

HUX_STATUS _HuxOxarWriteShadowRamImage(HUX_ADAPTER_HANDLE Handle, UINT16* Image, UINT32 Words, BOOLEAN WriteMacAddress,
                                       UINT16* Current) {
    return HuxWriteSharedEepromImage(Handle, Image, Words, WriteMacAddress, FALSE, Current);
}

HUX_STATUS _HuxOxarWriteSharedShadowRamImage(HUX_ADAPTER_HANDLE Handle, UINT16* Image, UINT32 Words, BOOLEAN, BOOLEAN,
                                             UINT16* Current) {
    using namespace oxar_eeprom_local;
    // Holds one sector, 2048 words or 4096 bytes. It is allocated before the other checks, so each
    // later return has to free it.
    auto* piece = static_cast<UINT16*>(HUX_ALLOC(OXAR_SR_SECTOR_WORDS * sizeof(UINT16)));
    if (piece == nullptr)
        return kNotEnoughSpace;
    if ((Handle->InitFlags & kInitEeprom) == 0) {
        HuxMaskedDebugPrint(kMask, "%s",
                            "%ERROR: Access to the Shadow RAM (aka EEPROM) was not initialized. Use the proper init "
                            "level.\n");
        HUX_FREE(piece);
        return kResourceUnavailable;
    }
    UINT32 size = 0;
    HUX_STATUS status = HuxGetEepromSize(Handle, &size);
    if (status != HUX_SUCCESS) {
        HUX_FREE(piece);
        return status;
    }
    oxar_hw* hw = _HuxOxarHw(Handle);
    // Words beyond the shadow RAM are cut off. A null Image gives 0 words, which skips the loop
    // and leaves only the checksum update.
    const UINT32 words = Image == nullptr ? 0 : (Words < size ? Words : size);
    // A piece that did not take ends the write with its failure, and the
    // checksum is then left as it was: computed over a half-written image
    // it would make that image validate, and it would hold neither its old
    // value nor the image's.
    HUX_STATUS failure = HUX_SUCCESS;
    // Starts are multiples of 2048, so no piece crosses a sector boundary. For 5000 words the
    // pieces start at 0, 2048 and 4096 and hold 2048, 2048 and 904 words.
    for (UINT32 start = 0; start < words && failure == HUX_SUCCESS; start += OXAR_SR_SECTOR_WORDS) {
        const UINT32 count = words - start < OXAR_SR_SECTOR_WORDS ? words - start : OXAR_SR_SECTOR_WORDS;
        std::memcpy(piece, Image + start, count * sizeof(UINT16));
        failure = HuxAcquireFlashOwnership(Handle, TRUE);
        if (failure != HUX_SUCCESS)
            break;
        if (oxar_aq_update_nvm(hw, 0, start * 2u, static_cast<UINT16>(count * 2u), piece, FALSE, nullptr) ==
            OXAR_SUCCESS) {
            // A failed confirmation needs no break: continue returns to the loop condition, which
            // stops on any failure.
            failure = _HuxOxarWaitForNvmUpdateCompletion(Handle, 0, start * 2u, count * 2u);
            (void)HuxReleaseFlashOwnership(Handle);
            continue;
        }
        (void)HuxReleaseFlashOwnership(Handle);
        // The firmware refused the whole piece, so its words are tried one at a time. Ownership
        // was released just above because _HuxOxarWriteShadowRam16 acquires it for each word.
        // Words equal to Current are skipped; with Current null each word is written.
        for (UINT32 w = start; w < start + count; ++w) {
            if (Current != nullptr && Current[w] == Image[w])
                continue;
            const HUX_STATUS written = _HuxOxarWriteShadowRam16(Handle, w, Image[w]);
            // A word the firmware keeps read-only is passed over.
            if (written != HUX_SUCCESS && written != kReadOnlyWord) {
                failure = written;
                break;
            }
        }
    }
    HUX_FREE(piece);
    if (failure != HUX_SUCCESS)
        return failure;
    return HuxUpdateEepromChecksum(Handle);
}

HUX_STATUS _HuxOxarReadPartNumberString(HUX_ADAPTER_HANDLE Handle, CHAR* Buffer, UINT32* Size) {
    using namespace oxar_eeprom_local;
    // The null test must come first, since the second operand dereferences Size. The length is
    // passed by value, so *Size keeps the caller's number.
    if (Size == nullptr ||
        oxar_read_pba_string(_HuxOxarHw(Handle), reinterpret_cast<UINT8*>(Buffer), *Size) != OXAR_SUCCESS) {
        HuxMaskedDebugPrint(kMask, "ERROR: Failed to read Part Number string.\n");
        return kEepromReadFailed;
    }
    return HUX_SUCCESS;
}

HUX_STATUS _HuxOxarReadIpsomarId(HUX_ADAPTER_HANDLE Handle, UINT32* Id) {
    UINT16 low = 0, high = 0;
    HUX_STATUS status = HuxReadEeprom16(Handle, 45, &low);
    if (status == HUX_SUCCESS)
        status = HuxReadEeprom16(Handle, 46, &high);
    // A word that could not be read gives no id.
    if (status != HUX_SUCCESS)
        return status;
    // Word 46 is the upper half: 0x8000 there and 0x1234 in word 45 give 0x80001234. The cast
    // comes before the shift because a UINT16 would be promoted to signed int.
    if (Id != nullptr)
        *Id = static_cast<UINT32>(high) << 16 | low;
    return HUX_SUCCESS;
}

// Writes the low half to word 45 and the high half to word 46, matching the read above. The
// checksum is refreshed only after both writes succeeded.
HUX_STATUS _HuxOxarWriteIpsomarId(HUX_ADAPTER_HANDLE Handle, UINT32 Id) {
    HUX_STATUS status = HuxWriteEeprom16(Handle, 45, static_cast<UINT16>(Id));
    if (status != HUX_SUCCESS)
        return status;
    status = HuxWriteEeprom16(Handle, 46, static_cast<UINT16>(Id >> 16));
    if (status != HUX_SUCCESS)
        return status;
    return HuxUpdateEepromChecksum(Handle);
}

HUX_STATUS _HuxOxarGetEepromVersion(HUX_ADAPTER_HANDLE Handle, CHAR* Version) {
    UINT16 first = 0, second = 0;
    HUX_STATUS status = HuxReadEeprom16(Handle, 24, &first);
    if (status != HUX_SUCCESS)
        return status;
    status = HuxReadEeprom16(Handle, 41, &second);
    if (status != HUX_SUCCESS)
        return status;
    // 0x1023 and 0x2005 give "1.23 MAP2.05"; bits 8 to 11 of each word are not shown. The text is
    // always 12 characters, so Version needs room for at least 13 bytes.
    if (Version != nullptr)
        (void)sprintf(Version, "%.1x.%02x MAP%.1x.%02x", first >> 12, first & 0xFF, second >> 12, second & 0xFF);
    return HUX_SUCCESS;
}

// The list includes 66 and 68, the pointer words of the NVM and option ROM modules, but not 67 and
// 69, which hold their sizes.
BOOLEAN _HuxOxarIsShadowRamWordAPointer(HUX_ADAPTER_HANDLE, UINT32 WordIndex) {
    static constexpr UINT32 kPointers[] = {4,  5,  6,  7,  8,  9,  11, 12, 13, 14, 15, 22, 23, 39, 40, 47,
                                           48, 49, 55, 56, 58, 59, 60, 61, 62, 64, 65, 66, 68, 72, 77, 78};
    for (UINT32 word : kPointers)
        if (word == WordIndex)
            return TRUE;
    return FALSE;
}
