// The gigabit PHYs' cable tests, end to end: a simulated copper cable on
// each PHY kind's board, read through the cable-quality call (slot 42) and
// the TDR test (slot 80). One adapter per PHY kind runs its table of cables.
#include <array>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "machines/machine_chipset.h"
#include "machines/machine_gigabit.h"
#include "machines/machine_legacy_gigabit.h"
#include "models/wire/copper_cable.h"
#include "module0/diag/ombrel_cable.h"
#include "module0/ombrel_i.h"
#include "phytest/cable.h"
#include "tests/support/phy_machine.h"

namespace gigabit_cable_test {

using sim::copper::PairState;
using sim::copper::TestKind;

constexpr HUX_STATUS kFailed = 0xC86B6010u;

struct Fault {
    unsigned pair;
    PairState state;
    double at_m;
};

struct Row {
    const char* name;
    std::vector<Fault> faults;
    bool swapped = false;
    bool unplugged = false;
    HUX_STATUS status = 0;
    UINT32 quality = 9;
    UINT32 overall_status = 0, overall_distance = 0, count = 0;
    std::array<UINT32, 4> pair_status{};
    std::array<UINT32, 4> pair_distance{};
};

class GigabitCable : public hux_test::PhyMachineTest {
  protected:
    // Puts the kind's cable test on the PHY and opens the function.
    template <typename Phy> BREV_ADAPTER_NODE* OpenWith(Phy* phy, TestKind kind) {
        EXPECT_NE(phy, nullptr);
        cable = std::make_shared<sim::copper::Cable>();
        test = std::make_unique<sim::copper::PhyCableTest>(*phy, kind, cable);
        BREV_ADAPTER_NODE* node = OpenAt(static_cast<uint8_t>(2 + opened_++));
        if (node != nullptr) {
            const HUX_TARSK_INTERFACE* module = _HuxOmbrelInterface(node->AdapterHandle);
            EXPECT_NE(node->DiagFunctions.BrevFuncGetCableQuality, nullptr)
                << "MAC " << HuxGetMacType(node->AdapterHandle) << " PHY type "
                << (module != nullptr ? static_cast<int>(module->Shared.phy.type) : -1);
        }
        return node;
    }
    // A chipset LAN function (at device 0) with the named PHY kind.
    BREV_ADAPTER_NODE* OpenChipset(const char* phy, TestKind kind) {
        auto* board = static_cast<sim::ChipsetMachineBoard*>(Add({{"kind", "chipset"}, {"device", 0}, {"phy", phy}}));
        return OpenWith(&board->registers->phy(), kind);
    }
    BREV_ADAPTER_NODE* OpenLegacy(const char* device_id, TestKind kind) {
        auto* card = static_cast<sim::LegacyGigabitCard*>(
            Add({{"kind", "legacy-gigabit"}, {"device_id", device_id}, {"functions", 1}}));
        return OpenWith(card->registers[0]->mdio().phy(1), kind);
    }

    void Place(const Row& row) {
        cable->reset();
        for (const Fault& f : row.faults)
            cable->set(f.pair, f.state, f.at_m);
        cable->swapped = row.swapped;
        cable->unplugged = row.unplugged;
    }

    // Runs each row through the cable-quality call; `virtual_ms` gets the
    // virtual time of the first row's run.
    void RunRows(BREV_ADAPTER_NODE* node, const std::vector<Row>& rows, uint64_t* virtual_ms = nullptr) {
        for (const Row& row : rows) {
            SCOPED_TRACE(row.name);
            Place(row);
            BREV_CABLE_QUALITY_RESULT record;
            std::memset(&record, 0xEE, sizeof record);
            UINT32 quality = 77;
            const uint64_t started = host.now_ns();
            const HUX_STATUS status = BrevGetCableQuality(node, &record, &quality);
            if (virtual_ms != nullptr && &row == &rows.front())
                *virtual_ms = (host.now_ns() - started) / 1000000;
            BREV_CABLE_QUALITY_RESULT expected{row.overall_status, row.overall_distance, row.count, {}};
            for (unsigned k = 0; k < 4; ++k)
                expected.Pair[k] = {row.pair_status[k], row.pair_distance[k]};
            EXPECT_EQ(Text(status, quality, record), Text(row.status, row.quality, expected));
        }
    }

    // The outcome in one line: status, quality, overall status, distance and
    // count, then each pair's status/distance.
    static std::string Text(HUX_STATUS status, UINT32 quality, const BREV_CABLE_QUALITY_RESULT& r) {
        char line[256];
        std::snprintf(line, sizeof line, "%08X q%u | %u %u %u |", status, quality, r.OverallStatus, r.OverallDistance,
                      r.FaultyPairCount);
        std::string text = line;
        for (const BREV_CABLE_PAIR_RESULT& p : r.Pair)
            text += " " + std::to_string(p.Status) + "/" + std::to_string(p.Distance);
        return text;
    }

    std::shared_ptr<sim::copper::Cable> cable;
    std::unique_ptr<sim::copper::PhyCableTest> test;

  private:
    int opened_ = 0;
};

// A raw-word test that did not complete: the record cleared but for the
// no-fault distance, the quality word untouched.
Row NeverDone() { return {"not completed", {}, false, false, kFailed, 77, 0, 300, 0, {}, {}}; }

// The rows every PHY kind of the raw-word coding (bits 14:13 status, the
// count at 0.8018 m less 28.751 m) answers alike.
std::vector<Row> OlderCodingRows() {
    return {
        {"good", {}, false, false, 0, 9, 0, 0, 0, {}, {}},
        {"open at 40 m on B", {{1, PairState::Open, 40}}, false, false, 0, 0, 2, 40, 1, {0, 2, 0, 0}, {0, 40, 0, 0}},
        {"short at 10 m and open at 80 m",
         {{0, PairState::Open, 80}, {3, PairState::Short, 10}},
         false,
         false,
         0,
         0,
         1,
         10,
         2,
         {2, 0, 0, 1},
         {80, 0, 0, 10}},
        {"short at 150 m on C",
         {{2, PairState::Short, 150}},
         false,
         false,
         0,
         0,
         1,
         150,
         1,
         {0, 0, 1, 0},
         {0, 0, 150, 0}},
        {"swapped: A's open shows on B",
         {{0, PairState::Open, 25}},
         true,
         false,
         0,
         0,
         2,
         25,
         1,
         {0, 2, 0, 0},
         {0, 25, 0, 0}},
        {"unplugged", {}, false, true, 0, 0, 2, 0, 4, {2, 2, 2, 2}, {0, 0, 0, 0}},
        // A test error before any fault ends the walk.
        {"pair-to-pair on A",
         {{0, PairState::Tied, 30}},
         false,
         false,
         kFailed,
         0,
         3,
         30,
         1,
         {3, 0, 0, 0},
         {30, 0, 0, 0}},
        // After a fault a test error is only stored.
        {"open on A, mismatch on B",
         {{0, PairState::Open, 60}, {1, PairState::Mismatch, 20}},
         false,
         false,
         0,
         0,
         2,
         60,
         1,
         {2, 3, 0, 0},
         {60, 20, 0, 0}},
    };
}

TEST_F(GigabitCable, APhyThatCannotBeReadIsNoGoodCable) {
    // Every MDIO cycle fails: the busy bits and results read nothing, which
    // is no finished test, not a good cable, on either cable slot; an open
    // pair on the cable shows it is not good. The boards' MDIO blocks fail
    // on demand.
    struct Kind {
        const char* name;
        const char* board_kind;
        const char* device;
        TestKind test;
    };
    const Kind kinds[] = {
        {"older Marvell PHY", "legacy-gigabit", "100E", TestKind::OlderMarvell},
        {"type-5 PHY on MAC 40", "legacy-gigabit", "1096", TestKind::MarvellPage5A},
        {"Atheros PHY", "chipset", "bentrovy", TestKind::Atheros},
    };
    for (const Kind& kind : kinds) {
        SCOPED_TRACE(kind.name);
        BREV_ADAPTER_NODE* node = nullptr;
        sim::ClientGigabitBoard* model = nullptr;
        if (std::string(kind.board_kind) == "chipset") {
            auto* board =
                static_cast<sim::ChipsetMachineBoard*>(Add({{"kind", "chipset"}, {"device", 0}, {"phy", kind.device}}));
            model = board->registers.get();
            node = OpenWith(&model->phy(), kind.test);
        } else {
            auto* card = static_cast<sim::LegacyGigabitCard*>(
                Add({{"kind", "legacy-gigabit"}, {"device_id", kind.device}, {"functions", 1}}));
            model = card->registers[0].get();
            node = OpenWith(model->mdio().phy(1), kind.test);
        }
        ASSERT_NE(node, nullptr);
        cable->set(1, PairState::Open, 12);
        model->faults().mdic_error = true;
        BREV_CABLE_QUALITY_RESULT record{};
        UINT32 quality = 77;
        EXPECT_EQ(BrevGetCableQuality(node, &record, &quality), kFailed);
        EXPECT_EQ(record.FaultyPairCount, 0u);
        char text[1024] = "";
        UINT32 stop = 0;
        EXPECT_EQ(BrevTestTdr(node, text, &stop), kFailed);
        model->faults().mdic_error = false;
    }
}

TEST_F(GigabitCable, OlderMarvellPhyWordsAndItsTdrTexts) {
    BREV_ADAPTER_NODE* node = OpenLegacy("100E", TestKind::OlderMarvell);
    ASSERT_NE(node, nullptr);
    EXPECT_EQ(node->DiagFunctions.BrevFuncTestTdr, _BrevIDobraneTdrTest);
    uint64_t ms = 0;
    RunRows(node, OlderCodingRows(), &ms);
    // 3 s, two busy polls 100 ms apart, the 10 ms and 20 ms pauses.
    EXPECT_GE(ms, 3200u);
    // Count 20 with the open bits: open at 0 m (the distance is negative).
    test->set_raw(2, 0x4014);
    RunRows(node, {{"count 20", {}, false, false, 0, 0, 2, 0, 1, {0, 0, 2, 0}, {}}});
    test->set_raw(2, std::nullopt);

    // The TDR test's texts.
    struct TextCase {
        std::vector<Fault> faults;
        HUX_STATUS status;
        std::string text;
    };
    const TextCase texts[] = {
        {{{3, PairState::Short, 10}},
         0x486B7003u,
         "TDR Test located problems on pair(s):\n   Pair 3 - Short [0x2031]\n"
         "Connection test failed to locate valid CAT-5 cable.\n"},
        {{{0, PairState::Short, 10}}, 0, "TDR Test located problems on pair(s):\n   Pair 0 - Short [0x2031]\n"},
        {{{0, PairState::Open, 0}, {1, PairState::Tied, 0}, {2, PairState::Short, 0}, {3, PairState::Open, 0}},
         0x486B7003u,
         "TDR Test located problems on pair(s):\n   Pair 0 - Open [0x4024]\n"
         "   Pair 1 - Internal TDR Test Error [0x6024]\n   Pair 2 - Short [0x2024]\n   Pair 3 - Open [0x4024]\n"
         "Connection test failed to locate valid CAT-5 cable.\n"},
        {{}, 0, ""},
    };
    for (const TextCase& c : texts) {
        SCOPED_TRACE(c.text);
        Place(Row{"", c.faults});
        char text[1024] = "left over";
        UINT32 stop = 0;
        EXPECT_EQ(BrevTestTdr(node, text, &stop), c.status);
        EXPECT_EQ(std::string(text), c.text);
    }
    // A stop word already set when the test ends: operator termination.
    Place(Row{});
    char text[1024] = "";
    UINT32 stop = 1;
    EXPECT_EQ(_BrevIDobraneTdrTest(node, text, &stop), 0x486B6004u);
    EXPECT_STREQ(text, "Connection test cancelled by user.\n");
    // A test that never completes is a failed diagnostic, on both slots.
    test->behaviour.never_done = true;
    EXPECT_EQ(BrevTestTdr(node, text, &stop), kFailed);
    RunRows(node, {NeverDone()});
}

TEST_F(GigabitCable, PageSevenPhyAndTheTdrTestsReport) {
    auto* board = static_cast<sim::OnDieMachineBoard*>(Add({{"kind", "ondie"}}));
    BREV_ADAPTER_NODE* node = OpenWith(board->parts.board->data_path().link_phy(), TestKind::MarvellPage7);
    ASSERT_NE(node, nullptr);
    EXPECT_EQ(node->DiagFunctions.BrevFuncTestTdr, _BrevOmbrelTdrTest);
    sim::GigabitBoard& model = *board->parts.board;
    model.registers().set(0x0E14, 0x0000000F);
    RunRows(node, OlderCodingRows());
    EXPECT_EQ(model.registers().get(0x0E14), 0x0000000Fu);

    // The TDR test: three attempts, then the text of the record's status.
    struct TextCase {
        std::vector<Fault> faults;
        HUX_STATUS status;
        const char* text;
    };
    const TextCase texts[] = {
        {{}, 0, ""},
        {{{1, PairState::Open, 12}}, kFailed, " Cable is OPEN\n"},
        {{{2, PairState::Short, 12}}, kFailed, " Cable is SHORT\n"},
        {{{0, PairState::Tied, 12}}, kFailed, " Cable TEST ERROR\n"},
    };
    for (const TextCase& c : texts) {
        SCOPED_TRACE(c.text);
        Place(Row{"", c.faults});
        const unsigned runs = test->runs();
        char text[1024] = "left over";
        UINT32 stop = 0;
        EXPECT_EQ(BrevTestTdr(node, text, &stop), c.status);
        EXPECT_STREQ(text, c.text);
        EXPECT_EQ(test->runs() - runs, c.status == 0 ? 1u : 3u);
    }
    test->behaviour.never_done = true;
    char text[1024] = "";
    EXPECT_EQ(BrevTestTdr(node, text, nullptr), kFailed);
    EXPECT_STREQ(text, " Cable UNDETERMINED\n");
}

TEST_F(GigabitCable, PageFivePhys) {
    // The type-5 PHY on MAC type 40 (registers 176-179) and on a server
    // board (page 5 with the valid bit); the type-8 PHY's own coding.
    BREV_ADAPTER_NODE* wendisar = OpenLegacy("1096", TestKind::MarvellPage5A);
    ASSERT_NE(wendisar, nullptr);
    EXPECT_EQ(wendisar->DiagFunctions.BrevFuncGetCableQuality, _BrevOmbrel88EC022GetCableQuality);
    RunRows(wendisar, OlderCodingRows());
    test->behaviour.never_done = true;
    RunRows(wendisar, {NeverDone()});

    BREV_ADAPTER_NODE* type8 = OpenLegacy("10D3", TestKind::MarvellPage5C);
    ASSERT_NE(type8, nullptr);
    EXPECT_EQ(type8->DiagFunctions.BrevFuncGetCableQuality, _BrevTrunselGetCableQuality);
    uint64_t ms = 0;
    RunRows(
        type8,
        {
            {"good", {}, false, false, 0, 9, 0, 0, 0, {}, {}},
            {"open at 123 m", {{1, PairState::Open, 123}}, false, false, 0, 0, 2, 123, 1, {0, 2, 0, 0}, {0, 123, 0, 0}},
            {"short at 30 m and 5 m",
             {{0, PairState::Short, 30}, {2, PairState::Short, 5}},
             false,
             false,
             0,
             0,
             1,
             5,
             2,
             {1, 0, 1, 0},
             {30, 0, 5, 0}},
            {"unplugged", {}, false, true, 0, 0, 2, 0, 4, {2, 2, 2, 2}, {}},
        },
        &ms);
    // The adapter's reset, 1 s, 4 s and the polls.
    EXPECT_GE(ms, 5000u);
    // Word 0x80A5: open at 123 m; a word whose low nibble is 0 is good.
    test->set_raw(3, 0x80A5);
    RunRows(type8, {{"word 0x80A5", {}, false, false, 0, 0, 2, 123, 1, {0, 0, 0, 2}, {0, 0, 0, 123}}});
    test->set_raw(3, 0x0030);
    RunRows(type8, {{"word 0x0030", {}, false, false, 0, 9, 0, 300, 0, {0, 0, 0, 0}, {0, 0, 0, 29}}});
    test->set_raw(3, std::nullopt);
    // Data the PHY calls not valid, and a test that never completes.
    test->behaviour.invalid_runs = 1;
    RunRows(type8, {NeverDone()});
}

TEST_F(GigabitCable, LsiPhysInStandby) {
    // The Quarrin board's own PHY (type 13).
    auto* board = static_cast<sim::GigabitServerBoard*>(Add({{"kind", "quarrin"}, {"functions", 1}}));
    BREV_ADAPTER_NODE* node = OpenWith(board->registers[0]->data_path().link_phy(), TestKind::LsiStandby);
    ASSERT_NE(node, nullptr);
    EXPECT_EQ(node->DiagFunctions.BrevFuncGetCableQuality, _BrevSkallenLsiGetCableQuality);
    const std::vector<Row> rows = {
        {"good", {}, false, false, 0, 9, 0, 0, 0, {}, {}},
        {"one mismatch", {{1, PairState::Mismatch, 40}}, false, false, 0, 6, 4, 40, 1, {0, 4, 0, 0}, {}},
        {"three mismatches",
         {{0, PairState::Mismatch, 40}, {1, PairState::Mismatch, 41}, {3, PairState::Mismatch, 42}},
         false,
         false,
         0,
         4,
         4,
         42,
         3,
         {4, 4, 0, 4},
         {}},
        {"one open", {{2, PairState::Open, 17}}, false, false, 0, 0, 2, 17, 1, {0, 0, 2, 0}, {}},
        {"short and mismatch",
         {{0, PairState::Short, 5}, {1, PairState::Mismatch, 9}},
         false,
         false,
         0,
         0,
         4,
         9,
         2,
         {2, 4, 0, 0},
         {}},
        {"unplugged", {}, false, true, 0, 0, 2, 0, 4, {2, 2, 2, 2}, {}},
        // An invalid pair fails every run; the last run fills the record.
        {"pair-to-pair",
         {{0, PairState::Tied, 5}, {2, PairState::Open, 50}},
         false,
         false,
         kFailed,
         0,
         2,
         50,
         1,
         {0, 0, 2, 0},
         {}},
    };
    uint64_t ms = 0;
    RunRows(node, rows, &ms);
    // A PHY that never enters standby is tested anyway.
    test->behaviour.refuse_standby = true;
    RunRows(node, {rows[1]});
    test->behaviour.refuse_standby = false;
    test->behaviour.invalid_runs = 2;
    RunRows(node, {rows[3]});
    EXPECT_EQ(test->behaviour.invalid_runs, 0u);
}

TEST_F(GigabitCable, AtherosPhyGradesShortPairs) {
    BREV_ADAPTER_NODE* node = OpenChipset("bentrovy", TestKind::Atheros);
    ASSERT_NE(node, nullptr);
    EXPECT_EQ(node->DiagFunctions.BrevFuncGetCableQuality, _BrevSkallenAthGetCableQuality);
    uint64_t ms = 0;
    RunRows(node,
            {
                {"good", {}, false, false, 0, 9, 0, 0, 0, {}, {}},
                // A short on the first pair is not a good cable.
                {"short on A", {{0, PairState::Short, 33}}, false, false, 0, 6, 1, 33, 1, {1, 0, 0, 0}, {}},
                {"two shorts",
                 {{0, PairState::Short, 33}, {3, PairState::Short, 8}},
                 false,
                 false,
                 0,
                 5,
                 1,
                 8,
                 2,
                 {1, 0, 0, 1},
                 {}},
                {"short and open",
                 {{1, PairState::Short, 20}, {2, PairState::Open, 70}},
                 false,
                 false,
                 0,
                 0,
                 2,
                 70,
                 2,
                 {0, 1, 2, 0},
                 {}},
                {"swapped", {{2, PairState::Open, 70}}, true, false, 0, 0, 2, 70, 1, {0, 0, 0, 2}, {}},
                {"unplugged", {}, false, true, 0, 0, 2, 0, 4, {2, 2, 2, 2}, {}},
            },
            &ms);
    // One invalid answer costs 10 s and a retry; three fail the pair, and
    // three failed runs leave the last run's pairs in the record.
    test->behaviour.invalid_runs = 1;
    uint64_t started = host.now_ns();
    RunRows(node, {{"one invalid answer", {{3, PairState::Open, 9}}, false, false, 0, 0, 2, 9, 1, {0, 0, 0, 2}, {}}});
    EXPECT_GE(host.now_ns() - started, 10'000'000'000ull);
    test->behaviour.invalid_runs = 1000;
    RunRows(node, {{"always invalid", {}, false, false, kFailed, 9, 0, 0, 0, {}, {}}});
    test->behaviour.invalid_runs = 0;
    test->behaviour.never_done = true;
    RunRows(node, {{"never done", {}, false, false, kFailed, 9, 0, 0, 0, {}, {}}});
}

TEST_F(GigabitCable, ChipsetLsiPhys) {
    // Type 10 in standby, as the Quarrin board's PHY.
    BREV_ADAPTER_NODE* node = OpenChipset("abrosk", TestKind::LsiStandby);
    ASSERT_NE(node, nullptr);
    RunRows(node, {{"good", {}, false, false, 0, 9, 0, 0, 0, {}, {}},
                   {"two mismatches",
                    {{0, PairState::Mismatch, 3}, {2, PairState::Mismatch, 90}},
                    false,
                    false,
                    0,
                    5,
                    4,
                    90,
                    2,
                    {4, 0, 4, 0},
                    {}}});
    // Type 12 through its window: standby is required.
    BREV_ADAPTER_NODE* window = OpenChipset("lustrom", TestKind::LsiWindow);
    ASSERT_NE(window, nullptr);
    RunRows(window, {
                        {"good", {}, false, false, 0, 9, 0, 0, 0, {}, {}},
                        {"open", {{3, PairState::Open, 61}}, false, false, 0, 0, 2, 61, 1, {0, 0, 0, 2}, {}},
                        // A short is a fault: quality 0.
                        {"short", {{1, PairState::Short, 6}}, false, false, 0, 0, 1, 6, 1, {0, 1, 0, 0}, {}},
                        // No code for a mismatch: the pair reads good.
                        {"mismatch", {{1, PairState::Mismatch, 6}}, false, false, 0, 9, 0, 0, 0, {}, {}},
                        {"invalid pair", {{1, PairState::Tied, 6}}, false, false, kFailed, 9, 0, 0, 0, {}, {}},
                    });
    test->set_raw(0, 9); // busy: a test error that does not fail the run
    RunRows(window, {{"busy pair", {}, false, false, 0, 9, 0, 0, 0, {}, {}}});
    test->set_raw(0, std::nullopt);
    test->behaviour.refuse_standby = true;
    RunRows(window, {{"no standby", {}, false, false, kFailed, 9, 0, 0, 0, {}, {}}});
}

} // namespace gigabit_cable_test
