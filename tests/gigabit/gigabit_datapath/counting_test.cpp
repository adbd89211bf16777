// Resource counting, packet loading, statistics and the data path's faults
// on the Quarrin board: free descriptors by head and tail, by the head word
// and by done bits; withheld and held completions; a full ring and its
// three-free edge; loaded packets released in one call; the packet totals;
// queues that never had a ring, oversized packets and lengths, and failed
// allocations.
#include <cstring>
#include <vector>

#include "core/huxtxpool.h"
#include "datapath_fixture.h"

namespace {

using hux_test::GigabitDataPathTest;
using sim::GigabitBoard;

class CountingTest : public GigabitDataPathTest {
  protected:
    void Open(nlohmann::json extra = {{"wire", "loopback"}}) {
        board = &Machine(std::move(extra));
        regs = board->registers[0].get();
        handle = OpenOrFail(2, 0, hux_test::kTxRxFlags);
        ASSERT_NE(handle, nullptr);
    }
    void Start() {
        ASSERT_EQ(HuxStartAdapter(handle), 0u);
        EnableUnits(handle);
    }
    HUX_STATUS Send(size_t length, UINT32 flags = 1, uint8_t seed = 0) {
        std::vector<uint8_t> frame = Frame(length, StationAddress(*regs), seed);
        return HuxTransmitDataOnQueue(handle, 0, frame.data(), static_cast<UINT32>(length), &flags);
    }
    UINT32 TxFree(UINT32 queue = 0) {
        UINT32 count = 0xDEAD;
        EXPECT_EQ(_HuxGetTransmitDescriptorCountOnQueue(handle, queue, &count), 0u);
        return count;
    }
    uint32_t Reg(uint32_t offset) { return regs->registers().get(offset); }

    sim::GigabitServerBoard* board = nullptr;
    GigabitBoard* regs = nullptr;
    HUX_ADAPTER_HANDLE handle = nullptr;
};

TEST_F(CountingTest, HeadAndTailOnForcedRegisters) {
    Open();
    // Rings of 64 before the start, which keeps them.
    ASSERT_EQ(HuxAllocateTransmitResources(handle, 64, nullptr), 0u);
    Start();
    ASSERT_EQ(Module(handle)->TxControl[0].TxDescCount, 64u);
    ASSERT_EQ(HuxSetResourceCalculationMethod(handle, HUX_RESOURCE_HEAD_TAIL_MATH, TRUE), 0u);
    ASSERT_EQ(HuxSetResourceCalculationMethod(handle, HUX_RESOURCE_HEAD_TAIL_MATH, FALSE), 0u);
    const uint32_t head = sim::gigabit_tx_queue(0, GigabitBoard::kHead);
    const uint32_t tail = sim::gigabit_tx_queue(0, GigabitBoard::kTail);
    struct Case {
        uint32_t head, tail, free;
    };
    // Head and tail outside the ring count as nothing free.
    for (const Case& c : {Case{5, 5, 63}, Case{10, 4, 5}, Case{4, 10, 57}, Case{64, 0, 0}, Case{0, 200, 0}}) {
        regs->registers().set(head, c.head);
        regs->registers().set(tail, c.tail);
        EXPECT_EQ(TxFree(), c.free) << c.head << "/" << c.tail;
    }
    regs->registers().set(sim::gigabit_rx_queue(0, GigabitBoard::kHead), 0);
    regs->registers().set(sim::gigabit_rx_queue(0, GigabitBoard::kTail), 63);
    UINT32 done = 0;
    EXPECT_EQ(HuxGetReceiveResourceCountOnQueue(handle, 0, &done), 0u);
    EXPECT_EQ(done, 1u);
    EXPECT_EQ(Module(handle)->RxControl[0].RxDescDoneCount, 1u);
}

TEST_F(CountingTest, TheHeadWordWrittenBack) {
    Open();
    // Set before the set-up, which then turns the head word on.
    ASSERT_EQ(HuxSetResourceCalculationMethod(handle, HUX_RESOURCE_HEAD_WRITEBACK, TRUE), 0u);
    EXPECT_EQ(HuxSetResourceCalculationMethod(handle, HUX_RESOURCE_HEAD_WRITEBACK, FALSE), 1u);
    EXPECT_EQ(HuxGetSupportedResourceMethods(handle, TRUE), 7u);
    EXPECT_EQ(HuxGetSupportedResourceMethods(handle, FALSE), 3u);
    Start();
    TARSK_TX_CONTROL_STRUCT& tx = Module(handle)->TxControl[0];
    EXPECT_EQ(Reg(sim::gigabit_tx_queue(0, GigabitBoard::kHeadWritebackLow)),
              static_cast<uint32_t>(tx.TxHeadPhysical) | 1u);
    // Traffic keeps the word: three frames confirmed through it.
    for (uint8_t i = 0; i < 3; ++i) {
        std::vector<uint8_t> frame = Frame(64, StationAddress(*regs), i);
        EXPECT_EQ(HuxTransmitDataOnQueueAndConfirm(handle, 0, frame.data(), 64, 0, nullptr), 0u);
        EXPECT_EQ(Receive(handle).status, 0u);
    }
    UINT32 word = 0;
    (void)HuxKtoUMemcpy(&word, tx.TxHeadVirtual, sizeof(word));
    EXPECT_EQ(word, 3u);
    EXPECT_EQ(TxFree(), 31u);
    // A word equal to the count names no descriptor.
    word = tx.TxDescCount;
    (void)HuxUtoKMemcpy(tx.TxHeadVirtual, &word, sizeof(word));
    EXPECT_EQ(TxFree(), 0u);
}

TEST_F(CountingTest, DoneBitsWithheldAndHeld) {
    Open();
    Start();
    ASSERT_EQ(HuxSetResourceCalculationMethod(handle, HUX_RESOURCE_WRITEBACK, TRUE), 0u);
    EXPECT_EQ(TxFree(), 31u); // an all-zero ring is free, less one
    regs->ring().faults().withhold_completion = true;
    std::vector<uint8_t> frame = Frame(64, StationAddress(*regs), 1);
    EXPECT_EQ(HuxTransmitDataOnQueueAndConfirm(handle, 0, frame.data(), 64, 3, nullptr), HUX_TRANSMIT_TIMED_OUT);
    EXPECT_EQ(Send(64), 0u);
    // Walking from the next free descriptor: 30 clean, then one not done.
    EXPECT_EQ(TxFree(), 29u);
    regs->ring().faults().withhold_completion = false;
    regs->ring().faults().hold_completion = true;
    EXPECT_EQ(Send(64), 0u);
    EXPECT_EQ(TxFree(), 28u);
    regs->ring().release_completions();
    regs->ring().faults().hold_completion = false;
    // The held one is done now; the two withheld never will be.
    EXPECT_EQ(TxFree(), 28u);
    // Every frame went out and came back all the same.
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(Receive(handle).status, 0u);
}

TEST_F(CountingTest, AFullRingAndItsThreeFreeEdge) {
    Open();
    Start();
    // With the transmit unit off the ring fills: nothing is taken.
    ASSERT_EQ(HuxSetTransmitUnit(handle, FALSE), 0u);
    for (int i = 0; i < 28; ++i)
        ASSERT_EQ(Send(64), 0u) << i;
    ASSERT_EQ(TxFree(), 3u);
    // Three free descriptors take only the last one of a packet.
    EXPECT_EQ(Send(64, 0), 0xC86A2014u);
    EXPECT_EQ(Send(64, 1), 0u);
    EXPECT_EQ(TxFree(), 2u);
    EXPECT_EQ(Send(64, 1), 0xC86A2014u);
    EXPECT_EQ(Reg(sim::gigabit_tx_queue(0, GigabitBoard::kTail)), 29u);
    // Switched on again, the ring drains at the next tail write.
    ASSERT_EQ(HuxSetTransmitUnit(handle, TRUE), 0u);
    EXPECT_EQ(regs->counters().frames_looped, 0u);
}

TEST_F(CountingTest, LoadedPacketsLeaveInOneCall) {
    Open(nlohmann::json::object());
    regs->wire().hold();
    Start();
    std::vector<uint8_t> packets;
    for (uint8_t p = 0; p < 4; ++p) {
        const std::vector<uint8_t> frame = Frame(100, {0x00, 0x1B, 0x21, 0x00, 0x00, p}, p);
        packets.insert(packets.end(), frame.begin(), frame.end());
    }
    UINT32 count = 10;
    const uint32_t tail = sim::gigabit_tx_queue(0, GigabitBoard::kTail);
    EXPECT_EQ(HuxLoadPackets(handle, 0, packets.data(), 400, 100, &count), 0u);
    EXPECT_EQ(count, 10u);
    EXPECT_EQ(Reg(tail), 0u);
    EXPECT_TRUE(regs->wire().sent().empty());
    // Four buffers serve ten descriptors, round-robin with added references.
    TARSK_TX_CONTROL_STRUCT& tx = Module(handle)->TxControl[0];
    for (UINT32 i = 0; i < 10; ++i)
        EXPECT_EQ(tx.BufferIndex[i], tx.BufferIndex[i % 4]);
    EXPECT_EQ(handle->TxControl.Buffers[tx.BufferIndex[0]].UseCount, 3u);
    EXPECT_EQ(handle->TxControl.Buffers[tx.BufferIndex[3]].UseCount, 2u);

    EXPECT_EQ(HuxTransmitPackets(handle, 0, nullptr, 0, 0, &count), 0u);
    EXPECT_EQ(Reg(tail), 10u);
    ASSERT_EQ(regs->wire().sent().size(), 10u);
    for (size_t k = 0; k < 10; ++k) {
        const std::vector<uint8_t>& sent = regs->wire().sent()[k];
        EXPECT_TRUE(sim::frame::fcs_valid(sent)) << k;
        EXPECT_TRUE(std::equal(sent.begin(), sent.end() - 4, packets.begin() + static_cast<long>(100 * (k % 4)))) << k;
    }
    // The free count gives the buffers back once the descriptors are done.
    UINT32 resources = 0;
    EXPECT_EQ(HuxGetTransmitResourceCountOnQueue(handle, 0, &resources), 0u);
    EXPECT_EQ(resources, 31u);
    EXPECT_EQ(_HuxGetTransmitBufferCount(handle), 64u);

    // A count of the ring's size sends one less.
    regs->wire().sent().clear();
    count = 0xFFFFFFFFu;
    EXPECT_EQ(HuxTransmitPackets(handle, 0, packets.data(), 400, 100, &count), 0u);
    EXPECT_EQ(count, 31u);
    EXPECT_EQ(regs->wire().sent().size(), 31u);
}

TEST_F(CountingTest, SlotOneSixtyAddsThePacketTotals) {
    Open();
    Start();
    ASSERT_EQ(HuxResetLink(handle, nullptr, nullptr), 0u);
    for (uint8_t i = 0; i < 7; ++i) {
        std::vector<uint8_t> frame = Frame(64 + i, StationAddress(*regs), i);
        ASSERT_EQ(HuxTransmitDataOnQueueAndConfirm(handle, 0, frame.data(), 64u + i, 0, nullptr), 0u);
        ASSERT_EQ(Receive(handle).status, 0u);
    }
    const struct tarsk_hw_stats& stats = Module(handle)->HwStats;
    const UINT64 tpt = stats.tpt;
    const UINT64 tpr = stats.tpr;
    EXPECT_EQ(HuxUpdateTxRxStatistics(handle, TRUE, TRUE), 0u);
    EXPECT_EQ(stats.tpt - tpt, 7u);
    EXPECT_EQ(stats.tpr - tpr, 7u);
    UINT32 value = 0xDEAD;
    EXPECT_EQ(HuxReadMacRegister32(handle, 0x40D4, &value), 0u);
    EXPECT_EQ(value, 0u);
    EXPECT_EQ(HuxReadMacRegister32(handle, 0x40D0, &value), 0u);
    EXPECT_EQ(value, 0u);
    EXPECT_EQ(HuxUpdateTxRxStatistics(handle, TRUE, FALSE), 0u);
    EXPECT_EQ(stats.tpt - tpt, 7u);
}

// ---- faults the module mends ---------------------------------------------------------------------

TEST_F(CountingTest, AQueueThatNeverHadARingAnswersUnavailable) {
    Open();
    // Opened, not started: no queue has its ring.
    const size_t blocks = driver->live_allocations();
    std::vector<uint8_t> frame = Frame(64, StationAddress(*regs));
    UINT32 count = 0;
    UINT32 length = 64;
    UINT32 flags = 0;
    EXPECT_EQ(HuxTransmitDataOnQueue(handle, 0, frame.data(), 64, nullptr), 0xC86A2014u);
    EXPECT_EQ(_HuxOmbrelTransmitDescriptorOnQueue(handle, 0, frame.data()), 0xC86A2014u);
    EXPECT_EQ(_HuxGetTransmitDescriptorCountOnQueue(handle, 0, &count), 0xC86A2014u);
    EXPECT_EQ(HuxGetReceiveResourceCountOnQueue(handle, 0, &count), 0xC86A2014u);
    EXPECT_EQ(HuxReceiveDataOnQueue(handle, 0, frame.data(), &length, &flags), 0xC86A2014u);
    EXPECT_EQ(HuxGiveCurrentRxResourceBackToHw(handle, 0), 0xC86A2014u);
    count = 4;
    EXPECT_EQ(HuxLoadPackets(handle, 0, frame.data(), 64, 64, &count), 0xC86A2014u);
    EXPECT_EQ(HuxTransmitPackets(handle, 0, nullptr, 0, 0, &count), 0xC86A2014u);
    EXPECT_EQ(HuxGetCurrentRxHwBuffer(handle, 0), nullptr);
    EXPECT_EQ(HuxGetCurrentTxHwBuffer(handle, 0), nullptr);
    EXPECT_EQ(HuxGetTxResourceAllocationAmount(handle, &count), 0xC86A2014u);
    EXPECT_EQ(driver->live_allocations(), blocks);
    EXPECT_EQ(regs->registers().writes_to(sim::gigabit_tx_queue(0, GigabitBoard::kTail)), 0u);
    // Started, the receive queues other than 0 still have none.
    Start();
    EXPECT_EQ(HuxReceiveDataOnQueue(handle, 5, frame.data(), &length, &flags), 0xC86A2014u);
    EXPECT_EQ(HuxGetReceiveResourceCountOnQueue(handle, 5, &count), 0xC86A2014u);
    EXPECT_EQ(HuxGetCurrentRxHwBuffer(handle, 5), nullptr);
}

TEST_F(CountingTest, AmountsThatOverflowAllocateNothing) {
    Open();
    const size_t blocks = driver->live_allocations();
    for (UINT32 amount : {0xFFFFFFF9u, 0x10000000u}) {
        EXPECT_EQ(HuxAllocateTransmitResources(handle, amount, nullptr), 0xC86A2013u) << amount;
        EXPECT_EQ(HuxAllocateReceiveResources(handle, amount, nullptr), 0xC86A2013u) << amount;
    }
    EXPECT_EQ(driver->live_allocations(), blocks);
    EXPECT_EQ(handle->TxControl.Count, 0u);
    // An amount of 5 rounds to 8 descriptors with 8 buffer slots; the pool
    // gets 5 buffers.
    EXPECT_EQ(HuxAllocateTransmitResources(handle, 5, nullptr), 0u);
    EXPECT_EQ(Module(handle)->TxControl[0].TxDescCount, 8u);
    EXPECT_EQ(Module(handle)->TxControl[7].TxDescCount, 8u);
    EXPECT_EQ(handle->TxControl.Count, 5u);
}

TEST_F(CountingTest, AQueueWhoseSetUpFailedIsNotSwitchedOn) {
    Open();
    Start();
    const uint32_t control = sim::gigabit_tx_queue(3, GigabitBoard::kQueueControl);
    ASSERT_EQ(HuxFreeTransmitResources(handle), 0u);
    // An allocation tries every free row of the DMA table before it gives up.
    driver->dma_failures = static_cast<int>(HUX_MEMORY_TABLE_ROWS);
    EXPECT_EQ(HuxSetCurrentTxQueue(handle, 3), 0xC86A2013u);
    EXPECT_EQ(Reg(control) & GigabitBoard::kQueueEnable, 0u);
    driver->dma_failures = 0;
    EXPECT_EQ(HuxSetCurrentTxQueue(handle, 3), 0u);
    EXPECT_NE(Reg(control) & GigabitBoard::kQueueEnable, 0u);
    // Re-selecting a queue that is set up switches it on, as the unit does.
    EXPECT_EQ(HuxWriteMacRegister32(handle, control, 0), 0u);
    EXPECT_EQ(HuxSetCurrentTxQueue(handle, 3), 0u);
    EXPECT_NE(Reg(control) & GigabitBoard::kQueueEnable, 0u);
}

TEST_F(CountingTest, PacketsLargerThanAPoolBufferAreRefused) {
    Open();
    Start();
    std::vector<uint8_t> big(20000, 0x5A);
    const uint32_t tail = sim::gigabit_tx_queue(0, GigabitBoard::kTail);
    EXPECT_EQ(HuxTransmitDataOnQueue(handle, 0, big.data(), 20000, nullptr), 1u);
    EXPECT_EQ(regs->registers().writes_to(tail), 1u); // the set-up's
    EXPECT_EQ(Module(handle)->TxControl[0].TxNextAvailDesc, 0u);
    UINT32 count = 4;
    EXPECT_EQ(_HuxOmbrelLoadPackets(handle, 0, big.data(), 20000, 0, &count), 1u);
    EXPECT_EQ(_HuxOmbrelLoadPackets(handle, 0, big.data(), 20000, 20000, &count), 1u);
    EXPECT_EQ(_HuxGetTransmitBufferCount(handle), 64u);
}

TEST_F(CountingTest, ATailOutsideTheRingLoadsNothing) {
    Open();
    Start();
    const uint32_t tail = sim::gigabit_tx_queue(0, GigabitBoard::kTail);
    regs->registers().on_read(tail, [](uint32_t, uint32_t) { return 100u; });
    std::vector<uint8_t> packets(400, 0x11);
    UINT32 count = 4;
    // Counted by head and tail, nothing is free.
    EXPECT_EQ(HuxLoadPackets(handle, 0, packets.data(), 400, 100, &count), 0xC86A2014u);
    // Counted by done bits, the ring looks free: the tail is checked before
    // it indexes the ring.
    ASSERT_EQ(HuxSetResourceCalculationMethod(handle, HUX_RESOURCE_WRITEBACK, TRUE), 0u);
    EXPECT_EQ(HuxLoadPackets(handle, 0, packets.data(), 400, 100, &count), 0xC86A2019u);
    EXPECT_EQ(_HuxGetTransmitBufferCount(handle), 64u);
    count = 4;
    EXPECT_EQ(HuxTransmitPackets(handle, 0, nullptr, 0, 0, &count), 0xC86A2019u);
}

TEST_F(CountingTest, AWriteBackLongerThanTheBufferIsCutToIt) {
    Open();
    Start();
    ASSERT_EQ(HuxResetLink(handle, nullptr, nullptr), 0u);
    regs->ring().faults().writeback_length_excess = 30000;
    std::vector<uint8_t> frame = Frame(128, StationAddress(*regs), 3);
    ASSERT_EQ(HuxTransmitDataOnQueueAndConfirm(handle, 0, frame.data(), 128, 0, nullptr), 0u);
    std::vector<uint8_t> received(65536, 0xEE);
    UINT32 length = static_cast<UINT32>(received.size());
    UINT32 flags = 0;
    ASSERT_EQ(HuxReceiveDataOnQueue(handle, 0, received.data(), &length, &flags), 0u);
    EXPECT_EQ(length, 16384u);
    EXPECT_TRUE(std::equal(frame.begin(), frame.end(), received.begin()));
    EXPECT_EQ(received[16384], 0xEE);
}

TEST_F(CountingTest, BusMasteringOffStopsTheQueue) {
    Open();
    Start();
    ASSERT_EQ(HuxResetLink(handle, nullptr, nullptr), 0u);
    sim::PciFunction* function = machine->bus().find(board->functions()[0]);
    ASSERT_NE(function, nullptr);
    function->poke16(4, 0x0002);
    std::vector<uint8_t> frame = Frame(64, StationAddress(*regs));
    EXPECT_EQ(HuxTransmitDataOnQueueAndConfirm(handle, 0, frame.data(), 64, 5, nullptr), HUX_TRANSMIT_TIMED_OUT);
    EXPECT_EQ(regs->dma().last_refusal(), sim::DmaPort::Refusal::BusMasterOff);
    EXPECT_TRUE(regs->ring().stopped(true, 0));
    EXPECT_EQ(Receive(handle).status, 0xC86A2014u);
}

} // namespace
