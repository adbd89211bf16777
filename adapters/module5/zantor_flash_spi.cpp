// The SPI flash controller of the chipset-integrated 40-gigabit MAC: reads
// of up to 64 bytes a command, and the probe that finds the flash's size
// by bisection.
#include <algorithm>
#include <cstring>

#include "zantor_nvm_i.h"

using namespace hux_zantor;

namespace {

constexpr UINT32 kSpiMask = 0x80000;
constexpr UINT32 kCommand = 0xB70F4, kAddress = 0xB70F8, kCount = 0xB70FC, kStart = 0xB7020, kResult = 0xB7024;
constexpr UINT32 kReadData = 0xB7300;
constexpr UINT32 kReadCommand = 0x11000;
constexpr UINT32 kReadStart = 0x80000003u;
constexpr UINT32 kResultSizeMismatch = 0x40000000u, kResultError = 0x80000000u;
constexpr UINT32 kMaxCommandBytes = 64;

bool SizeAllowed(UINT32 Size) { return Size <= kMaxCommandBytes || Size % 4 == 0; }

} // namespace

// Only the bytes asked for are copied: a size that is not a multiple of 4
// reads its last dword whole and keeps what the caller asked of it.
HUX_STATUS _HuxMistrovaReadFlash(HUX_ADAPTER_HANDLE Handle, UINT32 ByteIndex, UINT8* Buffer, UINT8 BufferSize) {
    if (Buffer == nullptr || !SizeAllowed(BufferSize) || BufferSize > kMaxCommandBytes)
        return HUX_INVALID_PARAMETER;
    if (_HuxZantorIsFlashBusy(Handle, 500, 1)) {
        HuxMaskedDebugPrint(kSpiMask, "ERROR: Flash is busy. Read did not succeed.\n");
        return kResourceUnavailable;
    }
    const UINT32 dwords = (BufferSize + 3u) / 4u;
    (void)HuxWriteMacRegister32(Handle, kCommand, kReadCommand);
    (void)HuxWriteMacRegister32(Handle, kAddress, ByteIndex);
    (void)HuxWriteMacRegister32(Handle, kCount, BufferSize);
    (void)HuxWriteMacRegister32(Handle, kStart, kReadStart | (BufferSize / 4u) << 8);
    if (_HuxZantorIsFlashBusy(Handle, 500, 1)) {
        HuxMaskedDebugPrint(kSpiMask, "ERROR: Flash is busy. Read flash dword failed (Offset: 0x%X).\n", ByteIndex);
        return kFlashReadFailed;
    }
    UINT32 result = 0;
    (void)HuxReadMacRegister32(Handle, kResult, &result);
    if ((result & kResultSizeMismatch) != 0) {
        HuxMaskedDebugPrint(kSpiMask, "ERROR: Read flash dword failed, expected data size mismatch (Offset: 0x%X).\n",
                            ByteIndex);
        return kFlashReadFailed;
    }
    if ((result & kResultError) != 0) {
        HuxMaskedDebugPrint(kSpiMask, "ERROR: Read flash dword failed (Offset: 0x%X).\n", ByteIndex);
        return kFlashReadFailed;
    }
    for (UINT32 i = 0; i < dwords; ++i) {
        UINT32 value = 0;
        (void)HuxReadMacRegister32(Handle, kReadData, &value);
        const UINT32 bytes = std::min<UINT32>(4, BufferSize - 4 * i);
        for (UINT32 b = 0; b < bytes; ++b)
            Buffer[4 * i + b] = static_cast<UINT8>(value >> (8 * b));
    }
    return HUX_SUCCESS;
}

HUX_STATUS _HuxMistrovaReadFlash32(HUX_ADAPTER_HANDLE Handle, UINT32 ByteIndex, UINT32* Value) {
    if (Value == nullptr)
        return HUX_INVALID_PARAMETER;
    UINT8 bytes[4] = {};
    const HUX_STATUS status = _HuxMistrovaReadFlash(Handle, ByteIndex, bytes, 4);
    std::memcpy(Value, bytes, sizeof(bytes));
    return status;
}

HUX_STATUS _HuxMistrovaDiscoverFlashSize(HUX_ADAPTER_HANDLE Handle, UINT32* FlashSize) {
    HuxMaskedDebugPrint(0x10000, "Entering %s\n", "_HuxMistrovaDiscoverFlashSize");
    if (FlashSize == nullptr)
        return HUX_INVALID_PARAMETER;
    UINT32 size = 0, step = 0x400000;
    bool last = true;
    for (UINT32 probe = 0; probe < 11; ++probe) {
        size = last ? size + step : size - step;
        step /= 2;
        UINT32 value = 0;
        last = _HuxMistrovaReadFlash32(Handle, size, &value) == 0;
    }
    if (last)
        size += 0x1000;
    else if (size == 0x1000)
        size = 0;
    *FlashSize = size;
    return HUX_SUCCESS;
}
