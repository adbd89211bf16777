// Control commands described by records: run at once, deferred in order
// while the ring is full or others wait, drained until the first failure,
// counted per code. And the engine's counters as running totals over the
// wrapping registers, by function index.
#include "rdma_fixture.h"

namespace exec_stats_test {
namespace {

using rdma_test::RdmaTest;
using Engine = sim::FortygigProtocolEngine;

// An ARP delete of an index: a command whose index the engine shows back.
cqp_commands_info ArpDelete(rumbel_sc_cqp* cqp, UINT16 index) {
    cqp_commands_info command{};
    command.cqp_cmd = OP_DELETE_ARP_CACHE_ENTRY;
    command.post_sq = TRUE;
    command.in.u.del_arp_cache_entry.cqp = cqp;
    command.in.u.del_arp_cache_entry.scratch = index;
    command.in.u.del_arp_cache_entry.arp_index = index;
    return command;
}

TEST_F(RdmaTest, DeferredCommandsKeepTheirOrderAndDrainUntilOneFails) {
    StartCqp(4);
    std::vector<cqp_commands_info> commands;
    commands.reserve(8);
    for (UINT16 index : {1, 2, 3, 4, 5, 6, 7, 8})
        commands.push_back(ArpDelete(&cqp, index));
    commands[6].in.u.del_arp_cache_entry.arp_index = 4096; // the seventh fails
    auto indexes = [this] {
        std::vector<uint64_t> seen;
        for (const Engine::Entry& entry : engine().executed())
            seen.push_back(entry.qword[3] & 0xFFFF);
        return seen;
    };
    auto retire = [this] {
        while (cqp.sq_ring.tail != cqp.sq_ring.head)
            ASSERT_EQ(rumbel_cqp_poll_registers(&cqp, cqp.sq_ring.tail, 1), RUMBEL_SUCCESS);
    };
    // Three run at once and fill the 4-entry ring; the fourth and fifth wait.
    for (size_t i = 0; i < 5; ++i)
        ASSERT_EQ(rumbel_process_cqp_cmd(dev.get(), &commands[i]), RUMBEL_SUCCESS) << i;
    EXPECT_EQ(indexes(), (std::vector<uint64_t>{1, 2, 3}));
    retire();
    // The ring has room, but two wait: the sixth goes behind them.
    ASSERT_EQ(rumbel_process_cqp_cmd(dev.get(), &commands[5]), RUMBEL_SUCCESS);
    EXPECT_EQ(indexes().size(), 3u);
    ASSERT_EQ(rumbel_process_bh(dev.get()), RUMBEL_SUCCESS);
    EXPECT_EQ(indexes(), (std::vector<uint64_t>{1, 2, 3, 4, 5, 6}));
    EXPECT_TRUE(rumbel_list_is_empty(&dev->cqp_cmd_head));
    retire();

    // Nothing waits and the ring has room: the builder's answer comes back.
    EXPECT_EQ(rumbel_process_cqp_cmd(dev.get(), &commands[6]), RUMBEL_ERR_INVALID_ARP_INDEX);
    // Draining stops at the failure, which leaves the list; the one behind
    // it runs on the next call.
    for (size_t i = 0; i < 3; ++i)
        ASSERT_EQ(rumbel_sc_cqp_nop(&cqp, 0, FALSE), RUMBEL_SUCCESS);
    ASSERT_EQ(rumbel_process_cqp_cmd(dev.get(), &commands[6]), RUMBEL_SUCCESS);
    ASSERT_EQ(rumbel_process_cqp_cmd(dev.get(), &commands[7]), RUMBEL_SUCCESS);
    ASSERT_EQ(rumbel_sc_cqp_post_sq(&cqp), RUMBEL_SUCCESS);
    retire();
    EXPECT_EQ(rumbel_process_bh(dev.get()), RUMBEL_ERR_INVALID_ARP_INDEX);
    EXPECT_FALSE(rumbel_list_is_empty(&dev->cqp_cmd_head));
    EXPECT_EQ(rumbel_process_bh(dev.get()), RUMBEL_SUCCESS);
    EXPECT_TRUE(rumbel_list_is_empty(&dev->cqp_cmd_head));
    EXPECT_EQ(indexes().back(), 8u);
    EXPECT_EQ(dev->cqp_cmd_stats[OP_DELETE_ARP_CACHE_ENTRY], 9u); // the refused one twice
}

TEST_F(RdmaTest, CodeZeroIsCountedAndRefusedAndCodesPastThirtyAreNotCounted) {
    StartCqp(16);
    cqp_commands_info command{};
    command.cqp_cmd = 0;
    EXPECT_EQ(rumbel_exec_cqp_cmd(dev.get(), &command), RUMBEL_NOT_SUPPORTED);
    EXPECT_EQ(dev->cqp_cmd_stats[0], 1u);
    command.cqp_cmd = 31;
    EXPECT_EQ(rumbel_exec_cqp_cmd(dev.get(), &command), RUMBEL_NOT_SUPPORTED);
    UINT64 total = 0;
    for (UINT64 count : dev->cqp_cmd_stats)
        total += count;
    EXPECT_EQ(total, 1u);

    // The FPM query through a record: posted, nothing waited for.
    command = {};
    command.cqp_cmd = OP_QUERY_FPM_VALUES;
    command.in.u.query_fpm_values = {&cqp, query.va, query.pa, 0, 9};
    EXPECT_EQ(rumbel_exec_cqp_cmd(dev.get(), &command), RUMBEL_SUCCESS);
    EXPECT_EQ(LastExecuted().opcode(), 0x20);
    EXPECT_EQ(Get(query.va, 0), 16ull << 32);
    EXPECT_EQ(cqp.sq_ring.tail, 0u);
    EXPECT_EQ(scratch[0], 9u);
    // A PM function-table entry takes the low byte of the VF id.
    command = {};
    command.cqp_cmd = OP_MANAGE_HMC_PM_FUNC_TABLE;
    command.in.u.manage_hmc_pm.dev = dev.get();
    command.in.u.manage_hmc_pm.info.vf_id = 0x105;
    command.in.u.manage_hmc_pm.info.free_fcn = TRUE;
    EXPECT_EQ(rumbel_exec_cqp_cmd(dev.get(), &command), RUMBEL_SUCCESS);
    EXPECT_EQ(LastExecuted().qword[3] & 0x7F, 5u);
    EXPECT_EQ(dev->cqp_cmd_stats[OP_QUERY_FPM_VALUES], 1u);
    EXPECT_EQ(dev->cqp_cmd_stats[OP_MANAGE_HMC_PM_FUNC_TABLE], 1u);
}

TEST_F(RdmaTest, CountersBecomeRunningTotalsAcrossTheirWrap) {
    Engine& pe = engine();
    pe.set_counter32(RUMBEL_HW_STAT_INDEX_IP4RXDISCARD, 0, 0xFFFFFFF0u);
    pe.set_counter64(RUMBEL_HW_STAT_INDEX_TCPRXSEGS, 0, 0x1'0000'0010ull);
    InitDevice(); // reads the last values
    rumbel_dev_pestat& stats = dev->dev_pestat;
    EXPECT_EQ(stats.hw_stat_offsets.stat_offset_32[0], 0x10600u);
    EXPECT_EQ(stats.hw_stat_offsets.stat_offset_64[0], 0x10200u);
    UINT64 value = 0;
    // No traffic adds nothing.
    stats.ops.iw_hw_stat_read_32(&stats, RUMBEL_HW_STAT_INDEX_IP4RXDISCARD, &value);
    EXPECT_EQ(value, 0u);
    pe.set_counter32(RUMBEL_HW_STAT_INDEX_IP4RXDISCARD, 0, 10);
    stats.ops.iw_hw_stat_read_32(&stats, RUMBEL_HW_STAT_INDEX_IP4RXDISCARD, &value);
    EXPECT_EQ(value, 10u);
    pe.set_counter32(RUMBEL_HW_STAT_INDEX_IP4RXDISCARD, 0, 25);
    stats.ops.iw_hw_stat_read_32(&stats, RUMBEL_HW_STAT_INDEX_IP4RXDISCARD, &value);
    EXPECT_EQ(value, 25u);
    pe.set_counter64(RUMBEL_HW_STAT_INDEX_TCPRXSEGS, 0, 0x2'0000'0000ull);
    stats.ops.iw_hw_stat_read_64(&stats, RUMBEL_HW_STAT_INDEX_TCPRXSEGS, &value);
    EXPECT_EQ(value, 0xFFFFFFF0u);
    pe.set_counter64(RUMBEL_HW_STAT_INDEX_TCPRXSEGS, 0, 5);
    stats.ops.iw_hw_stat_read_64(&stats, RUMBEL_HW_STAT_INDEX_TCPRXSEGS, &value);
    EXPECT_EQ(value, 0xFFFFFFF5u);
    // The counter without a register reads 0.
    stats.ops.iw_hw_stat_read_64(&stats, RUMBEL_HW_STAT_INDEX_IP6TXMCPKTS, &value);
    EXPECT_EQ(value, 0u);
    rumbel_dev_hw_stats all{};
    stats.ops.iw_hw_stat_read_all(&stats, &all);
    stats.ops.iw_hw_stat_refresh_all(&stats);
    rumbel_dev_hw_stats again{};
    stats.ops.iw_hw_stat_read_all(&stats, &again);
    EXPECT_EQ(std::memcmp(&all, &again, sizeof(all)), 0);
    EXPECT_EQ(all.stat_value_32[0], 25u);
}

TEST_F(RdmaTest, FunctionOneReadsItsOwnCountersOnEitherFunctionKind) {
    InitDevice();
    Engine& pe = engine();
    for (bool vf : {false, true}) {
        rumbel_dev_pestat stats{};
        ASSERT_EQ(rumbel_device_init_pestat(&stats), RUMBEL_SUCCESS);
        stats.ops.iw_hw_stat_init(&stats, 1, rhw.get(), vf ? FALSE : TRUE);
        const UINT32 base = vf ? 0x8000 : 0;
        EXPECT_EQ(stats.hw_stat_offsets.stat_offset_32[0], 0x10604u + base);
        EXPECT_EQ(stats.hw_stat_offsets.stat_offset_64[0], 0x10208u + base);
        EXPECT_EQ(stats.hw_stat_offsets.stat_offset_64[25], 0x14A08u + base);
        for (unsigned i = 0; i < 9; ++i)
            pe.set_counter32(i, 1, 100 + i, vf);
        for (unsigned i = 0; i < 26; ++i)
            pe.set_counter64(i, 1, 0x1'0000'0000ull + i, vf);
        pe.set_counter32(0, 0, 0xDEAD, vf); // function 0's is not read
        rumbel_dev_hw_stats all{};
        stats.ops.iw_hw_stat_read_all(&stats, &all);
        for (unsigned i = 0; i < 9; ++i)
            EXPECT_EQ(all.stat_value_32[i], 100u + i) << vf << " " << i;
        for (unsigned i = 0; i < 26; ++i)
            EXPECT_EQ(all.stat_value_64[i], i == 15 ? 0 : 0x1'0000'0000ull + i) << vf << " " << i;
    }
}

} // namespace
} // namespace exec_stats_test
