// The PHY registers of a 10-gigabit adapter by MDIO device (the plain
// routines use device 1), through the chip layer's PHY access.
#include "quorin_api.h"
#include "quorin_nvm_i.h"

using namespace hux_quorin;

namespace {

constexpr UINT32 kPlainPhyDevice = 1;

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
