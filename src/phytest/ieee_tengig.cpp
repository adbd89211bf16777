// Test modes on 10-gigabit adapters: the MAC serdes' patterns (modes 31 to
// 46, with the analog registers for the jitter patterns), and through an
// attached 10GBASE-T PHY the 100 Mb/s signals, the 1000BASE-T modes and the
// PMA test modes; and the restore.
#include "diag/brevstatus.h"
#include "ieee_i.h"

namespace {

using ieee::ReadEx;
using ieee::ReadMac;
using ieee::WriteEx;
using ieee::WriteMac;

constexpr UINT32 kPatternEnable = 0x42A0; // E: bit 0 enables the pattern
constexpr UINT32 kPatternSelect = 0x42B8; // S: bits 29-31 the pattern, 25-28 the lanes
constexpr UINT32 kPatternWord1 = 0x42C4;  // P1
constexpr UINT32 kPatternWord2 = 0x42C8;  // P2
constexpr UINT32 kSerdesControl = 0x42F0;
constexpr UINT32 kSelectTop = 0xE0000000u; // the pattern select bits
constexpr UINT32 kMacX540 = 0x30004;

constexpr UINT32 kVendorLsi = 0x154, kVendorRastovel = 0x3A1, kVendorTn = 0xA1;
constexpr UINT32 kPmaDevice = 1, kPmaTestRegister = 132;
constexpr UINT32 kVendorPage = 29, kVendorGigabitControl = 0xC501;
constexpr UINT32 kTnPage = 30, kTnGigabitControl = 0x013B;

constexpr const CHAR* kKrMode = "KR 10gb Serial No Backplane AN";
constexpr const CHAR* kSfiMode = "SFI 10gb Serial No Backplane AN";

// The PMA test-mode bits of modes 20 to 30.
constexpr UINT16 kPmaModes[11] = {0x2000, 0x4000, 0x6000, 0x8400, 0x8800, 0x9000,
                                  0x9400, 0x9800, 0xA000, 0xC000, 0xE000};

// These vendors have their gigabit test bits at page 29, register 0xC501; for the others the
// set-up uses page 30, register 0x013B.
bool PagedVendor(UINT32 vendor) { return vendor == kVendorLsi || vendor == kVendorRastovel; }

// Working copy of the four pattern registers. The mode cases mostly change only this copy, and
// SerdesPatterns writes it out at its end.
struct SerdesWords {
    UINT32 enable, select, word1, word2;
};

// Puts 4 in the select field (bits 29-31) for a pattern taken from the two words, and keeps the
// lane enables in bits 25-28. Nothing reaches the hardware here.
void Pattern(SerdesWords& w, UINT32 p1, UINT32 p2) {
    w.enable |= 1;
    w.word1 = p1;
    w.select = (w.select & 0x1FFFFFFFu) | 0x80000000u;
    w.word2 = p2;
}

UINT8 Analog(BREV_ADAPTER_NODE* node, UINT32 page, UINT32 reg) {
    UINT8 value = 0;
    (void)HuxReadAnalogReg8(ieee::Handle(node), page, reg, &value);
    return value;
}
// Each analog write follows a 1 ms pause.
void SetAnalog(BREV_ADAPTER_NODE* node, UINT32 page, UINT32 reg, UINT8 value) {
    HuxDelayMilliseconds(1);
    (void)HuxWriteAnalogReg8(ieee::Handle(node), page, reg, value);
}

// The analog step of modes 34 and 35: the pattern select's top bit, then
// the analog levels.
void AnalogStep(BREV_ADAPTER_NODE* node, SerdesWords& w, UINT8 a) {
    w.select |= 0x80000000u;
    SetAnalog(node, 3, 0, static_cast<UINT8>(Analog(node, 3, 0) | 0x20));
    // Bit 7 of the present level is carried over: with a = 0x88 the register gets 0x88 if the bit
    // was set and 0x08 if not.
    const UINT8 level = Analog(node, 1, 3);
    SetAnalog(node, 1, 3, (level & 0x80) != 0 ? a : static_cast<UINT8>(a - 0x80));
}

// Reads the four registers, changes the copy by mode and writes all four back, so that bits a mode
// does not name survive. Analog registers are written directly, before the pattern registers.
void SerdesPatterns(BREV_ADAPTER_NODE* node, UINT32 mode, const IEEE_TEST_PARAMETERS* record) {
    SerdesWords w{ReadMac(node, kPatternEnable), ReadMac(node, kPatternSelect), ReadMac(node, kPatternWord1),
                  ReadMac(node, kPatternWord2)};
    const bool kr = ieee::LinkModeIs(node, kKrMode);
    switch (mode) {
    case 31:
        w.enable |= 1;
        w.select = (w.select & ~kSelectTop) | 0x80000000u;
        (void)WriteMac(node, kPatternSelect, w.select);
        HuxDelayMilliseconds(1);
        w.select |= kSelectTop;
        (void)WriteMac(node, kPatternSelect, w.select);
        break;
    case 32:
        w.enable |= 1;
        w.select = (w.select & ~kSelectTop) | 0xC0000000u;
        break;
    case 33:
        // On a KR link the signal comes from the analog levels; on other links the same mode loads
        // a fixed pattern.
        if (kr)
            AnalogStep(node, w, 0x88);
        else
            Pattern(w, 0x307C1F07, 0x307);
        break;
    case 34:
        if (kr || ieee::LinkModeIs(node, kSfiMode))
            AnalogStep(node, w, 0x81);
        else
            Pattern(w, 0x15555555, 0x155);
        break;
    case 35:
        AnalogStep(node, w, 0x88);
        break;
    case 37:
    case 38:
        w.select |= 0x80000000u;
        // Mode 37 sets bit 6 besides the bits 3 and 4 that mode 38 sets; the rest of the two modes
        // is the same.
        SetAnalog(node, 2, 19, static_cast<UINT8>(Analog(node, 2, 19) | (mode == 37 ? 0x58 : 0x18)));
        SetAnalog(node, 3, 0, static_cast<UINT8>(Analog(node, 3, 0) & ~0x20));
        SetAnalog(node, 1, 30, static_cast<UINT8>(Analog(node, 1, 30) & ~0x30));
        break;
    case 40:
        w.select |= 0x80000000u;
        SetAnalog(node, 2, 19, static_cast<UINT8>(Analog(node, 2, 19) & ~0x18));
        SetAnalog(node, 3, 0, static_cast<UINT8>(Analog(node, 3, 0) & ~0x20));
        // Bits 4 and 5 form a field here: both are cleared first, then it is set to 2.
        SetAnalog(node, 1, 30, static_cast<UINT8>((Analog(node, 1, 30) & ~0x30) | 0x20));
        (void)WriteMac(node, kSerdesControl, ReadMac(node, kSerdesControl) | 0x80000u);
        break;
    case 42:
        Pattern(w, 0x00FFFFFF, 0xFFF);
        break;
    case 43:
        Pattern(w, 0, 0);
        break;
    case 44:
        Pattern(w, 0x0FAAAB05, 0x155);
        break;
    case 45:
        Pattern(w, 0x0FAC14FA, 0x305);
        break;
    case 46:
        w.enable |= 1;
        w.select = (w.select & ~kSelectTop) | 0x80000000u;
        // A zero word means that the register's present value stays, so a word of zero cannot be
        // requested through this mode.
        if (record->CustomPattern[0] != 0)
            w.word1 = record->CustomPattern[0];
        if (record->CustomPattern[1] != 0)
            w.word2 = record->CustomPattern[1];
        break;
    default: // 36, 39, 41
        break;
    }
    (void)WriteMac(node, kPatternEnable, w.enable);
    // The order is enable, select, then the two words, with 1 ms between writes. Modes that change
    // nothing write back the values read.
    HuxDelayMilliseconds(1);
    (void)WriteMac(node, kPatternSelect, w.select);
    HuxDelayMilliseconds(1);
    (void)WriteMac(node, kPatternWord1, w.word1);
    HuxDelayMilliseconds(1);
    (void)WriteMac(node, kPatternWord2, w.word2);
}

} // namespace

// Sets one mode on a clean base: the restore runs first, then the branch for the mode's range adds
// its bits. Action is 0, so the hold that follows sends no frames.
HUX_STATUS _IeeeQuorinSetupTest(BREV_ADAPTER_NODE* Node, UINT32 Mode, IEEE_TEST_PARAMETERS* Record) {
    if (Node == nullptr || Record == nullptr)
        return HUX_INVALID_PARAMETER;
    Record->Action = 0;
    Record->TestMode = Mode;
    (void)_IeeeQuorinDisableTestBits(Node);
    const UINT32 vendor = ieee::Vendor(ieee::PhyId(Node));
    const UINT32 mac_type = ieee::MacType(Node);
    HUX_STATUS status = HUX_SUCCESS;
    if (Mode >= 31 && Mode <= 46) {
        SerdesPatterns(Node, Mode, Record);
    } else if (Mode >= 15 && Mode <= 19) {
        UINT32 page = kVendorPage, reg = kVendorGigabitControl;
        if (!PagedVendor(vendor)) {
            // This register is first set to 0x8000 alone, and the read below then starts from what
            // that write left.
            page = kTnPage, reg = kTnGigabitControl;
            (void)WriteEx(Node, page, reg, 0x8000);
        }
        // Bits 13 to 15 are cleared before the mode's field goes in, so fields of two modes cannot
        // mix.
        const UINT16 value = static_cast<UINT16>((ReadEx(Node, page, reg) & ~0xE000) | ieee::GigabitTestField(Mode));
        status = WriteEx(Node, page, reg, value);
    } else if (Mode >= 20 && Mode <= 30) {
        // The bits are only added, so what an earlier mode left would change the result: 0x2000 of
        // mode 20 with 0x4000 of mode 21 makes 0x6000, which is mode 22.
        const UINT16 value = static_cast<UINT16>(ReadEx(Node, kPmaDevice, kPmaTestRegister) | kPmaModes[Mode - 20]);
        HuxDelayMilliseconds(250);
        status = WriteEx(Node, kPmaDevice, kPmaTestRegister, value);
    } else if (Mode >= 10 && Mode <= 14 && PagedVendor(vendor)) {
        // The mode sits in the low two bits: 3 for mode 10, 1 for 11 and 13, 2 for 12, and 0 for
        // 14.
        UINT16 value = static_cast<UINT16>(ReadEx(Node, kVendorPage, kVendorGigabitControl) & ~0x0003);
        if (Mode == 10)
            value |= 3;
        else if (Mode == 11 || Mode == 13)
            value |= 1;
        else if (Mode == 12)
            value |= 2;
        status = WriteEx(Node, kVendorPage, kVendorGigabitControl, value);
    }
    if (Mode <= 9 || (Mode >= 10 && Mode <= 14 && PagedVendor(vendor) && mac_type != kMacX540))
        return _BrevMakeCode(IEEE_TEST_MODE_NOT_SUPPORTED);
    return status;
}

// Clears the test bits by PHY vendor and MAC type. It runs both as the final restore and at the
// start of each set-up, so every set-up also pays for its pauses: 300 ms, or 800 ms when the PMA
// is reset.
HUX_STATUS _IeeeQuorinDisableTestBits(BREV_ADAPTER_NODE* Node) {
    if (Node == nullptr)
        return HUX_INVALID_PARAMETER;
    const UINT32 vendor = ieee::Vendor(ieee::PhyId(Node));
    const UINT32 mac_type = ieee::MacType(Node);
    HUX_STATUS status = HUX_SUCCESS;
    if (vendor != kVendorTn && vendor != kVendorRastovel && mac_type != kMacX540) {
        (void)WriteMac(Node, kPatternEnable, ReadMac(Node, kPatternEnable) & ~1u);
        // Only the pattern field is cleared; the lane enables in bits 25-28 stay as they were set.
        status = WriteMac(Node, kPatternSelect, ReadMac(Node, kPatternSelect) & ~kSelectTop);
    }
    if (PagedVendor(vendor)) {
        (void)WriteEx(Node, kVendorPage, kVendorGigabitControl,
                      static_cast<UINT16>(ReadEx(Node, kVendorPage, kVendorGigabitControl) & 0x1FFC));
        // Clears bits 10 to 15, which cover all the values in kPmaModes. The write before it
        // clears the fields of modes 15-19 (bits 13-15) and 10-14 (bits 0-1) in one go.
        status = WriteEx(Node, kPmaDevice, kPmaTestRegister,
                         static_cast<UINT16>(ReadEx(Node, kPmaDevice, kPmaTestRegister) & 0x03FF));
    } else if (vendor == kVendorTn) {
        status = WriteEx(Node, kTnPage, kTnGigabitControl,
                         static_cast<UINT16>(ReadEx(Node, kTnPage, kTnGigabitControl) & 0x1FFF));
    }
    // The reset comes after the test bits are cleared, and its write then supplies the status
    // returned.
    if (PagedVendor(vendor) && mac_type != kMacX540) {
        // A PMA reset.
        status = WriteEx(Node, kPmaDevice, 0, static_cast<UINT16>(ReadEx(Node, kPmaDevice, 0) | 0x8000));
        HuxDelayMilliseconds(500);
    }
    HuxDelayMilliseconds(300);
    // The status is that of the last write whose result was kept; an earlier failure is
    // overwritten, and with no such write it is success.
    return status;
}
