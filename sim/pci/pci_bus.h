// The simulated PCI bus: functions at locations with their configuration
// space (256 bytes, or the 4 KiB extended space), capability lists, BARs of
// both kinds backed by device windows and port ranges, multi-function
// devices, bridges with secondary buses and hot-plug slots whose power
// controller follows the slot-control writes.
//
// The same machine is seen three ways, all answered from the one model:
//   - the kernel-driver stand-in's PCI requests (0x802, and 0x804 functions
//     3, 4, 8, 12, 13): attach(driver);
//   - a sysfs tree (/sys/bus/pci/devices/<loc>/{config,enable,driver,net},
//     /sys/bus/pci/drivers/<name>/{bind,unbind,<loc>}, /sys/class/net,
//     /sys/module/<name>/drivers/pci:<name>/<loc>), kept up to date as
//     functions are added and drivers bound and unbound;
//   - physical memory: BAR windows and the memory-mapped configuration
//     window (map_ecam); firmware tables are in firmware_tables.h.
// Network interfaces of the base drivers answer the interface-flag and
// ethtool requests on datagram sockets (install_sockets).
//
// A full configuration-read scan of the machine probes about two million
// slots; absent slots are answered from a hash lookup.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "host/sim_driver.h"
#include "host/sim_host.h"

namespace sim {

struct PciAddress {
    uint8_t segment = 0;
    uint8_t bus = 0;
    uint8_t device = 0;
    uint8_t function = 0;

    static PciAddress at(uint8_t bus, uint8_t device, uint8_t function = 0, uint8_t segment = 0) {
        return PciAddress{segment, bus, device, function};
    }
    uint32_t key() const {
        return static_cast<uint32_t>(segment) << 16 | static_cast<uint32_t>(bus) << 8 |
               static_cast<uint32_t>(device & 0x1F) << 3 | (function & 7u);
    }
    // "%04x:%02x:%02x.%x", the sysfs name.
    std::string text() const;
    // The library's location word: bus, device | function << 5, 0, segment.
    uint32_t slot_word() const;
    static PciAddress from_slot_word(uint32_t word);
    bool operator==(const PciAddress& other) const { return key() == other.key(); }
    bool operator<(const PciAddress& other) const { return key() < other.key(); }
};

class PciBus;

// Options of a PCI Express capability.
struct PcieOptions {
    uint8_t port_type = 0;   // 0 endpoint, 4 root port, 5 upstream, 6 downstream
    uint8_t max_payload = 0; // device control bits 7:5
    uint8_t supported_payload = 2;
    // The link: Link Capabilities' maximum speed (1 2.5 GT/s, 2 5 GT/s, 3
    // 8 GT/s, 4 16 GT/s) and width, and what Link Status shows it trained
    // at in the slot (0: at the maximum). A trained speed or width above
    // the maximum is taken down to it: a link never runs faster or wider
    // than both ends can.
    uint8_t link_speed = 1;
    uint8_t link_width = 1;
    uint8_t trained_speed = 0;
    uint8_t trained_width = 0;
};

// A hot-plug slot on a downstream port or root port.
struct SlotOptions {
    uint16_t physical_slot = 1;
    bool power_controller = true;
    bool power_indicator = true;
    bool hot_plug_capable = true;
    bool card_present = true;
};

class PciFunction {
  public:
    enum class BarKind { None, Io, Memory32, Memory64, Memory64High };
    struct Bar {
        BarKind kind = BarKind::None;
        uint64_t base = 0;
        uint64_t size = 0;
    };
    // Hooks see dword-aligned offsets. A read hook gets the stored dword and
    // answers what the bus sees; a write hook gets the merged dword and
    // decides what is stored.
    using ReadHook = std::function<uint32_t(uint32_t offset, uint32_t stored)>;
    using WriteHook = std::function<void(uint32_t offset, uint32_t value, uint32_t& stored)>;

    PciFunction(PciBus& bus, PciAddress address, bool extended);

    const PciAddress& address() const { return address_; }
    bool extended() const { return extended_; }
    uint32_t config_size() const { return extended_ ? 4096u : 256u; }
    // False while a slot above it is powered off. The function stays
    // visible on the bus; a power cycle clears its command register.
    bool powered() const;

    // ---- what the bus sees (hooks, read-only identity, power) ------------------
    uint32_t config_read(uint32_t offset, unsigned width);
    void config_write(uint32_t offset, unsigned width, uint32_t value);
    uint64_t config_reads() const { return reads_; }
    uint64_t config_writes() const { return writes_; }

    // ---- raw configuration bytes (no hooks) ----------------------------------------
    uint8_t peek8(uint32_t offset) const { return config_[offset]; }
    uint16_t peek16(uint32_t offset) const;
    uint32_t peek32(uint32_t offset) const;
    void poke8(uint32_t offset, uint8_t value) { config_[offset] = value; }
    void poke16(uint32_t offset, uint16_t value);
    void poke32(uint32_t offset, uint32_t value);
    void on_read(uint32_t offset, ReadHook hook) { read_hooks_[offset & ~3u] = std::move(hook); }
    void on_write(uint32_t offset, WriteHook hook) { write_hooks_[offset & ~3u] = std::move(hook); }

    // ---- identity ----------------------------------------------------------------------
    PciFunction& identity(uint16_t vendor, uint16_t device, uint16_t subvendor = 0, uint16_t subdevice = 0,
                          uint8_t revision = 0);
    PciFunction& class_code(uint8_t base, uint8_t sub, uint8_t progif = 0);
    PciFunction& interrupt(uint8_t line, uint8_t pin = 1);
    // Sets the header type's multi-function bit.
    PciFunction& multifunction(bool on = true);
    uint16_t vendor() const { return peek16(0); }
    uint16_t device_id() const { return peek16(2); }
    uint16_t command() const { return peek16(4); }

    // ---- BARs -----------------------------------------------------------------------------
    // A BAR placed below sizes as a device's does: a write keeps the type
    // bits and takes only the address bits its size leaves writable (so
    // that all ones read back as the size's complement); an unimplemented
    // BAR and a function without an expansion ROM read 0 whatever is
    // written. A raw BAR value (no window behind it, no size) takes writes
    // as they come, for a test's odd device.
    PciFunction& bar(unsigned index, uint32_t raw);
    PciFunction& memory_bar32(unsigned index, uint32_t base, uint32_t size, std::shared_ptr<MmioDevice> window = {});
    PciFunction& memory_bar64(unsigned index, uint64_t base, uint64_t size, std::shared_ptr<MmioDevice> window = {});
    PciFunction& io_bar(unsigned index, uint16_t base, uint16_t size, std::shared_ptr<PortDevice> ports = {});
    // An expansion ROM BAR of `size` bytes (a power of two, at least 2 KB):
    // a write keeps the address bits above the size and the enable bit.
    // Without one the expansion ROM BAR reads 0 whatever is written.
    PciFunction& expansion_rom(uint32_t size);
    const std::array<Bar, 6>& bars() const { return bars_; }

    // ---- capabilities -----------------------------------------------------------------------
    // Appends a capability (id, next pointer, then body) to the list and
    // sets the status register's capability bit; answers its offset.
    uint8_t add_capability(uint8_t id, const std::vector<uint8_t>& body);
    // The same at a fixed offset (dword-aligned, at or above the next free
    // one), for a device whose software reads its capabilities there;
    // answers the offset, 0 when it does not fit.
    uint8_t add_capability_at(uint8_t offset, uint8_t id, const std::vector<uint8_t>& body);
    uint8_t add_pcie_capability(const PcieOptions& options = {});
    // The same at a fixed offset (as add_capability_at).
    uint8_t add_pcie_capability_at(uint8_t offset, const PcieOptions& options = {});
    uint8_t add_msi(bool address64 = true);
    // MSI-X with its table at table_offset of BAR table_bar and its pending
    // bits right behind the table in the same BAR (pba_offset, when given,
    // places them elsewhere in it).
    static constexpr uint32_t kPbaBehindTable = 0xFFFFFFFFu;
    uint8_t add_msix(uint16_t table_size, uint8_t table_bar, uint32_t table_offset,
                     uint32_t pba_offset = kPbaBehindTable);
    uint8_t add_vpd();
    uint8_t add_pcix();
    // Puts an extended capability (id, version, then body from byte 4) at
    // `offset` (0x100 and up, dword-aligned) and links it into the extended
    // list, whose head at 0x100 is an empty entry when nothing sits there;
    // answers the offset, 0 when it does not fit or the function has no
    // extended space.
    uint16_t add_extended_capability(uint16_t id, uint8_t version, uint16_t offset, const std::vector<uint8_t>& body);
    // The offset of the first capability with the id (0: none).
    uint8_t capability_offset(uint8_t id) const;
    // Points the capability at offset at another (a looping list for tests).
    void set_capability_next(uint8_t offset, uint8_t next) { config_[offset + 1u] = next; }
    // Maximum payload size code of the PCI Express device control register.
    uint8_t max_payload() const;

    // ---- bridges and hot-plug slots ---------------------------------------------------------------
    bool is_bridge() const { return (config_[0x0E] & 0x7F) == 1; }
    uint8_t secondary_bus() const { return config_[0x19]; }
    uint8_t subordinate_bus() const { return config_[0x1A]; }
    // Gives the function's PCI Express capability a slot (a capability is
    // added when there is none).
    PciFunction& hot_plug_slot(const SlotOptions& options = {});
    bool has_slot() const { return slot_offset_ != 0; }
    bool slot_powered() const { return slot_powered_; }
    uint16_t slot_control() const;
    void set_card_present(bool present);
    // The power controller ignores control writes (a slot that will not
    // switch).
    void set_power_control_stuck(bool stuck) { power_stuck_ = stuck; }
    const std::vector<uint16_t>& slot_control_writes() const { return slot_writes_; }

    // ---- OS side ------------------------------------------------------------------------------------
    // What was written to the sysfs "enable" file, in order.
    std::vector<std::string>& enable_writes() { return enable_writes_; }
    bool enabled() const { return enabled_; }
    void set_enabled(bool enabled) { enabled_ = enabled; }

  private:
    friend class PciBus;
    void slot_write(uint32_t value, uint32_t& stored);
    uint32_t bar_written(unsigned index, uint32_t value, uint32_t stored) const;

    PciBus& bus_;
    PciAddress address_;
    bool extended_;
    std::array<uint8_t, 4096> config_{};
    std::array<Bar, 6> bars_{};
    uint32_t rom_size_ = 0;
    std::map<uint32_t, ReadHook> read_hooks_;
    std::map<uint32_t, WriteHook> write_hooks_;
    uint64_t reads_ = 0;
    uint64_t writes_ = 0;
    uint8_t next_capability_ = 0x40;
    uint8_t last_capability_ = 0;
    uint8_t slot_offset_ = 0; // PCI Express capability holding the slot registers
    bool slot_powered_ = true;
    bool card_present_ = true;
    bool power_stuck_ = false;
    std::vector<uint16_t> slot_writes_;
    std::vector<std::string> enable_writes_;
    bool enabled_ = false;
};

// A network interface of a base driver.
struct NetInterface {
    std::string name;
    PciAddress address;
    std::string bus_info;         // the ethtool bus-information text
    std::string driver;           // the ethtool driver text
    std::string version;          // the ethtool version text
    short flags = 0;              // IFF_* (up and running when added)
    bool listed_in_device = true; // under /sys/bus/pci/devices/<loc>/net
    bool listed_in_class = true;  // under /sys/class/net
    bool flags_query_fails = false;
    bool flags_set_fails = false;
    bool ethtool_fails = false;
    // Present only while its device is bound to a PCI driver (false: always
    // present, as for a driver that does not list itself in sysfs).
    bool needs_binding = true;
    std::vector<short> flag_writes;
    // The base driver's view of the device's NVM, by module number (module
    // 0: the whole EEPROM image), served by BaseDriverNvm.
    std::map<uint8_t, std::vector<uint8_t>> nvm;
};

// A system PCI driver under /sys/bus/pci/drivers.
struct BaseDriver {
    std::string name;
    bool unbind_fails = false;
    bool bind_fails = false;
    // The module's link to a device stays after unbind (the unbind wait then
    // runs out).
    bool link_lingers = false;
    std::vector<std::string> bind_writes;
    std::vector<std::string> unbind_writes;
};

class PciBus : public DriverPciBackend {
  public:
    explicit PciBus(SimHost& host);
    ~PciBus() override;
    PciBus(const PciBus&) = delete;
    PciBus& operator=(const PciBus&) = delete;

    SimHost& host() { return host_; }

    // ---- the machine ---------------------------------------------------------------------
    PciFunction& add_function(PciAddress address, bool extended = true);
    // A PCI-to-PCI bridge (header type 1, class 06/04) forwarding buses
    // secondary..subordinate; with pcie it has a PCI Express capability
    // (port type 6, downstream).
    PciFunction& add_bridge(PciAddress address, uint8_t secondary, uint8_t subordinate, bool pcie = true);
    void remove_function(PciAddress address);
    PciFunction* find(PciAddress address);
    PciFunction& at(PciAddress address);
    // Every function in segment, bus, device, function order.
    std::vector<PciFunction*> functions() const;
    size_t function_count() const { return functions_.size(); }
    // Whether a bus number lies below a powered-off slot.
    bool bus_powered(uint8_t segment, uint8_t bus) const;

    // ---- the driver's view -----------------------------------------------------------------
    // Answers the driver's PCI requests and gives it the BARs' port ranges.
    void attach(SimDriver& driver);
    // A function's interrupt line asserted, seen by the attached driver
    // stand-in (nothing without one).
    void assert_interrupt(uint8_t line);
    bool handle(unsigned long request, uint32_t function, uint8_t* record) override;
    struct ResourceRequest {
        uint32_t function; // 3 request, 4 release, 8 fill
        PciAddress address;
        uint32_t handle;
    };
    const std::vector<ResourceRequest>& resource_requests() const { return resource_requests_; }
    // Regions the driver holds for a device (request without release).
    bool regions_claimed(PciAddress address) const { return claimed_.count(address.key()) != 0; }
    // The handle the driver gives out for a device.
    static uint32_t device_handle(PciAddress address) { return 0xD0000000u | address.key(); }
    // The driver's configuration dword read (function 4) or write (5) on its
    // request record.
    void config_dword(uint32_t function, uint8_t* record) override;

    // ---- physical memory -----------------------------------------------------------------------
    // The memory-mapped configuration window of segment 0 at base (1 MiB a
    // bus, buses first_bus..last_bus).
    void map_ecam(uint64_t base, uint8_t first_bus = 0, uint8_t last_bus = 255);

    // ---- sysfs and base drivers --------------------------------------------------------------------
    BaseDriver& add_base_driver(const std::string& name);
    BaseDriver* base_driver(const std::string& name);
    // Binds the device to a driver: the sysfs links appear and the device's
    // interfaces come up in /sys/class/net and the device's net directory.
    void bind(PciAddress address, const std::string& driver);
    void unbind(PciAddress address);
    std::string bound_driver(PciAddress address) const;

    // ---- network interfaces ------------------------------------------------------------------------
    NetInterface& add_interface(const std::string& name, PciAddress address, const std::string& driver = {});
    NetInterface* interface(const std::string& name);
    // Interfaces whose device is bound to a driver.
    bool interface_present(const NetInterface& net) const;
    // Publishes the device's interfaces again after their options changed.
    void update_interfaces(PciAddress address) { publish_interfaces(address, !bound_driver(address).empty()); }
    // Datagram sockets of the host answer from this table.
    void install_sockets();
    // The host's sockets cannot be created.
    void set_sockets_fail(bool fail) { sockets_fail_ = fail; }
    // Other ethtool commands (EEPROM access and the like): the handler gets
    // the interface and the command block and answers like ioctl.
    using EthtoolHandler = std::function<int(NetInterface& net, uint32_t command, void* block)>;
    void on_ethtool(EthtoolHandler handler) { ethtool_ = std::move(handler); }
    int socket_ioctl(unsigned long request, void* argument);

  private:
    friend class PciFunction;
    void publish(PciFunction& function);
    void unpublish(PciAddress address);
    void publish_interfaces(PciAddress address, bool present);
    void power_changed(PciFunction& bridge, bool powered);
    std::string device_dir(PciAddress address) const;

    SimHost& host_;
    SimDriver* driver_ = nullptr;
    std::unordered_map<uint32_t, std::unique_ptr<PciFunction>> functions_;
    std::vector<bool> bus_used_; // segment * 256 + bus
    std::vector<ResourceRequest> resource_requests_;
    std::map<uint32_t, bool> claimed_;
    std::map<std::string, BaseDriver> drivers_;
    std::map<uint32_t, std::string> bindings_;
    std::map<std::string, NetInterface> interfaces_;
    bool sockets_fail_ = false;
    EthtoolHandler ethtool_;
    std::vector<uint64_t> ecam_windows_;
    struct PortRange {
        uint16_t first;
        uint16_t count;
        std::shared_ptr<PortDevice> device;
    };
    std::vector<PortRange> port_ranges_;
    std::vector<PciFunction*> slots_;
    bool sockets_installed_ = false;
};

} // namespace sim
