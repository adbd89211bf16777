// Handle validation and the MAC register calls: the busiest road of the
// library, taken by every chip layer for every register access.
#include "device_i.h"

// Guards register access: a handle counts as valid only if the global adapter table holds that
// very pointer, and null is refused before the walk. The 8-, 16- and 32-bit calls check the
// handle, then the matching slot of the adapter's own function table, and only then call through
// it. This order matters, because reading the slot already dereferences the handle. The two
// helpers at the end build on the 32-bit read and return plain values, without a status.
BOOLEAN _HuxIsHandleValidFunc(HUX_ADAPTER_HANDLE Handle, const char* File, int Line) {
    (void)File;
    (void)Line;
    if (Handle == nullptr)
        return FALSE;
    for (HUX_ADAPTER_HANDLE entry : Global_HuxAdapters)
        if (entry == Handle)
            return TRUE;
    return FALSE;
}

// A null Value gets the same code as a bad handle, HUX_INVALID_PARAMETER, so a caller cannot tell
// the two apart. An empty slot yields HUX_NOT_IMPLEMENTED and leaves *Value untouched.
HUX_STATUS HuxReadMacRegister32(HUX_ADAPTER_HANDLE Handle, HUX_REGISTER RegisterOffset,
                                UINT32* Value) {
    if (!_HuxIsHandleValid(Handle) || Value == nullptr)
        return HUX_INVALID_PARAMETER;
    if (Handle->NdiFunctions.HuxFuncReadMacRegister32 == nullptr)
        return HUX_NOT_IMPLEMENTED;
    const HUX_STATUS status = Handle->NdiFunctions.HuxFuncReadMacRegister32(Handle, RegisterOffset, Value);
    // *Value is printed only after success; after a failure it may still be the caller's
    // uninitialized variable.
    if (status == 0)
        HuxMaskedDebugPrint(2, "Read  MAC Register offset 0x%08x = 0x%08x\n", RegisterOffset, *Value);
    return status;
}

HUX_STATUS HuxReadMacRegister16(HUX_ADAPTER_HANDLE Handle, HUX_REGISTER RegisterOffset,
                                UINT16* Value) {
    if (!_HuxIsHandleValid(Handle) || Value == nullptr)
        return HUX_INVALID_PARAMETER;
    if (Handle->NdiFunctions.HuxFuncReadMacRegister16 == nullptr)
        return HUX_NOT_IMPLEMENTED;
    const HUX_STATUS status = Handle->NdiFunctions.HuxFuncReadMacRegister16(Handle, RegisterOffset, Value);
    if (status == 0)
        HuxMaskedDebugPrint(2, "Read MAC Register (16-bit) offset 0x%08x = 0x%04x\n", RegisterOffset,
                            *Value);
    return status;
}

HUX_STATUS HuxReadMacRegister8(HUX_ADAPTER_HANDLE Handle, HUX_REGISTER RegisterOffset,
                               UINT8* Value) {
    if (!_HuxIsHandleValid(Handle) || Value == nullptr)
        return HUX_INVALID_PARAMETER;
    if (Handle->NdiFunctions.HuxFuncReadMacRegister8 == nullptr)
        return HUX_NOT_IMPLEMENTED;
    const HUX_STATUS status = Handle->NdiFunctions.HuxFuncReadMacRegister8(Handle, RegisterOffset, Value);
    if (status == 0)
        HuxMaskedDebugPrint(2, "Read MAC Register (8-bit) offset 0x%08x = 0x%02x\n", RegisterOffset,
                            *Value);
    return status;
}

// Unlike the reads, the writes answer a bad handle with HUX_ADAPTER_HANDLE_INVALID, so code that
// tests for one particular failure must know which direction it called.
HUX_STATUS HuxWriteMacRegister32(HUX_ADAPTER_HANDLE Handle, HUX_REGISTER RegisterOffset,
                                 UINT32 Value) {
    if (!_HuxIsHandleValid(Handle))
        return HUX_ADAPTER_HANDLE_INVALID;
    if (Handle->NdiFunctions.HuxFuncWriteMacRegister32 == nullptr)
        return HUX_NOT_IMPLEMENTED;
    const HUX_STATUS status = Handle->NdiFunctions.HuxFuncWriteMacRegister32(Handle, RegisterOffset, Value);
    if (status == 0)
        HuxMaskedDebugPrint(4, "Write MAC Register offset 0x%08x = 0x%08x\n", RegisterOffset, Value);
    return status;
}

HUX_STATUS HuxWriteMacRegister16(HUX_ADAPTER_HANDLE Handle, HUX_REGISTER RegisterOffset,
                                 UINT16 Value) {
    if (!_HuxIsHandleValid(Handle))
        return HUX_ADAPTER_HANDLE_INVALID;
    if (Handle->NdiFunctions.HuxFuncWriteMacRegister16 == nullptr)
        return HUX_NOT_IMPLEMENTED;
    const HUX_STATUS status = Handle->NdiFunctions.HuxFuncWriteMacRegister16(Handle, RegisterOffset, Value);
    if (status == 0)
        HuxMaskedDebugPrint(4, "Write MAC Register (16-bit) offset 0x%08x = 0x%04x\n", RegisterOffset,
                            Value);
    return status;
}

HUX_STATUS HuxWriteMacRegister8(HUX_ADAPTER_HANDLE Handle, HUX_REGISTER RegisterOffset,
                                UINT8 Value) {
    if (!_HuxIsHandleValid(Handle))
        return HUX_ADAPTER_HANDLE_INVALID;
    if (Handle->NdiFunctions.HuxFuncWriteMacRegister8 == nullptr)
        return HUX_NOT_IMPLEMENTED;
    const HUX_STATUS status = Handle->NdiFunctions.HuxFuncWriteMacRegister8(Handle, RegisterOffset, Value);
    if (status == 0)
        HuxMaskedDebugPrint(4, "Write MAC Register (8-bit) offset 0x%08x = 0x%02x\n", RegisterOffset,
                            Value);
    return status;
}

// Drops the status, so a result of 0 may mean a register that holds 0 or a read refused for a bad
// handle.
UINT32 _HuxReadMacReg(HUX_ADAPTER_HANDLE Handle, HUX_REGISTER RegisterOffset) {
    // The value a failed read leaves: 0, as the caller's zeroed word.
    UINT32 value = 0;
    (void)HuxReadMacRegister32(Handle, RegisterOffset, &value);
    return value;
}

// Two separate 32-bit reads, low word first, the high word 4 bytes further on. With 0x89ABCDEF at
// the offset and 0x01234567 at offset + 4 the result is 0x0123456789ABCDEF. If one half is
// refused, it counts as 0.
UINT64 _HuxRead64BitMacReg(HUX_ADAPTER_HANDLE Handle, HUX_REGISTER RegisterOffset) {
    const UINT64 low = _HuxReadMacReg(Handle, RegisterOffset);
    // Held as UINT64 because shifting a 32-bit value by 32 is undefined in C++.
    const UINT64 high = _HuxReadMacReg(Handle, RegisterOffset + 4);
    return high << 32 | low;
}
