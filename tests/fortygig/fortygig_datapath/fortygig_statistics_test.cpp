// Statistics, VLAN filters, promiscuous modes, the packet size and the MAC
// filter of a started 40-gigabit function against the model's counters and
// classifier: frames looped through the MAC are counted by the port and the
// VSI, a clear gives zeros, counters that wrap their 48 (or 32) bits count
// on, the VLAN range lets tagged frames in, and each promiscuous bit opens
// its kind of frame.
#include <cstring>

#include "datapath_fixture.h"
#include "models/fortygig/fortygig_statistics.h"

namespace fortygig_statistics_test {
namespace {

using fortygig_datapath_test::FortygigDataPathTest;
using Counters = sim::FortygigStatisticsBlock;

class FortygigStatisticsTest : public FortygigDataPathTest {
  protected:
    // Sends a frame and receives what comes back (nullopt: nothing came).
    static bool Loop(HUX_ADAPTER_HANDLE handle, std::vector<uint8_t> frame) {
        EXPECT_EQ(
            HuxTransmitDataOnQueueAndConfirm(handle, 0, frame.data(), static_cast<UINT32>(frame.size()), 1000, nullptr),
            0u);
        std::vector<uint8_t> received(0x4000);
        UINT32 size = static_cast<UINT32>(received.size());
        return HuxReceiveDataOnQueue(handle, 0, received.data(), &size, nullptr) == 0;
    }
    static ZANTOR_HW_STATS Read(HUX_ADAPTER_HANDLE handle) {
        ZANTOR_HW_STATS stats{};
        EXPECT_EQ(HuxGetAdapterStatistics(handle, &stats, sizeof(stats)), 0u);
        return stats;
    }
    static std::vector<uint8_t> Tagged(std::vector<uint8_t> frame, uint16_t vlan) {
        const uint8_t tag[] = {0x81, 0x00, static_cast<uint8_t>(vlan >> 8), static_cast<uint8_t>(vlan)};
        frame.insert(frame.begin() + 12, std::begin(tag), std::end(tag));
        return frame;
    }
};

TEST_F(FortygigStatisticsTest, LoopedFramesAreCountedAndClearedToZero) {
    HUX_ADAPTER_HANDLE handle = OpenStarted();
    ASSERT_NE(handle, nullptr);
    MacLoopback(handle);
    // Size limits of the buffer are checked before anything is read.
    std::vector<uint8_t> buffer(sizeof(ZANTOR_HW_STATS));
    EXPECT_EQ(HuxGetAdapterStatistics(handle, buffer.data(), 815), 0xC86A0002u);
    EXPECT_EQ(HuxGetAdapterStatistics(handle, nullptr, 816), 1u);

    ASSERT_EQ(HuxClearAdapterStatistics(handle), 0u);
    ZANTOR_HW_STATS zero{};
    ZANTOR_HW_STATS stats = Read(handle);
    EXPECT_EQ(std::memcmp(&stats, &zero, sizeof(stats)), 0);

    // 60 + FCS bytes in the 64 bin, 100 in 127, 1514 beyond 1023; a
    // broadcast (which the VSI takes with its broadcast bit) as one.
    ASSERT_EQ(HuxSetPromiscuousMode(handle, static_cast<HUX_PROMISCUOUS_MODE>(4)), 0u);
    const std::array<uint8_t, 6> broadcast = {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
    EXPECT_TRUE(Loop(handle, Frame(60)));
    EXPECT_TRUE(Loop(handle, Frame(100)));
    EXPECT_TRUE(Loop(handle, Frame(1514)));
    EXPECT_TRUE(Loop(handle, hux_test::TestFrame(60, broadcast)));
    stats = Read(handle);
    const zantor_eth_stats& port = stats.Port.eth;
    EXPECT_EQ(port.tx_unicast, 3u);
    EXPECT_EQ(port.tx_broadcast, 1u);
    EXPECT_EQ(port.rx_unicast, 3u);
    EXPECT_EQ(port.rx_broadcast, 1u);
    EXPECT_EQ(port.tx_bytes, 60u + 100 + 1514 + 60 + 4 * 4);
    EXPECT_EQ(port.rx_bytes, port.tx_bytes);
    EXPECT_EQ(stats.Port.tx_size_64, 2u);
    EXPECT_EQ(stats.Port.tx_size_127, 1u);
    EXPECT_EQ(stats.Port.tx_size_big, 1u);
    EXPECT_EQ(stats.Port.rx_size_64, 2u);
    EXPECT_EQ(stats.Port.rx_size_big, 1u);
    EXPECT_EQ(stats.Vsi.tx_unicast, 3u);
    EXPECT_EQ(stats.Vsi.rx_unicast, 3u);
    EXPECT_EQ(stats.Vsi.rx_broadcast, 1u);
    EXPECT_EQ(stats.Vsi.tx_bytes, 60u + 100 + 1514 + 60);
    EXPECT_EQ(stats.Vsi.rx_bytes, stats.Vsi.tx_bytes);

    // The update alone moves only the rows asked for.
    EXPECT_TRUE(Loop(handle, Frame(60)));
    ASSERT_EQ(HuxUpdateTxRxStatistics(handle, TRUE, FALSE), 0u);
    EXPECT_EQ(Interface(handle)->HwStats.Port.eth.tx_unicast, 4u);
    EXPECT_EQ(Interface(handle)->HwStats.Port.eth.rx_unicast, 3u);

    // A clear takes the counters as they stand as its base.
    ASSERT_EQ(HuxClearAdapterStatistics(handle), 0u);
    EXPECT_EQ(Interface(handle)->HwStatsBase.Port.eth.tx_unicast, 4u);
    stats = Read(handle);
    EXPECT_EQ(std::memcmp(&stats, &zero, sizeof(stats)), 0);
    EXPECT_EQ(HuxReleaseAdapter(handle), 0u);
}

// Counters close to their width at the clear: the events since are counted
// across the wrap.
TEST_F(FortygigStatisticsTest, CountersWrapPastTheirWidth) {
    HUX_ADAPTER_HANDLE handle = OpenStarted();
    ASSERT_NE(handle, nullptr);
    MacLoopback(handle);
    Counters& counters = Model().statistics();
    const uint64_t top48 = (1ull << 48) - 1;
    counters.set_value(Counters::kTxUnicast, top48 - 1);
    counters.set_value(Counters::kVsiRxBytes, top48 - 10);
    counters.set_value(Counters::kCrcErrors, 0xFFFFFFFEu);
    ASSERT_EQ(HuxClearAdapterStatistics(handle), 0u);
    for (int i = 0; i < 3; ++i)
        EXPECT_TRUE(Loop(handle, Frame(60)));
    EXPECT_EQ(counters.value(Counters::kTxUnicast), 1u); // wrapped
    counters.set_value(Counters::kCrcErrors, 5);
    const ZANTOR_HW_STATS stats = Read(handle);
    EXPECT_EQ(stats.Port.eth.tx_unicast, 3u);
    EXPECT_EQ(stats.Vsi.rx_bytes, 180u);
    EXPECT_EQ(stats.Port.crc_errors, 7u);
    EXPECT_EQ(HuxGetHwStatFailures(handle), 7u);
    EXPECT_EQ(HuxReleaseAdapter(handle), 0u);
}

TEST_F(FortygigStatisticsTest, VlanRangeLetsTaggedFramesIn) {
    HUX_ADAPTER_HANDLE handle = OpenStarted();
    ASSERT_NE(handle, nullptr);
    MacLoopback(handle);
    const sim::FortygigFirmware::Element* vsi = Model().firmware().element(sim::FortygigFirmware::kMainVsiSeid);
    ASSERT_NE(vsi, nullptr);

    // Turning filtering off when it was never on changes nothing: no
    // filter or VSI command goes out.
    const size_t sent = Model().sent().size();
    EXPECT_EQ(HuxSetupVlanFiltering(handle, FALSE), 0u);
    for (size_t i = sent; i < Model().sent().size(); ++i) {
        const uint16_t opcode = Model().sent()[i].opcode();
        EXPECT_TRUE(opcode != 0x0250 && opcode != 0x0251 && opcode != 0x0211) << opcode;
    }
    EXPECT_FALSE(Loop(handle, Tagged(Frame(60), 5)));

    ASSERT_EQ(HuxSetupVlanFiltering(handle, TRUE), 0u);
    ASSERT_EQ(vsi->macvlans.size(), 127u);
    for (size_t i = 0; i < vsi->macvlans.size(); ++i) {
        const std::array<uint8_t, 16>& filter = vsi->macvlans[i];
        EXPECT_TRUE(std::equal(filter.begin(), filter.begin() + 6, Station().begin()));
        EXPECT_EQ(filter[6] | filter[7] << 8, static_cast<int>(i + 1));
        EXPECT_EQ(filter[8] | filter[9] << 8, 1); // perfect match
    }
    EXPECT_EQ(vsi->properties[0] | vsi->properties[1] << 8, 7); // sections
    EXPECT_EQ(vsi->properties[6] & 6, 6);                       // security flags
    EXPECT_EQ(vsi->properties[12], 3);                          // VLAN mode
    for (const UINT32 id : {0u, 1u, 127u})
        EXPECT_TRUE(HuxIsVlanIdEnabled(handle, id)) << id;
    EXPECT_FALSE(HuxIsVlanIdEnabled(handle, 128));
    EXPECT_EQ(_HuxZantorGetRxDescriptorType(handle), static_cast<HUX_DESCRIPTOR_TYPE>(1));
    EXPECT_TRUE(Loop(handle, Tagged(Frame(60), 5)));
    EXPECT_TRUE(Loop(handle, Tagged(Frame(60), 127)));
    EXPECT_FALSE(Loop(handle, Tagged(Frame(60), 200)));

    ASSERT_EQ(HuxSetupVlanFiltering(handle, FALSE), 0u);
    EXPECT_TRUE(vsi->macvlans.empty());
    EXPECT_FALSE(HuxIsVlanIdEnabled(handle, 5));
    EXPECT_FALSE(Loop(handle, Tagged(Frame(60), 5)));

    // A refused write of the VSI's parameters leaves the range off.
    Model().firmware().fault(0x0211).retval = 14;
    EXPECT_EQ(HuxSetupVlanFiltering(handle, TRUE), 0xC86A0A02u);
    EXPECT_FALSE(HuxIsVlanIdEnabled(handle, 5));
    Model().firmware().fault(0x0211).retval.reset();

    // The port VLAN: one filter for the tag and the tag in the VSI.
    ASSERT_EQ(_HuxZantorSetupVlanFilteringEx(handle, TRUE, TRUE, 42), 0u);
    ASSERT_EQ(vsi->macvlans.size(), 1u);
    EXPECT_EQ(vsi->properties[8] | vsi->properties[9] << 8, 42);
    EXPECT_EQ(vsi->properties[12], 0x1F);
    ASSERT_EQ(_HuxZantorSetupVlanFilteringEx(handle, FALSE, TRUE, 42), 0u);
    EXPECT_TRUE(vsi->macvlans.empty());
    EXPECT_EQ(vsi->properties[12], 3);
    EXPECT_FALSE(Interface(handle)->VlanRangeEnabled);
    ASSERT_EQ(_HuxZantorChangeVlanTag(handle, 7), 0u);
    EXPECT_EQ(vsi->properties[8] | vsi->properties[9] << 8, 7);
    EXPECT_EQ(vsi->properties[0] | vsi->properties[1] << 8, 5);
    Model().firmware().fault(0x0212).retval = 2;
    EXPECT_EQ(_HuxZantorChangeVlanTag(handle, 8), 0xC86A0A02u);
    EXPECT_EQ(HuxReleaseAdapter(handle), 0u);
}

TEST_F(FortygigStatisticsTest, PromiscuousBitsOpenTheirKindOfFrame) {
    HUX_ADAPTER_HANDLE handle = OpenStarted();
    ASSERT_NE(handle, nullptr);
    MacLoopback(handle);
    const std::array<uint8_t, 6> other = {0x02, 0, 0, 0, 0, 9};
    const std::array<uint8_t, 6> multicast = {0x01, 0x00, 0x5E, 0, 0, 1};
    const std::array<uint8_t, 6> broadcast = {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
    struct Case {
        UINT32 mode;
        bool unicast, multicast, broadcast;
    };
    const Case cases[] = {
        {0, false, false, false}, {1, true, false, false}, {2, false, true, false},
        {4, false, false, true},  {7, true, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mode);
        ASSERT_EQ(HuxSetPromiscuousMode(handle, static_cast<HUX_PROMISCUOUS_MODE>(c.mode)), 0u);
        EXPECT_EQ(Loop(handle, hux_test::TestFrame(60, other)), c.unicast);
        EXPECT_EQ(Loop(handle, hux_test::TestFrame(60, multicast)), c.multicast);
        EXPECT_EQ(Loop(handle, hux_test::TestFrame(60, broadcast)), c.broadcast);
        EXPECT_TRUE(Loop(handle, Frame(60))); // the station's own address
    }
    // The MAC filter takes in another address on any VLAN.
    UINT8 address[6] = {0x02, 0, 0, 0, 0, 9};
    ASSERT_EQ(HuxSetMacAddress(handle, 3, address), 0u);
    EXPECT_TRUE(Loop(handle, hux_test::TestFrame(60, other)));
    EXPECT_TRUE(Loop(handle, Tagged(hux_test::TestFrame(60, other), 300)));
    // A refused command answers "command failed".
    Model().firmware().fault(0x0254).retval = 14;
    EXPECT_EQ(HuxSetPromiscuousMode(handle, static_cast<HUX_PROMISCUOUS_MODE>(1)), 0xC86A0A02u);
    Model().firmware().fault(0x0250).retval = 14;
    EXPECT_EQ(HuxSetMacAddress(handle, 0, address), 0xC86A0A02u);
    EXPECT_EQ(HuxReleaseAdapter(handle), 0u);
}

// The largest packet: the buffer size or the port's maximum frame, whichever
// is smaller (before the start the firmware's 9728 bytes, after it the
// start's 0x3000).
TEST_F(FortygigStatisticsTest, MaxPacketSizeFollowsThePortsMaximumFrame) {
    board_ = AddBoard(kBoard);
    StartWithDriver();
    HUX_ADAPTER_HANDLE handle = OpenBoard(fortygig_datapath_test::kDataPathFlags);
    ASSERT_NE(handle, nullptr);
    UINT32 largest = 0;
    ASSERT_EQ(HuxGetMaxPacketSize(handle, &largest), 0u);
    EXPECT_EQ(largest, 9728u);
    sim::FortygigLink link = Model().firmware().link();
    link.max_frame_size = 1522;
    Model().firmware().set_link(link);
    ASSERT_EQ(HuxGetMaxPacketSize(handle, &largest), 0u);
    EXPECT_EQ(largest, 1522u);
    ASSERT_EQ(HuxStartAdapter(handle), 0u);
    ASSERT_EQ(HuxGetMaxPacketSize(handle, &largest), 0u);
    EXPECT_EQ(largest, 0x3000u);
    EXPECT_EQ(HuxReleaseAdapter(handle), 0u);
}

} // namespace
} // namespace fortygig_statistics_test
