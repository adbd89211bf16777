// The shadow RAM of a 40-gigabit adapter as the library's EEPROM: its size,
// word and buffer reads under flash ownership, word writes through the
// firmware (confirmed by its completion event) or, while the NVM is blank,
// through the shadow-RAM control and data registers, the checksum, the
// image tracking id and the version text; and the word reader every NVM
// layout routine of the module uses, on an image, the shadow RAM or a blank
// flash.
#include <algorithm>
#include <cstdio>

#include "core/huxeeprom.h"
#include "zantor_nvm_i.h"

using namespace hux_zantor;

namespace {

constexpr UINT32 kTraceMask = 0x50000;
constexpr UINT32 kErrorMask = 0x40000;
constexpr UINT32 kVersionMask = 0x80000;

// The address field of the control register is bits 14 to 28, 15 bits wide, so it can name words 0
// to 0x7FFF. The two start bits, 29 and 30, lie just above it.
constexpr UINT32 kShadowControl = 0xB6110, kShadowData = 0xB6114;
constexpr UINT32 kShadowDone = 0x80000000u, kShadowStartWrite = 0x60000000u, kShadowAddressMask = 0x1FFFC000u;
// 500 polls with 10 microseconds between them bound a wait at about 5 milliseconds plus the time
// of the register reads.
constexpr UINT32 kShadowPolls = 500, kShadowPollUs = 10;

// The completion wait takes byte offsets while the kSr constants are word indexes, hence the
// doubling.
constexpr UINT32 kChecksumByteOffset = 2 * kSrChecksum;
constexpr UINT32 kOriginalIpsomarIdOffset = 52;

// Without kInitNvm among the init flags the shadow RAM size is given as 0, which makes the range
// checks of the word read and write refuse each index.
bool NvmAccessLevel(HUX_ADAPTER_HANDLE Handle) { return (Handle->InitFlags & kInitNvm) != 0; }

// Chooses the path in this file: in blank mode words are written through the control and data
// registers and read straight from flash, otherwise both go the normal way.
bool BlankMode(HUX_ADAPTER_HANDLE Handle) {
    return _HuxZantorGetFlashProgrammingMode(Handle) == HUX_UNPROTECTED_FLASH_MODE;
}

// Polls the shadow-RAM control register for its done bit; the last value
// read goes out.
bool WaitShadowDone(HUX_ADAPTER_HANDLE Handle, UINT32* Control) {
    for (UINT32 i = 0; i < kShadowPolls; ++i) {
        UINT32 value = 0;
        // A failed register read counts as not done yet and is tried again. Control is written on
        // success alone, so a caller must look at the result before using it.
        if (HuxReadMacRegister32(Handle, kShadowControl, &value) == 0 && (value & kShadowDone) != 0) {
            *Control = value;
            return true;
        }
        HuxDelayMicroseconds(kShadowPollUs);
    }
    return false;
}

// A word written straight into the shadow RAM while the firmware does not
// serve it.
HUX_STATUS WriteBlankShadowRamWord(HUX_ADAPTER_HANDLE Handle, UINT32 WordIndex, UINT16 Value) {
    static constexpr const char* kName = "_HuxZantorWriteShadowRam16";
    HuxMaskedDebugPrint(kTraceMask, "%s: working in the blank NVM programming mode\n", kName);
    UINT32 control = 0;
    // An earlier access has to finish before the data register is loaded. The control value read
    // here is also the base of the next control write.
    bool done = WaitShadowDone(Handle, &control);
    // The data goes in before the control word, because the start bits set the write going with
    // what the data register then holds. For word 0x3F the address field becomes 0x3F << 14 =
    // 0xFC000, and with the start bits 0x600FC000 is merged into the remaining control bits.
    if (done) {
        (void)HuxWriteMacRegister32(Handle, kShadowData, Value);
        // The control register keeps the address of the access before:
        // it is replaced, not merged.
        (void)HuxWriteMacRegister32(Handle, kShadowControl,
                                    (control & ~kShadowAddressMask) | kShadowStartWrite |
                                        ((WordIndex << 14) & kShadowAddressMask));
        // This second wait is for the write just started; without it success would be reported
        // before the word is in.
        done = WaitShadowDone(Handle, &control);
    }
    // Both waits end here on a timeout: either the registers never came free and nothing was
    // written, or the write was started but not confirmed.
    if (!done) {
        HuxMaskedDebugPrint(kErrorMask, "%s: Failed to write the Shadow RAM word (timeout) 0x%x\n", kName, WordIndex);
        return kEepromWriteFailure;
    }
    return HUX_SUCCESS;
}

} // namespace

HUX_STATUS _HuxZantorGetShadowRamSize(HUX_ADAPTER_HANDLE Handle, UINT32* Size) {
    HuxMaskedDebugPrint(kTraceMask, "Entering %s.\n", "_HuxZantorGetShadowRamSize");
    if (Size == nullptr)
        return HUX_INVALID_PARAMETER;
    // Missing NVM access is answered with size 0 and success, not with an error, so a caller has
    // to test the size as well as the status.
    if (!NvmAccessLevel(Handle)) {
        HuxMaskedDebugPrint(kErrorMask, "_HuxZantorGetShadowRamSize: Access to the Shadow RAM (aka EEPROM) was not "
                                        "initialized. Use the proper init level.\n");
        *Size = 0;
        return HUX_SUCCESS;
    }
    *Size = _HuxZantorHw(Handle)->nvm.sr_size;
    // The query also refreshes the adapter's EEPROM information. The word read and write call it
    // for their range check and so have the same side effect.
    HUX_EEPROM_INFORMATION& info = Handle->EepromInfo;
    info.Detected = TRUE;
    info.Present = TRUE;
    info.Type = HUX_EEPROM_EMULATED;
    info.SizeInWords = *Size;
    return HUX_SUCCESS;
}

HUX_STATUS _HuxZantorReadShadowRam16(HUX_ADAPTER_HANDLE Handle, UINT32 WordIndex, UINT16* Value) {
    static constexpr const char* kName = "_HuxZantorReadShadowRam16";
    HuxMaskedDebugPrint(kTraceMask, "Entering %s.\n", kName);
    // The size starts at 0 and the status is dropped: a query that fails leaves 0, and the check
    // below then refuses the index.
    UINT32 size = 0;
    (void)_HuxZantorGetShadowRamSize(Handle, &size);
    if (Value == nullptr || WordIndex >= size) {
        HuxMaskedDebugPrint(kErrorMask, "%s: Offset is beyond Shadow RAM limit.\n", kName);
        return HUX_INVALID_PARAMETER;
    }
    // Readers ask for ownership with FALSE, the writers in this file with TRUE.
    ZantorFlashOwnership ownership(Handle, FALSE);
    if (ownership.status() != 0) {
        HuxMaskedDebugPrint(kErrorMask, "_HuxZantorReadShadowRam16: Failed to acquire NVM ownership\n");
        return ownership.status();
    }
    const zantor_status_code chip = __zantor_read_nvm_word(_HuxZantorHw(Handle), static_cast<UINT16>(WordIndex), Value);
    if (chip != ZANTOR_SUCCESS)
        HuxMaskedDebugPrint(kErrorMask, "_HuxZantorReadShadowRam16: Failed to read the Shadow RAM word 0x%x\n",
                            WordIndex);
    // Ownership is given back whether or not the read worked. A chip failure outranks the release
    // status, which is reported only when the word was read.
    const HUX_STATUS released = ownership.release();
    return chip == ZANTOR_SUCCESS ? released : kEepromReadFailure;
}

HUX_STATUS _HuxZantorReadShadowRamBuffer16(HUX_ADAPTER_HANDLE Handle, UINT32 WordIndex, UINT32 Count, UINT16* Data) {
    UINT32 size = 0;
    (void)HuxGetEepromSize(Handle, &size);
    // The sum is made in 64 bits so that a large index cannot wrap past the check: index
    // 0xFFFFFFFF with Count 2 would give 0 in 32 bits and pass. The last word, not the one after
    // it, is compared with the size, so a read ending exactly at the end is allowed.
    if (Data == nullptr || Count == 0 || static_cast<UINT64>(WordIndex) + Count - 1 >= size)
        return HUX_INVALID_PARAMETER;
    ZantorFlashOwnership ownership(Handle, FALSE);
    if (ownership.status() != 0)
        return ownership.status();
    UINT16 words = static_cast<UINT16>(Count);
    const zantor_status_code chip =
        __zantor_read_nvm_buffer(_HuxZantorHw(Handle), static_cast<UINT16>(WordIndex), &words, Data);
    const HUX_STATUS released = ownership.release();
    return chip == ZANTOR_SUCCESS ? released : kEepromReadFailure;
}

HUX_STATUS _HuxZantorWriteShadowRam16(HUX_ADAPTER_HANDLE Handle, UINT32 WordIndex, UINT16 Value) {
    static constexpr const char* kName = "_HuxZantorWriteShadowRam16";
    HuxMaskedDebugPrint(kTraceMask, "Entering %s.\n", kName);
    UINT32 size = 0;
    (void)_HuxZantorGetShadowRamSize(Handle, &size);
    if (WordIndex >= size) {
        HuxMaskedDebugPrint(kErrorMask, "%s: word offset \n", kName);
        return HUX_INVALID_PARAMETER;
    }
    // The mode is looked at after the range check and before ownership is asked for; the blank
    // path works on the registers without a ZantorFlashOwnership.
    if (BlankMode(Handle))
        return WriteBlankShadowRamWord(Handle, WordIndex, Value);
    HuxMaskedDebugPrint(kTraceMask, "%s: working in the normal NVM programming mode\n", kName);
    ZantorFlashOwnership ownership(Handle, TRUE);
    if (ownership.status() != 0) {
        HuxMaskedDebugPrint(kErrorMask, "%s: Failed to aquire NVM ownership\n", kName);
        return ownership.status();
    }
    zantor_hw* hw = _HuxZantorHw(Handle);
    UINT16 word = Value;
    // An accepted command is not yet a finished write, so the result is that of the completion
    // wait, made while the ownership object is still in scope. The wait takes bytes: word 0x20 is
    // offset 0x40, length 2.
    if (__zantor_write_nvm_word(hw, WordIndex, &word) == ZANTOR_SUCCESS)
        return _HuxZantorWaitForNvmUpdateCompletion(Handle, 0, 2 * WordIndex, 2);
    // The admin queue's last status tells a word the firmware refuses to change from other
    // failures. It has to be read before another admin command replaces it.
    if (hw->aq.asq_last_status == ZANTOR_AQ_RC_EPERM) {
        HuxMaskedDebugPrint(kErrorMask, "%s: Failed to write the Shadow RAM RO word 0x%x\n", kName, WordIndex);
        return kReadOnlyWord;
    }
    HuxMaskedDebugPrint(kErrorMask, "%s: Failed to write the Shadow RAM word 0x%x\n", kName, WordIndex);
    return kEepromWriteFailure;
}

HUX_STATUS _HuxZantorVerifyShadowRamSwChecksum(HUX_ADAPTER_HANDLE Handle) {
    HuxMaskedDebugPrint(kTraceMask, "Entering %s.\n", "_HuxZantorVerifyShadowRamSwChecksum");
    ZantorFlashOwnership ownership(Handle, FALSE);
    if (ownership.status() != 0)
        return ownership.status();
    UINT16 checksum = 0;
    const zantor_status_code chip = zantor_validate_nvm_checksum(_HuxZantorHw(Handle), &checksum);
    (void)ownership.release();
    // A chip-layer failure of whatever kind becomes kChecksumFailure, so that status can also mean
    // the words could not be read. The computed checksum itself is dropped.
    return chip == ZANTOR_SUCCESS ? HUX_SUCCESS : kChecksumFailure;
}

HUX_STATUS _HuxZantorCalculateShadowRamSwChecksum(HUX_ADAPTER_HANDLE Handle, UINT16* Checksum) {
    HuxMaskedDebugPrint(kTraceMask, "Entering %s.\n", "_HuxZantorCalculateShadowRamSwChecksum");
    if (Checksum == nullptr)
        return HUX_INVALID_PARAMETER;
    ZantorFlashOwnership ownership(Handle, FALSE);
    if (ownership.status() != 0)
        return ownership.status();
    // The result is written straight to the caller's variable, which is to be used only when the
    // status is success.
    const zantor_status_code chip = zantor_calc_nvm_checksum(_HuxZantorHw(Handle), Checksum);
    (void)ownership.release();
    return chip == ZANTOR_SUCCESS ? HUX_SUCCESS : kChecksumFailure;
}

namespace zantor_eeprom {

// After a checksum update on an adapter whose chip layer reads the shadow
// RAM through its registers: the valid flash bank, read back, against the
// shadow RAM. A flash that cannot be read here (none behind the shadow
// RAM, a read failure) leaves the update as it answered.
bool ValidBankHoldsShadowRam(HUX_ADAPTER_HANDLE Handle) {
    zantor_hw* hw = _HuxZantorHw(Handle);
    UINT32 size = 0;
    // True here means that no difference was shown, not that the bank was compared. The tests run
    // left to right, so the module's size is asked for only once the module is known to be
    // supported.
    if ((hw->flags & ZANTOR_HW_FLAG_AQ_SRCTL_ACCESS_ENABLE) != 0 || BlankMode(Handle) ||
        !HuxIsFlashModuleSupported(Handle, HUX_FLASH_MODULE_SHADOW_RAM) ||
        HuxGetFlashModuleSize(Handle, HUX_FLASH_MODULE_SHADOW_RAM, &size) != HUX_SUCCESS)
        return true;
    // The comparison covers the smallest of the shadow RAM, the flash module in words and what a
    // 16-bit count can hold. With sr_size 0x8000 and a module of 0x8000 bytes it is 0x4000 words.
    const UINT32 words = std::min<UINT32>({hw->nvm.sr_size, size / 2, 0xFFFFu});
    if (words == 0)
        return true;
    auto* shadow = static_cast<UINT16*>(HUX_ALLOC(sizeof(UINT16) * words));
    bool holds = true;
    UINT16 count = static_cast<UINT16>(words);
    // Starting at words stands for no difference found; an index below it names the first word to
    // report and is a valid index into the buffer.
    UINT32 differs = words;
    UINT16 flash = 0;
    // The chain stops at the first step that fails. No buffer, a failed or short read, or a failed
    // comparison leaves holds true, so only a difference actually found can cause a second commit.
    if (shadow != nullptr && zantor_read_nvm_buffer(hw, 0, &count, shadow) == ZANTOR_SUCCESS && count == words &&
        _HuxCompareFlashModuleWords(Handle, HUX_FLASH_MODULE_SHADOW_RAM, shadow, words, &differs, &flash) ==
            HUX_SUCCESS &&
        differs < words) {
        HuxMaskedDebugPrint(kErrorMask,
                            "Shadow RAM commit: word 0x%x of the valid bank holds 0x%04x, the shadow RAM 0x%04x\n",
                            differs, flash, shadow[differs]);
        holds = false;
    }
    HUX_FREE(shadow);
    return holds;
}

} // namespace zantor_eeprom

// The completion event is waited for while the tools queue that receives
// it is still held.
HUX_STATUS _HuxZantorUpdateShadowRamSwChecksum(HUX_ADAPTER_HANDLE Handle) {
    HuxMaskedDebugPrint(kTraceMask, "Entering %s.\n", "_HuxZantorUpdateShadowRamSwChecksum");
    ZantorFlashOwnership ownership(Handle, TRUE);
    if (ownership.status() != 0)
        return ownership.status();
    if (zantor_update_nvm_checksum(_HuxZantorHw(Handle)) != ZANTOR_SUCCESS) {
        (void)ownership.release();
        HuxMaskedDebugPrint(kErrorMask, "ERROR: Failed to update checksum\n");
        return kChecksumFailure;
    }
    // The update is followed by its checksum word: two bytes at that word's byte offset.
    HUX_STATUS waited = _HuxZantorWaitForNvmUpdateCompletion(Handle, 0, kChecksumByteOffset, 2);
    (void)ownership.release();
    // A failed wait is returned at once, without a comparison or a second commit. The bank is
    // compared after ownership was released, which is why the second pass has to acquire it anew.
    if (waited != 0 || zantor_eeprom::ValidBankHoldsShadowRam(Handle))
        return waited;
    // The firmware's completion reports the commit's end, not what the
    // flash took of it: a bank that does not hold the shadow RAM is
    // committed over once more, and a second difference is the update's
    // failure.
    ZantorFlashOwnership again(Handle, TRUE);
    // Failing to get ownership again becomes the result even though the first commit was reported
    // complete, because the bank is known to differ.
    if (again.status() != 0)
        return again.status();
    waited = zantor_update_nvm_checksum(_HuxZantorHw(Handle)) == ZANTOR_SUCCESS
                 ? _HuxZantorWaitForNvmUpdateCompletion(Handle, 0, kChecksumByteOffset, 2)
                 : kChecksumFailure;
    (void)again.release();
    // The second commit is checked like the first, but there is no third: a flash that keeps
    // differing ends in an error instead of a loop.
    if (waited == 0 && !zantor_eeprom::ValidBankHoldsShadowRam(Handle)) {
        HuxMaskedDebugPrint(kErrorMask, "ERROR: Failed to update checksum\n");
        return kChecksumFailure;
    }
    return waited;
}

HUX_STATUS _HuxZantorReadIpsomarId(HUX_ADAPTER_HANDLE Handle, UINT32* Id) {
    HuxMaskedDebugPrint(0x10000, "Entering %s.\n", "_HuxZantorReadIpsomarId");
    if (Id == nullptr)
        return HUX_INVALID_PARAMETER;
    // The id lies in two words, low half and high half: low 0x1234 and high 0x8000 give
    // 0x80001234.
    UINT16 low = 0, high = 0;
    (void)HuxReadEeprom16(Handle, kSrImageIdLow, &low);
    (void)HuxReadEeprom16(Handle, kSrImageIdHigh, &high);
    *Id = static_cast<UINT32>(high) << 16 | low;
    return HUX_SUCCESS;
}

HUX_STATUS _HuxZantorWriteIpsomarId(HUX_ADAPTER_HANDLE Handle, UINT32 Id) {
    HuxMaskedDebugPrint(0x10000, "Entering %s.\n", "_HuxZantorWriteIpsomarId");
    // The order is low half, high half, checksum, and the first failure ends it. If the high half
    // fails, the low half is already changed and the checksum has not been updated, so the caller
    // must not take the old id as still in place.
    HUX_STATUS status = HuxWriteEeprom16(Handle, kSrImageIdLow, static_cast<UINT16>(Id));
    if (status == 0)
        status = HuxWriteEeprom16(Handle, kSrImageIdHigh, static_cast<UINT16>(Id >> 16));
    if (status == 0)
        status = HuxUpdateEepromChecksum(Handle);
    return status;
}

HUX_STATUS _HuxZantorGetOriginalIpsomarIdOffset(UINT32* Offset) {
    if (Offset == nullptr)
        return HUX_INVALID_PARAMETER;
    *Offset = kOriginalIpsomarIdOffset;
    return HUX_SUCCESS;
}

// Bits 8-11 of both words are not shown.
HUX_STATUS _HuxZantorGetEepromVersion(HUX_ADAPTER_HANDLE Handle, CHAR* Version) {
    HuxMaskedDebugPrint(0x10000, "Entering %s.\n", "_HuxZantorGetEepromVersion");
    if (Version == nullptr)
        return HUX_INVALID_PARAMETER;
    // Both words are read before the text is made, so a failed read leaves the caller's buffer
    // untouched.
    UINT16 version = 0, map = 0;
    HUX_STATUS status = HuxReadEeprom16(Handle, kSrNvmVersion, &version);
    if (status == 0)
        status = HuxReadEeprom16(Handle, kSrMapVersion, &map);
    if (status != 0)
        return status;
    // The top four bits and the low byte are printed as hex digits: 0x5042 and 0x2008 give "5.42
    // MAP2.08", 12 characters and the terminator. The caller's buffer must have room for the 16
    // bytes given as the limit.
    std::snprintf(Version, 16, "%.1x.%02x MAP%.1x.%02x", version >> 12, version & 0xFFu, map >> 12, map & 0xFFu);
    return HUX_SUCCESS;
}

HUX_STATUS _HuxZantorReadWord(HUX_ADAPTER_HANDLE Handle, UINT32 WordIndex, UINT16* Value, const UINT16* Image,
                              UINT32 ImageWords) {
    if (Value == nullptr)
        return HUX_INVALID_PARAMETER;
    // An image takes precedence over the adapter: Handle is not used then, and the index is
    // checked against the image's own length.
    if (Image != nullptr) {
        if (WordIndex >= ImageWords)
            return kEepromIndexBad;
        *Value = Image[WordIndex];
        return HUX_SUCCESS;
    }
    // Outside blank mode the library's EEPROM read serves the word with its own checks.
    if (!BlankMode(Handle))
        return HuxReadEeprom16(Handle, WordIndex, Value);
    // On a blank flash the shadow RAM's place has to be looked up first. The pointer is a byte
    // address, so the word index is doubled: bank 0x2000 and word 0x10 read flash address 0x2020.
    UINT32 bank = 0;
    const HUX_STATUS status = _HuxZantorBlankFlashGetShadowRamPointer(Handle, &bank);
    if (status != 0)
        return status;
    return HuxReadFlash16(Handle, bank + 2 * WordIndex, Value);
}

HUX_STATUS _HuxZantorGetNvmMapVersion(HUX_ADAPTER_HANDLE Handle, UINT16* MapVersion, UINT16* StructureVersion,
                                      const UINT16* Image, UINT32 ImageWords) {
    static constexpr const char* kName = "_HuxZantorGetNvmMapVersion";
    // Either output may be null when the caller does not want it; asking for neither is refused.
    if (MapVersion == nullptr && StructureVersion == nullptr) {
        HuxMaskedDebugPrint(kVersionMask, "ERROR %s: invalid input parameter\n", kName);
        return HUX_INVALID_PARAMETER;
    }
    if (MapVersion != nullptr) {
        HUX_STATUS status = _HuxZantorReadWord(Handle, kSrMapVersion, MapVersion, Image, ImageWords);
        // 0xFFFF, the content of erased flash, is no map version and counts as a failure. The
        // caller's variable then still holds 0xFFFF, and the structure version is not read.
        if (status == 0 && *MapVersion == 0xFFFF)
            status = kFlashIndexBad;
        if (status != 0) {
            HuxMaskedDebugPrint(kVersionMask, "ERROR: Failed to read recognize NVM map version\n");
            return status;
        }
    }
    if (StructureVersion != nullptr) {
        const HUX_STATUS status = _HuxZantorReadWord(Handle, kSrStructureVersion, StructureVersion, Image, ImageWords);
        if (status != 0) {
            HuxMaskedDebugPrint(kVersionMask, "ERROR: Failed to read recognize NVM map version\n");
            return status;
        }
        // Here 0xFFFF is no error: a structure version that was never written is given as 0.
        if (*StructureVersion == 0xFFFF)
            *StructureVersion = 0;
    }
    return HUX_SUCCESS;
}
