// Board kind "mellis": the queue-pair 10-gigabit board of vendor 0x1678,
// one chip behind one or two PCI functions (port = function) sharing its
// NVM, flash and PHYs.
//
// Entry fields (besides the common kind, name and bus):
//   "device_id"   "0100" (default) or "0110"
//   "device"      PCI device number of the board's slot (default 0)
//   "functions"   1 or 2 (default 2)
//   "subsystem"   "VVVV:DDDD" (default "8086:0001")
//   "revision"    PCI revision (default 1)
//   "mac"         the NVM's base address; port n answers to it plus n
//   "phy"         the PHY kind of both ports, 1 (CX4) to 9 (default 4)
//   "wire"        "unplugged" (default) or "loopback" (a plug on each port)
//   "nvm"         the whole NVM as hexadecimal word lines (a saved state)
// and the NVM and flash fault fields (machine.h), all but the grant.
#include "machine_mellis.h"

#include "machine_nvm_faults.h"
#include "models/queue_pair/queue_pair_machine.h"

namespace sim {

using nlohmann::json;

std::string MellisBoard::identity() const {
    const QueuePairBoardConfig& config = chip->config();
    return machine_json::hex_text(config.vendor_id, 4) + ":" + machine_json::hex_text(config.device_id, 4) + " " +
           machine_json::hex_text(config.subsystem_vendor_id, 4) + ":" + machine_json::hex_text(config.subsystem_id, 4);
}

json MellisBoard::describe() const {
    const QueuePairBoardConfig& config = chip->config();
    json entry = machine_json::describe_board(
        *this, {config.device_id, config.subsystem_vendor_id, config.subsystem_id, config.revision_id});
    entry["phy"] = config.nvm.phy_kinds[0];
    entry["wire"] = chip->link(0) ? "loopback" : "unplugged";
    entry["nvm"] = machine_json::words_to_json(chip->nvm());
    return entry;
}

bool MellisBoard::set_nvm_faults(const NvmFaultSettings& faults, std::string& refused) {
    if (faults.grant_withheld) {
        refused = "nvm_grant_withheld";
        return false;
    }
    QueuePairBoard::Faults& board = chip->faults();
    apply_nvm_faults(faults, board.nvm_write_faults);
    board.nvm_write_never_done = faults.busy;
    return true;
}

bool MellisBoard::set_flash_faults(const NvmFaultSettings& faults, std::string& refused) {
    if (faults.grant_withheld) {
        refused = "flash_grant_withheld";
        return false;
    }
    apply_flash_part_faults(faults, chip->flash());
    return true;
}

std::unique_ptr<Board> build_mellis_board(Machine& machine, const json& entry, std::string& error) {
    QueuePairBoardConfig config;
    machine_json::BoardIdentity identity{config.device_id, config.subsystem_vendor_id, config.subsystem_id,
                                         config.revision_id};
    if (!machine_json::read_identity(entry, identity, error))
        return nullptr;
    if (identity.device_id != 0x0100 && identity.device_id != 0x0110) {
        error = "\"device_id\" must be \"0100\" or \"0110\"";
        return nullptr;
    }
    config.device_id = identity.device_id;
    config.subsystem_vendor_id = identity.subvendor;
    config.subsystem_id = identity.subdevice;
    config.revision_id = identity.revision;
    const int functions = entry.value("functions", 2);
    if (functions < 1 || functions > 2) {
        error = "\"functions\" must be 1 or 2";
        return nullptr;
    }
    config.functions = static_cast<unsigned>(functions);
    if (entry.contains("mac") && !machine_json::read_mac(entry, config.nvm.mac, error))
        return nullptr;
    const int phy = entry.value("phy", 4);
    if (phy < 1 || phy > 9) {
        error = "\"phy\" must be a PHY kind from 1 to 9";
        return nullptr;
    }
    config.nvm.phy_kinds = {static_cast<uint8_t>(phy), static_cast<uint8_t>(phy), 0, 0};
    const std::string wire = entry.value("wire", std::string("unplugged"));
    if (wire != "unplugged" && wire != "loopback") {
        error = "\"wire\" must be \"unplugged\" or \"loopback\"";
        return nullptr;
    }
    std::vector<uint16_t> image;
    if (entry.contains("nvm")) {
        const auto words = machine_json::words(entry["nvm"]);
        if (!words || words->size() != QueuePairNvmLayout::kWords) {
            error = "\"nvm\" must hold " + std::to_string(QueuePairNvmLayout::kWords) + " hexadecimal words";
            return nullptr;
        }
        image = *words;
    }

    auto board = std::make_unique<MellisBoard>(entry["kind"].get<std::string>(), entry["name"].get<std::string>());
    board->chip = std::make_shared<QueuePairBoard>(config, image);
    for (unsigned port = 0; port < QueuePairBoard::kPorts; ++port)
        board->chip->set_link(port, wire == "loopback");
    const uint8_t segment = entry.value("segment", 0);
    const uint8_t bus = entry["bus"].get<uint8_t>();
    const uint8_t device = entry.value("device", 0);
    machine.ensure_bus(segment, bus);
    for (int f = 0; f < functions; ++f) {
        QueuePairPlacement placement;
        placement.address = PciAddress::at(bus, device, static_cast<uint8_t>(f), segment);
        placement.port = static_cast<unsigned>(f);
        placement.registers = machine.allocate_memory(kQueuePairRegisterBar);
        placement.multifunction = functions > 1;
        placement.interrupt_line = static_cast<uint8_t>(10 + f);
        AddQueuePairFunction(machine.bus(), placement, board->chip);
        board->add_function(placement.address);
    }
    return board;
}

} // namespace sim
