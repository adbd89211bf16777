// Resource synchronisation, the host-interface command channel against the
// board's firmware stand-in, manageability checks, thermal sensors on the
// module bus and the bypass controller's exchange.
#include <cstring>

#include "quorin_fixture.h"
#include "module3/chip/quorin_regs.h"
#include "module3/chip/quorin_sem.h"

namespace quorin_test {
namespace {

// Runs the chip code against a simulated board and checks both its return codes and the traces
// left in registers, counters and recorded commands. The board-based tests build the board first
// and run InitSharedCode on it before calling anything else. Sync() reads the shared resource
// register, which has to be zero again after a command, failed or not. Replies come from handlers
// that a test installs in the firmware model, and failures from the board's fault switches. The
// thermal tests first patch an NVM image and attach a sensor chip to the module bus.
class QuorinSemTest : public QuorinBoardTest {
  protected:
    void SetUp() override {
        QuorinBoardTest::SetUp();
        MakeBoard();
        hw.phy.smart_speed = quorin_smart_speed_off;
        ASSERT_EQ(InitSharedCode(), QUORIN_SUCCESS);
    }
    UINT32 Sync() { return board->registers().read(sim::TengigBoard::kSwFwSync); }
    // Stays zero until a command passes its first length check, so it shows how far a refused
    // command got.
    UINT32 Aux() { return board->registers().read(QUORIN_HICAUX); }
};

TEST_F(QuorinSemTest, ResourceBitsAreTakenAndReleasedByMask) {
    // Single-bit masks, each released before the next, so Sync() has to equal exactly the mask
    // just taken.
    for (UINT32 mask : {0x1u, 0x2u, 0x4u, 0x8u, 0x400u}) {
        ASSERT_EQ(quorin_acquire_swfw_semaphore(&hw, mask), QUORIN_SUCCESS);
        EXPECT_EQ(Sync(), mask);
        EXPECT_EQ(board->semaphores().swsm(), 0u); // the software semaphore is held only briefly
        quorin_release_swfw_semaphore(&hw, mask);
        EXPECT_EQ(Sync(), 0u);
    }
    // Another user's software bit blocks the same resource only.
    board->registers().set(sim::TengigBoard::kSwFwSync, 0x2);
    // Taking 0x4 must add to the register and keep the other user's bit: 0x2 | 0x4 = 0x6.
    ASSERT_EQ(quorin_acquire_swfw_semaphore(&hw, 0x4), QUORIN_SUCCESS);
    EXPECT_EQ(Sync(), 0x6u);
}

TEST_F(QuorinSemTest, HostCommandLengthChecks) {
    // 449 dwords are 1796 bytes, so even the oversized length of 1793 stays inside the buffer.
    std::vector<UINT32> buffer(449, 0);
    EXPECT_EQ(quorin_host_interface_command(&hw, buffer.data(), 0, 500, FALSE), QUORIN_ERR_HOST_INTERFACE);
    EXPECT_EQ(quorin_host_interface_command(&hw, buffer.data(), 1793, 500, FALSE), QUORIN_ERR_HOST_INTERFACE);
    EXPECT_EQ(Aux(), 0u); // refused before any register access
    EXPECT_EQ(board->counters().host_commands, 0u);

    // 6 is within the range but not a whole number of dwords. This refusal has its own code and
    // comes later, after QUORIN_HICAUX was written, but still before a command is started.
    EXPECT_EQ(quorin_host_interface_command(&hw, buffer.data(), 6, 500, FALSE), QUORIN_ERR_INVALID_ARGUMENT);
    EXPECT_EQ(Aux(), QUORIN_HICAUX_BIT9);
    EXPECT_EQ(board->counters().host_commands, 0u);
    EXPECT_EQ(Sync(), 0u);

    // 1792 bytes, or 448 dwords, is the largest length accepted; one byte more was refused above.
    EXPECT_EQ(quorin_host_interface_command(&hw, buffer.data(), 1792, 500, FALSE), QUORIN_SUCCESS);
    EXPECT_EQ(board->counters().host_commands, 1u);
    EXPECT_EQ(Sync(), 0u);
}

TEST_F(QuorinSemTest, HostCommandRoundTripCopiesTheReplyByItsLength) {
    board->generation_state().firmware.set_host_command_handler([](std::vector<uint32_t>& ram) {
        // Byte 1 is the reply length and byte 2 the status. Five bytes round up to two dwords
        // after the header, so dwords 0 to 2 are copied back and ram[3] must not reach the caller.
        ram[0] = 0x00010501u | (ram[0] & 0xFF); // status 1, five reply bytes
        ram[1] = 0x11111111;
        ram[2] = 0x22222222;
        ram[3] = 0x33333333;
    });
    UINT32 buffer[4] = {0x000000C0, 0xAAAAAAAA, 0xBBBBBBBB, 0xEEEEEEEE};
    ASSERT_EQ(quorin_host_interface_command(&hw, buffer, 12, 500, TRUE), QUORIN_SUCCESS);
    // The board's record holds the command as sent, not the reply the handler wrote over it.
    EXPECT_EQ(board->host_interface().last_command()[0], 0x000000C0u);
    EXPECT_EQ(board->host_interface().last_command()[2], 0xBBBBBBBBu);
    EXPECT_EQ(buffer[0] & 0xFFFF0000u, 0x00010000u);
    EXPECT_EQ(buffer[1], 0x11111111u);
    EXPECT_EQ(buffer[2], 0x22222222u);
    EXPECT_EQ(buffer[3], 0xEEEEEEEEu); // dwords 0..2 only
    UINT8 status = 0;
    // No buffer is passed here: the status of the last command is fetched through hw.
    EXPECT_EQ(quorin_get_hi_status(&hw, &status), QUORIN_SUCCESS);
    EXPECT_EQ(status, 1);

    // A reply longer than the buffer.
    board->generation_state().firmware.set_host_command_handler(
        [](std::vector<uint32_t>& ram) { ram[0] = 0x00011401u; });
    // The header announces 0x14 = 20 reply bytes, more than the 12-byte buffer holds, so the call
    // fails and still gives the resource back.
    EXPECT_EQ(quorin_host_interface_command(&hw, buffer, 12, 500, TRUE), QUORIN_ERR_HOST_INTERFACE);
    EXPECT_EQ(Sync(), 0u);

    board->generation_state().firmware.set_host_command_handler(
        [](std::vector<uint32_t>& ram) { ram[0] = 0x00030000u; });
    // A status of 3 does not fail the command itself; it only shows when the status is asked for.
    // With a timeout of 0 a command that completes at once still succeeds.
    ASSERT_EQ(quorin_host_interface_command(&hw, buffer, 4, 0, FALSE), QUORIN_SUCCESS);
    // The status pointer is optional, and a status of 3 turns into an error code.
    EXPECT_EQ(quorin_get_hi_status(&hw, nullptr), QUORIN_ERR_HOST_INTERFACE);
}

TEST_F(QuorinSemTest, HostCommandFailuresReleaseTheResource) {
    UINT32 buffer[3] = {0x000000C0, 0, 0};
    struct Case {
        const char* name;
        bool enabled, never_done, no_status;
        UINT32 timeout;
        // Least time the call must take; the checks below allow less than 20 ms on top of it.
        UINT64 min_ms;
    };
    const Case cases[] = {
        {"disabled", false, false, false, 500, 0},
        {"never done", true, true, false, 20, 20},
        {"no status valid", true, false, true, 500, 0},
        {"never done, no timeout", true, true, false, 0, 0},
    };
    for (const Case& c : cases) {
        sim::TengigBoardConfig config;
        config.host_interface_enabled = c.enabled;
        // The enable flag is part of the configuration, so each case needs a new board. The fault
        // switches belong to that board and have to be set after it is made.
        MakeBoard(config);
        ASSERT_EQ(InitSharedCode(), QUORIN_SUCCESS);
        board->faults().hi_never_done = c.never_done;
        board->faults().hi_no_status = c.no_status;
        const UINT64 start = NowMs();
        EXPECT_EQ(quorin_host_interface_command(&hw, buffer, 12, c.timeout, TRUE), QUORIN_ERR_HOST_INTERFACE) << c.name;
        EXPECT_GE(NowMs() - start, c.min_ms) << c.name;
        // Only a command that never completes uses up its timeout: 20 ms gives a window of 20 to
        // 39 ms. The disabled and no-status cases were allowed 500 ms and must still end in under
        // 20.
        EXPECT_LT(NowMs() - start, c.min_ms + 20) << c.name;
        EXPECT_EQ(Sync(), 0u) << c.name;
    }
    // The firmware holding the host interface.
    board->faults() = {};
    // The firmware's bit for a resource lies five places above the software's: 0x400 << 5 =
    // 0x8000. The command then fails while taking the resource, with a different code from the
    // failures above.
    board->registers().set(sim::TengigBoard::kSwFwSync, 0x400u << 5);
    EXPECT_EQ(quorin_host_interface_command(&hw, buffer, 12, 500, TRUE), QUORIN_ERR_SWFW_SYNC);
}

TEST_F(QuorinSemTest, DriverVersionCommand) {
    std::vector<std::vector<uint8_t>> sent;
    // Captured by reference, so changing it later changes the handler's answer without installing
    // a new one.
    UINT8 reply_status = 1;
    board->generation_state().firmware.set_host_command_handler([&](std::vector<uint32_t>& ram) {
        std::vector<uint8_t> bytes(12);
        // The command has to be saved before ram[0] is overwritten with the reply status.
        std::memcpy(bytes.data(), ram.data(), 12);
        sent.push_back(bytes);
        ram[0] = (ram[0] & 0xFF00FFFFu) | static_cast<uint32_t>(reply_status) << 16;
    });
    ASSERT_EQ(quorin_set_fw_drv_ver(&hw, 1, 2, 3, 4), QUORIN_SUCCESS);
    ASSERT_EQ(sent.size(), 1u);
    // 0x05 counts the bytes after the four-byte header, 0x14 is the checksum, and the version
    // arguments 1, 2, 3, 4 travel in reverse order.
    const std::vector<uint8_t> expected = {0xDD, 0x05, 0x00, 0x14, 0x00, 0x04, 0x03, 0x02, 0x01, 0x00, 0x00, 0x00};
    EXPECT_EQ(sent[0], expected);
    UINT8 sum = 0;
    // Four header bytes plus the five counted by 0x05. The last three only pad the command to 12
    // bytes and lie outside the sum.
    for (int i = 0; i < 9; ++i)
        sum = static_cast<UINT8>(sum + sent[0][i]);
    EXPECT_EQ(sum, 0);

    // A refused command is not sent again.
    reply_status = 2;
    EXPECT_EQ(quorin_set_fw_drv_ver(&hw, 1, 2, 3, 4), QUORIN_ERR_HOST_INTERFACE);
    EXPECT_EQ(sent.size(), 2u);

    // Failed sends are repeated, four in all.
    board->faults().hi_no_status = true;
    EXPECT_EQ(quorin_set_fw_drv_ver(&hw, 1, 2, 3, 4), QUORIN_ERR_HOST_INTERFACE);
    // The handler still runs when the status is withheld, so every attempt is recorded: 2 + 4 = 6.
    EXPECT_EQ(sent.size(), 6u);
    EXPECT_EQ(Sync(), 0u);
}

TEST_F(QuorinSemTest, ChecksumMakesTheBytesSumToZero) {
    const UINT8 bytes[] = {0xDD, 0x05, 0x00, 0x00, 0x00, 0x04, 0x03, 0x02, 0x01};
    // The checksum byte itself is zero while summing: 0xDD + 5 + 4 + 3 + 2 + 1 = 0xEC, and 0x100 -
    // 0xEC = 0x14.
    EXPECT_EQ(quorin_calculate_checksum(bytes, sizeof(bytes)), 0x14);
    EXPECT_EQ(quorin_calculate_checksum(bytes, 0), 0);
}

TEST_F(QuorinSemTest, ManageabilityPresentAndEnabled) {
    struct Case {
        quorin_mac_type type;
        UINT32 fwsm, manc, port_config;
        bool present, enabled;
    };
    // In fwsm, 0x4 and 0x5 count as present but 0x6 does not, so bit 0 is ignored and bit 1 is
    // not. Enabled also needs 0x20000 in manc. Bit 29 of port_config switches it off for
    // halbrineEB but not for Rastovel, and gesmaroEB reports enabled without present.
    const Case cases[] = {
        {quorin_mac_halbrineEB, 0x0, 0x20000, 0, false, false},
        {quorin_mac_halbrineEB, 0x4, 0x0, 0, true, false},
        {quorin_mac_halbrineEB, 0x4, 0x20000, 0, true, true},
        {quorin_mac_halbrineEB, 0x5, 0x20000, 0, true, true},
        {quorin_mac_halbrineEB, 0x6, 0x20000, 0, false, false},
        {quorin_mac_halbrineEB, 0x4, 0x20000, 0x20000000, true, false},
        {quorin_mac_Rastovel, 0x4, 0x20000, 0x20000000, true, true},
        {quorin_mac_gesmaroEB, 0x4, 0x20000, 0, false, true},
    };
    for (const Case& c : cases) {
        hw.mac.type = c.type;
        board->registers().set(0x10148, c.fwsm);
        board->registers().set(0x05820, c.manc);
        board->registers().set(0x10150, c.port_config);
        EXPECT_EQ(quorin_mng_present(&hw) != 0, c.present) << c.type << " " << c.fwsm;
        EXPECT_EQ(quorin_mng_enabled(&hw) != 0, c.enabled) << c.type << " " << c.fwsm;
    }
}

class QuorinThermalTest : public QuorinBoardTest {
  protected:
    // Word 0x26 points to a block: five sensors of type 0, low-threshold
    // delta 3; the sensor chip sits on the module bus at 0xF8.
    void MakeThermalBoard(uint8_t function = 0, uint16_t config_word = 5 | 3 << 6) {
        sim::TengigBoardConfig config;
        config.function = function;
        std::vector<uint16_t> image = sim::BuildDunmarrowFlatNvm();
        image[0x26] = 0x0180;
        // Bits 0 to 2 hold the sensor count, the type starts at bit 3 and the threshold delta at
        // bit 6; the default is 0xC5.
        image[0x180] = config_word;
        // Each word is location << 10 | index << 8 | high threshold, so the first, 0x45A, means
        // location 1, index 0, limit 90. The index selects the chip register, and location 0 marks
        // an empty place.
        const uint16_t sensors[] = {
            static_cast<uint16_t>(1 << 10 | 0 << 8 | 90),
            static_cast<uint16_t>(0 << 10 | 1 << 8 | 91), // no sensor here
            static_cast<uint16_t>(2 << 10 | 2 << 8 | 92), static_cast<uint16_t>(3 << 10 | 3 << 8 | 93),
            static_cast<uint16_t>(4 << 10 | 1 << 8 | 94),
        };
        for (int i = 0; i < 5; ++i)
            image[0x181 + i] = sensors[i];
        // Word 0x26 lies in the checksummed range, so the checksum is renewed after the last
        // patch.
        sim::TengigNvmFixChecksum(image);
        MakeBoard(config, image);
        std::vector<uint8_t> chip(256, 0);
        chip[0x00] = 41;
        chip[0x01] = 42;
        chip[0x23] = 43;
        chip[0x2A] = 44;
        board->i2c().add_device(0xF8, chip);
        ASSERT_EQ(InitSharedCode(), QUORIN_SUCCESS);
    }
};

TEST_F(QuorinThermalTest, DataReadsAtMostThreeSensorsOverI2c) {
    MakeThermalBoard();
    ASSERT_EQ(quorin_get_thermal_sensor_data(&hw), QUORIN_SUCCESS);
    const auto& s = hw.mac.thermal_sensor_data.sensor;
    EXPECT_EQ(s[0].temp, 41);
    EXPECT_EQ(s[1].temp, 0); // location 0: not read
    // Slot 2 holds the third word, whose index 2 is read from chip register 0x23.
    EXPECT_EQ(s[2].temp, 43);
    EXPECT_EQ(board->i2c().transfers(0xF8), 2u * 2u); // two reads, each addressed twice
}

TEST_F(QuorinThermalTest, ThresholdsProgramEverySensorButStoreThree) {
    MakeThermalBoard();
    ASSERT_EQ(quorin_init_thermal_sensor_thresh(&hw), QUORIN_SUCCESS);
    // One write for each of the five words, including the one with location 0.
    EXPECT_EQ(board->i2c().transfers(0xF8), 5u);
    const auto& chip = board->i2c().device(0xF8)->regs;
    EXPECT_EQ(chip[0x20], 90);
    // The second word put 91 here first; the fifth has the same index and replaced it with 94.
    EXPECT_EQ(chip[0x19], 94); // index 1, written last
    EXPECT_EQ(chip[0x1A], 92);
    EXPECT_EQ(chip[0x30], 93);
    const auto& s = hw.mac.thermal_sensor_data.sensor;
    EXPECT_EQ(s[0].location, 1);
    EXPECT_EQ(s[0].max_op_thresh, 90);
    // The caution threshold is the limit less the delta: 90 - 3 = 87, and 92 - 3 = 89 for the
    // third slot.
    EXPECT_EQ(s[0].caution_thresh, 87);
    EXPECT_EQ(s[1].location, 0);
    EXPECT_EQ(s[1].max_op_thresh, 0);
    EXPECT_EQ(s[2].caution_thresh, 89);
}

TEST_F(QuorinThermalTest, AbsentFeatureAnswersNotImplemented) {
    MakeThermalBoard(1); // second port
    EXPECT_EQ(quorin_get_thermal_sensor_data(&hw), QUORIN_NOT_IMPLEMENTED);
    EXPECT_EQ(quorin_init_thermal_sensor_thresh(&hw), QUORIN_NOT_IMPLEMENTED);
    MakeThermalBoard(0, 5 | 1 << 3); // sensor type 1
    EXPECT_EQ(quorin_get_thermal_sensor_data(&hw), QUORIN_NOT_IMPLEMENTED);
    EXPECT_EQ(quorin_init_thermal_sensor_thresh(&hw), QUORIN_NOT_IMPLEMENTED);
    // A block with a count of zero is still a valid block: success, with nothing to read.
    MakeThermalBoard(0, 0); // no sensors
    EXPECT_EQ(quorin_get_thermal_sensor_data(&hw), QUORIN_SUCCESS);
    MakeBoard(); // no block
    ASSERT_EQ(InitSharedCode(), QUORIN_SUCCESS);
    EXPECT_EQ(quorin_get_thermal_sensor_data(&hw), QUORIN_NOT_IMPLEMENTED);
    hw.mac.type = quorin_mac_Pendrow;
    EXPECT_EQ(quorin_get_thermal_sensor_data_generic(&hw), QUORIN_NOT_IMPLEMENTED);
}

TEST(QuorinBypass, ReadBackCheck) {
    struct Case {
        UINT32 in, out;
        bool valid;
    };
    // The top two bits must match in every row. With both clear, bits 2 and 3 may change but not
    // read zero, and 0x10 turning into 0x20 is refused, while a dropped bit 29 is accepted. With
    // 01 on top, bit 0 must hold but bits 26 to 29 may differ. The rows with 10 and 11 pass
    // although lower bits changed.
    const Case cases[] = {
        {0x14, 0x18, true},
        {0x14, 0x10, false},
        {0x14, 0x24, false},
        {0x20073FF0, 0x00073FF4, true},
        {0x40000000, 0x00000004, false},
        {0x43FFFFFF, 0x7FFFFFFF, true},
        {0x40000001, 0x40000000, false},
        {0x80000000, 0x8FFFFFFF, true},
        {0xC0000000, 0xC0001234, true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(quorin_bypass_valid_rd_generic(c.in, c.out) != 0, c.valid) << std::hex << c.in << " " << c.out;
}

TEST_F(QuorinSemTest, BypassExchangeOnTheSecondGenerationPins) {
    EXPECT_EQ(quorin_bypass_rw(&hw, 0, nullptr), QUORIN_ERR_PARAM);
    UINT32 status = 0xFFFFFFFF;
    const UINT64 start = NowMs();
    ASSERT_EQ(quorin_bypass_rw(&hw, 0xC0000123, &status), QUORIN_SUCCESS);
    // 32 bits at no less than 4 ms each, 128 ms in all.
    EXPECT_GE(NowMs() - start, 32u * 4u);
    EXPECT_EQ(status, 0xC0000000u); // no controller answers; page bits from the command
    // Clock and data-out are outputs and left high, data-in an input.
    const UINT32 esdp = board->registers().read(sim::TengigBoard::kEsdp);
    // 0x4000 is in the mask so that a data-in pin wrongly made an output fails the check.
    EXPECT_EQ(esdp & (0x8000u | 0x100u | 0x4000u), 0x8000u | 0x100u);
    EXPECT_EQ(esdp & (0x80u | 0x1u), 0x80u | 0x1u);

    // Without a controller to confirm it, a control-page write is refused.
    EXPECT_EQ(quorin_bypass_set(&hw, 0, 0x4, 0x4), QUORIN_ERR_BYPASS);
    UINT8 value = 0xFF;
    // An EEPROM read needs no confirmation, so it succeeds and returns the zero read from the
    // silent line.
    EXPECT_EQ(quorin_bypass_rd_eep(&hw, 0x123, &value), QUORIN_SUCCESS);
    EXPECT_EQ(value, 0);

    hw.mac.type = quorin_mac_Rastovel;
    EXPECT_EQ(quorin_bypass_rw(&hw, 0, &status), QUORIN_ERR_DEVICE_NOT_SUPPORTED);
    // The same unsupported type gives a different code here than from quorin_bypass_rw.
    EXPECT_EQ(quorin_bypass_set(&hw, 0, 0, 0), QUORIN_ERR_INVALID_ARGUMENT);
}

} // namespace
} // namespace quorin_test
