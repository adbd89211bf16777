// The one-time-programmable NVM as a whole: its size, whole reads and
// writes in 32-bit units (bytes least significant first) with the lock bit
// of every block, and the longest usable blank run. The units and lock bits
// go through the public OTP word calls, which keep the OTP rules (bits are
// only ever set).
#include <cstring>

#include "device_i.h"
#include "device_i_dispatch.h"

namespace {

constexpr UINT32 kEnterMask = 0x10000;
constexpr UINT32 kFailureMask = 0x40000;
constexpr UINT32 kUnitBytes = 4;
// The last bytes of the OTP hold no data of the caller's.
constexpr UINT32 kReservedTail = 16;

// Hands the status back unchanged, so a return statement can log a failure and pass it on in one
// step; success logs nothing.
HUX_STATUS Report(HUX_STATUS status) {
    if (status != 0)
        HuxMaskedDebugPrint(kFailureMask, "%08x - %s\n", status, hux::StatusText(status));
    return status;
}

// Bytes per lock bit; 0 when the OTP has no lock bits.
UINT32 LockBlockBytes(const HUX_OTP_INFORMATION& Info) {
    // With 4-byte units and 16 units per lock bit a block is 64 bytes. Callers use the result as a
    // divisor and must test it for 0 first.
    return static_cast<UINT32>(Info.AccessUnitSizeInBytes) * Info.AccessUnitsPerLockBit;
}

// The test for 0 guards the division; 1024 units with 16 per lock bit give 64 blocks.
UINT32 LockBlockCount(const HUX_OTP_INFORMATION& Info) {
    return Info.AccessUnitsPerLockBit == 0 ? 0u : Info.SizeInAccessUnits / Info.AccessUnitsPerLockBit;
}

} // namespace

// Size is written on success alone: 1024 units of 4 bytes give 4096.
HUX_STATUS _HuxGetOtpSize(HUX_ADAPTER_HANDLE Handle, UINT32* Size) {
    HuxMaskedDebugPrint(kEnterMask, "Enter _HuxGetOtpSize funtion\n");
    if (!_HuxIsHandleValid(Handle) || Size == nullptr)
        return HUX_INVALID_PARAMETER;
    BOOLEAN available = FALSE;
    const HUX_STATUS status = HuxIsOtpAvailable(Handle, &available);
    if (status != 0)
        return status;
    if (available != TRUE)
        return HUX_FEATURE_NOT_ENABLED_IN_HW;
    *Size = static_cast<UINT32>(Handle->OtpInfo.AccessUnitSizeInBytes) * Handle->OtpInfo.SizeInAccessUnits;
    return HUX_SUCCESS;
}

// Buffer must hold the whole OTP, since the value BytesRead has on entry is ignored. Both counts
// are also set when a read stops early, so the caller can tell how far it came. LockBits needs one
// entry for each block.
HUX_STATUS _HuxReadOtp(HUX_ADAPTER_HANDLE Handle, UINT8* Buffer, UINT32* BytesRead, BOOLEAN* LockBits,
                       UINT32* LockBitsCount) {
    HuxMaskedDebugPrint(kEnterMask, "Enter _HuxReadOtp funtion\n");
    if (!_HuxIsHandleValid(Handle) || Buffer == nullptr || BytesRead == nullptr)
        return Report(HUX_INVALID_PARAMETER);
    // The offset arithmetic below is built on 4-byte units and would pick the wrong bytes for any
    // other size.
    if (Handle->OtpInfo.AccessUnitSizeInBytes != kUnitBytes)
        return Report(HUX_FEATURE_NOT_ENABLED_IN_HW);
    UINT32 size = 0;
    HUX_STATUS status = HuxGetOtpSize(Handle, &size);
    if (status != 0)
        return Report(status);
    const UINT32 block = LockBlockBytes(Handle->OtpInfo);
    UINT32 bytes = 0;
    UINT32 locks = 0;
    UINT32 unit = 0;
    for (UINT32 offset = 0; offset < size; ++offset) {
        // One OTP read serves four bytes; the next three offsets take theirs from the unit kept
        // here.
        if (offset % kUnitBytes == 0) {
            status = HuxReadOtp32(Handle, offset, &unit);
            if (status != 0)
                break;
        }
        // A unit of 0x44332211 fills offsets 0 to 3 with 0x11, 0x22, 0x33 and 0x44.
        Buffer[offset] = static_cast<UINT8>(unit >> (8 * (offset % kUnitBytes)));
        ++bytes;
        // A block's lock bit is asked at its first byte.
        if (LockBits != nullptr && block != 0 && offset % block == 0) {
            // The byte is already counted when its block's lock bit fails: with 64-byte blocks, a
            // failure at offset 64 leaves 65 bytes and 1 lock bit.
            status = HuxGetOtpLockBit(Handle, offset, &LockBits[locks]);
            if (status != 0)
                break;
            ++locks;
        }
    }
    *BytesRead = bytes;
    if (LockBitsCount != nullptr)
        *LockBitsCount = locks;
    return Report(status);
}

HUX_STATUS _HuxWriteOtp(HUX_ADAPTER_HANDLE Handle, UINT8* Data, UINT32* BytesWritten, BOOLEAN* LockBits,
                        UINT32* LockBitsCount) {
    HuxMaskedDebugPrint(kEnterMask, "Enter _HuxWriteOtp funtion\n");
    if (!_HuxIsHandleValid(Handle) || Data == nullptr || BytesWritten == nullptr)
        return Report(HUX_INVALID_PARAMETER);
    if (Handle->OtpInfo.AccessUnitSizeInBytes != kUnitBytes)
        return Report(HUX_FEATURE_NOT_ENABLED_IN_HW);
    // The requested length is saved here because BytesWritten is overwritten with the result at
    // the end.
    const UINT32 length = *BytesWritten;
    const UINT32 block = LockBlockBytes(Handle->OtpInfo);
    // Without a count no lock bit is set, even when LockBits is given.
    const UINT32 lock_values = LockBitsCount != nullptr ? *LockBitsCount : 0;
    HUX_STATUS status = HUX_SUCCESS;
    UINT32 bytes = 0;
    UINT32 locks = 0;
    UINT32 unit = 0;
    for (UINT32 offset = 0; offset < length; ++offset) {
        // Bytes gather from the lowest position up, the reverse of the split in _HuxReadOtp, so
        // data written here reads back in the same order.
        unit |= static_cast<UINT32>(Data[offset]) << (8 * (offset % kUnitBytes));
        const bool unit_full = offset % kUnitBytes == kUnitBytes - 1;
        if (unit_full || offset + 1 == length) {
            // Rounds down to the unit's first byte: offset 5 gives 4.
            const UINT32 base = offset - offset % kUnitBytes;
            if (!unit_full) {
                // The data ends inside this unit: its other bytes keep what
                // the OTP holds, so that the whole unit can be written.
                UINT32 held = 0;
                status = HuxReadOtp32(Handle, base, &held);
                if (status != 0)
                    break;
                // If the data ends at offset 5, two bytes are filled and the mask spares the low
                // 16 bits. Held 0xAABBCCDD with new bytes 0x11 and 0x22 becomes 0xAABB2211.
                const UINT32 filled = 8 * (offset % kUnitBytes + 1);
                unit |= held & ~((1ull << filled) - 1);
            }
            status = HuxWriteOtp32(Handle, base, unit);
            if (status != 0)
                break;
            // The next unit is built by OR, so bits left over from this one would leak into it.
            unit = 0;
        }
        ++bytes;
        // A lock bit waits until the last byte of its block has been written. With 64-byte blocks,
        // offset 63 triggers the lock bit addressed by offset 0; a block that the data leaves
        // incomplete gets none.
        if (LockBits != nullptr && block != 0 && (offset + 1) % block == 0 && locks < lock_values) {
            status = HuxSetOtpLockBit(Handle, offset + 1 - block, LockBits[locks]);
            if (status != 0)
                break;
            ++locks;
        }
    }
    *BytesWritten = bytes;
    if (LockBitsCount != nullptr)
        *LockBitsCount = locks;
    return Report(status);
}

// The first blank run decides, even if a longer one follows. In a 64-byte OTP 48 bytes are
// considered: with units 0 and 1 used, 2 to 5 blank and 6 used, the answer is 16, whatever units 7
// to 11 hold. The run's start is not reported.
HUX_STATUS _HuxGetAvailableOtpSize(HUX_ADAPTER_HANDLE Handle, UINT32* Size) {
    HuxMaskedDebugPrint(kEnterMask, "_Enter HuxGetAvailableOtpSize funtion\n");
    if (!_HuxIsHandleValid(Handle) || Size == nullptr)
        return Report(HUX_INVALID_PARAMETER);
    UINT32 size = 0;
    HUX_STATUS status = HuxGetOtpSize(Handle, &size);
    if (status != 0) {
        *Size = 0;
        return Report(status);
    }
    const HUX_OTP_INFORMATION& info = Handle->OtpInfo;
    UINT32 lock_count = LockBlockCount(info);
    auto* bytes = static_cast<UINT8*>(HUX_ALLOC(size));
    auto* locks = static_cast<BOOLEAN*>(HUX_ALLOC(lock_count));
    if (bytes == nullptr || locks == nullptr) {
        HUX_FREE(bytes);
        HUX_FREE(locks);
        *Size = 0;
        return Report(HUX_RESOURCE_ALLOCATION_FAILED);
    }
    UINT32 read = size;
    status =
        HuxReadOtp(Handle, bytes, &read, lock_count != 0 ? locks : nullptr, lock_count != 0 ? &lock_count : nullptr);
    UINT32 run = 0;
    if (status == 0) {
        const UINT32 block = LockBlockBytes(info);
        // An OTP of 16 bytes or less leaves nothing to consider.
        const UINT32 considered = size > kReservedTail ? size - kReservedTail : 0;
        bool in_run = false;
        for (UINT32 offset = 0; offset + kUnitBytes <= considered; offset += kUnitBytes) {
            // With 64-byte blocks, offset 68 looks at lock entry 1. A blank unit in a locked block
            // ends a run just as a used one does.
            const bool locked = block != 0 && offset / block < lock_count && locks[offset / block] == TRUE;
            UINT32 unit = 0;
            // Only a comparison with zero follows, so the byte order of this copy does not matter.
            std::memcpy(&unit, bytes + offset, sizeof(unit));
            const bool blank = !locked && unit == 0;
            if (blank) {
                in_run = true;
                run += kUnitBytes;
            } else if (in_run) {
                break;
            }
        }
    }
    *Size = status == 0 ? run : 0;
    HUX_FREE(bytes);
    HUX_FREE(locks);
    return Report(status);
}
