// Offload frames on the stand-in adapter: what the offload mode changes,
// tag settings and what the builder tells the adapter, filter frames and
// RSS frames.
#include <cstring>

#include "core/device_i.h"
#include "packet_fixture.h"

namespace {

using packet_test::PacketTest;

// The source port of the node's slot 0 (host order).
UINT16 SourcePort(BREV_ADAPTER_NODE* node) {
    const UINT8* h = node->PacketInfo->ProtocolHeaders[0].Header;
    return static_cast<UINT16>(h[0] | h[1] << 8);
}

TEST_F(PacketTest, TsoLeavesTheChecksumsToTheAdapter) {
    ASSERT_EQ(HuxSetOffloadMode(adapter->handle(), HUX_OFFLOAD_TSO), 0u);
    ASSERT_EQ(_BrevBuildPacketForOffload(node, Format(6, 0, 200), nullptr, 0, nullptr, frame.data()), 200);
    const BREV_PROTOCOL_HEADER* s = node->PacketInfo->ProtocolHeaders;
    EXPECT_EQ(packet_test::Copy(s[0].Options.Tcp.ChecksumMode), 2u);
    EXPECT_EQ(packet_test::Copy(s[0].Options.Tcp.TrackSequence), 1);
    EXPECT_EQ(Be16(20), 0x4000);      // don't fragment
    EXPECT_EQ(Be32(26), 0xC0440001u); // 192.68.0.1
    EXPECT_EQ(Be32(30), 0xC0440002u); // 192.68.0.2
    EXPECT_EQ(Be16(24), 0);           // no software header checksum
    EXPECT_EQ(Be16(34), 1025);
    EXPECT_EQ(Be16(36), 23);
    EXPECT_EQ(frame[47], 0x10); // ACK
    EXPECT_EQ(Bytes(0, 6), std::vector<UINT8>(hux_test::kPacketAdapterMac, hux_test::kPacketAdapterMac + 6));
    // The pseudo-header sum without the length: addresses and protocol.
    UINT32 sum = 0xC044 + 0x0001 + 0xC044 + 0x0002 + 6;
    sum = (sum & 0xFFFF) + (sum >> 16);
    EXPECT_EQ(Be16(50), sum);
    EXPECT_EQ(node->PacketInfo->NextTcpSequence, 1u + (200 - 54));
    // Checksum offload without TSO: the sum with the length.
    ASSERT_EQ(HuxSetOffloadMode(adapter->handle(), HUX_OFFLOAD_TX_TCP_CHECKSUM), 0u);
    ASSERT_EQ(_BrevBuildPacketForOffload(node, Format(6, 0, 200), nullptr, 0, nullptr, frame.data()), 200);
    EXPECT_EQ(packet_test::Copy(node->PacketInfo->ProtocolHeaders[0].Options.Tcp.ChecksumMode), 1u);
    EXPECT_NE(Be16(24), 0); // the IPv4 checksum stays with software
}

TEST_F(PacketTest, TagSettingsShapeTheTagsAndTheAdapterIsTold) {
    State().cts_l2 = {0x00080000, 0x88E5, 18, 0, 0};
    State().sia = {0x00050000, 0x30000000, 18, 16, 17}; // IP present, one skip word
    std::srand(5);
    ASSERT_EQ(BrevClearProtocolInfo(node), 0u);
    ASSERT_NE(BrevAddProtocol(node, BREV_HEADER_IPV4), nullptr);
    BREV_PROTOCOL_HEADER* cts = BrevAddProtocol(node, BREV_HEADER_CTS_L2);
    EXPECT_EQ(packet_test::Copy(cts->HeaderLength), 16u + 4u * cts->Options.Tag.VlanCount + 2u * 2u);
    ASSERT_EQ(State().double_vlan.size(), 1u);
    EXPECT_EQ(State().double_vlan[0], cts->Options.Tag.VlanCount == 2 ? TRUE : FALSE);
    ASSERT_EQ(BrevClearProtocolInfo(node), 0u);
    ASSERT_NE(BrevAddProtocol(node, BREV_HEADER_IPV4), nullptr);
    BREV_PROTOCOL_HEADER* sia = BrevAddProtocol(node, BREV_HEADER_SIA);
    const UINT32 v = sia->Options.Tag.VlanCount;
    EXPECT_EQ(packet_test::Copy(sia->HeaderLength), 4 * v + 2 + 14 + 4 + 20 + 2);
    ASSERT_EQ(State().sia_updates.size(), 1u);
    EXPECT_EQ(State().sia_updates[0].first, 0x00058848u);
    EXPECT_EQ(State().sia_updates[0].second, 0x0800u | 0x30000000u | (v > 0 ? 100u << 16 : 0u));
    // Out-of-range settings are cut to zero.
    State().cts_l2 = {0x7C0000, 0, 17, 0, 0}; // a command tag length of 62
    ASSERT_EQ(BrevClearProtocolInfo(node), 0u);
    cts = BrevAddProtocol(node, BREV_HEADER_CTS_L2);
    EXPECT_EQ(packet_test::Copy(cts->Options.Tag.CommandTagLength), 0);
}

TEST_F(PacketTest, FilterFramesMatchTheAdaptersFilters) {
    ASSERT_EQ(HuxSetOffloadMode(adapter->handle(), HUX_OFFLOAD_FLOW_DIRECTOR | HUX_OFFLOAD_TUPLE_FILTERS), 0u);
    std::vector<HUX_FLOWDIRECTOR_FILTER_INFO> fd(State().flow_director_filters);
    for (UINT32 i = 0; i < fd.size(); ++i) {
        fd[i].FlowId.SourceIp[3] = 0x0A000001 + i;
        fd[i].FlowId.DestIp[3] = 0x0A000101 + i;
        fd[i].FlowId.SourcePort = static_cast<UINT16>(0x101 + i);
        fd[i].FlowId.DestPort = static_cast<UINT16>(1 + i);
        fd[i].FlowId.FlowType = static_cast<UINT8>(i & 1);
    }
    HUX_FLOWDIRECTOR_INFO info = {};
    info.FilterInfo = fd.data();
    info.PacketType.ProtocolMask = 7;
    ASSERT_EQ(HuxSetFDParams(adapter->handle(), &info, TRUE), 0u);
    ASSERT_EQ(_BrevSetFDPacket(node, Format(8, 0, 128), 17), 0u); // 17 mod 16 = filter 1 (UDP)
    EXPECT_EQ(adapter->handle()->FDInfo.CurrentFilter, 1);
    EXPECT_EQ(parameters->PacketFormat >> 16, 0xFF37u);
    ASSERT_EQ(BrevBuildProtocolPacket(node, parameters, nullptr, 0, frame.data()), 128);
    EXPECT_EQ(frame[23], 17);
    EXPECT_EQ(Be32(26), 0x0A000002u);
    EXPECT_EQ(Be32(30), 0x0A000102u);
    EXPECT_EQ(Be16(34), 0x102);
    EXPECT_EQ(Be16(36), 2);
    // A mask without the filter's kind and slot 0 in use: nothing changes.
    adapter->handle()->FDInfo.PacketType.ProtocolMask = 1; // TCP only
    ASSERT_EQ(BrevClearProtocolInfo(node), 0u);
    ASSERT_NE(BrevAddProtocol(node, BREV_HEADER_GRE), nullptr);
    ASSERT_EQ(_BrevSetFDPacket(node, parameters, 1), 0u);
    EXPECT_EQ(_BrevGetNumberOfProtocolHeadersAdded(node->PacketInfo), 1u);
    EXPECT_EQ(packet_test::Copy(node->PacketInfo->ProtocolHeaders[0].HeaderType), BREV_HEADER_GRE);
    // With slot 0 free the next filter of a kind in the mask is taken.
    ASSERT_EQ(BrevClearProtocolInfo(node), 0u);
    ASSERT_EQ(_BrevSetFDPacket(node, parameters, 1), 0u);
    EXPECT_EQ(packet_test::Copy(node->PacketInfo->ProtocolHeaders[0].HeaderType), BREV_HEADER_TCP);
    EXPECT_EQ(SourcePort(node), 0x103);
}

} // namespace
