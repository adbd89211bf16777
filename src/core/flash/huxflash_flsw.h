// Register-sequenced (FLSW) flash access: the controller sequences the SPI
// flash commands itself. A command word (opcode in bits 27..24, a 24-bit
// address) goes to the control register, the burst-count register says how
// many bytes the next read or write moves (at most 4095), and the data move
// one 32-bit word at a time through the data register, the engine reporting
// done (control bits 30..29 = 10b) after each. Buffers are taken as bytes
// in flash order, four to a word, least significant first; they need no
// alignment. The registers are named by FlashInfo.FlswFlashOffsets.
#pragma once

#include "types/hux_adapter.h"

#define HUX_FLSW_OPCODE_READ 0x00000000u
#define HUX_FLSW_OPCODE_WRITE 0x01000000u
#define HUX_FLSW_OPCODE_ERASE 0x02000000u
#define HUX_FLSW_MAX_BURST 4095u
#define HUX_FLSW_DONE_POLLS 10000000u

HUX_STATUS _HuxFlswFlashWriteEnable(HUX_ADAPTER_HANDLE Handle);
HUX_STATUS _HuxFlswFlashWriteDisable(HUX_ADAPTER_HANDLE Handle);
HUX_STATUS _HuxSetFlswFlashBurstCounter(HUX_ADAPTER_HANDLE Handle, UINT32 Count);
// 1 for an address beyond 24 bits, an opcode outside bits 27..24 or a
// command the hardware does not accept.
HUX_STATUS _HuxWriteFlswFlashCommand(HUX_ADAPTER_HANDLE Handle, UINT32 Opcode, UINT32 Address);
// Polls for the done state; Error (optional) follows the error indication.
HUX_STATUS _HuxGetFlswFlashOperationDone(HUX_ADAPTER_HANDLE Handle, BOOLEAN* Error);
// One transfer of 1 to 4 bytes.
HUX_STATUS _HuxFlswReadData(HUX_ADAPTER_HANDLE Handle, UINT32 Address, UINT8 Count, UINT32* Value);
HUX_STATUS _HuxFlswWriteData(HUX_ADAPTER_HANDLE Handle, UINT32 Address, UINT32 Count, UINT32 Value);

HUX_STATUS HuxFlswReadFlash8(HUX_ADAPTER_HANDLE Handle, UINT32 ByteIndex, UINT8* Value);
HUX_STATUS HuxFlswReadFlash16(HUX_ADAPTER_HANDLE Handle, UINT32 ByteIndex, UINT16* Value);
HUX_STATUS HuxFlswReadFlash32(HUX_ADAPTER_HANDLE Handle, UINT32 ByteIndex, UINT32* Value);
HUX_STATUS HuxFlswWriteFlash8(HUX_ADAPTER_HANDLE Handle, UINT32 ByteIndex, UINT8 Value);
HUX_STATUS HuxFlswWriteFlash16(HUX_ADAPTER_HANDLE Handle, UINT32 ByteIndex, UINT16 Value);
HUX_STATUS HuxFlswWriteFlash32(HUX_ADAPTER_HANDLE Handle, UINT32 ByteIndex, UINT32 Value);

// Burst transfers of a range: reads of whole words in bursts of up to 1023
// words; writes in bursts of 64 words under write ownership, the last
// Length mod 4 bytes through the flash byte-write slot.
HUX_STATUS _HuxFlswReadFlashData(HUX_ADAPTER_HANDLE Handle, UINT32 Offset, UINT32 Length, UINT32* Buffer,
                                 HUX_WRITE_FLASH_CALLBACK Callback);
HUX_STATUS _HuxFlswWriteFlashData(HUX_ADAPTER_HANDLE Handle, UINT32 Offset, UINT32 Length, UINT32* Buffer,
                                  HUX_WRITE_FLASH_CALLBACK Callback);
HUX_STATUS _HuxFlswReadFlashImage(HUX_ADAPTER_HANDLE Handle, UINT32* Buffer, UINT32* BufferSize,
                                  HUX_WRITE_FLASH_CALLBACK Callback);
// Erases the 4 KB sectors the region touches, four to a chunk under write
// ownership, 10 ms apart.
HUX_STATUS HuxFlswEraseFlashRegion(HUX_ADAPTER_HANDLE Handle, UINT32 Offset, UINT32 Size);
HUX_STATUS _HuxFlswWriteFlashRegion(HUX_ADAPTER_HANDLE Handle, UINT32* Image, UINT32 ImageSize, UINT32 RegionOffset,
                                    HUX_WRITE_FLASH_CALLBACK Callback);
