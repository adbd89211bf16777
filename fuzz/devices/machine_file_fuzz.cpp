// The simulated platform's machine-file loader: the input is the text of a
// file the user names, loaded into a fresh machine on a fresh simulated
// host. A file is either refused with a reason or loaded; every reason
// names a field (one the loader knows, or a key of the file) or the line
// where the text stops being JSON, and none is the JSON library's own
// message. A loaded machine describes itself, and that description (the
// saved state) loads again into another fresh machine and describes itself
// the same way.
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "device_targets.h"
#include "host/sim_host.h"
#include "machines/machine.h"

namespace machine_file_fuzz {

constexpr const char* kName = "machine_file";

using Bytes = std::vector<uint8_t>;

// A text that is no JSON document is refused before any board is made: one
// machine, empty for ever, serves all of them (a fresh host and machine
// per input would make most of a run's cost).
sim::Machine& Unparsed() {
    static sim::SimHost* host = new sim::SimHost();
    static sim::Machine* machine = new sim::Machine(*host);
    return *machine;
}

// Every key of the document, at any depth.
void CollectKeys(const nlohmann::json& value, std::vector<std::string>& keys) {
    if (value.is_object())
        for (const auto& item : value.items()) {
            keys.push_back(item.key());
            CollectKeys(item.value(), keys);
        }
    else if (value.is_array())
        for (const nlohmann::json& item : value)
            CollectKeys(item, keys);
}

// A reason that names a field: a field the loader knows or a key of the
// document, in quotes.
bool NamesAField(const std::string& error, const nlohmann::json& document) {
    std::vector<std::string> keys;
    CollectKeys(document, keys);
    for (std::string_view field : sim::machine_file_fields())
        keys.emplace_back(field);
    for (const std::string& key : keys)
        if (error.find("\"" + key + "\"") != std::string::npos)
            return true;
    return false;
}

void CheckRefusal(const std::string& error, const nlohmann::json& document) {
    if (error.empty())
        device_fuzz::Fail(kName, "a file refused without a reason");
    if (error.find("json.exception") != std::string::npos)
        device_fuzz::Fail(kName, ("a refusal in the JSON library's words: " + error).c_str());
    if (!NamesAField(error, document))
        device_fuzz::Fail(kName, ("a refusal that names no field: " + error).c_str());
}

int RunOneInput(const uint8_t* data, size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    std::string error;
    const nlohmann::json document = nlohmann::json::parse(text, nullptr, false, true);
    if (document.is_discarded()) {
        if (Unparsed().load_text(text, error) || error.empty() || !Unparsed().boards().empty())
            device_fuzz::Fail(kName, "a text that is no JSON document taken as a machine");
        if (error.rfind("line ", 0) != 0)
            device_fuzz::Fail(kName, ("a text that is no JSON document refused without its line: " + error).c_str());
        return 0;
    }
    sim::SimHost host;
    sim::Machine machine(host);
    if (!machine.load_text(text, error)) {
        CheckRefusal(error, document);
        return 0;
    }
    if (!error.empty())
        device_fuzz::Fail(kName, "a file loaded with a reason to refuse it");
    const nlohmann::json saved = machine.describe();
    sim::SimHost other_host;
    sim::Machine other(other_host);
    if (!other.load(saved, error))
        device_fuzz::Fail(kName, ("a saved state that does not load again: " + error).c_str());
    if (other.describe() != saved)
        device_fuzz::Fail(kName, "a saved state that loads as another machine");
    return 0;
}

Bytes Text(std::string_view text) { return Bytes(text.begin(), text.end()); }

std::vector<Bytes> Seeds() {
    std::vector<Bytes> seeds;
    seeds.push_back(Text(sim::demo_machine_description()));
    // One board of every kind, with the fields its kind reads.
    const char* const boards[] = {
        R"({"machine": "lab", "boards": [{"kind": "quarrin", "name": "q", "bus": 7, "device": 3, "functions": 2,
            "device_id": "1522", "subsystem": "103c:17d2", "revision": 3, "mac": "a0-36-9f-00-00-10",
            "vpd_pointer": "0x0600", "vpd": "sn-marker"}]})",
        R"({"boards": [{"kind": "gigabit", "name": "g", "bus": 1, "functions": 1, "flash_size": 262144,
            "flash_config": "2200", "nvm_read_only_word": 3, "fail_nvm_write_after": 2}]})",
        R"({"boards": [{"kind": "dunmarrow", "name": "d", "bus": 1, "functions": 2, "vpd": "swapped"}]})",
        R"({"boards": [{"kind": "legacy-gigabit", "name": "l", "bus": 2, "device_id": "1076", "nvm_flash": true}]})",
        R"({"boards": [{"kind": "chipset", "name": "c", "bus": 0, "device": 25, "phy": "fostrum"}]})",
        R"({"boards": [{"kind": "ondie", "name": "o", "bus": 3, "flash": true, "protected": false}]})",
        R"({"boards": [{"kind": "tengig", "name": "t", "bus": 1, "device_id": "1563", "nvm_busy": false}]})",
        R"({"boards": [{"kind": "switch", "name": "s", "bus": 4, "functions": 2, "vf": true, "vf_index": 63,
            "bar4": 1, "flash": "dataflash-528"}]})",
        R"({"boards": [{"kind": "mellis", "name": "m", "bus": 5, "device_id": "0110", "phy": 4, "wire": true}]})",
        R"({"boards": [{"kind": "fennic", "name": "f", "bus": 6, "nvm_words": 256, "flash": true}]})",
        R"({"boards": [{"kind": "sorvel", "name": "v", "bus": 6, "pci_x": true, "link": true}]})",
        R"({"boards": [{"kind": "fortygig", "name": "x", "bus": 8, "functions": 4, "blank_nvm": true}]})",
        R"({"boards": [{"kind": "newest", "name": "n", "bus": 9, "debug_mode": true, "flash_size": 262144}]})",
        R"({"boards": [{"kind": "chipset", "name": "c", "bus": 0, "data_path": true, "circuit_breaker": true},
            {"kind": "gigabit", "name": "g", "bus": 1, "functions": 2, "sriov": {"total_vfs": 2},
             "wire": ["loopback", "g/0"], "circuit_breaker": true}]})",
        // The first finding of a ten-minute run (undefined behaviour: a
        // number beyond an int read as one), and values of the wrong type
        // for every kind of field.
        R"({"boards": [{"kind": "switch", "name": "s", "bus": 4, "functions": 2, "vf": true, "bar4": 1.2e92}]})",
        R"({"boards": [{"kind": "fennic", "name": "f", "bus": 6, "nvm_words": 1e92, "flash_size": 0.5}]})",
        R"({"boards": [{"kind": "chipset", "name": "c", "bus": 0, "data_path": "x", "valid_bank": 0.5}]})",
        R"({"boards": [{"kind": "mellis", "name": "m", "bus": 5, "phy": 4294967297, "revision": 300}]})",
        R"({"boards": [{"kind": "gigabit", "name": "g", "bus": 1, "sriov": {"total_vfs": 1e92}}]})",
        R"({"boards": [{"kind": "quarrin", "name": "q", "bus": 4294967297, "flash": 0.5}]})",
        // A number beyond a double (the parser's out-of-range fault, which
        // a ten-minute run at 32 bits found thrown past the loader).
        "3333000000000E00830",
        // Four port functions and the VF after them: five functions saved
        // as four and a VF (a save the loader refused, found likewise).
        R"({"boards": [{"kind": "switch", "name": "s", "bus": 9, "functions": 4, "vf": true, "vf_index": 63}]})",
        "{\"boards\": [\n  {\"kind\": \"quarrin\", \"name\": \"q\", \"bus\": 1e400}]}",
        // Refused: no boards, unknown kinds and fields, values out of range,
        // NVM lines of the wrong length, two boards in one place, text that
        // is not JSON at all, deep nesting.
        R"({"machine": "empty"})",
        R"({"boards": [{"kind": "quarrin", "name": "a", "bus": 1, "nvm": ["0000 zz"]}]})",
        R"({"boards": [{"kind": "dunmarrow", "name": "d", "bus": 1, "nvm": ["0000"]}]})",
        R"({"boards": [{"kind": "tengig", "name": "t", "bus": 1, "device_id": "1528", "vpd": "normal"}]})",
        R"({"boards": [{"kind": "quarrin", "name": "a", "bus": 1}, {"kind": "quarrin", "name": "b", "bus": 1}]})",
        R"({"boards": [{"kind": "quarrin", "name": "a", "bus": 300, "device": 40, "functions": 9}]})",
        R"({"boards": [{"kind": 5, "name": null, "bus": "x"}]})",
        R"({"boards": {"kind": "quarrin"}})",
        R"({"boards": [[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]})",
        "{\"boards\": [",
    };
    for (const char* text : boards)
        seeds.push_back(Text(text));
    return seeds;
}

HUX_DEVICE_FUZZ_TARGET(machine_file, RunOneInput, Seeds, "files");

} // namespace machine_file_fuzz
