// Board kinds of the gigabit server family: "quarrin", the four-port OEM
// board the first program repairs (8086:1521, subsystem 103C:17D1), and
// "gigabit", the same controller under another identity. Every function has
// its register model over the board's one SPI EEPROM, and the board's serial
// flash on the functions' flash-access lines.
//
// Entry fields (all optional besides the common kind, name and bus):
//   "device"       PCI device number of function 0's slot (default 0)
//   "functions"    1 to 4 (default 4)
//   "device_id"    PCI device id (default "1521")
//   "subsystem"    "VVVV:DDDD" (default "103C:17D1" for quarrin,
//                  "8086:0001" for gigabit)
//   "revision"     PCI revision (default 1)
//   "mac"          function 0's MAC address; function n answers to it plus n
//   "vpd"          "healthy" (default), "undecodable", "sn-marker", "blank"
//   "vpd_pointer"  NVM word 0x2F (default "0400"; "0000" and "FFFF" hold no VPD)
//   "flash"        true (default): a serial flash; false: none
//   "flash_size"   the flash chip's bytes, a power of two (default 131072)
//   "flash_config" register 0x5BFC, the configured flash (default "0100":
//                  present, 128 KiB)
//   "nvm"          the whole NVM as hexadecimal word lines (a saved state);
//                  when present, mac, vpd and vpd_pointer are not used
//   "fail_nvm_write_after"  the n-th EEPROM write from the start fails (read
//                  with the other NVM fault fields by the machine, machine.cpp)
//   "wire"         what each function's port is plugged into: "unplugged"
//                  (default) or "loopback" for every function, or
//                  "<board>/<function>" to tie function 0 to a function of
//                  a board listed earlier (or of this one); an array of
//                  these texts gives the functions in order
//   "sriov"        {"total_vfs": n} (1 to 8): function 0 is an SR-IOV
//                  physical function (device 0x10C9): 32-bit BAR 0, a
//                  32-bit BAR 1 aperture of n x 48 KB (a power of two)
//                  with nothing behind it, BAR 2 I/O, BAR 3 MSI-X, and the
//                  SR-IOV capability whose VFs (device 0x10CA) come and go
//                  with its VF enable, its VF BARs placed; its NVM
//                  configures a 512 KB flash
//   "circuit_breaker" true: a circuit breaker on the frame path, its
//                  registers at 0xA000 (capability 0x5B84 bit 3 set)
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
// A flash of 0x10000 << 1 = 128 KiB is fitted and configured.
constexpr uint32_t kFlashConfigured128K = 0x0100;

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
    json entry = machine_json::describe_board(*this, {device_id, subvendor, subdevice, revision});
    entry["flash"] = flash != nullptr;
    if (flash != nullptr) {
        entry["flash_size"] = flash->chip().size;
        entry["flash_config"] = machine_json::hex_text(registers.front()->registers().get(0x5BFC), 4);
    }
    entry["nvm"] = machine_json::words_to_json(eeprom->words());
    if (!wire.is_null())
        entry["wire"] = wire;
    if (sriov)
        entry["sriov"] = {{"total_vfs", sriov->total_vfs()}};
    return entry;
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

bool plug_wires(Machine& machine, GigabitServerBoard& board, const json& entry, std::string& error) {
    if (!entry.contains("wire"))
        return true;
    const json& wire = entry["wire"];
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
                error = "\"wire\" entries must be texts";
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

std::unique_ptr<Board> build(Machine& machine, const json& entry, std::string& error, uint16_t default_subvendor,
                             uint16_t default_subdevice) {
    auto board =
        std::make_unique<GigabitServerBoard>(entry["kind"].get<std::string>(), entry["name"].get<std::string>());
    const uint8_t segment = entry.value("segment", 0);
    const uint8_t bus = entry["bus"].get<uint8_t>();
    const uint8_t device = entry.value("device", 0);

    const int functions = entry.value("functions", 4);
    if (functions < 1 || functions > 4) {
        error = "\"functions\" must be 1 to 4";
        return nullptr;
    }
    unsigned total_vfs = 0;
    if (entry.contains("sriov")) {
        const json& sriov = entry["sriov"];
        total_vfs = sriov.is_object() ? sriov.value("total_vfs", 0u) : 0u;
        if (total_vfs < 1 || total_vfs > GigabitSriov::kMaxVfs) {
            error = "\"sriov\" must be {\"total_vfs\": 1 to 8}";
            return nullptr;
        }
    }
    machine_json::BoardIdentity identity{board->device_id, default_subvendor, default_subdevice, 1};
    if (!machine_json::read_identity(entry, identity, error))
        return nullptr;
    board->device_id = identity.device_id;
    board->subvendor = identity.subvendor;
    board->subdevice = identity.subdevice;
    board->revision = identity.revision;

    std::vector<uint16_t> image;
    if (entry.contains("nvm")) {
        const auto words = machine_json::words(entry["nvm"]);
        if (!words || words->size() != 4096) {
            error = "\"nvm\" must hold 4096 hexadecimal words";
            return nullptr;
        }
        image = *words;
    } else {
        QuarrinImageOptions options;
        if (!machine_json::read_mac(entry, options.mac, error))
            return nullptr;
        if (entry.contains("vpd_pointer")) {
            const auto pointer = machine_json::hex16(entry["vpd_pointer"]);
            if (!pointer) {
                error = "\"vpd_pointer\" must be four hexadecimal digits";
                return nullptr;
            }
            options.vpd_pointer = *pointer;
        }
        const std::string vpd = entry.value("vpd", std::string("healthy"));
        if (vpd == "healthy") {
            options.vpd = vpd_words(quarrin_vpd_bytes(options.mac));
        } else if (vpd == "sn-marker") {
            // An earlier programming: older versions and the marker where
            // the serial number belongs.
            QuarrinVpdFields fields = QuarrinVpdFields::factory(options.mac);
            fields.sn = "~ZQ-SER--~";
            fields.ec = "A-5120";
            fields.v2 = "5345";
            fields.v5 = "0A";
            fields.v1 = "5.9.04";
            fields.v3 = "2.7.12";
            fields.v6 = "1.4.20";
            options.vpd = vpd_words(quarrin_vpd_bytes(fields));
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
        } else if (vpd != "blank") {
            error = "\"vpd\" must be healthy, undecodable, sn-marker or blank";
            return nullptr;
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
    if (entry.value("flash", true)) {
        SpiFlashChip chip = winbond_w25x10();
        const uint32_t size = entry.value("flash_size", 0x20000u);
        if (size < 0x10000 || (size & (size - 1)) != 0 || size > 0x1000000) {
            error = "\"flash_size\" must be a power of two from 65536 to 16777216";
            return nullptr;
        }
        chip.size = size;
        chip.capacity = 0;
        while ((1u << chip.capacity) < size)
            ++chip.capacity;
        board->flash = std::make_shared<SpiFlash>(chip);
        flash_config = kFlashConfigured128K;
        if (entry.contains("flash_config")) {
            const auto config = machine_json::hex16(entry["flash_config"]);
            if (!config) {
                error = "\"flash_config\" must be four hexadecimal digits";
                return nullptr;
            }
            flash_config = *config;
        }
        const uint64_t configured = 0x10000ull << ((flash_config >> 8) & 0x7u);
        flash_window = configured > size ? configured : size;
    }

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
        if (entry.value("circuit_breaker", false))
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
    if (!plug_wires(machine, *board, entry, error))
        return nullptr;
    if (entry.contains("wire"))
        board->wire = entry["wire"];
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
