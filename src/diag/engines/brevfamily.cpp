// The family recipe steps (brevfamily.h).
#include "brevfamily.h"

#include <cstdio>
#include <cstring>

#include "core/device_i.h"
#include "diag/brevstatus.h"

namespace brev::family {

// ---- preconfigured loopback ------------------------------------------------------------------

void WideFrames(BREV_ADAPTER_NODE* Node, BREV_TXRX_PARAMETERS* Block) {
    (void)Node;
    // Only these four fields are written, so whatever the preset put in the rest of the block
    // stays. A family's own hook can call this first and then overwrite or add fields.
    Block->MinRandomPacketSize = 64;
    Block->MaxRandomPacketSize = 4096;
    Block->DiagTestMaxMissingPackets = 10;
    Block->ContinueOnMissingPacket = FALSE;
}

BREV_TXRX_PARAMETERS PreconfiguredBlock(BREV_ADAPTER_NODE* Node, const PreconfiguredHooks& Hooks) {
    BREV_TXRX_PARAMETERS block{};
    _BrevSetStandardLoopbackPreset(&block);
    // The hook runs after the preset, so its values win. Called earlier, the preset could
    // overwrite them.
    if (Hooks.Adjust != nullptr)
        Hooks.Adjust(Node, &block);
    return block;
}

// The order of the questions matters: a family offering Preferred returns before MacOnly is asked,
// and a MacOnly answer returns before the announcement. The media type is queried only for a set
// flag with MacPhyTransceiver; there copper gives Phy and other media give Transceiver.
Loopback PickLoopback(BREV_ADAPTER_NODE* Node, const PreconfiguredHooks& Hooks, bool Phy) {
    if (Hooks.Loopbacks == Offers::Preferred)
        return Loopback::Preferred;
    if (Hooks.MacOnly != nullptr && Hooks.MacOnly(Node))
        return Loopback::Mac;
    Loopback kind = Loopback::Mac;
    if (Phy) {
        kind = Hooks.Loopbacks == Offers::MacPhyTransceiver &&
                       HuxGetMediaType(Node->AdapterHandle) != HUX_MEDIA_TYPE_COPPER
                   ? Loopback::Transceiver
                   : Loopback::Phy;
    }
    if (Hooks.Announce) {
        // Indexed by the enumerator's value: Mac 0, Phy 1, Transceiver 2. Preferred is 3 and has
        // no line, which holds because it has already returned above. Reordering Loopback means
        // reordering these lines.
        static constexpr const char* kLines[] = {"Running MAC loopback\n", "Running PHY loopback\n",
                                                 "Running Transceiver loopback\n"};
        HuxMaskedDebugPrint(Hooks.ProgressMask, "%s", kLines[static_cast<UINT8>(kind)]);
    }
    return kind;
}

HUX_STATUS RunLoopback(BREV_ADAPTER_NODE* Node, Loopback Kind, const BREV_TXRX_PARAMETERS& Block, UINT32* Stop) {
    switch (Kind) {
    case Loopback::Phy:
        return BrevTestPhyLoopback(Node, Block, nullptr, 0, nullptr, Stop);
    case Loopback::Transceiver:
        return BrevTestTcvrLoopback(Node, Block, nullptr, 0, nullptr, Stop);
    case Loopback::Preferred:
        return BrevTestLoopback(Node, Block, nullptr, 0, nullptr, Stop);
    // Mac takes this branch, as would a kind added to the enum without a case of its own.
    default:
        return BrevTestMacLoopback(Node, Block, nullptr, 0, nullptr, Stop);
    }
}

HUX_STATUS PreconfiguredLoopback(BREV_ADAPTER_NODE* Node, const PreconfiguredHooks& Hooks, bool Phy, bool Extended,
                                 UINT32* Stop) {
    HUX_ADAPTER_HANDLE handle = Node->AdapterHandle;
    if (Hooks.Entry != nullptr)
        HuxMaskedDebugPrint(Hooks.EntryMask, "%s", Hooks.Entry);
    HUX_LINK_SETTINGS saved{};
    // Read before the run, because the loopback run may change the link. The structure's size is
    // filled in before the query.
    if (Hooks.Link != Restore::Untouched) {
        saved.Size = sizeof(saved);
        (void)HuxGetLinkSettings(handle, &saved);
    }
    // Built ahead of the branch, so the Adjust hook is called for a TSO run too, although that
    // test is not given the block.
    const BREV_TXRX_PARAMETERS block = PreconfiguredBlock(Node, Hooks);

    HUX_STATUS status = HUX_SUCCESS;
    if (Extended && Hooks.ExtendedIsTso) {
        status = BrevPreconfiguredTsoTest(Node, Stop);
        if (Hooks.Announce)
            HuxMaskedDebugPrint(Hooks.ProgressMask, "TSO test function returned %08x\n", status);
    } else {
        // The argument is evaluated first, so the "Running" line comes out before the loopback
        // starts.
        status = RunLoopback(Node, PickLoopback(Node, Hooks, Phy), block, Stop);
        if (Hooks.Announce)
            HuxMaskedDebugPrint(Hooks.ProgressMask, "Loopback function returned %08x\n", status);
    }

    // Returning here also skips the reset delay: ClearResetDelay has an effect only together with
    // one of the restoring modes.
    if (Hooks.Link == Restore::Untouched)
        return status;
    if (Hooks.ClearResetDelay)
        (void)HuxSetResetDelay(handle, 0);
    if (Hooks.Link == Restore::SavedNoLoopback)
        saved.LoopbackMode = HUX_LOOPBACK_MODE_NONE;
    (void)HuxResetLink(handle, &saved, nullptr);
    (void)HuxStopAdapter(handle);
    // The answer is the run's own; results of the restoring calls are dropped and do not change
    // it.
    return status;
}

// ---- external loopback ------------------------------------------------------------------------

void AppendSpeedText(CHAR* Text, const char* Format, UINT32 Mbps) {
    if (Text == nullptr)
        return;
    // The scan is bounded, so a buffer without a terminator gives 1024 and not a read past the
    // end. With 1023 or 1024 used there is no room for even one character and the text stays as it
    // is; with 1022 used, one character and the terminator still fit. Longer text is cut off by
    // snprintf.
    const size_t used = strnlen(Text, kExternalTextBytes);
    if (used + 1 >= kExternalTextBytes)
        return;
    (void)snprintf(Text + used, kExternalTextBytes - used, Format, Mbps);
}

HUX_STATUS ExternalLoopbackAtSpeed(BREV_ADAPTER_NODE* Node, const ExternalHooks& Hooks, UINT32 Mbps,
                                   const HUX_LINK_SETTINGS& Attempt, UINT32 Count, CHAR* Text, UINT32* Stop) {
    HUX_ADAPTER_HANDLE handle = Node->AdapterHandle;
    HuxMaskedDebugPrint(Hooks.ProgressMask, "Performing Ext. Loopback @ %dMbps ...\n", Mbps);
    UINT32 own_stop = 0;
    // The engine gets a null stop word only when the caller passed none and the family keeps none
    // of its own. The local word lives until the outcome has been decided below.
    UINT32* stop = Hooks.OwnStopWord && Stop == nullptr ? &own_stop : Stop;
    if (Hooks.ClearStatistics != nullptr)
        Hooks.ClearStatistics(Node);
    else
        (void)BrevClearAdapterStatistics(Node);
    // Saved ahead of the loop, since each attempt resets the link to other settings.
    HUX_LINK_SETTINGS saved{};
    saved.Size = sizeof(saved);
    (void)HuxGetLinkSettings(handle, &saved);

    BREV_TXRX_PARAMETERS block{};
    block.PacketsToSend = Count;
    block.PacketsToReceive = Count;
    block.PacketSize = 1008;
    block.PacketFormat = 0xFF020000u;
    block.ClearStatsCounts = TRUE;
    block.ConfirmEveryTransmit = TRUE;
    block.VerifyReceiveData = TRUE;
    // Last to touch the block, so a family can override any field, the counts included. It runs
    // once, and all attempts share the result.
    if (Hooks.Adjust != nullptr)
        Hooks.Adjust(Node, &block);
    UINT8 broadcast[6];
    std::memset(broadcast, 0xFF, sizeof(broadcast));
    UINT8* destination = Hooks.Broadcast ? broadcast : Node->PermanentNetAddress;

    HUX_STATUS status = HUX_SUCCESS;
    for (UINT32 attempt = 0; attempt < 5; ++attempt) {
        (void)HuxResetAdapter(handle);
        // A fresh copy for each attempt: the call takes a pointer it may write through, and the
        // caller's settings must stay as given.
        HUX_LINK_SETTINGS settings = Attempt;
        (void)HuxResetLink(handle, &settings, nullptr);
        (void)HuxSetTransmitUnit(handle, TRUE);
        (void)HuxSetReceiveUnit(handle, TRUE);
        status =
            _BrevGenericTestTransmitAndReceiveLockStepWithMngTolerance(Node, &block, destination, 0, nullptr, stop);
        // Success and every other failure end the loop at once. After a fifth retryable result the
        // loop runs out and that status stands. The logged number is FirstAttempt plus the index:
        // 1 to 5 by default, 0 to 4 with FirstAttempt 0.
        if (status != BREV_PACKET_NOT_RECEIVED && status != BREV_ADAPTER_HAS_NO_LINK)
            break;
        HuxMaskedDebugPrint(Hooks.ProgressMask,
                            "_BrevGenericTestTransmitAndReceiveLockStep returns 0x%08x, attempt %d of 5\n", status,
                            Hooks.FirstAttempt + attempt);
    }
    if (status == HUX_SUCCESS) {
        // With OwnStopWord, a caller's word is not looked at here, but the outcome step below
        // tests it, so a set word still ends as a termination.
        const bool stopped = Hooks.OwnStopWord ? Stop == nullptr && BrevStopped(stop) : BrevStopped(stop);
        // A run that verified nothing counts as failed: 0 failures with 0 successes does not pass.
        if (Node->DiagsStats.DataVerifyFailures != 0 || Node->DiagsStats.DataVerifySuccesses == 0 || stopped) {
            status = _BrevMakeCode(BREV_EXTERNAL_LOOPBACK_FAILED);
        } else {
            HuxMaskedDebugPrint(Hooks.ProgressMask,
                                "External Loopback success - %d data verify failure, %d data successes\n",
                                static_cast<UINT32>(Node->DiagsStats.DataVerifyFailures),
                                static_cast<UINT32>(Node->DiagsStats.DataVerifySuccesses));
        }
    }
    if (Hooks.RestoreNoLoopback)
        saved.LoopbackMode = HUX_LOOPBACK_MODE_NONE;
    (void)HuxResetLink(handle, &saved, nullptr);
    (void)HuxStopAdapter(handle);
    return ExternalLoopbackOutcome(Hooks, Mbps, status, Text, stop);
}

HUX_STATUS ExternalLoopbackOutcome(const ExternalHooks& Hooks, UINT32 Mbps, HUX_STATUS Status, CHAR* Text,
                                   const UINT32* Stop) {
    // Tested before the status, so a cancellation outranks both success and failure. A failed run
    // with the word set gets only the cancelled text, never both.
    if (BrevStopped(Stop)) {
        HuxMaskedDebugPrint(Hooks.ProgressMask, "ExternalLoopback @ %dMbps cancelled by user.\n", Mbps);
        AppendSpeedText(Text, "External Loopback Test cancelled by user during %dMbps test.\n", Mbps);
        return _BrevMakeCode(BREV_OPERATOR_TERMINATION);
    }
    if (Status != HUX_SUCCESS) {
        HuxMaskedDebugPrint(Hooks.ErrorMask, "ExternalLoopback - %dMbps loopback failed. %08X\n", Mbps, Status);
        AppendSpeedText(Text, "External Loopback Test failed loopback at %dMbps.\n", Mbps);
    }
    return Status;
}

// ---- interrupt tests ---------------------------------------------------------------------------

HUX_STATUS AdapterInterruptTest(BREV_ADAPTER_NODE* Node, const InterruptHooks& Hooks) {
    HUX_ADAPTER_HANDLE handle = Node->AdapterHandle;
    // With NoMsiFails the failure code is already in place when AfterReset receives the status,
    // and it remains the answer unless that hook or the MSI run replaces it.
    HUX_STATUS status = Hooks.NoMsiFails ? _BrevMakeCode(BREV_INTERRUPT_TEST_FAILED) : HUX_SUCCESS;
    if (Hooks.Entry != nullptr)
        HuxMaskedDebugPrint(Hooks.EntryMask, "%s", Hooks.Entry);
    if (Hooks.Quiet != nullptr)
        Hooks.Quiet(handle);
    HuxMaskedDebugPrint(Hooks.ProgressMask, "%s", Hooks.Resetting);
    (void)HuxResetAdapter(handle);
    // Leaving here needs no cleanup of the records, as they are set up only afterwards.
    if (Hooks.AfterReset != nullptr && !Hooks.AfterReset(Node, &status))
        return status;
    (void)BrevSetExtendedInterruptCapabilities(Node);
    // Asked after the setup because the landing word belongs to those records. The default check
    // ignores the status, so an error left by AfterReset does not hold back the MSI run, whose
    // answer then replaces it.
    const bool ready =
        Hooks.MsiReady != nullptr ? Hooks.MsiReady(Node, status) : Node->InterruptTest.MsiLandingWord != nullptr;
    if (ready) {
        status = Hooks.Msi(Node);
    } else if (Hooks.NoMsi != nullptr) {
        HuxMaskedDebugPrint(Hooks.NoMsiMask, "%s", Hooks.NoMsi);
    }
    // Reached whether or not the MSI run took place, so the records are freed on both paths.
    _BrevFreeExtendedInterruptCapabilities(Node);
    (void)HuxStopAdapter(handle);
    return status;
}

HUX_STATUS MsixTest(BREV_ADAPTER_NODE* Node, const MsixHooks& Hooks) {
    HUX_ADAPTER_HANDLE handle = Node->AdapterHandle;
    (void)HuxResetAdapter(handle);
    (void)BrevSetExtendedInterruptCapabilities(Node);
    // Stands when there are no vectors and either the family does not fail for that or the
    // capability offset is 0, meaning no capability was found.
    HUX_STATUS status = HUX_FEATURE_NOT_SUPPORTED;
    if (Node->InterruptTest.MsixVectors != nullptr)
        status = Hooks.Run(Node);
    else if (Hooks.FailWithoutVectors && Node->InterruptTest.MsixCapabilityOffset != 0)
        status = _BrevMakeCode(BREV_INTERRUPT_TEST_FAILED);
    _BrevFreeExtendedInterruptCapabilities(Node);
    if (Hooks.StopAdapter)
        (void)HuxStopAdapter(handle);
    return status;
}

bool CauseWalk(HUX_ADAPTER_HANDLE Adapter, const CauseHooks& Hooks, UINT32 Causes) {
    UINT32 pass = 0;
    for (UINT32 bit = 0; bit < 32; ++bit) {
        const UINT32 cause = 1u << bit;
        if ((Causes & cause) == 0)
            continue;
        // For Causes 0x14 the raised bits are 2 and 4: they are logged as passes 0 and 1, or as 2
        // and 4 with PassIsBit.
        const UINT32 number = Hooks.PassIsBit ? bit : pass;
        Hooks.ClearMask(Adapter);
        // Setting and Read are themselves the format strings, each given two 32-bit values. Unlike
        // Failed they are not checked for null, so a record must supply both.
        HuxMaskedDebugPrint(Hooks.ProgressMask, Hooks.Setting, number, cause);
        (void)HuxWriteMacRegister32(Adapter, Hooks.CauseSet, cause);
        // Gives the raised cause time to show up in the register before it is read.
        HuxDelayMilliseconds(10);
        UINT32 read = 0;
        (void)HuxReadMacRegister32(Adapter, Hooks.CauseRead, &read);
        HuxMaskedDebugPrint(Hooks.ProgressMask, Hooks.Read, number, read);
        // Only the raised bit counts. For cause 0x4, a reading of 0x14 passes and 0x10 fails.
        if ((read & cause) == 0) {
            if (Hooks.Failed != nullptr)
                HuxMaskedDebugPrint(Hooks.ErrorMask, Hooks.Failed, cause);
            Hooks.ClearMask(Adapter);
            return false;
        }
        HuxDelayMilliseconds(10);
        ++pass;
    }
    // With no causes at all the loop raises nothing, the mask is still cleared once, and the walk
    // succeeds.
    Hooks.ClearMask(Adapter);
    return true;
}

// ---- pieces of the MSI-X walks ------------------------------------------------------------------

UINT32 LandingWord(const BREV_MSIX_VECTOR& Vector) {
    // Starts at 0, so a copy that delivers nothing does not look like an arrived message. For
    // cause bit 0x1 the arrival value is 0xFFFFFFFE.
    UINT32 word = 0;
    (void)HuxKtoUMemcpy(&word, Vector.LandingWord, sizeof word);
    return word;
}

MsixSave::MsixSave(BREV_ADAPTER_NODE* Node) : node_(Node) {
    table_ = static_cast<UINT32*>(HUX_ALLOC(kMsixSaveBytes));
    if (table_ == nullptr) {
        HuxMaskedDebugPrint(0x900000, "Could not allocate memory to save current MSI-X table\n");
        return;
    }
    // The buffer is only zeroed here; filling it through Table() is left to the walk. 2048 bytes
    // hold 512 words, four for each of the 128 entries.
    std::memset(table_, 0, kMsixSaveBytes);
    (void)_BrevGenericSetMsiTypeInterrupts(node_, FALSE, TRUE, &saved_msi_, &saved_msix_);
}

// Frees the buffer and nothing more. The control words are not put back here, so a walk must call
// SwitchBack on its own way out.
MsixSave::~MsixSave() {
    if (table_ != nullptr)
        HUX_FREE(table_);
}

void MsixSave::SwitchBack() {
    // Without a buffer the constructor switched nothing and the saved words are still 0, so there
    // is nothing to put back.
    if (table_ != nullptr)
        (void)_BrevGenericSetMsiTypeInterrupts(node_, FALSE, FALSE, &saved_msi_, &saved_msix_);
}

} // namespace brev::family
