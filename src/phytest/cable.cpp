// What the families' cable routines share: the serial-link grading and the
// firmware PHYs' pair walk.
#include "cable.h"

#include <cstring>

#include "os/os_i.h"

namespace {

// Direct-attach copper, 10GBASE-KR and active direct attach.
constexpr UINT32 kDirectLayers = 0x2808;
// 10GBASE-LR, -LRM and -SR.
constexpr UINT32 kOpticalLayers = 0x0070;

// A grade is the number of thresholds the ratio lies above.
UINT32 GradeAbove(double snr, const double (&thresholds)[5]) {
    UINT32 grade = 0;
    for (double threshold : thresholds)
        if (snr > threshold)
            ++grade;
    return grade;
}

} // namespace

BOOLEAN BrevGradeSerialLink(double SnrDecibels, UINT32 Layer, UINT32* Grade) {
    static const double kDirect[5] = {14.0, 15.0, 16.0, 17.5, 19.0};
    static const double kOptical[5] = {16.0, 17.0, 18.0, 19.5, 21.0};
    if (Grade == nullptr)
        return FALSE;
    if ((Layer & kDirectLayers) != 0) {
        *Grade = GradeAbove(SnrDecibels, kDirect);
        return TRUE;
    }
    if ((Layer & kOpticalLayers) != 0) {
        *Grade = GradeAbove(SnrDecibels, kOptical);
        return TRUE;
    }
    return FALSE;
}

HUX_STATUS BrevWalkFirmwareCablePairs(UINT16 Status, const UINT32* Distances, BREV_CABLE_QUALITY_RESULT* Result,
                                      UINT32* Quality) {
    // A walk that ends early leaves the pairs after it empty, not as an
    // earlier run left them in the caller's record.
    for (BREV_CABLE_PAIR_RESULT& entry : Result->Pair)
        entry = BREV_CABLE_PAIR_RESULT{};
    UINT32 faulty = 0;
    bool fault = false;
    for (UINT32 pair = 0; pair < 4; ++pair) {
        const UINT32 code = (Status >> (4 * pair)) & 7u;
        BREV_CABLE_PAIR_RESULT& entry = Result->Pair[pair];
        if (code == 4 || code == 7) {
            entry.Status = code == 4 ? BREV_CABLE_SHORT : BREV_CABLE_OPEN;
            entry.Distance = Distances[pair];
            if (!fault || Distances[pair] < Result->OverallDistance) {
                Result->OverallStatus = entry.Status;
                Result->OverallDistance = Distances[pair];
            }
            fault = true;
            ++faulty;
            *Quality = BREV_CABLE_QUALITY_FAULT;
        } else if (code >= 1 && code <= 3) {
            entry.Status = BREV_CABLE_PAIR_TO_PAIR;
            entry.Distance = Distances[pair];
            if (!fault) {
                Result->OverallStatus = BREV_CABLE_PAIR_TO_PAIR;
                Result->OverallDistance = Distances[pair];
                Result->FaultyPairCount = faulty + 1;
                *Quality = BREV_CABLE_QUALITY_FAULT;
                return BREV_CABLE_DIAGNOSTIC_FAILED;
            }
        } else {
            entry.Status = BREV_CABLE_GOOD;
            entry.Distance = 0;
        }
    }
    if (!fault) {
        std::memset(Result, 0, sizeof *Result);
        *Quality = BREV_CABLE_QUALITY_GOOD;
        return HUX_SUCCESS;
    }
    Result->FaultyPairCount = faulty;
    return HUX_SUCCESS;
}

void BrevSetGoodCable(BREV_CABLE_QUALITY_RESULT* Result, UINT32* Quality) {
    HuxMaskedDebugPrint(0x100000, "Final Result: Channel Good\n");
    std::memset(Result, 0, sizeof *Result);
    *Quality = BREV_CABLE_QUALITY_GOOD;
}
