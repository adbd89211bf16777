// The 106-slot table and the selection of the family that fills it.
#include <cstring>
#include <set>
#include <string>

#include "diag_support.h"
#include "core/huxmodules.h"
#include "core/huxstatus.h"
#include "tests/support/sim_fixture.h"

namespace {

using diag_test::FamilyOverride;
using diag_test::MakeNode;
using diag_test::SlotPointers;
using diag_test::TableIsEmpty;

TEST(DiagTable, SlotNamesWalkTheTableInItsFixedOrder) {
    std::set<std::string> names;
    for (UINT32 slot = 0; slot < BREV_DIAG_FUNCTION_COUNT; ++slot) {
        const std::string name = Global_BrevDiagSlotNames[slot];
        // A search limited to position 0 tests for the prefix.
        EXPECT_EQ(name.rfind("BrevFunc", 0), 0u) << slot;
        // The insertion reports false for a name already in the set, so a name used for two slots
        // fails here along with the name itself.
        EXPECT_TRUE(names.insert(name).second) << name;
    }
    EXPECT_EQ(names.size(), 106u);
    // A few fixed points of the order.
    EXPECT_STREQ(Global_BrevDiagSlotNames[0], "BrevFuncLoopback");
    // The count and the uniqueness above would still hold if two names changed places. These
    // samples, from the first slot to the last, pin the order itself.
    EXPECT_STREQ(Global_BrevDiagSlotNames[6], "BrevFuncAllocateHwStats");
    EXPECT_STREQ(Global_BrevDiagSlotNames[11], "BrevFuncAdapterSpecificInit");
    EXPECT_STREQ(Global_BrevDiagSlotNames[62], "BrevFuncReserved62");
    EXPECT_STREQ(Global_BrevDiagSlotNames[78], "BrevFuncGetSupportedTests");
    EXPECT_STREQ(Global_BrevDiagSlotNames[105], "BrevFuncCleanUpFiltersForTunneledPackets");
}

TEST(DiagTable, EachSlotSitsAtItsPosition) {
    BREV_DIAG_FUNCTION_TABLE table = {};
    // The same table seen as a plain array of pointers, to compare a slot's place in memory with
    // its member.
    const auto* words = reinterpret_cast<void* const*>(&table);
    std::vector<const void*> slots;
    // Marking slot i through its member must mark word i.
    for (UINT32 slot = 0; slot < BREV_DIAG_FUNCTION_COUNT; ++slot) {
        std::memset(&table, 0, sizeof(table));
        // Fills the bytes of one pointer only. With pointers of 8 bytes, slot 3 covers bytes 24 to
        // 31. The value is no real routine and is only compared with null.
        std::memset(reinterpret_cast<UINT8*>(&table) + slot * sizeof(void*), 0xA5, sizeof(void*));
        slots = SlotPointers(table);
        for (UINT32 other = 0; other < BREV_DIAG_FUNCTION_COUNT; ++other)
            EXPECT_EQ(slots[other] != nullptr, other == slot) << slot << " " << other;
        EXPECT_NE(words[slot], nullptr);
    }
}

TEST(DiagTable, EmptyingClearsEverySlot) {
    auto node = MakeNode();
    // Every slot is made non-null first, so an empty table afterwards shows that each one was
    // really cleared.
    std::memset(&node->DiagFunctions, 0x5A, sizeof(node->DiagFunctions));
    EXPECT_EQ(_BrevInitFuncPointersToNull(node.get()), 0u);
    EXPECT_TRUE(TableIsEmpty(node->DiagFunctions));
    // A null node is refused with a status and not written through.
    EXPECT_EQ(_BrevInitFuncPointersToNull(nullptr), HUX_INVALID_PARAMETER);
}

// ---- family selection ----------------------------------------------------------

// Records which family support tests were asked, in order, and accepts the
// device for the families named in g_accepting.
std::vector<int> g_asked;
// The input of a selection test: the families whose support test says yes. The lists of families
// asked and filled are the output, in call order.
std::set<int> g_accepting;
std::vector<int> g_filled;

// Notes the question before answering, so families that refuse are in g_asked too.
template <int Family> BOOLEAN FakeSupport(HUX_DEVICE_LOCATION* location) {
    EXPECT_NE(location, nullptr);
    g_asked.push_back(Family);
    return g_accepting.count(Family) != 0;
}

// These two give the fill routine something recognisable to put into slots, each with the
// signature its slot needs.
HUX_STATUS NoteAllocateHwStats(BREV_ADAPTER_NODE*) { return 0; }
HUX_STATUS NoteGetSupportedTests(BREV_ADAPTER_NODE*, UINT32*, UINT32*) { return 0; }

// Sets two slots and leaves the rest null, which is enough to tell a filled table from an empty
// one.
template <int Family> HUX_STATUS FakeFill(BREV_ADAPTER_NODE* node) {
    g_filled.push_back(Family);
    // The table is clear when a fill starts.
    EXPECT_TRUE(TableIsEmpty(node->DiagFunctions));
    node->DiagFunctions.BrevFuncAllocateHwStats = NoteAllocateHwStats;
    node->DiagFunctions.BrevFuncGetSupportedTests = NoteGetSupportedTests;
    return 0;
}

class FamilySelection : public hux_test::SimHostTest {
  protected:
    void SetUp() override {
        SimHostTest::SetUp();
        // The lists are globals and would otherwise carry over from the test before.
        g_asked.clear();
        g_accepting.clear();
        g_filled.clear();
    }
    // All seven families are replaced while the fixture exists, so no real support test can claim
    // the device. The destructors put the real ones back after each test.
    FamilyOverride f0_{Global_BrevDiagFamily0, {FakeSupport<0>, FakeFill<0>}};
    FamilyOverride f1_{Global_BrevDiagFamily1, {FakeSupport<1>, FakeFill<1>}};
    FamilyOverride f2_{Global_BrevDiagFamily2, {FakeSupport<2>, FakeFill<2>}};
    FamilyOverride f3_{Global_BrevDiagFamily3, {FakeSupport<3>, FakeFill<3>}};
    FamilyOverride f4_{Global_BrevDiagFamily4, {FakeSupport<4>, FakeFill<4>}};
    FamilyOverride f5_{Global_BrevDiagFamily5, {FakeSupport<5>, FakeFill<5>}};
    FamilyOverride f6_{Global_BrevDiagFamily6, {FakeSupport<6>, FakeFill<6>}};
};

TEST_F(FamilySelection, TheFirstAcceptingFamilyFillsAndLaterOnesAreNotAsked) {
    // Families 3 and 5 would both accept. The search must end at 3, so 4 and 5 do not appear among
    // those asked.
    g_accepting = {3, 5};
    auto node = MakeNode();
    EXPECT_EQ(_BrevInitFuncPointers(&node->DeviceLocation, node.get()), 0u);
    EXPECT_EQ(g_asked, (std::vector<int>{0, 1, 2, 3}));
    EXPECT_EQ(g_filled, (std::vector<int>{3}));
    EXPECT_EQ(node->DiagFunctions.BrevFuncAllocateHwStats, NoteAllocateHwStats);
}

TEST_F(FamilySelection, ARefusingDispatcherAnswersWrongModuleAndLeavesTheTable) {
    auto node = MakeNode();
    // A mark in a slot that the fake fill routines do not set. It must survive all seven refusals,
    // so a dispatcher may not clear the table before its family has accepted.
    node->DiagFunctions.BrevFuncTestEeprom = NoteAllocateHwStats;
    for (int family = 0; family < 7; ++family) {
        SCOPED_TRACE(family);
        // No family accepts here, and each dispatcher is called directly, without the search
        // around it.
        EXPECT_EQ(Global_BrevFamilyDispatchers[family](&node->DeviceLocation, node.get()), 0xC86A201Fu);
    }
    EXPECT_EQ(g_asked, (std::vector<int>{0, 1, 2, 3, 4, 5, 6}));
    EXPECT_NE(node->DiagFunctions.BrevFuncTestEeprom, nullptr);
}

TEST_F(FamilySelection, WhenNoFamilyAcceptsTheTableStaysEmpty) {
    auto node = MakeNode();
    // Starts from a table full of non-null values, so the search must have cleared it even though
    // no family filled it.
    std::memset(&node->DiagFunctions, 0x11, sizeof(node->DiagFunctions));
    // The search has a status of its own for finding no family and does not pass on the
    // dispatchers' 0xC86A201F.
    EXPECT_EQ(_BrevInitFuncPointers(&node->DeviceLocation, node.get()), 0xC86B6006u);
    EXPECT_STREQ(HuxGetStatusCodeDescription(0xC86B6006u), "Function table init failure");
    EXPECT_TRUE(TableIsEmpty(node->DiagFunctions));
    EXPECT_EQ(g_asked.size(), 7u);
    EXPECT_TRUE(g_filled.empty());
    EXPECT_EQ(_BrevInitFuncPointers(&node->DeviceLocation, nullptr), HUX_INVALID_PARAMETER);
}

TEST_F(FamilySelection, FillingTwiceGivesTheSameTable) {
    g_accepting = {0};
    auto node = MakeNode();
    ASSERT_EQ(_BrevInitFuncPointers(&node->DeviceLocation, node.get()), 0u);
    const auto first = SlotPointers(node->DiagFunctions);
    // The second call meets a table that is already filled. The fake fill routine checks that it
    // starts empty, so the search has to clear it again first.
    ASSERT_EQ(_BrevInitFuncPointers(&node->DeviceLocation, node.get()), 0u);
    EXPECT_EQ(SlotPointers(node->DiagFunctions), first);
}

TEST_F(FamilySelection, AFamilyWithoutItsFillClaimsNothing) {
    g_accepting = {0, 1, 2, 3, 4, 5, 6};
    // Lies on top of the fixture's replacement for family 0. It is destroyed first, at the end of
    // the test, and puts the fake back before the fixture restores the real family.
    FamilyOverride bare(Global_BrevDiagFamily0, {FakeSupport<0>, nullptr});
    auto node = MakeNode();
    EXPECT_EQ(BrevInitFuncPointersModule0(&node->DeviceLocation, node.get()), 0xC86A201Fu);
    EXPECT_EQ(_BrevInitFuncPointers(&node->DeviceLocation, node.get()), 0u);
    // Family 0 supports the device but has nothing to fill the table with, so the search goes on
    // and family 1, the next to accept, fills it.
    EXPECT_EQ(g_filled, (std::vector<int>{1}));
}

// The order decides who gets a device that several families accept, so it is fixed entry by entry.
TEST(FamilyTable, TheDispatchersAreTriedInModuleOrder) {
    const BREV_FAMILY_DISPATCHER order[7] = {BrevInitFuncPointersModule0, BrevInitFuncPointersModule1,
                                             BrevInitFuncPointersModule2, BrevInitFuncPointersModule3,
                                             BrevInitFuncPointersModule4, BrevInitFuncPointersModule5,
                                             BrevInitFuncPointersModule6};
    for (int i = 0; i < 7; ++i)
        EXPECT_EQ(Global_BrevFamilyDispatchers[i], order[i]) << i;
}

// Uses no fixture, so the families seen here are the real ones. Two support tests exchanged by
// mistake would show up at both positions.
TEST(FamilyTable, EachFamilyAsksItsOwnModule) {
    const BREV_DIAG_FAMILY* families[7] = {&Global_BrevDiagFamily0, &Global_BrevDiagFamily1, &Global_BrevDiagFamily2,
                                           &Global_BrevDiagFamily3, &Global_BrevDiagFamily4, &Global_BrevDiagFamily5,
                                           &Global_BrevDiagFamily6};
    const BREV_FAMILY_SUPPORT_TEST modules[7] = {HuxIsSupportedDeviceModule0, HuxIsSupportedDeviceModule1,
                                                 HuxIsSupportedDeviceModule2, HuxIsSupportedDeviceModule3,
                                                 HuxIsSupportedDeviceModule4, HuxIsSupportedDeviceModule5,
                                                 HuxIsSupportedDeviceModule6};
    for (int i = 0; i < 7; ++i)
        EXPECT_EQ(families[i]->IsSupportedDevice, modules[i]) << i;
}

} // namespace
