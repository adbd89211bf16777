// The run of an IEEE test mode on a gigabit server board: the presets of
// modes 1-19, the link forced to the preset's speed, test frames on a held
// wire until the stop word is set (by the frame count or by a timer on the
// virtual clock), the random pattern's fresh frame after each send, mode 0,
// and the framework's wrappers.
#include <algorithm>
#include <set>

#include "machines/machine_gigabit.h"
#include "phytest/ieee.h"
#include "tests/support/phy_machine.h"

namespace run_test {

using hux_test::PhyMachineTest;

class IeeeRun : public PhyMachineTest {
  protected:
    // A one-port server board whose PHY answers `phy_id`, its wire held.
    BREV_ADAPTER_NODE* OpenWithPhy(uint32_t phy_id) {
        auto* board = static_cast<sim::GigabitServerBoard*>(Add({{"kind", "gigabit"}, {"functions", 1}}));
        model = board->registers[0].get();
        phy = std::make_shared<sim::MdioPhy>(phy_id);
        model->data_path().add_link_phy(1, phy);
        model->wire().hold();
        model->wire().set_tap([this](std::span<const uint8_t> frame) {
            frames.emplace_back(frame.begin(), frame.end());
            if (frames.size() >= stop_after)
                stop = 1;
        });
        BREV_ADAPTER_NODE* node = OpenAt(2);
        if (node != nullptr) {
            EXPECT_EQ(HuxStartAdapter(node->AdapterHandle), 0u);
        }
        return node;
    }

    sim::GigabitBoard* model = nullptr;
    std::shared_ptr<sim::MdioPhy> phy;
    std::vector<std::vector<uint8_t>> frames;
    size_t stop_after = 5;
    UINT32 stop = 0;
};

TEST(IeeePresets, ModesOneToNineteenAndTheRest) {
    struct Row {
        UINT32 mode, speed, size, type, pattern, options[4], autoneg, action;
    };
    // clang-format off
    const Row rows[] = {
        {1, 1, 1500, 0, 6, {1, 2, 2, 2}, 1, 3},  {2, 1, 512, 1, 1, {1, 2, 2, 2}, 1, 3},
        {3, 1, 1500, 0, 5, {1, 2, 2, 2}, 1, 3},  {4, 1, 0, 0, 0, {1, 2, 2, 2}, 1, 2},
        {5, 1, 1500, 0, 1, {1, 2, 2, 2}, 1, 3},  {6, 1, 0, 0, 0, {2, 2, 2, 2}, 1, 4},
        {7, 1, 1500, 1, 1, {2, 2, 2, 2}, 1, 3},  {8, 1, 0, 0, 0, {2, 2, 2, 2}, 2, 1},
        {9, 1, 1500, 0, 11, {1, 2, 2, 2}, 1, 3}, {10, 8, 512, 0, 10, {1, 1, 1, 2}, 0, 3},
        {11, 8, 0, 0, 0, {1, 1, 1, 2}, 0, 2},    {12, 8, 64, 0, 0, {1, 1, 2, 1}, 0, 3},
        {13, 8, 0, 0, 0, {1, 2, 2, 2}, 0, 2},    {14, 8, 0, 0, 0, {2, 2, 2, 2}, 0, 4},
        {15, 32, 0, 0, 0, {0, 0, 0, 0}, 0, 0},   {19, 32, 0, 0, 0, {0, 0, 0, 0}, 0, 0},
        {25, 0, 0, 0, 0, {2, 2, 2, 2}, 0, 1},
    };
    // clang-format on
    for (const Row& row : rows) {
        SCOPED_TRACE(row.mode);
        IEEE_TEST_PARAMETERS r{};
        _IeeeGenericPresets(row.mode, &r);
        EXPECT_EQ(r.TestMode, row.mode);
        EXPECT_EQ(r.SpeedDuplex, row.speed);
        EXPECT_EQ(r.TestPacketSize, row.size);
        EXPECT_EQ(r.TestPacketType, row.type);
        EXPECT_EQ(r.TestPacketPattern, row.pattern);
        EXPECT_EQ(r.PhyOption1, row.options[0]);
        EXPECT_EQ(r.PhyOption2, row.options[1]);
        EXPECT_EQ(r.PhyOption3, row.options[2]);
        EXPECT_EQ(r.PhyOption4, row.options[3]);
        EXPECT_EQ(r.AutoNeg, row.autoneg);
        EXPECT_EQ(r.Action, row.action);
    }
    // Fields a preset does not name keep what they held.
    IEEE_TEST_PARAMETERS r{};
    r.TestPacketSize = 77;
    r.AutoNeg = 2;
    _IeeeGenericPresets(11, &r);
    EXPECT_EQ(r.TestPacketSize, 77u);
    EXPECT_EQ(r.AutoNeg, 2u);
}

TEST_F(IeeeRun, TheSetUpForcesTheLinkToThePresetSpeed) {
    BREV_ADAPTER_NODE* node = OpenWithPhy(0x02A80390);
    ASSERT_NE(node, nullptr);
    const struct {
        UINT32 mode;
        HUX_SPEED_DUPLEX speed;
        BOOLEAN autoneg;
    } cases[] = {{1, HUX_SPEED_10_HALF, FALSE}, {10, HUX_SPEED_100_FULL, FALSE}, {16, HUX_SPEED_1000_FULL, TRUE}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.mode);
        IEEE_TEST_PARAMETERS r{};
        EXPECT_EQ(_IeeeGenericSetupTest(node, c.mode, &r), 0u);
        HUX_LINK_SETTINGS settings{};
        ASSERT_EQ(HuxGetLinkSettings(node->AdapterHandle, &settings), 0u);
        EXPECT_EQ(settings.ForcedSpeedDuplex, c.speed);
        EXPECT_EQ(settings.AutoNegAdvertisedSpeedDuplex, c.speed);
        EXPECT_EQ(settings.AutoNegEnabled, c.autoneg);
    }
}

TEST_F(IeeeRun, FramesGoOutUntilTheStopWordIsSet) {
    BREV_ADAPTER_NODE* node = OpenWithPhy(0x02A80390);
    ASSERT_NE(node, nullptr);
    // Mode 1: 1500-byte raw frames of 0xAA; a timer ends the run should
    // the frame count not.
    host.schedule_at(host.now_ns() + 1'000'000'000ull, [&] { stop = 1; });
    EXPECT_EQ(BrevPerformIeeeTest(node, 1, &stop), 0u);
    ASSERT_GE(frames.size(), stop_after);
    for (const auto& frame : frames) {
        ASSERT_GE(frame.size(), 1500u);
        // A raw frame is the pattern throughout (no header).
        EXPECT_EQ(std::count(frame.begin(), frame.begin() + 1500, 0xAA), 1500);
        EXPECT_EQ(frame, frames.front());
    }
    // The restore cleared register 9's test-mode bits.
    EXPECT_EQ(phy->gigabit_test_mode(), 0u);
}

TEST_F(IeeeRun, TheRandomPatternBuildsANewFrameAfterEachSend) {
    BREV_ADAPTER_NODE* node = OpenWithPhy(0x02A80390);
    ASSERT_NE(node, nullptr);
    stop_after = 4;
    host.schedule_at(host.now_ns() + 1'000'000'000ull, [&] { stop = 1; });
    EXPECT_EQ(BrevPerformIeeeTest(node, 2, &stop), 0u);
    ASSERT_GE(frames.size(), 4u);
    std::set<std::vector<uint8_t>> distinct(frames.begin(), frames.end());
    EXPECT_EQ(distinct.size(), frames.size());
}

TEST_F(IeeeRun, ATimerOnTheVirtualClockEndsARunWithoutTraffic) {
    BREV_ADAPTER_NODE* node = OpenWithPhy(0x02A80390);
    ASSERT_NE(node, nullptr);
    // Mode 16 (1000BASE-T test mode 1) sends nothing; the timer stops it
    // and sees the PHY in its test mode meanwhile.
    uint16_t during = 0;
    const uint64_t start = host.now_ns();
    host.schedule_at(start + 20'000'000'000ull, [&] {
        during = phy->gigabit_test_mode();
        stop = 1;
    });
    EXPECT_EQ(BrevPerformIeeeTest(node, 16, &stop), 0u);
    EXPECT_EQ(during, 1u);
    EXPECT_GE(host.now_ns(), start + 20'000'000'000ull);
    EXPECT_TRUE(frames.empty());
    EXPECT_EQ(phy->gigabit_test_mode(), 0u);
}

TEST_F(IeeeRun, ModeZeroRestoresWithoutWaiting) {
    BREV_ADAPTER_NODE* node = OpenWithPhy(0x02A80390);
    ASSERT_NE(node, nullptr);
    phy->set(0, 9, 0x3B00);
    // A stop word that is never set: mode 0 does not wait for it.
    EXPECT_EQ(BrevPerformIeeeTest(node, 0, &stop), 0u);
    EXPECT_EQ(phy->gigabit_test_mode(), 0u);
    EXPECT_EQ(BrevPerformIeeeHssTest(node, 0, 1, 2, &stop), 0u);
}

TEST_F(IeeeRun, AFrameThatCannotBeMadeStillWaitsAndAnswersItsFailure) {
    BREV_ADAPTER_NODE* node = OpenWithPhy(0x02A80390);
    ASSERT_NE(node, nullptr);
    IEEE_TEST_PARAMETERS r{};
    r.Action = IEEE_ACTION_SEND_FRAMES; // with no frame length
    host.schedule_at(host.now_ns() + 5'000'000, [&] { stop = 1; });
    EXPECT_EQ(IeeeTransmitReceive(node, &r, &stop), HUX_RESOURCE_ALLOCATION_FAILED);
    EXPECT_EQ(stop, 1u);
    EXPECT_TRUE(frames.empty());
}

TEST_F(IeeeRun, AFrameLengthBelowItsHeadersStillFitsTheFrameBuffer) {
    BREV_ADAPTER_NODE* node = OpenWithPhy(0x02A80390);
    ASSERT_NE(node, nullptr);
    // A caller's record asks for 4-byte IEEE 802.3 frames: the builder makes
    // them as long as their 14-byte header, and the buffer holds that.
    IEEE_TEST_PARAMETERS r{};
    r.Action = IEEE_ACTION_SEND_FRAMES;
    r.TestPacketSize = 4;
    r.TestPacketType = 1;
    stop_after = 1;
    host.schedule_at(host.now_ns() + 5'000'000, [&] { stop = 1; });
    EXPECT_EQ(IeeeTransmitReceive(node, &r, &stop), 0u);
    EXPECT_EQ(r.TestPacketSize, 14u);
    ASSERT_FALSE(frames.empty());
    ASSERT_GE(frames.front().size(), 14u);
    EXPECT_EQ(std::count(frames.front().begin(), frames.front().begin() + 6, 0xFF), 6);
}

TEST_F(IeeeRun, CallerDataLongerThanSixteenBitsIsNotCutToItsLowBits) {
    BREV_ADAPTER_NODE* node = OpenWithPhy(0x02A80390);
    ASSERT_NE(node, nullptr);
    // Pattern 3 repeats the caller's data: 65,540 bytes of it fill a
    // 64-byte raw frame from its start, not four bytes over and over.
    std::vector<UINT8> data(0x10004);
    for (size_t i = 0; i < data.size(); ++i)
        data[i] = static_cast<UINT8>(i * 7 + 1);
    IEEE_TEST_PARAMETERS r{};
    r.Action = IEEE_ACTION_SEND_FRAMES;
    r.TestPacketSize = 64;
    r.TestPacketPattern = 3;
    r.TestData = data.data();
    r.TestDataLength = static_cast<UINT32>(data.size());
    stop_after = 1;
    host.schedule_at(host.now_ns() + 5'000'000, [&] { stop = 1; });
    EXPECT_EQ(IeeeTransmitReceive(node, &r, &stop), 0u);
    ASSERT_FALSE(frames.empty());
    ASSERT_GE(frames.front().size(), 64u);
    EXPECT_TRUE(std::equal(frames.front().begin(), frames.front().begin() + 64, data.begin()));
}

TEST(IeeeWrappers, ANullNodeOrStopWordAnswersOne) {
    UINT32 stop = 0;
    UINT8 lanes[4] = {};
    alignas(8) UINT8 storage[sizeof(BREV_ADAPTER_NODE)] = {};
    auto* node = reinterpret_cast<BREV_ADAPTER_NODE*>(storage);
    EXPECT_EQ(BrevPerformIeeeTest(nullptr, 1, &stop), HUX_INVALID_PARAMETER);
    EXPECT_EQ(BrevPerformIeeeTest(node, 1, nullptr), HUX_INVALID_PARAMETER);
    EXPECT_EQ(BrevPerformIeeeHssTest(nullptr, 31, 0, 0, &stop), HUX_INVALID_PARAMETER);
    EXPECT_EQ(BrevPerformIeeeHssTest(node, 31, 0, 0, nullptr), HUX_INVALID_PARAMETER);
    EXPECT_EQ(BrevSetIeeeHssLanes(nullptr, 1), HUX_INVALID_PARAMETER);
    EXPECT_EQ(BrevGetIeeeHssLanes(nullptr, lanes), HUX_INVALID_PARAMETER);
    EXPECT_EQ(BrevGetIeeeHssLanes(node, nullptr), HUX_INVALID_PARAMETER);
}

} // namespace run_test
