// Frames for the offload tests: checksum fields left to the adapter, TCP
// prepared for segmentation, CTS and SIA tags and tunnels by the adapter's
// offload mode; TCP/IP frames from an RSS table; IPsec frames matching the
// adapter's current security association; header stacks that hit (or miss)
// the adapter's flow-director and 5-tuple filters; and the segments that
// segmentation offload must produce from a frame.
#include <cstdlib>
#include <cstring>

#include "brevpacket_internal.h"
#include "core/device_i.h"
#include "core/device_i_calls.h"
#include "core/devicegen_i.h"

using namespace brev_packet;

namespace {

// Either bit is enough to match. TSO or RSC alone therefore also selects the TCP and IPv4
// preparation that the two masks below test for, even when the matching checksum bit is off.
constexpr UINT32 kTsoOrRsc = HUX_OFFLOAD_TSO | HUX_OFFLOAD_RSC;
constexpr UINT32 kTcpOffloads = kTsoOrRsc | HUX_OFFLOAD_TX_TCP_CHECKSUM;
constexpr UINT32 kIpOffloads = kTsoOrRsc | HUX_OFFLOAD_TX_IPV4_CHECKSUM;

// Resolves the node's handle to the adapter record that holds the filter and IPsec tables. The
// handle is validated before it is converted, and callers test for nullptr before they touch a
// table.
HUX_ADAPTER_STRUCTURE* Record(BREV_ADAPTER_NODE* node) {
    HUX_ADAPTER_HANDLE handle = Adapter(node);
    return _HuxIsHandleValid(handle) ? _HuxHandleToStructurePtr(handle) : nullptr;
}

// Clears the first four option bytes before writing the value, so nothing the default builder put
// there survives. A value of 1 asks for a software checksum and 0 leaves the field to the adapter.
// A null slot is ignored, so the result of BrevAddProtocol can be passed straight in.
void SetComputeChecksum(BREV_PROTOCOL_HEADER* slot, UINT8 value) {
    if (slot != nullptr)
        std::memset(slot->Options.Bytes, 0, 4), slot->Options.Bytes[0] = value;
}

// Don't-fragment and the offload test addresses 192.68.0.1 to 192.68.0.2.
void SetOffloadAddresses(BREV_PROTOCOL_HEADER* ip, UINT8 compute) {
    if (ip == nullptr)
        return;
    // Slot headers are kept in host order until the frame is assembled, so 0xC0440001 is stored
    // here as the bytes 01 00 44 C0. Writing network order into a slot would leave the address
    // reversed in the frame.
    Put16(ip->Header + 6, 0x4000);
    Put32(ip->Header + 12, 0xC0440001);
    Put32(ip->Header + 16, 0xC0440002);
    SetComputeChecksum(ip, compute);
}

// Serves TCP, UDP and SCTP alike, because all three headers begin with the source port followed by
// the destination port.
void SetPorts(BREV_PROTOCOL_HEADER* slot, UINT16 source, UINT16 destination) {
    if (slot == nullptr)
        return;
    Put16(slot->Header, source);
    Put16(slot->Header + 2, destination);
}

// Stacks a link header addressed to the adapter itself. The type check keeps the address from
// being written over a slot of some other kind. SIA and CTS L2 headers take the address at offset
// 6 as well, which is where _BrevBuildCustomTcpIpPacket also puts the destination of a tag header.
BREV_PROTOCOL_HEADER* AddOwn(BREV_ADAPTER_NODE* node, UINT32 kind) {
    BREV_PROTOCOL_HEADER* slot = BrevAddProtocol(node, kind);
    if (slot != nullptr && slot->HeaderType == kind) {
        std::memcpy(slot->Header, node->PermanentNetAddress, 6);
        if (kind == BREV_HEADER_SIA || kind == BREV_HEADER_CTS_L2)
            std::memcpy(slot->Header + 6, node->PermanentNetAddress, 6);
    }
    return slot;
}

// The outer part of a GRE or VXLAN test frame: the inner VLAN link header,
// the tunnel header, the outer IPv4 (offload addresses with a software
// checksum when the mode has one of `outer_bits`) and the outer VLAN header.
void AddTunnel(BREV_ADAPTER_NODE* node, UINT32 mode, bool gre, UINT32 outer_bits) {
    (void)AddOwn(node, BREV_HEADER_VLAN_ETH_II);
    // Headers are stacked from the innermost outwards, so the tunnel header comes before whatever
    // carries it. GRE sits directly on the outer IPv4 header, while VXLAN needs a UDP header in
    // between.
    if (gre) {
        (void)BrevAddProtocol(node, BREV_HEADER_GRE);
    } else {
        (void)BrevAddProtocol(node, BREV_HEADER_VXLAN);
        BREV_PROTOCOL_HEADER* udp = BrevAddProtocol(node, BREV_HEADER_UDP);
        if ((mode & HUX_OFFLOAD_TX_UDP_CHECKSUM) != 0)
            SetComputeChecksum(udp, 1);
    }
    // The caller picks the bits that matter: the TCP and SCTP cases pass kIpOffloads, the UDP case
    // just the IPv4 checksum bit. Without a match the outer header keeps the builder's defaults.
    BREV_PROTOCOL_HEADER* outer = BrevAddProtocol(node, BREV_HEADER_IPV4);
    if ((mode & outer_bits) != 0)
        SetOffloadAddresses(outer, 1);
    (void)AddOwn(node, BREV_HEADER_VLAN_ETH_II);
}

// Recomputes the IPv4 header checksum of a network-order header.
void RefreshIpV4Checksum(UINT8* ip) {
    // The old checksum is part of the summed range, so it has to be zero before the loop runs.
    ip[10] = 0;
    ip[11] = 0;
    // The low nibble of the first byte counts 32-bit words: 0x45 gives 5 x 4 = 20 bytes, so IPv4
    // options are covered too.
    const UINT32 length = (ip[0] & 0xF) * 4u;
    UINT32 sum = 0;
    for (UINT32 i = 0; i + 1 < length; i += 2)
        sum += GetBe16(ip + i);
    // One fold may carry again, hence the loop: 0x2FFFE becomes 0x10000, then 1.
    while (sum >> 16 != 0)
        sum = (sum & 0xFFFF) + (sum >> 16);
    PutBe16(ip + 10, ~sum & 0xFFFF);
}

// Appends the ESP / CTS L3 trailer: padding bytes to a multiple of 4 (of
// the length less `skip`), the padding count, the next header and 16 zero
// bytes. Answers the bytes appended.
UINT32 AppendTrailer(UINT8* frame, UINT32 length, UINT32 skip, bool counting, UINT8 pad_value, UINT8 next) {
    // Length must not be below skip, since the subtraction is unsigned. For example, length 70 and
    // skip 8 leave 62, which is 2 over a multiple of 4, so 2 padding bytes are added and the
    // answer is 20. An aligned length gets no padding and answers 18; the largest answer is 21.
    const UINT32 over = (length - skip) % 4;
    const UINT32 padding = over != 0 ? 4 - over : 0;
    UINT8* out = frame + length;
    for (UINT32 i = 0; i < padding; ++i)
        out[i] = counting ? static_cast<UINT8>(i) : pad_value;
    out[padding] = static_cast<UINT8>(padding);
    out[padding + 1] = next;
    std::memset(out + padding + 2, 0, 16);
    return padding + 18;
}

// The adapter's context after a trailer: the IP header length and the
// trailer length grow.
void ContextAfterTrailer(BREV_ADAPTER_NODE* node, UINT32 ip_growth, UINT32 trailer) {
    // Reads the whole context, changes two fields and writes it back, so the other fields keep
    // their values. If the read fails nothing is written. The IP header length is added to while
    // the trailer length is replaced, so calling this twice for one frame would count the growth
    // twice.
    HUX_PACKET_CONTEXT_INFO context = {};
    if (_HuxGetPacketContextInfo(Adapter(node), &context) != HUX_SUCCESS)
        return;
    context.IpHeaderLength = static_cast<UINT16>(context.IpHeaderLength + ip_growth);
    context.EspTrailerLength = static_cast<UINT8>(trailer);
    (void)HuxUpdatePacketContextInfo(Adapter(node), &context);
}

// The assembly computes the CRC of every SCTP frame; one the offload mode
// leaves to the adapter goes out with the field 0, in the frame and in the
// slot. The innermost slot is the SCTP header, after all the others.
void LeaveSctpCrcToAdapter(BREV_ADAPTER_NODE* node, UINT8* frame, UINT32 length) {
    BREV_PACKET_INFO* info = Block(node);
    const UINT32 count = _BrevGetNumberOfProtocolHeadersAdded(info);
    if (count == 0 || info->ProtocolHeaders[0].HeaderType != BREV_HEADER_SCTP)
        return;
    // The headers outside slot 0 add up to the position of the SCTP header. With just a 14-byte
    // link header and a 20-byte IPv4 header that would be 34.
    UINT32 offset = 0;
    for (UINT32 k = 1; k < count; ++k)
        offset += info->ProtocolHeaders[k].HeaderLength;
    // The SCTP common header is 12 bytes with its checksum in the last four, so a shorter frame
    // has no field to clear.
    if (offset + 12 > length)
        return;
    std::memset(frame + offset + 8, 0, 4);
    // The slot is cleared along with the frame so that the two still agree if the slot is read or
    // assembled later.
    std::memset(info->ProtocolHeaders[0].Header + 8, 0, 4);
}

} // namespace

// Chooses a header stack from the packet format, fills the slots from the transport header
// outwards, and lets BrevBuildProtocolPacket turn them into a frame. Fixes that need the finished
// bytes, such as the cleared SCTP field and the CTS L3 trailer, follow the assembly. Answers the
// frame length, or 0 when the node has no packet block or a pointer is missing.
UINT16 _BrevBuildPacketForOffload(BREV_ADAPTER_NODE* Node, BREV_TXRX_PARAMETERS* Parameters, const UINT8* Destination,
                                  UINT16 DataLength, const UINT8* Data, UINT8* Frame) {
    if (Block(Node) == nullptr || Parameters == nullptr || Frame == nullptr)
        return 0;
    (void)BrevClearProtocolInfo(Node);
    const UINT32 m = OffloadMode(Node);
    // Bits 16 to 23 of the format select the stack: 0x00140000 gives 20, which is TCP behind a CTS
    // L3 header.
    const UINT32 p = (Parameters->PacketFormat >> 16) & 0xFF;
    const UINT32 saved_format = Parameters->PacketFormat;
    switch (p) {
    case 6:
    case 7:
    case 13:
    case 16:
    case 19:
    case 20:
    case 21: {
        BREV_PROTOCOL_HEADER* tcp = BrevAddProtocol(Node, BREV_HEADER_TCP);
        if ((m & kTcpOffloads) != 0) {
            UINT8* h = tcp->Header;
            // In the host-order word at offset 12 the flags are in the low byte, so 0x10 sets ACK
            // and leaves the data offset alone.
            Put16(h + 12, Get16(h + 12) | 0x10);
            SetPorts(tcp, 1025, 23);
            Put32(h + 4, 1);
            Put32(h + 8, 1);
            Put16(h + 14, 0x8000);
            tcp->Options.Tcp.TrackSequence = 1;
            // Segmentation and coalescing take precedence: with both the TSO and the TCP checksum
            // bit set, the mode is 2.
            tcp->Options.Tcp.ChecksumMode = (m & kTsoOrRsc) != 0 ? 2 : 1;
        }
        // Added between TCP and IPv4, because the order of the calls is the order of the headers
        // from the inside out.
        if (p == 20)
            (void)BrevAddProtocol(Node, BREV_HEADER_CTS_L3);
        BREV_PROTOCOL_HEADER* ip = BrevAddProtocol(Node, BREV_HEADER_IPV4);
        if ((m & kIpOffloads) != 0)
            SetOffloadAddresses(ip, 0);
        if (p == 6 || p == 20)
            (void)AddOwn(Node, BREV_HEADER_ETH_II);
        else if (p == 7)
            (void)BrevAddProtocol(Node, BREV_HEADER_8023_SNAP);
        else if (p == 19)
            (void)AddOwn(Node, BREV_HEADER_CTS_L2);
        else if (p == 21)
            (void)AddOwn(Node, BREV_HEADER_SIA);
        else
            AddTunnel(Node, m, p == 13, kIpOffloads);
        break;
    }
    case 8:
    case 9:
    case 14:
    case 17:
    case 48:
    case 50:
    case 51: {
        BREV_PROTOCOL_HEADER* udp = BrevAddProtocol(Node, BREV_HEADER_UDP);
        // The value 0 leaves the inner UDP checksum to the adapter, whereas AddTunnel asks for a
        // software checksum on the outer UDP header of a VXLAN frame.
        if ((m & HUX_OFFLOAD_TX_UDP_CHECKSUM) != 0)
            SetComputeChecksum(udp, 0);
        if (p == 50)
            (void)BrevAddProtocol(Node, BREV_HEADER_CTS_L3);
        BREV_PROTOCOL_HEADER* ip = BrevAddProtocol(Node, BREV_HEADER_IPV4);
        if ((m & HUX_OFFLOAD_TX_IPV4_CHECKSUM) != 0)
            SetComputeChecksum(ip, 0);
        if (p == 9)
            (void)BrevAddProtocol(Node, BREV_HEADER_8023_SNAP);
        else if (p == 8 || p == 50)
            (void)AddOwn(Node, BREV_HEADER_ETH_II);
        else if (p == 48)
            (void)AddOwn(Node, BREV_HEADER_CTS_L2);
        else if (p == 51)
            (void)AddOwn(Node, BREV_HEADER_SIA);
        else
            AddTunnel(Node, m, p == 14, HUX_OFFLOAD_TX_IPV4_CHECKSUM);
        break;
    }
    // SCTP is built here in tunnels alone: 15 travels in GRE and 18 in VXLAN.
    case 15:
    case 18: {
        BREV_PROTOCOL_HEADER* sctp = BrevAddProtocol(Node, BREV_HEADER_SCTP);
        if ((m & HUX_OFFLOAD_TX_SCTP_CHECKSUM) != 0)
            SetPorts(sctp, 1025, 23);
        BREV_PROTOCOL_HEADER* ip = BrevAddProtocol(Node, BREV_HEADER_IPV4);
        if ((m & HUX_OFFLOAD_TX_IPV4_CHECKSUM) != 0)
            SetOffloadAddresses(ip, 0);
        AddTunnel(Node, m, p == 15, kIpOffloads);
        break;
    }
    // Formats without an offload stack go to the general builder, which starts from the slots
    // cleared above.
    default:
        return _BrevBuildPacket(Node, Parameters, Destination, DataLength, Data, Frame);
    }
    UINT32 length = BrevBuildProtocolPacket(Node, Parameters, Data, DataLength, Frame);
    // Puts back the caller's format, so the block can be reused for the next frame whatever the
    // assembly left in it.
    Parameters->PacketFormat = saved_format;
    if ((p == 15 || p == 18) && (m & HUX_OFFLOAD_TX_SCTP_CHECKSUM) != 0 && length != 0)
        LeaveSctpCrcToAdapter(Node, Frame, length);
    if ((p == 20 || p == 50) && length != 0) {
        // The tag's length is left out of the padding calculation. The low byte of the second
        // header word becomes the trailer's next-header value.
        const UINT32 tag = _BrevGetCtsSiaHeaderLength(Node, HUX_OFFLOAD_CTS_L3);
        UINT32 word1 = 0, word2 = 0, s1 = 0, s2 = 0, s3 = 0;
        (void)HuxGetCtsSiaHeaderInfo(Adapter(Node), HUX_OFFLOAD_CTS_L3, &word1, &word2, &s1, &s2, &s3);
        const UINT32 trailer = AppendTrailer(Frame, length, tag, false, 0x0F, static_cast<UINT8>(word2));
        ContextAfterTrailer(Node, tag, trailer);
        // Offset 16 is the IPv4 total length: 14 bytes of Ethernet header plus 2. This holds
        // because formats 20 and 50 both use an untagged Ethernet II link header.
        PutBe16(Frame + 16, GetBe16(Frame + 16) + trailer);
        // The header checksum follows the new total length when software
        // computes it.
        const BREV_PROTOCOL_HEADER* ip = FirstSlotOfKind(Node, BREV_HEADER_IPV4);
        if (ip != nullptr && ip->Options.Basic.ComputeChecksum == 1)
            RefreshIpV4Checksum(Frame + 14);
        length += trailer;
    }
    return static_cast<UINT16>(length);
}

// Builds a frame without payload whose addresses, ports and protocols come from one RSS table row.
// EntryIndex is used unchecked, so the caller must keep it inside the table. Without RSS or
// without a table the result is TCP over IPv4 with both ports 0.
UINT16 _BrevBuildCustomTcpIpPacket(BREV_ADAPTER_NODE* Node, BREV_TXRX_PARAMETERS* Parameters,
                                   const BREV_RSS_TEST_ENTRY* RssTable, UINT32 EntryIndex, const UINT8* Destination,
                                   UINT8* Frame) {
    if (Block(Node) == nullptr || Parameters == nullptr || Frame == nullptr)
        return 0;
    (void)BrevClearProtocolInfo(Node);
    const UINT32 m = OffloadMode(Node);
    const BREV_RSS_TEST_ENTRY* entry =
        (m & HUX_OFFLOAD_RSS) != 0 && RssTable != nullptr ? &RssTable[EntryIndex] : nullptr;
    const UINT32 kind = entry != nullptr ? entry->Kind : 0;
    // Kinds 3, 4 and 5 use IPv6, and kinds 2, 4 and 5 leave TCP out. Kind 3 is therefore TCP over
    // IPv6 and kind 2 is bare IPv4.
    const bool v6 = kind == 3 || kind == 4 || kind == 5;
    const bool no_tcp = kind == 2 || kind == 4 || kind == 5;
    if (!no_tcp) {
        BREV_PROTOCOL_HEADER* tcp = BrevAddProtocol(Node, BREV_HEADER_TCP);
        UINT8* h = tcp->Header;
        SetPorts(tcp, entry != nullptr ? entry->SourcePort : 0, entry != nullptr ? entry->DestinationPort : 0);
        Put16(h + 12, Get16(h + 12) | 0x10);
        Put32(h + 4, 1);
        Put32(h + 8, 1);
        Put16(h + 14, 0x8000);
        tcp->Options.Tcp.ChecksumMode = 0;
        tcp->Options.Tcp.TrackSequence = 1;
    }
    if ((m & HUX_OFFLOAD_CTS_L3) != 0)
        (void)BrevAddProtocol(Node, BREV_HEADER_CTS_L3);
    if (v6) {
        BREV_PROTOCOL_HEADER* ip = BrevAddProtocol(Node, BREV_HEADER_IPV6);
        // The row pointer is non-null here, because v6 needs a kind that can come only from a row.
        // Each address word is stored as two 16-bit groups with the low half first: 0x20010DB8
        // puts 0x0DB8 at offset 8 and 0x2001 at offset 10.
        for (UINT32 w = 0; w < 4; ++w) {
            Put16(ip->Header + 8 + 4 * w, entry->SourceAddress[w]);
            Put16(ip->Header + 10 + 4 * w, entry->SourceAddress[w] >> 16);
            Put16(ip->Header + 24 + 4 * w, entry->DestinationAddress[w]);
            Put16(ip->Header + 26 + 4 * w, entry->DestinationAddress[w] >> 16);
        }
    } else {
        BREV_PROTOCOL_HEADER* ip = BrevAddProtocol(Node, BREV_HEADER_IPV4);
        Put16(ip->Header + 6, 0x4000);
        if (entry != nullptr) {
            // An IPv4 address occupies the last of the four address words in a row.
            Put32(ip->Header + 12, entry->SourceAddress[3]);
            Put32(ip->Header + 16, entry->DestinationAddress[3]);
        }
        SetComputeChecksum(ip, 1);
    }
    const UINT8* destination = Destination != nullptr ? Destination : Node->PermanentNetAddress;
    BREV_PROTOCOL_HEADER* link;
    // One link header is chosen: CTS L2 wins over SIA when both bits are set, and plain Ethernet
    // II is used when neither is.
    if ((m & HUX_OFFLOAD_CTS_L2) != 0)
        link = BrevAddProtocol(Node, BREV_HEADER_CTS_L2);
    else if ((m & HUX_OFFLOAD_SIA) != 0)
        link = BrevAddProtocol(Node, BREV_HEADER_SIA);
    else
        link = BrevAddProtocol(Node, BREV_HEADER_ETH_II);
    if (link != nullptr) {
        // Tag headers hold the destination address at offset 6, Ethernet II at offset 0.
        const bool tag = link->HeaderType != BREV_HEADER_ETH_II;
        std::memcpy(link->Header + (tag ? 6 : 0), destination, 6);
    }
    const UINT32 saved_format = Parameters->PacketFormat;
    // The format is replaced just for the assembly and restored straight after it, so the caller
    // sees no change.
    Parameters->PacketFormat = 0xFF370001;
    const UINT16 length = BrevBuildProtocolPacket(Node, Parameters, nullptr, 0, Frame);
    Parameters->PacketFormat = saved_format;
    return length;
}

namespace brev_packet {

UINT16 BuildIpSecPacket(BREV_ADAPTER_NODE* node, BREV_TXRX_PARAMETERS* parameters, const UINT8* destination,
                        UINT16 data_length, const UINT8* data, UINT32 inner_kind, UINT8* frame, UINT32 capacity);

// Stacks transport, AH or ESP, IPv4 and Ethernet from the adapter's current security association,
// then assembles them within capacity. The association table is shared state: each frame moves its
// sequence number on, and a TCP frame also saves where its stream has got to. Answers 0 when there
// is no adapter, no table or no current association.
UINT16 BuildIpSecPacket(BREV_ADAPTER_NODE* node, BREV_TXRX_PARAMETERS* parameters, const UINT8* destination,
                        UINT16 data_length, const UINT8* data, UINT32 inner_kind, UINT8* frame, UINT32 capacity) {
    if (Block(node) == nullptr || parameters == nullptr || frame == nullptr)
        return 0;
    (void)BrevClearProtocolInfo(node);
    // The incremented sequence number goes back into the adapter's
    // association table: without one there is no frame.
    HUX_ADAPTER_STRUCTURE* record = Record(node);
    if (record == nullptr || record->IpSecInfo.SaInfo == nullptr)
        return 0;
    HUX_IPSEC_SA_INFO sa = {};
    const UINT8 index = _HuxGetCurrentIpSecSa(node->AdapterHandle, &sa);
    // An index at or beyond the maximum means there is no usable association. The test must come
    // before the index is used to write to the table.
    if (index >= HuxGetIpSecMaxSecurityAssociations(node->AdapterHandle))
        return 0;
    // The counter moves before use, so an association at 0 sends 1 first. It is stored at once and
    // stays advanced even if the assembly then answers 0.
    const UINT32 sequence = sa.SequenceNumber + 1;
    record->IpSecInfo.SaInfo[index].SequenceNumber = sequence;
    const bool tso = (OffloadMode(node) & HUX_OFFLOAD_TSO) != 0;

    BREV_PROTOCOL_HEADER* inner = BrevAddProtocol(node, inner_kind);
    if (inner != nullptr && inner->HeaderType == BREV_HEADER_TCP) {
        // The stream continues from the number saved after the association's previous TCP frame.
        Put32(inner->Header + 4, sa.TcpSequenceNo);
        Put32(inner->Header + 8, 45);
        if (tso)
            inner->Options.Tcp.ChecksumMode = 2;
    }
    if (inner != nullptr && (inner->HeaderType == BREV_HEADER_TCP || inner->HeaderType == BREV_HEADER_UDP))
        SetPorts(inner, 1025, 23);
    const bool esp = sa.ProtocolType != 0;
    BREV_PROTOCOL_HEADER* security = BrevAddProtocol(node, esp ? BREV_HEADER_ESP : BREV_HEADER_AH);
    if (security != nullptr) {
        // ESP begins with the SPI followed by the sequence number. AH has four bytes of other
        // fields in front, so both values sit 4 bytes further on.
        Put32(security->Header + (esp ? 0 : 4), sa.SpiValue);
        Put32(security->Header + (esp ? 4 : 8), sequence);
    }
    BREV_PROTOCOL_HEADER* ip = BrevAddProtocol(node, BREV_HEADER_IPV4);
    if (ip != nullptr) {
        Put32(ip->Header + 16, sa.IpAddress[3]);
        if (tso) {
            Put32(ip->Header + 12, 0xC0440001);
            SetComputeChecksum(ip, 0);
        }
    }
    BREV_PROTOCOL_HEADER* link = BrevAddProtocol(node, BREV_HEADER_ETH_II);
    if (link != nullptr && destination != nullptr)
        std::memcpy(link->Header, destination, 6);

    // A requested size below the stacked headers is raised to fit them. In random mode the lower
    // bound is raised, otherwise the fixed size; both changes stay in the caller's block.
    const UINT32 h = BrevGetHeaderSize(node, (parameters->PacketFormat >> 16) & 0xFF);
    if (parameters->GenerateRandomPacketSize == 1) {
        if (parameters->MinRandomPacketSize < h)
            parameters->MinRandomPacketSize = h;
    } else if (parameters->PacketSize < h) {
        parameters->PacketSize = h;
    }
    UINT32 length = BuildProtocolPacket(node, parameters, data, data_length, frame, capacity);
    // Read back after the assembly, because the slot then holds the number the next frame has to
    // start from.
    if (inner != nullptr && inner->HeaderType == BREV_HEADER_TCP)
        record->IpSecInfo.SaInfo[index].TcpSequenceNo = Get32(inner->Header + 4);
    // Software appends the trailer just when TSO is off; with TSO the frame goes out without it.
    if (length != 0 && (sa.ProtocolType == 1 || sa.ProtocolType == 2) && !tso) {
        const UINT8 next = inner_kind == BREV_HEADER_TCP ? 6 : inner_kind == BREV_HEADER_UDP ? 17 : 253;
        const UINT32 trailer = AppendTrailer(frame, length, 0, true, 0, next);
        ContextAfterTrailer(node, trailer, trailer);
        // The trailer counts towards the IPv4 total length at 14 + 2, and the header checksum has
        // to be recomputed after that change, not before.
        PutBe16(frame + 16, GetBe16(frame + 16) + trailer);
        RefreshIpV4Checksum(frame + 14);
        length += trailer;
    }
    return static_cast<UINT16>(length);
}

} // namespace brev_packet

// Passes BREV_FRAME_BUFFER_BYTES as the capacity, so Frame must be a buffer of at least that size.
UINT16 _BrevBuildIpSecPacket(BREV_ADAPTER_NODE* Node, BREV_TXRX_PARAMETERS* Parameters, const UINT8* Destination,
                             UINT16 DataLength, const UINT8* Data, UINT32 InnerKind, UINT8* Frame) {
    return BuildIpSecPacket(Node, Parameters, Destination, DataLength, Data, InnerKind, Frame, BREV_FRAME_BUFFER_BYTES);
}

// ---- filter frames ----------------------------------------------------------------------------------------

namespace {

// A common form for flow-director and 5-tuple filters, which lets ChooseFlow and StackFilterFrame
// serve both tables. Addresses and ports are in host order.
struct FilterFlow {
    UINT32 kind = 0; // 0 TCP, 1 UDP, 2 SCTP
    UINT32 source = 0;
    UINT32 destination = 0;
    UINT16 source_port = 0;
    UINT16 destination_port = 0;
};

// Kind k is allowed when bit k is set, so SCTP, kind 2, needs mask bit 4. The bound of 16 also
// keeps the shift valid for odd values from a filter table.
bool InMask(UINT32 mask, UINT32 kind) { return kind < 16 && (mask & (1u << kind)) != 0; }

// Picks the flow for the next frame: match 0 takes a filter that should hit, 1 takes one from the
// do-not-match list, 2 makes up a random flow, and other values give an all-zero TCP flow. The
// read callback hides the filter type. A false answer tells the caller to leave the slots as they
// are.
template <typename Filter, typename Read>
bool ChooseFlow(BREV_ADAPTER_NODE* node, const Filter* filters, const Filter* do_not_match, UINT32 count, UINT32 index,
                UINT32 match, UINT32 mask, Read read, FilterFlow& flow) {
    switch (match) {
    case 0: {
        flow = read(filters[index]);
        if (InMask(mask, flow.kind))
            return true;
        // When the wanted filter's protocol is masked out and headers are already stacked, the
        // earlier stack is kept for this turn.
        if (HeaderCount(node) > 0)
            return false;
        // With nothing stacked yet, the rest of the table is searched with wrap-around: 4 filters
        // starting at 2 are tried as 3, 0, 1.
        for (UINT32 step = 1; step < count; ++step) {
            const FilterFlow next = read(filters[(index + step) % count]);
            if (InMask(mask, next.kind)) {
                flow = next;
                return true;
            }
        }
        return false;
    }
    case 1:
        flow = read(do_not_match[index % HUX_DO_NOT_MATCH_FILTER_COUNT]);
        break;
    case 2:
        flow.source = static_cast<UINT32>(std::rand());
        flow.destination = static_cast<UINT32>(std::rand());
        flow.source_port = static_cast<UINT16>(std::rand());
        flow.destination_port = static_cast<UINT16>(std::rand());
        // The protocol follows the index instead of chance, so consecutive indexes cycle through
        // TCP, UDP and SCTP.
        flow.kind = index % 3;
        break;
    default:
        flow = FilterFlow{};
        return true;
    }
    // Two steps are enough to reach the other two protocols: kind 1 with mask 1 goes to 2, then 0.
    // If the mask allows none of the three, the loop still ends and the flow is used with the last
    // kind tried.
    for (int tries = 0; tries < 2 && !InMask(mask, flow.kind); ++tries)
        flow.kind = (flow.kind + 1) % 3;
    return true;
}

// Fills the slots but assembles no frame. The upper half of the caller's packet format is replaced
// and stays that way, while the low 16 bits are kept.
void StackFilterFrame(BREV_ADAPTER_NODE* node, BREV_TXRX_PARAMETERS* parameters, const FilterFlow& flow) {
    parameters->PacketFormat = (parameters->PacketFormat & 0xFFFF) | 0xFF370000u;
    (void)BrevClearProtocolInfo(node);
    const UINT32 kind = flow.kind == 0 ? BREV_HEADER_TCP : flow.kind == 1 ? BREV_HEADER_UDP : BREV_HEADER_SCTP;
    BREV_PROTOCOL_HEADER* transport = BrevAddProtocol(node, kind);
    SetPorts(transport, flow.source_port, flow.destination_port);
    if (kind == BREV_HEADER_SCTP)
        (void)BrevAddSctpChunk(node, parameters, 7, 0, nullptr, 0);
    BREV_PROTOCOL_HEADER* ip = BrevAddProtocol(node, BREV_HEADER_IPV4);
    Put32(ip->Header + 12, flow.source);
    Put32(ip->Header + 16, flow.destination);
    (void)AddOwn(node, BREV_HEADER_ETH_II);
}

} // namespace

// Prepares the header slots for a flow-director test frame. Success is also the answer when the
// offload is off, the table is absent or ChooseFlow declines, so it does not prove that a new
// stack was made.
HUX_STATUS _BrevSetFDPacket(BREV_ADAPTER_NODE* Node, BREV_TXRX_PARAMETERS* Parameters, UINT32 Index) {
    HUX_ADAPTER_STRUCTURE* record = Record(Node);
    if (Block(Node) == nullptr || Parameters == nullptr || record == nullptr ||
        (OffloadMode(Node) & HUX_OFFLOAD_FLOW_DIRECTOR) == 0 || record->FDInfo.FilterInfo == nullptr)
        return HUX_SUCCESS;
    HUX_FLOWDIRECTOR_INFO& info = record->FDInfo;
    const UINT32 count = HuxGetFilterCount(Node->AdapterHandle, HUX_HW_FILTER_TYPE_FLOW_DIRECTION);
    // Wraps the running index into the table; the zero test avoids a division by zero when no
    // filter is set.
    const UINT32 index = count != 0 ? Index % count : 0;
    info.CurrentFilter = static_cast<UINT8>(index);
    auto read = [](const HUX_FLOWDIRECTOR_FILTER_INFO& f) {
        // Keeps the low two bits of the flow type as the protocol kind and takes the IPv4 address
        // from the last address word.
        return FilterFlow{static_cast<UINT32>(f.FlowId.FlowType & 3), f.FlowId.SourceIp[3], f.FlowId.DestIp[3],
                          f.FlowId.SourcePort, f.FlowId.DestPort};
    };
    FilterFlow flow;
    if (ChooseFlow(Node, info.FilterInfo, info.DoNotMatchFilter, count != 0 ? count : 1, index,
                   info.PacketType.MatchFilter, info.PacketType.ProtocolMask, read, flow))
        StackFilterFrame(Node, Parameters, flow);
    return HUX_SUCCESS;
}

// Does for the 5-tuple table what _BrevSetFDPacket does for flow director, with the same meaning
// of success.
HUX_STATUS _BrevSetTuplePacket(BREV_ADAPTER_NODE* Node, BREV_TXRX_PARAMETERS* Parameters, UINT32 Index) {
    HUX_ADAPTER_STRUCTURE* record = Record(Node);
    if (Block(Node) == nullptr || Parameters == nullptr || record == nullptr ||
        (OffloadMode(Node) & HUX_OFFLOAD_TUPLE_FILTERS) == 0 || record->FiveTupleInfo.FilterInfo == nullptr)
        return HUX_SUCCESS;
    HUX_5TUPLE_INFO& info = record->FiveTupleInfo;
    const UINT32 count = HuxGetFilterCount(Node->AdapterHandle, HUX_HW_FILTER_TYPE_TUPLE);
    const UINT32 index = count != 0 ? Index % count : 0;
    info.CurrentFilter = static_cast<UINT8>(index);
    auto read = [](const HUX_5TUPLE_FILTER_INFO& f) {
        // These filters hold each address as a single word. The protocol type is used as the kind
        // without masking, and InMask rejects values outside its range.
        return FilterFlow{f.ProtocolType, f.SourceIpaddress, f.DestIpaddress, f.SourcePort, f.DestPort};
    };
    FilterFlow flow;
    if (ChooseFlow(Node, info.FilterInfo, info.DoNotMatchFilter, count != 0 ? count : 1, index,
                   info.PacketType.MatchFilter, info.PacketType.ProtocolMask, read, flow))
        StackFilterFrame(Node, Parameters, flow);
    return HUX_SUCCESS;
}

// ---- segments -------------------------------------------------------------------------------------------

namespace {

void AddCounter(UINT8* at, UINT32 k) { Put32(at, Get32(at) + k); }

// The low word comes first and a carry runs into the high one: low 0xFFFFFFFF plus 1 leaves low 0
// and adds 1 to high.
void AddCounter64(UINT8* at, UINT32 k) {
    const UINT64 value = (static_cast<UINT64>(Get32(at + 4)) << 32 | Get32(at)) + k;
    Put32(at, static_cast<UINT32>(value));
    Put32(at + 4, static_cast<UINT32>(value >> 32));
}

} // namespace

// Works out in software the segments an adapter should send for one large TCP frame. The slots
// must still describe that frame, since header offsets, lengths and the MSS come from them. The
// checks all run before the first write, so a refused call leaves the output buffers and the count
// untouched.
HUX_STATUS _BrevBuildPacketSegments(BREV_ADAPTER_NODE* Node, const UINT8* Frame, UINT32 FrameLength, UINT8* Segments,
                                    UINT32* SegmentLengths, UINT32* SegmentCount) {
    BREV_PACKET_INFO* info = Block(Node);
    const UINT32 count = HeaderCount(Node);
    if (info == nullptr || count == 0 || Frame == nullptr || Segments == nullptr || SegmentLengths == nullptr ||
        SegmentCount == nullptr)
        return HUX_INVALID_PARAMETER;
    if (KindAt(Node, 0) != BREV_HEADER_TCP)
        return HUX_INVALID_PARAMETER;
    // IPv4 must sit directly outside TCP, or one slot further out when IPsec offload is on and an
    // AH or ESP header lies between.
    UINT32 ip_index = 1;
    const UINT32 above = KindAt(Node, 1);
    const bool security =
        (OffloadMode(Node) & HUX_OFFLOAD_IPSEC) != 0 && (above == BREV_HEADER_AH || above == BREV_HEADER_ESP);
    if (security)
        ip_index = 2;
    if (KindAt(Node, ip_index) != BREV_HEADER_IPV4)
        return HUX_INVALID_PARAMETER;

    // Header offsets in the frame, outermost first.
    UINT32 offsets[BREV_PROTOCOL_HEADER_SLOTS] = {};
    UINT32 headers = 0;
    // Slots run from innermost to outermost, so the walk goes down from the last. Ethernet 14,
    // IPv4 20 and TCP 20 give offsets 0, 14 and 34, and 54 bytes of headers.
    for (UINT32 i = count; i-- > 0;) {
        offsets[i] = headers;
        headers += info->ProtocolHeaders[i].HeaderLength;
    }
    const UINT32 mss = info->ProtocolHeaders[0].Options.Tcp.Mss;
    if (mss == 0 || FrameLength < headers || FrameLength > BREV_FRAME_BUFFER_BYTES)
        return HUX_INVALID_PARAMETER;
    const UINT32 payload = FrameLength - headers;
    // Rounds up: 3000 payload bytes with an MSS of 1460 make 3 segments, the last with 80 bytes.
    // An empty payload gives no segments and still succeeds.
    const UINT32 n = (payload + mss - 1) / mss;
    // Segment k starts at k x (H + MSS): every segment must lie within the
    // segment buffer and the length table.
    if (n > BREV_MAX_SEGMENTS || static_cast<UINT64>(n) * headers + payload > BREV_SEGMENT_BUFFER_BYTES ||
        (n > 0 && static_cast<UINT64>(n - 1) * (headers + mss) + headers + (payload - (n - 1) * mss) >
                      BREV_SEGMENT_BUFFER_BYTES))
        return HUX_INVALID_PARAMETER;

    const UINT32 tcp = offsets[0];
    const UINT32 ip = offsets[ip_index];
    const UINT32 sec = security ? offsets[1] : 0;
    for (UINT32 k = 0; k < n; ++k) {
        // Segments are spaced by a full segment's size, so 54 header bytes and an MSS of 1460 put
        // them at 0, 1514 and 3028. Just the last one may be shorter than its space.
        UINT8* segment = Segments + k * (headers + mss);
        const UINT32 part = k + 1 < n ? mss : payload - k * mss;
        // Each segment starts from a fresh copy of the original headers. They are turned to host
        // order for the edits below and back to network order at the end, so the additions are
        // based on the original frame and not on the previous segment.
        std::memcpy(segment, Frame, headers);
        std::memcpy(segment + headers, Frame + headers + k * mss, part);
        const UINT32 length = headers + part;
        SegmentLengths[k] = length;
        (void)ReorderSlots(Node, count, 0, segment, false);

        // The sequence number moves on by the payload already sent: a frame starting at 1 with an
        // MSS of 1460 gives 1, 1461 and 2921.
        Put32(segment + tcp + 4, Get32(segment + tcp + 4) + k * mss);
        UINT16 flags = Get16(segment + tcp + 12);
        const UINT16 source_flags = flags & 0x000A;
        if (k + 1 == n)
            flags |= source_flags;
        else if (k == 0)
            flags &= static_cast<UINT16>(~source_flags);
        Put16(segment + tcp + 12, flags);

        const UINT32 ip_length = info->ProtocolHeaders[ip_index].HeaderLength;
        const UINT32 sec_length = security ? info->ProtocolHeaders[1].HeaderLength : 0;
        // The total length leaves out the link header: 20 + 20 + 1460 gives 1500 for a full
        // segment without IPsec.
        Put16(segment + ip + 2, ip_length + sec_length + info->ProtocolHeaders[0].HeaderLength + part);
        // Each segment gets its own IPv4 identification, counted up from the frame's and wrapping
        // at 16 bits.
        Put16(segment + ip + 4, Get16(segment + ip + 4) + k);
        if (security && above == BREV_HEADER_AH) {
            // The sequence number sits at offset 8 in AH and at 4 in ESP. The eight bytes after it
            // are advanced as a 64-bit counter by the same k.
            AddCounter(segment + sec + 8, k);
            AddCounter64(segment + sec + 12, k);
        } else if (security && k + 1 < n) {
            // The last ESP segment keeps the first segment's counters.
            AddCounter(segment + sec + 4, k);
            AddCounter64(segment + sec + 8, k);
        }
        UINT16 field = 0;
        // Computed after the header edits, since the sequence number, flags and lengths all enter
        // the sum. The call reports where the checksum belongs, and 0 means there is nowhere to
        // store it.
        const UINT16 tcp_sum = _BrevGetTcpChecksum(Node, segment, &field, 0, static_cast<UINT16>(length));
        if (field != 0)
            Put16(segment + field, tcp_sum);
        // The copied header still carries the large frame's checksum, so the field is zeroed
        // before the new sum is taken.
        Put16(segment + ip + 10, 0);
        const UINT16 ip_sum = _BrevGetIpV4Checksum(Node, segment, &field);
        if (field != 0)
            Put16(segment + field, ip_sum);
        (void)ReorderSlots(Node, count, 0, segment, true);
    }
    *SegmentCount = n;
    return HUX_SUCCESS;
}
