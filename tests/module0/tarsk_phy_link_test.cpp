// Copper PHY link set-up and diagnostics against a PHY model on the board.
#include "tarsk_fixture.h"
#include "module0/chip/tarsk_mac.h"
#include "module0/chip/tarsk_phy.h"
#include "module0/chip/tarsk_yeskarn.h"

namespace {

using sim::MdioPhy;
using tarsk_test::TarskTest;

// Places one PHY model at address 1 and routes register access through the m88 accessors, so each
// test drives the link code through hw and then checks the model's registers, its access log or
// the host clock. Tests that need another kind of PHY replace the model or single hooks after
// SetUp has run.
class TarskPhyLinkTest : public TarskTest {
  protected:
    void SetUp() override {
        TarskTest::SetUp();
        AttachQuarrin();
        SetUpPavu();
        // Registers are paged through register 22. The last argument is the bound below which
        // registers are shared between pages; 0 shares none, so the tests name a page in each get
        // and set.
        phy = std::make_shared<MdioPhy>(0x01410CC0, MdioPhy::Paging::Register22, 0);
        board->add_phy(1, phy);
        // Has to match the address given to add_phy, or the accessors would address a PHY that is
        // not there.
        hw.phy.addr = 1;
        hw.phy.ops.read_reg = tarsk_read_phy_reg_m88;
        hw.phy.ops.write_reg = tarsk_write_phy_reg_m88;
        hw.phy.autoneg_mask = ADVERTISE_ALL_SPEEDS;
        hw.phy.media_type = tarsk_media_type_copper;
    }

    // Counts logged writes to one register number, whatever page was selected, and skips reads.
    // The log runs on until clear_log, so a count for one call needs a cleared log or a fresh
    // model.
    size_t WritesTo(UINT32 reg) const {
        size_t count = 0;
        for (const auto& access : phy->log())
            if (access.write && access.reg == reg)
                ++count;
        return count;
    }

    std::shared_ptr<MdioPhy> phy;
};

TEST_F(TarskPhyLinkTest, AdvertisementByMaskAndFlowControl) {
    struct Case {
        UINT16 advertised;
        tarsk_fc_mode fc;
        UINT16 reg4;
        UINT16 reg9;
    };
    // In the first row 0x01E0 holds the four 10 and 100 Mb/s abilities, 0x0C00 both pause bits and
    // 0x0200 gigabit full duplex. Receive-only pause is advertised with the same 0x0C00 as full
    // pause, while transmit-only pause uses 0x0800 alone.
    const Case cases[] = {
        {0x2F, tarsk_fc_full, 0x01E0 | 0x0C00, 0x0200},
        {0x01, tarsk_fc_none, 0x0020, 0x0000},
        {0x08, tarsk_fc_rx_pause, 0x0100 | 0x0C00, 0x0000},
        {0x20, tarsk_fc_tx_pause, 0x0800, 0x0200},
        {0x30, tarsk_fc_none, 0x0000, 0x0200}, // 1000 half is never advertised
    };
    for (const Case& c : cases) {
        phy->set(0, 4, 0x001F | 0x0400); // selector bits kept, old pause bit
        // The old gigabit half-duplex bit is preset so that the exact comparison of register 9
        // shows it being cleared, even in rows that advertise no gigabit speed.
        phy->set(0, 9, 0x0100);
        hw.phy.autoneg_advertised = c.advertised;
        hw.fc.current_mode = c.fc;
        ASSERT_EQ(tarsk_phy_setup_autoneg(&hw), 0);
        // An exact match, so the stale 0x0400 must go when the mode does not ask for it: the
        // transmit pause row ends at 0x001F | 0x0800 = 0x081F.
        EXPECT_EQ(phy->get(0, 4), 0x001F | c.reg4) << c.advertised;
        EXPECT_EQ(phy->get(0, 9), c.reg9) << c.advertised;
    }
}

TEST_F(TarskPhyLinkTest, AutonegotiationRestarts) {
    hw.phy.autoneg_advertised = ADVERTISE_1000_HALF; // masked away: the whole mask
    hw.fc.current_mode = tarsk_fc_full;
    phy->set(0, 0, 0x0140);
    ASSERT_EQ(tarsk_copper_link_autoneg(&hw), 0);
    EXPECT_EQ(hw.phy.autoneg_advertised, ADVERTISE_ALL_SPEEDS);
    EXPECT_EQ(phy->get(0, 4) & 0x01E0, 0x01E0);
    // 0x1200 is the autonegotiation enable bit plus the restart bit. The speed and duplex bits
    // that were there before, 0x0140, survive, which gives 0x1340.
    EXPECT_EQ(phy->get(0, 0), 0x0140 | 0x1200);
    EXPECT_TRUE(hw.mac.get_link_status);
    // An unknown flow-control mode fails before anything is written.
    phy->clear_log();
    hw.fc.current_mode = tarsk_fc_default;
    EXPECT_EQ(tarsk_copper_link_autoneg(&hw), -TARSK_ERR_CONFIG);
    EXPECT_EQ(WritesTo(4), 0u);
    EXPECT_EQ(WritesTo(0), 0u);
}

TEST_F(TarskPhyLinkTest, AutonegotiationWaitAnswersZeroOnTimeout) {
    hw.phy.autoneg_wait_to_complete = TRUE;
    hw.fc.current_mode = tarsk_fc_none;
    const uint64_t start = host.now_ns();
    EXPECT_EQ(tarsk_copper_link_autoneg(&hw), 0);
    // The completion bit is not set in status register 1, so the wait runs to its limit of 45
    // steps of 100 ms, or 4.5 s. Success is still returned, so a caller cannot take 0 as proof
    // that negotiation finished.
    EXPECT_GE(host.now_ns() - start, 45u * 100'000'000u);
    phy->set(0, 1, MII_SR_AUTONEG_COMPLETE);
    const uint64_t again = host.now_ns();
    EXPECT_EQ(tarsk_wait_autoneg(&hw), 0);
    // With the completion bit set, the wait ends in less than a single 100 ms step.
    EXPECT_LT(host.now_ns() - again, 100'000'000u);
}

TEST_F(TarskPhyLinkTest, LinkPoll) {
    BOOLEAN link = TRUE;
    phy->clear_log();
    // With zero iterations the PHY is not read at all, yet link is still overwritten: it goes in
    // as TRUE and comes out FALSE.
    EXPECT_EQ(tarsk_phy_has_link_generic(&hw, 0, 10, &link), 0);
    EXPECT_FALSE(link);
    EXPECT_TRUE(phy->log().empty());
    EXPECT_EQ(tarsk_phy_has_link_generic(&hw, 3, 10, &link), 0);
    EXPECT_FALSE(link);
    // Three iterations make 3 * 2 = 6 reads. The link bit of the MII status register latches low,
    // so a first read can report a loss that is already over and the second gives the present
    // state.
    EXPECT_EQ(phy->log().size(), 6u); // two reads per iteration
    phy->set(0, 1, MII_SR_LINK_STATUS);
    EXPECT_EQ(tarsk_phy_has_link_generic(&hw, 3, 10, &link), 0);
    EXPECT_TRUE(link);
    hw.phy.ops.read_reg = nullptr;
    // 5 is neither TRUE nor FALSE, so a store of either would show. Without a read hook the poll
    // reports success and leaves the caller's variable as it was, so callers have to initialise
    // it.
    link = 5;
    EXPECT_EQ(tarsk_phy_has_link_generic(&hw, 3, 10, &link), 0);
    EXPECT_EQ(link, 5);
}

TEST_F(TarskPhyLinkTest, ForcedSpeedAndDuplex) {
    // Each row lists the bits that must be set and those that must be clear, in the MAC control
    // register and in PHY register 0. Bits outside these masks are not compared.
    struct Case {
        UINT8 forced;
        UINT32 ctrl_set;
        UINT32 ctrl_clear;
        UINT16 phy_set;
        UINT16 phy_clear;
    };
    // The control bits 0x1800 are expected in each row, 0x0100 joins them for 100 Mb/s and 0x0001
    // for full duplex, so 100 full is 0x1901. In the PHY, 100 full is 0x2000 | 0x0100, with
    // autonegotiation (0x1000) and the gigabit speed bit (0x0040) off. 10 half sets nothing there
    // and clears 0x3140.
    const Case cases[] = {
        {ADVERTISE_100_FULL, 0x1901, 0x0220, 0x2100, 0x1040},
        {ADVERTISE_100_HALF, 0x1900, 0x0221, 0x2000, 0x1140},
        {ADVERTISE_10_FULL, 0x1801, 0x0320, 0x0100, 0x3040},
        {ADVERTISE_10_HALF, 0x1800, 0x0321, 0x0000, 0x3140},
    };
    hw.phy.ops.force_speed_duplex = tarsk_phy_force_speed_duplex_abrosk;
    for (const Case& c : cases) {
        // Starts with the bits of the clear masks set, as does PHY register 0 below, so a row
        // passes only if the call really clears them. Both are reloaded for each row because the
        // previous one has changed them.
        board->registers().set(TARSK_CTRL, 0x0320 | 0x1);
        phy->set(0, 0, 0x3140);
        hw.mac.forced_speed_duplex = c.forced;
        // Preset to full so that the check for none at the end of the loop shows that forcing the
        // link switches pause off.
        hw.fc.current_mode = tarsk_fc_full;
        ASSERT_EQ(tarsk_phy_force_speed_duplex_abrosk(&hw), 0);
        const UINT32 ctrl = board->registers().get(TARSK_CTRL);
        EXPECT_EQ(ctrl & c.ctrl_set, c.ctrl_set) << int(c.forced);
        EXPECT_EQ(ctrl & c.ctrl_clear, 0u) << int(c.forced);
        EXPECT_EQ(phy->get(0, 0) & c.phy_set, c.phy_set) << int(c.forced);
        EXPECT_EQ(phy->get(0, 0) & c.phy_clear, 0) << int(c.forced);
        EXPECT_EQ(hw.fc.current_mode, tarsk_fc_none);
    }
}

TEST_F(TarskPhyLinkTest, ForcingAnOldM88PhyResetsItsDspWhenTheLinkIsLate) {
    hw.phy.type = tarsk_phy_m88;
    hw.phy.id = 0x01410CC0;
    hw.phy.ops.commit = tarsk_phy_sw_reset_generic;
    // The model reports no link, so waiting for completion runs out and leads the code into the
    // DSP reset that is checked below.
    hw.phy.autoneg_wait_to_complete = TRUE;
    hw.mac.forced_speed_duplex = ADVERTISE_100_FULL;
    // 0x0060 is the automatic crossover setting, the one that mdix 0 produces in the copper set-up
    // test. Forcing the speed must drop it, so only 0x0800 is left under the mask 0x0860.
    phy->set(0, 16, 0x0060);
    ASSERT_EQ(tarsk_phy_force_speed_duplex_m88(&hw), 0);
    EXPECT_EQ(phy->get(0, 29), 0x001D);
    // Register 29 selects what register 30 reaches, and the reset is a pulse on it. The final 0
    // alone could be an untouched register, so the number of writes is checked as well.
    EXPECT_EQ(WritesTo(30), 2u); // 0x00C1 then 0
    EXPECT_EQ(phy->get(0, 30), 0);
    EXPECT_EQ(phy->get(0, 16) & 0x0860, 0x0800);
    EXPECT_EQ(phy->get(0, 20) & 0x0070, 0x0070);
}

TEST_F(TarskPhyLinkTest, M88CableLength) {
    struct Case {
        UINT16 index;
        INT32 result;
        UINT16 min;
        UINT16 max;
        UINT16 length;
    };
    // The length is the middle of the range, rounded down: index 3 gives (110 + 140) / 2 = 125 and
    // index 5 gives (140 + 255) / 2 = 197. Indexes 6 and 7 fit in the three-bit field but are
    // refused.
    const Case cases[] = {{0, 0, 0, 50, 25},
                          {3, 0, 110, 140, 125},
                          {5, 0, 140, 255, 197},
                          {6, -TARSK_ERR_PHY, 0, 0, 0},
                          {7, -TARSK_ERR_PHY, 0, 0, 0}};
    for (const Case& c : cases) {
        // Cleared for each row so that the refused indexes show that a failure stores no length,
        // rather than leaving the result of the row before.
        hw.phy.min_cable_length = hw.phy.max_cable_length = hw.phy.cable_length = 0;
        // The index sits in bits 7 to 9 of register 17, so index 3 is stored as 0x0180.
        phy->set(0, 17, static_cast<UINT16>(c.index << 7));
        EXPECT_EQ(tarsk_get_cable_length_m88(&hw), c.result) << c.index;
        EXPECT_EQ(hw.phy.min_cable_length, c.min);
        EXPECT_EQ(hw.phy.max_cable_length, c.max);
        EXPECT_EQ(hw.phy.cable_length, c.length);
    }
}

TEST_F(TarskPhyLinkTest, HestrelTwoCableLengthFromTheChannelGains) {
    auto hestrel = std::make_shared<MdioPhy>(0x02A80380, MdioPhy::Paging::Register31, 16);
    // Takes the place of the fixture's model at address 1, so from here on register values have to
    // be set on hestrel and not on phy.
    board->add_phy(1, hestrel);
    hw.phy.ops.read_reg = tarsk_read_phy_reg_hestrel;
    // Each value packs the page above bit 5 and the register in the low five bits: 0x11B1 is page
    // 141, register 17. The four channels use the same register on pages 141, 149, 165 and 197.
    const UINT32 agc[] = {0x11B1, 0x12B1, 0x14B1, 0x18B1};
    // Loads one table index per channel into bits 9 and up, so index 41 is stored as 0x5200.
    auto set_indexes = [&](std::array<UINT16, 4> indexes) {
        for (int i = 0; i < 4; ++i)
            hestrel->set(agc[i] >> 5, agc[i] & 0x1F, static_cast<UINT16>(indexes[i] << 9));
    };
    set_indexes({41, 41, 41, 41});
    ASSERT_EQ(tarsk_get_cable_length_hestrel_2(&hw), 0);
    // Index 41 stands for 41 m. The range is the average less and plus 15, so 26 to 56, and the
    // reported length is its middle, (26 + 56) / 2 = 41.
    EXPECT_EQ(hw.phy.min_cable_length, 26);
    EXPECT_EQ(hw.phy.max_cable_length, 56);
    EXPECT_EQ(hw.phy.cable_length, 41);
    // Smallest (10) and largest (124) are dropped: (22 + 61) / 2 = 41.
    set_indexes({33, 36, 47, 106});
    ASSERT_EQ(tarsk_get_cable_length_hestrel_2(&hw), 0);
    // Without dropping the extremes the average would be (10 + 22 + 61 + 124) / 4 = 54, so 41
    // proves that they are left out.
    EXPECT_EQ(hw.phy.cable_length, 41);
    // Short cables: the minimum stops at 0.
    set_indexes({8, 8, 8, 8}); // 3 m each
    ASSERT_EQ(tarsk_get_cable_length_hestrel_2(&hw), 0);
    // 3 - 15 would be negative and wrap in an unsigned field, hence the stop at 0. The length is
    // then the middle of 0 to 18, which is 9 and not the 3 m average.
    EXPECT_EQ(hw.phy.min_cable_length, 0);
    EXPECT_EQ(hw.phy.max_cable_length, 18);
    EXPECT_EQ(hw.phy.cable_length, 9);
    // Usable indexes run from 1 to 112. One channel outside that range fails the whole
    // measurement, even though the other three are good.
    for (UINT16 bad : {UINT16{0}, UINT16{113}}) {
        set_indexes({41, bad, 41, 41});
        EXPECT_EQ(tarsk_get_cable_length_hestrel_2(&hw), -TARSK_ERR_PHY);
    }
    EXPECT_EQ(tarsk_hestrel_2_cable_length_table[41], 41);
    EXPECT_EQ(tarsk_hestrel_2_cable_length_table[112], 124);
}

TEST_F(TarskPhyLinkTest, LaterM88CableLengthsRestoreThePage) {
    struct Case {
        UINT32 id;
        UINT16 page;
        UINT32 length_reg;
        UINT32 unit_reg;
        UINT16 length;
        UINT16 unit;
        UINT16 expected;
    };
    hw.phy.addr = 1;
    // The unit register tells how to read the length: with 0x0400 set, 57 is already in metres,
    // and with it clear 5700 is in centimetres and is divided by 100.
    for (const Case c : {Case{0x01410DD0, 7, 17, 21, 57, 0x0400, 57}, Case{0x01410EA0, 7, 17, 21, 5700, 0, 57}}) {
        hw.phy.id = c.id;
        // Selects a page that the measurement does not use, so the later check can tell a restored
        // page from one that was left behind.
        phy->write(22, 3);
        phy->set(c.page, c.length_reg, c.length);
        phy->set(c.page, c.unit_reg, c.unit);
        ASSERT_EQ(tarsk_get_cable_length_m88_gen2(&hw), 0);
        EXPECT_EQ(hw.phy.cable_length, c.expected);
        EXPECT_EQ(hw.phy.min_cable_length, c.expected);
        EXPECT_EQ(phy->page(), 3u);
    }
    // This identifier reads page 5, register 26 instead, with a three-bit index at bit 7 as on the
    // older m88 PHYs. Index 2 gives 95, the same length as in the PHY information test.
    hw.phy.id = 0x01410C90;
    phy->set(5, 26, 2 << 7);
    ASSERT_EQ(tarsk_get_cable_length_m88_gen2(&hw), 0);
    EXPECT_EQ(hw.phy.cable_length, 95);
    EXPECT_EQ(phy->page(), 3u);
    phy->set(5, 26, 6 << 7);
    EXPECT_EQ(tarsk_get_cable_length_m88_gen2(&hw), -TARSK_ERR_PHY);
    EXPECT_EQ(phy->page(), 5u); // left on the cable page
    // The identifier handled by tarsk_get_cable_length_m88 is not accepted by this later variant.
    hw.phy.id = 0x01410CC0;
    EXPECT_EQ(tarsk_get_cable_length_m88_gen2(&hw), -TARSK_ERR_PHY);
}

TEST_F(TarskPhyLinkTest, AbroskCableLength) {
    // The length takes eight bits from bit 2 of register 31, and a field of all ones is treated as
    // no measurement and refused.
    phy->set(0, 31, 0xFF << 2);
    EXPECT_EQ(tarsk_get_cable_length_abrosk(&hw), -TARSK_ERR_PHY);
    // The two low bits are set to show that they are shifted out: 0x97 >> 2 is 37.
    phy->set(0, 31, 37 << 2 | 0x3);
    ASSERT_EQ(tarsk_get_cable_length_abrosk(&hw), 0);
    EXPECT_EQ(hw.phy.cable_length, 37);
}

TEST_F(TarskPhyLinkTest, M88CopperSetupCrossoverAndPolarity) {
    struct Case {
        UINT8 mdix;
        BOOLEAN disable_polarity;
        UINT16 expected;
    };
    hw.phy.type = tarsk_phy_m88;
    hw.phy.id = 0x01410CC0;
    hw.phy.revision = 5;
    hw.phy.ops.commit = tarsk_phy_sw_reset_generic;
    // The crossover field is 0x0060: mdix 1 gives 0, 2 gives 0x0020, 3 gives 0x0040 and 0 gives
    // 0x0060, each with 0x0800 added. Disabling polarity correction adds 0x0002, so the third row
    // is 0x0842.
    for (const Case c :
         {Case{1, FALSE, 0x0800}, Case{2, FALSE, 0x0820}, Case{3, TRUE, 0x0842}, Case{0, FALSE, 0x0860}}) {
        // Starts with both crossover bits and the polarity bit set, so the exact comparison shows
        // that old settings are cleared before new ones go in.
        phy->set(0, 16, 0x0062);
        hw.phy.mdix = c.mdix;
        hw.phy.disable_polarity_correction = c.disable_polarity;
        ASSERT_EQ(tarsk_copper_link_setup_m88(&hw), 0);
        EXPECT_EQ(phy->get(0, 16), c.expected) << int(c.mdix);
    }
    // With resets disabled nothing is written.
    hw.phy.reset_disable = TRUE;
    phy->clear_log();
    ASSERT_EQ(tarsk_copper_link_setup_m88(&hw), 0);
    EXPECT_TRUE(phy->log().empty());
}

TEST_F(TarskPhyLinkTest, MasterSlave) {
    struct Case {
        UINT16 before;
        tarsk_ms_type wanted;
        tarsk_ms_type original;
        UINT16 after;
    };
    // Bit 0x1000 turns manual selection on and 0x0800 then chooses master. Going to auto clears
    // only 0x1000, so 0x1800 becomes 0x0800, and the last row shows that a lone 0x0800 counts as
    // auto. The hardware default leaves the register alone, but the original setting is still
    // recorded.
    for (const Case c : {Case{0x1800, tarsk_ms_auto, tarsk_ms_force_master, 0x0800},
                         Case{0x1000, tarsk_ms_force_master, tarsk_ms_force_slave, 0x1800},
                         Case{0x0000, tarsk_ms_force_slave, tarsk_ms_auto, 0x1000},
                         Case{0x0A00, tarsk_ms_hw_default, tarsk_ms_auto, 0x0A00}}) {
        phy->set(0, 9, c.before);
        hw.phy.ms_type = c.wanted;
        ASSERT_EQ(tarsk_set_master_slave_mode(&hw), 0);
        EXPECT_EQ(hw.phy.original_ms_type, c.original);
        EXPECT_EQ(phy->get(0, 9), c.after);
    }
}

TEST_F(TarskPhyLinkTest, PhyInformationNeedsLink) {
    hw.phy.ops.get_cable_length = tarsk_get_cable_length_m88;
    EXPECT_EQ(tarsk_get_phy_info_m88(&hw), -TARSK_ERR_CONFIG);
    phy->set(0, 1, MII_SR_LINK_STATUS);
    // 0x8000 reports gigabit, 0x0040 and 0x0002 between them give crossover and reversed polarity,
    // and 2 << 7 is cable index 2, which gives 95.
    phy->set(0, 17, 0x8000 | 0x0040 | 0x0002 | 2 << 7);
    // Bit 0x2000 of the gigabit status register is the local receiver. The remote one, 0x1000,
    // stays clear, so the two results have to differ.
    phy->set(0, 10, 0x2000);
    ASSERT_EQ(tarsk_get_phy_info_m88(&hw), 0);
    EXPECT_EQ(hw.phy.cable_polarity, tarsk_rev_polarity_reversed);
    EXPECT_TRUE(hw.phy.is_mdix);
    EXPECT_EQ(hw.phy.cable_length, 95);
    EXPECT_EQ(hw.phy.local_rx, tarsk_1000t_rx_status_ok);
    EXPECT_EQ(hw.phy.remote_rx, tarsk_1000t_rx_status_not_ok);
    // Below gigabit, cable length and receiver state are not taken from the PHY. The length
    // becomes 255 for undefined, so the 95 of the previous call does not linger.
    phy->set(0, 17, 0x4000); // 100 Mb/s
    ASSERT_EQ(tarsk_get_phy_info_m88(&hw), 0);
    EXPECT_EQ(hw.phy.cable_length, 255);
    EXPECT_EQ(hw.phy.local_rx, tarsk_1000t_rx_status_undefined);
    // The link bit is still set, so it is the media type alone that makes this call fail.
    hw.phy.media_type = tarsk_media_type_fiber;
    EXPECT_EQ(tarsk_get_phy_info_m88(&hw), -TARSK_ERR_CONFIG);
}

TEST_F(TarskPhyLinkTest, DownshiftByKind) {
    // Both status bits stay set for each row, so the answers differ through the PHY kind alone.
    phy->set(0, 17, 0x0020);
    phy->set(0, 19, 0x8000);
    struct Case {
        tarsk_phy_type type;
        bool downgraded;
    };
    for (const Case c : {Case{tarsk_phy_m88, true}, Case{tarsk_phy_bentrovy, true}, Case{tarsk_phy_hestrel_3, true},
                         Case{tarsk_phy_abrosk, false}, Case{tarsk_phy_dravenic, false}}) {
        hw.phy.type = c.type;
        // Preset to the opposite of the expected answer, so kinds that report no downshift must
        // also store FALSE instead of leaving the field alone.
        hw.phy.speed_downgraded = !c.downgraded;
        EXPECT_EQ(tarsk_check_downshift_generic(&hw), 0);
        EXPECT_EQ(hw.phy.speed_downgraded != 0, c.downgraded) << c.type;
    }
}

TEST_F(TarskPhyLinkTest, D3LowPowerLinkUp) {
    phy->set(0, 25, 0x0000);
    phy->set(0, 16, 0x0080);
    // With only gigabit advertised there is no low speed to fall back to, so the request succeeds
    // without writing register 25.
    hw.phy.autoneg_advertised = ADVERTISE_1000_FULL;
    phy->clear_log();
    ASSERT_EQ(tarsk_set_d3_lplu_state_generic(&hw, TRUE), 0);
    EXPECT_EQ(WritesTo(25), 0u);
    hw.phy.autoneg_advertised = 0x0F;
    ASSERT_EQ(tarsk_set_d3_lplu_state_generic(&hw, TRUE), 0);
    // Low-power link-up is bit 0x0004 of register 25. Turning it on also clears the smart speed
    // bit 0x0080 of register 16, and turning it off puts that bit back when smart_speed is on.
    EXPECT_EQ(phy->get(0, 25), 0x0004);
    EXPECT_EQ(phy->get(0, 16), 0x0000);
    hw.phy.smart_speed = tarsk_smart_speed_on;
    ASSERT_EQ(tarsk_set_d3_lplu_state_generic(&hw, FALSE), 0);
    EXPECT_EQ(phy->get(0, 25), 0x0000);
    EXPECT_EQ(phy->get(0, 16), 0x0080);
}

TEST_F(TarskPhyLinkTest, HardwareResetThroughTheMac) {
    hw.phy.ops.check_reset_block = tarsk_check_reset_block_generic;
    hw.phy.ops.get_cfg_done = tarsk_get_cfg_done_generic;
    hw.phy.reset_delay_us = 100;
    const uint64_t ctrl_writes = board->registers().writes_to(TARSK_CTRL);
    board->registers().set(TARSK_MANC, TARSK_MANC_BLK_PHY_RST_ON_IDE);
    EXPECT_EQ(tarsk_check_reset_block_generic(&hw), TARSK_BLK_PHY_RESET);
    // A blocked reset answers 0 like a completed one, so the return value does not tell whether
    // the PHY was reset. The count of control register writes does.
    EXPECT_EQ(tarsk_phy_hw_reset_generic(&hw), 0);
    EXPECT_EQ(board->registers().writes_to(TARSK_CTRL), ctrl_writes); // blocked: nothing done
    board->registers().set(TARSK_MANC, 0);
    hw.mac.is_fpga = TRUE;
    hw.phy.id = 0x01410CD0;
    ASSERT_EQ(tarsk_phy_hw_reset_generic(&hw), 0);
    // A reset takes two writes of the control register, one to assert it and one to release it.
    // The blocked attempt before added none.
    EXPECT_EQ(board->registers().writes_to(TARSK_CTRL), ctrl_writes + 2);
    EXPECT_EQ(phy->get(0, 24), 0x4104);
}

TEST_F(TarskPhyLinkTest, CopperLinkSetupResolvesFlowControlOnLink) {
    hw.mac.autoneg = TRUE;
    hw.fc.current_mode = tarsk_fc_full;
    hw.fc.requested_mode = tarsk_fc_full;
    phy->set(0, 1, MII_SR_LINK_STATUS | MII_SR_AUTONEG_COMPLETE);
    // The partner offers both pause bits and full pause is requested locally, so the pause
    // resolution enables both directions, seen as RFCE and TFCE in the control register.
    phy->set(0, 5, NWAY_LPAR_PAUSE | NWAY_LPAR_ASM_DIR);
    board->control().set_status_bits(TARSK_STATUS_FD | TARSK_STATUS_SPEED_1000 | TARSK_STATUS_LU);
    ASSERT_EQ(tarsk_setup_copper_link_generic(&hw), 0);
    EXPECT_EQ(hw.fc.current_mode, tarsk_fc_full);
    EXPECT_EQ(board->registers().get(TARSK_CTRL) & (TARSK_CTRL_RFCE | TARSK_CTRL_TFCE),
              TARSK_CTRL_RFCE | TARSK_CTRL_TFCE);
    // Half duplex turns pause off.
    board->control().set_status_bits(TARSK_STATUS_LU);
    ASSERT_EQ(tarsk_setup_copper_link_generic(&hw), 0);
    EXPECT_EQ(hw.fc.current_mode, tarsk_fc_none);
    // No link: success, nothing resolved.
    phy->set(0, 1, 0);
    hw.fc.current_mode = tarsk_fc_rx_pause;
    ASSERT_EQ(tarsk_setup_copper_link_generic(&hw), 0);
}

TEST_F(TarskPhyLinkTest, HestrelThreeScript) {
    phy->clear_log();
    auto hestrel = std::make_shared<MdioPhy>(0x02A80390, MdioPhy::Paging::Register31, 16);
    board->add_phy(1, hestrel);
    hw.phy.ops.write_reg = tarsk_write_phy_reg_hestrel;
    ASSERT_EQ(tarsk_phy_init_script_hestrel3(&hw), 0);
    // The script uses the packed form of page and register: 0x2F5B is page 378, register 27.
    EXPECT_EQ(hestrel->get(0x2F5B >> 5, 0x2F5B & 0x1F), 0x9018);
    EXPECT_EQ(hestrel->get(0, 0x1B), 0x2080);
    EXPECT_EQ(hestrel->get(0, 0), 0x1340);
    size_t data_writes = 0;
    // Writes to register 31 only select pages, so they are left out and the count covers the
    // script's own values.
    for (const auto& access : hestrel->log())
        if (access.write && access.reg != 31)
            ++data_writes;
    EXPECT_EQ(data_writes, 32u);
}

TEST_F(TarskPhyLinkTest, LinkStallWorkaroundOnlyAtGigabitLink) {
    hw.phy.type = tarsk_phy_bentrovy;
    hw.phy.ops.write_reg = tarsk_write_phy_reg_hestrel;
    phy->set(0, 17, 0x8C00);
    const uint64_t start = host.now_ns();
    ASSERT_EQ(tarsk_link_stall_workaround_skallen(&hw), 0);
    // Register 17 reports a gigabit link, and in that state the workaround waits at least 200 ms
    // before it returns.
    EXPECT_GE(host.now_ns() - start, 200'000'000u);
    // Register 17 still reports gigabit, so it is loopback that stops the work here, after a
    // single PHY access. For another PHY kind, checked below, not even that access is made.
    phy->set(0, 0, MII_CR_LOOPBACK);
    phy->clear_log();
    ASSERT_EQ(tarsk_link_stall_workaround_skallen(&hw), 0);
    EXPECT_EQ(phy->log().size(), 1u);
    hw.phy.type = tarsk_phy_m88;
    phy->clear_log();
    EXPECT_EQ(tarsk_link_stall_workaround_skallen(&hw), 0);
    EXPECT_TRUE(phy->log().empty());
}

} // namespace
