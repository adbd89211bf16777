// Test modes on 40-gigabit adapters: the serdes' patterns and jitter
// patterns through its register file, the forced link modes that go with
// them, and through an attached PHY the 100 Mb/s signals, the 1000BASE-T
// modes and the 10GBASE-T PMA test modes; and the restore.
//
// The serdes registers sit behind an address/data pair of MAC registers
// that the firmware's register commands reach. A field is named by a
// register, its high bit and its low bit.
#include "zantor_ieee.h"

#include <cstring>

#include "diag/brevstatus.h"
#include "phytest/ieee_i.h"
#include "zantor_services.h"

namespace ieee_fortygig {

using ieee::ReadEx;
using ieee::WriteEx;

// Puts a port into an electrical test mode and takes it out again. _IeeeZantorSetupTest first
// clears what an earlier test left, then forces the requested link mode, and then, by mode number,
// programs either the serdes pattern generator or registers of the attached PHY. Serdes writes go
// through _IeeeZantorWriteParlondi, which selects a register by its address and then writes the
// data, so two users of one adapter must not interleave. A field narrower than 32 bits is read
// first, and that read counts only once the address has been read back unchanged.
constexpr UINT32 kSerdesAddress = 0xA4038, kSerdesData = 0xA403C;
// Each try includes a 1 ms pause, so a read that is never confirmed takes at least 10 ms.
constexpr UINT32 kFieldTries = 10;
constexpr UINT32 kLinkModeRegister = 0x8C260; // + 4 x port, bytes b0-b3

constexpr UINT32 kVendorLsi = 0x154, kVendorRastovel = 0x3A1, kVendorMarvell = 0x141;
constexpr UINT32 kPmaDevice = 1, kPmaTestRegister = 132;
constexpr UINT32 kVendorPage = 29, kVendorGigabitControl = 0xC501;

// Serdes registers of the pattern generator.
constexpr UINT32 kLaneEnable = 0x9808;   // bits 8-15 the XAUI lanes, 0-7 the others
// The six words run from 0x980C to 0x9820.
constexpr UINT32 kPatternWords = 0x980C; // w0-w5, 4 apart
constexpr UINT32 kPatternLast = 0x9830;  // the last register the set-up clears
constexpr UINT32 kPatternControl = 0x9838;
constexpr UINT32 kPatternLength = 0x989C; // bits 12-15
constexpr UINT32 kPatternStart = 0x98A0;
// The lane number sits above the low 12 bits: for lane 3 kLaneControl becomes 0x3A04 and
// kLaneValue 0x3814.
constexpr UINT32 kLaneStride = 0x1000, kLanes = 8;
constexpr UINT32 kLaneControl = 0xA04, kLaneValue = 0x814;

// The PHYs of these two vendors are driven through the same control register on device 29 for
// modes 10 to 19.
bool PagedVendor(UINT32 vendor) { return vendor == kVendorLsi || vendor == kVendorRastovel; }

// Needs high >= low; the read and write functions check this before they call it.
UINT32 FieldMask(UINT32 high, UINT32 low) {
    const UINT32 width = high - low + 1;
    // Bits 15 to 8 give a width of 8 and a mask of 0xFF. Width 32 is a case of its own because
    // shifting a 32-bit value by 32 is undefined in C++.
    return width >= 32 ? 0xFFFFFFFFu : (1u << width) - 1;
}

// The serdes port register of a port.
UINT32 PortRegister(UINT32 port) { return 0xC100 + port * 0x800; }

// One serdes field write of a run whose register results are not looked
// at between steps; `status` keeps the last.
struct Serdes {
    HUX_ADAPTER_HANDLE handle;
    HUX_STATUS status = HUX_SUCCESS;
    void set(UINT32 reg, UINT32 high, UINT32 low, UINT32 value) {
        status = _IeeeZantorWriteParlondi(handle, reg, high, low, value);
    }
};

// The PMA test-mode bits of modes 20 to 30.
constexpr UINT16 kPmaModes[11] = {0x2000, 0x4000, 0x6000, 0x8400, 0x8800, 0x9000,
                                  0x9400, 0x9800, 0xA000, 0xC000, 0xE000};

// A fixed pattern: the words go to kPatternWords onwards and length into a four-bit field, so
// length must stay below 16.
struct PatternRow {
    UINT32 mode;
    UINT32 words[6];
    UINT32 length;
};
// clang-format off
constexpr PatternRow kPatterns[] = {
    {33, {0x07C1F07C, 0x1F07C1F0, 0x7C1F07C1, 0xF07C1F07, 0xC1F07C1F, 0}, 5},
    {34, {0xAAAAAAAA, 0xAAAAAAAA, 0, 0, 0, 0}, 2},
    {35, {0xFF00FF00, 0xFF00FF00, 0, 0, 0, 0}, 2},
    {42, {0xFFFFFFFF, 0xFFFFFFFF, 0, 0, 0, 0}, 2},
    {43, {0, 0, 0, 0, 0, 0}, 2},
    {44, {0x3F333815, 0x553F3338, 0x15553F33, 0x3815553F, 0x33381555, 0}, 5},
    {45, {0xFAC14FAC, 0x14FAC14F, 0xAC14FAC1, 0x4FAC14FA, 0xC14FAC14, 0}, 5},
    {50, {0xFFFFFFFF, 0xFFFFFFFF, 0, 0, 0, 0}, 4},
    {51, {0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF, 0, 0}, 8},
};
// clang-format on
constexpr UINT32 kCustomPatternMode = 46;
// Also the limit for a custom length and the size of the copy from the record, 6 words or 24
// bytes.
constexpr UINT32 kCustomPatternWords = 6;

// What forcing a link mode does to the port's link-mode register (bytes
// b0-b3: the bits a mask names get the value) and the value of each lane.
struct ForcedMode {
    // Compared as text with what HuxGetLinkModeString returns, so it must match that string to the
    // letter, spaces included.
    const CHAR* name;
    // b0 and b1 are replaced under their masks, while b2 and b3 are only ORed in. A value must lie
    // inside its mask, since Replace does not trim it.
    UINT8 b0_mask, b0_value, b1_mask, b1_value, b2_set, b3_set;
    UINT32 lane_value;
    bool clear_lane_bits;
};
// clang-format off
constexpr ForcedMode kForcedModes[] = {
    {"KR 10gb Serial No Backplane AN",  0x0C, 0x00, 0x07, 0x04, 0x04, 0x04, 0x484,   true},
    {"SFI 10gb Serial No Backplane AN", 0x0C, 0x08, 0x07, 0x04, 0x00, 0x00, 0x2484,  true},
    {"XFI 10gb Serial No Backplane AN", 0x0C, 0x04, 0x07, 0x04, 0x00, 0x00, 0x1484,  false},
    {"XAUI 10gb No AN",                 0x30, 0x00, 0x07, 0x03, 0x00, 0x00, 0x248,   false},
    {"KX4 10gb No AN",                  0x30, 0x10, 0x07, 0x03, 0x02, 0x02, 0x4248,  false},
    {"CX4 10gb No AN",                  0x30, 0x20, 0x07, 0x03, 0x00, 0x00, 0x8248,  false},
    // b1: the low bits 2 and bits 0x15 cleared.
    {"KX 1gb",                          0x40, 0x40, 0x17, 0x02, 0x01, 0x01, 0x40020, false},
    {"SFI 1gb",                         0x40, 0x00, 0x17, 0x12, 0x00, 0x00, 0x20,    false},
    {"XLPPI",                           0x03, 0x01, 0x07, 0x05, 0x00, 0x00, 0x10D90, true},
    {"XLAUI",                           0x03, 0x00, 0x07, 0x05, 0x00, 0x00, 0xD90,   true},
    {"CR4 40gb",                        0x03, 0x03, 0x07, 0x05, 0x10, 0x00, 0x20B50, false},
    {"KR4 40gb Serial No Backplane AN", 0x03, 0x02, 0x07, 0x05, 0x08, 0x00, 0x20910, false},
};
// clang-format on
constexpr const CHAR* kUnknownMode = "Unknown";
// Has to stay equal to the name in the XAUI row above; the set-up compares the link mode's name
// with it to choose the lanes.
constexpr const CHAR* kXauiMode = "XAUI 10gb No AN";

const CHAR* NameOf(HUX_LINK_MODE mode) {
    // A null name is replaced so that the callers can pass the result straight to strcmp.
    const CHAR* name = HuxGetLinkModeString(mode);
    return name != nullptr ? name : "";
}

// Byte 0xFF with mask 0x0C and value 0x08 becomes 0xFB.
UINT8 Replace(UINT8 byte, UINT8 mask, UINT8 value) { return static_cast<UINT8>((byte & ~mask) | value); }

// The lane-enable bits of the pattern generator: the XAUI lanes in the
// XAUI link mode, else the others.
void EnableLanes(Serdes& s, bool xaui) {
    // Both lane groups share one register, and a field write keeps the other bits, so enabling one
    // group does not switch the other off.
    if (xaui)
        s.set(kLaneEnable, 15, 8, 0xFF);
    else
        s.set(kLaneEnable, 7, 0, 0xFF);
}

// Works in three groups after a common clearing: modes 31 and 32 use the port register alone,
// modes 36 to 41 pick a numbered pattern in the control register, and the others load pattern
// words. The caller sees only the status of the last write made.
void SerdesPatterns(Serdes& s, UINT32 mode, UINT32 port, bool xaui, const IEEE_TEST_PARAMETERS* record) {
    // Clears ten registers, 0x980C to 0x9830, and not just the six words. Mode 51 has a length of
    // 8 but writes six words, so the registers after them must already be zero.
    for (UINT32 reg = kPatternWords; reg <= kPatternLast; reg += 4)
        s.set(reg, 31, 0, 0);
    const UINT32 port_register = PortRegister(port);
    s.set(port_register, 31, 29, 0);
    if (mode == 31 || mode == 32) {
        s.set(port_register, 24, 24, 0);
        // Mode 31 puts 3 and mode 32 puts 2 into bits 29 and 30; bit 31 is set only after that
        // choice is in place.
        s.set(port_register, 30, 29, mode == 31 ? 3 : 2);
        s.set(port_register, 31, 31, 1);
        return;
    }
    if (mode >= 36 && mode <= 41) {
        // Indexed by mode - 36: mode 36 writes 7, mode 37 writes 0 and mode 41 writes 4. A wider
        // mode range needs more entries here.
        constexpr UINT32 kLanePatterns[] = {7, 0, 1, 2, 3, 4};
        s.set(kPatternControl, 7, 5, 2);
        s.set(kPatternControl, 4, 2, kLanePatterns[mode - 36]);
        s.set(kPatternControl, 0, 0, 1);
        s.set(kPatternStart, 0, 0, 1);
        EnableLanes(s, xaui);
        s.set(kPatternStart, 0, 0, 1);
        return;
    }
    UINT32 words[kCustomPatternWords] = {};
    UINT32 length = 0;
    if (mode == kCustomPatternMode) {
        // Copies all 24 bytes whatever the length says, so the record's pattern must hold six
        // words.
        std::memcpy(words, record->CustomPattern, sizeof words);
        // A length of 9 is cut to 6. A shorter one is programmed as given, though all six words
        // are still written.
        length = record->CustomPatternLength < kCustomPatternWords ? record->CustomPatternLength : kCustomPatternWords;
    } else {
        for (const PatternRow& row : kPatterns) {
            if (row.mode == mode) {
                std::memcpy(words, row.words, sizeof words);
                length = row.length;
            }
        }
    }
    // Modes 47-49 and a custom pattern of no words program nothing more.
    if (length == 0)
        return;
    s.set(kPatternLength, 15, 12, length);
    // These are full 32-bit fields, so the writes need no read beforehand.
    for (UINT32 k = 0; k < kCustomPatternWords; ++k)
        s.set(kPatternWords + 4 * k, 31, 0, words[k]);
    s.set(kPatternControl, 6, 6, 1);
    s.set(kPatternStart, 2, 1, 0);
    EnableLanes(s, xaui);
    s.set(kPatternStart, 0, 0, 1);
    s.set(kPatternControl, 0, 0, 0);
    s.set(kPatternStart, 0, 0, 1);
}

// The serdes part of the restore.
HUX_STATUS SerdesRestore(HUX_ADAPTER_HANDLE handle, UINT32 port) {
    Serdes s{handle};
    s.set(kPatternLength, 15, 12, 0);
    s.set(kPatternControl, 7, 5, 0);
    // Covers both lane groups, so the restore need not know which link mode the test ran in.
    s.set(kLaneEnable, 23, 0, 0);
    s.set(kPatternControl, 0, 0, 0);
    s.set(kPatternStart, 0, 0, 0);
    s.set(PortRegister(port), 31, 29, 0);
    for (UINT32 lane = 0; lane < kLanes; ++lane) {
        // Clears the bit that forcing a link mode sets in each lane. The largest lane value in
        // kForcedModes, 0x40020, has bit 18 as its top bit, so clearing bits 0 to 18 below removes
        // any of them.
        s.set(lane * kLaneStride | kLaneControl, 0, 0, 0);
        s.set(lane * kLaneStride | kLaneValue, 18, 0, 0);
    }
    return s.status;
}

} // namespace ieee_fortygig

// Value is overwritten on every try, so after a timeout it holds an unconfirmed field and must not
// be used.
HUX_STATUS _IeeeZantorReadParlondi(HUX_ADAPTER_HANDLE Handle, UINT32 Register, UINT32 High, UINT32 Low, UINT32* Value) {
    using namespace ieee_fortygig;
    if (Handle == nullptr || Value == nullptr || High > 31 || Low > High)
        return HUX_INVALID_PARAMETER;
    for (UINT32 attempt = 0; attempt < kFieldTries; ++attempt) {
        (void)_HuxZantorWriteMacRegister32Aq(Handle, kSerdesAddress, Register);
        HuxDelayMilliseconds(1);
        UINT32 data = 0;
        // Held back until the address is confirmed. A failed data read is returned as soon as the
        // address matches and is not tried again.
        const HUX_STATUS status = _HuxZantorReadMacRegister32Aq(Handle, kSerdesData, &data);
        *Value = (data >> Low) & FieldMask(High, Low);
        UINT32 named = 0;
        (void)_HuxZantorReadMacRegister32Aq(Handle, kSerdesAddress, &named);
        // The data is the register's only while the address still names it.
        if (named == Register)
            return status;
    }
    // Never confirmed: the value may be another register's.
    return HUX_TIMEOUT_ERROR;
}

// Value must fit the field: it is shifted but not cut, so surplus high bits would land in the
// neighbouring field.
HUX_STATUS _IeeeZantorWriteParlondi(HUX_ADAPTER_HANDLE Handle, UINT32 Register, UINT32 High, UINT32 Low, UINT32 Value) {
    using namespace ieee_fortygig;
    if (Handle == nullptr || High > 31 || Low > High)
        return HUX_INVALID_PARAMETER;
    UINT32 result = Value << Low;
    const UINT32 mask = FieldMask(High, Low);
    if (mask != 0xFFFFFFFFu) {
        // A narrower field keeps the register's other bits; a register that
        // could not be read is not written over.
        UINT32 whole = 0;
        const HUX_STATUS read = _IeeeZantorReadParlondi(Handle, Register, 31, 0, &whole);
        if (read != HUX_SUCCESS)
            return read;
        // Writing 0xFF to bits 15 to 8 of a register that holds 0x00340012 gives 0x0034FF12.
        result |= whole & ~(mask << Low);
    }
    (void)_HuxZantorWriteMacRegister32Aq(Handle, kSerdesAddress, Register);
    return _HuxZantorWriteMacRegister32Aq(Handle, kSerdesData, result);
}

// A Flag of 0 turns debug mode on and a nonzero Flag turns it off, so zero takes the PHY from the
// firmware and nonzero hands it back.
HUX_STATUS _IeeeZantorSetPhyManage(HUX_ADAPTER_HANDLE Handle, UINT32 Flag) {
    if (Handle == nullptr)
        return HUX_INVALID_PARAMETER;
    // Managing the PHY is the firmware's unless debug mode takes it.
    const BOOLEAN debug = Flag == 0 ? TRUE : FALSE;
    return _HuxZantorSetPhyDebugMode(Handle, debug, debug);
}

// Finds the table row by the link mode's name, rewrites the port's link-mode register from it, and
// then overrides the eight serdes lanes with the row's lane value.
HUX_STATUS _IeeeZantorForceLinkMode(HUX_ADAPTER_HANDLE Handle, HUX_LINK_MODE LinkMode, UINT32 Port) {
    using namespace ieee_fortygig;
    if (Handle == nullptr)
        return HUX_INVALID_PARAMETER;
    const CHAR* name = NameOf(LinkMode);
    // Returns before anything is touched; the set-up relies on this when its record names no link
    // mode.
    if (LinkMode == 0 || std::strcmp(name, kUnknownMode) == 0)
        return HUX_SUCCESS;
    (void)_IeeeZantorSetPhyManage(Handle, 0);
    const ForcedMode* forced = nullptr;
    for (const ForcedMode& row : kForcedModes)
        if (std::strcmp(row.name, name) == 0)
            forced = &row;
    if (forced == nullptr)
        return HUX_NOT_IMPLEMENTED;
    // Port 2 uses 0x8C268.
    const UINT32 offset = kLinkModeRegister + Port * 4;
    UINT32 value = 0;
    (void)HuxReadMacRegister32(Handle, offset, &value);
    UINT8 b[4] = {static_cast<UINT8>(value), static_cast<UINT8>(value >> 8), static_cast<UINT8>(value >> 16),
                  static_cast<UINT8>(value >> 24)};
    // The bits common to all modes are settled first and the row's bits go in after, so the
    // clearing cannot undo them. From a register of zero the KR 10gb row gives the bytes 0x00,
    // 0x04, 0x04 and 0xC4, which is 0xC4040400.
    b[1] = static_cast<UINT8>(b[1] & ~0x20);
    b[3] = static_cast<UINT8>((b[3] & 0x18) | 0xC0);
    b[2] = static_cast<UINT8>(b[2] & 0x40);
    b[0] = Replace(b[0], forced->b0_mask, forced->b0_value);
    b[1] = Replace(b[1], forced->b1_mask, forced->b1_value);
    b[2] = static_cast<UINT8>(b[2] | forced->b2_set);
    b[3] = static_cast<UINT8>(b[3] | forced->b3_set);
    value = static_cast<UINT32>(b[0]) | static_cast<UINT32>(b[1]) << 8 | static_cast<UINT32>(b[2]) << 16 |
            static_cast<UINT32>(b[3]) << 24;
    // This is the status returned at the end; the results of the lane writes below do not change
    // it.
    const HUX_STATUS status = HuxWriteMacRegister32(Handle, offset, value);
    for (UINT32 lane = 0; lane < kLanes; ++lane) {
        (void)_IeeeZantorWriteParlondi(Handle, lane * kLaneStride + kLaneControl, 0, 0, 1);
        if (forced->clear_lane_bits) {
            // Lanes 0 to 3 own bits 0 to 3 of 0xC004 and lanes 4 to 7 the same bits of 0xC00C, so
            // lane 6 clears bit 2 of 0xC00C.
            const UINT32 bit = lane % 4;
            (void)_IeeeZantorWriteParlondi(Handle, lane < 4 ? 0xC004 : 0xC00C, bit, bit, 0);
        }
        (void)_IeeeZantorWriteParlondi(Handle, lane * kLaneStride + kLaneValue, 31, 0, forced->lane_value);
    }
    return status;
}

// The order matters: the old test bits go first, because restoring the serdes also clears lane
// overrides that forcing a link mode sets, and the pattern comes last because its lanes depend on
// the link mode.
HUX_STATUS _IeeeZantorSetupTest(BREV_ADAPTER_NODE* Node, UINT32 Mode, IEEE_TEST_PARAMETERS* Record) {
    using namespace ieee_fortygig;
    if (Node == nullptr || Record == nullptr)
        return HUX_INVALID_PARAMETER;
    Record->Action = 0;
    Record->TestMode = Mode;
    (void)_IeeeZantorDisableTestBits(Node);
    HUX_ADAPTER_HANDLE handle = ieee::Handle(Node);
    const UINT32 port = ieee::Port(Node);
    const UINT32 vendor = ieee::Vendor(ieee::PhyId(Node));
    const HUX_LINK_MODE current = HuxGetLinkMode(handle);
    if (Record->LinkMode != current)
        (void)_IeeeZantorForceLinkMode(handle, Record->LinkMode, port);
    // The lanes the patterns use follow the mode just forced.
    const bool xaui = std::strcmp(NameOf(Record->LinkMode != 0 ? Record->LinkMode : current), kXauiMode) == 0;
    const bool paged = PagedVendor(vendor);
    if (paged)
        (void)_IeeeZantorSetPhyManage(handle, 1);
    HUX_STATUS status = HUX_SUCCESS;
    if (Mode >= 31 && Mode <= 51) {
        Serdes s{handle};
        SerdesPatterns(s, Mode, port, xaui, Record);
        status = s.status;
    } else if (Mode >= 15 && Mode <= 19) {
        if (vendor == kVendorMarvell) {
            // Taken from register 9 before registers 16 and 0 are written, and written back last,
            // after the 250 ms wait. The mask clears bits 13 to 15 for the mode's own field and
            // keeps the rest.
            const UINT16 value = static_cast<UINT16>((ReadEx(Node, 0, 9) & ~0xE000) | ieee::GigabitTestField(Mode));
            (void)_IeeeZantorSetPhyManage(handle, 0);
            (void)WriteEx(Node, 0, 16, static_cast<UINT16>(ReadEx(Node, 0, 16) | 0x0400));
            (void)WriteEx(Node, 0, 0, 0x9140);
            HuxDelayMilliseconds(250);
            status = WriteEx(Node, 0, 9, value);
        } else if (paged) {
            const UINT16 value = static_cast<UINT16>((ReadEx(Node, kVendorPage, kVendorGigabitControl) & ~0xE000) |
                                                     ieee::GigabitTestField(Mode));
            HuxDelayMilliseconds(250);
            status = WriteEx(Node, kVendorPage, kVendorGigabitControl, value);
        }
    } else if (Mode >= 20 && Mode <= 30) {
        // The mode's bits are ORed in: mode 20 adds 0x2000 and mode 30 adds 0xE000. For the paged
        // vendors the disable call above has already cleared bits 10 to 15, where all these values
        // lie.
        const UINT16 value = static_cast<UINT16>(ReadEx(Node, kPmaDevice, kPmaTestRegister) | kPmaModes[Mode - 20]);
        HuxDelayMilliseconds(250);
        status = WriteEx(Node, kPmaDevice, kPmaTestRegister, value);
    } else if (Mode >= 10 && Mode <= 14 && paged) {
        UINT16 value = static_cast<UINT16>(ReadEx(Node, kVendorPage, kVendorGigabitControl) & ~0x0003);
        // The two low bits were cleared above, so mode 14 leaves them at 0.
        if (Mode == 10)
            value |= 3;
        else if (Mode == 11 || Mode == 13)
            value |= 1;
        else if (Mode == 12)
            value |= 2;
        HuxDelayMilliseconds(250);
        status = WriteEx(Node, kVendorPage, kVendorGigabitControl, value);
    }
    if (paged)
        (void)_IeeeZantorSetPhyManage(handle, 0);
    // Decided last, so modes 0 to 9 have had the earlier test cleared and the link mode forced
    // before they are refused.
    if (Mode <= 9)
        return _BrevMakeCode(IEEE_TEST_MODE_NOT_SUPPORTED);
    return status;
}

// Runs at the start of each set-up and also works alone as the restore. The result is that of the
// last register write; earlier ones are not reported.
HUX_STATUS _IeeeZantorDisableTestBits(BREV_ADAPTER_NODE* Node) {
    using namespace ieee_fortygig;
    if (Node == nullptr)
        return HUX_INVALID_PARAMETER;
    HUX_ADAPTER_HANDLE handle = ieee::Handle(Node);
    const UINT32 vendor = ieee::Vendor(ieee::PhyId(Node));
    if (vendor == kVendorMarvell) {
        (void)_IeeeZantorSetPhyManage(handle, 1);
        (void)WriteEx(Node, 0, 9, static_cast<UINT16>(ReadEx(Node, 0, 9) & 0x1FFF));
        (void)WriteEx(Node, 0, 16, static_cast<UINT16>(ReadEx(Node, 0, 16) & ~0x0400));
        return WriteEx(Node, 0, 0, 0x9140);
    }
    // The mask 0x1FFC clears bits 13 to 15, used by modes 15 to 19, and bits 0 and 1, used by
    // modes 10 to 14. The mask 0x03FF clears bits 10 to 15, which hold the PMA modes 20 to 30.
    if (PagedVendor(vendor)) {
        (void)_IeeeZantorSetPhyManage(handle, 0);
        (void)WriteEx(Node, kVendorPage, kVendorGigabitControl,
                      static_cast<UINT16>(ReadEx(Node, kVendorPage, kVendorGigabitControl) & 0x1FFC));
        (void)WriteEx(Node, kPmaDevice, kPmaTestRegister,
                      static_cast<UINT16>(ReadEx(Node, kPmaDevice, kPmaTestRegister) & 0x03FF));
    }
    return SerdesRestore(handle, ieee::Port(Node));
}
