// The full open (queues, offloads, transmit mode) and start on a switch
// PF: the rings in DMA memory and their registers, the queue calls' edge
// cases, and a release that frees every DMA block.
#include <cstring>

#include "core/huxtxpool.h"
#include "module6_fixture.h"

namespace module6_queues_test {
namespace {

using module6_test::SwitchTest;

// Passing these flags to the open is what gives the adapter its queues; the basic-open test leaves
// them out and finds none.
constexpr UINT32 kFullFlags = 0xE0000000u;

class SwitchQueues : public SwitchTest {};

TEST_F(SwitchQueues, FullOpenStartAndRelease) {
    StartSwitch();
    // The baseline is taken after the switch has started and before the open, so the comparison at
    // the end covers just what the adapter itself allocated and freed.
    const size_t blocks = driver->live_allocations();
    HUX_ADAPTER_HANDLE handle = OpenFunction(kPf0, kFullFlags);
    ASSERT_NE(handle, nullptr);
    HUX_PLIMSK_INTERFACE* plimsk = Interface(handle);
    sim::SwitchBoard& model = Model(kPf0);
    EXPECT_EQ(HuxGetTxQueueCount(handle), 128u);
    EXPECT_EQ(HuxGetRxQueueCount(handle), 128u);
    EXPECT_EQ(handle->OffloadInfo.SupportedOffload, 0x010020DDu);
    EXPECT_EQ(HuxGetTxMode(handle), HUX_TX_MODE_PULL);
    EXPECT_EQ(handle->MaxPacketSize, 15360u);
    // BAR4 register 3: bit 2 cleared, then bit 3 set.
    EXPECT_EQ(board->global_space->get(12), 0x8u);
    EXPECT_EQ(handle->LinkSettings.ForcedSpeedDuplex, 0x2000u);

    ASSERT_EQ(HuxStartAdapter(handle), 0u);
    EXPECT_EQ(model.reg(0x20C7) & 0x80, 0x80u);
    // 0x14000 to 0x1407F is a run of 128 words; its two ends are sampled.
    EXPECT_EQ(model.reg(0x14000), 0xFFFFFFFFu);
    EXPECT_EQ(model.reg(0x1407F), 0xFFFFFFFFu);
    EXPECT_EQ(model.reg(48), 0xFFFF0000u);
    EXPECT_EQ(model.reg(55), 0xFFFF0000u);
    // The first and last queues are sampled because a wrong stride shows up at the far end. Queue
    // registers lie 64 apart, so for queue 127 register 0x8002 becomes 0x9FC2.
    for (UINT32 q : {0u, 127u}) {
        SCOPED_TRACE(q);
        const PLIMSK_TX_CONTROL_STRUCT& tx = plimsk->TxControl[q];
        EXPECT_EQ(tx.TxDescCount, 32u);
        EXPECT_EQ(model.reg(0x8002 + 64 * q), 32u * 16u);
        EXPECT_EQ(model.reg(0x8000 + 64 * q), static_cast<uint32_t>(tx.TxDescPhysical));
        // The shift binds tighter than the OR, so queue 127 gives 0x50000 | 0x3F8 = 0x503F8.
        EXPECT_EQ(model.reg(0x800C + 64 * q), 0x50000u | q << 3);
        EXPECT_EQ(model.reg(0x800E + 64 * q), 1u);
        // The whole register is compared, so this also proves that the push bit, 0x10000000, is
        // clear while the enable bit is set.
        EXPECT_EQ(model.reg(0x8006 + 64 * q), 0x4000u);
        EXPECT_EQ(tx.HeadOffset, 0x8004u + 64u * q);
    }
    const PLIMSK_RX_CONTROL_STRUCT& rx = plimsk->RxControl[0];
    EXPECT_EQ(rx.RxDescCount, 128u);
    EXPECT_EQ(rx.DescriptorType, HUX_DESC_ADVANCED);
    EXPECT_EQ(model.reg(0x4002), 128u * 32u);
    EXPECT_EQ(model.reg(0x4009), 0x813Cu);
    EXPECT_EQ(model.reg(0x4005), 127u);
    // The mask leaves out bit 1, whose state is not checked here.
    EXPECT_EQ(model.reg(0x4006) & 0xFD, 0xFDu);
    EXPECT_EQ(model.reg(0x4007), 0x301u);
    EXPECT_EQ(model.reg(0x20C3) & 0x110, 0x110u);
    // The open gives receive memory to queue 0 but not to queue 1, although 128 receive queues are
    // reported.
    EXPECT_EQ(plimsk->RxControl[1].RxDescVirtual, nullptr);
    // Every receive descriptor holds its buffer's address twice.
    for (UINT32 i : {0u, 127u}) {
        UINT64 first = 0, second = 0;
        std::memcpy(&first, rx.RxDescVirtual + 32 * i, 8);
        std::memcpy(&second, rx.RxDescVirtual + 32 * i + 8, 8);
        EXPECT_EQ(first, rx.RxBuffersPhysical[i]);
        EXPECT_EQ(second, rx.RxBuffersPhysical[i]);
        // Without this check, two zeroed descriptor words and a zero buffer address would pass as
        // equal.
        EXPECT_NE(first, 0u);
    }

    // Queue calls: amounts, records, methods, disable.
    struct Amount {
        UINT32 queue, amount, count;
    };
    // A request of 1 is raised to 8 descriptors, while both 0 and the largest 32-bit value end at
    // 32. Queue 5 keeps its 8, which the current-queue check below relies on.
    for (const Amount& a : {Amount{5, 1, 8}, Amount{6, 0, 32}, Amount{7, 0xFFFFFFFFu, 32}}) {
        SCOPED_TRACE(a.queue);
        PLIMSK_TX_CONTROL_STRUCT& tx = plimsk->TxControl[a.queue];
        HUX_PHYSICAL_ADDRESS physical = tx.TxDescPhysical;
        // The open already gave this queue a ring and two arrays. They are freed and their
        // pointers cleared first, so the new allocation starts from an empty queue and no old
        // block loses its last pointer.
        _HuxFreeDeviceDmaMemory(handle, tx.TxDescVirtual, __FILE__, __LINE__);
        tx.TxDescVirtual = nullptr;
        (void)physical;
        HUX_FREE(tx.TxDescStored);
        tx.TxDescStored = nullptr;
        HUX_FREE(tx.BufferIndex);
        tx.BufferIndex = nullptr;
        EXPECT_EQ(_HuxPlimskAllocateTransmitResourcesPerQueue(handle, a.amount, nullptr, a.queue), 0u);
        EXPECT_EQ(tx.TxDescCount, a.count);
    }
    EXPECT_EQ(_HuxPlimskAllocateReceiveResourcesPerQueue(handle, 0, nullptr, 2), 0u);
    EXPECT_EQ(plimsk->RxControl[2].RxDescCount, 128u);
    // A ring whose bytes do not fit in 32 bits is refused before anything
    // is allocated.
    EXPECT_EQ(_HuxPlimskAllocateReceiveResourcesPerQueue(handle, 0xFFFFFFF0u, nullptr, 3), 0xC86A2013u);
    // 0xFFFFFFF0 descriptors of 32 bytes come to 0x1FFFFFFE00 bytes, which would be cut to
    // 0xFFFFFE00 in 32 bits.
    EXPECT_EQ(plimsk->RxControl[3].RxDescVirtual, nullptr);
    PLIMSK_TX_CONTROL_STRUCT record{};
    // Indexes run from 0 to 127, so 128 is the first one refused.
    EXPECT_EQ(HuxGetTxControlStructureForQueue(handle, 128, &record), 1u);
    EXPECT_EQ(HuxGetTxControlStructureForQueue(handle, 127, &record), 0u);
    EXPECT_EQ(record.TxDescCount, 32u);
    UINT32 count = 0;
    // The amount query takes no queue number and answers for the current queue, so it must follow
    // this selection to return queue 5's 8.
    EXPECT_EQ(HuxSetCurrentTxQueue(handle, 5), 0u);
    EXPECT_EQ(HuxGetTxResourceAllocationAmount(handle, &count), 0u);
    EXPECT_EQ(count, 8u);
    EXPECT_EQ(HuxSetCurrentTxQueue(handle, 128), 1u);
    // An index out of range gets a different code here than from the transmit call above.
    EXPECT_EQ(HuxSetCurrentRxQueue(handle, 128), 0xC86A2001u);
    EXPECT_EQ(HuxSetCurrentRxQueue(handle, 9), 0u);
    EXPECT_EQ(model.reg(0x4006 + 64 * 9) & 1, 1u);
    EXPECT_EQ(HuxGetSupportedResourceMethods(handle, TRUE), 7u);
    EXPECT_EQ(HuxGetSupportedResourceMethods(handle, FALSE), 3u);
    // Head write-back is accepted for transmit (TRUE) and refused for receive (FALSE), in line
    // with the masks 7 and 3 above.
    EXPECT_EQ(HuxSetResourceCalculationMethod(handle, HUX_RESOURCE_HEAD_WRITEBACK, FALSE), 1u);
    EXPECT_EQ(HuxSetResourceCalculationMethod(handle, HUX_RESOURCE_HEAD_WRITEBACK, TRUE), 0u);
    EXPECT_EQ(handle->TxResourceMethod, HUX_RESOURCE_HEAD_WRITEBACK);
    // Switching a queue to push replaces its control register, the enable
    // bit with it.
    EXPECT_EQ(_HuxPlimskSetQueueTxMode(handle, 4, HUX_TX_MODE_PUSH), 0u);
    EXPECT_EQ(model.reg(0x8006 + 64 * 4), 0x10000000u);
    EXPECT_EQ(_HuxPlimskGetQueueTxMode(handle, 4), HUX_TX_MODE_PUSH);
    // The adapter's mode stored for any non-zero value; start realigns the
    // queues' bits with it when queue 0's differs.
    EXPECT_EQ(HuxSetTxMode(handle, static_cast<HUX_TX_MODE>(5)), 0u);
    EXPECT_EQ(handle->TxMode, 5u);
    EXPECT_EQ(HuxSetTxMode(handle, HUX_TX_MODE_PUSH), 0u);
    // The stored mode reaches the queue registers at a start, so each change of mode is followed
    // by one, with no stop in between.
    EXPECT_EQ(HuxStartAdapter(handle), 0u);
    EXPECT_EQ(_HuxPlimskGetQueueTxMode(handle, 0), HUX_TX_MODE_PUSH);
    EXPECT_EQ(_HuxPlimskGetQueueTxMode(handle, 127), HUX_TX_MODE_PUSH);
    EXPECT_EQ(HuxSetTxMode(handle, HUX_TX_MODE_PULL), 0u);
    EXPECT_EQ(HuxStartAdapter(handle), 0u);
    EXPECT_EQ(_HuxPlimskGetQueueTxMode(handle, 0), HUX_TX_MODE_PULL);
    // Queue 4 was switched to push on its own earlier; the realignment covers it as well, not just
    // queue 0.
    EXPECT_EQ(_HuxPlimskGetQueueTxMode(handle, 4), HUX_TX_MODE_PULL);
    // Disabling: already off answers at once; one that never clears gives
    // up after 21 reads.
    EXPECT_EQ(_HuxPlimskDisableQueue(handle, 4, TRUE), 0u);
    model.faults().enable_stuck = true;
    const uint64_t before = host.now_ns();
    EXPECT_EQ(_HuxPlimskDisableQueue(handle, 0, FALSE), 0xC86A1004u);
    // 21 waits of 5 ms make at least 105 ms on the host's clock.
    EXPECT_GE(host.now_ns() - before, 21u * 5'000'000u);
    // The fault stays on until it is cleared, so it must go before the adapter is released.
    model.faults().enable_stuck = false;
    EXPECT_EQ(_HuxPlimskDisableQueue(handle, 200, TRUE), 1u);

    EXPECT_EQ(HuxReleaseAdapter(handle), 0u);
    EXPECT_EQ(driver->live_allocations(), blocks);
}

TEST_F(SwitchQueues, BasicOpenHasNoQueuesToTouch) {
    StartSwitch();
    HUX_ADAPTER_HANDLE handle = OpenFunction(kPf1);
    ASSERT_NE(handle, nullptr);
    PLIMSK_TX_CONTROL_STRUCT record{};
    // A non-zero start value lets the check for 0 prove that the failing call still writes its
    // output.
    UINT32 count = 0xEE;
    EXPECT_EQ(HuxGetTxControlStructure(handle, &record), 0xC86A2014u);
    EXPECT_EQ(HuxGetTxResourceAllocationAmount(handle, &count), 0xC86A2014u);
    EXPECT_EQ(count, 0u);
    // Even index 0 is out of range when there are no queues.
    EXPECT_EQ(HuxSetCurrentTxQueue(handle, 0), 1u);
    EXPECT_EQ(HuxSetRxDescriptorType(handle, HUX_DESC_ADVANCED), 1u);
    EXPECT_EQ(_HuxPlimskAllocateTransmitResourcesPerQueue(handle, 0, nullptr, 0), 0xC86A2014u);
    // Start and stop must both succeed without any queue records to walk.
    EXPECT_EQ(HuxStartAdapter(handle), 0u);
    EXPECT_EQ(HuxStopAdapter(handle), 0u);
}

} // namespace
} // namespace module6_queues_test
