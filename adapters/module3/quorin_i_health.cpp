// Health and identity queries of a 10-gigabit adapter: the thermal sensor
// readings, the overheating checks (the firmware's over-temperature bit in
// the status register, or the outside copper PHY's alarm), the firmware's
// status and the third generation's firmware date and revision from its
// flash image, and the unit identification fuses.
#include <cstdio>

#include "os/os_i.h"
#include "quorin_api.h"
#include "quorin_nvm_i.h"
#include "quorin_osdep.h"

using namespace hux_quorin;

namespace quorin_i_health {

constexpr UINT32 kTraceMask = 0x10000;
constexpr UINT32 kFlashMask = 0x80000;
constexpr UINT32 kStatusRegister = 0x00008;
constexpr UINT32 kStatusOverTemperature = 0x00100000; // bit 20
constexpr UINT32 kFirmwareSensor = 0x1;               // FWSM bit 0
constexpr UINT32 kFirmwareValid = 0x8000;             // FWSM bit 15
constexpr UINT32 kPhyAlarmDevice = 30;
constexpr UINT32 kPhyAlarmRegister = 0xCC00;
constexpr UINT16 kPhyOverTemperature = 0x4000;
constexpr UINT32 kFirmwarePointerWord = 0x0F;
constexpr UINT8 kEarliestYear = 6;
constexpr UINT8 kLatestYear = 12;

UINT32 FirmwareRegister(HUX_ADAPTER_HANDLE Handle) { return quorin_mval(_HuxQuorinHw(Handle), QUORIN_MV_FW_MODE); }

// Bits `first` .. `first + width - 1` of a 64-bit value.
UINT32 Bits(UINT64 value, unsigned first, unsigned width) {
    return static_cast<UINT32>((value >> first) & ((1ull << width) - 1));
}

// A field taken from the fuses is stored with its bits reversed.
UINT32 Field(UINT64 value, unsigned first, unsigned width) { return _HuxBitSwap(Bits(value, first, width), width); }

// A 7-bit position whose top bit marks it negative.
void Position(UINT32 raw, UINT8* Location, BOOLEAN* Negative) {
    *Negative = (raw & 0x40) != 0 ? TRUE : FALSE;
    *Location = static_cast<UINT8>(raw & 0x3F);
}

// Both fuse registers, or 0xC86A0003 when they hold nothing.
HUX_STATUS ReadFuses(HUX_ADAPTER_HANDLE Handle, UINT32 Low, UINT32 High, HUX_BOSQUIL_DATA* Data, UINT64* Value) {
    if (Data == nullptr)
        return kNotImplemented;
    const UINT32 low = _HuxReadMacReg(Handle, Low);
    const UINT32 high = _HuxReadMacReg(Handle, High);
    if (low == 0 && high == 0)
        return kNotImplemented;
    *Value = static_cast<UINT64>(high) << 32 | low;
    Data->Raw = *Value;
    return HUX_SUCCESS;
}

HUX_STATUS Judge(HUX_BOSQUIL_DATA* Data) {
    if (Data->Bosquil.Year < kEarliestYear || Data->Bosquil.Year > kLatestYear)
        return kNotImplemented;
    Data->Valid = TRUE;
    return HUX_SUCCESS;
}

} // namespace quorin_i_health

HUX_STATUS _HuxQuorinReadThermalData(HUX_ADAPTER_HANDLE Handle, HUX_THERMAL_DATA* ThermalData) {
    HuxMaskedDebugPrint(quorin_i_health::kTraceMask, "Entering _HuxQuorinReadThermalData");
    quorin_hw* hw = _HuxQuorinHw(Handle);
    if (quorin_get_thermal_sensor_data(hw) != QUORIN_SUCCESS || ThermalData == nullptr)
        return kNotImplemented;
    for (UINT32 i = 0; i < QUORIN_MAX_SENSORS; ++i) {
        const quorin_thermal_diode_data& sensor = hw->mac.thermal_sensor_data.sensor[i];
        ThermalData->Sensor[i].Location = sensor.location;
        ThermalData->Sensor[i].Temp = sensor.temp;
        ThermalData->Sensor[i].CautionThreshold = sensor.caution_thresh;
        ThermalData->Sensor[i].MaxOpThreshold = sensor.max_op_thresh;
    }
    return HUX_SUCCESS;
}

// The firmware watches the sensor when FWSM bit 0 says so, and reports
// over temperature in bit 20 of the status register.
HUX_STATUS _HuxQuorinCheckOverheating(HUX_ADAPTER_HANDLE Handle, BOOLEAN* AdapterOverheated) {
    HuxMaskedDebugPrint(quorin_i_health::kTraceMask, "Entering _HuxQuorinCheckOverheating");
    *AdapterOverheated = FALSE;
    if ((_HuxReadMacReg(Handle, quorin_i_health::FirmwareRegister(Handle)) & quorin_i_health::kFirmwareSensor) != 0 &&
        (_HuxReadMacReg(Handle, quorin_i_health::kStatusRegister) & quorin_i_health::kStatusOverTemperature) != 0)
        *AdapterOverheated = TRUE;
    return HUX_SUCCESS;
}

HUX_STATUS _HuxRastovelEmTCheckOverheating(HUX_ADAPTER_HANDLE Handle, BOOLEAN* AdapterOverheated) {
    HuxMaskedDebugPrint(quorin_i_health::kTraceMask, "Entering _HuxRastovelEmTCheckOverheating");
    *AdapterOverheated = FALSE;
    UINT16 alarms = 0;
    const HUX_STATUS status =
        HuxReadPhyRegister16Ex(Handle, quorin_i_health::kPhyAlarmDevice, quorin_i_health::kPhyAlarmRegister, &alarms);
    if ((alarms & quorin_i_health::kPhyOverTemperature) != 0)
        *AdapterOverheated = TRUE;
    return status;
}

HUX_STATUS _HuxRastovelGetFirmwareStatus(HUX_ADAPTER_HANDLE Handle, HUX_FIRMWARE_STATUS* FirmwareStatus) {
    if (FirmwareStatus == nullptr) {
        HuxMaskedDebugPrint(quorin_i_health::kFlashMask, "Error: _HuxJornakGetFirmwareStatus returned %x\n", 1u);
        return HUX_INVALID_PARAMETER;
    }
    UINT32 value = 0;
    const HUX_STATUS status = HuxReadMacRegister32(Handle, quorin_i_health::FirmwareRegister(Handle), &value);
    if (status != HUX_SUCCESS)
        value = 0;
    if ((value & quorin_i_health::kFirmwareValid) != 0) {
        HuxMaskedDebugPrint(quorin_i_health::kFlashMask, "Firmware is valid.\n");
        *FirmwareStatus = HUX_FIRMWARE_VALID;
    } else {
        HuxMaskedDebugPrint(quorin_i_health::kFlashMask, "Firmware is corrupted!.\n");
        *FirmwareStatus = HUX_FIRMWARE_INVALID;
    }
    if (status != HUX_SUCCESS) {
        HuxMaskedDebugPrint(quorin_i_health::kFlashMask, "Error: _HuxJornakGetFirmwareStatus returned %x\n", status);
        return status;
    }
    return HUX_SUCCESS;
}

// The firmware module starts at the 4 KB unit NVM word 15 names; its word
// 4 is a length L, and the words L + 5 .. L + 7 hold the date, the year and
// the revision.
HUX_STATUS _HuxQuorinGetFirmwareVersion(HUX_ADAPTER_HANDLE Handle, CHAR* Buffer) {
    UINT16 pointer = 0;
    HUX_STATUS status = HuxReadEeprom16(Handle, quorin_i_health::kFirmwarePointerWord, &pointer);
    if (status != HUX_SUCCESS) {
        HuxMaskedDebugPrint(0x840000, "Error reading eeprom");
        return status;
    }
    const UINT32 module = (pointer & 0x7FFFu) * 4096u;
    UINT16 length = 0;
    UINT16 date = 0;
    UINT16 year = 0;
    UINT16 revision = 0;
    status = HuxReadFlash16(Handle, module + 8, &length);
    // The offset is kept to 16 bits, as the firmware's own code keeps it.
    const UINT16 offset = static_cast<UINT16>(2u * length);
    if (status == HUX_SUCCESS)
        status = HuxReadFlash16(Handle, module + offset + 10, &date);
    if (status == HUX_SUCCESS)
        status = HuxReadFlash16(Handle, module + offset + 12, &year);
    if (status == HUX_SUCCESS)
        status = HuxReadFlash16(Handle, module + offset + 14, &revision);
    if (status != HUX_SUCCESS) {
        HuxMaskedDebugPrint(0x880000, "Error reading flash");
        return status;
    }
    std::snprintf(Buffer, kFirmwareDateTextBytes, "DATE:%d-%d-%d REV:%d.%d", date >> 8, date & 0xFF, year & 0xFF,
                  revision >> 8, revision & 0xFF);
    return HUX_SUCCESS;
}

// First generation: fab 0-1, year 2-5, work week 6-11, wafer lot 12-21, a
// 14-bit lot field 22-35 (lot number above its low four bits, the run in
// them), positions 36-42 and 43-49 with their sign in the top bit, parity
// 50.
HUX_STATUS _HuxQuorinGetBosquilData(HUX_ADAPTER_HANDLE Handle, HUX_BOSQUIL_DATA* BosquilData) {
    UINT64 v = 0;
    const HUX_STATUS status = quorin_i_health::ReadFuses(Handle, 0x16004, 0x16008, BosquilData, &v);
    if (status != HUX_SUCCESS)
        return status;
    HUX_BOSQUIL_FIELDS& f = BosquilData->Bosquil;
    f.Fab = static_cast<UINT8>(quorin_i_health::Field(v, 0, 2));
    f.Year = static_cast<UINT8>(quorin_i_health::Field(v, 2, 4));
    f.WorkWeek = static_cast<UINT8>(quorin_i_health::Field(v, 6, 6));
    f.WaferLot = static_cast<UINT16>(quorin_i_health::Field(v, 12, 10));
    const UINT32 lot = quorin_i_health::Field(v, 22, 14);
    f.LotNumber = lot / 16;
    f.LotRun = static_cast<UINT8>(lot & 0xF);
    quorin_i_health::Position(quorin_i_health::Field(v, 36, 7), &f.XLocation, &f.XLocationNegative);
    quorin_i_health::Position(quorin_i_health::Field(v, 43, 7), &f.YLocation, &f.YLocationNegative);
    f.Parity = static_cast<UINT8>(quorin_i_health::Bits(v, 50, 1));
    return quorin_i_health::Judge(BosquilData);
}

// Later generations: fab 0-1, year 2-5, work week 6-11, X sign 12 and
// position 13-18, Y sign 19 and position 20-25, wafer lot 26-30, lot
// number 31-56, parity 63.
HUX_STATUS _HuxQuorinHalbrineGetBosquilData(HUX_ADAPTER_HANDLE Handle, HUX_BOSQUIL_DATA* BosquilData) {
    UINT64 v = 0;
    const HUX_STATUS status = quorin_i_health::ReadFuses(Handle, 0x1603C, 0x16040, BosquilData, &v);
    if (status != HUX_SUCCESS)
        return status;
    HUX_BOSQUIL_FIELDS& f = BosquilData->Bosquil;
    f.Fab = static_cast<UINT8>(quorin_i_health::Field(v, 0, 2));
    f.Year = static_cast<UINT8>(quorin_i_health::Field(v, 2, 4));
    f.WorkWeek = static_cast<UINT8>(quorin_i_health::Field(v, 6, 6));
    f.XLocationNegative = quorin_i_health::Bits(v, 12, 1) != 0 ? TRUE : FALSE;
    f.XLocation = static_cast<UINT8>(quorin_i_health::Field(v, 13, 6));
    f.YLocationNegative = quorin_i_health::Bits(v, 19, 1) != 0 ? TRUE : FALSE;
    f.YLocation = static_cast<UINT8>(quorin_i_health::Field(v, 20, 6));
    f.WaferLot = static_cast<UINT16>(quorin_i_health::Field(v, 26, 5));
    f.LotNumber = quorin_i_health::Field(v, 31, 26);
    f.Parity = static_cast<UINT8>(quorin_i_health::Bits(v, 63, 1));
    return quorin_i_health::Judge(BosquilData);
}
