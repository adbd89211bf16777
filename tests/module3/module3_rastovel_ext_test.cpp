// The fourth generation's outside devices and internal PHY: the retimer
// checked at opening (through module 3) and its reset, the fiber link set-up
// with its retimer and IXFI values, the copper PHY's alarms, low-power
// link-up and LEDs, the Marvell PHY's reset, and the internal PHY's other
// set-ups and flow control.
#include <vector>

#include "generation_fixture.h"
#include "generation_machine.h"
#include "module3/chip/quorin_phy.h"
#include "module3/chip/quorin_rastovel.h"
#include "module3/chip/quorin_regs.h"

namespace module3_test {
namespace {

class Module3RetimerTest : public GenerationMachineTest {};

// The board outlives the adapter handle, so the scratch word 0x0002 survives the release and
// decides what the second opening does: 0x5AA5 there means no further reset.
TEST_F(Module3RetimerTest, OpeningChecksTheRetimerOnce) {
    PlaceDevice(0x15AC);
    HUX_ADAPTER_HANDLE handle = StartAndOpen();
    ASSERT_NE(handle, nullptr);
    sim::I2cRetimer& retimer = *board->generation_state().retimer.get();
    // Never reset before: this port resets it and marks the scratch word.
    EXPECT_EQ(retimer.resets(), 1u);
    // The order matters: 0x1357 claims the reset before it starts, and 0x5AA5 replaces it only
    // once the reset has ended well. Another port that finds 0x1357 has to wait.
    EXPECT_EQ(retimer.writes_to(0x0002), (std::vector<uint16_t>{0x1357, 0x5AA5}));
    EXPECT_EQ(retimer.get(0x0002), 0x5AA5);
    EXPECT_EQ(retimer.bad_checks(), 0u);
    // The reset line: an output, released high again.
    EXPECT_EQ(board->generation_state().expander.get()->regs[3] & 0x2, 0);
    // Bit 1 of the expander is the reset line. Register 3 holds the direction, where a clear bit
    // is an output, and register 1 the level driven.
    EXPECT_EQ(board->generation_state().expander.get()->regs[1] & 0x2, 0x2);
    EXPECT_EQ(board->registers().get(sim::TengigBoard::kSwFwSync), 0u);

    // Opened again: the scratch word says done, nothing is reset.
    ASSERT_EQ(HuxReleaseAdapter(handle), 0u);
    ASSERT_EQ(Open(kBoard, &handle), 0u);
    EXPECT_EQ(retimer.resets(), 1u);
    // The log is not cleared between the openings, so a total of two still means that the second
    // one wrote nothing.
    EXPECT_EQ(retimer.writes_to(0x0002).size(), 2u);
}

TEST_F(Module3RetimerTest, AResetThatNeverEndsIsTakenOverAfterFifteenTries) {
    PlaceDevice(0x15AC);
    // Set before the adapter opens, this looks like a reset begun by another port and never
    // finished.
    board->generation_state().retimer.get()->set(0x0002, 0x1357);
    const UINT64 before = NowMs();
    HUX_ADAPTER_HANDLE handle = StartAndOpen();
    ASSERT_NE(handle, nullptr);
    // The lower bound is 15 x 30 + 450 = 900 ms: fifteen waits of 30 ms for the other port, then
    // 450 ms more. Only a minimum is checked, so a slow run still passes.
    EXPECT_GE(NowMs() - before, 15u * 30 + 450);
    EXPECT_EQ(board->generation_state().retimer.get()->resets(), 1u);
    EXPECT_EQ(board->generation_state().retimer.get()->get(0x0002), 0x5AA5);
}

} // namespace
} // namespace module3_test

namespace quorin_test {
namespace {

using sim::TengigModule;

// Shared access to the board behind the chip layer's hw. The tests seed registers with known bits,
// run one chip-layer call and compare what was written, so logs left by the opening have to be
// cleared first wherever exact sequences are compared.
class QuorinOutsideDevicesTest : public QuorinGenerationTest {
  protected:
    // The pointer is dereferenced unchecked, so this is only for boards that have a PHY at the
    // given address.
    sim::MdioPhy& Phy(unsigned address = 1) { return *board->mdio().phy(address); }
    // Returns the values written to one register of sideband target 0, oldest first. Callers that
    // take element [0] need at least one write since the log was last cleared. Target 2, used by
    // the KX4 set-up, is not covered.
    std::vector<UINT32> SidebandWrites(UINT32 address) {
        return board->generation_state().sideband.writes_to(0, address);
    }
    // Swaps the module in the cage by replacing the device at I2C address 0xA0. The driver does
    // not notice by itself: identify_sfp has to run before a link set-up for the new type to
    // count.
    void Module(TengigModule kind) {
        board->i2c().remove_device(0xA0);
        board->i2c().add_device(0xA0, sim::TengigModuleEeprom(kind));
    }
};

TEST_F(QuorinOutsideDevicesTest, RetimerResetFaults) {
    ASSERT_EQ(OpenGeneration(0x15AC), QUORIN_SUCCESS);
    sim::I2cRetimer& retimer = *board->generation_state().retimer.get();
    WatchMessages();
    retimer.never_out_of_reset = true;
    // The opening left the word at 0x5AA5, with which the check would return without a reset.
    retimer.set(0x0002, 0);
    quorin_check_cs4227(&hw);
    // One reset from the opening and one from this check; an attempt counts even when it does not
    // complete.
    EXPECT_EQ(retimer.resets(), 2u);
    EXPECT_TRUE(Printed("quorin_reset_cs4227: CS4227 reset did not complete."));
    EXPECT_TRUE(Printed("quorin_check_cs4227: CS4227 reset failed: -3"));
    // A failed reset must not be marked as done. That also lets the next check below reset again
    // without the word being cleared by hand.
    EXPECT_NE(retimer.get(0x0002), 0x5AA5);
    retimer.never_out_of_reset = false;
    retimer.eeprom_not_loaded = true;
    quorin_check_cs4227(&hw);
    EXPECT_TRUE(Printed("quorin_reset_cs4227: CS4227 EEPROM did not load successfully."));
    // Both failure paths have to give the semaphore back.
    EXPECT_EQ(board->registers().get(sim::TengigBoard::kSwFwSync), 0u);
}

TEST_F(QuorinOutsideDevicesTest, FiberSetUpWritesTheRetimerAndIxfi) {
    ASSERT_EQ(OpenGeneration(0x15AC), QUORIN_SUCCESS);
    ASSERT_EQ(hw.phy.sfp_type, quorin_sfp_type_srlr_core0);
    sim::I2cRetimer& retimer = *board->generation_state().retimer.get();
    // The opening writes to the retimer too; without this the exact list below would not match.
    retimer.clear_log();
    // The seed has bit 29 and the whole speed field 0x700 set, so the writes show what is cleared
    // as well as what is set.
    board->generation_state().sideband.set(0, 0x420C, 0x20000700);
    board->generation_state().sideband.set(0, 0x4634, 0xFFFFFFFF);
    board->generation_state().sideband.set(0, 0x4638, 0xFFFFFFFF);
    ASSERT_EQ(quorin_setup_mac_link(&hw, QUORIN_LINK_SPEED_10GB_FULL, FALSE), QUORIN_SUCCESS);
    // Registers and values are gathered in one list because the order across registers counts,
    // which writes_to() for a single register cannot show. The retimer's two sides lie 0x800
    // apart: 0x12AD and 0x1AAD, 0x12B0 and 0x1AB0.
    std::vector<std::pair<UINT16, UINT16>> writes;
    for (const auto& access : retimer.log())
        if (access.write)
            writes.push_back({access.reg, access.value});
    // A module that is not linear: 9 on both sides.
    EXPECT_EQ(writes, (std::vector<std::pair<UINT16, UINT16>>{{0x12AD, 0}, {0x12B0, 9}, {0x1AAD, 0}, {0x1AB0, 9}}));
    // From 0x20000700 the first write drops bit 29 and puts 4, for 10 Gb/s, in the speed field,
    // giving 0x400. The second adds bit 31 to restart the link: 0x80000400.
    EXPECT_EQ(SidebandWrites(0x420C), (std::vector<UINT32>{0x00000400, 0x80000400}));
    EXPECT_EQ(SidebandWrites(0x4B00), std::vector<UINT32>{0x10});
    // Seeded with all ones, the register loses bits 16, 15 and 6 (0x00018040) and keeps the rest.
    EXPECT_EQ(SidebandWrites(0x4634), std::vector<UINT32>{0xFFFE7FBF});
    EXPECT_EQ(SidebandWrites(0x4638), std::vector<UINT32>{0xFFFE7FBF});
    EXPECT_EQ(SidebandWrites(0x5520), std::vector<UINT32>{0x8000000E});
    EXPECT_EQ(board->registers().get(sim::TengigBoard::kSwFwSync), 0u);

    // 1 Gb/s; a direct-attach module is linear: 5.
    Module(TengigModule::DirectAttach);
    // Records the new module type in hw.phy, from which the set-up below picks the retimer value.
    ASSERT_EQ(hw.phy.ops.identify_sfp(&hw), QUORIN_SUCCESS);
    EXPECT_EQ(hw.phy.sfp_type, quorin_sfp_type_da_cu_core0);
    retimer.clear_log();
    board->generation_state().sideband.clear_log();
    ASSERT_EQ(quorin_setup_mac_link(&hw, QUORIN_LINK_SPEED_1GB_FULL, FALSE), QUORIN_SUCCESS);
    EXPECT_EQ(retimer.writes_to(0x1AAD), std::vector<uint16_t>{0x8000});
    EXPECT_EQ(retimer.writes_to(0x1AB0), std::vector<uint16_t>{0x5});
    // The 1 Gb/s code is 2 in the same field that held 4 for 10 Gb/s.
    EXPECT_EQ(SidebandWrites(0x420C)[0] & 0x700u, 0x200u);
    // No forced speed but 1 or 10 Gb/s.
    EXPECT_EQ(quorin_setup_ixfi_rastovelem(&hw, QUORIN_LINK_SPEED_10GB_FULL | QUORIN_LINK_SPEED_1GB_FULL),
              QUORIN_ERR_LINK_SETUP);

    // ER and 1000BASE-T modules are refused; an empty cage sets up nothing.
    for (TengigModule kind : {TengigModule::Er, TengigModule::BaseT}) {
        Module(kind);
        EXPECT_EQ(hw.phy.ops.identify_sfp(&hw), QUORIN_ERR_MODULE_NOT_SUPPORTED);
        EXPECT_EQ(quorin_setup_mac_link(&hw, QUORIN_LINK_SPEED_10GB_FULL, FALSE), QUORIN_ERR_MODULE_NOT_SUPPORTED);
    }
    board->i2c().remove_device(0xA0);
    EXPECT_EQ(hw.phy.ops.identify_sfp(&hw), QUORIN_ERR_MODULE_NOT_PRESENT);
    retimer.clear_log();
    // An empty cage is not an error for the set-up: it returns success, and only the empty log
    // tells that nothing was done.
    ASSERT_EQ(quorin_setup_mac_link(&hw, QUORIN_LINK_SPEED_10GB_FULL, FALSE), QUORIN_SUCCESS);
    EXPECT_TRUE(retimer.log().empty());

    // KR mode: the KR speeds and one retimer write.
    ASSERT_EQ(OpenGeneration(0x15AC, [](sim::TengigBoardConfig& c) { c.variant.nw_mng_if_sel = 0x01000000; }),
              QUORIN_SUCCESS);
    // The retimer is reached through the board again, because the reference above was taken before
    // this second OpenGeneration.
    board->generation_state().retimer.get()->clear_log();
    ASSERT_EQ(quorin_setup_mac_link(&hw, QUORIN_LINK_SPEED_10GB_FULL, FALSE), QUORIN_SUCCESS);
    EXPECT_EQ(board->generation_state().retimer.get()->log().size(), 1u);
    EXPECT_EQ(board->generation_state().retimer.get()->writes_to(0x12B0), std::vector<uint16_t>{9});
    // Bit 29, which the forced set-up cleared, is now set and the speed field 0x700 is empty: the
    // speed is negotiated.
    EXPECT_EQ(SidebandWrites(0x420C)[0], 0x20040000u);
    EXPECT_EQ(SidebandWrites(0x5054), std::vector<UINT32>{0x48000000});
}

TEST_F(QuorinOutsideDevicesTest, SecondVariantFiberAndInternalPhySetUps) {
    ASSERT_EQ(OpenGeneration(0x15C4), QUORIN_SUCCESS);
    // Traced from 0x7E300000: bit 21 is cleared and bit 20 stays (0x7E100000); then the speed
    // field in bits 28 to 30 goes from 7 to 3 and bits 25 to 27 are cleared (0x30100000); last,
    // bit 31 restarts (0xB0100000).
    board->generation_state().sideband.set(0, 0x5054, 0x7E300000);
    ASSERT_EQ(quorin_setup_mac_link(&hw, QUORIN_LINK_SPEED_10GB_FULL, FALSE), QUORIN_SUCCESS);
    // Not linear: bit 20; then the SFI speed field 3 and the restarts.
    EXPECT_EQ(SidebandWrites(0x5054), (std::vector<UINT32>{0x7E100000, 0x30100000, 0xB0100000}));
    EXPECT_EQ(SidebandWrites(0x420C), std::vector<UINT32>{0x80000000});
    EXPECT_EQ(quorin_setup_sfi_rastovela(&hw, QUORIN_LINK_SPEED_100_FULL), QUORIN_ERR_LINK_SETUP);
    // KR on this variant does nothing.
    const size_t accesses = board->generation_state().sideband.log().size();
    EXPECT_EQ(quorin_setup_kr_rastovelem(&hw), QUORIN_SUCCESS);
    EXPECT_EQ(board->generation_state().sideband.log().size(), accesses);

    // SGMII (0x15C6): clause 37, SGMII, forced 1 Gb/s.
    ASSERT_EQ(OpenGeneration(0x15C6), QUORIN_SUCCESS);
    EXPECT_EQ(quorin_setup_link(&hw, QUORIN_LINK_SPEED_1GB_FULL, FALSE), QUORIN_SUCCESS);
    // 0x3200 is the 1 Gb/s code 0x200 plus bits 12 and 13 for the two modes.
    EXPECT_EQ(SidebandWrites(0x420C)[0], 0x3200u);
    EXPECT_EQ(SidebandWrites(0x42A0), std::vector<UINT32>{0x81000});
    // The speed field in bits 28 to 30 holds 2 here, where the 10 Gb/s SFI set-up put 3.
    EXPECT_EQ(SidebandWrites(0x5054)[0], 0x26000000u);
    quorin_link_speed speed = 0;
    BOOLEAN autoneg = FALSE;
    ASSERT_EQ(quorin_get_link_capabilities(&hw, &speed, &autoneg), QUORIN_SUCCESS);
    EXPECT_EQ(speed, QUORIN_LINK_SPEED_1GB_FULL);
    EXPECT_TRUE(autoneg);

    // KX4 with 2.5 Gb/s alone is forced, not negotiated.
    ASSERT_EQ(OpenGeneration(0x15AA), QUORIN_SUCCESS);
    hw.phy.autoneg_advertised = QUORIN_LINK_SPEED_2_5GB_FULL;
    board->generation_state().sideband.set(2, 0x4C, 0x20030000);
    ASSERT_EQ(quorin_setup_phy_link(&hw), QUORIN_SUCCESS);
    // From 0x20030000, bit 29 for negotiation is cleared and bit 30 for the forced speed set; bits
    // 16 and 17 stay.
    EXPECT_EQ(board->generation_state().sideband.get(2, 0x4C), 0x40030700u);
    hw.phy.autoneg_advertised = QUORIN_LINK_SPEED_10GB_FULL;
    ASSERT_EQ(quorin_setup_phy_link(&hw), QUORIN_SUCCESS);
    // This set-up starts from the value the forced one left, 0x40030700: bit 30 goes, bits 29 and
    // 31 come, and bit 16 is dropped.
    EXPECT_EQ(board->generation_state().sideband.get(2, 0x4C), 0xA0020700u);
    EXPECT_EQ(quorin_get_supported_physical_layer(&hw), 0x280u);

    // The internal loopback.
    board->generation_state().sideband.set(0, 0x420C, 0x20000000);
    ASSERT_EQ(quorin_setup_phy_loopback_rastovelem(&hw), QUORIN_SUCCESS);
    // Bit 29 of the seed is gone and the speed field holds 4: the loopback forces 10 Gb/s instead
    // of negotiating.
    EXPECT_EQ(board->generation_state().sideband.get(0, 0x420C), 0x400u);
    EXPECT_EQ(board->generation_state().sideband.get(0, 0x4010), 0xA00u);
    EXPECT_EQ(board->generation_state().sideband.get(0, 0x4E00), 0x30000u);
    EXPECT_EQ(board->generation_state().sideband.get(0, 0x4B00), 0x4u);
}

TEST_F(QuorinOutsideDevicesTest, FlowControlOfTheEmbeddedVariants) {
    ASSERT_EQ(OpenGeneration(0x15AB), QUORIN_SUCCESS);
    hw.fc.requested_mode = quorin_fc_rx_pause;
    // The same mode is refused only under this flag, so the flag has to be cleared before the next
    // set-ups.
    hw.fc.strict_ieee = TRUE;
    WatchMessages();
    EXPECT_EQ(quorin_setup_fc(&hw), QUORIN_ERR_INVALID_LINK_SETTINGS);
    EXPECT_TRUE(Printed("quorin_setup_fc_Rastovelem: quorin_fc_rx_pause not valid in strict IEEE mode"));
    hw.fc.strict_ieee = FALSE;
    hw.fc.requested_mode = quorin_fc_default;
    ASSERT_EQ(quorin_setup_fc(&hw), QUORIN_SUCCESS);
    // The default is resolved by the set-up and written back into the request.
    EXPECT_EQ(hw.fc.requested_mode, quorin_fc_full);
    EXPECT_EQ(board->generation_state().sideband.get(0, 0x422C), 0x30000000u);
    EXPECT_TRUE(hw.fc.disable_fc_autoneg);
    hw.fc.requested_mode = quorin_fc_tx_pause;
    ASSERT_EQ(quorin_setup_fc(&hw), QUORIN_SUCCESS);
    // Full sets bits 28 and 29, transmit pause bit 29 alone. Bit 28 was left set by the previous
    // call, so this also shows that old pause bits are cleared and not merely added to.
    EXPECT_EQ(board->generation_state().sideband.get(0, 0x422C), 0x20000000u);

    // The backplane resolution of the second variant: its words, its masks.
    ASSERT_EQ(OpenGeneration(0x15C6), QUORIN_SUCCESS);
    hw.fc.requested_mode = quorin_fc_full;
    ASSERT_EQ(quorin_setup_fc(&hw), QUORIN_SUCCESS);
    EXPECT_EQ(board->generation_state().sideband.get(0, 0x422C), 0x30000000u);
    // A set-up can leave this flag set, as the first variant's did above; the resolution is to run
    // with it clear.
    hw.fc.disable_fc_autoneg = FALSE;
    board->registers().set(QUORIN_LINKS, 0x40000000);
    // The resolution needs three things: the link up (bit 30 of the link register), negotiation
    // complete (bit 28 here) and the partner's pause offer (0x400 in 0x436C). Clearing only this
    // one below makes it fail.
    board->generation_state().sideband.set(0, 0x4200, 0x10000000);
    board->generation_state().sideband.set(0, 0x436C, 0x400);
    hw.mac.ops.fc_autoneg(&hw);
    EXPECT_TRUE(hw.fc.fc_was_autonegged);
    EXPECT_EQ(hw.fc.current_mode, quorin_fc_full);
    board->generation_state().sideband.set(0, 0x4200, 0);
    hw.mac.ops.fc_autoneg(&hw);
    EXPECT_FALSE(hw.fc.fc_was_autonegged);
    EXPECT_TRUE(Printed("quorin_fc_autoneg_backplane_rastovelem_a: Auto-Negotiation did not complete"));
}

TEST_F(QuorinOutsideDevicesTest, CopperAlarms) {
    ASSERT_EQ(OpenGeneration(0x15AD), QUORIN_SUCCESS);
    sim::MdioPhy& phy = Phy();
    // A fault with the high-temperature code: powered down, -26, even with
    // the temperature bit clear.
    phy.set_mmd(30, 0xFC00, 0x1);
    // The alarms are nested: bit 0 of 0xFC00 points to 0xFC01, whose 0x4 points to the fault bit
    // 0x10 in 0xCC00, and 0xC850 holds the fault code. Each case seeds the whole path, because
    // reading clears the alarms.
    phy.set_mmd(30, 0xFC01, 0x4);
    phy.set_mmd(30, 0xCC00, 0x10);
    phy.set_mmd(30, 0xC850, 0x8007);
    // Starts as TRUE so that the FALSE below must come from the call.
    BOOLEAN lsc = TRUE;
    EXPECT_EQ(quorin_get_lasi_ext_t_rastovelem(&hw, &lsc), QUORIN_ERR_OVERTEMP);
    EXPECT_FALSE(lsc);
    // Bit 11 of register 0 in device 30 powers the PHY down.
    EXPECT_EQ(phy.get_mmd(30, 0) & 0x0800, 0x0800);
    // The alarms were cleared by reading them.
    EXPECT_EQ(phy.get_mmd(30, 0xFC00), 0);
    EXPECT_EQ(phy.get_mmd(30, 0xCC00), 0);
    // Another fault code is no over-temperature; the temperature bit is.
    phy.set_mmd(30, 0, 0);
    // Register 0 was cleared just above so that a power-down left from the previous case cannot be
    // taken for a new one.
    phy.set_mmd(30, 0xFC00, 0x1);
    phy.set_mmd(30, 0xFC01, 0x4);
    phy.set_mmd(30, 0xCC00, 0x10);
    phy.set_mmd(30, 0xC850, 0x8001);
    EXPECT_EQ(quorin_get_lasi_ext_t_rastovelem(&hw, &lsc), QUORIN_SUCCESS);
    EXPECT_EQ(phy.get_mmd(30, 0) & 0x0800, 0);
    phy.set_mmd(30, 0xFC00, 0x1);
    phy.set_mmd(30, 0xFC01, 0x1000);
    // The temperature bit 0x4000 is enough by itself; the fault code left in 0xC850 plays no part.
    phy.set_mmd(30, 0xCC00, 0x4000);
    EXPECT_EQ(quorin_get_lasi_ext_t_rastovelem(&hw, &lsc), QUORIN_ERR_OVERTEMP);

    // A link change: the internal side set up at the PHY's speed.
    phy.set_mmd(30, 0, 0);
    phy.set_mmd(30, 0xFC00, 0x1);
    phy.set_mmd(30, 0xFC01, 0x1000);
    // 0xCC00 is empty since the last read, so no heat alarm stops the call, and the link change is
    // found in device 7: 0x200 in 0xFC00, then bit 0 of 0xCC01.
    phy.set_mmd(7, 0xFC00, 0x200);
    phy.set_mmd(7, 0xCC01, 0x1);
    board->generation_state().sideband.clear_log();
    EXPECT_EQ(quorin_handle_lasi(&hw), QUORIN_SUCCESS);
    EXPECT_EQ(SidebandWrites(0x420C)[0] & 0x700u, 0x400u); // IXFI at 10 Gb/s
    // Speed code 6 is none the internal side knows.
    phy.set_mmd(7, 0xC800, 0x6);
    EXPECT_EQ(quorin_setup_internal_phy(&hw), QUORIN_ERR_INVALID_LINK_SETTINGS);
    // Code 5 is 1 Gb/s, which the internal side then takes over as its own code 0x200.
    phy.set_mmd(7, 0xC800, 0x5);
    board->generation_state().sideband.clear_log();
    EXPECT_EQ(quorin_setup_internal_phy(&hw), QUORIN_SUCCESS);
    EXPECT_EQ(SidebandWrites(0x420C)[0] & 0x700u, 0x200u);

    // Enabling the alarms reads them once, then sets the masks in order.
    EXPECT_EQ(quorin_enable_lasi_ext_t_rastovelem(&hw), QUORIN_SUCCESS);
    // The masks mirror the alarm bits used above: bit 0 for the link change, 0x4010 for
    // temperature (0x4000) and fault (0x10), 0x1004 for the two ways into them, and bit 0 at the
    // top.
    EXPECT_EQ(phy.get_mmd(7, 0xD401), 0x1);
    EXPECT_EQ(phy.get_mmd(30, 0xD400), 0x4010);
    EXPECT_EQ(phy.get_mmd(30, 0xFF01), 0x1004);
    EXPECT_EQ(phy.get_mmd(30, 0xFF00), 0x1);
}

TEST_F(QuorinOutsideDevicesTest, LowPowerLinkUpByNvmWord0x38) {
    ASSERT_EQ(OpenGeneration(0x15AD), QUORIN_SUCCESS);
    sim::MdioPhy& phy = Phy();
    // Without wake-up the PHY would be powered down whatever the NVM word says, as a later case
    // shows.
    hw.wol_enabled = TRUE;
    // Bit 3 of word 0x38 clear: powered down, link or not.
    ASSERT_EQ(quorin_enter_lplu(&hw), QUORIN_SUCCESS);
    EXPECT_EQ(hw.eeprom.ctrl_word_3, 0);
    EXPECT_EQ(phy.get_mmd(30, 0) & 0x0800, 0x0800);

    // Allowed: the link goes to the lowest common speed (1 Gb/s here).
    phy.set_mmd(30, 0, 0);
    // The word is read from the NVM again at each call, so changing it between calls takes effect
    // and is seen in ctrl_word_3.
    board->nvm()[0x38] = 0x0008;
    // The partner offers 1 Gb/s, while speed code 7 below says that the link now runs at 10 Gb/s.
    phy.set_mmd(7, 0xE820, 0x8000);
    phy.set_mmd(7, 0xC800, 0x7);
    hw.phy.autoneg_advertised = QUORIN_LINK_SPEED_10GB_FULL;
    board->generation_state().sideband.clear_log();
    ASSERT_EQ(quorin_enter_lplu(&hw), QUORIN_SUCCESS);
    EXPECT_EQ(hw.eeprom.ctrl_word_3, 0x0008);
    EXPECT_EQ(phy.get_mmd(30, 0) & 0x0800, 0);
    EXPECT_EQ(SidebandWrites(0x420C)[0] & 0x700u, 0x200u);
    // The advertisement may change only while the link is being lowered; the caller's setting has
    // to survive.
    EXPECT_EQ(hw.phy.autoneg_advertised, QUORIN_LINK_SPEED_10GB_FULL);
    // Already there: nothing set up.
    phy.set_mmd(7, 0xC800, 0x5);
    board->generation_state().sideband.clear_log();
    ASSERT_EQ(quorin_enter_lplu(&hw), QUORIN_SUCCESS);
    EXPECT_TRUE(board->generation_state().sideband.log().empty());
    // No wake-up and no management: powered down.
    hw.wol_enabled = FALSE;
    ASSERT_EQ(quorin_enter_lplu(&hw), QUORIN_SUCCESS);
    EXPECT_EQ(phy.get_mmd(30, 0) & 0x0800, 0x0800);
    // The lowest common speed unknown (10 Gb/s forbidden by bit 6).
    phy.set_mmd(30, 0, 0);
    hw.wol_enabled = TRUE;
    // 0x0048 is bit 3, which allows the low-power link, plus bit 6, which rules out 10 Gb/s. With
    // no 1 Gb/s offer from the partner, no speed remains.
    board->nvm()[0x38] = 0x0048;
    phy.set_mmd(7, 0xE820, 0);
    ASSERT_EQ(quorin_enter_lplu(&hw), QUORIN_SUCCESS);
    EXPECT_EQ(phy.get_mmd(30, 0) & 0x0800, 0x0800);
}

TEST_F(QuorinOutsideDevicesTest, CopperLedsAndLink) {
    ASSERT_EQ(OpenGeneration(0x15AD), QUORIN_SUCCESS);
    const UINT64 cycles = board->counters().mdio_cycles;
    EXPECT_EQ(quorin_led_on(&hw, 3), QUORIN_ERR_PARAM);
    EXPECT_EQ(quorin_led_off(&hw, 3), QUORIN_ERR_PARAM);
    // A bad LED index is refused before any MDIO cycle is spent.
    EXPECT_EQ(board->counters().mdio_cycles, cycles);
    ASSERT_EQ(quorin_led_on(&hw, 1), QUORIN_SUCCESS);
    EXPECT_EQ(Phy().get_mmd(30, 0xC431), 0x0100);
    ASSERT_EQ(quorin_led_off(&hw, 1), QUORIN_SUCCESS);
    EXPECT_EQ(Phy().get_mmd(30, 0xC431), 0);

    // The link check reads the latched auto-negotiation status twice.
    board->registers().set(QUORIN_LINKS, 0x70000000);
    quorin_link_speed speed = 0;
    BOOLEAN up = FALSE;
    ASSERT_EQ(quorin_check_link(&hw, &speed, &up, FALSE), QUORIN_SUCCESS);
    EXPECT_TRUE(up);
    // The MAC's link register still says up; the PHY's cleared status alone takes the link down,
    // so both have to agree.
    Phy().set_mmd(7, 0x1, 0);
    ASSERT_EQ(quorin_check_link(&hw, &speed, &up, FALSE), QUORIN_SUCCESS);
    EXPECT_FALSE(up);
    EXPECT_EQ(quorin_get_supported_physical_layer(&hw),
              QUORIN_PHYSICAL_LAYER_10GBASE_T | QUORIN_PHYSICAL_LAYER_1000BASE_T);
}

TEST_F(QuorinOutsideDevicesTest, MarvellResetWritesItsValuesInOrder) {
    ASSERT_EQ(OpenGeneration(0x15E4), QUORIN_SUCCESS);
    sim::MdioPhy& phy = Phy();
    phy.clear_log();
    // With nothing advertised, the set-up after the reset fills in the default speeds checked
    // below.
    hw.phy.autoneg_advertised = 0;
    ASSERT_EQ(quorin_reset_phy(&hw), QUORIN_SUCCESS);
    std::vector<std::pair<UINT32, UINT16>> writes;
    for (const auto& access : phy.log())
        if (access.write)
            writes.push_back({access.reg, access.value});
    // Register 22 selects the page for the writes after it, so no pair can be moved alone. In the
    // last value, 0x9340, bit 15 resets, bit 12 enables negotiation, bit 9 restarts it, and 0x0140
    // is full duplex at 1 Gb/s.
    const std::vector<std::pair<UINT32, UINT16>> reset = {
        {22, 0}, {0, 0x8000}, {22, 1}, {0, 0x8140},  {22, 18},    {20, 0x8001},
        {22, 1}, {0, 0x9140}, {22, 0}, {16, 0x3360}, {0, 0x9340},
    };
    // Guards the iterator below: with fewer writes, begin() + 11 would run past the end. The 11 is
    // the length of the list above and has to change with it.
    ASSERT_GE(writes.size(), reset.size());
    const std::vector<std::pair<UINT32, UINT16>> first(writes.begin(), writes.begin() + 11);
    EXPECT_EQ(first, reset);
    // Then the set-up advertises 1 Gb/s, 100 Mb/s and 10 Mb/s and restarts.
    EXPECT_EQ(hw.phy.autoneg_advertised,
              QUORIN_LINK_SPEED_1GB_FULL | QUORIN_LINK_SPEED_100_FULL | QUORIN_LINK_SPEED_10_FULL);
    // Of the two 1 Gb/s bits only full duplex (0x0200) is offered. Likewise 0x0140 in register 4
    // is 100 Mb/s full (0x0100) plus 10 Mb/s full (0x0040), with the half-duplex bits clear.
    EXPECT_EQ(phy.get(0, 9) & 0x0300, 0x0200);
    EXPECT_EQ(phy.get(0, 4) & 0x03E0, 0x0140);
    EXPECT_NE(phy.get(0, 0) & 0x0200, 0);
    // Page 0 has to be selected again at the end, or later accesses would reach the registers of
    // another page.
    EXPECT_EQ(phy.page(), 0u);
    // The token and the PHY bit were held and given back.
    EXPECT_EQ(board->generation_state().firmware.token_holder(), -1);
    EXPECT_EQ(board->registers().get(0x15F78), 0u);
    quorin_link_speed speed = 0;
    BOOLEAN autoneg = FALSE;
    ASSERT_EQ(quorin_get_link_capabilities(&hw, &speed, &autoneg), QUORIN_SUCCESS);
    EXPECT_EQ(speed, QUORIN_LINK_SPEED_1GB_FULL | QUORIN_LINK_SPEED_100_FULL | QUORIN_LINK_SPEED_10_FULL);
}

} // namespace
} // namespace quorin_test
