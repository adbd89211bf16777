// The wendisar family's chip layer on the older boards' model: the SerDes
// device's parameters, SW_FW_SYNC ownership and its timeouts (the release
// bounded), the ggsovrant paging with and without the MDIC workaround, the
// interconnect set-up per link speed, cable length, the NVM word fix-ups,
// the size field, and the interconnect word that turns the workaround off.
#include "legacy_fixture.h"
#include "module0/chip/tarsk_defines.h"
#include "module0/chip/tarsk_wendisar.h"
#include "module0/chip/tarsk_yeskarn.h"

namespace {

using tarsk_test::LegacyTarskTest;
using Board = sim::LegacyGigabitBoard;

TEST_F(LegacyTarskTest, WendisarParameters) {
    AttachLegacy(0x1096);
    SetUpFamily(true);
    EXPECT_EQ(hw.phy.media_type, tarsk_media_type_copper);
    EXPECT_EQ(hw.phy.type, tarsk_phy_ggsovrant);
    EXPECT_EQ(hw.phy.id, 0x01410CA0u);
    EXPECT_EQ(hw.phy.ops.read_reg, tarsk_read_phy_reg_ggsovrant_wendisar);
    EXPECT_FALSE(hw.mac.adaptive_ifs);
    EXPECT_EQ(hw.nvm.word_size, 1024);
    EXPECT_EQ(legacy->get(Board::kSwFwSync) & 0xFFFF, 0u);
    // The SerDes device: no PHY kind, no PHY slot filled, 0.
    AttachLegacy(0x1098);
    SetUpFamily(true);
    EXPECT_EQ(hw.phy.media_type, tarsk_media_type_internal_serdes);
    EXPECT_EQ(hw.phy.type, tarsk_phy_none);
    EXPECT_NE(hw.phy.ops.read_reg, tarsk_read_phy_reg_ggsovrant_wendisar);
}

TEST_F(LegacyTarskTest, WendisarSizeFieldCap) {
    for (const auto& [field, words] : {std::pair<unsigned, UINT16>{0, 64}, {4, 1024}, {15, 16384}}) {
        AttachLegacy(0x1096);
        legacy->set(Board::kEecd, (legacy->get(Board::kEecd) & ~Board::kEecdSizeField) | field << 11);
        SetUpFamily();
        EXPECT_EQ(hw.nvm.word_size, words) << field;
    }
}

TEST_F(LegacyTarskTest, WendisarOwnershipAndItsTimeouts) {
    AttachLegacy(0x1096);
    SetUpFamily();
    EXPECT_EQ(tarsk_acquire_swfw_sync_wendisar(&hw, 0x8), 0);
    EXPECT_EQ(legacy->get(Board::kSwFwSync) & 0xFFFF, 0x8u);
    // SW_FW_SYNC is only written under the hardware semaphore, which is
    // given back at once.
    EXPECT_EQ(legacy->get(Board::kSwsm) & 0x3u, 0u);
    tarsk_release_swfw_sync_wendisar(&hw, 0x8);
    EXPECT_EQ(legacy->get(Board::kSwFwSync) & 0xFFFF, 0u);
    // The firmware holding the PHY: 50 attempts 5 ms apart, then -13.
    legacy->set_firmware_sync(0x2);
    const UINT64 start = (host.now_ns() / 1000);
    EXPECT_EQ(tarsk_acquire_phy_wendisar(&hw), -TARSK_ERR_SWFW_SYNC);
    EXPECT_GE((host.now_ns() / 1000) - start, 50u * 5000u);
    // The second function owns the other PHY bit.
    hw.bus.func = 1;
    EXPECT_EQ(tarsk_acquire_phy_wendisar(&hw), 0);
    EXPECT_EQ(legacy->get(Board::kSwFwSync) & 0xFFFF, 0x4u);
    // The hardware semaphore never free: the acquire fails at once, the
    // release gives up after its bound and leaves the bits set.
    legacy->faults().swesmbi_blocked = true;
    EXPECT_EQ(tarsk_acquire_swfw_sync_wendisar(&hw, 0x1), -TARSK_ERR_SWFW_SYNC);
    tarsk_release_phy_wendisar(&hw);
    EXPECT_EQ(legacy->get(Board::kSwFwSync) & 0xFFFF, 0x4u);
}

TEST_F(LegacyTarskTest, WendisarPagingAndTheMdicWorkaround) {
    AttachLegacy(0x1096);
    SetUpFamily(true);
    sim::MdioPhy& phy = *Phy();
    // Offset 31 (page 0, register 31) selects its page through register 29,
    // offset 29 through register 22.
    phy.clear_log();
    UINT16 value = 0;
    EXPECT_EQ(tarsk_read_phy_reg_ggsovrant_wendisar(&hw, 31, &value), 0);
    ASSERT_GE(phy.log().size(), 2u);
    EXPECT_TRUE(phy.log()[0].write);
    EXPECT_EQ(phy.log()[0].reg, 29u);
    phy.clear_log();
    EXPECT_EQ(tarsk_read_phy_reg_ggsovrant_wendisar(&hw, 29, &value), 0);
    EXPECT_EQ(phy.log()[0].reg, 22u);
    // A paged register: page 193 register 16.
    phy.set(193, 16, 0xBEEF);
    EXPECT_EQ(tarsk_read_phy_reg_ggsovrant_wendisar(&hw, 6192, &value), 0);
    EXPECT_EQ(value, 0xBEEF);
    // With the workaround the page select is read back and paced.
    hw.dev_spec._wendisar.mdic_wa_enable = TRUE;
    phy.clear_log();
    const UINT64 start = (host.now_ns() / 1000);
    EXPECT_EQ(tarsk_write_phy_reg_ggsovrant_wendisar(&hw, 6192, 0x1234), 0);
    EXPECT_EQ(phy.get(193, 16), 0x1234);
    EXPECT_GE((host.now_ns() / 1000) - start, 600u);
    EXPECT_EQ(phy.log().size(), 3u); // page write, page read-back, the access
    // A read-back that differs: -2 and the register untouched.
    legacy->faults().mdic_reads_zero = true;
    EXPECT_EQ(tarsk_write_phy_reg_ggsovrant_wendisar(&hw, 6192, 0x5555), -TARSK_ERR_PHY);
    legacy->faults().mdic_reads_zero = false;
    EXPECT_EQ(phy.get(193, 16), 0x1234);
    // Every access gave its PHY ownership back.
    EXPECT_EQ(legacy->get(Board::kSwFwSync) & 0xFFFF, 0u);
}

TEST_F(LegacyTarskTest, WendisarInterconnectPerSpeed) {
    AttachLegacy(0x1096);
    SetUpFamily(true);
    sim::MacPhyInterconnect& link = legacy->interconnect();
    Phy()->set(193, 16, 0x0800);
    legacy->set_status_bits(Board::kStatusLu | Board::kStatusSpeed1000 | Board::kStatusFd);
    EXPECT_EQ(tarsk_cfg_on_link_up_wendisar(&hw), 0);
    EXPECT_EQ(link.get(0x10), 0x0000);
    EXPECT_EQ(legacy->get(0x410) & 0x3FF, 8u);
    EXPECT_EQ(Phy()->get(193, 16), 0x0000);
    // 100 Mb/s half duplex.
    legacy->set_status_bits(Board::kStatusLu | Board::kStatusSpeed100);
    EXPECT_EQ(tarsk_cfg_on_link_up_wendisar(&hw), 0);
    EXPECT_EQ(link.get(0x10), 0x0004);
    EXPECT_EQ(legacy->get(0x410) & 0x3FF, 9u);
    EXPECT_EQ(Phy()->get(193, 16), 0x0800);
    // 10 Mb/s full duplex.
    legacy->set_status_bits(Board::kStatusLu | Board::kStatusFd);
    EXPECT_EQ(tarsk_cfg_on_link_up_wendisar(&hw), 0);
    EXPECT_EQ(Phy()->get(193, 16), 0x0000);
    // Interconnect accesses take the MAC-register ownership and give it back.
    EXPECT_EQ(legacy->get(Board::kSwFwSync) & 0xFFFF, 0u);
}

TEST_F(LegacyTarskTest, WendisarCableLength) {
    AttachLegacy(0x1096);
    SetUpFamily(true);
    struct Case {
        UINT16 index;
        INT32 result;
        UINT16 min, max, length;
    };
    for (const Case& c : {Case{5, 0, 60, 255, 157}, Case{0, 0, 0, 60, 30}, Case{6, -TARSK_ERR_PHY, 0, 0, 0}}) {
        Phy()->set(5, 26, c.index);
        hw.phy.min_cable_length = hw.phy.max_cable_length = hw.phy.cable_length = 0;
        EXPECT_EQ(tarsk_get_cable_length_wendisar(&hw), c.result) << c.index;
        EXPECT_EQ(hw.phy.min_cable_length, c.min);
        EXPECT_EQ(hw.phy.max_cable_length, c.max);
        EXPECT_EQ(hw.phy.cable_length, c.length);
    }
    ASSERT_EQ(tarsk_ggsovrant_cable_length_table.size(), 11u);
    const UINT16 expected[] = {0, 60, 115, 150, 150, 60, 115, 150, 180, 180, 255};
    for (size_t i = 0; i < 11; ++i)
        EXPECT_EQ(tarsk_ggsovrant_cable_length_table[i], expected[i]);
}

TEST_F(LegacyTarskTest, WendisarNvmWordFixUps) {
    AttachLegacy(0x1096);
    SetUpFamily();
    UINT16 words[5] = {0xFFFF, 0x0000, 0x1111, 0xFFFF, 0x2222}; // words 0x18-0x1C
    EXPECT_EQ(tarsk_write_nvm_wendisar(&hw, 0x18, 5, words), 0);
    EXPECT_EQ(words[1], 0x1000);
    EXPECT_EQ(words[3], 0xFC3F);
    EXPECT_EQ(legacy->nvm()[0x19], 0x1000);
    EXPECT_EQ(legacy->nvm()[0x1B], 0xFC3F);
    UINT16 alone = 0x0000;
    EXPECT_EQ(tarsk_write_nvm_wendisar(&hw, 0x1A, 1, &alone), 0);
    EXPECT_EQ(alone, 0x0000);
    // The NVM semaphore and the EECD grant are given back.
    EXPECT_EQ(legacy->get(Board::kSwFwSync) & 0xFFFF, 0u);
    EXPECT_EQ(legacy->get(Board::kEecd) & Board::kEecdReq, 0u);
}

TEST_F(LegacyTarskTest, WendisarInitialisationAndTheWorkaroundWord) {
    for (UINT16 special : {0x0004, 0x0008}) {
        AttachLegacy(0x1096);
        SetUpFamily(true);
        legacy->interconnect().set(0x1F, special);
        hw.fc.requested_mode = tarsk_fc_none;
        hw.mac.autoneg = TRUE;
        hw.phy.autoneg_advertised = 0x2F;
        (void)tarsk_init_hw_wendisar(&hw);
        EXPECT_EQ(hw.dev_spec._wendisar.mdic_wa_enable != 0, special != 0x0004) << special;
        // The far-end loopback disabled, the transmit queues set.
        EXPECT_EQ(legacy->interconnect().get(0x09) & 0x0200, 0x0200);
        EXPECT_EQ(legacy->get(0x3828) & 0x01410000, 0x01410000u);
    }
    // The reset holds the PHY ownership across the reset write.
    EXPECT_EQ(tarsk_reset_hw_wendisar(&hw), 0);
    EXPECT_EQ(legacy->counters().resets, 1u);
    EXPECT_EQ(legacy->get(Board::kSwFwSync) & 0xFFFF, 0u);
}

} // namespace
