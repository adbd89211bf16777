// The memory-mapped flash window with flash ownership: single accesses taken
// under ownership unless the caller holds it, and the range and image reads
// that give ownership up for 5 ms every 4 KB so that the adapter's firmware
// can reach the flash between chunks.
#include <algorithm>

#include "core/device_i.h"
#include "huxflash.h"

namespace {

constexpr UINT32 kTraceMask = 0x80000;
// Counted from the start of a request, not from flash address 0, so an unaligned read still pauses
// after its own first 4096 bytes.
constexpr UINT32 kChunk = 4096;
constexpr UINT32 kPauseMs = 5;

// Ownership where the module has none counts as held.
bool Owned(HUX_STATUS status) { return status == 0 || status == HUX_NOT_IMPLEMENTED; }

// Runs one access under ownership. When the caller already holds it, nothing is acquired or
// released, so a longer operation does not lose its ownership to a single access inside it.
template <typename T, typename F> HUX_STATUS Guarded(HUX_ADAPTER_HANDLE Handle, BOOLEAN ForWrite, F&& plain) {
    if (!_HuxIsHandleValid(Handle))
        return HUX_ADAPTER_HANDLE_INVALID;
    // The two kinds are looked up separately: a caller that holds only read ownership still goes
    // through an acquire for a write.
    const BOOLEAN held = ForWrite ? Handle->FlashInfo.FlashWriteOwnership : Handle->FlashInfo.FlashReadOwnership;
    if (held)
        return plain();
    const HUX_STATUS status = HuxAcquireFlashOwnership(Handle, ForWrite);
    if (status != 0)
        return status;
    // The access result is kept across the release, so ownership is given back on failure too and
    // the caller still learns of the error.
    const HUX_STATUS result = plain();
    (void)HuxReleaseFlashOwnership(Handle);
    return result;
}

} // namespace

HUX_STATUS HuxMemReadFlash8WithSemaphore(HUX_ADAPTER_HANDLE Handle, UINT32 ByteIndex, UINT8* Value) {
    return Guarded<UINT8>(Handle, FALSE, [&] { return HuxMemReadFlash8(Handle, ByteIndex, Value); });
}
HUX_STATUS HuxMemReadFlash16WithSemaphore(HUX_ADAPTER_HANDLE Handle, UINT32 ByteIndex, UINT16* Value) {
    return Guarded<UINT16>(Handle, FALSE, [&] { return HuxMemReadFlash16(Handle, ByteIndex, Value); });
}
HUX_STATUS HuxMemReadFlash32WithSemaphore(HUX_ADAPTER_HANDLE Handle, UINT32 ByteIndex, UINT32* Value) {
    return Guarded<UINT32>(Handle, FALSE, [&] { return HuxMemReadFlash32(Handle, ByteIndex, Value); });
}
HUX_STATUS HuxMemWriteFlash8WithSemaphore(HUX_ADAPTER_HANDLE Handle, UINT32 ByteIndex, UINT8 Value) {
    return Guarded<UINT8>(Handle, TRUE, [&] { return HuxMemWriteFlash8(Handle, ByteIndex, Value); });
}
HUX_STATUS HuxMemWriteFlash16WithSemaphore(HUX_ADAPTER_HANDLE Handle, UINT32 ByteIndex, UINT16 Value) {
    return Guarded<UINT16>(Handle, TRUE, [&] { return HuxMemWriteFlash16(Handle, ByteIndex, Value); });
}
HUX_STATUS HuxMemWriteFlash32WithSemaphore(HUX_ADAPTER_HANDLE Handle, UINT32 ByteIndex, UINT32 Value) {
    return Guarded<UINT32>(Handle, TRUE, [&] { return HuxMemWriteFlash32(Handle, ByteIndex, Value); });
}

// Reads a range in up to two parts: through the mapped window below the reported flash size, and
// over the serial lines from there up to the actual chip size. Without a mapping, everything goes
// over the serial lines.
HUX_STATUS HuxMemReadFlashData(HUX_ADAPTER_HANDLE Handle, UINT32 Offset, UINT32 Length, UINT8* Buffer,
                               HUX_WRITE_FLASH_CALLBACK Callback) {
    HuxMaskedDebugPrint(kTraceMask, "Entering HuxMemReadFlashData\n");
    if (!_HuxIsHandleValid(Handle)) {
        HuxMaskedDebugPrint(kTraceMask, "Invalid adapter handle!");
        return HUX_ADAPTER_HANDLE_INVALID;
    }
    // The end of the range is computed wide, so that it cannot wrap.
    if (Buffer == nullptr || static_cast<UINT64>(Offset) + Length > Handle->FlashInfo.ActualFlashSize) {
        HuxMaskedDebugPrint(kTraceMask, "Trying to read beyond flash size!");
        return HUX_INVALID_PARAMETER;
    }
    UINT32 size = 0;
    HUX_STATUS status = HuxGetFlashSize(Handle, &size);
    if (status != 0)
        return status;
    if (Handle->FlashInfo.MappedFlashAddress == nullptr) {
        HuxMaskedDebugPrint(kTraceMask, "Flash not mapped! Using bit-banging.");
        return HuxSerialReadFlashImageFromOffset(Handle, Length, Buffer, Offset, Callback, 0);
    }

    // With a size of 0x40000, offset 0x3F000 and length 0x2000, 0x1000 bytes come through the
    // window. The offset is compared first, because the subtraction would wrap for one beyond the
    // size.
    const UINT32 through_window = Offset >= size ? 0u : std::min(Length, size - Offset);
    status = HuxAcquireFlashOwnership(Handle, FALSE);
    if (!Owned(status))
        return status;
    for (UINT32 i = 0; i < through_window; ++i) {
        // Skipping 0 avoids giving ownership up right after it was taken. The percentage is of the
        // full length, so the serial part can carry on from it.
        if (i != 0 && i % kChunk == 0) {
            if (Callback != nullptr)
                Callback(static_cast<UINT32>(100ull * i / Length));
            (void)HuxReleaseFlashOwnership(Handle);
            HuxDelayMilliseconds(kPauseMs);
            // Someone else may hold the flash after the pause, so the answer is checked again; on
            // failure the buffer is filled only up to this byte.
            status = HuxAcquireFlashOwnership(Handle, FALSE);
            if (!Owned(status)) {
                HuxMaskedDebugPrint(0x880000, "Lost flash access!\n");
                (void)HuxReleaseFlashOwnership(Handle);
                return status;
            }
        }
        status = HuxMemReadFlash8(Handle, Offset + i, &Buffer[i]);
        if (status != 0) {
            (void)HuxReleaseFlashOwnership(Handle);
            return status;
        }
    }
    (void)HuxReleaseFlashOwnership(Handle);
    // Also takes the empty request, which would otherwise divide by a length of 0 below.
    if (through_window == Length)
        return HUX_SUCCESS;
    // The rest lies at and beyond the flash size: from the same flash
    // offsets into the same buffer positions.
    const UINT32 percent = static_cast<UINT32>(100ull * through_window / Length);
    // Window ownership has been given back by now. When half the request came through the window,
    // the serial read reports from 50 upwards instead of starting over at 0.
    return HuxSerialReadFlashImageFromOffset(Handle, Length - through_window, Buffer + through_window,
                                             Offset + through_window, Callback, percent);
}

// Also answers a size query: a null buffer, or one smaller than the flash size, gets the needed
// size and a not-enough-space status, and the caller can then call again.
HUX_STATUS HuxMemReadFlashImageWithSemaphore(HUX_ADAPTER_HANDLE Handle, UINT8* Buffer, UINT32* BufferSize,
                                             HUX_WRITE_FLASH_CALLBACK Callback) {
    HuxMaskedDebugPrint(kTraceMask, "Entering HuxMemReadFlashImageWithSemaphore\n");
    if (!_HuxIsHandleValid(Handle) || Handle->FlashInfo.MappedFlashAddress == nullptr) {
        HuxMaskedDebugPrint(kTraceMask, "Flash not mapped!");
        return HUX_INVALID_PARAMETER;
    }
    if (BufferSize == nullptr)
        return HUX_INVALID_PARAMETER;
    UINT32 size = 0;
    const HUX_STATUS status = HuxGetFlashSize(Handle, &size);
    if (status != 0)
        return status;
    if (Buffer != nullptr && *BufferSize >= size) {
        // A larger buffer asks for more than the flash size, up to the actual chip: with sizes
        // 0x40000 and 0x80000, a request of 0x60000 is read in full, while 0x100000 is refused and
        // the size is set to 0x80000.
        if (Handle->FlashInfo.ActualFlashSize >= *BufferSize)
            return HuxMemReadFlashData(Handle, 0, *BufferSize, Buffer, Callback);
        *BufferSize = Handle->FlashInfo.ActualFlashSize;
        return HUX_INVALID_PARAMETER;
    }
    *BufferSize = size;
    return HUX_NOT_ENOUGH_SPACE;
}
