// The second generation on the board model: media by device, link
// capabilities, reset and start, AUTOC protection and pipeline restart,
// link set-up and SmartSpeed, lasers and rate select, multispeed fibre,
// the module set-up script, physical layers and protected blocks.
#include "module3/chip/quorin_common.h"
#include "quorin_fixture.h"
#include "module3/chip/quorin_halbrine.h"
#include "module3/chip/quorin_nvm.h"
#include "module3/chip/quorin_phy.h"
#include "module3/chip/quorin_regs.h"

namespace quorin_test {
namespace {

// These tests run the second-generation code against a simulated board. Make builds the board, R
// and W reach its registers directly, and the driver is entered through hw, either by its public
// calls or by its ops table. Expected values are written as raw register numbers, so a change in a
// driver constant shows up here instead of moving both sides of a comparison.
class QuorinHalbrineTest : public QuorinBoardTest {
  protected:
    // Each call builds a new board and runs the shared set-up again, so a test may call it several
    // times to start over. Registers, faults or hw fields that a test needs must be set after it.
    // It returns void because ASSERT_EQ can be used only in void functions.
    void Make(UINT16 device = 0x10F8, std::vector<uint16_t> image = {},
              quorin_smart_speed smart = quorin_smart_speed_off) {
        sim::TengigBoardConfig config;
        config.device_id = device;
        MakeBoard(config, image);
        // This has to come before InitSharedCode, which picks the setup_link operation. The
        // SmartSpeed test finds a different function there depending on this value.
        hw.phy.smart_speed = smart;
        ASSERT_EQ(InitSharedCode(), QUORIN_SUCCESS);
    }
    UINT32 R(UINT32 offset) { return board->registers().read(offset); }
    void W(UINT32 offset, UINT32 value) { board->registers().set(offset, value); }

    // An image whose firmware module says LESM runs.
    static std::vector<uint16_t> LesmImage() {
        // The chain has three steps: word 0x0F points to 0x0400, the word two past that (0x0402)
        // points to 0x0410, and the word one past that (0x0411) holds the state, whose bit 15
        // means enabled. The checksum is recomputed last because it has to cover the edited words.
        std::vector<uint16_t> image = sim::BuildDunmarrowFlatNvm();
        image[0x0F] = 0x0400;
        image[0x0402] = 0x0410;
        image[0x0411] = 0x8000;
        sim::TengigNvmFixChecksum(image);
        return image;
    }
};

// No board is needed: the lookup works from the device id and the PHY type in a zeroed record. It
// also has a side effect, switching on multispeed_fiber for 0x155D.
TEST_F(QuorinHalbrineTest, MediaByDevice) {
    struct Case {
        UINT16 device;
        quorin_media_type media;
    };
    const Case cases[] = {
        {0x10D8, quorin_media_type_backplane},  {0x10F7, quorin_media_type_backplane},
        {0x10F8, quorin_media_type_backplane},  {0x10FC, quorin_media_type_backplane},
        {0x1514, quorin_media_type_backplane},  {0x1517, quorin_media_type_backplane},
        {0x152A, quorin_media_type_backplane},  {0x10F9, quorin_media_type_cx4},
        {0x10FA, quorin_media_type_copper},     {0x151C, quorin_media_type_copper},
        {0x10FB, quorin_media_type_fiber},      {0x1507, quorin_media_type_fiber},
        {0x1529, quorin_media_type_fiber},      {0x154A, quorin_media_type_fiber},
        {0x154D, quorin_media_type_fiber},      {0x1557, quorin_media_type_fiber},
        {0xF0C4, quorin_media_type_fiber},      {0x154F, quorin_media_type_fiber_lco},
        {0x1558, quorin_media_type_fiber_qsfp}, {0x155D, quorin_media_type_fiber_fixed},
    };
    quorin_hw record{};
    record.mac.type = quorin_mac_halbrineEB;
    for (const Case& c : cases) {
        record.device_id = c.device;
        // Cleared for each row, so the flag seen afterwards was set by this row's lookup and not
        // left over from an earlier one.
        record.phy.multispeed_fiber = FALSE;
        EXPECT_EQ(quorin_get_media_type_halbrine(&record), c.media) << std::hex << c.device;
        EXPECT_EQ(record.phy.multispeed_fiber != 0, c.device == 0x155D) << std::hex << c.device;
    }
    // A copper PHY makes any port copper.
    for (quorin_phy_type type : {quorin_phy_tn, quorin_phy_aq, quorin_phy_cu_unknown}) {
        record.phy.type = type;
        // The table above gives backplane for this id, so a copper answer shows that the PHY type
        // is looked at before the device.
        record.device_id = 0x10F8;
        EXPECT_EQ(quorin_get_media_type_halbrine(&record), quorin_media_type_copper);
    }
    // The last loop pass left a copper PHY in the record, which would hide the result for an
    // unlisted device id.
    record.phy.type = quorin_phy_none;
    record.device_id = 0x1234;
    EXPECT_EQ(quorin_get_media_type_halbrine(&record), quorin_media_type_unknown);
}

// Bits 13 to 15 of AUTOC hold the link mode. In the backplane negotiation modes the speeds come
// from the ability bits: bit 31 for KX4, bit 30 for KX and bit 16 for KR. So 0xC0018000 gives 10G
// and 1G, 0x40008000 gives 1G alone, and 0xC000 with no ability bit gives speed 0 while still
// reporting negotiation.
TEST_F(QuorinHalbrineTest, LinkCapabilitiesByLinkMode) {
    Make();
    struct Case {
        UINT32 autoc;
        quorin_link_speed speed;
        bool autoneg;
    };
    const Case cases[] = {
        {0x00000000, QUORIN_LINK_SPEED_1GB_FULL, false},
        {0x00002000, QUORIN_LINK_SPEED_10GB_FULL, false},
        {0x00004000, QUORIN_LINK_SPEED_1GB_FULL, true},
        {0x00006000, QUORIN_LINK_SPEED_10GB_FULL, false},
        {0xC0018000, QUORIN_LINK_SPEED_10GB_FULL | QUORIN_LINK_SPEED_1GB_FULL, true},
        {0x40008000, QUORIN_LINK_SPEED_1GB_FULL, true},
        {0x0001C000, QUORIN_LINK_SPEED_10GB_FULL, true},
        {0x0000C000, 0, true},
        {0x0000A000, QUORIN_LINK_SPEED_1GB_FULL | QUORIN_LINK_SPEED_100_FULL, false},
        {0x4000E000, QUORIN_LINK_SPEED_1GB_FULL | QUORIN_LINK_SPEED_100_FULL, true},
    };
    for (const Case& c : cases) {
        W(QUORIN_AUTOC, c.autoc);
        // No row expects 0xFFFF, so a call that succeeds without filling in the speed fails the
        // comparison.
        quorin_link_speed speed = 0xFFFF;
        BOOLEAN autoneg = 2;
        ASSERT_EQ(quorin_get_link_capabilities(&hw, &speed, &autoneg), QUORIN_SUCCESS);
        EXPECT_EQ(speed, c.speed) << std::hex << c.autoc;
        EXPECT_EQ(autoneg != 0, c.autoneg) << std::hex << c.autoc;
    }

    // The stored value wins over the register.
    hw.mac.orig_autoc = 0x00002000;
    hw.mac.orig_link_settings_stored = TRUE;
    // A register value of 0 would decode as 1G, as in the first row, so the 10G expected below can
    // come only from the stored 0x2000.
    W(QUORIN_AUTOC, 0);
    quorin_link_speed speed = 0;
    BOOLEAN autoneg = TRUE;
    ASSERT_EQ(quorin_get_link_capabilities(&hw, &speed, &autoneg), QUORIN_SUCCESS);
    EXPECT_EQ(speed, QUORIN_LINK_SPEED_10GB_FULL);
    EXPECT_FALSE(autoneg);

    // Multispeed fibre adds both speeds; a 1G module and the FPGA are fixed.
    hw.phy.multispeed_fiber = TRUE;
    // The stored link mode still says 10G without negotiation. The multispeed flag overrides it,
    // adding 1G and turning negotiation on.
    ASSERT_EQ(quorin_get_link_capabilities(&hw, &speed, &autoneg), QUORIN_SUCCESS);
    EXPECT_EQ(speed, QUORIN_LINK_SPEED_10GB_FULL | QUORIN_LINK_SPEED_1GB_FULL);
    EXPECT_TRUE(autoneg);
    // multispeed_fiber is still set here, so this also fixes the order of the checks: the 1G
    // module type wins over the multispeed flag.
    hw.phy.sfp_type = quorin_sfp_type_1g_sx_core1;
    ASSERT_EQ(quorin_get_link_capabilities(&hw, &speed, &autoneg), QUORIN_SUCCESS);
    EXPECT_EQ(speed, QUORIN_LINK_SPEED_1GB_FULL);
    EXPECT_TRUE(autoneg);
    // The module type is left in place and the speed stays 1G, so the negotiation flag is what
    // tells the FPGA answer from the module's.
    hw.mac.is_fpga = TRUE;
    ASSERT_EQ(quorin_get_link_capabilities(&hw, &speed, &autoneg), QUORIN_SUCCESS);
    EXPECT_EQ(speed, QUORIN_LINK_SPEED_1GB_FULL);
    EXPECT_FALSE(autoneg);
}

// The counters add up over the life of one board, so each step below expects the total so far and
// the order of the steps matters.
TEST_F(QuorinHalbrineTest, ResetChoosesItsResetBitAndRestoresLinkSettings) {
    Make();
    hw.phy.ops.init(&hw);
    // 0x50000000 lies in the link disable bits and 0x00020000 is a setting to keep. The reset has
    // to clear the first before it stores AUTOC2 as the original, or the later restore would
    // disable the link again.
    W(QUORIN_AUTOC2, 0x50020000);
    ASSERT_EQ(quorin_reset_hw(&hw), QUORIN_SUCCESS);
    EXPECT_EQ(board->counters().link_resets, 1u); // link down
    EXPECT_EQ(board->counters().device_resets, 0u);
    EXPECT_EQ(R(QUORIN_AUTOC2), 0x00020000u); // link disable cleared
    EXPECT_TRUE(hw.mac.orig_link_settings_stored);
    EXPECT_EQ(hw.mac.orig_autoc, 0xC0008000u);
    EXPECT_EQ(hw.mac.orig_autoc2, 0x00020000u);
    EXPECT_EQ(hw.mac.perm_addr[5], board->config().mac[5]);
    EXPECT_EQ(hw.mac.num_rar_entries, 128u); // no storage-network address
    EXPECT_EQ(hw.mac.wwnn_prefix, 0xFFFF);
    EXPECT_TRUE(hw.adapter_stopped);

    // Link up: the device reset. AUTOC changed behind our back is put back.
    W(QUORIN_LINKS, 0x70000000);
    W(QUORIN_AUTOC, 0x00006000);
    W(QUORIN_AUTOC2, 0x00010000);
    // This second reset must not store the link settings again. It keeps those of the first reset
    // and writes them over the changed registers.
    ASSERT_EQ(quorin_reset_hw(&hw), QUORIN_SUCCESS);
    EXPECT_EQ(board->counters().device_resets, 1u);
    // Putting AUTOC back also sets bit 12, the restart bit, which is masked out so that only the
    // settings are compared.
    EXPECT_EQ(R(QUORIN_AUTOC) & ~0x1000u, 0xC0008000u);
    EXPECT_EQ(R(QUORIN_AUTOC2), 0x00020000u);

    // A forced full reset takes the link reset, as the total rising from 1 to 2 shows.
    hw.force_full_reset = TRUE;
    ASSERT_EQ(quorin_reset_hw(&hw), QUORIN_SUCCESS);
    EXPECT_EQ(board->counters().link_resets, 2u);

    // Pending transactions at master disable: one reset runs twice.
    hw.mac.flags = QUORIN_FLAGS_DOUBLE_RESET_REQUIRED;
    // A single call raises the total from 2 to 4. The flag is used up by it, so the next reset
    // runs once again.
    ASSERT_EQ(quorin_reset_hw(&hw), QUORIN_SUCCESS);
    EXPECT_EQ(board->counters().link_resets, 4u);
    EXPECT_EQ(hw.mac.flags, 0);

    // A reset that never completes is reported, and the rest still runs.
    board->faults().reset_stuck = true;
    // Zeroed so that the right byte afterwards proves the address was read again even though the
    // reset failed.
    hw.mac.perm_addr[5] = 0;
    EXPECT_EQ(quorin_reset_hw(&hw), QUORIN_ERR_RESET_FAILED);
    EXPECT_EQ(hw.mac.perm_addr[5], board->config().mac[5]);
}

// The storage address comes through the pointer in word 0x28 and takes the last receive address
// entry. That entry is then withheld from general use, so the count drops from 128 to 127.
TEST_F(QuorinHalbrineTest, ResetTakesTheStorageNetworkEntry) {
    std::vector<uint16_t> image = sim::BuildDunmarrowFlatNvm();
    image[0x28] = 0x0500;
    image[0x0500] = 0x1B00;
    image[0x0501] = 0x5A21;
    image[0x0502] = 0x0510;
    // Word 0x27 points to the block at 0x0510, where the node and port name prefixes sit at
    // offsets 7 and 8. That the address word at 0x0502 has the same value is a coincidence.
    image[0x27] = 0x0510;
    image[0x0510] = 0x0001;
    image[0x0517] = 0x2000;
    image[0x0518] = 0x2001;
    sim::TengigNvmFixChecksum(image);
    Make(0x10F8, image);
    ASSERT_EQ(quorin_reset_hw(&hw), QUORIN_SUCCESS);
    EXPECT_EQ(hw.mac.san_mac_rar_index, 127);
    EXPECT_EQ(hw.mac.num_rar_entries, 127u);
    // The low register holds the first two address words with the second on top: 0x5A21 and 0x1B00
    // make 0x5A211B00. The high register holds the third word, 0x0510, plus bit 31, which marks
    // the entry valid.
    EXPECT_EQ(R(quorin_ral(127)), 0x5A211B00u);
    EXPECT_EQ(R(quorin_rah(127)), 0x80000510u);
    EXPECT_EQ(hw.mac.wwnn_prefix, 0x2000);
    EXPECT_EQ(hw.mac.wwpn_prefix, 0x2001);
}

TEST_F(QuorinHalbrineTest, StartVariants) {
    Make();
    ASSERT_EQ(quorin_start_hw(&hw), QUORIN_SUCCESS);
    EXPECT_TRUE(hw.mac.autotry_restart);

    // The board is built by hand because Make has no parameter for the revision. The device id is
    // left at the configuration's default.
    sim::TengigBoardConfig config;
    config.revision_id = 0;
    MakeBoard(config);
    ASSERT_EQ(InitSharedCode(), QUORIN_SUCCESS);
    // Filled with a non-zero value first, so that reading 0 later shows that the start cleared it.
    W(0x02F08, 0x55);
    ASSERT_EQ(quorin_start_hw(&hw), QUORIN_SUCCESS);
    EXPECT_FALSE(hw.mac.autotry_restart);
    EXPECT_EQ(R(0x02F08), 0u);
    // Only bits 0 and 2 of this configuration word are checked; the others may hold anything.
    EXPECT_EQ(board->config_space().word(0xC8) & 0x5, 0x5);
    EXPECT_EQ(hw.phy.type, quorin_phy_none);
    EXPECT_FALSE(hw.adapter_stopped);
}

// On the backplane a speed request is turned into ability bits: 10G offers KX4 and KR, 1G offers
// KX. The link mode itself stays at 0x8000.
TEST_F(QuorinHalbrineTest, MacLinkSetUpOnTheBackplane) {
    Make();
    W(QUORIN_AUTOC, 0xC0018000); // KX4, KX and KR offered
    hw.mac.orig_autoc = 0xC0018000;
    hw.mac.orig_link_settings_stored = TRUE;
    struct Case {
        quorin_link_speed speed;
        bool smart;
        UINT32 bits;
    };
    const Case cases[] = {
        {QUORIN_LINK_SPEED_10GB_FULL, false, 0x80010000},
        {QUORIN_LINK_SPEED_1GB_FULL, false, 0x40000000},
        {QUORIN_LINK_SPEED_10GB_FULL | QUORIN_LINK_SPEED_1GB_FULL, false, 0xC0010000},
        {QUORIN_LINK_SPEED_10GB_FULL, true, 0x80000000},
    };
    for (const Case& c : cases) {
        hw.phy.smart_speed_active = c.smart;
        // Abilities are taken from the stored value and not from what the previous call left. The
        // second row leaves only KX in the register, yet the third gets KX4 and KR back. With
        // SmartSpeed active, KR is held back and 10G means KX4 alone.
        ASSERT_EQ(quorin_setup_mac_link_halbrine(&hw, c.speed, FALSE), QUORIN_SUCCESS);
        EXPECT_EQ(R(QUORIN_AUTOC) & 0xC0010000u, c.bits) << c.speed << " " << c.smart;
        EXPECT_EQ(R(QUORIN_AUTOC) & QUORIN_AUTOC_LMS_MASK, 0x8000u);
    }
    // Without KR in the stored value, KR is never offered.
    hw.mac.orig_autoc = 0xC0008000;
    hw.phy.smart_speed_active = FALSE;
    ASSERT_EQ(quorin_setup_mac_link_halbrine(&hw, QUORIN_LINK_SPEED_10GB_FULL, FALSE), QUORIN_SUCCESS);
    EXPECT_EQ(R(QUORIN_AUTOC) & QUORIN_AUTOC_KR_SUPP, 0u);

    // The stored settings offer 10G and 1G, so nothing remains of a 100M request, and that is an
    // error, not an empty offer.
    EXPECT_EQ(quorin_setup_mac_link_halbrine(&hw, QUORIN_LINK_SPEED_100_FULL, FALSE), QUORIN_ERR_LINK_SETUP);

    // Waiting for a negotiation that never completes.
    W(QUORIN_AUTOC, 0x40008000);
    const UINT64 start = NowMs();
    // The register offers only KX, so asking for 10G changes it, and the change is what leads to
    // the wait. The call must keep polling for at least 4450 ms before it gives up.
    EXPECT_EQ(quorin_setup_mac_link_halbrine(&hw, QUORIN_LINK_SPEED_10GB_FULL, TRUE), QUORIN_ERR_AUTONEG_INCOMPLETE);
    EXPECT_GE(NowMs() - start, 4400u + 50u);
    // Nothing to change: no write, no wait.
    const UINT32 autoc = R(QUORIN_AUTOC);
    // The failed call left its settings in AUTOC, so the same request now matches the register. It
    // returns success at once, which says nothing about the link being up.
    EXPECT_EQ(quorin_setup_mac_link_halbrine(&hw, QUORIN_LINK_SPEED_10GB_FULL, TRUE), QUORIN_SUCCESS);
    EXPECT_EQ(R(QUORIN_AUTOC), autoc);
}

// On SFI a single speed is reached by switching the link mode, between 0x4000 for 1G and 0x6000
// for 10G.
TEST_F(QuorinHalbrineTest, MacLinkSetUpOnSfi) {
    Make();
    hw.phy.multispeed_fiber = TRUE; // offers 10G and 1G
    struct Case {
        UINT32 autoc, autoc2;
        quorin_link_speed speed;
        UINT32 lms;
    };
    // The switch needs SFI on both sides: AUTOC2 0x20000 for 10G and bit 9 of AUTOC clear for 1G.
    // The third and fourth rows each break one of these and keep their mode. Asking for both
    // speeds also keeps 0x4000, and 0x2000 is not a mode that gets switched.
    const Case cases[] = {
        {0x4000, 0x20000, QUORIN_LINK_SPEED_10GB_FULL, 0x6000},
        {0x4000, 0x20000, QUORIN_LINK_SPEED_10GB_FULL | QUORIN_LINK_SPEED_1GB_FULL, 0x4000},
        {0x4000, 0x10000, QUORIN_LINK_SPEED_10GB_FULL, 0x4000},
        {0x4200, 0x20000, QUORIN_LINK_SPEED_10GB_FULL, 0x4000}, // 1G PMA is KX/BX
        {0x6000, 0x20000, QUORIN_LINK_SPEED_1GB_FULL, 0x4000},
        {0x6000, 0x20000, QUORIN_LINK_SPEED_10GB_FULL, 0x6000},
        {0x2000, 0x20000, QUORIN_LINK_SPEED_1GB_FULL, 0x2000},
    };
    for (const Case& c : cases) {
        W(QUORIN_AUTOC, c.autoc);
        W(QUORIN_AUTOC2, c.autoc2);
        ASSERT_EQ(quorin_setup_mac_link_halbrine(&hw, c.speed, FALSE), QUORIN_SUCCESS);
        EXPECT_EQ(R(QUORIN_AUTOC) & QUORIN_AUTOC_LMS_MASK, c.lms) << std::hex << c.autoc;
    }
}

// While LESM runs, firmware and driver share AUTOC, so access goes through the MAC register
// semaphore. The read takes it and reports so in locked; the write must be handed that value,
// because it is the write that releases the semaphore.
TEST_F(QuorinHalbrineTest, ProtectedAutocAndPipelineRestart) {
    Make(0x10F8, LesmImage());
    EXPECT_TRUE(quorin_verify_lesm_fw_enabled_halbrine(&hw));
    BOOLEAN locked = FALSE;
    UINT32 autoc = 0;
    ASSERT_EQ(hw.mac.ops.prot_autoc_read(&hw, &locked, &autoc), QUORIN_SUCCESS);
    EXPECT_TRUE(locked);
    EXPECT_EQ(R(sim::TengigBoard::kSwFwSync), QUORIN_GSSR_MAC_CSR_SM);
    ASSERT_EQ(hw.mac.ops.prot_autoc_write(&hw, 0xC0008000, locked), QUORIN_SUCCESS);
    EXPECT_EQ(R(sim::TengigBoard::kSwFwSync), 0u);
    EXPECT_EQ(R(QUORIN_AUTOC), 0xC0009000u); // restart bit, link mode as written

    // The firmware holding the MAC registers: nothing written.
    W(sim::TengigBoard::kSwFwSync, QUORIN_GSSR_MAC_CSR_SM << 5);
    W(QUORIN_AUTOC, 0x1234);
    // With FALSE the caller says it holds no lock, so the write has to take the semaphore itself
    // and fails when it cannot.
    EXPECT_EQ(hw.mac.ops.prot_autoc_write(&hw, 0xC0008000, FALSE), QUORIN_ERR_SWFW_SYNC);
    EXPECT_EQ(R(QUORIN_AUTOC), 0x1234u);
    W(sim::TengigBoard::kSwFwSync, 0);

    // Manageability vetoes resets: nothing written, the caller's lock freed.
    W(QUORIN_MMNGC, 1);
    // Set by hand to stand for a lock taken by an earlier read. The veto returns success, so a
    // caller cannot tell from the result that AUTOC was left alone.
    W(sim::TengigBoard::kSwFwSync, QUORIN_GSSR_MAC_CSR_SM);
    EXPECT_EQ(hw.mac.ops.prot_autoc_write(&hw, 0xC0008000, TRUE), QUORIN_SUCCESS);
    EXPECT_EQ(R(QUORIN_AUTOC), 0x1234u);
    EXPECT_EQ(R(sim::TengigBoard::kSwFwSync), 0u);
    W(QUORIN_MMNGC, 0);

    // No negotiation activity after the restart.
    board->faults().an_never_starts = true;
    // Cleared so that negotiation activity from earlier cannot be taken for a response to this
    // restart.
    W(QUORIN_ANLP1, 0);
    W(QUORIN_AUTOC, 0x8000);
    W(QUORIN_AUTOC2, 0x30000000);
    EXPECT_EQ(quorin_reset_pipeline_halbrine(&hw), QUORIN_ERR_RESET_FAILED);
    // Even on failure the link mode is back at 0x8000 with only the restart bit added, and the
    // link disable bits in AUTOC2 are cleared.
    EXPECT_EQ(R(QUORIN_AUTOC), 0x9000u);
    EXPECT_EQ(R(QUORIN_AUTOC2), 0u);
    board->faults().an_never_starts = false;
    // The failed attempt leaves nothing behind that stops a later one from succeeding.
    EXPECT_EQ(quorin_reset_pipeline_halbrine(&hw), QUORIN_SUCCESS);
}

// Each failing row breaks one step of the chain: a state with every bit set except 15, a zero
// firmware pointer, and a parameter pointer of 0xFFFF. Zero and 0xFFFF both have to be treated as
// no pointer.
TEST_F(QuorinHalbrineTest, LesmTestFollowsTheFirmwarePointers) {
    struct Case {
        UINT16 fw, params, state;
        bool enabled;
    };
    const Case cases[] = {
        {0x0400, 0x0410, 0x8000, true},
        {0x0400, 0x0410, 0x7FFF, false},
        {0x0000, 0x0410, 0x8000, false},
        {0x0400, 0xFFFF, 0x8000, false},
    };
    for (const Case& c : cases) {
        std::vector<uint16_t> image = sim::BuildDunmarrowFlatNvm();
        image[0x0F] = c.fw;
        image[0x0402] = c.params;
        image[0x0411] = c.state;
        Make(0x10F8, image);
        EXPECT_EQ(quorin_verify_lesm_fw_enabled_halbrine(&hw) != 0, c.enabled) << c.state;
    }
}

// SmartSpeed first tries with KR offered, then withdraws KR, and if that brings no link either,
// offers it again.
TEST_F(QuorinHalbrineTest, SmartSpeedFallsBackWithoutKr) {
    Make(0x10F8, {}, quorin_smart_speed_on);
    ASSERT_EQ(hw.mac.ops.setup_link, &quorin_setup_mac_link_smartspeed);
    W(QUORIN_AUTOC, 0xC0018000);
    // The partner only links while KR is not offered, at 1 Gb/s.
    board->registers().on_read(QUORIN_LINKS, [this](uint32_t, uint32_t) -> uint32_t {
        return (board->registers().get(QUORIN_AUTOC) & QUORIN_AUTOC_KR_SUPP) ? 0u : 0x60000000u;
    });
    const UINT64 start = NowMs();
    ASSERT_EQ(quorin_setup_link(&hw, QUORIN_LINK_SPEED_10GB_FULL | QUORIN_LINK_SPEED_1GB_FULL, FALSE), QUORIN_SUCCESS);
    // The flag stays set after a successful fallback, which keeps KR out of later link set-ups
    // too.
    EXPECT_TRUE(hw.phy.smart_speed_active);
    EXPECT_EQ(R(QUORIN_AUTOC) & QUORIN_AUTOC_KR_SUPP, 0u);
    EXPECT_EQ(hw.phy.autoneg_advertised, QUORIN_LINK_SPEED_10GB_FULL | QUORIN_LINK_SPEED_1GB_FULL);
    // Withdrawing KR must come only after three full tries with it, each waiting at least 550 ms,
    // so 1650 ms in all.
    EXPECT_GE(NowMs() - start, 3u * 550u);

    // No partner at all: the last try offers KR again.
    board->registers().on_read(QUORIN_LINKS, [](uint32_t, uint32_t) { return 0u; });
    // The first half left AUTOC without KR. It is put back in the register and also stored, since
    // link set-up offers KR only if the stored value has it.
    W(QUORIN_AUTOC, 0xC0018000);
    hw.mac.orig_autoc = 0xC0018000;
    hw.mac.orig_link_settings_stored = TRUE;
    // Success here means the set-up ran to its end, not that a link came up.
    ASSERT_EQ(quorin_setup_link(&hw, QUORIN_LINK_SPEED_10GB_FULL, FALSE), QUORIN_SUCCESS);
    EXPECT_FALSE(hw.phy.smart_speed_active);
    EXPECT_NE(R(QUORIN_AUTOC) & QUORIN_AUTOC_KR_SUPP, 0u);

    // LESM firmware keeps SmartSpeed out.
    Make(0x10F8, LesmImage(), quorin_smart_speed_auto);
    EXPECT_EQ(hw.mac.ops.setup_link, &quorin_setup_mac_link_halbrine);
}

// Bit 3 of ESDP switches the laser off when it is high. Laser control is offered for this fibre
// device only when manageability does not need the link.
TEST_F(QuorinHalbrineTest, LasersAndHardRateSelect) {
    Make(0x10FB);
    ASSERT_EQ(hw.mac.ops.disable_tx_laser, &quorin_disable_tx_laser_multispeed_fiber);
    quorin_disable_tx_laser(&hw);
    EXPECT_EQ(R(QUORIN_ESDP) & 0x8u, 0x8u);
    quorin_enable_tx_laser(&hw);
    EXPECT_EQ(R(QUORIN_ESDP) & 0x8u, 0u);

    // Flapping acts only while this flag is set and clears it afterwards, so the laser is cycled
    // once per request and not on every link set-up.
    hw.mac.autotry_restart = TRUE;
    W(QUORIN_ESDP, 0);
    const UINT64 start = NowMs();
    quorin_flap_tx_laser(&hw);
    EXPECT_GE(NowMs() - start, 100u);
    EXPECT_FALSE(hw.mac.autotry_restart);
    W(QUORIN_MMNGC, 1); // reset blocked: the laser stays on
    quorin_disable_tx_laser(&hw);
    EXPECT_EQ(R(QUORIN_ESDP) & 0x8u, 0u);

    // Manageability keeps the laser controls away.
    W(QUORIN_MMNGC, 0);
    W(0x10148, 0x4);
    W(0x05820, 0x20000);
    // The operations were chosen when the board was built, so they have to be chosen again for the
    // new register values to count. The pointer is then null, and callers must test for it.
    quorin_init_mac_link_ops_halbrine(&hw);
    EXPECT_EQ(hw.mac.ops.disable_tx_laser, nullptr);

    W(QUORIN_ESDP, 0);
    // Bit 5 carries the rate: 0x2020 for 10G and 0x2000 for 1G. Any other speed leaves the
    // register as it was, so the last call still reads 0x2000.
    quorin_set_hard_rate_select_speed(&hw, QUORIN_LINK_SPEED_10GB_FULL);
    EXPECT_EQ(R(QUORIN_ESDP), 0x2020u);
    quorin_set_hard_rate_select_speed(&hw, QUORIN_LINK_SPEED_1GB_FULL);
    EXPECT_EQ(R(QUORIN_ESDP), 0x2000u);
    quorin_set_hard_rate_select_speed(&hw, QUORIN_LINK_SPEED_100_FULL);
    EXPECT_EQ(R(QUORIN_ESDP), 0x2000u);
}

// LINKS never shows a link in the first part, so the set-up goes through 10G and 1G, then calls
// itself once more with the highest speed alone.
TEST_F(QuorinHalbrineTest, MultispeedFibreTriesBothSpeedsThenSettlesOnTheHighest) {
    Make(0x155D); // fixed-speed fibre, multispeed, soft rate select
    ASSERT_TRUE(hw.phy.multispeed_fiber);
    ASSERT_EQ(hw.mac.ops.setup_link, &quorin_setup_mac_link_multispeed_fiber);
    ASSERT_EQ(hw.mac.ops.set_rate_select_speed, &quorin_set_soft_rate_select_speed);
    std::vector<uint8_t> diagnostics(256, 0);
    // The module's two rate select bytes. Other bits are set beforehand to show that only bit 3
    // changes: 0x40 becomes 0x48 and 0x41 becomes 0x49.
    diagnostics[0x6E] = 0x40;
    diagnostics[0x76] = 0x41;
    board->i2c().add_device(0xA2, diagnostics);
    W(QUORIN_AUTOC, 0x4000);
    W(QUORIN_AUTOC2, 0x20000);
    ASSERT_EQ(quorin_setup_link(&hw, QUORIN_LINK_SPEED_10GB_FULL | QUORIN_LINK_SPEED_1GB_FULL, FALSE), QUORIN_SUCCESS);
    // 0xA0 is both speeds together. The last inner try was for 10G alone, so the caller's full
    // request has to be recorded after it.
    EXPECT_EQ(hw.phy.autoneg_advertised, 0xA0u);
    // The last try was 10 Gb/s alone.
    const auto& bytes = board->i2c().device(0xA2)->regs;
    EXPECT_EQ(bytes[0x6E], 0x48);
    EXPECT_EQ(bytes[0x76], 0x49);
    EXPECT_EQ(R(QUORIN_AUTOC) & QUORIN_AUTOC_LMS_MASK, 0x6000u);

    // Already up at 10 Gb/s: nothing to do.
    W(QUORIN_LINKS, 0x70000000);
    // A real set-up for 10G would turn this 0x4000 into 0x6000, so finding it unchanged shows the
    // early return. The advertised speed is updated even then.
    W(QUORIN_AUTOC, 0x4000);
    ASSERT_EQ(quorin_setup_link(&hw, QUORIN_LINK_SPEED_10GB_FULL, FALSE), QUORIN_SUCCESS);
    EXPECT_EQ(R(QUORIN_AUTOC), 0x4000u);
    EXPECT_EQ(hw.phy.autoneg_advertised, QUORIN_LINK_SPEED_10GB_FULL);

    quorin_set_soft_rate_select_speed(&hw, QUORIN_LINK_SPEED_1GB_FULL);
    // bytes is a reference to the device's own registers, so it shows this later write without
    // being fetched again.
    EXPECT_EQ(bytes[0x6E], 0x40);
    EXPECT_EQ(bytes[0x76], 0x41);
}

// Adds an NVM image with a module set-up script. The tests set sfp_type by hand after MakeScript,
// so no module has to be identified over I2C.
class QuorinSfpScriptTest : public QuorinHalbrineTest {
  protected:
    // The module list at word 0x2B names a script for SR/LR on port 0.
    void MakeScript(const std::vector<uint16_t>& script) {
        std::vector<uint16_t> image = sim::BuildDunmarrowFlatNvm();
        // The list at 0x300 has a head word, then pairs of module type and script address, and
        // ends with 0xFFFF. The address names the script's check word, so the entries start one
        // word later, at 0x321.
        image[0x2B] = 0x300;
        image[0x301] = quorin_sfp_type_srlr_core0;
        image[0x302] = 0x320;
        image[0x303] = 0xFFFF;
        image[0x320] = 0xC0DE; // block check word
        for (size_t i = 0; i < script.size(); ++i)
            image[0x321 + i] = script[i];
        sim::TengigNvmFixChecksum(image);
        Make(0x10FB, image);
        // The replay builds its final link mode on this stored value, so it is fixed here to make
        // the result predictable.
        hw.mac.orig_autoc = 0x0000C000;
    }
};

TEST_F(QuorinSfpScriptTest, ReplaysTheScriptAndRestartsTheLink) {
    // Each script word holds a register in the high byte and its value in the low byte: 0x0512
    // writes 0x12 to register 0x05. 0xFFFF ends the script and is not written, hence two writes.
    MakeScript({0x0512, 0x0634, 0xFFFF});
    hw.phy.sfp_type = quorin_sfp_type_srlr_core0;
    ASSERT_EQ(quorin_setup_sfp_modules_halbrine(&hw), QUORIN_SUCCESS);
    EXPECT_EQ(board->counters().analog_writes, 2u);
    EXPECT_EQ(board->analog().reg(0x05), 0x12);
    EXPECT_EQ(board->analog().reg(0x06), 0x34);
    // The 10G serial mode is ORed in and does not replace the stored mode: 0xC000 | 0x6000 is
    // 0xE000.
    EXPECT_EQ(R(QUORIN_AUTOC) & QUORIN_AUTOC_LMS_MASK, 0xE000u); // orig | 10G serial
    EXPECT_EQ(R(sim::TengigBoard::kSwFwSync), 0u);
    EXPECT_EQ(hw.phy.ops.reset, nullptr);

    MakeScript({0xFFFF});
    hw.phy.sfp_type = quorin_sfp_type_1g_sx_core0; // shares the SR/LR script
    // The list has no entry of its own for this type, so success shows the mapping to the SR/LR
    // entry. An empty script is valid and writes nothing.
    ASSERT_EQ(quorin_setup_sfp_modules_halbrine(&hw), QUORIN_SUCCESS);
    EXPECT_EQ(board->counters().analog_writes, 0u);

    // No script for the module is nothing to do; an unknown module neither.
    hw.phy.sfp_type = quorin_sfp_type_srlr_core1;
    // This image does have a list, and a known module that is not in it is refused. The next board
    // is built without that list, and there the same kind of module is accepted.
    EXPECT_EQ(quorin_setup_sfp_modules_halbrine(&hw), QUORIN_ERR_MODULE_NOT_SUPPORTED);
    Make(0x10FB);
    hw.phy.sfp_type = quorin_sfp_type_srlr_core0;
    EXPECT_EQ(quorin_setup_sfp_modules_halbrine(&hw), QUORIN_SUCCESS);
    hw.phy.sfp_type = quorin_sfp_type_unknown;
    EXPECT_EQ(quorin_setup_sfp_modules_halbrine(&hw), QUORIN_SUCCESS);

    // A refused link restart.
    MakeScript({0x0101, 0xFFFF});
    hw.phy.sfp_type = quorin_sfp_type_srlr_core0;
    // Faults belong to the board, so this one must be set after MakeScript has built a new one.
    board->faults().an_never_starts = true;
    EXPECT_EQ(quorin_setup_sfp_modules_halbrine(&hw), QUORIN_ERR_MODULE_SETUP_INCOMPLETE);
    // The semaphore has to be released on the failing path as well, or the firmware and the other
    // port would be locked out.
    EXPECT_EQ(R(sim::TengigBoard::kSwFwSync), 0u);
}

TEST_F(QuorinHalbrineTest, AnalogRegisterWindow) {
    Make();
    ASSERT_EQ(quorin_write_analog_reg8(&hw, 0x24, 0x5A), QUORIN_SUCCESS);
    UINT8 value = 0;
    ASSERT_EQ(quorin_read_analog_reg8(&hw, 0x24, &value), QUORIN_SUCCESS);
    EXPECT_EQ(value, 0x5A);
    // The control register packs a whole access into one word: the command bit 0x10000, the
    // register number in bits 8 to 15 (0x24 gives 0x2400) and the data in the low byte, here
    // 0x1245A.
    EXPECT_EQ(R(QUORIN_CORECTL), 0x00012400u | 0x5Au);
}

TEST_F(QuorinHalbrineTest, PhysicalLayerByLinkMode) {
    Make();
    struct Case {
        UINT32 autoc, autoc2, layer;
    };
    // Within mode 0x2000, bits 7 and 8 pick the layer: 0x100 is CX4, 0x80 is KX4, 0 is XAUI and
    // 0x180 is none. Mode 0x6000 is KR unless AUTOC2 says SFI, where the missing module gives 0.
    // Negotiation modes add up one layer for each ability bit that is set.
    const Case cases[] = {
        {0x0200, 0, QUORIN_PHYSICAL_LAYER_1000BASE_KX | QUORIN_PHYSICAL_LAYER_1000BASE_BX},
        {0x4200, 0, QUORIN_PHYSICAL_LAYER_1000BASE_KX | QUORIN_PHYSICAL_LAYER_1000BASE_BX},
        {0x4000, 0, 0}, // SFI: the (absent) module decides
        {0x2100, 0, QUORIN_PHYSICAL_LAYER_10GBASE_CX4},
        {0x2080, 0, QUORIN_PHYSICAL_LAYER_10GBASE_KX4},
        {0x2000, 0, QUORIN_PHYSICAL_LAYER_10GBASE_XAUI},
        {0x2180, 0, 0},
        {0x6000, 0, QUORIN_PHYSICAL_LAYER_10GBASE_KR},
        {0x6000, 0x20000, 0},
        {0xC0018000, 0,
         QUORIN_PHYSICAL_LAYER_1000BASE_KX | QUORIN_PHYSICAL_LAYER_10GBASE_KX4 | QUORIN_PHYSICAL_LAYER_10GBASE_KR},
        {0x4000C000, 0, QUORIN_PHYSICAL_LAYER_1000BASE_KX},
        {0xA000, 0, 0},
        {0xE000, 0, 0},
    };
    for (const Case& c : cases) {
        W(QUORIN_AUTOC, c.autoc);
        W(QUORIN_AUTOC2, c.autoc2);
        EXPECT_EQ(quorin_get_supported_physical_layer(&hw), c.layer) << std::hex << c.autoc;
    }
}

TEST_F(QuorinHalbrineTest, ProtectedBlocksOfTheGeneration) {
    UINT16 rows = 0;
    const quorin_eeprom_protected_block* table = quorin_protected_blocks_halbrine(&rows);
    ASSERT_EQ(rows, 15);
    for (UINT16 i = 0; i < rows; ++i) {
        const UINT32 type = table[i].block_type;
        // Each type must be a single bit, because callers pass a mask of types to select blocks.
        // type & (type - 1) removes the lowest set bit, so it is 0 only when there was just one.
        EXPECT_TRUE(type != 0 && (type & (type - 1)) == 0) << i;
        EXPECT_NE(table[i].word_mask, 0) << i;
        EXPECT_EQ(table[i].buffer, nullptr) << i;
        // Only the kinds whose size the NVM holds leave the size open.
        const bool sized_by_nvm =
            type == quorin_type_lan_core_module || type == quorin_type_pxe_vlan || type == quorin_type_iscsi_boot_cfg;
        EXPECT_EQ(table[i].block_size == 0, sized_by_nvm) << i;
        // An offset has meaning only relative to a pointer, so rows that name a word directly must
        // leave it at 0.
        EXPECT_TRUE(table[i].pointer || table[i].pointed_word_offset == 0) << i;
    }
    // This row covers single bits, not a whole word: 0x2700 is bits 8, 9, 10 and 13 of the word 7
    // past the address held in word 6.
    EXPECT_EQ(table[12].word_address, 6u);
    EXPECT_EQ(table[12].pointed_word_offset, 7u);
    EXPECT_EQ(table[12].word_mask, 0x2700);
    EXPECT_EQ(table[14].block_type, quorin_type_pxe_vlan);

    // Every pointer valid except the iSCSI one.
    std::vector<uint16_t> image = sim::BuildDunmarrowFlatNvm();
    image[0x06] = 0x0600;
    image[0x07] = 0x0620;
    image[0x08] = 0x0630;
    image[0x20] = 0x0640;
    image[0x0641] = 0x0A00;
    image[0x27] = 0x0650;
    image[0x28] = 0x0660;
    image[0x37] = 0x0670;
    sim::TengigNvmFixChecksum(image);
    Make(0x10F8, image);
    UINT16 count = 0;
    // A null buffer turns the call into a query that only reports the number of blocks. The row
    // whose pointer is not valid is skipped, so 15 rows give 14.
    ASSERT_EQ(quorin_get_protected_blocks(&hw, nullptr, &count, quorin_type_all, nullptr, 0), QUORIN_SUCCESS);
    EXPECT_EQ(count, 14);
    EXPECT_EQ(quorin_get_protected_blocks(&hw, nullptr, nullptr, quorin_type_all, nullptr, 0),
              QUORIN_ERR_INVALID_ARGUMENT);
    ASSERT_EQ(quorin_get_protected_blocks(&hw, nullptr, &count, quorin_type_lan_core_module, nullptr, 0),
              QUORIN_SUCCESS);
    EXPECT_EQ(count, 2);

    std::vector<quorin_eeprom_protected_block> blocks(14);
    // With a buffer, count goes in as its capacity. One too few is an error, and count is set
    // again before the next call because it is also an output.
    count = 13;
    EXPECT_EQ(quorin_get_protected_blocks(&hw, blocks.data(), &count, quorin_type_all, nullptr, 0),
              QUORIN_ERR_NO_SPACE);
    count = 14;
    ASSERT_EQ(quorin_get_protected_blocks(&hw, blocks.data(), &count, quorin_type_all, nullptr, 0), QUORIN_SUCCESS);
    EXPECT_EQ(blocks[4].block_type, quorin_type_lan_core_module);
    // The size comes from the NVM: the section's length plus one word.
    EXPECT_EQ(blocks[4].block_size, sim::kDunmarrowSectionLength + 1u);
    // Row 14 of the table arrives at index 13, because the skipped iSCSI row leaves no gap in the
    // output.
    EXPECT_EQ(blocks[13].block_type, quorin_type_pxe_vlan);
    EXPECT_EQ(blocks[13].block_size, 5u);
}

} // namespace
} // namespace quorin_test
