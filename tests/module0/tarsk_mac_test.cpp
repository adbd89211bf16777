// Generic MAC operations and the oldest type's register map.
#include <cstring>

#include "tarsk_fixture.h"
#include "module0/chip/tarsk_gorvinth.h"
#include "module0/chip/tarsk_mac.h"
#include "module0/chip/tarsk_nvm.h"

namespace {

using tarsk_test::TarskTest;

// Fixture for tests that need a bare register file instead of a full board. Device 0x1521 is
// attached and the function tables are set up before each test. A test then replaces single
// entries in hw.nvm.ops or hw.mac.ops with stubs, calls one operation and reads the raw register
// offsets back.
class TarskMacTest : public TarskTest {
  protected:
    void SetUp() override {
        TarskTest::SetUp();
        registers = AttachRegisters(0x1521);
        // A fatal failure here makes GoogleTest skip the test body, so no test runs on half-filled
        // function tables.
        ASSERT_EQ(tarsk_setup_init_funcs(&hw, FALSE), 0);
        // 128 registers of 32 bits give 4096 hash bits, which matches the 12-bit hashes checked in
        // MulticastHashAndTable.
        hw.mac.mta_reg_count = 128;
    }
    // Kept so that tests can preset registers, count reads and install write handlers that play
    // the hardware's part.
    std::shared_ptr<sim::RegisterFile> registers;
};

TEST(TarskGorvinth, RegisterTranslation) {
    // The two threshold registers swap order as well as place: the lower later offset, 0x2160,
    // maps to the higher old one, 0x0168.
    EXPECT_EQ(tarsk_translate_register_gorvinth(0x2160), 0x0168u);
    EXPECT_EQ(tarsk_translate_register_gorvinth(0x2168), 0x0160u);
    EXPECT_EQ(tarsk_translate_register_gorvinth(0x2820), 0x0108u);
    // Offsets without a row come back as they are. 0x5404 is one of them, although the oldest type
    // keeps its receive addresses from 0x0040, so this lookup does not make that move for it.
    for (UINT32 unchanged : {0x0000u, 0x0008u, 0x00D8u, 0x5404u, 0x4000u})
        EXPECT_EQ(tarsk_translate_register_gorvinth(unchanged), unchanged);
    // Walking the whole map also catches two rows with the same later offset but different
    // targets, because a lookup can return only one of them. The second check keeps out rows that
    // map an offset to itself.
    for (const auto& row : tarsk_gorvinth_register_map) {
        EXPECT_EQ(tarsk_translate_register_gorvinth(row.later), row.gorvinth);
        EXPECT_NE(row.later, row.gorvinth);
    }
}

// Built on the plain fixture because TarskMacTest has already attached another device; this test
// needs 0x1000.
TEST_F(TarskTest, OldestTypeReceiveAddressesAndThresholdsMove) {
    auto registers = AttachRegisters(0x1000);
    ASSERT_EQ(tarsk_setup_init_funcs(&hw, FALSE), 0);
    ASSERT_EQ(tarsk_init_mac_params(&hw), 0);
    UINT8 addr[6] = {0x00, 0xAA, 0xBB, 0xCC, 0xDD, 0xEE};
    ASSERT_EQ(tarsk_rar_set(&hw, addr, 2), 0);
    // Each entry takes 8 bytes, so entry 2 starts 16 bytes in. The address bytes are packed lowest
    // first, and bit 31 of the high register marks the entry valid.
    EXPECT_EQ(registers->get(0x0040 + 16), 0xCCBBAA00u);
    EXPECT_EQ(registers->get(0x0044 + 16), 0x8000EEDDu);
    hw.fc.current_mode = tarsk_fc_full;
    hw.fc.low_water = 0x100;
    hw.fc.high_water = 0x200;
    // The generic routine is called with no knowledge of the old layout, so the values land at
    // 0x0168 and 0x0160 only if the register access itself translates the offsets.
    ASSERT_EQ(tarsk_set_fc_watermarks_generic(&hw), 0);
    EXPECT_EQ(registers->get(0x0168), 0x100u);
    EXPECT_EQ(registers->get(0x0160), 0x200u);
    // Flow-control fix-ups: full becomes receive pause, none with early
    // transmit reporting.
    registers->set(0x0008, 0);
    hw.nvm.ops.read = [](tarsk_hw*, UINT16, UINT16, UINT16* data) -> INT32 {
        *data = 0x3000; // full
        return 0;
    };
    // The physical step becomes a no-op, so link setup can succeed here with nothing behind the
    // registers.
    hw.mac.ops.setup_physical_interface = tarsk_null_ops_generic;
    ASSERT_EQ(tarsk_setup_link_gorvinth(&hw), 0);
    EXPECT_EQ(hw.fc.current_mode, tarsk_fc_rx_pause);
    EXPECT_EQ(registers->get(TARSK_FCAL), 0x00C28001u);
    hw.mac.report_tx_early = TRUE;
    ASSERT_EQ(tarsk_setup_link_gorvinth(&hw), 0);
    EXPECT_EQ(hw.fc.current_mode, tarsk_fc_none);
}

TEST_F(TarskMacTest, ReceiveAddressEntries) {
    UINT8 zero[6] = {};
    // Presetting all ones means that a zero read back can only come from the call itself.
    registers->set(0x5400, 0xFFFFFFFF);
    registers->set(0x5404, 0xFFFFFFFF);
    ASSERT_EQ(tarsk_rar_set_generic(&hw, zero, 0), 0);
    EXPECT_EQ(registers->get(0x5400), 0u);
    EXPECT_EQ(registers->get(0x5404), 0u); // an all-zero address is invalid
    UINT8 addr[6] = {1, 2, 3, 4, 5, 6};
    // Entry 16 starts a second bank: it sits at 0x54E0, not at 0x5400 + 8 * 16 = 0x5480. Entry 15
    // below is the last one in the first bank, at 0x5478.
    ASSERT_EQ(tarsk_rar_set_generic(&hw, addr, 16), 0);
    EXPECT_EQ(registers->get(0x54E0), 0x04030201u);
    EXPECT_EQ(registers->get(0x54E4), 0x80000605u);
    ASSERT_EQ(tarsk_rar_set_generic(&hw, addr, 15), 0);
    EXPECT_EQ(registers->get(0x5400 + 8 * 15), 0x04030201u);
    // Entry 0 gets the station address, the others are cleared.
    std::memcpy(hw.mac.addr, addr, 6);
    // hw.mac.addr has to be filled before this call, since entry 0 is taken from it. The count of
    // 24 reaches into the second bank, so entry 16 written above must be gone afterwards.
    tarsk_init_rx_addrs_generic(&hw, 24);
    EXPECT_EQ(registers->get(0x5400), 0x04030201u);
    EXPECT_EQ(registers->get(0x54E0), 0u);
    EXPECT_EQ(registers->get(0x54E4), 0u);
}

TEST_F(TarskMacTest, MulticastHashAndTable) {
    UINT8 addr[6] = {0x01, 0x00, 0x5E, 0x00, 0x00, 0x01};
    // The hash uses the last two address bytes as one 16-bit value with the last byte on top. Here
    // that is 0x0100, and filter type 0 drops the low four bits, giving 0x010.
    EXPECT_EQ(tarsk_hash_mc_addr(&hw, addr), 0x010u);
    struct Case {
        UINT32 filter;
        UINT32 hash;
    };
    UINT8 other[6] = {0x01, 0x00, 0x5E, 0x7F, 0xA5, 0x3C};
    // The last two bytes form 0x3CA5. Filter types 0 to 3 shift it right by 4, 3, 2 and 0 and keep
    // 12 bits: 0x3CA, 0x794, 0xF29 and 0xCA5.
    for (const Case c : {Case{0, 0x3CA}, Case{1, 0x794}, Case{2, 0xF29}, Case{3, 0xCA5}}) {
        hw.mac.mc_filter_type = c.filter;
        EXPECT_EQ(tarsk_hash_mc_addr(&hw, other), c.hash) << c.filter;
    }
    // The loop leaves filter type 3 behind. The table checks below expect the type 0 hashes, 0x010
    // and 0x3CA.
    hw.mac.mc_filter_type = 0;
    UINT8 list[12] = {0x01, 0x00, 0x5E, 0x00, 0x00, 0x01, 0x01, 0x00, 0x5E, 0x7F, 0xA5, 0x3C};
    // Neither address hashes into register 7, so this stale value shows that an update replaces
    // the table and does not add to it.
    registers->set(0x5200 + 4 * 7, 0xFFFF);
    // The list is packed six bytes per address, and the count is in addresses, not bytes.
    tarsk_update_mc_addr_list_generic(&hw, list, 2);
    EXPECT_EQ(registers->get(0x5200 + 4 * 0), 1u << 0x10);
    // The upper seven bits of the hash choose the register and the lower five the bit: 0x3CA gives
    // register 30, bit 10.
    EXPECT_EQ(registers->get(0x5200 + 4 * (0x3CA >> 5)), 1u << (0x3CA & 0x1F));
    EXPECT_EQ(registers->get(0x5200 + 4 * 7), 0u);
}

TEST_F(TarskMacTest, DefaultFlowControlFromTheNvm) {
    struct Case {
        UINT16 word;
        tarsk_fc_mode mode;
    };
    // Static, because a lambda without captures can only reach variables of static storage
    // duration.
    static UINT16 word;
    hw.nvm.ops.read = [](tarsk_hw*, UINT16, UINT16, UINT16* data) -> INT32 {
        *data = word;
        return 0;
    };
    // Bit 12 alone decides for full, whether or not bit 13 is set. Bit 13 without it means
    // transmit pause, and neither bit means none.
    for (const Case c : {Case{0x2000, tarsk_fc_tx_pause}, Case{0x1000, tarsk_fc_full}, Case{0x3000, tarsk_fc_full},
                         Case{0x0000, tarsk_fc_none}}) {
        word = c.word;
        ASSERT_EQ(tarsk_set_default_fc_generic(&hw), 0);
        EXPECT_EQ(hw.fc.requested_mode, c.mode) << c.word;
    }
    hw.nvm.ops.read = [](tarsk_hw*, UINT16, UINT16, UINT16*) -> INT32 { return -TARSK_ERR_NVM; };
    // Set to something other than full, so the mode checked below must come from the failing call.
    // An NVM error is passed on to the caller, yet the requested mode is still left at full.
    hw.fc.requested_mode = tarsk_fc_none;
    EXPECT_EQ(tarsk_set_default_fc_generic(&hw), -TARSK_ERR_NVM);
    EXPECT_EQ(hw.fc.requested_mode, tarsk_fc_full);
    // Ports above 0 of the first program's controller use their own word.
    static UINT16 asked;
    hw.nvm.ops.read = [](tarsk_hw*, UINT16 offset, UINT16, UINT16* data) -> INT32 {
        // Records the offset of the latest read, which is what the check after the call sees.
        asked = offset;
        *data = 0;
        return 0;
    };
    hw.bus.func = 2;
    ASSERT_EQ(tarsk_set_default_fc_generic(&hw), 0);
    EXPECT_EQ(asked, 0xCF);
}

TEST_F(TarskMacTest, FlowControlRegisters) {
    struct Case {
        tarsk_fc_mode mode;
        UINT32 txcw;
        UINT32 ctrl;
    };
    // Receive pause and full advertise the same word, 0x800001A0, so only the control bits tell
    // them apart. Transmit pause advertises 0x100 without 0x80.
    for (const Case c : {Case{tarsk_fc_none, 0x80000020, 0}, Case{tarsk_fc_rx_pause, 0x800001A0, TARSK_CTRL_RFCE},
                         Case{tarsk_fc_tx_pause, 0x80000120, TARSK_CTRL_TFCE},
                         Case{tarsk_fc_full, 0x800001A0, TARSK_CTRL_RFCE | TARSK_CTRL_TFCE}}) {
        hw.fc.current_mode = c.mode;
        // Both pause bits start set, so each mode has to clear the ones it does not want. Bit 0
        // stands for unrelated control bits, which must survive.
        registers->set(TARSK_CTRL, TARSK_CTRL_RFCE | TARSK_CTRL_TFCE | 1);
        ASSERT_EQ(tarsk_commit_fc_settings_generic(&hw), 0);
        EXPECT_EQ(registers->get(TARSK_TXCW), c.txcw);
        EXPECT_EQ(hw.mac.txcw, c.txcw);
        ASSERT_EQ(tarsk_force_mac_fc(&hw), 0);
        EXPECT_EQ(registers->get(TARSK_CTRL), c.ctrl | 1);
    }
    // The default mode is a placeholder and not a setting that can be applied. Both calls refuse
    // it, and the control register keeps its 7.
    hw.fc.current_mode = tarsk_fc_default;
    registers->set(TARSK_CTRL, 7);
    EXPECT_EQ(tarsk_force_mac_fc(&hw), -TARSK_ERR_CONFIG);
    EXPECT_EQ(registers->get(TARSK_CTRL), 7u);
    EXPECT_EQ(tarsk_commit_fc_settings_generic(&hw), -TARSK_ERR_CONFIG);
    // Watermarks only with transmit pause.
    hw.fc.low_water = 0x1000;
    hw.fc.high_water = 0x2000;
    hw.fc.send_xon = TRUE;
    hw.fc.current_mode = tarsk_fc_tx_pause;
    ASSERT_EQ(tarsk_set_fc_watermarks_generic(&hw), 0);
    // send_xon adds bit 31 to the low watermark: 0x1000 becomes 0x80001000. The high watermark is
    // written as it is.
    EXPECT_EQ(registers->get(TARSK_FCRTL), 0x80001000u);
    EXPECT_EQ(registers->get(TARSK_FCRTH), 0x2000u);
    hw.fc.current_mode = tarsk_fc_rx_pause;
    ASSERT_EQ(tarsk_set_fc_watermarks_generic(&hw), 0);
    // Without transmit pause the register is written with zero and not just skipped; otherwise
    // 0x80001000 from the previous call would still be there.
    EXPECT_EQ(registers->get(TARSK_FCRTL), 0u);
}

TEST_F(TarskMacTest, HardwareSemaphore) {
    // One try per phase when the NVM size is 0.
    registers->set(TARSK_SWSM, TARSK_SWSM_SMBI);
    // Reads are compared with this starting count, so those made during set-up do not matter.
    const uint64_t reads = registers->reads();
    EXPECT_EQ(tarsk_get_hw_semaphore_generic(&hw), -TARSK_ERR_NVM);
    EXPECT_EQ(registers->reads() - reads, 1u);
    // A semaphore bit that never latches is given back.
    registers->on_write(TARSK_SWSM, [](uint32_t, uint32_t value, uint32_t& stored) { stored = value & ~2u; });
    registers->set(TARSK_SWSM, 0);
    hw.nvm.word_size = 3;
    EXPECT_EQ(tarsk_get_hw_semaphore_generic(&hw), -TARSK_ERR_NVM);
    EXPECT_EQ(registers->get(TARSK_SWSM), 0u);
    // Writes are stored unchanged again, so bit 1 latches and the same call now succeeds.
    registers->on_write(TARSK_SWSM, [](uint32_t, uint32_t value, uint32_t& stored) { stored = value; });
    EXPECT_EQ(tarsk_get_hw_semaphore_generic(&hw), 0);
    // Bit 1 stays set for as long as the semaphore is held, and the put call below clears it.
    EXPECT_EQ(registers->get(TARSK_SWSM), 2u);
    tarsk_put_hw_semaphore_generic(&hw);
    EXPECT_EQ(registers->get(TARSK_SWSM), 0u);
}

TEST_F(TarskMacTest, AutoReadDoneAndMasterDisable) {
    // The done bit is still clear, so the wait must end with an error and not hang.
    EXPECT_EQ(tarsk_get_auto_rd_done_generic(&hw), -TARSK_ERR_RESET);
    registers->set(TARSK_EECD, TARSK_EECD_AUTO_RD);
    EXPECT_EQ(tarsk_get_auto_rd_done_generic(&hw), 0);
    EXPECT_EQ(tarsk_disable_pcie_master(&hw), 0); // not PCI Express: nothing
    EXPECT_EQ(registers->get(TARSK_CTRL), 0u);
    hw.bus.type = tarsk_bus_type_pci_express;
    registers->set(TARSK_STATUS, TARSK_STATUS_GIO_MASTER_ENABLE);
    // The status bit never drops, so the wait gives up. The disable request stays in the control
    // register even so, and the enable call further down is what removes it.
    EXPECT_EQ(tarsk_disable_pcie_master(&hw), -TARSK_ERR_MASTER_REQUESTS_PENDING);
    EXPECT_EQ(registers->get(TARSK_CTRL), TARSK_CTRL_GIO_MASTER_DISABLE);
    registers->set(TARSK_STATUS, 0);
    EXPECT_EQ(tarsk_disable_pcie_master(&hw), 0);
    EXPECT_EQ(tarsk_enable_pcie_master_generic(&hw), 0);
    EXPECT_EQ(registers->get(TARSK_CTRL), 0u);
    tarsk_set_pcie_no_snoop_generic(&hw, 0x2A);
    EXPECT_EQ(registers->get(TARSK_GCR), 0x2Au);
}

TEST_F(TarskMacTest, EightBitControlRegister) {
    EXPECT_EQ(tarsk_write_8bit_ctrl_reg(&hw, 0x24, 0x1B, 0x23), -TARSK_ERR_PHY);
    // The register offset goes in the second byte and the data in the lowest: 0x1B and 0x23 become
    // 0x1B23. The write has happened even though the call reports an error for the missing
    // completion.
    EXPECT_EQ(registers->get(0x24), 0x1B23u);
    // Bit 31 in the value read back is the completion signal; setting it on every write lets the
    // call finish at once.
    registers->on_write(0x24, [](uint32_t, uint32_t value, uint32_t& stored) { stored = value | 0x80000000u; });
    EXPECT_EQ(tarsk_write_8bit_ctrl_reg(&hw, 0x24, 0x01, 0x78), 0);
}

TEST_F(TarskMacTest, BusInformation) {
    struct Case {
        UINT32 status;
        tarsk_bus_type type;
        tarsk_bus_speed speed;
        tarsk_bus_width width;
    };
    // Status bit 0x2000 selects PCI-X, and bits 15:14 then carry the speed: 0x4000 is 100 and
    // 0xC000 is reserved. With that bit clear, the speed is 33 or 66.
    for (const Case c :
         {Case{0x0000, tarsk_bus_type_pci, tarsk_bus_speed_33, tarsk_bus_width_32},
          Case{0x1800, tarsk_bus_type_pci, tarsk_bus_speed_66, tarsk_bus_width_64},
          Case{0x2000 | 0x4000, tarsk_bus_type_pcix, tarsk_bus_speed_100, tarsk_bus_width_32},
          Case{0x2000 | 0xC000 | 0x4, tarsk_bus_type_pcix, tarsk_bus_speed_reserved, tarsk_bus_width_32}}) {
        registers->set(TARSK_STATUS, c.status);
        ASSERT_EQ(tarsk_get_bus_info_pci_generic(&hw), 0);
        EXPECT_EQ(hw.bus.type, c.type);
        EXPECT_EQ(hw.bus.speed, c.speed);
        EXPECT_EQ(hw.bus.width, c.width);
    }
    // Left over from the last case, whose status contains 0x4: 4 >> 2 is 1. A case added after it
    // would change this value.
    EXPECT_EQ(hw.bus.func, 1); // status bits 3:2
    // The type is set and the call succeeds even when speed and width cannot be found out.
    ASSERT_EQ(tarsk_get_bus_info_pcie_generic(&hw), 0);
    EXPECT_EQ(hw.bus.type, tarsk_bus_type_pci_express);
    EXPECT_EQ(hw.bus.speed, tarsk_bus_speed_unknown);
    EXPECT_EQ(hw.bus.width, tarsk_bus_width_unknown);
}

TEST_F(TarskMacTest, VlanFilterAndCounters) {
    tarsk_write_vfta_generic(&hw, 5, 0x1234);
    // Entry 5 lies 5 * 4 = 20 bytes into the table.
    EXPECT_EQ(registers->get(0x5600 + 20), 0x1234u);
    tarsk_clear_vfta_generic(&hw);
    EXPECT_EQ(registers->get(0x5600 + 20), 0u);
    const uint64_t reads = registers->reads();
    tarsk_clear_hw_cntrs_base_generic(&hw);
    // The counters are cleared by reading them, so the number of reads shows that the whole list
    // was covered. It changes whenever a counter is added to or taken from the base list.
    EXPECT_EQ(registers->reads() - reads, 37u);
    registers->set(TARSK_TCTL, 0xFFFFFFFF);
    tarsk_config_collision_dist_generic(&hw);
    // Starting from all ones shows that the field is cleared before it is filled. The distance
    // 0x3F occupies bits 17:12, bits 21:18 become zero, and all other bits stay set.
    EXPECT_EQ(registers->get(TARSK_TCTL), 0xFFC3FFFFu | (0x3Fu << 12));
}

TEST_F(TarskMacTest, AlternateMacAddress) {
    static std::vector<UINT16> words(0x100, 0);
    // Word 0x37 holds the pointer to the alternate addresses. Each function has three words there,
    // with the first address byte in the low half of the first word: 0x2200, 0x4433 and 0x6655 are
    // the bytes 00 22 33 44 55 66.
    words[0x37] = 0x60;
    words[0x60 + 3] = 0x2200; // function 1: three words further
    words[0x60 + 4] = 0x4433;
    words[0x60 + 5] = 0x6655;
    hw.nvm.ops.read = [](tarsk_hw*, UINT16 offset, UINT16, UINT16* data) -> INT32 {
        *data = words[offset];
        return 0;
    };
    hw.bus.func = 1;
    hw.mac.type = tarsk_zelmoran;
    ASSERT_EQ(tarsk_check_alt_mac_addr_generic(&hw), 0);
    EXPECT_EQ(registers->get(0x5400), 0x44332200u);
    EXPECT_EQ(registers->get(0x5404), 0x80006655u);
    // A multicast alternate address is ignored; later types never look.
    registers->set(0x5400, 0);
    // The first address byte is now 0x01, and its lowest bit marks a multicast address. The call
    // still returns 0, so callers cannot tell from the result whether an address was installed.
    words[0x63] = 0x2201;
    ASSERT_EQ(tarsk_check_alt_mac_addr_generic(&hw), 0);
    EXPECT_EQ(registers->get(0x5400), 0u);
    // The usable address is put back, so only the changed type can explain why nothing is
    // installed.
    words[0x63] = 0x2200;
    hw.mac.type = tarsk_pavu;
    ASSERT_EQ(tarsk_check_alt_mac_addr_generic(&hw), 0);
    EXPECT_EQ(registers->get(0x5400), 0u);
}

// The function's alternative address is placed wide: three words that pass
// the 16-bit word space are no address (cut to 16 bits they would be the
// first words, installed in receive address 0), while three words that end
// at the word space's end are read as before.
TEST_F(TarskMacTest, AlternateMacAddressPastTheWordSpaceIsNone) {
    static std::vector<UINT16> words;
    // The table covers every 16-bit offset, so the stub cannot index outside it. The filler's
    // first byte, 0x5A, is even and so not multicast: a wrapped read would find an acceptable
    // address, install it and fail the test.
    words.assign(0x10000, 0x5A5A);
    hw.nvm.ops.read = [](tarsk_hw*, UINT16 offset, UINT16, UINT16* data) -> INT32 {
        *data = words[offset];
        return 0;
    };
    hw.mac.type = tarsk_zelmoran;
    struct Case {
        UINT16 pointer;
        UINT8 func;
        bool installed;
    };
    const Case cases[] = {
        {0xFFFE, 1, false}, // words 0x10001-0x10003: words 1-3 cut to 16 bits
        {0xFFF8, 3, false}, // the same place from function 3
        {0xFFFE, 0, false}, // the third word is 0x10000
        {0xFFFC, 1, false}, // only the first word is inside
        {0xFFF0, 3, true},  // words 0xFFF9-0xFFFB
        {0xFFFD, 0, true},  // words 0xFFFD-0xFFFF
    };
    // A value that is neither zero nor the expected address, so an untouched register differs from
    // a cleared one.
    constexpr UINT32 kMarker = 0x12345678;
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << std::hex << c.pointer << " function " << int{c.func});
        // Refilled for each case, because the previous one left its own pointer and possibly an
        // address behind.
        words.assign(0x10000, 0x5A5A);
        words[0x37] = c.pointer;
        // Computed in 32 bits so that it does not wrap: 0xFFFE with function 1 gives 0x10001. It
        // is used as an index only in the installed cases, where all three words lie inside the
        // table.
        const UINT32 first = c.pointer + 3u * c.func;
        if (c.installed) {
            words[first] = 0x2200;
            words[first + 1] = 0x4433;
            words[first + 2] = 0x6655;
        }
        hw.bus.func = c.func;
        registers->set(0x5400, kMarker);
        registers->set(0x5404, kMarker);
        EXPECT_EQ(tarsk_check_alt_mac_addr_generic(&hw), 0);
        EXPECT_EQ(registers->get(0x5400), c.installed ? 0x44332200u : kMarker);
        EXPECT_EQ(registers->get(0x5404), c.installed ? 0x80006655u : kMarker);
    }
}

TEST_F(TarskMacTest, CopperSpeedAndDuplex) {
    struct Case {
        UINT32 status;
        UINT16 speed;
        UINT16 duplex;
    };
    // Bit 7 means 1000, bit 6 means 100, neither means 10, and bit 0 selects full duplex (2) over
    // half (1). The last case sets both speed bits, and 1000 must win.
    for (const Case c : {Case{0x81, 1000, 2}, Case{0x40, 100, 1}, Case{0x01, 10, 2}, Case{0xC0, 1000, 1}}) {
        registers->set(TARSK_STATUS, c.status);
        UINT16 speed = 0;
        UINT16 duplex = 0;
        ASSERT_EQ(tarsk_get_speed_and_duplex_copper_generic(&hw, &speed, &duplex), 0);
        EXPECT_EQ(speed, c.speed);
        EXPECT_EQ(duplex, c.duplex);
    }
}

TEST_F(TarskMacTest, LedsFromTheNvmSettings) {
    // LED 0 nibble 4 (mode 1 on), LED 1 nibble 8 (mode 1 off, mode 2 on),
    // LED 2 nibble 3 (mode 2 off), LED 3 nibble 1 (unchanged).
    hw.nvm.ops.valid_led_default = [](tarsk_hw*, UINT16* data) -> INT32 {
        *data = 0x1384;
        return 0;
    };
    registers->set(TARSK_LEDCTL, 0x07060504);
    ASSERT_EQ(tarsk_id_led_init_generic(&hw), 0);
    EXPECT_EQ(hw.mac.ledctl_default, 0x07060504u);
    // A LED byte gets 0x0E for on and 0x0F for off. Mode 1 changes LED 0 to on and LED 1 to off
    // and keeps 0x06 and 0x07. Mode 2 changes LED 1 to on and LED 2 to off.
    EXPECT_EQ(hw.mac.ledctl_mode1, 0x07060F0Eu);
    EXPECT_EQ(hw.mac.ledctl_mode2, 0x070F0E04u);
    hw.phy.media_type = tarsk_media_type_copper;
    ASSERT_EQ(tarsk_led_on_generic(&hw), 0);
    EXPECT_EQ(registers->get(TARSK_LEDCTL), hw.mac.ledctl_mode2);
    ASSERT_EQ(tarsk_led_off_generic(&hw), 0);
    EXPECT_EQ(registers->get(TARSK_LEDCTL), hw.mac.ledctl_mode1);
    ASSERT_EQ(tarsk_blink_led_generic(&hw), 0);
    // Only a LED that is on in mode 2 blinks. That is LED 1, whose 0x0E gains 0x80 and becomes
    // 0x8E; LED 2 is off and the others keep their own modes.
    EXPECT_EQ(registers->get(TARSK_LEDCTL), 0x070F8E04u);
    // Restores the value that tarsk_id_led_init_generic saved in ledctl_default, so that call has
    // to come first.
    ASSERT_EQ(tarsk_cleanup_led_generic(&hw), 0);
    EXPECT_EQ(registers->get(TARSK_LEDCTL), 0x07060504u);
    // setup_led works only when installed in its slot.
    EXPECT_EQ(tarsk_setup_led_generic(&hw), -TARSK_ERR_CONFIG);
    hw.mac.ops.setup_led = tarsk_setup_led_generic;
    ASSERT_EQ(tarsk_setup_led(&hw), 0);
    EXPECT_EQ(registers->get(TARSK_LEDCTL), hw.mac.ledctl_mode1);
    hw.phy.media_type = tarsk_media_type_fiber;
    registers->set(TARSK_LEDCTL, 0x000000C3);
    ASSERT_EQ(tarsk_setup_led(&hw), 0);
    // On fibre only LED 0 is taken over: its old bits, 0xC3, are cleared and the off mode 0x0F is
    // put in.
    EXPECT_EQ(registers->get(TARSK_LEDCTL), 0x0000000Fu);
    ASSERT_EQ(tarsk_blink_led_generic(&hw), 0);
    EXPECT_EQ(registers->get(TARSK_LEDCTL), 0x8Eu);
    registers->set(TARSK_CTRL, 0);
    ASSERT_EQ(tarsk_led_off_generic(&hw), 0);
    // The fibre LED is switched through a software pin and lights when the pin is low. Off
    // therefore sets SWDPIN0 and on clears it, while SWDPIO0 is set both times to make the pin an
    // output.
    EXPECT_EQ(registers->get(TARSK_CTRL), TARSK_CTRL_SWDPIN0 | TARSK_CTRL_SWDPIO0);
    ASSERT_EQ(tarsk_led_on_generic(&hw), 0);
    EXPECT_EQ(registers->get(TARSK_CTRL), TARSK_CTRL_SWDPIO0);
}

TEST_F(TarskMacTest, FibreLinkIsForcedOnTheSecondCallWithSignalAndNoLink) {
    hw.phy.media_type = tarsk_media_type_fiber;
    hw.mac.txcw = 0x800001A0;
    hw.fc.current_mode = tarsk_fc_full;
    registers->set(TARSK_CTRL, TARSK_CTRL_SWDPIN1);
    EXPECT_EQ(tarsk_check_for_fiber_link_generic(&hw), 0);
    // The first call only notes the failure and leaves the control register alone; the second
    // finds this flag set and forces the link.
    EXPECT_TRUE(hw.mac.autoneg_failed);
    EXPECT_EQ(registers->get(TARSK_CTRL), TARSK_CTRL_SWDPIN1);
    EXPECT_EQ(tarsk_check_for_fiber_link_generic(&hw), 0);
    // Forcing removes the autonegotiation enable, bit 31, from the register only. hw.mac.txcw
    // keeps it, so the later call can write the full 0x800001A0 back.
    EXPECT_EQ(registers->get(TARSK_TXCW), 0x000001A0u);
    EXPECT_EQ(registers->get(TARSK_CTRL) & (TARSK_CTRL_SLU | TARSK_CTRL_FD), TARSK_CTRL_SLU | TARSK_CTRL_FD);
    // /C/ ordered sets with a forced link: autonegotiation back on.
    registers->set(TARSK_RXCW, 0x20000000);
    EXPECT_EQ(tarsk_check_for_fiber_link_generic(&hw), 0);
    EXPECT_EQ(registers->get(TARSK_TXCW), 0x800001A0u);
    EXPECT_EQ(registers->get(TARSK_CTRL) & TARSK_CTRL_SLU, 0u);
    EXPECT_TRUE(hw.mac.serdes_has_link);
}

TEST_F(TarskMacTest, MdiSettingAndAdaptiveSpacing) {
    hw.mac.autoneg = FALSE;
    hw.phy.mdix = 0;
    EXPECT_EQ(tarsk_validate_mdi_setting(&hw), -TARSK_ERR_CONFIG);
    // The refused setting is also corrected to 1, which is why the same call succeeds the second
    // time.
    EXPECT_EQ(hw.phy.mdix, 1);
    EXPECT_EQ(tarsk_validate_mdi_setting(&hw), 0);
    hw.mac.adaptive_ifs = TRUE;
    tarsk_reset_adaptive(&hw);
    EXPECT_EQ(hw.mac.ifs_min_val, 40);
    hw.mac.collision_delta = 300;
    hw.mac.tx_packet_delta = 1001;
    tarsk_update_adaptive(&hw);
    EXPECT_TRUE(hw.mac.in_ifs_mode);
    // Entering the mode starts at the minimum spacing of 40, and the next update under the same
    // load adds 10. When the collisions stop, the spacing goes back to 0 below.
    EXPECT_EQ(registers->get(TARSK_AIT), 40u);
    tarsk_update_adaptive(&hw);
    EXPECT_EQ(registers->get(TARSK_AIT), 50u);
    hw.mac.collision_delta = 0;
    hw.mac.tx_packet_delta = 10;
    tarsk_update_adaptive(&hw);
    EXPECT_FALSE(hw.mac.in_ifs_mode);
    EXPECT_EQ(registers->get(TARSK_AIT), 0u);
}

TEST_F(TarskMacTest, StopAdapterOnce) {
    static int resets = 0;
    // The static keeps its value when the test is repeated in one process, so it has to be zeroed
    // here.
    resets = 0;
    hw.mac.ops.reset_hw = [](tarsk_hw*) -> INT32 {
        ++resets;
        return -1;
    };
    BOOLEAN stopped = FALSE;
    tarsk_stop_adapter(&hw, &stopped);
    // The stub's reset fails with -1, yet the adapter still counts as stopped. This flag belongs
    // to the caller and is what keeps the second call from resetting again.
    EXPECT_TRUE(stopped);
    EXPECT_EQ(registers->get(TARSK_IMC), 0xFFFFFFFFu);
    tarsk_stop_adapter(&hw, &stopped);
    EXPECT_EQ(resets, 1);
}

} // namespace
