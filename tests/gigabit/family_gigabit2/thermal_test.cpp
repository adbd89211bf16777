// The thermal trip-point test on the Quarrin board's sensor: the walk up
// through the rising trip points and down through the falling ones, a
// sensor a degree late, an overheated start, a negative start, and the
// override and semaphore left as they were found.
#include "core/huxstatus.h"
#include "family_fixture.h"

namespace {

using family_gigabit2::FamilyTest;

constexpr UINT32 kOverride = 0x811C;

class ThermalTest : public FamilyTest {
  protected:
    BREV_ADAPTER_NODE* OpenWithSensor(int temperature) {
        before_start = [temperature](sim::GigabitServerBoard& b) {
            sim::GigabitBoard::ThermalSensor& sensor = b.registers.front()->thermal();
            sensor.on = true;
            sensor.temperature = temperature;
        };
        return OpenQuarrin();
    }

    // Nothing the test switched on is left behind.
    void ExpectCleanEnd() {
        EXPECT_EQ(Function0().registers().get(kOverride) & 0x80000000u, 0u);
        EXPECT_FALSE(Function0().semaphores().swesmbi_held());
    }
};

TEST_F(ThermalTest, TheWalkPassesEveryTripPoint) {
    BREV_ADAPTER_NODE* node = OpenWithSensor(45);
    ASSERT_NE(node, nullptr);
    ASSERT_NE(node->DiagFunctions.BrevFuncTestOverheatingAlarms, nullptr);
    EXPECT_EQ(BrevTestOverheatingAlarms(node), 0u);
    // The thresholds stay programmed; the walk ended at the last falling point.
    EXPECT_EQ(Function0().registers().get(0x8104), 0x030A006Eu);
    EXPECT_EQ(Function0().registers().get(0x8108), 0x100A0073u);
    EXPECT_EQ(Function0().registers().get(0x810C), 0x800A0078u);
    EXPECT_EQ(Function0().registers().get(kOverride) & 0xFFFu, 99u);
    ExpectCleanEnd();
}

TEST_F(ThermalTest, ATripPointADegreeLateFailsThere) {
    BREV_ADAPTER_NODE* node = OpenWithSensor(45);
    ASSERT_NE(node, nullptr);
    Function0().thermal().late = 1;
    EXPECT_EQ(BrevTestOverheatingAlarms(node), 0xC86B8021u);
    // The last temperature driven was the first trip point.
    EXPECT_EQ(Function0().registers().get(kOverride) & 0xFFFu, 111u);
    ExpectCleanEnd();
}

TEST_F(ThermalTest, AlarmsThatNeverChangeFailAtTheFirstTripPoint) {
    BREV_ADAPTER_NODE* node = OpenWithSensor(45);
    ASSERT_NE(node, nullptr);
    Function0().thermal().frozen = true;
    EXPECT_EQ(BrevTestOverheatingAlarms(node), 0xC86B8021u);
    EXPECT_EQ(Function0().registers().get(kOverride) & 0xFFFu, 111u);
    ExpectCleanEnd();
}

TEST_F(ThermalTest, AnOverheatedStartLeavesTheThresholdsUntouched) {
    BREV_ADAPTER_NODE* node = OpenWithSensor(91);
    ASSERT_NE(node, nullptr);
    const HUX_STATUS status = BrevTestOverheatingAlarms(node);
    EXPECT_EQ(status, 0xC86B8019u);
    for (UINT32 reg : {0x8104u, 0x8108u, 0x810Cu})
        EXPECT_EQ(Function0().registers().get(reg), 0u) << std::hex << reg;
    EXPECT_STREQ(HuxGetStatusCodeDescription(status),
                 "The adapter is overheated. Restart the computer or replace the network adapter if the problem "
                 "persists.");
    ExpectCleanEnd();
}

TEST_F(ThermalTest, NinetyDegreesGoesOn) {
    BREV_ADAPTER_NODE* node = OpenWithSensor(90);
    ASSERT_NE(node, nullptr);
    EXPECT_EQ(BrevTestOverheatingAlarms(node), 0u);
    ExpectCleanEnd();
}

TEST_F(ThermalTest, ANegativeStartClimbsFromBelowZero) {
    BREV_ADAPTER_NODE* node = OpenWithSensor(-20);
    ASSERT_NE(node, nullptr);
    // The reading is sign and magnitude.
    EXPECT_EQ(Function0().read(0x8100, 4) & 0x1FFu, 0x114u);
    EXPECT_EQ(BrevTestOverheatingAlarms(node), 0u);
    ExpectCleanEnd();
}

TEST_F(ThermalTest, AnOverrideLeftOnIsSwitchedOffFirst) {
    BREV_ADAPTER_NODE* node = OpenWithSensor(50);
    ASSERT_NE(node, nullptr);
    // An override of 95 degrees would read as overheated.
    Function0().write(kOverride, 4, 0x8000005Fu);
    EXPECT_EQ(BrevTestOverheatingAlarms(node), 0u);
    ExpectCleanEnd();
}

TEST_F(ThermalTest, ASemaphoreThatCannotBeTakenFails) {
    BREV_ADAPTER_NODE* node = OpenWithSensor(45);
    ASSERT_NE(node, nullptr);
    Function0().faults().smbi_stuck = true;
    EXPECT_EQ(BrevTestOverheatingAlarms(node), 0xC86B8021u);
    // Nothing was programmed.
    EXPECT_EQ(Function0().registers().get(0x8104), 0u);
    EXPECT_FALSE(Function0().semaphores().swesmbi_held());
}

} // namespace
