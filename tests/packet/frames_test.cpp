// Frame assembly edge cases: the diagnostic frame, sizes, padding, the
// fabric tag, trailers, segments, flow-control frames, command frames, the
// blast reader and the ring loader.
#include <cstdio>
#include <cstring>

#include "core/device_i.h"
#include "packet/brevcrc.h"
#include "packet_fixture.h"

namespace {

using packet_test::PacketTest;

// Builds frames through the fixture's node and checks them byte by byte, from single diagnostic
// frames to segments, flow-control frames and a loaded ring. Format fills a parameter block and
// Build makes a frame in the shared buffer, which the Be16, Be32 and Bytes helpers then read.
// Protocol frames come from the node's slot stack, which is filled innermost header first. The
// node also carries the frame sequence number from one build to the next, so the order of builds
// within a test matters.
TEST_F(PacketTest, DiagnosticFramesCountTheirSequence) {
    ASSERT_EQ(Build(2, 0, 60), 60);
    EXPECT_EQ(Be16(12), 0x8887);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(&frame[18]), 18), "ADAPTER DIAGNOSTIC");
    // The length field counts what follows the 14-byte Ethernet header: 60 - 14 = 46.
    EXPECT_EQ(Be32(36), 46u);
    EXPECT_EQ(Be32(40), 1u);
    EXPECT_EQ(Be32(44), 0u);
    // The header ends at byte 48, which leaves 12 bytes for the counting pattern.
    EXPECT_EQ(Bytes(48, 60), (std::vector<UINT8>{0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11}));
    ASSERT_EQ(Build(2, 0, 60), 60);
    EXPECT_EQ(Be32(40), 2u);
    // A size below the header is raised to it.
    BREV_TXRX_PARAMETERS* p = Format(2, 0, 20);
    EXPECT_EQ(_BrevBuildPacket(node, p, nullptr, 0, nullptr, frame.data()), 48);
    // The raised size is written back to the parameters, so a caller that reuses the block sees 48
    // and no longer 20.
    EXPECT_EQ(p->PacketSize, 48u);
    EXPECT_EQ(BrevGetHeaderSize(node, 2), 48);
}

// The CRC cannot cover its own value, so it is computed while its field is still zero. A receiver
// has to do what the test does: save the field, clear it and recompute over the whole frame.
TEST_F(PacketTest, DiagnosticDataCrcCoversTheFrameWithItsFieldZero) {
    BREV_TXRX_PARAMETERS* p = Format(2, 0, 60);
    p->CalculatePacketDataCrc = TRUE;
    ASSERT_EQ(_BrevBuildPacket(node, p, nullptr, 0, nullptr, frame.data()), 60);
    // Must be read before the memset below clears it.
    const UINT32 stored = Be32(44);
    std::memset(&frame[44], 0, 4);
    EXPECT_EQ(_BrevCrc32Calculate(frame.data(), 60), stored);
}

// The three headers take 8 + 20 + 14 = 42 bytes, so a size of 50 leaves 8 payload bytes, and bytes
// 50 to 63 are zero padding. The UDP length does not count the padding.
TEST_F(PacketTest, ShortFramesArePaddedToSixtyFourUnlessTheLinkHeaderSaysNot) {
    ASSERT_EQ(BrevClearProtocolInfo(node), 0u);
    ASSERT_NE(BrevAddProtocol(node, BREV_HEADER_UDP), nullptr);
    ASSERT_NE(BrevAddProtocol(node, BREV_HEADER_IPV4), nullptr);
    BREV_PROTOCOL_HEADER* eth = BrevAddProtocol(node, BREV_HEADER_ETH_II);
    BREV_TXRX_PARAMETERS* p = Format(8, 0, 50);
    ASSERT_EQ(BrevBuildProtocolPacket(node, p, nullptr, 0, frame.data()), 64);
    EXPECT_EQ(Be16(38), 16); // UDP length: 8 payload bytes
    EXPECT_EQ(Bytes(42, 50), (std::vector<UINT8>{0, 1, 2, 3, 4, 5, 6, 7}));
    EXPECT_EQ(Bytes(50, 64), std::vector<UINT8>(14, 0));
    // A second frame from the same slots fails their validation: assembly
    // left the checksums in the slots' header copies.
    EXPECT_EQ(BrevBuildProtocolPacket(node, p, nullptr, 0, frame.data()), 0);
    // The stack is rebuilt because the slots used above no longer pass validation.
    ASSERT_EQ(BrevClearProtocolInfo(node), 0u);
    ASSERT_NE(BrevAddProtocol(node, BREV_HEADER_UDP), nullptr);
    ASSERT_NE(BrevAddProtocol(node, BREV_HEADER_IPV4), nullptr);
    eth = BrevAddProtocol(node, BREV_HEADER_ETH_II);
    // With the flag off, the frame keeps its requested 50 bytes.
    eth->Options.Basic.PadToMinimum = 0;
    EXPECT_EQ(BrevBuildProtocolPacket(node, p, nullptr, 0, frame.data()), 50);
}

TEST_F(PacketTest, FabricTagGoesInFrontAndIsRecorded) {
    node->PacketInfo->FabricTag[0] = 0x11223344;
    node->PacketInfo->FabricTag[1] = 0x55667788;
    BREV_TXRX_PARAMETERS* p = Format(2, 0, 60);
    p->AddFabricTag = TRUE;
    // The 8 tag bytes come on top of the requested 60. What was at offset 12, the EtherType, is
    // now at 20.
    ASSERT_EQ(_BrevBuildPacket(node, p, nullptr, 0, nullptr, frame.data()), 68);
    EXPECT_EQ(p->PacketSize, 68u);
    EXPECT_EQ(Bytes(0, 8), (std::vector<UINT8>{0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x77, 0x88}));
    EXPECT_EQ(Be16(20), 0x8887);
    EXPECT_EQ(adapter->handle()->PacketContextInfo.FabricTagEnabled, TRUE);
    EXPECT_EQ(Build(2, 0, 60), 60);
    // The flag describes the latest frame and is written by untagged builds too; if it were not,
    // the value from the tagged frame would remain.
    EXPECT_EQ(adapter->handle()->PacketContextInfo.FabricTagEnabled, FALSE);
}

// The limit is 16384 bytes for the finished frame, with everything that is added to the requested
// size. The pairs below sit on both sides of it, and a frame that is too long returns 0 instead of
// being cut.
TEST_F(PacketTest, FramesThatDoNotFitTheBufferAreNotBuilt) {
    EXPECT_EQ(Build(2, 0, 16384), 16384);
    EXPECT_EQ(Build(2, 0, 16385), 0);
    EXPECT_EQ(Build(0, 0, 16385), 0);
    EXPECT_EQ(Build(8, 0, 16384), 16384);
    EXPECT_EQ(Build(8, 0, 16385), 0);
    // 16380 + 8 tag bytes is 16388, too long; 16376 + 8 is exactly 16384.
    BREV_TXRX_PARAMETERS* p = Format(8, 0, 16380);
    p->AddFabricTag = TRUE;
    EXPECT_EQ(_BrevBuildPacket(node, p, nullptr, 0, nullptr, frame.data()), 0);
    p = Format(8, 0, 16376);
    p->AddFabricTag = TRUE;
    EXPECT_EQ(_BrevBuildPacket(node, p, nullptr, 0, nullptr, frame.data()), 16384);
    // Random sizes and caller data are bounded the same way.
    p = Format(8, 0, 64);
    p->GenerateRandomPacketSize = TRUE;
    // Even the smallest size that can be drawn is above the limit, so the result does not depend
    // on the draw.
    p->MinRandomPacketSize = 20000;
    p->MaxRandomPacketSize = 30000;
    EXPECT_EQ(_BrevBuildPacket(node, p, nullptr, 0, nullptr, frame.data()), 0);
    std::vector<UINT8> data(16384, 0x5A);
    p = Format(8, 3, 64);
    // With caller data the frame size follows the data length, not the 64 in the parameters: 16342
    // + 42 header bytes is 16384.
    EXPECT_EQ(_BrevBuildPacket(node, p, nullptr, 16384 - 42, data.data(), frame.data()), 16384);
    EXPECT_EQ(_BrevBuildPacket(node, p, nullptr, 16384 - 41, data.data(), frame.data()), 0);
    // A link CRC that would not fit keeps the frame from being built.
    ASSERT_EQ(BrevClearProtocolInfo(node), 0u);
    ASSERT_NE(BrevAddProtocol(node, BREV_HEADER_UDP), nullptr);
    ASSERT_NE(BrevAddProtocol(node, BREV_HEADER_IPV4), nullptr);
    BREV_PROTOCOL_HEADER* eth = BrevAddProtocol(node, BREV_HEADER_ETH_II);
    // Adds a 4-byte CRC behind the frame, so 16384 no longer fits while 16380 ends exactly at the
    // limit.
    eth->Options.Basic.ComputeChecksum = 1;
    EXPECT_EQ(BrevBuildProtocolPacket(node, Format(8, 0, 16384), nullptr, 0, frame.data()), 0);
    EXPECT_EQ(BrevBuildProtocolPacket(node, Format(8, 0, 16380), nullptr, 0, frame.data()), 16384);
}

// A build that returns 0 for want of headers must not use up a sequence number, or the frames that
// follow would show a gap.
TEST_F(PacketTest, EmptyStackBuildsNothingAndLeavesTheSequence) {
    ASSERT_EQ(BrevClearProtocolInfo(node), 0u);
    const UINT32 sequence = node->PacketInfo->FrameSequence;
    EXPECT_EQ(BrevBuildProtocolPacket(node, Format(8, 0, 64), nullptr, 0, frame.data()), 0);
    EXPECT_EQ(node->PacketInfo->FrameSequence, sequence);
}

TEST_F(PacketTest, PayloadPatterns) {
    struct Case {
        UINT32 pattern;
        UINT32 count;
        std::vector<UINT8> bytes;
    };
    const UINT8 data[] = {0xDE, 0xAD};
    // Pattern 3 repeats the caller's two bytes, 8 repeats a run of five, and 9 writes the byte
    // count as a little-endian 16-bit value, so 4 becomes 04 00.
    const std::vector<Case> cases = {
        {0, 4, {0, 1, 2, 3}},
        {3, 5, {0xDE, 0xAD, 0xDE, 0xAD, 0xDE}},
        {5, 2, {0xFF, 0xFF}},
        {6, 2, {0xAA, 0xAA}},
        {7, 2, {0x5A, 0x5A}},
        {8, 7, {0x0A, 0x0C, 0x0E, 0x05, 0x03, 0x0A, 0x0C}},
        {9, 4, {0x04, 0x00, 0x04, 0x00}},
        {10, 4, {0x00, 0x08, 0x80, 0x00}},
        {11, 2, {0x55, 0x55}},
        {4, 2, {0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pattern);
        // Pre-filled with 0x77 so that a byte the builder skipped would show up.
        std::vector<UINT8> out(c.count, 0x77);
        EXPECT_EQ(_BrevBuildPacketData(node, c.pattern, out.data(), c.count, data, 2), c.count);
        EXPECT_EQ(out, c.bytes);
    }
    std::vector<UINT8> out(300, 0);
    // A count above 255 uses both bytes: 300 is 0x012C, stored as 2C 01.
    ASSERT_EQ(_BrevBuildPacketData(node, 9, out.data(), 300, nullptr, 0), 300u);
    EXPECT_EQ(std::vector<UINT8>(out.begin(), out.begin() + 4), (std::vector<UINT8>{0x2C, 0x01, 0x2C, 0x01}));
    out.assign(14, 0);
    ASSERT_EQ(_BrevBuildPacketData(node, 14, out.data(), 14, nullptr, 0), 14u);
    // Pattern 14 is the broadcast address followed by the adapter's address over and over. In 14
    // bytes that is 6 + 6 and the first 2 bytes of a repeat.
    std::vector<UINT8> expected(6, 0xFF);
    expected.insert(expected.end(), hux_test::kPacketAdapterMac, hux_test::kPacketAdapterMac + 6);
    expected.insert(expected.end(), hux_test::kPacketAdapterMac, hux_test::kPacketAdapterMac + 2);
    EXPECT_EQ(out, expected);
    // Caller data of length 0 is no data: nothing, not a division by 0.
    EXPECT_EQ(_BrevBuildPacketData(node, 3, out.data(), 14, data, 0), 0u);
    EXPECT_EQ(_BrevBuildPacketData(node, 3, out.data(), 14, nullptr, 2), 0u);
    EXPECT_EQ(_BrevBuildPacketData(node, 0, nullptr, 14, nullptr, 0), 0u);
    // The random patterns take their bytes from the node's table.
    out.assign(600, 0);
    ASSERT_EQ(_BrevBuildPacketData(node, 1, out.data(), 600, nullptr, 0), 600u);
    // The values are random, so membership in the 251-entry table is all that can be checked.
    for (UINT8 b : out)
        EXPECT_NE(std::find(node->RandomTable, node->RandomTable + 251, b), node->RandomTable + 251);
}

// Both bounds are allowed results. The draws are random, so the 200 rounds make a wrong bound
// likely to show but cannot prove the range.
TEST_F(PacketTest, RandomLengthsStayInTheirRange) {
    BREV_TXRX_PARAMETERS* p = Format(8, 0, 0);
    p->MinRandomPacketSize = 100;
    p->MaxRandomPacketSize = 200;
    for (int i = 0; i < 200; ++i) {
        const UINT16 length = _BrevGenerateRandomPacketLength(p);
        EXPECT_GE(length, 100);
        EXPECT_LE(length, 200);
    }
}

TEST_F(PacketTest, CtsL3TrailerPadsBehindTheTag) {
    State().cts_l3 = {0xC0DE0001, 0x00000011, 0, 0, 19}; // no command tags: a 16-byte tag
    ASSERT_EQ(HuxSetOffloadMode(adapter->handle(), HUX_OFFLOAD_CTS_L3), 0u);
    BREV_TXRX_PARAMETERS* p = Format(20, 0, 94);
    // 14 + 20 + 16 + 20 header bytes; 94 shrinks by 21 to 73 before the
    // trailer, and 73 less the 16-byte tag needs 3 padding bytes.
    ASSERT_EQ(_BrevBuildPacketForOffload(node, p, nullptr, 0, nullptr, frame.data()), 94);
    // Three padding bytes, their count, one more byte and the 16 zeros after them make 21, which
    // brings 73 back to the requested 94.
    EXPECT_EQ(Bytes(73, 78), (std::vector<UINT8>{0x0F, 0x0F, 0x0F, 3, 0x11}));
    EXPECT_EQ(Bytes(78, 94), std::vector<UINT8>(16, 0));
    // The IPv4 total length includes the trailer: 73 - 14 + 21 = 80, which equals 94 - 14.
    EXPECT_EQ(Be16(16), 73 - 14 + 21);
    EXPECT_EQ(adapter->handle()->PacketContextInfo.EspTrailerLength, 21);
    // The header checksum follows the new total length.
    UINT32 sum = 0;
    for (UINT32 i = 14; i < 34; i += 2)
        sum += Be16(i);
    // Adding all ten header words, checksum included, gives 0xFFFF in one's-complement arithmetic.
    // One fold is enough, as ten 16-bit words carry at most 9 into the upper half.
    EXPECT_EQ((sum & 0xFFFF) + (sum >> 16), 0xFFFFu);
}

// The association supplies the SPI and both sequence numbers, and the builder advances the ESP
// sequence before using it: 9 is stored, 10 goes into the frame and 10 is left in the table for
// the next one.
TEST_F(PacketTest, EspFrameGetsItsTrailerAndAValidHeaderChecksum) {
    HUX_IPSEC_SA_INFO associations[4] = {};
    associations[0].ProtocolType = 1;
    associations[0].SpiValue = 0x1234;
    associations[0].SequenceNumber = 9;
    associations[0].TcpSequenceNo = 500;
    associations[0].IpAddress[3] = 0xC0A80002;
    HUX_IPSEC_INFO ipsec = {};
    ipsec.SaInfo = associations;
    ASSERT_EQ(HuxSetIpSecParams(adapter->handle(), &ipsec), 0u);
    BREV_TXRX_PARAMETERS* p = Format(34, 0, 122);
    ASSERT_EQ(_BrevBuildPacket(node, p, nullptr, 0, nullptr, frame.data()), 122);
    // 122 less the 21-byte trailer is 101. Padding bytes 0, 1, 2, their count 3 and next header 6
    // for TCP come first, and 16 more bytes complete the trailer.
    EXPECT_EQ(Bytes(101, 106), (std::vector<UINT8>{0, 1, 2, 3, 6}));
    EXPECT_EQ(Be16(16), 101 - 14 + 21);
    UINT32 sum = 0;
    for (UINT32 i = 14; i < 34; i += 2)
        sum += Be16(i);
    EXPECT_EQ((sum & 0xFFFF) + (sum >> 16), 0xFFFFu);
    EXPECT_EQ(Be32(34), 0x1234u); // SPI
    EXPECT_EQ(Be32(38), 10u);     // the incremented sequence
    EXPECT_EQ(Be32(54), 500u);    // TCP sequence after the 16-byte ESP header
    EXPECT_EQ(Be16(50), 1025);    // TCP source port
    EXPECT_EQ(adapter->handle()->IpSecInfo.SaInfo[0].SequenceNumber, 10u);
}

// HuxSetIpSecParams has to run before IPsec frames are built. Without a table the builder returns
// 0 instead of following the null pointer.
TEST_F(PacketTest, IpSecFrameNeedsTheAssociationTable) {
    EXPECT_EQ(adapter->handle()->IpSecInfo.SaInfo, nullptr);
    EXPECT_EQ(_BrevBuildIpSecPacket(node, Format(34, 0, 122), nullptr, 0, nullptr, BREV_HEADER_TCP, frame.data()), 0);
}

// Cuts one large TCP frame into MSS-sized segments, each with its own copy of the 54 header bytes
// and with lengths, sequence number and checksum of its own. 1554 - 54 leaves 1500 payload bytes,
// so an MSS of 600 gives 600, 600 and 300.
TEST_F(PacketTest, SegmentsOfATcpFrame) {
    ASSERT_EQ(BrevClearProtocolInfo(node), 0u);
    BREV_PROTOCOL_HEADER* tcp = BrevAddProtocol(node, BREV_HEADER_TCP);
    tcp->Options.Tcp.Mss = 600;
    // Slot headers are kept in host order, so the lowest byte comes first; the frame carries the
    // number in network order.
    tcp->Header[4] = 0x78; // sequence 0x12345678, host order
    tcp->Header[5] = 0x56;
    tcp->Header[6] = 0x34;
    tcp->Header[7] = 0x12;
    tcp->Header[12] |= 0x0A; // PSH and SYN
    ASSERT_NE(BrevAddProtocol(node, BREV_HEADER_IPV4), nullptr);
    ASSERT_NE(BrevAddProtocol(node, BREV_HEADER_ETH_II), nullptr);
    const UINT16 length = BrevBuildProtocolPacket(node, Format(6, 0, 1554), nullptr, 0, frame.data());
    ASSERT_EQ(length, 1554);
    std::vector<UINT8> segments(BREV_SEGMENT_BUFFER_BYTES);
    UINT32 lengths[BREV_MAX_SEGMENTS] = {};
    UINT32 count = 0;
    ASSERT_EQ(_BrevBuildPacketSegments(node, frame.data(), length, segments.data(), lengths, &count), 0u);
    ASSERT_EQ(count, 3u);
    const UINT32 payloads[3] = {600, 600, 300};
    for (UINT32 k = 0; k < 3; ++k) {
        SCOPED_TRACE(k);
        // Segments lie back to back. The fixed step of 54 + 600 bytes works because only the last
        // one can be shorter.
        const UINT8* s = &segments[k * 654];
        EXPECT_EQ(lengths[k], 54 + payloads[k]);
        const UINT32 sequence = static_cast<UINT32>(s[38]) << 24 | s[39] << 16 | s[40] << 8 | s[41];
        EXPECT_EQ(sequence, 0x12345678u + k * 600);
        EXPECT_EQ((s[16] << 8 | s[17]), static_cast<int>(40 + payloads[k]));
        const UINT8 flags = s[47] & 0x0A;
        EXPECT_EQ(flags, k == 0 ? 0 : 0x0A);
        EXPECT_EQ(std::memcmp(s + 54, &frame[54 + k * 600], payloads[k]), 0);
        // Every segment's TCP checksum verifies over its pseudo-header.
        UINT32 sum = 6 + 20 + payloads[k];
        for (UINT32 i = 26; i < 34; i += 2)
            sum += s[i] << 8 | s[i + 1];
        for (UINT32 i = 34; i < 54 + payloads[k]; i += 2)
            sum += s[i] << 8 | (i + 1 < 54 + payloads[k] ? s[i + 1] : 0);
        // Hundreds of words are added here, so the fold repeats until no carry is left.
        while (sum >> 16)
            sum = (sum & 0xFFFF) + (sum >> 16);
        EXPECT_EQ(sum, 0xFFFFu);
    }
    // An exact multiple of the segment size has no short last segment.
    ASSERT_EQ(BrevClearProtocolInfo(node), 0u);
    BrevAddProtocol(node, BREV_HEADER_TCP)->Options.Tcp.Mss = 600;
    ASSERT_NE(BrevAddProtocol(node, BREV_HEADER_IPV4), nullptr);
    ASSERT_NE(BrevAddProtocol(node, BREV_HEADER_ETH_II), nullptr);
    ASSERT_EQ(BrevBuildProtocolPacket(node, Format(6, 0, 1254), nullptr, 0, frame.data()), 1254);
    ASSERT_EQ(_BrevBuildPacketSegments(node, frame.data(), 1254, segments.data(), lengths, &count), 0u);
    // 1254 - 54 is 1200, exactly two segments; rounding up carelessly would add an empty third.
    EXPECT_EQ(count, 2u);
    EXPECT_EQ(lengths[1], 654u);
}

// The checks must come before the first write, as a refused call has to leave the count and the
// buffer as they were. The 77 and 0xEE values below are there to reveal an early write.
TEST_F(PacketTest, SegmentationRefusesWhatItCannotHold) {
    ASSERT_EQ(BrevClearProtocolInfo(node), 0u);
    BREV_PROTOCOL_HEADER* tcp = BrevAddProtocol(node, BREV_HEADER_TCP);
    ASSERT_NE(BrevAddProtocol(node, BREV_HEADER_IPV4), nullptr);
    ASSERT_NE(BrevAddProtocol(node, BREV_HEADER_ETH_II), nullptr);
    const UINT16 length = BrevBuildProtocolPacket(node, Format(6, 0, 9054), nullptr, 0, frame.data());
    ASSERT_EQ(length, 9054);
    std::vector<UINT8> segments(BREV_SEGMENT_BUFFER_BYTES, 0xEE);
    UINT32 lengths[BREV_MAX_SEGMENTS] = {};
    UINT32 count = 77;
    struct Case {
        UINT32 mss;
        HUX_STATUS answer;
    };
    // 9000 payload bytes: MSS 0 divides by nothing; 100 makes 90 segments;
    // 280 makes 33; 290 makes 32 segments of 54 header bytes (10,728 bytes).
    for (const Case& c : {Case{0, 1}, Case{100, 1}, Case{280, 1}, Case{290, 0}}) {
        SCOPED_TRACE(c.mss);
        // The MSS is read from the slot when the frame is cut, so one built frame serves all four
        // cases.
        tcp->Options.Tcp.Mss = c.mss;
        count = 77;
        std::fill(segments.begin(), segments.end(), 0xEE);
        EXPECT_EQ(_BrevBuildPacketSegments(node, frame.data(), length, segments.data(), lengths, &count), c.answer);
        if (c.answer != 0) {
            EXPECT_EQ(count, 77u);
            EXPECT_EQ(segments[0], 0xEE);
        } else {
            // 9000 / 290 is just over 31, so a short 32nd segment is needed, and 32 is still
            // accepted while 33 is not.
            EXPECT_EQ(count, 32u);
        }
    }
    // 16,384-byte frames with the 18,252-byte buffer: 9 segments of MSS
    // 1830 need 9 x 54 + 16,330 bytes.
    ASSERT_EQ(BrevClearProtocolInfo(node), 0u);
    tcp = BrevAddProtocol(node, BREV_HEADER_TCP);
    ASSERT_NE(BrevAddProtocol(node, BREV_HEADER_IPV4), nullptr);
    ASSERT_NE(BrevAddProtocol(node, BREV_HEADER_ETH_II), nullptr);
    ASSERT_EQ(BrevBuildProtocolPacket(node, Format(6, 0, 16384), nullptr, 0, frame.data()), 16384);
    tcp->Options.Tcp.Mss = 1830;
    // 486 header bytes and 16,330 payload bytes make 16,816, which fits the buffer.
    EXPECT_EQ(_BrevBuildPacketSegments(node, frame.data(), 16384, segments.data(), lengths, &count), 0u);
    EXPECT_EQ(count, 9u);
}

// The third argument selects the frame type, and a null destination means the broadcast address.
// Type 0 takes one pause value, type 1 takes nine words and type 2 takes none, so null is accepted
// there.
TEST_F(PacketTest, FlowControlFrames) {
    const UINT16 pause[1] = {0xFFFF};
    ASSERT_EQ(BrevBuildFlowControlFrame(node, nullptr, 0, pause, frame.data()), 60);
    EXPECT_EQ(Bytes(12, 18), (std::vector<UINT8>{0x88, 0x08, 0x00, 0x01, 0xFF, 0xFF}));
    EXPECT_EQ(Bytes(18, 60), std::vector<UINT8>(42, 0));
    EXPECT_EQ(Bytes(0, 6), std::vector<UINT8>(6, 0xFF));
    // Dirties the buffer so that the zeros expected below must come from the builder. It clears 64
    // bytes although the frame it reports is 60 long.
    std::fill(frame.begin(), frame.begin() + 64, 0x77);
    // The first word is the class bit mask and the other eight are the pause times of classes 0 to
    // 7, which makes 18 bytes from offset 16.
    const UINT16 classes[9] = {0x00FF, 1, 2, 3, 4, 5, 6, 7, 8};
    ASSERT_EQ(BrevBuildFlowControlFrame(node, nullptr, 1, classes, frame.data()), 60);
    EXPECT_EQ(Bytes(12, 16), (std::vector<UINT8>{0x88, 0x08, 0x01, 0x01}));
    EXPECT_EQ(Bytes(16, 34), (std::vector<UINT8>{0x00, 0xFF, 0, 1, 0, 2, 0, 3, 0, 4, 0, 5, 0, 6, 0, 7, 0, 8}));
    EXPECT_EQ(Bytes(34, 64), std::vector<UINT8>(30, 0)); // 64 bytes cleared
    const UINT8 destination[6] = {1, 2, 3, 4, 5, 6};
    ASSERT_EQ(BrevBuildFlowControlFrame(node, destination, 2, nullptr, frame.data()), 60);
    EXPECT_EQ(Bytes(0, 6), std::vector<UINT8>(destination, destination + 6));
    EXPECT_EQ(Bytes(12, 18), (std::vector<UINT8>{0x81, 0x00, 0x00, 0x00, 0x88, 0x86}));
    EXPECT_EQ(Bytes(32, 36), (std::vector<UINT8>{0x88, 0x86, 0x00, 0x00}));
    // An unknown type still returns a 60-byte frame, but the pause value is not copied into it.
    ASSERT_EQ(BrevBuildFlowControlFrame(node, nullptr, 9, pause, frame.data()), 60);
    EXPECT_EQ(Be16(16), 0);
}

// The signature sits right behind the 14-byte Ethernet header, without a terminator, and the
// command follows as a little-endian 16-bit value. 0 means that this is no command frame.
TEST(PacketCommand, SignatureIsCaseSensitive) {
    UINT8 f[64] = {};
    std::memcpy(f + 14, "BREV COMMAND", 12);
    f[26] = 0x34;
    f[27] = 0x12;
    EXPECT_EQ(_BrevIdentifyCommandPacket(f), 0x1234u);
    f[15] = 'r';
    EXPECT_EQ(_BrevIdentifyCommandPacket(f), 0u);
}

std::vector<UINT8> ReadBlast(const char* text, UINT32 length, UINT32* got) {
    FILE* file = fmemopen(const_cast<char*>(text), std::strlen(text), "r");
    // One byte more than asked for, because an unpaired last digit is stored in the byte after the
    // counted ones.
    std::vector<UINT8> buffer(length + 1, 0);
    *got = _BrevReadOneBlastPacket(file, buffer.data(), length);
    std::fclose(file);
    return buffer;
}

// Digits pair up across spaces and a semicolon ends the packet. If the text ends early, reading
// starts again at the top until the length is reached.
TEST(PacketBlast, HexPairsSemicolonsAndRewinding) {
    UINT32 got = 0;
    auto b = ReadBlast("0a 1B;", 10, &got);
    EXPECT_EQ(got, 2u);
    EXPECT_EQ(b[0], 0x0A);
    EXPECT_EQ(b[1], 0x1B);
    // Two bytes need four digits but there are three: a, b, c, and then a again after the rewind,
    // giving AB and CA.
    b = ReadBlast("abc", 2, &got);
    EXPECT_EQ(got, 2u);
    EXPECT_EQ(b[0], 0xAB);
    EXPECT_EQ(b[1], 0xCA);
    b = ReadBlast("123;", 10, &got);
    EXPECT_EQ(got, 1u);
    EXPECT_EQ(b[1], 0x30); // the odd digit's high nibble, not counted
    // Text without a hex digit must end with 0, although rewinding alone would never fill the
    // buffer.
    b = ReadBlast("zz", 4, &got);
    EXPECT_EQ(got, 0u);
    EXPECT_EQ(_BrevReadOneBlastPacket(nullptr, b.data(), 4), 0u);
    FILE* empty = fmemopen(const_cast<char*>("x"), 1, "r");
    EXPECT_EQ(_BrevReadOneBlastPacket(empty, b.data(), 0), 0u);
    std::fclose(empty);
}

TEST_F(PacketTest, RingLoaderLoadsOneFrameMoreThanTheRingHolds) {
    State().tx_descriptors = 5;
    const UINT8 destination[6] = {0x02, 0, 0, 0, 0, 9};
    ASSERT_EQ(_BrevBuildAndLoadPacketsRing(node, Format(2, 0, 60), destination), 0u);
    ASSERT_EQ(State().loaded_frames.size(), 6u);
    // The first frame is loaded with the context 0xFFFFFFFF, and the five after it count down from
    // the ring size to 1.
    EXPECT_EQ(State().load_contexts, (std::vector<UINT32>{0xFFFFFFFFu, 5, 4, 3, 2, 1}));
    for (UINT32 i = 0; i < 6; ++i) {
        const auto& f = State().loaded_frames[i];
        ASSERT_EQ(f.size(), 60u);
        EXPECT_EQ(std::vector<UINT8>(f.begin(), f.begin() + 6), std::vector<UINT8>(destination, destination + 6));
        // Byte 43 is the low byte of the sequence number at offset 40. The loader builds each
        // frame anew instead of loading one frame six times.
        EXPECT_EQ(f[43], i + 1); // each frame its own sequence number
    }
    EXPECT_EQ(_BrevBuildAndLoadPacketsRing(nullptr, parameters, destination), 1u);
}

TEST_F(PacketTest, SimplePacketBuildersGiveTheBroadcastAddressByDefault) {
    EXPECT_EQ(BrevBuildSimplePacket(node, nullptr, 2, 0, 60, nullptr, 0, frame.data()), 60);
    EXPECT_EQ(Bytes(0, 6), std::vector<UINT8>(6, 0xFF));
    EXPECT_EQ(BrevBuildSimplePacket(nullptr, nullptr, 2, 0, 60, nullptr, 0, frame.data()), 0);
    // Missing parameters, like a missing node, give length 0.
    EXPECT_EQ(BrevBuildPacket(node, nullptr, nullptr, 0, nullptr, frame.data()), 0);
    const UINT8 data[3] = {1, 2, 3};
    // Type 0 has no header at all: the three data bytes are repeated until the 7 requested bytes
    // are full.
    EXPECT_EQ(BrevBuildPacket(node, Format(0, 3, 7), nullptr, 3, data, frame.data()), 7);
    EXPECT_EQ(Bytes(0, 7), (std::vector<UINT8>{1, 2, 3, 1, 2, 3, 1}));
    EXPECT_EQ(BrevBuildPacket(node, Format(1, 0, 60), nullptr, 0, nullptr, frame.data()), 60);
    // Type 1 carries a length where other frames have an EtherType: 60 - 14 = 46.
    EXPECT_EQ(Be16(12), 46);
}

} // namespace
