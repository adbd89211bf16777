// The default headers of every kind BrevAddProtocol builds, the
// next-protocol rules and the length-field rules.
#include <cstring>

#include "packet/brevpacket_internal.h"
#include "packet_fixture.h"

namespace {

using packet_test::PacketTest;

// Checks the slots that BrevAddProtocol fills against a table of expected bytes, then the two
// steps that link slots together: choosing a next-protocol value and filling in length fields.
// Headers are stacked from the inside out, so slot 0 is the innermost and a higher index wraps the
// ones before it. The tests work on the fixture's node and clear its stack before building a new
// one.
struct DefaultRow {
    UINT32 kind;
    // The expected length without VLAN tags; for kinds 41 and 42 the test adds the tags that were
    // drawn.
    UINT32 length;
    std::vector<std::pair<UINT32, std::vector<UINT8>>> bytes; // host-order slot bytes at offsets
};

// Lists selected bytes, not whole headers, so an offset missing from a row is simply not checked.
const std::vector<DefaultRow>& Defaults() {
    static const std::vector<DefaultRow> rows = {
        {3, 14, {{0, {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x02, 0x1B, 0x21, 0x17, 0x00, 0x01, 0x88, 0x88}}}},
        {4, 22, {{12, {0, 0, 0xAA, 0xAA, 0x03, 0, 0, 0, 0x00, 0x08}}}},
        {10, 128, {{12, {0x00, 0x81, 0x01, 0x00, 0x06, 0x89}}, {31, {14}}, {45, {3}}, {56, {1, 1, 1, 1, 1, 0}}}},
        {11, 64, {{31, {14}}, {32, {0x22, 0, 0, 0x06}}, {44, {0xFF, 0}}, {48, {0x50, 0x02, 0x50, 0x03}}}},
        {22, 128, {{31, {13}}}},
        {23, 64, {{31, {13}}, {60, {0x42}}}},
        {25, 18, {{12, {0x00, 0x81, 0x01, 0x00, 0x88, 0x88}}}},
        {26, 26, {{12, {0x00, 0x81, 0x01, 0x00, 0x08, 0x00, 0xAA, 0xAA, 0x03, 0, 0, 0, 0x00, 0x08}}}},
        {27, 34, {{0, {1, 2, 0, 0}}, {20, {0, 0, 1, 2, 3, 4, 5, 6, 0x40, 0x01, 0xCD, 0xAB, 0, 0}}}},
        {29, 14, {{12, {0, 0}}}},
        {31, 20, {{0, {0x00, 0x45, 20, 0, 0, 0, 0, 0, 253, 0xFF, 0, 0, 0x01, 0, 0xA8, 0xC0, 0xFF, 0xFF, 0xFF, 0xFF}}}},
        {32, 40, {{0, {0, 0, 0, 0x60, 6, 0, 59, 64, 0x01, 0x20, 0, 0}}, {24, std::vector<UINT8>(16, 0xFF)}}},
        {33, 36, {{0, {253, 7, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0}}, {20, std::vector<UINT8>(16, 0)}}},
        {34, 16, {{0, {1, 0, 0, 0, 1, 0, 0, 0}}}},
        {36, 20, {{0, {0xFD, 0x03, 0xFE, 0x03, 0, 0, 0, 0, 0, 0, 0, 0, 0x00, 0x50, 0xFF, 0xFF, 0, 0, 0, 0}}}},
        {37, 8, {{0, {0xFD, 0x03, 0xFE, 0x03, 8, 0, 0, 0}}}},
        {38, 12, {{0, {0xFE, 0x03, 0xFD, 0x03}}, {8, {0, 0, 0, 0}}}},
        {39, 52, {{0, {0, 0, 0, 0, 2, 0, 0, 0, 0x63, 0x8A, 0x01, 0, 4, 0, 0, 0, 38, 0, 0, 0, 0, 0, 0, 0}}}},
        {40, 32, {{0, {0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}}}},
        {41, 16, {{0, {0x02, 0x1B, 0x21, 0x17, 0x00, 0x01, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}}}},
        {42, 16, {{12, {0, 0, 0, 0}}}},
        {43, 16, {{0, {0, 0, 0, 0, 0x87, 0x54, 0xDA, 0x02, 0x87, 0x54, 0xDA, 0x02, 0, 0, 0, 0}}}},
        {53, 8, {{0, {0x00, 0x20, 0x58, 0x65, 0x00, 0x00, 0x01, 0x00}}}},
        {54, 8, {{0, {0x08, 0, 0, 0, 0, 0, 1, 0}}}},
    };
    return rows;
}

TEST_F(PacketTest, DefaultHeadersOfEveryKind) {
    // Tags without settings: no command tags and no skip words; the VLAN
    // count is drawn at random.
    for (const DefaultRow& row : Defaults()) {
        SCOPED_TRACE(row.kind);
        // Empties the stack so that the new header lands in slot 0 with nothing below it.
        // Otherwise its next-protocol field would depend on the row before.
        ASSERT_EQ(BrevClearProtocolInfo(node), 0u);
        BREV_PROTOCOL_HEADER* slot = BrevAddProtocol(node, row.kind);
        ASSERT_NE(slot, nullptr);
        EXPECT_EQ(packet_test::Copy(slot->HeaderType), row.kind);
        UINT32 expected = row.length;
        // These two kinds grow by 4 bytes per VLAN tag. The count is random, so it has to be read
        // back from the slot: two tags make 16 + 8 = 24 bytes.
        if (row.kind == 41 || row.kind == 42)
            expected += 4u * slot->Options.Tag.VlanCount;
        EXPECT_EQ(packet_test::Copy(slot->HeaderLength), expected);
        for (const auto& [offset, bytes] : row.bytes)
            EXPECT_EQ(std::vector<UINT8>(slot->Header + offset, slot->Header + offset + bytes.size()), bytes)
                << "at " << offset;
    }
    // Every kind of the builder table has a row here, and every row a builder.
    for (const BREV_HEADER_KIND_ROW& row : _BrevHeaderKindTable()) {
        // Kinds without a builder cannot be added and need no expected row.
        if (row.Builder == nullptr)
            continue;
        bool found = false;
        for (const DefaultRow& d : Defaults())
            found = found || d.kind == row.Kind;
        // Fails when a kind gains a builder but no row in Defaults, which the loop above could not
        // notice.
        EXPECT_TRUE(found) << row.Kind;
    }
}

TEST_F(PacketTest, NextProtocolValuesOfTheHeaderBelow) {
    struct Case {
        // The kind placed in slot 0, whose value the four functions must report when asked for
        // slot 1.
        UINT32 below;
        // One header gets a different number from each kind of carrier: IPv4 (31) is EtherType
        // 0x0800 to Ethernet but protocol 4 to an outer IPv4 or IPv6 header. Kinds without an
        // EtherType of their own give 0x8888.
        UINT16 ethernet, ipv4, ipv6, tag;
    };
    const Case cases[] = {
        {27, 0x88F7, 253, 254, 0}, {31, 0x0800, 4, 4, 0x0800}, {32, 0x86DD, 41, 41, 0x86DD}, {33, 0x8888, 51, 51, 0},
        {34, 0x8888, 50, 50, 0},   {43, 0x8888, 50, 50, 0},    {36, 0x8888, 6, 6, 6},        {37, 0x8888, 17, 17, 17},
        {38, 0x8888, 132, 132, 0}, {53, 0x8888, 47, 254, 0},   {54, 0x8888, 253, 254, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.below);
        ASSERT_EQ(BrevClearProtocolInfo(node), 0u);
        ASSERT_NE(BrevAddProtocol(node, c.below), nullptr);
        BREV_PROTOCOL_HEADER* above = BrevAddProtocol(node, BREV_HEADER_GRE); // a slot at index 1
        above->Header[6] = 0x11;                                              // not an extension number
        EXPECT_EQ(_BrevGetHigherProtocolValueEthII(node, 1), c.ethernet);
        EXPECT_EQ(_BrevGetHigherProtocolValueIpV4(node, 1), c.ipv4);
        EXPECT_EQ(_BrevGetHigherProtocolValueIpV6(node, 1), c.ipv6);
        EXPECT_EQ(_BrevGetHigherProtocolValueCtsSia(node, 1), c.tag);
    }
    ASSERT_EQ(BrevClearProtocolInfo(node), 0u);
    // Slot 0 has nothing below it, so each function returns its fallback. For IPv6 that is 59, the
    // standard number for no next header.
    EXPECT_EQ(_BrevGetHigherProtocolValueEthII(node, 0), 0x8888);
    EXPECT_EQ(_BrevGetHigherProtocolValueIpV4(node, 0), 253);
    EXPECT_EQ(_BrevGetHigherProtocolValueIpV6(node, 0), 59);
    // The node has eight slots, 0 to 7, so index 8 is out of range and gets the same fallback.
    EXPECT_EQ(_BrevGetHigherProtocolValueEthII(node, 8), 0x8888);
}

TEST_F(PacketTest, LengthFieldRules) {
    // UDP / IPv4 / PTP / 802.3 raw with 10 payload bytes.
    ASSERT_EQ(BrevClearProtocolInfo(node), 0u);
    for (UINT32 kind : {37u, 31u, 27u, 29u})
        ASSERT_NE(BrevAddProtocol(node, kind), nullptr);
    // Goes in as the payload size and comes back as the frame size. The walk adds each header in
    // turn: 10 + 8 = 18, + 20 = 38, + 34 = 72, + 14 = 86.
    UINT32 a = 10;
    ASSERT_EQ(_BrevUpdateLengthFieldValues(node, 4, &a), 0u);
    // Taken once and used again after later clears, so the test relies on the slot array staying
    // where it is.
    const BREV_PROTOCOL_HEADER* s = node->PacketInfo->ProtocolHeaders;
    using brev_packet::Get16;
    EXPECT_EQ(Get16(s[0].Header + 4), 18);      // UDP length
    EXPECT_EQ(Get16(s[1].Header + 2), 38);      // IPv4 total length
    EXPECT_EQ(Get16(s[1].Header) >> 8, 0x45);   // IHL from the length
    EXPECT_EQ(Get16(s[2].Header + 2), 38 + 30); // PTP messageLength = payload + 30
    EXPECT_EQ(Get16(s[3].Header + 12), 72);
    EXPECT_EQ(a, 86u);
    // A short 802.3 frame's length field says 64 less its header.
    ASSERT_EQ(BrevClearProtocolInfo(node), 0u);
    ASSERT_NE(BrevAddProtocol(node, 29u), nullptr);
    a = 10;
    ASSERT_EQ(_BrevUpdateLengthFieldValues(node, 1, &a), 0u);
    // 10 + 14 is just 24 bytes, so the total is raised to 64 and the field becomes 50, padding
    // included.
    EXPECT_EQ(Get16(s[0].Header + 12), 64 - 14);
    EXPECT_EQ(a, 64u);
    // TCP data offset, IPv6 payload, AH length by the IP above, SNAP.
    ASSERT_EQ(BrevClearProtocolInfo(node), 0u);
    for (UINT32 kind : {36u, 33u, 32u, 4u})
        ASSERT_NE(BrevAddProtocol(node, kind), nullptr);
    a = 100;
    ASSERT_EQ(_BrevUpdateLengthFieldValues(node, 4, &a), 0u);
    // The offset counts 32-bit words: 20 / 4 = 5.
    EXPECT_EQ(Get16(s[0].Header + 12) >> 12, 5);
    // The builder's default is 7; with IPv6 in the slot above, the walk changes it to 8.
    EXPECT_EQ(packet_test::Copy(s[1].Header[1]), 8);
    EXPECT_EQ(Get16(s[2].Header + 4), 100 + 20 + 36);
    // The last 8 bytes are the part of the 22-byte SNAP header that follows the 14-byte link
    // header, which the field counts as data.
    EXPECT_EQ(Get16(s[3].Header + 12), 100 + 20 + 36 + 40 + 8);
    // SCTP counts its header and chunks, not the payload.
    ASSERT_EQ(BrevClearProtocolInfo(node), 0u);
    ASSERT_NE(BrevAddProtocol(node, 38u), nullptr);
    ASSERT_NE(BrevAddProtocol(node, 31u), nullptr);
    a = 50;
    ASSERT_EQ(_BrevUpdateLengthFieldValues(node, 2, &a), 0u);
    // The 50 payload bytes are left out, so the IPv4 total is 32.
    EXPECT_EQ(Get16(s[1].Header + 2), 12 + 20);
    // An unknown kind stops the walk; more than eight slots is refused.
    ASSERT_EQ(BrevClearProtocolInfo(node), 0u);
    // Written straight into the slot to get a kind that the length walk has no rule for.
    node->PacketInfo->ProtocolHeaders[0].HeaderType = 35;
    EXPECT_EQ(_BrevUpdateLengthFieldValues(node, 1, &a), HUX_NOT_IMPLEMENTED);
    EXPECT_EQ(_BrevUpdateLengthFieldValues(node, 9, &a), 1u);
}

} // namespace
