// The tunnel tests, VXLAN (UDP encapsulation) and NVGRE (GRE
// encapsulation): the offload tests check that the adapter inserts the
// inner and outer checksums of tunnelled frames on transmit and flags bad
// ones on receive; the filter tests check that the tunnel filters steer
// tunnelled frames to receive queue 1 while plain frames stay in queue 0.
#include "brevfeature_internal.h"
#include "packet/brevpacket.h"

namespace {

using brev::kErrorMask;
using brev::kProgressMask;
using brev::feature::Buffer;

// AddVxlanPort gives this port both to the tunnel entry and to the VXLAN port setting. The two
// must agree, which is why it is a single constant.
constexpr UINT16 kVxlanPort = 1023;
// This is the count for one pass. The offload test makes two passes, so a full run sends 200
// frames.
constexpr UINT32 kOffloadFrames = 100;
constexpr UINT32 kFilterFrames = 500;
constexpr HUX_STATUS kNotSent = 0xC86B700Cu;
// Two receive flags, 0x20 and 0x40. The first offload pass requires both of them and the second
// requires neither.
constexpr UINT32 kChecksumErrors = 0x60;

// Holds what differs between the two encapsulations, so that one offload routine and one filter
// routine serve both. The vxlan field also switches on the steps that add and remove the UDP port,
// which NVGRE does not need.
struct Tunnel {
    bool vxlan;
    UINT32 types[3]; // packet types of kinds 1, 2, 3
    const char* offload_missing;
    const char* filter_missing;
    const char* filter_start;
};

constexpr Tunnel kVxlan = {true,
                           {0x10, 0x11, 0x12},
                           "No packet received in VXLAN offload test.\n",
                           "No packet received in VXLAN filtering test.\n",
                           "Starting VXLAN filtering test\n"};
constexpr Tunnel kNvgre = {false,
                           {0x0D, 0x0E, 0x0F},
                           "No packet received in NVGRE offload test.\n",
                           "No packet received in NVGRE filtering test.\n",
                           "Starting NVGRE filtering test\n"};
constexpr UINT32 kPlainType = 0x06;
// Indexed by the same kind number as Tunnel::types, so the order of the two arrays must match.
// Otherwise a frame would be sent with the checksum offload of another protocol.
constexpr HUX_OFFLOAD_CAPABILITIES kKindModes[3] = {
    HUX_OFFLOAD_TX_IPV4_CHECKSUM | HUX_OFFLOAD_TX_TCP_CHECKSUM,
    HUX_OFFLOAD_TX_IPV4_CHECKSUM | HUX_OFFLOAD_TX_UDP_CHECKSUM,
    HUX_OFFLOAD_TX_IPV4_CHECKSUM | HUX_OFFLOAD_TX_SCTP_CHECKSUM,
};

// Keeps the pattern in the low 16 bits, puts the type in bits 16 to 23 and fills the top byte with
// 0xFF. Pattern 1 with type 0x10 gives 0xFF100001. A type above 0xFF would lose its upper bits in
// that top byte.
void SetType(BREV_TXRX_PARAMETERS* p, UINT32 type) {
    p->PacketFormat = (p->PacketFormat & 0xFFFFu) | 0xFF000000u | type << 16;
}

// The tunnel-port calls count "Not Implemented" as done.
bool Done(HUX_STATUS status) { return status == HUX_SUCCESS || status == HUX_NOT_IMPLEMENTED; }

// Works in two steps, the tunnel entry and then the port setting, and either one can fail the
// call. The index is what RemoveVxlanPort needs later; callers set it to 0 first, so it has a
// defined value even if nothing is written to it.
HUX_STATUS AddVxlanPort(BREV_ADAPTER_NODE* node, UINT8* index) {
    HUX_ADAPTER_HANDLE handle = node->AdapterHandle;
    if (!Done(HuxAddUdpTunnel(handle, kVxlanPort, 0, index))) {
        HuxMaskedDebugPrint(kErrorMask, " HuxAddUdpTunnel: Failed to configure UDP tunnel");
        return _BrevMakeCode(BREV_HW_CONFIGURATION_FAILURE);
    }
    if (!Done(_HuxConfigureVxlanUdpPort(handle, kVxlanPort))) {
        HuxMaskedDebugPrint(kErrorMask, " _HuxConfigureVxlanUdpPortHandle: Failed to configure UDP port for VXLAN");
        return _BrevMakeCode(BREV_HW_CONFIGURATION_FAILURE);
    }
    return HUX_SUCCESS;
}

HUX_STATUS RemoveVxlanPort(BREV_ADAPTER_NODE* node, UINT8 index) {
    return Done(HuxDelUdpTunnel(node->AdapterHandle, index)) ? HUX_SUCCESS
                                                             : _BrevMakeCode(BREV_HW_CONFIGURATION_FAILURE);
}

// Kind of offload frame j: 1 for multiples of 5, else 2 for multiples of
// 3, else 3 (as indices 0, 1, 2).
UINT32 OffloadKind(UINT32 j) { return j % 5 == 0 ? 0 : j % 3 == 0 ? 1 : 2; }

// The steps of one offload pass up to the frames; answers non-zero when
// the pass cannot run.
HUX_STATUS StartPass(BREV_ADAPTER_NODE* node, BREV_TXRX_PARAMETERS* p, HUX_LINK_SETTINGS* settings, UINT32* stop) {
    HUX_ADAPTER_HANDLE handle = node->AdapterHandle;
    // Descriptor types and queues are chosen before the adapter starts, and loopback is set after
    // the start but before the wait for link.
    brev::feature::DescriptorTypes(node, HUX_DESC_ADVANCED);
    (void)HuxSetCurrentTxQueue(handle, 0);
    (void)HuxSetCurrentRxQueue(handle, 0);
    (void)_BrevStartAdapterForTest(node, p, settings, TRUE);
    const HUX_STATUS loop = _BrevSetPreferredLoopbackMode(node, settings);
    // Both failing exits below stop the adapter themselves, so TunnelOffload only has to leave its
    // loop and must not stop it again.
    if (loop != HUX_SUCCESS) {
        (void)HuxStopAdapter(handle);
        return loop;
    }
    node->CurrentTestStatus = BREV_TEST_STATUS_WAITING_FOR_LINK;
    if (_BrevPollForValidLinkState(node, stop, 0, p->IgnoreLinkStatus) != TRUE) {
        HuxMaskedDebugPrint(kErrorMask, "Failed to get link\n");
        (void)HuxStopAdapter(handle);
        return _BrevMakeCode(BREV_ADAPTER_HAS_NO_LINK);
    }
    brev::feature::ReadOwnMac(node);
    node->CurrentTestStatus = BREV_TEST_STATUS_RUNNING;
    return HUX_SUCCESS;
}

// Sends each frame in loopback and receives it before the next one goes out. Pass 0 turns the
// offload off just before sending, so the checksums are not filled in and the receive side must
// flag them. Pass 1 leaves it on, and the frames must arrive without those flags. The first
// failure ends the test.
HUX_STATUS TunnelOffload(const Tunnel& tunnel, BREV_ADAPTER_NODE* node, BREV_TXRX_PARAMETERS* p,
                         HUX_LINK_SETTINGS* settings, UINT32* stop) {
    if (node == nullptr || p == nullptr)
        return HUX_INVALID_PARAMETER;
    HUX_ADAPTER_HANDLE handle = node->AdapterHandle;
    Buffer kinds[3];
    Buffer rx;
    if (!kinds[0] || !kinds[1] || !kinds[2] || !rx) {
        HuxMaskedDebugPrint(kErrorMask, "Failed to allocate memory for received packets filters.\n");
        return HUX_NOT_ENOUGH_SPACE;
    }
    HUX_STATUS status = HUX_SUCCESS;
    for (UINT32 pass = 0; pass < 2 && status == HUX_SUCCESS; ++pass) {
        status = StartPass(node, p, settings, stop);
        if (status != HUX_SUCCESS)
            break;
        UINT8 index = 0;
        if (tunnel.vxlan) {
            status = AddVxlanPort(node, &index);
            if (status != HUX_SUCCESS) {
                (void)HuxStopAdapter(handle);
                break;
            }
        }
        for (UINT32 j = 0; j < kOffloadFrames; ++j) {
            // Of the 100 frames in a pass, 20 are of kind 1, 27 of kind 2 and 53 of kind 3. Frame
            // 15 is divisible by both 5 and 3 and counts as kind 1.
            const UINT32 kind = OffloadKind(j);
            (void)HuxSetOffloadMode(handle, kKindModes[kind]);
            SetType(p, tunnel.types[kind]);
            // The frame is built with the offload mode already set in both passes, so the builder
            // works under the same conditions. Only the mode at the time of sending differs.
            const UINT16 length = _BrevBuildPacketForOffload(node, p, nullptr, 0, nullptr, kinds[kind].get());
            if (pass == 0)
                (void)HuxSetOffloadMode(handle, 0);
            UINT32 flags = 1;
            if (_BrevSendOnePacket(node, p, HuxGetCurrentTxQueue(handle), kinds[kind].get(), length, &flags) !=
                HUX_SUCCESS) {
                HuxMaskedDebugPrint(kErrorMask, "Failed to send packet.\n");
                status = _BrevMakeCode(kNotSent);
                break;
            }
            UINT32 received = 0;
            UINT32 receive_flags = 0;
            // One receive follows each send, so the flags read here belong to the frame just sent.
            status = brev::feature::Receive(node, p, HuxGetCurrentRxQueue(handle), rx, &received, stop, &receive_flags);
            if (status == BREV_PACKET_NOT_RECEIVED) {
                HuxMaskedDebugPrint(kErrorMask, "%s", tunnel.offload_missing);
                break;
            }
            if (status != HUX_SUCCESS)
                break;
            // One flag is enough to fail this pass, while pass 0 needs both to succeed. A value of
            // 0x20 alone therefore fails either check: it is not zero here, and it is not 0x60
            // there.
            if (pass == 1 && (receive_flags & kChecksumErrors) != 0) {
                HuxMaskedDebugPrint(kErrorMask, "Tx offload failed - checksum corruption detected.\n");
                status = _BrevMakeCode(BREV_PACKET_FAILED_VALIDATION);
                break;
            }
            if (pass == 0 && (receive_flags & kChecksumErrors) != kChecksumErrors) {
                HuxMaskedDebugPrint(kErrorMask, "Rx offload failed - no checksum corruption detected.\n");
                status = _BrevMakeCode(BREV_PACKET_FAILED_VALIDATION);
                break;
            }
        }
        // These steps follow the frame loop on success and on failure, because the next pass sets
        // up the adapter again from the start.
        node->CurrentTestStatus = BREV_TEST_STATUS_IDLE;
        (void)HuxReleaseReceiveResourcesPerQueue(handle, 0);
        (void)HuxDisableRxQueue(handle, 0);
        (void)HuxSetOffloadMode(handle, 0);
        // The tunnel port is removed while the adapter is still running, and the result of the
        // removal is dropped so that the first failure remains the answer.
        if (status != HUX_SUCCESS) {
            if (tunnel.vxlan)
                (void)RemoveVxlanPort(node, index);
            (void)HuxStopAdapter(handle);
            break;
        }
        // After a pass without errors a failed removal does become the answer, and it also keeps
        // the second pass from starting.
        if (tunnel.vxlan) {
            status = RemoveVxlanPort(node, index);
            if (status != HUX_SUCCESS) {
                (void)HuxStopAdapter(handle);
                break;
            }
        }
    }
    // Each failing path above has already stopped the adapter, so only the successful end is left
    // to do it here.
    if (status == HUX_SUCCESS)
        (void)HuxStopAdapter(handle);
    if (!tunnel.vxlan)
        HuxMaskedDebugPrint(kProgressMask, "Exiting NVGRE offload test with status %d.\n", status);
    node->CurrentTestStatus = BREV_TEST_STATUS_IDLE;
    return status;
}

// Frame i of a filter test: kind 1 for multiples of 7, else kind 2 for
// multiples of 5, else the plain frame unless a multiple of 3, else kind 3.
// Answers the buffer index (3 the plain frame) and the expected queue.
UINT32 FilterFrame(UINT32 i, UINT32* queue) {
    // The order of the tests decides for shared multiples: 35 is kind 1, 15 is kind 2, 3 is kind 3
    // and 1 is plain. Over 500 frames that gives 72, 85 and 114 tunnelled frames for queue 1 and
    // 229 plain ones for queue 0, well mixed.
    UINT32 frame = 2;
    if (i % 7 == 0)
        frame = 0;
    else if (i % 5 == 0)
        frame = 1;
    else if (i % 3 != 0)
        frame = 3;
    *queue = frame == 3 ? 0 : 1;
    return frame;
}

// Builds one frame of each type in advance, then sends them in a mixed order and looks for each in
// the queue the filters should have chosen. The plain frames show that the filters do not catch
// too much. The first frame that goes astray ends the test.
HUX_STATUS TunnelFilter(const Tunnel& tunnel, BREV_ADAPTER_NODE* node, BREV_TXRX_PARAMETERS* p,
                        HUX_LINK_SETTINGS* settings, UINT32* stop) {
    if (node == nullptr || p == nullptr)
        return HUX_INVALID_PARAMETER;
    HUX_ADAPTER_HANDLE handle = node->AdapterHandle;
    Buffer frames[4];
    Buffer rx;
    if (!frames[0] || !frames[1] || !frames[2] || !frames[3] || !rx) {
        HuxMaskedDebugPrint(kErrorMask, "Failed to allocate memory for received packets filters.\n");
        return HUX_NOT_ENOUGH_SPACE;
    }
    HUX_STATUS status = BrevConfigureFiltersForTunneledPackets(node, 1, p);
    if (status != HUX_SUCCESS) {
        HuxMaskedDebugPrint(kErrorMask, "Failed to configure filters.\n");
        return status;
    }
    const UINT32 types[4] = {tunnel.types[0], tunnel.types[1], tunnel.types[2], kPlainType};
    UINT16 length = 0;
    // The plain type must stay last: length is overwritten on each turn, and the value left after
    // the loop is used for all four frames.
    for (UINT32 k = 0; k < 4; ++k) {
        SetType(p, types[k]);
        length = BrevBuildPacket(node, p, nullptr, 0, nullptr, frames[k].get());
    }
    // Every frame goes out with the plain frame's length.
    brev::feature::DescriptorTypes(node, HUX_DESC_ADVANCED);
    (void)HuxSetCurrentTxQueue(handle, 0);
    (void)HuxSetCurrentRxQueue(handle, 0);
    // The preparation answers 1 when the block's offload mode could not be
    // set.
    status = _BrevStartAdapterForTest(node, p, settings, TRUE);
    if (status != HUX_SUCCESS) {
        HuxMaskedDebugPrint(kErrorMask, "Failed to start adapter for test.\n");
        return status;
    }
    status = _BrevSetPreferredLoopbackMode(node, settings);
    if (status != HUX_SUCCESS)
        return status;
    node->CurrentTestStatus = BREV_TEST_STATUS_WAITING_FOR_LINK;
    if (_BrevPollForValidLinkState(node, stop, 0, p->IgnoreLinkStatus) != TRUE) {
        HuxMaskedDebugPrint(kErrorMask, "Failed to get link\n");
        node->CurrentTestStatus = BREV_TEST_STATUS_IDLE;
        return _BrevMakeCode(BREV_ADAPTER_HAS_NO_LINK);
    }
    // The filters are configured a second time now that the adapter is running with link. By then
    // the block carries the plain packet type left by the build loop, not the caller's format.
    status = BrevConfigureFiltersForTunneledPackets(node, 1, p);
    if (status != HUX_SUCCESS) {
        HuxMaskedDebugPrint(kErrorMask, "Failed to configure filters.\n");
        node->CurrentTestStatus = BREV_TEST_STATUS_IDLE;
        return status;
    }
    UINT8 index = 0;
    if (tunnel.vxlan) {
        status = AddVxlanPort(node, &index);
        if (status != HUX_SUCCESS) {
            node->CurrentTestStatus = BREV_TEST_STATUS_IDLE;
            return status;
        }
    }
    HuxMaskedDebugPrint(kProgressMask, "%s", tunnel.filter_start);
    node->CurrentTestStatus = BREV_TEST_STATUS_RUNNING;
    const UINT32 tx_queue = HuxGetCurrentTxQueue(handle);
    for (UINT32 i = 0; i < kFilterFrames; ++i) {
        UINT32 queue = 0;
        const UINT32 frame = FilterFrame(i, &queue);
        // The expected queue is set in the block and in the adapter and is passed to the receive
        // call below. All three must name the same queue, or a correctly steered frame would be
        // looked for in the wrong place.
        p->RxQueueNumber = static_cast<INT32>(queue);
        (void)HuxSetCurrentRxQueue(handle, queue);
        UINT32 flags = 1;
        if (_BrevSendOnePacket(node, p, tx_queue, frames[frame].get(), length, &flags) != HUX_SUCCESS) {
            HuxMaskedDebugPrint(kErrorMask, "Failed to send packet.\n");
            status = _BrevMakeCode(kNotSent);
            break;
        }
        UINT32 received = 0;
        status = brev::feature::Receive(node, p, queue, rx, &received, stop, nullptr);
        if (status == HUX_SUCCESS) {
            HuxMaskedDebugPrint(kProgressMask, "Packet received in queue %d\n", queue);
            continue;
        }
        if (status == BREV_PACKET_NOT_RECEIVED) {
            HuxMaskedDebugPrint(kErrorMask, "%s", tunnel.filter_missing);
            // A second look in queue 0 separates a frame that was not steered from one that did
            // not arrive at all. Finding it there is still a failure. For a plain frame this
            // repeats the look in the same queue.
            const HUX_STATUS second = brev::feature::Receive(node, p, 0, rx, &received, stop, nullptr);
            if (second == HUX_SUCCESS) {
                HuxMaskedDebugPrint(kErrorMask, "Received in default queue instead.\n");
                status = _BrevMakeCode(BREV_PACKET_NOT_RECEIVED);
            } else {
                status = second;
            }
        }
        // Reached only after a failure, because a received frame continues with the next turn
        // above.
        break;
    }
    (void)BrevCleanUpFiltersForTunneledPackets(node, 1, p);
    bool removed = true;
    // A failed removal becomes the answer only if the test had succeeded so far, so an earlier
    // failure is not hidden.
    if (tunnel.vxlan && RemoveVxlanPort(node, index) != HUX_SUCCESS) {
        if (status == HUX_SUCCESS)
            status = _BrevMakeCode(BREV_HW_CONFIGURATION_FAILURE);
        removed = false;
    }
    // Queue release and adapter stop follow only when the port is gone. NVGRE has no port, so it
    // always takes this branch.
    if (removed) {
        (void)HuxReleaseReceiveResourcesPerQueue(handle, 0);
        (void)HuxReleaseReceiveResourcesPerQueue(handle, 1);
        (void)HuxDisableRxQueue(handle, 0);
        (void)HuxDisableRxQueue(handle, 1);
        (void)HuxSetOffloadMode(handle, 0);
        (void)HuxStopAdapter(handle);
    }
    if (!tunnel.vxlan)
        HuxMaskedDebugPrint(kProgressMask, "Exiting NVGRE filtering test with status %d.\n", status);
    node->CurrentTestStatus = BREV_TEST_STATUS_IDLE;
    return status;
}

} // namespace

HUX_STATUS _BrevGenericTestVxlanOffload(BREV_ADAPTER_NODE* Node, BREV_TXRX_PARAMETERS* Parameters,
                                        HUX_LINK_SETTINGS* LinkSettings, UINT32* Stop) {
    return TunnelOffload(kVxlan, Node, Parameters, LinkSettings, Stop);
}

HUX_STATUS _BrevGenericTestNvgreOffload(BREV_ADAPTER_NODE* Node, BREV_TXRX_PARAMETERS* Parameters,
                                        HUX_LINK_SETTINGS* LinkSettings, UINT32* Stop) {
    return TunnelOffload(kNvgre, Node, Parameters, LinkSettings, Stop);
}

HUX_STATUS _BrevGenericTestVxlanFiltering(BREV_ADAPTER_NODE* Node, BREV_TXRX_PARAMETERS* Parameters,
                                          HUX_LINK_SETTINGS* LinkSettings, UINT32* Stop) {
    return TunnelFilter(kVxlan, Node, Parameters, LinkSettings, Stop);
}

HUX_STATUS _BrevGenericTestNvgreFiltering(BREV_ADAPTER_NODE* Node, BREV_TXRX_PARAMETERS* Parameters,
                                          HUX_LINK_SETTINGS* LinkSettings, UINT32* Stop) {
    return TunnelFilter(kNvgre, Node, Parameters, LinkSettings, Stop);
}
