// Transmit, receive and queue calls: queue checks against the counts, the
// current-queue forms, the confirm time-out, current-queue setters, control
// structures with their queue-0 fallback and the pool accessors.
#include "core_fixture.h"

namespace hux_test {
namespace {

// Checks the transmit, receive and queue calls by writing small functions into the adapter's
// function table and comparing what reaches them with what the caller passed. The slots are plain
// function pointers, so these lambdas cannot capture; they hand arguments back through file-level
// or static variables. Several tests call a function before filling its slot, which fixes the
// answer for an adapter without that feature. Others set fields of the adapter record and read
// them back through the accessors.
class TxRxTest : public CoreTest {};

UINT32 g_timeout = 0;
UINT32 g_queue = 0;
// Counts calls, so a test can show that the current queue was not asked for. The fixture does not
// reset it; the test that uses it does.
int g_current_asked = 0;

TEST_F(TxRxTest, ConfirmFormsReplaceAZeroTimeoutBy500) {
    table().HuxFuncTransmitDataOnQueueAndConfirm = [](HUX_ADAPTER_HANDLE, UINT32, void*, UINT32, UINT32 timeout,
                                                      UINT32*) -> HUX_STATUS {
        g_timeout = timeout;
        return 0;
    };
    table().HuxFuncTransmitDataAndDescOnQueueAndConfirm = [](HUX_ADAPTER_HANDLE, UINT32, void*, UINT32, UINT32 timeout,
                                                             UINT32*, void*) -> HUX_STATUS {
        g_timeout = timeout;
        return 0;
    };
    UINT8 frame[60] = {};
    EXPECT_EQ(HuxTransmitDataOnQueueAndConfirm(handle(), 0, frame, 60, 0, nullptr), 0u);
    EXPECT_EQ(g_timeout, 500u);
    EXPECT_EQ(HuxTransmitDataAndConfirm(handle(), frame, 60, 0, nullptr), 0u);
    EXPECT_EQ(g_timeout, 500u);
    EXPECT_EQ(HuxTransmitDataAndDescOnQueueAndConfirm(handle(), 0, frame, 60, 0, nullptr, nullptr), 0u);
    EXPECT_EQ(g_timeout, 500u);
    // A nonzero time-out passes through unchanged. The 9 also proves that the form without a queue
    // reaches one of the slots above, as the earlier 500 could have been left over.
    EXPECT_EQ(HuxTransmitDataAndConfirm(handle(), frame, 60, 9, nullptr), 0u);
    EXPECT_EQ(g_timeout, 9u);
}

TEST_F(TxRxTest, OnQueueFormsCheckTheQueueAgainstTheCount) {
    table().HuxFuncTransmitDataOnQueue = [](HUX_ADAPTER_HANDLE, UINT32 queue, void*, UINT32, UINT32*) -> HUX_STATUS {
        g_queue = queue;
        return 0;
    };
    UINT8 frame[60] = {};
    // Without a queue-count slot the adapter has one queue.
    EXPECT_EQ(HuxTransmitDataOnQueue(handle(), 1, frame, 60, nullptr), 0xC86A2001u);
    EXPECT_EQ(HuxTransmitDataOnQueue(handle(), 0, frame, 60, nullptr), 0u);
    // With a count of 4 the valid queues are 0 to 3, so queue 3 is the highest one accepted.
    table().HuxFuncGetTxQueueCount = [](HUX_ADAPTER_HANDLE) -> UINT32 { return 4; };
    EXPECT_EQ(HuxTransmitDataOnQueue(handle(), 3, frame, 60, nullptr), 0u);
    EXPECT_EQ(g_queue, 3u);
    // A null handle has no queues at all, whereas an open adapter without the slot counts as
    // having one.
    EXPECT_EQ(HuxGetTxQueueCount(nullptr), 0u);
}

TEST_F(TxRxTest, CurrentQueueFormsAskForTheQueueOnlyWhenTheSlotIsThere) {
    g_current_asked = 0;
    table().HuxFuncGetCurrentTxQueue = [](HUX_ADAPTER_HANDLE) -> UINT32 {
        ++g_current_asked;
        return 6;
    };
    UINT8 frame[60] = {};
    // The transmit slot is still empty, so the call gives up before it asks for the current queue
    // and the counter stays at 0.
    EXPECT_EQ(HuxTransmitData(handle(), frame, 60, nullptr), 0xC86A0003u);
    EXPECT_EQ(g_current_asked, 0);
    table().HuxFuncTransmitDataOnQueue = [](HUX_ADAPTER_HANDLE, UINT32 queue, void*, UINT32, UINT32*) -> HUX_STATUS {
        g_queue = queue;
        return 0;
    };
    // The current queue is passed on without a count check.
    EXPECT_EQ(HuxTransmitData(handle(), frame, 60, nullptr), 0u);
    EXPECT_EQ(g_current_asked, 1);
    // Queue 6 arrives although no queue-count slot is filled; the on-queue form would limit such
    // an adapter to queue 0.
    EXPECT_EQ(g_queue, 6u);
}

TEST_F(TxRxTest, CurrentQueueSettersAcceptQueueZeroWithoutSupport) {
    // Without the slot queue 0 is the only one there is, so selecting it succeeds, while any real
    // choice such as 2 is not implemented.
    EXPECT_EQ(HuxSetCurrentRxQueue(handle(), 0), 0u);
    EXPECT_EQ(HuxSetCurrentRxQueue(handle(), 2), 0xC86A0003u);
    // A slot that is present but answers 0xC86A0003 is treated like a missing one: success for
    // queue 0, the status itself for queue 1.
    table().HuxFuncSetCurrentTxQueue = [](HUX_ADAPTER_HANDLE, UINT32) -> HUX_STATUS { return 0xC86A0003u; };
    EXPECT_EQ(HuxSetCurrentTxQueue(handle(), 0), 0u);
    EXPECT_EQ(HuxSetCurrentTxQueue(handle(), 1), 0xC86A0003u);
    // Only the not-implemented status is forgiven for queue 0; another failure reaches the caller.
    table().HuxFuncSetCurrentTxQueue = [](HUX_ADAPTER_HANDLE, UINT32) -> HUX_STATUS { return 0xC86A2001u; };
    EXPECT_EQ(HuxSetCurrentTxQueue(handle(), 0), 0xC86A2001u);
}

TEST_F(TxRxTest, ControlStructureOfQueueZeroFallsBackOnTheAdaptersOnlyOne) {
    // Static, because a lambda without captures can still write to a static local.
    static void* asked = nullptr;
    table().HuxFuncGetTxControlStructure = [](HUX_ADAPTER_HANDLE, void* control) -> HUX_STATUS {
        asked = control;
        return 0;
    };
    int control = 0;
    EXPECT_EQ(HuxGetTxControlStructureForQueue(handle(), 0, &control), 0u);
    EXPECT_EQ(asked, &control);
    // The fallback holds for queue 0 alone, since the general slot has no way to name another
    // queue.
    EXPECT_EQ(HuxGetTxControlStructureForQueue(handle(), 1, &control), 0xC86A0003u);
    table().HuxFuncGetTxControlStructureForQueue = [](HUX_ADAPTER_HANDLE, UINT32, void*) -> HUX_STATUS {
        return 0xC86A2003u;
    };
    // Once the per-queue slot exists its answer is final. The general slot would still return 0,
    // but it is not tried after the failure.
    EXPECT_EQ(HuxGetTxControlStructureForQueue(handle(), 0, &control), 0xC86A2003u);
}

TEST_F(TxRxTest, MaxPacketSizeLetsTheModuleUpdateTheRecordFirst) {
    table().HuxFuncCalculateMaxPacketSize = [](HUX_ADAPTER_HANDLE handle) -> UINT32 {
        handle->MaxPacketSize = 9018;
        // Returned only to be ignored: the size must come from the record, which the slot has just
        // set to 9018.
        return 77;
    };
    UINT32 size = 0;
    EXPECT_EQ(HuxGetMaxPacketSize(handle(), &size), 0u);
    EXPECT_EQ(size, 9018u);
}

TEST_F(TxRxTest, LoadPacketsNeedsWholePacketsWithinTheLargestFrame) {
    adapter->operator->()->MaxPacketSize = 1000;
    table().HuxFuncLoadPackets = [](HUX_ADAPTER_HANDLE, UINT32, void*, UINT32, UINT32, UINT32*) -> HUX_STATUS {
        return 0;
    };
    UINT8 data[4000] = {};
    UINT32 count = 0;
    // With a largest frame of 1000, 3000 bytes make three whole packets. 3001 leaves one byte over
    // and is refused; 2002 is exactly two packets of 1001, but each is too large.
    EXPECT_EQ(HuxLoadPackets(handle(), 0, data, 3000, 1000, &count), 0u);
    EXPECT_EQ(HuxLoadPackets(handle(), 0, data, 3001, 1000, &count), 1u);
    EXPECT_EQ(HuxLoadPackets(handle(), 0, data, 2002, 1001, &count), 1u);
}

TEST_F(TxRxTest, PoolAccessorsAndResourceMethods) {
    HUX_TX_BUFFER buffers[3] = {};
    auto& pool = adapter->operator->()->TxControl;
    EXPECT_EQ(HuxGetGenericTxControlPointer(handle()), &pool);
    EXPECT_EQ(HuxGetGenericTxControlPointer(nullptr), nullptr);
    // The pool has no buffers yet, so even index 0 gives null.
    EXPECT_EQ(HuxGetTxBuffer(handle(), 0), nullptr);
    pool.Buffers = buffers;
    pool.Count = 3;
    EXPECT_EQ(HuxGetTxBuffer(handle(), 2), &buffers[2]);
    // The count is 3, so index 3 is the first one past the end.
    EXPECT_EQ(HuxGetTxBuffer(handle(), 3), nullptr);
    EXPECT_EQ(HuxGetTxBuffer(nullptr, 0), nullptr);
    // The array lives on this test's stack, so the pool must let go of it before the adapter is
    // taken down.
    pool.Buffers = nullptr;
    pool.Count = 0;
    adapter->operator->()->TxResourceMethod = HUX_RESOURCE_HEAD_WRITEBACK;
    adapter->operator->()->RxResourceMethod = HUX_RESOURCE_WRITEBACK;
    EXPECT_EQ(HuxGetCurrentResourceMethod(handle(), TRUE), HUX_RESOURCE_HEAD_WRITEBACK);
    // 2 is nonzero but not TRUE, and it selects the receive side: only the exact value TRUE means
    // transmit.
    EXPECT_EQ(HuxGetCurrentResourceMethod(handle(), 2), HUX_RESOURCE_WRITEBACK);
    EXPECT_EQ(HuxGetCurrentResourceMethod(nullptr, TRUE), HUX_RESOURCE_DEFAULT);
}

TEST_F(TxRxTest, VmdqPoolQueryPresetsItsOutputs) {
    UINT32 pools = 0, per_pool = 0;
    BOOLEAN contiguous = FALSE;
    // No slot is filled, yet the call succeeds and describes the adapter as one contiguous pool
    // with one queue.
    EXPECT_EQ(HuxGetNoOfVmdqPoolsSupported(handle(), &pools, &per_pool, &contiguous), 0u);
    EXPECT_EQ(pools, 1u);
    EXPECT_EQ(per_pool, 1u);
    EXPECT_EQ(contiguous, 1);
    pools = 0;
    // A null handle gets the same presets, and null outputs are skipped.
    EXPECT_EQ(HuxGetNoOfVmdqPoolsSupported(nullptr, &pools, nullptr, nullptr), 0u);
    EXPECT_EQ(pools, 1u);
    table().HuxFuncGetNoOfVmdqPoolsSupported = [](HUX_ADAPTER_HANDLE, UINT32* pools, UINT32*, BOOLEAN*) -> HUX_STATUS {
        *pools = 8;
        // The module's status goes back as it is, and its 8 replaces the preset of 1.
        return 0x55;
    };
    EXPECT_EQ(HuxGetNoOfVmdqPoolsSupported(handle(), &pools, nullptr, nullptr), 0x55u);
    EXPECT_EQ(pools, 8u);
}

} // namespace
} // namespace hux_test
