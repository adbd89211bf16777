// Identification of the switch's SPI flash at open and through the public
// flash queries: the part's id, sizes and page size, the DataFlash page
// configuration, the failures of the JEDEC answer, of BAR4 permission, of
// ownership and of the controller's busy bit.
#include "switch_flash_fixture.h"

namespace spi_identify_test {

using switch_flash_test::SwitchFlashTest;

struct PartRow {
    const char* part;
    UINT16 id;
    UINT32 actual;
    UINT32 page;
};

class SwitchFlashPartTest : public SwitchFlashTest, public ::testing::WithParamInterface<PartRow> {};

TEST_P(SwitchFlashPartTest, OpenIdentifiesThePart) {
    const PartRow& row = GetParam();
    StartSwitch({{"flash", row.part}});
    SetGlobal(0x442, 0x11112222);
    SetGlobal(0x443, 0x33334444);
    HUX_ADAPTER_HANDLE handle = OpenPf();
    ASSERT_NE(handle, nullptr);
    const HUX_FLASH_INFORMATION& flash = handle->FlashInfo;
    EXPECT_EQ(flash.FlashId, row.id);
    EXPECT_EQ(flash.FlashChipInfo.FlashId, row.id);
    EXPECT_EQ(flash.ActualFlashSize, row.actual);
    EXPECT_EQ(flash.FlashChipInfo.FlashSize, row.actual);
    EXPECT_EQ(flash.UsableFlashSize, 0x100000u);
    EXPECT_EQ(flash.FlashChipInfo.SmallSectorSize, row.page);
    EXPECT_EQ(Headers(0x9F).size(), 1u);
    ExpectLeftClean(0x11112222, 0x33334444);

    // A second identification sends nothing.
    Spi().clear_transfers();
    UINT16 id = 0;
    EXPECT_EQ(HuxGetFlashChipId(handle, &id), 0u);
    EXPECT_EQ(id, row.id);
    UINT32 size = 0;
    EXPECT_EQ(HuxGetFlashSize(handle, &size), 0u);
    EXPECT_EQ(size, 0x100000u);
    EXPECT_TRUE(Spi().transfers().empty());
}

INSTANTIATE_TEST_SUITE_P(Parts, SwitchFlashPartTest,
                         ::testing::Values(PartRow{"winbond", 0xEF30, 0x100000, 256},
                                           PartRow{"numonyx", 0x20BA, 0x400000, 256},
                                           PartRow{"dataflash", 0x1F27, 0x400000, 512}));

TEST_F(SwitchFlashTest, OddPageDataFlashIsConfiguredOnceAndRefusesWritesUntilPowerCycled) {
    StartSwitch({{"flash", "dataflash-528"}});
    WatchMessages();
    HUX_ADAPTER_HANDLE handle = OpenPf();
    ASSERT_NE(handle, nullptr);
    EXPECT_EQ(handle->FlashInfo.FlashChipInfo.SmallSectorSize, 528u);
    EXPECT_EQ(Count("POWER CYCLE IS REQUIRED FOR FURTHER OPERATION.\n"), 1u);
    size_t page_commands = 0;
    for (const auto& t : Spi().transfers())
        page_commands += t.header == 0x3D2A80A6u && (t.control & 0x800) != 0;
    EXPECT_EQ(page_commands, 1u);
    EXPECT_TRUE(Spi().data_flash()->power_of_two_pending());

    // Byte 528 is page 1's first byte, device address 1024.
    Spi().bytes()[528] = 0x5A;
    Spi().clear_transfers();
    UINT8 value = 0;
    EXPECT_EQ(HuxReadFlash8(handle, 528, &value), 0u);
    EXPECT_EQ(value, 0x5A);
    EXPECT_EQ(Headers(0x03), (std::vector<switch_flash_test::Header>{{0x03, 1024}}));

    // Programs and erases would reach untranslated addresses.
    Spi().clear_transfers();
    UINT8 image[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    EXPECT_EQ(HuxWriteFlash8(handle, 0, 0x12), 0xC86A0007u);
    EXPECT_EQ(HuxWriteFlashRegion(handle, image, sizeof image, 0, nullptr), 0xC86A0007u);
    EXPECT_EQ(HuxEraseFlashRegion(handle, 0, 4096), 0xC86A0007u);
    EXPECT_EQ(HuxEraseFlashImage(handle), 0xC86A0007u);
    EXPECT_TRUE(Spi().transfers().empty());
    ExpectLeftClean();

    // After the power cycle a new opening finds 512-byte pages.
    ASSERT_EQ(HuxReleaseAdapter(handle), 0u);
    Spi().power_cycle();
    handle = OpenPf();
    ASSERT_NE(handle, nullptr);
    EXPECT_EQ(handle->FlashInfo.FlashChipInfo.SmallSectorSize, 512u);
    EXPECT_EQ(HuxWriteFlashRegion(handle, image, sizeof image, 0, nullptr), 0u);
    EXPECT_EQ(Spi().bytes()[7], 8);
}

class SwitchFlashJedecTest : public SwitchFlashTest, public ::testing::WithParamInterface<bool> {};

TEST_P(SwitchFlashJedecTest, ABadJedecAnswerLeavesNoFlash) {
    StartSwitch();
    (GetParam() ? Spi().faults().jedec_zero : Spi().faults().jedec_ones) = true;
    HUX_ADAPTER_HANDLE handle = OpenPf();
    ASSERT_NE(handle, nullptr);
    EXPECT_EQ(handle->FlashInfo.FlashId, 0u);
    UINT16 id = 0xFFFF;
    EXPECT_EQ(HuxGetFlashChipId(handle, &id), 0xC86A200Du);
    EXPECT_EQ(id, 0u);
    ExpectLeftClean();
}

INSTANTIATE_TEST_SUITE_P(ZeroOrOnes, SwitchFlashJedecTest, ::testing::Bool());

TEST_F(SwitchFlashTest, WithoutBar4NothingIsIdentified) {
    StartSwitch({{"bar4", -1}});
    HUX_ADAPTER_HANDLE handle = OpenPf();
    ASSERT_NE(handle, nullptr);
    EXPECT_TRUE(Spi().transfers().empty());
    UINT16 id = 0;
    EXPECT_EQ(HuxGetFlashChipId(handle, &id), 0xC86A2014u);
    EXPECT_EQ(id, 0u);
}

TEST_F(SwitchFlashTest, OwnershipWithheldOrAStuckBusyBitTimesOut) {
    StartSwitch();
    Spi().faults().held_forever = true;
    const uint64_t before = NowMs();
    HUX_ADAPTER_HANDLE handle = OpenPf();
    ASSERT_NE(handle, nullptr);
    EXPECT_EQ(handle->FlashInfo.FlashId, 0u);
    EXPECT_GE(NowMs() - before, 8000u);
    EXPECT_LT(NowMs() - before, 9000u);
    EXPECT_TRUE(Spi().transfers().empty());
    UINT16 id = 0;
    EXPECT_EQ(HuxGetFlashChipId(handle, &id), 0xC86A0004u);

    // Granted after a few tries, the identification goes on.
    Spi().faults().held_forever = false;
    Spi().faults().held_reads = 3;
    EXPECT_EQ(HuxGetFlashChipId(handle, &id), 0u);
    EXPECT_EQ(id, 0xEF30);

    // The controller's busy bit never clearing fails the transfer.
    Spi().faults().busy_stuck = true;
    UINT8 value = 0;
    EXPECT_EQ(HuxReadFlash8(handle, 0, &value), 0xC86A0004u);
    Spi().faults().busy_stuck = false;
    EXPECT_FALSE(Spi().selected());
    EXPECT_EQ(Global(0x800) & 1u, 0u);
}

} // namespace spi_identify_test

namespace spi_machine_faults_test {

using switch_flash_test::SwitchFlashTest;

// The machine file's NVM faults reach the flash part and the ownership
// handshake; the word faults are refused by name.
TEST_F(SwitchFlashTest, MachineFileFaultsReachTheFlash) {
    StartSwitch({{"nvm_writes_fail", true}});
    HUX_ADAPTER_HANDLE handle = OpenPf();
    ASSERT_NE(handle, nullptr);
    EXPECT_EQ(HuxWriteFlash8(handle, 5, 0x12), 0u);
    EXPECT_EQ(Spi().bytes()[5], 0xFF);

    std::string error;
    nlohmann::json entry = {{"kind", "switch"}, {"name", "sw2"}, {"bus", 6}, {"nvm_grant_withheld", true}};
    auto* withheld = static_cast<sim::SwitchMachineBoard*>(machine->add_board(entry, error));
    ASSERT_NE(withheld, nullptr) << error;
    EXPECT_TRUE(withheld->spi->faults().held_forever);
    // The NVM is the flash: the n-th write reaches the part's programs; the
    // NVM has no words, so a read-only word is refused by its name.
    entry = {{"kind", "switch"}, {"name", "sw3"}, {"bus", 7}, {"fail_nvm_write_after", 3u}};
    auto* dropping = static_cast<sim::SwitchMachineBoard*>(machine->add_board(entry, error));
    ASSERT_NE(dropping, nullptr) << error;
    EXPECT_EQ(dropping->spi->write_faults().fail_countdown, 3u);
    entry = {{"kind", "switch"}, {"name", "sw5"}, {"bus", 9}, {"nvm_read_only_word", 1u}};
    EXPECT_EQ(machine->add_board(entry, error), nullptr);
    EXPECT_NE(error.find("nvm_read_only_word"), std::string::npos) << error;
    // A DataFlash part takes the faults too.
    entry = {{"kind", "switch"}, {"name", "sw4"}, {"bus", 8}, {"flash", "dataflash"}, {"nvm_busy", true}};
    EXPECT_NE(machine->add_board(entry, error), nullptr) << error;
}

} // namespace spi_machine_faults_test
