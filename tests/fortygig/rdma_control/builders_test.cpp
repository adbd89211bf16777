// Every control command the engine's builders write, byte for byte as the
// protocol-engine stand-in read it from the ring: one table of cases in
// order on one control queue pair (the queue-pair and completion-queue
// cases act on records the earlier cases set up), with the refusals that
// come before an entry is taken. Then the send-ring entries the control
// path writes on a queue pair: fast registration and the connection-setup
// entries.
#include <functional>

#include "rdma_fixture.h"

namespace builders_test {
namespace {

using rdma_test::Qwords;

// The address bytes 1 to 6 as one number, first byte highest. Cases hand the builders the array
// {1, 2, 3, 4, 5, 6} and expect this value in the entry, so a builder that packed the bytes in the
// other order would fail.
constexpr UINT64 kMac = 0x010203040506ull;
constexpr UINT64 B(unsigned bit) { return 1ull << bit; }
// The opcode sits in qword 3 from bit 32 up. Below it lie ids and indexes, from bit 42 up the
// flags, and bit 63 is the valid bit: Op(0x24) is 0x24'0000'0000.
constexpr UINT64 Op(UINT64 opcode) { return opcode << 32; }

// Holds one protection domain, one queue pair and one completion queue, set up as host records
// before each test. SetUp does not create them on the engine; the tests do that with create
// commands. The records carry state from one command to the next, such as the flushed marks and
// the resized completion queue, so the order of commands within a test matters.
class BuildersTest : public rdma_test::RdmaTest {
  protected:
    // The control queue pair must run before any builder can take an entry, so it is started
    // first. A failed ASSERT in here makes the test framework skip the test body, so no test works
    // on half-built records.
    void SetUp() override {
        RdmaTest::SetUp();
        StartCqp(128);
        // Bounds the page-list indexes: with 100 entries, 0 to 99 are usable. The case that
        // registers a region at index 100 relies on this number to be refused.
        objects[RUMBEL_HMC_IW_PBLE].cnt = 100;
        rumbel_sc_pd_init(dev.get(), &pd, 3);
        // A queue pair: 8 send and 8 receive entries of one fragment.
        sq = Dma(8 * 32);
        // Entries are 32 bytes, so eight of them take 256 bytes for each ring.
        rq = Dma(8 * 32);
        qp_shadow = Dma(64, 64);
        qp_ctx = Dma(256, 256);
        rumbel_qp_init_info info{};
        info.qp_uk_init_info.sq = static_cast<rumbel_qp_quanta*>(sq.va);
        info.qp_uk_init_info.rq = static_cast<rumbel_qp_quanta*>(rq.va);
        info.qp_uk_init_info.shadow_area = static_cast<UINT64*>(qp_shadow.va);
        info.qp_uk_init_info.sq_wrid_array = wrids.data();
        // One array serves both rings: elements 0 to 7 belong to the send ring, 8 to 15 to the
        // receive ring. The array has to grow if either size does.
        info.qp_uk_init_info.rq_wrid_array = wrids.data() + 8;
        // Shows up as 0x1234 in the low bits of qword 3 of the queue-pair commands, and is the
        // value the send doorbell writes.
        info.qp_uk_init_info.qp_id = 0x1234;
        info.qp_uk_init_info.sq_size = 8;
        info.qp_uk_init_info.rq_size = 8;
        info.qp_uk_init_info.max_sq_frag_cnt = 1;
        info.qp_uk_init_info.max_rq_frag_cnt = 1;
        info.pd = &pd;
        info.host_ctx = static_cast<UINT64*>(qp_ctx.va);
        info.host_ctx_pa = qp_ctx.pa;
        info.shadow_area_pa = qp_shadow.pa;
        info.sq_pa = sq.pa;
        info.rq_pa = rq.pa;
        ASSERT_EQ(rumbel_sc_qp_init(&qp, &info), RUMBEL_SUCCESS);
        // A completion queue on CEQ 3.
        cq_ring = Dma(16 * 32);
        cq_shadow = Dma(64, 64);
        rumbel_cq_init_info cq_info{};
        cq_info.dev = dev.get();
        cq_info.cq_base_pa = cq_ring.pa;
        cq_info.shadow_area_pa = cq_shadow.pa;
        cq_info.ceq_id = 3;
        cq_info.ceq_id_valid = TRUE;
        cq_info.ceqe_mask = TRUE;
        // Has bit 18 set on purpose. The create command is expected to carry 5, so the field keeps
        // fewer than 19 bits: 0x40005 without bit 18 is 5.
        cq_info.shadow_read_threshold = 0x40005;
        cq_info.tph_en = TRUE;
        cq_info.tph_val = 0xAB;
        cq_info.cq_uk_init_info.cq_base = static_cast<rumbel_cqe*>(cq_ring.va);
        cq_info.cq_uk_init_info.shadow_area = static_cast<UINT64*>(cq_shadow.va);
        cq_info.cq_uk_init_info.cq_size = 16;
        cq_info.cq_uk_init_info.cq_id = 9;
        ASSERT_EQ(rumbel_sc_cq_init(&cq, &cq_info), RUMBEL_SUCCESS);
    }

    // One row of the table. The build closure runs when Run reaches the row and so sees what
    // earlier rows did to the records, while the expected qwords are computed when the table is
    // built. Qwords left off the end of a list are zero and are compared as well.
    struct Case {
        const char* name;
        std::function<rumbel_status_code()> build;
        rumbel_status_code status;
        Qwords expect; // qword 3 without the valid bit
    };

    // Each case builds and posts its command; a refusal takes no entry.
    void Run(const std::vector<Case>& cases) {
        // A fatal assertion returns from this helper, so the remaining cases, which may lean on
        // the failed one, are not run. The checks that follow the call in the test still execute.
        for (const Case& c : cases) {
            const size_t before = engine().executed().size();
            // Taken before the build, because a successful command moves the head. It then names
            // the slot the entry must have used, and for a refusal the place the head must still
            // be at.
            const UINT32 head = cqp.sq_ring.head;
            ASSERT_EQ(c.build(), c.status) << c.name;
            if (c.status != RUMBEL_SUCCESS) {
                EXPECT_EQ(cqp.sq_ring.head, head) << c.name;
                EXPECT_EQ(engine().executed().size(), before) << c.name;
                continue;
            }
            ASSERT_EQ(engine().executed().size(), before + 1) << c.name;
            const sim::FortygigProtocolEngine::Entry& entry = engine().executed().back();
            EXPECT_EQ(entry.index, head) << c.name;
            Qwords expect = c.expect;
            // The valid bit follows the polarity of the current lap of the ring, not the command.
            // Adding it here keeps the table independent of which slot a case lands in. The
            // polarity is read after the build, which may have wrapped the ring.
            expect[3] |= cqp.polarity != 0 ? B(63) : 0;
            for (unsigned i = 0; i < 8; ++i)
                EXPECT_EQ(entry.qword[i], expect[i]) << c.name << " qword " << i;
            // The engine completed it; the host retires it by the tail
            // (a command that waited on the tail has done so).
            if (cqp.sq_ring.tail == head) {
                EXPECT_EQ(rumbel_cqp_poll_registers(&cqp, head, 1), RUMBEL_SUCCESS) << c.name;
            }
        }
    }

    rumbel_sc_pd pd{};
    rumbel_sc_qp qp{};
    rumbel_sc_cq cq{};
    std::array<UINT64, 16> wrids{};
    zantor_dma_mem sq{}, rq{}, qp_shadow{}, qp_ctx{}, cq_ring{}, cq_shadow{};
};

TEST_F(BuildersTest, EveryControlCommandIsWrittenAsTheEngineReadsIt) {
    // Physical addresses of the context and the shadow area. The queue-pair create, modify and
    // destroy entries carry them in qwords 2 and 5.
    const UINT64 ctx = qp_ctx.pa, qsh = qp_shadow.pa;
    zantor_dma_mem upload = Dma(256);
    zantor_dma_mem pble_page = Dma(4096);
    zantor_dma_mem ceq_memory = Dma(64);
    // Gives the VA-based region some address to name; the test compares the pointer word and never
    // reads through it.
    int fake_va = 0;
    void* const va = &fake_va;
    rumbel_sc_ceq vm_ceq{};
    rumbel_ceq_init_info ceq_info{};
    ceq_info.ceqe_pa = ceq_memory.pa;
    ceq_info.dev = dev.get();
    ceq_info.ceqe_base = static_cast<UINT64*>(ceq_memory.va);
    ceq_info.elem_cnt = 8;
    ceq_info.ceq_id = 5;
    // With a virtual map the create entry carries the first page-list index, 9, in qword 6 and
    // leaves qword 4, the ring address, at zero, although ceqe_pa is filled in above.
    ceq_info.virtual_map = TRUE;
    ceq_info.pbl_chunk_size = 2;
    ceq_info.first_pm_pbl_idx = 9;
    ceq_info.tph_en = TRUE;
    ceq_info.tph_val = 0x7E;
    ASSERT_EQ(rumbel_sc_ceq_init(&vm_ceq, &ceq_info), RUMBEL_SUCCESS);
    rumbel_sc_aeq async{};
    rumbel_aeq_init_info aeq_info{};
    // Shares the completion event queue's buffer. This queue is contiguous, so its create entry
    // has the address in qword 4; the destroy entry leaves it out.
    aeq_info.aeq_elem_pa = ceq_memory.pa;
    aeq_info.dev = dev.get();
    aeq_info.aeqe_base = static_cast<UINT32*>(ceq_memory.va);
    aeq_info.elem_cnt = 4;
    ASSERT_EQ(rumbel_sc_aeq_init(&async, &aeq_info), RUMBEL_SUCCESS);

    rumbel_update_sds_info sds{};
    sds.hmc_fn_id = 0x2A;
    // Gives each descriptor its own pair of words, so a swapped or skipped one is noticed. Entry 0
    // has 0x80008000 and 0x1803, entry 3 has 0x80008003 and 0x4803.
    for (UINT32 i = 0; i < RUMBEL_MAX_SD_ENTRIES; ++i)
        sds.entry[i] = {0x80008000u | i, 0x1000ull * (i + 1) | 0x803u};
    // Makes the build closure for a number of descriptors. All closures share one sds by
    // reference, so the count is copied into the closure and stored when the case runs, not when
    // the table is built.
    auto sd_update = [this, &sds](UINT32 count) {
        return [this, &sds, count] {
            sds.cnt = count;
            return rumbel_update_pe_sds(dev.get(), &sds, 0);
        };
    };
    // Expected words of a segment-descriptor update. The first descriptor fills qwords 0 and 1,
    // the second 4 and 5, the third 6 and 7; qwords 4 and 6 need a valid bit of their own, while
    // the first is covered by qword 3. Further descriptors are counted in the low bits of qword 3,
    // so four descriptors give 1 there, with the buffer's address joined to the function id in
    // qword 2.
    auto sd_words = [](UINT32 count, UINT64 word2, UINT64 in_buffer) {
        Qwords q{};
        q[2] = word2;
        if (count >= 1)
            q[0] = 0x80008000u, q[1] = 0x1803u;
        if (count >= 2)
            q[4] = 0x80008001u | B(63), q[5] = 0x2803u;
        if (count >= 3)
            q[6] = 0x80008002u | B(63), q[7] = 0x3803u;
        q[3] = in_buffer | Op(0x1F);
        return q;
    };

    // The order is part of the test: flushes, resizes and STags build on earlier rows. Values that
    // a case changes on a record do not reach an expected list that was already computed, which is
    // why the completion queue's later size, 64, and CEQ, 0x45, are written out as numbers.
    const std::vector<Case> cases = {
        {"NOP", [&] { return rumbel_sc_cqp_nop(&cqp, 1, TRUE); }, RUMBEL_SUCCESS, {0, 0, 0, Op(0x24)}},
        // Queue pairs.
        {"QP create",
         [&] {
             // The leading 1 is the next state and lands at bit 60; the five TRUE values and the
             // queue pair's own settings make the single-bit flags.
             rumbel_create_qp_info info{1, TRUE, TRUE, TRUE, TRUE, TRUE};
             return rumbel_sc_qp_create(&qp, &info, 2, TRUE);
         },
         RUMBEL_SUCCESS,
         {0, 0, ctx, 0x1234 | Op(0) | B(42) | B(43) | B(47) | B(48) | B(53) | B(59) | 1ull << 60, 0, qsh}},
        {"QP create, id 0",
         [&] {
             // Id 0 is refused. The record is shared with the later cases, so the real id goes
             // back before the closure returns, whatever the status.
             qp.qp_uk.qp_id = 0;
             rumbel_create_qp_info info{};
             const rumbel_status_code status = rumbel_sc_qp_create(&qp, &info, 0, TRUE);
             qp.qp_uk.qp_id = 0x1234;
             return status;
         },
         RUMBEL_ERR_INVALID_QP_ID,
         {}},
        {"QP create, id 0x40000",
         [&] {
             // 0x40000 is the first number that needs 19 bits. It is refused here rather than cut
             // down, which would turn it into id 0.
             qp.qp_uk.qp_id = 0x40000;
             rumbel_create_qp_info info{};
             const rumbel_status_code status = rumbel_sc_qp_create(&qp, &info, 0, TRUE);
             qp.qp_uk.qp_id = 0x1234;
             return status;
         },
         RUMBEL_ERR_INVALID_QP_ID,
         {}},
        {"QP modify to terminate",
         [&] {
             // State 5 is where the two dont_send flags count: they add bits to qword 3 here,
             // unlike in the next case. The new MSS goes to bit 32 of qword 1 and the terminate
             // length to bit 48.
             rumbel_modify_qp_info info{};
             info.new_mss = 0x5AA;
             info.termlen = 3;
             info.next_iwarp_state = 5;
             info.cached_var_valid = info.force_loopback = info.mss_change = TRUE;
             info.remove_hash_idx = info.reset_tcp_conn = TRUE;
             info.dont_send_term = info.dont_send_fin = TRUE;
             return rumbel_sc_qp_modify(&qp, &info, 3, TRUE);
         },
         RUMBEL_SUCCESS,
         {0, 0x5AAull << 32 | 3ull << 48, ctx,
          0x1234 | Op(1) | B(44) | B(46) | B(48) | B(52) | B(55) | B(56) | B(57) | B(58) | 5ull << 60, 0, qsh}},
        {"QP modify to another state",
         [&] {
             // Asks for the same two dont_send flags with state 2. The expected entry has just the
             // state and bit 48, so the builder drops them outside the terminate state.
             rumbel_modify_qp_info info{};
             info.next_iwarp_state = 2;
             info.dont_send_term = info.dont_send_fin = TRUE;
             return rumbel_sc_qp_modify(&qp, &info, 3, TRUE);
         },
         RUMBEL_SUCCESS,
         {0, 0, ctx, 0x1234 | Op(1) | B(48) | 2ull << 60, 0, qsh}},
        {"QP upload",
         [&] {
             // The id has bit 18 set, and the entry carries 0x1234: this builder masks the id to
             // its field where create refuses one that is too large.
             rumbel_upload_context_info info{upload.pa, TRUE, TRUE, 0x41234, 5};
             return rumbel_sc_qp_upload_context(dev.get(), &info, 4, TRUE);
         },
         RUMBEL_SUCCESS,
         {0, 0, upload.pa, 0x1234 | Op(0x13) | 5ull << 48 | B(61) | B(62)}},
        {"QP flush, SQ with codes and an event",
         [&] {
             // Flushes the send queue alone, so its codes 0x11 and 0x22 are written and the
             // receive queue's 0x33 and 0x44 are not. It also marks the send queue flushed on the
             // record, which the next case depends on.
             rumbel_qp_flush_info info{0x11, 0x22, 0x33, 0x44, 0x333, 4, TRUE, FALSE, TRUE, TRUE};
             return rumbel_sc_qp_flush_wqes(&qp, &info, 5, TRUE);
         },
         RUMBEL_SUCCESS,
         {0, 0x333 | 4ull << 16, 0x11ull << 32 | 0x22ull << 48, 0x1234 | Op(0x22) | B(59) | B(60) | B(61)}},
        {"QP flush of both on a flushed SQ: the RQ alone",
         [&] {
             // Asks for both queues, but the send queue was already flushed by the case before.
             // Its codes and bit 61 are therefore absent, and the entry has the receive queue's
             // 0x55 and 0x66 with bit 62.
             rumbel_qp_flush_info info{0x11, 0x22, 0x55, 0x66, 0, 0, TRUE, TRUE, TRUE, FALSE};
             return rumbel_sc_qp_flush_wqes(&qp, &info, 6, TRUE);
         },
         RUMBEL_SUCCESS,
         {0, 0, 0x55 | 0x66ull << 16, 0x1234 | Op(0x22) | B(60) | B(62)}},
        {"QP suspend", [&] { return rumbel_sc_suspend_qp(&cqp, &qp, 7); }, RUMBEL_SUCCESS,
         {0, 0, 0, 0x1234 | Op(0x29)}},
        {"QP resume", [&] { return rumbel_sc_resume_qp(&cqp, &qp, 8); }, RUMBEL_SUCCESS,
         {0, 0, 0x155, 0x1234 | Op(0x2A)}},
        {"QP destroy", [&] { return rumbel_sc_qp_destroy(&qp, 9, TRUE, TRUE, TRUE); }, RUMBEL_SUCCESS,
         {0, 0, ctx, 0x1234 | Op(2) | B(48) | B(54) | B(55), 0, qsh}},
        // Completion queues.
        {"CQ create",
         [&] { return rumbel_sc_cq_create(&cq, 10, TRUE, TRUE); },
         RUMBEL_SUCCESS,
         {16, rumbel_cq_context(&cq), 5, 9 | 3ull << 24 | Op(3) | B(46) | B(48) | B(49) | B(60), cq_ring.pa,
          cq_shadow.pa, 0, 0xAB}},
        {"CQ create, id 0x20000",
         [&] {
             // 0x20000 is the first number past 17 bits. The id is put back to 9 for the modify
             // and destroy cases.
             cq.cq_uk.cq_id = 0x20000;
             const rumbel_status_code status = rumbel_sc_cq_create(&cq, 0, TRUE, TRUE);
             cq.cq_uk.cq_id = 9;
             return status;
         },
         RUMBEL_ERR_INVALID_CQ_ID,
         {}},
        {"CQ create, CEQ 257",
         [&] {
             // Refused before an entry is taken; CEQ 3 is restored because the queue is still in
             // use below.
             cq.ceq_id = 257;
             const rumbel_status_code status = rumbel_sc_cq_create(&cq, 0, TRUE, TRUE);
             cq.ceq_id = 3;
             return status;
         },
         RUMBEL_ERR_INVALID_CEQ_ID,
         {}},
        {"CQ modify: resize onto page lists, another CEQ",
         [&] {
             // Moves the queue from a contiguous ring to page lists: qword 4 becomes zero and
             // index 5 goes to qword 6. The CEQ id is cut to seven bits, so 0xC5 is written as
             // 0x45. The record takes the new values over, and the destroy entry after this one
             // repeats 64, 0x45 and index 5.
             rumbel_modify_cq_info info{};
             info.cq_size = 64;
             info.cq_resize = TRUE;
             info.virtual_map = TRUE;
             info.pbl_chunk_size = 1;
             info.first_pm_pbl_idx = 5;
             info.ceq_change = TRUE;
             info.ceq_id = 0xC5;
             info.shadow_read_threshold = 0x10;
             return rumbel_sc_cq_modify(&cq, &info, 11, TRUE);
         },
         RUMBEL_SUCCESS,
         {64, rumbel_cq_context(&cq), 0x10, 9 | 0x45ull << 24 | Op(4) | B(43) | B(44) | B(47) | B(48) | B(49) | B(60),
          0, cq_shadow.pa, 5, 0xAB}},
        {"CQ destroy", [&] { return rumbel_sc_cq_destroy(&cq, 12, TRUE); }, RUMBEL_SUCCESS,
         {64, rumbel_cq_context(&cq), 0, 9 | 0x45ull << 24 | Op(5) | B(44) | B(47) | B(48) | B(49) | B(60), 0,
          cq_shadow.pa, 5, 0}},
        // Event queues.
        {"CEQ create on page lists", [&] { return rumbel_sc_ceq_create(&vm_ceq, 13, TRUE); }, RUMBEL_SUCCESS,
         {0, 0, 8, 5 | Op(0x16) | 2ull << 44 | B(47) | B(60), 0, 0, 9, 0x7E}},
        {"CEQ destroy", [&] { return rumbel_sc_ceq_destroy(&vm_ceq, 14, TRUE); }, RUMBEL_SUCCESS,
         {0, 0, 8, 5 | Op(0x18) | 2ull << 44 | B(47) | B(60), 0, 0, 9, 0}},
        {"AEQ create", [&] { return rumbel_sc_aeq_create(&async, 15, TRUE); }, RUMBEL_SUCCESS,
         {0, 0, 4, Op(0x19), ceq_memory.pa}},
        {"AEQ destroy", [&] { return rumbel_sc_aeq_destroy(&async, 16, TRUE); }, RUMBEL_SUCCESS,
         {0, 0, 4, Op(0x1B)}},
        // Steering tags.
        {"allocate a region STag",
         [&] {
             // Oversized values show the field widths. The length is cut to 46 bits, the domain id
             // 0xFFFF to 0x7FFF and the function index 0xFF to 0x3F, so none spills into a
             // neighbouring field.
             rumbel_allocate_stag_info info{0xFFFF'FFFF'FFFF'FFFFull, 2, 0x123456, 1, 0xFFFF, 0x1F, TRUE,
                                            TRUE,                     0xFF, TRUE};
             return rumbel_sc_alloc_stag(dev.get(), &info, 17, TRUE);
         },
         RUMBEL_SUCCESS,
         {0, 0x3FFF'FFFF'FFFFull | 0x7FFFull << 48, 0x123456ull << 8,
          Op(9) | B(43) | 2ull << 44 | B(46) | 0x1Full << 48 | B(53) | B(60) | B(61), 0, 0x3F}},
        {"allocate a window STag", [&] { return rumbel_sc_mw_alloc(dev.get(), 18, 0x654321, 0x12, TRUE); },
         RUMBEL_SUCCESS, {0, 0x12ull << 48, 0x654321ull << 8, Op(9)}},
        {"register a VA-based contiguous region, remote rights 0x4",
         [&] {
             // No chunk size means a contiguous region: the physical address goes to qword 4.
             // Index 0x22 and key 0x33 join to the STag 0x2233. Right 0x4 also sets bit 53, which
             // rights 0x3 in the next case do not.
             rumbel_reg_ns_stag_info info{};
             info.reg_addr_pa = 0xABC000;
             info.va = va;
             info.total_len = 0x10000;
             info.addr_type = RUMBEL_ADDR_TYPE_VA_BASED;
             info.stag_idx = 0x22;
             info.stag_key = 0x33;
             info.access_rights = 0x4;
             info.pd_id = 3;
             info.hmc_fcn_index = 0xAB;
             return rumbel_sc_mr_reg_non_shared(dev.get(), &info, 19, TRUE);
         },
         RUMBEL_SUCCESS,
         {rumbel_pointer_word(va), 0x10000 | 3ull << 48, 0x2233, Op(0xA) | B(43) | 0x4ull << 48 | B(53) | B(59),
          0xABC000, 0xAB, 0, 0}},
        {"register a zero-based paged region, rights 0x3",
         [&] {
             // Zero-based, so qword 0 holds the offset 0x80 in place of an address. With a chunk
             // size the region is described by page-list index 7 in qword 6, and reg_addr_pa is
             // left out of the entry.
             rumbel_reg_ns_stag_info info{};
             info.reg_addr_pa = 0xABC000;
             info.fbo = 0x80;
             info.total_len = 0x2000;
             info.chunk_size = 1;
             info.first_pm_pbl_index = 7;
             info.page_size = 1;
             info.stag_idx = 0x24;
             info.access_rights = 0x3;
             return rumbel_sc_mr_reg_non_shared(dev.get(), &info, 20, TRUE);
         },
         RUMBEL_SUCCESS,
         {0x80, 0x2000, 0x2400, Op(0xA) | B(43) | 1ull << 44 | B(46) | 0x3ull << 48, 0, 0, 7, 0}},
        {"register a region past the page-list count",
         [&] {
             // Index 100 equals the count set in SetUp and is the first one outside it.
             rumbel_reg_ns_stag_info info{};
             info.chunk_size = 1;
             info.first_pm_pbl_index = 100;
             return rumbel_sc_mr_reg_non_shared(dev.get(), &info, 0, TRUE);
         },
         RUMBEL_ERR_INVALID_PBLE_INDEX,
         {}},
        {"register a zero-based shared STag, rights 0x8",
         [&] {
             // A zero-based STag keeps the offset within the 4 KB page, so 0x12345FFF becomes
             // 0xFFF. The new STag index is 0x26; 0x22, the region registered above, goes to bit
             // 32 of qword 2, so that region must still exist at this point.
             rumbel_register_shared_stag info{reinterpret_cast<void*>(static_cast<uintptr_t>(0x12345FFF)),
                                              RUMBEL_ADDR_TYPE_ZERO_BASED, 0x26, 0x22, 0x8, 3, 0x44};
             return rumbel_sc_mr_reg_shared(dev.get(), &info, 21, TRUE);
         },
         RUMBEL_SUCCESS,
         {0xFFF, 3ull << 48, 0x44 | 0x26ull << 8 | 0x22ull << 32, Op(0xC) | B(43) | 0x8ull << 48 | B(53)}},
        {"query a STag", [&] { return rumbel_sc_query_stag(dev.get(), 22, 0x26, TRUE); }, RUMBEL_SUCCESS,
         {0, 0, 0x2600, Op(0xB)}},
        {"deallocate a window",
         [&] {
             // Takes back the window allocated above. Windows leave bit 43 clear; the region in
             // the next case sets it.
             rumbel_dealloc_stag_info info{0x654321, 0x12, FALSE, FALSE};
             return rumbel_sc_dealloc_stag(dev.get(), &info, 23, TRUE);
         },
         RUMBEL_SUCCESS,
         {0, 0x12ull << 48, 0x654321ull << 8, Op(0xD)}},
        {"deallocate a region",
         [&] {
             rumbel_dealloc_stag_info info{0x22, 3, TRUE, FALSE};
             return rumbel_sc_dealloc_stag(dev.get(), &info, 24, TRUE);
         },
         RUMBEL_SUCCESS,
         {0, 3ull << 48, 0x2200, Op(0xD) | B(43)}},
        // Tables.
        {"ARP add 4095",
         [&] {
             // 4095 is the highest index accepted; the cases around it check the same limit for
             // add, query and delete.
             rumbel_add_arp_cache_entry_info info{{1, 2, 3, 4, 5, 6}, 0x12345678, 4095, TRUE};
             return rumbel_sc_add_arp_cache_entry(&cqp, &info, 25, TRUE);
         },
         RUMBEL_SUCCESS,
         {0, 0x12345678, kMac, 4095 | Op(0xF) | B(42) | B(43)}},
        {"ARP add 4096",
         [&] {
             rumbel_add_arp_cache_entry_info info{{1, 2, 3, 4, 5, 6}, 0, 4096, FALSE};
             return rumbel_sc_add_arp_cache_entry(&cqp, &info, 0, TRUE);
         },
         RUMBEL_ERR_INVALID_ARP_INDEX,
         {}},
        {"ARP query 4095", [&] { return rumbel_sc_query_arp_cache_entry(&cqp, 26, 4095, TRUE); }, RUMBEL_SUCCESS,
         {0, 0, 0, 4095 | Op(0xF) | B(44)}},
        {"ARP query 4096", [&] { return rumbel_sc_query_arp_cache_entry(&cqp, 0, 4096, TRUE); },
         RUMBEL_ERR_INVALID_ARP_INDEX, {}},
        {"ARP delete 4095", [&] { return rumbel_sc_del_arp_cache_entry(&cqp, 27, 4095, TRUE); }, RUMBEL_SUCCESS,
         {0, 0, 0, 4095 | Op(0xF)}},
        {"ARP delete 4096", [&] { return rumbel_sc_del_arp_cache_entry(&cqp, 0, 4096, TRUE); },
         RUMBEL_ERR_INVALID_ARP_INDEX, {}},
        {"APBVT add",
         [&] {
             rumbel_apbvt_info info{0xBEEF, TRUE};
             return rumbel_sc_manage_apbvt_entry(&cqp, &info, 28, TRUE);
         },
         RUMBEL_SUCCESS,
         {0, 0, 0xBEEF, Op(0x23) | B(62)}},
        {"quad hash: IPv4 established with a VLAN",
         [&] {
             // For IPv4 one word of each address is used: source in qword 4, destination in qword
             // 6. The handle 0x3FF given here is not what is written: qword 2 has 0x155, the same
             // value as in the queue pair's resume entry.
             rumbel_qhash_table_info info{};
             info.manage = RUMBEL_QHASH_MANAGE_TYPE_ADD;
             info.entry_type = RUMBEL_QHASH_TYPE_TCP_ESTABLISHED;
             info.vlan_valid = info.ipv4_valid = TRUE;
             info.mac_addr[0] = 1, info.mac_addr[1] = 2, info.mac_addr[2] = 3;
             info.mac_addr[3] = 4, info.mac_addr[4] = 5, info.mac_addr[5] = 6;
             info.vlan_id = 0x123;
             info.qs_handle = 0x3FF;
             info.qp_num = 0x3FFFF;
             info.dest_ip[0] = 0xC0A80001;
             info.src_ip[0] = 0xC0A80002;
             info.dest_port = 0x1111;
             info.src_port = 0x2222;
             return rumbel_sc_manage_qhash_table_entry(&cqp, &info, 29, TRUE);
         },
         RUMBEL_SUCCESS,
         {kMac, 0x1111 | 0x2222ull << 16 | 0x3FFFFull << 32, 0x155 | 0x123ull << 32,
          Op(0x25) | 1ull << 42 | B(59) | B(60) | 1ull << 61, 0xC0A80002, 0, 0xC0A80001, 0}},
        {"quad hash: IPv6 SYN",
         [&] {
             // A SYN entry matches on the destination alone, so the source address and port filled
             // in here are expected to be missing. The VLAN id is left out too, since vlan_valid
             // is not set. The destination runs from word 0 in the high half of qword 7 to word 3
             // in the low half of qword 6.
             rumbel_qhash_table_info info{};
             info.manage = RUMBEL_QHASH_MANAGE_TYPE_MODIFY;
             info.entry_type = RUMBEL_QHASH_TYPE_TCP_SYN;
             info.vlan_id = 0x123;
             info.qp_num = 7;
             info.dest_ip[0] = 0xA, info.dest_ip[1] = 0xB, info.dest_ip[2] = 0xC, info.dest_ip[3] = 0xD;
             info.src_ip[0] = 0xE;
             info.dest_port = 0x1111;
             info.src_port = 0x2222;
             return rumbel_sc_manage_qhash_table_entry(&cqp, &info, 30, TRUE);
         },
         RUMBEL_SUCCESS,
         {0, 0x1111 | 7ull << 32, 0x155, Op(0x25) | 2ull << 42 | 2ull << 61, 0, 0, 0xCull << 32 | 0xD,
          0xAull << 32 | 0xB}},
        {"allocate a local MAC/IP entry",
         [&] { return rumbel_sc_alloc_local_mac_ipaddr_entry(&cqp, 31, TRUE); },
         RUMBEL_SUCCESS,
         {0, 0, 0, Op(0x14)}},
        {"set a local MAC/IP entry",
         [&] {
             // Index 0x45 has bit 6 set and is written as 5, which is the entry the next case
             // frees.
             rumbel_local_mac_ipaddr_entry_info info{{1, 2, 3, 4, 5, 6}, 0x45};
             return rumbel_sc_add_local_mac_ipaddr_entry(&cqp, &info, 32, TRUE);
         },
         RUMBEL_SUCCESS,
         {0, 0, 0, 5 | Op(0xE), kMac}},
        {"free a local MAC/IP entry", [&] { return rumbel_sc_del_local_mac_ipaddr_entry(&cqp, 33, 5, 1, TRUE); },
         RUMBEL_SUCCESS, {0, 0, 0, 5 | Op(0xE) | B(61) | B(62)}},
        {"push page 4095",
         [&] {
             // The range check accepts 4095, and the entry carries its low ten bits, 0x3FF.
             rumbel_cqp_manage_push_page_info info{4095, 0x7777, 1};
             return rumbel_sc_manage_push_page(&cqp, &info, 34, TRUE);
         },
         RUMBEL_SUCCESS,
         {0, 0, 0x7777, 0x3FF | Op(0x11) | B(62)}},
        {"push page 4096",
         [&] {
             rumbel_cqp_manage_push_page_info info{4096, 0, 0};
             return rumbel_sc_manage_push_page(&cqp, &info, 0, TRUE);
         },
         RUMBEL_ERR_INVALID_PUSH_PAGE_INDEX,
         {}},
        {"PM function table, VF 126",
         [&] { return rumbel_sc_manage_hmc_pm_func_table(&cqp, 35, 126, TRUE, TRUE); },
         RUMBEL_SUCCESS,
         {0, 0, 0, 126 | Op(0x15) | B(62)}},
        {"PM function table, VF 127", [&] { return rumbel_sc_manage_hmc_pm_func_table(&cqp, 0, 127, FALSE, TRUE); },
         RUMBEL_ERR_INVALID_VF_ID, {}},
        {"VF page-list backing",
         [&] {
             // The low three bits set on the address must not reach the entry: qword 4 is expected
             // to hold the plain buffer address.
             rumbel_manage_vf_pble_info info{0xABC, 0x1FF, 0x3FF, 1, pble_page.pa | 0x7};
             return rumbel_manage_vf_pble_bp(&cqp, &info, 36, TRUE);
         },
         RUMBEL_SUCCESS,
         {0, 0, 0x3FF | 0x1FFull << 16 | 0xABCull << 32, Op(0x10) | B(62), pble_page.pa}},
        // Segment descriptors: three in the entry, the rest in the SD buffer.
        {"0 SDs", sd_update(0), RUMBEL_SUCCESS, sd_words(0, 0x2A, 0)},
        {"1 SD", sd_update(1), RUMBEL_SUCCESS, sd_words(1, 0x2A, 0)},
        {"2 SDs", sd_update(2), RUMBEL_SUCCESS, sd_words(2, 0x2A, 0)},
        {"3 SDs", sd_update(3), RUMBEL_SUCCESS, sd_words(3, 0x2A, 0)},
        {"4 SDs", sd_update(4), RUMBEL_SUCCESS, sd_words(4, 0x2A | cqp.sdbuf.pa, 1)},
        {"12 SDs", sd_update(12), RUMBEL_ERR_INVALID_SIZE, {}},
        // Object memory.
        {"query FPM values",
         [&] { return rumbel_sc_query_fpm_values(&cqp, 37, 0xAB, &query, TRUE, 3); },
         RUMBEL_SUCCESS,
         {0, 0, 0xAB, Op(0x20), query.pa}},
        {"commit FPM values",
         [&] { return rumbel_sc_commit_fpm_values(&cqp, 38, 0xAB, &commit, TRUE, 3); },
         RUMBEL_SUCCESS,
         {0, 0, 0xAB, Op(0x21), commit.pa}},
        {"static HMC pages", [&] { return rumbel_sc_STATIC_hmc_pages_allocated(&cqp, 39, 0xFF, TRUE, TRUE); },
         RUMBEL_SUCCESS, {0, 0, 0x3F, Op(0x2B)}},
        {"HMC resource profile",
         [&] { return rumbel_sc_set_hmc_resource_profile(&cqp, 40, 0xFF, 0xFF, TRUE, TRUE); },
         RUMBEL_SUCCESS,
         {0, 0, 0x7 | 0x3Full << 32, Op(0x2D)}},
    };
    Run(cases);
    // The engine kept what the commands told it.
    EXPECT_TRUE(engine().queue_pairs().empty());
    EXPECT_EQ(Get(upload.va, 0), Get(qp_ctx.va, 0));
    EXPECT_EQ(engine().arp_entries().size(), 0u);
    EXPECT_EQ(engine().apbvt_ports(), (std::set<uint16_t>{0xBEEF}));
    // Five STags were made and two given back (window 0x654321 and region 0x22), which leaves
    // 0x123456, 0x24 and 0x26.
    ASSERT_EQ(engine().stags().size(), 3u);
    EXPECT_EQ(engine().stags().at(0x24).rights, 0x3);
    EXPECT_EQ(engine().stags().at(0x26).key, 0x44);
    // The established entry and the SYN entry; the second counts although it was sent as a modify.
    EXPECT_EQ(engine().quad_hash().size(), 2u);
    EXPECT_TRUE(engine().local_addresses().empty());
    // Counting back one completion for each accepted case, the fifteenth from the end is the local
    // MAC/IP allocation, whose return value is the index it was given. Adding or removing an
    // accepted case after it shifts this number.
    EXPECT_EQ(engine().completions()[engine().completions().size() - 15].op_ret_val, 0u);
    // The fourth descriptor went to the SD buffer.
    EXPECT_EQ(Get(cqp.sdbuf.va, 0), 0x80008003u);
    // Descriptor 3 has the data word 0x1000 x 4 | 0x803. It is still in the buffer because the
    // refused update of twelve came later and did not overwrite it.
    EXPECT_EQ(Get(cqp.sdbuf.va, 8), 0x4803u);
    // The labels' table: the engine read every entry with the right valid bit.
    EXPECT_EQ(board().counters().pe_protocol_faults, 0u);
    EXPECT_EQ(board().counters().pe_error_completions, 0u);
}

// A flush refused for a full control ring marks neither queue flushed:
// asked again once the ring has room it sends the command for both, and a
// flush after that finds nothing left to flush.
TEST_F(BuildersTest, AFlushRefusedForAFullRingIsSentWhenAskedAgain) {
    rumbel_create_qp_info create{};
    create.cq_num_valid = TRUE;
    ASSERT_EQ(rumbel_sc_qp_create(&qp, &create, 1, TRUE), RUMBEL_SUCCESS);
    // Fills the ring without ringing the doorbell, so the engine sees none of these entries until
    // the single post below. The loop ends at the first refusal, and the check after it makes sure
    // that a full ring was the reason.
    while (rumbel_sc_cqp_nop(&cqp, 2, FALSE) == RUMBEL_SUCCESS) {
    }
    ASSERT_TRUE(rumbel_ring_full(&cqp));
    ASSERT_EQ(rumbel_sc_cqp_post_sq(&cqp), RUMBEL_SUCCESS);
    // The engine has now executed the batch, but the host has not retired it, so the ring stays
    // full. Counting from here leaves the flush as the one thing that can raise the number.
    const size_t executed = engine().executed().size();

    rumbel_qp_flush_info info{};
    info.sq = info.rq = TRUE;
    EXPECT_EQ(rumbel_sc_qp_flush_wqes(&qp, &info, 3, TRUE), RUMBEL_ERR_RING_FULL);
    // The marks may be set only once an entry has been obtained. Set earlier, they would make the
    // second request find nothing to do, and the flush would be lost.
    EXPECT_FALSE(qp.flush_sq);
    EXPECT_FALSE(qp.flush_rq);
    EXPECT_EQ(engine().executed().size(), executed);

    // The oldest entry retired: room for one.
    ASSERT_EQ(rumbel_cqp_poll_registers(&cqp, cqp.sq_ring.tail, 1), RUMBEL_SUCCESS);
    EXPECT_EQ(rumbel_sc_qp_flush_wqes(&qp, &info, 4, TRUE), RUMBEL_SUCCESS);
    ASSERT_EQ(engine().executed().size(), executed + 1);
    // The valid bit is masked off because it depends on the lap of the ring. Without codes or an
    // event, just the two queue bits remain.
    EXPECT_EQ(LastExecuted().qword[3] & ~B(63), 0x1234 | Op(0x22) | B(61) | B(62));
    EXPECT_TRUE(qp.flush_sq);
    EXPECT_TRUE(qp.flush_rq);
    // Answers success without sending anything: both queues are marked, so the executed count
    // stays where it was.
    EXPECT_EQ(rumbel_sc_qp_flush_wqes(&qp, &info, 5, TRUE), RUMBEL_SUCCESS);
    EXPECT_EQ(engine().executed().size(), executed + 1);
}

TEST_F(BuildersTest, AQueuePairContextWritesOnlyThePartsItIsGiven) {
    // Fills all 256 bytes with a pattern, so that a qword the builder leaves alone can be told
    // from one it sets to zero.
    for (UINT32 word = 0; word < 32; ++word)
        Put(qp_ctx.va, word * 8, 0xEEEEEEEEEEEEEEEEull);
    qp.rcv_tph_en = qp.sq_tph_en = TRUE;
    rumbel_qp_host_ctx_info info{};
    info.qp_compl_ctx = 0x1122334455667788ull;
    info.send_cq_num = 0x1FFFF;
    // One bit wider than the 17-bit field, so both halves of qword 17 read 0x1FFFF. The push index
    // 0x7FF is likewise cut to 0x3FF.
    info.rcv_cq_num = 0x3FFFF;
    info.push_idx = 0x7FF;
    info.push_mode_en = TRUE;
    auto* context = static_cast<UINT64*>(qp_ctx.va);
    ASSERT_EQ(rumbel_sc_qp_setctx(&qp, context, &info), RUMBEL_SUCCESS);
    EXPECT_EQ(Get(context, 0), B(8) * 0 | B(28) | B(31) | 0x3FFull << 32 | B(47));
    EXPECT_EQ(Get(context, 8), sq.pa);
    EXPECT_EQ(Get(context, 16), rq.pa);
    EXPECT_EQ(Get(context, 24), 1ull << 8 | 1ull << 12);
    // Zero, not the pattern: this qword is written even without TCP or iWARP parts, which both put
    // fields into it in the second call.
    EXPECT_EQ(Get(context, 56), 0u);
    EXPECT_EQ(Get(context, 17 * 8), 0x1FFFFull | 0x1FFFFull << 32);
    EXPECT_EQ(Get(context, 21 * 8), 0x1122334455667788ull);
    EXPECT_EQ(Get(context, 22 * 8), 0x155ull << 16 | 0x7Aull << 32);
    // These qwords belong to the parts not given yet, or to none, and must keep the pattern.
    for (UINT32 word : {4u, 5u, 6u, 8u, 9u, 12u, 16u, 18u, 19u, 20u, 23u, 24u, 25u})
        EXPECT_EQ(Get(context, word * 8), 0xEEEEEEEEEEEEEEEEull) << word;

    rumbel_tcp_offload_info tcp{};
    tcp.ipv4 = tcp.time_stamp = TRUE;
    tcp.ttl = 64;
    tcp.src_port = 0x1111;
    tcp.dst_port = 0x2222;
    tcp.dest_ip_addr0 = 0xA, tcp.dest_ip_addr1 = 0xB, tcp.dest_ip_addr2 = 0xC, tcp.dest_ip_addr3 = 0xD;
    tcp.snd_mss = 1460;
    tcp.arp_idx = 0xFFF;
    tcp.tcp_state = 4;
    tcp.snd_wnd = 0x8000;
    tcp.local_ipaddr3 = 0xC0A80001;
    rumbelarp_offload_info iwarp{};
    iwarp.ddp_ver = 1;
    iwarp.rdmap_ver = 2;
    iwarp.pd_id = 0x7FFF;
    // Both marker offsets are cut to nine bits: 0x3FF becomes 0x1FF at bit 33 of qword 20, and
    // 0x201 becomes 1 at bit 48.
    iwarp.rcv_mark_offset = 0x3FF;
    iwarp.snd_mark_offset = 0x201;
    iwarp.rd_enable = TRUE;
    iwarp.last_byte_sent = 0x5A;
    info.tcp_info = &tcp;
    info.iwarp_info = &iwarp;
    // The pointers alone are not the request; these flags tell the builder that the parts are
    // present. The first call left them clear.
    info.tcp_info_valid = info.iwarp_info_valid = TRUE;
    ASSERT_EQ(rumbel_sc_qp_setctx(&qp, context, &info), RUMBEL_SUCCESS);
    EXPECT_EQ(Get(context, 0), 1u | B(3) | B(7) | B(28) | B(31) | 0x3FFull << 32 | B(47) | 2ull << 62);
    EXPECT_EQ(Get(context, 24), 64u | 1ull << 8 | 1ull << 12 | 0x1111ull << 32 | 0x2222ull << 48);
    // The destination address has word 3 in the low half of qword 4 and word 0 in the high half of
    // qword 5.
    EXPECT_EQ(Get(context, 32), 0xDull | 0xCull << 32);
    EXPECT_EQ(Get(context, 40), 0xBull | 0xAull << 32);
    EXPECT_EQ(Get(context, 48), 1460ull << 16 | 0xFFFull << 48);
    // Shared by the two parts: the TCP state 4 sits at bit 28 and the iWARP domain id 0x7FFF at
    // bit 48, so neither may overwrite the other.
    EXPECT_EQ(Get(context, 56), 4ull << 28 | 0x7FFFull << 48);
    EXPECT_EQ(Get(context, 80), 0x8000ull << 32);
    EXPECT_EQ(Get(context, 18 * 8), 0u); // q2_pa
    EXPECT_EQ(Get(context, 19 * 8), 0x5Au);
    EXPECT_EQ(Get(context, 20 * 8), B(21) | 0x1FFull << 33 | 0x001ull << 48);
    EXPECT_EQ(Get(context, 23 * 8), 0xC0A80001u);
    // Still the pattern with all parts given, so the builder does not clear what it has no value
    // for.
    EXPECT_EQ(Get(context, 25 * 8), 0xEEEEEEEEEEEEEEEEull);
}

TEST_F(BuildersTest, FastRegistrationAndTheSetupEntriesGoOnTheQueuePairsSendRing) {
    // The queue-pair doorbell lies past the 4 MB window of a physical
    // function: the queue gets none. One in the window shows the doorbell
    // decision: the engine's tail sits at unit 1, where the entry goes.
    EXPECT_EQ(qp.qp_uk.wqe_alloc_reg, nullptr);
    EXPECT_EQ(cq.cq_uk.cqe_alloc_reg, nullptr);
    qp.qp_uk.wqe_alloc_reg = reinterpret_cast<UINT32*>(static_cast<UINT8*>(handle()->RegisterSet) + 0x3F0000);
    Put(qp_shadow.va, 0, 1);
    rumbel_fast_reg_stag_info info{};
    info.wr_id = 0xFEED;
    info.reg_addr_pa = 0xABCDE123;
    info.total_len = 0x123456;
    // Too wide for one field, so it is split: the low 16 bits, 0x5678, go to the top of qword 2,
    // and the upper 0xFFF to the low 12 bits of qword 1. Those bits are free because the address
    // is cut to its page, 0xABCDE123 becoming 0xABCDE000.
    info.first_pm_pbl_index = 0xFFF5678;
    info.chunk_size = 1;
    info.page_size = 3;
    info.access_rights = 0x1F;
    info.addr_type = RUMBEL_ADDR_TYPE_VA_BASED;
    info.va = &info;
    info.stag_idx = 0xABCDEF;
    info.stag_key = 0x12;
    info.read_fence = info.local_fence = info.signaled = TRUE;
    ASSERT_EQ(rumbel_sc_mr_fast_register(&qp, &info, TRUE), RUMBEL_SUCCESS);
    // Byte offset of unit 1 in the send ring, at 32 bytes a unit. The work-request id is stored
    // under the same unit number, in wrids[1].
    const UINT32 unit = 32;
    EXPECT_EQ(wrids[1], 0xFEEDu);
    EXPECT_EQ(Get(sq.va, unit + 0), rumbel_pointer_word(&info));
    EXPECT_EQ(Get(sq.va, unit + 8), 0xABCDE000ull | 0xFFF);
    EXPECT_EQ(Get(sq.va, unit + 16), 0x123456ull | 0x5678ull << 48);
    // Key 0x12 and index 0xABCDEF form the STag 0xABCDEF12 in the low half. Bit 63 is the valid
    // bit of the ring's first lap.
    EXPECT_EQ(Get(sq.va, unit + 24), 0x12u | 0xABCDEFull << 8 | Op(9) | 1ull << 44 | 3ull << 46 | 0x1Full << 48 |
                                         B(53) | B(60) | B(61) | B(62) | B(63));
    // The doorbell value is the queue pair's id.
    EXPECT_EQ(board().registers().last_write(0x3F0000), 0x1234u);
    EXPECT_EQ(board().registers().writes_to(0x3F0000), 1u);
    // The next entry while the engine is still at unit 1: no doorbell.
    ASSERT_EQ(rumbel_sc_mr_fast_register(&qp, &info, TRUE), RUMBEL_SUCCESS);
    EXPECT_EQ(board().registers().writes_to(0x3F0000), 1u);
    // A send ring that is full refuses.
    for (int i = 0; i < 5; ++i)
        ASSERT_EQ(rumbel_sc_mr_fast_register(&qp, &info, FALSE), RUMBEL_SUCCESS) << i;
    // Full at unit 0: refused, and the valid bit the next pass needs is
    // still to be flipped.
    EXPECT_EQ(rumbel_sc_mr_fast_register(&qp, &info, FALSE), RUMBEL_ERR_QP_TOOMANY_WRS_POSTED);
    // Seven entries fill units 1 to 7 of the eight; one stays empty so that a full ring differs
    // from an empty one. The next entry would start a new lap at unit 0 and flip the polarity. Had
    // the refused call flipped it, the retry would flip it back and write a valid bit the engine
    // takes for old.
    EXPECT_EQ(qp.qp_uk.swqe_polarity, 1);

    // The setup entries take unit 0 whatever the head, the ring unchanged.
    const rumbel_ring before = qp.qp_uk.sq_ring;
    int buffer = 0;
    // Length 0x40 goes to the low half of qword 1 and the STag 0x5566 to the high half. The
    // variant without an STag, below, leaves the high half zero.
    EXPECT_EQ(rumbel_sc_send_lsmm(&qp, &buffer, 0x40, 0x5566), RUMBEL_SUCCESS);
    EXPECT_EQ(Get(sq.va, 0), rumbel_pointer_word(&buffer));
    EXPECT_EQ(Get(sq.va, 8), 0x40u | 0x5566ull << 32);
    EXPECT_EQ(Get(sq.va, 24), Op(3) | B(58) | B(59) | B(63));
    EXPECT_EQ(rumbel_sc_send_lsmm_nostag(&qp, &buffer, 0x41), RUMBEL_SUCCESS);
    EXPECT_EQ(Get(sq.va, 8), 0x41u);
    EXPECT_EQ(rumbel_sc_send_rtt(&qp, TRUE), RUMBEL_SUCCESS);
    // The buffer address of the previous entry must be gone: these builders write over the same
    // unit, so a qword they failed to clear would show here.
    EXPECT_EQ(Get(sq.va, 0), 0u);
    EXPECT_EQ(Get(sq.va, 8), 0xABCDull << 32);
    EXPECT_EQ(Get(sq.va, 24), 0x1234u | Op(1) | B(63));
    EXPECT_EQ(rumbel_sc_send_rtt(&qp, FALSE), RUMBEL_SUCCESS);
    for (UINT32 word = 0; word < 3; ++word)
        EXPECT_EQ(Get(sq.va, word * 8), 0u);
    // Without the read form the entry is empty apart from its valid bit.
    EXPECT_EQ(Get(sq.va, 24), B(63));
    // The four setup entries neither took a slot nor freed one, although the ring was full when
    // they were written.
    EXPECT_EQ(qp.qp_uk.sq_ring.head, before.head);
    EXPECT_EQ(qp.qp_uk.sq_ring.tail, before.tail);
}

} // namespace
} // namespace builders_test
