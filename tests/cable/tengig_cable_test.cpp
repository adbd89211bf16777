// The 10-gigabit copper PHYs' cable tests end to end: the first copper PHY
// type's reflectometry run and the firmware PHYs' cable test, on a
// simulated cable, through the cable-quality call.
#include <cstdio>
#include <cstring>
#include <string>

#include "machines/machine_tengig.h"
#include "models/wire/copper_cable.h"
#include "module3/diag/quorin_d.h"
#include "phytest/cable.h"
#include "tests/module3/module3_fixture.h"
#include "tests/support/phy_machine.h"

namespace tengig_cable_test {

using sim::copper::PairState;
using sim::copper::TestKind;

constexpr HUX_STATUS kFailed = 0xC86B6010u;

struct Fault {
    unsigned pair;
    PairState state;
    double at_m;
    unsigned tied_to = 0;
};

struct Row {
    const char* name;
    std::vector<Fault> faults;
    std::string expected; // status, quality | overall status, distance, count | pairs
};

class TengigCable : public hux_test::PhyMachineTest {
  protected:
    BREV_ADAPTER_NODE* OpenWithPhy(const char* device_id, uint32_t phy_id, TestKind kind) {
        auto* board = static_cast<sim::TengigGenerationBoard*>(
            Add({{"kind", "tengig"}, {"device_id", device_id}, {"functions", 1}}));
        sim::TengigBoard& model = *board->registers[0];
        module3_test::AddPhyWithId(model, 0, phy_id);
        cable = std::make_shared<sim::copper::Cable>();
        board_model = &model;
        phy = model.mdio().phy(0);
        test = std::make_unique<sim::copper::PhyCableTest>(*phy, kind, cable);
        return OpenAt(static_cast<uint8_t>(2 + opened_++), 0, 0x80000000u);
    }

    static std::string Text(HUX_STATUS status, UINT32 quality, const BREV_CABLE_QUALITY_RESULT& r) {
        char line[256];
        std::snprintf(line, sizeof line, "%08X q%u | %u %u %u |", status, quality, r.OverallStatus, r.OverallDistance,
                      r.FaultyPairCount);
        std::string text = line;
        for (const BREV_CABLE_PAIR_RESULT& p : r.Pair)
            text += " " + std::to_string(p.Status) + "/" + std::to_string(p.Distance);
        return text;
    }

    void RunRows(BREV_ADAPTER_NODE* node, const std::vector<Row>& rows) {
        for (const Row& row : rows) {
            SCOPED_TRACE(row.name);
            cable->reset();
            cable->length_m = 40;
            for (const Fault& f : row.faults)
                cable->set(f.pair, f.state, f.at_m, f.tied_to);
            BREV_CABLE_QUALITY_RESULT record{};
            UINT32 quality = 77;
            const HUX_STATUS status = BrevGetCableQuality(node, &record, &quality);
            EXPECT_EQ(Text(status, quality, record), row.expected);
        }
    }

    std::shared_ptr<sim::copper::Cable> cable;
    std::unique_ptr<sim::copper::PhyCableTest> test;
    sim::MdioPhy* phy = nullptr;
    sim::TengigBoard* board_model = nullptr;

  private:
    int opened_ = 0;
};

TEST_F(TengigCable, FirstCopperPhyTypeReflectometry) {
    BREV_ADAPTER_NODE* node = OpenWithPhy("151C", 0x00A19410, TestKind::TengigCopper);
    ASSERT_NE(node, nullptr);
    ASSERT_EQ(node->DiagFunctions.BrevFuncGetCableQuality, _BrevQuorinGetCableQuality);
    RunRows(node, {
                      {"good", {}, "00000000 q9 | 0 0 0 | 0/0 0/0 0/0 0/0"},
                      // The nearest of two faults; good pairs keep their length.
                      {"faults at 12 m and 7 m",
                       {{0, PairState::Open, 12}, {2, PairState::Short, 7.5}},
                       "00000000 q0 | 1 7 2 | 2/12 0/40 1/7 0/40"},
                      {"open at 0 m", {{3, PairState::Open, 0}}, "00000000 q0 | 2 0 1 | 0/40 0/40 0/40 2/0"},
                  });
    // Five runs that never finish (13 s each): the diagnostic fails and the
    // record keeps its no-fault distance.
    test->behaviour.never_done = true;
    const unsigned runs = test->runs();
    RunRows(node, {{"never done", {}, "C86B6010 q77 | 0 300 0 | 0/0 0/0 0/0 0/0"}});
    EXPECT_EQ(test->runs() - runs, 5u);
}

TEST_F(TengigCable, FirstCopperPhyTypeGradesEachRunAfreshInAReusedRecord) {
    BREV_ADAPTER_NODE* node = OpenWithPhy("151C", 0x00A19410, TestKind::TengigCopper);
    ASSERT_NE(node, nullptr);
    // One record for three runs: each counts only its own faulty pairs, and
    // its first fault is the nearest so far even beyond the 300 m the
    // record starts from.
    BREV_CABLE_QUALITY_RESULT record{};
    UINT32 quality = 77;
    cable->length_m = 40;
    cable->set(0, PairState::Open, 12);
    cable->set(2, PairState::Short, 7.5);
    for (int run = 0; run < 2; ++run) {
        SCOPED_TRACE(run);
        const HUX_STATUS status = BrevGetCableQuality(node, &record, &quality);
        EXPECT_EQ(Text(status, quality, record), "00000000 q0 | 1 7 2 | 2/12 0/40 1/7 0/40");
    }
    cable->reset();
    cable->length_m = 500;
    cable->set(1, PairState::Open, 400);
    const HUX_STATUS status = BrevGetCableQuality(node, &record, &quality);
    EXPECT_EQ(Text(status, quality, record), "00000000 q0 | 2 400 1 | 0/500 2/400 0/500 0/500");
}

TEST_F(TengigCable, FirmwarePhyPairWalk) {
    BREV_ADAPTER_NODE* node = OpenWithPhy("151C", 0x03A1B420, TestKind::Firmware);
    ASSERT_NE(node, nullptr);
    ASSERT_EQ(node->DiagFunctions.BrevFuncGetCableQuality, _BrevQuorinGetCableQualityAq);
    RunRows(node, {
                      {"good", {}, "00000000 q9 | 0 0 0 | 0/0 0/0 0/0 0/0"},
                      {"faults at 12 m and 7 m",
                       {{1, PairState::Short, 12}, {3, PairState::Open, 7}},
                       "00000000 q0 | 2 7 2 | 0/0 1/12 0/0 2/7"},
                      // Tied to another pair before any fault: the walk ends.
                      {"pair-to-pair first",
                       {{0, PairState::Tied, 9, 2}, {1, PairState::Open, 3}},
                       "C86B6010 q0 | 3 9 1 | 3/9 0/0 0/0 0/0"},
                      // After a fault it is only noted.
                      {"pair-to-pair after a short",
                       {{0, PairState::Short, 20}, {1, PairState::Tied, 9, 0}},
                       "00000000 q0 | 1 20 1 | 1/20 3/9 0/0 0/0"},
                  });
    test->behaviour.never_done = true;
    RunRows(node, {{"never done", {}, "C86B6010 q77 | 0 100 0 | 0/0 0/0 0/0 0/0"}});
}

TEST_F(TengigCable, FirmwarePhyPairWalkLeavesNoEarlierRunInAReusedRecord) {
    BREV_ADAPTER_NODE* node = OpenWithPhy("151C", 0x03A1B420, TestKind::Firmware);
    ASSERT_NE(node, nullptr);
    // A short on C, then pair A tied to another pair: the second walk ends
    // at A, and the pairs it did not reach read nothing, not the first
    // run's short.
    BREV_CABLE_QUALITY_RESULT record{};
    UINT32 quality = 77;
    cable->length_m = 40;
    cable->set(2, PairState::Short, 20);
    HUX_STATUS status = BrevGetCableQuality(node, &record, &quality);
    EXPECT_EQ(Text(status, quality, record), "00000000 q0 | 1 20 1 | 0/0 0/0 1/20 0/0");
    cable->reset();
    cable->length_m = 40;
    cable->set(0, PairState::Tied, 9, 2);
    status = BrevGetCableQuality(node, &record, &quality);
    EXPECT_EQ(Text(status, quality, record), "C86B6010 q0 | 3 9 1 | 3/9 0/0 0/0 0/0");
}

TEST_F(TengigCable, FirmwarePhyIsResetAfterATestThatNeverEnds) {
    BREV_ADAPTER_NODE* node = OpenWithPhy("151C", 0x03A1B420, TestKind::Firmware);
    ASSERT_NE(node, nullptr);
    // The PHY is reset after the cable test (its PHY XS control register
    // written with its reset bit after the test was started), also when the
    // test never ended.
    const auto reset_after_test = [&] {
        bool started = false, reset = false;
        for (const auto& access : phy->log()) {
            if (!access.write)
                continue;
            if (access.page == 30 && access.reg == 0xC470)
                started = true, reset = false;
            else if (started && access.page == 4 && access.reg == 0 && (access.value & 0x8000) != 0)
                reset = true;
        }
        return reset;
    };
    for (const bool never_done : {false, true}) {
        SCOPED_TRACE(never_done);
        test->behaviour.never_done = never_done;
        phy->clear_log();
        BREV_CABLE_QUALITY_RESULT record{};
        UINT32 quality = 77;
        EXPECT_EQ(BrevGetCableQuality(node, &record, &quality), never_done ? kFailed : 0u);
        EXPECT_TRUE(reset_after_test());
    }
}

TEST_F(TengigCable, FirstCopperPhyThatCannotBeReadIsNoGoodCable) {
    BREV_ADAPTER_NODE* node = OpenWithPhy("151C", 0x00A19410, TestKind::TengigCopper);
    ASSERT_NE(node, nullptr);
    // No MDIO cycle ends (the start bit stays set): the busy bit and the
    // results read nothing, so none of the five tests completed; the open
    // pair is not reported as a good cable.
    cable->length_m = 40;
    cable->set(1, PairState::Open, 12);
    board_model->faults().mdio_busy = true;
    BREV_CABLE_QUALITY_RESULT record{};
    UINT32 quality = 77;
    const HUX_STATUS status = BrevGetCableQuality(node, &record, &quality);
    board_model->faults().mdio_busy = false;
    EXPECT_EQ(Text(status, quality, record), "C86B6010 q77 | 0 300 0 | 0/0 0/0 0/0 0/0");
}

TEST_F(TengigCable, FirmwarePhyThatCannotBeReadIsNoGoodCable) {
    BREV_ADAPTER_NODE* node = OpenWithPhy("151C", 0x03A1B420, TestKind::Firmware);
    ASSERT_NE(node, nullptr);
    // No MDIO cycle ends: the running bit and the results read nothing, so
    // the test did not complete and the open pair is no good cable.
    cable->length_m = 40;
    cable->set(1, PairState::Open, 12);
    board_model->faults().mdio_busy = true;
    BREV_CABLE_QUALITY_RESULT record{};
    UINT32 quality = 77;
    const HUX_STATUS status = BrevGetCableQuality(node, &record, &quality);
    board_model->faults().mdio_busy = false;
    EXPECT_EQ(status, kFailed);
    EXPECT_EQ(quality, 77u);
    EXPECT_EQ(record.FaultyPairCount, 0u);
}

// A cable the test found faults on is graded from its fault fields read
// once more (the first copper type's 30:17, the firmware PHYs' 30:0xC800).
// When the management bus stops answering right after the test's own read
// of them, that second read fails: the faults cannot be told, which is no
// completed test, not a cable without faults (the open pair graded good,
// the quality left as it was, or a good cable's 9).
TEST_F(TengigCable, FaultFieldsThatCannotBeReadAgainAreNoCompletedTest) {
    struct Case {
        const char* name;
        uint32_t phy_id;
        TestKind kind;
        uint32_t reg;      // the fault fields
        unsigned last_run; // the run whose own read of them is the last that answers
        std::string expected;
    };
    const Case cases[] = {
        {"first copper PHY type", 0x00A19410, TestKind::TengigCopper, 17, 5,
         "C86B6010 q77 | 0 300 0 | 0/0 0/0 0/0 0/0"},
        {"firmware PHY", 0x03A1B420, TestKind::Firmware, 0xC800, 1, "C86B6010 q77 | 0 100 0 | 0/0 0/0 0/0 0/0"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        BREV_ADAPTER_NODE* node = OpenWithPhy("151C", c.phy_id, c.kind);
        ASSERT_NE(node, nullptr);
        cable->length_m = 40;
        cable->set(1, PairState::Open, 12);
        sim::TengigBoard* model = board_model;
        sim::copper::PhyCableTest* run = test.get();
        test->behaviour.after_mmd_read = [model, run, &c](uint32_t reg) {
            if (reg == c.reg && run->runs() == c.last_run)
                model->faults().mdio_busy = true;
        };
        BREV_CABLE_QUALITY_RESULT record{};
        UINT32 quality = 77;
        const HUX_STATUS status = BrevGetCableQuality(node, &record, &quality);
        model->faults().mdio_busy = false;
        EXPECT_EQ(Text(status, quality, record), c.expected);
        EXPECT_EQ(test->runs(), c.last_run);
    }
}

} // namespace tengig_cable_test
