// The public calls that forward to one slot of the node's table, walked as
// one table: bad arguments, an empty slot, the slot's own answer, the
// arguments the slot receives and the test status around the slot.
#include <cstring>
#include <functional>

#include "diag_support.h"
#include "tests/support/sim_fixture.h"

namespace {

using diag_test::g_slot_answer;
using diag_test::g_slot_calls;
using diag_test::InstallRecorders;
using diag_test::MakeNode;
using diag_test::Widen;

// The call lambdas capture nothing and the expected argument lists hold the same addresses, so
// these objects need static storage. A call and its expected list then name the same object long
// after Rows() has returned.
BREV_TXRX_PARAMETERS g_parameters;
HUX_LINK_SETTINGS g_link;
UINT8 g_mac[6] = {2, 0, 0, 0, 0, 1};
UINT8 g_data[4] = {1, 2, 3, 4};
// Must be 0 when a row runs. The receive filter test and the two extended loopback tests refuse a
// stop word that is already set, so a leftover 1 would turn a forwarded call into
// HUX_INVALID_PARAMETER.
UINT32 g_stop;
UINT32 g_quality;
UINT64 g_bytes;
BREV_IEEE_STATISTICS g_ieee;
alignas(8) UINT8 g_cable_record[64];
// Aligned raw bytes viewed as the result record. The rows compare this pointer's value and read
// nothing through it, so the 64 bytes need not hold a meaningful record.
auto* const g_cable = reinterpret_cast<BREV_CABLE_QUALITY_RESULT*>(g_cable_record);
int g_argument;
UINT32 g_first, g_second, g_third;
// Points at an int, not at a node. It is good for a null check and for comparing the forwarded
// value, but code that read node fields through it would run past the int.
BREV_ADAPTER_NODE* g_other_node = reinterpret_cast<BREV_ADAPTER_NODE*>(&g_argument);
int g_pointers[4];

// Turns pointers and integers alike into uint64_t, so that one vector type can hold the arguments
// of calls with quite different signatures.
template <typename T> uint64_t W(T value) { return Widen(value); }

// One public call with its fixed arguments bound into a function that takes just the node. This
// lets three tests run the same table against a null node, a node with empty slots and a node with
// recorders.
struct Row {
    const char* name;
    // Compared with the slot number the recorder logs. It need not be unique: the extended MAC and
    // PHY loopback calls both expect 47 and differ in their first argument, 0 against 1.
    int slot;
    bool holds_status; // the test status is 1 while the slot runs
    std::function<HUX_STATUS(BREV_ADAPTER_NODE*)> call;
    // Compared as a whole vector, so number and order both count. It lists what arrives, not what
    // the caller wrote: the extended MAC loopback row passes just the stop word but expects a 0 in
    // front of it.
    std::vector<uint64_t> arguments; // what the slot receives after the node
};

// A new forwarding call needs just a row here to be covered by the null-node, empty-slot and
// recorder tests. Calls that do more than forward, such as those that check or preset arguments,
// also have cases of their own below.
std::vector<Row> Rows() {
    // clang-format off
    return {
        {"BrevCalculateCurrentWireSpeed", 75, false, [](auto n) { return BrevCalculateCurrentWireSpeed(n); }, {}},
        {"BrevGetTotalBytesReceived", 77, false, [](auto n) { return BrevGetTotalBytesReceived(n, &g_bytes); }, {W(&g_bytes)}},
        {"BrevGetTotalBytesTransmitted", 76, false, [](auto n) { return BrevGetTotalBytesTransmitted(n, &g_bytes); }, {W(&g_bytes)}},
        {"BrevGetCableQuality", 42, false, [](auto n) { return BrevGetCableQuality(n, g_cable, &g_quality); }, {W(g_cable), W(&g_quality)}},
        {"BrevTestCircuitBreakerFilter", 48, false, [](auto n) { return BrevTestCircuitBreakerFilter(n); }, {}},
        {"BrevGetIeeeStats", 8, false, [](auto n) { return BrevGetIeeeStats(n, &g_ieee); }, {W(&g_ieee)}},
        {"BrevSetMacAddressPacketClassification", 9, false,
         [](auto n) { return BrevSetMacAddressPacketClassification(n, 0x12345678u, 0xAB); }, {0x12345678u, 0xAB}},
        {"BrevTestPhyPowerDown", 57, false, [](auto n) { return BrevTestPhyPowerDown(n); }, {}},
        {"BrevTestLinkDisconnect", 58, false, [](auto n) { return BrevTestLinkDisconnect(n, 1); }, {1}},
        {"BrevTestIov", 65, false, [](auto n) { return BrevTestIov(n, &g_stop); }, {W(&g_stop)}},
        {"BrevPreconfiguredRxFilterTest", 70, false, [](auto n) { return BrevPreconfiguredRxFilterTest(n, &g_stop); }, {W(&g_stop)}},
        {"BrevTestFanFailure", 82, false, [](auto n) { return BrevTestFanFailure(n); }, {}},
        {"BrevCheckHwAlarm", 94, false, [](auto n) { return BrevCheckHwAlarm(n); }, {}},
        {"BrevTestOverheatingAlarms", 95, false, [](auto n) { return BrevTestOverheatingAlarms(n); }, {}},
        {"BrevTestEee", 96, false, [](auto n) { return BrevTestEee(n, &g_argument, &g_stop); }, {W(&g_argument), W(&g_stop)}},
        {"BrevPreconfiguredPeBasicTest", 97, false, [](auto n) { return BrevPreconfiguredPeBasicTest(n); }, {}},
        {"BrevTestAutoload", 74, false, [](auto n) { return BrevTestAutoload(n, &g_stop); }, {W(&g_stop)}},
        {"BrevPreconfiguredIwarpLoopbackTest", 98, false, [](auto n) { return BrevPreconfiguredIwarpLoopbackTest(n); }, {}},
        {"BrevTestPushMode", 102, false, [](auto n) { return BrevTestPushMode(n, &g_stop); }, {W(&g_stop)}},
        {"BrevConfigureFiltersForTunneledPackets", 104, false,
         [](auto n) { return BrevConfigureFiltersForTunneledPackets(n, 7, &g_parameters); }, {7, W(&g_parameters)}},
        {"BrevCleanUpFiltersForTunneledPackets", 105, false,
         [](auto n) { return BrevCleanUpFiltersForTunneledPackets(n, 8, &g_parameters); }, {8, W(&g_parameters)}},
        {"BrevPreconfiguredExtendedMacLoopbackTest", 47, false,
         [](auto n) { return BrevPreconfiguredExtendedMacLoopbackTest(n, &g_stop); }, {0, W(&g_stop)}},
        {"BrevPreconfiguredExtendedPhyLoopbackTest", 47, false,
         [](auto n) { return BrevPreconfiguredExtendedPhyLoopbackTest(n, &g_stop); }, {1, W(&g_stop)}},
        {"BrevTestFlashSecurity", 73, true, [](auto n) { return BrevTestFlashSecurity(n); }, {}},
        {"BrevTestDresmo", 44, false, [](auto n) { return BrevTestDresmo(n); }, {}},
        {"BrevTestFirmwareInterface", 43, false, [](auto n) { return BrevTestFirmwareInterface(n); }, {}},
        {"BrevTestAdapterMsiXInterrupt", 86, true, [](auto n) { return BrevTestAdapterMsiXInterrupt(n); }, {}},
        {"BrevTestAdapterInterrupt", 23, true, [](auto n) { return BrevTestAdapterInterrupt(n); }, {}},
        {"_BrevSetupVMDqForTest", 15, false,
         [](auto n) { return _BrevSetupVMDqForTest(n, &g_pointers[0], &g_pointers[1], &g_pointers[2], &g_pointers[3], 5); },
         {W(&g_pointers[0]), W(&g_pointers[1]), W(&g_pointers[2]), W(&g_pointers[3]), 5}},
        {"_BrevLoopback", 0, false, [](auto n) { return _BrevLoopback(n, &g_parameters, &g_link, 4, g_data, &g_stop); },
         {W(&g_parameters), W(&g_link), 4, W(g_data), W(&g_stop)}},
        {"_BrevTransmitAndReceive", 1, false,
         [](auto n) { return _BrevTransmitAndReceive(n, &g_parameters, g_mac, 4, g_data, &g_stop); },
         {W(&g_parameters), W(g_mac), 4, W(g_data), W(&g_stop)}},
        {"_BrevSetupExternalLoopback", 4, false, [](auto n) { return _BrevSetupExternalLoopback(n, 3, &g_parameters); },
         {3, W(&g_parameters)}},
        {"_BrevTestIovMailbox", 12, false, [](auto n) { return _BrevTestIovMailbox(n, g_other_node, 2); },
         {W(g_other_node), 2}},
        {"_BrevGetDefaultLinkSettings", 7, false, [](auto n) { return _BrevGetDefaultLinkSettings(n, &g_link); }, {W(&g_link)}},
        {"BrevGetDresmoStatus", 45, false, [](auto n) { return BrevGetDresmoStatus(n, &g_first, &g_second, &g_third); },
         {W(&g_first), W(&g_second), W(&g_third)}},
    };
    // clang-format on
}

class ForwardingCalls : public hux_test::SimHostTest {
  protected:
    void SetUp() override {
        SimHostTest::SetUp();
        // The log and the answer are globals shared by the whole program, so calls recorded by an
        // earlier test would otherwise break the checks that no slot ran.
        g_slot_calls.clear();
        g_slot_answer = 0;
        g_stop = 0;
    }
};

TEST_F(ForwardingCalls, ANullNodeAnswersOneBeforeAnySlotRuns) {
    for (const auto& row : Rows()) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(row.call(nullptr), HUX_INVALID_PARAMETER);
    }
    // Nothing clears the log inside the loop, so this one check after it covers all rows.
    EXPECT_TRUE(g_slot_calls.empty());
}

TEST_F(ForwardingCalls, MissingArgumentsAnswerOneBeforeAnySlotRuns) {
    // The lambdas that use this word capture it by reference, so it has to outlive the loop over
    // the cases. The value 1 stands for a run that was stopped before it began.
    UINT32 stopped = 1;
    // Each case spoils a single argument and keeps the others valid, so a refusal can be put down
    // to that argument. For the mailbox, a null peer goes with the value 1, and the value 0 goes
    // with a usable peer pointer.
    const std::vector<std::pair<const char*, std::function<HUX_STATUS(BREV_ADAPTER_NODE*)>>> cases = {
        {"cable record", [](auto n) { return BrevGetCableQuality(n, nullptr, &g_quality); }},
        {"cable quality", [](auto n) { return BrevGetCableQuality(n, g_cable, nullptr); }},
        {"statistics record", [](auto n) { return BrevGetIeeeStats(n, nullptr); }},
        {"iov stop word", [](auto n) { return BrevTestIov(n, nullptr); }},
        {"eee stop word", [](auto n) { return BrevTestEee(n, &g_argument, nullptr); }},
        {"push-mode stop word", [](auto n) { return BrevTestPushMode(n, nullptr); }},
        {"rx filter stop word", [](auto n) { return BrevPreconfiguredRxFilterTest(n, nullptr); }},
        {"rx filter already stopped", [&](auto n) { return BrevPreconfiguredRxFilterTest(n, &stopped); }},
        {"extended mac stop word", [](auto n) { return BrevPreconfiguredExtendedMacLoopbackTest(n, nullptr); }},
        {"extended mac already stopped", [&](auto n) { return BrevPreconfiguredExtendedMacLoopbackTest(n, &stopped); }},
        {"extended phy stop word", [](auto n) { return BrevPreconfiguredExtendedPhyLoopbackTest(n, nullptr); }},
        {"extended phy already stopped", [&](auto n) { return BrevPreconfiguredExtendedPhyLoopbackTest(n, &stopped); }},
        {"mailbox peer", [](auto n) { return _BrevTestIovMailbox(n, nullptr, 1); }},
        {"mailbox value", [](auto n) { return _BrevTestIovMailbox(n, g_other_node, 0); }},
        {"link settings", [](auto n) { return _BrevGetDefaultLinkSettings(n, nullptr); }},
        {"dresmo first", [](auto n) { return BrevGetDresmoStatus(n, nullptr, &g_second, &g_third); }},
        {"dresmo second", [](auto n) { return BrevGetDresmoStatus(n, &g_first, nullptr, &g_third); }},
        {"dresmo third", [](auto n) { return BrevGetDresmoStatus(n, &g_first, &g_second, nullptr); }},
    };
    auto node = MakeNode();
    // With the slots filled, a call that skipped its argument check would reach a recorder and
    // leave an entry in the log. With empty slots the check on the log below would prove nothing.
    InstallRecorders(node.get());
    for (const auto& [name, call] : cases) {
        SCOPED_TRACE(name);
        EXPECT_EQ(call(node.get()), HUX_INVALID_PARAMETER);
    }
    EXPECT_TRUE(g_slot_calls.empty());
    // The calls may read the stop word but must leave it as the caller set it.
    EXPECT_EQ(stopped, 1u);
}

TEST_F(ForwardingCalls, AnEmptySlotAnswersNotImplementedWithTheStatusRestored) {
    auto node = MakeNode();
    for (const auto& row : Rows()) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(row.call(node.get()), HUX_NOT_IMPLEMENTED);
        // One node serves all rows, so a call that marks the test status must put it back even
        // when there is no slot to run. A status left behind would also carry over into the
        // following rows.
        EXPECT_EQ(node->CurrentTestStatus, 0u);
    }
    // This call answers a truth value rather than a status, so it cannot be a row of the table. An
    // empty slot reads as not supported.
    EXPECT_FALSE(BrevIsDesSupported(node.get(), 1));
}

TEST_F(ForwardingCalls, EachCallReachesItsSlotWithItsArgumentsAndReturnsItsAnswer) {
    auto node = MakeNode();
    InstallRecorders(node.get());
    // Something other than 0, so a call that ran its slot but returned plain success would be
    // caught.
    g_slot_answer = 0x486B701Au;
    for (const auto& row : Rows()) {
        SCOPED_TRACE(row.name);
        // Cleared for each row so that entry 0 below belongs to this row's call.
        g_slot_calls.clear();
        EXPECT_EQ(row.call(node.get()), 0x486B701Au);
        // An assertion that ends the test, because the lines below index entry 0. A count of 2
        // would mean that the call ran slots twice.
        ASSERT_EQ(g_slot_calls.size(), 1u);
        EXPECT_EQ(g_slot_calls[0].slot, row.slot);
        EXPECT_EQ(g_slot_calls[0].arguments, row.arguments);
        // The recorder notes the status while the slot runs, and the next check reads it after the
        // return. For BrevTestFlashSecurity that is 1 and then 0, for BrevTestDresmo 0 both times.
        EXPECT_EQ(g_slot_calls[0].test_status, row.holds_status ? 1u : 0u);
        EXPECT_EQ(node->CurrentTestStatus, 0u);
    }
}

TEST_F(ForwardingCalls, DesSupportIsTheLowByteOfTheSlot) {
    auto node = MakeNode();
    InstallRecorders(node.get());
    // The recorders are in place, but a null node leads to none of them. This is why the log below
    // holds two entries after three calls.
    EXPECT_FALSE(BrevIsDesSupported(nullptr, 1));
    // The slot's answer is wider than the truth value taken from it. 0x100 is nonzero as a whole
    // but its low byte is 0, so the answer is false; 0x101 has the low byte 1 and gives true.
    g_slot_answer = 0x100; // low byte 0
    EXPECT_FALSE(BrevIsDesSupported(node.get(), 4));
    g_slot_answer = 0x101;
    EXPECT_TRUE(BrevIsDesSupported(node.get(), 4));
    ASSERT_EQ(g_slot_calls.size(), 2u);
    EXPECT_EQ(g_slot_calls[1].slot, 41);
    EXPECT_EQ(g_slot_calls[1].arguments, (std::vector<uint64_t>{4}));
}

TEST_F(ForwardingCalls, DefaultLinkSettingsAreZeroedBeforeTheSlot) {
    auto node = MakeNode();
    HUX_LINK_SETTINGS link;
    // A nonzero pattern makes the clearing visible. No slot is installed on this node, so the
    // zeros found afterwards can come just from the public call itself.
    std::memset(&link, 0x77, sizeof(link));
    EXPECT_EQ(_BrevGetDefaultLinkSettings(node.get(), &link), HUX_NOT_IMPLEMENTED);
    const HUX_LINK_SETTINGS zero = {};
    EXPECT_EQ(std::memcmp(&link, &zero, sizeof(link)), 0);
}

TEST_F(ForwardingCalls, DresmoStatusWithoutTheFeatureGivesNeutralWords) {
    auto node = MakeNode();
    // 9 is none of the neutral words 0, 1 and 0, so each word has to be written for the comparison
    // to pass. This first round has an empty slot.
    g_first = g_second = g_third = 9;
    EXPECT_EQ(BrevGetDresmoStatus(node.get(), &g_first, &g_second, &g_third), HUX_NOT_IMPLEMENTED);
    EXPECT_EQ(std::vector<UINT32>({g_first, g_second, g_third}), (std::vector<UINT32>{0, 1, 0}));
    InstallRecorders(node.get());
    // The same outcome by another path: the slot exists and runs but answers that the feature is
    // not implemented. The caller must get the same neutral words as with an empty slot.
    g_slot_answer = HUX_NOT_IMPLEMENTED;
    g_first = g_second = g_third = 9;
    EXPECT_EQ(BrevGetDresmoStatus(node.get(), &g_first, &g_second, &g_third), HUX_NOT_IMPLEMENTED);
    EXPECT_EQ(std::vector<UINT32>({g_first, g_second, g_third}), (std::vector<UINT32>{0, 1, 0}));
    // On success the words belong to the slot. The recorder writes nothing to them, so the 9 that
    // remains shows that the call does not put its neutral values over a slot's results.
    g_slot_answer = 0;
    g_first = g_second = g_third = 9;
    EXPECT_EQ(BrevGetDresmoStatus(node.get(), &g_first, &g_second, &g_third), 0u);
    EXPECT_EQ(g_first, 9u);
}

// ---- hardware alarms ---------------------------------------------------------

HUX_STATUS g_fan_answer;
HUX_STATUS g_heat_answer;
// Shows whether the overheating check was reached at all, which the combined status cannot tell
// when the fan has already failed.
int g_heat_calls;
HUX_STATUS Fan(BREV_ADAPTER_NODE*) { return g_fan_answer; }
HUX_STATUS Heat(BREV_ADAPTER_NODE*) {
    ++g_heat_calls;
    return g_heat_answer;
}

// The fan is asked first, and a real failure ends the call. A missing slot or HUX_NOT_IMPLEMENTED
// counts as no alarm, for the fan as for overheating, so a node that offers neither check still
// answers 0.
TEST_F(ForwardingCalls, HardwareAlarmCombinesFanAndOverheating) {
    struct Case {
        bool fan_slot, heat_slot;
        HUX_STATUS fan, heat, expected;
        int heat_calls;
    };
    const Case cases[] = {
        {false, false, 0, 0, 0, 0},                   // neither offered
        {true, false, HUX_NOT_IMPLEMENTED, 0, 0, 0},  // fan not implemented
        {true, true, 0xC86B8018u, 0, 0xC86B8018u, 0}, // fan failed: at once
        {true, true, 0, 0xC86B8019u, 0xC86B8019u, 1}, // overheated
        {true, true, 0, HUX_NOT_IMPLEMENTED, 0, 1},   // overheating not implemented
        {false, true, 0, 0, 0, 1},
    };
    for (const auto& c : cases) {
        // A fresh node for each case, so that no slot of the case before stays installed.
        auto node = MakeNode();
        node->DiagFunctions.BrevFuncTestFanFailure = c.fan_slot ? Fan : nullptr;
        node->DiagFunctions.BrevFuncTestOverheatingAlarms = c.heat_slot ? Heat : nullptr;
        g_fan_answer = c.fan;
        g_heat_answer = c.heat;
        g_heat_calls = 0;
        EXPECT_EQ(BrevTestHwAlarm(node.get()), c.expected);
        EXPECT_EQ(g_heat_calls, c.heat_calls);
    }
    EXPECT_EQ(BrevTestHwAlarm(nullptr), HUX_INVALID_PARAMETER);
    // Takes no node and so has no slot to ask; the answer is fixed.
    EXPECT_EQ(BrevGetCableDiagnostics(), HUX_NOT_IMPLEMENTED);
}

// ---- the generic transmit-and-receive routine ----------------------------------

TEST_F(ForwardingCalls, GenericTransmitAndReceiveSendsToBroadcastAndMarksTheTest) {
    auto node = MakeNode();
    InstallRecorders(node.get());
    g_slot_answer = 0;
    EXPECT_EQ(_BrevGenericTestTransmitAndReceive(node.get(), &g_parameters, &g_link, g_mac, 4, g_data, &g_stop), 0u);
    ASSERT_EQ(g_slot_calls.size(), 1u);
    EXPECT_EQ(g_slot_calls[0].slot, 1);
    // The routine sets the status before it runs the slot, so the recorder already sees 7.
    EXPECT_EQ(g_slot_calls[0].test_status, 7u);
    // The link settings are passed to the routine but are missing from this list: the slot
    // receives the parameters, the destination, the size, the data and the stop word.
    EXPECT_EQ(g_slot_calls[0].arguments, (std::vector<uint64_t>{W(&g_parameters), W(g_mac), 4, W(g_data), W(&g_stop)}));
    // The status stays for the public caller to reset.
    EXPECT_EQ(node->CurrentTestStatus, 7u);
    EXPECT_EQ(_BrevGenericTestTransmitAndReceive(nullptr, nullptr, nullptr, nullptr, 0, nullptr, nullptr),
              HUX_INVALID_PARAMETER);
}

UINT8 g_seen_destination[6];
// The recorder keeps an argument's value, which for a pointer is just the address. Here the six
// bytes matter, so they are copied while the slot runs, since the routine's default address need
// not outlive the call.
HUX_STATUS SeeDestination(BREV_ADAPTER_NODE*, BREV_TXRX_PARAMETERS*, UINT8* destination, UINT16, UINT8*, UINT32*) {
    std::memcpy(g_seen_destination, destination, 6);
    return 0;
}

TEST_F(ForwardingCalls, GenericTransmitAndReceiveWithoutDestinationUsesAllOnes) {
    auto node = MakeNode();
    node->DiagFunctions.BrevFuncTransmitAndReceive = SeeDestination;
    // Link settings and data may be null too, with a size of 0. The null destination is what makes
    // the routine supply the broadcast address.
    EXPECT_EQ(_BrevGenericTestTransmitAndReceive(node.get(), &g_parameters, nullptr, nullptr, 0, nullptr, &g_stop), 0u);
    const UINT8 all_ones[6] = {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
    EXPECT_EQ(std::memcmp(g_seen_destination, all_ones, 6), 0);
}

} // namespace
