// The on-die-NVM controllers' chip layer on the server board model in its
// on-die configuration: shadow-RAM access in chunks under the NVM
// synchronisation bit, the checksum with its flash update, the on-die NVM
// word lookups with their defaults, the version records, the LED default,
// the bounded semaphore release, the configuration wait, the PLL
// workaround of a flash-less part and clause-45 access.
#include <array>

#include "models/gigabit/chipset_nvm_image.h"
#include "module0/chip/tarsk_api.h"
#include "module0/chip/tarsk_defines.h"
#include "module0/chip/tarsk_jornak.h"
#include "module0/chip/tarsk_nvm.h"
#include "module0/chip/tarsk_phy.h"
#include "module0/chip/tarsk_yeskarn.h"
#include "tests/chipset/chipset_fixture.h"

namespace chipset_test {
namespace {

using sim::OnDieOtp;

class OnDieTest : public MachineTest {
  protected:
    struct tarsk_hw* OpenOnDie(nlohmann::json extra = nlohmann::json::object()) {
        board = &AddOnDie(2, extra);
        StartWithDriver();
        handle = OpenOrFail(board->functions().front());
        if (handle == nullptr)
            return nullptr;
        hw = _HuxOmbrelHw(handle);
        return hw;
    }
    sim::GigabitBoard& regs() { return *board->parts.board; }
    sim::OnDieNvm& nvm() { return *board->parts.board->ondie().nvm(); }
    OnDieOtp& otp() { return nvm().otp(); }
    void Records(std::initializer_list<UINT32> dwords) {
        for (UINT32 i = 0; i < OnDieOtp::kDwords; ++i)
            otp().set_dword(i, 0);
        UINT32 i = 0;
        for (UINT32 dword : dwords)
            otp().set_dword(i++, dword);
    }

    sim::OnDieMachineBoard* board = nullptr;
    HUX_ADAPTER_HANDLE handle = nullptr;
    struct tarsk_hw* hw = nullptr;
};

TEST_F(OnDieTest, TheFlashPartsNvmTableAndTheFlashLessOnes) {
    ASSERT_NE(OpenOnDie(), nullptr);
    EXPECT_EQ(hw->nvm.type, tarsk_nvm_flash_hw);
    EXPECT_EQ(hw->nvm.ops.read, tarsk_read_nvm_srrd_jornak);
    EXPECT_EQ(hw->nvm.ops.write, tarsk_write_nvm_srwr_jornak);
    EXPECT_EQ(hw->nvm.ops.update, tarsk_update_nvm_checksum_jornak);
    EXPECT_EQ(hw->nvm.ops.acquire, tarsk_acquire_nvm_jornak);
    EXPECT_TRUE(tarsk_get_flash_presence_jornak(hw));
}

TEST_F(OnDieTest, ShadowRamReadsGoInChunksOfFiveHundredTwelveWords) {
    ASSERT_NE(OpenOnDie(), nullptr);
    std::vector<UINT16> words(600);
    const uint64_t acquisitions = regs().counters().semaphore_acquisitions;
    const uint64_t reads = regs().counters().eerd_reads;
    ASSERT_EQ(tarsk_read_nvm_srrd_jornak(hw, 0, 600, words.data()), 0);
    EXPECT_EQ(regs().counters().eerd_reads - reads, 600u);
    // Each chunk: the hardware semaphore for its acquire and for its
    // release, and the synchronisation bit free again between the chunks.
    EXPECT_EQ(regs().counters().semaphore_acquisitions - acquisitions, 4u);
    EXPECT_EQ(regs().semaphores().sync() & 1u, 0u);
    EXPECT_FALSE(regs().semaphores().swesmbi_held());
    for (UINT32 w = 0; w < words.size(); ++w)
        ASSERT_EQ(words[w], regs().nvm()[w]) << w;
    // Writes land in the shadow RAM word by word.
    std::vector<UINT16> pattern(520);
    for (UINT32 w = 0; w < pattern.size(); ++w)
        pattern[w] = static_cast<UINT16>(0xA000 + w);
    ASSERT_EQ(tarsk_write_nvm_srwr_jornak(hw, 0x100, 520, pattern.data()), 0);
    EXPECT_EQ(regs().nvm()[0x100], 0xA000);
    EXPECT_EQ(regs().nvm()[0x100 + 519], 0xA000 + 519);
    EXPECT_EQ(tarsk_write_nvm_srwr(hw, 2047, 2, pattern.data()), -TARSK_ERR_NVM);
    // A synchronisation bit the firmware holds: the acquire gives up (13).
    regs().semaphores().set_firmware_sync(1);
    EXPECT_EQ(tarsk_read_nvm_srrd_jornak(hw, 0, 1, words.data()), TARSK_ERR_SWFW_SYNC);
}

TEST_F(OnDieTest, ChecksumUpdateEndsWithTheFlashUpdate) {
    ASSERT_NE(OpenOnDie(), nullptr);
    ASSERT_EQ(HuxWriteEeprom16(handle, 0x30, 0x1234), 0u);
    ASSERT_EQ(HuxUpdateEepromChecksum(handle), 0u);
    EXPECT_EQ(nvm().counters().flash_updates, 1u);
    EXPECT_EQ(nvm().active_bank(), 1u);
    EXPECT_TRUE(nvm().bank_valid(1));
    EXPECT_FALSE(nvm().bank_valid(0));
    EXPECT_EQ(nvm().flash_word(4096 + 2 * 0x30), 0x1234);
    UINT16 sum = 0;
    for (UINT32 w = 0; w < 0x40; ++w)
        sum = static_cast<UINT16>(sum + nvm().flash_word(4096 + 2 * w));
    EXPECT_EQ(sum, 0xBABA);
    EXPECT_NE(_HuxReadMacReg(handle, 0x10) & sim::OnDieNvm::kEecdBank1, 0u);
    EXPECT_EQ(tarsk_validate_nvm_checksum_jornak(hw), 0);
    // An update that never reports done: -1 after 20,000 polls.
    nvm().faults().update_never_done = true;
    const UINT64 start = host.now_ns();
    EXPECT_EQ(tarsk_update_nvm_checksum_jornak(hw), -TARSK_ERR_NVM);
    EXPECT_GE(host.now_ns() - start, 100'000'000u);
}

TEST_F(OnDieTest, TheSemaphoreReleaseIsBounded) {
    ASSERT_NE(OpenOnDie(), nullptr);
    ASSERT_EQ(tarsk_acquire_swfw_sync_jornak(hw, 0x1), 0);
    EXPECT_EQ(regs().semaphores().sync() & 1u, 1u);
    regs().faults().smbi_stuck = true;
    hw->dev_spec._yeskarn.clear_semaphore_once = FALSE;
    tarsk_release_swfw_sync_jornak(hw, 0x1);
    EXPECT_EQ(regs().semaphores().sync() & 1u, 1u) << "the bit stays set";
    EXPECT_EQ(tarsk_acquire_swfw_sync_jornak(hw, 0x2), -TARSK_ERR_SWFW_SYNC);
    regs().faults().smbi_stuck = false;
    tarsk_release_swfw_sync_jornak(hw, 0x1);
    EXPECT_EQ(regs().semaphores().sync() & 1u, 0u);
}

TEST_F(OnDieTest, LedDefaultAndConfigurationWait) {
    ASSERT_NE(OpenOnDie(), nullptr);
    regs().nvm()[4] = 0xFFFF;
    UINT16 led = 0;
    ASSERT_EQ(tarsk_valid_led_default_jornak(hw, &led), 0);
    EXPECT_EQ(led, 0x0819);
    hw->phy.media_type = tarsk_media_type_internal_serdes;
    ASSERT_EQ(tarsk_valid_led_default_jornak(hw, &led), 0);
    EXPECT_EQ(led, 0x0118);
    regs().nvm()[4] = 0x1234;
    ASSERT_EQ(tarsk_valid_led_default_jornak(hw, &led), 0);
    EXPECT_EQ(led, 0x1234);
    regs().registers().set(0x1010, 0);
    const UINT64 start = host.now_ns();
    EXPECT_EQ(tarsk_get_cfg_done_jornak(hw), 0) << "only reported";
    EXPECT_GE(host.now_ns() - start, 100'000'000u);
}

// ---- without flash ---------------------------------------------------------------------------

TEST_F(OnDieTest, OnDieWordsLookupsAndDefaults) {
    ASSERT_NE(OpenOnDie({{"device_id", "1532"}, {"mac", "00:1B:21:0D:00:32"}}), nullptr);
    EXPECT_EQ(hw->nvm.type, tarsk_nvm_kalvetto);
    EXPECT_EQ(hw->nvm.ops.write, tarsk_null_write_nvm);
    UINT16 word = 0;
    ASSERT_EQ(HuxReadEeprom16(handle, 0x0D, &word), 0u);
    EXPECT_EQ(word, 0x1532);
    ASSERT_EQ(HuxReadEeprom16(handle, 0x0F, &word), 0u);
    EXPECT_EQ(word, 0x7243);
    ASSERT_EQ(HuxReadEeprom16(handle, 0x20, &word), 0u);
    EXPECT_EQ(word, 0xFFFF) << "not mapped";
    ASSERT_EQ(HuxReadEeprom16(handle, 0x02, &word), 0u);
    EXPECT_EQ(word, 0x3200);

    // One word record, then the end: word 0 found, word 1 not.
    Records({OnDieOtp::word_record(0x00, 0x00C8), 0});
    ASSERT_EQ(tarsk_read_kalvetto_word_jornak(hw, 0x00, &word), 0);
    EXPECT_EQ(word, 0x00C8);
    EXPECT_EQ(tarsk_read_kalvetto_word_jornak(hw, 0x01, &word), -TARSK_ERR_INVM_VALUE_NOT_FOUND);
    // Register-autoload and key records are skipped with their data.
    Records({0x2, OnDieOtp::word_record(0x05, 0x1111), 0x4, 1, 2, 3, 4, 5, 6, 7, OnDieOtp::word_record(0x05, 0x2222),
             OnDieOtp::word_record(0x06, 0x3333)});
    ASSERT_EQ(tarsk_read_kalvetto_word_jornak(hw, 0x06, &word), 0);
    EXPECT_EQ(word, 0x3333);
    EXPECT_EQ(tarsk_read_kalvetto_word_jornak(hw, 0x05, &word), -TARSK_ERR_INVM_VALUE_NOT_FOUND)
        << "the first match was inside data dwords";
    // The walk ends at dword 63 even inside a skipped record.
    Records({});
    for (UINT32 i = 0; i < 63; ++i)
        otp().set_dword(i, 0x3); // records of an unknown type, one dword each
    otp().set_dword(63, 0x4);    // a key record with no room for its data
    EXPECT_EQ(tarsk_read_kalvetto_word_jornak(hw, 0x00, &word), -TARSK_ERR_INVM_VALUE_NOT_FOUND);
}

TEST_F(OnDieTest, OnDieReadsFillExactlyTheWordsAskedFor) {
    ASSERT_NE(OpenOnDie({{"device_id", "1532"}, {"mac", "00:1B:21:0D:00:32"}}), nullptr);
    std::array<UINT16, 4> words = {0xAAAA, 0xAAAA, 0xAAAA, 0xAAAA};
    ASSERT_EQ(tarsk_read_kalvetto_jornak(hw, 0, 1, words.data()), 0);
    EXPECT_EQ(words[0], 0x1B00);
    EXPECT_EQ(words[1], 0xAAAA) << "no more than the one word asked for";
    ASSERT_EQ(tarsk_read_kalvetto_jornak(hw, 0x0E, 3, words.data()), 0);
    EXPECT_EQ(words[0], 0x8086);
    EXPECT_EQ(words[1], 0x7243);
    EXPECT_EQ(words[2], 0xFFFF) << "each word by its own row";
    EXPECT_EQ(words[3], 0xAAAA);
    Records({OnDieOtp::word_record(0x00, 0x1B00), 0});
    EXPECT_EQ(tarsk_read_kalvetto_jornak(hw, 0, 3, words.data()), -TARSK_ERR_INVM_VALUE_NOT_FOUND);
}

TEST_F(OnDieTest, VersionRecords) {
    ASSERT_NE(OpenOnDie({{"device_id", "1532"}}), nullptr);
    struct Case {
        UINT32 dword61;
        UINT32 dword62;
        UINT32 dword60;
        INT32 status;
        UINT8 major, minor, image;
    };
    const Case cases[] = {
        // Record 61's first field is empty: version 0.0; image type 0.
        {0x00000000, 0, 0, 0, 0, 0, 0},
        // Only the first field: 1.2 (0x012) in bits 12..3, image 5.
        {0x012u << 3 | 5u << 23, 0, 0, 0, 1, 2, 5},
        // Both fields and the image type used at record 61: record 60 gives
        // the version, and record 61 (its successor) the image type.
        {0x0FFFFFF8u, 0, 0x034u << 3, 0, 3, 4, 0x1F},
    };
    for (const Case& c : cases) {
        for (UINT32 i = 0; i < OnDieOtp::kDwords; ++i)
            otp().set_dword(i, 0);
        otp().set_dword(61, c.dword61);
        otp().set_dword(62, c.dword62);
        otp().set_dword(60, c.dword60);
        struct tarsk_fw_version version {};
        EXPECT_EQ(tarsk_read_kalvetto_version(hw, &version), c.status) << c.dword61;
        EXPECT_EQ(version.kalvetto_major, c.major) << c.dword61;
        EXPECT_EQ(version.kalvetto_minor, c.minor) << c.dword61;
        EXPECT_EQ(version.kalvetto_img_type, c.image) << c.dword61;
    }
    // Every record with both version fields and an image type in use: none
    // is found, -20, the fields stay 0.
    for (UINT32 i = 0; i < OnDieOtp::kDwords; ++i)
        otp().set_dword(i, 0x00C02008);
    struct tarsk_fw_version version {};
    EXPECT_EQ(tarsk_read_kalvetto_version(hw, &version), -TARSK_ERR_INVM_VALUE_NOT_FOUND);
    EXPECT_EQ(version.kalvetto_major, 0);
    EXPECT_EQ(version.kalvetto_img_type, 0);
}

TEST_F(OnDieTest, PllWorkaroundSucceedsAfterThePowerToggleOrGivesUp) {
    ASSERT_NE(OpenOnDie({{"device_id", "1532"}}), nullptr);
    hw->phy.addr = 1;
    ASSERT_FALSE(nvm().pll_configured());
    regs().registers().set(TARSK_MDICNFG, 0x80000000u);
    regs().registers().set(TARSK_WUC, 0x1234);
    ASSERT_EQ(tarsk_pll_workaround_jornak(hw), 0);
    EXPECT_TRUE(nvm().pll_configured());
    EXPECT_EQ(nvm().counters().power_toggles, 1u);
    EXPECT_EQ(regs().registers().get(TARSK_MDICNFG), 0x80000000u) << "restored";
    EXPECT_EQ(regs().registers().get(TARSK_WUC), 0x1234u) << "restored";
    EXPECT_EQ(regs().registers().get(TARSK_EEARBC), static_cast<UINT32>(0x202F) << 16 | 0xA0u)
        << "the default autoload word";
}

TEST_F(OnDieTest, PllWorkaroundGivesUpAfterFiveAttempts) {
    ASSERT_NE(OpenOnDie({{"device_id", "1532"}}), nullptr);
    hw->phy.addr = 1;
    nvm().faults().pll_never = true;
    regs().registers().set(TARSK_MDICNFG, 0x80000000u);
    EXPECT_EQ(tarsk_pll_workaround_jornak(hw), -TARSK_ERR_PHY);
    EXPECT_EQ(nvm().counters().power_toggles, 5u);
    EXPECT_EQ(regs().registers().get(TARSK_MDICNFG), 0x80000000u);
    // Parts with flash skip it in their hardware initialisation.
    EXPECT_FALSE(tarsk_get_flash_presence_jornak(hw));
}

TEST_F(OnDieTest, ClauseFortyFiveAccessThroughThePhysMmdRegisters) {
    ASSERT_NE(OpenOnDie(), nullptr);
    hw->phy.addr = 1;
    sim::MdioPhy* phy = regs().mdio().phy(1);
    ASSERT_NE(phy, nullptr);
    ASSERT_EQ(tarsk_write_xmdio_reg(hw, 0x3C, 7, 0x0006), 0);
    EXPECT_EQ(phy->get_mmd(7, 0x3C), 0x0006);
    phy->set_mmd(3, 0x14, 0xBEEF);
    UINT16 value = 0;
    ASSERT_EQ(tarsk_read_xmdio_reg(hw, 0x14, 3, &value), 0);
    EXPECT_EQ(value, 0xBEEF);
    EXPECT_EQ(phy->get(0, 13), 0) << "the access register is left at 0";
}

} // namespace
} // namespace chipset_test
