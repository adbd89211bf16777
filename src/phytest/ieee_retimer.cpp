// Test patterns of a port behind a retimer on the I2C bus, and of a
// platform-integrated port's serdes over the sideband bus.
#include "diag/families/brevdiag_family.h"
#include "ieee_i.h"

namespace {

// Tried in this order; the first address whose register 0 answers kRetimerId is used.
constexpr UINT8 kRetimerAddresses[] = {0xBE, 0xB0};
constexpr UINT16 kRetimerId = 0x3E5;

struct RetimerWrite {
    UINT16 reg, value;
};
// The base sequence every pattern starts with.
constexpr RetimerWrite kBase[] = {
    {0x1298, 0x0B04}, {0x1892, 0x0022}, {0x1896, 0x2000}, {0x1898, 0xFF00}, {0x1899, 0xFF00},
    {0x189A, 0},      {0x189B, 0},      {0x189C, 1},      {0x1896, 0x2002}, {0x188E, 0x0018},
};

// One retimer register write: the adapter's flash ownership taken for it,
// 50 ms after.
HUX_STATUS WriteRetimer(BREV_ADAPTER_NODE* node, UINT8 address, UINT16 reg, UINT16 value) {
    HUX_ADAPTER_HANDLE handle = ieee::Handle(node);
    handle->FlashInfo.FlashWriteOwnership = TRUE;
    const HUX_STATUS status = HuxWriteI2CCombined(handle, reg, value, address);
    // The wait follows failed writes too. The base sequence makes eleven writes, ten from the
    // table and one closing write, so it takes at least 550 ms.
    HuxDelayMilliseconds(50);
    return status;
}

// The PHY debug mode these patterns switch on is the 40-gigabit
// firmware's, reached through the family door: a retimer in front of
// another family's port has none.
void PhyDebugModeOn(BREV_ADAPTER_NODE* node) {
    const BREV_FAMILY_IEEE_TEST_MODES* modes = _BrevFamilyIeeeTestModes(ieee::Family(node));
    if (modes != nullptr)
        (void)modes->SetPhyManage(ieee::Handle(node), 0);
}

// The platform serdes' register set by port: port 1's, or 0x4000 lower.
struct SerdesSet {
    UINT32 r1, r2, r3, r4, r5, r6, r7, r8;
};
// Any port other than 1 gets the lower set. For port 0, r1 is 0x8EA8 - 0x4000 = 0x4EA8.
SerdesSet SetOf(UINT32 port) {
    const UINT32 less = port == 1 ? 0 : 0x4000;
    return {0x8EA8 - less, 0x8E50 - less, 0x83EC - less, 0x820C - less,
            0x8224 - less, 0x8E08 - less, 0x8294 - less, 0x8264 - less};
}

constexpr UINT32 kSidebandPort = 0;
constexpr UINT32 kRestorePort = 2;

UINT32 Sideband(BREV_ADAPTER_NODE* node, UINT32 reg, UINT32 port = kSidebandPort) {
    UINT32 value = 0;
    (void)HuxReadSideBandJessarilRegister32(ieee::Handle(node), reg, port, &value);
    return value;
}
void SetSideband(BREV_ADAPTER_NODE* node, UINT32 reg, UINT32 value, UINT32 port = kSidebandPort) {
    (void)HuxWriteSideBandJessarilRegister32(ieee::Handle(node), reg, port, value);
}
// Clears before it sets, so a bit present in both masks ends up set. A `clear` of 0 adds bits and
// a `set` of 0 removes them.
void Modify(BREV_ADAPTER_NODE* node, UINT32 reg, UINT32 clear, UINT32 set) {
    SetSideband(node, reg, (Sideband(node, reg) & ~clear) | set);
}

} // namespace

HUX_STATUS _IeeeGetInPhiPhyAddress(BREV_ADAPTER_NODE* Node, UINT8* Address) {
    if (Node == nullptr || Address == nullptr)
        return HUX_INVALID_PARAMETER;
    HUX_ADAPTER_HANDLE handle = ieee::Handle(Node);
    for (UINT8 address : kRetimerAddresses) {
        // Set again before each probe, so the second address does not depend on the flag surviving
        // the first read.
        handle->PhyInfo.FlashInfo.FlashAcquired = TRUE;
        UINT16 id = 0;
        // A successful read is not enough, since another device could answer at this address; the
        // identifier must match too. *Address is written only on a match.
        if (HuxReadI2CCombined(handle, 0, &id, address) == HUX_SUCCESS && id == kRetimerId) {
            *Address = address;
            return HUX_SUCCESS;
        }
    }
    return HUX_NOT_IMPLEMENTED;
}

// Writes the base sequence and, for modes 37 and 40, a pattern on top of it. Other modes apart
// from 35 and 48 wait the first second, write nothing and answer success.
HUX_STATUS _IeeeInPhiSetupTest(BREV_ADAPTER_NODE* Node, UINT32 Mode, IEEE_TEST_PARAMETERS* Record) {
    if (Node == nullptr || Record == nullptr)
        return HUX_INVALID_PARAMETER;
    const UINT8 address = Record->RetimerAddress;
    HuxDelayMilliseconds(1000);
    HUX_STATUS status = HUX_SUCCESS;
    const auto base = [&] {
        for (const RetimerWrite& w : kBase)
            (void)WriteRetimer(Node, address, w.reg, w.value);
        // Repeats the last table register with bit 0 set, 0x0018 becoming 0x0019, once the rest of
        // the base is in place.
        status = WriteRetimer(Node, address, 0x188E, 0x0019);
        PhyDebugModeOn(Node);
    };
    if (Mode == 35 || Mode == 48) {
        base();
    } else if (Mode == 37 || Mode == 40) {
        base();
        HuxDelayMilliseconds(1000);
        // The two modes differ in bit 0x40. Register 0x1896 first gets x and then x + 1, so mode
        // 37 writes 0x2044 and 0x2045 and mode 40 writes 0x2004 and 0x2005.
        const UINT16 x = Mode == 37 ? 0x2044 : 0x2004;
        const RetimerWrite pattern[] = {{0x1298, 0x0B00}, {0x1892, 0x0022}, {0x188E, 0x0019},
                                        {0x1896, x},      {0x188E, 0x0019}, {0x1896, static_cast<UINT16>(x + 1)},
                                        {0x188E, 0x0019}};
        // Each write replaces the status, so the answer is that of the last one.
        for (const RetimerWrite& w : pattern)
            status = WriteRetimer(Node, address, w.reg, w.value);
    }
    return status;
}

// Clears the previous pattern, loads the new one and sets its start bits after the data. The
// sideband results are dropped, so any mode answers success, including one without a case.
HUX_STATUS _IeeeOstrevanVabrishSetupTest(BREV_ADAPTER_NODE* Node, UINT32 Mode, IEEE_TEST_PARAMETERS* Record) {
    if (Node == nullptr || Record == nullptr)
        return HUX_INVALID_PARAMETER;
    const SerdesSet r = SetOf(ieee::Port(Node));
    if (ieee::LinkModeIs(Node, "KR 10gb Serial No Backplane AN")) {
        SetSideband(Node, r.r4, 0x40000400);
        Modify(Node, r.r5, 0, 0x400000);
        SetSideband(Node, r.r4, 0xC0000400);
        Modify(Node, r.r5, 0, 0x400000);
    }
    Modify(Node, r.r3, 0x7F, 0);
    Modify(Node, r.r6, 0x01000000, 0);
    // Removes bits 0x100, 0x10 and 0x4, two of which the cases below set last, so the old pattern
    // is off before its words are zeroed.
    Modify(Node, r.r2, 0x114, 0);
    // Eleven words are zeroed, from r1 to r1 + 40. Mode 33 refills the first five and mode 34 the
    // first one, so the rest stay 0.
    for (UINT32 i = 0; i < 11; ++i)
        SetSideband(Node, r.r1 + 4 * i, 0);
    switch (Mode) {
    case 33: {
        Modify(Node, r.r2, 0, 0x2800);
        const UINT32 words[] = {0x07C1F07C, 0x1F07C1F0, 0x7C1F07C1, 0xF07C1F07, 0xC1F07C1F};
        for (UINT32 i = 0; i < 5; ++i)
            SetSideband(Node, r.r1 + 4 * i, words[i]);
        // Comes after the words are written, so the pattern is complete when this bit goes on.
        Modify(Node, r.r2, 0, 0x100);
        break;
    }
    case 34:
        Modify(Node, r.r2, 0, 0x800);
        SetSideband(Node, r.r1, 0xAAAAAAAA);
        Modify(Node, r.r2, 0, 0x100);
        break;
    case 35:
        Modify(Node, r.r3, 0x7F, 8);
        Modify(Node, r.r6, 0, 0x01000000);
        break;
    case 37:
    case 38:
    case 40:
        Modify(Node, r.r8, 0, 0x100);
        SetSideband(Node, r.r7, 0x120100);
        // The low three bits of r2 are replaced as a group: 0 for mode 37, 1 for mode 38 and 3 for
        // mode 40. Bit 0x10 follows in a write of its own.
        Modify(Node, r.r2, 0x7, Mode == 37 ? 0 : Mode == 38 ? 1 : 3);
        Modify(Node, r.r2, 0, 0x10);
        break;
    default:
        break;
    }
    // Done for every mode, after its case has finished.
    Modify(Node, r.r5, 0, 0x200000);
    return HUX_SUCCESS;
}

HUX_STATUS _IeeeOstrevanUniPhyDisableTestBits(BREV_ADAPTER_NODE* Node) {
    if (Node == nullptr)
        return HUX_INVALID_PARAMETER;
    for (UINT32 reg : {108u, 268u, 260u, 256u})
        SetSideband(Node, reg, 0, kRestorePort);
    // Register 260 was just zeroed in the loop; it is now taken to 0xF000 and back, so it ends at
    // 0 like the other three.
    SetSideband(Node, 260, 0xF000, kRestorePort);
    SetSideband(Node, 260, 0, kRestorePort);
    return HUX_SUCCESS;
}
