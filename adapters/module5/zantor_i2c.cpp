// I2C on a 40-gigabit adapter through the per-port I2C command registers:
// one 16-bit transfer per command with a device on one of the four
// MDIO/I2C ports, the byte reads and writes built on it (the pluggable
// module's EEPROM at 0xA0 among them), the SFP type the recorded PHY type
// gives, and the PHY-ID NVM some chipset-integrated boards carry on port 1
// or 3. A transfer that may meet the firmware on the bus holds PHY flash
// ownership, unless the adapter holds it already.
#include "core/device_i_calls.h"
#include "module5.h"
#include "os/os_i.h"
#include "zantor_phy_i.h"

using namespace hux_zantor;

namespace zantor_i2c {

// The parameter and command registers are arrays of four 32-bit registers, one per port, so port
// 2's command register is 0x881E0 + 8 = 0x881E8.
constexpr UINT32 kI2cParameters = 0x881AC, kI2cCommand = 0x881E0;
constexpr UINT32 kI2cBitBangEnable = 1u << 8;
// The command register also reports the outcome: ready and error are read back from the same
// address the command was written to. A command without the read bit is a write.
constexpr UINT32 kI2cRead = 1u << 27, kI2cReady = 1u << 29, kI2cError = 1u << 31;
// Bits 31:28, which the adapter-port byte write copies from the register's current value into its
// command.
constexpr UINT32 kI2cKeptBits = 0xF0000000u;
constexpr HUX_STATUS kI2cIoFailure = 0xC86A8002u;
// Both waits come to about 10 ms of delay, 100 polls of 100 us or 1000 polls of 10 us, plus the
// time of the register reads.
constexpr UINT32 kI2cCompletionPolls = 100, kI2cCompletionPollUs = 100;
constexpr UINT32 kI2cReadyPolls = 1000, kI2cReadyPollUs = 10;
constexpr UINT8 kI2cModuleEeprom = 0xA0, kPhyIdNvmAddress = 0xA8;
constexpr UINT32 kPhyIdNvmBytes = 256;
constexpr UINT32 kI2cMask = 0x80;

// The address is taken in its 8-bit form, with the direction in bit 0. After the shift only three
// bits survive and land in command bits 26:24: 0xA8 >> 1 is 0x54, its low three bits are 4, and
// the field is 0x04000000. 0xA0 gives a field of zero.
UINT32 DeviceField(UINT8 DeviceAddress) { return static_cast<UINT32>((DeviceAddress >> 1) & 0x7u) << 24; }

// The port the byte operations without one use: the function's MDIO port,
// the next one on the 25-gigabit boards.
UINT8 AdapterPort(HUX_ADAPTER_HANDLE Handle) {
    const UINT16 device = Handle->VendorInfo.Device;
    // The port is widened before the addition so that the sum can't wrap round to a valid port. A
    // function on port 3 of a 0x158A board gives 4, which is returned as 0xFF.
    const UINT64 port =
        uint64_t{_HuxZantorHw(Handle)->func_caps.mdio_port_num} + (device == 0x158A || device == 0x158B ? 1 : 0);
    // A port beyond the four is 0xFF, which the callers refuse (cut to 8
    // bits it could pass as a port that exists).
    return port > 3 ? 0xFF : static_cast<UINT8>(port);
}

// The bit-bang enable of a port's parameter register cleared, so the
// command register owns the lines.
void ClearBitBang(HUX_ADAPTER_HANDLE Handle, UINT8 Port) {
    UINT32 value = 0;
    // A failed read skips the write, because writing back the initial zero would wipe the port's
    // other settings. The failure isn't reported.
    if (HuxReadMacRegister32(Handle, kI2cParameters + 4u * Port, &value) == 0)
        (void)HuxWriteMacRegister32(Handle, kI2cParameters + 4u * Port, value & ~kI2cBitBangEnable);
}

// The earlier failure wins. Callers pass hold.release() as the second argument, which is evaluated
// before the call, so ownership is released even when the transfer has failed and a release error
// still shows after a good transfer.
HUX_STATUS First(HUX_STATUS Status, HUX_STATUS Next) { return Status != 0 ? Status : Next; }

// One command of a word transfer under ownership: the command written,
// its completion waited for, and the register read back for its error bit
// and data.
HUX_STATUS RunCommand(HUX_ADAPTER_HANDLE Handle, UINT8 Port, UINT32 Command, UINT16* Value) {
    // Every word transfer takes a hold of its own. Under an outer hold, such as the one in
    // TransferImage, ownership is already there and taken() tells the two cases apart.
    ZantorPhyFlashHold hold(Handle);
    if (hold.status() != 0) {
        HuxMaskedDebugPrint(kI2cMask, "ERROR: Failed to acquire PHY NVM ownership\n");
        return hold.status();
    }
    // Only the call that took ownership has to clear bit-bang mode. The outer holders in this file
    // clear it themselves before their first transfer.
    if (hold.taken())
        ClearBitBang(Handle, Port);
    const UINT32 reg = kI2cCommand + 4u * Port;
    // From here each step runs only while status is zero, so every path reaches the single release
    // at the end.
    HUX_STATUS status = HuxWriteMacRegister32(Handle, reg, Command);
    if (status != 0)
        HuxMaskedDebugPrint(kI2cMask, "Can't write command to I2C.\n");
    if (status == 0)
        status = _HuxZantorWaitForI2cCompletionByMdioPort(Handle, Port);
    UINT32 result = 0;
    // The wait looks at the ready bit alone and hands back no data, so the register is read once
    // more for the error bit and the word.
    if (status == 0)
        status = HuxReadMacRegister32(Handle, reg, &result);
    if (status == 0 && (result & kI2cError) != 0) {
        HuxMaskedDebugPrint(kI2cMask, "Can't write command to I2C.\n");
        status = kI2cIoFailure;
    }
    // Writes pass a null Value. The cast keeps bits 15:0, dropping the status bits and the command
    // fields above them, and the caller's word stays untouched on failure.
    if (status == 0 && Value != nullptr)
        *Value = static_cast<UINT16>(result);
    return First(status, hold.release());
}

} // namespace zantor_i2c

// Waits for the ready bit only. A command that ended in error also counts as complete here, so the
// error bit is a separate test, as in RunCommand. A failed register read ends the wait at once
// with its own status. PortNum isn't checked here and must be 0 to 3.
HUX_STATUS _HuxZantorWaitForI2cCompletionByMdioPort(HUX_ADAPTER_HANDLE Handle, UINT8 PortNum) {
    using namespace zantor_i2c;
    for (UINT32 poll = 0; poll < kI2cCompletionPolls; ++poll) {
        UINT32 value = 0;
        const HUX_STATUS status = HuxReadMacRegister32(Handle, kI2cCommand + 4u * PortNum, &value);
        if (status != 0) {
            HuxMaskedDebugPrint(kI2cMask, "Can't read data from I2C register.\n");
            return status;
        }
        if ((value & kI2cReady) != 0)
            return HUX_SUCCESS;
        HuxDelayMicroseconds(kI2cCompletionPollUs);
    }
    return kTimeout;
}

// Unlike the completion wait, this one polls the register chosen by the LAN port number and wants
// ready set with error clear. A timeout and a reported error both return kI2cIoFailure.
HUX_STATUS _HuxZantorWaitForI2CReady(HUX_ADAPTER_HANDLE Handle) {
    using namespace zantor_i2c;
    const UINT32 reg = kI2cCommand + 4u * _HuxZantorGetLanPort(Handle);
    for (UINT32 poll = 0; poll < kI2cReadyPolls; ++poll) {
        const UINT32 value = _HuxZantorRead(Handle, reg);
        if ((value & kI2cReady) != 0 && (value & kI2cError) == 0)
            return HUX_SUCCESS;
        // Ready together with error means the command is over and has failed, so polling on would
        // only use up the remaining time.
        if ((value & kI2cReady) != 0)
            break;
        HuxDelayMicroseconds(kI2cReadyPollUs);
    }
    HuxMaskedDebugPrint(kI2cMask, "ERROR: timeout on SB JESSARIL\n");
    return kI2cIoFailure;
}

// Builds the read command from the offset in bits 23:16, the device field and the read bit. Offset
// 0x10 of device 0xA8 gives 0x00100000 | 0x04000000 | 0x08000000 = 0x0C100000.
HUX_STATUS _HuxZantorReadI2CWordByMdioPort(HUX_ADAPTER_HANDLE Handle, UINT8 Offset, UINT8 DeviceAddress, UINT8 PortNum,
                                           UINT16* Value) {
    using namespace zantor_i2c;
    HuxMaskedDebugPrint(0x10000, "Entering: %s\n", "_HuxZantorReadI2CWordByMdioPort");
    // The register address is computed from the port, so a port above 3 would reach a register
    // outside the four. The 0xFF from AdapterPort is stopped here too.
    if (PortNum > 3) {
        HuxMaskedDebugPrint(kI2cMask, "Invalid port number\n");
        return HUX_INVALID_PARAMETER;
    }
    return RunCommand(Handle, PortNum, static_cast<UINT32>(Offset) << 16 | DeviceField(DeviceAddress) | kI2cRead,
                      Value);
}

// The value travels in bits 15:0 of the command itself and the read bit stays clear: 0x1234 to
// offset 0x10 of device 0xA8 is sent as 0x04101234.
HUX_STATUS _HuxZantorWriteI2CWordByMdioPort(HUX_ADAPTER_HANDLE Handle, UINT8 Offset, UINT8 DeviceAddress, UINT8 PortNum,
                                            UINT16 Value) {
    using namespace zantor_i2c;
    HuxMaskedDebugPrint(0x10000, "Entering: %s\n", "_HuxZantorWriteI2CWordByMdioPort");
    if (PortNum > 3) {
        HuxMaskedDebugPrint(kI2cMask, "Invalid port number\n");
        return HUX_INVALID_PARAMETER;
    }
    return RunCommand(Handle, PortNum, Value | static_cast<UINT32>(Offset) << 16 | DeviceField(DeviceAddress), nullptr);
}

// Reads the word that starts at ByteOffset, odd or even, and keeps its low byte, which is the byte
// at that offset. *Value is written only on success.
HUX_STATUS _HuxZantorReadI2CByteByMdioPort(HUX_ADAPTER_HANDLE Handle, UINT8 ByteOffset, UINT8 DeviceAddress,
                                           UINT8 PortNum, UINT8* Value) {
    using namespace zantor_i2c;
    if (Value == nullptr)
        return HUX_INVALID_PARAMETER;
    UINT16 word = 0;
    const HUX_STATUS status = _HuxZantorReadI2CWordByMdioPort(Handle, ByteOffset, DeviceAddress, PortNum, &word);
    if (status != 0) {
        HuxMaskedDebugPrint(kI2cMask, "ERROR: Unable to read data.\n");
        return status;
    }
    *Value = static_cast<UINT8>(word);
    return HUX_SUCCESS;
}

// Changes one byte through a read and a write of the word at the even offset below it, so the
// other byte of the pair is written back as it was read. If the read fails nothing is written.
HUX_STATUS _HuxZantorWriteI2CByteByMdioPort(HUX_ADAPTER_HANDLE Handle, UINT8 ByteOffset, UINT8 DeviceAddress,
                                            UINT8 PortNum, UINT8 Value) {
    using namespace zantor_i2c;
    // Offset 5 becomes 4, and offset 4 stays 4.
    const auto even = static_cast<UINT8>(ByteOffset & ~1u);
    UINT16 word = 0;
    HUX_STATUS status = _HuxZantorReadI2CWordByMdioPort(Handle, even, DeviceAddress, PortNum, &word);
    if (status != 0) {
        HuxMaskedDebugPrint(kI2cMask, "ERROR: Unable to read data.\n");
        return status;
    }
    // The odd byte is the high half of the word. With 0xAABB read, writing 0xCC to offset 5 gives
    // 0xCCBB, and to offset 4 gives 0xAACC.
    word = (ByteOffset & 1u) != 0 ? static_cast<UINT16>((word & 0x00FFu) | Value << 8)
                                  : static_cast<UINT16>((word & 0xFF00u) | Value);
    status = _HuxZantorWriteI2CWordByMdioPort(Handle, even, DeviceAddress, PortNum, word);
    if (status != 0)
        HuxMaskedDebugPrint(kI2cMask, "ERROR: Unable to write data.\n");
    return status;
}

// An adapter port of 0xFF needs no test here, because the word read underneath refuses it with
// HUX_INVALID_PARAMETER.
HUX_STATUS _HuxZantorReadI2CByte(HUX_ADAPTER_HANDLE Handle, UINT8 ByteOffset, UINT8 DeviceAddress, UINT8* Value) {
    using namespace zantor_i2c;
    return _HuxZantorReadI2CByteByMdioPort(Handle, ByteOffset, DeviceAddress, AdapterPort(Handle), Value);
}

HUX_STATUS _HuxZantorReadI2CEeprom8(HUX_ADAPTER_HANDLE Handle, UINT8 ByteOffset, UINT8* Value) {
    using namespace zantor_i2c;
    HuxMaskedDebugPrint(0x10000, "Entering: %s\n", "_HuxZantorReadI2CEeprom8");
    return _HuxZantorReadI2CByte(Handle, ByteOffset, kI2cModuleEeprom, Value);
}

// Writes a word that starts at ByteOffset itself, with the byte after it read first and sent back
// as the high half. The command is written here directly rather than through RunCommand, so the
// port check, the hold and the bit-bang clearing are repeated.
HUX_STATUS _HuxZantorWriteI2CByte(HUX_ADAPTER_HANDLE Handle, UINT8 ByteOffset, UINT8 DeviceAddress, UINT8 Value) {
    using namespace zantor_i2c;
    HuxMaskedDebugPrint(0x10000, "Entering: %s\n", "_HuxZantorWriteI2CByte");
    const UINT8 port = AdapterPort(Handle);
    if (port > 3) {
        HuxMaskedDebugPrint(kI2cMask, "Invalid port number\n");
        return HUX_INVALID_PARAMETER;
    }
    // One hold covers the neighbour's read and the write, so ownership isn't given up between
    // them. The nested read finds it already held.
    ZantorPhyFlashHold hold(Handle);
    if (hold.status() != 0) {
        HuxMaskedDebugPrint(kI2cMask, "ERROR: Failed to acquire PHY NVM ownership\n");
        return hold.status();
    }
    if (hold.taken())
        ClearBitBang(Handle, port);
    const UINT32 reg = kI2cCommand + 4u * port;
    UINT8 next = 0;
    // A command always moves 16 bits, so the neighbour's present value must be known before the
    // write or it would be overwritten.
    HUX_STATUS status = _HuxZantorReadI2CByte(Handle, static_cast<UINT8>(ByteOffset + 1), DeviceAddress, &next);
    if (status != 0)
        HuxMaskedDebugPrint(kI2cMask, "Can't read next byte from eeprom.\n");
    UINT32 previous = 0;
    if (status == 0) {
        // Read after the neighbour's transfer, since that command has changed the register.
        status = HuxReadMacRegister32(Handle, reg, &previous);
        if (status != 0)
            HuxMaskedDebugPrint(kI2cMask, "Can't read from I2C register.\n");
    }
    if (status == 0) {
        // Value 0x5A with a neighbour of 0x33 makes the low half 0x335A, which puts 0x5A at
        // ByteOffset.
        const UINT32 command = Value | static_cast<UINT32>(next) << 8 | static_cast<UINT32>(ByteOffset) << 16 |
                               DeviceField(DeviceAddress) | (previous & kI2cKeptBits);
        status = HuxWriteMacRegister32(Handle, reg, command);
        if (status != 0)
            HuxMaskedDebugPrint(kI2cMask, "Can't write data to I2C eeprom at address %d.\n", ByteOffset);
    }
    if (status == 0)
        status = _HuxZantorWaitForI2cCompletionByMdioPort(Handle, port);
    return First(status, hold.release());
}

HUX_STATUS _HuxZantorWriteI2CEeprom8(HUX_ADAPTER_HANDLE Handle, UINT8 ByteOffset, UINT8 Value) {
    using namespace zantor_i2c;
    HuxMaskedDebugPrint(0x10000, "Entering: %s\n", "_HuxZantorWriteI2CEeprom8");
    return _HuxZantorWriteI2CByte(Handle, ByteOffset, kI2cModuleEeprom, Value);
}

HUX_SFP_TYPE _HuxZantorGetSfpType(HUX_ADAPTER_HANDLE Handle) {
    using namespace zantor_i2c;
    HuxMaskedDebugPrint(0x10000, "Entering: %s\n", "_HuxZantorGetSfpType");
    // The answer comes from the recorded PHY type alone, without touching the bus, so the type
    // must have been filled in beforehand. A number not listed gives the unknown type.
    switch (Handle->PhyInfo.Type) {
    case 1:
    case 2:
    case 3:
    case 4:
    case 12:
    case 13:
    case 20:
    case 21:
    case 25:
    case 26:
    case 27:
    case 28:
    case 29:
    case 30:
        return HUX_SFP_TYPE_FIBER;
    case 10:
    case 11:
    case 17:
    case 18:
    case 19:
    case 22:
    case 23:
    case 24:
        return HUX_SFP_TYPE_CU;
    default:
        return HUX_SFP_TYPE_UNKNOWN;
    }
}

// ---- the PHY-ID NVM --------------------------------------------------------------------------------

HUX_STATUS _HuxZantorGetPhyIdNvmConfiguration(HUX_ADAPTER_HANDLE Handle) {
    using namespace zantor_i2c;
    // The result is kept in the adapter's own record, which the NVM reads and writes below use for
    // address, port and size. The flag is cleared first so that the early return leaves it FALSE.
    HUX_PHY_ID_NVM_INFO& info = Handle->PhyInfo.PhyIdInfo;
    info.PhyIdNvmSupported = FALSE;
    HuxMaskedDebugPrint(0x10000, "Entering: %s\n", "_HuxZantorGetPhyIdNvmConfiguration");
    if (Handle->HuxMacType != HUX_ZANTOR_MAC_TYPE_CHIPSET) {
        HuxMaskedDebugPrint(kI2cMask, "INFO: Skip getting PHY ID NVMR configuration for this device.\n");
        return HUX_INVALID_PARAMETER;
    }
    // The record is filled before the probe, which takes its address and port from it.
    info.I2cAddress = kPhyIdNvmAddress;
    info.MdioPortNum = 1;
    info.EepromSize = kPhyIdNvmBytes;
    info.PhyIdNvmSupported = TRUE;
    UINT8 byte = 0;
    // Only the status of this read matters: a device that answers at offset 0 is taken as present,
    // and the byte itself is dropped.
    if (_HuxZantorReadI2CByteByMdioPort(Handle, 0, info.I2cAddress, info.MdioPortNum, &byte) == 0) {
        HuxMaskedDebugPrint(kI2cMask, "INFO: PHY ID NVM detected on port 1.\n");
        return HUX_SUCCESS;
    }
    // The port is changed in the record before the second probe, so on success the record already
    // names the port that answered.
    info.MdioPortNum = 3;
    if (_HuxZantorReadI2CByteByMdioPort(Handle, 0, info.I2cAddress, info.MdioPortNum, &byte) == 0) {
        HuxMaskedDebugPrint(kI2cMask, "INFO: PHY ID NVM detected on port 3.\n");
        return HUX_SUCCESS;
    }
    // Finding no NVM still returns success, so callers must look at the flag and not at the status
    // alone.
    info.PhyIdNvmSupported = FALSE;
    HuxMaskedDebugPrint(kI2cMask, "INFO: PHY ID NVM not detected.\n");
    return HUX_SUCCESS;
}

// Probes the bus again on each call instead of trusting an earlier result, and refreshes the
// record on the way. If the configuration call fails, the flag is already FALSE and is still the
// right answer.
BOOLEAN _HuxZantorIsPhyIdNvmSupported(HUX_ADAPTER_HANDLE Handle) {
    using namespace zantor_i2c;
    if (_HuxZantorGetPhyIdNvmConfiguration(Handle) != 0)
        HuxMaskedDebugPrint(kI2cMask, "ERROR: Unable to get OCP Phy Id Configuration\n");
    return Handle->PhyInfo.PhyIdInfo.PhyIdNvmSupported;
}

// A byte index past the EEPROM is refused: the command's 8-bit offset
// would wrap onto another byte.
HUX_STATUS _HuxZantorReadPhyIdNvm8(HUX_ADAPTER_HANDLE Handle, UINT32 ByteIndex, UINT8* Data) {
    using namespace zantor_i2c;
    const HUX_PHY_ID_NVM_INFO& info = Handle->PhyInfo.PhyIdInfo;
    // The size comes from the record, so the configuration must have run first; a recorded size of
    // zero refuses every index. The test against 0xFF keeps the cast to 8 bits exact whatever size
    // is recorded.
    if (Data == nullptr || ByteIndex >= info.EepromSize || ByteIndex > 0xFF)
        return HUX_INVALID_PARAMETER;
    const HUX_STATUS status =
        _HuxZantorReadI2CByteByMdioPort(Handle, static_cast<UINT8>(ByteIndex), info.I2cAddress, info.MdioPortNum, Data);
    if (status != 0)
        HuxMaskedDebugPrint(kI2cMask, "ERROR: Phy Id NVM byte read failed.\n");
    return status;
}

// Follows the same bounds as the read. The write underneath first reads the byte's word, so it can
// fail on that read with nothing written.
HUX_STATUS _HuxZantorWritePhyIdNvm8(HUX_ADAPTER_HANDLE Handle, UINT32 ByteIndex, UINT8 Data) {
    using namespace zantor_i2c;
    const HUX_PHY_ID_NVM_INFO& info = Handle->PhyInfo.PhyIdInfo;
    if (ByteIndex >= info.EepromSize || ByteIndex > 0xFF)
        return HUX_INVALID_PARAMETER;
    const HUX_STATUS status = _HuxZantorWriteI2CByteByMdioPort(Handle, static_cast<UINT8>(ByteIndex), info.I2cAddress,
                                                               info.MdioPortNum, Data);
    if (status != 0)
        HuxMaskedDebugPrint(kI2cMask, "ERROR: Phy Id NVM byte write failed.\n");
    return status;
}

namespace zantor_i2c {

// The image moves a word at every even offset, low byte first; a last odd
// byte moves alone (a write merges it into its word), so no byte past the
// caller's buffer is read or written. An image larger than the EEPROM is
// refused, since the 8-bit offset would wrap. Progress goes out at every
// tenth of the image, or only at its end for an image under ten bytes.
HUX_STATUS TransferImage(HUX_ADAPTER_HANDLE Handle, UINT8* Image, UINT32 Size, HUX_WRITE_FLASH_CALLBACK DisplayPercent,
                         bool Write) {
    const HUX_PHY_ID_NVM_INFO& info = Handle->PhyInfo.PhyIdInfo;
    // A full 256-byte image is allowed, its last word being at offset 254. A size of zero also
    // passes: no transfer is made and the callback, if given, gets 100.
    if (Image == nullptr || Size > info.EepromSize || Size > kPhyIdNvmBytes)
        return HUX_INVALID_PARAMETER;
    // Held over the whole image so that ownership doesn't change hands between words. The word
    // transfers inside then leave bit-bang mode alone, which is why it is cleared once below.
    ZantorPhyFlashHold hold(Handle);
    if (hold.status() != 0) {
        HuxMaskedDebugPrint(kI2cMask, "ERROR: Failed to acquire PHY NVM ownership\n");
        return hold.status();
    }
    ClearBitBang(Handle, info.MdioPortNum);
    const UINT32 tenth = Size / 10;
    HUX_STATUS status = HUX_SUCCESS;
    for (UINT32 i = 0; i < Size; i += 2) {
        const auto offset = static_cast<UINT8>(i);
        // False only for the last byte of an odd-sized image.
        const bool pair = i + 1 < Size;
        if (Write) {
            // Image bytes 0x34, 0x12 are sent as the word 0x1234.
            status =
                pair ? _HuxZantorWriteI2CWordByMdioPort(Handle, offset, info.I2cAddress, info.MdioPortNum,
                                                        static_cast<UINT16>(Image[i] | Image[i + 1] << 8))
                     : _HuxZantorWriteI2CByteByMdioPort(Handle, offset, info.I2cAddress, info.MdioPortNum, Image[i]);
        } else {
            // A full word is read even for a lone last byte, but its high half is then dropped
            // instead of being stored past the buffer.
            UINT16 word = 0;
            status = _HuxZantorReadI2CWordByMdioPort(Handle, offset, info.I2cAddress, info.MdioPortNum, &word);
            if (status == 0) {
                Image[i] = static_cast<UINT8>(word);
                if (pair)
                    Image[i + 1] = static_cast<UINT8>(word >> 8);
            }
        }
        // Stops at the first failure but still goes through the release. Words already moved stay
        // moved, so a failed write can leave the NVM partly updated.
        if (status != 0) {
            HuxMaskedDebugPrint(kI2cMask, "ERROR: Phy Id NVM byte read failed.\n");
            break;
        }
        // The index only takes even values, so an odd tenth is reported at every second multiple.
        // For 256 bytes the tenth is 25, and the calls come at 0, 50, 100, 150, 200 and 250 with
        // 0, 19, 39, 58, 78 and 97 percent.
        if (DisplayPercent != nullptr && tenth != 0 && i % tenth == 0)
            DisplayPercent(i * 100 / Size);
    }
    if (status == 0 && DisplayPercent != nullptr && tenth == 0)
        DisplayPercent(100);
    return First(status, hold.release());
}

} // namespace zantor_i2c

// ImageToRead must have room for ImageToReadSize bytes. After a failure it may hold the words read
// before it.
HUX_STATUS _HuxZantorReadPhyIdNvmImage(HUX_ADAPTER_HANDLE Handle, UINT8* ImageToRead, UINT32 ImageToReadSize,
                                       HUX_WRITE_FLASH_CALLBACK DisplayPercent) {
    using namespace zantor_i2c;
    return TransferImage(Handle, ImageToRead, ImageToReadSize, DisplayPercent, false);
}

HUX_STATUS _HuxZantorWritePhyIdNvmImage(HUX_ADAPTER_HANDLE Handle, UINT8* ImageToWrite, UINT32 ImageToWriteSize,
                                        HUX_WRITE_FLASH_CALLBACK DisplayPercent) {
    using namespace zantor_i2c;
    return TransferImage(Handle, ImageToWrite, ImageToWriteSize, DisplayPercent, true);
}
