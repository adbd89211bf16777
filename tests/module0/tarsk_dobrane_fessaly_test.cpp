// The dobrane and fessaly families' chip layer on the older boards' model.
// Dobrane: media by device id, the Microwire geometry, the MAC address of
// the second port, the class-A PHY mode, the VCO and SerDes amplitude of
// the rev-3 types, resets through the I/O window or the CTRL alias.
// Fessaly: the NVM geometry, cable length from the AGC registers, the PHY
// script (and the nobrath trim that needs both its readings), DSP and FFE
// transitions, the TTL sequence and the transmit FIFO workaround.
#include "legacy_fixture.h"
#include "module0/chip/tarsk_defines.h"
#include "module0/chip/tarsk_dobrane.h"
#include "module0/chip/tarsk_fessaly.h"
#include "module0/chip/tarsk_mac.h"

namespace {

using tarsk_test::LegacyTarskTest;
using Board = sim::LegacyGigabitBoard;

// ---- dobrane ------------------------------------------------------------------------------

TEST_F(LegacyTarskTest, DobraneMediaAndGeometry) {
    struct Case {
        uint16_t device_id;
        enum tarsk_media_type media;
        UINT16 words;
        UINT16 address_bits;
    };
    const Case cases[] = {
        {0x100E, tarsk_media_type_copper, 256, 8},
        {0x1026, tarsk_media_type_copper, 256, 8},
        {0x1028, tarsk_media_type_internal_serdes, 256, 8},
        {0x1010, tarsk_media_type_copper, 256, 8},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.device_id);
        AttachLegacy(c.device_id);
        SetUpFamily(true);
        EXPECT_EQ(hw.phy.media_type, c.media);
        EXPECT_EQ(hw.nvm.word_size, c.words);
        EXPECT_EQ(hw.nvm.address_bits, c.address_bits);
        EXPECT_EQ(hw.phy.id, 0x01410C20u);
        EXPECT_EQ(hw.mac.ops.setup_physical_interface, c.media == tarsk_media_type_copper
                                                           ? tarsk_setup_copper_link_dobrane
                                                           : tarsk_setup_fiber_serdes_link_dobrane);
    }
    // EECD bit 9 clear without an override: the 64-word part; overrides win.
    AttachLegacy(0x100E);
    legacy->set(Board::kEecd, legacy->get(Board::kEecd) & ~Board::kEecdAutoRead);
    SetUpFamily();
    EXPECT_EQ(hw.nvm.word_size, 64);
    EXPECT_EQ(hw.nvm.address_bits, 6);
    hw.nvm.override = tarsk_nvm_override_microwire_large;
    ASSERT_EQ(tarsk_init_nvm_params(&hw), 0);
    EXPECT_EQ(hw.nvm.word_size, 256);
}

TEST_F(LegacyTarskTest, DobraneSecondPortAddress) {
    for (unsigned lan : {0u, 1u}) {
        sim::LegacyFunctionOptions options;
        options.lan_id = lan;
        options.mac = {0x00, 0x1B, 0x21, 0x0A, 0x0B, 0x00};
        AttachLegacy(0x1010, options);
        SetUpFamily();
        hw.bus.func = static_cast<UINT16>(lan);
        EXPECT_EQ(tarsk_read_mac_addr_dobrane(&hw), 0);
        EXPECT_EQ(hw.mac.perm_addr[5], lan);
        EXPECT_EQ(hw.mac.addr[5], lan);
    }
    // A word that cannot be read: logged and returned, the address kept.
    legacy->microwire()->set_write_never_completes(false);
    hw.nvm.word_size = 2; // word 2 out of bounds
    hw.mac.addr[0] = 0x77;
    EXPECT_EQ(tarsk_read_mac_addr_dobrane(&hw), -TARSK_ERR_NVM);
    EXPECT_EQ(hw.mac.addr[0], 0x77);
}

TEST_F(LegacyTarskTest, DobraneClassAModeVcoAndAmplitude) {
    struct Case {
        UINT16 word7;
        bool class_a;
    };
    for (const Case& c : {Case{0x8000, true}, Case{0xFFFF, false}, Case{0x7FFF, false}}) {
        AttachLegacy(0x1026);
        legacy->nvm()[7] = c.word7;
        SetUpFamily(true);
        Phy()->clear_log();
        EXPECT_EQ(tarsk_set_phy_mode_dobrane(&hw), 0);
        EXPECT_EQ(Phy()->get(0x000B, 30) == 0x8104, c.class_a) << c.word7;
    }
    // The VCO: page 5 clears bit 8, page 4 sets bit 11, the page put back.
    Phy()->write(29, 0x0003);
    Phy()->set(5, 30, 0xFFFF);
    Phy()->set(4, 30, 0x0000);
    EXPECT_EQ(tarsk_set_vco_speed_dobrane(&hw), 0);
    EXPECT_EQ(Phy()->get(5, 30), 0xFEFF);
    EXPECT_EQ(Phy()->get(4, 30), 0x0800);
    EXPECT_EQ(Phy()->get(0, 29), 0x0003);
    // The amplitude from NVM word 6; 0xFFFF writes nothing.
    legacy->nvm()[6] = 0x1237;
    EXPECT_EQ(tarsk_adjust_serdes_amplitude_dobrane(&hw), 0);
    EXPECT_EQ(Phy()->get(0, 26), 0x0007);
    legacy->nvm()[6] = 0xFFFF;
    Phy()->clear_log();
    EXPECT_EQ(tarsk_adjust_serdes_amplitude_dobrane(&hw), 0);
    for (const auto& access : Phy()->log())
        EXPECT_FALSE(access.write);
}

TEST_F(LegacyTarskTest, DobraneSerdesSetUpAdjustsTheAmplitudeFirst) {
    AttachLegacy(0x1028);
    legacy->nvm()[6] = 0x0005;
    SetUpFamily(true);
    hw.fc.requested_mode = tarsk_fc_none;
    hw.fc.current_mode = tarsk_fc_none;
    (void)tarsk_setup_fiber_serdes_link_dobrane(&hw);
    EXPECT_EQ(Phy()->get(0, 26), 0x0005);
    EXPECT_EQ(Phy()->get(4, 30) & 0x0800, 0x0800);
}

TEST_F(LegacyTarskTest, DobraneResetPaths) {
    struct Case {
        uint16_t device_id;
        bool through_port;
    };
    for (const Case& c : {Case{0x100E, true}, Case{0x1010, true}, Case{0x1026, false}}) {
        SCOPED_TRACE(c.device_id);
        AttachLegacy(c.device_id);
        SetUpFamily();
        legacy->set(Board::kManc, 0x2001);
        EXPECT_EQ(tarsk_reset_hw_dobrane(&hw), 0);
        EXPECT_EQ(legacy->counters().resets, 1u);
        EXPECT_EQ(legacy->counters().port_resets, c.through_port ? 1u : 0u);
        // The rev-3 types write the CTRL alias at 0x0004.
        EXPECT_EQ(legacy->registers().writes_to(Board::kCtrlAlias), c.through_port ? 0u : 1u);
        EXPECT_EQ(legacy->get(Board::kManc), 0x0001u);
    }
}

// ---- fessaly ------------------------------------------------------------------------------

TEST_F(LegacyTarskTest, FessalyNvmGeometry) {
    AttachLegacy(0x1013);
    SetUpFamily(true);
    EXPECT_EQ(hw.nvm.type, tarsk_nvm_eeprom_microwire);
    EXPECT_EQ(hw.nvm.word_size, 256); // bit 10 set, no override
    EXPECT_EQ(hw.nvm.address_bits, 8);
    EXPECT_EQ(hw.phy.type, tarsk_phy_hestrel);
    EXPECT_EQ(hw.phy.id, 0x02A80380u);
    AttachLegacy(0x1076);
    SetUpFamily();
    EXPECT_EQ(hw.nvm.type, tarsk_nvm_eeprom_spi);
    EXPECT_EQ(hw.nvm.word_size, 256); // size word bits 12:10 = 1
    EXPECT_EQ(hw.nvm.address_bits, 8);
    // A size field of 0 keeps the first 64 words.
    legacy->nvm()[0x12] = 0x0000;
    ASSERT_EQ(tarsk_init_nvm_params(&hw), 0);
    EXPECT_EQ(hw.nvm.word_size, 64);
    AttachLegacy(0x1019);
    SetUpFamily();
    EXPECT_EQ(hw.nvm.word_size, 1024);
    EXPECT_EQ(hw.nvm.address_bits, 16);
}

TEST_F(LegacyTarskTest, FessalyCableLengthFromTheAgcRegisters) {
    AttachLegacy(0x1013);
    SetUpFamily(true);
    struct Case {
        std::array<UINT16, 4> agc;
        INT32 result;
        UINT16 min, max, length;
    };
    const Case cases[] = {
        {{50, 50, 50, 49}, 0, 40, 60, 50},
        {{60, 60, 60, 60}, 0, 50, 70, 60},
        {{127, 60, 60, 60}, -TARSK_ERR_PHY, 0, 0, 0},
        {{0, 60, 60, 60}, -TARSK_ERR_PHY, 0, 0, 0},
        {{5, 5, 5, 5}, 0, 0, 15, 7},
    };
    const UINT32 registers[] = {0x1172, 0x1272, 0x1472, 0x1872};
    for (const Case& c : cases) {
        for (int i = 0; i < 4; ++i)
            Phy()->set(registers[i] >> 5, registers[i] & 0x1F, static_cast<uint16_t>(c.agc[i] << 7));
        hw.phy.min_cable_length = hw.phy.max_cable_length = hw.phy.cable_length = 0;
        EXPECT_EQ(tarsk_get_cable_length_hestrel_fessaly(&hw), c.result) << c.agc[0];
        EXPECT_EQ(hw.phy.min_cable_length, c.min);
        EXPECT_EQ(hw.phy.max_cable_length, c.max);
        EXPECT_EQ(hw.phy.cable_length, c.length);
    }
}

TEST_F(LegacyTarskTest, HestrelCableLengthTableRuns) {
    const std::array<std::pair<unsigned, UINT16>, 14> runs = {{{16, 5},
                                                               {23, 10},
                                                               {28, 20},
                                                               {35, 25},
                                                               {39, 30},
                                                               {48, 40},
                                                               {55, 50},
                                                               {64, 60},
                                                               {70, 70},
                                                               {76, 80},
                                                               {85, 90},
                                                               {99, 100},
                                                               {117, 110},
                                                               {127, 120}}};
    unsigned index = 0;
    for (const auto& [last, metres] : runs)
        for (; index <= last; ++index)
            EXPECT_EQ(tarsk_hestrel_cable_length_table[index], metres) << index;
    EXPECT_EQ(index, tarsk_hestrel_cable_length_table.size());
}

TEST_F(LegacyTarskTest, FessalyScriptAndTheNobrathTrim) {
    AttachLegacy(0x1019);
    SetUpFamily(true);
    sim::MdioPhy& phy = *Phy();
    auto reg = [](UINT32 offset) { return std::pair<UINT32, UINT32>{offset >> 5, offset & 0x1F}; };
    auto set = [&](UINT32 offset, UINT16 value) { phy.set(reg(offset).first, reg(offset).second, value); };
    auto get = [&](UINT32 offset) { return phy.get(reg(offset).first, reg(offset).second); };
    // Without the switch the script does nothing.
    EXPECT_EQ(tarsk_phy_init_script_fessaly(&hw), 0);
    EXPECT_EQ(get(0x1F95), 0);
    tarsk_init_script_state_fessaly(&hw, TRUE);
    set(0x2F5B, 0x1234);
    set(0x20D1, 0x0000);
    set(0x20D0, 0xA5D5); // coarse 0x50 above 0x40: coarse - 0x10, fine - 0x80
    EXPECT_EQ(tarsk_phy_init_script_fessaly(&hw), 0);
    EXPECT_EQ(get(0x1F95), 0x0001);
    EXPECT_EQ(get(0x2010), 0x0008);
    EXPECT_EQ(get(0x2F5B), 0x1234);
    EXPECT_EQ(get(0x20DC), 0xA540);
    EXPECT_EQ(get(0x20DE), 0x0002);
    // A trim reading that fails: nothing computed from it is written.
    set(0x20DC, 0);
    set(0x20DE, 0);
    legacy->faults().mdic_error = true;
    (void)tarsk_phy_init_script_fessaly(&hw);
    legacy->faults().mdic_error = false;
    EXPECT_EQ(get(0x20DC), 0);
    EXPECT_EQ(get(0x20DE), 0);
    // Fuse bit 8 set: no trim either.
    set(0x20D1, 0x0100);
    (void)tarsk_phy_init_script_fessaly(&hw);
    EXPECT_EQ(get(0x20DC), 0);
}

TEST_F(LegacyTarskTest, FessalyDspAndFfeFollowTheLink) {
    AttachLegacy(0x1076);
    SetUpFamily(true);
    sim::MdioPhy& phy = *Phy();
    const UINT32 dsp[] = {0x1171, 0x1271, 0x1471, 0x1871};
    auto set_agc = [&](UINT16 value) {
        for (UINT32 r : {0x1172u, 0x1272u, 0x1472u, 0x1872u})
            phy.set(r >> 5, r & 0x1F, static_cast<uint16_t>(value << 7));
    };
    // Link up at 1000 Mb/s on a long cable: the DSP is activated.
    legacy->set_status_bits(Board::kStatusLu | Board::kStatusSpeed1000 | Board::kStatusFd);
    hw.dev_spec._fessaly.dsp_config = tarsk_dsp_config_enabled;
    set_agc(100);
    for (UINT32 r : dsp)
        phy.set(r >> 5, r & 0x1F, 0xC123);
    EXPECT_EQ(tarsk_config_dsp_after_link_change_fessaly(&hw, TRUE), 0);
    EXPECT_EQ(hw.dev_spec._fessaly.dsp_config, tarsk_dsp_config_activated);
    EXPECT_EQ(phy.get(dsp[2] >> 5, dsp[2] & 0x1F), 0x0123);
    // Link lost: bit 15 set again, enabled.
    EXPECT_EQ(tarsk_config_dsp_after_link_change_fessaly(&hw, FALSE), 0);
    EXPECT_EQ(hw.dev_spec._fessaly.dsp_config, tarsk_dsp_config_enabled);
    EXPECT_EQ(phy.get(dsp[0] >> 5, dsp[0] & 0x1F), 0x8123);
    // A short cable with idle errors: the FFE goes active.
    set_agc(20);
    phy.set(0, 10, 0x0003);
    hw.dev_spec._fessaly.ffe_config = tarsk_ffe_config_enabled;
    EXPECT_EQ(tarsk_config_dsp_after_link_change_fessaly(&hw, TRUE), 0);
    EXPECT_EQ(hw.dev_spec._fessaly.ffe_config, tarsk_ffe_config_active);
    EXPECT_EQ(phy.get(0x1F35 >> 5, 0x1F35 & 0x1F), 0x0069);
    EXPECT_EQ(tarsk_config_dsp_after_link_change_fessaly(&hw, FALSE), 0);
    EXPECT_EQ(hw.dev_spec._fessaly.ffe_config, tarsk_ffe_config_enabled);
    EXPECT_EQ(phy.get(0x1F35 >> 5, 0x1F35 & 0x1F), 0x002A);
    // The setters act on the first hestrel only.
    tarsk_set_dsp_config_fessaly(&hw, tarsk_dsp_config_disabled);
    enum tarsk_dsp_config read = tarsk_dsp_config_undefined;
    tarsk_get_dsp_config_fessaly(&hw, &read);
    EXPECT_EQ(read, tarsk_dsp_config_disabled);
    hw.phy.type = tarsk_phy_m88;
    tarsk_set_dsp_config_fessaly(&hw, tarsk_dsp_config_enabled);
    EXPECT_EQ(hw.dev_spec._fessaly.dsp_config, tarsk_dsp_config_disabled);
}

TEST_F(LegacyTarskTest, FessalyTtlWorkaroundSequence) {
    AttachLegacy(0x1013);
    SetUpFamily(true);
    sim::MdioPhy& phy = *Phy();
    auto ttl = [&] { return phy.get(0x1F33 >> 5, 0x1F33 & 0x1F); };
    // Off: nothing.
    EXPECT_EQ(tarsk_hestrel_ttl_workaround_nobrath(&hw), 0);
    tarsk_set_ttl_workaround_state_fessaly(&hw, TRUE);
    EXPECT_TRUE(tarsk_ttl_workaround_enabled_fessaly(&hw));
    // No link, no parallel-detection fault: nothing.
    phy.set(0, 6, 0x0000);
    EXPECT_EQ(tarsk_hestrel_ttl_workaround_nobrath(&hw), 0);
    EXPECT_EQ(hw.dev_spec._fessaly.dsp_reset_counter, 0);
    // The fault: 2, 0, 2, 0 ... on successive calls, reset after the tenth.
    phy.set(0, 6, 0x0010);
    for (int call = 1; call <= 10; ++call) {
        phy.set(0x1F33 >> 5, 0x1F33 & 0x1F, 0xFFFF);
        EXPECT_EQ(tarsk_hestrel_ttl_workaround_nobrath(&hw), 0);
        EXPECT_EQ(ttl(), (call % 2) ? 2 : 0) << call;
    }
    EXPECT_EQ(hw.dev_spec._fessaly.dsp_reset_counter, 11);
    phy.set(0x1F33 >> 5, 0x1F33 & 0x1F, 0xFFFF);
    EXPECT_EQ(tarsk_hestrel_ttl_workaround_nobrath(&hw), 0);
    EXPECT_EQ(ttl(), 0);
    EXPECT_EQ(hw.dev_spec._fessaly.dsp_reset_counter, 0);
    // Link back: the counter clears and 0 is written.
    EXPECT_EQ(tarsk_hestrel_ttl_workaround_nobrath(&hw), 0);
    phy.set(0, 1, 0x0004);
    phy.set(0x1F33 >> 5, 0x1F33 & 0x1F, 0xFFFF);
    EXPECT_EQ(tarsk_hestrel_ttl_workaround_nobrath(&hw), 0);
    EXPECT_EQ(ttl(), 0);
    EXPECT_EQ(hw.dev_spec._fessaly.dsp_reset_counter, 0);
    // The rev-2 types have no such workaround.
    AttachLegacy(0x1076);
    SetUpFamily();
    tarsk_set_ttl_workaround_state_fessaly(&hw, TRUE);
    EXPECT_FALSE(tarsk_ttl_workaround_enabled_fessaly(&hw));
}

TEST_F(LegacyTarskTest, NobrathTransmitFifoWorkaround) {
    AttachLegacy(0x1019);
    SetUpFamily();
    struct tarsk_dev_spec_fessaly& dev = hw.dev_spec._fessaly;
    dev.tx_fifo_size = 0x4000;
    dev.tx_fifo_start = 0x6000;
    // The head lands exactly on the size: no wrap.
    dev.tx_fifo_head = 0x4000 - 0x30;
    tarsk_update_tx_fifo_head_nobrath(&hw, 0x11);
    EXPECT_EQ(dev.tx_fifo_head, 0x4000u);
    tarsk_update_tx_fifo_head_nobrath(&hw, 0x11);
    EXPECT_EQ(dev.tx_fifo_head, 0x30u);
    // Small frames and frames that fit: nothing.
    EXPECT_EQ(tarsk_fifo_workaround_nobrath(&hw, 0x3C0), 0);
    dev.tx_fifo_head = 0x3000;
    EXPECT_EQ(tarsk_fifo_workaround_nobrath(&hw, 0x600), 0);
    // A frame that would wrap: the FIFO must be idle.
    dev.tx_fifo_head = 0x3F00;
    legacy->set(0x3418, 0x100);
    legacy->set(0x3410, 0x200);
    EXPECT_EQ(tarsk_fifo_workaround_nobrath(&hw, 0x600), -8);
    legacy->set(0x3410, 0x100);
    legacy->set(0x400, 0x2);
    EXPECT_EQ(tarsk_fifo_workaround_nobrath(&hw, 0x600), 0);
    for (UINT32 r : {0x3418u, 0x3410u, 0x3428u, 0x3420u})
        EXPECT_EQ(legacy->get(r), 0x6000u) << r;
    EXPECT_EQ(legacy->get(0x400), 0x2u);
    EXPECT_EQ(dev.tx_fifo_head, 0u);
    // Other types: nothing.
    AttachLegacy(0x1013);
    SetUpFamily();
    hw.dev_spec._fessaly.tx_fifo_head = 5;
    tarsk_update_tx_fifo_head_nobrath(&hw, 100);
    EXPECT_EQ(hw.dev_spec._fessaly.tx_fifo_head, 5u);
}

TEST_F(LegacyTarskTest, FessalyResetAndInitialisation) {
    struct Case {
        uint16_t device_id;
        bool through_port;
    };
    for (const Case& c : {Case{0x1013, true}, Case{0x1076, true}, Case{0x1019, false}}) {
        SCOPED_TRACE(c.device_id);
        AttachLegacy(c.device_id);
        SetUpFamily(true);
        EXPECT_EQ(tarsk_reset_hw_fessaly(&hw), 0);
        EXPECT_EQ(legacy->counters().port_resets, c.through_port ? 1u : 0u);
        EXPECT_EQ(legacy->counters().resets, 1u);
    }
    // Initialisation takes the FIFO from PBA.
    legacy->set(0x1000, 0x00100030);
    hw.fc.requested_mode = tarsk_fc_none;
    (void)tarsk_init_hw_fessaly(&hw);
    EXPECT_EQ(hw.dev_spec._fessaly.tx_fifo_start, 0x30u << 7);
    EXPECT_EQ(hw.dev_spec._fessaly.tx_fifo_size, 0x10u * 1024);
}

} // namespace
