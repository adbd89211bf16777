// The 100-megabit family's rings: frames in MAC loopback byte for byte
// (also with DMA memory reached through the driver), the clipped frame,
// the receive buffer's bounds, the receive unit out of descriptors and
// restarted, preloaded and bulk frames, the ring reports, and every road
// that needs a ring the adapter does not have (opened without transmit and
// receive, or the ring freed).
#include "module1_fixture.h"

namespace module1_rings_test {
namespace {

using module1_test::kFullFlags;
using module1_test::kToolFlags;
using module1_test::Module1Test;

const std::array<uint8_t, 6> kStation = {0x00, 0x1B, 0x21, 0x00, 0x00, 0x00};

void MacLoopback(HUX_ADAPTER_HANDLE h) {
    HUX_LINK_SETTINGS settings = h->LinkSettings;
    settings.LoopbackMode = HUX_LOOPBACK_MODE_MAC;
    HUX_LINK_STATE state{};
    state.Size = sizeof(state);
    // No cable: the link reset tells of no link, and the MAC loops.
    EXPECT_EQ(HuxResetLink(h, &settings, &state), 0xC86A2008u);
    EXPECT_EQ(state.LoopbackMode, HUX_LOOPBACK_MODE_MAC);
    EXPECT_EQ(HuxSetReceiveUnit(h, TRUE), 0u);
}

struct Received {
    HUX_STATUS status;
    UINT32 flags;
    std::vector<uint8_t> bytes;
};

Received Receive(HUX_ADAPTER_HANDLE h, UINT32 capacity = 2048) {
    Received r{};
    r.bytes.assign(capacity, 0);
    UINT32 length = capacity;
    r.status = HuxReceiveDataOnQueue(h, 0, r.bytes.data(), &length, &r.flags);
    r.bytes.resize(r.status == 0 ? length : 0);
    return r;
}

void RoundTrips(Module1Test&, HUX_ADAPTER_HANDLE h) {
    MacLoopback(h);
    for (size_t length : {60u, 61u, 100u, 512u, 1000u, 1514u}) {
        SCOPED_TRACE(length);
        std::vector<uint8_t> frame(length);
        for (size_t i = 0; i < length; ++i)
            frame[i] = static_cast<uint8_t>(i * 13 + length);
        std::copy(kStation.begin(), kStation.end(), frame.begin());
        ASSERT_EQ(HuxTransmitDataOnQueueAndConfirm(h, 0, frame.data(), static_cast<UINT32>(length), 100, nullptr), 0u);
        const Received r = Receive(h);
        ASSERT_EQ(r.status, 0u);
        EXPECT_EQ(r.flags, 0x8000u);
        EXPECT_EQ(r.bytes, frame);
        UINT32 free = 0;
        ASSERT_EQ(HuxGetTransmitResourceCount(h, &free), 0u);
    }
}

TEST_F(Module1Test, MacLoopbackFramesComeBackByteForByte) {
    HUX_ADAPTER_HANDLE h = Started();
    ASSERT_NE(h, nullptr);
    RoundTrips(*this, h);
    EXPECT_TRUE(board->dma().refusals().empty());
}

TEST_F(Module1Test, MacLoopbackWithDmaMemoryReachedThroughTheDriver) {
    host.set_env("MAP_USER_MODE", "0");
    HUX_ADAPTER_HANDLE h = Started();
    ASSERT_NE(h, nullptr);
    RoundTrips(*this, h);
}

TEST_F(Module1Test, FramesAndBuffersAtTheirBounds) {
    HUX_ADAPTER_HANDLE h = Started();
    ASSERT_NE(h, nullptr);
    MacLoopback(h);
    // A 1600-byte frame goes out clipped to 1518, threshold 189.
    std::vector<uint8_t> large = Frame(1600, kStation);
    ASSERT_EQ(HuxTransmitDataOnQueue(h, 0, large.data(), 1600, nullptr), 0u);
    PELK_COMMAND_BLOCK block{};
    (void)HuxKtoUMemcpy(&block, Pelk(h)->CbToSend->Previous->KernelVirtual, sizeof(block));
    EXPECT_EQ(block.Transmit.TcbByteCount, 1518u | 0x8000u);
    EXPECT_EQ(block.Transmit.Threshold, 189u);
    EXPECT_EQ(block.Transmit.TbdNumber, 1u);
    EXPECT_EQ(block.Transmit.TbdArray, 0xFFFFFFFFu);
    Received r = Receive(h);
    ASSERT_EQ(r.status, 0u);
    EXPECT_EQ(r.bytes, std::vector<uint8_t>(large.begin(), large.begin() + 1518));

    // A 100-byte buffer: a 60-byte frame sets the length to 60, a 200-byte
    // one fills the buffer and keeps the length at 100.
    for (size_t length : {60u, 200u}) {
        SCOPED_TRACE(length);
        std::vector<uint8_t> frame = Frame(length, kStation);
        ASSERT_EQ(HuxTransmitDataOnQueue(h, 0, frame.data(), static_cast<UINT32>(length), nullptr), 0u);
        r = Receive(h, 100);
        ASSERT_EQ(r.status, 0u);
        const size_t kept = std::min<size_t>(length, 100);
        EXPECT_EQ(r.bytes, std::vector<uint8_t>(frame.begin(), frame.begin() + kept));
    }
    // A descriptor claiming more than its 2048-byte buffer gives 2048; one
    // completed without a good count is a hardware failure.
    struct {
        PELK_COMMAND_BLOCK_HEADER header;
        UINT32 rbd;
        UINT16 actual;
        UINT16 size;
    } head{};
    struct Claim {
        UINT16 actual;
        HUX_STATUS status;
        size_t length;
    };
    for (const Claim& claim : {Claim{0xC000 | 3000, 0, 2048}, Claim{60, 0xC86A2019u, 60}}) {
        SCOPED_TRACE(claim.actual);
        std::vector<uint8_t> frame = Frame(60, kStation);
        ASSERT_EQ(HuxTransmitDataOnQueue(h, 0, frame.data(), 60, nullptr), 0u);
        (void)HuxKtoUMemcpy(&head, Pelk(h)->RxToProcess->KernelVirtual, sizeof(head));
        ASSERT_EQ(head.header.Status, 0xA000u);
        head.actual = claim.actual;
        (void)HuxUtoKMemcpy(Pelk(h)->RxToProcess->KernelVirtual, &head, sizeof(head));
        std::vector<uint8_t> got(4096);
        UINT32 length = 4096, flags = 0;
        EXPECT_EQ(HuxReceiveDataOnQueue(h, 0, got.data(), &length, &flags), claim.status);
        EXPECT_EQ(length, claim.length);
    }
    EXPECT_EQ(Receive(h).status, 0xC86A2023u) << "nothing pending";

    // Transmit-and-confirm with timeout 0 queues the frame and times out.
    std::vector<uint8_t> frame = Frame(60, kStation);
    EXPECT_EQ(_HuxFennicTransmitDataOnQueueAndConfirm(h, 0, frame.data(), 60, 0, nullptr), 0xC86A2024u);
    EXPECT_EQ(Receive(h).status, 0u);
    EXPECT_EQ(HuxTransmitDataOnQueue(h, 0, nullptr, 60, nullptr), 1u);
}

TEST_F(Module1Test, AReceiveUnitOutOfDescriptorsIsRestartedByTheNextReceive) {
    HUX_ADAPTER_HANDLE h = Started();
    ASSERT_NE(h, nullptr);
    MacLoopback(h);
    UINT32 free = 0;
    // 256 frames fill every descriptor; the 257th finds none.
    for (unsigned i = 0; i < 257; ++i) {
        std::vector<uint8_t> frame = Frame(60, kStation, static_cast<uint8_t>(i));
        ASSERT_EQ(HuxGetTransmitResourceCount(h, &free), 0u);
        ASSERT_EQ(HuxTransmitDataOnQueue(h, 0, frame.data(), 60, nullptr), 0u);
    }
    EXPECT_EQ(board->units().ru_state(), sim::FennicUnitsBlock::kRuNoResources);
    UINT32 filled = 0;
    EXPECT_EQ(HuxGetReceiveResourceCount(h, &filled), 0u);
    EXPECT_EQ(filled, 256u);
    PELK_RX* taken = Pelk(h)->RxToProcess;
    Received r = Receive(h);
    ASSERT_EQ(r.status, 0u);
    EXPECT_EQ(r.bytes[14], Frame(60, kStation, 0)[14]);
    // Restarted at the descriptor just given back.
    EXPECT_EQ(board->units().ru_state(), sim::FennicUnitsBlock::kRuReady);
    EXPECT_EQ(Pelk(h)->RxToProcess, taken->Next);
    std::vector<uint8_t> late = Frame(60, kStation, 0x77);
    ASSERT_EQ(HuxGetTransmitResourceCount(h, &free), 0u);
    ASSERT_EQ(HuxTransmitDataOnQueue(h, 0, late.data(), 60, nullptr), 0u);
    for (unsigned i = 1; i < 256; ++i) {
        r = Receive(h);
        ASSERT_EQ(r.status, 0u) << i;
        EXPECT_EQ(r.bytes, Frame(60, kStation, static_cast<uint8_t>(i))) << i;
    }
    r = Receive(h);
    ASSERT_EQ(r.status, 0u);
    EXPECT_EQ(r.bytes, late);
    EXPECT_EQ(board->units().dump_counters()[12], 1u) << "the frame with no descriptor";
}

TEST_F(Module1Test, PreloadedAndBulkFrames) {
    HUX_ADAPTER_HANDLE h = Started();
    ASSERT_NE(h, nullptr);
    MacLoopback(h);
    std::vector<uint8_t> buffer(250);
    for (size_t i = 0; i < buffer.size(); ++i)
        buffer[i] = static_cast<uint8_t>(i);
    std::copy(kStation.begin(), kStation.end(), buffer.begin());
    // A packet that would run past the buffer starts it again.
    UINT32 count = 3;
    ASSERT_EQ(_HuxFennicLoadPackets(h, 0, buffer.data(), 250, 100, &count), 0u);
    EXPECT_EQ(count, 3u);
    const PELK_CB* third = Pelk(h)->CbToSend->Next->Next;
    EXPECT_EQ(third->LoadedPacketSize, 100u);
    EXPECT_TRUE(std::equal(buffer.begin(), buffer.begin() + 100, third->LoadedPacket));
    UINT32 none = 0;
    EXPECT_EQ(_HuxFennicLoadPackets(h, 0, buffer.data(), 250, 1519, &none), 1u);

    // A bulk send of a loaded buffer: each frame goes out and comes back.
    std::vector<uint8_t> frames(200);
    std::copy(kStation.begin(), kStation.end(), frames.begin());
    std::copy(kStation.begin(), kStation.end(), frames.begin() + 100);
    count = 4;
    const uint64_t sent = board->counters().frames_sent;
    ASSERT_EQ(HuxTransmitPackets(h, 0, frames.data(), 200, 100, &count), 0u);
    EXPECT_EQ(count, 4u);
    EXPECT_EQ(board->counters().frames_sent, sent + 4);
    UINT32 filled = 0;
    EXPECT_EQ(HuxGetReceiveResourceCount(h, &filled), 0u);
    EXPECT_EQ(filled, 4u);

    // The reports.
    UINT32 blocks = 0, descriptors = 0;
    EXPECT_EQ(HuxGetTxResourceAllocationAmount(h, &blocks), 0u);
    EXPECT_EQ(HuxGetRxResourceAllocationAmount(h, &descriptors), 0u);
    EXPECT_EQ(blocks, 64u);
    EXPECT_EQ(descriptors, 256u);
    PELK_CB cb{};
    PELK_RX rx{};
    EXPECT_EQ(HuxGetTxControlStructure(h, &cb), 0u);
    EXPECT_EQ(HuxGetRxControlStructure(h, &rx), 0u);
    EXPECT_EQ(cb.KernelPhysical, Pelk(h)->CbRingHead->KernelPhysical);
    EXPECT_EQ(rx.Next, Pelk(h)->RxRingHead->Next);
    EXPECT_EQ(HuxGetTxControlStructure(h, nullptr), 1u);
}

TEST_F(Module1Test, RingsOfTheirOwnSize) {
    HUX_ADAPTER_HANDLE h = StartAndOpen({}, kToolFlags);
    ASSERT_NE(h, nullptr);
    for (UINT32 asked : {8u, 10u, 0u}) {
        SCOPED_TRACE(asked);
        ASSERT_EQ(HuxAllocateTransmitResources(h, asked, nullptr), 0u);
        UINT32 blocks = 0, free = 0;
        EXPECT_EQ(HuxGetTxResourceAllocationAmount(h, &blocks), 0u);
        EXPECT_EQ(blocks, asked == 0 ? 64u : asked);
        EXPECT_EQ(HuxGetTransmitResourceCount(h, &free), 0u);
        EXPECT_EQ(free, blocks - 1);
    }
}

// Opened for the repair tools there are no rings: every call that needs
// one answers "Resource is unavailable" (or its own code) and the
// controller is not touched.
TEST_F(Module1Test, WithoutRingsNothingIsTouched) {
    HUX_ADAPTER_HANDLE h = StartAndOpen({}, kToolFlags);
    ASSERT_NE(h, nullptr);
    const uint64_t commands = board->counters().commands;
    const uint64_t writes = board->registers().writes();
    UINT8 frame[60] = {};
    UINT32 count = 4, length = sizeof(frame), flags = 0;
    EXPECT_EQ(HuxStartAdapter(h), 0xC86A2014u);
    EXPECT_FALSE(Pelk(h)->AdapterStarted);
    EXPECT_EQ(HuxTransmitDataOnQueue(h, 0, frame, sizeof(frame), nullptr), 0xC86A2003u);
    EXPECT_EQ(HuxReceiveDataOnQueue(h, 0, frame, &length, &flags), 0xC86A2014u);
    EXPECT_EQ(HuxGetTransmitResourceCount(h, &count), 0xC86A2014u);
    EXPECT_EQ(HuxGetReceiveResourceCount(h, &count), 0xC86A2014u);
    EXPECT_EQ(HuxSetReceiveUnit(h, TRUE), 0xC86A2014u);
    EXPECT_EQ(HuxSetTransmitUnit(h, TRUE), 0xC86A2014u);
    EXPECT_EQ(_HuxFennicLoadPackets(h, 0, frame, sizeof(frame), 60, &count), 0xC86A2014u);
    EXPECT_EQ(_HuxFennicTransmitPackets(h, 0, nullptr, 0, 0, &count), 0xC86A2014u);
    EXPECT_EQ(HuxResetLink(h, nullptr, nullptr), 0xC86A2014u);
    EXPECT_EQ(HuxGetTxResourceAllocationAmount(h, &count), 0xC86A2014u);
    PELK_CB cb{};
    EXPECT_EQ(HuxGetTxControlStructure(h, &cb), 0xC86A2003u);
    // Statistics: the totals are still copied, and a clear zeroes them.
    Pelk(h)->Statistics.XmtGoodFrames = 3;
    PELK_STATISTICS totals{};
    EXPECT_EQ(HuxGetAdapterStatistics(h, &totals, sizeof(totals)), 0xC86A2003u);
    EXPECT_EQ(totals.XmtGoodFrames, 3u);
    EXPECT_EQ(HuxClearAdapterStatistics(h), 0u);
    EXPECT_EQ(Pelk(h)->Statistics.XmtGoodFrames, 0u);
    EXPECT_EQ(board->counters().commands, commands);
    EXPECT_EQ(board->registers().writes(), writes) << "no CSR written";
}

TEST_F(Module1Test, FreeingARingUnderARunningUnitStopsItAndLeavesNoPointerBehind) {
    HUX_ADAPTER_HANDLE h = Started();
    ASSERT_NE(h, nullptr);
    MacLoopback(h);
    ASSERT_TRUE(Pelk(h)->ReceiveUnitRunning);
    // The receive ring goes: the unit is aborted first, so a frame looped
    // afterwards is dropped, not written into freed memory.
    ASSERT_EQ(HuxFreeReceiveResources(h), 0u);
    EXPECT_EQ(Pelk(h)->RxRingHead, nullptr);
    EXPECT_EQ(Pelk(h)->RxToProcess, nullptr);
    EXPECT_FALSE(Pelk(h)->ReceiveUnitRunning);
    std::vector<uint8_t> frame = Frame(60, kStation);
    ASSERT_EQ(HuxTransmitDataOnQueue(h, 0, frame.data(), 60, nullptr), 0u);
    EXPECT_TRUE(board->dma().refusals().empty());
    UINT32 length = 60, flags = 0;
    EXPECT_EQ(HuxReceiveDataOnQueue(h, 0, frame.data(), &length, &flags), 0xC86A2014u);
    // The command ring goes: the unit is stopped first.
    ASSERT_EQ(HuxFreeTransmitResources(h), 0u);
    EXPECT_EQ(Pelk(h)->CbRingHead, nullptr);
    EXPECT_EQ(Pelk(h)->CbToSend, nullptr);
    EXPECT_EQ(Pelk(h)->CbToCleanUp, nullptr);
    EXPECT_EQ(board->units().cu_state(), sim::FennicUnitsBlock::kCuIdle);
    EXPECT_EQ(HuxTransmitDataOnQueue(h, 0, frame.data(), 60, nullptr), 0xC86A2003u);
    EXPECT_EQ(HuxStartAdapter(h), 0xC86A2014u);
    // Allocated again, both rings run again.
    ASSERT_EQ(HuxAllocateTransmitResources(h, 0, nullptr), 0u);
    ASSERT_EQ(HuxAllocateReceiveResources(h, 0, nullptr), 0u);
    ASSERT_EQ(HuxStartAdapter(h), 0u);
    MacLoopback(h);
    ASSERT_EQ(HuxTransmitDataOnQueue(h, 0, frame.data(), 60, nullptr), 0u);
    EXPECT_EQ(Receive(h).bytes, frame);
    EXPECT_TRUE(board->dma().refusals().empty());
}

// The controller links a ring by 32-bit physical addresses, a page each: a
// count beyond what 4 GB holds is refused before the ring's array is sized
// by it, and the ring there stays (on the 32-bit build the array's bytes
// would wrap to a small block the ring then overran).
TEST_F(Module1Test, ARingCountNoControllerCanLinkIsRefused) {
    HUX_ADAPTER_HANDLE h = StartAndOpen({}, kFullFlags);
    ASSERT_NE(h, nullptr);
    std::vector<UINT32> counts = {0x100001u};
#if UINTPTR_MAX == 0xFFFFFFFFu
    counts.push_back(0x08000001u); // 32-byte elements: the array's bytes wrap to 32
    counts.push_back(0xFFFFFFFEu);
#endif
    for (UINT32 asked : counts) {
        SCOPED_TRACE(asked);
        EXPECT_EQ(HuxAllocateTransmitResources(h, asked, nullptr), 0xC86A2013u);
        EXPECT_EQ(HuxAllocateReceiveResources(h, asked, nullptr), 0xC86A2013u);
        UINT32 blocks = 0, descriptors = 0;
        EXPECT_EQ(HuxGetTxResourceAllocationAmount(h, &blocks), 0u);
        EXPECT_EQ(HuxGetRxResourceAllocationAmount(h, &descriptors), 0u);
        EXPECT_EQ(blocks, 64u);
        EXPECT_EQ(descriptors, 256u);
    }
}

} // namespace
} // namespace module1_rings_test
