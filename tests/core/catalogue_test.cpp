// Walks the whole catalogue of public adapter calls: each one answers its
// own value for an unknown handle and for an empty slot, refuses its bad
// arguments without reaching the slot, and otherwise reaches its slot with
// the arguments unchanged and passes the slot's answer on.
#include <set>

#include "catalogue_harness.h"
#include "core_fixture.h"

namespace hux_test {
namespace {

using catalogue::DispatchRows;
using catalogue::HandWrittenRows;
using catalogue::Recorded;
using catalogue::Row;

std::vector<const Row*> AllRows() {
    std::vector<const Row*> rows;
    for (const Row& row : DispatchRows())
        rows.push_back(&row);
    for (const Row& row : HandWrittenRows())
        rows.push_back(&row);
    return rows;
}

class CatalogueTest : public StartedLibraryTest {
  protected:
    // A fresh adapter for the row, its helper slots set up and the row's slot
    // holding the recorder (or left empty).
    std::unique_ptr<BareAdapter> Prepare(const Row& row, bool fill_slot) {
        auto adapter = std::make_unique<BareAdapter>();
        if (row.setup != nullptr)
            row.setup(adapter->handle());
        if (fill_slot)
            row.slot.install(adapter->table());
        else
            row.slot.clear(adapter->table());
        Recorded() = {};
        return adapter;
    }
};

TEST_F(CatalogueTest, EveryCallHasOneRow) {
    std::set<std::string> names;
    for (const Row* row : AllRows())
        EXPECT_TRUE(names.insert(row->name).second) << row->name << " has two rows";
    EXPECT_GE(names.size(), 330u);
}

TEST_F(CatalogueTest, UnknownHandleGetsItsAnswerWithoutReachingTheSlot) {
    // A record that looks like an adapter but is not in the table, as a
    // released handle would be.
    auto stale = std::make_unique<BareAdapter>();
    HUX_ADAPTER_HANDLE released = stale->handle();
    for (auto& entry : Global_HuxAdapters)
        if (entry == released)
            entry = nullptr;
    for (const Row* row : AllRows()) {
        SCOPED_TRACE(row->name);
        auto adapter = Prepare(*row, true);
        if (row->setup != nullptr)
            row->setup(released);
        row->slot.install(released->NdiFunctions);
        EXPECT_EQ(row->call(nullptr), row->invalid);
        EXPECT_EQ(row->call(released), row->invalid);
        EXPECT_EQ(Recorded().calls, 0);
    }
    for (auto& entry : Global_HuxAdapters)
        if (entry == nullptr) {
            entry = released;
            break;
        }
}

TEST_F(CatalogueTest, EmptySlotGetsItsAnswer) {
    for (const Row* row : AllRows()) {
        SCOPED_TRACE(row->name);
        auto adapter = Prepare(*row, false);
        EXPECT_EQ(row->call(adapter->handle()), row->empty);
    }
}

TEST_F(CatalogueTest, BadArgumentsAreRefusedBeforeTheSlot) {
    for (const Row* row : AllRows()) {
        SCOPED_TRACE(row->name);
        for (size_t i = 0; i < row->bad.size(); ++i) {
            SCOPED_TRACE(i);
            auto adapter = Prepare(*row, true);
            EXPECT_EQ(row->bad[i].call(adapter->handle()), row->bad[i].expected);
            EXPECT_EQ(Recorded().calls, 0);
        }
    }
}

TEST_F(CatalogueTest, SlotIsReachedWithTheArgumentsUnchanged) {
    for (const Row* row : AllRows()) {
        SCOPED_TRACE(row->name);
        auto adapter = Prepare(*row, true);
        const uint64_t answer = row->call(adapter->handle());
        EXPECT_EQ(Recorded().calls, 1);
        std::vector<uint64_t> expected = row->expected(adapter->handle());
        EXPECT_EQ(Recorded().args, expected);
        if (row->reached != catalogue::kSentinelAnswer) {
            EXPECT_EQ(answer, row->reached);
        } else {
            // The slot's answer comes back unchanged; a BOOLEAN slot's in
            // its 8 bits.
            EXPECT_TRUE(answer == 0x5EC0DE01u || answer == 0x5A || answer == 0x4242 || answer == 0x77 ||
                        answer == 0x5EC0)
                << std::hex << answer;
        }
    }
}

TEST_F(CatalogueTest, RowsNameDistinctSlotsWhereTheyShould) {
    // Calls sharing a slot are the current-queue forms, the manageability
    // pair and the shared flash image pair; every other row owns its slot.
    std::map<size_t, std::vector<std::string>> by_slot;
    for (const Row* row : AllRows())
        by_slot[row->slot.index].push_back(row->name);
    for (const auto& [slot, names] : by_slot) {
        EXPECT_LT(slot, HUX_NDI_FUNCTION_COUNT);
        EXPECT_LE(names.size(), 2u) << names.front();
    }
}

} // namespace
} // namespace hux_test
