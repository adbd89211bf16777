// The public adapter calls of the access core and the core routines the
// hardware modules and chip layers call.
#pragma once

#include "hux_adapter.h"

extern HUX_ADAPTER_HANDLE Global_HuxAdapters[HUX_MAX_ADAPTERS];

// True when the handle is one of the 128 live adapters (file and line are
// the caller's position and are not used).
BOOLEAN _HuxIsHandleValidFunc(HUX_ADAPTER_HANDLE Handle, const char* File, int Line);
#define _HuxIsHandleValid(handle) _HuxIsHandleValidFunc((handle), __FILE__, __LINE__)

// MAC registers (operation-table slots 14 to 19).
HUX_STATUS HuxReadMacRegister32(HUX_ADAPTER_HANDLE Handle, HUX_REGISTER RegisterOffset,
                                UINT32* Value);
HUX_STATUS HuxReadMacRegister16(HUX_ADAPTER_HANDLE Handle, HUX_REGISTER RegisterOffset,
                                UINT16* Value);
HUX_STATUS HuxReadMacRegister8(HUX_ADAPTER_HANDLE Handle, HUX_REGISTER RegisterOffset,
                               UINT8* Value);
HUX_STATUS HuxWriteMacRegister32(HUX_ADAPTER_HANDLE Handle, HUX_REGISTER RegisterOffset,
                                 UINT32 Value);
HUX_STATUS HuxWriteMacRegister16(HUX_ADAPTER_HANDLE Handle, HUX_REGISTER RegisterOffset,
                                 UINT16 Value);
HUX_STATUS HuxWriteMacRegister8(HUX_ADAPTER_HANDLE Handle, HUX_REGISTER RegisterOffset,
                                UINT8 Value);

// The value of HuxReadMacRegister32; its status is not returned.
UINT32 _HuxReadMacReg(HUX_ADAPTER_HANDLE Handle, HUX_REGISTER RegisterOffset);
// The register at the offset is the low half, offset + 4 the high half.
UINT64 _HuxRead64BitMacReg(HUX_ADAPTER_HANDLE Handle, HUX_REGISTER RegisterOffset);

// NVM words and flash bytes (operation-table slots 84, 89, 91, 93, 122, 141,
// 142).
HUX_STATUS HuxGetEepromSize(HUX_ADAPTER_HANDLE Handle, UINT32* Size);
HUX_STATUS HuxReadEeprom16(HUX_ADAPTER_HANDLE Handle, UINT32 WordIndex, UINT16* Value);
HUX_STATUS HuxWriteEeprom16(HUX_ADAPTER_HANDLE Handle, UINT32 WordIndex, UINT16 Data);
HUX_STATUS HuxUpdateEepromChecksum(HUX_ADAPTER_HANDLE Handle);
HUX_STATUS HuxReadFlash8(HUX_ADAPTER_HANDLE Handle, UINT32 ByteIndex, UINT8* Value);
HUX_STATUS HuxAcquireFlashOwnership(HUX_ADAPTER_HANDLE Handle, BOOLEAN Write);
HUX_STATUS HuxReleaseFlashOwnership(HUX_ADAPTER_HANDLE Handle);
