// Send and receive entries, the room for them and the doorbell decision,
// and completions polled from a completion queue whose entries the test
// writes as the engine would: a queue pair and a completion queue of the
// resource sets' sizes on DMA memory, known to the device record.
#include <cstring>

#include "module5/zantor_iwarp.h"
#include "tests/fortygig/rdma_control/rdma_fixture.h"

namespace work_entries_test {

constexpr UINT32 kDoorbell = 0x20D800 + 4 * 200; // a plain register standing in for the doorbell
constexpr UINT64 kValid = 1ull << 63;

class WorkEntryTest : public rdma_test::RdmaTest {
  public:
    void SetUp() override {
        RdmaTest::SetUp();
        InitDevice();
        MakeQp();
        cq_ring = Dma(32 * 32, 128);
        cq_shadow = Dma(64, 128);
        cq = {};
        cq.dev = dev.get();
        rumbel_cq_uk_init_info info{};
        info.cq_base = static_cast<rumbel_cqe*>(cq_ring.va);
        info.shadow_area = static_cast<UINT64*>(cq_shadow.va);
        info.cq_size = 32;
        info.cq_id = 5;
        info.cqe_alloc_reg = reinterpret_cast<UINT32*>(static_cast<UINT8*>(handle()->RegisterSet) + kDoorbell);
        ASSERT_EQ(rumbel_cq_uk_init(&cq.cq_uk, &info), RUMBEL_SUCCESS);
    }
    void TearDown() override {
        rumbel_dev_forget_qp(dev.get(), &qp);
        RdmaTest::TearDown();
    }

    // A queue pair of `depth` entries with `fragments` fragments each way.
    void MakeQp(UINT32 depth = 32, UINT8 fragments = 4) {
        if (sq.va == nullptr) {
            sq = Dma(4096, 4096);
            rq = Dma(4096, 4096);
            qp_shadow = Dma(64, 128);
        }
        HuxKMemset(sq.va, 0, 4096);
        HuxKMemset(rq.va, 0, 4096);
        HuxKMemset(qp_shadow.va, 0, 64);
        rumbel_dev_forget_qp(dev.get(), &qp);
        qp = {};
        rumbel_qp_uk_init_info info{};
        info.sq = static_cast<rumbel_qp_quanta*>(sq.va);
        info.rq = static_cast<rumbel_qp_quanta*>(rq.va);
        info.shadow_area = static_cast<UINT64*>(qp_shadow.va);
        info.sq_wrid_array = sq_ids;
        info.rq_wrid_array = rq_ids;
        info.wqe_alloc_reg = reinterpret_cast<UINT32*>(static_cast<UINT8*>(handle()->RegisterSet) + kDoorbell);
        info.qp_id = 9;
        info.sq_size = depth;
        info.rq_size = depth;
        info.max_sq_frag_cnt = fragments;
        info.max_rq_frag_cnt = fragments;
        ASSERT_EQ(rumbel_qp_uk_init(&qp.qp_uk, &info), RUMBEL_SUCCESS);
        ASSERT_TRUE(rumbel_dev_track_qp(dev.get(), &qp));
    }

    rumbel_qp_uk& uk() { return qp.qp_uk; }
    rdma_test::Qwords Unit(UINT32 index, UINT32 qwords = 4) {
        rdma_test::Qwords words{};
        for (UINT32 i = 0; i < qwords; ++i)
            words[i] = Get(sq.va, index * 32 + i * 8);
        return words;
    }
    // The engine's side: a completion written into slot `slot`.
    void WriteCqe(UINT32 slot, UINT64 word0, UINT64 context, UINT64 word2, UINT64 word3) {
        Put(cq_ring.va, slot * 32 + 0, word0);
        Put(cq_ring.va, slot * 32 + 8, context);
        Put(cq_ring.va, slot * 32 + 16, word2);
        Put(cq_ring.va, slot * 32 + 24, word3);
    }
    UINT64 Context() const { return static_cast<UINT64>(reinterpret_cast<uintptr_t>(&qp)); }
    rumbel_status_code Poll(rumbel_cq_poll_info* info) { return rumbel_cq_poll_completion(&cq.cq_uk, info, TRUE); }

    rumbel_post_sq_info Send(UINT64 wr_id, rumbel_sge* list, UINT8 count) {
        rumbel_post_sq_info info{};
        info.wr_id = wr_id;
        info.op_type = 3;
        info.signaled = TRUE;
        info.op.send.sg_list = list;
        info.op.send.num_sges = count;
        return info;
    }

    zantor_dma_mem sq{}, rq{}, qp_shadow{}, cq_ring{}, cq_shadow{};
    UINT64 sq_ids[128] = {};
    UINT64 rq_ids[32] = {};
    rumbel_sc_qp qp{};
    rumbel_sc_cq cq{};
    rumbel_sge sges[4] = {{0x100, 64, 0x300}, {0x200, 32, 0x400}, {0x300, 16, 0x500}, {0x400, 8, 0x600}};
};

TEST_F(WorkEntryTest, EachBuilderWritesItsEntry) {
    struct Case {
        const char* name;
        rumbel_status_code (*post)(WorkEntryTest& t);
        UINT32 units;
        rdma_test::Qwords expected;
    };
    static UINT8 data[112];
    for (UINT32 i = 0; i < 112; ++i)
        data[i] = static_cast<UINT8>(i + 1);
    const Case cases[] = {
        {"send",
         [](WorkEntryTest& t) {
             rumbel_post_sq_info info = t.Send(0x11, t.sges, 1);
             return rumbel_send(&t.uk(), &info, 0x77, FALSE);
         },
         1,
         {0x100, 64 | 0x300ull << 32, 0, 0x77 | 3ull << 32 | 1ull << 62 | kValid}},
        {"rdma write, 3 fragments",
         [](WorkEntryTest& t) {
             rumbel_post_sq_info info{};
             info.wr_id = 0x12;
             info.read_fence = TRUE;
             info.op.rdma_write.lo_sg_list = t.sges;
             info.op.rdma_write.num_lo_sges = 3;
             info.op.rdma_write.rem_addr = {0xABC0, 0, 0x2200};
             return rumbel_rdma_write(&t.uk(), &info, FALSE);
         },
         2,
         {0x100, 64 | 0x300ull << 32, 0xABC0, 0x2200 | 2ull << 38 | 1ull << 60 | kValid, 0x200, 32 | 0x400ull << 32,
          0x300, 16 | 0x500ull << 32}},
        {"rdma read with invalidate",
         [](WorkEntryTest& t) {
             rumbel_post_sq_info info{};
             info.op.rdma_read.lo_addr = t.sges[1];
             info.op.rdma_read.rem_addr = {0x5000, 0, 0x3300};
             info.local_fence = TRUE;
             return rumbel_rdma_read(&t.uk(), &info, TRUE, FALSE);
         },
         1,
         {0x200, 32 | 0x400ull << 32, 0x5000, 0x3300 | 11ull << 32 | 1ull << 61 | kValid}},
        {"local invalidate",
         [](WorkEntryTest& t) {
             rumbel_post_sq_info info{};
             info.op.inv_local_stag.target_stag = 0x4400;
             return rumbel_stag_local_invalidate(&t.uk(), &info, FALSE);
         },
         1,
         {0, 0x4400ull << 32, 0, 10ull << 32 | kValid}},
        {"bind",
         [](WorkEntryTest& t) {
             rumbel_post_sq_info info{};
             info.op.bind_window = {0x11,  0x2000, reinterpret_cast<void*>(0x7000), RUMBEL_ADDR_TYPE_VA_BASED, TRUE,
                                    FALSE, 0x22};
             return rumbel_mw_bind(&t.uk(), &info, FALSE);
         },
         1,
         {0x7000, 0x11 | 0x22ull << 32, 0x2000, 8ull << 32 | 1ull << 50 | 1ull << 53 | kValid}},
        {"signalled nop",
         [](WorkEntryTest& t) { return rumbel_nop(&t.uk(), 0x99, TRUE, FALSE); },
         1,
         {0, 0, 0, 12ull << 32 | 1ull << 62 | kValid}},
        {"inline send of 16",
         [](WorkEntryTest& t) {
             rumbel_post_sq_info info{};
             info.op_type = 3;
             info.op.inline_send = {data, 16};
             return rumbel_inline_send(&t.uk(), &info, 0, FALSE);
         },
         1,
         {0x0807060504030201ull, 0x100F0E0D0C0B0A09ull, 0, 3ull << 32 | 16ull << 48 | 1ull << 57 | kValid}},
        {"inline rdma write of 17",
         [](WorkEntryTest& t) {
             rumbel_post_sq_info info{};
             info.op.inline_rdma_write = {data, 17, {0x6000, 0, 0x5500}};
             return rumbel_inline_rdma_write(&t.uk(), &info, FALSE);
         },
         2,
         {0x0807060504030201ull, 0x100F0E0D0C0B0A09ull, 0x6000, 0x5500 | 17ull << 48 | 1ull << 57 | kValid, 0x11}},
    };
    for (const Case& c : cases) {
        MakeQp();
        ASSERT_EQ(c.post(*this), RUMBEL_SUCCESS) << c.name;
        EXPECT_EQ(Unit(1, 4 * c.units), c.expected) << c.name;
        EXPECT_EQ(uk().sq_ring.head, 1 + c.units) << c.name;
    }
    // Inline lengths: 112 take four units, 113 none.
    MakeQp();
    rumbel_post_sq_info info{};
    info.op.inline_send = {data, 112};
    ASSERT_EQ(rumbel_inline_send(&uk(), &info, 0, FALSE), RUMBEL_SUCCESS);
    EXPECT_EQ(uk().sq_ring.head, 1u + 4u + 3u); // a filler at units 1-3 first: 128 bytes start on a line
    UINT8 last = 0;                             // the 112th byte at the entry's byte 127
    (void)HuxKtoUMemcpy(&last, static_cast<UINT8*>(sq.va) + 4 * 32 + 127, 1);
    EXPECT_EQ(last, 112);
    info.op.inline_send.len = 113;
    EXPECT_EQ(rumbel_inline_send(&uk(), &info, 0, FALSE), RUMBEL_ERR_INVALID_IMM_DATA_SIZE);
}

TEST_F(WorkEntryTest, RoomFillsLinesWrapsAndRefusesWhatDoesNotFit) {
    // Two 32-byte entries at units 1 and 2; a 32-byte one at unit 3 fits its
    // line, a 64-byte one there takes a filler and starts at unit 4.
    ASSERT_EQ(rumbel_nop(&uk(), 1, FALSE, FALSE), RUMBEL_SUCCESS);
    ASSERT_EQ(rumbel_nop(&uk(), 2, FALSE, FALSE), RUMBEL_SUCCESS);
    const UINT32 signature = rumbel_nop_signature;
    rumbel_post_sq_info send = Send(0x64, sges, 2);
    ASSERT_EQ(rumbel_send(&uk(), &send, 0, FALSE), RUMBEL_SUCCESS);
    EXPECT_EQ(Unit(3)[3], signature | 12ull << 32 | kValid);
    EXPECT_EQ(sq_ids[3], 0u); // fillers are not recorded
    EXPECT_EQ(sq_ids[4], 0x64u);
    EXPECT_EQ(uk().sq_ring.head, 6u);
    EXPECT_EQ(Unit(6)[3], 0u); // the unit after the entry reads not yet valid

    // At the ring's end the filler takes unit 127 and the entry starts at 0
    // with the polarity flipped.
    MakeQp();
    uk().sq_ring.head = uk().sq_ring.tail = 127;
    uk().initial_ring.head = 127;
    ASSERT_EQ(rumbel_send(&uk(), &send, 0, FALSE), RUMBEL_SUCCESS);
    EXPECT_EQ(Unit(127)[3] >> 32 & 0x3F, 12u);
    EXPECT_EQ(Unit(127)[3] & kValid, kValid);
    EXPECT_EQ(Unit(0)[3] & kValid, 0u);
    EXPECT_EQ(uk().swqe_polarity, 0);
    EXPECT_EQ(sq_ids[0], 0x64u);

    // A ring of four units holds three; an entry that does not fit takes
    // nothing.
    MakeQp(4, 1);
    EXPECT_EQ(uk().sq_ring.size, 4u);
    for (UINT64 id = 1; id <= 3; ++id)
        ASSERT_EQ(rumbel_nop(&uk(), id, FALSE, FALSE), RUMBEL_SUCCESS) << id;
    EXPECT_EQ(rumbel_nop(&uk(), 4, FALSE, FALSE), RUMBEL_ERR_QP_TOOMANY_WRS_POSTED);
    MakeQp(32, 4);
    uk().sq_ring.tail = 5; // five units free... less one: the entry and its filler need more
    uk().sq_ring.head = 2;
    const rdma_test::Qwords before = Unit(2);
    rumbel_post_sq_info wide = Send(7, sges, 4); // 96 bytes at unit 2: a filler of two units first
    EXPECT_EQ(rumbel_send(&uk(), &wide, 0, FALSE), RUMBEL_ERR_QP_TOOMANY_WRS_POSTED);
    EXPECT_EQ(uk().sq_ring.head, 2u);
    EXPECT_EQ(Unit(2), before);

    UINT8 shift = 0;
    EXPECT_EQ(rumbel_get_wqe_shift(4096, 4, &shift), RUMBEL_SUCCESS);
    EXPECT_EQ(rumbel_get_wqe_shift(8192, 4, &shift), RUMBEL_ERR_INVALID_SIZE);
}

TEST_F(WorkEntryTest, RdmaWriteChecksComeBeforeTheRoom) {
    rumbel_post_sq_info info{};
    info.op.rdma_write.lo_sg_list = sges;
    info.op.rdma_write.num_lo_sges = 1;
    info.op.rdma_write.rem_addr = {0, 0, 0};
    EXPECT_EQ(rumbel_rdma_write(&uk(), &info, FALSE), RUMBEL_ERR_BAD_STAG);
    EXPECT_EQ(uk().sq_ring.head, 1u);
    // Lengths summed in 64 bits: two of 0x80000000 do not wrap to 0.
    rumbel_sge big[2] = {{0, 0x80000000u, 1}, {0, 0x80000000u, 1}};
    info.op.rdma_write = {big, 2, {0, 0, 0x100}};
    EXPECT_EQ(rumbel_rdma_write(&uk(), &info, FALSE), RUMBEL_ERR_QP_INVALID_MSG_SIZE);
    info.op.rdma_write.num_lo_sges = 5;
    EXPECT_EQ(rumbel_rdma_write(&uk(), &info, FALSE), RUMBEL_ERR_INVALID_FRAG_COUNT);
    EXPECT_EQ(uk().sq_ring.head, 1u);
}

TEST_F(WorkEntryTest, DoorbellRingsWhenTheEngineWaitsAtTheSpanAndArmsCount) {
    const uint64_t rung = board().registers().writes_to(kDoorbell);
    Put(qp_shadow.va, 0, 1); // the engine's tail stays at unit 1
    ASSERT_EQ(rumbel_nop(&uk(), 1, TRUE, TRUE), RUMBEL_SUCCESS);
    EXPECT_EQ(board().registers().writes_to(kDoorbell), rung + 1);
    EXPECT_EQ(board().registers().last_write(kDoorbell), 9u);
    ASSERT_EQ(rumbel_nop(&uk(), 2, TRUE, TRUE), RUMBEL_SUCCESS);
    EXPECT_EQ(board().registers().writes_to(kDoorbell), rung + 1); // still at work on the first span

    // Receive entries: valid bit 1 on the first pass, 0 on the second.
    rumbel_post_rq_info receive{77, sges, 1};
    ASSERT_EQ(rumbel_post_receive(&uk(), &receive), RUMBEL_SUCCESS);
    EXPECT_EQ(Get(rq.va, 0), 0x100u);
    EXPECT_EQ(Get(rq.va, 24), kValid);
    EXPECT_EQ(rq_ids[0], 77u);
    uk().rq_ring.head = uk().rq_ring.tail = 0;
    ASSERT_EQ(rumbel_post_receive(&uk(), &receive), RUMBEL_SUCCESS);
    EXPECT_EQ(Get(rq.va, 24), 0u);
    receive.num_sges = 5;
    EXPECT_EQ(rumbel_post_receive(&uk(), &receive), RUMBEL_ERR_INVALID_FRAG_COUNT);

    // Four arms bring the sequence number back.
    const UINT64 start = Get(cq_shadow.va, 32);
    for (int i = 0; i < 4; ++i)
        ASSERT_EQ(rumbel_cq_request_notification(&cq.cq_uk, IW_CQ_COMPL_SOLICITED), RUMBEL_SUCCESS);
    EXPECT_EQ(Get(cq_shadow.va, 32) >> 16 & 3, start >> 16 & 3);
    EXPECT_EQ(Get(cq_shadow.va, 32) & 0xC000, 0x8000u);
    EXPECT_EQ(board().registers().last_write(kDoorbell), 5u);
}

TEST_F(WorkEntryTest, PollsReportSendsReceivesAndFlushes) {
    rumbel_cq_poll_info info{};
    // Nothing completed: nothing changes.
    EXPECT_EQ(Poll(&info), RUMBEL_ERR_QUEUE_EMPTY);
    EXPECT_EQ(cq.cq_uk.cq_ring.head, 0u);
    EXPECT_EQ(Get(cq_shadow.va, 0), 0u);

    rumbel_post_sq_info send = Send(0x1234, sges, 2);
    ASSERT_EQ(rumbel_send(&uk(), &send, 0, FALSE), RUMBEL_SUCCESS);
    WriteCqe(0, 0xAB00000000ull | 0xFFFF, Context(), 9ull << 32, kValid | 1ull << 62 | 3ull << 56 | 1ull << 32);
    ASSERT_EQ(Poll(&info), RUMBEL_SUCCESS);
    EXPECT_EQ(info.wr_id, 0x1234u);
    EXPECT_EQ(info.op_type, 3);
    EXPECT_EQ(info.qp_id, 9u);
    EXPECT_EQ(info.tcp_seq_num, 0xABu);
    EXPECT_EQ(info.qp_handle, &qp);
    EXPECT_EQ(uk().sq_ring.tail, 3u);
    EXPECT_EQ(Get(cq_shadow.va, 0), 1u);

    // Receive position 2 is reported as index 2 x 16 / 4.
    for (UINT64 id = 70; id < 73; ++id) {
        rumbel_post_rq_info receive{id, sges, 1};
        ASSERT_EQ(rumbel_post_receive(&uk(), &receive), RUMBEL_SUCCESS);
    }
    uk().rq_ring.tail = 2;
    WriteCqe(1, 1024, Context(), 0x55 | 9ull << 32, kValid | 8ull << 32 | 1ull << 53);
    ASSERT_EQ(Poll(&info), RUMBEL_SUCCESS);
    EXPECT_EQ(info.wr_id, 72u);
    EXPECT_EQ(info.op_type, 7);
    EXPECT_EQ(info.bytes_xfered, 1024u);
    EXPECT_TRUE(info.stag_invalid_set);
    EXPECT_EQ(info.inv_stag, 0x55u);
    EXPECT_EQ(uk().rq_ring.tail, 0u + 3);

    // Refused completions are consumed and name nothing.
    struct Bad {
        UINT64 context, word3;
    };
    const UINT64 foreign = static_cast<UINT64>(reinterpret_cast<uintptr_t>(&cq));
    const Bad bad[] = {
        {foreign, kValid | 1ull << 62},                  // a context that is no queue pair of the engine
        {Context(), kValid | 1ull << 62 | 200ull << 32}, // a send index outside the ring
        {Context(), kValid | 400ull << 32},              // a receive position outside the ring
        {Context(), kValid | 1ull << 52},                // a shared receive queue
    };
    UINT32 slot = 2;
    for (const Bad& b : bad) {
        WriteCqe(slot, 0, b.context, 0, b.word3);
        EXPECT_EQ(Poll(&info), RUMBEL_ERR_BAD_IWARP_CQE) << slot;
        EXPECT_EQ(cq.cq_uk.cq_ring.head, ++slot);
    }

    // A flushed receive queue with three entries pending: three polls from
    // one entry, the third consumes it.
    for (UINT64 id = 80; id < 83; ++id) {
        rumbel_post_rq_info receive{id, sges, 1};
        ASSERT_EQ(rumbel_post_receive(&uk(), &receive), RUMBEL_SUCCESS);
    }
    WriteCqe(slot, 0, Context(), 0, kValid | 1ull << 55 | 0x12ull << 16 | 0x3456ull);
    for (UINT64 id = 80; id < 83; ++id) {
        ASSERT_EQ(Poll(&info), RUMBEL_SUCCESS) << id;
        EXPECT_EQ(info.wr_id, id);
        EXPECT_EQ(info.comp_status, RUMBEL_COMPL_STATUS_FLUSHED);
        EXPECT_EQ(info.major_err, 0x12);
        EXPECT_EQ(info.minor_err, 0x56);
        EXPECT_EQ(cq.cq_uk.cq_ring.head, id < 82 ? slot : slot + 1);
    }
    ++slot;

    // A flushed send skips the filler before the next real entry and stops
    // at the head.
    MakeQp();
    ASSERT_EQ(rumbel_nop(&uk(), 1, FALSE, FALSE), RUMBEL_SUCCESS);
    ASSERT_EQ(rumbel_nop(&uk(), 2, FALSE, FALSE), RUMBEL_SUCCESS);
    send = Send(0x4444, sges, 2);
    ASSERT_EQ(rumbel_send(&uk(), &send, 0, FALSE), RUMBEL_SUCCESS);
    uk().sq_ring.tail = 3;
    WriteCqe(slot, 0, Context(), 0, kValid | 1ull << 55 | 1ull << 62);
    ASSERT_EQ(Poll(&info), RUMBEL_SUCCESS);
    EXPECT_EQ(info.wr_id, 0x4444u);
    EXPECT_EQ(info.op_type, 3);
    EXPECT_EQ(uk().sq_ring.tail, uk().sq_ring.head);
    EXPECT_EQ(cq.cq_uk.cq_ring.head, slot + 1);

    // The last slot wraps the head and flips the polarity.
    cq.cq_uk.cq_ring.head = cq.cq_uk.cq_ring.tail = 31;
    WriteCqe(31, 0, Context(), 0, kValid | 1ull << 62 | 1ull << 32);
    sq_ids[1] = 0x31;
    ASSERT_EQ(Poll(&info), RUMBEL_SUCCESS);
    EXPECT_EQ(cq.cq_uk.cq_ring.head, 0u);
    EXPECT_EQ(cq.cq_uk.polarity, 0);
    EXPECT_EQ(Poll(&info), RUMBEL_ERR_QUEUE_EMPTY); // slot 0 still carries the old valid bit
    WriteCqe(0, 0, Context(), 0, 1ull << 62 | 1ull << 32);
    EXPECT_EQ(Poll(&info), RUMBEL_SUCCESS);
    EXPECT_EQ(info.wr_id, 0x31u);
}

TEST_F(WorkEntryTest, FlushedCompletionsOnRingsWithNothingOutstandingAreRefused) {
    rumbel_cq_poll_info info{};
    for (UINT64& id : sq_ids)
        id = 0xDEAD;
    for (UINT64& id : rq_ids)
        id = 0xDEAD;
    // Send side, then receive side: refused and consumed, the tails stay at
    // the heads and no stale id is reported.
    WriteCqe(0, 0, Context(), 0, kValid | 1ull << 55 | 1ull << 62);
    EXPECT_EQ(Poll(&info), RUMBEL_ERR_BAD_IWARP_CQE);
    EXPECT_EQ(info.wr_id, 0u);
    EXPECT_EQ(uk().sq_ring.tail, uk().sq_ring.head);
    EXPECT_EQ(cq.cq_uk.cq_ring.head, 1u);
    WriteCqe(1, 0, Context(), 0, kValid | 1ull << 55);
    EXPECT_EQ(Poll(&info), RUMBEL_ERR_BAD_IWARP_CQE);
    EXPECT_EQ(info.wr_id, 0u);
    EXPECT_EQ(uk().rq_ring.tail, uk().rq_ring.head);
    EXPECT_EQ(cq.cq_uk.cq_ring.head, 2u);

    // One receive outstanding: one flushed report, and the entry is consumed.
    rumbel_post_rq_info receive{0x90, sges, 1};
    ASSERT_EQ(rumbel_post_receive(&uk(), &receive), RUMBEL_SUCCESS);
    WriteCqe(2, 0, Context(), 0, kValid | 1ull << 55);
    ASSERT_EQ(Poll(&info), RUMBEL_SUCCESS);
    EXPECT_EQ(info.wr_id, 0x90u);
    EXPECT_EQ(uk().rq_ring.tail, uk().rq_ring.head);
    EXPECT_EQ(cq.cq_uk.cq_ring.head, 3u);
    EXPECT_EQ(Poll(&info), RUMBEL_ERR_QUEUE_EMPTY);
}

TEST_F(WorkEntryTest, ModulePostsAndPollUseTheSetAndCheckTheDomain) {
    HUX_PE_IWARP_RESOURCES_INFO set{};
    std::memcpy(&set.QueuePair, &qp, sizeof(qp));
    rumbel_dev_forget_qp(dev.get(), &qp);
    ASSERT_TRUE(rumbel_dev_track_qp(dev.get(), &set.QueuePair));
    std::memcpy(&set.CompletionQueue, &cq, sizeof(cq));
    set.ProtectionDomain.pd_id = 1;
    rumbel_sc_pd other{};
    other.pd_id = 2;
    HUX_PE_MEMORY_REGION_WITH_STAG region{};
    region.VirtualAddress = sq.va;
    region.Size = 1024;
    region.STagId = 4;
    region.ProtectionDomain = &set.ProtectionDomain;

    ASSERT_EQ(_HuxZantorPostWorkRequestToIwarpReceiveQueue(&region, &set, 0x501), 0u);
    EXPECT_EQ(Get(rq.va, 8), 1024u | 0x400ull << 32); // the tag's index in bits 8-31
    ASSERT_EQ(_HuxZantorPostWorkRequestToIwarpSendQueue(&region, &set, 0x502), 0u);
    EXPECT_EQ(Get(sq.va, 32 + 8), 1024u | 0x400ull << 32);
    EXPECT_EQ(set.QueuePair.qp_uk.sq_wrid_array[1], 0x502u);

    // Another domain's region is refused with nothing posted.
    region.ProtectionDomain = &other;
    const UINT32 head = set.QueuePair.qp_uk.sq_ring.head;
    EXPECT_EQ(_HuxZantorPostWorkRequestToIwarpSendQueue(&region, &set, 0x503), 0xC86A1007u);
    EXPECT_EQ(set.QueuePair.qp_uk.sq_ring.head, head);
    EXPECT_EQ(_HuxZantorPostWorkRequestToIwarpSendQueue(nullptr, &set, 0), 1u);
    region.ProtectionDomain = nullptr;
    EXPECT_EQ(_HuxZantorPostWorkRequestToIwarpSendQueue(&region, &set, 0), 0xC86A0005u);
    // A builder's refusal is the caller's to hear of.
    region.ProtectionDomain = &set.ProtectionDomain;
    set.QueuePair.qp_uk.max_rq_frag_cnt = 0;
    EXPECT_EQ(_HuxZantorPostWorkRequestToIwarpReceiveQueue(&region, &set, 0x504), 0xC86A8001u);

    // Nothing completed: 0xC86A8001 and nothing changes; then the send.
    rumbel_cq_poll_info info{};
    EXPECT_EQ(_HuxZantorGetWorkQueueCompletion(&set, &info), 0xC86A8001u);
    EXPECT_EQ(set.CompletionQueue.cq_uk.cq_ring.head, 0u);
    const UINT64 context = static_cast<UINT64>(reinterpret_cast<uintptr_t>(&set.QueuePair));
    WriteCqe(0, 0, context, 0, kValid | 1ull << 62 | 3ull << 56 | 1ull << 32);
    ASSERT_EQ(_HuxZantorGetWorkQueueCompletion(&set, &info), 0u);
    EXPECT_EQ(info.wr_id, 0x502u);
    EXPECT_EQ(_HuxZantorGetWorkQueueCompletion(nullptr, &info), 1u);
    rumbel_dev_forget_qp(dev.get(), &set.QueuePair);
}

} // namespace work_entries_test
