// The gigabit family's management test (slot 44) and status report (slot
// 45) against the firmware stand-in on the Quarrin board. The board is no
// 0x108C device, so its supported-test list is replaced by a stand-in that
// lists the management test (16): everything else runs as it stands.
#include <memory>

#include "family_fixture.h"
#include "machines/machine_gigabit.h"
#include "models/gigabit/gigabit_mgmt_firmware.h"
#include "module0/diag/ombrel_d_firmware.h"

namespace {

using family_gigabit::FamilyTest;

// The test returns this both when the self test gives no answer and when it answers with anything
// other than 0x0119, such as the 0x0120 used below.
constexpr UINT32 kBistFailed = 0xC86B8010u;
constexpr UINT32 kCannotRun = 0xC86B800Fu;

HUX_STATUS ListsTheManagementTest(BREV_ADAPTER_NODE*, UINT32* Count, UINT32* List) {
    // The count is read as the list's capacity only when a list is given, so a call with a null
    // list just learns the size. With a list and a count of 0 nothing is written, yet the count
    // still comes back as 1.
    if (List != nullptr && *Count > 0)
        List[0] = 16;
    *Count = 1;
    return 0;
}

class ManagementStatus : public FamilyTest {
  protected:
    void TearDown() override {
        // The base teardown frees the adapter list and drops the machine first, so the firmware is
        // still present while the adapter is being closed.
        FamilyTest::TearDown();
        firmware.reset();
    }

    BREV_ADAPTER_NODE* OpenManaged(const sim::GigabitFirmwareSettings& settings = {}) {
        board = static_cast<sim::GigabitServerBoard*>(Add({{"kind", "quarrin"}, {"functions", 1}}));
        // The firmware is attached to function 0's registers before the adapter is opened, and it
        // runs on the host's simulated clock.
        firmware = std::make_unique<sim::GigabitManagementFirmware>(
            *board->registers[0], [this]() { return host.now_ns(); }, settings);
        BREV_ADAPTER_NODE* node = Open();
        // The slot is replaced after Open because opening fills the table. A null node is passed
        // back for the test's own assertion.
        if (node != nullptr)
            node->DiagFunctions.BrevFuncGetSupportedTests = ListsTheManagementTest;
        return node;
    }

    sim::GigabitServerBoard* board = nullptr;
    std::unique_ptr<sim::GigabitManagementFirmware> firmware;
};

TEST_F(ManagementStatus, TheSelfTestPassesWith0x0119AndFailsWithNothingIn40Polls) {
    BREV_ADAPTER_NODE* node = OpenManaged();
    ASSERT_NE(node, nullptr);
    EXPECT_EQ(BrevTestDresmo(node), 0u);
    firmware->settings().self_test_silent = true;
    EXPECT_EQ(BrevTestDresmo(node), kBistFailed);
    firmware->settings().self_test_silent = false;
    firmware->settings().self_test_result = 0x0120;
    EXPECT_EQ(BrevTestDresmo(node), kBistFailed);
    // The wrong result 0x0120 is still set here, yet the code changes, so an unmanaged device is
    // reported ahead of a failed self test.
    firmware->settings().managed_device = false;
    EXPECT_EQ(BrevTestDresmo(node), kCannotRun);
}

TEST_F(ManagementStatus, EachCodeFromAFirmwareSetting) {
    BREV_ADAPTER_NODE* node = OpenManaged();
    ASSERT_NE(node, nullptr);
    sim::GigabitFirmwareSettings& s = firmware->settings();
    struct Case {
        const char* name;
        std::function<void(sim::GigabitFirmwareSettings&)> set;
        UINT32 overall;
        UINT32 code;
    };
    // Three cases pair the silent self test with a second setting that names the cause. The last
    // case has the silence alone and gets code 0, which shows that the other codes come from the
    // second setting.
    const Case cases[] = {
        {"passing", [](sim::GigabitFirmwareSettings&) {}, 1, 0x0119},
        {"not managed", [](sim::GigabitFirmwareSettings& f) { f.managed_device = false; }, 2,
         BREV_DRESMO_ADAPTER_NOT_DRESMO},
        {"wrong mode",
         [](sim::GigabitFirmwareSettings& f) {
             f.self_test_silent = true;
             f.mode = 2;
         },
         2, BREV_DRESMO_DISABLED},
        {"reset loop",
         [](sim::GigabitFirmwareSettings& f) {
             f.self_test_silent = true;
             f.reset_loop = true;
         },
         2, BREV_DRESMO_FW_RESET_LOOP},
        {"clock stuck",
         [](sim::GigabitFirmwareSettings& f) {
             f.self_test_silent = true;
             f.clock_stuck = true;
         },
         2, BREV_DRESMO_FW_CLOCK_ERROR},
        {"silent self test", [](sim::GigabitFirmwareSettings& f) { f.self_test_silent = true; }, 2, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // This assigns through the reference into the firmware's live settings, so each case
        // starts from the defaults and nothing carries over.
        s = sim::GigabitFirmwareSettings{};
        c.set(s);
        // None of the cases expects 7, so an output the call failed to write shows up in the
        // comparison.
        UINT32 overall = 7, code = 7, state = 7;
        (void)BrevGetDresmoStatus(node, &overall, &code, &state);
        EXPECT_EQ(overall, c.overall);
        EXPECT_EQ(code, c.code);
    }
}

} // namespace
