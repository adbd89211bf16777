// The lock-step engines: send one frame (or one burst of copies), wait for
// it to come back and compare it before the next. Variants: frames the
// adapter segments or checksums on the way, frames the manageability
// firmware injects, the network wrapper against a responder and the
// per-queue thread body.
#include <cstring>

#include "brevengines.h"
#include "brevstall.h"
#include "core/device_i.h"

namespace {

// Masks handed to HuxMaskedDebugPrint as its first argument. kErrorMask shares a bit with
// kProgressMask: 0x900000 is 0x800000 plus 0x100000, so a change to one value has to take the
// other into account.
constexpr UINT32 kEntryMask = 0x10000;
constexpr UINT32 kProgressMask = 0x100000;
constexpr UINT32 kErrorMask = 0x900000;
// Upper bound on receive attempts within one send cycle. A rejected frame uses up one attempt, so
// a steady flow of foreign traffic can hold a cycle for 500 frames at most before its result is
// decided.
constexpr UINT32 kAttempts = 500;
constexpr UINT32 kConfirmMs = 500;

// A target of 0 or BREV_NO_PACKET_LIMIT means no target, and the two directions treat that
// differently. Without a receive target the receive side counts as done from the start; without a
// send target the send side is never done. With 100 to send and 0 to receive, a run ends on the
// send count alone; with 0 to send, it ends only on a stop or a failure, whatever the receive
// target.
bool NoTarget(UINT64 count) { return count == 0 || count == BREV_NO_PACKET_LIMIT; }

UINT8* Allocate() { return static_cast<UINT8*>(HUX_ALLOC(BREV_ENGINE_BUFFER_BYTES)); }

// Accepts null, so an engine can release all its buffers on one exit path even when only some of
// the allocations succeeded.
void Free(void* buffer) {
    if (buffer != nullptr)
        HUX_FREE(buffer);
}

// Decides whether the frame in the transmit buffer may be sent again as it is. When none of the
// three flags equals TRUE, an engine builds its frame in the first cycle and reuses the same bytes
// and length from then on. A new option that changes frame contents from cycle to cycle has to be
// added here, or the first frame will be repeated.
bool RebuildEveryFrame(const BREV_TXRX_PARAMETERS* p) {
    return p->GenerateRandomPacketData == TRUE || p->GenerateRandomPayloadData == TRUE ||
           p->GenerateRandomPacketSize == TRUE;
}

// Callers must have checked the parameter block for null, since it is read here. The node is not
// needed, which lets the engines print this before they reject a missing node.
void PrintMethodLines(const char* name, const BREV_TXRX_PARAMETERS* p) {
    BrevDebugPrintTxrxParametersStructure(p);
    HuxMaskedDebugPrint(kProgressMask, "Entering %s\n", name);
    HuxMaskedDebugPrint(kProgressMask, "This routine performs tx/rx in lock-step. This means\n");
    HuxMaskedDebugPrint(kProgressMask, "we TX one packet, poll for write-back to show packet is transmitted,\n");
    HuxMaskedDebugPrint(kProgressMask, "we poll hardware for a packet to receive, and we receive the packet\n");
    if (p->VerifyReceiveData == TRUE)
        HuxMaskedDebugPrint(kProgressMask, "Then we byte compare the sent to the received packet.\n");
}

// The count is cut to 32 bits to match the %d in the format. Printing changes no counter: the
// callers take back the comparison failure themselves.
void PrintForeignFrame(UINT64 received, UINT32 ours) {
    HuxMaskedDebugPrint(kProgressMask, "Corrupted packet #%d or it wasnt ours we sent, MyPacket = %d\n",
                        static_cast<UINT32>(received), ours);
    HuxMaskedDebugPrint(kProgressMask, "The packet may have arrived from an external source.\n");
    HuxMaskedDebugPrint(kProgressMask, "We'll attempt to receive again to see if other packets are pending.\n");
}

// Counters are cut to their low 32 bits for printing, so a count of 0x100000005 shows as 5. The
// figures are the node's running totals, not the difference since this run began.
void PrintSummary(const char* header, const BREV_ADAPTER_NODE* node, const BREV_TXRX_PARAMETERS* p, HUX_STATUS result) {
    const BREV_DIAGS_STATS& s = node->DiagsStats;
    HuxMaskedDebugPrint(kProgressMask, "%s", header);
    HuxMaskedDebugPrint(kProgressMask, "   PacketsSent: %d\n", static_cast<UINT32>(s.PacketsSent));
    HuxMaskedDebugPrint(kProgressMask, "   PacketsReceived: %d\n", static_cast<UINT32>(s.PacketsReceived));
    HuxMaskedDebugPrint(kProgressMask, "   PacketsToSend: %d\n", static_cast<UINT32>(p->PacketsToSend));
    HuxMaskedDebugPrint(kProgressMask, "   Verification Success: %d\n", static_cast<UINT32>(s.DataVerifySuccesses));
    HuxMaskedDebugPrint(kProgressMask, "   Verification Errors: %d\n", static_cast<UINT32>(s.DataVerifyFailures));
    HuxMaskedDebugPrint(kProgressMask, "   Returning code 0x%08x - %s\n", result, _BrevStatusText(result));
}

// Differs from PrintSummary in leaving out the successful comparisons and in the order of the
// lines. The header is printed through "%s", so a percent sign in it is harmless.
void PrintShortSummary(const char* header, const BREV_ADAPTER_NODE* node, const BREV_TXRX_PARAMETERS* p,
                       HUX_STATUS result) {
    const BREV_DIAGS_STATS& s = node->DiagsStats;
    HuxMaskedDebugPrint(kProgressMask, "%s", header);
    HuxMaskedDebugPrint(kProgressMask, "   PacketsSent = %d\n", static_cast<UINT32>(s.PacketsSent));
    HuxMaskedDebugPrint(kProgressMask, "   PacketsToSend: %d\n", static_cast<UINT32>(p->PacketsToSend));
    HuxMaskedDebugPrint(kProgressMask, "   PacketsReceived: %d\n", static_cast<UINT32>(s.PacketsReceived));
    HuxMaskedDebugPrint(kProgressMask, "   Verification Errors: %d\n", static_cast<UINT32>(s.DataVerifyFailures));
    HuxMaskedDebugPrint(kProgressMask, "   Returning code 0x%08x - %s\n", result, _BrevStatusText(result));
}

// The per-frame cycle shared by the lock-step engine and the per-queue
// thread body: the counters, the queue and the callback differ.
struct LockStepCycle {
    // The engines fill this struct by position, so the initialisers in both callers must follow
    // the order of these fields. A field inserted in the middle shifts every value after it.
    BREV_ADAPTER_NODE* node;
    BREV_TXRX_PARAMETERS* p;
    // Both buffers belong to the caller and must hold BREV_ENGINE_BUFFER_BYTES, as the receive
    // buffer is cleared to that length. The cycle never frees them, and a null one makes it return
    // without sending.
    UINT8* tx;
    UINT8* rx;
    // Pointers, so that one loop can work on either the node's totals or one queue's own counts.
    // The cycle reads both to decide when it is done, but never advances the receive count itself:
    // that is left to the receive call.
    UINT64* sent_counter;
    UINT64* received_counter;
    bool run_callback;
    // Used directly as a format string with two UINT32 arguments, the attempt index and the limit,
    // so it must contain exactly two matching conversions.
    const char* retry_line;
    bool thread;     // the per-queue thread body
    UINT32 queue;    // the thread body's queue
    UINT8* build_to; // the destination frames are built to
    // Null leaves the source address as the builder wrote it; otherwise it points to six bytes
    // that must stay valid for the whole run.
    const UINT8* source_override;
};

// Runs send, receive and compare cycles until both targets are met, a stop is seen or a result
// ends the run. The returned status is that of the last cycle: an earlier failure that was passed
// over is visible only in the failure counter. If no cycle runs at all, because of an early stop
// or a null buffer, the result is BREV_PACKET_NOT_RECEIVED.
HUX_STATUS RunLockStep(LockStepCycle& c, UINT16 data_length, UINT8* data, UINT32* stop) {
    BREV_ADAPTER_NODE* node = c.node;
    BREV_TXRX_PARAMETERS* p = c.p;
    HUX_ADAPTER_HANDLE handle = node->AdapterHandle;
    // The send target is measured from this starting value, so counts left by an earlier run do
    // not shorten this one. With 40 already sent and a target of 100, the loop goes on until the
    // counter reaches 140. The receive target is compared with the plain total.
    const UINT64 start = *c.sent_counter;
    HUX_STATUS status = _BrevMakeCode(BREV_PACKET_NOT_RECEIVED);
    bool receive_done = NoTarget(p->PacketsToReceive);
    bool send_done = false;
    UINT16 length = 0;
    UINT32 builds = 0;
    bool first = true;
    UINT32 vlan_id = 0;
    // Missing frames may be passed over, but not for ever: a stretch of
    // the clock in which none comes back ends the run as a missing frame.
    BREV_STALL_WATCH silence{};
    while (!BrevStopped(stop) && c.tx != nullptr && c.rx != nullptr) {
        if (c.run_callback)
            _BrevDetermineAndRunTxRxCallback(node);
        // Offloads also force a rebuild here, not only random contents. The IPsec and tuple
        // settings are made before the build and receive the number of frames built so far, so
        // they move on only when a new frame is built, not with each send.
        if (first || RebuildEveryFrame(p) || p->EnableOffloads != 0) {
            (void)_BrevSetIpSec(node, p, builds);
            (void)_BrevSetTuplePacket(node, p, builds);
            // The build fills the whole frame, so the source override has to follow it. In an
            // Ethernet header the destination takes bytes 0 to 5 and the source bytes 6 to 11,
            // hence the offset of 6.
            length = _BrevBuildPacket(node, p, c.build_to, data_length, data, c.tx);
            if (c.source_override != nullptr)
                std::memcpy(c.tx + 6, c.source_override, 6);
            ++builds;
            first = false;
        }
        // Set to 1 afresh in every cycle because the VLAN and send calls both receive its address
        // and may change it. Its upper 16 bits are later compared with the tag reported for the
        // received frame, so it must not be reset between the send and the check.
        UINT32 confirm = 1;
        (void)_BrevSetVlanTxFlag(node, p, &confirm, &vlan_id);
        UINT32 tx_queue = c.queue;
        // The shared engine selects a queue for each cycle and then reads back which one is
        // current, so the order of the two calls matters. A thread body skips both and stays on
        // its own queue, as the current queue is a setting of the adapter that all threads would
        // share.
        if (!c.thread || node->ThreadBuffers == nullptr) {
            (void)_BrevSetTxRxQueue(node, p, TRUE);
            tx_queue = HuxGetCurrentTxQueue(handle);
        }
        const HUX_STATUS sent = _BrevSendOnePacket(node, p, tx_queue, c.tx, length, &confirm);
        // A failed send ends the run at once, whatever the continue flags say. Returning directly
        // leaks nothing, since the buffers are the caller's.
        if (sent != HUX_SUCCESS) {
            if (c.thread)
                HuxMaskedDebugPrint(kErrorMask, "HuxTransmitDataAndConfirm failed code %08x, %s\n", sent,
                                    _BrevStatusText(sent));
            else
                HuxMaskedDebugPrint(kErrorMask, "HuxTransmitDataAndConfirm on queue %d failed code %08x, %s\n",
                                    tx_queue, sent, _BrevStatusText(sent));
            return sent;
        }
        // The first queue's count is the one every sent frame adds to.
        if (c.thread && c.queue != 0 && node->ThreadBuffers != nullptr && c.queue < node->ThreadBufferCount)
            ++node->ThreadBuffers[c.queue].PacketsSent;
        // The same frame may be sent many times over, so bytes left from the previous cycle would
        // compare equal to it. Clearing the buffer keeps a short or empty receive from passing on
        // old data.
        std::memset(c.rx, 0, BREV_ENGINE_BUFFER_BYTES);
        const UINT32 rx_queue = c.thread ? c.queue : HuxGetCurrentRxQueue(handle);
        for (UINT32 j = 0; j < kAttempts; ++j) {
            // Goes in as the buffer's capacity and comes back as the frame's length, so it has to
            // be reset for each attempt. Otherwise a short foreign frame would shrink the room
            // offered to the next one.
            UINT32 received = BREV_ENGINE_BUFFER_BYTES;
            UINT32 receive_flags = 0;
            status = _BrevPollForAndReceivePacket(node, p, rx_queue, c.rx, &received, stop, &receive_flags);
            if (status == HUX_SUCCESS) {
                if (c.thread) {
                    // The tag check applies only when filtering and stripping are both on. It
                    // first makes sure that the ID used for sending is enabled, then compares the
                    // upper halves of the two flag words: 0x00640001 sent and 0x00640000 received
                    // both give 0x0064 and match, as the low 16 bits are shifted out.
                    if (p->VlanFilteringEnabled == TRUE && p->VlanStrippingEnabled == TRUE) {
                        if (HuxIsVlanIdEnabled(handle, vlan_id) != TRUE) {
                            HuxMaskedDebugPrint(kProgressMask, "Received VLAN packet with disabled VLAN ID\n");
                            status = _BrevMakeCode(BREV_VLAN_VALIDATION_FAILED);
                        } else if ((receive_flags >> 16) != (confirm >> 16)) {
                            HuxMaskedDebugPrint(kProgressMask,
                                                "Error in expected VLAN tag in received packet.  Expected = 0x%04X, "
                                                "Received = 0x%04X\n",
                                                confirm >> 16, receive_flags >> 16);
                            status = _BrevMakeCode(BREV_VLAN_VALIDATION_FAILED);
                        } else {
                            HuxMaskedDebugPrint(0x20, "Received packet and stripped VLAN tag: 0x%04X\n",
                                                receive_flags >> 16);
                        }
                    }
                } else {
                    status = _BrevGetVlanResult(node, p, confirm, receive_flags, vlan_id, status);
                }
            }
            // An empty first attempt means that nothing came back, which is a missing frame. On a
            // later attempt something did arrive but was rejected, so the cycle counts as a
            // validation failure. For example, a mismatch at j = 0 adds one failure and takes it
            // back, then silence at j = 1 adds one for good: the cycle costs one failure, not two.
            if (status == BREV_PACKET_NOT_RECEIVED) {
                HuxMaskedDebugPrint(kProgressMask, c.retry_line, j, kAttempts);
                if (j == 0) {
                    HuxMaskedDebugPrint(kProgressMask, "Expected packet is not received. No data corruption "
                                                       "occurred, but packet is missing\n");
                } else {
                    HuxMaskedDebugPrint(kProgressMask, "Incrementing packet validation error count\n");
                    ++node->DiagsStats.DataVerifyFailures;
                    status = _BrevMakeCode(BREV_PACKET_FAILED_VALIDATION);
                }
                break;
            }
            if (status != HUX_SUCCESS)
                break;
            // A frame whose write-back shows a CRC error is not compared and
            // not taken; the next attempt follows.
            if (p->StopOnDescWbError == TRUE && (receive_flags & 0x2) != 0) {
                HuxMaskedDebugPrint(kErrorMask, "Descriptor write-back shows a CRC error! Stopping the loop\n");
                status = _BrevMakeCode(BREV_PACKET_NOT_RECEIVED);
                continue;
            }
            // The comparison runs only if verification is on; otherwise any frame that got this
            // far completes the cycle. It compares against the transmit buffer, which must
            // therefore stay unchanged until the cycle ends.
            if (p->VerifyReceiveData != TRUE ||
                _BrevFastCheckPacketData(node, c.rx, received, c.tx, length, p->PacketVerifyPercentage) == TRUE)
                break;
            // The comparison counted a failure for a frame that may not be
            // ours: it is taken back, and the next frame decides.
            --node->DiagsStats.DataVerifyFailures;
            PrintForeignFrame(*c.received_counter, 1);
            HuxMaskedDebugPrint(kProgressMask, "Status = %x.\n", status);
            // If all the attempts are used up on rejected frames, this status remains and the
            // cycle is handled as a missing frame. When another attempt follows, the receive call
            // overwrites it.
            status = _BrevMakeCode(BREV_PACKET_NOT_RECEIVED);
        }
        // Called in every cycle, not only after a miss, because the watch has to be told of
        // progress too. Anything other than a missing frame counts as progress, even a corrupted
        // one, since it shows that frames still arrive.
        const BOOLEAN silent = _BrevStalled(&silence, status != BREV_PACKET_NOT_RECEIVED ? TRUE : FALSE);
        if (status == BREV_PACKET_NOT_RECEIVED) {
            HuxMaskedDebugPrint(kProgressMask, "Expected packet not received, total rx packets so far: %d\n",
                                static_cast<UINT32>(*c.received_counter));
            if (p->ContinueOnMissingPacket != TRUE)
                break;
            if (silent == TRUE) {
                HuxMaskedDebugPrint(kErrorMask, "No packet was received for %u ms\n", BREV_STALL_MS);
                break;
            }
        } else if (status == BREV_PACKET_FAILED_VALIDATION || status == BREV_VLAN_VALIDATION_FAILED) {
            HuxMaskedDebugPrint(kProgressMask, "Breaking due to corrupted packet\n");
            if (p->ContinueAfterVerifyError != TRUE)
                break;
        } else if (status != HUX_SUCCESS) {
            break;
        }
        // Once set, this stays set. Both targets are tested after the status checks, so a cycle
        // that breaks out above never gets here and its status is returned even if the counts were
        // reached.
        if (!receive_done && *c.received_counter >= p->PacketsToReceive) {
            HuxMaskedDebugPrint(kProgressMask, "RxDone - PacketsSent = %d/%d\n",
                                static_cast<UINT32>(*c.received_counter), static_cast<UINT32>(p->PacketsToReceive));
            receive_done = true;
        }
        if (!send_done && !NoTarget(p->PacketsToSend) && *c.sent_counter - start >= p->PacketsToSend)
            send_done = true;
        if (receive_done && send_done)
            break;
    }
    return status;
}

} // namespace

// Entry point that picks the engine. Offloaded frames are looked at first, so they go to the
// offload engine even when BytesPerTransmit is set; bursts come next, and the shared cycle takes
// the rest. A null node skips the choice, still has its parameters printed and is then refused.
HUX_STATUS _BrevGenericTestTransmitAndReceiveLockStep(BREV_ADAPTER_NODE* Node, BREV_TXRX_PARAMETERS* Parameters,
                                                      UINT8* Destination, UINT16 DataLength, UINT8* Data,
                                                      UINT32* Stop) {
    HuxMaskedDebugPrint(kEntryMask, "Entering %s\n", "_BrevGenericTestTransmitAndReceiveLockStep");
    if (Node != nullptr && Parameters != nullptr) {
        if (_BrevCheckIfTxOffloadIsRequired(Node, Parameters) == TRUE)
            return _BrevGenericTestTransmitAndReceiveLockStepWithTxOffload(Node, Parameters, Destination, DataLength,
                                                                           Data, Stop);
        if (Parameters->BytesPerTransmit != 0)
            return _BrevGenericTestTransmitAndReceiveLockStepEx(Node, Parameters, Destination, DataLength, Data, Stop);
    }
    if (Parameters == nullptr)
        return HUX_INVALID_PARAMETER;
    BREV_TXRX_PARAMETERS* p = Parameters;
    PrintMethodLines("_BrevGenericTestTransmitAndReceiveLockStep", p);
    if (Node == nullptr) {
        HuxMaskedDebugPrint(kErrorMask, "Invalid adapter node so test cannot be run\n");
        return HUX_INVALID_PARAMETER;
    }
    // A run stopped before it began sends nothing and misses its frame.
    if (_BrevPollForValidLinkState(Node, Stop, 0, p->IgnoreLinkStatus) != TRUE && !BrevStopped(Stop)) {
        HuxMaskedDebugPrint(kErrorMask, "Quitting because no valid link or loopback state.\n");
        return BREV_ADAPTER_HAS_NO_LINK;
    }
    _BrevDetermineAndRunTxRxCallback(Node);
    Node->CurrentTestStatus = BREV_TEST_STATUS_TRANSMITTING_AND_RECEIVING;
    // Neither allocation is checked here. RunLockStep tests both buffers before its first cycle,
    // and Free accepts null, so a failed allocation sends nothing and ends as
    // BREV_PACKET_NOT_RECEIVED.
    UINT8* tx = Allocate();
    UINT8* rx = Allocate();
    _BrevDetermineAndRunTxRxCallback(Node);
    Node->CurrentTestStatus = BREV_TEST_STATUS_TRANSMITTING_AND_RECEIVING;
    // The node's totals serve as counters and the caller's destination is used unchanged. The
    // queue of 0 is only a filler: with the thread flag false, the cycle asks the adapter for its
    // current queues.
    LockStepCycle cycle{Node,
                        p,
                        tx,
                        rx,
                        &Node->DiagsStats.PacketsSent,
                        &Node->DiagsStats.PacketsReceived,
                        true,
                        "RxResources = 0, timed out retry %d of %d\n",
                        false,
                        0,
                        Destination,
                        nullptr};
    const HUX_STATUS result = RunLockStep(cycle, DataLength, Data, Stop);
    Free(tx);
    Free(rx);
    PrintSummary("_BrevGenericTransmitAndReceiveLockStep Finish stats:\n", Node, p, result);
    return result;
}

// Thread entry for one queue. The return value is 0 in all cases and the outcome is stored in the
// context, so whoever starts the thread must keep the context alive until it ends and read Result
// afterwards. Context itself must not be null, as its fields are read before any check.
UINT32 _BrevGenericTransmitReceiveThread(void* Context) {
    auto* c = static_cast<BREV_THREAD_CONTEXT*>(Context);
    HuxMaskedDebugPrint(kProgressMask, "Starting Thread.  Context ptr => %p\n", Context);
    BREV_ADAPTER_NODE* node = c->Node;
    BREV_TXRX_PARAMETERS* p = c->Parameters;
    const UINT32 q = c->QueueIndex;
    if (node == nullptr || p == nullptr || node->ThreadBuffers == nullptr || q >= node->ThreadBufferCount) {
        c->Result = HUX_INVALID_PARAMETER;
        return 0;
    }
    // The buffers and counters belong to the node's per-queue entry, so nothing is freed here.
    // Each thread needs a queue index of its own, or two would write to the same frame buffers.
    BREV_THREAD_BUFFERS& buffers = node->ThreadBuffers[q];
    UINT8 build_to[6];
    const UINT8* source_override = nullptr;
    const HUX_LOOPBACK_MODE mode = node->CachedLinkState.LoopbackMode;
    // In loopback the frame returns to this adapter, so each queue addresses its frames to an
    // address derived from BaseMac and its own index. Otherwise BaseMac is used as the destination
    // unchanged, and the per-queue address, derived from the permanent one, becomes the source.
    // The range test relies on the order of the loopback values in their enumeration.
    if (mode >= HUX_LOOPBACK_MODE_MAC && mode <= HUX_LOOPBACK_MODE_EXTERNAL) {
        (void)_HuxComputeMacAddress(c->BaseMac, q, buffers.ThreadMacAddress);
        std::memcpy(build_to, buffers.ThreadMacAddress, 6);
    } else {
        (void)_HuxComputeMacAddress(node->PermanentNetAddress, q, buffers.ThreadMacAddress);
        std::memcpy(build_to, c->BaseMac, 6);
        source_override = buffers.ThreadMacAddress;
    }
    // Only queue 0 runs the callback, so the threads do not call it side by side for the same
    // node. build_to is a local array, which is sound because RunLockStep finishes before this
    // function returns.
    LockStepCycle cycle{node,
                        p,
                        buffers.TxBuffer,
                        buffers.RxBuffer,
                        &buffers.PacketsSent,
                        &buffers.PacketsReceived,
                        q == 0,
                        "_BrevGenericTransmitReceiveThread - RxResources = 0, timed out retry %d of %d\n",
                        true,
                        q,
                        build_to,
                        source_override};
    // DataLength is narrowed to 16 bits here, so the context must hold a value no greater than
    // 65535.
    c->Result = RunLockStep(cycle, static_cast<UINT16>(c->DataLength), c->Data, c->Stop);
    return 0;
}

// Sends a frame that the adapter may cut up or checksum on the way, so what returns can differ
// from what was handed over. With segmentation on, the expected segments are computed in software
// and matched one by one; with other offloads, the returned frame is compared as a whole with the
// transmit buffer.
HUX_STATUS _BrevGenericTestTransmitAndReceiveLockStepWithTxOffload(BREV_ADAPTER_NODE* Node,
                                                                   BREV_TXRX_PARAMETERS* Parameters, UINT8* Destination,
                                                                   UINT16 DataLength, UINT8* Data, UINT32* Stop) {
    if (Node == nullptr || Parameters == nullptr)
        return HUX_INVALID_PARAMETER;
    BREV_TXRX_PARAMETERS* p = Parameters;
    HUX_ADAPTER_HANDLE handle = Node->AdapterHandle;
    // Read once and kept for the whole run, since the segment buffers exist only if it was true at
    // this point.
    const bool segmenting = (HuxGetOffloadMode(handle) & HUX_OFFLOAD_TSO) != 0;
    UINT8* segments = nullptr;
    UINT32* segment_lengths = nullptr;
    // Allocated ahead of the link check, so each later exit has to free both. Unlike the frame
    // buffers, a failure here is reported as HUX_NOT_ENOUGH_SPACE.
    if (segmenting) {
        segments = static_cast<UINT8*>(HUX_ALLOC(BREV_SEGMENT_BUFFER_BYTES));
        segment_lengths = static_cast<UINT32*>(HUX_ALLOC(BREV_MAX_SEGMENTS * sizeof(UINT32)));
        if (segments == nullptr || segment_lengths == nullptr) {
            Free(segments);
            Free(segment_lengths);
            return HUX_NOT_ENOUGH_SPACE;
        }
    }
    PrintMethodLines("_BrevGenericTestTransmitAndReceiveLockStepWithTxOffload", p);
    HUX_STATUS status = _BrevMakeCode(BREV_PACKET_NOT_RECEIVED);
    // A run stopped before it began sends nothing and misses its frame.
    if (_BrevPollForValidLinkState(Node, Stop, 0, p->IgnoreLinkStatus) != TRUE && !BrevStopped(Stop)) {
        HuxMaskedDebugPrint(kErrorMask, "Quitting because no valid link or loopback state.\n");
        Free(segments);
        Free(segment_lengths);
        return BREV_ADAPTER_HAS_NO_LINK;
    }
    _BrevDetermineAndRunTxRxCallback(Node);
    Node->CurrentTestStatus = BREV_TEST_STATUS_TRANSMITTING_AND_RECEIVING;
    UINT8* tx = Allocate();
    UINT8* rx = Allocate();
    bool receive_done = NoTarget(p->PacketsToReceive);
    UINT16 length = 0;
    UINT32 segment_count = 0;
    UINT32 builds = 0;
    bool first = true;
    UINT32 missing = 0;
    while (!BrevStopped(Stop) && tx != nullptr && rx != nullptr) {
        _BrevDetermineAndRunTxRxCallback(Node);
        // The segments are rebuilt together with the frame, because they are derived from its
        // bytes and length. Refreshing only one of the two would make every comparison fail.
        if (first || RebuildEveryFrame(p)) {
            (void)_BrevSetIpSec(Node, p, builds++);
            length = _BrevBuildPacketForOffload(Node, p, Destination, DataLength, Data, tx);
            segment_count = 0;
            if (segmenting)
                (void)_BrevBuildPacketSegments(Node, tx, length, segments, segment_lengths, &segment_count);
            first = false;
        }
        const UINT32 tx_queue = HuxGetCurrentTxQueue(handle);
        UINT32 confirm = 1;
        const HUX_STATUS sent = _BrevSendOnePacket(Node, p, tx_queue, tx, length, &confirm);
        if (sent != HUX_SUCCESS) {
            HuxMaskedDebugPrint(kErrorMask, "HuxTransmitDataAndConfirm failed code %08x, %s\n", sent,
                                _BrevStatusText(sent));
            status = sent;
            break;
        }
        const UINT32 rx_queue = HuxGetCurrentRxQueue(handle);
        // If no segments were produced, one whole frame is expected instead, and the comparison
        // below makes the same choice. The two conditions have to stay in step, or segment lengths
        // that were never filled in would be read.
        const UINT32 expected_segments = segmenting && segment_count != 0 ? segment_count : 1;
        UINT32 matched = 0;
        UINT32 matched_bytes = 0;
        status = HUX_SUCCESS;
        for (UINT32 k = 0; k < kAttempts && matched < expected_segments; ++k) {
            if (_BrevPollForPendingRxResource(Node, rx_queue, 200) == 0) {
                HuxMaskedDebugPrint(kProgressMask,
                                    "_BrevGenericTestTransmitAndReceiveLockStepWithTxOffload - RxResources = 0, timed "
                                    "out retry %d or %d\n",
                                    k, kAttempts);
                // Matched segments use up attempts too, so k is 0 only when nothing at all has
                // arrived. If two of three segments come and the third does not, the empty poll
                // happens at k = 2 and counts as a validation failure, not as a missing frame.
                if (k == 0) {
                    status = _BrevMakeCode(BREV_PACKET_NOT_RECEIVED);
                } else {
                    ++Node->DiagsStats.DataVerifyFailures;
                    status = _BrevMakeCode(BREV_PACKET_FAILED_VALIDATION);
                }
                break;
            }
            UINT32 received = BREV_ENGINE_BUFFER_BYTES;
            UINT32 receive_flags = 0;
            const HUX_STATUS got = HuxReceiveDataOnQueue(handle, rx_queue, rx, &received, &receive_flags);
            if (got != HUX_SUCCESS) {
                HuxMaskedDebugPrint(kErrorMask, "HuxReceiveData failed with %x - %s\n", got, _BrevStatusText(got));
                status = got;
                break;
            }
            // Ownership is tested before everything else, so a foreign frame is never compared and
            // never changes the failure counter. The order of the branches below also keeps a
            // frame with the CRC flag away from the comparison.
            const BOOLEAN ours = _BrevIsPacketMyPacket(Node, rx, p);
            bool accepted = false;
            if (ours != TRUE) {
                HuxMaskedDebugPrint(kProgressMask, "Packet is not destined for me or header is corrupted\n");
            } else if (p->StopOnDescWbError == TRUE && (receive_flags & 0x2) != 0) {
                HuxMaskedDebugPrint(kErrorMask, "Descriptor write-back shows a CRC error! Stopping the loop\n");
            } else if (p->VerifyReceiveData != TRUE) {
                accepted = true;
            } else if (!segmenting || segment_count == 0) {
                accepted = _BrevFastCheckPacketData(Node, rx, received, tx, length, p->PacketVerifyPercentage) == TRUE;
            } else {
                // Segments lie back to back, and matched_bytes is the total length of those
                // already accepted. With lengths of 1514, 1514 and 600, the third is compared at
                // offset 3028 against 600 bytes. Segments must therefore arrive in order: one that
                // comes early is rejected.
                accepted =
                    _BrevFastCheckPacketDataWithHeader(Node, rx, received, segments + matched_bytes,
                                                       segment_lengths[matched], p->PacketVerifyPercentage) == TRUE;
            }
            // Takes back the failure only if a comparison really ran. The condition mirrors the
            // branches above, so a new branch there that skips the comparison must be excluded
            // here as well, or the counter would drop below its true value.
            if (ours == TRUE && p->VerifyReceiveData == TRUE && !accepted &&
                !(p->StopOnDescWbError == TRUE && (receive_flags & 0x2) != 0))
                --Node->DiagsStats.DataVerifyFailures;
            // Each accepted segment counts as a received packet, so a frame cut into three adds 3
            // to PacketsReceived and 1 to the sends. A receive target for this engine is thus
            // counted in segments.
            if (accepted) {
                ++Node->DiagsStats.PacketsReceived;
                if (segmenting && segment_count != 0)
                    matched_bytes += segment_lengths[matched];
                ++matched;
                continue;
            }
            PrintForeignFrame(Node->DiagsStats.PacketsReceived, ours);
        }
        if (status == BREV_PACKET_NOT_RECEIVED) {
            HuxMaskedDebugPrint(kProgressMask, "Expected packet not received, total rx packets so far: %d\n",
                                static_cast<UINT32>(Node->DiagsStats.PacketsReceived));
            // At most ten missing frames are passed over.
            if (p->ContinueOnMissingPacket != TRUE || ++missing > 10)
                break;
        } else if (status == BREV_PACKET_FAILED_VALIDATION) {
            HuxMaskedDebugPrint(kProgressMask, "   Returning code 0x%08x - %s\n", status, _BrevStatusText(status));
            HuxMaskedDebugPrint(kProgressMask, "Breaking due to corrupted packet\n");
            if (p->ContinueAfterVerifyError != TRUE)
                break;
        } else if (status != HUX_SUCCESS) {
            break;
        }
        // Both targets are compared with the node's totals, without a starting value as in
        // RunLockStep, so counts left from an earlier run bring the end nearer.
        if (!receive_done && Node->DiagsStats.PacketsReceived >= p->PacketsToReceive)
            receive_done = true;
        const bool send_done = !NoTarget(p->PacketsToSend) && Node->DiagsStats.PacketsSent >= p->PacketsToSend;
        if (receive_done && send_done)
            break;
    }
    Free(tx);
    Free(rx);
    Free(segments);
    Free(segment_lengths);
    PrintShortSummary("_BrevGenericTestTransmitAndReceiveLockStepWithTxOffload Finish stats:\n", Node, p, status);
    return status;
}

// Works like the shared cycle but makes a single receive call per send and does not retry. A frame
// that the receive call rejects is taken for foreign traffic and forgiven, while one that it
// accepts and that then differs from the sent bytes is still an error.
HUX_STATUS _BrevGenericTestTransmitAndReceiveLockStepWithMngTolerance(BREV_ADAPTER_NODE* Node,
                                                                      BREV_TXRX_PARAMETERS* Parameters,
                                                                      UINT8* Destination, UINT16 DataLength,
                                                                      UINT8* Data, UINT32* Stop) {
    if (Node == nullptr || Parameters == nullptr)
        return HUX_INVALID_PARAMETER;
    BREV_TXRX_PARAMETERS* p = Parameters;
    HUX_ADAPTER_HANDLE handle = Node->AdapterHandle;
    PrintMethodLines("_BrevGenericTestTransmitAndReceiveLockStepWithMngTolerance", p);
    // A run stopped before it began sends nothing and misses its frame.
    if (_BrevPollForValidLinkState(Node, Stop, 0, p->IgnoreLinkStatus) != TRUE && !BrevStopped(Stop)) {
        HuxMaskedDebugPrint(kErrorMask, "Quitting because no valid link or loopback state.\n");
        return BREV_ADAPTER_HAS_NO_LINK;
    }
    _BrevDetermineAndRunTxRxCallback(Node);
    Node->CurrentTestStatus = BREV_TEST_STATUS_TRANSMITTING_AND_RECEIVING;
    UINT8* tx = Allocate();
    UINT8* rx = Allocate();
    HUX_STATUS status = _BrevMakeCode(BREV_PACKET_NOT_RECEIVED);
    bool receive_done = NoTarget(p->PacketsToReceive);
    UINT16 length = 0;
    bool first = true;
    BREV_STALL_WATCH silence{};
    while (!BrevStopped(Stop) && tx != nullptr && rx != nullptr) {
        _BrevDetermineAndRunTxRxCallback(Node);
        if (first || RebuildEveryFrame(p) || p->EnableOffloads != 0) {
            length = _BrevBuildPacket(Node, p, Destination, DataLength, Data, tx);
            first = false;
        }
        (void)_BrevSetTxRxQueue(Node, p, TRUE);
        const UINT32 tx_queue = HuxGetCurrentTxQueue(handle);
        UINT32 confirm = 1;
        status = _BrevSendOnePacket(Node, p, tx_queue, tx, length, &confirm);
        if (status != HUX_SUCCESS) {
            HuxMaskedDebugPrint(kErrorMask, "HuxTransmitDataAndConfirm on queue %d failed code %08x, %s\n", tx_queue,
                                status, _BrevStatusText(status));
            break;
        }
        UINT32 received = BREV_ENGINE_BUFFER_BYTES;
        // Passes null for the receive flags, so neither the CRC flag nor the VLAN tag is looked at
        // in this engine.
        status = _BrevPollForAndReceivePacket(Node, p, HuxGetCurrentRxQueue(handle), rx, &received, Stop, nullptr);
        const BOOLEAN silent = _BrevStalled(&silence, status != BREV_PACKET_NOT_RECEIVED ? TRUE : FALSE);
        if (status == BREV_PACKET_NOT_RECEIVED) {
            HuxMaskedDebugPrint(
                kProgressMask, "Expected packet is not received. No data corruption occurred, but packet is missing\n");
            if (p->ContinueOnMissingPacket != TRUE)
                break;
            if (silent == TRUE) {
                HuxMaskedDebugPrint(kErrorMask, "No packet was received for %u ms\n", BREV_STALL_MS);
                break;
            }
        } else if (status == BREV_PACKET_FAILED_VALIDATION) {
            HuxMaskedDebugPrint(kProgressMask, "Unexpected packet detected, possibly MNG packet. Ignoring\n");
            status = HUX_SUCCESS;
        } else if (status == HUX_SUCCESS && p->VerifyReceiveData == TRUE &&
                   _BrevFastCheckPacketData(Node, rx, received, tx, length, p->PacketVerifyPercentage) != TRUE) {
            HuxMaskedDebugPrint(kProgressMask, "Corrupted packet #%d detected\n",
                                static_cast<UINT32>(Node->DiagsStats.PacketsReceived));
            // Here the failure added by the comparison is kept, unlike in the other engines,
            // because no further attempt will decide about this frame.
            status = _BrevMakeCode(BREV_PACKET_FAILED_VALIDATION);
            if (p->ContinueAfterVerifyError != TRUE)
                break;
            HuxMaskedDebugPrint(kProgressMask, "Breaking due to corrupted packet\n");
        } else if (status != HUX_SUCCESS) {
            break;
        }
        if (!receive_done && Node->DiagsStats.PacketsReceived >= p->PacketsToReceive)
            receive_done = true;
        const bool send_done = !NoTarget(p->PacketsToSend) && Node->DiagsStats.PacketsSent >= p->PacketsToSend;
        if (receive_done && send_done)
            break;
    }
    Free(tx);
    Free(rx);
    PrintSummary("_BrevGenericTestTransmitAndReceiveLockStepWithMngTolerance Finish stats:\n", Node, p, status);
    return status;
}

// Sends enough identical copies of one frame to cover BytesPerTransmit, then collects as many
// frames as it sent. Since all copies are the same, the order in which they return does not matter
// and each is compared with the one transmit buffer.
HUX_STATUS _BrevGenericTestTransmitAndReceiveLockStepEx(BREV_ADAPTER_NODE* Node, BREV_TXRX_PARAMETERS* Parameters,
                                                        UINT8* Destination, UINT16 DataLength, UINT8* Data,
                                                        UINT32* Stop) {
    if (Parameters == nullptr)
        return HUX_INVALID_PARAMETER;
    BREV_TXRX_PARAMETERS* p = Parameters;
    BrevDebugPrintTxrxParametersStructure(p);
    HuxMaskedDebugPrint(kProgressMask, "Entering _BrevGenericTestTransmitAndReceiveLockStepEx\n");
    HuxMaskedDebugPrint(kProgressMask, "This routine performs tx/rx in lock-step. This means\n");
    HuxMaskedDebugPrint(kProgressMask, "we TX one packet, poll for write-back to show packet is transmitted,\n");
    HuxMaskedDebugPrint(kProgressMask, "we poll hardware for a packet to receive, and we receive the packet\n");
    if (p->VerifyReceiveData == TRUE)
        HuxMaskedDebugPrint(kProgressMask, "Then we byte compare the sent to the received packet.\n");
    if (Node == nullptr) {
        HuxMaskedDebugPrint(kErrorMask, "Invalid adapter node so test cannot be run\n");
        return HUX_INVALID_PARAMETER;
    }
    // A run stopped before it began sends nothing and misses its frame.
    if (_BrevPollForValidLinkState(Node, Stop, 0, p->IgnoreLinkStatus) != TRUE && !BrevStopped(Stop)) {
        HuxMaskedDebugPrint(kErrorMask, "Quitting because no valid link or loopback state.\n");
        return BREV_ADAPTER_HAS_NO_LINK;
    }
    HUX_ADAPTER_HANDLE handle = Node->AdapterHandle;
    Node->CurrentTestStatus = BREV_TEST_STATUS_TRANSMITTING_AND_RECEIVING;
    UINT8* tx = Allocate();
    UINT8* rx = Allocate();
    _BrevDetermineAndRunTxRxCallback(Node);
    HUX_STATUS status = _BrevMakeCode(BREV_PACKET_NOT_RECEIVED);
    bool receive_done = NoTarget(p->PacketsToReceive);
    UINT16 length = 0;
    bool first = true;
    BREV_STALL_WATCH silence{};
    while (!BrevStopped(Stop) && tx != nullptr && rx != nullptr) {
        if (first || RebuildEveryFrame(p)) {
            length = _BrevBuildPacket(Node, p, Destination, DataLength, Data, tx);
            first = false;
        }
        // A frame of no bytes cannot fill a burst: nothing is sent.
        if (length == 0) {
            status = _BrevMakeCode(BREV_PACKET_NOT_RECEIVED);
            break;
        }
        (void)_BrevSetTxRxQueue(Node, p, TRUE);
        // Rounds up, so that the burst carries at least the requested bytes. With BytesPerTransmit
        // 4000 and a frame of 1500, (4000 + 1499) / 1500 gives 3 copies, or 4500 bytes. The length
        // check above keeps this from dividing by zero.
        UINT32 copies = (p->BytesPerTransmit + length - 1) / length;
        if (copies == 0)
            copies = 1;
        bool transmit_failed = false;
        for (UINT32 i = 0; i < copies; ++i) {
            // All copies but the last carry bit 0x2. For three copies the flags are 0x3, 0x3 and
            // 0x1; a single copy gets 0x1. The variable is set anew for each copy because the
            // transmit call receives its address.
            UINT32 flags = i + 1 < copies ? 0x3u : 0x1u;
            const HUX_STATUS sent = p->ConfirmEveryTransmit == TRUE
                                        ? HuxTransmitDataAndConfirm(handle, tx, length, kConfirmMs, &flags)
                                        : HuxTransmitData(handle, tx, length, &flags);
            if (sent != HUX_SUCCESS) {
                HuxMaskedDebugPrint(kErrorMask, "HuxTransmitDataAndConfirm failed code %08x, %s\n", sent,
                                    _BrevStatusText(sent));
                status = sent;
                transmit_failed = true;
                break;
            }
            (void)_BrevUpdateTxStats(Node, p);
        }
        if (transmit_failed)
            break;
        std::memset(rx, 0, BREV_ENGINE_BUFFER_BYTES);
        // A pacing value of 0 does not mean no delay: it falls back to 2 microseconds. Only
        // TxPacketPacingDisabled turns the wait off.
        if (p->TxPacketPacingDisabled != TRUE)
            HuxDelayMicroseconds(p->PacketPacingMicrosecondValue != 0 ? p->PacketPacingMicrosecondValue : 2);
        // Counts the copies dealt with in this burst and starts again for each one, while
        // PacketsReceived runs on. A burst is complete when this reaches the number of copies
        // sent.
        UINT32 counted = 0;
        bool last_accepted = true;
        status = HUX_SUCCESS;
        for (UINT32 i = 0; i < kAttempts && counted < copies; ++i) {
            if (_BrevPollForPendingRxResource(Node, 0, 200) == 0) {
                HuxMaskedDebugPrint(kProgressMask,
                                    "_BrevGenericTestTransmitAndReceiveLockStepEx - RxResources = 0, timed out retry "
                                    "%d of %d\n",
                                    i, kAttempts);
                // Silence on the first attempt is a missing burst. Later on it means that the
                // burst is incomplete, and each empty poll adds a failure. If the run may go on,
                // polling continues, but the status stays a validation failure even if the
                // remaining copies then arrive.
                if (i == 0) {
                    HuxMaskedDebugPrint(kProgressMask, "Expected packet is not received. No data corruption "
                                                       "occurred, but packet is missing\n");
                    status = _BrevMakeCode(BREV_PACKET_NOT_RECEIVED);
                    break;
                }
                HuxMaskedDebugPrint(kProgressMask, "Incrementing packet validation error count\n");
                ++Node->DiagsStats.DataVerifyFailures;
                status = _BrevMakeCode(BREV_PACKET_FAILED_VALIDATION);
                if (p->ContinueAfterVerifyError != TRUE)
                    break;
                continue;
            }
            bool attempt_failed = false;
            // Drains what is already waiting without going back to the slower poll. Stopping at
            // the number of copies leaves further frames in the queue for the next burst.
            while (counted < copies) {
                UINT32 pending = 0;
                (void)HuxGetReceiveResourceCount(handle, &pending);
                if (pending == 0)
                    break;
                UINT32 received = BREV_ENGINE_BUFFER_BYTES;
                const HUX_STATUS got = HuxReceiveData(handle, rx, &received, nullptr);
                if (got != HUX_SUCCESS) {
                    HuxMaskedDebugPrint(kErrorMask, "HuxReceiveData failed with %x - %s\n", got, _BrevStatusText(got));
                    // A failed receive takes the place of one copy if the frame before it was
                    // accepted or if it is the first of the burst. Straight after a rejected frame
                    // it ends the burst, and with it the run, with the receive error.
                    if (last_accepted) {
                        ++counted;
                        continue;
                    }
                    status = got;
                    attempt_failed = true;
                    break;
                }
                const BOOLEAN ours = _BrevIsPacketMyPacket(Node, rx, p);
                bool accepted = ours == TRUE;
                // The comparison runs only for frames that are ours, so the failure taken back
                // here is always one that it has just added.
                if (accepted && p->VerifyReceiveData == TRUE &&
                    _BrevFastCheckPacketData(Node, rx, received, tx, length, p->PacketVerifyPercentage) != TRUE) {
                    --Node->DiagsStats.DataVerifyFailures;
                    accepted = false;
                }
                last_accepted = accepted;
                if (accepted) {
                    ++Node->DiagsStats.PacketsReceived;
                    ++counted;
                    continue;
                }
                if (ours != TRUE)
                    HuxMaskedDebugPrint(kProgressMask, "Packet is not destined for me or header is corrupted\n");
                PrintForeignFrame(Node->DiagsStats.PacketsReceived, ours);
                // Leaves only the inner loop. The next attempt polls again, so a rejected frame
                // costs one of the 500 attempts while the copies accepted so far remain counted.
                break;
            }
            if (attempt_failed)
                break;
        }
        const BOOLEAN silent = _BrevStalled(&silence, counted != 0 ? TRUE : FALSE);
        if (status == BREV_PACKET_NOT_RECEIVED) {
            HuxMaskedDebugPrint(kProgressMask, "Expected packet not received, total rx packets so far: %d\n",
                                static_cast<UINT32>(Node->DiagsStats.PacketsReceived));
            if (p->ContinueAfterVerifyError != TRUE)
                break;
            if (silent == TRUE) {
                HuxMaskedDebugPrint(kErrorMask, "No packet was received for %u ms\n", BREV_STALL_MS);
                break;
            }
        } else if (status == BREV_PACKET_FAILED_VALIDATION) {
            HuxMaskedDebugPrint(kProgressMask, "Breaking due to corrupted packet\n");
            if (p->ContinueAfterVerifyError != TRUE)
                break;
        } else if (status != HUX_SUCCESS) {
            break;
        }
        // Targets are looked at only between bursts, so a run may pass them. With bursts of three
        // and a receive target of 10, counting from zero with all copies accepted, it stops at 12.
        if (!receive_done && Node->DiagsStats.PacketsReceived >= p->PacketsToReceive)
            receive_done = true;
        const bool send_done = !NoTarget(p->PacketsToSend) && Node->DiagsStats.PacketsSent >= p->PacketsToSend;
        if (receive_done && send_done)
            break;
    }
    Free(tx);
    Free(rx);
    HuxMaskedDebugPrint(kProgressMask, "_BrevGenericTransmitAndReceiveLockStepEx Finish stats:\n");
    HuxMaskedDebugPrint(kProgressMask, "   PacketsSent = %d\n", static_cast<UINT32>(Node->DiagsStats.PacketsSent));
    HuxMaskedDebugPrint(kProgressMask, "   PacketsToSend: %d\n", static_cast<UINT32>(p->PacketsToSend));
    HuxMaskedDebugPrint(kProgressMask, "   PacketsReceived: %d\n",
                        static_cast<UINT32>(Node->DiagsStats.PacketsReceived));
    HuxMaskedDebugPrint(kProgressMask, "   Verification Errors: %d\n",
                        static_cast<UINT32>(Node->DiagsStats.DataVerifyFailures));
    HuxMaskedDebugPrint(kProgressMask, "   Returning code 0x%08x - %s\n", status, _BrevStatusText(status));
    return status;
}

// Builds a parameter block for traffic against a responder and hands it to the lock-step entry
// point, which picks the engine. The block is owned here and freed once the run has ended.
HUX_STATUS _BrevGenericTransmitToSenderLockStep(BREV_ADAPTER_NODE* Node, UINT32 Count, HUX_LINK_SETTINGS* LinkSettings,
                                                UINT16 DataLength, UINT8* Data, UINT32 PacketFormat, UINT8* Destination,
                                                UINT32* Stop) {
    (void)LinkSettings;
    BREV_TXRX_PARAMETERS* block = BrevAllocateTxrxParametersStructure(0);
    // The block is allocated before the node is checked, so it has to be released on this path
    // too; Free copes with the case where the block is the null one.
    if (Node == nullptr || block == nullptr) {
        Free(block);
        return HUX_INVALID_PARAMETER;
    }
    (void)BrevClearAdapterStatistics(Node);
    // Wipes whatever the allocator filled in, so every field not set below is zero. That leaves no
    // receive target, so the run ends on the send count, and no burst size, so the burst engine is
    // not chosen. ContinueOnMissingPacket stays off, so a missing frame ends even an open-ended
    // run.
    std::memset(block, 0, sizeof(*block));
    block->VerifyReceiveData = TRUE;
    block->ClearStatsCounts = TRUE;
    block->PacketsToSend = Count;
    // Also makes RebuildEveryFrame true, so each cycle sends a newly built frame instead of
    // repeating the first.
    block->GenerateRandomPacketSize = TRUE;
    block->ConfirmEveryTransmit = TRUE;
    block->PacketSize = 1008;
    block->PacketFormat = PacketFormat;
    block->PacketVerifyPercentage = 100;
    block->MinRandomPacketSize = 100;
    block->MaxRandomPacketSize = 1024;
    block->AcceptBroadcastPackets = FALSE;
    block->TxPacketPacingDisabled = FALSE;
    // Both values are treated as open-ended requests, for which one corrupted frame should not end
    // the run. With a definite count, the first validation failure does.
    if (Count == 0 || Count == 0xFFFFFFFFu)
        block->ContinueAfterVerifyError = TRUE;
    // Only the low 16 bits select this case, so 0x00020001 matches as well as 1.
    if ((PacketFormat & 0xFFFF) == 1) {
        block->GenerateRandomPacketData = TRUE;
        block->GenerateRandomPayloadData = TRUE;
    }
    Node->CurrentTestStatus = BREV_TEST_STATUS_TRANSMITTING;
    const HUX_STATUS status =
        _BrevGenericTestTransmitAndReceiveLockStep(Node, block, Destination, DataLength, Data, Stop);
    HUX_FREE(block);
    return status;
}
