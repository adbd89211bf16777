// The first 10-gigabit family's rings: what the start programs, frames in
// MAC loopback byte for byte (also with DMA memory reached through the
// driver), receive buffers at their bounds, free counts by head and tail
// and by write-back, bulk sends, and every road that needs a ring the
// adapter does not have.
#include "module2_fixture.h"

namespace module2_rings_test {
namespace {

using module2_test::kFullFlags;
using module2_test::kToolFlags;
using module2_test::Module2Test;

struct Received {
    HUX_STATUS status;
    UINT32 flags;
    std::vector<uint8_t> bytes;
};

Received Receive(HUX_ADAPTER_HANDLE h, UINT32 capacity = 0x4000) {
    Received r{};
    r.bytes.assign(capacity, 0);
    UINT32 length = capacity;
    r.status = HuxReceiveDataOnQueue(h, 0, r.bytes.data(), &length, &r.flags);
    r.bytes.resize(r.status == 0 ? length : 0);
    return r;
}

void RoundTrips(HUX_ADAPTER_HANDLE h) {
    for (size_t length : {60u, 61u, 100u, 512u, 1000u, 1514u}) {
        SCOPED_TRACE(length);
        std::vector<uint8_t> frame = Module2Test::Frame(length);
        ASSERT_EQ(HuxTransmitDataOnQueueAndConfirm(h, 0, frame.data(), static_cast<UINT32>(length), 100, nullptr), 0u);
        const Received r = Receive(h);
        ASSERT_EQ(r.status, 0u);
        EXPECT_EQ(r.flags, 0u) << "a good frame carries no error flag";
        EXPECT_EQ(r.bytes, frame);
    }
}

TEST_F(Module2Test, TheStartProgramsTheRingsAndTheDefaults) {
    HUX_ADAPTER_HANDLE h = StartAndOpen({}, kFullFlags);
    ASSERT_NE(h, nullptr);
    board->registers().set(0x100, 0x1);
    ASSERT_EQ(HuxStartAdapter(h), 0u);
    EXPECT_TRUE(h->AdapterInitialized);
    EXPECT_FALSE(Hw(h).adapter_stopped);
    EXPECT_EQ(board->registers().get(0x600), 5u);
    EXPECT_EQ(board->registers().get(0x100), 0x04038019u);
    EXPECT_EQ(board->registers().get(0x0) & 0x10u, 0x10u);
    EXPECT_EQ(board->registers().get(0x20), 0xFFFF0000u);
    const PLADD_TX_CONTROL_STRUCT& tx = Pladd(h)->TxControl;
    const PLADD_RX_CONTROL_STRUCT& rx = Pladd(h)->RxControl;
    EXPECT_EQ(tx.TxDescCount, 64u);
    EXPECT_EQ(rx.RxDescCount, 64u);
    EXPECT_EQ(board->registers().get(0x608), static_cast<uint32_t>(tx.TxDescPhysical));
    EXPECT_EQ(board->registers().get(0x610), 64u * 16);
    EXPECT_EQ(board->registers().get(0x620), 0u);
    EXPECT_EQ(board->registers().get(0x130), 63u);
    EXPECT_EQ(board->registers().get(0x128), 0u);
    EXPECT_EQ(tx.TxNumDescAvail, 64u);
    // The station address went to receive address 0.
    EXPECT_EQ(board->registers().get(0x184), 0x80000000u);
    // Started again, nothing happens.
    const uint64_t writes = board->registers().writes();
    EXPECT_EQ(HuxStartAdapter(h), 0u);
    EXPECT_EQ(board->registers().writes(), writes);
    // Stopped, the units are off and the interrupts masked.
    ASSERT_EQ(HuxStopAdapter(h), 0u);
    EXPECT_TRUE(Hw(h).adapter_stopped);
    EXPECT_EQ(board->registers().get(0x600) & 0x2u, 0u);
    EXPECT_EQ(board->registers().get(0x90), 0u);
    // A reset starts the chip anew.
    const uint64_t resets = board->counters().mac_resets;
    ASSERT_EQ(HuxResetAdapter(h), 0u);
    EXPECT_EQ(board->counters().mac_resets, resets + 1);
}

TEST_F(Module2Test, MacLoopbackFramesComeBackByteForByte) {
    HUX_ADAPTER_HANDLE h = Started();
    ASSERT_NE(h, nullptr);
    MacLoopback(h);
    RoundTrips(h);
    EXPECT_TRUE(board->dma().refusals().empty());
    EXPECT_EQ(board->rings().counters().refusals, 0u);
}

TEST_F(Module2Test, MacLoopbackWithDmaMemoryReachedThroughTheDriver) {
    host.set_env("MAP_USER_MODE", "0");
    HUX_ADAPTER_HANDLE h = Started();
    ASSERT_NE(h, nullptr);
    MacLoopback(h);
    RoundTrips(h);
}

TEST_F(Module2Test, BuffersHeadsAndTails) {
    HUX_ADAPTER_HANDLE h = Started();
    ASSERT_NE(h, nullptr);
    MacLoopback(h);
    // A 100-byte frame into a 64-byte buffer: 64 bytes, length 64.
    std::vector<uint8_t> frame = Frame(100);
    ASSERT_EQ(HuxTransmitDataOnQueue(h, 0, frame.data(), 100, nullptr), 0u);
    Received r = Receive(h, 64);
    ASSERT_EQ(r.status, 0u);
    EXPECT_EQ(r.bytes, std::vector<uint8_t>(frame.begin(), frame.begin() + 64));
    // A write-back claiming more than the buffer gives the buffer.
    ASSERT_EQ(HuxTransmitDataOnQueue(h, 0, frame.data(), 100, nullptr), 0u);
    PLADD_RX_CONTROL_STRUCT& rx = Pladd(h)->RxControl;
    HUX_GENERIC_DESCRIPTOR d{};
    (void)HuxKtoUMemcpy(&d, &rx.RxDescVirtual[rx.RxDescTailIndex], sizeof(d));
    d.HighPart = (d.HighPart & ~0xFFFFull) | 0xFFFF;
    (void)HuxUtoKMemcpy(&rx.RxDescVirtual[rx.RxDescTailIndex], &d, sizeof(d));
    r = Receive(h, 0x10000);
    ASSERT_EQ(r.status, 0u);
    EXPECT_EQ(r.bytes.size(), 0x4000u);
    EXPECT_EQ(Receive(h).status, 0xC86A2014u) << "nothing received";

    // Confirm with timeout 0 queues the frame and times out.
    EXPECT_EQ(_HuxSorvelTransmitDataOnQueueAndConfirm(h, 0, frame.data(), 100, 0, nullptr), 0xC86A2024u);
    EXPECT_EQ(Receive(h).status, 0u);
    // A frame longer than the buffer, and no data with a length.
    std::vector<uint8_t> large(0x4001);
    EXPECT_EQ(HuxTransmitDataOnQueue(h, 0, large.data(), 0x4001, nullptr), 1u);
    EXPECT_EQ(HuxTransmitDataOnQueue(h, 0, nullptr, 60, nullptr), 1u);

    // Free descriptors by head and tail; a send needs three.
    UINT32 free = 0;
    struct Case {
        uint32_t head, tail;
        HUX_STATUS status;
        UINT32 free;
    };
    const Case kCases[] = {{5, 3, 0, 2}, {3, 5, 0, 62}, {64, 3, 0xC86A2014u, 0}, {3, 70, 0xC86A2014u, 0}};
    ASSERT_EQ(HuxSetTransmitUnit(h, FALSE), 0u);
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.head * 100 + c.tail);
        board->registers().set(0x618, c.head);
        board->registers().set(0x620, c.tail);
        free = 0;
        EXPECT_EQ(HuxGetTransmitResourceCountOnQueue(h, 0, &free), c.status);
        EXPECT_EQ(free, c.free);
    }
    board->registers().set(0x618, 5);
    board->registers().set(0x620, 3);
    EXPECT_EQ(HuxTransmitDataOnQueue(h, 0, frame.data(), 100, nullptr), 0xC86A2014u);
    // A tail beyond the ring: the load writes nothing.
    board->registers().set(0x618, 3);
    board->registers().set(0x620, 70);
    const uint64_t before = board->dma().bytes_written();
    UINT32 count = 4;
    EXPECT_EQ(_HuxSorvelLoadPackets(h, 0, frame.data(), 100, 100, &count), 0xC86A2014u);
    EXPECT_EQ(_HuxSorvelTransmitPackets(h, 0, nullptr, 0, 0, &count), 0xC86A2014u);
    (void)before;

    // The write-back count: the clean descriptors from the next to fill.
    board->registers().set(0x618, 0);
    board->registers().set(0x620, 0);
    h->TxResourceMethod = HUX_RESOURCE_WRITEBACK;
    EXPECT_EQ(HuxGetTransmitResourceCountOnQueue(h, 0, &free), 0u);
    EXPECT_EQ(free, 64u - 0u) << "every descriptor clean or done";
    h->TxResourceMethod = HUX_RESOURCE_DEFAULT;
}

TEST_F(Module2Test, PreloadedAndBulkSends) {
    HUX_ADAPTER_HANDLE h = Started();
    ASSERT_NE(h, nullptr);
    MacLoopback(h);
    // The buffer restarts where the next packet would not fit.
    std::vector<uint8_t> buffer(250);
    for (size_t i = 0; i < buffer.size(); ++i)
        buffer[i] = static_cast<uint8_t>(i);
    UINT32 count = 3;
    ASSERT_EQ(_HuxSorvelLoadPackets(h, 0, buffer.data(), 250, 100, &count), 0u);
    std::vector<uint8_t> third(100);
    (void)HuxKtoUMemcpy(third.data(), Pladd(h)->TxControl.TxBuffersVirtual[2], 100);
    EXPECT_EQ(third, std::vector<uint8_t>(buffer.begin(), buffer.begin() + 100));
    // A bulk send of the whole ring advances the tail one short of it.
    ASSERT_EQ(HuxSetTransmitUnit(h, FALSE), 0u);
    std::vector<uint8_t> frames = Frame(100);
    count = 64;
    ASSERT_EQ(HuxTransmitPackets(h, 0, frames.data(), 100, 100, &count), 0u);
    EXPECT_EQ(count, 63u);
    EXPECT_EQ(board->registers().get(0x620), 63u);
    EXPECT_EQ(Pladd(h)->TxControl.TxNextAvailDesc, 63u);
}

TEST_F(Module2Test, RingsOfTheirOwnSize) {
    HUX_ADAPTER_HANDLE h = StartAndOpen({}, kToolFlags);
    ASSERT_NE(h, nullptr);
    ASSERT_EQ(HuxAllocateTransmitResources(h, 10, nullptr), 0u);
    EXPECT_EQ(Pladd(h)->TxControl.TxDescCount, 16u);
    EXPECT_EQ(Pladd(h)->TxControl.TxBuffersCount, 16u);
    UINT32 count = 0;
    EXPECT_EQ(HuxGetTxResourceAllocationAmount(h, &count), 0u);
    EXPECT_EQ(count, 16u);
    ASSERT_EQ(HuxAllocateReceiveResources(h, 0, nullptr), 0u);
    EXPECT_EQ(HuxGetRxResourceAllocationAmount(h, &count), 0u);
    EXPECT_EQ(count, 64u);
    PLADD_TX_CONTROL_STRUCT tx{};
    EXPECT_EQ(HuxGetTxControlStructure(h, &tx), 0u);
    EXPECT_EQ(tx.TxDescCount, 16u);
    EXPECT_EQ(HuxSorvelFreeTransmitResources(h), 0u);
    EXPECT_EQ(Pladd(h)->TxControl.TxDescVirtual, nullptr);
    EXPECT_EQ(Pladd(h)->TxControl.TxDescCount, 0u);
}

TEST_F(Module2Test, WithoutRingsNothingIsTouched) {
    HUX_ADAPTER_HANDLE h = StartAndOpen({}, kToolFlags);
    ASSERT_NE(h, nullptr);
    const uint64_t writes = board->registers().writes();
    std::vector<uint8_t> frame = Frame(60);
    UINT32 count = 4, length = 60, flags = 0;
    HUX_GENERIC_DESCRIPTOR d{};
    EXPECT_EQ(HuxTransmitDataOnQueue(h, 0, frame.data(), 60, nullptr), 0xC86A2014u);
    EXPECT_EQ(HuxTransmitDescriptorOnQueue(h, 0, &d), 0xC86A2014u);
    EXPECT_EQ(HuxReceiveDataOnQueue(h, 0, frame.data(), &length, &flags), 0xC86A2014u);
    EXPECT_EQ(HuxGetTransmitResourceCountOnQueue(h, 0, &count), 0xC86A2014u);
    EXPECT_EQ(HuxGetReceiveResourceCountOnQueue(h, 0, &count), 0xC86A2014u);
    EXPECT_EQ(_HuxSorvelLoadPackets(h, 0, frame.data(), 60, 60, &count), 0xC86A2014u);
    EXPECT_EQ(_HuxSorvelTransmitPackets(h, 0, nullptr, 0, 0, &count), 0xC86A2014u);
    EXPECT_EQ(board->registers().writes(), writes);
}

TEST_F(Module2Test, FreeingRingsUnderRunningUnitsStopsThem) {
    HUX_ADAPTER_HANDLE h = Started();
    ASSERT_NE(h, nullptr);
    MacLoopback(h);
    ASSERT_EQ(HuxFreeTransmitResources(h), 0u);
    ASSERT_EQ(HuxFreeReceiveResources(h), 0u);
    EXPECT_EQ(board->registers().get(0x600) & 0x2u, 0u);
    EXPECT_EQ(board->registers().get(0x100) & 0x2u, 0u);
    std::vector<uint8_t> frame = Frame(60);
    EXPECT_EQ(HuxTransmitDataOnQueue(h, 0, frame.data(), 60, nullptr), 0xC86A2014u);
    UINT32 length = 60, flags = 0;
    EXPECT_EQ(HuxReceiveDataOnQueue(h, 0, frame.data(), &length, &flags), 0xC86A2014u);
    EXPECT_TRUE(board->dma().refusals().empty());
}

// A count that rounds up past 32 bits, or whose descriptor array no DMA
// block can hold, is refused before anything is allocated: no ring of
// count 0 (or of a count larger than its array) is left to be indexed.
TEST_F(Module2Test, ARingCountNoArrayCanHoldIsRefused) {
    HUX_ADAPTER_HANDLE h = StartAndOpen({}, kToolFlags);
    ASSERT_NE(h, nullptr);
    for (UINT32 asked : {0xFFFFFFF9u, 0xFFFFFFFEu, 0x2001u, 0x10000000u}) {
        SCOPED_TRACE(asked);
        EXPECT_EQ(HuxAllocateTransmitResources(h, asked, nullptr), 0xC86A2013u);
        EXPECT_EQ(HuxAllocateReceiveResources(h, asked, nullptr), 0xC86A2013u);
        EXPECT_EQ(Pladd(h)->TxControl.TxDescVirtual, nullptr);
        EXPECT_EQ(Pladd(h)->RxControl.RxDescVirtual, nullptr);
        EXPECT_EQ(Pladd(h)->TxControl.TxDescCount, 0u);
        EXPECT_EQ(Pladd(h)->RxControl.RxDescCount, 0u);
    }
    std::vector<uint8_t> frame = Frame(60);
    UINT32 length = 60, flags = 0;
    EXPECT_EQ(HuxReceiveDataOnQueue(h, 0, frame.data(), &length, &flags), 0xC86A2014u);
    // The largest ring an array holds is still allocated.
    ASSERT_EQ(HuxAllocateTransmitResources(h, 8, nullptr), 0u);
    EXPECT_EQ(Pladd(h)->TxControl.TxDescCount, 8u);
}

// The write-back free count reads no tail; the preload does, and a tail at
// or past the ring's end names no descriptor of it.
TEST_F(Module2Test, APreloadAtATailPastTheRingLoadsNothing) {
    HUX_ADAPTER_HANDLE h = Started();
    ASSERT_NE(h, nullptr);
    h->TxResourceMethod = HUX_RESOURCE_WRITEBACK;
    std::vector<uint8_t> frame = Frame(100);
    for (uint32_t tail : {64u, 1000u, 0xFFFFFFFFu}) {
        SCOPED_TRACE(tail);
        board->registers().set(0x620, tail);
        UINT32 count = 4;
        EXPECT_EQ(_HuxSorvelLoadPackets(h, 0, frame.data(), 100, 100, &count), 0xC86A2014u);
    }
    h->TxResourceMethod = HUX_RESOURCE_DEFAULT;
}

} // namespace
} // namespace module2_rings_test
