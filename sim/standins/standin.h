// The stand-in adapters' shared base. A stand-in adapter is a simulated
// machine of network functions at the level of the adapter operation table:
// a stand-in hardware module, installed in one of the registry's test
// slots, opens the functions, and the operation slots it installs answer
// from a port object per function. The feature, traffic and frame-builder
// stand-ins build on this piece:
//
//   Machine   the PCI bus (host bridge, one device of N functions), the
//             module and diagnostic-family installation and their removal,
//             opening and closing nodes, and joining ports with cables;
//   Port      a function's common state (link, loopback, units, current
//             queues, offload modes) and the common operation slots
//             (start, stop, reset, units, queues, link, the transmit calls,
//             resource counts), with hooks for what a stand-in does its
//             own way;
//   helpers   the device check, the module entry points, a frame's route
//             out of the port, taking a frame off a receive ring, and the
//             family slots the stand-ins share.
//
// Each stand-in keeps its own port type (configuration, frame records,
// counters, faults) and its own extra slots. The piece sits in the
// simulated platform so that the feature stand-in (part of it) and the
// test-support stand-ins reach it alike. Nothing here needs a test
// framework.
#pragma once

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <deque>
#include <map>
#include <memory>
#include <span>
#include <vector>

#include "core/huxmodules.h"
#include "diag/brevapi.h"
#include "diag/families/brevdiag_family.h"
#include "host/sim_driver.h"
#include "host/sim_host.h"
#include "models/wire/cable.h"
#include "pci/pci_bus.h"

namespace sim::standin {

// The status the stand-ins answer for what is not theirs.
inline constexpr HUX_STATUS kNotOurs = 0xC86A201Fu;

// True when the device at the location (a device or a plain PCI location)
// has the vendor and device identifiers; *function (if given) gets the
// location's function number.
BOOLEAN IsOurs(HUX_DEVICE_LOCATION* location, UINT16 vendor, UINT16 device, UINT32* function);

// ---- module entry points ------------------------------------------------------------------------

// The entry points every stand-in answers the same way.
HUX_STATUS NoBranding(HUX_DEVICE_LOCATION* location, CHAR* text, UINT32* size);
HUX_STATUS NoBrandingFromVendorInfo(HUX_ADAPTER_VENDOR_INFO* info, CHAR* text, UINT32* size);
BOOLEAN AlwaysActive();
HUX_STATUS NoVirtualFunctions(HUX_DEVICE_LOCATION* locations, UINT32* count);
HUX_STATUS NoInformation(HUX_DEVICE_LOCATION location, HUX_DEVICE* device);
BOOLEAN NoHulvane(HUX_DEVICE_LOCATION* location);

// A stand-in module of the given identity in the given registry slot: its
// entry points with the module's own MacType and adapter initialisation.
template <UINT16 Vendor, UINT16 Device, UINT32 Module> struct ModuleIdentity {
    static BOOLEAN Supported(HUX_DEVICE_LOCATION* location) { return IsOurs(location, Vendor, Device, nullptr); }
    static BOOLEAN SupportedFromVendorInfo(HUX_ADAPTER_VENDOR_INFO* info) {
        return info != nullptr && info->Vendor == Vendor && info->Device == Device ? TRUE : FALSE;
    }
    static UINT32 Validity() { return Global_DeviceValidityTable[Module]; }

    // clang-format off
    static constexpr HUX_MODULE_ENTRY_POINTS EntryPoints(
        HUX_STATUS (*mac_type)(HUX_DEVICE_LOCATION*, HUX_MAC_TYPE*),
        HUX_STATUS (*initialize)(HUX_DEVICE_LOCATION, HUX_DEVICE*, HUX_ADAPTER_HANDLE*, UINT32)) {
        return HUX_MODULE_ENTRY_POINTS{
            Supported,          SupportedFromVendorInfo,
            mac_type,           initialize,
            NoBranding,         NoBrandingFromVendorInfo,
            AlwaysActive,       Validity,
            NoVirtualFunctions, NoInformation,
            NoHulvane,
        };
    }
    // clang-format on
};

// ---- a function ---------------------------------------------------------------------------------

// Where a frame the port sends goes.
enum class Route {
    Loopback, // an internal loopback: the port takes it back itself
    Cable,    // sent onto the cable
    Lost,     // no link
};

class Port : public sim::CableEnd {
  public:
    explicit Port(sim::SimHost& host) : host_(host) {}

    // ---- what the function is (read at each call: tests may change it) -------------------
    virtual const std::array<UINT8, 6>& mac() const = 0;
    virtual HUX_MEDIA_TYPE media() const = 0;
    virtual HUX_SPEED_DUPLEX link_capabilities() const = 0;
    virtual UINT32 ring_size() const = 0;
    virtual UINT32 tx_queue_count() const = 0;
    virtual UINT32 rx_queue_count() const = 0;
    virtual HUX_MAC_TYPE mac_type() const = 0;
    virtual UINT32 max_packet_size() const = 0;
    virtual HUX_OFFLOAD_CAPABILITIES offloads() const = 0;
    // Frames waiting on a receive queue.
    virtual size_t rx_pending(UINT32 queue) const = 0;

    // ---- hooks ---------------------------------------------------------------------------
    // The link: by default an internal loopback, or a cable with link.
    virtual bool link() const { return wire_link(); }
    // A frame handed over by one of the transmit calls (descriptor NULL
    // for the calls without one).
    virtual HUX_STATUS send(UINT32 queue, void* data, UINT32 length, const UINT32* flags, const void* descriptor) = 0;
    // The adapter reset slot, before the port counts as started again.
    virtual void on_reset(HUX_ADAPTER_HANDLE) {}
    // The start slot: a status other than 0 fails the start.
    virtual HUX_STATUS on_start() { return 0; }
    // The stop slot, after the port counts as stopped.
    virtual void on_stop() {}
    // A link reset, after the settings are taken.
    virtual void on_link_reset() {}

    // ---- the frame path helpers ----------------------------------------------------------
    bool internal_loopback() const {
        return loopback != HUX_LOOPBACK_MODE_NONE && loopback != HUX_LOOPBACK_MODE_EXTERNAL;
    }
    bool wire_link() const { return internal_loopback() || (cable != nullptr && cable->link_up()); }
    // Sends the frame onto the cable when there is no internal loopback
    // and the link is up; says where it went.
    Route route(std::span<const uint8_t> frame);
    // True when the frame's destination is the port's own address, or a
    // broadcast (with `any_group` every group address).
    bool addressed_to_us(std::span<const uint8_t> frame, bool any_group) const;

    // Each slot call counts as one device access of the simulated host, in
    // the counter the stand-in names.
    void counts_accesses_in(uint64_t& counter) { accesses_ = &counter; }
    void touch() {
        if (accesses_ != nullptr)
            ++*accesses_;
        host_.charge_device_access();
    }
    sim::SimHost& host() { return host_; }
    uint64_t now_ns() const { return host_.now_ns(); }

    // ---- state ---------------------------------------------------------------------------
    HUX_ADAPTER_HANDLE handle = nullptr; // the library's record while the function is open
    sim::Cable* cable = nullptr;
    HUX_LOOPBACK_MODE loopback = HUX_LOOPBACK_MODE_NONE;
    HUX_LINK_SETTINGS link_settings{};
    bool last_link = false;
    bool stopped = true;
    bool tx_unit = false;
    bool rx_unit = false;
    UINT32 current_tx = 0;
    UINT32 current_rx = 0;
    HUX_OFFLOAD_CAPABILITIES offload_mode = 0;

    // ---- observation ---------------------------------------------------------------------
    std::vector<HUX_LINK_SETTINGS> link_resets;
    std::vector<HUX_OFFLOAD_CAPABILITIES> offload_modes; // every mode set
    std::vector<UINT32> set_tx_queues;                   // every current-transmit-queue set
    std::vector<UINT32> set_rx_queues;

  private:
    sim::SimHost& host_;
    uint64_t* accesses_ = nullptr;
};

// A port whose identity comes from a stand-in's configuration record
// (fields mac, media, link_capabilities, ring_size, mac_type,
// max_packet_size, offloads); the stand-in adds its queue counts.
template <typename Config> class ConfiguredPort : public Port {
  public:
    ConfiguredPort(sim::SimHost& host, Config c) : Port(host), config(std::move(c)) {}

    const std::array<UINT8, 6>& mac() const override { return config.mac; }
    HUX_MEDIA_TYPE media() const override { return config.media; }
    HUX_SPEED_DUPLEX link_capabilities() const override { return config.link_capabilities; }
    UINT32 ring_size() const override { return config.ring_size; }
    HUX_MAC_TYPE mac_type() const override { return config.mac_type; }
    UINT32 max_packet_size() const override { return config.max_packet_size; }
    HUX_OFFLOAD_CAPABILITIES offloads() const override { return config.offloads; }

    Config config;
};

// The port behind an open handle (NULL when none).
Port* PortOf(HUX_ADAPTER_HANDLE handle);
// Ties an adapter record to its port: the handle is registered, the
// record takes the port's MAC type, packet size and offloads, starts out
// stopped, and its operation table gets the common slots. The stand-in
// adds its own slots after and marks the record initialised.
void BindHandle(HUX_ADAPTER_STRUCTURE& adapter, Port& port);
// The common operation slots: MAC address, release, reset, start, stop,
// units, statistics, queue counts and current queues, transmit allocation,
// offload mode, media, link state, change, reset, settings and
// capabilities, the four transmit calls, and both resource counts.
void FillOperations(HUX_ADAPTER_STRUCTURE& adapter);

// Takes the oldest frame off a receive ring (the frame record has `bytes`
// and `flags`): its bytes into the caller's buffer, cut to its length;
// without a buffer the frame is taken and dropped. *taken gets the frame.
template <typename Frame>
HUX_STATUS TakeFrame(std::deque<Frame>& ring, void* data, UINT32* length, UINT32* flags, Frame& taken) {
    if (ring.empty())
        return HUX_RESOURCE_UNAVAILABLE;
    taken = std::move(ring.front());
    ring.pop_front();
    if (data != nullptr && length != nullptr) {
        const UINT32 n = std::min<UINT32>(*length, static_cast<UINT32>(taken.bytes.size()));
        std::memcpy(data, taken.bytes.data(), n);
        *length = n;
    }
    if (flags != nullptr)
        *flags = taken.flags;
    return 0;
}

// ---- the machine --------------------------------------------------------------------------------

// Who the machine's functions are on the bus.
struct FunctionIdentity {
    UINT16 vendor;
    UINT16 device;
    UINT16 subsystem;
    UINT8 bus;
    UINT32 bar_base; // function n's memory BAR at bar_base + n * 128 KiB
};

class Machine {
  public:
    Machine(sim::SimHost& host, FunctionIdentity identity);
    virtual ~Machine();
    Machine(const Machine&) = delete;
    Machine& operator=(const Machine&) = delete;

    // Opens a node on function n through the framework (the open node when
    // there is one); NULL when the opening fails.
    BREV_ADAPTER_NODE* Open(UINT32 function, UINT32 flags = 0x80000000u);
    void Close(UINT32 function);
    void CloseAll();
    BREV_ADAPTER_NODE* node(UINT32 function) const { return nodes_.at(function); }
    sim::PciBus& bus() { return *bus_; }
    // Function n's device location on the bus.
    static HUX_DEVICE_LOCATION LocationOn(UINT8 bus, UINT32 function);

    // Joins two functions' ports, or a function's port and a far end.
    void Connect(sim::Cable& cable, UINT32 first, UINT32 second);
    void Connect(sim::Cable& cable, UINT32 function, sim::CableEnd& far_end);

    // The machine installed in a registry slot (NULL when none).
    static Machine* InSlot(UINT32 module);
    // The port of the function at the location when it is one of this
    // machine's (NULL otherwise); *function gets its number.
    Port* PortAt(HUX_DEVICE_LOCATION* location, UINT32* function = nullptr) const;
    // MacType's answer: the port's MAC type, or `fallback` when the
    // location is none of the machine in the slot.
    static HUX_MAC_TYPE MacTypeIn(UINT32 module, HUX_DEVICE_LOCATION* location, HUX_MAC_TYPE fallback);

  protected:
    // Adds function n to the bus; `port` (may be NULL) answers its slots.
    void add_function(UINT32 function, UINT8 revision, bool multifunction, Port* port);
    // Attaches the bus to the driver stand-in and installs the module (and
    // the family, when a family slot is given, saving what it held).
    void install(sim::SimDriver& driver, UINT32 module, const HUX_MODULE_ENTRY_POINTS* entry_points,
                 BREV_DIAG_FAMILY* family_slot = nullptr, BREV_DIAG_FAMILY family = {});
    // Closes every node, puts the family slot back, removes the test
    // modules and forgets the ports' handles. Runs once; the destructor
    // runs it when the stand-in has not.
    void shut_down();

  private:
    Port& member(UINT32 function) const;
    BREV_ADAPTER_NODE* OpenAt(UINT32 function, UINT32 flags, HUX_DEVICE_LOCATION location);

    FunctionIdentity identity_;
    std::unique_ptr<sim::PciBus> bus_;
    std::vector<Port*> ports_;
    std::vector<BREV_ADAPTER_NODE*> nodes_;
    UINT32 module_ = 0;
    bool installed_ = false;
    BREV_DIAG_FAMILY* family_slot_ = nullptr;
    BREV_DIAG_FAMILY saved_family_{};
};

// ---- the family slots the stand-ins share ---------------------------------------------------------

// Autonegotiation of every speed the stand-ins advertise.
HUX_STATUS DefaultLinkSettings(BREV_ADAPTER_NODE* node, HUX_LINK_SETTINGS* settings);
// A loopback test: the link reset into `mode` (on top of *start when
// given, else of empty settings), then the lock-step engine to the node's
// own address.
HUX_STATUS LoopbackThenLockStep(BREV_ADAPTER_NODE* node, BREV_TXRX_PARAMETERS* parameters,
                                const HUX_LINK_SETTINGS* start, HUX_LOOPBACK_MODE mode, UINT16 data_length, UINT8* data,
                                UINT32* stop);
// The supported-tests slot's answer from a list: the first *count
// identifiers copied, *count set to the list's length.
HUX_STATUS AnswerTestList(const UINT32* tests, UINT32 size, UINT32* count, UINT32* list);

} // namespace sim::standin
