// The gigabit family's management-firmware tests against the firmware
// stand-in on the Quarrin board's host interface: the host interface
// answering, the self test passing with 0x0119 or getting nothing in 40
// polls, and the status report of an adapter that does not run the
// management test.
#include <memory>

#include "family_fixture.h"
#include "machines/machine_gigabit.h"
#include "machines/machine_legacy_gigabit.h"
#include "models/gigabit/gigabit_mgmt_firmware.h"
#include "module0/diag/ombrel_d_firmware.h"

namespace {

using family_gigabit::FamilyTest;

class QuarrinFirmware : public FamilyTest {
  protected:
    void TearDown() override {
        FamilyTest::TearDown();
        firmware.reset();
    }

    BREV_ADAPTER_NODE* OpenWithFirmware(const sim::GigabitManagementFirmware::Settings& settings = {}) {
        board = static_cast<sim::GigabitServerBoard*>(Add({{"kind", "quarrin"}, {"functions", 1}}));
        firmware = std::make_unique<sim::GigabitManagementFirmware>(
            *board->registers[0], [this]() { return host.now_ns(); }, settings);
        return Open();
    }

    sim::GigabitServerBoard* board = nullptr;
    std::unique_ptr<sim::GigabitManagementFirmware> firmware;
};

TEST_F(QuarrinFirmware, TheHostInterfaceAnswersTheEmptyCommand) {
    BREV_ADAPTER_NODE* node = OpenWithFirmware();
    ASSERT_NE(node, nullptr);
    EXPECT_EQ(BrevTestFirmwareInterface(node), 0u);
    firmware->settings().answers = false;
    EXPECT_NE(BrevTestFirmwareInterface(node), 0u);
}

TEST_F(QuarrinFirmware, TheSelfTestResultOrNothingIn40Polls) {
    BREV_ADAPTER_NODE* node = OpenWithFirmware();
    ASSERT_NE(node, nullptr);
    UINT32 result = 0;
    EXPECT_EQ(_BrevOmbrelRunDresmoSelfTest(node, &result), 0u);
    EXPECT_EQ(result, BREV_DRESMO_SELF_TEST_PASSED);
    EXPECT_EQ(firmware->self_tests(), 1u);

    // No result within the 40 polls: the run still succeeds, with result 0.
    firmware->settings().self_test_silent = true;
    const uint64_t start = host.now_ns();
    EXPECT_EQ(_BrevOmbrelRunDresmoSelfTest(node, &result), 0u);
    EXPECT_EQ(result, 0u);
    EXPECT_GE(host.now_ns() - start, 40ull * 100 * 1000 * 1000);

    // A firmware that does not answer the command: its failure comes back.
    firmware->settings().answers = false;
    EXPECT_NE(_BrevOmbrelRunDresmoSelfTest(node, &result), 0u);
}

TEST_F(QuarrinFirmware, TheFirmwareStateCodes) {
    sim::GigabitManagementFirmware::Settings settings;
    settings.state_code = 0x2A;
    BREV_ADAPTER_NODE* node = OpenWithFirmware(settings);
    ASSERT_NE(node, nullptr);
    UINT32 codes = 0;
    EXPECT_EQ(_BrevOmbrelGetDresmoFirmwareCodes(node, &codes), 0u);
    EXPECT_EQ(codes, 0x2Au);
}

TEST_F(QuarrinFirmware, AnAdapterWithoutTheManagementTestReportsNotDresmo) {
    BREV_ADAPTER_NODE* node = OpenWithFirmware();
    ASSERT_NE(node, nullptr);
    // The Quarrin board is no 0x108C device: test 16 is not listed.
    EXPECT_EQ(BrevTestDresmo(node), 0xC86A0003u);
    UINT32 overall = 7, code = 7, state = 7;
    EXPECT_EQ(BrevGetDresmoStatus(node, &overall, &code, &state), 0xC86A0003u);
    EXPECT_EQ(overall, 0u);
    EXPECT_EQ(code, BREV_DRESMO_ADAPTER_NOT_DRESMO);
    EXPECT_EQ(state, 0u);
}

TEST_F(QuarrinFirmware, ThePhyPowerTestsServeOnlyTheType8Phy) {
    BREV_ADAPTER_NODE* node = OpenWithFirmware();
    ASSERT_NE(node, nullptr);
    EXPECT_EQ(_BrevOmbrelTestPhyPowerDown(node), 0xC86A0003u);
    EXPECT_EQ(_BrevOmbrelTestLinkDisconnect(node, TRUE), 0xC86A0003u);
    EXPECT_EQ(node->DiagFunctions.BrevFuncTestPhyPowerDown, nullptr);
}

} // namespace

namespace {

// The type-8 PHY of a wolsenn board (MAC type 31): it powers down on CTRL
// bit 24 and comes back with a device reset; energy detection reports a
// cable without energy once it is unplugged.
class Type8Phy : public family_gigabit::FamilyTest {
  protected:
    BREV_ADAPTER_NODE* OpenWolsenn() {
        card = static_cast<sim::LegacyGigabitCard*>(Add({{"kind", "legacy-gigabit"}, {"device_id", "10D3"}}));
        Model().set_status_bits(sim::LegacyGigabitBoard::kStatusLu | sim::LegacyGigabitBoard::kStatusFd |
                                sim::LegacyGigabitBoard::kStatusSpeed1000);
        return Open(family_gigabit::kFullFlags);
    }
    sim::LegacyGigabitBoard& Model() { return *card->registers.front(); }
    sim::LegacyGigabitCard* card = nullptr;
};

TEST_F(Type8Phy, PowerDownPassesAndFailsOnItsFault) {
    BREV_ADAPTER_NODE* node = OpenWolsenn();
    ASSERT_NE(node, nullptr);
    ASSERT_EQ(MacType(node), 31u);
    EXPECT_EQ(node->DiagFunctions.BrevFuncTestPhyPowerDown, _BrevOmbrelTestPhyPowerDown);
    EXPECT_EQ(node->DiagFunctions.BrevFuncTestLinkDisconnect, _BrevOmbrelTestLinkDisconnect);
    EXPECT_EQ(BrevTestPhyPowerDown(node), 0u);
    Model().faults().phy_power_down_ignored = true;
    EXPECT_EQ(BrevTestPhyPowerDown(node), 0xC86B8011u);
}

TEST_F(Type8Phy, LinkDisconnectPassesAndFailsOnItsFault) {
    BREV_ADAPTER_NODE* node = OpenWolsenn();
    ASSERT_NE(node, nullptr);
    for (bool silent : {false, true}) {
        SCOPED_TRACE(silent);
        Model().set_status_bits(sim::LegacyGigabitBoard::kStatusLu | sim::LegacyGigabitBoard::kStatusFd |
                                sim::LegacyGigabitBoard::kStatusSpeed1000);
        EXPECT_EQ(BrevTestLinkDisconnect(node, TRUE), 0u);
        // The operator pulls the cable between the two runs.
        Model().set_status_bits(0);
        Model().faults().energy_detect_silent = silent;
        EXPECT_EQ(BrevTestLinkDisconnect(node, FALSE), silent ? 0xC86B8011u : 0u);
    }
    // Without link the preparation cannot start.
    EXPECT_EQ(BrevTestLinkDisconnect(node, TRUE), 0xC86A2008u);
}

} // namespace
