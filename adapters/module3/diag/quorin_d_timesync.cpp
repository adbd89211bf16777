// The fourth generation's time-synchronisation support test: the generic
// test run in PHY loopback, or in transceiver loopback on the embedded
// backplane PHYs, unless the caller brings link settings of its own.
#include "quorin_d.h"

#include "diag/brevdiag.h"
#include "diag/brevstatus.h"
#include "diag/engines/brevsteering.h"

#include "quorin_i.h"

namespace quorin_d_timesync {

constexpr UINT32 kErrors = 0x900000u;
constexpr HUX_STATUS kTimeSyncFailed = 0xC86B8017u;

} // namespace quorin_d_timesync

HUX_STATUS _BrevRastovelTestTimeSyncSupportinHw(BREV_ADAPTER_NODE* Node, BREV_TXRX_PARAMETERS* Parameters,
                                                HUX_LINK_SETTINGS* LinkSettings, UINT32* Stop) {
    if (Node == nullptr)
        return HUX_INVALID_PARAMETER;
    HUX_LINK_SETTINGS defaults{};
    if (LinkSettings == nullptr) {
        if (_BrevGetDefaultLinkSettings(Node, &defaults) != HUX_SUCCESS) {
            HuxMaskedDebugPrint(quorin_d_timesync::kErrors, "Unable to get link settings!\n");
            return _BrevMakeCode(quorin_d_timesync::kTimeSyncFailed);
        }
        const UINT32 phy = _HuxQuorinInterface(Node->AdapterHandle)->Shared.phy.type;
        const bool backplane = phy == quorin_phy_rastovelem_kr || phy == quorin_phy_rastovelem_kx4;
        defaults.LoopbackMode = backplane ? HUX_LOOPBACK_MODE_TRANSCEIVER : HUX_LOOPBACK_MODE_PHY;
        LinkSettings = &defaults;
    }
    return _BrevGenericTestTimeSyncSupportinHw(Node, Parameters, LinkSettings, Stop);
}
