/*
 * Builds a checksummed EEPROM image in memory and loads it into a simulated SPI part. The section
 * contents, size word and VPD are laid down first and the checksums last, because any later change
 * inside a section would spoil its sum.
 */
#include "gigabit_nvm_image.h"

namespace sim {

uint16_t gigabit_section_sum(const std::vector<uint16_t>& image, size_t first) {
    uint16_t sum = 0;
    for (size_t i = first; i < first + 0x40 && i < image.size(); ++i)
        sum = static_cast<uint16_t>(sum + image[i]);
    return sum;
}

void fix_quarrin_checksums(std::vector<uint16_t>& image) {
    for (uint16_t first : kQuarrinSections) {
        if (first + 0x3Fu >= image.size())
            continue;
        // The old checksum is cleared first so that it does not count in the sum; a remainder of
        // 0x1234 then gives 0xBABA - 0x1234 = 0xA886.
        image[first + 0x3F] = 0;
        image[first + 0x3F] = static_cast<uint16_t>(kGigabitNvmSum - gigabit_section_sum(image, first));
    }
}

std::vector<uint16_t> build_quarrin_nvm(const QuarrinImageOptions& options) {
    std::vector<uint16_t> image(options.words, 0xFFFF);
    for (size_t n = 0; n < kQuarrinSections.size(); ++n) {
        const uint16_t first = kQuarrinSections[n];
        for (size_t i = 0; i < 0x40 && first + i < image.size(); ++i)
            image[first + i] = 0x0000;
        // Function n answers to the board address plus n.
        std::array<uint8_t, 6> mac = options.mac;
        // Only the last byte changes, without a carry: 0x50 becomes 0x50 to 0x53.
        mac[5] = static_cast<uint8_t>(mac[5] + n);
        for (size_t w = 0; w < 3; ++w)
            image[first + w] = static_cast<uint16_t>(mac[2 * w] | mac[2 * w + 1] << 8);
    }
    // Words 0x12 and 0x2F lie in the first section, so they must follow its zero fill.
    image[0x12] = kQuarrinSizeWord;
    image[kVpdPointerWord] = options.vpd_pointer;
    for (size_t i = 0; i < options.vpd.size() && i < kVpdWords; ++i)
        if (options.vpd_pointer + i < image.size())
            image[options.vpd_pointer + i] = options.vpd[i];
    fix_quarrin_checksums(image);
    return image;
}

std::shared_ptr<SpiEeprom> make_quarrin_eeprom(const std::vector<uint16_t>& image) {
    auto eeprom = std::make_shared<SpiEeprom>(image.size(), 16);
    eeprom->set_page_size(32);
    eeprom->words() = image;
    return eeprom;
}

} // namespace sim
