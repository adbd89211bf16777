// The control completion queue and the event queues on the board model: the
// module's order of creation and teardown with the segment-update road it
// switches, the size and id limits, the 64-byte stride, the three ways of
// waiting for a command, the arm sequence, CEQ and AEQ entries as the
// engine injects them, and completion entries the driver must not trust.
#include <functional>

#include "rdma_fixture.h"

namespace queues_test {
namespace {

using rdma_test::RdmaTest;
using Engine = sim::FortygigProtocolEngine;

// The register that the wait tests observe: its top bit, 0x80000000, is the error bit, and a read
// hook on it counts how often the driver polls.
constexpr uint32_t kTail = 0x8080;

// One segment descriptor that sets segment 2 direct at a block's address.
rumbel_update_sds_info OneSegment(UINT64 address) {
    // The flags 0x803 share the second word with the address, so the address must have those low
    // bits clear. Otherwise the OR would lose them and the segment could not read back with the
    // block's own address.
    rumbel_update_sds_info info{};
    info.cnt = 1;
    info.entry[0] = {2u | 0x80008000u, address | 0x803u};
    return info;
}

// Creation runs CCQ, CEQ, AEQ and teardown runs the other way round. The process_cqp_sds pointer
// is checked at each turn, and the same descriptor goes through it twice: once while the CCQ
// exists, when nothing may reach the engine, and once after the CCQ is gone, when it must arrive.
TEST_F(RdmaTest, TheModuleOrderSwitchesTheSegmentRoadAndUndoesIt) {
    StartCqp(32);
    zantor_dma_mem block = Dma(4096);
    rumbel_update_sds_info sds = OneSegment(block.pa);

    CreateCcq(16);
    EXPECT_EQ(cqp.process_cqp_sds, rumbel_cqp_sds_cmd);
    ASSERT_TRUE(engine().ccq().has_value());
    EXPECT_EQ(engine().ccq()->stride, 32u);
    EXPECT_EQ(LastExecuted().opcode(), 0x03);
    CreateCceq(8);
    EXPECT_EQ(dev->ceq[0], &ceq);
    EXPECT_TRUE(engine().ceqs().contains(0));
    CreateAeq(8);
    EXPECT_EQ(dev->aeq, &aeq);
    ASSERT_TRUE(engine().aeq().has_value());
    // While the CCQ exists segment updates send nothing.
    const size_t executed = engine().executed().size();
    // The call reports success although no command went out, so a caller cannot tell from the
    // status that the segment table is unchanged. Only the engine's count and its empty table show
    // it.
    EXPECT_EQ(cqp.process_cqp_sds(dev.get(), &sds), RUMBEL_SUCCESS);
    EXPECT_EQ(engine().executed().size(), executed);
    EXPECT_TRUE(engine().segments().empty());

    ASSERT_EQ(rumbel_sc_aeq_destroy(&aeq, 0, TRUE), RUMBEL_SUCCESS);
    ASSERT_EQ(rumbel_sc_aeq_destroy_done(&aeq), RUMBEL_SUCCESS);
    EXPECT_FALSE(engine().aeq().has_value());
    ASSERT_EQ(rumbel_sc_ceq_destroy(&ceq, 0, TRUE), RUMBEL_SUCCESS);
    ASSERT_EQ(rumbel_sc_cceq_destroy_done(&ceq), RUMBEL_SUCCESS);
    // The pointer is already back on the road without a CCQ here, before the CCQ itself is
    // destroyed, so no segment update is left depending on a queue about to go away.
    EXPECT_EQ(cqp.process_cqp_sds, rumbel_update_sds_noccq);
    ASSERT_EQ(rumbel_sc_ccq_destroy(&ccq, 0, TRUE), RUMBEL_SUCCESS);
    EXPECT_FALSE(engine().ccq().has_value());
    const Engine::Entry& destroy = LastExecuted();
    // The destroy command describes the queue again: 16 is the entry count given to CreateCcq,
    // followed by the queue's context and the address of its shadow area.
    EXPECT_EQ(destroy.qword[0], 16u);
    EXPECT_EQ(destroy.qword[1], rumbel_cq_context(&ccq));
    EXPECT_EQ(destroy.qword[5], ccq_shadow.pa);
    // The mask takes only bit 63 out of the comparison. What remains must be exactly the opcode
    // 0x05 from bit 32 up, so a stray flag anywhere else in the word fails the check.
    EXPECT_EQ(destroy.qword[3] & 0x7FFFFFFFFFFFFFFFull, 0x05ull << 32);

    // Polled by registers again: the engine's segment table takes it.
    EXPECT_EQ(cqp.process_cqp_sds(dev.get(), &sds), RUMBEL_SUCCESS);
    // The descriptor that had no effect above now arrives as a command of its own. The engine
    // finds segment 2 from the low bits of the first word and the block's address once the flags
    // 0x803 are taken off the second.
    EXPECT_EQ(LastExecuted().opcode(), 0x1F);
    ASSERT_TRUE(engine().segments().contains(2));
    EXPECT_TRUE(engine().segments().at(2).valid);
    EXPECT_TRUE(engine().segments().at(2).direct);
    EXPECT_EQ(engine().segments().at(2).address, block.pa);
}

// Each case feeds the same count, id and page-list index to the three init routines, so one row
// shows where their limits differ. Only the init routines are called, so the refusals come before
// any command is built.
TEST_F(RdmaTest, QueueSizesIdsAndPageListIndexesHaveTheirLimits) {
    InitDevice();
    // With 100 page-list entries the valid indexes are 0 to 99, which is why the last two cases
    // use 99 and 100.
    objects[RUMBEL_HMC_IW_PBLE].cnt = 100;
    struct Case {
        const char* what;
        UINT32 count;
        UINT32 id;
        BOOLEAN virtual_map;
        UINT32 pbl_index;
        rumbel_status_code ccq, ceq, aeq;
    };
    constexpr rumbel_status_code OK = RUMBEL_SUCCESS, SIZE = RUMBEL_ERR_INVALID_SIZE,
                                 CEQ_ID = RUMBEL_ERR_INVALID_CEQ_ID, PBLE = RUMBEL_ERR_INVALID_PBLE_INDEX;
    // The largest counts are 0xFFFFF for the CCQ, 0x1FFFF for the CEQ and 0x7FFFF for the AEQ,
    // each paired with the next value up. The id limits differ too: the CEQ stops at 255, while
    // the CCQ still accepts 256 and refuses 257. The AEQ is given no id, so its column stays OK in
    // those rows.
    const Case cases[] = {
        {"one entry", 1, 0, FALSE, 0, OK, OK, OK},
        {"no entry", 0, 0, FALSE, 0, SIZE, SIZE, SIZE},
        {"CCQ largest", 0xFFFFF, 0, FALSE, 0, OK, SIZE, SIZE},
        {"CCQ too large", 0x100000, 0, FALSE, 0, SIZE, SIZE, SIZE},
        {"CEQ largest", 0x1FFFF, 0, FALSE, 0, OK, OK, OK},
        {"CEQ too large", 0x20000, 0, FALSE, 0, OK, SIZE, OK},
        {"AEQ largest", 0x7FFFF, 0, FALSE, 0, OK, SIZE, OK},
        {"AEQ too large", 0x80000, 0, FALSE, 0, OK, SIZE, SIZE},
        {"CEQ id 255", 8, 255, FALSE, 0, OK, OK, OK},
        {"CEQ id 256", 8, 256, FALSE, 0, OK, CEQ_ID, OK},
        {"CEQ id 257", 8, 257, FALSE, 0, CEQ_ID, CEQ_ID, OK},
        {"last page-list index", 8, 0, TRUE, 99, OK, OK, OK},
        {"page-list index past the count", 8, 0, TRUE, 100, PBLE, PBLE, PBLE},
    };
    for (const Case& c : cases) {
        rumbel_ccq_init_info ccq_info{};
        ccq_info.dev = dev.get();
        ccq_info.num_elem = c.count;
        ccq_info.ceq_id = c.id;
        ccq_info.virtual_map = c.virtual_map;
        ccq_info.first_pm_pbl_idx = c.pbl_index;
        rumbel_sc_cq cq{};
        EXPECT_EQ(rumbel_sc_ccq_init(&cq, &ccq_info), c.ccq) << c.what;
        rumbel_ceq_init_info ceq_info{};
        ceq_info.dev = dev.get();
        ceq_info.elem_cnt = c.count;
        ceq_info.ceq_id = c.id;
        ceq_info.virtual_map = c.virtual_map;
        ceq_info.first_pm_pbl_idx = c.pbl_index;
        rumbel_sc_ceq event_queue{};
        EXPECT_EQ(rumbel_sc_ceq_init(&event_queue, &ceq_info), c.ceq) << c.what;
        rumbel_aeq_init_info aeq_info{};
        aeq_info.dev = dev.get();
        aeq_info.elem_cnt = c.count;
        aeq_info.virtual_map = c.virtual_map;
        aeq_info.first_pm_pbl_idx = c.pbl_index;
        rumbel_sc_aeq async_queue{};
        EXPECT_EQ(rumbel_sc_aeq_init(&async_queue, &aeq_info), c.aeq) << c.what;
        // The three queues are locals of this pass. Clearing the device's pointers keeps it from
        // holding the address of a dead queue when the next case runs.
        dev->ccq = nullptr;
        dev->aeq = nullptr;
        // The loop variable is a reference to the pointer, so the assignment empties the slot in
        // the device's array and not a copy.
        for (rumbel_sc_ceq*& slot : dev->ceq)
            slot = nullptr;
    }
}

// The queue has four slots and takes six completions, the create's and those of five NOPs, so the
// test covers the spacing of entries as well as one wrap of the ring.
TEST_F(RdmaTest, A64ByteStrideQueueTakesItsEntries64BytesApart) {
    StartCqp(16);
    CreateCcq(4, TRUE);
    const Engine::Entry& create = engine().executed().back();
    // Bit 61 of the create command's fourth word tells the engine about the wide stride. Driver
    // and engine must agree on it, or they would look for the same entry at different addresses.
    EXPECT_EQ(create.qword[3] >> 61 & 1u, 1u);
    EXPECT_EQ(engine().ccq()->stride, 64u);
    for (int round = 0; round < 5; ++round) {
        ASSERT_EQ(rumbel_sc_cqp_nop(&cqp, 0x100u + round, TRUE), RUMBEL_SUCCESS);
        rumbel_ccq_cqe_info info{};
        ASSERT_EQ(rumbel_sc_poll_for_cqp_op_done(&cqp, 0x24, &info), RUMBEL_SUCCESS) << round;
        EXPECT_EQ(info.scratch, 0x100u + round);
    }
    // The create went to slot 0, the NOPs to slots 1-3 and 0-1 again.
    EXPECT_EQ(Get(ccq_ring.va, 64 + 8), rumbel_pointer_word(&cqp));
    // Byte 56 would be the last word of slot 1 at a 32-byte stride. At 64 bytes it lies in the
    // unused upper half of slot 0 and must stay 0.
    EXPECT_EQ(Get(ccq_ring.va, 32 + 24), 0u);
    // Six completions over four slots leave the head at 6 - 4 = 2. The shadow area carries the
    // same index, and the single wrap has turned the polarity from 1 to 0.
    EXPECT_EQ(ccq.cq_uk.cq_ring.head, 2u);
    EXPECT_EQ(Get(ccq_shadow.va, 0), 2u);
    EXPECT_EQ(ccq.cq_uk.polarity, 0);
}

TEST_F(RdmaTest, ACompletionWaitTakesItsOpcodeSkipsOthersAndEndsOnAnyError) {
    StartCqp(32);
    CreateCcq(16);
    WatchMessages();
    // A completion of another opcode is consumed on the way.
    ASSERT_EQ(rumbel_sc_cqp_nop(&cqp, 0xAA, TRUE), RUMBEL_SUCCESS);
    // This command has opcode 0x0B and is posted after the NOP, so its completion lies behind the
    // NOP's and the wait has to pass over the first to reach it.
    ASSERT_EQ(rumbel_sc_query_stag(dev.get(), 0xBB, 0x1234, TRUE), RUMBEL_SUCCESS);
    rumbel_ccq_cqe_info info{};
    ASSERT_EQ(rumbel_sc_poll_for_cqp_op_done(&cqp, 0x0B, &info), RUMBEL_SUCCESS);
    // Both opcodes in the message are hexadecimal though only the first has a prefix: the returned
    // 24 is the NOP's 0x24.
    EXPECT_TRUE(Printed("rumbel_sc_poll_for_cqp_op_done: opcode mismatch for my op code 0xb, returned opcode 24"));
    EXPECT_EQ(info.scratch, 0xBBu);
    EXPECT_EQ(info.op_code, 0x0B);
    EXPECT_EQ(info.cqp, &cqp);
    EXPECT_FALSE(info.error);
    // The skipped completion is gone for good, so nobody else can still collect it. Its ring entry
    // was retired as well, which is why the CQP's tail has caught up with its head.
    EXPECT_EQ(rumbel_sc_ccq_get_cqe_info(&ccq, &info), RUMBEL_ERR_QUEUE_EMPTY);
    EXPECT_EQ(cqp.sq_ring.tail, cqp.sq_ring.head);

    // An error completion of any opcode ends the wait with its codes.
    board().faults().pe_fail_opcode = 0x24;
    board().faults().pe_fail_major = 0x1234;
    board().faults().pe_fail_minor = 0x5678;
    ASSERT_EQ(rumbel_sc_cqp_nop(&cqp, 0xCC, TRUE), RUMBEL_SUCCESS);
    info = {};
    // The wait is for 0x0B, but the failed NOP ends it. The caller must read op_code to learn
    // which command the error codes belong to.
    EXPECT_EQ(rumbel_sc_poll_for_cqp_op_done(&cqp, 0x0B, &info), RUMBEL_ERR_CQP_COMPL_ERROR);
    EXPECT_TRUE(info.error);
    EXPECT_EQ(info.maj_err_code, 0x1234);
    EXPECT_EQ(info.min_err_code, 0x5678);
    EXPECT_EQ(info.op_code, 0x24);
    board().faults().pe_fail_opcode.reset();

    // A command that never completes: about one second of polling.
    board().faults().pe_hang_opcode = 0x24;
    ASSERT_EQ(rumbel_sc_cqp_nop(&cqp, 0, TRUE), RUMBEL_SUCCESS);
    const uint64_t start = host.now_ns();
    // The info pointer may be null when the caller only wants the status. The division below turns
    // the host clock's nanoseconds into milliseconds.
    EXPECT_EQ(rumbel_sc_poll_for_cqp_op_done(&cqp, 0x24, nullptr), RUMBEL_ERR_TIMEOUT);
    EXPECT_GE((host.now_ns() - start) / 1000000, 1000u);
}

// No CCQ is created here, so the tail register is the only sign that a command has finished.
TEST_F(RdmaTest, ARegisterWaitFollowsTheTailAndItsErrorBit) {
    StartCqp(8);
    // Success: the tail moves past the index read before posting.
    UINT32 tail = 0;
    // The NOP is placed in the ring without being posted, so the tail can be read first. If it
    // were read after posting, the engine might already have moved it, and the wait would look for
    // a change that had happened before.
    ASSERT_EQ(rumbel_sc_cqp_nop(&cqp, 0, FALSE), RUMBEL_SUCCESS);
    ASSERT_EQ(rumbel_cqp_read_tail(&cqp, &tail), RUMBEL_SUCCESS);
    ASSERT_EQ(rumbel_sc_cqp_post_sq(&cqp), RUMBEL_SUCCESS);
    EXPECT_EQ(rumbel_cqp_poll_registers(&cqp, tail, 10), RUMBEL_SUCCESS);
    EXPECT_EQ(cqp.sq_ring.tail, 1u);

    // The error bit seen before posting: nothing goes out.
    board().faults().pe_tail_error = true;
    const size_t executed = engine().executed().size();
    EXPECT_EQ(rumbel_sc_STATIC_hmc_pages_allocated(&cqp, 0, 0, TRUE, TRUE), RUMBEL_ERR_CQP_COMPL_ERROR);
    EXPECT_EQ(engine().executed().size(), executed);
    EXPECT_EQ(board().reg(kTail) & 0x80000000u, 0u); // the read that saw it cleared it

    // The error bit of a failed command without a CCQ, after posting.
    board().faults().pe_fail_opcode = 0x2B;
    // This time the tail is clean when the command is posted, so the command does go out and fails
    // in the engine. The status is the same as for the refusal above; only the executed count, up
    // by one, tells the two apart.
    EXPECT_EQ(rumbel_sc_STATIC_hmc_pages_allocated(&cqp, 0, 0, TRUE, TRUE), RUMBEL_ERR_CQP_COMPL_ERROR);
    board().faults().pe_fail_opcode.reset();
    EXPECT_EQ(engine().executed().size(), executed + 1);

    // A time-out, and a count of 0 that reads nothing.
    board().faults().pe_hang_opcode = 0x24;
    ASSERT_EQ(rumbel_sc_cqp_nop(&cqp, 0, FALSE), RUMBEL_SUCCESS);
    ASSERT_EQ(rumbel_cqp_read_tail(&cqp, &tail), RUMBEL_SUCCESS);
    ASSERT_EQ(rumbel_sc_cqp_post_sq(&cqp), RUMBEL_SUCCESS);
    EXPECT_EQ(rumbel_cqp_poll_registers(&cqp, tail, 5), RUMBEL_ERR_TIMEOUT);
    unsigned tail_reads = 0;
    // The hook passes the value through unchanged and only counts. With a count of 0 the poll must
    // give up before its first read, so the counter stays 0.
    board().registers().on_read(kTail, [&](uint32_t, uint32_t value) {
        ++tail_reads;
        return value;
    });
    EXPECT_EQ(rumbel_cqp_poll_registers(&cqp, tail, 0), RUMBEL_ERR_TIMEOUT);
    EXPECT_EQ(tail_reads, 0u);

    // No wait at all: posted, and the caller goes on.
    board().faults().pe_hang_opcode.reset();
    // Success here says only that the command was posted, not that it has completed.
    EXPECT_EQ(rumbel_sc_query_fpm_values(&cqp, 0, 0, &query, TRUE, 3), RUMBEL_SUCCESS);
    EXPECT_EQ(LastExecuted().opcode(), 0x20);
}

// A command refused because the tail register shows the CQP in error takes
// no ring entry: the next command posted goes out alone.
TEST_F(RdmaTest, ACommandRefusedForATailErrorLeavesNoEntryBehind) {
    StartCqp(8);
    CreateCcq();
    rumbel_update_sds_info sds{};
    sds.cnt = 1;
    // The descriptor names segment 0 at address 0x1000 with the same flags 0x803 as above, which
    // together make 0x1803.
    sds.entry[0] = {0x80008000u, 0x1803u};
    struct Case {
        const char* name;
        std::function<rumbel_status_code()> command;
    };
    // The lambdas capture by reference and run only inside the loop, after the fault is set. The
    // segment routine is called directly because process_cqp_sds takes the other road while a CCQ
    // exists.
    const Case cases[] = {
        {"static HMC pages", [&] { return rumbel_sc_STATIC_hmc_pages_allocated(&cqp, 0, 0, TRUE, TRUE); }},
        {"query FPM values", [&] { return rumbel_sc_query_fpm_values(&cqp, 0, 0, &query, TRUE, 1); }},
        {"segment descriptors without a CCQ", [&] { return rumbel_update_sds_noccq(dev.get(), &sds); }},
        {"CCQ destroy", [&] { return rumbel_sc_ccq_destroy(&ccq, 0, TRUE); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const UINT32 head = cqp.sq_ring.head;
        const size_t executed = engine().executed().size();
        // The fault is set anew in each pass because the read that sees the error bit also clears
        // it. The NOP below therefore meets a clean register.
        board().faults().pe_tail_error = true;
        EXPECT_EQ(c.command(), RUMBEL_ERR_CQP_COMPL_ERROR);
        EXPECT_EQ(cqp.sq_ring.head, head);
        ASSERT_EQ(rumbel_sc_cqp_nop(&cqp, 0, TRUE), RUMBEL_SUCCESS);
        // Had the refused command left its entry in the ring, posting the NOP would have sent both
        // and the count would rise by two.
        ASSERT_EQ(engine().executed().size(), executed + 1);
        EXPECT_EQ(engine().executed().back().opcode(), 0x24);
        // Taking the NOP's completion leaves the CCQ empty, so the next pass does not meet an old
        // one.
        ASSERT_EQ(rumbel_sc_poll_for_cqp_op_done(&cqp, 0x24, nullptr), RUMBEL_SUCCESS);
    }
}

// The first pass gives a completion whose context is not this CQP, the second one whose ring index
// lies outside the CQP's ring. Both must be refused before the driver follows the pointer or uses
// the index, and neither may move a ring or the polarity.
TEST_F(RdmaTest, CompletionsThatNameNoValidCqpAreLeftInPlace) {
    StartCqp(8);
    CreateCcq(8);
    rumbel_ccq_cqe_info info{};
    EXPECT_EQ(rumbel_sc_ccq_get_cqe_info(&ccq, &info), RUMBEL_ERR_QUEUE_EMPTY);
    for (bool foreign : {true, false}) {
        board().faults().pe_foreign_context = foreign;
        board().faults().pe_index_outside = !foreign;
        ASSERT_EQ(rumbel_sc_cqp_nop(&cqp, 0, TRUE), RUMBEL_SUCCESS);
        // This is a copy of the ring and not a reference, so it still holds the old head after the
        // call.
        const rumbel_ring before = ccq.cq_uk.cq_ring;
        const UINT32 cqp_tail = cqp.sq_ring.tail;
        EXPECT_EQ(rumbel_sc_ccq_get_cqe_info(&ccq, &info), RUMBEL_ERR_BAD_PTR) << foreign;
        EXPECT_EQ(ccq.cq_uk.cq_ring.head, before.head);
        EXPECT_EQ(ccq.cq_uk.polarity, 1);
        EXPECT_EQ(cqp.sq_ring.tail, cqp_tail);
        // Consumed by hand so the next case reads a fresh entry.
        ccq.cq_uk.cq_ring.head = ccq.cq_uk.cq_ring.tail = before.head + 1;
        // The shadow word follows the head whenever the driver consumes an entry, so moving the
        // ring by hand has to update both. Adding 1 without a wrap is enough, as the two passes do
        // not reach the end of the eight slots.
        Put(ccq_shadow.va, 0, before.head + 1);
    }
}

// The queue is only initialised, never created on the engine, so the completion is written by
// hand. The call reports a full ring, yet the entry counts as consumed: info is filled, the
// polarity turns and the CQP's entry is retired.
TEST_F(RdmaTest, AFullCcqStillTurnsItsPolarityAndRetiresTheCqpEntry) {
    StartCqp(4);
    rumbel_ccq_init_info init = CcqInfo(1);
    ASSERT_EQ(rumbel_sc_ccq_init(&ccq, &init), RUMBEL_SUCCESS);
    // The NOP is not posted; it only puts opcode 0x24 and scratch 0x77 into CQP slot 0, where the
    // completion's index will point.
    ASSERT_EQ(rumbel_sc_cqp_nop(&cqp, 0x77, FALSE), RUMBEL_SUCCESS);
    // An entry written by hand: a ring of one entry is always full.
    Put(ccq_ring.va, 8, rumbel_pointer_word(&cqp));
    // Only the valid bit is set, matching the first pass's polarity of 1. The rest of the word is
    // 0, so it carries no error and names CQP entry 0.
    Put(ccq_ring.va, 24, 1ull << 63);
    rumbel_ccq_cqe_info info{};
    EXPECT_EQ(rumbel_sc_ccq_get_cqe_info(&ccq, &info), RUMBEL_ERR_RING_FULL);
    EXPECT_EQ(info.scratch, 0x77u);
    EXPECT_EQ(info.op_code, 0x24);
    // With one slot each step of the head wraps back to 0, so a single completion already turns
    // the polarity.
    EXPECT_EQ(ccq.cq_uk.cq_ring.head, 0u);
    EXPECT_EQ(ccq.cq_uk.polarity, 0);
    EXPECT_EQ(cqp.sq_ring.tail, 1u);
    EXPECT_EQ(Get(ccq_shadow.va, 0), 0u);
}

// The arm word starts with sequence 1 in bits 16 and 17, low bits 0x8ABC and junk in the upper
// half. Each arm must raise the two-bit sequence, set bit 14 (0x8ABC becomes 0xCABC), keep the
// other low bits and clear everything from bit 18 up.
TEST_F(RdmaTest, ArmingTheCcqCountsItsSequenceAndWritesItsId) {
    StartCqp(16);
    CreateCcq(8);
    Put(ccq_shadow.va, 32, 0xFFFF0000'00008ABCull | 1ull << 16);
    std::vector<uint64_t> sequences;
    for (int i = 0; i < 4; ++i) {
        rumbel_sc_ccq_arm(&ccq);
        const UINT64 word = Get(ccq_shadow.va, 32);
        EXPECT_EQ(word & 0xFFFFu, 0xCABCu);
        EXPECT_EQ(word >> 18, 0u);
        sequences.push_back(word >> 16 & 3u);
    }
    // Starting from 1 the sequence runs 2, 3, then wraps to 0 and 1, because only two bits hold
    // it.
    EXPECT_EQ(sequences, (std::vector<uint64_t>{2, 3, 0, 1}));
    EXPECT_EQ(engine().cq_arms(), (std::vector<uint32_t>{0, 0, 0, 0}));
}

// An event entry carries a queue's address, so the driver returns it only if it is the CCQ or a
// queue the device knows. The stranger has the same contents as the known queue at another
// address, which shows that contents alone do not count.
TEST_F(RdmaTest, CeqEntriesNameTheCcqOrAQueueInitialisedOnTheDevice) {
    StartCqp(16);
    CreateCcq(8);
    CreateCceq(4);
    // A completion queue initialised on the device, and one that is not.
    zantor_dma_mem cq_memory = Dma(8 * 32);
    zantor_dma_mem cq_shadow = Dma(64, 64);
    rumbel_cq_init_info info{};
    info.dev = dev.get();
    info.cq_base_pa = cq_memory.pa;
    info.shadow_area_pa = cq_shadow.pa;
    info.cq_uk_init_info.cq_base = static_cast<rumbel_cqe*>(cq_memory.va);
    info.cq_uk_init_info.shadow_area = static_cast<UINT64*>(cq_shadow.va);
    info.cq_uk_init_info.cq_size = 8;
    info.cq_uk_init_info.cq_id = 7;
    rumbel_sc_cq cq{};
    ASSERT_EQ(rumbel_sc_cq_init(&cq, &info), RUMBEL_SUCCESS);
    rumbel_sc_cq stranger = cq; // a valid-looking record the device never initialised

    ASSERT_TRUE(engine().inject_ceq(0, rumbel_cq_context(&cq)));
    EXPECT_EQ(rumbel_sc_process_ceq(dev.get(), &ceq), &cq);
    ASSERT_TRUE(engine().inject_ceq(0, rumbel_cq_context(&ccq)));
    EXPECT_EQ(rumbel_sc_process_ceq(dev.get(), &ceq), &ccq);
    // Each accepted entry is acknowledged with the id of its queue: 7 for the plain queue, 0 for
    // the CCQ.
    EXPECT_EQ(engine().ceq_acks(), (std::vector<uint32_t>{7, 0}));
    EXPECT_EQ(ceq.ceq_ring.tail, 2u);
    // An entry with the wrong valid bit is not there yet; a foreign
    // context is not followed; a destroyed queue is forgotten.
    ASSERT_TRUE(engine().inject_ceq(0, rumbel_cq_context(&cq), true));
    EXPECT_EQ(rumbel_sc_process_ceq(dev.get(), &ceq), nullptr);
    Put(ceq_ring.va, 16, 0);
    ASSERT_TRUE(engine().inject_ceq(0, rumbel_cq_context(&stranger)));
    EXPECT_EQ(rumbel_sc_process_ceq(dev.get(), &ceq), nullptr);
    EXPECT_EQ(ceq.ceq_ring.tail, 2u);
    // An entry takes 8 bytes, so offset 16 is slot 2, where the tail stands. The entry is valid
    // and names a known queue, but the queue is destroyed before the entry is read.
    Put(ceq_ring.va, 16, rumbel_cq_context(&cq) | 1ull << 63);
    ASSERT_EQ(rumbel_sc_cq_destroy(&cq, 0, TRUE), RUMBEL_SUCCESS);
    EXPECT_EQ(rumbel_sc_process_ceq(dev.get(), &ceq), nullptr);
    // None of the three rejected entries was acknowledged, so the count is still that of the two
    // accepted ones.
    EXPECT_EQ(engine().ceq_acks().size(), 2u);
    // The wrap: the fourth slot, then slot 0 with valid bit 0.
    ASSERT_EQ(rumbel_sc_poll_for_cqp_op_done(&cqp, 0x05, nullptr), RUMBEL_SUCCESS);
    Put(ceq_ring.va, 16, rumbel_cq_context(&ccq) | 1ull << 63);
    Put(ceq_ring.va, 24, rumbel_cq_context(&ccq) | 1ull << 63);
    Put(ceq_ring.va, 0, rumbel_cq_context(&ccq));
    // The passes read slots 2, 3 and 0. Going past the last slot turns the polarity to 0, which is
    // why the entry in slot 0 was written without its valid bit.
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(rumbel_sc_process_ceq(dev.get(), &ceq), &ccq) << i;
    EXPECT_EQ(ceq.polarity, 0);
    // Slot 1 still holds an entry from the first pass with its valid bit set. Under polarity 0
    // that marks it as old, so it is not returned a second time.
    EXPECT_EQ(rumbel_sc_process_ceq(dev.get(), &ceq), nullptr);
}

TEST_F(RdmaTest, AsynchronousEventsDecodeBySource) {
    StartCqp(16);
    CreateCcq(8);
    CreateAeq(4);
    rumbel_aeqe_info info{};
    EXPECT_EQ(rumbel_sc_get_next_aeqe(&aeq, &info), RUMBEL_ERR_QUEUE_EMPTY);
    struct Expect {
        bool qp, cq, sq, in_rdrsp, out_rdrsp;
        bool keeps_index, context_shifted, cleared;
    };
    // The remainder by 4 is tested before the ranges, so the ranges apply to odd sources only.
    // Source 6, for example, is a CQ event although it is below 7, while 5 and 7 belong to the
    // send queue.
    auto expected_for = [](unsigned source) -> Expect {
        if (source % 4 == 0)
            return {false, false, false, false, false, false, false, true};
        if (source % 4 == 2)
            return {false, true, false, false, false, true, true, false};
        if (source <= 3)
            return {true, false, false, false, false, false, false, false};
        if (source <= 7)
            return {true, false, true, false, false, false, false, false};
        if (source <= 11)
            return {true, false, false, true, false, false, false, false};
        return {true, false, false, false, true, false, false, false};
    };
    const UINT64 context = 0x0000123456789ABCull;
    for (unsigned source = 0; source < 16; ++source) {
        // The fields fill the word without overlap: the id in bits 0 to 17, the index from 18, the
        // overflow flag at 33, the event id from 34, the source from 50, the two states from 54
        // and 57, and the Q2 value from 61. Bit 63 stays clear here.
        const UINT64 word1 = 0x2ABCDu | 0x1555ull << 18 | 1ull << 33 | 0xBEEFull << 34 |
                             static_cast<UINT64>(source) << 50 | 5ull << 54 | 9ull << 57 | 2ull << 61;
        ASSERT_TRUE(engine().inject_aeq(context, word1));
        info = {};
        // The presets differ from the values in the event, so a field the decoder leaves alone
        // (0x1111) can be told from one it sets to 0 or fills in.
        info.wqe_idx = 0x1111;
        info.compl_ctx = 0x99;
        ASSERT_EQ(rumbel_sc_get_next_aeqe(&aeq, &info), RUMBEL_SUCCESS) << source;
        const Expect e = expected_for(source);
        // These fields are decoded whatever the source is, including the sources for which index
        // and context come back as 0.
        EXPECT_EQ(info.qp_cq_id, 0x2ABCDu);
        EXPECT_EQ(info.ae_id, 0xBEEF);
        EXPECT_EQ(info.iwarp_state, 5);
        EXPECT_EQ(info.tcp_state, 9);
        EXPECT_EQ(info.q2_data_written, 2);
        EXPECT_TRUE(info.aeqe_overflow);
        EXPECT_EQ(info.qp, e.qp) << source;
        EXPECT_EQ(info.cq, e.cq) << source;
        EXPECT_EQ(info.sq, e.sq) << source;
        EXPECT_EQ(info.in_rdrsp_wr, e.in_rdrsp) << source;
        EXPECT_EQ(info.out_rdrsp, e.out_rdrsp) << source;
        // CQ events leave the index untouched, and this is tested first, so it also holds for 10
        // and 14. Sources 1, 3, 5 and 7 give the event's 0x1555; the remaining ones give 0.
        const UINT16 index = e.keeps_index ? 0x1111 : e.cleared || source >= 9 ? 0 : 0x1555;
        EXPECT_EQ(info.wqe_idx, index) << source;
        // For a CQ event the decoder shifts the context left by one, so 0x123456789ABC comes back
        // as 0x2468ACF13578.
        const UINT64 ctx = e.cleared ? 0 : e.context_shifted ? context << 1 : context;
        EXPECT_EQ(info.compl_ctx, ctx) << source;
    }
    EXPECT_EQ(aeq.polarity, 1); // four passes over four entries
    EXPECT_EQ(rumbel_sc_repost_aeq_entries(dev.get(), 255), RUMBEL_SUCCESS);
    EXPECT_EQ(rumbel_sc_repost_aeq_entries(dev.get(), 256), RUMBEL_ERR_INVALID_SIZE);
    // Only the accepted count reached the engine; the refused 256 wrote nothing.
    EXPECT_EQ(engine().aeq_reposts(), (std::vector<uint32_t>{255}));
}

} // namespace
} // namespace queues_test
