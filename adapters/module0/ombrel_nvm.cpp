// The gigabit module's NVM word access: single words and runs of words with
// the module's checks, the detection of the NVM's kind and size on first
// use (stored settings, trial writes for older parts, the size word), the
// NVM address-width field of EECD, and the NVM checksums.
#include <algorithm>
#include <span>

#include "core/huxbounds.h"
#include "core/huxeeprom.h"
#include "ombrel_i.h"
#include "tarsk_api.h"

namespace ombrel_nvm {

constexpr UINT32 kEecd = 0x10;
constexpr UINT32 kCtrlExt = 0x18;
constexpr UINT32 kEerd = 0x14;
constexpr UINT32 kEecdPresent = 0x100;
constexpr UINT32 kEecdClearErrors = 0x40000;
constexpr UINT32 kSizeWord = 0x12;
constexpr UINT16 kChecksumWord = 0x3F;
// Words 0 to 0x3F must add up to this value in 16 bits; the checksum word at 0x3F makes up the
// difference.
constexpr UINT16 kNvmSum = 0xBABA;
// 32768 words, or 64 KB. The limit also fits the chip layer's 16-bit word_size.
constexpr UINT32 kMaxWords = 0x8000;
constexpr UINT32 kWordWaitUs = 100;
// The words a 16-bit word number reaches.
constexpr UINT64 kWordSpace = 0x10000;

// Sets the bit that clears the access-error bits of EECD before a word
// access on the four-port generations.
void ClearEecdErrors(HUX_ADAPTER_HANDLE Handle) {
    const UINT32 eecd = _HuxReadMacReg(Handle, kEecd);
    (void)HuxWriteMacRegister32(Handle, kEecd, eecd | kEecdClearErrors);
}

// Pushes `Mask` (merged with the current mask) while `Required` is on;
// pops it again when the guard ends.
class DebugMaskScope {
  public:
    DebugMaskScope(UINT32 Required, UINT32 Mask) : required_(Required) {
        // Only a push that answered 0 is popped later, so a failed push does not make the
        // destructor take off a mask that belongs to somebody else.
        pushed_ = HuxDebugPrintCheckAndPushMask(Required, Mask, &index_, TRUE) == 0;
    }
    ~DebugMaskScope() {
        if (pushed_)
            (void)HuxDebugPrintCheckAndPopMask(required_, index_);
    }
    // Copying is ruled out because two guards with the same index would pop it twice.
    DebugMaskScope(const DebugMaskScope&) = delete;
    DebugMaskScope& operator=(const DebugMaskScope&) = delete;

  private:
    UINT32 required_;
    UINT32 index_ = 0;
    bool pushed_ = false;
};

} // namespace ombrel_nvm

// ---- words -------------------------------------------------------------------------------

HUX_STATUS _HuxOmbrelGetEepromSize(HUX_ADAPTER_HANDLE Handle, UINT32* Size) {
    if (!_HuxIsHandleValid(Handle))
        return HUX_ADAPTER_HANDLE_INVALID;
    if (Size == nullptr)
        return HUX_INVALID_PARAMETER;
    // Without this flag no detection is started and the size is 0, so a caller that compares an
    // index with it refuses every word.
    if ((Handle->InitFlags & HUX_INIT_EEPROM) == 0) {
        *Size = 0;
        return HUX_SUCCESS;
    }
    // Detection costs register and word accesses, so it runs on the first request and later ones
    // answer from EepromInfo. The guard keeps its debug mask in force just for this block.
    if (!Handle->EepromInfo.Detected) {
        ombrel_nvm::DebugMaskScope scope(OMBREL_DEBUG_NVM, OMBREL_DEBUG_INIT);
        // The flash is mapped first for these types, except on two device ids. Its result is
        // dropped, so a flash that cannot be identified does not stop the NVM detection.
        if (_HuxOmbrelMacIn(Handle, 50, 57) && Handle->VendorInfo.Device != 0xF0FC &&
            Handle->VendorInfo.Device != 0xF0FD)
            (void)_HuxOmbrelMapAndIdFlash(Handle);
        _HuxOmbrelDetectAndIdEeprom(Handle, FALSE);
    }
    *Size = Handle->EepromInfo.SizeInWords;
    return HUX_SUCCESS;
}

HUX_STATUS _HuxOmbrelReadEeprom16(HUX_ADAPTER_HANDLE Handle, UINT32 WordIndex, UINT16* Value) {
    if (!_HuxIsHandleValid(Handle))
        return HUX_ADAPTER_HANDLE_INVALID;
    if (_HuxOmbrelMacIn(Handle, 65, 67))
        ombrel_nvm::ClearEecdErrors(Handle);
    // The size starts at 0, so if the call fails without filling it, the index check below refuses
    // the word. This call may also start the detection.
    UINT32 size = 0;
    (void)HuxGetEepromSize(Handle, &size);
    HUX_STATUS status = HUX_SUCCESS;
    if (Value == nullptr) {
        status = HUX_INVALID_PARAMETER;
    } else if (WordIndex >= size) {
        status = HUX_EEPROM_INDEX_OUT_OF_RANGE;
    } else {
        // The chip layer's own (negative) answer is passed on unchanged.
        status =
            static_cast<HUX_STATUS>(tarsk_read_nvm(_HuxOmbrelHw(Handle), static_cast<UINT16>(WordIndex), 1, Value));
    }
    // The wait is paid on refused requests too, once the handle is valid. It adds up over a run:
    // 64 words take at least 6.4 ms.
    HuxDelayMicroseconds(ombrel_nvm::kWordWaitUs);
    return status;
}

HUX_STATUS _HuxOmbrelReadEepromBuffer16(HUX_ADAPTER_HANDLE Handle, UINT32 WordIndex, UINT32 DataLength, UINT16* Data) {
    if (Data == nullptr)
        return HUX_INVALID_PARAMETER;
    UINT32 size = 0;
    const HUX_STATUS sized = HuxGetEepromSize(Handle, &size);
    if (sized != 0)
        return sized;
    // A start at or past the end is an error, while a run that only crosses the end is not: with
    // 64 words, index 64 is refused, but index 60 with a length of 8 fills four words and
    // succeeds.
    if (WordIndex >= size)
        return HUX_INVALID_PARAMETER;
    // A run that crosses the end stops there: only the words below the size
    // are filled and the answer is still 0.
    for (UINT32 i = 0; i < DataLength && WordIndex + i < size; ++i) {
        // Going through the single-word read repeats the size check and the wait for each word. A
        // failure ends the run with the words before it already stored in Data.
        const HUX_STATUS status = _HuxOmbrelReadEeprom16(Handle, WordIndex + i, &Data[i]);
        if (status != 0)
            return status;
    }
    return HUX_SUCCESS;
}

HUX_STATUS _HuxOmbrelWriteEeprom16(HUX_ADAPTER_HANDLE Handle, UINT32 WordIndex, UINT16 Data) {
    if (!_HuxIsHandleValid(Handle))
        return HUX_ADAPTER_HANDLE_INVALID;
    if (_HuxOmbrelMacType(Handle) == 65)
        ombrel_nvm::ClearEecdErrors(Handle);
    UINT32 size = 0;
    (void)HuxGetEepromSize(Handle, &size);
    if (WordIndex >= size)
        return HUX_EEPROM_INDEX_OUT_OF_RANGE;
    struct tarsk_hw* hw = _HuxOmbrelHw(Handle);
    // A copy is handed over because the chip layer may change the word it is given, and the
    // comparison below needs the changed value.
    UINT16 word = Data;
    const INT32 written = tarsk_write_nvm(hw, static_cast<UINT16>(WordIndex), 1, &word);
    UINT16 back = 0;
    // The chip layer is called directly here, so the write and its read-back share a single wait.
    // The read-back is made even after a failed write.
    const INT32 read_back = tarsk_read_nvm(hw, static_cast<UINT16>(WordIndex), 1, &back);
    HuxDelayMicroseconds(ombrel_nvm::kWordWaitUs);
    // A write the part did not take shows in the read-back: it is a failed
    // write, not a success. The read-back is compared with what the chip
    // layer wrote, which may be the caller's word with the family's fix-ups
    // applied.
    if (written != 0 || read_back != 0 || back != word)
        return HUX_EEPROM_WRITE_FAILURE;
    return HUX_SUCCESS;
}

// Reads a word through the EERD register without the chip layer. The word number goes in from bit
// 2 up and bit 0 starts the read, so word 0x12 is requested with 0x49. Bit 1 reports the end, and
// the data is then in the upper 16 bits.
HUX_STATUS _HuxOmbrelEerdReadEeprom16(HUX_ADAPTER_HANDLE Handle, UINT32 WordIndex, UINT16* Value) {
    if (!_HuxIsHandleValid(Handle))
        return HUX_ADAPTER_HANDLE_INVALID;
    if (Value == nullptr)
        return HUX_INVALID_PARAMETER;
    (void)HuxWriteMacRegister32(Handle, ombrel_nvm::kEerd, WordIndex << 2 | 1u);
    // 10000 polls of 5 microseconds make at least 50 ms before the timeout is answered.
    for (UINT32 poll = 0; poll < 10000; ++poll) {
        const UINT32 eerd = _HuxReadMacReg(Handle, ombrel_nvm::kEerd);
        if (eerd & 0x2u) {
            *Value = static_cast<UINT16>(eerd >> 16);
            return HUX_SUCCESS;
        }
        HuxDelayMicroseconds(5);
    }
    return HUX_TIMEOUT_ERROR;
}

// ---- detection -----------------------------------------------------------------------------

INT32 _HuxOmbrelInitNvmParams(HUX_ADAPTER_STRUCTURE* Adapter) {
    struct tarsk_hw* hw = _HuxOmbrelHw(Adapter);
    const INT32 status = tarsk_init_nvm_params(hw);
    // Must follow the chip layer's setup. _HuxOmbrelDetectAndIdEeprom raises the delay to 10 only
    // when its first check of the stored settings passes.
    hw->nvm.semaphore_delay = 0;
    return status;
}

void _HuxOmbrelCopySharedCodeEepromSettings(HUX_ADAPTER_STRUCTURE* Adapter) {
    const struct tarsk_hw* hw = _HuxOmbrelHw(Adapter);
    // The copy goes one way, from the chip layer to EepromInfo. Any kind that is neither Microwire
    // nor hardware flash is entered as SPI, so the caller has to sort out an absent NVM
    // beforehand, as _HuxOmbrelDetectAndIdEeprom does.
    HUX_EEPROM_INFORMATION& info = Adapter->EepromInfo;
    if (hw->nvm.type == tarsk_nvm_eeprom_microwire)
        info.Type = HUX_EEPROM_MICROWIRE;
    else if (hw->nvm.type == tarsk_nvm_flash_hw)
        info.Type = HUX_EEPROM_EMULATED;
    else
        info.Type = HUX_EEPROM_SPI;
    info.AddressBits = hw->nvm.address_bits;
    info.PageSize = hw->nvm.page_size;
    info.SizeInWords = hw->nvm.word_size;
}

// The chip layer's setup names the kind of NVM, and the switch turns that into EepromInfo. An
// absent or flash-emulated NVM is settled at once. Other kinds are tried with the stored settings,
// then by trial if those fail, and an SPI part has its size detected last, when its address width
// is known.
void _HuxOmbrelDetectAndIdEeprom(HUX_ADAPTER_STRUCTURE* Adapter, BOOLEAN ForceDetection) {
    HuxMaskedDebugPrint(OMBREL_DEBUG_ENTRY | OMBREL_DEBUG_INIT, "Entering _HuxOmbrelDetectAndIdEeprom\n");
    ombrel_nvm::DebugMaskScope scope(OMBREL_DEBUG_INIT, OMBREL_DEBUG_NVM | OMBREL_DEBUG_CHIP);
    (void)_HuxOmbrelInitNvmParams(Adapter);
    struct tarsk_hw* hw = _HuxOmbrelHw(Adapter);
    HUX_EEPROM_INFORMATION& info = Adapter->EepromInfo;
    switch (hw->nvm.type) {
    case tarsk_nvm_none:
        // Detected is still set after the switch, so an absent NVM is not searched for again at
        // each size request.
        info.Present = FALSE;
        info.Type = HUX_EEPROM_NONE;
        info.SizeInWords = 0;
        break;
    case tarsk_nvm_flash_hw:
    case tarsk_nvm_flash_sw:
        info.Detected = TRUE;
        info.Present = TRUE;
        info.Type = HUX_EEPROM_EMULATED;
        // The emulated NVM takes its size from the chip layer. The checksum validation that
        // follows has its result dropped, so a wrong checksum does not end the detection.
        info.SizeInWords = hw->nvm.word_size;
        (void)tarsk_validate_nvm_checksum(hw);
        HuxMaskedDebugPrint(OMBREL_DEBUG_NVM | OMBREL_DEBUG_INIT, "Detected emulated eeprom type.\n");
        break;
    default:
        // Marked detected before any word is read, so that the reads below
        // do not start the detection again.
        info.Detected = TRUE;
        info.Present = TRUE;
        // Stored settings that work spare the part the trial writes. With ForceDetection this
        // first check is skipped, but _HuxOmbrelDetermineEepromType repeats it before it writes
        // anything.
        if (!ForceDetection && _HuxOmbrelAreStoredSettingsWorkable(Adapter))
            hw->nvm.semaphore_delay = 10;
        else
            (void)_HuxOmbrelDetermineEepromType(Adapter);
        // A Microwire part needs no size detection: its size came from the chip layer or from the
        // mode set during the trials.
        if (info.Type == HUX_EEPROM_SPI) {
            HuxMaskedDebugPrint(OMBREL_DEBUG_NVM | OMBREL_DEBUG_INIT, "SPI EEPROM Detected\n");
            _HuxOmbrelDetectEepromSize(Adapter);
        } else {
            HuxMaskedDebugPrint(OMBREL_DEBUG_NVM | OMBREL_DEBUG_INIT,
                                "Non-SPI EEPROM Detected. Skipping size detection.\n");
        }
        HuxMaskedDebugPrint(OMBREL_DEBUG_INIT, "EepromSize: %d\n", static_cast<int>(info.SizeInWords));
        info.Present = TRUE;
        break;
    }
    info.Detected = TRUE;
}

BOOLEAN _HuxOmbrelAreStoredSettingsWorkable(HUX_ADAPTER_STRUCTURE* Adapter) {
    HuxMaskedDebugPrint(OMBREL_DEBUG_ENTRY | OMBREL_DEBUG_NVM | OMBREL_DEBUG_INIT,
                        "Entering _HuxOmbrelAreStoredSettingsWorkable\n");
    const UINT32 mac_type = _HuxOmbrelMacType(Adapter);
    // Types above 19, except 52, must show the presence bit in EECD before any word is read.
    // Without it the settings are refused and EepromInfo is left as it was.
    if (mac_type > 19 && mac_type != 52 &&
        (_HuxReadMacReg(Adapter, ombrel_nvm::kEecd) & ombrel_nvm::kEecdPresent) == 0) {
        HuxMaskedDebugPrint(OMBREL_DEBUG_NVM | OMBREL_DEBUG_INIT,
                            "HW does not believe EEPROM is present and valid. Flagging settings as "
                            "unworkable.\n");
        return FALSE;
    }
    // Has to come before the checksum is verified: the word reads check their index against
    // SizeInWords, which is filled here.
    _HuxOmbrelCopySharedCodeEepromSettings(Adapter);
    // These types are accepted on the stored settings alone, without a checksum.
    if (mac_type <= 10)
        return TRUE;
    auto verify = [Adapter]() {
        HuxMaskedDebugPrint(OMBREL_DEBUG_NVM | OMBREL_DEBUG_INIT, "Verifying EEPROM checksum\n");
        const BOOLEAN correct = _HuxOmbrelVerifyEepromChecksum(Adapter);
        HuxMaskedDebugPrint(OMBREL_DEBUG_NVM | OMBREL_DEBUG_INIT, "Checksum is %s\n",
                            correct ? "Correct" : "Incorrect");
        return correct;
    };
    // A wrong address width makes the reads return wrong words, which shows as an incorrect
    // checksum.
    if (verify())
        return TRUE;
    // Try the other address width.
    struct tarsk_hw* hw = _HuxOmbrelHw(Adapter);
    // The width changes in EepromInfo and in the chip layer together, and the page size follows
    // it: 32 for 16 bits, 8 for 8 bits. Any width other than 8 becomes 8. The new width stays in
    // place even if the second check fails too.
    if (Adapter->EepromInfo.AddressBits == 8) {
        Adapter->EepromInfo.AddressBits = 16;
        hw->nvm.address_bits = 16;
        hw->nvm.page_size = 32;
    } else {
        Adapter->EepromInfo.AddressBits = 8;
        hw->nvm.address_bits = 8;
        hw->nvm.page_size = 8;
    }
    return verify();
}

BOOLEAN _HuxOmbrelDetermineEepromType(HUX_ADAPTER_STRUCTURE* Adapter) {
    HuxMaskedDebugPrint(OMBREL_DEBUG_ENTRY | OMBREL_DEBUG_NVM | OMBREL_DEBUG_INIT,
                        "Entering _HuxOmbrelDetermineEepromType - current EEPROM settings were not "
                        "workable\n");
    const UINT32 mac_type = _HuxOmbrelMacType(Adapter);
    // The mode set here is what the next check tests: it goes into the chip layer's settings, and
    // the check copies those back into EepromInfo.
    if (mac_type == 30 || mac_type == 31)
        _HuxOmbrelSetEepromMode(Adapter, HUX_EEPROM_SPI, 16);
    BOOLEAN works = _HuxOmbrelAreStoredSettingsWorkable(Adapter);
    if (!works) {
        struct Trial {
            HUX_EEPROM_TYPE type;
            UINT32 bits;
        };
        // The order matters, because the first mode whose written word reads back correctly is
        // kept and the rest are not tried.
        constexpr Trial kTrials[] = {
            {HUX_EEPROM_MICROWIRE, 6}, {HUX_EEPROM_MICROWIRE, 8}, {HUX_EEPROM_SPI, 16}, {HUX_EEPROM_SPI, 8}};
        for (const Trial& trial : kTrials) {
            // Microwire is tried only below type 20, which leaves two SPI trials for the later
            // types.
            if (trial.type == HUX_EEPROM_MICROWIRE && mac_type >= 20)
                continue;
            _HuxOmbrelSetEepromMode(Adapter, trial.type, trial.bits);
            works = _HuxOmbrelDoesEepromAccessWork(Adapter);
            if (works)
                break;
        }
    }
    // Set whatever the outcome, so it tells that the search ran, not that it succeeded. After four
    // failures the last mode tried, SPI with 8 address bits, remains set.
    Adapter->EepromInfo.ManuallyDetected = TRUE;
    return works;
}

BOOLEAN _HuxOmbrelDoesEepromAccessWork(HUX_ADAPTER_STRUCTURE* Adapter) {
    HuxMaskedDebugPrint(OMBREL_DEBUG_ENTRY | OMBREL_DEBUG_NVM | OMBREL_DEBUG_INIT,
                        "Entering _HuxOmbrelDoesEepromAccessWork to test EEPROM settings by trial and "
                        "error\n");
    // The trial uses the last word of the mode under test: word 63 for Microwire with 6 address
    // bits, word 0x3FFF for SPI with 16.
    const UINT32 word = static_cast<UINT32>(_HuxOmbrelHw(Adapter)->nvm.word_size) - 1u;
    // The trial reaches the word through the public word calls, which
    // refuse an index at or past the size known so far: the size covers the
    // trial's last word while it runs (as the generic size probe does), else
    // a 16-bit SPI trial on a part known to be smaller could never succeed
    // and the 8-bit trial after it would write into a 16-bit part with
    // half its address taken from the data.
    HUX_EEPROM_INFORMATION& info = Adapter->EepromInfo;
    // An SPI mode does not set SizeInWords, so it may still be 256 from the Microwire trial before
    // it. The 16-bit SPI trial then needs it raised to 0x4000.
    const UINT32 known_size = info.SizeInWords;
    if (known_size <= word)
        info.SizeInWords = word + 1u;
    struct SizeBack {
        HUX_EEPROM_INFORMATION& info;
        UINT32 size;
        // The destructor restores the size on both ways out, the failed trial and the successful
        // one.
        ~SizeBack() { info.SizeInWords = size; }
    } size_back{info, known_size};
    HuxMaskedDebugPrint(OMBREL_DEBUG_NVM, "Reading word 0x%x from EEPROM to save it off.\n", word);
    UINT16 saved = 0;
    (void)HuxReadEeprom16(Adapter, word, &saved);
    // The pattern must differ from the word already there; otherwise a write that did nothing
    // would read back as a success.
    const UINT16 pattern = saved == 0xA5A5 ? 0xA5A4 : 0xA5A5;
    HuxMaskedDebugPrint(OMBREL_DEBUG_NVM, "Writing 0x%x to word 0x%x in EEPROM\n", pattern, word);
    (void)HuxWriteEeprom16(Adapter, word, pattern);
    UINT16 back = 0;
    (void)HuxReadEeprom16(Adapter, word, &back);
    HuxMaskedDebugPrint(OMBREL_DEBUG_NVM, "Read 0x%x from word 0x%x in EEPROM\n", back, word);
    // This comparison alone decides the trial. The results of the read and write calls are not
    // looked at, since a failing access shows as a word that differs from the pattern.
    if (back != pattern) {
        HuxMaskedDebugPrint(OMBREL_DEBUG_NVM, "Current settings do not work. EEPROM detection not yet complete.\n");
        return FALSE;
    }
    HuxMaskedDebugPrint(OMBREL_DEBUG_NVM, "Current settings work. EEPROM detection succeeded\n");
    (void)HuxWriteEeprom16(Adapter, word, saved);
    return TRUE;
}

// Sets the chip layer's view and EepromInfo together. Microwire sets the size on both sides, while
// SPI sets a provisional size only in the chip layer and leaves SizeInWords to the trial or to the
// size detection.
void _HuxOmbrelSetEepromMode(HUX_ADAPTER_STRUCTURE* Adapter, HUX_EEPROM_TYPE Type, UINT32 Addressability) {
    struct tarsk_hw* hw = _HuxOmbrelHw(Adapter);
    HUX_EEPROM_INFORMATION& info = Adapter->EepromInfo;
    if (Type == HUX_EEPROM_MICROWIRE) {
        HuxMaskedDebugPrint(OMBREL_DEBUG_NVM, "Setting Microwire %d bit address EEPROM\n",
                            static_cast<int>(Addressability));
        hw->nvm.type = tarsk_nvm_eeprom_microwire;
        hw->nvm.opcode_bits = 3;
        hw->nvm.delay_usec = 50;
        hw->nvm.address_bits = static_cast<UINT16>(Addressability);
        info.AddressBits = static_cast<UINT16>(Addressability);
        info.Type = HUX_EEPROM_MICROWIRE;
        // The size follows from the address width: 6 bits reach 64 words, 8 bits reach 256.
        const UINT16 words = Addressability == 6 ? 64 : 256;
        hw->nvm.word_size = words;
        info.SizeInWords = words;
    } else if (Type == HUX_EEPROM_SPI) {
        HuxMaskedDebugPrint(OMBREL_DEBUG_NVM, "Setting SPI %d bit address EEPROM\n", static_cast<int>(Addressability));
        hw->nvm.delay_usec = 1;
        hw->nvm.type = tarsk_nvm_eeprom_spi;
        hw->nvm.address_bits = static_cast<UINT16>(Addressability);
        info.AddressBits = static_cast<UINT16>(Addressability);
        info.Type = HUX_EEPROM_SPI;
        // Must come after AddressBits is stored in EepromInfo, because the register update takes
        // the wanted width from there.
        _HuxOmbrelUpdateEepromRegister(Adapter);
        if (Addressability == 16) {
            hw->nvm.page_size = 32;
            hw->nvm.opcode_bits = 8;
            hw->nvm.word_size = 0x4000;
        } else {
            hw->nvm.address_bits = 8;
            hw->nvm.page_size = 8;
            hw->nvm.word_size = 0x100;
        }
    }
}

void _HuxOmbrelUpdateEepromRegister(HUX_ADAPTER_STRUCTURE* Adapter) {
    const UINT32 mac_type = _HuxOmbrelMacType(Adapter);
    // The address-width field is changed only on types 30 to 40 and from 60 up; the others keep
    // their register as it is.
    if (!(mac_type >= 30 && mac_type <= 40) && mac_type < 60)
        return;
    HuxMaskedDebugPrint(OMBREL_DEBUG_START_STOP, "Updating the EECD register for EEPROM type\n");
    UINT32 eecd = _HuxReadMacReg(Adapter, ombrel_nvm::kEecd);
    // The field in bits 16:15 reads 01 for 8 address bits and 10 for 16. When it disagrees with
    // the width in EepromInfo it is switched to the other value: with 16 bits wanted, 0x8000
    // becomes 0x10000. The values 00 and 11 are left alone.
    const UINT32 width = (eecd >> 15) & 0x3u;
    const UINT16 bits = Adapter->EepromInfo.AddressBits;
    if (width == 0x1 && bits != 8) {
        eecd = (eecd & ~0x8000u) | 0x10000u;
        (void)HuxWriteMacRegister32(Adapter, ombrel_nvm::kEecd, eecd);
    } else if (width == 0x2 && bits != 16) {
        eecd = (eecd & ~0x10000u) | 0x8000u;
        (void)HuxWriteMacRegister32(Adapter, ombrel_nvm::kEecd, eecd);
    }
}

// Takes the size from word 0x12 when that word is marked as valid for the type, and otherwise has
// the generic probe find it. Either way SizeInWords ends at no more than 0x8000.
void _HuxOmbrelDetectEepromSize(HUX_ADAPTER_STRUCTURE* Adapter) {
    struct tarsk_hw* hw = _HuxOmbrelHw(Adapter);
    UINT16 word = 0;
    (void)tarsk_read_nvm(hw, ombrel_nvm::kSizeWord, 1, &word);
    const UINT32 mac_type = _HuxOmbrelMacType(Adapter);
    // The mark is 01 in bits 15:14 together with a non-zero low nibble. Type 20 needs no more than
    // that; the other types listed below also need bit 4, and types not listed go to the probe.
    const bool marked = (word >> 14) == 0x1 && (word & 0xFu) != 0;
    bool take = false;
    if (mac_type == 20)
        take = marked;
    else if (mac_type == 40 || mac_type == 60 || mac_type == 62 || mac_type >= 64)
        take = marked && (word & 0x10u) != 0;
    if (take) {
        // Bits 13:10 hold the size as a power of two, offset by 6. Word 0x5C1F has 7 there, which
        // gives 2 to the 13th, or 8192 words. A value of 9 reaches the maximum of 0x8000, and
        // larger ones are cut to it.
        Adapter->EepromInfo.SizeInWords = 1u << (((word >> 10) & 0xFu) + 6);
        HuxMaskedDebugPrint(OMBREL_DEBUG_NVM | OMBREL_DEBUG_INIT,
                            "HEPSize different than 0000, took the EEPROM size from word 0x12\n");
        if (Adapter->EepromInfo.SizeInWords > ombrel_nvm::kMaxWords)
            Adapter->EepromInfo.SizeInWords = ombrel_nvm::kMaxWords;
        return;
    }
    // The chip layer's size is put at the maximum while the probe runs and is then replaced with
    // what the probe found.
    hw->nvm.word_size = static_cast<UINT16>(ombrel_nvm::kMaxWords);
    UINT32 size = 0;
    _HuxGenericDetectEepromSize(Adapter, &size);
    // Cut to 0xFFFF because the field has 16 bits: 0x10000 words would be stored as 0.
    hw->nvm.word_size = static_cast<UINT16>(size > 0xFFFFu ? 0xFFFFu : size);
    if (Adapter->EepromInfo.SizeInWords > ombrel_nvm::kMaxWords)
        Adapter->EepromInfo.SizeInWords = ombrel_nvm::kMaxWords;
}

HUX_STATUS _HuxOmbrelReloadEeprom(HUX_ADAPTER_HANDLE Handle) {
    const UINT32 ctrl_ext = _HuxReadMacReg(Handle, ombrel_nvm::kCtrlExt);
    (void)HuxWriteMacRegister32(Handle, ombrel_nvm::kCtrlExt, ctrl_ext | 0x2000u);
    // The reload's end is not polled, so this fixed wait stands in for it.
    // _HuxOmbrelReadAdapterMacAddress relies on it when it reads entry 0 again straight after the
    // call.
    HuxDelayMilliseconds(100);
    return HUX_SUCCESS;
}

HUX_STATUS _HuxOmbrelManuallyDetectEeprom(HUX_ADAPTER_HANDLE Handle) {
    // Runs the detection even if Detected is already set. The answer is always 0, so a caller
    // learns the outcome from EepromInfo.
    _HuxOmbrelDetectAndIdEeprom(Handle, TRUE);
    return HUX_SUCCESS;
}

// ---- checksums -----------------------------------------------------------------------------

HUX_STATUS _HuxOmbrelCalculateEepromChecksum(HUX_ADAPTER_HANDLE Handle, UINT16* Checksum) {
    if (!_HuxIsHandleValid(Handle))
        return HUX_ADAPTER_HANDLE_INVALID;
    if (Checksum == nullptr)
        return HUX_INVALID_PARAMETER;
    *Checksum = 0;
    UINT16 sum = 0;
    // Covers words 0 to 0x3E; the checksum word itself is left out because its value is what is
    // being calculated.
    for (UINT32 i = 0; i < ombrel_nvm::kChecksumWord; ++i) {
        UINT16 word = 0;
        // A word that cannot be read ends the sum: its value is not known.
        const HUX_STATUS status = HuxReadEeprom16(Handle, i, &word);
        if (status != 0)
            return status;
        // The sum wraps at 16 bits, and so does the subtraction below: a sum of 0xBAB0 gives the
        // checksum 0x000A, a sum of 0xBABB gives 0xFFFF.
        sum = static_cast<UINT16>(sum + word);
    }
    *Checksum = static_cast<UINT16>(ombrel_nvm::kNvmSum - sum);
    return HUX_SUCCESS;
}

BOOLEAN _HuxOmbrelVerifyEepromChecksum(HUX_ADAPTER_STRUCTURE* Adapter) {
    UINT16 checksum = 0;
    // A word that cannot be read counts as a wrong checksum. For
    // _HuxOmbrelAreStoredSettingsWorkable both mean that the current settings do not reach the NVM
    // properly.
    if (_HuxOmbrelCalculateEepromChecksum(Adapter, &checksum) != 0)
        return FALSE;
    UINT16 stored = 0;
    if (HuxReadEeprom16(Adapter, ombrel_nvm::kChecksumWord, &stored) != 0)
        return FALSE;
    return stored == checksum ? TRUE : FALSE;
}

HUX_STATUS _HuxOmbrelValidateEepromChecksum(HUX_ADAPTER_HANDLE Handle) {
    if (!_HuxIsHandleValid(Handle))
        return HUX_ADAPTER_HANDLE_INVALID;
    // Here the chip layer does the checking, while _HuxOmbrelVerifyEepromChecksum sums the words
    // itself. Any error it gives is answered as a read failure.
    return tarsk_validate_nvm_checksum(_HuxOmbrelHw(Handle)) != 0 ? HUX_EEPROM_READ_FAILURE : HUX_SUCCESS;
}

namespace ombrel_nvm {

// After the flash update of an NVM kept in a shadow RAM (the on-die-NVM
// types): the update reports only its end, and a flash can take the
// update's erase and programs without changing (a worn or protected part,
// a lost program). The bank the controller now reports active is read back
// and compared with the shadow RAM (its word 0x12 carries the valid
// signature 01b in bits 15:14), and the other bank must have lost that
// signature; a difference answers FALSE. A flash that cannot be read here
// (no module read, a read failure) leaves the update as it answered.
bool CommittedBankHoldsShadow(HUX_ADAPTER_HANDLE Handle, struct tarsk_hw* hw) {
    constexpr UINT32 kBankBytes = 4096;
    constexpr UINT32 kSignatureWord = 0x12;
    // At most one bank is compared, which is 2048 words, or fewer when the NVM is smaller.
    const UINT32 words = std::min<UINT32>(Handle->EepromInfo.SizeInWords, kBankBytes / 2);
    UINT32 offset = 0;
    // With no known size, no shadow RAM module or no module offset there is nothing to compare,
    // and the update keeps its own result.
    if (words == 0 || !HuxIsFlashModuleSupported(Handle, HUX_FLASH_MODULE_SHADOW_RAM) ||
        HuxGetFlashModuleOffset(Handle, HUX_FLASH_MODULE_SHADOW_RAM, &offset) != 0)
        return true;
    auto* shadow = static_cast<UINT16*>(HUX_ALLOC(sizeof(UINT16) * words));
    bool holds = true;
    // A failed allocation or shadow RAM read also leaves the answer TRUE, as only a difference
    // that was really seen may fail the update. The signature is put into this buffer alone:
    // 0x9C1F is compared as 0x5C1F.
    if (shadow != nullptr && tarsk_read_nvm(hw, 0, static_cast<UINT16>(words), shadow) == 0) {
        // The committed bank carries the valid signature in its word 0x12.
        if (kSignatureWord < words)
            shadow[kSignatureWord] = static_cast<UINT16>((shadow[kSignatureWord] & 0x3FFFu) | 0x4000u);
        // An index equal to the word count stands for no difference, so the test below looks for a
        // smaller one.
        UINT32 differs = words;
        UINT16 flash = 0;
        if (_HuxCompareFlashModuleWords(Handle, HUX_FLASH_MODULE_SHADOW_RAM, shadow, words, &differs, &flash) == 0) {
            if (differs < words) {
                HuxMaskedDebugPrint(OMBREL_DEBUG_NVM,
                                    "Flash update: word 0x%x of the bank at 0x%x holds 0x%04x, the shadow RAM 0x%04x\n",
                                    differs, offset, flash, shadow[differs]);
                holds = false;
            }
            UINT16 other = 0;
            // The exclusive-or switches between the two 4096-byte banks. With the active bank at
            // 0, word 0x12 of the other is read at byte 0x1000 + 0x24 = 0x1024.
            if (holds && HuxReadFlash16(Handle, (offset ^ kBankBytes) + 2 * kSignatureWord, &other) == 0 &&
                (other >> 14) == 0x1) {
                HuxMaskedDebugPrint(OMBREL_DEBUG_NVM,
                                    "Flash update: the bank at 0x%x still carries a valid signature\n",
                                    offset ^ kBankBytes);
                holds = false;
            }
        }
    }
    HUX_FREE(shadow);
    return holds;
}

} // namespace ombrel_nvm

HUX_STATUS _HuxOmbrelUpdateEepromChecksum(HUX_ADAPTER_HANDLE Handle) {
    if (!_HuxIsHandleValid(Handle))
        return HUX_ADAPTER_HANDLE_INVALID;
    const UINT32 mac_type = _HuxOmbrelMacType(Handle);
    auto set_bits = [Handle](UINT32 word, UINT16 bits) {
        UINT16 value = 0;
        (void)HuxReadEeprom16(Handle, word, &value);
        (void)HuxWriteEeprom16(Handle, word, static_cast<UINT16>(value | bits));
    };
    // The words changed from here on lie below the checksum word 0x3F, so the changes have to be
    // made before the checksum is updated.
    if (mac_type >= 50 && mac_type <= 54)
        set_bits(0x19, 0x40);
    else if (mac_type >= 55 && mac_type <= 57)
        set_bits(0x03, 0x01);

    if (mac_type == 31) {
        HuxMaskedDebugPrint(OMBREL_DEBUG_NVM, "Checking and updating wolsenn flash OpCodes\n");
        HUX_FLASH_INFORMATION flash = {};
        (void)HuxGetFlashInfoStructure(Handle, &flash);
        const HUX_EEPROM_INFORMATION* eeprom = HuxGetEepromInfo(Handle);
        // The opcode and sector fields are matched to the flash chip only when the NVM is emulated
        // in flash.
        if (eeprom != nullptr && eeprom->Type == HUX_EEPROM_EMULATED) {
            UINT16 word = 0;
            (void)HuxReadEeprom16(Handle, 0x11, &word);
            const UINT16 opcode = flash.FlashChipInfo.SmallSectorErase;
            // The upper byte of word 0x11 must be the chip's small-sector erase opcode, and the
            // lower byte is kept: with opcode 0x20, 0xD812 becomes 0x2012.
            if ((word >> 8) != opcode) {
                word = static_cast<UINT16>((word & 0x00FFu) | opcode << 8);
                (void)HuxWriteEeprom16(Handle, 0x11, word);
                HuxMaskedDebugPrint(OMBREL_DEBUG_NVM, "  Fixing word 11h, was incorrect sector erase opcode.\n");
            }
            (void)HuxReadEeprom16(Handle, 0x12, &word);
            const UINT32 sector = flash.FlashChipInfo.SmallSectorSize;
            // Bits 3:2 of word 0x12 encode the sector size, 00 for 256 bytes and 01 for 4096. For
            // other sizes the field is left as it is.
            const UINT16 field = static_cast<UINT16>(word & 0x0Cu);
            bool fixed = false;
            if (sector == 256 && field != 0) {
                word = static_cast<UINT16>(word & ~0x0Cu);
                fixed = true;
            } else if (sector == 4096 && field != 0x04) {
                word = static_cast<UINT16>((word & ~0x0Cu) | 0x04u);
                fixed = true;
            }
            if (fixed) {
                (void)HuxWriteEeprom16(Handle, 0x12, word);
                HuxMaskedDebugPrint(OMBREL_DEBUG_NVM, "  Fixing word 12h, was incorrect sector erase size.\n");
            }
            // Tests the word as already corrected above, so this second write carries the
            // sector-size correction along and does not undo it.
            if ((word & 0x80u) == 0) {
                word = static_cast<UINT16>(word | 0x80u);
                (void)HuxWriteEeprom16(Handle, 0x12, word);
                HuxMaskedDebugPrint(OMBREL_DEBUG_NVM, "  Fixing word 12h, setting FLOP loaded from NVM.\n");
            }
            (void)HuxReadEeprom16(Handle, 0x15, &word);
            if (word & 0x80u) {
                (void)HuxWriteEeprom16(Handle, 0x15, static_cast<UINT16>(word & ~0x80u));
                HuxMaskedDebugPrint(OMBREL_DEBUG_NVM, "  Fixing word 15h, disabling HW NVM ID.\n");
            }
        }
    }

    struct tarsk_hw* hw = _HuxOmbrelHw(Handle);
    const INT32 updated = tarsk_update_nvm_checksum(hw);
    UINT16 first = 0;
    // The first word is read just to tell the two kinds of failure apart; its value is not used.
    const INT32 read = tarsk_read_nvm(hw, 0, 1, &first);
    // A failed update is reported, so that a save that did not complete is
    // not taken for a good one: when the NVM still reads, it was a write that
    // failed.
    if (updated != 0)
        return read != 0 ? HUX_EEPROM_READ_FAILURE : HUX_EEPROM_WRITE_FAILURE;
    // The bank is compared only once the update itself has answered 0, and only on the two types
    // that keep an emulated NVM behind a shadow RAM.
    if ((mac_type == 68 || mac_type == 69) && Handle->EepromInfo.Type == HUX_EEPROM_EMULATED &&
        !ombrel_nvm::CommittedBankHoldsShadow(Handle, hw))
        return HUX_EEPROM_WRITE_FAILURE;
    return HUX_SUCCESS;
}

HUX_ASF_SUPPORT _HuxOmbrelGetAsfEepromSupport(HUX_ADAPTER_HANDLE Handle, UINT16*, UINT32) {
    // The answer depends on the type alone; the image and its size are not used.
    switch (_HuxOmbrelMacType(Handle)) {
    case 7:
    case 8:
    case 30:
    case 31:
        return HUX_ASF1_SUPPORTED;
    case 11:
    case 13:
    case 20:
    case 40:
    case 60:
    case 62:
        return HUX_ASF2_SUPPORTED;
    default:
        return HUX_ASF_NOT_SUPPORTED;
    }
}

namespace ombrel_nvm {

// The four-port parts' manageability areas, found through the pointer at
// word 0x51.
HUX_STATUS PavuEvaluateEepromAsfCrc(HUX_ADAPTER_HANDLE Handle, UINT16* Image, UINT32 Size, BOOLEAN Update) {
    // From the first area on, a failing CRC is kept in result while the walk goes on, so one bad
    // area does not keep later ones from being evaluated. The last failure recorded is the answer.
    auto read = [&](UINT32 index, UINT16* value) { return _HuxReadEepromBuffer16(Handle, index, Image, Size, value); };
    auto asf2 = [&](UINT32 word) { return _HuxEvaluateEepromAsf2Crc(Handle, Image, Size, word, Update); };
    UINT16 p = 0;
    HUX_STATUS status = read(0x51, &p);
    if (status != 0)
        return status;
    // An erased pointer means that there are no manageability areas, which is not an error.
    if (p == 0xFFFF)
        return HUX_SUCCESS;
    const HUX_STATUS s1 = asf2(p + 3u);
    const HUX_STATUS s2 = asf2(p + 7u);
    // The second status replaces the first only if it is a failure other than a read failure. If
    // the first is a failed CRC and the second a read failure, the failed CRC is kept.
    HUX_STATUS result = (s2 == 0 || s2 == HUX_EEPROM_READ_FAILURE) ? s1 : s2;
    status = asf2(p + 11u);
    if (status != 0)
        result = status;
    for (UINT32 i = 0; i < 3; ++i) {
        UINT16 q = 0;
        status = read(p + 12u, &q);
        if (status != 0) {
            result = status;
            break;
        }
        if (q == 0xFFFF)
            break;
        status = asf2(q + i);
        if (status != 0) {
            result = status;
            break;
        }
    }
    // The sideband pointer word is placed wide: past the 16-bit word space
    // it is not in the NVM, and the area is a failed one (cut to 16 bits it
    // would name one of the first words, and an update would write the CRC
    // where that word points).
    const UINT32 sideband_word = p + 15u;
    status = _HuxIndexInside(sideband_word, kWordSpace)
                 ? _HuxEvaluateEepromSidebandCrc(Handle, Image, Size, static_cast<UINT16>(sideband_word), Update)
                 : HUX_MANAGEABILITY_CRC_FAILED;
    // A sideband area that cannot be read is passed over; any other failure is recorded.
    if (status != 0 && status != HUX_EEPROM_READ_FAILURE)
        result = status;
    UINT16 t = 0;
    status = read(p + 3u, &t);
    if (status != 0)
        return status;
    UINT16 m = 0;
    status = read(t + 1u, &m);
    if (status != 0)
        return status;
    // Bits 10:8 of the word after the one pointed to give the mode. Only mode 2 has the five
    // further areas below; for other modes the walk ends here.
    if (((m >> 8) & 0x7u) != 2)
        return result;
    for (UINT32 offset : {6u, 5u, 8u, 13u, 14u}) {
        status = asf2(p + offset);
        if (status != 0)
            result = status;
    }
    return result;
}

} // namespace ombrel_nvm

// The MAC type picks which CRC words are evaluated and in what order. Update is handed on to each
// evaluator, so checking and renewing the CRCs follow the same path through the NVM.
HUX_STATUS _HuxOmbrelEvaluateManageabilityCrcs(HUX_ADAPTER_HANDLE Handle, UINT16* EepromImage, UINT32 EepromImageSize,
                                               BOOLEAN Update) {
    UINT16* image = EepromImage;
    const UINT32 size = EepromImageSize;
    auto read = [&](UINT32 index, UINT16* value) { return _HuxReadEepromBuffer16(Handle, index, image, size, value); };
    // The CRC word is placed wide: past the 16-bit word space it is past the
    // NVM and answered as a CRC word there is (cut to 16 bits it would name
    // one of the first words, and an update would write the CRC into it).
    auto asf1 = [&](UINT32 word, UINT32 start) -> HUX_STATUS {
        if (!_HuxIndexInside(word, ombrel_nvm::kWordSpace))
            return HUX_EEPROM_INDEX_OUT_OF_RANGE;
        return _HuxEvaluateEepromAsf1Crc(Handle, image, size, static_cast<UINT16>(word), start, Update);
    };
    auto asf2 = [&](UINT32 word) { return _HuxEvaluateEepromAsf2Crc(Handle, image, size, word, Update); };
    auto sideband = [&](UINT16 word) { return _HuxEvaluateEepromSidebandCrc(Handle, image, size, word, Update); };
    // Each sequence stops at its first failing step, whose status answers.
    const UINT32 mac_type = _HuxOmbrelMacType(Handle);
    HUX_STATUS status = HUX_SUCCESS;
    UINT16 word = 0;
    switch (mac_type) {
    case 7:
    case 8:
        return asf1(0xF7, 0x80);
    case 11:
    case 13:
        // These types keep two values for the same area, and the checksum is evaluated only after
        // the CRC step has succeeded.
        status = asf1(0xF7, 0x80);
        if (status != 0)
            return status;
        return _HuxEvaluateEepromAsf2Checksum(Handle, image, size, 0xF7, 0x80, Update);
    case 20: {
        status = read(0x13, &word);
        if (status != 0)
            return status;
        // The mode is in bits 10:8, so a word of 0x0200 means mode 2. It is read ahead of the CRC
        // steps, so a failed read ends the call before any of them has run.
        const UINT32 mode = (word >> 8) & 0x7u;
        status = asf1(0xF7, 0x80);
        if (status == 0)
            status = asf2(0xFA);
        if (status == 0)
            status = asf2(0xFB);
        if (status != 0)
            return status;
        if (mode == 2) {
            status = asf2(0xFC);
            if (status != 0)
                return status;
            return asf2(0xFD);
        }
        return HUX_SUCCESS;
    }
    case 30:
        status = read(0x10, &word);
        if (status != 0)
            return status;
        // Bit 0 of word 0x10 tells where the area is: clear means data from 0x80 with its CRC at
        // 0xF7, set means data from 0x100 with its CRC at 0x137.
        return (word & 1u) == 0 ? asf1(0xF7, 0x80) : asf1(0x137, 0x100);
    case 40:
    case 60:
    case 61:
    case 62:
    case 63: {
        // Type 40 follows the same steps as the four newer types, but its mode, pointer and CRC
        // words are at other places.
        const bool older = mac_type == 40;
        status = read(older ? 0x13 : 0x54, &word);
        if (status != 0)
            return status;
        const UINT32 mode = (word >> 8) & 0x7u;
        if (mode != 2) {
            UINT16 p = 0;
            status = read(older ? 0x44 : 0x56, &p);
            if (status != 0)
                return status;
            // A pointer of 0 means that there is no such area. Otherwise the area is placed
            // relative to it: a pointer of 0x40 gives a CRC at 0xF7 and data from 0x80, the same
            // places the older types use.
            if (p != 0) {
                status = asf1(p + 0xB7u, 2u * p);
                if (status != 0)
                    return status;
            }
        }
        static constexpr UINT32 kAlwaysOlder[] = {0x45};
        static constexpr UINT32 kAlwaysNewer[] = {0x50, 0x57};
        const std::span<const UINT32> always =
            older ? std::span<const UINT32>(kAlwaysOlder) : std::span<const UINT32>(kAlwaysNewer);
        // These words are evaluated in any mode; the list further down is added for mode 2 only.
        for (UINT32 w : always) {
            status = asf2(w);
            if (status != 0)
                return status;
        }
        if (mode == 2) {
            static constexpr UINT32 kMoreOlder[] = {0x48, 0x44, 0x40, 0x46, 0x47};
            static constexpr UINT32 kMoreNewer[] = {0x56, 0x58, 0x59, 0x5B};
            const std::span<const UINT32> more =
                older ? std::span<const UINT32>(kMoreOlder) : std::span<const UINT32>(kMoreNewer);
            for (UINT32 w : more) {
                status = asf2(w);
                if (status != 0)
                    return status;
            }
        }
        return HUX_SUCCESS;
    }
    case 64:
        status = read(0x54, &word);
        if (status != 0)
            return status;
        // On this type only mode 2 has areas to evaluate, so any other mode is a success without a
        // CRC step.
        if (((word >> 8) & 0x7u) != 2)
            return HUX_SUCCESS;
        for (UINT16 w : {0x57, 0x11, 0x91, 0xD1, 0x111}) {
            status = sideband(w);
            if (status != 0)
                return status;
        }
        return HUX_SUCCESS;
    case 65:
    case 67:
    case 68:
        return ombrel_nvm::PavuEvaluateEepromAsfCrc(Handle, image, size, Update);
    // A type without a case has no areas known here, and that is answered as success, not as
    // unsupported.
    default:
        return HUX_SUCCESS;
    }
}
