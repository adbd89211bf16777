// The manageability CRCs of a 10-gigabit NVM: the firmware module that NVM
// word 15 names holds pointers to the manageability sections, and each
// section carries an 8-bit CRC that the core's evaluators check or rewrite.
// Up to the third generation the pointers sit at fixed words of the module
// (on the third generation the module lies in flash, beyond the NVM, and
// its SMBus section's body in the shadow RAM); from the fourth generation
// on they are self-relative words of a section table inside the NVM.
#include "core/huxbounds.h"
#include "core/huxeeprom.h"
#include "quorin_nvm_i.h"

using namespace hux_quorin;

namespace quorin_eeprom_crc {

// The words a 16-bit word number reaches.
constexpr UINT64 kWordSpace = 0x10000;

} // namespace quorin_eeprom_crc

namespace {

constexpr UINT32 kFirmwareWord = 15;
constexpr UINT32 kBankWords = 2048;
constexpr UINT32 kCombinedMinimum = 4096;
constexpr UINT32 kSmbusSection = 6;
constexpr UINT32 kLowestSectionLimit = 510;
constexpr UINT32 kFixedSections[] = {0, 5, 6, 7, 8, 10};

bool Absent(UINT16 Value) { return Value == 0 || Value == 0xFFFF; }

// The firmware module's first word from NVM word 15: 4 KB units when bit
// 15 is set, else a word index.
UINT32 ModuleBase(UINT16 Value) { return (Value & 0x8000) != 0 ? (Value & 0x7FFFu) * 2048u : Value; }

bool ValidBank(const UINT16* Bank) { return (Bank[0] & 0x00C0) == 0x0040; }

} // namespace

HUX_STATUS _HuxPendrowCalculateSmbusAsf2Crc(HUX_ADAPTER_HANDLE Handle, UINT16* FlashImage, UINT32 FlashImageSize,
                                            UINT16* EepromImage, UINT32 Pointer, UINT8* AdditionalCrc,
                                            UINT16* AdditionalCrcLocation) {
    UINT32 nvm_size = 0;
    if (HuxGetEepromSize(Handle, &nvm_size) != HUX_SUCCESS)
        nvm_size = 0;
    const UINT32 limit = FlashImage != nullptr ? FlashImageSize : nvm_size;
    if (limit <= kLowestSectionLimit || AdditionalCrc == nullptr || AdditionalCrcLocation == nullptr)
        return HUX_INVALID_PARAMETER;

    UINT16 location = 0;
    HUX_STATUS status;
    if (Pointer < nvm_size) {
        status = _HuxReadEepromBuffer16(Handle, Pointer, FlashImage, FlashImageSize, &location);
    } else {
        // Beyond the NVM the pointer lies in the flash.
        UINT32 flash_size = 0;
        (void)HuxGetFlashSize(Handle, &flash_size);
        if (Pointer >= flash_size)
            return HUX_INVALID_PARAMETER;
        status = HuxReadFlash16(Handle, Pointer * 2u, &location);
        if (location >= limit)
            location = 0;
    }
    if (status != HUX_SUCCESS)
        return HUX_MANAGEABILITY_CRC_FAILED;
    *AdditionalCrcLocation = location;
    if (Absent(location))
        return HUX_SUCCESS;

    // The section's first word: its length in the low byte, the CRC in the
    // high byte, which counts as 0.
    UINT16 first = 0;
    if (_HuxReadEepromBuffer16(Handle, location, EepromImage, nvm_size, &first) != HUX_SUCCESS)
        return HUX_MANAGEABILITY_CRC_FAILED;
    const UINT32 length = first & 0xFFu;
    UINT8 crc = 0;
    for (UINT32 i = 0; i < length; ++i) {
        UINT16 word = 0;
        (void)_HuxReadEepromBuffer16(Handle, location + i, EepromImage, nvm_size, &word);
        if (i == 0)
            word &= 0x00FF;
        crc = _HuxCrc8Update(crc, static_cast<UINT8>(word));
        crc = _HuxCrc8Update(crc, static_cast<UINT8>(word >> 8));
    }
    *AdditionalCrc = crc;
    return HUX_SUCCESS;
}

HUX_STATUS _HuxPendrowEvaluateSmbusAsf2Crc(HUX_ADAPTER_HANDLE Handle, UINT16* FlashImage, UINT32 FlashImageSize,
                                           UINT16* EepromImage, UINT32 Pointer, BOOLEAN Update) {
    UINT8 crc = 0;
    UINT16 location = 0;
    if (_HuxPendrowCalculateSmbusAsf2Crc(Handle, FlashImage, FlashImageSize, EepromImage, Pointer, &crc, &location) !=
        HUX_SUCCESS)
        return HUX_MANAGEABILITY_CRC_FAILED;
    if (location == 0)
        return HUX_SUCCESS;
    if (location == 0xFFFF)
        return kEepromReadFailed;
    UINT32 nvm_size = 0;
    (void)HuxGetEepromSize(Handle, &nvm_size);
    UINT16 first = 0;
    if (_HuxReadEepromBuffer16(Handle, location, EepromImage, nvm_size, &first) != HUX_SUCCESS)
        return kEepromReadFailed;
    if (!Update)
        return (first >> 8) != crc ? HUX_MANAGEABILITY_CRC_MISMATCH : HUX_SUCCESS;
    const UINT16 value = static_cast<UINT16>(crc << 8 | (first & 0xFFu));
    return _HuxWriteEepromBuffer16(Handle, location, EepromImage, nvm_size, value) != HUX_SUCCESS ? kEepromWriteFailed
                                                                                                  : HUX_SUCCESS;
}

HUX_STATUS _HuxQuorinEvaluateEepromManageabilityCrcs(HUX_ADAPTER_HANDLE Handle, UINT16* EepromImage,
                                                     UINT32 EepromImageSize, BOOLEAN Update) {
    const HUX_MAC_TYPE mac = Handle->HuxMacType;
    UINT16* image = EepromImage;
    UINT32 size = EepromImageSize;
    UINT16* shadow = nullptr;
    UINT32 base = 0;

    if (mac == kMacPendrow && EepromImage != nullptr && EepromImageSize > kBankWords) {
        // A combined image: two shadow-RAM banks, then the firmware
        // extension the valid bank's word 15 names.
        if (EepromImageSize < kCombinedMinimum)
            return kEepromImageBad;
        if (ValidBank(EepromImage))
            shadow = EepromImage;
        else if (ValidBank(EepromImage + kBankWords))
            shadow = EepromImage + kBankWords;
        else
            return kEepromImageBad;
        const UINT16 pointer = shadow[kFirmwareWord];
        if ((pointer & 0x8000) == 0 || pointer == 0xFFFF)
            return kEepromImageBad;
        const UINT32 start = (pointer & 0x1Fu) * kBankWords;
        const UINT32 length = ((shadow[0] >> 8) & 0x7) == 4 ? 0x10000u : 0x20000u;
        if (static_cast<UINT64>(start) + length > EepromImageSize)
            return HUX_FLASH_IMAGE_BAD;
        image = EepromImage + start;
        size = length;
    } else {
        UINT16 pointer = 0;
        const HUX_STATUS status = _HuxReadEepromBuffer16(Handle, kFirmwareWord, EepromImage, EepromImageSize, &pointer);
        if (status != HUX_SUCCESS)
            return status;
        if (Absent(pointer))
            return HUX_SUCCESS;
        base = ModuleBase(pointer);

        if (mac >= kMacRastovel) {
            // Self-relative section pointers, always from the live NVM.
            const UINT32 sections = mac >= kMacSembrik ? 9 : 8;
            UINT32 start[9] = {base};
            bool present[9] = {true};
            for (UINT32 k = 1; k < sections; ++k) {
                UINT16 word = 0;
                const HUX_STATUS read = HuxReadEeprom16(Handle, base + k, &word);
                if (read != HUX_SUCCESS)
                    return read;
                present[k] = !Absent(word);
                start[k] = base + k + word;
                // A section past the 16-bit word space is not in the NVM:
                // cut to 16 bits its start would name one of the first
                // words, and an update would write a CRC among them. The
                // table is refused before any section's CRC is touched.
                if (present[k] && !_HuxIndexInside(start[k], quorin_eeprom_crc::kWordSpace))
                    return HUX_MANAGEABILITY_CRC_FAILED;
            }
            for (UINT32 k = 0; k < sections; ++k) {
                if (!present[k])
                    continue;
                const HUX_STATUS evaluated = _HuxEvaluateEepromFwCrc(Handle, EepromImage, EepromImageSize,
                                                                     static_cast<UINT16>(start[k]), Update);
                if (evaluated != HUX_SUCCESS)
                    return evaluated;
            }
            return HUX_SUCCESS;
        }
    }

    for (UINT32 k : kFixedSections) {
        HUX_STATUS status;
        if (mac == kMacPendrow && k == kSmbusSection)
            status = _HuxPendrowEvaluateSmbusAsf2Crc(Handle, image, size, shadow, base + k, Update);
        else
            status = _HuxEvaluateEepromAsf2Crc(Handle, image, size, base + k, Update);
        if (status != HUX_SUCCESS)
            return status;
    }
    return HUX_SUCCESS;
}
