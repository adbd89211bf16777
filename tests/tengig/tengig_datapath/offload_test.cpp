// Transmit offloads on the 10-gigabit board: the golden context and data
// words of each offload writer, the capture showing each context ahead of
// its data descriptor, and the offload-mode switch.
#include <vector>

#include "datapath_fixture.h"

namespace tengig_test {
// Its own namespace: the program's sources are compiled in batches.
namespace offload_test {
namespace {

// The packet context of the TSO case: a TCP frame over IPv4.
HUX_PACKET_CONTEXT_INFO TcpContext() {
    HUX_PACKET_CONTEXT_INFO p{};
    p.PacketType = 0x10 | 0x1;
    p.MacLength = 14;
    p.IpHeaderLength = 20;
    p.IpPacketType = 1;
    p.L4HeaderLength = 20;
    p.L4PacketType = 1;
    p.Mss = 1460;
    p.PayLength = 4000;
    p.EspTrailerLength = 6;
    p.FcoeFrameLength = 72;
    p.OuterIpLength = 20;
    p.TunnelLength = 8;
    return p;
}

struct OffloadCase {
    const char* name;
    UINT32 enabled;     // EnabledOffload
    UINT16 packet_type; // PacketContextInfo.PacketType
    HUX_STATUS status;
    bool context_used;
    std::array<UINT32, 4> context; // the dwords of the zeroed context descriptor after the call
    UINT32 data_d2;                // ORed into 0x2B300000
    UINT32 data_d3;
};

const OffloadCase kCases[] = {
    {"TSO",
     HUX_OFFLOAD_TSO,
     0x11,
     0,
     true,
     {14u << 9 | 20, 0, 0x20200C00, 1460u << 16 | 20u << 8},
     0x82000000,
     4000u << 14 | 0x300},
    {"TCP and IPv4 checksums",
     HUX_OFFLOAD_TX_TCP_CHECKSUM | HUX_OFFLOAD_TX_IPV4_CHECKSUM,
     0x11,
     0,
     true,
     {14u << 9 | 20, 0, 0x20200C00, 0},
     0x2000000,
     0x300},
    {"UDP checksum, no layer-4 type",
     HUX_OFFLOAD_TX_UDP_CHECKSUM,
     0x20,
     0,
     true,
     {14u << 9 | 20, 0, 0x20200400, 0},
     0x2000000,
     0x200},
    {"SCTP CRC", HUX_OFFLOAD_TX_SCTP_CHECKSUM, 0x20, 0, true, {14u << 9 | 20, 0, 0x20201400, 0}, 0x2000000, 0x200},
    {"FCoE CRC",
     HUX_OFFLOAD_TX_FCOE_CRC,
     0x4000,
     0,
     true,
     {0x3800 | 64, 0x5400, 0x20208000, 0},
     0x23300000 | 4000,
     0x80 | 64u << 14},
    {"CM tag", HUX_OFFLOAD_CM_TAG, 0x4000, 0, true, {0, 0, 0x20200000, 0}, 0, 0x80},
    {"time stamp",
     HUX_OFFLOAD_TIMESYNC | HUX_OFFLOAD_TX_TCP_CHECKSUM,
     0x10,
     0,
     false,
     {14u << 9 | 20, 0, 0x20200C00, 0},
     0x2080000,
     0x200},
    {"IPsec", HUX_OFFLOAD_IPSEC, 0x4000, 0, true, {14u << 9 | 20, 0, 0x20200C06, 0}, 0, 0x400},
    {"GRE tunnel with checksums",
     HUX_OFFLOAD_TX_TCP_CHECKSUM,
     0x810,
     0,
     true,
     {14u << 9 | 20, 20u << 16 | 8u << 24, 0x20200C00, 0},
     0x2030000,
     0x200},
    {"nothing that fits", HUX_OFFLOAD_TX_TCP_CHECKSUM, 0x4000, 0xC86A0003u, true, {0, 0, 0, 0}, 0, 0},
};

class OffloadTest : public TengigDataPathTest {
  protected:
    void SetUp() override {
        TengigDataPathTest::SetUp();
        handle = OpenStarted();
        ASSERT_NE(handle, nullptr);
        ASSERT_EQ(HuxSetTxDescriptorType(handle, HUX_DESC_ADVANCED), 0u);
    }
    HUX_ADAPTER_HANDLE handle = nullptr;
};

TEST_F(OffloadTest, GoldenWordsOfEveryWriter) {
    for (const OffloadCase& c : kCases) {
        SCOPED_TRACE(c.name);
        handle->OffloadInfo.EnabledOffload = c.enabled;
        handle->PacketContextInfo = TcpContext();
        handle->PacketContextInfo.PacketType = c.packet_type;
        if (c.packet_type & 0x20)
            handle->PacketContextInfo.L4PacketType = 0;
        HUX_GENERIC_DESCRIPTOR data{};
        _HuxQuorinSetDescDword(&data, 2, 0x2B300000u);
        HUX_GENERIC_DESCRIPTOR context{};
        BOOLEAN used = FALSE;
        EXPECT_EQ(_HuxQuorinSetupHwOffloadInDesc(handle, 0, &data, &context, &used), c.status);
        EXPECT_EQ(used == TRUE, c.context_used);
        const std::array<UINT32, 4> words = {_HuxQuorinDescDword(&context, 0), _HuxQuorinDescDword(&context, 1),
                                             _HuxQuorinDescDword(&context, 2), _HuxQuorinDescDword(&context, 3)};
        EXPECT_EQ(words, c.context);
        EXPECT_EQ(_HuxQuorinDescDword(&data, 2), 0x2B300000u | c.data_d2);
        EXPECT_EQ(_HuxQuorinDescDword(&data, 3), c.data_d3);
    }
    // MAC security on: IPsec is not set up and the context stays unused.
    handle->OffloadInfo.EnabledOffload = HUX_OFFLOAD_MACSEC | HUX_OFFLOAD_IPSEC;
    handle->MacSecInfo.EnableTxMacSec = 1;
    HUX_GENERIC_DESCRIPTOR data{};
    HUX_GENERIC_DESCRIPTOR context{};
    BOOLEAN used = TRUE;
    EXPECT_EQ(_HuxQuorinSetupHwOffloadInDesc(handle, 0, &data, &context, &used), 0u);
    EXPECT_FALSE(used);
    EXPECT_EQ(_HuxQuorinDescDword(&data, 2), 0x40000u);
    EXPECT_EQ(_HuxQuorinDescDword(&data, 3), 0u);
    // A legacy queue has no offload descriptors.
    ASSERT_EQ(HuxSetTxDescriptorType(handle, HUX_DESC_LEGACY), 0u);
    EXPECT_EQ(_HuxQuorinSetupHwOffloadInDesc(handle, 0, &data, &context, &used), 0xC86A0003u);
    // Writers without the descriptors they need.
    EXPECT_EQ(_HuxQuorinSetupIpSecInDesc(handle, 0, &data, nullptr), 1u);
    EXPECT_EQ(_HuxQuorinSetupCmTagOffloadInDesc(handle, 0, nullptr, &context), 1u);
    EXPECT_EQ(_HuxQuorinSetupMacSecInDesc(handle, 0, nullptr), 1u);
    EXPECT_EQ(_HuxQuorinSetupTimeSyncInDesc(handle, 0, nullptr), 1u);
}

TEST_F(OffloadTest, EachContextGoesAheadOfItsDataDescriptor) {
    EnableUnits(handle);
    MacLoopback(handle);
    board_->data_path().log_transmits(true);
    const std::vector<uint8_t> frame = Frame(200, Station(), 8);
    for (UINT32 f : {HUX_OFFLOAD_TSO, HUX_OFFLOAD_TX_TCP_CHECKSUM | HUX_OFFLOAD_TX_IPV4_CHECKSUM}) {
        handle->OffloadInfo.EnabledOffload = f;
        handle->PacketContextInfo = TcpContext();
        ASSERT_EQ(HuxTransmitDataOnQueueAndConfirm(handle, 0, const_cast<uint8_t*>(frame.data()), 200, 100, nullptr),
                  0u);
        const Received received = Receive(handle);
        ASSERT_EQ(received.status, 0u);
        EXPECT_EQ(received.bytes, frame);
    }
    // Without an offload the frame goes alone.
    handle->OffloadInfo.EnabledOffload = 0;
    ASSERT_EQ(HuxTransmitDataOnQueueAndConfirm(handle, 0, const_cast<uint8_t*>(frame.data()), 200, 100, nullptr), 0u);
    const auto& sent = board_->data_path().transmits();
    ASSERT_EQ(sent.size(), 3u);
    ASSERT_TRUE(sent[0].context.has_value());
    EXPECT_EQ(sim::descriptor_dword(*sent[0].context, 3), 1460u << 16 | 20u << 8);
    EXPECT_EQ(sim::descriptor_dword(*sent[0].context, 2), 0x20200C00u);
    EXPECT_EQ(sim::descriptor_dword(sent[0].first, 2), 0xAB3000C8u);
    EXPECT_EQ(sim::descriptor_dword(sent[0].first, 3), 4000u << 14 | 0x300u);
    ASSERT_TRUE(sent[1].context.has_value());
    EXPECT_EQ(sim::descriptor_dword(sent[1].first, 2), 0x2B3000C8u);
    EXPECT_EQ(sim::descriptor_dword(sent[1].first, 3), 200u << 14 | 0x300u);
    EXPECT_FALSE(sent[2].context.has_value());
    // The ring held each context in the slot before its data descriptor.
    auto* ring = static_cast<HUX_GENERIC_DESCRIPTOR*>(Interface(handle)->TxControl[0].TxDescVirtual);
    EXPECT_EQ(_HuxQuorinDescDword(&ring[0], 2) & 0x20F00000u, 0x20200000u);
    EXPECT_EQ(_HuxQuorinDescDword(&ring[1], 2) & 0x20F00000u, 0x20300000u);
    EXPECT_EQ(_HuxQuorinDescDword(&ring[2], 2) & 0x20F00000u, 0x20200000u);
    EXPECT_EQ(_HuxQuorinDescDword(&ring[4], 2) & 0x20F00000u, 0x20300000u);
    ExpectNoDmaFault();
}

TEST_F(OffloadTest, TheModeSwitch) {
    // Segmentation on: the MAC-control bits.
    handle->OffloadInfo.EnabledOffload = 0;
    EXPECT_EQ(_HuxQuorinSetOffloadMode(handle, HUX_OFFLOAD_TSO), 0u);
    EXPECT_EQ(Reg(Board::kHlreg0) & 0x401u, 0x401u);
    // Transmit checksums on through the public call, which stores the mode.
    ASSERT_EQ(HuxWriteMacRegister32(handle, Board::kHlreg0, Reg(Board::kHlreg0) & ~0x1u), 0u);
    handle->OffloadInfo.EnabledOffload = 0;
    EXPECT_EQ(HuxSetOffloadMode(handle, HUX_OFFLOAD_TX_TCP_CHECKSUM), 0u);
    EXPECT_EQ(handle->OffloadInfo.EnabledOffload, HUX_OFFLOAD_TX_TCP_CHECKSUM);
    EXPECT_EQ(Reg(Board::kHlreg0) & 0x1u, 0x1u);
    // Only segmentation off: nothing to switch.
    handle->OffloadInfo.EnabledOffload = HUX_OFFLOAD_TSO;
    EXPECT_EQ(_HuxQuorinSetOffloadMode(handle, 0), 0xC86A2026u);
    // IPsec together with MAC security is refused.
    handle->OffloadInfo.EnabledOffload = 0;
    EXPECT_EQ(_HuxQuorinSetOffloadMode(handle, HUX_OFFLOAD_IPSEC | HUX_OFFLOAD_MACSEC), 0xC86A8001u);
    // Coalescing on switches its registers; off leaves them.
    handle->OffloadInfo.EnabledOffload = 0;
    EXPECT_EQ(_HuxQuorinSetOffloadMode(handle, HUX_OFFLOAD_RSC), 0u);
    EXPECT_EQ(Reg(Board::kHlreg0) & 0x2u, 0x2u);
    EXPECT_EQ(Reg(0x05480) & 0x110u, 0x110u);
    handle->OffloadInfo.EnabledOffload = HUX_OFFLOAD_RSC;
    EXPECT_EQ(_HuxQuorinSetOffloadMode(handle, 0), 0u);
    EXPECT_EQ(Reg(Board::kHlreg0) & 0x2u, 0x2u);
    // Receive checksums switch nothing and answer 0.
    handle->OffloadInfo.EnabledOffload = 0;
    EXPECT_EQ(_HuxQuorinSetOffloadMode(handle, HUX_OFFLOAD_RX_TCP_CHECKSUM), 0u);
}

} // namespace
} // namespace offload_test
} // namespace tengig_test
