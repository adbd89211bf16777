// The first 10-gigabit generation on its board model: resets by revision,
// the analog lanes, start and completion timeout, link and capabilities,
// the physical layer, the NL PHY's link and module window, flow control,
// VLANs, pools and packet buffers.
#include "generation_fixture.h"
#include "module3/chip/quorin_gesmaro.h"
#include "module3/chip/quorin_phy.h"
#include "module3/chip/quorin_regs.h"

namespace quorin_test {
namespace {

class QuorinGesmaroTest : public QuorinGenerationTest {
  protected:
    // The first generation's fiber board, set up as the module's open does.
    void Open(UINT8 revision = 1) {
        ASSERT_EQ(OpenGeneration(0x10C6, [revision](sim::TengigBoardConfig& c) { c.revision_id = revision; }),
                  QUORIN_SUCCESS);
        ASSERT_EQ(hw.phy.type, quorin_phy_nl);
    }
    sim::MdioPhy& Nl() { return *board->mdio().phy(0); }
    void SetAnalog(UINT8 reg, UINT8 value) { board->write(0x04800, 4, static_cast<UINT32>(reg) << 8 | value); }
    // The control register's writes with the master-disable (bit 2) and
    // device-reset (bit 26) bits, as "G" and "R" in order.
    std::string ResetSequence() const {
        std::string sequence;
        for (UINT32 value : window->writes_to(QUORIN_CTRL)) {
            if (value & QUORIN_CTRL_RST)
                sequence += 'R';
            else if (value & QUORIN_CTRL_GIO_DIS)
                sequence += 'G';
        }
        return sequence;
    }
};

TEST_F(QuorinGesmaroTest, ResetsByRevision) {
    // Revision 0: ten device resets, each behind a master disable (after the
    // stop's own).
    Open(0);
    window->writes.clear();
    EXPECT_EQ(quorin_reset_hw(&hw), QUORIN_SUCCESS);
    std::string expected = "G";
    for (int i = 0; i < 10; ++i)
        expected += "GR";
    EXPECT_EQ(ResetSequence(), expected);
    EXPECT_TRUE(hw.mac.orig_link_settings_stored);
    EXPECT_EQ(hw.mac.orig_autoc, 0xC000C000u);
    // Register 0x110B0 loses bits 6, 9, 18 and 21.
    EXPECT_EQ(board->registers().get(0x110B0), 0u);

    // Revision 1: one, two with the double-reset flag; the flag consumed.
    Open(1);
    window->writes.clear();
    EXPECT_EQ(quorin_reset_hw(&hw), QUORIN_SUCCESS);
    EXPECT_EQ(ResetSequence(), "GR");
    window->writes.clear();
    hw.mac.flags |= QUORIN_FLAGS_DOUBLE_RESET_REQUIRED;
    EXPECT_EQ(quorin_reset_hw(&hw), QUORIN_SUCCESS);
    EXPECT_EQ(ResetSequence(), "GRR");
    EXPECT_EQ(hw.mac.flags & QUORIN_FLAGS_DOUBLE_RESET_REQUIRED, 0);

    // A stored link mode is put back; the permanent address is read again.
    board->registers().set(QUORIN_AUTOC, 0x1234);
    EXPECT_EQ(quorin_reset_hw(&hw), QUORIN_SUCCESS);
    EXPECT_EQ(board->registers().get(QUORIN_AUTOC), 0xC000C000u);
    EXPECT_EQ(hw.mac.perm_addr[5], 0xC6);

    // A reset bit that stays set: -15, and the reset goes on.
    board->faults().reset_stuck = true;
    WatchMessages();
    EXPECT_EQ(quorin_reset_hw(&hw), QUORIN_ERR_RESET_FAILED);
    EXPECT_TRUE(Printed("quorin_reset_hw_gesmaro: Reset polling failed to complete."));
}

TEST_F(QuorinGesmaroTest, ResetRestoresTransmitLanesAMacLoopbackLeftDown) {
    Open();
    SetAnalog(0x24, 0x1F);
    for (UINT8 reg : {0x0B, 0x0C, 0x0D})
        SetAnalog(reg, 0xFF);
    SetAnalog(0x0E, 0xFF);
    ASSERT_EQ(quorin_reset_hw(&hw), QUORIN_SUCCESS);
    EXPECT_EQ(board->analog().reg(0x24), 0x0F);
    for (UINT8 reg : {0x0B, 0x0C, 0x0D})
        EXPECT_EQ(board->analog().reg(reg), 0x0F) << static_cast<int>(reg);
    EXPECT_EQ(board->analog().reg(0x0E), 0xFF);

    // With bit 4 clear nothing is touched.
    SetAnalog(0x24, 0x0F);
    SetAnalog(0x0B, 0xF0);
    ASSERT_EQ(quorin_reset_hw(&hw), QUORIN_SUCCESS);
    EXPECT_EQ(board->analog().reg(0x0B), 0xF0);
}

TEST_F(QuorinGesmaroTest, StartAndCompletionTimeout) {
    Open();
    for (UINT32 q = 0; q < 32; ++q) {
        board->registers().set(0x07200 + 4 * q, 0x800);
        board->registers().set(0x02200 + 4 * q, 0xA000);
    }
    board->registers().set(0x11000, 0x00050000); // capability version 2, timeout disabled
    ASSERT_EQ(quorin_start_hw(&hw), QUORIN_SUCCESS);
    for (UINT32 q = 0; q < 32; ++q) {
        EXPECT_EQ(board->registers().get(0x07200 + 4 * q), q < 16 ? 0u : 0x800u) << q;
        EXPECT_EQ(board->registers().get(0x02200 + 4 * q), q < 16 ? 0u : 0xA000u) << q;
    }
    EXPECT_EQ(board->config_space().word(0xC8) & 0xF, 0x5);
    EXPECT_EQ(board->registers().get(0x11000), 0x00040000u);
    quorin_enable_relaxed_ordering(&hw);
    EXPECT_EQ(board->registers().get(0x07200), 0x800u);
    EXPECT_EQ(board->registers().get(0x02200), 0xA000u);

    // A version-1 capability takes the value in the register; a value already
    // there stays.
    struct Case {
        UINT32 before, after;
    };
    for (const Case c : {Case{0x00010000, 0x00001000}, Case{0x0001A000, 0x0000A000}, Case{0x00000000, 0x00001000}}) {
        board->registers().set(0x11000, c.before);
        quorin_set_pcie_completion_timeout(&hw);
        EXPECT_EQ(board->registers().get(0x11000), c.after) << std::hex << c.before;
    }
}

TEST_F(QuorinGesmaroTest, LinkCapabilitiesAndSetUp) {
    MakeGeneration(0x10B6);
    ASSERT_EQ(InitSharedCode(), QUORIN_SUCCESS);
    struct Case {
        UINT32 autoc;
        INT32 status;
        quorin_link_speed speed;
        BOOLEAN autoneg;
    };
    const Case cases[] = {
        {0x00000000, QUORIN_SUCCESS, QUORIN_LINK_SPEED_1GB_FULL, FALSE},
        {0x00002000, QUORIN_SUCCESS, QUORIN_LINK_SPEED_10GB_FULL, FALSE},
        {0x00004000, QUORIN_SUCCESS, QUORIN_LINK_SPEED_1GB_FULL, TRUE},
        {0x80008000, QUORIN_SUCCESS, QUORIN_LINK_SPEED_10GB_FULL, TRUE},
        {0xC000C000, QUORIN_SUCCESS, QUORIN_LINK_SPEED_10GB_FULL | QUORIN_LINK_SPEED_1GB_FULL, TRUE},
        {0x0000C000, QUORIN_SUCCESS, QUORIN_LINK_SPEED_UNKNOWN, TRUE},
        {0x00006000, QUORIN_ERR_LINK_SETUP, 0, FALSE},
        {0x0000A000, QUORIN_ERR_LINK_SETUP, 0, FALSE},
    };
    for (const Case& c : cases) {
        board->registers().set(QUORIN_AUTOC, c.autoc);
        quorin_link_speed speed = 0;
        BOOLEAN autoneg = FALSE;
        EXPECT_EQ(quorin_get_link_capabilities(&hw, &speed, &autoneg), c.status) << std::hex << c.autoc;
        if (c.status == QUORIN_SUCCESS) {
            EXPECT_EQ(speed, c.speed) << std::hex << c.autoc;
            EXPECT_EQ(autoneg, c.autoneg) << std::hex << c.autoc;
        }
    }
    // The stored link mode counts once there is one.
    hw.mac.orig_autoc = 0x00002000;
    hw.mac.orig_link_settings_stored = TRUE;
    quorin_link_speed speed = 0;
    BOOLEAN autoneg = TRUE;
    EXPECT_EQ(quorin_get_link_capabilities(&hw, &speed, &autoneg), QUORIN_SUCCESS);
    EXPECT_EQ(speed, QUORIN_LINK_SPEED_10GB_FULL);

    // In the parallel mode the set-up rebuilds the offered speeds, then
    // restarts auto-negotiation.
    hw.mac.orig_link_settings_stored = FALSE;
    board->registers().set(QUORIN_AUTOC, 0xC000C000);
    window->writes.clear();
    EXPECT_EQ(quorin_setup_link(&hw, QUORIN_LINK_SPEED_1GB_FULL, FALSE), QUORIN_SUCCESS);
    EXPECT_EQ(window->writes_to(QUORIN_AUTOC), (std::vector<UINT32>{0x4000C000, 0x4000D000}));
    EXPECT_EQ(quorin_setup_link(&hw, QUORIN_LINK_SPEED_100_FULL, FALSE), QUORIN_ERR_LINK_SETUP);
    // Waiting for an auto-negotiation that never completes.
    board->registers().set(QUORIN_AUTOC, 0xC000C000);
    WatchMessages();
    EXPECT_EQ(quorin_setup_link(&hw, QUORIN_LINK_SPEED_10GB_FULL, TRUE), QUORIN_ERR_AUTONEG_INCOMPLETE);
    EXPECT_TRUE(Printed("quorin_start_mac_link_gesmaro: Autonegotiation did not complete."));
    board->registers().set(QUORIN_LINKS, 0x80000000);
    EXPECT_EQ(quorin_setup_link(&hw, QUORIN_LINK_SPEED_10GB_FULL, TRUE), QUORIN_SUCCESS);
}

TEST_F(QuorinGesmaroTest, SupportedPhysicalLayer) {
    MakeGeneration(0x10B6);
    ASSERT_EQ(InitSharedCode(), QUORIN_SUCCESS);
    struct Case {
        UINT32 autoc;
        UINT32 layer;
    };
    const Case cases[] = {
        {0x00000200, QUORIN_PHYSICAL_LAYER_1000BASE_KX},
        {0x00004000, QUORIN_PHYSICAL_LAYER_1000BASE_BX},
        {0x00002100, QUORIN_PHYSICAL_LAYER_10GBASE_CX4},
        {0x00002080, QUORIN_PHYSICAL_LAYER_10GBASE_KX4},
        // Parallel 10 Gb/s with its PMA bits clear: nothing (not XAUI).
        {0x00002000, QUORIN_PHYSICAL_LAYER_UNKNOWN},
        {0xC0008000, QUORIN_PHYSICAL_LAYER_1000BASE_KX | QUORIN_PHYSICAL_LAYER_10GBASE_KX4},
        {0x4000C000, QUORIN_PHYSICAL_LAYER_1000BASE_KX},
        {0x00006000, QUORIN_PHYSICAL_LAYER_UNKNOWN},
    };
    for (const Case& c : cases) {
        board->registers().set(QUORIN_AUTOC, c.autoc);
        EXPECT_EQ(quorin_get_supported_physical_layer(&hw), c.layer) << std::hex << c.autoc;
    }
    // The NL PHY answers by its module; some devices always by their id.
    Open();
    EXPECT_EQ(quorin_get_supported_physical_layer(&hw), QUORIN_PHYSICAL_LAYER_10GBASE_SR);
    struct DeviceCase {
        UINT16 device;
        UINT32 layer;
    };
    for (const DeviceCase d :
         {DeviceCase{0x10F1, QUORIN_PHYSICAL_LAYER_SFP_PLUS_CU}, DeviceCase{0x10F4, QUORIN_PHYSICAL_LAYER_10GBASE_LR},
          DeviceCase{0x10E1, QUORIN_PHYSICAL_LAYER_10GBASE_SR}}) {
        MakeGeneration(d.device);
        ASSERT_EQ(InitSharedCode(), QUORIN_SUCCESS);
        EXPECT_EQ(quorin_get_supported_physical_layer(&hw), d.layer) << std::hex << d.device;
    }
    // Media by device.
    struct MediaCase {
        UINT16 device;
        quorin_media_type media;
    };
    for (const MediaCase m :
         {MediaCase{0x1508, quorin_media_type_backplane}, MediaCase{0x10DB, quorin_media_type_fiber},
          MediaCase{0x150B, quorin_media_type_copper}, MediaCase{0x10EC, quorin_media_type_cx4}}) {
        MakeGeneration(m.device);
        ASSERT_EQ(InitSharedCode(), QUORIN_SUCCESS);
        EXPECT_EQ(quorin_get_media_type(&hw), m.media) << std::hex << m.device;
    }
}

TEST_F(QuorinGesmaroTest, LinkThroughTheNlPhy) {
    Open();
    board->registers().set(QUORIN_LINKS, 0x60000000); // up at 10 Gb/s
    quorin_link_speed speed = 0;
    BOOLEAN up = FALSE;
    ASSERT_EQ(quorin_check_link(&hw, &speed, &up, FALSE), QUORIN_SUCCESS);
    EXPECT_TRUE(up);
    EXPECT_EQ(speed, QUORIN_LINK_SPEED_10GB_FULL);
    board->registers().set(QUORIN_LINKS, 0x40000000);
    ASSERT_EQ(quorin_check_link(&hw, &speed, &up, FALSE), QUORIN_SUCCESS);
    EXPECT_EQ(speed, QUORIN_LINK_SPEED_1GB_FULL);

    // The PHY's link down, or a fault: down whatever the MAC says.
    Nl().set_mmd(1, 0xC79F, 0);
    ASSERT_EQ(quorin_check_link(&hw, &speed, &up, FALSE), QUORIN_SUCCESS);
    EXPECT_FALSE(up);
    Nl().set_mmd(1, 0xC79F, 1);
    Nl().set_mmd(1, 0xC00C, 1);
    ASSERT_EQ(quorin_check_link(&hw, &speed, &up, FALSE), QUORIN_SUCCESS);
    EXPECT_FALSE(up);
    // Waiting for it: every 100 ms for the link-up time.
    const UINT64 before = NowMs();
    ASSERT_EQ(quorin_check_link(&hw, &speed, &up, TRUE), QUORIN_SUCCESS);
    EXPECT_FALSE(up);
    EXPECT_GE(NowMs() - before, 9000u);
}

TEST_F(QuorinGesmaroTest, ModuleBytesThroughTheNlPhy) {
    Open();
    board->i2c().device(0xA0)->regs[0x60] = 0x77;
    board->faults().generations.nl_module_polls = 4;
    UINT8 byte = 0;
    ASSERT_EQ(quorin_read_i2c_eeprom(&hw, 0x60, &byte), QUORIN_SUCCESS);
    EXPECT_EQ(byte, 0x77);
    EXPECT_EQ(board->registers().get(sim::TengigBoard::kSwFwSync), 0u);
    // The request carried the module's address and the offset.
    EXPECT_EQ(Nl().get_mmd(1, 0xC30A), 0xA000 | 0x100 | 0x60);
    // The diagnostics page at 0xA2 has no device on this board.
    EXPECT_EQ(hw.phy.ops.read_i2c_sff8472(&hw, 0x10, &byte), QUORIN_ERR_MODULE_NOT_PRESENT);

    // A window that never finishes: -20, the semaphore released.
    board->faults().generations.nl_module_polls = sim::kTengigForever;
    WatchMessages();
    EXPECT_EQ(quorin_read_i2c_eeprom(&hw, 0x60, &byte), QUORIN_ERR_MODULE_NOT_PRESENT);
    EXPECT_TRUE(Printed("quorin_read_i2c_phy_gesmaro: EEPROM read did not pass."));
    EXPECT_EQ(board->registers().get(sim::TengigBoard::kSwFwSync), 0u);
    EXPECT_EQ(board->counters().mdio_unguarded_cycles, 0u);
    // The semaphore refused: -16 before any PHY access.
    board->registers().set(sim::TengigBoard::kSwFwSync, 0x40);
    const UINT64 cycles = board->counters().mdio_cycles;
    EXPECT_EQ(quorin_read_i2c_phy_gesmaro(&hw, 0xA0, 0, &byte), QUORIN_ERR_SWFW_SYNC);
    EXPECT_EQ(board->counters().mdio_cycles, cycles);
}

TEST_F(QuorinGesmaroTest, FlowControl) {
    Open();
    hw.fc.pause_time = 0x680;
    hw.fc.high_water[0] = 0x100;
    hw.fc.low_water[0] = 0x80;
    hw.fc.high_water[3] = 0x40;
    hw.fc.low_water[3] = 0x20;
    hw.fc.requested_mode = quorin_fc_full;
    hw.fc.current_mode = quorin_fc_full;
    hw.fc.disable_fc_autoneg = TRUE;
    board->registers().set(QUORIN_LINKS, 0x40000000); // up at 1 Gb/s

    ASSERT_EQ(quorin_fc_enable(&hw), QUORIN_SUCCESS);
    // Full flow control at 1 Gb/s ends as transmit pause only.
    EXPECT_EQ(hw.fc.requested_mode, quorin_fc_tx_pause);
    EXPECT_EQ(hw.fc.current_mode, quorin_fc_tx_pause);
    EXPECT_EQ(board->registers().get(QUORIN_FCCFG) & 0x18u, 0x08u);
    EXPECT_EQ(board->registers().get(QUORIN_FCTRL) & 0xE000u, 0x2000u);
    EXPECT_EQ(board->registers().get(QUORIN_FCRTL0), 0x80u << 10 | 0x80000000u);
    EXPECT_EQ(board->registers().get(QUORIN_FCRTH0), 0x100u << 10 | 0x80000000u);
    EXPECT_EQ(board->registers().get(QUORIN_FCRTH0 + 8 * 3), 0x40u << 10 | 0x80000000u);
    EXPECT_EQ(board->registers().get(QUORIN_FCRTL0 + 8 * 1), 0u);
    for (UINT32 i = 0; i < 4; ++i)
        EXPECT_EQ(board->registers().get(QUORIN_FCTTV0 + 4 * i), 0x06800680u);
    EXPECT_EQ(board->registers().get(QUORIN_FCRTV), 0x340u);

    // At 10 Gb/s full stays full; receive pause alone sets bit 15.
    board->registers().set(QUORIN_LINKS, 0x60000000);
    hw.fc.requested_mode = quorin_fc_rx_pause;
    ASSERT_EQ(quorin_fc_enable(&hw), QUORIN_SUCCESS);
    EXPECT_EQ(board->registers().get(QUORIN_FCTRL) & 0xC000u, 0x8000u);
    EXPECT_EQ(board->registers().get(QUORIN_FCCFG) & 0x18u, 0u);

    // Refusals before any register: no pause time, a bad water mark, an
    // unknown mode.
    const size_t writes = window->writes.size();
    hw.fc.pause_time = 0;
    EXPECT_EQ(quorin_fc_enable(&hw), QUORIN_ERR_INVALID_LINK_SETTINGS);
    hw.fc.pause_time = 0x680;
    hw.fc.current_mode = quorin_fc_tx_pause;
    hw.fc.low_water[0] = 0x100;
    EXPECT_EQ(quorin_fc_enable(&hw), QUORIN_ERR_INVALID_LINK_SETTINGS);
    EXPECT_EQ(window->writes.size(), writes);
    hw.fc.low_water[0] = 0x80;
    hw.fc.requested_mode = quorin_fc_default;
    WatchMessages();
    EXPECT_EQ(quorin_fc_enable(&hw), QUORIN_ERR_CONFIG);
    EXPECT_TRUE(Printed("quorin_fc_enable_gesmaro: Flow control param set incorrectly"));
}

TEST_F(QuorinGesmaroTest, VlanTableWithPoolNibbles) {
    Open();
    ASSERT_EQ(quorin_set_vfta(&hw, 4095, 0xA, TRUE, FALSE), QUORIN_SUCCESS);
    // Byte 3, word 0x7F, nibble 7; filter bit 31 of word 0x7F.
    const UINT32 pool = 0x0A200 + 0x200 * 3 + 4 * 0x7F;
    EXPECT_EQ(board->registers().get(pool), 0xA0000000u);
    EXPECT_EQ(board->registers().get(0x0A000 + 4 * 0x7F), 0x80000000u);
    ASSERT_EQ(quorin_set_vfta(&hw, 4095, 0x3, FALSE, FALSE), QUORIN_SUCCESS);
    EXPECT_EQ(board->registers().get(pool), 0x30000000u);
    EXPECT_EQ(board->registers().get(0x0A000 + 4 * 0x7F), 0u);
    ASSERT_EQ(quorin_set_vfta(&hw, 9, 0x5, TRUE, FALSE), QUORIN_SUCCESS);
    EXPECT_EQ(board->registers().get(0x0A200 + 0x200 * 1), 0x00000050u);
    EXPECT_EQ(board->registers().get(0x0A000), 0x200u);

    // A pool index above 15 would spill into the next VLAN's nibble: refused.
    const size_t writes = window->writes.size();
    EXPECT_EQ(quorin_set_vfta(&hw, 8, 16, TRUE, FALSE), QUORIN_ERR_PARAM);
    EXPECT_EQ(quorin_set_vfta(&hw, 4096, 1, TRUE, FALSE), QUORIN_ERR_PARAM);
    EXPECT_EQ(window->writes.size(), writes);
    EXPECT_EQ(board->registers().get(0x0A200 + 0x200 * 1), 0x00000050u);

    ASSERT_EQ(quorin_clear_vfta(&hw), QUORIN_SUCCESS);
    EXPECT_EQ(board->registers().get(pool), 0u);
    EXPECT_EQ(board->registers().get(0x0A000), 0u);
    EXPECT_EQ(window->writes.size(), writes + 5 * 128);
}

TEST_F(QuorinGesmaroTest, PoolsLanIdAndPacketBuffers) {
    Open();
    ASSERT_EQ(quorin_set_vmdq(&hw, 15, 0x15), QUORIN_SUCCESS);
    EXPECT_EQ(board->registers().get(0x05404 + 8 * 15) & 0x003C0000u, 0x5u << 18);
    ASSERT_EQ(quorin_clear_vmdq(&hw, 15, 0), QUORIN_SUCCESS);
    EXPECT_EQ(board->registers().get(0x05404 + 8 * 15) & 0x003C0000u, 0u);
    WatchMessages();
    EXPECT_EQ(quorin_set_vmdq(&hw, 16, 1), QUORIN_ERR_INVALID_ARGUMENT);
    EXPECT_EQ(quorin_clear_vmdq(&hw, 16, 1), QUORIN_ERR_INVALID_ARGUMENT);
    EXPECT_TRUE(Printed("quorin_set_vmdq_gesmaro: RAR index 16 is out of range."));

    // Packet buffers: weighted, equal, or left alone without buffers.
    hw.mac.ops.setup_rxpba(&hw, 8, 0, 1);
    EXPECT_EQ(board->registers().get(0x03C00), 0x14000u);
    EXPECT_EQ(board->registers().get(0x03C00 + 4 * 4), 0xC000u);
    EXPECT_EQ(board->registers().get(0x0CC00 + 4 * 7), 0xA000u);
    hw.mac.ops.setup_rxpba(&hw, 4, 0, 0);
    EXPECT_EQ(board->registers().get(0x03C00 + 4 * 7), 0x10000u);
    const size_t writes = window->writes.size();
    hw.mac.ops.setup_rxpba(&hw, 0, 0, 0);
    EXPECT_EQ(window->writes.size(), writes);

    // A disabled LAN port without a function select is function 0.
    MakeGeneration(0x10C6, [](sim::TengigBoardConfig& c) { c.function = 1; });
    board->nvm()[0x06] = 0x0300;
    board->nvm()[0x0305] = 0x0002;
    ASSERT_EQ(InitSharedCode(), QUORIN_SUCCESS);
    hw.mac.ops.set_lan_id(&hw);
    EXPECT_EQ(hw.bus.lan_id, 1);
    EXPECT_EQ(hw.bus.func, 0);
    board->nvm()[0x0305] = 0x000A;
    hw.mac.ops.set_lan_id(&hw);
    EXPECT_EQ(hw.bus.func, 1);

    // Receive DMA: the value written as it is.
    ASSERT_EQ(quorin_enable_rx_dma(&hw, 0x5), QUORIN_SUCCESS);
    EXPECT_EQ(board->registers().get(QUORIN_RXCTRL), 0x5u);
}

// The configuration pointer (word 6) places the LAN word 5 words on: a
// place past the NVM's end is not read, as for an absent pointer, so a
// pointer near the end of the 16-bit word space does not wrap onto the
// NVM's first words and let them force the function number.
TEST_F(QuorinGesmaroTest, LanWordIsReadOnlyInsideTheNvm) {
    MakeGeneration(0x10C6, [](sim::TengigBoardConfig& c) { c.function = 1; });
    ASSERT_EQ(InitSharedCode(), QUORIN_SUCCESS);
    ASSERT_EQ(quorin_init_eeprom_params(&hw), QUORIN_SUCCESS);
    const UINT32 size = hw.eeprom.word_size;
    ASSERT_GT(size, 0x0305u);
    struct Row {
        const char* name;
        UINT16 pointer;
        UINT32 place; // the word that would say "LAN disabled, no select"
        UINT8 func;
    };
    const Row rows[] = {
        {"inside", 0x0300, 0x0305, 0},                                       // the word is read
        {"the NVM's last word", static_cast<UINT16>(size - 6), size - 1, 0}, // still inside
        {"wrapping onto word 0", 0xFFFB, 0, 1},                              // past the word space
        {"wrapping onto word 1", 0xFFFC, 1, 1},
        {"wrapping onto word 3", 0xFFFE, 3, 1},
    };
    const std::vector<uint16_t> nvm = board->nvm();
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        board->nvm() = nvm;
        board->nvm()[0x06] = row.pointer;
        board->nvm()[row.place] = 0x0002;
        hw.mac.ops.set_lan_id(&hw);
        EXPECT_EQ(hw.bus.lan_id, 1);
        EXPECT_EQ(hw.bus.func, row.func);
    }
}

} // namespace
} // namespace quorin_test
