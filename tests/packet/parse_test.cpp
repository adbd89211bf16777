// Frame parsing, byte order and the slot rules: every packet type of the
// compound-header table parses back, converts to host order and back, and
// malformed received frames are walked only within their length.
#include <cstring>
#include <set>

#include "core/device_i.h"
#include "packet_fixture.h"

namespace {

using packet_test::PacketTest;

// Checks the parser and the builder against each other, and each of them against offsets worked
// out from header sizes. The PacketTest cases fill the node's slots, either through Build or by
// adding headers one at a time from the innermost outwards, and then look at the finished frame,
// the slots or the adapter's packet context. The ReceivedFrame cases need no node: they write
// damaged headers into a plain buffer and check where the walk stops. Slots persist in the node,
// so a case that adds headers by hand after others clears them first.
constexpr UINT32 kCompoundTypes[] = {3,  4,  5,  6,  7,  8,  9,  12, 13, 14, 15, 16, 17, 18, 19, 20, 21, 24, 25,
                                     26, 27, 29, 31, 32, 36, 37, 38, 39, 40, 45, 46, 47, 48, 49, 50, 51, 52};

// The parser stops at tags, tunnels and a bare Ethernet II header (whose
// EtherType 0x8888 it reads as a tag).
const std::set<UINT32> kParserStops = {3, 13, 14, 15, 16, 17, 18, 19, 20, 21, 45, 46, 47, 48, 49, 50, 51, 52};

TEST_F(PacketTest, EveryCompoundTypeParsesBackAndRoundTripsThroughHostOrder) {
    // These settings shape the tag headers at the moment they are added to the node, so they have
    // to be in place before the loop builds the tagged types.
    State().cts_l2 = {0x00080000, 0x88E5, 18, 0, 0};
    State().cts_l3 = {0xC0DE0001, 0x00100011, 0, 0, 19};
    State().sia = {0x00040000, 0, 18, 16, 17};
    for (UINT32 type : kCompoundTypes) {
        SCOPED_TRACE(type);
        const UINT16 length = Build(type, 0, 200);
        ASSERT_NE(length, 0);
        const UINT32 count = _BrevGetNumberOfProtocolHeadersAdded(node->PacketInfo);
        // The slots give the expected data offset without help from the parser: the sum of their
        // header lengths.
        UINT32 headers = 0;
        for (UINT32 i = 0; i < count; ++i)
            headers += node->PacketInfo->ProtocolHeaders[i].HeaderLength;
        UINT64 chain = 0;
        const UINT32 offset = _BrevFindDataOffsetInNwByteOrderedPacket(frame.data(), length, &chain);
        // For the types the parser stops at, just the upper bound below is checked. For the others
        // the offset must equal the header total, cut to the frame length.
        if (kParserStops.count(type) == 0) {
            EXPECT_EQ(offset, std::min<UINT32>(headers, length));
        }
        EXPECT_LE(offset, length);
        std::vector<UINT8> copy(frame.begin(), frame.begin() + BREV_FRAME_BUFFER_BYTES);
        // Both conversions need the number of slots in use. The round trip proves that they undo
        // each other, not that either order is right, since a field both leave alone would pass as
        // well; the fixed byte values in other cases cover that.
        ASSERT_EQ(_BrevReorderPacketInHostByteOrder(node, count, copy.data()), 0u);
        ASSERT_EQ(_BrevReorderPacketInNetworkByteOrder(node, count, copy.data()), 0u);
        EXPECT_TRUE(std::equal(copy.begin(), copy.begin() + length, frame.begin()));
    }
}

TEST_F(PacketTest, ChainsOfUntaggedFrames) {
    ASSERT_EQ(Build(8, 0, 100), 100);
    UINT64 chain = 0;
    EXPECT_EQ(_BrevFindDataOffsetInNwByteOrderedPacket(frame.data(), 100, &chain), 42u);
    // The chain holds one byte per header, the outermost highest: 3 for Ethernet II, 0x1F = 31 for
    // IPv4 and 0x25 = 37 for UDP. Their sizes 14 + 20 + 8 give the offset 42.
    EXPECT_EQ(chain, 0x031F25u);
    UINT32 kind = 0;
    EXPECT_EQ(_BrevGetL3HeaderOffsetInNwByteOrderedPacket(frame.data(), &kind), 14u);
    // The kind describes the layer 2 header that was passed, 3 for Ethernet II, and not the IPv4
    // header found at the offset.
    EXPECT_EQ(kind, 3u);
    ASSERT_EQ(Build(2, 0, 60), 60);
    EXPECT_EQ(_BrevFindDataOffsetInNwByteOrderedPacket(frame.data(), 60, &chain), 48u);
    // The variable still held the chain of the frame before, so a result of 2 shows that the
    // parser starts the chain afresh.
    EXPECT_EQ(chain, 2u);
    ASSERT_EQ(Build(27, 0, 100), 100);
    EXPECT_EQ(_BrevGetL2HeaderOffsetInNwByteOrderedPacket(frame.data(), &kind), 14u);
    EXPECT_EQ(kind, 27u);
    ASSERT_EQ(Build(11, 0, 100), 100); // VLAN-tagged FCoE
    // The same 64 that BrevGetHeaderSize gives for type 11.
    EXPECT_EQ(_BrevGetL3HeaderOffsetInNwByteOrderedPacket(frame.data(), &kind), 64u);
    EXPECT_EQ(kind, 10u);
    ASSERT_EQ(Build(32, 0, 100), 100); // IPv6 with next header 59
    // With no next header after IPv6 the offset is still the end of the fixed header, 14 + 40 =
    // 54, and the kind is 0.
    EXPECT_EQ(_BrevGetL4HeaderOffsetIpV6InNwByteOrderedPacket(frame.data(), &kind, &chain), 54u);
    EXPECT_EQ(kind, 0u);
}

TEST_F(PacketTest, InnerFrameOfAGreFrame) {
    ASSERT_EQ(BrevClearProtocolInfo(node), 0u);
    // Innermost first: TCP, IPv4 and Ethernet II of the inner frame, then GRE, then the outer IPv4
    // and Ethernet II.
    for (UINT32 kind : {36u, 31u, 3u, 53u, 31u, 3u})
        ASSERT_NE(BrevAddProtocol(node, kind), nullptr);
    UINT32 total = 0;
    // The build steps run by hand in the order they depend on: the header lengths and their total,
    // then the length fields of the six slots, then the writing, which must return the same total.
    ASSERT_EQ(_BrevUpdateAllHeaderLengths(node, &total), 0u);
    UINT32 length = 0;
    ASSERT_EQ(_BrevUpdateLengthFieldValues(node, 6, &length), 0u);
    std::vector<UINT8> f(256, 0);
    UINT32 frame_length = 200;
    ASSERT_EQ(_BrevBuildPacketHeaders(node, f.data(), &frame_length), total);
    // Outer Ethernet II, IPv4 and GRE take 14 + 20 + 8 = 42 bytes.
    EXPECT_EQ(_BrevFindInnerFrameOffset(f.data()), 42u);
}

TEST_F(PacketTest, TunnelFramesCarryTheirInnerFrameInTheOuterLengths) {
    ASSERT_EQ(Build(13, 0, 200), 200); // VLAN / IPv4 / GRE / VLAN / IPv4 / TCP
    EXPECT_EQ(Be16(20), 200 - 18);     // outer IPv4 total length
    // The inner IPv4 header starts at 18 + 20 + 8 + 18 = 64, and its total length field lies two
    // bytes further on.
    EXPECT_EQ(Be16(66), 200 - 64);     // inner IPv4 total length
    ASSERT_EQ(Build(16, 0, 200), 200); // VLAN / IPv4 / UDP / VXLAN / VLAN / IPv4 / TCP
    EXPECT_EQ(Be16(20), 200 - 18);
    EXPECT_EQ(Be16(42), 200 - 38); // outer UDP length
    // The outer UDP checksum verifies over the wire bytes.
    UINT32 sum = 17 + (200 - 38);
    // The two IPv4 addresses, at 12 to 19 of the outer header that starts at 18, complete the
    // pseudo-header begun with the protocol and the UDP length.
    for (UINT32 i = 30; i < 38; i += 2)
        sum += Be16(i);
    for (UINT32 i = 38; i < 200; i += 2)
        sum += Be16(i);
    // Carries go back into the low 16 bits. As the checksum field was summed too, a correct
    // datagram gives all ones.
    while (sum >> 16)
        sum = (sum & 0xFFFF) + (sum >> 16);
    EXPECT_EQ(sum, 0xFFFFu);
}

TEST_F(PacketTest, SctpInsideATunnelIsFoundByItsHeaders) {
    ASSERT_EQ(Build(15, 0, 96), 96); // VLAN / IPv4 / GRE / VLAN / IPv4 / SCTP
    // The CRC sits at the SCTP header's own place, not at byte 42.
    const UINT32 sctp = 18 + 20 + 8 + 18 + 20;
    std::vector<UINT8> copy(frame.begin() + sctp, frame.begin() + 96);
    // The stored bytes are read low byte first, and before the field is cleared below.
    const UINT32 stored =
        static_cast<UINT32>(copy[8]) | copy[9] << 8 | copy[10] << 16 | static_cast<UINT32>(copy[11]) << 24;
    // The CRC is defined over the packet with its own field zero, so the sum can't be repeated
    // with the stored value in place.
    std::memset(&copy[8], 0, 4);
    const UINT32 value = _BrevSctpCrc32Calculate(copy.data(), static_cast<UINT32>(copy.size()));
    // The CRC function returns its value byte-reversed, so it is turned round before it is
    // compared with the little-endian reading.
    EXPECT_EQ(stored, (value >> 24) | ((value >> 8) & 0xFF00) | ((value << 8) & 0xFF0000) | (value << 24));
}

TEST_F(PacketTest, PtpVxlanAndTwoChunkConversions) {
    std::vector<UINT8> h(64, 0);
    BREV_PROTOCOL_HEADER* ptp = BrevAddFormattedPtpHeader(node, 0, 0xABCD);
    ASSERT_NE(ptp, nullptr);
    std::memcpy(h.data(), ptp->Header, 34);
    // The conversion works on a copy of the 34 header bytes, which leaves the slot as it was.
    _BrevArrangePtpV2MessageHeaderInNetworkByteOrder(h.data());
    EXPECT_EQ(h[30], 0xCD);
    EXPECT_EQ(h[31], 0xAB);
    EXPECT_EQ(h[28], 0x01);
    EXPECT_EQ(h[29], 0x40);
    BREV_PROTOCOL_HEADER* vxlan = BrevAddProtocol(node, BREV_HEADER_VXLAN);
    std::memcpy(h.data(), vxlan->Header, 8);
    _BrevArrangeVxlanHeaderInNetworkByteOrder(h.data());
    // The flag byte 8, then the network identifier 1 in bytes 4 to 6, with the reserved bytes
    // zero.
    EXPECT_EQ(std::vector<UINT8>(h.begin(), h.begin() + 8), (std::vector<UINT8>{8, 0, 0, 0, 0, 0, 1, 0}));

    ASSERT_EQ(BrevClearProtocolInfo(node), 0u);
    ASSERT_NE(BrevAddProtocol(node, BREV_HEADER_SCTP), nullptr);
    const UINT8 data[4] = {1, 2, 3, 4};
    // The arguments after the block are the flags and then the chunk type: flags 3 on a DATA chunk
    // here, flags 0 on type 7 below. Both chunks go into the one SCTP slot.
    ASSERT_EQ(BrevAddSctpChunk(node, Format(12, 0, 70), 3, 0, data, 4), 0u);
    ASSERT_EQ(BrevAddSctpChunk(node, parameters, 0, 7, data, 4), 0u);
    ASSERT_NE(BrevAddProtocol(node, BREV_HEADER_IPV4), nullptr);
    ASSERT_NE(BrevAddProtocol(node, BREV_HEADER_ETH_II), nullptr);
    // The block asks for 70 bytes, but the headers and chunks need 14 + 20 + 12 + 20 + 8 = 74, and
    // the frame takes the larger size.
    ASSERT_EQ(BrevBuildProtocolPacket(node, parameters, nullptr, 0, frame.data()), 74);
    EXPECT_EQ(Be16(48), 20);          // DATA chunk length
    EXPECT_EQ(frame[66], 7);          // SHUTDOWN
    EXPECT_EQ(Be16(68), 8);           // its length
    EXPECT_EQ(Be32(70), 0x04030201u); // its 32-bit field converted (the data in host order)
}

TEST_F(PacketTest, HeaderSizesAndTotals) {
    struct Case {
        UINT32 type;
        UINT16 size;
    };
    const Case cases[] = {{1, 14},   {2, 48},  {3, 14},  {4, 22},   {5, 74},  {6, 54},  {7, 62},   {8, 42},   {9, 50},
                          {10, 128}, {11, 64}, {12, 62}, {13, 104}, {14, 92}, {15, 96}, {16, 112}, {17, 100}, {18, 104},
                          {19, 40},  {20, 54}, {21, 40}, {22, 128}, {23, 64}, {24, 62}, {25, 18},  {26, 26},  {29, 14},
                          {32, 54},  {36, 54}, {37, 42}, {38, 62},  {48, 28}, {50, 42}, {51, 28},  {99, 0}};
    // The sizes listed by type hold for a node with no slots in use. Once a header is added the
    // slots decide: type 2 gives 48 here and 22 after the ESP header below.
    ASSERT_EQ(BrevClearProtocolInfo(node), 0u);
    for (const Case& c : cases)
        EXPECT_EQ(BrevGetHeaderSize(node, c.type), c.size) << c.type;
    // ESP adds 6 more than its length; SCTP replaces the running total.
    ASSERT_NE(BrevAddProtocol(node, BREV_HEADER_ESP), nullptr);
    EXPECT_EQ(BrevGetHeaderSize(node, 2), 22);
    ASSERT_EQ(BrevClearProtocolInfo(node), 0u);
    ASSERT_NE(BrevAddProtocol(node, BREV_HEADER_SCTP), nullptr);
    const UINT8 data[5] = {};
    ASSERT_EQ(BrevAddSctpChunk(node, Format(12, 0, 0), 0, 0, data, 5), 0u);
    const UINT16 chunk_bytes = node->PacketInfo->ProtocolHeaders[0].Options.Sctp.ChunkBytes;
    // The 16-byte DATA chunk header and 5 data bytes make 21, padded to the next multiple of four,
    // 24. With the 12-byte common header that is the 36 in the total below.
    EXPECT_EQ(chunk_bytes, 24);
    ASSERT_NE(BrevAddProtocol(node, BREV_HEADER_IPV4), nullptr);
    EXPECT_EQ(BrevGetHeaderSize(node, 12), 36 + 20);
    // Eight slots, then none; an unknown kind leaves its slot free.
    ASSERT_EQ(BrevClearProtocolInfo(node), 0u);
    // The returned pointer is not null even for a kind the builder doesn't fill in, so success has
    // to be judged by the slot count, which stays 0. That is why eight GRE headers still fit
    // afterwards.
    BREV_PROTOCOL_HEADER* free_slot = BrevAddProtocol(node, BREV_HEADER_ICMP);
    ASSERT_NE(free_slot, nullptr);
    EXPECT_EQ(_BrevGetNumberOfProtocolHeadersAdded(node->PacketInfo), 0u);
    for (int i = 0; i < 8; ++i)
        ASSERT_NE(BrevAddProtocol(node, BREV_HEADER_GRE), nullptr);
    EXPECT_EQ(BrevAddProtocol(node, BREV_HEADER_GRE), nullptr);
    EXPECT_EQ(BrevAddIpV4Address("192.168.0.1"), 0xC0A80001u);
    // An octet above 255 and a null string both give 0, so a caller can't tell these failures from
    // the address 0.0.0.0.
    EXPECT_EQ(BrevAddIpV4Address("192.168.0.300"), 0u);
    EXPECT_EQ(BrevAddIpV4Address(nullptr), 0u);
}

TEST_F(PacketTest, ExtensionHeadersAndChunksThatDoNotFitAreRefused) {
    BREV_PROTOCOL_HEADER* ip6 = BrevAddProtocol(node, BREV_HEADER_IPV6);
    const UINT8 data[255] = {};
    UINT32 added = 0;
    while (true) {
        // Two leading bytes and 254 data bytes make a 256-byte header, so eight of them reach
        // 2048. A return of 0 means refused and ends the loop.
        const UINT32 bytes = BrevAddIpV6ExtensionHeader(ip6, 254, data, 1);
        if (bytes == 0)
            break;
        added += bytes;
    }
    EXPECT_EQ(added, 2048u); // 256-byte headers fill the store exactly
    const UINT16 extension_length = ip6->Options.IpV6.ExtensionLength;
    EXPECT_EQ(extension_length, 2048);
    EXPECT_EQ(packet_test::Copy(ip6->HeaderLength), 40u + 2048u);
    // Even a header without data is refused once the store is full.
    EXPECT_EQ(BrevAddIpV6ExtensionHeader(ip6, 0, data, 2), 0u);
    // The first extension takes the fixed header's next header and pads.
    ASSERT_EQ(BrevClearProtocolInfo(node), 0u);
    ip6 = BrevAddProtocol(node, BREV_HEADER_IPV6);
    EXPECT_EQ(packet_test::Copy(ip6->Header[6]), 59);
    // Two leading bytes and 5 data bytes make 7, so a single pad byte at 7 fills the header up to
    // 8.
    EXPECT_EQ(BrevAddIpV6ExtensionHeader(ip6, 5, data, 1), 8u);
    // The fixed header now names destination options, 60, and its former value 59, no next header,
    // has moved into the extension.
    EXPECT_EQ(packet_test::Copy(ip6->Header[6]), 60);
    EXPECT_EQ(ip6->Options.IpV6.ExtensionHeaders[0], 59);
    EXPECT_EQ(ip6->Options.IpV6.ExtensionHeaders[7], 0); // Pad1
    EXPECT_EQ(BrevAddIpV6ExtensionHeader(ip6, 2, data, 2), 8u);
    // A second extension is linked in the same way: the first now names routing, 43, and the new
    // one ends the chain with 59. Its 2 + 2 bytes leave a gap of four, filled by a PadN option
    // with length 2 at 8 + 4 = 12.
    EXPECT_EQ(ip6->Options.IpV6.ExtensionHeaders[0], 43);
    EXPECT_EQ(ip6->Options.IpV6.ExtensionHeaders[8], 59);
    EXPECT_EQ(ip6->Options.IpV6.ExtensionHeaders[12], 1); // PadN
    EXPECT_EQ(ip6->Options.IpV6.ExtensionHeaders[13], 2);

    ASSERT_EQ(BrevClearProtocolInfo(node), 0u);
    EXPECT_EQ(BrevAddSctpChunk(node, Format(12, 0, 70), 7, 0, nullptr, 0), 8u); // no SCTP slot
    BREV_PROTOCOL_HEADER* sctp = BrevAddProtocol(node, BREV_HEADER_SCTP);
    HUX_STATUS status = 0;
    UINT32 chunks = 0;
    // Each chunk takes 4 + 255 bytes, padded to 260. The 16-bit count has room for 252 of them,
    // 65520 bytes, while 253 would need 65780.
    while ((status = BrevAddSctpChunk(node, parameters, 0, 1, data, 255)) == 0)
        ++chunks;
    EXPECT_EQ(status, HUX_NOT_ENOUGH_SPACE);
    const UINT32 stored = sctp->Options.Sctp.ChunkBytes;
    EXPECT_EQ(stored, chunks * 260u);
    EXPECT_GT(stored + 260u, 0xFFFFu); // one more would pass the 16-bit byte count
}

TEST_F(PacketTest, LongOrUnterminatedOptionsFailValidation) {
    for (UINT32 length : {3u, 39u, 40u, 832u}) {
        SCOPED_TRACE(length);
        ASSERT_EQ(BrevClearProtocolInfo(node), 0u);
        ASSERT_NE(BrevAddProtocol(node, BREV_HEADER_UDP), nullptr);
        BREV_PROTOCOL_HEADER* ip = BrevAddProtocol(node, BREV_HEADER_IPV4);
        ASSERT_NE(BrevAddProtocol(node, BREV_HEADER_ETH_II), nullptr);
        std::memset(&ip->Header[20], 0x01, length); // NOP options, the last one terminating unless the area is full
        if (length < 832)
            ip->Header[20 + length - 1] = 0;
        // The IHL field counts 4-byte words in four bits, so a header is at most 15 * 4 = 60 bytes
        // long, which leaves 40 for options.
        const bool fits = length <= 40;
        EXPECT_EQ(BrevBuildProtocolPacket(node, Format(8, 0, 128), nullptr, 0, frame.data()) != 0, fits);
    }
}

// The builder reports a refused frame as length 0 and an accepted one as its size, so each rule
// shows in the return value alone.
TEST_F(PacketTest, ValidationRulesFailOnceAndPassOnce) {
    ASSERT_EQ(BrevClearProtocolInfo(node), 0u);
    BREV_PROTOCOL_HEADER* vlan = BrevAddProtocol(node, BREV_HEADER_VLAN_ETH_II);
    EXPECT_NE(Build(0, 0, 0), 1); // keeps the fixture's buffers in use
    vlan->Header[14] = 0;
    vlan->Header[15] = 0;
    EXPECT_EQ(BrevBuildProtocolPacket(node, Format(25, 0, 64), nullptr, 0, frame.data()), 0);
    vlan = BrevAddProtocol(node, BREV_HEADER_VLAN_ETH_II);
    ASSERT_EQ(BrevClearProtocolInfo(node), 0u);
    vlan = BrevAddProtocol(node, BREV_HEADER_VLAN_ETH_II);
    EXPECT_EQ(BrevBuildProtocolPacket(node, Format(25, 0, 64), nullptr, 0, frame.data()), 64);
    // SYN with FIN fails, unless the block keeps its header lengths.
    ASSERT_EQ(BrevClearProtocolInfo(node), 0u);
    BREV_PROTOCOL_HEADER* tcp = BrevAddProtocol(node, BREV_HEADER_TCP);
    // The flags share a 16-bit word with the data offset, so in the slot's host order they lie at
    // 12 and not at 13 as on the wire. FIN is 1 and SYN is 2, together 3.
    tcp->Header[12] |= 0x03;
    ASSERT_NE(BrevAddProtocol(node, BREV_HEADER_IPV4), nullptr);
    ASSERT_NE(BrevAddProtocol(node, BREV_HEADER_ETH_II), nullptr);
    EXPECT_EQ(BrevBuildProtocolPacket(node, Format(6, 0, 100), nullptr, 0, frame.data()), 0);
    // An AH header with no IP header above stops the writing there.
    ASSERT_EQ(BrevClearProtocolInfo(node), 0u);
    ASSERT_NE(BrevAddProtocol(node, BREV_HEADER_TCP), nullptr);
    ASSERT_NE(BrevAddProtocol(node, BREV_HEADER_AH), nullptr);
    ASSERT_NE(BrevAddProtocol(node, BREV_HEADER_ETH_II), nullptr);
    UINT32 total = 0;
    // Updating the lengths succeeds for this stack; the bad order of headers is noticed later,
    // when the headers are written.
    ASSERT_EQ(_BrevUpdateAllHeaderLengths(node, &total), 0u);
    UINT32 length = 100;
    EXPECT_EQ(_BrevBuildPacketHeaders(node, frame.data(), &length), 0u); // Ethernet II above AH fails first
    // Ethernet II alone passes with 0x8888; above GRE it fails.
    ASSERT_EQ(BrevClearProtocolInfo(node), 0u);
    ASSERT_NE(BrevAddProtocol(node, BREV_HEADER_ETH_II), nullptr);
    EXPECT_EQ(BrevBuildProtocolPacket(node, Format(3, 0, 64), nullptr, 0, frame.data()), 64);
    ASSERT_EQ(BrevClearProtocolInfo(node), 0u);
    ASSERT_NE(BrevAddProtocol(node, BREV_HEADER_GRE), nullptr);
    ASSERT_NE(BrevAddProtocol(node, BREV_HEADER_ETH_II), nullptr);
    // The block is the same as for the lone Ethernet II header above, so the slot below it makes
    // the difference.
    EXPECT_EQ(BrevBuildProtocolPacket(node, Format(3, 0, 64), nullptr, 0, frame.data()), 0);
    // A CTS L3 command tag length of 16 gives a 16-byte tag.
    State().cts_l3 = {0, 16u << 19, 0, 0, 19};
    ASSERT_EQ(BrevClearProtocolInfo(node), 0u);
    EXPECT_EQ(BrevAddProtocol(node, BREV_HEADER_CTS_L3)->HeaderLength, 16u);
}

TEST_F(PacketTest, PacketContextOfTcpVxlanAndSctpFrames) {
    ASSERT_EQ(Build(6, 0, 100), 100);
    // The context is copied out because the adapter's record changes with the next build.
    HUX_PACKET_CONTEXT_INFO c = adapter->handle()->PacketContextInfo;
    EXPECT_EQ(c.PacketType, 0x52);
    EXPECT_EQ(c.MacLength, 14);
    EXPECT_EQ(packet_test::Copy(c.IpHeaderLength), 20);
    EXPECT_EQ(c.IpPacketType, 1);
    EXPECT_EQ(packet_test::Copy(c.L4HeaderLength), 20);
    EXPECT_EQ(c.L4PacketType, 1);
    EXPECT_EQ(c.TcpChecksumStart, 34);
    EXPECT_EQ(c.TcpChecksumOffset, 50);
    // The 100 bytes less the 54 bytes of headers.
    EXPECT_EQ(c.PayLength, 46);
    // Counted from the start of the IP header, whereas the TCP checksum offset of 50 above is
    // counted from the start of the frame.
    EXPECT_EQ(c.Ipv4ChecksumOffset, 10);
    EXPECT_EQ(c.OuterIpLength, 20);
    ASSERT_EQ(Build(16, 0, 200), 200);
    c = adapter->handle()->PacketContextInfo;
    EXPECT_EQ(c.PacketType, 0x1032); // VXLAN, outer UDP, TCP, IPv4
    // Outer UDP, VXLAN and the inner VLAN-tagged Ethernet header.
    EXPECT_EQ(c.TunnelLength, 8 + 8 + 18);
    EXPECT_EQ(c.MacLength, 18);
    EXPECT_EQ(c.TcpChecksumStart, 18 + 20 + 18 + 20);
    ASSERT_EQ(Build(12, 0, 70), 70);
    c = adapter->handle()->PacketContextInfo;
    EXPECT_EQ(c.PacketType, 0x72);
    EXPECT_EQ(c.L4PacketType, 2);
    // For SCTP the chunks count as header: 12 + 16 + 8 = 36. The payload length below spans the
    // same bytes from 34 to the end.
    EXPECT_EQ(packet_test::Copy(c.L4HeaderLength), 36);
    EXPECT_EQ(c.PayLength, 70 - 34);
}

// ---- malformed received frames ------------------------------------------------------------------------

class ReceivedFrame : public ::testing::Test {
  protected:
    // The buffer has the full frame size although the cases pass much shorter lengths, as some of
    // the parser's functions take no length at all.
    std::vector<UINT8> f = std::vector<UINT8>(BREV_FRAME_BUFFER_BYTES, 0);
    // Writes just the version with the header length and the protocol; the rest stays zero, the
    // total length included. The default of 5 words gives a plain 20-byte header.
    void Ipv4At(UINT32 at, UINT8 protocol, UINT8 ihl = 5) {
        f[at] = static_cast<UINT8>(0x40 | ihl);
        f[at + 9] = protocol;
    }
    void Ethernet(UINT16 type) {
        // Wire order, high byte first, unlike the checksum cases, which write their fields in host
        // order.
        f[12] = static_cast<UINT8>(type >> 8);
        f[13] = static_cast<UINT8>(type);
    }
};

TEST_F(ReceivedFrame, InnerIpv4WithASmallHeaderLengthEndsTheWalk) {
    Ethernet(0x0800);
    Ipv4At(14, 4);
    Ipv4At(34, 4, 0); // IHL 0: the walk would stand still
    UINT64 chain = 0;
    EXPECT_EQ(_BrevFindDataOffsetInNwByteOrderedPacket(f.data(), 60, &chain), 34u);
    // Starts at 99 so that the expected 0 proves the function wrote it.
    UINT32 kind = 99;
    EXPECT_EQ(_BrevGetL4HeaderOffsetIpV4InNwByteOrderedPacket(f.data(), &kind, &chain), 34u);
    EXPECT_EQ(kind, 0u);
}

TEST_F(ReceivedFrame, NestedHeadersRunningPastTheFrameStopAtItsEnd) {
    Ethernet(0x0800);
    // Ten headers reach from 14 to 214, but the parser is told of 100 bytes. Four of them end at
    // 94, and the fifth would run to 114.
    for (UINT32 at = 14; at < 14 + 20 * 10; at += 20)
        Ipv4At(at, 4);
    UINT64 chain = 0;
    EXPECT_LE(_BrevFindDataOffsetInNwByteOrderedPacket(f.data(), 100, &chain), 100u);
    // An IPv6 extension chain without end.
    std::fill(f.begin(), f.end(), 0);
    Ethernet(0x86DD);
    f[14] = 0x60;
    f[20] = 0; // hop-by-hop, and every extension after it too
    EXPECT_LE(_BrevFindDataOffsetInNwByteOrderedPacket(f.data(), 200, &chain), 200u);
    UINT32 next = 0;
    // A chain that never ends is reported as the fixed 40-byte header alone.
    EXPECT_EQ(_BrevGetIpv6HdrLengthWithExtensionsFromPacket(f.data(), 14, &next), 40u);
}

TEST_F(ReceivedFrame, NfsAndUdpLengthsBeyondTheFrame) {
    Ethernet(0x0800);
    Ipv4At(14, 17);
    f[36] = 0x08; // UDP destination port 2049
    f[37] = 0x01;
    f[38] = 0xFF; // UDP length 0xFFFF
    f[39] = 0xFF;
    f[42 + 7] = 2;     // write request
    f[42 + 22] = 0xFF; // opaque length 0xFFFF
    f[42 + 23] = 0xFF;
    UINT64 chain = 0;
    // Following the stated lengths would lead far beyond the 120 bytes, so the offset is cut to
    // the frame length.
    EXPECT_EQ(_BrevFindDataOffsetInNwByteOrderedPacket(f.data(), 120, &chain), 120u);
    f[42 + 7] = 1; // read response with a long opaque
    f[42 + 14] = 0xFF;
    f[42 + 15] = 0xFF;
    EXPECT_EQ(_BrevFindDataOffsetInNwByteOrderedPacket(f.data(), 120, &chain), 120u);
    // The SCTP chunk walk stays within the frame too.
    std::fill(f.begin(), f.end(), 0);
    Ethernet(0x0800);
    Ipv4At(14, 132);
    // The first chunk starts at 34 + 12 = 46 and has its length at 2, so this claims 0xFF00 bytes
    // in an 80-byte frame.
    f[46 + 2] = 0xFF;
    EXPECT_EQ(_BrevFindDataOffsetInNwByteOrderedPacket(f.data(), 80, &chain), 80u);
}

TEST_F(PacketTest, ChecksumsOfTransportHeadersThatDoNotFitFindNoField) {
    std::vector<UINT8> f(BREV_FRAME_BUFFER_BYTES, 0);
    f[13] = 0x08; // host order 0x0800
    f[15] = 0x45;
    // The protocol lies at 22 in host order, since it trades places with the TTL.
    f[22] = 6;
    UINT16 field = 77;
    // A TCP header at 34 needs 20 bytes and would end at 54. The field starts at 77 to show that
    // it is really set to 0 and not just left alone.
    EXPECT_EQ(_BrevGetTcpChecksum(node, f.data(), &field, 0, 40), 0);
    EXPECT_EQ(field, 0);
    f[22] = 17;
    field = 77;
    // Eight bytes of UDP header from 34 would end at 42, beyond the 38 given.
    EXPECT_EQ(_BrevGetUdpChecksum(node, f.data(), &field, 38, 0), 0);
    EXPECT_EQ(field, 0);
    f[38] = 0xFF; // a UDP length beyond the frame is summed as far as it goes
    f[39] = 0xFF;
    (void)_BrevGetUdpChecksum(node, f.data(), &field, 60, 0);
    EXPECT_EQ(field, 40);
    field = 77;
    // The 12-byte SCTP header would end at 46, so 40 bytes are too few here as well.
    EXPECT_EQ(_BrevGetSctpChecksum(node, f.data(), &field, 40, 1), 0u);
    EXPECT_EQ(field, 0);
}

} // namespace

namespace {

// The Internet checksum of a UDP datagram over IPv4, from the wire bytes.
UINT32 UdpSumOnTheWire(const std::vector<UINT8>& f, UINT32 l3, UINT32 length) {
    // Takes a 20-byte IPv4 header; options would shift the UDP header away from this offset.
    const UINT32 l4 = l3 + 20;
    const UINT32 udp_length = f[l4 + 4] << 8 | f[l4 + 5];
    UINT32 sum = 17 + udp_length;
    for (UINT32 i = l3 + 12; i < l3 + 20; i += 2)
        sum += f[i] << 8 | f[i + 1];
    // The loop ends at the stated UDP length or the frame length, whichever comes first. An odd
    // last byte is summed as the high half of a word with a zero low half.
    for (UINT32 i = l4; i < l4 + udp_length && i < length; i += 2)
        sum += f[i] << 8 | (i + 1 < l4 + udp_length ? f[i + 1] : 0);
    while (sum >> 16)
        sum = (sum & 0xFFFF) + (sum >> 16);
    // The sum is returned without its complement. It includes the stored checksum, so 0xFFFF means
    // the datagram is valid.
    return sum;
}

using packet_test::PacketTest;

TEST_F(PacketTest, NfsOverUdpChecksumsCoverTheRpcWordsAsSent) {
    for (UINT32 type : {39u, 40u}) {
        SCOPED_TRACE(type);
        const UINT16 length = Build(type, 0, 200);
        ASSERT_EQ(length, 200);
        EXPECT_EQ(Be32(42 + 4), type == 39 ? 2u : 1u); // the RPC message type on the wire
        // The sum is taken again from the bytes in the frame, so a word summed in one byte order
        // and sent in the other would show: the message type 2 adds 0x0002 as sent, but 0x0200 if
        // its bytes are reversed.
        EXPECT_EQ(UdpSumOnTheWire(frame, 14, length), 0xFFFFu);
    }
}

} // namespace
