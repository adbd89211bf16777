// Board kind "fortygig": a 40-gigabit board (default 8086:1572) of one to
// four functions, one port and 64 queues each (function n owns queues 64n
// to 64n + 63 and port n), each behind its 4 MB register window and its
// 32 KB MSI-X window, with the firmware stand-in behind its admin queues.
//
// Its entry fields are the rows of kFortygigFields (machine_kinds.cpp, and
// the README's list), with the NVM fault fields of machine.h on the
// firmware's shadow-RAM updates; a blank NVM's board takes the flash fault
// fields on its flash chip.
#include "machine_fortygig.h"

#include "machine_nvm_faults.h"
#include "models/fortygig/fortygig_machine.h"
#include "models/fortygig/fortygig_nvm.h"
#include "models/parts/spi_flash.h"

namespace sim {

using nlohmann::json;

namespace {

// Both the size of a function's queue range and the step to the next one, so the ranges lie side
// by side without overlap; four functions take queues 0 to 255.
constexpr uint32_t kQueuesPerFunction = 64;

} // namespace

std::string FortygigMachineBoard::identity() const {
    return machine_json::hex_text(config.vendor_id, 4) + ":" + machine_json::hex_text(config.device_id, 4) + " " +
           machine_json::hex_text(config.subsystem_vendor_id, 4) + ":" + machine_json::hex_text(config.subsystem_id, 4);
}

json FortygigMachineBoard::describe() const {
    SavedEntry entry = machine_json::describe_board(
        *this, {config.device_id, config.subsystem_vendor_id, config.subsystem_id, config.revision_id});
    // The base MAC, kept unshifted in the board's config. The builder adds the function number
    // again when the entry is loaded, so a shifted one here would move the addresses on every save
    // and load.
    entry.mac(config.firmware.mac);
    // Function 0's words stand for the whole board, since the others share its store. With them in
    // the entry, a reload takes them as given instead of building a fresh image.
    entry.words(registers.front()->nvm());
    // One function answers for all, because the builder plugs every function's wire alike.
    entry.text("wire", registers.front()->wire().plug() == WirePort::Plug::Loopback ? "loopback" : "unplugged");
    if (config.blank_nvm)
        entry.flag("blank_nvm", true);
    return entry.json();
}

bool FortygigMachineBoard::set_nvm_faults(const NvmFaultSettings& faults, std::string&) {
    FortygigBoard::NvmStore& store = registers.front()->nvm_store();
    apply_nvm_faults(faults, store.write_faults);
    // The grant and busy faults sit on the store itself, beside the write faults, so they are
    // copied separately.
    store.grant_withheld = faults.grant_withheld;
    store.busy = faults.busy;
    return true;
}

bool FortygigMachineBoard::set_flash_faults(const NvmFaultSettings& faults, std::string& refused) {
    if (!flash)
        return Board::set_flash_faults(faults, refused);
    apply_flash_part_faults(faults, *flash);
    // The chip is shared but the grant is held per window, so each function that has a window
    // needs the setting.
    for (const std::shared_ptr<FortygigBoard>& function : registers)
        if (const std::shared_ptr<GigabitFlashWindow> window = function->flash_window())
            window->set_grant_withheld(faults.grant_withheld);
    return true;
}

// The word-count refusal comes before the machine is asked for a bus or memory, so an entry
// refused there leaves neither behind.
std::unique_ptr<Board> build_fortygig_board(Machine& machine, const json& entry, std::string& error) {
    auto board =
        std::make_unique<FortygigMachineBoard>(entry["kind"].get<std::string>(), entry["name"].get<std::string>());
    FortygigBoardConfig& config = board->config;
    // These defaults seed the identity handed to read_identity below, whose result is then copied
    // back into the board's config.
    config.device_id = 0x1572;
    config.subsystem_vendor_id = 0x8086;
    config.subsystem_id = 0x0001;
    config.revision_id = 2;
    const EntryFields fields(entry);
    const uint8_t segment = machine_json::entry_segment(entry);
    const uint8_t bus = machine_json::entry_bus(entry);
    const uint8_t device = machine_json::entry_device(entry);
    const int functions = static_cast<int>(fields.number("functions"));
    machine_json::BoardIdentity identity{config.device_id, config.subsystem_vendor_id, config.subsystem_id,
                                         config.revision_id};
    machine_json::read_identity(fields, identity);
    const std::array<uint8_t, 6> mac = machine_json::read_mac(fields);
    config.device_id = identity.device_id;
    config.subsystem_vendor_id = identity.subvendor;
    config.subsystem_id = identity.subdevice;
    config.revision_id = identity.revision;
    config.firmware.mac = mac;
    const std::string wire = fields.text("wire");

    // The size code doubles the image from 512 words: code 0 gives 512, code 3 gives 4096, and the
    // mask stops it at code 7, 65536 words.
    const size_t words = 512u << (config.nvm_size_code & 7u);
    std::vector<uint16_t> image;
    if (fields.has("nvm")) {
        const auto given = fields.words();
        // Unreadable text (no value) and a wrong word count get the same refusal; the image is
        // neither padded nor cut.
        if (!given || given->size() != words) {
            error = "\"nvm\" must hold " + std::to_string(words) + " hexadecimal words";
            return nullptr;
        }
        image = *given;
    } else {
        image = BuildFortygigNvm({.words = words, .mac = mac, .ports = static_cast<uint32_t>(functions)});
    }

    // A blank NVM's flash: a 2 MB chip behind a window of its size.
    config.blank_nvm = fields.flag("blank_nvm");
    std::shared_ptr<SpiFlash> flash;
    if (config.blank_nvm) {
        SpiFlashChip chip;
        chip.manufacturer = 0xC2;
        chip.memory_type = 0x24;
        // The size as a power of two: 1 << 0x15 is 0x200000 bytes, so this and the size must
        // change together.
        chip.capacity = 0x15;
        chip.size = 0x200000;
        flash = std::make_shared<SpiFlash>(chip);
        // The chip starts with the same words as the shadow RAM.
        flash->bytes() = BuildFortygigFlash({.size = chip.size, .shadow_ram = image});
        config.flash_strap = 0x10 | 0x8 | 5u << 6;
    }

    machine.ensure_bus(segment, bus);
    for (int f = 0; f < functions; ++f) {
        // A copy, so that the changes below stay with this function and the board's config remains
        // function 0's.
        FortygigBoardConfig function_config = config;
        const auto n = static_cast<uint32_t>(f);
        function_config.pf_number = n;
        function_config.port = static_cast<uint8_t>(n);
        function_config.port_disabled = {false, false, false, false};
        // Ports without a function are disabled, in every function's view: a board of two
        // functions disables ports 2 and 3.
        for (int p = functions; p < 4; ++p)
            function_config.port_disabled[static_cast<size_t>(p)] = true;
        const uint32_t first = n * kQueuesPerFunction;
        // Last queue from bit 16, first queue in the low bits, top bit set: function 1 has queues
        // 64 to 127, which gives 0x807F0040.
        function_config.queue_allocation = 0x80000000u | (first + kQueuesPerFunction - 1) << 16 | first;
        function_config.firmware.mac[5] = static_cast<uint8_t>(mac[5] + f);
        auto registers = std::make_shared<FortygigBoard>(function_config, image);
        if (wire == "loopback")
            registers->wire().plug_loopback();
        // Function 0 must already be in the board's list, which the push at the end of its own
        // pass ensures.
        if (f != 0)
            registers->share_nvm(*board->registers.front());
        FortygigPlacement placement;
        placement.address = PciAddress::at(bus, device, static_cast<uint8_t>(f), segment);
        // The window is larger when a flash is fitted, as the flash is reached through it too.
        placement.registers = machine.allocate_memory(flash ? kFortygigFlashBar : kFortygigRegisterBar);
        placement.flash = flash;
        placement.msix = machine.allocate_memory(kFortygigMsixBar);
        placement.multifunction = functions > 1;
        placement.interrupt_line = static_cast<uint8_t>(10 + f);
        AddFortygigFunction(machine.bus(), placement, registers);
        board->registers.push_back(registers);
        board->add_function(placement.address);
    }
    board->flash = flash;
    return board;
}

} // namespace sim
