// The 10-gigabit cable-quality routines: a reflectometry run on the first
// copper PHY type, the cable test of the PHYs with their own firmware, and
// for serial links (optical, direct attach, backplane) the link's
// signal-to-noise ratio graded 0 to 5 by the kind of link.
#include "quorin_d.h"

#include "diag/brevdiag.h"
#include "phytest/cable.h"
#include "phytest/ieee.h"

#include "quorin_i.h"

#include <cstring>

#include "diag/engines/brevengines.h"
#include "quorin_api.h"

namespace quorin_cable {

constexpr UINT32 kEntryMask = 0x10000;
constexpr UINT32 kLogMask = 0x100000;
constexpr UINT32 kPhyDevice = 30;
constexpr HUX_MAC_TYPE kLinkResetMac = 0x30003;

// The MAC's link reset (control bit 3), then the adapter's reset.
void ResetLink(BREV_ADAPTER_NODE* node) {
    HUX_ADAPTER_HANDLE handle = node->AdapterHandle;
    UINT32 control = 0;
    (void)HuxReadMacRegister32(handle, 0, &control);
    (void)HuxWriteMacRegister32(handle, 0, control | 0x8);
    HuxDelayMilliseconds(1);
    for (UINT32 poll = 0; poll < 10; ++poll) {
        (void)HuxReadMacRegister32(handle, 0, &control);
        if ((control & 0x8) == 0)
            break;
        HuxDelayMicroseconds(1);
    }
    HuxDelayMilliseconds(50);
    (void)HuxResetAdapter(handle);
}

// A read the test judges the cable by: FALSE when the PHY access refused it.
bool ReadPhyChecked(BREV_ADAPTER_NODE* node, UINT32 reg, UINT16* value) {
    return HuxReadPhyRegister16Ex(node->AdapterHandle, kPhyDevice, reg, value) == HUX_SUCCESS;
}

void ResetPhy(BREV_ADAPTER_NODE* node) {
    quorin_hw* hw = _HuxQuorinHw(node->AdapterHandle);
    if (hw != nullptr)
        (void)quorin_reset_phy(hw);
}

} // namespace quorin_cable

BOOLEAN _BrevQuorinPerformTdrCheck(BREV_ADAPTER_NODE* Node, UINT32* Lengths, BOOLEAN* Good) {
    namespace q = quorin_cable;
    if (Node == nullptr || Lengths == nullptr || Good == nullptr)
        return FALSE;
    std::memset(Lengths, 0, 4 * sizeof *Lengths);
    *Good = FALSE;
    (void)HuxWritePhyRegister16Ex(Node->AdapterHandle, q::kPhyDevice, 0, 0x1000);
    HuxDelayMilliseconds(10);
    // A busy bit or a result that cannot be read is no completed test
    // (and no good cable).
    for (UINT32 poll = 0; poll < 130; ++poll) {
        UINT16 control = 0;
        if (!q::ReadPhyChecked(Node, 0, &control))
            return FALSE;
        if ((control & 0x1000) != 0) {
            HuxDelayMilliseconds(100);
            continue;
        }
        static const char* const kNames = "ABCD";
        for (UINT32 pair = 0; pair < 4; ++pair) {
            UINT16 length = 0;
            if (!q::ReadPhyChecked(Node, 18 + pair, &length)) {
                std::memset(Lengths, 0, 4 * sizeof *Lengths);
                return FALSE;
            }
            Lengths[pair] = length;
            HuxMaskedDebugPrint(q::kLogMask, "TDR Pair %c cable length - %04X\n", kNames[pair], Lengths[pair]);
        }
        UINT16 fields = 0;
        if (!q::ReadPhyChecked(Node, 17, &fields)) {
            std::memset(Lengths, 0, 4 * sizeof *Lengths);
            return FALSE;
        }
        *Good = (fields & 0x2222) == 0 ? TRUE : FALSE;
        return TRUE;
    }
    return FALSE;
}

HUX_STATUS _BrevQuorinGetCableQuality(BREV_ADAPTER_NODE* Node, BREV_CABLE_QUALITY_RESULT* Result, UINT32* Quality) {
    namespace q = quorin_cable;
    if (Node == nullptr || Result == nullptr || Quality == nullptr)
        return HUX_INVALID_PARAMETER;
    HuxMaskedDebugPrint(q::kEntryMask, "Entering function _BrevQuorinGetCableQuality ...\n");
    Result->OverallDistance = 300;
    (void)HuxResetAdapter(Node->AdapterHandle);
    HuxDelayMilliseconds(500);
    UINT32 lengths[4] = {};
    BOOLEAN good = FALSE;
    BOOLEAN completed = FALSE;
    for (UINT32 attempt = 0; attempt < 5; ++attempt) {
        completed = _BrevQuorinPerformTdrCheck(Node, lengths, &good);
        if (completed && good)
            break;
    }
    if (!completed) {
        q::ResetPhy(Node);
        return BREV_CABLE_DIAGNOSTIC_FAILED;
    }
    if (good) {
        BrevSetGoodCable(Result, Quality);
    } else {
        HuxMaskedDebugPrint(q::kLogMask, "TDR results indicate bad cable\n");
        // The pairs are graded from the fault fields read once more: when
        // the PHY access refuses that read, the faults the test found cannot
        // be told, which is no completed test (and no cable without faults).
        UINT16 fields = 0;
        if (!q::ReadPhyChecked(Node, 17, &fields)) {
            q::ResetPhy(Node);
            return BREV_CABLE_DIAGNOSTIC_FAILED;
        }
        // The count and the nearest fault are this run's: the record may
        // still hold an earlier run's.
        UINT32 faulty = 0;
        for (UINT32 pair = 0; pair < 4; ++pair) {
            const UINT32 field = (fields >> (4 * pair)) & 0xFu;
            const UINT32 metres = lengths[pair] / 10;
            BREV_CABLE_PAIR_RESULT& entry = Result->Pair[pair];
            entry.Distance = metres;
            if ((field & 2) == 0) {
                entry.Status = BREV_CABLE_GOOD;
                continue;
            }
            entry.Status = (field & 1) != 0 ? BREV_CABLE_SHORT : BREV_CABLE_OPEN;
            if (faulty == 0 || metres < Result->OverallDistance) {
                Result->OverallStatus = entry.Status;
                Result->OverallDistance = metres;
            }
            ++faulty;
            *Quality = BREV_CABLE_QUALITY_FAULT;
        }
        Result->FaultyPairCount = faulty;
    }
    q::ResetPhy(Node);
    return HUX_SUCCESS;
}

HUX_STATUS _BrevQuorinGetCableQualityAq(BREV_ADAPTER_NODE* Node, BREV_CABLE_QUALITY_RESULT* Result, UINT32* Quality) {
    namespace q = quorin_cable;
    if (Node == nullptr || Result == nullptr || Quality == nullptr)
        return HUX_INVALID_PARAMETER;
    HuxMaskedDebugPrint(q::kEntryMask, "Entering function _BrevQuorinGetCableQualityAq ...\n");
    const bool link_reset = HuxGetMacType(Node->AdapterHandle) == q::kLinkResetMac;
    if (link_reset)
        q::ResetLink(Node);
    Result->OverallDistance = 100;
    UINT32 distances[4] = {};
    UINT8 good = 0;
    // The check gives pair A in its fourth distance. A test that did not
    // end leaves the PHY reset as one that did.
    // The pairs of a cable the test found faults on are walked from the
    // status read once more; a read the PHY access refused tells no faults
    // and is no completed test.
    HUX_STATUS status = HUX_SUCCESS;
    UINT16 pairs = 0;
    if (_BrevAquantiaPerformTdrCheck(Node, &distances[3], &distances[2], &distances[1], &distances[0], &good) == 0)
        status = BREV_CABLE_DIAGNOSTIC_FAILED;
    else if (good != 0)
        BrevSetGoodCable(Result, Quality);
    else if (!q::ReadPhyChecked(Node, 0xC800, &pairs))
        status = BREV_CABLE_DIAGNOSTIC_FAILED;
    else
        status = BrevWalkFirmwareCablePairs(pairs, distances, Result, Quality);
    q::ResetPhy(Node);
    if (link_reset)
        q::ResetLink(Node);
    return status;
}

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
