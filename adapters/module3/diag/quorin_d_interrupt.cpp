// The 10-gigabit family's interrupt tests: the causes as MSI messages
// through the framework's MSI test (slot 23), and the MSI-X tests of the
// first and the later generations, which point every vector at a landing
// word, fire each vector through EICS and check its message, then run the
// causes again with auto-clear (slot 86).
#include "quorin_d.h"

#include <algorithm>

#include "core/device_i.h"
#include "diag/brevdiag.h"
#include "diag/engines/brevengines.h"
#include "diag/engines/brevfamily.h"
#include "os/pci_i.h"
#include "quorin_i.h"

using namespace hux_quorin;

namespace quorin_d_interrupt {

// Fires interrupt causes from software and checks that the matching messages reach host memory.
// The framework's drivers call back into this code: one hook runs the MSI test, the other picks an
// MSI-X test by MAC type, and both set GPIE before the run and clear the bits after it. The MSI-X
// tests save the vector table, point the entries at landing words, write each vector's cause to
// EICS and compare the landing word with the complement of that cause. They then require the low
// half of EICR to be empty, which shows that auto-clear worked, and put the table back.
constexpr UINT32 kProgressMask = 0x100000;
constexpr UINT32 kFailureMask = 0x900000;

constexpr UINT32 kEicr = 0x00800, kEics = 0x00808, kEiac = 0x00810, kEims = 0x00880, kEimc = 0x00888;
constexpr UINT32 kGpie = 0x00898, kIvar = 0x00900, kPbacl = 0x11068;
constexpr UINT32 kGpieMsiBit = 0x40000000u;
constexpr UINT32 kGpieMsix = 0xC0000010u;
// An MSI-X table entry is 16 bytes, four dwords, so the byte size divided by 16 is the number of
// entries that fit in the save area.
constexpr UINT32 kSaveEntries = brev::family::kMsixSaveBytes / 16;

HUX_STATUS Failure() { return _BrevMakeCode(BREV_INTERRUPT_TEST_FAILED); }

// Yields 0 when the register read leaves value untouched, as the access status is dropped.
UINT32 Read(HUX_ADAPTER_HANDLE Handle, UINT32 Offset) {
    UINT32 value = 0;
    (void)HuxReadMacRegister32(Handle, Offset, &value);
    return value;
}

void Write(HUX_ADAPTER_HANDLE Handle, UINT32 Offset, UINT32 Value) {
    (void)HuxWriteMacRegister32(Handle, Offset, Value);
}

// For setup registers that are written in a row, with a microsecond for each write to settle.
void WriteAndWait(HUX_ADAPTER_HANDLE Handle, UINT32 Offset, UINT32 Value) {
    Write(Handle, Offset, Value);
    HuxDelayMicroseconds(1);
}

// A vector's message arrived when its word is the complement of its cause.
bool CheckMessage(const BREV_MSIX_VECTOR& Vector) {
    // Read once, so the comparison and the log line show the same value even if a message lands in
    // between. A vector with cause 0x4 expects 0xFFFFFFFB.
    const UINT32 word = brev::family::LandingWord(Vector);
    if (brev::family::MessageArrived(Vector, word)) {
        HuxMaskedDebugPrint(kProgressMask, " MSI-X Interrupt Test: OK. Message Received/Expected %8.8X/%8.8X\n", word,
                            ~Vector.CauseBit);
        return true;
    }
    HuxMaskedDebugPrint(kFailureMask, " MSI-X Interrupt Test: Failed. Message Received/Expected %8.8X/%8.8X\n", word,
                        ~Vector.CauseBit);
    return false;
}

// Config space is read by dword, so the byte offset is divided by 4: a capability at 0x70 is dword
// 0x1C. The message control word is the upper half of the result, and the capability ID and next
// pointer are the lower half.
UINT32 MessageControl(BREV_ADAPTER_NODE* Node) {
    UINT32 control = 0;
    (void)HuxReadPciConfig32(Node->DeviceLocation, Node->InterruptTest.MsixCapabilityOffset / 4, &control);
    return control;
}

// Joins the causes into one mask for the enable and auto-clear registers; causes 0x1, 0x2 and 0x4
// give 0x7, and a count of 0 gives 0.
UINT32 AllCauses(const BREV_INTERRUPT_TEST_STATE& State, UINT32 Count) {
    UINT32 all = 0;
    for (UINT32 i = 0; i < Count; ++i)
        all |= State.MsixVectors[i].CauseBit;
    return all;
}

// Overwrites old messages so that a later check can pass only on a new one. The byte is repeated
// over the word, so 0x55 gives 0x55555555.
void FillLandingWords(const BREV_INTERRUPT_TEST_STATE& State, UINT32 Count, UINT32 Byte) {
    for (UINT32 i = 0; i < Count; ++i)
        (void)HuxKMemset(State.MsixVectors[i].LandingWord, Byte, 4);
}

} // namespace quorin_d_interrupt

// Fills the caller's 32 flags, one per EICR bit, and returns the MAC type. Bits 0 to 19 and bit 30
// are marked, 20 to 29 are not, and bit 31 depends on the generation.
UINT32 _BrevQuorinDetermineInterruptBits(BREV_ADAPTER_NODE* Node, UINT8* Flags) {
    const UINT32 mac = static_cast<UINT32>(HuxGetMacType(Node->AdapterHandle));
    for (UINT32 b = 0; b < 32; ++b)
        Flags[b] = b < 20 || b == 30 ? 1 : 0;
    Flags[31] = mac < kMacHalbrine ? 1 : 0;
    return mac;
}

// Masks every cause, waits 10 ms for interrupts already under way, then reads EICR. The value is
// thrown away, so the read is there for its effect on the register.
void _BrevQuorinClearInterruptMask(HUX_ADAPTER_HANDLE Adapter) {
    quorin_d_interrupt::Write(Adapter, quorin_d_interrupt::kEimc, 0xFFFFFFFFu);
    HuxDelayMilliseconds(10);
    (void)quorin_d_interrupt::Read(Adapter, quorin_d_interrupt::kEicr);
}

// TRUE saves the table and sets up the test entries, FALSE puts the saved ones back. Without a
// node, a save area or vector records it does nothing.
void _BrevQuorinSetupAndRestoreMsix(BREV_ADAPTER_NODE* Node, UINT32* Saved, BOOLEAN Save) {
    // The saved table holds 128 entries.
    if (Node == nullptr || Saved == nullptr || Node->InterruptTest.MsixVectors == nullptr)
        return;
    _BrevSetupAndRestoreMsixEntries(Node, Saved, Save, quorin_d_interrupt::kSaveEntries);
}

namespace quorin_d_interrupt {

// The causes as MSI messages, GPIE's MSI bit set around the run.
HUX_STATUS RunMsi(BREV_ADAPTER_NODE* Node) {
    HUX_ADAPTER_HANDLE handle = Node->AdapterHandle;
    UINT8 flags[32] = {};
    (void)_BrevQuorinDetermineInterruptBits(Node, flags);
    // Adds the MSI bit by read-modify-write, so the other GPIE bits stay as they were.
    Write(handle, kGpie, Read(handle, kGpie) | kGpieMsiBit);
    const HUX_STATUS status = _BrevGenericTestMsiInterrupts(Node, kEicr, kEics, kEimc, kEims, flags);
    // GPIE is read again instead of being restored from a copy, so other bits that changed during
    // the run are kept.
    Write(handle, kGpie, Read(handle, kGpie) & ~kGpieMsiBit);
    return status;
}

// The MSI-X test of the controller's generation, GPIE in MSI-X mode around
// it.
HUX_STATUS RunMsix(BREV_ADAPTER_NODE* Node) {
    HUX_ADAPTER_HANDLE handle = Node->AdapterHandle;
    Write(handle, kGpie, Read(handle, kGpie) | kGpieMsix);
    const HUX_MAC_TYPE mac = HuxGetMacType(handle);
    // Stays in place for MAC types below the first generation handled here, which have no MSI-X
    // test to run.
    HUX_STATUS status = HUX_FEATURE_NOT_SUPPORTED;
    if (mac == kMacGesmaro)
        status = _BrevGesmaroTestMsiXInterrupts(Node);
    else if (mac > kMacGesmaro)
        status = _BrevHalbrineTestMsiXInterrupts(Node);
    // The mask is the complement of the MSI-X bits, so bits 31, 30 and 4 are cleared and the rest
    // are left alone.
    Write(handle, kGpie, Read(handle, kGpie) & 0x3FFFFFEFu);
    return status;
}

} // namespace quorin_d_interrupt

HUX_STATUS _BrevQuorinTestAdapterInterrupt(BREV_ADAPTER_NODE* Node) {
    // The handle is checked here because the hooks use it without a test of their own.
    if (Node == nullptr || Node->AdapterHandle == nullptr)
        return HUX_INVALID_PARAMETER;
    // Without an MSI landing word the test passes untested.
    static constexpr brev::family::InterruptHooks kHooks = {
        .Quiet = _BrevQuorinClearInterruptMask,
        .Msi = quorin_d_interrupt::RunMsi,
        .NoMsi = "MSI test is unsupported.\n",
    };
    return brev::family::AdapterInterruptTest(Node, kHooks);
}

HUX_STATUS _BrevHalbrineTestMsiXInterrupts(BREV_ADAPTER_NODE* Node) {
    HUX_ADAPTER_HANDLE handle = Node->AdapterHandle;
    const BREV_INTERRUPT_TEST_STATE& state = Node->InterruptTest;
    const HUX_STATUS failure = quorin_d_interrupt::Failure();
    HuxMaskedDebugPrint(quorin_d_interrupt::kProgressMask, "Entering 10 Gigabit MSI-X Interrupt Test\n");
    brev::family::MsixSave save(Node);
    // Leaves before this function has changed any register or table entry, so there is nothing to
    // undo.
    if (!save.Ready())
        return failure;
    UINT32* saved = save.Table();
    // The table size field holds the number of entries less one: 0x3F means 64. The smaller of
    // that and the number of vector records is used, so the loops stay inside both the hardware
    // table and the records.
    const UINT32 vectors =
        std::min(state.MsixVectorCount, ((quorin_d_interrupt::MessageControl(Node) >> 16) & 0x7FFu) + 1);
    HuxMaskedDebugPrint(quorin_d_interrupt::kProgressMask, "%d MSIx vectors enabled by PCI-E 0x72 (EEPROM word 0x16)\n",
                        vectors);
    quorin_d_interrupt::WriteAndWait(handle, quorin_d_interrupt::kEims, 0);
    quorin_d_interrupt::WriteAndWait(handle, quorin_d_interrupt::kEimc, 0);
    quorin_d_interrupt::WriteAndWait(handle, quorin_d_interrupt::kEiac, 0);
    (void)quorin_d_interrupt::Read(handle, quorin_d_interrupt::kEicr);
    quorin_d_interrupt::Write(handle, quorin_d_interrupt::kGpie, quorin_d_interrupt::kGpieMsix);
    // Must come before any cause is fired, because the entries have to point at the landing words
    // by then.
    _BrevQuorinSetupAndRestoreMsix(Node, saved, TRUE);

    const UINT32 all = quorin_d_interrupt::AllCauses(state, vectors);
    quorin_d_interrupt::FillLandingWords(state, vectors, 0);
    quorin_d_interrupt::Write(handle, quorin_d_interrupt::kEims, all);
    HuxMaskedDebugPrint(quorin_d_interrupt::kProgressMask, "Starting MSIx auto-clear test\n");
    // A pattern other than the zeros written before, so a word that got no message shows up as
    // 0x55555555 in the log.
    quorin_d_interrupt::FillLandingWords(state, vectors, 0x55);
    quorin_d_interrupt::Write(handle, quorin_d_interrupt::kEiac, all);

    // Counts the vectors passed in a row from the first; the loop stops at a failure, so it equals
    // the vector count only if all of them passed.
    UINT32 passed = 0;
    for (UINT32 i = 0; i < vectors; ++i) {
        const BREV_MSIX_VECTOR& vector = state.MsixVectors[i];
        // Dword index of the entry's vector control field, 12 bytes into the 16-byte entry: vector
        // 2 gives 44 / 4 = 11.
        const UINT32 control = (16 * i + 12) / 4;
        HuxMaskedDebugPrint(quorin_d_interrupt::kProgressMask, " Setting bit 0=1 in MSIx Vector control for DWORD %d\n",
                            control);
        (void)HuxWriteMsixMemory32(handle, control, 1);
        UINT32 readback = 0;
        (void)HuxReadMsixMemory32(handle, control, &readback);
        HuxMaskedDebugPrint(quorin_d_interrupt::kProgressMask, " Reading vector control DWORD %d = 0x%08x\n", control,
                            readback);
        HuxMaskedDebugPrint(quorin_d_interrupt::kProgressMask,
                            " Triggering interrupt vector by writing 0x%08x to EICS (0x%08x)\n", vector.CauseBit,
                            quorin_d_interrupt::kEics);
        // The cause is fired while the vector is masked, so its message is held pending, which the
        // PBACL line in the log lets a reader look at.
        quorin_d_interrupt::Write(handle, quorin_d_interrupt::kEics, vector.CauseBit);
        HuxDelayMicroseconds(500);
        HuxMaskedDebugPrint(quorin_d_interrupt::kProgressMask, " Reading PBACL = 0x%08x\n",
                            quorin_d_interrupt::Read(handle, quorin_d_interrupt::kPbacl));
        HuxMaskedDebugPrint(quorin_d_interrupt::kProgressMask, " Setting bit 0=0 in MSIx Vector control for DWORD %d\n",
                            control);
        (void)HuxWriteMsixMemory32(handle, control, 0);
        // Unmasking the vector releases the pending message, and the wait gives it time to reach
        // memory before the landing word is checked.
        HuxDelayMilliseconds(10);
        if (quorin_d_interrupt::CheckMessage(vector)) {
            passed = i + 1;
            continue;
        }
        HuxMaskedDebugPrint(quorin_d_interrupt::kFailureMask, " MSI-X PCI-E message control word 0x%08x\n",
                            quorin_d_interrupt::MessageControl(Node));
        // Logs all four dwords of the failing entry, address low, address high, data and control,
        // before the loop is left.
        for (UINT32 k = 0; k < 4; ++k) {
            UINT32 dword = 0;
            (void)HuxReadMsixMemory32(handle, 4 * i + k, &dword);
            HuxMaskedDebugPrint(quorin_d_interrupt::kFailureMask, " MSIx Table[%d] DWORD%d = 0x%08x\n", i, k, dword);
        }
        HuxMaskedDebugPrint(quorin_d_interrupt::kFailureMask, " PBACL (0x5b68) = 0x%08x\n",
                            quorin_d_interrupt::Read(handle, quorin_d_interrupt::kPbacl));
        break;
    }
    if (vectors == 0) {
        quorin_d_interrupt::Write(handle, quorin_d_interrupt::kEims, 0);
        HuxMaskedDebugPrint(quorin_d_interrupt::kProgressMask, "Starting MSIx auto-clear test\n");
        quorin_d_interrupt::Write(handle, quorin_d_interrupt::kEiac, 0);
    }
    // With auto-clear on, sending a message should have cleared its cause, so any of the low 16
    // bits still set here is a failure even if each message arrived.
    const UINT32 eicr = quorin_d_interrupt::Read(handle, quorin_d_interrupt::kEicr);
    HUX_STATUS status = HUX_SUCCESS;
    if ((eicr & 0xFFFFu) != 0 || passed != vectors) {
        HuxMaskedDebugPrint(quorin_d_interrupt::kFailureMask, "MSI-X Interrupt Test:  Failed Auto-Clear test.");
        HuxMaskedDebugPrint(quorin_d_interrupt::kFailureMask,
                            "Vectors test %d out of %d. InterruptRegister = 0x%08x (should be 0).", passed, vectors,
                            eicr);
        status = failure;
    }

    // Every cause is masked before the table goes back, so no interrupt is raised through an entry
    // that is only half restored.
    _BrevQuorinClearInterruptMask(handle);
    save.SwitchBack();
    quorin_d_interrupt::Write(handle, quorin_d_interrupt::kEims, 0);
    quorin_d_interrupt::Write(handle, quorin_d_interrupt::kEimc, 0);
    (void)quorin_d_interrupt::Read(handle, quorin_d_interrupt::kEicr);
    // Still reads the save area, so the save object has to outlive this call.
    _BrevQuorinSetupAndRestoreMsix(Node, saved, FALSE);
    return status;
}

// Tests in two passes, first with auto-clear off to see each cause in EICR, then with it on to see
// the causes vanish. Unlike the later generations' test, it saves, programs and restores the table
// entries itself, dword by dword.
HUX_STATUS _BrevGesmaroTestMsiXInterrupts(BREV_ADAPTER_NODE* Node) {
    HUX_ADAPTER_HANDLE handle = Node->AdapterHandle;
    const BREV_INTERRUPT_TEST_STATE& state = Node->InterruptTest;
    const HUX_STATUS failure = quorin_d_interrupt::Failure();
    HuxMaskedDebugPrint(quorin_d_interrupt::kProgressMask, "Entering 10 Gigabit MSI-X Interrupt Test\n");
    brev::family::MsixSave save(Node);
    if (!save.Ready())
        return failure;
    UINT32* saved = save.Table();
    for (UINT32 reg :
         {quorin_d_interrupt::kEicr, quorin_d_interrupt::kEims, quorin_d_interrupt::kEimc, quorin_d_interrupt::kEiac})
        quorin_d_interrupt::WriteAndWait(handle, reg, 0);
    // Caps the count at the rows of the save area, since the loop below stores four dwords per
    // vector at index 4 * i; vector 127 ends at index 511.
    const UINT32 vectors = std::min(state.MsixVectorCount, quorin_d_interrupt::kSaveEntries);
    // The table saved and programmed here, in the same layout.
    for (UINT32 i = 0; i < vectors; ++i) {
        for (UINT32 word = 0; word < 4; ++word) {
            (void)HuxReadMsixMemory32(handle, 4 * i + word, &saved[4 * i + word]);
            HuxDelayMicroseconds(1);
        }
    }
    for (UINT32 i = 0; i < vectors; ++i) {
        const BREV_MSIX_VECTOR& vector = state.MsixVectors[i];
        // In table order: address low, address high, data and vector control. The 0 in the last
        // one leaves the vector unmasked, so a message goes out as soon as its cause fires.
        const UINT32 words[4] = {vector.MessageAddressLow, vector.MessageAddressHigh, vector.MessageData, 0};
        for (UINT32 word = 0; word < 4; ++word) {
            (void)HuxWriteMsixMemory32(handle, 4 * i + word, words[word]);
            HuxDelayMicroseconds(1);
        }
    }
    // The landing words are cleared before EIMS enables the causes, so a message that arrives
    // early is not wiped out.
    quorin_d_interrupt::FillLandingWords(state, vectors, 0);
    const UINT32 all = quorin_d_interrupt::AllCauses(state, vectors);
    quorin_d_interrupt::Write(handle, quorin_d_interrupt::kEims, all);

    bool ok = true;
    // Pass 1: each vector's cause in EICR and its message.
    for (UINT32 i = 0; i < vectors && ok; ++i) {
        const BREV_MSIX_VECTOR& vector = state.MsixVectors[i];
        HuxMaskedDebugPrint(quorin_d_interrupt::kProgressMask, "Entry %d VirtAddr = 0x%08x, PHYS = 0x%08x\n", i,
                            static_cast<UINT32>(reinterpret_cast<UINTN>(vector.LandingWord)), vector.MessageAddressLow);
        HuxMaskedDebugPrint(quorin_d_interrupt::kProgressMask,
                            " MSI-X Interrupt Test: Pass %d, Setting EICS for bit %x\n", i, vector.CauseBit);
        quorin_d_interrupt::Write(handle, quorin_d_interrupt::kEics, vector.CauseBit);
        HuxDelayMicroseconds(50);
        // EIAC was set to 0 above, so the cause is still in EICR after the message went out; this
        // pass depends on that.
        const UINT32 eicr = quorin_d_interrupt::Read(handle, quorin_d_interrupt::kEicr);
        HuxMaskedDebugPrint(quorin_d_interrupt::kProgressMask,
                            " MSI-X Interrupt Test: Pass %d, Read EICR: 0x%x = 0x%x\n", i, quorin_d_interrupt::kEicr,
                            eicr);
        // The message is checked only if the cause was seen, so the log tells a cause that was not
        // raised from a message that did not arrive.
        if ((eicr & vector.CauseBit) != 0) {
            ok = quorin_d_interrupt::CheckMessage(vector);
        } else {
            HuxMaskedDebugPrint(quorin_d_interrupt::kFailureMask,
                                " MSI-X Interrupt Test: Failed. EICR is %8.8X but Expected %8.8X\n", eicr,
                                vector.CauseBit);
            ok = false;
        }
    }
    // Assumes failure, and only a complete auto-clear pass changes it to success.
    HUX_STATUS status = failure;
    if (ok) {
        // The auto-clear pass.
        HuxMaskedDebugPrint(quorin_d_interrupt::kProgressMask, "Starting auto-clear test\n");
        // The first pass left the right message in each word, so without this the second pass
        // would succeed on old data.
        quorin_d_interrupt::FillLandingWords(state, vectors, 0);
        // Auto-clear is switched on for all tested causes before the first one is fired again.
        quorin_d_interrupt::Write(handle, quorin_d_interrupt::kEiac, all);
        UINT32 passed = 0;
        for (UINT32 i = 0; i < vectors; ++i) {
            quorin_d_interrupt::Write(handle, quorin_d_interrupt::kEics, state.MsixVectors[i].CauseBit);
            HuxDelayMicroseconds(50);
            if (!quorin_d_interrupt::CheckMessage(state.MsixVectors[i]))
                break;
            passed = i + 1;
        }
        // Read once after the loop and not per vector, so one leftover cause from any of them is
        // enough to fail the pass.
        const UINT32 eicr = quorin_d_interrupt::Read(handle, quorin_d_interrupt::kEicr);
        if ((eicr & 0xFFFFu) == 0 && passed == vectors)
            status = HUX_SUCCESS;
        else
            HuxMaskedDebugPrint(quorin_d_interrupt::kFailureMask, "MSI-X Interrupt Test:  Failed Auto-Clear test.");
    }

    (void)HuxSetInterrupts(handle, FALSE);
    // Lets messages in flight finish after interrupts are turned off and before the vectors and
    // the table change.
    HuxDelayMicroseconds(1000);
    save.SwitchBack();
    // Vector control goes back first, so an entry that was saved masked is masked again before its
    // address and data change.
    static constexpr UINT32 kOrder[] = {3, 0, 1, 2};
    for (UINT32 k = 0; k < vectors; ++k) {
        // One IVAR register is cleared per vector, at four-byte steps: k = 2 writes 0x908.
        quorin_d_interrupt::WriteAndWait(handle, quorin_d_interrupt::kIvar + 4 * k, 0);
        for (UINT32 word : kOrder) {
            (void)HuxWriteMsixMemory32(handle, 4 * k + word, saved[4 * k + word]);
            HuxDelayMicroseconds(1);
        }
    }
    return status;
}

HUX_STATUS _BrevQuorinTestMsiXInterrupts(BREV_ADAPTER_NODE* Node) {
    if (Node == nullptr || Node->AdapterHandle == nullptr)
        return HUX_INVALID_PARAMETER;
    // Without vector records the adapter does not support the test; the
    // adapter is left running.
    static constexpr brev::family::MsixHooks kHooks = {.Run = quorin_d_interrupt::RunMsix};
    return brev::family::MsixTest(Node, kHooks);
}
