// The three views of the simulated bus: the kernel-driver stand-in's PCI
// requests, the sysfs tree with the base drivers' bind and unbind files, the
// memory-mapped configuration window; and the network interfaces answered on
// datagram sockets.
#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <linux/ethtool.h>
#include <linux/sockios.h>
#include <net/if.h>

#include "pci_bus.h"

namespace sim {

namespace {

constexpr unsigned long kPciRequest = 0x802;
constexpr unsigned long kDriverRequest = 0x804;
// The status put at offset 12 of a request record when the slot it names has no function.
constexpr uint32_t kInvalidSlot = 0xC86A4002u;
constexpr const char kDevices[] = "/sys/bus/pci/devices";
constexpr const char kDrivers[] = "/sys/bus/pci/drivers";
constexpr const char kClassNet[] = "/sys/class/net";

// Answers false and leaves *address alone unless the whole text is one address. Trailing newlines,
// NULs and blanks go first, because the final %c would otherwise match them. sscanf must answer
// exactly 4: a fifth conversion means that something follows the function digit. "0000:02:00.1\n"
// gives segment 0, bus 2, device 0, function 1.
bool parse_address(std::string text, PciAddress* address) {
    while (!text.empty() && (text.back() == '\n' || text.back() == '\0' || text.back() == ' '))
        text.pop_back();
    unsigned segment = 0, bus = 0, device = 0, function = 0;
    char tail = 0;
    if (std::sscanf(text.c_str(), "%4x:%2x:%2x.%1x%c", &segment, &bus, &device, &function, &tail) != 4)
        return false;
    *address = PciAddress::at(static_cast<uint8_t>(bus), static_cast<uint8_t>(device), static_cast<uint8_t>(function),
                              static_cast<uint8_t>(segment));
    return true;
}

// /sys/bus/pci/devices/<loc>/config: the function's configuration space.
class ConfigFile : public SimFile {
  public:
    // Keeps the address instead of a pointer and looks the function up on every call, so a file
    // still open after remove_function answers ENODEV and never touches a freed function.
    ConfigFile(PciBus& bus, PciAddress address) : bus_(bus), address_(address) {}
    ssize_t pread(void* buffer, size_t count, uint64_t offset) override {
        PciFunction* function = bus_.find(address_);
        if (function == nullptr) {
            errno = ENODEV;
            return -1;
        }
        const uint64_t size = function->config_size();
        if (offset >= size)
            return 0;
        // Cut to what is left of the space: 16 bytes asked at offset 250 of a 256-byte space give
        // 6. The offset check above keeps the subtraction from wrapping.
        const size_t n = static_cast<size_t>(std::min<uint64_t>(count, size - offset));
        auto* out = static_cast<uint8_t*>(buffer);
        // Goes through config_read, not peek8, so that read hooks answer here as they do for the
        // driver.
        for (size_t i = 0; i < n; ++i)
            out[i] = static_cast<uint8_t>(function->config_read(static_cast<uint32_t>(offset + i), 1));
        return static_cast<ssize_t>(n);
    }
    ssize_t pwrite(const void* buffer, size_t count, uint64_t offset) override {
        PciFunction* function = bus_.find(address_);
        if (function == nullptr) {
            errno = ENODEV;
            return -1;
        }
        const uint64_t size = function->config_size();
        if (offset >= size)
            return 0;
        const size_t n = static_cast<size_t>(std::min<uint64_t>(count, size - offset));
        const auto* in = static_cast<const uint8_t*>(buffer);
        size_t i = 0;
        // Whole aligned dwords go in one access, the rest byte by byte.
        while (i < n) {
            const uint32_t at = static_cast<uint32_t>(offset + i);
            // A register written as a dword must arrive as one write, or a write hook would see it
            // change in four steps. Six bytes at offset 2 become single writes at 2 and 3, then
            // one dword at 4.
            if (at % 4 == 0 && n - i >= 4) {
                uint32_t value;
                // The buffer has no promised alignment, hence memcpy.
                std::memcpy(&value, in + i, 4);
                function->config_write(at, 4, value);
                i += 4;
            } else {
                function->config_write(at, 1, in[i]);
                ++i;
            }
        }
        return static_cast<ssize_t>(n);
    }
    int64_t size() override {
        PciFunction* function = bus_.find(address_);
        return function == nullptr ? 0 : function->config_size();
    }

  private:
    PciBus& bus_;
    PciAddress address_;
};

// /sys/bus/pci/devices/<loc>/enable.
class EnableFile : public SimFile {
  public:
    EnableFile(PciBus& bus, PciAddress address) : bus_(bus), address_(address) {}
    ssize_t pread(void* buffer, size_t count, uint64_t offset) override {
        PciFunction* function = bus_.find(address_);
        // A function that is gone reads as disabled; only writes report ENODEV.
        const std::string text = function != nullptr && function->enabled() ? "1\n" : "0\n";
        if (offset >= text.size())
            return 0;
        const size_t n = std::min(count, text.size() - static_cast<size_t>(offset));
        std::memcpy(buffer, text.data() + offset, n);
        return static_cast<ssize_t>(n);
    }
    ssize_t pwrite(const void* buffer, size_t count, uint64_t) override {
        PciFunction* function = bus_.find(address_);
        if (function == nullptr) {
            errno = ENODEV;
            return -1;
        }
        const std::string text(static_cast<const char*>(buffer), count);
        // Recorded before it is interpreted, so enable_writes() also shows odd texts. Only the
        // first character counts: '1' enables, anything else disables, and an empty write changes
        // nothing.
        function->enable_writes().push_back(text);
        if (!text.empty())
            function->set_enabled(text[0] == '1');
        return static_cast<ssize_t>(count);
    }
    int64_t size() override { return 4096; }

  private:
    PciBus& bus_;
    PciAddress address_;
};

// /sys/bus/pci/drivers/<name>/bind and .../unbind.
class DriverControlFile : public SimFile {
  public:
    // Holds the driver's name, and each write looks the driver up again, so options changed in
    // BaseDriver between writes take effect at once.
    DriverControlFile(PciBus& bus, std::string driver, bool bind)
        : bus_(bus), driver_(std::move(driver)), bind_(bind) {}
    ssize_t pread(void*, size_t, uint64_t) override {
        errno = EACCES;
        return -1;
    }
    ssize_t pwrite(const void* buffer, size_t count, uint64_t) override {
        BaseDriver* driver = bus_.base_driver(driver_);
        const std::string text(static_cast<const char*>(buffer), count);
        PciAddress address;
        // Writes stopped here are not recorded in bind_writes or unbind_writes; those lists hold
        // only texts that name an existing function.
        if (driver == nullptr || !parse_address(text, &address) || bus_.find(address) == nullptr) {
            errno = ENODEV;
            return -1;
        }
        if (bind_) {
            driver->bind_writes.push_back(text);
            // The forced failure wins over the real one: with bind_fails set the answer is ENODEV
            // even for a device already bound, which would otherwise give EBUSY.
            if (driver->bind_fails || !bus_.bound_driver(address).empty()) {
                errno = driver->bind_fails ? ENODEV : EBUSY;
                return -1;
            }
            bus_.bind(address, driver_);
        } else {
            driver->unbind_writes.push_back(text);
            // A device bound to another driver, or to none (an empty name), cannot be released
            // through this driver's file.
            if (driver->unbind_fails || bus_.bound_driver(address) != driver_) {
                errno = ENODEV;
                return -1;
            }
            bus_.unbind(address);
        }
        return static_cast<ssize_t>(count);
    }
    int64_t size() override { return 4096; }

  private:
    PciBus& bus_;
    std::string driver_;
    bool bind_;
};

// The memory-mapped configuration window of segment 0.
class EcamWindow : public MmioDevice {
  public:
    // first_bus is the bus at offset 0 of the window, which need not be bus 0.
    EcamWindow(PciBus& bus, uint8_t first_bus) : bus_(bus), first_bus_(first_bus) {}
    uint64_t read(uint64_t offset, unsigned width) override {
        // Configuration accesses carry at most 32 bits, so a quadword is two dword reads, the low
        // half first.
        if (width == 8)
            return read(offset, 4) | read(offset + 4, 4) << 32;
        PciFunction* function = locate(offset);
        // An absent function reads as all ones of the access width: 0xFF for one byte, 0xFFFF for
        // two. Width 4 is a case of its own because shifting a 32-bit value by 32 is undefined.
        const uint32_t all = width == 4 ? 0xFFFFFFFFu : (1u << (8 * width)) - 1u;
        return function == nullptr ? all : function->config_read(offset & 0xFFF, width);
    }
    void write(uint64_t offset, unsigned width, uint64_t value) override {
        if (width == 8) {
            write(offset, 4, value & 0xFFFFFFFFu);
            write(offset + 4, 4, value >> 32);
            return;
        }
        if (PciFunction* function = locate(offset))
            function->config_write(offset & 0xFFF, width, static_cast<uint32_t>(value));
    }

  private:
    // The offset holds the bus from bit 20 up, the device in bits 19:15, the function in bits
    // 14:12 and the register in the low 12. With first_bus 0, offset 0x10B004 is bus 1, device 1,
    // function 3, register 4.
    PciFunction* locate(uint64_t offset) {
        return bus_.find(PciAddress::at(static_cast<uint8_t>(first_bus_ + (offset >> 20)),
                                        static_cast<uint8_t>((offset >> 15) & 0x1F),
                                        static_cast<uint8_t>((offset >> 12) & 7)));
    }
    PciBus& bus_;
    uint8_t first_bus_;
};

// A datagram socket: the interface-flag and ethtool requests.
class NetSocket : public SimFile {
  public:
    explicit NetSocket(PciBus& bus) : bus_(bus) {}
    int ioctl(unsigned long request, void* argument) override { return bus_.socket_ioctl(request, argument); }

  private:
    PciBus& bus_;
};

// Copies at most size - 1 bytes over a zeroed field, so a text that is too long is cut and the
// field still ends in a NUL. The size must be at least 1.
void copy_text(char* field, size_t size, const std::string& text) {
    std::memset(field, 0, size);
    std::memcpy(field, text.data(), std::min(size - 1, text.size()));
}

} // namespace

// ---- PciBus: the machine ---------------------------------------------------------------

PciBus::PciBus(SimHost& host) : host_(host), bus_used_(256 * 256, false) {
    // Gives the inherited backend part a pointer to the bus map. The map is sized once here and
    // the bus cannot be copied, so the pointer holds as long as the bus does.
    buses_in_use_ = &bus_used_;
    host_.add_directory(kDevices);
    host_.add_directory(kDrivers);
    host_.add_directory(kClassNet);
}

// The attached driver, the socket factory and the configuration windows refer back to this object
// and are detached before it goes. The host and the attached driver must therefore outlive the
// bus.
PciBus::~PciBus() {
    if (driver_ != nullptr)
        driver_->set_pci_backend(nullptr);
    if (sockets_installed_)
        host_.set_socket_factory(nullptr);
    for (uint64_t base : ecam_windows_)
        host_.physical().remove_device(base);
}

// The map owns the function through a unique_ptr, so the returned reference stays good while other
// functions are added, even when the map rehashes.
PciFunction& PciBus::add_function(PciAddress address, bool extended) {
    auto function = std::make_unique<PciFunction>(*this, address, extended);
    PciFunction& added = *function;
    functions_[address.key()] = std::move(function);
    // find answers null for any bus whose bit is clear, so this must go with every insertion. The
    // bit stays set after remove_function; a set bit means only that a lookup is worthwhile.
    bus_used_[address.segment * 256u + address.bus] = true;
    publish(added);
    return added;
}

PciFunction& PciBus::add_bridge(PciAddress address, uint8_t secondary, uint8_t subordinate, bool pcie) {
    PciFunction& bridge = add_function(address, pcie);
    // Changes the layout part of the header type to 1 and keeps bit 7, the multi-function flag.
    bridge.poke8(0x0E, static_cast<uint8_t>((bridge.peek8(0x0E) & 0x80) | 0x01));
    bridge.class_code(0x06, 0x04);
    // The bridge's bus numbers: primary at 0x18, secondary at 0x19, subordinate at 0x1A.
    // bus_powered and power_changed read the last two back to find what lies below it, so
    // rewriting them moves that range.
    bridge.poke8(0x18, address.bus);
    bridge.poke8(0x19, secondary);
    bridge.poke8(0x1A, subordinate);
    if (pcie)
        bridge.add_pcie_capability(PcieOptions{6, 0, 2});
    return bridge;
}

// The order matters: unbinding needs the device's sysfs entries still in place, and slots_ holds
// raw pointers, so the function leaves it before the erase frees the object. An unknown address is
// ignored.
void PciBus::remove_function(PciAddress address) {
    const auto found = functions_.find(address.key());
    if (found == functions_.end())
        return;
    unbind(address);
    slots_.erase(std::remove(slots_.begin(), slots_.end(), found->second.get()), slots_.end());
    functions_.erase(found);
    unpublish(address);
}

PciFunction* PciBus::find(PciAddress address) {
    if (!bus_used_[address.segment * 256u + address.bus])
        return nullptr;
    const auto found = functions_.find(address.key());
    return found == functions_.end() ? nullptr : found->second.get();
}

// The function must exist; where it may be absent, call find and test for null.
PciFunction& PciBus::at(PciAddress address) { return *find(address); }

std::vector<PciFunction*> PciBus::functions() const {
    std::vector<PciFunction*> list;
    for (const auto& [key, function] : functions_)
        list.push_back(function.get());
    // The hash map has no useful order. Sorting by key gives dumps and the driver's device list
    // the same order on every run.
    std::sort(list.begin(), list.end(),
              [](const PciFunction* a, const PciFunction* b) { return a->address() < b->address(); });
    return list;
}

// A slot governs every bus from its secondary to its subordinate number, nested bridges included:
// with 2..4 behind a slot that is off, buses 2, 3 and 4 are unpowered, while the bridge's own bus
// is not affected by it.
bool PciBus::bus_powered(uint8_t segment, uint8_t bus) const {
    for (const PciFunction* slot : slots_)
        if (!slot->slot_powered() && slot->address().segment == segment && bus >= slot->secondary_bus() &&
            bus <= slot->subordinate_bus())
            return false;
    return true;
}

// Nothing changes at power-off, and the clearing happens when power returns. poke16 stores
// directly, so no write hook sees it.
void PciBus::power_changed(PciFunction& bridge, bool powered) {
    if (!powered)
        return;
    // Functions come back from a power cycle with their command register
    // cleared: decoding is off until software sets it again.
    for (auto& [key, function] : functions_)
        if (function->address().segment == bridge.address().segment &&
            function->address().bus >= bridge.secondary_bus() && function->address().bus <= bridge.subordinate_bus())
            function->poke16(0x04, 0);
}

// ---- the driver's view -----------------------------------------------------------------------

void PciBus::assert_interrupt(uint8_t line) {
    if (driver_ != nullptr)
        driver_->assert_interrupt(line);
}

void PciBus::attach(SimDriver& driver) {
    driver_ = &driver;
    driver.set_pci_backend(this);
    // Hands over the port ranges recorded up to now.
    for (const PortRange& range : port_ranges_)
        driver.add_port_device(range.first, range.count, range.device);
}

// The record holds the slot word at 16, the dword index at 32, the data at 36 and a status at 12.
// The status is written only for a bad index; otherwise it stays as the caller left it.
void PciBus::config_dword(uint32_t function, uint8_t* r) {
    ++config_requests_;
    const uint32_t index = get32(r, 32);
    // 1024 dwords are the 4 KiB of an extended space.
    if (index >= 1024) {
        put32(r, 12, 1);
        return;
    }
    // Most requests of a scan name a bus without devices: the bus map answers
    // those before any lookup.
    const uint32_t word = get32(r, 16);
    // The slot word has the bus in its low byte and the segment in its top byte, the same pair
    // that indexes bus_used_: segment 1, bus 2 tests entry 258.
    PciFunction* f = bus_used_[(word >> 24) * 256u + (word & 0xFFu)] ? find(PciAddress::from_slot_word(word)) : nullptr;
    // An empty slot reads as all ones, as on a real bus, and writes to it are dropped.
    if (function == 4)
        put32(r, 36, f == nullptr ? 0xFFFFFFFFu : f->config_read(4 * index, 4));
    else if (f != nullptr)
        f->config_write(4 * index, 4, get32(r, 36));
}

// True means that the request was recognised, even when the record carries an error status; false
// means that it is not one of the requests known here.
bool PciBus::handle(unsigned long request, uint32_t function, uint8_t* r) {
    if (request == kPciRequest) {
        switch (function) {
        case 1:
            put16(r, 12, static_cast<uint16_t>(functions_.size()));
            return true;
        // Entries are 16 bytes apart from offset 20, and only the slot word of each is filled in.
        // The caller's capacity at 16 bounds the writes into the record; a list cut short still
        // reports status 0, and function 1 gives the full count.
        case 2: {
            const uint32_t capacity = get16(r, 16);
            uint32_t index = 0;
            for (PciFunction* f : functions()) {
                if (index >= capacity)
                    break;
                put32(r, 20 + 16 * index, f->address().slot_word());
                ++index;
            }
            put32(r, 12, 0);
            return true;
        }
        case 3: {
            PciFunction* f = find(PciAddress::from_slot_word(get32(r, 16)));
            if (f == nullptr) {
                put32(r, 12, kInvalidSlot);
                return true;
            }
            // At most 64 dwords, the first 256 bytes of the space, so the data ends at record
            // offset 292 however many are asked for.
            const uint32_t dwords = std::min<uint32_t>(get32(r, 32), 64);
            for (uint32_t i = 0; i < dwords; ++i)
                put32(r, 36 + 4 * i, f->config_read(4 * i, 4));
            put32(r, 12, 0);
            return true;
        }
        case 4:
        case 5:
            config_dword(function, r);
            return true;
        case 6: {
            // The enabled bytes take the value's bytes from its low end.
            const uint32_t index = get32(r, 32);
            if (index >= 1024) {
                put32(r, 12, 1);
                return true;
            }
            PciFunction* f = find(PciAddress::from_slot_word(get32(r, 16)));
            const uint8_t enables = get8(r, 36);
            const uint32_t value = get32(r, 40);
            // Counts the enabled bytes passed so far, and so which value byte comes next. With
            // enables 0b1100 and value 0xBBAA, byte 2 of the dword gets 0xAA and byte 3 gets 0xBB.
            unsigned next = 0;
            for (unsigned byte = 0; byte < 4; ++byte) {
                if ((enables & (1u << byte)) == 0)
                    continue;
                if (f != nullptr)
                    f->config_write(4 * index + byte, 1, (value >> (8 * next)) & 0xFF);
                ++next;
            }
            return true;
        }
        default:
            return false;
        }
    }
    if (request != kDriverRequest)
        return false;
    const PciAddress address = PciAddress::from_slot_word(get32(r, 16));
    PciFunction* f = find(address);
    switch (function) {
    case 3:
    case 8: {
        // Logged before the lookup, so requests for absent slots show up too, with handle 0; the
        // real handle is filled in below.
        resource_requests_.push_back(ResourceRequest{function, address, 0});
        if (f == nullptr) {
            put32(r, 12, kInvalidSlot);
            return true;
        }
        // Six entries of 12 bytes, a type dword and then a 64-bit base, fill offsets 32 to 103,
        // which puts the handle at 104. The upper half of a 64-bit BAR gets type 0 and base 0,
        // because the entry before it already carries the whole address.
        for (unsigned i = 0; i < 6; ++i) {
            const PciFunction::Bar& bar = f->bars()[i];
            uint32_t type = 0;
            if (bar.kind == PciFunction::BarKind::Io)
                type = 1;
            else if (bar.kind == PciFunction::BarKind::Memory32 || bar.kind == PciFunction::BarKind::Memory64)
                type = 2;
            put32(r, 32 + 12 * i, type);
            put64(r, 36 + 12 * i, type == 0 ? 0 : bar.base);
        }
        put32(r, 104, device_handle(address));
        resource_requests_.back().handle = device_handle(address);
        // Only a request claims the regions; function 8 fills the same record without claiming.
        if (function == 3)
            claimed_[address.key()] = true;
        put32(r, 12, 0);
        return true;
    }
    // The handle is logged as the caller gave it and not compared with device_handle, so a test
    // can check it through resource_requests(). Releasing what was never claimed also succeeds.
    case 4:
        resource_requests_.push_back(ResourceRequest{function, address, get32(r, 104)});
        claimed_.erase(address.key());
        put32(r, 12, 0);
        return true;
    // Functions 12 and 13 address single bytes, so the limit is 4096 here and not the 1024 of the
    // dword requests.
    case 12: {
        const uint32_t offset = get32(r, 32);
        if (offset >= 4096) {
            put32(r, 12, 1);
            return true;
        }
        put8(r, 36, f == nullptr ? 0xFF : static_cast<uint8_t>(f->config_read(offset, 1)));
        return true;
    }
    case 13: {
        const uint32_t offset = get32(r, 32);
        if (offset >= 4096) {
            put32(r, 12, 1);
            return true;
        }
        if (f != nullptr)
            f->config_write(offset, 1, get8(r, 36));
        return true;
    }
    default:
        return false;
    }
}

// ---- physical memory ------------------------------------------------------------------------------

void PciBus::map_ecam(uint64_t base, uint8_t first_bus, uint8_t last_bus) {
    // Each bus takes 1 MiB and both ends count: 0..255 is 256 MiB. last_bus must not be below
    // first_bus.
    const uint64_t length = (static_cast<uint64_t>(last_bus - first_bus) + 1) << 20;
    host_.physical().add_device(base, length, std::make_shared<EcamWindow>(*this, first_bus));
    ecam_windows_.push_back(base);
}

// ---- sysfs ---------------------------------------------------------------------------------------------

std::string PciBus::device_dir(PciAddress address) const { return std::string(kDevices) + "/" + address.text(); }

void PciBus::publish(PciFunction& function) {
    const PciAddress address = function.address();
    const std::string dir = device_dir(address);
    host_.add_directory(dir);
    host_.add_node(dir + "/config", std::make_shared<ConfigFile>(*this, address));
    host_.add_node(dir + "/enable", std::make_shared<EnableFile>(*this, address));
}

void PciBus::unpublish(PciAddress address) { host_.remove(device_dir(address)); }

// A name already known keeps its entry and its options. The entries live in a std::map, so the
// returned reference stays good as more drivers are added.
BaseDriver& PciBus::add_base_driver(const std::string& name) {
    BaseDriver& driver = drivers_[name];
    driver.name = name;
    const std::string dir = std::string(kDrivers) + "/" + name;
    host_.add_directory(dir);
    host_.add_node(dir + "/bind", std::make_shared<DriverControlFile>(*this, name, true));
    host_.add_node(dir + "/unbind", std::make_shared<DriverControlFile>(*this, name, false));
    host_.add_file(dir + "/new_id");
    host_.add_link(dir + "/module", "/sys/module/" + name);
    host_.add_directory("/sys/module/" + name + "/drivers/pci:" + name);
    return driver;
}

BaseDriver* PciBus::base_driver(const std::string& name) {
    const auto found = drivers_.find(name);
    return found == drivers_.end() ? nullptr : &found->second;
}

// Neither bind_fails nor an existing binding is checked here; the bind file does that before
// calling. A direct caller should unbind first, because the links of an earlier driver are not
// taken down.
void PciBus::bind(PciAddress address, const std::string& driver) {
    if (base_driver(driver) == nullptr)
        add_base_driver(driver);
    bindings_[address.key()] = driver;
    const std::string dir = device_dir(address);
    host_.add_link(dir + "/driver", std::string(kDrivers) + "/" + driver);
    host_.add_link(std::string(kDrivers) + "/" + driver + "/" + address.text(), dir);
    host_.add_link("/sys/module/" + driver + "/drivers/pci:" + driver + "/" + address.text(), dir);
    publish_interfaces(address, true);
}

void PciBus::unbind(PciAddress address) {
    const auto found = bindings_.find(address.key());
    if (found == bindings_.end())
        return;
    // Copied, because the erase on the next line destroys the stored name that the paths below
    // still need.
    const std::string driver = found->second;
    bindings_.erase(found);
    const std::string dir = device_dir(address);
    host_.remove(dir + "/driver");
    host_.remove(std::string(kDrivers) + "/" + driver + "/" + address.text());
    const BaseDriver* options = base_driver(driver);
    if (options == nullptr || !options->link_lingers)
        host_.remove("/sys/module/" + driver + "/drivers/pci:" + driver + "/" + address.text());
    publish_interfaces(address, false);
}

std::string PciBus::bound_driver(PciAddress address) const {
    const auto found = bindings_.find(address.key());
    return found == bindings_.end() ? std::string() : found->second;
}

// ---- network interfaces ------------------------------------------------------------------------------

NetInterface& PciBus::add_interface(const std::string& name, PciAddress address, const std::string& driver) {
    NetInterface& net = interfaces_[name];
    net.name = name;
    net.address = address;
    net.bus_info = address.text();
    net.driver = driver.empty() ? bound_driver(address) : driver;
    net.flags = IFF_UP | IFF_RUNNING;
    publish_interfaces(address, !bound_driver(address).empty());
    return net;
}

NetInterface* PciBus::interface(const std::string& name) {
    const auto found = interfaces_.find(name);
    return found == interfaces_.end() ? nullptr : &found->second;
}

bool PciBus::interface_present(const NetInterface& net) const {
    return !net.needs_binding || bindings_.count(net.address.key()) != 0;
}

void PciBus::publish_interfaces(PciAddress address, bool bound) {
    const std::string dir = device_dir(address);
    for (auto& [name, net] : interfaces_) {
        if (!(net.address == address))
            continue;
        const bool present = bound || !net.needs_binding;
        // Old entries go first even when the interface stays present, so that a listing option
        // switched off since the last call takes its entry away.
        host_.remove(dir + "/net/" + name);
        host_.remove(std::string(kClassNet) + "/" + name);
        if (!present)
            continue;
        if (net.listed_in_device)
            host_.add_directory(dir + "/net/" + name);
        if (net.listed_in_class)
            host_.add_link(std::string(kClassNet) + "/" + name, dir + "/net/" + name);
    }
}

void PciBus::install_sockets() {
    sockets_installed_ = true;
    // sockets_fail_ is read each time a socket is created, so set_sockets_fail works before or
    // after this call.
    host_.set_socket_factory([this]() -> std::shared_ptr<SimFile> {
        if (sockets_fail_)
            return nullptr;
        return std::make_shared<NetSocket>(*this);
    });
}

int PciBus::socket_ioctl(unsigned long request, void* argument) {
    auto* ifr = static_cast<struct ifreq*>(argument);
    // ifr_name may fill all IFNAMSIZ bytes without a NUL; the extra zero byte ends the string in
    // that case.
    char name[IFNAMSIZ + 1] = {};
    std::memcpy(name, ifr->ifr_name, IFNAMSIZ);
    NetInterface* net = interface(name);
    // An interface that needs a binding disappears from sockets as soon as its device is unbound,
    // whatever the request.
    if (net == nullptr || !interface_present(*net)) {
        errno = ENODEV;
        return -1;
    }
    switch (request) {
    case SIOCGIFFLAGS:
        if (net->flags_query_fails) {
            errno = EIO;
            return -1;
        }
        ifr->ifr_flags = net->flags;
        return 0;
    case SIOCSIFFLAGS:
        // Recorded even when the write is then made to fail, so a test sees the attempt;
        // net->flags changes only on success.
        net->flag_writes.push_back(ifr->ifr_flags);
        if (net->flags_set_fails) {
            errno = EPERM;
            return -1;
        }
        net->flags = ifr->ifr_flags;
        return 0;
    case SIOCETHTOOL: {
        if (net->ethtool_fails) {
            errno = EOPNOTSUPP;
            return -1;
        }
        void* block = ifr->ifr_data;
        uint32_t command = 0;
        // Every ethtool block begins with its 32-bit command, so it can be read before the block's
        // type is known.
        std::memcpy(&command, block, sizeof(command));
        if (command == ETHTOOL_GDRVINFO) {
            auto* info = static_cast<struct ethtool_drvinfo*>(block);
            copy_text(info->driver, sizeof(info->driver), net->driver);
            copy_text(info->bus_info, sizeof(info->bus_info), net->bus_info);
            copy_text(info->version, sizeof(info->version), net->version);
            return 0;
        }
        // All other commands go to the handler set by on_ethtool, whose result and errno pass
        // straight to the caller; with no handler they are unsupported.
        if (ethtool_)
            return ethtool_(*net, command, block);
        errno = EOPNOTSUPP;
        return -1;
    }
    default:
        errno = EINVAL;
        return -1;
    }
}

} // namespace sim
