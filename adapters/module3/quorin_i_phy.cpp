// The PHY, I2C, analog and sideband paths of a 10-gigabit adapter: PHY
// registers by MDIO device, the PHY's address, identity, firmware version
// and reset; the pluggable module's EEPROM and the I2C bus; the analog
// registers, plain and paged; the sideband bus of the embedded parts; and
// the NVM ownership that arbitrates a PHY flash.
#include "quorin_api.h"
#include "quorin_i.h"

using namespace hux_quorin;

namespace {

constexpr UINT32 kPlainPhyDevice = 1;
constexpr UINT32 kPhyResetMask = 0x800;
constexpr UINT32 kPhyResetExtraMask = 0x40;
constexpr UINT32 kAnalogPageSelect = 1;
constexpr UINT32 kAnalogPages = 15;
constexpr UINT32 kSidebandTargets = 7;
constexpr UINT32 kSidebandLastRegister = 0xFFFF;

bool Valid(HUX_ADAPTER_HANDLE Handle) { return _HuxIsHandleValid(Handle) && Handle->AdapterInterface != nullptr; }

} // namespace

// ---- PHY registers --------------------------------------------------------------------

HUX_STATUS _HuxQuorinReadPhyRegister16(HUX_ADAPTER_HANDLE Handle, HUX_REGISTER Register, UINT16* Value) {
    return _HuxQuorinReadPhyRegister16Ex(Handle, kPlainPhyDevice, Register, Value);
}

HUX_STATUS _HuxQuorinWritePhyRegister16(HUX_ADAPTER_HANDLE Handle, HUX_REGISTER Register, UINT16 Data) {
    return _HuxQuorinWritePhyRegister16Ex(Handle, kPlainPhyDevice, Register, Data);
}

// The page is the MDIO device of a clause-45 PHY.
HUX_STATUS _HuxQuorinReadPhyRegister16Ex(HUX_ADAPTER_HANDLE Handle, UINT32 Page, HUX_REGISTER Register, UINT16* Value) {
    if (!Valid(Handle))
        return kHandleInvalid;
    if (Value == nullptr)
        return HUX_INVALID_PARAMETER;
    return quorin_read_phy_reg(_HuxQuorinHw(Handle), Register, Page, Value) != QUORIN_SUCCESS ? kHardwareFailure
                                                                                              : HUX_SUCCESS;
}

HUX_STATUS _HuxQuorinWritePhyRegister16Ex(HUX_ADAPTER_HANDLE Handle, UINT32 Page, HUX_REGISTER Register, UINT16 Data) {
    if (!Valid(Handle))
        return kHandleInvalid;
    return quorin_write_phy_reg(_HuxQuorinHw(Handle), Register, Page, Data) != QUORIN_SUCCESS ? kHardwareFailure
                                                                                              : HUX_SUCCESS;
}

// ---- PHY address, identity, firmware and reset -------------------------------------------

UINT32 _HuxQuorinGetPhyAddress(HUX_ADAPTER_HANDLE Handle) { return _HuxQuorinHw(Handle)->phy.addr; }

HUX_STATUS _HuxQuorinSetPhyAddress(HUX_ADAPTER_HANDLE Handle, UINT32 PhyAddress) {
    if (!Valid(Handle) || PhyAddress >= 32)
        return HUX_INVALID_PARAMETER;
    _HuxQuorinHw(Handle)->phy.addr = PhyAddress;
    return HUX_SUCCESS;
}

HUX_STATUS _HuxQuorinGetPhyId(HUX_ADAPTER_HANDLE Handle, UINT32* PhyId) {
    if (!Valid(Handle) || PhyId == nullptr)
        return HUX_INVALID_PARAMETER;
    quorin_hw* hw = _HuxQuorinHw(Handle);
    if (hw->phy.id == 0)
        (void)quorin_identify_phy(hw);
    *PhyId = hw->phy.id;
    return HUX_SUCCESS;
}

// Only the copper PHYs of the family have a firmware version; the chip
// layer's own status is the answer.
HUX_STATUS _HuxQuorinGetPhyFwVersion(HUX_ADAPTER_HANDLE Handle, UINT16* Version) {
    if (!Valid(Handle))
        return kHandleInvalid;
    quorin_hw* hw = _HuxQuorinHw(Handle);
    if (hw->phy.type != quorin_phy_tn && hw->phy.type != quorin_phy_aq)
        return HUX_FEATURE_NOT_ENABLED_IN_HW;
    return static_cast<HUX_STATUS>(quorin_get_phy_firmware_version(hw, Version));
}

HUX_STATUS _HuxQuorinResetPhy(HUX_ADAPTER_HANDLE Handle) {
    if (!Valid(Handle))
        return kHandleInvalid;
    quorin_hw* hw = _HuxQuorinHw(Handle);
    HuxMaskedDebugPrint(kPhyResetMask, "Calling into shared code to reset the PHY\n");
    INT32 status;
    {
        // The reset's own trace is wanted too while PHY-reset tracing is on.
        const QuorinDebugMaskRaise raise(kPhyResetMask, kPhyResetExtraMask);
        hw->phy.reset_if_overtemp = TRUE;
        status = quorin_reset_phy(hw);
        hw->phy.reset_if_overtemp = FALSE;
    }
    if (status == QUORIN_SUCCESS)
        return HUX_SUCCESS;
    return status == QUORIN_NOT_IMPLEMENTED ? kNotImplemented : kResetFailed;
}

// ---- I2C ----------------------------------------------------------------------------------

HUX_STATUS _HuxQuorinReadI2CEeprom8(HUX_ADAPTER_HANDLE Handle, UINT8 ByteOffset, UINT8* Value) {
    if (!Valid(Handle))
        return HUX_INVALID_PARAMETER;
    return static_cast<HUX_STATUS>(quorin_read_i2c_eeprom(_HuxQuorinHw(Handle), ByteOffset, Value));
}

HUX_STATUS _HuxQuorinWriteI2CEeprom8(HUX_ADAPTER_HANDLE Handle, UINT8 ByteOffset, UINT8 Value) {
    if (!Valid(Handle))
        return HUX_INVALID_PARAMETER;
    return static_cast<HUX_STATUS>(quorin_write_i2c_eeprom(_HuxQuorinHw(Handle), ByteOffset, Value));
}

HUX_STATUS _HuxQuorinReadI2CByte(HUX_ADAPTER_HANDLE Handle, UINT8 ByteOffset, UINT8 DeviceAddress, UINT8* Value) {
    return static_cast<HUX_STATUS>(quorin_read_i2c_byte(_HuxQuorinHw(Handle), ByteOffset, DeviceAddress, Value));
}

HUX_STATUS _HuxQuorinWriteI2CByte(HUX_ADAPTER_HANDLE Handle, UINT8 ByteOffset, UINT8 DeviceAddress, UINT8 Value) {
    return static_cast<HUX_STATUS>(quorin_write_i2c_byte(_HuxQuorinHw(Handle), ByteOffset, DeviceAddress, Value));
}

// The combined 16-bit protocol of a device on the bus (the chip layer's
// external link device).
HUX_STATUS _HuxQuorinReadI2CCombined(HUX_ADAPTER_HANDLE Handle, UINT16 Offset, UINT16* Value, UINT8 DeviceAddress) {
    return static_cast<HUX_STATUS>(quorin_read_link(_HuxQuorinHw(Handle), DeviceAddress, Offset, Value));
}

HUX_STATUS _HuxQuorinWriteI2CCombined(HUX_ADAPTER_HANDLE Handle, UINT16 Offset, UINT16 Value, UINT8 DeviceAddress) {
    return static_cast<HUX_STATUS>(quorin_write_link(_HuxQuorinHw(Handle), DeviceAddress, Offset, Value));
}

// ---- analog registers ------------------------------------------------------------------

HUX_STATUS _HuxQuorinReadAnalogReg8(HUX_ADAPTER_HANDLE Handle, UINT32 Register, UINT8* Value) {
    if (!Valid(Handle) || Value == nullptr)
        return HUX_INVALID_PARAMETER;
    return static_cast<HUX_STATUS>(quorin_read_analog_reg8(_HuxQuorinHw(Handle), Register, Value));
}

HUX_STATUS _HuxQuorinWriteAnalogReg8(HUX_ADAPTER_HANDLE Handle, UINT32 Register, UINT8 Value) {
    if (!Valid(Handle))
        return HUX_INVALID_PARAMETER;
    return static_cast<HUX_STATUS>(quorin_write_analog_reg8(_HuxQuorinHw(Handle), Register, Value));
}

namespace {

// A paged analog access: the page is selected in analog register 1 and the
// register reached under the MAC CSR semaphore bit, so that firmware does
// not move the page in between.
template <typename Access> HUX_STATUS PagedAnalogAccess(HUX_ADAPTER_HANDLE Handle, UINT32 Page, Access access) {
    if (Page >= kAnalogPages)
        return HUX_INVALID_PARAMETER;
    quorin_hw* hw = _HuxQuorinHw(Handle);
    const INT32 taken = quorin_acquire_swfw_semaphore(hw, QUORIN_GSSR_MAC_CSR_SM);
    if (taken != QUORIN_SUCCESS)
        return static_cast<HUX_STATUS>(taken);
    HUX_STATUS status = _HuxQuorinWriteAnalogReg8(Handle, kAnalogPageSelect, static_cast<UINT8>(Page));
    if (status == HUX_SUCCESS)
        status = access();
    quorin_release_swfw_semaphore(hw, QUORIN_GSSR_MAC_CSR_SM);
    return status;
}

} // namespace

HUX_STATUS _HuxQuorinReadAnalogReg8Ex(HUX_ADAPTER_HANDLE Handle, UINT32 Page, UINT32 Register, UINT8* Value) {
    const HUX_MAC_TYPE mac = HuxGetMacType(Handle);
    if (!Valid(Handle) || Value == nullptr)
        return HUX_INVALID_PARAMETER;
    // The first generation's analog space has no pages.
    if (mac == kMacGesmaro)
        return _HuxQuorinReadAnalogReg8(Handle, Register, Value);
    return PagedAnalogAccess(Handle, Page, [&] { return _HuxQuorinReadAnalogReg8(Handle, Register, Value); });
}

HUX_STATUS _HuxQuorinWriteAnalogReg8Ex(HUX_ADAPTER_HANDLE Handle, UINT32 Page, UINT32 Register, UINT8 Value) {
    const HUX_MAC_TYPE mac = HuxGetMacType(Handle);
    if (!Valid(Handle))
        return HUX_INVALID_PARAMETER;
    if (mac == kMacGesmaro)
        return _HuxQuorinWriteAnalogReg8(Handle, Register, Value);
    return PagedAnalogAccess(Handle, Page, [&] { return _HuxQuorinWriteAnalogReg8(Handle, Register, Value); });
}

// ---- sideband bus of the embedded parts ------------------------------------------------

HUX_STATUS _HuxQuorinReadSBJessarilRegister32(HUX_ADAPTER_HANDLE Handle, HUX_REGISTER Register, UINT32 Target,
                                              UINT32* Value) {
    if (Target > kSidebandTargets || Register > kSidebandLastRegister || Value == nullptr)
        return HUX_INVALID_PARAMETER;
    if (quorin_read_jessaril_sb_reg(_HuxQuorinHw(Handle), Register, Target, Value) != QUORIN_SUCCESS) {
        HuxMaskedDebugPrint(0x80, "Error reading from SB JESSARIL");
        return kJessarilAccessFailed;
    }
    return HUX_SUCCESS;
}

HUX_STATUS _HuxQuorinWriteSBJessarilRegister32(HUX_ADAPTER_HANDLE Handle, HUX_REGISTER Register, UINT32 Target,
                                               UINT32 Value) {
    if (Target > kSidebandTargets || Register > kSidebandLastRegister)
        return HUX_INVALID_PARAMETER;
    if (quorin_write_jessaril_sb_reg(_HuxQuorinHw(Handle), Register, Target, Value) != QUORIN_SUCCESS) {
        HuxMaskedDebugPrint(0x80, "Error reading from SB JESSARIL");
        return kJessarilAccessFailed;
    }
    return HUX_SUCCESS;
}

// ---- PHY flash ownership ---------------------------------------------------------------------

// The PHY's flash hangs on the NVM interface: owning the NVM for writing
// keeps firmware off it.
HUX_STATUS _HuxQuorinAcquirePhyFlashOwnership(HUX_ADAPTER_HANDLE Handle) {
    HuxMaskedDebugPrint(0x10000, "Entering: %s\n", "_HuxQuorinAcquirePhyFlashOwnership");
    const HUX_STATUS status = HuxAcquireFlashOwnership(Handle, TRUE);
    if (status != HUX_SUCCESS)
        HuxMaskedDebugPrint(0x180, "ERROR: Failed to get NVM ownership (to arbitrate PHY flash access).\n");
    return status;
}

HUX_STATUS _HuxQuorinReleasePhyFlashOwnership(HUX_ADAPTER_HANDLE Handle) {
    HuxMaskedDebugPrint(0x10000, "Entering: %s\n", "_HuxQuorinReleasePhyFlashOwnership");
    const HUX_STATUS status = HuxReleaseFlashOwnership(Handle);
    if (status != HUX_SUCCESS)
        HuxMaskedDebugPrint(0x180, "ERROR: Failed to release NVM ownership (to arbitrate PHY flash access).\n");
    return status;
}
