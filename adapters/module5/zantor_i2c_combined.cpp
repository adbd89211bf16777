// Port 0's I2C bus bit-banged through its parameter register, and the
// combined 16-bit register transfer on it: the offset with a read flag, the
// value for a write, a check byte over both, and after a repeated start the
// device's answer (0xFF for a write taken; the value and its check byte for
// a read, 0xBADA with 0xBD when the device refused it). Each transfer makes
// up to three attempts, clearing the bus before each retry.
//
// Every step works on an image of the parameter register; writing the image
// is followed by a read of 0xB612C, which flushes the write.
#include "core/device_i_calls.h"
#include "os/os_i.h"
#include "zantor_phy_i.h"

using namespace hux_zantor;

namespace zantor_i2c_combined {

// The same register whose bit 8 the command-register code clears for port 0: while that bit is
// set, the lines are driven from here.
constexpr UINT32 kBangParameters = 0x881AC, kBangFlush = 0xB612C;
// Clock and data each have an output level, a release bit and an input bit. Level and release both
// clear pull the line low; release set lets go of it, so that the device can drive it and the
// input bit shows its state.
constexpr UINT32 kBangEnable = 1u << 8, kBangClockOut = 1u << 9, kBangDataOut = 1u << 10, kBangDataRelease = 1u << 11,
                 kBangDataIn = 1u << 12, kBangClockRelease = 1u << 13, kBangClockIn = 1u << 14;
constexpr HUX_STATUS kBangIoFailure = 0xC86A8002u;
// The stretch limit allows at least 500 us for a device that holds the clock low, at one sample
// per microsecond or slower.
constexpr UINT32 kBangStretchSamples = 500, kBangAckSamples = 10, kBangAttempts = 3;
constexpr UINT16 kBangRefusedValue = 0xBADA;
constexpr UINT8 kBangRefusedCheck = 0xBD, kBangWriteTaken = 0xFF;
constexpr UINT32 kBangWriteMask = 0x100, kBangReadMask = 0x80;

UINT32 ReadParameters(HUX_ADAPTER_HANDLE Handle) { return _HuxZantorRead(Handle, kBangParameters); }

void WriteParameters(HUX_ADAPTER_HANDLE Handle, UINT32 Image) {
    // The flush matters for timing: the callers' delays start after it, so they count from when
    // the line has changed and not from when the write was queued.
    _HuxZantorWrite(Handle, kBangParameters, Image);
    (void)_HuxZantorRead(Handle, kBangFlush);
}

// The check byte: the complement of the end-around-carry sum.
UINT8 CheckByte(const UINT8* Bytes, UINT32 Count) {
    // For the bytes 0x24, 0x34, 0xAB, 0xCD the sum runs 0x24, 0x58, 0x04 (0x103 with its carry
    // added back), 0xD1, and the check byte is 0x2E.
    UINT8 sum = 0;
    for (UINT32 i = 0; i < Count; ++i)
        sum = _HuxZantorI2cCsumAdd(sum, Bytes[i]);
    return static_cast<UINT8>(~sum);
}

// Offset bits 14:8 in bits 7:1 of the first byte, the read flag in bit 0.
UINT8 OffsetHigh(UINT16 Offset, bool Read) { return static_cast<UINT8>(((Offset >> 8) & 0x7Fu) << 1 | (Read ? 1 : 0)); }

} // namespace zantor_i2c_combined

// Adds two bytes and folds the carry back in: 0xF0 + 0x20 = 0x110 becomes 0x11. One fold is
// enough, since the largest sum, 0x1FE, becomes 0x1FF and is cut to 0xFF.
UINT8 _HuxZantorI2cCsumAdd(UINT8 A, UINT8 B) {
    UINT16 sum = static_cast<UINT16>(A + B);
    sum = static_cast<UINT16>(sum + (sum >> 8));
    return static_cast<UINT8>(sum);
}

// Returns the data level already in the caller's image and doesn't sample the register, so the
// image must have been read just before. It then releases the data line and writes the image out.
BOOLEAN _HuxZantorI2cGetData(HUX_ADAPTER_HANDLE Handle, UINT32* I2cParams) {
    using namespace zantor_i2c_combined;
    const bool data = (*I2cParams & kBangDataIn) != 0;
    *I2cParams |= kBangDataRelease;
    WriteParameters(Handle, *I2cParams);
    HuxDelayMicroseconds(1);
    return data ? TRUE : FALSE;
}

// Sets the data line and leaves the caller's image matching the register. A low is driven and
// taken as done. A high is driven, released and read back, because a line that stays low is being
// held by something else and the bit can't be sent.
HUX_STATUS _HuxZantorI2cSetData(HUX_ADAPTER_HANDLE Handle, UINT32* I2cParams, BOOLEAN Data) {
    using namespace zantor_i2c_combined;
    if (!Data) {
        *I2cParams &= ~(kBangDataOut | kBangDataRelease);
        WriteParameters(Handle, *I2cParams);
        HuxDelayMicroseconds(3);
        return HUX_SUCCESS;
    }
    *I2cParams = (*I2cParams & ~kBangDataRelease) | kBangDataOut;
    // Driven high first, so the line rises under drive, and released afterwards, so that the level
    // read back is the bus's own.
    WriteParameters(Handle, *I2cParams);
    HuxDelayMicroseconds(3);
    *I2cParams |= kBangDataRelease;
    WriteParameters(Handle, *I2cParams);
    *I2cParams = ReadParameters(Handle);
    // The image was just replaced by a fresh register read, which is what makes this level
    // current.
    if (!_HuxZantorI2cGetData(Handle, I2cParams)) {
        HuxMaskedDebugPrint(0x180, "ERROR: I2C data was not set to %X\n", 1);
        return kBangIoFailure;
    }
    return HUX_SUCCESS;
}

// Clears both level and release, so the clock is actively held low until the next raise.
void _HuxZantorI2cLowerClk(HUX_ADAPTER_HANDLE Handle, UINT32* I2cParams) {
    using namespace zantor_i2c_combined;
    *I2cParams &= ~(kBangClockOut | kBangClockRelease);
    WriteParameters(Handle, *I2cParams);
    HuxDelayMicroseconds(1);
}

// The clock released, then driven high until the line reads high (the
// device may stretch it) or the samples run out, which is no failure.
void _HuxZantorI2cRaiseClk(HUX_ADAPTER_HANDLE Handle, UINT32* I2cParams) {
    using namespace zantor_i2c_combined;
    *I2cParams |= kBangClockRelease;
    // Written without a flush, since the first pass of the loop writes the register again and
    // flushes.
    _HuxZantorWrite(Handle, kBangParameters, *I2cParams);
    for (UINT32 sample = 0; sample < kBangStretchSamples; ++sample) {
        *I2cParams |= kBangClockOut;
        WriteParameters(Handle, *I2cParams);
        HuxDelayMicroseconds(1);
        // Tests the line itself and not the driven level, because a device that stretches the
        // clock keeps it low in spite of the release.
        if ((ReadParameters(Handle) & kBangClockIn) != 0)
            break;
    }
}

// Sends one bit: data is set while the clock is low, then the clock goes high for at least 4 us
// and back to low. The clock must be low on entry, as start and the other bit steps leave it,
// because a data change under a high clock would be seen as a start or stop.
HUX_STATUS _HuxZantorI2cClockOutBit(HUX_ADAPTER_HANDLE Handle, BOOLEAN Data) {
    using namespace zantor_i2c_combined;
    // Each step begins from the register, so no line state has to be passed between calls.
    UINT32 image = ReadParameters(Handle);
    // On failure the clock isn't pulsed, so the device never sees a wrong bit.
    if (_HuxZantorI2cSetData(Handle, &image, Data) != 0) {
        HuxMaskedDebugPrint(0x180, "ERROR: I2C data was not set to %X\n", Data ? 1u : 0u);
        return kBangIoFailure;
    }
    _HuxZantorI2cRaiseClk(Handle, &image);
    HuxDelayMicroseconds(4);
    _HuxZantorI2cLowerClk(Handle, &image);
    HuxDelayMicroseconds(5);
    return HUX_SUCCESS;
}

// Sends the most significant bit first, 0xA0 going out as 1, 0, 1, 0, 0, 0, 0, 0, and stops at the
// first bit that fails.
HUX_STATUS _HuxZantorI2cClockOutByte(HUX_ADAPTER_HANDLE Handle, UINT8 Data) {
    using namespace zantor_i2c_combined;
    HUX_STATUS status = HUX_SUCCESS;
    for (int bit = 7; bit >= 0 && status == 0; --bit)
        status = _HuxZantorI2cClockOutBit(Handle, (Data >> bit & 1u) != 0 ? TRUE : FALSE);
    // Data is let go even after a failure, so that the device can pull it low to acknowledge.
    WriteParameters(Handle, ReadParameters(Handle) | kBangDataOut | kBangDataRelease);
    return status;
}

// Runs the ninth clock of a byte with the data line released. A low line is the acknowledge, and
// up to ten samples are taken while the clock stays high, so a slightly late answer still counts.
HUX_STATUS _HuxZantorI2cGetAck(HUX_ADAPTER_HANDLE Handle) {
    using namespace zantor_i2c_combined;
    UINT32 image = ReadParameters(Handle) | kBangDataOut | kBangDataRelease;
    WriteParameters(Handle, image);
    _HuxZantorI2cRaiseClk(Handle, &image);
    HuxDelayMicroseconds(4);
    bool acknowledged = false;
    for (UINT32 sample = 0; sample < kBangAckSamples && !acknowledged; ++sample) {
        // Read afresh on each pass, because the data test looks only at the image it is given.
        image = ReadParameters(Handle);
        acknowledged = !_HuxZantorI2cGetData(Handle, &image);
        HuxDelayMicroseconds(1);
    }
    HUX_STATUS status = HUX_SUCCESS;
    if (!acknowledged) {
        HuxMaskedDebugPrint(0x180, "ERROR: I2C ACK was not received.\n");
        status = kBangIoFailure;
    }
    // The clock is lowered whether or not the acknowledge came, so the next step finds it low.
    _HuxZantorI2cLowerClk(Handle, &image);
    HuxDelayMicroseconds(5);
    return status;
}

// The acknowledge is clocked only after all eight bits have gone out.
HUX_STATUS _HuxZantorI2cClockOutByteWithAck(HUX_ADAPTER_HANDLE Handle, UINT8 Data) {
    const HUX_STATUS status = _HuxZantorI2cClockOutByte(Handle, Data);
    return status != 0 ? status : _HuxZantorI2cGetAck(Handle);
}

// Releases the data line so that the device can drive it, raises the clock and samples at least 4
// us later while it is still high, when the device must keep the bit steady.
void _HuxZantorI2cClockInBit(HUX_ADAPTER_HANDLE Handle, BOOLEAN* Data) {
    using namespace zantor_i2c_combined;
    UINT32 image = ReadParameters(Handle) | kBangDataOut | kBangDataRelease;
    WriteParameters(Handle, image);
    _HuxZantorI2cRaiseClk(Handle, &image);
    HuxDelayMicroseconds(4);
    // The image from before the clock rose holds an old data level, so the register is read again.
    image = ReadParameters(Handle);
    *Data = _HuxZantorI2cGetData(Handle, &image);
    _HuxZantorI2cLowerClk(Handle, &image);
    HuxDelayMicroseconds(5);
}

// Shifts in eight bits, the first becoming bit 7. The ninth clock is left to the caller.
void _HuxZantorI2cClockInByte(HUX_ADAPTER_HANDLE Handle, UINT8* Data) {
    UINT8 byte = 0;
    for (int bit = 7; bit >= 0; --bit) {
        BOOLEAN value = FALSE;
        _HuxZantorI2cClockInBit(Handle, &value);
        byte = static_cast<UINT8>(byte << 1 | (value ? 1 : 0));
    }
    *Data = byte;
}

// Clocks out a 0 as the ninth bit, which acknowledges the byte and asks the device for the next
// one.
HUX_STATUS _HuxZantorI2cClockInByteWithAck(HUX_ADAPTER_HANDLE Handle, UINT8* Data) {
    _HuxZantorI2cClockInByte(Handle, Data);
    return _HuxZantorI2cClockOutBit(Handle, FALSE);
}

// Makes a start: data falls while the clock is high. Data is raised first, so the same routine
// gives a repeated start when a transfer is already under way with the clock low.
void _HuxZantorI2cStart(HUX_ADAPTER_HANDLE Handle) {
    using namespace zantor_i2c_combined;
    // The enable bit goes out with the first data write, so bit-bang mode is on before the clock
    // is touched.
    UINT32 image = ReadParameters(Handle) | kBangEnable;
    (void)_HuxZantorI2cSetData(Handle, &image, TRUE);
    _HuxZantorI2cRaiseClk(Handle, &image);
    HuxDelayMicroseconds(5);
    (void)_HuxZantorI2cSetData(Handle, &image, FALSE);
    // The start needs this hold time before the clock falls. The clock is then left low, ready for
    // the first bit.
    HuxDelayMicroseconds(4);
    _HuxZantorI2cLowerClk(Handle, &image);
    HuxDelayMicroseconds(5);
}

// Makes a stop: data is put low, the clock raised, and data let up while the clock is high. Unlike
// the bit steps it leaves the clock high, which is the idle state of the bus.
void _HuxZantorI2cStop(HUX_ADAPTER_HANDLE Handle) {
    using namespace zantor_i2c_combined;
    UINT32 image = ReadParameters(Handle);
    (void)_HuxZantorI2cSetData(Handle, &image, FALSE);
    _HuxZantorI2cRaiseClk(Handle, &image);
    HuxDelayMicroseconds(4);
    (void)_HuxZantorI2cSetData(Handle, &image, TRUE);
    HuxDelayMicroseconds(5);
    // Bit-bang mode goes off in the same write that releases both lines, so neither is left
    // driven.
    image = (image & ~kBangEnable) | kBangDataRelease | kBangClockRelease;
    WriteParameters(Handle, image);
}

// Frees a bus on which a device may still be in the middle of a byte from a broken attempt. The
// results of setting data are ignored, since a line held low is just what this has to clear.
void _HuxZantorI2cBusClear(HUX_ADAPTER_HANDLE Handle) {
    using namespace zantor_i2c_combined;
    _HuxZantorI2cStart(Handle);
    UINT32 image = ReadParameters(Handle);
    (void)_HuxZantorI2cSetData(Handle, &image, TRUE);
    // Nine clocks cover eight data bits and the acknowledge. With data released, a device that was
    // sending can shift out its remaining bits and let go of the line.
    for (int i = 0; i < 9; ++i) {
        _HuxZantorI2cRaiseClk(Handle, &image);
        HuxDelayMicroseconds(4);
        _HuxZantorI2cLowerClk(Handle, &image);
        HuxDelayMicroseconds(5);
    }
    // A start followed by a stop resets the device's view of the bus and leaves it idle with
    // bit-bang mode off. The next attempt's own start turns the mode on again.
    _HuxZantorI2cStart(Handle);
    _HuxZantorI2cStop(Handle);
}

// Takes no ownership itself: the caller must hold PHY flash ownership throughout. Each attempt
// sends the whole frame again from the device address, and when all three fail the status of the
// last is returned.
HUX_STATUS _HuxZantorWriteI2CCombinedUnlocked(HUX_ADAPTER_HANDLE Handle, UINT16 Offset, UINT16 Value,
                                              UINT8 DeviceAddress) {
    using namespace zantor_i2c_combined;
    HuxMaskedDebugPrint(0x10000, "Entering: %s.\n", "_HuxZantorWriteI2CCombinedUnlocked");
    HuxMaskedDebugPrint(kBangWriteMask, "I2C write: device 0x%X, offset: 0x%X, value 0x%X.\n", DeviceAddress, Offset,
                        Value);
    // Bit 0 is the transfer direction, cleared here for the write phase and set after the repeated
    // start to read the answer.
    const auto address = static_cast<UINT8>(DeviceAddress & 0xFEu);
    // Offset 0x1234 with value 0xABCD gives 0x24, 0x34, 0xAB, 0xCD. Bit 15 of the offset isn't
    // sent.
    const UINT8 frame[4] = {OffsetHigh(Offset, false), static_cast<UINT8>(Offset), static_cast<UINT8>(Value >> 8),
                            static_cast<UINT8>(Value)};
    // Covers the four frame bytes but not the device address. It is computed once, as every
    // attempt sends the same bytes.
    const UINT8 check = CheckByte(frame, 4);
    // Indexed like the frame, so the order of messages must follow the order of its bytes.
    static const char* const kSteps[] = {
        "ERROR I2C write: clock out offset high failed\n", "ERROR I2C write: clock out offset low failed\n",
        "ERROR I2C write: clock out data high failed\n", "ERROR I2C write: clock out data low failed\n"};
    HUX_STATUS status = HUX_SUCCESS;
    for (UINT32 attempt = 0; attempt < kBangAttempts; ++attempt) {
        // A failed attempt can break off without a stop, so the bus is cleared before the next
        // start.
        if (attempt > 0)
            _HuxZantorI2cBusClear(Handle);
        _HuxZantorI2cStart(Handle);
        status = _HuxZantorI2cClockOutByteWithAck(Handle, address);
        if (status != 0) {
            HuxMaskedDebugPrint(kBangWriteMask, "ERROR I2C write: clock out device address failed\n");
            continue;
        }
        for (UINT32 i = 0; i < 4 && status == 0; ++i) {
            status = _HuxZantorI2cClockOutByteWithAck(Handle, frame[i]);
            if (status != 0)
                HuxMaskedDebugPrint(kBangWriteMask, "%s", kSteps[i]);
        }
        // Tested again because the inner loop can only end itself, not move on to the next
        // attempt.
        if (status != 0)
            continue;
        status = _HuxZantorI2cClockOutByteWithAck(Handle, check);
        if (status != 0) {
            HuxMaskedDebugPrint(kBangWriteMask, "ERROR I2C write: clock out XSUM failed\n");
            continue;
        }
        // A start without a stop in between keeps the bus while the direction turns from write to
        // read.
        _HuxZantorI2cStart(Handle);
        status = _HuxZantorI2cClockOutByteWithAck(Handle, static_cast<UINT8>(address | 1u));
        if (status != 0) {
            HuxMaskedDebugPrint(kBangWriteMask, "ERROR I2C write: clock out device address on re-start failed\n");
            continue;
        }
        UINT8 answer = 0;
        _HuxZantorI2cClockInByte(Handle, &answer);
        status = _HuxZantorI2cClockOutBit(Handle, FALSE);
        if (status != 0) {
            HuxMaskedDebugPrint(kBangWriteMask, "ERROR I2C write: clock out NACK failed\n");
            continue;
        }
        _HuxZantorI2cStop(Handle);
        if (answer == kBangWriteTaken) {
            HuxMaskedDebugPrint(kBangWriteMask, "I2C write: success (atempt %d)\n", static_cast<int>(attempt));
            return HUX_SUCCESS;
        }
        HuxMaskedDebugPrint(kBangWriteMask, "ERROR I2C write: invalid XSUM\n");
        // The transfer itself went through, so status is zero here. Without this a refusal on the
        // last attempt would return success.
        status = kBangIoFailure;
    }
    return status;
}

HUX_STATUS _HuxZantorReadI2CCombinedUnlocked(HUX_ADAPTER_HANDLE Handle, UINT16 Offset, UINT16* Value,
                                             UINT8 DeviceAddress) {
    using namespace zantor_i2c_combined;
    HuxMaskedDebugPrint(0x10000, "Entering: %s.\n", "_HuxZantorReadI2CCombinedUnlocked");
    HuxMaskedDebugPrint(kBangReadMask, "I2C read: device 0x%X, offset: 0x%X.\n", DeviceAddress, Offset);
    // Refused before the bus is touched.
    if (Value == nullptr)
        return HUX_INVALID_PARAMETER;
    const auto address = static_cast<UINT8>(DeviceAddress & 0xFEu);
    // Offset 0x1234 gives 0x25, 0x34, the read flag being the lowest bit of the first byte. The
    // sum is 0x59 and the check byte 0xA6.
    const UINT8 frame[2] = {OffsetHigh(Offset, true), static_cast<UINT8>(Offset)};
    const UINT8 check = CheckByte(frame, 2);
    HUX_STATUS status = HUX_SUCCESS;
    for (UINT32 attempt = 0; attempt < kBangAttempts; ++attempt) {
        if (attempt > 0)
            _HuxZantorI2cBusClear(Handle);
        _HuxZantorI2cStart(Handle);
        status = _HuxZantorI2cClockOutByteWithAck(Handle, address);
        if (status != 0) {
            HuxMaskedDebugPrint(kBangReadMask, "ERROR I2C read: clock out device address failed\n");
            continue;
        }
        status = _HuxZantorI2cClockOutByteWithAck(Handle, frame[0]);
        if (status != 0) {
            HuxMaskedDebugPrint(kBangReadMask, "ERROR I2C read: clock out offset high failed\n");
            continue;
        }
        status = _HuxZantorI2cClockOutByteWithAck(Handle, frame[1]);
        if (status != 0) {
            HuxMaskedDebugPrint(kBangReadMask, "ERROR I2C read: clock out offset low failed\n");
            continue;
        }
        status = _HuxZantorI2cClockOutByteWithAck(Handle, check);
        if (status != 0) {
            HuxMaskedDebugPrint(kBangReadMask, "ERROR I2C read: clock out XSUM failed\n");
            continue;
        }
        _HuxZantorI2cStart(Handle);
        status = _HuxZantorI2cClockOutByteWithAck(Handle, static_cast<UINT8>(address | 1u));
        if (status != 0) {
            HuxMaskedDebugPrint(kBangReadMask, "ERROR I2C read: clock out device address on re-start failed\n");
            continue;
        }
        UINT8 high = 0, low = 0, answer = 0;
        // The device sends the high byte first. Acknowledging it and the low byte keeps the device
        // sending up to its check byte.
        status = _HuxZantorI2cClockInByteWithAck(Handle, &high);
        if (status != 0) {
            HuxMaskedDebugPrint(kBangReadMask, "ERROR I2C read: clock in data high failed\n");
            continue;
        }
        status = _HuxZantorI2cClockInByteWithAck(Handle, &low);
        if (status != 0) {
            HuxMaskedDebugPrint(kBangReadMask, "ERROR I2C read: clock in data low failed\n");
            continue;
        }
        _HuxZantorI2cClockInByte(Handle, &answer);
        status = _HuxZantorI2cClockOutBit(Handle, FALSE);
        if (status != 0) {
            HuxMaskedDebugPrint(kBangReadMask, "ERROR I2C read: clock out NAC failed\n");
            continue;
        }
        _HuxZantorI2cStop(Handle);
        *Value = static_cast<UINT16>(high << 8 | low);
        // Both the value and the check byte must match, because 0xBADA alone could be a register's
        // real content. *Value has already been stored, so after a refusal it holds 0xBADA and
        // counts only when the status is success.
        if (*Value == kBangRefusedValue && answer == kBangRefusedCheck) {
            HuxMaskedDebugPrint(kBangReadMask, "ERROR I2C read: invalid XSUM\n");
            // Needed because every step on the bus succeeded and status is still zero.
            status = kBangIoFailure;
            continue;
        }
        HuxMaskedDebugPrint(kBangReadMask, "I2C read: success - 0x%X (atempt %d)\n", *Value, static_cast<int>(attempt));
        return HUX_SUCCESS;
    }
    return status;
}

HUX_STATUS _HuxZantorReadI2CCombined(HUX_ADAPTER_HANDLE Handle, UINT16 Offset, UINT16* Value, UINT8 DeviceAddress) {
    HuxMaskedDebugPrint(0x10000, "Entering: %s.\n", "_HuxZantorReadI2CCombined");
    // When ownership is already held, the transfer runs without acquiring or releasing, so the
    // holder still has it afterwards.
    if (Handle->PhyInfo.FlashInfo.FlashAcquired == TRUE)
        return _HuxZantorReadI2CCombinedUnlocked(Handle, Offset, Value, DeviceAddress);
    HUX_STATUS status = HuxAcquirePhyFlashOwnership(Handle);
    if (status != 0) {
        HuxMaskedDebugPrint(0x80, "ERROR: Failed to acquire PHY NVM ownership\n");
        return status;
    }
    // The release follows whether or not the transfer worked. Its own result is dropped and the
    // transfer's status is returned.
    status = _HuxZantorReadI2CCombinedUnlocked(Handle, Offset, Value, DeviceAddress);
    (void)HuxReleasePhyFlashOwnership(Handle);
    return status;
}

// Follows the read wrapper's ownership rule: ownership taken here is given back here, and
// ownership found already held is left alone.
HUX_STATUS _HuxZantorWriteI2CCombined(HUX_ADAPTER_HANDLE Handle, UINT16 Offset, UINT16 Value, UINT8 DeviceAddress) {
    HuxMaskedDebugPrint(0x10000, "Entering: %s.\n", "_HuxZantorWriteI2CCombined");
    if (Handle->PhyInfo.FlashInfo.FlashAcquired == TRUE)
        return _HuxZantorWriteI2CCombinedUnlocked(Handle, Offset, Value, DeviceAddress);
    HUX_STATUS status = HuxAcquirePhyFlashOwnership(Handle);
    if (status != 0) {
        HuxMaskedDebugPrint(0x100, "ERROR: Failed to acquire PHY NVM ownership\n");
        return status;
    }
    status = _HuxZantorWriteI2CCombinedUnlocked(Handle, Offset, Value, DeviceAddress);
    (void)HuxReleasePhyFlashOwnership(Handle);
    return status;
}
