// The server family on the board model: software/firmware synchronisation,
// PHY ownership, media detection, SGMII, bit-banged I2C, thermal sensors,
// resets and the pool routines.
#include "tarsk_fixture.h"
#include "module0/chip/tarsk_mac.h"
#include "module0/chip/tarsk_phy.h"
#include "module0/chip/tarsk_yeskarn.h"

namespace {

using sim::MdioPhy;
using tarsk_test::TarskTest;

// Fixture for the tests that start from the quarrin board. The base SetUp comes first, then the
// board is attached, then SetUpPavu, so a test body finds hw and board ready for use. Tests that
// need another device identifier or board configuration derive from TarskTest directly and do
// these steps themselves.
class TarskYeskarnTest : public TarskTest {
  protected:
    void SetUp() override {
        TarskTest::SetUp();
        AttachQuarrin();
        SetUpPavu();
    }
};

// The synchronisation word has two halves: a software mask m sits in bits 15:0 and the firmware's
// claim on the same resource in m << 16. The steps build on each other, since the word carries
// over from one expectation to the next.
TEST_F(TarskYeskarnTest, SoftwareFirmwareSyncBits) {
    ASSERT_EQ(tarsk_acquire_swfw_sync_yeskarn(&hw, 0x2), 0);
    EXPECT_EQ(board->semaphores().sync(), 0x2u);
    EXPECT_FALSE(board->semaphores().swesmbi_held()); // given back right after the change
    // Bits are not counted: a second acquire of a held bit waits and fails.
    EXPECT_EQ(tarsk_acquire_swfw_sync_yeskarn(&hw, 0x2), -TARSK_ERR_SWFW_SYNC);
    // Bit 0x4 is still free while 0x2 is held, so the word becomes 0x6. The release of 0x2 then
    // has to leave 0x4 standing.
    ASSERT_EQ(tarsk_acquire_swfw_sync_yeskarn(&hw, 0x4), 0);
    tarsk_release_swfw_sync_yeskarn(&hw, 0x2);
    EXPECT_EQ(board->semaphores().sync(), 0x4u);
    // Firmware's bit of a resource blocks software; a release touches only
    // the software half.
    board->semaphores().set_firmware_sync(0x1);
    EXPECT_EQ(tarsk_acquire_swfw_sync_yeskarn(&hw, 0x1), -TARSK_ERR_SWFW_SYNC);
    // The mask 0x5 names 0x4, which software holds, and 0x1, which it failed to get. The word goes
    // from 0x10004 to 0x10000: the firmware's claim on resource 0x1 survives although the mask
    // names that resource.
    tarsk_release_swfw_sync_yeskarn(&hw, 0x5);
    EXPECT_EQ(board->semaphores().sync(), 0x10000u);
    EXPECT_EQ(board->counters().unguarded_sync_writes, 0u);
}

// The synchronisation word is changed under the hardware semaphore, so a release needs that
// semaphore too. With SMBI stuck the release must end in bounded time and leave the bit set,
// because clearing it unguarded could race with the other holder.
TEST_F(TarskYeskarnTest, ReleaseGivesUpWhenTheHardwareSemaphoreNeverComesFree) {
    ASSERT_EQ(tarsk_acquire_swfw_sync_yeskarn(&hw, 0x4), 0);
    board->faults().smbi_stuck = true;
    const uint64_t start = host.now_ns();
    tarsk_release_swfw_sync_yeskarn(&hw, 0x4); // returns instead of spinning
    // The limit is 60 s of the host's simulated clock, not of real time.
    EXPECT_LT(host.now_ns() - start, 60'000'000'000u);
    EXPECT_EQ(board->semaphores().sync(), 0x4u); // left as it was
    board->faults().smbi_stuck = false;
    // The release returns nothing, so the bit it left behind can be seen only in the word. A
    // second call, once SMBI is free, clears it.
    tarsk_release_swfw_sync_yeskarn(&hw, 0x4);
    EXPECT_EQ(board->semaphores().sync(), 0u);
}

// Each LAN function has its own PHY ownership bit and its own configuration-done bit. The masks
// are not a plain shift of the function number (0x2, 0x4, 0x20, 0x40), while the done bits are
// 0x40000 << func, for example 0x100000 for function 2.
TEST_F(TarskYeskarnTest, PhyOwnershipFollowsTheLanFunction) {
    struct Case {
        UINT16 func;
        UINT32 mask;
        UINT32 cfg_bit;
    };
    hw.phy.type = tarsk_phy_m88;
    for (const Case c :
         {Case{0, 0x2, 0x40000}, Case{1, 0x4, 0x80000}, Case{2, 0x20, 0x100000}, Case{3, 0x40, 0x200000}}) {
        hw.bus.func = c.func;
        ASSERT_EQ(tarsk_acquire_phy_yeskarn(&hw), 0);
        EXPECT_EQ(board->semaphores().sync(), c.mask);
        tarsk_release_phy_yeskarn(&hw);
        EXPECT_EQ(board->semaphores().sync(), 0u);
        // Setting just this function's bit proves that the poll looks at the right one. With a
        // wrong bit the call would still return 0, so the time limit of 1 ms on the next check is
        // what tells the two apart.
        board->registers().set(TARSK_MNG_CFG, c.cfg_bit);
        const uint64_t start = host.now_ns();
        EXPECT_EQ(tarsk_get_cfg_done_yeskarn(&hw), 0);
        EXPECT_LT(host.now_ns() - start, 1'000'000u);
    }
    // With no done bit the wait runs its full length, at least 100 ms, and the result is still 0.
    // A caller cannot learn of the timeout from the return value.
    board->registers().set(TARSK_MNG_CFG, 0);
    const uint64_t start = host.now_ns();
    EXPECT_EQ(tarsk_get_cfg_done_yeskarn(&hw), 0); // reported, not an error
    EXPECT_GE(host.now_ns() - start, 100'000'000u);
}

// The register routines take and give back PHY ownership through the ops slots, so acquire and
// release must be filled before the first access. When the acquire fails, its error is passed on
// to the caller of the read.
TEST_F(TarskYeskarnTest, DravenicPhyAccessBracketsEachTransaction) {
    auto phy = std::make_shared<MdioPhy>(0x01410CC0);
    board->add_phy(1, phy);
    hw.phy.addr = 1;
    hw.phy.ops.acquire = tarsk_acquire_phy_yeskarn;
    hw.phy.ops.release = tarsk_release_phy_yeskarn;
    ASSERT_EQ(tarsk_write_phy_reg_dravenic(&hw, 4, 0x0101), 0);
    EXPECT_EQ(phy->get(0, 4), 0x0101);
    EXPECT_EQ(board->semaphores().sync(), 0u);
    board->semaphores().set_firmware_sync(0x2); // firmware holds the PHY
    UINT16 value = 0;
    EXPECT_EQ(tarsk_read_phy_reg_dravenic(&hw, 4, &value), -TARSK_ERR_SWFW_SYNC);
}

// Each row gives a strapped link mode, whether external MDIO is set, and what the module answers.
// Modes 0 and 1 settle the media alone, and mode 2 with MDIO needs no module. Otherwise the module
// decides and may rewrite the link mode: 1000BASE-T turns 3 into 2, 1000BASE-SX turns 2 into 3. If
// no module answers, the strapped mode still picks the media, but an error is returned.
TEST_F(TarskTest, MediaDetectionByLinkModeAndModule) {
    struct Case {
        UINT32 link_mode;
        bool mdio;
        int identifier; // -1: no module answers
        UINT8 compliance;
        tarsk_media_type media;
        bool sgmii;
        UINT32 link_mode_after;
        INT32 result;
    };
    const Case cases[] = {
        {0, false, -1, 0, tarsk_media_type_copper, false, 0, 0},
        {1, false, -1, 0, tarsk_media_type_internal_serdes, false, 1, 0},
        {2, true, -1, 0, tarsk_media_type_copper, true, 2, 0},
        {3, false, 0x03, 0x08, tarsk_media_type_copper, true, 2, 0},           // 1000BASE-T
        {3, false, 0x03, 0x20, tarsk_media_type_internal_serdes, true, 3, 0},  // 100BASE-FX only
        {2, false, 0x02, 0x01, tarsk_media_type_internal_serdes, false, 3, 0}, // 1000BASE-SX
        {3, false, 0x03, 0x00, tarsk_media_type_internal_serdes, false, 3, 0}, // not recognised
        {3, false, 0x07, 0x08, tarsk_media_type_internal_serdes, false, 3, 0}, // not an SFP
        {3, false, -1, 0, tarsk_media_type_internal_serdes, false, 3, -TARSK_ERR_PHY},
        {2, false, -1, 0, tarsk_media_type_copper, true, 2, -TARSK_ERR_PHY},
    };
    for (const Case& c : cases) {
        sim::GigabitBoard::Config config;
        // The link mode sits in bits 23:22, so mode 3 gives 0x00C00080. It goes in through the
        // configuration because the board is built anew for each row.
        config.ctrl_ext = c.link_mode << 22 | 0x80;
        board = std::make_shared<sim::GigabitBoard>(sim::make_quarrin_eeprom(sim::build_quarrin_nvm()), config);
        if (c.identifier >= 0) {
            std::vector<uint8_t> module(512, 0);
            // Byte 0 of the module's memory is its identifier and byte 6 its compliance code. The
            // other bytes stay 0, so no other field can sway the detection.
            module[0] = static_cast<uint8_t>(c.identifier);
            module[6] = c.compliance;
            board->i2c().set_sfp(module);
        }
        if (c.mdio)
            board->registers().set(TARSK_MDICNFG, TARSK_MDICNFG_EXT_MDIO);
        Attach(board);
        // Detection is called directly, without the full family set-up, so the MAC type has to be
        // worked out from the device identifier first.
        ASSERT_EQ(tarsk_set_mac_type(&hw), 0);
        EXPECT_EQ(tarsk_get_media_type_yeskarn(&hw), c.result) << c.link_mode << " " << c.identifier;
        EXPECT_EQ(hw.phy.media_type, c.media) << c.link_mode << " " << c.identifier;
        EXPECT_EQ(hw.dev_spec._yeskarn.sgmii_active != 0, c.sgmii) << c.link_mode << " " << c.identifier;
        EXPECT_EQ((board->registers().get(TARSK_CTRL_EXT) >> 22) & 3u, c.link_mode_after)
            << c.link_mode << " " << c.identifier;
        // The module's power and I2C enable are put back.
        EXPECT_EQ(board->registers().get(TARSK_CTRL_EXT) & TARSK_CTRL_EXT_I2C_ENABLE, 0u);
        // A module counts as plugged by its identifier alone, 2 or 3. The row with compliance 0x00
        // is therefore plugged though its kind is not recognised, and the one with identifier 0x07
        // is not.
        EXPECT_EQ(hw.dev_spec._yeskarn.module_plugged != 0, c.identifier == 2 || c.identifier == 3);
    }
}

// Runs the PHY search in its two forms: over I2C, where the addresses are tried, and over external
// MDIO, where the address is read from a register. The read_reg slot must match the path in use,
// so it is changed between the two.
TEST_F(TarskYeskarnTest, SgmiiPhyFoundOverI2c) {
    hw.dev_spec._yeskarn.sgmii_active = TRUE;
    hw.phy.ops.acquire = tarsk_acquire_phy_yeskarn;
    hw.phy.ops.release = tarsk_release_phy_yeskarn;
    hw.phy.ops.read_reg = tarsk_read_phy_reg_sgmii_yeskarn;
    board->registers().set(TARSK_CTRL_EXT, 0x00C00080);
    // Nobody answers at 1-7.
    EXPECT_EQ(tarsk_get_phy_id_yeskarn(&hw), -TARSK_ERR_PHY);
    EXPECT_EQ(hw.phy.addr, 0u);
    EXPECT_EQ(board->registers().get(TARSK_CTRL_EXT), 0x00C00080u); // restored
    // Two PHYs answer, and the one at 4 is passed over because of its identifier. A search that
    // stopped at the first answer would end at 4, not 7.
    board->i2c().add_phy(4, std::make_shared<MdioPhy>(0x02A80390));
    board->i2c().add_phy(7, std::make_shared<MdioPhy>(0x01410DD1));
    ASSERT_EQ(tarsk_get_phy_id_yeskarn(&hw), 0);
    EXPECT_EQ(hw.phy.addr, 7u);
    // The low four bits of the identifier are the revision: 0x01410DD1 is split into 0x01410DD0
    // and revision 1.
    EXPECT_EQ(hw.phy.id, 0x01410DD0u);
    EXPECT_EQ(hw.phy.revision, 1u);
    // Over MDIO the address comes from MDICNFG.
    board->registers().set(TARSK_MDICNFG, TARSK_MDICNFG_EXT_MDIO | 5u << 21);
    // The register above carries address 5 from bit 21 up. The I2C PHYs at 4 and 7 are still
    // present and sgmii_active is still TRUE, so finding 5 shows that the external MDIO bit takes
    // precedence over the search.
    board->add_phy(5, std::make_shared<MdioPhy>(0x01410EA0));
    hw.phy.ops.read_reg = tarsk_read_phy_reg_dravenic;
    ASSERT_EQ(tarsk_get_phy_id_yeskarn(&hw), 0);
    EXPECT_EQ(hw.phy.addr, 5u);
    EXPECT_EQ(hw.phy.id, 0x01410EA0u);
}

// The identifier read from the PHY picks both the kind and the cable length routine. An unknown
// identifier gives an error, yet the ownership bit must be free again on that path too, which the
// check at the end of each row covers.
TEST_F(TarskYeskarnTest, PhyParametersByIdentifier) {
    struct Case {
        UINT32 id;
        tarsk_phy_type type;
        INT32 (*cable)(tarsk_hw*);
        INT32 result;
    };
    const Case cases[] = {
        {0x01410CD0, tarsk_phy_m88, tarsk_get_cable_length_m88, 0},
        {0x01410DF0, tarsk_phy_m88, tarsk_get_cable_length_m88_gen2, 0},
        {0x015403B0, tarsk_phy_dravenic, tarsk_get_cable_length_abrosk, 0},
        {0x02A80391, tarsk_phy_hestrel_3, tarsk_get_cable_length_hestrel_2, 0},
        {0x01540050, tarsk_phy_unknown, nullptr, -TARSK_ERR_PHY},
    };
    for (const Case& c : cases) {
        board->add_phy(1, std::make_shared<MdioPhy>(c.id, MdioPhy::Paging::Register22, 0));
        // The type and the slot are cleared before each row, so a result left by the row before
        // cannot pass for this one's.
        hw.phy.type = tarsk_phy_unknown;
        hw.phy.ops.get_cable_length = nullptr;
        EXPECT_EQ(tarsk_init_phy_params(&hw), c.result) << std::hex << c.id;
        EXPECT_EQ(hw.phy.type, c.type) << std::hex << c.id;
        if (c.cable != nullptr) {
            EXPECT_EQ(hw.phy.ops.get_cable_length, c.cable) << std::hex << c.id;
        }
        EXPECT_EQ(board->semaphores().sync(), 0u);
    }
    EXPECT_EQ(hw.phy.ops.read_i2c_byte, tarsk_read_i2c_byte_generic);
    // Media other than copper: no PHY.
    hw.phy.media_type = tarsk_media_type_internal_serdes;
    EXPECT_EQ(tarsk_init_phy_params(&hw), 0);
    EXPECT_EQ(hw.phy.type, tarsk_phy_none);
}

// Follows a PHY with two media from its identification to a link change. Initialisation reads the
// PHY's mode and, for this one, replaces the usual link check with the media swap check.
TEST_F(TarskYeskarnTest, DualMediaPhyGetsTheMediaSwapCheck) {
    auto phy = std::make_shared<MdioPhy>(0x01410C90, MdioPhy::Paging::Register22, 0);
    // Page 2 register 16 holds the mode in bits 9:7, here 3, that is 0x180. It must be set before
    // tarsk_init_phy_params, which reads it to choose the link check.
    phy->set(2, 16, 3 << 7);
    board->add_phy(1, phy);
    ASSERT_EQ(tarsk_init_phy_params(&hw), 0);
    EXPECT_EQ(hw.mac.ops.check_for_link, tarsk_check_for_link_media_swap);
    EXPECT_EQ(phy->page(), 2u); // not set back
    // Link on the second medium: port 2, page 0 at the end.
    phy->set(1, 1, MII_SR_LINK_STATUS);
    // Port 1 is the starting point, so the link found through page 1 counts as a change: the port
    // becomes 2 and media_changed is set. The check must select its own pages, since
    // initialisation left page 2 selected.
    hw.dev_spec._yeskarn.media_port = 1;
    EXPECT_EQ(tarsk_check_for_link(&hw), 0);
    EXPECT_EQ(hw.dev_spec._yeskarn.media_port, 2);
    EXPECT_TRUE(hw.dev_spec._yeskarn.media_changed);
    EXPECT_EQ(phy->page(), 0u);
}

// Moves single bytes over the bit-banged bus, with the bus switched to that mode first. Covered
// are a device that answers, an address with none, and a bus whose ownership cannot be had. The
// ownership bit must be free after success and after failure.
TEST_F(TarskYeskarnTest, BitBangedI2cBytesWithTheThermalSensor) {
    auto sensor = std::make_shared<sim::I2cDevice>(0xF8);
    sensor->regs[0x01] = 0x2D;
    board->i2c().bus().add_device(sensor);
    ASSERT_EQ(tarsk_set_i2c_bb(&hw), 0);
    ASSERT_EQ(tarsk_write_i2c_byte_generic(&hw, 0x19, 0xF8, 0x55), 0);
    EXPECT_EQ(sensor->regs[0x19], 0x55);
    EXPECT_EQ(sensor->writes, 1u);
    UINT8 value = 0;
    ASSERT_EQ(tarsk_read_i2c_byte_generic(&hw, 0x01, 0xF8, &value), 0);
    EXPECT_EQ(value, 0x2D);
    EXPECT_EQ(board->semaphores().sync(), 0u);
    // Nobody at the address: nine attempts, then the I2C error.
    const uint64_t start = host.now_ns();
    EXPECT_EQ(tarsk_read_i2c_byte_generic(&hw, 0x01, 0xA0, &value), TARSK_ERR_I2C);
    // Nine attempts of at least 100 ms each make 900 ms, so a missing device costs the caller
    // close to a second or more.
    EXPECT_GE(host.now_ns() - start, 9u * 100'000'000u);
    EXPECT_EQ(tarsk_write_i2c_byte_generic(&hw, 0x01, 0xA0, 1), TARSK_ERR_I2C);
    EXPECT_EQ(board->semaphores().sync(), 0u);
    // The bus semaphore held elsewhere: no attempt at all.
    board->semaphores().set_firmware_sync(0x2);
    // The byte routines return positive codes, unlike tarsk_acquire_swfw_sync_yeskarn, which
    // returns the same code negated. Their callers have to test for non-zero.
    EXPECT_EQ(tarsk_read_i2c_byte_generic(&hw, 0x01, 0xF8, &value), TARSK_ERR_SWFW_SYNC);
}

// Thresholds come from NVM words and go to the sensor chip, then temperatures are read back. Entry
// 0 is the controller's own sensor, fed from registers, and entries 1 and 2 belong to the external
// chip. The thresholds must be initialised first, because the data read relies on the locations
// stored then.
TEST_F(TarskYeskarnTest, ThermalSensorThresholdsAndData) {
    auto sensor = std::make_shared<sim::I2cDevice>(0xF8);
    sensor->regs[0x01] = 47;
    sensor->regs[0x23] = 52;
    board->i2c().bus().add_device(sensor);
    board->registers().set(TARSK_THHIGHTC, 0x60);
    board->registers().set(TARSK_THLOWTC, 0x6E);
    board->registers().set(TARSK_THMJT, 0x39);
    hw.phy.ops.read_i2c_byte = tarsk_read_i2c_byte_generic;
    hw.phy.ops.write_i2c_byte = tarsk_write_i2c_byte_generic;
    auto& words = eeprom->words();
    // Word 0x3E points to the table at 0x600. The table's first word holds the sensor count in
    // bits 2:0, the chip kind in bits 5:3 (0 here) and the caution delta from bit 6 up.
    words[0x3E] = 0x0600;
    words[0x600] = 5 | 4u << 6; // five sensors, caution delta 4
    // A sensor word has the sensor index in bits 11:10, the location in bits 9:8 and the limit in
    // bits 7:0. This one means index 1, location 1, limit 90.
    words[0x601] = 1u << 10 | 1u << 8 | 90;
    words[0x602] = 2u << 10 | 2u << 8 | 95;
    words[0x603] = 3u << 10 | 3u << 8 | 99;
    words[0x604] = 0u << 10 | 0u << 8 | 77;
    words[0x605] = 0u << 10 | 0u << 8 | 78;
    ASSERT_EQ(tarsk_init_thermal_sensor_thresh(&hw), 0);
    const auto& data = hw.mac.thermal_sensor_data;
    EXPECT_EQ(data.sensor[0].location, 1);
    EXPECT_EQ(data.sensor[0].caution_thresh, 0x60);
    EXPECT_EQ(data.sensor[0].max_op_thresh, 0x6E);
    EXPECT_EQ(data.sensor[1].location, 1);
    EXPECT_EQ(data.sensor[1].caution_thresh, 90);
    // The stored limit less the delta from the header word: 90 - 4 = 86.
    EXPECT_EQ(data.sensor[1].max_op_thresh, 86);
    EXPECT_EQ(data.sensor[2].location, 2);
    EXPECT_EQ(sensor->writes, 5u); // every sensor word programmed
    EXPECT_EQ(sensor->regs[0x19], 90);
    EXPECT_EQ(sensor->regs[0x30], 99);
    // The index picks the chip's limit register: 1 goes to 0x19, 3 to 0x30 and 0 to 0x20. Two
    // words have index 0, so the later limit, 78, replaces 77.
    EXPECT_EQ(sensor->regs[0x20], 78);
    ASSERT_EQ(tarsk_get_thermal_sensor_data(&hw), 0);
    EXPECT_EQ(data.sensor[0].temp, 0x39);
    EXPECT_EQ(data.sensor[1].temp, 47);
    EXPECT_EQ(data.sensor[2].temp, 52);
    // Only function 0 of this controller, and only the known sensor chip.
    hw.bus.func = 1;
    EXPECT_EQ(tarsk_get_thermal_sensor_data(&hw), TARSK_NOT_IMPLEMENTED);
    hw.bus.func = 0;
    // Chip kind 1 in bits 5:3 is refused. Entry 0 is filled before the kind is looked at, and
    // entry 1 has lost its earlier location, so the old data is wiped even when the call fails.
    words[0x600] = 5 | 1u << 3;
    EXPECT_EQ(tarsk_init_thermal_sensor_thresh(&hw), TARSK_NOT_IMPLEMENTED);
    EXPECT_EQ(data.sensor[0].location, 1);
    EXPECT_EQ(data.sensor[1].location, 0);
}

// Register bits seen here: 0x1 is smart speed, 0x2 low-power link-up in D0 and 0x4 the same in D3.
// Turning low power on clears smart speed, and turning it off restores smart speed when hw asks
// for it. Each step starts from the value the last one left.
TEST_F(TarskYeskarnTest, LowPowerLinkUpOfTheDravenicKind) {
    board->registers().set(TARSK_PHPM, 0x0001);
    hw.phy.autoneg_advertised = 0x07;
    // The advertised set 0x07 does not qualify for D3 low power, so the call succeeds and changes
    // nothing. The set 0x2F does qualify, and the register goes from 0x1 to 0x4.
    ASSERT_EQ(tarsk_set_d3_lplu_state_dravenic(&hw, TRUE), 0);
    EXPECT_EQ(board->registers().get(TARSK_PHPM), 0x0001u);
    hw.phy.autoneg_advertised = 0x2F;
    ASSERT_EQ(tarsk_set_d3_lplu_state_dravenic(&hw, TRUE), 0);
    EXPECT_EQ(board->registers().get(TARSK_PHPM), 0x0004u);
    hw.phy.smart_speed = tarsk_smart_speed_on;
    ASSERT_EQ(tarsk_set_d3_lplu_state_dravenic(&hw, FALSE), 0);
    EXPECT_EQ(board->registers().get(TARSK_PHPM), 0x0001u);
    ASSERT_EQ(tarsk_set_d0_lplu_state_dravenic(&hw, TRUE), 0);
    EXPECT_EQ(board->registers().get(TARSK_PHPM), 0x0002u);
    hw.phy.smart_speed = tarsk_smart_speed_default;
    ASSERT_EQ(tarsk_set_d0_lplu_state_dravenic(&hw, FALSE), 0);
    EXPECT_EQ(board->registers().get(TARSK_PHPM), 0x0000u);
}

// Speed and duplex count only while bit 0 of the status says link. 0x0E has the other bits set but
// no link, so both outputs become 0 and serdes_has_link is cleared. The outputs start at 9 to show
// that they are written.
TEST_F(TarskYeskarnTest, PcsSpeedAndDuplex) {
    UINT16 speed = 9;
    UINT16 duplex = 9;
    board->registers().set(TARSK_PCS_LSTAT, 0x0E);
    hw.mac.serdes_has_link = TRUE;
    ASSERT_EQ(tarsk_get_pcs_speed_and_duplex_yeskarn(&hw, &speed, &duplex), 0);
    EXPECT_EQ(speed, 0);
    EXPECT_EQ(duplex, 0);
    EXPECT_FALSE(hw.mac.serdes_has_link);
    board->registers().set(TARSK_PCS_LSTAT, 0x07);
    ASSERT_EQ(tarsk_get_pcs_speed_and_duplex_yeskarn(&hw, &speed, &duplex), 0);
    EXPECT_EQ(speed, 1000);
    EXPECT_EQ(duplex, HALF_DUPLEX);
    // The ortavin type can report 2500 from the device status. That overrides the PCS value, which
    // still says 1000 half duplex.
    hw.mac.type = tarsk_ortavin;
    board->control().set_status_bits(0x1000);
    ASSERT_EQ(tarsk_get_pcs_speed_and_duplex_yeskarn(&hw, &speed, &duplex), 0);
    EXPECT_EQ(speed, 2500);
    EXPECT_EQ(duplex, FULL_DUPLEX);
}

// The link mode in CTRL_EXT picks the path: mode 2 negotiates, mode 1 forces speed and duplex. The
// stale value 0x00040031 put in beforehand must be gone afterwards, leaving 0x00030000 for
// negotiation. Transmit-only pause is advertised as 0x100 out of the two pause bits 0x180.
TEST_F(TarskYeskarnTest, SerdesLinkSetup) {
    hw.phy.media_type = tarsk_media_type_internal_serdes;
    hw.mac.autoneg = TRUE;
    hw.fc.requested_mode = tarsk_fc_tx_pause;
    board->registers().set(TARSK_CTRL_EXT, 2u << 22 | 0x80); // SGMII: autonegotiate
    board->registers().set(TARSK_PCS_LCTL, 0x00040031);
    ASSERT_EQ(tarsk_setup_serdes_link_yeskarn(&hw), 0);
    EXPECT_EQ(board->registers().get(TARSK_PCS_LCTL), 0x00030000u);
    EXPECT_EQ(board->registers().get(TARSK_PCS_ANADV) & 0x180, 0x100u);
    EXPECT_EQ(board->registers().get(TARSK_CTRL_EXT) & 0x80, 0u);
    EXPECT_EQ(board->registers().get(TARSK_SCTL), 0x400u);
    board->registers().set(TARSK_CTRL_EXT, 1u << 22); // internal SerDes: forced 1000 full
    board->registers().set(TARSK_PCS_LCTL, 0);
    ASSERT_EQ(tarsk_setup_serdes_link_yeskarn(&hw), 0);
    EXPECT_EQ(board->registers().get(TARSK_PCS_LCTL), 0x0000009Cu);
    EXPECT_EQ(board->registers().get(TARSK_CTRL) & 0x1A41, 0x1A41u);
    hw.phy.media_type = tarsk_media_type_copper;
    board->registers().set(TARSK_PCS_LCTL, 0x1234);
    ASSERT_EQ(tarsk_setup_serdes_link_yeskarn(&hw), 0);
    EXPECT_EQ(board->registers().get(TARSK_PCS_LCTL), 0x1234u); // nothing for plain copper
}

// A global reset is a request kept in hw, used up by the next reset and carried out only if the
// type allows it and the mailbox semaphore is free. The last value written to CTRL is examined,
// because the register need not still show the reset bit.
TEST_F(TarskYeskarnTest, ResetsOfTheDravenicKind) {
    hw.bus.type = tarsk_bus_type_pci_express;
    // The first program's controller with a global reset asked: a device
    // reset under the software mailbox semaphore.
    hw.dev_spec._yeskarn.global_device_reset = TRUE;
    ASSERT_EQ(tarsk_reset_hw(&hw), 0);
    EXPECT_FALSE(hw.dev_spec._yeskarn.global_device_reset);
    EXPECT_NE(board->registers().last_write(TARSK_CTRL) & TARSK_CTRL_DEV_RST, 0u);
    EXPECT_EQ(board->semaphores().sync(), 0u);
    EXPECT_EQ(board->registers().get(TARSK_IMC), 0xFFFFFFFFu);
    EXPECT_EQ(board->registers().last_write(TARSK_TCTL), 0x8u);
    // A plain MAC reset when the semaphore cannot be had.
    hw.dev_spec._yeskarn.global_device_reset = TRUE;
    board->semaphores().set_firmware_sync(TARSK_SWFW_SW_MNG_SM);
    // Failing to get the semaphore is not an error for the caller. The reset still takes place,
    // only without the device reset bit.
    ASSERT_EQ(tarsk_reset_hw(&hw), 0);
    EXPECT_EQ(board->registers().last_write(TARSK_CTRL) & (TARSK_CTRL_DEV_RST | TARSK_CTRL_RST), TARSK_CTRL_RST);
    // The semaphore is freed before the next part, so that the missing device reset there can be
    // put down to the type and not to a busy semaphore. The request is cleared all the same.
    board->semaphores().set_firmware_sync(0);
    // The dravenic type itself never does the global reset.
    hw.mac.type = tarsk_dravenic;
    hw.dev_spec._yeskarn.global_device_reset = TRUE;
    ASSERT_EQ(tarsk_reset_hw(&hw), 0);
    EXPECT_FALSE(hw.dev_spec._yeskarn.global_device_reset);
    EXPECT_EQ(board->registers().last_write(TARSK_CTRL) & (TARSK_CTRL_DEV_RST | TARSK_CTRL_RST), TARSK_CTRL_RST);
}

// The timeout field is bits 15:12, and 0x00010000 is cleared in each case. An empty field gets 1
// (0x1000), and a field already set, 5 here, is kept. With 0x00040000 set the field is left at 0.
TEST_F(TarskYeskarnTest, CompletionTimeout) {
    board->registers().set(TARSK_GCR, 0x00010000);
    ASSERT_EQ(tarsk_set_pcie_completion_timeout(&hw), 0);
    EXPECT_EQ(board->registers().get(TARSK_GCR), 0x00001000u);
    board->registers().set(TARSK_GCR, 0x00015000);
    ASSERT_EQ(tarsk_set_pcie_completion_timeout(&hw), 0);
    EXPECT_EQ(board->registers().get(TARSK_GCR), 0x00005000u);
    board->registers().set(TARSK_GCR, 0x00050000);
    ASSERT_EQ(tarsk_set_pcie_completion_timeout(&hw), 0);
    EXPECT_EQ(board->registers().get(TARSK_GCR), 0x00040000u);
}

TEST_F(TarskYeskarnTest, PoolRoutinesAndPacketBuffers) {
    // Bit 31 is set beforehand to show that the anti-spoofing routine leaves it alone. It is the
    // bit the loopback routine clears a few steps later.
    board->registers().set(TARSK_SWITCH_CTRL_PAVU, 0x80000000);
    tarsk_vmdq_set_anti_spoofing_pf(&hw, TRUE, 0);
    EXPECT_EQ(board->registers().get(TARSK_SWITCH_CTRL_PAVU), 0x8000FF7Eu);
    tarsk_vmdq_set_anti_spoofing_pf(&hw, FALSE, 0);
    EXPECT_EQ(board->registers().get(TARSK_SWITCH_CTRL_PAVU), 0x80000000u);
    tarsk_vmdq_set_loopback_pf(&hw, FALSE);
    EXPECT_EQ(board->registers().get(TARSK_SWITCH_CTRL_PAVU), 0u);
    tarsk_vmdq_set_replication_pf(&hw, TRUE);
    EXPECT_EQ(board->registers().get(TARSK_VT_CTL), 0x40000000u);
    // Index 10 is the last valid one and gives 140. An index past it gives 0 rather than a read
    // beyond the table, so a caller has to treat 0 as no size.
    EXPECT_EQ(tarsk_rxpbs_adjust_dravenic(10), 140);
    EXPECT_EQ(tarsk_rxpbs_adjust_dravenic(0), 36);
    EXPECT_EQ(tarsk_rxpbs_adjust_dravenic(11), 0);
    const uint64_t writes = board->registers().writes_to(0x5600 + 4 * 3);
    tarsk_write_vfta(&hw, 3, 0xFF);
    // One call writes the same table entry ten times on this controller. Writes are counted as a
    // difference, because set-up may have touched the entry before.
    EXPECT_EQ(board->registers().writes_to(0x5600 + 4 * 3) - writes, 10u);
}

TEST_F(TarskYeskarnTest, EnergyEfficientEthernet) {
    board->registers().set(TARSK_EEE_SU, 0x00800000);
    ASSERT_EQ(tarsk_set_eee_pavu(&hw, TRUE, FALSE), 0);
    EXPECT_EQ(board->registers().get(TARSK_IPCNFG), 0x8u);
    EXPECT_EQ(board->registers().get(TARSK_EEER), 0x00070000u);
    // The disable flag wins over the arguments: both speeds are asked for, yet both registers end
    // at 0, clearing what the first call had set.
    hw.dev_spec._yeskarn.eee_disable = TRUE;
    ASSERT_EQ(tarsk_set_eee_pavu(&hw, TRUE, TRUE), 0);
    EXPECT_EQ(board->registers().get(TARSK_IPCNFG), 0u);
    EXPECT_EQ(board->registers().get(TARSK_EEER), 0u);
}

// Runs the whole initialisation against a PHY. The PHY has to be identified and the mailbox set up
// before tarsk_init_hw, which uses what they leave in hw.
TEST_F(TarskYeskarnTest, FullInitialisationWithAPhy) {
    auto phy = std::make_shared<MdioPhy>(0x01410CC0, MdioPhy::Paging::Register22, 0);
    // Link and negotiation are reported complete from the start, so the link set-up has an answer
    // when it polls.
    phy->set(0, 1, MII_SR_LINK_STATUS | MII_SR_AUTONEG_COMPLETE);
    board->add_phy(1, phy);
    ASSERT_EQ(tarsk_init_phy_params(&hw), 0);
    ASSERT_EQ(tarsk_init_mbx_params(&hw), 0);
    hw.mac.autoneg = TRUE;
    hw.fc.requested_mode = tarsk_fc_default;
    // Stale entries are planted in the multicast and unicast tables, so the zeros found later
    // prove that initialisation cleared them.
    board->registers().set(TARSK_MTA + 4 * 9, 0xFFFF);
    board->registers().set(TARSK_UTA + 4 * 100, 0xFFFF);
    hw.mac.addr[0] = 0x02;
    ASSERT_EQ(tarsk_init_hw(&hw), 0);
    EXPECT_EQ(board->registers().get(TARSK_MTA + 4 * 9), 0u);
    EXPECT_EQ(board->registers().get(TARSK_UTA + 4 * 100), 0u);
    EXPECT_EQ(board->registers().get(0x5400), 0x02u);
    EXPECT_EQ(hw.dev_spec._yeskarn.mtu, 1500u);
    EXPECT_EQ(hw.fc.current_mode, tarsk_fc_none); // NVM word 0x0F is 0: no pause
    EXPECT_EQ(board->semaphores().sync(), 0u);
    EXPECT_EQ(board->counters().unguarded_sync_writes, 0u);
}

} // namespace

namespace {

using tarsk_test::TarskTest;

// Without an NVM the reset has to load the analog settings itself, and the write counts below show
// that it did. The local board hides the fixture's member of the same name.
TEST_F(TarskTest, FirstTypeResetRunsItsScriptWithoutNvm) {
    sim::GigabitBoard::Config config;
    config.nvm_present = false;
    auto board = std::make_shared<sim::GigabitBoard>(sim::make_quarrin_eeprom(sim::build_quarrin_nvm()), config);
    Attach(board, 0x10A7); // tarsk_yeskarn
    ASSERT_EQ(tarsk_setup_init_funcs(&hw, FALSE), 0);
    ASSERT_EQ(tarsk_init_mac_params(&hw), 0);
    ASSERT_EQ(tarsk_init_nvm_params(&hw), 0);
    ASSERT_EQ(hw.mac.ops.reset_hw, tarsk_reset_hw_yeskarn);
    board->registers().set(TARSK_GCR, 0);
    ASSERT_EQ(tarsk_reset_hw(&hw), 0);
    EXPECT_NE(board->registers().last_write(TARSK_CTRL) & TARSK_CTRL_RST, 0u);
    EXPECT_EQ(board->registers().get(TARSK_GCR), 0x1000u);
    // The analog script: four SerDes writes, then the PCI Express blocks.
    EXPECT_EQ(board->registers().writes_to(0x24), 4u);
    EXPECT_EQ(board->registers().writes_to(0x5B44), 4u);
    EXPECT_EQ(board->registers().last_write(0x5B4C), 0x1000u);
}

// The flush changes the queue, receive control and packet length registers while it runs and must
// put them back. Each queue holds a different value, 0x02000000 | q, so restoring one queue's
// value to another would show.
TEST_F(TarskTest, ReceiveFifoFlushOfTheFirstType) {
    auto registers = AttachRegisters(0x10A7);
    ASSERT_EQ(tarsk_set_mac_type(&hw), 0);
    registers->set(TARSK_MANC, TARSK_MANC_RCV_TCO_EN);
    for (UINT32 q = 0; q < 4; ++q)
        registers->set(TARSK_RXDCTL_BASE + 0x100 * q, 0x02000000u | q);
    registers->set(TARSK_RCTL, 0x0000000E);
    registers->set(TARSK_RLPML, 0x2600);
    tarsk_rx_fifo_flush_yeskarn(&hw);
    for (UINT32 q = 0; q < 4; ++q)
        EXPECT_EQ(registers->get(TARSK_RXDCTL_BASE + 0x100 * q), 0x02000000u | q);
    EXPECT_EQ(registers->get(TARSK_RCTL), 0x0000000Eu);
    EXPECT_EQ(registers->get(TARSK_RLPML), 0x2600u);
    EXPECT_EQ(registers->get(TARSK_RFCTL), 0x00010000u);
}

// The device identifier is changed after the attach but before SetUpPavu, which derives the MAC
// type from it. The PHY is not identified here, so its address, identifier and access slots are
// filled by hand.
TEST_F(TarskTest, EeeOfTheLastServerTypeThroughClause45) {
    auto board = AttachQuarrin();
    hw.device_id = 0x1F40; // tarsk_ortavin
    SetUpPavu();
    auto phy = std::make_shared<sim::MdioPhy>(0x01410EA0, sim::MdioPhy::Paging::Register22, 0);
    board->add_phy(1, phy);
    hw.phy.addr = 1;
    hw.phy.id = 0x01410EA0;
    hw.phy.ops.read_reg = tarsk_read_phy_reg_dravenic;
    hw.phy.ops.write_reg = tarsk_write_phy_reg_dravenic;
    hw.phy.ops.acquire = tarsk_acquire_phy_yeskarn;
    hw.phy.ops.release = tarsk_release_phy_yeskarn;
    ASSERT_EQ(tarsk_set_eee_ortavin(&hw, TRUE, FALSE), 0);
    EXPECT_EQ(phy->get(18, 0) & 1, 1);
    // The setting lies on page 18, and page 0 must be selected again afterwards, or later plain
    // register accesses would reach the wrong page.
    EXPECT_EQ(phy->page(), 0u);
    EXPECT_EQ(board->semaphores().sync(), 0u);
    BOOLEAN status = 7;
    ASSERT_EQ(tarsk_get_eee_status_ortavin(&hw, &status), 0);
    EXPECT_FALSE(status);
    hw.phy.id = 0x01410CC0;
    status = 7;
    // For a PHY identifier it does not handle, the call returns 0 without writing the status, so a
    // caller must give status a value beforehand.
    ASSERT_EQ(tarsk_get_eee_status_ortavin(&hw, &status), 0);
    EXPECT_EQ(status, 7); // another PHY: untouched
}

} // namespace
