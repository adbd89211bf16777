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

// ---- the window with ownership, range and image reads -------------------------------------
//
// The WithSemaphore accesses use the plain window routines, taking flash
// ownership (for reading, or for writing) around them unless the caller
// already holds it; a failed acquire is their answer.

HUX_STATUS HuxMemReadFlash8WithSemaphore(HUX_ADAPTER_HANDLE Handle, UINT32 ByteIndex, UINT8* Value);
HUX_STATUS HuxMemReadFlash16WithSemaphore(HUX_ADAPTER_HANDLE Handle, UINT32 ByteIndex, UINT16* Value);
HUX_STATUS HuxMemReadFlash32WithSemaphore(HUX_ADAPTER_HANDLE Handle, UINT32 ByteIndex, UINT32* Value);
HUX_STATUS HuxMemWriteFlash8WithSemaphore(HUX_ADAPTER_HANDLE Handle, UINT32 ByteIndex, UINT8 Value);
HUX_STATUS HuxMemWriteFlash16WithSemaphore(HUX_ADAPTER_HANDLE Handle, UINT32 ByteIndex, UINT16 Value);
HUX_STATUS HuxMemWriteFlash32WithSemaphore(HUX_ADAPTER_HANDLE Handle, UINT32 ByteIndex, UINT32 Value);

// A range of the flash: through the window below the flash size, under read
// ownership given up for 5 ms every 4 KB, and serially at and beyond it
// (the whole range serially when the window is not mapped).
HUX_STATUS HuxMemReadFlashData(HUX_ADAPTER_HANDLE Handle, UINT32 Offset, UINT32 Length, UINT8* Buffer,
                               HUX_WRITE_FLASH_CALLBACK Callback);
// The whole flash into a buffer of at least the flash size (in/out size).
HUX_STATUS HuxMemReadFlashImageWithSemaphore(HUX_ADAPTER_HANDLE Handle, UINT8* Buffer, UINT32* BufferSize,
                                             HUX_WRITE_FLASH_CALLBACK Callback);

// ---- image and region writers ----------------------------------------------------------------

// Write-image flags.
#define HUX_FLASH_FLAG_SKIP_ERASE 0x1u
#define HUX_FLASH_FLAG_IMAGE_AS_IS 0x2u
#define HUX_FLASH_FLAG_SKIP_OPTION_ROM 0x4u

// Byte-verified writes through the window (25 attempts a byte): with
// ownership and 4 KB pauses straight to the window, or without through the
// flash byte slots.
HUX_STATUS _HuxSerialFlashUsingBarsWriteImageWithSemaphore(HUX_ADAPTER_HANDLE Handle, UINT8* Image, UINT32 Length,
                                                           UINT32 Offset, HUX_WRITE_FLASH_CALLBACK Callback);
HUX_STATUS _HuxSerialFlashUsingBarsWriteImage(HUX_ADAPTER_HANDLE Handle, UINT8* Image, UINT32 Length, UINT32 Offset,
                                              HUX_WRITE_FLASH_CALLBACK Callback);
// A serial chip's image through the window, serially where the window
// write fails or does not reach (from UsableFlashSize on).
HUX_STATUS _HuxWriteFlashVerifiedImage(HUX_ADAPTER_HANDLE Handle, UINT8* Image, UINT32 Length, UINT32 Offset,
                                       HUX_WRITE_FLASH_CALLBACK Callback);
HUX_STATUS HuxGenericWriteFlashRegionEx(HUX_ADAPTER_HANDLE Handle, UINT8* Image, UINT32 Length, UINT32 Offset,
                                        UINT32 Flags, HUX_WRITE_FLASH_CALLBACK Callback);
HUX_STATUS HuxGenericWriteFlashRegion(HUX_ADAPTER_HANDLE Handle, UINT8* Image, UINT32 Length, UINT32 Offset,
                                      HUX_WRITE_FLASH_CALLBACK Callback);
// The whole image from offset 0, by the chip's programming method; the
// generic writer needs the image-as-is flag.
HUX_STATUS HuxGenericWriteFlashImageEx(HUX_ADAPTER_HANDLE Handle, UINT8* Image, UINT32 Length, UINT32 Flags,
                                       HUX_WRITE_FLASH_CALLBACK Callback);
HUX_STATUS HuxGenericWriteFlashImage(HUX_ADAPTER_HANDLE Handle, UINT8* Image, UINT32 Length,
                                     HUX_WRITE_FLASH_CALLBACK Callback);
// A shared-flash image (at least 1 MB) module by module, after the
// manageability CRCs of its words are updated (in the caller's image too).
HUX_STATUS HuxGenericWriteSharedFlashImageEx(HUX_ADAPTER_HANDLE Handle, UINT8* Image, UINT32 Length, UINT32 Flags,
                                             HUX_WRITE_FLASH_CALLBACK Callback);
HUX_STATUS HuxGenericWriteSharedFlashImage(HUX_ADAPTER_HANDLE Handle, UINT8* Image, UINT32 Length,
                                           HUX_WRITE_FLASH_CALLBACK Callback);
// Every supported module of a combined image (but the PHY configuration)
// against the flash.
HUX_STATUS HuxGenericVerifyNvm(HUX_ADAPTER_HANDLE Handle, UINT8* Buffer, UINT32 BufferSize,
                               HUX_FLASH_MODULES* FailedModule, UINT32* FailOffset, HUX_WRITE_FLASH_CALLBACK Callback);

// ---- parallel chips ----------------------------------------------------------------------------

typedef enum : UINT32 {
    HUX_PARALLEL_FLASH_NONE = 0, // not a parallel chip of the table: the verified window write
    HUX_PARALLEL_FLASH_NON_POLLING = 1,
    HUX_PARALLEL_FLASH_POLLING = 2,
    HUX_PARALLEL_FLASH_PAGE = 3,
} HUX_PARALLEL_FLASH_METHOD;

typedef struct {
    UINT16 FlashId;
    HUX_PARALLEL_FLASH_METHOD Method;
    UINT32 PageSize; // page chips only
} HUX_PARALLEL_FLASH_ROW;

#define HUX_PARALLEL_FLASH_ROWS 24u
extern const HUX_PARALLEL_FLASH_ROW Global_ParallelFlashTable[HUX_PARALLEL_FLASH_ROWS];
// The row of an id, or NULL.
const HUX_PARALLEL_FLASH_ROW* _HuxGetParallelFlashRow(UINT16 FlashId);

HUX_STATUS _HuxNonPollingFlashWriteImage(HUX_ADAPTER_HANDLE Handle, UINT8* Image, UINT32 Length,
                                         HUX_WRITE_FLASH_CALLBACK Callback);
HUX_STATUS _HuxPollingFlashWriteImage(HUX_ADAPTER_HANDLE Handle, UINT8* Image, UINT32 Length,
                                      HUX_WRITE_FLASH_CALLBACK Callback);
HUX_STATUS _HuxPageFlashWriteImage(HUX_ADAPTER_HANDLE Handle, UINT8* Image, UINT32 Length,
                                   HUX_WRITE_FLASH_CALLBACK Callback);
// 0 once bit 6 of byte 0 reads the same twice (the chip finished).
HUX_STATUS _HuxFlashWaitBit6Toggle(HUX_ADAPTER_HANDLE Handle);
HUX_STATUS _HuxSixByteCommandErase(HUX_ADAPTER_HANDLE Handle);
HUX_STATUS _HuxTwoByteCommandErase(HUX_ADAPTER_HANDLE Handle);
// Erases a parallel flash that is not blank, by its id's erase command.
HUX_STATUS HuxGenericEraseFlashImage(HUX_ADAPTER_HANDLE Handle);
// FALSE for a blank (all 0xFF) flash.
BOOLEAN _HuxCheckFlashFilled(HUX_ADAPTER_HANDLE Handle);
