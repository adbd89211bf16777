// NVM words of a 10-gigabit adapter: the size (the NVM is detected on the
// first size query), single and buffered word reads and writes within that
// size, the size word, and the checksum. Every routine converts the chip
// layer's signed result at its own call.
#include <algorithm>

#include "core/huxeeprom.h"
#include "quorin_api.h"
#include "quorin_i.h"
#include "quorin_nvm.h"
#include "quorin_pendrow.h"

using namespace hux_quorin;

namespace {

constexpr UINT32 kNvmMask = 0x40000;
constexpr UINT32 kNvmInitMask = 0x40200;
constexpr UINT16 kTrialMarker = 0xA5A5;
constexpr UINT32 kLargestNvm = 0x8000;
constexpr UINT32 kSmallestNvm = 64;

quorin_hw* Hw(HUX_ADAPTER_STRUCTURE* Adapter) { return _HuxQuorinHw(Adapter); }

// The exponent the size word holds (floor(log2(words)) - 6), or -1 for a
// size the word cannot express: only powers of two from 64 to 0x8000 words.
INT32 SizeWordExponent(UINT32 Words) {
    if (Words < kSmallestNvm || Words > kLargestNvm || (Words & (Words - 1)) != 0)
        return -1;
    INT32 shifts = 0;
    while (Words > 1) {
        Words >>= 1;
        ++shifts;
    }
    return shifts - 6;
}

// A run of `Count` words from `WordIndex` lies wholly inside an NVM of
// `Size` words; the end is computed wide, so that a long run cannot wrap
// round to a small index.
bool InsideNvm(UINT32 WordIndex, UINT32 Count, UINT32 Size) { return static_cast<UINT64>(WordIndex) + Count <= Size; }

} // namespace

void _HuxQuorinFillEepromInfo(HUX_ADAPTER_STRUCTURE* Adapter) {
    const quorin_eeprom_info& eeprom = Hw(Adapter)->eeprom;
    HUX_EEPROM_INFORMATION& info = Adapter->EepromInfo;
    switch (eeprom.type) {
    case quorin_eeprom_spi:
        info.Type = HUX_EEPROM_SPI;
        info.Present = TRUE;
        info.Detected = TRUE;
        info.SizeInWords = eeprom.word_size;
        info.AddressBits = eeprom.address_bits;
        break;
    case quorin_flash:
        info.Type = HUX_EEPROM_EMULATED;
        info.Present = TRUE;
        info.Detected = TRUE;
        info.SizeInWords = eeprom.word_size;
        break;
    default:
        info.Type = HUX_EEPROM_NONE;
        info.Present = FALSE;
        info.SizeInWords = 0;
        info.AddressBits = eeprom.address_bits;
        break;
    }
}

HUX_STATUS _HuxQuorinGetEepromSize(HUX_ADAPTER_HANDLE Handle, UINT32* Size) {
    if (Size == nullptr)
        return HUX_INVALID_PARAMETER;
    if ((Handle->InitFlags & HUX_INIT_EEPROM) == 0) {
        *Size = 0;
        return HUX_SUCCESS;
    }
    if (!Handle->EepromInfo.ManuallyDetected) {
        _HuxQuorinFillEepromInfo(Handle);
        const quorin_eeprom_type type = Hw(Handle)->eeprom.type;
        if (type == quorin_eeprom_uninitialized || type == quorin_eeprom_none)
            (void)_HuxQuorinDetectEeprom(Handle);
    }
    *Size = Handle->EepromInfo.SizeInWords;
    return HUX_SUCCESS;
}

HUX_STATUS _HuxQuorinDetectEeprom(HUX_ADAPTER_HANDLE Handle) {
    quorin_hw* hw = Hw(Handle);
    HuxMaskedDebugPrint(kNvmMask, "Setting shared code EEPROM settings..\n");
    (void)quorin_init_eeprom_params(hw);
    hw->eeprom.semaphore_delay = 0;
    if (hw->eeprom.type == quorin_eeprom_none) {
        HuxMaskedDebugPrint(kNvmMask, "Manually detecting EEPROM settings because EEPROM image and EEC is invalid\n");
        return _HuxQuorinManuallyDetectEeprom(Handle);
    }
    HuxMaskedDebugPrint(kNvmMask, "Shared code settings seem to work - bypassing manual EEPROM detection.\n");
    _HuxQuorinFillEepromInfo(Handle);
    HuxMaskedDebugPrint(kNvmMask, "Validating EEPROM settings work\n");
    if (_HuxQuorinAreStoredSettingsWorkable(Handle)) {
        hw->eeprom.semaphore_delay = 10;
        return HUX_SUCCESS;
    }
    if (Handle->HuxMacType <= kMacHalbrine) {
        HuxMaskedDebugPrint(kNvmMask, "Manually detecting EEPROM settings because EEPROM image validation failed.\n");
        return _HuxQuorinManuallyDetectEeprom(Handle);
    }
    return HUX_SUCCESS;
}

BOOLEAN _HuxQuorinAreStoredSettingsWorkable(HUX_ADAPTER_STRUCTURE* Adapter) {
    _HuxQuorinFillEepromInfo(Adapter);
    if (Adapter->HuxMacType > kMacPendrow && Adapter->EepromInfo.Type == HUX_EEPROM_EMULATED)
        return TRUE;
    UINT16 checksum = 0;
    HuxMaskedDebugPrint(kNvmInitMask, "Verifying EEPROM checksum\n");
    if (_HuxQuorinCalculateEepromChecksum(Adapter, &checksum) == 0) {
        HuxMaskedDebugPrint(kNvmInitMask, "Checksum is %s\n", "Correct");
        return TRUE;
    }
    HuxMaskedDebugPrint(kNvmInitMask, "Checksum is %s\n", "Incorrect");
    // Perhaps the NVM is addressed with the other width.
    const UINT16 width = Adapter->EepromInfo.AddressBits == 8 ? 16 : 8;
    Adapter->EepromInfo.AddressBits = width;
    Hw(Adapter)->eeprom.address_bits = width;
    HuxMaskedDebugPrint(kNvmInitMask, "Verifying EEPROM checksum\n");
    const BOOLEAN workable = _HuxQuorinCalculateEepromChecksum(Adapter, &checksum) == 0 ? TRUE : FALSE;
    HuxMaskedDebugPrint(kNvmInitMask, "Checksum is %s\n", workable ? "Correct" : "Incorrect");
    return workable;
}

HUX_STATUS _HuxQuorinManuallyDetectEeprom(HUX_ADAPTER_HANDLE Handle) {
    if (!_HuxIsHandleValid(Handle) || Handle->AdapterInterface == nullptr)
        return kHandleInvalid;
    quorin_hw* hw = Hw(Handle);
    hw->eeprom.word_size = static_cast<UINT16>(kLargestNvm);
    _HuxQuorinDetermineEepromType(Handle);
    if (Handle->EepromInfo.ManuallyDetected) {
        // The size by aliasing, through the public word calls (and so this
        // module's range check).
        UINT32 size = 0;
        _HuxGenericDetectEepromSize(Handle, &size);
        hw->eeprom.word_size = static_cast<UINT16>(size);
        _HuxQuorinFillEepromInfo(Handle);
        return HUX_SUCCESS;
    }
    HuxMaskedDebugPrint(kNvmMask, "Unable to detect EEPROM\n");
    _HuxQuorinFillEepromInfo(Handle);
    return kEepromImageBad;
}

void _HuxQuorinDetermineEepromType(HUX_ADAPTER_STRUCTURE* Adapter) {
    quorin_hw* hw = Hw(Adapter);
    if (_HuxQuorinAreStoredSettingsWorkable(Adapter)) {
        if (hw->eeprom.type == quorin_eeprom_none)
            _HuxQuorinSetEepromMode(Adapter, hw->eeprom.address_bits);
        HuxMaskedDebugPrint(kNvmInitMask, "Initial settings for EEPROM addressing works, usiing %d bit addressing.\n",
                            static_cast<int>(hw->eeprom.address_bits));
        Adapter->EepromInfo.ManuallyDetected = TRUE;
        return;
    }
    _HuxQuorinSetEepromMode(Adapter, 16);
    if (_HuxQuorinDoesEepromAccessWork(Adapter)) {
        Adapter->EepromInfo.ManuallyDetected = TRUE;
        HuxMaskedDebugPrint(kNvmMask, "Manually detected working 16 bit addressing mode.\n");
        return;
    }
    _HuxQuorinSetEepromMode(Adapter, 8);
    if (_HuxQuorinDoesEepromAccessWork(Adapter)) {
        Adapter->EepromInfo.ManuallyDetected = TRUE;
        HuxMaskedDebugPrint(kNvmMask, "Manually detected working 8 bit addressing mode.\n");
        return;
    }
    HuxMaskedDebugPrint(0x840000,
                        "EEPROM addressing mode manual detection not succeeded. No working addressing mode.\n");
}

void _HuxQuorinSetEepromMode(HUX_ADAPTER_STRUCTURE* Adapter, UINT32 Addressability) {
    quorin_hw* hw = Hw(Adapter);
    const UINT32 words = Addressability == 16 ? kLargestNvm : 256;
    Adapter->EepromInfo.Type = HUX_EEPROM_SPI;
    hw->eeprom.type = quorin_eeprom_spi;
    Adapter->EepromInfo.AddressBits = static_cast<UINT16>(Addressability);
    hw->eeprom.address_bits = static_cast<UINT16>(Addressability);
    Adapter->EepromInfo.SizeInWords = words;
    hw->eeprom.word_size = static_cast<UINT16>(words);
    HuxMaskedDebugPrint(kNvmMask, "Setting SPI %d bit address EEPROM\n", static_cast<int>(Addressability));
}

// Writes the marker into the last word of the assumed size and reads it
// back; only the value read decides. The word is restored only when the
// settings work.
BOOLEAN _HuxQuorinDoesEepromAccessWork(HUX_ADAPTER_STRUCTURE* Adapter) {
    quorin_hw* hw = Hw(Adapter);
    const UINT16 word = static_cast<UINT16>(hw->eeprom.word_size - 1);
    UINT16 kept = 0;
    HuxMaskedDebugPrint(kNvmMask, "Reading word 0x%x from EEPROM to save it off.\n", word);
    (void)quorin_read_eeprom(hw, word, &kept);
    HuxMaskedDebugPrint(kNvmMask, "Writing 0x%x to word 0x%x in EEPROM\n", kTrialMarker, word);
    (void)quorin_write_eeprom(hw, word, kTrialMarker);
    UINT16 value = 0;
    (void)quorin_read_eeprom(hw, word, &value);
    HuxMaskedDebugPrint(kNvmMask, "Read 0x%x from word 0x%x in EEPROM\n", value, word);
    if (value == kTrialMarker) {
        HuxMaskedDebugPrint(kNvmMask, "Current settings work. EEPROM detection succeeded\n");
        (void)quorin_write_eeprom(hw, word, kept);
        return TRUE;
    }
    HuxMaskedDebugPrint(kNvmMask, "Current settings do not work. EEPROM detection not yet complete.\n");
    return FALSE;
}

HUX_STATUS _HuxQuorinReadEeprom16(HUX_ADAPTER_HANDLE Handle, UINT32 WordIndex, UINT16* Value) {
    UINT32 size = 0;
    const HUX_STATUS status = HuxGetEepromSize(Handle, &size);
    if (status != 0)
        return status;
    if (WordIndex >= size)
        return kEepromIndexBad;
    return quorin_read_eeprom(Hw(Handle), static_cast<UINT16>(WordIndex), Value) != 0 ? kEepromReadFailed : HUX_SUCCESS;
}

HUX_STATUS _HuxQuorinWriteEeprom16(HUX_ADAPTER_HANDLE Handle, UINT32 WordIndex, UINT16 Data) {
    UINT32 size = 0;
    const HUX_STATUS status = HuxGetEepromSize(Handle, &size);
    if (status != 0)
        return status;
    if (WordIndex >= size)
        return kEepromIndexBad;
    quorin_hw* hw = Hw(Handle);
    if (quorin_write_eeprom(hw, static_cast<UINT16>(WordIndex), Data) != 0)
        return kEepromWriteFailed;
    // The bit-banged part takes a write without a word of answer, and one
    // it ignored (a protected or worn cell, a lost cycle) is a failed
    // write: on that road the word is read back. The register and firmware
    // roads report their own failures.
    if (hw->eeprom.ops.write != quorin_write_eeprom_generic)
        return HUX_SUCCESS;
    UINT16 back = 0;
    if (quorin_read_eeprom(hw, static_cast<UINT16>(WordIndex), &back) != 0 || back != Data)
        return kEepromWriteFailed;
    return HUX_SUCCESS;
}

HUX_STATUS _HuxQuorinReadEepromBuffer16(HUX_ADAPTER_HANDLE Handle, UINT32 WordIndex, UINT32 DataLength, UINT16* Data) {
    UINT32 size = 0;
    (void)HuxGetEepromSize(Handle, &size);
    if (DataLength == 0 || Data == nullptr || !InsideNvm(WordIndex, DataLength, size))
        return HUX_INVALID_PARAMETER;
    const INT32 result =
        quorin_read_eeprom_buffer(Hw(Handle), static_cast<UINT16>(WordIndex), static_cast<UINT16>(DataLength), Data);
    if (result == QUORIN_SUCCESS)
        return HUX_SUCCESS;
    return result == QUORIN_NOT_IMPLEMENTED ? kNotImplemented : kEepromReadFailed;
}

HUX_STATUS _HuxQuorinWriteEepromBuffer16(HUX_ADAPTER_HANDLE Handle, UINT32 WordIndex, UINT32 DataLength, UINT16* Data) {
    UINT32 size = 0;
    (void)HuxGetEepromSize(Handle, &size);
    if (DataLength == 0 || Data == nullptr || !InsideNvm(WordIndex, DataLength, size))
        return HUX_INVALID_PARAMETER;
    const INT32 result =
        quorin_write_eeprom_buffer(Hw(Handle), static_cast<UINT16>(WordIndex), static_cast<UINT16>(DataLength), Data);
    if (result == QUORIN_SUCCESS)
        return HUX_SUCCESS;
    return result == QUORIN_NOT_IMPLEMENTED ? kNotImplemented : kEepromWriteFailed;
}

namespace quorin_eeprom {

// After the third generation's flash commit: the commit reports only its
// end, and a flash can take the commit's erase and programs without
// changing (a worn or protected part, a lost program). The bank EEC now
// names the valid one is read back and compared with the shadow RAM; a
// difference answers FALSE. A flash that cannot be read here (no whole
// flash behind the shadow RAM, a read failure) leaves the commit as it
// answered.
bool CommittedBankHoldsShadow(HUX_ADAPTER_HANDLE Handle) {
    UINT32 size = 0;
    if (!HuxIsFlashModuleSupported(Handle, HUX_FLASH_MODULE_SHADOW_RAM) ||
        HuxGetFlashModuleSize(Handle, HUX_FLASH_MODULE_SHADOW_RAM, &size) != HUX_SUCCESS)
        return true;
    const UINT32 words = std::min<UINT32>({Handle->EepromInfo.SizeInWords, size / 2, 0xFFFFu});
    if (words == 0)
        return true;
    auto* shadow = static_cast<UINT16*>(HUX_ALLOC(sizeof(UINT16) * words));
    bool holds = true;
    UINT32 differs = words;
    UINT16 flash = 0;
    if (shadow != nullptr &&
        quorin_read_eeprom_buffer(Hw(Handle), 0, static_cast<UINT16>(words), shadow) == QUORIN_SUCCESS &&
        _HuxCompareFlashModuleWords(Handle, HUX_FLASH_MODULE_SHADOW_RAM, shadow, words, &differs, &flash) ==
            HUX_SUCCESS &&
        differs < words) {
        HuxMaskedDebugPrint(kNvmMask,
                            "Flash commit: word 0x%x of the committed bank holds 0x%04x, the shadow RAM 0x%04x\n",
                            differs, flash, shadow[differs]);
        holds = false;
    }
    HUX_FREE(shadow);
    return holds;
}

} // namespace quorin_eeprom

HUX_STATUS _HuxQuorinUpdateEepromChecksum(HUX_ADAPTER_HANDLE Handle) {
    HuxMaskedDebugPrint(0x50000, "Entering _HuxQuorinUpdateEepromChecksum to update checksum in EEPROM\n");
    quorin_hw* hw = Hw(Handle);
    if (quorin_update_eeprom_checksum(hw) != 0)
        return kEepromWriteFailed;
    // The third generation's commit is the controller's own erase and
    // programs of the other flash bank, which the controller takes for the
    // valid one whatever the flash kept; the fourth generation's is the
    // firmware's, which answers for it. A bank that does not hold the
    // shadow RAM is committed over once more: the controller then writes
    // the bank the failed commit left alone, so that the part loads either
    // the new words or, when that commit does not take either, its old
    // bank, never a mix with a bank's older contents.
    if (hw->mac.type != quorin_mac_Pendrow || quorin_eeprom::CommittedBankHoldsShadow(Handle))
        return HUX_SUCCESS;
    if (quorin_acquire_swfw_semaphore(hw, QUORIN_GSSR_NVM_SM) != QUORIN_SUCCESS)
        return kEepromWriteFailed;
    const INT32 again = quorin_update_flash_Pendrow(hw);
    quorin_release_swfw_semaphore(hw, QUORIN_GSSR_NVM_SM);
    return again == QUORIN_SUCCESS && quorin_eeprom::CommittedBankHoldsShadow(Handle) ? HUX_SUCCESS
                                                                                      : kEepromWriteFailed;
}

HUX_STATUS _HuxQuorinValidateEepromChecksum(HUX_ADAPTER_HANDLE Handle) {
    UINT16 checksum = 0;
    return quorin_validate_eeprom_checksum(Hw(Handle), &checksum) != 0 ? kEepromReadFailed : HUX_SUCCESS;
}

HUX_STATUS _HuxQuorinCalculateEepromChecksum(HUX_ADAPTER_HANDLE Handle, UINT16* Checksum) {
    return quorin_validate_eeprom_checksum(Hw(Handle), Checksum) != 0 ? kEepromImageBad : HUX_SUCCESS;
}

BOOLEAN _HuxQuorinVerifyEepromChecksum(HUX_ADAPTER_HANDLE Handle) {
    return quorin_validate_eeprom_checksum(Hw(Handle), nullptr) == QUORIN_SUCCESS ? TRUE : FALSE;
}

// The size word keeps bits 0-7 and 12-15 of its base and takes the size
// exponent in bits 8-11. A size that the exponent cannot express (not a
// power of two from 64 to 0x8000 words, or no NVM at all) is refused rather
// than written as a negative exponent over the neighbouring fields.
HUX_STATUS _HuxQuorinCalculateEepromSizeWordEx(HUX_ADAPTER_HANDLE Handle, UINT16* EepromSizeWord, UINT16* EepromImage,
                                               UINT32 ImageSize) {
    UINT32 size = 0;
    HUX_STATUS status = HuxGetEepromSize(Handle, &size);
    if (status != 0)
        return status;
    const INT32 exponent = SizeWordExponent(size);
    if (exponent < 0) {
        HuxMaskedDebugPrint(kNvmMask, "NVM size of %u words cannot be stored in the size word\n", size);
        return kEepromSizeIncorrect;
    }
    UINT16 base = 0;
    if (EepromImage != nullptr && ImageSize != 0) {
        base = EepromImage[0];
    } else {
        status = HuxReadEeprom16(Handle, 0, &base);
        if (status != 0)
            return status;
    }
    *EepromSizeWord = static_cast<UINT16>((base & 0xF0FF) | ((exponent << 8) & 0x0F00));
    return HUX_SUCCESS;
}

HUX_STATUS _HuxQuorinCalculateEepromSizeWord(HUX_ADAPTER_HANDLE Handle, UINT16* EepromSizeWord) {
    HuxMaskedDebugPrint(kNvmMask, "Entering _HuxQuorinCalculateEepromSizeWord to calculate the EEPROM size value to "
                                  "be written to the EEPROM\n");
    if (EepromSizeWord == nullptr)
        return HUX_INVALID_PARAMETER;
    return _HuxQuorinCalculateEepromSizeWordEx(Handle, EepromSizeWord, nullptr, 0);
}

HUX_STATUS _HuxQuorinUpdateEepromSizeWord(HUX_ADAPTER_HANDLE Handle, UINT16* EepromImage, UINT32 ImageSize,
                                          BOOLEAN* Updated) {
    if (Handle->EepromInfo.Type != HUX_EEPROM_SPI)
        return HUX_SUCCESS;
    HuxMaskedDebugPrint(kNvmMask, "Entering _HuxQuorinUpdateEepromSizeWord to update the EEPROM size in the EEPROM\n");
    const bool image = EepromImage != nullptr && ImageSize != 0;
    UINT16 computed = 0;
    HUX_STATUS status = _HuxQuorinCalculateEepromSizeWordEx(Handle, &computed, EepromImage, ImageSize);
    if (status != 0) {
        if (Updated != nullptr)
            *Updated = FALSE;
        return status;
    }
    UINT16 current = 0;
    bool differs = false;
    if (image) {
        current = EepromImage[0];
    } else {
        status = HuxReadEeprom16(Handle, 0, &current);
    }
    if (status == 0 && current != computed) {
        differs = true;
        if (image)
            EepromImage[0] = computed;
        else
            status = HuxWriteEeprom16(Handle, 0, computed);
    }
    if (Updated != nullptr)
        *Updated = (status == 0 && differs) ? TRUE : FALSE;
    return status;
}

HUX_STATUS _HuxQuorinVerifyEepromSizeWord(HUX_ADAPTER_HANDLE Handle) {
    if (Handle->EepromInfo.Type != HUX_EEPROM_SPI)
        return HUX_SUCCESS;
    HuxMaskedDebugPrint(kNvmMask, "Entering _HuxQuorinVerifyEepromSizeWord to verify the EEPROM size is set correctly "
                                  "in the EEPROM\n");
    UINT16 computed = 0;
    HUX_STATUS status = HuxCalculateEepromSizeWord(Handle, &computed);
    if (status != 0)
        return status;
    UINT16 stored = 0;
    status = HuxReadEeprom16(Handle, 0, &stored);
    if (status != 0)
        return status;
    return stored != computed ? kEepromSizeIncorrect : HUX_SUCCESS;
}
