// The chipset LAN's chip layer on the chipset board model, reached through
// an adapter opened with the repair programs' flags (the NVM parameters in
// place) and its PHY parameters set up by the test: parameters per type and
// PHY, the software flag, the reset block, MAC and PHY resets, the PHY
// bring-up, LCD configuration, OEM bits, the SMBus address, shared receive
// addresses, the PHY's mirrors, LEDs, the link check, K1, LPLU, EEE, the
// lock-loss and jumbo workarounds, platform power management, suspend and
// resume.
#include <array>

#include "module0/chip/tarsk_api.h"
#include "module0/chip/tarsk_defines.h"
#include "module0/chip/tarsk_dornel8lan.h"
#include "module0/chip/tarsk_osdep.h"
#include "module0/chip/tarsk_phy.h"
#include "tests/chipset/chipset_fixture.h"

namespace chipset_test {
namespace {

using Kind = sim::ChipsetPhy::Kind;

// Chip() adds one board, starts the driver, opens the board's first function and keeps the chip
// layer's hardware structure behind the handle in hw. A test then calls the tarsk_ routines on hw
// directly and reads their effect from the simulated registers through regs() and phy(). Tests
// that need several boards at once build them themselves and leave these members null.
class ChipTest : public MachineTest {
  protected:
    // A board of the type with the PHY kind, opened; the chip layer's PHY
    // operations installed the chip layer's own way.
    struct tarsk_hw* Chip(unsigned type, Kind phy, nlohmann::json extra = nlohmann::json::object(),
                          bool phy_params = true) {
        // Written after the caller's settings, so the kind argument wins over a "phy" entry
        // already in extra. The name comes from the model's own row for that kind.
        extra["phy"] = sim::ChipsetPhy::row(phy).name;
        board = &AddChipset(2, device_of_type(type), extra);
        StartWithDriver();
        handle = OpenOrFail(board->functions().front());
        // A gtest ASSERT cannot stand in a function that returns a value, so a failed open is
        // handed back as null and the caller's ASSERT_NE ends the test.
        if (handle == nullptr)
            return nullptr;
        hw = _HuxOmbrelHw(handle);
        // Passing false leaves the PHY set-up to the test, for a board on which that set-up is
        // meant to fail. Otherwise a failure is recorded here, but hw is still returned and the
        // test goes on.
        if (phy_params) {
            EXPECT_EQ(tarsk_init_phy_params(hw), 0);
        }
        return hw;
    }
    // phy() and regs() go through board, which is null until Chip() has run, so neither may be
    // used before it.
    sim::ChipsetPhy& phy() { return board->registers->phy(); }
    sim::ChipsetLanBoard& regs() { return *board->registers; }
    UINT32 Reg(UINT32 offset) { return regs().get(offset); }

    sim::ChipsetMachineBoard* board = nullptr;
    HUX_ADAPTER_HANDLE handle = nullptr;
    struct tarsk_hw* hw = nullptr;
};

// ---- parameters ------------------------------------------------------------------------------

TEST_F(ChipTest, ParametersPerTypeAndPhy) {
    struct Case {
        unsigned type;
        Kind phy;
        enum tarsk_phy_type kind;
        UINT16 receive_addresses;
        UINT16 autoneg_mask;
    };
    // Type 22 has two rows because it is tested with two PHY kinds. The Jorvin row is the one
    // whose autonegotiation mask lacks 0x20: 0x0F against 0x2F.
    const Case cases[] = {
        {19, Kind::Hestrel3, tarsk_phy_hestrel_3, 6, 0x2F}, {20, Kind::Jorvin, tarsk_phy_jorvin, 7, 0x0F},
        {21, Kind::Kovrant, tarsk_phy_kovrant, 7, 0x2F},    {22, Kind::Bentrovy, tarsk_phy_bentrovy, 7, 0x2F},
        {22, Kind::Abrosk, tarsk_phy_abrosk, 7, 0x2F},      {23, Kind::Culvesh, tarsk_phy_culvesh, 5, 0x2F},
        {24, Kind::Lustrom, tarsk_phy_lustrom, 12, 0x2F},   {25, Kind::Lustrom, tarsk_phy_lustrom, 12, 0x2F},
    };
    // One board per row on consecutive buses, added in table order before the single driver start.
    // The loop below relies on that order: boards()[i] belongs to cases[i].
    uint8_t bus = 2;
    for (const Case& c : cases)
        AddChipset(bus++, device_of_type(c.type), {{"phy", sim::ChipsetPhy::row(c.phy).name}, {"revision", 3}});
    StartWithDriver();
    size_t i = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.type);
        HUX_ADAPTER_HANDLE h = OpenOrFail(machine->boards()[i++]->functions().front());
        ASSERT_NE(h, nullptr);
        struct tarsk_hw* chip = _HuxOmbrelHw(h);
        ASSERT_EQ(tarsk_init_phy_params(chip), 0);
        EXPECT_EQ(chip->phy.type, c.kind);
        EXPECT_EQ(chip->mac.rar_entry_count, c.receive_addresses);
        EXPECT_EQ(chip->phy.autoneg_mask, c.autoneg_mask);
        EXPECT_EQ(chip->mac.mta_reg_count, 32);
        EXPECT_TRUE(chip->mac.has_fwsm);
        EXPECT_EQ(chip->nvm.ops.read, c.type == 25 ? tarsk_read_nvm_tossivar : tarsk_read_nvm_dornel8lan);
        EXPECT_EQ(chip->mac.ops.reset_hw, tarsk_reset_hw_dornel8lan);
        // Each board was given revision 3, but the value is expected in the chip structure from
        // type 22 on; for the earlier types nothing is checked.
        if (c.type >= 22) {
            EXPECT_EQ(chip->revision_id, 3) << "from the configuration word at offset 8";
        }
        if (c.type >= 24) {
            EXPECT_EQ(chip->mac.ops.rar_set, tarsk_rar_set_fasker_zabbet);
            EXPECT_EQ(chip->mac.ops.setup_physical_interface, tarsk_setup_copper_link_fasker_zabbet);
        } else if (c.type == 23) {
            EXPECT_EQ(chip->mac.ops.rar_set, tarsk_rar_set_fasker2lan);
        }
        EXPECT_EQ(chip->dev_spec.dornel8lan.zolfen_lock_loss_workaround_enabled, c.type == 19 ? TRUE : FALSE);
        // Three register readers cover the seven types: types 22 to 25 share one, type 21 has its
        // own, and types 19 and 20 share the third, although type 20 carries a different PHY kind
        // from type 19.
        EXPECT_EQ(chip->phy.ops.read_reg, c.type >= 22   ? tarsk_read_phy_reg_skallen
                                          : c.type == 21 ? tarsk_read_phy_reg_kovrant
                                                         : tarsk_read_phy_reg_hestrel);
        EXPECT_EQ(HuxReleaseAdapter(h), 0u);
    }
}

// Jorvin is the PHY paired with type 20 in the table above, here put on a type 22 board. Chip() is
// told not to set up the PHY, since its own check expects 0 and would fail the test before the
// refusal could be looked at.
TEST_F(ChipTest, AnUnknownPhyIsRefused) {
    ASSERT_NE(Chip(22, Kind::Jorvin, {}, false), nullptr);
    EXPECT_EQ(tarsk_init_phy_params(hw), -TARSK_ERR_PHY);
}

// ---- the software flag and the reset block -----------------------------------------------------

TEST_F(ChipTest, SoftwareFlagWaitsAndRefusals) {
    // Bit 5 (0x20) of the EXTCNF_CTRL register is the flag: set after a successful acquire, clear
    // after the release.
    ASSERT_NE(Chip(22, Kind::Abrosk), nullptr);
    ASSERT_EQ(tarsk_acquire_swflag_dornel8lan(hw), 0);
    EXPECT_NE(Reg(TARSK_EXTCNF_CTRL) & 0x20u, 0u);
    tarsk_release_swflag_dornel8lan(hw);
    EXPECT_EQ(Reg(TARSK_EXTCNF_CTRL) & 0x20u, 0u);

    // Held by the firmware for longer than 100 ms: refused, nothing written.
    const uint64_t writes = regs().counters().swflag_writes;
    // The fault counts reads during which the flag looks taken. 150 outlasts the wait and 50 does
    // not, so the two values bracket the limit. The unchanged write counter shows that the routine
    // gave up before asking for the flag itself.
    regs().faults().swflag_held_reads = 150;
    EXPECT_EQ(tarsk_acquire_swflag_dornel8lan(hw), -TARSK_ERR_CONFIG);
    EXPECT_EQ(regs().counters().swflag_writes, writes);
    // Held for less: taken once it is free.
    regs().faults().swflag_held_reads = 50;
    EXPECT_EQ(tarsk_acquire_swflag_dornel8lan(hw), 0);
    tarsk_release_swflag_dornel8lan(hw);
    // A flag that never sticks: refused, and written back clear.
    regs().faults().swflag_held_reads = 0;
    regs().faults().swflag_refused = true;
    EXPECT_EQ(tarsk_acquire_swflag_dornel8lan(hw), -TARSK_ERR_CONFIG);
    // The flag reads clear here whether or not the routine took its request back, because the
    // model never lets it stick. The last value written is therefore examined instead of the
    // register.
    EXPECT_EQ(regs().registers().last_write(TARSK_EXTCNF_CTRL) & 0x20u, 0u);
}

TEST_F(ChipTest, ResetBlockAnswersTwelveAtOnceOrAfterItsReads) {
    ASSERT_NE(Chip(24, Kind::Lustrom), nullptr);
    EXPECT_TRUE(hw->phy.reset_disable) << "the tools' flags";
    // The clock is the simulated host's. With reset_disable set the answer must come without any
    // time passing, which the equal time stamps prove.
    const UINT64 start = host.now_ns();
    EXPECT_EQ(tarsk_check_reset_block_dornel8lan(hw), TARSK_BLK_PHY_RESET);
    EXPECT_EQ(host.now_ns(), start);
    hw->phy.reset_disable = FALSE;
    EXPECT_EQ(tarsk_check_reset_block_dornel8lan(hw), 0) << "FWSM bit 6 allows it";
    // 0x8000 leaves bit 6 clear, so the firmware forbids the reset and the routine keeps asking
    // before it gives up. Its 31 reads have 30 gaps of 10 ms between them, which makes the
    // 300,000,000 ns expected below.
    regs().set_fwsm(0x8000);
    EXPECT_EQ(tarsk_check_reset_block_dornel8lan(hw), TARSK_BLK_PHY_RESET);
    EXPECT_GE(host.now_ns() - start, 300'000'000u) << "31 reads 10 ms apart";
}

// ---- resets ----------------------------------------------------------------------------------

TEST_F(ChipTest, MacResetPerType) {
    struct Case {
        unsigned type;
        Kind phy;
    };
    // One row for each reset variant checked below. As in the parameter test, the row order is
    // also the board order.
    const Case cases[] = {{19, Kind::Hestrel3}, {22, Kind::Abrosk}, {23, Kind::Culvesh}, {24, Kind::Lustrom}};
    uint8_t bus = 2;
    for (const Case& c : cases)
        AddChipset(bus++, device_of_type(c.type), {{"phy", sim::ChipsetPhy::row(c.phy).name}});
    StartWithDriver();
    size_t i = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.type);
        auto* b = static_cast<sim::ChipsetMachineBoard*>(machine->boards()[i++].get());
        HUX_ADAPTER_HANDLE h = OpenOrFail(b->functions().front());
        ASSERT_NE(h, nullptr);
        struct tarsk_hw* chip = _HuxOmbrelHw(h);
        ASSERT_EQ(tarsk_init_phy_params(chip), 0);
        sim::ChipsetLanBoard& r = *b->registers;
        // With the tools' flags the PHY is not reset.
        const uint64_t phy_resets = r.counters().phy_resets;
        // The MAC reset count is compared with 1 outright, so it also proves that opening the
        // adapter and setting up the PHY parameters reset nothing. The PHY count is compared with
        // its earlier value, so a PHY reset before this point would not matter.
        ASSERT_EQ(tarsk_reset_hw_dornel8lan(chip), 0);
        EXPECT_EQ(r.counters().mac_resets, 1u);
        EXPECT_EQ(r.counters().phy_resets, phy_resets);
        EXPECT_EQ(r.registers().last_write(TARSK_CTRL) & TARSK_CTRL_PHY_RST, 0u);
        EXPECT_EQ(r.get(TARSK_EXTCNF_CTRL) & 0x20u, 0u) << "the reset frees the flag";
        EXPECT_EQ(r.get(0x3004) & 0x00050000u, 0x00050000u);
        EXPECT_EQ(r.get(TARSK_RCTL), 0u);
        // The following values belong to single types: 19 has two registers of its own, 22 a
        // filled register and the K1 setting taken from the NVM, 23 a two-bit field of which just
        // the upper bit may be set.
        if (c.type == 19) {
            EXPECT_EQ(r.get(0x1000), 8u);
            EXPECT_EQ(r.get(0x1008), 16u);
        }
        if (c.type == 22) {
            EXPECT_EQ(r.get(0x5F50), 0x65656565u);
            EXPECT_TRUE(chip->dev_spec.dornel8lan.nvm_k1_enabled) << "NVM word 0x1B bit 0";
        }
        if (c.type == 23) {
            EXPECT_EQ(r.get(0x003C) & 0x0C000000u, 0x08000000u);
        }
        // Allowed now: the PHY is reset too and configured after it.
        chip->phy.reset_disable = FALSE;
        // The same routine again on the same chip, with reset_disable as the one change, so a rise
        // in the PHY reset count can come only from that flag.
        ASSERT_EQ(tarsk_reset_hw_dornel8lan(chip), 0);
        EXPECT_GT(r.counters().phy_resets, phy_resets);
        EXPECT_EQ(r.get(TARSK_STATUS) & TARSK_STATUS_PHYRA, 0u) << "reported and cleared by the configuration wait";
        if (c.type >= 21) {
            EXPECT_EQ(r.get(TARSK_STATUS) & TARSK_STATUS_LAN_INIT_DONE, 0u);
        }
        EXPECT_EQ(HuxReleaseAdapter(h), 0u);
    }
}

// The wait is run on an intact flash first, so the failure after the erase can be put down to bank
// 0 having lost its contents.
TEST_F(ChipTest, ConfigurationWaitNeedsAValidBank) {
    ASSERT_NE(Chip(23, Kind::Culvesh), nullptr);
    EXPECT_EQ(tarsk_get_cfg_done_dornel8lan(hw), 0);
    ASSERT_EQ(tarsk_erase_flash_bank_dornel8lan(hw, 0), 0);
    EXPECT_EQ(tarsk_get_cfg_done_dornel8lan(hw), -TARSK_ERR_CONFIG);
}

// ---- PHY bring-up ------------------------------------------------------------------------------

TEST_F(ChipTest, BringUpTogglesLanphypcWhenThePhyDoesNotAnswer) {
    ASSERT_NE(Chip(24, Kind::Lustrom), nullptr);
    // Opening with the tools' flags sets reset_disable, which would block the bring-up's resets;
    // the test lifts it to reach the paths below.
    hw->phy.reset_disable = FALSE;
    // Answers at once: no toggle; without valid firmware the PHY's SMBus
    // mode is switched off.
    regs().set_fwsm(0x0040);
    // Bit 0 is set beforehand so that finding it clear afterwards proves the bring-up cleared it.
    // The FWSM value 0x0040 allows resets (bit 6) and leaves bit 15 clear, which is the case of no
    // valid firmware.
    phy().set(769, 23, 0x0001);
    ASSERT_EQ(tarsk_init_phy_workarounds_faskerlan(hw), 0);
    EXPECT_EQ(regs().counters().lanphypc_toggles, 0u);
    EXPECT_EQ(phy().get(769, 23) & 0x1u, 0u);
    // Unreachable until the toggle.
    phy().set_needs_lanphypc(true);
    // The remembered id is wiped, so the match checked below must come from reading the PHY again
    // after the toggle.
    hw->phy.id = 0;
    ASSERT_EQ(tarsk_init_phy_workarounds_faskerlan(hw), 0);
    EXPECT_EQ(regs().counters().lanphypc_toggles, 1u);
    EXPECT_EQ(regs().get(TARSK_CTRL_EXT) & TARSK_CTRL_EXT_FORCE_SMBUS, 0u);
    EXPECT_NE(regs().get(TARSK_CTRL_EXT) & TARSK_CTRL_EXT_LPCD, 0u) << "the toggle completed";
    EXPECT_EQ(hw->phy.id, phy().id() & PHY_REVISION_MASK);
    // A toggle the firmware blocks: the PHY stays unreachable, -2.
    phy().set_needs_lanphypc(true);
    regs().set_fwsm(0x8000);
    // FWSM 0x8000 has bit 6 clear, so the toggle is not permitted. The count staying at 1, left
    // from the step before, shows that none was tried.
    EXPECT_EQ(tarsk_init_phy_workarounds_faskerlan(hw), -TARSK_ERR_PHY);
    EXPECT_EQ(regs().counters().lanphypc_toggles, 1u);
}

// This PHY answers once the management bus runs slowly. The bring-up must find that out by itself:
// slow mode is on afterwards, the wiped id has been read again, and the LANPHYPC line was not
// toggled.
TEST_F(ChipTest, BringUpReachesAPhyThatNeedsSlowManagementBus) {
    ASSERT_NE(Chip(23, Kind::Culvesh), nullptr);
    phy().set_needs_slow_mdio(true);
    phy().set(769, 16, 0);
    hw->phy.id = 0;
    ASSERT_EQ(tarsk_init_phy_workarounds_faskerlan(hw), 0);
    EXPECT_TRUE(phy().slow_mdio());
    EXPECT_EQ(regs().counters().lanphypc_toggles, 0u);
    EXPECT_EQ(hw->phy.id, phy().id() & PHY_REVISION_MASK);
}

// ---- LCD configuration, OEM bits, SMBus address ------------------------------------------------

TEST_F(ChipTest, LcdConfigurationFollowsItsPageEntry) {
    // Pointer 0x40 (NVM word 0x80), three entries.
    ASSERT_NE(Chip(22, Kind::Abrosk, {{"revision", 1}}), nullptr);
    regs().set(TARSK_DORNEL_FEXTNVM, TARSK_FEXTNVM_SW_CONFIG_FASKER);
    // The upper half holds the table pointer, counted in double words: 0x40 becomes NVM word 0x80.
    // Writing the whole register also clears its low bits, among them the OEM write enable that
    // the last checks need to be off.
    regs().set(TARSK_EXTCNF_CTRL, 0x0040u << 16);
    regs().set(TARSK_DORNEL_EXTCNF_SIZE, 3u << 16);
    // Each entry is a data word followed by a register number. Register 31 selects the page:
    // 0x6020 is 769 << 5, so the next two entries put 0x1234 into register 18 and 0xABCD into
    // register 21 of page 769.
    const std::array<std::pair<UINT16, UINT16>, 3> entries = {{{0x6020, 31}, {0x1234, 18}, {0xABCD, 21}}};
    for (size_t i = 0; i < entries.size(); ++i) {
        ASSERT_EQ(HuxWriteEeprom16(handle, 0x80 + 2 * i, entries[i].first), 0u);
        ASSERT_EQ(HuxWriteEeprom16(handle, 0x81 + 2 * i, entries[i].second), 0u);
    }
    // Cleared after the NVM has been filled, so the check for writes to register 31 sees just what
    // the configuration call does.
    phy().clear_log();
    ASSERT_EQ(tarsk_sw_lcd_config_dornel8lan(hw), 0);
    EXPECT_EQ(phy().get(769, 18), 0x1234);
    EXPECT_EQ(phy().get(769, 21), 0xABCD);
    EXPECT_TRUE(phy().writes_to(0, 31).empty()) << "the page entry writes no register of its own";
    // Type 22 without OEM write enable also writes the SMBus address and the
    // LED configuration.
    EXPECT_EQ(phy().get(768, 26) & 0x7Fu, (regs().config().strap >> 17) & 0x7Fu);
    // Bits 7 and 9 must be set along with the seven address bits, which come from strap bits 17 to
    // 23.
    EXPECT_EQ(phy().get(768, 26) & 0x0280u, 0x0280u);
    EXPECT_EQ(phy().get(768, 30), static_cast<UINT16>(regs().get(0x0E00)));
}

TEST_F(ChipTest, OemBitsFollowThePhyControl) {
    ASSERT_NE(Chip(24, Kind::Lustrom), nullptr);
    hw->phy.reset_disable = FALSE;
    regs().set(TARSK_DORNEL_FEXTNVM, TARSK_FEXTNVM_SW_CONFIG_FASKER);
    struct Case {
        UINT32 phy_ctrl;
        BOOLEAN d0;
        UINT16 oem;
    };
    // The second argument picks which half of the PHY control counts. In the second row the chip
    // is in D0, so the non-D0 LPLU bit is ignored and the result is the bare 0x0400; in the third
    // row the non-D0 bits apply and give 0x0444.
    const Case cases[] = {
        {TARSK_PHY_CTRL_GBE_DISABLE | TARSK_PHY_CTRL_D0A_LPLU, TRUE, 0x0444},
        {TARSK_PHY_CTRL_NOND0A_LPLU, TRUE, 0x0400},
        {TARSK_PHY_CTRL_NOND0A_GBE_DISABLE | TARSK_PHY_CTRL_NOND0A_LPLU, FALSE, 0x0444},
        {0, FALSE, 0x0400},
    };
    for (const Case& c : cases) {
        regs().set(TARSK_PHY_CTRL, c.phy_ctrl);
        // Both bits are set before each case, so a result of 0x0400 proves the routine clears what
        // the PHY control does not ask for. 0x0400 itself is the restart, which appears because
        // reset_disable was lifted above.
        phy().set(768, 25, 0x0044);
        ASSERT_EQ(tarsk_oem_bits_config_dornel8lan(hw, c.d0), 0);
        EXPECT_EQ(phy().get(768, 25), c.oem) << c.phy_ctrl;
    }
    // Without the NVM's software-configuration bit nothing changes.
    regs().set(TARSK_DORNEL_FEXTNVM, 0);
    phy().set(768, 25, 0x1111);
    ASSERT_EQ(tarsk_oem_bits_config_dornel8lan(hw, TRUE), 0);
    EXPECT_EQ(phy().get(768, 25), 0x1111);
}

TEST_F(ChipTest, SmbusAddressAndFrequencyOfTheLustromPhy) {
    ASSERT_NE(Chip(25, Kind::Lustrom), nullptr);
    ASSERT_EQ(hw->phy.ops.acquire(hw), 0);
    // Traced from 0xF17F: clearing the low seven bits gives 0xF100, address 0x64 makes it 0xF164,
    // bits 7 and 9 make it 0xF3E4, and clearing bits 8 and 12 for the frequency leaves 0xE2E4.
    phy().set(768, 26, 0xF17F);
    ASSERT_EQ(tarsk_write_smbus_addr(hw), 0);
    // Strap 0x00C81002: address 0x64, frequency 1 (bits 8 and 12 from 0).
    EXPECT_EQ(phy().get(768, 26), 0xE2E4);
    hw->phy.ops.release(hw);
}

// ---- receive addresses and the PHY's mirrors ---------------------------------------------------------

TEST_F(ChipTest, SharedReceiveAddressesUnderTheFirmwaresLock) {
    ASSERT_NE(Chip(24, Kind::Lustrom), nullptr);
    UINT8 address[6] = {0x00, 0x1B, 0x21, 0x01, 0x02, 0x03};
    // The field starting at bit 7 of FWSM tells how far the shared entries are open. With 3,
    // indexes 1 to 3 can be written and 4 is refused; with 1 even index 1 is refused; with 0 there
    // is no lock and the last of the twelve entries, index 11, works.
    regs().set_fwsm(0x8040 | 3u << 7);
    for (UINT32 index = 1; index <= 3; ++index)
        EXPECT_EQ(tarsk_rar_set_fasker_zabbet(hw, address, index), 0) << index;
    EXPECT_EQ(tarsk_rar_set_fasker_zabbet(hw, address, 4), -TARSK_ERR_CONFIG);
    EXPECT_EQ(regs().get(0x5400 + 8 * 4), 0u);
    // An entry takes eight bytes, and its second register holds the last two address bytes, low
    // byte first, with bit 31 as the valid mark: 02 and 03 become 0x80000302.
    EXPECT_EQ(regs().get(0x5404 + 8 * 3), 0x80000302u);
    regs().set_fwsm(0x8040 | 1u << 7);
    EXPECT_EQ(tarsk_rar_set_fasker_zabbet(hw, address, 1), -TARSK_ERR_CONFIG);
    regs().set_fwsm(0x8040);
    EXPECT_EQ(tarsk_rar_set_fasker_zabbet(hw, address, 11), 0);
    EXPECT_EQ(tarsk_rar_set_fasker_zabbet(hw, address, 12), -TARSK_ERR_CONFIG) << "beyond the count";
}

TEST_F(ChipTest, SharedReceiveAddressesOfTheFasker2Type) {
    ASSERT_NE(Chip(23, Kind::Culvesh), nullptr);
    UINT8 address[6] = {0x00, 0x1B, 0x21, 0x01, 0x02, 0x03};
    // The software flag guards the shared entries but not entry 0, so its write counter must stand
    // still for index 0 and move for index 1.
    const uint64_t flags = regs().counters().swflag_writes;
    ASSERT_EQ(tarsk_rar_set_fasker2lan(hw, address, 0), 0);
    EXPECT_EQ(regs().counters().swflag_writes, flags) << "index 0 takes no flag";
    ASSERT_EQ(tarsk_rar_set_fasker2lan(hw, address, 1), 0);
    EXPECT_EQ(regs().get(0x5438), 0x01211B00u) << "the shared registers start at 0x5438";
    EXPECT_GT(regs().counters().swflag_writes, flags);
    EXPECT_EQ(tarsk_rar_set_fasker2lan(hw, address, 5), -TARSK_ERR_CONFIG) << "five addresses";
    board->registers->set(0x5438, 0);
    // The board hands out its configuration as const, so the lock is switched on through a cast.
    // The routine must then report failure for an index that is otherwise within range.
    const_cast<sim::ChipsetLanBoard::Config&>(regs().config()).shared_addresses_locked = true;
    EXPECT_EQ(tarsk_rar_set_fasker2lan(hw, address, 2), -TARSK_ERR_CONFIG);
}

TEST_F(ChipTest, MulticastWordsAndReceiveAddressesAreMirroredIntoPage800) {
    ASSERT_NE(Chip(24, Kind::Lustrom), nullptr);
    UINT8 multicast[6] = {0x01, 0x00, 0x5E, 0x00, 0x00, 0x01};
    tarsk_update_mc_addr_list_fasker2lan(hw, multicast, 1);
    // Each 32-bit multicast word is split over two 16-bit PHY registers, low half first. Word 0
    // goes to registers 128 and 129 and word 31 to 190 and 191.
    for (UINT32 i = 0; i < hw->mac.mta_reg_count; ++i) {
        const UINT32 word = regs().get(0x5200 + 4 * i);
        ASSERT_EQ(phy().get(800, 128 + 2 * i), static_cast<UINT16>(word)) << i;
        ASSERT_EQ(phy().get(800, 129 + 2 * i), static_cast<UINT16>(word >> 16)) << i;
    }
    EXPECT_EQ(phy().get(769, 17) & 0x4u, 0u) << "the wake-up page closed again";
    regs().set(0x5400, 0x44332211);
    regs().set(0x5404, 0x80006655);
    tarsk_copy_rx_addrs_to_phy_dornel8lan(hw);
    // A receive address fills four registers, so entry 0 lies in 16 to 19 and entry 1 in 20 to 23.
    // Register 23 is the one that would carry entry 1's valid bit.
    EXPECT_EQ(phy().get(800, 16), 0x2211);
    EXPECT_EQ(phy().get(800, 17), 0x4433);
    EXPECT_EQ(phy().get(800, 18), 0x6655);
    EXPECT_EQ(phy().get(800, 19), 0x8000);
    EXPECT_EQ(phy().get(800, 23), 0x0000) << "entry 1 holds no address";
}

// ---- LEDs -----------------------------------------------------------------------------------------

TEST_F(ChipTest, LedsOfTheLaterTypesLiveInThePhy) {
    ASSERT_NE(Chip(23, Kind::Culvesh), nullptr);
    // NVM word 4: field 0 mode 2 (on: link up), field 1 mode 7 (off), field
    // 2 mode 4.
    ASSERT_EQ(HuxWriteEeprom16(handle, 4, 0x0472), 0u);
    regs().set(0x0E00, 0x00000000);
    ASSERT_EQ(tarsk_id_led_init_faskerlan(hw), 0);
    // An LED field is five bits wide in the control value. On is mode 0x02 and off is the same
    // mode with its invert bit, 0x0A. NVM digit 2 sets field 0 of mode2 on, digit 7 sets field 1
    // of mode1 off, and digit 4 sets field 2 of mode1 on.
    EXPECT_EQ(hw->mac.ledctl_mode2 & 0x1Fu, 0x02u);
    EXPECT_EQ((hw->mac.ledctl_mode1 >> 5) & 0x1Fu, 0x0Au);
    EXPECT_EQ((hw->mac.ledctl_mode1 >> 10) & 0x1Fu, 0x02u);
    ASSERT_EQ(tarsk_setup_led_faskerlan(hw), 0);
    EXPECT_EQ(phy().get(768, 30), static_cast<UINT16>(hw->mac.ledctl_mode1));
    // Link down: the link-up fields are inverted.
    phy().set_link(false);
    ASSERT_EQ(tarsk_led_on_faskerlan(hw), 0);
    // With the link down a link-up LED would stay dark, so the invert bit is flipped to light it.
    // In mode2 just field 0 is a link-up field, which is why one flip of 0x08 covers the whole
    // value.
    EXPECT_EQ(phy().get(768, 30), static_cast<UINT16>(hw->mac.ledctl_mode2 ^ 0x08u));
    phy().set_link(true);
    ASSERT_EQ(tarsk_led_on_faskerlan(hw), 0);
    EXPECT_EQ(phy().get(768, 30), static_cast<UINT16>(hw->mac.ledctl_mode2));
    ASSERT_EQ(tarsk_cleanup_led_faskerlan(hw), 0);
    EXPECT_EQ(phy().get(768, 30), static_cast<UINT16>(hw->mac.ledctl_default));
}

TEST_F(ChipTest, LedsOfTheFirstTypes) {
    ASSERT_NE(Chip(20, Kind::Jorvin), nullptr);
    ASSERT_EQ(tarsk_led_on_dornel8lan(hw), 0);
    EXPECT_EQ(phy().get(0, 27), 0x27);
    ASSERT_EQ(tarsk_led_off_dornel8lan(hw), 0);
    EXPECT_EQ(phy().get(0, 27), 0x26);
    ASSERT_EQ(tarsk_cleanup_led_dornel8lan(hw), 0);
    EXPECT_EQ(phy().get(0, 27), 0x00);
    // The PHY type is changed by hand on the same board to reach the other branch: for this kind
    // the LED is driven by writing ledctl_mode2 to the MAC register, not through PHY register 27.
    hw->phy.type = tarsk_phy_hestrel_3;
    hw->mac.ledctl_mode2 = 0x12345678;
    ASSERT_EQ(tarsk_led_on_dornel8lan(hw), 0);
    EXPECT_EQ(regs().get(0x0E00), 0x12345678u);
}

// ---- the link check ----------------------------------------------------------------------------------

TEST_F(ChipTest, LinkCheckPerTypeAndSpeed) {
    struct Case {
        unsigned type;
        unsigned speed;
        bool full;
        UINT32 ipg;
        UINT16 emi_address;
        UINT16 emi;
        UINT16 pll_timer; // 0: not set
    };
    // The 10 Mb half-duplex row stands out, with the gap at 0xFF and the EMI value at 0. The PLL
    // timer is 1000 below gigabit and 250 at gigabit. The EMI address depends on the type and not
    // on the speed.
    const Case cases[] = {
        {23, 100, true, 0x08, 0x3412, 1, 0},
        {24, 10, false, 0xFF, 0xB20C, 0, 1000},
        {24, 1000, true, 0x08, 0xB20C, 1, 250},
        {25, 100, true, 0x0C, 0xB20C, 1, 1000},
    };
    uint8_t bus = 2;
    for (const Case& c : cases)
        AddChipset(bus++, device_of_type(c.type), {{"phy", c.type == 23 ? "culvesh" : "lustrom"}});
    StartWithDriver();
    size_t i = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.type * 10000 + c.speed);
        auto* b = static_cast<sim::ChipsetMachineBoard*>(machine->boards()[i++].get());
        HUX_ADAPTER_HANDLE h = OpenOrFail(b->functions().front());
        ASSERT_NE(h, nullptr);
        struct tarsk_hw* chip = _HuxOmbrelHw(h);
        ASSERT_EQ(tarsk_init_phy_params(chip), 0);
        sim::ChipsetLanBoard& r = *b->registers;
        r.phy().set_link(true, c.speed, c.full);
        r.phy().set(776, 20, 24 << 2);
        // These three fields are preconditions. get_link_status asks for the check and is cleared
        // by it, autoneg must be on or the check returns a configuration error, and a frame size
        // of 0 would make the latency computation of types 24 and 25 fail.
        chip->mac.get_link_status = TRUE;
        chip->mac.autoneg = TRUE;
        chip->mac.max_frame_size = 1522;
        EXPECT_EQ(tarsk_check_for_copper_link_dornel8lan(chip), 0);
        EXPECT_FALSE(chip->mac.get_link_status);
        EXPECT_EQ(r.get(0x0410) & 0x3FFu, c.ipg);
        EXPECT_EQ(r.phy().emi(c.emi_address), c.emi);
        if (c.pll_timer != 0) {
            EXPECT_EQ(r.phy().get(772, 28) & 0x7FFu, c.pll_timer);
        }
        if (c.type >= 24) {
            EXPECT_EQ(r.get(0x0024) & 0x7u, 0x7u);
            EXPECT_NE(r.get(0x00F8) & 0x40000000u, 0u) << "the latency was reported";
        }
        if (c.type == 25) {
            EXPECT_EQ(r.phy().get(776, 20), 0xC023) << "below 1000 Mb";
        }
        EXPECT_EQ(HuxReleaseAdapter(h), 0u);
    }
}

TEST_F(ChipTest, TheLastTypeAtGigabitKeepsALargeReceiveConfiguration) {
    ASSERT_NE(Chip(25, Kind::Lustrom), nullptr);
    phy().set_link(true, 1000, true);
    hw->mac.get_link_status = TRUE;
    hw->mac.autoneg = TRUE;
    hw->mac.max_frame_size = 1522;
    // Bits 11:2 hold 24 here, one above the limit, so the register must come back unchanged. The
    // second run starts from 23, which has to be raised to 24 (0x60) while the bits outside the
    // field, 0x8003, stay.
    phy().set(776, 20, 24 << 2 | 0x1);
    ASSERT_EQ(tarsk_check_for_copper_link_dornel8lan(hw), 0);
    EXPECT_EQ(phy().get(776, 20), 24 << 2 | 0x1) << "bits 11:2 above 23: left";
    // The previous check cleared the request, so it must be raised again before each run or there
    // would be nothing to check.
    hw->mac.get_link_status = TRUE;
    phy().set(776, 20, 23 << 2 | 0x8003);
    ASSERT_EQ(tarsk_check_for_copper_link_dornel8lan(hw), 0);
    EXPECT_EQ(phy().get(776, 20), 0x8003 | 0x60);
    hw->mac.get_link_status = TRUE;
    // With autonegotiation off the check still ends in a configuration error, although the link is
    // up.
    hw->mac.autoneg = FALSE;
    EXPECT_EQ(tarsk_check_for_copper_link_dornel8lan(hw), -TARSK_ERR_CONFIG);
}

// ---- K1, LPLU, EEE -----------------------------------------------------------------------------------

TEST_F(ChipTest, K1AndItsGigabitWorkaround) {
    ASSERT_NE(Chip(22, Kind::Abrosk), nullptr);
    // A recognisable value, so the check below can tell that the routine put device control back
    // after changing K1.
    regs().set(TARSK_CTRL, 0x00000340);
    ASSERT_EQ(hw->phy.ops.acquire(hw), 0);
    ASSERT_EQ(tarsk_configure_k1_dornel8lan(hw, TRUE), 0);
    EXPECT_NE(regs().zolfen(7) & 0x2u, 0u);
    EXPECT_EQ(regs().get(TARSK_CTRL), 0x00000340u) << "device control restored";
    ASSERT_EQ(tarsk_configure_k1_dornel8lan(hw, FALSE), 0);
    EXPECT_EQ(regs().zolfen(7) & 0x2u, 0u);
    hw->phy.ops.release(hw);
    // A gigabit link turns K1 off whatever the NVM says.
    hw->dev_spec.dornel8lan.nvm_k1_enabled = TRUE;
    // The NVM flag stays on for the next three calls, so the differences come from the link alone:
    // K1 goes off at 1000 Mb and on again at 100 Mb. Register 770.19 reads 0x0100 with link and
    // 0x4100 without.
    phy().set_link(true, 1000, true);
    ASSERT_EQ(tarsk_k1_gig_workaround_skallen(hw, TRUE), 0);
    EXPECT_EQ(regs().zolfen(7) & 0x2u, 0u);
    EXPECT_EQ(phy().get(770, 19), 0x0100);
    phy().set_link(true, 100, true);
    ASSERT_EQ(tarsk_k1_gig_workaround_skallen(hw, TRUE), 0);
    EXPECT_NE(regs().zolfen(7) & 0x2u, 0u);
    ASSERT_EQ(tarsk_k1_gig_workaround_skallen(hw, FALSE), 0);
    EXPECT_EQ(phy().get(770, 19), 0x4100);
}

TEST_F(ChipTest, LowPowerLinkUp) {
    ASSERT_NE(Chip(19, Kind::Hestrel3), nullptr);
    hw->phy.autoneg_advertised = 0x2F;
    ASSERT_EQ(tarsk_set_d3_lplu_state_dornel8lan(hw, TRUE), 0);
    EXPECT_NE(regs().get(TARSK_PHY_CTRL) & TARSK_PHY_CTRL_NOND0A_LPLU, 0u);
    // Cleared so that the second call starts from nothing; a bit left by the first would hide that
    // an advertisement of 0x01 is ignored.
    regs().set(TARSK_PHY_CTRL, 0);
    hw->phy.autoneg_advertised = 0x01;
    ASSERT_EQ(tarsk_set_d3_lplu_state_dornel8lan(hw, TRUE), 0);
    EXPECT_EQ(regs().get(TARSK_PHY_CTRL), 0u) << "other advertisements change nothing";
    phy().set(0, 16, 0x0080);
    ASSERT_EQ(tarsk_set_d0_lplu_state_dornel8lan(hw, TRUE), 0);
    EXPECT_NE(regs().get(TARSK_PHY_CTRL) & TARSK_PHY_CTRL_D0A_LPLU, 0u);
    EXPECT_EQ(phy().get(0, 16) & 0x80u, 0u) << "SmartSpeed off";
    // Leaving low-power link-up brings SmartSpeed back because the setting asks for it, so bit 7
    // of register 16 returns although the previous call removed it.
    hw->phy.smart_speed = tarsk_smart_speed_on;
    ASSERT_EQ(tarsk_set_d0_lplu_state_dornel8lan(hw, FALSE), 0);
    EXPECT_EQ(regs().get(TARSK_PHY_CTRL) & TARSK_PHY_CTRL_D0A_LPLU, 0u);
    EXPECT_NE(phy().get(0, 16) & 0x80u, 0u);
}

TEST_F(ChipTest, LowPowerLinkUpOfTheLaterTypesIsInTheOemBits) {
    ASSERT_NE(Chip(24, Kind::Lustrom), nullptr);
    phy().set(768, 25, 0);
    // The two calls show the bits apart: 0x0004 is low-power link-up and 0x0400 the restart. The
    // second call removes the first bit and, with the reset no longer blocked, adds the restart.
    ASSERT_EQ(tarsk_set_lplu_state_faskerlan(hw, TRUE), 0);
    EXPECT_EQ(phy().get(768, 25), 0x0004) << "no restart while the reset is blocked";
    hw->phy.reset_disable = FALSE;
    ASSERT_EQ(tarsk_set_lplu_state_faskerlan(hw, FALSE), 0);
    EXPECT_EQ(phy().get(768, 25), 0x0400);
}

TEST_F(ChipTest, EnergyEfficientEthernet) {
    ASSERT_NE(Chip(24, Kind::Lustrom), nullptr);
    // Both sides start with the two speeds, 0x0006. When register 5 loses bit 8, the 100 Mb share
    // goes from both results: the enable drops from 0x6000 to 0x4000 and the partner's ability
    // from 0x0006 to 0x0004.
    phy().set_emi(0x8001, 0x0006);
    phy().set_emi(0x8002, 0x0006);
    phy().set(0, 5, 0x0100);
    phy().set(772, 20, 0x6000);
    ASSERT_EQ(tarsk_set_eee_faskerlan(hw), 0);
    EXPECT_EQ(phy().get(772, 20), 0x6000);
    EXPECT_EQ(hw->dev_spec.dornel8lan.eee_lp_ability, 0x0006);
    phy().set(0, 5, 0x0000); // the partner is not 100 Mb full duplex
    ASSERT_EQ(tarsk_set_eee_faskerlan(hw), 0);
    EXPECT_EQ(phy().get(772, 20), 0x4000);
    EXPECT_EQ(hw->dev_spec.dornel8lan.eee_lp_ability, 0x0004);
    hw->dev_spec.dornel8lan.eee_disable = TRUE;
    ASSERT_EQ(tarsk_set_eee_faskerlan(hw), 0);
    EXPECT_EQ(phy().get(772, 20), 0x0000);
}

// ---- workarounds ---------------------------------------------------------------------------------------

TEST_F(ChipTest, LockLossGivesUpWithMinusTwoAndDisablesGigabit) {
    ASSERT_NE(Chip(19, Kind::Hestrel3), nullptr);
    phy().set_link(true, 1000, true);
    phy().set(770, 19, 0x0002); // lock lost for good
    EXPECT_EQ(tarsk_zolfen_lock_loss_workaround_dornel8lan(hw), -TARSK_ERR_PHY);
    // Giving up sets two bits, 0x40 and 0x08. The run with the lock intact must leave the register
    // at 0, so the bits are a consequence of the failure and not of the call.
    EXPECT_EQ(regs().get(TARSK_PHY_CTRL) & 0x48u, 0x48u);
    phy().set(770, 19, 0x0000);
    regs().set(TARSK_PHY_CTRL, 0);
    EXPECT_EQ(tarsk_zolfen_lock_loss_workaround_dornel8lan(hw), 0);
    EXPECT_EQ(regs().get(TARSK_PHY_CTRL), 0u);
    // Through the link speed at 1000 Mb on this type.
    phy().set(770, 19, 0x0002);
    UINT16 speed = 0;
    UINT16 duplex = 0;
    // The error is passed on, yet the speed has already been filled in, so a caller gets both.
    EXPECT_EQ(tarsk_get_link_up_info_dornel8lan(hw, &speed, &duplex), -TARSK_ERR_PHY);
    EXPECT_EQ(speed, SPEED_1000);
}

TEST_F(ChipTest, JumboFramesOnAndOff) {
    ASSERT_NE(Chip(23, Kind::Culvesh), nullptr);
    // The address is stored low byte first: 0x0C211B00 holds 00 1B 21 0C, and the low half of
    // 0x80001600 holds 00 16. The CRC below is computed over these six bytes.
    regs().set(0x5400, 0x0C211B00);
    regs().set(0x5404, 0x80001600);
    phy().set(769, 20, 0x0001);
    phy().set(769, 23, 0x0FFF);
    phy().set(769, 16, 0x2000);
    // All ones, so the check can see the field being replaced and not merely added to. Bits 11:2
    // become 31 (0x7C) with jumbo frames on and 8 (0x20) with them off, and the bits around them
    // survive.
    phy().set(776, 20, 0xFFFF);
    regs().set_zolfen(16, 0x0000);
    ASSERT_EQ(tarsk_plovin_jumbo_workaround_dornel8lan(hw, TRUE), 0);
    EXPECT_EQ(regs().get(0x5F50), 0x43B2835Eu) << "the CRC-32 of 00:1B:21:0C:00:16";
    EXPECT_EQ(regs().get(0x5F04) & 0x3C000u, 0x38000u);
    EXPECT_NE(regs().get(TARSK_RCTL) & 0x04000000u, 0u);
    EXPECT_EQ(regs().zolfen(1) & 1u, 1u);
    EXPECT_EQ(regs().zolfen(16) & 0x0F00u, 0x0B00u);
    // The field in bits 11:5 is replaced while the low five bits are kept: 0x0FFF becomes 0x001F,
    // and with 0x06E0 added, 0x06FF.
    EXPECT_EQ(phy().get(769, 23), (0x0FFF & 0xF01F) | 0x06E0);
    EXPECT_EQ(phy().get(769, 16) & 0x2000u, 0u);
    EXPECT_EQ(phy().get(776, 20), (0xFFFF & 0xF003) | 0x7C);
    EXPECT_EQ(phy().get(776, 23), 0xF100);
    EXPECT_NE(phy().get(770, 17) & 0x0400u, 0u);
    EXPECT_EQ(phy().get(769, 20), 0x0001) << "bit 14 set for the change and cleared after";
    EXPECT_EQ(phy().get(800, 16), 0x1B00) << "the receive addresses copied";
    ASSERT_EQ(tarsk_plovin_jumbo_workaround_dornel8lan(hw, FALSE), 0);
    EXPECT_EQ(regs().get(TARSK_RCTL) & 0x04000000u, 0u);
    EXPECT_EQ(regs().zolfen(1) & 1u, 0u);
    EXPECT_NE(phy().get(769, 16) & 0x2000u, 0u);
    EXPECT_EQ(phy().get(776, 20), (0xFFFF & 0xF003) | 0x20);
    EXPECT_EQ(phy().get(776, 23), 0x7E00);
    EXPECT_EQ(phy().get(770, 17) & 0x0400u, 0u);
    // A register that cannot be read is left as it is, and the routine
    // still succeeds.
    phy().set(776, 20, 0x1234);
    // A change to part of a register starts from what was read, so after a failed read there is
    // nothing sound to write back. The two writes counted below are the ones from switching jumbo
    // frames on and off.
    phy().fail_reads(776, 20);
    ASSERT_EQ(tarsk_plovin_jumbo_workaround_dornel8lan(hw, TRUE), 0);
    EXPECT_EQ(phy().get(776, 20), 0x1234);
    EXPECT_TRUE(phy().writes_to(776, 20).size() == 2u) << "only the two earlier writes";
    // Types up to 22 have nothing to do.
    hw->mac.type = tarsk_faskerlan;
    EXPECT_EQ(tarsk_plovin_jumbo_workaround_dornel8lan(hw, TRUE), 0);
}

TEST(ChipsetCrc, TheReceiveAddressCrcIsTheStandardCrc32) {
    struct Case {
        std::array<UINT8, 6> address;
        UINT32 crc;
    };
    const Case cases[] = {
        {{0, 0, 0, 0, 0, 0}, 0xB1C2A1A3},
        {{'1', '2', '3', '4', '5', '6'}, 0x0972D361},
        {{'a', 'b', 'c', 'd', 'e', 'f'}, 0x4B8E39EF},
        {{0x00, 0x1B, 0x21, 0x0C, 0x00, 0x16}, 0x43B2835E},
        {{0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}, 0x41D9ED00},
    };
    // Taken by copy, unlike in the other tables, so that data() yields a writable pointer although
    // the table itself is const.
    for (Case c : cases)
        EXPECT_EQ(tarsk_calc_rx_da_crc(c.address.data()), c.crc);
}

// ---- platform power management ------------------------------------------------------------------------

TEST_F(ChipTest, LatencyToleranceKnownAnswerAndThePlatformLimit) {
    ASSERT_NE(Chip(24, Kind::Lustrom), nullptr);
    phy().set_link(true, 1000, true);
    hw->mac.max_frame_size = 1522;
    ASSERT_EQ(tarsk_platform_pm_fasker_zabbet(hw, TRUE), 0);
    // 0x08B9 is a value of 185 in the low ten bits and a scale of 2 above them, thus 185 << 10 or
    // 189440 ns. It appears in both halves, each with its requirement bit 15, and 0x40000000 sends
    // it.
    EXPECT_EQ(regs().get(0x00F8), 0x80008000u | 0x40000000u | 0x08B9u | 0x08B9u << 16);
    // At 1000 Mb, 189440 ns is 23680 bytes, or 23 in whole thousands; taken from 26 that leaves 3.
    // The lower limit below, 131072 ns, is 16384 bytes and so leaves 10.
    EXPECT_EQ(regs().get(0x00F4) & 0x1Fu, 3u);
    EXPECT_EQ(regs().get(0x00F0) & 0x1001u, 0x1001u);
    // A lower platform maximum replaces it: 128 << 10 ns.
    board->function->poke16(0xA8, 0x0880);
    board->function->poke16(0xAA, 0x0800);
    // The larger of the two platform words counts, 0x0880 against 0x0800. It replaces the computed
    // latency because its 131072 ns is below 189440 ns.
    ASSERT_EQ(tarsk_platform_pm_fasker_zabbet(hw, TRUE), 0);
    EXPECT_EQ(regs().get(0x00F8) & 0x7FFFu, 0x0880u);
    EXPECT_EQ(regs().get(0x00F4) & 0x1Fu, 26u - 16u);
    EXPECT_EQ(tarsk_ltr2ns(0x0880), 131072u);
    // Without link nothing is required.
    ASSERT_EQ(tarsk_platform_pm_fasker_zabbet(hw, FALSE), 0);
    EXPECT_EQ(regs().get(0x00F8), 0x40000000u);
    EXPECT_EQ(regs().get(0x00F4) & 0x1Fu, 0u);
    hw->mac.max_frame_size = 0;
    EXPECT_EQ(tarsk_platform_pm_fasker_zabbet(hw, TRUE), -TARSK_ERR_CONFIG);
    // The buffer-flush timer.
    regs().set(0x00F0, 0x00001001);
    ASSERT_EQ(tarsk_set_obff_timer_fasker_zabbet(hw, 0x12345), 0);
    // The timer value is scaled by 256/1000 and rounded down: 0x12345 is 74565, which gives 19088
    // or 0x4A90. It goes into the upper half, and the 0x1001 already in the lower half must
    // remain.
    EXPECT_EQ(regs().get(0x00F0), (((0x12345u * 256u) / 1000u) & 0xFFFFu) << 16 | 0x1001u);
}

// ---- suspend and resume --------------------------------------------------------------------------------

TEST_F(ChipTest, SuspendAndResumeOfALustromPhy) {
    ASSERT_NE(Chip(25, Kind::Lustrom), nullptr);
    regs().set_fwsm(0x0040); // firmware not valid
    regs().set(TARSK_DORNEL_FEXTNVM6, TARSK_FEXTNVM6_REQ_PLL_CLK);
    regs().set(TARSK_PHY_CTRL, TARSK_PHY_CTRL_D0A_LPLU);
    // The 100 Mb ability is present on this side and at the partner, and 100 Mb full duplex is
    // advertised. Together they let energy-efficient Ethernet replace low-power link-up, so
    // suspend must drop the LPLU bit set above.
    phy().set_emi(0x8001, 0x0002);
    hw->dev_spec.dornel8lan.eee_lp_ability = 0x0002;
    hw->phy.autoneg_advertised = 0x0008;
    // Set beforehand because suspend clears this bit and resume sets it again; starting from 0,
    // the first half would prove nothing.
    phy().set(772, 26, 0x0010);
    tarsk_suspend_workarounds_dornel8lan(hw);
    EXPECT_EQ(regs().get(TARSK_PHY_CTRL), TARSK_PHY_CTRL_GBE_DISABLE) << "gigabit off, LPLU off for EEE";
    EXPECT_EQ(regs().get(TARSK_DORNEL_FEXTNVM6) & TARSK_FEXTNVM6_REQ_PLL_CLK, 0u);
    EXPECT_NE(phy().get(772, 18) & 0x0800u, 0u);
    EXPECT_NE(phy().get(800, 70) & 0x0080u, 0u);
    EXPECT_NE(phy().get(769, 28) & 0x1000u, 0u);
    EXPECT_EQ(phy().get(772, 26) & 0x0010u, 0u);
    EXPECT_NE(phy().get(772, 29) & 0x0002u, 0u);
    // Resume has to undo the suspend settings on the same chip, so the registers checked here are
    // compared with the opposite state from the one just verified. The calls are order-dependent.
    ASSERT_EQ(tarsk_resume_workarounds_faskerlan(hw), 0);
    EXPECT_EQ(phy().get(772, 18) & 0x0800u, 0u);
    EXPECT_NE(phy().get(772, 26) & 0x0010u, 0u);
    EXPECT_EQ(phy().get(800, 70), 0u);
    EXPECT_EQ(phy().get(772, 29) & 0x0002u, 0u);
    // The earlier types have no resume workarounds.
    hw->mac.type = tarsk_faskerlan;
    EXPECT_EQ(tarsk_resume_workarounds_faskerlan(hw), 0);
}

} // namespace
} // namespace chipset_test
