// The third 10-gigabit generation through module 3: its shadow-RAM NVM read
// and written by the register pair under the NVM semaphore and the register
// semaphore, the flash commit of the checksum update, the checksum's
// sections, the semaphore's refusals and take-overs; and, on the chip
// layer, LED blinking and the thermal sensor.
#include <vector>

#include "generation_fixture.h"
#include "generation_machine.h"
#include "module3/chip/quorin_pendrow.h"
#include "module3/chip/quorin_regs.h"

namespace module3_test {
namespace {

using namespace hux_quorin;
using sim::TengigBoard;

class Module3PendrowTest : public GenerationMachineTest {
  protected:
    UINT32 Sync() const { return board->registers().get(TengigBoard::kSwFwSync); }
    UINT32 Swsm() const { return board->semaphores().swsm(); }
};

TEST_F(Module3PendrowTest, WordsThroughTheShadowRamAndTheCommit) {
    HUX_ADAPTER_HANDLE handle = OpenDevice(0x1528);
    ASSERT_NE(handle, nullptr);
    EXPECT_FALSE(Hw(handle)->mac.debug_mode);

    // Every read register access happens under the NVM bit, with the
    // register semaphore already given back.
    std::vector<UINT32> during;
    board->registers().on_read(TengigBoard::kEerd, [&](uint32_t, uint32_t value) {
        during.push_back(board->registers().get(TengigBoard::kSwFwSync));
        return value;
    });
    const UINT64 grants = board->counters().generations.regsmp_grants;
    UINT16 word = 0;
    ASSERT_EQ(HuxReadEeprom16(handle, sim::kTengigLan0Section + 1, &word), 0u);
    EXPECT_EQ(word, 0x1B00); // the MAC's first two bytes
    ASSERT_FALSE(during.empty());
    for (UINT32 sync : during)
        EXPECT_EQ(sync & 0x80000001u, 0x1u);
    EXPECT_GT(board->counters().generations.regsmp_grants, grants);
    EXPECT_EQ(Sync(), 0u);
    EXPECT_EQ(Swsm(), 0u);
    UINT32 size = 0;
    ASSERT_EQ(HuxGetEepromSize(handle, &size), 0u);
    EXPECT_EQ(size, 2048u);
    EXPECT_EQ(handle->EepromInfo.Type, HUX_EEPROM_EMULATED);

    // Pointer words 4 and 5 name no section here, and a section reaching
    // the end of the NVM counts for nothing.
    const std::vector<uint16_t> bank0 = board->shadow_ram().flash_bank(0);
    ASSERT_EQ(HuxWriteEeprom16(handle, 0x04, 0x0180), 0u);
    ASSERT_EQ(HuxWriteEeprom16(handle, 0x0180, 0x0002), 0u);
    ASSERT_EQ(HuxWriteEeprom16(handle, 0x0181, 0x1111), 0u);
    ASSERT_EQ(HuxWriteEeprom16(handle, 0x0182, 0x2222), 0u);
    ASSERT_EQ(HuxWriteEeprom16(handle, 0x07, 0x07FC), 0u);
    ASSERT_EQ(HuxWriteEeprom16(handle, 0x07FC, 0x0004), 0u);
    ASSERT_EQ(HuxWriteEeprom16(handle, 0x07FD, 0x3333), 0u);
    EXPECT_EQ(board->nvm()[0x0181], 0x1111);
    EXPECT_EQ(Sync(), 0u);
    // Written into the shadow RAM only: the flash is as it was.
    EXPECT_EQ(board->shadow_ram().flash_bank(0), bank0);
    EXPECT_EQ(board->counters().generations.flash_commits, 0u);

    ASSERT_EQ(HuxUpdateEepromChecksum(handle), 0u);
    const uint16_t checksum = board->nvm()[0x3F];
    EXPECT_EQ(checksum, sim::TengigNvmChecksumFor(sim::TengigGeneration::Third, board->nvm(), 2048));
    EXPECT_NE(checksum, sim::TengigNvmChecksum(board->nvm()));
    EXPECT_EQ(board->counters().generations.flash_commits, 1u);
    EXPECT_EQ(board->shadow_ram().valid_bank(), 1u);
    EXPECT_EQ(board->shadow_ram().flash_bank(1), board->nvm());
    EXPECT_EQ(board->shadow_ram().flash_bank(0), bank0);
    EXPECT_EQ(HuxValidateEepromChecksum(handle), 0u);

    // Committed words outlive a power cycle.
    board->shadow_ram().power_cycle();
    EXPECT_EQ(board->nvm()[0x0181], 0x1111);
    EXPECT_EQ(board->nvm()[0x3F], checksum);

    // A commit that never finishes: a write failure, the new checksum in the
    // shadow RAM only.
    ASSERT_EQ(HuxWriteEeprom16(handle, sim::kTengigLan0Section + 5, 0x0001), 0u);
    board->faults().generations.commit_polls = sim::kTengigForever;
    WatchMessages();
    EXPECT_EQ(HuxUpdateEepromChecksum(handle), kEepromWriteFailed);
    EXPECT_TRUE(Printed("quorin_poll_flash_update_done_Pendrow: Flash update status polling timed out"));
    EXPECT_TRUE(Printed("quorin_update_flash_Pendrow: Flash update time out"));
    EXPECT_EQ(board->nvm()[0x3F], static_cast<uint16_t>(checksum - 1));
    EXPECT_EQ(board->shadow_ram().flash_bank(1)[0x3F], checksum);
    EXPECT_EQ(Sync(), 0u);

    // A read register that never answers: a read failure, every semaphore
    // given back.
    board->faults().eerd_never_done = true;
    EXPECT_EQ(HuxReadEeprom16(handle, 0x10, &word), kEepromReadFailed);
    EXPECT_EQ(Sync(), 0u);
    EXPECT_EQ(Swsm(), 0u);
}

TEST_F(Module3PendrowTest, TheFirstRevisionCommitsAgainWhenTheSecondSectorIsValid) {
    HUX_ADAPTER_HANDLE handle = OpenDevice(0x1528, [](sim::TengigBoardConfig& c) { c.revision_id = 0; });
    ASSERT_EQ(HuxWriteEeprom16(handle, 0x0105, 0xABCD), 0u);
    ASSERT_EQ(HuxUpdateEepromChecksum(handle), 0u);
    EXPECT_EQ(board->counters().generations.flash_commits, 2u);
    EXPECT_EQ(board->shadow_ram().valid_bank(), 0u);
    EXPECT_EQ(board->shadow_ram().flash_bank(0), board->shadow_ram().flash_bank(1));
    EXPECT_EQ(board->shadow_ram().flash_bank(0)[0x0105], 0xABCD);
}

TEST_F(Module3PendrowTest, SemaphoreRefusalsAndTakeOvers) {
    HUX_ADAPTER_HANDLE handle = OpenDevice(0x1528);
    UINT16 word = 0;
    ASSERT_EQ(HuxReadEeprom16(handle, 0, &word), 0u);
    sim::TengigGenerationFaults& f = board->faults().generations;

    // The firmware's NVM bit held for three holds: the read waits, then
    // succeeds.
    board->shadow_ram().power_cycle();
    f.fw_hold_bits = 0x20;
    f.fw_hold_grants = 3;
    UINT64 before = NowMs();
    EXPECT_EQ(HuxReadEeprom16(handle, 0x10, &word), 0u);
    EXPECT_GE(NowMs() - before, 15u);
    EXPECT_EQ(Sync(), 0u);

    // Held for ever: after 200 attempts the software takes the NVM over.
    board->shadow_ram().power_cycle();
    f.fw_hold_grants = sim::kTengigForever;
    before = NowMs();
    EXPECT_EQ(HuxReadEeprom16(handle, 0x10, &word), 0u);
    EXPECT_GE(NowMs() - before, 1000u);
    EXPECT_EQ(Sync(), 0u);
    // The hardware's flash bit counts for the NVM too.
    f.fw_hold_bits = 0x10;
    EXPECT_EQ(HuxReadEeprom16(handle, 0x10, &word), 0u);
    f.fw_hold_bits = 0;

    // This driver's own stale NVM bit: refused once, cleared for the next
    // try.
    board->registers().set(TengigBoard::kSwFwSync, 0x1);
    EXPECT_EQ(HuxReadEeprom16(handle, 0x10, &word), kEepromReadFailed);
    EXPECT_EQ(Sync(), 0u);
    EXPECT_EQ(HuxReadEeprom16(handle, 0x10, &word), 0u);

    // The software semaphore never free: refused, nothing taken.
    board->faults().smbi_stuck = true;
    WatchMessages();
    EXPECT_EQ(HuxReadEeprom16(handle, 0x10, &word), kEepromReadFailed);
    EXPECT_TRUE(Printed("quorin_get_swfw_sync_semaphore: Software semaphore SMBI between device drivers not granted."));
    EXPECT_EQ(Sync(), 0u);
    board->faults().smbi_stuck = false;
    board->registers().set(TengigBoard::kSwsm, 0);

    // The register semaphore never free: refused, the software semaphore
    // given back.
    f.regsmp_stuck = true;
    EXPECT_EQ(HuxReadEeprom16(handle, 0x10, &word), kEepromReadFailed);
    EXPECT_TRUE(Printed("quorin_get_swfw_sync_semaphore: REGSMP Software NVM semaphore not granted."));
    EXPECT_EQ(Swsm() & 1u, 0u);
    f.regsmp_stuck = false;
    board->registers().set(TengigBoard::kSwFwSync, 0);

    // The software-only bit held by someone else is never forced.
    board->registers().set(TengigBoard::kSwFwSync, 0x400);
    EXPECT_EQ(quorin_acquire_swfw_sync_Pendrow(Hw(handle), 0x400), QUORIN_ERR_SWFW_SYNC);
    EXPECT_EQ(Sync(), 0x400u);
    EXPECT_TRUE(Printed("quorin_acquire_swfw_sync_Pendrow: Failed to get SW only semaphore"));
}

TEST_F(Module3PendrowTest, ADebugVariantSetsDebugMode) {
    HUX_ADAPTER_HANDLE handle = OpenDevice(0x155C, [](sim::TengigBoardConfig& c) { c.variant.debug_variant = true; });
    ASSERT_NE(handle, nullptr);
    EXPECT_TRUE(Hw(handle)->mac.debug_mode);
    // The first value is put back.
    EXPECT_EQ(board->registers().get(0x05010), 0x0000A5A5u);
    // The software semaphore is skipped: words read with SMBI held by another.
    board->faults().smbi_stuck = true;
    UINT16 word = 0;
    EXPECT_EQ(HuxReadEeprom16(handle, 0x10, &word), 0u);
}

} // namespace
} // namespace module3_test

namespace quorin_test {
namespace {

class QuorinPendrowTest : public QuorinGenerationTest {};

TEST_F(QuorinPendrowTest, LedBlinking) {
    MakeGeneration(0x1528);
    ASSERT_EQ(InitSharedCode(), QUORIN_SUCCESS);
    board->registers().set(QUORIN_LEDCTL, 0x00000404);
    ASSERT_EQ(quorin_blink_led_start(&hw, 1), QUORIN_SUCCESS);
    EXPECT_EQ(board->registers().get(QUORIN_LEDCTL), 0x00008004u);
    EXPECT_EQ(board->registers().get(QUORIN_MACC), 0x00070001u); // the link is down
    ASSERT_EQ(quorin_blink_led_stop(&hw, 1), QUORIN_SUCCESS);
    EXPECT_EQ(board->registers().get(QUORIN_LEDCTL), 0x00000404u);
    EXPECT_EQ(board->registers().get(QUORIN_MACC), 0u);
    // With the link up the MAC control stays.
    board->registers().set(0x042A4, 0x40000000);
    ASSERT_EQ(quorin_blink_led_start(&hw, 3), QUORIN_SUCCESS);
    EXPECT_EQ(board->registers().get(QUORIN_LEDCTL), 0x80000404u);
    EXPECT_EQ(board->registers().get(QUORIN_MACC), 0u);
    const size_t writes = window->writes.size();
    EXPECT_EQ(quorin_blink_led_start(&hw, 4), QUORIN_ERR_PARAM);
    EXPECT_EQ(quorin_blink_led_stop(&hw, 4), QUORIN_ERR_PARAM);
    EXPECT_EQ(window->writes.size(), writes);
}

TEST_F(QuorinPendrowTest, ThermalSensor) {
    MakeGeneration(0x1528);
    ASSERT_EQ(InitSharedCode(), QUORIN_SUCCESS);
    // The sensor counts once a reset found it.
    EXPECT_EQ(quorin_init_thermal_sensor_thresh(&hw), QUORIN_ERR_FEATURE_NOT_SUPPORTED);
    ASSERT_EQ(quorin_reset_hw(&hw), QUORIN_SUCCESS);
    EXPECT_TRUE(hw.mac.thermal_sensor_enabled);
    ASSERT_EQ(quorin_init_thermal_sensor_thresh(&hw), QUORIN_SUCCESS);
    const quorin_thermal_diode_data& sensor = hw.mac.thermal_sensor_data.sensor[0];
    EXPECT_EQ(sensor.location, 1);
    EXPECT_EQ(sensor.caution_thresh, 0x6E);
    EXPECT_EQ(sensor.max_op_thresh, 0x78);
    ASSERT_EQ(quorin_get_thermal_sensor_data(&hw), QUORIN_SUCCESS);
    EXPECT_EQ(sensor.temp, 0x32);

    // The second port: not implemented, the record cleared by the init and
    // left by the read.
    MakeGeneration(0x1528, [](sim::TengigBoardConfig& c) { c.function = 1; });
    ASSERT_EQ(InitSharedCode(), QUORIN_SUCCESS);
    ASSERT_EQ(quorin_reset_hw(&hw), QUORIN_SUCCESS);
    hw.mac.thermal_sensor_data.sensor[0].temp = 9;
    EXPECT_EQ(quorin_get_thermal_sensor_data(&hw), QUORIN_NOT_IMPLEMENTED);
    EXPECT_EQ(hw.mac.thermal_sensor_data.sensor[0].temp, 9);
    EXPECT_EQ(quorin_init_thermal_sensor_thresh(&hw), QUORIN_NOT_IMPLEMENTED);
    EXPECT_EQ(hw.mac.thermal_sensor_data.sensor[0].temp, 0);

    // No sensor on the board.
    MakeGeneration(0x1528, [](sim::TengigBoardConfig& c) { c.variant.fwsm = 0; });
    ASSERT_EQ(InitSharedCode(), QUORIN_SUCCESS);
    ASSERT_EQ(quorin_reset_hw(&hw), QUORIN_SUCCESS);
    EXPECT_EQ(quorin_init_thermal_sensor_thresh(&hw), QUORIN_ERR_FEATURE_NOT_SUPPORTED);
    EXPECT_EQ(quorin_get_thermal_sensor_data(&hw), QUORIN_ERR_FEATURE_NOT_SUPPORTED);
}

TEST_F(QuorinPendrowTest, ProtectedBlocksAndLinkAnswers) {
    MakeGeneration(0x1528);
    ASSERT_EQ(InitSharedCode(), QUORIN_SUCCESS);
    UINT16 rows = 0;
    const quorin_eeprom_protected_block* table = quorin_protected_blocks_Pendrow(&rows);
    ASSERT_EQ(rows, 20);
    EXPECT_EQ(table[9].word_address, 0x30u);
    EXPECT_FALSE(table[9].pointer);
    EXPECT_EQ(table[9].block_size, 2u);
    EXPECT_EQ(table[13].word_mask, 0x2000);
    EXPECT_EQ(table[15].block_type, quorin_type_pointer);
    EXPECT_EQ(quorin_get_protected_blocks(&hw, nullptr, nullptr, quorin_type_all, nullptr, 0),
              QUORIN_ERR_INVALID_ARGUMENT);
    UINT16 count = 0;
    ASSERT_EQ(quorin_get_protected_blocks(&hw, nullptr, &count, quorin_type_mac_address, nullptr, 0), QUORIN_SUCCESS);
    EXPECT_EQ(count, 2);

    EXPECT_EQ(quorin_get_media_type(&hw), quorin_media_type_copper);
    EXPECT_EQ(quorin_get_supported_physical_layer(&hw),
              QUORIN_PHYSICAL_LAYER_10GBASE_T | QUORIN_PHYSICAL_LAYER_1000BASE_T);
    quorin_link_speed speed = 0;
    BOOLEAN autoneg = FALSE;
    ASSERT_EQ(quorin_get_link_capabilities(&hw, &speed, &autoneg), QUORIN_SUCCESS);
    EXPECT_EQ(speed, QUORIN_LINK_SPEED_10GB_FULL | QUORIN_LINK_SPEED_1GB_FULL);
    EXPECT_TRUE(autoneg);
    // The reset sizes the first receive buffer.
    ASSERT_EQ(quorin_reset_hw(&hw), QUORIN_SUCCESS);
    EXPECT_EQ(board->registers().get(QUORIN_RXPBSIZE0), 0x60000u);
    EXPECT_EQ(hw.mac.num_rar_entries, 128u);
}

} // namespace
} // namespace quorin_test
