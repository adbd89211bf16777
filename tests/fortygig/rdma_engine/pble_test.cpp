// The page-list pool on an engine brought up through module 5: the layout
// over the PBLE range the commit placed, chunks backed as they are handed
// out, the chunk-number checks, and the layout for other counts.
#include "engine_fixture.h"

namespace rdma_engine_test {
namespace {

TEST_F(EngineTest, PoolLayoutBackingAndChunkNumberChecks) {
    ASSERT_EQ(_HuxZantorInitializeProtocolEngine(handle, 0, TRUE), 0u);
    rumbel_sc_dev* d = dev();
    rumbel_hmc_obj_info& pble = d->hmc_info->hmc_obj[RUMBEL_HMC_IW_PBLE];
    ASSERT_EQ(pble.cnt, 0x80000u);
    ASSERT_NE(pble.base % 4096, 0u);
    const UINT32 initial = static_cast<UINT32>((4096 - pble.base % 4096) / 8);
    const rumbel_pble_type_info& large = d->pble_info->type_info[RUMBEL_PBLE_4K];
    const rumbel_pble_type_info& small = d->pble_info->type_info[RUMBEL_PBLE_256];
    EXPECT_EQ(d->pble_info->signature, RUMBEL_PBLE_SIGNATURE);
    EXPECT_EQ(large.max_chunk_cnt, 511u);
    EXPECT_EQ(large.first_fpm_idx, initial);
    EXPECT_EQ(small.max_chunk_cnt, 8192u);
    EXPECT_EQ(small.first_fpm_idx, initial + 512u * 511u);
    EXPECT_EQ(large.last_added_chunk, 0);

    // The next 4 KB chunk backs the next page, and that page alone.
    const size_t blocks = LiveDma();
    UINT32 chunk = 99;
    ASSERT_EQ(d->hmc_ops->pf_hmc_allocate_pble(d, RUMBEL_PBLE_4K, &chunk), RUMBEL_SUCCESS);
    EXPECT_EQ(chunk, 1u);
    EXPECT_EQ(large.last_added_chunk, 1);
    EXPECT_EQ(LiveDma(), blocks + 1);
    EXPECT_EQ(large.chunk_info[1].first_pble_idx, initial + 512u);
    EXPECT_NE(large.chunk_info[1].start_va / 4096, large.chunk_info[0].start_va / 4096);
    // The chunk's host page is the one the page table names for its FPM
    // address.
    const UINT64 fpm = pble.base + static_cast<UINT64>(large.chunk_info[1].first_pble_idx) * 8;
    const rumbel_hmc_sd_entry& segment = d->hmc_info->sd_table.sd_entry[fpm >> 21];
    const rumbel_hmc_pd_entry& page = segment.u.pd_table.pd_entry[(fpm >> 12) % 512];
    EXPECT_TRUE(page.valid);
    EXPECT_EQ(large.chunk_info[1].start_va,
              reinterpret_cast<uintptr_t>(page.bp.addr.va) + static_cast<UINT64>(fpm % 4096));
    // Freed, it is the first handed out again, with no new page.
    ASSERT_EQ(d->hmc_ops->pfvf_hmc_free_pble(d, RUMBEL_PBLE_4K, 1), RUMBEL_SUCCESS);
    ASSERT_EQ(d->hmc_ops->pf_hmc_allocate_pble(d, RUMBEL_PBLE_4K, &chunk), RUMBEL_SUCCESS);
    EXPECT_EQ(chunk, 1u);
    EXPECT_EQ(LiveDma(), blocks + 1);

    // The last chunk number is accepted, one more refused.
    struct Size {
        rumbel_chunk_size size;
        UINT32 count;
    };
    for (const Size& s : {Size{RUMBEL_PBLE_4K, 511}, Size{RUMBEL_PBLE_256, 8192}}) {
        UINT64 va = 1;
        UINT32 first = 0;
        EXPECT_EQ(d->hmc_ops->pf_hmc_pble_get_va(d, s.size, s.count - 1, &va), RUMBEL_SUCCESS);
        EXPECT_EQ(va, 0u); // not backed yet
        EXPECT_EQ(d->hmc_ops->pf_hmc_pble_get_first_fpm_index(d, s.size, s.count - 1, &first), RUMBEL_SUCCESS);
        EXPECT_EQ(d->hmc_ops->pfvf_hmc_free_pble(d, s.size, s.count - 1), RUMBEL_SUCCESS);
        EXPECT_EQ(d->hmc_ops->pf_hmc_pble_get_va(d, s.size, s.count, &va), RUMBEL_ERR_INVALID_PBLE_INDEX);
        EXPECT_EQ(d->hmc_ops->pf_hmc_pble_get_first_fpm_index(d, s.size, s.count, &first),
                  RUMBEL_ERR_INVALID_PBLE_INDEX);
        EXPECT_EQ(d->hmc_ops->pfvf_hmc_free_pble(d, s.size, s.count), RUMBEL_ERR_INVALID_PBLE_INDEX);
    }

    // Other layouts of the same record: a 4 KB-aligned base gives 512 and
    // 8192 chunks; a count that is not a multiple of 1024 is refused.
    const UINT64 base = pble.base;
    pble.base = (base + 4095) & ~4095ull;
    ASSERT_EQ(d->hmc_ops->pf_hmc_init_pble(d), RUMBEL_SUCCESS);
    EXPECT_EQ(large.max_chunk_cnt, 512u);
    EXPECT_EQ(large.first_fpm_idx, 0u);
    EXPECT_EQ(small.max_chunk_cnt, 8192u);
    EXPECT_EQ(small.first_fpm_idx, 512u * 512u);
    pble.cnt = 0x80000 - 64;
    EXPECT_EQ(d->hmc_ops->pf_hmc_init_pble(d), RUMBEL_ERR_INVALID_SIZE);
    pble.cnt = 0x80000;
    pble.base = base;

    ASSERT_EQ(_HuxZantorReleaseProtocolEngine(handle), 0u);
    EXPECT_EQ(LiveDma(), opened_blocks);
}

} // namespace
} // namespace rdma_engine_test
