// Board kind "newest": a board of the newest controller family, one
// function (default 8086:F0A5) with its 8 MB register window, the firmware
// stand-in behind its admin queue, an SPI flash controller and a 2 MB flash
// whose first bank holds the shadow RAM.
//
// Entry fields (all optional besides the common kind, name and bus):
//   "device_id"   PCI device id (default "F0A5"; "F0A6" is the family's
//                 virtual function, which the library does not open)
//   "device"      PCI device number (default 0)
//   "subsystem"   "VVVV:DDDD" (default "8086:0001"); "revision" (default 1)
//   "mac"         the shadow RAM's address (words 0-2; its first byte
//                 keeps bits 7-6 at 01, or the bank reads invalid)
//   "debug_mode"  register 0x73254 bit 0 (default false)
//   "blank"       the NVM is blank: register 0xB6108 bit 6 clear
//   "flash_exposed" the flash window behind BAR0 + 0x1000000 (default false)
//   "flash_size"  the flash's bytes (default 2097152, a power of two)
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
    json entry = machine_json::describe_board(
        *this, {config.device_id, config.subsystem_vendor_id, config.subsystem_id, config.revision_id});
    entry.erase("functions");
    entry["debug_mode"] = config.debug_mode;
    entry["blank"] = config.blank_nvm;
    entry["flash_exposed"] = config.flash_exposed;
    entry["flash_size"] = config.flash_bytes;
    return entry;
}

std::unique_ptr<Board> build_newest_board(Machine& machine, const json& entry, std::string& error) {
    NewestBoardConfig config;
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
    if (entry.contains("mac") && !machine_json::read_mac(entry, config.mac, error))
        return nullptr;
    config.debug_mode = entry.value("debug_mode", false);
    config.blank_nvm = entry.value("blank", false);
    config.flash_exposed = entry.value("flash_exposed", false);
    config.flash_bytes = entry.value("flash_size", config.flash_bytes);
    if (config.flash_bytes < 0x20000 || (config.flash_bytes & (config.flash_bytes - 1)) != 0) {
        error = "\"flash_size\" must be a power of two of at least 131072";
        return nullptr;
    }

    auto board =
        std::make_unique<NewestMachineBoard>(entry["kind"].get<std::string>(), entry["name"].get<std::string>());
    board->model = std::make_shared<NewestBoard>(config);
    const uint8_t segment = entry.value("segment", 0);
    const uint8_t bus = entry["bus"].get<uint8_t>();
    const uint8_t device = entry.value("device", 0);
    machine.ensure_bus(segment, bus);
    NewestPlacement placement;
    placement.address = PciAddress::at(bus, device, 0, segment);
    placement.registers = machine.allocate_memory(kNewestAddressSpan);
    AddNewestFunction(machine.bus(), placement, board->model);
    board->add_function(placement.address);
    return board;
}

} // namespace sim
