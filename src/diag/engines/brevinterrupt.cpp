// The generic pieces of the interrupt tests: the node's MSI-X vectors and
// landing pages, the switch between MSI and MSI-X in configuration space
// with its restore, the MSI-X table pointed at the landing words and put
// back, and the MSI test that raises each listed cause and looks for it in
// the cause register and for the MSI message in memory. The family tests
// give the register offsets and the causes; nothing here knows a controller.
#include "brevengines.h"
#include "core/device_i.h"
#include "os/pci_i.h"

namespace {

constexpr UINT32 kProgressMask = 0x100000;
constexpr UINT32 kFailureMask = 0x900000;
// The Message Control field is the upper half of a capability's first dword. MSI Enable, its bit
// 0, therefore sits at bit 16 of the dword, and MSI-X Enable, its bit 15, sits at bit 31.
constexpr UINT32 kMsiEnable = 0x00010000;
constexpr UINT32 kMsixEnable = 0x80000000;
// One page holds the landing words of all vectors: at most 32 vectors of 4 bytes each, which is
// 128 bytes.
constexpr UINT32 kLandingPageBytes = 4096;
constexpr UINT32 kControlWriteAttempts = 5;
// Sixteen bits wide, like the data field of an MSI message, and non-zero, so that it differs from
// a cleared landing word.
constexpr UINT16 kMsiTestData = 0xBEEF;

HUX_DEVICE_LOCATION Location(BREV_ADAPTER_NODE* Node) { return Node->DeviceLocation; }

// Writes a capability's control dword and reads it back, up to five times;
// a dword that never reads back stays as the last write left it.
void WriteControlDword(BREV_ADAPTER_NODE* Node, UINT32 CapabilityOffset, UINT32 Value, int Site) {
    // Configuration space is addressed here by dword index, so a capability at byte offset 0x50
    // becomes index 0x14.
    const UINT32 index = CapabilityOffset / 4;
    for (UINT32 attempt = 0; attempt < kControlWriteAttempts; ++attempt) {
        (void)HuxWritePciConfig32(Location(Node), index, Value);
        UINT32 back = 0;
        (void)HuxReadPciConfig32(Location(Node), index, &back);
        // The whole dword is compared, not only the enable bit. A Value that differs from the
        // device in a read-only bit would use up all five attempts, so callers build Value from a
        // fresh read or from a saved dword.
        if (back == Value)
            return;
        HuxMaskedDebugPrint(kProgressMask, " MsgControl word didnt write line %d attempt %d, trying again\n", Site,
                            attempt);
        // The wait follows the last attempt too, so a dword that never matches costs at least 50
        // ms. The caller gets no status and goes on as if the write had worked.
        HuxDelayMilliseconds(10);
    }
}

UINT32 ReadControlDword(BREV_ADAPTER_NODE* Node, UINT32 CapabilityOffset) {
    // The read's status is dropped, so zero is returned if the read stores nothing.
    UINT32 value = 0;
    (void)HuxReadPciConfig32(Location(Node), CapabilityOffset / 4, &value);
    return value;
}

// Saves a capability's control dword and writes it with Bits set or cleared.
void ChangeControlDword(BREV_ADAPTER_NODE* Node, UINT32 CapabilityOffset, UINT32 Bits, bool Enable, UINT32* Saved,
                        int Site) {
    const UINT32 control = ReadControlDword(Node, CapabilityOffset);
    // The dword is saved before the change, because this is the value a later restore writes back.
    // Callers with no need to restore may pass null.
    if (Saved != nullptr)
        *Saved = control;
    // Only the enable bit changes and the rest of the dword is kept. For example 0x00807005 with
    // kMsiEnable becomes 0x00817005, and clearing the bit gives 0x00807005 again.
    WriteControlDword(Node, CapabilityOffset, Enable ? control | Bits : control & ~Bits, Site);
}

// Value & (Value - 1) removes the lowest set bit, so the loop runs once per set bit: 1011 goes to
// 1010, 1000 and 0, giving 3. Zero gives 0.
UINT32 BitCount(UINT32 Value) {
    UINT32 count = 0;
    for (; Value != 0; Value &= Value - 1)
        ++count;
    return count;
}

} // namespace

// ---- the node's interrupt-test records ---------------------------------------------------------

void _BrevFreeExtendedInterruptCapabilities(BREV_ADAPTER_NODE* Node) {
    if (Node == nullptr)
        return;
    BREV_INTERRUPT_TEST_STATE& state = Node->InterruptTest;
    // The vectors' landing words share one page, which vector 0's starts.
    if (state.MsixVectors != nullptr) {
        // The page must be freed before the array, since vector 0 in that array holds the only
        // pointer to its start. The other vectors point inside the page and must not be freed
        // themselves.
        if (state.MsixVectorCount != 0 && state.MsixVectors[0].LandingWord != nullptr)
            _HuxFreeDeviceDmaMemory(Node->AdapterHandle, state.MsixVectors[0].LandingWord, __FILE__, __LINE__);
        HUX_FREE(state.MsixVectors);
    }
    if (state.MsiLandingWord != nullptr)
        _HuxFreeDeviceDmaMemory(Node->AdapterHandle, state.MsiLandingWord, __FILE__, __LINE__);
    // Clearing the record makes a second call harmless and sets both capability offsets to zero,
    // which the other functions take to mean that the capability is absent.
    state = BREV_INTERRUPT_TEST_STATE{};
}

// Success does not mean that both kinds of interrupt are usable. A missing capability or a failed
// allocation only leaves its fields zero or null, so users of the record have to check those
// fields.
HUX_STATUS BrevSetExtendedInterruptCapabilities(BREV_ADAPTER_NODE* Node) {
    if (Node == nullptr)
        return HUX_INVALID_PARAMETER;
    HUX_ADAPTER_HANDLE handle = Node->AdapterHandle;
    // Records of an earlier run are not leaked.
    _BrevFreeExtendedInterruptCapabilities(Node);
    BREV_INTERRUPT_TEST_STATE& state = Node->InterruptTest;

    UINT32 vector_mask = 0;
    HUX_PHYSICAL_ADDRESS table_bar = 0;
    UINT32 table_offset = 0;
    UINT32 capability = 0;
    BOOLEAN present = FALSE;
    if (HuxGetMsiXCapabilities(handle, &vector_mask, &table_bar, &table_offset, &capability, &present) == 0 &&
        present) {
        // The offset is kept even if the allocations below fail, so switching between MSI and
        // MSI-X still works without vectors.
        state.MsixCapabilityOffset = capability;
        const UINT32 count = BitCount(vector_mask);
        if (count != 0) {
            auto* vectors = static_cast<BREV_MSIX_VECTOR*>(HUX_ALLOC(sizeof(BREV_MSIX_VECTOR) * count));
            UINT64 physical = 0;
            // The page is requested only once the array exists, so a null page stands for either
            // failure and a single test below covers both.
            auto* page = vectors == nullptr
                             ? nullptr
                             : static_cast<UINT8*>(_HuxAllocateDeviceDmaMemory(
                                   handle, kLandingPageBytes, kLandingPageBytes, &physical, __FILE__, __LINE__));
            if (page == nullptr) {
                if (vectors != nullptr)
                    HUX_FREE(vectors);
            } else {
                UINT32 k = 0;
                // Bits are visited from low to high while k counts only the set ones, so the
                // records stay dense. A mask of 0x5 gives vectors[0] cause bit 0x1 and the word at
                // page + 0, and vectors[1] cause bit 0x4 and the word at page + 4.
                for (UINT32 b = 0; b < 32; ++b) {
                    if ((vector_mask >> b & 1u) == 0)
                        continue;
                    BREV_MSIX_VECTOR& vector = vectors[k];
                    // This must name the same word as LandingWord below, since the device writes
                    // through this address and the test reads through the pointer. With physical
                    // 0x123456000 and k = 2 the low half is 0x23456008 and the high half is 1.
                    const UINT64 address = physical + 4ull * k;
                    vector.MessageAddressLow = static_cast<UINT32>(address);
                    vector.MessageAddressHigh = static_cast<UINT32>(address >> 32);
                    vector.LandingWord = reinterpret_cast<UINT32*>(page + 4 * k);
                    vector.CauseBit = 1u << b;
                    // The complement of a single bit is never zero and differs for each vector, so
                    // it can be told from a cleared landing word. Cause bit 0x4 gives 0xFFFFFFFB.
                    vector.MessageData = ~vector.CauseBit;
                    ++k;
                }
                // The pointer and count are stored together once all records are filled. After a
                // failed allocation they stay null and zero.
                state.MsixVectors = vectors;
                state.MsixVectorCount = count;
            }
        }
    }

    UINT32 msi_offset = 0;
    BOOLEAN msi_present = FALSE;
    if (HuxGetMsiCapabilities(handle, &msi_offset, &msi_present) == 0 && msi_present) {
        state.MsiCapabilityOffset = msi_offset;
        UINT64 physical = 0;
        void* page =
            _HuxAllocateDeviceDmaMemory(handle, kLandingPageBytes, kLandingPageBytes, &physical, __FILE__, __LINE__);
        // Without a page the landing pointer stays null, which the MSI test checks before it
        // clears or reads the word.
        if (page != nullptr) {
            state.MsiLandingWord = static_cast<UINT32*>(page);
            state.MsiLandingPhysicalLow = static_cast<UINT32>(physical);
            state.MsiLandingPhysicalHigh = static_cast<UINT32>(physical >> 32);
        }
    }
    return HUX_SUCCESS;
}

// ---- MSI or MSI-X ------------------------------------------------------------------------------

HUX_STATUS _BrevGenericSetMsiTypeInterrupts(BREV_ADAPTER_NODE* Node, BOOLEAN ChooseMsi, BOOLEAN Set,
                                            UINT32* SavedMsiControl, UINT32* SavedMsixControl) {
    if (Node == nullptr)
        return HUX_SUCCESS;
    const UINT32 msi = Node->InterruptTest.MsiCapabilityOffset;
    const UINT32 msix = Node->InterruptTest.MsixCapabilityOffset;
    // A restore ignores ChooseMsi and writes back whole dwords, so the pointers must hold what an
    // earlier call with Set stored. A capability that is absent, or one whose pointer is null, is
    // skipped.
    if (!Set) {
        if (msix != 0 && SavedMsixControl != nullptr) {
            WriteControlDword(Node, msix, *SavedMsixControl, __LINE__);
            HuxMaskedDebugPrint(kProgressMask, " Restored original MSIx in PCI Express\n");
        }
        if (msi != 0 && SavedMsiControl != nullptr) {
            WriteControlDword(Node, msi, *SavedMsiControl, __LINE__);
            HuxMaskedDebugPrint(kProgressMask, " Restored original MSI in PCI Express\n");
        }
        return HUX_SUCCESS;
    }
    // In both branches the unwanted mechanism is disabled before the wanted one is enabled,
    // because PCI does not allow a function to have MSI and MSI-X enabled together.
    if (ChooseMsi) {
        if (msix != 0) {
            ChangeControlDword(Node, msix, kMsixEnable, false, SavedMsixControl, __LINE__);
            HuxMaskedDebugPrint(kProgressMask, " Disabled MSIx in PCI Express\n");
        }
        if (msi != 0) {
            ChangeControlDword(Node, msi, kMsiEnable, true, SavedMsiControl, __LINE__);
            HuxMaskedDebugPrint(kProgressMask, " Enabled MSI in PCI Express\n");
        }
    } else {
        if (msi != 0) {
            ChangeControlDword(Node, msi, kMsiEnable, false, SavedMsiControl, __LINE__);
            HuxMaskedDebugPrint(kProgressMask, " Disabled MSI in PCI Express\n");
        }
        if (msix != 0) {
            ChangeControlDword(Node, msix, kMsixEnable, true, SavedMsixControl, __LINE__);
            HuxMaskedDebugPrint(kProgressMask, " Enabled MSIx in PCI Express\n");
        }
    }
    return HUX_SUCCESS;
}

// The limit is the largest 32-bit value, so the smaller of it and the vector count is the vector
// count, and the call covers every recorded vector.
void _BrevGenericSetupAndRestoreMsix(BREV_ADAPTER_NODE* Node, UINT32* SaveArea, BOOLEAN SetUp) {
    _BrevSetupAndRestoreMsixEntries(Node, SaveArea, SetUp, 0xFFFFFFFFu);
}

// SaveArea holds four dwords per entry in table order: address low, address high, data and vector
// control. Word w of entry n is at 4 * n + w, so three entries need 12 dwords, and the control
// word of entry 2 is at index 11.
void _BrevSetupAndRestoreMsixEntries(BREV_ADAPTER_NODE* Node, UINT32* SaveArea, BOOLEAN SetUp, UINT32 MostEntries) {
    if (Node == nullptr || SaveArea == nullptr)
        return;
    HUX_ADAPTER_HANDLE handle = Node->AdapterHandle;
    const BREV_INTERRUPT_TEST_STATE& state = Node->InterruptTest;
    const UINT32 count = state.MsixVectorCount < MostEntries ? state.MsixVectorCount : MostEntries;
    if (count == 0 || state.MsixVectors == nullptr)
        return;
    // A restore relies on SaveArea having been filled by an earlier setup that covered at least as
    // many entries. Otherwise unset values would go into the live table.
    if (!SetUp) {
        // The vector control word first, so that an entry is never live
        // with a half-restored address.
        static constexpr UINT32 kOrder[] = {3, 0, 1, 2};
        for (UINT32 n = 0; n < count; ++n) {
            for (UINT32 word : kOrder) {
                (void)HuxWriteMsixMemory32(handle, 4 * n + word, SaveArea[4 * n + word]);
                HuxDelayMicroseconds(1);
            }
        }
        return;
    }
    // All entries are saved before the first one is overwritten, so SaveArea holds only original
    // contents.
    for (UINT32 n = 0; n < count; ++n) {
        for (UINT32 word = 0; word < 4; ++word) {
            (void)HuxReadMsixMemory32(handle, 4 * n + word, &SaveArea[4 * n + word]);
            HuxDelayMicroseconds(1);
        }
    }
    for (UINT32 n = 0; n < count; ++n) {
        const BREV_MSIX_VECTOR& vector = state.MsixVectors[n];
        // Each entry is pointed at its own landing word with its own data. The zero in the control
        // word clears the mask bit, so the vector can deliver messages.
        const UINT32 words[4] = {vector.MessageAddressLow, vector.MessageAddressHigh, vector.MessageData, 0};
        for (UINT32 word = 0; word < 4; ++word) {
            (void)HuxWriteMsixMemory32(handle, 4 * n + word, words[word]);
            HuxDelayMicroseconds(1);
        }
    }
    // The landing words are cleared last, so a non-zero word seen later was written after the
    // table was set up.
    for (UINT32 n = 0; n < count; ++n)
        (void)HuxKMemset(state.MsixVectors[n].LandingWord, 0, 4);
}

// ---- the MSI test --------------------------------------------------------------------------------

HUX_STATUS _BrevGenericTestMsiInterrupts(BREV_ADAPTER_NODE* Node, UINT32 CauseRead, UINT32 CauseSet, UINT32 MaskClear,
                                         UINT32 MaskSet, const BOOLEAN* Causes) {
    if (Node == nullptr || Causes == nullptr)
        return HUX_INVALID_PARAMETER;
    HUX_ADAPTER_HANDLE handle = Node->AdapterHandle;
    BREV_INTERRUPT_TEST_STATE& state = Node->InterruptTest;
    // The result starts as a failure and turns into success only after the loop has ended with
    // passed still true. An array with no cause set therefore passes.
    HUX_STATUS status = _BrevMakeCode(BREV_INTERRUPT_TEST_FAILED);
    HuxMaskedDebugPrint(kProgressMask, "Entering Generic PCI-E MSI Interrupt Test\n");

    UINT32 saved_msi = 0;
    UINT32 saved_msix = 0;
    (void)_BrevGenericSetMsiTypeInterrupts(Node, TRUE, TRUE, &saved_msi, &saved_msix);

    // The message goes to the landing page with a data word of our own.
    const UINT32 msi = state.MsiCapabilityOffset;
    UINT32 saved_message[3] = {};
    if (msi != 0) {
        // In the layout with a 64-bit address, the three dwords after the control dword are
        // address low, address high and data. For a capability at 0x50 these are dword indexes
        // 0x15, 0x16 and 0x17. Each is saved just before it is replaced.
        const UINT32 message[3] = {state.MsiLandingPhysicalLow, state.MsiLandingPhysicalHigh, kMsiTestData};
        for (UINT32 k = 0; k < 3; ++k) {
            (void)HuxReadPciConfig32(Location(Node), msi / 4 + 1 + k, &saved_message[k]);
            (void)HuxWritePciConfig32(Location(Node), msi / 4 + 1 + k, message[k]);
        }
    }

    bool passed = true;
    for (UINT32 i = 0; i < 32 && passed; ++i) {
        if (!Causes[i])
            continue;
        const UINT32 mask = 1u << i;
        UINT32 value = 0;
        // Two bytes are enough, since only the 16-bit message data is compared. Without the
        // clearing, the 0xBEEF of the previous cause would let this one pass with no message.
        if (state.MsiLandingWord != nullptr)
            (void)HuxKMemset(state.MsiLandingWord, 0, 2);
        (void)HuxWriteMacRegister32(handle, MaskClear, 0xFFFFFFFFu);
        HuxDelayMilliseconds(10);
        (void)HuxReadMacRegister32(handle, CauseRead, &value);
        (void)HuxWriteMacRegister32(handle, MaskSet, mask);
        // The cause under test is the only one written to MaskSet after all bits went to
        // MaskClear, and this happens before the cause is raised, so that the trigger can produce
        // a message.
        HuxDelayMicroseconds(1);
        HuxMaskedDebugPrint(kProgressMask, " MSI Interrupt Test: Pass %d, Setting ICS for bit %x\n", i, mask);
        (void)HuxWriteMacRegister32(handle, CauseSet, mask);
        HuxDelayMilliseconds(10);
        (void)HuxReadMacRegister32(handle, CauseRead, &value);
        HuxMaskedDebugPrint(kProgressMask, " MSI Interrupt Test: Pass %d, Read ICR: %x\n", i, value);
        // Only the raised bit has to be present; other causes that happen to be pending do not
        // matter. If it is missing, the landing word is not looked at.
        if ((value & mask) == 0) {
            HuxMaskedDebugPrint(kFailureMask,
                                " MSI Interrupt Test: Failed. The ICR did not respond to the ICS trigger for bit %d\n",
                                mask);
            passed = false;
            break;
        }
        // The zero remains when there is no landing page, and since it cannot equal 0xBEEF, the
        // test fails in that case.
        UINT16 received = 0;
        if (state.MsiLandingWord != nullptr)
            (void)HuxKtoUMemcpy(&received, state.MsiLandingWord, sizeof received);
        if (received != kMsiTestData) {
            (void)HuxWriteMacRegister32(handle, MaskClear, mask);
            HuxMaskedDebugPrint(kFailureMask, " MSI Interrupt Test: Failed. Message Received/Expected %4.4X/%4.4X\n",
                                received, kMsiTestData);
            passed = false;
            break;
        }
        (void)HuxWriteMacRegister32(handle, MaskClear, mask);
        HuxDelayMilliseconds(10);
    }
    // Passing and failing both continue into the restore below. A return from inside the loop
    // would leave the device set to send its messages to the landing page.
    if (passed)
        status = HUX_SUCCESS;

    (void)_BrevGenericSetMsiTypeInterrupts(Node, TRUE, FALSE, &saved_msi, &saved_msix);
    // This uses the same condition as the save, because saved_message was filled only when the
    // capability was found.
    if (msi != 0)
        for (UINT32 k = 0; k < 3; ++k)
            (void)HuxWritePciConfig32(Location(Node), msi / 4 + 1 + k, saved_message[k]);
    return status;
}
