// The receive-only test, the same-frame transmitter that fills the
// transmit ring with copies of one frame and keeps the adapter sending
// them, and the wire-speed calculation from the node's byte totals.
#include <cstring>

#include "brevstall.h"
#include "brevtraffic.h"
#include "core/device_i.h"
#include "diag/brevdiag_internal.h"

namespace {

constexpr UINT32 kPathMask = 0x18;
constexpr UINT32 kErrorMask = 0x900000;
// Destination address for the reference frame in _BrevReceive; it plays no part unless received
// data is being verified.
constexpr UINT8 kReceiveAddress[6] = {0xAA, 0xAA, 0xAA, 0xAA, 0xAA, 0xAA};

} // namespace

// The results of the three setup calls are dropped, so a failure there does not stop the test. The
// returned status comes from _BrevReceive alone, apart from the null check.
HUX_STATUS _BrevGenericTestReceive(BREV_ADAPTER_NODE* Node, BREV_TXRX_PARAMETERS* Parameters,
                                   HUX_LINK_SETTINGS* Ignored, UINT16 DataLength, UINT8* Data, UINT32* Stop) {
    (void)Ignored;
    if (Node == nullptr || Parameters == nullptr)
        return HUX_INVALID_PARAMETER;
    HUX_ADAPTER_HANDLE handle = Node->AdapterHandle;
    (void)HuxStartAdapter(handle);
    (void)HuxSetReceiveUnit(handle, TRUE);
    (void)HuxSetOffloadMode(handle, Parameters->EnableOffloads);
    Node->CurrentTestStatus = BREV_TEST_STATUS_RECEIVING;
    return _BrevReceive(Node, Parameters, DataLength, Data, Stop);
}

// Takes frames one at a time into a single reused buffer until Stop is raised or a frame fails
// verification. A receive call that does not succeed is not an error here; the loop simply tries
// again.
HUX_STATUS _BrevReceive(BREV_ADAPTER_NODE* Node, BREV_TXRX_PARAMETERS* Parameters, UINT16 DataLength, UINT8* Data,
                        UINT32* Stop) {
    if (Node == nullptr || Parameters == nullptr)
        return HUX_INVALID_PARAMETER;
    BREV_TXRX_PARAMETERS* p = Parameters;
    // The link is checked before anything is allocated, so this early return has nothing to free.
    if (_BrevPollForValidLinkState(Node, Stop, 0, p->IgnoreLinkStatus) != TRUE) {
        HuxMaskedDebugPrint(kErrorMask, "_BrevReceive: Quitting because no link.\n");
        return BREV_ADAPTER_HAS_NO_LINK;
    }
    auto* buffer = static_cast<UINT8*>(HUX_ALLOC(BREV_ENGINE_BUFFER_BYTES));
    UINT8* reference = nullptr;
    UINT32 reference_length = 0;
    const bool verify = p->VerifyReceiveData == TRUE;
    if (verify) {
        reference = static_cast<UINT8*>(HUX_ALLOC(BREV_ENGINE_BUFFER_BYTES));
        if (reference != nullptr)
            reference_length = _BrevBuildPacket(Node, p, kReceiveAddress, DataLength, Data, reference);
    }
    HUX_STATUS status = HUX_SUCCESS;
    // Either allocation may have failed alone, so this path falls through to the shared cleanup,
    // which frees whichever buffer exists.
    if (buffer == nullptr || (verify && reference == nullptr)) {
        status = HUX_RESOURCE_ALLOCATION_FAILED;
    } else {
        _BrevDetermineAndRunTxRxCallback(Node);
        while (!BrevStopped(Stop)) {
            (void)_BrevSetTxRxQueue(Node, p, FALSE);
            // The receive call gets this by address and the result is then used as the frame
            // length, so it must be set back to the full buffer size on each pass.
            UINT32 length = BREV_ENGINE_BUFFER_BYTES;
            UINT32 flags = 0;
            // The order of these tests matters. Validation runs for every frame received, even
            // with verification off, because it also does the counting; testing verify first would
            // skip that. A mismatch ends the loop only when verify is set and
            // ContinueAfterVerifyError is not TRUE.
            if (HuxReceiveData(Node->AdapterHandle, buffer, &length, &flags) == HUX_SUCCESS &&
                _BrevValidatePacketAndIncrementStats(Node, p, buffer, length, reference, reference_length) != TRUE &&
                verify && p->ContinueAfterVerifyError != TRUE) {
                status = _BrevMakeCode(BREV_PACKET_FAILED_VALIDATION);
                break;
            }
            _BrevDetermineAndRunTxRxCallback(Node);
        }
    }
    if (buffer != nullptr)
        HUX_FREE(buffer);
    if (reference != nullptr)
        HUX_FREE(reference);
    return status;
}

HUX_STATUS BrevTestReceive(BREV_ADAPTER_NODE* Node, BREV_TXRX_PARAMETERS Parameters, HUX_LINK_SETTINGS* LinkSettings,
                           UINT16 DataLength, UINT8* Data, UINT32* Stop) {
    // Cleared before the test starts, so a stop left over from an earlier run does not end the
    // receive loop at once.
    brev::ClearStop(Stop);
    if (Node == nullptr)
        return HUX_INVALID_PARAMETER;
    // Link settings are applied here only along with an adapter reset. With DontResetAdapter set
    // to TRUE they are just passed on to the table call below.
    if (Parameters.DontResetAdapter != TRUE) {
        (void)HuxResetAdapter(Node->AdapterHandle);
        if (LinkSettings != nullptr)
            (void)HuxResetLink(Node->AdapterHandle, LinkSettings, nullptr);
    }
    (void)HuxSetCurrentRxQueue(Node->AdapterHandle, static_cast<UINT32>(Parameters.RxQueueNumber));
    return brev::CallSlotWithStatus<&BREV_DIAG_FUNCTION_TABLE::BrevFuncTestReceive>(Node, &Parameters, LinkSettings,
                                                                                    DataLength, Data, Stop);
}

// Builds the frame and loads the ring once, then calls transmit over and over with no new data.
// Being stopped counts as success.
HUX_STATUS _BrevGenericTransmitSamePacket(BREV_ADAPTER_NODE* Node, BREV_TXRX_PARAMETERS* Parameters, UINT8* Destination,
                                          UINT16 DataLength, UINT8* Data, UINT32* Stop) {
    HuxMaskedDebugPrint(kPathMask, "Entering _BrevGenericTransmitSamePacket\n");
    HuxMaskedDebugPrint(kPathMask, "This routine is used when one packet can be generated and\n");
    HuxMaskedDebugPrint(kPathMask, "transmitted over again - data pattern and size are fixed\n");
    HuxMaskedDebugPrint(kPathMask, "not random. The packet is built and the adapter's resources\n");
    HuxMaskedDebugPrint(kPathMask, "are filled with this packet. Then the adapter is told to\n");
    HuxMaskedDebugPrint(kPathMask, "keep transmitting as fast as possible (move tail to head - 1).\n");
    if (Node == nullptr || Parameters == nullptr)
        return HUX_INVALID_PARAMETER;
    BREV_TXRX_PARAMETERS* p = Parameters;
    HUX_ADAPTER_HANDLE handle = Node->AdapterHandle;
    (void)HuxSetCurrentTxQueue(handle, static_cast<UINT32>(p->TxQueueNumber));
    // The queue is read back after being set, so loading and transmitting both use the one the
    // adapter reports as current.
    const UINT32 queue = HuxGetCurrentTxQueue(handle);
    if (_BrevPollForValidLinkState(Node, Stop, 0, p->IgnoreLinkStatus) != TRUE) {
        HuxMaskedDebugPrint(kErrorMask, "_BrevTransmitSamePacket: Quitting because no link.\n");
        return BREV_ADAPTER_HAS_NO_LINK;
    }
    auto* frame = static_cast<UINT8*>(HUX_ALLOC(BREV_ENGINE_BUFFER_BYTES));
    if (frame == nullptr)
        return HUX_RESOURCE_ALLOCATION_FAILED;
    const UINT16 length = _BrevBuildPacket(Node, p, Destination, DataLength, Data, frame);
    UINT32 ring = 0;
    (void)HuxGetTxResourceAllocationAmount(handle, &ring);
    // Fewer copies than the ring holds go as asked; more fill the ring.
    const UINT32 batch = p->PacketsToSend <= 0xFFFFFFFFull && p->PacketsToSend <= ring
                             ? static_cast<UINT32>(p->PacketsToSend)
                             : 0xFFFFFFFFu;
    // With a ring of 256, a request for 100 packets gives a batch of 100, while 1000 gives
    // 0xFFFFFFFF. The ring builder is not handed this variable, so on that path the message below
    // prints the requested batch.
    UINT32 loaded = batch;
    if ((p->PacketFormat & 0xFFFF) == 2)
        (void)_BrevBuildAndLoadPacketsRing(Node, p, Destination);
    else
        (void)HuxLoadPackets(handle, queue, frame, length, length, &loaded);
    HuxMaskedDebugPrint(kPathMask, "HuxLoadPackets added %d packets\n", loaded);
    _BrevDetermineAndRunTxRxCallback(Node);
    HUX_STATUS status = HUX_SUCCESS;
    // An adapter whose transmits never complete gives no descriptor back:
    // the loop then pauses, and gives up as a transmit failure once nothing
    // has gone out for the watch's stretch.
    BREV_STALL_WATCH stall{};
    while (!BrevStopped(Stop)) {
        // The transmit call overwrites count with what it sent, so the request is restored on each
        // pass.
        UINT32 count = batch;
        status = HuxTransmitPackets(handle, queue, nullptr, 0, 0, &count);
        if (status != HUX_SUCCESS)
            break;
        if (count == 0) {
            HuxDelayMilliseconds(1);
            if (_BrevStalled(&stall, FALSE) == TRUE) {
                status = _BrevMakeCode(BREV_TRANSMIT_FAILURE);
                break;
            }
        } else {
            (void)_BrevStalled(&stall, TRUE);
        }
        // PacketsSent is updated by one route or the other; doing both would count packets twice.
        if (p->UseBrevHardwareStats == TRUE)
            (void)_BrevUpdateTxStats(Node, p);
        else
            Node->DiagsStats.PacketsSent += count;
        // The delay falls between passes, not between single packets of a batch.
        if (p->PacketPacingMicrosecondValue != 0)
            HuxDelayMicroseconds(p->PacketPacingMicrosecondValue);
        _BrevDetermineAndRunTxRxCallback(Node);
        // Checked after a whole pass, so the total can overshoot: at 900 of 1000, a pass that
        // sends 256 ends at 1156. PacketsSent is not cleared in this function, so packets counted
        // earlier also use up the limit.
        if (p->PacketsToSend != BREV_NO_PACKET_LIMIT && Node->DiagsStats.PacketsSent >= p->PacketsToSend)
            break;
    }
    HUX_FREE(frame);
    if (status == HUX_SUCCESS)
        return HUX_SUCCESS;
    HuxMaskedDebugPrint(kErrorMask, "_BrevTransmitSamePacket: Quitting because of transmit failure.\n");
    // Every transmit error is reported as this one code; the status from HuxTransmitPackets is not
    // passed on.
    return _BrevMakeCode(BREV_TRANSMIT_FAILURE);
}

// Rates cover the time since the last call that saved a baseline, so the Previous fields must
// persist between calls.
HUX_STATUS _BrevCalculateCurrentWireSpeed(BREV_ADAPTER_NODE* Node) {
    if (Node == nullptr)
        return HUX_INVALID_PARAMETER;
    BREV_DIAGS_STATS& s = Node->DiagsStats;
    s.CurrentTimeStamp = HuxGetTimeStamp();
    (void)BrevGetTotalBytesTransmitted(Node, &s.TotalBytesTransmitted);
    (void)BrevGetTotalBytesReceived(Node, &s.TotalBytesReceived);
    s.TotalMegabitsPerSecond = 0;
    const UINT64 elapsed = s.CurrentTimeStamp - s.PreviousTimeStamp;
    // Avoids dividing by zero. The baseline is left alone, so the next call measures the longer
    // span; the total reads 0 while the separate rates keep their last values.
    if (elapsed == 0)
        return HUX_SUCCESS;
    const float ticks = static_cast<float>(HuxGetTimeStampsPerMillisecond());
    // At 1000 ticks per millisecond, 125,000,000 bytes over 1,000,000 ticks gives about
    // 125,000,000 bytes per second, or 1,000,000,000 bits. Float arithmetic makes large results
    // approximate.
    auto bits_per_second = [&](UINT64 total, UINT64 previous) {
        const float bytes = static_cast<float>(total - previous) * ticks * 1000.0f / static_cast<float>(elapsed);
        return static_cast<UINT64>(bytes) * 8;
    };
    s.TxBitsPerSecond = bits_per_second(s.TotalBytesTransmitted, s.PreviousBytesTransmitted);
    s.RxBitsPerSecond = bits_per_second(s.TotalBytesReceived, s.PreviousBytesReceived);
    // A megabit here is 1,048,576 bits, so 1,000,000,000 bits per second shows as 953.
    s.TxMegabitsPerSecond = s.TxBitsPerSecond >> 20;
    s.RxMegabitsPerSecond = s.RxBitsPerSecond >> 20;
    s.TotalMegabitsPerSecond = s.TxMegabitsPerSecond + s.RxMegabitsPerSecond;
    // The baseline moves only after both rates are computed; moving it earlier would make the
    // differences zero.
    s.PreviousBytesTransmitted = s.TotalBytesTransmitted;
    s.PreviousBytesReceived = s.TotalBytesReceived;
    s.PreviousTimeStamp = s.CurrentTimeStamp;
    return HUX_SUCCESS;
}
