// Register scripts read from files in the simulated host's tree: the
// parser's forms and errors, scripts run over the Quarrin board's
// registers, EEPROM and configuration space, and on a board of every family
// a compare whose location cannot be read.
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "core/device_i.h"
#include "diag/engines/brevengines.h"
#include "machines/board_families.h"
#include "machines/machine.h"
#include "quarrin_fixture.h"
#include "tests/support/family_node.h"
#include "tests/support/sim_fixture.h"

namespace {

// A flat copy of one parsed step without its Next pointer, so that a whole list can be compared
// with == against a table. The order of the fields is the order of the numbers in the tables'
// braces: {3, 1, 0x100, 0xFFFFFFFF, kAll, 1} is operation 3 on memory type 1, with the line number
// last.
struct Step {
    UINT32 operation;
    UINT32 memory;
    UINT32 offset;
    UINT32 value;
    UINT32 mask;
    UINT32 line;
    bool operator==(const Step&) const = default;
};

// Follows the Next pointers from the node's RegisterScript and keeps the order of the file. A null
// head gives an empty vector, which is what the cases without steps compare against.
std::vector<Step> Steps(const BREV_ADAPTER_NODE& node) {
    std::vector<Step> steps;
    for (const BREV_SCRIPT_STEP* s = node.RegisterScript; s != nullptr; s = s->Next)
        steps.push_back(Step{s->Operation, s->MemoryType, s->Offset, s->Value, s->Mask, s->LineNumber});
    return steps;
}

class ScriptParseTest : public hux_test::SimHostTest {
  protected:
    // The steps hang on the node, so they are freed here, once per test, before the host fixture
    // goes down. Parses inside one test do not free them by hand.
    void TearDown() override {
        (void)_BrevFreeRegisterScriptStructure(&node);
        SimHostTest::TearDown();
    }
    // Value-initialised, so the first parse and a teardown without any parse both start from an
    // empty list.
    BREV_ADAPTER_NODE node{};
};

// The answer and the steps are checked apart, because a parse that fails can still leave steps
// behind: the steps read before the bad line stay on the node.
struct ParseCase {
    const char* name;
    std::string text;
    HUX_STATUS answer;
    UINT32 line; // the failing line (0: untouched)
    std::vector<Step> steps;
};

// The table fixes the step encoding: read is 1, compare 2, write 3 and delay 4, and the memory
// types run from csr 1 to msix 7. Offsets, values and masks are hexadecimal without a prefix,
// while a delay is decimal and sits in the value field with memory type 1 and offset 0. A line
// without a mask gets all 32 bits.
TEST_F(ScriptParseTest, TheFormsAndErrorsOfAScriptFile) {
    constexpr UINT32 kAll = 0xFFFFFFFF;
    // Stands where the word "mask" would be, or where the command would be. If such a word were
    // cut into several fields, the final f would no longer be the sixth field and the mask would
    // not come out as 0xF.
    const std::string long_word(200, 'x');
    const std::vector<ParseCase> cases = {
        {"comments and empty lines", "# a script\n\n\r\n   indented\n#end\n", 0, 0, {}},
        {"four fields, no mask", "write csr 100 ffffffff\n", 0, 0, {{3, 1, 0x100, 0xFFFFFFFF, kAll, 1}}},
        {"six fields, a mask", "compare phy 10002 1234 mask ff\n", 0, 0, {{2, 2, 0x10002, 0x1234, 0xFF, 1}}},
        {"a delay in decimal", "delay 250\n", 0, 0, {{4, 1, 0, 250, kAll, 1}}},
        {"a hexadecimal delay stops at its x", "delay 0x10\n", 0, 0, {{4, 1, 0, 0, kAll, 1}}},
        {"every memory type",
         "read csr 0 0\nread phy 0 0\nread fifo 0 0\nread eeprom 0 0\nread flash 0 0\nread pci 0 0\nread msix 0 0\n",
         0,
         0,
         {{1, 1, 0, 0, kAll, 1},
          {1, 2, 0, 0, kAll, 2},
          {1, 3, 0, 0, kAll, 3},
          {1, 4, 0, 0, kAll, 4},
          {1, 5, 0, 0, kAll, 5},
          {1, 6, 0, 0, kAll, 6},
          {1, 7, 0, 0, kAll, 7}}},
        {"an unknown first command", "# head\nfrobnicate csr 0 0\nread csr 8 0\n", 0xC86B8016u, 2, {}},
        {"an unknown command takes the last one",
         "read csr 8 0\nfrobnicate csr 10 0\n",
         0,
         0,
         {{1, 1, 8, 0, kAll, 1}, {1, 1, 0x10, 0, kAll, 2}}},
        {"an unknown first memory type", "read dram 0 0\n", 0xC86B8016u, 1, {}},
        {"an unknown memory type takes the last one",
         "write eeprom 2 1\nwrite dram 3 4\n",
         0,
         0,
         {{3, 4, 2, 1, kAll, 1}, {3, 4, 3, 4, kAll, 2}}},
        {"three fields", "read csr 8 0\nread csr 10\n", 0xC86B8016u, 2, {{1, 1, 8, 0, kAll, 1}}},
        {"one field", "read\n", 0xC86B8016u, 1, {}},
        {"two words that are not a delay", "wait 10\n", 0xC86B8016u, 1, {}},
        {"a long fifth word is one field", "compare csr 8 5 " + long_word + " f\n", 0, 0, {{2, 1, 8, 5, 0xF, 1}}},
        {"a long command word is one field", long_word + " csr 0 0\n", 0xC86B8016u, 1, {}},
        {"the last line without its end",
         "read csr 4 0\nwrite csr 4 1",
         0,
         0,
         {{1, 1, 4, 0, kAll, 1}, {3, 1, 4, 1, kAll, 2}}},
    };
    // All cases share one node and one path, and nothing is freed between them. The steps of one
    // case, and the last command or memory type it used, must therefore not carry over into the
    // next parse.
    for (const ParseCase& c : cases) {
        SCOPED_TRACE(c.name);
        host.add_file("/tmp/test.script", c.text);
        // Set to 0 for each case, so that a 0 afterwards means the parser left the output alone.
        UINT32 line = 0;
        EXPECT_EQ(BrevParseScriptFile(&node, "/tmp/test.script", &line), c.answer);
        EXPECT_EQ(line, c.line);
        EXPECT_EQ(Steps(node), c.steps);
    }
}

TEST_F(ScriptParseTest, AMissingFileAndMissingArguments) {
    UINT32 line = 0;
    EXPECT_EQ(BrevParseScriptFile(&node, "/tmp/none.script", &line), 0xC86B8016u);
    // The file does not exist here either, yet the answer is 0 and not the missing-file error: a
    // null node or a null path is answered first.
    EXPECT_EQ(BrevParseScriptFile(nullptr, "/tmp/none.script", &line), 0u);
    EXPECT_EQ(BrevParseScriptFile(&node, nullptr, &line), 0u);
    // A parse replaces the steps that were there.
    host.add_file("/tmp/a.script", "read csr 1 0\nread csr 2 0\n");
    host.add_file("/tmp/b.script", "read csr 3 0\n");
    EXPECT_EQ(BrevParseScriptFile(&node, "/tmp/a.script", &line), 0u);
    EXPECT_EQ(BrevParseScriptFile(&node, "/tmp/b.script", &line), 0u);
    // The first file has two steps and the second has one. Had the second parse appended, there
    // would be three.
    ASSERT_EQ(Steps(node).size(), 1u);
    EXPECT_EQ(Steps(node)[0].offset, 3u);
    // The runner differs from the parser here: null arguments are an error to it, while the parser
    // answers 0.
    EXPECT_EQ(BrevTestRegistersFromScriptStructure(nullptr, nullptr, nullptr, nullptr), HUX_INVALID_PARAMETER);
}

TEST(ScriptBits, SettingAndComparingUnderAMask) {
    // Bits outside the mask keep the old value and bits inside take the new one: the high byte
    // stays 0xAA and the low byte becomes 0x55.
    EXPECT_EQ(_BrevSetBitsWithMask(0xAAAA, 0x5555, 0x00FF, 16), 0xAA55u);
    // Bits from the width up are 0.
    EXPECT_EQ(_BrevSetBitsWithMask(0xFFFFFFFF, 0, 0x0F, 8), 0xF0u);
    // The two values differ only in the high byte, which the mask leaves out. In the next line
    // they differ in bit 0, which the mask covers.
    EXPECT_TRUE(_BrevCompareBitsWithMask(0x1234, 0xFF34, 0x00FF, 16));
    EXPECT_FALSE(_BrevCompareBitsWithMask(0x1234, 0x1235, 0x00FF, 16));
    // A width of 0 leaves no bits to compare, so 1 and 2 count as equal. In the line below, a
    // width of 8 cuts off bit 8, the only one that differs, although the mask covers it.
    EXPECT_TRUE(_BrevCompareBitsWithMask(1, 2, 0xFF, 0));
    EXPECT_TRUE(_BrevCompareBitsWithMask(0x100, 0, 0xFFFF, 8));
}

class ScriptRunTest : public engines_test::QuarrinNodeTest {};

TEST_F(ScriptRunTest, AScriptOverRegistersEepromAndConfigurationSpace) {
    BREV_ADAPTER_NODE* node = OpenQuarrin();
    ASSERT_NE(node, nullptr);
    UINT16 word = 0;
    // The EEPROM word and the configuration dword are read through the library first, so the
    // script compares against what this board really holds and not against fixed numbers.
    ASSERT_EQ(HuxReadEeprom16(node->AdapterHandle, 0x2F, &word), 0u);
    UINT32 identity = 0;
    ASSERT_EQ(HuxReadPciConfig32(node->DeviceLocation, 0, &identity), 0u);
    char text[512];
    // The masked write changes only bits 8 to 15: 0x12345678 becomes 0x1234AB78, which the next
    // compare expects in full. The second EEPROM compare gives only the low byte of the word, so
    // it passes only if its mask is applied to both sides.
    std::snprintf(text, sizeof(text),
                  "# registers\n"
                  "write csr 5400 12345678\n"
                  "compare csr 5400 12345678\n"
                  "write csr 5400 0000ab00 mask 0000ff00\n"
                  "compare csr 5400 1234ab78\n"
                  "delay 100\n"
                  "compare eeprom 2f %x\n"
                  "compare eeprom 2f %x mask ff\n"
                  "read pci 0 0\n"
                  "compare pci 0 %x\n",
                  word, word & 0xFF, identity);
    host.add_file("/scripts/board.script", text);
    UINT32 offset = 0xEE, value = 0xEE, line = 0xEE;
    const uint64_t start = host.now_ns();
    EXPECT_EQ(BrevTestRegistersFromScriptFile(node, "/scripts/board.script", &offset, &value, &line), 0u);
    // The script's delay counts microseconds: 100 of them are 100000 ns on the simulated clock.
    // The comparison is "at least", since the other steps may take time as well.
    EXPECT_GE(host.now_ns() - start, 100000u);
    EXPECT_EQ(board->registers[0]->registers().get(0x5400), 0x1234AB78u);
    // Nothing failed: the outputs are untouched.
    EXPECT_EQ(offset, 0xEEu);
    EXPECT_EQ(line, 0xEEu);
}

TEST_F(ScriptRunTest, AFailingCompareReportsItsStepAndEndsTheRun) {
    BREV_ADAPTER_NODE* node = OpenQuarrin();
    ASSERT_NE(node, nullptr);
    host.add_file("/scripts/fail.script", "write csr 5400 11111111\n"
                                          "compare csr 5400 11111111\n"
                                          "# the third step fails\n"
                                          "compare csr 5400 22222222\n"
                                          "write csr 5400 33333333\n");
    UINT32 offset = 0, value = 0, line = 0;
    // The compare of the third step fails, so the write of 33333333 after it must not run. The
    // register check below would show it if it did.
    EXPECT_EQ(BrevTestRegistersFromScriptFile(node, "/scripts/fail.script", &offset, &value, &line), 0xC86B8001u);
    EXPECT_EQ(offset, 0x5400u);
    // The value reported is the one read from the register, not the 22222222 that the script
    // expected.
    EXPECT_EQ(value, 0x11111111u);
    EXPECT_EQ(line, 4u);
    EXPECT_EQ(board->registers[0]->registers().get(0x5400), 0x11111111u);
    // A script that does not parse runs nothing and names its line.
    host.add_file("/scripts/bad.script", "write csr 5400 44444444\nbogus\n");
    // The first line is a valid write, so the unchanged register shows that the whole file is
    // parsed before any step is run.
    EXPECT_EQ(BrevTestRegistersFromScriptFile(node, "/scripts/bad.script", &offset, &value, &line), 0xC86B8016u);
    EXPECT_EQ(line, 2u);
    EXPECT_EQ(board->registers[0]->registers().get(0x5400), 0x11111111u);
}

} // namespace

namespace script_read_failure_test {

// The first board row of each family: every family's register access
// reaches the runner through a script file, and the 10-gigabit and switch
// families' register tests build their scripts for it.
std::vector<const sim::BoardFamilyRow*> OneRowPerFamily() {
    std::vector<const sim::BoardFamilyRow*> rows;
    // insert() reports true only the first time a family is seen, so the first row of each family
    // wins and the order of the table is kept. The result holds pointers into the table, which the
    // tests read later through GetParam().
    std::set<std::string_view> families;
    for (const sim::BoardFamilyRow& row : sim::board_family_rows())
        if (families.insert(row.family).second)
            rows.push_back(&row);
    return rows;
}

// GoogleTest accepts only letters, digits and underscores in a parameter's name, so each '-' is
// replaced. The names must also differ from each other, which one row per family provides for.
std::string FamilyName(const ::testing::TestParamInfo<const sim::BoardFamilyRow*>& info) {
    std::string name(info.param->family);
    for (char& c : name)
        if (c == '-')
            c = '_';
    return name;
}

class ScriptReadFailureTest : public hux_test::SimMachineTest,
                              public ::testing::WithParamInterface<const sim::BoardFamilyRow*> {
  protected:
    // The order matters: the machine needs the host that the base class sets up, and the board has
    // to be on the bus before the driver starts and the adapters are listed.
    void SetUp() override {
        SimMachineTest::SetUp();
        machine = std::make_unique<sim::Machine>(host);
        // The entry is a separate object, so the kind, name and bus position added below do not
        // change the shared family table.
        nlohmann::json entry = GetParam()->configuration;
        entry["kind"] = std::string(GetParam()->kind);
        entry["name"] = "board";
        entry["bus"] = 2;
        entry["device"] = 0;
        std::string error;
        ASSERT_NE(machine->add_board(entry, error), nullptr) << error;
        StartWithDriver();
        node = hux_test::OpenListedNode(&list, GetParam()->open_flags);
    }

    // The node belongs to the list, so freeing the list ends its use too. The machine goes last
    // because MachineBus() dereferences it, and the base class may still need the bus during its
    // own teardown.
    void TearDown() override {
        (void)BrevFreeAdapterList(&list);
        SimMachineTest::TearDown();
        machine.reset();
    }

    sim::PciBus& MachineBus() override { return machine->bus(); }

    // Held by pointer because it can be built only in SetUp, after the base class has prepared the
    // host.
    std::unique_ptr<sim::Machine> machine;
    BREV_ADAPTER_LIST list = nullptr;
    BREV_ADAPTER_NODE* node = nullptr;
};

// A compare whose read the adapter refuses fails its step: it reports the
// step's location, the value 0 and its line, and the run ends there. Were
// the read's status ignored, the value word would still hold the value the
// step before wrote (or the 0 of a 16-bit read) and the compare would pass.
TEST_P(ScriptReadFailureTest, ACompareWhoseReadFailsFailsItsStep) {
    ASSERT_NE(node, nullptr);
    struct Case {
        const char* name;
        const char* text;
        UINT32 offset;
        UINT32 line;
    };
    const Case cases[] = {
        {"a register past the window, compared with what was written to it",
         "write csr fffffff0 a5a5a5a5\ncompare csr fffffff0 a5a5a5a5\nwrite csr fffffff0 0\n", 0xFFFFFFF0u, 2},
        {"the same under a mask", "write csr fffffff0 5a\ncompare csr fffffff0 5a mask ff\n", 0xFFFFFFF0u, 2},
        {"an NVM word past the part, compared with 0", "# no such word\ncompare eeprom ffffff 0\n", 0xFFFFFFu, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        host.add_file("/scripts/unreadable.script", c.text);
        // The outputs start at 0xEE, so the 0 expected in value below must have been written by
        // the run and cannot be left over from here.
        UINT32 offset = 0xEE, value = 0xEE, line = 0xEE;
        EXPECT_EQ(BrevTestRegistersFromScriptFile(node, "/scripts/unreadable.script", &offset, &value, &line),
                  0xC86B8001u);
        EXPECT_EQ(offset, c.offset);
        EXPECT_EQ(value, 0u);
        EXPECT_EQ(line, c.line);
    }
}

// One instance per family, named after it, so a failure shows at once which family's register
// access let the compare pass.
INSTANTIATE_TEST_SUITE_P(Families, ScriptReadFailureTest, ::testing::ValuesIn(OneRowPerFamily()), FamilyName);

} // namespace script_read_failure_test
