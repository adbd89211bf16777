// Engines that send without checking frame by frame, or answer what a
// partner sends: the transmit test and its frame-by-frame transmitter, the
// bit-error-rate transmitter, the blast re-sender, the responder loop that
// echoes data frames and obeys command frames, and the sender side that
// judges a run by the share of echoes that came back.
#include <cstring>

#include "brevengines.h"
#include "brevstall.h"
#include "core/device_i.h"

namespace {

// The masks select debug output by bit. kErrorMask is 0x800000 together with the kProgressMask bit
// 0x100000, so the two groups overlap, and changing one value affects how they can be told apart.
constexpr UINT32 kPathMask = 0x18;
constexpr UINT32 kProgressMask = 0x100000;
constexpr UINT32 kErrorMask = 0x900000;
constexpr UINT32 kCommandMask = 0x20;

// The comparison uses the node's running PacketsSent, not a count local to the loop, so frames
// already counted there when a run starts bring the target nearer. With BREV_NO_PACKET_LIMIT the
// answer is false whatever was sent, and the run has to end by the stop word or the stall watch.
bool SendTargetReached(const BREV_ADAPTER_NODE* node, const BREV_TXRX_PARAMETERS* p) {
    return p->PacketsToSend != BREV_NO_PACKET_LIMIT && node->DiagsStats.PacketsSent >= p->PacketsToSend;
}

// The low half of the format selects the pattern and the upper half is ignored here: 0xFF020001
// gives 1, and a format ending in 0002 gives 2.
UINT32 PatternOf(const BREV_TXRX_PARAMETERS* p) { return p->PacketFormat & 0xFFFF; }

// This only logs; what follows a failed send is up to the caller. The responder leaves its current
// batch, while the two senders carry on until the stall watch gives up.
void PrintSendFailure(UINT32 queue, HUX_STATUS status) {
    HuxMaskedDebugPrint(kErrorMask, "HuxTransmitDataAndConfirm on queue %d failed code %08x, %s\n", queue, status,
                        _BrevStatusText(status));
}

} // namespace

// Prepares the adapter, then picks one of two engines: _BrevTransmit, which can build a new frame
// for each send, or the node's own BrevFuncTransmit for speed. The engine runs to its end inside
// this call and its status is the answer. The caller's parameter block may be changed on the way.
HUX_STATUS _BrevGenericTestTransmit(BREV_ADAPTER_NODE* Node, BREV_TXRX_PARAMETERS* Parameters,
                                    HUX_LINK_SETTINGS* LinkSettings, UINT8* Destination, UINT16 DataLength, UINT8* Data,
                                    UINT32* Stop) {
    (void)LinkSettings;
    if (Node == nullptr || Parameters == nullptr)
        return HUX_INVALID_PARAMETER;
    HUX_ADAPTER_HANDLE handle = Node->AdapterHandle;
    BREV_TXRX_PARAMETERS* p = Parameters;
    HuxMaskedDebugPrint(kPathMask, "_BrevGenericTestTransmit: starting the adapter\n");
    // Only an adapter marked as stopped is started; one that is already running keeps its present
    // state.
    if (handle != nullptr && handle->AdapterStopped == TRUE)
        (void)HuxStartAdapter(handle);
    HuxMaskedDebugPrint(kPathMask, "_BrevGenericTestTransmit: enabling the transmitter\n");
    (void)HuxSetTransmitUnit(handle, TRUE);
    // The default address lives on this stack frame. That is enough because the engines are called
    // directly and return before it goes away; an engine that kept the pointer would need its own
    // copy.
    UINT8 broadcast[6] = {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
    if (Destination == nullptr)
        Destination = broadcast;
    (void)HuxSetOffloadMode(handle, p->EnableOffloads);
    // These two formats need changing data, so the flag is forced on. Their pattern is 1, so they
    // miss the first branch below, and the flag then leads them to _BrevTransmit, which rebuilds
    // each frame. The flag stays set in the caller's block.
    if (p->PacketFormat == 0xFF020001u || p->PacketFormat == 0xFF010001u)
        p->GenerateRandomPacketData = TRUE;
    Node->CurrentTestStatus = BREV_TEST_STATUS_TRANSMITTING;
    HUX_STATUS status;
    // True when some offload is asked for and none of bits 28 to 30 is set. For example 0x00000001
    // gives true, while 0x10000001 and 0 give false and leave the choice of engine to the other
    // conditions.
    const bool other_offloads = p->EnableOffloads != 0 && (p->EnableOffloads & 0x70000000u) == 0;
    // Pattern 2 is tested first and so wins over the random flags, custom descriptors and offloads
    // that would otherwise choose _BrevTransmit.
    if (PatternOf(p) == 2) {
        HuxMaskedDebugPrint(kPathMask, "Using _BrevTransmitSamePacket for speed. Fast Random.\n");
        status = Node->DiagFunctions.BrevFuncTransmit != nullptr
                     ? Node->DiagFunctions.BrevFuncTransmit(Node, p, Destination, DataLength, Data, Stop)
                     : HUX_NOT_IMPLEMENTED;
    } else if (p->GenerateRandomPacketData == TRUE || p->GenerateRandomPacketSize == TRUE ||
               HuxGetTxDescriptorType(handle) != 0 || p->UseCustomDescriptors == TRUE || other_offloads) {
        HuxMaskedDebugPrint(kPathMask, "Random packet or Random size. Using _BrevTransmit\n");
        status = _BrevTransmit(Node, p, Destination, DataLength, Data, Stop);
    } else {
        HuxMaskedDebugPrint(kPathMask, "Using _BrevTransmitSamePacket for speed.\n");
        // A node without a transmit function gets HUX_NOT_IMPLEMENTED here; there is no fallback
        // to _BrevTransmit.
        status = Node->DiagFunctions.BrevFuncTransmit != nullptr
                     ? Node->DiagFunctions.BrevFuncTransmit(Node, p, Destination, DataLength, Data, Stop)
                     : HUX_NOT_IMPLEMENTED;
    }
    HuxDelayMilliseconds(2);
    return status;
}

// Sends one frame per turn until the stop word, the send target or the stall watch ends the loop.
// A single failed send is logged and the loop goes on, so HUX_SUCCESS does not mean that every
// send worked. Only a lasting stall turns into BREV_SENDER_TEST_FAILED.
HUX_STATUS _BrevTransmit(BREV_ADAPTER_NODE* Node, BREV_TXRX_PARAMETERS* Parameters, UINT8* Destination,
                         UINT16 DataLength, UINT8* Data, UINT32* Stop) {
    if (Node == nullptr || Parameters == nullptr)
        return HUX_INVALID_PARAMETER;
    BREV_TXRX_PARAMETERS* p = Parameters;
    HuxMaskedDebugPrint(kPathMask, "Entering _BrevTransmit. Polling for link\n");
    // The link is checked before the buffer is allocated, so this exit has nothing to free.
    if (_BrevPollForValidLinkState(Node, Stop, 0, p->IgnoreLinkStatus) != TRUE) {
        HuxMaskedDebugPrint(kErrorMask, "_BrevTransmit: Quitting because no link.\n");
        return BREV_ADAPTER_HAS_NO_LINK;
    }
    HuxMaskedDebugPrint(kPathMask, "Adapter has link\n");
    if (p->ClearStatsCounts == TRUE)
        (void)BrevClearAdapterStatistics(Node);
    auto* frame = static_cast<UINT8*>(HUX_ALLOC(BREV_ENGINE_BUFFER_BYTES));
    _BrevDetermineAndRunTxRxCallback(Node);
    HuxMaskedDebugPrint(kPathMask, "Starting tx loop\n");
    UINT16 length = 0;
    bool built = false;
    UINT32 builds = 0;
    // Without one of these flags the frame is built once and the same bytes go out on each turn.
    // With one, each turn builds again and hands _BrevSetIpSec the next number: 0, 1, 2 and so on.
    const bool rebuild = p->GenerateRandomPacketData == TRUE || p->GenerateRandomPayloadData == TRUE ||
                         p->GenerateRandomPacketSize == TRUE || p->GenerateRandomPayloadSize == TRUE;
    HUX_STATUS result = HUX_SUCCESS;
    BREV_STALL_WATCH stall{};
    while (!BrevStopped(Stop) && frame != nullptr) {
        if (!built || rebuild) {
            (void)_BrevSetIpSec(Node, p, builds++);
            length = _BrevBuildPacket(Node, p, Destination, DataLength, Data, frame);
            built = true;
        }
        (void)_BrevSetTxRxQueue(Node, p, TRUE);
        // The queue is read again for each frame, after _BrevSetTxRxQueue, so that a change of the
        // current queue takes effect on this very send. Reading it once before the loop would pin
        // the run to one queue.
        const UINT32 queue = HuxGetCurrentTxQueue(Node->AdapterHandle);
        UINT32 flags = 1;
        const HUX_STATUS status = _BrevSendOnePacket(Node, p, queue, frame, length, &flags);
        if (status != HUX_SUCCESS)
            PrintSendFailure(queue, status);
        // Only frames that left count towards the target: an adapter that
        // takes none for a stretch of the clock ends the run as a failed
        // sender, as the burst engines do.
        if (_BrevStalled(&stall, status == HUX_SUCCESS ? TRUE : FALSE) == TRUE) {
            HuxMaskedDebugPrint(kErrorMask, "No packet was transmitted for %u ms\n", BREV_STALL_MS);
            result = _BrevMakeCode(BREV_SENDER_TEST_FAILED);
            break;
        }
        // The target is checked after the send, so at least one send is tried before the loop can
        // end this way.
        if (SendTargetReached(Node, p))
            break;
        _BrevDetermineAndRunTxRxCallback(Node);
    }
    if (frame != nullptr)
        HUX_FREE(frame);
    return result;
}

// Starts the adapter, resets the link with the given settings and sends a fixed number of
// broadcast frames, each built anew and confirmed. Unlike _BrevTransmit it ends at the first
// failed send and answers that status. Stop must not be null, because the function writes its
// progress there.
HUX_STATUS _BrevGenericPerformBerTransmit(BREV_ADAPTER_NODE* Node, HUX_LINK_SETTINGS* LinkSettings,
                                          BREV_TXRX_PARAMETERS* Parameters, UINT32* Stop) {
    if (Node == nullptr || Parameters == nullptr || Stop == nullptr)
        return HUX_INVALID_PARAMETER;
    HUX_ADAPTER_HANDLE handle = Node->AdapterHandle;
    BREV_TXRX_PARAMETERS* p = Parameters;
    (void)HuxStartAdapter(handle);
    (void)BrevClearAdapterStatistics(Node);
    (void)HuxResetLink(handle, LinkSettings, nullptr);
    (void)HuxSetTransmitUnit(handle, TRUE);
    // The stop word doubles as the progress word: 3 waiting for link, 4
    // sending, 1 no link.
    *Stop = 3;
    if (BrevPollForValidLinkState(Node, Stop, 0) != TRUE) {
        *Stop = 1;
        // The stop word already reads 1 during this wait, so a watcher learns of the missing link
        // about five seconds before the call returns.
        HuxDelayMilliseconds(5000);
        return BREV_ADAPTER_HAS_NO_LINK;
    }
    *Stop = 4;
    auto* frame = static_cast<UINT8*>(HUX_ALLOC(BREV_ENGINE_BUFFER_BYTES));
    HuxDelayMilliseconds(5000);
    HUX_STATUS result = HUX_SUCCESS;
    // The stop word is compared with 1 exactly, since 3 and 4 are progress values and a test for
    // non-zero would end the run at once. The comparison also catches a stop raised during the
    // five-second wait. PacketsToSend is a plain count here: 0 sends nothing, and
    // BREV_NO_PACKET_LIMIT gets no special treatment.
    if (frame != nullptr && p->PacketsToSend != 0 && *Stop != 1) {
        UINT8 destination[6] = {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
        for (UINT64 sent = 0; sent < p->PacketsToSend; ++sent) {
            (void)BrevBuildPacket(Node, p, destination, 0, nullptr, frame);
            // Waits for more than two free transmit resources, at most 10 times 2 ms, so about 20
            // ms. After that the send is tried anyway and its own status decides.
            for (int wait = 0; wait < 10; ++wait) {
                // Set to 0 on each turn, so that a query that writes nothing reads as no room
                // rather than as the previous answer.
                UINT32 free_resources = 0;
                (void)HuxGetTransmitResourceCount(handle, &free_resources);
                if (free_resources > 2)
                    break;
                HuxDelayMilliseconds(2);
            }
            // The length comes from the block's PacketSize, not from the value the builder
            // answers, so the two have to agree for the whole frame to go out.
            const HUX_STATUS status = HuxTransmitDataAndConfirm(handle, frame, p->PacketSize, 1000, nullptr);
            if (status != HUX_SUCCESS) {
                HuxMaskedDebugPrint(kErrorMask, "HuxTransmitDataAndConfirm Failed code %x - %s\n", status,
                                    _BrevStatusText(status));
                result = status;
                break;
            }
            (void)_BrevUpdateTxStats(Node, p);
            HuxDelayMicroseconds(p->PacketPacingMicrosecondValue);
            if (*Stop == 1)
                break;
        }
    }
    if (frame != nullptr)
        HUX_FREE(frame);
    // A stop, a failed send and a full count all come through here. The adapter is left stopped,
    // so a caller that goes on using it must start it again.
    HuxDelayMilliseconds(1000);
    (void)HuxStopAdapter(handle);
    return result;
}

// Builds no frames: the transmit queues must have been loaded beforehand, and each call only sends
// again what they hold. PacketsToSend is not looked at, so once the link is up the run goes on
// until the stop word is raised.
HUX_STATUS _BrevCustomBlastTransmit(BREV_ADAPTER_NODE* Node, BREV_TXRX_PARAMETERS* Parameters, UINT8* Unused,
                                    UINT32* Stop) {
    (void)Unused;
    if (Node == nullptr || Parameters == nullptr)
        return HUX_INVALID_PARAMETER;
    HuxMaskedDebugPrint(kPathMask, "Entering _BrevCustomBlastTransmit\n");
    HuxMaskedDebugPrint(kPathMask, "This routine is used when all the packets are preload from a file and \n");
    HuxMaskedDebugPrint(kPathMask, "transmitted over again accross multiple Q. \n");
    if (_BrevPollForValidLinkState(Node, Stop, 0, Parameters->IgnoreLinkStatus) != TRUE) {
        HuxMaskedDebugPrint(kErrorMask, "_BrevTransmitSamePacket: Quitting because no link.\n");
        return BREV_ADAPTER_HAS_NO_LINK;
    }
    _BrevDetermineAndRunTxRxCallback(Node);
    HUX_ADAPTER_HANDLE handle = Node->AdapterHandle;
    const UINT32 queues = HuxGetTxQueueCount(handle);
    while (!BrevStopped(Stop)) {
        // Each round visits the queues in order from 0. A failure ends only the round, and the
        // next one begins at queue 0 again: with four queues, a failure on queue 2 skips queue 3
        // for that round.
        for (UINT32 q = 0; q < queues && !BrevStopped(Stop); ++q) {
            UINT32 count = 0;
            if (HuxBlastTransmitPackets(handle, q, &count) != HUX_SUCCESS)
                break;
            Node->DiagsStats.PacketsSent += count;
            // The pause follows each queue's blast, not each frame. With four queues and a value
            // of 100, one round pauses for 400 microseconds in all.
            if (Parameters->PacketPacingMicrosecondValue != 0)
                HuxDelayMicroseconds(Parameters->PacketPacingMicrosecondValue);
        }
    }
    return HUX_SUCCESS;
}

// Polls for received frames, obeys those that carry a command and sends the others back. It ends
// when the stop word becomes 1, which either the caller or a stop command from the partner can
// bring about, so Stop must not be null. The answer is judged from the node's counters at the end.
HUX_STATUS _BrevGenericActAsResponder(BREV_ADAPTER_NODE* Node, BREV_TXRX_PARAMETERS* Parameters, void* Unused,
                                      UINT32* Stop) {
    (void)Unused;
    if (Node == nullptr || Parameters == nullptr || Stop == nullptr)
        return HUX_INVALID_PARAMETER;
    BREV_TXRX_PARAMETERS* p = Parameters;
    HUX_ADAPTER_HANDLE handle = Node->AdapterHandle;
    auto* buffer = static_cast<UINT8*>(HUX_ALLOC(BREV_RESPONDER_BUFFER_BYTES));
    if (buffer == nullptr)
        return _BrevMakeCode(BREV_TRANSMIT_FAILURE);
    const bool fabric_tag = p->AddFabricTag == TRUE;
    // With a fabric tag the frame is received a tag's length into the buffer. The tag can then be
    // written in front of it and both sent in one piece, without moving the frame.
    UINT8* frame = fabric_tag ? buffer + BREV_FABRIC_TAG_BYTES : buffer;
    (void)BrevClearAdapterStatistics(Node);
    _BrevDetermineAndRunTxRxCallback(Node);
    if (p->DropBadPackets == TRUE)
        (void)HuxSetStoreBadPacket(handle, FALSE);
    // MACsec is set up only if it is both asked for and supported; otherwise the descriptor types
    // stay as they were. The mode is set back to 0 after the loop in either case.
    if ((p->EnableOffloads & HUX_OFFLOAD_MACSEC) != 0 && HuxIsOffloadCapable(handle, HUX_OFFLOAD_MACSEC) == TRUE) {
        (void)HuxSetTxDescriptorType(handle, static_cast<HUX_DESCRIPTOR_TYPE>(1));
        (void)HuxSetRxDescriptorType(handle, static_cast<HUX_DESCRIPTOR_TYPE>(1));
        (void)HuxSetOffloadMode(handle, HUX_OFFLOAD_MACSEC);
    }
    auto refresh_link = [&]() {
        // The clear comes first because it also wipes Size, which has to be filled in before the
        // query. If the query writes nothing, LinkEstablished stays 0 and the next received frame
        // triggers another try.
        std::memset(&Node->CachedLinkState, 0, sizeof(Node->CachedLinkState));
        Node->CachedLinkState.Size = sizeof(Node->CachedLinkState);
        (void)HuxGetLinkState(handle, &Node->CachedLinkState);
    };
    while (*Stop != 1) {
        if (HuxHasLinkChanged(handle) == TRUE) {
            HuxMaskedDebugPrint(0x2000, "Link changed interrupt - querying\n");
            refresh_link();
        }
        UINT32 pending = 0;
        (void)HuxGetReceiveResourceCount(handle, &pending);
        // The count is a snapshot: frames that arrive while this batch is handled wait for the
        // next turn of the outer loop.
        for (UINT32 i = 0; i < pending; ++i) {
            // The frame goes where the tag's room in front leaves it: the
            // buffer's frame part is 16,384 bytes either way.
            UINT32 length = BREV_ENGINE_BUFFER_BYTES;
            UINT32 status_flags = 0;
            UINT8 descriptor[16] = {};
            // On the way in, length is the room in the buffer and on the way out the size of the
            // frame, so it is set afresh for each receive. A failed receive is counted and uses up
            // one turn of the batch.
            if (HuxReceiveDataAndDescriptor(handle, frame, &length, &status_flags, descriptor) != HUX_SUCCESS) {
                ++Node->DiagsStats.ReceiveErrors;
                continue;
            }
            // A frame has just arrived, so a cached state without link is out of date and is
            // queried again.
            if (Node->CachedLinkState.LinkEstablished != TRUE) {
                HuxMaskedDebugPrint(0x2000, "Link changed rx packet - querying\n");
                refresh_link();
            }
            const UINT32 command = _BrevIdentifyCommandPacket(frame);
            if (command == BREV_COMMAND_RESET_ADAPTER) {
                HuxMaskedDebugPrint(kCommandMask, "Responder received reset adapter command\n");
                (void)HuxResetAdapter(handle);
                continue;
            }
            // The stop word is only tested between batches. If the stop command is the third of
            // ten pending frames, the other seven are still received and handled before the loop
            // ends.
            if (command == BREV_COMMAND_STOP) {
                HuxMaskedDebugPrint(kCommandMask, "Responder received stop command\n");
                *Stop = 1;
                continue;
            }
            if (command == BREV_COMMAND_CLEAR_STATISTICS) {
                HuxMaskedDebugPrint(kCommandMask, "Responder received clear stats command\n");
                (void)BrevClearAdapterStatistics(Node);
                continue;
            }
            if (command == BREV_COMMAND_GET_IEEE_STATISTICS) {
                HuxMaskedDebugPrint(kCommandMask, "Responder received get IEEE stats command\n");
                // A family without IEEE statistics replies zeros; the
                // command frame itself is not counted.
                BREV_IEEE_STATISTICS statistics{};
                (void)BrevGetIeeeStats(Node, &statistics);
                // A count of zero is left alone, because taking one off would not give a
                // meaningful number.
                if (statistics.GoodPacketsReceived != 0)
                    --statistics.GoodPacketsReceived;
                UINT8 source[6];
                // Bytes 6 to 11 of an Ethernet frame are the sender's address, which becomes the
                // destination of the reply. The copy keeps it apart from the receive buffer.
                std::memcpy(source, frame + 6, 6);
                (void)_BrevSendCommandPacket(Node, source, BREV_COMMAND_GET_IEEE_STATISTICS, &statistics,
                                             sizeof(statistics));
                continue;
            }
            // An unknown command is only logged; it then falls through and is counted and echoed
            // like data.
            if (command != BREV_COMMAND_DATA)
                HuxMaskedDebugPrint(kCommandMask, "Responder received unhandled command 0x%x\n", command);
            if (p->SmartEchoDisabled != TRUE) {
                // The order matters: the sender's address must move to the front before the
                // adapter's own address overwrites bytes 6 to 11. A frame sent from A to B thus
                // goes back from B to A. With SmartEchoDisabled set, the addresses return
                // unchanged.
                std::memcpy(frame, frame + 6, 6);
                std::memcpy(frame + 6, Node->PermanentNetAddress, 6);
            }
            // Counted before the echo is tried, so a frame whose echo fails still counts as
            // received. Commands that were obeyed never get this far.
            ++Node->DiagsStats.PacketsReceived;
            UINT8* out = frame;
            UINT32 out_length = length;
            if (fabric_tag) {
                // The first word carries descriptor bytes 14 and 15,
                // byte-swapped, in its upper half; the descriptor holds
                // nothing for the second.
                const UINT32 first = static_cast<UINT32>(descriptor[14]) << 24 | static_cast<UINT32>(descriptor[15])
                                                                                     << 16;
                // With descriptor bytes 0x12 and 0x34 the word is 0x12340000. It is copied in the
                // machine's own byte order, so a little-endian host stores 00 00 34 12.
                std::memcpy(buffer, &first, 4);
                std::memset(buffer + 4, 0, 4);
                handle->PacketContextInfo.FabricTagEnabled = TRUE;
                out = buffer;
                out_length += BREV_FABRIC_TAG_BYTES;
            } else if (handle != nullptr) {
                // The flag lives in the adapter handle and outlasts a run, so it is cleared
                // explicitly for an untagged echo.
                handle->PacketContextInfo.FabricTagEnabled = FALSE;
            }
            const UINT32 queue = HuxGetCurrentTxQueue(handle);
            UINT32 flags = 1;
            const HUX_STATUS sent = _BrevSendOnePacket(Node, p, queue, out, out_length, &flags);
            if (sent != HUX_SUCCESS) {
                ++Node->DiagsStats.TransmitFailures;
                PrintSendFailure(queue, sent);
                // Leaves the rest of the batch for now; the outer loop runs the callback and then
                // asks again how many frames are pending.
                break;
            }
        }
        _BrevDetermineAndRunTxRxCallback(Node);
    }
    const HUX_STATUS result = _BrevDetermineSenderResults(Node);
    (void)HuxSetOffloadMode(handle, 0);
    HUX_FREE(buffer);
    return result;
}

// Sends one frame over and over to a partner that echoes it, counts the echoes and judges the run
// from the node's counters. A first attempt without pacing that fails is followed by one paced
// attempt, whose verdict is final. The caller's block is changed: its packet format and pacing
// flag do not keep their old values.
HUX_STATUS _BrevTransmitToResponder(BREV_ADAPTER_NODE* Node, BREV_TXRX_PARAMETERS* Parameters, UINT8* Destination,
                                    UINT32 Unused, UINT16 DataLength, UINT8* Data, UINT32* Stop) {
    (void)Unused;
    if (Node == nullptr || Parameters == nullptr)
        return HUX_INVALID_PARAMETER;
    auto* rx = static_cast<UINT8*>(HUX_ALLOC(BREV_ENGINE_BUFFER_BYTES));
    auto* tx = static_cast<UINT8*>(HUX_ALLOC(BREV_ENGINE_BUFFER_BYTES));
    // Either allocation may have failed alone, so each buffer is checked before it is freed. The
    // exits further down use finish, which frees both.
    if (rx == nullptr || tx == nullptr) {
        HuxMaskedDebugPrint(kErrorMask, "_BrevTransmitToResponder could not allocate Rx/Tx resources\n");
        if (rx != nullptr)
            HUX_FREE(rx);
        if (tx != nullptr)
            HUX_FREE(tx);
        return HUX_INVALID_PARAMETER;
    }
    BREV_TXRX_PARAMETERS* p = Parameters;
    HUX_ADAPTER_HANDLE handle = Node->AdapterHandle;
    // This is the answer if the run is stopped before the first verdict. If it is stopped during
    // the second attempt, the failing verdict of the first one stands.
    HUX_STATUS result = _BrevMakeCode(BREV_TRANSMIT_FAILURE);
    auto finish = [&](HUX_STATUS answer) {
        HUX_FREE(rx);
        HUX_FREE(tx);
        return answer;
    };
    if (_BrevPollForValidLinkState(Node, Stop, 0, p->IgnoreLinkStatus) != TRUE) {
        HuxMaskedDebugPrint(kProgressMask, "_BrevTransmitToResponder: No Link!\n");
        return finish(BREV_ADAPTER_HAS_NO_LINK);
    }
    p->TxPacketPacingDisabled = TRUE;
    UINT16 length = 0;
    UINT32 builds = 0;
    for (int attempt = 0; attempt < 2; ++attempt) {
        (void)BrevClearAdapterStatistics(Node);
        p->PacketFormat = BREV_PACKET_FORMAT_DEFAULT;
        // The second attempt reuses the first frame unless random data is asked for. Within one
        // attempt the frame does not change.
        if (attempt == 0 || p->GenerateRandomPacketData == TRUE || p->GenerateRandomPayloadData == TRUE) {
            (void)_BrevSetIpSec(Node, p, builds++);
            length = _BrevBuildPacket(Node, p, Destination, DataLength, Data, tx);
        }
        _BrevDetermineAndRunTxRxCallback(Node);
        if (BrevStopped(Stop))
            break;
        BREV_STALL_WATCH stall{};
        for (;;) {
            UINT32 pending = 0;
            (void)HuxGetReceiveResourceCount(handle, &pending);
            // Arrived echoes are taken in before each send, so that they do not pile up in the
            // receive queue during a long run.
            for (UINT32 i = 0; i < pending; ++i) {
                UINT32 received = BREV_ENGINE_BUFFER_BYTES;
                // Only frames with the diagnostic signature count, so other traffic on the wire
                // cannot pass for echoes and improve the verdict.
                if (HuxReceiveData(handle, rx, &received, nullptr) == HUX_SUCCESS &&
                    _BrevPacketHasDiagnosticSignature(rx) == TRUE)
                    ++Node->DiagsStats.PacketsReceived;
            }
            const UINT32 queue = HuxGetCurrentTxQueue(handle);
            UINT32 flags = 1;
            const HUX_STATUS sent = _BrevSendOnePacket(Node, p, queue, tx, length, &flags);
            if (sent != HUX_SUCCESS)
                PrintSendFailure(queue, sent);
            // Only frames that left count towards the target: an adapter
            // that takes none for a stretch of the clock fails the run.
            if (_BrevStalled(&stall, sent == HUX_SUCCESS ? TRUE : FALSE) == TRUE) {
                HuxMaskedDebugPrint(kErrorMask, "No packet was transmitted for %u ms\n", BREV_STALL_MS);
                return finish(_BrevMakeCode(BREV_TRANSMIT_FAILURE));
            }
            if (SendTargetReached(Node, p))
                break;
            _BrevDetermineAndRunTxRxCallback(Node);
            if (BrevStopped(Stop))
                return finish(result);
        }
        result = _BrevDetermineSenderResults(Node);
        if (result == HUX_SUCCESS)
            break;
        // The second attempt paces its frames.
        p->TxPacketPacingDisabled = FALSE;
    }
    return finish(result);
}
