// Board kind "fennic": a 100-megabit board, one conventional PCI function
// with its CSRs by memory and I/O, its Microwire NVM, its parallel flash and
// its PHY.
//
// Its entry fields are the rows of kFennicFields (machine_kinds.cpp, and
// the README's list); subsystem 0E11:B0E1 is the fibre board, its PHY at
// address 0.
#include "machine_fennic.h"

#include "machine_nvm_faults.h"
#include "models/hundred_meg/fennic_machine.h"

namespace sim {

using nlohmann::json;

std::string FennicMachineBoard::identity() const {
    const FennicBoardConfig& config = model->config();
    return machine_json::hex_text(config.vendor_id, 4) + ":" + machine_json::hex_text(config.device_id, 4) + " " +
           machine_json::hex_text(config.subsystem_vendor_id, 4) + ":" + machine_json::hex_text(config.subsystem_id, 4);
}

json FennicMachineBoard::describe() const {
    const FennicBoardConfig& config = model->config();
    SavedEntry entry = machine_json::describe_board(
        *this, {config.device_id, config.subsystem_vendor_id, config.subsystem_id, config.revision_id});
    entry.erase("functions");
    entry.number("nvm_words", config.nvm_words);
    entry.flag("flash", config.flash_size != 0);
    if (config.flash_size != 0)
        entry.number("flash_size", config.flash_size);
    entry.hex("phy_id", config.phy_id);
    entry.text("wire", model->wire_loopback() ? "loopback" : "unplugged");
    entry.words(model->nvm());
    return entry.json();
}

// The Microwire part takes every write fault and the busy one; it has no
// grant to withhold.
bool FennicMachineBoard::set_nvm_faults(const NvmFaultSettings& faults, std::string& refused) {
    if (faults.grant_withheld) {
        refused = "nvm_grant_withheld";
        return false;
    }
    apply_nvm_faults(faults, model->eeprom().write_faults());
    model->eeprom().set_write_never_completes(faults.busy);
    return true;
}

const std::vector<uint8_t>* FennicMachineBoard::flash_bytes() {
    return model->flash() != nullptr ? &model->flash()->bytes() : nullptr;
}

// The parallel flash takes every write fault and the busy one; the family
// has no flash ownership or grant to withhold (the flash control bits are
// the library's own write enable). A board without a flash takes none.
bool FennicMachineBoard::set_flash_faults(const NvmFaultSettings& faults, std::string& refused) {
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

std::unique_ptr<Board> build_fennic_board(Machine& machine, const json& entry, std::string& error) {
    const EntryFields fields(entry);
    FennicBoardConfig config;
    machine_json::BoardIdentity identity{config.device_id, config.subsystem_vendor_id, config.subsystem_id,
                                         config.revision_id};
    machine_json::read_identity(fields, identity);
    config.device_id = identity.device_id;
    config.subsystem_vendor_id = identity.subvendor;
    config.subsystem_id = identity.subdevice;
    config.revision_id = identity.revision;
    config.mac = machine_json::read_mac(fields);
    config.nvm_words = static_cast<unsigned>(fields.number("nvm_words"));
    config.flash_size = fields.flag("flash") ? static_cast<uint32_t>(fields.number("flash_size")) : 0;
    config.phy_id = fields.hex("phy_id");
    const std::string wire = fields.text("wire");
    std::vector<uint16_t> image;
    if (fields.has("nvm")) {
        const auto words = fields.words();
        if (!words || words->size() != config.nvm_words) {
            error = "\"nvm\" must hold " + std::to_string(config.nvm_words) + " hexadecimal words";
            return nullptr;
        }
        image = *words;
    }

    auto board =
        std::make_unique<FennicMachineBoard>(entry["kind"].get<std::string>(), entry["name"].get<std::string>());
    board->model = std::make_shared<FennicBoard>(config, image);
    board->model->set_wire_loopback(wire == "loopback");
    board->model->set_link(wire == "loopback");
    const uint8_t segment = machine_json::entry_segment(entry);
    const uint8_t bus = machine_json::entry_bus(entry);
    const uint8_t device = machine_json::entry_device(entry);
    machine.ensure_bus(segment, bus);
    FennicPlacement placement;
    placement.address = PciAddress::at(bus, device, 0, segment);
    placement.registers = machine.allocate_memory(FennicBoard::kMemoryBar);
    placement.io_ports = machine.allocate_ports(FennicBoard::kIoBar);
    if (config.flash_size != 0)
        placement.flash = machine.allocate_memory(config.flash_size);
    AddFennicFunction(machine.bus(), placement, board->model);
    board->add_function(placement.address);
    return board;
}

} // namespace sim
