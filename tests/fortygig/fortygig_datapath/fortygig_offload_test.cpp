// Offloads of a started 40-gigabit function: the offload switches and the
// MAC configuration they need, the RSS set-up's key, redirection table and
// VSI queue map, the packet context, wake-up filters and status, FCoE
// steering and UDP tunnel ports, against the model's registers and
// firmware.
#include <cstring>
#include <set>

#include "datapath_fixture.h"

namespace fortygig_offload_test {
namespace {

using fortygig_datapath_test::FortygigDataPathTest;

class FortygigOffloadTest : public FortygigDataPathTest {
  protected:
    // A board whose device reports RSS with a table of `entries`.
    HUX_ADAPTER_HANDLE OpenWithRss(uint32_t entries) {
        sim::FortygigBoardConfig config;
        config.firmware.device_capabilities.push_back({.id = 0x40, .number = entries, .logical_id = 7});
        return OpenStarted(config);
    }
};

// A TCP or UDP frame over IPv4 from `source` to the station.
std::vector<uint8_t> Ipv4Frame(const std::array<uint8_t, 6>& station, std::array<uint8_t, 4> source,
                               uint16_t source_port, std::array<uint8_t, 4> destination, uint16_t destination_port,
                               bool tcp) {
    std::vector<uint8_t> frame = hux_test::TestFrame(14 + 20 + 20 + 6, station);
    frame[12] = 0x08;
    frame[13] = 0x00;
    uint8_t* ip = frame.data() + 14;
    std::memset(ip, 0, 40);
    ip[0] = 0x45;
    ip[9] = tcp ? 6 : 17;
    std::memcpy(ip + 12, source.data(), 4);
    std::memcpy(ip + 16, destination.data(), 4);
    uint8_t* l4 = ip + 20;
    l4[0] = static_cast<uint8_t>(source_port >> 8);
    l4[1] = static_cast<uint8_t>(source_port);
    l4[2] = static_cast<uint8_t>(destination_port >> 8);
    l4[3] = static_cast<uint8_t>(destination_port);
    return frame;
}

// In MAC loopback with RSS set up, each TCP flow of the published examples
// comes back on the queue its hash picks, with that hash; a set of flows
// spreads over all eight queues.
TEST_F(FortygigOffloadTest, RssSpreadsFlowsOverEightQueues) {
    HUX_ADAPTER_HANDLE handle = OpenWithRss(512);
    ASSERT_NE(handle, nullptr);
    MacLoopback(handle);
    ASSERT_EQ(_HuxConfigureRssForTest(handle, TRUE), 0u);
    // Rings for the seven queues the set-up leaves without them.
    for (UINT32 q = 1; q < 8; ++q) {
        ASSERT_EQ(_HuxZantorAllocateReceiveResourcesPerQueue(handle, 0xFFFFFFFFu, nullptr, q), 0u) << q;
        ASSERT_EQ(_HuxZantorSetupReceiveStructuresPerQueue(handle, q), 0u) << q;
    }
    struct Vector {
        std::array<uint8_t, 4> destination;
        uint16_t destination_port;
        std::array<uint8_t, 4> source;
        uint16_t source_port;
        uint32_t ipv4, tcp;
    };
    const Vector vectors[] = {
        {{161, 142, 100, 80}, 1766, {66, 9, 149, 187}, 2794, 0x323E8FC2, 0x51CCC178},
        {{65, 69, 140, 83}, 4739, {199, 92, 111, 2}, 14230, 0xD718262A, 0xC626B0EA},
        {{12, 22, 207, 184}, 38024, {24, 19, 198, 95}, 12898, 0xD2D0A5DE, 0x5C2B394A},
        {{209, 142, 163, 6}, 2217, {38, 27, 205, 30}, 48228, 0x82989176, 0xAFC7327F},
        {{202, 188, 127, 2}, 1303, {153, 39, 163, 191}, 44251, 0x5D1809C5, 0x10E828A2},
    };
    const uint16_t vsi = sim::FortygigFirmware::kMainVsiSeid;
    for (const Vector& v : vectors) {
        SCOPED_TRACE(testing::Message() << std::hex << v.tcp);
        std::vector<uint8_t> frame =
            Ipv4Frame(Station(), v.source, v.source_port, v.destination, v.destination_port, true);
        const auto steering = Model().queues().steer(frame, vsi);
        ASSERT_TRUE(steering.hashed);
        EXPECT_EQ(steering.hash, v.tcp);
        EXPECT_EQ(steering.packet_type, 26);
        EXPECT_EQ(steering.queue, v.tcp % 512 % 8);
        EXPECT_EQ(steering.queue, _HuxGetQueueFromRDTable(handle, v.tcp % 512));
        // The set-up handed queue 0 back; the others take their flows.
        if (steering.queue != 0) {
            ASSERT_EQ(HuxTransmitDataOnQueueAndConfirm(handle, 0, frame.data(), static_cast<UINT32>(frame.size()), 1000,
                                                       nullptr),
                      0u);
            std::vector<uint8_t> received(256);
            UINT32 size = 256, flags = 0;
            ASSERT_EQ(HuxReceiveDataOnQueue(handle, steering.queue, received.data(), &size, &flags), 0u);
            EXPECT_EQ(size, frame.size());
            EXPECT_EQ(flags & 0x7800000u, 0x800000u);
            EXPECT_EQ(handle->RssInfo.CurrentRssHash, v.tcp);
        }
    }
    std::set<unsigned> queues;
    for (uint16_t port = 1000; port < 1064; ++port)
        queues.insert(
            Model().queues().steer(Ipv4Frame(Station(), {10, 0, 0, 1}, port, {10, 0, 0, 2}, 80, false), vsi).queue);
    EXPECT_EQ(queues.size(), 8u);
    // With the hash off every flow stays on the first queue.
    ASSERT_EQ(_HuxConfigureRssForTest(handle, FALSE), 0u);
    const auto off = Model().queues().steer(
        Ipv4Frame(Station(), vectors[1].source, vectors[1].source_port, vectors[1].destination, 1, true), vsi);
    EXPECT_FALSE(off.hashed);
    EXPECT_EQ(off.queue, 0u);
    EXPECT_EQ(HuxReleaseAdapter(handle), 0u);
}

TEST_F(FortygigOffloadTest, RssSetupFillsKeyTableAndQueueMap) {
    HUX_ADAPTER_HANDLE handle = OpenWithRss(512);
    ASSERT_NE(handle, nullptr);
    EXPECT_EQ(handle->OffloadInfo.SupportedOffload, 0x9E120DDu);
    UINT32 queues = 0, entries = 0;
    ASSERT_EQ(_HuxGetRssHwSpecs(handle, &queues, &entries), 0u);
    EXPECT_EQ(queues, 8u);
    EXPECT_EQ(entries, 512u);

    ASSERT_EQ(_HuxConfigureRssForTest(handle, TRUE), 0u);
    EXPECT_NE(Model().reg(0x1C0AC0) & 0x10000u, 0u);
    for (UINT32 k = 0; k < 10; ++k) {
        const UINT32 expected = static_cast<UINT32>(HuxRssRandomKey[4 * k]) | HuxRssRandomKey[4 * k + 1] << 8 |
                                HuxRssRandomKey[4 * k + 2] << 16 |
                                static_cast<UINT32>(HuxRssRandomKey[4 * k + 3]) << 24;
        EXPECT_EQ(Model().reg(0x244800 + 128 * k), expected) << k;
    }
    for (UINT32 i = 0; i < 128; ++i)
        EXPECT_EQ(Model().reg(0x240000 + 128 * i), i % 2 == 0 ? 0x03020100u : 0x07060504u) << i;
    EXPECT_EQ(Model().reg(0x245900), 0x80000000u);
    EXPECT_EQ(Model().reg(0x245980), 0x7A1Eu);
    // Index 5 is byte 1 of the second table register.
    EXPECT_EQ(_HuxGetQueueFromRDTable(handle, 5), 5u);
    Model().set_reg(0x240080, 0x0000AB00u);
    EXPECT_EQ(_HuxGetQueueFromRDTable(handle, 5), 0xABu);
    // Queue 0 is handed back and the VSI maps eight queues.
    EXPECT_FALSE(Model().queues().running(false, 0));
    const sim::FortygigFirmware::Element* vsi = Model().firmware().element(sim::FortygigFirmware::kMainVsiSeid);
    ASSERT_NE(vsi, nullptr);
    EXPECT_EQ(vsi->properties[62] | vsi->properties[63] << 8, 0x600);

    ASSERT_EQ(_HuxConfigureRssForTest(handle, FALSE), 0u);
    EXPECT_EQ(Model().reg(0x245900), 0u);
    EXPECT_EQ(Model().reg(0x245980), 0u);
    EXPECT_EQ(HuxReleaseAdapter(handle), 0u);
}

// A table size past the 512 entries of the table's register block fills
// the block and no more: the key registers behind it keep the key (filled
// as reported, 1024 entries would overwrite them with queue numbers).
TEST_F(FortygigOffloadTest, RssTableLargerThanItsRegistersKeepsTheKey) {
    HUX_ADAPTER_HANDLE handle = OpenWithRss(1024);
    ASSERT_NE(handle, nullptr);
    ASSERT_EQ(_HuxConfigureRssForTest(handle, TRUE), 0u);
    for (UINT32 k = 0; k < 10; ++k) {
        const UINT32 expected = static_cast<UINT32>(HuxRssRandomKey[4 * k]) | HuxRssRandomKey[4 * k + 1] << 8 |
                                HuxRssRandomKey[4 * k + 2] << 16 |
                                static_cast<UINT32>(HuxRssRandomKey[4 * k + 3]) << 24;
        EXPECT_EQ(Model().reg(0x244800 + 128 * k), expected) << k;
    }
    EXPECT_EQ(Model().reg(0x240000 + 128 * 127), 0x07060504u);
    EXPECT_EQ(HuxReleaseAdapter(handle), 0u);
}

// On the chipset-integrated MAC the table goes to the firmware with a
// 16-bit length: a table past it is refused and nothing of it is sent (cut,
// 0x10200 entries would go out as 512 and answer success).
TEST_F(FortygigOffloadTest, RssTablePastSixteenBitsIsNotSentCut) {
    sim::FortygigBoardConfig config;
    config.device_id = 0x37D0;
    config.firmware.device_capabilities.push_back({.id = 0x40, .number = 0x10200, .logical_id = 7});
    HUX_ADAPTER_HANDLE handle = OpenStarted(config);
    ASSERT_NE(handle, nullptr);
    ASSERT_EQ(handle->HuxMacType, 0x50003u);
    EXPECT_EQ(_HuxConfigureRssForTest(handle, TRUE), 0xC86A0A02u);
    EXPECT_EQ(Model().last_command(0x0B03), nullptr);
    EXPECT_EQ(HuxReleaseAdapter(handle), 0u);
}

// A smaller table clears the 512-entry bit and fills its own registers; a
// device without RSS is refused and nothing is written.
TEST_F(FortygigOffloadTest, RssTableSizeAndMissingCapability) {
    HUX_ADAPTER_HANDLE handle = OpenWithRss(128);
    ASSERT_NE(handle, nullptr);
    Model().set_reg(0x1C0AC0, 0x10000u);
    ASSERT_EQ(_HuxConfigureRssForTest(handle, TRUE), 0u);
    EXPECT_EQ(Model().reg(0x1C0AC0) & 0x10000u, 0u);
    EXPECT_EQ(Model().reg(0x240000 + 128 * 31), 0x07060504u);
    EXPECT_EQ(Model().reg(0x240000 + 128 * 32), 0u);
    EXPECT_EQ(HuxReleaseAdapter(handle), 0u);

    handle = OpenStarted();
    ASSERT_NE(handle, nullptr);
    UINT32 queues = 0, entries = 0;
    EXPECT_EQ(_HuxGetRssHwSpecs(handle, &queues, &entries), 0xC86A0003u);
    EXPECT_EQ(_HuxConfigureRssForTest(handle, TRUE), 0xC86A0003u);
    EXPECT_EQ(Model().reg(0x245900), 0u);
    EXPECT_EQ(Model().reg(0x244800), 0u);
    EXPECT_EQ(HuxReleaseAdapter(handle), 0u);
}

TEST_F(FortygigOffloadTest, OffloadModeSwitches) {
    HUX_ADAPTER_HANDLE handle = OpenWithRss(512);
    ASSERT_NE(handle, nullptr);
    // RSS alone: the MAC configuration with CRC, the 40-gigabit MAC's bit
    // 10, then the hash.
    Model().firmware().set_link({.max_frame_size = 1522, .config = 0});
    ASSERT_EQ(HuxSetOffloadMode(handle, HUX_OFFLOAD_RSS), 0u);
    EXPECT_EQ(Model().firmware().link().max_frame_size, 0x3000);
    EXPECT_NE(Model().firmware().link().config & 0x04, 0);
    EXPECT_NE(Model().reg(0x1E2000) & 0x400u, 0u);
    EXPECT_EQ(Model().reg(0x245900), 0x80000000u);
    // RSS off with a receive checksum on: the checksum's MAC configuration
    // (no CRC) and the hash off.
    ASSERT_EQ(HuxSetOffloadMode(handle, 0x10), 0u);
    EXPECT_EQ(Model().firmware().link().config & 0x04, 0);
    EXPECT_EQ(Model().reg(0x245900), 0u);
    EXPECT_EQ(HuxGetOffloadMode(handle), 0x10u);
    // Turning off a receive checksum writes nothing and answers 0; turning
    // off TSO alone is not a switch the port has.
    ASSERT_EQ(HuxSetOffloadMode(handle, 0), 0u);
    ASSERT_EQ(HuxSetOffloadMode(handle, HUX_OFFLOAD_TSO), 0u);
    EXPECT_EQ(HuxSetOffloadMode(handle, 0), 0xC86A2026u);
    EXPECT_EQ(HuxGetOffloadMode(handle), 0u);
    EXPECT_EQ(HuxReleaseAdapter(handle), 0u);
}

TEST_F(FortygigOffloadTest, WakeUpPacketContextFcoeAndTunnels) {
    HUX_ADAPTER_HANDLE handle = OpenStarted();
    ASSERT_NE(handle, nullptr);
    // Wake-up filters: the control value by the request, and the enables.
    const std::pair<HUX_WAKEUP_FILTERS, UINT32> filters[] = {
        {HUX_WAKEUP_LNKC_BIT, 1}, {HUX_WAKEUP_MAG_BIT, 2}, {HUX_WAKEUP_FILTERS_ALL, 11}, {0x3, 1}};
    for (const auto& [request, control] : filters) {
        ASSERT_EQ(HuxSetWakeUpFilters(handle, request), 0u);
        EXPECT_EQ(Model().reg(0x6B400), control) << request;
    }
    EXPECT_EQ(Model().reg(0xB8080) & 1u, 1u);
    EXPECT_EQ(Model().reg(0x6B200) & 0x20u, 0x20u);
    EXPECT_EQ(Model().reg(0x6C800) & 1u, 1u);
    // Wake-up status: only with bit 2 are the causes ORed in.
    const std::pair<UINT32, UINT32> statuses[] = {{0x7, 0x8003}, {0x3, 0x8000}, {0x5, 0x8001}};
    for (const auto& [reg, expected] : statuses) {
        Model().set_reg(0x6B600, reg);
        HUX_WAKEUP_STATUS status = 0x8000;
        ASSERT_EQ(_HuxZantorGetWakeUpStatus(handle, &status), 0u);
        EXPECT_EQ(status, expected) << reg;
    }
    EXPECT_EQ(_HuxZantorGetWakeUpStatus(handle, nullptr), 1u);
    // Clearing writes ones, which clear the status bits.
    ASSERT_EQ(HuxClearWakeUpStatus(handle), 0u);
    EXPECT_EQ(Model().reg(0x6B600), 0u);

    // The packet context: a change beyond type and length marks it.
    HUX_PACKET_CONTEXT_INFO context = handle->PacketContextInfo;
    context.PacketType = 7;
    context.PayLength = 100;
    context.UpdatedContext = FALSE;
    ASSERT_EQ(HuxUpdatePacketContextInfo(handle, &context), 0u);
    EXPECT_FALSE(handle->PacketContextInfo.UpdatedContext);
    EXPECT_EQ(handle->PacketContextInfo.PayLength, 100);
    context.Mss = 1460;
    ASSERT_EQ(HuxUpdatePacketContextInfo(handle, &context), 0u);
    EXPECT_TRUE(handle->PacketContextInfo.UpdatedContext);
    EXPECT_EQ(handle->PacketContextInfo.Mss, 1460u);

    // FCoE steering on and off.
    ASSERT_EQ(HuxEnableRxFcoeFiltering(handle, TRUE), 0u);
    EXPECT_NE(Model().reg(0x1C0AC0) & 0x40000u, 0u);
    EXPECT_EQ(Model().reg(0x245980) & 0x30u, 0x30u);
    EXPECT_NE(Model().reg(0x205800 + 4 * Interface(handle)->VsiSeid) & 0x800u, 0u);
    EXPECT_EQ(HuxEnableRxFcoeFiltering(handle, FALSE), 0xC86A0003u);
    EXPECT_EQ(Model().reg(0x245980) & 0x30u, 0u);

    // UDP tunnels: an index from the firmware, refusals as "not supported".
    UINT8 index = 0xFF;
    ASSERT_EQ(HuxAddUdpTunnel(handle, 4789, 0, &index), 0u);
    EXPECT_EQ(index, 0);
    EXPECT_EQ(HuxAddUdpTunnel(handle, 4789, 0, &index), 0xC86A0006u);
    EXPECT_EQ(HuxDelUdpTunnel(handle, 0), 0u);
    EXPECT_EQ(HuxDelUdpTunnel(handle, 0), 0xC86A0006u);
    EXPECT_FALSE(_HuxZantorIsRscCapable(handle));
    EXPECT_EQ(HuxReleaseAdapter(handle), 0u);
}

} // namespace
} // namespace fortygig_offload_test
