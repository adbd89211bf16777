// The 40-gigabit loopback engine and the tests on it: internal loopback in
// MAC, PHY, PCS and switch mode, the preconfigured loopback with its fixed
// parameter block, the external loopback over a plug at each speed, and a
// lock-step engine that sends eight frames before it receives them.
#include "zantor_d.h"

#include <cstring>

#include "diag/brevdiag.h"
#include "diag/brevstatus.h"
#include "diag/engines/brevengines.h"
#include "diag/engines/brevfamily.h"
#include "os/hwbus_i.h"
#include "packet/brevpacket.h"

#include "core/huxstatus.h"
#include "zantor_i.h"

namespace zantor_d_loopback {
namespace {

constexpr UINT32 kEntry = 0x10000u;
constexpr UINT32 kProgress = 0x100000u;
constexpr UINT32 kErrors = 0x900000u;
constexpr HUX_STATUS kNoPacketsTransferred = 0xC86B701Cu;
constexpr HUX_STATUS kNoLink = 0xC86A2008u;
constexpr HUX_STATUS kVlanValidationFailed = 0x486B7020u;
// Both the number of frames in one pass and the divisor that turns a frame count into the pass
// limit.
constexpr UINT64 kFramesPerPass = 5000;
constexpr UINT8 kBroadcast[6] = {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
constexpr UINT32 kBatch = 8;
constexpr UINT32 kBatchBufferBytes = 16384;
// A frame is given up as missing after 500 waits of 200 polls each, 100,000 polls in all.
constexpr UINT32 kBatchWaitPolls = 200, kBatchWaits = 500;

// Turns a single speed flag into megabits per second, such as 0x80 into 10000. The match is exact,
// so a combination such as 0xA0 gives 0, as does an unknown flag.
UINT32 SpeedLabel(UINT32 Flag) {
    switch (Flag) {
    case 0x200:
        return 40000;
    case 0x4000:
        return 100000;
    case 0x2000:
        return 50000;
    case 0x1000:
        return 25000;
    case 0x80:
        return 10000;
    case 0x20:
        return 1000;
    case 0x4:
    case 0x8:
        return 100;
    default:
        return 0;
    }
}

// The device identifier of the node's PCI location (0 when it cannot be
// read).
UINT16 LocationDeviceId(BREV_ADAPTER_NODE* Node) {
    HUX_DEVICE device{};
    // The 0 matches no device the callers ask for, so a failed query is treated like an ordinary
    // device.
    if (HuxGetDeviceInformation(&Node->DeviceLocation, &device) != HUX_SUCCESS)
        return 0;
    return device.DeviceId;
}

// Frees its buffers when the lock-step engine returns, from whatever point. The null start values
// let the destructor run after a partly failed allocation, and the object must not be copied,
// because two owners would free the same memory.
struct BatchBuffers {
    UINT8* tx[kBatch] = {};
    UINT8* rx[kBatch] = {};
    UINT16 length[kBatch] = {};
    bool ready() const {
        for (UINT32 k = 0; k < kBatch; ++k)
            if (tx[k] == nullptr || rx[k] == nullptr)
                return false;
        return true;
    }
    ~BatchBuffers() {
        for (UINT32 k = 0; k < kBatch; ++k) {
            if (tx[k] != nullptr)
                HUX_FREE(tx[k]);
            if (rx[k] != nullptr)
                HUX_FREE(rx[k]);
        }
    }
};

} // namespace
} // namespace zantor_d_loopback

// Gives 3 below 20,000 frames and the number of 5,000-frame passes from there on: 19,999 gives 3,
// 20,000 gives 4 and 50,000 gives 10. The switch lies where the quotient reaches 4, so the limit
// does not drop as the count grows.
UINT64 _BrevZantorLoopbackPassLimit(UINT64 PacketsToSend) {
    return PacketsToSend > 19999 ? PacketsToSend / zantor_d_loopback::kFramesPerPass : 3;
}

// Runs the generic lock-step test and, when a frame went missing, restarts the adapter and tries
// again up to the pass limit. Success, a different error or a stop request ends the run at once
// with the status of that pass.
HUX_STATUS _BrevZantorLoopback(BREV_ADAPTER_NODE* Node, BREV_TXRX_PARAMETERS* Parameters,
                               HUX_LINK_SETTINGS* LinkSettings, UINT16 DataLength, UINT8* Data, UINT32* Stop) {
    namespace local = zantor_d_loopback;
    HUX_ADAPTER_HANDLE handle = Node->AdapterHandle;
    BREV_TXRX_PARAMETERS* p = Parameters;
    // Has to be taken before PacketsToSend is overwritten below: computed from the 5,000 set
    // there, the limit would be 3 whatever the caller asked for.
    const UINT64 limit = _BrevZantorLoopbackPassLimit(p->PacketsToSend);
    HuxMaskedDebugPrint(local::kEntry, "Entering %s\n", "_BrevZantorLoopback");
    (void)HuxReadAdapterMacAddress(handle, Node->PermanentNetAddress);
    // The caller's block runs the passes: broadcast frames, no passing over
    // a missing one, 5,000 frames a pass.
    p->AcceptBroadcastPackets = TRUE;
    p->ContinueOnMissingPacket = FALSE;
    p->PacketsToSend = local::kFramesPerPass;
    UINT8 destination[6];
    memcpy(destination, local::kBroadcast, 6);
    // Switch mode replaces the broadcast address with the adapter's own, so the address must have
    // been read into the node before this point. The link is ignored as well, because the frames
    // do not have to leave the adapter.
    if (LinkSettings != nullptr && LinkSettings->LoopbackMode == HUX_LOOPBACK_MODE_SWITCH) {
        memcpy(destination, Node->PermanentNetAddress, 6);
        p->IgnoreLinkStatus = TRUE;
    }
    (void)_BrevStartAdapterForTest(Node, p, LinkSettings, TRUE);

    HUX_STATUS status = HUX_SUCCESS;
    UINT64 passes = 0;
    do {
        // Taken before each pass, so that the frames of this pass alone can be told from those
        // counted earlier.
        const UINT64 sent_before = Node->DiagsStats.PacketsSent;
        status = _BrevGenericTestTransmitAndReceiveLockStep(Node, p, destination, DataLength, Data, Stop);
        // Only a missing frame is worth another pass. Everything else leaves the loop here with
        // its status unchanged.
        if (status != BREV_PACKET_NOT_RECEIVED || BrevStopped(Stop))
            break;
        // A pass that sent one frame or none before the loss made no real progress, so the run
        // ends instead of restarting the adapter again and again.
        if (Node->DiagsStats.PacketsSent - sent_before <= 1)
            break;
        if (p->StopOnHwStatError) {
            const UINT32 errors = HuxGetHwStatFailures(handle);
            HuxMaskedDebugPrint(local::kProgress, "Errors: %d\n", errors);
            // The threshold itself is still accepted: with a threshold of 5, five errors go on and
            // six end the run. The status remains the missing-frame error of the pass.
            if (errors > p->HwStatErrorThreshold) {
                HuxMaskedDebugPrint(local::kErrors, "  Returning error due to HW errors (CRC or Alignment errors)\n");
                break;
            }
        }
        HuxMaskedDebugPrint(local::kProgress, "  Resetting and continuing. Packets Sent: %d\n",
                            static_cast<UINT32>(Node->DiagsStats.PacketsSent));
        (void)_BrevStartAdapterForTest(Node, p, LinkSettings, TRUE);
        HUX_LINK_STATE state{};
        state.Size = sizeof(state);
        (void)HuxGetLinkState(handle, &state);
        ++passes;
        // Takes the lost frames out of the sent count. After 1,000 sent and 999 received, the next
        // pass starts with both counters at 999, so an old loss is not counted again.
        Node->DiagsStats.PacketsSent = Node->DiagsStats.PacketsReceived;
        // With a limit of 3 the first three losses each allow another pass, and the fourth ends
        // the run with the missing-frame status.
        if (passes > limit) {
            HuxMaskedDebugPrint(local::kErrors, "  Too many times a packet was expected and not received.\n");
            break;
        }
    } while (Node->DiagsStats.PacketsSent < p->PacketsToSend);

    (void)HuxSetTransmitUnit(handle, FALSE);
    (void)HuxSetReceiveUnit(handle, FALSE);
    // A success with nothing sent would prove nothing, so it is turned into an error. A status
    // that is already a failure is kept.
    if (status == HUX_SUCCESS && Node->DiagsStats.PacketsSent == 0) {
        HuxMaskedDebugPrint(local::kErrors, "  Zero packets sent\n");
        status = _BrevMakeCode(local::kNoPacketsTransferred);
    }
    return status;
}

HUX_STATUS _BrevZantorTestLoopback(BREV_ADAPTER_NODE* Node, BREV_TXRX_PARAMETERS* Parameters,
                                   HUX_LINK_SETTINGS* LinkSettings, UINT16 DataLength, UINT8* Data, UINT32* Stop,
                                   UINT32 LoopbackMode) {
    HuxMaskedDebugPrint(zantor_d_loopback::kEntry, "Entering %s\n", "_BrevZantorTestLoopback");
    return _BrevRunLoopbackTest(Node, Parameters, LinkSettings, DataLength, Data, Stop, LoopbackMode,
                                _BrevZantorLoopback);
}

HUX_STATUS _BrevZantorTestMacLoopback(BREV_ADAPTER_NODE* Node, BREV_TXRX_PARAMETERS* Parameters,
                                      HUX_LINK_SETTINGS* LinkSettings, UINT16 DataLength, UINT8* Data, UINT32* Stop) {
    // MAC loopback turns the frames round inside the MAC, so neither the PHY nor a cable takes
    // part in the result.
    return _BrevZantorTestLoopback(Node, Parameters, LinkSettings, DataLength, Data, Stop, HUX_LOOPBACK_MODE_MAC);
}

HUX_STATUS _BrevZantorTestPhyLoopback(BREV_ADAPTER_NODE* Node, BREV_TXRX_PARAMETERS* Parameters,
                                      HUX_LINK_SETTINGS* LinkSettings, UINT16 DataLength, UINT8* Data, UINT32* Stop) {
    return _BrevZantorTestLoopback(Node, Parameters, LinkSettings, DataLength, Data, Stop, HUX_LOOPBACK_MODE_PHY);
}

// The module has no transceiver mode: the transceiver test runs the PHY
// loopback.
HUX_STATUS _BrevZantorTestTransceiverLoopback(BREV_ADAPTER_NODE* Node, BREV_TXRX_PARAMETERS* Parameters,
                                              HUX_LINK_SETTINGS* LinkSettings, UINT16 DataLength, UINT8* Data,
                                              UINT32* Stop) {
    return _BrevZantorTestLoopback(Node, Parameters, LinkSettings, DataLength, Data, Stop, HUX_LOOPBACK_MODE_PHY);
}

HUX_STATUS _BrevZantorTestPcsPhyLoopback(BREV_ADAPTER_NODE* Node, BREV_TXRX_PARAMETERS* Parameters,
                                         HUX_LINK_SETTINGS* LinkSettings, UINT16 DataLength, UINT8* Data,
                                         UINT32* Stop) {
    return _BrevZantorTestLoopback(Node, Parameters, LinkSettings, DataLength, Data, Stop, HUX_LOOPBACK_MODE_PCS);
}

HUX_STATUS _BrevZantorTestVsiLoopback(BREV_ADAPTER_NODE* Node, BREV_TXRX_PARAMETERS* Parameters,
                                      HUX_LINK_SETTINGS* LinkSettings, UINT16 DataLength, UINT8* Data, UINT32* Stop) {
    return _BrevZantorTestLoopback(Node, Parameters, LinkSettings, DataLength, Data, Stop, HUX_LOOPBACK_MODE_SWITCH);
}

HUX_STATUS _BrevZantorPerformPreconfiguredLoopbackTest(BREV_ADAPTER_NODE* Node, UINT32 PhyLoopback, BOOLEAN Extended,
                                                       UINT32* Stop) {
    // The PHY loopback on any media (the module offers no transceiver mode);
    // the extended test is the framework's TSO test.
    static constexpr brev::family::PreconfiguredHooks kHooks = {
        .EntryMask = zantor_d_loopback::kEntry,
        .Entry = "Entering _BrevZantorPerformPreconfiguredLoopbackTest\n",
        .Adjust = brev::family::WideFrames,
        .ExtendedIsTso = true,
        .Announce = true,
        .Link = brev::family::Restore::SavedNoLoopback,
        .ClearResetDelay = true,
    };
    // The shared routine takes two yes-or-no choices, so the caller's numbers are reduced to
    // booleans here: PhyLoopback only when it equals 1, Extended when it is not 0.
    return brev::family::PreconfiguredLoopback(Node, kHooks, PhyLoopback == 1, Extended != FALSE, Stop);
}

HUX_STATUS _BrevZantorPreconfiguredLoopbackTest(BREV_ADAPTER_NODE* Node, UINT32 PhyLoopback, UINT32* Stop) {
    return _BrevZantorPerformPreconfiguredLoopbackTest(Node, PhyLoopback, FALSE, Stop);
}

HUX_STATUS _BrevZantorPreconfiguredExtendedLoopbackTest(BREV_ADAPTER_NODE* Node, UINT32 PhyLoopback, UINT32* Stop) {
    return _BrevZantorPerformPreconfiguredLoopbackTest(Node, PhyLoopback, TRUE, Stop);
}

namespace zantor_d_loopback {
namespace {

// Broadcast frames accepted; the 0x1589 device runs without looking at its
// link.
void ExternalBlock(BREV_ADAPTER_NODE* Node, BREV_TXRX_PARAMETERS* Block) {
    // Used as the Adjust hook of the external loopback. It changes only these fields of the block
    // and leaves the rest as the shared routine prepared it.
    Block->AcceptBroadcastPackets = TRUE;
    if (LocationDeviceId(Node) == 0x1589)
        Block->IgnoreLinkStatus = TRUE;
}

} // namespace
} // namespace zantor_d_loopback

// Runs the external loopback at one speed. It builds the link settings for that speed and leaves
// the sending, receiving and restoring to the shared ExternalLoopbackAtSpeed.
HUX_STATUS _BrevZantorPerformExternalLoopback(BREV_ADAPTER_NODE* Node, UINT32 SpeedFlag, UINT32 Count, CHAR* Text,
                                              UINT32* Stop) {
    // The frames go to the broadcast address; the link goes back without
    // loopback.
    static constexpr brev::family::ExternalHooks kHooks = {
        .Adjust = zantor_d_loopback::ExternalBlock,
        .Broadcast = true,
        .RestoreNoLoopback = true,
    };
    // Zeroed first, so that fields not set below have a defined value.
    HUX_LINK_SETTINGS attempt{};
    attempt.Size = 32;
    attempt.AutoNegEnabled = TRUE;
    // Autonegotiation is on but offers one speed only: with 0x20 the link can come up at 1 Gb/s or
    // not at all, so a pass cannot come from a different speed.
    attempt.AutoNegAdvertisedSpeedDuplex = SpeedFlag;
    attempt.LoopbackMode = HUX_LOOPBACK_MODE_EXTERNAL;
    return brev::family::ExternalLoopbackAtSpeed(Node, kHooks, zantor_d_loopback::SpeedLabel(SpeedFlag), attempt, Count,
                                                 Text, Stop);
}

// Runs the speeds that the device supports and the caller gave a count for, from 100 Mb/s upwards,
// and stops at the first failure. The result is that of the last speed run.
HUX_STATUS _BrevZantorExternalLoopbackTest(BREV_ADAPTER_NODE* Node, void* Counts, UINT8* Text, UINT32* Stop) {
    namespace local = zantor_d_loopback;
    HuxMaskedDebugPrint(local::kEntry, "Entering %s\n", "_BrevZantorExternalLoopbackTest");
    HUX_SPEED_DUPLEX capabilities = 0;
    (void)HuxGetLinkCapabilities(Node->AdapterHandle, &capabilities);
    HUX_DEVICE device{};
    const HUX_STATUS info = HuxGetDeviceInformation(&Node->DeviceLocation, &device);
    if (info != HUX_SUCCESS)
        HuxMaskedDebugPrint(local::kErrors, "ExternalLoopback test error: %s\n", HuxGetStatusCodeDescription(info));
    // Replaces the reported capabilities, so on this device only the 10 Gb/s run is left and only
    // word 4 of the counts matters.
    if (device.DeviceId == 0x1589)
        capabilities = 0x80;
    if (Counts == nullptr)
        return HUX_INVALID_PARAMETER;
    UINT32 counts[6];
    // Copies 24 bytes, so Counts must point to six full words even though only four are used. The
    // copy also avoids any demand on the alignment of the untyped pointer.
    memcpy(counts, Counts, sizeof(counts));
    // Words 0 and 3 are not looked at: a block with counts only there is refused like an empty
    // one.
    if (counts[1] == 0 && counts[2] == 0 && counts[4] == 0 && counts[5] == 0) {
        HuxMaskedDebugPrint(0x810000u, "Incorrect number of packets set for all supported speeds");
        return HUX_INVALID_PARAMETER;
    }
    // The text is optional. It is emptied once before the first speed, so text from an earlier
    // call does not remain when no speed is run.
    CHAR* text = reinterpret_cast<CHAR*>(Text);
    if (text != nullptr)
        text[0] = '\0';
    // Pairs a speed flag with the index of its count, as the two do not follow from each other:
    // 0x80 uses word 4, not 3.
    struct Run {
        UINT32 Flag;
        UINT32 CountWord;
    };
    constexpr Run kRuns[] = {{0x8, 1}, {0x20, 2}, {0x80, 4}, {0x200, 5}};
    // Remains the answer when no speed qualifies, for example when the only count given is for 100
    // Mb/s and the device lacks the 0x8 capability.
    HUX_STATUS status = HUX_INVALID_PARAMETER;
    for (const Run& run : kRuns) {
        if ((capabilities & run.Flag) == 0 || counts[run.CountWord] == 0)
            continue;
        status = _BrevZantorPerformExternalLoopback(Node, run.Flag, counts[run.CountWord], text, Stop);
        // A failed speed ends the test, so its status is not overwritten by a later speed that
        // passes.
        if (status != HUX_SUCCESS)
            break;
    }
    if (status == HUX_SUCCESS) {
        HuxMaskedDebugPrint(local::kProgress, "ExternalLoopback test - successful.\n");
        return HUX_SUCCESS;
    }
    HuxMaskedDebugPrint(local::kErrors, "ExternalLoopback test error: %s\n", HuxGetStatusCodeDescription(status));
    return status;
}

// Builds and sends eight frames, then receives them in the same order and compares frame k with
// the one sent as k. It goes on until a limit is reached, a stop is requested or a step fails. A
// frame out of order counts as corrupted when verification is on.
HUX_STATUS _BrevZantorTestTransmitAndReceiveLockStep(BREV_ADAPTER_NODE* Node, BREV_TXRX_PARAMETERS* Parameters,
                                                     UINT8* Source, UINT16 DataLength, UINT8* Data, UINT32* Stop) {
    namespace local = zantor_d_loopback;
    // Comes before the null checks below and so needs its own; null pointers fall through to them
    // and are answered there.
    if (Node != nullptr && Parameters != nullptr && _BrevCheckIfTxOffloadIsRequired(Node, Parameters) == TRUE)
        return _BrevGenericTestTransmitAndReceiveLockStepWithTxOffload(Node, Parameters, Source, DataLength, Data,
                                                                       Stop);
    if (Parameters == nullptr)
        return HUX_INVALID_PARAMETER;
    BREV_TXRX_PARAMETERS* p = Parameters;
    BrevDebugPrintTxrxParametersStructure(p);
    HuxMaskedDebugPrint(local::kProgress, "Entering _BrevZantorTestTransmitAndReceiveLockStep\n");
    HuxMaskedDebugPrint(local::kProgress, "This routine performs tx/rx in lock-step. This means\n");
    HuxMaskedDebugPrint(local::kProgress, "we TX one packet, poll for write-back to show packet is transmitted,\n");
    HuxMaskedDebugPrint(local::kProgress, "we poll hardware for a packet to receive, and we receive the packet\n");
    HuxMaskedDebugPrint(local::kProgress, "Then we byte compare the sent to the received packet.\n");
    // The parameter block has already been checked, so only the node and its handle are left.
    // Nothing is allocated yet, and the return has nothing to free.
    if (Node == nullptr || Node->AdapterHandle == nullptr) {
        HuxMaskedDebugPrint(local::kErrors, "Invalid adapter node so test cannot be run\n");
        return HUX_INVALID_PARAMETER;
    }
    HUX_ADAPTER_HANDLE handle = Node->AdapterHandle;
    // Allocated once and reused for every batch; a frame's transmit buffer must stay unchanged
    // until that frame has been compared.
    local::BatchBuffers buffers;
    for (UINT32 k = 0; k < local::kBatch; ++k) {
        buffers.tx[k] = static_cast<UINT8*>(HUX_ALLOC(local::kBatchBufferBytes));
        buffers.rx[k] = static_cast<UINT8*>(HUX_ALLOC(local::kBatchBufferBytes));
    }
    if (!buffers.ready())
        return HUX_NOT_ENOUGH_SPACE;

    // The answer when a stop request is already set before the first batch: nothing was received,
    // so it is not a success.
    HUX_STATUS status = _BrevMakeCode(BREV_PACKET_NOT_RECEIVED);
    // The node's counter may hold frames of earlier runs, so the send limit is measured from here.
    // With 300 already counted and a limit of 16, the run ends once the counter reaches 316.
    const UINT64 start = Node->DiagsStats.PacketsSent;
    // Runs on over all batches, so the setup calls for IPsec and tuples get a new number for each
    // frame: 0 to 7 in the first batch, 8 to 15 in the second.
    UINT32 builds = 0;
    // A break leaves only the inner loop it stands in. This flag carries a failure to the receive
    // loop, which then does not start, and on to the outer loop.
    bool done = false;
    while (!done && !BrevStopped(Stop)) {
        // Checked before every batch, so a link lost during the run ends the test with the no-link
        // code and not with a missing frame.
        if (_BrevPollForValidLinkState(Node, Stop, 0, p->IgnoreLinkStatus) != TRUE) {
            HuxMaskedDebugPrint(local::kErrors, "Quitting because no valid link or loopback state.\n");
            status = local::kNoLink;
            break;
        }
        _BrevDetermineAndRunTxRxCallback(Node);
        // Eight frames built and sent, then taken back one by one.
        UINT32 vlan_flag[local::kBatch] = {};
        for (UINT32 k = 0; k < local::kBatch; ++k) {
            (void)_BrevSetIpSec(Node, p, builds);
            (void)_BrevSetTuplePacket(Node, p, builds);
            // The length is kept for each frame, because both the send and the later comparison
            // need it.
            buffers.length[k] = _BrevBuildPacket(Node, p, Source, DataLength, Data, buffers.tx[k]);
            ++builds;
        }
        (void)_BrevSetTxRxQueue(Node, p, TRUE);
        // Read only after _BrevSetTxRxQueue has made its choice; read earlier, they could name the
        // previous batch's queues. Both then stay fixed for the whole batch.
        const UINT32 tx_queue = HuxGetCurrentTxQueue(handle);
        const UINT32 rx_queue = HuxGetCurrentRxQueue(handle);
        for (UINT32 k = 0; k < local::kBatch; ++k) {
            UINT32 flags = 1;
            UINT32 vlan_id = 0;
            (void)_BrevSetVlanTxFlag(Node, p, &flags, &vlan_id);
            // Remembered until the frame comes back, because a failed comparison is reported as a
            // VLAN error when this is not 0.
            vlan_flag[k] = vlan_id;
            const HUX_STATUS sent = _BrevSendOnePacket(Node, p, tx_queue, buffers.tx[k], buffers.length[k], &flags);
            if (sent != HUX_SUCCESS) {
                HuxMaskedDebugPrint(local::kErrors, "HuxTransmitDataAndConfirm on queue %d failed code %08x, %s\n",
                                    tx_queue, sent, _BrevStatusText(sent));
                status = sent;
                // Frames of this batch that were already sent are not collected: the receive loop
                // is skipped and the run ends with the send error.
                done = true;
                break;
            }
        }
        for (UINT32 k = 0; !done && k < local::kBatch; ++k) {
            _BrevDetermineAndRunTxRxCallback(Node);
            bool pending = false;
            // Leaves as soon as a frame is pending, so the full count of waits is spent only on a
            // frame that does not arrive.
            for (UINT32 wait = 0; wait < local::kBatchWaits && !pending; ++wait) {
                pending = _BrevPollForPendingRxResource(Node, rx_queue, local::kBatchWaitPolls) != 0;
                if (!pending)
                    HuxMaskedDebugPrint(local::kProgress, "RxResources = 0, timed out retry %d of %d\n", wait,
                                        local::kBatchWaits);
            }
            // Holds the room on the way in and the received length on return, so it has to be set
            // again for each frame.
            UINT32 received = local::kBatchBufferBytes;
            UINT32 flags = 0;
            // With nothing pending the receive call is skipped by the || and the frame is treated
            // as missing, the same as when the call itself fails.
            if (!pending || HuxReceiveDataOnQueue(handle, rx_queue, buffers.rx[k], &received, &flags) != HUX_SUCCESS) {
                HuxMaskedDebugPrint(local::kProgress, "Expected packet is not received. No data corruption "
                                                      "occurred, but packet is missing\n");
                HuxMaskedDebugPrint(local::kProgress, "Expected packet not received, total rx packets so far: %d\n",
                                    static_cast<UINT32>(Node->DiagsStats.PacketsReceived));
                status = _BrevMakeCode(BREV_PACKET_NOT_RECEIVED);
                done = true;
                break;
            }
            ++Node->DiagsStats.PacketsReceived;
            // Without VerifyReceiveData a frame passes by arriving at all. With it, the frame is
            // checked against the one sent at the same place in the batch, to the extent
            // PacketVerifyPercentage asks for.
            if (p->VerifyReceiveData == TRUE &&
                _BrevFastCheckPacketData(Node, buffers.rx[k], received, buffers.tx[k], buffers.length[k],
                                         p->PacketVerifyPercentage) != TRUE) {
                HuxMaskedDebugPrint(local::kProgress, "Corrupted packet #%d or it wasnt ours we sent, MyPacket = %d\n",
                                    static_cast<UINT32>(Node->DiagsStats.PacketsReceived), k);
                HuxMaskedDebugPrint(local::kProgress, "Breaking due to corrupted packet\n");
                status =
                    _BrevMakeCode(vlan_flag[k] != 0 ? local::kVlanValidationFailed : BREV_PACKET_FAILED_VALIDATION);
                done = true;
                break;
            }
            // Replaces the missing-frame start value after the first good frame. A later failure
            // sets the status again before it leaves the loop.
            status = HUX_SUCCESS;
        }
        if (done)
            break;
        // Limits are looked at only after a complete batch: a PacketsToReceive of 10 is met at 16
        // when counting starts from 0. Both 0 and BREV_NO_PACKET_LIMIT mean no limit, and with
        // neither limit set the run lasts until a stop or a failure.
        if (p->PacketsToReceive != 0 && p->PacketsToReceive != BREV_NO_PACKET_LIMIT &&
            Node->DiagsStats.PacketsReceived >= p->PacketsToReceive) {
            HuxMaskedDebugPrint(local::kProgress, "RxDone - PacketsSent = %d/%d\n",
                                static_cast<UINT32>(Node->DiagsStats.PacketsReceived),
                                static_cast<UINT32>(p->PacketsToReceive));
            break;
        }
        if (p->PacketsToSend != 0 && p->PacketsToSend != BREV_NO_PACKET_LIMIT &&
            Node->DiagsStats.PacketsSent - start >= p->PacketsToSend)
            break;
    }
    // Each way out of the batch loop leads here, so the counters are printed for failed and
    // stopped runs too.
    const BREV_DIAGS_STATS& s = Node->DiagsStats;
    HuxMaskedDebugPrint(local::kProgress, "_BrevZantorTransmitAndReceiveLockStep Finish stats:\n");
    HuxMaskedDebugPrint(local::kProgress, "   PacketsSent: %d\n", static_cast<UINT32>(s.PacketsSent));
    HuxMaskedDebugPrint(local::kProgress, "   PacketsReceived: %d\n", static_cast<UINT32>(s.PacketsReceived));
    HuxMaskedDebugPrint(local::kProgress, "   PacketsToSend: %d\n", static_cast<UINT32>(p->PacketsToSend));
    HuxMaskedDebugPrint(local::kProgress, "   Verification Success: %d\n", static_cast<UINT32>(s.DataVerifySuccesses));
    HuxMaskedDebugPrint(local::kProgress, "   Verification Errors: %d\n", static_cast<UINT32>(s.DataVerifyFailures));
    HuxMaskedDebugPrint(local::kProgress, "   Returning code 0x%08x - %s\n", status, _BrevStatusText(status));
    return status;
}
