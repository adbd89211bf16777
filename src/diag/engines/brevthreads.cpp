// What every generic traffic test stands on: the transmit, receive and
// same-frame thread bodies, the per-thread buffers and contexts, the
// thread count, the queue rotation, the progress callback, sending one
// frame, the bounded wait for and reception of one frame, the ownership
// test of a received frame, preparing an adapter for a test and the small
// per-frame options (IPsec association, VLAN id, transmit offload).
//
// The thread service runs each thread function to completion on the
// caller's thread, in creation order: a transmit thread sends its whole run
// before the receive thread created after it drains the ring.
#include <algorithm>
#include <cstring>

#include "brevengines.h"
#include "core/device_i.h"
#include "core/huxbounds.h"

namespace {

constexpr UINT32 kProgressMask = 0x100000;
constexpr UINT32 kErrorMask = 0x900000;
constexpr UINT32 kEntryMask = 0x10000;
constexpr UINT32 kConfirmMs = 500;
constexpr UINT32 kReceiveWaitMs = 200;
constexpr UINT8 kBroadcast[6] = {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
constexpr UINT8 kNoAddress[6] = {};

// The last queues the rotation chose, shared by every node and test.
UINT32 g_tx_rotation = 0;
// A rotating choice resumes from the index the previous test left, possibly on an adapter with
// another queue count, so _BrevSetTxRxQueue compares both indices with the current count before
// using them.
UINT32 g_rx_rotation = 0;

// The target is compared with the node's PacketsSent total, not with a count of the calling
// thread's own frames, so whatever is already in that counter when a run begins counts towards it.
// BREV_NO_PACKET_LIMIT switches the test off and leaves the ending to the stop word.
bool SendTargetReached(const BREV_ADAPTER_NODE* node, const BREV_TXRX_PARAMETERS* p) {
    return p->PacketsToSend != BREV_NO_PACKET_LIMIT && node->DiagsStats.PacketsSent >= p->PacketsToSend;
}

// Any one of the four random options makes a frame unusable for a second send. With none set, a
// transmit thread builds one frame and repeats it.
bool RebuildEveryFrame(const BREV_TXRX_PARAMETERS* p) {
    return p->GenerateRandomPacketData == TRUE || p->GenerateRandomPayloadData == TRUE ||
           p->GenerateRandomPacketSize == TRUE || p->GenerateRandomPayloadSize == TRUE;
}

void PrintAddress(const char* format, const UINT8* a) {
    HuxMaskedDebugPrint(kProgressMask, format, a[0], a[1], a[2], a[3], a[4], a[5]);
}

// The gigabit controllers of MAC types 68 and 69 at revision 0 send whole
// 128-byte units.
bool SendsWholeUnits(HUX_ADAPTER_HANDLE handle) {
    const HUX_MAC_TYPE type = HuxGetMacType(handle);
    if (type != 0x44 && type != 0x45)
        return false;
    // If the vendor information cannot be read, the controller is treated as one without the
    // restriction and lengths are left alone.
    HUX_ADAPTER_VENDOR_INFO info{};
    return HuxGetVendorInformation(handle, &info) == 0 && info.Revision == 0;
}

// Rounds down to a multiple of 128 but never below 128: 100 becomes 128, 200 becomes 128 and 300
// becomes 256. A longer frame loses its tail, and a shorter one is sent with the bytes that follow
// it, so the buffer must hold at least 128 bytes.
UINT32 WholeUnits(UINT32 length) { return length < 128 ? 128 : length & ~127u; }

} // namespace

// Puts both rotations back to a known start. The indices are advanced before they are used, so on
// an adapter with several transmit queues the first rotated choice after this is queue 1, not
// queue 0.
void _BrevResetQueueRotationForTest(void) {
    g_tx_rotation = 0;
    g_rx_rotation = 0;
}

// ---- thread bodies ------------------------------------------------------------------------

UINT32 _BrevGenericTransmitThread(void* Context) {
    auto* c = static_cast<BREV_TX_THREAD_CONTEXT*>(Context);
    BREV_ADAPTER_NODE* node = c->Node;
    BREV_TXRX_PARAMETERS* p = c->Parameters;
    const UINT32 queue = HuxGetCurrentTxQueue(node->AdapterHandle);
    UINT32 length = 0;
    bool built = false;
    UINT32 builds = 0;
    UINT32 destination_index = 0;
    HUX_STATUS last = HUX_SUCCESS;
    // Without a transmit buffer the loop is not entered at all, and the thread ends with
    // HUX_SUCCESS as its result.
    while (!BrevStopped(c->Stop) && c->TxBuffer != nullptr) {
        (void)_BrevSetTxRxQueue(node, p, FALSE);
        // _BrevSetIpSec may rewrite PacketFormat in the parameters that the builder is then given,
        // so it has to run before the build. The build counter serves as its frame number:
        // associations advance per built frame, not per sent frame, and a frame built once keeps
        // the first one.
        if (!built || RebuildEveryFrame(p)) {
            (void)_BrevSetIpSec(node, p, builds++);
            length = _BrevBuildPacket(node, p, c->Destination, c->DataLength, c->Data, c->TxBuffer);
            built = true;
        }
        (void)_BrevSetTxRxQueue(node, p, TRUE);
        // Only the destination address in the finished frame is overwritten; the rest is not
        // rebuilt. The index wraps at the number of addresses, so three addresses are used in the
        // order 0, 1, 2, 0.
        if (p->NumberOfDestinationAddresses > 1) {
            UINT8 address[6];
            (void)_HuxComputeMacAddress(c->Destination, destination_index, address);
            (void)_BrevSetDestinationAddress(address, c->TxBuffer);
            destination_index = destination_index + 1 >= p->NumberOfDestinationAddresses ? 0 : destination_index + 1;
        }
        // A failed send is printed but does not end the run. _BrevSendOnePacket returns before
        // updating the statistics in that case, so the failed frame brings the send target no
        // closer.
        last = _BrevSendOnePacket(node, p, queue, c->TxBuffer, length, nullptr);
        if (last != HUX_SUCCESS)
            HuxMaskedDebugPrint(kErrorMask, "HuxTransmitDataAndConfirm failed code %08x, %s\n", last,
                                _BrevStatusText(last));
        if (SendTargetReached(node, p))
            break;
    }
    // The result is the status of the last send alone; an earlier failure followed by a successful
    // send is visible only in the debug output.
    c->Result = last;
    return 0;
}

UINT32 _BrevGenericReceiveThread(void* Context) {
    auto* c = static_cast<BREV_RX_THREAD_CONTEXT*>(Context);
    BREV_ADAPTER_NODE* node = c->Node;
    BREV_TXRX_PARAMETERS* p = c->Parameters;
    // A failed receive just leads to another attempt, so the stop word is what ends this loop,
    // apart from a validation failure. When it stops that way Result is not written, and the value
    // the thread was started with stands.
    while (!BrevStopped(c->Stop)) {
        if (p->VerifyReceiveData == TRUE) {
            // The length goes in as the buffer's capacity and comes back as the frame's length, so
            // it must be set again before each receive.
            UINT32 length = BREV_ENGINE_BUFFER_BYTES;
            if (HuxReceiveData(node->AdapterHandle, c->RxBuffer, &length, nullptr) != HUX_SUCCESS)
                continue;
            c->RxLength = length;
            // The validator updates the statistics itself, for good and bad frames alike, so
            // nothing is counted here. A bad frame ends the thread unless ContinueAfterVerifyError
            // is set.
            if (_BrevValidatePacketAndIncrementStats(node, p, c->RxBuffer, length, c->ReferenceFrame, 0) == TRUE ||
                p->ContinueAfterVerifyError == TRUE)
                continue;
            c->Result = _BrevMakeCode(BREV_PACKET_FAILED_VALIDATION);
            return 0;
        }
        // With verification off no buffer is passed and the contents are not looked at: a
        // successful receive by itself counts as a good packet.
        if (HuxReceiveData(node->AdapterHandle, nullptr, nullptr, nullptr) != HUX_SUCCESS)
            continue;
        ++node->DiagsStats.GoodPacketsReceived;
    }
    return 0;
}

UINT32 _BrevGenericTransmitSamePacketThread(void* Context) {
    auto* c = static_cast<BREV_SAME_PACKET_THREAD_CONTEXT*>(Context);
    BREV_ADAPTER_NODE* node = c->Node;
    BREV_TXRX_PARAMETERS* p = c->Parameters;
    HUX_ADAPTER_HANDLE handle = node->AdapterHandle;
    UINT32 queue = HuxGetCurrentTxQueue(handle);
    HUX_STATUS last = HUX_SUCCESS;
    while (!BrevStopped(c->Stop)) {
        // With a queue number of -1 the rotation moves on before each batch, and the queue must be
        // read back because HuxTransmitPackets takes it explicitly. A fixed queue keeps the value
        // read before the loop.
        if (p->TxQueueNumber == -1) {
            (void)_BrevSetTxRxQueue(node, p, TRUE);
            queue = HuxGetCurrentTxQueue(handle);
        }
        // Batches are cut to what is left: with 250 packets remaining and 100 per call, the
        // requests are 100, 100 and 50 if each is met in full. The call gets n by address, and the
        // value it holds afterwards is what gets counted.
        UINT32 n =
            c->PacketsRemaining > c->PacketsPerCall ? c->PacketsPerCall : static_cast<UINT32>(c->PacketsRemaining);
        last = HuxTransmitPackets(handle, queue, nullptr, 0, 0, &n);
        // A failure other than a full ring ends the run; the result the
        // engine preset then stands.
        if (last != HUX_SUCCESS && last != HUX_RESOURCE_UNAVAILABLE)
            break;
        // An unlimited run must keep its marker value, so it is not counted down. The minimum
        // stops the unsigned remainder from wrapping below zero if more packets are reported than
        // were left.
        if (c->PacketsRemaining != BREV_NO_PACKET_LIMIT)
            c->PacketsRemaining -= std::min<UINT64>(n, c->PacketsRemaining);
        if (p->UseBrevHardwareStats == TRUE)
            (void)_BrevUpdateTxStats(node, p);
        else
            node->DiagsStats.PacketsSent += n;
        if (p->PacketPacingMicrosecondValue != 0)
            HuxDelayMicroseconds(p->PacketPacingMicrosecondValue);
        if (SendTargetReached(node, p))
            break;
    }
    // A ring that was full on the last call counts as success, as does a run that was stopped
    // before its first batch.
    if (last == HUX_SUCCESS || last == HUX_RESOURCE_UNAVAILABLE)
        c->Result = HUX_SUCCESS;
    return 0;
}

// ---- contexts and the thread service -------------------------------------------------------------

UINT32 BrevGetTxrxThreadCount(BREV_ADAPTER_NODE* Node, BREV_TXRX_PARAMETERS* Parameters) {
    // Gives one thread unless threading is enabled and more than one is asked for. Otherwise the
    // request is capped by the receive queues, the transmit queues and the logical processors: 8
    // threads with 4 receive queues, 16 transmit queues and 6 processors become 4. A queue count
    // of zero still yields 1.
    if (Node == nullptr || Parameters == nullptr || Parameters->EnableThreadedTxrx != 1 || Parameters->Threads <= 1)
        return 1;
    HUX_ADAPTER_HANDLE handle = Node->AdapterHandle;
    UINT32 count = Parameters->Threads;
    count = std::min(count, HuxGetRxQueueCount(handle));
    count = std::min(count, HuxGetTxQueueCount(handle));
    count = std::min(count, HuxGetLogicalCpuCount());
    return std::max(count, 1u);
}

// Returns the context array, or null on failure, and hangs the matching per-thread buffers on the
// node. The contexts come back without their fields filled in: the caller has to set them, Node
// included, before passing them to _BrevCreateAndWaitForThreads. Both arrays are released through
// _BrevFreeThreadContexts.
BREV_THREAD_CONTEXT* _BrevAllocateAndInitializeThreadContexts(BREV_ADAPTER_NODE* Node, HUX_SPIN_LOCK* Lock,
                                                              UINT32 ThreadCount) {
    HuxMaskedDebugPrint(kEntryMask, "Allocating %d thread contexts\n", ThreadCount);
    BREV_THREAD_CONTEXT* contexts = nullptr;
    // The count is the caller's: arrays whose bytes wrap a 32-bit size would
    // be allocated small and then filled for every thread. Such a count
    // fails like an allocation that failed.
    size_t context_bytes = 0;
    size_t buffer_bytes = 0;
    bool ok = Node != nullptr && ThreadCount != 0 &&
              _HuxCheckedArraySize(ThreadCount, sizeof(BREV_THREAD_CONTEXT), 0xFFFFFFFFu, &context_bytes) &&
              _HuxCheckedArraySize(ThreadCount, sizeof(BREV_THREAD_BUFFERS), 0xFFFFFFFFu, &buffer_bytes);
    if (ok) {
        contexts = static_cast<BREV_THREAD_CONTEXT*>(HUX_ALLOC(context_bytes));
        auto* buffers = static_cast<BREV_THREAD_BUFFERS*>(HUX_ALLOC(buffer_bytes));
        ok = contexts != nullptr && buffers != nullptr;
        // The records are attached to the node before the per-thread allocations start, because
        // _BrevFreeThreadContexts is given only the node, the contexts and the count. If a later
        // allocation fails, the node is its way to the buffers.
        if (buffers != nullptr) {
            Node->ThreadBuffers = buffers;
            Node->ThreadBufferCount = ThreadCount;
        }
        for (UINT32 i = 0; ok && i < ThreadCount; ++i) {
            BREV_THREAD_BUFFERS& record = buffers[i];
            record.PacketInfo = static_cast<BREV_PACKET_INFO*>(HUX_ALLOC(sizeof(BREV_PACKET_INFO)));
            // Each thread starts from its own copy of the node's packet information, so changes
            // made by one thread do not reach the others.
            if (record.PacketInfo != nullptr && Node->PacketInfo != nullptr)
                std::memcpy(record.PacketInfo, Node->PacketInfo, sizeof(BREV_PACKET_INFO));
            record.RxBuffer = static_cast<UINT8*>(HUX_ALLOC(BREV_ENGINE_BUFFER_BYTES));
            record.TxBuffer = static_cast<UINT8*>(HUX_ALLOC(BREV_ENGINE_BUFFER_BYTES));
            ok = record.PacketInfo != nullptr && record.RxBuffer != nullptr && record.TxBuffer != nullptr;
        }
        if (!ok) {
            _BrevFreeThreadContexts(Node, contexts, ThreadCount);
            contexts = nullptr;
        }
    }
    // The lock is initialised even when the allocation failed, so the caller may rely on it
    // whatever pointer comes back.
    if (Lock != nullptr)
        (void)HuxInitializeSpinLock(Lock);
    return contexts;
}

// Starts one thread per context in index order and returns once none is running. The return value
// is HUX_SUCCESS in every case, including a null array or a count of zero, so it says nothing
// about what the threads achieved.
HUX_STATUS _BrevCreateAndWaitForThreads(HUX_THREAD_FUNCTION Function, BREV_THREAD_CONTEXT* Contexts,
                                        UINT32 ThreadCount) {
    HuxMaskedDebugPrint(kEntryMask, "Creating %d threads\n", ThreadCount);
    if (Contexts == nullptr || ThreadCount == 0)
        return HUX_SUCCESS;
    BREV_ADAPTER_NODE* node = Contexts[0].Node;
    for (UINT32 i = 0; i < ThreadCount; ++i)
        (void)HuxCreateThread(Function, &Contexts[i], &Contexts[i].ThreadHandle);
    UINT32 ended = 0;
    for (UINT32 i = 0; i < ThreadCount; ++i) {
        while (HuxIsThreadRunning(Contexts[i].ThreadHandle) == TRUE) {
            HuxDelayMilliseconds(50);
            // Statistics are refreshed during the wait only after two threads have been seen to
            // end, that is from the third thread on. The update after the loop gathers the final
            // figures for any thread count.
            if (ended >= 2)
                _BrevUpdateThreadTxrxStats(node, ThreadCount);
        }
        ++ended;
    }
    _BrevUpdateThreadTxrxStats(node, ThreadCount);
    return HUX_SUCCESS;
}

// ---- queues and the progress callback ----------------------------------------------------------------

HUX_STATUS _BrevSetTxRxQueue(BREV_ADAPTER_NODE* Node, BREV_TXRX_PARAMETERS* Parameters, BOOLEAN Transmit) {
    if (Node == nullptr || Parameters == nullptr)
        return HUX_INVALID_PARAMETER;
    HUX_ADAPTER_HANDLE handle = Node->AdapterHandle;
    if (Transmit == TRUE) {
        if (Parameters->TxQueueNumber == -1) {
            const UINT32 count = HuxGetTxQueueCount(handle);
            // Advances first and then selects: with 4 queues the order from 0 is 1, 2, 3, 0. The
            // test for zero comes first because count - 1 would wrap to the largest value, and an
            // index left by an adapter with more queues falls back to 0.
            g_tx_rotation = count == 0 || g_tx_rotation >= count - 1 ? 0 : g_tx_rotation + 1;
            return HuxSetCurrentTxQueue(handle, g_tx_rotation);
        }
        const UINT32 queue = static_cast<UINT32>(Parameters->TxQueueNumber);
        if (queue == HuxGetCurrentTxQueue(handle))
            return HUX_SUCCESS;
        return HuxSetCurrentTxQueue(handle, queue);
    }
    if (Parameters->RxQueueNumber != -1)
        return HuxSetCurrentRxQueue(handle, static_cast<UINT32>(Parameters->RxQueueNumber));
    const UINT32 count = HuxGetRxQueueCount(handle);
    // Covers an adapter without receive queues and an index left by one with more of them. The
    // current queue then stays as it is, and the subtraction below cannot wrap.
    if (g_rx_rotation >= count)
        return HUX_SUCCESS;
    // Searches from the next queue up to the last and then queue 0, taking the first that is
    // enabled. With 4 queues and the index at 1 it tries 2, 3 and 0; with the index at 3 it tries
    // only 0. If none is enabled, the current queue is kept, the index rests at 0 and the next
    // call begins at queue 1.
    for (UINT32 tries = count - g_rx_rotation; tries != 0; --tries) {
        g_rx_rotation = g_rx_rotation >= count - 1 ? 0 : g_rx_rotation + 1;
        if (HuxIsQueueEnabled(handle, g_rx_rotation, FALSE) == TRUE)
            return HuxSetCurrentRxQueue(handle, g_rx_rotation);
    }
    return HUX_SUCCESS;
}

void _BrevDetermineAndRunTxRxCallback(BREV_ADAPTER_NODE* Node) {
    const UINT64 ticks = HuxGetTimeStampsPerMillisecond();
    // The tick rate is the divisor of the elapsed time below, so zero has to be turned away first.
    if (ticks == 0) {
        HuxMaskedDebugPrint(kErrorMask, "_BrevDetermineAndRunTxRxCallback: Hux returned 0 TimestampsPerMicrosecond\n");
        return;
    }
    if (Node == nullptr)
        return;
    BREV_TXRX_CALLBACK& callback = Node->TxRxCallback;
    if (callback.Callback == nullptr || callback.IntervalMilliseconds == 0)
        return;
    // Whole milliseconds, rounded down: at 10000 ticks per millisecond, 25000 ticks give 2, which
    // does not yet satisfy an interval of 3.
    const UINT64 elapsed = (HuxGetTimeStamp() - callback.LastRunTimeStamp) / ticks;
    if (elapsed < callback.IntervalMilliseconds)
        return;
    callback.Callback(callback.Context);
    // The time is taken again after the callback returns, so its own running time does not count
    // towards the next interval.
    callback.LastRunTimeStamp = HuxGetTimeStamp();
}

// ---- one frame out, one frame in ---------------------------------------------------------------------------

UINT32 _BrevPollForPendingRxResource(BREV_ADAPTER_NODE* Node, UINT32 Queue, UINT32 TimeoutMilliseconds) {
    if (Node == nullptr)
        return 0;
    // One pass per 5 microseconds: 200 milliseconds make 40000 passes. The product is formed in 64
    // bits because 32 bits would overflow above 4294967 milliseconds. A timeout of zero gives no
    // pass, so 0 is returned without looking at the queue. The time spent in the calls comes on
    // top, so the real wait can be longer.
    const UINT32 passes = static_cast<UINT32>(static_cast<UINT64>(TimeoutMilliseconds) * 1000 / 5);
    for (UINT32 pass = 0; pass < passes; ++pass) {
        UINT32 count = 0;
        (void)HuxGetReceiveResourceCountOnQueue(Node->AdapterHandle, Queue, &count);
        if (count != 0)
            return count;
        // The progress callback is driven from waits on queue 0; a wait on another queue does not
        // run it.
        if (Queue == 0)
            _BrevDetermineAndRunTxRxCallback(Node);
        HuxDelayMicroseconds(5);
    }
    return 0;
}

HUX_STATUS _BrevSendOnePacket(BREV_ADAPTER_NODE* Node, BREV_TXRX_PARAMETERS* Parameters, UINT32 Queue, UINT8* Frame,
                              UINT32 Length, UINT32* TransmitFlags) {
    if (Node == nullptr || Parameters == nullptr)
        return HUX_INVALID_PARAMETER;
    HUX_ADAPTER_HANDLE handle = Node->AdapterHandle;
    UINT32 local_flags = 1;
    // The caller's flag word is used in place when there is one; otherwise a local word starting
    // at 1 stands in for it.
    UINT32* flags = TransmitFlags != nullptr ? TransmitFlags : &local_flags;
    const bool whole_units = SendsWholeUnits(handle);
    if (whole_units)
        Length = WholeUnits(Length);
    const bool confirm = Parameters->ConfirmEveryTransmit == TRUE;
    HUX_STATUS status;
    bool sent = false;
    if (Parameters->UseCustomDescriptors == 1) {
        HUX_GENERIC_DESCRIPTOR& context = Parameters->CustomContextDescriptor;
        // A context descriptor with any bit set goes onto the same queue ahead of the frame. Its
        // status is dropped, so only the frame's own transmit decides the result.
        if (context.LowPart != 0 || context.HighPart != 0)
            (void)HuxTransmitDescriptorOnQueue(handle, Queue, &context);
        HUX_GENERIC_DESCRIPTOR& data = Parameters->CustomDataDescriptor;
        // A data descriptor whose high part is zero counts as not supplied, and the frame takes
        // the ordinary path below.
        if (data.HighPart != 0) {
            // The low 16 bits of the high part override the caller's length unless they are zero,
            // so Frame must hold that many bytes. Where whole units are needed, the rounded length
            // is also written back to keep descriptor and call in agreement: 300 becomes 256. The
            // change is made in the caller's parameters and is still there for the next frame.
            const UINT32 descriptor_length = static_cast<UINT32>(data.HighPart & 0xFFFF);
            if (descriptor_length != 0) {
                Length = whole_units ? WholeUnits(descriptor_length) : descriptor_length;
                if (whole_units)
                    data.HighPart = (data.HighPart & ~0xFFFFull) | Length;
            }
            status = confirm ? HuxTransmitDataAndDescOnQueueAndConfirm(handle, Queue, Frame, Length, kConfirmMs, flags,
                                                                       &data)
                             : HuxTransmitDataAndDescriptorOnQueue(handle, Queue, Frame, Length, flags, &data);
            sent = true;
        }
    }
    if (!sent)
        status = confirm ? HuxTransmitDataOnQueueAndConfirm(handle, Queue, Frame, Length, kConfirmMs, flags)
                         : HuxTransmitDataOnQueue(handle, Queue, Frame, Length, flags);
    // A failure leaves before the statistics, the queue change and the pacing delay, so only
    // frames that were accepted are counted.
    if (status != HUX_SUCCESS)
        return status;
    (void)_BrevUpdateTxStats(Node, Parameters);
    // On a node with per-thread buffers the transmit queue is chosen again after each frame; with
    // a queue number of -1 this moves the rotation on by one.
    if (Node->ThreadBuffers != nullptr)
        (void)_BrevSetTxRxQueue(Node, Parameters, TRUE);
    // A pacing value of zero still means a delay of 2 microseconds here; only
    // TxPacketPacingDisabled removes it.
    if (Parameters->TxPacketPacingDisabled != TRUE)
        HuxDelayMicroseconds(Parameters->PacketPacingMicrosecondValue != 0 ? Parameters->PacketPacingMicrosecondValue
                                                                           : 2);
    return HUX_SUCCESS;
}

HUX_STATUS _BrevPollForAndReceivePacket(BREV_ADAPTER_NODE* Node, BREV_TXRX_PARAMETERS* Parameters, UINT32 Queue,
                                        UINT8* Buffer, UINT32* Length, UINT32* Stop, UINT32* ReceiveFlags) {
    (void)Stop;
    if (Node == nullptr || Parameters == nullptr || Buffer == nullptr || Length == nullptr)
        return HUX_INVALID_PARAMETER;
    HUX_ADAPTER_HANDLE handle = Node->AdapterHandle;
    // The capacity is saved because *Length is overwritten by each frame read, and a short
    // rejected frame would otherwise shrink the room for the next one.
    const UINT32 buffer_size = *Length;
    // This is the only wait. Once something is pending, the loop below drains the queue without
    // waiting again, and gives up when it is empty.
    if (_BrevPollForPendingRxResource(Node, Queue, kReceiveWaitMs) == 0) {
        HuxMaskedDebugPrint(kErrorMask,
                            "_BrevPollForAndReceivePacket on Queue %X: RxResources = 0, receive timed out\n", Queue);
        return _BrevMakeCode(BREV_PACKET_NOT_RECEIVED);
    }
    // Separates the two failures: an empty queue gives BREV_PACKET_FAILED_VALIDATION if frames
    // came but none was ours, and BREV_PACKET_NOT_RECEIVED if none came. After a rejection, the
    // buffer, length and flags still hold the rejected frame.
    bool rejected = false;
    for (;;) {
        UINT32 count = 0;
        (void)HuxGetReceiveResourceCountOnQueue(handle, Queue, &count);
        if (count == 0)
            return _BrevMakeCode(rejected ? BREV_PACKET_FAILED_VALIDATION : BREV_PACKET_NOT_RECEIVED);
        // Cleared before each frame so that bytes of a longer, rejected frame do not remain behind
        // a shorter one.
        std::memset(Buffer, 0, buffer_size);
        UINT32 length = buffer_size;
        UINT32 flags = 0;
        if (HuxReceiveDataOnQueue(handle, Queue, Buffer, &length, &flags) != HUX_SUCCESS)
            return _BrevMakeCode(BREV_PACKET_NOT_RECEIVED);
        if (ReceiveFlags != nullptr)
            *ReceiveFlags = flags;
        *Length = length;
        if (_BrevIsPacketMyPacketOnQueue(Node, Buffer, Parameters, Queue) == TRUE)
            break;
        HuxMaskedDebugPrint(kProgressMask, "Packet is not destined for me or header is corrupted.  Queue = %X\n",
                            Queue);
        PrintAddress("Dest: %2.2x:%2.2x:%2.2x:%2.2x:%2.2x:%2.2x\n", Buffer);
        if (Node->ThreadBuffers != nullptr && Queue < Node->ThreadBufferCount)
            PrintAddress("Expected: %2.2x:%2.2x:%2.2x:%2.2x:%2.2x:%2.2x\n",
                         Node->ThreadBuffers[Queue].ThreadMacAddress);
        rejected = true;
    }
    // Queues at or above the records' count have none of their own.
    if (Node->ThreadBuffers != nullptr && Queue < Node->ThreadBufferCount)
        ++Node->ThreadBuffers[Queue].PacketsReceived;
    else
        ++Node->DiagsStats.PacketsReceived;
    return HUX_SUCCESS;
}

BOOLEAN _BrevIsPacketMyPacketOnQueue(BREV_ADAPTER_NODE* Node, const UINT8* Frame, BREV_TXRX_PARAMETERS* Parameters,
                                     UINT32 Queue) {
    if (Node == nullptr || Frame == nullptr || Parameters == nullptr)
        return FALSE;
    // Reads the Ethernet header's destination in bytes 0 to 5 and source in bytes 6 to 11, so
    // Frame must hold at least 12 bytes.
    const UINT8* destination = Frame;
    const UINT8* source = Frame + 6;
    // The destination may match the permanent address, then the queue's thread address, then
    // broadcast if that is allowed. The adapter's own filter check is asked last, when none of
    // these matched.
    bool accepted = std::memcmp(destination, Node->PermanentNetAddress, 6) == 0;
    if (!accepted && Node->ThreadBuffers != nullptr && Queue < Node->ThreadBufferCount)
        accepted = std::memcmp(destination, Node->ThreadBuffers[Queue].ThreadMacAddress, 6) == 0;
    if (!accepted && Parameters->AcceptBroadcastPackets == TRUE) {
        accepted = std::memcmp(destination, kBroadcast, 6) == 0;
        if (!accepted)
            HuxMaskedDebugPrint(kProgressMask, "Allow broadcast is true, packet is not broadcast.\n");
    }
    if (!accepted) {
        const BOOLEAN filtered = HuxCheckMacAdrForQueue(Node->AdapterHandle, const_cast<UINT8*>(Frame), Queue);
        if (filtered == 0) {
            HuxMaskedDebugPrint(kProgressMask,
                                "Dest Address: 0x%02x-0x%02x-0x%02x-0x%02x-0x%02x-0x%02x Source Address: "
                                "0x%02x-0x%02x-0x%02x-0x%02x-0x%02x-0x%02x\n",
                                destination[0], destination[1], destination[2], destination[3], destination[4],
                                destination[5], source[0], source[1], source[2], source[3], source[4], source[5]);
            const UINT8* own = Node->PermanentNetAddress;
            HuxMaskedDebugPrint(kProgressMask, "Expected    Packet header: 0x%02x 0x%02x 0x%02x 0x%02x 0x%02x 0x%02x\n",
                                own[0], own[1], own[2], own[3], own[4], own[5]);
            return FALSE;
        }
        // An answer other than 0 or 1 is handed back unchanged and skips the source check. Callers
        // should therefore compare with TRUE, as _BrevPollForAndReceivePacket does, rather than
        // test for non-zero.
        if (filtered != 1)
            return filtered;
    }
    if (Parameters->RestrictToExpectedSource == 1) {
        const UINT8* expected = Parameters->ExpectedSourceAddress;
        // An expected address of all zeros means none was set, and frames from any source then
        // pass.
        if (std::memcmp(expected, kNoAddress, 6) != 0 && std::memcmp(source, expected, 6) != 0) {
            HuxMaskedDebugPrint(kProgressMask, "Packet rejected because from an unknown source\n");
            HuxMaskedDebugPrint(kProgressMask,
                                "Source Address: 0x%02x-0x%02x-0x%02x-0x%02x-0x%02x-0x%02x Expected Address: "
                                "0x%02x-0x%02x-0x%02x-0x%02x-0x%02x-0x%02x\n",
                                source[0], source[1], source[2], source[3], source[4], source[5], expected[0],
                                expected[1], expected[2], expected[3], expected[4], expected[5]);
            return FALSE;
        }
    }
    return TRUE;
}

BOOLEAN _BrevIsPacketMyPacket(BREV_ADAPTER_NODE* Node, const UINT8* Frame, BREV_TXRX_PARAMETERS* Parameters) {
    // Because queue 0 is assumed, the first thread's address is accepted as well when the node has
    // thread buffers.
    return _BrevIsPacketMyPacketOnQueue(Node, Frame, Parameters, 0);
}

// ---- preparing an adapter ------------------------------------------------------------------------------------

BOOLEAN _BrevStartAdapterForTest(BREV_ADAPTER_NODE* Node, BREV_TXRX_PARAMETERS* Parameters,
                                 HUX_LINK_SETTINGS* LinkSettings, BOOLEAN EnableUnits) {
    if (Node == nullptr)
        return FALSE;
    HUX_ADAPTER_HANDLE handle = Node->AdapterHandle;
    auto reset = [&]() {
        HuxMaskedDebugPrint(kProgressMask, "_BrevStartAdapterForTest: Resetting adapter\n");
        if (HuxResetAdapter(handle) != HUX_SUCCESS)
            HuxMaskedDebugPrint(kProgressMask, "_BrevStartAdapterForTest: Can't reset adapter\n");
    };
    if (Parameters != nullptr) {
        if (Parameters->GenerateRandomPacketData == TRUE || Parameters->GenerateRandomPayloadData == TRUE)
            _BrevShuffleRandomTable(Node, FALSE);
        // The adapter is reset unless DontResetAdapter is set, in which case it is only started;
        // DontStartAdapter on top of that leaves it untouched. DontStartAdapter alone has no
        // effect, since the reset comes first. Without parameters it is reset. Failures here are
        // printed and preparation goes on.
        if (Parameters->DontResetAdapter != TRUE) {
            reset();
        } else if (Parameters->DontStartAdapter != TRUE) {
            HuxMaskedDebugPrint(kProgressMask, "_BrevStartAdapterForTest: Starting adapter\n");
            if (HuxStartAdapter(handle) != HUX_SUCCESS)
                HuxMaskedDebugPrint(kProgressMask, "_BrevStartAdapterForTest: Can't start adapter\n");
        } else {
            HuxMaskedDebugPrint(kProgressMask, "_BrevStartAdapterForTest: Skipping adapter reset and start\n");
        }
    } else {
        reset();
    }
    if (LinkSettings != nullptr) {
        HuxMaskedDebugPrint(kProgressMask, "_BrevStartAdapterForTest: Resetting link\n");
        (void)HuxResetLink(handle, LinkSettings, nullptr);
    } else {
        HuxMaskedDebugPrint(kProgressMask, "_BrevStartAdapterForTest: Skipping link reset\n");
    }
    bool offload_failed = false;
    if (Parameters != nullptr)
        offload_failed = HuxSetOffloadMode(handle, Parameters->EnableOffloads) != HUX_SUCCESS;
    std::memset(&Node->CachedLinkState, 0, sizeof(Node->CachedLinkState));
    // The size has to be filled in after the clearing and before the query, which receives the
    // structure with its size already set.
    Node->CachedLinkState.Size = sizeof(Node->CachedLinkState);
    (void)HuxGetLinkState(handle, &Node->CachedLinkState);
    if (EnableUnits == TRUE) {
        (void)HuxSetTransmitUnit(handle, TRUE);
        (void)HuxSetReceiveUnit(handle, TRUE);
    }
    if (HuxGetMacType(handle) == 0x36 && Parameters != nullptr && Parameters->DisableK1 == 1)
        (void)HuxConfigureK1(handle, FALSE);
    // TRUE means that setting the offload mode failed, not that the adapter is ready. Reset, start
    // and link failures do not show in the result, and a null node also gives FALSE.
    return offload_failed ? TRUE : FALSE;
}

// ---- per-frame options ------------------------------------------------------------------------------------------

HUX_STATUS _BrevSetIpSec(BREV_ADAPTER_NODE* Node, BREV_TXRX_PARAMETERS* Parameters, UINT32 FrameNumber) {
    if (Node == nullptr || Parameters == nullptr)
        return HUX_SUCCESS;
    HUX_ADAPTER_HANDLE handle = Node->AdapterHandle;
    if ((HuxGetOffloadMode(handle) & HUX_OFFLOAD_IPSEC) == 0)
        return HUX_SUCCESS;
    const UINT32 used = _HuxGetUsedIpSecSaCount(handle);
    // Cycles through the associations in use: with 3 of them, frames 0, 1, 2 and 3 take 0, 1, 2
    // and 0. The test for zero guards the remainder.
    if (used != 0)
        (void)_HuxSetCurrentIpSecSa(handle, static_cast<UINT8>(FrameNumber % used), nullptr);
    // Replaces the upper half of the format and keeps the lower: 0x00010800 becomes 0xFF210800.
    // Repeating it changes nothing further.
    if ((Parameters->EnableOffloads & HUX_OFFLOAD_IPSEC) != 0)
        Parameters->PacketFormat = (Parameters->PacketFormat & 0xFFFFu) | 0xFF210000u;
    return HUX_SUCCESS;
}

// Moves *VlanId on to the next ID and puts it in the upper half of the descriptor word, keeping
// the lower half with bit 2 set: ID 5 with word 0x00000001 gives 0x00050005. The caller has to
// keep *VlanId between frames for the IDs to advance.
HUX_STATUS _BrevSetVlanTxFlag(BREV_ADAPTER_NODE* Node, BREV_TXRX_PARAMETERS* Parameters, UINT32* DescriptorWord,
                              UINT32* VlanId) {
    if (Node == nullptr || Parameters == nullptr || DescriptorWord == nullptr || VlanId == nullptr)
        return HUX_SUCCESS;
    auto next = [](UINT32 id) { return id >= 4095 ? 0u : id + 1; };
    if (Parameters->VlanFilteringEnabled == TRUE) {
        bool found = false;
        // 4096 tries visit each ID from 0 to 4095 once, wrapping after 4095 and ending with the ID
        // it started from. A single enabled ID is therefore found again on each call; with none
        // enabled, 0 is used.
        for (UINT32 tries = 0; tries < 4096 && !found; ++tries) {
            *VlanId = next(*VlanId);
            found = HuxIsVlanIdEnabled(Node->AdapterHandle, *VlanId) == TRUE;
        }
        if (!found)
            *VlanId = 0;
    } else if (Parameters->VlanStrippingEnabled == TRUE) {
        *VlanId = next(*VlanId);
    } else {
        // With neither filtering nor stripping on, the descriptor word and the ID are left
        // untouched.
        return HUX_SUCCESS;
    }
    *DescriptorWord = *VlanId << 16 | ((*DescriptorWord & 0xFFFFu) | 4u);
    return HUX_SUCCESS;
}

HUX_STATUS _BrevGetVlanResult(BREV_ADAPTER_NODE* Node, BREV_TXRX_PARAMETERS* Parameters, UINT32 ExpectedWord,
                              UINT32 ReceivedWord, UINT32 VlanId, HUX_STATUS ReceiveStatus) {
    if (Node == nullptr || Parameters == nullptr)
        return ReceiveStatus;
    bool enabled = true;
    if (Parameters->VlanFilteringEnabled == TRUE) {
        enabled = HuxIsVlanIdEnabled(Node->AdapterHandle, VlanId) == TRUE;
        if (!enabled && ReceiveStatus == BREV_PACKET_NOT_RECEIVED)
            return HUX_SUCCESS;
        // With filtering on, a frame that arrives although its ID is disabled is a failure, even
        // though the receive itself succeeded.
        if (!enabled && ReceiveStatus == HUX_SUCCESS) {
            HuxMaskedDebugPrint(kProgressMask, "Received VLAN packet with disabled VLAN ID\n");
            return _BrevMakeCode(BREV_VLAN_VALIDATION_FAILED);
        }
    }
    if (Parameters->VlanStrippingEnabled != TRUE || !enabled)
        return ReceiveStatus;
    // Only the upper halves, which carry the tag, are compared; the flag bits in the lower halves
    // may differ.
    if ((ExpectedWord >> 16) != (ReceivedWord >> 16)) {
        HuxMaskedDebugPrint(kProgressMask,
                            "Error in expected VLAN tag in received packet.  Expected = 0x%04X, Received = 0x%04X\n",
                            ExpectedWord >> 16, ReceivedWord >> 16);
        return _BrevMakeCode(BREV_VLAN_VALIDATION_FAILED);
    }
    HuxMaskedDebugPrint(0x100020, "Received packet and stripped VLAN tag: 0x%04X\n", ReceivedWord >> 16);
    return ReceiveStatus;
}

BOOLEAN _BrevCheckIfTxOffloadIsRequired(BREV_ADAPTER_NODE* Node, BREV_TXRX_PARAMETERS* Parameters) {
    if (Node == nullptr || Parameters == nullptr || Parameters->VerifyReceiveData != 1)
        return FALSE;
    // One of the mode bits 0, 2 or 13 is enough. Callers get FALSE whenever received data is not
    // being verified, whatever the mode.
    return (HuxGetOffloadMode(Node->AdapterHandle) & 0x2005u) != 0 ? TRUE : FALSE;
}
