// Hardware module 5's I2C, outside-PHY and 25-gigabit-PHY routines: the
// per-port I2C command registers and port 0's bit-banged bus with its
// combined 16-bit register frame, the SFP type and the PHY-ID NVM; PHY
// flash ownership, the outside vendors' PHY flash at its own PHY address
// and the sideband registers; the 25-gigabit PHY's control, statistics,
// firmware uploads and EEPROM. The table fill installs them by device.
#pragma once

#include "zantor_i.h"

// PHY flash ownership around a transfer that may meet the firmware on the
// PHY's buses: taken through the public call unless the adapter holds it
// already, and then given back by release() (or at the end of the scope).
class ZantorPhyFlashHold {
  public:
    explicit ZantorPhyFlashHold(HUX_ADAPTER_HANDLE Handle)
        : handle_(Handle), taken_(Handle->PhyInfo.FlashInfo.FlashAcquired != TRUE) {
        if (taken_) {
            status_ = HuxAcquirePhyFlashOwnership(Handle);
            taken_ = status_ == 0;
        }
    }
    ~ZantorPhyFlashHold() { (void)release(); }
    ZantorPhyFlashHold(const ZantorPhyFlashHold&) = delete;
    ZantorPhyFlashHold& operator=(const ZantorPhyFlashHold&) = delete;
    // The acquire's status (0 when nothing had to be taken).
    HUX_STATUS status() const { return status_; }
    // Ownership was taken here (and is still held).
    bool taken() const { return taken_; }
    HUX_STATUS release() {
        if (!taken_)
            return HUX_SUCCESS;
        taken_ = false;
        return HuxReleasePhyFlashOwnership(handle_);
    }

  private:
    HUX_ADAPTER_HANDLE handle_;
    bool taken_;
    HUX_STATUS status_ = HUX_SUCCESS;
};

// ---- the operation-table groups of these routines -----------------------------------------------
// PHY identity, I2C, PHY flash ownership, the outside vendors' PHY NVMs,
// the sideband and the PHY-ID NVM (run after the PHY register slots).
void _HuxZantorInitPhyFunctions(HUX_ADAPTER_STRUCTURE* Adapter);
// The 25-gigabit PHY's slots on devices 0x158A and 0x158B (run last: they
// take slots 5 and 234 from the earlier groups).
void _HuxZantorInitKordaneFunctions(HUX_ADAPTER_STRUCTURE* Adapter);

// ---- I2C through the per-port command registers --------------------------------------------------
HUX_STATUS _HuxZantorWaitForI2cCompletionByMdioPort(HUX_ADAPTER_HANDLE Handle, UINT8 PortNum);
HUX_STATUS _HuxZantorWaitForI2CReady(HUX_ADAPTER_HANDLE Handle);
HUX_STATUS _HuxZantorReadI2CWordByMdioPort(HUX_ADAPTER_HANDLE Handle, UINT8 Offset, UINT8 DeviceAddress, UINT8 PortNum,
                                           UINT16* Value);
HUX_STATUS _HuxZantorWriteI2CWordByMdioPort(HUX_ADAPTER_HANDLE Handle, UINT8 Offset, UINT8 DeviceAddress, UINT8 PortNum,
                                            UINT16 Value);
HUX_STATUS _HuxZantorReadI2CByteByMdioPort(HUX_ADAPTER_HANDLE Handle, UINT8 ByteOffset, UINT8 DeviceAddress,
                                           UINT8 PortNum, UINT8* Value);
HUX_STATUS _HuxZantorWriteI2CByteByMdioPort(HUX_ADAPTER_HANDLE Handle, UINT8 ByteOffset, UINT8 DeviceAddress,
                                            UINT8 PortNum, UINT8 Value);
HUX_STATUS _HuxZantorReadI2CByte(HUX_ADAPTER_HANDLE Handle, UINT8 ByteOffset, UINT8 DeviceAddress, UINT8* Value);
HUX_STATUS _HuxZantorWriteI2CByte(HUX_ADAPTER_HANDLE Handle, UINT8 ByteOffset, UINT8 DeviceAddress, UINT8 Value);
HUX_STATUS _HuxZantorReadI2CEeprom8(HUX_ADAPTER_HANDLE Handle, UINT8 ByteOffset, UINT8* Value);
HUX_STATUS _HuxZantorWriteI2CEeprom8(HUX_ADAPTER_HANDLE Handle, UINT8 ByteOffset, UINT8 Value);
HUX_SFP_TYPE _HuxZantorGetSfpType(HUX_ADAPTER_HANDLE Handle);

// ---- the PHY-ID NVM ---------------------------------------------------------------------------------
HUX_STATUS _HuxZantorGetPhyIdNvmConfiguration(HUX_ADAPTER_HANDLE Handle);
BOOLEAN _HuxZantorIsPhyIdNvmSupported(HUX_ADAPTER_HANDLE Handle);
HUX_STATUS _HuxZantorReadPhyIdNvm8(HUX_ADAPTER_HANDLE Handle, UINT32 ByteIndex, UINT8* Data);
HUX_STATUS _HuxZantorWritePhyIdNvm8(HUX_ADAPTER_HANDLE Handle, UINT32 ByteIndex, UINT8 Data);
HUX_STATUS _HuxZantorReadPhyIdNvmImage(HUX_ADAPTER_HANDLE Handle, UINT8* ImageToRead, UINT32 ImageToReadSize,
                                       HUX_WRITE_FLASH_CALLBACK DisplayPercent);
HUX_STATUS _HuxZantorWritePhyIdNvmImage(HUX_ADAPTER_HANDLE Handle, UINT8* ImageToWrite, UINT32 ImageToWriteSize,
                                        HUX_WRITE_FLASH_CALLBACK DisplayPercent);

// ---- port 0's bit-banged bus (each step on the caller's image of the parameter register) ----------
BOOLEAN _HuxZantorI2cGetData(HUX_ADAPTER_HANDLE Handle, UINT32* I2cParams);
HUX_STATUS _HuxZantorI2cSetData(HUX_ADAPTER_HANDLE Handle, UINT32* I2cParams, BOOLEAN Data);
void _HuxZantorI2cLowerClk(HUX_ADAPTER_HANDLE Handle, UINT32* I2cParams);
void _HuxZantorI2cRaiseClk(HUX_ADAPTER_HANDLE Handle, UINT32* I2cParams);
HUX_STATUS _HuxZantorI2cClockOutBit(HUX_ADAPTER_HANDLE Handle, BOOLEAN Data);
HUX_STATUS _HuxZantorI2cClockOutByte(HUX_ADAPTER_HANDLE Handle, UINT8 Data);
HUX_STATUS _HuxZantorI2cClockOutByteWithAck(HUX_ADAPTER_HANDLE Handle, UINT8 Data);
void _HuxZantorI2cClockInBit(HUX_ADAPTER_HANDLE Handle, BOOLEAN* Data);
void _HuxZantorI2cClockInByte(HUX_ADAPTER_HANDLE Handle, UINT8* Data);
HUX_STATUS _HuxZantorI2cClockInByteWithAck(HUX_ADAPTER_HANDLE Handle, UINT8* Data);
HUX_STATUS _HuxZantorI2cGetAck(HUX_ADAPTER_HANDLE Handle);
void _HuxZantorI2cStart(HUX_ADAPTER_HANDLE Handle);
void _HuxZantorI2cStop(HUX_ADAPTER_HANDLE Handle);
void _HuxZantorI2cBusClear(HUX_ADAPTER_HANDLE Handle);
// Two bytes added as a 16-bit number with the carry added back once.
UINT8 _HuxZantorI2cCsumAdd(UINT8 A, UINT8 B);
HUX_STATUS _HuxZantorReadI2CCombinedUnlocked(HUX_ADAPTER_HANDLE Handle, UINT16 Offset, UINT16* Value,
                                             UINT8 DeviceAddress);
HUX_STATUS _HuxZantorWriteI2CCombinedUnlocked(HUX_ADAPTER_HANDLE Handle, UINT16 Offset, UINT16 Value,
                                              UINT8 DeviceAddress);
HUX_STATUS _HuxZantorReadI2CCombined(HUX_ADAPTER_HANDLE Handle, UINT16 Offset, UINT16* Value, UINT8 DeviceAddress);
HUX_STATUS _HuxZantorWriteI2CCombined(HUX_ADAPTER_HANDLE Handle, UINT16 Offset, UINT16 Value, UINT8 DeviceAddress);

// ---- PHY flash ownership, the outside vendors' PHY flash, the sideband ------------------------------
HUX_STATUS _HuxZantorAcquirePhyFlashOwnership(HUX_ADAPTER_HANDLE Handle);
HUX_STATUS _HuxZantorReleasePhyFlashOwnership(HUX_ADAPTER_HANDLE Handle);
HUX_STATUS _HuxZantorAqantiaAcquirePhyFlashOwnership(HUX_ADAPTER_HANDLE Handle);
HUX_STATUS _HuxZantorAqantiaReleasePhyFlashOwnership(HUX_ADAPTER_HANDLE Handle);
HUX_STATUS _HuxZantorDetectPhyFlash(HUX_ADAPTER_HANDLE Handle);
HUX_STATUS _HuxZantorReadPhyFlash8(HUX_ADAPTER_HANDLE Handle, UINT32 Offset, UINT8* Value);
HUX_STATUS _HuxZantorWritePhyFlash8(HUX_ADAPTER_HANDLE Handle, UINT32 Offset, UINT8 Value);
HUX_STATUS _HuxZantorReadPhyFlashImage(HUX_ADAPTER_HANDLE Handle, UINT8* Image, UINT32 ImageLength,
                                       HUX_WRITE_FLASH_CALLBACK DisplayPercent);
HUX_STATUS _HuxZantorWritePhyFlashImage(HUX_ADAPTER_HANDLE Handle, UINT8* Image, UINT32 ImageLength,
                                        BOOLEAN IsEraseRequired, HUX_WRITE_FLASH_CALLBACK DisplayPercent);
HUX_STATUS _HuxZantorErasePhyFlash(HUX_ADAPTER_HANDLE Handle);
HUX_STATUS _HuxZantorWaitForSBJessarilReady(HUX_ADAPTER_HANDLE Handle, UINT32* Command);
HUX_STATUS _HuxZantorReadSBJessarilRegister32(HUX_ADAPTER_HANDLE Handle, HUX_REGISTER Register, UINT32 Target,
                                              UINT32* Value);
HUX_STATUS _HuxZantorWriteSBJessarilRegister32(HUX_ADAPTER_HANDLE Handle, HUX_REGISTER Register, UINT32 Target,
                                               UINT32 Value);

// ---- the 25-gigabit PHY: control and statistics -------------------------------------------------------
HUX_STATUS _HuxZantorKordaneResetPhyEx(HUX_ADAPTER_HANDLE Handle, UINT32 ResetType);
HUX_STATUS _HuxZantorKordaneResetPhy(HUX_ADAPTER_HANDLE Handle);
HUX_STATUS _HuxZantorKordaneResetPhyViaGpio(HUX_ADAPTER_HANDLE Handle);
HUX_STATUS _HuxZantorKordaneGetFecMode(HUX_ADAPTER_HANDLE Handle, UINT8 Line, BOOLEAN HostSide, UINT32* FecMode);
HUX_STATUS _HuxZantorKordaneSetFecMode(HUX_ADAPTER_HANDLE Handle, UINT8 Line, BOOLEAN HostSide, UINT32 FecMode);
HUX_STATUS _HuxZantorKordaneSetLineLoopback(HUX_ADAPTER_HANDLE Handle, BOOLEAN Enable);
BOOLEAN _HuxZantorKordaneSetPmaLoopback(HUX_ADAPTER_HANDLE Handle, BOOLEAN Enable);
BOOLEAN _HuxZantorKordaneSetPcsLoopback(HUX_ADAPTER_HANDLE Handle, BOOLEAN Enable);
HUX_STATUS _HuxZantorKordaneGetTxRxFaults(HUX_ADAPTER_HANDLE Handle, UINT64* FaultStatus);
HUX_STATUS _HuxZantorKordaneCalculateStatistic(HUX_ADAPTER_HANDLE Handle, UINT16 LowRegAddress, BOOLEAN IsTx,
                                               UINT64* Statistic);
HUX_STATUS _HuxZantorKordaneGetTxRxStatistics(HUX_ADAPTER_HANDLE Handle, BOOLEAN TxStats, BOOLEAN RxStats);
HUX_STATUS _HuxZantorKordaneResetStatiscs(HUX_ADAPTER_HANDLE Handle, UINT16 ResetRegister);
void _HuxZantorKordaneClearStatiscs(HUX_ADAPTER_HANDLE Handle);
HUX_STATUS _HuxZantorKordaneGetPhyTemperature(HUX_ADAPTER_HANDLE Handle, INT8* Temperature);
HUX_STATUS _HuxZantorKordaneGetPhyTemperatureThreshold(HUX_ADAPTER_HANDLE Handle, INT8* Threshold);
HUX_STATUS _HuxZantorKordaneSetPhyTemperatureThreshold(HUX_ADAPTER_HANDLE Handle, INT32 Threshold);
HUX_STATUS _HuxZantorKordaneReadThermalData(HUX_ADAPTER_HANDLE Handle, HUX_THERMAL_DATA* ThermalData);

// ---- the 25-gigabit PHY: SBus, firmware and processor ----------------------------------------------
enum : HUX_FW_MODULE_TYPE {
    HUX_FW_MODULE_SBUS = 0,
    HUX_FW_MODULE_SERDES = 1,
    HUX_FW_MODULE_TASQUEL = 2,
    HUX_FW_MODULE_COUNT = 3,
};
struct HUX_KORDANE_INTERRUPT_DATA {
    HUX_FW_MODULE_TYPE ModuleType;
    UINT32 InterruptId;
    UINT16 SuccessMask;
    UINT16 SuccessValue;
};
extern const HUX_KORDANE_INTERRUPT_DATA Global_KordaneInterrupt[7];
struct HUX_KR_TRAINING_STATS {
    UINT16 PresetRequests;
    UINT16 InitializeRequests;
    UINT16 IncrementRequests[3];
    UINT16 DecrementRequests[3];
    UINT16 MaxResponses[3];
    UINT16 MinResponses[3];
};
struct HUX_KR_TRAINING_LOGS {
    BOOLEAN ResetStats;
    UINT16 RxMetrics;
    UINT16 LastRemoteRequset[8];
    UINT16 LastLocalRequest;
    HUX_KR_TRAINING_STATS LocalStats;
    HUX_KR_TRAINING_STATS RemoteStats;
};
HUX_STATUS _HuxZantorKordaneExecuteSbusRamAccess(HUX_ADAPTER_HANDLE Handle);
HUX_STATUS _HuxZantorKordaneReadSbusIndirect32(HUX_ADAPTER_HANDLE Handle, UINT8 Receiver, UINT8 Register,
                                               UINT32* Value);
HUX_STATUS _HuxZantorKordaneWriteSbusIndirect32(HUX_ADAPTER_HANDLE Handle, UINT8 Receiver, UINT8 Register,
                                                UINT32 Value);
HUX_STATUS _HuxZantorKordaneReadSbusBurstIndirect32(HUX_ADAPTER_HANDLE Handle, UINT32* Value);
HUX_STATUS _HuxZantorKordaneWriteSbusBurstIndirect32(HUX_ADAPTER_HANDLE Handle, UINT32 Value);
HUX_STATUS _HuxZantorKordaneGetDataFromSbusInterface(HUX_ADAPTER_HANDLE Handle, UINT8 SbusAddress,
                                                     const HUX_KORDANE_INTERRUPT_DATA* Interrupt, UINT16 InterruptData,
                                                     UINT16* Data);
HUX_STATUS _HuxZantorKordaneGetFirmwareVersionSerdes(HUX_ADAPTER_HANDLE Handle, UINT16* Version, UINT16* Build);
HUX_STATUS _HuxZantorKordaneGetFirmwareVersionSbus(HUX_ADAPTER_HANDLE Handle, UINT16* Version, UINT16* Build);
HUX_STATUS _HuxZantorKordaneGetFirmwareVersionEx(HUX_ADAPTER_HANDLE Handle, HUX_FW_MODULE_TYPE ModuleType,
                                                 UINT32* Version);
HUX_STATUS _HuxZantorKordaneConfigureSerdesFwUpload(HUX_ADAPTER_HANDLE Handle);
HUX_STATUS _HuxZantorKordaneConfigureSbusFwUpload(HUX_ADAPTER_HANDLE Handle);
HUX_STATUS _HuxZantorKordaneRestoreSerdesConfigurationAfterFwUpload(HUX_ADAPTER_HANDLE Handle);
HUX_STATUS _HuxZantorKordaneRestoreSbusConfigurationAfterFwUpload(HUX_ADAPTER_HANDLE Handle);
// Words: the engine's data, streamed as 32-bit values of two words each
// (low word first).
HUX_STATUS _HuxZantorKordaneUploadFirmwareIndirect(HUX_ADAPTER_HANDLE Handle, HUX_FW_MODULE_TYPE Module,
                                                   const UINT16* Words, UINT32 SizeInWords,
                                                   HUX_WRITE_FLASH_CALLBACK DisplayPercent);
HUX_STATUS _HuxZantorKordaneExecuteTasquelCommand(HUX_ADAPTER_HANDLE Handle, UINT16 Command);
HUX_STATUS _HuxZantorKordaneUploadTasquelFirmware(HUX_ADAPTER_HANDLE Handle, const UINT16* Words, UINT32 SizeInWords,
                                                  BOOLEAN Reset, HUX_WRITE_FLASH_CALLBACK DisplayPercent);
// Words needs room for 0x8000 words.
HUX_STATUS _HuxZantorKordaneDownloadTasquelFirmware(HUX_ADAPTER_HANDLE Handle, UINT16* Words, UINT32* SizeInWords);
// The engine's block of a PHY firmware module (ModuleSize in bytes): its
// data (a pointer into the module) and size in words.
HUX_STATUS _HuxZantorKordaneGetUcodeModuleFromBuffer(HUX_ADAPTER_HANDLE Handle, HUX_FW_MODULE_TYPE ModuleType,
                                                     const UINT16* Module, UINT32 ModuleSize, const UINT16** Data,
                                                     UINT32* SizeInWords);
HUX_STATUS _HuxZantorKordaneUploadFirmwareModule(HUX_ADAPTER_HANDLE Handle, HUX_FW_MODULE_TYPE ModuleType, UINT8* Image,
                                                 UINT32 ImageSize, HUX_WRITE_FLASH_CALLBACK DisplayPercent);
HUX_STATUS _HuxZantorKordaneGetKrTrainingLogs(HUX_ADAPTER_HANDLE Handle, UINT8 Line, HUX_KR_TRAINING_LOGS* Logs);

// ---- the 25-gigabit PHY's EEPROM ----------------------------------------------------------------------
HUX_STATUS _HuxZantorKordaneDetectPhyEeprom(HUX_ADAPTER_HANDLE Handle);
HUX_STATUS _HuxZantorKordanePrepareEepromAccess(HUX_ADAPTER_HANDLE Handle, const UINT16* Firmware, UINT32 SizeInWords);
HUX_STATUS _HuxZantorKordaneWaitForEepromOperationCompletion(HUX_ADAPTER_HANDLE Handle, UINT8* Data);
HUX_STATUS _HuxZantorKordaneReadPhyEepromByte(HUX_ADAPTER_HANDLE Handle, UINT32 Offset, UINT8* Value);
HUX_STATUS _HuxZantorKordaneWritePhyEepromByte(HUX_ADAPTER_HANDLE Handle, UINT32 Offset, UINT8 Value);
HUX_STATUS _HuxZantorKordaneReadPhyEeprom8(HUX_ADAPTER_HANDLE Handle, UINT32 Offset, UINT8* Value);
HUX_STATUS _HuxZantorKordaneWritePhyEeprom8(HUX_ADAPTER_HANDLE Handle, UINT32 Offset, UINT8 Value);
HUX_STATUS _HuxZantorKordaneReadPhyEepromImage(HUX_ADAPTER_HANDLE Handle, UINT8* Image, UINT32 ImageLength,
                                               HUX_WRITE_FLASH_CALLBACK DisplayPercent);
HUX_STATUS _HuxZantorKordaneWritePhyEepromImage(HUX_ADAPTER_HANDLE Handle, UINT8* Image, UINT32 ImageLength,
                                                BOOLEAN Unused, HUX_WRITE_FLASH_CALLBACK DisplayPercent);
HUX_STATUS _HuxZantorKordaneSetEepromAccessParameters(HUX_ADAPTER_HANDLE Handle, UINT32 Source, UINT32 Destination,
                                                      UINT32 Size);
// The firmware-assisted transfers: the caller's processor program moves
// the image through processor RAM in blocks of up to 4096 words.
HUX_STATUS _HuxZantorKordaneReadPhyEepromImageByFw(HUX_ADAPTER_HANDLE Handle, const UINT16* Program,
                                                   UINT32 ProgramWords, UINT8* Image, UINT32 ImageLength);
HUX_STATUS _HuxZantorKordaneWritePhyEepromImageByFw(HUX_ADAPTER_HANDLE Handle, const UINT16* Program,
                                                    UINT32 ProgramWords, const UINT8* Image, UINT32 ImageLength);
