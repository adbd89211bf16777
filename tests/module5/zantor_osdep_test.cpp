// The 40-gigabit chip layer's OS services: fill and copy kinds, the memory
// records and their refusals, and the shared-code print.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "zantor_fixture.h"

namespace zantor_osdep_test {
namespace {

using zantor_test::ZantorTest;

class ZantorOsdepTest : public ZantorTest {};

// Fills and copies by kind: host memory directly, driver memory through the
// core; a NULL pointer or an unknown kind does nothing and answers NULL.
TEST_F(ZantorOsdepTest, FillAndCopyByKind) {
    zantor_dma_mem dma{};
    ASSERT_EQ(zantor_allocate_dma_mem(&hw, &dma, zantor_mem_bp, 64, 4096), ZANTOR_SUCCESS);
    UINT8 host_block[64];
    UINT8 back[64];

    memset(host_block, 0, sizeof(host_block));
    EXPECT_EQ(zantor_memset_vorl(host_block, 0xA5, 16, ZANTOR_NONDMA_MEM), host_block);
    EXPECT_EQ(host_block[15], 0xA5);
    EXPECT_EQ(host_block[16], 0);
    EXPECT_EQ(zantor_memset_vorl(dma.va, 0x3C, 64, ZANTOR_DMA_MEM), dma.va);
    EXPECT_EQ(zantor_memcpy_vorl(back, dma.va, 64, ZANTOR_DMA_TO_NONDMA), back);
    EXPECT_EQ(back[0], 0x3C);
    EXPECT_EQ(back[63], 0x3C);

    memset(host_block, 0x11, sizeof(host_block));
    EXPECT_EQ(zantor_memcpy_vorl(dma.va, host_block, 32, ZANTOR_NONDMA_TO_DMA), dma.va);
    EXPECT_EQ(zantor_memcpy_vorl(static_cast<UINT8*>(dma.va) + 32, dma.va, 32, ZANTOR_DMA_TO_DMA),
              static_cast<UINT8*>(dma.va) + 32);
    EXPECT_EQ(zantor_memcpy_vorl(back, dma.va, 64, ZANTOR_DMA_TO_NONDMA), back);
    EXPECT_EQ(back[63], 0x11);
    EXPECT_EQ(zantor_memcpy_vorl(back, host_block, 8, ZANTOR_NONDMA_TO_NONDMA), back);

    // Refusals leave the memory as it was.
    memset(back, 0x77, sizeof(back));
    EXPECT_EQ(zantor_memset_vorl(back, 0, 8, 2), nullptr);
    EXPECT_EQ(zantor_memset_vorl(nullptr, 0, 8, ZANTOR_NONDMA_MEM), nullptr);
    EXPECT_EQ(zantor_memcpy_vorl(back, host_block, 8, 4), nullptr);
    EXPECT_EQ(zantor_memcpy_vorl(nullptr, host_block, 8, ZANTOR_NONDMA_TO_NONDMA), nullptr);
    EXPECT_EQ(zantor_memcpy_vorl(back, nullptr, 8, ZANTOR_NONDMA_TO_NONDMA), nullptr);
    EXPECT_EQ(back[0], 0x77);

    EXPECT_EQ(zantor_free_dma_mem(&hw, &dma), ZANTOR_SUCCESS);
}

// The memory records: refusals (-5), zero-filled host blocks, DMA blocks with
// their bus address, -18 when the core has none, and frees that clear the
// record and give the block back.
TEST_F(ZantorOsdepTest, MemoryRecords) {
    const size_t live = LiveDma();
    zantor_virt_mem virt{};
    zantor_dma_mem dma{};
    zantor_hw no_handle{};

    EXPECT_EQ(zantor_allocate_virt_mem(&hw, &virt, 0), ZANTOR_ERR_PARAM);
    EXPECT_EQ(zantor_allocate_virt_mem(&no_handle, &virt, 16), ZANTOR_ERR_PARAM);
    EXPECT_EQ(zantor_allocate_virt_mem(&hw, nullptr, 16), ZANTOR_ERR_PARAM);
    EXPECT_EQ(zantor_free_virt_mem(&hw, nullptr), ZANTOR_ERR_PARAM);
    EXPECT_EQ(zantor_free_virt_mem(&no_handle, &virt), ZANTOR_ERR_PARAM);
    EXPECT_EQ(zantor_allocate_dma_mem(&hw, &dma, zantor_mem_bp, 0, 4096), ZANTOR_ERR_PARAM);
    EXPECT_EQ(zantor_allocate_dma_mem(&no_handle, &dma, zantor_mem_bp, 16, 4096), ZANTOR_ERR_PARAM);
    EXPECT_EQ(zantor_allocate_dma_mem(&hw, nullptr, zantor_mem_bp, 16, 4096), ZANTOR_ERR_PARAM);
    // A size past 32 bits is not cut to its low bits (a 64-byte block
    // recorded as 4 GB and 64 bytes): it is memory the core cannot give.
    EXPECT_EQ(zantor_allocate_dma_mem(&hw, &dma, zantor_mem_bp, 0x100000040ull, 4096), ZANTOR_ERR_NO_MEMORY);
    EXPECT_EQ(dma.va, nullptr);
    EXPECT_EQ(zantor_free_dma_mem(&hw, nullptr), ZANTOR_ERR_PARAM);
    EXPECT_EQ(zantor_free_dma_mem(&no_handle, &dma), ZANTOR_ERR_PARAM);

    ASSERT_EQ(zantor_allocate_virt_mem(&hw, &virt, 40), ZANTOR_SUCCESS);
    ASSERT_NE(virt.va, nullptr);
    EXPECT_EQ(virt.size, 40u);
    EXPECT_EQ(static_cast<UINT8*>(virt.va)[39], 0);
    EXPECT_EQ(zantor_free_virt_mem(&hw, &virt), ZANTOR_SUCCESS);
    EXPECT_EQ(virt.va, nullptr);
    EXPECT_EQ(virt.size, 0u);
    EXPECT_EQ(zantor_free_virt_mem(&hw, &virt), ZANTOR_SUCCESS); // a NULL block is ignored

    ASSERT_EQ(zantor_allocate_dma_mem(&hw, &dma, zantor_mem_arq_ring, 1024, 4096), ZANTOR_SUCCESS);
    EXPECT_NE(dma.va, nullptr);
    EXPECT_NE(dma.pa, 0u);
    EXPECT_EQ(dma.pa % 4096, 0u);
    EXPECT_EQ(dma.size, 1024u);
    EXPECT_EQ(LiveDma(), live + 1);
    EXPECT_EQ(zantor_free_dma_mem(&hw, &dma), ZANTOR_SUCCESS);
    EXPECT_EQ(dma.va, nullptr);
    EXPECT_EQ(dma.pa, 0u);
    EXPECT_EQ(dma.size, 0u);
    EXPECT_EQ(LiveDma(), live);

    driver->mmap_fails = true;
    EXPECT_EQ(zantor_allocate_dma_mem(&hw, &dma, zantor_mem_bp, 64, 4096), ZANTOR_ERR_NO_MEMORY);
    driver->mmap_fails = false;
    EXPECT_EQ(dma.va, nullptr);
    EXPECT_EQ(LiveDma(), live);
}

// The shared-code print goes out on the core's mask 0x40 whatever the log
// class, cut at 511 characters; with the mask off nothing is printed.
TEST_F(ZantorOsdepTest, PrintCutsAt511Characters) {
    const std::string long_text(600, 'x');
    zantor_debug(&hw, ZANTOR_DEBUG_NVM, "%s|\n", long_text.c_str());
    EXPECT_FALSE(Printed("xxxx"));

    WatchMessages(0x40);
    zantor_debug(&hw, ZANTOR_DEBUG_NVM, "%s|\n", long_text.c_str());
    zantor_debug(&hw, 0, "short %d\n", 7);
    const std::string all = Messages();
    EXPECT_NE(all.find(std::string(511, 'x')), std::string::npos);
    EXPECT_EQ(all.find(std::string(512, 'x')), std::string::npos);
    EXPECT_EQ(all.find("x|"), std::string::npos);
    EXPECT_NE(all.find("short 7"), std::string::npos);
}

} // namespace
} // namespace zantor_osdep_test
