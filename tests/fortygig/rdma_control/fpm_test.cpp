// The object memory's sizing by FPM query and commit against the engine
// stand-in's layout: the counts for 128 queue pairs, the passes that shrink
// the page lists into fewer segments, the refusals where no sizing fits or
// the answer cannot be used, the fixed object sizes, the commit answer's
// counts and bases, and the function-id checks.
#include "rdma_fixture.h"

namespace fpm_test {
namespace {

using Engine = sim::FortygigProtocolEngine;

class FpmTest : public rdma_test::RdmaTest {
  protected:
    void SetUp() override {
        RdmaTest::SetUp();
        StartCqp(64);
    }
    // Fresh object information, as the bring-up hands it over.
    void ResetObjects() {
        if (hmc_info->sd_table.addr.va != nullptr)
            (void)rumbel_free_virt_mem(rhw.get(), &hmc_info->sd_table.addr);
        *hmc_info = {};
        objects = {};
        hmc_info->hmc_obj = objects.data();
    }
    std::vector<UINT32> Counts() const {
        std::vector<UINT32> counts;
        for (const rumbel_hmc_obj_info& obj : objects)
            counts.push_back(obj.cnt);
        return counts;
    }
    size_t Commits() const {
        size_t commits = 0;
        for (const Engine::Entry& entry : const_cast<FpmTest*>(this)->engine().executed())
            commits += entry.opcode() == 0x21;
        return commits;
    }
};

TEST_F(FpmTest, TheDefaultAnswerSizes128QueuePairsInOnePass) {
    ASSERT_EQ(rumbel_config_fpm_values(dev.get(), 128), RUMBEL_SUCCESS);
    EXPECT_EQ(Counts(), (std::vector<UINT32>{128, 256, 0, 512, 512, 1, 512, 256, 4, 4096, 64, 512, 0, 0, 0x80000}));
    // One query, one commit.
    ASSERT_EQ(engine().executed().size(), 2u);
    EXPECT_EQ(engine().executed()[0].opcode(), 0x20);
    EXPECT_EQ(engine().executed()[1].opcode(), 0x21);
    EXPECT_EQ(dev->hmc_fpm_misc.signature, 0x484D5347u);
    EXPECT_EQ(dev->hmc_fpm_misc.max_sds, 16u);
    EXPECT_EQ(dev->hmc_fpm_misc.max_ceqs, 8u);
    EXPECT_EQ(dev->hmc_fpm_misc.ht_multiplier, 4u);
    EXPECT_EQ(dev->hmc_fpm_misc.timer_bucket, 512u);
    EXPECT_EQ(dev->hmc_fpm_misc.xf_block_size, 64u);
    EXPECT_EQ(dev->hmc_fpm_misc.q1_block_size, 64u);
    EXPECT_EQ(hmc_info->signature, 0x484D5347u);
    EXPECT_EQ(hmc_info->first_sd_index, 0);
    // Sizes: from the answer (CQ 2^5), and the four fixed ones.
    EXPECT_EQ(objects[RUMBEL_HMC_IW_QP].size, 512u);
    EXPECT_EQ(objects[RUMBEL_HMC_IW_CQ].size, 32u);
    EXPECT_EQ(objects[RUMBEL_HMC_IW_XFFL].size, 4u);
    EXPECT_EQ(objects[RUMBEL_HMC_IW_Q1FL].size, 4u);
    EXPECT_EQ(objects[RUMBEL_HMC_IW_PBLE].size, 8u);
    EXPECT_EQ(objects[RUMBEL_HMC_IW_APBVT_ENTRY].size, 8192u);
    EXPECT_EQ(objects[RUMBEL_HMC_IW_APBVT_ENTRY].max_cnt, 1u);
    EXPECT_EQ(objects[RUMBEL_HMC_IW_QP].max_cnt, 1024u);
    // The bases of the engine's layout; the APBVT commit word was 0 and its
    // answer 0 kept the host's count while the base was taken.
    EXPECT_EQ(objects[RUMBEL_HMC_IW_QP].base, 0u);
    EXPECT_EQ(objects[RUMBEL_HMC_IW_CQ].base, 65536u);
    EXPECT_EQ(objects[RUMBEL_HMC_IW_APBVT_ENTRY].base, 98304u);
    EXPECT_EQ(objects[RUMBEL_HMC_IW_Q1].base, 172544u);
    EXPECT_EQ(objects[RUMBEL_HMC_IW_PBLE].base, 439296u);
    EXPECT_EQ(Get(commit.va, 5 * 8), (98304ull / 512) << 32);
    for (unsigned type = 0; type < Engine::kTypes; ++type)
        EXPECT_EQ(engine().fpm_objects()[type].base, objects[type].base) << type;
    // 4632848 bytes: three segments from 0, and the entries to hold them.
    EXPECT_EQ(hmc_info->sd_table.sd_cnt, 3u);
    EXPECT_NE(hmc_info->sd_table.sd_entry, nullptr);
    EXPECT_EQ(hmc_info->sd_table.addr.size, 4 * sizeof(rumbel_hmc_sd_entry));
}

// The per-type lines of the sizing pass and of the committed counts name
// the sizing routine.
TEST_F(FpmTest, TheBytesNeededLinesNameTheSizingRoutine) {
    WatchMessages();
    ASSERT_EQ(rumbel_config_fpm_values(dev.get(), 128), RUMBEL_SUCCESS);
    EXPECT_TRUE(Printed("rumbel_config_fpm_values: i[0000] bytes_needed[x00010000] cnt[x0080] size[x00000200]\n"))
        << Messages();
    EXPECT_TRUE(Printed("rumbel_config_fpm_values i[0000] bytes_needed[x00010000] cnt[x0080] size[x00000200]\n"));
    EXPECT_TRUE(Printed("rumbel_config_fpm_values i[0014] bytes_needed["));
    EXPECT_FALSE(Printed("BytesNeeded"));
}

TEST_F(FpmTest, FewerSegmentsShrinkThePageListsUntilNothingCanShrink) {
    struct Case {
        UINT32 max_sds;
        UINT32 xf_block, q1_block;
        rumbel_status_code status;
        UINT32 pble;
        size_t commits;
    };
    const Case cases[] = {
        {12, 64, 64, RUMBEL_SUCCESS, 396288, 1},     {11, 64, 64, RUMBEL_SUCCESS, 140288, 1},
        {10, 64, 64, RUMBEL_ERR_INVALID_SIZE, 0, 0}, {16, 0, 64, RUMBEL_ERR_INVALID_SIZE, 0, 0},
        {16, 64, 0, RUMBEL_ERR_INVALID_SIZE, 0, 0},
    };
    for (const Case& c : cases) {
        ResetObjects();
        engine().settings().fpm.max_sds = c.max_sds;
        engine().settings().fpm.xf_block_size = c.xf_block;
        engine().settings().fpm.q1_block_size = c.q1_block;
        const size_t commits = Commits();
        EXPECT_EQ(rumbel_config_fpm_values(dev.get(), 128), c.status) << c.max_sds;
        EXPECT_EQ(Commits() - commits, c.commits) << c.max_sds;
        if (c.status == RUMBEL_SUCCESS) {
            EXPECT_EQ(objects[RUMBEL_HMC_IW_PBLE].cnt, c.pble) << c.max_sds;
        }
    }
}

// A queue-pair count whose shrinking steps are 0 (the count 0, or a count
// whose thousandfold wraps 32 bits to 0) shrinks nothing: where the
// segments do not fit, the sizing ends refused instead of running on.
TEST_F(FpmTest, ACountWhoseStepsShrinkNothingIsRefusedWhereNothingFits) {
    for (const UINT32 qp_count : {0u, 0x20000000u}) {
        ResetObjects();
        engine().settings().fpm.max_sds = 10;
        const size_t commits = Commits();
        EXPECT_EQ(rumbel_config_fpm_values(dev.get(), qp_count), RUMBEL_ERR_INVALID_SIZE) << qp_count;
        EXPECT_EQ(Commits(), commits) << qp_count;
    }
}

TEST_F(FpmTest, FourKilobyteBasesAndAQueuePairMaximumBelowTheAsk) {
    engine().settings().align_4k = true;
    engine().settings().fpm.types[Engine::kQp].max_cnt = 100;
    ASSERT_EQ(rumbel_config_fpm_values(dev.get(), 128), RUMBEL_SUCCESS);
    EXPECT_EQ(Counts(), (std::vector<UINT32>{100, 200, 0, 512, 512, 1, 512, 200, 3, 3200, 50, 512, 0, 0, 0x80000}));
    for (const rumbel_hmc_obj_info& obj : objects)
        EXPECT_EQ(obj.base % 4096, 0u);

    // The default counts on 4 KB bases: the page lists start 4 KB-aligned.
    ResetObjects();
    engine().settings().fpm.types[Engine::kQp].max_cnt = 1024;
    ASSERT_EQ(rumbel_config_fpm_values(dev.get(), 128), RUMBEL_SUCCESS);
    EXPECT_EQ(objects[RUMBEL_HMC_IW_PBLE].base, 446464u);
}

TEST_F(FpmTest, TheCommitAnswerKeepsZeroCountsAndAlwaysGivesTheBase) {
    board().faults().pe_commit_count = std::make_pair(Engine::kMr, 300u);
    ASSERT_EQ(rumbel_config_fpm_values(dev.get(), 128), RUMBEL_SUCCESS);
    EXPECT_EQ(objects[RUMBEL_HMC_IW_MR].cnt, 300u);

    // A parse by hand: a zero count keeps the count, the base is taken.
    rumbel_hmc_obj_info parsed[RUMBEL_HMC_IW_MAX] = {};
    parsed[2].cnt = 77;
    for (UINT32 type = 0; type < RUMBEL_HMC_IW_MAX; ++type)
        Put(commit.va, type * 8, static_cast<UINT64>(type + 1) << 32 | (type == 2 ? 0 : 5));
    ASSERT_EQ(rumbel_sc_parse_fpm_commit_buf(static_cast<UINT64*>(commit.va), parsed), RUMBEL_SUCCESS);
    EXPECT_EQ(parsed[2].cnt, 77u);
    EXPECT_EQ(parsed[2].base, 3u * 512);
    EXPECT_EQ(parsed[0].cnt, 5u);
    EXPECT_EQ(parsed[14].base, 15u * 512);
}

TEST_F(FpmTest, ObjectBytesBeyondSixtyFourBitsOrTheSegmentsAllowedAreRefused) {
    // Two ARP entries of 2^63 bytes: the sum passes 64 bits; no sizing fits
    // and nothing is committed.
    engine().settings().fpm.types[Engine::kArp] = {2, 63};
    EXPECT_EQ(rumbel_config_fpm_values(dev.get(), 128), RUMBEL_ERR_INVALID_SIZE);
    EXPECT_EQ(Commits(), 0u);
    EXPECT_EQ(hmc_info->sd_table.sd_entry, nullptr);

    // A commit answer with counts beyond the sizing: more segments than the
    // firmware allows (one of them past 32 bits of segments) get no table.
    struct Case {
        unsigned type;
        uint8_t log2_size;
        uint32_t count;
    };
    const Case cases[] = {{Engine::kPble, 3, 0xFFFFFFFFu}, {12, 48, 1}, {12, 53, 1}};
    for (const Case& c : cases) {
        ResetObjects();
        engine().settings().fpm.types[Engine::kArp] = {512, 5};
        engine().settings().fpm.types[c.type].log2_size = c.log2_size;
        board().faults().pe_commit_count = std::make_pair(c.type, c.count);
        const size_t commits = Commits();
        EXPECT_EQ(rumbel_config_fpm_values(dev.get(), 128), RUMBEL_ERR_INVALID_SIZE) << c.type;
        EXPECT_EQ(Commits() - commits, 1u) << c.type;
        EXPECT_EQ(hmc_info->sd_table.sd_entry, nullptr) << c.type;
        EXPECT_EQ(hmc_info->sd_table.addr.va, nullptr) << c.type;
    }
}

TEST_F(FpmTest, FailedQueriesAndCommitsAreReturned) {
    WatchMessages();
    // The query's failure ends the sizing: nothing is sized or committed.
    board().faults().pe_fail_opcode = 0x20;
    EXPECT_EQ(rumbel_config_fpm_values(dev.get(), 128), RUMBEL_ERR_CQP_COMPL_ERROR);
    EXPECT_EQ(Commits(), 0u);
    EXPECT_EQ(objects[RUMBEL_HMC_IW_QP].cnt, 0u);
    // A count above the firmware's maximum is refused by the engine; the
    // counts stay chosen, with no bases, and the line carries the code.
    board().faults().pe_fail_opcode.reset();
    ResetObjects();
    engine().settings().fpm.types[Engine::kPble].max_cnt = 0x1000;
    EXPECT_EQ(rumbel_config_fpm_values(dev.get(), 128), RUMBEL_ERR_CQP_COMPL_ERROR);
    EXPECT_EQ(objects[RUMBEL_HMC_IW_QP].cnt, 128u);
    EXPECT_EQ(objects[RUMBEL_HMC_IW_CQ].base, 0u);
    EXPECT_TRUE(Printed("configure_iw_fpm returned error_cde[x8005000E]"));
}

TEST_F(FpmTest, FunctionIdsOfOtherFunctionsAreChecked) {
    struct Case {
        UINT8 id;
        rumbel_status_code status;
    };
    // 46 passes the range check (and finds no VF), 47 does not; ids up to
    // 15 other than the device's own are refused.
    const Case cases[] = {{47, RUMBEL_ERR_INVALID_HMCFN_ID}, {46, RUMBEL_ERR_BAD_PTR},         {16, RUMBEL_ERR_BAD_PTR},
                          {15, RUMBEL_ERR_INVALID_HMCFN_ID}, {1, RUMBEL_ERR_INVALID_HMCFN_ID}, {0, RUMBEL_SUCCESS}};
    for (const Case& c : cases) {
        EXPECT_EQ(rumbel_sc_init_iw_hmc(dev.get(), c.id), c.status) << int(c.id);
        EXPECT_EQ(rumbel_sc_configure_iw_fpm(dev.get(), c.id), c.status) << int(c.id);
    }
    // A VF's HMC accepts 16 to 47 and then meets the query's limit of 46.
    EXPECT_EQ(rumbel_pf_init_vfhmc(dev.get(), 15, nullptr), RUMBEL_ERR_INVALID_HMCFN_ID);
    EXPECT_EQ(rumbel_pf_init_vfhmc(dev.get(), 48, nullptr), RUMBEL_ERR_INVALID_HMCFN_ID);
    EXPECT_EQ(rumbel_pf_init_vfhmc(dev.get(), 47, nullptr), RUMBEL_ERR_INVALID_HMCFN_ID);
}

TEST_F(FpmTest, AVirtualFunctionsQueryNeedsABufferTheHookDoesNotGive) {
    auto vf = std::make_unique<rumbel_vfdev>();
    std::array<rumbel_hmc_obj_info, RUMBEL_HMC_IW_MAX> vf_objects{};
    vf->hmc_info.hmc_obj = vf_objects.data();
    vf->pmf_index = 20;
    vf->iw_vf_idx = 3;
    dev->vf_dev[3] = vf.get();
    EXPECT_EQ(rumbel_sc_init_iw_hmc(dev.get(), 20), RUMBEL_ERR_NO_MEMORY);
    EXPECT_EQ(vf->fpm_query_buf, nullptr);

    // With the device's buffer for its index the query (a hook that sends
    // nothing) and the commit parse the same buffer.
    dev->vf_fpm_query_buf[3] = Dma(RUMBEL_FPM_QUERY_BUF_BYTES);
    Put(dev->vf_fpm_query_buf[3].va, 0, 2u | 4ull << 32);
    Put(dev->vf_fpm_query_buf[3].va, 8, 64u | 9ull << 32);
    UINT32 counts[RUMBEL_HMC_IW_MAX] = {};
    counts[RUMBEL_HMC_IW_QP] = 33;
    ASSERT_EQ(rumbel_pf_init_vfhmc(dev.get(), 20, counts), RUMBEL_SUCCESS);
    EXPECT_EQ(vf->fpm_query_buf, dev->vf_fpm_query_buf[3].va);
    EXPECT_EQ(vf->hmc_info.hmc_fn_id, 20);
    EXPECT_EQ(vf->hmc_info.sd_table.sd_cnt, 6u);
    EXPECT_EQ(vf_objects[RUMBEL_HMC_IW_QP].max_cnt, 64u);
    EXPECT_EQ(vf_objects[RUMBEL_HMC_IW_QP].size, 512u);
    EXPECT_EQ(vf_objects[RUMBEL_HMC_IW_QP].cnt, 33u);
    EXPECT_EQ(vf_objects[RUMBEL_HMC_IW_PBLE].size, 8u);
    EXPECT_EQ(rumbel_vf_hmcinfo_from_fpm(dev.get(), 20), &vf->hmc_info);
    EXPECT_EQ(rumbel_vfdev_from_fpm(dev.get(), 21), nullptr);
    EXPECT_EQ(engine().executed().size(), 0u);
    (void)rumbel_free_virt_mem(rhw.get(), &vf->hmc_info.sd_table.addr);
    dev->vf_dev[3] = nullptr;
}

TEST_F(FpmTest, StaticPagesAndTheResourceProfileWaitEitherWay) {
    EXPECT_EQ(rumbel_sc_STATIC_hmc_pages_allocated(&cqp, 0, 0, TRUE, TRUE), RUMBEL_SUCCESS);
    EXPECT_EQ(rumbel_sc_set_hmc_resource_profile(&cqp, 0, 2, 5, TRUE, TRUE), RUMBEL_SUCCESS);
    CreateCcq(8);
    EXPECT_EQ(rumbel_sc_STATIC_hmc_pages_allocated(&cqp, 0, 0, TRUE, FALSE), RUMBEL_SUCCESS);
    EXPECT_EQ(rumbel_sc_set_hmc_resource_profile(&cqp, 0, 2, 5, TRUE, FALSE), RUMBEL_SUCCESS);
    EXPECT_EQ(rumbel_sc_query_fpm_values(&cqp, 0, 0, &query, TRUE, RUMBEL_CQP_WAIT_POLL_CQ), RUMBEL_SUCCESS);
    EXPECT_EQ(Get(query.va, 0), 16ull << 32);
    // Not posted: the entry waits on the ring.
    const size_t executed = engine().executed().size();
    EXPECT_EQ(rumbel_sc_commit_fpm_values(&cqp, 0, 0, &commit, FALSE, RUMBEL_CQP_WAIT_POLL_REGS), RUMBEL_SUCCESS);
    EXPECT_EQ(engine().executed().size(), executed);
}

} // namespace
} // namespace fpm_test
