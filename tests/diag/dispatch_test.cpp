// Tests by number: every identifier of the dispatcher's map reaches its
// public call and slot with the map's arguments, the progress callback runs
// on the node or on the core's timer, and a failing test is logged by name.
#include <algorithm>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "core/device_i.h"
#include "diag/engines/brevengines.h"
#include "diag_support.h"
#include "tests/support/traffic_fixture.h"

namespace {

using diag_test::g_slot_answer;
using diag_test::g_slot_calls;

// Stands in for the slot that lists a node's supported tests and offers one entry, 5. The count is
// in and out: on entry it is the room in the list, on return the number of tests there are.
HUX_STATUS ListsMacLoopback(BREV_ADAPTER_NODE*, UINT32* count, UINT32* list) {
    // A caller that passes a count of 0 to learn the size gets 1 back and its list is not touched,
    // so the list may then be null.
    if (*count >= 1)
        list[0] = 5;
    *count = 1;
    return 0;
}

class DispatchTest : public hux_test::TrafficTest {
  protected:
    std::vector<hux_test::TrafficFunctionConfig> Functions() override {
        hux_test::TrafficFunctionConfig config;
        config.offloads = 0x7FFFFFFFu; // every capability check passes
        return {config};
    }

    void SetUp() override {
        TrafficTest::SetUp();
        // The node must be open before its table is filled with recorders, since InstallRecorders
        // writes straight into the node.
        node = Open();
        ASSERT_NE(node, nullptr);
        diag_test::InstallRecorders(node);
        // This has to follow InstallRecorders, which sets every slot and would overwrite it.
        // Questions about the supported tests therefore get a real list and leave no entry in
        // g_slot_calls.
        node->DiagFunctions.BrevFuncGetSupportedTests = ListsMacLoopback;
        // The call list and the answer are globals shared by all tests of the program, so each
        // test starts with an empty list and recorders that answer 0.
        g_slot_calls.clear();
        g_slot_answer = 0;
    }

    // The slots a run reached, without the default-link, supported-test and
    // link-wait slots that many runs ask on the way.
    static std::vector<int> SlotsReached() {
        // Order and repeats are kept, so a test that calls slot 49 four times gives {49, 49, 49,
        // 49}.
        std::vector<int> slots;
        for (const auto& call : g_slot_calls)
            if (call.slot != 7 && call.slot != 78 && call.slot != 81)
                slots.push_back(call.slot);
        return slots;
    }

    BREV_ADAPTER_NODE* node = nullptr;
};

// One identifier with the slots it must reach, in call order and with repeats, and the status the
// caller must get. The default answer of 0 matches g_slot_answer, which the recorders hand back.
struct MapRow {
    UINT32 id;
    std::vector<int> slots;
    HUX_STATUS answer = 0;
};

// Runs all identifiers from 0 to 67 on one node. For each it checks the returned status, the slots
// reached and the cleared stop word, and for some also the arguments. Identifier 47, for example,
// must reach slot 82 and then slot 95.
TEST_F(DispatchTest, EveryIdentifierReachesItsSlot) {
    const std::vector<int> none;
    const std::vector<MapRow> rows = {
        {0, none, HUX_NOT_IMPLEMENTED},
        {1, {34}},
        {2, {24}},
        {3, {22}},
        {4, {23}},
        {5, {46}},
        {6, {46}},
        {7, none, HUX_NOT_IMPLEMENTED},
        {8, {79}},
        {9, none, HUX_NOT_IMPLEMENTED},
        {10, none, HUX_NOT_IMPLEMENTED},
        {11, {25}},
        {12, none, 0xC86A2008u}, // no link: the network test ends before any frame
        {13, {80}},
        {14, {39}},
        {15, {40}},
        {16, {44}},
        {17, {46}},
        {18, {47}},
        {19, {16}},
        {20, {49, 49, 49, 49}},
        {21, {55, 55, 55, 55}},
        {22, {50}},
        {23, {52}},
        {24, {56}},
        {25, {53}},
        {26, {54}},
        {27, {59}},
        {28, {60}},
        {29, {61}},
        {30, {66}},
        {31, {70}},
        {32, {83}},
        {33, {68, 68, 68}},
        {34, {64}},
        {35, {63}},
        {36, {63, 63, 63, 63, 63, 63, 63, 63}},
        {37, {71}},
        {38, {65}},
        {39, {85}},
        {40, {69, 69, 69}},
        {41, {84, 84, 84, 84}},
        {42, {57}},
        {43, {58}},
        {44, {86}},
        {45, {87}},
        {46, {67}},
        {47, {82, 95}},
        {48, {96}},
        {49, {99}},
        {50, {100}},
        {51, {101}},
        {52, {101}},
        {53, {101}},
        {54, {101}},
        {55, {73}},
        {56, {20}},
        {57, {88}},
        {58, {89}},
        {59, {90}},
        {60, {91}},
        {61, {102}},
        {62, {97}},
        {63, {103}},
        {64, {74}},
        {65, {18}},
        {66, {51}},
        {67, none, HUX_NOT_IMPLEMENTED},
    };
    // Identifiers 0 to 67 make 68 rows, so a row dropped from the table is noticed here.
    ASSERT_EQ(rows.size(), 68u);
    // The same argument word and data buffer go to every identifier. The checks below compare
    // their addresses, not what they hold.
    UINT32 argument = 0x20;
    UINT8 data[32] = {};
    for (const MapRow& row : rows) {
        SCOPED_TRACE(row.id);
        // Without this the slots of earlier rows would be counted for this one.
        g_slot_calls.clear();
        // The stop word starts at a value other than 0, so that finding 0 afterwards proves it was
        // written.
        UINT32 stop = 7;
        EXPECT_EQ(BrevPerformDiagnosticTest(node, nullptr, 0, row.id, &stop, &argument, data), row.answer);
        EXPECT_EQ(SlotsReached(), row.slots);
        // The stop word is cleared before the test.
        EXPECT_EQ(stop, 0u);
        // The full records are picked with the same filter as in SlotsReached, so calls[0] belongs
        // to the first slot listed in the row even when a default-link or link-wait call came
        // before it.
        std::vector<diag_test::SlotCall> calls;
        for (const auto& call : g_slot_calls)
            if (call.slot != 7 && call.slot != 78 && call.slot != 81)
                calls.push_back(call);
        // The recorders widen every argument to 64 bits, so pointers are compared as numbers.
        const uint64_t stop_word = reinterpret_cast<uintptr_t>(&stop);
        switch (row.id) {
        case 5:
        case 17:
            EXPECT_EQ(calls[0].arguments, (std::vector<uint64_t>{0, stop_word}));
            break;
        // Identifiers 5, 6 and 17 all end in slot 46. Only the first argument tells them apart: 1
        // for 6, and 0 for the other two.
        case 6:
            EXPECT_EQ(calls[0].arguments, (std::vector<uint64_t>{1, stop_word}));
            break;
        case 18:
            EXPECT_EQ(calls[0].arguments, (std::vector<uint64_t>{0, stop_word}));
            break;
        case 8:
            EXPECT_EQ(calls[0].arguments[0], reinterpret_cast<uintptr_t>(&argument));
            EXPECT_EQ(calls[0].arguments[1], reinterpret_cast<uintptr_t>(data));
            EXPECT_EQ(calls[0].arguments[2], stop_word);
            break;
        case 13:
            EXPECT_EQ(calls[0].arguments, (std::vector<uint64_t>{reinterpret_cast<uintptr_t>(data), stop_word}));
            break;
        case 14:
            EXPECT_EQ(calls[0].arguments, (std::vector<uint64_t>{reinterpret_cast<uintptr_t>(&argument), stop_word}));
            break;
        case 19:
            // The loopback call adds the node's preferred loopback mode.
            EXPECT_EQ(calls[0].arguments.back(), static_cast<uint64_t>(HUX_LOOPBACK_MODE_MAC));
            break;
        // Identifiers 35 and 36 share slot 63. The first calls it once with 4 as second argument,
        // the other eight times with 0 to 7 in rising order.
        case 35:
            EXPECT_EQ(calls[0].arguments[1], 4u);
            break;
        case 36:
            for (UINT32 i = 0; i < 8; ++i)
                EXPECT_EQ(calls[i].arguments[1], i);
            break;
        // This slot gets a single argument after the node and no stop word.
        case 43:
            EXPECT_EQ(calls[0].arguments, (std::vector<uint64_t>{1}));
            break;
        // These four share slot 101, which receives the identifier itself as its first argument.
        // Identifier 53, for example, gives {53, 0, stop word}.
        case 51:
        case 52:
        case 53:
        case 54:
            EXPECT_EQ(calls[0].arguments, (std::vector<uint64_t>{row.id, 0, stop_word}));
            break;
        case 66:
            EXPECT_EQ(calls[0].arguments[1], 0u);
            break;
        default:
            break;
        }
    }
}

// Leaves out the stop word as well, so a null stop pointer has to be accepted on all of these
// paths.
TEST_F(DispatchTest, IdentifiersWithoutTheirArgument) {
    // 8 without a test argument fails its loopback, 14 refuses, 12 runs the
    // network test on the family's default link settings.
    EXPECT_EQ(BrevPerformDiagnosticTest(node, nullptr, 0, 8, nullptr, nullptr, nullptr), 0xC86B7015u);
    EXPECT_EQ(BrevPerformDiagnosticTest(node, nullptr, 0, 14, nullptr, nullptr, nullptr), HUX_INVALID_PARAMETER);
    // Both refusals come before any counted slot is called.
    EXPECT_TRUE(SlotsReached().empty());
    hux_test::TrafficPort& port = traffic->port(0);
    // Emptied so that front() below is the first link reset of the next run and not one made
    // earlier.
    port.link_resets.clear();
    UINT32 advertised = 0x8;
    // The recorder in the link-wait slot answers 0, which reads as no link. The run therefore ends
    // with this status, but only after it has reset the link with the wanted settings.
    EXPECT_EQ(BrevPerformDiagnosticTest(node, nullptr, 0, 12, nullptr, &advertised, nullptr), 0xC86A2008u);
    ASSERT_FALSE(port.link_resets.empty());
    EXPECT_EQ(port.link_resets.front().AutoNegEnabled, TRUE);
    EXPECT_EQ(port.link_resets.front().AutoNegAdvertisedSpeedDuplex, 0x8u);
    // Emptied again, or front() would still show the 0x8 of the run before.
    port.link_resets.clear();
    // Without the argument the recorder's default settings (all zero) stand.
    EXPECT_EQ(BrevPerformDiagnosticTest(node, nullptr, 0, 12, nullptr, nullptr, nullptr), 0xC86A2008u);
    ASSERT_FALSE(port.link_resets.empty());
    EXPECT_EQ(port.link_resets.front().AutoNegEnabled, FALSE);
    EXPECT_EQ(port.link_resets.front().AutoNegAdvertisedSpeedDuplex, 0u);
}

// ---- the progress callback ----------------------------------------------------------------------------

struct Seen {
    // Progress appends to both lists at once, so contexts[i] and times[i] describe the same call.
    std::vector<void*> contexts;
    std::vector<uint64_t> times;
    bool node_callback = false;
    UINT32 node_interval = 0;
    bool timer = false;
};
// The callback and the slots are plain function pointers that cannot carry a fixture, so their
// findings go through this global. A test resets it before each run it looks at.
Seen g_seen;
// Must point to the fixture's host before a run with Progress starts, because Progress reads the
// clock through it without a check.
sim::SimHost* g_host = nullptr;

void Progress(void* context) {
    g_seen.contexts.push_back(context);
    g_seen.times.push_back(g_host->now_ns());
}

// A test slot that notes where the callback was registered and lets 1,200
// ms of virtual time pass.
HUX_STATUS NoteRegistration(BREV_ADAPTER_NODE* node) {
    // Compared with Progress itself, so a different callback on the node counts as not registered.
    g_seen.node_callback = node->TxRxCallback.Callback == Progress;
    g_seen.node_interval = node->TxRxCallback.IntervalMilliseconds;
    g_seen.timer = Global_TimerObjects.Handle != 0 && Global_TimerObjects.Callback == Progress;
    // With an interval of 500 ms the callback falls due at about 500 and 1,000 ms, so this delay
    // leaves room for two calls but not for a third.
    HuxDelayMilliseconds(1200);
    return 0;
}
// This and the next routines only adapt NoteRegistration to the signature of the slot they are put
// in.
HUX_STATUS NoteRegistrationWithKind(BREV_ADAPTER_NODE* node, UINT32, UINT32*) { return NoteRegistration(node); }
HUX_STATUS NoteRegistrationWithStop(BREV_ADAPTER_NODE* node, UINT32*) { return NoteRegistration(node); }
HUX_STATUS NoteRegistrationWithOutput(BREV_ADAPTER_NODE* node, UINT32*, UINT32*) { return NoteRegistration(node); }
HUX_STATUS NoteRegistrationPcs(BREV_ADAPTER_NODE* node, BREV_TXRX_PARAMETERS*, HUX_LINK_SETTINGS*, UINT16, UINT8*,
                               UINT32*) {
    return NoteRegistration(node);
}
// This slot answers whether there is a link and not a status. FALSE ends the network test right
// after the registration has been noted.
HUX_STATUS NoLinkNoted(BREV_ADAPTER_NODE* node, UINT32*, UINT32, UINT8) {
    (void)NoteRegistration(node);
    return FALSE;
}

TEST_F(DispatchTest, TheCallbackRunsOnTheNodeForFourIdentifiersAndOnTheTimerForTheOthers) {
    g_host = &host;
    // Identifiers 5 and 6 both run the first routine. The four after it serve 65, 12, 2 and 3, in
    // that order.
    node->DiagFunctions.BrevFuncPreconfiguredLoopbackTest = NoteRegistrationWithKind;
    node->DiagFunctions.BrevFuncTestPcsPhyLoopback = NoteRegistrationPcs;
    node->DiagFunctions.BrevFuncPollForValidLinkState = NoLinkNoted;
    node->DiagFunctions.BrevFuncTestFifo = NoteRegistrationWithStop;
    node->DiagFunctions.BrevFuncTestAdapterRegisters = NoteRegistrationWithOutput;
    for (UINT32 id : {5u, 6u, 12u, 65u, 2u, 3u}) {
        SCOPED_TRACE(id);
        g_seen = Seen{};
        (void)BrevPerformDiagnosticTest(node, Progress, 0, id, nullptr, nullptr, nullptr);
        // Exactly one of the two places may hold the callback during a run: for 5 it is the node
        // and not the timer, for 2 the timer and not the node.
        const bool on_node = id == 5 || id == 6 || id == 12 || id == 65;
        EXPECT_EQ(g_seen.node_callback, on_node);
        EXPECT_EQ(g_seen.timer, !on_node);
        if (on_node) {
            // The call passes 0 after the callback, and the registration still has an interval of
            // 500 ms.
            EXPECT_EQ(g_seen.node_interval, 500u);
        }
        // Whatever this call registered is gone again.
        EXPECT_EQ(node->TxRxCallback.Callback, nullptr);
        EXPECT_EQ(Global_TimerObjects.Handle, 0u);
    }
}

TEST_F(DispatchTest, TheTimerFiresOnVirtualTimeWithTheNodeAndOneMoreIntervalPasses) {
    g_host = &host;
    g_seen = Seen{};
    node->DiagFunctions.BrevFuncTestAdapterRegisters = NoteRegistrationWithOutput;
    const uint64_t start = host.now_ns();
    EXPECT_EQ(BrevPerformDiagnosticTest(node, Progress, 0, 3, nullptr, nullptr, nullptr), 0u);
    // The host's clock counts virtual nanoseconds, so the bounds below do not depend on how fast
    // the machine running the tests is.
    const uint64_t elapsed_ms = (host.now_ns() - start) / 1000000;
    // Twice in the slot's 1,200 ms, with the node as context.
    ASSERT_GE(g_seen.contexts.size(), 2u);
    for (void* context : g_seen.contexts)
        EXPECT_EQ(context, node);
    EXPECT_NEAR(static_cast<double>(g_seen.times[1] - g_seen.times[0]) / 1e6, 500.0, 1.0);
    // The slot's 1,200 ms, the 511 ms the timer's release waits and one more
    // interval of 500 ms.
    EXPECT_GE(elapsed_ms, 1200u + 511u + 500u);
    // The parts add up to 2,211 ms and the limit is 2,261 ms. The 50 ms of slack is far less than
    // an interval, so waiting a second extra interval would fail here.
    EXPECT_LT(elapsed_ms, 1200u + 511u + 500u + 50u);
}

// The node has room for one callback. If the caller has filled it, a test by number must neither
// replace it nor remove it at the end, and must leave its interval of 100 ms alone.
TEST_F(DispatchTest, ACallbackTheCallerRegisteredStaysInPlace) {
    g_host = &host;
    // A lambda without captures turns into a plain function pointer, which is what the
    // registration takes and what the comparison below needs.
    auto callers = [](void*) {};
    ASSERT_EQ(BrevRegisterTxRxCallback(node, callers, 100, nullptr), 0u);
    node->DiagFunctions.BrevFuncPreconfiguredLoopbackTest = NoteRegistrationWithKind;
    g_seen = Seen{};
    (void)BrevPerformDiagnosticTest(node, Progress, 0, 5, nullptr, nullptr, nullptr);
    EXPECT_FALSE(g_seen.node_callback);
    EXPECT_EQ(node->TxRxCallback.Callback, callers);
    EXPECT_EQ(node->TxRxCallback.IntervalMilliseconds, 100u);
}

TEST_F(DispatchTest, AFailingTestIsLoggedByItsNameOnly) {
    HuxEnableDebugPrint(0x800000);
    // Only 49 gets this status, from its recorder. Identifiers 7 and 9 reach no slot and fail as
    // not implemented whatever is set here.
    g_slot_answer = 0xC86B8023u;
    EXPECT_EQ(BrevPerformDiagnosticTest(node, nullptr, 0, 7, nullptr, nullptr, nullptr), HUX_NOT_IMPLEMENTED);
    EXPECT_EQ(BrevPerformDiagnosticTest(node, nullptr, 0, 49, nullptr, nullptr, nullptr), 0xC86B8023u);
    EXPECT_EQ(BrevPerformDiagnosticTest(node, nullptr, 0, 9, nullptr, nullptr, nullptr), HUX_NOT_IMPLEMENTED);
    // Test 1 now passes and must add no line.
    g_slot_answer = 0;
    EXPECT_EQ(BrevPerformDiagnosticTest(node, nullptr, 0, 1, nullptr, nullptr, nullptr), 0u);
    const auto lines = diag_test::LogMessages(host.file_content(diag_test::kDriverLog));
    std::vector<std::string> failures;
    // Other messages may be in the log, so only lines that begin with "Test '" are kept.
    for (const std::string& line : lines)
        if (line.rfind("Test '", 0) == 0)
            failures.push_back(line);
    // Three runs failed but one line is expected: 7 has a name in the table, while 49 looks up as
    // "Unknown" and is not logged.
    EXPECT_EQ(failures, (std::vector<std::string>{"Test 'Tranceiver Loopback' failed 0xc86a0003 (Not Implemented)"}));
}

TEST(TestNames, TheTableAndItsLookups) {
    EXPECT_EQ(BrevTestNameString[56].TestId, -1);
    EXPECT_STREQ(BrevTestNameString[56].Name, "Unknown");
    EXPECT_STREQ(BrevGetTestNameString(31), "RX Filters");
    EXPECT_STREQ(BrevGetTestNameString(7), "Tranceiver Loopback");
    EXPECT_STREQ(BrevGetTestNameString(0), "Unknown");
    EXPECT_STREQ(BrevGetTestNameString(100), "Unknown");
    EXPECT_STREQ(BrevGetTestNameString(49), "Unknown");
    // Every row but the last names a test once, except 31.
    std::map<INT32, int> seen;
    for (const BREV_TEST_NAME_ROW& row : BrevTestNameString) {
        ASSERT_NE(row.Name, nullptr);
        ++seen[row.TestId];
        // The value -1 marks the closing row, and 31 has two rows of which a lookup can return
        // only one, so neither can be checked row against lookup.
        if (row.TestId != -1 && row.TestId != 31) {
            EXPECT_STREQ(BrevGetTestNameString(row.TestId), row.Name);
        }
    }
    EXPECT_EQ(seen[31], 2);
    // The table's 57 rows give 56 different numbers, because 31 appears twice and -1 counts as
    // one.
    EXPECT_EQ(seen.size(), 56u);
}

} // namespace
