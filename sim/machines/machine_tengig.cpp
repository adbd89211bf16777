// Board kind "tengig": a 10-gigabit board of the generation its PCI device
// id names (see models/tengig/tengig_generations.h): the first generation's
// fiber board with its NL PHY, the third generation's shadow-RAM board, the
// fourth generation's discrete and embedded boards with their outside PHYs,
// a virtual function. Its functions share the board's NVM (and, where the
// generation has one, the flash behind it).
//
// Its entry fields are the rows of kTengigFields (machine_kinds.cpp, and
// the README's list): "flash" puts a whole flash chip behind FLA on the
// third and fourth generations, laid out as an update carries it (the
// third generation's 2 MiB Pendrow layout, the fourth's Rastovel layout),
// read and written through the window in BAR0, the serial lines and the
// firmware's flash commands.
#include "machine_tengig.h"
#include "machine_nvm_faults.h"

#include "models/tengig/tengig_generations.h"
#include "models/tengig/tengig_machine.h"
#include "models/tengig/tengig_variants.h"

namespace sim {

using nlohmann::json;

std::string TengigGenerationBoard::identity() const {
    return machine_json::hex_text(config.vendor_id, 4) + ":" + machine_json::hex_text(config.device_id, 4) + " " +
           machine_json::hex_text(config.subsystem_vendor_id, 4) + ":" + machine_json::hex_text(config.subsystem_id, 4);
}

json TengigGenerationBoard::describe() const {
    SavedEntry entry = machine_json::describe_board(
        *this, {config.device_id, config.subsystem_vendor_id, config.subsystem_id, config.revision_id});
    entry.mac(config.mac).words(registers.front()->nvm());
    if (flash != nullptr) {
        entry.flag("flash", true);
        if (TengigFourthGeneration(layout.generation)) {
            entry.number("flash_units", layout.area_units);
            entry.flag("protected", protected_flash);
        }
        entry.flag("firmware_valid", firmware_valid);
    }
    return entry.json();
}

// Every generation's words are the part's: the bit-banged EEPROM, or the
// shadow RAM the write register and the firmware's shadow-RAM commands
// reach.
bool TengigGenerationBoard::set_nvm_faults(const NvmFaultSettings& faults, std::string&) {
    apply_nvm_faults(faults, registers.front()->eeprom().write_faults());
    for (const auto& function : registers)
        apply_nvm_faults(faults, static_cast<NvmControlBlock::Faults&>(function->faults()));
    return true;
}

// The flash chip takes the write faults and the busy fault itself, on every
// road to it (the window's programs, FLA's erases, the serial lines, the
// firmware's flash commands). The grant withheld is the lines' grant on
// every function's FLA and the flash ownership: the software/firmware
// semaphore never latches, so the flash's semaphore bit cannot be taken.
bool TengigGenerationBoard::set_flash_faults(const NvmFaultSettings& faults, std::string& refused) {
    if (flash == nullptr)
        return Board::set_flash_faults(faults, refused);
    apply_flash_part_faults(faults, *flash);
    for (const auto& window : windows)
        window->set_grant_withheld(faults.grant_withheld);
    if (faults.grant_withheld != ownership_withheld_)
        for (const auto& function : registers)
            function->faults().swesmbi_never = faults.grant_withheld;
    ownership_withheld_ = faults.grant_withheld;
    return true;
}

std::unique_ptr<Board> build_tengig_board(Machine& machine, const json& entry, std::string& error) {
    const EntryFields fields(entry);
    if (!fields.has("device_id")) {
        error = "\"device_id\" is required";
        return nullptr;
    }
    auto board =
        std::make_unique<TengigGenerationBoard>(entry["kind"].get<std::string>(), entry["name"].get<std::string>());
    TengigBoardConfig& config = board->config;
    config = TengigConfigFor(static_cast<uint16_t>(fields.hex("device_id", 0)));
    const uint8_t segment = machine_json::entry_segment(entry);
    const uint8_t bus = machine_json::entry_bus(entry);
    const uint8_t device = machine_json::entry_device(entry);
    const int functions = static_cast<int>(fields.number("functions"));
    machine_json::BoardIdentity identity{config.device_id, config.subsystem_vendor_id, config.subsystem_id,
                                         config.revision_id};
    machine_json::read_identity(fields, identity);
    config.mac = machine_json::read_mac(fields);
    config.subsystem_vendor_id = identity.subvendor;
    config.subsystem_id = identity.subdevice;
    config.revision_id = identity.revision;

    const TengigGeneration generation = TengigGenerationOfDevice(config.device_id);
    const bool fourth = TengigFourthGeneration(generation);
    const bool with_flash = fields.flag("flash");
    if (with_flash && !TengigHasShadowRam(generation)) {
        error = "\"flash\": only a third- or fourth-generation board carries a whole flash chip";
        return nullptr;
    }
    for (const char* field : {"flash_units", "protected"})
        if (fields.has(field) && !(with_flash && fourth)) {
            error = "\"" + std::string(field) + "\" needs a fourth-generation board with \"flash\"";
            return nullptr;
        }
    if (fields.has("firmware_valid") && !with_flash) {
        error = "\"firmware_valid\" needs \"flash\"";
        return nullptr;
    }
    if (with_flash) {
        const auto units = static_cast<uint16_t>(fields.number("flash_units"));
        board->layout = fourth ? RastovelFlashLayout(units, generation) : PendrowFlashLayout();
        board->protected_flash = fields.flag("protected");
        board->firmware_valid = fields.flag("firmware_valid");
    }
    const size_t nvm_words = with_flash ? board->layout.shadow_words : config.eeprom_words;

    std::vector<uint16_t> image;
    if (fields.has("nvm")) {
        const auto words = fields.words();
        if (!words || words->size() != nvm_words) {
            error = "\"nvm\" must hold " + std::to_string(nvm_words) + " hexadecimal words";
            return nullptr;
        }
        image = *words;
    }

    machine.ensure_bus(segment, bus);
    std::shared_ptr<TengigBoard> first;
    uint64_t flash_register_bar = kTengigRegisterBar;
    for (int f = 0; f < functions; ++f) {
        TengigBoardConfig function_config = config;
        function_config.function = static_cast<uint8_t>(f);
        function_config.mac[5] = static_cast<uint8_t>(config.mac[5] + f);
        std::shared_ptr<TengigBoard> registers;
        TengigPlacement placement;
        if (with_flash && first == nullptr) {
            // The board and its chip as an update lays them out, the
            // entry's identity over the generation's.
            TengigFlashImageOptions options;
            options.mac = function_config.mac;
            TengigFlashBoard made =
                MakeTengigFlashBoard(config.device_id, board->layout, options, [&](TengigBoardConfig& made_config) {
                    made_config.subsystem_vendor_id = function_config.subsystem_vendor_id;
                    made_config.subsystem_id = function_config.subsystem_id;
                    made_config.revision_id = function_config.revision_id;
                    if (!board->firmware_valid)
                        made_config.variant.fwsm &= ~0x8000u;
                });
            if (!image.empty()) {
                made.board->load_nvm(image);
                made.board->reset();
            }
            registers = made.board;
            board->flash = made.flash;
            board->windows.push_back(made.window);
            board->config = made.board->config();
            flash_register_bar = made.register_bar;
            placement.register_bar = made.register_bar;
            placement.window = made.window;
            first = registers;
        } else if (first == nullptr) {
            registers = MakeTengigBoard(function_config, image);
            first = registers;
        } else {
            if (with_flash) {
                function_config = first->config();
                function_config.function = static_cast<uint8_t>(f);
                function_config.mac[5] = static_cast<uint8_t>(config.mac[5] + f);
            }
            registers = std::make_shared<TengigBoard>(function_config, first->shared_eeprom());
            registers->shadow_ram().share_flash_with(first->shadow_ram());
            if (with_flash) {
                auto window = MakeTengigFlashWindow(registers, board->flash, board->layout);
                board->windows.push_back(window);
                placement.register_bar = flash_register_bar;
                placement.window = window;
            }
        }
        for (const auto& window : board->windows)
            window->set_secure(board->protected_flash);
        placement.address = PciAddress::at(bus, device, static_cast<uint8_t>(f), segment);
        placement.registers = machine.allocate_memory(placement.register_bar);
        placement.msix = machine.allocate_memory(kTengigMsixBar);
        placement.io_ports = machine.allocate_ports(kTengigIoBar);
        if (TengigOffersVfs(*registers))
            placement.vf_bars = machine.allocate_memory(kTengigVfBarsBytes);
        placement.multifunction = functions > 1;
        placement.interrupt_line = static_cast<uint8_t>(10 + f);
        AddTengigFunction(machine.bus(), placement, registers);
        board->registers.push_back(registers);
        board->add_function(placement.address);
    }
    return board;
}

} // namespace sim
