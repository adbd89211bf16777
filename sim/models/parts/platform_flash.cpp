/*
 * Builds the byte contents of a serial flash with a descriptor and a two-bank region, and works
 * out where those banks lie. The builder and the word reader take bank positions from the same
 * address function, so one finds what the other wrote. Words are stored low byte first.
 */
#include "platform_flash.h"

namespace sim {

namespace {
constexpr uint32_t kSector = 4096;
constexpr uint32_t kComponentBase = 0x30;
} // namespace

SpiFlashChip platform_flash_chip() {
    SpiFlashChip chip;
    chip.manufacturer = 0xEF;
    chip.memory_type = 0x40;
    chip.capacity = 0x14;
    chip.id_90 = 0xEF13;
    chip.id_ab = 0x1313;
    chip.id_15 = 0xEF13;
    chip.size = 0x100000;
    chip.erases = {{0xDB, 256}, {0x20, 0x1000}, {0x40, 0x2000}, {0xD8, 0x10000}, {0xC7, 0}, {0x60, 0}};
    return chip;
}

uint32_t platform_flash_region(const PlatformFlashLayout& layout) {
    // The low half is the first sector and the high half the last, inclusive: first sector 1 with
    // 2 sectors gives 0x00020001.
    return layout.region_first_sector | (layout.region_first_sector + layout.region_sectors - 1u) << 16;
}

uint32_t platform_bank_address(const PlatformFlashLayout& layout, unsigned bank) {
    // With the default layout, bank 1 starts at 4096 + 4096 = 0x2000.
    return layout.region_first_sector * kSector + bank * (layout.region_sectors * kSector / 2u);
}

uint16_t platform_bank_word(const SpiFlash& flash, const PlatformFlashLayout& layout, unsigned bank, uint32_t word) {
    const uint32_t at = platform_bank_address(layout, bank) + 2 * word;
    const std::vector<uint8_t>& bytes = flash.bytes();
    return static_cast<uint16_t>(bytes[at] | bytes[at + 1] << 8);
}

std::shared_ptr<SpiFlash> build_platform_flash(const PlatformFlashLayout& layout) {
    auto flash = std::make_shared<SpiFlash>(layout.chip);
    std::vector<uint8_t>& bytes = flash->bytes();
    const uint32_t signature = 0x0FF0A55A;
    for (unsigned i = 0; i < 4; ++i)
        bytes[i] = static_cast<uint8_t>(signature >> (8 * i));
    bytes[4] = kComponentBase >> 4;
    bytes[5] = 0; // one component
    unsigned density = 0;
    // Stops at the smallest density that covers the chip, at most 7: a size of 0x100000 gives 1.
    while ((0x80000u << density) < layout.chip.size && density < 7)
        ++density;
    bytes[kComponentBase] = static_cast<uint8_t>(density);
    if (layout.valid_bank >= 0) {
        const uint32_t base = platform_bank_address(layout, static_cast<unsigned>(layout.valid_bank));
        // Words past the end of the bank are dropped, so a long image cannot spill into the next
        // bank.
        for (size_t w = 0; w < layout.image.size() && 2 * w + 1 < layout.region_sectors * kSector / 2u; ++w) {
            uint16_t word = layout.image[w];
            // The valid mark is forced whatever the image holds: 0xFFFF is stored as 0xBFFF.
            if (w == 0x13)
                word = static_cast<uint16_t>((word & 0x3FFFu) | 0x8000u);
            bytes[base + 2 * w] = static_cast<uint8_t>(word);
            bytes[base + 2 * w + 1] = static_cast<uint8_t>(word >> 8);
        }
    }
    return flash;
}

} // namespace sim
