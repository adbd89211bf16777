// Board kind "sorvel": a first 10-gigabit board, one PCI or PCI-X function
// with its 64-word Microwire NVM, a parallel flash and its optics module's
// PHY.
//
// Its entry fields are the rows of kSorvelFields (machine_kinds.cpp, and
// the README's list).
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
    SavedEntry entry = machine_json::describe_board(
        *this, {config.device_id, config.subsystem_vendor_id, config.subsystem_id, config.revision_id});
    entry.erase("functions");
    entry.flag("pci_x", (config.bus_status & 0x2000u) != 0);
    entry.flag("flash", config.flash_size != 0);
    if (config.flash_size != 0)
        entry.number("flash_size", config.flash_size);
    entry.flag("link", model->wire_link());
    entry.words(model->nvm());
    return entry.json();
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
    const EntryFields fields(entry);
    SorvelBoardConfig config;
    machine_json::BoardIdentity identity{config.device_id, config.subsystem_vendor_id, config.subsystem_id,
                                         config.revision_id};
    machine_json::read_identity(fields, identity);
    if (identity.device_id != 0x1048 && identity.device_id != 0x109E && identity.device_id != 0x1A48 &&
        identity.device_id != 0x1B48) {
        error = "\"device_id\" must be \"1048\", \"109E\", \"1A48\" or \"1B48\"";
        return nullptr;
    }
    config.device_id = identity.device_id;
    config.subsystem_vendor_id = identity.subvendor;
    config.subsystem_id = identity.subdevice;
    config.revision_id = identity.revision;
    config.mac = machine_json::read_mac(fields);
    if (!fields.flag("pci_x"))
        config.bus_status = 0x1800; // conventional PCI at 66 MHz, 64 bits
    config.flash_size = fields.flag("flash") ? static_cast<uint32_t>(fields.number("flash_size")) : 0;
    std::vector<uint16_t> image;
    if (fields.has("nvm")) {
        const auto words = fields.words();
        if (!words || words->size() != 64) {
            error = "\"nvm\" must hold 64 hexadecimal words";
            return nullptr;
        }
        image = *words;
    }

    auto board =
        std::make_unique<SorvelMachineBoard>(entry["kind"].get<std::string>(), entry["name"].get<std::string>());
    board->model = std::make_shared<SorvelBoard>(config, image);
    board->model->set_link(fields.flag("link"));
    const uint8_t segment = machine_json::entry_segment(entry);
    const uint8_t bus = machine_json::entry_bus(entry);
    const uint8_t device = machine_json::entry_device(entry);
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
