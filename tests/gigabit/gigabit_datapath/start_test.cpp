// The Quarrin board opened for transmit and receive and started: the
// stored flags, queue counts, pool, rings in DMA memory and the registers
// the start programs; the queues that appear on first selection; release
// gives every DMA block back.
#include <utility>

#include "core/huxtxpool.h"
#include "datapath_fixture.h"

namespace {

using hux_test::GigabitDataPathTest;
using sim::GigabitBoard;

// Walks one adapter through its life: open and start, lazy creation of a receive ring, switching
// both units on, then release. The steps build on each other, since the enable bits are checked as
// clear before the unit calls and as set after them.
TEST_F(GigabitDataPathTest, StartPutsTheRingsInDmaMemory) {
    sim::GigabitServerBoard& board = Machine();
    // Taken before the open, so the comparison at the end covers everything that the open, the
    // start and the later queue selection allocate.
    const size_t blocks_before = driver->live_allocations();
    HUX_ADAPTER_HANDLE handle = OpenStarted();
    ASSERT_NE(handle, nullptr);
    GigabitBoard& regs = *board.registers[0];
    HUX_TARSK_INTERFACE* module = Module(handle);

    // Compared as a whole, so a change to how the open stores its flags shows up here even when
    // the rings still come out right.
    EXPECT_EQ(handle->InitFlags, 0xC0000000u);
    EXPECT_EQ(module->NumberOfTxQueues, 8u);
    EXPECT_EQ(module->NumberOfRxQueues, 8u);
    EXPECT_EQ(handle->MaxPacketSize, 9216u);
    // The pool figures belong together: 64 buffers of 16384 bytes make 1 MiB of packet memory.
    EXPECT_EQ(handle->TxControl.Count, 64u);
    EXPECT_EQ(handle->TxControl.Size, 16384u);
    EXPECT_FALSE(handle->AdapterStopped);
    EXPECT_TRUE(handle->AdapterInitialized);

    // Transmit queue 0 holds 32 descriptors, the others 8.
    EXPECT_EQ(module->TxControl[0].TxDescCount, 32u);
    // The length register counts bytes, not descriptors. A descriptor takes 16 bytes, so 32 of
    // them give 32 * 16 = 512 = 0x200.
    EXPECT_EQ(regs.registers().get(sim::gigabit_tx_queue(0, GigabitBoard::kLength)), 0x200u);
    for (unsigned q = 1; q < 8; ++q) {
        EXPECT_EQ(module->TxControl[q].TxDescCount, 8u) << q;
        // 8 descriptors * 16 bytes = 128 = 0x80. The streamed q names the failing queue, as the
        // loop carries on after a failed expectation.
        EXPECT_EQ(regs.registers().get(sim::gigabit_tx_queue(q, GigabitBoard::kLength)), 0x80u) << q;
    }
    // The register holds only the low half of the ring's bus address, so the cast drops anything
    // above 32 bits before comparing.
    EXPECT_EQ(regs.registers().get(sim::gigabit_tx_queue(0, GigabitBoard::kBaseLow)),
              static_cast<uint32_t>(module->TxControl[0].TxDescPhysical));
    // Receive queue 0 holds 64, its tail one short of the ring; the others
    // have no ring yet.
    EXPECT_EQ(module->RxControl[0].RxDescCount, 64u);
    // 64 descriptors * 16 bytes = 1024 = 0x400.
    EXPECT_EQ(regs.registers().get(sim::gigabit_rx_queue(0, GigabitBoard::kLength)), 0x400u);
    // Equal head and tail mean that the hardware owns no descriptor. With the head at 0 the tail
    // therefore stops at 64 - 1 = 63, which hands over 63 descriptors and keeps a full ring
    // distinct from an empty one.
    EXPECT_EQ(regs.registers().get(sim::gigabit_rx_queue(0, GigabitBoard::kTail)), 63u);
    EXPECT_EQ(regs.registers().get(sim::gigabit_rx_queue(0, GigabitBoard::kHead)), 0u);
    // Queue 5 must still be without memory here, otherwise the selection further down would not
    // prove that it creates the ring.
    EXPECT_EQ(module->RxControl[5].RxDescVirtual, nullptr);

    // This is the value before any descriptor type is chosen; the advanced descriptor test expects
    // the same value with one more bit set.
    EXPECT_EQ(regs.registers().get(sim::gigabit_rx_queue(0, GigabitBoard::kSrrctl)), 0x80000010u);
    // The mask limits the check to bits 1, 5 and 26, all of which must be set. Other bits of the
    // register are free to differ.
    EXPECT_EQ(regs.registers().get(GigabitBoard::kRctl) & 0x04000022u, 0x04000022u);
    EXPECT_EQ(regs.registers().get(GigabitBoard::kVmolr), 0x59010000u);
    EXPECT_EQ(regs.registers().get(GigabitBoard::kTctl), 0x3F0F8u);
    EXPECT_EQ(regs.registers().get(GigabitBoard::kTipg), 0x602008u);
    // The start turns no unit on.
    EXPECT_EQ(regs.registers().get(GigabitBoard::kTctl) & GigabitBoard::kTctlEnable, 0u);

    // Receive queue 5 gets its ring, 16 descriptors in the second bank,
    // when it is first selected.
    EXPECT_EQ(HuxSetCurrentRxQueue(handle, 5), 0u);
    // A ring made on selection is smaller than queue 0's: 16 descriptors against 64.
    EXPECT_EQ(module->RxControl[5].RxDescCount, 16u);
    // Queue 5's registers start at 0xC000 + 5 * 0x40 = 0xC140, and the register offsets are added
    // to that. The length is 16 * 16 bytes = 0x100.
    EXPECT_EQ(regs.registers().get(0xC140 + GigabitBoard::kLength), 0x100u);
    EXPECT_EQ(regs.registers().get(0xC140 + GigabitBoard::kBaseLow),
              static_cast<uint32_t>(module->RxControl[5].RxDescPhysical));
    // The same rule as for queue 0 applies to a ring created late: 16 descriptors put the tail at
    // 15.
    EXPECT_EQ(regs.registers().get(0xC140 + GigabitBoard::kTail), 15u);

    // The transmit unit switches queue 0 on with it.
    EXPECT_EQ(HuxSetTransmitUnit(handle, TRUE), 0u);
    // The same bit was checked as clear after the start, so it is this call that sets it.
    EXPECT_NE(regs.registers().get(GigabitBoard::kTctl) & GigabitBoard::kTctlEnable, 0u);
    // The unit and the queue have separate enable bits, and transmission needs both, hence one
    // check for each after a single call.
    EXPECT_NE(regs.registers().get(sim::gigabit_tx_queue(0, GigabitBoard::kQueueControl)) & GigabitBoard::kQueueEnable,
              0u);
    EXPECT_EQ(HuxSetReceiveUnit(handle, TRUE), 0u);
    // Masking and comparing with the same constant demands every bit in it: 1 to 4 and 15. A plain
    // non-zero test would pass with just one of them.
    EXPECT_EQ(regs.registers().get(GigabitBoard::kRctl) & 0x801Eu, 0x801Eu);

    // The full initialisation's offload defaults.
    EXPECT_EQ(handle->OffloadInfo.SupportedOffload, 0x2055u | 0x8010000u | 0x5600000u | 0x40000u);
    EXPECT_EQ(handle->TsoInfo.Mss, 560u);
    EXPECT_EQ(handle->TimesyncInfo.Mode, HUX_TIMESYNC_MASTER);
    // Value and unit only make sense as a pair: the default timer resolution is 1 nanosecond.
    EXPECT_EQ(handle->TimesyncInfo.SystemTimerResolution.Value, 1u);
    EXPECT_EQ(handle->TimesyncInfo.SystemTimerResolution.Unit, HUX_TIMESYNC_NANOSECONDS);
    EXPECT_TRUE(handle->FiveTupleInfo.DeleteAll);
    // An assertion rather than an expectation, because the lines below index the array and would
    // dereference null.
    ASSERT_NE(handle->FiveTupleInfo.FilterInfo, nullptr);
    // The default filters are not uniform: entry 0 is marked disabled and carries its own port and
    // queue, while entry 7 is not disabled.
    EXPECT_EQ(handle->FiveTupleInfo.FilterInfo[0].Disable, 1);
    EXPECT_EQ(handle->FiveTupleInfo.FilterInfo[0].DestPort, 21);
    EXPECT_EQ(handle->FiveTupleInfo.FilterInfo[0].RxQueue, 1);
    EXPECT_EQ(handle->FiveTupleInfo.FilterInfo[7].Disable, 0);
    // The count of 8 makes index 7, read just above, the last valid entry of the filter array.
    EXPECT_EQ(HuxGetFilterCount(handle, HUX_HW_FILTER_TYPE_TUPLE), 8u);

    // Shows that the adapter holds DMA blocks at this point. Without it, the equality after the
    // release would also pass if nothing had ever been allocated.
    EXPECT_GT(driver->live_allocations(), blocks_before);
    // The handle and the module pointer taken from it must not be used from here on; only the
    // driver's own block count is read afterwards.
    EXPECT_EQ(HuxReleaseAdapter(handle), 0u);
    EXPECT_EQ(driver->live_allocations(), blocks_before);
}

// Changes the descriptor type on an adapter that is already started and checks that both the
// hardware register and the stored type follow.
TEST_F(GigabitDataPathTest, AdvancedDescriptorsSwitchTheReceiveBufferControl) {
    sim::GigabitServerBoard& board = Machine();
    HUX_ADAPTER_HANDLE handle = OpenStarted();
    ASSERT_NE(handle, nullptr);
    EXPECT_EQ(HuxSetRxDescriptorType(handle, HUX_DESC_ADVANCED), 0u);
    // Compared with 0x80000010 after a plain start, only bit 25 (0x02000000) is added. The low
    // bits stay at 0x10, so the switch must not disturb the rest of the register.
    EXPECT_EQ(board.registers[0]->registers().get(sim::gigabit_rx_queue(0, GigabitBoard::kSrrctl)), 0x82000010u);
    EXPECT_EQ(HuxGetRxDescriptorType(handle), HUX_DESC_ADVANCED);
}

} // namespace

namespace {

// Brings function pointers of different signatures to one type so that they fit a single table. An
// empty slot becomes a null pointer, which the rows expecting nullptr rely on. F is deduced from
// the argument, so an overloaded function name would not compile here.
template <typename F> void* Fn(F function) { return reinterpret_cast<void*>(function); }

// Compares addresses only and calls none of the functions, so it catches a slot wired to the wrong
// implementation but says nothing about how that implementation behaves.
TEST_F(GigabitDataPathTest, TheDataPathSlotsOfTheQuarrinBoard) {
    Machine();
    HUX_ADAPTER_HANDLE handle = OpenOrFail(2);
    ASSERT_NE(handle, nullptr);
    const HUX_NDI_FUNCTION_TABLE& t = handle->NdiFunctions;
    // Each row pairs the slot as filled in with the function expected there. Most rows expect the
    // _HuxOmbrel functions, the FIFO rows the _HuxDravenic ones, and the transmit resource count a
    // plain _Hux one. A slot that must stay empty is listed with nullptr, so filling it by
    // accident fails too.
    const std::pair<void*, void*> slots[] = {
        {Fn(t.HuxFuncAllocateTransmitResources), Fn(_HuxOmbrelAllocateTransmitResources)},
        {Fn(t.HuxFuncAllocateReceiveResources), Fn(_HuxOmbrelAllocateReceiveResources)},
        {Fn(t.HuxFuncDisableRxQueue), Fn(_HuxOmbrelDisableRxQueue)},
        {Fn(t.HuxFuncTransmitDataOnQueue), Fn(_HuxOmbrelTransmitDataOnQueue)},
        {Fn(t.HuxFuncTransmitDataOnQueueAndConfirm), Fn(_HuxOmbrelTransmitDataOnQueueAndConfirm)},
        {Fn(t.HuxFuncTransmitDataAndDescOnQueueAndConfirm), Fn(_HuxOmbrelTransmitDataAndDescOnQueueAndConfirm)},
        {Fn(t.HuxFuncTransmitDescriptorOnQueue), Fn(_HuxOmbrelTransmitDescriptorOnQueue)},
        {Fn(t.HuxFuncReceiveDataOnQueue), Fn(_HuxOmbrelReceiveDataOnQueue)},
        {Fn(t.HuxFuncReceiveDataAndDescriptorOnQueue), Fn(_HuxOmbrelReceiveDataAndDescriptorOnQueue)},
        {Fn(t.HuxFuncGetTransmitResourceCountOnQueue), Fn(_HuxGetTransmitResourceCountOnQueue)},
        {Fn(t.HuxFuncGetReceiveResourceCountOnQueue), Fn(_HuxOmbrelGetReceiveResourceCountOnQueue)},
        {Fn(t.HuxFuncTransmitDataAndDescriptorOnQueue), Fn(_HuxOmbrelTransmitDataAndDescriptorOnQueue)},
        {Fn(t.HuxFuncSetRxDescriptorType), Fn(_HuxOmbrelSetRxDescriptorType)},
        {Fn(t.HuxFuncGetTxDescriptorType), Fn(_HuxOmbrelGetTxDescriptorType)},
        {Fn(t.HuxFuncSetResourceCalculationMethod), Fn(_HuxOmbrelSetResourceCalculationMethod)},
        {Fn(t.HuxFuncGetSupportedResourceMethods), Fn(_HuxOmbrelGetSupportedResourceMethods)},
        {Fn(t.HuxFuncResetLink), Fn(_HuxOmbrelResetLink)},
        {Fn(t.HuxFuncUpdateTxRxStatistics), Fn(_HuxOmbrelUpdateTxRxStatistics)},
        {Fn(t.HuxFuncGetHwStatFailures), Fn(_HuxOmbrelGetHwStatFailures)},
        {Fn(t.HuxFuncGetRxControlStructureForQueue), Fn(_HuxOmbrelGetRxControlStructureForQueue)},
        {Fn(t.HuxFuncGetCurrentTxHwBuffer), Fn(_HuxOmbrelGetCurrentTxHwBuffer)},
        {Fn(t.HuxFuncGiveCurrentRxResourceBackToHw), Fn(_HuxOmbrelGiveCurrentRxResourceBackToHw)},
        {Fn(t.HuxFuncSetCurrentTxQueue), Fn(_HuxOmbrelSetCurrentTxQueue)},
        {Fn(t.HuxFuncSetCurrentRxQueue), Fn(_HuxOmbrelSetCurrentRxQueue)},
        {Fn(t.HuxFuncGetFilterCount), Fn(_HuxOmbrelGetFilterCount)},
        {Fn(t.HuxFuncIsQueueEnabled), Fn(_HuxOmbrelIsQueueEnabled)},
        {Fn(t.HuxFuncGetTxResourceAllocation), Fn(_HuxOmbrelGetTxResourceAllocationAmount)},
        {Fn(t.HuxFuncLoadPackets), Fn(_HuxOmbrelLoadPackets)},
        {Fn(t.HuxFuncTransmitPackets), Fn(_HuxOmbrelTransmitPackets)},
        {Fn(t.HuxFuncSetRarEntry), Fn(_HuxOmbrelSetRarEntry)},
        {Fn(t.HuxFuncGetRarEntry), Fn(_HuxOmbrelGetRarEntry)},
        {Fn(t.HuxFuncGetFifoSize), Fn(_HuxDravenicGetFifoSize)},
        {Fn(t.HuxFuncReadFifo32), Fn(_HuxDravenicReadFifo32)},
        {Fn(t.HuxFuncWriteFifo32), Fn(_HuxDravenicWriteFifo32)},
        {Fn(t.HuxFuncReadSelectedFifo32), Fn(_HuxDravenicReadSelectedFifo32)},
        {Fn(t.HuxFuncGetFifoRange), Fn(_HuxDravenicGetFifoRange)},
        {Fn(t.HuxFuncSetOffloadMode), Fn(_HuxOmbrelSetOffloadMode)},
        {Fn(t.HuxFuncIsVlanIdEnabled), Fn(_HuxOmbrelIsVlanIdEnabled)},
        {Fn(t.HuxFuncSetupVlanFiltering), Fn(_HuxOmbrelSetupVlanFiltering)},
        {Fn(t.HuxFuncSetHwMacAddressPacketClassification), Fn(_HuxOmbrelSetHwMacAddressPacketClassification)},
        {Fn(t.HuxFuncSetHwDceArbiterConfiguration), nullptr},
        {Fn(t.HuxFuncSetStoreBadPacket), Fn(_HuxOmbrelSetStoreBadPacket)},
        {Fn(t.HuxFuncSetLineLoopback), Fn(_HuxOmbrelSetLineLoopback)},
        {Fn(t.HuxFuncGetDescriptorCacheSize), Fn(_HuxOmbrelGetDescriptorCacheSize)},
        {Fn(t.HuxFuncReadDescriptorCache32), Fn(_HuxOmbrelReadDescriptorCache32)},
        {Fn(t.HuxFuncGetTransmitDescriptorCountOnQueue), Fn(_HuxOmbrelGetTransmitDescriptorCountOnQueue)},
        {Fn(t.HuxFuncGetNoOfVmdqPoolsSupported), Fn(_HuxOmbrelGetNoOfVmdqPoolsSupported)},
        {Fn(t.HuxFuncSetPromiscuousMode), Fn(_HuxOmbrelSetPromiscuousMode)},
        // The SoC type's mPHY slots stay empty here.
        {Fn(t.HuxFuncWriteMphyRegister32), nullptr},
        {Fn(t.HuxFuncSetMphyGbeMode), nullptr},
    };
    // The row count comes from the array itself, so a new row needs no change here. The printed
    // number counts from zero: row 0 is the transmit resource allocation, row 9 the transmit
    // resource count. Inserting a row shifts the numbers after it.
    for (size_t i = 0; i < sizeof(slots) / sizeof(slots[0]); ++i)
        EXPECT_EQ(slots[i].first, slots[i].second) << "row " << i;
}

} // namespace
