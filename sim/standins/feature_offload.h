// The feature stand-in's offloads: IPv4, TCP, UDP and SCTP checksums
// (inner and outer for VXLAN and NVGRE tunnels), VLAN tagging, stripping and
// filtering, MACsec and IPsec receive indications, TCP segmentation, and the
// tunnel filters. Every checksum and CRC is computed here from the frame
// bytes.
//
// Receive flags this feature sets (the word the receive call hands back,
// also descriptor word 3):
//   0x20     a TCP, UDP or SCTP checksum of the frame is wrong
//   0x40     an IPv4 header checksum of the frame is wrong
//   0x100    the IPv4 header checksum was examined
//   0x400    the SCTP CRC was examined
//   0x1000   MACsec processed (offload mode 0x4000)
//   0x10000  IPsec frame of a known association processed (mode 0x8000)
//   high 16  the VLAN tag control word of a stripped tag
// Transmit flags it reads: 0x4 insert a VLAN tag with the control word in
// bits 31:16; 0x10 the frame carries a checksum made wrong on purpose: none
// is inserted.
#pragma once

#include <bitset>

#include "feature_adapter.h"

namespace sim::feature {

struct OffloadFaults {
    bool checksum_left_wrong = false;   // transmit checksums are not inserted
    bool error_flag_missing = false;    // wrong checksums are not flagged (0x20, 0x40)
    bool examined_flag_missing = false; // the IPv4 examined indication (0x100) is missing
    bool vlan_disabled_delivered = false;
    bool macsec_flag_missing = false;
    bool ipsec_flag_missing = false;
    bool ipsec_earlier_byte_changed = false; // a byte before the integrity check value changes
    bool sctp_wrong_crc = false;             // the inserted CRC is off by one, the receive verdict inverted
    bool tunnel_not_steered = false;         // tunnel filters leave frames in queue 0
    bool not_segmented = false;              // TCP segmentation sends the frame whole
};

struct OffloadCounters {
    uint64_t checksums_inserted = 0;
    uint64_t vlan_dropped = 0;
    uint64_t vlan_stripped = 0;
    uint64_t ipsec_recognised = 0;
    uint64_t segments = 0;
    uint64_t tunnels_steered = 0;
};

class OffloadFeature : public Feature {
  public:
    OffloadFeature();
    void fill_operations(HUX_ADAPTER_STRUCTURE& adapter) override;
    void fill_family(BREV_ADAPTER_NODE& node) override;
    void supported_tests(std::vector<UINT32>& tests) const override;
    void reset(FeaturePort& port) override;
    void on_transmit(FeaturePort& port, std::vector<TxFrame>& frames) override;
    void on_receive(FeaturePort& port, RxFrame& frame) override;

    // ---- state -----------------------------------------------------------------------------------
    std::bitset<4096> vlan_enabled; // the VLAN ids the filter lets through
    bool vlan_filtering = false;    // filter and strip
    UINT16 vxlan_port = 4789;
    std::vector<UINT16> udp_tunnels; // by tunnel index; 0 is a free entry
    bool tunnel_filters = false;
    UINT32 ipsec_associations = 128; // the adapter's maximum
    UINT32 default_mss = 1460;

    OffloadFaults faults;
    OffloadCounters counters;
};

// The test identifiers the offload feature's family slots serve.
std::vector<UINT32> OffloadTests();
// Gives every port of the machine the offload feature.
void AddOffloadFeature(FeatureAdapter& adapter);

// The stand-in's own frame arithmetic, shared with its tests.
namespace frame_math {
uint16_t ipv4_checksum(const uint8_t* header, size_t length); // with the field taken as 0
uint32_t crc32c(const uint8_t* bytes, size_t length);
} // namespace frame_math

} // namespace sim::feature
