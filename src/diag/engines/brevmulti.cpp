// The tests that drive every adapter of the multi-adapter transmit/receive
// list in turn: free-running, where each entry's mode word says whether it
// transmits, receives or both, and in lock step, where every listed entry
// sends a frame and takes it back before the next one's turn.
#include <cstring>

#include "brevtraffic.h"
#include "core/device_i.h"

namespace {

constexpr UINT32 kProgressMask = 0x100000;
constexpr UINT32 kErrorMask = 0x900000;
// This is the size of the receive buffer, of each entry's kept frame start and of the largest
// piece sent in the free-running test. The three must stay equal, because pieces are sent from and
// compared with the kept start.
constexpr UINT32 kPieceBytes = 2048;
// 12,272 bytes. A larger PacketSize is lowered in the caller's own parameter block, so the caller
// sees the changed value afterwards.
constexpr UINT32 kMaxMultiPacketSize = 0x2FF0;
constexpr UINT32 kLockStepWaitMs = 200;

// The free-running test tells all four modes apart. The lock-step test only looks for kModeNone
// and has every other entry both send and receive.
enum : UINT32 { kModeNone = 0, kModeBoth = 1, kModeTransmit = 2, kModeReceive = 3 };

bool Transmits(UINT32 mode) { return mode == kModeBoth || mode == kModeTransmit; }
bool Receives(UINT32 mode) { return mode == kModeBoth || mode == kModeReceive; }

// Both 0 and BREV_NO_PACKET_LIMIT count as "no limit" for the lock-step test.
bool HasLimit(UINT64 count) { return count != 0 && count != BREV_NO_PACKET_LIMIT; }

// The count is cut to the size of the list, so loops over it cannot run past the array even if the
// global count is larger.
UINT32 EntryCount() {
    return Global_TxRxAdapterCount < BREV_TXRX_LIST_ENTRIES ? Global_TxRxAdapterCount : BREV_TXRX_LIST_ENTRIES;
}

// Every counted entry must have a node, including those whose mode is 0. The test loops depend on
// this and use Node without a check of their own.
bool ListUsable() {
    const UINT32 count = EntryCount();
    if (count == 0)
        return false;
    for (UINT32 i = 0; i < count; ++i)
        if (Global_AdapterTxrxList[i].Node == nullptr)
            return false;
    return true;
}

// Buffers of one run, freed together.
class Buffers {
  public:
    ~Buffers() {
        for (UINT8* b : owned_)
            if (b != nullptr)
                HUX_FREE(b);
    }
    // The buffer comes back zeroed, or null if the allocation failed. Callers must check for null
    // but must not free it, since the destructor does that on every way out of the test.
    UINT8* Get(UINT32 bytes) {
        auto* b = static_cast<UINT8*>(HUX_ALLOC(bytes));
        if (b != nullptr)
            std::memset(b, 0, bytes);
        if (count_ < kMax)
            owned_[count_++] = b;
        return b;
    }

  private:
    // The free-running test needs exactly this many: one buffer per entry plus the receive and
    // build buffers. A buffer beyond kMax would be handed out without being recorded and so never
    // freed, which means another Get call needs a larger kMax.
    static constexpr UINT32 kMax = BREV_TXRX_LIST_ENTRIES + 2;
    UINT8* owned_[kMax] = {};
    UINT32 count_ = 0;
};

} // namespace

// Brings up each listed adapter, runs the free-running loop and stops the adapters again. The
// parameters and the list are checked before the first adapter is touched, so a refused call
// leaves all of them as they were.
HUX_STATUS _BrevGenericTestMultipleAdapterTransmitAndReceive(BREV_TXRX_PARAMETERS* Parameters,
                                                             HUX_LINK_SETTINGS* LinkSettings, UINT16 DataLength,
                                                             UINT8* Data, UINT32* Stop) {
    if (Parameters == nullptr || Stop == nullptr || !ListUsable())
        return HUX_INVALID_PARAMETER;
    const UINT32 count = EntryCount();
    for (UINT32 i = 0; i < count; ++i) {
        BREV_ADAPTER_NODE* node = Global_AdapterTxrxList[i].Node;
        HUX_ADAPTER_HANDLE handle = node->AdapterHandle;
        if (LinkSettings != nullptr)
            (void)HuxResetLink(handle, LinkSettings, nullptr);
        (void)HuxStartAdapter(handle);
        (void)HuxSetTransmitUnit(handle, TRUE);
        (void)HuxSetReceiveUnit(handle, TRUE);
        (void)_BrevSetTxRxQueue(node, Parameters, TRUE);
        (void)_BrevSetTxRxQueue(node, Parameters, FALSE);
    }
    // The status is held back rather than returned at once, so the adapters are stopped after a
    // missing link or a failed allocation too.
    const HUX_STATUS status = _BrevGenericMultipleAdapterTransmitAndReceive(Parameters, DataLength, Data, Stop);
    for (UINT32 i = 0; i < count; ++i)
        (void)HuxStopAdapter(Global_AdapterTxrxList[i].Node->AdapterHandle);
    return status;
}

// Expects started adapters with their queues set. It first makes sure that each active entry has
// link, then gives the entries turns: build a frame if needed, take in at most one received frame,
// then send one. Packet failures do not change the returned status; they show in each node's
// DiagsStats.
HUX_STATUS _BrevGenericMultipleAdapterTransmitAndReceive(BREV_TXRX_PARAMETERS* Parameters, UINT16 DataLength,
                                                         UINT8* Data, UINT32* Stop) {
    if (Parameters == nullptr || Stop == nullptr || !ListUsable())
        return HUX_INVALID_PARAMETER;
    BREV_TXRX_PARAMETERS* p = Parameters;
    const UINT32 count = EntryCount();
    bool polled = false;
    for (UINT32 i = 0; i < count; ++i) {
        BREV_TXRX_LIST_ENTRY& entry = Global_AdapterTxrxList[i];
        if (entry.Mode == kModeNone)
            continue;
        polled = true;
        HuxMaskedDebugPrint(kProgressMask, "Polling for link on adapter %d\n", i);
        if (_BrevPollForValidLinkState(entry.Node, Stop, 0, p->IgnoreLinkStatus) != TRUE) {
            HuxMaskedDebugPrint(kErrorMask, "Adapter %d does not have link, breaking\n", i);
            return BREV_ADAPTER_HAS_NO_LINK;
        }
    }
    // With every mode 0 nothing would ever be sent, and only Stop could end the loop below, so
    // such a list is refused.
    if (!polled)
        return HUX_INVALID_PARAMETER;
    HuxMaskedDebugPrint(kProgressMask, "Adapters have link. Proceeding with the test.\n");

    Buffers buffers;
    UINT8* receive = buffers.Get(kPieceBytes);
    if (p->PacketSize > kMaxMultiPacketSize)
        p->PacketSize = kMaxMultiPacketSize;
    // The builder may write more than PacketSize (random sizes, the header
    // minimum, a fabric tag): the build buffer holds its largest frame.
    UINT8* build = buffers.Get(BREV_BLAST_BUFFER_BYTES);
    UINT8* copies[BREV_TXRX_LIST_ENTRIES] = {};
    // This is the full length of each frame, which may be larger than the 2,048 bytes kept in
    // copies.
    UINT32 lengths[BREV_TXRX_LIST_ENTRIES] = {};
    bool allocated = receive != nullptr && build != nullptr;
    for (UINT32 i = 0; i < count; ++i) {
        copies[i] = buffers.Get(kPieceBytes);
        // A failed allocation does not return here. It keeps the main loop from starting, and
        // answer still holds HUX_INVALID_PARAMETER.
        if (copies[i] == nullptr) {
            HuxMaskedDebugPrint(kErrorMask, "_BrevGenericMultipleAdapterTxRx: Allocation of TxPacket[%d] failed!\n", i);
            allocated = false;
        }
    }
    for (UINT32 i = 0; i < count; ++i) {
        (void)BrevClearAdapterStatistics(Global_AdapterTxrxList[i].Node);
        Global_AdapterTxrxList[i].Node->CurrentTestStatus = BREV_TEST_STATUS_TRANSMITTING_AND_RECEIVING;
    }
    // The first turn changes this to HUX_SUCCESS. A run that is stopped before any turn therefore
    // reports HUX_INVALID_PARAMETER.
    HUX_STATUS answer = HUX_INVALID_PARAMETER;
    // Fixed data is built once per entry and sent again each turn. Random data needs a new frame
    // every time.
    const bool rebuild = p->GenerateRandomPacketData == TRUE || p->GenerateRandomPayloadData == TRUE;
    bool built[BREV_TXRX_LIST_ENTRIES] = {};
    // One counter serves all entries, so _BrevSetIpSec gets a number that rises over the whole run
    // and not per adapter.
    UINT32 frames_built = 0;
    bool done = !allocated;
    while (!done && !BrevStopped(Stop)) {
        for (UINT32 i = 0; i < count && !done && !BrevStopped(Stop); ++i) {
            BREV_TXRX_LIST_ENTRY& entry = Global_AdapterTxrxList[i];
            BREV_ADAPTER_NODE* node = entry.Node;
            HUX_ADAPTER_HANDLE handle = node->AdapterHandle;
            answer = HUX_SUCCESS;
            // The frame has to be built before the receive step, which compares incoming data with
            // copies[i].
            if (!built[i] || rebuild) {
                (void)_BrevSetIpSec(node, p, frames_built++);
                const UINT32 length = _BrevBuildPacket(node, p, entry.DestinationAddress, DataLength, Data, build);
                // Frames above 2,048 bytes keep their first piece only; each
                // piece on the wire is sent from it.
                lengths[i] = length;
                std::memcpy(copies[i], build, length < kPieceBytes ? length : kPieceBytes);
                built[i] = true;
            }
            if (Receives(entry.Mode)) {
                bool first = true;
                bool passed = true;
                bool ended = false;
                // Takes the pieces of one frame, ending at its last piece or when the adapter has
                // nothing more to give. The length is set back to the buffer size each time
                // because the call overwrites it.
                for (;;) {
                    UINT32 length = kPieceBytes;
                    UINT32 flags = 0;
                    if (HuxReceiveData(handle, receive, &length, &flags) != HUX_SUCCESS)
                        break;
                    // Only the first piece carries the Ethernet header, so only there are the
                    // first six bytes, the destination address, compared with the adapter's own. A
                    // first piece shorter than the 14-byte header fails. AcceptBroadcastPackets
                    // turns both checks off.
                    if (first && p->AcceptBroadcastPackets != TRUE &&
                        (length < 14 || std::memcmp(receive, node->PermanentNetAddress, 6) != 0))
                        passed = false;
                    first = false;
                    // Each piece is compared with the start of copies[i] and not with a later
                    // position, because the sender takes every piece from there.
                    if (p->VerifyReceiveData == TRUE &&
                        _BrevFastCheckPacketData(node, receive, length, copies[i],
                                                 lengths[i] < kPieceBytes ? lengths[i] : kPieceBytes,
                                                 p->PacketVerifyPercentage) != TRUE)
                        passed = false;
                    if ((flags & 0x1u) != 0) {
                        ended = true;
                        break;
                    }
                }
                // A frame is counted once, as received or as a validation failure, whatever its
                // number of pieces. If the pieces run out before the last one is marked, it is
                // counted as neither.
                if (ended) {
                    if (passed)
                        ++node->DiagsStats.PacketsReceived;
                    else
                        ++node->DiagsStats.ValidationFailures;
                }
            }
            if (Transmits(entry.Mode)) {
                bool accepted = true;
                UINT32 remaining = lengths[i];
                // A frame of 5,000 bytes goes out as 2,048, 2,048 and 904 bytes, with flag 1 on
                // the last piece only. A length of 0 sends nothing.
                while (remaining != 0) {
                    const UINT32 piece = remaining < kPieceBytes ? remaining : kPieceBytes;
                    remaining -= piece;
                    UINT32 flags = remaining == 0 ? 1u : 0u;
                    if (HuxTransmitData(handle, copies[i], piece, &flags) != HUX_SUCCESS)
                        accepted = false;
                }
                // One refused piece keeps the whole frame out of the send count, though the
                // remaining pieces are still offered.
                if (accepted)
                    (void)_BrevUpdateTxStats(node, p);
                if (p->TxPacketPacingDisabled != TRUE)
                    HuxDelayMicroseconds(p->PacketPacingMicrosecondValue != 0 ? p->PacketPacingMicrosecondValue : 100);
                // The first transmitting adapter to reach the count ends the run for all of them.
                // A list with receivers only never gets here and runs until Stop is raised.
                if (node->DiagsStats.PacketsSent == p->PacketsToSend && p->PacketsToSend != BREV_NO_PACKET_LIMIT)
                    done = true;
            }
        }
    }
    return answer;
}

// Puts each adapter into external loopback and then runs the lock-step test on the list. The first
// setup that fails ends the call before any frame is sent.
HUX_STATUS _BrevLaunchMultipleAdapterExternalLoopback(BREV_TXRX_PARAMETERS* Parameters, UINT32 Value, UINT32* Stop) {
    if (Parameters == nullptr || Stop == nullptr)
        return HUX_INVALID_PARAMETER;
    const UINT32 count = EntryCount();
    for (UINT32 i = 0; i < count; ++i) {
        const HUX_STATUS status = _BrevSetupExternalLoopback(Global_AdapterTxrxList[i].Node, Value, Parameters);
        if (status != HUX_SUCCESS) {
            HuxMaskedDebugPrint(kErrorMask, "_BrevLaunchMultipleAdapterExternalLoopback: Setup External Failed\n");
            return status;
        }
    }
    return _BrevGenericMultiTransmitAndReceiveLockStep(Parameters, Stop);
}

// Each active entry must get its own frame back, so the adapters need a loopback path. The
// returned status follows the last turn only: an earlier lost frame is logged but does not fail
// the run if the last one arrives.
HUX_STATUS _BrevGenericMultiTransmitAndReceiveLockStep(BREV_TXRX_PARAMETERS* Parameters, UINT32* Stop) {
    if (Parameters == nullptr || Stop == nullptr || !ListUsable())
        return HUX_INVALID_PARAMETER;
    BREV_TXRX_PARAMETERS* p = Parameters;
    const UINT32 count = EntryCount();
    // Entries with mode 0 are prepared and polled here as well, so one of them without link also
    // ends the test.
    for (UINT32 i = 0; i < count; ++i) {
        BREV_TXRX_LIST_ENTRY& entry = Global_AdapterTxrxList[i];
        (void)_BrevSetTxRxQueue(entry.Node, p, TRUE);
        (void)_BrevSetTxRxQueue(entry.Node, p, FALSE);
        if (_BrevPollForValidLinkState(entry.Node, Stop, 0, p->IgnoreLinkStatus) != TRUE) {
            HuxMaskedDebugPrint(kErrorMask, "_BrevGenericMultiTransmitAndReceiveLockStep: No link adapter %d.\n", i);
            // Marks which entry had no link, since the returned code does not say.
            entry.LinkFailure = 1;
            return BREV_ADAPTER_HAS_NO_LINK;
        }
    }
    // Without a receive limit this half is met from the start, but send_met needs a real send
    // limit. Sending 10 with no receive limit ends once one adapter has sent 10; with no send
    // limit the test runs until Stop.
    bool receive_met = !HasLimit(p->PacketsToReceive);
    bool send_met = false;
    Buffers buffers;
    UINT8* receive = buffers.Get(BREV_ENGINE_BUFFER_BYTES);
    UINT8* frames[BREV_TXRX_LIST_ENTRIES] = {};
    UINT32 lengths[BREV_TXRX_LIST_ENTRIES] = {};
    bool allocated = receive != nullptr;
    for (UINT32 i = 0; i < count; ++i) {
        frames[i] = buffers.Get(BREV_ENGINE_BUFFER_BYTES);
        allocated = allocated && frames[i] != nullptr;
    }
    if (!allocated)
        return HUX_INVALID_PARAMETER;
    // A run that ends before any turn must not look like a success.
    HUX_STATUS last = HUX_INVALID_PARAMETER;
    const bool rebuild = p->GenerateRandomPacketData == TRUE || p->GenerateRandomPayloadData == TRUE;
    bool built[BREV_TXRX_LIST_ENTRIES] = {};
    UINT32 frames_built = 0;
    bool done = false;
    while (!done && !BrevStopped(Stop)) {
        bool visited = false;
        for (UINT32 i = 0; i < count && !done && !BrevStopped(Stop); ++i) {
            BREV_TXRX_LIST_ENTRY& entry = Global_AdapterTxrxList[i];
            if (entry.Mode == kModeNone)
                continue;
            visited = true;
            BREV_ADAPTER_NODE* node = entry.Node;
            HUX_ADAPTER_HANDLE handle = node->AdapterHandle;
            node->CurrentTestStatus = BREV_TEST_STATUS_TRANSMITTING_AND_RECEIVING;
            if (!built[i] || rebuild) {
                (void)_BrevSetIpSec(node, p, frames_built++);
                lengths[i] = _BrevBuildPacket(node, p, entry.DestinationAddress, 0, nullptr, frames[i]);
                built[i] = true;
            }
            // The whole frame goes out in one piece, so it carries the last-piece flag straight
            // away.
            UINT32 flags = 1;
            if (HuxTransmitData(handle, frames[i], lengths[i], &flags) == HUX_SUCCESS)
                (void)_BrevUpdateTxStats(node, p);
            if (p->TxPacketPacingDisabled != TRUE)
                HuxDelayMicroseconds(p->PacketPacingMicrosecondValue != 0 ? p->PacketPacingMicrosecondValue : 2);
            const UINT32 queue = HuxGetCurrentRxQueue(handle);
            // The queue number is read once per turn and used for both the wait and the read, so
            // both look at the same queue.
            if (_BrevPollForPendingRxResource(node, queue, kLockStepWaitMs) == 0) {
                HuxMaskedDebugPrint(kErrorMask, "Expected packet not received.\n");
                last = _BrevMakeCode(BREV_PACKET_NOT_RECEIVED);
            } else {
                UINT32 length = BREV_ENGINE_BUFFER_BYTES;
                UINT32 receive_flags = 0;
                last = HuxReceiveDataOnQueue(handle, queue, receive, &length, &receive_flags);
                if (last == HUX_SUCCESS) {
                    bool passed = true;
                    if (p->VerifyReceiveData == TRUE)
                        passed = _BrevFastCheckPacketData(node, receive, length, frames[i], lengths[i],
                                                          p->PacketVerifyPercentage) == TRUE;
                    // A frame that fails the comparison is just not counted. The status of the
                    // turn stays HUX_SUCCESS, and the receive limit is reached later.
                    if (passed)
                        ++node->DiagsStats.PacketsReceived;
                }
            }
            // Both marks stay set once reached, and different adapters may set them.
            if (!receive_met && node->DiagsStats.PacketsReceived >= p->PacketsToReceive)
                receive_met = true;
            if (!send_met && HasLimit(p->PacketsToSend) && node->DiagsStats.PacketsSent >= p->PacketsToSend)
                send_met = true;
            if (receive_met && send_met)
                done = true;
        }
        // A list whose every mode word is 0 has nothing to run.
        if (!visited)
            break;
    }
    // Every failure of the last turn, including a packet that did not arrive, reaches the caller
    // as HUX_INVALID_PARAMETER.
    return last == HUX_SUCCESS ? HUX_SUCCESS : HUX_INVALID_PARAMETER;
}

HUX_STATUS BrevTestMultipleAdapterTransmitAndReceive(BREV_TXRX_PARAMETERS* Parameters, HUX_LINK_SETTINGS* LinkSettings,
                                                     UINT16 DataLength, UINT8* Data, UINT32* Stop) {
    // An empty list gets its own code, checked before the parameters. The function called below
    // would report it as HUX_INVALID_PARAMETER.
    if (Global_TxRxAdapterCount == 0)
        return _BrevMakeCode(BREV_TXRX_LIST_EMPTY);
    if (Parameters == nullptr)
        return HUX_INVALID_PARAMETER;
    return _BrevGenericTestMultipleAdapterTransmitAndReceive(Parameters, LinkSettings, DataLength, Data, Stop);
}

// Parameters is a copy, so changes made during the test do not reach the caller.
HUX_STATUS BrevTestMultipleAdapterExternalLoopback(BREV_TXRX_PARAMETERS Parameters, UINT32 Value, UINT32* Stop) {
    // A stop left over from an earlier run would end this one at once. A null Stop is refused by
    // the function called next.
    if (Stop != nullptr)
        *Stop = 0;
    return _BrevLaunchMultipleAdapterExternalLoopback(&Parameters, Value, Stop);
}
