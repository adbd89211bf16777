// Receive steering: flow-director and 5-tuple filters (each frame must land
// in the queue its filter names, or in the default or drop queue when it
// matches none), receive-side scaling against the table of known hash
// vectors, receive-side coalescing of three interleaved flows, and FCoE
// redirection by exchange id with the FC CRC the adapter appends.
#include <cstdlib>
#include <cstring>

#include "brevsteering.h"
#include "core/device_i.h"
#include "diag/brevdiag_internal.h"

namespace {

// These masks go to HuxMaskedDebugPrint. kErrorMask is 0x800000 plus 0x100000, so an error line
// carries both the failure bit and the progress bit, while a progress line carries just its own.
constexpr UINT32 kProgressMask = 0x100000;
constexpr UINT32 kFailureMask = 0x800000;
constexpr UINT32 kErrorMask = 0x900000;
constexpr HUX_STATUS kRscNotCoalesced = 0xC86B7023u;
constexpr UINT32 kRscFlows = 3;
constexpr UINT32 kRscFrameBytes = 1800;
constexpr UINT32 kRscSegmentBytes = 18252;
constexpr UINT32 kRscLengthTableBytes = 128;
constexpr UINT32 kRscFirstLimit = 12272;
// Bytes before this offset take no part in the comparison of a coalesced frame with its source.
// Byte 29, which the test changes for each flow, lies ahead of it.
constexpr UINT32 kRscCompareFrom = 55;
constexpr UINT32 kFcoeFrames = 1000;
// The FCoE test makes queues 0 to 7 current, but its frames go by j % 7, so it expects them in
// queues 0 to 6.
constexpr UINT32 kFcoeQueues = 8;
constexpr UINT32 kFcoeExchangeContext = 0x00800000; // F_CTL bit 23, in the word at byte 40
constexpr HUX_MAC_TYPE kMacQuorin3 = 0x30003;

// Accepting null lets the exit paths hand over whatever they hold, including buffers whose
// allocation failed or was never reached.
void Free(void* buffer) {
    if (buffer != nullptr)
        HUX_FREE(buffer);
}

// Gives null when the allocation fails. The caller owns the buffer and has to hand it to Free on
// every path out.
UINT8* AllocateBuffer() { return static_cast<UINT8*>(HUX_ALLOC(BREV_ENGINE_BUFFER_BYTES)); }

// Never returns 0, because the filter set-up uses the result as the divisor when it spreads
// filters over the queues.
UINT32 QueueCount(HUX_ADAPTER_HANDLE handle) {
    const UINT32 queues = HuxGetRxQueueCount(handle);
    return queues != 0 ? queues : 1;
}

// Moves the receive resources to the expected queue when it is a new
// non-zero queue; previous holds the last non-zero queue (1 at the start).
void FollowExpectedQueue(HUX_ADAPTER_HANDLE handle, UINT32 expected, UINT32* previous) {
    // Queue 0 never causes a move, so a frame expected there leaves the resources where they are.
    // With expected queues 3, 0, 3 the first call moves them from 1 to 3 and the next two do
    // nothing. The move comes before the old queue is disabled, and previous must keep naming the
    // queue that holds the resources, since the tests release that one at the end.
    if (expected != 0 && expected != *previous) {
        (void)HuxMoveAndSetupRxResourcesToQueue(handle, expected, *previous);
        (void)HuxDisableRxQueue(handle, *previous);
        *previous = expected;
    }
}

// Both steps run even when the first fails, so the queue is disabled in any case. The release
// status wins, and the disable status is returned when the release succeeded.
HUX_STATUS ReleaseQueue(HUX_ADAPTER_HANDLE handle, UINT32 queue) {
    HUX_STATUS status = HuxReleaseReceiveResourcesPerQueue(handle, queue);
    const HUX_STATUS disabled = HuxDisableRxQueue(handle, queue);
    return status != HUX_SUCCESS ? status : disabled;
}

// Shared by the flow-director and 5-tuple tests. No result is checked here, so an adapter that did
// not start or has no link shows up later as a failed send or a missing frame. The RSS test runs
// the same steps itself because it wants to stop at a failed start or loopback mode.
void PrepareForFrames(BREV_ADAPTER_NODE* node, BREV_TXRX_PARAMETERS* p, HUX_LINK_SETTINGS* link, UINT32* stop) {
    (void)_BrevStartAdapterForTest(node, p, link, TRUE);
    (void)_BrevSetPreferredLoopbackMode(node, link);
    (void)_BrevPollForValidLinkState(node, stop, 0, p->IgnoreLinkStatus);
    (void)HuxReadAdapterMacAddress(node->AdapterHandle, node->PermanentNetAddress);
}

// May be null, so callers in this namespace's tests check the result before they read or write the
// adapter's structure through it.
HUX_ADAPTER_STRUCTURE* Record(BREV_ADAPTER_NODE* node) { return _HuxHandleToStructurePtr(node->AdapterHandle); }

} // namespace

// ---- filter set-up ------------------------------------------------------------------------------

HUX_STATUS BrevInitMultiple5TupleFilters(HUX_ADAPTER_HANDLE* Handle, HUX_5TUPLE_INFO* Info) {
    // Works in one of three ways. A count of zero leaves the array alone and just passes Info on;
    // a null array is replaced by a zeroed one, with no entries filled in this call; an existing
    // array is grown or shrunk to the wanted count. A newly allocated array stays in Info after
    // the return, and nothing here frees it.
    if (Handle == nullptr || Info == nullptr)
        return HUX_INVALID_PARAMETER;
    HUX_ADAPTER_HANDLE handle = *Handle;
    const UINT32 filters = HuxGetFilterCount(handle, HUX_HW_FILTER_TYPE_TUPLE);
    const UINT32 queues = QueueCount(handle);
    if (Info->NoOfFilterToInit != 0) {
        if (Info->FilterInfo == nullptr) {
            // Room for at least one entry is requested even when the adapter reports no filters,
            // so the size is never zero.
            const UINT32 bytes = (filters != 0 ? filters : 1) * sizeof(HUX_5TUPLE_FILTER_INFO);
            Info->FilterInfo = static_cast<HUX_5TUPLE_FILTER_INFO*>(HUX_ALLOC(bytes));
            if (Info->FilterInfo != nullptr)
                std::memset(Info->FilterInfo, 0, bytes);
        } else {
            // The array holds one entry per adapter filter: entries at or
            // above that count are never written.
            HUX_ADAPTER_STRUCTURE* record = _HuxHandleToStructurePtr(handle);
            // The old count comes from the adapter's own structure, not from Info, which carries
            // the new one. Entries below both counts keep their values, so filters already set up
            // do not change when more are added.
            UINT32 current = record != nullptr ? record->FiveTupleInfo.NoOfFilterToInit : 0;
            current = current < filters ? current : filters;
            const UINT32 wanted = Info->NoOfFilterToInit < filters ? Info->NoOfFilterToInit : filters;
            // One of the two loops at most does work. Going from 10 filters to 6 clears entries 6
            // to 9; going from 10 to 14 fills entries 10 to 13; equal counts touch nothing.
            for (UINT32 j = wanted; j < current; ++j)
                std::memset(&Info->FilterInfo[j], 0, sizeof(HUX_5TUPLE_FILTER_INFO));
            for (UINT32 j = current; j < wanted; ++j) {
                HUX_5TUPLE_FILTER_INFO& f = Info->FilterInfo[j];
                f.Disable = FALSE;
                // The generator is not seeded here, so the values repeat from run to run unless
                // something else calls srand. The C standard promises no more than 15 random bits
                // from rand, so the upper half of an address may be zero.
                f.SourceIpaddress = static_cast<UINT32>(std::rand());
                f.DestIpaddress = static_cast<UINT32>(std::rand());
                f.SourcePort = static_cast<UINT16>(std::rand());
                f.DestPort = static_cast<UINT16>(std::rand());
                // The remaining fields follow from the index, which makes the spread repeatable.
                // With 4 queues, entry 10 gets protocol 1, queue 2, mask 10 and priority 4.
                // Priority stays within 1 to 7 and the mask within 0 to 30, which includes the
                // value 15 that the 5-tuple test treats specially.
                f.ProtocolType = static_cast<UINT8>(j % 3);
                f.RxQueue = static_cast<UINT8>(j % queues);
                f.Mask = static_cast<UINT8>(j % 31);
                f.Priority = static_cast<UINT8>(j % 7 + 1);
                f.QueueEnable = TRUE;
            }
        }
    }
    (void)HuxSetTupleParams(handle, Info, TRUE);
    return HUX_SUCCESS;
}

// Overwrites the fields below in one entry for each filter the adapter has, so the caller's array
// must hold at least that many. The entries are then applied in a single call, whose status is the
// result.
HUX_STATUS _BrevConfigureFDFiltersForTest(BREV_ADAPTER_NODE* Node, HUX_FLOWDIRECTOR_INFO* Info) {
    if (Node == nullptr || Info == nullptr || Info->FilterInfo == nullptr)
        return HUX_INVALID_PARAMETER;
    HUX_ADAPTER_HANDLE handle = Node->AdapterHandle;
    const UINT32 filters = HuxGetFilterCount(handle, HUX_HW_FILTER_TYPE_FLOW_DIRECTION);
    const UINT32 queues = QueueCount(handle);
    Info->PacketType.ProtocolMask = 7;
    for (UINT32 i = 0; i < filters; ++i) {
        HUX_FLOWDIRECTOR_FILTER_INFO& f = Info->FilterInfo[i];
        // Values derived from the index keep the filters apart, so a frame made for one does not
        // fit another: entry 5 gets VLAN 6, source address word 6, destination word 0x106, source
        // port 0x106 and destination port 6.
        const UINT32 k = i + 1;
        // Keeps the VLAN id within 0 to 4094, because 4095 is reserved by IEEE 802.1Q. Entry 4094
        // therefore wraps to VLAN 0.
        f.FlowId.VlanId = static_cast<UINT16>(k % 4095);
        f.FlowId.SourceIp[3] = k;
        f.FlowId.DestIp[3] = 0x101 + i;
        f.FlowId.SourcePort = static_cast<UINT16>(0x101 + i);
        f.FlowId.DestPort = static_cast<UINT16>(k);
        f.FlowId.FlexBytes = 0x0800;
        f.FlowId.FlowType = static_cast<UINT8>(i & 1);
        // Counting from 1 sends the first filter to queue 1 when there is more than one queue, so
        // that a match differs from landing in the default queue at once. With 4 queues the order
        // is 1, 2, 3, 0.
        f.RxQueue = static_cast<UINT8>(k % queues);
        f.QueueEnable = TRUE;
        f.FilterMode = 0;
    }
    Info->DeleteAll = TRUE;
    // The test expects unmatched frames in whatever queue this field names. Queue 0 needs no move
    // of receive resources, as FollowExpectedQueue skips it.
    Info->DropQueue = 0;
    return HuxSetFDParams(handle, Info, TRUE);
}

// ---- flow director ------------------------------------------------------------------------------

HUX_STATUS _BrevGenericTestFlowDirectorOffload(BREV_ADAPTER_NODE* Node, BREV_TXRX_PARAMETERS* Parameters,
                                               HUX_LINK_SETTINGS* LinkSettings, UINT32* Stop) {
    // Runs over all filters twice. The first pass sends one matching frame per filter; the second
    // turns on PerfectMatch and sends a matching and a non-matching frame for each. The queue
    // where a frame should land is worked out beforehand and polled by number, so arrival there is
    // the proof that steering worked. The first failure ends both passes.
    if (Node == nullptr || Parameters == nullptr)
        return HUX_INVALID_PARAMETER;
    HUX_ADAPTER_HANDLE handle = Node->AdapterHandle;
    const UINT32 filters = HuxGetFilterCount(handle, HUX_HW_FILTER_TYPE_FLOW_DIRECTION);
    HUX_FLOWDIRECTOR_INFO info = {};
    const UINT32 bytes = (filters != 0 ? filters : 1) * sizeof(HUX_FLOWDIRECTOR_FILTER_INFO);
    auto* array = static_cast<HUX_FLOWDIRECTOR_FILTER_INFO*>(HUX_ALLOC(bytes));
    // Every return after the array allocation goes through here, so the current queues are reset
    // and the memory is freed once. The two buffers are arguments because they do not exist yet
    // when the lambda is made, and it hands the status back so that callers can return it
    // directly.
    auto finish = [&](HUX_STATUS status, UINT8* tx, UINT8* rx) {
        HuxMaskedDebugPrint(kProgressMask, "Exiting Flow Director Offload test with status %d.\n", status);
        (void)HuxSetCurrentTxQueue(handle, 0);
        (void)HuxSetCurrentRxQueue(handle, 0);
        Free(tx);
        Free(rx);
        Free(array);
        return status;
    };
    if (array == nullptr)
        return finish(HUX_NOT_ENOUGH_SPACE, nullptr, nullptr);
    std::memset(array, 0, bytes);
    info.FilterInfo = array;
    UINT8* tx = AllocateBuffer();
    UINT8* rx = AllocateBuffer();
    if (tx == nullptr || rx == nullptr)
        return finish(HUX_NOT_ENOUGH_SPACE, tx, rx);
    HUX_STATUS status = _BrevConfigureFDFiltersForTest(Node, &info);
    if (status != HUX_SUCCESS)
        return finish(status, tx, rx);
    UINT32 misses = 0;
    for (UINT32 pass = 0; pass < 2 && status == HUX_SUCCESS; ++pass) {
        if (pass == 1) {
            // PerfectMatch stays set in info, so the later HuxSetFDParams calls of this pass carry
            // it too. The filters themselves are not configured again between the passes.
            info.PerfectMatch = TRUE;
            (void)HuxSetFDParams(handle, &info, FALSE);
        }
        (void)HuxSetTxDescriptorType(handle, HUX_DESC_ADVANCED);
        (void)HuxSetRxDescriptorType(handle, HUX_DESC_ADVANCED);
        (void)HuxSetCurrentTxQueue(handle, 0);
        (void)HuxSetCurrentRxQueue(handle, 0);
        (void)HuxGetFDParams(handle, &info);
        // The descriptor types and filter parameters are set before the adapter is started for the
        // test, and this is repeated in the second pass because its parameters differ.
        PrepareForFrames(Node, Parameters, LinkSettings, Stop);
        (void)HuxSetCurrentRxQueue(handle, 0);
        (void)HuxSetCurrentRxQueue(handle, 1);
        HuxMaskedDebugPrint(kProgressMask, "Starting Flow Director Filter Support in HW test\n");
        // Matches the queue made current just above, so the first move takes the resources from
        // there. It is set anew in each pass, because the pass before has released its queue.
        UINT32 previous = 1;
        UINT32 expected = 0;
        // One counter covers filter and variant: n / 2 is the filter and the low bit says whether
        // the frame should miss it. So n = 6 is the matching frame for filter 3 and n = 7 its
        // non-matching one.
        for (UINT32 n = 0; n < 2 * filters && status == HUX_SUCCESS; ++n) {
            const bool no_match = (n & 1) != 0;
            if (no_match && pass == 0)
                continue;
            info.PacketType.MatchFilter = no_match ? HUX_PACKETS_NO_MATCH_FILTER : HUX_PACKETS_MATCH_FILTER;
            expected = no_match ? info.DropQueue : info.FilterInfo[n / 2].RxQueue;
            (void)HuxSetFDParams(handle, &info, FALSE);
            (void)_BrevSetFDPacket(Node, Parameters, n / 2);
            // The expected queue must have its receive resources before the frame goes out,
            // otherwise a correctly steered frame would have nowhere to land.
            FollowExpectedQueue(handle, expected, &previous);
            Parameters->RxQueueNumber = static_cast<INT32>(expected);
            (void)HuxSetCurrentRxQueue(handle, expected);
            const UINT16 length = BrevBuildProtocolPacket(Node, Parameters, nullptr, 0, tx);
            UINT32 confirm = 1;
            if (_BrevSendOnePacket(Node, Parameters, HuxGetCurrentTxQueue(handle), tx, length, &confirm) !=
                HUX_SUCCESS) {
                status = HUX_NOT_ENOUGH_SPACE;
                break;
            }
            // The poll gets the address of this length, so it is set to the full buffer size
            // before each call, and again before the second look in queue 0.
            UINT32 rx_length = BREV_ENGINE_BUFFER_BYTES;
            status = _BrevPollForAndReceivePacket(Node, Parameters, expected, rx, &rx_length, Stop, nullptr);
            if (status == HUX_SUCCESS) {
                HuxMaskedDebugPrint(kProgressMask, "Packet received in queue %d\n", expected);
            } else if (status == BREV_PACKET_NOT_RECEIVED) {
                ++misses;
                HuxMaskedDebugPrint(kProgressMask, "No packet received in Flow Director offload test.\n");
                HuxMaskedDebugPrint(kProgressMask, "Missed count %d, Packet count %d \n", misses, n);
                rx_length = BREV_ENGINE_BUFFER_BYTES;
                // A second look in the default queue tells a frame that was steered wrongly from
                // one that was lost. Finding it there is still a failure of the test; otherwise
                // the code of this second poll becomes the status.
                const HUX_STATUS fallback =
                    _BrevPollForAndReceivePacket(Node, Parameters, 0, rx, &rx_length, Stop, nullptr);
                if (fallback == HUX_SUCCESS) {
                    HuxMaskedDebugPrint(kProgressMask, "Received in default queue instead \n");
                    status = _BrevMakeCode(BREV_PACKET_NOT_RECEIVED);
                } else {
                    status = fallback;
                }
            }
        }
        (void)HuxSetOffloadMode(handle, 0);
        // Picks the queue that still holds the resources. When the last frame was expected in
        // queue 0 they sit in the last non-zero queue: after 3 and then 0, queue 3 is released. A
        // release failure is reported only if the frames themselves went well.
        const HUX_STATUS released = ReleaseQueue(handle, expected != 0 ? expected : previous);
        if (status == HUX_SUCCESS)
            status = released;
    }
    (void)HuxStopAdapter(handle);
    return finish(status, tx, rx);
}

// ---- 5-tuple filters ----------------------------------------------------------------------------

HUX_STATUS _BrevGenericTestTupleOffload(BREV_ADAPTER_NODE* Node, BREV_TXRX_PARAMETERS* Parameters,
                                        HUX_LINK_SETTINGS* LinkSettings, UINT32* Stop) {
    // Makes a single pass with two frames per filter, one that fits it and one that fits none. As
    // in the flow-director test, the expected queue is computed first and then polled, but here a
    // frame missing from it is not looked for elsewhere.
    if (Node == nullptr || Parameters == nullptr)
        return HUX_INVALID_PARAMETER;
    HUX_ADAPTER_HANDLE handle = Node->AdapterHandle;
    const UINT32 filters = HuxGetFilterCount(handle, HUX_HW_FILTER_TYPE_TUPLE);
    // Stays TRUE in the caller's parameters after the test, whereas EnableOffloads is put to 0 on
    // each way out past the argument check.
    Parameters->AcceptBroadcastPackets = TRUE;
    HUX_5TUPLE_INFO info = {};
    const UINT32 bytes = (filters != 0 ? filters : 1) * sizeof(HUX_5TUPLE_FILTER_INFO);
    auto* array = static_cast<HUX_5TUPLE_FILTER_INFO*>(HUX_ALLOC(bytes));
    // For failures before the adapter has been prepared, so it neither stops the adapter nor
    // releases a queue. Later failures have to run through the clean-up at the end of the function
    // instead.
    auto early = [&](HUX_STATUS status) {
        (void)HuxSetOffloadMode(handle, 0);
        Parameters->EnableOffloads = 0;
        Free(array);
        return status;
    };
    if (array == nullptr)
        return early(HUX_NOT_ENOUGH_SPACE);
    std::memset(array, 0, bytes);
    info.FilterInfo = array;
    // The filters are filled through the diagnostic function table, not by a direct call, so the
    // routine that does it depends on what the table holds for this node. The array stays owned by
    // this function.
    HUX_STATUS status = brev::CallSlot<&BREV_DIAG_FUNCTION_TABLE::BrevFuncConfigureTupleFilters>(Node, &info, 0u);
    if (status != HUX_SUCCESS)
        return early(status);
    (void)HuxSetTxDescriptorType(handle, HUX_DESC_ADVANCED);
    (void)HuxSetRxDescriptorType(handle, HUX_DESC_ADVANCED);
    PrepareForFrames(Node, Parameters, LinkSettings, Stop);
    (void)HuxSetCurrentTxQueue(handle, 0);
    UINT8* tx = AllocateBuffer();
    UINT8* rx = AllocateBuffer();
    // Both queue numbers live outside the loop because the clean-up needs them, even when the
    // buffers could not be allocated and no frame was sent. In that case queue 1 is the one
    // released.
    UINT32 previous = 1;
    UINT32 expected = 0;
    if (tx == nullptr || rx == nullptr) {
        status = HUX_NOT_ENOUGH_SPACE;
    } else {
        (void)HuxSetCurrentRxQueue(handle, 0);
        (void)HuxSetCurrentRxQueue(handle, 1);
        HuxMaskedDebugPrint(kProgressMask, "Starting 5 Tuple Filter Support in HW test\n");
        (void)HuxGet5TupleParams(handle, &info);
        for (UINT32 n = 0; n < 2 * filters; ++n) {
            const bool no_match = (n & 1) != 0;
            info.PacketType.MatchFilter = no_match ? HUX_PACKETS_NO_MATCH_FILTER : HUX_PACKETS_MATCH_FILTER;
            // There may be fewer non-matching patterns than filters, so their index wraps round,
            // while a matching frame uses the entry of its own filter.
            const HUX_5TUPLE_FILTER_INFO& f =
                no_match ? info.DoNotMatchFilter[(n / 2) % HUX_DO_NOT_MATCH_FILTER_COUNT] : info.FilterInfo[n / 2];
            // A protocol type outside the three default queues has none.
            const UINT32 by_protocol = f.ProtocolType < 3 ? info.DefaultQueue[f.ProtocolType] : 0;
            // The condition groups as (no_match || Mask == 15), so either one sends the
            // expectation to the default queue of the frame's protocol. A filter with protocol 1,
            // queue 6 and mask 15 is expected in DefaultQueue[1]; with mask 14 it would be queue
            // 6.
            expected = no_match || f.Mask == 15 ? by_protocol : f.RxQueue;
            (void)HuxSetTupleParams(handle, &info, FALSE);
            (void)_BrevSetTuplePacket(Node, Parameters, n / 2);
            FollowExpectedQueue(handle, expected, &previous);
            Parameters->RxQueueNumber = static_cast<INT32>(expected);
            (void)HuxSetCurrentRxQueue(handle, expected);
            const UINT16 length = BrevBuildProtocolPacket(Node, Parameters, nullptr, 0, tx);
            UINT32 confirm = 1;
            if (_BrevSendOnePacket(Node, Parameters, HuxGetCurrentTxQueue(handle), tx, length, &confirm) !=
                HUX_SUCCESS) {
                status = _BrevMakeCode(BREV_TRANSMIT_FAILURE);
                break;
            }
            UINT32 rx_length = BREV_ENGINE_BUFFER_BYTES;
            const HUX_STATUS received =
                _BrevPollForAndReceivePacket(Node, Parameters, expected, rx, &rx_length, Stop, nullptr);
            if (received == HUX_SUCCESS) {
                HuxMaskedDebugPrint(kProgressMask, "Packet received in queue %d\n", expected);
            } else if (received == BREV_PACKET_NOT_RECEIVED) {
                HuxMaskedDebugPrint(kProgressMask, "No packet received in 5 Tuple offload test.\n");
                status = received;
                break;
            } else {
                // Unlike a missing frame, another receive error does not end the loop. A later
                // success does not clear it, so the test still fails at the end, with the last
                // such error as its status.
                status = received;
            }
        }
    }
    (void)HuxSetOffloadMode(handle, 0);
    Parameters->EnableOffloads = 0;
    (void)ReleaseQueue(handle, expected != 0 ? expected : previous);
    Free(tx);
    Free(rx);
    Free(array);
    (void)HuxSetCurrentTxQueue(handle, 0);
    (void)HuxSetCurrentRxQueue(handle, 0);
    (void)HuxStopAdapter(handle);
    HuxMaskedDebugPrint(kProgressMask, "Exiting 5 tuple Offload test with status %d.\n", status);
    return status;
}

// ---- receive-side scaling ------------------------------------------------------------------------

HUX_STATUS _BrevGenericTestRssOffload(BREV_ADAPTER_NODE* Node, BREV_TXRX_PARAMETERS* Parameters,
                                      HUX_LINK_SETTINGS* LinkSettings, UINT32* Stop) {
    // Sends as many frames as the redirection table has entries, going round the known vectors.
    // Each frame is checked in four steps: the queue the table gives for the hash, arrival in that
    // queue, the hash type, and the full hash value. The first check that fails ends the test.
    if (Node == nullptr || Parameters == nullptr)
        return HUX_INVALID_PARAMETER;
    HUX_ADAPTER_HANDLE handle = Node->AdapterHandle;
    UINT32 queues = 0, table = 0;
    // Done before any adapter state is changed, so this return needs no clean-up. Both values are
    // needed: the queue count for the expected queue and the table size for the number of frames.
    if (_HuxGetRssHwSpecs(handle, &queues, &table) != HUX_SUCCESS) {
        HuxMaskedDebugPrint(kErrorMask, "_BrevGenericTestRssOffload: Can't get parameters needed for RSS test\n");
        return HUX_INVALID_PARAMETER;
    }
    const UINT32 mask = table <= 128 ? 127 : 511;
    if (HuxSetTxDescriptorType(handle, HUX_DESC_ADVANCED) != HUX_SUCCESS)
        HuxMaskedDebugPrint(kErrorMask, "_BrevGenericTestRssOffload: Can't set Tx descriptor type\n");
    const bool rx_type_set = HuxSetRxDescriptorType(handle, HUX_DESC_ADVANCED) == HUX_SUCCESS;
    if (!rx_type_set)
        HuxMaskedDebugPrint(kErrorMask, "_BrevGenericTestRssOffload: Can't set Rx descriptor type\n");
    // The preparation answers TRUE when the adapter refused the offload mode.
    if (_BrevStartAdapterForTest(Node, Parameters, LinkSettings, TRUE) == TRUE) {
        HuxMaskedDebugPrint(kErrorMask, "_BrevGenericTestRssOffload: Can't start adapter for test\n");
        return _BrevMakeCode(BREV_ADAPTER_NOT_READY);
    }
    // Start and loopback failures return directly because no buffers are held yet. From the
    // allocations below onward, failures are carried in status to the clean-up at the end.
    HUX_STATUS status = _BrevSetPreferredLoopbackMode(Node, LinkSettings);
    if (status != HUX_SUCCESS) {
        HuxMaskedDebugPrint(kErrorMask, "_BrevGenericTestRssOffload: Can't set loopback mode\n");
        return status;
    }
    (void)_BrevPollForValidLinkState(Node, Stop, 0, Parameters->IgnoreLinkStatus);
    (void)HuxReadAdapterMacAddress(handle, Node->PermanentNetAddress);
    UINT8* tx = AllocateBuffer();
    UINT8* rx = AllocateBuffer();
    if (tx == nullptr || rx == nullptr) {
        HuxMaskedDebugPrint(kErrorMask, "_BrevGenericTestRssOffload: Can't allocate memory for Tx or/and Rx buffer\n");
        status = HUX_NOT_ENOUGH_SPACE;
    } else {
        HuxMaskedDebugPrint(kProgressMask, "_BrevGenericTestRssOffload: Starting RSS test\n");
        // Goes through every RSS queue before traffic starts, because the hash may pick any of
        // them. A queue that cannot be selected stops the test before a frame is sent.
        for (UINT32 q = 0; q < queues && status == HUX_SUCCESS; ++q) {
            if (HuxSetCurrentRxQueue(handle, q) != HUX_SUCCESS) {
                HuxMaskedDebugPrint(kErrorMask, "_BrevGenericTestRssOffload: Can't set current Rx Queue no: %d\n", q);
                status = HUX_NOT_ENOUGH_SPACE;
            }
        }
        // Without an RSS queue there is no queue to expect a frame on.
        if (queues == 0)
            status = HUX_NOT_ENOUGH_SPACE;
    }
    if (status == HUX_SUCCESS) {
        Node->CurrentTestStatus = BREV_TEST_STATUS_TRANSMITTING_AND_RECEIVING;
        for (UINT32 f = 0; f < table && status == HUX_SUCCESS; ++f) {
            // The vectors are fewer than or as many as needed in no guaranteed way, so the index
            // wraps: with 12 of them, frame 14 would use vector 2 again.
            const UINT32 r = f % BREV_RSS_TEST_VECTOR_COUNT;
            const BREV_RSS_TEST_VECTOR& row = Global_HuxRssTestTable[r];
            // The table is checked before the frame is sent, so wrong programming is reported as a
            // configuration failure and not as a lost frame.
            const UINT32 hw_queue = _HuxGetQueueFromRDTable(handle, row.Hash);
            // Assumes the table hands out queues in rotation, entry i holding i % queues. For a
            // hash ending in 0xE5 and a 128-entry table, 0xE5 & 127 is 101, and with 16 queues
            // that gives queue 5.
            const UINT32 expected = ((row.Hash & 0xFF) & mask) % queues;
            if (hw_queue != expected) {
                HuxMaskedDebugPrint(kFailureMask,
                                    "_BrevGenericTestRssOffload: RDTABLE did not get configured right, SW calcualated "
                                    "Rx Queue %d, In Hw %d\n",
                                    expected, hw_queue);
                status = _BrevMakeCode(BREV_HW_CONFIGURATION_FAILURE);
                break;
            }
            const BREV_RSS_TEST_ENTRY entry = _BrevRssTestEntryForBuilder(row);
            const UINT16 length = _BrevBuildCustomTcpIpPacket(Node, Parameters, &entry, 0, nullptr, tx);
            status = _BrevSendOnePacket(Node, Parameters, HuxGetCurrentTxQueue(handle), tx, length, nullptr);
            if (status != HUX_SUCCESS) {
                HuxMaskedDebugPrint(kErrorMask, "_BrevGenericTestRssOffload: Can't send packet no.: %d\n", f);
                break;
            }
            UINT32 rx_length = BREV_ENGINE_BUFFER_BYTES;
            UINT32 flags = 0;
            status = _BrevPollForAndReceivePacket(Node, Parameters, expected, rx, &rx_length, Stop, &flags);
            // Taken right after the poll, so that it belongs to the frame just received. A missing
            // structure gives 0, which then fails the comparison with any vector whose hash is not
            // zero.
            const UINT32 hw_hash = Record(Node) != nullptr ? Record(Node)->RssInfo.CurrentRssHash : 0;
            if (status == BREV_PACKET_NOT_RECEIVED) {
                HuxMaskedDebugPrint(kErrorMask,
                                    "_BrevGenericTestRssOffload: No packet received in RSS offload test.\n");
                // This search serves the log alone. It names the first queue with a waiting frame,
                // and the test fails in the same way whether one is found or not.
                for (UINT32 q = 0; q < queues; ++q) {
                    UINT32 pending = 0;
                    (void)HuxGetReceiveResourceCountOnQueue(handle, q, &pending);
                    if (pending == 0)
                        continue;
                    HuxMaskedDebugPrint(kErrorMask,
                                        "_BrevGenericTestRssOffload: Packet erroneously received in queue %d in RSS "
                                        "test\n",
                                        q);
                    HuxMaskedDebugPrint(kErrorMask, "_BrevGenericTestRssOffload: RSS hash by the HW %x and in SW %x\n",
                                        Record(Node) != nullptr ? Record(Node)->RssInfo.CurrentRssHash : 0, row.Hash);
                    break;
                }
                status = _BrevMakeCode(BREV_PACKET_FAILED_VALIDATION);
                break;
            }
            if (status != HUX_SUCCESS)
                break;
            // The hash type sits in bits 23 to 26 of the receive flags. Flags of 0x01000000 give
            // type 2.
            if (((flags >> 23) & 0xF) != row.RssType) {
                HuxMaskedDebugPrint(kErrorMask, "_BrevGenericTestRssOffload: Hardware has the wrong RSSTYPE in RSS "
                                                "test\n");
                status = _BrevMakeCode(BREV_PACKET_FAILED_VALIDATION);
                break;
            }
            // Arrival in the right queue depends on a few low bits of the hash, so a wrong hash
            // could still get that far. Comparing the whole value catches errors in the upper
            // bits.
            if (hw_hash != row.Hash) {
                HuxMaskedDebugPrint(kErrorMask, "_BrevGenericTestRssOffload: Hardware didnot calculate the right HASH "
                                                "for the Packet in RSS test\n");
                HuxMaskedDebugPrint(kErrorMask, " Packet entry %d Hardware Hash %x Expected Hash %x\n", r, hw_hash,
                                    row.Hash);
                status = _BrevMakeCode(BREV_PACKET_FAILED_VALIDATION);
                break;
            }
        }
    }
    // Runs after failures too, whichever queues were reached. Queue 0 is left in place as the
    // default queue.
    for (UINT32 q = 1; q < queues; ++q) {
        (void)HuxDisableRxQueue(handle, q);
        (void)HuxReleaseReceiveResourcesPerQueue(handle, q);
    }
    (void)HuxSetOffloadMode(handle, 0);
    Free(tx);
    Free(rx);
    (void)HuxStopAdapter(handle);
    return status;
}

// ---- receive-side coalescing ---------------------------------------------------------------------

namespace {

// One stream of the coalescing test. The segments lie back to back in one buffer, lengths[j] is
// the size of segment j, and offset is where the next one to send begins. The null defaults
// matter: the clean-up frees all flows, even those the set-up never got to.
struct RscFlow {
    UINT8* frame = nullptr;
    UINT8* segments = nullptr;
    UINT32* lengths = nullptr;
    UINT32 frame_length = 0;
    UINT32 segment_count = 0;
    UINT32 offset = 0;
};

} // namespace

// Builds one large frame per flow, cuts it into segments and sends these interleaved, so the
// adapter must keep the flows apart while merging. After a pause, each frame received must be
// marked as coalesced and match one of the three source frames. Stop is not consulted, as the
// receive loop is bounded by a count read once.
HUX_STATUS _BrevGenericTestRscOffload(BREV_ADAPTER_NODE* Node, BREV_TXRX_PARAMETERS* Parameters,
                                      HUX_LINK_SETTINGS* LinkSettings, UINT32* Stop) {
    (void)Stop;
    if (Node == nullptr || Parameters == nullptr)
        return HUX_INVALID_PARAMETER;
    HUX_ADAPTER_HANDLE handle = Node->AdapterHandle;
    HuxMaskedDebugPrint(kProgressMask, "Starting RSC Offload Test.\n");
    Node->CurrentTestStatus = BREV_TEST_STATUS_RUNNING;
    (void)HuxReadAdapterMacAddress(handle, Node->PermanentNetAddress);
    (void)HuxSetTxDescriptorType(handle, HUX_DESC_LEGACY);
    (void)HuxSetRxDescriptorType(handle, HUX_DESC_ADVANCED);
    if (_BrevStartAdapterForTest(Node, Parameters, LinkSettings, TRUE) == TRUE)
        return _BrevMakeCode(BREV_ADAPTER_NOT_READY);
    RscFlow flows[kRscFlows];
    UINT8* rx = nullptr;
    HUX_STATUS result = HUX_SUCCESS;
    UINT32 total = 0;
    for (UINT32 k = 0; k < kRscFlows && result == HUX_SUCCESS; ++k) {
        RscFlow& flow = flows[k];
        flow.frame = static_cast<UINT8*>(HUX_ALLOC(kRscFrameBytes));
        flow.segments = static_cast<UINT8*>(HUX_ALLOC(kRscSegmentBytes));
        flow.lengths = static_cast<UINT32*>(HUX_ALLOC(kRscLengthTableBytes));
        // Whatever was obtained stays in the flow, and the loop at the end of the function frees
        // it.
        if (flow.frame == nullptr || flow.segments == nullptr || flow.lengths == nullptr) {
            result = HUX_NOT_ENOUGH_SPACE;
            break;
        }
        std::memset(flow.frame, 0, kRscFrameBytes);
        std::memset(flow.lengths, 0, kRscLengthTableBytes);
        flow.frame_length =
            _BrevBuildPacketForOffload(Node, Parameters, Node->PermanentNetAddress, 0, nullptr, flow.frame);
        // Gives the flows different values, 2, 3 and 4, in this byte. In an untagged IPv4 frame it
        // is the last byte of the source address. It must be written after the frame is built and
        // before it is cut, so that the segments carry it.
        flow.frame[29] = static_cast<UINT8>(k + 2);
        result = _BrevBuildPacketSegments(Node, flow.frame, flow.frame_length, flow.segments, flow.lengths,
                                          &flow.segment_count);
        // The length table has room for 32 segments.
        if (flow.segment_count > kRscLengthTableBytes / 4)
            flow.segment_count = kRscLengthTableBytes / 4;
        total += flow.segment_count;
    }
    if (result == HUX_SUCCESS) {
        HuxMaskedDebugPrint(kProgressMask, "RSC Offload: Sending packet segments. %d Segments created\n", total);
        // Sends one segment of each flow per round: first segment 0 of flows 0, 1 and 2, then
        // segment 1 of each. Flow 0 sets the number of rounds, and a shorter flow sits out the
        // rounds it has no segment for.
        for (UINT32 j = 0; j < flows[0].segment_count && result == HUX_SUCCESS; ++j) {
            Node->CurrentTestStatus = BREV_TEST_STATUS_TRANSMITTING;
            for (UINT32 k = 0; k < kRscFlows; ++k) {
                RscFlow& flow = flows[k];
                if (j >= flow.segment_count)
                    continue;
                result = _BrevSendOnePacket(Node, Parameters, HuxGetCurrentTxQueue(handle), flow.segments + flow.offset,
                                            flow.lengths[j], nullptr);
                if (result != HUX_SUCCESS) {
                    HuxMaskedDebugPrint(kErrorMask, "RSC Offload: Transmit failed, exiting.\n");
                    HuxMaskedDebugPrint(kErrorMask, "RSC Offload: Unable to transmit.\n");
                    break;
                }
                // Moves on only after a successful send. With lengths 1500, 1500 and 300, the
                // segments are taken from offsets 0, 1500 and 3000.
                flow.offset += flow.lengths[j];
            }
        }
    }
    if (result == HUX_SUCCESS) {
        (void)HuxStartInterruptThrottleTimer(handle, 0, 5);
        // Gives the adapter time to finish merging and hand over its frames. The number waiting is
        // read once after this, so a frame completed later would not be looked at.
        HuxDelayMilliseconds(1000);
        rx = AllocateBuffer();
        UINT32 pending = 0;
        (void)HuxGetReceiveResourceCountOnQueue(handle, HuxGetCurrentRxQueue(handle), &pending);
        if (pending == 0 || rx == nullptr) {
            HuxMaskedDebugPrint(kErrorMask, "RSC Offload: No Packets Received or memory not allocated for receive "
                                            "buffer.\n");
            result = _BrevMakeCode(BREV_PACKET_NOT_RECEIVED);
        } else {
            HuxMaskedDebugPrint(kProgressMask, "RSC Offload: Transmit complete, receiving packets.\n");
            Node->CurrentTestStatus = BREV_TEST_STATUS_RECEIVING;
            UINT32 limit = kRscFirstLimit;
            for (UINT32 i = 0; i < pending && result != BREV_PACKET_FAILED_VALIDATION; ++i) {
                UINT32 length = limit;
                UINT32 flags = 0;
                UINT32 descriptor[4] = {};
                const HUX_STATUS received = HuxReceiveDataAndDescriptor(handle, rx, &length, &flags, descriptor);
                HuxMaskedDebugPrint(kProgressMask, "Descriptor value: %08X'%08X\n", descriptor[1], descriptor[0]);
                if (received != HUX_SUCCESS) {
                    result = received;
                    continue;
                }
                limit = length;
                // Tests bits 17 to 20 of the first descriptor word, where zero is taken to mean
                // that nothing was merged. A word of 0x00060000 passes. The frame's data is not
                // compared when this check fails.
                if ((descriptor[0] & 0x1E0000u) == 0) {
                    HuxMaskedDebugPrint(kErrorMask, "RSC Offload: Packet received was not an RSC packet.\n");
                    result = _BrevMakeCode(kRscNotCoalesced);
                    continue;
                }
                // The flows may be completed in any order, so the frame is held against each
                // source in turn and one match is enough.
                for (UINT32 k = 0; k < kRscFlows; ++k) {
                    if (_BrevFastCheckPacketDataStartingAt(Node, rx, length, flows[k].frame, flows[k].frame_length,
                                                           kRscCompareFrom) == TRUE) {
                        HuxMaskedDebugPrint(kProgressMask,
                                            "RSC Offload: Received RSC packet validated against source. PASS!\n");
                        result = HUX_SUCCESS;
                        break;
                    }
                    // A mismatch counts only once the last flow has been tried, since failing to
                    // match an earlier one is normal.
                    if (k == kRscFlows - 1) {
                        HuxMaskedDebugPrint(kErrorMask, "RSC Offload: Received RSC packet did not match source packet "
                                                        "as expected.\n");
                        result = _BrevMakeCode(BREV_PACKET_FAILED_VALIDATION);
                    }
                }
            }
        }
    }
    for (RscFlow& flow : flows) {
        Free(flow.frame);
        Free(flow.segments);
        Free(flow.lengths);
    }
    Free(rx);
    (void)HuxSetOffloadMode(handle, 0);
    (void)HuxStartInterruptThrottleTimer(handle, 0, 0);
    (void)HuxStopAdapter(handle);
    HuxMaskedDebugPrint(kProgressMask, "Exiting RSC Offload test with status %d.\n", result);
    return result;
}

// ---- FCoE ---------------------------------------------------------------------------------------

HUX_STATUS _BrevGenericTestFcoeTxRxFeatures(BREV_ADAPTER_NODE* Node, BREV_TXRX_PARAMETERS* Parameters,
                                            HUX_LINK_SETTINGS* LinkSettings, UINT32* Stop) {
    // Sends 1000 frames of each of two header kinds per mode. The exchange id in each is chosen so
    // that redirection should put it in queue j % 7, and that queue alone is searched. A frame
    // found there must also end in the CRC computed when it was built.
    if (Node == nullptr || Parameters == nullptr)
        return HUX_INVALID_PARAMETER;
    HUX_ADAPTER_HANDLE handle = Node->AdapterHandle;
    Node->CurrentTestStatus = BREV_TEST_STATUS_RUNNING;
    (void)HuxSetTxDescriptorType(handle, HUX_DESC_ADVANCED);
    (void)HuxSetRxDescriptorType(handle, HUX_DESC_LEGACY);
    (void)_BrevStartAdapterForTest(Node, Parameters, LinkSettings, TRUE);
    (void)_BrevSetPreferredLoopbackMode(Node, LinkSettings);
    (void)_BrevPollForValidLinkState(Node, Stop, 0, Parameters->IgnoreLinkStatus);
    HuxMaskedDebugPrint(kProgressMask, "Starting FCoE test\n");
    for (UINT32 q = 0; q < kFcoeQueues; ++q)
        (void)HuxSetCurrentRxQueue(handle, q);
    // This status gates everything below: if filtering cannot be enabled, the first pass ends
    // before a frame is built and the code is returned.
    HUX_STATUS result = HuxEnableRxFcoeFiltering(handle, TRUE);
    UINT8* frame = AllocateBuffer();
    UINT8* rx = AllocateBuffer();
    UINT8* send = AllocateBuffer();
    // Holds the modes to run, 0 for legacy and 1 for default. A kMacQuorin3 adapter runs legacy
    // alone at revision 0 and both modes at other revisions. Higher MAC types run the default mode
    // alone, and lower ones keep the initial 0 without any mode switch being made.
    UINT32 passes[2] = {0, 0};
    UINT32 pass_count = 1;
    const HUX_MAC_TYPE mac = HuxGetMacType(handle);
    if (mac == kMacQuorin3) {
        if (Node->HuxDevice.RevisionId != 0) {
            passes[1] = 1;
            pass_count = 2;
        }
    } else if (mac > kMacQuorin3) {
        passes[0] = 1;
    }
    for (UINT32 index = 0; index < pass_count; ++index) {
        if (frame == nullptr || rx == nullptr || send == nullptr || result != HUX_SUCCESS)
            break;
        const UINT32 pass = passes[index];
        if (mac == kMacQuorin3) {
            (void)_HuxSetLegacyRxFcoeFiltering(handle, pass == 0 ? TRUE : FALSE);
            HuxMaskedDebugPrint(kProgressMask, pass == 0 ? "Testing FCoE in LEGACY mode."
                                                         : "Testing FCoE in default "
                                                           "mode.");
        }
        Node->CurrentTestStatus = BREV_TEST_STATUS_TRANSMITTING_AND_RECEIVING;
        for (UINT32 kind_index = 0; kind_index < 2 && result == HUX_SUCCESS; ++kind_index) {
            const bool context = kind_index == 0;
            const UINT32 kind = context ? BREV_HEADER_FCOE_SOF3 : BREV_HEADER_FCOE;
            Parameters->PacketFormat = context ? 0xFF170001u : 0xFF0B0001u;
            // Kind 23 names the exchange by OX_ID; kind 11 by OX_ID in the
            // default mode and by RX_ID in the legacy one.
            const UINT32 id_offset = context || pass == 1 ? 48 : 50;
            for (UINT32 j = 0; j < kFcoeFrames && result == HUX_SUCCESS; ++j) {
                (void)BrevClearProtocolInfo(Node);
                // The protocol list was just cleared, so each frame starts from a newly added
                // header and ids from earlier frames do not build up in it.
                BREV_PROTOCOL_HEADER* slot = BrevAddProtocol(Node, kind);
                if (slot != nullptr) {
                    slot->Options.Bytes[0] = 0;
                    slot->Options.Bytes[2] = 0;
                    UINT32 control;
                    // Copied out and back because a cast pointer into a byte array could break the
                    // alignment and aliasing rules.
                    std::memcpy(&control, slot->Header + 40, 4);
                    control = context ? control | kFcoeExchangeContext : control & ~kFcoeExchangeContext;
                    std::memcpy(slot->Header + 40, &control, 4);
                    UINT16 id;
                    std::memcpy(&id, slot->Header + id_offset, 2);
                    // The low bits of the id choose the queue: frame 9 gets 2. As the value is
                    // ORed in, this works when those bits are clear in the header as added. The
                    // queue polled below uses the same j % 7, so the two must be changed together.
                    id = static_cast<UINT16>(id | (j % 7));
                    std::memcpy(slot->Header + id_offset, &id, 2);
                }
                UINT32 crc = 0;
                const UINT16 length = _BrevBuildFcoeFrame(Node, Parameters, &crc, frame);
                if (Record(Node) != nullptr)
                    Record(Node)->PacketContextInfo.PacketType = 128;
                // The last 8 bytes of the built frame, the FCoE trailer with the CRC, are held
                // back because the adapter is to append the CRC itself. A frame of 8 bytes or
                // fewer gives 0, so the subtraction cannot wrap.
                const UINT32 send_length = length > 8 ? length - 8u : 0u;
                std::memset(send, 0, BREV_ENGINE_BUFFER_BYTES);
                std::memcpy(send, frame, send_length);
                UINT32 confirm = 1;
                (void)_BrevSendOnePacket(Node, Parameters, HuxGetCurrentTxQueue(handle), send, send_length, &confirm);
                const UINT32 queue = j % 7;
                // The status of the send is not looked at, so a frame that never left shows up
                // here as nothing pending and is reported as not received.
                const UINT32 pending = _BrevPollForPendingRxResource(Node, queue, 200);
                bool mine = false;
                UINT32 rx_length = 0;
                // Other frames may be waiting in the queue, so it is read until this test's own
                // frame turns up or the frames counted above are used up. A failed receive also
                // uses up a turn.
                for (UINT32 i = 0; i < pending && !mine; ++i) {
                    rx_length = BREV_ENGINE_BUFFER_BYTES;
                    UINT32 flags = 0;
                    UINT8 descriptor[16] = {};
                    if (HuxReceiveDataAndDescriptorOnQueue(handle, queue, rx, &rx_length, &flags, descriptor) !=
                        HUX_SUCCESS)
                        continue;
                    mine = _BrevIsPacketMyPacketOnQueue(Node, rx, Parameters, queue) == TRUE;
                }
                if (!mine) {
                    HuxMaskedDebugPrint(kErrorMask,
                                        "_BrevGenericTestFcoeTxRxFeatures: No packet received in FCoE Rx Filter "
                                        "Test.\n FCoE Redirector did not forward to correct queue, or packet went to "
                                        "wrong queue.\n");
                    result = _BrevMakeCode(BREV_PACKET_NOT_RECEIVED);
                    break;
                }
                // The CRC is expected with its high byte first: 0x11223344 is compared as 11 22 33
                // 44. Building the bytes by shifts keeps this independent of the host's byte
                // order.
                const UINT8 expected[4] = {static_cast<UINT8>(crc >> 24), static_cast<UINT8>(crc >> 16),
                                           static_cast<UINT8>(crc >> 8), static_cast<UINT8>(crc)};
                // The CRC should follow directly after the bytes sent: with 92 sent, it is at 92
                // to 95 and at least 96 must have arrived. In a shorter frame those positions
                // could hold bytes of an earlier one, so they are not compared.
                const bool fits = send_length + 4 <= rx_length;
                if (!fits || std::memcmp(rx + send_length, expected, 4) != 0) {
                    HuxMaskedDebugPrint(kErrorMask, "\n_BrevGenericTestFcoeTxRxFeatures: Fcoe Crc does not match.\n");
                    for (UINT32 b = 0; b < 4; ++b)
                        HuxMaskedDebugPrint(kErrorMask, "FcCrcExpected[%d]=%02X, RxBuffer[%d+%d]=%02X\n", b,
                                            expected[b], send_length, b, rx[send_length + b]);
                    result = _BrevMakeCode(BREV_PACKET_FAILED_VALIDATION);
                }
            }
        }
    }
    Node->CurrentTestStatus = BREV_TEST_STATUS_IDLE;
    // As in the RSS test, the extra queues are released after a failure as well, and queue 0 is
    // left alone.
    for (UINT32 q = 1; q < kFcoeQueues; ++q)
        (void)ReleaseQueue(handle, q);
    (void)HuxEnableRxFcoeFiltering(handle, FALSE);
    Free(frame);
    Free(rx);
    Free(send);
    return result;
}

// Turns a known hash vector into the form the packet builder takes. The ports are packed in one
// word, source in the low half and destination in the high half: 0x1F900050 gives source port 80
// and destination port 8080. The copy sizes are those of the target fields, so the vector's
// address fields must not be smaller.
BREV_RSS_TEST_ENTRY _BrevRssTestEntryForBuilder(const BREV_RSS_TEST_VECTOR& Vector) {
    BREV_RSS_TEST_ENTRY entry = {};
    std::memcpy(entry.SourceAddress, Vector.SourceAddress, sizeof(entry.SourceAddress));
    std::memcpy(entry.DestinationAddress, Vector.DestinationAddress, sizeof(entry.DestinationAddress));
    entry.SourcePort = static_cast<UINT16>(Vector.Ports);
    entry.DestinationPort = static_cast<UINT16>(Vector.Ports >> 16);
    entry.Kind = static_cast<UINT8>(Vector.RssType);
    return entry;
}
