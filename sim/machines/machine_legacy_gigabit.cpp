// Board kind "legacy-gigabit": a board of the older gigabit families
// (conventional PCI, PCI-X and the early PCI Express parts), its family and
// parts chosen by its device id (see models/gigabit/legacy_devices.h for the
// devices known). Every function has its register model over the board's
// NVM part, its PHY, and the board's flash behind the second memory
// resource; an I/O BAR reaches the registers and the flash through an
// address and a data port.
//
// Entry fields (all optional besides the common kind, name and bus, and
// "device_id"):
//   "device_id"   the PCI device id, one of the known devices, or 0x108C (the
//                 vantrel part with management firmware)
//   "device"      PCI device number (default 0)
//   "functions"   1 up to the device's port count (default: its port count)
//   "subsystem"   "VVVV:DDDD" (default "8086:0001"); "revision" (default 1)
//   "mac"         function 0's MAC address (the NVM's words 0-2)
//   "nvm_flash"   vantrel and wolsenn types: the NVM in the on-board flash
//   "flash"       true (default): a flash is fitted; "flash_size" its bytes
//   "flash_id"    a parallel flash's id, "VVDD" (default "BFD5"); the page
//                 parts 1F35, 1FBA, 1FDC and BF3D load pages
//   "unidentified_flash"  the serial flash answers no identification
//                 command; the text is its sector-erase opcode ("20")
//   "nvm"         the whole NVM as hexadecimal word lines (a saved state)
//   "wire"        every function's port: "unplugged" (default: no link, a
//                 frame leaves only by a MAC or transceiver loopback) or
//                 "loopback" (a plug: link, and every frame comes back)
#include "machine_legacy_gigabit.h"
#include "machine_nvm_faults.h"

#include "models/gigabit/gigabit_machine.h"

namespace sim {

using nlohmann::json;

std::string LegacyGigabitCard::identity() const {
    return "8086:" + machine_json::hex_text(pci.device_id, 4) + " " + machine_json::hex_text(pci.subvendor, 4) + ":" +
           machine_json::hex_text(pci.subdevice, 4);
}

std::vector<uint16_t>* LegacyGigabitCard::nvm() { return &registers.front()->nvm(); }

json LegacyGigabitCard::describe() const {
    json entry = machine_json::describe_board(*this, pci);
    entry["nvm_flash"] = options.on_board_flash;
    entry["flash"] = options.flash;
    entry["flash_size"] = options.flash_size;
    if (options.parallel_flash_id != LegacyFunctionOptions{}.parallel_flash_id)
        entry["flash_id"] = machine_json::hex_text(options.parallel_flash_id, 4);
    entry["nvm"] = machine_json::words_to_json(registers.front()->nvm());
    if (!wire.empty())
        entry["wire"] = wire;
    return entry;
}

// The write faults go to the EEPROM that holds the words; an NVM held in
// the on-board flash has none of them.
bool LegacyGigabitCard::set_nvm_faults(const NvmFaultSettings& faults, std::string& refused) {
    NvmWriteFaults* part = nullptr;
    if (!options.on_board_flash && parts.spi != nullptr)
        part = &parts.spi->write_faults();
    else if (!options.on_board_flash && parts.microwire != nullptr)
        part = &parts.microwire->write_faults();
    if (part != nullptr) {
        // The word the board's own hardware keeps read-only (a size word)
        // stays so unless the fault names another.
        if (own_read_only_word_ == kUnknownWord)
            own_read_only_word_ = part->read_only_word;
        apply_nvm_faults(faults, *part);
        if (faults.read_only_word < 0)
            part->read_only_word = own_read_only_word_;
    } else if (const char* field = write_fault_field(faults)) {
        refused = field;
        return false;
    }
    for (const auto& function : registers)
        apply_nvm_faults(faults, static_cast<NvmControlBlock::Faults&>(function->faults()));
    return true;
}

const std::vector<uint8_t>* LegacyGigabitCard::flash_bytes() {
    if (parts.serial_flash != nullptr)
        return &parts.serial_flash->bytes();
    if (parts.parallel_flash != nullptr)
        return &parts.parallel_flash->bytes();
    return nullptr;
}

// The write faults and the busy fault go to the flash part, on every road
// to it (the lines, the window, FLA's erase). Only a serial flash on the
// FLA lines has a grant to withhold; the flash on the CTRL lines and a
// parallel flash behind the window have none.
bool LegacyGigabitCard::set_flash_faults(const NvmFaultSettings& faults, std::string& refused) {
    const bool on_fla = parts.serial_flash != nullptr && !registers.empty() &&
                        registers.front()->config().flash == LegacyGigabitBoard::FlashKind::SerialOnFla;
    if (faults.grant_withheld && !on_fla) {
        refused = "flash_grant_withheld";
        return false;
    }
    if (parts.serial_flash != nullptr) {
        apply_flash_part_faults(faults, *parts.serial_flash);
    } else if (parts.parallel_flash != nullptr) {
        apply_flash_part_faults(faults, *parts.parallel_flash);
    } else {
        return Board::set_flash_faults(faults, refused);
    }
    for (const auto& function : registers)
        function->faults().flash_grant_withheld = faults.grant_withheld;
    return true;
}

std::unique_ptr<Board> build_legacy_gigabit_board(Machine& machine, const json& entry, std::string& error) {
    if (!entry.contains("device_id")) {
        error = "a legacy-gigabit board needs a \"device_id\"";
        return nullptr;
    }
    const auto device_id = machine_json::hex16(entry["device_id"]);
    const LegacyDeviceRow* row = device_id ? find_legacy_device(*device_id) : nullptr;
    if (row == nullptr) {
        error = "\"device_id\" names no legacy gigabit device";
        return nullptr;
    }
    auto board =
        std::make_unique<LegacyGigabitCard>(entry["kind"].get<std::string>(), entry["name"].get<std::string>(), *row);
    board->pci = {row->device_id, 0x8086, 0x0001, 1};
    if (!machine_json::read_identity(entry, board->pci, error))
        return nullptr;
    // The row's id, or the sibling id the entry named (0x108C).
    board->pci.device_id = *device_id;
    const int functions = entry.value("functions", static_cast<int>(row->functions));
    if (functions < 1 || functions > row->functions) {
        error = "\"functions\" must be 1 to the device's port count";
        return nullptr;
    }
    LegacyFunctionOptions& options = board->options;
    options.device_id = board->pci.device_id;
    options.subsystem_vendor_id = board->pci.subvendor;
    options.subsystem_id = board->pci.subdevice;
    options.revision_id = board->pci.revision;
    if (!machine_json::read_mac(entry, options.mac, error))
        return nullptr;
    options.on_board_flash = entry.value("nvm_flash", false);
    if (options.on_board_flash && row->family != LegacyFamily::Vantrel && row->family != LegacyFamily::Wolsenn) {
        error = "\"nvm_flash\" needs a vantrel or wolsenn device";
        return nullptr;
    }
    options.flash = entry.value("flash", true);
    options.flash_size = entry.value("flash_size", 0x20000u);
    if (options.flash_size < 0x2000 || (options.flash_size & (options.flash_size - 1)) != 0 ||
        options.flash_size > 0x800000) {
        error = "\"flash_size\" must be a power of two from 8192 to 8388608";
        return nullptr;
    }
    if (entry.contains("unidentified_flash")) {
        const auto opcode = machine_json::hex16(entry["unidentified_flash"]);
        if (!opcode || *opcode > 0xFF) {
            error = "\"unidentified_flash\" must be a sector-erase opcode of two hexadecimal digits";
            return nullptr;
        }
        options.flash_chip = unidentified_flash_chip(static_cast<uint8_t>(*opcode), options.flash_size);
    }
    if (entry.contains("flash_id")) {
        const auto id = machine_json::hex16(entry["flash_id"]);
        if (!id) {
            error = "\"flash_id\" must be a parallel flash id of four hexadecimal digits";
            return nullptr;
        }
        options.parallel_flash_id = *id;
    }
    if (entry.contains("nvm")) {
        const auto words = machine_json::words(entry["nvm"]);
        const size_t expected = options.on_board_flash ? LegacyGigabitBoard::kFlashNvmWords : row->nvm_words;
        if (!words || words->size() != expected) {
            error = "\"nvm\" must hold " + std::to_string(expected) + " hexadecimal words";
            return nullptr;
        }
        options.nvm = *words;
    }
    if (entry.contains("wire"))
        board->wire = entry["wire"].is_string() ? entry["wire"].get<std::string>() : "?";
    if (!board->wire.empty() && board->wire != "unplugged" && board->wire != "loopback") {
        error = "\"wire\" must be \"unplugged\" or \"loopback\"";
        return nullptr;
    }
    board->parts = make_legacy_parts(*row, options);
    if (entry.contains("flash_id") && board->parts.parallel_flash == nullptr) {
        error = "\"flash_id\" needs a device with a parallel flash";
        return nullptr;
    }

    const uint8_t segment = entry.value("segment", 0);
    const uint8_t bus = entry["bus"].get<uint8_t>();
    const uint8_t device = entry.value("device", 0);
    machine.ensure_bus(segment, bus);
    for (int f = 0; f < functions; ++f) {
        LegacyFunctionOptions function_options = options;
        function_options.lan_id = static_cast<unsigned>(f);
        auto registers = make_legacy_function(*row, board->parts, function_options);
        if (board->wire == "loopback")
            registers->data_path().wire().plug_loopback();
        board->registers.push_back(registers);
        GigabitPlacement placement;
        placement.address = PciAddress::at(bus, device, static_cast<uint8_t>(f), segment);
        // Dual-port parts set the header type's multi-function bit.
        placement.multifunction = row->functions > 1;
        placement.interrupt_line = static_cast<uint8_t>(10 + f);
        placement.registers = machine.allocate_memory(kGigabitRegisterBar);
        if (options.flash || options.on_board_flash) {
            placement.flash = machine.allocate_memory(options.flash_size);
            placement.flash_bar = options.flash_size;
        }
        placement.io_ports = machine.allocate_ports(kGigabitIoBar);
        if (row->family == LegacyFamily::Wolsenn && row->shape == LegacyPciShape::Pcie)
            placement.msix = machine.allocate_memory(kGigabitMsixBar);
        AddGigabitFunction(machine.bus(), placement, registers, *row);
        const PciAddress address = placement.address;
        board->add_function(address);
    }
    return board;
}

} // namespace sim
