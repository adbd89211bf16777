// Frames through the queue-pair data path: confirmed transmission and
// reception in PHY loopback and in external loopback on the wire, byte for
// byte; the send and receive entries the library writes; the bulk load and
// send of one packet; the data path's faults; and the mended edges (no pool
// buffer, oversized frames, the load's source offset, short arrays).
#include <cstring>
#include <random>
#include <vector>

#include "core/device_i_calls.h"
#include "core/huxtxpool.h"
#include "module4_fixture.h"
#include "tests/support/frames.h"

namespace module4_txrx_test {
namespace {

using module4_test::kDataFlags;
using module4_test::Module4Test;

const std::array<uint8_t, 6> kStation = {0x00, 0x0C, 0x4E, 0x10, 0x20, 0x00};
constexpr UINT32 kSendDoorbellPort0 = 0x01800010;

class Module4DataPath : public Module4Test {
  protected:
    // A started port with both units on, in the given loopback.
    HUX_ADAPTER_HANDLE Started(unsigned port, HUX_LOOPBACK_MODE loopback) {
        HUX_ADAPTER_HANDLE h = OpenPort(port, kDataFlags);
        if (h == nullptr)
            return nullptr;
        EXPECT_EQ(HuxStartAdapter(h), 0u);
        return Looped(h, loopback);
    }
    // The same on a board of one function.
    HUX_ADAPTER_HANDLE OnePortStarted(HUX_LOOPBACK_MODE loopback) {
        HUX_ADAPTER_HANDLE h = StartOnePort();
        return h == nullptr ? nullptr : Looped(h, loopback);
    }
    HUX_ADAPTER_HANDLE Looped(HUX_ADAPTER_HANDLE h, HUX_LOOPBACK_MODE loopback) {
        hux_test::EnableTransmitAndReceive(h);
        HUX_LINK_SETTINGS settings = h->LinkSettings;
        settings.LoopbackMode = loopback;
        (void)HuxResetLink(h, &settings, nullptr);
        EXPECT_EQ(Interface(h)->LoopbackMode, loopback);
        return h;
    }

    // A frame of `length` bytes with a random payload.
    std::vector<uint8_t> Frame(size_t length) {
        std::vector<uint8_t> frame = hux_test::TestFrame(length, kStation);
        for (size_t i = 14; i < length; ++i)
            frame[i] = static_cast<uint8_t>(random_());
        return frame;
    }

    static HUX_STATUS Send(HUX_ADAPTER_HANDLE h, std::vector<uint8_t> frame) {
        return HuxTransmitDataOnQueueAndConfirm(h, 0, frame.data(), static_cast<UINT32>(frame.size()), 0, nullptr);
    }

    // Sends frames of each length and takes each back, byte for byte.
    void RoundTrips(HUX_ADAPTER_HANDLE h, std::initializer_list<size_t> lengths) {
        for (size_t length : lengths) {
            SCOPED_TRACE(length);
            const std::vector<uint8_t> frame = Frame(length);
            ASSERT_EQ(Send(h, frame), 0u);
            const hux_test::ReceivedFrame received = hux_test::ReceiveFrame(h, hux_test::ReceiveRoad::Data);
            ASSERT_EQ(received.status, 0u);
            EXPECT_EQ(received.bytes, frame);
        }
    }

    static UINT32 FreeBuffers(HUX_ADAPTER_HANDLE h) { return _HuxGetTransmitBufferCount(h); }
    static bool PoolBuffer(HUX_ADAPTER_HANDLE h, UINT64 physical) {
        for (UINT32 i = 0; i < h->TxControl.Count; ++i)
            if (h->TxControl.Buffers[i].PhysicalAddress == physical)
                return true;
        return false;
    }
    uint64_t SendDoorbells(unsigned port = 0) {
        uint64_t n = 0;
        for (uint32_t value : board->registers(port).values_written(0x40))
            n += (value & 0x800000u) != 0 && (value & 0x3FFFFu) >= 16;
        return n;
    }

    std::mt19937 random_{45};
};

TEST_F(Module4DataPath, ConfirmedFramesInPhyLoopback) {
    HUX_ADAPTER_HANDLE h = OnePortStarted(HUX_LOOPBACK_MODE_PHY);
    ASSERT_NE(h, nullptr);
    ASSERT_TRUE(board->tengig_phy(0)->loopback());
    ASSERT_EQ(HuxClearAdapterStatistics(h), 0u);

    // One 60-byte confirmed transmit: one send entry, one doorbell.
    board->registers(0).log_writes(true);
    MELLIS_SW_QP_CONTEXT* qp = MellisQpOf(h);
    const UINT32 entry = qp->SQ.Tail;
    const std::vector<uint8_t> sixty = Frame(60);
    ASSERT_EQ(Send(h, sixty), 0u);
    mellis_sq_wqe wqe{};
    std::memcpy(&wqe, qp->SQ.BaseVirtual + 64 * entry, sizeof wqe);
    EXPECT_EQ(wqe.total_payload_len, 60u);
    EXPECT_EQ(wqe.tag_val_frag0_len, 0x003C0000u);
    EXPECT_EQ(wqe.checksum_lso_ctrl, 0x80000000u);
    EXPECT_TRUE(PoolBuffer(h, wqe.frag0_addr)) << "fragment 0 is a pool buffer";
    EXPECT_EQ(board->registers(0).values_written(0x40), std::vector<uint32_t>{kSendDoorbellPort0});
    EXPECT_EQ(qp->UnackedSqWqes, 0u);
    EXPECT_EQ(FreeBuffers(h), 32u) << "the confirmed frame's buffer is back";
    // It came back: one receive completion waits, counted on top of what
    // the caller's count held.
    UINT32 count = 5;
    EXPECT_EQ(HuxGetReceiveResourceCount(h, &count), 0u);
    EXPECT_EQ(count, 6u);
    hux_test::ReceivedFrame received = hux_test::ReceiveFrame(h, hux_test::ReceiveRoad::Data);
    ASSERT_EQ(received.status, 0u);
    EXPECT_EQ(received.bytes, sixty);
    EXPECT_EQ(board->registers(0).values_written(0x40).back(), 1u << 24 | 16) << "the entry given back";
    board->registers(0).log_writes(false);

    RoundTrips(h, {61, 333, 1514});

    // 1514 bytes into a 1000-byte request: 1000 of them.
    const std::vector<uint8_t> long_frame = Frame(1514);
    ASSERT_EQ(Send(h, long_frame), 0u);
    std::vector<uint8_t> buffer(1000);
    UINT32 length = 1000;
    ASSERT_EQ(HuxReceiveDataOnQueue(h, 0, buffer.data(), &length, nullptr), 0u);
    EXPECT_EQ(length, 1000u);
    EXPECT_TRUE(std::equal(buffer.begin(), buffer.end(), long_frame.begin()));

    // A length of 0 takes the completion and gives the entry back, copying
    // nothing; nothing else waits.
    ASSERT_EQ(Send(h, Frame(100)), 0u);
    std::fill(buffer.begin(), buffer.end(), 0xEE);
    length = 0;
    ASSERT_EQ(HuxReceiveDataOnQueue(h, 0, buffer.data(), &length, nullptr), 0u);
    EXPECT_EQ(length, 0u);
    EXPECT_EQ(buffer[0], 0xEE);
    EXPECT_EQ(board->queues().queue_pairs().at(16).receive_given, 30u);
    length = 1000;
    EXPECT_EQ(HuxReceiveDataOnQueue(h, 0, buffer.data(), &length, nullptr), 0xC86A8001u);

    // The family has one queue each way.
    EXPECT_EQ(HuxGetTxQueueCount(h), 1u);
    EXPECT_EQ(_HuxMellisSetCurrentTxQueue(h, 1), 1u);
    EXPECT_EQ(_HuxMellisSetCurrentRxQueue(h, 1), 0xC86A2001u);
    EXPECT_EQ(HuxSetCurrentTxQueue(h, 0), 0u);
    UINT32 descriptors = 0;
    EXPECT_EQ(HuxGetTransmitResourceCountOnQueue(h, 0, &descriptors), 0u);
    EXPECT_EQ(descriptors, 32u);

    // The port's counters saw every frame both ways.
    mellis_hw_stats stats{};
    ASSERT_EQ(HuxGetAdapterStatistics(h, &stats, sizeof stats), 0u);
    EXPECT_EQ(stats.gptc, 6u);
    EXPECT_EQ(stats.gprc, 6u);
    EXPECT_TRUE(board->dma(0).refusals().empty());
}

TEST_F(Module4DataPath, ExternalLoopbackOnTheWire) {
    StartBoard(module4_test::WithPhys(1, 1));
    HUX_ADAPTER_HANDLE ports[2] = {Started(0, HUX_LOOPBACK_MODE_EXTERNAL), Started(1, HUX_LOOPBACK_MODE_EXTERNAL)};
    ASSERT_NE(ports[0], nullptr);
    ASSERT_NE(ports[1], nullptr);
    // A plug on each port.
    RoundTrips(ports[0], {60, 1514});
    RoundTrips(ports[1], {77, 1200});
    // Tied to each other: what port 0 sends, port 1 receives.
    sim::WirePort::tie(board->wire(0), board->wire(1));
    const std::vector<uint8_t> crossing = Frame(200);
    ASSERT_EQ(Send(ports[0], crossing), 0u);
    hux_test::ReceivedFrame received = hux_test::ReceiveFrame(ports[1], hux_test::ReceiveRoad::Data);
    ASSERT_EQ(received.status, 0u);
    EXPECT_EQ(received.bytes, crossing);
    // Unplugged: the frame is confirmed sent and lost.
    board->set_link(0, false);
    ASSERT_EQ(Send(ports[0], Frame(64)), 0u);
    EXPECT_EQ(hux_test::ReceiveFrame(ports[0], hux_test::ReceiveRoad::Data).status, 0xC86A8001u);
    EXPECT_EQ(board->wire(0).lost(), 1u);
}

TEST_F(Module4DataPath, LoadOnePacketAndSendItRepeatedly) {
    HUX_ADAPTER_HANDLE h = OnePortStarted(HUX_LOOPBACK_MODE_PHY);
    ASSERT_NE(h, nullptr);
    MELLIS_SW_QP_CONTEXT* qp = MellisQpOf(h);
    std::vector<uint8_t> packet = Frame(100);
    UINT32 count = 0xFFFFFFFF;
    board->registers(0).log_writes(true);
    ASSERT_EQ(HuxLoadPackets(h, 0, packet.data(), 100, 100, &count), 0u);
    EXPECT_EQ(count, 32u);
    EXPECT_TRUE(board->registers(0).values_written(0x40).empty()) << "loading rings nothing";
    const UINT32 buffer = qp->TxBufferIndex[0];
    ASSERT_LT(buffer, 32u);
    for (UINT32 i = 0; i < 32; ++i) {
        SCOPED_TRACE(i);
        mellis_sq_wqe wqe{};
        std::memcpy(&wqe, qp->SQ.BaseVirtual + 64 * i, sizeof wqe);
        EXPECT_EQ(wqe.frag0_addr, h->TxControl.Buffers[buffer].PhysicalAddress);
        EXPECT_EQ(wqe.tag_val_frag0_len, 100u << 16);
        EXPECT_EQ(qp->TxBufferIndex[i], buffer);
    }
    EXPECT_EQ(h->TxControl.Buffers[buffer].UseCount, 32u);
    // Sending 32 leaves one entry free: 31 doorbells.
    count = 32;
    ASSERT_EQ(HuxTransmitPackets(h, 0, nullptr, 0, 0, &count), 0u);
    EXPECT_EQ(count, 31u);
    EXPECT_EQ(board->registers(0).values_written(0x40), std::vector<uint32_t>(31, kSendDoorbellPort0));
    EXPECT_EQ(qp->UnackedSqWqes, 31u);
    EXPECT_EQ(board->counters().frames_sent, 31u);
    EXPECT_EQ(board->counters().frames_received, 30u) << "30 receive entries given";
    EXPECT_EQ(board->counters().frames_dropped, 1u);
    EXPECT_EQ(board->counters().event_overruns, 61u - 32u);
    // The diagnostics' drain: one send completion checked per frame taken.
    // Each frame wrote two event entries into the 32-entry CEQ, so the
    // first 16 frames' entries were written over: take 10.
    UINT32 waiting = 0;
    ASSERT_EQ(HuxGetReceiveResourceCount(h, &waiting), 0u);
    EXPECT_EQ(waiting, 30u);
    for (UINT32 i = 0; i < 10; ++i) {
        SCOPED_TRACE(i);
        ASSERT_EQ(_HuxMellisCheckCompletionForNICWqe(h, 16, TRUE), 0u);
        hux_test::ReceivedFrame received = hux_test::ReceiveFrame(h, hux_test::ReceiveRoad::Data);
        ASSERT_EQ(received.status, 0u);
        EXPECT_EQ(received.bytes, packet);
    }
    board->registers(0).log_writes(false);
    // A reset leaves a working data path.
    ASSERT_EQ(HuxResetAdapter(h), 0u);
    hux_test::EnableTransmitAndReceive(h);
    RoundTrips(h, {90});
}

TEST_F(Module4DataPath, FaultsOfTheDataPath) {
    HUX_ADAPTER_HANDLE h = OnePortStarted(HUX_LOOPBACK_MODE_PHY);
    ASSERT_NE(h, nullptr);
    MELLIS_SW_QP_CONTEXT* qp = MellisQpOf(h);
    auto restart = [&] {
        board->faults() = sim::QueuePairBoard::Faults{};
        ASSERT_EQ(HuxResetAdapter(h), 0u);
        hux_test::EnableTransmitAndReceive(h);
    };
    {
        SCOPED_TRACE("a send never completed");
        board->faults().send_never_completed = true;
        EXPECT_EQ(Send(h, Frame(64)), 0xC86A8001u);
        EXPECT_EQ(FreeBuffers(h), 32u) << "the buffer is released all the same";
        EXPECT_EQ(qp->UnackedSqWqes, 0u);
        restart();
    }
    {
        SCOPED_TRACE("the control CQ's event entry during the send wait");
        board->faults().ceq_names_other_cq = true;
        const UINT64 start = NowUs();
        EXPECT_EQ(Send(h, Frame(64)), 0xC86A8001u);
        EXPECT_LT(NowUs() - start, 1000u) << "at once";
        restart();
    }
    {
        SCOPED_TRACE("a full receive ring");
        board->faults().receive_ring_full = true;
        // A send completion left in the NIC CQ is no receive.
        std::vector<uint8_t> packet = Frame(80);
        UINT32 count = 1;
        ASSERT_EQ(HuxLoadPackets(h, 0, packet.data(), 80, 80, &count), 0u);
        ASSERT_EQ(HuxTransmitPackets(h, 0, nullptr, 0, 0, &count), 0u);
        EXPECT_EQ(count, 1u);
        EXPECT_EQ(board->counters().frames_dropped, 1u);
        EXPECT_EQ(hux_test::ReceiveFrame(h, hux_test::ReceiveRoad::Data).status, 0xC86A8001u);
        restart();
    }
    {
        SCOPED_TRACE("a receive completion with an error");
        board->faults().receive_error = 0x04;
        ASSERT_EQ(Send(h, Frame(64)), 0u);
        UINT32 count = 0;
        EXPECT_EQ(HuxGetReceiveResourceCount(h, &count), 0u);
        EXPECT_EQ(count, 0u);
        EXPECT_EQ(hux_test::ReceiveFrame(h, hux_test::ReceiveRoad::Data).status, 0u) << "taken all the same";
        restart();
    }
    RoundTrips(h, {64});
}

TEST_F(Module4DataPath, MendedEdges) {
    HUX_ADAPTER_HANDLE h = OnePortStarted(HUX_LOOPBACK_MODE_PHY);
    ASSERT_NE(h, nullptr);
    MELLIS_SW_QP_CONTEXT* qp = MellisQpOf(h);
    {
        SCOPED_TRACE("no free pool buffer: nothing posted");
        std::vector<UINT32> taken;
        for (UINT32 i = 0; i < 32; ++i)
            taken.push_back(_HuxGetNextAvailableTransmitBuffer(h, 0));
        const uint64_t doorbells = board->registers(0).writes_to(0x40);
        const UINT32 tail = qp->SQ.Tail;
        EXPECT_EQ(Send(h, Frame(64)), 0xC86A2014u);
        // A load that finds no resources loads nothing, and the send of
        // its count sends nothing.
        std::vector<uint8_t> packet = Frame(64);
        UINT32 count = 0xFFFFFFFF;
        EXPECT_EQ(HuxLoadPackets(h, 0, packet.data(), 64, 64, &count), 0u);
        EXPECT_EQ(count, 0u);
        EXPECT_EQ(HuxTransmitPackets(h, 0, packet.data(), 64, 64, &count), 0u);
        EXPECT_EQ(board->registers(0).writes_to(0x40), doorbells);
        EXPECT_EQ(qp->SQ.Tail, tail);
        for (UINT32& buffer : taken)
            EXPECT_EQ(_HuxReleaseTransmitBufferAt(h, &buffer, 0), 0u);
    }
    {
        SCOPED_TRACE("larger than a pool buffer: refused before any copy");
        std::vector<uint8_t> big(2 * 4097, 0x5A);
        const uint64_t doorbells = board->registers(0).writes_to(0x40);
        EXPECT_EQ(_HuxMellisTransmitDataOnQueueAndConfirm(h, 0, big.data(), 4097, 0, nullptr), 1u);
        UINT32 count = 2;
        EXPECT_EQ(_HuxMellisLoadPackets(h, 0, big.data(), 2 * 4097, 4097, &count), 1u);
        EXPECT_EQ(board->registers(0).writes_to(0x40), doorbells);
        EXPECT_EQ(FreeBuffers(h), 32u);
    }
    {
        SCOPED_TRACE("the load's source restarts before it would pass the caller's buffer");
        // 150 bytes hold one 100-byte packet: the second entry copies from
        // the start again, not from byte 100.
        std::vector<uint8_t> source(150);
        for (size_t i = 0; i < source.size(); ++i)
            source[i] = static_cast<uint8_t>(i);
        UINT32 count = 2;
        ASSERT_EQ(_HuxMellisLoadPackets(h, 0, source.data(), 150, 100, &count), 0u);
        const HUX_TX_BUFFER& pooled = h->TxControl.Buffers[qp->TxBufferIndex[(qp->SQ.Tail + 31) % 32]];
        EXPECT_TRUE(std::equal(source.begin(), source.begin() + 100, pooled.VirtualAddress));
        ASSERT_EQ(HuxTransmitPackets(h, 0, nullptr, 0, 0, &count), 0u);
        for (UINT32 i = 0; i < count; ++i)
            EXPECT_EQ(_HuxMellisCheckCompletionForNICWqe(h, 16, TRUE), 0u);
        ASSERT_EQ(HuxResetAdapter(h), 0u);
        hux_test::EnableTransmitAndReceive(h);
    }
    {
        SCOPED_TRACE("small amounts: the ring's 32 entries each get their index and buffer");
        ASSERT_EQ(HuxFreeTransmitResources(h), 0u);
        ASSERT_EQ(HuxAllocateTransmitResources(h, 8, nullptr), 0u);
        EXPECT_EQ(h->TxControl.Count, 8u);
        ASSERT_EQ(HuxFreeReceiveResources(h), 0u);
        ASSERT_EQ(HuxAllocateReceiveResources(h, 8, nullptr), 0u);
        EXPECT_EQ(qp->RxNumBuffers, 32u);
        for (UINT32 i = 0; i < 32; ++i)
            EXPECT_NE(qp->RxBuffersVirtual[i], nullptr) << i;
        // The new receive buffers go to the controller at the next start.
        ASSERT_EQ(HuxResetAdapter(h), 0u);
        hux_test::EnableTransmitAndReceive(h);
        for (unsigned i = 0; i < 33; ++i)
            RoundTrips(h, {60 + i});
    }
    EXPECT_TRUE(board->dma(0).refusals().empty());
}

// A load of no packet takes the pool buffer it would have shared among its
// entries: it gives it back, so that loads of none leave the pool whole.
TEST_F(Module4DataPath, ALoadOfNoPacketKeepsNoBuffer) {
    HUX_ADAPTER_HANDLE h = OnePortStarted(HUX_LOOPBACK_MODE_PHY);
    ASSERT_NE(h, nullptr);
    ASSERT_EQ(FreeBuffers(h), 32u);
    std::vector<uint8_t> packet = Frame(64);
    for (unsigned i = 0; i < 40; ++i) {
        UINT32 count = 0;
        ASSERT_EQ(HuxLoadPackets(h, 0, packet.data(), 64, 64, &count), 0u);
        EXPECT_EQ(count, 0u);
        count = 0;
        ASSERT_EQ(HuxTransmitPackets(h, 0, packet.data(), 64, 64, &count), 0u);
    }
    EXPECT_EQ(FreeBuffers(h), 32u);
    RoundTrips(h, {60});
}

// An amount whose arrays no 32-bit allocation size can hold (the transmit
// pool's records and buffer indexes, the receive buffers' addresses) is
// refused before anything is allocated: its size would otherwise wrap to a
// small array that the amount's entries then run past. The data path
// takes its default resources again afterwards.
TEST_F(Module4DataPath, AmountsTheArraysCannotHoldAreRefused) {
    HUX_ADAPTER_HANDLE h = OnePortStarted(HUX_LOOPBACK_MODE_PHY);
    ASSERT_NE(h, nullptr);
    MELLIS_SW_QP_CONTEXT* qp = MellisQpOf(h);
    ASSERT_EQ(HuxFreeTransmitResources(h), 0u);
    ASSERT_EQ(HuxFreeReceiveResources(h), 0u);
    for (UINT32 amount : {0x40000001u, 0x20000001u, 0xFFFFFFFEu}) {
        SCOPED_TRACE(amount);
        EXPECT_EQ(HuxAllocateTransmitResources(h, amount, nullptr), 0xC86A2013u);
        EXPECT_EQ(h->TxControl.Buffers, nullptr);
        EXPECT_EQ(qp->TxBufferIndex, nullptr);
    }
    for (UINT32 amount : {0x20000001u, 0x40000001u, 0xFFFFFFFEu}) {
        SCOPED_TRACE(amount);
        EXPECT_EQ(HuxAllocateReceiveResources(h, amount, nullptr), 0xC86A2013u);
        EXPECT_EQ(qp->RxBuffersVirtual, nullptr);
        EXPECT_EQ(qp->RxNumBuffers, 0u);
    }
    ASSERT_EQ(HuxAllocateTransmitResources(h, 0, nullptr), 0u);
    ASSERT_EQ(HuxAllocateReceiveResources(h, 0, nullptr), 0u);
    ASSERT_EQ(HuxResetAdapter(h), 0u);
    hux_test::EnableTransmitAndReceive(h);
    RoundTrips(h, {60, 1514});
}

} // namespace
} // namespace module4_txrx_test
