// The on-die one-time-programmable NVM of the types with integrated NVM:
// its geometry, 32-bit reads and programming, lock bits, protection status,
// the bounded wait on its write state, and the loading of an image into the
// controller's shadow RAM. The core's whole-OTP routines work on top of
// these.
#include "core/huxstatus.h"
#include "ombrel_i.h"

namespace ombrel_otp {

// Programming goes through registers: a routine opens kWriteControl, compares what the chip holds
// with what is wanted, waits for the ready state, writes, and closes kWriteControl again. A
// read-back decides success, not the register write's own status. Offsets and waits come from
// Handle->OtpInfo, so _HuxJornakInitializeOtp has to run before the lock bit and programming
// routines. The shadow RAM path is separate and uses neither OtpInfo nor kWriteControl.
constexpr UINT32 kProtection = 0x12114;
// One 32-bit register per access unit: 64 units take 0x100 bytes, 0x12120 to 0x1221F, so the lock
// registers at kLock follow directly.
constexpr UINT32 kData = 0x12120;
constexpr UINT32 kLock = 0x12220;
constexpr UINT32 kWriteControl = 0x12324;
constexpr UINT32 kShadowRamWrite = 0x12018;
constexpr UINT32 kShadowRamWords = 2048;
// 64 units of 4 bytes make 256 bytes, and one lock bit per 2 units makes 32 lock bits of 8 bytes
// each. The debug print below repeats these numbers as literals, so a change here has to be made
// there too.
constexpr UINT32 kLargestShadowImage = 4097; // bytes
// Bits 0 and 2 are tested together: ready means bit 0 set and bit 2 clear, so a value of 0x5 still
// counts as busy.
constexpr UINT32 kReadyFlags = 0x5;
constexpr UINT32 kReady = 0x1;
constexpr UINT32 kStateStepUs = 5;
constexpr UINT32 kProgrammingTries = 10;
constexpr UINT32 kOtpMask = 0x40000;

// The lock bit index of a byte offset.
UINT32 LockIndex(HUX_ADAPTER_HANDLE Handle, UINT32 ByteOffset) {
    // With 4-byte units and 2 units per lock bit a group is 8 bytes, so offsets 16 to 23 share
    // index 2. The zero test below avoids a division by zero while OtpInfo is still unset.
    const UINT32 group =
        static_cast<UINT32>(Handle->OtpInfo.AccessUnitSizeInBytes) * Handle->OtpInfo.AccessUnitsPerLockBit;
    return group == 0 ? 0u : ByteOffset / group;
}

} // namespace ombrel_otp

HUX_STATUS _HuxJornakInitializeOtp(HUX_ADAPTER_HANDLE Handle) {
    if (!_HuxIsHandleValid(Handle))
        return HUX_ADAPTER_HANDLE_INVALID;
    HUX_OTP_INFORMATION& info = Handle->OtpInfo;
    info.AccessUnitSizeInBytes = 4;
    info.SizeInAccessUnits = 64;
    info.AccessUnitsPerLockBit = 2;
    // The waits in the write and lock routines are scaled from this value. Left at 0 it would make
    // their timeouts 0, which the poll refuses, and nothing would be programmed.
    info.OneBitWriteTimeoutUs = 10;
    HuxMaskedDebugPrint(
        ombrel_otp::kOtpMask,
        "_HuxJornakInitializeOtp:\n\tAccessUnitSizeInBytes\t\t= %08X\n\tAccessUnitsPerLockBit\t\t=%08X\n\t"
        "SizeInAccessUnits\t\t= %08X\n\tOneBitWriteTimeoutUs\t\t=%08X\n\n",
        4u, 2u, 64u, 10u);
    return HUX_SUCCESS;
}

// Availability is a fixed answer for a valid handle; no register is read.
HUX_STATUS _HuxJornakIsOtpAvailable(HUX_ADAPTER_HANDLE Handle, BOOLEAN* Available) {
    if (!_HuxIsHandleValid(Handle))
        return HUX_ADAPTER_HANDLE_INVALID;
    if (Available == nullptr)
        return HUX_INVALID_PARAMETER;
    *Available = TRUE;
    return HUX_SUCCESS;
}

HUX_STATUS _HuxJornakReadOtp32(HUX_ADAPTER_HANDLE Handle, UINT32 ByteOffset, UINT32* Buffer) {
    if (!_HuxIsHandleValid(Handle))
        return HUX_ADAPTER_HANDLE_INVALID;
    if (Buffer == nullptr)
        return HUX_INVALID_PARAMETER;
    // The offset is rounded down to its 32-bit unit: 0x13 becomes 0x10 and reads register 0x12130.
    const HUX_STATUS status = HuxReadMacRegister32(Handle, ombrel_otp::kData + (ByteOffset & ~3u), Buffer);
    HuxMaskedDebugPrint(ombrel_otp::kOtpMask, "_HuxJornakReadOtp32:\n\tByteOffset\t\t= %08X\n\t*Buffer\t\t=%08X\n\n",
                        ByteOffset, *Buffer);
    return status;
}

HUX_STATUS _HuxJornakPoolOnOtpWriteState(HUX_ADAPTER_HANDLE Handle, UINT32 PooledFlags, UINT32 PatternToMatch,
                                         UINT32 Timeout, UINT32 PoolingStep) {
    if (!_HuxIsHandleValid(Handle))
        return HUX_ADAPTER_HANDLE_INVALID;
    // A step of 0 would never reach the timeout: it is refused as a timeout
    // of 0 is.
    if (Timeout == 0 || PoolingStep == 0)
        return HUX_OTP_ACCESS_FAILED;
    // Time is counted in steps rather than by a clock, and the state is read before the first
    // delay, so a ready chip costs no wait. With a timeout of 384 and a step of 5 the state is
    // read up to 77 times, at 0 to 380.
    for (UINT32 waited = 0; waited < Timeout; waited += PoolingStep) {
        if ((_HuxReadMacReg(Handle, ombrel_otp::kWriteControl) & PooledFlags) == PatternToMatch)
            return HUX_SUCCESS;
        HuxDelayMicroseconds(PoolingStep);
    }
    return HUX_OTP_ACCESS_FAILED;
}

// Programs one 32-bit unit and verifies it by reading it back at the start of the next pass. A
// unit that already holds Buffer succeeds without being programmed. The whole word must match, so
// a partly programmed value leads to another try.
HUX_STATUS _HuxJornakWriteOtp32(HUX_ADAPTER_HANDLE Handle, UINT32 ByteOffset, UINT32 Buffer) {
    if (!_HuxIsHandleValid(Handle))
        return HUX_ADAPTER_HANDLE_INVALID;
    const UINT32 t = Handle->OtpInfo.OneBitWriteTimeoutUs;
    (void)HuxWriteMacRegister32(Handle, ombrel_otp::kWriteControl, OMBREL_OTP_WRITE_ENABLE);
    HUX_STATUS status = HUX_OTP_ACCESS_FAILED;
    UINT32 value = 0;
    for (UINT32 attempt = 0; attempt < ombrel_otp::kProgrammingTries; ++attempt) {
        (void)HuxReadOtp32(Handle, ByteOffset, &value);
        if (value == Buffer) {
            status = HUX_SUCCESS;
            break;
        }
        // The timeout is 32 bits at 1.2 times the one-bit time: with t = 10 it is 384
        // microseconds.
        const HUX_STATUS ready = _HuxJornakPoolOnOtpWriteState(Handle, ombrel_otp::kReadyFlags, ombrel_otp::kReady,
                                                               384u * t / 10u, ombrel_otp::kStateStepUs);
        if (ready != 0) {
            status = ready;
            // Leaves the loop rather than the function, so that kWriteControl is still set back to
            // 0 below.
            break;
        }
        (void)HuxWriteMacRegister32(Handle, ombrel_otp::kData + (ByteOffset & ~3u), Buffer);
        (void)_HuxJornakPoolOnOtpWriteState(Handle, ombrel_otp::kReadyFlags, ombrel_otp::kReady, 384u * t / 10u,
                                            ombrel_otp::kStateStepUs);
        status = HUX_OTP_ACCESS_FAILED;
    }
    (void)HuxWriteMacRegister32(Handle, ombrel_otp::kWriteControl, 0);
    HuxMaskedDebugPrint(
        ombrel_otp::kOtpMask,
        "_HuxJornakWriteOtp32:\t%s\n\tByteOffset\t\t= %08X\n\tBuffer\t\t=%08X\n\t\tReg32Value\t\t=%08X\n\n",
        HuxGetStatusCodeDescription(status), ByteOffset, Buffer, value);
    return status;
}

HUX_STATUS _HuxJornakGetOtpLockBit(HUX_ADAPTER_HANDLE Handle, UINT32 ByteOffset, BOOLEAN* LockBit) {
    if (!_HuxIsHandleValid(Handle))
        return HUX_ADAPTER_HANDLE_INVALID;
    if (LockBit == nullptr)
        return HUX_INVALID_PARAMETER;
    // Lock registers are 4 bytes apart and carry the lock in bit 0: offset 20 gives index 2 and
    // register 0x12228.
    const UINT32 index = ombrel_otp::LockIndex(Handle, ByteOffset);
    *LockBit = (_HuxReadMacReg(Handle, ombrel_otp::kLock + 4u * index) & 0x1u) ? TRUE : FALSE;
    HuxMaskedDebugPrint(ombrel_otp::kOtpMask,
                        "_HuxJornakGetOtpLockBit:\n\tLockBitIndex\t\t= %08X\n\t*LockBit\t\t=%08X\n", index,
                        static_cast<UINT32>(*LockBit));
    return HUX_SUCCESS;
}

// Follows the same compare, wait and write loop as _HuxJornakWriteOtp32, but on a lock register.
// The bit covers the whole group around ByteOffset, so locking offset 16 also locks offset 20.
HUX_STATUS _HuxJornakSetOtpLockBit(HUX_ADAPTER_HANDLE Handle, UINT32 ByteOffset, BOOLEAN LockBit) {
    if (!_HuxIsHandleValid(Handle))
        return HUX_ADAPTER_HANDLE_INVALID;
    const UINT32 t = Handle->OtpInfo.OneBitWriteTimeoutUs;
    const UINT32 index = ombrel_otp::LockIndex(Handle, ByteOffset);
    // Reduced to 0 or 1 because it is both compared with the bit read back and written to the
    // register.
    const UINT32 value = LockBit ? 1u : 0u;
    (void)HuxWriteMacRegister32(Handle, ombrel_otp::kWriteControl, OMBREL_OTP_WRITE_ENABLE);
    HUX_STATUS status = HUX_OTP_ACCESS_FAILED;
    // The first wait allows for a programming cycle in progress.
    UINT32 timeout = 32u * (12u * t / 10u);
    for (UINT32 attempt = 0; attempt < ombrel_otp::kProgrammingTries; ++attempt) {
        BOOLEAN current = FALSE;
        (void)HuxGetOtpLockBit(Handle, ByteOffset, &current);
        if ((current ? 1u : 0u) == value) {
            status = HUX_SUCCESS;
            break;
        }
        const HUX_STATUS ready = _HuxJornakPoolOnOtpWriteState(Handle, ombrel_otp::kReadyFlags, ombrel_otp::kReady,
                                                               timeout, ombrel_otp::kStateStepUs);
        // From here on the wait covers a single bit: with t = 10 it drops from 384 to 12
        // microseconds. That already applies to the wait after the first write.
        timeout = 12u * t / 10u;
        if (ready != 0) {
            status = ready;
            break;
        }
        (void)HuxWriteMacRegister32(Handle, ombrel_otp::kLock + 4u * index, value);
        (void)_HuxJornakPoolOnOtpWriteState(Handle, ombrel_otp::kReadyFlags, ombrel_otp::kReady, timeout,
                                            ombrel_otp::kStateStepUs);
        status = HUX_OTP_ACCESS_FAILED;
    }
    (void)HuxWriteMacRegister32(Handle, ombrel_otp::kWriteControl, 0);
    if (status != 0)
        HuxMaskedDebugPrint(
            ombrel_otp::kOtpMask,
            "_HuxJornakSetOtpLockBit:\t%s\n\tLockBitIndex\t\t= %08X\n\tLockBit\t\t=%08X\n\t\tReg32Value\t\t=%08X\n\n",
            HuxGetStatusCodeDescription(status), index, value, 0u);
    return status;
}

HUX_STATUS _HuxJornakGetOtpProtectionStatus(HUX_ADAPTER_HANDLE Handle, BOOLEAN* ProtectingEnabled) {
    if (!_HuxIsHandleValid(Handle))
        return HUX_ADAPTER_HANDLE_INVALID;
    if (ProtectingEnabled == nullptr)
        return HUX_INVALID_PARAMETER;
    *ProtectingEnabled = (_HuxReadMacReg(Handle, ombrel_otp::kProtection) & 0x1u) ? TRUE : FALSE;
    HuxMaskedDebugPrint(ombrel_otp::kOtpMask, "_HuxJornakGetOtpProtectionStatus:\n\tProtectingEnabled\t\t= %08X\n",
                        static_cast<UINT32>(*ProtectingEnabled));
    return HUX_SUCCESS;
}

// Packs data, address and a command bit into one register write: word 3 with data 0xABCD is
// written as 0xABCD000D. WordIndex times 4 leaves the two low bits free for the command in bit 0
// and the completion flag in bit 1. The index must stay below 2048, as the loader's loops ensure,
// and the caller has already checked the handle.
HUX_STATUS _HuxJornakWriteShadowRam16(HUX_ADAPTER_HANDLE Handle, UINT32 WordIndex, UINT16 Data) {
    (void)HuxWriteMacRegister32(Handle, ombrel_otp::kShadowRamWrite,
                                static_cast<UINT32>(Data) << 16 | WordIndex * 4u | 1u);
    // Up to 100 polls 5 microseconds apart, about 500 microseconds per word before giving up.
    for (UINT32 poll = 0; poll < 100; ++poll) {
        if (_HuxReadMacReg(Handle, ombrel_otp::kShadowRamWrite) & 0x2u)
            return HUX_SUCCESS;
        HuxDelayMicroseconds(5);
    }
    return HUX_ADAPTER_HANDLE_INVALID;
}

HUX_STATUS _HuxJornakWriteOtpToShadowRam(HUX_ADAPTER_HANDLE Handle, UINT8* DataBuffer, UINT32 NoOfBytesInBuffer) {
    if (!_HuxIsHandleValid(Handle))
        return HUX_ADAPTER_HANDLE_INVALID;
    if (NoOfBytesInBuffer > ombrel_otp::kLargestShadowImage || (DataBuffer == nullptr && NoOfBytesInBuffer != 0))
        return HUX_INVALID_PARAMETER;
    // The whole RAM is cleared first, so a short image leaves no words of an earlier one behind
    // it. An empty image, with which a null buffer is accepted, therefore just clears the RAM. A
    // failure in either loop stops at once and leaves the RAM partly written.
    for (UINT32 w = 0; w < ombrel_otp::kShadowRamWords; ++w) {
        const HUX_STATUS status = _HuxJornakWriteShadowRam16(Handle, w, 0);
        if (status != 0)
            return status;
    }
    // Little-endian words; an odd last byte stays out (4097 bytes fill the
    // 2048 words).
    for (UINT32 w = 0; w < NoOfBytesInBuffer / 2u; ++w) {
        // The bytes 0x34, 0x12 become 0x1234. A 5-byte image fills words 0 and 1.
        const UINT16 word = static_cast<UINT16>(DataBuffer[2 * w] | DataBuffer[2 * w + 1] << 8);
        const HUX_STATUS status = _HuxJornakWriteShadowRam16(Handle, w, word);
        if (status != 0)
            return status;
    }
    return HUX_SUCCESS;
}
