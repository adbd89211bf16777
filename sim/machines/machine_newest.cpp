// Board kind "newest": a board of the newest controller family, one
// function (default 8086:F0A5) with its 8 MB register window, the firmware
// stand-in behind its admin queue, an SPI flash controller and a 2 MB flash
// whose first bank holds the shadow RAM.
//
// Its entry fields are the rows of kNewestFields (machine_kinds.cpp, and
// the README's list),
// and every NVM and flash fault field (machine_newest.h says where each
// goes: the shadow RAM and the flash are one part).
#include "machine_newest.h"

#include "models/newest/newest_machine.h"

namespace sim {

using nlohmann::json;

std::string NewestMachineBoard::identity() const {
    const NewestBoardConfig& config = model->config();
    return machine_json::hex_text(config.vendor_id, 4) + ":" + machine_json::hex_text(config.device_id, 4) + " " +
           machine_json::hex_text(config.subsystem_vendor_id, 4) + ":" + machine_json::hex_text(config.subsystem_id, 4);
}

std::vector<uint16_t>* NewestMachineBoard::nvm() {
    const uint32_t words = model->shadow_ram_words();
    words_.resize(words);
    for (uint32_t w = 0; w < words; ++w)
        words_[w] = model->shadow_word(w);
    return &words_;
}

const std::vector<uint8_t>* NewestMachineBoard::flash_bytes() { return &model->flash_bytes(); }

void NewestMachineBoard::apply_faults(const NvmFaultSettings& faults, int read_only_byte) {
    SpiFlash& part = model->flash();
    part.write_faults() = {};
    part.write_faults().fail_countdown = faults.fail_write_after;
    part.write_faults().read_only_word = read_only_byte;
    part.write_faults().writes_fail = faults.writes_fail;
    part.set_busy_forever(faults.busy);
    model->firmware().set_flash_busy(faults.busy);
    model->firmware().lock().busy_forever = faults.grant_withheld;
}

bool NewestMachineBoard::set_nvm_faults(const NvmFaultSettings& faults, std::string&) {
    apply_faults(faults, faults.read_only_word >= 0 ? 2 * faults.read_only_word : -1);
    return true;
}

bool NewestMachineBoard::set_flash_faults(const NvmFaultSettings& faults, std::string&) {
    apply_faults(faults, faults.read_only_word);
    return true;
}

json NewestMachineBoard::describe() const {
    const NewestBoardConfig& config = model->config();
    return machine_json::describe_board(
               *this, {config.device_id, config.subsystem_vendor_id, config.subsystem_id, config.revision_id})
        .erase("functions")
        .flag("debug_mode", config.debug_mode)
        .flag("blank", config.blank_nvm)
        .flag("flash_exposed", config.flash_exposed)
        .number("flash_size", config.flash_bytes)
        .json();
}

std::unique_ptr<Board> build_newest_board(Machine& machine, const json& entry, std::string&) {
    const EntryFields fields(entry);
    NewestBoardConfig config;
    machine_json::BoardIdentity identity{config.device_id, config.subsystem_vendor_id, config.subsystem_id,
                                         config.revision_id};
    machine_json::read_identity(fields, identity);
    config.device_id = identity.device_id;
    config.subsystem_vendor_id = identity.subvendor;
    config.subsystem_id = identity.subdevice;
    config.revision_id = identity.revision;
    config.mac = fields.mac(config.mac);
    config.debug_mode = fields.flag("debug_mode");
    config.blank_nvm = fields.flag("blank");
    config.flash_exposed = fields.flag("flash_exposed");
    config.flash_bytes = static_cast<uint32_t>(fields.number("flash_size"));

    auto board =
        std::make_unique<NewestMachineBoard>(entry["kind"].get<std::string>(), entry["name"].get<std::string>());
    board->model = std::make_shared<NewestBoard>(config);
    const uint8_t segment = machine_json::entry_segment(entry);
    const uint8_t bus = machine_json::entry_bus(entry);
    const uint8_t device = machine_json::entry_device(entry);
    machine.ensure_bus(segment, bus);
    NewestPlacement placement;
    placement.address = PciAddress::at(bus, device, 0, segment);
    placement.registers = machine.allocate_memory(kNewestAddressSpan);
    AddNewestFunction(machine.bus(), placement, board->model);
    board->add_function(placement.address);
    return board;
}

} // namespace sim
