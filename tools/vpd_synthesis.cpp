// The Quarrin VPD synthesis.
#include "vpd_synthesis.h"

#include <cstdio>
#include <cstring>
#include <string_view>

namespace vpd_tamblin {

namespace {

// The text a step writes.
std::string_view step_text(const QuarrinSynthesisStep& step, const CHAR* mac_text) {
    // For the MAC text A0B1C2D3E4F5, the tail is B1C2D3E4F5. The views are cut without a length
    // check, so `mac_text` must hold twelve characters.
    switch (step.Source) {
    case QuarrinValueSource::MacTail:
        return std::string_view(mac_text + 2, 10);
    case QuarrinValueSource::MacWhole:
        return std::string_view(mac_text, 12);
    case QuarrinValueSource::Fixed:
        break;
    }
    return step.Text;
}

// Does not check the room in `Data`, which must hold the text plus its zero. The longest table
// text has 37 characters and so needs 38 bytes; `Length` leaves out the zero.
void put_text(VPD_FIELD_VALUE* value, std::string_view text) {
    std::memcpy(value->Data, text.data(), text.size());
    value->Data[text.size()] = 0;
    value->Length = static_cast<UINT16>(text.size());
}

} // namespace

void FormatMacText(const UINT8 Mac[6], CHAR Text[13]) {
    std::snprintf(Text, 13, "%02X%02X%02X%02X%02X%02X", Mac[0], Mac[1], Mac[2], Mac[3], Mac[4], Mac[5]);
}

BOOLEAN IsQuarrinDamageMarker(const VPD_FIELD_VALUE* Value) {
    // Compares eleven bytes including the zero, so a longer value that merely begins with the
    // marker does not match.
    return std::memcmp(Value->Data, kQuarrinDamageMarker, sizeof(kQuarrinDamageMarker)) == 0;
}

UINT16 SynthesizeQuarrinVPD(VPD_IMAGE* Image, VPD_FIELD_VALUE* Value, const CHAR* MacText) {
    for (const QuarrinSynthesisStep& step : kQuarrinSynthesis) {
        UINT16 result;
        if (step.Kind == hux_vpd::VPD_FIELD_STRING) {
            Value->Kind = step.Kind;
            (void)FindVPDField(Image, step.Kind, nullptr, Value);
            // Replaces only the text and length after the lookup, since the identifier string is
            // modified in place rather than created.
            put_text(Value, step_text(step, MacText));
            result = ModifyVPDField(Image, Value);
        } else {
            Value->Kind = step.Kind;
            Value->Key[0] = step.Key[0];
            Value->Key[1] = step.Key[1];
            put_text(Value, step_text(step, MacText));
            result = CreateVPDField(Image, Value);
        }
        // Steps already applied stay in the image when a later one fails.
        if (result != hux_vpd::VPD_SUCCESS)
            return result;
    }
    return hux_vpd::VPD_SUCCESS;
}

} // namespace vpd_tamblin
