// The access core's flash engine beside the flash chip table (devicegen_i.h):
// identification of serial chips by the JEDEC command and the three older
// id commands, of parallel chips by the three-cycle id command, the copy of
// a chip row into the adapter; the bit-banged serial (SPI) engine over four
// lines of MAC registers (line primitives, command framing, status register,
// byte and image reads, Atmel-style page programming and SST-style word
// programming, sector, range and whole-chip erase); and the window
// accesses of a memory-mapped flash.
//
// The serial lines are named by the adapter's FlashInfo.SerialFlashOffsets:
// a set Cs bit deselects the chip, a set Sck bit is clock high. Bits go to
// and from the chip most significant first; addresses are 24 bits. Reading
// after a command samples the first bit without a clock pulse (the chip
// drives it after the last command clock) and every further bit after one.
#pragma once

#include "types/hux_adapter.h"

#define HUX_FLASH_WRITE_FAILED 0xC86A2051u
#define HUX_FLASH_NOT_PRESENT 0xC86A200Du

// ---- identification ----------------------------------------------------------------------

// Reads 16 bits from a selected chip after an id command.
void _HuxSerialGetFlashIdGeneric(HUX_ADAPTER_STRUCTURE* Adapter, UINT16* FlashId);
// TRUE when the chip answering the JEDEC command (or, for the legacy form,
// one of the three older commands) is in the table; the id, size and row go
// to the outputs. FALSE also for a NULL output.
BOOLEAN _HuxSerialGetFlashIdAndSizeJedec(HUX_ADAPTER_STRUCTURE* Adapter, UINT32* FlashSize, UINT16* FlashId,
                                         const HUX_FLASH_CHIP_INFORMATION** ChipInfo);
BOOLEAN _HuxSerialGetFlashIdAndSizeLegacy(HUX_ADAPTER_STRUCTURE* Adapter, UINT32* FlashSize, UINT16* FlashId,
                                          const HUX_FLASH_CHIP_INFORMATION** ChipInfo);
// Full serial identification: 0 with the row copied into FlashInfo;
// 0xC86A200D for an unknown part (a plausible raw id is kept).
HUX_STATUS _HuxSerialGetFlashInformation(HUX_ADAPTER_STRUCTURE* Adapter);
// Copies a chip row and size into FlashInfo (the usable size is left to the
// module) and unprotects a chip that needs it; 1 for a NULL argument.
HUX_STATUS _HuxSerialPopulateFlashInformation(HUX_ADAPTER_STRUCTURE* Adapter,
                                              const HUX_FLASH_CHIP_INFORMATION* ChipInfo, UINT32 FlashSize);
// Parallel identification through the flash byte slots; 1 for a NULL output.
HUX_STATUS _HuxGetFlashIdAndSize(HUX_ADAPTER_HANDLE Handle, UINT32* FlashSize, UINT16* FlashId);

// ---- serial line primitives (no handle check) ----------------------------------------------

void _HuxSerialFlashSetCS(HUX_ADAPTER_STRUCTURE* Adapter, UINT32 Value);
void _HuxSerialFlashSetSI(HUX_ADAPTER_STRUCTURE* Adapter, UINT32 Value);
void _HuxSerialFlashRaiseClock(HUX_ADAPTER_STRUCTURE* Adapter);
void _HuxSerialFlashLowerClock(HUX_ADAPTER_STRUCTURE* Adapter);
UINT8 _HuxSerialFlashGetSO(HUX_ADAPTER_STRUCTURE* Adapter);
void _HuxSerialFlashClockOutBit(HUX_ADAPTER_STRUCTURE* Adapter, UINT32 Bit);
UINT8 _HuxSerialFlashClockInBit(HUX_ADAPTER_STRUCTURE* Adapter);
void _HuxSerialFlashClockOutCommand(HUX_ADAPTER_STRUCTURE* Adapter, UINT8 Byte);
void _HuxSerialFlashWriteEnable(HUX_ADAPTER_STRUCTURE* Adapter);
void _HuxSerialFlashWriteDisable(HUX_ADAPTER_STRUCTURE* Adapter);
UINT8 _HuxSerialFlashReadStatusRegister(HUX_ADAPTER_STRUCTURE* Adapter);

// ---- serial table operations ---------------------------------------------------------------

HUX_STATUS HuxSerialReadFlash8(HUX_ADAPTER_HANDLE Handle, UINT32 ByteIndex, UINT8* Value);
HUX_STATUS HuxSerialReadFlash16(HUX_ADAPTER_HANDLE Handle, UINT32 ByteIndex, UINT16* Value);
HUX_STATUS HuxSerialReadFlash32(HUX_ADAPTER_HANDLE Handle, UINT32 ByteIndex, UINT32* Value);
HUX_STATUS HuxSerialWriteFlash8(HUX_ADAPTER_HANDLE Handle, UINT32 ByteIndex, UINT8 Value);
HUX_STATUS HuxSerialWriteFlash16(HUX_ADAPTER_HANDLE Handle, UINT32 ByteIndex, UINT16 Value);
HUX_STATUS HuxSerialWriteFlash32(HUX_ADAPTER_HANDLE Handle, UINT32 ByteIndex, UINT32 Value);
HUX_STATUS HuxSerialReadFlashImageFromOffset(HUX_ADAPTER_HANDLE Handle, UINT32 Length, UINT8* Buffer, UINT32 Offset,
                                             HUX_WRITE_FLASH_CALLBACK Callback, UINT32 StartPercent);
HUX_STATUS HuxSerialReadFlashImage(HUX_ADAPTER_HANDLE Handle, UINT32 Length, UINT8* Buffer);
HUX_STATUS _HuxSerialFlashWriteStatusRegister(HUX_ADAPTER_HANDLE Handle, BOOLEAN Enable);
HUX_STATUS _HuxEraseFlashSectors(HUX_ADAPTER_STRUCTURE* Adapter, UINT32 Length, UINT8 Opcode, UINT32 SectorSize);
HUX_STATUS HuxEraseFlashSectorRange(HUX_ADAPTER_HANDLE Handle, UINT32 Offset, UINT32 Length);
HUX_STATUS _HuxSerialEraseFlashRegion(HUX_ADAPTER_HANDLE Handle, UINT32 RegionOffset, UINT32 RegionSize);
HUX_STATUS HuxEraseSectorsForImage(HUX_ADAPTER_HANDLE Handle, UINT32 Length);
HUX_STATUS _HuxSerialEraseFlashImage(HUX_ADAPTER_HANDLE Handle);
HUX_STATUS _HuxAtmelSerialWriteFlashFirst8(HUX_ADAPTER_HANDLE Handle, UINT32 Address, UINT8 Value);
HUX_STATUS _HuxAtmelSerialWriteFlashNext8(HUX_ADAPTER_STRUCTURE* Adapter, UINT8 Value);
HUX_STATUS _HuxSstSerialWriteFlashFirst8(HUX_ADAPTER_HANDLE Handle, UINT32 Address, UINT16 Data);
HUX_STATUS _HuxSstSerialWriteFlashNext8(HUX_ADAPTER_STRUCTURE* Adapter, UINT16 Data);
HUX_STATUS _HuxAtmelSerialFlashWriteImage(HUX_ADAPTER_HANDLE Handle, UINT8* Image, UINT32 Length, UINT32 Offset,
                                          HUX_WRITE_FLASH_CALLBACK Callback);
HUX_STATUS _HuxSstSerialFlashWriteImage(HUX_ADAPTER_HANDLE Handle, UINT8* Image, UINT32 Length, UINT32 Offset,
                                        HUX_WRITE_FLASH_CALLBACK Callback);

// ---- the memory-mapped window --------------------------------------------------------------
//
// 0xC86A2001 for an invalid handle; 1 for a NULL output, an unmapped window
// or an access reaching the flash size; else 0. Writes wait 2 microseconds
// first.

HUX_STATUS HuxMemReadFlash8(HUX_ADAPTER_HANDLE Handle, UINT32 ByteIndex, UINT8* Value);
HUX_STATUS HuxMemReadFlash16(HUX_ADAPTER_HANDLE Handle, UINT32 ByteIndex, UINT16* Value);
HUX_STATUS HuxMemReadFlash32(HUX_ADAPTER_HANDLE Handle, UINT32 ByteIndex, UINT32* Value);
HUX_STATUS HuxMemWriteFlash8(HUX_ADAPTER_HANDLE Handle, UINT32 ByteIndex, UINT8 Value);
HUX_STATUS HuxMemWriteFlash16(HUX_ADAPTER_HANDLE Handle, UINT32 ByteIndex, UINT16 Value);
HUX_STATUS HuxMemWriteFlash32(HUX_ADAPTER_HANDLE Handle, UINT32 ByteIndex, UINT32 Value);

// The region erase of a flash without one: erases nothing, answers a
// timeout.
HUX_STATUS _HuxGenericEraseFlashRegion(HUX_ADAPTER_HANDLE Handle, UINT32 RegionOffset, UINT32 RegionSize);
