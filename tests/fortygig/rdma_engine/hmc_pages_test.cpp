// Object ranges backed by host pages, by direct calls on a device with a
// running control queue pair (segment updates polled by registers): the
// segments the stand-in holds, the page references, the update command
// split at 11 segments, and a creation that fails part-way handing back
// what it added.
#include "tests/fortygig/rdma_control/rdma_fixture.h"

namespace hmc_pages_test {

class HmcPagesTest : public rdma_test::RdmaTest {
  protected:
    void SetUp() override {
        RdmaTest::SetUp();
        StartCqp(8);
        hmc_info->signature = RUMBEL_HMC_SIGNATURE;
        hmc_info->hmc_fn_id = 0;
        hmc_info->sd_table.sd_cnt = 16;
        ASSERT_EQ(rumbel_allocate_virt_mem(rhw.get(), &hmc_info->sd_table.addr,
                                           sizeof(rumbel_hmc_sd_entry) * hmc_info->sd_table.sd_cnt),
                  RUMBEL_SUCCESS);
        hmc_info->sd_table.sd_entry = static_cast<rumbel_hmc_sd_entry*>(hmc_info->sd_table.addr.va);
        std::memset(hmc_info->sd_table.sd_entry, 0, sizeof(rumbel_hmc_sd_entry) * hmc_info->sd_table.sd_cnt);
        engine().clear_record();
        baseline = LiveDma();
    }

    void Type(rumbel_hmc_rsrc_type type, UINT64 base, UINT64 size, UINT32 cnt) {
        objects[type].base = base;
        objects[type].size = size;
        objects[type].cnt = cnt;
    }
    rumbel_status_code Create(rumbel_hmc_rsrc_type type, UINT32 start = 0, UINT32 count = 0) {
        rumbel_hmc_create_obj_info info{};
        info.hmc_info = hmc_info.get();
        info.rsrc_type = type;
        info.start_idx = start;
        info.count = count != 0 ? count : objects[type].cnt;
        info.entry_type = RUMBEL_SD_TYPE_PAGED;
        info.is_pf = TRUE;
        return dev->hmc_ops->create_hmc_object(dev.get(), &info);
    }
    rumbel_status_code Delete(rumbel_hmc_rsrc_type type) {
        rumbel_hmc_del_obj_info info{};
        info.hmc_info = hmc_info.get();
        info.rsrc_type = type;
        info.count = objects[type].cnt;
        info.is_pf = TRUE;
        return dev->hmc_ops->del_hmc_object(dev.get(), &info);
    }
    bool Held(UINT32 segment) {
        auto it = engine().segments().find(segment);
        return it != engine().segments().end() && it->second.valid;
    }
    unsigned Updates() {
        unsigned count = 0;
        for (const auto& entry : engine().executed())
            count += entry.opcode() == 0x1F;
        return count;
    }
    rumbel_hmc_sd_entry& Segment(UINT32 index) { return hmc_info->sd_table.sd_entry[index]; }

    size_t baseline = 0;
};

TEST_F(HmcPagesTest, TwelveSegmentsTakeTwoUpdatesAndComeBackInTwo) {
    // The page-list type gets segments but no pages.
    Type(RUMBEL_HMC_IW_PBLE, 0, RUMBEL_HMC_SD_BYTES, 12);
    ASSERT_EQ(Create(RUMBEL_HMC_IW_PBLE), RUMBEL_SUCCESS);
    EXPECT_EQ(Updates(), 2u);
    for (UINT32 i = 0; i < 12; ++i) {
        EXPECT_TRUE(Held(i)) << i;
        EXPECT_EQ(engine().segments().at(i).address, Segment(i).u.pd_table.pd_page_addr.pa) << i;
    }
    EXPECT_FALSE(Held(12));
    EXPECT_EQ(hmc_info->sd_table.ref_cnt, 12u);
    EXPECT_EQ(LiveDma(), baseline + 12);

    engine().clear_record();
    ASSERT_EQ(Delete(RUMBEL_HMC_IW_PBLE), RUMBEL_SUCCESS);
    EXPECT_EQ(Updates(), 2u);
    for (UINT32 i = 0; i < 12; ++i)
        EXPECT_FALSE(Held(i)) << i;
    EXPECT_EQ(hmc_info->sd_table.ref_cnt, 0u);
    EXPECT_EQ(LiveDma(), baseline);
}

TEST_F(HmcPagesTest, RangeEndingOnASegmentBoundaryCoversNoFurtherSegment) {
    Type(RUMBEL_HMC_IW_PBLE, 0, 8, 0x40000); // exactly 2 MB
    ASSERT_EQ(Create(RUMBEL_HMC_IW_PBLE), RUMBEL_SUCCESS);
    EXPECT_TRUE(Held(0));
    EXPECT_FALSE(Segment(1).valid);
    ASSERT_EQ(Delete(RUMBEL_HMC_IW_PBLE), RUMBEL_SUCCESS);
    EXPECT_EQ(LiveDma(), baseline);
}

TEST_F(HmcPagesTest, IndexCountAndSegmentChecksComeBeforeAnyMemory) {
    Type(RUMBEL_HMC_IW_QP, 0, 4096, 8);
    EXPECT_EQ(Create(RUMBEL_HMC_IW_QP, 8, 1), RUMBEL_ERR_INVALID_HMC_OBJ_INDEX);
    EXPECT_EQ(Create(RUMBEL_HMC_IW_QP, 4, 5), RUMBEL_ERR_INVALID_HMC_OBJ_COUNT);
    Type(RUMBEL_HMC_IW_PBLE, 15 * RUMBEL_HMC_SD_BYTES, RUMBEL_HMC_SD_BYTES, 2); // segment 16 is past the table
    EXPECT_EQ(Create(RUMBEL_HMC_IW_PBLE), RUMBEL_ERR_INVALID_SD_INDEX);
    // More segments than one call can list.
    hmc_info->sd_table.sd_cnt = 5000;
    Type(RUMBEL_HMC_IW_PBLE, 0, RUMBEL_HMC_SD_BYTES, 4097);
    EXPECT_EQ(Create(RUMBEL_HMC_IW_PBLE), RUMBEL_ERR_INVALID_SD_INDEX);
    hmc_info->sd_table.sd_cnt = 16;
    EXPECT_EQ(LiveDma(), baseline);
    EXPECT_EQ(Updates(), 0u);
    EXPECT_EQ(Delete(RUMBEL_HMC_IW_PBLE), RUMBEL_ERR_INVALID_SD_INDEX);
}

TEST_F(HmcPagesTest, AFailedPageHandsBackWhatTheCallAddedAndKeepsTheSharedSegment) {
    // Two completion-queue pages at pages 8-9 of segment 0 first.
    Type(RUMBEL_HMC_IW_CQ, 8 * 4096, 4096, 2);
    ASSERT_EQ(Create(RUMBEL_HMC_IW_CQ), RUMBEL_SUCCESS);
    EXPECT_EQ(board().registers().last_write(RUMBEL_PD_INVALIDATE), 0u | 0x8000u | 9u << 16);
    const size_t with_cq = LiveDma();
    // A range over the last two pages of segment 0 and four of segment 1:
    // the third page of segment 1 finds no memory.
    Type(RUMBEL_HMC_IW_XF, RUMBEL_HMC_SD_BYTES - 2 * 4096, 4096, 6);
    engine().clear_record();
    driver->dma_successes_left = 2 + 1 + 2; // two pages in segment 0, segment 1's table, two of its pages
    EXPECT_EQ(Create(RUMBEL_HMC_IW_XF), RUMBEL_ERR_NO_MEMORY);
    driver->dma_successes_left = -1;
    EXPECT_EQ(LiveDma(), with_cq);
    EXPECT_EQ(Updates(), 0u);
    EXPECT_TRUE(Segment(0).valid);
    EXPECT_EQ(Segment(0).u.pd_table.ref_cnt, 2u);
    EXPECT_FALSE(Segment(1).valid);
    EXPECT_EQ(Segment(1).entry_type, RUMBEL_SD_TYPE_INVALID);
    EXPECT_EQ(hmc_info->sd_table.ref_cnt, 1u);

    // With memory: two types in segment 0; deleting the queue pairs keeps
    // it for the completion queues.
    Type(RUMBEL_HMC_IW_QP, 0, 4096, 8);
    ASSERT_EQ(Create(RUMBEL_HMC_IW_QP), RUMBEL_SUCCESS);
    EXPECT_EQ(Segment(0).u.pd_table.ref_cnt, 10u);
    ASSERT_EQ(Delete(RUMBEL_HMC_IW_QP), RUMBEL_SUCCESS);
    EXPECT_TRUE(Segment(0).valid);
    EXPECT_TRUE(Held(0));
    EXPECT_EQ(Segment(0).u.pd_table.ref_cnt, 2u);
    ASSERT_EQ(Delete(RUMBEL_HMC_IW_CQ), RUMBEL_SUCCESS);
    EXPECT_FALSE(Segment(0).valid);
    EXPECT_FALSE(Held(0));
    EXPECT_EQ(LiveDma(), baseline);
}

TEST_F(HmcPagesTest, APageAddedTwiceIsFreedByTheSecondRemove) {
    ASSERT_EQ(rumbel_add_sd_table_entry(rhw.get(), hmc_info.get(), 0, RUMBEL_SD_TYPE_PAGED, 0), RUMBEL_SUCCESS);
    ASSERT_EQ(rumbel_add_pd_table_entry(rhw.get(), hmc_info.get(), 5, nullptr), RUMBEL_SUCCESS);
    ASSERT_EQ(rumbel_add_pd_table_entry(rhw.get(), hmc_info.get(), 5, nullptr), RUMBEL_SUCCESS);
    rumbel_hmc_pd_table& table = Segment(0).u.pd_table;
    EXPECT_EQ(table.pd_entry[5].bp.ref_cnt, 2u);
    EXPECT_EQ(table.ref_cnt, 1u);
    EXPECT_EQ(Get(table.pd_page_addr.va, 5 * 8), table.pd_entry[5].bp.addr.pa | 1u);
    EXPECT_EQ(LiveDma(), baseline + 2);
    ASSERT_EQ(rumbel_remove_pd_bp(rhw.get(), hmc_info.get(), 5, TRUE), RUMBEL_SUCCESS);
    EXPECT_TRUE(table.pd_entry[5].valid);
    ASSERT_EQ(rumbel_remove_pd_bp(rhw.get(), hmc_info.get(), 5, TRUE), RUMBEL_SUCCESS);
    EXPECT_EQ(table.pd_entry, nullptr); // the last page took the entry array with it
    EXPECT_EQ(Get(table.pd_page_addr.va, 5 * 8), 0u);
    EXPECT_EQ(board().registers().last_write(RUMBEL_PD_INVALIDATE), 0u | 0x8000u | 5u << 16);
    EXPECT_EQ(LiveDma(), baseline + 1);
    // Index and type checks.
    EXPECT_EQ(rumbel_add_pd_table_entry(rhw.get(), hmc_info.get(), 16 * 512, nullptr),
              RUMBEL_ERR_INVALID_PAGE_DESC_INDEX);
    EXPECT_EQ(rumbel_remove_pd_bp(rhw.get(), hmc_info.get(), 512, TRUE), RUMBEL_ERR_INVALID_SD_TYPE);
    EXPECT_EQ(rumbel_prep_remove_pd_page(hmc_info.get(), 0), RUMBEL_SUCCESS);
    (void)rumbel_free_dma_mem(rhw.get(), &table.pd_page_addr);
    EXPECT_EQ(LiveDma(), baseline);
}

} // namespace hmc_pages_test
