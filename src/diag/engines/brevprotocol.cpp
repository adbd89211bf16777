// The sender/responder protocol: the 100-byte command frame, the search
// for a responder by broadcast diagnostic frames, the sender and responder
// tests, and the two tests in which one program plays both roles on two of
// its adapters (frame by frame, and again at every link speed the two
// share).
#include <cstring>

#include "brevengines.h"
#include "core/device_i.h"

namespace {

// The first two masks match those of the preset tests. Errors have a mask with two bits, 0x800000
// and 0x100000; the second is the progress bit, so error lines also belong to the progress
// channel.
constexpr UINT32 kEntryMask = 0x10000;
constexpr UINT32 kProgressMask = 0x100000;
constexpr UINT32 kErrorMask = 0x900000;
constexpr UINT32 kCommandMask = 0x20;
// Milliseconds to wait for a transmit to be confirmed, used for command frames and for the search
// frames.
constexpr UINT32 kConfirmMs = 500;
constexpr UINT8 kBroadcast[6] = {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
// Exactly 12 characters with no terminating zero, so it must be copied and compared by size, never
// as a string.
constexpr char kCommandSignature[12] = {'B', 'R', 'E', 'V', ' ', 'C', 'O', 'M', 'M', 'A', 'N', 'D'};
// Four zero bytes and then 18 characters of text, again without a terminator. The leading zeros
// are part of the match, so a frame that has the text right behind its Ethernet header isn't
// recognized.
constexpr UINT8 kDiagnosticSignature[22] = {0,   0,   0,   0,   'A', 'D', 'A', 'P', 'T', 'E', 'R',
                                            ' ', 'D', 'I', 'A', 'G', 'N', 'O', 'S', 'T', 'I', 'C'};

// The search block of a responder search: a diagnostic frame of 1,008
// bytes with an incrementing payload, broadcasts not counted as own frames.
void SearchBlock(BREV_TXRX_PARAMETERS* block) {
    block->PacketFormat = BREV_PACKET_FORMAT_DEFAULT;
    block->AcceptBroadcastPackets = FALSE;
    block->PacketSize = 1008;
}

// The peer test's speeds, by index.
struct PeerSpeed {
    HUX_SPEED_DUPLEX bit;
    UINT32 frames;
    const char* line;
};
// Ordered from the slowest speed to the fastest, which isn't the order of the bits: 0x400 and
// 0x800 stand before 0x80. The index is used in log lines and in the published test status, so
// reordering or inserting entries changes what those numbers mean. The length of 10 is repeated in
// the test's loop.
constexpr PeerSpeed kPeerSpeeds[10] = {
    {0x2, 500, "Link 10mbit entered for testing\n"},      {0x8, 5000, "Link 100mbit entered for testing\n"},
    {0x20, 15000, "Link 1 gbit entered for testing\n"},   {0x400, 15000, "Link 2.5 gbit entered for testing\n"},
    {0x800, 15000, "Link 5 gbit entered for testing\n"},  {0x80, 15000, "Link 10 gbit entered for testing\n"},
    {0x100, 15000, "Link 20 gbit entered for testing\n"}, {0x1000, 15000, "Link 25 gbit entered for testing\n"},
    {0x200, 15000, "Link 40 gbit entered for testing\n"}, {0x2000, 15000, "Link 50 gbit entered for testing\n"},
};

// Compares the PCI bus and device numbers but not the function, so two ports that are functions of
// one card count as the same device.
bool SameDevice(const BREV_ADAPTER_NODE* a, const BREV_ADAPTER_NODE* b) {
    return a->DeviceLocation.Pci.Bus == b->DeviceLocation.Pci.Bus &&
           a->DeviceLocation.Pci.Device == b->DeviceLocation.Pci.Device;
}

} // namespace

HUX_STATUS _BrevSendCommandPacket(BREV_ADAPTER_NODE* Node, const UINT8* Destination, UINT32 Command, const void* Data,
                                  UINT32 Size) {
    if (Node == nullptr || Destination == nullptr)
        return HUX_INVALID_PARAMETER;
    // The data must fit the frame's 70 bytes; a larger record is refused
    // whole rather than cut.
    if (Data != nullptr && Size > BREV_COMMAND_DATA_BYTES)
        return HUX_INVALID_PARAMETER;
    // The frame is built in allocated memory that this function owns, and it is freed after the
    // confirmed transmit returns. A failed allocation gives the same code as a bad argument.
    auto* frame = static_cast<BREV_COMMAND_FRAME*>(HUX_ALLOC(sizeof(BREV_COMMAND_FRAME)));
    if (frame == nullptr)
        return HUX_INVALID_PARAMETER;
    std::memset(frame, 0, sizeof(*frame));
    std::memcpy(frame->Destination, Destination, 6);
    std::memcpy(frame->Source, Node->PermanentNetAddress, 6);
    // The length field is written low byte first: 100 is 0x64, so the two bytes are 0x64 and 0x00.
    frame->Length[0] = BREV_COMMAND_FRAME_BYTES & 0xFF;
    frame->Length[1] = BREV_COMMAND_FRAME_BYTES >> 8;
    std::memcpy(frame->Signature, kCommandSignature, sizeof(kCommandSignature));
    // The command also goes out low byte first, independent of the host's byte order: 0x12345678
    // becomes 78 56 34 12.
    for (int i = 0; i < 4; ++i)
        frame->Command[i] = static_cast<UINT8>(Command >> (8 * i));
    // Without data the size is ignored and the data area stays zero from the clear above. Shorter
    // data leaves zeros behind it, so no old memory contents go out on the wire.
    if (Data != nullptr) {
        HuxMaskedDebugPrint(kCommandMask, "Data not null. Copying %d bytes\n", Size);
        std::memcpy(frame->Data, Data, Size);
    }
    const HUX_STATUS status =
        HuxTransmitDataOnQueueAndConfirm(Node->AdapterHandle, 0, frame, BREV_COMMAND_FRAME_BYTES, kConfirmMs, nullptr);
    HUX_FREE(frame);
    return status;
}

// Public entry with non-const pointers. It adds nothing to the checks of the internal function.
HUX_STATUS BrevSendCommandPacket(BREV_ADAPTER_NODE* Node, UINT8* Destination, UINT32 Command, void* Data, UINT32 Size) {
    if (Node == nullptr || Destination == nullptr)
        return HUX_INVALID_PARAMETER;
    return _BrevSendCommandPacket(Node, Destination, Command, Data, Size);
}

// Looks at offset 14, just behind the two 6-byte addresses and the 2-byte type field of an
// Ethernet header. The comparison reaches up to byte 36 and no length is passed in, so the caller
// must supply a buffer of at least that size.
BOOLEAN _BrevPacketHasDiagnosticSignature(const UINT8* Frame) {
    return Frame != nullptr && std::memcmp(Frame + 14, kDiagnosticSignature, sizeof(kDiagnosticSignature)) == 0 ? TRUE
                                                                                                                : FALSE;
}

// Sends the same frame again and again and looks through the received frames after each one for a
// diagnostic answer. It ends when an answer arrives, when the packet budget is used up or when the
// stop word is set. The caller's block is changed along the way: pacing is disabled and the format
// is set to the default.
HUX_STATUS _BrevLocateResponder(BREV_ADAPTER_NODE* Node, BREV_TXRX_PARAMETERS* Parameters, const UINT8* Destination,
                                UINT8* Responder, UINT32* Stop) {
    if (Node == nullptr || Parameters == nullptr)
        return HUX_INVALID_PARAMETER;
    auto* rx = static_cast<UINT8*>(HUX_ALLOC(BREV_ENGINE_BUFFER_BYTES));
    auto* tx = static_cast<UINT8*>(HUX_ALLOC(BREV_ENGINE_BUFFER_BYTES));
    // Either allocation may have failed alone, so the one that succeeded has to be freed here.
    if (rx == nullptr || tx == nullptr) {
        if (rx != nullptr)
            HUX_FREE(rx);
        if (tx != nullptr)
            HUX_FREE(tx);
        return HUX_INVALID_PARAMETER;
    }
    HUX_ADAPTER_HANDLE handle = Node->AdapterHandle;
    Node->CurrentTestStatus = BREV_TEST_STATUS_LOCATING_RESPONDER;
    HUX_STATUS answer = _BrevMakeCode(BREV_RESPONDER_NOT_FOUND);
    Parameters->TxPacketPacingDisabled = TRUE;
    Parameters->PacketFormat = BREV_PACKET_FORMAT_DEFAULT;
    (void)BrevClearAdapterStatistics(Node);
    // Built once before the loop, since every frame of the search is identical. The statistics are
    // cleared first, so the packet budget below applies to this search alone.
    const UINT16 length = _BrevBuildPacket(Node, Parameters, Destination, 0, nullptr, tx);
    _BrevDetermineAndRunTxRxCallback(Node);
    bool found = false;
    while (!BrevStopped(Stop)) {
        // Set again for each frame because the transmit call receives its address and could change
        // it.
        UINT32 flags = 1;
        (void)HuxTransmitDataAndConfirm(handle, tx, length, kConfirmMs, &flags);
        (void)_BrevUpdateTxStats(Node, Parameters);
        HuxDelayMilliseconds(5);
        UINT32 pending = 0;
        (void)HuxGetReceiveResourceCount(handle, &pending);
        // Takes out only as many frames as were waiting when the count was read, so steady traffic
        // can't keep the search from sending its next frame. Frames left over after a match stay
        // in the queue.
        for (UINT32 i = 0; i < pending && !found; ++i) {
            // Holds the buffer size on the way into the receive call, so it has to be restored
            // before each one.
            UINT32 received = BREV_ENGINE_BUFFER_BYTES;
            if (HuxReceiveData(handle, rx, &received, nullptr) != HUX_SUCCESS)
                continue;
            // The answer must both pass for one of this test's packets and carry the diagnostic
            // signature; other traffic on the network is dropped without being counted here.
            if (_BrevIsPacketMyPacket(Node, rx, Parameters) != TRUE || _BrevPacketHasDiagnosticSignature(rx) != TRUE)
                continue;
            // Bytes 6 to 11 of the answer are its source address, which is the responder's own.
            // Without a place to store it, the match only raises the received count and the search
            // continues to its budget, which the caller can see in that count.
            if (Responder != nullptr) {
                std::memcpy(Responder, rx + 6, 6);
                answer = _BrevMakeCode(BREV_RESPONDER_FOUND);
                found = true;
            } else {
                ++Node->DiagsStats.PacketsReceived;
            }
        }
        if (found)
            break;
        // With the no limit value, only an answer or the stop word ends the search.
        if (Parameters->PacketsToSend != BREV_NO_PACKET_LIMIT &&
            Node->DiagsStats.PacketsSent >= Parameters->PacketsToSend)
            break;
        _BrevDetermineAndRunTxRxCallback(Node);
    }
    HUX_FREE(rx);
    HUX_FREE(tx);
    return answer;
}

// Waits for link and then searches in rounds that grow longer. Returns success once a responder
// has answered, with its address in the caller's 6 bytes.
HUX_STATUS _BrevFindResponder(BREV_ADAPTER_NODE* Node, UINT8* Responder, HUX_LINK_SETTINGS* LinkSettings,
                              UINT32* Stop) {
    if (Node == nullptr)
        return HUX_INVALID_PARAMETER;
    HUX_ADAPTER_HANDLE handle = Node->AdapterHandle;
    BREV_TXRX_PARAMETERS block{};
    (void)BrevClearAdapterStatistics(Node);
    Node->CurrentTestStatus = BREV_TEST_STATUS_WAITING_FOR_LINK;
    // A first failure isn't final: the adapter and link are reset, both units are enabled again
    // and the link is polled once more. Only the second failure is reported as no link.
    if (_BrevPollForValidLinkState(Node, Stop, 0, FALSE) != TRUE) {
        HuxMaskedDebugPrint(kProgressMask, "_BrevFindResponder - Adapter didnt link. Resetting and retrying..\n");
        (void)HuxResetAdapter(handle);
        (void)HuxResetLink(handle, LinkSettings, nullptr);
        (void)HuxSetTransmitUnit(handle, TRUE);
        (void)HuxSetReceiveUnit(handle, TRUE);
        if (_BrevPollForValidLinkState(Node, Stop, 0, FALSE) != TRUE) {
            HuxMaskedDebugPrint(kErrorMask, "_BrevFindResponder - *Invalid* link state!\n");
            return BREV_ADAPTER_HAS_NO_LINK;
        }
    }
    HuxMaskedDebugPrint(kProgressMask, "_BrevFindResponder - Adapter has valid link state!\n");
    Node->CurrentTestStatus = BREV_TEST_STATUS_LOCATING_RESPONDER;
    Node->DiagsStats.PacketsReceived = 0;
    SearchBlock(&block);
    HUX_STATUS answer = _BrevMakeCode(BREV_RESPONDER_NOT_FOUND);
    UINT32 attempt = 0;
    // At most nine rounds. A received count above zero ends them too, which serves callers that
    // pass no address buffer.
    while (attempt < 9 && Node->DiagsStats.PacketsReceived == 0 && !BrevStopped(Stop)) {
        ++attempt;
        // The budget grows by 8 frames a round: 8, 16, 24 and so on up to 72, or 360 frames if
        // nobody answers in all nine rounds. A quick responder is found cheaply and a slow one
        // still gets a longer search.
        block.PacketsToSend = 8ull * attempt;
        answer = _BrevLocateResponder(Node, &block, kBroadcast, Responder, Stop);
        if (answer == BREV_RESPONDER_FOUND) {
            Node->CurrentTestStatus = BREV_TEST_STATUS_RESPONDER_FOUND;
            HuxMaskedDebugPrint(kProgressMask, "Responder Found!\n");
            answer = HUX_SUCCESS;
            break;
        }
        // After the fourth round without an answer the adapter is restarted once and given time to
        // link, in case the adapter and not the far end is at fault. The remaining five rounds use
        // the restarted adapter.
        if (attempt == 4) {
            HuxMaskedDebugPrint(kProgressMask, "Responder not found first try, resetting and trying again\n");
            (void)_BrevStartAdapterForTest(Node, nullptr, LinkSettings, TRUE);
            (void)_BrevPollForValidLinkState(Node, Stop, 0, FALSE);
        }
        HuxDelayMilliseconds(100);
    }
    HuxMaskedDebugPrint(kProgressMask, "%d attempts to find responder\n", attempt);
    return answer;
}

// Finds the responder first, because the frames are sent to its own address instead of as
// broadcasts. It starts the adapter and enables both units itself, since the search must receive
// as well as send.
HUX_STATUS _BrevGenericTestSender(BREV_ADAPTER_NODE* Node, UINT32 Count, HUX_LINK_SETTINGS* LinkSettings,
                                  UINT16 DataLength, UINT32 Value, UINT32* Stop) {
    // The slot's 32-bit value is the caller's frame data on the 32-bit
    // product; the sender's frames carry an incrementing payload and never
    // read it.
    (void)Value;
    if (Node == nullptr)
        return HUX_INVALID_PARAMETER;
    HUX_ADAPTER_HANDLE handle = Node->AdapterHandle;
    (void)HuxStartAdapter(handle);
    (void)HuxSetTransmitUnit(handle, TRUE);
    (void)HuxSetReceiveUnit(handle, TRUE);
    Node->CurrentTestStatus = BREV_TEST_STATUS_LOCATING_RESPONDER;
    UINT8 responder[6] = {};
    const HUX_STATUS found = _BrevFindResponder(Node, responder, LinkSettings, Stop);
    // A search that fails ends the test with its own code, so a caller can tell a missing link
    // from a missing responder.
    if (found != HUX_SUCCESS) {
        HuxMaskedDebugPrint(kErrorMask, "_BrevGenericTestSender: Responder Not Found\n");
        return found;
    }
    Node->CurrentTestStatus = BREV_TEST_STATUS_TRANSMITTING;
    BREV_TXRX_PARAMETERS block{};
    block.PacketFormat = BREV_PACKET_FORMAT_DEFAULT;
    block.PacketSize = 1008;
    block.PacketsToSend = Count;
    return _BrevTransmitToResponder(Node, &block, responder, 0, DataLength, nullptr, Stop);
}

// Same start and search as the plain sender, but the transfer is handed to the lock step engine
// with the caller's payload and packet format.
HUX_STATUS _BrevGenericTestSenderLockStep(BREV_ADAPTER_NODE* Node, UINT32 Count, HUX_LINK_SETTINGS* LinkSettings,
                                          UINT16 DataLength, UINT8* Data, UINT32 PacketFormat, UINT32* Stop) {
    if (Node == nullptr)
        return HUX_INVALID_PARAMETER;
    HUX_ADAPTER_HANDLE handle = Node->AdapterHandle;
    (void)HuxStartAdapter(handle);
    (void)HuxSetTransmitUnit(handle, TRUE);
    (void)HuxSetReceiveUnit(handle, TRUE);
    Node->CurrentTestStatus = BREV_TEST_STATUS_LOCATING_RESPONDER;
    UINT8 responder[6] = {};
    const HUX_STATUS found = _BrevFindResponder(Node, responder, LinkSettings, Stop);
    if (found != HUX_SUCCESS)
        return found;
    Node->CurrentTestStatus = BREV_TEST_STATUS_RESPONDER_FOUND;
    return _BrevGenericTransmitToSenderLockStep(Node, Count, LinkSettings, DataLength, Data, PacketFormat, responder,
                                                Stop);
}

HUX_STATUS _BrevGenericTestResponder(BREV_ADAPTER_NODE* Node, BREV_TXRX_PARAMETERS* Parameters, UINT32 Value,
                                     UINT32* Stop) {
    // The slot's 32-bit value stands for link settings on the 32-bit
    // product; the responder keeps the link it has.
    (void)Value;
    if (Node == nullptr)
        return HUX_INVALID_PARAMETER;
    (void)_BrevStartAdapterForTest(Node, Parameters, nullptr, TRUE);
    // The status is kept while the adapter is stopped, so a failure to stop doesn't hide the
    // result of the test.
    const HUX_STATUS status = _BrevGenericActAsResponder(Node, Parameters, nullptr, Stop);
    (void)HuxStopAdapter(Node->AdapterHandle);
    return status;
}

// Plays both ends in one loop: a frame goes from the first adapter to the second, is echoed and
// comes back to be compared with what was sent. Just one frame is under way at a time, so an error
// can be tied to a single step.
HUX_STATUS _BrevGenericTestDualAdapterSenderResponder(BREV_ADAPTER_NODE* Node, BREV_ADAPTER_NODE* Second,
                                                      BREV_TXRX_PARAMETERS* Parameters, HUX_LINK_SETTINGS* LinkSettings,
                                                      UINT32 Value, UINT8* Data, UINT32* Stop) {
    HuxMaskedDebugPrint(kEntryMask, "Entering %s\n", "_BrevGenericTestDualAdapterSenderResponder");
    if (Node == nullptr || Second == nullptr || Parameters == nullptr)
        return HUX_INVALID_PARAMETER;
    BREV_TXRX_PARAMETERS* p = Parameters;
    // Only the low 16 bits are used as the data length: 0x10040 becomes 0x0040, or 64 bytes.
    const UINT16 data_length = static_cast<UINT16>(Value);
    HUX_ADAPTER_HANDLE sender = Node->AdapterHandle;
    HUX_ADAPTER_HANDLE responder = Second->AdapterHandle;
    (void)_BrevStartAdapterForTest(Node, p, LinkSettings, TRUE);
    (void)_BrevStartAdapterForTest(Second, p, LinkSettings, TRUE);
    if (p->ClearStatsCounts == TRUE) {
        (void)BrevClearAdapterStatistics(Node);
        (void)BrevClearAdapterStatistics(Second);
    }
    (void)_BrevSetTxRxQueue(Node, p, TRUE);
    (void)_BrevSetTxRxQueue(Node, p, FALSE);
    Node->CurrentTestStatus = BREV_TEST_STATUS_WAITING_FOR_LINK;
    // Both adapters are polled before either result is judged. On failure both are stopped here,
    // and no buffer has been allocated yet, so nothing needs freeing.
    const BOOLEAN sender_link = _BrevPollForValidLinkState(Node, Stop, 0, p->IgnoreLinkStatus);
    const BOOLEAN responder_link = _BrevPollForValidLinkState(Second, Stop, 0, p->IgnoreLinkStatus);
    if (sender_link != TRUE || responder_link != TRUE) {
        HuxMaskedDebugPrint(kErrorMask,
                            "Test did not start because one of the adapters did not have link - returning 0x%x\n",
                            BREV_ADAPTER_HAS_NO_LINK);
        (void)HuxStopAdapter(sender);
        (void)HuxStopAdapter(responder);
        return BREV_ADAPTER_HAS_NO_LINK;
    }
    auto* sender_tx = static_cast<UINT8*>(HUX_ALLOC(BREV_ENGINE_BUFFER_BYTES));
    auto* sender_rx = static_cast<UINT8*>(HUX_ALLOC(BREV_ENGINE_BUFFER_BYTES));
    auto* responder_buffer = static_cast<UINT8*>(HUX_ALLOC(BREV_ENGINE_BUFFER_BYTES));
    _BrevDetermineAndRunTxRxCallback(Node);
    // Counts are taken relative to these values, so packets from an earlier test don't shorten
    // this one when the caller chose not to clear the statistics.
    const UINT64 sent_start = Node->DiagsStats.PacketsSent;
    const UINT64 received_start = Node->DiagsStats.PacketsReceived;
    Node->CurrentTestStatus = BREV_TEST_STATUS_TRANSMITTING_AND_RECEIVING;
    // A receive target of 0 or no limit counts as already met, which leaves the number of packets
    // sent to decide the end.
    bool receive_done = p->PacketsToReceive == 0 || p->PacketsToReceive == BREV_NO_PACKET_LIMIT;
    // This answer stands if the loop ends before its first transmit. Once a round has completed, a
    // stop request returns the success of that round's last receive.
    HUX_STATUS answer = BREV_ADAPTER_HAS_NO_LINK;
    UINT16 length = 0;
    bool built = false;
    UINT32 builds = 0;
    for (;;) {
        if (BrevStopped(Stop) || sender_tx == nullptr || sender_rx == nullptr || responder_buffer == nullptr)
            break;
        // With no random option set, the first frame is reused for the whole test. Otherwise each
        // round builds a new one, and the build number passed along rises by one each time.
        if (!built || p->GenerateRandomPacketData == TRUE || p->GenerateRandomPayloadData == TRUE ||
            p->GenerateRandomPacketSize == TRUE) {
            (void)_BrevSetIpSec(Node, p, builds++);
            length = _BrevBuildPacket(Node, p, Second->PermanentNetAddress, data_length, Data, sender_tx);
            built = true;
        }
        // A queue number of -1 asks for a new queue choice before each frame, so this has to come
        // before the current queue is read for the transmit.
        if (p->TxQueueNumber == -1)
            (void)_BrevSetTxRxQueue(Node, p, TRUE);
        answer = _BrevSendOnePacket(Node, p, HuxGetCurrentTxQueue(sender), sender_tx, length, nullptr);
        if (answer != HUX_SUCCESS) {
            HuxMaskedDebugPrint(kErrorMask, "HuxTransmitDataAndConfirm failed code %08x, %s\n", answer,
                                _BrevStatusText(answer));
            break;
        }
        // Both ends share one block, so the expected source is switched twice a round: to the
        // sender before the second adapter receives, and to the second adapter before the echo is
        // received.
        if (p->RestrictToExpectedSource == TRUE)
            std::memcpy(p->ExpectedSourceAddress, Node->PermanentNetAddress, 6);
        UINT32 echo_length = BREV_ENGINE_BUFFER_BYTES;
        answer = _BrevPollForAndReceivePacket(Second, p, HuxGetCurrentRxQueue(responder), responder_buffer,
                                              &echo_length, Stop, nullptr);
        if (answer != HUX_SUCCESS) {
            HuxMaskedDebugPrint(kErrorMask, "Packet was sent but was not received by responder\n");
            break;
        }
        // Turns the received frame around in place. The old source must be copied to the
        // destination before it is overwritten with the second adapter's address. With smart echo
        // disabled the frame goes back unchanged.
        if (p->SmartEchoDisabled != TRUE) {
            std::memcpy(responder_buffer, responder_buffer + 6, 6);
            std::memcpy(responder_buffer + 6, Second->PermanentNetAddress, 6);
        }
        const UINT32 responder_queue = HuxGetCurrentTxQueue(responder);
        answer = _BrevSendOnePacket(Second, p, responder_queue, responder_buffer, echo_length, nullptr);
        if (answer != HUX_SUCCESS) {
            HuxMaskedDebugPrint(kErrorMask, "Responder was unable to transmit on queue %d failed code %08x, %s\n",
                                responder_queue, answer, _BrevStatusText(answer));
            break;
        }
        // An echo that wasn't turned around still carries the source it arrived with, so the
        // expected address stays that of the sender.
        if (p->RestrictToExpectedSource == TRUE && p->SmartEchoDisabled != TRUE)
            std::memcpy(p->ExpectedSourceAddress, Second->PermanentNetAddress, 6);
        UINT32 received_length = BREV_ENGINE_BUFFER_BYTES;
        answer = _BrevPollForAndReceivePacket(Node, p, HuxGetCurrentRxQueue(sender), sender_rx, &received_length, Stop,
                                              nullptr);
        if (answer != HUX_SUCCESS) {
            HuxMaskedDebugPrint(kErrorMask, "Packet was not received from the responder\n");
            break;
        }
        // Compares against the sender's buffer, which must not be rebuilt until this is done. If
        // the block allows going on after a mismatch, the error is logged and the answer remains
        // the success of the receive.
        if (p->VerifyReceiveData == TRUE && _BrevFastCheckPacketData(Node, sender_rx, received_length, sender_tx,
                                                                     length, p->PacketVerifyPercentage) != TRUE) {
            HuxMaskedDebugPrint(kErrorMask, "Packet was received but failed verification (corrupted)\n");
            if (p->ContinueAfterVerifyError != TRUE) {
                answer = _BrevMakeCode(BREV_PACKET_FAILED_VALIDATION);
                break;
            }
        }
        if (!receive_done && Node->DiagsStats.PacketsReceived - received_start >= p->PacketsToReceive)
            receive_done = true;
        // A send target of 0 or no limit is never met, so such a test runs until it fails or the
        // stop word is set. With a target of 500, the test ends in the first round where both this
        // difference and the receive target have been reached.
        const bool send_done = p->PacketsToSend != 0 && p->PacketsToSend != BREV_NO_PACKET_LIMIT &&
                               Node->DiagsStats.PacketsSent - sent_start >= p->PacketsToSend;
        if (receive_done && send_done) {
            answer = HUX_SUCCESS;
            break;
        }
    }
    // Common end of every way out of the loop. Each buffer is checked by itself because any one of
    // the allocations may have failed.
    if (sender_tx != nullptr)
        HUX_FREE(sender_tx);
    if (sender_rx != nullptr)
        HUX_FREE(sender_rx);
    if (responder_buffer != nullptr)
        HUX_FREE(responder_buffer);
    (void)HuxStopAdapter(sender);
    (void)HuxStopAdapter(responder);
    HuxMaskedDebugPrint(kErrorMask, "_BrevGenericTestDualAdapterSenderResponder returning 0x%08x!\n", answer);
    return answer;
}

HUX_STATUS BrevTestDualAdapterSenderResponder(BREV_ADAPTER_NODE* Node, BREV_ADAPTER_NODE* Second,
                                              BREV_TXRX_PARAMETERS* Parameters, HUX_LINK_SETTINGS* LinkSettings,
                                              UINT32 Value, UINT8* Data, UINT32* Stop) {
    return _BrevGenericTestDualAdapterSenderResponder(Node, Second, Parameters, LinkSettings, Value, Data, Stop);
}

// Tries up to three times to bring both adapters up with the same settings. TRUE means both had
// link in the same attempt; one linked side isn't enough, as both are reset again.
BOOLEAN _BrevGenericTestPeerSenderResponderReset(BREV_ADAPTER_NODE* Node, BREV_ADAPTER_NODE* Peer,
                                                 HUX_LINK_SETTINGS* LinkSettings, UINT32* Stop) {
    if (Node == nullptr || Peer == nullptr)
        return FALSE;
    for (UINT32 attempt = 0; attempt < 3 && !BrevStopped(Stop); ++attempt) {
        HuxMaskedDebugPrint(kProgressMask, "Resetting both adapters\n");
        (void)HuxResetAdapter(Node->AdapterHandle);
        (void)HuxResetAdapter(Peer->AdapterHandle);
        (void)HuxResetLink(Node->AdapterHandle, LinkSettings, nullptr);
        (void)HuxResetLink(Peer->AdapterHandle, LinkSettings, nullptr);
        // The second adapter is polled only if the first one has link, so a dead first side costs
        // just one wait per attempt.
        if (BrevPollForValidLinkState(Node, Stop, 0) == TRUE && BrevPollForValidLinkState(Peer, Stop, 0) == TRUE)
            return TRUE;
        HuxMaskedDebugPrint(kErrorMask,
                            "Could not link at speed %d... resetting and retrying - previous link attempts %d\n",
                            LinkSettings != nullptr ? LinkSettings->AutoNegAdvertisedSpeedDuplex : 0, attempt);
    }
    return FALSE;
}

// Runs the dual adapter test once for each speed both adapters can do, slowest first, and stops at
// the first speed that fails for good. The caller's block is changed: its start and reset options
// and its packet count are overwritten.
HUX_STATUS _BrevGenericTestPeerSenderResponder(BREV_ADAPTER_NODE* Node, BREV_ADAPTER_NODE* Peer,
                                               BREV_TXRX_PARAMETERS* Parameters, UINT32* Stop) {
    HuxMaskedDebugPrint(kEntryMask, "Entering %s\n", "_BrevGenericTestPeerSenderResponder");
    HuxMaskedDebugPrint(kEntryMask, "Entering peer sender responder test.\n");
    if (Node == nullptr || Peer == nullptr || Parameters == nullptr)
        return HUX_INVALID_PARAMETER;
    HUX_LINK_SETTINGS settings{};
    settings.Size = sizeof(settings);
    settings.AutoNegEnabled = TRUE;
    settings.AutoNegAdvertisedFlowControl = HUX_FLOW_CONTROL_NONE;
    settings.LoopbackMode = HUX_LOOPBACK_MODE_NONE;
    // The reset helper does its own link polling, so the link reset needn't wait for negotiation.
    settings.WaitForAutoNegToComplete = FALSE;
    // Two functions of one 10-gigabit device test each other through an
    // external loopback.
    if (SameDevice(Node, Peer) && HuxGetMacType(Node->AdapterHandle) == 0x30002)
        settings.LoopbackMode = HUX_LOOPBACK_MODE_EXTERNAL;
    HUX_SPEED_DUPLEX first = 0, second = 0;
    HUX_STATUS status = HuxGetLinkCapabilities(Node->AdapterHandle, &first);
    if (status == HUX_SUCCESS)
        status = HuxGetLinkCapabilities(Peer->AdapterHandle, &second);
    if (status != HUX_SUCCESS) {
        HuxMaskedDebugPrint(kProgressMask, "Get Link Capabilities failed - %s.\n", _BrevStatusText(status));
        return _BrevMakeCode(BREV_HW_CONFIGURATION_FAILURE);
    }
    HuxMaskedDebugPrint(kProgressMask, "Link Capabilities: 0x%08x, 0x%08x\n", first, second);
    // Only speeds present in both masks are tested. Masks of 0xAA and 0x28 have 0x28 in common,
    // which gives 100 megabit with 5000 frames and then 1 gigabit with 15000.
    const HUX_SPEED_DUPLEX common = first & second;
    for (const PeerSpeed& speed : kPeerSpeeds)
        if ((common & speed.bit) != 0)
            HuxMaskedDebugPrint(kProgressMask, "%s", speed.line);
    // The adapters are reset and linked at the chosen speed before each test call, so the block
    // tells the dual test not to do this again; a second reset could lose that speed.
    Parameters->DontResetAdapter = TRUE;
    Parameters->DontStartAdapter = TRUE;
    Parameters->ClearStatsCounts = TRUE;
    HUX_STATUS answer = HUX_SUCCESS;
    UINT32 tested = 0;
    for (UINT32 index = 0; index < 10 && answer == HUX_SUCCESS; ++index) {
        if (BrevStopped(Stop)) {
            HuxMaskedDebugPrint(kProgressMask, "Breaking due to user hitting escape - pass %d\n", index);
            break;
        }
        const PeerSpeed& speed = kPeerSpeeds[index];
        if ((common & speed.bit) == 0)
            continue;
        Parameters->PacketsToSend = speed.frames;
        settings.AutoNegAdvertisedSpeedDuplex = speed.bit;
        HuxMaskedDebugPrint(kProgressMask, "Linking at speed %d (0=10, 1=100, 2=1gb, 3=10gb)\n", index);
        // Stands in for a result if a stop request prevents even the first attempt, so that an
        // untested speed isn't taken for a passed one.
        answer = _BrevMakeCode(BREV_PACKET_NOT_RECEIVED);
        // Five attempts per speed, each with up to three link resets, so a speed that never links
        // is tried 15 times. A new reset is needed for each attempt because the dual test stops
        // both adapters when it ends.
        for (UINT32 attempt = 0; attempt < 5 && !BrevStopped(Stop); ++attempt) {
            // The speed index is added to the base status, so a program watching the node can tell
            // which speed is linking: the third table entry shows as the base plus 2.
            Node->CurrentTestStatus = BREV_TEST_STATUS_PEER_LINKING + index;
            if (_BrevGenericTestPeerSenderResponderReset(Node, Peer, &settings, Stop) != TRUE) {
                HuxMaskedDebugPrint(kProgressMask, "Breaking out due to no link\n");
                answer = BREV_ADAPTER_HAS_NO_LINK;
                continue;
            }
            // Retries wait two seconds longer after the link is up, for link partners that report
            // link before they pass traffic.
            if (attempt != 0)
                HuxDelayMilliseconds(2000);
            HuxMaskedDebugPrint(kProgressMask, "Calling BrevTestDualAdapterSenderResponder\n");
            Node->CurrentTestStatus = BREV_TEST_STATUS_TRANSMITTING_AND_RECEIVING;
            answer = BrevTestDualAdapterSenderResponder(Node, Peer, Parameters, nullptr, 0, nullptr, Stop);
            if (answer == HUX_SUCCESS)
                break;
            // Lost packets, lost link and transmit timeouts can come from a link that hasn't
            // settled, so they are tried again. Other errors, such as corrupted data, end the
            // whole test at once.
            if (answer == BREV_PACKET_NOT_RECEIVED || answer == BREV_ADAPTER_HAS_NO_LINK ||
                answer == BREV_TRANSMIT_TIMED_OUT) {
                HuxMaskedDebugPrint(kProgressMask, "Error: %s on pass %d. Retrying....\n", _BrevStatusText(answer),
                                    index);
                continue;
            }
            HuxMaskedDebugPrint(kProgressMask, "Error: %s on pass %d. breaking and ending test...\n",
                                _BrevStatusText(answer), index);
            break;
        }
        ++tested;
        HuxMaskedDebugPrint(kProgressMask, "Pass %d of BrevTestDualAdapterSenderResponder returned code 0x%08x %s\n",
                            index, answer, _BrevStatusText(answer));
    }
    // No speed counted means that none of the table's bits was in both masks. Without this check,
    // two adapters that can't work together would be reported as passed.
    if (answer == HUX_SUCCESS && tested == 0) {
        HuxMaskedDebugPrint(kProgressMask,
                            "The test was unable to run. No link speeds were in common on the two adapters.\n");
        return _BrevMakeCode(BREV_NO_COMMON_LINK_SPEED);
    }
    return answer;
}

// Builds everything the peer test needs from a device location: a parameter block and a second
// adapter node, both owned here and freed before returning. The first node belongs to the caller
// and has to be ready for use.
HUX_STATUS BrevTestPeerSenderResponder(BREV_ADAPTER_NODE* Node, HUX_DEVICE_LOCATION* PeerLocation, UINT32* Stop) {
    HuxMaskedDebugPrint(kEntryMask, "Entering %s\n", "BrevTestPeerSenderResponder");
    HuxMaskedDebugPrint(kEntryMask, "Test peer sender responder\n");
    if (Node == nullptr || PeerLocation == nullptr || Stop == nullptr)
        return HUX_INVALID_PARAMETER;
    BREV_TXRX_PARAMETERS* block = BrevAllocateTxrxParametersStructure(0);
    auto* peer = static_cast<BREV_ADAPTER_NODE*>(HUX_ALLOC(sizeof(BREV_ADAPTER_NODE)));
    // This value is returned if either allocation fails, since the body below is then skipped.
    HUX_STATUS status = HUX_INVALID_PARAMETER;
    if (block != nullptr && peer != nullptr) {
        block->VerifyReceiveData = TRUE;
        block->GenerateRandomPacketData = TRUE;
        block->GenerateRandomPacketSize = TRUE;
        block->GenerateRandomPayloadData = TRUE;
        block->GenerateRandomPayloadSize = TRUE;
        block->ConfirmEveryTransmit = TRUE;
        block->AcceptBroadcastPackets = TRUE;
        // Makes the dual test check the sender of each frame, so that foreign traffic isn't
        // mistaken for the test's own. The address itself is filled in there, round by round.
        block->RestrictToExpectedSource = TRUE;
        block->PacketFormat = 0xFF020001u;
        block->PacketVerifyPercentage = 100;
        block->MinRandomPacketSize = 64;
        block->MaxRandomPacketSize = 1500;
        status = BrevGenerateAdapterNode(PeerLocation, peer);
        // Initialization needs a node that has been filled in, so it runs only after the location
        // has been turned into one. The first failure is the status returned.
        if (status == HUX_SUCCESS)
            status = BrevInitializeAdapter(0xFF000000u, peer);
        if (status != HUX_SUCCESS) {
            HuxMaskedDebugPrint(kProgressMask, "Error: adapter initialization failed\n");
        } else {
            status = _BrevGenericTestPeerSenderResponder(Node, peer, block, Stop);
        }
        (void)BrevReleaseAdapter(peer);
    }
    // Comes after the adapter has been released, because the release still uses the node's memory.
    if (peer != nullptr)
        HUX_FREE(peer);
    if (block != nullptr)
        HUX_FREE(block);
    return status;
}
