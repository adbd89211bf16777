/*
 * Reads, checks and writes board entries by the rows of each board kind's field table. On loading,
 * EntryFields finds the kind's rows, check() holds the given values against them, and the typed
 * getters then convert a value or fall back to a default. On saving, SavedEntry starts from the
 * board's kind, name and place and sends each added field through the same check_field, so what is
 * written is what loading accepts. The getters unwrap parsed values without testing them, so
 * check() has to pass first.
 */
#include "machine_fields.h"

#include <limits>
#include <stdexcept>

#include "machine.h"

namespace sim {

using nlohmann::json;

namespace machine_fields_local {

// "a", "b" or "c" (each quoted when `quote`).
std::string one_of(std::span<const std::string_view> names, bool quote) {
    std::string text;
    for (size_t i = 0; i < names.size(); ++i) {
        // The last name is joined by "or", earlier ones by a comma; with two names, i = 1 is
        // already the last, giving "a or b".
        if (i != 0)
            text += i + 1 == names.size() ? " or " : ", ";
        text += quote ? "\"" + std::string(names[i]) + "\"" : std::string(names[i]);
    }
    return text;
}

std::string digits_word(unsigned digits) {
    switch (digits) {
    case 2:
        return "two";
    case 4:
        return "four";
    case 8:
        return "eight";
    default:
        return std::to_string(digits);
    }
}

// A JSON integer as a signed 64-bit value (nullopt: not an integer, or
// beyond what 64 bits hold).
std::optional<int64_t> integer(const json& value) {
    // nlohmann's is_number_integer() is also true for unsigned values, so these must be handled
    // first; otherwise 2^63 would reach get<int64_t>() and come out negative.
    if (value.is_number_unsigned()) {
        const uint64_t number = value.get<uint64_t>();
        if (number > static_cast<uint64_t>(std::numeric_limits<int64_t>::max()))
            return std::nullopt;
        return static_cast<int64_t>(number);
    }
    if (value.is_number_integer())
        return value.get<int64_t>();
    return std::nullopt;
}

bool names_contain(std::span<const std::string_view> names, std::string_view name) {
    for (std::string_view known : names)
        if (known == name)
            return true;
    return false;
}

// Tells whether a value has the row's type and lies within its limits. It must stay in step with
// EntryField::takes(), which words the same rules for the error text.
bool fits(const EntryField& field, const json& value) {
    switch (field.type) {
    case FieldType::Flag:
        return value.is_boolean();
    case FieldType::Number: {
        const auto number = integer(value);
        if (!number)
            return false;
        // A list of names replaces the range: the number is compared as decimal text, and low,
        // high and power_of_two are not consulted.
        if (!field.names.empty())
            return names_contain(field.names, std::to_string(*number));
        if (*number < field.low || *number > field.high)
            return false;
        // A power of two shares no bit with its predecessor: 64 & 63 is 0 and passes, 96 & 95 is
        // 64 and fails. Zero would pass the bit test too, hence the separate test for a positive
        // number.
        return !field.power_of_two || (*number > 0 && (*number & (*number - 1)) == 0);
    }
    case FieldType::Name:
        return value.is_string() && names_contain(field.names, value.get<std::string>());
    case FieldType::Hex:
        return machine_json::hex_number(value, field.digits).has_value();
    case FieldType::Pair:
        return machine_json::hex_pair(value).has_value();
    case FieldType::Mac:
        return machine_json::mac(value).has_value();
    case FieldType::Words:
        // Only the array's shape is judged here. Whether the texts parse shows in the optional
        // that words() returns, and the board builders compare the word count.
        if (!value.is_array())
            return false;
        for (const json& line : value)
            if (!line.is_string())
                return false;
        return true;
    // Any value passes, so the code that reads it through given() has to check its form itself.
    case FieldType::Other:
        return true;
    }
    return false;
}

// Reports a disagreement between the calling code and the field tables by throwing, whereas a bad
// value in an entry is reported through an error string.
[[noreturn]] void fault(std::string_view what, std::string_view name) {
    throw std::logic_error(std::string(what) + " \"" + std::string(name) + "\"");
}

} // namespace machine_fields_local

using namespace machine_fields_local;

// Tests its cases in the order fits() does, names before power_of_two before the plain range. A
// range of 1 to 2 reads "1 or 2", and one of 3 to 3 just "3".
std::string EntryField::takes() const {
    switch (type) {
    case FieldType::Flag:
        return "true or false";
    case FieldType::Number:
        if (!names.empty())
            return one_of(names, false);
        if (power_of_two)
            return "a power of two from " + std::to_string(low) + " to " + std::to_string(high);
        if (low == high)
            return std::to_string(low);
        if (high == low + 1)
            return std::to_string(low) + " or " + std::to_string(high);
        return "a number from " + std::to_string(low) + " to " + std::to_string(high);
    case FieldType::Name:
        return one_of(names, true);
    case FieldType::Hex:
        return digits_word(digits) + " hexadecimal digits";
    case FieldType::Pair:
        return "\"VVVV:DDDD\"";
    case FieldType::Mac:
        return "six hexadecimal bytes";
    case FieldType::Words:
        return "an array of texts of hexadecimal words";
    case FieldType::Other:
        return std::string(form);
    }
    return {};
}

// The shown text takes precedence, so a row with an empty value, whose default comes from the
// reading code, can still state one.
std::string EntryField::default_text() const { return std::string(shown.empty() ? value : shown); }

std::string EntryField::readme_line() const {
    return "- `" + std::string(name) + "`: " + std::string(help) + " (default: " + default_text() + ")";
}

const EntryField* find_field(std::span<const EntryField> fields, std::string_view name) {
    for (const EntryField& field : fields)
        if (field.name == name)
            return &field;
    return nullptr;
}

// The error is written only on refusal. A row "functions" with low 1 and high 2 would give:
// "functions" must be 1 or 2.
bool check_field(const EntryField& field, const json& value, std::string& error) {
    if (fits(field, value))
        return true;
    error = "\"" + std::string(field.name) + "\" must be " + field.takes();
    return false;
}

// ---- reading an entry ------------------------------------------------------------------

EntryFields::EntryFields(const json& entry) : entry_(entry) {
    const BoardKind* kind = find_board_kind(entry.at("kind").get<std::string>());
    if (kind == nullptr)
        fault("no board kind", entry.at("kind").get<std::string>());
    fields_ = kind->fields;
}

bool EntryFields::check(std::string& error) const {
    // Keys without a row are passed over here, not refused, and the walk stops at the first bad
    // value, so error describes one field.
    for (const auto& item : entry_.items())
        if (const EntryField* field = find_field(fields_, item.key()))
            if (!check_field(*field, item.value(), error))
                return false;
    return true;
}

// Asking for a name the kind has no row for throws, so a misspelt name can't pass as an absent
// field.
bool EntryFields::has(std::string_view name) const {
    if (find_field(fields_, name) == nullptr)
        fault("the kind has no field", name);
    return entry_.contains(name);
}

const EntryField& EntryFields::row(std::string_view name, FieldType type) const {
    const EntryField* field = find_field(fields_, name);
    if (field == nullptr)
        fault("the kind has no field", name);
    if (field->type != type)
        fault("read as another type:", name);
    return *field;
}

// Each default has one home, either the row's value or the caller's fallback. With fallback true
// the row's value must be empty, with false it must not be; this is tested before the entry is
// searched, so a mismatch throws even when the entry gives the field.
json EntryFields::value(const EntryField& field, bool fallback) const {
    if (fallback != field.value.empty())
        fault(fallback ? "a default given twice for" : "no default for", field.name);
    const auto given = entry_.find(field.name);
    if (given != entry_.end())
        return *given;
    // A null answer tells the getter to use its own fallback. A table default is parsed as JSON
    // text, so the default of a Name row must carry its own quotes.
    return fallback ? json() : json::parse(field.value);
}

bool EntryFields::flag(std::string_view name) const { return value(row(name, FieldType::Flag), false).get<bool>(); }

bool EntryFields::flag(std::string_view name, bool fallback) const {
    const json given = value(row(name, FieldType::Flag), true);
    // Null can only mean absent here, because check() refuses a null given for a Flag.
    return given.is_null() ? fallback : given.get<bool>();
}

int64_t EntryFields::number(std::string_view name) const {
    return *integer(value(row(name, FieldType::Number), false));
}

int64_t EntryFields::number(std::string_view name, int64_t fallback) const {
    const json given = value(row(name, FieldType::Number), true);
    return given.is_null() ? fallback : *integer(given);
}

std::string EntryFields::text(std::string_view name) const {
    return value(row(name, FieldType::Name), false).get<std::string>();
}

std::string EntryFields::text(std::string_view name, std::string_view fallback) const {
    const json given = value(row(name, FieldType::Name), true);
    return given.is_null() ? std::string(fallback) : given.get<std::string>();
}

uint32_t EntryFields::hex(std::string_view name) const {
    const EntryField& field = row(name, FieldType::Hex);
    return *machine_json::hex_number(value(field, false), field.digits);
}

// The row is fetched once and kept because its digits are needed again to parse the text.
uint32_t EntryFields::hex(std::string_view name, uint32_t fallback) const {
    const EntryField& field = row(name, FieldType::Hex);
    const json given = value(field, true);
    return given.is_null() ? fallback : *machine_json::hex_number(given, field.digits);
}

std::pair<uint16_t, uint16_t> EntryFields::pair(std::string_view name, std::pair<uint16_t, uint16_t> fallback) const {
    const json given = value(row(name, FieldType::Pair), true);
    return given.is_null() ? fallback : *machine_json::hex_pair(given);
}

std::array<uint8_t, 6> EntryFields::mac(const std::array<uint8_t, 6>& fallback) const {
    const json given = value(row("mac", FieldType::Mac), true);
    if (given.is_null())
        return fallback;
    const std::vector<uint8_t> bytes = *machine_json::mac(given);
    // The copy runs over the source's length, so it relies on machine_json::mac() yielding no more
    // than six bytes.
    std::array<uint8_t, 6> mac{};
    std::copy(bytes.begin(), bytes.end(), mac.begin());
    return mac;
}

std::optional<std::vector<uint16_t>> EntryFields::words() const {
    return machine_json::words(value(row("nvm", FieldType::Words), true));
}

const json& EntryFields::given(std::string_view name) const {
    // Called only for its throwing checks of name and type. No default applies: at() throws if the
    // entry lacks the name, so optional fields need has() first.
    row(name, FieldType::Other);
    return entry_.at(name);
}

// ---- writing an entry ------------------------------------------------------------------

SavedEntry::SavedEntry(const Board& board) : entry_(json::object()) {
    const BoardKind* kind = find_board_kind(board.kind());
    if (kind == nullptr)
        fault("no board kind", board.kind());
    fields_ = kind->fields;
    entry_["kind"] = board.kind();
    entry_["name"] = board.name();
    // Needs a board that already has a function, since front() of an empty list is undefined; the
    // builders call add_function() before they return the board. The place of the first function
    // stands for the whole board.
    const PciAddress first = board.functions().front();
    if (first.segment != 0)
        entry_["segment"] = first.segment;
    entry_["bus"] = first.bus;
    entry_["device"] = first.device;
}

// The one way into the entry for the typed setters. A value that loading would refuse throws here,
// at the moment of saving, instead of surfacing when the saved entry is read back.
SavedEntry& SavedEntry::put(std::string_view name, FieldType type, nlohmann::json value) {
    const EntryField* field = find_field(fields_, name);
    if (field == nullptr)
        fault("a saved entry names a field its kind has not:", name);
    if (field->type != type)
        fault("saved as another type:", name);
    std::string error;
    // The joined text is a temporary that lives until the end of this statement, long enough for
    // fault() to copy it into the exception.
    if (!check_field(*field, value, error))
        fault(("a saved value the loader refuses (" + error + "):").c_str(), name);
    entry_[std::string(name)] = std::move(value);
    return *this;
}

SavedEntry& SavedEntry::flag(std::string_view name, bool value) { return put(name, FieldType::Flag, value); }

SavedEntry& SavedEntry::number(std::string_view name, int64_t value) { return put(name, FieldType::Number, value); }

SavedEntry& SavedEntry::text(std::string_view name, std::string_view value) {
    return put(name, FieldType::Name, std::string(value));
}

SavedEntry& SavedEntry::hex(std::string_view name, uint32_t value) {
    // The row decides how many digits are written, as hex_number() is given the same count on
    // reading. For an unknown name the 4 is only a placeholder: put() looks the name up again and
    // throws.
    const EntryField* field = find_field(fields_, name);
    return put(name, FieldType::Hex,
               machine_json::hex_text(value, field != nullptr ? static_cast<int>(field->digits) : 4));
}

SavedEntry& SavedEntry::pair(std::string_view name, uint16_t first, uint16_t second) {
    return put(name, FieldType::Pair, machine_json::hex_text(first, 4) + ":" + machine_json::hex_text(second, 4));
}

SavedEntry& SavedEntry::mac(const std::array<uint8_t, 6>& value) {
    std::string text;
    for (size_t i = 0; i < value.size(); ++i)
        text += (i != 0 ? ":" : "") + machine_json::hex_text(value[i], 2);
    return put("mac", FieldType::Mac, text);
}

SavedEntry& SavedEntry::words(const std::vector<uint16_t>& value) {
    return put("nvm", FieldType::Words, machine_json::words_to_json(value));
}

SavedEntry& SavedEntry::other(std::string_view name, const nlohmann::json& value) {
    return put(name, FieldType::Other, value);
}

SavedEntry& SavedEntry::erase(std::string_view name) {
    // The name isn't looked up in the table, and removing an absent one changes nothing. The
    // chipset and fennic boards drop "functions" this way.
    entry_.erase(std::string(name));
    return *this;
}

} // namespace sim
