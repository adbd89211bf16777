// The outside PHYs of 40-gigabit adapters: the copper PHY whose flash sits
// behind only one of the PHY addresses (found by the search, reached there,
// the PHY address in use kept), a detection failure that ends the search,
// the ownership whose flash preparation fails; the PHY with an I2C EEPROM
// behind the combined frames; and the chipset-integrated MAC's sideband.
#include "models/parts/spi_flash.h"
#include "phy_fixture.h"

namespace phy_ext_test {
namespace {

using fortygig_phy_test::PhyAddresses;
using fortygig_phy_test::PhyBoardTest;

constexpr HUX_STATUS kSidebandFailed = 0xC86A4012u;

std::shared_ptr<sim::AquantiaPhy> FlashPhy(uint8_t manufacturer, uint8_t type, uint8_t capacity,
                                           std::shared_ptr<sim::SpiFlash>* flash = nullptr) {
    sim::SpiFlashChip chip;
    chip.manufacturer = manufacturer;
    chip.memory_type = type;
    chip.capacity = capacity;
    chip.size = 0x80000;
    auto part = std::make_shared<sim::SpiFlash>(chip);
    if (flash != nullptr)
        *flash = part;
    return std::make_shared<sim::AquantiaPhy>(std::make_shared<sim::SpiFlashLines>(part));
}

TEST_F(PhyBoardTest, CopperPhyFlashFoundOnAnotherAddress) {
    sim::FortygigBoardConfig config;
    config.device_id = 0x1589;
    config.phy_addresses[0] = PhyAddresses(4, 5, 6, 7);
    AddStartedBoard(config);
    std::shared_ptr<sim::SpiFlash> flash;
    std::shared_ptr<sim::AquantiaPhy> in_use = FlashPhy(0x20, 0x20, 0x15);
    std::shared_ptr<sim::AquantiaPhy> with_flash = FlashPhy(0xEF, 0x40, 0x13, &flash);
    board->add_outside_phy(4, in_use);
    board->add_outside_phy(5, FlashPhy(0x20, 0x20, 0x15));
    board->add_outside_phy(6, with_flash);
    board->add_outside_phy(7, FlashPhy(0x20, 0x20, 0x15));
    for (uint32_t i = 0x200; i < 0x400; ++i)
        flash->bytes()[i] = static_cast<uint8_t>(i * 3);
    HUX_ADAPTER_HANDLE handle = OpenBoard();
    ASSERT_NE(handle, nullptr);
    EXPECT_EQ(HuxGetPhyAddress(handle), 4u);

    // A failure other than a missing flash ends the detection at once.
    in_use->set_nvr_never_idle(true);
    HUX_PHY_FLASH_INFO info = {};
    EXPECT_NE(HuxGetPhyFlashInfo(handle, &info), 0u);
    EXPECT_NE(HuxGetPhyFlashInfo(handle, &info), 0xC86A200Du);
    EXPECT_TRUE(with_flash->commands().empty()) << "no other address was tried";
    EXPECT_FALSE(info.Detected);
    ExpectNothingHeld(handle);
    in_use->set_nvr_never_idle(false);

    // Missing on the address in use, found on entry 2 of the search.
    ASSERT_EQ(HuxGetPhyFlashInfo(handle, &info), 0u);
    EXPECT_TRUE(info.Detected);
    EXPECT_EQ(info.Vendor, 0xEFu);
    EXPECT_EQ(info.Size, 0x80000u);
    EXPECT_EQ(handle->PhyInfo.PhyAddress, 6u);
    EXPECT_EQ(HuxGetPhyAddress(handle), 4u);
    ExpectNothingHeld(handle);

    // The flash is reached at its own address; the one in use is kept.
    in_use->clear_log();
    with_flash->clear_log();
    UINT8 byte = 0;
    ASSERT_EQ(HuxReadPhyFlash8(handle, 0x223, &byte), 0u);
    EXPECT_EQ(byte, flash->bytes()[0x223]);
    UINT16 word = 0;
    ASSERT_EQ(HuxReadPhyFlash16(handle, 0x210, &word), 0u);
    EXPECT_EQ(word, flash->bytes()[0x210] << 8 | flash->bytes()[0x211]);
    std::vector<UINT8> image(300);
    for (size_t i = 0; i < image.size(); ++i)
        image[i] = static_cast<UINT8>(0xA0 ^ i);
    ASSERT_EQ(HuxWritePhyFlashImage(handle, image.data(), 300, FALSE, nullptr), 0u);
    EXPECT_EQ(std::vector<UINT8>(flash->bytes().begin(), flash->bytes().begin() + 300), image);
    EXPECT_EQ(HuxGetPhyAddress(handle), 4u);
    EXPECT_TRUE(in_use->transactions().empty());
    EXPECT_FALSE(with_flash->transactions().empty());
    ExpectNothingHeld(handle);

    // A flash interface that cannot be prepared gives the NVM and the PHY
    // back.
    in_use->set_nvr_never_idle(true);
    EXPECT_NE(HuxAcquirePhyFlashOwnership(handle), 0u);
    ExpectNothingHeld(handle);
}

// The chipset-integrated MAC's PHY with an I2C EEPROM, reached by the
// combined frames of port 0's bus; and the MAC's sideband registers.
TEST_F(PhyBoardTest, I2cEepromPhyAndSideband) {
    sim::FortygigBoardConfig config;
    config.device_id = 0x37D3;
    AddStartedBoard(config);
    auto phy = std::make_shared<sim::CortinaPhy>();
    phy->set_firmware_version(0x0207);
    phy->eeprom()[0x10] = 0x42;
    board->i2c(0).add_device(std::make_shared<sim::FortygigCombinedDevice>(0xBE, phy));
    HUX_ADAPTER_HANDLE handle = OpenBoard();
    ASSERT_NE(handle, nullptr);

    HUX_PHY_EEPROM_INFO info = {};
    ASSERT_EQ(HuxGetPhyEepromInfo(handle, &info), 0u);
    EXPECT_TRUE(info.Detected);
    EXPECT_EQ(info.Size, 0xFFFFu);
    EXPECT_EQ(handle->PhyInfo.PhyAddress, 0xBEu);
    UINT8 byte = 0;
    ASSERT_EQ(HuxReadPhyEeprom8(handle, 0x10, &byte), 0u);
    EXPECT_EQ(byte, 0x42);
    ASSERT_EQ(HuxWritePhyEeprom8(handle, 0x11, 0x77), 0u);
    EXPECT_EQ(phy->eeprom()[0x11], 0x77);
    UINT16 version = 0;
    ASSERT_EQ(HuxGetPhyFirmwareVersion(handle, &version), 0u);
    EXPECT_EQ(version, 0x0207);
    ExpectNothingHeld(handle);

    // The sideband: a write and a read of target 3's register, with the
    // LAN port's bit in the command.
    sim::FortygigSidebandBlock& sideband = board->sideband();
    ASSERT_EQ(HuxWriteSideBandJessarilRegister32(handle, 0x1234, 3, 0xCAFEF00Du), 0u);
    EXPECT_EQ(sideband.target_register(3, 0, 0x1234), 0xCAFEF00Du);
    sideband.set_target_register(3, 0, 0x0042, 0x12345678u);
    UINT32 value = 0;
    ASSERT_EQ(HuxReadSideBandJessarilRegister32(handle, 0x0042, 3, &value), 0u);
    EXPECT_EQ(value, 0x12345678u);
    const uint64_t commands = board->registers().writes_to(sim::FortygigSidebandBlock::kBase);
    EXPECT_EQ(HuxWriteSideBandJessarilRegister32(handle, 0x1234, 8, 0), 1u);
    EXPECT_EQ(HuxReadSideBandJessarilRegister32(handle, 0x10000, 0, &value), 1u);
    EXPECT_EQ(HuxReadSideBandJessarilRegister32(handle, 0x0042, 3, nullptr), 1u);
    EXPECT_EQ(board->registers().writes_to(sim::FortygigSidebandBlock::kBase), commands);
    // Busy for a while, busy for ever (1000 polls 10 us apart), errors.
    board->faults().sideband_busy_reads = 50;
    ASSERT_EQ(HuxReadSideBandJessarilRegister32(handle, 0x0042, 3, &value), 0u);
    board->faults().sideband_busy_reads = 0;
    board->faults().sideband_never_ready = true;
    const uint64_t before = host.now_ns();
    EXPECT_EQ(HuxWriteSideBandJessarilRegister32(handle, 0x1234, 3, 0), kSidebandFailed);
    EXPECT_GE(host.now_ns() - before, 10'000'000u);
    board->faults().sideband_never_ready = false;
    EXPECT_EQ(sideband.target_register(3, 0, 0x1234), 0xCAFEF00Du);
    board->faults().sideband_error_bits = 1u << 18;
    EXPECT_EQ(HuxWriteSideBandJessarilRegister32(handle, 0x1234, 3, 0), kSidebandFailed);
    EXPECT_EQ(HuxReadSideBandJessarilRegister32(handle, 0x1234, 3, &value), kSidebandFailed);
}

} // namespace
} // namespace phy_ext_test
