// The 25-gigabit PHY's programmable engines: the SBus behind its registers
// (an indirect 32-bit bus to the SerDes and the SBus controller) with the
// engines' interrupts, their firmware versions and uploads, the processor
// RAM behind its own registers, the engines' blocks in a PHY firmware
// module, and the KR training logs. All registers are on device 31.
#include <vector>

#include "core/device_i_calls.h"
#include "os/os_i.h"
#include "zantor_phy_i.h"

using namespace hux_zantor;

// The methods pick rows by index, so the order is fixed: 0 and 6 ask for the CRC check, 1 for
// training data, 2 to 5 for versions and builds. A SerDes id sits in the upper 16 bits and leaves
// the lower ones for the request's data; an SBus id sits in the lower bits. A row whose mask is 0
// accepts any answer, so the caller of row 6 has to judge the value itself.
const HUX_KORDANE_INTERRUPT_DATA Global_KordaneInterrupt[7] = {
    {HUX_FW_MODULE_SERDES, 0x3C0000, 0xFF, 0},
    {HUX_FW_MODULE_SERDES, 0x3D0000, 0xFF, 0x3D},
    {HUX_FW_MODULE_SERDES, 0, 0, 0},
    {HUX_FW_MODULE_SERDES, 0x3F0000, 0, 0},
    {HUX_FW_MODULE_SBUS, 0, 0, 0},
    {HUX_FW_MODULE_SBUS, 1, 0, 0},
    {HUX_FW_MODULE_SBUS, 2, 0, 0},
};

namespace zantor_phy25_fw {

constexpr UINT32 kFwDevice = 31;
constexpr UINT16 kSbusCommand = 0xF441, kSbusAddress = 0xF442, kSbusExecute = 0xF443;
constexpr UINT16 kSbusWriteLow = 0xF444, kSbusWriteHigh = 0xF445, kSbusReadLow = 0xF448, kSbusReadHigh = 0xF449;
constexpr UINT16 kRamAddress = 0xF840, kRamWrite = 0xF841, kRamRead = 0xF842, kRamCommand = 0xF843;
constexpr UINT16 kRamControl = 0xF844, kAfterUpload = 0xF847, kFwResetControl = 0xF404;
constexpr UINT16 kFwSbusWrite = 0x21, kFwSbusRead = 0x22;
// The configuration steps for the SerDes go to receiver 0xFF and its version and CRC requests to
// address 1, while the SBus controller uses 0xFD for both.
constexpr UINT8 kSbusController = 0xFD, kSerdesControl = 0xFF, kSerdes = 1;
// Bounds the polling loops to 20 rounds of 100 microseconds, about 2 ms plus the time of the
// register reads.
constexpr UINT32 kFwPolls = 20, kFwPollUs = 100;
constexpr UINT32 kFwRamWords = 0x8000;
constexpr HUX_STATUS kFwIoFailure = 0xC86A8002u, kFwImageBad = 0xC86A2010u, kFwCrcFailed = 0xC86A2042u;
constexpr UINT32 kFwMask = 0x180;

HUX_STATUS Read(HUX_ADAPTER_HANDLE Handle, UINT16 Reg, UINT16* Value) {
    return HuxReadPhyRegister16Ex(Handle, kFwDevice, Reg, Value);
}
HUX_STATUS Write(HUX_ADAPTER_HANDLE Handle, UINT16 Reg, UINT16 Value) {
    return HuxWritePhyRegister16Ex(Handle, kFwDevice, Reg, Value);
}

// A step of the upload configurations: one SBus write and its message.
struct SbusStep {
    UINT8 reg;
    UINT32 value;
    // Printed through %s as it stands, so it has to carry its own line end.
    const char* failure;
};

// The steps run in array order; the first failure ends the run and leaves the steps before it in
// force. Count must match the array, for nothing else bounds the loop.
HUX_STATUS RunSteps(HUX_ADAPTER_HANDLE Handle, UINT8 Receiver, const SbusStep* Steps, UINT32 Count) {
    for (UINT32 i = 0; i < Count; ++i) {
        const HUX_STATUS status = _HuxZantorKordaneWriteSbusIndirect32(Handle, Receiver, Steps[i].reg, Steps[i].value);
        if (status != 0) {
            HuxMaskedDebugPrint(kFwMask, "%s", Steps[i].failure);
            return status;
        }
    }
    return HUX_SUCCESS;
}

// A little-endian word of a byte buffer.
UINT16 WordAt(const UINT8* Bytes, UINT32 Index) {
    // Built from single bytes, so the result does not depend on the host's byte order or the
    // buffer's alignment: 0x34, 0x12 gives 0x1234.
    return static_cast<UINT16>(Bytes[2 * Index] | Bytes[2 * Index + 1] << 8);
}

} // namespace zantor_phy25_fw

// ---- the SBus ---------------------------------------------------------------------------------------

HUX_STATUS _HuxZantorKordaneExecuteSbusRamAccess(HUX_ADAPTER_HANDLE Handle) {
    using namespace zantor_phy25_fw;
    UINT16 value = 0;
    // Waits for the low two bits to clear, so that a command still under way is not overrun. A
    // failed read or 2 ms without success only ends this wait: the command is issued all the same,
    // and the second loop decides the result.
    for (UINT32 wait = 0; wait < kFwPolls; ++wait) {
        if (Read(Handle, kSbusExecute, &value) != 0 || (value & 0x3u) == 0)
            break;
        HuxDelayMicroseconds(kFwPollUs);
    }
    (void)Write(Handle, kSbusExecute, 1);
    // The same two bits at 0 now mark the end of the command. Unlike above, a failed read is
    // returned to the caller.
    for (UINT32 poll = 0; poll < kFwPolls; ++poll) {
        const HUX_STATUS status = Read(Handle, kSbusExecute, &value);
        if (status != 0)
            return status;
        if ((value & 0x3u) == 0) {
            HuxMaskedDebugPrint(kFwMask, "Command executed correctly.\n");
            return HUX_SUCCESS;
        }
        HuxDelayMicroseconds(kFwPollUs);
    }
    return kTimeout;
}

// Sends 32 bits to the receiver and register that are already selected. The command and address
// registers must have been set before, either by the indirect write or by the upload method, which
// then calls this for a long run of values without selecting again.
HUX_STATUS _HuxZantorKordaneWriteSbusBurstIndirect32(HUX_ADAPTER_HANDLE Handle, UINT32 Value) {
    using namespace zantor_phy25_fw;
    // Both halves have to be loaded before the execute: 0x40000000 goes out as 0x4000 and then 0.
    HUX_STATUS status = Write(Handle, kSbusWriteHigh, static_cast<UINT16>(Value >> 16));
    if (status != 0) {
        HuxMaskedDebugPrint(kFwMask, "Can't write high data word.\n");
        return status;
    }
    status = Write(Handle, kSbusWriteLow, static_cast<UINT16>(Value));
    if (status != 0) {
        HuxMaskedDebugPrint(kFwMask, "Can't write low data word.\n");
        return status;
    }
    status = _HuxZantorKordaneExecuteSbusRamAccess(Handle);
    if (status != 0)
        HuxMaskedDebugPrint(kFwMask, "Can't execute SBus command.\n");
    return status;
}

// Here the execute comes first, since it is what fetches the data into the two registers. Value is
// stored only when both halves were read, so after a failure it keeps its old content.
HUX_STATUS _HuxZantorKordaneReadSbusBurstIndirect32(HUX_ADAPTER_HANDLE Handle, UINT32* Value) {
    using namespace zantor_phy25_fw;
    HUX_STATUS status = _HuxZantorKordaneExecuteSbusRamAccess(Handle);
    if (status != 0) {
        HuxMaskedDebugPrint(kFwMask, "Can't execute SBus command.\n");
        return status;
    }
    UINT16 high = 0, low = 0;
    status = Read(Handle, kSbusReadHigh, &high);
    if (status != 0) {
        HuxMaskedDebugPrint(kFwMask, "Can't read high data word.\n");
        return status;
    }
    status = Read(Handle, kSbusReadLow, &low);
    if (status != 0) {
        HuxMaskedDebugPrint(kFwMask, "Can't read low data word.\n");
        return status;
    }
    *Value = static_cast<UINT32>(high) << 16 | low;
    return HUX_SUCCESS;
}

// Selects the write command and the target, then hands over to the burst write. Both selections
// stay in the registers afterwards, so a call made between burst writes would change where the
// later ones go.
HUX_STATUS _HuxZantorKordaneWriteSbusIndirect32(HUX_ADAPTER_HANDLE Handle, UINT8 Receiver, UINT8 Register,
                                                UINT32 Value) {
    using namespace zantor_phy25_fw;
    HUX_STATUS status = Write(Handle, kSbusCommand, kFwSbusWrite);
    if (status != 0) {
        HuxMaskedDebugPrint(kFwMask, "Can't set SBus command.\n");
        return status;
    }
    // The receiver is the high byte: 0xFD with register 7 is 0xFD07.
    status = Write(Handle, kSbusAddress, static_cast<UINT16>(Receiver << 8 | Register));
    if (status != 0) {
        HuxMaskedDebugPrint(kFwMask, "Can't set SBus address.\n");
        return status;
    }
    status = _HuxZantorKordaneWriteSbusBurstIndirect32(Handle, Value);
    if (status != 0)
        HuxMaskedDebugPrint(kFwMask, "Can't write data through SBus.\n");
    return status;
}

HUX_STATUS _HuxZantorKordaneReadSbusIndirect32(HUX_ADAPTER_HANDLE Handle, UINT8 Receiver, UINT8 Register,
                                               UINT32* Value) {
    using namespace zantor_phy25_fw;
    HUX_STATUS status = Write(Handle, kSbusCommand, kFwSbusRead);
    if (status != 0) {
        HuxMaskedDebugPrint(kFwMask, "Can't set SBus command.\n");
        return status;
    }
    status = Write(Handle, kSbusAddress, static_cast<UINT16>(Receiver << 8 | Register));
    if (status != 0) {
        HuxMaskedDebugPrint(kFwMask, "Can't set SBus address.\n");
        return status;
    }
    status = _HuxZantorKordaneReadSbusBurstIndirect32(Handle, Value);
    if (status != 0)
        HuxMaskedDebugPrint(kFwMask, "Can't read data via SBus.\n");
    return status;
}

// Raises an interrupt in an engine and polls for its 16-bit answer. Data is stored before the
// answer is tested, so with kFwIoFailure it still holds what the engine said; after a timeout or a
// failed access it is unchanged.
HUX_STATUS _HuxZantorKordaneGetDataFromSbusInterface(HUX_ADAPTER_HANDLE Handle, UINT8 SbusAddress,
                                                     const HUX_KORDANE_INTERRUPT_DATA* Interrupt, UINT16 InterruptData,
                                                     UINT16* Data) {
    using namespace zantor_phy25_fw;
    if (Interrupt == nullptr || Data == nullptr)
        return HUX_INVALID_PARAMETER;
    const bool serdes = Interrupt->ModuleType == HUX_FW_MODULE_SERDES;
    if (!serdes && Interrupt->ModuleType != HUX_FW_MODULE_SBUS)
        return HUX_INVALID_PARAMETER;
    // The id and the data share one 32-bit write. For the SerDes, row 1 with data 0xD008 gives
    // 0x3DD008 in register 3. For the SBus the data goes into the upper half, so id 2 with data 0
    // gives 2 in register 2.
    HUX_STATUS status =
        serdes ? _HuxZantorKordaneWriteSbusIndirect32(Handle, SbusAddress, 3, Interrupt->InterruptId | InterruptData)
               : _HuxZantorKordaneWriteSbusIndirect32(
                     Handle, SbusAddress, 2, Interrupt->InterruptId | static_cast<UINT32>(InterruptData) << 16);
    if (status != 0) {
        HuxMaskedDebugPrint(kFwMask, "Can't set selected interrupt.\n");
        return status;
    }
    // The SBus controller takes a second write, to its register 7, before its answer is polled; a
    // SerDes request is complete with the first.
    if (!serdes) {
        status = _HuxZantorKordaneWriteSbusIndirect32(Handle, kSbusController, 7, 1);
        if (status != 0) {
            HuxMaskedDebugPrint(kFwMask, "Can't select interrupt for SBus module.\n");
            return status;
        }
    }
    for (UINT32 poll = 0; poll < kFwPolls; ++poll) {
        UINT32 value = 0;
        status = _HuxZantorKordaneReadSbusIndirect32(Handle, SbusAddress, serdes ? 4 : 8, &value);
        if (status != 0) {
            HuxMaskedDebugPrint(kFwMask, "Can't read data via SBus interface.\n");
            return status;
        }
        // The engines place the busy flag and the answer differently: the SerDes has busy in bit
        // 16 and the answer below it, the SBus controller has busy in bit 15 and the answer in the
        // upper half. An SBus value of 0x00010002 is ready, with answer 1.
        const bool busy = serdes ? (value & 0x10000u) != 0 : (value & 0x8000u) != 0;
        if (!busy) {
            *Data = static_cast<UINT16>(serdes ? value : value >> 16);
            // With row 0, whose mask is 0xFF and value 0, the answer 0x0100 passes and 0x0001
            // becomes kFwIoFailure.
            return (*Data & Interrupt->SuccessMask) == Interrupt->SuccessValue ? HUX_SUCCESS : kFwIoFailure;
        }
        HuxDelayMicroseconds(kFwPollUs);
    }
    return kTimeout;
}

// ---- firmware versions ---------------------------------------------------------------------------------

HUX_STATUS _HuxZantorKordaneGetFirmwareVersionSerdes(HUX_ADAPTER_HANDLE Handle, UINT16* Version, UINT16* Build) {
    using namespace zantor_phy25_fw;
    // Version and build are two separate interrupts. If the second one fails, Version is already
    // filled, so a caller has to go by the status.
    HUX_STATUS status =
        _HuxZantorKordaneGetDataFromSbusInterface(Handle, kSerdes, &Global_KordaneInterrupt[2], 0, Version);
    if (status != 0) {
        HuxMaskedDebugPrint(kFwMask, "Can't read SerDes FW version.\n");
        return status;
    }
    status = _HuxZantorKordaneGetDataFromSbusInterface(Handle, kSerdes, &Global_KordaneInterrupt[3], 0, Build);
    if (status != 0)
        HuxMaskedDebugPrint(kFwMask, "Can't read SerDes build version.\n");
    return status;
}

HUX_STATUS _HuxZantorKordaneGetFirmwareVersionSbus(HUX_ADAPTER_HANDLE Handle, UINT16* Version, UINT16* Build) {
    using namespace zantor_phy25_fw;
    // Rows 4 and 5 have a mask of 0, so the answers are passed on unjudged and only a failed
    // access or a timeout counts as an error.
    HUX_STATUS status =
        _HuxZantorKordaneGetDataFromSbusInterface(Handle, kSbusController, &Global_KordaneInterrupt[4], 0, Version);
    if (status != 0) {
        HuxMaskedDebugPrint(kFwMask, "Can't read SBus FW version.\n");
        return status;
    }
    status = _HuxZantorKordaneGetDataFromSbusInterface(Handle, kSbusController, &Global_KordaneInterrupt[5], 0, Build);
    if (status != 0)
        HuxMaskedDebugPrint(kFwMask, "Can't read SBus build version.\n");
    return status;
}

// Joins the two numbers into one: version 0x1234 and build 5 give 0x12340005. Version is written
// after a failed read as well, so the status has to be checked before the number is used.
HUX_STATUS _HuxZantorKordaneGetFirmwareVersionEx(HUX_ADAPTER_HANDLE Handle, HUX_FW_MODULE_TYPE ModuleType,
                                                 UINT32* Version) {
    using namespace zantor_phy25_fw;
    HuxMaskedDebugPrint(0x10000, "Entering: %s\n", "_HuxZantorKordaneGetFirmwareVersionEx");
    if (Version == nullptr)
        return HUX_INVALID_PARAMETER;
    UINT16 version = 0, build = 0;
    HUX_STATUS status = HUX_SUCCESS;
    switch (ModuleType) {
    case HUX_FW_MODULE_SERDES:
        status = _HuxZantorKordaneGetFirmwareVersionSerdes(Handle, &version, &build);
        break;
    case HUX_FW_MODULE_SBUS:
        status = _HuxZantorKordaneGetFirmwareVersionSbus(Handle, &version, &build);
        break;
    // The processor's version comes from a plain register and not over the SBus. No build is read
    // for it, so the low half of the result stays 0.
    case HUX_FW_MODULE_TASQUEL:
        status = Read(Handle, 0x0000, &version);
        break;
    default:
        *Version = 0;
        return HUX_INVALID_PARAMETER;
    }
    *Version = static_cast<UINT32>(version) << 16 | build;
    return status;
}

// ---- uploads ----------------------------------------------------------------------------------------------

HUX_STATUS _HuxZantorKordaneConfigureSerdesFwUpload(HUX_ADAPTER_HANDLE Handle) {
    using namespace zantor_phy25_fw;
    // The last step prepares the burst upload, whose values then go to register 0x0A of the same
    // receiver. The matching restore method has to follow the upload.
    static const SbusStep kSteps[] = {
        {7, 0x11, "Can't disable SPICO for SerDes.\n"},
        {7, 0x10, "Can't clear SPICO reset for SerDes.\n"},
        {0, 0x40000000, "Can't set burst IMEM upload for SerDes.\n"},
    };
    return RunSteps(Handle, kSerdesControl, kSteps, 3);
}

// The engine is disabled before its IMEM is opened, and the burst that follows goes to register
// 0x14 of the controller. It is enabled again only by the restore method.
HUX_STATUS _HuxZantorKordaneConfigureSbusFwUpload(HUX_ADAPTER_HANDLE Handle) {
    using namespace zantor_phy25_fw;
    static const SbusStep kSteps[] = {
        {1, 0xC0, "Can't disable SPICO for SBus.\n"},
        {1, 0x240, "Can't enable IMEM for SBus.\n"},
        {3, 0x80000000u, "Can't set burst upload for SBus.\n"},
    };
    return RunSteps(Handle, kSbusController, kSteps, 3);
}

// The restore ends with the engine's CRC check: the SerDes answers 0 in
// its low byte, the SBus controller 1.
HUX_STATUS _HuxZantorKordaneRestoreSerdesConfigurationAfterFwUpload(HUX_ADAPTER_HANDLE Handle) {
    using namespace zantor_phy25_fw;
    // IMEM is closed before the engine is enabled again, and the core interrupt is enabled before
    // the CRC check, which is itself asked for by an interrupt.
    static const SbusStep kSteps[] = {
        {0, 0, "Can't clear IMEM for SerDes.\n"},
        {11, 0xC0000, "Can't turn on ECC for SerDes.\n"},
        {7, 2, "Can't enable SPICO for SerDes.\n"},
        {8, 0, "Can't enable core interrupt for SerDes.\n"},
    };
    HUX_STATUS status = RunSteps(Handle, kSerdesControl, kSteps, 4);
    if (status != 0)
        return status;
    // The value is not looked at here because row 0 makes the interrupt method test its low byte;
    // a nonzero one arrives as kFwIoFailure.
    UINT16 crc = 0;
    status = _HuxZantorKordaneGetDataFromSbusInterface(Handle, kSerdes, &Global_KordaneInterrupt[0], 0, &crc);
    if (status != 0)
        HuxMaskedDebugPrint(kFwMask, "Can't read data deilvered by interrupt for SerDes.\n");
    return status;
}

HUX_STATUS _HuxZantorKordaneRestoreSbusConfigurationAfterFwUpload(HUX_ADAPTER_HANDLE Handle) {
    using namespace zantor_phy25_fw;
    static const SbusStep kSteps[] = {
        {1, 0x40, "Can't clear IMEM for SBus.\n"},
        {22, 0xC0000, "Can't turn on ECC for SBus.\n"},
        {1, 0x140, "Can't enable SPICO for SBus.\n"},
    };
    HUX_STATUS status = RunSteps(Handle, kSbusController, kSteps, 3);
    if (status != 0)
        return status;
    UINT16 crc = 0;
    status = _HuxZantorKordaneGetDataFromSbusInterface(Handle, kSbusController, &Global_KordaneInterrupt[6], 0, &crc);
    if (status != 0) {
        HuxMaskedDebugPrint(kFwMask, "Can't read data delivered by interrupt for SBus.\n");
        return status;
    }
    // Row 6 has mask 0 and lets any answer through, so the expected 1 is tested here and a
    // mismatch gets its own status.
    if (crc != 1) {
        HuxMaskedDebugPrint(kFwMask, "CRC check failed for SBus.\n");
        return kFwCrcFailed;
    }
    return HUX_SUCCESS;
}

HUX_STATUS _HuxZantorKordaneUploadFirmwareIndirect(HUX_ADAPTER_HANDLE Handle, HUX_FW_MODULE_TYPE Module,
                                                   const UINT16* Words, UINT32 SizeInWords,
                                                   HUX_WRITE_FLASH_CALLBACK DisplayPercent) {
    using namespace zantor_phy25_fw;
    HuxMaskedDebugPrint(0x10000, "Entering: %s\n", "_HuxZantorKordaneUploadFirmwareIndirect");
    HUX_STATUS status = HUX_SUCCESS;
    UINT16 address = 0;
    // The address word joins receiver and register as the indirect write does: 0xFF0A is receiver
    // 0xFF, register 0x0A, and 0xFD14 is receiver 0xFD, register 0x14.
    if (Module == HUX_FW_MODULE_SERDES) {
        status = _HuxZantorKordaneConfigureSerdesFwUpload(Handle);
        address = 0xFF0A;
    } else if (Module == HUX_FW_MODULE_SBUS) {
        status = _HuxZantorKordaneConfigureSbusFwUpload(Handle);
        address = 0xFD14;
    } else {
        return HUX_INVALID_PARAMETER;
    }
    if (status != 0) {
        HuxMaskedDebugPrint(kFwMask, "Can't configure indirect FW upload for module.\n");
        return status;
    }
    // Command and address must be set after the configuration steps, which go through the same two
    // registers. Until the loop ends no other SBus access may come in between, or the burst would
    // go on to another target.
    status = Write(Handle, kSbusCommand, kFwSbusWrite);
    if (status != 0) {
        HuxMaskedDebugPrint(kFwMask, "Can't set write operation.\n");
        return status;
    }
    status = Write(Handle, kSbusAddress, address);
    if (status != 0) {
        HuxMaskedDebugPrint(kFwMask, "Can't set device address for write.\n");
        return status;
    }
    const UINT32 values = SizeInWords / 2;
    for (UINT32 i = 0; i < values; ++i) {
        // Two words make one 32-bit value, the first one low: 0x5678, 0x1234 becomes 0x12345678.
        status = _HuxZantorKordaneWriteSbusBurstIndirect32(Handle, Words[2 * i] | static_cast<UINT32>(Words[2 * i + 1])
                                                                                      << 16);
        if (status != 0) {
            HuxMaskedDebugPrint(kFwMask, "Can't burst write data.\n");
            return status;
        }
        // Counts 32-bit values, not words, and stays below 100 because i is less than values. With
        // no values the loop is skipped and the division is not reached.
        if (DisplayPercent != nullptr && i % 200 == 0)
            DisplayPercent(i * 100 / values);
    }
    // The restore includes the engine's CRC check, so success from this method means that the
    // check passed and not only that the words were sent.
    status = Module == HUX_FW_MODULE_SERDES ? _HuxZantorKordaneRestoreSerdesConfigurationAfterFwUpload(Handle)
                                            : _HuxZantorKordaneRestoreSbusConfigurationAfterFwUpload(Handle);
    if (status != 0)
        HuxMaskedDebugPrint(kFwMask, "Can't restore previous configuration.\n");
    return status;
}

// ---- the processor --------------------------------------------------------------------------------------------

// A command that never completes is not reported: the answer is the last
// read's status.
HUX_STATUS _HuxZantorKordaneExecuteTasquelCommand(HUX_ADAPTER_HANDLE Handle, UINT16 Command) {
    using namespace zantor_phy25_fw;
    // Command 2 stores the word waiting in the write register, so that register must be filled
    // first; command 1 fetches a word, which the caller takes from the read register afterwards.
    HUX_STATUS status = Write(Handle, kRamCommand, Command);
    if (status != 0)
        return status;
    for (UINT32 poll = 0; poll < kFwPolls; ++poll) {
        UINT16 value = 0;
        status = Read(Handle, kRamCommand, &value);
        // Bit 1 going to 0 marks the command as done. A failed read ends the wait as well and is
        // returned.
        if (status != 0 || (value & 0x2u) == 0)
            break;
        HuxDelayMicroseconds(kFwPollUs);
    }
    return status;
}

HUX_STATUS _HuxZantorKordaneUploadTasquelFirmware(HUX_ADAPTER_HANDLE Handle, const UINT16* Words, UINT32 SizeInWords,
                                                  BOOLEAN Reset, HUX_WRITE_FLASH_CALLBACK DisplayPercent) {
    using namespace zantor_phy25_fw;
    HuxMaskedDebugPrint(0x10000, "Entering: %s\n", "_HuxZantorKordaneUploadTasquelFirmware");
    if (Words == nullptr || SizeInWords == 0)
        return HUX_INVALID_PARAMETER;
    // 0x8000 words fill the RAM exactly, counted from word 0, where the upload starts.
    if (SizeInWords > kFwRamWords)
        return kFwImageBad;
    HUX_STATUS status = HUX_SUCCESS;
    // With Reset the PHY is reset first and the processor released at the end, as the firmware
    // module upload wants it. The EEPROM prepare passes FALSE, because it has put the processor in
    // reset itself and its callers start it later.
    if (Reset) {
        status = _HuxZantorKordaneResetPhyEx(Handle, 5);
        if (status != 0) {
            HuxMaskedDebugPrint(kFwMask, "Can't reset KORDANE.\n");
            return status;
        }
    }
    UINT16 control = 0;
    // Turns on address advance for writes and keeps the other bits, so the 3 set by the EEPROM
    // prepare stays 3.
    status = Read(Handle, kRamControl, &control);
    if (status == 0)
        status = Write(Handle, kRamControl, static_cast<UINT16>(control | 0x2u));
    if (status != 0) {
        HuxMaskedDebugPrint(kFwMask, "Can't set auto incrementation.\n");
        return status;
    }
    status = Write(Handle, kRamAddress, 0);
    if (status != 0) {
        HuxMaskedDebugPrint(kFwMask, "Can't set starting address in PHY TASQUEL RAM.\n");
        return status;
    }
    // Kept apart from status because the steps after the loop also run when a word fails: with
    // Reset the processor is still released, and only then is the loop's error returned.
    HUX_STATUS loop = HUX_SUCCESS;
    for (UINT32 i = 0; i < SizeInWords; ++i) {
        loop = Write(Handle, kRamWrite, Words[i]);
        if (loop != 0) {
            HuxMaskedDebugPrint(kFwMask, "Can't write data to TASQUEL RAM, address %#X.\n", i);
            break;
        }
        loop = _HuxZantorKordaneExecuteTasquelCommand(Handle, 2);
        if (loop != 0)
            break;
        if (DisplayPercent != nullptr && i % 200 == 0)
            DisplayPercent(i * 100 / SizeInWords);
    }
    if (Reset) {
        // A failure here is returned at once and takes precedence over an error from the loop.
        status = Write(Handle, kFwResetControl, 0);
        if (status != 0)
            return status;
    }
    HuxDelayMilliseconds(100);
    UINT16 after = 0;
    // Only whether this read succeeds counts; the value is not examined.
    status = Read(Handle, kAfterUpload, &after);
    return loop != 0 ? loop : status;
}

// Words must have room for 0x8000 words, 64 KB, since the loop reads the whole RAM. SizeInWords is
// output only: the value passed in is not looked at. It is set before the first register access,
// so after a failure it does not tell how much was read.
HUX_STATUS _HuxZantorKordaneDownloadTasquelFirmware(HUX_ADAPTER_HANDLE Handle, UINT16* Words, UINT32* SizeInWords) {
    using namespace zantor_phy25_fw;
    HuxMaskedDebugPrint(0x10000, "Entering: %s\n", "_HuxZantorKordaneDownloadTasquelFirmware");
    if (Words == nullptr || SizeInWords == nullptr)
        return HUX_INVALID_PARAMETER;
    *SizeInWords = kFwRamWords;
    UINT16 control = 0;
    HUX_STATUS status = Read(Handle, kRamControl, &control);
    // Bit 0 makes the address advance on reads, where the upload sets bit 1 for writes.
    if (status == 0)
        status = Write(Handle, kRamControl, static_cast<UINT16>(control | 0x1u));
    if (status != 0) {
        HuxMaskedDebugPrint(kFwMask, "Can't set auto incrementation.\n");
        return status;
    }
    status = Write(Handle, kRamAddress, 0);
    if (status != 0) {
        HuxMaskedDebugPrint(kFwMask, "Can't set starting address in PHY TASQUEL RAM.\n");
        return status;
    }
    // The command has to come before the read register is taken, as it is what fetches the word.
    // The address is set once above and then moves on by itself.
    for (UINT32 i = 0; i < kFwRamWords; ++i) {
        status = _HuxZantorKordaneExecuteTasquelCommand(Handle, 1);
        if (status == 0)
            status = Read(Handle, kRamRead, &Words[i]);
        if (status != 0)
            return status;
    }
    return HUX_SUCCESS;
}

// ---- the PHY firmware module ------------------------------------------------------------------------------------

// Word k (1 the SBus, 2 the SerDes, 3 the processor) holds the distance
// from word k to the engine's block, which starts with its length in words,
// header included. A block that lies outside the module or is shorter than
// its header is a bad image.
HUX_STATUS _HuxZantorKordaneGetUcodeModuleFromBuffer(HUX_ADAPTER_HANDLE Handle, HUX_FW_MODULE_TYPE ModuleType,
                                                     const UINT16* Module, UINT32 ModuleSize, const UINT16** Data,
                                                     UINT32* SizeInWords) {
    using namespace zantor_phy25_fw;
    (void)Handle;
    HuxMaskedDebugPrint(0x10000, "Entering: %s\n", "_HuxZantorKordaneGetUcodeModuleFromBuffer");
    if (Module == nullptr || Data == nullptr || SizeInWords == nullptr)
        return HUX_INVALID_PARAMETER;
    UINT32 index = 0, header = 0;
    switch (ModuleType) {
    case HUX_FW_MODULE_SBUS:
        index = 1;
        header = 3;
        break;
    case HUX_FW_MODULE_SERDES:
        index = 2;
        header = 3;
        break;
    case HUX_FW_MODULE_TASQUEL:
        index = 3;
        header = 2;
        break;
    default:
        return HUX_INVALID_PARAMETER;
    }
    // The size comes in bytes, and halving it gives the words that may be touched. Each check
    // below guards the next access: the index before its distance is read, the block before its
    // length is.
    const UINT32 words = ModuleSize / 2;
    if (index >= words)
        return kFwImageBad;
    // The distance counts from its own word: when Module[2] is 10, the SerDes block starts at word
    // 12. A 16-bit distance plus an index of at most 3 cannot overflow 32 bits.
    const UINT32 block = index + Module[index];
    if (block >= words)
        return kFwImageBad;
    const UINT32 length = Module[block];
    // The block lies below words, so the subtraction cannot wrap, and a length of at least the
    // header keeps the one below from wrapping. With 100 words, a block at 12 and length 50, the
    // data starts at word 15 and has 47 words; a length over 88 is refused. Data points into
    // Module and is valid only as long as that buffer.
    if (length < header || length > words - block)
        return kFwImageBad;
    *Data = Module + block + header;
    *SizeInWords = length - header;
    return HUX_SUCCESS;
}

// Takes either a whole PHY firmware module, from which the engine's block is cut, or the bare
// firmware of one engine. The size decides: an image at least as large as the flash module counts
// as a whole one. Debug mode is entered only after the lookup, so an image refused there leaves
// the PHY as it was.
HUX_STATUS _HuxZantorKordaneUploadFirmwareModule(HUX_ADAPTER_HANDLE Handle, HUX_FW_MODULE_TYPE ModuleType, UINT8* Image,
                                                 UINT32 ImageSize, HUX_WRITE_FLASH_CALLBACK DisplayPercent) {
    using namespace zantor_phy25_fw;
    HuxMaskedDebugPrint(0x10000, "Entering: %s\n", "_HuxZantorKordaneUploadFirmwareModule");
    if (Image == nullptr)
        return HUX_INVALID_PARAMETER;
    UINT32 module_size = 0;
    HUX_STATUS status = HuxGetFlashModuleSize(Handle, HUX_FLASH_MODULE_PHY_FIRMWARE, &module_size);
    if (status != 0)
        return status;
    // The image's words, in host order.
    const UINT32 image_words = ImageSize / 2;
    // The data pointer below points into this copy, which lives until the method returns and so
    // outlasts the uploads.
    std::vector<UINT16> words(image_words);
    for (UINT32 i = 0; i < image_words; ++i)
        words[i] = WordAt(Image, i);
    const UINT16* data = words.data();
    UINT32 data_words = image_words;
    if (ImageSize >= module_size) {
        // The size goes in as bytes, since the lookup halves it itself.
        status =
            _HuxZantorKordaneGetUcodeModuleFromBuffer(Handle, ModuleType, words.data(), ImageSize, &data, &data_words);
        if (status != 0) {
            HuxMaskedDebugPrint(kFwMask, "Can't get uCode from buffer.\n");
            return status;
        }
    }
    status = _HuxZantorSetPhyDebugMode(Handle, TRUE, TRUE);
    if (status != 0) {
        HuxMaskedDebugPrint(kFwMask, "Can't disable link management.\n");
        return status;
    }
    // A bare image skips the block lookup, so an unknown module type is first refused here. Debug
    // mode is already on by then, so this case must not return early but has to reach the call
    // below that turns it off.
    if (ModuleType == HUX_FW_MODULE_SBUS || ModuleType == HUX_FW_MODULE_SERDES)
        status = _HuxZantorKordaneUploadFirmwareIndirect(Handle, ModuleType, data, data_words, DisplayPercent);
    else if (ModuleType == HUX_FW_MODULE_TASQUEL)
        status = _HuxZantorKordaneUploadTasquelFirmware(Handle, data, data_words, TRUE, DisplayPercent);
    else
        status = HUX_INVALID_PARAMETER;
    if (status != 0)
        HuxMaskedDebugPrint(kFwMask, "Can't upload PHY FW module.\n");
    (void)_HuxZantorSetPhyDebugMode(Handle, FALSE, FALSE);
    // The result is the upload's. The status of leaving debug mode is dropped, so it cannot hide
    // an upload error.
    return status;
}

// ---- KR training logs ------------------------------------------------------------------------------------------

HUX_STATUS _HuxZantorKordaneGetKrTrainingLogs(HUX_ADAPTER_HANDLE Handle, UINT8 Line, HUX_KR_TRAINING_LOGS* Logs) {
    using namespace zantor_phy25_fw;
    HuxMaskedDebugPrint(0x10000, "Entering: %s\n", "_HuxZantorKordaneGetKrTrainingLogs");
    if (Logs == nullptr)
        return HUX_INVALID_PARAMETER;
    const auto address = static_cast<UINT8>(Line + 1);
    const HUX_KORDANE_INTERRUPT_DATA* row = &Global_KordaneInterrupt[1];
    // The status is dropped, so one lost answer does not stop the rest. The interrupt method
    // stores an answer before it tests it against the row's mask, so a field gets its value even
    // when that test fails; a field whose request times out keeps what the caller put there.
    auto item = [&](UINT16 request, UINT16* out) {
        (void)_HuxZantorKordaneGetDataFromSbusInterface(Handle, address, row, request, out);
    };
    for (UINT16 i = 0; i < 3; ++i) {
        // The requests for the three entries lie 0x100 apart: 0xD008, 0xD108 and 0xD208 fill
        // entries 0 to 2 of the first counter.
        const auto at = static_cast<UINT16>(0x100 * i);
        // Remote and local counters alternate in pairs: 0xD008, 0xD009, 0xD00C and 0xD00D are
        // remote, while 0xD00A, 0xD00B, 0xD00E and 0xD00F are local. The assignments below are
        // grouped by side and so do not run in numeric order.
        item(static_cast<UINT16>(0xD008 + at), &Logs->RemoteStats.IncrementRequests[i]);
        item(static_cast<UINT16>(0xD009 + at), &Logs->RemoteStats.DecrementRequests[i]);
        item(static_cast<UINT16>(0xD00C + at), &Logs->RemoteStats.MinResponses[i]);
        item(static_cast<UINT16>(0xD00D + at), &Logs->RemoteStats.MaxResponses[i]);
        item(static_cast<UINT16>(0xD00A + at), &Logs->LocalStats.IncrementRequests[i]);
        item(static_cast<UINT16>(0xD00B + at), &Logs->LocalStats.DecrementRequests[i]);
        item(static_cast<UINT16>(0xD00E + at), &Logs->LocalStats.MinResponses[i]);
        item(static_cast<UINT16>(0xD00F + at), &Logs->LocalStats.MaxResponses[i]);
    }
    // These requests follow one another without a gap, from 0xD300 to 0xD307.
    for (UINT16 i = 0; i < 8; ++i)
        item(static_cast<UINT16>(0xD300 + i), &Logs->LastRemoteRequset[i]);
    item(0xD004, &Logs->RemoteStats.InitializeRequests);
    item(0xD005, &Logs->RemoteStats.PresetRequests);
    item(0xD006, &Logs->LocalStats.PresetRequests);
    item(0xD003, &Logs->RxMetrics);
    item(0xD002, &Logs->LastLocalRequest);
    // Success says only that Logs was not null, not that the requests were answered.
    return HUX_SUCCESS;
}
