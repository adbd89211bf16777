// Register matrices over the Quarrin board's MAC registers, PHY matrices
// and the external-PHY cable check over PHYs addressed by device and
// register.
#include <algorithm>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "core/device_i.h"
#include "diag/engines/brevengines.h"
#include "models/parts/external_phy.h"
#include "quarrin_fixture.h"
#include "tests/support/driver_log.h"
#include "tests/support/sim_fixture.h"
#include "tests/support/test_module.h"

namespace {

// Runs register matrices, which are rows of offset, mask and expected value, some written before
// they are read, and then inspects the pass marks and read values left in the rows. The MAC tests
// use a simulated board, whose registers can also be read directly, past the library. The PHY
// tests attach a scripted PHY that logs reads and writes, so they can count polls and see values
// put back. Rows carry results as well as inputs, so the tests give them recognisable starting
// values.
constexpr UINT32 kRal0 = 0x5400;
constexpr UINT32 kMngCfg = 0x1010;

BREV_REGISTER_TEST_ROW Row(UINT32 offset, UINT32 mask, UINT32 expected, UINT8 write_first = 0, UINT32 write_mask = 0,
                           UINT32 write_value = 0) {
    BREV_REGISTER_TEST_ROW row{};
    row.Offset = offset;
    row.Mask = mask;
    row.Expected = expected;
    // A start value that shows whether the walk read the row at all. RowResult stays 0, not
    // passed, from the value initialisation.
    row.ValueRead = 0xEEEEEEEE;
    row.WriteMask = write_mask;
    row.WriteValue = write_value;
    row.WriteFirst = write_first;
    return row;
}

class RegisterMatrixTest : public engines_test::QuarrinNodeTest {};

TEST_F(RegisterMatrixTest, AMatrixThatPassesAndOneFailingRowAmongOthers) {
    BREV_ADAPTER_NODE* node = OpenQuarrin();
    ASSERT_NE(node, nullptr);
    HUX_ADAPTER_HANDLE handle = node->AdapterHandle;
    UINT32 mng = 0;
    ASSERT_EQ(HuxReadMacRegister32(handle, kMngCfg, &mng), 0u);
    // Rows are handled one after another: the first and last share a register, and each sees its
    // own write. The first writes 0xFF00 & 0x0F00 = 0x0F00 and reads that back.
    std::vector<BREV_REGISTER_TEST_ROW> rows = {
        // Write value 0: the mask is written, within the write mask.
        Row(kRal0, 0xFF00, 0x0F00, 1, 0x0F00, 0),
        Row(kMngCfg, 0xFFFFFFFF, mng),
        Row(kRal0, 0xFFFFFFFF, 0xA5A5A5A5, 1, 0xFFFFFFFF, 0xA5A5A5A5),
    };
    UINT32 stop = 0;
    EXPECT_EQ(BrevTestAdapterRegistersWithMatrix(node, rows.data(), 3, &stop), 0u);
    for (const auto& row : rows)
        EXPECT_EQ(row.RowResult, 1u);
    EXPECT_EQ(rows[0].ValueRead, 0x00000F00u);
    EXPECT_EQ(rows[2].ValueRead, 0xA5A5A5A5u);

    HuxEnableDebugPrint(0x900000);
    // These rows write nothing and depend on the 0xA5A5A5A5 the first walk left in the register.
    // The full-mask row fails against 0x12345678, while the last compares 0xA5A5A5A5 & 0xFFFF =
    // 0xA5A5 and passes, so one failure decides the status without ending the walk.
    rows = {
        Row(kRal0, 0xFFFFFFFF, 0x12345678),
        Row(kMngCfg, 0xFFFFFFFF, mng),
        Row(kRal0, 0x0000FFFF, 0xA5A5),
    };
    EXPECT_EQ(BrevTestAdapterRegistersWithMatrix(node, rows.data(), 3, nullptr), 0xC86B8001u);
    EXPECT_EQ(rows[0].RowResult, 0u);
    EXPECT_EQ(rows[0].ValueRead, 0xA5A5A5A5u);
    EXPECT_EQ(rows[1].RowResult, 1u);
    EXPECT_EQ(rows[2].RowResult, 1u);
    const auto lines = hux_test::DriverLogMessages(host);
    EXPECT_NE(std::find(lines.begin(), lines.end(),
                        "Offset 0x00005400 not expected value. Expected/Masked = 0x12345678/0xa5a5a5a5, Register = "
                        "0xa5a5a5a5"),
              lines.end());
}

TEST_F(RegisterMatrixTest, PassedRowsAreNotReadAgainAndAStopOrNoRowsTouchesNothing) {
    BREV_ADAPTER_NODE* node = OpenQuarrin();
    ASSERT_NE(node, nullptr);
    // A row that already passed keeps its result; its test write still
    // happens.
    BREV_REGISTER_TEST_ROW rows[] = {Row(kRal0, 0xFFFFFFFF, 0xDEADBEEF, 1, 0xFFFFFFFF, 0x11223344)};
    rows[0].RowResult = 1;
    EXPECT_EQ(BrevTestAdapterRegistersWithMatrix(node, rows, 1, nullptr), 0u);
    EXPECT_EQ(rows[0].ValueRead, 0xEEEEEEEEu);
    EXPECT_EQ(board->registers[0]->registers().get(kRal0), 0x11223344u);

    // A stop word set beforehand gives status 0, like a pass, so the status alone does not tell a
    // caller that the rows were judged.
    UINT32 stop = 1;
    BREV_REGISTER_TEST_ROW stopped[] = {Row(kRal0, 0xFFFFFFFF, 0, 1, 0xFFFFFFFF, 0x55555555)};
    EXPECT_EQ(BrevTestAdapterRegistersWithMatrix(node, stopped, 1, &stop), 0u);
    EXPECT_EQ(BrevTestAdapterRegistersWithMatrix(node, stopped, 0, nullptr), 0u);
    EXPECT_EQ(board->registers[0]->registers().get(kRal0), 0x11223344u);
    EXPECT_EQ(stopped[0].ValueRead, 0xEEEEEEEEu);
    EXPECT_EQ(BrevTestAdapterRegistersWithMatrix(nullptr, rows, 1, nullptr), HUX_INVALID_PARAMETER);
    EXPECT_EQ(BrevTestAdapterRegistersWithMatrix(node, nullptr, 1, nullptr), HUX_INVALID_PARAMETER);
}

// ---- PHY matrices and the cable check ------------------------------------------------------------

// A PHY whose registers hold what was written; device 30 register 0xC470
// runs a cable diagnostic when bit 4 is written: the bit reads set for a
// number of polls, then clear (never, when told so).
class CablePhy : public sim::ExternalPhy {
  public:
    // Each read is counted, polls included. With polls at 3 the diagnostic register answers 0x0010
    // three times while polls_left goes 3, 2, 1, 0, and the fourth read clears running and returns
    // 0.
    uint16_t read(uint8_t device, uint16_t reg) override {
        ++reads[{device, reg}];
        if (device == 30 && reg == 0xC470 && running) {
            if (!never_done && polls_left == 0) {
                running = false;
                return 0;
            }
            // polls_left is unsigned, and never_done keeps the reads coming after it reaches 0, so
            // it must not be decremented further.
            if (polls_left != 0)
                --polls_left;
            return 0x0010;
        }
        const auto found = regs.find({device, reg});
        return found != regs.end() ? found->second : 0;
    }
    // The write that starts a diagnostic is logged but not stored, so it cannot be read back as a
    // stale busy bit. Each start reloads polls_left, so a second check polls afresh.
    void write(uint8_t device, uint16_t reg, uint16_t value) override {
        writes.push_back({device, reg, value});
        if (device == 30 && reg == 0xC470 && (value & 0x10) != 0) {
            running = true;
            polls_left = polls;
            return;
        }
        regs[{device, reg}] = value;
    }
    struct Write {
        uint8_t device;
        uint16_t reg;
        uint16_t value;
    };
    std::map<std::pair<uint8_t, uint16_t>, uint16_t> regs;
    std::map<std::pair<uint8_t, uint16_t>, unsigned> reads;
    std::vector<Write> writes;
    unsigned polls = 3;
    unsigned polls_left = 0;
    bool running = false;
    bool never_done = false;
};

class PhyMatrixTest : public hux_test::StartedLibraryTest {
  protected:
    void SetUp() override {
        StartedLibraryTest::SetUp();
        module = std::make_unique<hux_test::TestModule>(host);
        bus = std::make_shared<sim::ExternalPhyBus>();
        phy = std::make_shared<CablePhy>();
        bus->attach_mdio(1, phy);
        module->AddPhyBus(bus, 1);
        node = std::make_unique<BREV_ADAPTER_NODE>();
        node->AdapterHandle = module->handle();
    }
    void TearDown() override {
        node.reset();
        module.reset();
        StartedLibraryTest::TearDown();
    }

    std::unique_ptr<hux_test::TestModule> module;
    std::shared_ptr<sim::ExternalPhyBus> bus;
    std::shared_ptr<CablePhy> phy;
    std::unique_ptr<BREV_ADAPTER_NODE> node;
};

// A row's offset holds the device in its upper half and the register in its lower: 0x00010010 is
// device 1, register 0x10. The first row writes 0x5A5A & 0xFF00 = 0x5A00 and is judged on reading
// that back, but ValueRead keeps the initial 0x1234. The other rows see 0x00F0, which fails
// against 0x00F1 and passes under mask 0x00F0.
TEST_F(PhyMatrixTest, TheWalkRestoresInitialValuesAndJudgesTheMaskedBits) {
    phy->regs[{1, 0x10}] = 0x1234;
    phy->regs[{7, 0x20}] = 0x00F0;
    BREV_REGISTER_TEST_ROW rows[] = {
        // Writes the mask's low half within the write mask, reads it back,
        // puts the initial value back.
        Row(0x00010010, 0xFF00, 0x5A00, 1, 0x5A5A),
        Row(0x00070020, 0x00FF, 0x00F1),
        Row(0x00070020, 0x00F0, 0x00F0),
    };
    EXPECT_EQ(_BrevGenericTestPhyRegistersWithMatrix(node.get(), rows, 3, nullptr), 0xC86B8001u);
    EXPECT_EQ(rows[0].RowResult, 1u);
    EXPECT_EQ(rows[0].ValueRead, 0x1234u);
    EXPECT_EQ((phy->regs[{1, 0x10}]), 0x1234u);
    ASSERT_EQ(phy->writes.size(), 2u);
    EXPECT_EQ(phy->writes[0].value, 0x5A00u);
    EXPECT_EQ(phy->writes[1].value, 0x1234u);
    // A mismatch does not stop the walk.
    EXPECT_EQ(rows[1].RowResult, 0u);
    EXPECT_EQ(rows[2].RowResult, 1u);
}

TEST_F(PhyMatrixTest, AFailedReadEndsTheWalkAtOnce) {
    BREV_REGISTER_TEST_ROW rows[] = {
        Row(0x00010010, 0xFFFF, 0, 1, 0xFFFF),
        Row(0x00010011, 0xFFFF, 0),
    };
    // A mark to show the row was not reached: register 0x11 reads 0 as expected, so going on would
    // have turned it into 1.
    rows[1].RowResult = 0xEE;
    // The first paged read, the initial value, fails: nothing is written.
    module->phy_register_failures = 1;
    EXPECT_EQ(_BrevGenericTestPhyRegistersWithMatrix(node.get(), rows, 2, nullptr), 0xC86B8001u);
    EXPECT_EQ(rows[0].RowResult, 0u);
    EXPECT_EQ(rows[1].RowResult, 0xEEu);
    EXPECT_TRUE(phy->writes.empty());
}

TEST_F(PhyMatrixTest, TheCableCheckFinishesAfterItsPolls) {
    phy->regs[{30, 0xC801}] = 0x1200; // pair A
    phy->regs[{30, 0xC803}] = 0x3400; // pair B
    phy->regs[{30, 0xC805}] = 0x5600; // pair C
    phy->regs[{30, 0xC807}] = 0x7800; // pair D
    UINT32 d0 = 9, d1 = 9, d2 = 9, d3 = 9;
    UINT8 good = 9;
    EXPECT_EQ(_BrevAquantiaPerformTdrCheck(node.get(), &d0, &d1, &d2, &d3, &good), 1u);
    // The pairs come out in reverse, A in d3 down to D in d0, each as its register's high byte:
    // 0x1200 gives 0x12.
    EXPECT_EQ(d3, 0x12u);
    EXPECT_EQ(d2, 0x34u);
    EXPECT_EQ(d1, 0x56u);
    EXPECT_EQ(d0, 0x78u);
    EXPECT_EQ(good, 1u);
    EXPECT_EQ((phy->reads[{30, 0xC470}]), 4u);
    // A bad-cable bit in the status register.
    phy->regs[{30, 0xC800}] = 0x0100;
    // The return value says that the check finished, not that the cable is good, so it stays 1
    // here.
    EXPECT_EQ(_BrevAquantiaPerformTdrCheck(node.get(), &d0, &d1, &d2, &d3, &good), 1u);
    EXPECT_EQ(good, 0u);
}

TEST_F(PhyMatrixTest, ACableCheckThatNeverFinishesGivesUpAfterTwentySeconds) {
    phy->regs[{30, 0xC801}] = 0x1200;
    phy->never_done = true;
    UINT32 d0 = 9, d1 = 9, d2 = 9, d3 = 9;
    UINT8 good = 9;
    const uint64_t start = host.now_ns();
    EXPECT_EQ(_BrevAquantiaPerformTdrCheck(node.get(), &d0, &d1, &d2, &d3, &good), 0u);
    const uint64_t elapsed_ms = (host.now_ns() - start) / 1000000;
    // 200 polls in 20 seconds of the host's clock come to about 100 ms each; the upper bound
    // leaves room for two more such waits.
    EXPECT_EQ((phy->reads[{30, 0xC470}]), 200u);
    EXPECT_GE(elapsed_ms, 20000u);
    EXPECT_LT(elapsed_ms, 20200u);
    EXPECT_EQ(d0 + d1 + d2 + d3, 0u);
    EXPECT_EQ(good, 0u);
}

} // namespace
