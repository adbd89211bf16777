// The 10-gigabit cable-quality routine of serial links (optical, direct
// attach, backplane): the link's signal-to-noise ratio graded 0 to 5 by the
// kind of link.
#include "quorin_d.h"

#include "diag/brevdiag.h"
#include "phytest/cable.h"
#include "phytest/ieee.h"

#include "quorin_i.h"

HUX_STATUS _BrevQuorinGetCableQualitySerialLink(BREV_ADAPTER_NODE* Node, BREV_CABLE_QUALITY_RESULT* Result,
                                                UINT32* Quality) {
    if (Node == nullptr || Result == nullptr || Quality == nullptr)
        return HUX_INVALID_PARAMETER;
    HuxMaskedDebugPrint(0x10000, "Entering function _BrevQuorinGetCableQualitySerialLink ...\n");
    double snr = 0;
    const HUX_STATUS status = _IeeeHssGetSnr(Node, &snr);
    if (status != HUX_SUCCESS)
        return status;
    // The record's first word tells the caller the grade's scale.
    Result->OverallStatus = 5;
    HUX_PHYSICAL_LAYER_TYPE layer = HUX_PHYSICAL_LAYER_UNKNOWN;
    (void)HuxGetSupportedPhysicalLayerType(Node->AdapterHandle, &layer);
    (void)BrevGradeSerialLink(snr, layer, Quality);
    return status;
}
