// IEEE 1588 (PTP version 2) tests: the master sends Sync and Follow_Up at
// its interval and answers Delay_Req; the slave takes Sync and Follow_Up,
// asks for the delay, computes the mean path delay and its clock offset,
// corrects the clock and, once its sample buffer is full, the clock rate;
// the support test loops PTP frames and asks whether the adapter latched
// valid time stamps for each.
#include <cstring>

#include "brevsteering.h"
#include "core/device_i.h"
#include "core/huxbounds.h"
#include "diag/brevdiag_internal.h"

namespace {

// The three masks sort the debug output: progress text, error text, and the comma-separated tables
// the slave prints for its samples.
constexpr UINT32 kProgressMask = 0x100000;
constexpr UINT32 kErrorMask = 0x900000;
constexpr UINT32 kTableMask = 0x1000000;
// A PTP version 2 common header is 34 bytes long; ParsePtp refuses a frame that ends before them.
constexpr UINT32 kPtpHeaderBytes = 34;
// Upper bound on sends when the adapter returns no transmit time stamp; the master's Sync and the
// slave's Delay_Req are useless without one.
constexpr UINT32 kSendAttempts = 11;
constexpr UINT32 kTimestampReads = 6;
// The one status that keeps the transmit time stamp poll going; success or another error ends it.
constexpr HUX_STATUS kNoTimestamp = 0xC86A2030u;
constexpr HUX_STATUS kTimeSyncFailed = 0xC86B8017u;
constexpr UINT32 kSupportFrames = 256;

// Accepts null, so cleanup code can release buffers without knowing which allocation succeeded.
void Free(void* buffer) {
    if (buffer != nullptr)
        HUX_FREE(buffer);
}

// High and Low split a 64-bit stamp into the 32-bit halves that the send routine and the debug
// prints take: 0x0000000500000007 gives 5 and 7.
UINT32 High(UINT64 value) { return static_cast<UINT32>(value >> 32); }
UINT32 Low(UINT64 value) { return static_cast<UINT32>(value); }

// Called on each pass of the master and slave loops and before stamped sends, so the target clock
// keeps moving while a test runs. It does nothing once BrevTestTimesyncLoop has cleared
// UseTargetTimeClock after a failed setup.
void StepTargetClock(BREV_ADAPTER_NODE* node, const BREV_TIMESYNC_TEST_PARAMETERS* record) {
    if (record->UseTargetTimeClock != 0)
        (void)HuxTimesyncIncrementTargetTimeClock(node->AdapterHandle);
}

// A received PTP frame: its header in host order, its message type and
// the time stamp its payload carries.
struct PtpFrame {
    // Set as the last step of ParsePtp; the other fields have meaning only when this is true.
    bool valid = false;
    UINT8 header[kPtpHeaderBytes] = {};
    UINT8 type = 0;
    UINT16 sequence = 0;
    // Remains zero when the frame has no room for an eight-byte payload after its headers, even
    // though the frame still counts as valid.
    UINT64 stamp = 0;
};

// Locates the layer 2 header, copies it out and reorders the copy, then reads the stamp from the
// payload. A frame that is not PTP version 2, with or without a VLAN tag, or is too short for the
// header comes back with valid false.
PtpFrame ParsePtp(const UINT8* frame, UINT32 length) {
    PtpFrame ptp;
    UINT32 kind = 0;
    const UINT32 offset = _BrevGetL2HeaderOffsetInNwByteOrderedPacket(frame, &kind);
    if (kind != BREV_HEADER_PTP_V2 && kind != BREV_HEADER_PTP_V2_VLAN)
        return ptp;
    const UINT32 header_at = offset < BREV_ENGINE_BUFFER_BYTES ? offset : 0;
    if (header_at + kPtpHeaderBytes > length)
        return ptp;
    // The header is copied before it is reordered because the received frame must stay in network
    // byte order for the data offset search further down.
    std::memcpy(ptp.header, frame + header_at, kPtpHeaderBytes);
    _BrevArrangePtpV2MessageHeaderInHostByteOrder(ptp.header);
    ptp.type = ptp.header[0];
    // The sequence id sits at byte 30 of the header. It is read after the reordering, so it can be
    // compared directly with ids held in host order, and memcpy avoids an unaligned access.
    std::memcpy(&ptp.sequence, ptp.header + 30, 2);
    UINT64 chain = 0;
    const UINT32 data = _BrevFindDataOffsetInNwByteOrderedPacket(frame, length, &chain);
    if (data + 8 <= length) {
        // The low word comes first, mirroring the payload that _BrevSendOneTimesyncPacket writes:
        // words 7 and 5 give 0x0000000500000007. Changing the order on one side alone would swap
        // the halves of every stamp exchanged.
        UINT32 words[2];
        std::memcpy(words, frame + data, 8);
        ptp.stamp = static_cast<UINT64>(words[1]) << 32 | words[0];
    }
    ptp.valid = true;
    return ptp;
}

// The adapter's receive sequence id, or the header's when the adapter
// cannot tell.
UINT16 ReceiveSequenceId(BREV_ADAPTER_NODE* node, const PtpFrame& ptp) {
    UINT16 sequence = 0;
    // Only HUX_NOT_IMPLEMENTED selects the header's id. In that case the callers' comparison of
    // the two ids holds by construction, and frames are accepted on message type and their other
    // checks alone.
    if (HuxTimesyncGetRxSequenceId(node->AdapterHandle, &sequence) == HUX_NOT_IMPLEMENTED)
        sequence = ptp.sequence;
    return sequence;
}

// Expects exactly four strings. They go through "%s", so a percent sign in the text is not taken
// as a format.
void PrintIntroduction(const char* lines[4]) {
    for (UINT32 i = 0; i < 4; ++i)
        HuxMaskedDebugPrint(kProgressMask, "%s", lines[i]);
}

} // namespace

// Prepares queues, mode, timer resolution and the optional target clock, starts the adapter, then
// hands over to the master or slave routine, which runs until Stop is set. The routine is reached
// through the function table, so the one that runs is whatever the table holds.
HUX_STATUS BrevTestTimesyncLoop(BREV_ADAPTER_NODE* Node, BREV_TIMESYNC_TEST_PARAMETERS* Record, UINT32* Stop) {
    if (Node == nullptr || Record == nullptr)
        return HUX_INVALID_PARAMETER;
    HUX_ADAPTER_HANDLE handle = Node->AdapterHandle;
    if (HuxIsOffloadCapable(handle, HUX_OFFLOAD_FULL_TIMESYNC) != TRUE)
        return _BrevMakeCode(BREV_TEST_NOT_SUPPORTED);
    BREV_TXRX_PARAMETERS* p = &Record->TxRxParameters;
    (void)HuxSetCurrentTxQueue(handle, static_cast<UINT32>(p->TxQueueNumber));
    (void)HuxSetCurrentRxQueue(handle, static_cast<UINT32>(p->RxQueueNumber));
    (void)HuxSetTimesyncMode(handle, Record->Mode);
    (void)HuxSetTimesyncSystemTimerResolution(handle, Record->SystemTimerResolution.Value,
                                              Record->SystemTimerResolution.Unit);
    // A target clock that cannot be set up does not fail the test: clearing the flag in the
    // caller's record turns each later StepTargetClock call into a no-op.
    if (Record->UseTargetTimeClock != 0 &&
        HuxTimesyncSetupTargetTimeClock(handle, Record->TargetTimePeriod.Value, Record->TargetTimePeriod.Unit, TRUE) !=
            HUX_SUCCESS)
        Record->UseTargetTimeClock = 0;
    (void)_BrevStartAdapterForTest(Node, p, nullptr, TRUE);
    Node->CurrentTestStatus = BREV_TEST_STATUS_RUNNING;
    // Any mode other than HUX_TIMESYNC_MASTER runs the slave routine.
    const HUX_STATUS status =
        Record->Mode != HUX_TIMESYNC_MASTER
            ? brev::CallSlot<&BREV_DIAG_FUNCTION_TABLE::BrevFuncTestTimesyncSlave>(Node, Record, Stop)
            : brev::CallSlot<&BREV_DIAG_FUNCTION_TABLE::BrevFuncTestTimesyncMaster>(Node, Record, Stop);
    Node->CurrentTestStatus = BREV_TEST_STATUS_IDLE;
    return status;
}

// Builds one PTP frame whose eight-byte payload is the given stamp, sends it, and polls for the
// adapter's transmit time stamp, which it leaves in Record->TxTimestamp. The return value reports
// the send alone; callers test TxTimestamp for zero to learn whether the frame was stamped. The
// adapter's old stamp is cleared first so that it cannot be taken for this frame's.
HUX_STATUS _BrevSendOneTimesyncPacket(BREV_ADAPTER_NODE* Node, BREV_TIMESYNC_TEST_PARAMETERS* Record, UINT8 MessageType,
                                      UINT16 SequenceId, UINT32 TimestampLow, UINT32 TimestampHigh) {
    if (Node == nullptr || Record == nullptr)
        return HUX_INVALID_PARAMETER;
    HUX_ADAPTER_HANDLE handle = Node->AdapterHandle;
    (void)HuxTimesyncClearTxPacketTimestamp(handle);
    auto* frame = static_cast<UINT8*>(HUX_ALLOC(BREV_ENGINE_BUFFER_BYTES));
    if (frame == nullptr)
        return HUX_NOT_ENOUGH_SPACE;
    (void)BrevClearProtocolInfo(Node);
    (void)BrevAddProtocol(Node, BREV_HEADER_TCP);
    (void)BrevAddProtocol(Node, BREV_HEADER_IPV4);
    (void)BrevAddFormattedPtpHeader(Node, MessageType, SequenceId);
    (void)BrevAddProtocol(Node, BREV_HEADER_ETH_II);
    const UINT32 payload[2] = {TimestampLow, TimestampHigh};
    UINT8 data[8];
    std::memcpy(data, payload, 8);
    BREV_TXRX_PARAMETERS* p = &Record->TxRxParameters;
    // The payload is the stamp: the caller-data pattern for this frame.
    const UINT32 format = p->PacketFormat;
    // Only the low 16 bits change, so 0xFF370001 becomes 0xFF370003 while the frame is built. The
    // caller's format is put back straight afterwards, since the record is used again for later
    // frames.
    p->PacketFormat = (format & 0xFFFF0000u) | 3u;
    const UINT16 length = BrevBuildProtocolPacket(Node, p, data, 8, frame);
    p->PacketFormat = format;
    (void)_BrevSetTxRxQueue(Node, p, TRUE);
    UINT32 confirm = 1;
    const HUX_STATUS status = _BrevSendOnePacket(Node, p, HuxGetCurrentTxQueue(handle), frame, length, &confirm);
    // The stamp may arrive after the send returns. Up to six reads with 100 microseconds after
    // each unsuccessful one give it about 600 microseconds before the routine gives up.
    for (UINT32 read = 0; read < kTimestampReads; ++read) {
        if (HuxTimesyncGetTxPacketTimestamp(handle, &Record->TxTimestamp) != kNoTimestamp)
            break;
        HuxDelayMicroseconds(100);
    }
    Free(frame);
    return status;
}

// Each pass first handles at most one received frame, answering a Delay_Req with its receive
// stamp, and then sends a Sync and Follow_Up pair if the interval has passed. Both parts share
// Record->SequenceId and Record->TxTimestamp, so their order within a pass matters.
HUX_STATUS _BrevGenericTestTimesyncMasterMode(BREV_ADAPTER_NODE* Node, BREV_TIMESYNC_TEST_PARAMETERS* Record,
                                              UINT32* Stop) {
    const char* lines[4] = {"Entering _BrevGenericTestTimesyncMasterMode\n",
                            "This routine performs timesync in master mode.  This means\n",
                            "that we transmit sync and follow_up packets at a specified\n",
                            "interval.  We also respond to delay request packets\n"};
    PrintIntroduction(lines);
    if (Node == nullptr || Record == nullptr) {
        HuxMaskedDebugPrint(kErrorMask, "Invalid adapter node so test cannot be run\n");
        return HUX_INVALID_PARAMETER;
    }
    HUX_ADAPTER_HANDLE handle = Node->AdapterHandle;
    // Converts the interval into system timer units using the configured resolution, so it can be
    // added to system time values directly.
    const UINT64 interval = _HuxTimesyncCalculateDelay(&Record->SystemTimerResolution, &Record->SyncInterval);
    _BrevDetermineAndRunTxRxCallback(Node);
    StepTargetClock(Node, Record);
    Node->CurrentTestStatus = BREV_TEST_STATUS_TRANSMITTING_AND_RECEIVING;
    auto* buffer = static_cast<UINT8*>(HUX_ALLOC(BREV_ENGINE_BUFFER_BYTES));
    if (buffer == nullptr)
        return HUX_SUCCESS;
    (void)_BrevPollForValidLinkState(Node, Stop, 0, Record->TxRxParameters.IgnoreLinkStatus);
    // Starting from zero lets the first Sync go out as soon as the system time itself exceeds one
    // interval.
    UINT64 last_sync = 0;
    HUX_STATUS status = HUX_SUCCESS;
    while (!BrevStopped(Stop)) {
        _BrevDetermineAndRunTxRxCallback(Node);
        StepTargetClock(Node, Record);
        UINT32 length = BREV_ENGINE_BUFFER_BYTES;
        UINT32 flags = 0;
        UINT8 descriptor[16] = {};
        status = HuxReceiveDataAndDescriptor(handle, buffer, &length, &flags, descriptor);
        if (status == HUX_SUCCESS &&
            _BrevValidatePacketAndIncrementStats(Node, &Record->TxRxParameters, buffer, length, nullptr, 0) == TRUE) {
            const PtpFrame ptp = ParsePtp(buffer, length);
            if (ptp.valid) {
                const UINT16 sequence = ReceiveSequenceId(Node, ptp);
                (void)HuxTimesyncGetRxPacketTimestamp(handle, &Record->RxTimestamp);
                // The adapter's latched id must equal the header's id; otherwise the receive time
                // stamp may belong to another frame and would give the slave a wrong T4.
                if (ptp.type == BREV_PTP_DELAY_REQ && ptp.sequence == sequence) {
                    ++Record->DelayReqReceived;
                    // Without a receive stamp there is nothing to report, so the request goes
                    // unanswered.
                    if (Record->RxTimestamp != 0) {
                        // The response carries the id of the latest Sync attempt. The slave
                        // accepts it only if that equals the id of the Sync it last took.
                        status = _BrevSendOneTimesyncPacket(Node, Record, BREV_PTP_DELAY_RESP, Record->SequenceId,
                                                            Low(Record->RxTimestamp), High(Record->RxTimestamp));
                        ++Record->DelayRespSent;
                    }
                }
            }
        }
        (void)HuxTimesyncGetSystemTime(handle, &Record->SystemTime);
        // With an interval of 1000 and a last Sync at 5000, the next goes out once the system time
        // is above 6000.
        if (Record->SystemTime > last_sync + interval) {
            // Each retry takes a new sequence id, so a Sync that went out unstamped is not
            // confused with the one that is followed up. If no attempt gets a stamp, no Follow_Up
            // is sent and the next try waits a full interval, because last_sync is renewed either
            // way.
            for (UINT32 attempt = 0; attempt < kSendAttempts; ++attempt) {
                StepTargetClock(Node, Record);
                ++Record->SequenceId;
                status = _BrevSendOneTimesyncPacket(Node, Record, BREV_PTP_SYNC, Record->SequenceId, 0, 0);
                if (Record->TxTimestamp != 0) {
                    ++Record->SyncSent;
                    // The Follow_Up repeats the Sync's id and carries its transmit stamp, which
                    // becomes T1 at the slave. The arguments are read before the call, which
                    // itself overwrites Record->TxTimestamp.
                    status = _BrevSendOneTimesyncPacket(Node, Record, BREV_PTP_FOLLOW_UP, Record->SequenceId,
                                                        Low(Record->TxTimestamp), High(Record->TxTimestamp));
                    ++Record->FollowUpSent;
                    break;
                }
            }
            (void)HuxTimesyncGetSystemTime(handle, &last_sync);
        }
    }
    Free(buffer);
    return status;
}

// Collects four stamps per exchange: T1, the master's Sync send time from the Follow_Up; T2, the
// local Sync receive time; T3, the local Delay_Req send time; T4, the master's receive time from
// the Delay_Resp. A complete set yields a delay, a clock correction and one sample, and a full
// sample buffer yields a rate correction.
HUX_STATUS _BrevGenericTestTimesyncSlaveMode(BREV_ADAPTER_NODE* Node, BREV_TIMESYNC_TEST_PARAMETERS* Record,
                                             UINT32* Stop) {
    const char* lines[4] = {"Entering _BrevGenericTestTimesyncSlaveMode\n",
                            "This routine performs timesync in slave mode.  This means\n",
                            "that we transmit delay request packets periodically, and \n", "respond to sync events.\n"};
    PrintIntroduction(lines);
    if (Node == nullptr || Record == nullptr) {
        HuxMaskedDebugPrint(kErrorMask, "Invalid adapter node so test cannot be run\n");
        return HUX_INVALID_PARAMETER;
    }
    // The rate correction averages the sample buffer: it needs one sample,
    // and its two 64-bit words a sample fit a 32-bit size.
    size_t sample_bytes = 0;
    if (Record->SampleCount == 0 ||
        !_HuxCheckedArraySize(Record->SampleCount, 2 * sizeof(UINT64), 0xFFFFFFFFu, &sample_bytes))
        return HUX_INVALID_PARAMETER;
    HUX_ADAPTER_HANDLE handle = Node->AdapterHandle;
    HuxMaskedDebugPrint(kTableMask, "Timesync, T1 Hi, T1 Lo, T2 Hi, T2 Lo, T3 Hi, T3 Lo, T4 Hi, T4 Lo, Delay\n");
    HuxMaskedDebugPrint(kTableMask, "Adjustment Buffer, Hi Time, Lo Time, Hi Adj, Lo Adj\n");
    _BrevDetermineAndRunTxRxCallback(Node);
    Node->CurrentTestStatus = BREV_TEST_STATUS_TRANSMITTING_AND_RECEIVING;
    auto* buffer = static_cast<UINT8*>(HUX_ALLOC(BREV_ENGINE_BUFFER_BYTES));
    // Samples are stored as pairs of 64-bit words, the time adjustment first and T1 second, so
    // sample i starts at index 2 * i.
    Record->Samples = static_cast<UINT64*>(HUX_ALLOC(sample_bytes));
    if (buffer == nullptr || Record->Samples == nullptr) {
        Free(buffer);
        return HUX_SUCCESS;
    }
    std::memset(Record->Samples, 0, sample_bytes);
    // A count carried over from an earlier run with a larger buffer starts
    // the new buffer from its beginning.
    if (Record->SamplesStored >= Record->SampleCount)
        Record->SamplesStored = 0;
    (void)_BrevPollForValidLinkState(Node, Stop, 0, Record->TxRxParameters.IgnoreLinkStatus);
    UINT32 limit = BREV_ENGINE_BUFFER_BYTES;
    HUX_STATUS status = HUX_SUCCESS;
    while (!BrevStopped(Stop)) {
        _BrevDetermineAndRunTxRxCallback(Node);
        StepTargetClock(Node, Record);
        UINT32 length = limit;
        status = HuxReceiveData(handle, buffer, &length, nullptr);
        if (status == HUX_SUCCESS) {
            limit = length;
            if (_BrevValidatePacketAndIncrementStats(Node, &Record->TxRxParameters, buffer, length, nullptr, 0) ==
                TRUE) {
                const PtpFrame ptp = ParsePtp(buffer, length);
                if (ptp.valid) {
                    const UINT16 sequence = ReceiveSequenceId(Node, ptp);
                    (void)HuxTimesyncGetRxPacketTimestamp(handle, &Record->RxTimestamp);
                    // A Sync opens a new exchange. T2 is the adapter's receive stamp, so the
                    // latched id must match this frame.
                    if (ptp.type == BREV_PTP_SYNC && ptp.sequence == sequence) {
                        ++Record->SyncReceived;
                        Record->SequenceId = ptp.sequence;
                        // Zero marks a stamp as missing. Clearing T1 keeps the new T2 from being
                        // combined with the previous exchange's T1 if the Follow_Up is lost.
                        Record->T1 = 0;
                        Record->T2 = Record->RxTimestamp;
                    } else if (ptp.type == BREV_PTP_FOLLOW_UP && ptp.sequence == Record->SequenceId) {
                        // Only the Follow_Up of the last accepted Sync counts. T1 comes from its
                        // payload, so the adapter's latched id plays no part here.
                        Record->T1 = ptp.stamp;
                        ++Record->FollowUpReceived;
                        Record->T4 = 0;
                        // Unlike the master's Sync retries, these keep the same sequence id,
                        // because the exchange is tied to the Sync that opened it.
                        for (UINT32 attempt = 0; attempt < kSendAttempts; ++attempt) {
                            StepTargetClock(Node, Record);
                            status =
                                _BrevSendOneTimesyncPacket(Node, Record, BREV_PTP_DELAY_REQ, Record->SequenceId, 0, 0);
                            if (Record->TxTimestamp != 0) {
                                ++Record->DelayReqSent;
                                Record->T3 = Record->TxTimestamp;
                                break;
                            }
                        }
                    } else if (ptp.type == BREV_PTP_DELAY_RESP && ptp.sequence == Record->SequenceId &&
                               ptp.sequence == sequence) {
                        Record->T4 = ptp.stamp;
                        ++Record->DelayRespReceived;
                        if (Record->T1 != 0 && Record->T2 != 0 && Record->T3 != 0 && Record->T4 != 0) {
                            // Two's-complement differences of the stamps: a
                            // clock that wrapped still gives a small delay.
                            const UINT64 sum = (Record->T2 - Record->T1) + (Record->T4 - Record->T3);
                            // With T1 1000, T2 1150, T3 2000 and T4 2050 the sum is 150 + 50 = 200
                            // and the delay 100. The shift is done on the signed value so that a
                            // negative sum stays negative.
                            const INT64 delay = static_cast<INT64>(sum) >> 1;
                            Record->MeanPathDelay = static_cast<UINT64>(delay);
                            (void)HuxTimesyncGetSystemTime(handle, &Record->SystemTime);
                            // The adjustment is the correction to add to the local clock. In the
                            // same example 1000 + 100 - 1150 = -50: the slave is 50 units ahead
                            // and must go back.
                            const auto adjustment =
                                static_cast<INT64>(Record->T1 + static_cast<UINT64>(delay) - Record->T2);
                            // NoCorrection leaves the clock alone, but the sample is still stored
                            // and printed, so the offset can be observed uncorrected.
                            if (Record->NoCorrection == 0)
                                (void)HuxTimesyncWriteTimeAdjustment(handle, adjustment);
                            // The index stays in range because SamplesStored is reset before the
                            // loop if too large, and again at the end of the pass in which it
                            // reaches SampleCount.
                            UINT64* sample = Record->Samples + 2 * Record->SamplesStored;
                            sample[0] = static_cast<UINT64>(adjustment);
                            sample[1] = Record->T1;
                            ++Record->SamplesStored;
                            HuxMaskedDebugPrint(kTableMask, "Timesync, %d,%u,%d,%u,%d,%u,%d,%u,%d\n", High(Record->T1),
                                                Low(Record->T1), High(Record->T2), Low(Record->T2), High(Record->T3),
                                                Low(Record->T3), High(Record->T4), Low(Record->T4),
                                                Low(Record->MeanPathDelay));
                        }
                    }
                }
            }
        }
        // Runs outside the receive branch and resets the count, so each full buffer is evaluated
        // once, in the same pass that filled it.
        if (Record->SamplesStored >= Record->SampleCount) {
            StepTargetClock(Node, Record);
            HUX_TIMESYNC_PERIOD window = {64, HUX_TIMESYNC_MICROSECONDS};
            // The tolerance is 64 microseconds expressed in system timer units.
            const UINT64 tolerance = _HuxTimesyncCalculateDelay(&Record->SystemTimerResolution, &window);
            UINT64 total = 0;
            for (UINT32 i = 0; i < Record->SampleCount; ++i)
                total += Record->Samples[2 * i];
            // The adjustments were summed as unsigned words, where wrapping is well defined; read
            // as signed, the total is right again. Samples of -50 and 30 give -20, and a mean of
            // -10.
            const auto sum = static_cast<INT64>(total);
            const INT64 mean = sum / static_cast<INT64>(Record->SampleCount);
            // The time between the T1 of the first and the last sample; with a SampleCount of one
            // it is zero.
            const UINT64 span = Record->Samples[2 * (Record->SampleCount - 1) + 1] - Record->Samples[1];
            // Negating in unsigned arithmetic avoids signed overflow for the most negative mean.
            const UINT64 magnitude = mean < 0 ? 0 - static_cast<UINT64>(mean) : static_cast<UINT64>(mean);
            // The rate is corrected only while the mean adjustment is below the tolerance. A
            // larger mean shows a clock that is still far off, which says little about its rate.
            if (magnitude < tolerance && Record->NoCorrection == 0)
                (void)HuxTimesyncAdjustForClockRateError(handle, span / Record->SampleCount, mean);
            HuxMaskedDebugPrint(kTableMask, "Adjustment Buffer, %d,%u,%d,%u\n", High(span), Low(span),
                                High(static_cast<UINT64>(sum)), Low(static_cast<UINT64>(sum)));
            // The next samples overwrite the buffer from its start, so successive averages do not
            // overlap.
            Record->SamplesStored = 0;
        }
    }
    Free(buffer);
    return status;
}

// Puts the adapter into loopback with advanced descriptors, sends one prebuilt PTP frame up to 256
// times, and checks the time stamps after each successful receive. It stops at the first failed
// send, missing frame, validation error or invalid stamp. Once past the parameter check, each path
// runs the cleanup at the end, which returns the descriptors to legacy and stops the adapter.
HUX_STATUS _BrevGenericTestTimeSyncSupportinHw(BREV_ADAPTER_NODE* Node, BREV_TXRX_PARAMETERS* Parameters,
                                               HUX_LINK_SETTINGS* LinkSettings, UINT32* Stop) {
    if (Node == nullptr || Parameters == nullptr)
        return HUX_INVALID_PARAMETER;
    HUX_ADAPTER_HANDLE handle = Node->AdapterHandle;
    (void)_BrevStartAdapterForTest(Node, Parameters, LinkSettings, TRUE);
    (void)HuxSetTxDescriptorType(handle, HUX_DESC_ADVANCED);
    (void)HuxSetRxDescriptorType(handle, HUX_DESC_ADVANCED);
    (void)_BrevSetPreferredLoopbackMode(Node, LinkSettings);
    (void)_BrevPollForValidLinkState(Node, Stop, 0, Parameters->IgnoreLinkStatus);
    auto* tx = static_cast<UINT8*>(HUX_ALLOC(BREV_ENGINE_BUFFER_BYTES));
    auto* rx = static_cast<UINT8*>(HUX_ALLOC(BREV_ENGINE_BUFFER_BYTES));
    HUX_STATUS status = HUX_SUCCESS;
    if (tx != nullptr && rx != nullptr) {
        // This and the broadcast setting are written into the caller's parameters and stay changed
        // after the test.
        Parameters->PacketFormat = 0xFF370001;
        Parameters->AcceptBroadcastPackets = TRUE;
        (void)BrevClearProtocolInfo(Node);
        (void)BrevAddProtocol(Node, BREV_HEADER_TCP);
        (void)BrevAddProtocol(Node, BREV_HEADER_IPV4);
        (void)BrevAddProtocol(Node, BREV_HEADER_PTP_V2);
        (void)BrevAddProtocol(Node, BREV_HEADER_ETH_II);
        // The frame is built once, before the loop, and sent unchanged each time.
        const UINT16 length = BrevBuildProtocolPacket(Node, Parameters, nullptr, 0, tx);
        HuxMaskedDebugPrint(kProgressMask, "Running TimeSync support test\n");
        for (UINT32 frame = 1; frame <= kSupportFrames; ++frame) {
            status = _BrevSendOnePacket(Node, Parameters, 0, tx, length, nullptr);
            if (status != HUX_SUCCESS) {
                HuxMaskedDebugPrint(kErrorMask, "Timesync Error, packet did not transmit.\n");
                break;
            }
            // Reset for each frame, since the receive call takes the length by pointer and may
            // change it.
            UINT32 rx_length = BREV_ENGINE_BUFFER_BYTES;
            status = _BrevPollForAndReceivePacket(Node, Parameters, HuxGetCurrentRxQueue(handle), rx, &rx_length, Stop,
                                                  nullptr);
            if (status == BREV_PACKET_NOT_RECEIVED) {
                HuxMaskedDebugPrint(kErrorMask, "Packet was not received TimeSync test.\n");
                break;
            }
            if (status == BREV_PACKET_FAILED_VALIDATION) {
                HuxMaskedDebugPrint(kErrorMask, "Packet validation error TimeSync test.\n");
                break;
            }
            if (status == HUX_SUCCESS) {
                HuxMaskedDebugPrint(kProgressMask, "TimeSync Test successfully received packet.\n");
                // The frame arriving intact is not enough: the adapter must also report valid
                // stamps, or the test ends with the time sync failure code.
                if (HuxCheckValidTimeStamp(handle) != HUX_SUCCESS) {
                    status = _BrevMakeCode(kTimeSyncFailed);
                    break;
                }
            }
        }
    }
    (void)HuxSetOffloadMode(handle, 0);
    // Reached as well when only one of the two allocations succeeded; Free passes over the null
    // one.
    Free(tx);
    Free(rx);
    (void)HuxSetTxDescriptorType(handle, HUX_DESC_LEGACY);
    (void)HuxSetRxDescriptorType(handle, HUX_DESC_LEGACY);
    (void)HuxStopAdapter(handle);
    return status;
}
