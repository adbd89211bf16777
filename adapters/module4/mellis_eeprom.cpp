// The queue-pair family's 1024-word NVM behind its command and data
// registers: the chain of five sections from word 0, their signatures, the
// software section's checksum, the MAC address and the image writes.
#include <algorithm>

#include "mellis_i.h"

using namespace hux_mellis;

namespace {

constexpr UINT32 kNvmMask = 0x40000;
constexpr UINT16 kWords = 1024;
constexpr UINT32 kNvmPolls = 100000;
constexpr UINT32 kRead = 0x10000, kWrite = 0x20000;
constexpr UINT16 kSignatures[6] = {0, 0x5746, 0x5753, 0x414D, 0x4F52, 0x464E};

// Reads a word through the public call; a failed read leaves `Previous`.
UINT16 ReadWord(HUX_ADAPTER_HANDLE Handle, UINT32 Index, UINT16 Previous) {
    UINT16 value = Previous;
    (void)HuxReadEeprom16(Handle, Index, &value);
    return value;
}

UINT32 SwStart(HUX_ADAPTER_HANDLE Handle) { return _HuxMellisGetEepromSectionStartOffset(Handle, kSwSection); }

// Waits for the request bit to clear: 0, or the timeout after 1 s.
HUX_STATUS WaitForCommand(HUX_ADAPTER_HANDLE Handle, UINT32 Bit) {
    UINT32 value = 0;
    for (UINT32 i = 0; i < kNvmPolls; ++i) {
        HuxDelayMicroseconds(10);
        (void)HuxReadMacRegister32(Handle, kNvmCommand, &value);
        if ((value & Bit) == 0)
            return HUX_SUCCESS;
    }
    HuxMaskedDebugPrint(kNvmMask, "Eeprom command is in progress, Read Command: 0x%x\n", value);
    return kTimeout;
}

bool IndexInRange(HUX_ADAPTER_HANDLE Handle, UINT32 Index) {
    if (MellisHwOf(Handle)->eeprom.type == mellis_eeprom_uninitialized)
        (void)_HuxMellisInitializeEepromInfo(Handle);
    if (Index < MellisHwOf(Handle)->eeprom.word_size)
        return true;
    HuxMaskedDebugPrint(kNvmMask, "Invalid word offset: 0x%x\n", Index);
    return false;
}

} // namespace

HUX_STATUS _HuxMellisInitializeEepromInfo(HUX_ADAPTER_HANDLE Handle) {
    HuxMaskedDebugPrint(kNvmMask, "Entering _HuxMellisInitializeEepromInfo\n");
    mellis_eeprom_info& e = MellisHwOf(Handle)->eeprom;
    if (e.type != mellis_eeprom_uninitialized)
        return HUX_SUCCESS;
    // Set before any word is read, so that the reads below pass the range
    // check without starting this again.
    e.type = mellis_eeprom_spi;
    e.word_size = kWords;
    // Every start is computed in 32 bits: a chain whose sizes run past the
    // NVM gives starts past it, which the word access refuses.
    UINT16 word = ReadWord(Handle, 0, 0);
    const UINT32 b = word & 0xFFu;
    if (e.fw_section_start == 0)
        e.fw_section_start = (b & 0x80u) != 0 ? (b & 0x7Fu) * 8 + 1 : (b & 0x7Fu) * 4 + 1;
    UINT32 backup = 0;
    word = ReadWord(Handle, e.fw_section_start + 1, word);
    UINT32 size = (word & 0xFFu) * 4;
    if (e.sw_section_start == 0)
        e.sw_section_start = e.fw_section_start + ((word >> 8) + 1u) * size;
    backup = size;
    word = ReadWord(Handle, e.sw_section_start + 1, word);
    size = (word & 0xFFu) * 4;
    if (e.ma_section_start == 0)
        e.ma_section_start = e.sw_section_start + ((word >> 8) + 1u) * size;
    backup += size;
    word = ReadWord(Handle, e.ma_section_start + 1, word);
    size = (word & 0xFFu) * 4;
    if (e.ro_section_start == 0)
        e.ro_section_start = e.ma_section_start + ((word >> 8) + 1u) * size;
    backup += size;
    word = ReadWord(Handle, e.ro_section_start + 1, word);
    size = (word & 0xFFu) * 4;
    // The RO section counted once, then one more copy of each of FW, SW and MA.
    if (e.fn_section_start == 0)
        e.fn_section_start = e.ro_section_start + size + backup;
    return HUX_SUCCESS;
}

HUX_STATUS _HuxMellisGetEepromSize(HUX_ADAPTER_HANDLE Handle, UINT32* Size) {
    HuxMaskedDebugPrint(kNvmMask, "Entering _HuxMellisGetEepromSize\n");
    if (MellisHwOf(Handle)->eeprom.word_size == 0)
        (void)_HuxMellisInitializeEepromInfo(Handle);
    *Size = MellisHwOf(Handle)->eeprom.word_size;
    return HUX_SUCCESS;
}

UINT32 _HuxMellisGetEepromSectionStartOffset(HUX_ADAPTER_HANDLE Handle, UINT16 Section) {
    const mellis_eeprom_info& e = MellisHwOf(Handle)->eeprom;
    if (e.type == mellis_eeprom_uninitialized)
        (void)_HuxMellisInitializeEepromInfo(Handle);
    switch (Section) {
    case 1:
        return e.fw_section_start;
    case 2:
        return e.sw_section_start;
    case 3:
        return e.ma_section_start;
    case 4:
        return e.ro_section_start;
    case 5:
        return e.fn_section_start;
    default:
        return 0;
    }
}

HUX_STATUS _HuxMellisReadEeprom16(HUX_ADAPTER_HANDLE Handle, UINT32 Index, UINT16* Value) {
    if (Value == nullptr)
        return HUX_INVALID_PARAMETER;
    if (!IndexInRange(Handle, Index))
        return kEepromIndexBad;
    (void)HuxWriteMacRegister32(Handle, kNvmCommand, Index | kRead);
    const HUX_STATUS status = WaitForCommand(Handle, kRead);
    if (status != 0)
        return status;
    UINT32 data = 0;
    (void)HuxReadMacRegister32(Handle, kNvmData, &data);
    *Value = static_cast<UINT16>(data);
    return HUX_SUCCESS;
}

HUX_STATUS _HuxMellisWriteEeprom16(HUX_ADAPTER_HANDLE Handle, UINT32 Index, UINT16 Data) {
    if (!IndexInRange(Handle, Index))
        return kEepromIndexBad;
    (void)HuxWriteMacRegister32(Handle, kNvmData, Data);
    (void)HuxWriteMacRegister32(Handle, kNvmCommand, Index | kWrite);
    return WaitForCommand(Handle, kWrite);
}

HUX_STATUS _HuxMellisVerifyEepromSignature(HUX_ADAPTER_HANDLE Handle, UINT16 Section) {
    const UINT32 start = _HuxMellisGetEepromSectionStartOffset(Handle, Section);
    const UINT16 expected = Section >= 1 && Section <= 5 ? kSignatures[Section] : 0;
    UINT16 word = 0;
    const HUX_STATUS status = HuxReadEeprom16(Handle, start + 2, &word);
    if (status != 0)
        return status;
    return word == expected ? HUX_SUCCESS : kEepromImageBad;
}

HUX_STATUS _HuxMellisUpdateEepromSwSignature(HUX_ADAPTER_HANDLE Handle) {
    return HuxWriteEeprom16(Handle, SwStart(Handle) + 2, kSignatures[kSwSection]);
}

HUX_STATUS _HuxMellisCalculateEepromSwChecksum(HUX_ADAPTER_HANDLE Handle, UINT16* Checksum) {
    const UINT32 s = SwStart(Handle);
    UINT16 sum = 0;
    HUX_STATUS status = HUX_SUCCESS;
    for (UINT32 k = 0; k < 63; ++k) {
        UINT16 word = 0;
        status = HuxReadEeprom16(Handle, s + k, &word);
        if (status != 0)
            break;
        sum = static_cast<UINT16>(sum + word);
    }
    if (Checksum != nullptr)
        *Checksum = sum;
    return status;
}

HUX_STATUS _HuxMellisVerifyEepromSwChecksum(HUX_ADAPTER_HANDLE Handle) {
    UINT16 word = 0;
    if (HuxReadEeprom16(Handle, 0, &word) != 0)
        return kEepromReadFailed;
    // A sum or a stored word that could not be read whole is no match: a
    // section past the NVM would otherwise compare two zeros.
    UINT16 sum = 0;
    if (HuxCalculateEepromChecksum(Handle, &sum) != 0)
        return kChecksumMismatch;
    UINT16 stored = 0;
    if (HuxReadEeprom16(Handle, SwStart(Handle) + 63, &stored) != 0)
        return kChecksumMismatch;
    return stored == sum ? HUX_SUCCESS : kChecksumMismatch;
}

HUX_STATUS _HuxMellisUpdateEepromSwChecksum(HUX_ADAPTER_HANDLE Handle) {
    (void)_HuxMellisUpdateEepromSwSignature(Handle);
    UINT16 word = 0;
    HUX_STATUS status = HuxReadEeprom16(Handle, 0, &word);
    if (status != 0)
        return status;
    UINT16 sum = 0;
    // A sum that could not be read whole is not written.
    status = HuxCalculateEepromChecksum(Handle, &sum);
    if (status != 0)
        return status;
    return HuxWriteEeprom16(Handle, SwStart(Handle) + 63, sum);
}

HUX_STATUS _HuxMellisReadAdapterMacAddress(HUX_ADAPTER_HANDLE Handle, UINT8* MacAddress) {
    if (_HuxMellisVerifyEepromSignature(Handle, kSwSection) != 0)
        return kEepromImageBad;
    const UINT32 s = SwStart(Handle);
    // A word that cannot be read (past the NVM's end, or a read that never
    // finishes) is the call's failure, the caller's buffer left as it was:
    // no address is answered with bytes nobody read.
    UINT16 words[3] = {};
    for (UINT32 i = 0; i < 3; ++i) {
        const HUX_STATUS status = HuxReadEeprom16(Handle, s + 5 + i, &words[i]);
        if (status != 0)
            return status;
    }
    for (UINT32 i = 0; i < 3; ++i) {
        MacAddress[2 * i] = static_cast<UINT8>(words[i] >> 8);
        MacAddress[2 * i + 1] = static_cast<UINT8>(words[i]);
    }
    // The port's address: the base address plus the port number, in the
    // last byte alone.
    MacAddress[5] = static_cast<UINT8>(MacAddress[5] + MellisHwOf(Handle)->lan_id);
    return HUX_SUCCESS;
}

HUX_STATUS _HuxMellisWriteMacAddressToEeprom(HUX_ADAPTER_HANDLE Handle, HUX_MAC_ADDRESS_TYPE Type, UINT8* MacAddress) {
    if (static_cast<UINT32>(Type) != 0)
        return kNotSupported;
    const UINT32 s = SwStart(Handle);
    HUX_STATUS status = HUX_SUCCESS;
    for (UINT32 i = 0; i < 3; ++i)
        status =
            HuxWriteEeprom16(Handle, s + 5 + i, static_cast<UINT16>(MacAddress[2 * i] << 8 | MacAddress[2 * i + 1]));
    return status;
}

void _HuxMellisWriteMacAddressToImage(HUX_ADAPTER_HANDLE Handle, UINT16* Image, UINT32 ImageWords) {
    // Only the words that lie inside the image are copied.
    const UINT32 s = SwStart(Handle);
    for (UINT32 w = s + 5; w <= s + 7; ++w)
        if (w < ImageWords)
            Image[w] = ReadWord(Handle, w, 0);
}

HUX_STATUS _HuxMellisWriteEepromImage(HUX_ADAPTER_HANDLE Handle, UINT16* Image, UINT32 ImageWords,
                                      BOOLEAN WriteMacAddress, UINT16* Current) {
    if (Image == nullptr)
        return kEepromImageBad;
    if (!WriteMacAddress)
        _HuxMellisWriteMacAddressToImage(Handle, Image, ImageWords);
    UINT32 size = 0;
    (void)HuxGetEepromSize(Handle, &size);
    const UINT32 n = std::min(ImageWords, size);
    for (UINT32 w = 0; w < n; ++w) {
        if (Current != nullptr && Current[w] == Image[w])
            continue;
        // A failed write ends the image write before it is signed.
        HUX_STATUS status = HuxWriteEeprom16(Handle, w, Image[w]);
        if (status != 0)
            return status;
        // The part finishes a write whether or not its store took the
        // word: each word is read back, and one that did not take is the
        // write's failure.
        UINT16 back = 0;
        status = HuxReadEeprom16(Handle, w, &back);
        if (status != 0)
            return status;
        if (back != Image[w]) {
            HuxMaskedDebugPrint(kNvmMask, "Word 0x%x did not take: 0x%04x where 0x%04x was written\n", w, back,
                                Image[w]);
            return kEepromWriteFailed;
        }
    }
    HUX_STATUS status = HuxUpdateEepromChecksum(Handle);
    if (status != 0)
        return status;
    // Likewise the signature and the checksum the update wrote.
    if (_HuxMellisVerifyEepromSignature(Handle, kSwSection) != 0 || _HuxMellisVerifyEepromSwChecksum(Handle) != 0) {
        HuxMaskedDebugPrint(kNvmMask, "The software section's signature or checksum did not take\n");
        return kEepromWriteFailed;
    }
    return HUX_SUCCESS;
}

HUX_STATUS _HuxMellisWriteEepromImageToBuffer(HUX_ADAPTER_HANDLE Handle, UINT16* Image, UINT32 ImageWords,
                                              BOOLEAN WriteMacAddress, UINT16* Buffer, UINT32 BufferWords) {
    if (Handle == nullptr)
        return HUX_INVALID_PARAMETER;
    if (Image == nullptr || Buffer == nullptr)
        return kEepromImageBad;
    if (!WriteMacAddress)
        _HuxMellisWriteMacAddressToImage(Handle, Image, ImageWords);
    std::copy(Image, Image + std::min(ImageWords, BufferWords), Buffer);
    return HUX_SUCCESS;
}
