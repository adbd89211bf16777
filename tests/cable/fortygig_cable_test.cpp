// The 40-gigabit member of the firmware PHYs' cable test, on device 0x1589
// with a clause-45 copper PHY answering from a simulated cable.
#include <memory>

#include "models/wire/copper_cable.h"
#include "module5/diag/zantor_cable.h"
#include "phytest/cable.h"
#include "tests/module5/module5_fixture.h"

namespace fortygig_cable_test {

using sim::copper::PairState;

class FortygigCable : public module5_test::Module5MachineTest {};

TEST_F(FortygigCable, FirmwarePhyPairWalk) {
    sim::FortygigBoardConfig config;
    config.device_id = 0x1589;
    config.phy_addresses[0] = 7u << 5;
    std::shared_ptr<sim::FortygigBoard> board = AddBoard(kBoard, config);
    sim::MdioPhy& phy = board->add_phy(7, {{1u << 16 | 2, 0x03A1}, {1u << 16 | 3, 0xB4E0}});
    auto cable = std::make_shared<sim::copper::Cable>();
    sim::copper::PhyCableTest test(phy, sim::copper::TestKind::Firmware, cable);
    StartWithDriver();
    HUX_ADAPTER_HANDLE handle = OpenBoard();
    ASSERT_NE(handle, nullptr);
    BREV_ADAPTER_NODE node{};
    node.AdapterHandle = handle;

    struct Case {
        const char* name;
        std::vector<std::pair<unsigned, PairState>> faults; // at 10 m + 5 m x pair
        HUX_STATUS status;
        UINT32 quality, overall_status, distance, count;
    };
    const Case cases[] = {
        {"good", {}, 0, 9, 0, 0, 0},
        {"open on C, short on D", {{2, PairState::Open}, {3, PairState::Short}}, 0, 0, 2, 20, 2},
        {"tied on B", {{1, PairState::Tied}}, 0xC86B6010u, 0, 3, 15, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        cable->reset();
        for (const auto& [pair, state] : c.faults)
            cable->set(pair, state, 10.0 + 5.0 * pair);
        BREV_CABLE_QUALITY_RESULT record{};
        UINT32 quality = 77;
        EXPECT_EQ(_BrevZantorGetCableQualityAq(&node, &record, &quality), c.status);
        EXPECT_EQ(quality, c.quality);
        EXPECT_EQ(record.OverallStatus, c.overall_status);
        EXPECT_EQ(record.OverallDistance, c.distance);
        EXPECT_EQ(record.FaultyPairCount, c.count);
    }
    // A test that never finishes: the no-fault distance stays.
    test.behaviour.never_done = true;
    BREV_CABLE_QUALITY_RESULT record{};
    UINT32 quality = 77;
    EXPECT_EQ(_BrevZantorGetCableQualityAq(&node, &record, &quality), 0xC86B6010u);
    EXPECT_EQ(record.OverallDistance, 100u);
    EXPECT_EQ(quality, 77u);
    EXPECT_EQ(HuxReleaseAdapter(handle), 0u);
}

// The pairs of a cable the test found faults on are walked from the status
// read once more: when the management bus stops answering right after the
// test's own read of it, the faults cannot be told, which is no completed
// test, not a good cable.
TEST_F(FortygigCable, PairStatusThatCannotBeReadAgainIsNoCompletedTest) {
    sim::FortygigBoardConfig config;
    config.device_id = 0x1589;
    config.phy_addresses[0] = 7u << 5;
    std::shared_ptr<sim::FortygigBoard> board = AddBoard(kBoard, config);
    sim::MdioPhy& phy = board->add_phy(7, {{1u << 16 | 2, 0x03A1}, {1u << 16 | 3, 0xB4E0}});
    auto cable = std::make_shared<sim::copper::Cable>();
    sim::copper::PhyCableTest test(phy, sim::copper::TestKind::Firmware, cable);
    StartWithDriver();
    HUX_ADAPTER_HANDLE handle = OpenBoard();
    ASSERT_NE(handle, nullptr);
    BREV_ADAPTER_NODE node{};
    node.AdapterHandle = handle;
    cable->set(2, PairState::Open, 20);
    sim::FortygigBoard* model = board.get();
    test.behaviour.after_mmd_read = [model](uint32_t reg) {
        if (reg == 0xC800)
            model->faults().mdio_never_done = true;
    };
    BREV_CABLE_QUALITY_RESULT record{};
    UINT32 quality = 77;
    EXPECT_EQ(_BrevZantorGetCableQualityAq(&node, &record, &quality), 0xC86B6010u);
    model->faults().mdio_never_done = false;
    EXPECT_EQ(quality, 77u);
    EXPECT_EQ(record.OverallStatus, 0u);
    EXPECT_EQ(record.OverallDistance, 100u);
    EXPECT_EQ(record.FaultyPairCount, 0u);
    EXPECT_EQ(HuxReleaseAdapter(handle), 0u);
}

} // namespace fortygig_cable_test
