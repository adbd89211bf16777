// Board kinds of the gigabit server family: "quarrin", the four-port OEM
// board the first program repairs (8086:1521, subsystem 103C:17D1), and
// "gigabit", the same controller under another identity. Every function has
// its register model over the board's one SPI EEPROM, and the board's serial
// flash on the functions' flash-access lines.
//
// Its entry fields are the rows of kServerFields (machine_kinds.cpp, and
// the README's list).
//
// Every function has its PHY at MDIO address 1 (the board's copper PHY),
// whose link follows the wire, and starts with memory decoding and bus
// mastering on (the PCI command register as firmware leaves it).
#include <array>
#include "machine_nvm_faults.h"

#include "machine_gigabit.h"
#include "machine_gigabit_generations.h"
#include "models/gigabit/gigabit_board.h"
#include "models/gigabit/gigabit_machine.h"
#include "models/gigabit/gigabit_nvm_image.h"
#include "models/parts/spi_flash.h"
#include "models/parts/spi_flash_window.h"

namespace sim {

using nlohmann::json;

namespace {

constexpr uint32_t kFlashConfigRegister = 0x5BFC;
// The copper PHY of the server parts, at MDIO address 1.
constexpr uint32_t kPhyAddress = 1;
constexpr uint32_t kPhyId = 0x015403A0;

// Appends a keyword: two key characters, the length, the value.
void keyword(std::vector<uint8_t>& bytes, const char* key, std::string_view value, size_t pad = 0) {
    bytes.push_back(static_cast<uint8_t>(key[0]));
    bytes.push_back(static_cast<uint8_t>(key[1]));
    bytes.push_back(static_cast<uint8_t>(value.size() + pad));
    bytes.insert(bytes.end(), value.begin(), value.end());
    bytes.insert(bytes.end(), pad, 0);
}

void item_header(std::vector<uint8_t>& bytes, uint8_t tag, size_t length) {
    bytes.push_back(tag);
    bytes.push_back(static_cast<uint8_t>(length));
    bytes.push_back(static_cast<uint8_t>(length >> 8));
}

std::string mac_text(const std::array<uint8_t, 6>& mac) {
    std::string text;
    for (uint8_t byte : mac)
        text += machine_json::hex_text(byte, 2);
    return text;
}

} // namespace

QuarrinVpdFields QuarrinVpdFields::factory(const std::array<uint8_t, 6>& mac) {
    QuarrinVpdFields fields;
    const std::string whole = mac_text(mac);
    fields.sn = whole.substr(2);
    fields.v4 = whole;
    return fields;
}

// The items in the board's layout: the identifier string, the read-only
// keywords with their checksum, the read-write keywords and the end tag.
std::vector<uint8_t> quarrin_vpd_bytes(const QuarrinVpdFields& fields) {
    std::vector<uint8_t> bytes;
    item_header(bytes, 0x82, fields.name.size());
    bytes.insert(bytes.end(), fields.name.begin(), fields.name.end());

    std::vector<uint8_t> read_only;
    keyword(read_only, "PN", fields.pn);
    keyword(read_only, "EC", fields.ec);
    keyword(read_only, "SN", fields.sn);
    keyword(read_only, "V0", fields.v0);
    keyword(read_only, "V2", fields.v2);
    keyword(read_only, "V4", fields.v4);
    keyword(read_only, "V5", fields.v5);
    item_header(bytes, 0x90, read_only.size() + 4);
    bytes.insert(bytes.end(), read_only.begin(), read_only.end());
    bytes.push_back('R');
    bytes.push_back('V');
    bytes.push_back(1);
    uint8_t sum = 0;
    for (uint8_t byte : bytes)
        sum = static_cast<uint8_t>(sum + byte);
    bytes.push_back(static_cast<uint8_t>(0x100 - sum));

    std::vector<uint8_t> read_write;
    keyword(read_write, "V1", fields.v1);
    keyword(read_write, "V3", fields.v3);
    keyword(read_write, "V6", fields.v6);
    keyword(read_write, "YA", fields.ya);
    keyword(read_write, "YB", fields.yb);
    // The last keyword is padded so that the end tag falls on the layout's
    // place.
    const size_t used = bytes.size() + 3 + read_write.size() + 3 + fields.yc.size();
    const size_t pad = (4 - used % 4) % 4;
    keyword(read_write, "YC", fields.yc, pad);
    item_header(bytes, 0x91, read_write.size());
    bytes.insert(bytes.end(), read_write.begin(), read_write.end());
    bytes.push_back(0x78);
    return bytes;
}

std::vector<uint8_t> quarrin_vpd_bytes(const std::array<uint8_t, 6>& mac, std::string_view serial) {
    QuarrinVpdFields fields = QuarrinVpdFields::factory(mac);
    if (!serial.empty())
        fields.sn = std::string(serial);
    return quarrin_vpd_bytes(fields);
}

std::vector<uint16_t> vpd_words(const std::vector<uint8_t>& bytes) {
    std::vector<uint16_t> words((bytes.size() + 1) / 2, 0xFFFF);
    for (size_t i = 0; i < bytes.size(); ++i) {
        const unsigned shift = (i % 2) * 8;
        words[i / 2] =
            static_cast<uint16_t>((words[i / 2] & ~(0xFFu << shift)) | static_cast<unsigned>(bytes[i]) << shift);
    }
    return words;
}

std::string GigabitServerBoard::identity() const {
    return "8086:" + machine_json::hex_text(device_id, 4) + " " + machine_json::hex_text(subvendor, 4) + ":" +
           machine_json::hex_text(subdevice, 4);
}

GigabitServerBoard::~GigabitServerBoard() {
    if (sriov && !registers.empty())
        registers.front()->sriov().attach(nullptr);
    sriov.reset();
}

json GigabitServerBoard::describe() const {
    SavedEntry entry = machine_json::describe_board(*this, {device_id, subvendor, subdevice, revision});
    entry.flag("flash", flash != nullptr);
    if (flash != nullptr) {
        entry.number("flash_size", flash->chip().size);
        entry.hex("flash_config", registers.front()->registers().get(kFlashConfigRegister) & 0xFFFFu);
    }
    entry.words(eeprom->words());
    if (!wire.is_null())
        entry.other("wire", wire);
    if (sriov)
        entry.other("sriov", {{"total_vfs", sriov->total_vfs()}});
    if (circuit_breaker)
        entry.flag("circuit_breaker", true);
    return entry.json();
}

namespace {

using Generation = GigabitBoard::Config::Generation;

constexpr GigabitGenerationDevice kGenerationDevices[] = {
    {0x10A7, Generation::Yeskarn},  {0x10A9, Generation::Yeskarn},  {0x10AA, Generation::Yeskarn},
    {0x10AC, Generation::Yeskarn},  {0x10D6, Generation::Yeskarn},  {0x10E2, Generation::Yeskarn},
    {0xF0E0, Generation::Yeskarn},  {0x10C9, Generation::Zelmoran}, {0x10E6, Generation::Zelmoran},
    {0x10E7, Generation::Zelmoran}, {0x10E8, Generation::Zelmoran}, {0x150A, Generation::Zelmoran},
};

// The data-path generation of a device id.
Generation generation_of(uint16_t device_id) {
    for (const GigabitGenerationDevice& row : kGenerationDevices)
        if (row.device_id == device_id)
            return row.generation;
    return Generation::Pavu;
}

void fit_generation(GigabitBoard::Config& config) {
    switch (config.generation) {
    case GigabitBoard::Config::Generation::Yeskarn:
        config.queues = 4;
        config.pba = 0x20; // 32 KB receive, the rest transmit
        config.packet_buffer_kb = 48;
        break;
    case GigabitBoard::Config::Generation::Zelmoran:
        config.queues = 16;
        config.rx_packet_buffer_size = 0x20;
        config.tx_packet_buffer_size = 0x14;
        config.switch_packet_buffer_size = 0;
        break;
    case GigabitBoard::Config::Generation::Pavu:
        break;
    }
}

// One function's wire from its text; false with the reason when the text
// names nothing.
bool plug_wire(Machine& machine, GigabitServerBoard& board, size_t function, const std::string& text,
               std::string& error) {
    WirePort& port = board.registers[function]->wire();
    if (text == "unplugged") {
        port.unplug();
        return true;
    }
    if (text == "loopback") {
        port.plug_loopback();
        return true;
    }
    const size_t slash = text.rfind('/');
    if (slash != std::string::npos && slash + 1 < text.size()) {
        const std::string name = text.substr(0, slash);
        const std::string number = text.substr(slash + 1);
        GigabitServerBoard* other =
            name == board.name() ? &board : dynamic_cast<GigabitServerBoard*>(machine.board(name));
        const bool digits = number.find_first_not_of("0123456789") == std::string::npos && number.size() <= 2;
        const size_t index = digits ? std::stoul(number) : 0;
        if (other != nullptr && digits && index < other->registers.size()) {
            WirePort::tie(port, other->registers[index]->wire());
            return true;
        }
    }
    error = "\"wire\" must be unplugged, loopback or <board>/<function> of a gigabit board listed earlier";
    return false;
}

bool plug_wires(Machine& machine, GigabitServerBoard& board, const EntryFields& fields, std::string& error) {
    if (!fields.has("wire"))
        return true;
    const json& wire = fields.given("wire");
    if (wire.is_string()) {
        const std::string text = wire.get<std::string>();
        if (text == "unplugged" || text == "loopback") {
            for (size_t f = 0; f < board.registers.size(); ++f)
                if (!plug_wire(machine, board, f, text, error))
                    return false;
            return true;
        }
        return plug_wire(machine, board, 0, text, error);
    }
    if (wire.is_array() && wire.size() <= board.registers.size()) {
        for (size_t f = 0; f < wire.size(); ++f) {
            if (!wire[f].is_string()) {
                error = "\"wire\" must be a text or an array of at most one text per function";
                return false;
            }
            if (!plug_wire(machine, board, f, wire[f].get<std::string>(), error))
                return false;
        }
        return true;
    }
    error = "\"wire\" must be a text or an array of at most one text per function";
    return false;
}

// "sriov": {"total_vfs": n}, n from 1 to 8, and nothing else.
bool read_sriov(const EntryFields& fields, unsigned& total_vfs, std::string& error) {
    total_vfs = 0;
    if (!fields.has("sriov"))
        return true;
    const json& sriov = fields.given("sriov");
    const EntryField count = number_field("total_vfs", 1, GigabitSriov::kMaxVfs, "", "");
    std::string refused;
    if (!sriov.is_object() || sriov.size() != 1 || !sriov.contains("total_vfs") ||
        !check_field(count, sriov["total_vfs"], refused)) {
        error = "\"sriov\" must be {\"total_vfs\": 1 to 8}";
        return false;
    }
    total_vfs = sriov["total_vfs"].get<unsigned>();
    return true;
}

std::unique_ptr<Board> build(Machine& machine, const json& entry, std::string& error, uint16_t default_subvendor,
                             uint16_t default_subdevice) {
    const EntryFields fields(entry);
    auto board =
        std::make_unique<GigabitServerBoard>(entry["kind"].get<std::string>(), entry["name"].get<std::string>());
    const uint8_t segment = machine_json::entry_segment(entry);
    const uint8_t bus = machine_json::entry_bus(entry);
    const uint8_t device = machine_json::entry_device(entry);

    const int functions = static_cast<int>(fields.number("functions"));
    unsigned total_vfs = 0;
    if (!read_sriov(fields, total_vfs, error))
        return nullptr;
    machine_json::BoardIdentity identity{board->device_id, default_subvendor, default_subdevice, 1};
    machine_json::read_identity(fields, identity);
    board->device_id = identity.device_id;
    board->subvendor = identity.subvendor;
    board->subdevice = identity.subdevice;
    board->revision = identity.revision;

    std::vector<uint16_t> image;
    if (fields.has("nvm")) {
        const auto words = fields.words();
        if (!words || words->size() != 4096) {
            error = "\"nvm\" must hold 4096 hexadecimal words";
            return nullptr;
        }
        image = *words;
    } else {
        QuarrinImageOptions options;
        options.mac = machine_json::read_mac(fields);
        options.vpd_pointer = static_cast<uint16_t>(fields.hex("vpd_pointer"));
        const std::string vpd = fields.text("vpd");
        if (vpd == "healthy") {
            options.vpd = vpd_words(quarrin_vpd_bytes(options.mac));
        } else if (vpd == "sn-marker") {
            // An earlier programming: older versions and the marker where
            // the serial number belongs.
            QuarrinVpdFields earlier = QuarrinVpdFields::factory(options.mac);
            earlier.sn = "~ZQ-SER--~";
            earlier.ec = "A-5120";
            earlier.v2 = "5345";
            earlier.v5 = "0A";
            earlier.v1 = "5.9.04";
            earlier.v3 = "2.7.12";
            earlier.v6 = "1.4.20";
            options.vpd = vpd_words(quarrin_vpd_bytes(earlier));
        } else if (vpd == "undecodable") {
            // The read-only section claims more bytes than the VPD area
            // holds, so no end tag is ever reached; what follows it is
            // overwritten.
            std::vector<uint8_t> bytes = quarrin_vpd_bytes(options.mac);
            bytes[41] = 0xFF;
            bytes[42] = 0x01;
            for (size_t i = 43; i < bytes.size(); ++i)
                bytes[i] = static_cast<uint8_t>(i * 37 + 11);
            options.vpd = vpd_words(bytes);
        }
        // A pointer that names no area leaves the VPD out.
        if (options.vpd_pointer == 0 || options.vpd_pointer == 0xFFFF)
            options.vpd.clear();
        image = build_quarrin_nvm(options);
        if (total_vfs != 0) {
            // An SR-IOV board's NVM configures a 512 KB flash (word 0x0F
            // bits 10:8 = 3): room for eight VFs.
            image[0x0F] = static_cast<uint16_t>((image[0x0F] & ~0x0700u) | 0x0300u);
            fix_quarrin_checksums(image);
        }
    }
    board->eeprom = make_quarrin_eeprom(image);

    uint32_t flash_config = 0;
    uint64_t flash_window = 0;
    if (fields.flag("flash")) {
        SpiFlashChip chip = winbond_w25x10();
        const auto size = static_cast<uint32_t>(fields.number("flash_size"));
        chip.size = size;
        chip.capacity = 0;
        while ((1u << chip.capacity) < size)
            ++chip.capacity;
        board->flash = std::make_shared<SpiFlash>(chip);
        flash_config = fields.hex("flash_config");
        const uint64_t configured = 0x10000ull << ((flash_config >> 8) & 0x7u);
        flash_window = configured > size ? configured : size;
    }
    board->circuit_breaker = fields.flag("circuit_breaker");

    machine.ensure_bus(segment, bus);
    // One packet buffer for the board's functions.
    auto packet_buffer = std::make_shared<GigabitPacketBuffer>();
    for (int f = 0; f < functions; ++f) {
        const PciAddress address = PciAddress::at(bus, device, static_cast<uint8_t>(f), segment);
        GigabitBoard::Config config;
        config.device_id = board->device_id;
        config.subsystem_vendor_id = board->subvendor;
        config.subsystem_id = board->subdevice;
        config.revision_id = board->revision;
        config.lan_id = static_cast<unsigned>(f);
        if (static_cast<size_t>(f) < kQuarrinSections.size())
            config.mac_section = kQuarrinSections[static_cast<size_t>(f)];
        config.generation = generation_of(board->device_id);
        // A circuit breaker on the frame path ("circuit_breaker": true).
        if (board->circuit_breaker)
            config.breaker = GigabitBoard::Breaker::Direct;
        // EECD shows the fitted flash (bit 19) on the Quarrin generation;
        // the yeskarn and zelmoran generations keep that bit clear after a
        // reset, as their register test expects.
        config.flash_detected = board->flash != nullptr && config.generation == GigabitBoard::Config::Generation::Pavu;
        fit_generation(config);
        // The yeskarn generation maps its extended causes to vectors by bitmaps.
        if (config.generation == GigabitBoard::Config::Generation::Yeskarn)
            config.interrupt_mapping = GigabitBoard::Config::InterruptMapping::Bitmaps;
        auto registers = std::make_shared<GigabitBoard>(board->eeprom, config, packet_buffer);
        registers->data_path().add_link_phy(kPhyAddress, std::make_shared<MdioPhy>(kPhyId));
        registers->registers().set(kFlashConfigRegister, flash_config);
        std::shared_ptr<MmioDevice> window = registers;
        uint64_t window_size = 0x20000;
        if (board->flash) {
            auto flashed = std::make_shared<GigabitFlashWindow>(registers, board->flash);
            board->windows.push_back(flashed);
            window = flashed;
            window_size = 0x20000;
            while (window_size < 0x20000 + flash_window)
                window_size *= 2;
        }
        board->registers.push_back(registers);

        GigabitPlacement placement;
        placement.address = address;
        placement.multifunction = functions > 1;
        placement.interrupt_line = static_cast<uint8_t>(10 + f);
        placement.window = window;
        placement.register_bar = window_size;
        placement.registers = machine.allocate_memory(window_size);
        if (f == 0 && total_vfs != 0) {
            placement.total_vfs = total_vfs;
            placement.vf_aperture = machine.allocate_memory(GigabitVfApertureBytes(total_vfs));
            placement.vf_bars = machine.allocate_memory(GigabitVfBarsBytes(total_vfs));
        }
        placement.io_ports = machine.allocate_ports(kGigabitIoBar);
        placement.msix = machine.allocate_memory(kGigabitMsixBar);
        AddGigabitFunction(machine.bus(), placement, registers, f == 0 ? &board->sriov : nullptr);
        board->add_function(address);
    }
    if (!plug_wires(machine, *board, fields, error))
        return nullptr;
    if (fields.has("wire"))
        board->wire = fields.given("wire");
    return board;
}

} // namespace

bool GigabitServerBoard::set_nvm_faults(const NvmFaultSettings& faults, std::string&) {
    apply_nvm_faults(faults, eeprom->write_faults());
    for (const auto& function : registers)
        apply_nvm_faults(faults, static_cast<NvmControlBlock::Faults&>(function->faults()));
    return true;
}

// The serial flash takes the write faults and the busy fault itself; the
// grant is the flash-access register's, on every function's window.
bool GigabitServerBoard::set_flash_faults(const NvmFaultSettings& faults, std::string& refused) {
    if (flash == nullptr)
        return Board::set_flash_faults(faults, refused);
    apply_flash_part_faults(faults, *flash);
    for (const auto& window : windows)
        window->set_grant_withheld(faults.grant_withheld);
    return true;
}

std::unique_ptr<Board> build_quarrin_board(Machine& machine, const json& entry, std::string& error) {
    return build(machine, entry, error, 0x103C, 0x17D1);
}

std::unique_ptr<Board> build_gigabit_board(Machine& machine, const json& entry, std::string& error) {
    return build(machine, entry, error, 0x8086, 0x0001);
}

std::span<const GigabitGenerationDevice> gigabit_generation_devices() { return kGenerationDevices; }

} // namespace sim
