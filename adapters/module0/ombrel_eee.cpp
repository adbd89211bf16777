// The gigabit module's energy-efficient Ethernet and wake-up operations: the
// EEE parameters in the EEE control and set-up registers with their
// defaults, the EEE switch and status, the wake-up filter and status
// registers, and the access to the wake-up register space of chipset-LAN
// PHYs (PHY pages 800 and 801).
#include "ombrel_i.h"
#include "tarsk_api.h"
#include "tarsk_phy.h"
#include "tarsk_yeskarn.h"

namespace {

constexpr UINT32 kEeeControl = 0x0E30;
constexpr UINT32 kEeeSetup = 0x0E34;
constexpr UINT32 kWakeUpControl = 0x5808;
constexpr UINT32 kWakeUpStatus = 0x5810;

// Where each EEE parameter lives, by its id (1 to 15): the register, the
// field's lowest bit and its width, and whether it may be written.
struct EeeField {
    UINT32 reg;
    UINT32 shift;
    UINT32 width;
    // Looked at by the setter alone; reading such a field is allowed.
    bool read_only;
};
// clang-format off
constexpr EeeField kEeeFields[HUX_EEE_LAST_PARAM] = {
    {0, 0, 0, true},                // HUX_EEE_NO_PARAMETER (refused)
    {kEeeControl, 16, 1, false},    // HUX_EEE_TX_LPI_EN
    {kEeeControl, 17, 1, false},    // HUX_EEE_RX_LPI_EN
    {kEeeControl, 18, 1, false},    // HUX_EEE_TX_LPI_FC
    {kEeeControl, 19, 1, false},    // HUX_EEE_TX_LPI_FORCE
    {kEeeControl, 28, 1, false},    // HUX_EEE_AN_FORCED
    {kEeeControl, 29, 1, true},     // HUX_EEE_AN_STS
    {kEeeControl, 31, 1, true},     // HUX_EEE_TX_LPI_STS
    {kEeeControl, 30, 1, true},     // HUX_EEE_RX_LPI_STS
    {kEeeSetup, 8, 8, false},       // HUX_EEE_TW_MIN_100
    {kEeeSetup, 0, 8, false},       // HUX_EEE_TW_MIN_1000
    {kEeeSetup, 16, 6, false},      // HUX_EEE_TW_WAKE_MIN
    {kEeeSetup, 22, 1, false},      // HUX_EEE_XXMII_LPI_STOP
    {kEeeSetup, 23, 1, false},      // HUX_EEE_LPI_CLOCK_STOP
    {kEeeSetup, 24, 2, false},      // HUX_EEE_TX_LU_LPI_DLY
    {kEeeSetup, 26, 6, false},      // HUX_EEE_TEEE_DLY
};
// clang-format on

bool KnownParameter(HUX_EEE_PARAMS Id) { return Id >= HUX_EEE_TX_LPI_EN && Id < HUX_EEE_LAST_PARAM; }
// A width of 6 at shift 16 gives 0x3F << 16 = 0x003F0000. The width has to stay below 32 for the
// shift to be defined; the widest field in the table has 8 bits.
UINT32 FieldMask(const EeeField& Field) { return ((1u << Field.width) - 1u) << Field.shift; }

// The chipset-LAN PHY's wake-up space: PHY address 1, page select
// register 31 (page << 5), page 769 register 17 the access control.
constexpr UINT32 kWakeUpPhyAddress = 1;
constexpr UINT32 kPageSelect = 31;
// The page values are ready for the select register: 769 << 5 = 0x6020, 800 << 5 = 0x6400 and 801
// << 5 = 0x6420.
constexpr UINT16 kPage769 = 0x6020;
constexpr UINT16 kPage800 = 0x6400;
constexpr UINT16 kPage801 = 0x6420;
constexpr UINT32 kAccessControl = 17;
// The same register number as the access control. The selected page decides which of the two is
// reached, so each use must follow the right page selection.
constexpr UINT32 kAddressOpcode = 17;
constexpr UINT32 kData = 18;
constexpr UINT16 kAccessEnable = 0x0004;
// Clears bits 4 and 5 and keeps the rest.
constexpr UINT16 kAccessKeep = 0xFFCF;
constexpr UINT32 kWakeUpDebug = 0x1C0;

} // namespace

HUX_STATUS _HuxOmbrelGetEeeParameter(HUX_ADAPTER_HANDLE Handle, HUX_EEE_PARAMS ParamId, UINT32* Data) {
    if (!_HuxIsHandleValid(Handle))
        return HUX_ADAPTER_HANDLE_INVALID;
    if (Data == nullptr || !KnownParameter(ParamId))
        return HUX_INVALID_PARAMETER;
    const UINT32 control = _HuxReadMacReg(Handle, kEeeControl);
    const UINT32 setup = _HuxReadMacReg(Handle, kEeeSetup);
    // The id is used directly as the index, so the table rows must stay in the order of the
    // enumeration. The range check above keeps id 0 and ids past the end out.
    const EeeField& field = kEeeFields[ParamId];
    *Data = ((field.reg == kEeeControl ? control : setup) & FieldMask(field)) >> field.shift;
    return HUX_SUCCESS;
}

HUX_STATUS _HuxOmbrelSetEeeParameter(HUX_ADAPTER_HANDLE Handle, HUX_EEE_PARAMS ParamId, UINT32 Data) {
    if (!_HuxIsHandleValid(Handle))
        return HUX_ADAPTER_HANDLE_INVALID;
    // Unknown ids are rejected first, which keeps the table lookup on the right within bounds.
    if (!KnownParameter(ParamId) || kEeeFields[ParamId].read_only)
        return HUX_INVALID_PARAMETER;
    UINT32 control = _HuxReadMacReg(Handle, kEeeControl);
    UINT32 setup = _HuxReadMacReg(Handle, kEeeSetup);
    const EeeField& field = kEeeFields[ParamId];
    // The reference selects which of the two copies is changed. Both are written back below, the
    // other one with the value just read.
    UINT32& value = field.reg == kEeeControl ? control : setup;
    // Data too wide for its field is cut without an error: 70 written to the 6-bit wake field at
    // shift 16 is stored as 6. Neighbouring fields keep their bits.
    value = (value & ~FieldMask(field)) | ((Data << field.shift) & FieldMask(field));
    (void)HuxWriteMacRegister32(Handle, kEeeSetup, setup);
    (void)HuxWriteMacRegister32(Handle, kEeeControl, control);
    return HUX_SUCCESS;
}

// Each call below is a full read and write of both registers. All six fields lie in the set-up
// register, so the control register gets its own value back. Starting from zero, the set-up
// register ends as 0x0BC0003C.
HUX_STATUS _HuxOmbrelSetEeeParametersDefaults(HUX_ADAPTER_HANDLE Handle) {
    if (!_HuxIsHandleValid(Handle))
        return HUX_ADAPTER_HANDLE_INVALID;
    // The 100 Mb/s wake time keeps its value.
    (void)_HuxOmbrelSetEeeParameter(Handle, HUX_EEE_TW_MIN_1000, 60);
    (void)_HuxOmbrelSetEeeParameter(Handle, HUX_EEE_TW_WAKE_MIN, 0);
    (void)_HuxOmbrelSetEeeParameter(Handle, HUX_EEE_XXMII_LPI_STOP, 1);
    (void)_HuxOmbrelSetEeeParameter(Handle, HUX_EEE_LPI_CLOCK_STOP, 1);
    (void)_HuxOmbrelSetEeeParameter(Handle, HUX_EEE_TX_LU_LPI_DLY, 3);
    (void)_HuxOmbrelSetEeeParameter(Handle, HUX_EEE_TEEE_DLY, 2);
    return HUX_SUCCESS;
}

HUX_STATUS _HuxOmbrelSetEeeSupport(HUX_ADAPTER_HANDLE Handle, BOOLEAN EeeSupportEnabled) {
    if (!_HuxIsHandleValid(Handle))
        return HUX_ADAPTER_HANDLE_INVALID;
    struct tarsk_hw* hw = _HuxOmbrelHw(Handle);
    // The shared code keeps a disable flag, hence the inversion. It is stored before the call
    // below, which gets TRUE for both arguments either way and so is not told the wanted state
    // directly.
    hw->dev_spec._yeskarn.eee_disable = EeeSupportEnabled ? FALSE : TRUE;
    // Type 67 has its own routine and all other types share the second one. The results are
    // dropped, so success here does not prove that the PHY accepted the change.
    if (_HuxOmbrelMacType(Handle) == 67)
        (void)tarsk_set_eee_ortavin(hw, TRUE, TRUE);
    else
        (void)tarsk_set_eee_pavu(hw, TRUE, TRUE);
    return HUX_SUCCESS;
}

HUX_STATUS _HuxOmbrelGetEeeStatus(HUX_ADAPTER_HANDLE Handle, BOOLEAN* EeeStatus) {
    if (!_HuxIsHandleValid(Handle))
        return HUX_ADAPTER_HANDLE_INVALID;
    if (EeeStatus == nullptr)
        return HUX_INVALID_PARAMETER;
    UINT16 advertised = 0;
    // A failed register read gives the same code as a null pointer and leaves the output
    // untouched. Otherwise bit 1 or bit 2 is enough for TRUE: 0x0002 reports on, 0x0008 reports
    // off.
    if (tarsk_read_xmdio_reg(_HuxOmbrelHw(Handle), 0x3C, 7, &advertised) != 0)
        return HUX_INVALID_PARAMETER;
    *EeeStatus = (advertised & 0x6u) != 0 ? TRUE : FALSE;
    return HUX_SUCCESS;
}

HUX_STATUS _HuxOmbrelSetWakeUpFilters(HUX_ADAPTER_HANDLE Handle, HUX_WAKEUP_FILTERS Filters) {
    if (!_HuxIsHandleValid(Handle))
        return HUX_ADAPTER_HANDLE_INVALID;
    // Replaces the whole register, so filters missing from the argument are switched off. To add
    // one, pass it together with those already in use.
    return HuxWriteMacRegister32(Handle, kWakeUpControl, Filters);
}

HUX_STATUS _HuxOmbrelClearWakeUpStatus(HUX_ADAPTER_HANDLE Handle) {
    if (!_HuxIsHandleValid(Handle))
        return HUX_ADAPTER_HANDLE_INVALID;
    // The status bits are cleared by writing ones to them, so all ones clears the register in one
    // go.
    return HuxWriteMacRegister32(Handle, kWakeUpStatus, 0xFFFFFFFFu);
}

HUX_STATUS _HuxOmbrelGetWakeUpStatus(HUX_ADAPTER_HANDLE Handle, HUX_WAKEUP_STATUS* WakeUpStatus) {
    if (!_HuxIsHandleValid(Handle))
        return HUX_ADAPTER_HANDLE_INVALID;
    if (WakeUpStatus == nullptr)
        return HUX_INVALID_PARAMETER;
    // The output is written even if the read fails, and the zero keeps it defined when nothing was
    // read. Check the returned status before trusting a zero.
    UINT32 value = 0;
    const HUX_STATUS status = HuxReadMacRegister32(Handle, kWakeUpStatus, &value);
    *WakeUpStatus = value;
    return status;
}

// Reaches the registers indirectly: open access on page 769, switch to page 800 or 801, write the
// address, move the data, then put page 769 back. It returns the shared code's error number, not a
// HUX_STATUS, and does not check the handle, so the caller must.
INT32 _HuxOmbrelAccessPhyWakeupRegMemory(HUX_ADAPTER_HANDLE Handle, UINT32 Offset, UINT16* Data, BOOLEAN Read,
                                         BOOLEAN PageSet) {
    struct tarsk_hw* hw = _HuxOmbrelHw(Handle);
    // The lock is held for the whole sequence, because the selected page is state inside the PHY
    // and another access in between would redirect the steps that follow.
    INT32 ret = tarsk_acquire_phy(hw);
    if (ret) {
        HuxMaskedDebugPrint(kWakeUpDebug, "Couldnt acquire PHY\n");
        return ret;
    }
    hw->phy.addr = kWakeUpPhyAddress;
    // The page selections' own statuses are not looked at.
    (void)tarsk_write_phy_reg_mdic(hw, kPageSelect, kPage769);
    UINT16 access = 0;
    // The original value is kept for the restore at the end. Two writes follow, the first clearing
    // bits 4 and 5, the second adding bit 2: 0x0030 becomes 0x0000 and then 0x0004. Each step runs
    // only if the one before it succeeded.
    ret = tarsk_read_phy_reg_mdic(hw, kAccessControl, &access);
    if (ret) {
        HuxMaskedDebugPrint(kWakeUpDebug, "Couldnt read PHY page 769\n");
    } else if ((ret = tarsk_write_phy_reg_mdic(hw, kAccessControl, access & kAccessKeep)) != 0) {
        HuxMaskedDebugPrint(kWakeUpDebug, "Couldnt clear PHY page 769 bit 4\n");
    } else if ((ret = tarsk_write_phy_reg_mdic(hw, kAccessControl,
                                               static_cast<UINT16>((access & kAccessKeep) | kAccessEnable))) != 0) {
        HuxMaskedDebugPrint(kWakeUpDebug, "Couldnt write PHY page 769 bit 2\n");
    } else {
        (void)tarsk_write_phy_reg_mdic(hw, kPageSelect, PageSet ? kPage801 : kPage800);
        // Register 17 now takes the address, since the page has changed. Only the low 16 bits of
        // Offset are used.
        if ((ret = tarsk_write_phy_reg_mdic(hw, kAddressOpcode, static_cast<UINT16>(Offset))) != 0) {
            HuxMaskedDebugPrint(kWakeUpDebug, "Couldnt write address opcode to page 800\n");
        } else {
            // Data must not be null in either direction. It is filled on a read and left unchanged
            // on a write; the message below serves both.
            ret = Read ? tarsk_read_phy_reg_mdic(hw, kData, Data) : tarsk_write_phy_reg_mdic(hw, kData, *Data);
            if (ret) {
                HuxMaskedDebugPrint(kWakeUpDebug, "Couldnt read data value from page 800\n");
            } else {
                (void)tarsk_write_phy_reg_mdic(hw, kPageSelect, kPage769);
                // Page 769 has to be selected again first, or this value would go to the address
                // register. Writing back the saved value returns bit 2 and the cleared bits to
                // their earlier state.
                ret = tarsk_write_phy_reg_mdic(hw, kAccessControl, access);
                if (ret)
                    HuxMaskedDebugPrint(kWakeUpDebug, "Couldnt clear PHY page 769 bit 2\n");
            }
        }
    }
    // Every path after a successful acquire ends here, so the lock is given back after a failed
    // step too.
    tarsk_release_phy(hw);
    return ret;
}
