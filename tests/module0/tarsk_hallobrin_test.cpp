// The hallobrin family's chip layer on the older boards' model: the
// bit-banged MDIO frames at bit level, the PHY register range, the TBI
// compatibility switches and statistics correction, fibre link forcing, the
// copper link check without autonegotiation, the VLAN filter quirk, LEDs
// and the resets of both types.
#include "legacy_fixture.h"
#include "module0/chip/tarsk_defines.h"
#include "module0/chip/tarsk_hallobrin.h"
#include "module0/chip/tarsk_phy.h"

namespace {

using tarsk_test::LegacyTarskTest;
using Board = sim::LegacyGigabitBoard;

TEST_F(LegacyTarskTest, HallobrinReachesItsPhyThroughBitBangedFrames) {
    AttachLegacy(0x1004);
    SetUpFamily(true);
    EXPECT_EQ(hw.phy.type, tarsk_phy_m88);
    EXPECT_EQ(hw.phy.id, 0x01410C50u);
    EXPECT_EQ(hw.phy.ops.read_reg, tarsk_read_phy_reg_hallobrin);
    // The PHY parameters reset the PHY through its pin and read the id
    // over the lines: no MDIC transaction.
    EXPECT_EQ(legacy->counters().phy_resets, 1u);
    EXPECT_EQ(legacy->counters().mdic_transactions, 0u);
    const auto& frames = legacy->mdio_lines().frames();
    ASSERT_GE(frames.size(), 2u);
    EXPECT_FALSE(frames[0].write);
    EXPECT_EQ(frames[0].phy, 1u);
    EXPECT_EQ(frames[0].reg, 2u);
    EXPECT_EQ(frames[0].value, 0x0141);
    EXPECT_EQ(legacy->mdio_lines().malformed(), 0u);

    // One read: 32 preamble bits, 14 command bits, the turnaround, 16 data
    // bits and the idle clock.
    Phy()->set(0, 5, 0xA55A);
    const uint64_t edges = legacy->mdio_lines().rising_edges();
    UINT16 value = 0;
    EXPECT_EQ(tarsk_read_phy_reg_hallobrin(&hw, 5, &value), 0);
    EXPECT_EQ(value, 0xA55A);
    EXPECT_EQ(legacy->mdio_lines().rising_edges() - edges, 32u + 14u + 1u + 16u + 1u);
    // One write: the preamble and the 32-bit frame.
    const uint64_t before = legacy->mdio_lines().rising_edges();
    EXPECT_EQ(tarsk_write_phy_reg_hallobrin(&hw, 31, 0x1234), 0);
    EXPECT_EQ(legacy->mdio_lines().rising_edges() - before, 64u);
    EXPECT_TRUE(frames.back().write);
    EXPECT_EQ(frames.back().reg, 31u);
    EXPECT_EQ(Phy()->get(0, 31), 0x1234);
    // Register 32 is out of range: -4 and the pins untouched.
    const uint64_t ctrl_writes = legacy->registers().writes_to(Board::kCtrl);
    EXPECT_EQ(tarsk_read_phy_reg_hallobrin(&hw, 32, &value), -TARSK_ERR_PARAM);
    EXPECT_EQ(tarsk_write_phy_reg_hallobrin(&hw, 32, 0), -TARSK_ERR_PARAM);
    EXPECT_EQ(legacy->registers().writes_to(Board::kCtrl), ctrl_writes);
}

TEST_F(LegacyTarskTest, JostrelUsesMdicAndItsIdIsChecked) {
    AttachLegacy(0x1008);
    SetUpFamily(true);
    EXPECT_EQ(hw.phy.id, 0x01410C30u);
    EXPECT_EQ(hw.phy.ops.read_reg, tarsk_read_phy_reg_m88);
    EXPECT_GT(legacy->counters().mdic_transactions, 0u);
    // Another identifier fails the PHY parameters.
    Phy()->set(0, 3, 0x0C50);
    EXPECT_EQ(tarsk_init_phy_params(&hw), -TARSK_ERR_PHY);
}

TEST_F(LegacyTarskTest, FibreMediaAndTbiOnlyOnTheCopperHallobrin) {
    AttachLegacy(0x1001);
    SetUpFamily(true);
    EXPECT_EQ(hw.phy.media_type, tarsk_media_type_fiber);
    EXPECT_EQ(hw.phy.type, tarsk_phy_none);
    EXPECT_EQ(hw.mac.ops.check_for_link, tarsk_check_for_fiber_link_hallobrin);
    EXPECT_EQ(hw.nvm.word_size, 64);
    EXPECT_EQ(hw.nvm.address_bits, 6);
    // Jostrel: the switches only print their message.
    AttachLegacy(0x1008);
    SetUpFamily();
    tarsk_set_tbi_compatibility_hallobrin(&hw, TRUE);
    EXPECT_FALSE(tarsk_tbi_compatibility_enabled_hallobrin(&hw));
    EXPECT_FALSE(tarsk_init_phy_disabled_hallobrin(&hw));
    // The copper hallobrin: store-bad-packets only with compatibility on.
    AttachLegacy(0x1004);
    SetUpFamily();
    tarsk_set_tbi_sbp_hallobrin(&hw, TRUE);
    EXPECT_FALSE(tarsk_tbi_sbp_enabled_hallobrin(&hw));
    tarsk_set_tbi_compatibility_hallobrin(&hw, TRUE);
    tarsk_set_tbi_sbp_hallobrin(&hw, TRUE);
    EXPECT_TRUE(tarsk_tbi_sbp_enabled_hallobrin(&hw));
    tarsk_set_tbi_sbp_hallobrin(&hw, FALSE);
    EXPECT_FALSE(tarsk_tbi_sbp_enabled_hallobrin(&hw));
    tarsk_disable_init_phy_hallobrin(&hw, TRUE);
    EXPECT_TRUE(tarsk_init_phy_disabled_hallobrin(&hw));
    // With it the PHY parameters leave the reset out.
    EXPECT_EQ(tarsk_init_phy_params(&hw), 0);
    EXPECT_EQ(legacy->counters().phy_resets, 0u);
}

TEST_F(LegacyTarskTest, TbiStatisticsAdjustment) {
    AttachLegacy(0x1004);
    SetUpFamily();
    tarsk_set_tbi_compatibility_hallobrin(&hw, TRUE);
    tarsk_set_tbi_sbp_hallobrin(&hw, TRUE);
    struct Case {
        UINT32 length;
        UINT8 first_byte;
        bool broadcast;
        // Expected changes.
        INT64 prc64, prc127, prc255, prc511, prc1023, prc1522, bprc, mprc, roc;
    };
    const Case cases[] = {
        {65, 0x00, false, 1, -1, 0, 0, 0, 0, 0, 0, 0},   {128, 0x00, false, 0, 1, -1, 0, 0, 0, 0, 0, 0},
        {256, 0x01, false, 0, 0, 1, -1, 0, 0, 0, 1, 0},  {512, 0x00, false, 0, 0, 0, 1, -1, 0, 0, 0, 0},
        {1024, 0x00, false, 0, 0, 0, 0, 1, -1, 0, 0, 0}, {1523, 0xFF, true, 0, 0, 0, 0, 0, 1, 1, 0, -1},
        {100, 0x00, false, 0, 0, 0, 0, 0, 0, 0, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.length);
        tarsk_hw_stats stats = {};
        stats.crcerrs = 10;
        stats.prc127 = stats.prc255 = stats.prc511 = stats.prc1023 = stats.prc1522 = 10;
        stats.roc = 5;
        UINT8 address[6] = {c.first_byte, 0x11, 0x22, 0x33, 0x44, 0x55};
        if (c.broadcast)
            std::fill(address, address + 6, 0xFF);
        tarsk_tbi_adjust_stats_hallobrin(&hw, &stats, c.length, address, 1522);
        EXPECT_EQ(stats.crcerrs, 9u);
        EXPECT_EQ(stats.gprc, 1u);
        EXPECT_EQ(stats.gorc, c.length - 1);
        EXPECT_EQ(static_cast<INT64>(stats.prc64), c.prc64);
        EXPECT_EQ(static_cast<INT64>(stats.prc127) - 10, c.prc127);
        EXPECT_EQ(static_cast<INT64>(stats.prc255) - 10, c.prc255);
        EXPECT_EQ(static_cast<INT64>(stats.prc511) - 10, c.prc511);
        EXPECT_EQ(static_cast<INT64>(stats.prc1023) - 10, c.prc1023);
        EXPECT_EQ(static_cast<INT64>(stats.prc1522) - 10, c.prc1522);
        EXPECT_EQ(static_cast<INT64>(stats.bprc), c.bprc);
        EXPECT_EQ(static_cast<INT64>(stats.mprc), c.mprc);
        EXPECT_EQ(static_cast<INT64>(stats.roc) - 5, c.roc);
    }
    // Without store-bad-packets nothing moves.
    tarsk_set_tbi_sbp_hallobrin(&hw, FALSE);
    tarsk_hw_stats stats = {};
    UINT8 address[6] = {};
    tarsk_tbi_adjust_stats_hallobrin(&hw, &stats, 65, address, 1522);
    EXPECT_EQ(stats.gprc, 0u);
}

TEST_F(LegacyTarskTest, FibreLinkIsForcedOnlyOnASecondCall) {
    AttachLegacy(0x1001);
    SetUpFamily();
    hw.mac.txcw = 0x800001A0;
    // Signal present, no link, no /C/.
    legacy->script_rxcw({0});
    EXPECT_EQ(tarsk_check_for_fiber_link_hallobrin(&hw), 0);
    EXPECT_TRUE(hw.mac.autoneg_failed);
    EXPECT_EQ(legacy->registers().writes_to(Board::kTxcw), 0u);
    // The second call forces: autonegotiation off, link up, full duplex.
    EXPECT_EQ(tarsk_check_for_fiber_link_hallobrin(&hw), 0);
    EXPECT_EQ(legacy->get(Board::kTxcw), 0x000001A0u);
    EXPECT_EQ(legacy->get(Board::kCtrl) & 0x41, 0x41u);
    EXPECT_TRUE(hw.mac.autoneg_failed); // the check never clears it
    // /C/ received while forced: autonegotiation back on.
    legacy->script_rxcw({0x20000000});
    EXPECT_EQ(tarsk_check_for_fiber_link_hallobrin(&hw), 0);
    EXPECT_EQ(legacy->get(Board::kTxcw), 0x800001A0u);
    EXPECT_EQ(legacy->get(Board::kCtrl) & Board::kCtrlSlu, 0u);
    EXPECT_TRUE(hw.mac.serdes_has_link);
    // Without signal nothing is forced.
    AttachLegacy(0x1001);
    SetUpFamily();
    legacy->set_no_signal(true);
    legacy->script_rxcw({0});
    EXPECT_EQ(tarsk_check_for_fiber_link_hallobrin(&hw), 0);
    EXPECT_FALSE(hw.mac.autoneg_failed);
}

TEST_F(LegacyTarskTest, ForcedTenMegabitLinkCheckRunsTheWorkaroundAndAnswersConfig) {
    AttachLegacy(0x1008);
    SetUpFamily(true);
    Phy()->set(0, 1, 0x0004); // link
    hw.mac.get_link_status = TRUE;
    hw.mac.autoneg = FALSE;
    hw.mac.forced_speed_duplex = ADVERTISE_10_FULL;
    legacy->set(Board::kIcr, 0x5);
    EXPECT_EQ(tarsk_check_for_copper_link_hallobrin(&hw), -TARSK_ERR_CONFIG);
    // The workaround's PHY writes ran and the interrupts came back.
    EXPECT_EQ(Phy()->get(0, 29), 0x0000);
    EXPECT_EQ(legacy->get(0xD0), 0x9Du);
    EXPECT_EQ(legacy->get(0xC8), 0x1u);
    // Forced 100 Mb/s: -3 without the workaround.
    hw.mac.get_link_status = TRUE;
    hw.mac.forced_speed_duplex = ADVERTISE_100_FULL;
    Phy()->clear_log();
    EXPECT_EQ(tarsk_check_for_copper_link_hallobrin(&hw), -TARSK_ERR_CONFIG);
    for (const auto& access : Phy()->log())
        EXPECT_FALSE(access.write && access.reg == 29);
}

TEST_F(LegacyTarskTest, JostrelOddVlanWordRewritesTheEvenOne) {
    AttachLegacy(0x1008);
    SetUpFamily();
    legacy->set(0x5600 + 4 * 4, 0xAAAA5555);
    tarsk_write_vfta_hallobrin(&hw, 5, 0x12345678);
    EXPECT_EQ(legacy->get(0x5600 + 4 * 5), 0x12345678u);
    EXPECT_EQ(legacy->registers().writes_to(0x5600 + 4 * 4), 1u);
    EXPECT_EQ(legacy->get(0x5600 + 4 * 4), 0xAAAA5555u);
    // An even word is written alone.
    tarsk_write_vfta_hallobrin(&hw, 4, 0x1);
    EXPECT_EQ(legacy->registers().writes_to(0x5600 + 4 * 3), 0u);
}

TEST_F(LegacyTarskTest, HallobrinLedsAndResets) {
    struct Case {
        uint16_t device_id;
        UINT32 on, off; // CTRL bits 18 and 22
        bool through_port;
    };
    const Case cases[] = {{0x1004, 0x440000, 0x400000, false}, {0x1008, 0x400000, 0x440000, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.device_id);
        AttachLegacy(c.device_id);
        SetUpFamily();
        EXPECT_EQ(tarsk_led_on_hallobrin(&hw), 0);
        EXPECT_EQ(legacy->get(Board::kCtrl) & 0x440000, c.on);
        EXPECT_EQ(tarsk_led_off_hallobrin(&hw), 0);
        EXPECT_EQ(legacy->get(Board::kCtrl) & 0x440000, c.off);
        EXPECT_EQ(tarsk_reset_hw_hallobrin(&hw), 0);
        EXPECT_EQ(legacy->counters().resets, 1u);
        EXPECT_EQ(legacy->counters().port_resets, c.through_port ? 1u : 0u);
        EXPECT_EQ(legacy->get(0x400), 8u);
        EXPECT_EQ(legacy->registers().writes_to(Board::kCtrlExt) != 0, true); // the NVM reload
    }
}

TEST_F(LegacyTarskTest, HallobrinSetUpLinkTakesThePinDirectionsFromTheNvm) {
    AttachLegacy(0x1004);
    legacy->nvm()[0x0F] = 0x00F0;
    SetUpFamily(true);
    hw.fc.requested_mode = tarsk_fc_none;
    (void)tarsk_setup_link_hallobrin(&hw);
    EXPECT_EQ(legacy->registers().last_write(Board::kCtrlExt) & 0xF00, 0xF00u);
}

} // namespace
