// The engine's device record and its control queue pair on the board
// model: the set-up by doorbell mode and function kind, the operation
// tables, the ring sizes, the host context as the engine reads it, the
// start and stop failures, taking entries on a small ring, and the NOP.
#include "rdma_fixture.h"

namespace device_cqp_test {
namespace {

using rdma_test::RdmaTest;

// Mode sits in bits 4 and 5 of the doorbell register, so the loop writes 0x18 for mode 1 and 0x28
// for mode 2. Both must give the same device record: same doorbell address, same tables, same
// handlers.
TEST_F(RdmaTest, DoorbellModesOneAndTwoInstallEveryTableAndThePfDoorbell) {
    for (uint32_t mode : {1u, 2u}) {
        board().set_reg(sim::FortygigProtocolEngine::kDoorbellConfig, mode << 4 | 0x8u);
        // A new record for each mode, so pointers filled in by the first pass cannot satisfy the
        // checks of the second.
        dev = std::make_unique<rumbel_sc_dev>();
        rumbel_device_init_info info = DeviceInfo();
        ASSERT_EQ(rumbel_device_init(dev.get(), &info), RUMBEL_SUCCESS) << mode;
        auto* window = static_cast<UINT8*>(handle()->RegisterSet);
        EXPECT_EQ(dev->db_addr, window + 0x3F0000);
        EXPECT_EQ(rhw->hw_addr, window);
        EXPECT_EQ(dev->dev_uk.signature, 0x44565347u);
        EXPECT_EQ(dev->dev_pestat.signature, 0x44565347u);
        EXPECT_EQ(dev->qs_handle, 0x155);
        EXPECT_EQ(dev->exception_lan_queue, 0x7A);
        EXPECT_TRUE(rumbel_list_is_empty(&dev->cqp_cmd_head));
        const void* tables[] = {dev->cqp_ops,      dev->ccq_ops,   dev->ceq_ops,        dev->aeq_ops,
                                dev->cqp_misc_ops, dev->iw_pd_ops, dev->iw_priv_qp_ops, dev->iw_priv_cq_ops,
                                dev->mr_ops,       dev->hmc_ops,   dev->iw_vf_cqp_ops};
        for (const void* table : tables)
            EXPECT_NE(table, nullptr);
        // A table that is present can still hold empty slots: these two stay null after a
        // successful set-up, so a non-null table does not mean that each entry can be called.
        EXPECT_EQ(dev->hmc_ops->pf_init_vfhmc, nullptr);
        EXPECT_EQ(dev->hmc_ops->vf_configure_vffpm, nullptr);
        EXPECT_EQ(dev->cqp_ops->cqp_create, rumbel_sc_cqp_create);
        EXPECT_EQ(dev->vchnl_if.vchnl_recv, rumbel_vchnl_recv_pf);
        EXPECT_EQ(dev->iw_vf_cqp_ops->manage_vf_pble_bp, rumbel_manage_vf_pble_bp);
    }
}

TEST_F(RdmaTest, DoorbellModesZeroAndThreeAreRefusedWithTheWholeRegisterInTheLine) {
    WatchMessages();
    // 0x0000000A has bits 4 and 5 clear, which is mode 0; 0x12345638 ends in 0x38, which has both
    // set, mode 3. The other bits differ so that the printed line proves the full register is
    // shown, not just the mode.
    for (uint32_t value : {0x0000000Au, 0x12345638u}) {
        board().set_reg(sim::FortygigProtocolEngine::kDoorbellConfig, value);
        // make_unique zeroes the record, so the null table pointers checked below show that a
        // refused set-up returns before it installs any operations.
        dev = std::make_unique<rumbel_sc_dev>();
        rumbel_device_init_info info = DeviceInfo();
        EXPECT_EQ(rumbel_device_init(dev.get(), &info), RUMBEL_ERR_PE_DOORBELL_NOT_ENABLED);
        char line[96];
        std::snprintf(line, sizeof line, "rumbel_device_init: PE doorbell is not enabled in CSR val 0x%x", value);
        EXPECT_TRUE(Printed(line)) << line;
        EXPECT_EQ(dev->cqp_ops, nullptr);
        EXPECT_EQ(dev->iw_vf_cqp_ops, nullptr);
    }
}

// A virtual function's channel to its physical function, delivered at once.
rumbel_sc_dev* g_pf = nullptr;
// Both pointers are borrowed from the test, which must set them before the virtual function's
// set-up sends its first message.
rumbel_sc_dev* g_vf = nullptr;
// Each message is copied here, because the buffer passed to the send hook belongs to the sender.
std::vector<std::vector<UINT8>> g_sent_to_pf;
// Runs the physical function's receive handler inside the sender's own call and hands back its
// status. The fixed id 5 is what the physical function later shows as vf_id in its record.
rumbel_status_code VfToPf(rumbel_sc_dev*, UINT32, UINT8* msg, UINT16 len) {
    g_sent_to_pf.emplace_back(msg, msg + len);
    return g_pf->vchnl_if.vchnl_recv(g_pf, 5, msg, len);
}
rumbel_status_code PfToVf(rumbel_sc_dev*, UINT32 vf_id, UINT8* msg, UINT16 len) {
    return g_vf->vchnl_if.vchnl_recv(g_vf, vf_id, msg, len);
}

TEST_F(RdmaTest, AVirtualFunctionAsksItsChannelAndNeverReadsTheDoorbellMode) {
    // The physical function answers over the channel.
    rumbel_device_init_info pf_info = DeviceInfo();
    // The physical function needs its own send hook and a finished set-up before the virtual one
    // starts, since the virtual function's set-up already calls its receive handler.
    pf_info.vchnl_send = PfToVf;
    ASSERT_EQ(rumbel_device_init(dev.get(), &pf_info), RUMBEL_SUCCESS);
    auto vf = std::make_unique<rumbel_sc_dev>();
    auto vf_hw = std::make_unique<rumbel_hw>();
    // A separate hardware record over the same board handle, so both functions see one register
    // window and differ only in the doorbell offset: 0x10000 here, 0x3F0000 for the physical
    // function.
    vf_hw->back = handle();
    g_pf = dev.get();
    g_vf = vf.get();
    g_sent_to_pf.clear();
    rumbel_device_init_info info = DeviceInfo(FALSE);
    info.hw = vf_hw.get();
    info.vchnl_send = VfToPf;
    // A marker value: the check for 0 further down shows that the 9 passed in does not survive
    // set-up.
    info.hmc_fn_id = 9;
    unsigned mode_reads = 0;
    // The hook returns the value unchanged, so it only counts. It goes in after the physical
    // function's set-up, which keeps that function's own register reads out of the count.
    board().registers().on_read(0xBE484, [&](uint32_t, uint32_t value) {
        ++mode_reads;
        return value;
    });
    EXPECT_EQ(rumbel_device_init(vf.get(), &info), RUMBEL_SUCCESS);
    EXPECT_EQ(mode_reads, 0u);
    EXPECT_EQ(vf->db_addr, static_cast<UINT8*>(handle()->RegisterSet) + 0x10000);
    EXPECT_EQ(vf->vchnl_if.vchnl_recv, rumbel_vchnl_recv_vf);
    EXPECT_NE(vf->iw_vf_cqp_ops, nullptr);
    EXPECT_EQ(vf->dev_pestat.hw, nullptr); // no statistics set-up
    // Version, then HMC function: the physical function made a record for
    // the new function, whose answer comes with the HMC-function command
    // this library never sends, so the function is 0.
    ASSERT_EQ(g_sent_to_pf.size(), 2u);
    EXPECT_EQ(g_sent_to_pf[0].size(), 17u);
    EXPECT_EQ(g_sent_to_pf[0][0], RUMBEL_VCHNL_OP_GET_VER);
    EXPECT_EQ(g_sent_to_pf[1][0], RUMBEL_VCHNL_OP_GET_HMC_FCN);
    EXPECT_EQ(vf->hmc_fn_id, 0);
    ASSERT_NE(dev->vf_dev[0], nullptr);
    EXPECT_EQ(dev->vf_dev[0]->vf_id, 5u);
    EXPECT_EQ(dev->vf_dev[0]->msg_count, 1u);
    // The block's descriptor is copied out of the record before the free, so the call works on a
    // local and not on a field of the record being released.
    zantor_virt_mem block = dev->vf_dev[0]->hmc_info_mem;
    (void)rumbel_free_virt_mem(rhw.get(), &block);
}

TEST_F(RdmaTest, CqpRingSizesArePowersOfTwoFromFourTo2048) {
    InitDevice();
    struct Case {
        UINT32 size;
        rumbel_status_code status;
        UINT32 encoded;
    };
    // The control queue's code is log2(size) - 1: 4 gives 1 and 2048 gives 10. The refused sizes
    // are the powers of two just outside the limits, 2 and 4096, and two sizes that are not powers
    // of two.
    const Case cases[] = {{4, RUMBEL_SUCCESS, 1},          {2048, RUMBEL_SUCCESS, 10},
                          {2, RUMBEL_ERR_INVALID_SIZE, 0}, {3, RUMBEL_ERR_INVALID_SIZE, 0},
                          {6, RUMBEL_ERR_INVALID_SIZE, 0}, {4096, RUMBEL_ERR_INVALID_SIZE, 0}};
    for (const Case& c : cases) {
        // Both are cleared so that a refused size must leave them untouched: a signature or device
        // pointer left by an earlier accepted size would hide a partial set-up.
        cqp = {};
        dev->cqp = nullptr;
        EXPECT_EQ(InitCqp(c.size), c.status) << c.size;
        if (c.status == RUMBEL_SUCCESS) {
            EXPECT_EQ(cqp.hw_sq_size, c.encoded);
            EXPECT_EQ(dev->cqp, &cqp);
        } else {
            EXPECT_EQ(cqp.signature, 0u);
            EXPECT_EQ(dev->cqp, nullptr);
        }
        FreeAll();
    }
    // Other queues: log2(size) - 2 from 8 up, else 0.
    EXPECT_EQ(rumbel_get_encoded_wqe_size(4, FALSE), 0);
    EXPECT_EQ(rumbel_get_encoded_wqe_size(8, FALSE), 1);
    EXPECT_EQ(rumbel_get_encoded_wqe_size(128, FALSE), 5);
}

TEST_F(RdmaTest, TheEngineDecodesTheHostContextAndTakesEntriesFromIndexZero) {
    StartCqp(4);
    EXPECT_TRUE(engine().running());
    EXPECT_EQ(engine().ring_size(), 4u); // code 1
    EXPECT_EQ(engine().completion_context(), rumbel_pointer_word(&cqp));
    EXPECT_EQ(board().reg(0x8100), 1u);
    EXPECT_EQ(cqp.process_cqp_sds, rumbel_update_sds_noccq);
    const UINT64 word0 = Get(host_ctx.va, 0);
    EXPECT_EQ(word0, 1u << 8 | 1u << 24);
    EXPECT_EQ(Get(host_ctx.va, 8), ring.pa);
    EXPECT_EQ(Get(host_ctx.va, 16), 5u | 3ull << 32);
    // The context's 64-bit bus address is handed over in two halves, the upper in 0x8200 and the
    // lower in 0x8180.
    EXPECT_EQ(board().registers().last_write(0x8200), static_cast<uint32_t>(host_ctx.pa >> 32));
    EXPECT_EQ(board().registers().last_write(0x8180), static_cast<uint32_t>(host_ctx.pa));

    // A 4-entry ring holds three entries; the fourth is refused with the
    // ring's state in the line.
    WatchMessages();
    for (UINT64 scratch_value = 1; scratch_value <= 3; ++scratch_value)
        ASSERT_EQ(rumbel_sc_cqp_nop(&cqp, scratch_value * 0x11, FALSE), RUMBEL_SUCCESS);
    // One slot stays empty so that head equal to tail can mean an empty ring: with head 3 and size
    // 4, the next head would be 0, which is the tail.
    EXPECT_EQ(rumbel_sc_cqp_get_next_send_wqe(&cqp, 0x44), nullptr);
    EXPECT_EQ(rumbel_sc_cqp_nop(&cqp, 0x44, TRUE), RUMBEL_ERR_RING_FULL);
    EXPECT_TRUE(Printed("rumbel_sc_cqp_get_next_send_wqe: ring is full head 3 tail 0 size 4"));
    EXPECT_EQ(scratch[2], 0x33u);
    // The last word carries the opcode 0x24 from bit 32 up and the valid bit in bit 63, which is 1
    // on the first pass.
    EXPECT_EQ(CqpEntry(0)[3], 0x24ull << 32 | 1ull << 63);
    EXPECT_EQ(CqpEntry(1)[0], 0u);

    // Posted at once: the engine runs all three and its tail follows.
    ASSERT_EQ(rumbel_sc_cqp_post_sq(&cqp), RUMBEL_SUCCESS);
    EXPECT_EQ(board().registers().last_write(0x8000), 3u);
    ASSERT_EQ(engine().executed().size(), 3u);
    EXPECT_EQ(board().reg(0x8080), 3u);
    EXPECT_EQ(board().counters().pe_protocol_faults, 0u);
    // Each call is given the tail already seen and retires one entry, so the old tails 0, 1 and 2
    // must be passed in order to bring the software tail to 3.
    for (UINT32 i = 0; i < 3; ++i)
        ASSERT_EQ(rumbel_cqp_poll_registers(&cqp, i, 1), RUMBEL_SUCCESS);
    EXPECT_EQ(cqp.sq_ring.tail, 3u);

    // The second pass over the ring writes valid bit 0 from index 0 on.
    ASSERT_EQ(rumbel_sc_cqp_nop(&cqp, 0, FALSE), RUMBEL_SUCCESS); // index 3
    ASSERT_EQ(rumbel_sc_cqp_nop(&cqp, 0, TRUE), RUMBEL_SUCCESS);  // index 0
    // Index 3 still belongs to the first pass and keeps valid bit 1. Index 0 is being reused, and
    // the flipped bit tells its new entry from the old one, which was written with 1.
    EXPECT_EQ(CqpEntry(3)[3] >> 63, 1u);
    EXPECT_EQ(CqpEntry(0)[3] >> 63, 0u);
    EXPECT_EQ(engine().executed().size(), 5u);
    EXPECT_EQ(board().counters().pe_protocol_faults, 0u);
    // The tail register wraps with the ring: 3 plus the two new entries is 5, which is 1 in a ring
    // of 4.
    EXPECT_EQ(board().reg(0x8080), 1u);
}

TEST_F(RdmaTest, AnEngineThatNeverStartsTimesOutAndForgetsTheContextAddress) {
    board().faults().pe_never_starts = true;
    // The start error is split into halves: the upper 16 bits, 0x8012, come back as major and the
    // lower 16, 0x0034, as minor.
    board().faults().pe_start_error = 0x80120034u;
    InitDevice();
    ASSERT_EQ(InitCqp(8), RUMBEL_SUCCESS);
    // Taken after the ring and context exist, so any difference after the failed create could only
    // be the SD buffer that create itself allocates.
    const size_t dma_before = LiveDma();
    const uint64_t start = host.now_ns();
    UINT16 major = 0, minor = 0;
    EXPECT_EQ(rumbel_sc_cqp_create(&cqp, FALSE, &major, &minor), RUMBEL_ERR_TIMEOUT);
    const uint64_t waited_ms = (host.now_ns() - start) / 1000000;
    EXPECT_GE(waited_ms, 1000u);
    EXPECT_LT(waited_ms, 1100u);
    EXPECT_EQ(major, 0x8012);
    EXPECT_EQ(minor, 0x0034);
    // Both address registers are written back to 0, high first, and the SD
    // buffer is gone.
    EXPECT_EQ(board().registers().last_write(0x8200), 0u);
    EXPECT_EQ(board().registers().last_write(0x8180), 0u);
    // Two writes to each half: the real address first, then the 0 that withdraws it.
    EXPECT_EQ(board().registers().writes_to(0x8200), 2u);
    EXPECT_EQ(board().registers().writes_to(0x8180), 2u);
    EXPECT_EQ(LiveDma(), dma_before);
    EXPECT_EQ(cqp.sdbuf.va, nullptr);
}

TEST_F(RdmaTest, ADisabledEngineNeverStartsEither) {
    board().set_reg(sim::FortygigProtocolEngine::kEnable, 0);
    board().registers().log_writes(true);
    InitDevice();
    ASSERT_EQ(InitCqp(4), RUMBEL_SUCCESS);
    UINT16 major = 0, minor = 0;
    EXPECT_EQ(rumbel_sc_cqp_create(&cqp, TRUE, &major, &minor), RUMBEL_ERR_TIMEOUT);
    const auto& log = board().registers().write_log();
    ASSERT_GE(log.size(), 4u);
    const size_t n = log.size();
    // The log also holds the writes made during set-up, so the check counts from its end: the two
    // clears must be the last things written.
    EXPECT_EQ(log[n - 2].offset, 0x8200u);
    EXPECT_EQ(log[n - 2].value, 0u);
    EXPECT_EQ(log[n - 1].offset, 0x8180u);
    EXPECT_EQ(log[n - 1].value, 0u);
    EXPECT_FALSE(engine().running());
}

TEST_F(RdmaTest, ADestroyThatNeverStopsTimesOutAndStillFreesTheSdBuffer) {
    StartCqp(4);
    // Counted while the queue runs, so it includes the SD buffer; destroy must bring it down by
    // exactly one, even when it reports a timeout.
    const size_t live = LiveDma();
    board().faults().pe_never_stops = true;
    EXPECT_EQ(rumbel_sc_cqp_destroy(&cqp), RUMBEL_ERR_TIMEOUT);
    EXPECT_EQ(LiveDma(), live - 1);
    EXPECT_EQ(cqp.sdbuf.va, nullptr);
    // The run register still reads 1, because the engine did not stop; the clean destroy below
    // brings it to 0.
    EXPECT_EQ(board().reg(0x8100), 1u);

    // A second CQP that stops.
    board().faults().pe_never_stops = false;
    cqp = {};
    ASSERT_EQ(InitCqp(4), RUMBEL_SUCCESS);
    UINT16 major = 0, minor = 0;
    ASSERT_EQ(rumbel_sc_cqp_create(&cqp, FALSE, &major, &minor), RUMBEL_SUCCESS);
    EXPECT_EQ(rumbel_sc_cqp_destroy(&cqp), RUMBEL_SUCCESS);
    EXPECT_EQ(board().reg(0x8100), 0u);
    EXPECT_FALSE(engine().running());
}

TEST_F(RdmaTest, ProtectionDomainsAndFlowControlNeedNoCommand) {
    InitDevice();
    rumbel_sc_pd pd{};
    EXPECT_EQ(rumbel_sc_pd_init(dev.get(), &pd, 0x7ABC), RUMBEL_SUCCESS);
    EXPECT_EQ(pd.signature, 0x50445347u);
    EXPECT_EQ(pd.size, sizeof(pd));
    EXPECT_EQ(pd.pd_id, 0x7ABC);
    EXPECT_EQ(pd.dev, dev.get());

    // Presets with known bits, so the values written show what is kept. 0xABCD1234 becomes
    // 0xABCD7FFF, keeping the upper half; 0x12345678 becomes 0x12300800, keeping the top 12 bits
    // and replacing the low 20.
    board().set_reg(0x1E2400, 0xFFFFFFFFu);
    board().set_reg(0x1E4600, 0xABCD1234u);
    board().set_reg(0xAC580, 0x12345678u);
    board().set_reg(0xAC834, 0xFFFFFFFFu);
    // Logging starts after set-up and the presets, so the list holds only what rumbel_set_fc
    // writes.
    board().registers().log_writes(true);
    rumbel_set_fc(dev.get());
    std::vector<uint32_t> order;
    for (const auto& write : board().registers().write_log())
        order.push_back(write.offset);
    // The whole list is compared, so an extra, missing or reordered register write fails the test.
    EXPECT_EQ(order, (std::vector<uint32_t>{0x1E4640, 0x1E2400, 0x1E4580, 0x1E4600, 0xAC580, 0xAC480, 0xAC830, 0xAC6A0,
                                            0xAC5A0, 0xAC834, 0x1C0980}));
    EXPECT_EQ(board().registers().last_write(0x1E4640), 0x8u);
    EXPECT_EQ(board().registers().last_write(0x1E2400), 0xFFFFF00Bu);
    EXPECT_EQ(board().registers().last_write(0x1E4580), 0xFFFFu);
    EXPECT_EQ(board().registers().last_write(0x1E4600), 0xABCD7FFFu);
    EXPECT_EQ(board().registers().last_write(0xAC580), 0x12300800u);
    EXPECT_EQ(board().registers().last_write(0xAC834), 0xFFF00200u);
    EXPECT_EQ(board().registers().last_write(0x1C0980), 0xFFu);
}

} // namespace
} // namespace device_cqp_test
