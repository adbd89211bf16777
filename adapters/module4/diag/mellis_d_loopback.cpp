// The queue-pair loopback engine and the tests on it (PHY loopback, the
// preconfigured loopback and the external loopback at 10 Gb/s), and the
// family's transmit-and-receive engine for one repeated frame. Frames go to
// the broadcast address.
#include "mellis_d.h"

#include <algorithm>
#include <cstring>

#include "diag/brevdiag.h"
#include "diag/brevstatus.h"
#include "diag/engines/brevengines.h"
#include "diag/engines/brevfamily.h"
#include "diag/engines/brevstall.h"

#include "mellis_i.h"

namespace {

constexpr UINT32 kProgress = 0x100000u;
constexpr UINT32 kErrors = 0x900000u;
constexpr UINT32 kPath = 0x18u;
constexpr HUX_STATUS kNoLink = 0xC86A2008u;
constexpr HUX_STATUS kNotEnoughSpace = 0xC86A0002u;
constexpr HUX_STATUS kResourceUnavailable = 0xC86A2014u;
constexpr HUX_SPEED_DUPLEX kAnySpeed = 0x8000;
constexpr UINT32 kModeTries = 5;
// Given as PacketsToSend, this means a run with no frame limit: the same-packet engine then
// neither lowers its remaining count nor ends on the number sent.
constexpr UINT32 kEndless = 0xFFFFFFFFu;
UINT8 kBroadcast[6] = {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};

UINT8* Allocate() { return static_cast<UINT8*>(HUX_ALLOC(BREV_ENGINE_BUFFER_BYTES)); }
// Takes null, so the failed-allocation path can release all three buffers without asking which of
// them it got.
void Free(UINT8* Buffer) {
    if (Buffer != nullptr)
        HUX_FREE(Buffer);
}

} // namespace

// Counts up to 19,999 get 3 rounds; from 20,000 on there is one round per full 5,000 frames, so
// 20,000 gives 4 and 52,000 gives 10. Only the low 32 bits of the count take part.
UINT32 _BrevMellisLoopbackRoundLimit(UINT64 PacketsToSend) {
    const UINT32 low = static_cast<UINT32>(PacketsToSend);
    return low > 19999 ? low / 5000 : 3;
}

// Prepares the adapter, then hands the run to the shared round engine. The loopback mode arrives
// inside LinkSettings, so the link reset has to come before the rounds. What
// _BrevEndLoopbackRounds returns is the status _BrevMellisTestLoopback looks at to decide on
// another try.
HUX_STATUS _BrevMellisLoopback(BREV_ADAPTER_NODE* Node, BREV_TXRX_PARAMETERS* Parameters,
                               HUX_LINK_SETTINGS* LinkSettings, UINT16 DataLength, UINT8* Data, UINT32* Stop) {
    HUX_ADAPTER_HANDLE handle = Node->AdapterHandle;
    BREV_TXRX_PARAMETERS* p = Parameters;
    const UINT32 limit = _BrevMellisLoopbackRoundLimit(p->PacketsToSend);
    if (p->GenerateRandomPacketData || p->GenerateRandomPayloadData)
        _BrevShuffleRandomTable(Node, FALSE);
    (void)HuxReadAdapterMacAddress(handle, Node->PermanentNetAddress);
    HUX_LINK_STATE state{};
    (void)HuxResetLink(handle, LinkSettings, &state);
    // Cleared after the link reset and before the transmit and receive units are enabled, so that
    // nothing counted earlier enters this run's numbers.
    if (p->ClearStatsCounts)
        (void)BrevClearAdapterStatistics(Node);
    (void)HuxSetTransmitUnit(handle, TRUE);
    (void)HuxSetReceiveUnit(handle, TRUE);

    const BREV_LOOPBACK_ROUNDS rounds = {"_BrevMellisLoopback", kBroadcast, limit, TRUE};
    const HUX_STATUS status = _BrevRunLoopbackRounds(Node, p, LinkSettings, DataLength, Data, Stop, &rounds);
    return _BrevEndLoopbackRounds(Node, status, "_BrevMellisLoopback", sizeof(mellis_hw_stats));
}

// Runs the loopback up to five times. Only a status equal to BREV_PACKET_NOT_RECEIVED leads to an
// adapter reset and another try; success or a different failure ends the loop at once. Each try is
// followed by a link reset and an adapter stop, whatever its result.
HUX_STATUS _BrevMellisTestLoopback(BREV_ADAPTER_NODE* Node, BREV_TXRX_PARAMETERS* Parameters,
                                   HUX_LINK_SETTINGS* LinkSettings, UINT16 DataLength, UINT8* Data, UINT32* Stop,
                                   HUX_LOOPBACK_MODE Mode) {
    HUX_ADAPTER_HANDLE handle = Node->AdapterHandle;
    HUX_STATUS status = HUX_SUCCESS;
    for (UINT32 attempt = 0; attempt < kModeTries; ++attempt) {
        (void)HuxClearAdapterStatistics(handle);
        // Declared inside the loop, so when the caller passed no settings each try reads the
        // adapter's present ones afresh.
        HUX_LINK_SETTINGS current{};
        HUX_LINK_SETTINGS* settings = LinkSettings;
        if (settings == nullptr) {
            current.Size = sizeof(current);
            (void)HuxGetLinkSettings(handle, &current);
            settings = &current;
        }
        // If the caller passed settings, this changes the caller's own structure, and Mode is
        // still in it after the return.
        settings->LoopbackMode = Mode;
        status = _BrevMellisLoopback(Node, Parameters, settings, DataLength, Data, Stop);
        (void)HuxResetLink(handle, settings, nullptr);
        (void)HuxStopAdapter(handle);
        if (status != BREV_PACKET_NOT_RECEIVED)
            break;
        (void)HuxResetAdapter(handle);
    }
    return status;
}

HUX_STATUS _BrevMellisTestPhyLoopback(BREV_ADAPTER_NODE* Node, BREV_TXRX_PARAMETERS* Parameters,
                                      HUX_LINK_SETTINGS* LinkSettings, UINT16 DataLength, UINT8* Data, UINT32* Stop) {
    return _BrevMellisTestLoopback(Node, Parameters, LinkSettings, DataLength, Data, Stop, HUX_LOOPBACK_MODE_PHY);
}

namespace {

// Random sizes 64 to 1,024 bytes, up to ten missing, broadcast frames
// accepted (the family sends every frame to the broadcast address).
void MellisFrames(BREV_ADAPTER_NODE* Node, BREV_TXRX_PARAMETERS* Block) {
    brev::family::WideFrames(Node, Block);
    Block->MaxRandomPacketSize = 1024;
    Block->AcceptBroadcastPackets = TRUE;
}

} // namespace

// A nonzero PhyLoopback asks for the PHY run and 0 for the MAC run. Extended has no effect, so
// different values of it give the same test.
HUX_STATUS _BrevMellisPerformPreconfiguredLoopbackTest(BREV_ADAPTER_NODE* Node, UINT32 PhyLoopback, UINT32 Extended,
                                                       UINT32* Stop) {
    (void)Extended;
    // The family installs no MAC loopback slot: the MAC run gets the
    // framework's answer for an empty slot.
    static constexpr brev::family::PreconfiguredHooks kHooks = {
        .Entry = "_BrevMellisPreconfiguredLoopbackTest\n",
        .Adjust = MellisFrames,
        .Announce = true,
        .Link = brev::family::Restore::Saved,
    };
    return brev::family::PreconfiguredLoopback(Node, kHooks, PhyLoopback != 0, false, Stop);
}

HUX_STATUS _BrevMellisPreconfiguredLoopbackTest(BREV_ADAPTER_NODE* Node, UINT32 PhyLoopback, UINT32* Stop) {
    return _BrevMellisPerformPreconfiguredLoopbackTest(Node, PhyLoopback, 0, Stop);
}

namespace {

// Broadcast frames accepted (the family sends every frame to the broadcast
// address).
void MellisExternalBlock(BREV_ADAPTER_NODE* Node, BREV_TXRX_PARAMETERS* Block) {
    (void)Node;
    Block->AcceptBroadcastPackets = TRUE;
}

} // namespace

// SpeedMbps is passed on to the shared external loopback but does not shape the link settings
// built here, which are the same for every speed: negotiation on, external loopback mode.
HUX_STATUS _BrevMellisPerformExternalLoopback(BREV_ADAPTER_NODE* Node, UINT32 SpeedMbps, UINT32 Count, CHAR* Text,
                                              UINT32* Stop) {
    // The frames go to the broadcast address at any speed the link finds;
    // the link goes back as it was.
    static constexpr brev::family::ExternalHooks kHooks = {
        .Adjust = MellisExternalBlock,
        .Broadcast = true,
    };
    HUX_LINK_SETTINGS attempt{};
    attempt.Size = sizeof(attempt);
    attempt.AutoNegEnabled = TRUE;
    attempt.ForcedSpeedDuplex = kAnySpeed;
    attempt.LoopbackMode = HUX_LOOPBACK_MODE_EXTERNAL;
    return brev::family::ExternalLoopbackAtSpeed(Node, kHooks, SpeedMbps, attempt, Count, Text, Stop);
}

// A null block or a count of 0 is refused before Text is touched, so on those returns the caller's
// text is unchanged.
HUX_STATUS _BrevMellisExternalLoopbackTest(BREV_ADAPTER_NODE* Node, void* Parameters, UINT8* Text, UINT32* Stop) {
    (void)_BrevMakeCode(BREV_LOOPBACK_FAILED);
    if (Parameters == nullptr)
        return HUX_INVALID_PARAMETER;
    const auto* p = static_cast<const BREV_TXRX_PARAMETERS*>(Parameters);
    if (p->PacketsToSend == 0) {
        HuxMaskedDebugPrint(0x810000u, "Incorrect number of packets set for all supported speeds");
        return HUX_INVALID_PARAMETER;
    }
    CHAR* text = reinterpret_cast<CHAR*>(Text);
    if (text != nullptr)
        text[0] = '\0';
    HuxMaskedDebugPrint(kProgress, "External loopback at 10Gig running.\n");
    const HUX_STATUS status =
        _BrevMellisPerformExternalLoopback(Node, 10000, static_cast<UINT32>(p->PacketsToSend), text, Stop);
    if (status != HUX_SUCCESS)
        HuxMaskedDebugPrint(kErrors, "External loopback at 10Gig failed. Quitting\n");
    return status;
}

// One frame built once and loaded into the transmit ring, then sent again
// and again in batches while what comes back is received (and, when asked,
// compared). A failed batch ends the run as a failed sender, but a full
// ring, which only means the adapter has not caught up, counts nothing and
// lets the run go on; a ring that stays full for the stall watch's stretch
// ends it as a failed sender too.
HUX_STATUS _BrevMellisTransmitAndReceiveSamePacket(BREV_ADAPTER_NODE* Node, BREV_TXRX_PARAMETERS* Parameters,
                                                   UINT8* Destination, UINT16 DataLength, UINT8* Data, UINT32* Stop) {
    (void)Destination;
    BREV_TXRX_PARAMETERS* p = Parameters;
    HUX_ADAPTER_HANDLE handle = Node->AdapterHandle;
    HuxMaskedDebugPrint(kPath, "Entering _BrevMellisTransmitAndReceiveSamePacket before clearing stats\n");
    (void)BrevClearAdapterStatistics(Node);
    HuxMaskedDebugPrint(kPath, "Entering _BrevMellisTransmitAndReceiveSamePacket after clearing stats\n");
    // One preloaded frame cannot serve a run whose frame size varies, so such runs, and the other
    // cases tested here, go to the generic engine. This routine stores 0xFF060001 in PacketFormat
    // further down, and the low half of that is 1: a block used again with its format unchanged
    // takes this branch on the next call.
    if (p->GenerateRandomPacketSize || (p->PacketFormat & 0xFFFFu) == 1 || HuxGetTxDescriptorType(handle) != 0 ||
        p->EnableOffloads != 0 || p->UseCustomDescriptors == 1) {
        HuxMaskedDebugPrint(kPath, "Entering _BrevMellisTransmitAndReceive instead of bulk transmit\n");
        // Destination has an effect on this path alone; the bulk path below addresses its frame to
        // broadcast.
        return _BrevGenericTransmitAndReceive(Node, p, Destination, DataLength, Data, Stop);
    }
    HuxMaskedDebugPrint(kPath, "Entering _BrevMellisTransmitAndReceiveSamePacket\n");
    HuxMaskedDebugPrint(kPath, "This routine is used when one packet can be generated and\n");
    HuxMaskedDebugPrint(kPath, "transmitted over again - data pattern and size are fixed\n");
    HuxMaskedDebugPrint(kPath, "not random. The packet is built and the adapter's resources\n");
    HuxMaskedDebugPrint(kPath, "are filled with this packet. Then the adapter is told to\n");
    HuxMaskedDebugPrint(kPath, "keep transmitting as fast as possible (move tail to head - 1).\n");
    // Both queues are set to 0 before the queue setup, which matches the queue 0 named by the
    // receive call in the loop.
    p->TxQueueNumber = 0;
    p->RxQueueNumber = 0;
    (void)_BrevSetTxRxQueue(Node, p, TRUE);
    const UINT32 queue = HuxGetCurrentTxQueue(handle);
    // Checked before the buffers are allocated, so this return has nothing to release.
    if (_BrevPollForValidLinkState(Node, Stop, 0, p->IgnoreLinkStatus) != TRUE) {
        HuxMaskedDebugPrint(kErrors, "_BrevTransmitAndReceive: Quitting because no link.\n");
        return kNoLink;
    }

    UINT8* frame = Allocate();
    UINT8* received = Allocate();
    // Allocated only when received data is to be checked; the loop takes a null here as the sign
    // to count frames without comparing them.
    UINT8* expected = p->VerifyReceiveData ? Allocate() : nullptr;
    p->PacketFormat = 0xFF060001u;
    if (frame == nullptr || received == nullptr || (p->VerifyReceiveData && expected == nullptr)) {
        Free(frame);
        Free(received);
        Free(expected);
        return kNotEnoughSpace;
    }
    const UINT16 length = _BrevBuildPacket(Node, p, kBroadcast, DataLength, Data, frame);
    if (expected != nullptr)
        std::memcpy(expected, frame, BREV_ENGINE_BUFFER_BYTES);

    UINT32 ring = 0;
    (void)HuxGetTxResourceAllocationAmount(handle, &ring);
    // A run smaller than the ring loads just its own number of frames; a larger one asks for
    // 0xFFFFFFFF, in effect as many as fit. With a ring of 512, a count of 100 gives 100 and a
    // count of 10,000 gives 0xFFFFFFFF.
    const UINT32 burst = p->PacketsToSend < ring ? static_cast<UINT32>(p->PacketsToSend) : 0xFFFFFFFFu;
    UINT64 remaining = p->PacketsToSend;
    UINT32 loaded = burst;
    (void)HuxLoadPackets(handle, queue, frame, length, length, &loaded);
    HuxMaskedDebugPrint(kPath, "HuxLoadPackets added %d packets\n", loaded);
    _BrevDetermineAndRunTxRxCallback(Node);

    HUX_STATUS result = HUX_SUCCESS;
    BREV_STALL_WATCH stall{};
    const UINT32 nic_queue = MellisNicQueueId(handle);
    while (!BrevStopped(Stop)) {
        // Once nothing remains, n is 0 and the turn only receives and updates counts.
        UINT32 n = static_cast<UINT32>(std::min<UINT64>(burst, remaining));
        const HUX_STATUS sent = HuxTransmitPackets(handle, queue, nullptr, 0, 0, &n);
        if (sent != HUX_SUCCESS && sent != kResourceUnavailable) {
            result = _BrevMakeCode(BREV_SENDER_TEST_FAILED);
            break;
        }
        // After a full ring n may still hold the number asked for; without this it would be
        // counted as sent and as progress.
        if (sent != HUX_SUCCESS)
            n = 0;
        // The inner minimum keeps the unsigned count from wrapping below 0: with 3 remaining and n
        // at 5, the result is 0.
        if (p->PacketsToSend != kEndless)
            remaining -= std::min<UINT64>(n, remaining);
        // One source of counts or the other, not both, or frames would be counted twice. The end
        // test below reads PacketsSent in either case.
        if (p->UseBrevHardwareStats)
            (void)_BrevUpdateTxStats(Node, p);
        else
            Node->DiagsStats.PacketsSent += n;
        if (p->PacketPacingMicrosecondValue != 0)
            HuxDelayMicroseconds(p->PacketPacingMicrosecondValue);
        UINT32 pending = 0;
        (void)HuxGetReceiveResourceCount(handle, &pending);
        // A turn that sent nothing but has frames waiting still counts as progress, so the watch
        // runs only while both directions are idle.
        if (_BrevStalled(&stall, n != 0 || pending != 0 ? TRUE : FALSE) == TRUE) {
            HuxMaskedDebugPrint(kErrors, "No packet was transmitted for %u ms\n", BREV_STALL_MS);
            result = _BrevMakeCode(BREV_SENDER_TEST_FAILED);
            break;
        }
        bool failed = false;
        // Bounded by the number pending when the pass began, so a steady stream of arrivals cannot
        // keep the loop from sending. A receive that fails uses up its turn and is not counted.
        for (UINT32 i = 0; i < pending && !failed; ++i) {
            (void)_HuxMellisCheckCompletionForNICWqe(handle, nic_queue, TRUE);
            UINT32 size = BREV_ENGINE_BUFFER_BYTES;
            if (HuxReceiveDataOnQueue(handle, 0, received, &size, nullptr) != HUX_SUCCESS)
                continue;
            if (expected == nullptr) {
                ++Node->DiagsStats.PacketsReceived;
                continue;
            }
            if (_BrevValidatePacketAndIncrementStats(Node, p, received, size, expected, length) != TRUE &&
                !p->ContinueAfterVerifyError)
                failed = true;
        }
        if (failed) {
            result = _BrevMakeCode(BREV_PACKET_FAILED_VALIDATION);
            break;
        }
        // Tested after the receive pass, so the last batch still gets one pass before the run
        // ends.
        if (p->PacketsToSend != kEndless && Node->DiagsStats.PacketsSent >= p->PacketsToSend)
            break;
        _BrevDetermineAndRunTxRxCallback(Node);
    }
    // The loop is left by break or by its own condition, not by return, so every outcome releases
    // the buffers here. A stop request ends with success.
    Free(frame);
    Free(received);
    Free(expected);
    return result;
}
