// The 100-megabit family's Microwire NVM, bit-banged through CSR 0x0E:
// sizing by the part's dummy zero, word reads and writes, the family
// checksum in the last word (all words sum to 0xBABA), image writes, the
// station address and the ASF manageability answers.
#include "fennic_i.h"

#include "core/huxeeprom.h"

using namespace hux_fennic;

namespace {

// Talks to the serial NVM by switching its clock, select and data lines one at a time through a
// single control register. An instruction follows a fixed frame: set up the lines, select the part
// afresh, shift out opcode and address, move the data, then deselect. The address width depends on
// the part's size, so sizing has to come before a word can be addressed properly. Single-word
// writes are read back, the checksum is built on the word reads, and image writes go through the
// core's calls and finish with the checksum update.
constexpr UINT8 kSk = 0x01, kCs = 0x02, kDi = 0x04, kDo = 0x08;
constexpr UINT32 kNvmMask = 0x100;
constexpr UINT16 kChecksumSum = 0xBABA;
// Both are three bits long, a start bit followed by two opcode bits: 110 reads and 101 writes.
constexpr UINT16 kReadOpcode = 0x6, kWriteOpcode = 0x5;
// Each try waits twice for 5 microseconds, so the limit comes to at least 2 seconds.
constexpr UINT32 kDoneTries = 200000;
constexpr UINT32 kAsfCrcWord = 0xF7, kAsfAreaStart = 0x80;

UINT8 ReadLines(HUX_ADAPTER_HANDLE Handle) {
    UINT8 value = 0;
    (void)HuxReadMacRegister8(Handle, kEepromControl, &value);
    return value;
}
void WriteLines(HUX_ADAPTER_HANDLE Handle, UINT8 Value) { (void)HuxWriteMacRegister8(Handle, kEepromControl, Value); }

// Six bits address 64 words and eight bits address 256. A size other than 64, including the 0 of a
// part not yet sized, gets eight bits.
UINT16 AddressBits(const HUX_PELK_INTERFACE* Pelk) { return Pelk->EepromSize == 64 ? 6 : 8; }

// The enable and disable instructions in their frame for the part's size.
void SendEnable(HUX_ADAPTER_HANDLE Handle, const HUX_PELK_INTERFACE* Pelk, bool Enable) {
    // The frame is a start bit, the opcode 00 and an address field whose top two bits are 11 to
    // enable and 00 to disable. For six address bits 0x130 is 1 00 110000, nine bits in all; for
    // eight, 0x4C0 is 1 00 11000000, eleven bits.
    if (AddressBits(Pelk) == 6)
        _HuxFennicSendToEeprom(Handle, Enable ? 0x130 : 0x10F, 9);
    else
        _HuxFennicSendToEeprom(Handle, Enable ? 0x4C0 : 0x43C, 11);
}

HUX_ADAPTER_STRUCTURE* Resolve(HUX_ADAPTER_HANDLE Handle) {
    // An invalid handle becomes null, so callers have one pointer to test.
    return _HuxIsHandleValid(Handle) ? _HuxHandleToStructurePtr(Handle) : nullptr;
}

// One word off the part (the caller checked the index).
UINT16 ReadWord(HUX_ADAPTER_HANDLE Handle, const HUX_PELK_INTERFACE* Pelk, UINT32 Index) {
    _HuxFennicSetupEeprom(Handle);
    _HuxFennicStandByEeprom(Handle);
    _HuxFennicSendToEeprom(Handle, kReadOpcode, 3);
    _HuxFennicSendToEeprom(Handle, static_cast<UINT16>(Index), AddressBits(Pelk));
    // The register is read once here for the state of the other lines, which the loop then carries
    // along while it toggles the clock.
    UINT8 lines = ReadLines(Handle);
    UINT16 word = 0;
    for (int bit = 0; bit < 16; ++bit) {
        lines = static_cast<UINT8>(lines | kSk);
        WriteLines(Handle, lines);
        HuxDelayMicroseconds(5);
        lines = ReadLines(Handle);
        // The part sends the highest bit first, so each new bit enters at the bottom and pushes
        // the earlier ones up. The line is sampled while the clock is high.
        word = static_cast<UINT16>(word << 1 | ((lines & kDo) ? 1 : 0));
        HuxDelayMicroseconds(5);
        lines = static_cast<UINT8>(lines & ~kSk);
        WriteLines(Handle, lines);
        HuxDelayMicroseconds(5);
    }
    _HuxFennicCleanupEeprom(Handle);
    return word;
}

} // namespace

// ---- the bit routines -------------------------------------------------------------------------------

void _HuxFennicSetupEeprom(HUX_ADAPTER_HANDLE Handle) {
    // The mask 0xF2 keeps chip select and the upper four bits and drops the clock and both data
    // lines, so the frame starts with the clock low.
    WriteLines(Handle, static_cast<UINT8>(ReadLines(Handle) & 0xF2u));
}

void _HuxFennicStandByEeprom(HUX_ADAPTER_HANDLE Handle) {
    // Dropping chip select ends the instruction before, and raising it again makes the part wait
    // for a new start bit. Without this pause two instructions would run together.
    UINT8 lines = static_cast<UINT8>(ReadLines(Handle) & ~kCs);
    WriteLines(Handle, lines);
    HuxDelayMicroseconds(10);
    lines = static_cast<UINT8>(lines | kCs);
    WriteLines(Handle, lines);
}

void _HuxFennicClockEeprom(HUX_ADAPTER_HANDLE Handle) {
    // One full clock pulse, high and then low for 5 microseconds each. The other lines keep their
    // state because the register is read first.
    UINT8 lines = static_cast<UINT8>(ReadLines(Handle) | kSk);
    WriteLines(Handle, lines);
    HuxDelayMicroseconds(5);
    lines = static_cast<UINT8>(lines & ~kSk);
    WriteLines(Handle, lines);
    HuxDelayMicroseconds(5);
}

void _HuxFennicRaiseClock(HUX_ADAPTER_HANDLE Handle) { WriteLines(Handle, 1); }
void _HuxFennicLowerClock(HUX_ADAPTER_HANDLE Handle) { WriteLines(Handle, 0); }

void _HuxFennicSendToEeprom(HUX_ADAPTER_HANDLE Handle, UINT16 Data, UINT16 Count) {
    // The bits are moved to the top of the word so that bit 15 is always the next one to go out.
    // Opcode 0x6 with Count 3 becomes 0xC000 and leaves as 1, 1, 0. Count must not exceed 16.
    UINT16 bits = static_cast<UINT16>(Data << (16 - Count));
    for (UINT16 i = 0; i < Count; ++i) {
        UINT8 lines = ReadLines(Handle);
        lines = (bits & 0x8000u) ? static_cast<UINT8>(lines | kDi) : static_cast<UINT8>(lines & ~kDi);
        // The data line has to settle before the clock rises, since the part takes the bit on the
        // rising edge.
        WriteLines(Handle, lines);
        HuxDelayMicroseconds(5);
        _HuxFennicClockEeprom(Handle);
        bits = static_cast<UINT16>(bits << 1);
    }
}

UINT16 _HuxFennicShiftInBits(HUX_ADAPTER_HANDLE Handle) {
    UINT8 lines = static_cast<UINT8>(ReadLines(Handle) & ~(kDi | kDo));
    UINT16 word = 0;
    for (int bit = 0; bit < 16; ++bit) {
        _HuxFennicRaiseClock(Handle);
        HuxDelayMicroseconds(5);
        lines = ReadLines(Handle);
        word = static_cast<UINT16>(word << 1 | ((lines & kDo) ? 1 : 0));
        lines = static_cast<UINT8>(lines & ~kDi);
        HuxDelayMicroseconds(5);
        _HuxFennicLowerClock(Handle);
        HuxDelayMicroseconds(5);
    }
    return word;
}

void _HuxFennicCleanupEeprom(HUX_ADAPTER_HANDLE Handle) {
    // The mask 0xF9 drops chip select and data in, and the extra clock pulse then goes to a part
    // that is no longer selected.
    WriteLines(Handle, static_cast<UINT8>(ReadLines(Handle) & 0xF9u));
    _HuxFennicClockEeprom(Handle);
}

BOOLEAN _HuxFennicWaitForCommandDone(HUX_ADAPTER_HANDLE Handle) {
    // A Microwire part shows on its data output whether it is still programming, but only once it
    // has been deselected and selected again. Low means busy and high means done.
    _HuxFennicStandByEeprom(Handle);
    for (UINT32 attempt = 0; attempt < kDoneTries; ++attempt) {
        HuxDelayMicroseconds(5);
        if (ReadLines(Handle) & kDo)
            return TRUE;
        HuxDelayMicroseconds(5);
    }
    return FALSE;
}

// ---- sizing, words and the checksum ---------------------------------------------------------------

namespace {

// An adapter opened without the NVM flag has not sized its part: the first
// read or checksum sizes it, so that the address goes out in as many bits
// as the part takes (8 bits to a 6-bit part read another word) and the
// checksum is summed over the part's words (over none it would answer the
// bare 0xBABA).
void SizeOnFirstUse(HUX_ADAPTER_HANDLE Handle, HUX_PELK_INTERFACE* pelk) {
    // A size already known is kept. If the sizing fails, the size stays 0 and the next use tries
    // again.
    if (pelk->EepromSize != 0)
        return;
    UINT32 size = 0;
    if (_HuxFennicGetEepromSize(Handle, &size) == HUX_SUCCESS)
        pelk->EepromSize = static_cast<UINT16>(size);
}

} // namespace

HUX_STATUS _HuxFennicGetEepromSize(HUX_ADAPTER_HANDLE Handle, UINT32* Size) {
    if (Size == nullptr)
        return HUX_INVALID_PARAMETER;
    // The size doubles with each address bit clocked out: six bits give 64 and eight give 256.
    // Zeros are sent, so the word addressed is word 0.
    UINT32 size = 1;
    _HuxFennicSetupEeprom(Handle);
    _HuxFennicStandByEeprom(Handle);
    _HuxFennicSendToEeprom(Handle, kReadOpcode, 3);
    UINT8 lines = ReadLines(Handle);
    // The part drives a dummy 0 once it has its last address bit.
    do {
        size <<= 1;
        WriteLines(Handle, static_cast<UINT8>(lines & ~kDi));
        HuxDelayMicroseconds(5);
        _HuxFennicClockEeprom(Handle);
        lines = ReadLines(Handle);
    } while ((lines & kDo) != 0 && size <= 256);
    // If the dummy zero never comes, the loop ends at 512 and the answer is cut to 256, so a
    // missing part is reported as 256 words.
    if (size > 256)
        size = 256;
    (void)_HuxFennicShiftInBits(Handle);
    _HuxFennicCleanupEeprom(Handle);
    *Size = size;
    return HUX_SUCCESS;
}

HUX_STATUS _HuxFennicReadEeprom16(HUX_ADAPTER_HANDLE Handle, UINT32 Index, UINT16* Value) {
    HUX_PELK_INTERFACE* pelk = FennicInterfaceOf(Resolve(Handle));
    if (Value == nullptr || pelk == nullptr)
        return HUX_INVALID_PARAMETER;
    SizeOnFirstUse(Handle, pelk);
    // The range is checked when the size is known: with 64 words, index 63 is read and 64 refused.
    // With the size still 0 the check is passed over and the address goes out in eight bits.
    if (pelk->EepromSize != 0 && Index > static_cast<UINT32>(pelk->EepromSize - 1))
        return kEepromIndexBad;
    *Value = ReadWord(Handle, pelk, Index);
    return HUX_SUCCESS;
}

HUX_STATUS _HuxFennicWriteEeprom16(HUX_ADAPTER_HANDLE Handle, UINT32 Index, UINT16 Value) {
    HUX_PELK_INTERFACE* pelk = FennicInterfaceOf(Resolve(Handle));
    if (pelk == nullptr)
        return HUX_INVALID_PARAMETER;
    // Unlike the read, a write does not size the part itself; on an unsized part it is refused
    // with kEepromIndexBad.
    if (pelk->EepromSize == 0 || Index > static_cast<UINT32>(pelk->EepromSize - 1))
        return kEepromIndexBad;
    _HuxFennicSetupEeprom(Handle);
    _HuxFennicStandByEeprom(Handle);
    // The part ignores write instructions until it has been enabled, and it stays enabled until
    // told otherwise. The disable further down therefore runs whether or not the programming
    // finished.
    SendEnable(Handle, pelk, true);
    _HuxFennicStandByEeprom(Handle);
    (void)_HuxFennicWaitForCommandDone(Handle);
    _HuxFennicSendToEeprom(Handle, kWriteOpcode, 3);
    _HuxFennicSendToEeprom(Handle, static_cast<UINT16>(Index), AddressBits(pelk));
    _HuxFennicSendToEeprom(Handle, Value, 16);
    // The result is kept for later because the part still has to be write-protected and released
    // before the function may return.
    const BOOLEAN programmed = _HuxFennicWaitForCommandDone(Handle);
    _HuxFennicStandByEeprom(Handle);
    SendEnable(Handle, pelk, false);
    (void)_HuxFennicWaitForCommandDone(Handle);
    _HuxFennicCleanupEeprom(Handle);
    // A part that never finished programming, or whose word did not take,
    // has failed the write.
    if (!programmed || ReadWord(Handle, pelk, Index) != Value)
        return kEepromWriteFailed;
    return HUX_SUCCESS;
}

HUX_STATUS _HuxFennicCalculateEepromChecksum(HUX_ADAPTER_HANDLE Handle, UINT16* Checksum) {
    HUX_PELK_INTERFACE* pelk = FennicInterfaceOf(Resolve(Handle));
    if (Checksum == nullptr || pelk == nullptr)
        return HUX_INVALID_PARAMETER;
    SizeOnFirstUse(Handle, pelk);
    UINT16 sum = 0;
    // The last word is left out because it holds the checksum itself. Comparing w + 1 with the
    // size, instead of w with the size less one, means that a size of 0 gives no rounds. A word
    // that cannot be read counts as 0.
    for (UINT32 w = 0; w + 1 < pelk->EepromSize; ++w) {
        UINT16 word = 0;
        (void)_HuxFennicReadEeprom16(Handle, w, &word);
        // The sum wraps at 16 bits, and so does the subtraction after the loop. A sum of 0x1234
        // gives the checksum 0xA886, since the two add up to 0xBABA.
        sum = static_cast<UINT16>(sum + word);
    }
    *Checksum = static_cast<UINT16>(kChecksumSum - sum);
    return HUX_SUCCESS;
}

HUX_STATUS _HuxFennicUpdateEepromChecksum(HUX_ADAPTER_HANDLE Handle) {
    HUX_PELK_INTERFACE* pelk = FennicInterfaceOf(Resolve(Handle));
    if (pelk == nullptr)
        return HUX_INVALID_PARAMETER;
    UINT16 checksum = 0;
    (void)_HuxFennicCalculateEepromChecksum(Handle, &checksum);
    // The calculation before this has sized the part if needed, so the last index is valid here:
    // 63 for 64 words. If the size is still 0 the write refuses the index, and that status is
    // returned.
    const HUX_STATUS written = _HuxFennicWriteEeprom16(Handle, static_cast<UINT32>(pelk->EepromSize) - 1, checksum);
    UINT16 first = 0;
    (void)_HuxFennicReadEeprom16(Handle, 0, &first);
    return written;
}

// ---- images and the station address ------------------------------------------------------------------

HUX_STATUS _HuxFennicWriteEepromImage(HUX_ADAPTER_HANDLE Handle, UINT16* Image, UINT32 ImageSize,
                                      BOOLEAN WriteMacAddress, UINT16* Current) {
    if (Resolve(Handle) == nullptr)
        return kHandleInvalid;
    if (Image == nullptr)
        return kEepromImageBad;
    UINT32 size = 0;
    (void)HuxGetEepromSize(Handle, &size);
    // The smaller of image and part sets the limit, so neither is run past its end. An unknown
    // size of 0 writes no words.
    const UINT32 count = ImageSize < size ? ImageSize : size;
    // Words 0 to 2 hold the station address, so the loop begins at word 3 unless WriteMacAddress
    // is exactly TRUE.
    for (UINT32 w = WriteMacAddress == TRUE ? 0 : 3; w < count; ++w) {
        // Current holds the part's contents as the caller knows them, with at least as many words
        // as are compared here. Equal words are skipped, which saves slow programming cycles.
        if (Current != nullptr && Current[w] == Image[w])
            continue;
        // The first word that fails ends the image, before any checksum
        // is computed over it.
        const HUX_STATUS status = HuxWriteEeprom16(Handle, w, Image[w]);
        if (status != 0)
            return status;
    }
    return HuxUpdateEepromChecksumAndCrc(Handle);
}

HUX_STATUS _HuxFennicReadAdapterMacAddress(HUX_ADAPTER_HANDLE Handle, UINT8* MacAddress) {
    if (MacAddress == nullptr)
        return HUX_INVALID_PARAMETER;
    for (UINT32 offset = 0; offset < 3; ++offset) {
        UINT16 word = 0;
        (void)HuxReadEeprom16(Handle, offset, &word);
        HuxMaskedDebugPrint(kNvmMask, "%d) offset = %d, EepromWord = %04X\n", static_cast<int>(offset),
                            static_cast<int>(offset), word);
        // The low byte of a word comes first: a word of 0x3412 gives the bytes 12 and 34.
        // MacAddress needs room for six bytes, and a word that could not be read leaves zeros.
        MacAddress[2 * offset] = static_cast<UINT8>(word);
        MacAddress[2 * offset + 1] = static_cast<UINT8>(word >> 8);
    }
    HuxMaskedDebugPrint(kNvmMask, "_HuxFennicReadAdapterMacAddress: MacAddress = %02X-%02X-%02X-%02X-%02X-%02X\n",
                        MacAddress[0], MacAddress[1], MacAddress[2], MacAddress[3], MacAddress[4], MacAddress[5]);
    return HUX_SUCCESS;
}

// ---- manageability --------------------------------------------------------------------------------------

HUX_ASF_SUPPORT _HuxFennicGetAsfEepromSupport(HUX_ADAPTER_HANDLE Handle, UINT16*, UINT32) {
    HUX_ADAPTER_STRUCTURE* adapter = Resolve(Handle);
    if (adapter == nullptr)
        return HUX_ASF_NOT_SUPPORTED;
    // This exception comes before the table lookup, so device 0x1229 up to revision 14 is refused
    // whatever its table row says.
    if (adapter->VendorInfo.Device == 0x1229 && adapter->VendorInfo.Revision <= 14)
        return HUX_ASF_NOT_SUPPORTED;
    PELK_DORNEL_LOOKUP_TABLE_ENTRY row = {};
    if (_HuxFennicLookupDeviceIdInfo(adapter->VendorInfo.Device, &row) && row.DornelVersion > 4)
        return HUX_ASF1_SUPPORTED;
    return HUX_ASF_NOT_SUPPORTED;
}

HUX_STATUS _HuxFennicEvaluateManageabilityCrcs(HUX_ADAPTER_HANDLE Handle, UINT16* Image, UINT32 ImageSize,
                                               BOOLEAN Update) {
    // An adapter without ASF has no such CRC to check or update, so it answers success and the
    // image is left as it is.
    if (_HuxFennicGetAsfEepromSupport(Handle, Image, ImageSize) != HUX_ASF1_SUPPORTED)
        return HUX_SUCCESS;
    return _HuxEvaluateEepromAsf1Crc(Handle, Image, ImageSize, kAsfCrcWord, kAsfAreaStart, Update);
}

HUX_STATUS _HuxFennicGetEepromVersion(HUX_ADAPTER_HANDLE Handle, CHAR* Version) {
    if (Handle == nullptr || Version == nullptr)
        return HUX_INVALID_PARAMETER;
    return kNotImplemented;
}
