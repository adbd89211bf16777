// Boards of every older gigabit family opened through module 0 with the
// repair programs' flags: the module MAC type, the NVM kind, address bits
// and size as the family's parameters and the first access give them, the
// flash found by the family's path and capped by its NVM word, and the
// NVM's MAC address.
#include <cstring>

#include "legacy_fixture.h"

namespace {

using hux_test::LegacyMachineTest;

struct OpenCase {
    uint16_t device_id;
    UINT32 mac_type;
    enum tarsk_nvm_type nvm;
    HUX_EEPROM_TYPE eeprom;
    UINT32 words;
    UINT16 address_bits;
    UINT16 flash_id; // 0: none
    UINT32 flash_size;
};

TEST_F(LegacyMachineTest, EveryFamilyOpensWithTheToolFlags) {
    const OpenCase cases[] = {
        {0x1001, 3, tarsk_nvm_eeprom_microwire, HUX_EEPROM_MICROWIRE, 64, 6, 0xBFD5, 0x20000},
        {0x1004, 3, tarsk_nvm_eeprom_microwire, HUX_EEPROM_MICROWIRE, 64, 6, 0xBFD5, 0x20000},
        {0x1008, 6, tarsk_nvm_eeprom_microwire, HUX_EEPROM_MICROWIRE, 64, 6, 0xBFD5, 0x20000},
        {0x100E, 7, tarsk_nvm_eeprom_microwire, HUX_EEPROM_MICROWIRE, 256, 8, 0xEF30, 0x20000},
        {0x1026, 8, tarsk_nvm_eeprom_microwire, HUX_EEPROM_MICROWIRE, 256, 8, 0xBFD5, 0x20000},
        {0x1028, 8, tarsk_nvm_eeprom_microwire, HUX_EEPROM_MICROWIRE, 256, 8, 0xBFD5, 0x20000},
        {0x1010, 8, tarsk_nvm_eeprom_microwire, HUX_EEPROM_MICROWIRE, 256, 8, 0xBFD5, 0x20000},
        {0x1013, 11, tarsk_nvm_eeprom_microwire, HUX_EEPROM_MICROWIRE, 256, 8, 0xEF30, 0x20000},
        {0x1076, 11, tarsk_nvm_eeprom_spi, HUX_EEPROM_SPI, 256, 8, 0xEF30, 0x20000},
        {0x1019, 13, tarsk_nvm_eeprom_spi, HUX_EEPROM_SPI, 1024, 16, 0xEF30, 0x20000},
        {0x105E, 20, tarsk_nvm_eeprom_spi, HUX_EEPROM_SPI, 1024, 16, 0xEF30, 0x20000},
        {0x107D, 20, tarsk_nvm_eeprom_spi, HUX_EEPROM_SPI, 1024, 16, 0xEF30, 0x20000},
        {0x108B, 30, tarsk_nvm_eeprom_spi, HUX_EEPROM_SPI, 1024, 16, 0, 0},
        {0x10D3, 31, tarsk_nvm_eeprom_spi, HUX_EEPROM_SPI, 1024, 16, 0, 0},
        {0x150C, 31, tarsk_nvm_eeprom_spi, HUX_EEPROM_SPI, 1024, 16, 0, 0},
        {0x1096, 40, tarsk_nvm_eeprom_spi, HUX_EEPROM_SPI, 1024, 16, 0xEF30, 0x20000},
        {0x1098, 40, tarsk_nvm_eeprom_spi, HUX_EEPROM_SPI, 1024, 16, 0xEF30, 0x20000},
    };
    uint8_t bus = 2;
    for (const OpenCase& c : cases)
        AddLegacy(c.device_id, bus++, {{"functions", 1}});
    StartWithDriver();
    bus = 2;
    for (const OpenCase& c : cases) {
        SCOPED_TRACE(::testing::Message() << std::hex << c.device_id);
        HUX_ADAPTER_HANDLE handle = OpenOrFail(bus++);
        ASSERT_NE(handle, nullptr);
        EXPECT_EQ(handle->HuxMacType, c.mac_type);
        UINT32 size = 0;
        EXPECT_EQ(HuxGetEepromSize(handle, &size), 0u);
        EXPECT_EQ(size, c.words);
        EXPECT_EQ(Hw(handle)->nvm.type, c.nvm);
        EXPECT_EQ(handle->EepromInfo.Type, c.eeprom);
        EXPECT_EQ(handle->EepromInfo.AddressBits, c.address_bits);
        EXPECT_EQ(handle->FlashInfo.FlashId, c.flash_id);
        EXPECT_EQ(handle->FlashInfo.UsableFlashSize, c.flash_size);
        UINT8 mac[6] = {};
        EXPECT_EQ(HuxReadMacAddressFromEeprom(handle, HUX_MAC_ADDRESS_LAN, mac), 0u);
        EXPECT_EQ(mac[3], bus - 1);
        EXPECT_EQ(HuxReleaseAdapter(handle), 0u);
    }
}

} // namespace
