// The bit-error-rate tests that count frames: the receiver that counts
// arriving frames up to a number, and the smart pair in which the receiver
// tells the transmitter over the wire how many frames to send. Both use the
// caller's stop word as a progress word too: 3 while they wait for link, 4
// while they run, 1 when they are done.
#include <cstring>

#include "brevtraffic.h"
#include "core/device_i.h"

namespace {

// Runs frame-counting receive and transmit loops on one adapter. The public calls build a zeroed
// parameter block, read the link settings, reset the adapter, adjust the settings and run an
// engine with the node marked as running. In the smart pair the receiver broadcasts a start
// command with its count once, after its link is up, and the transmitter answers with data frames
// and a closing stop command. The engines set the stop word themselves on entry, so a value stored
// before the call does not end a run.
constexpr UINT32 kErrorMask = 0x900000;
constexpr UINT32 kPathMask = 0x18;
constexpr UINT32 kStateWaitingForLink = 3;
constexpr UINT32 kStateRunning = 4;
constexpr UINT32 kStateDone = 1;
constexpr UINT8 kBroadcast[6] = {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
// Where the start command carries its frame count (low byte first).
constexpr UINT32 kStartCountOffset = 30;

bool Done(const UINT32* state) { return *state == kStateDone; }

UINT64 ReadCount(const UINT8* bytes) {
    UINT64 value = 0;
    // Starts at the highest byte because the count travels low byte first: E8 03 followed by six
    // zeros gives 1000. Eight bytes must be readable.
    for (int i = 7; i >= 0; --i)
        value = value << 8 | bytes[i];
    return value;
}

// Runs an engine with the node's test status at 1 while it runs.
template <typename Run> HUX_STATUS WithStatus(BREV_ADAPTER_NODE* node, Run run) {
    node->CurrentTestStatus = BREV_TEST_STATUS_RUNNING;
    const HUX_STATUS status = run();
    // Reached whatever status the engine returned, so a failed run does not leave the node marked
    // as running.
    node->CurrentTestStatus = BREV_TEST_STATUS_IDLE;
    return status;
}

HUX_LINK_SETTINGS CurrentLinkSettings(BREV_ADAPTER_NODE* node) {
    HUX_LINK_SETTINGS settings{};
    // The structure carries its own size into the call. The call's result is ignored, so the other
    // fields stay zero if it fails without writing them.
    settings.Size = sizeof(settings);
    (void)HuxGetLinkSettings(node->AdapterHandle, &settings);
    return settings;
}

// The block the smart pair's public calls share.
void SetSmartBlock(BREV_TXRX_PARAMETERS* p) {
    p->GenerateRandomPacketData = TRUE;
    p->AcceptBroadcastPackets = TRUE;
    p->DisableK1 = TRUE;
    p->PacketSize = 1024;
    p->PacketFormat = 0xFF010001u;
}

} // namespace

HUX_STATUS _BrevGenericPerformBerReceive(BREV_ADAPTER_NODE* Node, HUX_LINK_SETTINGS* LinkSettings,
                                         BREV_TXRX_PARAMETERS* Parameters, UINT32* Stop) {
    if (Node == nullptr || Parameters == nullptr || Stop == nullptr)
        return HUX_INVALID_PARAMETER;
    HUX_ADAPTER_HANDLE handle = Node->AdapterHandle;
    (void)HuxStartAdapter(handle);
    (void)BrevClearAdapterStatistics(Node);
    (void)HuxResetLink(handle, LinkSettings, nullptr);
    (void)HuxSetReceiveUnit(handle, TRUE);
    *Stop = kStateRunning;
    // Holds the status of the latest receive, not a summary: it stays HUX_SUCCESS when nothing
    // arrives, and a failure is replaced by a later success.
    HUX_STATUS last = HUX_SUCCESS;
    UINT64 counted = 0;
    while (!Done(Stop)) {
        UINT32 pending = 0;
        (void)HuxGetReceiveResourceCount(handle, &pending);
        // The stop word is tested inside the batch too, so frames still pending after the target
        // is reached are not taken.
        for (UINT32 i = 0; i < pending && !Done(Stop); ++i) {
            // The frame's contents are not asked for, since this engine just counts arrivals.
            last = HuxReceiveData(handle, nullptr, nullptr, nullptr);
            if (last != HUX_SUCCESS)
                continue;
            ++Node->DiagsStats.PacketsReceived;
            // Counting comes before the comparison, so a target of 3 ends on the third good frame.
            // A target of 0 is not matched by the first or later frames, and the run lasts until
            // the stop word.
            if (++counted == Parameters->PacketsToReceive)
                *Stop = kStateDone;
        }
    }
    HuxDelayMilliseconds(1000);
    (void)HuxStopAdapter(handle);
    return last;
}

HUX_STATUS _BrevGenericPerformSmartBerTransmit(BREV_ADAPTER_NODE* Node, HUX_LINK_SETTINGS* LinkSettings,
                                               BREV_TXRX_PARAMETERS* Parameters, UINT32* Stop) {
    if (Node == nullptr || Parameters == nullptr || Stop == nullptr)
        return HUX_INVALID_PARAMETER;
    HUX_ADAPTER_HANDLE handle = Node->AdapterHandle;
    BREV_TXRX_PARAMETERS* p = Parameters;
    (void)_BrevStartAdapterForTest(Node, p, LinkSettings, TRUE);
    (void)BrevClearAdapterStatistics(Node);
    *Stop = kStateWaitingForLink;
    HUX_STATUS status = HUX_SUCCESS;
    // Without link no command is awaited or sent; the run goes straight to the shared ending that
    // sets the done state, waits and stops the adapter.
    if (BrevPollForValidLinkState(Node, Stop, 0) != TRUE) {
        status = BREV_ADAPTER_HAS_NO_LINK;
    } else {
        *Stop = kStateRunning;
        auto* buffer = static_cast<UINT8*>(HUX_ALLOC(BREV_ENGINE_BUFFER_BYTES));
        if (buffer == nullptr) {
            // Nothing can be received or built: the run did not happen.
            status = HUX_RESOURCE_ALLOCATION_FAILED;
        } else {
            // Tells the two ways out of the wait apart: a start command arrived, or the stop word
            // ended it.
            bool started = false;
            while (!Done(Stop)) {
                // Set again for each poll, because the call receives its address and may change
                // it.
                UINT32 length = BREV_ENGINE_BUFFER_BYTES;
                status = _BrevPollForAndReceivePacket(Node, p, 0, buffer, &length, Stop, nullptr);
                if (status == HUX_SUCCESS && _BrevIdentifyCommandPacket(buffer) == BREV_COMMAND_START_BER_TRANSMIT) {
                    started = true;
                    break;
                }
            }
            if (started) {
                // Must be read before the loop below builds frames in the same buffer. The count
                // replaces the value in the caller's block.
                p->PacketsToSend = ReadCount(buffer + kStartCountOffset);
                HuxMaskedDebugPrint(kPathMask, "Packets To Send = (UINT32)%d\n", static_cast<UINT32>(p->PacketsToSend));
            }
            (void)BrevClearAdapterStatistics(Node);
            // The stop command counts as the last of the frames asked for;
            // a count of 0 sends until the stop word.
            const UINT64 data_frames = p->PacketsToSend - 1;
            // A count of 1 is met by the stop command alone, so no data frame is sent.
            if (started && !Done(Stop) && p->PacketsToSend != 1) {
                // A count of 5 gives data_frames 4, and the stop command is the fifth. For 0 the
                // subtraction wraps to the largest value, but the first half of the condition
                // already keeps the loop going.
                for (UINT64 sent = 0; p->PacketsToSend == 0 || sent < data_frames; ++sent) {
                    const UINT16 length = _BrevBuildPacket(Node, p, kBroadcast, 0, nullptr, buffer);
                    status = _BrevSendOnePacket(Node, p, 0, buffer, length, nullptr);
                    if (status != HUX_SUCCESS) {
                        HuxMaskedDebugPrint(kErrorMask, "HuxTransmitDataAndConfirm Failed code %x - %s\n", status,
                                            _BrevStatusText(status));
                        break;
                    }
                    // Tested after the send, so once the loop is entered at least one frame is
                    // attempted.
                    if (Done(Stop))
                        break;
                }
            }
            HUX_FREE(buffer);
            // Sent also when no start command came or a data frame failed, so that a receiver that
            // is still counting can finish.
            const HUX_STATUS sent = _BrevSendCommandPacket(Node, kBroadcast, BREV_COMMAND_STOP, nullptr, 0);
            // An earlier failure is kept; the stop command's own status counts only if all was
            // well before it.
            if (status == HUX_SUCCESS)
                status = sent;
        }
    }
    *Stop = kStateDone;
    HuxDelayMilliseconds(3000);
    (void)HuxStopAdapter(handle);
    return status;
}

HUX_STATUS _BrevGenericPerformSmartBerReceive(BREV_ADAPTER_NODE* Node, HUX_LINK_SETTINGS* LinkSettings,
                                              BREV_TXRX_PARAMETERS* Parameters, UINT32* Stop,
                                              BREV_IEEE_STATISTICS* Statistics) {
    if (Node == nullptr || Parameters == nullptr || Stop == nullptr || Statistics == nullptr)
        return HUX_INVALID_PARAMETER;
    // Allocated before the adapter is touched, so running out of memory returns with the adapter,
    // the stop word and the statistics unchanged.
    auto* buffer = static_cast<UINT8*>(HUX_ALLOC(BREV_ENGINE_BUFFER_BYTES));
    if (buffer == nullptr)
        return HUX_RESOURCE_ALLOCATION_FAILED;
    HUX_ADAPTER_HANDLE handle = Node->AdapterHandle;
    BREV_TXRX_PARAMETERS* p = Parameters;
    (void)_BrevStartAdapterForTest(Node, p, LinkSettings, TRUE);
    (void)BrevClearAdapterStatistics(Node);
    *Stop = kStateWaitingForLink;
    HUX_STATUS last = HUX_SUCCESS;
    if (BrevPollForValidLinkState(Node, Stop, 0) != TRUE) {
        *Stop = kStateDone;
        // On this path Statistics is not written.
        last = BREV_ADAPTER_HAS_NO_LINK;
    } else {
        *Stop = kStateRunning;
        // Lays the count out low byte first, the order ReadCount expects: 1000 becomes E8 03 and
        // six zeros.
        UINT8 count[8];
        for (int i = 0; i < 8; ++i)
            count[i] = static_cast<UINT8>(p->PacketsToReceive >> (8 * i));
        (void)_BrevSendCommandPacket(Node, kBroadcast, BREV_COMMAND_START_BER_TRANSMIT, count, sizeof(count));
        UINT64 counted = 0;
        while (!Done(Stop)) {
            UINT32 pending = 0;
            (void)HuxGetReceiveResourceCount(handle, &pending);
            for (UINT32 i = 0; i < pending && !Done(Stop); ++i) {
                UINT32 length = BREV_ENGINE_BUFFER_BYTES;
                // Unlike the plain receiver, this one needs the frame's bytes to recognise the
                // stop command.
                last = HuxReceiveData(handle, buffer, &length, nullptr);
                if (last != HUX_SUCCESS)
                    continue;
                // The stop command is included here but not in counted. For a count of 5 without
                // loss, four data frames bring counted to 4, the stop command ends the loop and
                // PacketsReceived has grown by 5.
                ++Node->DiagsStats.PacketsReceived;
                if (_BrevIdentifyCommandPacket(buffer) == BREV_COMMAND_STOP)
                    *Stop = kStateDone;
                else if (++counted == p->PacketsToReceive)
                    *Stop = kStateDone;
            }
        }
        (void)BrevGetIeeeStats(Node, Statistics);
        HuxDelayMilliseconds(1000);
        (void)BrevGetIeeeStats(Node, Statistics);
        // Written after the last statistics call so that the call cannot overwrite it. It reports
        // the number asked for, not the number that arrived.
        Statistics->Counters[0] = p->PacketsToReceive;
    }
    HUX_FREE(buffer);
    (void)HuxStopAdapter(handle);
    return last;
}

// ---- the public calls -------------------------------------------------------------------------

HUX_STATUS BrevTestPerformBerReceive(BREV_ADAPTER_NODE* Node, UINT32 Mode, UINT64 Count, UINT32* Stop) {
    if (Node == nullptr)
        return HUX_INVALID_PARAMETER;
    BREV_TXRX_PARAMETERS* block = BrevAllocateTxrxParametersStructure(0);
    if (block == nullptr)
        return HUX_INVALID_PARAMETER;
    // Clears whatever the allocator put in the block, so the engine sees zeros except for the
    // fields set afterwards.
    std::memset(block, 0, sizeof(*block));
    block->PacketsToReceive = Count;
    // Read before the adapter reset, so the changes below are applied to the settings in force
    // when the test was called.
    HUX_LINK_SETTINGS settings = CurrentLinkSettings(Node);
    (void)HuxResetAdapter(Node->AdapterHandle);
    // Modes are folded in pairs: 4 and 8 both become 4, 16 and 32 both become 32. Modes 1 and 2
    // turn auto-negotiation off and are used as they are.
    switch (Mode) {
    case 4:
    case 8:
        settings.AutoNegEnabled = TRUE;
        settings.AutoNegAdvertisedSpeedDuplex = 4;
        settings.ForcedSpeedDuplex = 4;
        break;
    case 16:
    case 32:
        settings.AutoNegEnabled = TRUE;
        settings.AutoNegAdvertisedSpeedDuplex = 32;
        settings.ForcedSpeedDuplex = 32;
        break;
    case 1:
    case 2:
        settings.AutoNegEnabled = FALSE;
        settings.AutoNegAdvertisedSpeedDuplex = Mode;
        settings.ForcedSpeedDuplex = Mode;
        break;
    // Another mode keeps the advertised value that was read from the adapter.
    default:
        settings.AutoNegEnabled = TRUE;
        settings.ForcedSpeedDuplex = 0;
        break;
    }
    const HUX_STATUS status = WithStatus(Node, [&]() {
        // The engine comes from the node's function table. An empty slot gives
        // HUX_NOT_IMPLEMENTED, and the status and the block are still cleaned up.
        const auto slot = Node->DiagFunctions.BrevFuncTestPerformBerReceive;
        return slot != nullptr ? slot(Node, &settings, block, Stop) : HUX_NOT_IMPLEMENTED;
    });
    HUX_FREE(block);
    return status;
}

HUX_STATUS BrevTestPeformSmartBerTransmit(BREV_ADAPTER_NODE* Node, UINT32 Mode, UINT32* Stop) {
    if (Node == nullptr)
        return HUX_INVALID_PARAMETER;
    BREV_TXRX_PARAMETERS* block = BrevAllocateTxrxParametersStructure(0);
    if (block == nullptr)
        return HUX_INVALID_PARAMETER;
    std::memset(block, 0, sizeof(*block));
    // PacketsToSend stays 0 here; the engine fills it in from the start command.
    SetSmartBlock(block);
    block->ConfirmEveryTransmit = TRUE;
    block->TxPacketPacingDisabled = FALSE;
    block->PacketPacingMicrosecondValue = 2;
    HUX_LINK_SETTINGS settings = CurrentLinkSettings(Node);
    (void)HuxResetAdapter(Node->AdapterHandle);
    settings.AutoNegEnabled = TRUE;
    settings.AutoNegAdvertisedSpeedDuplex = Mode;
    // The lower mode of each pair is raised to the upper one: 1 advertises 2 with pacing 500, and
    // 4 advertises 8 with pacing 300. Other modes are advertised as given and keep pacing 2.
    if (Mode == 1 || Mode == 2) {
        block->PacketPacingMicrosecondValue = 500;
        settings.AutoNegAdvertisedSpeedDuplex = 2;
    } else if (Mode == 4 || Mode == 8) {
        block->PacketPacingMicrosecondValue = 300;
        settings.AutoNegAdvertisedSpeedDuplex = 8;
    }
    // Stop is not checked before this point, so a NULL one is refused by the engine after the
    // adapter has already been reset.
    const HUX_STATUS status =
        WithStatus(Node, [&]() { return _BrevGenericPerformSmartBerTransmit(Node, &settings, block, Stop); });
    HUX_FREE(block);
    return status;
}

HUX_STATUS BrevTestPeformSmartBerReceive(BREV_ADAPTER_NODE* Node, UINT32 Speed, UINT64 Count, UINT32* Stop,
                                         BREV_IEEE_STATISTICS* Statistics) {
    if (Node == nullptr || Statistics == nullptr)
        return HUX_INVALID_PARAMETER;
    BREV_TXRX_PARAMETERS* block = BrevAllocateTxrxParametersStructure(0);
    if (block == nullptr)
        return HUX_INVALID_PARAMETER;
    std::memset(block, 0, sizeof(*block));
    SetSmartBlock(block);
    block->PacketsToSend = Count;
    // This is the number the engine puts into the start command and also compares its own count
    // with.
    block->PacketsToReceive = Count;
    HUX_LINK_SETTINGS settings = CurrentLinkSettings(Node);
    (void)HuxResetAdapter(Node->AdapterHandle);
    settings.AutoNegEnabled = TRUE;
    // Advertised exactly as passed, without the pairing that the transmit call applies to 1, 2, 4
    // and 8.
    settings.AutoNegAdvertisedSpeedDuplex = Speed;
    const HUX_STATUS status = WithStatus(
        Node, [&]() { return _BrevGenericPerformSmartBerReceive(Node, &settings, block, Stop, Statistics); });
    HUX_FREE(block);
    return status;
}
