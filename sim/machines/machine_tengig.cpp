// Board kind "tengig": a 10-gigabit board of the generation its PCI device
// id names (see models/tengig/tengig_generations.h): the first generation's
// fiber board with its NL PHY, the third generation's shadow-RAM board, the
// fourth generation's discrete and embedded boards with their outside PHYs,
// a virtual function. Its functions share the board's NVM (and, where the
// generation has one, the flash behind it).
//
// Entry fields (besides the common kind, name and bus):
//   "device_id"   PCI device id (required, e.g. "1528")
//   "device"      PCI device number of the board's slot (default 0)
//   "functions"   1 or 2 (default 1)
//   "subsystem"   "VVVV:DDDD" (default "8086:0001")
//   "revision"    PCI revision (default 1)
//   "mac"         function 0's MAC address; function 1 answers to it plus 1
//   "nvm"         the whole NVM as hexadecimal word lines (a saved state)
//   "flash"       third and fourth generation: true puts a whole flash chip
//                 behind FLA, laid out as an update carries it (the third
//                 generation's 2 MiB Pendrow layout, the fourth's Rastovel
//                 layout), read and written through the window in BAR0, the
//                 serial lines and the firmware's flash commands
//   "flash_units" fourth generation with flash: the modules' size in 4 KB
//                 units (NVM word 65; default 4, a 128 KiB chip; 2 gives
//                 64 KiB)
//   "protected"   fourth generation with flash: the flash is protected (FLA
//                 bit 6), reached only through the firmware (default false)
//   "firmware_valid" with flash: false leaves the firmware invalid (FWSM bit
//                 15 clear): a fourth-generation board's flash is then blank
//                 to the library (default true)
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
    json entry = machine_json::describe_board(
        *this, {config.device_id, config.subsystem_vendor_id, config.subsystem_id, config.revision_id});
    std::string mac;
    for (size_t i = 0; i < config.mac.size(); ++i)
        mac += (i != 0 ? ":" : "") + machine_json::hex_text(config.mac[i], 2);
    entry["mac"] = mac;
    entry["nvm"] = machine_json::words_to_json(registers.front()->nvm());
    if (flash != nullptr) {
        entry["flash"] = true;
        if (TengigFourthGeneration(layout.generation)) {
            entry["flash_units"] = layout.area_units;
            entry["protected"] = protected_flash;
        }
        entry["firmware_valid"] = firmware_valid;
    }
    return entry;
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
    if (!entry.contains("device_id")) {
        error = "\"device_id\" is required";
        return nullptr;
    }
    const auto device_id = machine_json::hex16(entry["device_id"]);
    if (!device_id) {
        error = "\"device_id\" must be a hexadecimal device id";
        return nullptr;
    }
    auto board =
        std::make_unique<TengigGenerationBoard>(entry["kind"].get<std::string>(), entry["name"].get<std::string>());
    TengigBoardConfig& config = board->config;
    config = TengigConfigFor(*device_id);
    const uint8_t segment = entry.value("segment", 0);
    const uint8_t bus = entry["bus"].get<uint8_t>();
    const uint8_t device = entry.value("device", 0);
    const int functions = entry.value("functions", 1);
    if (functions < 1 || functions > 2) {
        error = "\"functions\" must be 1 or 2";
        return nullptr;
    }
    machine_json::BoardIdentity identity{config.device_id, config.subsystem_vendor_id, config.subsystem_id,
                                         config.revision_id};
    if (!machine_json::read_identity(entry, identity, error) || !machine_json::read_mac(entry, config.mac, error))
        return nullptr;
    config.subsystem_vendor_id = identity.subvendor;
    config.subsystem_id = identity.subdevice;
    config.revision_id = identity.revision;

    const TengigGeneration generation = TengigGenerationOfDevice(config.device_id);
    const bool fourth = TengigFourthGeneration(generation);
    const bool with_flash = entry.value("flash", false);
    if (with_flash && !TengigHasShadowRam(generation)) {
        error = "\"flash\": only a third- or fourth-generation board carries a whole flash chip";
        return nullptr;
    }
    for (const char* field : {"flash_units", "protected"})
        if (entry.contains(field) && !(with_flash && fourth)) {
            error = "\"" + std::string(field) + "\" needs a fourth-generation board with \"flash\"";
            return nullptr;
        }
    if (entry.contains("firmware_valid") && !with_flash) {
        error = "\"firmware_valid\" needs \"flash\"";
        return nullptr;
    }
    if (with_flash) {
        const int units = entry.value("flash_units", 4);
        if (units < 1 || units > 64) {
            error = "\"flash_units\" must be 1 to 64";
            return nullptr;
        }
        board->layout = fourth ? RastovelFlashLayout(static_cast<uint16_t>(units), generation) : PendrowFlashLayout();
        board->protected_flash = entry.value("protected", false);
        board->firmware_valid = entry.value("firmware_valid", true);
    }
    const size_t nvm_words = with_flash ? board->layout.shadow_words : config.eeprom_words;

    std::vector<uint16_t> image;
    if (entry.contains("nvm")) {
        const auto words = machine_json::words(entry["nvm"]);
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
