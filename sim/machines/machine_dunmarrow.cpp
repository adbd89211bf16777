// Board kind "dunmarrow": the dual-port 10-gigabit OEM board the second
// program repairs (8086:10F8, subsystem 103C:18D0). Its functions have their
// register models over the board's one SPI EEPROM of 16384 words, which
// holds the VPD area at word 0x200.
//
// Entry fields (all optional besides the common kind, name and bus):
//   "device"      PCI device number of the board's slot (default 0)
//   "functions"   1 or 2 (default 2)
//   "device_id"   PCI device id (default "10F8")
//   "subsystem"   "VVVV:DDDD" (default "103C:18D0")
//   "revision"    PCI revision (default 1)
//   "mac"         function 0's MAC address; function 1 answers to it plus 1
//   "vpd"         "normal" (default), "swapped" (the bytes of every VPD word
//                 exchanged), "swapped-undecodable" (exchanged, and a keyword
//                 no section accepts), "blank" (all zero)
//   "nvm"         the whole NVM as hexadecimal word lines (a saved state);
//                 when present, mac and vpd do not shape the NVM
#include "machine_dunmarrow.h"
#include "machine_nvm_faults.h"

#include "models/tengig/tengig_machine.h"
#include "models/tengig/tengig_nvm.h"

namespace sim {

using nlohmann::json;

namespace {

std::string mac_string(const std::array<uint8_t, 6>& mac) {
    std::string text;
    for (size_t i = 0; i < mac.size(); ++i) {
        if (i != 0)
            text += ':';
        text += machine_json::hex_text(mac[i], 2);
    }
    return text;
}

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
    json entry = machine_json::describe_board(
        *this, {config.device_id, config.subsystem_vendor_id, config.subsystem_id, config.revision_id});
    entry["mac"] = mac_string(config.mac);
    entry["nvm"] = machine_json::words_to_json(eeprom->words());
    return entry;
}

bool DunmarrowBoard::set_nvm_faults(const NvmFaultSettings& faults, std::string&) {
    apply_nvm_faults(faults, eeprom->write_faults());
    for (const auto& function : registers)
        apply_nvm_faults(faults, static_cast<NvmControlBlock::Faults&>(function->faults()));
    return true;
}

std::unique_ptr<Board> build_dunmarrow_board(Machine& machine, const json& entry, std::string& error) {
    auto board = std::make_unique<DunmarrowBoard>(entry["kind"].get<std::string>(), entry["name"].get<std::string>());
    const uint8_t segment = entry.value("segment", 0);
    const uint8_t bus = entry["bus"].get<uint8_t>();
    const uint8_t device = entry.value("device", 0);
    TengigBoardConfig& config = board->config;

    const int functions = entry.value("functions", 2);
    if (functions < 1 || functions > 2) {
        error = "\"functions\" must be 1 or 2";
        return nullptr;
    }
    machine_json::BoardIdentity identity{config.device_id, config.subsystem_vendor_id, config.subsystem_id,
                                         config.revision_id};
    if (!machine_json::read_identity(entry, identity, error) || !machine_json::read_mac(entry, config.mac, error))
        return nullptr;
    config.device_id = identity.device_id;
    config.subsystem_vendor_id = identity.subvendor;
    config.subsystem_id = identity.subdevice;
    config.revision_id = identity.revision;

    std::vector<uint16_t> image;
    if (entry.contains("nvm")) {
        const auto words = machine_json::words(entry["nvm"]);
        if (!words || words->size() != config.eeprom_words) {
            error = "\"nvm\" must hold 16384 hexadecimal words";
            return nullptr;
        }
        image = *words;
    } else {
        DunmarrowFlatNvmOptions options;
        options.words = config.eeprom_words;
        options.mac = config.mac;
        const std::string vpd = entry.value("vpd", std::string("normal"));
        if (vpd == "normal") {
        } else if (vpd == "swapped") {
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
        } else {
            error = "\"vpd\" must be normal, swapped, swapped-undecodable or blank";
            return nullptr;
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
