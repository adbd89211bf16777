// The 10-gigabit loopback engine and the tests on it: internal loopback in
// MAC, PHY and transceiver mode, the preconfigured loopback with its fixed
// parameter block, and the external loopback over a plug at each speed the
// adapter offers.
#include "quorin_d.h"

#include <cstring>

#include "diag/brevdiag.h"
#include "diag/brevstatus.h"
#include "diag/engines/brevengines.h"
#include "diag/engines/brevfamily.h"

#include "core/huxstatus.h"
#include "quorin_i.h"

namespace {

constexpr UINT32 kProgress = 0x100000u;
constexpr UINT32 kErrors = 0x900000u;
constexpr HUX_STATUS kLoopbackModeFailed = 0xC86B701Bu;

// Takes a speed in megabits and gives the single speed bit to force: 10000 becomes 0x80, and a
// speed without a case of its own becomes 0x8000.
HUX_SPEED_DUPLEX ForcedSpeedOf(UINT32 SpeedMbps) {
    switch (SpeedMbps) {
    case 100:
        return 0x8;
    case 1000:
        return 0x20;
    case 10000:
        return 0x80;
    default:
        return 0x8000;
    }
}

} // namespace

// The engine that _BrevRunLoopbackTest is handed below. It brings the link into the requested
// loopback mode, proves that the mode took, and only then enables the units and runs the rounds.
// Several calls drop their status on purpose of order alone: what decides the result is the mode
// comparison and the rounds.
HUX_STATUS _BrevQuorinLoopback(BREV_ADAPTER_NODE* Node, BREV_TXRX_PARAMETERS* Parameters,
                               HUX_LINK_SETTINGS* LinkSettings, UINT16 DataLength, UINT8* Data, UINT32* Stop) {
    HUX_ADAPTER_HANDLE handle = Node->AdapterHandle;
    BREV_TXRX_PARAMETERS* p = Parameters;
    const quorin_hw* hw = &_HuxQuorinInterface(handle)->Shared;
    // The shuffle is needed only when packet or payload data is to be random; otherwise the table
    // stays as it is.
    if (p->GenerateRandomPacketData || p->GenerateRandomPayloadData)
        _BrevShuffleRandomTable(Node, FALSE);
    (void)HuxReadAdapterMacAddress(handle, Node->PermanentNetAddress);
    // Starts zeroed, and the status of the link reset is dropped, so the mode reported here is the
    // only evidence of whether the reset did its work.
    HUX_LINK_STATE state{};
    (void)HuxResetLink(handle, LinkSettings, &state);
    // Done after the link reset, so whatever the reset left in the bit is overwritten. The other
    // bits are written back as read: 0x1840 becomes 0x1040.
    if (hw->phy.type == quorin_phy_tn || hw->phy.type == quorin_phy_aq) {
        // Bit 11 of the PHY's control register is cleared before each loop.
        UINT16 control = 0;
        (void)HuxReadPhyRegister16Ex(handle, 1, 0, &control);
        (void)HuxWritePhyRegister16Ex(handle, 1, 0, static_cast<UINT16>(control & ~0x0800u));
    }
    // Clearing after the link reset and before the first frame keeps earlier traffic out of the
    // counts for the rounds.
    if (p->ClearStatsCounts)
        (void)BrevClearAdapterStatistics(Node);
    // Without link settings there is no requested mode to compare, and the run goes on. On a
    // mismatch the method leaves before either unit is enabled, so no frame is sent in the wrong
    // mode.
    if (LinkSettings != nullptr && state.LoopbackMode != LinkSettings->LoopbackMode) {
        HuxMaskedDebugPrint(kErrors, "Failing loopbackmode because loopback state could not be established\n");
        return _BrevMakeCode(kLoopbackModeFailed);
    }
    (void)HuxSetTransmitUnit(handle, TRUE);
    (void)HuxSetReceiveUnit(handle, TRUE);

    // The frames use the permanent address read from the adapter above, which is why that read has
    // to come before the rounds.
    const BREV_LOOPBACK_ROUNDS rounds = {"_BrevQuorinLoopback", Node->PermanentNetAddress,
                                         _BrevLoopbackRoundLimit(p->PacketsToSend), FALSE};
    const HUX_STATUS status = _BrevRunLoopbackRounds(Node, p, LinkSettings, DataLength, Data, Stop, &rounds);
    // Runs after failed rounds as well; it takes their status and its own return value is the
    // final result.
    return _BrevEndLoopbackRounds(Node, status, "_BrevQuorinLoopback", sizeof(quorin_hw_stats));
}

// Common path of the three wrappers below: they differ only in the loopback mode, and the engine
// above goes along as the callback that does the work.
HUX_STATUS _BrevQuorinTestLoopback(BREV_ADAPTER_NODE* Node, BREV_TXRX_PARAMETERS* Parameters,
                                   HUX_LINK_SETTINGS* LinkSettings, UINT16 DataLength, UINT8* Data, UINT32* Stop,
                                   UINT32 LoopbackMode) {
    return _BrevRunLoopbackTest(Node, Parameters, LinkSettings, DataLength, Data, Stop, LoopbackMode,
                                _BrevQuorinLoopback);
}

HUX_STATUS _BrevQuorinTestMacLoopback(BREV_ADAPTER_NODE* Node, BREV_TXRX_PARAMETERS* Parameters,
                                      HUX_LINK_SETTINGS* LinkSettings, UINT16 DataLength, UINT8* Data, UINT32* Stop) {
    return _BrevQuorinTestLoopback(Node, Parameters, LinkSettings, DataLength, Data, Stop, HUX_LOOPBACK_MODE_MAC);
}

HUX_STATUS _BrevQuorinTestPhyLoopback(BREV_ADAPTER_NODE* Node, BREV_TXRX_PARAMETERS* Parameters,
                                      HUX_LINK_SETTINGS* LinkSettings, UINT16 DataLength, UINT8* Data, UINT32* Stop) {
    return _BrevQuorinTestLoopback(Node, Parameters, LinkSettings, DataLength, Data, Stop, HUX_LOOPBACK_MODE_PHY);
}

HUX_STATUS _BrevQuorinTestTransceiverLoopback(BREV_ADAPTER_NODE* Node, BREV_TXRX_PARAMETERS* Parameters,
                                              HUX_LINK_SETTINGS* LinkSettings, UINT16 DataLength, UINT8* Data,
                                              UINT32* Stop) {
    return _BrevQuorinTestLoopback(Node, Parameters, LinkSettings, DataLength, Data, Stop,
                                   HUX_LOOPBACK_MODE_TRANSCEIVER);
}

HUX_STATUS _BrevQuorinPerformPreconfiguredLoopbackTest(BREV_ADAPTER_NODE* Node, UINT32 PhyLoopback, BOOLEAN Extended,
                                                       UINT32* Stop) {
    // A PHY run on fibre is the transceiver loopback; the extended test is
    // the framework's TSO test.
    static constexpr brev::family::PreconfiguredHooks kHooks = {
        .Entry = "_BrevQuorinPreconfiguredLoopbackTest\n",
        .Adjust = brev::family::WideFrames,
        .Loopbacks = brev::family::Offers::MacPhyTransceiver,
        .ExtendedIsTso = true,
        .Announce = true,
        .Link = brev::family::Restore::SavedNoLoopback,
        .ClearResetDelay = true,
    };
    // Only the value 1 selects the PHY run; 2, for example, counts as not PHY. Extended is looser:
    // a value other than FALSE turns it on.
    return brev::family::PreconfiguredLoopback(Node, kHooks, PhyLoopback == 1, Extended != FALSE, Stop);
}

HUX_STATUS _BrevQuorinPreconfiguredLoopbackTest(BREV_ADAPTER_NODE* Node, UINT32 PhyLoopback, UINT32* Stop) {
    return _BrevQuorinPerformPreconfiguredLoopbackTest(Node, PhyLoopback, FALSE, Stop);
}

HUX_STATUS _BrevQuorinPreconfiguredExtendedLoopbackTest(BREV_ADAPTER_NODE* Node, UINT32 PhyLoopback, UINT32* Stop) {
    return _BrevQuorinPerformPreconfiguredLoopbackTest(Node, PhyLoopback, TRUE, Stop);
}

HUX_STATUS _BrevQuorinPerformExternalLoopback(BREV_ADAPTER_NODE* Node, UINT32 SpeedMbps, UINT32 Count, CHAR* Text,
                                              UINT32* Stop) {
    // The frames go to the node's own address; the retry line numbers the
    // attempts from 5; the link goes back without loopback.
    static constexpr brev::family::ExternalHooks kHooks = {
        .FirstAttempt = 5,
        .RestoreNoLoopback = true,
    };
    // Zeroed first, so that fields not assigned below reach the engine as 0 and not as stack
    // contents.
    HUX_LINK_SETTINGS attempt{};
    attempt.Size = sizeof(attempt);
    attempt.AutoNegEnabled = TRUE;
    attempt.ForcedSpeedDuplex = ForcedSpeedOf(SpeedMbps);
    attempt.LoopbackMode = HUX_LOOPBACK_MODE_EXTERNAL;
    return brev::family::ExternalLoopbackAtSpeed(Node, kHooks, SpeedMbps, attempt, Count, Text, Stop);
}

// Counts must point to at least five 32-bit words, 20 bytes. Speeds are run in rising order, and
// the status returned is that of the last run made.
HUX_STATUS _BrevQuorinExternalLoopbackTest(BREV_ADAPTER_NODE* Node, void* Counts, UINT8* Text, UINT32* Stop) {
    if (Counts == nullptr)
        return HUX_INVALID_PARAMETER;
    UINT32 counts[5];
    // Copying out of the untyped block avoids any demand on its alignment and leaves the caller's
    // words untouched.
    memcpy(counts, Counts, sizeof(counts));
    // Word 3 belongs to no run in the table below, so a block with a count in that word alone is
    // rejected too.
    if (counts[0] == 0 && counts[1] == 0 && counts[2] == 0 && counts[4] == 0) {
        HuxMaskedDebugPrint(0x810000u, "Incorrect number of packets set for all supported speeds");
        return HUX_INVALID_PARAMETER;
    }
    // The text is optional. Emptying it before the first run means that no message from an earlier
    // call survives if nothing runs.
    CHAR* text = reinterpret_cast<CHAR*>(Text);
    if (text != nullptr)
        text[0] = '\0';
    // Stays 0 if the query writes nothing, in which case no run matches and the test reports an
    // invalid parameter.
    HUX_SPEED_DUPLEX capabilities = 0;
    (void)HuxGetLinkCapabilities(Node->AdapterHandle, &capabilities);

    // One possible run: the capability bit that allows it, the index of its packet count in the
    // caller's block, and the speed to force.
    struct Run {
        UINT32 Capability;
        UINT32 CountWord;
        UINT32 Speed;
    };
    // Both 100-megabit rows force the same value, since only the speed is passed on. With
    // capabilities 0x88 and a count in each word, the second and fourth rows run: 100, then 10000.
    constexpr Run kRuns[] = {{0x2, 0, 100}, {0x8, 1, 100}, {0x20, 2, 1000}, {0x80, 4, 10000}};
    // Remains the result when no row has both its capability and a nonzero count.
    HUX_STATUS status = HUX_INVALID_PARAMETER;
    for (const Run& run : kRuns) {
        if ((capabilities & run.Capability) == 0 || counts[run.CountWord] == 0)
            continue;
        status = _BrevQuorinPerformExternalLoopback(Node, run.Speed, counts[run.CountWord], text, Stop);
        // A failure at a lower speed ends the test, so a later success cannot overwrite it. The
        // 10000 row is the last, so its status stands without a break.
        if (status != HUX_SUCCESS && run.Speed != 10000)
            break;
    }
    if (status == HUX_SUCCESS)
        HuxMaskedDebugPrint(kProgress, "ExternalLoopback test - successful.\n");
    else
        HuxMaskedDebugPrint(kErrors, "Extlb returns: %s", HuxGetStatusCodeDescription(status));
    return status;
}
