// What the families' cable routines share: the serial-link grading.
#include "cable.h"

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
