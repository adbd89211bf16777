// The new VPD image the repair tool writes to a damaged Quarrin board: fixed
// keyword values and two derived from the board's MAC address, applied to an
// empty image in a fixed order. Works on any image of the first editor
// configuration, so it runs on buffers as well as on an adapter's VPD.
#pragma once

#include <array>

#include "vpd_tamblin.h"

namespace vpd_tamblin {

// Where a synthesised value comes from.
enum class QuarrinValueSource {
    Fixed,    // the step's text
    MacTail,  // the MAC text from its third character (ten digits)
    MacWhole, // the whole twelve-digit MAC text
};

struct QuarrinSynthesisStep {
    UINT32 Kind;      // 1 identifier string, 4 read-only, 5 read-write keyword
    CHAR Key[3];      // empty for the identifier string
    const char* Text; // the value for fixed steps
    QuarrinValueSource Source;
};

// The synthesis, in the order in which it is applied. Step 1 modifies the
// identifier string of the empty image; every later step creates a keyword.
inline constexpr std::array<QuarrinSynthesisStep, 14> kQuarrinSynthesis = {{
    {1, "", "ZQ Ethernet 1Gb 4-port 528TSV Adapter", QuarrinValueSource::Fixed},
    {4, "PN", "748219-001", QuarrinValueSource::Fixed},
    {4, "EC", "B-5338", QuarrinValueSource::Fixed},
    {4, "SN", nullptr, QuarrinValueSource::MacTail},
    {4, "V0", "5W/4W PCIeG2x4 4p 1Gb Corva Pavu", QuarrinValueSource::Fixed},
    {4, "V2", "5505", QuarrinValueSource::Fixed},
    {4, "V4", nullptr, QuarrinValueSource::MacWhole},
    {4, "V5", "0B", QuarrinValueSource::Fixed},
    {5, "V1", "6.1.02", QuarrinValueSource::Fixed},
    {5, "V3", "2.8.20", QuarrinValueSource::Fixed},
    {5, "V6", "1.5.35", QuarrinValueSource::Fixed},
    {5, "YA", "N/A", QuarrinValueSource::Fixed},
    {5, "YB", "xxxxxxxxxxxxxxxx", QuarrinValueSource::Fixed},
    {5, "YC", "xxxxxxxxxxxxxxxx", QuarrinValueSource::Fixed},
}};

// The value a damaged board holds in its read-only SN keyword.
inline constexpr char kQuarrinDamageMarker[] = "~ZQ-SER--~";

// The board identity the tool repairs (PCI function 0 only).
inline constexpr UINT16 kQuarrinVendorId = 0x8086;
inline constexpr UINT16 kQuarrinDeviceId = 0x1521;
inline constexpr UINT16 kQuarrinSubsystemVendorId = 0x103C;
inline constexpr UINT16 kQuarrinSubsystemId = 0x17D1;

// Twelve upper-case hexadecimal digits, two per byte in the given order,
// and a terminating zero.
void FormatMacText(const UINT8 Mac[6], CHAR Text[13]);

// True when the retrieved value is exactly the damage marker (its ten
// characters and the terminating zero).
BOOLEAN IsQuarrinDamageMarker(const VPD_FIELD_VALUE* Value);

// Applies the synthesis table to the image through `Value`, stopping at the
// first failing step; returns that step's result, or 0. `MacText` is the
// twelve-digit text of FormatMacText.
UINT16 SynthesizeQuarrinVPD(VPD_IMAGE* Image, VPD_FIELD_VALUE* Value, const CHAR* MacText);

} // namespace vpd_tamblin
