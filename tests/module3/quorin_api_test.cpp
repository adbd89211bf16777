// MAC-type selection, the shared-code set-up, the generic and
// second-generation fills and the dispatchers' empty-slot answers.
#include <functional>
#include <map>
#include <set>
#include <string>

#include "module3/chip/quorin_common.h"
#include "quorin_fixture.h"
#include "module3/chip/quorin_halbrine.h"
#include "module3/chip/quorin_mbx.h"
#include "module3/chip/quorin_nvm.h"
#include "module3/chip/quorin_phy.h"
#include "module3/chip/quorin_sem.h"

namespace quorin_test {
namespace {

// Everything but the two ids is value-initialised, so the function slots and the register table
// pointer are null. Tests on such a record run without a board.
quorin_hw RecordFor(UINT16 vendor, UINT16 device) {
    quorin_hw hw{};
    hw.vendor_id = vendor;
    hw.device_id = device;
    return hw;
}

// Walks the device map itself, so a new row is checked without being listed here, but the row
// count and the counts per type have to be raised with it.
TEST(QuorinMacType, EveryMappedDeviceGetsItsTypeAndRegisterTable) {
    UINT32 rows = 0;
    const quorin_device_map_row* map = quorin_device_map(&rows);
    ASSERT_EQ(rows, 72u);
    std::set<UINT16> seen;
    std::map<int, int> per_type;
    for (UINT32 i = 0; i < rows; ++i) {
        // insert() reports false for an id already in the set, which catches a device mapped
        // twice, where one of the two rows could not take effect.
        EXPECT_TRUE(seen.insert(map[i].device_id).second) << std::hex << map[i].device_id;
        quorin_hw hw = RecordFor(0x8086, map[i].device_id);
        ASSERT_EQ(quorin_set_mac_type(&hw), QUORIN_SUCCESS) << std::hex << map[i].device_id;
        EXPECT_EQ(hw.mac.type, map[i].type) << std::hex << map[i].device_id;
        EXPECT_EQ(hw.mvals, map[i].mvals) << std::hex << map[i].device_id;
        ++per_type[map[i].type];
    }
    // Keys are the numeric values of the MAC types and values the number of device ids of each;
    // together they make the 72 rows. Comparing whole maps also fails when a type loses all its
    // rows or a new one appears.
    const std::map<int, int> expected = {{1, 12}, {2, 20}, {3, 2}, {4, 5},  {5, 2}, {6, 4},
                                         {7, 7},  {8, 14}, {9, 2}, {10, 2}, {11, 2}};
    EXPECT_EQ(per_type, expected);
}

// Where the map test compares the lookup with the map's own rows, this one names the expected type
// and table outright, so a wrong row in the map is caught as well.
TEST(QuorinMacType, RegisterTablesFollowTheirGeneration) {
    struct Case {
        UINT16 device;
        quorin_mac_type type;
        const UINT32* mvals;
    };
    // A virtual function has its own MAC type but shares the table of its physical function, as
    // 0x1528 and 0x1530 do. The types before Pendrow share the base table.
    const Case cases[] = {
        {0x10F8, quorin_mac_halbrineEB, quorin_mvals_base},
        {0x10B6, quorin_mac_gesmaroEB, quorin_mvals_base},
        {0x152E, quorin_mac_halbrine_vf, quorin_mvals_base},
        {0x1528, quorin_mac_Pendrow, quorin_mvals_Pendrow},
        {0x1530, quorin_mac_Pendrow_vf, quorin_mvals_Pendrow},
        {0x1563, quorin_mac_Rastovel, quorin_mvals_Rastovel},
        {0x1565, quorin_mac_Rastovel_vf, quorin_mvals_Rastovel},
        {0x15AB, quorin_mac_RastovelEM_x, quorin_mvals_RastovelEM_x},
        {0x15A9, quorin_mac_RastovelEM_x_vf, quorin_mvals_RastovelEM_x},
        {0x15C4, quorin_mac_RastovelEM_a, quorin_mvals_RastovelEM_a},
        {0x15C5, quorin_mac_RastovelEM_a_vf, quorin_mvals_RastovelEM_a},
        {0x15C6, quorin_mac_RastovelEM_a, quorin_mvals_RastovelEM_a},
    };
    for (const Case& c : cases) {
        quorin_hw hw = RecordFor(0x8086, c.device);
        EXPECT_EQ(quorin_set_mac_type(&hw), QUORIN_SUCCESS);
        EXPECT_EQ(hw.mac.type, c.type) << std::hex << c.device;
        EXPECT_EQ(hw.mvals, c.mvals) << std::hex << c.device;
    }
    // Registers the operations read, per table.
    EXPECT_EQ(quorin_mvals_base[QUORIN_MV_NVM_CONTROL], 0x10010u);
    // The same index gives another address per table: the NVM control register is at 0x10010 in
    // the base table and at 0x15FF8 here. Code that uses a fixed address in place of the table
    // would reach the wrong register on this type.
    EXPECT_EQ(quorin_mvals_RastovelEM_a[QUORIN_MV_NVM_CONTROL], 0x15FF8u);
    EXPECT_EQ(quorin_mvals_RastovelEM_a[QUORIN_MV_SW_SEMAPHORE], 0x15F70u);
    EXPECT_EQ(quorin_mvals_RastovelEM_a[QUORIN_MV_FW_MODE], 0x15F74u);
    EXPECT_EQ(quorin_mvals_RastovelEM_a[QUORIN_MV_PORT_CONFIG], 0x15FECu);
    EXPECT_EQ(quorin_mvals_base[QUORIN_MV_I2C_CONTROL], 0x28u);
    EXPECT_EQ(quorin_mvals_Pendrow[QUORIN_MV_I2C_DATA_OE], 0u);
    EXPECT_EQ(quorin_mvals_Rastovel[QUORIN_MV_I2C_CONTROL], 0x15F5Cu);
    EXPECT_EQ(quorin_mvals_RastovelEM_x[QUORIN_MV_I2C_CLK_IN], 0x4000u);
    EXPECT_EQ(quorin_mvals_RastovelEM_x[QUORIN_MV_I2C_CLK_OE], 0x2000u);
    // Plain indices pin the position of entries, so an entry added or dropped ahead of them shows
    // up even if the index names move along with it.
    EXPECT_EQ(quorin_mvals_Pendrow[8], 0x2u);
    EXPECT_EQ(quorin_mvals_Rastovel[14], 0x11508u);
}

TEST(QuorinMacType, ForeignVendorAndUnknownDeviceAreRefused) {
    quorin_hw hw = RecordFor(0x8087, 0x10F8);
    // A type set beforehand shows that a foreign vendor is turned away before the record is
    // touched: the type stays and no table is assigned.
    hw.mac.type = quorin_mac_Pendrow;
    EXPECT_EQ(quorin_set_mac_type(&hw), QUORIN_ERR_DEVICE_NOT_SUPPORTED);
    EXPECT_EQ(hw.mac.type, quorin_mac_Pendrow);
    EXPECT_EQ(hw.mvals, nullptr);

    // The right vendor with an unknown device is also refused, but the record does change: the
    // type is unknown and the base table is in place. A caller must go by the return code, not by
    // whether mvals is set.
    hw = RecordFor(0x8086, 0x1234);
    EXPECT_EQ(quorin_set_mac_type(&hw), QUORIN_ERR_DEVICE_NOT_SUPPORTED);
    EXPECT_EQ(hw.mac.type, quorin_mac_unknown);
    EXPECT_EQ(hw.mvals, quorin_mvals_base);
}

TEST(QuorinSharedCode, RefusedRecordKeepsEveryDispatcherAtItsEmptyAnswer) {
    quorin_hw hw = RecordFor(0x8087, 0x10F8);
    EXPECT_EQ(quorin_init_shared_code(&hw), QUORIN_ERR_DEVICE_NOT_SUPPORTED);
    // The link-up limit is set although the call fails, so a refused record is not an untouched
    // one.
    EXPECT_EQ(hw.mac.max_link_up_time, 90u);
    UINT16 word = 0;
    EXPECT_EQ(quorin_read_eeprom(&hw, 0, &word), QUORIN_NOT_IMPLEMENTED);

    // Empty-slot answers of the dispatchers.
    UINT8 bytes[8] = {};
    UINT16 u16 = 0;
    UINT32 u32 = 0;
    BOOLEAN flag = FALSE;
    quorin_link_speed speed = 0;
    quorin_eeprom_protected_block block{};
    // The calls are held as lambdas because their parameters differ. They capture by reference and
    // so share this one record and the scratch variables above, which need to outlive the loop
    // below.
    const std::pair<const char*, std::function<INT32()>> not_implemented[] = {
        {"init_hw", [&] { return quorin_init_hw(&hw); }},
        {"reset_hw", [&] { return quorin_reset_hw(&hw); }},
        {"start_hw", [&] { return quorin_start_hw(&hw); }},
        {"clear_hw_cntrs", [&] { return quorin_clear_hw_cntrs(&hw); }},
        {"get_mac_addr", [&] { return quorin_get_mac_addr(&hw, bytes); }},
        {"get_san_mac_addr", [&] { return quorin_get_san_mac_addr(&hw, bytes); }},
        {"get_device_caps", [&] { return quorin_get_device_caps(&hw, &u16); }},
        {"get_wwn_prefix", [&] { return quorin_get_wwn_prefix(&hw, &u16, &u16); }},
        {"stop_adapter", [&] { return quorin_stop_adapter(&hw); }},
        {"get_bus_info", [&] { return quorin_get_bus_info(&hw); }},
        {"enable_rx_dma", [&] { return quorin_enable_rx_dma(&hw, 1); }},
        {"acquire_swfw", [&] { return quorin_acquire_swfw_semaphore(&hw, 1); }},
        {"setup_link", [&] { return quorin_setup_link(&hw, 0x80, FALSE); }},
        {"check_link", [&] { return quorin_check_link(&hw, &speed, &flag, FALSE); }},
        {"get_link_caps", [&] { return quorin_get_link_capabilities(&hw, &speed, &flag); }},
        {"led_on", [&] { return quorin_led_on(&hw, 0); }},
        {"set_rar", [&] { return quorin_set_rar(&hw, 0, bytes, 0, 1); }},
        {"set_vfta", [&] { return quorin_set_vfta(&hw, 1, 0, TRUE, FALSE); }},
        {"fc_enable", [&] { return quorin_fc_enable(&hw); }},
        {"set_fw_drv_ver", [&] { return quorin_set_fw_drv_ver(&hw, 1, 2, 3, 4); }},
        {"bypass_rw", [&] { return quorin_bypass_rw(&hw, 0, &u32); }},
        {"dmac_config", [&] { return quorin_dmac_config(&hw); }},
        {"read_jessaril", [&] { return quorin_read_jessaril_sb_reg(&hw, 0, 0, &u32); }},
        {"identify_phy", [&] { return quorin_identify_phy(&hw); }},
        {"read_phy_reg", [&] { return quorin_read_phy_reg(&hw, 2, 1, &u16); }},
        {"read_i2c_byte", [&] { return quorin_read_i2c_byte(&hw, 0, 0xA0, bytes); }},
        {"read_link", [&] { return quorin_read_link(&hw, 0, 0, &u16); }},
        {"init_eeprom_params", [&] { return quorin_init_eeprom_params(&hw); }},
        {"write_eeprom", [&] { return quorin_write_eeprom(&hw, 0, 0); }},
        {"validate_checksum", [&] { return quorin_validate_eeprom_checksum(&hw, nullptr); }},
        {"update_checksum", [&] { return quorin_update_eeprom_checksum(&hw); }},
        {"protected_blocks",
         [&] { return quorin_get_protected_blocks(&hw, nullptr, &u16, quorin_type_all, nullptr, 0); }},
        {"block_size", [&] { return quorin_get_protected_block_size(&hw, &block, nullptr, 0); }},
    };
    // EXPECT rather than ASSERT lets every dispatcher be tried after a failure, and the name tells
    // which one gave another answer.
    for (const auto& [name, call] : not_implemented)
        EXPECT_EQ(call(), QUORIN_NOT_IMPLEMENTED) << name;

    // Dispatchers whose result is not a status code need an empty answer of their own kind:
    // unknown, no layers, or 0xFF. The internal PHY set-up reports success instead, so an empty
    // slot there does not stop a caller that checks the status.
    EXPECT_EQ(quorin_get_media_type(&hw), quorin_media_type_unknown);
    EXPECT_EQ(quorin_get_supported_physical_layer(&hw), 0u);
    EXPECT_EQ(quorin_bypass_valid_rd(&hw, 0, 0), 0xFF);
    EXPECT_EQ(quorin_setup_internal_phy(&hw), QUORIN_SUCCESS);
    // A failed identification keeps the PHY reset from running.
    EXPECT_EQ(quorin_reset_phy(&hw), QUORIN_ERR_PHY);
    // Mailbox dispatchers.
    EXPECT_EQ(quorin_read_mbx(&hw, &u32, 1, 0), QUORIN_ERR_MBX);
    EXPECT_EQ(quorin_check_for_msg(&hw, 0), QUORIN_ERR_MBX);
    // Dispatchers without a result do nothing on an empty slot.
    quorin_release_swfw_semaphore(&hw, 1);
    // Passing here means only that a null slot is not called; there is no result to compare.
    quorin_enable_rx(&hw);
    quorin_flap_tx_laser(&hw);
}

// The record has no identify function, yet the call succeeds, because a type other than unknown
// ends it before the slot is used. The same call on the refused record, whose type is still
// unknown, answers that it is not implemented.
TEST(QuorinSharedCode, KnownPhyTypeSkipsIdentification) {
    quorin_hw hw{};
    hw.phy.type = quorin_phy_none;
    EXPECT_EQ(quorin_identify_phy(&hw), QUORIN_SUCCESS);
}

// Tests that need registers, an EEPROM or PCI configuration behind the record; board and hw come
// from the base fixture.
class QuorinFillTest : public QuorinBoardTest {};

TEST_F(QuorinFillTest, GenericFillAlone) {
    MakeBoard();
    // The type comes first because it also selects the register table in hw.mvals, through which
    // type-dependent addresses are found.
    ASSERT_EQ(quorin_set_mac_type(&hw), QUORIN_SUCCESS);
    ASSERT_EQ(quorin_init_ops_generic(&hw), QUORIN_SUCCESS);
    EXPECT_EQ(hw.eeprom.ops.read, &quorin_read_eerd_generic);
    EXPECT_EQ(hw.eeprom.ops.read_buffer, &quorin_read_eerd_buffer_generic);
    EXPECT_EQ(hw.eeprom.ops.write, &quorin_write_eeprom_generic);
    // The generic fill leaves this slot and the PHY's identify null; the second-generation fill
    // supplies both.
    EXPECT_EQ(hw.eeprom.ops.get_protected_blocks, nullptr);
    EXPECT_EQ(hw.mac.ops.acquire_swfw_sync, &quorin_acquire_swfw_sync);
    EXPECT_EQ(hw.mac.ops.set_lan_id, &quorin_set_lan_id_multi_port_pcie);
    EXPECT_EQ(hw.phy.ops.identify, nullptr);

    quorin_link_speed speed = 0;
    BOOLEAN up = FALSE;
    // Slots still null after this fill answer as on an empty record, so the generic fill alone
    // does not make a usable device.
    EXPECT_EQ(quorin_reset_hw(&hw), QUORIN_NOT_IMPLEMENTED);
    EXPECT_EQ(quorin_check_link(&hw, &speed, &up, FALSE), QUORIN_NOT_IMPLEMENTED);
    // Each LED has its own byte in register 0x200, so LED 1 is in bits 8 to 15. The mask 0xF00
    // picks the low four bits of that byte, which must read 0xE for on.
    ASSERT_EQ(quorin_led_on(&hw, 1), QUORIN_SUCCESS);
    EXPECT_EQ(board->registers().read(0x200) & 0xF00u, 0xE00u);
}

TEST_F(QuorinFillTest, GenericFillClearsSlotsSetBefore) {
    MakeBoard();
    ASSERT_EQ(quorin_set_mac_type(&hw), QUORIN_SUCCESS);
    // The generic fill writes null into slots it has no function for, rather than skipping them. A
    // generation's own fill therefore has to run after it; in the other order these three
    // functions would be wiped out.
    hw.mac.ops.reset_hw = quorin_reset_hw_halbrine;
    hw.mac.ops.set_vmdq = quorin_set_vmdq_generic;
    hw.mac.ops.setup_link = quorin_setup_mac_link_halbrine;
    ASSERT_EQ(quorin_init_ops_generic(&hw), QUORIN_SUCCESS);
    EXPECT_EQ(hw.mac.ops.reset_hw, nullptr);
    EXPECT_EQ(hw.mac.ops.set_vmdq, nullptr);
    EXPECT_EQ(hw.mac.ops.setup_link, nullptr);
}

TEST_F(QuorinFillTest, AbsentEepromSelectsTheBitBangReads) {
    sim::TengigBoardConfig config;
    // The fill asks the board whether an EEPROM is present and picks the read functions by the
    // answer, so the board's state has to be right before the fill runs.
    config.eeprom_present = false;
    MakeBoard(config);
    ASSERT_EQ(quorin_set_mac_type(&hw), QUORIN_SUCCESS);
    ASSERT_EQ(quorin_init_ops_generic(&hw), QUORIN_SUCCESS);
    EXPECT_EQ(hw.eeprom.ops.read, &quorin_read_eeprom_bit_bang_generic);
    EXPECT_EQ(hw.eeprom.ops.read_buffer, &quorin_read_eeprom_buffer_bit_bang_generic);
}

// Needs a record named hw in scope. The slot is given without the hw prefix and is also turned
// into text, so a failure names the slot and not just two addresses.
#define EXPECT_SLOT(slot, function) EXPECT_EQ(hw.slot, &function) << #slot

TEST_F(QuorinFillTest, SecondGenerationFill) {
    MakeBoard();
    // Runs the whole set-up rather than the generic fill alone, so the slots show the final mix:
    // functions of this generation over the generic ones that remain.
    ASSERT_EQ(InitSharedCode(), QUORIN_SUCCESS);
    EXPECT_SLOT(phy.ops.identify, quorin_identify_phy_halbrine);
    EXPECT_SLOT(phy.ops.init, quorin_init_phy_ops_halbrine);
    EXPECT_SLOT(phy.ops.identify_sfp, quorin_identify_module_generic);
    EXPECT_SLOT(phy.ops.read_reg, quorin_read_phy_reg_generic);
    EXPECT_SLOT(phy.ops.read_i2c_byte, quorin_read_i2c_byte_generic);
    EXPECT_SLOT(mac.ops.init_hw, quorin_init_hw_generic);
    EXPECT_SLOT(mac.ops.reset_hw, quorin_reset_hw_halbrine);
    // This choice depends on the revision: a board of revision 0 gets another start function, as
    // the next test shows.
    EXPECT_SLOT(mac.ops.start_hw, quorin_start_hw_halbrine);
    EXPECT_SLOT(mac.ops.enable_relaxed_ordering, quorin_enable_relaxed_ordering_gen2);
    EXPECT_SLOT(mac.ops.get_media_type, quorin_get_media_type_halbrine);
    EXPECT_SLOT(mac.ops.get_supported_physical_layer, quorin_get_supported_physical_layer_halbrine);
    EXPECT_SLOT(mac.ops.enable_rx_dma, quorin_enable_rx_dma_halbrine);
    EXPECT_SLOT(mac.ops.disable_sec_rx_path, quorin_disable_sec_rx_path_generic);
    EXPECT_SLOT(mac.ops.read_analog_reg8, quorin_read_analog_reg8_halbrine);
    EXPECT_SLOT(mac.ops.get_san_mac_addr, quorin_get_san_mac_addr_generic);
    EXPECT_SLOT(mac.ops.set_san_mac_addr, quorin_set_san_mac_addr_generic);
    EXPECT_SLOT(mac.ops.get_device_caps, quorin_get_device_caps_generic);
    EXPECT_SLOT(mac.ops.get_wwn_prefix, quorin_get_wwn_prefix_generic);
    EXPECT_SLOT(mac.ops.get_fcoe_boot_status, quorin_get_fcoe_boot_status_generic);
    EXPECT_SLOT(mac.ops.prot_autoc_read, prot_autoc_read_halbrine);
    EXPECT_SLOT(mac.ops.prot_autoc_write, prot_autoc_write_halbrine);
    // A generic function in a slot does not mean the generic fill put it there: that fill leaves
    // set_vmdq null, and it is this generation's fill that installs it.
    EXPECT_SLOT(mac.ops.set_vmdq, quorin_set_vmdq_generic);
    EXPECT_SLOT(mac.ops.set_vmdq_san_mac, quorin_set_vmdq_san_mac_generic);
    EXPECT_SLOT(mac.ops.clear_vmdq, quorin_clear_vmdq_generic);
    EXPECT_SLOT(mac.ops.insert_mac_addr, quorin_insert_mac_addr_generic);
    EXPECT_SLOT(mac.ops.set_vfta, quorin_set_vfta_generic);
    EXPECT_SLOT(mac.ops.set_vlvf, quorin_set_vlvf_generic);
    EXPECT_SLOT(mac.ops.clear_vfta, quorin_clear_vfta_generic);
    EXPECT_SLOT(mac.ops.init_uta_tables, quorin_init_uta_tables_generic);
    EXPECT_SLOT(mac.ops.set_mac_anti_spoofing, quorin_set_mac_anti_spoofing);
    EXPECT_SLOT(mac.ops.set_vlan_anti_spoofing, quorin_set_vlan_anti_spoofing);
    EXPECT_SLOT(mac.ops.setup_sfp, quorin_setup_sfp_modules_halbrine);
    EXPECT_SLOT(mac.ops.get_link_capabilities, quorin_get_link_capabilities_halbrine);
    EXPECT_SLOT(mac.ops.check_link, quorin_check_mac_link_generic);
    EXPECT_SLOT(mac.ops.setup_rxpba, quorin_set_rxpba_generic);
    EXPECT_SLOT(mac.ops.setup_link, quorin_setup_mac_link_smartspeed); // smart speed auto
    EXPECT_SLOT(mac.ops.set_fw_drv_ver, quorin_set_fw_drv_ver_generic);
    EXPECT_SLOT(mac.ops.get_thermal_sensor_data, quorin_get_thermal_sensor_data_generic);
    EXPECT_SLOT(mac.ops.init_thermal_sensor_thresh, quorin_init_thermal_sensor_thresh_generic);
    EXPECT_SLOT(mac.ops.bypass_rw, quorin_bypass_rw_generic);
    EXPECT_SLOT(mac.ops.bypass_valid_rd, quorin_bypass_valid_rd_generic);
    EXPECT_SLOT(mac.ops.bypass_set, quorin_bypass_set_generic);
    EXPECT_SLOT(mac.ops.bypass_rd_eep, quorin_bypass_rd_eep_generic);
    EXPECT_SLOT(mac.ops.get_rtrup2tc, quorin_dcb_get_rtrup2tc_generic);
    EXPECT_SLOT(mbx.ops.init_params, quorin_init_mbx_params_pf);
    // Replaces the register read that the generic fill chooses when an EEPROM is present, while
    // the checksum update below stays generic.
    EXPECT_SLOT(eeprom.ops.read, quorin_read_eeprom_halbrine);
    EXPECT_SLOT(eeprom.ops.read_buffer, quorin_read_eeprom_buffer_halbrine);
    EXPECT_SLOT(eeprom.ops.get_protected_blocks, quorin_get_protected_blocks_halbrine);
    EXPECT_SLOT(eeprom.ops.update_checksum, quorin_update_eeprom_checksum_generic);
    // A backplane port has no lasers and no rate select.
    EXPECT_EQ(hw.mac.ops.disable_tx_laser, nullptr);
    EXPECT_EQ(hw.mac.ops.set_rate_select_speed, nullptr);
    EXPECT_EQ(hw.mac.mcft_size, 128u);
    EXPECT_EQ(hw.mac.vft_size, 128u);
    EXPECT_EQ(hw.mac.num_rar_entries, 128u);
    EXPECT_EQ(hw.mac.max_rx_queues, 128u);
    EXPECT_EQ(hw.mac.max_tx_queues, 128u);
    EXPECT_EQ(hw.mac.rx_pb_size, 512u);
    EXPECT_EQ(hw.mac.rar_highwater, 1u);
    EXPECT_FALSE(hw.mac.is_fpga);
    // Depends on the firmware mode register: the next test plants 0x4 there and gets TRUE.
    EXPECT_FALSE(hw.mac.arc_subsystem_valid);
    EXPECT_EQ(hw.phy.sfp_type, quorin_sfp_type_unknown);
}

TEST_F(QuorinFillTest, RevisionZeroFpgaAndFirmwareModeVariants) {
    sim::TengigBoardConfig config;
    // Device id, revision and firmware mode register all differ from the default board, and each
    // expectation below is the opposite of one in the test before: another start function, the
    // FPGA flag, the valid subsystem flag and a laser control that a backplane port lacks.
    config.device_id = 0xF0C4;
    config.revision_id = 0;
    MakeBoard(config);
    // Has to be planted between building the board and the set-up, because the set-up reads the
    // register once to fill the record.
    board->registers().set(sim::TengigBoard::kFwsm, 0x4);
    ASSERT_EQ(InitSharedCode(), QUORIN_SUCCESS);
    EXPECT_SLOT(mac.ops.start_hw, quorin_start_hw_rev_0_halbrine);
    EXPECT_TRUE(hw.mac.is_fpga);
    EXPECT_TRUE(hw.mac.arc_subsystem_valid);
    // A fibre port without manageability gets the laser controls.
    EXPECT_SLOT(mac.ops.flap_tx_laser, quorin_flap_tx_laser_multispeed_fiber);
}

// The low 11 bits of the control word hold the number of vectors less one: 0x0012 is 18, so 19
// vectors, and 0 means one. 0x07FF would be 2048, which is cut to the 64 this MAC type can have,
// while 0x003F reaches 64 exactly.
TEST_F(QuorinFillTest, MsixCountIsCappedAndZeroVectorsCountsOne) {
    struct Case {
        UINT16 control;
        UINT16 vectors;
    };
    for (const Case c : {Case{0x003F, 64}, Case{0x07FF, 64}, Case{0x0000, 1}, Case{0x0012, 19}}) {
        sim::TengigBoardConfig config;
        config.msix_control = c.control;
        // The control word is part of the board's configuration, so each case needs a new board,
        // and the MAC type is set again on its record.
        MakeBoard(config);
        ASSERT_EQ(quorin_set_mac_type(&hw), QUORIN_SUCCESS);
        EXPECT_EQ(quorin_get_pcie_msix_count_generic(&hw), c.vectors) << c.control;
    }
    // Reuses the record of the last case, whose control word gave 19. A virtual function type has
    // no limit of its own here and gets 1, whatever the word says.
    hw.mac.type = quorin_mac_halbrine_vf;
    EXPECT_EQ(quorin_get_pcie_msix_count_generic(&hw), 1);
}

} // namespace
} // namespace quorin_test
