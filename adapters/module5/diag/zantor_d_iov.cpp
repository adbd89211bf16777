// The 40-gigabit family's virtual-function tests: the mailbox between the
// physical function and virtual function 0 both ways, and frames switched
// from one virtual function to another in MAC loopback.
#include "zantor_d.h"

#include <cstring>

#include "core/device_priv_i.h"
#include "diag/brevdiag.h"
#include "diag/brevstatus.h"
#include "diag/engines/brevengines.h"
#include "packet/brevpacket.h"

#include "zantor_i.h"

namespace zantor_d_iov {
namespace {

constexpr UINT32 kErrors = 0x100000u;
constexpr HUX_STATUS kIovTestFailed = 0xC86B8031u;
constexpr HUX_STATUS kNotImplemented = 0xC86A0003u;
constexpr UINT32 kVfInitFlags = 0xFF000000u;
// The ten values all differ, so a shifted, reordered or shortened message does not compare equal.
constexpr UINT8 kMessage[10] = {1, 2, 3, 5, 8, 13, 21, 34, 55, 89};
// Also the size of the arrays in Frames and the exact number of frames the receiving queue must
// report.
constexpr UINT32 kFrames = 8;
constexpr UINT32 kBufferBytes = 16384;
// The first byte, 0xAB, has its lowest bit set, which makes this a group address and not the
// address of a single station.
constexpr UINT8 kDestination[6] = {0xAB, 0xCD, 0xEF, 0xAB, 0xCD, 0xEF};
constexpr UINT8 kPayload[8] = {1, 1, 2, 3, 5, 8, 13, 21};

// Prints the text and returns the finished code, so a failing step is a single return statement.
// The text is passed as an argument to "%s", so a percent sign in it would not be read as a
// format.
HUX_STATUS Fail(const char* Text) {
    HuxMaskedDebugPrint(kErrors, "%s", Text);
    return _BrevMakeCode(kIovTestFailed);
}

// Releases the virtual adapter when it is open; false when the release
// failed.
bool Release(HUX_VF_ADAPTER_HANDLE& Vf) {
    // A null handle counts as released, which lets the callers call this after a failed open or a
    // second time without a test of their own.
    if (Vf == nullptr)
        return true;
    const bool released = _HuxVfReleaseAdapter(Vf) == HUX_SUCCESS;
    // Cleared even when the release failed, so the same handle is not released twice.
    Vf = nullptr;
    return released;
}

// Sends the message from the virtual to the physical function and then back the other way,
// stopping at the first step that fails. It neither opens nor releases an adapter: both handles
// stay with the caller.
HUX_STATUS Mailbox(HUX_ADAPTER_HANDLE Pf, HUX_VF_ADAPTER_HANDLE Vf) {
    UINT8 message[10];
    memcpy(message, kMessage, sizeof(message));
    UINT8 buffer[64] = {};
    // Holds the room of the buffer on the way in and the length of the message on return, which
    // must be exactly 10.
    UINT16 length = sizeof(buffer);
    if (_HuxVfSendMessageToPf(Vf, message, sizeof(message)) != HUX_SUCCESS)
        return Fail("_BrevZantorTestIovMailbox: failed to send message from VF to PF");
    if (_HuxVfReceiveMessageFromVf(Pf, buffer, &length) != HUX_SUCCESS)
        return Fail("_BrevZantorTestIovMailbox: PF failed to receive message from VF");
    if (length != sizeof(message) || memcmp(buffer, message, sizeof(message)) != 0)
        return Fail("_BrevZantorTestIovMailbox: Incorrect message received from VF");
    // Without this the first message would still be in the buffer, and a second receive that
    // stored nothing could pass the comparison.
    memset(buffer, 0, sizeof(buffer));
    // The first receive left 10 here; the full room of 64 has to be given again for the second
    // one.
    length = sizeof(buffer);
    // The 0 is the virtual function's number and has to match the one _BrevZantorTestIovMailbox
    // opened.
    if (_HuxVfSendMessageToVf(Pf, 0, message, sizeof(message)) != HUX_SUCCESS)
        return Fail("_BrevZantorTestIovMailbox: failed to send message from PF to VF");
    if (_HuxVfReceiveMessageFromPf(Vf, buffer, &length) != HUX_SUCCESS)
        return Fail("_BrevZantorTestIovMailbox: VF failed to receive message from PF");
    if (length != sizeof(message) || memcmp(buffer, message, sizeof(message)) != 0)
        return Fail("_BrevZantorTestIovMailbox: Incorrect message received from PF");
    return HUX_SUCCESS;
}

// Owns the sixteen buffers of one run: the destructor frees them on every return from Switched.
// The pointers start as null, so a partly failed allocation is cleaned up too. A copy of this
// struct would free the same buffers twice.
struct Frames {
    UINT8* tx[kFrames] = {};
    UINT8* rx[kFrames] = {};
    UINT16 length[kFrames] = {};
    bool ready() const {
        for (UINT32 k = 0; k < kFrames; ++k)
            if (tx[k] == nullptr || rx[k] == nullptr)
                return false;
        return true;
    }
    ~Frames() {
        for (UINT32 k = 0; k < kFrames; ++k) {
            if (tx[k] != nullptr)
                HUX_FREE(tx[k]);
            if (rx[k] != nullptr)
                HUX_FREE(rx[k]);
        }
    }
};

// Sends on the first function's transmit queue and receives on the second function's receive
// queue, both through the physical function's handle. Frames can thus arrive only if they are
// switched from one queue to the other.
HUX_STATUS Switched(BREV_ADAPTER_NODE* Node, HUX_VF_ADAPTER_HANDLE First, HUX_VF_ADAPTER_HANDLE Second) {
    HUX_ADAPTER_HANDLE pf = Node->AdapterHandle;
    UINT32 tx_queue = 0, rx_queue = 0;
    (void)_HuxVfGetCurrentTxQueue(First, &tx_queue);
    (void)_HuxVfGetCurrentRxQueue(Second, &rx_queue);
    // Equal numbers would mean that the frames leave and return on one queue pair, which would
    // show nothing about switching between two functions.
    if (tx_queue == rx_queue)
        return Fail("_BrevZantorTestVfToVfCommunication: Transmit and receive queues belong to the same QP!\n");
    Frames frames;
    for (UINT32 k = 0; k < kFrames; ++k) {
        frames.tx[k] = static_cast<UINT8*>(HUX_ALLOC(kBufferBytes));
        frames.rx[k] = static_cast<UINT8*>(HUX_ALLOC(kBufferBytes));
    }
    if (!frames.ready())
        return HUX_NOT_ENOUGH_SPACE;
    BREV_TXRX_PARAMETERS block{};
    block.PacketSize = 128;
    block.PacketFormat = 0xFF020000u;
    for (UINT32 k = 0; k < kFrames; ++k)
        frames.length[k] = _BrevBuildPacket(Node, &block, kDestination, sizeof(kPayload), kPayload, frames.tx[k]);
    for (UINT32 k = 0; k < kFrames; ++k) {
        // Set anew for each frame, because the call gets its address and could change it.
        UINT32 flags = 1;
        if (HuxTransmitDataOnQueue(pf, tx_queue, frames.tx[k], frames.length[k], &flags) != HUX_SUCCESS) {
            HuxMaskedDebugPrint(kErrors, "_BrevZantorTestVfToVfCommunication: Failed to send packet #%u using TQ:%u", k,
                                tx_queue);
            // The failed send is not returned from here but shows up in the count below: if three
            // of the eight frames went out, at most three are pending and the test fails.
            break;
        }
    }
    const UINT32 pending = _BrevPollForPendingRxResource(Node, rx_queue, 200);
    // No frame at all has its own code, packet not received; a wrong number of frames gives the
    // general virtual-function failure.
    if (pending == 0) {
        HuxMaskedDebugPrint(kErrors, "_BrevZantorTestVfToVfCommunication: No packet received \n");
        return _BrevMakeCode(BREV_PACKET_NOT_RECEIVED);
    }
    // Too many frames fail as well as too few. This also keeps the receive loop, which runs up to
    // pending, inside the eight-entry arrays.
    if (pending != kFrames)
        return Fail("_BrevZantorTestVfToVfCommunication: Incorrect number of packets received\n");
    for (UINT32 k = 0; k < pending; ++k) {
        // The length carries the buffer's room in and the frame's length out, so it is set again
        // for each frame.
        UINT32 length = kBufferBytes, flags = 0;
        (void)HuxReceiveDataOnQueue(pf, rx_queue, frames.rx[k], &length, &flags);
        if (length != frames.length[k])
            return Fail("_BrevZantorTestVfToVfCommunication: Incorrect received packet length\n");
        if (memcmp(frames.rx[k], frames.tx[k], 8) != 0)
            return Fail("_BrevZantorTestVfToVfCommunication: Incorrect packet data received\n");
    }
    return HUX_SUCCESS;
}

} // namespace
} // namespace zantor_d_iov

HUX_STATUS _BrevZantorTestIovMailbox(BREV_ADAPTER_NODE* Node) {
    namespace local = zantor_d_iov;
    HUX_ADAPTER_HANDLE handle = Node->AdapterHandle;
    // Null until an open hands something out, which makes the release after a refused open do
    // nothing when there is no record.
    HUX_VF_ADAPTER_HANDLE vf = nullptr;
    // A refused open may still hand out its record: it goes back too.
    if (_HuxVfInitializeAdapter(handle, 0, &vf, local::kVfInitFlags) != HUX_SUCCESS || vf == nullptr) {
        (void)local::Release(vf);
        return local::Fail("_BrevZantorTestIovMailbox: failed to initialize virtual adapter");
    }
    // The virtual adapter goes back on every path, a failed step too.
    HUX_STATUS status = local::Mailbox(handle, vf);
    // The release stands first in the condition so that it runs whatever the exchange returned.
    // Its failure replaces only a success, so an earlier error is kept.
    if (!local::Release(vf) && status == HUX_SUCCESS)
        status = local::Fail("_BrevZantorTestIovMailbox: failed to release virtual adapter");
    return status;
}

HUX_STATUS _BrevZantorTestIov(BREV_ADAPTER_NODE* Node, UINT32* Ignored) {
    (void)Ignored;
    return _BrevZantorTestIovMailbox(Node);
}

HUX_STATUS _BrevZantorTestVfToPfCommunication(BREV_ADAPTER_NODE* Node) {
    (void)Node;
    return zantor_d_iov::kNotImplemented;
}

HUX_STATUS _BrevZantorTestVfToVfCommunication(BREV_ADAPTER_NODE* Node) {
    namespace local = zantor_d_iov;
    HUX_ADAPTER_HANDLE handle = Node->AdapterHandle;
    HUX_LINK_SETTINGS settings{};
    settings.Size = sizeof(settings);
    (void)_HuxZantorGetLinkSettings(handle, &settings);
    (void)_HuxZantorSetLoopbackMode(handle, HUX_LOOPBACK_MODE_MAC);
    HUX_VF_ADAPTER_HANDLE first = nullptr, second = nullptr;
    // A refused open may still hand out its record: it goes back too.
    if (_HuxVfInitializeAdapter(handle, 1, &first, local::kVfInitFlags) != HUX_SUCCESS || first == nullptr) {
        (void)local::Release(first);
        return local::Fail("_BrevZantorTestVfToVfCommunication: failed to initialize virtual adapter #1");
    }
    HUX_STATUS status = HUX_SUCCESS;
    // A failure here must not return directly: the first virtual adapter is open and is released
    // below. The handle is null after the release in this branch, so the common release of the
    // second one then does nothing.
    if (_HuxVfInitializeAdapter(handle, 2, &second, local::kVfInitFlags) != HUX_SUCCESS || second == nullptr) {
        (void)local::Release(second);
        status = local::Fail("_BrevZantorTestVfToVfCommunication: failed to initialize virtual adapter #2");
    } else {
        status = local::Switched(Node, first, second);
    }
    // Both virtual adapters go back before the answer, whatever it is.
    const bool second_released = local::Release(second);
    // Both results are stored before they are tested. With the two calls joined by && in the
    // condition, a failed first release would skip the other.
    const bool first_released = local::Release(first);
    if (!(second_released && first_released) && status == HUX_SUCCESS)
        status = local::Fail("_BrevZantorTestVfToVfCommunication: failed to release virtual adapter");
    return status;
}
