// Test modes 1 to 19 on gigabit and 10/100 adapters, through the PHY's
// registers: the 1000BASE-T modes in register 9, the 10 and 100 Mb/s test
// signals in each vendor's own registers (the maker's own PHYs, Marvell,
// Atheros, LSI), and the restore of the gigabit PHYs.
#include "diag/brevstatus.h"
#include "ieee_i.h"

namespace {

using ieee::Read;
using ieee::ReadEx;
using ieee::ReadMac;
using ieee::Write;
using ieee::WriteEx;
using ieee::WriteMac;

constexpr UINT32 kVendorOwn = 0x2A8, kVendorMarvell = 0x141, kVendorAtheros = 0x4D, kVendorLsi = 0x154;
constexpr UINT32 kMacMdiControl = 0x0020;
constexpr UINT32 kMacLinkControl = 0x0E14;

// The Marvell PHYs whose 10/100 test signals live in register 26 with the
// MAC's link bit. One of them is also known by the byte-swapped
// identifier 0x14100DD0; the PHY itself answers 0x01410DD0. Both count.
bool IsJornakLike(UINT32 id) { return id == 0x01410C00 || id == 0x01410EA2 || id == 0x14100DD0 || id == 0x01410DD0; }
bool IsKovrant(UINT32 id) { return id == 0x01410CB0 || id == 0x01410CB1; }
// Both ends are included, so Between(mode, 1, 9) accepts 1 and 9 as well.
bool Between(UINT32 mode, UINT32 first, UINT32 last) { return mode >= first && mode <= last; }
// Keeps the low 16 bits of the MAC type, so the comparisons with 3 and 40 below do not depend on
// what the upper half holds.
UINT32 GigabitMacType(BREV_ADAPTER_NODE* node) { return ieee::MacType(node) & 0xFFFFu; }

// Applies a three-way setting: 1 sets `bits`, 2 clears them, and any other value, 0 included,
// leaves the register as it was read. With value 0x0060 and bits 0x0400, option 1 gives 0x0460,
// while options 0 and 2 both give 0x0060.
UINT16 Option(UINT16 value, UINT32 option, UINT16 bits) {
    if (option == 1)
        return static_cast<UINT16>(value | bits);
    if (option == 2)
        return static_cast<UINT16>(value & ~bits);
    return value;
}

// Registers reached by writing their number to register 29 and then
// moving register 30.
UINT16 ReadIndirect(BREV_ADAPTER_NODE* node, UINT16 reg) {
    (void)Write(node, 29, reg);
    // Register 29 still holds `reg` afterwards, so a plain write to register 30 reaches the same
    // indirect register. The Marvell handler relies on this for indirect register 2.
    return Read(node, 30);
}
// Answers the status of the data write; the status of the select write is dropped.
HUX_STATUS WriteIndirect(BREV_ADAPTER_NODE* node, UINT16 reg, UINT16 value) {
    (void)Write(node, 29, reg);
    return Write(node, 30, value);
}

// The LSI PHYs' window: the address to paged register 16 of page 0, the
// data through paged register 17.
HUX_STATUS LsiWindow(BREV_ADAPTER_NODE* node, UINT16 address, UINT16 data) {
    (void)WriteEx(node, 0, 16, address);
    // The address has to go out before the data, because register 17 carries nothing that says
    // where the data belongs.
    return WriteEx(node, 0, 17, data);
}
// Sends data without a new address. Where it lands follows from the LsiWindow call just before it,
// so no other window access may be put between the two.
HUX_STATUS LsiData(BREV_ADAPTER_NODE* node, UINT16 data) { return WriteEx(node, 0, 17, data); }

// One row of window addresses for one or two PHY identifiers. A row for a single PHY repeats its
// identifier, so no slot holds 0 and an identifier left at 0 by a failed read matches no row.
struct LsiAddresses {
    UINT32 ids[2];
    UINT16 a, r8, r12, r16, r20, r24;
};
// clang-format off
constexpr LsiAddresses kLsiAddresses[] = {
    {{0x01540050, 0x015403A0}, 0x888B, 0x888A, 0x280E, 0x2810, 0x2817, 0x280F},
    {{0x01540090, 0x01540090}, 0x38AD, 0x38AC, 0x180E, 0x1810, 0x1817, 0x180F},
    {{0x015400A0, 0x015400A0}, 0xB413, 0xB412, 0x940C, 0x9414, 0x9411, 0x940D},
    {{0x015403B0, 0x015403B0}, 0x38B5, 0x38B4, 0x180E, 0x1810, 0x1817, 0x180F},
};
// clang-format on

const LsiAddresses* LsiRow(UINT32 id) {
    for (const LsiAddresses& row : kLsiAddresses)
        if (row.ids[0] == id || row.ids[1] == id)
            return &row;
    return nullptr;
}

// The Atheros steps of modes 1 to 14, shared by the gigabit and the 10/100
// handler. `pause_ms` follows every register access on the 10/100
// adapters; they leave register 0 alone in modes 10 to 14 and count mode 4
// like mode 8.
HUX_STATUS AtherosModes(BREV_ADAPTER_NODE* node, IEEE_TEST_PARAMETERS* record, BOOLEAN* handled, bool fast_ethernet) {
    // The gigabit path gets 0, which makes pause() do nothing there.
    const UINT32 pause_ms = fast_ethernet ? 10 : 0;
    const auto pause = [&] {
        if (pause_ms != 0)
            HuxDelayMilliseconds(pause_ms);
    };
    HUX_ADAPTER_HANDLE handle = ieee::Handle(node);
    const UINT32 mode = record->TestMode;
    HUX_STATUS status = HUX_SUCCESS;
    if (Between(mode, 1, 9)) {
        *handled = TRUE;
        // Bits 0, 1 and 5 are cleared first, so the additions below cannot carry into other bits
        // and act as plain bit sets. For example 0x0033 becomes 0x0010, and mode 1 then makes it
        // 0x0030.
        UINT16 value = static_cast<UINT16>(ReadIndirect(node, 18) & ~0x0023);
        pause();
        HUX_STATUS result = HUX_SUCCESS;
        switch (mode) {
        case 1:
        case 9:
            value = static_cast<UINT16>(value + 0x20);
            break;
        case 2:
        case 5:
            value = static_cast<UINT16>(value + 2);
            break;
        case 3:
            value = static_cast<UINT16>(value + 1);
            break;
        case 4:
            if (fast_ethernet)
                value = static_cast<UINT16>(value + 3);
            // On a gigabit adapter mode 4 adds nothing, so the field is written back cleared.
            break;
        case 8:
            value = static_cast<UINT16>(value + 3);
            break;
        // Leaves the field cleared and writes 0 to register 0, which in the standard control
        // register means 10 Mb/s, half duplex and no auto-negotiation.
        case 6:
            (void)WriteEx(node, 0, 0, 0);
            pause();
            break;
        case 7:
            result = HUX_NOT_IMPLEMENTED;
            break;
        default:
            break;
        }
        status = WriteIndirect(node, 18, value);
        pause();
        // The refusal of mode 7 outranks the status of the write. By this point the cleared field
        // has already been written, so a refused mode 7 still ends whatever pattern was selected
        // before.
        return result != HUX_SUCCESS ? result : status;
    }
    if (Between(mode, 10, 14)) {
        *handled = TRUE;
        if (!fast_ethernet)
            (void)Write(node, 0, 0x2000);
        // Bits 5 to 7 are cleared and at most one is set again: 0x40 for mode 10, 0x20 for mode
        // 12, 0x80 for mode 13. Modes 11 and 14 leave the three bits clear.
        UINT16 value = static_cast<UINT16>(ReadIndirect(node, 16) & ~0x00E0);
        pause();
        if (mode == 10)
            value |= 0x40;
        else if (mode == 12)
            value |= 0x20;
        else if (mode == 13)
            value |= 0x80;
        // Modes 11 and 14 force 100 Mb/s through register 0 on the 10/100 adapters too. Both turn
        // on both MAC units and differ in the order: mode 11 starts with transmit, mode 14 with
        // receive.
        if (mode == 11 || mode == 14) {
            (void)WriteEx(node, 0, 0, 0x2000);
            pause();
            if (mode == 11) {
                (void)HuxSetTransmitUnit(handle, TRUE);
                (void)HuxSetReceiveUnit(handle, TRUE);
            } else {
                (void)HuxSetReceiveUnit(handle, TRUE);
                (void)HuxSetTransmitUnit(handle, TRUE);
            }
        }
        status = WriteIndirect(node, 16, value);
        pause();
    }
    // A mode outside 1 to 14 arrives here with success and `handled` untouched, which lets the
    // callers carry on with their own steps.
    return status;
}

} // namespace

// Puts the 1000BASE-T test mode into bits 15:13 of register 9. Modes 16 to 19 are ORed in, so that
// field must be clear beforehand: a leftover 0x2000 combined with 0x5B00 for mode 17 would give
// field value 3, which belongs to mode 18. The common step in _IeeeOmbrelSetSpecialTestModes
// clears the upper byte for this reason.
HUX_STATUS _IeeeSetGigabitTestModes(BREV_ADAPTER_NODE* Node, IEEE_TEST_PARAMETERS* Record, BOOLEAN* Handled) {
    *Handled = TRUE;
    UINT16 control = Read(Node, 9);
    HuxDelayMilliseconds(100);
    switch (Record->TestMode) {
    // Mode 15 is the way back to normal operation: the test field goes to 0 and register 0 gets
    // the auto-negotiation enable bit alone.
    case 15:
        control = static_cast<UINT16>(control & ~0xE000);
        (void)Write(Node, 0, 0x1000);
        HuxDelayMilliseconds(100);
        break;
    // The top three bits of the constants count upwards: 0x3B00 holds 1, 0x5B00 holds 2, 0x7300
    // holds 3 and 0x9B00 holds 4. Bit 12 in each one turns on manual master/slave configuration.
    case 16:
        control |= 0x3B00;
        break;
    case 17:
        control |= 0x5B00;
        break;
    // Bit 11 is absent from this constant, unlike the other three, so with a cleared upper byte
    // the PHY is configured as slave for mode 18 and as master for modes 16, 17 and 19.
    case 18:
        control |= 0x7300;
        break;
    case 19:
        control |= 0x9B00;
        break;
    default:
        break;
    }
    return Write(Node, 9, control);
}

// Completes modes 10 and 12 by itself. For modes 15 to 19 it mostly just prepares register 18 and
// leaves *Handled alone, so the common step sets register 9. The remaining modes pass through with
// success and are set up from the record's options in _IeeeOmbrelSetupTest.
HUX_STATUS _IeeeOmbrelSetSpecialTestModesForCorva(BREV_ADAPTER_NODE* Node, IEEE_TEST_PARAMETERS* Record,
                                                  BOOLEAN* Handled) {
    const UINT32 mode = Record->TestMode;
    HUX_STATUS status = HUX_SUCCESS;
    if (mode == 10 || mode == 12) {
        *Handled = TRUE;
        // The mask clears bits 13:12 and 3:0, so adding 9 or 8 cannot carry. A register value of
        // 0x3805 becomes 0x0800, then 0x0809 for mode 10 or 0x0808 for mode 12.
        const UINT16 extended = static_cast<UINT16>((Read(Node, 18) & 0xCFF0) + (mode == 10 ? 9 : 8));
        (void)Write(Node, 18, extended);
        status = Write(Node, 16, static_cast<UINT16>(Read(Node, 16) | 0x4000));
    } else if (Between(mode, 15, 19)) {
        status = Write(Node, 18, static_cast<UINT16>(Read(Node, 18) & ~0x3000));
        // This PHY is finished here: auto-negotiation goes off first, then the register 9 helper
        // sets *Handled, so the caller skips its common step.
        if (ieee::PhyId(Node) == 0x02A80380) {
            HuxDelayMilliseconds(100);
            (void)Write(Node, 0, static_cast<UINT16>(Read(Node, 0) & ~0x1000));
            HuxDelayMilliseconds(100);
            status = _IeeeSetGigabitTestModes(Node, Record, Handled);
        }
    }
    return status;
}

// Splits by PHY identifier, then by mode. Where *Handled stays FALSE, the registers written here
// are a starting point: for modes 1 to 14 _IeeeOmbrelSetupTest reads registers 16 and 0 again and
// applies the record's options on top, and for modes 15 to 19 the common step goes on to register
// 9.
HUX_STATUS _IeeeOmbrelSetSpecialTestModesForMarvel(BREV_ADAPTER_NODE* Node, IEEE_TEST_PARAMETERS* Record,
                                                   BOOLEAN* Handled) {
    const UINT32 mode = Record->TestMode;
    const UINT32 id = ieee::PhyId(Node);
    // Bit 0x0400 is dropped for every mode, so one left by an earlier test does not carry over;
    // the modes that need it set it again below.
    HUX_STATUS status = Write(Node, 16, static_cast<UINT16>(Read(Node, 16) & ~0x0400));
    if (IsJornakLike(id)) {
        (void)Write(Node, 26, static_cast<UINT16>(Read(Node, 26) & ~0x000C));
        // Clears the link bit an earlier mode 6 may have left set in the MAC. Mode 6 below is the
        // one that sets it again.
        status = WriteMac(Node, kMacLinkControl, ReadMac(Node, kMacLinkControl) & ~0x20u);
        // Among modes 1 to 9 just 8 and 9 are complete after this block. The others return with
        // *Handled FALSE and receive the record's options afterwards.
        if (Between(mode, 1, 9)) {
            status = Write(Node, 0, 0);
            // Mode 9 needs the register 16 bit but not the paged sequence that follows, which is
            // why the two mode lists differ.
            if (mode == 1 || mode == 2 || mode == 3 || mode == 5 || mode == 9) {
                status = Write(Node, 16, static_cast<UINT16>(Read(Node, 16) | 0x0400));
                HuxDelayMilliseconds(100);
            }
            // Register 22 selects the register page. Register 16 is zeroed on page 6, and page 0
            // must be selected again before anything else, because the later accesses to registers
            // 0, 16 and 26 expect it.
            if (mode == 1 || mode == 2 || mode == 3 || mode == 5) {
                (void)Write(Node, 22, 6);
                HuxDelayMilliseconds(100);
                (void)Write(Node, 16, 0);
                HuxDelayMilliseconds(100);
                (void)Write(Node, 22, 0);
                HuxDelayMilliseconds(100);
                status = Write(Node, 0, 0);
                HuxDelayMilliseconds(1000);
            } else if (mode == 6) {
                status = WriteMac(Node, kMacLinkControl, ReadMac(Node, kMacLinkControl) | 0x20u);
            } else if (mode == 8 || mode == 9) {
                *Handled = TRUE;
            }
            return status;
        }
        // The value 0xA000 is the reset bit 0x8000 plus 0x2000 for forced 100 Mb/s, and the second
        // of waiting gives the reset time to finish.
        if (Between(mode, 10, 14)) {
            *Handled = TRUE;
            (void)Write(Node, 0, 0xA000);
            HuxDelayMilliseconds(1000);
            // Bits 0x000C were cleared at the top of this branch, so ORing yields exactly 0x0008
            // for mode 10 and 0x000C for mode 12. Modes 11, 13 and 14 write 0 to the whole
            // register instead.
            UINT16 select = Read(Node, 26);
            if (mode == 10)
                select |= 0x0008;
            else if (mode == 12)
                select |= 0x000C;
            else
                select = 0;
            status = Write(Node, 26, select);
            if (mode != 14) {
                const UINT16 control = Read(Node, 16);
                // Bits 0x0060 are the field MdiMode controls in _IeeeOmbrelSetupTest, and clearing
                // them matches MdiMode 3. The write is skipped when they are clear already, but
                // the reset after it is done either way.
                if ((control & 0x0060) != 0)
                    (void)Write(Node, 16, static_cast<UINT16>(control & ~0x0060));
                HuxDelayMilliseconds(100);
                status = Write(Node, 0, 0xA000);
                HuxDelayMilliseconds(1000);
            }
            return status;
        }
    } else if (Between(mode, 10, 14)) {
        *Handled = TRUE;
        (void)Write(Node, 0, 0xA000);
        if (!IsKovrant(id))
            (void)Write(Node, 16, static_cast<UINT16>(Read(Node, 16) | 0x0400));
        // The signal select sits in register 26 on some PHYs and in indirect register 2 on the
        // rest. _IeeeOmbrelDisableTestBits makes the same choice when it restores them, so a PHY
        // added here has to be added there too.
        const bool in_26 = GigabitMacType(Node) == 40 || IsKovrant(id) || id == 0x01410DC0;
        UINT16 select = in_26 ? Read(Node, 26) : ReadIndirect(Node, 2);
        select = static_cast<UINT16>(select & ~0x000C);
        if (mode == 10)
            select |= 0x0008;
        else if (mode == 12)
            select |= 0x000C;
        if (in_26) {
            status = Write(Node, 26, select);
            // These PHYs lose bits 7:4 of register 16 after the select is written, and are then
            // reset once more.
            if (IsKovrant(id)) {
                (void)Write(Node, 16, static_cast<UINT16>(Read(Node, 16) & ~0x00F0));
                status = Write(Node, 0, 0xA000);
            }
        } else {
            // Register 29 still points at indirect register 2 from the ReadIndirect above. An
            // access to register 29 placed in between would send this value elsewhere.
            status = Write(Node, 30, select);
        }
        return status;
    }
    // Prepares registers 0 and 16 and leaves *Handled alone, so the common step still writes the
    // test field in register 9.
    if (Between(mode, 15, 19)) {
        if (id == 0x01410CA0)
            return Write(Node, 16, static_cast<UINT16>(Read(Node, 16) & ~0x0060));
        // The value 0x0140 is forced 1000 Mb/s (0x0040) with full duplex (0x0100) and
        // auto-negotiation off.
        status = Write(Node, 0, 0x0140);
        if (id == 0x14100DD0 || id == 0x01410DD0 || id == 0x01410EA2) {
            // The PHY manage switch these PHYs also have on 40-gigabit
            // adapters does not exist on a gigabit one.
            (void)WriteEx(Node, 0, 16, 0x0400);
            // The value 0x9140 adds reset (0x8000) and auto-negotiation (0x1000) to 0x0140. The
            // common step turns auto-negotiation off again afterwards.
            status = WriteEx(Node, 0, 0, 0x9140);
        }
    }
    return status;
}

HUX_STATUS _IeeeOmbrelSetSpecialTestModesForAtheros(BREV_ADAPTER_NODE* Node, IEEE_TEST_PARAMETERS* Record,
                                                    BOOLEAN* Handled) {
    // Two raw PHY writes through the MAC's MDI control register first.
    (void)WriteMac(Node, kMacMdiControl, 0x043F6100);
    // Nothing here polls for the end of the raw MDI write, so a fixed wait keeps the next access
    // from overtaking it.
    HuxDelayMicroseconds(64);
    (void)WriteMac(Node, kMacMdiControl, 0x04320001);
    HuxDelayMicroseconds(64);
    (void)Write(Node, 16, static_cast<UINT16>(Read(Node, 16) & ~0x0060));
    (void)Write(Node, 0, static_cast<UINT16>(Read(Node, 0) | 0x8000));
    (void)WriteIndirect(Node, 11, 0x3C09);
    (void)WriteIndirect(Node, 41, static_cast<UINT16>(ReadIndirect(Node, 41) & ~0x8001));
    // Modes 15 to 19 come back with *Handled untouched, after the preparation above has been done
    // for them as well.
    return AtherosModes(Node, Record, Handled, false);
}

HUX_STATUS _IeeeFennicSetSpecialTestModesForAtheros(BREV_ADAPTER_NODE* Node, IEEE_TEST_PARAMETERS* Record,
                                                    BOOLEAN* Handled) {
    return AtherosModes(Node, Record, Handled, true);
}

// Brings the PHY to a known state through the address window, then sets the mode on top. The
// preparation runs for every mode, including the refused mode 7 and modes 15 to 19, so a previous
// test's window settings are cleared before a new one starts.
HUX_STATUS _IeeeOmbrelSetSpecialTestModesForLsi(BREV_ADAPTER_NODE* Node, IEEE_TEST_PARAMETERS* Record,
                                                BOOLEAN* Handled) {
    HUX_ADAPTER_HANDLE handle = ieee::Handle(Node);
    const UINT32 id = ieee::PhyId(Node);
    const LsiAddresses* row = LsiRow(id);
    // Without a row there are no addresses to write to, so the PHY is refused before any register
    // is written.
    if (row == nullptr)
        return HUX_NOT_IMPLEMENTED;
    const UINT32 mode = Record->TestMode;
    (void)LsiWindow(Node, row->a, 3);
    (void)LsiWindow(Node, row->a, 0);
    (void)LsiWindow(Node, row->r8, 4);
    (void)LsiWindow(Node, row->r8, 0);
    (void)LsiWindow(Node, row->r12, 0);
    (void)LsiWindow(Node, row->r16, 0);
    (void)LsiWindow(Node, row->r20, 0);
    (void)LsiWindow(Node, row->r24, 0);
    (void)WriteEx(Node, 0, 19, (id == 0x01540050 || id == 0x015403A0) ? 0x1401 : 0x1001);
    if (id == 0x015400A0)
        (void)WriteEx(Node, 0, 18, 0x840E);
    else
        (void)WriteEx(Node, 0, 18, static_cast<UINT16>(ReadEx(Node, 0, 18) | 0x0004));
    (void)LsiWindow(Node, 0x940E, 1);
    // These two addresses are the same for each PHY in the table, unlike those taken from the row.
    HUX_STATUS status = LsiWindow(Node, 0x9410, 3);
    if (Between(mode, 1, 9)) {
        *Handled = TRUE;
        // *Handled is already TRUE, so the refusal goes straight back to the caller of
        // _IeeeOmbrelSetupTest and no options are applied.
        if (mode == 7)
            return HUX_NOT_IMPLEMENTED;
        (void)Write(Node, 0, static_cast<UINT16>((Read(Node, 0) & ~0x3040) | 0x4000));
        (void)LsiWindow(Node, row->r12, 1);
        (void)LsiWindow(Node, row->r16, 1);
        (void)LsiWindow(Node, row->r24, 3);
        status = LsiWindow(Node, row->r24, 0);
        // At this point register 0 selects loopback at 10 Mb/s without auto-negotiation. Modes 4
        // and 6 overwrite it with 0, which ends the loopback; the other modes keep it.
        switch (mode) {
        case 1:
        case 9:
            (void)LsiData(Node, 4);
            (void)LsiWindow(Node, row->r20, 0x05CA);
            (void)LsiWindow(Node, row->r8, 3);
            status = LsiData(Node, 0);
            break;
        case 2:
        case 3:
        case 5: {
            // Mode 2 runs with data 1 and length 46, mode 3 with data 3 and length 0x05CA (1482),
            // and mode 5 with data 1 and length 0x05CA.
            const UINT16 data = mode == 3 ? 3 : 1;
            const UINT16 length = mode == 2 ? 46 : 0x05CA;
            (void)LsiData(Node, data);
            (void)LsiWindow(Node, row->r20, length);
            (void)LsiWindow(Node, row->r8, 3);
            // The window gets 100 ms between the value 3 and the closing 0; modes 1 and 9 send the
            // two back to back.
            HuxDelayMilliseconds(100);
            status = LsiData(Node, 0);
            break;
        }
        case 4:
            status = Write(Node, 0, 0);
            break;
        case 6: {
            (void)Write(Node, 0, 0);
            (void)Write(Node, 21, static_cast<UINT16>(Read(Node, 21) & ~0x0008));
            UINT16 value = 0;
            // The register is written back only after a successful read, so a failed read cannot
            // replace its contents with 0x0001.
            if (HuxReadPhyRegister16Ex(handle, 0x308, 18, &value) == HUX_SUCCESS)
                (void)HuxWritePhyRegister16Ex(handle, 0x308, 18, static_cast<UINT16>(value | 0x0001));
            (void)Write(Node, 18, static_cast<UINT16>(Read(Node, 18) & ~0x0600));
            status = HUX_SUCCESS;
            break;
        }
        // Clears auto-negotiation (0x1000) and full duplex (0x0100) in register 0, while the
        // loopback bit set before the switch stays on.
        case 8:
            (void)HuxSetTransmitUnit(handle, TRUE);
            (void)Write(Node, 0, static_cast<UINT16>(Read(Node, 0) & ~0x1100));
            status = LsiWindow(Node, row->r8, 0);
            break;
        default:
            break;
        }
        return status;
    }
    if (Between(mode, 10, 14)) {
        *Handled = TRUE;
        // The value 0x6000 is loopback plus 100 Mb/s. Modes 10 and 12 keep it and add a window
        // write, mode 11 adds full duplex (0x6100), and mode 14 replaces it with 0x2100, which has
        // no loopback.
        status = Write(Node, 0, 0x6000);
        switch (mode) {
        case 10:
            status = LsiWindow(Node, row->a, 3);
            break;
        case 12:
            status = LsiWindow(Node, row->a, 1);
            break;
        case 11:
            status = Write(Node, 0, 0x6100);
            break;
        case 13:
            (void)Write(Node, 19, static_cast<UINT16>(Read(Node, 19) | 0x0400));
            status = Write(Node, 0, static_cast<UINT16>(Read(Node, 0) | 0x2000));
            break;
        case 14:
            (void)Write(Node, 0, 0x2100);
            (void)Write(Node, 18, static_cast<UINT16>(Read(Node, 18) | 0x0400));
            status = Write(Node, 18, static_cast<UINT16>(Read(Node, 18) & ~0x0004));
            break;
        default:
            break;
        }
        return status;
    }
    // The 1000BASE-T modes are set by the special-mode step after this
    // answer.
    return HUX_NOT_IMPLEMENTED;
}

// Sends the mode to the handler of the PHY's vendor, then finishes modes 15 to 19 itself if that
// handler left *Handled FALSE. An identifier left at 0 matches no vendor, so those modes then go
// directly to the common step.
HUX_STATUS _IeeeOmbrelSetSpecialTestModes(BREV_ADAPTER_NODE* Node, IEEE_TEST_PARAMETERS* Record, BOOLEAN* Handled) {
    UINT32 id = 0;
    HUX_STATUS status = HuxGetPhyId(ieee::Handle(Node), &id);
    const UINT32 mode = Record->TestMode;
    if (Between(mode, 1, 19)) {
        switch (ieee::Vendor(id)) {
        case kVendorOwn:
            (void)_IeeeGenericSetupTest(Node, mode, Record);
            status = _IeeeOmbrelSetSpecialTestModesForCorva(Node, Record, Handled);
            break;
        case kVendorMarvell:
            (void)_IeeeGenericSetupTest(Node, mode, Record);
            status = _IeeeOmbrelSetSpecialTestModesForMarvel(Node, Record, Handled);
            break;
        case kVendorAtheros:
            (void)_IeeeGenericSetupTest(Node, mode, Record);
            status = _IeeeOmbrelSetSpecialTestModesForAtheros(Node, Record, Handled);
            break;
        // Unlike the other three vendors, LSI PHYs do not get the generic presets first.
        case kVendorLsi:
            status = _IeeeOmbrelSetSpecialTestModesForLsi(Node, Record, Handled);
            break;
        default:
            break;
        }
    }
    if (Between(mode, 15, 19) && !*Handled) {
        Record->Action = 0;
        *Handled = TRUE;
        UINT16 control = Read(Node, 0);
        HuxDelayMilliseconds(100);
        (void)Write(Node, 0, static_cast<UINT16>(control & ~0x1000));
        HuxDelayMilliseconds(500);
        // Auto-negotiation is checked again half a second later and cleared a second time if the
        // bit is set.
        control = Read(Node, 0);
        if ((control & 0x1000) != 0)
            (void)Write(Node, 0, static_cast<UINT16>(control & ~0x1000));
        // Keeping just the low byte removes the old test field together with the master/slave and
        // gigabit advertisement bits. _IeeeSetGigabitTestModes ORs its value in and depends on
        // this.
        const UINT16 gigabit_control = Read(Node, 9);
        HuxDelayMilliseconds(100);
        (void)Write(Node, 9, static_cast<UINT16>(gigabit_control & 0x00FF));
        HuxDelayMilliseconds(100);
        // *Handled is already TRUE here, so the helper's flag goes into a local that is not read.
        BOOLEAN set = FALSE;
        (void)_IeeeSetGigabitTestModes(Node, Record, &set);
        // For this PHY the Marvell handler left register 0 alone, so it is reset here with 0x9140
        // once register 9 has been set for three seconds.
        if (id == 0x01410CA0) {
            HuxDelayMilliseconds(3000);
            (void)Write(Node, 0, 0x9140);
        }
    }
    return status;
}

// Entry point for gigabit adapters. The special handlers go first, and if one reports the mode as
// handled its status is the answer and the record's options are ignored. Otherwise the options are
// merged into registers 16, 0 and, on the maker's own PHYs, 18.
HUX_STATUS _IeeeOmbrelSetupTest(BREV_ADAPTER_NODE* Node, UINT32 Mode, IEEE_TEST_PARAMETERS* Record) {
    if (Node == nullptr || Record == nullptr)
        return HUX_INVALID_PARAMETER;
    // The handlers take the mode from the record and not from an argument, so it has to be stored
    // before they are called.
    Record->TestMode = Mode;
    BOOLEAN handled = FALSE;
    const HUX_STATUS status = _IeeeOmbrelSetSpecialTestModes(Node, Record, &handled);
    if (handled)
        return status;
    const UINT32 id = ieee::PhyId(Node);
    const UINT32 vendor = ieee::Vendor(id);
    const UINT32 mac_type = GigabitMacType(Node);
    // Read after the special handlers, so the options build on what those have just written.
    UINT16 specific = Read(Node, 16);
    UINT16 control = Read(Node, 0);
    UINT16 extended = vendor == kVendorOwn ? Read(Node, 18) : 0;
    // AutoNeg 2 enables and restarts negotiation (0x1000 plus 0x0200), 1 turns it off, and other
    // values keep the present setting.
    if (Record->AutoNeg == 2)
        control |= 0x1200;
    else if (Record->AutoNeg == 1)
        control = static_cast<UINT16>(control & ~0x1000);
    if (vendor == kVendorMarvell) {
        specific = Option(specific, Record->PhyOption1, 0x0400);
        if (mac_type == 3) {
            specific = Option(specific, Record->PhyOption2, 0x0100);
            specific = Option(specific, Record->PhyOption3, 0x0200);
        }
        // MdiMode 3 clears both bits, 1 leaves just 0x0020 set and 2 sets both. Clearing first
        // matters for mode 1: a register holding 0x0060 must end at 0x0020.
        if (Record->MdiMode == 3)
            specific = static_cast<UINT16>(specific & ~0x0060);
        else if (Record->MdiMode == 1)
            specific = static_cast<UINT16>((specific & ~0x0060) | 0x0020);
        else if (Record->MdiMode == 2)
            specific |= 0x0060;
        // Both masks clear bits 7:4, which include 0x0060, so MdiMode has no effect on these PHYs.
        if (IsKovrant(id))
            specific &= Between(Mode, 10, 14) ? 0xFB0F : 0xFF0F;
    } else if (vendor == kVendorOwn) {
        specific = Option(specific, Record->PhyOption1, 0x4000);
        specific = Option(specific, Record->PhyOption2, 0x1000);
        specific = Option(specific, Record->PhyOption3, 0x0800);
        // The same three choices sit in register 18 here. MdiMode 2 sets 0x1000 and leaves 0x2000
        // as it was read.
        if (Record->MdiMode == 3)
            extended = static_cast<UINT16>(extended & ~0x3000);
        else if (Record->MdiMode == 1)
            extended = static_cast<UINT16>((extended | 0x2000) & ~0x1000);
        else if (Record->MdiMode == 2)
            extended |= 0x1000;
    }
    HUX_STATUS result = Write(Node, 16, specific);
    if (vendor == kVendorMarvell)
        result = Write(Node, 16, specific);
    result = Write(Node, 0, control);
    if (vendor == kVendorOwn)
        result = Write(Node, 18, extended);
    // The answer is the status of the last write: register 18 on the maker's own PHYs, register 0
    // on the others.
    return result;
}

// Entry point for the 10/100 adapters. Atheros PHYs are set up by their handler; other PHYs, and a
// mode of 0 on Atheros, get the record's options in register 17.
HUX_STATUS _IeeeFennicSetupTest(BREV_ADAPTER_NODE* Node, UINT32 Mode, IEEE_TEST_PARAMETERS* Record) {
    if (Node == nullptr || Record == nullptr)
        return HUX_INVALID_PARAMETER;
    const UINT32 id = ieee::PhyId(Node);
    const HUX_STATUS preset = _IeeeGenericSetupTest(Node, Mode, Record);
    // The presets have already run when a mode above 14 is refused here.
    if (Mode > 14)
        return _BrevMakeCode(IEEE_TEST_MODE_NOT_SUPPORTED);
    if (ieee::Vendor(id) == kVendorAtheros) {
        BOOLEAN handled = FALSE;
        const HUX_STATUS status = _IeeeFennicSetSpecialTestModesForAtheros(Node, Record, &handled);
        // A mode the handler refuses (mode 7), or a register write it could
        // not make, is not set up, whatever the presets answered.
        if (handled)
            return status != HUX_SUCCESS ? status : preset;
    }
    UINT16 value = Read(Node, 17);
    if (Record->PhyOption2 == 2)
        value = static_cast<UINT16>(value & ~0x8000);
    else if (Record->PhyOption2 == 1)
        value |= 0x8000;
    value = Option(value, Record->PhyOption3, 0x4000);
    value = Option(value, Record->PhyOption4, 0x1000);
    // PhyOption1 acts on one bit per speed: 0x0800 at 100 Mb/s and 0x0002 at 10 Mb/s. With the
    // option at 1 and 100 Mb/s full duplex, 0x0800 is set and 0x0002 cleared; with any other
    // option value both are cleared.
    const HUX_SPEED_DUPLEX speed = Record->SpeedDuplex;
    const bool option = Record->PhyOption1 == 1;
    if (option && (speed == HUX_SPEED_100_FULL || speed == HUX_SPEED_100_HALF))
        value |= 0x0800;
    else
        value = static_cast<UINT16>(value & ~0x0800);
    if (option && (speed == HUX_SPEED_10_HALF || speed == HUX_SPEED_10_FULL))
        value |= 0x0002;
    else
        value = static_cast<UINT16>(value & ~0x0002);
    return Write(Node, 17, value);
}

// Takes the PHY out of its test mode. The gigabit test field is cleared for any vendor, then each
// vendor's own signal bits. The answer is the status of the identifier read, not of the restoring
// writes.
HUX_STATUS _IeeeOmbrelDisableTestBits(BREV_ADAPTER_NODE* Node) {
    if (Node == nullptr)
        return HUX_INVALID_PARAMETER;
    UINT32 id = 0;
    const HUX_STATUS status = HuxGetPhyId(ieee::Handle(Node), &id);
    (void)Write(Node, 9, static_cast<UINT16>(Read(Node, 9) & ~0xE000));
    switch (ieee::Vendor(id)) {
    case kVendorOwn:
        (void)Write(Node, 16, static_cast<UINT16>(Read(Node, 16) & ~0x1800));
        (void)Write(Node, 18, static_cast<UINT16>((Read(Node, 18) & ~0x000F) | 0x0800));
        break;
    case kVendorMarvell:
        // Has to name the same PHYs the Marvell handler drives through register 26. The others get
        // indirect register 2 zeroed through registers 29 and 30.
        if (GigabitMacType(Node) == 40 || IsJornakLike(id) || IsKovrant(id) || id == 0x01410DC0) {
            (void)Write(Node, 26, static_cast<UINT16>(Read(Node, 26) & ~0x000C));
            if (IsJornakLike(id))
                (void)WriteMac(Node, kMacLinkControl, ReadMac(Node, kMacLinkControl) & ~0x20u);
        } else {
            (void)Write(Node, 29, 2);
            (void)Write(Node, 30, 0);
        }
        break;
    // Clears the same two fields AtherosModes sets: 0x0023 in indirect register 18 and 0x00E0 in
    // indirect register 16.
    case kVendorAtheros:
        (void)WriteIndirect(Node, 18, static_cast<UINT16>(ReadIndirect(Node, 18) & ~0x0023));
        (void)WriteIndirect(Node, 16, static_cast<UINT16>(ReadIndirect(Node, 16) & ~0x00E0));
        break;
    case kVendorLsi: {
        UINT16 c = 0, b = 0;
        if (id == 0x01540050 || id == 0x015403A0)
            c = 0x280F, b = 0x888B;
        else if (id == 0x01540090)
            c = 0x180F, b = 0x38AD;
        else if (id == 0x015400A0)
            c = 0x940D, b = 0xB413;
        (void)LsiWindow(Node, c, 0);
        (void)LsiWindow(Node, b, 0);
        break;
    }
    default:
        break;
    }
    return status;
}
