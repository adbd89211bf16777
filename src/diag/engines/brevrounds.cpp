// The loopback rounds the families' loopback engines share: the lock-step
// engine run again after each round whose frame went missing, with the
// adapter restarted for the test, until the run is done or the restarts
// run out; and the loopback test in one mode that the families wrap around
// their engines.
#include "brevengines.h"

#include "diag/brevstatus.h"

namespace brevrounds {

// Restart notices and error counts go out under kProgress, the reasons for giving up or failing a
// run under kErrors.
constexpr UINT32 kProgress = 0x100000u;
constexpr UINT32 kErrors = 0x900000u;
constexpr HUX_STATUS kNoPacketsTransferred = 0xC86B701Cu;

// The run has its frames: received or sent, as the family counts them.
bool Done(const BREV_ADAPTER_NODE* Node, const BREV_TXRX_PARAMETERS* Parameters, const BREV_LOOPBACK_ROUNDS* Rounds) {
    // With PacketsSent as the measure, a lost frame counts as done only until the restart path
    // sets PacketsSent back to PacketsReceived.
    const UINT64 done = Rounds->UntilReceived ? Node->DiagsStats.PacketsReceived : Node->DiagsStats.PacketsSent;
    return done >= Parameters->PacketsToSend;
}

} // namespace brevrounds

// Long runs may restart once per 5000 frames, shorter ones three times: 19999 frames give 3, 20000
// give 4 and 100000 give 20.
UINT64 _BrevLoopbackRoundLimit(UINT64 PacketsToSend) { return PacketsToSend > 19999 ? PacketsToSend / 5000 : 3; }

HUX_STATUS _BrevRunLoopbackRounds(BREV_ADAPTER_NODE* Node, BREV_TXRX_PARAMETERS* Parameters,
                                  HUX_LINK_SETTINGS* LinkSettings, UINT16 DataLength, UINT8* Data, UINT32* Stop,
                                  const BREV_LOOPBACK_ROUNDS* Rounds) {
    using namespace brevrounds;
    // The status returned at the end is the one the last engine round gave, whichever check leaves
    // the loop.
    BREV_TXRX_PARAMETERS* p = Parameters;
    const char* name = Rounds->Name;
    HUX_STATUS status = HUX_SUCCESS;
    UINT64 rounds = 0;
    for (;;) {
        const UINT64 sent_before = Node->DiagsStats.PacketsSent;
        status = _BrevGenericTestTransmitAndReceiveLockStep(Node, p, Rounds->Destination, DataLength, Data, Stop);
        // Tested before the status, so a requested stop ends the run without a restart even when
        // the round lost a frame.
        if (BrevStopped(Stop))
            break;
        if (status == HUX_SUCCESS) {
            // A passing round that sent nothing would pass again for ever.
            if (Done(Node, p, Rounds) || Node->DiagsStats.PacketsSent == sent_before)
                break;
            continue;
        }
        // Only a missing frame is worth a restart; another failure goes straight back to the
        // caller.
        if (status != BREV_PACKET_NOT_RECEIVED)
            break;
        // A restart needs a round that got at least two frames out. From 100 frames sent before
        // the round, 101 afterwards ends the run and 102 goes on.
        if (Node->DiagsStats.PacketsSent - sent_before <= 1)
            break;
        if (!p->ContinueOnMissingPacket && rounds > Rounds->RoundLimit)
            break;
        if (p->StopOnHwStatError) {
            const UINT32 errors = HuxGetHwStatFailures(Node->AdapterHandle);
            HuxMaskedDebugPrint(kProgress, "Errors: %d\n", errors);
            // The threshold itself is still allowed: with a threshold of 5, five errors go on and
            // six end the run.
            if (errors > p->HwStatErrorThreshold) {
                HuxMaskedDebugPrint(kErrors, "%s returning error due to HW errors (CRC or Alignment errors)\n", name);
                break;
            }
        }
        HuxMaskedDebugPrint(kProgress, "%s resetting and continuing. Packets Sent: %d\n", name,
                            static_cast<UINT32>(Node->DiagsStats.PacketsSent));
        (void)_BrevStartAdapterForTest(Node, p, LinkSettings, TRUE);
        ++rounds;
        // Frames that never came back count as unsent, so the rounds to come make up for them: 120
        // sent and 118 received leaves 118.
        Node->DiagsStats.PacketsSent = Node->DiagsStats.PacketsReceived;
        // With a limit of 3, the first three restarts go on to another round and the fourth ends
        // the run.
        if (rounds > Rounds->RoundLimit) {
            HuxMaskedDebugPrint(kErrors, "%s - too many times a packet was expected and not received.\n", name);
            break;
        }
        if (Done(Node, p, Rounds))
            break;
    }
    return status;
}

HUX_STATUS _BrevRunLoopbackTest(BREV_ADAPTER_NODE* Node, BREV_TXRX_PARAMETERS* Parameters,
                                HUX_LINK_SETTINGS* LinkSettings, UINT16 DataLength, UINT8* Data, UINT32* Stop,
                                UINT32 LoopbackMode, BREV_LOOPBACK Engine) {
    HUX_ADAPTER_HANDLE handle = Node->AdapterHandle;
    (void)HuxClearAdapterStatistics(handle);
    (void)HuxStartAdapter(handle);
    HUX_LINK_SETTINGS current{};
    // A caller's settings are changed in place; without any, the current link settings are read
    // into a local copy that lives until the function returns.
    HUX_LINK_SETTINGS* settings = LinkSettings;
    if (settings == nullptr) {
        current.Size = sizeof(current);
        (void)HuxGetLinkSettings(handle, &current);
        settings = &current;
    }
    settings->LoopbackMode = static_cast<HUX_LOOPBACK_MODE>(LoopbackMode);
    const HUX_STATUS status = Engine(Node, Parameters, settings, DataLength, Data, Stop);
    // The mode is cleared before the link reset so that the reset takes the link out of loopback.
    // A caller's settings object therefore comes back with no loopback mode, whatever it held
    // before.
    settings->LoopbackMode = HUX_LOOPBACK_MODE_NONE;
    (void)HuxResetLink(handle, settings, nullptr);
    (void)HuxStopAdapter(handle);
    return status;
}

HUX_STATUS _BrevEndLoopbackRounds(BREV_ADAPTER_NODE* Node, HUX_STATUS Status, const char* Name,
                                  UINT32 HardwareStatsBytes) {
    using namespace brevrounds;
    HUX_ADAPTER_HANDLE handle = Node->AdapterHandle;
    HuxDelayMilliseconds(5);
    (void)HuxSetTransmitUnit(handle, FALSE);
    (void)HuxSetReceiveUnit(handle, FALSE);
    if (Node->HardwareStats != nullptr)
        (void)HuxGetAdapterStatistics(handle, Node->HardwareStats, HardwareStatsBytes);
    // A pass without a single frame proves nothing, so it becomes an error. A status that already
    // is a failure is handed back unchanged.
    if (Status == HUX_SUCCESS && Node->DiagsStats.PacketsSent == 0) {
        HuxMaskedDebugPrint(kErrors, "%s: Zero packets sent\n", Name);
        return _BrevMakeCode(kNoPacketsTransferred);
    }
    return Status;
}
