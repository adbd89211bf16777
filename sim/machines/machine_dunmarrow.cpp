// Board kind "dunmarrow": the dual-port 10-gigabit OEM board the second
// program repairs (8086:10F8, subsystem 103C:18D0). Its functions have their
// register models over the board's one SPI EEPROM of 16384 words, which
// holds the VPD area at word 0x200.
//
// Its entry fields are the rows of kDunmarrowFields (machine_kinds.cpp,
// and the README's list).
#include "machine_dunmarrow.h"
#include "machine_nvm_faults.h"

#include "models/tengig/tengig_machine.h"
#include "models/tengig/tengig_nvm.h"

namespace sim {

using nlohmann::json;

namespace {

// Stores a byte of a VPD area (first byte in the low half of the first word).
void put_vpd_byte(std::vector<uint16_t>& vpd, size_t byte, uint8_t value) {
    uint16_t& w = vpd[byte / 2];
    w = byte % 2 == 0 ? static_cast<uint16_t>((w & 0xFF00) | value) : static_cast<uint16_t>((w & 0x00FF) | value << 8);
}

} // namespace

std::string DunmarrowBoard::identity() const {
    return machine_json::hex_text(config.vendor_id, 4) + ":" + machine_json::hex_text(config.device_id, 4) + " " +
           machine_json::hex_text(config.subsystem_vendor_id, 4) + ":" + machine_json::hex_text(config.subsystem_id, 4);
}

json DunmarrowBoard::describe() const {
    return machine_json::describe_board(
               *this, {config.device_id, config.subsystem_vendor_id, config.subsystem_id, config.revision_id})
        .mac(config.mac)
        .words(eeprom->words())
        .json();
}

bool DunmarrowBoard::set_nvm_faults(const NvmFaultSettings& faults, std::string&) {
    apply_nvm_faults(faults, eeprom->write_faults());
    for (const auto& function : registers)
        apply_nvm_faults(faults, static_cast<NvmControlBlock::Faults&>(function->faults()));
    return true;
}

std::unique_ptr<Board> build_dunmarrow_board(Machine& machine, const json& entry, std::string& error) {
    const EntryFields fields(entry);
    auto board = std::make_unique<DunmarrowBoard>(entry["kind"].get<std::string>(), entry["name"].get<std::string>());
    const uint8_t segment = machine_json::entry_segment(entry);
    const uint8_t bus = machine_json::entry_bus(entry);
    const uint8_t device = machine_json::entry_device(entry);
    TengigBoardConfig& config = board->config;

    const int functions = static_cast<int>(fields.number("functions"));
    machine_json::BoardIdentity identity{config.device_id, config.subsystem_vendor_id, config.subsystem_id,
                                         config.revision_id};
    machine_json::read_identity(fields, identity);
    config.mac = machine_json::read_mac(fields);
    config.device_id = identity.device_id;
    config.subsystem_vendor_id = identity.subvendor;
    config.subsystem_id = identity.subdevice;
    config.revision_id = identity.revision;

    std::vector<uint16_t> image;
    if (fields.has("nvm")) {
        const auto words = fields.words();
        if (!words || words->size() != config.eeprom_words) {
            error = "\"nvm\" must hold 16384 hexadecimal words";
            return nullptr;
        }
        image = *words;
    } else {
        DunmarrowFlatNvmOptions options;
        options.words = config.eeprom_words;
        options.mac = config.mac;
        const std::string vpd = fields.text("vpd");
        if (vpd == "swapped") {
            options.vpd_byte_swapped = true;
        } else if (vpd == "swapped-undecodable") {
            // The first read-only keyword gets a key no section accepts:
            // the identifier string, the read-only header, then the key.
            options.vpd = DunmarrowFlatVpd();
            const size_t key = 3 + (options.vpd[0] >> 8) + 3;
            put_vpd_byte(options.vpd, key, 'Q');
            put_vpd_byte(options.vpd, key + 1, 'Q');
            options.vpd_byte_swapped = true;
        } else if (vpd == "blank") {
            // An area of zeros (left empty, the image builder would put
            // the built-in VPD there).
            options.vpd.assign(kDunmarrowVpdWords, 0);
        }
        image = BuildDunmarrowFlatNvm(options);
    }
    board->eeprom = std::make_shared<SpiEeprom>(config.eeprom_words, config.eeprom_address_bits);
    board->eeprom->set_page_size(config.eeprom_page_bytes);
    board->eeprom->words() = image;

    machine.ensure_bus(segment, bus);
    for (int f = 0; f < functions; ++f) {
        TengigBoardConfig function_config = config;
        function_config.function = static_cast<uint8_t>(f);
        function_config.mac[5] = static_cast<uint8_t>(config.mac[5] + f);
        auto registers = std::make_shared<TengigBoard>(function_config, board->eeprom);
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
