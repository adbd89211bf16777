// The frame catalogue of frames-sim.
#include "frames_catalogue.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "core/device_i.h"
#include "core/devicegen_i.h"
#include "packet/brevpacket.h"

namespace frames {
namespace {

using hux_test::PacketAdapter;

// Turns header types into the words used in the chain and checksum columns. The four FCoE types
// share one word, and an unlisted type gives "?" so that its header still shows in the chain.
const char* KindName(UINT32 kind) {
    switch (kind) {
    case 3:
        return "eth";
    case 4:
        return "snap";
    case 10:
    case 11:
    case 22:
    case 23:
        return "fcoe";
    case 25:
        return "vlan";
    case 26:
        return "vlan-snap";
    case 27:
        return "ptp";
    case 29:
        return "802.3";
    case 31:
        return "ipv4";
    case 32:
        return "ipv6";
    case 33:
        return "ah";
    case 34:
        return "esp";
    case 36:
        return "tcp";
    case 37:
        return "udp";
    case 38:
        return "sctp";
    case 39:
        return "nfs-write";
    case 40:
        return "nfs-read";
    case 41:
        return "sia";
    case 42:
        return "cts-l2";
    case 43:
        return "cts-l3";
    case 53:
        return "gre";
    case 54:
        return "vxlan";
    default:
        return "?";
    }
}

// The chain and checksum fields of the node's stacked headers.
void Describe(BREV_ADAPTER_NODE* node, CatalogueFrame& frame) {
    const BREV_PACKET_INFO* info = node->PacketInfo;
    const UINT32 count = _BrevGetNumberOfProtocolHeadersAdded(info);
    frame.chain.clear();
    frame.checksums.clear();
    bool udp_pseudo = false;
    // A first pass, because an SCTP header reads "none" when any UDP header in the stack leaves
    // its checksum unfinished, wherever the two stand.
    for (UINT32 i = 0; i < count; ++i) {
        const BREV_PROTOCOL_HEADER& slot = info->ProtocolHeaders[i];
        if (slot.HeaderType == BREV_HEADER_UDP && slot.Options.Basic.ComputeChecksum != 1)
            udp_pseudo = true;
    }
    // Headers are added innermost first, as in the segment block below, so counting down writes
    // the outermost first: TCP, IPv4 and Ethernet give "eth/ipv4/tcp". The decrement inside the
    // test lets the unsigned index stop after 0 and skips an empty stack.
    for (UINT32 i = count; i-- > 0;) {
        const BREV_PROTOCOL_HEADER& slot = info->ProtocolHeaders[i];
        frame.chain += std::string(frame.chain.empty() ? "" : "/") + KindName(slot.HeaderType);
        const char* state = nullptr;
        switch (slot.HeaderType) {
        case BREV_HEADER_IPV4:
            state = slot.Options.Basic.ComputeChecksum == 1 ? "full" : "none";
            break;
        case BREV_HEADER_TCP:
            // The tests run opposite ways: TCP is "full" at mode 0, IPv4 and UDP at flag 1.
            state = slot.Options.Tcp.ChecksumMode == 0 ? "full" : "pseudo";
            break;
        case BREV_HEADER_UDP:
            state = slot.Options.Basic.ComputeChecksum == 1 ? "full" : "pseudo";
            break;
        case BREV_HEADER_SCTP:
            state = udp_pseudo ? "none" : "full";
            break;
        default:
            break;
        }
        if (state != nullptr)
            frame.checksums +=
                std::string(frame.checksums.empty() ? "" : ",") + KindName(slot.HeaderType) + ":" + state;
    }
    if (frame.chain.empty())
        frame.chain = "-";
    if (frame.checksums.empty())
        frame.checksums = "-";
}

// Holds the single frame buffer and parameter block that the frames are built in, one after the
// other, and the offload mode recorded with them. A frame has to go through Add before the next is
// built, because only Add copies the bytes out.
class Builder {
  public:
    explicit Builder(PacketAdapter& adapter) : adapter_(adapter), node_(adapter.node()) {
        parameters_ = BrevAllocateTxrxParametersStructure(1);
    }
    ~Builder() { HUX_FREE(parameters_); }

    // Set this before building: Add stamps each frame with the mode last asked for here, whether
    // or not the adapter took it.
    void SetMode(UINT32 mode) {
        (void)HuxSetOffloadMode(adapter_.handle(), mode);
        mode_ = mode;
    }

    // Every call clears and returns the same block, so flags from an earlier frame do not carry
    // over, and extra flags go in after the call. The format word takes the type in bits 23:16 and
    // the pattern below: type 6 with pattern 8 is 0xFF060008.
    BREV_TXRX_PARAMETERS& Parameters(UINT32 type, UINT32 pattern, UINT32 size) {
        std::memset(parameters_, 0, sizeof(*parameters_));
        parameters_->PacketFormat = 0xFF000000u | type << 16 | pattern;
        parameters_->PacketSize = size;
        return *parameters_;
    }

    // Callers put the build call in the length argument, so the buffer and the node's header stack
    // already hold this frame when the body runs. Length 0 adds no entry. With describe false the
    // stack is not read, for frames that are not made from it. skip drops leading bytes and must
    // not exceed length.
    void Add(std::vector<CatalogueFrame>& out, const char* what, UINT32 type, UINT32 pattern, UINT32 length,
             bool describe = true, UINT32 skip = 0) {
        if (length == 0)
            return;
        CatalogueFrame frame;
        frame.what = what;
        frame.packet_type = type;
        frame.pattern = pattern;
        frame.offload_mode = mode_;
        if (describe)
            Describe(node_, frame);
        else
            frame.chain = frame.checksums = "-";
        frame.tag_removed = skip != 0;
        frame.bytes.assign(buffer_ + skip, buffer_ + length);
        out.push_back(std::move(frame));
    }

    UINT8* buffer() { return buffer_; }
    BREV_ADAPTER_NODE* node() { return node_; }

  private:
    PacketAdapter& adapter_;
    BREV_ADAPTER_NODE* node_;
    BREV_TXRX_PARAMETERS* parameters_;
    UINT32 mode_ = 0;
    UINT8 buffer_[BREV_FRAME_BUFFER_BYTES] = {};
};

// The packet types of the compound-header table.
constexpr UINT32 kCompoundTypes[] = {3,  4,  5,  6,  7,  8,  9,  12, 13, 14, 15, 16, 17, 18, 19, 20, 21, 24, 25,
                                     26, 27, 29, 31, 32, 36, 37, 38, 39, 40, 45, 46, 47, 48, 49, 50, 51, 52};

} // namespace

// Builds the catalogue in a fixed order on one adapter, whose mode, filters and header stack carry
// over from block to block. Without a node or packet info the list is empty.
std::vector<CatalogueFrame> BuildCatalogue(PacketAdapter& adapter) {
    std::vector<CatalogueFrame> out;
    BREV_ADAPTER_NODE* node = adapter.node();
    if (node == nullptr || node->PacketInfo == nullptr)
        return out;
    auto& state = PacketAdapter::State();
    state.cts_l2 = {0x00080000, 0x88E5, 18, 0, 0};     // two 16-bit command tags
    state.cts_l3 = {0xC0DE0001, 0x00100011, 0, 0, 19}; // two 32-bit command tags
    state.sia = {0x00040000, 0, 18, 16, 17};           // one skip word
    // The fixed seed and sequence numbers give every run the same start. Since the frames share
    // them, adding or moving a build can change the bytes of those after it.
    std::srand(1);
    node->PacketInfo->FrameSequence = 1;
    node->PacketInfo->NextTcpSequence = 0;
    Builder b(adapter);
    b.SetMode(0);
    UINT8* frame = b.buffer();

    // The compound-header table at a few sizes and payload patterns.
    struct Size {
        UINT32 size;
        UINT32 pattern;
    };
    constexpr Size kSizes[] = {{128, 0}, {300, 1}, {1514, 8}};
    // Up to 3 x 37 = 111 frames, one per size and type. The FCoE, IPsec and filter types are not
    // in the table and get blocks of their own below.
    for (const Size& s : kSizes)
        for (UINT32 type : kCompoundTypes) {
            BREV_TXRX_PARAMETERS& p = b.Parameters(type, s.pattern, s.size);
            b.Add(out, "compound", type, s.pattern, _BrevBuildPacket(node, &p, nullptr, 0, nullptr, frame));
        }

    // Simple, FCoE and flow-control frames.
    {
        BREV_TXRX_PARAMETERS& p = b.Parameters(2, 0, 60);
        p.CalculatePacketDataCrc = TRUE;
        b.Add(out, "diagnostic", 2, 0, _BrevBuildPacket(node, &p, nullptr, 0, nullptr, frame), false);
    }
    b.Add(out, "diagnostic", 2, 6, _BrevBuildPacket(node, &b.Parameters(2, 6, 1000), nullptr, 0, nullptr, frame),
          false);
    b.Add(out, "raw", 0, 5, _BrevBuildPacket(node, &b.Parameters(0, 5, 64), nullptr, 0, nullptr, frame), false);
    b.Add(out, "802.3", 1, 9, _BrevBuildPacket(node, &b.Parameters(1, 9, 100), nullptr, 0, nullptr, frame), false);
    for (UINT32 type : {10u, 11u, 22u, 23u})
        b.Add(out, "fcoe", type, 0, _BrevBuildPacket(node, &b.Parameters(type, 0, 200), nullptr, 0, nullptr, frame));
    {
        const UINT16 pause[1] = {0xFFFF};
        b.Add(out, "pause", 0, 0, BrevBuildFlowControlFrame(node, nullptr, 0, pause, frame), false);
        const UINT16 classes[9] = {0x00FF, 1, 2, 3, 4, 5, 6, 7, 8};
        b.Add(out, "class-pause", 0, 0, BrevBuildFlowControlFrame(node, nullptr, 1, classes, frame), false);
        b.Add(out, "congestion", 0, 0, BrevBuildFlowControlFrame(node, nullptr, 2, nullptr, frame), false);
    }
    {
        BREV_TXRX_PARAMETERS& p = b.Parameters(8, 0, 100);
        p.AddFabricTag = TRUE;
        // The tag words must be in PacketInfo before the build. Add then leaves the tag's bytes
        // out, so the size in the index is that of the frame without it.
        node->PacketInfo->FabricTag[0] = 0x8950ABCD;
        node->PacketInfo->FabricTag[1] = 0x00000001;
        b.Add(out, "fabric-tag", 8, 0, _BrevBuildPacket(node, &p, nullptr, 0, nullptr, frame), true,
              BREV_FABRIC_TAG_BYTES);
    }

    // One frame per offload shape.
    struct Shape {
        const char* what;
        UINT32 mode;
        UINT32 type;
    };
    constexpr Shape kShapes[] = {
        {"tso", HUX_OFFLOAD_TSO, 6},
        {"tcp-checksum", HUX_OFFLOAD_TX_TCP_CHECKSUM | HUX_OFFLOAD_TX_IPV4_CHECKSUM, 6},
        {"udp-checksum", HUX_OFFLOAD_TX_UDP_CHECKSUM | HUX_OFFLOAD_TX_IPV4_CHECKSUM, 8},
        {"sctp-checksum", HUX_OFFLOAD_TX_SCTP_CHECKSUM | HUX_OFFLOAD_TX_IPV4_CHECKSUM, 15},
        {"cts-l3", HUX_OFFLOAD_CTS_L3, 20},
        {"cts-l3-udp", HUX_OFFLOAD_CTS_L3, 50},
        {"cts-l2", HUX_OFFLOAD_CTS_L2, 19},
        {"sia", HUX_OFFLOAD_SIA, 21},
        {"gre", HUX_OFFLOAD_TX_IPV4_CHECKSUM, 13},
        {"vxlan", HUX_OFFLOAD_TX_UDP_CHECKSUM, 17},
        {"vxlan-sctp", 0, 18},
    };
    for (const Shape& s : kShapes) {
        // The mode comes first because it is part of the shape: "tso" and "tcp-checksum" both
        // build type 6 and differ in nothing else. The last shape returns to mode 0.
        b.SetMode(s.mode);
        BREV_TXRX_PARAMETERS& p = b.Parameters(s.type, 0, 400);
        b.Add(out, s.what, s.type, 0, _BrevBuildPacketForOffload(node, &p, nullptr, 0, nullptr, frame));
    }

    // IPsec AH and ESP frames on the adapter's first association.
    b.SetMode(HUX_OFFLOAD_IPSEC);
    // One pass for AH (protocol 0, type 33) and one for ESP (protocol 1, type 34). The association
    // is handed over, then selected as index 0, and only then is the packet built. Four slots are
    // declared, but NoOfSaToInit passes one.
    for (UINT32 protocol : {0u, 1u}) {
        HUX_IPSEC_SA_INFO associations[4] = {};
        associations[0].SpiValue = 0x1000 + protocol;
        associations[0].ProtocolType = protocol;
        associations[0].IpAddress[3] = 0xC0A80002;
        associations[0].TcpSequenceNo = 0x100;
        HUX_IPSEC_INFO ipsec = {};
        ipsec.SaInfo = associations;
        ipsec.NoOfSaToInit = 1;
        (void)HuxSetIpSecParams(adapter.handle(), &ipsec);
        HUX_IPSEC_SA_INFO current = {};
        (void)_HuxSetCurrentIpSecSa(adapter.handle(), 0, &current);
        const UINT32 type = protocol == 0 ? 33 : 34;
        BREV_TXRX_PARAMETERS& p = b.Parameters(type, 0, 200);
        b.Add(out, protocol == 0 ? "ipsec-ah" : "ipsec-esp", type, 0,
              _BrevBuildIpSecPacket(node, &p, nullptr, 0, nullptr, BREV_HEADER_TCP, frame));
    }

    // Frames that match flow-director and 5-tuple filters.
    {
        b.SetMode(HUX_OFFLOAD_FLOW_DIRECTOR | HUX_OFFLOAD_TUPLE_FILTERS);
        std::vector<HUX_FLOWDIRECTOR_FILTER_INFO> fd(state.flow_director_filters);
        for (UINT32 i = 0; i < fd.size(); ++i) {
            // Each filter gets its own addresses and ports, so a frame shows which one it was made
            // from: filter 2 has source port 0x103, destination port 3 and flow type 2.
            fd[i].FlowId.SourceIp[3] = 0x0A000001 + i;
            fd[i].FlowId.DestIp[3] = 0x0A000101 + i;
            fd[i].FlowId.SourcePort = static_cast<UINT16>(0x101 + i);
            fd[i].FlowId.DestPort = static_cast<UINT16>(1 + i);
            fd[i].FlowId.FlowType = static_cast<UINT8>(i % 3);
        }
        HUX_FLOWDIRECTOR_INFO fd_info = {};
        fd_info.FilterInfo = fd.data();
        fd_info.PacketType.ProtocolMask = 7;
        (void)HuxSetFDParams(adapter.handle(), &fd_info, TRUE);
        std::vector<HUX_5TUPLE_FILTER_INFO> tuple(state.tuple_filters);
        for (UINT32 i = 0; i < tuple.size(); ++i) {
            tuple[i].SourceIpaddress = 0xAC100001 + i;
            tuple[i].DestIpaddress = 0xAC100101 + i;
            tuple[i].SourcePort = static_cast<UINT16>(2000 + i);
            tuple[i].DestPort = static_cast<UINT16>(3000 + i);
            tuple[i].ProtocolType = static_cast<UINT8>(i % 3);
        }
        HUX_5TUPLE_INFO tuple_info = {};
        tuple_info.FilterInfo = tuple.data();
        tuple_info.PacketType.ProtocolMask = 7;
        (void)HuxSetTupleParams(adapter.handle(), &tuple_info, TRUE);
        // Indices 0 to 2 cover each value of i % 3 once; both lists need at least three filters
        // for that.
        for (UINT32 index = 0; index < 3; ++index) {
            BREV_TXRX_PARAMETERS& p = b.Parameters(55, 0, 128);
            (void)_BrevSetFDPacket(node, &p, index);
            b.Add(out, "flow-director", 55, 0, BrevBuildProtocolPacket(node, &p, nullptr, 0, frame));
            // This is the same block as p, cleared again, so the flow-director frame has to be
            // added first.
            BREV_TXRX_PARAMETERS& q = b.Parameters(55, 0, 128);
            (void)_BrevSetTuplePacket(node, &q, index);
            b.Add(out, "5-tuple", 55, 0, BrevBuildProtocolPacket(node, &q, nullptr, 0, frame));
        }
    }

    // The segments of one TCP frame.
    {
        b.SetMode(0);
        (void)BrevClearProtocolInfo(node);
        BREV_PROTOCOL_HEADER* tcp = BrevAddProtocol(node, BREV_HEADER_TCP);
        tcp->Options.Tcp.Mss = 600;
        (void)BrevAddProtocol(node, BREV_HEADER_IPV4);
        (void)BrevAddProtocol(node, BREV_HEADER_ETH_II);
        // 1554 bytes are 54 of headers (14 Ethernet, 20 IPv4, 20 TCP) and 1500 of payload, which
        // an MSS of 600 cuts into 600, 600 and 300.
        BREV_TXRX_PARAMETERS& p = b.Parameters(6, 0, 1554);
        const UINT32 length = BrevBuildProtocolPacket(node, &p, nullptr, 0, frame);
        b.Add(out, "tcp-to-segment", 6, 0, length);
        static UINT8 segments[BREV_SEGMENT_BUFFER_BYTES];
        UINT32 lengths[BREV_MAX_SEGMENTS] = {};
        UINT32 count = 0;
        if (_BrevBuildPacketSegments(node, frame, length, segments, lengths, &count) == 0) {
            for (UINT32 k = 0; k < count; ++k) {
                // Add reads only the builder's buffer, so each segment is copied there, over the
                // whole frame added above. Segments start every 654 bytes (0, 654, 1308), however
                // short the last one is.
                std::memcpy(frame, segments + k * (54 + 600), lengths[k]);
                b.Add(out, "segment", 6, 0, lengths[k]);
            }
        }
    }
    b.SetMode(0);
    return out;
}

std::string IndexLine(size_t number, const CatalogueFrame& frame) {
    char line[512];
    // The widths are minimums, so a long name shifts the columns and is not cut. Past 511
    // characters snprintf truncates the line, and the newline is lost first.
    std::snprintf(line, sizeof line, "%4zu  %-14s type %2u  pattern %2u  size %5zu  offload 0x%08X  %s  [%s]%s\n",
                  number, frame.what.c_str(), frame.packet_type, frame.pattern, frame.bytes.size(), frame.offload_mode,
                  frame.chain.c_str(), frame.checksums.c_str(), frame.tag_removed ? "  (fabric tag removed)" : "");
    return line;
}

} // namespace frames
