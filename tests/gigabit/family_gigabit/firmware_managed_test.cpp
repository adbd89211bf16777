// The management test (slot 44) and status report (slot 45) on the part
// they are meant for: the 0x108C vantrel part with its NVM in the on-board
// flash, its management firmware a stand-in on the host interface. The
// test is listed from the NVM (word 0x10 bits 3:2), the self test passes
// with 0x0119, and each status code comes from a firmware setting.
#include <functional>
#include <memory>

#include "family_fixture.h"
#include "machines/machine_legacy_gigabit.h"
#include "models/gigabit/gigabit_mgmt_firmware.h"
#include "models/gigabit/legacy_devices.h"
#include "module0/diag/ombrel_d_firmware.h"

namespace {

using family_gigabit::FamilyTest;

constexpr UINT32 kManagementTest = 16;

class ManagedVantrel : public FamilyTest {
  protected:
    void TearDown() override {
        FamilyTest::TearDown();
        firmware.reset();
    }

    // The 0x108C part with its NVM in the flash; `listed` sets NVM word
    // 0x10 bits 3:2, which list the management test.
    BREV_ADAPTER_NODE* OpenManaged(bool listed = true, bool nvm_flash = true) {
        card = static_cast<sim::LegacyGigabitCard*>(
            Add({{"kind", "legacy-gigabit"}, {"device_id", "108C"}, {"nvm_flash", nvm_flash}}));
        sim::LegacyGigabitBoard& model = *card->registers.front();
        std::vector<uint16_t>& words = model.nvm();
        words[0x10] = static_cast<uint16_t>(listed ? words[0x10] | 0x000C : words[0x10] & ~0x000Cu);
        sim::fix_legacy_checksum(words);
        firmware = std::make_unique<sim::GigabitManagementFirmware>(model, [this]() { return host.now_ns(); });
        return Open();
    }

    sim::LegacyGigabitCard* card = nullptr;
    std::unique_ptr<sim::GigabitManagementFirmware> firmware;
};

TEST_F(ManagedVantrel, TheSelfTestPassesWith0x0119AndFailsWithNothingIn40Polls) {
    BREV_ADAPTER_NODE* node = OpenManaged();
    ASSERT_NE(node, nullptr);
    ASSERT_EQ(node->HuxDevice.DeviceId, 0x108Cu);
    EXPECT_EQ(MacType(node), 30u);
    EXPECT_EQ(BrevIsTestSupported(node, kManagementTest), TRUE);
    EXPECT_EQ(BrevTestFirmwareInterface(node), 0u);
    EXPECT_EQ(BrevTestDresmo(node), 0u);
    EXPECT_EQ(firmware->self_tests(), 1u);
    firmware->settings().self_test_silent = true;
    EXPECT_EQ(BrevTestDresmo(node), 0xC86B8010u);
    firmware->settings().self_test_silent = false;
    firmware->settings().managed_device = false;
    EXPECT_EQ(BrevTestDresmo(node), 0xC86B800Fu);
    firmware->settings().managed_device = true;
    firmware->settings().answers = false;
    EXPECT_EQ(BrevTestDresmo(node), 0xC86B800Eu);
}

TEST_F(ManagedVantrel, EachStatusCodeFromAFirmwareSetting) {
    BREV_ADAPTER_NODE* node = OpenManaged();
    ASSERT_NE(node, nullptr);
    using Settings = sim::GigabitFirmwareSettings;
    struct Case {
        const char* name;
        std::function<void(Settings&)> set;
        UINT32 overall;
        UINT32 code;
        HUX_STATUS status; // 0, or 1 for any failure
    };
    // The management test passes but the second self test gets no answer:
    // MANC names the cause.
    auto second_unanswered = [](Settings& f, uint32_t manc) {
        f.self_tests_answered = 1;
        f.manc = manc;
    };
    const Case cases[] = {
        {"passing", [](Settings&) {}, 1, 0x0119, 0},
        {"LAN connectivity", [&](Settings& f) { second_unanswered(f, 0x000200FC); }, 1,
         BREV_DRESMO_LAN_CONNECTIVITY_ERROR, 1},
        {"packet type filters", [&](Settings& f) { second_unanswered(f, 0x000280F4); }, 1,
         BREV_DRESMO_PACKET_TYPE_FILTERS_ERROR, 1},
        {"wrong mode",
         [](Settings& f) {
             f.self_test_silent = true;
             f.mode = 2;
         },
         2, BREV_DRESMO_DISABLED, 0},
        {"reset loop",
         [](Settings& f) {
             f.self_test_silent = true;
             f.reset_loop = true;
         },
         2, BREV_DRESMO_FW_RESET_LOOP, 0},
        {"clock stuck",
         [](Settings& f) {
             f.self_test_silent = true;
             f.clock_stuck = true;
         },
         2, BREV_DRESMO_FW_CLOCK_ERROR, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        firmware->settings() = Settings{};
        c.set(firmware->settings());
        // The answered self tests count from here.
        if (firmware->settings().self_tests_answered != ~0u)
            firmware->settings().self_tests_answered += static_cast<unsigned>(firmware->self_tests());
        UINT32 overall = 7, code = 7, state = 7;
        const HUX_STATUS status = BrevGetDresmoStatus(node, &overall, &code, &state);
        EXPECT_EQ(overall, c.overall);
        EXPECT_EQ(code, c.code);
        if (c.status == 0) {
            EXPECT_EQ(status, 0u);
        } else {
            EXPECT_NE(status, 0u);
        }
    }
}

TEST_F(ManagedVantrel, WithoutTheTestListedTheNvmKindIsReported) {
    // On-board flash NVM, test not listed: the firmware is disabled (3); an
    // NVM in its own part: the wrong NVM kind (2). The public call answers
    // every "not implemented" of its slot as an adapter without the
    // firmware (1).
    for (bool nvm_flash : {true, false}) {
        SCOPED_TRACE(nvm_flash);
        BREV_ADAPTER_NODE* node = OpenManaged(false, nvm_flash);
        ASSERT_NE(node, nullptr);
        EXPECT_EQ(BrevIsTestSupported(node, kManagementTest), FALSE);
        UINT32 overall = 7, code = 7, state = 7;
        EXPECT_EQ(_BrevOmbrelGetDresmoStatus(node, &overall, &code, &state), 0xC86A0003u);
        EXPECT_EQ(overall, 0u);
        EXPECT_EQ(code, nvm_flash ? BREV_DRESMO_DISABLED : BREV_DRESMO_WRONG_NVM_TYPE);
        EXPECT_EQ(BrevGetDresmoStatus(node, &overall, &code, &state), 0xC86A0003u);
        EXPECT_EQ(code, BREV_DRESMO_ADAPTER_NOT_DRESMO);
        TearDown();
        SetUp();
    }
}

} // namespace
