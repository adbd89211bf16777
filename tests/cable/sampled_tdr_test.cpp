// The sampled cable test of the gigabit family's own PHYs: the evaluation
// of capture buffers built here, the averaging and the merge of pair
// results, and end to end on a server board whose PHY samples a simulated
// cable (one opened adapter per case, shared by its rows).
#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "machines/machine_gigabit.h"
#include "models/gigabit/gigabit_board.h"
#include "models/gigabit/tdr_sampler.h"
#include "models/parts/mdio_phy.h"
#include "models/wire/copper_cable.h"
#include "module0/diag/ombrel_cable.h"
#include "module0/diag/ombrel_cable_sampled.h"
#include "phytest/cable.h"
#include "tests/support/phy_machine.h"

namespace sampled_tdr_test {

constexpr HUX_STATUS kFailed = 0xC86B6010u;
const double* const L = BREV_FOSTRUM_TDR_LENGTH_TABLE;

// The thresholds as the library starts with them, not caller-set.
void DefaultThresholds() {
    (void)_BrevGandrelFostrumTdrSetIndividualThresholds(nullptr);
    Global_UseWembricThresholdSetupScreen = 0;
}

// A capture buffer: `lead` bytes free of the marker, the marker, baseline
// bytes at `baseline`, and the samples (all `level` unless set).
struct Capture {
    std::vector<uint8_t> bytes;
    unsigned marker;

    explicit Capture(int baseline = 0, int level = 0, unsigned lead = 12) : bytes(lead + 270, 0), marker(lead) {
        std::fill(bytes.begin(), bytes.begin() + lead, 0x11);
        bytes[marker] = 0x7F;
        for (unsigned i = 5; i < 15; ++i)
            bytes[marker + i] = static_cast<uint8_t>(baseline);
        for (unsigned j = 0; j < 251; ++j)
            set(j, level);
    }
    Capture& set(unsigned j, int value) {
        bytes[marker + 19 + j] = static_cast<uint8_t>(static_cast<int8_t>(value));
        return *this;
    }
    BREV_FOSTRUM_TDR_CAPTURE Evaluate(HUX_STATUS expected = 0, UINT32 length = 0) const {
        BREV_FOSTRUM_TDR_CAPTURE record{};
        EXPECT_EQ(_BrevOmbrelFostrumTdrPostProcessing(&record, length != 0 ? length : static_cast<UINT32>(bytes.size()),
                                                      bytes.data()),
                  expected);
        return record;
    }
};

TEST(SampledTdrEvaluation, FramesThatCannotBeEvaluated) {
    DefaultThresholds();
    const Capture plain;
    // The whole frame must follow the marker: 270 bytes from it.
    plain.Evaluate(0, plain.marker + 270);
    plain.Evaluate(kFailed, plain.marker + 269);
    Capture none;
    none.bytes[none.marker] = 0x7E;
    none.Evaluate(kFailed);
    // The first 0x7F is the marker, even with a frame's worth behind it.
    Capture early(0, 0, 12);
    early.bytes[1] = 0x7F;
    early.bytes.resize(1 + 269);
    early.Evaluate(kFailed);
    // The baseline's mean, truncated, may lie within 100 of 0.
    for (int baseline : {100, -100})
        Capture(baseline, baseline).Evaluate(0);
    for (int baseline : {101, -101})
        Capture(baseline, baseline).Evaluate(kFailed);
    Capture mixed(100);
    mixed.bytes[mixed.marker + 5] = 109; // sum 1009: mean 100
    mixed.Evaluate(0);
}

TEST(SampledTdrEvaluation, PeaksDipsAndThePulse) {
    DefaultThresholds();
    struct Case {
        const char* name;
        std::vector<std::pair<unsigned, int>> samples;
        int baseline;
        INT32 status, distance, index, value, threshold;
    };
    const Case cases[] = {
        {"flat line", {}, 0, 1, 0, 0, 0, 70},
        // A lone peak at 100 (threshold 75 % of 92), its neighbours at the
        // line: no weight beside it.
        {"open at 100", {{100, 110}}, 0, 3, 79, 100, 110, 69},
        {"peak below its threshold", {{100, 68}}, 0, 1, 0, 0, 68, 69},
        // Above 125 a peak is an open whatever the threshold says.
        {"peak at 126 with a raised line", {{100, 126}}, 90, 3, 79, 100, 36, 69},
        {"peak at 125 with a raised line", {{100, 125}}, 90, 1, 0, 0, 35, 69},
        // Two samples wide: halfway; three wide: the middle one.
        {"flat top of two", {{60, 100}, {61, 100}}, 0, 3, static_cast<INT32>((L[60] + L[61]) / 2), 60, 100, 69},
        {"flat top of three", {{60, 100}, {61, 100}, {62, 100}}, 0, 3, static_cast<INT32>(L[61]), 61, 100, 69},
        // At 249 only two samples remain for a top: their midpoint.
        {"flat top at 249", {{249, 100}, {250, 100}}, 0, 3, static_cast<INT32>((L[249] + L[250]) / 2), 249, 100, 15},
        {"peak on the last sample", {{250, 100}}, 0, 3, static_cast<INT32>(L[250]), 250, 100, 14},
        // Neighbours leaning alike weigh in: (100 L70 + 2 L69 + 1 L71) / 103.
        {"weighted peak",
         {{69, 2}, {70, 100}, {71, 1}},
         0,
         3,
         static_cast<INT32>((100 * L[70] + 2 * L[69] + 1 * L[71]) / 103),
         70,
         100,
         69},
        // A dip below 75 % of the short table, or at -126 or lower.
        {"short at 50", {{50, -111}}, 0, 4, 39, 50, -111, -110},
        {"dip above its threshold", {{50, -109}}, 0, 1, 0, 0, 0, 70},
        {"dip at -126 on a lowered line", {{50, -126}}, -100, 4, 39, 50, -26, -110},
        {"dip at -125 on a lowered line", {{50, -125}}, -100, 1, 0, 0, 0, 70},
        // The pulse's own samples: a sum beyond 200 places the fault at the
        // largest of them (an open when positive, a short when negative).
        {"open on the pulse", {{0, 40}, {1, 60}, {2, 61}, {3, 30}, {4, 11}}, 0, 3, 0, 2, 202, 200},
        {"pulse at its limit", {{0, 40}, {1, 60}, {2, 60}, {3, 30}, {4, 10}}, 0, 1, 0, 0, 0, 70},
        {"short on the pulse", {{0, -50}, {1, -50}, {2, -50}, {3, -50}, {4, -1}}, 0, 4, 1, 4, -201, 200},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Capture capture(c.baseline, c.baseline);
        for (const auto& [j, v] : c.samples)
            capture.set(j, v);
        const BREV_FOSTRUM_TDR_CAPTURE r = capture.Evaluate();
        EXPECT_EQ(r.Status, c.status);
        EXPECT_EQ(r.Distance, c.distance);
        EXPECT_EQ(r.SampleIndex, c.index);
        EXPECT_EQ(r.SampleValue, c.value);
        EXPECT_EQ(r.Threshold, c.threshold);
    }
}

TEST(SampledTdrEvaluation, NeighboursThatCancelTheSample) {
    // A peak at 5 of 0 between p[4] = 1 and p[6] = -1: the neighbours'
    // weights cancel the sample's own, so its own distance stands. An open
    // percentage of 0 (and a short one no dip reaches) makes that flat
    // sample an open, which shows the distance.
    const INT32 opens[6] = {200, 400, 60, 100, 1000, 0};
    ASSERT_EQ(_BrevGandrelFostrumTdrSetIndividualThresholds(opens), 0u);
    Capture peak(0, -1);
    peak.set(0, 0).set(1, 0).set(2, 0).set(3, 0).set(4, 1).set(5, 0);
    BREV_FOSTRUM_TDR_CAPTURE r = peak.Evaluate();
    EXPECT_EQ(r.Status, BREV_FOSTRUM_OPEN);
    EXPECT_EQ(r.SampleIndex, 5);
    EXPECT_EQ(r.Distance, static_cast<INT32>(L[5]));
    // The same for a dip at 5 of 0 between p[4] = -1 and p[6] = 1, with a
    // short percentage of 0.
    const INT32 shorts[6] = {200, 400, 60, 100, 0, 75};
    ASSERT_EQ(_BrevGandrelFostrumTdrSetIndividualThresholds(shorts), 0u);
    Capture dip(0, 1);
    dip.set(0, 1).set(1, 0).set(2, 0).set(3, 0).set(4, -1).set(5, 0);
    r = dip.Evaluate();
    EXPECT_EQ(r.Status, BREV_FOSTRUM_SHORT);
    EXPECT_EQ(r.SampleIndex, 5);
    EXPECT_EQ(r.Distance, static_cast<INT32>(L[5]));
    DefaultThresholds();
}

TEST(SampledTdrEvaluation, CallerThresholdsAgainstDefaults) {
    DefaultThresholds();
    Capture open(0, 0);
    open.set(100, 80);
    EXPECT_EQ(open.Evaluate().Status, 3);
    // Caller-set: 100 % of the open table (92) makes 80 no problem, and
    // the thresholds stay through evaluations.
    const INT32 strict[6] = {200, 1, 2, 3, 75, 100};
    ASSERT_EQ(_BrevGandrelFostrumTdrSetIndividualThresholds(strict), 0u);
    EXPECT_EQ(Global_UseWembricThresholdSetupScreen, 1);
    BREV_FOSTRUM_TDR_CAPTURE r = open.Evaluate();
    EXPECT_EQ(r.Status, 1);
    EXPECT_EQ(r.Threshold, 92);
    INT32 got[6] = {};
    ASSERT_EQ(_BrevGandrelFostrumTdrGetIndividualThresholds(got), 0u);
    EXPECT_TRUE(std::equal(got, got + 6, strict));
    // Without the caller's mark every evaluation restores the defaults.
    Global_UseWembricThresholdSetupScreen = 0;
    EXPECT_EQ(open.Evaluate().Status, 3);
    ASSERT_EQ(_BrevGandrelFostrumTdrGetIndividualThresholds(got), 0u);
    const INT32 defaults[6] = {200, 400, 60, 100, 75, 75};
    EXPECT_TRUE(std::equal(got, got + 6, defaults));
    // Null restores the defaults and still marks them caller-set.
    ASSERT_EQ(_BrevGandrelFostrumTdrSetIndividualThresholds(strict), 0u);
    ASSERT_EQ(_BrevGandrelFostrumTdrSetIndividualThresholds(nullptr), 0u);
    EXPECT_EQ(Global_UseWembricThresholdSetupScreen, 1);
    EXPECT_EQ(open.Evaluate().Status, 3);
    EXPECT_EQ(_BrevGandrelFostrumTdrGetIndividualThresholds(nullptr), HUX_INVALID_PARAMETER);
    DefaultThresholds();
}

TEST(SampledTdrEvaluation, CallerPercentagesBeyondAnyLevelSaturate) {
    // Short percentages whose levels lie beyond 32 bits: the level stops at
    // the end of the range, where no dip reaches it, or with a negative
    // percentage at the other end, which every dip reaches.
    Capture capture(0, 0);
    capture.set(60, -100).set(100, 90);
    const INT32 far[6] = {200, 400, 60, 100, INT32_MAX, 100};
    ASSERT_EQ(_BrevGandrelFostrumTdrSetIndividualThresholds(far), 0u);
    BREV_FOSTRUM_TDR_CAPTURE r = capture.Evaluate();
    EXPECT_EQ(r.Status, BREV_FOSTRUM_NO_PROBLEM);
    EXPECT_EQ(r.Threshold, 92); // 100 % of the open table at 100
    const INT32 negative[6] = {200, 400, 60, 100, INT32_MIN, 75};
    ASSERT_EQ(_BrevGandrelFostrumTdrSetIndividualThresholds(negative), 0u);
    r = capture.Evaluate();
    EXPECT_EQ(r.Status, BREV_FOSTRUM_SHORT);
    EXPECT_EQ(r.Threshold, INT32_MAX);
    EXPECT_EQ(r.SampleIndex, 60);
    DefaultThresholds();
}

// ---- averaging and merging ---------------------------------------------------------------

struct Shot {
    INT32 status, distance;
};

BREV_FOSTRUM_TDR_PAIR Average(const std::vector<Shot>& shots, INT32 start_distance = 0) {
    std::vector<BREV_FOSTRUM_TDR_CAPTURE> captures(8);
    for (size_t i = 0; i < shots.size() && i < 8; ++i) {
        captures[i].Status = shots[i].status;
        captures[i].Distance = shots[i].distance;
    }
    BREV_FOSTRUM_TDR_PAIR pair{};
    pair.Distance = start_distance;
    _BrevOmbrelFostrumTdrGetAverageResults(captures.data(), &pair);
    return pair;
}

TEST(SampledTdrAveraging, RulesInOrder) {
    struct Case {
        const char* name;
        std::vector<Shot> shots;
        INT32 status, distance;
    };
    const Case cases[] = {
        {"eight shorts", {{4, 40}, {4, 41}, {4, 40}, {4, 41}, {4, 40}, {4, 41}, {4, 40}, {4, 41}}, 4, 40},
        {"good with one short", {{1, 0}, {1, 0}, {1, 0}, {1, 0}, {1, 0}, {1, 0}, {1, 0}, {4, 3}}, 1, 0},
        {"opens with one good", {{3, 79}, {3, 80}, {3, 79}, {3, 80}, {3, 79}, {3, 80}, {3, 80}, {1, 70}}, 3, 79},
        // Five opens near 40 and three shorts near 41: no rule of short,
        // good or open applies, and no mismatch: undetermined.
        {"five opens, three shorts", {{3, 40}, {3, 40}, {3, 39}, {3, 40}, {3, 40}, {4, 41}, {4, 41}, {4, 42}}, 0, 17},
        {"mismatches", {{2, 20}, {2, 20}, {2, 21}, {2, 21}, {1, 20}, {1, 20}, {3, 20}, {3, 20}}, 2, 20},
        // Captures more than 14 from the mean count nowhere: the mean of
        // 7 x 100 and 0 is 87, so the good capture falls out.
        {"one far capture", {{3, 100}, {3, 100}, {3, 100}, {3, 100}, {3, 100}, {3, 100}, {3, 100}, {1, 0}}, 3, 100},
        // An unknown status counts nowhere.
        {"unknown statuses", {{3, 5}, {3, 5}, {3, 5}, {7, 5}, {7, 5}, {7, 5}, {7, 5}, {3, 5}}, 3, 5},
        {"never evaluated", {}, 0, 17},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const BREV_FOSTRUM_TDR_PAIR pair = Average(c.shots, 17);
        EXPECT_EQ(pair.Status, c.status);
        EXPECT_EQ(pair.Distance, c.distance);
    }
}

TEST(SampledTdrMerge, PairsIntoTheRecord) {
    struct Case {
        const char* name;
        std::array<Shot, 4> pairs;
        HUX_STATUS status;
        UINT32 quality, overall, distance, count;
        std::array<UINT32, 4> record_status;
    };
    const Case cases[] = {
        {"good", {{{1, 0}, {1, 0}, {1, 0}, {1, 0}}}, 0, 9, 0, 0, 0, {0, 0, 0, 0}},
        {"one mismatch", {{{1, 0}, {2, 30}, {1, 0}, {1, 0}}}, 0, 6, 4, 30, 1, {0, 4, 0, 0}},
        {"two mismatches, the nearer kept", {{{2, 50}, {1, 0}, {2, 30}, {1, 0}}}, 0, 5, 4, 30, 2, {4, 0, 4, 0}},
        {"four mismatches", {{{2, 50}, {2, 40}, {2, 30}, {2, 60}}}, 0, 3, 4, 30, 4, {4, 4, 4, 4}},
        // Opens and shorts win over mismatches; the nearest one stays.
        {"open beats mismatch", {{{2, 10}, {3, 60}, {4, 20}, {2, 5}}}, 0, 0, 1, 20, 4, {4, 2, 1, 4}},
        {"equal distance keeps the first", {{{3, 20}, {4, 20}, {1, 0}, {1, 0}}}, 0, 0, 2, 20, 2, {2, 1, 0, 0}},
        // An undetermined pair outweighs good ones: a test error.
        {"undetermined", {{{1, 0}, {0, 12}, {1, 0}, {1, 0}}}, kFailed, 0, 3, 12, 1, {0, 3, 0, 0}},
        {"two undetermined", {{{0, 40}, {0, 12}, {1, 0}, {1, 0}}}, kFailed, 0, 3, 12, 2, {3, 3, 0, 0}},
        // A running distance of 300 takes whatever comes next.
        {"no-fault distance", {{{3, 300}, {1, 7}, {1, 0}, {1, 0}}}, 0, 9, 0, 0, 1, {2, 0, 0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        BREV_FOSTRUM_TDR_PAIR pairs[4] = {};
        for (unsigned k = 0; k < 4; ++k) {
            pairs[k].Status = c.pairs[k].status;
            pairs[k].Distance = c.pairs[k].distance;
        }
        BREV_CABLE_QUALITY_RESULT record{};
        UINT32 quality = 77;
        EXPECT_EQ(_BrevOmbrelFostrumGradePairs(pairs, 0, &record, &quality), c.status);
        EXPECT_EQ(quality, c.quality);
        EXPECT_EQ(record.OverallStatus, c.overall);
        EXPECT_EQ(record.OverallDistance, c.distance);
        EXPECT_EQ(record.FaultyPairCount, c.count);
        for (unsigned k = 0; k < 4; ++k) {
            EXPECT_EQ(record.Pair[k].Status, c.record_status[k]) << k;
            EXPECT_EQ(record.Pair[k].Distance, static_cast<UINT32>(c.pairs[k].distance)) << k;
        }
    }
    // The last run's status stays the answer of a merge that succeeds.
    BREV_FOSTRUM_TDR_PAIR good[4] = {};
    for (auto& p : good)
        p.Status = 1;
    BREV_CABLE_QUALITY_RESULT record{};
    UINT32 quality = 0;
    EXPECT_EQ(_BrevOmbrelFostrumGradePairs(good, kFailed, &record, &quality), kFailed);
    EXPECT_EQ(quality, 9u);
    // The mismatch grades: one to four pairs, nothing else.
    for (UINT32 n = 0; n <= 5; ++n) {
        UINT32 q = 77;
        EXPECT_EQ(_BrevIJostrelxWhatIsTheImpedenceMismatchQuality(n, &q), n >= 1 && n <= 4 ? 0u : kFailed);
        EXPECT_EQ(q, n >= 1 && n <= 4 ? 7 - n : 77u);
    }
}

// ---- end to end ------------------------------------------------------------------------------

// A receive that answers success with no bytes once, then the module's.
HUX_RECEIVE_DATA_ON_QUEUE g_module_receive = nullptr;
unsigned g_receives = 0;
HUX_STATUS EmptyOnce(HUX_ADAPTER_HANDLE handle, UINT32 queue, void* data, UINT32* length, UINT32* flags) {
    if (g_receives++ == 0) {
        *length = 0;
        return HUX_SUCCESS;
    }
    return g_module_receive(handle, queue, data, length, flags);
}

class SampledTdr : public hux_test::PhyMachineTest {
  protected:
    // A server-family board of the generation whose PHYs include the
    // sampler kind, its link PHY replaced by one, opened with the data path.
    BREV_ADAPTER_NODE* Open() {
        DefaultThresholds();
        auto* board =
            static_cast<sim::GigabitServerBoard*>(Add({{"kind", "gigabit"}, {"device_id", "10A7"}, {"functions", 1}}));
        model = board->registers[0].get();
        model->data_path().add_link_phy(
            1, std::make_shared<sim::MdioPhy>(0x02A80390, sim::MdioPhy::Paging::Register31, 16));
        cable = std::make_shared<sim::copper::Cable>();
        sampler = sim::attach_tdr_sampler(*model, cable);
        BREV_ADAPTER_NODE* node = OpenAt(2);
        if (node != nullptr) {
            EXPECT_EQ(node->DiagFunctions.BrevFuncGetCableQuality, _BrevOmbrelFostrumGetCableQuality);
        }
        return node;
    }
    void Clear() {
        cable->reset();
        for (unsigned k = 0; k < 4; ++k)
            sampler->place(k, std::nullopt);
        sampler->faults = {};
    }
    // One pair's run into a fresh pair area.
    BREV_FOSTRUM_TDR_PAIR RunPair(BREV_ADAPTER_NODE* node, unsigned pair, HUX_STATUS expected = 0) {
        BREV_FOSTRUM_TDR_PAIR pairs[4] = {};
        EXPECT_EQ(_BrevOmbrelFostrumTdr(node, pairs, pair), expected);
        return pairs[pair];
    }

    sim::GigabitBoard* model = nullptr;
    std::shared_ptr<sim::copper::Cable> cable;
    std::unique_ptr<sim::TdrSampler> sampler;
};

TEST_F(SampledTdr, CableQualityOfWholeCables) {
    BREV_ADAPTER_NODE* node = Open();
    ASSERT_NE(node, nullptr);
    struct Row {
        const char* name;
        std::vector<std::pair<unsigned, sim::copper::PairState>> faults;
        double at_m;
        bool unplugged;
        HUX_STATUS status;
        UINT32 quality, overall, distance, count;
        std::array<UINT32, 4> pair_status;
    };
    using sim::copper::PairState;
    const Row rows[] = {
        {"good", {}, 0, false, 0, 9, 0, 0, 0, {0, 0, 0, 0}},
        // 41 m lies at samples 52 and 53 (40.8 and 41.6 m): their mean.
        {"open on C at 41 m", {{2, PairState::Open}}, 41, false, 0, 0, 2, 40, 1, {0, 0, 2, 0}},
        {"shorts on A and D at 121 m",
         {{0, PairState::Short}, {3, PairState::Short}},
         121,
         false,
         0,
         0,
         1,
         120,
         2,
         {1, 0, 0, 1}},
        // Every pair open at 0 m: the echo rides on the pulse.
        {"unplugged", {}, 0, true, 0, 0, 2, 0, 4, {2, 2, 2, 2}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        Clear();
        for (const auto& [pair, state] : row.faults)
            cable->set(pair, state, row.at_m);
        cable->unplugged = row.unplugged;
        BREV_CABLE_QUALITY_RESULT record;
        std::memset(&record, 0xEE, sizeof record);
        UINT32 quality = 77;
        const uint64_t started = host.now_ns();
        EXPECT_EQ(BrevGetCableQuality(node, &record, &quality), row.status);
        if (&row == &rows[0])
            std::printf("virtual time of a sampled cable-quality run: %llu ms\n",
                        static_cast<unsigned long long>((host.now_ns() - started) / 1000000));
        EXPECT_EQ(quality, row.quality);
        EXPECT_EQ(record.OverallStatus, row.overall);
        EXPECT_EQ(record.OverallDistance, row.distance);
        EXPECT_EQ(record.FaultyPairCount, row.count);
        for (unsigned k = 0; k < 4; ++k)
            EXPECT_EQ(record.Pair[k].Status, row.pair_status[k]) << k;
    }
    // The TDR test of slot 80: a good cable at once, a short after three
    // attempts with its text.
    Clear();
    char text[1024] = "left over";
    UINT32 stop = 0;
    EXPECT_EQ(BrevTestTdr(node, text, &stop), 0u);
    cable->set(1, PairState::Short, 60);
    EXPECT_EQ(BrevTestTdr(node, text, &stop), kFailed);
    EXPECT_STREQ(text, " Cable is SHORT\n");

    // Without memory nothing is measured: a failure with the outputs as
    // they were, and the TDR test does not read its preset quality as good.
    Clear();
    BREV_CABLE_QUALITY_RESULT record;
    std::memset(&record, 0xEE, sizeof record);
    UINT32 quality = 77;
    const unsigned pulses = sampler->pulses();
    _BrevOmbrelFostrumFailAllocations(1);
    EXPECT_EQ(_BrevOmbrelFostrumGetCableQuality(node, &record, &quality), kFailed);
    EXPECT_EQ(quality, 77u);
    EXPECT_EQ(record.OverallStatus, 0xEEEEEEEEu);
    EXPECT_EQ(sampler->pulses(), pulses);
    _BrevOmbrelFostrumFailAllocations(3);
    EXPECT_EQ(BrevTestTdr(node, text, &stop), kFailed);
    EXPECT_STREQ(text, " Cable UNDETERMINED\n");
    // A pair's run without memory fails the run.
    _BrevOmbrelFostrumFailAllocations(1);
    RunPair(node, 0, kFailed);
    _BrevOmbrelFostrumFailAllocations(0);
}

TEST_F(SampledTdr, ReflectionsBySampleIndex) {
    BREV_ADAPTER_NODE* node = Open();
    ASSERT_NE(node, nullptr);
    // Opens and shorts placed by index; the reflection moves one sample on
    // every other capture, and the mean of the eight keeps the distance of
    // the index itself.
    struct Row {
        unsigned index;
        INT32 metres;
    };
    const Row rows[] = {{10, 6}, {50, 39}, {100, 79}, {150, 120}, {200, 161}, {250, 202}};
    unsigned pair = 0;
    for (const Row& row : rows) {
        for (int level : {sim::TdrSampler::kOpenLevel, sim::TdrSampler::kShortLevel}) {
            SCOPED_TRACE(testing::Message() << "index " << row.index << " level " << level);
            Clear();
            pair = (pair + 1) % 4;
            sampler->place(pair, sim::TdrSampler::Reflection{row.index, level, 1});
            const BREV_FOSTRUM_TDR_PAIR result = RunPair(node, pair);
            EXPECT_EQ(result.Status, level > 0 ? BREV_FOSTRUM_OPEN : BREV_FOSTRUM_SHORT);
            EXPECT_EQ(result.Distance, row.metres);
        }
    }

    // The per-channel arrays hold the last run's captures of each pair at
    // 8 x pair + capture.
    Clear();
    sampler->place(2, sim::TdrSampler::Reflection{100, sim::TdrSampler::kOpenLevel, 1});
    RunPair(node, 2);
    UINT32 count = 0;
    std::array<INT32, 32> status{}, distance{}, index{}, max{}, min{}, threshold{};
    ASSERT_EQ(_BrevOmbrelFostrumTdrGetAllIndividualChannelResults(&count, status.data(), distance.data(), index.data(),
                                                                  max.data(), min.data(), threshold.data()),
              0u);
    EXPECT_EQ(count, 8u);
    std::vector<INT32> indexes;
    for (unsigned c = 0; c < 8; ++c) {
        const unsigned e = 16 + c;
        EXPECT_EQ(status[e], BREV_FOSTRUM_OPEN);
        EXPECT_EQ(max[e], sim::TdrSampler::kOpenLevel);
        EXPECT_GE(min[e], -4);
        EXPECT_EQ(threshold[e], index[e] == 100 ? 69 : 68);
        EXPECT_EQ(distance[e], static_cast<INT32>(L[index[e]]));
        indexes.push_back(index[e]);
    }
    EXPECT_EQ(std::count(indexes.begin(), indexes.end(), 100), 4);
    EXPECT_EQ(std::count(indexes.begin(), indexes.end(), 101), 4);

    // Flat tops on demand, without the jitter: halfway for two samples, the
    // middle for three.
    Clear();
    sampler->faults.jitter = false;
    sampler->place(1, sim::TdrSampler::Reflection{80, sim::TdrSampler::kOpenLevel, 2});
    EXPECT_EQ(RunPair(node, 1).Distance, static_cast<INT32>((L[80] + L[81]) / 2));
    sampler->place(1, sim::TdrSampler::Reflection{80, sim::TdrSampler::kOpenLevel, 3});
    EXPECT_EQ(RunPair(node, 1).Distance, static_cast<INT32>(L[81]));
    sampler->place(1, sim::TdrSampler::Reflection{249, sim::TdrSampler::kOpenLevel, 2});
    EXPECT_EQ(RunPair(node, 1).Distance, static_cast<INT32>((L[249] + L[250]) / 2));
}

TEST_F(SampledTdr, SamplerFaultsAndTheFiles) {
    BREV_ADAPTER_NODE* node = Open();
    ASSERT_NE(node, nullptr);
    // Each fault leaves no capture to evaluate: the pair's run fails after
    // its 50 attempts.
    struct Fault {
        const char* name;
        sim::TdrSampler::Faults faults;
    };
    const Fault faults[] = {
        {"no frame", {.no_frame = true}},
        {"truncated frame", {.truncate_to = 200}},
        {"baseline beyond 100", {.baseline = 105}},
        {"link stays up", {.link_stays_up = true}},
    };
    for (const Fault& f : faults) {
        SCOPED_TRACE(f.name);
        Clear();
        sampler->faults = f.faults;
        const unsigned pulses = sampler->pulses();
        const BREV_FOSTRUM_TDR_PAIR result = RunPair(node, 0, kFailed);
        EXPECT_EQ(result.Status, 0);
        EXPECT_EQ(sampler->pulses() - pulses, 51u);
    }
    // A frame cut after its last sample is whole.
    Clear();
    sampler->faults.truncate_to = 12 + 270;
    EXPECT_EQ(RunPair(node, 0).Status, BREV_FOSTRUM_NO_PROBLEM);

    // A receive that brings no bytes ends the capture (asking for as many
    // bytes next would drop every frame behind it); the frame waits in the
    // ring for the next receive.
    Clear();
    HUX_RECEIVE_DATA_ON_QUEUE& slot = node->AdapterHandle->NdiFunctions.HuxFuncReceiveDataOnQueue;
    g_module_receive = slot;
    g_receives = 0;
    slot = EmptyOnce;
    std::vector<UINT8> buffer(BREV_FOSTRUM_TDR_CAPTURE_BYTES);
    UINT32 length = BREV_FOSTRUM_TDR_CAPTURE_BYTES;
    EXPECT_EQ(_BrevOmbrelFostrumTdrPulseAndExtractData(node, 1, &length, buffer.data()), 0u);
    slot = g_module_receive;
    EXPECT_EQ(length, 0u);
    EXPECT_EQ(g_receives, 1u);
    length = BREV_FOSTRUM_TDR_CAPTURE_BYTES;
    EXPECT_EQ(_BrevOmbrelReceiveCableData(node, &length, buffer.data(), nullptr, FALSE), 0u);
    EXPECT_GE(length, 282u);
    EXPECT_EQ(buffer[12], 0x7Fu);
    EXPECT_EQ(buffer[13], 1u);
    // With a header count the first frame is counted apart: two pulses of
    // pair 2 fired by hand, the first a header.
    HUX_ADAPTER_HANDLE handle = node->AdapterHandle;
    ASSERT_EQ(HuxSetReceiveUnit(handle, TRUE), 0u);
    ASSERT_EQ(HuxWritePhyRegister16(handle, 0x4012, 0xA800), 0u);
    ASSERT_EQ(HuxWritePhyRegister16(handle, 185, 1), 0u);
    ASSERT_EQ(HuxWritePhyRegister16(handle, 185, 1), 0u);
    length = BREV_FOSTRUM_TDR_CAPTURE_BYTES;
    UINT32 header = 0;
    std::fill(buffer.begin(), buffer.end(), 0);
    EXPECT_EQ(_BrevOmbrelReceiveCableData(node, &length, buffer.data(), &header, FALSE), 0u);
    (void)HuxSetReceiveUnit(handle, FALSE);
    EXPECT_GE(header, 282u);
    EXPECT_EQ(length, header);
    EXPECT_EQ(buffer[13], 2u);

    // With the log switch on, each evaluated capture and 15 '*' go to
    // "GcdRxPac.hex" in the current directory.
    Clear();
    EXPECT_FALSE(_BrevWembricCableDiagnosticsLogFileStatus());
    _BrevWembricCableDiagnosticsLogFileEnable();
    EXPECT_TRUE(_BrevWembricCableDiagnosticsLogFileStatus());
    RunPair(node, 3);
    const std::string log = host.file_content("GcdRxPac.hex");
    const std::string stars(15, '*');
    size_t captures = 0;
    for (size_t at = 0; (at = log.find(stars, at)) != std::string::npos; at += stars.size())
        ++captures;
    EXPECT_EQ(captures, 8u);
    ASSERT_FALSE(log.empty());
    EXPECT_EQ(log.size() % 8, 0u);
    const size_t each = log.size() / 8;
    EXPECT_GE(each, 282u + 15u);
    EXPECT_EQ(static_cast<uint8_t>(log[12]), 0x7Fu);
    EXPECT_EQ(static_cast<uint8_t>(log[13]), 3u); // the pair the sampler fired
    // A file that cannot be opened ends the run.
    host.node("/GcdRxPac.hex")->open_errno = EACCES;
    RunPair(node, 3, kFailed);
    _BrevWembricCableDiagnosticsLogFileDisable();
    EXPECT_FALSE(_BrevWembricCableDiagnosticsLogFileStatus());
    host.node("/GcdRxPac.hex")->open_errno = 0;
    RunPair(node, 3);

    // The register dump: one line per register, 0x0000 to 0x4012.
    ASSERT_EQ(_BrevOmbrelFostrumPrintOutRegisters(node), 0u);
    const std::string dump = host.file_content("RegDump.txt");
    EXPECT_EQ(std::count(dump.begin(), dump.end(), '\n'), 28);
    EXPECT_EQ(dump.rfind("reg 0x0000 value: 0x", 0), 0u);
    EXPECT_NE(dump.find("reg 0x1FB6 value: 0x7"), std::string::npos);
    EXPECT_NE(dump.find("\nreg 0x4012 value: 0xa"), std::string::npos);
    EXPECT_EQ(dump.back(), '\n');
    EXPECT_TRUE(std::is_sorted(std::begin(Global_BrevFostrumDumpRegisters), std::end(Global_BrevFostrumDumpRegisters)));
}

} // namespace sampled_tdr_test
