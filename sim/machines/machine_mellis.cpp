// Board kind "mellis": the queue-pair 10-gigabit board of vendor 0x1678,
// one chip behind one or two PCI functions (port = function) sharing its
// NVM, flash and PHYs.
//
// Its entry fields are the rows of kMellisFields (machine_kinds.cpp, and
// the README's list),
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

// One "phy" and one "wire" stand for both ports, read from port 0, because build_mellis_board
// gives every port the same. A link changed later on port 1 alone does not show here.
json MellisBoard::describe() const {
    const QueuePairBoardConfig& config = chip->config();
    return machine_json::describe_board(
               *this, {config.device_id, config.subsystem_vendor_id, config.subsystem_id, config.revision_id})
        .number("phy", config.nvm.phy_kinds[0])
        .text("wire", chip->link(0) ? "loopback" : "unplugged")
        .words(chip->nvm())
        .json();
}

bool MellisBoard::set_nvm_faults(const NvmFaultSettings& faults, std::string& refused) {
    // Checked before anything is applied, so a refused call leaves the earlier faults as they were
    // and names the offending field.
    if (faults.grant_withheld) {
        refused = "nvm_grant_withheld";
        return false;
    }
    QueuePairBoard::Faults& board = chip->faults();
    apply_nvm_faults(faults, board.nvm_write_faults);
    // NvmWriteFaults has no busy switch, so busy goes to a flag of the chip. It is assigned even
    // when false, so a later call without busy ends the condition.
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

// Every check of the entry comes before the first call on the machine, so a rejected entry returns
// null with its error set and leaves no bus, memory or function behind.
std::unique_ptr<Board> build_mellis_board(Machine& machine, const json& entry, std::string& error) {
    const EntryFields fields(entry);
    QueuePairBoardConfig config;
    // Seeded with the config's defaults, so that what read_identity leaves alone keeps its default
    // when copied back below.
    machine_json::BoardIdentity identity{config.device_id, config.subsystem_vendor_id, config.subsystem_id,
                                         config.revision_id};
    machine_json::read_identity(fields, identity);
    if (identity.device_id != 0x0100 && identity.device_id != 0x0110) {
        error = "\"device_id\" must be \"0100\" or \"0110\"";
        return nullptr;
    }
    config.device_id = identity.device_id;
    config.subsystem_vendor_id = identity.subvendor;
    config.subsystem_id = identity.subdevice;
    config.revision_id = identity.revision;
    const int functions = static_cast<int>(fields.number("functions"));
    config.functions = static_cast<unsigned>(functions);
    config.nvm.mac = fields.mac(config.nvm.mac);
    const auto phy = static_cast<uint8_t>(fields.number("phy"));
    // Both ports get the entry's one PHY kind; the last two places stay 0.
    config.nvm.phy_kinds = {phy, phy, 0, 0};
    const std::string wire = fields.text("wire");
    // Stays empty when the entry has no "nvm"; the chip is built with it either way.
    std::vector<uint16_t> image;
    if (fields.has("nvm")) {
        const auto words = fields.words();
        if (!words || words->size() != QueuePairNvmLayout::kWords) {
            error = "\"nvm\" must hold " + std::to_string(QueuePairNvmLayout::kWords) + " hexadecimal words";
            return nullptr;
        }
        image = *words;
    }

    auto board = std::make_unique<MellisBoard>(entry["kind"].get<std::string>(), entry["name"].get<std::string>());
    board->chip = std::make_shared<QueuePairBoard>(config, image);
    // Covers every port of the chip, even one that gets no function below. Any wire text other
    // than "loopback" leaves the link down.
    for (unsigned port = 0; port < QueuePairBoard::kPorts; ++port)
        board->chip->set_link(port, wire == "loopback");
    const uint8_t segment = machine_json::entry_segment(entry);
    const uint8_t bus = machine_json::entry_bus(entry);
    const uint8_t device = machine_json::entry_device(entry);
    machine.ensure_bus(segment, bus);
    for (int f = 0; f < functions; ++f) {
        QueuePairPlacement placement;
        placement.address = PciAddress::at(bus, device, static_cast<uint8_t>(f), segment);
        placement.port = static_cast<unsigned>(f);
        placement.registers = machine.allocate_memory(kQueuePairRegisterBar);
        // Follows the number of functions asked for, so a board with one function is not marked
        // multi-function although the chip has a second port.
        placement.multifunction = functions > 1;
        placement.interrupt_line = static_cast<uint8_t>(10 + f);
        AddQueuePairFunction(machine.bus(), placement, board->chip);
        board->add_function(placement.address);
    }
    return board;
}

} // namespace sim
