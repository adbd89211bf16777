// The burst engines of the transmit-and-receive slot: frame by frame (or a
// transmit thread and a receive thread), and the same-frame engine that
// preloads one frame into the transmit ring and re-sends it in batches,
// draining whatever comes back between batches.
#include <algorithm>
#include <cstring>

#include "brevengines.h"
#include "brevstall.h"
#include "core/device_i.h"

namespace {

// Both engines wait for a valid link, allocate their buffers, and then either loop on the calling
// thread or, from two Threads upward, fill two context records for RunThreads. The same-frame
// engine checks its settings first and passes a run it can't serve to the frame-by-frame engine,
// which repeats the link check itself. Node->DiagsStats holds the sent count that the packet limit
// is compared with, and the caller's stop word is shared by the loops and the threads. Buffers are
// released on one common path after the loop or the threads are done.
constexpr UINT32 kPathMask = 0x18;
constexpr UINT32 kEntryMask = 0x10000;
constexpr UINT32 kProgressMask = 0x100000;
// Shares bit 0x100000 with kProgressMask (0x900000 is 0x800000 plus 0x100000), so changing that
// bit in one mask affects how the two kinds of message can be told apart.
constexpr UINT32 kErrorMask = 0x900000;

// Only the low 16 bits select the pattern: a PacketFormat of 0x00030002 gives 2. Here 1 forces
// random payloads and 2 selects the ring built by _BrevBuildAndLoadPacketsRing.
UINT32 PatternOf(const BREV_TXRX_PARAMETERS* p) { return p->PacketFormat & 0xFFFF; }

// All engine buffers have this one size. The full-buffer memcpy into the reference frame and the
// capacity passed to HuxReceiveData depend on that, so a buffer of another size can't be mixed in.
UINT8* Allocate() { return static_cast<UINT8*>(HUX_ALLOC(BREV_ENGINE_BUFFER_BYTES)); }

// Accepts null, so the engines can release all their buffers on one path even when some were not
// needed or not obtained.
void Free(UINT8* buffer) {
    if (buffer != nullptr)
        HUX_FREE(buffer);
}

void PrintMethodLines(const char* name) {
    HuxMaskedDebugPrint(kPathMask, "Entering %s\n", name);
    HuxMaskedDebugPrint(kPathMask, "This routine is used when one packet can be generated and\n");
    HuxMaskedDebugPrint(kPathMask, "transmitted over again - data pattern and size are fixed\n");
    HuxMaskedDebugPrint(kPathMask, "not random. The packet is built and the adapter's resources\n");
    HuxMaskedDebugPrint(kPathMask, "are filled with this packet. Then the adapter is told to\n");
    HuxMaskedDebugPrint(kPathMask, "keep transmitting as fast as possible (move tail to head - 1).\n");
}

// Starts the transmit thread and, only when that start succeeds, the
// receive thread; the thread service runs each to its end. The stop word
// ends the run afterwards.
HUX_STATUS RunThreads(HUX_THREAD_FUNCTION transmit, void* transmit_context, HUX_STATUS* transmit_result,
                      BREV_RX_THREAD_CONTEXT* receive_context, UINT32* stop) {
    UINT32 transmit_handle = 0;
    UINT32 receive_handle = 1;
    if (HuxCreateThread(transmit, transmit_context, &transmit_handle) == HUX_SUCCESS &&
        HuxCreateThread(_BrevGenericReceiveThread, receive_context, &receive_handle) == HUX_SUCCESS) {
        UINT32 ended = 0;
        // ended is both the count and the selector: at 0 the transmit handle is polled, at 1 the
        // receive handle. The receive thread's end is therefore noticed only after the transmit
        // thread has ended, whichever finishes first.
        while (ended < 2) {
            if (HuxIsThreadRunning(ended == 0 ? transmit_handle : receive_handle) == TRUE) {
                HuxDelayMilliseconds(100);
                continue;
            }
            HuxMaskedDebugPrint(kProgressMask, "Thread %d ended\n", ended);
            ++ended;
        }
    }
    if (stop != nullptr)
        *stop = 1;
    // A receive failure takes precedence over the transmit result. When receive reports success,
    // the transmit value is returned as it stands, so a value preset by the caller shows through
    // if the thread never replaced it.
    return receive_context->Result != HUX_SUCCESS ? receive_context->Result : *transmit_result;
}

} // namespace

HUX_STATUS _BrevGenericTransmitAndReceive(BREV_ADAPTER_NODE* Node, BREV_TXRX_PARAMETERS* Parameters, UINT8* Destination,
                                          UINT16 DataLength, UINT8* Data, UINT32* Stop) {
    if (Node == nullptr || Parameters == nullptr)
        return HUX_INVALID_PARAMETER;
    BREV_TXRX_PARAMETERS* p = Parameters;
    HUX_ADAPTER_HANDLE handle = Node->AdapterHandle;
    // This writes to the caller's record, and the flag stays set after the run. It must happen
    // before rebuild is computed below, because that flag is what makes pattern 1 build a new
    // frame on each pass.
    if (PatternOf(p) == 1)
        p->GenerateRandomPayloadData = TRUE;
    // A run stopped before it began passes, as the same-frame engine's does.
    if (_BrevPollForValidLinkState(Node, Stop, 0, p->IgnoreLinkStatus) != TRUE)
        return BrevStopped(Stop) ? HUX_SUCCESS : BREV_ADAPTER_HAS_NO_LINK;
    if (p->ClearStatsCounts == TRUE)
        (void)BrevClearAdapterStatistics(Node);
    UINT8* rx = Allocate();
    UINT8* tx = Allocate();
    UINT8* expected = nullptr;
    UINT32 expected_length = 0;
    // The reference frame is built with IPsec index 0, the index the loop also uses for its first
    // frame because builds starts at 0. Without verification expected stays null and its length 0.
    if (p->VerifyReceiveData == TRUE) {
        expected = Allocate();
        (void)_BrevSetIpSec(Node, p, 0);
        if (expected != nullptr)
            expected_length = _BrevBuildPacket(Node, p, Destination, DataLength, Data, expected);
    }
    _BrevDetermineAndRunTxRxCallback(Node);
    Node->CurrentTestStatus = BREV_TEST_STATUS_TRANSMITTING_AND_RECEIVING;
    HUX_STATUS result = HUX_SUCCESS;
    if (p->Threads < 2) {
        // Any one of the four random settings causes a build on each pass. With none set, the
        // frame is built on the first pass only and both tx and length are reused.
        const bool rebuild = p->GenerateRandomPacketData == TRUE || p->GenerateRandomPayloadData == TRUE ||
                             p->GenerateRandomPacketSize == TRUE || p->GenerateRandomPayloadSize == TRUE;
        UINT16 length = 0;
        UINT32 builds = 0;
        UINT32 destination_index = 0;
        bool first = true;
        BREV_STALL_WATCH stall{};
        while (!BrevStopped(Stop) && rx != nullptr && tx != nullptr) {
            if (first || rebuild) {
                (void)_BrevSetIpSec(Node, p, builds++);
                length = _BrevBuildPacket(Node, p, Destination, DataLength, Data, tx);
                first = false;
            }
            (void)_BrevSetTxRxQueue(Node, p, TRUE);
            // The address is written into tx after the build, so a frame that is not rebuilt still
            // changes its destination. With three addresses the index runs 0, 1, 2, 0; with a
            // count of 0 or 1 the address from the build stays.
            if (p->NumberOfDestinationAddresses > 1) {
                UINT8 address[6];
                (void)_HuxComputeMacAddress(Destination, destination_index, address);
                (void)_BrevSetDestinationAddress(address, tx);
                destination_index =
                    destination_index + 1 >= p->NumberOfDestinationAddresses ? 0 : destination_index + 1;
            }
            // The queue is read again for each frame, after the _BrevSetTxRxQueue call with TRUE,
            // so a queue changed by that call applies to this send. A failed send is only logged,
            // and the pass still goes on to receive unless the stall watch ends the run.
            const HUX_STATUS sent = _BrevSendOnePacket(Node, p, HuxGetCurrentTxQueue(handle), tx, length, nullptr);
            if (sent != HUX_SUCCESS)
                HuxMaskedDebugPrint(kErrorMask, "_BrevSendOnePacket failed code %08x, %s\n", sent,
                                    _BrevStatusText(sent));
            // An adapter that takes no frame for a stretch of the clock
            // ends the run as a failed sender: it sends nothing.
            if (_BrevStalled(&stall, sent == HUX_SUCCESS ? TRUE : FALSE) == TRUE) {
                HuxMaskedDebugPrint(kErrorMask, "No packet was transmitted for %u ms\n", BREV_STALL_MS);
                result = _BrevMakeCode(BREV_SENDER_TEST_FAILED);
                break;
            }
            (void)_BrevSetTxRxQueue(Node, p, FALSE);
            // Goes in as the buffer's capacity and comes back as the frame's length, so it has to
            // be reset on each pass; otherwise one short frame would shrink the room offered to
            // the next.
            UINT32 received = BREV_ENGINE_BUFFER_BYTES;
            // The order of the conditions matters: validation is called for each frame received,
            // even with VerifyReceiveData off. The two settings after it only decide whether a
            // mismatch ends the run. A pass that receives nothing is not an error.
            if (HuxReceiveData(handle, rx, &received, nullptr) == HUX_SUCCESS &&
                _BrevValidatePacketAndIncrementStats(Node, p, rx, received, expected, expected_length) != TRUE &&
                p->VerifyReceiveData == TRUE && p->ContinueAfterVerifyError != TRUE) {
                result = _BrevMakeCode(BREV_PACKET_FAILED_VALIDATION);
                break;
            }
            // The limit is tested after the send and the receive, so a limit of 0 still makes one
            // pass. With BREV_NO_PACKET_LIMIT this test never ends the loop.
            if (p->PacketsToSend != BREV_NO_PACKET_LIMIT && Node->DiagsStats.PacketsSent >= p->PacketsToSend)
                break;
            _BrevDetermineAndRunTxRxCallback(Node);
        }
    } else {
        // The threads get the same buffers, reference frame and stop word the loop would have
        // used. RunThreads sets the stop word to 1 at the end, so a caller that reuses it must
        // reset it before another run.
        BREV_TX_THREAD_CONTEXT transmit{};
        transmit.Node = Node;
        transmit.Parameters = p;
        transmit.PacketsToSend = p->PacketsToSend;
        transmit.TxBuffer = tx;
        transmit.Stop = Stop;
        transmit.Destination = Destination;
        transmit.DataLength = DataLength;
        transmit.Data = Data;
        BREV_RX_THREAD_CONTEXT receive{};
        receive.Node = Node;
        receive.Parameters = p;
        receive.ReferenceFrame = expected;
        receive.ReferenceLength = expected_length;
        receive.RxBuffer = rx;
        receive.RxLength = BREV_ENGINE_BUFFER_BYTES;
        receive.Stop = Stop;
        result = RunThreads(_BrevGenericTransmitThread, &transmit, &transmit.Result, &receive, Stop);
    }
    Free(rx);
    Free(tx);
    Free(expected);
    return result;
}

HUX_STATUS _BrevGenericTransmitAndReceiveSamePacket(BREV_ADAPTER_NODE* Node, BREV_TXRX_PARAMETERS* Parameters,
                                                    UINT8* Destination, UINT16 DataLength, UINT8* Data, UINT32* Stop) {
    HuxMaskedDebugPrint(kEntryMask, "Entering %s\n", "_BrevGenericTransmitAndReceiveSamePacket");
    if (Node == nullptr || Parameters == nullptr)
        return HUX_INVALID_PARAMETER;
    BREV_TXRX_PARAMETERS* p = Parameters;
    HUX_ADAPTER_HANDLE handle = Node->AdapterHandle;
    (void)HuxSetOffloadMode(handle, p->EnableOffloads);
    // Frames that change from one to the next, and frames the adapter must
    // change on the way, go frame by frame; the fast-random pattern builds
    // its own ring.
    if (PatternOf(p) != 2 &&
        (p->GenerateRandomPacketSize == TRUE || PatternOf(p) == 1 || HuxGetTxDescriptorType(handle) != 0 ||
         p->UseCustomDescriptors == TRUE || p->EnableOffloads != 0))
        return _BrevGenericTransmitAndReceive(Node, p, Destination, DataLength, Data, Stop);
    PrintMethodLines("_BrevGenericTransmitAndReceiveSamePacket");
    (void)_BrevSetTxRxQueue(Node, p, TRUE);
    // Must follow the _BrevSetTxRxQueue call above, which settles the current queue. This value
    // serves the whole run unless TxQueueNumber is -1, in which case it is read again for each
    // batch.
    UINT32 queue = HuxGetCurrentTxQueue(handle);
    if (_BrevPollForValidLinkState(Node, Stop, 0, p->IgnoreLinkStatus) != TRUE) {
        HuxMaskedDebugPrint(kErrorMask, "_BrevTransmitAndReceive: Quitting because no link.\n");
        return BrevStopped(Stop) ? HUX_SUCCESS : BREV_ADAPTER_HAS_NO_LINK;
    }
    UINT8* tx = Allocate();
    UINT8* rx = nullptr;
    UINT8* expected = nullptr;
    bool allocated = tx != nullptr;
    UINT16 length = 0;
    if (allocated)
        length = _BrevBuildPacket(Node, p, Destination, DataLength, Data, tx);
    // The reference is a copy of the frame that will be loaded, so both are identical by
    // construction. Without verification rx and expected stay null, and the drain loop and the
    // receive context below both allow for that.
    if (allocated && p->VerifyReceiveData == TRUE) {
        rx = Allocate();
        expected = Allocate();
        allocated = rx != nullptr && expected != nullptr;
        if (allocated)
            std::memcpy(expected, tx, BREV_ENGINE_BUFFER_BYTES);
    }
    // One missing buffer fails the whole set. This runs before anything is loaded into the ring,
    // so releasing the buffers is the only cleanup needed.
    if (!allocated) {
        Free(tx);
        Free(rx);
        Free(expected);
        return HUX_NOT_ENOUGH_SPACE;
    }
    UINT32 ring = 0;
    (void)HuxGetTxResourceAllocationAmount(handle, &ring);
    // A run smaller than the ring loads exactly its own count: with a ring of 256, a limit of 100
    // gives 100, while 256 or 1000 gives 0xFFFFFFFF. The comparison also keeps the cast from
    // losing bits. If the ring size can't be read, ring stays 0 and the full value is used.
    const UINT32 preload = p->PacketsToSend < ring ? static_cast<UINT32>(p->PacketsToSend) : 0xFFFFFFFFu;
    UINT64 remaining = p->PacketsToSend;
    // count is a by-value copy that HuxLoadPackets updates, so the caller's preload is unchanged
    // and the result is only printed. Pattern 2 ignores both arguments.
    auto load = [&](UINT32 on_queue, UINT32 count) {
        if (PatternOf(p) == 2) {
            (void)_BrevBuildAndLoadPacketsRing(Node, p, Destination);
            return;
        }
        (void)HuxLoadPackets(handle, on_queue, tx, length, length, &count);
        HuxMaskedDebugPrint(kPathMask, "HuxLoadPackets added %d packets\n", count);
    };
    // With -1 the loading is repeated once per transmit queue, each time on the queue that
    // _BrevSetTxRxQueue has just made current. These loads ask for 0xFFFFFFFF rather than preload.
    if (p->TxQueueNumber == -1) {
        const UINT32 queues = HuxGetTxQueueCount(handle);
        for (UINT32 i = 0; i < queues; ++i) {
            (void)_BrevSetTxRxQueue(Node, p, TRUE);
            load(HuxGetCurrentTxQueue(handle), 0xFFFFFFFFu);
        }
    } else {
        load(queue, preload);
    }
    _BrevDetermineAndRunTxRxCallback(Node);
    // Counts from earlier runs may still be in PacketsSent, so the limit is tested on the
    // difference: starting at 500 with a limit of 100, the loop ends at 600.
    const UINT64 start = Node->DiagsStats.PacketsSent;
    HUX_STATUS result = HUX_SUCCESS;
    if (p->Threads < 2) {
        // Holds the status of the latest transmit or receive call, whichever came last, and is
        // judged after the loop.
        HUX_STATUS last = HUX_SUCCESS;
        bool received_any = false;
        bool failed = false;
        BREV_STALL_WATCH stall{};
        while (!BrevStopped(Stop)) {
            if (p->TxQueueNumber == -1) {
                (void)_BrevSetTxRxQueue(Node, p, TRUE);
                queue = HuxGetCurrentTxQueue(handle);
            }
            // n goes in as the number wanted and comes back as the number taken. With a limit of
            // 1000 and a ring of 256 the first call asks for 1000; if 256 are taken, remaining
            // becomes 744 and the next call asks for that.
            UINT32 n = static_cast<UINT32>(std::min<UINT64>(preload, remaining));
            last = HuxTransmitPackets(handle, queue, nullptr, 0, 0, &n);
            // Only a full ring lets the batches go on; any other failure
            // ends the run as a failed sender.
            if (last != HUX_SUCCESS && last != HUX_RESOURCE_UNAVAILABLE) {
                result = _BrevMakeCode(BREV_SENDER_TEST_FAILED);
                failed = true;
                break;
            }
            // A ring that stays full ends the run as a failed sender too:
            // the adapter sends nothing.
            if (_BrevStalled(&stall, n != 0 ? TRUE : FALSE) == TRUE) {
                HuxMaskedDebugPrint(kErrorMask, "No packet was transmitted for %u ms\n", BREV_STALL_MS);
                result = _BrevMakeCode(BREV_SENDER_TEST_FAILED);
                failed = true;
                break;
            }
            // An unlimited run must keep its marker value, so it is not counted down. The min
            // stops the unsigned subtraction at 0 instead of letting it wrap.
            if (remaining != BREV_NO_PACKET_LIMIT)
                remaining -= std::min<UINT64>(n, remaining);
            if (p->UseBrevHardwareStats == TRUE)
                (void)_BrevUpdateTxStats(Node, p);
            else
                Node->DiagsStats.PacketsSent += n;
            // The delay follows each batch, not each packet, so the effective rate also depends on
            // how many packets the batch took.
            if (p->PacketPacingMicrosecondValue != 0)
                HuxDelayMicroseconds(p->PacketPacingMicrosecondValue);
            // The count is a snapshot, which bounds the drain: frames that arrive meanwhile wait
            // until after the next batch, so steady incoming traffic can't keep the loop from
            // transmitting.
            UINT32 pending = 0;
            (void)HuxGetReceiveResourceCount(handle, &pending);
            if (pending != 0)
                received_any = true;
            bool verify_failed = false;
            for (UINT32 i = 0; i < pending; ++i) {
                if (p->VerifyReceiveData == TRUE) {
                    UINT32 received = BREV_ENGINE_BUFFER_BYTES;
                    last = HuxReceiveData(handle, rx, &received, nullptr);
                    if (last != HUX_SUCCESS)
                        continue;
                    if (_BrevValidatePacketAndIncrementStats(Node, p, rx, received, expected, length) != TRUE &&
                        p->ContinueAfterVerifyError != TRUE) {
                        verify_failed = true;
                        break;
                    }
                } else {
                    // There is no rx buffer without verification, so the call gets no buffer and
                    // the frame is only counted, and only when the call succeeds.
                    last = HuxReceiveData(handle, nullptr, nullptr, nullptr);
                    if (last == HUX_SUCCESS)
                        ++Node->DiagsStats.PacketsReceived;
                }
            }
            // The break above leaves only the drain loop; this flag carries the mismatch out to
            // the batch loop.
            if (verify_failed) {
                result = _BrevMakeCode(BREV_PACKET_FAILED_VALIDATION);
                failed = true;
                break;
            }
            if (p->PacketsToSend != BREV_NO_PACKET_LIMIT && Node->DiagsStats.PacketsSent - start >= p->PacketsToSend)
                break;
            _BrevDetermineAndRunTxRxCallback(Node);
        }
        // A failure already recorded keeps its own code. Transmit errors other than a full ring
        // have set failed, so a status reaching the else branch below came from HuxReceiveData.
        if (!failed) {
            if (last == HUX_SUCCESS || last == HUX_RESOURCE_UNAVAILABLE) {
                if (p->VerifyReceiveData == TRUE && !received_any) {
                    HuxMaskedDebugPrint(kErrorMask, "No packet was received\n");
                    result = _BrevMakeCode(BREV_PACKET_NOT_RECEIVED);
                }
            } else if (last == BREV_HARDWARE_FAILURE) {
                result = _BrevMakeCode(BREV_SENDER_TEST_FAILED);
            }
        }
    } else {
        // No frame pointer is handed over: the sender works from the ring loaded above and needs
        // only the total and the size of each call.
        BREV_SAME_PACKET_THREAD_CONTEXT transmit{};
        transmit.Node = Node;
        transmit.Parameters = p;
        transmit.PacketsRemaining = remaining;
        transmit.PacketsPerCall = preload;
        transmit.Stop = Stop;
        // A clean end of the thread turns this into 0.
        transmit.Result = _BrevMakeCode(BREV_SENDER_TEST_FAILED);
        BREV_RX_THREAD_CONTEXT receive{};
        receive.Node = Node;
        receive.Parameters = p;
        receive.ReferenceFrame = expected;
        receive.ReferenceLength = length;
        // Without verification rx is null, so the receiver borrows tx. The transmit context holds
        // no pointer to tx, but any later use of its contents during the run would conflict with
        // this.
        receive.RxBuffer = rx != nullptr ? rx : tx;
        receive.RxLength = BREV_ENGINE_BUFFER_BYTES;
        receive.Stop = Stop;
        result = RunThreads(_BrevGenericTransmitSamePacketThread, &transmit, &transmit.Result, &receive, Stop);
    }
    Free(tx);
    Free(rx);
    Free(expected);
    return result;
}
