// Board kind "sorvel": a first 10-gigabit board, one PCI or PCI-X function
// with its 64-word Microwire NVM, a parallel flash and its optics module's
// PHY.
//
// Entry fields (all optional besides the common kind, name and bus):
//   "device_id"   "1048" (default), "109E", "1A48" or "1B48"
//   "device"      PCI device number (default 0)
//   "subsystem"   "VVVV:DDDD" (default "8086:0001"); "revision" (default 1)
//   "mac"         the NVM's station address (words 0-2)
//   "pci_x"       true (default): the function sits on a PCI-X bus
//   "flash"       true (default): a parallel flash is fitted; "flash_size"
//                 its bytes (default 131072)
//   "link"        the wire gives link (default false)
//   "nvm"         the whole NVM (64 words) as hexadecimal word lines
#include "machine_sorvel.h"

#include "machine_nvm_faults.h"
#include "models/first_tengig/sorvel_machine.h"

namespace sim {

using nlohmann::json;

std::string SorvelMachineBoard::identity() const {
    const SorvelBoardConfig& config = model->config();
    return machine_json::hex_text(config.vendor_id, 4) + ":" + machine_json::hex_text(config.device_id, 4) + " " +
           machine_json::hex_text(config.subsystem_vendor_id, 4) + ":" + machine_json::hex_text(config.subsystem_id, 4);
}

json SorvelMachineBoard::describe() const {
    const SorvelBoardConfig& config = model->config();
    json entry = machine_json::describe_board(
        *this, {config.device_id, config.subsystem_vendor_id, config.subsystem_id, config.revision_id});
    entry.erase("functions");
    entry["pci_x"] = (config.bus_status & 0x2000u) != 0;
    entry["flash"] = config.flash_size != 0;
    if (config.flash_size != 0)
        entry["flash_size"] = config.flash_size;
    entry["link"] = model->wire_link();
    entry["nvm"] = machine_json::words_to_json(model->nvm());
    return entry;
}

// The Microwire part takes every write fault and the busy one; it has no
// grant to withhold.
bool SorvelMachineBoard::set_nvm_faults(const NvmFaultSettings& faults, std::string& refused) {
    if (faults.grant_withheld) {
        refused = "nvm_grant_withheld";
        return false;
    }
    apply_nvm_faults(faults, model->eeprom().write_faults());
    model->eeprom().set_write_never_completes(faults.busy);
    return true;
}

const std::vector<uint8_t>* SorvelMachineBoard::flash_bytes() {
    return model->flash() != nullptr ? &model->flash()->bytes() : nullptr;
}

// The parallel flash takes every write fault and the busy one; the family
// has no flash ownership or grant to withhold (the flash control bits are
// the library's own write enable). A board without a flash takes none.
bool SorvelMachineBoard::set_flash_faults(const NvmFaultSettings& faults, std::string& refused) {
    ParallelFlash* flash = model->flash();
    if (flash == nullptr)
        return Board::set_flash_faults(faults, refused);
    if (faults.grant_withheld) {
        refused = "flash_grant_withheld";
        return false;
    }
    apply_flash_part_faults(faults, *flash);
    return true;
}

std::unique_ptr<Board> build_sorvel_board(Machine& machine, const json& entry, std::string& error) {
    SorvelBoardConfig config;
    machine_json::BoardIdentity identity{config.device_id, config.subsystem_vendor_id, config.subsystem_id,
                                         config.revision_id};
    if (!machine_json::read_identity(entry, identity, error))
        return nullptr;
    if (identity.device_id != 0x1048 && identity.device_id != 0x109E && identity.device_id != 0x1A48 &&
        identity.device_id != 0x1B48) {
        error = "\"device_id\" must be \"1048\", \"109E\", \"1A48\" or \"1B48\"";
        return nullptr;
    }
    config.device_id = identity.device_id;
    config.subsystem_vendor_id = identity.subvendor;
    config.subsystem_id = identity.subdevice;
    config.revision_id = identity.revision;
    if (entry.value("functions", 1) != 1) {
        error = "\"functions\" must be 1";
        return nullptr;
    }
    if (!machine_json::read_mac(entry, config.mac, error))
        return nullptr;
    if (!entry.value("pci_x", true))
        config.bus_status = 0x1800; // conventional PCI at 66 MHz, 64 bits
    if (!entry.value("flash", true))
        config.flash_size = 0;
    else
        config.flash_size = entry.value("flash_size", config.flash_size);
    if (config.flash_size != 0 && (config.flash_size & (config.flash_size - 1)) != 0) {
        error = "\"flash_size\" must be a power of two";
        return nullptr;
    }
    std::vector<uint16_t> image;
    if (entry.contains("nvm")) {
        const auto words = machine_json::words(entry["nvm"]);
        if (!words || words->size() != 64) {
            error = "\"nvm\" must hold 64 hexadecimal words";
            return nullptr;
        }
        image = *words;
    }

    auto board =
        std::make_unique<SorvelMachineBoard>(entry["kind"].get<std::string>(), entry["name"].get<std::string>());
    board->model = std::make_shared<SorvelBoard>(config, image);
    board->model->set_link(entry.value("link", false));
    const uint8_t segment = entry.value("segment", 0);
    const uint8_t bus = entry["bus"].get<uint8_t>();
    const uint8_t device = entry.value("device", 0);
    machine.ensure_bus(segment, bus);
    SorvelPlacement placement;
    placement.address = PciAddress::at(bus, device, 0, segment);
    placement.registers = machine.allocate_memory(SorvelBoard::kWindowBytes);
    if (config.flash_size != 0)
        placement.flash = machine.allocate_memory(config.flash_size);
    placement.io_ports = machine.allocate_ports(SorvelBoard::kIoBar);
    AddSorvelFunction(machine.bus(), placement, board->model);
    board->add_function(placement.address);
    return board;
}

} // namespace sim
