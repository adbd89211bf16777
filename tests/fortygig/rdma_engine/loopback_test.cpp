// Two iWARP endpoints on an engine brought up through module 5, memory
// registered under steering tags, sends and receives posted through the
// module, run in loopback by the protocol-engine stand-in and polled: the
// bytes that arrive, each completion's id, op type and count, the rings'
// wraps, and what the engine does when a send cannot be carried out.
#include <cstring>
#include <vector>

#include "engine_fixture.h"

namespace rdma_engine_test {
namespace loopback_test {

constexpr HUX_STATUS kFailed = 0xC86A8001u;
constexpr UINT32 kRegionBytes = 1024;
constexpr UINT8 kOpSend = 3, kOpReceive = 7;

class LoopbackTest : public EngineTest {
  protected:
    void SetUp() override {
        EngineTest::SetUp();
        ASSERT_EQ(_HuxZantorInitializeProtocolEngine(handle, 0, TRUE), 0u);
        up_blocks = LiveDma();
        for (UINT8 n = 1; n <= 2; ++n) {
            mac[n][5] = n;
            HUX_PE_INIT_IWARP_RESOURCES_INFO request{};
            request.SourceMacAddress = mac[n];
            request.ArpTableIndex = n;
            request.SourceIpv4Address = 0xC0A80A00u | n;
            request.DestinationIpv4Address = 0xC0A80A00u | (3u - n);
            request.SourcePort = 5001;
            request.DestinationPort = 5001;
            request.ProtectionDomainId = 1;
            request.QueuePairId = n;
            request.CompletionQueueId = n;
            ASSERT_EQ(_HuxZantorInitializeIwarpResources(handle, &request, &sets[n - 1]), 0u) << int(n);
        }
        ASSERT_EQ(_HuxZantorEnableVsiLoopback(handle, 0, TRUE, FALSE), 0u);
    }
    void TearDown() override {
        board().faults() = {};
        for (HUX_PE_MEMORY_REGION_WITH_STAG& region : regions) {
            if (region.VirtualAddress != nullptr) {
                EXPECT_EQ(_HuxZantorFreePeSteeringTag(handle, &region), 0u);
            }
        }
        for (HUX_PE_IWARP_RESOURCES_INFO& set : sets)
            EXPECT_EQ(_HuxZantorFreeIwarpResources(handle, &set), 0u);
        EXPECT_EQ(LiveDma(), up_blocks);
        EXPECT_EQ(_HuxZantorReleaseProtocolEngine(handle), 0u);
        EngineTest::TearDown();
    }

    // Region k under STag id k + 1 in set n's domain, filled from `seed`.
    HUX_PE_MEMORY_REGION_WITH_STAG& Region(unsigned k, unsigned n, UINT8 seed) {
        HUX_PE_MEMORY_REGION_WITH_STAG& region = regions[k];
        EXPECT_EQ(_HuxZantorRegisterPeSteeringTag(handle, &Set(n).ProtectionDomain, k + 1, kRegionBytes, 0, &region),
                  0u);
        auto* bytes = static_cast<UINT8*>(region.VirtualAddress);
        for (UINT32 i = 0; i < kRegionBytes; ++i)
            bytes[i] = static_cast<UINT8>(seed + i * 7);
        return region;
    }
    HUX_PE_IWARP_RESOURCES_INFO& Set(unsigned n) { return sets[n - 1]; }

    // One completion from set n, expected with this id, op type and count.
    void ExpectCompletion(unsigned n, UINT64 wr_id, UINT8 op, UINT32 bytes, bool flushed = false) {
        rumbel_cq_poll_info info{};
        ASSERT_EQ(_HuxZantorGetWorkQueueCompletion(&Set(n), &info), 0u) << "set " << n << " id " << wr_id;
        EXPECT_EQ(info.wr_id, wr_id);
        EXPECT_EQ(info.op_type, op) << wr_id;
        EXPECT_EQ(info.qp_id, n);
        EXPECT_EQ(info.comp_status, flushed ? RUMBEL_COMPL_STATUS_FLUSHED : RUMBEL_COMPL_STATUS_SUCCESS)
            << wr_id << " codes " << info.major_err << "/" << info.minor_err;
        if (!flushed && op == kOpReceive) {
            EXPECT_EQ(info.bytes_xfered, bytes) << wr_id;
        }
    }
    void ExpectNothing(unsigned n) {
        rumbel_cq_poll_info info{};
        const rumbel_cq_uk& cq = Set(n).CompletionQueue.cq_uk;
        const UINT32 head = cq.cq_ring.head;
        const BOOLEAN polarity = cq.polarity;
        EXPECT_EQ(_HuxZantorGetWorkQueueCompletion(&Set(n), &info), kFailed) << "set " << n;
        EXPECT_EQ(cq.cq_ring.head, head);
        EXPECT_EQ(cq.polarity, polarity);
    }

    HUX_PE_IWARP_RESOURCES_INFO sets[2] = {};
    HUX_PE_MEMORY_REGION_WITH_STAG regions[10] = {};
    UINT8 mac[3][6] = {
        {0x00, 0x1B, 0x21, 0x44, 0x55, 0}, {0x00, 0x1B, 0x21, 0x44, 0x55, 0}, {0x00, 0x1B, 0x21, 0x44, 0x55, 0}};
    size_t up_blocks = 0;
};

TEST_F(LoopbackTest, FiveRegionsArriveByteIdenticalAndEachPollReportsItsEntry) {
    for (unsigned k = 0; k < 5; ++k) {
        Region(k, 1, static_cast<UINT8>(0x10 * k + 1));
        Region(k + 5, 2, 0);
    }
    // The doorbells are mapped: the 8 MB window reaches them.
    EXPECT_NE(Set(1).QueuePair.qp_uk.wqe_alloc_reg, nullptr);
    EXPECT_NE(Set(1).CompletionQueue.cq_uk.cqe_alloc_reg, nullptr);
    ExpectNothing(1);
    ExpectNothing(2);
    for (unsigned k = 0; k < 5; ++k) {
        ASSERT_EQ(_HuxZantorPostWorkRequestToIwarpReceiveQueue(&regions[k + 5], &Set(2), 0x200 + k), 0u);
        ASSERT_EQ(_HuxZantorPostWorkRequestToIwarpSendQueue(&regions[k], &Set(1), 0x100 + k), 0u);
        ExpectCompletion(1, 0x100 + k, kOpSend, 0);
        ExpectCompletion(2, 0x200 + k, kOpReceive, kRegionBytes);
        EXPECT_EQ(std::memcmp(regions[k].VirtualAddress, regions[k + 5].VirtualAddress, kRegionBytes), 0) << k;
    }
    ExpectNothing(1);
    ExpectNothing(2);
    // The engine's send tail follows the posts, one unit each after unit 0.
    EXPECT_EQ(Get(Set(1).QueuePair.qp_uk.shadow_area, 0), 6u);
    EXPECT_EQ(board().counters().pe_bytes_moved, 5u * kRegionBytes);

    // A region of another domain is refused before anything is posted.
    rumbel_sc_pd other{};
    ASSERT_EQ(_HuxZantorCreateProtectionDomain(handle, 2, &other), 0u);
    HUX_PE_MEMORY_REGION_WITH_STAG foreign = regions[0];
    foreign.ProtectionDomain = &other;
    const uint64_t doorbells = board().counters().pe_doorbells;
    const UINT32 head = Set(1).QueuePair.qp_uk.sq_ring.head;
    EXPECT_EQ(_HuxZantorPostWorkRequestToIwarpSendQueue(&foreign, &Set(1), 0x1FF), 0xC86A1007u);
    EXPECT_EQ(Set(1).QueuePair.qp_uk.sq_ring.head, head);
    EXPECT_EQ(board().counters().pe_doorbells, doorbells);
    ExpectNothing(1);
}

TEST_F(LoopbackTest, RingsWrapWithTheirPolarities) {
    Region(0, 1, 0x5A);
    Region(1, 2, 0);
    // 140 rounds: the 32-entry CQs and receive ring and the 128-unit send
    // ring all pass their ends (the send ring after 127 entries).
    for (unsigned round = 0; round < 140; ++round) {
        ASSERT_EQ(_HuxZantorPostWorkRequestToIwarpReceiveQueue(&regions[1], &Set(2), 0x1000 + round), 0u);
        ASSERT_EQ(_HuxZantorPostWorkRequestToIwarpSendQueue(&regions[0], &Set(1), 0x2000 + round), 0u);
        ExpectCompletion(1, 0x2000 + round, kOpSend, 0);
        ExpectCompletion(2, 0x1000 + round, kOpReceive, kRegionBytes);
        if (HasFailure())
            return;
    }
    EXPECT_EQ(board().counters().pe_cq_overflows, 0u);
    // 140 completions on a 32-entry queue: head 12 on the fifth pass, the
    // polarity flipped four times.
    EXPECT_EQ(Set(1).CompletionQueue.cq_uk.cq_ring.head, 140u % 32);
    EXPECT_TRUE(Set(1).CompletionQueue.cq_uk.polarity);
    EXPECT_TRUE(engine().completion_queues().at(1).valid);
    EXPECT_EQ(std::memcmp(regions[0].VirtualAddress, regions[1].VirtualAddress, kRegionBytes), 0);
}

TEST_F(LoopbackTest, FailuresCompleteWithErrorsAndFlushTheQueuePair) {
    Region(0, 1, 0x33);
    Region(1, 2, 0);
    Region(2, 2, 0);
    Region(3, 2, 0);

    // Flushed on demand: three posted receives reported one by one from one
    // flushed completion, in order.
    for (unsigned k = 0; k < 3; ++k)
        ASSERT_EQ(_HuxZantorPostWorkRequestToIwarpReceiveQueue(&regions[1 + k], &Set(2), 0x300 + k), 0u);
    const uint64_t cqes = board().counters().pe_cqes;
    ASSERT_TRUE(engine().flush(2));
    EXPECT_EQ(board().counters().pe_cqes, cqes + 1);
    for (unsigned k = 0; k < 3; ++k)
        ExpectCompletion(2, 0x300 + k, kOpReceive, 0, true);
    ExpectNothing(2);

    // A send with no receive posted (the partner is flushed): an error
    // completion for it; the QP is flushed, so the next send is reported
    // flushed too.
    ASSERT_EQ(_HuxZantorPostWorkRequestToIwarpSendQueue(&regions[0], &Set(1), 0x400), 0u);
    ExpectCompletion(1, 0x400, kOpSend, 0, true);
    ASSERT_EQ(_HuxZantorPostWorkRequestToIwarpSendQueue(&regions[0], &Set(1), 0x401), 0u);
    ExpectCompletion(1, 0x401, kOpSend, 0, true);
    ExpectNothing(1);
    EXPECT_TRUE(engine().data_queue_pairs().at(1).flushed);
}

TEST_F(LoopbackTest, RdmaWritesAndReadsReachTheRemoteTagWithinItsRegion) {
    Region(0, 1, 0x21); // local source
    Region(1, 2, 0);    // remote target
    Region(2, 1, 0);    // local target of the read
    rumbel_qp_uk& qp = Set(1).QueuePair.qp_uk;
    rumbel_sge local{0, 512, 1u << 8};
    rumbel_post_sq_info write{};
    write.wr_id = 0x800;
    write.signaled = TRUE;
    write.op.rdma_write.lo_sg_list = &local;
    write.op.rdma_write.num_lo_sges = 1;
    write.op.rdma_write.rem_addr = {256, 512, 2u << 8};
    const auto* source = static_cast<const UINT8*>(regions[0].VirtualAddress);
    const auto* target = static_cast<const UINT8*>(regions[1].VirtualAddress);
    const UINT8 edges[2] = {target[255], target[768]};
    ASSERT_EQ(qp.ops.iw_rdma_write(&qp, &write, TRUE), RUMBEL_SUCCESS);
    ExpectCompletion(1, 0x800, 0, 0);
    EXPECT_EQ(std::memcmp(target + 256, source, 512), 0);
    EXPECT_EQ(target[255], edges[0]);
    EXPECT_EQ(target[768], edges[1]);

    rumbel_post_sq_info read{};
    read.wr_id = 0x801;
    read.signaled = TRUE;
    read.op.rdma_read.lo_addr = {0, 1024, 3u << 8};
    read.op.rdma_read.rem_addr = {0, 1024, 2u << 8};
    ASSERT_EQ(qp.ops.iw_rdma_read(&qp, &read, FALSE, TRUE), RUMBEL_SUCCESS);
    ExpectCompletion(1, 0x801, 1, 0);
    EXPECT_EQ(std::memcmp(regions[2].VirtualAddress, regions[1].VirtualAddress, kRegionBytes), 0);
    ExpectNothing(2); // one-sided: nothing on the remote side

    // Past the region's end: an error completion, nothing written.
    write.wr_id = 0x802;
    write.op.rdma_write.rem_addr = {768, 512, 2u << 8};
    const std::vector<UINT8> before(target, target + kRegionBytes);
    ASSERT_EQ(qp.ops.iw_rdma_write(&qp, &write, TRUE), RUMBEL_SUCCESS);
    rumbel_cq_poll_info info{};
    ASSERT_EQ(_HuxZantorGetWorkQueueCompletion(&Set(1), &info), 0u);
    EXPECT_EQ(info.wr_id, 0x802u);
    EXPECT_TRUE(info.error);
    EXPECT_EQ(info.minor_err, sim::FortygigProtocolEngine::kMinorLength);
    EXPECT_EQ(std::vector<UINT8>(target, target + kRegionBytes), before);
}

TEST_F(LoopbackTest, LostDoorbellsForeignCompletionsOverflowAndArming) {
    Region(0, 1, 0x44);
    Region(1, 2, 0);
    rumbel_qp_uk& qp = Set(1).QueuePair.qp_uk;

    // A lost doorbell: nothing runs, and the next post does not ring (the
    // engine's tail is not in its span); a flush then reports both.
    board().faults().pe_lost_doorbells = 1;
    ASSERT_EQ(_HuxZantorPostWorkRequestToIwarpSendQueue(&regions[0], &Set(1), 0x500), 0u);
    const uint64_t doorbells = board().counters().pe_doorbells;
    ASSERT_EQ(_HuxZantorPostWorkRequestToIwarpSendQueue(&regions[0], &Set(1), 0x501), 0u);
    EXPECT_EQ(board().counters().pe_doorbells, doorbells);
    EXPECT_EQ(Get(qp.shadow_area, 0), 1u);
    ExpectNothing(1);
    ASSERT_TRUE(engine().flush(1));
    ExpectCompletion(1, 0x500, kOpSend, 0, true);
    ExpectCompletion(1, 0x501, kOpSend, 0, true);
    ExpectNothing(1);
    rumbel_cq_poll_info info{};

    // Set 2 keeps working: a CQE naming a foreign context, then one with an
    // index outside the ring, are refused and consumed.
    rumbel_qp_uk& peer = Set(2).QueuePair.qp_uk;
    board().faults().pe_cqe_foreign_context = true;
    ASSERT_EQ(peer.ops.iw_post_nop(&peer, 0x600, TRUE, TRUE), RUMBEL_SUCCESS);
    EXPECT_EQ(_HuxZantorGetWorkQueueCompletion(&Set(2), &info), kFailed);
    board().faults().pe_cqe_index_outside = true;
    ASSERT_EQ(peer.ops.iw_post_nop(&peer, 0x601, TRUE, TRUE), RUMBEL_SUCCESS);
    EXPECT_EQ(_HuxZantorGetWorkQueueCompletion(&Set(2), &info), kFailed);
    ExpectNothing(2);
    EXPECT_EQ(Set(2).CompletionQueue.cq_uk.cq_ring.head, 2u);

    // Arming reaches the engine; its next completion disarms the CQ.
    rumbel_cq_uk& cq = Set(2).CompletionQueue.cq_uk;
    ASSERT_EQ(cq.ops.iw_cq_request_notification(&cq, IW_CQ_COMPL_EVENT), RUMBEL_SUCCESS);
    EXPECT_TRUE(engine().completion_queues().at(2).armed);
    ASSERT_EQ(peer.ops.iw_post_nop(&peer, 0x602, TRUE, TRUE), RUMBEL_SUCCESS);
    EXPECT_FALSE(engine().completion_queues().at(2).armed);
    ASSERT_EQ(_HuxZantorGetWorkQueueCompletion(&Set(2), &info), 0u);
    EXPECT_EQ(info.wr_id, 0x602u);

    // A full CQ is not overwritten: 31 completions fill the 32 slots less
    // the one kept free, the 32nd goes to the asynchronous events.
    const uint64_t cqes = board().counters().pe_cqes;
    for (UINT64 k = 0; k < 32; ++k)
        ASSERT_EQ(peer.ops.iw_post_nop(&peer, 0x700 + k, TRUE, TRUE), RUMBEL_SUCCESS) << k;
    EXPECT_EQ(board().counters().pe_cqes, cqes + 31);
    EXPECT_EQ(board().counters().pe_cq_overflows, 1u);
    rumbel_aeqe_info event{};
    ASSERT_EQ(rumbel_sc_get_next_aeqe(dev()->aeq, &event), RUMBEL_SUCCESS);
    EXPECT_EQ(event.qp_cq_id, 2u);
    EXPECT_TRUE(event.cq);
    for (UINT64 k = 0; k < 31; ++k) {
        ASSERT_EQ(_HuxZantorGetWorkQueueCompletion(&Set(2), &info), 0u) << k;
        EXPECT_EQ(info.wr_id, 0x700 + k);
    }
    ExpectNothing(2);
}

} // namespace loopback_test
} // namespace rdma_engine_test
