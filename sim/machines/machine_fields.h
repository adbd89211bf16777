// The typed fields of a board kind's entry in a machine file: one row per
// field, with its name, what it takes, its default and one line of help.
// A kind's rows are its whole list of fields besides the place every board
// has (kind, name, segment, bus, device) and the NVM and flash fault fields
// (machine.h): the loader checks every field an entry gives against its
// row before the kind's builder runs (a value of the wrong type or out of
// range answers `"<field>" must be ...`, naming what it takes), the builder
// reads the fields through the rows (a field left out reads as its row's
// default), the board's saved entry is written through them, and the
// README's field lists are checked against them (tests/tools).
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

namespace sim {

class Board;

enum class FieldType : uint8_t {
    Flag,   // true or false
    Number, // an integer from `low` to `high`: a power of two with `power_of_two`, one of `names` when given
    Name,   // one of `names`
    Hex,    // hexadecimal text of 1 to `digits` digits (a "0x" before them allowed), or a JSON number they hold
    Pair,   // "VVVV:DDDD"
    Mac,    // six hexadecimal bytes, with or without ':' or '-' between them
    Words,  // NVM words: an array of texts, each holding hexadecimal words separated by blanks
    Other,  // a form of its own, read by the kind's builder, whose every refusal names the field
};

struct EntryField {
    std::string_view name;
    FieldType type = FieldType::Flag;
    // The default as JSON text ("4", "true", "\"1521\""); empty when the
    // builder decides it (from the device, the place or the model).
    std::string_view value;
    // The default as the README gives it, when `value` does not say it.
    std::string_view shown;
    std::string_view help;
    int64_t low = 0;
    int64_t high = 0;
    bool power_of_two = false;
    unsigned digits = 0;
    std::span<const std::string_view> names;
    // Other: what the field takes, for the README and messages.
    std::string_view form;

    // What the field takes, as its refusal says it ("a number from 1 to 4",
    // "true or false", "\"unplugged\" or \"loopback\"").
    std::string takes() const;
    // The default as the README gives it.
    std::string default_text() const;
    // The README's line for the field: "- `name`: help (default: ...)".
    std::string readme_line() const;
};

// Row makers, so that a kind's table reads as a list.
constexpr EntryField make_field(std::string_view name, FieldType type, std::string_view value, std::string_view help,
                                std::string_view shown = {}) {
    EntryField field;
    field.name = name;
    field.type = type;
    field.value = value;
    field.help = help;
    field.shown = shown;
    return field;
}
constexpr EntryField flag_field(std::string_view name, bool value, std::string_view help) {
    return make_field(name, FieldType::Flag, value ? "true" : "false", help);
}
// A flag whose default the builder decides (`shown` says how).
constexpr EntryField flag_field_by(std::string_view name, std::string_view shown, std::string_view help) {
    return make_field(name, FieldType::Flag, {}, help, shown);
}
constexpr EntryField number_field(std::string_view name, int64_t low, int64_t high, std::string_view value,
                                  std::string_view help, std::string_view shown = {}) {
    EntryField field = make_field(name, FieldType::Number, value, help, shown);
    field.low = low;
    field.high = high;
    return field;
}
constexpr EntryField power_of_two_field(std::string_view name, int64_t low, int64_t high, std::string_view value,
                                        std::string_view help) {
    EntryField field = number_field(name, low, high, value, help);
    field.power_of_two = true;
    return field;
}
// A number that is one of `names` (their decimal texts).
constexpr EntryField numbers_field(std::string_view name, std::span<const std::string_view> names,
                                   std::string_view value, std::string_view help) {
    EntryField field = make_field(name, FieldType::Number, value, help);
    field.names = names;
    return field;
}
constexpr EntryField name_field(std::string_view name, std::span<const std::string_view> names, std::string_view value,
                                std::string_view help, std::string_view shown = {}) {
    EntryField field = make_field(name, FieldType::Name, value, help, shown);
    field.names = names;
    return field;
}
constexpr EntryField hex_field(std::string_view name, unsigned digits, std::string_view value, std::string_view help,
                               std::string_view shown = {}) {
    EntryField field = make_field(name, FieldType::Hex, value, help, shown);
    field.digits = digits;
    return field;
}
constexpr EntryField pair_field(std::string_view name, std::string_view value, std::string_view help,
                                std::string_view shown = {}) {
    return make_field(name, FieldType::Pair, value, help, shown);
}
constexpr EntryField mac_field(std::string_view help, std::string_view shown) {
    return make_field("mac", FieldType::Mac, {}, help, shown);
}
constexpr EntryField words_field(std::string_view help, std::string_view shown) {
    return make_field("nvm", FieldType::Words, {}, help, shown);
}
constexpr EntryField other_field(std::string_view name, std::string_view form, std::string_view value,
                                 std::string_view help, std::string_view shown = {}) {
    EntryField field = make_field(name, FieldType::Other, value, help, shown);
    field.form = form;
    return field;
}

// The row of a field (nullptr: the rows have none of that name).
const EntryField* find_field(std::span<const EntryField> fields, std::string_view name);

// Checks one value against its row: true, or false with
// `"<field>" must be ...` in `error`. An Other row's value is the
// builder's to check.
bool check_field(const EntryField& field, const nlohmann::json& value, std::string& error);

// A board entry read through its kind's rows. Every read names a row of
// the kind (a read of a field the kind has no row for, or a read without a
// fallback of a row whose default the builder decides, is a fault of the
// builder: it throws std::logic_error). The values were checked when the
// entry was loaded (check()), so the reads answer them as they are.
class EntryFields {
  public:
    EntryFields(const nlohmann::json& entry, std::span<const EntryField> fields) : entry_(entry), fields_(fields) {}
    // The rows of the entry's kind.
    explicit EntryFields(const nlohmann::json& entry);

    // Every field of the entry that has a row, checked against it.
    bool check(std::string& error) const;

    const nlohmann::json& entry() const { return entry_; }
    bool has(std::string_view name) const;
    // The value given, or the row's default.
    bool flag(std::string_view name) const;
    bool flag(std::string_view name, bool fallback) const;
    int64_t number(std::string_view name) const;
    int64_t number(std::string_view name, int64_t fallback) const;
    std::string text(std::string_view name) const;
    std::string text(std::string_view name, std::string_view fallback) const;
    uint32_t hex(std::string_view name) const;
    uint32_t hex(std::string_view name, uint32_t fallback) const;
    std::pair<uint16_t, uint16_t> pair(std::string_view name, std::pair<uint16_t, uint16_t> fallback) const;
    std::array<uint8_t, 6> mac(const std::array<uint8_t, 6>& fallback) const;
    // The words given (checked as texts of hexadecimal words when read:
    // nullopt when one is not).
    std::optional<std::vector<uint16_t>> words() const;
    // An Other field's value as given.
    const nlohmann::json& given(std::string_view name) const;

  private:
    const EntryField& row(std::string_view name, FieldType type) const;
    // The given value, or the row's default (which the row must have when
    // `fallback` is false, and must not have when it is true).
    nlohmann::json value(const EntryField& field, bool fallback) const;

    const nlohmann::json& entry_;
    std::span<const EntryField> fields_;
};

// A board's saved entry, written through its kind's rows: every value is
// checked against its row (a value the loader would refuse is a fault of
// the board's describe(): it throws std::logic_error).
class SavedEntry {
  public:
    // Starts with the board's kind, name and place (segment, bus, device).
    explicit SavedEntry(const Board& board);

    SavedEntry& flag(std::string_view name, bool value);
    SavedEntry& number(std::string_view name, int64_t value);
    SavedEntry& text(std::string_view name, std::string_view value);
    SavedEntry& hex(std::string_view name, uint32_t value);
    SavedEntry& pair(std::string_view name, uint16_t first, uint16_t second);
    SavedEntry& mac(const std::array<uint8_t, 6>& value);
    SavedEntry& words(const std::vector<uint16_t>& value);
    SavedEntry& other(std::string_view name, const nlohmann::json& value);
    SavedEntry& erase(std::string_view name);

    const nlohmann::json& json() const { return entry_; }

  private:
    SavedEntry& put(std::string_view name, FieldType type, nlohmann::json value);

    std::span<const EntryField> fields_;
    nlohmann::json entry_;
};

} // namespace sim
