// The fixed catalogue of test frames that frames-sim writes: every packet
// type of the compound-header table, the simple, FCoE and flow-control
// frames, one frame per offload shape, filter-matching frames and the
// segments of one TCP frame, at a few sizes and payload patterns.
#pragma once

#include <string>
#include <vector>

#include "standins/packet_adapter.h"

namespace frames {

struct CatalogueFrame {
    std::string what; // the builder road
    UINT32 packet_type = 0;
    UINT32 pattern = 0;
    UINT32 offload_mode = 0;
    std::string chain;        // header kinds, outermost first
    std::string checksums;    // per checksum field: full, pseudo (left to the adapter) or none
    bool tag_removed = false; // written without its 8 fabric-tag bytes
    std::vector<UINT8> bytes;
};

// Builds the catalogue on an opened stand-in node; the generator is seeded
// with a fixed value first so that every run builds the same frames.
std::vector<CatalogueFrame> BuildCatalogue(hux_test::PacketAdapter& adapter);

// One index line: number, packet type, pattern, size, offload mode, chain,
// checksum fields.
std::string IndexLine(size_t number, const CatalogueFrame& frame);

} // namespace frames
