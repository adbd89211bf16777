// Board kind "fortygig": a 40-gigabit board (default 8086:1572) of one to
// four functions, one port and 64 queues each (function n owns queues 64n
// to 64n + 63 and port n), each behind its 4 MB register window and its
// 32 KB MSI-X window, with the firmware stand-in behind its admin queues.
//
// Entry fields (besides the common kind, name and bus):
//   "device_id"   PCI device id (default "1572"; "37D0" and the other
//                 chipset-integrated ids give MAC type 0x50003)
//   "device"      PCI device number of the board's slot (default 0)
//   "functions"   1 to 4 (default 4)
//   "subsystem"   "VVVV:DDDD" (default "8086:0001")
//   "revision"    PCI revision (default 2)
//   "mac"         function 0's MAC address; function n answers to it plus n
//   "nvm"         the whole shadow RAM as hexadecimal word lines (a saved
//                 state); the functions share it
//   "blank_nvm"   true: the NVM is blank (the firmware is silent and the
//                 library programs the flash directly): the board gets a
//                 2 MB flash, exposed behind BAR0, whose first bank holds
//                 the shadow RAM
//   "wire"        "unplugged" (default: no link) or "loopback" (a plug in
//                 each function's port: link up, every frame back)
// and the NVM fault fields of machine.h (fail_nvm_write_after,
// nvm_read_only_word, nvm_writes_fail, nvm_grant_withheld, nvm_busy) on the
// firmware's shadow-RAM updates; a blank NVM's board takes the flash fault
// fields (fail_flash_write_after, flash_read_only_byte, flash_writes_fail,
// flash_grant_withheld, flash_busy) on its flash chip.
#include "machine_fortygig.h"

#include "machine_nvm_faults.h"
#include "models/fortygig/fortygig_machine.h"
#include "models/fortygig/fortygig_nvm.h"
#include "models/parts/spi_flash.h"

namespace sim {

using nlohmann::json;

namespace {

constexpr uint32_t kQueuesPerFunction = 64;

} // namespace

std::string FortygigMachineBoard::identity() const {
    return machine_json::hex_text(config.vendor_id, 4) + ":" + machine_json::hex_text(config.device_id, 4) + " " +
           machine_json::hex_text(config.subsystem_vendor_id, 4) + ":" + machine_json::hex_text(config.subsystem_id, 4);
}

json FortygigMachineBoard::describe() const {
    json entry = machine_json::describe_board(
        *this, {config.device_id, config.subsystem_vendor_id, config.subsystem_id, config.revision_id});
    std::string mac;
    for (size_t i = 0; i < config.firmware.mac.size(); ++i)
        mac += (i != 0 ? ":" : "") + machine_json::hex_text(config.firmware.mac[i], 2);
    entry["mac"] = mac;
    entry["nvm"] = machine_json::words_to_json(registers.front()->nvm());
    entry["wire"] = registers.front()->wire().plug() == WirePort::Plug::Loopback ? "loopback" : "unplugged";
    return entry;
}

bool FortygigMachineBoard::set_nvm_faults(const NvmFaultSettings& faults, std::string&) {
    FortygigBoard::NvmStore& store = registers.front()->nvm_store();
    apply_nvm_faults(faults, store.write_faults);
    store.grant_withheld = faults.grant_withheld;
    store.busy = faults.busy;
    return true;
}

bool FortygigMachineBoard::set_flash_faults(const NvmFaultSettings& faults, std::string& refused) {
    if (!flash)
        return Board::set_flash_faults(faults, refused);
    apply_flash_part_faults(faults, *flash);
    for (const std::shared_ptr<FortygigBoard>& function : registers)
        if (const std::shared_ptr<GigabitFlashWindow> window = function->flash_window())
            window->set_grant_withheld(faults.grant_withheld);
    return true;
}

std::unique_ptr<Board> build_fortygig_board(Machine& machine, const json& entry, std::string& error) {
    auto board =
        std::make_unique<FortygigMachineBoard>(entry["kind"].get<std::string>(), entry["name"].get<std::string>());
    FortygigBoardConfig& config = board->config;
    config.device_id = 0x1572;
    config.subsystem_vendor_id = 0x8086;
    config.subsystem_id = 0x0001;
    config.revision_id = 2;
    const uint8_t segment = entry.value("segment", 0);
    const uint8_t bus = entry["bus"].get<uint8_t>();
    const uint8_t device = entry.value("device", 0);
    const int functions = entry.value("functions", 4);
    if (functions < 1 || functions > 4) {
        error = "\"functions\" must be 1 to 4";
        return nullptr;
    }
    machine_json::BoardIdentity identity{config.device_id, config.subsystem_vendor_id, config.subsystem_id,
                                         config.revision_id};
    std::array<uint8_t, 6> mac = {0x00, 0x1B, 0x21, bus, static_cast<uint8_t>(device * 8), 0x00};
    if (!machine_json::read_identity(entry, identity, error) || !machine_json::read_mac(entry, mac, error))
        return nullptr;
    config.device_id = identity.device_id;
    config.subsystem_vendor_id = identity.subvendor;
    config.subsystem_id = identity.subdevice;
    config.revision_id = identity.revision;
    config.firmware.mac = mac;
    const std::string wire = entry.value("wire", std::string("unplugged"));
    if (wire != "unplugged" && wire != "loopback") {
        error = "\"wire\" must be \"unplugged\" or \"loopback\"";
        return nullptr;
    }

    const size_t words = 512u << (config.nvm_size_code & 7u);
    std::vector<uint16_t> image;
    if (entry.contains("nvm")) {
        const auto given = machine_json::words(entry["nvm"]);
        if (!given || given->size() != words) {
            error = "\"nvm\" must hold " + std::to_string(words) + " hexadecimal words";
            return nullptr;
        }
        image = *given;
    } else {
        image = BuildFortygigNvm({.words = words, .mac = mac, .ports = static_cast<uint32_t>(functions)});
    }

    // A blank NVM's flash: a 2 MB chip behind a window of its size.
    config.blank_nvm = entry.value("blank_nvm", false);
    std::shared_ptr<SpiFlash> flash;
    if (config.blank_nvm) {
        SpiFlashChip chip;
        chip.manufacturer = 0xC2;
        chip.memory_type = 0x24;
        chip.capacity = 0x15;
        chip.size = 0x200000;
        flash = std::make_shared<SpiFlash>(chip);
        flash->bytes() = BuildFortygigFlash({.size = chip.size, .shadow_ram = image});
        config.flash_strap = 0x10 | 0x8 | 5u << 6;
    }

    machine.ensure_bus(segment, bus);
    for (int f = 0; f < functions; ++f) {
        FortygigBoardConfig function_config = config;
        const auto n = static_cast<uint32_t>(f);
        function_config.pf_number = n;
        function_config.port = static_cast<uint8_t>(n);
        function_config.port_disabled = {false, false, false, false};
        for (int p = functions; p < 4; ++p)
            function_config.port_disabled[static_cast<size_t>(p)] = true;
        const uint32_t first = n * kQueuesPerFunction;
        function_config.queue_allocation = 0x80000000u | (first + kQueuesPerFunction - 1) << 16 | first;
        function_config.firmware.mac[5] = static_cast<uint8_t>(mac[5] + f);
        auto registers = std::make_shared<FortygigBoard>(function_config, image);
        if (wire == "loopback")
            registers->wire().plug_loopback();
        if (f != 0)
            registers->share_nvm(*board->registers.front());
        FortygigPlacement placement;
        placement.address = PciAddress::at(bus, device, static_cast<uint8_t>(f), segment);
        placement.registers = machine.allocate_memory(flash ? kFortygigFlashBar : kFortygigRegisterBar);
        placement.flash = flash;
        placement.msix = machine.allocate_memory(kFortygigMsixBar);
        placement.multifunction = functions > 1;
        placement.interrupt_line = static_cast<uint8_t>(10 + f);
        AddFortygigFunction(machine.bus(), placement, registers);
        board->registers.push_back(registers);
        board->add_function(placement.address);
    }
    board->flash = flash;
    return board;
}

} // namespace sim
