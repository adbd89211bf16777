// The gigabit family's register tests on the board models: the reset-value
// matrix and the PHY register test on the Quarrin board, the older types'
// pattern matrix on a hallobrin board, and the chipset type that only reads
// its control register.
#include "family_fixture.h"

#include "diag/engines/brevengines.h"
#include "machines/machine_chipset.h"
#include "machines/machine_gigabit.h"
#include "machines/machine_legacy_gigabit.h"
#include "module0/diag/ombrel_d_registers.h"

namespace {

using family_gigabit::FamilyTest;

constexpr UINT32 kRegisterTestFailed = 0xC86B8001u;
constexpr UINT32 kPhyWriteFailed = 0xC86B8013u;

class QuarrinRegisters : public FamilyTest {
  protected:
    BREV_ADAPTER_NODE* OpenQuarrin() {
        board = static_cast<sim::GigabitServerBoard*>(Add({{"kind", "quarrin"}, {"functions", 1}}));
        return Open();
    }
    sim::GigabitBoard& Model() { return *board->registers[0]; }
    sim::GigabitServerBoard* board = nullptr;
};

TEST_F(QuarrinRegisters, TheResetValueMatrixAndThePhyTestPass) {
    BREV_ADAPTER_NODE* node = OpenQuarrin();
    ASSERT_NE(node, nullptr);
    ASSERT_EQ(MacType(node), 65u);
    EXPECT_EQ(node->DiagFunctions.BrevFuncTestAdapterRegisters, _BrevIYeskarnTestAdapterRegisters);
    const uint64_t resets = Model().counters().mac_resets;
    UINT32 out = 0x12345678;
    EXPECT_EQ(BrevTestAdapterRegisters(node, &out, &stop), 0u);
    // The reset-value test leaves its out value alone.
    EXPECT_EQ(out, 0x12345678u);
    // The register set reset, then the full adapter reset of the PHY test.
    EXPECT_GE(Model().counters().mac_resets, resets + 2);
    // The PHY's advertisement register is left at the value the test puts
    // back after its write.
    ASSERT_NE(Model().data_path().link_phy(), nullptr);
    EXPECT_EQ(Model().data_path().link_phy()->get(0, 4), 0x01E0u);
}

TEST_F(QuarrinRegisters, TheMatrixRowsOfEachType) {
    BREV_ADAPTER_NODE* node = OpenQuarrin();
    ASSERT_NE(node, nullptr);
    struct Case {
        UINT32 mac_type;
        UINT32 eecd_expected;
        UINT32 ctrl_ext_mask;
        bool rows_2_3_11_done;
    };
    for (const Case c : {Case{60, 0x10, 0xE923B03F, false}, Case{65, 0x80010, 0xE823B03F, false},
                         Case{67, 0x80010, 0xE823B03F, false}, Case{69, 0x10, 0xE823B03F, true}}) {
        SCOPED_TRACE(c.mac_type);
        BREV_REGISTER_TEST_ROW rows[12];
        _BrevOmbrelBuildResetValueMatrix(node, c.mac_type, rows);
        EXPECT_EQ(rows[0].Offset, 0u);
        EXPECT_EQ(rows[8].Expected, 0x81008100u);
        EXPECT_EQ(rows[1].Mask, c.ctrl_ext_mask);
        EXPECT_EQ(rows[2].Expected, c.eecd_expected);
        EXPECT_EQ(rows[2].RowResult != 0, c.rows_2_3_11_done);
        EXPECT_EQ(rows[3].RowResult != 0, c.rows_2_3_11_done);
        EXPECT_EQ(rows[11].RowResult != 0, c.rows_2_3_11_done || c.mac_type == 67);
        for (const BREV_REGISTER_TEST_ROW& row : rows) {
            EXPECT_EQ(row.WriteFirst, 0u);
            EXPECT_EQ(row.Expected & ~row.Mask, 0u) << row.Offset;
        }
    }
}

TEST_F(QuarrinRegisters, AWrongVlanEthertypeAfterResetFails) {
    BREV_ADAPTER_NODE* node = OpenQuarrin();
    ASSERT_NE(node, nullptr);
    Model().faults().wrong_reset_offset = 0x0038;
    Model().faults().wrong_reset_value = 0xC86B8001u;
    UINT32 out = 0;
    EXPECT_EQ(BrevTestAdapterRegisters(node, &out, &stop), kRegisterTestFailed);
}

TEST_F(QuarrinRegisters, APhyAdvertisementThatIgnoresWritesFailsThreeTimes) {
    BREV_ADAPTER_NODE* node = OpenQuarrin();
    ASSERT_NE(node, nullptr);
    Model().faults().phy_advertisement_stuck = true;
    const uint64_t resets = Model().counters().mac_resets;
    EXPECT_EQ(_BrevOmbrelTestPhyRegisters(node), kPhyWriteFailed);
    // One full adapter reset per attempt.
    EXPECT_GE(Model().counters().mac_resets, resets + 3);
}

// The yeskarn (MAC type 60) and zelmoran (62) generations' EECD keeps bit
// 19 clear after a reset with a flash fitted, which their reset-value
// matrix expects; only types 65 and 67 expect it set.
class GenerationRegisters : public FamilyTest, public ::testing::WithParamInterface<std::pair<const char*, UINT32>> {};

TEST_P(GenerationRegisters, TheResetValueMatrixPassesWithAFlashFitted) {
    auto* board = static_cast<sim::GigabitServerBoard*>(
        Add({{"kind", "gigabit"}, {"functions", 1}, {"device_id", GetParam().first}}));
    BREV_ADAPTER_NODE* node = Open();
    ASSERT_NE(node, nullptr);
    ASSERT_EQ(MacType(node), GetParam().second);
    ASSERT_NE(board->flash, nullptr);
    UINT32 out = 0;
    EXPECT_EQ(BrevTestAdapterRegisters(node, &out, &stop), 0u);
    EXPECT_EQ(board->registers[0]->registers().get(0x0010) & 0x00080000u, 0u);
}

INSTANTIATE_TEST_SUITE_P(YeskarnAndZelmoran, GenerationRegisters,
                         ::testing::Values(std::pair<const char*, UINT32>{"10A7", 60},
                                           std::pair<const char*, UINT32>{"10C9", 62}));

class OlderRegisters : public FamilyTest {};

TEST_F(OlderRegisters, TheHallobrinMatrixPassesAndAStuckBitStopsThere) {
    auto* card = static_cast<sim::LegacyGigabitCard*>(Add({{"kind", "legacy-gigabit"}, {"device_id", "1004"}}));
    BREV_ADAPTER_NODE* node = Open();
    ASSERT_NE(node, nullptr);
    ASSERT_EQ(MacType(node), 3u);
    sim::LegacyGigabitBoard& model = *card->registers.front();
    EXPECT_EQ(node->DiagFunctions.BrevFuncTestAdapterRegisters, _BrevOmbrelTestAdapterRegisters);

    UINT32 out = 0;
    // A copper board of MAC type 3 passes without the PHY test.
    EXPECT_EQ(BrevTestAdapterRegisters(node, &out, &stop), 0u);
    EXPECT_EQ(out, 0xFFFFFFFFu);

    model.faults().stuck_offset = 0x3818;
    model.faults().stuck_bits = 0x0100;
    const uint64_t resets = model.counters().resets;
    const uint64_t last_row_writes = model.registers().writes_to(0x3820);
    EXPECT_EQ(BrevTestAdapterRegisters(node, &out, &stop), kRegisterTestFailed);
    EXPECT_EQ(out, 0x3818u);
    // The adapter is reset to clear the bad values.
    EXPECT_GT(model.counters().resets, resets);
    // The row after the failing one was not written.
    EXPECT_EQ(model.registers().writes_to(0x3820), last_row_writes);
}

TEST_F(OlderRegisters, TheChipsetType53OnlyReadsItsControlRegister) {
    auto* chipset = static_cast<sim::ChipsetMachineBoard*>(Add({{"kind", "chipset"}}));
    BREV_ADAPTER_NODE* node = Open();
    ASSERT_NE(node, nullptr);
    ASSERT_EQ(MacType(node), 53u);
    const uint64_t writes = chipset->registers->registers().writes_to(0x2800);
    UINT32 out = 0;
    EXPECT_EQ(BrevTestAdapterRegisters(node, &out, &stop), 0u);
    EXPECT_EQ(out, 0xFFFFFFFFu);
    EXPECT_EQ(chipset->registers->registers().writes_to(0x2800), writes);
}

TEST(RegisterMatrices, EveryRowOfTheThreeMatrices) {
    struct Matrix {
        const BREV_OMBREL_PATTERN_ROW* rows;
        size_t count;
        UINT32 first;
        UINT32 last;
    };
    const Matrix matrices[] = {{Global_igorvinthRegTestMatrix, 25, 0x0038, 0x3820},
                               {Global_ihallobrinRegTestMatrix, 19, 0x0038, 0x3820},
                               {Global_DalvoskRegTestMatrix, 17, 0x2820, 0x3820}};
    for (const Matrix& m : matrices) {
        EXPECT_EQ(m.rows[0].Offset, m.first);
        EXPECT_EQ(m.rows[m.count - 1].Offset, m.last);
        for (size_t i = 0; i < m.count; ++i) {
            SCOPED_TRACE(m.rows[i].Offset);
            EXPECT_NE(m.rows[i].PatternMask & m.rows[i].WriteMask, 0u);
            EXPECT_GE(m.rows[i].Count, 1u);
            EXPECT_EQ(m.rows[i].Offset % 4, 0u);
        }
    }
    // The multicast table block of each.
    EXPECT_EQ(Global_igorvinthRegTestMatrix[11].Count, 128u);
    EXPECT_EQ(Global_ihallobrinRegTestMatrix[7].Count, 128u);
    EXPECT_EQ(Global_DalvoskRegTestMatrix[6].Count, 32u);
}

} // namespace
