// The stand-in adapter of the frame-builder tests and of frames-sim: a
// simulated machine with one network function that a stand-in hardware
// module (in the registry's empty slot 8) opens. Its operation slots answer
// what the frame builder asks of an adapter (offload mode, filter counts,
// CTS and SIA tag settings, the packet context, the transmit ring size,
// loading frames) and record what they were given. Nothing here needs a
// test framework.
#pragma once

#include <memory>
#include <utility>
#include <vector>

#include "diag/brevapi.h"
#include "host/sim_driver.h"
#include "host/sim_host.h"
#include "standin.h"
#include "pci/pci_bus.h"

namespace hux_test {

// Tag settings as HuxGetCtsSiaHeaderInfo answers them.
struct TagSettings {
    UINT32 word1 = 0;
    UINT32 word2 = 0;
    UINT32 shift1 = 0;
    UINT32 shift2 = 0;
    UINT32 shift3 = 0;
};

// What the stand-in answers (set before or after opening) and what it saw.
struct PacketAdapterState {
    HUX_OFFLOAD_CAPABILITIES supported_offloads = 0x7FFFFFFFu;
    UINT32 tuple_filters = 8;
    UINT32 flow_director_filters = 16;
    UINT32 security_associations = 4;
    UINT32 tx_descriptors = 8;
    UINT32 max_packet_size = 16384;
    HUX_MAC_TYPE mac_type = 0x80001;
    TagSettings cts_l2;
    TagSettings cts_l3;
    TagSettings sia;
    std::vector<BOOLEAN> double_vlan;
    std::vector<std::pair<UINT32, UINT32>> sia_updates;
    std::vector<HUX_PACKET_CONTEXT_INFO> contexts;
    std::vector<std::vector<UINT8>> loaded_frames;
    std::vector<UINT32> load_contexts;
    std::vector<HUX_OFFLOAD_CAPABILITIES> offload_modes;
};

// The stand-in's permanent address.
inline constexpr UINT8 kPacketAdapterMac[6] = {0x02, 0x1B, 0x21, 0x17, 0x00, 0x01};

class PacketAdapter : public sim::standin::Machine {
  public:
    // Builds the machine on the host and attaches it to the driver
    // stand-in; the library must be started afterwards.
    PacketAdapter(sim::SimHost& host, sim::SimDriver& driver);
    ~PacketAdapter();

    // Opens a node on the function through the framework (init flag bit 31:
    // the node gets its frame-builder block). NULL when the opening fails.
    BREV_ADAPTER_NODE* Open(UINT32 flags = 0x80000000u);
    // Releases the node (if open) and frees it.
    void Close();
    BREV_ADAPTER_NODE* node() const { return Machine::node(0); }
    HUX_ADAPTER_HANDLE handle() const { return node() != nullptr ? node()->AdapterHandle : nullptr; }

    static PacketAdapterState& State();
};

} // namespace hux_test
