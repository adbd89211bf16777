// The 10-gigabit FCoE transmit CRC test: FCoE frames go out without their
// FC CRC and end-of-frame trailer, the adapter appends them, and the looped
// frame must carry the CRC the packet builder computed.
#include "quorin_d.h"

#include <cstring>

#include "diag/brevstatus.h"
#include "diag/engines/brevengines.h"
#include "packet/brevpacket.h"

#include "quorin_i.h"

namespace quorin_d_fcoe {

// Sends FCoE frames in loopback and compares the CRC the adapter inserted with the one computed in
// software. The entry function starts the adapter, brings up the link, allocates three buffers and
// runs two passes that differ in packet format and protocol header. Each frame is built complete
// in one buffer, copied without its trailer into a second and received into a third. The first
// failure ends both passes, and every path after the start goes through the same cleanup.
constexpr UINT32 kProgress = 0x100000u;
constexpr UINT32 kErrors = 0x900000u;
constexpr HUX_STATUS kAllocationFailed = 0xC86A0002u;
constexpr UINT32 kFcoeFrames = 1000;
constexpr UINT32 kPolls = 200;
constexpr UINT32 kTrailerBytes = 8; // FC CRC, end-of-frame byte and three reserved bytes
// The packet-context type of an FCoE frame.
constexpr UINT16 kFcoePacketType = 128;

// One pass: the packet format stored in the test parameters and the protocol header added before
// each frame is built.
struct FcoePass {
    UINT32 format;
    UINT32 header;
};
constexpr FcoePass kPasses[2] = {{0xFF170001u, BREV_HEADER_FCOE_SOF3}, {0xFF0B0001u, BREV_HEADER_FCOE}};

UINT8* Allocate() { return static_cast<UINT8*>(HUX_ALLOC(BREV_ENGINE_BUFFER_BYTES)); }

// Accepts null, so the caller can release all three buffers even when only some of the allocations
// succeeded.
void Free(UINT8* buffer) {
    if (buffer != nullptr)
        HUX_FREE(buffer);
}

// Receives on queue 0 until the test's own frame; its length, or 0 when
// none came.
UINT32 ReceiveTestFrame(BREV_ADAPTER_NODE* Node, BREV_TXRX_PARAMETERS* Parameters, UINT8* Buffer) {
    const UINT32 pending = _BrevPollForPendingRxResource(Node, 0, kPolls);
    // The pending count bounds the loop, so other traffic on the queue is skipped without waiting
    // for more; with nothing pending the result is 0 straight away.
    for (UINT32 i = 0; i < pending; ++i) {
        // Length goes in as the buffer size and comes back as the frame size, so it has to be set
        // again for each receive.
        UINT32 length = BREV_ENGINE_BUFFER_BYTES;
        UINT32 flags = 0;
        HUX_GENERIC_DESCRIPTOR descriptor{};
        if (HuxReceiveDataAndDescriptorOnQueue(Node->AdapterHandle, 0, Buffer, &length, &flags, &descriptor) !=
            HUX_SUCCESS)
            return 0;
        if (_BrevIsPacketMyPacketOnQueue(Node, Buffer, Parameters, 0))
            return length;
    }
    return 0;
}

// One frame of a pass: built, sent without its trailer, received and its
// FC CRC compared.
HUX_STATUS SendAndCheckOne(BREV_ADAPTER_NODE* Node, BREV_TXRX_PARAMETERS* Parameters, const FcoePass& pass,
                           UINT8* frame, UINT8* send, UINT8* rx) {
    HUX_ADAPTER_HANDLE handle = Node->AdapterHandle;
    (void)BrevClearProtocolInfo(Node);
    // The protocol list was cleared just before, so each frame carries this one header and not
    // those of earlier frames as well.
    BREV_PROTOCOL_HEADER* slot = BrevAddProtocol(Node, pass.header);
    if (slot != nullptr) {
        slot->Options.Bytes[0] = 0;
        slot->Options.Bytes[2] = 0;
    }
    UINT32 crc = 0;
    const UINT32 length = _BrevBuildFcoeFrame(Node, Parameters, &crc, frame);
    handle->PacketContextInfo.PacketType = kFcoePacketType;
    // The subtraction is guarded because the lengths are unsigned: a frame of 8 bytes or less
    // gives 0 instead of wrapping round. A 100-byte frame is sent as 92 bytes, and its CRC is then
    // expected at bytes 92 to 95 of the received frame.
    const UINT32 send_length = length > kTrailerBytes ? length - kTrailerBytes : 0u;
    if (send_length > BREV_ENGINE_BUFFER_BYTES)
        return _BrevMakeCode(kAllocationFailed);
    // Clears what the previous frame left, so the bytes after the shortened frame are zeros and
    // not old data.
    std::memset(send, 0, BREV_ENGINE_BUFFER_BYTES);
    std::memcpy(send, frame, send_length);
    UINT32 confirm = 1;
    (void)_BrevSendOnePacket(Node, Parameters, HuxGetCurrentTxQueue(handle), send, send_length, &confirm);
    HuxMaskedDebugPrint(kProgress, "Expected Crc = %08X\n", crc);
    const UINT32 received = ReceiveTestFrame(Node, Parameters, rx);
    if (received == 0) {
        HuxMaskedDebugPrint(kErrors, "\nNo packet received in FCoE Tx checksum offload test.\n");
        return _BrevMakeCode(BREV_PACKET_FAILED_VALIDATION);
    }
    // The CRC is compared in wire order, highest byte first: 0x12345678 becomes 12 34 56 78.
    const UINT8 expected[4] = {static_cast<UINT8>(crc >> 24), static_cast<UINT8>(crc >> 16),
                               static_cast<UINT8>(crc >> 8), static_cast<UINT8>(crc)};
    // A frame too short to hold the trailer compares as zeros.
    UINT8 found[4] = {0, 0, 0, 0};
    // Each byte is taken only if it lies inside the received length, which keeps leftovers of an
    // earlier frame in the reused buffer out of the comparison.
    for (UINT32 b = 0; b < 4; ++b)
        if (send_length + b < received)
            found[b] = rx[send_length + b];
    if (std::memcmp(found, expected, 4) == 0)
        return HUX_SUCCESS;
    HuxMaskedDebugPrint(kErrors, "\nFcoe Crc does not match.\n");
    for (UINT32 b = 0; b < 4; ++b)
        HuxMaskedDebugPrint(kErrors, "FcCrcExpected[%d]=%02X, RxBuffer[%d+%d]=%02X\n", static_cast<int>(b), expected[b],
                            static_cast<int>(send_length), static_cast<int>(b), found[b]);
    return _BrevMakeCode(BREV_PACKET_FAILED_VALIDATION);
}

} // namespace quorin_d_fcoe

HUX_STATUS _BrevQuorinTestFcoeTxCrcOffload(BREV_ADAPTER_NODE* Node, BREV_TXRX_PARAMETERS* Parameters,
                                           HUX_LINK_SETTINGS* LinkSettings, UINT32* Stop) {
    // Checked before the adapter is started, so this return needs no cleanup.
    if (Node == nullptr || Parameters == nullptr)
        return HUX_INVALID_PARAMETER;
    HUX_ADAPTER_HANDLE handle = Node->AdapterHandle;
    (void)_BrevStartAdapterForTest(Node, Parameters, LinkSettings, TRUE);
    (void)HuxSetTxDescriptorType(handle, HUX_DESC_ADVANCED);
    (void)HuxSetRxDescriptorType(handle, HUX_DESC_ADVANCED);
    (void)_BrevSetPreferredLoopbackMode(Node, LinkSettings);
    HuxMaskedDebugPrint(quorin_d_fcoe::kProgress, "LoopBack Mode in fcoe test= %d\n",
                        static_cast<int>(handle->LinkSettings.LoopbackMode));
    (void)_BrevPollForValidLinkState(Node, Stop, 0, Parameters->IgnoreLinkStatus);
    (void)HuxReadAdapterMacAddress(handle, Node->PermanentNetAddress);
    HuxMaskedDebugPrint(quorin_d_fcoe::kProgress, "Testing FCOE TX CRC offload.\n");
    UINT8* frame = quorin_d_fcoe::Allocate();
    UINT8* send = quorin_d_fcoe::Allocate();
    UINT8* rx = quorin_d_fcoe::Allocate();
    HUX_STATUS status = HUX_SUCCESS;
    // A single missing buffer skips both passes but still reaches the cleanup, because the adapter
    // is already running here.
    if (frame == nullptr || send == nullptr || rx == nullptr) {
        status = _BrevMakeCode(quorin_d_fcoe::kAllocationFailed);
    } else {
        for (const quorin_d_fcoe::FcoePass& pass : quorin_d_fcoe::kPasses) {
            // The caller's parameters are changed in place, and the format of the last pass that
            // ran is still there on return.
            Parameters->PacketFormat = pass.format;
            // Up to 1000 frames per pass, 2000 for a full run; the status in the condition stops
            // the pass at the first bad frame.
            for (UINT32 i = 0; i < quorin_d_fcoe::kFcoeFrames && status == HUX_SUCCESS; ++i)
                status = SendAndCheckOne(Node, Parameters, pass, frame, send, rx);
            if (status != HUX_SUCCESS)
                break;
        }
    }
    (void)HuxSetOffloadMode(handle, 0);
    quorin_d_fcoe::Free(frame);
    quorin_d_fcoe::Free(send);
    quorin_d_fcoe::Free(rx);
    (void)HuxStopAdapter(handle);
    return status;
}
