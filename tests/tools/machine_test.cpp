// Machine descriptions of the simulated programs: the entry checks, the
// hexadecimal fields, the board kinds, and a saved state read back.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <string>

#include "machines/board_families.h"
#include "machines/machine_chipset.h"
#include "machines/machine_dunmarrow.h"
#include "machines/machine_fennic.h"
#include "machines/machine_fortygig.h"
#include "machines/machine_gigabit.h"
#include "machines/machine_legacy_gigabit.h"
#include "machines/machine_mellis.h"
#include "machines/machine_newest.h"
#include "machines/machine_sorvel.h"
#include "machines/machine_switch.h"
#include "machines/machine_tengig.h"
#include "models/tengig/tengig_nvm.h"
#include "models/tengig/tengig_variants.h"
#include "host/sim_host.h"

namespace {

// Loads machine descriptions written as JSON and checks what comes of them: a refusal by its error
// text, an accepted one by looking into the boards it built. Load puts a new machine in place of
// the fixture's last one, so references to boards taken before a second Load must not be used
// after it. The tests cast a board to its concrete type without a check, so the type must match
// the kind in the text. Tests of saved states load the description into a second machine on a
// second host, so that nothing of the first can help it.
class MachineFileTest : public ::testing::Test {
  protected:
    // The new machine is made on the shared host before the assignment destroys the last one. The
    // error is cleared first, so a text found after the call comes from this load. The result
    // tells whether the description was taken; on a refusal the reason is in the error member.
    bool Load(const std::string& text) {
        machine = std::make_unique<sim::Machine>(host);
        error.clear();
        return machine->load_text(text, error);
    }
    // Declared before the machine because members are destroyed in reverse order: the machine goes
    // first and the host it was made on outlives it.
    sim::SimHost host;
    std::unique_ptr<sim::Machine> machine;
    // Passed by reference to the load and save calls, also to those of a second machine. Load is
    // the one place that clears it, so a test that calls the others directly should look at it
    // only after a call that failed.
    std::string error;
};

TEST_F(MachineFileTest, RefusedDescriptions) {
    struct Case {
        const char* text;
        const char* error;
    };
    // The other fields of an entry carry it as far as the check meant: the "flash_id" cases give a
    // device id, so that 1004 fails on the digits and 1096 on having no parallel flash. Errors
    // about the kind carry no board name even where the entry has one; later ones start with it.
    // The last case breaks two rules, a count of 0 and a board without a flash, and expects the
    // range to be named.
    const Case cases[] = {
        {"not json", "line 1: not a JSON document"},
        {"[]", "a machine description must be a JSON object with a \"boards\" array"},
        {"{}", "a machine description must be a JSON object with a \"boards\" array"},
        {R"({"boards": [{"name": "a", "bus": 1}]})", "a board entry needs a \"kind\""},
        {R"({"boards": [{"kind": "toaster", "name": "a", "bus": 1}]})",
         "\"kind\" must be \"quarrin\", \"gigabit\", \"dunmarrow\", \"legacy-gigabit\", \"chipset\", "
         "\"ondie\", \"tengig\", \"switch\", \"mellis\", \"fennic\", \"sorvel\", \"fortygig\" or \"newest\""},
        {R"({"boards": [{"kind": "quarrin", "bus": 1}]})", "a board entry needs a \"name\""},
        {R"({"boards": [{"kind": "quarrin", "name": "a"}]})", "a: a board entry needs a \"bus\""},
        {R"({"boards": [{"kind": "quarrin", "name": "a", "bus": 300}]})", "a: \"bus\" must be a number from 0 to 255"},
        {R"({"boards": [{"kind": "quarrin", "name": "a", "bus": 1, "device": 32}]})",
         "a: \"device\" must be a number from 0 to 31"},
        {R"({"boards": [{"kind": "quarrin", "name": "a", "bus": 1}, {"kind": "quarrin", "name": "a", "bus": 2}]})",
         "a: \"name\" must be unique in the machine"},
        {R"({"boards": [{"kind": "quarrin", "name": "a", "bus": 1, "functions": 5}]})",
         "a: \"functions\" must be a number from 1 to 4"},
        {R"({"boards": [{"kind": "quarrin", "name": "a", "bus": 1, "mac": "00:11"}]})",
         "a: \"mac\" must be six hexadecimal bytes"},
        {R"({"boards": [{"kind": "quarrin", "name": "a", "bus": 1, "subsystem": "103C"}]})",
         "a: \"subsystem\" must be \"VVVV:DDDD\""},
        {R"({"boards": [{"kind": "quarrin", "name": "a", "bus": 1, "vpd": "ok"}]})",
         "a: \"vpd\" must be \"healthy\", \"undecodable\", \"sn-marker\" or \"blank\""},
        {R"({"boards": [{"kind": "quarrin", "name": "a", "bus": 1, "nvm": ["0000 zz"]}]})",
         "a: \"nvm\" must hold 4096 hexadecimal words"},
        {R"({"boards": [{"kind": "quarrin", "name": "a", "bus": 1, "flash_size": 3000}]})",
         "a: \"flash_size\" must be a power of two from 65536 to 16777216"},
        {R"({"boards": [{"kind": "newest", "name": "n", "bus": 1, "flash_size": 3000}]})",
         "n: \"flash_size\" must be a power of two from 131072 to 16777216"},
        {R"({"boards": [{"kind": "legacy-gigabit", "name": "l", "bus": 1, "device_id": "1004", "flash_id": "xyz"}]})",
         "l: \"flash_id\" must be four hexadecimal digits"},
        {R"({"boards": [{"kind": "legacy-gigabit", "name": "l", "bus": 1, "device_id": "1096", "flash_id": "BFD4"}]})",
         "l: \"flash_id\" needs a device with a parallel flash"},
        {R"({"boards": [{"kind": "dunmarrow", "name": "d", "bus": 1, "functions": 3}]})",
         "d: \"functions\" must be 1 or 2"},
        {R"({"boards": [{"kind": "dunmarrow", "name": "d", "bus": 1, "vpd": "reversed"}]})",
         "d: \"vpd\" must be \"normal\", \"swapped\", \"swapped-undecodable\" or \"blank\""},
        {R"({"boards": [{"kind": "dunmarrow", "name": "d", "bus": 1, "nvm": ["0000"]}]})",
         "d: \"nvm\" must hold 16384 hexadecimal words"},
        // A field the board's kind does not read is named, and so is an NVM
        // fault the board's NVM cannot have or one out of its range.
        {R"({"boards": [{"kind": "tengig", "name": "t", "bus": 1, "device_id": "1528", "vpd": "normal"}]})",
         "t: a board of kind \"tengig\" has no field \"vpd\""},
        {R"({"boards": [{"kind": "dunmarrow", "name": "d", "bus": 1, "fail_nvm_write": 3}]})",
         "d: a board of kind \"dunmarrow\" has no field \"fail_nvm_write\""},
        {R"({"boards": [{"kind": "dunmarrow", "name": "d", "bus": 1, "nvm_read_only_word": 16384}]})",
         "d: \"nvm_read_only_word\" must be a word of the NVM, 0 to 16383"},
        {R"({"boards": [{"kind": "quarrin", "name": "a", "bus": 1, "fail_nvm_write_after": 0}]})",
         "a: \"fail_nvm_write_after\" must be a number from 1"},
        {R"({"boards": [{"kind": "tengig", "name": "t", "bus": 1, "device_id": "1563", "nvm_busy": "yes"}]})",
         "t: \"nvm_busy\" must be true or false"},
        {R"({"boards": [{"kind": "chipset", "name": "c", "bus": 0, "device": 25, "nvm_grant_withheld": true}]})",
         "c: \"nvm_grant_withheld\": the board's NVM cannot have this fault"},
        // The flash fault fields likewise, on a board without a flash.
        {R"({"boards": [{"kind": "dunmarrow", "name": "d", "bus": 1, "flash_busy": true}]})",
         "d: \"flash_busy\": the board's flash cannot have this fault"},
        {R"({"boards": [{"kind": "dunmarrow", "name": "d", "bus": 1, "flash_read_only_byte": 0}]})",
         "d: \"flash_read_only_byte\": the board has no flash"},
        {R"({"boards": [{"kind": "dunmarrow", "name": "d", "bus": 1, "fail_flash_write_after": 0}]})",
         "d: \"fail_flash_write_after\" must be a number from 1"},
    };
    for (const Case& c : cases) {
        // The table runs in one test, so the trace is what tells which description a failure
        // belongs to. The checks are EXPECT so that one bad case does not hide those after it.
        SCOPED_TRACE(c.text);
        EXPECT_FALSE(Load(c.text));
        // The whole text is compared, not a part of it, so a change in a message's wording must be
        // made in this table too.
        EXPECT_EQ(error, c.error);
    }
}

TEST_F(MachineFileTest, FieldsReachTheBoard) {
    // The values are spelled in forms other than the ones they are shown in: lower-case digits in
    // the subsystem, dashes in the MAC address and a 0x before the pointer. The checks below
    // expect the plain values.
    ASSERT_TRUE(Load(R"({"machine": "lab", "boards": [
        {"kind": "quarrin", "name": "q", "bus": 7, "device": 3, "functions": 2, "device_id": "1522",
         "subsystem": "103c:17d2", "revision": 3, "mac": "a0-36-9f-00-00-10", "vpd_pointer": "0x0600"}]})"))
        << error;
    EXPECT_EQ(machine->title(), "lab");
    // at() throws on a machine without boards, where an index would read past the end.
    auto& board = *static_cast<sim::GigabitServerBoard*>(machine->boards().at(0).get());
    // The subsystem was given as 103c:17d2 and comes back in upper case, so the identity is made
    // from the parsed numbers and not from the entry's text.
    EXPECT_EQ(board.identity(), "8086:1522 103C:17D2");
    ASSERT_EQ(board.functions().size(), 2u);
    EXPECT_EQ(board.functions()[1], sim::PciAddress::at(7, 3, 1));
    const std::vector<uint16_t>& nvm = *board.nvm();
    // The first byte of the address lies in the low half of the word: A0 and 36 make 0x36A0.
    EXPECT_EQ(nvm[0], 0x36A0);
    // The third address word of function 1: the entry's last bytes 00 10 become 00 11, and with
    // the low byte first that is 0x1100.
    EXPECT_EQ(nvm[0x80 + 2], 0x1100); // function 1 answers to the address plus 1
    // Word 0x2F points to the VPD area as a word offset, so the area's first word is looked for at
    // index 0x600.
    EXPECT_EQ(nvm[0x2F], 0x0600);
    // Low byte first, this is 0x82 followed by 0x25, the low byte of a length of 37.
    EXPECT_EQ(nvm[0x600], 0x2582); // the identifier-string tag and length
    sim::PciFunction* function = machine->bus().find(sim::PciAddress::at(7, 3, 0));
    ASSERT_NE(function, nullptr);
    // Offset 0x08 of the PCI configuration space is the revision ID, so the entry's revision is
    // seen here as a driver would read it.
    EXPECT_EQ(function->peek8(0x08), 3);
    // The bus got a root port.
    bool bridged = false;
    // The secondary bus is asked only of a function that is a bridge, as the && stops at the
    // others. One bridge leading to bus 7 is enough.
    for (sim::PciFunction* f : machine->bus().functions())
        bridged = bridged || (f->is_bridge() && f->secondary_bus() == 7);
    EXPECT_TRUE(bridged);
}

TEST_F(MachineFileTest, ASavedStateReadsBackAndKeepsItsFaults) {
    ASSERT_TRUE(Load(R"({"boards": [{"kind": "gigabit", "name": "g", "bus": 1, "functions": 1,
                          "flash_size": 262144, "flash_config": "2200"}]})"))
        << error;
    (*machine->boards()[0]->nvm())[0x300] = 0x1234;
    // The process id keeps test runs going on at the same time from writing each other's file.
    const std::string path = "/tmp/hux-machine-test-" + std::to_string(::getpid()) + ".json";
    ASSERT_TRUE(machine->save_file(path, error)) << error;
    sim::SimHost other_host;
    sim::Machine other(other_host);
    ASSERT_TRUE(other.load_file(path, error)) << error;
    // Removed before the checks on the loaded board, so that a failure among them leaves no file
    // behind.
    std::remove(path.c_str());
    auto& board = *static_cast<sim::GigabitServerBoard*>(other.boards().at(0).get());
    // The word was written into the NVM after the load, so finding it here shows that a save takes
    // the words as they stand and not the entry the board came from.
    EXPECT_EQ((*board.nvm())[0x300], 0x1234);
    EXPECT_EQ(board.flash->chip().size, 262144u);
    // The entry's "2200" is read as hexadecimal text and turns up as the value 0x2200 in function
    // 0's register.
    EXPECT_EQ(board.registers[0]->registers().get(0x5BFC), 0x2200u);
    // The entry gave no subsystem, so this is the value the board takes by itself, kept through
    // the save.
    EXPECT_EQ(board.subvendor, 0x8086);
    // A file that cannot be opened ends in a false result like a refused description, not in an
    // exception.
    EXPECT_FALSE(other.load_file("/tmp/hux-no-such-machine.json", error));
}

// The NVM fault fields reach the part that holds each kind's words: a
// word the Dunmarrow board's EEPROM, a third-generation shadow RAM and an
// older board's Microwire part leave as it is, and the grant and busy
// faults of the functions' NVM control.
TEST_F(MachineFileTest, NvmFaultFieldsReachEveryKindsNvm) {
    // Three kinds in one machine, each with different faults, so a fault given to the wrong board
    // would show. The boards are then fetched by name, which keeps the checks free of the order in
    // the text.
    ASSERT_TRUE(Load(R"({"boards": [
        {"kind": "dunmarrow", "name": "d", "bus": 1, "functions": 1, "nvm_read_only_word": 517, "nvm_busy": true},
        {"kind": "tengig", "name": "t", "bus": 2, "device_id": "1528", "fail_nvm_write_after": 4},
        {"kind": "quarrin", "name": "q", "bus": 3, "functions": 1, "nvm_writes_fail": true,
         "nvm_grant_withheld": true}]})"))
        << error;
    auto& dunmarrow = *static_cast<sim::DunmarrowBoard*>(machine->board("d"));
    EXPECT_EQ(dunmarrow.eeprom->write_faults().read_only_word, 517);
    // The one field "nvm_busy" sets two faults of the function, this one and the next; losing
    // either would leave one way to the NVM that still finishes.
    EXPECT_TRUE(dunmarrow.registers[0]->faults().spi_busy);
    EXPECT_TRUE(dunmarrow.registers[0]->faults().eewr_never_done);
    auto& tengig = *static_cast<sim::TengigGenerationBoard*>(machine->board("t"));
    EXPECT_EQ(tengig.registers[0]->eeprom().write_faults().fail_countdown, 4u);
    auto& quarrin = *static_cast<sim::GigabitServerBoard*>(machine->board("q"));
    // The two faults of this entry part here: failing writes belong to the EEPROM that holds the
    // words, the withheld grant to the function that asks for it.
    EXPECT_TRUE(quarrin.eeprom->write_faults().writes_fail);
    EXPECT_TRUE(quarrin.registers[0]->faults().grant_withheld);
}

// The flash fault fields reach the Quarrin board's serial flash and the
// grant of its functions' flash-access lines.
TEST_F(MachineFileTest, FlashFaultFieldsReachTheGigabitFlash) {
    ASSERT_TRUE(Load(R"({"boards": [
        {"kind": "quarrin", "name": "q", "bus": 3, "functions": 1, "flash_read_only_byte": 4097,
         "fail_flash_write_after": 2, "flash_writes_fail": true}]})"))
        << error;
    auto& quarrin = *static_cast<sim::GigabitServerBoard*>(machine->board("q"));
    // The flash uses the same write-fault fields as an NVM, so read_only_word holds a byte offset
    // here. An odd value such as 4097 must come through as it is, neither halved nor rounded to a
    // word.
    EXPECT_EQ(quarrin.flash->write_faults().read_only_word, 4097);
    EXPECT_EQ(quarrin.flash->write_faults().fail_countdown, 2u);
    EXPECT_TRUE(quarrin.flash->write_faults().writes_fail);
    // The entry gives no flash size, so the limit is that of the board's own 131072 bytes. The
    // offset 131072 is the first one past the end, and the message names the last one allowed.
    EXPECT_FALSE(Load(R"({"boards": [{"kind": "quarrin", "name": "q", "bus": 3, "flash_read_only_byte": 131072}]})"));
    EXPECT_EQ(error, "q: \"flash_read_only_byte\" must be a byte of the flash, 0 to 131071");
}

// The queue-pair board's NVM and SPI flash take every write fault and busy
// for ever from the machine file; neither has a grant to withhold.
TEST_F(MachineFileTest, QueuePairStoreFaultFieldsReachTheNvmAndTheFlash) {
    ASSERT_TRUE(Load(R"({"boards": [
        {"kind": "mellis", "name": "m", "bus": 1, "functions": 1, "nvm_read_only_word": 1023,
         "fail_nvm_write_after": 5, "nvm_writes_fail": true, "nvm_busy": true, "flash_read_only_byte": 1048575,
         "fail_flash_write_after": 7, "flash_writes_fail": true, "flash_busy": true}]})"))
        << error;
    auto& mellis = *static_cast<sim::MellisBoard*>(machine->board("m"));
    const sim::NvmWriteFaults& nvm = mellis.chip->faults().nvm_write_faults;
    // 1023 is the last word the NVM has; the refusal of 1024 at the end of the test covers the
    // other side of the limit.
    EXPECT_EQ(nvm.read_only_word, 1023);
    EXPECT_EQ(nvm.fail_countdown, 5u);
    EXPECT_TRUE(nvm.writes_fail);
    EXPECT_TRUE(mellis.chip->faults().nvm_write_never_done);
    const sim::NvmWriteFaults& flash = mellis.chip->flash().write_faults();
    // The last byte of the flash, 1048575, is 0xFFFFF, one less than the size of 0x100000 checked
    // below. The distinct counts, 5 for the NVM and 7 for the flash, show that the two groups of
    // fields are not mixed up.
    EXPECT_EQ(flash.read_only_word, 0xFFFFF);
    EXPECT_EQ(flash.fail_countdown, 7u);
    EXPECT_TRUE(flash.writes_fail);
    EXPECT_TRUE(mellis.chip->flash().busy_forever());
    ASSERT_NE(mellis.flash_bytes(), nullptr);
    EXPECT_EQ(mellis.flash_bytes()->size(), 0x100000u);
    // The loads in this loop replace the machine, so the references to the board and its faults
    // taken above end here.
    for (const char* field : {"nvm_grant_withheld", "flash_grant_withheld"}) {
        // The field's first letter picks the store's name in the expected message:
        // "nvm_grant_withheld" gives NVM, "flash_grant_withheld" gives flash.
        const std::string store = field[0] == 'n' ? "NVM" : "flash";
        EXPECT_FALSE(
            Load(R"({"boards": [{"kind": "mellis", "name": "m", "bus": 1, ")" + std::string(field) + R"(": true}]})"));
        EXPECT_EQ(error, "m: \"" + std::string(field) + "\": the board's " + store + " cannot have this fault");
    }
    EXPECT_FALSE(Load(R"({"boards": [{"kind": "mellis", "name": "m", "bus": 1, "nvm_read_only_word": 1024}]})"));
    EXPECT_EQ(error, "m: \"nvm_read_only_word\" must be a word of the NVM, 0 to 1023");
}

// The switch keeps its NVM in its SPI flash: the flash fields, and the NVM
// fields but the word (the NVM has no words), reach either flash part.
TEST_F(MachineFileTest, SwitchFaultFieldsReachItsFlashPart) {
    // One board for each case: flash fields with the flash part the kind takes by itself, a flash
    // field with the part chosen as "dataflash", and NVM fields, which must end at the flash part
    // as well.
    ASSERT_TRUE(Load(R"({"boards": [
        {"kind": "switch", "name": "w", "bus": 1, "fail_flash_write_after": 7, "flash_read_only_byte": 4096,
         "flash_busy": true, "flash_grant_withheld": true},
        {"kind": "switch", "name": "d", "bus": 2, "flash": "dataflash", "flash_writes_fail": true},
        {"kind": "switch", "name": "n", "bus": 3, "fail_nvm_write_after": 2, "nvm_writes_fail": true}]})"))
        << error;
    auto& winbond = *static_cast<sim::SwitchMachineBoard*>(machine->board("w"));
    EXPECT_EQ(winbond.spi->write_faults().fail_countdown, 7u);
    EXPECT_EQ(winbond.spi->write_faults().read_only_word, 4096);
    EXPECT_TRUE(winbond.spi->faults().held_forever);
    auto& dataflash = *static_cast<sim::SwitchMachineBoard*>(machine->board("d"));
    // The faults are read from the data flash part itself, so a fault kept only for the other kind
    // of part would not pass.
    EXPECT_TRUE(dataflash.spi->data_flash()->write_faults().writes_fail);
    auto& nvm = *static_cast<sim::SwitchMachineBoard*>(machine->board("n"));
    // Given as "fail_nvm_write_after": 2, the count arrives in the flash part's own countdown,
    // just as the flash field would set it.
    EXPECT_EQ(nvm.spi->flash()->write_faults().fail_countdown, 2u);
    EXPECT_TRUE(nvm.spi->flash()->write_faults().writes_fail);
    EXPECT_FALSE(Load(R"({"boards": [{"kind": "switch", "name": "w", "bus": 1, "nvm_read_only_word": 3}]})"));
    // Only the field's name is looked for, so the rest of the message may change without touching
    // this test.
    EXPECT_NE(error.find("nvm_read_only_word"), std::string::npos) << error;
    EXPECT_FALSE(Load(R"({"boards": [{"kind": "switch", "name": "w", "bus": 1, "flash_read_only_byte": 1048576}]})"));
    EXPECT_NE(error.find("flash_read_only_byte"), std::string::npos) << error;
}

// Every board model's saved entry names only fields its kind reads: a saved
// machine of every family row loads again.
TEST_F(MachineFileTest, EveryRowsSavedEntryLoadsAgain) {
    // The rows are put into one machine, so their names must differ: the loader refuses a name
    // used twice.
    nlohmann::json boards = nlohmann::json::array();
    int slot = 0;
    for (const sim::BoardFamilyRow& row : sim::board_family_rows()) {
        // The row's settings are copied first and the kind, name and place written over them, so a
        // row cannot set its own place here.
        nlohmann::json entry = row.configuration;
        entry["kind"] = std::string(row.kind);
        entry["name"] = row.name;
        // Thirty boards go on a bus, which keeps the device number below the limit of 31: slot 0
        // is bus 1 device 0, slot 29 is bus 1 device 29 and slot 30 is bus 2 device 0.
        entry["bus"] = 1 + slot / 30;
        entry["device"] = slot % 30;
        ++slot;
        boards.push_back(entry);
    }
    ASSERT_TRUE(Load(nlohmann::json{{"boards", boards}}.dump())) << error;
    // Kept as text before the next line, because that Load destroys the machine described here.
    const std::string saved = machine->describe().dump();
    EXPECT_TRUE(Load(saved)) << error;
}

// A Dunmarrow Flat board: both functions over one EEPROM, the VPD area in
// the order asked for, and a saved state that reads back.
TEST_F(MachineFileTest, DunmarrowBoards) {
    ASSERT_TRUE(Load(R"({"boards": [
        {"kind": "dunmarrow", "name": "swapped", "bus": 6, "mac": "00:1B:21:5A:10:F8", "vpd": "swapped"},
        {"kind": "dunmarrow", "name": "normal", "bus": 7, "functions": 1},
        {"kind": "dunmarrow", "name": "broken", "bus": 8, "vpd": "swapped-undecodable"},
        {"kind": "dunmarrow", "name": "blank", "bus": 9, "vpd": "blank"}]})"))
        << error;
    // Boards stand in the order of the description, so the indexes used below follow the text
    // above: 0 swapped, 1 normal, 2 broken, 3 blank.
    auto& swapped = *static_cast<sim::DunmarrowBoard*>(machine->boards().at(0).get());
    auto& normal = *static_cast<sim::DunmarrowBoard*>(machine->boards().at(1).get());
    EXPECT_EQ(swapped.identity(), "8086:10F8 103C:18D0");
    ASSERT_EQ(swapped.functions().size(), 2u);
    ASSERT_EQ(normal.functions().size(), 1u);
    // The addresses are compared, not the words: both functions must use one NVM object, so that
    // what one writes the other reads.
    EXPECT_EQ(&swapped.registers[0]->nvm(), &swapped.registers[1]->nvm());
    // The entry's address ends in F8, and function 1 takes the next one.
    EXPECT_EQ(swapped.registers[1]->config().mac[5], 0xF9);

    const uint16_t vpd = sim::kDunmarrowVpdPointer;
    EXPECT_EQ((*swapped.nvm())[0x2F], vpd);
    // The same tag, 0x82, is looked for in both byte orders; its place in the word is what tells a
    // swapped area from a normal one.
    EXPECT_EQ((*swapped.nvm())[vpd] >> 8, 0x82);  // tag in the high byte
    EXPECT_EQ((*normal.nvm())[vpd] & 0xFF, 0x82); // tag in the low byte
    EXPECT_EQ((*machine->boards()[2]->nvm())[vpd] >> 8, 0x82);
    EXPECT_EQ((*machine->boards()[3]->nvm())[vpd], 0);
    // The checksum word must fit for every VPD variant, the blank one included, so it has to be
    // worked out after the VPD area is laid down.
    for (const auto& board : machine->boards())
        EXPECT_EQ((*board->nvm())[0x3F], sim::TengigNvmChecksum(*board->nvm())) << board->name();
    // Swapped, the undecodable image differs from the good one only in the
    // first keyword's key.
    size_t differing = 0;
    // Each comparison adds 0 or 1, which makes the sum the number of words that differ.
    for (size_t i = 0; i < sim::kDunmarrowVpdWords; ++i)
        differing += (*swapped.nvm())[vpd + i] != (*machine->boards()[2]->nvm())[vpd + i];
    // A keyword's key is two bytes: it fills one word when it starts on a word's first byte and
    // touches two when it starts on the second, hence one or two words.
    EXPECT_GE(differing, 1u);
    EXPECT_LE(differing, 2u);

    (*swapped.nvm())[vpd] = 0x2982;
    sim::SimHost other_host;
    sim::Machine other(other_host);
    ASSERT_TRUE(other.load(machine->describe(), error)) << error;
    // This covers the word changed just above, so the description has to carry the NVM as it
    // stands at the save.
    EXPECT_EQ(*other.boards()[0]->nvm(), *swapped.nvm());
    EXPECT_EQ(other.boards()[0]->functions(), swapped.functions());
    EXPECT_EQ(other.boards()[1]->functions().size(), 1u);
}

// Boards of the other 10-gigabit generations by device id: the generation
// and its NVM, two functions over one NVM and one flash, the entry's
// checks, and a saved state that reads back.
TEST_F(MachineFileTest, TengigBoardsOfEveryGeneration) {
    struct Refused {
        const char* text;
        const char* error;
    };
    // The device id chooses the generation, so it has no value to fall back on and its absence is
    // an error. The function and NVM cases give a valid id to get past that check.
    const Refused refused[] = {
        {R"({"boards": [{"kind": "tengig", "name": "t", "bus": 1}]})", "t: \"device_id\" is required"},
        {R"({"boards": [{"kind": "tengig", "name": "t", "bus": 1, "device_id": "fish"}]})",
         "t: \"device_id\" must be four hexadecimal digits"},
        {R"({"boards": [{"kind": "tengig", "name": "t", "bus": 1, "device_id": "1528", "functions": 3}]})",
         "t: \"functions\" must be 1 or 2"},
        {R"({"boards": [{"kind": "tengig", "name": "t", "bus": 1, "device_id": "1528", "nvm": ["0000"]}]})",
         "t: \"nvm\" must hold 2048 hexadecimal words"},
    };
    for (const Refused& r : refused) {
        EXPECT_FALSE(Load(r.text)) << r.text;
        EXPECT_EQ(error, r.error);
    }

    ASSERT_TRUE(Load(R"({"boards": [
        {"kind": "tengig", "name": "first", "bus": 3, "device_id": "10C6"},
        {"kind": "tengig", "name": "third", "bus": 4, "device_id": "1528", "functions": 2, "revision": 0},
        {"kind": "tengig", "name": "fourth", "bus": 5, "device_id": "1563", "subsystem": "8086:0027"},
        {"kind": "tengig", "name": "vf", "bus": 8, "device_id": "10ED"}]})"))
        << error;
    // Looks the board up in the fixture's machine at each call and casts it. It must be used only
    // while that machine holds these four tengig boards.
    auto board = [&](size_t i) -> sim::TengigGenerationBoard& {
        return *static_cast<sim::TengigGenerationBoard*>(machine->boards().at(i).get());
    };
    EXPECT_EQ(board(0).registers[0]->generation(), sim::TengigGeneration::First);
    EXPECT_EQ(board(1).registers[0]->generation(), sim::TengigGeneration::Third);
    EXPECT_EQ(board(2).registers[0]->generation(), sim::TengigGeneration::Fourth);
    EXPECT_EQ(board(3).registers[0]->generation(), sim::TengigGeneration::VirtualFunction);
    EXPECT_EQ(board(2).identity(), "8086:1563 8086:0027");
    // Revision 0 is given in the entry, so zero must be kept as a value and not taken for a field
    // left out.
    EXPECT_EQ(board(1).registers[0]->config().revision_id, 0);
    ASSERT_EQ(board(1).functions().size(), 2u);
    EXPECT_EQ(&board(1).registers[0]->nvm(), &board(1).registers[1]->nvm());
    // The sum is an int, so the cast brings it back to a byte: after FF the last byte expected is
    // 00, not 256.
    EXPECT_EQ(board(1).registers[1]->config().mac[5], static_cast<uint8_t>(board(1).config.mac[5] + 1));
    EXPECT_EQ(board(1).nvm()->size(), 2048u);
    EXPECT_EQ(board(2).nvm()->size(), 0x2000u);
    // The checksum depends on the generation and on the number of words, which is why the third
    // and fourth are given both. The first generation is checked with the function also used for
    // the Dunmarrow boards.
    EXPECT_EQ((*board(1).nvm())[0x3F], sim::TengigNvmChecksumFor(sim::TengigGeneration::Third, *board(1).nvm(), 2048));
    EXPECT_EQ((*board(2).nvm())[0x3F],
              sim::TengigNvmChecksumFor(sim::TengigGeneration::Fourth, *board(2).nvm(), 0x2000));
    EXPECT_EQ((*board(0).nvm())[0x3F], sim::TengigNvmChecksum(*board(0).nvm()));
    // One flash behind both functions: a commit by either shows in both.
    board(1).registers[1]->write(sim::TengigBoard::kEec, 4, 0x00800000);
    (void)board(1).registers[1]->registers().read(sim::TengigBoard::kEec);
    // The write went through function 1 and the bank is read through function 0, so a shadow RAM
    // kept for each function by itself would fail here.
    EXPECT_EQ(board(1).registers[0]->shadow_ram().valid_bank(), 1u);

    (*board(2).nvm())[0x0300] = 0x1234;
    sim::SimHost other_host;
    sim::Machine other(other_host);
    ASSERT_TRUE(other.load(machine->describe(), error)) << error;
    // An ASSERT, because the loop below indexes four boards and must not run on fewer.
    ASSERT_EQ(other.boards().size(), 4u);
    for (size_t i = 0; i < 4; ++i)
        EXPECT_EQ(*other.boards()[i]->nvm(), *machine->boards()[i]->nvm()) << i;
    EXPECT_EQ(other.boards()[1]->functions().size(), 2u);
}

// A third- or fourth-generation 10-gigabit board with "flash" carries the
// whole chip behind every function's window; the flash fault fields reach
// the chip, the grant every window's lines and the ownership every
// function's semaphore, and a saved state keeps the chip's fields. A board
// without the chip names the field it cannot take.
// The older gigabit boards' and the on-die-NVM controller's flash fields
// reach their flash parts; only a flash on FLA has a grant to withhold.
TEST_F(MachineFileTest, FlashFaultFieldsReachTheOlderGigabitAndOnDieFlashes) {
    ASSERT_TRUE(Load(R"({"boards": [
        {"kind": "legacy-gigabit", "name": "fla", "bus": 1, "device_id": "1096", "functions": 1,
         "flash_size": 8192, "flash_read_only_byte": 8191, "flash_busy": true, "flash_grant_withheld": true},
        {"kind": "legacy-gigabit", "name": "par", "bus": 2, "device_id": "1004", "fail_flash_write_after": 4},
        {"kind": "ondie", "name": "die", "bus": 3, "flash_writes_fail": true, "flash_grant_withheld": true}]})"))
        << error;
    auto& fla = *static_cast<sim::LegacyGigabitCard*>(machine->board("fla"));
    ASSERT_NE(fla.parts.serial_flash, nullptr);
    // Addresses again: flash_bytes() must hand out the part's own bytes, since a copy would not
    // follow later writes to the part.
    EXPECT_EQ(fla.flash_bytes(), &fla.parts.serial_flash->bytes());
    // The entry sets the flash to 8192 bytes, so 8191 is its last byte and still allowed.
    EXPECT_EQ(fla.parts.serial_flash->write_faults().read_only_word, 8191);
    EXPECT_TRUE(fla.parts.serial_flash->busy_forever());
    // The grant is a matter of the function's access lines and not of the chip, so this fault is
    // found on the function while the others are on the part.
    EXPECT_TRUE(fla.registers.front()->faults().flash_grant_withheld);
    auto& par = *static_cast<sim::LegacyGigabitCard*>(machine->board("par"));
    // The device id decides the kind of flash: 1096 above got a serial part, 1004 gets a parallel
    // one. The pointer is checked with ASSERT because the next lines go through it.
    ASSERT_NE(par.parts.parallel_flash, nullptr);
    EXPECT_EQ(par.flash_bytes(), &par.parts.parallel_flash->bytes());
    EXPECT_EQ(par.parts.parallel_flash->write_faults().fail_countdown, 4u);
    // No "flash_id" was given, so this is the part the board takes by itself.
    EXPECT_EQ(par.parts.parallel_flash->chip().id, 0xBFD5);
    auto& die = *static_cast<sim::OnDieMachineBoard*>(machine->board("die"));
    ASSERT_NE(die.parts.flash, nullptr);
    EXPECT_EQ(die.flash_bytes(), &die.parts.flash->bytes());
    EXPECT_TRUE(die.parts.flash->write_faults().writes_fail);

    // A parallel part chosen by its id: a page part loads pages of its
    // size, and a saved state names the part.
    ASSERT_TRUE(Load(R"({"boards": [{"kind": "legacy-gigabit", "name": "pg", "bus": 1, "device_id": "1004",
                                     "flash_size": 32768, "flash_id": "1fdc"}]})"))
        << error;
    auto& pages = *static_cast<sim::LegacyGigabitCard*>(machine->board("pg"));
    ASSERT_NE(pages.parts.parallel_flash, nullptr);
    EXPECT_EQ(pages.parts.parallel_flash->chip().id, 0x1FDC);
    EXPECT_EQ(pages.parts.parallel_flash->chip().page_size, 64u);
    EXPECT_EQ(pages.parts.parallel_flash->bytes().size(), 32768u);
    // The id was given as "1fdc" and is saved in upper case. If the field were missing, value()
    // would give its fallback and the comparison would fail without an exception.
    EXPECT_EQ(pages.describe().value("flash_id", ""), "1FDC");

    EXPECT_FALSE(Load(R"({"boards": [{"kind": "legacy-gigabit", "name": "p", "bus": 1, "device_id": "1004",
                                      "flash_grant_withheld": true}]})"));
    EXPECT_NE(error.find("flash_grant_withheld"), std::string::npos) << error;
    // With "flash": false the board has no flash part that could be busy, so the fault must be
    // refused and not dropped in silence.
    EXPECT_FALSE(Load(R"({"boards": [{"kind": "ondie", "name": "n", "bus": 1, "device_id": "1532", "flash": false,
                                      "flash_busy": true}]})"));
    EXPECT_NE(error.find("flash_busy"), std::string::npos) << error;
}

TEST_F(MachineFileTest, FlashFaultFieldsReachTheTengigFlash) {
    ASSERT_TRUE(Load(R"({"boards": [
        {"kind": "tengig", "name": "t", "bus": 1, "device_id": "1528", "functions": 2, "flash": true,
         "flash_read_only_byte": 8191, "fail_flash_write_after": 3, "flash_busy": true,
         "flash_grant_withheld": true},
        {"kind": "tengig", "name": "f", "bus": 2, "device_id": "1563", "flash": true, "flash_units": 2,
         "protected": true, "flash_writes_fail": true}]})"))
        << error;
    auto& third = *static_cast<sim::TengigGenerationBoard*>(machine->board("t"));
    auto& fourth = *static_cast<sim::TengigGenerationBoard*>(machine->board("f"));
    ASSERT_NE(third.flash, nullptr);
    EXPECT_EQ(third.flash_bytes(), &third.flash->bytes());
    EXPECT_EQ(third.flash->bytes().size(), 0x200000u);
    EXPECT_EQ(third.flash->write_faults().read_only_word, 8191);
    EXPECT_EQ(third.flash->write_faults().fail_countdown, 3u);
    EXPECT_TRUE(third.flash->busy_forever());
    // One window for each of the two functions, both onto the one chip.
    ASSERT_EQ(third.windows.size(), 2u);
    for (const auto& function : third.registers)
        EXPECT_TRUE(function->faults().swesmbi_never);
    ASSERT_NE(fourth.flash, nullptr);
    // The size follows from "flash_units": 2 and not from a size field; the same 2 is looked for
    // again in the layout after the save.
    EXPECT_EQ(fourth.flash->bytes().size(), 0x10000u);
    EXPECT_TRUE(fourth.flash->write_faults().writes_fail);
    EXPECT_TRUE(fourth.protected_flash);

    std::string refused;
    // Empty settings replace the whole set of faults, so this call lifts them all. It must also
    // undo what was set outside the chip, which is why function 1's semaphore is checked as well.
    EXPECT_TRUE(third.set_flash_faults({}, refused));
    EXPECT_FALSE(third.flash->busy_forever());
    EXPECT_FALSE(third.registers[1]->faults().swesmbi_never);

    // Taken while the fixture's machine still holds both boards; the refused loads at the end
    // replace it.
    const nlohmann::json saved = machine->describe();
    sim::SimHost other_host;
    sim::Machine other(other_host);
    ASSERT_TRUE(other.load(saved, error)) << error;
    auto& again = *static_cast<sim::TengigGenerationBoard*>(other.board("f"));
    ASSERT_NE(again.flash, nullptr);
    EXPECT_EQ(again.layout.area_units, 2u);
    EXPECT_TRUE(again.protected_flash);

    EXPECT_FALSE(Load(R"({"boards": [{"kind": "tengig", "name": "n", "bus": 1, "device_id": "1528",
                                      "flash_writes_fail": true}]})"));
    EXPECT_NE(error.find("flash_writes_fail"), std::string::npos) << error;
    EXPECT_FALSE(Load(R"({"boards": [{"kind": "tengig", "name": "n", "bus": 1, "device_id": "10C6",
                                      "flash": true}]})"));
    // The quotes are part of the search, so a message about "flash_units" or another longer name
    // would not pass for this one.
    EXPECT_NE(error.find("\"flash\""), std::string::npos) << error;
}

// The newest board's shadow RAM is the first bank of its flash: both
// groups of fields reach the one part (a shadow-RAM word as its low byte),
// the grant the firmware's NVM lock and busy both the part and the
// firmware.
TEST_F(MachineFileTest, NvmAndFlashFaultFieldsReachTheNewestBoardsFlash) {
    ASSERT_TRUE(Load(R"({"boards": [
        {"kind": "newest", "name": "n", "bus": 1, "nvm_read_only_word": 100, "fail_nvm_write_after": 3,
         "nvm_grant_withheld": true},
        {"kind": "newest", "name": "f", "bus": 2, "flash_read_only_byte": 2097151, "flash_writes_fail": true,
         "flash_busy": true}]})"))
        << error;
    auto& nvm = *static_cast<sim::NewestMachineBoard*>(machine->board("n"));
    // The entry names word 100, and the part counts in bytes: the low byte of that word is at 2 ×
    // 100 = 200.
    EXPECT_EQ(nvm.model->flash().write_faults().read_only_word, 200);
    EXPECT_EQ(nvm.model->flash().write_faults().fail_countdown, 3u);
    EXPECT_TRUE(nvm.model->firmware().lock().busy_forever);
    // The withheld grant and the busy flash are separate faults of the firmware. This board was
    // given only the first, so the second must stay unset.
    EXPECT_FALSE(nvm.model->firmware().flash_busy());
    auto& flash = *static_cast<sim::NewestMachineBoard*>(machine->board("f"));
    // A flash field is already a byte offset and is not doubled as the word above was: 2097151 is
    // the last byte of the 0x200000.
    EXPECT_EQ(flash.model->flash().write_faults().read_only_word, 2097151);
    EXPECT_TRUE(flash.model->flash().write_faults().writes_fail);
    EXPECT_TRUE(flash.model->firmware().flash_busy());
    ASSERT_NE(flash.flash_bytes(), nullptr);
    EXPECT_EQ(flash.flash_bytes()->size(), 0x200000u);
    // A byte past the flash is refused with its field's name.
    EXPECT_FALSE(Load(R"({"boards": [{"kind": "newest", "name": "x", "bus": 3, "flash_read_only_byte": 2097152}]})"));
    EXPECT_NE(error.find("flash_read_only_byte"), std::string::npos) << error;
}

// The minor families' stores: the NVM fault fields reach each board's
// Microwire part and the flash fault fields its parallel flash; neither
// family has an NVM or flash grant to withhold, and a board without a flash
// takes no flash fault.
TEST_F(MachineFileTest, MinorFamiliesStoreFaultFieldsReachTheirParts) {
    ASSERT_TRUE(Load(R"({"boards": [
        {"kind": "fennic", "name": "f", "bus": 1, "nvm_read_only_word": 5, "fail_flash_write_after": 3,
         "flash_read_only_byte": 100, "flash_busy": true},
        {"kind": "sorvel", "name": "s", "bus": 2, "nvm_busy": true, "fail_nvm_write_after": 2,
         "flash_writes_fail": true}]})"))
        << error;
    auto& fennic = *static_cast<sim::FennicMachineBoard*>(machine->board("f"));
    // The board has a fault on word 5 of the NVM and one on byte 100 of the flash; the different
    // values show that each went to its own part.
    EXPECT_EQ(fennic.model->eeprom().write_faults().read_only_word, 5);
    ASSERT_NE(fennic.model->flash(), nullptr);
    EXPECT_EQ(fennic.model->flash()->write_faults().fail_countdown, 3u);
    EXPECT_EQ(fennic.model->flash()->write_faults().read_only_word, 100);
    EXPECT_TRUE(fennic.model->flash()->busy_forever());
    EXPECT_EQ(fennic.flash_bytes(), &fennic.model->flash()->bytes());
    auto& sorvel = *static_cast<sim::SorvelMachineBoard*>(machine->board("s"));
    EXPECT_EQ(sorvel.model->eeprom().write_faults().fail_countdown, 2u);
    EXPECT_TRUE(sorvel.model->flash()->write_faults().writes_fail);
    // The entry sets "nvm_busy" alone, and being busy must not pass over to the flash beside the
    // NVM.
    EXPECT_FALSE(sorvel.model->flash()->busy_forever());
    EXPECT_EQ(sorvel.flash_bytes(), &sorvel.model->flash()->bytes());

    struct Refused {
        const char* entry;
        const char* field;
    };
    const Refused refused[] = {
        {R"({"kind": "fennic", "name": "a", "bus": 1, "nvm_grant_withheld": true})", "nvm_grant_withheld"},
        {R"({"kind": "sorvel", "name": "a", "bus": 1, "flash_grant_withheld": true})", "flash_grant_withheld"},
        {R"({"kind": "fennic", "name": "a", "bus": 1, "flash": false, "flash_writes_fail": true})",
         "flash_writes_fail"},
    };
    for (const Refused& r : refused) {
        SCOPED_TRACE(r.entry);
        // The table holds single entries, so the boards array is put round each of them here.
        EXPECT_FALSE(Load(std::string(R"({"boards": [)") + r.entry + "]}"));
        EXPECT_NE(error.find(r.field), std::string::npos) << error;
    }
}

TEST_F(MachineFileTest, TheHexadecimalHelpers) {
    using namespace sim::machine_json;
    EXPECT_EQ(hex16(nlohmann::json("ffff")), 0xFFFF);
    // A JSON number is taken by its value and only a text is read as hexadecimal: 17 stays 17,
    // while "17" would be 23.
    EXPECT_EQ(hex16(nlohmann::json(17)), 17);
    // Five digits make 65536, one more than 16 bits hold. The result is then empty and not cut
    // down to 0.
    EXPECT_FALSE(hex16(nlohmann::json("10000")).has_value());
    EXPECT_FALSE(hex16(nlohmann::json(-1)).has_value());
    // A line may hold several words with spaces between, and the lines are joined in order, so how
    // the words are split into lines does not matter.
    EXPECT_EQ(words(nlohmann::json::array({"0001 0002", "ABCD"})), (std::vector<uint16_t>{1, 2, 0xABCD}));
    // The second argument is the number of words on a line; three words at two a line leave a
    // shorter last line.
    EXPECT_EQ(words_to_json({1, 2, 3}, 2), nlohmann::json::array({"0001 0002", "0003"}));
}

// The flash fault fields reach a blank 40-gigabit board's flash chip (its
// write faults, busy for ever, the grant of its lines on every function's
// window); a board whose firmware keeps the NVM has no flash and names the
// field it cannot take.
TEST_F(MachineFileTest, FlashFaultFieldsReachTheBlankFortygigFlash) {
    ASSERT_TRUE(Load(R"({"boards": [
        {"kind": "fortygig", "name": "f", "bus": 1, "functions": 2, "blank_nvm": true,
         "flash_read_only_byte": 2097151, "fail_flash_write_after": 9, "flash_busy": true,
         "flash_grant_withheld": true}]})"))
        << error;
    auto& blank = *static_cast<sim::FortygigMachineBoard*>(machine->board("f"));
    ASSERT_NE(blank.flash, nullptr);
    EXPECT_EQ(blank.flash_bytes(), &blank.flash->bytes());
    EXPECT_EQ(blank.flash->write_faults().read_only_word, 0x1FFFFF);
    EXPECT_EQ(blank.flash->write_faults().fail_countdown, 9u);
    std::string refused;
    sim::NvmFaultSettings faults;
    faults.writes_fail = true;
    // The new settings replace those from the entry and are not added to them: read_only_word goes
    // from 2097151 back to -1, which stands for no such byte.
    EXPECT_TRUE(blank.set_flash_faults(faults, refused));
    EXPECT_TRUE(blank.flash->write_faults().writes_fail);
    EXPECT_EQ(blank.flash->write_faults().read_only_word, -1);

    EXPECT_FALSE(Load(R"({"boards": [{"kind": "fortygig", "name": "f", "bus": 1, "blank_nvm": true,
                                      "flash_read_only_byte": 2097152}]})"));
    // Without "blank_nvm" the board has no flash chip, so a flash fault has nowhere to go and is
    // refused by name.
    EXPECT_FALSE(Load(R"({"boards": [{"kind": "fortygig", "name": "n", "bus": 1, "flash_writes_fail": true}]})"));
    EXPECT_NE(error.find("flash_writes_fail"), std::string::npos) << error;
}

} // namespace
