// The generic flash verification: an image compared byte by byte with the
// flash, through the module's flash slots as far as the mapped window
// reaches and over the serial lines beyond it.
#include <algorithm>

#include "device_i.h"
#include "device_i_dispatch.h"
#include "flash/huxflash.h"

namespace {

constexpr HUX_STATUS kFlashReadFailed = 0xC86A2052u;

// Ownership where the module has it: "not implemented" counts as held.
bool Owned(HUX_STATUS status) { return status == 0 || status == HUX_NOT_IMPLEMENTED; }

} // namespace

HUX_STATUS _HuxVerifyFlash(HUX_ADAPTER_HANDLE Handle, UINT32 StartOffset, UINT8* Image, UINT32 ImageSize,
                           UINT32* FailOffset, HUX_WRITE_FLASH_CALLBACK DisplayPercent) {
    if (!_HuxIsHandleValid(Handle))
        return HUX_ADAPTER_HANDLE_INVALID;
    if (Image == nullptr)
        return HUX_INVALID_PARAMETER;
    UINT32 mapped = 0;
    UINT32 chip = 0;
    (void)HuxGetFlashSize(Handle, &mapped);
    (void)HuxGetFlashChipSize(Handle, &chip);
    if (chip < ImageSize)
        return HUX_FLASH_TOO_SMALL;
    // A range that reaches past the chip cannot be verified: its bytes there
    // do not exist. The end is computed wide, so that it cannot wrap.
    if (static_cast<UINT64>(StartOffset) + ImageSize > chip)
        return HUX_FLASH_INDEX_BAD;

    UINT32 module_start = 0;
    HUX_STATUS status;
    if (hux::SlotAnswered(Handle->NdiFunctions.HuxFuncGetFlashVerifyStartOffset, status, Handle, &module_start) &&
        status != 0)
        return status;
    if (status != 0)
        module_start = 0;
    const UINT64 start = static_cast<UINT64>(module_start) + StartOffset;
    auto fail = [&](UINT64 offset, HUX_STATUS code) {
        if (FailOffset != nullptr)
            *FailOffset = static_cast<UINT32>(offset);
        return code;
    };

    // Image byte i sits at flash offset start + i. The part below the mapped
    // size goes through the flash slots, under ownership.
    const UINT32 through_window =
        start >= mapped ? 0u : static_cast<UINT32>(std::min<UINT64>(ImageSize, mapped - start));
    status = HuxAcquireFlashOwnership(Handle, FALSE);
    if (!Owned(status))
        return status;
    for (UINT32 i = 0; i < through_window; ++i) {
        if (DisplayPercent != nullptr && i % 1000 == 0)
            DisplayPercent(static_cast<UINT32>(static_cast<UINT64>(i) * 100 / ImageSize));
        UINT8 byte = 0;
        if (HuxReadFlash8(Handle, static_cast<UINT32>(start + i), &byte) != 0) {
            (void)HuxReleaseFlashOwnership(Handle);
            return fail(start + i, kFlashReadFailed);
        }
        if (byte != Image[i]) {
            (void)HuxReleaseFlashOwnership(Handle);
            return fail(start + i, HUX_FLASH_IMAGE_BAD);
        }
    }
    (void)HuxReleaseFlashOwnership(Handle);

    // The rest lies beyond the window: read serially from its own offsets.
    if (through_window < ImageSize) {
        const UINT32 rest = ImageSize - through_window;
        auto* flash = static_cast<UINT8*>(HUX_ALLOC(rest));
        if (flash == nullptr)
            return HUX_RESOURCE_ALLOCATION_FAILED;
        status = HuxSerialReadFlashImageFromOffset(Handle, rest, flash, static_cast<UINT32>(start + through_window),
                                                   nullptr, 0);
        if (status != 0)
            status = fail(start + through_window, kFlashReadFailed);
        for (UINT32 i = 0; status == 0 && i < rest; ++i)
            if (flash[i] != Image[through_window + i])
                status = fail(start + through_window + i, HUX_FLASH_IMAGE_BAD);
        HUX_FREE(flash);
        if (status != 0)
            return status;
    }
    if (DisplayPercent != nullptr)
        DisplayPercent(100);
    return HUX_SUCCESS;
}
