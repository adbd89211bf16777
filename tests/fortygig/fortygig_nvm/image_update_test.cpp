// A whole NVM image installed on a running 40-gigabit adapter: every module
// replaced by the image's, the shadow RAM the image's with the board's MAC
// addresses, pointer words and feature configuration kept, the OEM
// post-update step last and the progress reported; an image whose signed
// headers or free-area sizes differ from the running NVM's refused before
// anything is written; a flat image on a structured NVM refused; an
// unvalidated image without metadata on the chipset MAC; and the image
// compared with the flash module by module, the management module by map
// version.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "core/device_i.h"
#include "core/device_i_calls.h"
#include "module5/zantor_nvm_i.h"
#include "os/os_i.h"
#include "tests/fortygig/fortygig_nvm/flash_fixture.h"

namespace image_update_test {
namespace {

using fortygig_nvm_test::FlashBoardTest;
namespace layout = sim::fortygig_nvm;

constexpr std::array<uint8_t, 6> kImageMac = {0x00, 0xAA, 0xBB, 0xCC, 0xDD, 0x00};
constexpr UINT32 kOptionRomAt = 0x100u * 4096, kEmpImageAt = 0x240u * 4096, kPeImageAt = 0x4C0u * 4096;
constexpr UINT32 kPcieAnalogAt = 0x20u * 4096, kAnalogSize = 0x2000;
constexpr UINT32 kLarge = 0x122000;
constexpr UINT32 kSkipValidation = 0x20;

std::vector<UINT32> g_percent;
void RecordPercent(UINT32 percent) { g_percent.push_back(percent); }

class ImageUpdateTest : public FlashBoardTest {
  protected:
    HUX_ADAPTER_HANDLE OpenFlashBoard(std::vector<uint8_t> bytes = sim::BuildFortygigFlash()) {
        sim::FortygigBoardConfig config;
        config.flash_strap |= 0x8u | 7u << 6;
        AddFlashBoard(config, std::move(bytes));
        StartWithDriver();
        return OpenBoard();
    }
    // Another board's image: other module bytes, another MAC, version and
    // feature configuration.
    static std::vector<uint8_t> OtherImage() {
        const std::vector<uint16_t> ram =
            sim::BuildFortygigNvm({.nvm_version = 0x7002, .mac = kImageMac, .feature_config = 0x40});
        return sim::BuildFortygigFlash({.shadow_ram = ram, .seed = 0x5A});
    }
    std::vector<uint8_t> FlashBytes(UINT32 at, UINT32 count) const {
        return {flash->bytes().begin() + at, flash->bytes().begin() + at + count};
    }
};

TEST_F(ImageUpdateTest, EveryModuleIsReplacedAndTheBoardsConfigurationKept) {
    HUX_ADAPTER_HANDLE handle = OpenFlashBoard();
    ASSERT_NE(handle, nullptr);
    const std::vector<uint16_t> before = board->nvm();
    std::vector<uint8_t> image = OtherImage();
    const uint64_t resets = board->counters().chip_resets;
    g_percent.clear();
    ASSERT_EQ(HuxWriteSharedFlashImageEx(handle, image.data(), static_cast<UINT32>(image.size()), 0, RecordPercent),
              0u);

    auto imaged = [&](UINT32 at, UINT32 size) {
        return FlashBytes(at, size) == std::vector<uint8_t>(image.begin() + at, image.begin() + at + size);
    };
    EXPECT_TRUE(imaged(kOptionRomAt, kLarge));
    EXPECT_TRUE(imaged(kEmpImageAt, kLarge));
    EXPECT_TRUE(imaged(kPcieAnalogAt, kAnalogSize));
    // The PE image is the chipset MAC's only: this board's stays.
    EXPECT_EQ(flash->bytes()[kPeImageAt + 5], sim::FortygigModuleByte(12, 5));
    EXPECT_EQ(board->counters().chip_resets, resets + 1); // the EMP image's reset
    const std::vector<uint16_t>& after = board->nvm();
    EXPECT_EQ(after[layout::kVersion], 0x7002);
    for (UINT32 at : {UINT32{layout::kLanAt} + 1, UINT32{layout::kSanAt} + 1, UINT32{layout::kPciSerialAt}, 3u, 64u})
        EXPECT_EQ(after[at], before[at]) << at;
    for (UINT32 i = 0; i < 4; ++i)
        EXPECT_EQ(after[layout::kFeaturesAt + 2 + 2 * i], before[layout::kFeaturesAt + 2 + 2 * i]) << i;
    EXPECT_EQ(HuxValidateEepromChecksum(handle), 0u);
    EXPECT_NE(board->last_command(0x0720, sim::AdminSet::Tools), nullptr);
    ASSERT_FALSE(g_percent.empty());
    EXPECT_EQ(g_percent.front(), 5u);
    EXPECT_EQ(g_percent.back(), 100u);
    EXPECT_TRUE(std::is_sorted(g_percent.begin() + 1, g_percent.end()));
    EXPECT_EQ(Interface(handle)->ToolsAqReferenceCounter, 0);
    EXPECT_EQ(board->firmware().nvm_holder(), sim::FortygigFirmware::Holder::None);

    // The flash now verifies against the image; a byte changed in the
    // option ROM names the module and the offset.
    HUX_FLASH_MODULES failed = HUX_FLASH_MODULE_SHADOW_RAM;
    UINT32 offset = 0;
    // The shadow RAM is not compared (it keeps the board's words).
    EXPECT_EQ(HuxVerifyNvm(handle, image.data(), static_cast<UINT32>(image.size()), &failed, &offset, nullptr), 0u);
    image[kOptionRomAt + 0x1234] ^= 0xFF;
    EXPECT_NE(HuxVerifyNvm(handle, image.data(), static_cast<UINT32>(image.size()), &failed, &offset, nullptr), 0u);
    EXPECT_EQ(failed, HUX_FLASH_MODULE_OPTION_ROM);
    EXPECT_EQ(offset, 0x1234u);
    EXPECT_EQ(Interface(handle)->ToolsAqReferenceCounter, 0);
}

// Each header field of a signed module and each free area's size, changed
// in the image, refuses it with 0xC86A2010 before any update is sent; a
// higher security revision is accepted.
TEST_F(ImageUpdateTest, AnImageThatDoesNotFitTheRunningNvmIsRefusedBeforeAnyWrite) {
    HUX_ADAPTER_HANDLE handle = OpenFlashBoard();
    ASSERT_NE(handle, nullptr);
    const std::vector<uint8_t> good = OtherImage();
    const UINT32 rom_header = kOptionRomAt + kLarge - 660;
    struct Case {
        const char* what;
        UINT32 at;
        UINT8 value;
        HUX_STATUS expected;
    };
    const Case cases[] = {
        {"module id", rom_header + 60, 0x07, 0xC86A2010u},
        {"module size", kEmpImageAt + 24, 0x01, 0xC86A2010u},
        {"security revision lower", kPcieAnalogAt + kAnalogSize - 660 + 40, 0x00, 0xC86A2010u},
        {"security revision higher", rom_header + 40, 0x09, 0u},
        {"device id", rom_header + 644, 0x73, 0xC86A2010u},
        {"key block", kEmpImageAt + 128 + 259, 0x00, 0xC86A2010u},
        {"first free area's size", 2u * (64 + 1), 0x11, 0xC86A2010u},
    };
    for (const Case& c : cases) {
        std::vector<uint8_t> image = good;
        image[c.at] = c.value;
        const size_t first = board->sent(sim::AdminSet::Tools).size();
        EXPECT_EQ(HuxValidateImageForUpdate(handle, 0x3F, image.data(), static_cast<UINT32>(image.size())), c.expected)
            << c.what;
        if (c.expected != 0) {
            EXPECT_EQ(HuxWriteSharedFlashImageEx(handle, image.data(), static_cast<UINT32>(image.size()), 0, nullptr),
                      c.expected)
                << c.what;
        }
        EXPECT_TRUE(ToolsCommands(0x0703, first).empty()) << c.what;
        EXPECT_TRUE(ToolsCommands(0x0702, first).empty()) << c.what;
    }
    // Each flag checks its own field only.
    std::vector<uint8_t> image = good;
    image[rom_header + 644] = 0x73;
    EXPECT_EQ(HuxValidateImageForUpdate(handle, 0x3F & ~0x10u, image.data(), static_cast<UINT32>(image.size())), 0u);
}

// An image whose first free area holds a transition EMP firmware (device
// 0x154B, module id 1, the running firmware's version) gets it written as
// the EMP image first, as much of it as the EMP module holds; another
// version, device or module id leaves the EMP image alone.
TEST_F(ImageUpdateTest, ATransitionEmpFirmwareIsWrittenFirst) {
    HUX_ADAPTER_HANDLE handle = OpenFlashBoard();
    ASSERT_NE(handle, nullptr);
    std::vector<uint8_t> image = OtherImage();
    const UINT32 area = 0x380u * 4096;
    image[area + 0x284] = 0x4B;
    image[area + 0x285] = 0x15;
    const uint8_t module_id[4] = {1, 0, 0, 0};
    std::copy_n(module_id, 4, image.begin() + area + 0x3C);
    std::copy_n(flash->bytes().begin() + kEmpImageAt + 0x3C8, 4, image.begin() + area + 0x3C8);
    UINT32 emp = 0;
    ASSERT_EQ(HuxGetFlashModuleSize(handle, HUX_FLASH_MODULE_EMP_IMAGE, &emp), 0u);
    const std::vector<uint8_t> running = FlashBytes(kEmpImageAt, emp);
    struct Case {
        const char* what;
        UINT32 at;
        bool written;
    };
    const Case cases[] = {
        {"another version", area + 0x3C8, false},
        {"another device", area + 0x284, false},
        {"another module id", area + 0x3C, false},
        {"the transition image", 0, true},
    };
    for (const Case& c : cases) {
        std::vector<uint8_t> offered = image;
        if (!c.written)
            offered[c.at] ^= 0x02;
        const uint64_t resets = board->counters().chip_resets;
        ASSERT_EQ(_HuxZantorPreUpdateEmpImage(handle, offered.data(), static_cast<UINT32>(offered.size())), 0u)
            << c.what;
        EXPECT_EQ(FlashBytes(kEmpImageAt, emp) ==
                      std::vector<uint8_t>(offered.begin() + area, offered.begin() + area + emp),
                  c.written)
            << c.what;
        EXPECT_EQ(board->counters().chip_resets, resets + (c.written ? 1 : 0)) << c.what;
        if (!c.written) {
            EXPECT_EQ(FlashBytes(kEmpImageAt, emp), running) << c.what;
        }
    }
}

// A flat image offered to a structured NVM is refused with 1 (after the
// validation that bit 5 skips would have passed it); the register the
// update sets is given its value back.
TEST_F(ImageUpdateTest, AFlatImageOnAStructuredNvmIsRefused) {
    HUX_ADAPTER_HANDLE handle = OpenFlashBoard();
    ASSERT_NE(handle, nullptr);
    std::vector<uint16_t> ram = sim::BuildFortygigNvm({.structure_version = 0x4000});
    std::vector<uint8_t> flat = sim::BuildFortygigFlash({.shadow_ram = ram});
    UINT32 control = 0;
    ASSERT_EQ(HuxReadMacRegister32(handle, 0xB8180, &control), 0u);
    const size_t first = board->sent(sim::AdminSet::Tools).size();
    EXPECT_EQ(
        HuxWriteSharedFlashImageEx(handle, flat.data(), static_cast<UINT32>(flat.size()), kSkipValidation, nullptr),
        1u);
    EXPECT_TRUE(ToolsCommands(0x0703, first).empty());
    UINT32 now = 0;
    ASSERT_EQ(HuxReadMacRegister32(handle, 0xB8180, &now), 0u);
    EXPECT_EQ(now, control);
    EXPECT_EQ(Interface(handle)->ToolsAqReferenceCounter, 0);
}

// On the chipset-integrated MAC, with validation skipped (bit 5) and the
// option ROM passed over (bit 2), an image the validation would refuse and
// that has no configuration-metadata module updates every other module,
// warns of the skip, and sends no OEM post-update.
TEST_F(ImageUpdateTest, UnvalidatedWithoutMetadataOnTheChipsetMac) {
    sim::FortygigBoardConfig config;
    config.device_id = 0x37D0;
    config.flash_strap |= 0x8u | 7u << 6;
    AddFlashBoard(config, sim::BuildFortygigFlash({.chipset_sizes = true}));
    StartWithDriver();
    HUX_ADAPTER_HANDLE handle = OpenBoard();
    ASSERT_NE(handle, nullptr);
    const std::vector<uint16_t> ram = sim::BuildFortygigNvm({.nvm_version = 0x7002, .mac = kImageMac});
    std::vector<uint8_t> image = sim::BuildFortygigFlash({.shadow_ram = ram, .seed = 0x5A, .chipset_sizes = true});
    image[2 * 77] = image[2 * 77 + 1] = 0xFF; // no metadata module
    image[kEmpImageAt + 644] ^= 0x01;         // the EMP image for another device
    const UINT32 size = static_cast<UINT32>(image.size());
    EXPECT_EQ(HuxValidateImageForUpdate(handle, 0x3F, image.data(), size), 0xC86A2010u);
    const std::vector<uint8_t> option_rom = FlashBytes(kOptionRomAt, 0x138000);
    const std::vector<uint8_t> metadata = FlashBytes(0x30u * 4096, 0x1000);
    (void)HuxEnableDebugPrint(0x80000);
    ASSERT_EQ(HuxWriteSharedFlashImageEx(handle, image.data(), size, kSkipValidation | 0x4, nullptr), 0u);
    EXPECT_EQ(FlashBytes(kEmpImageAt, 0x138000),
              std::vector<uint8_t>(image.begin() + kEmpImageAt, image.begin() + kEmpImageAt + 0x138000));
    EXPECT_EQ(FlashBytes(kPeImageAt, 0x1000),
              std::vector<uint8_t>(image.begin() + kPeImageAt, image.begin() + kPeImageAt + 0x1000));
    EXPECT_EQ(FlashBytes(kOptionRomAt, 0x138000), option_rom);
    EXPECT_EQ(FlashBytes(0x30u * 4096, 0x1000), metadata);
    EXPECT_EQ(board->nvm()[layout::kVersion], 0x7002);
    EXPECT_EQ(board->last_command(0x0720, sim::AdminSet::Tools), nullptr);
    std::string log = host.file_content("/var/log/kelvadrv.log");
    for (const auto& line : host.syslog_lines())
        log += line;
    EXPECT_NE(log.find("WARNING: None-HULVANE image skipping Metadata module update.\n"), std::string::npos);
}

// The full-flash update's MFP keeper carries the board's OEM technology
// word (its MFP section + 4, here 0x1234) and its PF allocation block (at
// + 5 + the relative offset there: length 4, words 0x0A10 on) into the
// image's shadow RAM where the image's own MFP pointer (word 0x48) and
// offset put them, on the chipset-integrated MAC (which keeps no pointer
// word 3 of its own). A position past the image's end is not written: an
// empty pointer 0xFFFF, 0xFFFE or 0xFFFC leaves words 3, 2 and 0 the
// image's (summed in 16 bits the positions wrap onto them and the update
// still answers 0), and a block whose offset wraps or whose words run past
// the end is not copied.
TEST_F(ImageUpdateTest, MfpFieldsAreKeptOnlyInsideTheImage) {
    using Words = std::vector<std::pair<uint16_t, uint16_t>>;
    constexpr uint16_t kSection = layout::kPfSectionAt;
    constexpr uint16_t kAllocation = kSection + 6 + 0x20; // the image's and the board's block words
    struct Case {
        const char* what;
        Words edits;     // the image's shadow-RAM words changed
        Words kept;      // words the board's shadow RAM then holds (none given: the image's)
        Words image_own; // words that stay the image's
    };
    const Case cases[] = {
        {"empty pointer", {{0x48, 0xFFFF}}, {}, {{3, 0}, {kSection + 4, 0}, {kAllocation, 0}}},
        {"pointer 0xFFFE", {{0x48, 0xFFFE}}, {}, {{2, 0}, {3, 0}}},
        {"pointer 0xFFFC", {{0x48, 0xFFFC}}, {}, {{0, 0}, {1, 0}}},
        {"pointer near the end", {{0x48, 0x7FFB}}, {{0x7FFF, 0x1234}}, {{kSection + 4, 0}}},
        {"block offset wraps",
         {{kSection + 5, 0xFFF0}, {0x09F5, 4}},
         {{kSection + 4, 0x1234}},
         {{0x09F6, 0}, {0x09F9, 0}, {kAllocation, 0}, {kAllocation + 3, 0}}},
        {"block runs past the end",
         {{kSection + 5, 0x7FFC - (kSection + 5)}, {0x7FFC, 4}},
         {{kSection + 4, 0x1234}},
         {{0x7FFD, 0}, {0x7FFF, 0}}},
        {"good pointer", {}, {{kSection + 4, 0x1234}, {kAllocation, 0x0A10}, {kAllocation + 3, 0x0A13}}, {{3, 0}}},
    };
    std::vector<std::shared_ptr<sim::FortygigBoard>> placed;
    for (size_t i = 0; i < std::size(cases); ++i) {
        sim::FortygigBoardConfig config;
        config.device_id = 0x37D0;
        config.flash_strap |= 0x8u | 7u << 6;
        placed.push_back(AddFlashBoard(config, sim::BuildFortygigFlash({.chipset_sizes = true}),
                                       fortygig_nvm_test::EightMegabyteChip(),
                                       sim::PciAddress::at(static_cast<uint8_t>(5 + i), 0, 0)));
    }
    StartWithDriver();
    for (size_t i = 0; i < std::size(cases); ++i) {
        const Case& c = cases[i];
        SCOPED_TRACE(c.what);
        HUX_ADAPTER_HANDLE handle = nullptr;
        ASSERT_EQ(Open(sim::PciAddress::at(static_cast<uint8_t>(5 + i), 0, 0), &handle), 0u);
        std::vector<uint16_t> ram = sim::BuildFortygigNvm({.nvm_version = 0x7002, .mac = kImageMac});
        ram[kSection + 4] = 0x5555;
        for (uint16_t w = 0; w < 4; ++w)
            ram[kAllocation + w] = static_cast<uint16_t>(0x7770 + w);
        for (const auto& [word, value] : c.edits)
            ram[word] = value;
        std::vector<uint8_t> image = sim::BuildFortygigFlash({.shadow_ram = ram, .seed = 0x5A, .chipset_sizes = true});
        EXPECT_EQ(HuxWriteSharedFlashImageEx(handle, image.data(), static_cast<UINT32>(image.size()),
                                             kSkipValidation | 0x4, nullptr),
                  0u);
        const std::vector<uint16_t>& after = placed[i]->nvm();
        EXPECT_EQ(after[layout::kVersion], 0x7002);
        for (const auto& [word, value] : c.kept)
            EXPECT_EQ(after[word], value) << std::hex << word;
        for (const auto& [word, unused] : c.image_own)
            EXPECT_EQ(after[word], fortygig_nvm_test::FlashWord(image, 2u * word)) << std::hex << word;
        EXPECT_EQ(HuxReleaseAdapter(handle), 0u);
    }
}

// Verification passes the management module over on map version 0x2010
// and compares it on 0x1016 and 0x2011 (a changed management module then
// fails there; passed over, the option ROM changed further on fails).
TEST_F(ImageUpdateTest, VerificationComparesTheManagementModuleByMapVersion) {
    HUX_ADAPTER_HANDLE handle = OpenFlashBoard();
    ASSERT_NE(handle, nullptr);
    std::vector<uint8_t> image = flash->bytes();
    image[0x26u * 4096 + 0x10] ^= 0xFF; // the management module (word 14)
    image[kOptionRomAt] ^= 0xFF;
    struct Case {
        uint16_t map;
        HUX_FLASH_MODULES failed;
    };
    const Case cases[] = {{0x2010, HUX_FLASH_MODULE_OPTION_ROM},
                          {0x1016, HUX_FLASH_MODULE_MANAGEABILITY},
                          {0x2011, HUX_FLASH_MODULE_MANAGEABILITY}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.map);
        board->nvm()[layout::kMapVersion] = c.map;
        HUX_FLASH_MODULES failed = HUX_FLASH_MODULE_SHADOW_RAM;
        UINT32 offset = 0;
        EXPECT_NE(HuxVerifyNvm(handle, image.data(), static_cast<UINT32>(image.size()), &failed, &offset, nullptr), 0u);
        EXPECT_EQ(failed, c.failed);
        EXPECT_EQ(offset, c.failed == HUX_FLASH_MODULE_OPTION_ROM ? 0u : 0x10u);
    }
}

} // namespace
} // namespace image_update_test
