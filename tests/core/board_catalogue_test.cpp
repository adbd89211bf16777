// The catalogue of public calls walked over the two boards the programs
// open, the Quarrin board (module 0, MAC type 65) and the Dunmarrow Flat
// board (module 3, MAC type 0x30002), both with the programs' init flags:
// no call may reach an empty slot that the modules' fills give a routine of
// the core. With HUX_CATALOGUE_REPORT set in the environment the test also
// prints, per board, the calls whose slots are still empty.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <set>

#include "catalogue_harness.h"
#include "tests/module0/ombrel_fixture.h"

namespace hux_test {
namespace {

using catalogue::DispatchRows;
using catalogue::HandWrittenRows;
using catalogue::Row;

const void* SlotOf(const HUX_NDI_FUNCTION_TABLE& table, size_t slot) {
    const void* value = nullptr;
    std::memcpy(&value, reinterpret_cast<const char*>(&table) + slot * sizeof(void*), sizeof(value));
    return value;
}

// The slots the fills give a core routine, for each board as it is opened.
const std::set<size_t> kQuarrinCoreSlots = {21, 22, 63, 120, 121, 122, 127, 128, 129, 131, 134, 143, 154, 209, 213};
const std::set<size_t> kDunmarrowCoreSlots = {21,  22,  63,  120, 121, 122, 127, 128, 129,
                                              130, 131, 134, 135, 136, 143, 146, 147, 154};

class BoardCatalogueTest : public GigabitMachineTest {
  protected:
    void Walk(const char* board, HUX_ADAPTER_HANDLE handle, const std::set<size_t>& core) {
        SCOPED_TRACE(board);
        const HUX_NDI_FUNCTION_TABLE& table = handle->NdiFunctions;
        std::set<size_t> reached;
        std::map<size_t, std::vector<std::pair<std::string, uint64_t>>> empty;
        auto visit = [&](const Row& row) {
            const size_t slot = row.slot.index;
            if (core.count(slot) != 0) {
                reached.insert(slot);
                EXPECT_NE(SlotOf(table, slot), nullptr) << row.name << " reaches empty slot " << slot;
            }
            if (SlotOf(table, slot) == nullptr)
                empty[slot].emplace_back(row.name, row.empty);
        };
        for (const Row& row : DispatchRows())
            visit(row);
        for (const Row& row : HandWrittenRows())
            visit(row);
        // The slots that no public call reaches on its own (slot 154, the
        // flash status register, serves the unprotect step) are filled too.
        for (size_t slot : core)
            EXPECT_NE(SlotOf(table, slot), nullptr) << "slot " << slot;
        EXPECT_GE(reached.size(), core.size() - 1);
        if (std::getenv("HUX_CATALOGUE_REPORT") != nullptr)
            for (const auto& [slot, names] : empty)
                for (const auto& [name, answer] : names)
                    std::printf("%s slot %zu %s 0x%llX\n", board, slot, name.c_str(),
                                static_cast<unsigned long long>(answer));
    }
};

TEST_F(BoardCatalogueTest, NoCallReachesAnEmptySlotTheFillsGiveTheCore) {
    std::string error;
    ASSERT_NE(machine->add_board({{"kind", "quarrin"}, {"name", "quarrin"}, {"bus", 2}}, error), nullptr) << error;
    ASSERT_NE(machine->add_board({{"kind", "dunmarrow"}, {"name", "dunmarrow"}, {"bus", 4}}, error), nullptr) << error;
    StartWithDriver();
    HUX_ADAPTER_HANDLE quarrin = OpenOrFail(2);
    HUX_ADAPTER_HANDLE dunmarrow = OpenOrFail(4);
    ASSERT_NE(quarrin, nullptr);
    ASSERT_NE(dunmarrow, nullptr);
    ASSERT_EQ(quarrin->HuxMacType, 65u);
    ASSERT_EQ(dunmarrow->HuxMacType, 0x30002u);
    Walk("quarrin", quarrin, kQuarrinCoreSlots);
    Walk("dunmarrow", dunmarrow, kDunmarrowCoreSlots);
    // The transmit resources reach the descriptor count. Both families' ring
    // code fills its slot; opened with the programs' flags no queue has a
    // ring, so each answers "resource unavailable".
    UINT32 count = 0;
    EXPECT_EQ(HuxGetTransmitResourceCountOnQueue(quarrin, 0, &count), 0xC86A2014u);
    EXPECT_EQ(HuxGetTransmitResourceCountOnQueue(dunmarrow, 0, &count), 0xC86A2014u);
}

} // namespace
} // namespace hux_test
