// The page-list pool's virtual-function routines by direct calls, on an
// engine brought up through module 5 (its hardware record gives the DMA
// memory and the registers): a virtual function's pool backed page by page
// and block by block as its physical function hands backing over, chunks
// taken circularly and the backing freed; the physical function recording
// and dropping a virtual function's backing in that function's HMC.
#include <vector>

#include "engine_fixture.h"

namespace rdma_engine_test {
namespace vf_pool_test {

constexpr UINT32 kPbles = 0x80000; // two segments: 4 KB chunks in 0, 256-byte chunks in 1

// An HMC record of `segments` segments whose PBLE range starts at `base`.
struct HmcRecord {
    explicit HmcRecord(UINT32 segments, UINT64 base, UINT8 fn_id) : objects(RUMBEL_HMC_IW_MAX), entries(segments) {
        info.signature = RUMBEL_HMC_SIGNATURE;
        info.hmc_fn_id = fn_id;
        info.hmc_obj = objects.data();
        info.sd_table.sd_cnt = segments;
        info.sd_table.sd_entry = entries.data();
        objects[RUMBEL_HMC_IW_PBLE].base = base;
        objects[RUMBEL_HMC_IW_PBLE].size = 8;
        objects[RUMBEL_HMC_IW_PBLE].cnt = kPbles;
    }
    rumbel_hmc_info info{};
    std::vector<rumbel_hmc_obj_info> objects;
    std::vector<rumbel_hmc_sd_entry> entries;
};

TEST_F(EngineTest, VirtualFunctionPoolAndItsBackingOnThePhysicalFunction) {
    ASSERT_EQ(_HuxZantorInitializeProtocolEngine(handle, 0, TRUE), 0u);
    const size_t up_blocks = LiveDma();

    // ---- a virtual function's engine: its own record and pool ----
    HmcRecord hmc(2, 0, 20);
    auto vf = std::make_unique<rumbel_sc_dev>();
    vf->dev_uk.signature = RUMBEL_DEV_SIGNATURE;
    vf->hw = dev()->hw;
    vf->hmc_info = &hmc.info;
    vf->hmc_fn_id = 20;
    rumbel_hmc_pble_info pool{};
    std::vector<rumbel_pble_chunk_info> large_chunks(512), small_chunks(8192);
    pool.type_info[RUMBEL_PBLE_4K].chunk_info = large_chunks.data();
    pool.type_info[RUMBEL_PBLE_256].chunk_info = small_chunks.data();
    vf->pble_info = &pool;
    ASSERT_EQ(rumbel_sc_pf_hmc_init_pble(vf.get()), RUMBEL_SUCCESS);
    rumbel_pble_type_info& large = pool.type_info[RUMBEL_PBLE_4K];
    rumbel_pble_type_info& small = pool.type_info[RUMBEL_PBLE_256];
    ASSERT_EQ(large.max_chunk_cnt, 512u);
    small.max_chunk_cnt = 16; // a short pool, to reach its end

    UINT32 first = 0, number = 0;
    UINT64 va = 0;
    EXPECT_EQ(rumbel_vf_hmc_alloc_pble(vf.get(), RUMBEL_PBLE_4K, &first, &va, &number), RUMBEL_ERR_BACKING_PAGE_ERROR);
    EXPECT_EQ(rumbel_vf_hmc_alloc_pble(nullptr, RUMBEL_PBLE_4K, &first, &va, &number), RUMBEL_ERR_BAD_PTR);
    // Two pages from the physical function back chunks 0 and 1 of 4 KB.
    zantor_dma_mem pages[2] = {};
    for (zantor_dma_mem& page : pages) {
        ASSERT_EQ(rumbel_allocate_dma_mem(vf->hw, &page, 4096, 4096), RUMBEL_SUCCESS);
        ASSERT_EQ(rumbel_vf_hmc_add_bp(vf.get(), RUMBEL_PBLE_4K, RUMBEL_SD_TYPE_PAGED, &page), RUMBEL_SUCCESS);
    }
    EXPECT_EQ(large.last_added_chunk, 1);
    EXPECT_TRUE(hmc.entries[0].valid);
    EXPECT_EQ(hmc.entries[0].entry_type, RUMBEL_SD_TYPE_PAGED);
    EXPECT_EQ(Get(hmc.entries[0].u.pd_table.pd_page_addr.va, 8), pages[1].pa | 1u);
    for (UINT32 k = 0; k < 2; ++k) {
        ASSERT_EQ(rumbel_vf_hmc_alloc_pble(vf.get(), RUMBEL_PBLE_4K, &first, &va, &number), RUMBEL_SUCCESS);
        EXPECT_EQ(number, k);
        EXPECT_EQ(first, 512u * k);
        EXPECT_EQ(va, static_cast<UINT64>(reinterpret_cast<uintptr_t>(pages[k].va)));
    }
    // The search goes on from the next chunk: chunk 2 is free but not
    // backed, even after chunk 0 is given back.
    ASSERT_EQ(rumbel_sc_pfvf_hmc_free_pble(vf.get(), RUMBEL_PBLE_4K, 0), RUMBEL_SUCCESS);
    EXPECT_EQ(rumbel_vf_hmc_alloc_pble(vf.get(), RUMBEL_PBLE_4K, &first, &va, &number), RUMBEL_ERR_BACKING_PAGE_ERROR);

    // A block for the 256-byte chunks' segment backs them all (the count
    // clamped to the pool); the seventeenth finds every chunk in use.
    zantor_dma_mem block{};
    ASSERT_EQ(rumbel_allocate_dma_mem(vf->hw, &block, 4096, 4096), RUMBEL_SUCCESS);
    ASSERT_EQ(rumbel_vf_hmc_add_bp(vf.get(), RUMBEL_PBLE_256, RUMBEL_SD_TYPE_DIRECT, &block), RUMBEL_SUCCESS);
    EXPECT_EQ(small.last_added_chunk, 15);
    EXPECT_EQ(hmc.entries[1].entry_type, RUMBEL_SD_TYPE_DIRECT);
    for (UINT32 k = 0; k < 16; ++k) {
        ASSERT_EQ(rumbel_vf_hmc_alloc_pble(vf.get(), RUMBEL_PBLE_256, &first, &va, &number), RUMBEL_SUCCESS);
        EXPECT_EQ(first, small.first_fpm_idx + 32u * k);
        EXPECT_EQ(va, static_cast<UINT64>(reinterpret_cast<uintptr_t>(block.va)) + 256u * k);
    }
    EXPECT_EQ(rumbel_vf_hmc_alloc_pble(vf.get(), RUMBEL_PBLE_256, &first, &va, &number),
              RUMBEL_ERR_NO_PBLCHUNKS_AVAILABLE);
    EXPECT_EQ(rumbel_vf_hmc_add_bp(vf.get(), RUMBEL_PBLE_256, RUMBEL_SD_TYPE_DIRECT, &block),
              RUMBEL_ERR_NO_PBLCHUNKS_AVAILABLE);

    // The release frees every page, page table and block, and no chunk
    // stays backed.
    ASSERT_EQ(rumbel_vf_free_pbl_chunk_bp(vf.get()), RUMBEL_SUCCESS);
    EXPECT_FALSE(hmc.entries[0].valid);
    EXPECT_FALSE(hmc.entries[1].valid);
    EXPECT_EQ(large.last_added_chunk, -1);
    EXPECT_FALSE(large.chunk_info[1].bp_valid);
    EXPECT_EQ(LiveDma(), up_blocks);

    // ---- the physical function, on a virtual function's HMC (id 20) ----
    HmcRecord vf_hmc(5, 3 * RUMBEL_HMC_SD_BYTES, 20); // PBLE range in segments 3 and 4
    rumbel_vfdev record{};
    record.hmc_info = vf_hmc.info;
    record.pmf_index = 20;
    record.iw_vf_idx = 3;
    dev()->vf_dev[3] = &record;
    rumbel_hmc_info& held = record.hmc_info;
    EXPECT_EQ(rumbel_pf_configure_vf_bp_for_pbles(dev(), 47, 3, 0, RUMBEL_SD_TYPE_DIRECT, 0x1000000),
              RUMBEL_ERR_INVALID_HMCFN_ID);
    EXPECT_EQ(rumbel_pf_configure_vf_bp_for_pbles(dev(), 21, 3, 0, RUMBEL_SD_TYPE_DIRECT, 0x1000000),
              RUMBEL_ERR_BAD_PTR);
    ASSERT_EQ(rumbel_pf_configure_vf_bp_for_pbles(dev(), 20, 3, 0, RUMBEL_SD_TYPE_DIRECT, 0x1000000), RUMBEL_SUCCESS);
    EXPECT_TRUE(held.sd_table.sd_entry[3].valid);
    EXPECT_EQ(held.sd_table.sd_entry[3].u.bp.addr.pa, 0x1000000u);
    // A page of the paged segment 4: its descriptor in the page table the
    // physical function made, its invalidation in the function's register.
    const size_t invalidations = engine().page_invalidations().size();
    ASSERT_EQ(rumbel_pf_configure_vf_bp_for_pbles(dev(), 20, 4, 7, RUMBEL_SD_TYPE_PAGED, 0x2345000), RUMBEL_SUCCESS);
    const rumbel_hmc_pd_table& table = held.sd_table.sd_entry[4].u.pd_table;
    ASSERT_NE(table.pd_entry, nullptr);
    EXPECT_TRUE(table.pd_entry[7].valid);
    EXPECT_TRUE(table.pd_entry[7].rsrc_pg);
    EXPECT_EQ(Get(table.pd_page_addr.va, 7 * 8), 0x2345000u | 1u);
    const std::pair<unsigned, uint32_t> added = {20, 4u | 7u << 16};
    ASSERT_EQ(engine().page_invalidations().size(), invalidations + 1);
    EXPECT_EQ(engine().page_invalidations().back(), added);
    EXPECT_GT(LiveDma(), up_blocks);

    // Dropped again: the page entry invalidated, the physical function's
    // page table freed, the virtual function's memory left alone.
    ASSERT_EQ(rumbel_pf_unconfigure_vf_pble_bp(dev(), 20), RUMBEL_SUCCESS);
    EXPECT_FALSE(held.sd_table.sd_entry[3].valid);
    EXPECT_FALSE(held.sd_table.sd_entry[4].valid);
    EXPECT_EQ(engine().page_invalidations().size(), invalidations + 2);
    EXPECT_EQ(engine().page_invalidations().back(), added);
    EXPECT_EQ(LiveDma(), up_blocks);
    EXPECT_EQ(rumbel_pf_unconfigure_vf_pble_bp(dev(), 47), RUMBEL_ERR_INVALID_HMCFN_ID);
    dev()->vf_dev[3] = nullptr;
    EXPECT_EQ(_HuxZantorReleaseProtocolEngine(handle), 0u);
}

} // namespace vf_pool_test
} // namespace rdma_engine_test
