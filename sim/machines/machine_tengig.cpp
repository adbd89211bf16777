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

    std::vector<uint16_t> image;
    if (entry.contains("nvm")) {
        const auto words = machine_json::words(entry["nvm"]);
        if (!words || words->size() != config.eeprom_words) {
            error = "\"nvm\" must hold " + std::to_string(config.eeprom_words) + " hexadecimal words";
            return nullptr;
        }
        image = *words;
    }

    machine.ensure_bus(segment, bus);
    std::shared_ptr<TengigBoard> first;
    for (int f = 0; f < functions; ++f) {
        TengigBoardConfig function_config = config;
        function_config.function = static_cast<uint8_t>(f);
        function_config.mac[5] = static_cast<uint8_t>(config.mac[5] + f);
        std::shared_ptr<TengigBoard> registers;
        if (first == nullptr) {
            registers = MakeTengigBoard(function_config, image);
            first = registers;
        } else {
            registers = std::make_shared<TengigBoard>(function_config, first->shared_eeprom());
            registers->shadow_ram().share_flash_with(first->shadow_ram());
        }
        TengigPlacement placement;
        placement.address = PciAddress::at(bus, device, static_cast<uint8_t>(f), segment);
        placement.registers = machine.allocate_memory(kTengigRegisterBar);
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
