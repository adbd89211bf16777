// The queues of a started 40-gigabit function at their edges: ring sizes,
// freeing and disabling, the current queue that brings a ring up, the
// enable handshake's time-outs, moving a receive ring, the counting
// methods; and the transmit path's refusals, the LLDP frames passed over,
// staged batches and the offload descriptors.
#include "datapath_fixture.h"

namespace fortygig_queues_test {
namespace {

using fortygig_datapath_test::FortygigDataPathTest;

TEST_F(FortygigDataPathTest, QueueSizesEnablesAndMoves) {
    HUX_ADAPTER_HANDLE handle = OpenStarted();
    ASSERT_NE(handle, nullptr);
    HUX_ZANTOR_INTERFACE* zantor = Interface(handle);
    // Transmit rings round up to 8, receive rings above 32 to 32.
    struct Size {
        UINT32 amount, tx, rx;
    };
    UINT32 q = 10;
    for (const Size& s : {Size{100, 104, 128}, Size{20, 24, 20}, Size{33, 40, 64}}) {
        SCOPED_TRACE(s.amount);
        ASSERT_EQ(_HuxZantorAllocateTransmitResourcesPerQueue(handle, s.amount, nullptr, q), 0u);
        ASSERT_EQ(_HuxZantorAllocateReceiveResourcesPerQueue(handle, s.amount, nullptr, q), 0u);
        EXPECT_EQ(zantor->TxControl[q].TxDescCount, s.tx);
        EXPECT_EQ(zantor->RxControl[q].RxDescCount, s.rx);
        EXPECT_EQ(zantor->RxControl[q].RxNumBuffers, s.rx);
        ASSERT_EQ(_HuxZantorFreeTransmitResourcesPerQueue(handle, q), 0u);
        ASSERT_EQ(_HuxZantorFreeReceiveResourcesPerQueue(handle, q), 0u);
        EXPECT_EQ(zantor->TxControl[q].TxDescVirtual, nullptr);
        EXPECT_EQ(zantor->RxControl[q].RxNumBuffers, 0u);
        ++q;
    }
    // An enabled queue keeps its resources.
    EXPECT_EQ(_HuxZantorFreeTransmitResourcesPerQueue(handle, 0), 0xC86A1004u);
    EXPECT_NE(zantor->TxControl[0].TxDescVirtual, nullptr);
    EXPECT_EQ(_HuxZantorFreeReceiveResourcesPerQueue(handle, 0), 0xC86A1004u);
    // Disabling a disabled queue answers at once.
    uint64_t start = host.now_ns();
    EXPECT_EQ(_HuxZantorDisableQueue(handle, 20, HUX_TX_QUEUE), 0u);
    EXPECT_LT(host.now_ns() - start, 1000000u);

    // A current transmit queue without a ring gets 64 descriptors, its
    // context and its enable.
    ASSERT_EQ(HuxSetCurrentTxQueue(handle, 7), 0u);
    EXPECT_EQ(HuxGetCurrentTxQueue(handle), 7u);
    EXPECT_EQ(zantor->TxControl[7].TxDescCount, 64u);
    ASSERT_TRUE(Model().queues().context(true, 7).has_value());
    EXPECT_EQ(Model().queues().context(true, 7)->base, zantor->TxControl[7].TxDescPhysical);
    EXPECT_TRUE(HuxIsQueueEnabled(handle, 7, TRUE));
    UINT32 amount = 0;
    EXPECT_EQ(HuxGetTxResourceAllocationAmount(handle, &amount), 0u);
    EXPECT_EQ(amount, 64u);
    EXPECT_EQ(HuxSetCurrentTxQueue(handle, 64), 1u);

    // A queue whose status never follows: both handshakes give up after
    // about 100 ms.
    Model().queues().faults().enable_never = true;
    start = host.now_ns();
    EXPECT_EQ(_HuxZantorDisableQueue(handle, 7, HUX_TX_QUEUE), 0xC86A1004u);
    EXPECT_GE(host.now_ns() - start, 150000000u);
    ASSERT_EQ(_HuxZantorAllocateReceiveResourcesPerQueue(handle, 0, nullptr, 8), 0u);
    start = host.now_ns();
    EXPECT_EQ(_HuxZantorEnableQueue(handle, 8, HUX_RX_QUEUE), 0xC86A1005u);
    EXPECT_GE(host.now_ns() - start, 100000000u);
    Model().queues().faults().enable_never = false;

    // Moving a receive ring: onto a queue with a ring of its own is refused
    // with nothing changed; onto an empty one the target takes the source's
    // ring and buffers and becomes current.
    const ZANTOR_RX_CONTROL_STRUCT before0 = zantor->RxControl[0];
    const ZANTOR_RX_CONTROL_STRUCT before8 = zantor->RxControl[8];
    EXPECT_EQ(HuxMoveAndSetupRxResourcesToQueue(handle, 8, 0), 0xC86A2001u);
    EXPECT_EQ(std::memcmp(&zantor->RxControl[0], &before0, sizeof(before0)), 0);
    EXPECT_EQ(std::memcmp(&zantor->RxControl[8], &before8, sizeof(before8)), 0);
    ASSERT_EQ(_HuxZantorDisableQueue(handle, 0, HUX_RX_QUEUE), 0u);
    ASSERT_EQ(HuxMoveAndSetupRxResourcesToQueue(handle, 3, 0), 0u);
    EXPECT_EQ(zantor->RxControl[3].RxDescVirtual, before0.RxDescVirtual);
    EXPECT_EQ(zantor->RxControl[3].RxBuffersVirtual, before0.RxBuffersVirtual);
    EXPECT_EQ(zantor->RxControl[0].RxDescVirtual, nullptr);
    EXPECT_EQ(HuxGetCurrentRxQueue(handle), 3u);
    ASSERT_TRUE(Model().queues().context(false, 3).has_value());
    EXPECT_EQ(Model().queues().context(false, 3)->base, before0.RxDescPhysical);
    EXPECT_EQ(HuxMoveAndSetupRxResourcesToQueue(handle, 64, 3), 0xC86A2013u);

    // Counting methods: write-back both ways, head write-back on transmit.
    EXPECT_EQ(HuxGetSupportedResourceMethods(handle, TRUE), 5u);
    EXPECT_EQ(HuxGetSupportedResourceMethods(handle, FALSE), 1u);
    EXPECT_EQ(HuxSetResourceCalculationMethod(handle, HUX_RESOURCE_HEAD_WRITEBACK, FALSE), 1u);
    EXPECT_EQ(HuxSetResourceCalculationMethod(handle, HUX_RESOURCE_HEAD_TAIL_MATH, TRUE), 1u);
    EXPECT_EQ(HuxReleaseAdapter(handle), 0u);
}

TEST_F(FortygigDataPathTest, TransmitEdges) {
    HUX_ADAPTER_HANDLE handle = OpenStarted();
    ASSERT_NE(handle, nullptr);
    MacLoopback(handle);
    Model().queues().log_transmits(true);
    ZANTOR_TX_CONTROL_STRUCT& tx = Interface(handle)->TxControl[0];

    // A frame longer than a pool buffer is refused before anything is taken.
    std::vector<uint8_t> big(0x3001, 0x5A);
    const UINT32 next = tx.TxNextAvailDesc;
    EXPECT_EQ(HuxTransmitDataOnQueue(handle, 0, big.data(), 0x3001, nullptr), 1u);
    EXPECT_EQ(tx.TxNextAvailDesc, next);
    for (UINT32 i = 0; i < tx.TxDescCount; ++i)
        EXPECT_EQ(tx.BufferIndex[i], 0xFFFFFFFFu);

    // LLDP frames are passed over; five in a row give the fifth.
    auto send = [&](std::vector<uint8_t> frame) {
        ASSERT_EQ(
            HuxTransmitDataOnQueueAndConfirm(handle, 0, frame.data(), static_cast<UINT32>(frame.size()), 1000, nullptr),
            0u);
    };
    std::vector<uint8_t> lldp = Frame(64, 1);
    lldp[12] = 0x88, lldp[13] = 0xCC;
    send(lldp);
    send(Frame(70, 2));
    hux_test::ReceivedFrame got = hux_test::ReceiveFrame(handle, hux_test::ReceiveRoad::Data);
    ASSERT_EQ(got.status, 0u);
    EXPECT_EQ(got.bytes.size(), 70u);
    EXPECT_EQ(got.bytes, Frame(70, 2));
    for (int i = 0; i < 5; ++i)
        send(lldp);
    got = hux_test::ReceiveFrame(handle, hux_test::ReceiveRoad::Data);
    EXPECT_EQ(got.status, 0u);
    EXPECT_EQ(got.bytes, lldp);
    EXPECT_EQ(hux_test::ReceiveFrame(handle, hux_test::ReceiveRoad::Data).status, 0xC86A2014u);

    // A tail that names no descriptor, read twice: the staged send writes
    // nothing.
    Model().registers().on_read(0x108000, [](uint32_t, uint32_t) { return 500u; });
    const uint64_t tail_writes = Model().registers().writes_to(0x108000);
    UINT32 count = 4;
    EXPECT_EQ(HuxTransmitPackets(handle, 0, nullptr, 0, 64, &count), 0xC86A2014u);
    std::vector<uint8_t> packets(4 * 64, 0);
    count = 4;
    EXPECT_EQ(HuxLoadPackets(handle, 0, packets.data(), 4 * 64, 64, &count), 0xC86A2014u);
    EXPECT_EQ(Model().registers().writes_to(0x108000), tail_writes);
    Model().registers().on_read(0x108000, [](uint32_t, uint32_t value) { return value; });

    // A whole ring's worth loads every descriptor and sends two fewer.
    Model().queues().clear_transmits();
    std::vector<uint8_t> one = Frame(64, 3);
    count = 0xFFFFFFFFu;
    ASSERT_EQ(HuxTransmitPackets(handle, 0, one.data(), 64, 64, &count), 0u);
    EXPECT_EQ(count, tx.TxDescCount - 2);
    EXPECT_EQ(Model().queues().transmits().size(), tx.TxDescCount - 2);
    for (UINT32 i = 0; i < tx.TxDescCount - 2; ++i) {
        got = hux_test::ReceiveFrame(handle, hux_test::ReceiveRoad::Data);
        ASSERT_EQ(got.status, 0u) << i;
        EXPECT_EQ(got.bytes, one);
    }
    EXPECT_EQ(HuxReleaseAdapter(handle), 0u);
}

// Head write-back counting with a transmit tail that names no descriptor
// of the ring counts nothing free, as a head outside the ring does, and a
// frame is refused with nothing written: taken as it stands the head-tail
// arithmetic wraps to some four billion free descriptors.
TEST_F(FortygigDataPathTest, HeadWriteBackCountWithATailOutsideTheRingCountsNothing) {
    HUX_ADAPTER_HANDLE handle = OpenStarted();
    ASSERT_NE(handle, nullptr);
    ASSERT_EQ(HuxSetResourceCalculationMethod(handle, HUX_RESOURCE_HEAD_WRITEBACK, TRUE), 0u);
    ZANTOR_TX_CONTROL_STRUCT& tx = Interface(handle)->TxControl[0];
    UINT32 count = 0;
    ASSERT_EQ(_HuxZantorGetTransmitDescriptorCountOnQueue(handle, 0, &count), 0u);
    EXPECT_EQ(count, tx.TxDescCount - 2);
    const UINT32 next = tx.TxNextAvailDesc;
    std::vector<uint8_t> frame = Frame(64, 4);
    for (const UINT32 tail : {tx.TxDescCount + 1, 500u}) {
        SCOPED_TRACE(tail);
        Model().registers().on_read(0x108000, [tail](uint32_t, uint32_t) { return tail; });
        count = 7;
        EXPECT_EQ(_HuxZantorGetTransmitDescriptorCountOnQueue(handle, 0, &count), 0u);
        EXPECT_EQ(count, 0u);
        EXPECT_EQ(HuxTransmitDataOnQueue(handle, 0, frame.data(), 64, nullptr), 0xC86A2014u);
        EXPECT_EQ(tx.TxNextAvailDesc, next);
    }
    Model().registers().on_read(0x108000, [](uint32_t, uint32_t value) { return value; });
    EXPECT_EQ(HuxReleaseAdapter(handle), 0u);
}

// A receive ring of one slot holds no 32-byte descriptor: receiving and
// counting on it find no resource instead of reckoning positions modulo a
// ring of no descriptors.
TEST_F(FortygigDataPathTest, ReceiveRingHoldingNoDescriptorHasNoResource) {
    HUX_ADAPTER_HANDLE handle = OpenStarted();
    ASSERT_NE(handle, nullptr);
    constexpr UINT32 kQueue = 5;
    ASSERT_EQ(_HuxZantorAllocateReceiveResourcesPerQueue(handle, 1, nullptr, kQueue), 0u);
    ASSERT_EQ(Interface(handle)->RxControl[kQueue].RxDescCount, 1u);
    ASSERT_EQ(HuxSetRxDescriptorType(handle, HUX_DESC_ADVANCED), 0u);
    std::vector<uint8_t> data(64, 0);
    UINT32 length = 64, flags = 0;
    EXPECT_EQ(HuxReceiveDataOnQueue(handle, kQueue, data.data(), &length, &flags), 0xC86A2014u);
    UINT32 count = 7;
    EXPECT_EQ(_HuxZantorGetReceiveResourceCountOnQueue(handle, kQueue, &count), 0u);
    EXPECT_EQ(count, 0u);
    EXPECT_EQ(HuxReleaseAdapter(handle), 0u);
}

// A receive ring that holds no descriptor (one slot, 32-byte descriptors)
// is not programmed, through the descriptor type's change or a move: no
// tail is written (n - 1 would be 0xFFFFFFFF), the queue is not enabled
// with a context of length 0, and the move answers that the ring has no
// resource. A ring that holds descriptors is programmed as before.
TEST_F(FortygigDataPathTest, ReceiveRingHoldingNoDescriptorIsNotProgrammed) {
    HUX_ADAPTER_HANDLE handle = OpenStarted();
    ASSERT_NE(handle, nullptr);
    constexpr UINT32 kOneSlot = 5, kMoved = 6, kTwoSlots = 7;
    ASSERT_EQ(_HuxZantorAllocateReceiveResourcesPerQueue(handle, 1, nullptr, kOneSlot), 0u);
    ASSERT_EQ(_HuxZantorAllocateReceiveResourcesPerQueue(handle, 2, nullptr, kTwoSlots), 0u);
    sim::ModelRegisterFile& registers = Model().registers();
    registers.clear_write_log();
    registers.log_writes(true);
    ASSERT_EQ(HuxSetRxDescriptorType(handle, HUX_DESC_ADVANCED), 0u);
    EXPECT_EQ(HuxMoveAndSetupRxResourcesToQueue(handle, kMoved, kOneSlot), 0xC86A2014u);
    registers.log_writes(false);
    struct Row {
        UINT32 queue;
        std::vector<uint32_t> tails;
        bool running;
    };
    const Row rows[] = {{kOneSlot, {}, false}, {kMoved, {}, false}, {kTwoSlots, {0u, 0u}, true}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.queue);
        EXPECT_EQ(registers.values_written(_HuxZantorRxTailRegister(row.queue)), row.tails);
        EXPECT_EQ(Model().queues().running(false, row.queue), row.running);
        if (row.running) {
            ASSERT_TRUE(Model().queues().context(false, row.queue).has_value());
            EXPECT_EQ(Model().queues().context(false, row.queue)->length, 1u);
        }
    }
    // The moved ring went over to its target all the same.
    EXPECT_NE(Interface(handle)->RxControl[kMoved].RxDescVirtual, nullptr);
    EXPECT_EQ(Interface(handle)->RxControl[kOneSlot].RxDescVirtual, nullptr);
    EXPECT_EQ(HuxReleaseAdapter(handle), 0u);
}

// With switch loopback each data descriptor of a staged batch has its
// context descriptor before it; an odd count is made even.
TEST_F(FortygigDataPathTest, StagedBatchOnTheSwitch) {
    HUX_ADAPTER_HANDLE handle = OpenStarted();
    ASSERT_NE(handle, nullptr);
    MacLoopback(handle, HUX_LOOPBACK_MODE_SWITCH);
    Model().queues().log_transmits(true);
    std::vector<uint8_t> packets;
    for (uint8_t i = 0; i < 3; ++i) {
        const std::vector<uint8_t> frame = Frame(128, i);
        packets.insert(packets.end(), frame.begin(), frame.end());
    }
    UINT32 count = 7;
    ASSERT_EQ(HuxTransmitPackets(handle, 0, packets.data(), 3 * 128, 128, &count), 0u);
    EXPECT_EQ(count, 6u);
    ASSERT_EQ(Model().queues().transmits().size(), 3u);
    for (const auto& record : Model().queues().transmits()) {
        ASSERT_TRUE(record.context.has_value());
        EXPECT_EQ(sim::descriptor_qword(*record.context, 1), 0x1ull | 3ull << 8 | 512ull << 50);
    }
    EXPECT_EQ(Model().queues().counters().switch_loopback, 3u);
    for (uint8_t i = 0; i < 3; ++i) {
        hux_test::ReceivedFrame got = hux_test::ReceiveFrame(handle, hux_test::ReceiveRoad::Data);
        ASSERT_EQ(got.status, 0u);
        EXPECT_EQ(got.bytes, Frame(128, i));
    }
    // TSO and switch loopback do not go together.
    handle->OffloadInfo.EnabledOffload = HUX_OFFLOAD_TSO;
    handle->PacketContextInfo.PacketType = 0x10;
    std::vector<uint8_t> frame = Frame(200);
    EXPECT_EQ(HuxTransmitDataOnQueue(handle, 0, frame.data(), 200, nullptr), 1u);
    EXPECT_EQ(HuxReleaseAdapter(handle), 0u);
}

TEST_F(FortygigDataPathTest, OffloadDescriptors) {
    HUX_ADAPTER_HANDLE handle = OpenStarted();
    ASSERT_NE(handle, nullptr);
    MacLoopback(handle);
    Model().queues().log_transmits(true);
    struct Case {
        const char* name;
        HUX_OFFLOAD_CAPABILITIES offloads;
        HUX_PACKET_CONTEXT_INFO context;
        uint64_t data_q1;
        bool has_context;
        uint64_t context_q0, context_q1;
    };
    HUX_PACKET_CONTEXT_INFO tso{};
    tso.PacketType = 0x11, tso.IpPacketType = 1, tso.L4PacketType = 1, tso.MacLength = 14, tso.IpHeaderLength = 20,
    tso.L4HeaderLength = 20, tso.PayLength = 1000, tso.Mss = 500;
    HUX_PACKET_CONTEXT_INFO tunnel{};
    tunnel.PacketType = 0x801, tunnel.IpPacketType = 0, tunnel.MacLength = 14, tunnel.IpHeaderLength = 20,
    tunnel.OuterIpLength = 20, tunnel.TunnelLength = 8;
    const uint64_t common = 0x10 | 0x20 | 0x40; // end of packet, report status, insert CRC
    const Case cases[] = {
        {"TSO", HUX_OFFLOAD_TSO, tso,
         common | 3ull << 9 | 1ull << 12 | 7ull << 16 | 5ull << 23 | 5ull << 30 | 300ull << 34, true, 0,
         0x1 | 0x10 | 1000ull << 30 | 500ull << 50},
        {"GRE tunnel", HUX_OFFLOAD_TX_IPV4_CHECKSUM, tunnel,
         common | 1ull << 9 | 7ull << 16 | 5ull << 23 | 300ull << 34, true, 3 | 5ull << 2 | 2ull << 9 | 4ull << 12,
         0x1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Model().queues().clear_transmits();
        handle->OffloadInfo.EnabledOffload = c.offloads;
        handle->PacketContextInfo = c.context;
        handle->PacketContextInfo.UpdatedContext = TRUE;
        std::vector<uint8_t> frame = Frame(300);
        ASSERT_EQ(HuxTransmitDataOnQueueAndConfirm(handle, 0, frame.data(), 300, 1000, nullptr), 0u);
        EXPECT_FALSE(handle->PacketContextInfo.UpdatedContext);
        ASSERT_EQ(Model().queues().transmits().size(), 1u);
        const auto& record = Model().queues().transmits().front();
        EXPECT_EQ(sim::descriptor_qword(record.first, 1) & ~0xFull, c.data_q1);
        ASSERT_EQ(record.context.has_value(), c.has_context);
        EXPECT_EQ(sim::descriptor_qword(*record.context, 0), c.context_q0);
        EXPECT_EQ(sim::descriptor_qword(*record.context, 1), c.context_q1);
        EXPECT_EQ(hux_test::ReceiveFrame(handle, hux_test::ReceiveRoad::Data).bytes, frame);
    }
    handle->OffloadInfo.EnabledOffload = 0;
    EXPECT_EQ(HuxReleaseAdapter(handle), 0u);
}

TEST_F(FortygigDataPathTest, APacketCountPastAnyIndexArrayLoadsWhatThePoolHolds) {
    HUX_ADAPTER_HANDLE handle = OpenStarted();
    ASSERT_NE(handle, nullptr);
    // 0x40000004 one-byte packets: an index array of four bytes a packet
    // would pass what a 32-bit size holds; the load takes no more than the
    // pool's buffers, into an array of that many.
    std::vector<uint8_t> data(handle->TxControl.Count, 0x5A);
    UINT32 count = 4;
    EXPECT_EQ(HuxLoadPackets(handle, 0, data.data(), 0x40000004u, 1, &count), 0u);
    EXPECT_EQ(count, 4u);
    EXPECT_EQ(HuxReleaseAdapter(handle), 0u);
}
} // namespace
} // namespace fortygig_queues_test
