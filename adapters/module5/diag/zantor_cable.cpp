// The firmware PHY's cable test on 40-gigabit adapters: the test of the
// diagnostic engines, then the pair walk the 10-gigabit family shares.
#include "zantor_cable.h"

#include "core/device_i.h"
#include "diag/engines/brevengines.h"
#include "os/os_i.h"
#include "phytest/cable.h"

HUX_STATUS _BrevZantorGetCableQualityAq(BREV_ADAPTER_NODE* Node, BREV_CABLE_QUALITY_RESULT* Result, UINT32* Quality) {
    if (Node == nullptr || Result == nullptr || Quality == nullptr)
        return HUX_INVALID_PARAMETER;
    HuxMaskedDebugPrint(0x10000, "Entering function _BrevZantorGetCableQualityAq ...\n");
    Result->OverallDistance = 100;
    UINT32 distances[4] = {};
    UINT8 good = 0;
    // The check gives pair A in its fourth distance.
    if (_BrevAquantiaPerformTdrCheck(Node, &distances[3], &distances[2], &distances[1], &distances[0], &good) == 0)
        return BREV_CABLE_DIAGNOSTIC_FAILED;
    if (good != 0) {
        BrevSetGoodCable(Result, Quality);
        return HUX_SUCCESS;
    }
    // The pairs are walked from the status read once more; a read the PHY
    // access refused tells no faults and is no completed test.
    UINT16 status = 0;
    if (HuxReadPhyRegister16Ex(Node->AdapterHandle, 30, 0xC800, &status) != HUX_SUCCESS)
        return BREV_CABLE_DIAGNOSTIC_FAILED;
    return BrevWalkFirmwareCablePairs(status, distances, Result, Quality);
}
