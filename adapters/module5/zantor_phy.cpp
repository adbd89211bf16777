// The external PHY of a 40-gigabit adapter as the opening records it: its
// type by device id, whether its registers take clause 22 or clause 45, its
// MDIO addresses and identifier, and the firmware's management of it
// switched off and on (PHY debug mode).
#include "zantor_i.h"

using namespace hux_zantor;

namespace {

// Returned by _HuxZantorGetPhyAccessMode for a type number that fits neither clause.
constexpr HUX_STATUS kUnknownPhyType = 0xC86A0007u;
constexpr UINT32 kI2cParameters = 0x881AC;

} // namespace

// Decides by PCI device id alone, with no access to the PHY itself. An id outside the six listed
// leaves *Type as it was, and _HuxZantorFillExternalPhyInfo then stops before it asks for an
// address.
HUX_STATUS _HuxZantorGetExternalPhyType(HUX_ADAPTER_HANDLE Handle, UINT32* Type) {
    HuxMaskedDebugPrint(0x10000, "Entering: %s\n", "_HuxZantorGetExternalPhyType");
    switch (Handle->VendorInfo.Device) {
    case 0x1586:
    case 0x1589:
    case 0x37D2:
        *Type = ZANTOR_PHY_TYPE_10GBASE_T;
        return HUX_SUCCESS;
    case 0x158A:
    case 0x158B:
        *Type = ZANTOR_PHY_TYPE_25GBASE_KR;
        return HUX_SUCCESS;
    case 0x37D1:
        *Type = ZANTOR_PHY_TYPE_1000BASE_T;
        return HUX_SUCCESS;
    default:
        return HUX_INVALID_PARAMETER;
    }
}

// Works from the stored PhyInfo.Type, so the type must have been recorded first. Types 12 to 16,
// 27 to 29 and above 34 fall through to the last branch, which sets the invalid mode as well as
// returning an error.
HUX_STATUS _HuxZantorGetPhyAccessMode(HUX_ADAPTER_HANDLE Handle, HUX_ZANTOR_PHY_ACCESS_MODE* Mode) {
    const UINT32 type = Handle->PhyInfo.Type;
    if (type == 0 || type == 1 || type == 17 || type == 18) {
        *Mode = HUX_ZANTOR_PHY_ACCESS_CLAUSE_22;
    } else if ((type >= 2 && type <= 11) || (type >= 19 && type <= 26) || (type >= 30 && type <= 34)) {
        *Mode = HUX_ZANTOR_PHY_ACCESS_CLAUSE_45;
    } else {
        *Mode = HUX_ZANTOR_PHY_ACCESS_CLAUSE_INVALID;
        HuxMaskedDebugPrint(0x180, "ERROR: unidentified phy type.\n");
        return kUnknownPhyType;
    }
    return HUX_SUCCESS;
}

// Port numbers above 3 become 0xFF, which _HuxZantorGetExternalPhyAddress rejects because it
// accepts 0 to 3 only.
UINT8 _HuxZantorMdioPortNumber(HUX_ADAPTER_HANDLE Handle) {
    const UINT32 port = _HuxZantorHw(Handle)->func_caps.mdio_port_num;
    return port > 3 ? 0xFF : static_cast<UINT8>(port);
}

HUX_STATUS _HuxZantorGetExternalPhyAddress(HUX_ADAPTER_HANDLE Handle, UINT8 PortNumber, UINT8 DeviceNumber,
                                           UINT32* Address) {
    HuxMaskedDebugPrint(0x10000, "Entering: %s\n", "_HuxZantorGetExternalPhyAddress");
    // PortNumber is only range-checked; the address is looked up from DeviceNumber and the state
    // in the hardware structure.
    if (PortNumber > 3 || DeviceNumber > 3)
        return HUX_INVALID_PARAMETER;
    *Address = zantor_get_phy_address(_HuxZantorHw(Handle), DeviceNumber) & 0xFFu;
    return HUX_SUCCESS;
}

HUX_STATUS _HuxZantorFillExternalPhyInfo(HUX_ADAPTER_HANDLE Handle) {
    HuxMaskedDebugPrint(0x10000, "Entering: %s\n", "_HuxZantorFillExternalPhyInfo");
    HUX_PHY_INFO& phy = Handle->PhyInfo;
    // Cleared first and set only after the identifier has been read, so each early return leaves
    // the PHY marked unavailable.
    phy.IsPhyAvailable = FALSE;
    const zantor_hw* hw = _HuxZantorHw(Handle);
    // In this mode bits 7:5 are set in four registers, 0x881AC to 0x881B8 in steps of 4, and no
    // PHY is looked for. The caller gets success with IsPhyAvailable still FALSE, so the status
    // alone doesn't tell whether a PHY was found.
    if (hw->func_caps.mdio_port_mode == 2) {
        for (UINT32 p = 0; p < 4; ++p) {
            UINT32 value = 0;
            (void)HuxReadMacRegister32(Handle, kI2cParameters + 4 * p, &value);
            (void)HuxWriteMacRegister32(Handle, kI2cParameters + 4 * p, value | 0xE0u);
        }
        return HUX_SUCCESS;
    }
    HUX_STATUS status = _HuxZantorGetExternalPhyType(Handle, &phy.Type);
    if (status != 0)
        return status;
    for (UINT8 device = 0; device < 4; ++device) {
        status =
            _HuxZantorGetExternalPhyAddress(Handle, _HuxZantorMdioPortNumber(Handle), device, &phy.Address[device]);
        if (status != 0) {
            HuxMaskedDebugPrint(0x200, "ERROR: Get external PHY address failed for port %d\n", device);
            return status;
        }
    }
    phy.CurrentDevice = static_cast<UINT8>(_HuxZantorGetLanPort(Handle));
    status = HuxGetPhyId(Handle, &phy.Id);
    if (status == 0)
        phy.IsPhyAvailable = TRUE;
    return status;
}

HUX_STATUS _HuxZantorSetPhyDebugMode(HUX_ADAPTER_HANDLE Handle, BOOLEAN EnableSingle, BOOLEAN EnableAll) {
    HuxMaskedDebugPrint(0x180, "%s PHY Debug mode.\n", EnableSingle ? "Enabling" : "Disabling");
    // The hold is a local object, so it lasts until the command below has run and its result has
    // been turned into a status.
    ZantorToolsAqHold hold(Handle);
    if (hold.status() != 0)
        return hold.status();
    // EnableAll wins over EnableSingle: the flags are 0x30 for all, 0x10 for single and 0 to
    // switch debug mode off.
    const UINT8 flags = EnableAll ? 0x30 : EnableSingle ? 0x10 : 0;
    return zantor_aq_set_phy_debug(_HuxZantorHw(Handle), flags, nullptr) == ZANTOR_SUCCESS ? HUX_SUCCESS
                                                                                           : kAqCommandFailed;
}
