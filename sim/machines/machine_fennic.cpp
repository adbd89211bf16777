// Board kind "fennic": a 100-megabit board, one conventional PCI function
// with its CSRs by memory and I/O, its Microwire NVM, its parallel flash and
// its PHY.
//
// Entry fields (all optional besides the common kind, name and bus):
//   "device_id"   the PCI device id, one of the family's (default "1229")
//   "device"      PCI device number (default 0)
//   "subsystem"   "VVVV:DDDD" (default "8086:0001"; "0E11:B0E1" is the
//                 fibre board, its PHY at address 0)
//   "revision"    PCI revision (default 8)
//   "mac"         the NVM's station address (words 0-2)
//   "nvm_words"   64 (default) or 256
//   "flash"       true (default): a parallel flash is fitted; "flash_size"
//                 its bytes (default 131072)
//   "phy_id"      the PHY's identifier, eight hexadecimal digits (default
//                 "00154061")
//   "wire"        "unplugged" (default) or "loopback" (a plug: link up and
//                 every frame back)
//   "nvm"         the whole NVM as hexadecimal word lines (a saved state)
#include "machine_fennic.h"

#include <cstdlib>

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
    json entry = machine_json::describe_board(
        *this, {config.device_id, config.subsystem_vendor_id, config.subsystem_id, config.revision_id});
    entry.erase("functions");
    entry["nvm_words"] = config.nvm_words;
    entry["flash"] = config.flash_size != 0;
    if (config.flash_size != 0)
        entry["flash_size"] = config.flash_size;
    entry["phy_id"] = machine_json::hex_text(config.phy_id, 8);
    entry["wire"] = model->wire_loopback() ? "loopback" : "unplugged";
    entry["nvm"] = machine_json::words_to_json(model->nvm());
    return entry;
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
    FennicBoardConfig config;
    machine_json::BoardIdentity identity{config.device_id, config.subsystem_vendor_id, config.subsystem_id,
                                         config.revision_id};
    if (!machine_json::read_identity(entry, identity, error))
        return nullptr;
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
    config.nvm_words = entry.value("nvm_words", 64u);
    if (config.nvm_words != 64 && config.nvm_words != 256) {
        error = "\"nvm_words\" must be 64 or 256";
        return nullptr;
    }
    if (!entry.value("flash", true))
        config.flash_size = 0;
    else
        config.flash_size = entry.value("flash_size", config.flash_size);
    if (config.flash_size != 0 && (config.flash_size & (config.flash_size - 1)) != 0) {
        error = "\"flash_size\" must be a power of two";
        return nullptr;
    }
    if (entry.contains("phy_id")) {
        const std::string text = entry["phy_id"].is_string() ? entry["phy_id"].get<std::string>() : "";
        char* end = nullptr;
        const unsigned long id = std::strtoul(text.c_str(), &end, 16);
        if (text.size() != 8 || end == nullptr || *end != '\0') {
            error = "\"phy_id\" must be eight hexadecimal digits";
            return nullptr;
        }
        config.phy_id = static_cast<uint32_t>(id);
    }
    const std::string wire = entry.value("wire", std::string("unplugged"));
    if (wire != "unplugged" && wire != "loopback") {
        error = "\"wire\" must be \"unplugged\" or \"loopback\"";
        return nullptr;
    }
    std::vector<uint16_t> image;
    if (entry.contains("nvm")) {
        const auto words = machine_json::words(entry["nvm"]);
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
    const uint8_t segment = entry.value("segment", 0);
    const uint8_t bus = entry["bus"].get<uint8_t>();
    const uint8_t device = entry.value("device", 0);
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
