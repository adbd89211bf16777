// The LAN host memory cache on the board model: sizing, backing (direct and
// paged, with the fallback), the segments and page descriptors the board
// latched, undo on failure, object addresses, and the queue contexts read
// through the board's resolver.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "module5/chip/zantor_lan_hmc.h"
#include "zantor_fixture.h"

namespace zantor_hmc_test {
namespace {

using zantor_test::ZantorTest;

class ZantorHmcTest : public ZantorTest {
  protected:
    void SetUp() override {
        ZantorTest::SetUp();
        ASSERT_EQ(zantor_init_shared_code(&hw), ZANTOR_SUCCESS);
    }
    void TearDown() override {
        if (hw.hmc.hmc_obj != nullptr && hw.hmc.sd_table.sd_entry != nullptr)
            (void)zantor_shutdown_lan_hmc(&hw);
        ZantorTest::TearDown();
    }
    std::vector<uint8_t> CacheBytes(uint64_t offset, size_t length) {
        std::vector<uint8_t> bytes(length);
        EXPECT_TRUE(board().hmc().read(offset, bytes));
        return bytes;
    }
};

// The sizing examples: 1536 + 1536 queues fill 245760 bytes in one
// segment; three transmit queues of 128 bytes put the receive base at 512;
// more queues than the device has are refused.
TEST_F(ZantorHmcTest, Sizing) {
    EXPECT_EQ(zantor_calculate_l2fpm_size(1536, 1536, 0, 0), 245760u);
    EXPECT_EQ(zantor_calculate_l2fpm_size(3, 1, 0, 0), 512u + 512u);
    EXPECT_EQ(zantor_align_l2obj_base(384), 512u);

    ASSERT_EQ(zantor_init_lan_hmc(&hw, 1536, 1536, 0, 0), ZANTOR_SUCCESS);
    EXPECT_EQ(hw.hmc.signature, ZANTOR_HMC_INFO_SIGNATURE);
    EXPECT_EQ(hw.hmc.sd_table.sd_cnt, 1u);
    EXPECT_EQ(hw.hmc.hmc_obj[ZANTOR_HMC_LAN_FULL].size, 245760u);
    EXPECT_EQ(hw.hmc.hmc_obj[ZANTOR_HMC_LAN_RX].base, 196608u);
    EXPECT_EQ(hw.hmc.hmc_obj[ZANTOR_HMC_LAN_TX].size, 128u);
    EXPECT_EQ(hw.hmc.hmc_obj[ZANTOR_HMC_LAN_RX].size, 32u);
    EXPECT_EQ(hw.hmc.hmc_obj[ZANTOR_HMC_LAN_FULL].cnt, 3072u);
    (void)zantor_shutdown_lan_hmc(&hw);

    ASSERT_EQ(zantor_init_lan_hmc(&hw, 3, 1, 0, 0), ZANTOR_SUCCESS);
    EXPECT_EQ(hw.hmc.hmc_obj[ZANTOR_HMC_LAN_RX].base, 512u);
    (void)zantor_shutdown_lan_hmc(&hw);

    WatchMessages();
    EXPECT_EQ(zantor_init_lan_hmc(&hw, 1537, 1, 0, 0), ZANTOR_ERR_INVALID_HMC_OBJ_COUNT);
    EXPECT_TRUE(Printed("zantor_init_lan_hmc: zantor_init_lan_hmc: Tx context: asks for 0x601 but max allowed is "
                        "0x600, returns error -50"));
    EXPECT_EQ(hw.hmc.hmc_obj, nullptr);
    EXPECT_EQ(zantor_init_lan_hmc(&hw, 1, 1, 4097, 0), ZANTOR_ERR_INVALID_HMC_OBJ_COUNT);
    EXPECT_TRUE(Printed("FCoE context: asks for 0x1001 but max allowed is 0x1000"));
}

// A cache too large for one DMA block: direct-preferred ends paged, with the
// segment, its page descriptors, bases and counts as the board latched
// them; direct-only fails; an unknown model is refused. Shutdown gives
// every block back.
TEST_F(ZantorHmcTest, BackingLargeCacheEndsPaged) {
    const size_t live = LiveDma();
    ASSERT_EQ(zantor_init_lan_hmc(&hw, 1536, 1536, 0, 0), ZANTOR_SUCCESS);
    EXPECT_EQ(zantor_configure_lan_hmc(&hw, ZANTOR_HMC_MODEL_DIRECT_ONLY), ZANTOR_ERR_NO_MEMORY);
    EXPECT_EQ(LiveDma(), live);
    WatchMessages();
    EXPECT_EQ(zantor_configure_lan_hmc(&hw, ZANTOR_HMC_MODEL_UNKNOWN), ZANTOR_ERR_INVALID_SD_TYPE);
    EXPECT_TRUE(Printed("zantor_configure_lan_hmc: zantor_configure_lan_hmc: Unknown SD type: -47"));
    ASSERT_EQ(zantor_configure_lan_hmc(&hw, ZANTOR_HMC_MODEL_DIRECT_PREFERRED), ZANTOR_SUCCESS);

    const auto& segments = board().hmc().segments();
    ASSERT_EQ(segments.count(0), 1u);
    const sim::FortygigHmcBlock::Segment& segment = segments.at(0);
    EXPECT_TRUE(segment.valid());
    EXPECT_FALSE(segment.direct());
    EXPECT_EQ(segment.low & 0x800u, 0x800u);
    const zantor_hmc_sd_entry& entry = hw.hmc.sd_table.sd_entry[0];
    EXPECT_EQ(entry.entry_type, ZANTOR_SD_TYPE_PAGED);
    EXPECT_EQ(segment.address(), entry.u.pd_table.pd_page_addr.pa);
    EXPECT_EQ(entry.u.pd_table.ref_cnt, 60u); // 245760 bytes of 4 KB pages

    const unsigned fn = hw.hmc.hmc_fn_id;
    EXPECT_EQ(board().registers().get(0xC6200 + 4 * fn), 0u);
    EXPECT_EQ(board().registers().get(0xC6300 + 4 * fn), 1536u);
    EXPECT_EQ(board().registers().get(0xC6400 + 4 * fn), 196608u >> 9);
    EXPECT_EQ(board().registers().get(0xC6500 + 4 * fn), 1536u);
    EXPECT_EQ(board().hmc().object_base(sim::HmcObject::Rx, fn), 196608u);

    // Every page through the resolver: queue q's context lies in page
    // (offset / 4 KB) at offset mod 4 KB.
    for (const UINT32 q : {0u, 31u, 32u, 1535u}) {
        SCOPED_TRACE(q);
        const uint64_t offset = 128ull * q;
        const zantor_hmc_pd_entry& page = entry.u.pd_table.pd_entry[offset / 4096];
        ASSERT_TRUE(page.valid);
        EXPECT_EQ(board().tx_context_address(q), page.bp.addr.pa + offset % 4096);
        UINT8* va = nullptr;
        ASSERT_EQ(zantor_hmc_get_object_va(&hw, &va, ZANTOR_HMC_LAN_TX, q), ZANTOR_SUCCESS);
        EXPECT_EQ(va, static_cast<UINT8*>(page.bp.addr.va) + offset % 4096);
    }
    EXPECT_EQ(board().rx_context_address(1535),
              entry.u.pd_table.pd_entry[(196608 + 32 * 1535) / 4096].bp.addr.pa + (196608 + 32 * 1535) % 4096);

    EXPECT_EQ(zantor_shutdown_lan_hmc(&hw), ZANTOR_SUCCESS);
    EXPECT_EQ(board().hmc().invalidations().size(), 60u);
    EXPECT_EQ(board().hmc().invalidations().front(), 0u);
    EXPECT_EQ(board().hmc().invalidations().back(), 59u << 16);
    EXPECT_FALSE(board().hmc().segments().at(0).valid());
    EXPECT_EQ(LiveDma(), live);
}

// A small cache is one direct block.
TEST_F(ZantorHmcTest, SmallCacheIsDirect) {
    ASSERT_EQ(zantor_init_lan_hmc(&hw, 16, 16, 0, 0), ZANTOR_SUCCESS);
    ASSERT_EQ(zantor_configure_lan_hmc(&hw, ZANTOR_HMC_MODEL_DIRECT_PREFERRED), ZANTOR_SUCCESS);
    const sim::FortygigHmcBlock::Segment& segment = board().hmc().segments().at(0);
    EXPECT_TRUE(segment.direct());
    EXPECT_TRUE(segment.valid());
    const zantor_hmc_sd_entry& entry = hw.hmc.sd_table.sd_entry[0];
    EXPECT_EQ(entry.entry_type, ZANTOR_SD_TYPE_DIRECT);
    EXPECT_EQ(entry.u.bp.addr.size, 2048u + 512u);
    UINT8* va = nullptr;
    ASSERT_EQ(zantor_hmc_get_object_va(&hw, &va, ZANTOR_HMC_LAN_RX, 3), ZANTOR_SUCCESS);
    EXPECT_EQ(va, static_cast<UINT8*>(entry.u.bp.addr.va) + 2048 + 3 * 32);
    EXPECT_EQ(board().rx_context_address(3), entry.u.bp.addr.pa + 2048 + 3 * 32);

    WatchMessages();
    EXPECT_EQ(zantor_hmc_get_object_va(&hw, &va, ZANTOR_HMC_LAN_RX, 16), ZANTOR_ERR_INVALID_HMC_OBJ_INDEX);
    EXPECT_TRUE(Printed("zantor_hmc_get_object_va: zantor_hmc_get_object_va: returns error 0"));
    EXPECT_EQ(zantor_hmc_get_object_va(&hw, nullptr, ZANTOR_HMC_LAN_RX, 1), ZANTOR_ERR_BAD_PTR);
}

// The device's object sizes larger than the fixed ones the cache was sized
// by: an object that does not lie wholly inside the memory backing it has
// no address, and its context is neither written nor cleared (read as they
// stand, receive object 3 of 4096 bytes lies 11 KB past the 2.5 KB block,
// and clearing object 0 would zero 4 KB of it). A size exponent past 63
// bits is refused at sizing.
TEST_F(ZantorHmcTest, ObjectsPastTheirBackingHaveNoAddress) {
    sim::FortygigBoardConfig config;
    config.hmc.rx_size_exponent = 12;
    Rebuild(config);
    ASSERT_EQ(zantor_init_shared_code(&hw), ZANTOR_SUCCESS);
    ASSERT_EQ(zantor_init_lan_hmc(&hw, 16, 16, 0, 0), ZANTOR_SUCCESS);
    ASSERT_EQ(zantor_configure_lan_hmc(&hw, ZANTOR_HMC_MODEL_DIRECT_PREFERRED), ZANTOR_SUCCESS);
    ASSERT_EQ(hw.hmc.sd_table.sd_entry[0].u.bp.addr.size, 2048u + 512u);
    UINT8* va = nullptr;
    EXPECT_EQ(zantor_hmc_get_object_va(&hw, &va, ZANTOR_HMC_LAN_RX, 3), ZANTOR_ERR_INVALID_HMC_OBJ_INDEX);
    EXPECT_EQ(va, nullptr);
    EXPECT_EQ(zantor_clear_lan_rx_queue_context(&hw, 0), ZANTOR_ERR_INVALID_HMC_OBJ_INDEX);
    zantor_hmc_obj_rxq rxq{};
    rxq.qlen = 64;
    EXPECT_EQ(zantor_set_lan_rx_queue_context(&hw, 3, &rxq), ZANTOR_ERR_INVALID_HMC_OBJ_INDEX);
    // The transmit objects keep their size and their addresses.
    EXPECT_EQ(zantor_hmc_get_object_va(&hw, &va, ZANTOR_HMC_LAN_TX, 15), ZANTOR_SUCCESS);
    (void)zantor_shutdown_lan_hmc(&hw);

    config.hmc.tx_size_exponent = 64;
    Rebuild(config);
    ASSERT_EQ(zantor_init_shared_code(&hw), ZANTOR_SUCCESS);
    EXPECT_EQ(zantor_init_lan_hmc(&hw, 16, 16, 0, 0), ZANTOR_ERR_INVALID_SIZE);
    EXPECT_EQ(hw.hmc.hmc_obj, nullptr);
}

// A page allocation that fails part way: the pages of the segment added so
// far go again, the failure is the result, and nothing is left after the
// shutdown. Requests outside the objects are refused.
TEST_F(ZantorHmcTest, CreateUndoesAFailedPage) {
    const size_t live = LiveDma();
    ASSERT_EQ(zantor_init_lan_hmc(&hw, 1536, 1536, 0, 0), ZANTOR_SUCCESS);
    // The descriptor page and ten pages, then no more memory.
    driver->dma_successes_left = 11;
    EXPECT_EQ(zantor_configure_lan_hmc(&hw, ZANTOR_HMC_MODEL_PAGED_ONLY), ZANTOR_ERR_NO_MEMORY);
    driver->dma_successes_left = -1;
    EXPECT_EQ(hw.hmc.sd_table.sd_entry[0].u.pd_table.ref_cnt, 0u);
    EXPECT_EQ(board().hmc().invalidations().size(), 10u);
    EXPECT_EQ(LiveDma(), live + 1); // the page of descriptors, until the shutdown
    EXPECT_EQ(zantor_shutdown_lan_hmc(&hw), ZANTOR_SUCCESS);
    EXPECT_EQ(LiveDma(), live);

    ASSERT_EQ(zantor_init_lan_hmc(&hw, 4, 4, 0, 0), ZANTOR_SUCCESS);
    zantor_hmc_lan_create_obj_info info{};
    info.hmc_info = &hw.hmc;
    info.rsrc_type = ZANTOR_HMC_LAN_TX;
    info.start_idx = 4;
    info.count = 1;
    info.entry_type = ZANTOR_SD_TYPE_PAGED;
    EXPECT_EQ(zantor_create_lan_hmc_object(&hw, &info), ZANTOR_ERR_INVALID_HMC_OBJ_INDEX);
    info.start_idx = 2;
    info.count = 3;
    EXPECT_EQ(zantor_create_lan_hmc_object(&hw, &info), ZANTOR_ERR_INVALID_HMC_OBJ_COUNT);
    // A count that wraps the first index's 32 bits round to a small end is
    // still past the objects.
    info.count = 0xFFFFFFFF;
    EXPECT_EQ(zantor_create_lan_hmc_object(&hw, &info), ZANTOR_ERR_INVALID_HMC_OBJ_COUNT);
    EXPECT_EQ(zantor_create_lan_hmc_object(&hw, nullptr), ZANTOR_ERR_BAD_PTR);
    hw.hmc.signature = 0;
    info.count = 1;
    EXPECT_EQ(zantor_create_lan_hmc_object(&hw, &info), ZANTOR_ERR_BAD_PTR);
    hw.hmc.signature = ZANTOR_HMC_INFO_SIGNATURE;
    zantor_hmc_lan_delete_obj_info del{};
    del.hmc_info = &hw.hmc;
    del.rsrc_type = ZANTOR_HMC_LAN_TX;
    del.start_idx = 5;
    del.count = 1;
    EXPECT_EQ(zantor_delete_lan_hmc_object(&hw, &del), ZANTOR_ERR_INVALID_HMC_OBJ_INDEX);
    del.start_idx = 2;
    del.count = 0xFFFFFFFF;
    EXPECT_EQ(zantor_delete_lan_hmc_object(&hw, &del), ZANTOR_ERR_INVALID_HMC_OBJ_COUNT);
}

// A bit writer of the test's own: each field's value bit by bit, the bits
// past the field's own bytes dropped.
void WriteField(std::vector<uint8_t>& context, const zantor_context_ele& f, const uint8_t* host) {
    uint64_t value = 0;
    memcpy(&value, host + f.offset, f.size_of);
    for (unsigned b = 0; b < f.width; b++) {
        const unsigned bit = f.lsb + b;
        if (f.lsb % 8 + b >= f.size_of * 8u)
            break;
        const uint8_t mask = static_cast<uint8_t>(1u << (bit % 8));
        if ((value >> b) & 1)
            context[bit / 8] |= mask;
        else
            context[bit / 8] &= static_cast<uint8_t>(~mask);
    }
}

template <typename Record> void Fill(Record& record) {
    auto* bytes = reinterpret_cast<uint8_t*>(&record);
    for (size_t i = 0; i < sizeof(record); i++)
        bytes[i] = static_cast<uint8_t>(0x5B * (i + 1) + 0x11);
}

// Queue contexts packed into the cache equal what the test's own writer
// builds from the field tables; unpacking gives the fields back cut to
// what the layout keeps; clearing zeroes the object.
TEST_F(ZantorHmcTest, QueueContexts) {
    ASSERT_EQ(zantor_init_lan_hmc(&hw, 64, 64, 0, 0), ZANTOR_SUCCESS);
    ASSERT_EQ(zantor_configure_lan_hmc(&hw, ZANTOR_HMC_MODEL_PAGED_ONLY), ZANTOR_SUCCESS);
    const unsigned fn = hw.hmc.hmc_fn_id;

    zantor_hmc_obj_rxq rx{};
    Fill(rx);
    rx.rxmax = 5 * 0x3000; // 0xF000: the 14-bit field keeps 0x3000
    rx.qlen = 0x1FFF;
    ASSERT_EQ(zantor_set_lan_rx_queue_context(&hw, 7, &rx), ZANTOR_SUCCESS);
    std::vector<uint8_t> expected(32, 0);
    for (const zantor_context_ele* f = zantor_hmc_rxq_ce_info; f->width != 0; f++)
        WriteField(expected, *f, reinterpret_cast<const uint8_t*>(&rx));
    EXPECT_EQ(CacheBytes(board().hmc().object_offset(sim::HmcObject::Rx, fn, 7), 32), expected);

    zantor_hmc_obj_rxq back{};
    ASSERT_EQ(zantor_get_lan_rx_queue_context(&hw, 7, &back), ZANTOR_SUCCESS);
    EXPECT_EQ(back.rxmax, 0x3000u);
    EXPECT_EQ(back.qlen, 0x1FFF);
    EXPECT_EQ(back.base, rx.base & ((1ull << 57) - 1));
    EXPECT_EQ(back.larch0, rx.larch0 & 0x0FFF); // 12 of its 16 bits fit
    EXPECT_EQ(back.head, rx.head & 0x1FFF);

    // qlen alone at bit 89 touches bytes 11 and 12 only.
    ASSERT_EQ(zantor_clear_lan_rx_queue_context(&hw, 8), ZANTOR_SUCCESS);
    std::vector<UINT8> saved = CacheBytes(board().hmc().object_offset(sim::HmcObject::Rx, fn, 8), 32);
    EXPECT_EQ(saved, std::vector<UINT8>(32, 0));
    static const zantor_context_ele kQlenOnly[] = {{static_cast<UINT16>(offsetof(zantor_hmc_obj_rxq, qlen)), 2, 13, 89},
                                                   {0, 0, 0, 0}};
    UINT8* object = nullptr;
    ASSERT_EQ(zantor_hmc_get_object_va(&hw, &object, ZANTOR_HMC_LAN_RX, 8), ZANTOR_SUCCESS);
    ASSERT_EQ(zantor_set_hmc_context(object, kQlenOnly, reinterpret_cast<const UINT8*>(&rx)), ZANTOR_SUCCESS);
    std::vector<UINT8> qlen_only(32, 0);
    qlen_only[11] = 0xFE;
    qlen_only[12] = 0x3F;
    EXPECT_EQ(CacheBytes(board().hmc().object_offset(sim::HmcObject::Rx, fn, 8), 32), qlen_only);

    zantor_hmc_obj_txq tx{};
    Fill(tx);
    ASSERT_EQ(zantor_set_lan_tx_queue_context(&hw, 63, &tx), ZANTOR_SUCCESS);
    expected.assign(128, 0);
    for (const zantor_context_ele* f = zantor_hmc_txq_ce_info; f->width != 0; f++)
        WriteField(expected, *f, reinterpret_cast<const uint8_t*>(&tx));
    EXPECT_EQ(CacheBytes(board().hmc().object_offset(sim::HmcObject::Tx, fn, 63), 128), expected);
    zantor_hmc_obj_txq tx_back{};
    ASSERT_EQ(zantor_get_lan_tx_queue_context(&hw, 63, &tx_back), ZANTOR_SUCCESS);
    EXPECT_EQ(tx_back.ttail, tx.ttail & 0x7FF);   // 11 bits kept
    EXPECT_EQ(tx_back.eipt, tx.eipt & 0x1);       // 1 bit kept
    EXPECT_EQ(tx_back.l2tag2, tx.l2tag2 & 0x1FF); // 9 bits kept
    EXPECT_EQ(tx_back.lso_seg, tx.lso_seg & 0x3FF);
    EXPECT_EQ(tx_back.crc, tx.crc);
    EXPECT_EQ(tx_back.head_wb_addr, tx.head_wb_addr);
    ASSERT_EQ(zantor_clear_lan_tx_queue_context(&hw, 63), ZANTOR_SUCCESS);
    EXPECT_EQ(CacheBytes(board().hmc().object_offset(sim::HmcObject::Tx, fn, 63), 128), std::vector<uint8_t>(128, 0));

    EXPECT_EQ(zantor_set_lan_tx_queue_context(&hw, 64, &tx), ZANTOR_ERR_INVALID_HMC_OBJ_INDEX);
}

// Objects the device sizes smaller than a packed context: a transmit
// context spans 124 bytes, so written into a 64-byte transmit object it
// would run into the next object (transmit queue 15 into receive queue 0).
// Such a context is refused in both directions and nothing is written; the
// receive objects, large enough for theirs, keep working.
TEST_F(ZantorHmcTest, ContextsLargerThanTheirObjectAreRefused) {
    sim::FortygigBoardConfig config;
    config.hmc.tx_size_exponent = 6;
    Rebuild(config);
    ASSERT_EQ(zantor_init_shared_code(&hw), ZANTOR_SUCCESS);
    ASSERT_EQ(zantor_init_lan_hmc(&hw, 16, 16, 0, 0), ZANTOR_SUCCESS);
    ASSERT_EQ(zantor_configure_lan_hmc(&hw, ZANTOR_HMC_MODEL_DIRECT_PREFERRED), ZANTOR_SUCCESS);
    ASSERT_EQ(hw.hmc.hmc_obj[ZANTOR_HMC_LAN_TX].size, 64u);
    ASSERT_EQ(hw.hmc.hmc_obj[ZANTOR_HMC_LAN_RX].base, 1024u);
    const std::vector<uint8_t> before = CacheBytes(0, 2048);

    zantor_hmc_obj_txq tx{};
    Fill(tx);
    EXPECT_EQ(zantor_set_lan_tx_queue_context(&hw, 15, &tx), ZANTOR_ERR_INVALID_SIZE);
    EXPECT_EQ(CacheBytes(0, 2048), before);
    zantor_hmc_obj_txq tx_back{};
    EXPECT_EQ(zantor_get_lan_tx_queue_context(&hw, 15, &tx_back), ZANTOR_ERR_INVALID_SIZE);

    zantor_hmc_obj_rxq rx{};
    Fill(rx);
    EXPECT_EQ(zantor_set_lan_rx_queue_context(&hw, 0, &rx), ZANTOR_SUCCESS);
    zantor_hmc_obj_rxq rx_back{};
    EXPECT_EQ(zantor_get_lan_rx_queue_context(&hw, 0, &rx_back), ZANTOR_SUCCESS);
    EXPECT_EQ(rx_back.qlen, rx.qlen & 0x1FFF);
}

} // namespace
} // namespace zantor_hmc_test
