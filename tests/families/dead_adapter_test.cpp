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
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "diag/brevapi.h"
#include "diag/brevdiag.h"
#include "diag/engines/brevengines.h"
#include "machines/board_families.h"
#include "machines/machine.h"
#include "machines/machine_chipset.h"
#include "machines/machine_dunmarrow.h"
#include "machines/machine_fennic.h"
#include "machines/machine_fortygig.h"
#include "machines/machine_gigabit.h"
#include "machines/machine_legacy_gigabit.h"
#include "machines/machine_mellis.h"
#include "machines/machine_sorvel.h"
#include "machines/machine_switch.h"
#include "machines/machine_tengig.h"
#include "tests/support/bus_fixture.h"
#include "tests/support/located_node.h"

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

constexpr unsigned Bit(Condition condition) { return 1u << static_cast<unsigned>(condition); }
constexpr unsigned kEveryCondition = Bit(Condition::TransmitWithheld) | Bit(Condition::ReceiveRingFull) |
                                     Bit(Condition::BothAndLinkDown) | Bit(Condition::InterruptsDead);

constexpr unsigned kDataPathConditions =
    Bit(Condition::TransmitWithheld) | Bit(Condition::ReceiveRingFull) | Bit(Condition::BothAndLinkDown);

// What the Quarrin board's generation and the Dunmarrow board list: each
// stands in for the tests that other rows of its family list too (their
// own cases check these lists).
constexpr UINT32 kPavuTests[] = {1,  3,  4,  5,  6,  8,  11, 12, 13, 17, 18, 19, 20, 21,
                                 22, 23, 30, 31, 32, 33, 40, 41, 44, 46, 47, 48, 63};
constexpr UINT32 kDunmarrowTests[] = {1,  2,  3,  4,  5,  7,  11, 12, 17, 18, 19, 20, 21, 22, 23, 24, 25,
                                      26, 27, 28, 29, 30, 31, 32, 33, 34, 36, 37, 39, 40, 41, 44, 45, 46};

// The board models swept, each under the conditions that change its runs.
// A row with a stand-in runs only the tests it names; every other test it
// lists must be one its stand-in runs (the same family routine, reached by
// the same public call, on a model with the same dead-condition switches),
// or one a row it shares its runs with runs.
struct SweptRow {
    std::string_view row;
    unsigned conditions;
    std::span<const UINT32> stand_in_tests = {}; // empty: every listed test runs
    std::span<const UINT32> runs = {};
    std::string_view shares_with = {}; // a row whose runs count for this one
};

// The server family's third data-path generation lists the first's tests
// and the MACsec, IPsec, BCN-tag and short-BCN tests; the first adds only
// the FIFO test to the Quarrin list, so this row stands for both.
constexpr UINT32 kZelmoranRuns[] = {2, 27, 28, 29, 34, 36};
// The yeskarn generation's register test (3) judges its own reset values
// (the matrix is patched by MAC type), so it runs here, not through the
// Quarrin board; its FIFO test is the zelmoran row's.
constexpr UINT32 kYeskarnRuns[] = {3};
// The on-die-NVM controller adds the FIFO, shadow-RAM, DMA-coalescing, NVM
// security and Qav tests (its flash-less part lists a subset).
// Its four Qav tests count free descriptors from the head register and
// judge the frames-sent counters, in MAC or PHY loopback: withheld done
// reports are what their loops could wait on.
constexpr UINT32 kOndieRuns[] = {2, 49, 50, 51, 52, 53, 54, 55};
// The chipset LAN function of type 21 lists what the other chipset types
// list beside the Quarrin list (FIFO, MACsec); its frames run on the
// server family's data path.
constexpr UINT32 kChipsetRuns[] = {2, 27};
// The fourth 10-gigabit generation adds the PHY and external loopbacks,
// shadow RAM, DMA coalescing, NVM security and the tunnel tests (the third
// generation lists a subset); the first generation lists nothing beyond
// the Dunmarrow list.
constexpr UINT32 kFourthRuns[] = {6, 8, 49, 50, 55, 57, 58, 59, 60};
// The first embedded generation adds the NVM autoload test to the fourth
// generation's additions (the second embedded generation lists a subset).
constexpr UINT32 kEmbeddedRuns[] = {64};

// What the older families' wolsenn board lists: it stands for the tests
// the other older boards list too (the same family routine, reached by the
// same public call, on the one older-family model).
constexpr UINT32 kWolsennTests[] = {1, 2, 3, 4, 5, 6, 8, 11, 12, 13, 17, 18, 19, 20, 21, 22, 30, 31, 42, 43, 44};
// What the other older boards run: the link test (11) on a media path of
// their own (the copper PHY on the bit-banged lines, fibre, SerDes), the
// cable test (13) of the routine their PHY picks, and the flash test (63)
// on a flash part of each kind (parallel, serial on the control lines,
// serial on the FLA lines; the wolsenn board lists none).
constexpr UINT32 kLinkAndFlashRuns[] = {11, 63};
constexpr UINT32 kLinkRuns[] = {11};
constexpr UINT32 kCableAndFlashRuns[] = {13, 63};
constexpr UINT32 kCableRuns[] = {13};

constexpr SweptRow kSweptRows[] = {
    // The Quarrin board's generation of the gigabit family and the
    // Dunmarrow board of the 10-gigabit family.
    {"gigabit/pavu", kEveryCondition},
    {"tengig/second", kEveryCondition},
    // The 100-megabit and first 10-gigabit boards; the queue-pair board
    // lists no test that touches interrupts (the family has no cause
    // registers), so dead interrupts change none of its runs.
    {"hundred_meg/fennic", kEveryCondition},
    {"first_tengig/sorvel", kEveryCondition},
    {"queue-pair/mellis", kDataPathConditions},
    // The other gigabit and 10-gigabit generations: what they list beyond
    // their stand-in. None of these tests touches interrupts.
    {"gigabit/zelmoran", kDataPathConditions, kPavuTests, kZelmoranRuns},
    // The register test reads registers alone: one condition shows that
    // none of the fault switches reaches its reads.
    {"gigabit/yeskarn", Bit(Condition::TransmitWithheld), kPavuTests, kYeskarnRuns, "gigabit/zelmoran"},
    // What the on-die-NVM controller adds sends frames or touches its NVM
    // and FIFO alone, none takes a received frame back: a full receive ring
    // leaves them as on a healthy board (the Qav tests fill the ring on a
    // healthy board too), and with the port unplugged the Qav tests loop in
    // the MAC or PHY and the coalescing test ignores the link; dead done
    // reports are what its Qav loops wait on.
    {"gigabit/ondie", Bit(Condition::TransmitWithheld), kPavuTests, kOndieRuns},
    {"gigabit/chipset-21", kDataPathConditions, kPavuTests, kChipsetRuns},
    {"tengig/fourth", kDataPathConditions, kDunmarrowTests, kFourthRuns},
    // The NVM autoload test reads the NVM alone: the link down (with the
    // data path dead) is the one condition run.
    {"tengig/embedded-x", Bit(Condition::BothAndLinkDown), kDunmarrowTests, kEmbeddedRuns, "tengig/fourth"},
    // The switch host interface has no PHY or cable: its link state comes
    // from the PCI Express bus speed and width to the switch chip, which an
    // unplugged port leaves as they are, so with the link down it would run
    // as with both faults. With its receive ring full, the switch-loopback and
    // push-mode tests (56, 61) take about 14 s of the library's clock: each
    // of their eleven rounds sends its 50,000 frames, each found missing at
    // once (the head/tail count names the descriptor the tail holds back,
    // so no receive wait runs), and the missing frames are passed over.
    {"switch/pf", Bit(Condition::TransmitWithheld) | Bit(Condition::ReceiveRingFull) | Bit(Condition::InterruptsDead)},
    // The 40-gigabit port lists neither interrupt test (its MSI test only
    // when partitioned, its MSI-X test never), and none of the tests it
    // lists raises its vector's cause or sends a message (the other
    // conditions' runs check it): dead interrupts change none of its runs.
    {"fortygig/pf", kDataPathConditions},
    // The older gigabit families' boards: the wolsenn board lists every
    // test any of them lists but the flash test (63), each reached by the
    // same family routine and public call on the one older-family model
    // (its frame path on the shared ring engine, the shared cause and
    // message parts, the port's wire). It runs them all; each other board
    // runs what its own chip type reaches below the family routine: the
    // link wait of its media (the PHY on the bit-banged lines, fibre, the
    // SerDes link words), the cable routine its PHY picks (13) and the
    // flash test by flash part, with the port unplugged and the data path
    // dead, the one condition that changes those runs.
    {"gigabit/legacy-wolsenn", kEveryCondition},
    {"gigabit/legacy-elsmerok", Bit(Condition::BothAndLinkDown), kWolsennTests},
    {"gigabit/legacy-hallobrin", Bit(Condition::BothAndLinkDown), kWolsennTests, kLinkAndFlashRuns},
    {"gigabit/legacy-jostrel", Bit(Condition::BothAndLinkDown), kWolsennTests, {}, "gigabit/legacy-hallobrin"},
    {"gigabit/legacy-hallobrin-f", Bit(Condition::BothAndLinkDown), kWolsennTests, kLinkRuns,
     "gigabit/legacy-hallobrin"},
    {"gigabit/legacy-kavenor-3-s", Bit(Condition::BothAndLinkDown), kWolsennTests, kLinkAndFlashRuns},
    {"gigabit/legacy-wendisar-s", Bit(Condition::BothAndLinkDown), kWolsennTests, {}, "gigabit/legacy-kavenor-3-s"},
    {"gigabit/legacy-dobrane", Bit(Condition::BothAndLinkDown), kWolsennTests, kCableAndFlashRuns},
    {"gigabit/legacy-kavenor-3", Bit(Condition::BothAndLinkDown), kWolsennTests, {}, "gigabit/legacy-dobrane"},
    {"gigabit/legacy-lumbrick", Bit(Condition::BothAndLinkDown), kWolsennTests, {}, "gigabit/legacy-dobrane"},
    {"gigabit/legacy-vantrel", Bit(Condition::BothAndLinkDown), kWolsennTests, {}, "gigabit/legacy-dobrane"},
    {"gigabit/legacy-fessaly", Bit(Condition::BothAndLinkDown), kWolsennTests, kCableAndFlashRuns},
    {"gigabit/legacy-fessaly-2", Bit(Condition::BothAndLinkDown), kWolsennTests, {}, "gigabit/legacy-fessaly"},
    {"gigabit/legacy-nobrath", Bit(Condition::BothAndLinkDown), kWolsennTests, {}, "gigabit/legacy-fessaly"},
    {"gigabit/legacy-trelvish", Bit(Condition::BothAndLinkDown), kWolsennTests, kCableAndFlashRuns},
    {"gigabit/legacy-umbrast", Bit(Condition::BothAndLinkDown), kWolsennTests, {}, "gigabit/legacy-trelvish"},
    {"gigabit/legacy-wendisar", Bit(Condition::BothAndLinkDown), kWolsennTests, kCableRuns, "gigabit/legacy-fessaly"},
};

// The tests during which a board's interrupts are at work: its interrupt
// and MSI-X tests (4, 44), and on the Dunmarrow board the test that reads
// a cause latched while the adapter was prepared (1).
struct InterruptTests {
    std::string_view row;
    std::array<UINT32, 3> tests;
};
constexpr InterruptTests kInterruptTests[] = {
    {"gigabit/pavu", {4, 44, 0}},       {"tengig/second", {1, 4, 44}}, {"hundred_meg/fennic", {4, 0, 0}},
    {"first_tengig/sorvel", {4, 0, 0}}, {"switch/pf", {44, 0, 0}},     {"gigabit/legacy-wolsenn", {4, 44, 0}},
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

// Tests whose runs a condition leaves as on the healthy board, not run
// under it: the PHY-register cable test (13) reads PHY registers alone, and
// the network test (12) looks for a responder, which the loopback plug never
// is, so with the link up it fails as on a healthy board ("responder not
// found") whatever else is dead; both run with the link down.
struct Unchanged {
    UINT32 test;
    unsigned conditions;
};
constexpr Unchanged kUnchanged[] = {
    {12, Bit(Condition::TransmitWithheld) | Bit(Condition::ReceiveRingFull)},
    {13, Bit(Condition::TransmitWithheld) | Bit(Condition::ReceiveRingFull)},
};

// Tests that on a board make the very call another listed test makes, not
// run twice: the plain loopback (17) runs the preconfigured loopback of the
// board's preferred mode, and on the 100-megabit board the extended
// loopback (18) is its PHY loopback again (the family's slots 46 and 47
// hold one routine).
struct SameAs {
    std::string_view row;
    UINT32 test;
    UINT32 same_as;
};
constexpr SameAs kSameAs[] = {
    {"hundred_meg/fennic", 17, 6},  // preferred mode PHY
    {"hundred_meg/fennic", 18, 6},  // slot 47 is slot 46's routine
    {"first_tengig/sorvel", 17, 5}, // preferred mode MAC
    {"queue-pair/mellis", 17, 6},   // preferred mode PHY
    {"switch/pf", 17, 56},          // preferred mode switch
    // The older families' copper stand-in: preferred mode PHY (not SGMII).
    {"gigabit/legacy-wolsenn", 17, 6},
};

bool RunElsewhere(std::string_view row, UINT32 test) {
    for (const SameAs& same : kSameAs)
        if (same.row == row && same.test == test)
            return true;
    return false;
}

bool LeftUnchanged(UINT32 test, Condition condition) {
    for (const Unchanged& unchanged : kUnchanged)
        if (unchanged.test == test && (unchanged.conditions & Bit(condition)) != 0)
            return true;
    return false;
}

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
    {"", Condition::TransmitWithheld, 2, kNoDataPath},
    {"", Condition::ReceiveRingFull, 2, kNoDataPath},
    {"", Condition::BothAndLinkDown, 2, kNoDataPath},
    {"gigabit/pavu", Condition::TransmitWithheld, 63, kNoDataPath},
    {"gigabit/pavu", Condition::ReceiveRingFull, 63, kNoDataPath},
    {"gigabit/pavu", Condition::BothAndLinkDown, 63, kNoDataPath},
    // The EEPROM test (1) of the minor families reads the NVM alone.
    {"hundred_meg/fennic", Condition::TransmitWithheld, 1, kNoDataPath},
    {"hundred_meg/fennic", Condition::ReceiveRingFull, 1, kNoDataPath},
    {"hundred_meg/fennic", Condition::BothAndLinkDown, 1, kNoDataPath},
    // The 100-megabit modem test (15) reads NVM word 10 alone.
    {"hundred_meg/fennic", Condition::TransmitWithheld, 15, kNoDataPath},
    {"hundred_meg/fennic", Condition::ReceiveRingFull, 15, kNoDataPath},
    {"hundred_meg/fennic", Condition::BothAndLinkDown, 15, kNoDataPath},
    {"first_tengig/sorvel", Condition::TransmitWithheld, 1, kNoDataPath},
    {"first_tengig/sorvel", Condition::ReceiveRingFull, 1, kNoDataPath},
    {"first_tengig/sorvel", Condition::BothAndLinkDown, 1, kNoDataPath},
    {"queue-pair/mellis", Condition::TransmitWithheld, 1, kNoDataPath},
    {"queue-pair/mellis", Condition::ReceiveRingFull, 1, kNoDataPath},
    {"queue-pair/mellis", Condition::BothAndLinkDown, 1, kNoDataPath},
    {"fortygig/pf", Condition::TransmitWithheld, 1, kNoDataPath},
    {"fortygig/pf", Condition::ReceiveRingFull, 1, kNoDataPath},
    {"fortygig/pf", Condition::BothAndLinkDown, 1, kNoDataPath},
    // The 40-gigabit NVM security test (55) asks the flash programming
    // mode (elsewhere it fails on the swept boards: 0xC86B8029 on the
    // on-die controller, Not Implemented on the 10-gigabit), the NVM
    // autoload test (64) reloads from the NVM.
    {"fortygig/pf", Condition::TransmitWithheld, 55, kNoDataPath},
    {"fortygig/pf", Condition::ReceiveRingFull, 55, kNoDataPath},
    {"fortygig/pf", Condition::BothAndLinkDown, 55, kNoDataPath},
    {"tengig/embedded-x", Condition::BothAndLinkDown, 64, kNoDataPath},
    // The interrupt and MSI-X tests raise causes through the cause-set
    // register (the 100-megabit one through its software-interrupt
    // request): a dead data path or link leaves them working.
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
    // The 40-gigabit wake-up filter test answers from the wake-up status
    // alone (a frame not sent or not received is only logged): the frame
    // leaves without its done report, and the filter sees it arrive before
    // the receive ring does.
    {"fortygig/pf", Condition::TransmitWithheld, 46, "judges the wake-up status, set as the frame arrives"},
    {"fortygig/pf", Condition::ReceiveRingFull, 46, "judges the wake-up status, set as the frame arrives"},
    {"fortygig/pf", Condition::BothAndLinkDown, 46, "judges the wake-up status of a frame looped in the MAC"},
    // The 10-gigabit DMA-coalescing test (50) answers what the transmit
    // test answers, run with the link ignored; the transmit test answers 0
    // whatever its sends answer (a failed send is logged and the loop goes
    // on).
    {"", Condition::ReceiveRingFull, 50, "the transmit test it runs ignores link and receives nothing"},
    // On the on-die controller the descriptors come back through the head
    // register with the done reports withheld, so its sends go on.
    {"gigabit/ondie", Condition::TransmitWithheld, 50, "the transmit test's descriptors come back through the head"},
    // The Qav tests of the on-die controller judge the frames their queues
    // send (counts per queue, bandwidth against the timesync clock); the
    // frames still leave and their descriptors come back through the head
    // register, only the done reports are withheld.
    {"gigabit/ondie", Condition::TransmitWithheld, 53, "judges frames sent per queue, which still leave"},
    // The bandwidth tests (51, 52, 54) take a queue's free descriptors from
    // the head and tail registers (the controller's default count, no done
    // report read) and measure the frames-sent counters against the
    // timesync clock: the frames leave at their share as on a healthy board.
    {"gigabit/ondie", Condition::TransmitWithheld, 51, "measures the frames-sent counter; the frames still leave"},
    {"gigabit/ondie", Condition::TransmitWithheld, 52, "measures the frames-sent counters; the frames still leave"},
    {"gigabit/ondie", Condition::TransmitWithheld, 54, "measures the frames-sent counter; the frames still leave"},
    // The older boards' flash test (63) reads and writes the flash alone;
    // the PHY power-down test (42) resets the adapter and reads the PHY's
    // identifier; the link-disconnect test (43) as the dispatcher runs it
    // is its preparing step, which waits for link alone.
    {"gigabit/legacy-hallobrin", Condition::BothAndLinkDown, 63, kNoDataPath},
    {"gigabit/legacy-kavenor-3-s", Condition::BothAndLinkDown, 63, kNoDataPath},
    {"gigabit/legacy-dobrane", Condition::BothAndLinkDown, 63, kNoDataPath},
    {"gigabit/legacy-fessaly", Condition::BothAndLinkDown, 63, kNoDataPath},
    {"gigabit/legacy-trelvish", Condition::BothAndLinkDown, 63, kNoDataPath},
    {"gigabit/legacy-wolsenn", Condition::TransmitWithheld, 42, kNoDataPath},
    {"gigabit/legacy-wolsenn", Condition::ReceiveRingFull, 42, kNoDataPath},
    {"gigabit/legacy-wolsenn", Condition::BothAndLinkDown, 42, kNoDataPath},
    {"gigabit/legacy-wolsenn", Condition::TransmitWithheld, 43, "waits for link only, and the port has link"},
    {"gigabit/legacy-wolsenn", Condition::ReceiveRingFull, 43, "waits for link only, and the port has link"},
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
    // The DMA-coalescing test's same-frame transmitter, given no descriptor
    // back, waited for ever; it now ends as a transmit failure.
    {"tengig/fourth", Condition::TransmitWithheld, 50, 0xC86B7004u},
    // The 40-gigabit link test saw link with the port unplugged; the link
    // now follows the wire.
    {"fortygig/pf", Condition::BothAndLinkDown, 11, 0xC86B8007u},
};

// Successes on a dead condition that are faults, found and left to the
// owners of the code or model named: each must still answer success, so
// that a mend shows here and moves the run to the failures. None now.
constexpr std::array<DeadSuccess, 0> kUnmendedSuccesses = {};

const DeadSuccess* ExplainedSuccess(std::string_view row, Condition condition, UINT32 test) {
    for (const DeadSuccess& success : kUnmendedSuccesses)
        if (success.row == row && success.condition == condition && success.test == test)
            return &success;
    for (const DeadSuccess& success : kDeadSuccesses) {
        if ((success.row.empty() || success.row == row) && success.condition == condition && success.test == test)
            return &success;
    }
    return nullptr;
}

struct Case {
    const BoardFamilyRow* row;
    const SweptRow* swept;
    Condition condition;
};

bool Holds(std::span<const UINT32> tests, UINT32 test) {
    return std::find(tests.begin(), tests.end(), test) != tests.end();
}

// The runs of the swept row named `row` (empty when none is named).
std::span<const UINT32> RunsOf(std::string_view row) {
    for (const SweptRow& swept : kSweptRows)
        if (!row.empty() && swept.row == row)
            return swept.runs;
    return {};
}

class DeadAdapterSweep : public hux_test::SimMachineTest, public ::testing::WithParamInterface<Case> {
  protected:
    void SetUp() override {
        SimMachineTest::SetUp();
        machine = std::make_unique<sim::Machine>(host);
    }

    void TearDown() override {
        located.reset();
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
        for (sim::RingEngine* ring : reach.rings) {
            ring->faults().withhold_completion = withheld;
            ring->faults().no_receive_descriptors = full;
        }
        for (sim::InterruptCauses* causes : reach.causes)
            causes->never_latch = silent ? 0xFFFFFFFFu : 0u;
        for (sim::MessageInterrupts* messages : reach.messages) {
            messages->faults().msi_lost = silent;
            messages->faults().lost_vectors = silent ? ~0ull : 0ull;
        }
        if (reach.own)
            reach.own(withheld, full, silent);
        if (reach.link)
            reach.link(!down);
    }

    // What the sweep reaches of function 0's model: the shared parts whose
    // fault switches make a condition, and for a board with switches of its
    // own, a call that sets them; the link call plugs a loopback plug in
    // (true) or unplugs the port.
    struct Reach {
        std::vector<sim::RingEngine*> rings;
        std::vector<sim::InterruptCauses*> causes;
        std::vector<sim::MessageInterrupts*> messages;
        std::function<void(bool withheld, bool full, bool silent)> own;
        std::function<void(bool up)> link;
    };

    bool Find(sim::Board* board) {
        auto tengig_reach = [this](sim::TengigBoard& tengig) {
            reach.own = [&tengig](bool withheld, bool full, bool) {
                tengig.faults().tx_never_completes = withheld;
                tengig.faults().rx_ring_full = full;
            };
            reach.causes = {&tengig.interrupts().causes()};
            reach.messages = {&tengig.interrupts().messages()};
            reach.link = [&tengig](bool up) { up ? tengig.wire().plug_loopback() : tengig.wire().unplug(); };
        };
        auto gigabit_reach = [this](sim::GigabitBoard& gigabit) {
            reach.rings = {&gigabit.ring()};
            reach.causes = {&gigabit.interrupts().causes(), &gigabit.interrupts().extended_causes()};
            reach.messages = {&gigabit.interrupts().messages()};
            reach.link = [&gigabit](bool up) { up ? gigabit.wire().plug_loopback() : gigabit.wire().unplug(); };
        };
        if (auto* server = dynamic_cast<sim::GigabitServerBoard*>(board)) {
            gigabit_reach(*server->registers.front());
        } else if (auto* ondie = dynamic_cast<sim::OnDieMachineBoard*>(board)) {
            gigabit_reach(*ondie->parts.board);
        } else if (auto* chipset = dynamic_cast<sim::ChipsetMachineBoard*>(board);
                   chipset != nullptr && chipset->frames) {
            // The chipset LAN function's frames run on a server-family data
            // path behind its own registers, which raise its causes.
            gigabit_reach(*chipset->frames);
            reach.causes = {&chipset->registers->causes()};
            reach.messages = {&chipset->registers->messages()};
        } else if (auto* dunmarrow = dynamic_cast<sim::DunmarrowBoard*>(board)) {
            tengig_reach(*dunmarrow->registers.front());
        } else if (auto* generation = dynamic_cast<sim::TengigGenerationBoard*>(board)) {
            tengig_reach(*generation->registers.front());
        } else if (auto* switch_board = dynamic_cast<sim::SwitchMachineBoard*>(board)) {
            sim::SwitchBoard& port = *switch_board->registers.front();
            reach.rings = {&port.rings()};
            reach.own = [&port](bool, bool, bool silent) { port.faults().all_silent = silent; };
            reach.link = [&port](bool up) { up ? port.wire().plug_loopback() : port.wire().unplug(); };
        } else if (auto* fortygig = dynamic_cast<sim::FortygigMachineBoard*>(board)) {
            // The first vector's trigger latches no cause, and its message
            // block loses what it sends.
            sim::FortygigBoard& pf = *fortygig->registers.front();
            reach.rings = {&pf.queues().rings()};
            reach.messages = {&pf.interrupts().messages()};
            reach.own = [&pf](bool, bool, bool silent) { pf.interrupts().faults().never_latch = silent; };
            reach.link = [&pf](bool up) { up ? pf.wire().plug_loopback() : pf.wire().unplug(); };
        } else if (auto* legacy = dynamic_cast<sim::LegacyGigabitCard*>(board)) {
            // The older families' frame path runs on the shared ring engine
            // behind the shared cause and message parts; its port's wire
            // gives the link.
            sim::LegacyGigabitBoard& model = *legacy->registers.front();
            reach.rings = {&model.data_path().ring()};
            reach.causes = {&model.causes()};
            reach.messages = {&model.messages()};
            reach.link = [&model](bool up) {
                up ? model.data_path().wire().plug_loopback() : model.data_path().wire().unplug();
            };
        } else if (auto* fennic = dynamic_cast<sim::FennicMachineBoard*>(board)) {
            sim::FennicBoard& model = *fennic->model;
            reach.own = [&model](bool withheld, bool full, bool silent) {
                model.faults().transmit_never_completes = withheld;
                model.faults().receive_ring_full = full;
                model.faults().interrupts_never_latch = silent;
            };
            reach.link = [&model](bool up) {
                model.set_wire_loopback(up);
                model.set_link(up);
            };
        } else if (auto* sorvel = dynamic_cast<sim::SorvelMachineBoard*>(board)) {
            sim::SorvelBoard& model = *sorvel->model;
            reach.rings = {&model.rings()};
            reach.own = [&model](bool, bool, bool silent) { model.faults().causes_never_latch = silent ? ~0u : 0u; };
            reach.link = [&model](bool up) { model.set_link(up); };
        } else if (auto* mellis = dynamic_cast<sim::MellisBoard*>(board)) {
            sim::QueuePairBoard& chip = *mellis->chip;
            reach.own = [&chip](bool withheld, bool full, bool) {
                chip.faults().send_never_completed = withheld;
                chip.faults().receive_ring_full = full;
            };
            reach.link = [&chip](bool up) { chip.set_link(0, up); };
        } else {
            return false;
        }
        return true;
    }

    // Builds the row's board with its port in loopback and opens its node.
    BREV_ADAPTER_NODE* Open(const BoardFamilyRow& row) {
        std::string error;
        sim::Board* board = machine->add_board(row.entry(), error);
        EXPECT_NE(board, nullptr) << error;
        if (board == nullptr)
            return nullptr;
        const bool found = Find(board);
        EXPECT_TRUE(found) << row.name << ": the sweep reaches no fault switch of this board";
        if (!found)
            return nullptr;
        Apply(Condition::Healthy, false);
        StartWithDriver();
        // The node by its location: the sweep's runs do not look at the
        // adapter list, whose two bus scans per case cost more than half of
        // many boards' runs under the sanitizers.
        located = hux_test::OpenLocatedNode(board->functions().front(), BREV_INIT_TX_RX);
        EXPECT_NE(located, nullptr);
        return located.get();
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
        for (const sim::InterruptCauses* causes : reach.causes) {
            seen.delivered += causes->counters().raised + causes->counters().set_reads;
            seen.suppressed += causes->counters().suppressed;
        }
        for (const sim::MessageInterrupts* m : reach.messages) {
            seen.delivered += m->counters().msi_messages + m->counters().msix_messages + m->counters().line_assertions;
            seen.suppressed += m->counters().lost;
        }
        return seen;
    }

    std::unique_ptr<sim::Machine> machine;
    hux_test::LocatedNode located;
    Reach reach;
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
    const SweptRow& swept = *GetParam().swept;
    // A stand-in's list is what the rows it stands for rely on.
    if (row.name == "gigabit/pavu") {
        EXPECT_EQ(tests, std::vector<UINT32>(std::begin(kPavuTests), std::end(kPavuTests)));
    } else if (row.name == "tengig/second") {
        EXPECT_EQ(tests, std::vector<UINT32>(std::begin(kDunmarrowTests), std::end(kDunmarrowTests)));
    }
    for (UINT32 test : tests) {
        if (condition == Condition::InterruptsDead && !TouchesInterrupts(row.name, test))
            continue;
        if (LeftUnchanged(test, condition) || RunElsewhere(row.name, test))
            continue;
        if (!swept.stand_in_tests.empty() && !Holds(swept.runs, test)) {
            EXPECT_TRUE(Holds(swept.stand_in_tests, test) || Holds(RunsOf(swept.shares_with), test))
                << "test " << test << " is listed by no stand-in: add it to the row's runs";
            continue;
        }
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
    for (const SweptRow& swept : kSweptRows)
        for (const BoardFamilyRow& row : sim::board_family_rows())
            if (row.name == swept.row)
                for (Condition condition : {Condition::TransmitWithheld, Condition::ReceiveRingFull,
                                            Condition::BothAndLinkDown, Condition::InterruptsDead})
                    if ((swept.conditions & Bit(condition)) != 0)
                        cases.push_back({&row, &swept, condition});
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
