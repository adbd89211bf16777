// EEPROM helpers of the access core that the hardware modules reuse: word
// access on a caller's image or on the live EEPROM, the CRC-8 of the
// manageability areas, the evaluate-or-update routines of the firmware,
// sideband, ASF2 and ASF1 CRCs and of the ASF2 checksum, and the EEPROM size
// detection by address aliasing.
//
// An image is an array of words in CPU order, word i being NVM word i, with
// its length in words (Count); without an image (Buffer NULL) the routines
// use the public word calls and the EEPROM size. "Evaluate" with Update TRUE
// recomputes the check value and stores it; with Update FALSE it compares.
#pragma once

#include <array>

#include "types/hux_adapter.h"

#define HUX_MANAGEABILITY_CRC_FAILED 0xC86A202Au
#define HUX_ASF1_CRC_MISMATCH 0xC86A202Bu
#define HUX_ASF2_CHECKSUM_MISMATCH 0xC86A202Cu
#define HUX_MANAGEABILITY_CRC_MISMATCH 0xC86A202Du
#define HUX_FIRMWARE_CRC_MISMATCH 0xC86A2042u

// The CRC-8 with polynomial 0x07, initial value 0, no reflection and no
// final XOR: crc = table[crc ^ byte].
extern const std::array<UINT8, 256> Global_CrcTable;
UINT8 _HuxCrc8Update(UINT8 Crc, UINT8 Byte);

HUX_STATUS _HuxReadEepromBuffer16(HUX_ADAPTER_HANDLE Handle, UINT32 Index, UINT16* Buffer, UINT32 Count, UINT16* Value);
HUX_STATUS _HuxWriteEepromBuffer16(HUX_ADAPTER_HANDLE Handle, UINT32 Index, UINT16* Buffer, UINT32 Count, UINT16 Value);

HUX_STATUS _HuxCalculateEepromFwCrc(HUX_ADAPTER_HANDLE Handle, UINT16* Buffer, UINT32 Count, UINT16 Start, UINT8* Crc,
                                    UINT16* CrcWord);
HUX_STATUS _HuxEvaluateEepromFwCrc(HUX_ADAPTER_HANDLE Handle, UINT16* Buffer, UINT32 Count, UINT16 Start,
                                   BOOLEAN Update);
HUX_STATUS _HuxCalculateEepromSidebandCrc(HUX_ADAPTER_HANDLE Handle, UINT16* Buffer, UINT32 Count, UINT16 PointerWord,
                                          UINT8* Crc, UINT16* Pointer);
HUX_STATUS _HuxEvaluateEepromSidebandCrc(HUX_ADAPTER_HANDLE Handle, UINT16* Buffer, UINT32 Count, UINT16 PointerWord,
                                         BOOLEAN Update);
HUX_STATUS _HuxCalculateEepromAsf2Crc(HUX_ADAPTER_HANDLE Handle, UINT16* Buffer, UINT32 Count, UINT32 PointerWord,
                                      UINT8* Crc, UINT16* Pointer);
HUX_STATUS _HuxEvaluateEepromAsf2Crc(HUX_ADAPTER_HANDLE Handle, UINT16* Buffer, UINT32 Count, UINT32 PointerWord,
                                     BOOLEAN Update);
HUX_STATUS _HuxCalculateEepromAsf2Checksum(HUX_ADAPTER_HANDLE Handle, UINT16* Buffer, UINT32 Count, UINT32 Start,
                                           UINT16* Checksum);
// The two middle arguments are not used (callers pass the ASF1 word and
// start byte).
HUX_STATUS _HuxEvaluateEepromAsf2Checksum(HUX_ADAPTER_HANDLE Handle, UINT16* Buffer, UINT32 Count, UINT32, UINT32,
                                          BOOLEAN Update);
HUX_STATUS _HuxCalculateEepromAsf1Crc(HUX_ADAPTER_HANDLE Handle, UINT16* Buffer, UINT32 Count, UINT32 StartByte,
                                      UINT8* Crc);
HUX_STATUS _HuxEvaluateEepromAsf1Crc(HUX_ADAPTER_HANDLE Handle, UINT16* Buffer, UINT32 Count, UINT16 CrcWord,
                                     UINT32 StartByte, BOOLEAN Update);

// Finds the size of an EEPROM that does not report it: a marker written at
// the last word of a large candidate lands, on a smaller part, at the last
// word of the real size. Leaves EepromInfo.SizeInWords at the size found.
void _HuxGenericDetectEepromSize(HUX_ADAPTER_STRUCTURE* Adapter, UINT32* SizeInWords);

// After an NVM commit into flash: reads the first Count words of a flash
// module back (each word's low byte first) and compares them with Words.
// *Difference is the first word that differs, with the flash's value in
// *FlashWord, or Count when every word matches. A read that cannot be made
// answers its failure, and the caller cannot tell then.
HUX_STATUS _HuxCompareFlashModuleWords(HUX_ADAPTER_HANDLE Handle, HUX_FLASH_MODULES Module, const UINT16* Words,
                                       UINT32 Count, UINT32* Difference, UINT16* FlashWord);
