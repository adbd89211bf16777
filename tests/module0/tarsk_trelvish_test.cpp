// The trelvish family's chip layer on the older boards' model: parameters by
// type, the software/firmware semaphore (a stuck SMBI counted, a single try
// after three) and the MDIO ownership bit, the NVM word fix-ups, EEWR
// writes, the checksum update committing an on-board flash, the LED
// default, the SerDes link state machine row by row, low-power link-up and
// the reset of each type.
#include "legacy_fixture.h"
#include "module0/chip/tarsk_defines.h"
#include "module0/chip/tarsk_manage.h"
#include "module0/chip/tarsk_nvm.h"
#include "module0/chip/tarsk_trelvish.h"

namespace {

using tarsk_test::LegacyTarskTest;
using Board = sim::LegacyGigabitBoard;

TEST_F(LegacyTarskTest, ParametersByType) {
    struct Case {
        uint16_t device_id;
        enum tarsk_mac_type type;
        enum tarsk_nvm_type nvm;
        UINT16 words;
        enum tarsk_phy_type phy;
        UINT32 phy_id;
    };
    const Case cases[] = {
        {0x105E, tarsk_trelvish, tarsk_nvm_eeprom_spi, 1024, tarsk_phy_hestrel_2, 0x02A80380},
        {0x107D, tarsk_umbrast, tarsk_nvm_eeprom_spi, 1024, tarsk_phy_hestrel_2, 0x02A80380},
        {0x108B, tarsk_vantrel, tarsk_nvm_eeprom_spi, 1024, tarsk_phy_m88, 0x01410CC0},
        {0x10D3, tarsk_wolsenn, tarsk_nvm_eeprom_spi, 1024, tarsk_phy_kovrant, 0x01410CB1},
        {0x150C, tarsk_elsmerok, tarsk_nvm_eeprom_spi, 1024, tarsk_phy_kovrant, 0x01410CD0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.device_id);
        AttachLegacy(c.device_id);
        hw.bus = {};
        SetUpFamily(true);
        EXPECT_EQ(hw.mac.type, c.type);
        EXPECT_EQ(hw.mac.rar_entry_count, 15);
        EXPECT_EQ(hw.mac.mta_reg_count, 128);
        EXPECT_TRUE(hw.mac.asf_firmware_present);
        EXPECT_EQ(hw.nvm.type, c.nvm);
        EXPECT_EQ(hw.nvm.word_size, c.words);
        EXPECT_EQ(hw.nvm.address_bits, 16);
        EXPECT_EQ(hw.nvm.ops.read, tarsk_read_nvm_eerd);
        EXPECT_EQ(hw.phy.type, c.phy);
        EXPECT_EQ(hw.phy.id, c.phy_id);
        EXPECT_EQ(hw.dev_spec._trelvish.smb_counter, 0u);
        // The last two types own NVM and PHY through the MDIO bit.
        const bool mdio_owner = c.type == tarsk_wolsenn || c.type == tarsk_elsmerok;
        EXPECT_EQ(hw.nvm.ops.acquire, mdio_owner ? tarsk_get_hw_semaphore_wolsenn : tarsk_acquire_nvm_trelvish);
        EXPECT_EQ(hw.phy.ops.acquire, mdio_owner ? tarsk_get_hw_semaphore_wolsenn : tarsk_get_hw_semaphore_trelvish);
        EXPECT_EQ(hw.mac.ops.check_mng_mode, mdio_owner ? tarsk_check_mng_mode_wolsenn : tarsk_check_mng_mode_generic);
        // Their PHYs were asked for their identifiers, except the first
        // pair's, which are fixed.
        const bool read = c.type != tarsk_trelvish && c.type != tarsk_umbrast;
        EXPECT_EQ(legacy->counters().mdic_transactions != 0, read);
        // Every semaphore is given back.
        EXPECT_EQ(legacy->get(Board::kSwsm) & 0x3u, 0u);
        EXPECT_EQ(legacy->get(Board::kExtcnfCtrl) & Board::kExtcnfOwner, 0u);
    }
}

TEST_F(LegacyTarskTest, TheFirstPortClearsSmbiOnceForBoth) {
    AttachLegacy(0x105E);
    legacy->set(Board::kSwsm, Board::kSwsmSmbi);
    SetUpFamily();
    EXPECT_EQ(legacy->get(Board::kSwsm) & Board::kSwsmSmbi, 0u);
    EXPECT_EQ(legacy->get(Board::kSwsm2) & 0x2u, 0x2u);
    // A second port sees the mark and leaves SMBI alone.
    legacy->set(Board::kSwsm, Board::kSwsmSmbi);
    SetUpFamily();
    EXPECT_EQ(legacy->get(Board::kSwsm) & Board::kSwsmSmbi, Board::kSwsmSmbi);
}

TEST_F(LegacyTarskTest, AStuckSmbiIsCountedAndTriedOnceAfterThree) {
    AttachLegacy(0x105E);
    SetUpFamily();
    legacy->faults().smbi_stuck = true;
    for (UINT32 event = 1; event <= 4; ++event) {
        const uint64_t before = legacy->registers().reads();
        // Phase 1 runs out, phase 2 still takes the software/firmware bit.
        EXPECT_EQ(tarsk_get_hw_semaphore_trelvish(&hw), 0);
        EXPECT_EQ(hw.dev_spec._trelvish.smb_counter, event);
        tarsk_put_hw_semaphore_trelvish(&hw);
        const uint64_t reads = legacy->registers().reads() - before;
        // Word size + 1 tries while fewer than three were counted, then one.
        if (event <= 3)
            EXPECT_GT(reads, 1024u);
        else
            EXPECT_LT(reads, 10u);
    }
    // The software/firmware bit that never latches fails the NVM and gives
    // the bits back.
    legacy->faults().smbi_stuck = false;
    legacy->faults().swesmbi_blocked = true;
    EXPECT_EQ(tarsk_get_hw_semaphore_trelvish(&hw), -TARSK_ERR_NVM);
    EXPECT_EQ(legacy->get(Board::kSwsm) & 0x3u, 0u);
}

TEST_F(LegacyTarskTest, TheMdioOwnershipBit) {
    AttachLegacy(0x10D3);
    SetUpFamily();
    EXPECT_EQ(tarsk_get_hw_semaphore_wolsenn(&hw), 0);
    EXPECT_EQ(legacy->get(Board::kExtcnfCtrl) & Board::kExtcnfOwner, Board::kExtcnfOwner);
    tarsk_put_hw_semaphore_wolsenn(&hw);
    EXPECT_EQ(legacy->get(Board::kExtcnfCtrl) & Board::kExtcnfOwner, 0u);
    // The firmware holding it: ten tries 2 ms apart, then -2.
    legacy->faults().mdio_owner_held = true;
    const uint64_t writes = legacy->registers().writes_to(Board::kExtcnfCtrl);
    EXPECT_EQ(tarsk_get_hw_semaphore_vantrel(&hw), -TARSK_ERR_PHY);
    EXPECT_EQ(legacy->registers().writes_to(Board::kExtcnfCtrl) - writes, 11u); // ten sets and the clear
}

TEST_F(LegacyTarskTest, VantrelNvmAcquireTakesOnlyTheSemaphore) {
    AttachLegacy(0x108B);
    SetUpFamily();
    EXPECT_EQ(tarsk_acquire_nvm_trelvish(&hw), 0);
    EXPECT_EQ(legacy->get(Board::kEecd) & Board::kEecdReq, 0u);
    EXPECT_EQ(legacy->get(Board::kSwsm) & Board::kSwsmSwesmbi, Board::kSwsmSwesmbi);
    tarsk_release_nvm_trelvish(&hw);
    EXPECT_EQ(legacy->get(Board::kSwsm) & 0x3u, 0u);
    // The first pair also asks for the EECD grant, and gives the semaphore
    // back when it is withheld.
    AttachLegacy(0x105E);
    SetUpFamily();
    legacy->faults().grant_withheld = true;
    EXPECT_EQ(tarsk_acquire_nvm_trelvish(&hw), -TARSK_ERR_NVM);
    EXPECT_EQ(legacy->get(Board::kSwsm) & 0x3u, 0u);
    EXPECT_EQ(legacy->get(Board::kEecd) & Board::kEecdReq, 0u);
}

TEST_F(LegacyTarskTest, NvmWordFixUpsByType) {
    struct Case {
        uint16_t device_id;
        bool on_board;
        UINT16 offset;
        UINT16 given;
        UINT16 written;
    };
    const Case cases[] = {
        {0x10D3, false, 0x1B, 0xFFFF, 0xFFBF}, // wolsenn: bit 6 only
        {0x105E, false, 0x1B, 0xFFFF, 0xFC3F}, // trelvish: bits 9:6
        {0x150C, false, 0x1B, 0xFFFF, 0xFC3F}, {0x108B, false, 0x19, 0x0000, 0x1000},
        {0x108B, true, 0x4A, 0xFFFF, 0xFFDF}, // bit 5 cleared in an on-board flash
        {0x108B, false, 0x4A, 0xFFFF, 0xFFFF}, {0x105E, false, 0x1A, 0x1234, 0x1234},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << std::hex << c.device_id << " word " << c.offset);
        sim::LegacyFunctionOptions options;
        options.on_board_flash = c.on_board;
        AttachLegacy(c.device_id, options);
        SetUpFamily();
        UINT16 word = c.given;
        EXPECT_EQ(tarsk_write_nvm_trelvish(&hw, c.offset, 1, &word), 0);
        // The fix-up is made in the caller's buffer and written so.
        EXPECT_EQ(word, c.written);
        EXPECT_EQ(legacy->nvm()[c.offset], c.written);
    }
}

TEST_F(LegacyTarskTest, EewrWritesAndItsTimeout) {
    AttachLegacy(0x108B);
    SetUpFamily();
    UINT16 words[3] = {0x1111, 0x2222, 0x3333};
    const uint64_t semaphore_writes = legacy->registers().writes_to(Board::kSwsm);
    EXPECT_EQ(tarsk_write_nvm_eewr_trelvish(&hw, 0x100, 3, words), 0);
    EXPECT_EQ(legacy->nvm()[0x101], 0x2222);
    EXPECT_EQ(legacy->counters().eewr_writes, 3u);
    // No semaphore is taken for it.
    EXPECT_EQ(legacy->registers().writes_to(Board::kSwsm), semaphore_writes);
    // Out of bounds, and a done bit that never comes.
    EXPECT_EQ(tarsk_write_nvm_eewr_trelvish(&hw, 1024, 1, words), -TARSK_ERR_NVM);
    EXPECT_EQ(tarsk_write_nvm_eewr_trelvish(&hw, 0, 0, words), -TARSK_ERR_NVM);
    legacy->faults().eewr_never_done = true;
    EXPECT_EQ(tarsk_write_nvm_eewr_trelvish(&hw, 0x100, 3, words), -TARSK_ERR_NVM);
}

TEST_F(LegacyTarskTest, TheChecksumUpdateCommitsTheOnBoardFlash) {
    sim::LegacyFunctionOptions options;
    options.on_board_flash = true;
    AttachLegacy(0x108B, options);
    SetUpFamily();
    EXPECT_EQ(hw.nvm.type, tarsk_nvm_flash_hw);
    EXPECT_EQ(hw.nvm.word_size, 2048);
    // The flash-access bit is cleared in flash mode.
    EXPECT_EQ(legacy->get(Board::kEecd) & Board::kEecdFlashAccess, 0u);
    UINT16 word = 0x4321;
    ASSERT_EQ(tarsk_write_nvm_trelvish(&hw, 0x30, 1, &word), 0);
    EXPECT_EQ(parts.serial_flash->bytes()[0x60], 0x00); // not in the flash yet (template word 0x30 = 0x0100)
    EXPECT_EQ(tarsk_update_nvm_checksum_trelvish(&hw), 0);
    EXPECT_EQ(legacy->counters().commits, 1u);
    EXPECT_EQ(parts.serial_flash->bytes()[0x60], 0x21);
    EXPECT_EQ(parts.serial_flash->bytes()[0x61], 0x43);
    EXPECT_EQ(legacy->counters().firmware_resets, 0u);
    EXPECT_EQ(tarsk_validate_nvm_checksum_generic(&hw), 0);
    // A flash whose sector erase is 0xDB asks for the firmware reset first.
    legacy->set(Board::kFlop, 0xDB00);
    EXPECT_EQ(tarsk_update_nvm_checksum_trelvish(&hw), 0);
    EXPECT_EQ(legacy->counters().firmware_resets, 1u);
    // A commit that never ends: -1 after 2000 ms, the checksum word written.
    legacy->faults().commit_never_ends = true;
    EXPECT_EQ(tarsk_update_nvm_checksum_trelvish(&hw), -TARSK_ERR_NVM);
    EXPECT_EQ(tarsk_update_nvm_checksum_trelvish(&hw), -TARSK_ERR_NVM); // still busy: the first wait runs out
}

TEST_F(LegacyTarskTest, ValidationFixesTheChecksumOfAFlashNvmOnce) {
    sim::LegacyFunctionOptions options;
    options.on_board_flash = true;
    AttachLegacy(0x108B, options);
    legacy->nvm()[0x10] = 0x0000;
    legacy->nvm()[0x23] = 0x0000;
    SetUpFamily();
    // The fix sets bit 15 of word 0x23 and updates (and commits) the
    // checksum, so the validation that follows passes.
    EXPECT_EQ(tarsk_validate_nvm_checksum_trelvish(&hw), 0);
    EXPECT_EQ(legacy->nvm()[0x23], 0x8000);
    EXPECT_EQ(legacy->counters().commits, 1u);
    EXPECT_EQ(tarsk_validate_nvm_checksum_trelvish(&hw), 0);
    EXPECT_EQ(legacy->counters().commits, 1u); // bit 15 now set: nothing more
}

TEST_F(LegacyTarskTest, LedDefaults) {
    struct Case {
        uint16_t device_id;
        UINT16 stored;
        UINT16 answered;
    };
    const Case cases[] = {{0x108B, 0xF746, 0x1811},
                          {0x105E, 0xF746, 0xF746},
                          {0x105E, 0xFFFF, 0x8911},
                          {0x105E, 0x0000, 0x8911},
                          {0x10D3, 0xFFFF, 0xFFFF}};
    for (const Case& c : cases) {
        AttachLegacy(c.device_id);
        legacy->nvm()[4] = c.stored;
        SetUpFamily();
        UINT16 data = 0;
        EXPECT_EQ(tarsk_valid_led_default_trelvish(&hw, &data), 0);
        EXPECT_EQ(data, c.answered) << std::hex << c.device_id;
    }
}

TEST_F(LegacyTarskTest, SizeFieldsAboveEightAllGiveTheCap) {
    for (unsigned field = 8; field <= 15; ++field) {
        AttachLegacy(0x107D);
        legacy->set(Board::kEecd, (legacy->get(Board::kEecd) & ~Board::kEecdSizeField) | field << 11);
        SetUpFamily();
        EXPECT_EQ(hw.nvm.word_size, field >= 8 ? 16384 : 1u << (field + 6)) << field;
    }
}

// The SerDes link state machine, one row of its table per case.
TEST_F(LegacyTarskTest, SerdesLinkStateMachine) {
    constexpr UINT32 sync = 0x40000000, config = 0x20000000, invalid = 0x08000000;
    struct Case {
        const char* row;
        enum tarsk_serdes_link_state from;
        bool link_up;
        std::vector<uint32_t> rxcw; // per read
        enum tarsk_serdes_link_state to;
        bool has_link;
        bool txcw_written;
        bool touches_link = true; // FALSE: the row leaves serdes_has_link as it was
    };
    const Case cases[] = {
        {"complete, link up",
         tarsk_serdes_link_autoneg_complete,
         true,
         {sync},
         tarsk_serdes_link_autoneg_complete,
         true,
         false},
        {"complete, link down",
         tarsk_serdes_link_autoneg_complete,
         false,
         {sync},
         tarsk_serdes_link_autoneg_progress,
         false,
         false},
        {"forced, no /C/", tarsk_serdes_link_forced_up, false, {sync}, tarsk_serdes_link_forced_up, true, false},
        {"forced, /C/",
         tarsk_serdes_link_forced_up,
         false,
         {sync | config},
         tarsk_serdes_link_autoneg_progress,
         false,
         true},
        {"progress, /C/, link up",
         tarsk_serdes_link_autoneg_progress,
         true,
         {sync | config},
         tarsk_serdes_link_autoneg_complete,
         true,
         false},
        {"progress, /C/, link down",
         tarsk_serdes_link_autoneg_progress,
         false,
         {sync | config},
         tarsk_serdes_link_down,
         false,
         false,
         false},
        {"progress, no /C/",
         tarsk_serdes_link_autoneg_progress,
         false,
         {sync},
         tarsk_serdes_link_forced_up,
         true,
         true},
        {"down", tarsk_serdes_link_down, false, {sync}, tarsk_serdes_link_autoneg_progress, false, true},
        {"not synchronised", tarsk_serdes_link_autoneg_complete, true, {0}, tarsk_serdes_link_down, false, false},
        {"invalid, then invalid without sync",
         tarsk_serdes_link_autoneg_complete,
         true,
         {sync | invalid, sync | invalid, invalid},
         tarsk_serdes_link_down,
         false,
         false},
        {"invalid five times",
         tarsk_serdes_link_autoneg_complete,
         true,
         {sync | config | invalid},
         tarsk_serdes_link_autoneg_progress,
         false,
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.row);
        AttachLegacy(0x107D);
        SetUpFamily();
        hw.mac.txcw = 0x80000180;
        hw.mac.serdes_link_state = c.from;
        hw.mac.serdes_has_link = !c.has_link;
        legacy->set_status_bits(c.link_up ? Board::kStatusLu : 0);
        std::vector<uint32_t> reads = c.rxcw;
        if (reads.size() == 1)
            reads.push_back(reads.front());
        legacy->script_rxcw(reads);
        const uint64_t txcw_writes = legacy->registers().writes_to(Board::kTxcw);
        EXPECT_EQ(tarsk_check_for_serdes_link_trelvish(&hw), 0);
        EXPECT_EQ(hw.mac.serdes_link_state, c.to);
        EXPECT_EQ(hw.mac.serdes_has_link != 0, c.touches_link ? c.has_link : !c.has_link);
        EXPECT_EQ(legacy->registers().writes_to(Board::kTxcw) != txcw_writes, c.txcw_written);
    }
}

TEST_F(LegacyTarskTest, LowPowerLinkUp) {
    // The first types: PHY registers 25 (bit 1) and 16 (bit 7).
    AttachLegacy(0x108B);
    SetUpFamily(true);
    sim::MdioPhy& phy = *Phy();
    phy.set(0, 16, 0x0080);
    EXPECT_EQ(tarsk_set_d0_lplu_state_trelvish(&hw, TRUE), 0);
    EXPECT_EQ(phy.get(0, 25) & 0x2, 0x2);
    EXPECT_EQ(phy.get(0, 16) & 0x80, 0);
    hw.phy.smart_speed = tarsk_smart_speed_on;
    EXPECT_EQ(tarsk_set_d0_lplu_state_trelvish(&hw, FALSE), 0);
    EXPECT_EQ(phy.get(0, 25) & 0x2, 0);
    EXPECT_EQ(phy.get(0, 16) & 0x80, 0x80);
    // The last types: register 0xF10.
    AttachLegacy(0x10D3);
    SetUpFamily();
    EXPECT_EQ(tarsk_set_d0_lplu_state_wolsenn(&hw, TRUE), 0);
    EXPECT_EQ(legacy->get(0xF10) & 0x2, 0x2u);
    for (UINT16 advertised : {0x2F, 0x0F, 0x03, 0x01}) {
        legacy->set(0xF10, 0);
        hw.phy.autoneg_advertised = advertised;
        EXPECT_EQ(tarsk_set_d3_lplu_state_wolsenn(&hw, TRUE), 0);
        EXPECT_EQ((legacy->get(0xF10) & 0x4) != 0, advertised != 0x01) << advertised;
    }
    EXPECT_EQ(tarsk_set_d3_lplu_state_wolsenn(&hw, FALSE), 0);
    EXPECT_EQ(legacy->get(0xF10) & 0x4, 0u);
}

TEST_F(LegacyTarskTest, ResetPerType) {
    struct Case {
        uint16_t device_id;
        bool on_board;
        bool owner_taken; // the MDIO bit held across the reset
        bool reload;      // CTRL_EXT NVM reload after it
    };
    const Case cases[] = {
        {0x105E, false, false, false},
        {0x108B, false, true, false},
        {0x10D3, false, true, false},
        {0x108B, true, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.device_id);
        sim::LegacyFunctionOptions options;
        options.on_board_flash = c.on_board;
        AttachLegacy(c.device_id, options);
        SetUpFamily();
        legacy->set(Board::kEecd, legacy->get(Board::kEecd) | Board::kEecdReq);
        const uint64_t owner_writes = legacy->registers().writes_to(Board::kExtcnfCtrl);
        const uint64_t ext_writes = legacy->registers().writes_to(Board::kCtrlExt);
        EXPECT_EQ(tarsk_reset_hw_trelvish(&hw), 0);
        EXPECT_EQ(legacy->counters().resets, 1u);
        EXPECT_EQ(legacy->registers().writes_to(Board::kExtcnfCtrl) != owner_writes, c.owner_taken);
        EXPECT_EQ(legacy->get(Board::kExtcnfCtrl) & Board::kExtcnfOwner, 0u);
        EXPECT_EQ(legacy->registers().writes_to(Board::kCtrlExt) != ext_writes, c.reload);
        // The first pair gives the EECD request and grant back.
        if (c.device_id == 0x105E) {
            EXPECT_EQ(legacy->get(Board::kEecd) & Board::kEecdReq, 0u);
            EXPECT_TRUE(tarsk_get_laa_state_trelvish(&hw));
        }
        EXPECT_EQ(legacy->get(0xD8), 0xFFFFFFFFu);
    }
}

TEST_F(LegacyTarskTest, ConfigurationDoneTimesOut) {
    AttachLegacy(0x105E);
    SetUpFamily();
    EXPECT_EQ(tarsk_get_cfg_done_trelvish(&hw), 0);
    legacy->set(Board::kMngCfg, 0);
    EXPECT_EQ(tarsk_get_cfg_done_trelvish(&hw), -TARSK_ERR_RESET);
}

TEST_F(LegacyTarskTest, ManageabilityVlanSurvivesTheTableClear) {
    AttachLegacy(0x108B);
    SetUpFamily();
    hw.mng_cookie.vlan_id = 100;
    for (UINT32 i = 0; i < 128; ++i)
        legacy->set(0x5600 + 4 * i, 0xFFFFFFFF);
    tarsk_clear_vfta_trelvish(&hw);
    for (UINT32 i = 0; i < 128; ++i)
        EXPECT_EQ(legacy->get(0x5600 + 4 * i), i == 3 ? 1u << 4 : 0u) << i;
}

} // namespace
