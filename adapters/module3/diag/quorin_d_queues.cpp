// The 10-gigabit queue and packet-typing tests: NFS packet identification,
// in which frames to or from the NFS port must come back typed as NFS and
// other frames must not.
#include "quorin_d.h"

#include "diag/brevstatus.h"
#include "diag/engines/brevengines.h"

#include "quorin_i.h"

namespace quorin_d_queues {

// Sends frames over a loopback link and checks one type bit in each receive descriptor, first for
// a format that must set it, then for one that must leave it clear. The test entry point brings
// the adapter up, turns typing on in the filter control register and then sends and receives one
// frame at a time. ReceiveTestFrame stands between the send and the check and drops frames that
// are not the test's own. The first failure ends the test, and a common exit frees the buffers and
// stops the adapter.
constexpr UINT32 kProgress = 0x100000u;
constexpr UINT32 kErrors = 0x900000u;
constexpr HUX_STATUS kAllocationFailed = 0xC86A0002u;
constexpr UINT32 kFilterControl2 = 0x5008u;
// 0x5008 bits 8-9 = 10b: NFS typing on.
constexpr UINT32 kNfsTypingMask = 0x300u;
constexpr UINT32 kNfsTypingOn = 0x200u;
// Receive write-back, first dword: the NFS packet type.
constexpr UINT32 kNfsPacketType = 0x800u;
constexpr UINT32 kNfsFrames = 20000;
// Pass 0: NFS frames; pass 1: plain frames that must not be typed.
constexpr UINT32 kNfsPassFormats[2] = {0xFF280001u, 0xFF030001u};

// Receives on Queue until the test's own frame; answers whether one came
// and its descriptor.
bool ReceiveTestFrame(BREV_ADAPTER_NODE* Node, BREV_TXRX_PARAMETERS* Parameters, UINT32 Queue, UINT8* Buffer,
                      HUX_GENERIC_DESCRIPTOR* Descriptor) {
    // Two things end this loop: a receive status other than HUX_SUCCESS, answered with false, or a
    // frame recognised as the test's own. A foreign frame is dropped, and the next receive reuses
    // its buffer and descriptor.
    for (;;) {
        // Passed by address, so it is set back to the full buffer size on each turn and no earlier
        // frame's length can limit the next receive.
        UINT32 length = BREV_ENGINE_BUFFER_BYTES;
        UINT32 flags = 0;
        if (HuxReceiveDataAndDescriptorOnQueue(Node->AdapterHandle, Queue, Buffer, &length, &flags, Descriptor) !=
            HUX_SUCCESS)
            return false;
        if (_BrevIsPacketMyPacketOnQueue(Node, Buffer, Parameters, Queue))
            return true;
    }
}

} // namespace quorin_d_queues

// Parameters->PacketFormat is overwritten and not put back: after a success it holds the plain
// format of pass 1, after a failure that of the pass that failed.
HUX_STATUS _BrevQuorinTestNfsPacketIdentification(BREV_ADAPTER_NODE* Node, BREV_TXRX_PARAMETERS* Parameters,
                                                  HUX_LINK_SETTINGS* LinkSettings, UINT32* Stop) {
    if (Node == nullptr || Parameters == nullptr)
        return HUX_INVALID_PARAMETER;
    HUX_ADAPTER_HANDLE handle = Node->AdapterHandle;
    // The reset has to come before the setup below, because it would undo register settings such
    // as the typing bits. A caller that has prepared the adapter itself skips it with
    // DontResetAdapter.
    if (Parameters->DontResetAdapter != TRUE)
        (void)HuxResetAdapter(handle);
    (void)HuxSetRxDescriptorType(handle, HUX_DESC_ADVANCED);
    (void)HuxStartAdapter(handle);
    (void)_BrevSetPreferredLoopbackMode(Node, LinkSettings);
    (void)_BrevPollForValidLinkState(Node, Stop, 0, Parameters->IgnoreLinkStatus);
    (void)HuxReadAdapterMacAddress(handle, Node->PermanentNetAddress);
    // Read, change and write back, so that the other filter bits survive: 0x00000102 loses bits
    // 8-9 to become 0x2, then gains 0x200 and is written as 0x202.
    UINT32 control = 0;
    (void)HuxReadMacRegister32(handle, quorin_d_queues::kFilterControl2, &control);
    (void)HuxWriteMacRegister32(handle, quorin_d_queues::kFilterControl2,
                                (control & ~quorin_d_queues::kNfsTypingMask) | quorin_d_queues::kNfsTypingOn);
    (void)HuxSetTransmitUnit(handle, TRUE);
    (void)HuxSetReceiveUnit(handle, TRUE);
    auto* tx = static_cast<UINT8*>(HUX_ALLOC(BREV_ENGINE_BUFFER_BYTES));
    auto* rx = static_cast<UINT8*>(HUX_ALLOC(BREV_ENGINE_BUFFER_BYTES));
    HUX_STATUS status = HUX_SUCCESS;
    // Failure here still runs through the common exit, since the units and the adapter are already
    // started.
    if (tx == nullptr || rx == nullptr) {
        status = _BrevMakeCode(quorin_d_queues::kAllocationFailed);
    } else {
        HuxMaskedDebugPrint(quorin_d_queues::kProgress, "Starting NFS packet type identification test.\n");
        // A break below leaves the frame loop only; the status condition here is what keeps pass 1
        // from running after a failure in pass 0.
        for (UINT32 pass = 0; pass < 2 && status == HUX_SUCCESS; ++pass) {
            Parameters->PacketFormat = quorin_d_queues::kNfsPassFormats[pass];
            for (UINT32 frame = 0; frame < quorin_d_queues::kNfsFrames; ++frame) {
                const UINT16 length = _BrevBuildPacket(Node, Parameters, Node->PermanentNetAddress, 0, nullptr, tx);
                (void)_BrevSendOnePacket(Node, Parameters, HuxGetCurrentTxQueue(handle), tx, length, nullptr);
                const UINT32 queue = HuxGetCurrentRxQueue(handle);
                (void)_BrevPollForPendingRxResource(Node, queue, 200);
                // Zeroed for each frame, so a type bit from the previous frame cannot be mistaken
                // for this one's.
                HUX_GENERIC_DESCRIPTOR descriptor{};
                if (!quorin_d_queues::ReceiveTestFrame(Node, Parameters, queue, rx, &descriptor)) {
                    HuxMaskedDebugPrint(quorin_d_queues::kErrors, "No packet received in NFS test.\n");
                    status = _BrevMakeCode(BREV_PACKET_FAILED_VALIDATION);
                    break;
                }
                // The cast keeps the first dword of the write-back: 0x00000811 & 0x800 is nonzero
                // and counts as typed, 0x00000011 gives 0 and does not.
                const bool typed = (static_cast<UINT32>(descriptor.LowPart) & quorin_d_queues::kNfsPacketType) != 0;
                if (pass == 0 && !typed) {
                    HuxMaskedDebugPrint(quorin_d_queues::kErrors,
                                        "NFS packet did not set NFS packet type bit correctly.\n");
                    status = _BrevMakeCode(BREV_PACKET_FAILED_VALIDATION);
                    break;
                }
                // The reverse of the check above. Together they catch a bit stuck at either value,
                // which one pass alone would miss.
                if (pass == 1 && typed) {
                    HuxMaskedDebugPrint(quorin_d_queues::kErrors,
                                        "Non-NFS packet set NFS packet type bit incorrectly.\n");
                    status = _BrevMakeCode(BREV_PACKET_FAILED_VALIDATION);
                    break;
                }
            }
        }
        if (status == HUX_SUCCESS)
            HuxMaskedDebugPrint(quorin_d_queues::kProgress,
                                "NFS Bit was set correctly, or NFS Bit was not on during negative test case.\n");
    }
    HUX_FREE(tx);
    HUX_FREE(rx);
    (void)HuxSetTransmitUnit(handle, FALSE);
    (void)HuxSetReceiveUnit(handle, FALSE);
    (void)HuxStopAdapter(handle);
    return status;
}
