// Board kind "legacy-gigabit": a board of the older gigabit families
// (conventional PCI, PCI-X and the early PCI Express parts), its family and
// parts chosen by its device id (see models/gigabit/legacy_devices.h for the
// devices known). Every function has its register model over the board's
// NVM part, its PHY, and the board's flash behind the second memory
// resource; an I/O BAR reaches the registers and the flash through an
// address and a data port.
//
// Its entry fields are the rows of kLegacyFields (machine_kinds.cpp, and
// the README's list); "device_id" names one of the known devices, or 108C
// (the vantrel part with management firmware).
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
    SavedEntry entry = machine_json::describe_board(*this, pci);
    entry.flag("nvm_flash", options.on_board_flash);
    entry.flag("flash", options.flash);
    entry.number("flash_size", options.flash_size);
    if (options.parallel_flash_id != LegacyFunctionOptions{}.parallel_flash_id)
        entry.hex("flash_id", options.parallel_flash_id);
    entry.words(registers.front()->nvm());
    if (!wire.empty())
        entry.text("wire", wire);
    return entry.json();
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
    const EntryFields fields(entry);
    if (!fields.has("device_id")) {
        error = "a legacy-gigabit board needs a \"device_id\"";
        return nullptr;
    }
    const auto device_id = static_cast<uint16_t>(fields.hex("device_id", 0));
    const LegacyDeviceRow* row = find_legacy_device(device_id);
    if (row == nullptr) {
        error = "\"device_id\" names no legacy gigabit device";
        return nullptr;
    }
    auto board =
        std::make_unique<LegacyGigabitCard>(entry["kind"].get<std::string>(), entry["name"].get<std::string>(), *row);
    board->pci = {row->device_id, 0x8086, 0x0001, 1};
    machine_json::read_identity(fields, board->pci);
    // The row's id, or the sibling id the entry named (0x108C).
    board->pci.device_id = device_id;
    const int functions = static_cast<int>(fields.number("functions", row->functions));
    std::string refused;
    if (!check_field(number_field("functions", 1, row->functions, "", ""), functions, refused)) {
        error = refused + " (the device's ports)";
        return nullptr;
    }
    LegacyFunctionOptions& options = board->options;
    options.device_id = board->pci.device_id;
    options.subsystem_vendor_id = board->pci.subvendor;
    options.subsystem_id = board->pci.subdevice;
    options.revision_id = board->pci.revision;
    options.mac = machine_json::read_mac(fields);
    options.on_board_flash = fields.flag("nvm_flash");
    if (options.on_board_flash && row->family != LegacyFamily::Vantrel && row->family != LegacyFamily::Wolsenn) {
        error = "\"nvm_flash\" needs a vantrel or wolsenn device";
        return nullptr;
    }
    options.flash = fields.flag("flash");
    options.flash_size = static_cast<uint32_t>(fields.number("flash_size"));
    if (fields.has("unidentified_flash"))
        options.flash_chip =
            unidentified_flash_chip(static_cast<uint8_t>(fields.hex("unidentified_flash", 0)), options.flash_size);
    options.parallel_flash_id = static_cast<uint16_t>(fields.hex("flash_id", options.parallel_flash_id));
    if (fields.has("nvm")) {
        const auto words = fields.words();
        const size_t expected = options.on_board_flash ? LegacyGigabitBoard::kFlashNvmWords : row->nvm_words;
        if (!words || words->size() != expected) {
            error = "\"nvm\" must hold " + std::to_string(expected) + " hexadecimal words";
            return nullptr;
        }
        options.nvm = *words;
    }
    if (fields.has("wire"))
        board->wire = fields.text("wire");
    board->parts = make_legacy_parts(*row, options);
    if (fields.has("flash_id") && board->parts.parallel_flash == nullptr) {
        error = "\"flash_id\" needs a device with a parallel flash";
        return nullptr;
    }

    const uint8_t segment = machine_json::entry_segment(entry);
    const uint8_t bus = machine_json::entry_bus(entry);
    const uint8_t device = machine_json::entry_device(entry);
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
