// The 25-gigabit PHY of 0x158A: its one-row PHY register matrix, a refused
// debug mode, and the temperature-alarm test with each of the alarm's
// faults (the threshold goes back every time).
#include "family_fixture.h"

#include <map>

#include "models/fortygig/fortygig_phy25.h"
#include "models/parts/external_phy.h"

namespace family_fortygig_test {
namespace kordane_test {
namespace {

constexpr uint16_t kPhyDebug = 0x0622;

class KordaneFamilyTest : public ZantorFamilyTest {
  protected:
    BREV_ADAPTER_NODE* OpenKordane() {
        sim::FortygigBoardConfig config;
        config.device_id = 0x158A;
        config.phy_addresses[0] = 2u << 5 | 3u << 10 | 4u << 15 | 5u << 20;
        phy = std::make_shared<sim::KordanePhy>();
        phy->set(1, 2, 0x002B);
        phy->set_temperature(50);
        return OpenNode(config, kFullFlags, [&](sim::FortygigBoard& b) { b.add_outside_phy(2, phy); });
    }
    // The threshold the PHY holds (high byte of 31:0xF707 less 75).
    int Threshold() const { return (phy->get(31, 0xF707) >> 8) - 75; }

    std::shared_ptr<sim::KordanePhy> phy;
};

TEST_F(KordaneFamilyTest, PhyMatrixAndTemperatureAlarm) {
    BREV_ADAPTER_NODE* node = OpenKordane();
    ASSERT_NE(node, nullptr);
    EXPECT_EQ(Slot(node, 95), Fn(_BrevZantorKordaneTemperatureThresholdTest));

    // The PHY part: one read-only row, debug mode left after it.
    EXPECT_EQ(_BrevZantorTestPhyRegisters(node, &stop), 0u);
    EXPECT_EQ(board->firmware().phy_debug(), 0);
    phy->set(1, 2, 0x002C);
    EXPECT_NE(_BrevZantorTestPhyRegisters(node, &stop), 0u);
    phy->set(1, 2, 0x002B);
    // Debug mode refused: 0xC86B8001, debug mode still left.
    board->firmware().fault(kPhyDebug).busy = 1;
    EXPECT_EQ(_BrevZantorTestPhyRegisters(node, &stop), 0xC86B8001u);
    board->firmware().clear_faults();
    EXPECT_EQ(board->firmware().phy_debug(), 0);

    // The alarm latches below the temperature and clears on reading.
    phy->set(31, 0xF707, static_cast<uint16_t>((90 + 75) << 8));
    EXPECT_EQ(BrevTestOverheatingAlarms(node), 0u);
    EXPECT_EQ(Threshold(), 90);

    // Each fault fails the test with the threshold put back.
    struct Case {
        bool never_latches, stays;
    };
    for (const Case c : {Case{true, false}, Case{false, true}}) {
        phy->faults().alarm_never_latches = c.never_latches;
        phy->faults().alarm_stays = c.stays;
        EXPECT_EQ(_BrevZantorKordaneTemperatureThresholdTest(node), 0xC86B8021u) << c.never_latches;
        EXPECT_EQ(Threshold(), 90) << c.never_latches;
    }
}

} // namespace
} // namespace kordane_test
} // namespace family_fortygig_test

namespace family_fortygig_test {
namespace kordane_test {
namespace {

// The outside copper PHY of 0x1586/0x1589 as far as the register matrix
// reaches it: 1:2 its identifier, 1:9 keeps bits 4:0, 4:0xD401 the bits of
// 0x2FFF, every other register what was written; `stuck` bits of 3:34 stay
// set.
class CopperPhy : public sim::ExternalPhy {
  public:
    uint16_t read(uint8_t device, uint16_t reg) override {
        if (device == 1 && reg == 2)
            return 0x0154;
        const uint16_t value = regs[device << 16 | reg];
        return device == 3 && reg == 34 ? static_cast<uint16_t>(value | stuck) : value;
    }
    void write(uint8_t device, uint16_t reg, uint16_t value) override {
        const uint16_t keep = device == 1 && reg == 9 ? 0x001F : device == 4 && reg == 0xD401 ? 0x2FFF : 0xFFFF;
        regs[device << 16 | reg] = static_cast<uint16_t>(value & keep);
    }
    std::map<uint32_t, uint16_t> regs;
    uint16_t stuck = 0;
};

TEST_F(ZantorFamilyTest, CopperPhyMatrixOfThirteenRows) {
    sim::FortygigBoardConfig config;
    config.device_id = 0x1586;
    config.phy_addresses[0] = 2u << 5 | 3u << 10 | 4u << 15 | 5u << 20;
    auto phy = std::make_shared<CopperPhy>();
    BREV_ADAPTER_NODE* node = OpenNode(config, kFullFlags, [&](sim::FortygigBoard& b) { b.add_outside_phy(2, phy); });
    ASSERT_NE(node, nullptr);
    EXPECT_EQ(_BrevZantorTestPhyRegisters(node, &stop), 0u);
    EXPECT_EQ(board->firmware().phy_debug(), 0);
    // A stuck bit fails the matrix; debug mode is still left.
    phy->stuck = 0x0100;
    EXPECT_NE(_BrevZantorTestPhyRegisters(node, &stop), 0u);
    EXPECT_EQ(board->firmware().phy_debug(), 0);
}

} // namespace
} // namespace kordane_test
} // namespace family_fortygig_test
