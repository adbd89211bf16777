// The 10-gigabit flash layouts the board models carry: the NVM's pointers
// name the modules where the image holds them, the checksum and bank marker
// agree, the fourth generation's module headers carry what an update is
// checked against, and each option of an update image changes what it says
// and nothing else; and the bypass microcontroller at its pins.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <vector>

#include "models/parts/bypass_controller.h"
#include "models/tengig/tengig_flash_image.h"
#include "models/tengig/tengig_variants.h"

namespace {

using sim::TengigFlashImageOptions;
using sim::TengigFlashLayout;
using sim::TengigGeneration;

uint16_t WordAt(const std::vector<uint8_t>& bytes, size_t byte) {
    return static_cast<uint16_t>(bytes[byte] | bytes[byte + 1] << 8);
}
uint32_t DwordAt(const std::vector<uint8_t>& bytes, size_t byte) {
    return static_cast<uint32_t>(WordAt(bytes, byte)) | static_cast<uint32_t>(WordAt(bytes, byte + 2)) << 16;
}
uint32_t ModuleOffset(uint16_t pointer) { return (pointer & 0x7FFFu) * 0x1000u; }

std::vector<uint16_t> Shadow(const std::vector<uint8_t>& image, const TengigFlashLayout& layout, size_t from = 0) {
    std::vector<uint16_t> words(layout.shadow_words);
    for (size_t i = 0; i < words.size(); ++i)
        words[i] = WordAt(image, from + 2 * i);
    return words;
}

TEST(TengigFlashImage, ThirdGenerationLayout) {
    const TengigFlashLayout layout = sim::PendrowFlashLayout();
    EXPECT_EQ(layout.chip_size, 0x200000u);
    EXPECT_EQ(layout.window_register, 0x2500u);
    const std::vector<uint8_t> image = sim::BuildTengigFlashImage(layout, 0x1528);
    ASSERT_EQ(image.size(), layout.chip_size);
    const std::vector<uint16_t> nvm = Shadow(image, layout);
    EXPECT_EQ(nvm, sim::BuildTengigFlashNvm(layout, 0x1528));
    EXPECT_EQ(nvm[0] & 0xC0, 0x40) << "bank A valid";
    EXPECT_EQ(nvm[0x3F], sim::TengigNvmChecksumFor(TengigGeneration::Third, nvm, nvm.size()));
    EXPECT_EQ(nvm[15], 0x8010);
    EXPECT_EQ(nvm[4], 0x8050);
    EXPECT_EQ(nvm[62], 0x8090);
    EXPECT_EQ(nvm[5], 0x80D0);
    EXPECT_EQ(nvm[nvm[6] + 7] & 0x2000, 0x2000) << "the flash-size word";
    // The management firmware's section pointers and its date words.
    const uint32_t emp = ModuleOffset(nvm[15]);
    const unsigned pointer_words[6] = {0, 5, 6, 7, 8, 10};
    for (unsigned k = 0; k < 6; ++k) {
        const uint16_t section = WordAt(image, emp + 2 * pointer_words[k]);
        EXPECT_EQ(section, sim::kPendrowSections[k]);
        EXPECT_EQ(nvm[section] & 0xFF, sim::kPendrowSectionLength);
    }
    const uint16_t length = WordAt(image, emp + 8);
    EXPECT_GE(length, 6);
    EXPECT_EQ(WordAt(image, emp + 2 * (length + 5)), sim::kPendrowFirmwareDate);
    EXPECT_EQ(WordAt(image, emp + 2 * (length + 7)), sim::kPendrowFirmwareRevision);

    // Bank A erased: the NVM in bank B, bank A left blank.
    TengigFlashImageOptions erased;
    erased.bank_a_erased = true;
    const std::vector<uint8_t> b = sim::BuildTengigFlashImage(layout, 0x1528, erased);
    EXPECT_EQ(WordAt(b, 0), 0xFFFF);
    EXPECT_EQ(Shadow(b, layout, 2 * layout.shadow_words), nvm);
    // Empty pointers.
    TengigFlashImageOptions empty;
    empty.empty_pointers = true;
    const std::vector<uint16_t> e = sim::BuildTengigFlashNvm(layout, 0x1528, empty);
    EXPECT_EQ(e[4], 0);
    EXPECT_EQ(e[5], 0);
    EXPECT_EQ(e[15], 0);
    EXPECT_EQ(e[0x3F], sim::TengigNvmChecksumFor(TengigGeneration::Third, e, e.size()));
}

TEST(TengigFlashImage, FourthGenerationLayoutAndHeaders) {
    const TengigFlashLayout layout = sim::RastovelFlashLayout(4);
    EXPECT_EQ(layout.module_size, 0x4000u);
    EXPECT_EQ(layout.chip_size, 0x20000u);
    EXPECT_EQ(layout.window_base, 0x40000u);
    EXPECT_EQ(layout.window_register & 0x4u, 0x4u);
    const std::vector<uint8_t> image = sim::BuildTengigFlashImage(layout, 0x1563);
    const std::vector<uint16_t> nvm = Shadow(image, layout);
    EXPECT_EQ(nvm[0x3F], sim::TengigNvmChecksumFor(TengigGeneration::Fourth, nvm, nvm.size()));
    EXPECT_EQ(nvm[65], 4);
    EXPECT_EQ(ModuleOffset(nvm[58]), layout.emp);
    EXPECT_EQ(ModuleOffset(nvm[4]), layout.phy);
    EXPECT_EQ(ModuleOffset(nvm[5]), layout.option_rom);
    EXPECT_EQ(ModuleOffset(nvm[64]), layout.free_area);
    // The section table lies inside the NVM, its pointers self-relative.
    const uint16_t table = nvm[15];
    ASSERT_LT(table, nvm.size());
    EXPECT_EQ(table + 1 + nvm[table + 1], sim::kRastovelSection1);
    EXPECT_EQ(table + 3 + nvm[table + 3], sim::kRastovelSection3);

    // Module headers: the management firmware's at its start, the others'
    // 660 bytes before their end.
    struct Module {
        uint32_t offset;
        uint32_t id;
        uint32_t header;
    };
    const Module modules[] = {{layout.emp, 1, layout.emp},
                              {layout.phy, 5, layout.phy + layout.module_size - 660},
                              {layout.option_rom, 0xFE, layout.option_rom + layout.module_size - 660}};
    for (const Module& m : modules) {
        SCOPED_TRACE(m.id);
        EXPECT_EQ(DwordAt(image, m.header + sim::kHeaderModuleSize), layout.module_size);
        EXPECT_EQ(DwordAt(image, m.header + sim::kHeaderSecurityRevision), 5u);
        EXPECT_EQ(DwordAt(image, m.header + sim::kHeaderModuleId), m.id);
        EXPECT_EQ(WordAt(image, m.header + sim::kHeaderDeviceId), 0x1563);
    }
    EXPECT_EQ(WordAt(image, layout.emp + sim::kHeaderVersion), 0x0304);
    EXPECT_NE(image[layout.free_area], 0xFF) << "an update image's PHY configuration block";

    // The options of an update image.
    TengigFlashImageOptions lower;
    lower.security_revision = 3;
    lower.device_id = 0x1234;
    const std::vector<uint8_t> other = sim::BuildTengigFlashImage(layout, 0x1563, lower);
    EXPECT_EQ(DwordAt(other, layout.emp + sim::kHeaderSecurityRevision), 3u);
    EXPECT_EQ(WordAt(other, layout.emp + sim::kHeaderDeviceId), 0x1234);
    TengigFlashImageOptions absent;
    absent.option_rom_absent = true;
    absent.phy_config_erased = true;
    const std::vector<uint8_t> a = sim::BuildTengigFlashImage(layout, 0x1563, absent);
    EXPECT_EQ(a[33] & 0x08, 0x08);
    EXPECT_EQ(image[33] & 0x08, 0x00);
    EXPECT_EQ(a[layout.free_area], 0xFF);
    const std::vector<uint16_t> an = Shadow(a, layout);
    EXPECT_EQ(an[0x3F], sim::TengigNvmChecksumFor(TengigGeneration::Fourth, an, an.size()));

    // The second embedded variant's images carry a 4 KB prefix without a
    // bank marker.
    const TengigFlashLayout embedded = sim::RastovelFlashLayout(4, TengigGeneration::EmbeddedA);
    TengigFlashImageOptions prefix;
    prefix.soc_prefix = true;
    const std::vector<uint8_t> p = sim::BuildTengigFlashImage(embedded, 0x15C8, prefix);
    ASSERT_EQ(p.size(), embedded.chip_size + 0x1000u);
    EXPECT_NE(WordAt(p, 0) & 0xC0, 0x40);
    EXPECT_EQ(Shadow(p, embedded, 0x1000), sim::BuildTengigFlashNvm(embedded, 0x15C8));
}

// The board's running flash: the free area erased, the rest as an image.
TEST(TengigFlashImage, TheRunningFlashHasAnErasedFreeArea) {
    const TengigFlashLayout layout = sim::RastovelFlashLayout(4);
    sim::TengigFlashBoard made = sim::MakeTengigFlashBoard(0x1563, layout);
    const std::vector<uint8_t>& flash = made.flash->bytes();
    ASSERT_EQ(flash.size(), layout.chip_size);
    for (uint32_t i = 0; i < layout.module_size; ++i)
        ASSERT_EQ(flash[layout.free_area + i], 0xFF) << i;
    const std::vector<uint8_t> image = sim::BuildTengigFlashImage(layout, 0x1563);
    EXPECT_TRUE(std::equal(image.begin(), image.begin() + layout.free_area, flash.begin()));
    EXPECT_GE(made.register_bar, layout.window_base + layout.chip_size);
}

// One exchange with the microcontroller as the controller's pins drive it:
// start (data falls with the clock high), 32 bits in on rising edges with
// an answer bit shown after each falling edge, stop (data rises with the
// clock high).
uint32_t Exchange(sim::BypassController& c, uint32_t command) {
    c.drive(true, true);
    c.drive(true, false);
    c.drive(false, false);
    uint32_t answer = 0;
    for (int bit = 31; bit >= 0; --bit) {
        const bool data = ((command >> bit) & 1u) != 0;
        c.drive(false, data);
        c.drive(true, data);
        c.drive(false, data);
        answer = answer << 1 | (c.data_out() ? 1u : 0u);
    }
    c.drive(true, false);
    c.drive(true, true);
    return answer;
}

TEST(BypassControllerModel, ControlWordEepromAndRing) {
    sim::BypassController c;
    // A control-page write stores bits 0-28 but the status bits; a read
    // answers them with status bit 2.
    Exchange(c, 0x20000000u | 0x00054321u);
    EXPECT_EQ(c.control(), 0x00054321u & ~0xCu);
    EXPECT_EQ(Exchange(c, 0) & 0x3FFFFFFFu, (0x00054321u & ~0xCu) | 0x4u);
    // An EEPROM byte written, selected and read back.
    Exchange(c, 0xA0010000u | 0x42u << 8 | 0x9Du);
    EXPECT_EQ(c.eeprom()[0x42], 0x9D);
    Exchange(c, 0xA0000000u | 0x42u << 8);
    EXPECT_EQ(Exchange(c, 0x80000000u | 0x42u << 8) & 0xFF, 0x9Du);
    // Address 1 answers the ring.
    c.set_log_ring(0x10, 7);
    Exchange(c, 0xA0000100u);
    EXPECT_EQ(Exchange(c, 0x80000100u) & 0x0FFFFFFFu, 0x10u | 7u << 20);
    // No answer: every bit reads 0; no confirmation: the status bit stays
    // clear and the write is not taken.
    c.faults().no_answer = true;
    EXPECT_EQ(Exchange(c, 0), 0u);
    c.faults().no_answer = false;
    c.faults().no_confirmation = true;
    Exchange(c, 0x20000000u | 0x100u);
    EXPECT_EQ(c.control(), 0x00054321u & ~0xCu);
    EXPECT_EQ(Exchange(c, 0) & 0xCu, 0u);
}

} // namespace
