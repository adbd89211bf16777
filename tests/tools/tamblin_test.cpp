// The first program end to end on simulated machines of gigabit boards:
// the whole standard output and standard error of a run compared with its
// golden text for each kind of board, the exact layout a repair saves, what
// a second run says, and which NVM words a repair may change.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <string>
#include <vector>

#include "testing/hux_test_support.h"
#include "machines/machine_chipset.h"
#include "machines/machine_gigabit.h"
#include "models/gigabit/gigabit_nvm_image.h"
#include "os/os_i.h"
#include "tests/support/bus_fixture.h"

namespace {

// Printed at the start of each run, whatever the machine holds, so every expected stdout begins
// with it. The comparisons are byte for byte, so the blank lines before and after count too.
const char kBanner[] = "\n"
                       "tamblin 1.0.2\n"
                       "Copyright (C) 2009-2026 The Hux developers. All rights reserved.\n"
                       "A tool to repair damaged Quarrin VPD.\n"
                       "\n";
const char kHeader[] = "## Vend Dev  MAC          Branding-String\n"
                       "-- ---- ---- ------------ ---------------\n";
// Closes the table. It repeats the dashes of the header and adds the blank line that separates the
// table from what follows. A run that lists no row but found an adapter still prints both.
const char kRule[] = "-- ---- ---- ------------ ---------------\n\n";
// Ends a run that found no candidate, whether the machine is empty or holds adapters that were
// listed but are not the target.
const char kNoQuarrin[] = "\nNo Quarrin devices found!\n";
const char kName[] = "Quad Port Gigabit Server Adapter";

// The two streams are kept apart, so a test can require stderr to be exactly empty. The order in
// which text on one stream fell relative to the other is not recorded.
struct Output {
    std::string out;
    std::string err;
};

class TamblinTest : public hux_test::SimMachineTest {
  protected:
    void SetUp() override {
        SimMachineTest::SetUp();
        InstallDriver();
        // Built after the base class has set up, because the machine is constructed on the base's
        // host.
        machine = std::make_unique<sim::Machine>(host);
    }

    void TearDown() override {
        // The base tears down while the machine still exists, because MachineBus() reaches through
        // the pointer. With the reset first, a call to it during that teardown would dereference
        // null.
        SimMachineTest::TearDown();
        machine.reset();
    }

    sim::PciBus& MachineBus() override { return machine->bus(); }

    // Adds one board and fills in what the entry leaves out: a one-function quarrin board, named
    // from its bus, so bus 2 gives "board-2". The entry must therefore hold an integer "bus"
    // unless it names itself. It is taken by value, so the caller's JSON stays as it was.
    sim::GigabitServerBoard& Add(nlohmann::json entry) {
        if (!entry.contains("name"))
            entry["name"] = "board-" + std::to_string(entry["bus"].get<int>());
        if (!entry.contains("kind"))
            entry["kind"] = "quarrin";
        if (!entry.contains("functions"))
            entry["functions"] = 1;
        std::string error;
        sim::Board* board = machine->add_board(entry, error);
        EXPECT_NE(board, nullptr) << error;
        // The cast is unchecked, so the kind must be one that builds a GigabitServerBoard. The
        // chipset and on-die boards go in through load_text instead.
        return *static_cast<sim::GigabitServerBoard*>(board);
    }

    // One run of the program on the machine, as its process entry runs it,
    // in a library as fresh as a new process's.
    Output RunTamblin() {
        // Attaching waits for the first run, when the test has already added its boards, and
        // happens once per machine. A second run in the same test reuses the attachment and sees
        // the NVM as the first run left it.
        if (!attached_) {
            AttachDriverToBus();
            attached_ = true;
        }
        HuxResetLibraryForTest();
        testing::internal::CaptureStdout();
        testing::internal::CaptureStderr();
        // A nonzero Start() skips both HuxMain() and Stop(). The caller then compares whatever was
        // printed up to that point.
        if (Start() == 0) {
            EXPECT_EQ(HuxMain(), 0);
            (void)Stop();
        }
        // Text still buffered in stdio is pushed out while the capture is in place, so it ends up
        // in this run's strings.
        std::fflush(stdout);
        std::fflush(stderr);
        Output run;
        run.out = testing::internal::GetCapturedStdout();
        run.err = testing::internal::GetCapturedStderr();
        // The process ends: nothing of the run stays in the library.
        HuxResetLibraryForTest();
        return run;
    }

    // One table row for a device 8086:1521. The position is right-aligned to two columns and the
    // MAC is twelve hex digits without the colons used in the JSON entries: Line(1,
    // "001B213C6F70") starts with " 1 8086 1521 001B213C6F70 ". Rows for other device IDs have to
    // be formatted by the test itself.
    static std::string Line(int position, const char* mac, const char* name = kName) {
        char text[128];
        std::snprintf(text, sizeof text, "%2d 8086 1521 %s %s\n", position, mac, name);
        return text;
    }
    // Device and function are fixed at 0/0, since a candidate is expected only at function 0 of a
    // board.
    static std::string Candidate(int bus, const char* mac) {
        return std::string("Candidate device found at ") + std::to_string(bus) + "/0/0, MAC " + mac + "\n";
    }

    std::unique_ptr<sim::Machine> machine;
    // Belongs to the current machine. A test that replaces the machine must clear it, or the next
    // run would skip attaching the driver to the new bus.
    bool attached_ = false;
};

const char kRepaired[] = "New VPD synthesized correctly.\n"
                         "Saving new VPD... Saved!\n";
const char kNotFound1[] = "Checking for scenario #1... not found.\n";
const char kNotFound2[] = "Checking for scenario #2... not found.\n";
// Closes a run in which neither scenario was confirmed, including one where the second check could
// not find its field.
const char kNoFix[] = "Device does not need fixing.\n";

// A repair saved exactly the synthesis of a factory board with this MAC:
// the 221 bytes and a zero pad byte, a read-only section summing to 0, no
// word changed outside the pointer word, the VPD words and the four
// section checksum words, and every section summing to its signature.
void ExpectRepaired(const std::vector<uint16_t>& words, const std::vector<uint16_t>& before,
                    const std::array<uint8_t, 6>& mac) {
    // The pointer is read from the words after the run, because the pointer word is among those a
    // repair may change.
    const UINT16 area = words[sim::kVpdPointerWord];
    const std::vector<uint8_t> expected = sim::quarrin_vpd_bytes(mac);
    ASSERT_EQ(expected.size(), 221u);
    // 111 words hold the 222 bytes checked below. The assertion comes before any indexing, so a
    // pointer such as FFFF fails here instead of reading past the end of the vector.
    ASSERT_LE(area + 111u, words.size());
    std::vector<uint8_t> saved;
    // Each NVM word holds two VPD bytes, low byte first: byte 0 is the low half of words[area],
    // byte 1 its high half, and byte 221 the high half of words[area + 110].
    for (size_t i = 0; i < 222; ++i)
        saved.push_back(static_cast<uint8_t>(words[area + i / 2] >> (8 * (i % 2))));
    EXPECT_EQ(std::vector<uint8_t>(saved.begin(), saved.begin() + 221), expected);
    EXPECT_EQ(saved[221], 0); // the pad byte of the last word
    unsigned sum = 0;
    // The read-only section is the first 144 bytes, and its bytes must add up to a multiple of
    // 256.
    for (size_t i = 0; i < 144; ++i)
        sum += saved[i];
    EXPECT_EQ(sum % 256, 0u);

    for (size_t i = 0; i < words.size(); ++i) {
        // These words lie 0x3F past 0x00, 0x80, 0xC0 and 0x100, each the last word of a 64-word
        // block.
        const bool checksum = i == 0x3F || i == 0xBF || i == 0xFF || i == 0x13F;
        const bool vpd = i >= area && i < area + 111u;
        if (!checksum && !vpd && i != sim::kVpdPointerWord) {
            // Both snapshots must come from the same board, since the index runs over the later
            // one and is used on both. The assertion stops at the first stray change, so one
            // misplaced write does not produce hundreds of failures.
            ASSERT_EQ(words[i], before[i]) << i;
        }
    }
    for (uint16_t section : sim::kQuarrinSections)
        EXPECT_EQ(sim::gigabit_section_sum(words, section), sim::kGigabitNvmSum) << section;
}

TEST_F(TamblinTest, NoSupportedAdapter) {
    // With no adapter at all the table is left out completely, header included. The other tests
    // without a candidate still expect the table.
    const Output run = RunTamblin();
    EXPECT_EQ(run.out, std::string(kBanner) + kNoQuarrin);
    EXPECT_EQ(run.err, "");
}

TEST_F(TamblinTest, AHealthyBoard) {
    Add({{"bus", 2}, {"mac", "00:1B:21:3C:6F:70"}});
    // nvm() points at the board's live contents, so the words are copied before the run. Comparing
    // through the pointer alone would compare the board with itself.
    const std::vector<uint16_t> before = *machine->boards()[0]->nvm();
    const Output run = RunTamblin();
    EXPECT_EQ(run.out, std::string(kBanner) + kHeader + Line(1, "001B213C6F70") + kRule + Candidate(2, "001B213C6F70") +
                           kNotFound1 + kNotFound2 + kNoFix);
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(*machine->boards()[0]->nvm(), before);
}

TEST_F(TamblinTest, ScenarioOneIsRepairedAndASecondRunFindsNothing) {
    sim::GigabitServerBoard& board = Add({{"bus", 2}, {"mac", "00:1B:21:AA:BB:CC"}, {"vpd", "undecodable"}});
    const std::vector<uint16_t> before = board.eeprom->words();
    Output run = RunTamblin();
    // A confirmed first scenario goes straight to the repair, so no line about scenario #2 is
    // expected.
    EXPECT_EQ(run.out, std::string(kBanner) + kHeader + Line(1, "001B21AABBCC") + kRule + Candidate(2, "001B21AABBCC") +
                           "Checking for scenario #1... CONFIRMED!\n" + kRepaired);
    EXPECT_EQ(run.err, "");

    ExpectRepaired(board.eeprom->words(), before, {0x00, 0x1B, 0x21, 0xAA, 0xBB, 0xCC});

    // Same machine, fresh library: the second run can learn of the repair only from the NVM. This
    // shows that the saved layout satisfies the program's own checks as well as the helper's.
    run = RunTamblin();
    EXPECT_EQ(run.out, std::string(kBanner) + kHeader + Line(1, "001B21AABBCC") + kRule + Candidate(2, "001B21AABBCC") +
                           kNotFound1 + kNotFound2 + kNoFix);
    EXPECT_EQ(run.err, "");
}

TEST_F(TamblinTest, ScenarioTwoIsRepaired) {
    sim::GigabitServerBoard& board = Add({{"bus", 3}, {"mac", "00:1B:21:3C:5E:60"}, {"vpd", "sn-marker"}});
    const std::vector<uint16_t> before = board.eeprom->words();
    Output run = RunTamblin();
    // The checks run in order, so the line for scenario #1 being not found comes before the
    // confirmation of #2.
    EXPECT_EQ(run.out, std::string(kBanner) + kHeader + Line(1, "001B213C5E60") + kRule + Candidate(3, "001B213C5E60") +
                           kNotFound1 + "Checking for scenario #2... CONFIRMED!\n" + kRepaired);
    EXPECT_EQ(run.err, "");
    ExpectRepaired(board.eeprom->words(), before, {0x00, 0x1B, 0x21, 0x3C, 0x5E, 0x60});

    run = RunTamblin();
    EXPECT_EQ(run.out, std::string(kBanner) + kHeader + Line(1, "001B213C5E60") + kRule + Candidate(3, "001B213C5E60") +
                           kNotFound1 + kNotFound2 + kNoFix);
    EXPECT_EQ(run.err, "");
}

// The demonstration layout: a four-function board, the target at function
// 0. All four functions are listed, only function 0 is repaired, and the
// shared NVM changes only in the repair's words.
TEST_F(TamblinTest, AFourFunctionBoardIsRepairedAtFunctionZero) {
    sim::GigabitServerBoard& board =
        Add({{"bus", 2}, {"functions", 4}, {"mac", "00:1B:21:AA:BB:C0"}, {"vpd", "undecodable"}});
    const std::vector<uint16_t> before = board.eeprom->words();
    Output run = RunTamblin();
    // The functions take consecutive MACs from the board's base, C0 to C3, and give four rows but
    // a single candidate line. A repair changes no MAC and no name, so the same text serves for
    // both runs.
    const std::string list = std::string(kBanner) + kHeader + Line(1, "001B21AABBC0") + Line(2, "001B21AABBC1") +
                             Line(3, "001B21AABBC2") + Line(4, "001B21AABBC3") + kRule + Candidate(2, "001B21AABBC0");
    EXPECT_EQ(run.out, list + "Checking for scenario #1... CONFIRMED!\n" + kRepaired);
    EXPECT_EQ(run.err, "");
    ExpectRepaired(board.eeprom->words(), before, {0x00, 0x1B, 0x21, 0xAA, 0xBB, 0xC0});

    run = RunTamblin();
    EXPECT_EQ(run.out, list + kNotFound1 + kNotFound2 + kNoFix);
    EXPECT_EQ(run.err, "");
}

TEST_F(TamblinTest, NoVpdToLookAt) {
    struct Case {
        const char* name;
        nlohmann::json entry;
    };
    const Case cases[] = {
        {"blank area", {{"bus", 2}, {"vpd", "blank"}}},
        {"pointer 0", {{"bus", 2}, {"vpd_pointer", "0000"}}},
        {"pointer FFFF", {{"bus", 2}, {"vpd_pointer", "FFFF"}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case gets a new machine, so no board from the previous case is listed. The flag is
        // cleared with it, because the driver was attached to the bus of the machine just
        // replaced.
        machine = std::make_unique<sim::Machine>(host);
        attached_ = false;
        nlohmann::json entry = c.entry;
        entry["mac"] = "00:1B:21:00:00:01";
        sim::GigabitServerBoard& board = Add(entry);
        const std::vector<uint16_t> before = board.eeprom->words();
        const Output run = RunTamblin();
        // The message about the missing field takes the place of "not found" and goes to stdout,
        // so stderr stays empty. The run then ends as for a board that needs no repair.
        EXPECT_EQ(run.out, std::string(kBanner) + kHeader + Line(1, "001B21000001") + kRule +
                               Candidate(2, "001B21000001") + kNotFound1 +
                               "Checking for scenario #2... Error looking for 'SN' field.\n" + kNoFix);
        EXPECT_EQ(run.err, "");
        EXPECT_EQ(board.eeprom->words(), before);
    }
}

TEST_F(TamblinTest, TheTargetAtAnotherFunctionIsListedOnly) {
    // This damage is repaired when the target sits at function 0, as the scenario two test shows.
    // Unchanged words here therefore mean that the position alone ruled the board out.
    sim::GigabitServerBoard& board =
        Add({{"bus", 2}, {"functions", 2}, {"mac", "00:1B:21:00:00:10"}, {"vpd", "sn-marker"}});
    // Function 0 answers to another subsystem; function 1 is the target's.
    machine->bus().find(board.functions()[0])->poke16(0x2E, 0x17D0);
    const std::vector<uint16_t> before = board.eeprom->words();
    const Output run = RunTamblin();
    // Offset 0x2E in PCI configuration space is the subsystem ID. With 17D0 there instead of the
    // target's 17D1, function 0 gets the generic name, while function 1 keeps the full one.
    EXPECT_EQ(run.out, std::string(kBanner) + kHeader + Line(1, "001B21000010", "Gigabit Network Connection") +
                           Line(2, "001B21000011") + kRule + kNoQuarrin);
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(board.eeprom->words(), before);
}

TEST_F(TamblinTest, AnotherIdentityIsListedOnly) {
    // Same vendor and device ID as the target but another subsystem, with VPD that would confirm
    // scenario #1 on a quarrin board. No check line is expected, so the identity is tested before
    // the VPD.
    Add({{"kind", "gigabit"}, {"bus", 5}, {"mac", "A0:36:9F:12:34:56"}, {"vpd", "undecodable"}});
    const Output run = RunTamblin();
    EXPECT_EQ(run.out, std::string(kBanner) + kHeader + Line(1, "A0369F123456", "Gigabit Network Connection") + kRule +
                           kNoQuarrin);
    EXPECT_EQ(run.err, "");
}

TEST_F(TamblinTest, AWriteThatDoesNotTakeFailsTheSave) {
    // The 40th EEPROM write of the run is accepted but changes nothing.
    sim::GigabitServerBoard& board = Add({{"bus", 2}, {"mac", "00:1B:21:AA:BB:CC"}, {"vpd", "undecodable"}});
    // The write itself reports nothing wrong, so the save can fail only if the program notices
    // that the contents are not what it wrote.
    board.eeprom->fail_write_after(40);
    const Output run = RunTamblin();
    EXPECT_EQ(run.out, std::string(kBanner) + kHeader + Line(1, "001B21AABBCC") + kRule + Candidate(2, "001B21AABBCC") +
                           "Checking for scenario #1... CONFIRMED!\n" +
                           "New VPD synthesized correctly.\n"
                           "Saving new VPD... Failed.\n");
    EXPECT_EQ(run.out.find("Saved!"), std::string::npos);
    EXPECT_EQ(run.err, "");
}

// The VPD words all take, but the NVM grant is withheld from the first
// section checksum write on: the checksum update fails, and the save with
// it.
TEST_F(TamblinTest, AChecksumUpdateThatFailsFailsTheSave) {
    // Both halves of the test build their board from this one entry, so the write count measured
    // on the first holds for the second.
    const nlohmann::json entry = {{"bus", 2}, {"mac", "00:1B:21:AA:BB:CC"}, {"vpd", "undecodable"}};
    // How many writes a good repair commits; its last four are the section
    // checksum words.
    sim::GigabitServerBoard& good = Add(entry);
    const uint64_t writes_before = good.eeprom->committed_writes();
    ASSERT_NE(RunTamblin().out.find("Saved!"), std::string::npos);
    const uint64_t writes = good.eeprom->committed_writes() - writes_before;
    // Keeps the unsigned subtraction writes - 4 from wrapping around, and makes sure that at least
    // one write comes before the checksums.
    ASSERT_GT(writes, 4u);

    machine = std::make_unique<sim::Machine>(host);
    attached_ = false;
    sim::GigabitServerBoard& board = Add(entry);
    // If a good repair commits 115 writes, the grant is withheld after 111, just before the first
    // checksum word. Measuring the count keeps the test valid when the number of VPD writes
    // changes.
    board.registers[0]->control().withhold_grant_after_writes(writes - 4);
    const uint64_t first = board.eeprom->committed_writes();
    const Output run = RunTamblin();
    EXPECT_EQ(run.out, std::string(kBanner) + kHeader + Line(1, "001B21AABBCC") + kRule + Candidate(2, "001B21AABBCC") +
                           "Checking for scenario #1... CONFIRMED!\n" +
                           "New VPD synthesized correctly.\n"
                           "Saving new VPD... Failed.\n");
    EXPECT_EQ(run.out.find("Saved!"), std::string::npos);
    EXPECT_EQ(run.err, "");
    // Every VPD word went in; no checksum word did.
    EXPECT_EQ(board.eeprom->committed_writes() - first, writes - 4);
}

TEST_F(TamblinTest, ABoardThatCannotBeOpened) {
    sim::GigabitServerBoard& board = Add({{"bus", 2}, {"mac", "00:1B:21:AA:BB:CC"}});
    // Every status bit reads as one, which is also how a PCI device that has dropped off the bus
    // appears.
    board.registers[0]->control().set_status_bits(0xFFFFFFFFu);
    const Output run = RunTamblin();
    // The board gets no row, so the closing rule follows the header directly, and the run goes on
    // to its normal ending.
    EXPECT_EQ(run.out, std::string(kBanner) + kHeader + kRule + kNoQuarrin);
    EXPECT_EQ(run.err, "Cannot intialize adapter.\nCannot initialize adapter.\n");
}

// The table lists every function of the demonstration machine with the
// MAC its NVM holds, the 10-gigabit boards' from their ports' LAN
// sections.
TEST_F(TamblinTest, TheDemonstrationMachinesTableShowsEveryFunctionsMac) {
    std::string error;
    ASSERT_TRUE(machine->load_text(sim::demo_machine_description(), error)) << error;
    const Output run = RunTamblin();
    std::string table = kHeader;
    // Three boards of four functions each. With the two gigabit and six 10-gigabit rows that
    // follow, the table has 20 rows, numbered without a break across the boards.
    const char* quarrin[] = {"001B213C4D50", "001B213C4D51", "001B213C4D52", "001B213C4D53",
                             "001B213C5E60", "001B213C5E61", "001B213C5E62", "001B213C5E63",
                             "001B213C6F70", "001B213C6F71", "001B213C6F72", "001B213C6F73"};
    int position = 1;
    for (const char* mac : quarrin)
        table += Line(position++, mac);
    table += Line(position++, "A0369F123456", "Gigabit Network Connection");
    table += Line(position++, "A0369F123457", "Gigabit Network Connection");
    for (const char* mac :
         {"001B215A10F8", "001B215A10F9", "001B215A20F8", "001B215A20F9", "001B215A30F8", "001B215A30F9"}) {
        // Formatted here because Line() always prints device ID 1521, and these rows carry 10F8.
        char text[128];
        std::snprintf(text, sizeof text, "%2d 8086 10F8 %s %s\n", position++, mac,
                      "Dual Port 10 Gigabit Server Adapter");
        table += text;
    }
    table += kRule;
    // Only the banner and the table are compared. What the run prints about candidates afterwards
    // is left to the other tests.
    EXPECT_EQ(run.out.substr(0, std::strlen(kBanner) + table.size()), std::string(kBanner) + table);
    EXPECT_EQ(run.err, "");
}

TEST_F(TamblinTest, TheDemonstrationMachineHoldsBothScenarios) {
    std::string error;
    ASSERT_TRUE(machine->load_text(sim::demo_machine_description(), error)) << error;
    std::vector<std::string> kinds;
    for (const auto& board : machine->boards())
        kinds.push_back(board->kind() + ":" + board->identity());
    EXPECT_EQ(std::count(kinds.begin(), kinds.end(), "quarrin:8086:1521 103C:17D1"), 3);
    EXPECT_EQ(std::count(kinds.begin(), kinds.end(), "gigabit:8086:1521 8086:0001"), 1);
    // A saved state loads back to the same NVM.
    const nlohmann::json saved = machine->describe();
    // The copy is loaded on a host of its own, so it shares no simulated state with the machine it
    // was saved from.
    sim::SimHost other_host;
    sim::Machine other(other_host);
    ASSERT_TRUE(other.load(saved, error)) << error;
    // Equal counts are required before the loop, which uses one index for both lists.
    ASSERT_EQ(other.boards().size(), machine->boards().size());
    for (size_t i = 0; i < other.boards().size(); ++i)
        EXPECT_EQ(*other.boards()[i]->nvm(), *machine->boards()[i]->nvm());
}

// Chipset-integrated LAN functions and on-die-NVM controllers are gigabit
// adapters the program lists with the MAC of their NVM; none is a Quarrin,
// so nothing is written: the NVM words and the flash bytes stay as they were.
TEST_F(TamblinTest, ChipsetAndOnDieBoardsAreListedAndLeftAlone) {
    std::string error;
    ASSERT_TRUE(machine->load_text(R"({"boards": [
        {"kind": "chipset", "name": "ich", "bus": 0, "device": 25, "device_id": "10BD", "mac": "00:1B:21:0C:00:22"},
        {"kind": "chipset", "name": "lpt", "bus": 0, "device": 26, "device_id": "153A", "mac": "00:1B:21:0C:00:25"},
        {"kind": "ondie", "name": "i210", "bus": 3, "mac": "00:1B:21:0D:00:31"},
        {"kind": "ondie", "name": "i211", "bus": 4, "device_id": "1532", "mac": "00:1B:21:0D:00:32"}]})",
                                   error))
        << error;
    std::vector<std::vector<uint16_t>> words;
    std::vector<std::vector<uint8_t>> flashes;
    // Reads the flash bytes of either board kind. The pointer cast tests for a chipset board; the
    // reference cast then throws std::bad_cast if the board is not on-die either. An on-die board
    // without a flash part yields an empty vector, which compares equal before and after.
    auto flash_of = [](sim::Board& board) -> std::vector<uint8_t> {
        if (auto* chipset = dynamic_cast<sim::ChipsetMachineBoard*>(&board))
            return chipset->flash->bytes();
        auto& ondie = dynamic_cast<sim::OnDieMachineBoard&>(board);
        return ondie.parts.flash ? ondie.parts.flash->bytes() : std::vector<uint8_t>{};
    };
    // Both snapshots are filled in board order, so index i means the same board in the checks
    // after the run.
    for (const auto& board : machine->boards()) {
        words.push_back(*board->nvm());
        flashes.push_back(flash_of(*board));
    }
    const Output run = RunTamblin();
    const std::string name = "Gigabit Network Connection";
    // Unlike Line(), takes the device ID as an argument, since these four boards all differ in it.
    auto line = [&](int position, const char* device, const char* mac) {
        char text[128];
        std::snprintf(text, sizeof text, "%2d 8086 %s %s %s\n", position, device, mac, name.c_str());
        return std::string(text);
    };
    // The third entry gives no device_id, and its row is expected to show 1533.
    EXPECT_EQ(run.out, std::string(kBanner) + kHeader + line(1, "10BD", "001B210C0022") +
                           line(2, "153A", "001B210C0025") + line(3, "1533", "001B210D0031") +
                           line(4, "1532", "001B210D0032") + kRule + kNoQuarrin);
    EXPECT_EQ(run.err, "");
    for (size_t i = 0; i < machine->boards().size(); ++i) {
        SCOPED_TRACE(machine->boards()[i]->name());
        EXPECT_EQ(*machine->boards()[i]->nvm(), words[i]);
        EXPECT_EQ(flash_of(*machine->boards()[i]), flashes[i]);
    }
}

} // namespace
