// The engine's bring-up for VSI 0 and its release in reverse on a board
// opened through module 5: the commands the stand-in executed, the lines,
// the DMA blocks given back; each failing step with its status and line and
// the release after it; the adapter release of an engine left up; the
// per-VSI enable registers.
#include <algorithm>

#include "engine_fixture.h"

namespace rdma_engine_test {
namespace {

constexpr HUX_STATUS kInitFailed = 0xC86A8001u;
constexpr HUX_STATUS kNoSpace = 0xC86A0002u;
constexpr UINT32 kVsiEnable = 0x20D800, kVsiLoopback = 0x209800;

// The opcodes with each run of segment updates (0x1F) as one.
std::vector<uint8_t> Squeezed(std::vector<uint8_t> codes) {
    codes.erase(std::unique(codes.begin(), codes.end(), [](uint8_t a, uint8_t b) { return a == 0x1F && b == 0x1F; }),
                codes.end());
    return codes;
}

TEST_F(EngineTest, BringUpAndReleaseRunTheirCommandsInOrderAndGiveBackEveryBlock) {
    WatchMessages();
    ASSERT_EQ(_HuxZantorInitializeProtocolEngine(handle, 0, TRUE), 0u);
    EXPECT_TRUE(Printed("Protocol Engine initialization completed successfully\n"));
    EXPECT_TRUE(engine().running());
    EXPECT_EQ(Squeezed(Opcodes()), (std::vector<uint8_t>{0x20, 0x21, 0x1F, 0x2B, 0x03, 0x16, 0x19}));
    // The VSI's engine and loopback bits are on.
    EXPECT_EQ(board().registers().get(kVsiEnable) & 0x2Eu, 0x2Eu);
    EXPECT_EQ(board().registers().get(kVsiLoopback) & 0x100000u, 0x100000u);

    // The segment table the stand-in holds is the driver's.
    const rumbel_hmc_info* hmc = dev()->hmc_info;
    ASSERT_NE(hmc, nullptr);
    UINT32 valid = 0;
    for (UINT32 i = 0; i < hmc->sd_table.sd_cnt; ++i) {
        const rumbel_hmc_sd_entry& entry = hmc->sd_table.sd_entry[i];
        const auto it = engine().segments().find(i);
        const bool held = it != engine().segments().end() && it->second.valid;
        EXPECT_EQ(held, entry.valid != FALSE) << i;
        if (!entry.valid)
            continue;
        ++valid;
        EXPECT_EQ(entry.entry_type, RUMBEL_SD_TYPE_PAGED) << i; // no 2 MB block is to be had
        EXPECT_FALSE(it->second.direct);
        EXPECT_EQ(it->second.address, entry.u.pd_table.pd_page_addr.pa) << i;
    }
    EXPECT_EQ(valid, hmc->sd_table.ref_cnt);
    EXPECT_GE(valid, 2u);
    // Pages of the objects in segment 0; the page-list range's own segments
    // carry only the page of its first 4 KB chunk.
    EXPECT_GT(hmc->sd_table.sd_entry[0].u.pd_table.ref_cnt, 50u);
    const rumbel_pble_type_info& large = dev()->pble_info->type_info[RUMBEL_PBLE_4K];
    EXPECT_TRUE(large.chunk_info[0].inuse);
    EXPECT_TRUE(large.chunk_info[0].bp_valid);
    EXPECT_FALSE(large.chunk_info[1].bp_valid);

    engine().clear_record();
    ASSERT_EQ(_HuxZantorReleaseProtocolEngine(handle), 0u);
    EXPECT_EQ(Squeezed(Opcodes()), (std::vector<uint8_t>{0x1B, 0x18, 0x05, 0x1F}));
    EXPECT_FALSE(engine().running());
    for (const auto& [index, segment] : engine().segments())
        EXPECT_FALSE(segment.valid) << index;
    EXPECT_EQ(dev()->cqp, nullptr);
    EXPECT_EQ(dev()->hmc_info, nullptr);
    EXPECT_EQ(dev()->fpm_query_buf, nullptr);
    EXPECT_EQ(LiveDma(), opened_blocks);

    // Again on the same adapter; a second release finds nothing but says so.
    ASSERT_EQ(_HuxZantorInitializeProtocolEngine(handle, 0, TRUE), 0u);
    ASSERT_EQ(_HuxZantorReleaseProtocolEngine(handle), 0u);
    EXPECT_FALSE(Printed("Failed to free HMC structure\n"));
    EXPECT_EQ(_HuxZantorReleaseProtocolEngine(handle), 0u);
    EXPECT_TRUE(Printed("Failed to free HMC structure\n"));
    EXPECT_EQ(LiveDma(), opened_blocks);
}

struct FailingStep {
    const char* name;
    void (*arrange)(EngineTest& test, sim::FortygigBoard& board);
    UINT16 vsi;
    BOOLEAN is_pf;
    HUX_STATUS status;
    const char* line; // nullptr: none
};

class BringUpFailure : public EngineTest, public ::testing::WithParamInterface<FailingStep> {};

TEST_P(BringUpFailure, StopsWithItsStatusAndLineAndTheReleaseFreesWhatWasMade) {
    const FailingStep& step = GetParam();
    if (step.arrange != nullptr)
        step.arrange(*this, board());
    unsigned enable_reads = 0;
    board().registers().on_read(0xB81A0, [&](uint32_t, uint32_t value) {
        ++enable_reads;
        return value;
    });
    const uint64_t writes = board().registers().writes();
    WatchMessages();
    EXPECT_EQ(_HuxZantorInitializeProtocolEngine(handle, step.vsi, step.is_pf), step.status);
    if (step.line != nullptr) {
        EXPECT_TRUE(Printed(step.line)) << Messages();
    }
    EXPECT_FALSE(Printed("completed successfully"));
    EXPECT_EQ(dev()->hmc_info, nullptr); // a failed set-up keeps no object memory
    if (!step.is_pf || step.vsi >= 384) {
        EXPECT_EQ(enable_reads, 0u);
        EXPECT_EQ(board().registers().writes(), writes);
    }
    board().faults() = {};
    FailDma(0);
    EXPECT_EQ(_HuxZantorReleaseProtocolEngine(handle), 0u);
    EXPECT_FALSE(_HuxZantorProtocolEngineHasObjects(handle));
    EXPECT_EQ(LiveDma(), opened_blocks);
}

void Disabled(EngineTest&, sim::FortygigBoard& board) { board.registers().set(0xB81A0, 0); }
void NoDoorbell(EngineTest&, sim::FortygigBoard& board) { board.registers().set(0xBE484, 0); }
void NeverStarts(EngineTest&, sim::FortygigBoard& board) { board.faults().pe_never_starts = true; }
template <uint8_t Opcode> void Fails(EngineTest&, sim::FortygigBoard& board) {
    board.faults().pe_fail_opcode = Opcode;
    board.faults().pe_fail_major = 0x8009;
}
void FirstBlockFails(EngineTest& test, sim::FortygigBoard&) { test.FailDma(0, 0); }
// The ring of the control queue pair, after the two FPM buffers.
void RingFails(EngineTest& test, sim::FortygigBoard&) { test.FailDma(0, 2); }
// The sizing finds no counts that fit the segments the query allows.
void SegmentsDoNotFit(EngineTest&, sim::FortygigBoard& board) { board.protocol_engine().settings().fpm.max_sds = 10; }
// The chunk tables of the page-list pool take their count from the commit.
void OddPbleCount(EngineTest&, sim::FortygigBoard& board) {
    board.faults().pe_commit_count = std::make_pair(14u, 0x7FFC0u);
}

INSTANTIATE_TEST_SUITE_P(
    Steps, BringUpFailure,
    ::testing::Values(
        FailingStep{"Vsi384", nullptr, 384, TRUE, 1, nullptr},
        FailingStep{"NotPf", nullptr, 0, FALSE, kInitFailed, "Failed to initialize PE: Protocol Engine is disabled\n"},
        FailingStep{"Disabled", Disabled, 0, TRUE, kInitFailed,
                    "Failed to initialize PE: Protocol Engine is disabled\n"},
        FailingStep{"DoorbellMode0", NoDoorbell, 0, TRUE, kInitFailed,
                    "Failed to initialize PE: Protocol Engine is disabled\n"},
        FailingStep{"FpmBuffer", FirstBlockFails, 0, TRUE, kNoSpace,
                    "Failed to initialize PE: Protocol Engine is disabled\n"},
        FailingStep{"CqpRing", RingFails, 0, TRUE, kNoSpace, "Failed to initialize PE: Failed to initialize CQP\n"},
        FailingStep{"CqpNeverStarts", NeverStarts, 0, TRUE, kInitFailed,
                    "Failed to initialize PE: Failed to initialize CQP\n"},
        FailingStep{"FpmQuery", Fails<0x20>, 0, TRUE, kInitFailed, "Init PE HMC FPM failed 0x"},
        // Both fail after the counts are chosen, before the segment table
        // is sized: the clean-up deletes no range of a table never made.
        FailingStep{"FpmCommit", Fails<0x21>, 0, TRUE, kInitFailed, "Init PE HMC FPM failed 0x"},
        FailingStep{"SegmentsDoNotFit", SegmentsDoNotFit, 0, TRUE, kInitFailed, "Init PE HMC FPM failed 0xFFFFFFF0"},
        FailingStep{"ObjectCreation", Fails<0x1F>, 0, TRUE, kInitFailed, "Create_hmc_object returned error 0x"},
        FailingStep{"StaticPages", Fails<0x2B>, 0, TRUE, kInitFailed, "static_hmc_pages_allocated returned error"},
        FailingStep{"PbleCount", OddPbleCount, 0, TRUE, kInitFailed, "pf_hmc_init_pble returned error 0xfffffff0 \n"},
        FailingStep{"Ccq", Fails<0x03>, 0, TRUE, kInitFailed,
                    "Failed to initialize PE: Failed to initialize CCQ/CQ0\n"},
        FailingStep{"Cceq", Fails<0x16>, 0, TRUE, kInitFailed,
                    "Failed to initialize PE: Failed to initialize CCEQ/CEQ0\n"},
        FailingStep{"Aeq", Fails<0x19>, 0, TRUE, kInitFailed, "Failed to initialize PE: Failed to initialize AEQ\n"}),
    [](const ::testing::TestParamInfo<FailingStep>& info) { return std::string(info.param.name); });

TEST_F(EngineTest, EventQueueCountsOutsideTheirRangeAllocateNothing) {
    const size_t before = LiveDma();
    EXPECT_EQ(_HuxZantorInitializePeControlCompletionEventQueue(handle, 0x20000), 1u);
    EXPECT_EQ(_HuxZantorInitializePeAsynchronousEventQueue(handle, 0x80000), 1u);
    EXPECT_EQ(_HuxZantorInitializePeControlCompletionEventQueue(handle, 0), 1u);
    EXPECT_EQ(LiveDma(), before);
    EXPECT_EQ(dev()->ceq[0], nullptr);
    EXPECT_EQ(dev()->aeq, nullptr);
    // The largest counts pass the check: their blocks are more than a DMA
    // block may be.
    EXPECT_EQ(_HuxZantorInitializePeControlCompletionEventQueue(handle, 0x1FFFF), kNoSpace);
    EXPECT_EQ(_HuxZantorInitializePeAsynchronousEventQueue(handle, 0x7FFFF), kNoSpace);
    EXPECT_EQ(LiveDma(), before);
    EXPECT_EQ(_HuxZantorDestroyPeAsynchronousEventQueue(handle), 0xC86A1005u);
}

TEST_F(EngineTest, ReleasingTheAdapterTakesDownAnEngineLeftUp) {
    ASSERT_EQ(_HuxZantorInitializeProtocolEngine(handle, 0, TRUE), 0u);
    ASSERT_TRUE(engine().running());
    // A second bring-up finds the engine up and starts it afresh.
    ASSERT_EQ(_HuxZantorInitializeProtocolEngine(handle, 0, TRUE), 0u);
    ASSERT_EQ(HuxReleaseAdapter(handle), 0u);
    handle = nullptr;
    EXPECT_FALSE(engine().running());
    EXPECT_FALSE(engine().aeq().has_value());
    for (const auto& [index, segment] : engine().segments())
        EXPECT_FALSE(segment.valid) << index;
    EXPECT_EQ(LiveDma(), unopened_blocks);
}

TEST_F(EngineTest, VsiEnablesKeepOtherBitsAndRefuseVsi384) {
    struct Case {
        UINT16 vsi;
        BOOLEAN iwarp, uda;
        uint32_t before, after;
    };
    const Case cases[] = {
        {383, TRUE, TRUE, 0xF0000001u, 0xF000002Fu},
        {0, TRUE, FALSE, 0x0000003Du, 0x00000013u},
        {7, FALSE, TRUE, 0x00000002u, 0x0000002Cu},
    };
    for (const Case& c : cases) {
        board().registers().set(kVsiEnable + 4u * c.vsi, c.before);
        EXPECT_EQ(_HuxZantorEnableProtocolEngineForVsi(handle, c.vsi, c.iwarp, c.uda), 0u);
        EXPECT_EQ(board().registers().get(kVsiEnable + 4u * c.vsi), c.after) << c.vsi;
    }
    board().registers().set(kVsiLoopback + 4u * 383, 0x80000001u);
    EXPECT_EQ(_HuxZantorEnableVsiLoopback(handle, 383, TRUE, FALSE), 0u);
    EXPECT_EQ(board().registers().get(kVsiLoopback + 4u * 383), 0x80100001u);
    EXPECT_EQ(_HuxZantorEnableVsiLoopback(handle, 383, FALSE, TRUE), 0u);
    EXPECT_EQ(board().registers().get(kVsiLoopback + 4u * 383), 0x80000001u);

    const uint64_t reads = board().registers().reads(), writes = board().registers().writes();
    EXPECT_EQ(_HuxZantorEnableProtocolEngineForVsi(handle, 384, TRUE, TRUE), 1u);
    EXPECT_EQ(_HuxZantorEnableVsiLoopback(handle, 384, TRUE, TRUE), 1u);
    EXPECT_EQ(board().registers().reads(), reads);
    EXPECT_EQ(board().registers().writes(), writes);
}

} // namespace
} // namespace rdma_engine_test
