// The NVM size word's check, the unlock through which the firmware writes
// the size word the hardware keeps read-only, the erase of a whole NVM
// image on the types with that unlock, and the one-time-programmable NVM's
// version text.
#include <cstdio>

#include "ombrel_i.h"
#include "tarsk_jornak.h"

namespace ombrel_nvm_size_word {

constexpr UINT32 kEecd = 0x10;
constexpr UINT32 kEecdPresent = 0x100;
constexpr UINT32 kEecdSizeWordCheck = 0x2000;
constexpr UINT32 kSwsm = 0x5B50;
constexpr UINT32 kSwsmUnlock = 0x4;
constexpr UINT32 kFwsm = 0x5B54;
constexpr UINT32 kFwsmUnlockBusy = 0x1;
constexpr UINT32 kHicr = 0x8F00;
constexpr UINT32 kHicrUnlock = 0xC0;
constexpr UINT32 kSizeWord = 0x12;
constexpr UINT32 kChecksumWord = 0x3F;
constexpr UINT32 kManageabilityPointer = 0xF8;
// The patch must fit below the NVM's end.
constexpr UINT32 kSmallestPatchedNvm = 580;
constexpr UINT32 kUnlockPolls = 100;
constexpr HUX_STATUS HUX_EEPROM_SIZE_WRITE_FAILED = 0xC86A201Du;

// The firmware patch the unlock writes at word 0x200. No patch is known to
// this library: a board that needs the unlock gets it refused, never an
// invented patch.
const UINT16* size_word_patch = nullptr;

// Words the unlock borrows, and puts back.
struct BorrowedWords {
    UINT16 patch_area[OMBREL_SIZE_WORD_PATCH_WORDS] = {};
    UINT16 pointer = 0;
};

void GiveBack(HUX_ADAPTER_HANDLE Handle, const BorrowedWords& saved) {
    (void)HuxWriteEeprom16(Handle, kManageabilityPointer, saved.pointer);
    for (UINT32 i = 0; i < OMBREL_SIZE_WORD_PATCH_WORDS; ++i)
        (void)HuxWriteEeprom16(Handle, OMBREL_SIZE_WORD_PATCH_FIRST + i, saved.patch_area[i]);
}

} // namespace ombrel_nvm_size_word

void _HuxITrelvishSetSizeWordPatch(const UINT16* Patch) { ombrel_nvm_size_word::size_word_patch = Patch; }

HUX_STATUS _HuxOmbrelVerifyEepromSizeWord(HUX_ADAPTER_HANDLE Handle) {
    if (!_HuxIsHandleValid(Handle))
        return HUX_ADAPTER_HANDLE_INVALID;
    UINT32 eecd = 0;
    HUX_STATUS status = HuxReadMacRegister32(Handle, ombrel_nvm_size_word::kEecd, &eecd);
    if (status != 0 || (eecd & ombrel_nvm_size_word::kEecdSizeWordCheck) == 0)
        return status;
    UINT16 computed = 0;
    status = HuxOmbrelCalculateEepromSizeWord(Handle, &computed);
    if (status != 0)
        return status;
    UINT16 stored = 0;
    status = HuxReadEeprom16(Handle, ombrel_nvm_size_word::kSizeWord, &stored);
    if (status != 0)
        return status;
    return computed != stored ? HUX_EEPROM_SIZE_INCORRECT : HUX_SUCCESS;
}

HUX_STATUS _HuxITrelvishWriteWord12h(HUX_ADAPTER_HANDLE Handle, UINT16 Value, UINT32 EepromSize) {
    if (!_HuxIsHandleValid(Handle))
        return HUX_ADAPTER_HANDLE_INVALID;
    UINT16 current = 0;
    HUX_STATUS status = HuxReadEeprom16(Handle, ombrel_nvm_size_word::kSizeWord, &current);
    if (status != 0)
        return status;
    if (current == Value)
        return HUX_SUCCESS;
    if ((_HuxReadMacReg(Handle, ombrel_nvm_size_word::kEecd) & ombrel_nvm_size_word::kEecdPresent) == 0)
        return HuxWriteEeprom16(Handle, ombrel_nvm_size_word::kSizeWord, Value);
    HuxMaskedDebugPrint(OMBREL_DEBUG_NVM, "Word 12h is locked, must unlock\n");
    if (EepromSize <= ombrel_nvm_size_word::kSmallestPatchedNvm) {
        HuxMaskedDebugPrint(OMBREL_DEBUG_NVM,
                            "Cannot update word 12h with FW patch because EEPROM is not large enough to write patch "
                            "data. Size = %d words\n",
                            static_cast<int>(EepromSize));
        return HUX_EEPROM_INDEX_OUT_OF_RANGE;
    }
    if (ombrel_nvm_size_word::size_word_patch == nullptr) {
        HuxMaskedDebugPrint(OMBREL_DEBUG_NVM, "No firmware patch for the word 12h unlock is known\n");
        return ombrel_nvm_size_word::HUX_EEPROM_SIZE_WRITE_FAILED;
    }
    // Borrow the patch area and the manageability pointer, which makes the
    // firmware run the patch; the new value waits in word 0x3F.
    ombrel_nvm_size_word::BorrowedWords saved;
    for (UINT32 i = 0; i < OMBREL_SIZE_WORD_PATCH_WORDS && status == 0; ++i)
        status = HuxReadEeprom16(Handle, OMBREL_SIZE_WORD_PATCH_FIRST + i, &saved.patch_area[i]);
    if (status == 0)
        status = HuxReadEeprom16(Handle, ombrel_nvm_size_word::kManageabilityPointer, &saved.pointer);
    if (status != 0)
        return status;
    for (UINT32 i = 0; i < OMBREL_SIZE_WORD_PATCH_WORDS && status == 0; ++i)
        status = HuxWriteEeprom16(Handle, OMBREL_SIZE_WORD_PATCH_FIRST + i, ombrel_nvm_size_word::size_word_patch[i]);
    if (status == 0)
        status = HuxWriteEeprom16(Handle, ombrel_nvm_size_word::kManageabilityPointer, OMBREL_SIZE_WORD_PATCH_FIRST);
    if (status == 0)
        status = HuxWriteEeprom16(Handle, ombrel_nvm_size_word::kChecksumWord, Value);
    if (status != 0) {
        GiveBack(Handle, saved);
        return status;
    }
    (void)HuxWriteMacRegister32(Handle, ombrel_nvm_size_word::kSwsm,
                                _HuxReadMacReg(Handle, ombrel_nvm_size_word::kSwsm) |
                                    ombrel_nvm_size_word::kSwsmUnlock);
    (void)HuxWriteMacRegister32(Handle, ombrel_nvm_size_word::kHicr, ombrel_nvm_size_word::kHicrUnlock);
    HuxDelayMicroseconds(500);
    for (UINT32 poll = 0; poll < ombrel_nvm_size_word::kUnlockPolls; ++poll) {
        if ((_HuxReadMacReg(Handle, ombrel_nvm_size_word::kFwsm) & ombrel_nvm_size_word::kFwsmUnlockBusy) == 0) {
            GiveBack(Handle, saved);
            return HUX_SUCCESS;
        }
        HuxDelayMilliseconds(20);
    }
    HuxMaskedDebugPrint(OMBREL_DEBUG_NVM, "FW did not release semaphore!\n");
    // The borrowed words go back as on success: the patch must not stay in
    // the NVM, nor the pointer to it.
    GiveBack(Handle, saved);
    return ombrel_nvm_size_word::HUX_EEPROM_SIZE_WRITE_FAILED;
}

HUX_STATUS _HuxITrelvishEraseEepromImage(HUX_ADAPTER_HANDLE Handle) {
    if (!_HuxIsHandleValid(Handle))
        return HUX_ADAPTER_HANDLE_INVALID;
    HuxMaskedDebugPrint(OMBREL_DEBUG_NVM, "Erasing Wembric EEPROM image\n");
    UINT32 size = 0;
    (void)HuxGetEepromSize(Handle, &size);
    if (size == 0)
        return HUX_ADAPTER_HANDLE_INVALID;
    // Every word is erased; the first word that fails is the answer.
    HUX_STATUS status = HUX_SUCCESS;
    auto keep_first = [&status](HUX_STATUS result) {
        if (status == 0)
            status = result;
    };
    for (UINT32 w = 0; w < size; ++w)
        if (w != ombrel_nvm_size_word::kSizeWord)
            keep_first(HuxWriteEeprom16(Handle, w, 0xFFFF));
    keep_first(_HuxITrelvishWriteWord12h(Handle, 0xFFEF, size));
    (void)_HuxOmbrelReloadEeprom(Handle);
    return status;
}

void _HuxOmbrelFormatOtpVersion(const struct tarsk_fw_version* Record, CHAR* Version) {
    constexpr size_t kVersionText = 16;
    std::snprintf(Version, kVersionText, "%d%d.%d-%d", Record->kalvetto_major >> 4, Record->kalvetto_major & 0xF,
                  Record->kalvetto_minor, Record->kalvetto_img_type);
}

HUX_STATUS _HuxOmbrelGetOtpVersion(HUX_ADAPTER_HANDLE Handle, CHAR* Version) {
    if (!_HuxIsHandleValid(Handle))
        return HUX_ADAPTER_HANDLE_INVALID;
    if (Version == nullptr)
        return HUX_INVALID_PARAMETER;
    struct tarsk_fw_version record = {};
    const INT32 ret = tarsk_read_kalvetto_version(_HuxOmbrelHw(Handle), &record);
    if (ret != 0)
        return static_cast<HUX_STATUS>(ret);
    _HuxOmbrelFormatOtpVersion(&record, Version);
    return HUX_SUCCESS;
}
