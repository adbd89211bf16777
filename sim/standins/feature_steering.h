// The feature stand-in's receive steering: receive-address entries and
// promiscuous modes, MAC-address classification into VMDq pools, EtherType
// filters (the filter number in receive-flag bits 20 up), receive-side
// scaling (Toeplitz hash under the verification key, a redirection table of
// 128 or 512 entries, the hash type in flag bits 23-26), flow-director and
// 5-tuple filters (programmed filters steer, others go to the drop or
// default queue), coalescing of a flow's TCP segments under the interrupt
// throttle timer (the merged count in descriptor word 0 bits 17-20), and
// FCoE: the FC CRC appended on transmit, frames steered by the exchange
// id's low bits. Everything is read from the frame bytes with the stand-in's
// own parser and CRC. The family slots it fills: 14 (5-tuple filter set-up)
// and 15 (VMDq set-up).
#pragma once

#include <array>
#include <map>
#include <vector>

#include "feature_adapter.h"

namespace sim::feature {

struct SteeringFaults {
    bool accept_unprogrammed = false;   // a unicast address no entry holds is accepted
    bool wrong_pool_queue = false;      // classified frames land one queue further
    UINT32 wrong_filter_number = 0;     // added to the EtherType filter number reported
    bool ethertype_wrong_queue = false; // EtherType matches land in queue 0
    bool wrong_rss_hash = false;        // the reported hash has its top bit flipped
    bool wrong_rss_queue = false;       // RSS frames land one queue further
    bool wrong_rss_type = false;        // the reported type is off by one
    bool filters_ignored = false;       // flow-director and 5-tuple frames all go to queue 0
    bool unmerged = false;              // coalescing hands the segments up one by one
    bool fcoe_wrong_crc = false;        // the appended FC CRC has its low byte flipped
    bool fcoe_wrong_queue = false;      // FCoE frames land in queue 7
};

struct SteeringSettings {
    UINT32 rar_entries = 16;
    UINT32 pools = 4;
    UINT32 queues_per_pool = 1;
    BOOLEAN contiguous = FALSE;
    UINT32 rss_table = 128;   // 128 or 512 redirection entries
    UINT32 rss_queues = 4;    // queues the redirection table spreads over
    UINT32 tuple_filters = 4; // 5-tuple filters
    UINT32 fd_filters = 4;    // flow-director filters
    UINT32 ethertype_filters = 8;
};

class SteeringFeature : public Feature {
  public:
    explicit SteeringFeature(SteeringSettings settings = {}) : settings(settings) {}

    void fill_operations(HUX_ADAPTER_STRUCTURE& adapter) override;
    void fill_family(BREV_ADAPTER_NODE& node) override;
    void supported_tests(std::vector<UINT32>& tests) const override;
    void reset(FeaturePort& port) override;
    void on_transmit(FeaturePort& port, std::vector<TxFrame>& frames) override;
    void on_receive(FeaturePort& port, RxFrame& frame) override;

    // The stand-in's own Toeplitz hash over the input bytes.
    static UINT32 Hash(const UINT8* input, UINT32 length);
    // The hash and RSS type of a frame (type 0: not an IP frame).
    static UINT32 FrameHash(const std::vector<UINT8>& bytes, UINT32* type);
    // The coalesced frames of the held segments go up (throttle timer).
    void flush(FeaturePort& port);

    SteeringSettings settings;
    SteeringFaults faults;
    HUX_ADAPTER_STRUCTURE* record = nullptr;

    // ---- state --------------------------------------------------------------------------------
    struct Rar {
        bool valid = false;
        std::array<UINT8, 6> address{};
    };
    std::vector<Rar> rar;
    HUX_PROMISCUOUS_MODE promiscuous = HUX_PROMISCUOUS_NONE;
    bool classification = false;
    struct EtherTypeFilter {
        bool enabled = false;
        UINT16 type = 0;
        UINT8 queue = 0;
    };
    std::map<UINT32, EtherTypeFilter> ethertype;
    bool fcoe_filtering = false;
    bool fcoe_legacy = false;
    UINT32 throttle = 0;
    std::vector<std::vector<UINT8>> held; // segments waiting for the throttle timer
    std::vector<UINT32> released_queues;
    std::vector<UINT32> disabled_queues;
    UINT64 merged_frames = 0;
};

} // namespace sim::feature
