/*
 * Turns a JSON machine description into boards on a simulated PCI bus, and back into JSON. Loading
 * runs from load_file through load_text and load to add_board, which checks an entry against its
 * kind's field rows before the kind's builder runs, then applies the fault fields to the finished
 * board and keeps it. describe and save_file go the other way, asking each kept board for its
 * entry. Builders draw on the machine's memory, port and root-port counters, which only move
 * forward, so a place given out is not given out again by them. The machine_json helpers translate
 * between JSON values and hexadecimal numbers, addresses and words, and answer an empty optional
 * for a value they cannot read.
 */
#include "machine.h"

#include <cctype>
#include <cstdio>
#include <fstream>
#include <optional>
#include <set>
#include <sstream>

namespace sim {

using nlohmann::json;

// The answer points into the table behind board_kinds(), so the caller does not own it; nullptr
// means no kind has this name.
const BoardKind* find_board_kind(std::string_view name) {
    for (const BoardKind& kind : board_kinds())
        if (kind.name == name)
            return &kind;
    return nullptr;
}

namespace {
// The memory-mapped configuration window the firmware tables announce.
constexpr uint64_t kEcamBase = 0xE0000000ull;

// The place every kind's entry has, besides its kind and name.
constexpr EntryField kPlaceFields[] = {
    number_field("segment", 0, 255, "0", "the PCI segment"),
    number_field("bus", 0, 255, "", "the bus the board sits on", "required"),
    number_field("device", 0, 31, "0", "the PCI device number of the board's slot"),
};
// The fault fields of each store, in NvmFaultSettings' order: the n-th
// write dropped, a word (or byte) left as it is, no write taken, the grant
// withheld, busy for ever.
using FaultFields = std::array<std::string_view, 5>;
// The position carries the type too: read_store_faults reads entries 0 and 1 as numbers and 2 to 4
// as booleans, and first_fault_field picks names by the same index. Reordering one list without
// those two methods would set the wrong fault.
constexpr FaultFields kNvmFaultFields = {"fail_nvm_write_after", "nvm_read_only_word", "nvm_writes_fail",
                                         "nvm_grant_withheld", "nvm_busy"};
// read_store_faults compares its list with this one by content to tell flash from NVM, so the two
// lists must not become equal.
constexpr FaultFields kFlashFaultFields = {"fail_flash_write_after", "flash_read_only_byte", "flash_writes_fail",
                                           "flash_grant_withheld", "flash_busy"};

// Accepts the fault fields of both stores for every kind. Whether the board can have the fault is
// settled later, when read_nvm_faults hands the settings to the built board.
bool known_field(const BoardKind& kind, std::string_view field) {
    if (field == "kind" || field == "name" || find_field(kPlaceFields, field) != nullptr ||
        find_field(kind.fields, field) != nullptr)
        return true;
    for (const FaultFields& list : {kNvmFaultFields, kFlashFaultFields})
        for (std::string_view known : list)
            if (known == field)
                return true;
    return false;
}

// "\"kind\" must be \"quarrin\", \"gigabit\", ... or \"newest\"".
std::string kind_refusal() {
    std::vector<std::string_view> names;
    for (const BoardKind& kind : board_kinds())
        names.push_back(kind.name);
    // The list of names comes from board_kinds() itself, so a new kind shows up in the message
    // without a change here. The JSON null passed below is there only to draw check_field's
    // message; its result is not used.
    const EntryField field = name_field("kind", names, "", "");
    std::string error;
    check_field(field, nullptr, error);
    return error;
}

// Where a text stops being a JSON document: a reader that keeps nothing
// and notes the position of the first fault (a token that is no JSON, or a
// number beyond what a double holds).
class FaultPosition : public json::json_sax_t {
  public:
    // Counts the characters read up to and including the faulty one, so the first character of a
    // text is 1. It stays 0 when the parser reports no fault.
    size_t position = 0;
    bool null() override { return true; }
    bool boolean(bool) override { return true; }
    bool number_integer(json::number_integer_t) override { return true; }
    bool number_unsigned(json::number_unsigned_t) override { return true; }
    bool number_float(json::number_float_t, const json::string_t&) override { return true; }
    bool string(json::string_t&) override { return true; }
    bool binary(json::binary_t&) override { return true; }
    bool start_object(std::size_t) override { return true; }
    bool key(json::string_t&) override { return true; }
    bool end_object() override { return true; }
    bool start_array(std::size_t) override { return true; }
    bool end_array() override { return true; }
    // Answering false stops the parser at the first fault; the other callbacks answer true so that
    // it reads on.
    bool parse_error(std::size_t at, const std::string&, const json::exception&) override {
        position = at;
        return false;
    }
};

// The line (from 1) where a text that is no JSON document stops being one.
size_t fault_line(std::string_view text) {
    FaultPosition fault;
    // Strict, with comments skipped, as load_text parses. Were the two to differ, a comment could
    // be reported as the fault in place of the real one.
    json::sax_parse(text, &fault, json::input_format_t::json, true, true);
    size_t line = 1;
    // Counts the line breaks before the faulty character, not that character itself. For "{", a
    // line break, two blanks and "x", the position is 5, the first four characters hold one break
    // and the answer is 2. A string cut off by a line break is thus reported on the line it began.
    // The second bound covers a fault at the end of the text, whose position lies beyond the last
    // character.
    for (size_t i = 0; i + 1 < fault.position && i < text.size(); ++i)
        line += text[i] == '\n';
    return line;
}

// The field of the first fault the settings give, or "" when none.
std::string first_fault_field(const NvmFaultSettings& faults, const FaultFields& fields) {
    // Compares the settings with default ones in the order of the list, so with several faults set
    // only the earliest is named: a dropped third write together with busy gives fields[0].
    const NvmFaultSettings none;
    return std::string(faults.fail_write_after != none.fail_write_after ? fields[0]
                       : faults.read_only_word != none.read_only_word   ? fields[1]
                       : faults.writes_fail                             ? fields[2]
                       : faults.grant_withheld                          ? fields[3]
                       : faults.busy                                    ? fields[4]
                                                                        : "");
}

// One store's fault fields of an entry, given to the board built from it;
// `size` is the store's size in its units (words or bytes) and `store`
// names it in messages.
bool read_store_faults(const json& entry, Board& board, const FaultFields& fields, size_t size, std::string_view store,
                       std::string& error) {
    NvmFaultSettings faults;
    bool any = false;
    for (size_t i = 0; i < fields.size(); ++i) {
        const std::string key(fields[i]);
        if (!entry.contains(key))
            continue;
        // Set by the field's presence, not its value: a fault given as false still sends the
        // settings to the board.
        any = true;
        const json& value = entry[key];
        if (i < 2) {
            // The parser stores 5 as an unsigned number but -1 and 1.5 as other types, so those
            // two leave `number` empty and are refused below.
            const auto number =
                value.is_number_unsigned() ? std::optional<uint64_t>(value.get<uint64_t>()) : std::optional<uint64_t>();
            if (i == 0) {
                // 0 is refused because the settings use it for "no write dropped".
                if (!number || *number == 0) {
                    error = "\"" + key + "\" must be a number from 1";
                    return false;
                }
                faults.fail_write_after = *number;
            } else {
                // A store of 64 units takes 0 to 63. With size 0 no number passes, and the message
                // then says the store is absent, since a range would end at size - 1.
                if (!number || *number >= size) {
                    error = size == 0
                                ? "\"" + key + "\": the board has no " + std::string(store)
                                : "\"" + key + "\" must be " + (fields == kFlashFaultFields ? "a byte" : "a word") +
                                      " of the " + std::string(store) + ", 0 to " + std::to_string(size - 1);
                    return false;
                }
                faults.read_only_word = static_cast<int>(*number);
            }
            continue;
        }
        if (!value.is_boolean()) {
            error = "\"" + key + "\" must be true or false";
            return false;
        }
        // Only indexes 2, 3 and 4 get here, so the last choice stands for busy alone.
        bool& flag = i == 2 ? faults.writes_fail : i == 3 ? faults.grant_withheld : faults.busy;
        flag = value.get<bool>();
    }
    // With no fault field in the entry the board's setter is not called, and whatever faults its
    // builder gave it stay.
    if (!any)
        return true;
    std::string refused;
    const bool taken =
        fields == kFlashFaultFields ? board.set_flash_faults(faults, refused) : board.set_nvm_faults(faults, refused);
    if (!taken) {
        error = "\"" + refused + "\": the board's " + std::string(store) + " cannot have this fault";
        return false;
    }
    return true;
}

// Sizes are in each store's own unit, words for the NVM and bytes for the flash, and 0 for a store
// the board does not offer. A board that answers nullptr from nvm() therefore refuses
// "nvm_read_only_word" even if it has flash bytes. The flash fields are read only once the NVM
// fields have passed.
bool read_nvm_faults(const json& entry, Board& board, std::string& error) {
    const size_t words = board.nvm() != nullptr ? board.nvm()->size() : 0;
    const std::vector<uint8_t>* flash = board.flash_bytes();
    const size_t bytes = flash != nullptr ? flash->size() : 0;
    return read_store_faults(entry, board, kNvmFaultFields, words, "NVM", error) &&
           read_store_faults(entry, board, kFlashFaultFields, bytes, "flash", error);
}
} // namespace

// The default for a kind that does not override it. It stores nothing: default settings answer
// true with `refused` empty, while busy answers false with "nvm_busy". A kind that can have faults
// must override it to take them.
bool Board::set_nvm_faults(const NvmFaultSettings& faults, std::string& refused) {
    // A board without an NVM takes only the settings that change nothing.
    refused = first_fault_field(faults, kNvmFaultFields);
    return refused.empty();
}

// Uses the flash names, so that a busy flash is refused as "flash_busy" and the message points to
// the field the entry holds.
bool Board::set_flash_faults(const NvmFaultSettings& faults, std::string& refused) {
    // A board whose flash has no faults (or that has no flash) takes only
    // the settings that change nothing.
    refused = first_fault_field(faults, kFlashFaultFields);
    return refused.empty();
}

Machine::Machine(SimHost& host)
    : host_(host), bus_(std::make_unique<PciBus>(host)), firmware_(std::make_unique<FirmwareTables>(host)) {
    // A host bridge (class 06, subclass 00) at 00:00.0, the usual first function of a PCI
    // hierarchy.
    bus_->add_function(PciAddress::at(0, 0)).identity(0x8086, 0x3E10).class_code(0x06, 0x00);
    // The bus and the firmware tables must be given the same base: software finds the window
    // through the tables and then reads configuration space at that address.
    bus_->map_ecam(kEcamBase);
    firmware_->standard_acpi(kEcamBase);
    bus_->install_sockets();
}

// Members go in reverse order of declaration, so the boards are destroyed before the firmware
// tables and the bus. Keep boards_ declared after bus_.
Machine::~Machine() = default;

// Rounds the next free address up to a multiple of the size, at least one 4 KiB page, as a PCI
// memory window must be aligned to its size. From 0xF0000000, a 0x20000 window gets 0xF0000000; a
// 0x100000 window after it gets 0xF0100000, and the gap between them stays unused.
uint64_t Machine::allocate_memory(uint64_t size) {
    const uint64_t align = size < 0x1000 ? 0x1000 : size;
    next_memory_ = (next_memory_ + align - 1) / align * align;
    const uint64_t base = next_memory_;
    next_memory_ += align;
    return base;
}

// The same scheme for I/O ports, with 0x20 as the smallest step. After a first range of 0x20 at
// 0xC000, a range of 0x100 starts at 0xC100.
uint16_t Machine::allocate_ports(uint16_t size) {
    const uint16_t align = size < 0x20 ? 0x20 : size;
    next_port_ = static_cast<uint16_t>((next_port_ + align - 1) / align * align);
    const uint16_t base = next_port_;
    next_port_ = static_cast<uint16_t>(next_port_ + align);
    return base;
}

void Machine::ensure_bus(uint8_t segment, uint8_t bus) {
    // Bus 0 is the root bus and needs no bridge to reach it.
    if (bus == 0)
        return;
    // A bridge already covers the bus when the bus lies within its secondary to subordinate range,
    // both ends included. That makes the call repeatable: a second board on the same bus adds no
    // second root port.
    for (PciFunction* function : bus_->functions())
        if (function->address().segment == segment && function->is_bridge() && function->secondary_bus() <= bus &&
            bus <= function->subordinate_bus())
            return;
    // Root ports 00:1c.0 to 00:1f.7, one per bus that boards sit on.
    const uint8_t device = static_cast<uint8_t>(0x1C + next_root_port_ / 8);
    // Eight ports fill one device: port 0 is 1c.0 and port 9 is 1d.1. The counter is shared by all
    // segments, so a port in another segment does not start again at 1c.0.
    const uint8_t function = static_cast<uint8_t>(next_root_port_ % 8);
    ++next_root_port_;
    // Secondary and subordinate are the same, so the port leads to this bus alone. The
    // multifunction mark matters because a PCI scan looks at functions 1 to 7 only when function 0
    // carries it.
    bus_->add_bridge(PciAddress::at(0, device, function, segment), bus, bus).identity(0x8086, 0xA110).multifunction();
}

// The machine owns the board. The pointer stays valid while more boards are added, since the
// vector moves only the unique_ptrs.
Board* Machine::board(std::string_view name) {
    for (const auto& board : boards_)
        if (board->name() == name)
            return board.get();
    return nullptr;
}

std::vector<std::string_view> machine_file_fields() {
    // "total_vfs" is written out by hand because the loops below collect only the names of the
    // rows themselves; a further field nested inside a row's value has to be added here as well. A
    // name that several kinds share appears once for each of them.
    std::vector<std::string_view> names = {"machine", "boards", "kind", "name", "total_vfs"};
    for (const EntryField& field : kPlaceFields)
        names.push_back(field.name);
    // The braces copy both lists for the loop only, but the collected names view string literals
    // and outlive it.
    for (const FaultFields& list : {kNvmFaultFields, kFlashFaultFields})
        names.insert(names.end(), list.begin(), list.end());
    for (const BoardKind& kind : board_kinds())
        for (const EntryField& field : kind.fields)
            names.push_back(field.name);
    return names;
}

Board* Machine::add_board(const json& entry, std::string& error) {
    if (!entry.is_object()) {
        error = "a board entry must be an object";
        return nullptr;
    }
    // Presence is tested before each read, here and below, because operator[] on a const JSON
    // object must not be given a missing key.
    if (!entry.contains("kind") || !entry["kind"].is_string()) {
        error = "a board entry needs a \"kind\"";
        return nullptr;
    }
    const std::string kind_name = entry["kind"].get<std::string>();
    const BoardKind* kind = find_board_kind(kind_name);
    if (kind == nullptr) {
        error = kind_refusal();
        return nullptr;
    }
    // Read before the remaining fields because every later message begins with the board's name.
    if (!entry.contains("name") || !entry["name"].is_string() || entry["name"].get<std::string>().empty()) {
        error = "a board entry needs a \"name\"";
        return nullptr;
    }
    const std::string name = entry["name"].get<std::string>();
    // board() finds boards by name alone, so a second board of the same name could not be reached
    // through it.
    if (board(name) != nullptr) {
        error = name + ": \"name\" must be unique in the machine";
        return nullptr;
    }
    // Checks only the place fields that are present; the missing "bus" is caught just after. The
    // entry_ helpers rely on both checks when a builder reads its place.
    for (const EntryField& field : kPlaceFields)
        if (entry.contains(field.name) && !check_field(field, entry[std::string(field.name)], error)) {
            error = name + ": " + error;
            return nullptr;
        }
    if (!entry.contains("bus")) {
        error = name + ": a board entry needs a \"bus\"";
        return nullptr;
    }
    // Refusing unknown fields makes a misspelt one an error, where it would otherwise leave its
    // default in force unnoticed.
    for (const auto& item : entry.items())
        if (!known_field(*kind, item.key())) {
            error = name + ": a board of kind \"" + kind_name + "\" has no field \"" + item.key() + "\"";
            return nullptr;
        }
    if (!EntryFields(entry, kind->fields).check(error)) {
        error = name + ": " + error;
        return nullptr;
    }
    // The faults come after the build because their range check needs the size of the stores the
    // builder made. When either step fails, `built` is dropped and boards_ is left as it was.
    std::unique_ptr<Board> built = kind->build(*this, entry, error);
    if (!built || !read_nvm_faults(entry, *built, error)) {
        error = name + ": " + error;
        return nullptr;
    }
    boards_.push_back(std::move(built));
    return boards_.back().get();
}

bool Machine::load(const json& description, std::string& error) {
    if (!description.is_object() || !description.contains("boards") || !description["boards"].is_array()) {
        error = "a machine description must be a JSON object with a \"boards\" array";
        return false;
    }
    if (description.contains("machine")) {
        if (!description["machine"].is_string()) {
            error = "\"machine\" must be a text";
            return false;
        }
        // Taken before the boards, so the title is set even if an entry fails later. A description
        // without one leaves the earlier title in place.
        title_ = description["machine"].get<std::string>();
    }
    size_t number = 0;
    for (const json& entry : description["boards"]) {
        ++number;
        // Every value is read through its field's row; the JSON library
        // throwing here is a fault of a builder, answered with the entry.
        try {
            // add_board makes this check too, but it does not know the entry's number, and an
            // entry that is no object has no name to report.
            if (!entry.is_object()) {
                error = "\"boards\": entry " + std::to_string(number) + " must be an object";
                return false;
            }
            if (add_board(entry, error) == nullptr)
                return false;
        } catch (const json::exception& failure) {
            error = "\"boards\": entry " + std::to_string(number) + ": " + failure.what();
            return false;
        }
    }
    return true;
}

bool Machine::load_text(std::string_view text, std::string& error) {
    // Parses without exceptions and skips comments: a fault gives a discarded value, and only then
    // is the text read again to find its line.
    const json description = json::parse(text, nullptr, false, true);
    if (description.is_discarded()) {
        error = "line " + std::to_string(fault_line(text)) + ": not a JSON document";
        return false;
    }
    return load(description, error);
}

bool Machine::load_file(const std::string& path, std::string& error) {
    std::ifstream file(path);
    if (!file) {
        error = "cannot read " + path;
        return false;
    }
    std::stringstream text;
    text << file.rdbuf();
    if (!load_text(text.str(), error)) {
        error = path + ": " + error;
        return false;
    }
    return true;
}

json Machine::describe() const {
    // Starts as an array, not a null value, so that a machine without boards is saved with
    // "boards": [], which load accepts. Boards keep the order they were added in.
    json boards = json::array();
    for (const auto& board : boards_)
        boards.push_back(board->describe());
    json description = json::object();
    if (!title_.empty())
        description["machine"] = title_;
    description["boards"] = std::move(boards);
    return description;
}

bool Machine::save_file(const std::string& path, std::string& error) const {
    // Opening empties a file that already exists, so its earlier contents are gone even if the
    // writing then fails.
    std::ofstream file(path);
    if (!file) {
        error = "cannot write " + path;
        return false;
    }
    file << describe().dump(2) << '\n';
    if (!file) {
        error = "cannot write " + path;
        return false;
    }
    return true;
}

// ---- entry helpers -------------------------------------------------------------------

namespace machine_json {

namespace {

// Only whole texts of 1 to `max_digits` digits pass, the prefix not counted: "0x1F" gives 1, then
// 1 * 16 + 15 = 31. A bare "0x" keeps its prefix and fails on the "x". Callers keep `max_digits`
// to 8 or less, or the higher digits would be shifted out of the 32 bits.
std::optional<uint32_t> parse_hex(std::string_view text, size_t max_digits) {
    if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X'))
        text.remove_prefix(2);
    if (text.empty() || text.size() > max_digits)
        return std::nullopt;
    uint32_t value = 0;
    for (char c : text) {
        // The cast is needed because the character functions are undefined for negative values,
        // which a plain char can hold.
        if (!std::isxdigit(static_cast<unsigned char>(c)))
            return std::nullopt;
        value = value << 4 | static_cast<uint32_t>(std::isdigit(static_cast<unsigned char>(c))
                                                       ? c - '0'
                                                       : std::tolower(static_cast<unsigned char>(c)) - 'a' + 10);
    }
    return value;
}

} // namespace

std::optional<uint32_t> hex_number(const json& value, unsigned digits) {
    // Four digits give 0xFFFF. From eight digits on the limit is fixed at 32 bits, which also
    // keeps the shift within its 64-bit operand.
    const uint64_t limit = digits >= 8 ? 0xFFFFFFFFull : (1ull << (4 * digits)) - 1;
    // A JSON number counts by its value, not its digits: 1521 gives 0x05F1, while the text "1521"
    // gives 0x1521. This test must precede the next one, which is true for unsigned numbers too
    // and would read a very large one as negative.
    if (value.is_number_unsigned())
        return value.get<uint64_t>() <= limit ? std::optional<uint32_t>(static_cast<uint32_t>(value.get<uint64_t>()))
                                              : std::nullopt;
    if (value.is_number_integer()) {
        const int64_t number = value.get<int64_t>();
        return number >= 0 && static_cast<uint64_t>(number) <= limit
                   ? std::optional<uint32_t>(static_cast<uint32_t>(number))
                   : std::nullopt;
    }
    if (!value.is_string())
        return std::nullopt;
    return parse_hex(value.get<std::string>(), digits);
}

std::optional<uint16_t> hex16(const json& value) {
    const auto number = hex_number(value, 4);
    if (!number)
        return std::nullopt;
    return static_cast<uint16_t>(*number);
}

std::optional<std::pair<uint16_t, uint16_t>> hex_pair(const json& value) {
    if (!value.is_string())
        return std::nullopt;
    const std::string text = value.get<std::string>();
    // Splits at the first colon; a second one ends up in the right half and is refused there as no
    // hexadecimal digit. Halves may be short ("8086:1" gives 0x0001) but not empty.
    const size_t colon = text.find(':');
    if (colon == std::string::npos)
        return std::nullopt;
    const auto first = parse_hex(std::string_view(text).substr(0, colon), 4);
    const auto second = parse_hex(std::string_view(text).substr(colon + 1), 4);
    if (!first || !second)
        return std::nullopt;
    return std::make_pair(static_cast<uint16_t>(*first), static_cast<uint16_t>(*second));
}

std::optional<std::vector<uint8_t>> mac(const json& value) {
    if (!value.is_string())
        return std::nullopt;
    std::string digits;
    // Separators are dropped wherever they stand, so only the count of 12 remaining digits
    // decides, and a successful answer has exactly six bytes.
    for (char c : value.get<std::string>())
        if (c != ':' && c != '-')
            digits += c;
    if (digits.size() != 12)
        return std::nullopt;
    std::vector<uint8_t> bytes;
    for (size_t i = 0; i < 12; i += 2) {
        const auto byte = parse_hex(std::string_view(digits).substr(i, 2), 2);
        if (!byte)
            return std::nullopt;
        bytes.push_back(static_cast<uint8_t>(*byte));
    }
    return bytes;
}

// How the words are spread over the texts does not matter, and short ones are allowed ("1F" is
// 0x001F). An empty array is an empty list of words, not a failure; one bad word refuses the whole
// value.
std::optional<std::vector<uint16_t>> words(const json& value) {
    if (!value.is_array())
        return std::nullopt;
    std::vector<uint16_t> result;
    for (const json& line : value) {
        if (!line.is_string())
            return std::nullopt;
        std::istringstream fields(line.get<std::string>());
        std::string field;
        while (fields >> field) {
            const auto word = parse_hex(field, 4);
            if (!word)
                return std::nullopt;
            result.push_back(static_cast<uint16_t>(*word));
        }
    }
    return result;
}

// Writes what words() reads back: 20 words at 16 per line give a text of 16 and one of 4.
// `per_line` must not be 0, as it divides the index.
json words_to_json(const std::vector<uint16_t>& words, size_t per_line) {
    json lines = json::array();
    std::string line;
    for (size_t i = 0; i < words.size(); ++i) {
        if (!line.empty())
            line += ' ';
        line += hex_text(words[i], 4);
        if ((i + 1) % per_line == 0 || i + 1 == words.size()) {
            lines.push_back(line);
            line.clear();
        }
    }
    return lines;
}

// `digits` is the least width, not a limit: 0x1F with 4 gives "001F", but 0x12345 with 4 keeps its
// five digits. The buffer holds the eight digits a 32-bit value can need.
std::string hex_text(uint32_t value, int digits) {
    char text[12];
    std::snprintf(text, sizeof text, "%0*X", digits, value);
    return text;
}

void read_identity(const EntryFields& fields, BoardIdentity& identity) {
    identity.device_id = static_cast<uint16_t>(fields.hex("device_id", identity.device_id));
    // One field carries both halves, so an entry replaces the subsystem's vendor and device
    // together or neither.
    const auto subsystem = fields.pair("subsystem", {identity.subvendor, identity.subdevice});
    identity.subvendor = subsystem.first;
    identity.subdevice = subsystem.second;
    identity.revision = static_cast<uint8_t>(fields.number("revision", identity.revision));
}

// The narrowing to 8 bits here and in the two helpers below relies on add_board having checked the
// place against kPlaceFields.
uint8_t entry_segment(const json& entry) { return entry.contains("segment") ? entry["segment"].get<uint8_t>() : 0; }

// Reads without testing for presence, since add_board refuses an entry without "bus" before any
// builder runs.
uint8_t entry_bus(const json& entry) { return entry["bus"].get<uint8_t>(); }

uint8_t entry_device(const json& entry, uint8_t fallback) {
    return entry.contains("device") ? entry["device"].get<uint8_t>() : fallback;
}

std::array<uint8_t, 6> read_mac(const EntryFields& fields) {
    const uint8_t bus = entry_bus(fields.entry());
    const uint8_t device = entry_device(fields.entry());
    // The device number moves up three bits, the room PCI keeps for the function number: bus 2,
    // device 1 gives 00:1B:21:02:08:00. The segment takes no part, so boards at the same bus and
    // device in two segments need a "mac" of their own to differ.
    return fields.mac({0x00, 0x1B, 0x21, bus, static_cast<uint8_t>(device << 3), 0x00});
}

// The kind's describe() can add its own fields to the answer. It passes `functions` when the
// number to save is not the count of functions the board holds.
SavedEntry describe_board(const Board& board, const BoardIdentity& identity, size_t functions) {
    SavedEntry entry(board);
    entry.number("functions", static_cast<int64_t>(functions != 0 ? functions : board.functions().size()));
    entry.hex("device_id", identity.device_id);
    entry.pair("subsystem", identity.subvendor, identity.subdevice);
    entry.number("revision", identity.revision);
    return entry;
}

} // namespace machine_json

} // namespace sim
