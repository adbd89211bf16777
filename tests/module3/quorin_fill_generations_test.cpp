// The operation tables of every MAC type but the second: for a device of
// each type the MAC, PHY, NVM, mailbox and external-link tables hold what
// the generation's set-up installs (the first generation's reset by
// revision, the embedded variants' PHY slots by device once the PHY set-up
// ran, device 0x15C6 against the other second-variant devices, the copper
// devices' LED slots).
#include "generation_fixture.h"
#include "module3/chip/quorin_common.h"
#include "module3/chip/quorin_gesmaro.h"
#include "module3/chip/quorin_mbx.h"
#include "module3/chip/quorin_nvm.h"
#include "module3/chip/quorin_pendrow.h"
#include "module3/chip/quorin_phy.h"
#include "module3/chip/quorin_rastovel.h"
#include "module3/chip/quorin_sem.h"
#include "module3/chip/quorin_vf.h"

namespace quorin_test {
namespace {

// The fixture adds nothing to its base and only gives these tests a suite name of their own.
class QuorinGenerationFillTest : public QuorinGenerationTest {};

TEST_F(QuorinGenerationFillTest, FirstGeneration) {
    for (UINT8 revision : {UINT8{0}, UINT8{1}}) {
        // The lambda edits the board's configuration, so one device identifier can be set up with
        // either revision.
        MakeGeneration(0x10C6, [revision](sim::TengigBoardConfig& c) { c.revision_id = revision; });
        ASSERT_EQ(InitSharedCode(), QUORIN_SUCCESS);
        // Revision 0 has its own reset routine and revision 1 takes the ordinary one. The choice
        // is made during InitSharedCode, before any reset runs.
        EXPECT_EQ(hw.mac.ops.reset_hw, revision == 0 ? &quorin_reset_hw_rev_0_gesmaro : &quorin_reset_hw_gesmaro);
    }
    // The checks from here on see the board built last in the loop, the one with revision 1.
    const quorin_mac_operations& mac = hw.mac.ops;
    EXPECT_EQ(hw.phy.ops.init, &quorin_init_phy_ops_gesmaro);
    EXPECT_EQ(mac.start_hw, &quorin_start_hw_gesmaro);
    EXPECT_EQ(mac.enable_relaxed_ordering, &quorin_enable_relaxed_ordering_gesmaro);
    // A null slot means this generation has no such operation, so code that calls through the
    // table must test the slot first. The third generation fills set_vlvf, set_fw_drv_ver and
    // get_rtrup2tc.
    EXPECT_EQ(mac.set_vlvf, nullptr);
    EXPECT_EQ(mac.flap_tx_laser, nullptr);
    EXPECT_EQ(mac.set_fw_drv_ver, nullptr);
    EXPECT_EQ(mac.get_rtrup2tc, nullptr);
    EXPECT_EQ(mac.get_media_type, &quorin_get_media_type_gesmaro);
    EXPECT_EQ(mac.get_supported_physical_layer, &quorin_get_supported_physical_layer_gesmaro);
    // The analog register slots are filled here and null on the third generation.
    EXPECT_EQ(mac.read_analog_reg8, &quorin_read_analog_reg8_gesmaro);
    EXPECT_EQ(mac.write_analog_reg8, &quorin_write_analog_reg8_gesmaro);
    EXPECT_EQ(mac.set_lan_id, &quorin_set_lan_id_multi_port_pcie_gesmaro);
    EXPECT_EQ(mac.enable_rx_dma, &quorin_enable_rx_dma_gesmaro);
    // The pool, VLAN and flow-control slots hold this generation's own routines, where the third
    // generation takes the generic ones for set_vmdq, clear_vmdq, set_vfta and clear_vfta.
    EXPECT_EQ(mac.set_vmdq, &quorin_set_vmdq_gesmaro);
    EXPECT_EQ(mac.clear_vmdq, &quorin_clear_vmdq_gesmaro);
    EXPECT_EQ(mac.set_vfta, &quorin_set_vfta_gesmaro);
    EXPECT_EQ(mac.clear_vfta, &quorin_clear_vfta_gesmaro);
    EXPECT_EQ(mac.fc_enable, &quorin_fc_enable_gesmaro);
    EXPECT_EQ(mac.check_link, &quorin_check_mac_link_gesmaro);
    EXPECT_EQ(mac.setup_link, &quorin_setup_mac_link_gesmaro);
    EXPECT_EQ(mac.get_link_capabilities, &quorin_get_link_capabilities_gesmaro);
    EXPECT_EQ(mac.setup_rxpba, &quorin_set_rxpba_gesmaro);
    EXPECT_EQ(hw.phy.ops.read_i2c_eeprom, &quorin_read_i2c_eeprom_gesmaro);
    EXPECT_EQ(hw.phy.ops.read_i2c_sff8472, &quorin_read_i2c_sff8472_gesmaro);
    // The generic NVM operations, and no mailbox or external link.
    EXPECT_EQ(hw.eeprom.ops.read, &quorin_read_eerd_generic);
    // The first generation keeps the generic NVM routines, while the third replaces them with its
    // own.
    EXPECT_EQ(hw.eeprom.ops.update_checksum, &quorin_update_eeprom_checksum_generic);
    EXPECT_EQ(hw.mbx.ops.init_params, nullptr);
    EXPECT_EQ(hw.link.ops.read_link, nullptr);
    EXPECT_EQ(hw.mac.mcft_size, 128u);
    EXPECT_EQ(hw.mac.vft_size, 128u);
    // The table sizes and limits differ by generation: there are 16 receive address entries and 64
    // receive queues here, against 128 of each on the third.
    EXPECT_EQ(hw.mac.num_rar_entries, 16u);
    EXPECT_EQ(hw.mac.rx_pb_size, 512u);
    EXPECT_EQ(hw.mac.max_rx_queues, 64u);
    EXPECT_EQ(hw.mac.max_tx_queues, 32u);
    EXPECT_EQ(hw.mac.max_msix_vectors, 19u); // at most 19 on this generation

    // The PHY set-up: the NL PHY with its reset, the SR module's script.
    ASSERT_EQ(hw.phy.ops.init(&hw), QUORIN_SUCCESS);
    EXPECT_EQ(hw.phy.type, quorin_phy_nl);
    EXPECT_EQ(hw.phy.ops.reset, &quorin_reset_phy_nl);
    EXPECT_EQ(hw.phy.sfp_type, quorin_sfp_type_sr);
}

// One device stands for the generation, and a second one at the end shows the single slot that
// emulation changes.
TEST_F(QuorinGenerationFillTest, ThirdGeneration) {
    MakeGeneration(0x1528);
    ASSERT_EQ(InitSharedCode(), QUORIN_SUCCESS);
    const quorin_eeprom_operations& ee = hw.eeprom.ops;
    EXPECT_EQ(ee.init_params, &quorin_init_eeprom_params_Pendrow);
    // The read and write slots are this generation's own eerd and eewr routines. The fourth
    // generation replaces all four, as its helper below checks.
    EXPECT_EQ(ee.read, &quorin_read_eerd_Pendrow);
    EXPECT_EQ(ee.read_buffer, &quorin_read_eerd_buffer_Pendrow);
    EXPECT_EQ(ee.write, &quorin_write_eewr_Pendrow);
    EXPECT_EQ(ee.write_buffer, &quorin_write_eewr_buffer_Pendrow);
    EXPECT_EQ(ee.update_checksum, &quorin_update_eeprom_checksum_Pendrow);
    EXPECT_EQ(ee.validate_checksum, &quorin_validate_eeprom_checksum_Pendrow);
    EXPECT_EQ(ee.calc_checksum, &quorin_calc_eeprom_checksum_Pendrow);
    EXPECT_EQ(ee.get_protected_blocks, &quorin_get_protected_blocks_Pendrow);
    EXPECT_EQ(hw.phy.ops.init, &quorin_init_phy_ops_generic);
    // Unlike the first generation's NL PHY, this device has no PHY reset slot, but it does have a
    // routine for the PHY's power.
    EXPECT_EQ(hw.phy.ops.reset, nullptr);
    EXPECT_EQ(hw.phy.ops.set_phy_power, &quorin_set_copper_phy_power);
    const quorin_mac_operations& mac = hw.mac.ops;
    // The fourth-generation discrete device keeps this reset routine and the semaphore routine
    // below, so a change to either affects both generations.
    EXPECT_EQ(mac.reset_hw, &quorin_reset_hw_Pendrow);
    EXPECT_EQ(mac.start_hw, &quorin_start_hw_Pendrow);
    EXPECT_EQ(mac.get_media_type, &quorin_get_media_type_Pendrow);
    EXPECT_EQ(mac.get_supported_physical_layer, &quorin_get_supported_physical_layer_Pendrow);
    EXPECT_EQ(mac.get_link_capabilities, &quorin_get_link_capabilities_Pendrow);
    EXPECT_EQ(mac.setup_link, &quorin_setup_mac_link_Pendrow);
    EXPECT_EQ(mac.acquire_swfw_sync, &quorin_acquire_swfw_sync_Pendrow);
    EXPECT_EQ(mac.release_swfw_sync, &quorin_release_swfw_sync_Pendrow);
    EXPECT_EQ(mac.init_swfw_sync, &quorin_init_swfw_sync_Pendrow);
    EXPECT_EQ(mac.blink_led_start, &quorin_blink_led_start_Pendrow);
    EXPECT_EQ(mac.blink_led_stop, &quorin_blink_led_stop_Pendrow);
    EXPECT_EQ(mac.get_thermal_sensor_data, &quorin_get_thermal_sensor_data_Pendrow);
    EXPECT_EQ(mac.init_thermal_sensor_thresh, &quorin_init_thermal_sensor_thresh_Pendrow);
    EXPECT_EQ(mac.read_analog_reg8, nullptr);
    EXPECT_EQ(mac.write_analog_reg8, nullptr);
    // The gen2 routine is a different one from the first generation's, which installs its own.
    EXPECT_EQ(mac.enable_relaxed_ordering, &quorin_enable_relaxed_ordering_gen2);
    // From here to get_rtrup2tc nearly all the slots hold shared generic routines. The embedded
    // variants later clear several of them, among them the SAN address, boot status, security path
    // and bypass slots.
    EXPECT_EQ(mac.get_san_mac_addr, &quorin_get_san_mac_addr_generic);
    EXPECT_EQ(mac.set_san_mac_addr, &quorin_set_san_mac_addr_generic);
    EXPECT_EQ(mac.get_device_caps, &quorin_get_device_caps_generic);
    EXPECT_EQ(mac.get_wwn_prefix, &quorin_get_wwn_prefix_generic);
    EXPECT_EQ(mac.get_fcoe_boot_status, &quorin_get_fcoe_boot_status_generic);
    EXPECT_EQ(mac.disable_sec_rx_path, &quorin_disable_sec_rx_path_generic);
    EXPECT_EQ(mac.enable_sec_rx_path, &quorin_enable_sec_rx_path_generic);
    EXPECT_EQ(mac.set_vmdq, &quorin_set_vmdq_generic);
    EXPECT_EQ(mac.set_vmdq_san_mac, &quorin_set_vmdq_san_mac_generic);
    EXPECT_EQ(mac.clear_vmdq, &quorin_clear_vmdq_generic);
    EXPECT_EQ(mac.insert_mac_addr, &quorin_insert_mac_addr_generic);
    EXPECT_EQ(mac.set_vfta, &quorin_set_vfta_generic);
    EXPECT_EQ(mac.set_vlvf, &quorin_set_vlvf_generic);
    EXPECT_EQ(mac.clear_vfta, &quorin_clear_vfta_generic);
    EXPECT_EQ(mac.init_uta_tables, &quorin_init_uta_tables_generic);
    EXPECT_EQ(mac.set_mac_anti_spoofing, &quorin_set_mac_anti_spoofing);
    EXPECT_EQ(mac.set_vlan_anti_spoofing, &quorin_set_vlan_anti_spoofing);
    EXPECT_EQ(mac.setup_rxpba, &quorin_set_rxpba_generic);
    // Link checking is generic although link set-up is this generation's own.
    EXPECT_EQ(mac.check_link, &quorin_check_mac_link_generic);
    EXPECT_EQ(mac.bypass_rw, &quorin_bypass_rw_generic);
    EXPECT_EQ(mac.bypass_valid_rd, &quorin_bypass_valid_rd_generic);
    EXPECT_EQ(mac.bypass_set, &quorin_bypass_set_generic);
    EXPECT_EQ(mac.bypass_rd_eep, &quorin_bypass_rd_eep_generic);
    EXPECT_EQ(mac.set_fw_drv_ver, &quorin_set_fw_drv_ver_generic);
    EXPECT_EQ(mac.get_rtrup2tc, &quorin_dcb_get_rtrup2tc_generic);
    // The physical function's mailbox set-up is installed here; the virtual function's test
    // expects the vf counterpart in the same slot.
    EXPECT_EQ(hw.mbx.ops.init_params, &quorin_init_mbx_params_pf);
    EXPECT_EQ(hw.mac.mcft_size, 128u);
    EXPECT_EQ(hw.mac.num_rar_entries, 128u);
    EXPECT_EQ(hw.mac.max_rx_queues, 128u);
    // The receive packet buffer is smaller than on the first generation, 384 against 512, although
    // there are twice as many receive queues.
    EXPECT_EQ(hw.mac.rx_pb_size, 384u);
    EXPECT_EQ(hw.mac.rar_highwater, 1u);
    EXPECT_FALSE(hw.mac.is_fpga);

    // The emulation device has no MAC link set-up slot.
    MakeGeneration(0xF0C2);
    ASSERT_EQ(InitSharedCode(), QUORIN_SUCCESS);
    // The flag was false for device 0x1528 above, so it follows from the device identifier.
    EXPECT_TRUE(hw.mac.is_fpga);
    // Device 0x1528 has the Pendrow routine in this slot. Code that sets up the link through the
    // table must allow for null on the emulation device.
    EXPECT_EQ(hw.mac.ops.setup_link, nullptr);
}

// The slots every fourth-generation fill sets over the third generation's.
void ExpectFourthGenerationSlots(const quorin_hw& hw) {
    // Shared by the discrete test and both embedded ones, so only slots that hold for all three
    // belong here. A failure is reported at a line of this helper, and the name of the running
    // test tells which device it was.
    const quorin_mac_operations& mac = hw.mac.ops;
    EXPECT_EQ(mac.dmac_config, &quorin_dmac_config_Rastovel);
    EXPECT_EQ(mac.dmac_config_tcs, &quorin_dmac_config_tcs_Rastovel);
    EXPECT_EQ(mac.dmac_update_tcs, &quorin_dmac_update_tcs_Rastovel);
    EXPECT_EQ(mac.set_source_address_pruning, &quorin_set_source_address_pruning_Rastovel);
    EXPECT_EQ(mac.set_ethertype_anti_spoofing, &quorin_set_ethertype_anti_spoofing_Rastovel);
    EXPECT_EQ(mac.disable_mdd, &quorin_disable_mdd_Rastovel);
    EXPECT_EQ(mac.enable_mdd, &quorin_enable_mdd_Rastovel);
    EXPECT_EQ(mac.mdd_event, &quorin_mdd_event_Rastovel);
    EXPECT_EQ(mac.restore_mdd_vf, &quorin_restore_mdd_vf_Rastovel);
    EXPECT_EQ(mac.disable_rx, &quorin_disable_rx_rastovel);
    // This slot still holds the generic routine the third generation uses, so the
    // fourth-generation fill must not replace it.
    EXPECT_EQ(mac.get_rtrup2tc, &quorin_dcb_get_rtrup2tc_generic);
    // The init_params slot is left out on purpose of this list: the discrete device has the
    // Rastovel routine there and the embedded variants the Pendrow one.
    const quorin_eeprom_operations& ee = hw.eeprom.ops;
    // Reads and writes go through the hostif routines, in place of the third generation's eerd and
    // eewr ones.
    EXPECT_EQ(ee.read, &quorin_read_ee_hostif_Rastovel);
    EXPECT_EQ(ee.read_buffer, &quorin_read_ee_hostif_buffer_Rastovel);
    EXPECT_EQ(ee.write, &quorin_write_ee_hostif_Rastovel);
    EXPECT_EQ(ee.write_buffer, &quorin_write_ee_hostif_buffer_Rastovel);
    EXPECT_EQ(ee.validate_checksum, &quorin_validate_eeprom_checksum_Rastovel);
    EXPECT_EQ(ee.update_checksum, &quorin_update_eeprom_checksum_Rastovel);
    EXPECT_EQ(ee.calc_checksum, &quorin_calc_eeprom_checksum_Rastovel);
    EXPECT_EQ(ee.get_protected_blocks, &quorin_get_protected_blocks_Rastovel);
}

// The slots both embedded variants set over the discrete fill.
void ExpectEmbeddedSlots(const quorin_hw& hw) {
    // These checks come on top of the fourth-generation ones and cover what both embedded variants
    // have in common. Slots that differ between the variants, such as the semaphore and sideband
    // routines, stay in the tests themselves.
    const quorin_mac_operations& mac = hw.mac.ops;
    // The thermal slots are null and thermal_sensor_enabled is false below. The two must agree,
    // since a set flag would lead to calls through a null slot.
    EXPECT_EQ(mac.get_thermal_sensor_data, nullptr);
    EXPECT_EQ(mac.init_thermal_sensor_thresh, nullptr);
    // The third generation fills the four bypass slots with generic routines, and an embedded
    // device must end up with none of them.
    EXPECT_EQ(mac.bypass_rw, nullptr);
    EXPECT_EQ(mac.bypass_valid_rd, nullptr);
    EXPECT_EQ(mac.bypass_set, nullptr);
    EXPECT_EQ(mac.bypass_rd_eep, nullptr);
    // The storage and security-path slots are cleared as a group, so a caller cannot rely on them
    // being set across the fourth generation.
    EXPECT_EQ(mac.get_san_mac_addr, nullptr);
    EXPECT_EQ(mac.set_san_mac_addr, nullptr);
    EXPECT_EQ(mac.get_wwn_prefix, nullptr);
    EXPECT_EQ(mac.get_fcoe_boot_status, nullptr);
    EXPECT_EQ(mac.disable_sec_rx_path, nullptr);
    EXPECT_EQ(mac.enable_sec_rx_path, nullptr);
    EXPECT_EQ(mac.prot_autoc_read, nullptr);
    EXPECT_EQ(mac.prot_autoc_write, nullptr);
    EXPECT_FALSE(hw.mac.thermal_sensor_enabled);
    // The device sits on an internal bus, so get_bus_info below has a routine of its own as well.
    EXPECT_EQ(hw.bus.type, quorin_bus_type_internal);
    EXPECT_EQ(mac.get_media_type, &quorin_get_media_type_Rastovelem);
    EXPECT_EQ(mac.get_bus_info, &quorin_get_bus_info_Rastovelem);
    EXPECT_EQ(mac.setup_sfp, &quorin_setup_sfp_modules_Rastovelem);
    EXPECT_EQ(mac.get_link_capabilities, &quorin_get_link_capabilities_Rastovelem);
    // Here the embedded variants part from the discrete device, which keeps the Pendrow reset.
    EXPECT_EQ(mac.reset_hw, &quorin_reset_hw_Rastovelem);
    EXPECT_EQ(mac.get_supported_physical_layer, &quorin_get_supported_physical_layer_Rastovelem);
    // The PHY init and identify slots are the variants' own. The init routine picks the remaining
    // PHY slots by device, which is why the tests below open several devices for each variant.
    EXPECT_EQ(hw.phy.ops.init, &quorin_init_phy_ops_Rastovelem);
    EXPECT_EQ(hw.phy.ops.identify, &quorin_identify_phy_rastovelem);
    EXPECT_EQ(hw.eeprom.ops.init_params, &quorin_init_eeprom_params_Pendrow);
}

TEST_F(QuorinGenerationFillTest, FourthGenerationDiscrete) {
    MakeGeneration(0x1563);
    ASSERT_EQ(InitSharedCode(), QUORIN_SUCCESS);
    ExpectFourthGenerationSlots(hw);
    EXPECT_EQ(hw.mac.ops.setup_eee, &quorin_setup_eee_Rastovel);
    EXPECT_EQ(hw.eeprom.ops.init_params, &quorin_init_eeprom_params_Rastovel);
    // The fill builds on the third generation's: the reset and semaphore slots keep the Pendrow
    // routines, and led_on stays generic.
    EXPECT_EQ(hw.mac.ops.reset_hw, &quorin_reset_hw_Pendrow);
    EXPECT_EQ(hw.mac.ops.acquire_swfw_sync, &quorin_acquire_swfw_sync_Pendrow);
    EXPECT_EQ(hw.mac.ops.led_on, &quorin_led_on_generic);
    // The sideband and external-link slots stay null here, since only embedded variants fill them.
    EXPECT_EQ(hw.mac.ops.read_jessaril_sb_reg, nullptr);
    EXPECT_EQ(hw.link.ops.read_link, nullptr);
    EXPECT_FALSE(hw.mac.is_fpga);
    MakeGeneration(0xF0C6);
    ASSERT_EQ(InitSharedCode(), QUORIN_SUCCESS);
    // As in the third generation, the emulation device is told apart by its identifier alone.
    EXPECT_TRUE(hw.mac.is_fpga);
}

TEST_F(QuorinGenerationFillTest, FirstEmbeddedVariant) {
    // Backplane KR: EEE kept, its flow-control set-up.
    ASSERT_EQ(OpenGeneration(0x15AB), QUORIN_SUCCESS);
    // PHY type and PHY slots can be checked straight after OpenGeneration. The tests that use
    // MakeGeneration and InitSharedCode have to call the PHY's init themselves.
    ExpectFourthGenerationSlots(hw);
    ExpectEmbeddedSlots(hw);
    const quorin_mac_operations& mac = hw.mac.ops;
    // The first variant uses the rastovel sideband pair for its devices, where the second uses it
    // for 0x15C6 alone among the devices tested.
    EXPECT_EQ(mac.read_jessaril_sb_reg, &quorin_read_jessaril_sb_reg_rastovel);
    EXPECT_EQ(mac.write_jessaril_sb_reg, &quorin_write_jessaril_sb_reg_rastovel);
    EXPECT_EQ(mac.acquire_swfw_sync, &quorin_acquire_swfw_sync_Rastovelem);
    EXPECT_EQ(mac.release_swfw_sync, &quorin_release_swfw_sync_Rastovelem);
    // The external-link chip's address is set together with its four access slots. The second
    // variant's fiber device has no read_link slot.
    EXPECT_EQ(hw.link.addr, 0xBE);
    EXPECT_EQ(hw.link.ops.read_link, &quorin_read_i2c_combined_generic);
    EXPECT_EQ(hw.link.ops.read_link_unlocked, &quorin_read_i2c_combined_generic_unlocked);
    EXPECT_EQ(hw.link.ops.write_link, &quorin_write_i2c_combined_generic);
    EXPECT_EQ(hw.link.ops.write_link_unlocked, &quorin_write_i2c_combined_generic_unlocked);
    // Among the first variant's devices tested here for this slot, only the KR one keeps the
    // energy-efficient Ethernet routine; KX4 and copper have null.
    EXPECT_EQ(mac.setup_eee, &quorin_setup_eee_Rastovel);
    EXPECT_EQ(mac.setup_fc, &quorin_setup_fc_Rastovelem);
    // PHY power control is for copper only: the slot is null here and filled for 0x15AD below.
    EXPECT_EQ(hw.phy.ops.set_phy_power, nullptr);
    EXPECT_EQ(mac.led_on, &quorin_led_on_generic);
    EXPECT_EQ(hw.phy.type, quorin_phy_rastovelem_kr);
    // The backplane link is set up through the PHY's slot, with a different routine for KR and for
    // KX4.
    EXPECT_EQ(hw.phy.ops.setup_link, &quorin_setup_kr_rastovelem);
    EXPECT_EQ(hw.phy.ops.read_reg, &quorin_read_phy_reg_rastovelem);
    EXPECT_EQ(hw.phy.ops.write_reg, &quorin_write_phy_reg_rastovelem);

    // Each further device is opened on a board of its own, and the checks after it describe that
    // device only.
    ASSERT_EQ(OpenGeneration(0x15AA), QUORIN_SUCCESS);
    EXPECT_EQ(hw.phy.type, quorin_phy_rastovelem_kx4);
    EXPECT_EQ(hw.phy.ops.setup_link, &quorin_setup_kx4_rastovelem);
    EXPECT_EQ(hw.mac.ops.setup_eee, nullptr);

    // Copper: its LEDs in the outside PHY, the copper link slots, the
    // outside PHY's routines, low-power link-up with the fuses clear.
    ASSERT_EQ(OpenGeneration(0x15AD), QUORIN_SUCCESS);
    // The LED slots are the only ones here that point at the outside PHY from the MAC table; the
    // backplane device keeps the generic led_on.
    EXPECT_EQ(hw.mac.ops.led_on, &quorin_led_on_t_Rastovelem);
    EXPECT_EQ(hw.mac.ops.led_off, &quorin_led_off_t_Rastovelem);
    // Copper takes the generic flow-control set-up, whereas the KR backplane has the variant's
    // own.
    EXPECT_EQ(hw.mac.ops.setup_fc, &quorin_setup_fc_generic);
    EXPECT_EQ(hw.mac.ops.setup_eee, nullptr);
    EXPECT_EQ(hw.phy.ops.set_phy_power, &quorin_set_copper_phy_power);
    EXPECT_EQ(hw.phy.type, quorin_phy_rastovelem_ext_t);
    EXPECT_EQ(hw.mac.ops.setup_link, &quorin_setup_mac_link_t_Rastovelem);
    EXPECT_EQ(hw.mac.ops.check_link, &quorin_check_link_t_Rastovelem);
    // Link set-up on copper involves two PHYs: the MAC slot above serves the link as a whole, and
    // this one the internal PHY between the MAC and the outside one.
    EXPECT_EQ(hw.phy.ops.setup_internal_link, &quorin_setup_internal_phy_t_rastovelem);
    EXPECT_EQ(hw.phy.ops.handle_lasi, &quorin_handle_lasi_ext_t_rastovelem);
    EXPECT_EQ(hw.phy.ops.reset, &quorin_reset_phy_t_Rastovelem);
    EXPECT_EQ(hw.phy.ops.enter_lplu, &quorin_enter_lplu_t_rastovelem);
    EXPECT_EQ(hw.phy.addr, 1u);
    // The fuses set: no low-power link-up slot.
    ASSERT_EQ(OpenGeneration(0x15AD, [](sim::TengigBoardConfig& c) { c.variant.fuses = 0xC0; }), QUORIN_SUCCESS);
    // The same device with its default fuses had the slot filled just above, so the fuse value
    // alone decides. Callers must test the slot and not the device identifier.
    EXPECT_EQ(hw.phy.ops.enter_lplu, nullptr);

    // Fiber behind the retimer: the shared I2C bus in the PHY semaphore.
    ASSERT_EQ(OpenGeneration(0x15AC), QUORIN_SUCCESS);
    EXPECT_EQ(hw.phy.phy_semaphore_mask, 0x1806u);
    EXPECT_EQ(hw.phy.ops.identify_sfp, &quorin_identify_sfp_module_Rastovelem);
    // On fiber the multispeed routine sits in setup_link and the SFP routine in setup_mac_link.
    // The two slots are separate, and setting one does not replace the other.
    EXPECT_EQ(hw.mac.ops.setup_link, &quorin_setup_mac_link_multispeed_fiber);
    EXPECT_EQ(hw.mac.ops.setup_mac_link, &quorin_setup_mac_link_sfp_rastovelem);
    EXPECT_EQ(hw.mac.ops.set_rate_select_speed, &quorin_set_soft_rate_select_speed);
    // There is no laser control slot on this device, so code that switches the laser has to check
    // for null.
    EXPECT_EQ(hw.mac.ops.disable_tx_laser, nullptr);
    // The module is already identified when OpenGeneration returns, and the type is the one for
    // core 0.
    EXPECT_EQ(hw.phy.sfp_type, quorin_sfp_type_srlr_core0);
    EXPECT_EQ(hw.phy.ops.reset, nullptr);
}

TEST_F(QuorinGenerationFillTest, SecondEmbeddedVariant) {
    // Fiber: the sideband through the firmware, the fiber flow control.
    ASSERT_EQ(OpenGeneration(0x15C4), QUORIN_SUCCESS);
    ExpectFourthGenerationSlots(hw);
    ExpectEmbeddedSlots(hw);
    const quorin_mac_operations& mac = hw.mac.ops;
    // These are the second variant's own sideband routines. Device 0x15C6 below is the exception
    // and falls back to the pair the first variant uses.
    EXPECT_EQ(mac.read_jessaril_sb_reg, &quorin_read_jessaril_sb_reg_rastovela);
    EXPECT_EQ(mac.write_jessaril_sb_reg, &quorin_write_jessaril_sb_reg_rastovela);
    EXPECT_EQ(mac.acquire_swfw_sync, &quorin_acquire_swfw_sync_Rastovela);
    EXPECT_EQ(mac.release_swfw_sync, &quorin_release_swfw_sync_Rastovela);
    // Flow control is chosen by media on this variant. This test covers four pairs: fiber,
    // backplane, generic for copper and SGMII, and set-up and autonegotiation must come from the
    // same pair.
    EXPECT_EQ(mac.setup_fc, &quorin_setup_fc_fiber_rastovelem_a);
    EXPECT_EQ(mac.fc_autoneg, &quorin_fc_autoneg_fiber_rastovelem_a);
    EXPECT_EQ(mac.setup_mac_link, &quorin_setup_mac_link_sfp_rastovela);
    // Unlike the first variant's, this fiber device has no external-link access slots.
    EXPECT_EQ(hw.link.ops.read_link, nullptr);
    EXPECT_EQ(mac.setup_eee, nullptr);
    // The semaphore mask is the same 0x1806 as on the first variant's fiber device.
    EXPECT_EQ(hw.phy.phy_semaphore_mask, 0x1806u);

    // 0x15C6: the sideband through the register pair, backplane flow
    // control, and the SGMII PHY type set by the media query.
    ASSERT_EQ(OpenGeneration(0x15C6), QUORIN_SUCCESS);
    EXPECT_EQ(hw.mac.ops.read_jessaril_sb_reg, &quorin_read_jessaril_sb_reg_rastovel);
    EXPECT_EQ(hw.mac.ops.write_jessaril_sb_reg, &quorin_write_jessaril_sb_reg_rastovel);
    EXPECT_EQ(hw.mac.ops.setup_fc, &quorin_setup_fc_backplane_rastovelem_a);
    EXPECT_EQ(hw.mac.ops.fc_autoneg, &quorin_fc_autoneg_backplane_rastovelem_a);
    EXPECT_EQ(hw.phy.type, quorin_phy_sgmii);
    // The whole SGMII link is set up from the MAC's slot. The PHY's own slot is null, so the
    // backplane routines seen on KR and KX4 play no part.
    EXPECT_EQ(hw.mac.ops.setup_link, &quorin_setup_sgmii);
    EXPECT_EQ(hw.phy.ops.setup_link, nullptr);

    // Copper: LEDs in the outside PHY, the PHY registers under the token.
    ASSERT_EQ(OpenGeneration(0x15C8), QUORIN_SUCCESS);
    // The variant's own sideband routine is back, which shows that the fallback belongs to 0x15C6
    // and is not carried over from the device opened before.
    EXPECT_EQ(hw.mac.ops.read_jessaril_sb_reg, &quorin_read_jessaril_sb_reg_rastovela);
    EXPECT_EQ(hw.mac.ops.led_on, &quorin_led_on_t_Rastovelem);
    EXPECT_EQ(hw.mac.ops.setup_fc, &quorin_setup_fc_generic);
    EXPECT_EQ(hw.mac.ops.fc_autoneg, &quorin_fc_autoneg);
    EXPECT_EQ(hw.phy.ops.read_reg, &quorin_read_phy_reg_rastovela);
    EXPECT_EQ(hw.phy.ops.write_reg, &quorin_write_phy_reg_rastovela);
    // Only the first PHY's semaphore is named here, without the extra bits that the fiber devices
    // have in their mask.
    EXPECT_EQ(hw.phy.phy_semaphore_mask, QUORIN_GSSR_PHY0_SM);
    EXPECT_EQ(hw.phy.type, quorin_phy_rastovelem_ext_t);
    EXPECT_EQ(hw.mac.ops.setup_link, &quorin_setup_mac_link_t_Rastovelem);
    // The first variant's copper device checks the link with a routine of its own, while this one
    // uses the generic check.
    EXPECT_EQ(hw.mac.ops.check_link, &quorin_check_mac_link_generic);
    // No fuses are changed for this device and the slot is still null, unlike on the first
    // variant.
    EXPECT_EQ(hw.phy.ops.enter_lplu, nullptr);

    // The Marvell PHY on clause 22.
    ASSERT_EQ(OpenGeneration(0x15E4), QUORIN_SUCCESS);
    EXPECT_EQ(hw.mac.ops.setup_fc, &quorin_setup_fc_sgmii_rastovelem_a);
    EXPECT_EQ(hw.mac.ops.fc_autoneg, &quorin_fc_autoneg_sgmii_rastovelem_a);
    // Only the two raw MDI slots change to the clause 22 routines. The ordinary read slot stays
    // the variant's own.
    EXPECT_EQ(hw.phy.ops.read_reg_mdi, &quorin_read_phy_reg_mdi_22);
    EXPECT_EQ(hw.phy.ops.write_reg_mdi, &quorin_write_phy_reg_mdi_22);
    EXPECT_EQ(hw.phy.ops.read_reg, &quorin_read_phy_reg_rastovela);
    EXPECT_EQ(hw.phy.type, quorin_phy_m88);
    EXPECT_EQ(hw.phy.ops.setup_link, &quorin_setup_m88);
    EXPECT_EQ(hw.phy.ops.reset, &quorin_reset_phy_m88);
    // Both link slots are filled here, the MAC's and the PHY's. On 0x15C6, also SGMII, the PHY's
    // slot is null.
    EXPECT_EQ(hw.mac.ops.setup_link, &quorin_setup_sgmii_m88);
}

TEST_F(QuorinGenerationFillTest, VirtualFunction) {
    MakeGeneration(0x10ED);
    ASSERT_EQ(InitSharedCode(), QUORIN_SUCCESS);
    const quorin_mac_operations& mac = hw.mac.ops;
    // The virtual function has its own small set of routines, and the MAC slots it does not offer
    // are checked as null further down.
    EXPECT_EQ(mac.init_hw, &quorin_init_hw_vf);
    EXPECT_EQ(mac.reset_hw, &quorin_reset_hw_vf);
    EXPECT_EQ(mac.start_hw, &quorin_start_hw_vf);
    EXPECT_EQ(mac.stop_adapter, &quorin_stop_adapter_vf);
    EXPECT_EQ(mac.get_mac_addr, &quorin_get_mac_addr_vf);
    EXPECT_EQ(mac.setup_link, &quorin_setup_mac_link_vf);
    EXPECT_EQ(mac.check_link, &quorin_check_mac_link_vf);
    EXPECT_EQ(mac.set_rar, &quorin_set_rar_vf);
    EXPECT_EQ(mac.set_uc_addr, &quorinvf_set_uc_addr_vf);
    EXPECT_EQ(mac.update_mc_addr_list, &quorin_update_mc_addr_list_vf);
    EXPECT_EQ(mac.set_vfta, &quorin_set_vfta_vf);
    // Much of what a physical function does is absent: counters, media type, bus information, link
    // capabilities and the multicast switches. Shared code that runs for both kinds must test
    // these slots.
    EXPECT_EQ(mac.clear_hw_cntrs, nullptr);
    EXPECT_EQ(mac.get_media_type, nullptr);
    EXPECT_EQ(mac.get_bus_info, nullptr);
    EXPECT_EQ(mac.get_link_capabilities, nullptr);
    EXPECT_EQ(mac.init_rx_addrs, nullptr);
    EXPECT_EQ(mac.enable_mc, nullptr);
    EXPECT_EQ(mac.disable_mc, nullptr);
    EXPECT_EQ(mac.clear_vfta, nullptr);
    EXPECT_EQ(hw.mbx.ops.init_params, &quorin_init_mbx_params_vf);
    // There is no NVM and no PHY to drive from a virtual function, so both tables stay empty and
    // the PHY's init must not be called as it was for the first generation.
    EXPECT_EQ(hw.eeprom.ops.read, nullptr);
    EXPECT_EQ(hw.phy.ops.init, nullptr);
    // The limits set by the fill are 1 queue each way, while the queue-count functions below
    // return 8. Code should not take one for the other.
    EXPECT_EQ(hw.mac.max_tx_queues, 1u);
    EXPECT_EQ(hw.mac.max_rx_queues, 1u);
    EXPECT_TRUE(hw.mac.is_fpga);
    EXPECT_EQ(quorin_get_num_of_tx_queues_vf(&hw), 8u);
    EXPECT_EQ(quorin_get_num_of_rx_queues_vf(&hw), 8u);
    EXPECT_EQ(quorinvf_update_xcast_mode(&hw, 1), QUORIN_SUCCESS);
}

// Every device of the family's map gets a fill (none is left to the
// placeholder that answered "not implemented").
TEST_F(QuorinGenerationFillTest, EveryMappedDeviceIsFilled) {
    UINT32 rows = 0;
    // The map is the driver's own table and its length comes back through rows, so a device added
    // there is tested without a change here.
    const quorin_device_map_row* map = quorin_device_map(&rows);
    for (UINT32 i = 0; i < rows; ++i) {
        MakeGeneration(map[i].device_id);
        // EXPECT is used so that the sweep goes on after a failure, and the identifier is printed
        // in hex to show which row it was.
        EXPECT_EQ(InitSharedCode(), QUORIN_SUCCESS) << std::hex << map[i].device_id;
        // A reset routine is the sign of a real fill: every fill, the virtual function's included,
        // has to install one.
        EXPECT_NE(hw.mac.ops.reset_hw, nullptr) << std::hex << map[i].device_id;
        // The link-up time is one value, 90, for every row whatever its generation.
        EXPECT_EQ(hw.mac.max_link_up_time, 90u);
    }
}

} // namespace
} // namespace quorin_test
