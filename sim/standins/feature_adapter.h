// The feature stand-in: a simulated adapter at the level of the adapter
// operation table, for the diagnostic feature tests before the board models
// carry the features. It is installed as a hardware module in the registry's
// test slot 8 and brings its own diagnostic family, which fills the slots
// the feature tests run in and the family slots they call.
//
// Each function (a FeaturePort) has Q transmit and receive queues, receive
// rings of R descriptors, an internal loopback (every loopback mode but
// none and external) or a port on a cable, a scripted link (down or up at
// given times after each link reset, so it can come up late or flap) and a
// FIFO of n dwords. Frames pass through the port's features:
//
//   transmit:  slot call -> TxFrame -> each feature's on_transmit (may
//              rewrite, split or drop the frames) -> loopback or cable
//   receive:   wire bytes -> RxFrame (queue 0, or in an internal loopback
//              with rx_queue_follows_tx the queue of the transmit queue's
//              number; the address filter's verdict) ->
//              each feature's on_receive (may rewrite, flag, steer, drop)
//              -> receive ring of the chosen queue
//
// How a feature plugs in: derive from Feature, keep the feature's state and
// its own faults in the object (one object per port), and register a factory
// with FeatureAdapter::add_feature before the nodes are opened. At each open
// the base fills the operation slots it answers, then every feature's
// fill_operations runs (a feature may take over a slot); at the family's
// fill the base slots go in first, then every feature's fill_family, and the
// family's test list is the base list plus every feature's supported_tests.
// Slot routines reach their port with FeatureAdapter::PortOf(handle) and
// their feature with port->feature<T>(). The frame path computes every
// feature from the frame bytes with the stand-in's own code.
#pragma once

#include <array>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <span>
#include <vector>

#include "core/huxmodules.h"
#include "diag/brevapi.h"
#include "host/sim_driver.h"
#include "host/sim_host.h"
#include "models/wire/cable.h"
#include "standin.h"
#include "pci/pci_bus.h"

namespace sim::feature {

class FeaturePort;
class FeatureAdapter;

constexpr UINT16 kVendor = 0xFADE;
constexpr UINT16 kDevice = 0x7AFE;
constexpr UINT32 kModule = 8;
constexpr UINT8 kBus = 7;

// One step of a scripted link: from `at_ns` after the last link reset (or
// the port's creation) on, the link is `up`. Before the first step the link
// is the opposite of that step.
struct LinkStep {
    uint64_t at_ns;
    bool up;
};

struct FeatureConfig {
    std::array<UINT8, 6> mac = {0x02, 0xFE, 0x00, 0x00, 0x00, 0x01};
    UINT32 queues = 4;       // Q: transmit queues and receive queues
    UINT32 ring_size = 256;  // R: descriptors per transmit ring and per receive ring
    UINT32 fifo_dwords = 64; // n: dwords of packet-buffer FIFO
    HUX_SPEED_DUPLEX link_capabilities = 0x2F;
    HUX_MEDIA_TYPE media = HUX_MEDIA_TYPE_COPPER;
    HUX_MAC_TYPE mac_type = 0x80001;
    UINT8 revision = 1;
    UINT32 max_packet_size = 16384;
    HUX_OFFLOAD_CAPABILITIES offloads = 0xFFFFFFFFu; // every offload mode is accepted
    bool promiscuous = false;                        // else only its own address, broadcasts and multicasts
    std::vector<LinkStep> link_script;               // empty: the link follows loopback and cable alone
    HUX_LOOPBACK_MODE preferred_loopback = HUX_LOOPBACK_MODE_MAC;
    // In an internal loopback a frame comes back on the receive queue of its
    // transmit queue's number (else on queue 0, unless a feature steers it).
    bool rx_queue_follows_tx = false;
};

// A frame on its way out: what the library handed over.
struct TxFrame {
    std::vector<UINT8> bytes;
    UINT32 queue = 0;
    UINT32 flags = 0; // the transmit flags word (0 when none was given)
    bool has_descriptor = false;
    std::array<UINT8, 16> descriptor{};
};

// A frame on its way in. Features set the flags word the receive call hands
// back and the descriptor words; the base writes the length into the low
// half of word 2 and the flags into word 3 unless a feature set
// `keep_descriptor`.
struct RxFrame {
    std::vector<UINT8> bytes;
    UINT32 queue = 0;
    UINT32 flags = 0;
    std::array<UINT32, 4> words{};
    bool accept = true; // the address filter's verdict; a feature may overrule it
    bool keep_descriptor = false;
    const TxFrame* origin = nullptr; // the frame as sent, in an internal loopback
};

class Feature {
  public:
    virtual ~Feature() = default;
    // The operation slots it answers (after the base's).
    virtual void fill_operations(HUX_ADAPTER_STRUCTURE&) {}
    // The diagnostic slots it fills (after the base's) and the test
    // identifiers it adds to the family's list.
    virtual void fill_family(BREV_ADAPTER_NODE&) {}
    virtual void supported_tests(std::vector<UINT32>&) const {}
    // The adapter was reset: back to the defaults.
    virtual void reset(FeaturePort&) {}
    virtual void on_transmit(FeaturePort&, std::vector<TxFrame>&) {}
    virtual void on_receive(FeaturePort&, RxFrame&) {}
};
using FeatureFactory = std::function<std::unique_ptr<Feature>()>;

// The base's faults on demand.
struct PortFaults {
    std::map<uint64_t, HUX_STATUS> transmit_failures; // by index of the frame sent
    bool start_fails = false;
    std::map<UINT32, UINT32> fifo_stuck_bits; // by dword: bits that always read 1
};

struct PortCounters {
    uint64_t transmitted = 0; // frames that left the transmit path (after the features)
    uint64_t transmit_calls = 0;
    uint64_t received = 0; // frames taken into a receive ring
    uint64_t dropped_filter = 0;
    uint64_t dropped_feature = 0;
    uint64_t dropped_full = 0;
    uint64_t lost = 0; // sent without link
    uint64_t resets = 0;
    uint64_t accesses = 0;
};

// The configuration record `config` is the base's.
class FeaturePort : public sim::standin::ConfiguredPort<FeatureConfig> {
  public:
    FeaturePort(FeatureAdapter& adapter, sim::SimHost& host, UINT32 function, FeatureConfig config);

    void cable_receive(std::span<const uint8_t> frame) override;

    UINT32 tx_queue_count() const override { return config.queues; }
    UINT32 rx_queue_count() const override { return config.queues; }
    size_t rx_pending(UINT32 queue) const override { return rx.at(queue).size(); }

    // The frame path.
    HUX_STATUS send(UINT32 queue, void* data, UINT32 length, const UINT32* flags, const void* descriptor) override;
    HUX_STATUS transmit(TxFrame frame);
    void deliver(std::vector<UINT8> bytes, const TxFrame* origin);
    // The scripted link on top of loopback and cable.
    bool link() const override;
    void restart_link_script();
    void reset();

    // The base slots' hooks: a reset clears the rings and the features and
    // leaves the adapter started; a start may fail on demand; a stop turns
    // both units off; a link reset restarts the link script.
    void on_reset(HUX_ADAPTER_HANDLE handle) override;
    HUX_STATUS on_start() override;
    void on_stop() override;
    void on_link_reset() override { restart_link_script(); }

    template <typename T> T* feature() const {
        for (const auto& f : features)
            if (auto* found = dynamic_cast<T*>(f.get()))
                return found;
        return nullptr;
    }

    FeatureAdapter& adapter() { return adapter_; }

    const UINT32 function;
    std::vector<std::unique_ptr<Feature>> features;

    // ---- state (the link, units and queues are the base's) --------------------------------
    uint64_t link_epoch_ns = 0;
    HUX_DESCRIPTOR_TYPE tx_descriptor_type = HUX_DESC_LEGACY;
    HUX_DESCRIPTOR_TYPE rx_descriptor_type = HUX_DESC_LEGACY;
    std::vector<std::deque<RxFrame>> rx; // per receive queue
    std::vector<UINT32> fifo;

    PortFaults faults;
    PortCounters counters;
    // The first frames as they left (after the features), up to `kept`.
    std::vector<TxFrame> sent;
    size_t kept = 64;

  private:
    FeatureAdapter& adapter_;
};

class FeatureAdapter : public sim::standin::Machine {
  public:
    // Builds the functions (device 0 of bus 7, function n for entry n),
    // attaches them to the driver stand-in and installs the module and the
    // family; the library must be started afterwards.
    FeatureAdapter(sim::SimHost& host, sim::SimDriver& driver, std::vector<FeatureConfig> functions);
    ~FeatureAdapter();

    // Gives every port an instance of the feature.
    void add_feature(const FeatureFactory& factory);

    FeaturePort& port(UINT32 function) { return *ports_.at(function); }
    UINT32 functions() const { return static_cast<UINT32>(ports_.size()); }
    static HUX_DEVICE_LOCATION Location(UINT32 function) { return LocationOn(kBus, function); }

    static FeaturePort* PortOf(HUX_ADAPTER_HANDLE handle);
    static FeaturePort* PortOf(BREV_ADAPTER_NODE* node);

    // The family's own test list before the features add theirs.
    std::vector<UINT32> base_tests = {2, 5};

  private:
    std::vector<std::unique_ptr<FeaturePort>> ports_;
};

// The stand-in's own operation slots (on top of the stand-ins' common
// ones) and the family (feature_slots.cpp, feature_family.cpp).
void FillBaseOperations(HUX_ADAPTER_STRUCTURE& adapter);
HUX_STATUS InitializeAdapter(HUX_DEVICE_LOCATION location, HUX_DEVICE* device, HUX_ADAPTER_HANDLE* handle,
                             UINT32 flags);
BOOLEAN IsOurs(HUX_DEVICE_LOCATION* location, UINT32* function);
extern const HUX_MODULE_ENTRY_POINTS kEntryPoints;
BOOLEAN FamilySupports(HUX_DEVICE_LOCATION* location);
HUX_STATUS FamilyFill(BREV_ADAPTER_NODE* node);
// The family's loopback slot: the port's loopback mode set, then the
// lock-step engine.
HUX_STATUS FamilyMacLoopback(BREV_ADAPTER_NODE* Node, BREV_TXRX_PARAMETERS* Parameters, HUX_LINK_SETTINGS* LinkSettings,
                             UINT16 DataLength, UINT8* Data, UINT32* Stop);

// The machine in use (one at a time).
FeatureAdapter* CurrentAdapter();

} // namespace sim::feature
