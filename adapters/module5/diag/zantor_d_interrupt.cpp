// The 40-gigabit family's interrupt tests: the MSI test through the
// first vector's dynamic-control trigger (slot 23) and the MSI-X walk over
// the vectors' dynamic-control registers (slot 86), which this family does
// not offer as a supported test.
#include "zantor_d.h"

#include <algorithm>

#include "core/device_i.h"
#include "diag/brevdiag.h"
#include "diag/engines/brevengines.h"
#include "diag/engines/brevfamily.h"
#include "os/pci_i.h"

#include "zantor_i.h"

namespace zantor_d_interrupt {
namespace {

constexpr UINT32 kProgress = 0x100000u;
// 0x900000 is 0x800000 plus the kProgress bit 0x100000, so the two masks overlap in that bit.
constexpr UINT32 kErrors = 0x900000u;
// Goes through _BrevMakeCode before it is returned, unlike kFeatureNotSupported, which is returned
// as it stands.
constexpr HUX_STATUS kInterruptTestFailed = 0xC86B8002u;
constexpr HUX_STATUS kFeatureNotSupported = 0xC86A2026u;
// The first vector's cause (read clears), its dynamic control (1 enables,
// 5 enables and triggers), its link list and the other causes' enable; the
// other vectors' dynamic controls.
constexpr UINT32 kCause0 = 0x38780, kDynamicControl0 = 0x38480, kLinkList0 = 0x38800, kCauseEnable0 = 0x38400;
// Vector i has its register at 0x34800 + 4 * i, so vector 3 is at 0x3480C.
constexpr UINT32 kDynamicControl = 0x34800;
constexpr UINT32 kMessageData = 0xBEEF;

// The status of the read is dropped. The value starts at 0, so the result is defined even when the
// call stores nothing.
UINT32 Read(HUX_ADAPTER_HANDLE Handle, UINT32 Offset) {
    UINT32 value = 0;
    (void)HuxReadMacRegister32(Handle, Offset, &value);
    return value;
}

void Write(HUX_ADAPTER_HANDLE Handle, UINT32 Offset, UINT32 Value) {
    (void)HuxWriteMacRegister32(Handle, Offset, Value);
}

// The MSI interrupt on the first vector: the cause register must show the
// trigger and clear on reading.
bool RunMsi(HUX_ADAPTER_HANDLE Handle) {
    // The vector is enabled first, and then the link list and the other causes are cleared, so
    // that the software trigger below is the one cause expected to show up.
    Write(Handle, kDynamicControl0, 1);
    Write(Handle, kLinkList0, 0);
    Write(Handle, kCauseEnable0, 0);
    HuxDelayMilliseconds(10);
    // Enable and trigger go out in one write; the delay after it gives the hardware time to raise
    // the interrupt before the registers are judged.
    Write(Handle, kDynamicControl0, 5);
    HuxDelayMilliseconds(10);
    // The whole register has to read 0, the enable bit included. A leftover 1 fails just as a
    // leftover 5 does, since either means the hardware did not clear the control when it took the
    // trigger.
    if (Read(Handle, kDynamicControl0) != 0) {
        HuxMaskedDebugPrint(kErrors, "MSI Interrupt Test: Failed. PFINT_DYN_CTL0 register should be cleared by HW.\n");
        return false;
    }
    // Kept in a variable because the read clears the register: both bit tests must look at the
    // same value, and a second read would find the bits gone. A cause of 0x80000001 passes both
    // tests, while 0x00000001 shows an interrupt but not the expected cause and fails the second.
    const UINT32 cause = Read(Handle, kCause0);
    if ((cause & 1u) == 0) {
        HuxMaskedDebugPrint(kErrors, "MSI Interrupt Test: Failed. No interrupt was fired.\n");
        return false;
    }
    if ((cause & 0x80000000u) == 0) {
        HuxMaskedDebugPrint(kErrors, "MSI Interrupt Test: Failed. Unknown interrupt cause.\n");
        return false;
    }
    // This second read checks the clear-on-read behaviour. A new cause latched between the two
    // reads would fail the test too.
    if (Read(Handle, kCause0) != 0) {
        HuxMaskedDebugPrint(kErrors, "MSI Interrupt Test: Failed. PFINT_ICR0 register should be cleared after read.\n");
        return false;
    }
    return true;
}

} // namespace
} // namespace zantor_d_interrupt

namespace zantor_d_interrupt {
namespace {

// The first vector's cause read (and so cleared) before the reset.
void Quiet(HUX_ADAPTER_HANDLE Handle) { (void)Read(Handle, kCause0); }

// Readiness is judged from what the node holds, not from the status passed in. A capability offset
// of 0 means no capability, as offset 0 of PCI configuration space is the device's own header.
bool MsiReady(BREV_ADAPTER_NODE* Node, HUX_STATUS Status) {
    (void)Status;
    return Node->InterruptTest.MsiLandingWord != nullptr && Node->InterruptTest.MsiCapabilityOffset != 0;
}

// MSI switched on with the capability's message address and data pointed at
// the landing word, the first vector's interrupt fired, all put back.
HUX_STATUS Msi(BREV_ADAPTER_NODE* Node) {
    HUX_ADAPTER_HANDLE handle = Node->AdapterHandle;
    const BREV_INTERRUPT_TEST_STATE& state = Node->InterruptTest;
    // Starts as a failure and becomes success only when RunMsi passes, so the restore steps below
    // run the same way for both results.
    HUX_STATUS status = _BrevMakeCode(kInterruptTestFailed);
    // Filled by the first _BrevGenericSetMsiTypeInterrupts call and handed back to the second one,
    // whose FALSE asks for the restore. Both variables must stay untouched in between.
    UINT32 saved_msi = 0, saved_msix = 0;
    (void)_BrevGenericSetMsiTypeInterrupts(Node, TRUE, TRUE, &saved_msi, &saved_msix);
    // Configuration space is addressed here in 32-bit words. A capability at byte 0x50 gives 0x50
    // / 4 + 1 = 21, which is byte 0x54, the word right after the capability header.
    const UINT32 first = state.MsiCapabilityOffset / 4 + 1;
    // The order follows the MSI capability with a 64-bit address: address low, address high, then
    // data, in three words in a row.
    const UINT32 message[3] = {state.MsiLandingPhysicalLow, state.MsiLandingPhysicalHigh, kMessageData};
    UINT32 saved[3] = {};
    // Each word is read into saved before it is overwritten; swapping the two calls would save the
    // test's own values and lose the original message setup.
    for (UINT32 k = 0; k < 3; ++k) {
        (void)HuxReadPciConfig32(Node->DeviceLocation, first + k, &saved[k]);
        (void)HuxWritePciConfig32(Node->DeviceLocation, first + k, message[k]);
    }
    if (RunMsi(handle))
        status = HUX_SUCCESS;
    (void)_BrevGenericSetMsiTypeInterrupts(Node, TRUE, FALSE, &saved_msi, &saved_msix);
    // Runs after a failed trigger as well, so the capability does not keep pointing at the test's
    // landing word.
    for (UINT32 k = 0; k < 3; ++k)
        (void)HuxWritePciConfig32(Node->DeviceLocation, first + k, saved[k]);
    return status;
}

} // namespace
} // namespace zantor_d_interrupt

// The order of the steps lies in the shared AdapterInterruptTest; this routine supplies only the
// family's hooks and texts.
HUX_STATUS _BrevZantorTestAdapterInterrupt(BREV_ADAPTER_NODE* Node) {
    // Without an MSI capability and landing word the test fails.
    static constexpr brev::family::InterruptHooks kHooks = {
        .Entry = "Entering _BrevZantorTestAdapterInterrupt\n",
        .Quiet = zantor_d_interrupt::Quiet,
        .MsiReady = zantor_d_interrupt::MsiReady,
        .Msi = zantor_d_interrupt::Msi,
        .NoMsiMask = zantor_d_interrupt::kErrors,
        .NoMsi = "MSI test is unsupported.\n",
        .NoMsiFails = true,
    };
    return brev::family::AdapterInterruptTest(Node, kHooks);
}

// The walk saves the interrupt setup and the MSI-X table, switches the vectors off, goes through
// them one at a time and then restores everything. The steps after the walk undo those before it
// in reverse order, so a new setup step needs its counterpart there.
HUX_STATUS _BrevZantorTestAdapterMsiXInterrupts(BREV_ADAPTER_NODE* Node) {
    namespace local = zantor_d_interrupt;
    HUX_ADAPTER_HANDLE handle = Node->AdapterHandle;
    HuxMaskedDebugPrint(local::kProgress, "Entering %s\n", "_BrevZantorTestAdapterMsiXInterrupts");
    HuxMaskedDebugPrint(local::kProgress, "Resetting Adapter to put into known state.\n");
    (void)HuxResetAdapter(handle);
    // Allocated before the interrupt capabilities are set up, so the early return on failure has
    // nothing to release.
    auto* saved = static_cast<UINT32*>(HUX_ALLOC(brev::family::kMsixSaveBytes));
    if (saved == nullptr) {
        HuxMaskedDebugPrint(local::kErrors, "Could not allocate memory to save current MSI-X table\n");
        return _BrevMakeCode(local::kInterruptTestFailed);
    }
    // kMsixSaveBytes counts bytes while the buffer holds 32-bit words, hence the division by 4.
    std::fill(saved, saved + brev::family::kMsixSaveBytes / 4, 0u);
    (void)BrevSetExtendedInterruptCapabilities(Node);
    const BREV_INTERRUPT_TEST_STATE& state = Node->InterruptTest;
    // Without vectors the walk is skipped, but control still reaches the release of the buffer and
    // the capabilities at the end.
    if (state.MsixVectors == nullptr || state.MsixVectorCount == 0) {
        HuxMaskedDebugPrint(local::kErrors, "No MSIx vectors defined in PCI config space\n");
    } else {
        UINT32 saved_msi = 0, saved_msix = 0;
        (void)_BrevGenericSetMsiTypeInterrupts(Node, FALSE, TRUE, &saved_msi, &saved_msix);
        UINT32 control = 0;
        (void)HuxReadPciConfig32(Node->DeviceLocation, state.MsixCapabilityOffset / 4, &control);
        // The upper half of this word is the MSI-X message control, whose low 11 bits hold the
        // table size minus one. A value of 0x003F0011 gives 0x3F + 1 = 64 entries.
        const UINT32 table = ((control >> 16) & 0x7FFu) + 1;
        // The smaller count keeps the index inside both the node's vector list and the device's
        // table. With 16 listed vectors and 64 table entries, 16 are walked.
        const UINT32 vectors = std::min(state.MsixVectorCount, table);
        HuxMaskedDebugPrint(local::kProgress, "%d MSIx vectors enabled by PCI-E 0x72 (EEPROM word 0x16)\n", vectors);
        // TRUE saves the table into the buffer and sets up the test's entries; the later call with
        // FALSE writes the saved table back, so the buffer must live until then.
        _BrevGenericSetupAndRestoreMsix(Node, saved, TRUE);
        local::Write(handle, local::kLinkList0, 0);
        local::Write(handle, local::kCauseEnable0, 0);
        // Covers the whole table and not just the walked vectors, so an entry beyond the walk
        // cannot fire during it.
        for (UINT32 i = 0; i < table; ++i)
            local::Write(handle, local::kDynamicControl + 4 * i, 0);
        HuxDelayMilliseconds(10);
        // The landing words are zeroed after the delay, so a message still under way when the
        // vectors were switched off is wiped as well.
        for (UINT32 i = 0; i < vectors; ++i)
            (void)HuxKMemset(state.MsixVectors[i].LandingWord, 0, 4);
        for (UINT32 i = 0; i < vectors; ++i) {
            const BREV_MSIX_VECTOR& vector = state.MsixVectors[i];
            const UINT32 reg = local::kDynamicControl + 4 * i;
            local::Write(handle, reg, 0);
            if (brev::family::LandingWord(vector) != vector.MessageData) {
                HuxMaskedDebugPrint(local::kErrors,
                                    " MSI-X Interrupt Test: Failed. Message received while interrupts disabled\n");
                continue;
            }
            (void)HuxKMemset(vector.LandingWord, 0, 4);
            local::Write(handle, reg, 0);
            HuxDelayMilliseconds(10);
            if ((local::Read(handle, reg) & 1u) != 0) {
                HuxMaskedDebugPrint(local::kErrors, " MSI-X Interrupt Test: Failed. Interrupt %d not received.\n", i);
                break;
            }
            const UINT32 word = brev::family::LandingWord(vector);
            if (brev::family::MessageArrived(vector, word)) {
                HuxMaskedDebugPrint(local::kErrors,
                                    " MSI-X Interrupt Test: Failed. Message Received/Expected %4.4X/%4.4X\n", word,
                                    local::kMessageData);
                break;
            }
        }
        // The table goes back before the interrupt type, the reverse of the setup order, and both
        // come before the buffer is freed.
        _BrevGenericSetupAndRestoreMsix(Node, saved, FALSE);
        (void)_BrevGenericSetMsiTypeInterrupts(Node, FALSE, FALSE, &saved_msi, &saved_msix);
    }
    // The buffer and the capabilities are released only here because state refers to the node's
    // own record and its vector list is in use up to the end of the walk.
    HUX_FREE(saved);
    _BrevFreeExtendedInterruptCapabilities(Node);
    // The family offers no MSI-X test: the walk's outcome is not an answer.
    return local::kFeatureNotSupported;
}
