// The typed fields of the machine files: every kind's every field refuses
// a value of each wrong type and each side of its range with the field's
// name, the values a new user tries first, the place every board has, the
// saves written through the rows, and the README's field lists made from
// the same rows. Loading a machine file starts no library and scans no
// bus, so each case is one fresh machine.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "host/sim_host.h"
#include "machines/machine.h"
#include "machines/machine_chipset.h"
#include "machines/machine_fortygig.h"
#include "machines/machine_gigabit.h"

namespace machine_fields_test {

using nlohmann::json;

// One board named "b" on bus 1, with the fields given.
json OneBoard(std::string_view kind, const json& fields = json::object()) {
    json entry = {{"kind", std::string(kind)}, {"name", "b"}, {"bus", 1}};
    for (const auto& item : fields.items())
        entry[item.key()] = item.value();
    return {{"boards", json::array({entry})}};
}

// A board of the kind that its builder takes: the kinds chosen by their
// device id get one.
json Sound(std::string_view kind) {
    if (kind == "legacy-gigabit")
        return {{"device_id", "1004"}};
    if (kind == "tengig")
        return {{"device_id", "1563"}};
    return json::object();
}

struct Loaded {
    bool ok = false;
    std::string error;
};

Loaded LoadOne(const json& description) {
    sim::SimHost host;
    sim::Machine machine(host);
    Loaded loaded;
    loaded.ok = machine.load_text(description.dump(), loaded.error);
    return loaded;
}

// A description expected to be refused: refused before any board is made,
// it leaves the machine as it was, so one machine serves them all (a load
// taken against expectation starts the next on a fresh one).
Loaded LoadRefused(const json& description) {
    static std::unique_ptr<sim::SimHost> host;
    static std::unique_ptr<sim::Machine> machine;
    if (machine == nullptr) {
        host = std::make_unique<sim::SimHost>();
        machine = std::make_unique<sim::Machine>(*host);
    }
    Loaded loaded;
    loaded.ok = machine->load_text(description.dump(), loaded.error);
    if (loaded.ok || !machine->boards().empty()) {
        machine.reset();
        host.reset();
    }
    return loaded;
}

std::string Quoted(std::string_view field) { return "\"" + std::string(field) + "\""; }

// The values of the wrong type and beyond the range of a field's row.
std::vector<json> WrongValues(const sim::EntryField& field) {
    const json common[] = {1e92, "x", 4294967297ull, 0.5, true, nullptr, json::array(), json::object()};
    std::vector<json> values;
    for (const json& value : common) {
        // A value of the field's own type that it takes is no wrong value.
        if ((field.type == sim::FieldType::Flag && value.is_boolean()) ||
            (field.type == sim::FieldType::Words && value == json::array()) ||
            (field.type == sim::FieldType::Other && field.name == "wire" && value.is_array()))
            continue;
        values.push_back(value);
    }
    switch (field.type) {
    case sim::FieldType::Flag:
        values.insert(values.end(), {1, "true"});
        break;
    case sim::FieldType::Number:
        if (!field.names.empty()) {
            for (std::string_view name : field.names) {
                values.push_back(std::stoll(std::string(name)) + 1);
                values.push_back(std::string(name));
            }
        } else {
            values.insert(values.end(), {field.low - 1, field.high + 1, 18446744073709551615ull});
            if (field.power_of_two)
                values.insert(values.end(), {field.low + 1, field.high * 2, field.high - 1});
        }
        break;
    case sim::FieldType::Name:
        values.insert(values.end(), {"", std::string(field.names[0]) + "x", json::array({field.names[0]})});
        break;
    case sim::FieldType::Hex:
        values.insert(values.end(), {-1, 1ll << (4 * field.digits), std::string(field.digits + 1, '1'), "0x", "g"});
        break;
    case sim::FieldType::Pair:
        values.insert(values.end(), {"1234", "12345:0001", "1234:", ":1234", "1234:5678:9"});
        break;
    case sim::FieldType::Mac:
        values.insert(values.end(), {"00:11", "00:11:22:33:44:55:66", "00:11:22:33:44:gg"});
        break;
    case sim::FieldType::Words:
        values.insert(values.end(), {json::array({1}), json::array({json::array()})});
        break;
    case sim::FieldType::Other:
        values.insert(values.end(), {json::array({1}), json::object({{"total_vfs", 1e92}})});
        break;
    }
    return values;
}

// The values each side of a row's range, or each of its names.
std::vector<json> SoundValues(const sim::EntryField& field) {
    switch (field.type) {
    case sim::FieldType::Flag:
        return {true, false};
    case sim::FieldType::Number: {
        if (field.names.empty())
            return {field.low, field.high};
        std::vector<json> values;
        for (std::string_view name : field.names)
            values.push_back(std::stoll(std::string(name)));
        return values;
    }
    case sim::FieldType::Name: {
        std::vector<json> values;
        for (std::string_view name : field.names)
            values.push_back(std::string(name));
        return values;
    }
    case sim::FieldType::Hex:
        return {std::string(field.digits, '0'), std::string(field.digits, 'F'), 0};
    case sim::FieldType::Pair:
        return {"8086:0001", "ffff:0000"};
    case sim::FieldType::Mac:
        return {"00:1b:21:00:00:00", "001B21000000"};
    case sim::FieldType::Words:
        return {json::array()};
    case sim::FieldType::Other:
        return field.name == "sriov" ? std::vector<json>{json{{"total_vfs", 1}}, json{{"total_vfs", 8}}}
                                     : std::vector<json>{"unplugged", "loopback", json::array({"loopback"})};
    }
    return {};
}

// Every kind's every field: a value of each wrong type and beyond each
// side of its range is refused with the field's name and what it takes;
// each side of the range loads, or is refused naming the field (a field
// another one rules out), and each name a field takes loads.
TEST(MachineFields, EveryKindsFieldRefusesEveryWrongValueByItsName) {
    for (const sim::BoardKind& kind : sim::board_kinds()) {
        for (const sim::EntryField& field : kind.fields) {
            SCOPED_TRACE(std::string(kind.name) + "." + std::string(field.name));
            json base = Sound(kind.name);
            for (const json& value : WrongValues(field)) {
                base[std::string(field.name)] = value;
                const Loaded loaded = LoadRefused(OneBoard(kind.name, base));
                EXPECT_FALSE(loaded.ok) << value.dump();
                if (field.type == sim::FieldType::Other)
                    EXPECT_EQ(loaded.error.rfind("b: " + Quoted(field.name) + " must be ", 0), 0u) << loaded.error;
                else
                    EXPECT_EQ(loaded.error, "b: " + Quoted(field.name) + " must be " + field.takes()) << value.dump();
            }
            for (const json& value : SoundValues(field)) {
                base[std::string(field.name)] = value;
                const Loaded loaded = LoadOne(OneBoard(kind.name, base));
                // Each name a row lists is one its builder knows.
                if (field.type == sim::FieldType::Name)
                    EXPECT_TRUE(loaded.ok) << value.dump() << ": " << loaded.error;
                else
                    EXPECT_TRUE(loaded.ok || loaded.error.find(Quoted(field.name)) != std::string::npos)
                        << value.dump() << ": " << loaded.error;
            }
        }
    }
}

// What the refusals say, as a user reads them.
TEST(MachineFields, RefusalsSayWhatTheFieldTakes) {
    struct Case {
        const char* kind;
        json fields;
        const char* error;
    };
    const Case cases[] = {
        {"switch", {{"bar4", 1.2e92}}, "b: \"bar4\" must be a number from -1 to 3"},
        {"switch", {{"vf_index", 4294967297ull}}, "b: \"vf_index\" must be a number from 0 to 63"},
        {"fennic", {{"nvm_words", 1e92}}, "b: \"nvm_words\" must be 64 or 256"},
        {"fennic", {{"flash_size", 0.5}}, "b: \"flash_size\" must be a power of two from 8192 to 16777216"},
        {"quarrin", {{"flash", 0.5}}, "b: \"flash\" must be true or false"},
        {"chipset", {{"data_path", "x"}}, "b: \"data_path\" must be true or false"},
        {"chipset", {{"circuit_breaker", "x"}}, "b: \"circuit_breaker\" must be true or false"},
        {"chipset", {{"valid_bank", 0.5}}, "b: \"valid_bank\" must be 0 or 1"},
        {"chipset", {{"functions", 2}}, "b: \"functions\" must be 1"},
        {"mellis", {{"phy", 4294967297ull}}, "b: \"phy\" must be a number from 1 to 9"},
        {"mellis", {{"wire", 1}}, "b: \"wire\" must be \"unplugged\" or \"loopback\""},
        {"fennic", {{"phy_id", "123456789"}}, "b: \"phy_id\" must be eight hexadecimal digits"},
        {"legacy-gigabit", {{"unidentified_flash", "100"}}, "b: \"unidentified_flash\" must be two hexadecimal digits"},
        {"legacy-gigabit", {{"device_id", "1010"}, {"functions", 3}}, "b: \"functions\" must be 1 or 2"},
        {"legacy-gigabit",
         {{"device_id", "1004"}, {"functions", 2}},
         "b: \"functions\" must be 1 (the device's ports)"},
        {"ondie", {{"subsystem", 5}}, "b: \"subsystem\" must be \"VVVV:DDDD\""},
        {"tengig", {{"revision", 300}}, "b: \"revision\" must be a number from 0 to 255"},
        {"gigabit", {{"sriov", {{"total_vfs", 1e92}}}}, "b: \"sriov\" must be {\"total_vfs\": 1 to 8}"},
        {"gigabit", {{"sriov", {{"total_vfs", 2}, {"more", 1}}}}, "b: \"sriov\" must be {\"total_vfs\": 1 to 8}"},
        {"newest", {{"flash_size", 2147483648ull}}, "b: \"flash_size\" must be a power of two from 131072 to 16777216"},
        {"sorvel", {{"flash_size", 1}}, "b: \"flash_size\" must be a power of two from 8192 to 16777216"},
        {"switch", {{"nvm", json::array()}}, "b: a board of kind \"switch\" has no field \"nvm\""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fields.dump());
        const Loaded loaded = LoadOne(OneBoard(c.kind, c.fields));
        EXPECT_FALSE(loaded.ok);
        EXPECT_EQ(loaded.error, c.error);
    }
}

// The values a new user tries first: every kind's own fields (those
// beside the identity, the function count, the MAC address and the NVM)
// given 1e92, "x", 4294967297 and 0.5 on a one-board machine, each refused
// with the field's name.
TEST(MachineFields, TheFirstValuesANewUserTriesAreRefusedByName) {
    const std::vector<std::string_view> server = {"vpd",          "vpd_pointer", "flash", "flash_size",
                                                  "flash_config", "wire",        "sriov", "circuit_breaker"};
    const std::pair<std::string_view, std::vector<std::string_view>> own[] = {
        {"quarrin", server},
        {"gigabit", server},
        {"dunmarrow", {"vpd"}},
        {"legacy-gigabit", {"nvm_flash", "flash", "flash_size", "flash_id", "unidentified_flash", "wire"}},
        {"chipset", {"phy", "valid_bank", "data_path", "circuit_breaker"}},
        {"ondie", {"flash", "protected", "firmware_valid"}},
        {"tengig", {"flash", "flash_units", "protected", "firmware_valid"}},
        {"switch", {"vf", "bar4", "fpga", "flash", "vf_index"}},
        {"mellis", {"phy", "wire"}},
        {"fennic", {"nvm_words", "flash", "flash_size", "phy_id", "wire"}},
        {"sorvel", {"pci_x", "flash", "flash_size", "link"}},
        {"newest", {"debug_mode", "blank", "flash_exposed", "flash_size"}},
        {"fortygig", {"blank_nvm", "wire"}},
    };
    size_t tried = 0;
    for (const auto& [kind, fields] : own) {
        for (std::string_view field : fields) {
            for (const json& value : {json(1e92), json("x"), json(4294967297ull), json(0.5)}) {
                SCOPED_TRACE(std::string(kind) + "." + std::string(field) + " = " + value.dump());
                ++tried;
                const Loaded loaded = LoadRefused(OneBoard(kind, {{std::string(field), value}}));
                EXPECT_FALSE(loaded.ok);
                EXPECT_EQ(loaded.error.rfind("b: " + Quoted(field) + " must be ", 0), 0u) << loaded.error;
            }
        }
    }
    EXPECT_EQ(tried, 224u);
}

// The place every board has is read without a cut: a bus of 2^32 + 1 is
// no bus 1.
TEST(MachineFields, ThePlaceIsReadWithoutACut) {
    struct Case {
        const char* field;
        int64_t high;
    };
    for (const Case& c : {Case{"segment", 255}, Case{"bus", 255}, Case{"device", 31}}) {
        for (const json& value : {json(4294967297ull), json(4294967296ull + 2), json(c.high + 1), json(-1), json(1e92),
                                  json(0.5), json("x"), json(true), json(nullptr)}) {
            SCOPED_TRACE(std::string(c.field) + " = " + value.dump());
            json description = OneBoard("quarrin", {{"functions", 1}});
            description["boards"][0][c.field] = value;
            const Loaded loaded = LoadOne(description);
            EXPECT_FALSE(loaded.ok);
            EXPECT_EQ(loaded.error,
                      "b: \"" + std::string(c.field) + "\" must be a number from 0 to " + std::to_string(c.high));
        }
    }
}

// The description's own fields and a text that is no JSON document: the
// title must be a text, and a document that does not parse is refused
// with the line where it stops.
TEST(MachineFields, TheDescriptionAndItsLines) {
    EXPECT_EQ(LoadOne(json{{"machine", 5}, {"boards", json::array()}}).error, "\"machine\" must be a text");
    sim::SimHost host;
    sim::Machine machine(host);
    std::string error;
    EXPECT_FALSE(machine.load_text("{\n  \"boards\": [\n    {\"kind\": \"quarrin\",,\n", error));
    EXPECT_EQ(error, "line 3: not a JSON document");
    // A number beyond what a double holds stops the document too.
    EXPECT_FALSE(machine.load_text("{\"boards\": [\n  {\"kind\": \"quarrin\", \"bus\": 1e400}]}", error));
    EXPECT_EQ(error, "line 2: not a JSON document");
    EXPECT_FALSE(machine.load_text("3333000000000E00830", error));
    EXPECT_EQ(error, "line 1: not a JSON document");
    EXPECT_FALSE(machine.load_text("{\"boards\": [1]}", error));
    EXPECT_EQ(error, "\"boards\": entry 1 must be an object");
}

// A saved board keeps the fields that shape it beyond its NVM: the frame
// path and circuit breaker of a chipset function and of a gigabit board,
// an on-die controller's invalid firmware, a 40-gigabit board's blank NVM
// and a switch's four port functions beside its VF load again as they
// were.
TEST(MachineFields, ASavedBoardKeepsTheFieldsThatShapeIt) {
    const json description = {
        {"boards",
         {{{"kind", "chipset"},
           {"name", "c"},
           {"bus", 0},
           {"device", 25},
           {"data_path", true},
           {"circuit_breaker", true}},
          {{"kind", "gigabit"}, {"name", "g"}, {"bus", 1}, {"functions", 1}, {"circuit_breaker", true}},
          {{"kind", "ondie"}, {"name", "o"}, {"bus", 2}, {"firmware_valid", false}},
          {{"kind", "fortygig"}, {"name", "f"}, {"bus", 3}, {"functions", 1}, {"blank_nvm", true}},
          {{"kind", "switch"}, {"name", "s"}, {"bus", 4}, {"functions", 4}, {"vf", true}}}}};
    sim::SimHost host;
    sim::Machine machine(host);
    std::string error;
    ASSERT_TRUE(machine.load_text(description.dump(), error)) << error;
    sim::SimHost other_host;
    sim::Machine other(other_host);
    ASSERT_TRUE(other.load(machine.describe(), error)) << error;
    auto& chipset = *static_cast<sim::ChipsetMachineBoard*>(other.board("c"));
    EXPECT_NE(chipset.frames, nullptr);
    if (chipset.frames != nullptr) {
        EXPECT_NE(chipset.frames->config().breaker, sim::GigabitBoard::Breaker::None);
    }
    auto& gigabit = *static_cast<sim::GigabitServerBoard*>(other.board("g"));
    EXPECT_EQ(gigabit.registers[0]->config().breaker, sim::GigabitBoard::Breaker::Direct);
    auto& ondie = *static_cast<sim::OnDieMachineBoard*>(other.board("o"));
    EXPECT_EQ(ondie.parts.board->config().fwsm & 0x8000u, 0u);
    auto& fortygig = *static_cast<sim::FortygigMachineBoard*>(other.board("f"));
    EXPECT_NE(fortygig.flash, nullptr);
    EXPECT_EQ(other.board("s")->functions().size(), 5u);
    EXPECT_EQ(other.describe(), machine.describe());
}

// A board left to its defaults saves each row's default as the README
// gives it (where the README gives a value).
TEST(MachineFields, ASavedBoardShowsEveryRowsDefault) {
    for (const sim::BoardKind& kind : sim::board_kinds()) {
        sim::SimHost host;
        sim::Machine machine(host);
        std::string error;
        ASSERT_TRUE(machine.load_text(OneBoard(kind.name, Sound(kind.name)).dump(), error)) << error;
        const json saved = machine.boards().front()->describe();
        for (const sim::EntryField& field : kind.fields) {
            const json shown = json::parse(field.default_text(), nullptr, false);
            if (shown.is_discarded() || !saved.contains(field.name) || Sound(kind.name).contains(field.name))
                continue;
            EXPECT_EQ(saved[std::string(field.name)], shown) << kind.name << "." << field.name;
        }
    }
}

// The README's field lists are the rows' lines: each list follows a
// comment naming the kinds whose rows it gives, its items wrapped at 110
// columns.
std::string Wrapped(const std::string& line) {
    std::string text;
    std::string current;
    std::istringstream words(line);
    std::string word;
    while (words >> word) {
        const size_t width = current.size() + (current.empty() ? 0 : 1) + word.size();
        if (!current.empty() && width > 110) {
            text += current + "\n";
            current = "  " + word;
        } else {
            current += (current.empty() ? "" : " ") + word;
        }
    }
    return text + current + "\n";
}

TEST(MachineFields, TheReadmeListsEveryRow) {
    const std::string source = __FILE__;
    const std::string path = source.substr(0, source.rfind("/tests/")) + "/sim/machines/README.md";
    std::ifstream file(path);
    ASSERT_TRUE(file) << path;
    std::vector<std::string> lines;
    for (std::string line; std::getline(file, line);)
        lines.push_back(line);
    std::vector<std::string_view> listed;
    const std::string marker = "<!-- fields of ";
    for (size_t i = 0; i < lines.size(); ++i) {
        if (lines[i].rfind(marker, 0) != 0)
            continue;
        std::istringstream names(lines[i].substr(marker.size()));
        std::vector<std::string> kinds;
        for (std::string name; names >> name && name != "-->";)
            kinds.push_back(name);
        ASSERT_FALSE(kinds.empty()) << lines[i];
        const sim::BoardKind* first = sim::find_board_kind(kinds.front());
        ASSERT_NE(first, nullptr) << lines[i];
        std::string expected;
        for (const sim::EntryField& field : first->fields)
            expected += Wrapped(field.readme_line());
        std::string given;
        for (size_t j = i + 1; j < lines.size() && !lines[j].empty(); ++j)
            given += lines[j] + "\n";
        EXPECT_EQ(given, expected) << "the README's list after \"" << lines[i] << "\" should read:\n" << expected;
        for (const std::string& name : kinds) {
            const sim::BoardKind* kind = sim::find_board_kind(name);
            ASSERT_NE(kind, nullptr) << name;
            EXPECT_EQ(kind->fields.data(), first->fields.data()) << name << " lists other rows than " << kinds.front();
            listed.push_back(kind->name);
        }
    }
    for (const sim::BoardKind& kind : sim::board_kinds())
        EXPECT_NE(std::find(listed.begin(), listed.end(), kind.name), listed.end())
            << "the README lists no fields of " << kind.name;
}

} // namespace machine_fields_test
