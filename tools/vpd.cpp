// The parts of the VPD editor that do not depend on the configuration: the
// result texts and the key and blank-area rules.
#include "vpd.h"

#include <array>
#include <string_view>

namespace hux_vpd {

namespace {

// Result texts, indexed by code.
constexpr std::array<const char*, 14> kResultTexts = {
    "No error",                   // 0
    "EEPROM read",                // 1
    "EEPROM write",               // 2
    "No VPD found",               // 3
    "Internal logic error",       // 4
    "Out of memory",              // 5
    "VPD decoding error",         // 6
    "No error [End]",             // 7
    "No error [Data]",            // 8
    "Not enough space in VPD",    // 9
    "VPD pointer already exists", // 10
    "VPD data region not empty",  // 11
    "VPD field already exists",   // 12
    "VPD is blank/empty",         // 13
};

// Two-character keys accepted in either section besides the V*, Y* and Z*
// families.
constexpr std::array<std::string_view, 6> kNamedKeys = {"PN", "EC", "SN", "MN", "RW", "CP"};
// Keys the second configuration accepts as well.
constexpr std::array<std::string_view, 3> kExtraKeys = {"FG", "LC", "PG"};

bool in(const auto& keys, CHAR first, CHAR second) {
    for (std::string_view key : keys)
        if (key[0] == first && key[1] == second)
            return true;
    return false;
}

} // namespace

const char* VpdErrorText(UINT32 Code) { return Code < kResultTexts.size() ? kResultTexts[Code] : "Unknown error code"; }

bool IsBlankArea(UINT16 First, UINT16 Second) { return First == Second && First % 0x1111u == 0; }

bool IsAcceptedKey(CHAR First, CHAR Second, bool extra_keys) {
    if (First == 'V' || First == 'Y' || First == 'Z')
        return true;
    if (in(kNamedKeys, First, Second))
        return true;
    return extra_keys && in(kExtraKeys, First, Second);
}

} // namespace hux_vpd
