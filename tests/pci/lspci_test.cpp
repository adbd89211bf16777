// The simulated machine's configuration spaces as an outside decoder reads
// them: one machine with a board of every kind of every family, the VFs of
// its SR-IOV physical functions enabled through the library, every
// function's whole configuration space read through the library's own
// configuration road, written in `lspci -xxxx` form and decoded by
// pciutils' `lspci -n -F FILE -vvv` (lspci reads the file; no hardware is
// touched, and lspci is never run without -F; -n prints every id as the
// number configuration space holds, never a name from the machine's id
// list). The decode must show what a device of its kind holds:
//   - every function's class, vendor and device ids as its space holds them;
//   - every capability chain well formed and every capability one lspci
//     knows;
//   - every PCI Express function with a link capability, and a link status
//     never above it;
//   - every MSI-X table and pending-bit array inside its BAR (a VF's inside
//     its share of the PF's VF BAR), the BAR sized as a device sizes it;
//   - every SR-IOV capability with the 4 KB page size among its supported
//     ones, and with the VFs its fields name on the bus: at the PF's routing
//     id + VF offset + i x stride, 0xFFFF in their id fields, their memory
//     in the VF BARs the firmware placed.
// lspci is required: scripts/bootstrap installs pciutils, and a machine
// without it fails here with a message that says so.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "core/device_i_calls.h"
#include "machines/board_families.h"
#include "machines/machine.h"
#include "models/parts/message_interrupts.h"
#include "os/hwbus_i.h"
#include "os/pciexp_i.h"
#include "pci/pci_dump.h"
#include "tests/support/bus_fixture.h"

namespace lspci_test {

// The SR-IOV capability's registers, by byte offset.
constexpr uint32_t kSriov = 0x160;
constexpr uint32_t kVfBar0 = kSriov + 0x24;
constexpr UINT32 kVfs = 3;

// The command that runs lspci on a file, or empty when lspci is not
// installed.
std::string FindLspci() {
    for (const char* path : {"/usr/bin/lspci", "/bin/lspci", "/usr/sbin/lspci", "/sbin/lspci"})
        if (access(path, X_OK) == 0)
            return path;
    return {};
}

// lspci's decode of the file, ids as numbers; its exit status goes to
// `status` (-1 when it could not be run).
std::string RunOnFile(const std::string& lspci, const std::string& file, int& status) {
    const std::string command = lspci + " -n -F " + file + " -vvv 2>/dev/null";
    std::string output;
    status = -1;
    if (FILE* pipe = popen(command.c_str(), "r")) {
        char buffer[4096];
        size_t got = 0;
        while ((got = std::fread(buffer, 1, sizeof buffer, pipe)) > 0)
            output.append(buffer, got);
        status = pclose(pipe);
    }
    return output;
}

// lspci's text of one function, by its "bb:dd.f" name.
std::map<std::string, std::string> Blocks(const std::string& output) {
    std::map<std::string, std::string> blocks;
    std::istringstream lines(output);
    std::string line, name;
    while (std::getline(lines, line)) {
        if (!line.empty() && line[0] != '\t' && line.size() > 7 && line[2] == ':' && line[5] == '.')
            name = line.substr(0, 7);
        if (!name.empty())
            blocks[name] += line + '\n';
    }
    return blocks;
}

std::string Name(const sim::PciAddress& address) { return address.text().substr(5); }

// A speed in tenths of GT/s ("2.5GT/s" 25, "unknown" 0) and a width.
struct Link {
    int speed = -1;
    int width = -1;
};
Link ParseLink(const std::string& block, const std::string& field) {
    static const std::regex pattern("Speed (unknown|[0-9.]+GT/s)[^,]*, Width x([0-9]+)");
    Link link;
    const size_t at = block.find(field + ":\t");
    if (at == std::string::npos)
        return link;
    const std::string line = block.substr(at, block.find('\n', at) - at);
    std::smatch match;
    if (!std::regex_search(line, match, pattern))
        return link;
    link.speed = match[1] == "unknown" ? 0 : static_cast<int>(std::stod(match[1]) * 10 + 0.5);
    link.width = std::stoi(match[2]);
    return link;
}

unsigned Hex(const std::string& text) { return static_cast<unsigned>(std::stoul(text, nullptr, 16)); }

class LspciTest : public hux_test::SimMachineTest {
  protected:
    void SetUp() override {
        SimMachineTest::SetUp();
        machine = std::make_unique<sim::Machine>(host);
    }
    void TearDown() override {
        SimMachineTest::TearDown();
        machine.reset();
    }
    sim::PciBus& MachineBus() override { return machine->bus(); }

    // The first board row of every machine kind, each on a bus of its own
    // with the bus after it free (a 10-gigabit PF's VFs sit there), and an
    // SR-IOV gigabit physical function. Answers the SR-IOV functions.
    std::vector<sim::PciAddress> Build() {
        std::set<std::string> kinds;
        uint8_t bus = 2;
        std::vector<sim::PciAddress> sriov;
        auto add = [&](nlohmann::json entry, const std::string& name) {
            entry["name"] = name;
            entry["bus"] = bus;
            std::string error;
            EXPECT_NE(machine->add_board(entry, error), nullptr) << name << ": " << error;
            bus = static_cast<uint8_t>(bus + 2);
        };
        for (const sim::BoardFamilyRow& row : sim::board_family_rows()) {
            if (!kinds.insert(std::string(row.kind)).second)
                continue;
            nlohmann::json entry = row.configuration;
            entry["kind"] = std::string(row.kind);
            if (row.kind == "dunmarrow")
                sriov.push_back(sim::PciAddress::at(bus, 0, 0));
            std::string name = row.name;
            for (char& c : name)
                c = c == '/' ? '-' : c;
            add(entry, name);
        }
        sriov.push_back(sim::PciAddress::at(bus, 0, 0));
        add({{"kind", "gigabit"}, {"device_id", "10C9"}, {"functions", 1}, {"sriov", {{"total_vfs", 8}}}},
            "gigabit-sriov");
        return sriov;
    }

    // A function's configuration space read through the library's road.
    std::vector<uint8_t> ReadConfig(const sim::PciFunction& function) {
        std::vector<uint8_t> config(function.config_size());
        const HUX_DEVICE_LOCATION location = PlainLocation(function.address());
        for (UINT32 index = 0; index < config.size() / 4; ++index) {
            UINT32 dword = 0xFFFFFFFF;
            EXPECT_EQ(HuxReadPciExConfig32(location, index, &dword), 0u);
            for (unsigned i = 0; i < 4; ++i)
                config[4 * index + i] = static_cast<uint8_t>(dword >> (8 * i));
        }
        return config;
    }

    // Sizes the BAR register at `offset` as an operating system does (all
    // ones written, read back, the value put back), through the library;
    // answers the bytes it decodes (0: unimplemented).
    uint64_t SizeBar(sim::PciAddress address, uint32_t offset) {
        const HUX_DEVICE_LOCATION location = PlainLocation(address);
        UINT32 original = 0, sized = 0;
        EXPECT_EQ(HuxReadPciExConfig32(location, offset / 4, &original), 0u);
        EXPECT_EQ(HuxWritePciExConfig32(location, offset / 4, 0xFFFFFFFF), 0u);
        EXPECT_EQ(HuxReadPciExConfig32(location, offset / 4, &sized), 0u);
        EXPECT_EQ(HuxWritePciExConfig32(location, offset / 4, original), 0u);
        if (sized == 0)
            return 0;
        const UINT32 address_bits = (sized & 1u) ? (sized & ~0x3u) : (sized & ~0xFu);
        const UINT32 size = ~address_bits + 1u;
        EXPECT_EQ(size & (size - 1u), 0u)
            << "BAR at " << std::hex << offset << " of " << address.text() << " sizes to " << sized;
        // The type bits do not move.
        EXPECT_EQ(sized & ((sized & 1u) ? 0x3u : 0xFu), original & ((sized & 1u) ? 0x3u : 0xFu));
        return size;
    }

    std::unique_ptr<sim::Machine> machine;
};

TEST_F(LspciTest, EveryFunctionAndVirtualFunctionDecodesAsADevice) {
    const std::string lspci = FindLspci();
    ASSERT_FALSE(lspci.empty()) << "lspci not found: install pciutils (scripts/bootstrap installs it)";
    const std::vector<sim::PciAddress> sriov = Build();
    StartWithDriver();

    // The VFs of both SR-IOV functions, enabled through the library.
    std::vector<HUX_ADAPTER_HANDLE> handles;
    for (const sim::PciAddress& pf : sriov) {
        HUX_ADAPTER_HANDLE handle = nullptr;
        ASSERT_EQ(Open(pf, &handle), 0u) << pf.text();
        ASSERT_EQ(HuxEnableVirtualDevices(handle, kVfs, TRUE), 0u) << pf.text();
        handles.push_back(handle);
    }

    // Every function's space, through the library, in one file.
    std::string dump;
    std::map<std::string, std::vector<uint8_t>> spaces;
    for (sim::PciFunction* function : machine->bus().functions()) {
        std::vector<uint8_t> config = ReadConfig(*function);
        dump += sim::LspciDumpEntry(function->address(), config);
        spaces[Name(function->address())] = std::move(config);
    }
    char path[] = "/tmp/hux-lspci-XXXXXX";
    const int fd = mkstemp(path);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(write(fd, dump.data(), dump.size()), static_cast<ssize_t>(dump.size()));
    close(fd);
    int status = -1;
    const std::string output = RunOnFile(lspci, path, status);
    unlink(path);
    ASSERT_EQ(status, 0) << "lspci -n -F " << path << " -vvv failed";
    const std::map<std::string, std::string> blocks = Blocks(output);
    ASSERT_EQ(blocks.size(), spaces.size()) << output;
    // Each function's first line: "bb:dd.f cccc: vvvv:dddd", the class, vendor
    // and device ids as its space holds them (a VF's id fields read 0xFFFF).
    for (const auto& [name, space] : spaces) {
        const std::vector<uint8_t>& config = space;
        const auto word = [&config](unsigned at) { return static_cast<unsigned>(config[at] | config[at + 1] << 8); };
        char ids[32];
        std::snprintf(ids, sizeof ids, " %04x: %04x:%04x", word(0x0A), word(0x00), word(0x02));
        const std::string& block = blocks.at(name);
        EXPECT_EQ(block.substr(7, std::strlen(ids)), ids) << block.substr(0, block.find('\n'));
    }

    static const char* const kUndecoded[] = {"<chain broken>",   "<chain looped>",      "<unreadable>",
                                             "Capability ID 0x", "Unknown header type", "overdriven"};
    static const std::regex msix("MSI-X: Enable. Count=([0-9]+)[^\n]*\n\t+Vector table: BAR=([0-9]) "
                                 "offset=([0-9a-f]+)\n\t+PBA: BAR=([0-9]) offset=([0-9a-f]+)");
    static const std::regex routing(
        "Total VFs: ([0-9]+), Number of VFs: ([0-9]+)[^\n]*\n\t+VF offset: ([0-9]+), stride: ([0-9]+), "
        "Device ID: ([0-9a-f]+)\n\t+Supported Page Size: ([0-9a-f]+), System Page "
        "Size: ([0-9a-f]+)");
    // The VFs the SR-IOV capabilities name: their name, PF and index.
    struct VfOf {
        sim::PciAddress pf;
        unsigned index = 0;
    };
    std::map<std::string, VfOf> vfs;
    for (size_t p = 0; p < sriov.size(); ++p) {
        const sim::PciAddress& pf = sriov[p];
        const std::string& block = blocks.at(Name(pf));
        SCOPED_TRACE(block);
        std::smatch match;
        ASSERT_TRUE(std::regex_search(block, match, routing));
        EXPECT_EQ(std::stoul(match[2]), kVfs);
        const unsigned offset = static_cast<unsigned>(std::stoul(match[3]));
        const unsigned stride = static_cast<unsigned>(std::stoul(match[4]));
        EXPECT_NE(Hex(match[6]) & 1u, 0u) << "4 KB pages supported";
        EXPECT_NE(Hex(match[6]) & Hex(match[7]), 0u) << "the system page size is one supported";
        // The library offers the VFs the capability has.
        EXPECT_EQ(HuxGetNoOfVfsSupported(handles[p]), std::stoul(match[1])) << pf.text();
        EXPECT_NE(block.find("IOVCtl:\tEnable+"), std::string::npos);
        const unsigned routing_id = pf.bus << 8 | pf.device << 3 | pf.function;
        for (unsigned i = 0; i <= kVfs; ++i) {
            const unsigned id = routing_id + offset + i * stride;
            const std::string name = Name(sim::PciAddress::at(
                static_cast<uint8_t>(id >> 8), static_cast<uint8_t>((id >> 3) & 0x1F), static_cast<uint8_t>(id & 7)));
            if (i == kVfs) {
                EXPECT_EQ(blocks.count(name), 0u) << "no VF beyond the number enabled at " << name;
                continue;
            }
            ASSERT_EQ(blocks.count(name), 1u) << "VF " << i << " at " << name;
            vfs[name] = VfOf{pf, i};
            // A VF's id fields read 0xFFFF: its device id is the PF's
            // capability's, as the library's description of it says.
            EXPECT_EQ(spaces.at(name)[0] & spaces.at(name)[1] & spaces.at(name)[2] & spaces.at(name)[3], 0xFF) << name;
        }
        // Each VF BAR the capability lists is placed.
        static const std::regex region("\t+Region ([0-5]): Memory at ([0-9a-f]+)");
        const std::string capability = block.substr(block.find("Single Root I/O Virtualization"));
        unsigned regions = 0;
        for (std::sregex_iterator it(capability.begin(), capability.end(), region), end; it != end; ++it, ++regions)
            EXPECT_NE(std::stoull((*it)[2].str(), nullptr, 16), 0u) << (*it)[0];
        EXPECT_EQ(regions, 2u) << "VF BARs 0 and 3";
        // VF i's share of VF BAR 0 is i shares of its size past the BAR's
        // base; on the gigabit function (the last) each VF's register window
        // lies there.
        const uint64_t share = SizeBar(pf, kVfBar0);
        EXPECT_GE(share, 0x1000u) << "at least one system page";
        if (p + 1 == sriov.size()) {
            const std::vector<uint8_t>& config = spaces.at(Name(pf));
            const uint64_t base = (config[kVfBar0] | config[kVfBar0 + 1] << 8 | config[kVfBar0 + 2] << 16 |
                                   static_cast<uint64_t>(config[kVfBar0 + 3]) << 24) &
                                  ~0xFull;
            std::set<sim::MmioDevice*> windows;
            for (unsigned i = 0; i < kVfs; ++i) {
                uint64_t inside = 0;
                sim::MmioDevice* window = host.physical().device_at(base + i * share, &inside);
                EXPECT_NE(window, nullptr) << "VF " << i << " at " << std::hex << base + i * share;
                EXPECT_EQ(inside, 0u) << "VF " << i;
                windows.insert(window);
            }
            EXPECT_EQ(windows.size(), kVfs) << "a window of its own for every VF";
        }
    }

    // The bus scan finds every function but the VFs, whose id fields read
    // 0xFFFF. The library's VF scan reports the VFs the capability enabled,
    // its description gives each the capability's VF device id, and the VF
    // opens as an adapter of its own.
    EXPECT_EQ(HuxGetDeviceCount(), machine->bus().function_count() - sriov.size() * kVfs);
    for (size_t p = 0; p < sriov.size(); ++p) {
        const sim::PciAddress& pf = sriov[p];
        HUX_ADAPTER_HANDLE handle = handles[p];
        std::vector<HUX_DEVICE_LOCATION> found(16);
        UINT32 count = static_cast<UINT32>(found.size());
        ASSERT_EQ(HuxScanForEnabledVirtualDevices(handle, found.data(), &count), 0u);
        ASSERT_EQ(count, kVfs) << pf.text();
        UINT32 dword = 0;
        ASSERT_EQ(HuxReadPciExConfig32(PlainLocation(pf), (kSriov + 0x18) / 4, &dword), 0u);
        for (UINT32 i = 0; i < count; ++i) {
            HUX_DEVICE device{};
            ASSERT_EQ(HuxGetDeviceInformation(&found[i], &device), 0u);
            const UINT16 device_id = device.DeviceId;
            EXPECT_EQ(device_id, dword >> 16) << pf.text() << " VF " << i;
        }
        HUX_ADAPTER_HANDLE vf = nullptr;
        EXPECT_EQ(HuxInitializeAdapter(found[0], nullptr, &vf, 0), 0u) << pf.text();
        if (vf != nullptr) {
            EXPECT_EQ(HuxReleaseAdapter(vf), 0u);
        }
        // The library's MSI-X reader finds the table where the board keeps
        // its vectors: the BAR its BIR names, as configuration space holds
        // it, and the offset in it.
        UINT32 mask = 0, table_offset = 0, capability = 0;
        HUX_PHYSICAL_ADDRESS table_bar{};
        BOOLEAN present = FALSE;
        ASSERT_EQ(HuxGetMsiXCapabilities(handle, &mask, &table_bar, &table_offset, &capability, &present), 0u)
            << pf.text();
        EXPECT_TRUE(present) << pf.text();
        const std::vector<uint8_t>& config = spaces.at(Name(pf));
        const uint32_t bir = config[capability + 4u] & 7u;
        uint64_t expected = 0;
        for (unsigned i = 0; i < 8; ++i)
            expected |= static_cast<uint64_t>(config[0x10 + 4 * bir + i]) << (8 * i);
        if ((expected & 0x6u) == 0)
            expected &= 0xFFFFFFFFu;
        const UINT64 read_bar = table_bar;
        EXPECT_EQ(read_bar, expected) << pf.text() << ": BIR " << bir;
        uint64_t inside = 0;
        EXPECT_TRUE(dynamic_cast<sim::MsixTable*>(
                        host.physical().device_at((read_bar & ~0xFull) + table_offset, &inside)) != nullptr)
            << pf.text() << ": no MSI-X table at BAR " << bir << " offset " << table_offset;
    }

    for (const auto& [name, block] : blocks) {
        SCOPED_TRACE(block);
        for (const char* text : kUndecoded)
            EXPECT_EQ(block.find(text), std::string::npos) << name << ": " << text;
        if (block.find("Express (v") != std::string::npos) {
            const Link capable = ParseLink(block, "LnkCap");
            const Link trained = ParseLink(block, "LnkSta");
            EXPECT_GT(capable.speed, 0) << name;
            EXPECT_GT(capable.width, 0) << name;
            EXPECT_GE(trained.speed, 0) << name;
            EXPECT_LE(trained.speed, capable.speed) << name;
            EXPECT_LE(trained.width, capable.width) << name;
        }
        std::smatch match;
        if (!std::regex_search(block, match, msix))
            continue;
        const unsigned vectors = static_cast<unsigned>(std::stoul(match[1]));
        const unsigned table_bar = static_cast<unsigned>(std::stoul(match[2]));
        const unsigned pba_bar = static_cast<unsigned>(std::stoul(match[4]));
        const uint64_t table_end = Hex(match[3]) + 16ull * vectors;
        const uint64_t pba_end = Hex(match[5]) + 8ull * ((vectors + 63) / 64);
        // A VF's MSI-X lies in its share of the PF's VF BAR; a PF's in its own BAR.
        const auto it = vfs.find(name);
        const bool vf = it != vfs.end();
        const sim::PciAddress sized =
            vf ? it->second.pf
               : sim::PciAddress::at(static_cast<uint8_t>(Hex(name.substr(0, 2))),
                                     static_cast<uint8_t>(Hex(name.substr(3, 2))), static_cast<uint8_t>(name[6] - '0'));
        const uint32_t bars = vf ? kVfBar0 : 0x10;
        const uint64_t table_size = SizeBar(sized, bars + 4 * table_bar);
        const uint64_t pba_size = SizeBar(sized, bars + 4 * pba_bar);
        EXPECT_LE(table_end, table_size) << name << ": the MSI-X table outside BAR " << table_bar;
        EXPECT_LE(pba_end, pba_size) << name << ": the pending bits outside BAR " << pba_bar;
        if (vf)
            continue;
        // A function's table is where its board keeps its vectors: a table
        // window of its own, not the register window.
        const std::vector<uint8_t>& config = spaces.at(name);
        const auto bar_base = [&config](unsigned bar) {
            const auto dword = [&config](uint32_t at) {
                return static_cast<uint32_t>(config[at]) | config[at + 1] << 8 | config[at + 2] << 16 |
                       static_cast<uint32_t>(config[at + 3]) << 24;
            };
            const uint32_t low = dword(0x10 + 4 * bar);
            uint64_t base = low & ~0xFull;
            if ((low & 0x6u) == 0x4u && bar < 5)
                base |= static_cast<uint64_t>(dword(0x14 + 4 * bar)) << 32;
            return base;
        };
        uint64_t inside = 0;
        sim::MmioDevice* table = host.physical().device_at(bar_base(table_bar) + Hex(match[3]), &inside);
        sim::MmioDevice* registers = host.physical().device_at(bar_base(0), &inside);
        EXPECT_NE(table, nullptr) << name << ": nothing behind the MSI-X table";
        EXPECT_TRUE(dynamic_cast<sim::MsixTable*>(table) != nullptr || table != registers)
            << name << ": the MSI-X table points into the register window";
    }
}

// Every BAR of every function sizes as a device's does: all ones read back
// as the complement of a power-of-two size with the type bits kept, and an
// unimplemented BAR reads 0 and stays 0.
TEST_F(LspciTest, EveryBarSizesAsADevicesDoes) {
    (void)Build();
    StartWithDriver();
    for (sim::PciFunction* function : machine->bus().functions()) {
        if (function->is_bridge())
            continue;
        SCOPED_TRACE(function->address().text());
        for (unsigned bar = 0; bar < 6; ++bar) {
            const uint32_t offset = 0x10 + 4 * bar;
            const sim::PciFunction::Bar& model = function->bars()[bar];
            if (model.kind == sim::PciFunction::BarKind::Memory64High)
                continue;
            const uint64_t size = SizeBar(function->address(), offset);
            if (model.kind == sim::PciFunction::BarKind::None) {
                EXPECT_EQ(size, 0u) << "BAR " << bar;
                EXPECT_EQ(function->peek32(offset), 0u) << "BAR " << bar;
            } else {
                EXPECT_GE(size, model.size) << "BAR " << bar;
                EXPECT_LT(size, 2 * model.size + 16) << "BAR " << bar;
            }
        }
    }
}

} // namespace lspci_test
