// The manageability CRCs of a 10-gigabit NVM through module 3: no firmware
// module (word 15 = 0xFFFF) passes; a word-15 pointer in 4 KB units; the
// third generation's sections named from its firmware module in flash, the
// SMBus section's CRC-8 over the shadow RAM, combined images; the fourth
// generation's self-relative section table, always from the live NVM.
#include <vector>

#include "core/huxeeprom.h"
#include "flash_machine.h"

namespace module3_test {
namespace {

using namespace hux_quorin;

// The CRC-8 of a section, its first word's high byte counted as 0.
UINT8 SectionCrc(const std::vector<uint16_t>& words, size_t first, size_t count, bool first_high_zero) {
    UINT8 crc = 0;
    for (size_t i = 0; i < count; ++i) {
        uint16_t word = words[first + i];
        if (i == 0 && first_high_zero)
            word &= 0xFF;
        crc = _HuxCrc8Update(crc, static_cast<UINT8>(word));
        crc = _HuxCrc8Update(crc, static_cast<UINT8>(word >> 8));
    }
    return crc;
}

class Module3NvmCrcTest : public FlashMachineTest {};

TEST_F(Module3NvmCrcTest, TheCrcOfTheCheckText) {
    UINT8 crc = 0;
    for (char c : std::string("123456789"))
        crc = _HuxCrc8Update(crc, static_cast<UINT8>(c));
    EXPECT_EQ(crc, 0xF4);
}

// Second generation: no firmware module, then one in 4 KB units at word
// 0x1000 whose pointer 0 names an ASF2 section.
TEST_F(Module3NvmCrcTest, AFirmwareModuleByWord15) {
    board = Place(kBoard, MakeBoard());
    StartWithDriver();
    HUX_ADAPTER_HANDLE handle = nullptr;
    ASSERT_EQ(Open(kBoard, &handle), 0u);
    ASSERT_EQ(HuxWriteEeprom16(handle, 15, 0xFFFF), 0u);
    EXPECT_EQ(HuxValidateManageabilityCrcs(handle, nullptr, 0), 0u);
    ASSERT_EQ(HuxWriteEeprom16(handle, 15, 0x0000), 0u);
    EXPECT_EQ(HuxValidateManageabilityCrcs(handle, nullptr, 0), 0u);

    std::vector<uint16_t>& nvm = board->nvm();
    nvm[15] = 0x8002; // 2 x 2048 words
    for (UINT32 k = 0; k <= 10; ++k)
        nvm[0x1000 + k] = 0;
    nvm[0x1000] = 0x0500;
    nvm[0x0500] = 0x0004;
    nvm[0x0501] = 0x1111;
    nvm[0x0502] = 0x2222;
    nvm[0x0503] = 0x3333;
    EXPECT_EQ(HuxValidateManageabilityCrcs(handle, nullptr, 0), HUX_MANAGEABILITY_CRC_MISMATCH);
    ASSERT_EQ(HuxUpdateManageabilityCrcs(handle, nullptr, 0), 0u);
    EXPECT_EQ(nvm[0x0500] >> 8, SectionCrc(nvm, 0x0500, 4, true));
    EXPECT_EQ(nvm[0x0500] & 0xFF, 4);
    EXPECT_EQ(HuxValidateManageabilityCrcs(handle, nullptr, 0), 0u);
    // The pointers of an image are the image's.
    std::vector<uint16_t> image(nvm.begin(), nvm.end());
    image[0x0502] = 0x2223;
    EXPECT_EQ(HuxValidateManageabilityCrcs(handle, image.data(), static_cast<UINT32>(image.size())),
              HUX_MANAGEABILITY_CRC_MISMATCH);
    EXPECT_EQ(HuxValidateManageabilityCrcs(handle, nullptr, 0), 0u);
}

// Third generation: the module's pointer words lie in flash, the sections
// in the shadow RAM; the SMBus section (pointer word 6) gets the CRC-8 of
// its bytes with the CRC byte as 0.
TEST_F(Module3NvmCrcTest, ThirdGenerationSectionsAndTheSmbusSection) {
    HUX_ADAPTER_HANDLE handle = OpenFlashBoard(0x1528, sim::PendrowFlashLayout());
    ASSERT_NE(handle, nullptr);
    std::vector<uint16_t>& nvm = board->nvm();
    EXPECT_EQ(HuxValidateManageabilityCrcs(handle, nullptr, 0), 0u);
    const uint16_t smbus = sim::kPendrowSmbusSection;
    EXPECT_EQ(nvm[smbus] & 0xFF, 4);
    EXPECT_EQ(nvm[smbus] >> 8, SectionCrc(nvm, smbus, 4, true));
    UINT8 crc = 0;
    UINT16 location = 0;
    ASSERT_EQ(_HuxPendrowCalculateSmbusAsf2Crc(handle, nullptr, 0, nullptr, 0x8000 + 6, &crc, &location), 0u);
    EXPECT_EQ(location, smbus);
    EXPECT_EQ(crc, nvm[smbus] >> 8);

    // A changed byte of the section: a mismatch until the CRCs are redone.
    nvm[smbus + 2] ^= 0x0100;
    EXPECT_EQ(HuxValidateManageabilityCrcs(handle, nullptr, 0), HUX_MANAGEABILITY_CRC_MISMATCH);
    ASSERT_EQ(HuxUpdateManageabilityCrcs(handle, nullptr, 0), 0u);
    EXPECT_EQ(nvm[smbus] >> 8, SectionCrc(nvm, smbus, 4, true));
    EXPECT_EQ(HuxValidateManageabilityCrcs(handle, nullptr, 0), 0u);
    // Another section, through the core's ASF2 evaluator.
    const uint16_t first = sim::kPendrowSections[0];
    nvm[first + 1] ^= 0x0001;
    EXPECT_EQ(HuxValidateManageabilityCrcs(handle, nullptr, 0), HUX_MANAGEABILITY_CRC_MISMATCH);
    // A pointer word of 0xFFFF in the module names no location to update.
    Flash()[0x10000 + 2 * 6] = 0xFF;
    Flash()[0x10000 + 2 * 6 + 1] = 0xFF;
    EXPECT_EQ(_HuxPendrowEvaluateSmbusAsf2Crc(handle, nullptr, 0, nullptr, 0x8000 + 6, FALSE), 0u)
        << "past the NVM's size: no section";
}

TEST_F(Module3NvmCrcTest, ThirdGenerationCombinedImages) {
    HUX_ADAPTER_HANDLE handle = OpenFlashBoard(0x1528, sim::PendrowFlashLayout());
    ASSERT_NE(handle, nullptr);
    std::vector<uint16_t> small(3000, 0xFFFF);
    EXPECT_EQ(HuxValidateManageabilityCrcs(handle, small.data(), 3000), kEepromImageBad);
    std::vector<uint16_t> image(0x30000, 0xFFFF);
    EXPECT_EQ(HuxValidateManageabilityCrcs(handle, image.data(), 0x30000), kEepromImageBad) << "no valid bank";
    image[2048] = 0x0440; // bank B valid, the extension 0x10000 words long
    image[2048 + 15] = 0x0002;
    EXPECT_EQ(HuxValidateManageabilityCrcs(handle, image.data(), 0x30000), kEepromImageBad) << "word 15 not in units";
    image[2048 + 15] = 0x8002; // from word 0x1000
    EXPECT_EQ(HuxValidateManageabilityCrcs(handle, image.data(), 0x10FFF), HUX_FLASH_IMAGE_BAD) << "does not fit";
    // A fitting extension whose SMBus pointer names a section of the bank.
    for (UINT32 k = 0; k <= 10; ++k)
        image[0x1000 + k] = 0;
    image[0x1000 + 6] = 0x0100;
    image[2048 + 0x100] = 0x0003;
    image[2048 + 0x101] = 0xABCD;
    image[2048 + 0x102] = 0x1234;
    ASSERT_EQ(HuxUpdateManageabilityCrcs(handle, image.data(), 0x11000), 0u);
    std::vector<uint16_t> bank(image.begin() + 2048, image.begin() + 4096);
    EXPECT_EQ(image[2048 + 0x100] >> 8, SectionCrc(bank, 0x100, 3, true));
    EXPECT_EQ(HuxValidateManageabilityCrcs(handle, image.data(), 0x11000), 0u);
}

// Fourth generation: the sections of the table word 15 names, their CRCs
// checked by the core's firmware-section evaluator, their pointers always
// from the live NVM.
TEST_F(Module3NvmCrcTest, FourthGenerationSectionTable) {
    HUX_ADAPTER_HANDLE handle = OpenFlashBoard(0x1563, sim::RastovelFlashLayout(4));
    ASSERT_NE(handle, nullptr);
    std::vector<uint16_t>& nvm = board->nvm();
    EXPECT_EQ(HuxValidateManageabilityCrcs(handle, nullptr, 0), 0u);
    nvm[sim::kRastovelSection3 + 2] ^= 0x0010;
    EXPECT_EQ(HuxValidateManageabilityCrcs(handle, nullptr, 0), HUX_FIRMWARE_CRC_MISMATCH);
    ASSERT_EQ(HuxUpdateManageabilityCrcs(handle, nullptr, 0), 0u);
    EXPECT_EQ(nvm[sim::kRastovelSection3 + 6] >> 8, SectionCrc(nvm, sim::kRastovelSection3, 6, false));
    EXPECT_EQ(HuxValidateManageabilityCrcs(handle, nullptr, 0), 0u);

    // An image whose table names nothing is still checked at the live
    // NVM's sections.
    std::vector<uint16_t> image(nvm.begin(), nvm.end());
    for (UINT32 k = 1; k <= 8; ++k)
        image[sim::kRastovelSectionTable + k] = 0xFFFF;
    image[sim::kRastovelSection1 + 1] ^= 0x0001;
    EXPECT_EQ(HuxValidateManageabilityCrcs(handle, image.data(), static_cast<UINT32>(image.size())),
              HUX_FIRMWARE_CRC_MISMATCH);
    ASSERT_EQ(HuxWriteEeprom16(handle, 15, 0xFFFF), 0u);
    EXPECT_EQ(HuxValidateManageabilityCrcs(handle, nullptr, 0), 0u);
}

// A self-relative pointer whose section lies past the 16-bit word space
// names no section: cut to 16 bits it would name word 1, and the update
// would write a CRC at word 3 of the image.
TEST_F(Module3NvmCrcTest, FourthGenerationSectionPastTheWordSpace) {
    HUX_ADAPTER_HANDLE handle = OpenFlashBoard(0x1563, sim::RastovelFlashLayout(4));
    ASSERT_NE(handle, nullptr);
    std::vector<uint16_t>& nvm = board->nvm();
    nvm[sim::kRastovelSectionTable + 1] = static_cast<uint16_t>(0x10001 - (sim::kRastovelSectionTable + 1));
    std::vector<uint16_t> image(nvm.begin(), nvm.end());
    image[1] = 2;
    image[3] = 0x1234;
    const std::vector<uint16_t> before = image;
    EXPECT_EQ(HuxUpdateManageabilityCrcs(handle, image.data(), static_cast<UINT32>(image.size())),
              HUX_MANAGEABILITY_CRC_FAILED);
    EXPECT_EQ(image, before);
    EXPECT_EQ(HuxValidateManageabilityCrcs(handle, image.data(), static_cast<UINT32>(image.size())),
              HUX_MANAGEABILITY_CRC_FAILED);
}

} // namespace
} // namespace module3_test
