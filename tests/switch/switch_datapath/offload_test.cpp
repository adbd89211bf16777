// Offloads on frames: the offload mode table, the descriptor's TSO and
// checksum fields as the chip receives them, RSS with the known answer (a
// TCP frame from 66.9.149.187:2749 to 161.142.100.80:1766 hashes to
// 0x19D908AF and lands on queue 47), the redirection table, the receive
// checksum indications, and VLAN filtering.
#include "models/wire/frame.h"
#include "switch_datapath_fixture.h"

namespace switch_offload_test {
namespace {

using switch_datapath_test::kPfStation;
using switch_datapath_test::SwitchDatapathTest;

constexpr HUX_OFFLOAD_CAPABILITIES kRss = 0x1000000u, kTso = 0x2000u, kTcpTx = 0x4u, kUdpTx = 0x8u, kIpTx = 0x1u;

// An Ethernet II frame to `station` carrying IPv4 and TCP between the two
// endpoints, its checksums right.
std::vector<uint8_t> TcpFrame(const std::array<uint8_t, 6>& station, size_t payload) {
    std::vector<uint8_t> frame = hux_test::TestFrame(14 + 20 + 20 + payload, station, 9);
    frame[12] = 0x08;
    frame[13] = 0x00;
    const uint8_t ip[20] = {0x45,
                            0,
                            static_cast<uint8_t>((40 + payload) >> 8),
                            static_cast<uint8_t>(40 + payload),
                            0x12,
                            0x34,
                            0x40,
                            0,
                            64,
                            6,
                            0,
                            0,
                            66,
                            9,
                            149,
                            187,
                            161,
                            142,
                            100,
                            80};
    std::copy(std::begin(ip), std::end(ip), frame.begin() + 14);
    const uint8_t tcp[20] = {2749 >> 8, 2749 & 0xFF, 1766 >> 8, 1766 & 0xFF, 0,    0, 0, 1, 0, 0,
                             0,         0,           0x50,      0x18,        0x10, 0, 0, 0, 0, 0};
    std::copy(std::begin(tcp), std::end(tcp), frame.begin() + 34);
    EXPECT_TRUE(sim::frame::insert_ipv4_checksum(frame));
    EXPECT_TRUE(sim::frame::insert_l4_checksum(frame));
    return frame;
}

class SwitchOffloads : public SwitchDatapathTest {
  protected:
    void SetUp() override {
        SwitchDatapathTest::SetUp();
        StartSwitch();
        handle = OpenStarted(kPf0);
        ASSERT_NE(handle, nullptr);
    }
    HUX_STATUS Send(std::vector<uint8_t> frame, UINT32* flags = nullptr) {
        return HuxTransmitDataOnQueueAndConfirm(handle, 0, frame.data(), static_cast<UINT32>(frame.size()), 100, flags);
    }
    HUX_ADAPTER_HANDLE handle = nullptr;
};

TEST_F(SwitchOffloads, ModeTable) {
    sim::ModelRegisterFile& regs = Model(kPf0).registers();
    struct Case {
        HUX_OFFLOAD_CAPABILITIES current, wanted;
        HUX_STATUS status;
        uint32_t rss_control; // 0xFFFFFFFF: not written
    };
    const Case cases[] = {
        {0, kTcpTx, 0, 0xFFFFFFFF},
        {0, kRss, 0, 0x33},
        {kRss, 0, 0, 0},
        {kTcpTx, kTcpTx, 0xC86A2026, 0xFFFFFFFF},
        {0, 0x20000, 0xC86A2026, 0xFFFFFFFF},
        {kTcpTx, 0, 0, 0xFFFFFFFF},
        {kRss | kTcpTx, kTcpTx, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << c.current << " -> " << c.wanted);
        handle->OffloadInfo.EnabledOffload = c.current;
        regs.log_writes(true);
        regs.clear_write_log();
        EXPECT_EQ(_HuxPlimskSetOffloadMode(handle, c.wanted), c.status);
        EXPECT_EQ(handle->OffloadInfo.EnabledOffload, c.current) << "the routine keeps the offload record";
        const std::vector<uint32_t> control = regs.values_written(sim::SwitchRegister(0x2100));
        if (c.rss_control == 0xFFFFFFFF) {
            EXPECT_TRUE(regs.write_log().empty());
        } else {
            EXPECT_EQ(control, std::vector<uint32_t>{c.rss_control});
        }
    }
    // After the RSS set-up: redirection index 5 is byte 1 of 0x1001, 130
    // wraps to 0x1000 byte 2.
    EXPECT_EQ(HuxSetOffloadMode(handle, kRss), 0u);
    EXPECT_EQ(_HuxPlimskGetQueueFromRDTable(handle, 5), 5u);
    EXPECT_EQ(_HuxPlimskGetQueueFromRDTable(handle, 130), 2u);
    EXPECT_EQ(Model(kPf0).reg(0x800), 0xDA565A6Du);
    EXPECT_EQ(Model(kPf0).reg(0x38), 0x07000000u);
}

TEST_F(SwitchOffloads, DescriptorOffloadsAsTheChipSeesThem) {
    sim::SwitchDataPath& path = Model(kPf0).data_path();
    path.log_transmits(true);
    HUX_PACKET_CONTEXT_INFO& context = handle->PacketContextInfo;
    handle->OffloadInfo.EnabledOffload = kTso;
    context.PacketType = 0x10;
    context.MacLength = 14;
    context.IpHeaderLength = 20;
    context.L4HeaderLength = 32;
    context.Mss = 1448;
    const std::vector<uint8_t> frame = TcpFrame(kPfStation, 100);
    ASSERT_EQ(Send(frame), 0u);
    // MSS 64 and a header of 169 bytes are refused before anything is sent.
    context.Mss = 64;
    EXPECT_EQ(Send(frame), 1u);
    context.Mss = 1448;
    context.L4HeaderLength = 135;
    EXPECT_EQ(Send(frame), 1u);
    context.L4HeaderLength = 32;
    // Checksum offloads: the 0x04 flag.
    struct Checksum {
        HUX_OFFLOAD_CAPABILITIES enabled;
        UINT16 type;
        HUX_STATUS status;
        uint8_t flags;
    };
    const Checksum sums[] = {
        {kTcpTx, 0x10, 0, 0x64}, {kUdpTx, 0x20, 0, 0x64},        {kIpTx, 0x2, 0, 0x64},
        {kUdpTx, 0x10, 1, 0},    {kRss | kUdpTx, 0x10, 0, 0x64},
    };
    for (const Checksum& c : sums) {
        handle->OffloadInfo.EnabledOffload = c.enabled;
        context.PacketType = c.type;
        EXPECT_EQ(Send(frame), c.status) << std::hex << c.enabled << " " << c.type;
    }
    // Flag bit 4 of the one-frame call clears the default 0x04 flag.
    handle->OffloadInfo.EnabledOffload = 0;
    UINT32 flags = 0x10;
    ASSERT_EQ(Send(frame, &flags), 0u);
    const std::vector<sim::SwitchTxRecord>& sent = path.transmits();
    ASSERT_EQ(sent.size(), 6u);
    EXPECT_EQ(sent[0].flags, 0x6C);
    EXPECT_EQ(sent[0].header_length, 66);
    EXPECT_EQ(sent[0].mss, 1448);
    EXPECT_EQ(sent[0].frame, frame);
    for (size_t i = 1; i < 5; ++i) {
        EXPECT_EQ(sent[i].flags, 0x64) << i;
        EXPECT_EQ(sent[i].header_length, 0) << i;
    }
    EXPECT_EQ(sent[5].flags, 0x60);
}

TEST_F(SwitchOffloads, RssKnownAnswerAndChecksumIndications) {
    ASSERT_EQ(HuxSetCurrentRxQueue(handle, 47), 0u);
    ASSERT_EQ(HuxSetOffloadMode(handle, kRss), 0u);
    const std::vector<uint8_t> frame = TcpFrame(kPfStation, 64);
    ASSERT_EQ(Send(frame), 0u);
    EXPECT_EQ(Receive(handle, 0).status, 0xC86A2014u);
    const Received received = Receive(handle, 47);
    ASSERT_EQ(received.status, 0u);
    EXPECT_EQ(received.flags, 0x1u | 1u << 23);
    EXPECT_EQ(received.bytes, frame);
    EXPECT_EQ(received.descriptor[1], 0x19D908AFu);
    EXPECT_EQ(handle->RssInfo.CurrentRssHash, 0x19D908AFu);
    EXPECT_EQ(received.descriptor[2] & 0x18, 0x18u) << "IP and L4 checked";
    // A broken IP header checksum, then a broken TCP checksum.
    std::vector<uint8_t> bad_ip = frame;
    bad_ip[24] ^= 0xFF;
    std::vector<uint8_t> bad_tcp = frame;
    bad_tcp[50] ^= 0xFF;
    ASSERT_EQ(Send(bad_ip), 0u);
    ASSERT_EQ(Send(bad_tcp), 0u);
    EXPECT_EQ(Receive(handle, 47).flags, 0x1u | 1u << 23 | 0x40);
    EXPECT_EQ(Receive(handle, 47).flags, 0x1u | 1u << 23 | 0x20);
    // Not TCP: the addresses alone (type 2).
    std::vector<uint8_t> udp = frame;
    udp[23] = 17;
    ASSERT_TRUE(sim::frame::insert_ipv4_checksum(udp));
    ASSERT_EQ(Send(udp), 0u);
    const UINT32 queue = 0x323E8FC2u & 0x7F;
    ASSERT_EQ(HuxSetCurrentRxQueue(handle, queue), 0u);
    ASSERT_EQ(Send(udp), 0u);
    const Received other = Receive(handle, queue);
    ASSERT_EQ(other.status, 0u);
    EXPECT_EQ(other.descriptor[1], 0x323E8FC2u);
    EXPECT_EQ(other.flags & (0xFu << 23), 2u << 23);
    // The first one found queue 66 not yet set up and was not taken.
    EXPECT_EQ(Model(kPf0).counters().rx_not_enabled, 1u);
}

TEST_F(SwitchOffloads, VlanFilteringOnFrames) {
    ASSERT_EQ(HuxSetupVlanFiltering(handle, TRUE), 0u);
    EXPECT_EQ(HuxSetupVlanFiltering(handle, FALSE), 1u);
    EXPECT_FALSE(HuxIsVlanIdEnabled(handle, 33));
    EXPECT_TRUE(HuxIsVlanIdEnabled(handle, 100));
    const std::vector<uint8_t> frame = hux_test::TestFrame(128, kPfStation, 5);
    // The tag goes in with the flags' upper half (bit 2) and comes back in
    // the receive flags, the frame stripped of it.
    UINT32 tag33 = 33u << 16 | 0x4;
    ASSERT_EQ(Send(frame, &tag33), 0u);
    EXPECT_EQ(Receive(handle).status, 0xC86A2014u);
    EXPECT_EQ(Model(kPf0).reg(0x3805), 1u);
    UINT32 tag100 = 100u << 16 | 0x4;
    ASSERT_EQ(Send(frame, &tag100), 0u);
    const Received received = Receive(handle);
    ASSERT_EQ(received.status, 0u);
    EXPECT_EQ(received.flags, 0x1u | 100u << 16);
    EXPECT_EQ(received.bytes, frame);
    EXPECT_EQ(Model(kPf0).counters().rx_vlan_dropped, 1u);
}

} // namespace
} // namespace switch_offload_test
