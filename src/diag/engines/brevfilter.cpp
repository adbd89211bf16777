// Where received frames land: the receive-address filter test (six
// programmed unicast or multicast addresses accepted, a seventh dropped
// until promiscuous mode takes it), MAC-address classification with its
// VMDq set-up, the VMDq test that expects each pool's frames on the pool's
// queue, the congestion-notification test that steers an EtherType filter
// to each queue in turn, and the multi-queue receive loop.
#include <cstring>

#include "brevsteering.h"
#include "core/device_i.h"
#include "core/devicegen_i.h"

namespace {

constexpr UINT32 kProgressMask = 0x100000;
// Holds the progress bit 0x100000 together with 0x800000, so error lines and progress lines share
// a mask bit.
constexpr UINT32 kErrorMask = 0x900000;
constexpr UINT32 kQueueMask = 0x20;
// Both the size asked of the packet builder and the capacity given to each receive, so one
// allocation serves for sending and for draining.
constexpr UINT32 kFilterFrameBytes = 1008;
constexpr UINT16 kBcnEtherType = 0x8886;
// The test spreads these frames evenly over the addresses: with 16 addresses each one gets 16
// frames.
constexpr UINT32 kVmdqFrames = 256;

// Accepts null, so the tests can run one common teardown even when just some of their allocations
// succeeded.
void Free(void* buffer) {
    if (buffer != nullptr)
        HUX_FREE(buffer);
}

// The receive queue of a pool.
UINT32 PoolQueue(UINT32 pool, UINT32 queues_per_pool, BOOLEAN contiguous) {
    // In the contiguous layout a pool owns a run of queues and its first one is returned: pool 3
    // with 4 queues per pool gives 12. Otherwise the pool number is itself the queue number, here
    // 3.
    return contiguous == TRUE ? pool * queues_per_pool : pool;
}

} // namespace

// ---- the receive-address filter test ----------------------------------------------------------

HUX_STATUS _BrevGenericTestRxFilters(BREV_ADAPTER_NODE* Node, UINT32* Stop) {
    (void)Stop;
    // Two passes, unicast then multicast, each program six addresses, send to seven and judge by
    // the number of frames received. Stop is not consulted, here or in the link wait, so a caller
    // cannot cut the test short. From the reset onwards each exit stops the adapter.
    if (Node == nullptr)
        return HUX_INVALID_PARAMETER;
    HUX_ADAPTER_HANDLE handle = Node->AdapterHandle;
    (void)HuxResetAdapter(handle);
    (void)HuxSetTxDescriptorType(handle, HUX_DESC_LEGACY);
    (void)HuxSetRxDescriptorType(handle, HUX_DESC_LEGACY);
    HuxMaskedDebugPrint(kProgressMask, "_BrevGenericTestRxFilters: Starting RX Filter Test\n");
    (void)_BrevSetPreferredLoopbackMode(Node, nullptr);
    Node->CurrentTestStatus = BREV_TEST_STATUS_WAITING_FOR_LINK;
    if (BrevPollForValidLinkState(Node, nullptr, 0) != TRUE) {
        HuxMaskedDebugPrint(kErrorMask, "_BrevGenericTestRxFilters: Error, no link!\n");
        (void)HuxStopAdapter(handle);
        return BREV_ADAPTER_HAS_NO_LINK;
    }
    auto* frame = static_cast<UINT8*>(HUX_ALLOC(kFilterFrameBytes));
    if (frame == nullptr) {
        // A test that cannot hold its frame has not passed.
        (void)HuxStopAdapter(handle);
        return HUX_NOT_ENOUGH_SPACE;
    }
    Node->CurrentTestStatus = BREV_TEST_STATUS_TRANSMITTING;
    UINT8 address[6];
    // The address comes from the node, not from a fresh read of the adapter. Just its bytes 1 to 4
    // matter, since bytes 0 and 5 are overwritten below.
    std::memcpy(address, Node->PermanentNetAddress, 6);
    HUX_STATUS result = HUX_SUCCESS;
    for (UINT8 pass = 0; pass < 2; ++pass) {
        HuxMaskedDebugPrint(kProgressMask, pass == 0
                                               ? "_BrevGenericTestRxFilters: Starting Unicast RX Filter Test\n"
                                               : "_BrevGenericTestRxFilters: Starting Multicast RX Filter Test\n");
        // Byte 0 is the pass number: 0 leaves the Ethernet group bit clear for unicast, 1 sets it
        // for multicast. Byte 5 numbers the addresses 0 to 5. The second pass reuses the same six
        // indices for its multicast addresses.
        for (UINT8 n = 0; n < 6; ++n) {
            address[0] = pass;
            address[5] = n;
            (void)HuxSetMacAddress(handle, n, address);
        }
        (void)HuxSetTransmitUnit(handle, TRUE);
        (void)HuxSetReceiveUnit(handle, TRUE);
        (void)HuxSetPromiscuousMode(handle, HUX_PROMISCUOUS_NONE);
        HUX_STATUS status = HUX_SUCCESS;
        UINT16 length = 0;
        bool sent_all = true;
        // One step further than the programming loop: n = 6 builds an address that was not
        // programmed, which the filter has to drop while promiscuous mode is off. That frame is
        // also the one left in the buffer for the repeat below.
        for (UINT8 n = 0; n <= 6; ++n) {
            address[0] = pass;
            address[5] = n;
            length = BrevBuildSimplePacket(Node, address, 1, 0, kFilterFrameBytes, nullptr, 0, frame);
            status = HuxTransmitDataAndConfirm(handle, frame, length, 0, nullptr);
            if (status != HUX_SUCCESS) {
                HuxMaskedDebugPrint(kProgressMask, "_BrevGenericTestRxFilters: Unable to transmit packets - %s\n",
                                    _BrevStatusText(status));
                HuxDelayMilliseconds(1);
                // Skips the count check, which would mean nothing after an incomplete send. The
                // transmit status stays in status and becomes the result of this pass.
                sent_all = false;
                break;
            }
            HuxMaskedDebugPrint(kProgressMask,
                                "_BrevGenericTestRxFilters: Sent packet %d to %02x-%02x-%02x-%02x-%02x-%02x\n", n,
                                address[0], address[1], address[2], address[3], address[4], address[5]);
        }
        if (sent_all) {
            // Lets the seventh frame arrive and be dropped before promiscuous mode is switched on;
            // otherwise it could be accepted late and spoil the count.
            HuxDelayMilliseconds(1);
            HuxMaskedDebugPrint(kProgressMask, "_BrevGenericTestRxFilters: Checking that Promiscuous mode enabled "
                                               "receives all packets\n");
            (void)HuxSetPromiscuousMode(handle, static_cast<HUX_PROMISCUOUS_MODE>(pass + 1));
            (void)HuxTransmitData(handle, frame, length, nullptr);
            HuxDelayMilliseconds(500);
            // The unmatched frame has now been sent a second time, with promiscuous mode on. Eight
            // transmissions should therefore leave seven frames: six address matches and the one
            // repeat. If the first copy of the unmatched frame had also passed the filter, the
            // count would be 8.
            UINT32 count = 0;
            (void)HuxGetReceiveResourceCount(handle, &count);
            HuxMaskedDebugPrint(kProgressMask,
                                "_BrevGenericTestRxFilters: Debug: Sent %d packets received %d packets\n", 7, count);
            if (count == 7) {
                HuxMaskedDebugPrint(kProgressMask, "_BrevGenericTestRxFilters: All expected packets received\n");
                HuxMaskedDebugPrint(kProgressMask,
                                    "_BrevGenericTestRxFilters: All expected dropped packets dropped.\n");
            } else if (count < 7) {
                status = _BrevMakeCode(BREV_PACKET_NOT_RECEIVED);
                HuxMaskedDebugPrint(kProgressMask,
                                    "_BrevGenericTestRxFilters: Error: Sent %d packets but only received %d packets\n",
                                    7, count);
            } else {
                status = _BrevMakeCode(0xC86B7022u);
                HuxMaskedDebugPrint(kProgressMask, "_BrevGenericTestRxFilters: Error: Received unexpected packets. "
                                                   "Negative test failure\n");
            }
            HuxMaskedDebugPrint(kProgressMask, "_BrevGenericTestRxFilters: Getting packets from Rx buffers\n");
            // Empties the receive buffers, because the next pass counts from zero and leftover
            // frames would be added to its total. The contents are not examined, and the length is
            // set again for each call because it is passed by pointer.
            for (UINT32 i = 0; i < count; ++i) {
                UINT32 taken = kFilterFrameBytes;
                (void)HuxReceiveData(handle, frame, &taken, nullptr);
            }
        }
        // The first failing pass decides: a later good pass does not hide it.
        if (result == HUX_SUCCESS)
            result = status;
    }
    Free(frame);
    (void)HuxStopAdapter(handle);
    return result;
}

// ---- MAC-address classification and VMDq set-up ------------------------------------------------

HUX_STATUS _BrevGenericSetMacAddressPacketClassification(BREV_ADAPTER_NODE* Node, UINT8* BaseMac, UINT32 AddressCount,
                                                         BOOLEAN Enable) {
    // Switching on writes the extra addresses, picks the descriptor types and selects a queue for
    // each usable pool before the classification itself is enabled. Switching off ignores BaseMac
    // and AddressCount, releases the receive resources and returns both directions to queue 0.
    if (Node == nullptr)
        return HUX_INVALID_PARAMETER;
    HUX_ADAPTER_HANDLE handle = Node->AdapterHandle;
    if (Enable != TRUE) {
        (void)HuxFreeReceiveResources(handle);
        (void)HuxSetCurrentTxQueue(handle, 0);
        (void)HuxSetCurrentRxQueue(handle, 0);
        return HuxSetHwMacAddressPacketClassification(handle, FALSE);
    }
    // The addresses are written when the table can hold the whole requested number, otherwise none
    // of them is. Classification is enabled in both cases.
    if (HuxGetNumberOfRarEntries(handle) >= AddressCount) {
        UINT8 base[6];
        if (BaseMac != nullptr)
            std::memcpy(base, BaseMac, 6);
        else
            (void)HuxReadAdapterMacAddress(handle, base);
        // Starts at 1, so entry 0 keeps what it holds. An AddressCount of 4 writes entries 1, 2
        // and 3, each derived from the base address and its index; 0 or 1 writes nothing.
        for (UINT32 n = 1; n < AddressCount; ++n) {
            UINT8 address[6];
            (void)_HuxComputeMacAddress(base, n, address);
            (void)HuxSetRarEntry(handle, address, n);
        }
    }
    (void)HuxSetTxDescriptorType(handle, HUX_DESC_LEGACY);
    (void)HuxSetRxDescriptorType(handle, HUX_DESC_ADVANCED);
    UINT32 pools = 0, queues_per_pool = 0;
    BOOLEAN contiguous = FALSE;
    (void)HuxGetNoOfVmdqPoolsSupported(handle, &pools, &queues_per_pool, &contiguous);
    // The smaller of the two, so no queue is selected for a pool that has no address or does not
    // exist. With 8 pools and 16 addresses it is 8. Three ready pools of 4 contiguous queues
    // select queues 0, 4 and 8.
    const UINT32 ready = pools < AddressCount ? pools : AddressCount;
    for (UINT32 p = 0; p < ready; ++p)
        (void)HuxSetCurrentRxQueue(handle, PoolQueue(p, queues_per_pool, contiguous));
    return HuxSetHwMacAddressPacketClassification(handle, TRUE);
}

// AddressCount is required in both directions. Enabling overwrites it with the number of
// receive-address entries, so the table is filled from entry 1 to its end. The other three outputs
// may be null and are written only after a successful enable; disabling leaves the outputs
// untouched.
HUX_STATUS _BrevGenericSetupVMDqForTest(BREV_ADAPTER_NODE* Node, void* AddressCount, void* Pools, void* QueuesPerPool,
                                        void* Contiguous, UINT8 Enable) {
    auto* count = static_cast<UINT32*>(AddressCount);
    if (Node == nullptr || count == nullptr)
        return HUX_INVALID_PARAMETER;
    if (Enable != TRUE)
        return _BrevGenericSetMacAddressPacketClassification(Node, nullptr, *count, FALSE);
    *count = HuxGetNumberOfRarEntries(Node->AdapterHandle);
    const HUX_STATUS status = _BrevGenericSetMacAddressPacketClassification(Node, nullptr, *count, TRUE);
    if (status == HUX_SUCCESS) {
        UINT32 pools = 0, queues_per_pool = 0;
        BOOLEAN contiguous = FALSE;
        (void)HuxGetNoOfVmdqPoolsSupported(Node->AdapterHandle, &pools, &queues_per_pool, &contiguous);
        if (Pools != nullptr)
            *static_cast<UINT32*>(Pools) = pools;
        if (QueuesPerPool != nullptr)
            *static_cast<UINT32*>(QueuesPerPool) = queues_per_pool;
        if (Contiguous != nullptr)
            *static_cast<BOOLEAN*>(Contiguous) = contiguous;
    }
    return status;
}

// ---- the VMDq test ------------------------------------------------------------------------------

HUX_STATUS _BrevGenericTestVMDqSupportInHw(BREV_ADAPTER_NODE* Node, BREV_TXRX_PARAMETERS* Parameters,
                                           HUX_LINK_SETTINGS* LinkSettings, UINT32* Stop) {
    // Sends frames to the adapter's derived addresses one at a time and expects each on the first
    // queue of the pool its address belongs to. Once set-up has succeeded, success and failure
    // share one teardown that stops the adapter and switches VMDq off again.
    if (Node == nullptr || Parameters == nullptr)
        return HUX_INVALID_PARAMETER;
    HUX_ADAPTER_HANDLE handle = Node->AdapterHandle;
    HuxMaskedDebugPrint(kProgressMask, "Running VMDq support test\n");
    if (Parameters->DontResetAdapter != TRUE)
        (void)HuxResetAdapter(handle);
    UINT32 address_count = 0, pools = 0, queues_per_pool = 0;
    BOOLEAN contiguous = FALSE;
    HUX_STATUS status = _BrevSetupVMDqForTest(Node, &address_count, &pools, &queues_per_pool, &contiguous, TRUE);
    // Nothing has been allocated and the adapter has not been started at this point, so there is
    // nothing to undo.
    if (status != HUX_SUCCESS)
        return status;
    (void)HuxStartAdapter(handle);
    (void)_BrevSetPreferredLoopbackMode(Node, LinkSettings);
    (void)_BrevPollForValidLinkState(Node, Stop, 0, Parameters->IgnoreLinkStatus);
    (void)HuxReadAdapterMacAddress(handle, Node->PermanentNetAddress);
    // The pool addresses count as the test's own: the frame checks look the
    // array up by receive queue, so it reaches the highest pool queue.
    const UINT32 pool_count = pools != 0 ? pools : 1;
    // The array is indexed by queue, not by pool. Eight pools of 4 contiguous queues put the last
    // pool on queue 28 and need 29 records, of which the ones between pool queues stay zeroed.
    // Taking at least one pool keeps pool_count - 1 from wrapping and the later modulo from
    // dividing by zero.
    const UINT32 records = PoolQueue(pool_count - 1, queues_per_pool, contiguous) + 1;
    auto* pool_buffers = static_cast<BREV_THREAD_BUFFERS*>(HUX_ALLOC(records * sizeof(BREV_THREAD_BUFFERS)));
    if (pool_buffers != nullptr) {
        std::memset(pool_buffers, 0, records * sizeof(BREV_THREAD_BUFFERS));
        for (UINT32 n = 0; n < pool_count; ++n)
            (void)_HuxComputeMacAddress(Node->PermanentNetAddress, n,
                                        pool_buffers[PoolQueue(n, queues_per_pool, contiguous)].ThreadMacAddress);
    }
    // The node borrows the array for the length of the test. The teardown frees it and resets both
    // fields, so no pointer to freed memory remains in the node. The count is zero when the
    // allocation failed.
    Node->ThreadBuffers = pool_buffers;
    Node->ThreadBufferCount = pool_buffers != nullptr ? records : 0;
    (void)HuxSetTransmitUnit(handle, TRUE);
    (void)HuxSetReceiveUnit(handle, TRUE);
    auto* tx = static_cast<UINT8*>(HUX_ALLOC(BREV_ENGINE_BUFFER_BYTES));
    auto* rx = static_cast<UINT8*>(HUX_ALLOC(BREV_ENGINE_BUFFER_BYTES));
    HUX_STATUS failure = HUX_SUCCESS;
    // The three allocations are checked together here, so a failure still passes through the
    // teardown below.
    if (tx == nullptr || rx == nullptr || pool_buffers == nullptr) {
        failure = HUX_NOT_ENOUGH_SPACE;
    } else {
        const UINT32 addresses = address_count != 0 ? address_count : 1;
        for (UINT32 i = 0; i < kVmdqFrames; ++i) {
            // Addresses are used in rotation and wrap onto the pools. With 16 addresses and 8
            // pools of 4 contiguous queues, frame 25 goes to address 9, which belongs to pool 1,
            // and is expected on queue 4.
            const UINT32 n = i % addresses;
            UINT8 destination[6];
            (void)_HuxComputeMacAddress(Node->PermanentNetAddress, n, destination);
            const UINT16 length = BrevBuildPacket(Node, Parameters, destination, 0, nullptr, tx);
            (void)_BrevSendOnePacket(Node, Parameters, 0, tx, length, nullptr);
            const UINT32 queue = PoolQueue(n % pool_count, queues_per_pool, contiguous);
            UINT32 rx_length = BREV_ENGINE_BUFFER_BYTES;
            const HUX_STATUS received =
                _BrevPollForAndReceivePacket(Node, Parameters, queue, rx, &rx_length, Stop, nullptr);
            // Any answer but success ends the loop at the first bad frame, and the specific
            // receive status is replaced by the general validation failure.
            if (received != HUX_SUCCESS) {
                HuxMaskedDebugPrint(kErrorMask, "Packet was not received or bad packet on expected queue in VMDq "
                                                "test.\n");
                failure = _BrevMakeCode(BREV_PACKET_FAILED_VALIDATION);
                break;
            }
        }
        if (failure == HUX_SUCCESS)
            HuxMaskedDebugPrint(kProgressMask, "VMDq support test passed.\n");
    }
    (void)HuxSetTransmitUnit(handle, FALSE);
    (void)HuxSetReceiveUnit(handle, FALSE);
    (void)HuxStopAdapter(handle);
    Free(pool_buffers);
    Node->ThreadBuffers = nullptr;
    Node->ThreadBufferCount = 0;
    // The answer of switching VMDq off replaces the earlier status. It is returned when the frames
    // were fine; a test failure takes precedence.
    status = _BrevSetupVMDqForTest(Node, &address_count, &pools, &queues_per_pool, &contiguous, FALSE);
    Free(tx);
    Free(rx);
    return failure != HUX_SUCCESS ? failure : status;
}

// ---- the congestion-notification receive test ------------------------------------------------------

HUX_STATUS _BrevGenericTestBcnRx(BREV_ADAPTER_NODE* Node, BREV_TXRX_PARAMETERS* Parameters, UINT32 FilterNumber,
                                 UINT32* Stop) {
    // Points one EtherType filter at each receive queue in turn and checks that a matching frame
    // arrives there, marked with the filter's number and unchanged. The adapter is neither reset
    // nor started here and no loopback mode is set, so the caller has to prepare these.
    if (Node == nullptr || Parameters == nullptr)
        return HUX_INVALID_PARAMETER;
    HUX_ADAPTER_HANDLE handle = Node->AdapterHandle;
    const auto filter = static_cast<UINT8>(FilterNumber);
    HuxMaskedDebugPrint(kProgressMask, "BCN Rx Test Info: Test Started.\n");
    if (BrevPollForValidLinkState(Node, Stop, 0) != TRUE) {
        HuxMaskedDebugPrint(kErrorMask, "BCN Rx test failed: No valid link could be established.\n");
        return BREV_ADAPTER_HAS_NO_LINK;
    }
    const UINT32 queues = HuxGetRxQueueCount(handle);
    HuxMaskedDebugPrint(kProgressMask, "BCN Rx Test Info: Number of Rx Queues: %d\n", queues);
    (void)HuxSetRxDescriptorType(handle, HUX_DESC_ADVANCED);
    (void)HuxReadAdapterMacAddress(handle, Node->PermanentNetAddress);
    auto* tx = static_cast<UINT8*>(HUX_ALLOC(BREV_ENGINE_BUFFER_BYTES));
    auto* rx = static_cast<UINT8*>(HUX_ALLOC(BREV_ENGINE_BUFFER_BYTES));
    HUX_STATUS result = HUX_SUCCESS;
    if (tx == nullptr || rx == nullptr) {
        result = HUX_NOT_ENOUGH_SPACE;
    } else if (queues == 0) {
        (void)HuxEnableEth2FilterRx(handle, 0, filter, kBcnEtherType, FALSE);
        HuxMaskedDebugPrint(kProgressMask, "BCN Rx test passed: Packets filtered correctly.\n");
    } else {
        // Remembers the queue tried most recently, set before the enable call so that it is right
        // even if that call fails. The filter is switched off with this queue after the loop.
        UINT32 last = 0;
        for (UINT32 q = 0; q < queues && result == HUX_SUCCESS; ++q) {
            last = q;
            // Written into the caller's parameters, which keep the last tried queue when the test
            // returns.
            Parameters->TxQueueNumber = 0;
            Parameters->RxQueueNumber = static_cast<INT32>(q);
            (void)HuxSetCurrentRxQueue(handle, q);
            (void)HuxSetCurrentTxQueue(handle, 0);
            const HUX_STATUS enabled =
                HuxEnableEth2FilterRx(handle, static_cast<UINT8>(q), filter, kBcnEtherType, TRUE);
            if (enabled != HUX_SUCCESS) {
                result = enabled;
                break;
            }
            const UINT16 length = BrevBuildFlowControlFrame(Node, Node->PermanentNetAddress, 2, nullptr, tx);
            (void)_BrevSendOnePacket(Node, Parameters, 0, tx, length, nullptr);
            HuxDelayMilliseconds(2);
            UINT32 rx_length = BREV_ENGINE_BUFFER_BYTES;
            // Cleared for each queue, so the filter number of an earlier frame cannot be taken for
            // this one's.
            UINT32 flags = 0;
            const HUX_STATUS received = _BrevPollForAndReceivePacket(Node, Parameters, q, rx, &rx_length, Stop, &flags);
            // Checked first, because without a frame neither the flags nor the receive buffer say
            // anything about this queue. A failure in this chain also ends the loop through its
            // condition on result.
            if (received == BREV_PACKET_NOT_RECEIVED) {
                HuxMaskedDebugPrint(kErrorMask,
                                    "BCN Rx Test Failed: Packet %d was not received on expected queue %d.\n", q, q);
                result = _BrevMakeCode(BREV_PACKET_FAILED_VALIDATION);
            } else if ((flags >> 20) != FilterNumber) {
                HuxMaskedDebugPrint(
                    kErrorMask, "BCN Rx Test Failed: Packet %d was filtered through incorrect ethertype filter.\n", q);
                result = _BrevMakeCode(BREV_PACKET_FAILED_VALIDATION);
            } else if (_BrevFastCheckPacketData(Node, rx, rx_length, tx, length, 100) != TRUE) {
                HuxMaskedDebugPrint(kErrorMask, "Packet doesn't match\n");
                result = _BrevMakeCode(BREV_PACKET_FAILED_VALIDATION);
            } else if (received == HUX_SUCCESS) {
                HuxMaskedDebugPrint(kProgressMask, "BCN Test Rx Passed: Packet %d was received on expected queue. %d\n",
                                    q, q);
            }
        }
        (void)HuxEnableEth2FilterRx(handle, static_cast<UINT8>(last), filter, kBcnEtherType, FALSE);
        if (result == HUX_SUCCESS)
            HuxMaskedDebugPrint(kProgressMask, "BCN Rx test passed: Packets filtered correctly.\n");
    }
    (void)HuxFreeReceiveResources(handle);
    (void)HuxSetCurrentTxQueue(handle, 0);
    (void)HuxSetCurrentRxQueue(handle, 0);
    Free(tx);
    Free(rx);
    return result;
}

// ---- the multi-queue receive loop ------------------------------------------------------------------

HUX_STATUS _BrevGenericMultiQueueReceive(BREV_ADAPTER_NODE* Node, UINT32* Stop) {
    // Polls the enabled queues in rotation and counts their frames until the caller sets Stop, the
    // sole way out of the loop once there are queues. QueueRxCounters must be valid and at least
    // one queue enabled; BrevMultiQueueReceive checks both before calling.
    if (Node == nullptr || Stop == nullptr)
        return HUX_INVALID_PARAMETER;
    HUX_ADAPTER_HANDLE handle = Node->AdapterHandle;
    HuxMaskedDebugPrint(kQueueMask, "Entering _BrevGenericMultiQueueReceive\n");
    (void)HuxSetReceiveUnit(handle, TRUE);
    if (_BrevPollForValidLinkState(Node, Stop, 0, FALSE) != TRUE) {
        HuxMaskedDebugPrint(kQueueMask, "_BrevGenericMultiQueueReceive quitting due to no link\n");
        return BREV_ADAPTER_HAS_NO_LINK;
    }
    const UINT32 queues = Node->QueueRxCounterCount;
    // Each enabled queue is selected once in advance. The loop below names its queue in every call
    // and does not depend on which was selected last.
    for (UINT32 q = 0; q < queues; ++q)
        if (Node->QueueRxCounters[q].Enabled == 1)
            (void)HuxSetCurrentRxQueue(handle, q);
    HUX_STATUS result = HUX_SUCCESS;
    // With no queues the condition fails before the modulo is evaluated, so there is no division
    // by zero and the function returns success. The continue statements still advance to the next
    // queue, and there is no delay between rounds.
    for (UINT32 q = 0; queues != 0 && !BrevStopped(Stop); q = (q + 1) % queues) {
        if (Node->QueueRxCounters[q].Enabled != 1) {
            HuxMaskedDebugPrint(kQueueMask, "Skipping receive on queue %d - it's not marked in use\n", q);
            continue;
        }
        HuxMaskedDebugPrint(kQueueMask, "Attempting receive on queue %d\n", q);
        UINT32 pending = 0;
        (void)HuxGetReceiveResourceCountOnQueue(handle, q, &pending);
        if (pending == 0)
            continue;
        HuxMaskedDebugPrint(kQueueMask, "Queue %d has %d packets\n", q, pending);
        // Takes just the number of frames seen at the query; later arrivals wait for the next
        // round, so a busy queue cannot hold up the others. Stop is looked at again after the
        // batch.
        for (UINT32 i = 0; i < pending; ++i) {
            // No buffer or length is passed, since the frames are counted and not inspected. The
            // function returns the status of the last receive made here.
            result = HuxReceiveDataOnQueue(handle, q, nullptr, nullptr, nullptr);
            if (result == HUX_SUCCESS)
                ++Node->QueueRxCounters[q].PacketsReceived;
            else
                HuxMaskedDebugPrint(kQueueMask, "Queue %d, packet %d failed HuxReceiveData code 0x%08x\n", q, i,
                                    result);
        }
    }
    (void)HuxFreeReceiveResources(handle);
    (void)HuxSetCurrentRxQueue(handle, 0);
    return result;
}

// Guards the receive loop: it refuses missing counters and a set-up without an enabled queue,
// where the loop would spin without receiving until Stop is set.
HUX_STATUS BrevMultiQueueReceive(BREV_ADAPTER_NODE* Node, HUX_LINK_SETTINGS* LinkSettings, UINT32* Stop) {
    if (Node == nullptr || Stop == nullptr || Node->QueueRxCounters == nullptr)
        return HUX_INVALID_PARAMETER;
    bool any = false;
    for (UINT32 q = 0; q < Node->QueueRxCounterCount; ++q)
        any = any || Node->QueueRxCounters[q].Enabled == 1;
    if (!any) {
        HuxMaskedDebugPrint(kProgressMask, "BrevMultiQueueReceive exiting. No queues enabled\n");
        return HUX_INVALID_PARAMETER;
    }
    // Null settings leave the link as it is. The statistics are cleared after a reset and before
    // the first receive, so they start from the link state the loop will use.
    if (LinkSettings != nullptr)
        (void)HuxResetLink(Node->AdapterHandle, LinkSettings, nullptr);
    (void)BrevClearAdapterStatistics(Node);
    return _BrevGenericMultiQueueReceive(Node, Stop);
}
