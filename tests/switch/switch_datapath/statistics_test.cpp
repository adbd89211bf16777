// The hardware statistics from looped frames: per-queue frame and byte
// counts on a PF and on the VF, a tag change that moves the bases without
// counting, the 32-bit frame and 48-bit byte counters wrapping, and clear.
#include "switch_datapath_fixture.h"

namespace switch_statistics_test {
namespace {

using switch_datapath_test::SwitchDatapathTest;

class SwitchStatistics : public SwitchDatapathTest {
  protected:
    // Frames of the given sizes sent on queue 0 and taken back; their bytes.
    static uint64_t Loop(HUX_ADAPTER_HANDLE handle, std::initializer_list<UINT32> sizes) {
        std::array<uint8_t, 6> station{};
        EXPECT_EQ(HuxReadAdapterMacAddress(handle, station.data()), 0u);
        uint64_t bytes = 0;
        for (UINT32 size : sizes) {
            std::vector<uint8_t> frame = hux_test::TestFrame(size, station);
            EXPECT_EQ(HuxTransmitDataOnQueueAndConfirm(handle, 0, frame.data(), size, 100, nullptr), 0u);
            EXPECT_EQ(Receive(handle).status, 0u);
            bytes += size;
        }
        return bytes;
    }
    static plimsk_hw_stats Stats(HUX_ADAPTER_HANDLE handle) {
        plimsk_hw_stats stats{};
        EXPECT_EQ(HuxGetAdapterStatistics(handle, &stats, sizeof(stats)), 0u);
        return stats;
    }
    static void ExpectQueue0(const plimsk_hw_stats& stats, uint64_t frames, uint64_t bytes) {
        EXPECT_EQ(stats.q[0].tx_packets.count, frames);
        EXPECT_EQ(stats.q[0].tx_bytes.count, bytes);
        EXPECT_EQ(stats.q[0].rx_packets.count, frames);
        EXPECT_EQ(stats.q[0].rx_bytes.count, bytes);
        EXPECT_EQ(stats.q[0].rx_drops.count, 0u);
    }
};

TEST_F(SwitchStatistics, LoopedFramesTagsWrapsAndClear) {
    StartSwitch();
    HUX_ADAPTER_HANDLE handle = OpenStarted(kPf0);
    ASSERT_NE(handle, nullptr);
    sim::SwitchBoard& model = Model(kPf0);
    ASSERT_EQ(HuxClearAdapterStatistics(handle), 0u);
    const uint64_t bytes = Loop(handle, {60, 100, 1514, 9000, 64});
    ExpectQueue0(Stats(handle), 5, bytes);
    EXPECT_EQ(Stats(handle).q[1].tx_packets.count, 0u);

    // The queue changes hands (its tag): the frames since the last update
    // move the bases and are not counted; later ones are.
    ASSERT_EQ(HuxWriteMacRegister32(handle, 0x8007, 0x5), 0u);
    ASSERT_EQ(HuxWriteMacRegister32(handle, 0x4006, model.reg(0x4006) ^ 0x100), 0u);
    (void)Loop(handle, {200, 300});
    ExpectQueue0(Stats(handle), 5, bytes);
    ExpectQueue0(Stats(handle), 5, bytes);
    ExpectQueue0(Stats(handle), 5, bytes);
    const uint64_t more = Loop(handle, {400});
    ExpectQueue0(Stats(handle), 6, bytes + more);

    // Counters near their ends: the frame counters wrap at 32 bits, the
    // byte counters at 48.
    model.set_reg(0x8009, 0xFFFFFFFE);
    model.set_reg(0x400A, 0xFFFFFFFF);
    model.set_reg(0x800A, 0xFFFFFF00);
    model.set_reg(0x800B, 0xFFFF);
    model.set_reg(0x400C, 0xFFFFFFF0);
    model.set_reg(0x400D, 0xFFFF);
    ASSERT_EQ(HuxClearAdapterStatistics(handle), 0u);
    ExpectQueue0(Stats(handle), 0, 0);
    const uint64_t wrapped = Loop(handle, {1000, 1000, 1000});
    EXPECT_EQ(model.reg(0x8009), 1u);
    EXPECT_EQ(model.reg(0x800B), 0u);
    ExpectQueue0(Stats(handle), 3, wrapped);
    // The global block: frames dropped by the VLAN filter.
    ASSERT_EQ(HuxSetupVlanFiltering(handle, TRUE), 0u);
    std::vector<uint8_t> tagged = hux_test::TestFrame(64, switch_datapath_test::kPfStation);
    UINT32 flags = 33u << 16 | 0x4;
    ASSERT_EQ(HuxTransmitDataOnQueueAndConfirm(handle, 0, tagged.data(), 64, 100, &flags), 0u);
    EXPECT_EQ(Stats(handle).vlan_drop.count, 1u);
}

TEST_F(SwitchStatistics, TheVfCountsItsOwnQueues) {
    StartSwitch();
    HUX_ADAPTER_HANDLE handle = OpenStarted(kVf);
    ASSERT_NE(handle, nullptr);
    ASSERT_EQ(HuxClearAdapterStatistics(handle), 0u);
    const uint64_t bytes = Loop(handle, {128, 256});
    ExpectQueue0(Stats(handle), 2, bytes);
    // The VF's queue 0 is its PF's block 248.
    EXPECT_EQ(Model(kPf0).queues().get_queue(true, 248, 9), 2u);
}

} // namespace
} // namespace switch_statistics_test
