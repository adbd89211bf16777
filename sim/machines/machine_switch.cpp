// Board kind "switch": the host interfaces of a multi-port switch chip,
// one to four port functions (PFs) and optionally a virtual function that
// the first PF serves, placed after them. Function n's port number (the
// "VP" keyword of its PCI VPD) is 3 + n, its MAC address function 0's plus
// n; the VF's address is function 0's with the last byte 0x80 higher. Only
// the function given by "bar4" may reach the chip's global space.
//
// Its entry fields are the rows of kSwitchFields (machine_kinds.cpp, and
// the README's list).
#include "machine_switch.h"

#include "models/switch/switch_machine.h"

namespace sim {

using nlohmann::json;

std::string SwitchMachineBoard::identity() const {
    return machine_json::hex_text(config.vendor_id, 4) + ":" + machine_json::hex_text(config.device_id, 4) + " " +
           machine_json::hex_text(config.subsystem_vendor_id, 4) + ":" + machine_json::hex_text(config.subsystem_id, 4);
}

json SwitchMachineBoard::describe() const {
    // The VF after the port functions is "vf", not one of "functions".
    SavedEntry entry = machine_json::describe_board(
        *this, {config.device_id, config.subsystem_vendor_id, config.subsystem_id, config.revision_id}, port_functions);
    entry.flag("vf", with_vf);
    entry.mac(config.mac);
    int bar4 = -1;
    for (unsigned f = 0; f < port_functions && f < registers.size(); ++f)
        if (registers[f]->config().bar4_permission) {
            bar4 = static_cast<int>(f);
            break;
        }
    entry.number("bar4", bar4);
    entry.flag("fpga", config.fpga);
    if (with_vf)
        entry.number("vf_index", config.vf_index);
    if (spi != nullptr)
        entry.text("flash", SwitchFlashPartName(spi->part()));
    return entry.json();
}

const std::vector<uint8_t>* SwitchMachineBoard::flash_bytes() {
    if (spi == nullptr)
        return nullptr;
    if (spi->flash() != nullptr)
        return &spi->flash()->bytes();
    return spi->data_flash() != nullptr ? &spi->data_flash()->bytes() : nullptr;
}

// The switch keeps its NVM in the flash: the NVM's fault fields reach the
// flash part as the flash's do (the NVM has no words, so a read-only word
// is refused when the machine file is read).
bool SwitchMachineBoard::set_nvm_faults(const NvmFaultSettings& faults, std::string& refused) {
    return set_flash_faults(faults, refused);
}

bool SwitchMachineBoard::set_flash_faults(const NvmFaultSettings& faults, std::string& refused) {
    refused.clear();
    if (spi == nullptr) {
        refused = faults.fail_write_after != 0 ? "fail_flash_write_after"
                  : faults.read_only_word >= 0 ? "flash_read_only_byte"
                  : faults.writes_fail         ? "flash_writes_fail"
                  : faults.grant_withheld      ? "flash_grant_withheld"
                  : faults.busy                ? "flash_busy"
                                               : "";
        return refused.empty();
    }
    NvmWriteFaults& store = spi->write_faults();
    store.writes_fail = faults.writes_fail;
    store.fail_countdown = faults.fail_write_after;
    store.read_only_word = faults.read_only_word;
    spi->set_busy_forever(faults.busy);
    spi->faults().held_forever = faults.grant_withheld;
    return true;
}

std::unique_ptr<Board> build_switch_board(Machine& machine, const json& entry, std::string& error) {
    const EntryFields fields(entry);
    auto board =
        std::make_unique<SwitchMachineBoard>(entry["kind"].get<std::string>(), entry["name"].get<std::string>());
    SwitchBoardConfig& config = board->config;
    machine_json::BoardIdentity identity{config.device_id, 0x8086, 0x0001, 1};
    machine_json::read_identity(fields, identity);
    config.mac = machine_json::read_mac(fields);
    if (identity.device_id != 0x15A4 && identity.device_id != 0x15D0 && identity.device_id != 0x15D5) {
        error = "\"device_id\" must be a port function's id: 15A4, 15D0 or 15D5";
        return nullptr;
    }
    config.device_id = identity.device_id;
    config.subsystem_vendor_id = identity.subvendor;
    config.subsystem_id = identity.subdevice;
    config.revision_id = identity.revision;
    const int functions = static_cast<int>(fields.number("functions"));
    board->port_functions = static_cast<unsigned>(functions);
    board->with_vf = fields.flag("vf");
    const int bar4 = static_cast<int>(fields.number("bar4"));
    if (bar4 >= functions) {
        error = "\"bar4\" must name one of the port functions, or be -1";
        return nullptr;
    }
    config.fpga = fields.flag("fpga");
    config.vf_index = static_cast<unsigned>(fields.number("vf_index"));
    SwitchFlashPart part = SwitchFlashPart::Winbond;
    if (!SwitchFlashPartByName(fields.text("flash"), part)) {
        error = "\"flash\" must be \"winbond\", \"numonyx\", \"dataflash\" or \"dataflash-528\"";
        return nullptr;
    }
    board->spi = std::make_shared<SwitchSpiMaster>(part);
    board->spi->attach(*board->global_space);

    const uint8_t segment = machine_json::entry_segment(entry);
    const uint8_t bus = machine_json::entry_bus(entry);
    const uint8_t device = machine_json::entry_device(entry);
    machine.ensure_bus(segment, bus);
    const unsigned total = board->port_functions + (board->with_vf ? 1u : 0u);
    for (unsigned f = 0; f < total; ++f) {
        SwitchBoardConfig function_config = config;
        const bool vf = f == board->port_functions;
        if (vf) {
            function_config.device_id = 0x15A5;
            function_config.mac[5] = static_cast<uint8_t>(config.mac[5] + 0x80);
            function_config.bar4_permission = false;
        } else {
            function_config.mac[5] = static_cast<uint8_t>(config.mac[5] + f);
            function_config.bar4_permission = static_cast<int>(f) == bar4;
            function_config.vpd = SwitchVpdImage(3 + f);
        }
        auto registers = std::make_shared<SwitchBoard>(function_config);
        if (vf)
            registers->attach_pf(board->registers.front());
        SwitchPlacement placement;
        placement.address = PciAddress::at(bus, device, static_cast<uint8_t>(f), segment);
        placement.registers = machine.allocate_memory(SwitchBoard::kRegisterBytes);
        placement.msix = machine.allocate_memory(SwitchBoard::kMsixBytes);
        if (!vf) {
            placement.global = machine.allocate_memory(SwitchBoard::kGlobalBytes);
            placement.global_space = board->global_space;
        }
        placement.multifunction = total > 1;
        placement.interrupt_line = static_cast<uint8_t>(10 + f);
        AddSwitchFunction(machine.bus(), placement, registers);
        board->registers.push_back(registers);
        board->add_function(placement.address);
    }
    return board;
}

} // namespace sim
