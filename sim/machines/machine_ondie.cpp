// Board kind "ondie": a gigabit controller with on-die NVM (one function),
// either with an attached flash that holds its NVM banks, firmware and
// option ROM, or without flash, its NVM words then in the on-die one-time-
// programmable records.
//
// Its entry fields are the rows of kOnDieFields (machine_kinds.cpp, and
// the README's list).
// The internal PHY answers at address 1; its link follows the port (none
// plugged: only a PHY in loopback has link).
#include "machine_chipset.h"
#include "machine_nvm_faults.h"

#include "models/gigabit/chipset_nvm_image.h"
#include "models/gigabit/gigabit_machine.h"

namespace sim {

using nlohmann::json;

namespace {

// The on-die records of a flash-less part: the MAC address, and a word
// 0x1F chosen so that the words the part answers for 0x00-0x3F sum to
// 0xBABA.
void write_ondie_records(OnDieOtp& otp, const std::array<uint8_t, 6>& mac, uint16_t device_id, uint16_t subvendor,
                         uint16_t subdevice) {
    uint16_t words[3];
    for (size_t i = 0; i < 3; ++i)
        words[i] = static_cast<uint16_t>(mac[2 * i] | mac[2 * i + 1] << 8);
    // The words 0x00-0x3F the part answers: its records, the PCI identity,
    // the defaults of the words it holds no record for, and all ones.
    uint16_t sum = 0;
    for (uint32_t w = 0; w < 0x40; ++w) {
        uint16_t value = 0xFFFF;
        switch (w) {
        case 0x00:
        case 0x01:
        case 0x02:
            value = words[w];
            break;
        case 0x0B:
            value = subdevice;
            break;
        case 0x0C:
            value = subvendor;
            break;
        case 0x0D:
            value = device_id;
            break;
        case 0x0E:
            value = 0x8086;
            break;
        case 0x0F:
            value = 0x7243;
            break;
        case 0x13:
            value = 0x00C1;
            break;
        case 0x1C:
            value = 0x0184;
            break;
        case 0x1F:
            value = 0; // chosen below
            break;
        default:
            break;
        }
        sum = static_cast<uint16_t>(sum + value);
    }
    const uint16_t balance = static_cast<uint16_t>(0xBABA - sum);
    otp.set_dword(0, OnDieOtp::word_record(0x00, words[0]));
    otp.set_dword(1, OnDieOtp::word_record(0x01, words[1]));
    otp.set_dword(2, OnDieOtp::word_record(0x02, words[2]));
    otp.set_dword(3, OnDieOtp::word_record(0x1F, balance));
}

// The flash of a part with flash: both shadow-RAM banks' first one holding
// the image, a firmware stand-in whose first dword the firmware accepts at
// 0x3000.
std::vector<uint8_t> ondie_flash_image(const std::vector<uint16_t>& shadow, uint32_t size, uint32_t accepted) {
    std::vector<uint8_t> bytes(size, 0xFF);
    for (size_t w = 0; w < shadow.size() && 2 * w + 1 < 4096; ++w) {
        bytes[2 * w] = static_cast<uint8_t>(shadow[w]);
        bytes[2 * w + 1] = static_cast<uint8_t>(shadow[w] >> 8);
    }
    for (unsigned i = 0; i < 4; ++i)
        bytes[0x3000 + i] = static_cast<uint8_t>(accepted >> (8 * i));
    return bytes;
}

} // namespace

std::string OnDieMachineBoard::identity() const {
    return "8086:" + machine_json::hex_text(device_id, 4) + " " + machine_json::hex_text(subvendor, 4) + ":" +
           machine_json::hex_text(subdevice, 4);
}

std::vector<uint16_t>* OnDieMachineBoard::nvm() {
    if (ondie.flash)
        return &parts.board->nvm();
    // Without flash the NVM words are the records' (read only).
    view_.assign(0x40, 0xFFFF);
    OnDieOtp& otp = parts.board->ondie().nvm()->otp();
    for (uint32_t i = 0; i < OnDieOtp::kDwords; ++i) {
        const uint32_t record = otp.dword(i);
        if ((record & 0x7u) == 0)
            break;
        if ((record & 0x7u) == 1 && ((record >> 9) & 0x7Fu) < view_.size())
            view_[(record >> 9) & 0x7Fu] = static_cast<uint16_t>(record >> 16);
    }
    return &view_;
}

json OnDieMachineBoard::describe() const {
    SavedEntry entry = machine_json::describe_board(*this, {device_id, subvendor, subdevice, revision});
    entry.erase("functions");
    entry.flag("flash", ondie.flash);
    entry.flag("protected", ondie.protected_mode);
    if (!firmware_valid)
        entry.flag("firmware_valid", false);
    if (ondie.flash)
        entry.words(parts.board->nvm());
    return entry.json();
}

// The shadow RAM holds the words (written through the shadow-RAM write
// register); busy for ever is also a flash update that never ends. A part
// without flash answers its words from read-only records and takes no
// write faults.
bool OnDieMachineBoard::set_nvm_faults(const NvmFaultSettings& faults, std::string& refused) {
    if (!ondie.flash) {
        refused = write_fault_field(faults) != nullptr ? write_fault_field(faults) : "";
        if (!refused.empty())
            return false;
    } else {
        apply_nvm_faults(faults, parts.shadow->write_faults());
    }
    apply_nvm_faults(faults, static_cast<NvmControlBlock::Faults&>(parts.board->faults()));
    if (parts.board->ondie().nvm() != nullptr)
        parts.board->ondie().nvm()->faults().update_never_done = faults.busy;
    return true;
}

// The flash chip takes the write faults and the busy fault on every road
// to it (the FLSW engine, the bit-banged lines); the grant withheld is the
// lines' grant (the engine has none). A part without flash has nothing to
// break.
bool OnDieMachineBoard::set_flash_faults(const NvmFaultSettings& faults, std::string& refused) {
    if (parts.flash == nullptr)
        return Board::set_flash_faults(faults, refused);
    apply_flash_part_faults(faults, *parts.flash);
    if (parts.lines != nullptr)
        parts.lines->set_grant_withheld(faults.grant_withheld);
    return true;
}

std::unique_ptr<Board> build_ondie_board(Machine& machine, const json& entry, std::string& error) {
    const EntryFields fields(entry);
    auto board =
        std::make_unique<OnDieMachineBoard>(entry["kind"].get<std::string>(), entry["name"].get<std::string>());
    const uint8_t segment = machine_json::entry_segment(entry);
    const uint8_t bus = machine_json::entry_bus(entry);
    const uint8_t device = machine_json::entry_device(entry);
    machine_json::BoardIdentity identity{0x1533, 0x8086, 0x0001, 3};
    machine_json::read_identity(fields, identity);
    board->device_id = identity.device_id;
    board->subvendor = identity.subvendor;
    board->subdevice = identity.subdevice;
    board->revision = identity.revision;
    board->ondie.flash = fields.flag("flash", identity.device_id != 0x1532);
    board->ondie.protected_mode = fields.flag("protected");
    board->ondie.pll_configured = board->ondie.flash;
    board->firmware_valid = fields.flag("firmware_valid");
    const std::array<uint8_t, 6> mac = machine_json::read_mac(fields);

    GigabitBoard::Config config;
    config.device_id = identity.device_id;
    config.subsystem_vendor_id = identity.subvendor;
    config.subsystem_id = identity.subdevice;
    config.revision_id = identity.revision;
    config.size_field = 5;                              // 2048 words
    config.fwsm = board->firmware_valid ? 0x8000u : 0u; // firmware valid bit
    config.mac_section = 0;
    config.qav = true; // the transmit scheduler of the generation
    std::vector<uint16_t> shadow;
    if (fields.has("nvm")) {
        const auto words = fields.words();
        if (!words || words->size() != 2048) {
            error = "\"nvm\" must hold 2048 hexadecimal words";
            return nullptr;
        }
        shadow = *words;
    } else {
        shadow = build_ondie_nvm(mac, identity.device_id);
    }
    const uint32_t flash_size = 0x10000u << board->ondie.flash_size_field;
    const std::vector<uint8_t> image = board->ondie.flash
                                           ? ondie_flash_image(shadow, flash_size, board->ondie.accepted_first_dword)
                                           : std::vector<uint8_t>{};
    board->parts = build_ondie_function(config, board->ondie, image);
    board->parts.board->registers().set(OnDieNvm::kFlashConfig, board->ondie.flash ? board->ondie.flash_config : 0u);
    if (!board->ondie.flash)
        write_ondie_records(board->parts.board->ondie().nvm()->otp(), mac, identity.device_id, identity.subvendor,
                            identity.subdevice);
    board->parts.board->reset();
    // The internal PHY: pages through register 22, clause-45 registers
    // through 13 and 14.
    auto phy = std::make_shared<MdioPhy>(0x01410C00, MdioPhy::Paging::Register22, 16);
    phy->set_mmd_access(true);
    board->parts.board->data_path().add_link_phy(1, phy);

    machine.ensure_bus(segment, bus);
    GigabitPlacement placement;
    placement.address = PciAddress::at(bus, device, 0, segment);
    placement.interrupt_line = 10;
    placement.window = board->parts.window;
    uint64_t window = kGigabitRegisterBar;
    while (window < kGigabitRegisterBar + flash_size)
        window *= 2;
    placement.register_bar = window;
    placement.registers = machine.allocate_memory(window);
    placement.io_ports = machine.allocate_ports(kGigabitIoBar);
    placement.msix = machine.allocate_memory(kGigabitMsixBar);
    PciFunction& function = AddGigabitFunction(machine.bus(), placement, board->parts.board);
    const PciAddress address = placement.address;
    board->function = &function;
    board->add_function(address);
    return board;
}

} // namespace sim
