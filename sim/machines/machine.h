// Simulated machines: a list of boards on the simulated PCI bus, each with
// its identity, location and NVM contents, built from a machine
// description (JSON, see README.md "Machine files") or in code.
//
// A board kind is a builder keyed by a name ("quarrin", "gigabit", ...): it
// reads its entry of the description, adds its functions to the bus with
// their register models, and answers a Board that keeps the models alive,
// exposes the NVM words (for the programs' change report) and writes its
// entry back with the current NVM (a saved machine state). The kinds are
// listed in machine_kinds.cpp, each with its table of typed entry fields
// (machine_fields.h) through which its builder reads the entry and its
// board writes it back; a new kind is one builder in a file of its own, and
// one line and one table there.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "machine_fields.h"
#include "pci/firmware_tables.h"
#include "pci/pci_bus.h"
#include "host/sim_host.h"

namespace sim {

class Machine;

// The faults a board's NVM can be given, by a machine file's fields (named
// beside each) or a test; all off is a sound NVM. A board's flash takes the
// same faults under the fields named "flash_..." (Board::set_flash_faults),
// where the word fault is a byte the part leaves as it is.
struct NvmFaultSettings {
    uint64_t fail_write_after = 0; // "fail_nvm_write_after": the n-th write from now does not take (0: none)
    int read_only_word = -1;       // "nvm_read_only_word": writes leave this word as it is (-1: none)
    bool writes_fail = false;      // "nvm_writes_fail": writes are accepted and none takes
    bool grant_withheld = false;   // "nvm_grant_withheld": the NVM interface is never granted
    bool busy = false;             // "nvm_busy": the NVM never finishes a write (status busy, no done bit)
};

class Board {
  public:
    Board(std::string kind, std::string name) : kind_(std::move(kind)), name_(std::move(name)) {}
    virtual ~Board() = default;
    Board(const Board&) = delete;
    Board& operator=(const Board&) = delete;

    const std::string& kind() const { return kind_; }
    const std::string& name() const { return name_; }
    // The functions of the board, function 0 first.
    const std::vector<PciAddress>& functions() const { return functions_; }
    void add_function(PciAddress address) { functions_.push_back(address); }
    // A short identity for reports ("8086:1521 103C:17D1").
    virtual std::string identity() const = 0;
    // The NVM words the board's functions share (nullptr: no NVM).
    virtual std::vector<uint16_t>* nvm() = 0;
    // The bytes of the board's flash part (nullptr: none, or not offered). A
    // board whose NVM is a flash part's bytes rather than words (nvm()
    // answers nullptr) answers those bytes, which the programs' change
    // report lists.
    virtual const std::vector<uint8_t>* flash_bytes() { return nullptr; }
    // The board's entry of a machine description, with its present NVM.
    virtual nlohmann::json describe() const = 0;
    // Gives the board's NVM these faults (every one: a fault left off is
    // cleared). A board whose NVM cannot have one of them answers false and
    // names its field in `refused`.
    virtual bool set_nvm_faults(const NvmFaultSettings& faults, std::string& refused);
    // Gives the board's flash part these faults, as set_nvm_faults does its
    // NVM: `read_only_word` names a byte of the flash, `grant_withheld` the
    // family's flash ownership (or its grant of the flash interface), `busy`
    // a part that never finishes a program or erase. The machine file's
    // fields are "fail_flash_write_after", "flash_read_only_byte",
    // "flash_writes_fail", "flash_grant_withheld" and "flash_busy". A board
    // without a flash, or whose flash cannot have a fault, answers false and
    // names its field in `refused`.
    virtual bool set_flash_faults(const NvmFaultSettings& faults, std::string& refused);

  private:
    std::string kind_;
    std::string name_;
    std::vector<PciAddress> functions_;
};

// Builds a board from its entry (the place and every field with a row
// already checked against it); on failure answers nullptr and says why in
// `error`, naming the field.
using BoardBuilder = std::unique_ptr<Board> (*)(Machine& machine, const nlohmann::json& entry, std::string& error);

struct BoardKind {
    std::string_view name;
    BoardBuilder build;
    std::string_view summary;
    // The entry fields the kind reads besides the place every kind has
    // (kind, name, segment, bus, device) and the NVM and flash fault fields:
    // one typed row each (machine_fields.h). An entry naming any other
    // field is refused.
    std::span<const EntryField> fields;
};

// Every board kind a machine description may name.
std::span<const BoardKind> board_kinds();
const BoardKind* find_board_kind(std::string_view name);
// Every field name a machine file may carry: the description's ("machine",
// "boards"), the place every board has, the NVM and flash fault fields and
// every kind's rows (with the fields inside an Other row's value).
std::vector<std::string_view> machine_file_fields();

class Machine {
  public:
    explicit Machine(SimHost& host);
    ~Machine();
    Machine(const Machine&) = delete;
    Machine& operator=(const Machine&) = delete;

    SimHost& host() { return host_; }
    PciBus& bus() { return *bus_; }
    const std::string& title() const { return title_; }

    // Adds the boards of a description. On failure answers false with the
    // reason; boards added before the failing entry stay.
    bool load(const nlohmann::json& description, std::string& error);
    bool load_text(std::string_view text, std::string& error);
    bool load_file(const std::string& path, std::string& error);
    // The machine as a description, every board with its present NVM.
    nlohmann::json describe() const;
    bool save_file(const std::string& path, std::string& error) const;

    // Adds one board through its kind's builder.
    Board* add_board(const nlohmann::json& entry, std::string& error);
    const std::vector<std::unique_ptr<Board>>& boards() const { return boards_; }
    Board* board(std::string_view name);

    // Resources for the builders: naturally aligned memory windows, I/O port
    // ranges, and the bus a board sits on (a root port is added for every
    // bus above 0).
    uint64_t allocate_memory(uint64_t size);
    uint16_t allocate_ports(uint16_t size);
    void ensure_bus(uint8_t segment, uint8_t bus);

  private:
    SimHost& host_;
    std::unique_ptr<PciBus> bus_;
    std::unique_ptr<FirmwareTables> firmware_;
    std::string title_;
    std::vector<std::unique_ptr<Board>> boards_;
    uint64_t next_memory_ = 0xF0000000ull;
    uint16_t next_port_ = 0xC000;
    uint8_t next_root_port_ = 0;
};

// The built-in demonstration machine's description.
std::string_view demo_machine_description();

// Helpers for builders reading their entries. Numbers that are hexadecimal
// in the hardware's terms are written as hexadecimal text ("1521",
// "103C:17D1", "00:1B:21:3C:4D:50"); plain numbers may be JSON numbers.
namespace machine_json {

// A value of up to `digits` hexadecimal digits from hexadecimal text (a
// "0x" before them allowed) or a JSON number they hold.
std::optional<uint32_t> hex_number(const nlohmann::json& value, unsigned digits);
// A 16-bit value from hexadecimal text or a JSON number.
std::optional<uint16_t> hex16(const nlohmann::json& value);
// "VVVV:DDDD" into two 16-bit values.
std::optional<std::pair<uint16_t, uint16_t>> hex_pair(const nlohmann::json& value);
// Six bytes, with or without ':' or '-' between them.
std::optional<std::vector<uint8_t>> mac(const nlohmann::json& value);
// NVM words: an array of texts, each holding hexadecimal words separated by
// blanks.
std::optional<std::vector<uint16_t>> words(const nlohmann::json& value);
nlohmann::json words_to_json(const std::vector<uint16_t>& words, size_t per_line = 16);
std::string hex_text(uint32_t value, int digits);

// The PCI identity fields every board kind has: "device_id", "subsystem"
// ("VVVV:DDDD") and "revision". Fields an entry leaves out keep the values
// the identity holds when read (the kind's defaults).
struct BoardIdentity {
    uint16_t device_id = 0;
    uint16_t subvendor = 0;
    uint16_t subdevice = 0;
    uint8_t revision = 1;
};
void read_identity(const EntryFields& fields, BoardIdentity& identity);
// "mac": function 0's address; without it 00:1B:21:<bus>:<device x 8>:00.
std::array<uint8_t, 6> read_mac(const EntryFields& fields);
// The place of a board's entry (checked when it was loaded).
uint8_t entry_segment(const nlohmann::json& entry);
uint8_t entry_bus(const nlohmann::json& entry);
uint8_t entry_device(const nlohmann::json& entry, uint8_t fallback = 0);
// A board's saved entry as far as the common fields go: kind, name, place,
// function count (`functions`, or every function of the board when 0) and
// identity.
SavedEntry describe_board(const Board& board, const BoardIdentity& identity, size_t functions = 0);

} // namespace machine_json

} // namespace sim
