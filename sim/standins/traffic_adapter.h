// A stand-in adapter with a frame path, for the traffic engines: a
// simulated machine with network functions that a stand-in hardware module
// (in the registry's empty slot 9) opens, and a stand-in diagnostic family
// that fills the engines' slots. Each function has transmit and receive
// queues, a receive ring of limited size, a transmit ring that frames can
// be preloaded into, MAC loopback (frames sent come back on the receive
// queue of the same number) and a port that a cable joins to another
// function or to a far-end stand-in. Every slot it answers counts as one
// device access of the simulated host. Nothing here needs a test framework.
#pragma once

#include <array>
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <vector>

#include "diag/brevapi.h"
#include "diag/families/brevdiag_family.h"
#include "host/sim_driver.h"
#include "host/sim_host.h"
#include "standin.h"
#include "models/wire/cable.h"
#include "pci/pci_bus.h"

namespace hux_test {

struct TrafficFunctionConfig {
    std::array<UINT8, 6> mac = {0x02, 0x7A, 0x00, 0x00, 0x00, 0x01};
    UINT32 tx_queues = 1;
    UINT32 rx_queues = 1;
    UINT32 ring_size = 256; // transmit descriptors, and receive ring capacity
    HUX_SPEED_DUPLEX link_capabilities = 0x2F;
    HUX_MEDIA_TYPE media = HUX_MEDIA_TYPE_COPPER;
    HUX_MAC_TYPE mac_type = 0x90001;
    UINT8 revision = 1;
    UINT32 max_packet_size = 9018;
    HUX_OFFLOAD_CAPABILITIES offloads = 0;
    bool promiscuous = false; // else only its own address and broadcasts are taken
};

// One function: its queues, its port on the cable and what it saw (the
// link, units, current queues and their records and the configuration
// record `config` are the base's).
class TrafficPort : public sim::standin::ConfiguredPort<TrafficFunctionConfig> {
  public:
    struct RxFrame {
        std::vector<UINT8> bytes;
        UINT32 flags;
    };

    TrafficPort(sim::SimHost& host, TrafficFunctionConfig config);

    void cable_receive(std::span<const uint8_t> frame) override;

    UINT32 tx_queue_count() const override { return config.tx_queues; }
    UINT32 rx_queue_count() const override { return config.rx_queues; }
    size_t rx_pending(UINT32 queue) const override { return rx.at(queue).size(); }
    // A reset counts and leaves the port started.
    void on_reset(HUX_ADAPTER_HANDLE) override { ++resets; }

    // ---- the frame path ------------------------------------------------------------
    // A frame the function sends: back into its own receive queue in an
    // internal loopback, else onto the cable (lost without link).
    HUX_STATUS send(UINT32 queue, void* data, UINT32 length, const UINT32* flags, const void* descriptor) override;
    HUX_STATUS transmit(UINT32 queue, const UINT8* frame, UINT32 length);
    void deliver(UINT32 queue, std::span<const uint8_t> frame);

    std::vector<std::deque<RxFrame>> rx;
    std::vector<std::vector<UINT8>> loaded; // per transmit queue, the preloaded frame
    std::vector<UINT32> loaded_count;

    // ---- faults ----------------------------------------------------------------------
    std::map<uint64_t, HUX_STATUS> transmit_failures;         // by index of the frame sent
    std::map<uint64_t, HUX_STATUS> transmit_packets_failures; // by index of the HuxTransmitPackets call
    std::map<uint64_t, UINT32> receive_flags;                 // by index of the frame received
    bool never_sends = false; // every send finds the ring full for good: nothing goes out

    // ---- observation --------------------------------------------------------------------
    uint64_t transmitted = 0;
    uint64_t transmit_calls = 0;
    uint64_t transmit_packets_calls = 0;
    uint64_t received = 0; // frames taken into a receive queue
    uint64_t dropped_filter = 0;
    uint64_t dropped_full = 0;
    uint64_t lost = 0;
    uint64_t resets = 0;
    uint64_t type_filter_calls = 0;
    uint64_t accesses = 0;
    std::vector<std::vector<UINT8>> sent; // the first frames sent, up to sent_kept
    size_t sent_kept = 64;
    std::vector<UINT32> tx_queues_used;          // queue of each frame sent (first sent_kept)
    std::vector<UINT32> sent_flags;              // the transmit flags of each send call (first sent_kept)
    std::vector<UINT32> receive_lengths;         // the buffer lengths of receives with a descriptor
    std::vector<std::vector<UINT8>> descriptors; // transmit descriptors handed over alone
};

class TrafficAdapter : public sim::standin::Machine {
  public:
    // Builds the functions (device 0 of bus 6, function n for entry n) on
    // the host and attaches them to the driver stand-in; the library must be
    // started afterwards.
    TrafficAdapter(sim::SimHost& host, sim::SimDriver& driver, std::vector<TrafficFunctionConfig> functions);
    ~TrafficAdapter();

    // Opening a node on function n through the framework, closing, and
    // joining ports with cables are the base's (Open, CloseAll, Connect).
    TrafficPort& port(UINT32 function) { return *ports_.at(function); }
    static HUX_DEVICE_LOCATION Location(UINT32 function);
    static TrafficPort* PortOf(HUX_ADAPTER_HANDLE handle);

  private:
    std::vector<std::unique_ptr<TrafficPort>> ports_;
};

// The stand-in family's own loopback slot: MAC loopback, then the lock-step
// engine.
HUX_STATUS TrafficMacLoopback(BREV_ADAPTER_NODE* Node, BREV_TXRX_PARAMETERS* Parameters,
                              HUX_LINK_SETTINGS* LinkSettings, UINT16 DataLength, UINT8* Data, UINT32* Stop);

} // namespace hux_test
