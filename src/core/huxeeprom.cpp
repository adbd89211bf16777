/*
 * Computes the check values kept with the firmware, sideband, ASF1 and ASF2 areas of the EEPROM,
 * finds the EEPROM's size by probing, and compares a flash module with given words. The area
 * routines come in pairs: a calculation walks the words and hands back the value, and an
 * evaluation calls it, then compares the stored value or, with Update set, writes the new one.
 * They reach words through one read and one write routine, which use the image in Buffer or, when
 * that is null, the device.
 */
#include "huxeeprom.h"

#include "device_i.h"
#include "huxbounds.h"

namespace huxeeprom {

// The highest word number 16 bits give.
constexpr UINT64 kLastWordNumber = 0xFFFF;

} // namespace huxeeprom

namespace {

// Also the answer for a pointer or CRC position of 0xFFFF, not only for a read that failed.
constexpr HUX_STATUS kReadFailure = 0xC86A2029u;

// Entry i is the CRC-8 of the single byte i, polynomial 0x07, top bit first. For i = 1, seven
// shifts give 0x80; the eighth pushes the set bit out and leaves 0x07, so table[1] is 0x07.
constexpr std::array<UINT8, 256> MakeCrcTable() {
    std::array<UINT8, 256> table{};
    for (unsigned i = 0; i < 256; ++i) {
        UINT8 crc = static_cast<UINT8>(i);
        for (int bit = 0; bit < 8; ++bit)
            crc = static_cast<UINT8>((crc & 0x80) ? (crc << 1) ^ 0x07 : crc << 1);
        table[i] = crc;
    }
    return table;
}

// The size the routines work within: the image's, else the EEPROM's.
UINT32 SizeOf(HUX_ADAPTER_HANDLE Handle, const UINT16* Buffer, UINT32 Count) {
    if (Buffer != nullptr)
        return Count;
    // A size query that fails and leaves this at 0 makes the callers' size checks refuse the call.
    UINT32 size = 0;
    (void)HuxGetEepromSize(Handle, &size);
    return size;
}

// The cast drops what the left shift pushes above 16 bits: 0x1234 becomes 0x3412.
UINT16 Swap(UINT16 value) { return static_cast<UINT16>(value << 8 | value >> 8); }

// The low byte goes in first. The CRC depends on this order, so changing it would make the stored
// values mismatch.
UINT8 FeedWord(UINT8 crc, UINT16 word) {
    crc = _HuxCrc8Update(crc, static_cast<UINT8>(word));
    return _HuxCrc8Update(crc, static_cast<UINT8>(word >> 8));
}

// A calculation's failure as its evaluation reports it: a bad argument
// stays, anything else is a failed calculation.
HUX_STATUS CalculationFailure(HUX_STATUS status) {
    return status == HUX_INVALID_PARAMETER ? status : HUX_MANAGEABILITY_CRC_FAILED;
}

} // namespace

const std::array<UINT8, 256> Global_CrcTable = MakeCrcTable();

// Both operands are 8 bits wide, so the index stays within the 256 entries. Callers start from 0
// and pass each result back in as Crc.
UINT8 _HuxCrc8Update(UINT8 Crc, UINT8 Byte) { return Global_CrcTable[Crc ^ Byte]; }

// Count bounds Index only when there is an image. An index past the image leaves *Value as it was,
// which is why callers set their word to 0 first.
HUX_STATUS _HuxReadEepromBuffer16(HUX_ADAPTER_HANDLE Handle, UINT32 Index, UINT16* Buffer, UINT32 Count,
                                  UINT16* Value) {
    if (Buffer == nullptr)
        return HuxReadEeprom16(Handle, Index, Value);
    if (Index >= Count)
        return 0xC86A200Au;
    if (Value == nullptr)
        return HUX_INVALID_PARAMETER;
    *Value = Buffer[Index];
    return HUX_SUCCESS;
}

// With an image only the memory copy changes; bringing it to the device is left to the caller.
HUX_STATUS _HuxWriteEepromBuffer16(HUX_ADAPTER_HANDLE Handle, UINT32 Index, UINT16* Buffer, UINT32 Count,
                                   UINT16 Value) {
    if (Buffer == nullptr)
        return HuxWriteEeprom16(Handle, Index, Value);
    if (Index >= Count)
        return 0xC86A200Au;
    Buffer[Index] = Value;
    return HUX_SUCCESS;
}

// ---- firmware area -------------------------------------------------------------------------

HUX_STATUS _HuxCalculateEepromFwCrc(HUX_ADAPTER_HANDLE Handle, UINT16* Buffer, UINT32 Count, UINT16 Start, UINT8* Crc,
                                    UINT16* CrcWord) {
    // The area's first word is its length in words and counts itself, so the CRC covers the length
    // too. With Start 0x100 and length 0x20, words 0x100 to 0x11F are fed and the CRC word is
    // 0x120.
    const UINT32 size = SizeOf(Handle, Buffer, Count);
    if (Start >= size || Crc == nullptr || CrcWord == nullptr)
        return HUX_INVALID_PARAMETER;
    UINT16 length = 0;
    (void)_HuxReadEepromBuffer16(Handle, Start, Buffer, Count, &length);
    // The CRC word follows the area: its place is computed wide, and an area
    // that runs past the 16-bit word space has no CRC word (cut to 16 bits
    // it would name one of the first words, and an update would write it).
    UINT64 area_end = 0;
    // Start 0xFFF0 with length 0x20 would end at 0x10010 and is refused here; cut to 16 bits that
    // would be word 0x0010. An end of exactly 0xFFFF passes and is left for the evaluation to
    // reject.
    if (!_HuxCheckedEnd(Start, length, huxeeprom::kLastWordNumber, &area_end))
        return HUX_INVALID_PARAMETER;
    const UINT16 end = static_cast<UINT16>(area_end);
    UINT8 crc = 0;
    for (UINT32 i = Start; i < end; ++i) {
        UINT16 word = 0;
        const HUX_STATUS status = _HuxReadEepromBuffer16(Handle, i, Buffer, Count, &word);
        // A failed read ends the calculation with Crc and CrcWord unset, for example when the area
        // is longer than the image.
        if (status != 0)
            return status;
        crc = FeedWord(crc, word);
    }
    *Crc = crc;
    *CrcWord = end;
    return HUX_SUCCESS;
}

HUX_STATUS _HuxEvaluateEepromFwCrc(HUX_ADAPTER_HANDLE Handle, UINT16* Buffer, UINT32 Count, UINT16 Start,
                                   BOOLEAN Update) {
    UINT8 crc = 0;
    UINT16 crc_word = 0;
    // Every failure is folded into one code, a bad argument included; the sideband and ASF2
    // evaluations let HUX_INVALID_PARAMETER through.
    if (_HuxCalculateEepromFwCrc(Handle, Buffer, Count, Start, &crc, &crc_word) != 0)
        return HUX_MANAGEABILITY_CRC_FAILED;
    // Only Start 0 with a length of 0 ends at word 0, which is taken as no firmware area.
    if (crc_word == 0)
        return HUX_SUCCESS;
    if (crc_word == 0xFFFF)
        return kReadFailure;
    UINT16 stored = 0;
    if (_HuxReadEepromBuffer16(Handle, crc_word, Buffer, Count, &stored) != 0)
        return kReadFailure;
    // The CRC sits in the high byte and the low byte must be 0, since the whole word is compared:
    // CRC 0x5A is stored as 0x5A00.
    const UINT16 expected = static_cast<UINT16>(crc << 8);
    if (Update)
        return _HuxWriteEepromBuffer16(Handle, crc_word, Buffer, Count, expected) != 0 ? 0xC86A200Cu : HUX_SUCCESS;
    return stored != expected ? HUX_FIRMWARE_CRC_MISMATCH : HUX_SUCCESS;
}

// ---- sideband area -------------------------------------------------------------------------

HUX_STATUS _HuxCalculateEepromSidebandCrc(HUX_ADAPTER_HANDLE Handle, UINT16* Buffer, UINT32 Count, UINT16 PointerWord,
                                          UINT8* Crc, UINT16* Pointer) {
    const UINT32 size = SizeOf(Handle, Buffer, Count);
    if (size <= 510 || Crc == nullptr || Pointer == nullptr)
        return HUX_INVALID_PARAMETER;
    UINT16 p = 0;
    if (_HuxReadEepromBuffer16(Handle, PointerWord, Buffer, Count, &p) != 0)
        return HUX_MANAGEABILITY_CRC_FAILED;
    *Pointer = p;
    // Success without a CRC: *Crc is not set here, so a caller has to look at *Pointer before
    // using it.
    if (p == 0 || p == 0xFFFF)
        return HUX_SUCCESS;
    UINT16 length = 0;
    if (_HuxReadEepromBuffer16(Handle, p, Buffer, Count, &length) != 0)
        return HUX_MANAGEABILITY_CRC_FAILED;
    UINT8 crc = 0;
    // Word p holds the length, p + 1 the CRC, and the data starts at p + 2. The length counts data
    // words only, and neither header word is fed into the CRC.
    for (UINT32 i = 0; i < length; ++i) {
        UINT16 word = 0;
        (void)_HuxReadEepromBuffer16(Handle, p + 2u + i, Buffer, Count, &word);
        crc = FeedWord(crc, word);
    }
    *Crc = crc;
    return HUX_SUCCESS;
}

HUX_STATUS _HuxEvaluateEepromSidebandCrc(HUX_ADAPTER_HANDLE Handle, UINT16* Buffer, UINT32 Count, UINT16 PointerWord,
                                         BOOLEAN Update) {
    UINT8 crc = 0;
    UINT16 p = 0;
    const HUX_STATUS calculated = _HuxCalculateEepromSidebandCrc(Handle, Buffer, Count, PointerWord, &crc, &p);
    if (calculated != 0)
        return CalculationFailure(calculated);
    if (p == 0)
        return HUX_SUCCESS;
    if (p == 0xFFFF)
        return kReadFailure;
    UINT16 stored = 0;
    if (_HuxReadEepromBuffer16(Handle, p + 1u, Buffer, Count, &stored) != 0)
        return kReadFailure;
    // Here the CRC takes the low byte and the high byte is 0, the reverse of the firmware area:
    // CRC 0x5A is stored as 0x005A.
    if (Update)
        return _HuxWriteEepromBuffer16(Handle, p + 1u, Buffer, Count, crc) != 0 ? 0xC86A200Cu : HUX_SUCCESS;
    return stored != crc ? HUX_MANAGEABILITY_CRC_MISMATCH : HUX_SUCCESS;
}

// ---- ASF2 area -----------------------------------------------------------------------------

HUX_STATUS _HuxCalculateEepromAsf2Crc(HUX_ADAPTER_HANDLE Handle, UINT16* Buffer, UINT32 Count, UINT32 PointerWord,
                                      UINT8* Crc, UINT16* Pointer) {
    UINT32 eeprom_size = 0;
    (void)HuxGetEepromSize(Handle, &eeprom_size);
    const UINT32 limit = Buffer != nullptr ? Count : eeprom_size;
    if (limit <= 510 || Crc == nullptr || Pointer == nullptr)
        return HUX_INVALID_PARAMETER;
    UINT16 p = 0;
    HUX_STATUS status = HUX_SUCCESS;
    // With an image the pointer comes from the image whatever PointerWord is; the flash is
    // consulted only when working on the device.
    if (Buffer != nullptr || PointerWord < eeprom_size) {
        status = _HuxReadEepromBuffer16(Handle, PointerWord, Buffer, Count, &p);
    } else {
        // Beyond the EEPROM the pointer is kept in the flash.
        UINT32 flash_size = 0;
        (void)HuxGetFlashSize(Handle, &flash_size);
        if (PointerWord >= flash_size)
            return HUX_INVALID_PARAMETER;
        status = HuxReadFlash16(Handle, PointerWord * 2u, &p);
        // A pointer kept in the flash that reaches past the limit points at
        // nothing.
        if (p >= limit)
            p = 0;
    }
    *Pointer = p;
    // The status is passed on because a failed pointer read can leave p at 0. A PointerWord past
    // the image thus comes back as an error, not as an absent area.
    if (p == 0 || p == 0xFFFF)
        return status;
    UINT16 first = 0;
    if (_HuxReadEepromBuffer16(Handle, p, Buffer, Count, &first) != 0)
        return HUX_MANAGEABILITY_CRC_FAILED;
    // The first word holds the CRC in its high byte and the length in its low byte, and the length
    // counts that word. 0x5A10 means CRC 0x5A over the 16 words p to p + 15.
    const UINT32 length = first & 0xFFu;
    UINT8 crc = 0;
    for (UINT32 i = 0; i < length; ++i) {
        UINT16 word = 0;
        (void)_HuxReadEepromBuffer16(Handle, p + i, Buffer, Count, &word);
        // Without this the CRC would depend on its own stored value and change with each update.
        if (i == 0)
            word = static_cast<UINT16>(word & 0x00FFu); // the CRC's own byte counts as 0
        crc = FeedWord(crc, word);
    }
    *Crc = crc;
    return HUX_SUCCESS;
}

HUX_STATUS _HuxEvaluateEepromAsf2Crc(HUX_ADAPTER_HANDLE Handle, UINT16* Buffer, UINT32 Count, UINT32 PointerWord,
                                     BOOLEAN Update) {
    UINT8 crc = 0;
    UINT16 p = 0;
    const HUX_STATUS calculated = _HuxCalculateEepromAsf2Crc(Handle, Buffer, Count, PointerWord, &crc, &p);
    if (calculated != 0)
        return CalculationFailure(calculated);
    if (p == 0)
        return HUX_SUCCESS;
    if (p == 0xFFFF)
        return kReadFailure;
    UINT16 stored = 0;
    if (_HuxReadEepromBuffer16(Handle, p, Buffer, Count, &stored) != 0)
        return kReadFailure;
    if (Update) {
        // The low byte is the area's length and must survive the update: CRC 0x3C over a stored
        // 0x5A10 gives 0x3C10.
        const UINT16 value = static_cast<UINT16>(crc << 8 | (stored & 0xFFu));
        return _HuxWriteEepromBuffer16(Handle, p, Buffer, Count, value) != 0 ? 0xC86A200Cu : HUX_SUCCESS;
    }
    return (stored >> 8) != crc ? HUX_MANAGEABILITY_CRC_MISMATCH : HUX_SUCCESS;
}

// Sums the byte-swapped words 256 to 400 and the 92 words from Start, modulo 65536, and returns
// the negated sum, so that the words and the checksum add up to 0. A sum of 0x1234 gives 0xEDCC.
// The size check covers only the fixed block; the caller must check Start.
HUX_STATUS _HuxCalculateEepromAsf2Checksum(HUX_ADAPTER_HANDLE Handle, UINT16* Buffer, UINT32 Count, UINT32 Start,
                                           UINT16* Checksum) {
    const UINT32 size = SizeOf(Handle, Buffer, Count);
    if (size < 496 || Checksum == nullptr)
        return HUX_INVALID_PARAMETER;
    UINT16 sum = 0;
    auto add = [&](UINT32 first, UINT32 last) {
        for (UINT32 i = first; i <= last; ++i) {
            UINT16 word = 0;
            (void)_HuxReadEepromBuffer16(Handle, i, Buffer, Count, &word);
            sum = static_cast<UINT16>(sum + Swap(word));
        }
    };
    add(256, 400);
    add(Start, Start + 91u);
    *Checksum = static_cast<UINT16>(0u - sum);
    return HUX_SUCCESS;
}

// The two unnamed arguments are ignored: the area's position always comes from word 0xF8.
HUX_STATUS _HuxEvaluateEepromAsf2Checksum(HUX_ADAPTER_HANDLE Handle, UINT16* Buffer, UINT32 Count, UINT32, UINT32,
                                          BOOLEAN Update) {
    UINT16 raw = 0;
    if (_HuxReadEepromBuffer16(Handle, 0xF8, Buffer, Count, &raw) != 0)
        return kReadFailure;
    if (raw == 0)
        return HUX_SUCCESS;
    if (raw == 0xFFFF)
        return kReadFailure;
    // The pointer is stored with its bytes swapped: a raw 0x0002 means word 0x0200. The tests for
    // 0 and 0xFFFF can come first because swapping changes neither.
    const UINT32 p = Swap(raw);
    if (SizeOf(Handle, Buffer, Count) < p + 92u)
        return 0xC86A200Au;
    UINT16 checksum = 0;
    if (_HuxCalculateEepromAsf2Checksum(Handle, Buffer, Count, p, &checksum) != 0)
        return HUX_MANAGEABILITY_CRC_FAILED;
    // The checksum follows the 92 summed words, outside the sum, and is stored byte-swapped like
    // them.
    if (Update)
        return _HuxWriteEepromBuffer16(Handle, p + 92u, Buffer, Count, Swap(checksum));
    UINT16 stored = 0;
    const HUX_STATUS status = _HuxReadEepromBuffer16(Handle, p + 92u, Buffer, Count, &stored);
    if (stored != Swap(checksum))
        return HUX_ASF2_CHECKSUM_MISMATCH;
    return status;
}

// ---- ASF1 area -----------------------------------------------------------------------------

HUX_STATUS _HuxCalculateEepromAsf1Crc(HUX_ADAPTER_HANDLE Handle, UINT16* Buffer, UINT32 Count, UINT32 StartByte,
                                      UINT8* Crc) {
    const UINT32 size = SizeOf(Handle, Buffer, Count);
    if (size < 256 || Crc == nullptr)
        return HUX_INVALID_PARAMETER;
    constexpr UINT32 kBytes = 367;
    UINT8 crc = 0;
    // StartByte is a byte address, halved to get the word. The odd count of 367 takes 183 whole
    // words and the low byte of one more: from 0x200, words 0x100 to 0x1B7.
    for (UINT32 a = StartByte; a < StartByte + kBytes; a += 2) {
        UINT16 word = 0;
        (void)_HuxReadEepromBuffer16(Handle, a / 2, Buffer, Count, &word);
        crc = _HuxCrc8Update(crc, static_cast<UINT8>(word));
        // Leaves out the high byte of the last word, which would be a 368th byte.
        if (a + 1 != StartByte + kBytes)
            crc = _HuxCrc8Update(crc, static_cast<UINT8>(word >> 8));
    }
    *Crc = crc;
    return HUX_SUCCESS;
}

HUX_STATUS _HuxEvaluateEepromAsf1Crc(HUX_ADAPTER_HANDLE Handle, UINT16* Buffer, UINT32 Count, UINT16 CrcWord,
                                     UINT32 StartByte, BOOLEAN Update) {
    UINT16 stored = 0;
    HUX_STATUS status = _HuxReadEepromBuffer16(Handle, CrcWord, Buffer, Count, &stored);
    if (status != 0)
        return status;
    UINT8 crc = 0;
    status = _HuxCalculateEepromAsf1Crc(Handle, Buffer, Count, StartByte, &crc);
    if (status != 0)
        return status;
    // Only the high byte of CrcWord belongs to the CRC; the low byte is written back as it was
    // read.
    if (Update)
        return _HuxWriteEepromBuffer16(Handle, CrcWord, Buffer, Count,
                                       static_cast<UINT16>(crc << 8 | (stored & 0xFFu)));
    return (stored >> 8) != crc ? HUX_ASF1_CRC_MISMATCH : HUX_SUCCESS;
}

// ---- size by aliasing ----------------------------------------------------------------------

void _HuxGenericDetectEepromSize(HUX_ADAPTER_STRUCTURE* Adapter, UINT32* SizeInWords) {
    HuxMaskedDebugPrint(0x50200, "Entering _HuxGenericDetectEepromSize\n");
    constexpr UINT16 kMarker = 0xA5A5;
    // Kept because SizeInWords is overwritten with each candidate during the probing.
    const UINT32 known = Adapter->EepromInfo.SizeInWords;
    bool unmarked_before = false;
    UINT32 candidate = 0x8000;
    // The candidates run from 0x8000 words down to 0x80, halving each round.
    for (int round = 0; round < 9; ++round) {
        HuxMaskedDebugPrint(0x40000, "Testing for a %d word EEPROM\n", static_cast<int>(candidate));
        Adapter->EepromInfo.SizeInWords = candidate;
        UINT16 saved = 0;
        (void)HuxReadEeprom16(Adapter, candidate - 1, &saved);
        const bool marked = HuxWriteEeprom16(Adapter, candidate - 1, kMarker) == 0;
        // Relies on addresses past the end wrapping round. On a 0x2000-word EEPROM the marker
        // written at 0x7FFF lands at 0x1FFF; it is seen at 0x7FFF, 0x3FFF and 0x1FFF but not at
        // 0x0FFF, so n is 0x1000 and the size 2 * n = 0x2000.
        for (UINT32 n = candidate; n >= 32; n /= 2) {
            UINT16 value = 0;
            (void)HuxReadEeprom16(Adapter, n - 1, &value);
            if (value != kMarker) {
                Adapter->EepromInfo.SizeInWords = 2 * n;
                HuxMaskedDebugPrint(0x40000, "Size is %d word\n", static_cast<int>(2 * n));
                break;
            }
            if (n < 64)
                break;
        }
        // The saved word goes back where the marker landed; a marker that
        // was not written overwrote nothing.
        if (marked)
            (void)HuxWriteEeprom16(Adapter, Adapter->EepromInfo.SizeInWords - 1, saved);
        // A marker seen only at the candidate's own last word says the EEPROM
        // holds at least the candidate; whether it holds more only a larger
        // candidate's marker could tell. When none of theirs took (a last
        // word that ignores writes), the size is not found: it stays the one
        // known before unless that is less than the candidate.
        if (marked && unmarked_before && Adapter->EepromInfo.SizeInWords == candidate && known > candidate) {
            HuxMaskedDebugPrint(0x40000, "Size not found, keeping %d words\n", static_cast<int>(known));
            Adapter->EepromInfo.SizeInWords = known;
            break;
        }
        // A size above the candidate can only be twice it, meaning the marker was not seen even
        // where it was written; the next smaller candidate is then tried.
        if (Adapter->EepromInfo.SizeInWords <= candidate)
            break;
        unmarked_before = unmarked_before || !marked;
        candidate /= 2;
    }
    if (SizeInWords != nullptr)
        *SizeInWords = Adapter->EepromInfo.SizeInWords;
}

HUX_STATUS _HuxCompareFlashModuleWords(HUX_ADAPTER_HANDLE Handle, HUX_FLASH_MODULES Module, const UINT16* Words,
                                       UINT32 Count, UINT32* Difference, UINT16* FlashWord) {
    // The limit on Count keeps 2 * Count within 32 bits; at 0x7FFFFFFF it is 0xFFFFFFFE.
    if (Words == nullptr || Difference == nullptr || FlashWord == nullptr || Count > 0x7FFFFFFFu)
        return HUX_INVALID_PARAMETER;
    auto* bytes = static_cast<UINT8*>(HUX_ALLOC(2 * Count));
    // An allocation of 0 bytes may give null, which is no failure when there is nothing to
    // compare.
    if (bytes == nullptr && Count != 0)
        return HUX_RESOURCE_ALLOCATION_FAILED;
    const HUX_STATUS status = Count == 0 ? HUX_SUCCESS : HuxReadFlashModule(Handle, Module, 0, bytes, 2 * Count);
    *Difference = Count;
    // *Difference equal to Count means no word differed, but it has that value after a failed read
    // too, so the caller must check the status first. *FlashWord is set only when a difference is
    // found.
    if (status == HUX_SUCCESS) {
        for (UINT32 w = 0; w < Count; ++w) {
            // The module's bytes are paired low byte first: 0x34, 0x12 make 0x1234.
            const auto flash = static_cast<UINT16>(bytes[2 * w] | bytes[2 * w + 1] << 8);
            if (flash != Words[w]) {
                *Difference = w;
                *FlashWord = flash;
                break;
            }
        }
    }
    HUX_FREE(bytes);
    return status;
}
