// The feature-test slots the gigabit fill stores, by MAC type: the
// checksum and mailbox routines for every gigabit adapter, the circuit
// breaker from type 60, SCTP from 64, the 5-tuple set-up on 64 and 65,
// thermal on 65 and 67, coalescing and Qav on 68.
#include "family_fixture.h"

namespace {

using family_gigabit2::FamilyTest;

// Routines of different signatures become one plain pointer type, so a slot can be compared with a
// routine or with nullptr in one conditional expression.
template <class F> const void* Fn(F* function) { return reinterpret_cast<const void*>(function); }

struct SlotCase {
    // Becomes the suffix of the generated test name, so it must be unique among the cases and hold
    // only letters, digits or underscores.
    const char* name;
    nlohmann::json entry;
    UINT32 mac_type;
    // False is a demand too: the slot must then be null. The last flag governs two slots, DMAC and
    // Qav.
    bool breaker, sctp, tuple, thermal, jornak;
};

class SlotsTest : public FamilyTest, public testing::WithParamInterface<SlotCase> {};

TEST_P(SlotsTest, TheFeatureSlotsOfTheMacType) {
    const SlotCase& c = GetParam();
    BREV_ADAPTER_NODE* node = OpenBoard(c.entry);
    ASSERT_NE(node, nullptr);
    // Only the low 16 bits carry the type compared here. A mismatch stops the test, since the
    // flags below hold for that type alone.
    ASSERT_EQ(HuxGetMacType(node->AdapterHandle) & 0xFFFFu, c.mac_type);
    const BREV_DIAG_FUNCTION_TABLE& t = node->DiagFunctions;
    EXPECT_EQ(Fn(t.BrevFuncReceiveAndCheckIpv4Checksum), Fn(_BrevOmbrelReceiveAndCheckIpv4Checksum));
    EXPECT_EQ(Fn(t.BrevFuncTestIovMailbox), Fn(_BrevOmbrelTestIovMailbox));
    // From here on a slot depends on its flag; the two above are expected on every board.
    EXPECT_EQ(Fn(t.BrevFuncTestCircuitBreakerFilter), c.breaker ? Fn(_BrevIYeskarnTestCircuitBreakerFilter) : nullptr);
    EXPECT_EQ(Fn(t.BrevFuncSctpOffloadCheck), c.sctp ? Fn(_BrevOmbrelValidateSctpTxRxOffload) : nullptr);
    EXPECT_EQ(Fn(t.BrevFuncConfigureTupleFilters), c.tuple ? Fn(_BrevOmbrelConfigureTupleFiltersForTest) : nullptr);
    EXPECT_EQ(Fn(t.BrevFuncTestOverheatingAlarms), c.thermal ? Fn(_BrevOmbrelTestOverheatingAlarms) : nullptr);
    EXPECT_EQ(Fn(t.BrevFuncTestDmac), c.jornak ? Fn(_BrevJornakTestDmac) : nullptr);
    EXPECT_EQ(Fn(t.BrevFuncTestQav), c.jornak ? Fn(_BrevJornakQavTestsEngine) : nullptr);
}

nlohmann::json Gigabit(const char* device_id) {
    // The device ID decides the MAC type: "10A7" opens as 60, "10C9" as 62.
    return {{"kind", "gigabit"}, {"name", "board"}, {"bus", 2}, {"device_id", device_id}, {"functions", 1}};
}

// The booleans are positional, in the order of the struct's flags. Jornak's true, true, false,
// false, true expects breaker, SCTP, DMAC and Qav routines, with the tuple and thermal slots null.
INSTANTIATE_TEST_SUITE_P(
    MacTypes, SlotsTest,
    testing::Values(SlotCase{"Quarrin",
                             {{"kind", "quarrin"}, {"name", "q"}, {"bus", 2}, {"functions", 1}},
                             65,
                             true,
                             true,
                             true,
                             true,
                             false},
                    SlotCase{"Yeskarn", Gigabit("10A7"), 60, true, false, false, false, false},
                    SlotCase{"Zelmoran", Gigabit("10C9"), 62, true, false, false, false, false},
                    SlotCase{
                        "Jornak", {{"kind", "ondie"}, {"name", "j"}, {"bus", 2}}, 68, true, true, false, false, true}),
    [](const testing::TestParamInfo<SlotCase>& info) { return std::string(info.param.name); });

} // namespace
