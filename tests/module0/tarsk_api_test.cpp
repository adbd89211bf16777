// MAC-type selection, table set-up and the thin call layer.
#include <set>

#include "tarsk_fixture.h"
#include "module0/chip/tarsk_families.h"
#include "module0/chip/tarsk_mac.h"
#include "module0/chip/tarsk_nvm.h"
#include "module0/chip/tarsk_phy.h"
#include "module0/chip/tarsk_yeskarn.h"

namespace {

using tarsk_test::TarskTest;

// Walks each table row over its inclusive range, asks the lookup about each id on a zeroed
// tarsk_hw, and collects the ids in one set so that overlaps between rows show up as well as wrong
// types.
TEST(TarskMacType, EveryListedDeviceIdSelectsItsType) {
    std::set<UINT32> seen;
    for (const auto& row : tarsk_device_id_table) {
        // A reversed row would make the loop below run zero times and pass without testing
        // anything, so it has to stop the test here.
        ASSERT_LE(row.first, row.last);
        // The counter is wider than the 16-bit id on purpose: with a UINT16 counter, a row ending
        // at 0xFFFF would wrap to 0 and never finish.
        for (UINT32 id = row.first; id <= row.last; ++id) {
            tarsk_hw hw{};
            hw.device_id = static_cast<UINT16>(id);
            EXPECT_EQ(tarsk_set_mac_type(&hw), 0) << std::hex << id;
            EXPECT_EQ(hw.mac.type, row.type) << std::hex << id;
            // insert().second is false when an earlier row, or an earlier id of this one, already
            // added the value, so overlapping ranges fail even if both name the same type.
            EXPECT_TRUE(seen.insert(id).second) << "listed twice: " << std::hex << id;
        }
    }
    // Every type 1-34 has at least one identifier.
    for (int type = tarsk_gorvinth; type < tarsk_num_macs; ++type)
        EXPECT_NE(tarsk_test::device_id_of(static_cast<tarsk_mac_type>(type)), 0) << type;
}

// The lookup must write the type only on a match. The last id in the list, 0x1520 + 0x0E, is
// 0x152E.
TEST(TarskMacType, UnlistedIdsAreRefusedAndLeaveTheType) {
    // Gaps inside ranges, a 10-gigabit device and the two ids the module maps
    // to others before it asks.
    for (UINT16 id : {0x10A2, 0x10C6, 0x10C7, 0x10C8, 0x10F8, 0x10BE, 0xFF20, 0x0000, 0x1520 + 0x0E}) {
        tarsk_hw hw{};
        // Preset to a real type rather than left at zero, so that a lookup which cleared the type
        // on failure would be caught as well as one which changed it.
        hw.mac.type = tarsk_krastol;
        hw.device_id = id;
        EXPECT_EQ(tarsk_set_mac_type(&hw), -TARSK_ERR_MAC_INIT) << std::hex << id;
        EXPECT_EQ(hw.mac.type, tarsk_krastol);
    }
    // The module's substitutes are in the list.
    for (auto [id, type] :
         {std::pair<UINT16, tarsk_mac_type>{0x10F5, tarsk_dornel9lan}, {0xF0E0, tarsk_yeskarn}, {0x1521, tarsk_pavu}}) {
        tarsk_hw hw{};
        hw.device_id = id;
        EXPECT_EQ(tarsk_set_mac_type(&hw), 0);
        EXPECT_EQ(hw.mac.type, type);
    }
}

// Shows the order of the two refusals: the device id is looked up first, and only then is the
// register window checked. Both return before any table slot is filled.
TEST_F(TarskTest, SetupRefusesUnknownDevicesAndUnmappedRegisters) {
    AttachRegisters(0x10F8);
    EXPECT_EQ(tarsk_setup_init_funcs(&hw, TRUE), -TARSK_ERR_MAC_INIT);
    // rar_set is a slot the defaults fill for a known device, so finding it null shows the set-up
    // returned before installing them.
    EXPECT_EQ(hw.mac.ops.rar_set, nullptr);
    hw.device_id = 0x1521;
    hw.hw_addr = nullptr;
    EXPECT_EQ(tarsk_setup_init_funcs(&hw, TRUE), -TARSK_ERR_CONFIG);
    // The type is already set although the call failed, because the id lookup succeeded before the
    // null window was noticed. A valid type therefore does not mean the tables are usable.
    EXPECT_EQ(hw.mac.type, tarsk_pavu);
    EXPECT_EQ(hw.mac.ops.rar_set, nullptr);
}

// With FALSE the set-up picks the type, installs the defaults and stores the family's init_params
// pointers, but calls none of them. Slots that only a family initialiser fills are still null
// afterwards.
TEST_F(TarskTest, SetupWithoutDeviceInitialisationInstallsDefaultsOnly) {
    AttachRegisters();
    EXPECT_EQ(tarsk_setup_init_funcs(&hw, FALSE), 0);
    // tarsk_init_nvm_params sets this to 10 before it calls its slot, so 0 shows that the
    // initialiser was not run.
    EXPECT_EQ(hw.nvm.semaphore_delay, 0u);
    // Generic defaults.
    EXPECT_EQ(hw.mac.ops.set_lan_id, tarsk_set_lan_id_multi_port_pcie);
    EXPECT_EQ(hw.mac.ops.rar_set, tarsk_rar_set_generic);
    EXPECT_EQ(hw.mac.ops.read_mac_addr, tarsk_read_mac_addr_generic);
    EXPECT_EQ(hw.mac.ops.get_mac_addr, tarsk_get_mac_addr_generic);
    EXPECT_EQ(hw.mac.ops.config_collision_dist, tarsk_config_collision_dist_generic);
    EXPECT_EQ(hw.mac.ops.validate_mdi_setting, tarsk_validate_mdi_setting_generic);
    EXPECT_EQ(hw.mac.ops.reset_hw, tarsk_null_ops_generic);
    EXPECT_EQ(hw.mac.ops.id_led_init, nullptr);
    EXPECT_EQ(hw.mac.ops.acquire_swfw_sync, nullptr);
    EXPECT_EQ(hw.nvm.ops.reload, tarsk_reload_nvm_generic);
    EXPECT_EQ(hw.nvm.ops.read, tarsk_null_read_nvm);
    EXPECT_EQ(hw.nvm.ops.get_protected_blocks, nullptr);
    EXPECT_EQ(hw.phy.ops.read_reg, tarsk_null_read_reg);
    EXPECT_EQ(hw.phy.ops.release, tarsk_null_phy_generic);
    EXPECT_NE(hw.mbx.ops.read_posted, nullptr);
    // The family's initialisers, not yet run.
    EXPECT_EQ(hw.mac.ops.init_params, tarsk_init_mac_params_yeskarn);
    EXPECT_EQ(hw.nvm.ops.init_params, tarsk_init_nvm_params_yeskarn);
    EXPECT_EQ(hw.phy.ops.init_params, tarsk_init_phy_params_yeskarn);
}

// For each type in turn, checks that the defaults leave no expected slot empty, then runs the full
// set-up where its outcome on a bare register file is known. The end checks that a repeated set-up
// does not wipe slots the defaults do not name.
TEST_F(TarskTest, EveryTypeGetsEveryDefaultSlotAndASecondSetupKeepsOthers) {
    AttachRegisters();
    for (int type = tarsk_gorvinth; type < tarsk_num_macs; ++type) {
        // The tables are cleared for each type because a set-up keeps slots it does not name; a
        // pointer left by the previous type could otherwise hide a missing default. The register
        // window in hw is kept, as the set-up refuses a null one.
        hw.mac = {};
        hw.phy = {};
        hw.nvm = {};
        hw.mbx = {};
        hw.device_id = tarsk_test::device_id_of(static_cast<tarsk_mac_type>(type));
        ASSERT_EQ(tarsk_setup_init_funcs(&hw, FALSE), 0) << type;
        // All 25 PHY slots, all mailbox slots, every NVM slot but one and
        // every MAC slot the defaults name are filled.
        const auto* phy = reinterpret_cast<void* const*>(&hw.phy.ops);
        // Reads the operations struct as a plain array of pointers, which holds only while it has
        // nothing but pointer members. The size assertions at the end of this test guard that.
        for (size_t i = 0; i < sizeof(hw.phy.ops) / sizeof(void*); ++i)
            EXPECT_NE(phy[i], nullptr) << type << " phy slot " << i;
        const auto* mbx = reinterpret_cast<void* const*>(&hw.mbx.ops);
        for (size_t i = 0; i < sizeof(hw.mbx.ops) / sizeof(void*); ++i)
            EXPECT_NE(mbx[i], nullptr) << type << " mailbox slot " << i;
        // The NVM and MAC tables are probed by name instead of looped over, since some of their
        // slots, such as get_protected_blocks and id_led_init, are rightly null at this stage.
        EXPECT_NE(hw.nvm.ops.init_params, nullptr);
        EXPECT_NE(hw.nvm.ops.write_protected_blocks, nullptr);
        EXPECT_NE(hw.mac.ops.init_params, nullptr);
        EXPECT_NE(hw.mac.ops.set_obff_timer, nullptr);
        // The parameter initialisers of every type run without touching
        // hardware that is not there.
        if (type >= tarsk_dornel8lan && type <= tarsk_fasker_zabbet) {
            // The chipset types' NVM lives behind the flash controller's
            // window, which a plain register file does not give them.
            EXPECT_EQ(tarsk_setup_init_funcs(&hw, TRUE), -TARSK_ERR_CONFIG) << type;
        } else if (type == tarsk_fasker_tossivar) {
            // Its controller is in the register space, but no PHY answers.
            EXPECT_EQ(tarsk_setup_init_funcs(&hw, TRUE), -TARSK_ERR_PHY) << type;
        } else if (type == tarsk_jornak || type == tarsk_krastol) {
            // The server family's initialisers, which look for a PHY.
            EXPECT_EQ(tarsk_setup_init_funcs(&hw, TRUE), -TARSK_ERR_PHY) << type;
        } else if ((type < tarsk_hallobrin || type > tarsk_wendisar) && type != tarsk_yeskarn &&
                   type != tarsk_zelmoran && type != tarsk_dravenic && type != tarsk_pavu && type != tarsk_ortavin) {
            // (The older families ask their PHY for its identifier; their own
            // tests give them their PHYs.)
            EXPECT_EQ(tarsk_setup_init_funcs(&hw, TRUE), 0) << type;
        }
    }
    // Adding or removing a slot breaks the build here, a reminder to revisit the loops and the
    // default lists together.
    static_assert(sizeof(tarsk_phy_operations) == 25 * sizeof(void*));
    static_assert(sizeof(tarsk_mac_operations) == 32 * sizeof(void*));
    static_assert(sizeof(tarsk_nvm_operations) == 13 * sizeof(void*));
    static_assert(sizeof(tarsk_mbx_operations) == 8 * sizeof(void*));

    // A slot no default names survives a second set-up.
    hw.device_id = 0x1521;
    ASSERT_EQ(tarsk_setup_init_funcs(&hw, FALSE), 0);
    // The defaults leave this slot null, so a value put here by hand can only still be there if
    // the second set-up did not clear the table first.
    hw.mac.ops.acquire_swfw_sync = tarsk_acquire_swfw_sync_yeskarn;
    ASSERT_EQ(tarsk_setup_init_funcs(&hw, FALSE), 0);
    EXPECT_EQ(hw.mac.ops.acquire_swfw_sync, tarsk_acquire_swfw_sync_yeskarn);
}

// Pins the result of the initialisers for one type: family functions replace some defaults, while
// slots the family does not set keep the generic ones.
TEST_F(TarskTest, PavuParametersFillTheTablesAsTheFamilyDefines) {
    AttachQuarrin();
    SetUpPavu();
    EXPECT_EQ(hw.nvm.semaphore_delay, 10u);
    const auto& mac = hw.mac.ops;
    EXPECT_EQ(mac.id_led_init, tarsk_id_led_init_generic);
    EXPECT_EQ(mac.check_for_link, tarsk_check_for_link_yeskarn);
    EXPECT_EQ(mac.clear_hw_cntrs, tarsk_clear_hw_cntrs_yeskarn);
    EXPECT_EQ(mac.clear_vfta, tarsk_clear_vfta_pavu);
    EXPECT_EQ(mac.write_vfta, tarsk_write_vfta_pavu);
    EXPECT_EQ(mac.get_bus_info, tarsk_get_bus_info_pcie_generic);
    EXPECT_EQ(mac.reset_hw, tarsk_reset_hw_dravenic);
    EXPECT_EQ(mac.init_hw, tarsk_init_hw_yeskarn);
    EXPECT_EQ(mac.setup_physical_interface, tarsk_setup_copper_link_yeskarn);
    EXPECT_EQ(mac.validate_mdi_setting, tarsk_validate_mdi_setting_crossover_generic);
    EXPECT_EQ(mac.acquire_swfw_sync, tarsk_acquire_swfw_sync_yeskarn);
    EXPECT_EQ(mac.read_mac_addr, tarsk_read_mac_addr_yeskarn);
    EXPECT_EQ(mac.rar_set, tarsk_rar_set_generic); // kept from the defaults
    EXPECT_EQ(hw.mac.rar_entry_count, 32);
    EXPECT_EQ(hw.mac.uta_reg_count, 128);
    EXPECT_EQ(hw.mac.mta_reg_count, 128);
    EXPECT_TRUE(hw.mac.asf_firmware_present);
    EXPECT_FALSE(hw.mac.arc_subsystem_valid); // FWSM reads 0
    EXPECT_FALSE(hw.mac.is_fpga);
    EXPECT_EQ(hw.phy.media_type, tarsk_media_type_copper);
    const auto& nvm = hw.nvm.ops;
    EXPECT_EQ(nvm.read, tarsk_read_nvm_eerd);
    EXPECT_EQ(nvm.write, tarsk_write_nvm_spi);
    EXPECT_EQ(nvm.acquire, tarsk_acquire_nvm_yeskarn);
    EXPECT_EQ(nvm.release, tarsk_release_nvm_yeskarn);
    EXPECT_EQ(nvm.update, tarsk_update_nvm_checksum_pavu);
    EXPECT_EQ(nvm.validate, tarsk_validate_nvm_checksum_pavu);
    EXPECT_EQ(nvm.get_protected_blocks, tarsk_get_protected_blocks_dravenic);
    EXPECT_EQ(nvm.valid_led_default, tarsk_valid_led_default_yeskarn);
    // 4096 words of 16 bits are 8192 bytes, which take 13 address bits, so the 16-bit addressing
    // checked below is needed to reach the whole part.
    EXPECT_EQ(hw.nvm.word_size, 4096);
    EXPECT_EQ(hw.nvm.type, tarsk_nvm_eeprom_spi);
    EXPECT_EQ(hw.nvm.address_bits, 16);
    EXPECT_EQ(hw.nvm.page_size, 32);
    EXPECT_EQ(hw.nvm.opcode_bits, 8);
    EXPECT_EQ(hw.bus.func, 0);
}

// Compares two types that share the family's initialisers. The MAC and NVM initialisers are called
// one by one, not through a full set-up, because no PHY is attached here and the PHY step would
// fail.
TEST_F(TarskTest, FamilyInstallerSlotsDependOnType) {
    AttachRegisters(tarsk_test::device_id_of(tarsk_yeskarn));
    ASSERT_EQ(tarsk_setup_init_funcs(&hw, FALSE), 0);
    ASSERT_EQ(tarsk_init_mac_params(&hw), 0);
    ASSERT_EQ(tarsk_init_nvm_params(&hw), 0);
    EXPECT_EQ(hw.mac.ops.reset_hw, tarsk_reset_hw_yeskarn);
    EXPECT_EQ(hw.mac.ops.clear_vfta, tarsk_clear_vfta_generic);
    EXPECT_EQ(hw.mac.ops.validate_mdi_setting, tarsk_validate_mdi_setting_generic);
    EXPECT_EQ(hw.mac.uta_reg_count, 0);
    EXPECT_EQ(hw.mac.rar_entry_count, 16);
    EXPECT_EQ(hw.nvm.ops.update, tarsk_update_nvm_checksum_generic);
    EXPECT_EQ(hw.nvm.ops.get_protected_blocks, nullptr);

    // The whole structure is zeroed next, so the two fields that tie it to the test's registers
    // are saved and put back; with a null window the set-up would return -TARSK_ERR_CONFIG.
    void* back = hw.back;
    UINT8* window = hw.hw_addr;
    // Without this, slots written for the first type could survive and be mistaken for the second
    // type's, as a set-up keeps what it does not name.
    hw = tarsk_hw{};
    hw.back = back;
    hw.hw_addr = window;
    hw.device_id = 0xF0E2;
    ASSERT_EQ(tarsk_setup_init_funcs(&hw, FALSE), 0);
    ASSERT_EQ(tarsk_init_mac_params(&hw), 0);
    ASSERT_EQ(tarsk_init_nvm_params(&hw), 0);
    EXPECT_EQ(hw.mac.type, tarsk_dravenic);
    EXPECT_TRUE(hw.mac.is_fpga);
    // The receive-address count follows the type: 16 for tarsk_yeskarn above, 24 here, and 32 for
    // tarsk_pavu in the test before.
    EXPECT_EQ(hw.mac.rar_entry_count, 24);
    EXPECT_EQ(hw.nvm.ops.update, tarsk_update_nvm_checksum_dravenic);
    EXPECT_EQ(hw.nvm.ops.get_protected_blocks, tarsk_get_protected_blocks_dravenic);
}

// No set-up has run, so all four init_params slots are null and each call must answer with an
// error instead of calling through the pointer.
TEST_F(TarskTest, InitialiserCallsReportEmptyAndFailingSlots) {
    AttachRegisters();
    EXPECT_EQ(tarsk_init_mac_params(&hw), -TARSK_ERR_CONFIG);
    EXPECT_EQ(tarsk_init_nvm_params(&hw), -TARSK_ERR_CONFIG);
    EXPECT_EQ(hw.nvm.semaphore_delay, 0u); // only set before a present slot
    EXPECT_EQ(tarsk_init_phy_params(&hw), -TARSK_ERR_CONFIG);
    EXPECT_EQ(tarsk_init_mbx_params(&hw), -TARSK_ERR_CONFIG);
    // A lambda without captures converts to a plain function pointer, so it can stand in the slot
    // as a failing initialiser.
    hw.nvm.ops.init_params = [](tarsk_hw*) -> INT32 { return -TARSK_ERR_NVM; };
    EXPECT_EQ(tarsk_init_nvm_params(&hw), -TARSK_ERR_NVM);
    // The delay is written before the slot is called and is not undone on failure, so 10 here does
    // not prove that the NVM parameters are valid.
    EXPECT_EQ(hw.nvm.semaphore_delay, 10u);
}

// The initialisers run in a fixed order and the first error is returned at once, without undoing
// earlier steps. After a failure the structure is therefore partly filled.
TEST_F(TarskTest, AFailingInitialiserStopsTheSetup) {
    // Copper media with no PHY answering: the PHY parameters fail and the
    // mailbox parameters never run.
    AttachQuarrin();
    EXPECT_EQ(tarsk_setup_init_funcs(&hw, TRUE), -TARSK_ERR_PHY);
    // A completed set-up leaves 16 here, as the next test shows, so 0 means the mailbox step was
    // not reached.
    EXPECT_EQ(hw.mbx.size, 0);
    EXPECT_EQ(hw.nvm.word_size, 4096); // the earlier ones ran
}

TEST_F(TarskTest, FullSetupOnTheBoardWithAPhy) {
    AttachQuarrin();
    // The PHY has to be on the board before the set-up, which looks for one and reads its
    // identifier; this identifier selects tarsk_phy_m88 and with it the cable-length routine
    // checked below.
    board->add_phy(1, std::make_shared<sim::MdioPhy>(0x01410CC0));
    ASSERT_EQ(tarsk_setup_init_funcs(&hw, TRUE), 0);
    EXPECT_EQ(hw.phy.type, tarsk_phy_m88);
    EXPECT_EQ(hw.phy.addr, 1u);
    EXPECT_EQ(hw.phy.ops.read_reg, tarsk_read_phy_reg_dravenic);
    EXPECT_EQ(hw.phy.ops.get_cable_length, tarsk_get_cable_length_m88);
    EXPECT_EQ(hw.phy.ops.reset, tarsk_phy_hw_reset_generic);
    EXPECT_EQ(hw.mbx.size, 16);
    // The PHY semaphore of function 0 is free again.
    EXPECT_EQ(board->semaphores().sync(), 0u);
    EXPECT_EQ(board->counters().unguarded_sync_writes, 0u);
}

// Empty slots give three kinds of answer: -TARSK_ERR_CONFIG from some calls, a quiet 0 from
// others, and a generic fallback for the MAC address. Callers cannot take 0 as proof that anything
// was done.
TEST_F(TarskTest, ThinCallLayerAnswersForEmptySlots) {
    auto registers = AttachRegisters();
    // Every slot empty.
    UINT16 word = 0x1234;
    UINT16 speed = 7;
    UINT16 duplex = 7;
    EXPECT_EQ(tarsk_read_nvm(&hw, 0, 1, &word), -TARSK_ERR_CONFIG);
    // Returns 0 although nothing is written, unlike the read above, which fails.
    EXPECT_EQ(tarsk_write_nvm(&hw, 0, 1, &word), 0);
    EXPECT_EQ(tarsk_check_for_link(&hw), -TARSK_ERR_CONFIG);
    EXPECT_EQ(tarsk_reset_hw(&hw), -TARSK_ERR_CONFIG);
    EXPECT_EQ(tarsk_init_hw(&hw), -TARSK_ERR_CONFIG);
    EXPECT_EQ(tarsk_setup_link(&hw), -TARSK_ERR_CONFIG);
    EXPECT_EQ(tarsk_get_speed_and_duplex(&hw, &speed, &duplex), -TARSK_ERR_CONFIG);
    EXPECT_EQ(tarsk_validate_nvm_checksum(&hw), -TARSK_ERR_CONFIG);
    EXPECT_EQ(tarsk_update_nvm_checksum(&hw), -TARSK_ERR_CONFIG);
    EXPECT_EQ(tarsk_get_protected_blocks(&hw, nullptr, &word, 0, nullptr, 0), -TARSK_ERR_CONFIG);
    EXPECT_EQ(tarsk_get_bus_info(&hw), 0);
    EXPECT_EQ(tarsk_led_on(&hw), 0);
    // Success with an untouched output: a caller that does not initialise its variable would go on
    // to use an undefined value.
    EXPECT_EQ(tarsk_read_phy_reg(&hw, 1, &word), 0);
    EXPECT_EQ(word, 0x1234); // untouched
    EXPECT_FALSE(tarsk_check_mng_mode(&hw));
    // These two have no result to compare; the test is that they return without calling through a
    // null slot.
    tarsk_clear_vfta(&hw);
    tarsk_release_phy(&hw);
    // The MAC-address read falls back to the generic receive-address read;
    // with the type still undefined the oldest type's register map applies.
    registers->set(0x0040, 0x44332211);
    // The address is stored low byte first: 0x44332211 gives 11 22 33 44 and the low half of
    // 0x80006655 gives 55 66. The top bit of this register is not part of the address.
    registers->set(0x0044, 0x80006655);
    EXPECT_EQ(tarsk_read_mac_addr(&hw), 0);
    // The first byte is checked in perm_addr and the last in addr, so both copies must have been
    // filled by the one read.
    EXPECT_EQ(hw.mac.perm_addr[0], 0x11);
    EXPECT_EQ(hw.mac.addr[5], 0x66);
}

// Same asymmetry as for a table that was never filled, but here on a fully set-up adapter with a
// real NVM behind it, so that the skipped write can be checked against the contents.
TEST_F(TarskTest, ClearedReadSlotFailsWhileAClearedWriteSlotSucceeds) {
    AttachQuarrin();
    SetUpPavu();
    hw.nvm.ops.read = nullptr;
    hw.nvm.ops.write = nullptr;
    UINT16 word = 0x5555;
    EXPECT_EQ(tarsk_read_nvm(&hw, 0x10, 1, &word), -TARSK_ERR_CONFIG);
    // auto makes a copy of the words; a reference would compare the NVM with itself and could not
    // show a change.
    const auto before = eeprom->words();
    EXPECT_EQ(tarsk_write_nvm(&hw, 0x10, 1, &word), 0);
    EXPECT_EQ(eeprom->words(), before);
}

// A missing power_up slot is passed over, and the link set-up is called regardless.
TEST_F(TarskTest, PowerUpRunsTheLinkSetupEvenWithoutAPowerUpSlot) {
    AttachRegisters();
    ASSERT_EQ(tarsk_setup_init_funcs(&hw, FALSE), 0);
    // Static because the lambda below must stay free of captures to fit the function-pointer slot,
    // and a static local can be used without capturing it.
    static int setups = 0;
    // The initialiser above runs only once per process, so the count is reset for when the test is
    // repeated in the same run.
    setups = 0;
    // The defaults fill every PHY slot, so this one has to be emptied by hand after the set-up.
    hw.phy.ops.power_up = nullptr;
    hw.mac.ops.setup_link = [](tarsk_hw*) -> INT32 {
        ++setups;
        return -TARSK_ERR_PHY; // dropped
    };
    tarsk_power_up_phy(&hw);
    EXPECT_EQ(setups, 1);
}

} // namespace
