// The second program's road through the chip layer on the Dunmarrow Flat
// board model: set-up, PHY initialisation, NVM reads, one word written and
// the checksum updated.
#include "quorin_fixture.h"
#include "module3/chip/quorin_halbrine.h"
#include "module3/chip/quorin_mbx.h"
#include "module3/chip/quorin_nvm.h"

namespace quorin_test {
namespace {

class QuorinRoadTest : public QuorinBoardTest {
  protected:
    void SetUp() override {
        QuorinBoardTest::SetUp();
        MakeBoard();
        // What the adapter module sets before the shared code runs.
        hw.phy.smart_speed = quorin_smart_speed_off;
        hw.force_full_reset = TRUE;
    }
};

TEST_F(QuorinRoadTest, SetUpSelectsTheSecondGenerationAndItsBackplaneLink) {
    ASSERT_EQ(InitSharedCode(), QUORIN_SUCCESS);
    EXPECT_EQ(hw.mac.type, quorin_mac_halbrineEB);
    EXPECT_EQ(hw.mvals, quorin_mvals_base);
    EXPECT_EQ(hw.mac.max_link_up_time, 90u);
    EXPECT_EQ(hw.mac.max_msix_vectors, 64);
    EXPECT_EQ(hw.mac.ops.setup_link, &quorin_setup_mac_link_halbrine);
    EXPECT_EQ(hw.eeprom.ops.read, &quorin_read_eeprom_halbrine);
    EXPECT_EQ(quorin_get_media_type(&hw), quorin_media_type_backplane);

    // PHY initialisation: every MDIO address is probed under the PHY
    // semaphore, nobody answers, no module cage: no outside PHY.
    ASSERT_EQ(hw.phy.ops.init(&hw), QUORIN_SUCCESS);
    EXPECT_EQ(hw.phy.type, quorin_phy_none);
    EXPECT_EQ(hw.phy.sfp_type, quorin_sfp_type_not_present);
    EXPECT_EQ(hw.phy.addr, 0u);
    for (unsigned address = 0; address < 32; ++address)
        EXPECT_EQ(board->mdio().reads(address), 1u) << address;
    EXPECT_EQ(board->counters().mdio_unguarded_cycles, 0u);
    EXPECT_EQ(board->registers().read(sim::TengigBoard::kSwFwSync), 0u);

    hw.mbx.ops.init_params(&hw);
    EXPECT_EQ(hw.mbx.size, 16);

    quorin_link_speed speed = 0;
    BOOLEAN autoneg = FALSE;
    ASSERT_EQ(quorin_get_link_capabilities(&hw, &speed, &autoneg), QUORIN_SUCCESS);
    EXPECT_EQ(speed, QUORIN_LINK_SPEED_10GB_FULL | QUORIN_LINK_SPEED_1GB_FULL);
    EXPECT_TRUE(autoneg);
}

TEST_F(QuorinRoadTest, NvmWordWrittenBySpiReadsBackThroughEerdAndChecksumFollows) {
    ASSERT_EQ(InitSharedCode(), QUORIN_SUCCESS);
    ASSERT_EQ(quorin_init_eeprom_params(&hw), QUORIN_SUCCESS);
    EXPECT_EQ(hw.eeprom.type, quorin_eeprom_spi);
    EXPECT_EQ(hw.eeprom.word_size, 16384);
    EXPECT_EQ(hw.eeprom.address_bits, 16);
    ASSERT_EQ(quorin_validate_eeprom_checksum(&hw, nullptr), QUORIN_SUCCESS);

    UINT16 pointer = 0;
    ASSERT_EQ(quorin_read_eeprom(&hw, 0x2F, &pointer), QUORIN_SUCCESS);
    EXPECT_EQ(pointer, sim::kDunmarrowVpdPointer);

    const std::vector<uint16_t> before = board->nvm();
    const uint64_t enables = board->eeprom().write_enables();
    const uint64_t writes = board->eeprom().write_commands();
    ASSERT_EQ(quorin_write_eeprom(&hw, pointer + 3, 0xBEEF), QUORIN_SUCCESS);
    EXPECT_EQ(board->eeprom().write_enables() - enables, 1u);
    EXPECT_EQ(board->eeprom().write_commands() - writes, 1u);
    EXPECT_EQ(board->counters().spi_unguarded_sessions, 0u);
    EXPECT_GT(board->counters().spi_sessions, 0u);
    // Everything released afterwards.
    EXPECT_EQ(board->registers().read(sim::TengigBoard::kSwFwSync), 0u);
    EXPECT_EQ(board->registers().read(sim::TengigBoard::kEec) & 0x40u, 0u);
    EXPECT_EQ(board->registers().read(sim::TengigBoard::kEec) & 0x2u, 0x2u);

    UINT16 value = 0;
    ASSERT_EQ(quorin_read_eeprom(&hw, pointer + 3, &value), QUORIN_SUCCESS);
    EXPECT_EQ(value, 0xBEEF);
    // The VPD area lies outside the checksummed words and sections.
    EXPECT_EQ(quorin_validate_eeprom_checksum(&hw, nullptr), QUORIN_SUCCESS);

    // A word of a pointed-to section is covered.
    const UINT16 section_word = sim::kDunmarrowLan0Section + 5;
    ASSERT_EQ(quorin_write_eeprom(&hw, section_word, 0x1234), QUORIN_SUCCESS);
    UINT16 expected = 0;
    EXPECT_EQ(quorin_validate_eeprom_checksum(&hw, &expected), QUORIN_ERR_NVM_CHECKSUM);
    EXPECT_EQ(expected, sim::TengigNvmChecksum(board->nvm()));
    ASSERT_EQ(quorin_update_eeprom_checksum(&hw), QUORIN_SUCCESS);
    EXPECT_EQ(quorin_validate_eeprom_checksum(&hw, nullptr), QUORIN_SUCCESS);
    EXPECT_EQ(board->nvm()[0x3F], sim::TengigNvmChecksum(board->nvm()));

    // Only the two intended words changed.
    for (size_t i = 0; i < before.size(); ++i) {
        if (i != pointer + 3u && i != section_word && i != 0x3Fu) {
            ASSERT_EQ(board->nvm()[i], before[i]) << i;
        }
    }
}

} // namespace
} // namespace quorin_test

namespace quorin_test {
namespace {

class QuorinTraceTest : public QuorinBoardTest {};

// With the trace and message masks on, the road prints its entry traces
// and messages, each naming its routine.
TEST_F(QuorinTraceTest, TracesAndMessagesNameTheirRoutine) {
    MakeBoard();
    hw.phy.smart_speed = quorin_smart_speed_off;
    (void)HuxEnableDebugPrint(0x10040);
    ASSERT_EQ(InitSharedCode(), QUORIN_SUCCESS);
    ASSERT_EQ(hw.phy.ops.init(&hw), QUORIN_SUCCESS);
    ASSERT_EQ(quorin_write_eeprom(&hw, 0x300, 1), QUORIN_SUCCESS);
    (void)HuxEnableDebugPrint(0);
    std::string all = host.file_content("/var/log/kelvadrv.log");
    for (const auto& line : host.syslog_lines())
        all += line;
    EXPECT_NE(all.find("Entering quorin_init_shared_code"), std::string::npos);
    EXPECT_NE(all.find("quorin_set_mac_type: quorin_set_mac_type found mac: 2, returns: 0"), std::string::npos);
    EXPECT_NE(all.find("quorin_init_eeprom_params_generic: Eeprom params: type = 1, size = 16384, "
                       "address bits: 16"),
              std::string::npos);
    EXPECT_NE(all.find("Entering quorin_acquire_eeprom"), std::string::npos);
}

} // namespace
} // namespace quorin_test
