// The 25-gigabit PHY's 64 KB EEPROM, reached byte by byte through the I2C
// engine in the PHY while its processor is held in reset, the NVM resource
// is held and the firmware's management of the PHY is off; and the
// firmware-assisted transfers, in which a processor program the caller
// gives moves the image through processor RAM. All registers are on
// device 31.
#include "core/device_i_calls.h"
#include "os/os_i.h"
#include "zantor_phy_i.h"

using namespace hux_zantor;

namespace zantor_phy25_eeprom {

constexpr UINT32 kEepDevice = 31;
constexpr UINT16 kEepResetControl = 0xF404, kEepPrepare = 0xF418, kEepStatus = 0xF428, kEepAccess = 0xF856;
constexpr UINT16 kEepI2cCommand = 0xF848, kEepI2cAddress = 0xF849, kEepI2cStatus = 0xF84A, kEepI2cData = 0xF84B;
constexpr UINT16 kEepRamAddress = 0xF840, kEepRamWrite = 0xF841, kEepRamRead = 0xF842, kEepRamControl = 0xF844;
// Three byte pairs start at 0xF860: the size at 0xF860 and 0xF861, the destination at 0xF862 and
// 0xF863, the source at 0xF864 and 0xF865. The register for a high destination follows directly,
// so a fourth pair would collide with it.
constexpr UINT16 kEepBlockDone = 0xF851, kEepParameters = 0xF860, kEepHighDestination = 0xF866;
constexpr UINT16 kEepReadByte = 0xA900, kEepWriteByte = 0xA800;
constexpr UINT32 kEepBytes = 0x10000;
constexpr UINT32 kEepStatusReads = 200;
// A full 64 KB image is 32768 words and makes 8 blocks. A block takes words 4096 to 8191 of
// processor RAM, and the program is uploaded from word 0, so the two stay apart as long as the
// program has at most 4096 words.
constexpr UINT32 kEepBlockWords = 4096, kEepBlockRam = 4096;
constexpr UINT32 kEepBlockWaits = 100, kEepBlockWaitMs = 100;
constexpr UINT32 kEepMask = 0x180;

// The namespace keeps these two short names apart from the functions with the same names and
// parameters in the firmware file, which would otherwise clash at link time.
HUX_STATUS Read(HUX_ADAPTER_HANDLE Handle, UINT16 Reg, UINT16* Value) {
    return HuxReadPhyRegister16Ex(Handle, kEepDevice, Reg, Value);
}
HUX_STATUS Write(HUX_ADAPTER_HANDLE Handle, UINT16 Reg, UINT16 Value) {
    return HuxWritePhyRegister16Ex(Handle, kEepDevice, Reg, Value);
}

// The end of every EEPROM access: the processor's reset register back, the
// PHY flash ownership given back (which turns the link management on).
void EndAccess(HUX_ADAPTER_HANDLE Handle, UINT16 ResetControl) {
    (void)Write(Handle, kEepResetControl, ResetControl);
    (void)_HuxZantorReleasePhyFlashOwnership(Handle);
}

// Runs a step only while no earlier one failed.
template <typename Step> HUX_STATUS Then(HUX_STATUS Status, Step step) { return Status != 0 ? Status : step(); }

} // namespace zantor_phy25_eeprom

// Success means only that the status register could be read. PhyInfo changes just when the EEPROM
// is found, so a caller has to look at Detected, which otherwise keeps its earlier value.
HUX_STATUS _HuxZantorKordaneDetectPhyEeprom(HUX_ADAPTER_HANDLE Handle) {
    using namespace zantor_phy25_eeprom;
    UINT16 value = 0;
    const HUX_STATUS status = Read(Handle, kEepStatus, &value);
    if (status != 0) {
        HuxMaskedDebugPrint(kEepMask, "Can't read EEPROM status.\n");
        return status;
    }
    if ((value & 0x2u) != 0) {
        HuxMaskedDebugPrint(kEepMask, "KORDANE EEPROM detected..\n");
        Handle->PhyInfo.EepromInfo.Size = kEepBytes;
        Handle->PhyInfo.EepromInfo.Detected = TRUE;
    }
    return HUX_SUCCESS;
}

// Brings the PHY into the state the byte and block transfers need. On success the caller holds the
// ownership and must finish with EndAccess; on failure the ownership is already given back and the
// caller just returns. A null Firmware prepares for the I2C engine alone, otherwise the program is
// loaded too.
HUX_STATUS _HuxZantorKordanePrepareEepromAccess(HUX_ADAPTER_HANDLE Handle, const UINT16* Firmware, UINT32 SizeInWords) {
    using namespace zantor_phy25_eeprom;
    HuxMaskedDebugPrint(0x10000, "Entering: %s\n", "_HuxZantorKordanePrepareEepromAccess");
    HUX_STATUS status = HuxAcquireFlashOwnership(Handle, TRUE);
    if (status != 0) {
        HuxMaskedDebugPrint(kEepMask, "ERROR: Failed to get NVM ownership (to arbitrate PHY flash access).\n");
        HuxMaskedDebugPrint(0x10000, "Exiting: %s\n", "_HuxZantorKordanePrepareEepromAccess");
        return status;
    }
    // A failure here is logged and carried in status: the steps below are then skipped and control
    // falls through to the release at the end.
    status = _HuxZantorSetPhyDebugMode(Handle, TRUE, FALSE);
    if (status != 0)
        HuxMaskedDebugPrint(kEepMask, "ERROR: Failed to turn off FW link management.\n");
    status = Then(status, [&] { return Write(Handle, kEepPrepare, 0); });
    // The register holds 0x3000 for 200 ms and then 0x2000, which keeps the processor in reset for
    // the transfer. The firmware-assisted methods write 0 later to let it run.
    status = Then(status, [&] { return Write(Handle, kEepResetControl, 0x3000); });
    if (status == 0)
        HuxDelayMilliseconds(200);
    status = Then(status, [&] { return Write(Handle, kEepResetControl, 0x2000); });
    // Only the two low bits change, to binary 01, and the rest is kept: 0x00F3 becomes 0x00F1. A
    // failed read ends the step before a value built from it could be written.
    status = Then(status, [&] {
        UINT16 access = 0;
        const HUX_STATUS read = Read(Handle, kEepAccess, &access);
        return read != 0 ? read : Write(Handle, kEepAccess, static_cast<UINT16>((access & ~0x3u) | 0x1u));
    });
    if (status == 0 && Firmware != nullptr) {
        // Bit 1 makes the RAM address advance on writes and bit 0 on reads, as the upload and
        // download methods use them. Setting both serves MoveRam in either direction, and the
        // upload below keeps bit 0 because it only ORs in bit 1.
        status = Write(Handle, kEepRamControl, 3);
        if (status != 0)
            HuxMaskedDebugPrint(kEepMask, "Can't set auto incrementation.\n");
        status = Then(status, [&] {
            // Reset is FALSE, so the upload neither resets the PHY nor writes 0 to the reset
            // register at its end. The program lies in RAM and does not run until the caller
            // releases the processor.
            const HUX_STATUS upload =
                _HuxZantorKordaneUploadTasquelFirmware(Handle, Firmware, SizeInWords, FALSE, nullptr);
            if (upload != 0)
                HuxMaskedDebugPrint(kEepMask, "Can't upload program for PHY EEPROM update.\n");
            return upload;
        });
    }
    HuxMaskedDebugPrint(0x10000, "Exiting: %s\n", "_HuxZantorKordanePrepareEepromAccess");
    // The one release for a failure in any step after the ownership was gained. Callers do not
    // call EndAccess after a failed prepare, so without it the flash would stay owned.
    if (status != 0)
        (void)_HuxZantorReleasePhyFlashOwnership(Handle);
    return status;
}

// Polls the I2C engine until its status code is no longer 2, and hands back the data byte that
// shares the register with the code. With 1 ms before the first read and 199 between reads, a
// stuck operation takes about 200 ms to end in kTimeout. Data may be null.
HUX_STATUS _HuxZantorKordaneWaitForEepromOperationCompletion(HUX_ADAPTER_HANDLE Handle, UINT8* Data) {
    using namespace zantor_phy25_eeprom;
    HuxMaskedDebugPrint(0x10000, "Entering: %s\n", "_HuxZantorKordaneWaitForEepromOperationCompletion");
    HuxDelayMilliseconds(1);
    UINT16 value = 0;
    UINT32 code = 0;
    for (UINT32 reads = 0; reads < kEepStatusReads; ++reads) {
        if (reads > 0)
            HuxDelayMilliseconds(1);
        // A failed register read sets the code to 0 so that it cannot pass for success below; the
        // caller sees kTimeout and not the read's own status.
        if (Read(Handle, kEepI2cStatus, &value) != 0) {
            code = 0;
            break;
        }
        // Bits 8 to 10 hold the code and the low byte the data: 0x01A5 is code 1 with byte 0xA5,
        // while 0x0200 is code 2 and is read again.
        code = (value >> 8) & 0x7u;
        if (code != 2) {
            HuxMaskedDebugPrint(kEepMask, "Operation completed with status code %d.\n", static_cast<int>(code));
            break;
        }
    }
    // The byte is stored whatever the outcome, so it means something only when the method returns
    // success.
    if (Data != nullptr)
        *Data = static_cast<UINT8>(value);
    // Only code 1 is success. Another code, such as 4, ends the loop at once but comes back as the
    // same kTimeout as 200 reads of code 2; the debug print tells them apart.
    return code == 1 ? HUX_SUCCESS : kTimeout;
}

// The address must be in its register before the command starts the transfer, and the byte comes
// back with the completion status. Needs a successful prepare. Offset is cut to 16 bits, so
// 0x10000 would read byte 0; the range check is the caller's part.
HUX_STATUS _HuxZantorKordaneReadPhyEepromByte(HUX_ADAPTER_HANDLE Handle, UINT32 Offset, UINT8* Value) {
    using namespace zantor_phy25_eeprom;
    HUX_STATUS status = Write(Handle, kEepI2cAddress, static_cast<UINT16>(Offset));
    if (status != 0)
        HuxMaskedDebugPrint(kEepMask, "Can't write address to I2C interface.\n");
    status = Then(status, [&] {
        const HUX_STATUS command = Write(Handle, kEepI2cCommand, kEepReadByte);
        if (command != 0)
            HuxMaskedDebugPrint(kEepMask, "Can't execute I2C command.\n");
        return command;
    });
    status = Then(status, [&] { return _HuxZantorKordaneWaitForEepromOperationCompletion(Handle, Value); });
    if (status != 0) {
        HuxMaskedDebugPrint(kEepMask, "Read fgailed at address 0x%04X.\n", Offset);
        return status;
    }
    HuxMaskedDebugPrint(kEepMask, "Successful read reom address 0x%04X.\n", Offset);
    return HUX_SUCCESS;
}

// A write whose completion hands back another byte is only logged: the
// status code decides.
HUX_STATUS _HuxZantorKordaneWritePhyEepromByte(HUX_ADAPTER_HANDLE Handle, UINT32 Offset, UINT8 Value) {
    using namespace zantor_phy25_eeprom;
    HuxMaskedDebugPrint(0x10000, "Entering: %s\n", "_HuxZantorKordaneWritePhyEepromByte");
    // Data and address are both loaded before the command, because the command write starts the
    // transfer with whatever the two registers hold.
    HUX_STATUS status = Write(Handle, kEepI2cData, Value);
    if (status != 0)
        HuxMaskedDebugPrint(kEepMask, "Can't write data to I2C interface.\n");
    status = Then(status, [&] {
        const HUX_STATUS address = Write(Handle, kEepI2cAddress, static_cast<UINT16>(Offset));
        if (address != 0)
            HuxMaskedDebugPrint(kEepMask, "Can't write address to I2C interface.\n");
        return address;
    });
    status = Then(status, [&] {
        const HUX_STATUS command = Write(Handle, kEepI2cCommand, kEepWriteByte);
        if (command != 0)
            HuxMaskedDebugPrint(kEepMask, "Can't execute I2C command.\n");
        return command;
    });
    status = Then(status, [&] {
        UINT8 written = Value;
        const HUX_STATUS wait = _HuxZantorKordaneWaitForEepromOperationCompletion(Handle, &written);
        if (written != Value)
            HuxMaskedDebugPrint(kEepMask,
                                "Write should be successful at address 0x%04X but values wanted (0x%X) and written "
                                "(0x%X) differs.\n",
                                Offset, Value, written);
        return wait;
    });
    if (status != 0) {
        HuxMaskedDebugPrint(kEepMask, "Write fgailed at address 0x%04X.\n", Offset);
        return status;
    }
    HuxMaskedDebugPrint(kEepMask, "Successful write to address 0x%04X.\n", Offset);
    return HUX_SUCCESS;
}

// A complete access for one byte: prepare, read, end. The prepare alone waits 200 ms, so for a
// long range the image methods, which prepare once, are far cheaper.
HUX_STATUS _HuxZantorKordaneReadPhyEeprom8(HUX_ADAPTER_HANDLE Handle, UINT32 Offset, UINT8* Value) {
    using namespace zantor_phy25_eeprom;
    if (Offset > 0xFFFF || Value == nullptr)
        return HUX_INVALID_PARAMETER;
    // The reset register has to be read before the prepare overwrites it with 0x3000 and 0x2000;
    // EndAccess writes this value back at the end.
    UINT16 held = 0;
    HUX_STATUS status = Read(Handle, kEepResetControl, &held);
    if (status != 0) {
        HuxMaskedDebugPrint(kEepMask, "Can't disable TASQUEL processor.\n");
        return status;
    }
    status = _HuxZantorKordanePrepareEepromAccess(Handle, nullptr, 0);
    if (status != 0) {
        HuxMaskedDebugPrint(kEepMask, "Can't prepare EEPROM access.\n");
        return status;
    }
    status = _HuxZantorKordaneReadPhyEepromByte(Handle, Offset, Value);
    // Runs after a failed read as well, so the ownership does not leak; the caller gets the status
    // of the read.
    EndAccess(Handle, held);
    return status;
}

HUX_STATUS _HuxZantorKordaneWritePhyEeprom8(HUX_ADAPTER_HANDLE Handle, UINT32 Offset, UINT8 Value) {
    using namespace zantor_phy25_eeprom;
    if (Offset > 0xFFFF)
        return HUX_INVALID_PARAMETER;
    UINT16 held = 0;
    HUX_STATUS status = Read(Handle, kEepResetControl, &held);
    if (status != 0) {
        HuxMaskedDebugPrint(kEepMask, "Can't disable TASQUEL processor.\n");
        return status;
    }
    status = _HuxZantorKordanePrepareEepromAccess(Handle, nullptr, 0);
    if (status != 0) {
        HuxMaskedDebugPrint(kEepMask, "Can't disable link manageability.\n");
        return status;
    }
    status = _HuxZantorKordaneWritePhyEepromByte(Handle, Offset, Value);
    EndAccess(Handle, held);
    return status;
}

HUX_STATUS _HuxZantorKordaneWritePhyEepromImage(HUX_ADAPTER_HANDLE Handle, UINT8* Image, UINT32 ImageLength, BOOLEAN,
                                                HUX_WRITE_FLASH_CALLBACK DisplayPercent) {
    using namespace zantor_phy25_eeprom;
    HuxMaskedDebugPrint(0x10000, "Entering: %s\n", "_HuxZantorKordaneWritePhyEepromImage");
    // An image shorter than the EEPROM is accepted, and the bytes after it are not written. Length
    // 0 passes through the prepare and the end without entering the loop, so the division for the
    // progress is not reached.
    if (Image == nullptr || ImageLength > kEepBytes)
        return HUX_INVALID_PARAMETER;
    HUX_STATUS status = _HuxZantorKordanePrepareEepromAccess(Handle, nullptr, 0);
    if (status != 0) {
        HuxMaskedDebugPrint(kEepMask, "Can't disable link manageability.\n");
        return status;
    }
    for (UINT32 offset = 0; offset < ImageLength; ++offset) {
        status = _HuxZantorKordaneWritePhyEepromByte(Handle, offset, Image[offset]);
        // The first failure ends the write, with the bytes before it already sent to the EEPROM.
        if (status != 0) {
            HuxMaskedDebugPrint(kEepMask, "Can't write byte to KORDANEs EEPROM.\n");
            EndAccess(Handle, 0);
            return status;
        }
        // Reports once per 200 bytes. Offset 32800 of 65536 gives 50, and the product stays below
        // 6.6 million, so it fits 32 bits.
        if (DisplayPercent != nullptr && offset % 200 == 0)
            DisplayPercent(offset * 100 / ImageLength);
    }
    EndAccess(Handle, 0);
    if (DisplayPercent != nullptr)
        DisplayPercent(100);
    HuxMaskedDebugPrint(kEepMask, "KORDANEs EEPROM written successfuly.\n");
    return HUX_SUCCESS;
}

// Only a whole EEPROM is read: a shorter length gives 1, and so does a
// longer one, whose offsets past the EEPROM would wrap onto its start.
HUX_STATUS _HuxZantorKordaneReadPhyEepromImage(HUX_ADAPTER_HANDLE Handle, UINT8* Image, UINT32 ImageLength,
                                               HUX_WRITE_FLASH_CALLBACK DisplayPercent) {
    using namespace zantor_phy25_eeprom;
    HuxMaskedDebugPrint(0x10000, "Entering: %s\n", "_HuxZantorKordaneReadPhyEepromImage");
    if (Image == nullptr || ImageLength < kEepBytes || ImageLength > kEepBytes)
        return HUX_INVALID_PARAMETER;
    HUX_STATUS status = _HuxZantorKordanePrepareEepromAccess(Handle, nullptr, 0);
    if (status != 0) {
        HuxMaskedDebugPrint(kEepMask, "Can't disable link manageability.\n");
        return status;
    }
    // The engine must report code 1 before the first command is given. A failure is not returned
    // here: the loop's condition skips the loop and control still reaches EndAccess.
    status = _HuxZantorKordaneWaitForEepromOperationCompletion(Handle, nullptr);
    if (status != 0)
        HuxMaskedDebugPrint(kEepMask, "Timeout in waiting for KORDANEs I2C interface.\n");
    for (UINT32 offset = 0; status == 0 && offset < ImageLength; ++offset) {
        status = _HuxZantorKordaneReadPhyEepromByte(Handle, offset, &Image[offset]);
        if (status != 0) {
            HuxMaskedDebugPrint(kEepMask, "Can't read byte from KORDANEs EEPROM.\n");
            break;
        }
        if (DisplayPercent != nullptr && offset % 200 == 0)
            DisplayPercent(offset * 100 / ImageLength);
    }
    // Shared by success, a failed wait and a failed byte. After a failure Image holds only the
    // bytes read up to then.
    EndAccess(Handle, 0);
    if (status != 0)
        return status;
    if (DisplayPercent != nullptr)
        DisplayPercent(100);
    HuxMaskedDebugPrint(kEepMask, "KORDANEs EEPROM read successfuly.\n");
    return HUX_SUCCESS;
}

// ---- firmware-assisted transfers --------------------------------------------------------------------------

HUX_STATUS _HuxZantorKordaneSetEepromAccessParameters(HUX_ADAPTER_HANDLE Handle, UINT32 Source, UINT32 Destination,
                                                      UINT32 Size) {
    using namespace zantor_phy25_eeprom;
    HuxMaskedDebugPrint(0x10000, "Entering: %s\n", "_HuxZantorKordaneSetEepromAccessParameters");
    HUX_STATUS status = HUX_SUCCESS;
    // The register pairs carry 16 bits, so a larger destination needs one more register: 0x12345
    // writes 1 here, then 0x23 and 0x45 to its pair. The two callers below pass word offsets of at
    // most 28672 and do not come this way.
    if (Destination > 0xFFFF) {
        status = Write(Handle, kEepHighDestination, 1);
        if (status != 0) {
            HuxMaskedDebugPrint(kEepMask, "Can't write data to TASQUEL RAM.\n");
            return status;
        }
    }
    // The order is that of the registers from 0xF860 on, not that of the parameters. Both callers
    // pass the RAM block as Source and the EEPROM word offset as Destination, for reads too.
    const UINT32 values[3] = {Size, Destination, Source};
    for (UINT32 i = 0; i < 3 && status == 0; ++i) {
        const auto reg = static_cast<UINT16>(kEepParameters + 2 * i);
        status = Write(Handle, reg, static_cast<UINT16>((values[i] >> 8) & 0xFFu));
        status = Then(status, [&] { return Write(Handle, static_cast<UINT16>(reg + 1), values[i] & 0xFFu); });
    }
    return status;
}

namespace zantor_phy25_eeprom {

// Words through processor RAM at word 4096 with command 1 (read) or 2
// (write), the address moving on by itself.
HUX_STATUS MoveRam(HUX_ADAPTER_HANDLE Handle, UINT16* Words, UINT32 Count, bool Store) {
    // The start address is written once, which works only because the prepare turned on automatic
    // advance. Both callers put the processor in reset before they come here.
    HUX_STATUS status = Write(Handle, kEepRamAddress, kEepBlockRam);
    for (UINT32 i = 0; i < Count && status == 0; ++i) {
        if (Store) {
            // A store fills the data register and then gives the command; a load gives the command
            // and then fetches the word. Swapping either pair would move a stale word.
            status = Write(Handle, kEepRamWrite, Words[i]);
            status = Then(status, [&] { return _HuxZantorKordaneExecuteTasquelCommand(Handle, 2); });
        } else {
            status = _HuxZantorKordaneExecuteTasquelCommand(Handle, 1);
            status = Then(status, [&] { return Read(Handle, kEepRamRead, &Words[i]); });
        }
    }
    if (status != 0)
        HuxMaskedDebugPrint(kEepMask, "Can't write data to TASQUEL RAM.\n");
    return status;
}

} // namespace zantor_phy25_eeprom

// The image in blocks of 4096 words (the last one no longer than the words
// left), each moved into processor RAM and then written by the program,
// whose end is waited for at most 100 times 100 ms. A last odd byte is
// written alone through the I2C engine.
HUX_STATUS _HuxZantorKordaneWritePhyEepromImageByFw(HUX_ADAPTER_HANDLE Handle, const UINT16* Program,
                                                    UINT32 ProgramWords, const UINT8* Image, UINT32 ImageLength) {
    using namespace zantor_phy25_eeprom;
    HuxMaskedDebugPrint(0x10000, "Entering: %s\n", "_HuxZantorKordaneWritePhyEepromImageByFw");
    if (Program == nullptr || Image == nullptr || ImageLength > kEepBytes)
        return HUX_INVALID_PARAMETER;
    HUX_STATUS status = _HuxZantorKordanePrepareEepromAccess(Handle, Program, ProgramWords);
    if (status != 0)
        return status;
    const UINT32 words = ImageLength / 2;
    UINT16 block[kEepBlockWords];
    for (UINT32 done = 0; done < words && status == 0;) {
        // For 20001 bytes there are 10000 words in blocks of 4096, 4096 and 1808, and the byte at
        // offset 20000 is left for the I2C engine.
        const UINT32 count = words - done < kEepBlockWords ? words - done : kEepBlockWords;
        for (UINT32 i = 0; i < count; ++i)
            block[i] = static_cast<UINT16>(Image[2 * (done + i)] | Image[2 * (done + i) + 1] << 8);
        // The block before left the processor running the program, so it goes back into reset
        // before its RAM is filled.
        status = Write(Handle, kEepResetControl, 0x2000);
        status = Then(status, [&] { return MoveRam(Handle, block, count, true); });
        // The parameters must be in place before the write of 0 that follows, since that starts
        // the program on this block.
        status =
            Then(status, [&] { return _HuxZantorKordaneSetEepromAccessParameters(Handle, kEepBlockRam, done, count); });
        status = Then(status, [&] { return Write(Handle, kEepResetControl, 0); });
        status = Then(status, [&] {
            // Bit 0 signals the end of the block. A failed read gives up at once, while a program
            // that does not answer holds the caller for 10 seconds.
            for (UINT32 wait = 0; wait < kEepBlockWaits; ++wait) {
                UINT16 value = 0;
                const HUX_STATUS read = Read(Handle, kEepBlockDone, &value);
                if (read != 0)
                    return read;
                if ((value & 1u) != 0)
                    return HUX_SUCCESS;
                HuxDelayMilliseconds(kEepBlockWaitMs);
            }
            return kTimeout;
        });
        done += count;
    }
    // The processor is stopped again because the byte write drives the I2C engine directly. For a
    // length of 1 there are no blocks and this is the whole write.
    if (status == 0 && (ImageLength & 1u) != 0) {
        status = Write(Handle, kEepResetControl, 0x2000);
        status = Then(status, [&] {
            return _HuxZantorKordaneWritePhyEepromByte(Handle, ImageLength - 1, Image[ImageLength - 1]);
        });
    }
    EndAccess(Handle, 0);
    return status;
}

// The whole EEPROM in blocks of 4096 words (the last one no longer than the
// words left), each moved by the program into processor RAM and then read
// out of it.
HUX_STATUS _HuxZantorKordaneReadPhyEepromImageByFw(HUX_ADAPTER_HANDLE Handle, const UINT16* Program,
                                                   UINT32 ProgramWords, UINT8* Image, UINT32 ImageLength) {
    using namespace zantor_phy25_eeprom;
    HuxMaskedDebugPrint(0x10000, "Entering: %s\n", "_HuxZantorKordaneReadPhyEepromImageByFw");
    if (Program == nullptr || Image == nullptr)
        return HUX_INVALID_PARAMETER;
    UINT32 size = 0;
    HUX_STATUS status = HuxGetPhyEepromSize(Handle, &size);
    if (status != 0)
        return status;
    // The reported size decides how much is read, not ImageLength; in a larger buffer the bytes
    // past that size are left alone.
    if (ImageLength < size || size > kEepBytes)
        return HUX_INVALID_PARAMETER;
    status = _HuxZantorKordanePrepareEepromAccess(Handle, Program, ProgramWords);
    if (status != 0)
        return status;
    const UINT32 words = size / 2;
    UINT16 block[kEepBlockWords];
    for (UINT32 done = 0; done < words && status == 0;) {
        const UINT32 count = words - done < kEepBlockWords ? words - done : kEepBlockWords;
        status = _HuxZantorKordaneSetEepromAccessParameters(Handle, kEepBlockRam, done, count);
        status = Then(status, [&] { return Write(Handle, kEepResetControl, 0); });
        // The program gets a fixed 10 ms to fill the block and is then stopped, so that MoveRam
        // reads RAM that no longer changes. A larger block would need this time looked at again.
        if (status == 0)
            HuxDelayMilliseconds(10);
        status = Then(status, [&] { return Write(Handle, kEepResetControl, 0x2000); });
        status = Then(status, [&] { return MoveRam(Handle, block, count, false); });
        // Image takes a block only after all its words came through. The low byte goes first, as
        // in the write: 0x1234 becomes 0x34, 0x12.
        if (status == 0)
            for (UINT32 i = 0; i < count; ++i) {
                Image[2 * (done + i)] = static_cast<UINT8>(block[i]);
                Image[2 * (done + i) + 1] = static_cast<UINT8>(block[i] >> 8);
            }
        done += count;
    }
    EndAccess(Handle, 0);
    return status;
}
