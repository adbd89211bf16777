// Every diagnostic a family lists ends, and says so, on a dead adapter: each
// test of the board's supported list run through BrevPerformDiagnosticTest,
// on the board with its port in loopback under four dead conditions (the
// healthy runs are the family suites' own):
//   - transmit completions withheld (no done report, no head word);
//   - every received frame finding its receive ring full;
//   - both, with the link down (the port unplugged);
//   - interrupt causes that never latch, MSI and MSI-X messages lost.
// Each run ends within a bound of the library's (virtual) clock. On a dead
// condition a run answers a failure, but for the successes listed below,
// each with the reason the test passes there.
//
// Dead interrupts change a run only where the board raises a cause or sends
// a message while the test runs: every other test runs under them exactly as
// on the healthy board, which the family suites run. So that condition runs
// the tests each board lists as touching its interrupts, and the runs of the
// other conditions (whose interrupts are alive) check that list: a test
// during which the board raised a cause, the host read one set, or a message
// or the line went out, while the link stayed up, must be in it.
//
// One case per board and condition: the adapter is opened once, and before
// each run it is released and initialised again, so every run starts from
// an adapter as the framework prepares it. Each run's status, virtual time
// and interrupt activity (delivered/suppressed) go to the case's report
// (RecordProperty).
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "diag/brevapi.h"
#include "diag/brevdiag.h"
#include "diag/engines/brevengines.h"
#include "machines/board_families.h"
#include "machines/machine.h"
#include "machines/machine_dunmarrow.h"
#include "machines/machine_gigabit.h"
#include "tests/support/bus_fixture.h"

namespace dead_adapter_test {
namespace {

using sim::BoardFamilyRow;

enum class Condition { Healthy, TransmitWithheld, ReceiveRingFull, BothAndLinkDown, InterruptsDead };

const char* ConditionName(Condition condition) {
    switch (condition) {
    case Condition::Healthy:
        return "Healthy";
    case Condition::TransmitWithheld:
        return "TransmitWithheld";
    case Condition::ReceiveRingFull:
        return "ReceiveRingFull";
    case Condition::BothAndLinkDown:
        return "BothAndLinkDown";
    case Condition::InterruptsDead:
        return "InterruptsDead";
    }
    return "";
}

// The board models swept: the Quarrin board's generation of the gigabit
// family and the Dunmarrow board of the 10-gigabit family.
constexpr std::string_view kSweptRows[] = {"gigabit/pavu", "tengig/second"};

// The tests during which a board's interrupts are at work: its interrupt
// and MSI-X tests (4, 44), and on the Dunmarrow board the test that reads
// a cause latched while the adapter was prepared (1).
struct InterruptTests {
    std::string_view row;
    std::array<UINT32, 3> tests;
};
constexpr InterruptTests kInterruptTests[] = {
    {"gigabit/pavu", {4, 44, 0}},
    {"tengig/second", {1, 4, 44}},
};

bool TouchesInterrupts(std::string_view row, UINT32 test) {
    for (const InterruptTests& listed : kInterruptTests)
        if (listed.row == row)
            return std::find(listed.tests.begin(), listed.tests.end(), test) != listed.tests.end();
    return false;
}

// The longest a run may take on the library's clock. The slowest healthy
// runs (the network test's link waits, the TSO loopback) take under a
// minute.
constexpr uint64_t kRunBoundNs = 120ull * 1000000000ull;

// Tests whose own waits take longer than that on a board that never
// answers them, with the bound those waits give.
struct LongRun {
    UINT32 test;
    uint64_t bound_ns;
};
// The PHY-register cable test (13) runs the cable-quality check up to
// three times, 1 s apart; each check runs the PHY's test three times, each
// run waiting for the PHY up to 10,000 polls 1 ms apart and pausing 10 s
// after an invalid result: about 210 s on the swept board, whose loopback
// plug gives no valid result.
constexpr LongRun kLongRuns[] = {{13, 300ull * 1000000000ull}};

uint64_t RunBound(UINT32 test) {
    for (const LongRun& run : kLongRuns)
        if (run.test == test)
            return run.bound_ns;
    return kRunBoundNs;
}

// A run that answers success on a dead condition, and why the test passes there.
struct DeadSuccess {
    std::string_view row; // empty: every swept board
    Condition condition;
    UINT32 test;
    std::string_view reason;
};

constexpr std::string_view kNoDataPath = "reads and writes registers or memory only: no frame, no interrupt";
constexpr std::string_view kNoTraffic = "sends no frame and waits for no interrupt";

// clang-format off
constexpr DeadSuccess kDeadSuccesses[] = {
    // The register test (3), the FIFO test (2) and the flash test (63)
    // never touch the data path or the interrupts.
    {"", Condition::TransmitWithheld, 3, kNoDataPath},
    {"", Condition::ReceiveRingFull, 3, kNoDataPath},
    {"", Condition::BothAndLinkDown, 3, kNoDataPath},
    {"tengig/second", Condition::TransmitWithheld, 2, kNoDataPath},
    {"tengig/second", Condition::ReceiveRingFull, 2, kNoDataPath},
    {"tengig/second", Condition::BothAndLinkDown, 2, kNoDataPath},
    {"gigabit/pavu", Condition::TransmitWithheld, 63, kNoDataPath},
    {"gigabit/pavu", Condition::ReceiveRingFull, 63, kNoDataPath},
    {"gigabit/pavu", Condition::BothAndLinkDown, 63, kNoDataPath},
    // The interrupt and MSI-X tests raise causes through the cause-set
    // register: a dead data path or link leaves them working.
    {"", Condition::TransmitWithheld, 4, kNoTraffic},
    {"", Condition::ReceiveRingFull, 4, kNoTraffic},
    {"", Condition::BothAndLinkDown, 4, kNoTraffic},
    {"", Condition::TransmitWithheld, 44, kNoTraffic},
    {"", Condition::ReceiveRingFull, 44, kNoTraffic},
    {"", Condition::BothAndLinkDown, 44, kNoTraffic},
    // The link test waits for link alone, which the loopback plug gives.
    {"", Condition::TransmitWithheld, 11, "waits for link only, and the port has link"},
    {"", Condition::ReceiveRingFull, 11, "waits for link only, and the port has link"},
    // The 10-gigabit interrupt test runs its MSI test only when the node has
    // an MSI message block; the family's operation table has no MSI
    // capability query, whose public call then answers Not Implemented, so
    // the test reports the MSI test as unsupported and answers 0.
    {"tengig/second", Condition::InterruptsDead, 4, "no MSI message block: the MSI test is reported unsupported"},
    // The transmit-checksum test sends without waiting for a completion and
    // judges only the frame that comes back; with the reports withheld the
    // frames still leave, and come back with their checksums inserted.
    {"gigabit/pavu", Condition::TransmitWithheld, 20, "judges the looped frames only; they leave and come back"},
    // The wake-up filter test sends one frame per case without waiting for
    // its completion and judges the frame received and the wake-up status.
    {"tengig/second", Condition::TransmitWithheld, 46, "judges the looped frames only; they leave and come back"},
};
// clang-format on

// Runs whose failure is pinned: the VLAN test on a full receive ring waited
// for its 4,096 frames one by one (the Dunmarrow board's run never ended),
// and now ends as a missing frame once none has come back for a while.
struct PinnedFailure {
    std::string_view row;
    Condition condition;
    UINT32 test;
    HUX_STATUS status;
};
constexpr PinnedFailure kPinnedFailures[] = {
    {"gigabit/pavu", Condition::ReceiveRingFull, 22, 0xC86B7014u},
    {"tengig/second", Condition::ReceiveRingFull, 22, 0xC86B7014u},
};

const DeadSuccess* ExplainedSuccess(std::string_view row, Condition condition, UINT32 test) {
    for (const DeadSuccess& success : kDeadSuccesses) {
        if ((success.row.empty() || success.row == row) && success.condition == condition && success.test == test)
            return &success;
    }
    return nullptr;
}

struct Case {
    const BoardFamilyRow* row;
    Condition condition;
};

class DeadAdapterSweep : public hux_test::SimMachineTest, public ::testing::WithParamInterface<Case> {
  protected:
    void SetUp() override {
        SimMachineTest::SetUp();
        machine = std::make_unique<sim::Machine>(host);
    }

    void TearDown() override {
        (void)BrevFreeAdapterList(&list);
        SimMachineTest::TearDown();
        machine.reset();
    }

    sim::PciBus& MachineBus() override { return machine->bus(); }

    // Puts the condition on function 0's model (on = false: takes it away).
    void Apply(Condition condition, bool on) {
        const bool withheld =
            on && (condition == Condition::TransmitWithheld || condition == Condition::BothAndLinkDown);
        const bool full = on && (condition == Condition::ReceiveRingFull || condition == Condition::BothAndLinkDown);
        const bool down = on && condition == Condition::BothAndLinkDown;
        const bool silent = on && condition == Condition::InterruptsDead;
        auto interrupts = [silent](sim::InterruptCauses& causes, sim::MessageInterrupts& messages) {
            causes.never_latch = silent ? 0xFFFFFFFFu : 0u;
            messages.faults().msi_lost = silent;
            messages.faults().lost_vectors = silent ? ~0ull : 0ull;
        };
        if (gigabit != nullptr) {
            gigabit->ring().faults().withhold_completion = withheld;
            gigabit->ring().faults().no_receive_descriptors = full;
            interrupts(gigabit->interrupts().causes(), gigabit->interrupts().messages());
            gigabit->interrupts().extended_causes().never_latch = silent ? 0xFFFFFFFFu : 0u;
            if (down)
                gigabit->wire().unplug();
            else
                gigabit->wire().plug_loopback();
        } else {
            tengig->faults().tx_never_completes = withheld;
            tengig->faults().rx_ring_full = full;
            interrupts(tengig->interrupts().causes(), tengig->interrupts().messages());
            if (down)
                tengig->wire().unplug();
            else
                tengig->wire().plug_loopback();
        }
    }

    // Builds the row's board with its port in loopback and opens its node.
    BREV_ADAPTER_NODE* Open(const BoardFamilyRow& row) {
        nlohmann::json entry = row.configuration;
        entry["kind"] = std::string(row.kind);
        entry["name"] = "board";
        entry["bus"] = 2;
        std::string error;
        sim::Board* board = machine->add_board(entry, error);
        EXPECT_NE(board, nullptr) << error;
        if (board == nullptr)
            return nullptr;
        if (auto* server = dynamic_cast<sim::GigabitServerBoard*>(board))
            gigabit = server->registers.front().get();
        else if (auto* dunmarrow = dynamic_cast<sim::DunmarrowBoard*>(board))
            tengig = dunmarrow->registers.front().get();
        EXPECT_TRUE(gigabit != nullptr || tengig != nullptr) << row.name;
        if (gigabit == nullptr && tengig == nullptr)
            return nullptr;
        Apply(Condition::Healthy, false);
        StartWithDriver();
        EXPECT_EQ(BrevGenerateAdapterList(BREV_LIST_SUPPORTED_DEVICES, FALSE, &list), 0u);
        BREV_ADAPTER_NODE* node = BrevGetNthAdapter(list, 0);
        EXPECT_NE(node, nullptr);
        if (node != nullptr) {
            EXPECT_EQ(BrevInitializeAdapter(BREV_INIT_TX_RX, node), 0u);
        }
        return node;
    }

    // What the host could have seen of function 0's interrupts so far:
    // cause reads that found bits set and messages or line assertions
    // delivered; and what the dead-interrupts fault kept from it.
    struct Seen {
        uint64_t delivered = 0;
        uint64_t suppressed = 0;
    };
    Seen InterruptsSeen() {
        Seen seen;
        auto add = [&seen](const sim::InterruptCauses& causes) {
            seen.delivered += causes.counters().raised + causes.counters().set_reads;
            seen.suppressed += causes.counters().suppressed;
        };
        auto messages = [&seen](const sim::MessageInterrupts& m) {
            seen.delivered += m.counters().msi_messages + m.counters().msix_messages + m.counters().line_assertions;
            seen.suppressed += m.counters().lost;
        };
        if (gigabit != nullptr) {
            add(gigabit->interrupts().causes());
            add(gigabit->interrupts().extended_causes());
            messages(gigabit->interrupts().messages());
        } else if (tengig != nullptr) {
            add(tengig->interrupts().causes());
            messages(tengig->interrupts().messages());
        }
        return seen;
    }

    std::unique_ptr<sim::Machine> machine;
    BREV_ADAPTER_LIST list = nullptr;
    sim::GigabitBoard* gigabit = nullptr;
    sim::TengigBoard* tengig = nullptr;
};

TEST_P(DeadAdapterSweep, EveryListedTestEnds) {
    const BoardFamilyRow& row = *GetParam().row;
    const Condition condition = GetParam().condition;
    BREV_ADAPTER_NODE* node = Open(row);
    ASSERT_NE(node, nullptr);
    std::vector<UINT32> tests(BREV_MAX_SUPPORTED_TESTS);
    UINT32 count = BREV_MAX_SUPPORTED_TESTS;
    ASSERT_EQ(BrevGetSupportedTests(node, &count, tests.data()), 0u);
    ASSERT_GT(count, 0u);
    tests.resize(count);
    // The framework adds the plain loopback test to a list that may hold it
    // already: each test runs once.
    std::sort(tests.begin(), tests.end());
    tests.erase(std::unique(tests.begin(), tests.end()), tests.end());
    for (UINT32 test : tests) {
        if (condition == Condition::InterruptsDead && !TouchesInterrupts(row.name, test))
            continue;
        SCOPED_TRACE("test " + std::to_string(test));
        // The adapter as the framework prepares it, then the condition.
        ASSERT_EQ(BrevReleaseAdapter(node), 0u);
        ASSERT_EQ(BrevInitializeAdapter(BREV_INIT_TX_RX, node), 0u);
        Apply(condition, true);
        UINT32 stop = 0;
        const Seen before = InterruptsSeen();
        const uint64_t start = host.now_ns();
        const HUX_STATUS status = BrevPerformDiagnosticTest(node, nullptr, 0, test, &stop, nullptr, nullptr);
        const uint64_t elapsed = host.now_ns() - start;
        const Seen after = InterruptsSeen();
        Apply(condition, false);
        char line[96];
        std::snprintf(line, sizeof(line), "%08X %.1f s irq %llu/%llu", status, static_cast<double>(elapsed) / 1e9,
                      static_cast<unsigned long long>(after.delivered - before.delivered),
                      static_cast<unsigned long long>(after.suppressed - before.suppressed));
        RecordProperty("test_" + std::to_string(test), line);
        EXPECT_LT(elapsed, RunBound(test)) << line;
        if (condition == Condition::TransmitWithheld || condition == Condition::ReceiveRingFull) {
            EXPECT_TRUE(after.delivered == before.delivered || TouchesInterrupts(row.name, test))
                << line << ": the board's interrupts were at work: list the test in kInterruptTests";
        }
        for (const PinnedFailure& pinned : kPinnedFailures)
            if (pinned.row == row.name && pinned.condition == condition && pinned.test == test) {
                EXPECT_EQ(status, pinned.status) << line;
            }
        if (const DeadSuccess* success = ExplainedSuccess(row.name, condition, test); success != nullptr) {
            EXPECT_EQ(status, 0u) << std::hex << status << ": listed as passing because it " << success->reason;
        } else
            EXPECT_NE(status, 0u) << "answered success on the dead adapter";
    }
}

std::vector<Case> Cases() {
    std::vector<Case> cases;
    for (std::string_view name : kSweptRows)
        for (const BoardFamilyRow& row : sim::board_family_rows())
            if (row.name == name)
                for (Condition condition : {Condition::TransmitWithheld, Condition::ReceiveRingFull,
                                            Condition::BothAndLinkDown, Condition::InterruptsDead})
                    cases.push_back({&row, condition});
    return cases;
}

std::string CaseName(const ::testing::TestParamInfo<Case>& info) {
    std::string name = info.param.row->name + "_" + ConditionName(info.param.condition);
    for (char& c : name)
        if (c == '/' || c == '-')
            c = '_';
    return name;
}

INSTANTIATE_TEST_SUITE_P(SweptBoards, DeadAdapterSweep, ::testing::ValuesIn(Cases()), CaseName);

} // namespace
} // namespace dead_adapter_test
