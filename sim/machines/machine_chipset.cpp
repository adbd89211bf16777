// Board kind "chipset": a chipset-integrated LAN function (one function,
// chip types 19 to 25 by the device id) with its NVM in the platform's
// shared flash behind the chipset's flash controller.
//
// Its entry fields are the rows of kChipsetFields (machine_kinds.cpp, and
// the README's list); its device sits at 0x19 unless the entry places it.
#include "machine_chipset.h"
#include "machine_nvm_faults.h"

#include "models/gigabit/chipset_data_path.h"
#include "models/gigabit/gigabit_machine.h"
#include "models/gigabit/chipset_nvm_image.h"
#include "models/parts/spi_eeprom.h"

namespace sim {

using nlohmann::json;

bool chipset_phy_kind(const std::string& name, ChipsetPhy::Kind& kind) {
    for (const ChipsetPhy::KindRow& row : ChipsetPhy::kKinds) {
        if (name == row.name) {
            kind = row.kind;
            return true;
        }
    }
    return false;
}

std::string ChipsetMachineBoard::identity() const {
    return "8086:" + machine_json::hex_text(registers->config().device_id, 4) + " " +
           machine_json::hex_text(subvendor, 4) + ":" + machine_json::hex_text(subdevice, 4);
}

namespace {

// The bank whose signature is 10b (bank 0 when none is) and its words.
std::vector<uint16_t> valid_bank_words(const SpiFlash& flash, const PlatformFlashLayout& layout, unsigned* bank) {
    *bank = 0;
    for (unsigned b = 0; b < 2; ++b) {
        if ((platform_bank_word(flash, layout, b, 0x13) >> 14) == 0x2) {
            *bank = b;
            break;
        }
    }
    std::vector<uint16_t> words(2048);
    for (uint32_t w = 0; w < words.size(); ++w)
        words[w] = platform_bank_word(flash, layout, *bank, w);
    return words;
}

} // namespace

std::vector<uint16_t>* ChipsetMachineBoard::nvm() {
    unsigned bank = 0;
    view_ = valid_bank_words(*flash, layout, &bank);
    return &view_;
}

json ChipsetMachineBoard::describe() const {
    SavedEntry entry =
        machine_json::describe_board(*this, {registers->config().device_id, subvendor, subdevice, revision});
    entry.erase("functions");
    entry.text("phy", phy_name);
    unsigned bank = 0;
    const std::vector<uint16_t> words = valid_bank_words(*flash, layout, &bank);
    entry.number("valid_bank", bank);
    entry.words(words);
    // The frame path is saved only where the entry asked for it.
    if (frames != nullptr) {
        entry.flag("data_path", true);
        if (circuit_breaker)
            entry.flag("circuit_breaker", true);
    }
    return entry.json();
}

// The NVM is a bank of the platform flash, written through the chipset's
// flash controller: its writes can all be lost (the flash takes none) and
// its cycles can stay in progress; there is no grant to withhold.
bool ChipsetMachineBoard::set_nvm_faults(const NvmFaultSettings& faults, std::string& refused) {
    if (faults.fail_write_after != 0 || faults.read_only_word >= 0) {
        refused = faults.fail_write_after != 0 ? "fail_nvm_write_after" : "nvm_read_only_word";
        return false;
    }
    if (faults.grant_withheld) {
        refused = "nvm_grant_withheld";
        return false;
    }
    flash->set_writes_fail(faults.writes_fail);
    if (controller != nullptr)
        controller->faults().hold_in_progress = faults.busy ? ~0u : 0u;
    return true;
}

// The flash's own faults on every road to it (the controller's hardware-
// and software-sequenced cycles speak SPI to the chip).
bool ChipsetMachineBoard::set_flash_faults(const NvmFaultSettings& faults, std::string& refused) {
    if (faults.grant_withheld) {
        refused = "flash_grant_withheld";
        return false;
    }
    apply_nvm_faults(faults, flash->write_faults());
    flash->set_busy_forever(faults.busy);
    if (controller != nullptr)
        controller->faults().hold_in_progress = faults.busy ? ~0u : 0u;
    return true;
}

std::unique_ptr<Board> build_chipset_board(Machine& machine, const json& entry, std::string& error) {
    const EntryFields fields(entry);
    auto board =
        std::make_unique<ChipsetMachineBoard>(entry["kind"].get<std::string>(), entry["name"].get<std::string>());
    const uint8_t segment = machine_json::entry_segment(entry);
    const uint8_t bus = machine_json::entry_bus(entry);
    const uint8_t device = machine_json::entry_device(entry, 0x19);
    machine_json::BoardIdentity identity{0x10EA, 0x8086, 0x0001, 0};
    machine_json::read_identity(fields, identity);
    const unsigned type = ChipsetLanBoard::type_of(identity.device_id);
    if (type == 0) {
        error = "\"device_id\" is no chipset LAN function";
        return nullptr;
    }
    board->subvendor = identity.subvendor;
    board->subdevice = identity.subdevice;
    board->revision = identity.revision;

    ChipsetLanBoard::Config config;
    config.device_id = identity.device_id;
    config.subsystem_vendor_id = identity.subvendor;
    config.subsystem_id = identity.subdevice;
    config.revision_id = identity.revision;
    config.phy = type <= 21   ? ChipsetPhy::Kind::Hestrel3
                 : type == 22 ? ChipsetPhy::Kind::Abrosk
                 : type == 23 ? ChipsetPhy::Kind::Culvesh
                              : ChipsetPhy::Kind::Lustrom;
    if (fields.has("phy") && !chipset_phy_kind(fields.text("phy", ""), config.phy)) {
        error = "\"phy\" must name a chipset PHY kind";
        return nullptr;
    }
    board->phy_name = ChipsetPhy::row(config.phy).name;

    std::vector<uint16_t> image;
    if (fields.has("nvm")) {
        const auto words = fields.words();
        if (!words || words->size() != 2048) {
            error = "\"nvm\" must hold 2048 hexadecimal words";
            return nullptr;
        }
        image = *words;
    } else {
        ChipsetImageOptions options;
        options.mac = machine_json::read_mac(fields);
        options.device_id = identity.device_id;
        options.subvendor = identity.subvendor;
        options.subdevice = identity.subdevice;
        image = build_chipset_nvm(options);
    }
    board->layout.image = image;
    board->layout.valid_bank = static_cast<int>(fields.number("valid_bank"));
    board->flash = build_platform_flash(board->layout);
    ChipsetFlashController::Config controller;
    controller.region = platform_flash_region(board->layout);
    if (type == 25)
        controller.address_base = platform_bank_address(board->layout, 0);
    board->controller = std::make_shared<ChipsetFlashController>(board->flash, controller);
    board->registers = std::make_shared<ChipsetLanBoard>(config, type == 25 ? board->controller : nullptr);

    machine.ensure_bus(segment, bus);
    GigabitPlacement placement;
    placement.address = PciAddress::at(bus, device, 0, segment);
    placement.interrupt_line = 11;
    if (fields.flag("data_path")) {
        board->circuit_breaker = fields.flag("circuit_breaker");
        const GigabitBoard::Config frames = ChipsetDataPathBoard::frame_path_config(board->circuit_breaker);
        board->frames = std::make_shared<GigabitBoard>(std::make_shared<SpiEeprom>(64, 8), frames);
        board->frames->data_path().add_link_phy(1, std::make_shared<MdioPhy>());
        placement.window = std::make_shared<ChipsetDataPathBoard>(board->registers, board->frames);
    }
    placement.register_bar = ChipsetLanBoard::kWindowSize;
    placement.registers = machine.allocate_memory(ChipsetLanBoard::kWindowSize);
    if (type != 25) {
        placement.flash = machine.allocate_memory(0x1000);
        placement.flash_bar = 0x1000;
    }
    placement.io_ports = machine.allocate_ports(kGigabitIoBar);
    PciFunction& function =
        AddGigabitFunction(machine.bus(), placement, board->registers, board->controller, board->frames);
    const PciAddress address = placement.address;
    board->function = &function;
    board->add_function(address);
    return board;
}

} // namespace sim
