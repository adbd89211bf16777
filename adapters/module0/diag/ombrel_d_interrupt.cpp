// The gigabit family's interrupt tests: each cause the controller has,
// raised through the cause-set register and looked for in the cause
// register, then the same causes as MSI messages (slot 23); and the MSI-X
// tests of the three controller generations that have MSI-X, which point
// every vector at a landing word and check each vector's message (slot 86).
#include "ombrel_d.h"

#include <algorithm>
#include <initializer_list>

#include "core/device_i.h"
#include "diag/brevdiag.h"
#include "diag/engines/brevengines.h"
#include "diag/engines/brevfamily.h"
#include "os/pci_i.h"

namespace ombrel_d_interrupt {

constexpr UINT32 kProgressMask = 0x100000;
constexpr UINT32 kFailureMask = 0x900000;

// Interrupt registers.
constexpr UINT32 kIcr = 0x00C0, kIcs = 0x00C8, kIms = 0x00D0, kImc = 0x00D8, kIvar = 0x00E4;
constexpr UINT32 kCtrlExt = 0x0018, kGpie = 0x1514, kEics = 0x1520, kEims = 0x1524, kEimc = 0x1528;
constexpr UINT32 kEiac = 0x152C, kEicr = 0x1580, kVectorBitmap = 0x1600, kPbacl = 0x5B68;

// Cause 26 of ICR reaches the yeskarn vectors as EICR bit 31.
constexpr UINT32 kOtherCauseBit = 0x80000000u, kOtherIcrCause = 0x04000000u;

UINT32 MacType(BREV_ADAPTER_NODE* Node) { return static_cast<UINT32>(HuxGetMacType(Node->AdapterHandle) & 0xFFFFu); }

// Builds a mask from inclusive bit ranges: {0, 4} gives 0x1F and {6, 7} gives 0xC0, together 0xDF.
// Both ends must be at most 31; since the masks here are constexpr, a larger shift fails to
// compile.
constexpr UINT32 Bits(std::initializer_list<std::pair<UINT32, UINT32>> Ranges) {
    UINT32 mask = 0;
    for (const auto& [first, last] : Ranges)
        for (UINT32 b = first; b <= last; ++b)
            mask |= 1u << b;
    return mask;
}

// The causes every MAC type has, and each MAC type's own.
constexpr UINT32 kCommonCauses = Bits({{0, 4}, {6, 7}});
// Covers an inclusive range of MAC types.
struct CauseRow {
    UINT32 FirstMac;
    UINT32 LastMac;
    UINT32 Causes;
};
// The ranges do not overlap, so the order of the rows has no effect. Rows that merely repeat the
// common causes are still needed: without them MAC types 0, 2, 4 and 5 would fall through to
// kOtherMacCauses and be tested for bits 9, 10, 12, 15 and 16 too.
constexpr CauseRow kCauseRows[] = {
    {1, 1, Bits({{0, 8}})},
    {3, 3, Bits({{0, 4}, {6, 7}, {9, 10}})},
    {6, 6, Bits({{0, 4}, {6, 7}, {9, 10}})},
    {30, 31, Bits({{0, 2}, {4, 4}, {6, 7}, {9, 9}, {15, 18}})},
    {50, 52, Bits({{0, 7}, {9, 9}, {12, 12}, {15, 21}})},
    {60, 60, Bits({{0, 4}, {6, 7}, {9, 14}, {18, 18}, {20, 26}, {28, 28}})},
    {62, 62, Bits({{0, 0}, {2, 9}, {11, 15}, {18, 18}, {20, 20}, {22, 26}, {28, 28}, {30, 30}})},
    {0, 0, Bits({{0, 4}, {6, 7}})},
    {2, 2, Bits({{0, 4}, {6, 7}})},
    {4, 5, Bits({{0, 4}, {6, 7}})},
};
// Applies to a MAC type that matches no row; the mask comes to 0x196DF.
constexpr UINT32 kOtherMacCauses = Bits({{0, 4}, {6, 7}, {9, 10}, {12, 12}, {15, 16}});

HUX_STATUS Failure() { return _BrevMakeCode(BREV_INTERRUPT_TEST_FAILED); }

UINT32 Read(HUX_ADAPTER_HANDLE Handle, UINT32 Offset) {
    UINT32 value = 0;
    (void)HuxReadMacRegister32(Handle, Offset, &value);
    return value;
}

void Write(HUX_ADAPTER_HANDLE Handle, UINT32 Offset, UINT32 Value) {
    (void)HuxWriteMacRegister32(Handle, Offset, Value);
}

using brev::family::LandingWord;
using brev::family::MessageArrived;

// The expected message is the complement of the vector's cause bit, so cause bit 0x1 is logged
// with 0xFFFFFFFE as expected.
void LogMessageFailure(const BREV_MSIX_VECTOR& Vector, UINT32 Word) {
    HuxMaskedDebugPrint(kFailureMask, " MSI-X Interrupt Test: Failed. Message Received/Expected %8.8X/%8.8X\n", Word,
                        ~Vector.CauseBit);
}

// The table size the MSI-X capability reports (message control bits 10:0,
// plus one).
UINT32 TableSize(BREV_ADAPTER_NODE* Node) {
    // The offset is divided by 4 because config space is read by dword. Message control is the
    // upper half of the capability's first dword, and its size field holds the count less one: a
    // dword of 0x00090011 gives 9, so the table has 10 entries.
    UINT32 control = 0;
    (void)HuxReadPciConfig32(Node->DeviceLocation, Node->InterruptTest.MsixCapabilityOffset / 4, &control);
    return ((control >> 16) & 0x7FFu) + 1;
}

// The common frame of the three MSI-X variants: the save buffer and MSI-X
// switched on (brev::family::MsixSave), and at the end the table put back
// before MSI-X is switched back.
class MsixSession {
  public:
    explicit MsixSession(BREV_ADAPTER_NODE* Node) : node_(Node), save_(Node) {}
    // Runs on each way out of a variant, after its own register clean-up. The saved entries go
    // back while MSI-X is still switched on, then the switch is undone; a session whose set-up
    // failed has nothing to undo.
    ~MsixSession() {
        if (!save_.Ready())
            return;
        // Without a Program call the buffer holds no saved entries, and restoring from it would
        // overwrite the live table.
        if (programmed_)
            _BrevOmbrelSetupAndRestoreMsix(node_, reinterpret_cast<UINT8*>(save_.Table()), FALSE);
        save_.SwitchBack();
    }
    // A copy would restore the table and switch MSI-X back a second time.
    MsixSession(const MsixSession&) = delete;
    MsixSession& operator=(const MsixSession&) = delete;

    bool Ready() const { return save_.Ready(); }
    // Saves the present entries and points the table at the landing words. Call it once per
    // session: a second call would save the test's own entries over the original ones.
    void Program() {
        _BrevOmbrelSetupAndRestoreMsix(node_, reinterpret_cast<UINT8*>(save_.Table()), TRUE);
        programmed_ = true;
    }

  private:
    BREV_ADAPTER_NODE* node_;
    brev::family::MsixSave save_;
    bool programmed_ = false;
};

} // namespace ombrel_d_interrupt

// ---- causes ----------------------------------------------------------------------------------------

void _BrevOmbrelDetermineInterruptBits(UINT32 MacTypeValue, UINT8* List) {
    // List must have room for 32 bytes; each becomes 1 for a cause the MAC type has and 0
    // otherwise.
    if (List == nullptr)
        return;
    UINT32 causes = ombrel_d_interrupt::kOtherMacCauses;
    for (const ombrel_d_interrupt::CauseRow& row : ombrel_d_interrupt::kCauseRows)
        if (MacTypeValue >= row.FirstMac && MacTypeValue <= row.LastMac)
            causes = row.Causes;
    // Adds the common causes to whatever the row gave. For MAC type 30 the row lacks bit 3, and
    // 0x782D7 becomes 0x782DF here; for MAC type 62 this adds bit 1.
    causes |= ombrel_d_interrupt::kCommonCauses;
    for (UINT32 b = 0; b < 32; ++b)
        List[b] = (causes >> b & 1u) != 0 ? 1 : 0;
}

// Masks all causes first, then waits 10 ms for anything under way, and last reads ICR purely for
// its effect on pending causes. Reading before masking could let a new cause slip in between.
void _BrevOmbrelClearInterruptMask(HUX_ADAPTER_HANDLE Adapter) {
    ombrel_d_interrupt::Write(Adapter, ombrel_d_interrupt::kImc, 0xFFFFFFFFu);
    HuxDelayMilliseconds(10);
    (void)ombrel_d_interrupt::Read(Adapter, ombrel_d_interrupt::kIcr);
}

// Hands the shared cause walk this family's registers and log texts, and the causes of the
// adapter's MAC type as one mask.
BOOLEAN _BrevOmbrelTestInterruptOnAdapter(BREV_ADAPTER_NODE* Node) {
    static constexpr brev::family::CauseHooks kHooks = {
        .CauseSet = ombrel_d_interrupt::kIcs,
        .CauseRead = ombrel_d_interrupt::kIcr,
        .ClearMask = _BrevOmbrelClearInterruptMask,
        .Setting = " Pass %d, Setting ICS for bit %x\n",
        .Read = " Pass %d, Read ICR: %x\n",
        .Failed = " Failed. The ICR did not respond to the ICS trigger for bit %d\n",
        .PassIsBit = true,
    };
    UINT8 list[32] = {};
    _BrevOmbrelDetermineInterruptBits(ombrel_d_interrupt::MacType(Node), list);
    // The walk takes a bit mask while the MSI test takes the byte list, so the list is packed
    // here.
    UINT32 causes = 0;
    for (UINT32 bit = 0; bit < 32; ++bit)
        if (list[bit] != 0)
            causes |= 1u << bit;
    return brev::family::CauseWalk(Node->AdapterHandle, kHooks, causes) ? TRUE : FALSE;
}

namespace ombrel_d_interrupt {

// The causes through the cause-set register (GPIE bit 4 cleared first on the
// first silicon of MAC types above 67); MAC types 53 and 54 end the test
// there, the adapter as the cause test left it.
bool TestCauses(BREV_ADAPTER_NODE* Node, HUX_STATUS* Status) {
    HUX_ADAPTER_HANDLE handle = Node->AdapterHandle;
    const UINT32 mac = MacType(Node);
    if (mac > 67) {
        HUX_ADAPTER_VENDOR_INFO info{};
        // If the vendor information cannot be read, GPIE is left alone and the cause test runs as
        // on later revisions.
        if (HuxGetVendorInformation(handle, &info) == 0 && info.Revision == 0)
            Write(handle, kGpie, Read(handle, kGpie) & ~0x10u);
    }
    *Status = _BrevOmbrelTestInterruptOnAdapter(Node) != FALSE ? HUX_SUCCESS : Failure();
    // False tells the framework to stop after the causes; *Status is already set by then.
    return mac != 53 && mac != 54;
}

// The MSI test switches MSI on without touching MSI-X, and runs only after
// the causes passed.
bool MsiReady(BREV_ADAPTER_NODE* Node, HUX_STATUS Status) {
    // Changes the node itself and is done whatever Status says, so the zero offset stays in the
    // interrupt state after this hook.
    Node->InterruptTest.MsixCapabilityOffset = 0;
    return Status == HUX_SUCCESS && Node->InterruptTest.MsiLandingWord != nullptr;
}

// Uses the same cause list as the register test, so a cause is tried as a message just when it was
// tried through ICR.
HUX_STATUS Msi(BREV_ADAPTER_NODE* Node) {
    UINT8 list[32] = {};
    _BrevOmbrelDetermineInterruptBits(MacType(Node), list);
    return _BrevGenericTestMsiInterrupts(Node, kIcr, kIcs, kImc, kIms, list);
}

} // namespace ombrel_d_interrupt

// Supplies the family's steps; the framework's AdapterInterruptTest drives them and produces the
// result.
HUX_STATUS _BrevOmbrelTestAdapterInterrupt(BREV_ADAPTER_NODE* Node) {
    if (Node == nullptr || Node->AdapterHandle == nullptr)
        return HUX_INVALID_PARAMETER;
    static constexpr brev::family::InterruptHooks kHooks = {
        .Quiet = _BrevOmbrelClearInterruptMask,
        .AfterReset = ombrel_d_interrupt::TestCauses,
        .MsiReady = ombrel_d_interrupt::MsiReady,
        .Msi = ombrel_d_interrupt::Msi,
    };
    return brev::family::AdapterInterruptTest(Node, kHooks);
}

// ---- MSI-X -----------------------------------------------------------------------------------------

void _BrevOmbrelSetupAndRestoreMsix(BREV_ADAPTER_NODE* Node, UINT8* SaveBuffer, BOOLEAN Save) {
    // The save buffer holds 128 entries.
    _BrevSetupAndRestoreMsixEntries(Node, reinterpret_cast<UINT32*>(SaveBuffer), Save,
                                    brev::family::kMsixSaveBytes / 16);
}

// Points the interrupt causes at one vector at a time through IVAR, then raises each cause and
// expects both its ICR bit and the vector's message. Status starts as a failure and turns to
// success only after the full double loop, so every early return reports a failure.
HUX_STATUS _BrevIWolsennTestMsiXInterrupts(BREV_ADAPTER_NODE* Node) {
    HUX_ADAPTER_HANDLE handle = Node->AdapterHandle;
    const BREV_INTERRUPT_TEST_STATE& state = Node->InterruptTest;
    HUX_STATUS status = ombrel_d_interrupt::Failure();
    HuxMaskedDebugPrint(ombrel_d_interrupt::kProgressMask, "Entering wolsenn MSI-X Interrupt Test\n");
    // Declared before any register is touched, so its destructor puts the MSI-X table back last,
    // after the registers are cleared at the end.
    ombrel_d_interrupt::MsixSession session(Node);
    if (!session.Ready())
        return status;
    // The smaller number wins, since a vector beyond the adapter's own table has no entry to
    // deliver its message.
    const UINT32 vectors = std::min(state.MsixVectorCount, ombrel_d_interrupt::TableSize(Node));
    HuxMaskedDebugPrint(ombrel_d_interrupt::kProgressMask, "%d MSIx vectors enabled by word 0x1B in EEPROM\n", vectors);
    session.Program();
    ombrel_d_interrupt::Write(handle, ombrel_d_interrupt::kCtrlExt,
                              ombrel_d_interrupt::Read(handle, ombrel_d_interrupt::kCtrlExt) | 0x80000000u);
    ombrel_d_interrupt::Write(handle, ombrel_d_interrupt::kIms, 0);
    ombrel_d_interrupt::Write(handle, ombrel_d_interrupt::kImc, 0);
    (void)ombrel_d_interrupt::Read(handle, ombrel_d_interrupt::kIcr);
    // Causes 20 up, one per vector; a cause above bit 31 is not tested.
    const UINT32 last_cause = std::min<UINT32>(20 + state.MsixVectorCount, 32);
    bool passed = true;
    for (UINT32 i = 0; i < vectors && passed; ++i) {
        const BREV_MSIX_VECTOR& vector = state.MsixVectors[i];
        // Fills five 4-bit fields with the same vector number, each with its top bit set. Vector 2
        // gives 0x88888 | 0x22222 = 0xAAAAA. The number must stay below 8, because it shares the
        // field with that top bit.
        const UINT32 ivar = 0x88888u | (i * 0x11111u);
        ombrel_d_interrupt::Write(handle, ombrel_d_interrupt::kIvar, ivar);
        HuxMaskedDebugPrint(ombrel_d_interrupt::kProgressMask, "Testing MSIx for vector %d. Wrote 0x%08x to IVAR\n", i,
                            ivar);
        for (UINT32 j = 20; j < last_cause; ++j) {
            const UINT32 bit = 1u << j;
            // Starts each cause from a masked, acknowledged state and an empty landing word, so
            // neither the bit nor the message can be left over from the previous cause.
            _BrevOmbrelClearInterruptMask(handle);
            (void)HuxKMemset(vector.LandingWord, 0, 4);
            // The cause must be unmasked before it is raised, because a masked cause would set its
            // ICR bit without sending a message.
            ombrel_d_interrupt::Write(handle, ombrel_d_interrupt::kIms, bit);
            ombrel_d_interrupt::Write(handle, ombrel_d_interrupt::kIcs, bit);
            HuxDelayMilliseconds(10);
            const UINT32 icr = ombrel_d_interrupt::Read(handle, ombrel_d_interrupt::kIcr);
            const UINT32 word = ombrel_d_interrupt::LandingWord(vector);
            // Both halves are needed: the ICR bit shows that the cause was raised, and the landing
            // word that it travelled through the vector under test.
            if ((icr & bit) != 0 && ombrel_d_interrupt::MessageArrived(vector, word)) {
                HuxMaskedDebugPrint(ombrel_d_interrupt::kProgressMask,
                                    " Bit %d, Received MSIx message buffer of 0x%08x correctly\n", j, word);
                ombrel_d_interrupt::Write(handle, ombrel_d_interrupt::kImc, bit);
                HuxDelayMilliseconds(10);
                continue;
            }
            if ((icr & bit) == 0)
                HuxMaskedDebugPrint(
                    ombrel_d_interrupt::kFailureMask,
                    " MSI Interrupt Test: Failed. The ICR did not respond to the ICS trigger for bit %d\n", bit);
            else
                ombrel_d_interrupt::LogMessageFailure(vector, word);
            // Leaves the inner loop by break, and the outer loop through its condition, so the
            // clean-up below still runs.
            passed = false;
            break;
        }
    }
    if (passed)
        status = HUX_SUCCESS;
    ombrel_d_interrupt::Write(handle, ombrel_d_interrupt::kIms, 0);
    ombrel_d_interrupt::Write(handle, ombrel_d_interrupt::kImc, 0);
    (void)ombrel_d_interrupt::Read(handle, ombrel_d_interrupt::kIcr);
    return status;
}

namespace ombrel_d_interrupt {

// Fires one yeskarn vector: bit 31 through an ICR cause, the others
// through EICS.
void FireYeskarnVector(HUX_ADAPTER_HANDLE Handle, UINT32 Cause) {
    // Cause bit 31 cannot be raised through EICS here. It is reached by unmasking ICR cause 26 and
    // then setting it, with 1 microsecond for the unmasking to take effect.
    if (Cause == kOtherCauseBit) {
        Write(Handle, kIms, kOtherIcrCause);
        HuxDelayMicroseconds(1);
        Write(Handle, kIcs, kOtherIcrCause);
    } else {
        Write(Handle, kEics, Cause);
    }
}

// Vectors tells how many bitmap registers to zero as well. The test passes 0 before it programs
// them and the real count at the end.
void ClearYeskarnRegisters(HUX_ADAPTER_HANDLE Handle, UINT32 Vectors) {
    (void)Read(Handle, kEicr);
    Write(Handle, kEims, 0);
    Write(Handle, kEimc, 0);
    Write(Handle, kEiac, 0);
    (void)Read(Handle, kIcr);
    Write(Handle, kIms, 0);
    Write(Handle, kImc, 0);
    for (UINT32 i = 0; i < Vectors; ++i)
        Write(Handle, kVectorBitmap + 4 * i, 0);
}

} // namespace ombrel_d_interrupt

// Makes two passes over the vectors. The first shows that each vector raises its own cause and
// message; the second shows that delivering a message clears the cause without software reading
// EICR. The second runs only if the first passed, and it alone can set success.
HUX_STATUS _BrevIYeskarnTestMsiXInterrupts(BREV_ADAPTER_NODE* Node) {
    HUX_ADAPTER_HANDLE handle = Node->AdapterHandle;
    const BREV_INTERRUPT_TEST_STATE& state = Node->InterruptTest;
    HUX_STATUS status = ombrel_d_interrupt::Failure();
    HuxMaskedDebugPrint(ombrel_d_interrupt::kProgressMask, "Entering yeskarn MSI-X Interrupt Test\n");
    ombrel_d_interrupt::MsixSession session(Node);
    if (!session.Ready())
        return status;
    session.Program();
    const UINT32 vectors = state.MsixVectorCount;
    ombrel_d_interrupt::ClearYeskarnRegisters(handle, 0);
    // Collects the cause bits of all vectors, used first to enable them in EIMS and later to
    // switch on auto-clear in EIAC. Each bitmap register links one vector to its own cause bit.
    UINT32 all = 0;
    for (UINT32 i = 0; i < vectors; ++i) {
        ombrel_d_interrupt::Write(handle, ombrel_d_interrupt::kVectorBitmap + 4 * i, state.MsixVectors[i].CauseBit);
        all |= state.MsixVectors[i].CauseBit;
    }
    for (UINT32 i = 0; i < vectors; ++i)
        (void)HuxKMemset(state.MsixVectors[i].LandingWord, 0, 4);
    // Enabled after the bitmap and landing words are ready, so an early message cannot reach a
    // vector that is half set up or be wiped after it arrived.
    ombrel_d_interrupt::Write(handle, ombrel_d_interrupt::kEims, all);

    bool passed = true;
    // Pass 1: each vector alone, its cause seen in EICR.
    for (UINT32 i = 0; i < vectors && passed; ++i) {
        const BREV_MSIX_VECTOR& vector = state.MsixVectors[i];
        ombrel_d_interrupt::FireYeskarnVector(handle, vector.CauseBit);
        HuxDelayMicroseconds(50);
        const UINT32 eicr = ombrel_d_interrupt::Read(handle, ombrel_d_interrupt::kEicr);
        const UINT32 word = ombrel_d_interrupt::LandingWord(vector);
        // Compared for equality, not by testing one bit, so a second cause pending beside the
        // expected one also fails. With EIAC still 0, the EICR read above is what has to remove
        // one vector's cause before the next is fired.
        if (eicr != vector.CauseBit) {
            HuxMaskedDebugPrint(ombrel_d_interrupt::kFailureMask,
                                " MSI-X Interrupt Test: Failed. EICR is %8.8X but Expected %8.8X\n", eicr,
                                vector.CauseBit);
            passed = false;
        } else if (!ombrel_d_interrupt::MessageArrived(vector, word)) {
            ombrel_d_interrupt::LogMessageFailure(vector, word);
            passed = false;
        }
    }
    // Pass 2: the causes cleared by their messages (auto-clear).
    if (passed) {
        for (UINT32 i = 0; i < vectors; ++i)
            (void)HuxKMemset(state.MsixVectors[i].LandingWord, 0, 4);
        // Switched on after the first pass, which needs the causes to stay visible in EICR until
        // they are read.
        ombrel_d_interrupt::Write(handle, ombrel_d_interrupt::kEiac, all);
        UINT32 reached = 0;
        // Leaves out the last vector. EICR is not read inside this loop, because a read could
        // remove a cause that auto-clear had missed.
        for (UINT32 i = 0; i + 1 < vectors; ++i) {
            const BREV_MSIX_VECTOR& vector = state.MsixVectors[i];
            ombrel_d_interrupt::FireYeskarnVector(handle, vector.CauseBit);
            HuxDelayMicroseconds(50);
            const UINT32 word = ombrel_d_interrupt::LandingWord(vector);
            if (!ombrel_d_interrupt::MessageArrived(vector, word)) {
                ombrel_d_interrupt::LogMessageFailure(vector, word);
                break;
            }
            reached = i + 1;
        }
        const UINT32 eicr = ombrel_d_interrupt::Read(handle, ombrel_d_interrupt::kEicr);
        // Bit 31 is masked out of the check. With 4 vectors the loop runs for 0, 1 and 2 and
        // leaves reached at 3, so 3 + 1 >= 4 passes; a failure at vector 1 leaves it at 1, and 2
        // >= 4 does not.
        if ((eicr & 0x7FFFFFFFu) == 0 && reached + 1 >= vectors)
            status = HUX_SUCCESS;
        else
            HuxMaskedDebugPrint(ombrel_d_interrupt::kFailureMask, "MSI-X Interrupt Test:  Failed Auto-Clear test.\n");
    }
    // Runs after success and failure alike, and now also zeroes the bitmap registers that were
    // written above.
    ombrel_d_interrupt::ClearYeskarnRegisters(handle, vectors);
    return status;
}

// Tests delivery, masking and auto-clear in a single pass. Each vector is masked in the MSI-X
// table, fired, then unmasked, which must release the pending message; at the end EICR has to be
// empty.
HUX_STATUS _BrevIZelmoranTestMsiXInterrupts(BREV_ADAPTER_NODE* Node) {
    HUX_ADAPTER_HANDLE handle = Node->AdapterHandle;
    const BREV_INTERRUPT_TEST_STATE& state = Node->InterruptTest;
    HUX_STATUS status = ombrel_d_interrupt::Failure();
    HuxMaskedDebugPrint(ombrel_d_interrupt::kProgressMask, "Entering zelmoran MSI-X Interrupt Test\n");
    ombrel_d_interrupt::MsixSession session(Node);
    if (!session.Ready())
        return status;
    const UINT32 vectors = std::min(state.MsixVectorCount, ombrel_d_interrupt::TableSize(Node));
    HuxMaskedDebugPrint(ombrel_d_interrupt::kProgressMask, "%d MSIx vectors enabled by PCI-E 0x72 (EEPROM word 0x16)\n",
                        vectors);
    ombrel_d_interrupt::Write(handle, ombrel_d_interrupt::kEims, 0);
    ombrel_d_interrupt::Write(handle, ombrel_d_interrupt::kEimc, 0);
    ombrel_d_interrupt::Write(handle, ombrel_d_interrupt::kEiac, 0);
    (void)ombrel_d_interrupt::Read(handle, ombrel_d_interrupt::kEicr);
    ombrel_d_interrupt::Write(handle, ombrel_d_interrupt::kGpie, 0xC0000010u);
    session.Program();
    UINT32 all = 0;
    for (UINT32 i = 0; i < vectors; ++i)
        all |= state.MsixVectors[i].CauseBit;
    ombrel_d_interrupt::Write(handle, ombrel_d_interrupt::kEims, all);
    HuxMaskedDebugPrint(ombrel_d_interrupt::kProgressMask, "Starting MSIx auto-clear test\n");
    // Filled with a pattern instead of zero, so a word that was never written shows up in the
    // failure log as 0x55555555.
    for (UINT32 i = 0; i < vectors; ++i)
        (void)HuxKMemset(state.MsixVectors[i].LandingWord, 0x55, 4);
    // With auto-clear on for all vectors, each message that goes out should remove its own cause,
    // which is what the final EICR check relies on.
    ombrel_d_interrupt::Write(handle, ombrel_d_interrupt::kEiac, all);

    UINT32 tested = 0;
    for (UINT32 i = 0; i < vectors; ++i) {
        const BREV_MSIX_VECTOR& vector = state.MsixVectors[i];
        // A table entry has four dwords and the last one is vector control, whose bit 0 masks the
        // vector. Vector 2 therefore uses dword 4 * 2 + 3 = 11.
        const UINT32 control = 4 * i + 3;
        (void)HuxWriteMsixMemory32(handle, control, 1);
        UINT32 readback = 0;
        (void)HuxReadMsixMemory32(handle, control, &readback);
        HuxMaskedDebugPrint(ombrel_d_interrupt::kProgressMask, " Reading vector control DWORD %d = 0x%08x\n", control,
                            readback);
        // Fired while the vector is masked, so the message has to wait as pending. Unmasking comes
        // after the PBACL read and lets it go; the 10 ms that follow give it time to reach memory.
        ombrel_d_interrupt::Write(handle, ombrel_d_interrupt::kEics, vector.CauseBit);
        HuxDelayMicroseconds(500);
        HuxMaskedDebugPrint(ombrel_d_interrupt::kProgressMask, " Reading PBACL = 0x%08x\n",
                            ombrel_d_interrupt::Read(handle, ombrel_d_interrupt::kPbacl));
        (void)HuxWriteMsixMemory32(handle, control, 0);
        HuxDelayMilliseconds(10);
        const UINT32 word = ombrel_d_interrupt::LandingWord(vector);
        if (ombrel_d_interrupt::MessageArrived(vector, word)) {
            tested = i + 1;
            continue;
        }
        ombrel_d_interrupt::LogMessageFailure(vector, word);
        // From here to the break the code gathers facts for the log: the capability's message
        // control, the vector's four table dwords and PBACL. They are read before the session puts
        // the old table back.
        UINT32 message_control = 0;
        (void)HuxReadPciConfig32(Node->DeviceLocation, state.MsixCapabilityOffset / 4, &message_control);
        HuxMaskedDebugPrint(ombrel_d_interrupt::kFailureMask, " MSI-X PCI-E message control word 0x%08x\n",
                            message_control);
        for (UINT32 k = 0; k < 4; ++k) {
            UINT32 dword = 0;
            (void)HuxReadMsixMemory32(handle, 4 * i + k, &dword);
            HuxMaskedDebugPrint(ombrel_d_interrupt::kFailureMask, " MSIx Table[%d] DWORD%d = 0x%08x\n", i, k, dword);
        }
        HuxMaskedDebugPrint(ombrel_d_interrupt::kFailureMask, " PBACL (0x5b68) = 0x%08x\n",
                            ombrel_d_interrupt::Read(handle, ombrel_d_interrupt::kPbacl));
        break;
    }
    const UINT32 eicr = ombrel_d_interrupt::Read(handle, ombrel_d_interrupt::kEicr);
    // Needs both conditions: the low 16 bits of EICR clear, and a message from every vector. After
    // a failure at vector 1 of 3, tested is 1, and the test fails even if EICR is empty.
    if ((eicr & 0xFFFFu) == 0 && tested == vectors) {
        status = HUX_SUCCESS;
    } else {
        HuxMaskedDebugPrint(ombrel_d_interrupt::kFailureMask, "MSI-X Interrupt Test:  Failed Auto-Clear test.");
        HuxMaskedDebugPrint(ombrel_d_interrupt::kFailureMask,
                            "Vectors test %d out of %d. InterruptRegister = 0x%08x (should be 0).", tested, vectors,
                            eicr);
    }
    _BrevOmbrelClearInterruptMask(handle);
    ombrel_d_interrupt::Write(handle, ombrel_d_interrupt::kIms, 0);
    ombrel_d_interrupt::Write(handle, ombrel_d_interrupt::kImc, 0);
    (void)ombrel_d_interrupt::Read(handle, ombrel_d_interrupt::kIcr);
    return status;
}

// Chooses the variant by MAC type: 31, 60, or anything from 62 up. MAC type 61 and the remaining
// types answer HUX_FEATURE_NOT_SUPPORTED before anything is changed on the adapter.
HUX_STATUS _BrevOmbrelTestMsiXInterrupts(BREV_ADAPTER_NODE* Node) {
    const UINT32 mac = ombrel_d_interrupt::MacType(Node);
    if (mac == 31)
        return _BrevIWolsennTestMsiXInterrupts(Node);
    if (mac == 60)
        return _BrevIYeskarnTestMsiXInterrupts(Node);
    if (mac > 61)
        return _BrevIZelmoranTestMsiXInterrupts(Node);
    return HUX_FEATURE_NOT_SUPPORTED;
}

HUX_STATUS _BrevOmbrelTestAdapterMsiXInterrupts(BREV_ADAPTER_NODE* Node) {
    if (Node == nullptr || Node->AdapterHandle == nullptr)
        return HUX_INVALID_PARAMETER;
    // Without vector records nothing can be tested: an adapter that offers
    // no MSI-X capability does not support the test, and one whose vectors
    // could not be set up (no memory for their messages) fails it.
    static constexpr brev::family::MsixHooks kHooks = {
        .Run = _BrevOmbrelTestMsiXInterrupts,
        .FailWithoutVectors = true,
        .StopAdapter = true,
    };
    return brev::family::MsixTest(Node, kHooks);
}

// ---- propagation to the system ------------------------------------------------------------------

BOOLEAN _BrevOmbrelTestInterruptPropagation(BREV_ADAPTER_NODE* Node) {
    if (Node == nullptr || Node->AdapterHandle == nullptr)
        return FALSE;
    HUX_ADAPTER_HANDLE handle = Node->AdapterHandle;
    HuxMaskedDebugPrint(ombrel_d_interrupt::kProgressMask, "Initializing Interrupts\n");
    // A failed initialization leaves at once, without the matching uninitialize call, and reads to
    // the caller as an interrupt that did not arrive.
    if (HuxInitializeInterrupts(handle) != 0)
        return FALSE;
    // Masks and acknowledges whatever is pending after the interrupts are initialized, so that the
    // interrupt looked for is the one raised below through cause 0.
    ombrel_d_interrupt::Write(handle, ombrel_d_interrupt::kImc, 0xFFFFFFFFu);
    (void)ombrel_d_interrupt::Read(handle, ombrel_d_interrupt::kIcr);
    ombrel_d_interrupt::Write(handle, ombrel_d_interrupt::kIms, 1);
    ombrel_d_interrupt::Write(handle, ombrel_d_interrupt::kIcs, 1);
    HuxDelayMilliseconds(10);
    (void)ombrel_d_interrupt::Read(handle, ombrel_d_interrupt::kIcr);
    // Masked again before the result is asked for, so no further interrupt can be raised while the
    // handler is being taken down.
    ombrel_d_interrupt::Write(handle, ombrel_d_interrupt::kImc, 0xFFFFFFFFu);
    // Must be read before the interrupts are uninitialized, since the answer belongs to the
    // handler set up above.
    const BOOLEAN occurred = HuxHasInterruptOccurred(handle);
    HuxMaskedDebugPrint(ombrel_d_interrupt::kProgressMask, occurred
                                                               ? "Interrupt HAS been propagated to the system\n"
                                                               : "Interrupt has not been propagated to the system\n");
    (void)HuxUninitializeInterrupts(handle);
    return occurred;
}
