/*
 * Builds a shadow-RAM image from options and computes its checksum. The builder fills every word
 * with a pattern, lays the named words and blocks over it, and sums the result last, so the
 * checksum covers what was placed.
 */
#include "fortygig_nvm.h"

namespace sim {

using namespace fortygig_nvm;

namespace {

// Words past the end are dropped, so an image shorter than the layout can still be built.
void Put(std::vector<uint16_t>& image, size_t word, uint16_t value) {
    if (word < image.size())
        image[word] = value;
}

} // namespace

std::vector<uint16_t> BuildFortygigNvm(const FortygigNvmOptions& o) {
    std::vector<uint16_t> image(o.words);
    for (size_t i = 0; i < image.size(); ++i)
        image[i] = static_cast<uint16_t>((i * 0x9E37u) ^ 0x5A5Au);
    Put(image, kControl, o.word0);
    Put(image, kPbaFlags, o.pba_flags);
    Put(image, kPbaPointer, o.pba_pointer);
    // Rounds up for an odd character, whose low byte is then 0. The ten characters of "G12345-002"
    // take 5 words, and the length word holds 6.
    const size_t pba_words = (o.pba.size() + 1) / 2;
    Put(image, o.pba_pointer, o.pba_length.value_or(static_cast<uint16_t>(pba_words + 1)));
    for (size_t i = 0; i < pba_words; ++i) {
        const uint8_t high = static_cast<uint8_t>(o.pba[2 * i]);
        const uint8_t low = 2 * i + 1 < o.pba.size() ? static_cast<uint8_t>(o.pba[2 * i + 1]) : 0;
        Put(image, o.pba_pointer + 1 + i, static_cast<uint16_t>(high << 8 | low));
    }
    Put(image, kOemPointer, o.oem_pointer);
    Put(image, static_cast<uint16_t>(o.oem_pointer + 0x83), static_cast<uint16_t>(o.oem_version >> 16));
    Put(image, static_cast<uint16_t>(o.oem_pointer + 0x84), static_cast<uint16_t>(o.oem_version));
    Put(image, kVersion, o.nvm_version);
    Put(image, kMapVersion, o.map_version);
    Put(image, kStructureVersion, o.structure_version);
    Put(image, kImageIdLow, static_cast<uint16_t>(o.image_id));
    Put(image, kImageIdHigh, static_cast<uint16_t>(o.image_id >> 16));
    Put(image, kModuleA, o.module_a);
    Put(image, kModuleB, o.module_b);
    const uint16_t checksum = FortygigNvmChecksum(image);
    // Flipping two bits makes the stored word always differ from the right sum.
    Put(image, kChecksum, o.valid_checksum ? checksum : static_cast<uint16_t>(checksum ^ 0x0101));
    return image;
}

uint16_t FortygigNvmChecksum(const std::vector<uint16_t>& image, size_t words) {
    // Zero or a count beyond the image means the whole image.
    if (words == 0 || words > image.size())
        words = image.size();
    const size_t a = image.size() > kModuleA ? image[kModuleA] : 0;
    const size_t b = image.size() > kModuleB ? image[kModuleB] : 0;
    uint16_t sum = 0;
    for (size_t i = 0; i < words; ++i) {
        // The checksum's own word is skipped, so its old content does not matter. A pointer of
        // 0x1000 leaves out words 0x1000 to 0x11FF.
        if (i == kChecksum || (i >= a && i < a + kModuleWords) || (i >= b && i < b + kModuleWords))
            continue;
        sum = static_cast<uint16_t>(sum + image[i]);
    }
    // The cast wraps to 16 bits: a sum of 0xBABB gives 0xFFFF.
    return static_cast<uint16_t>(0xBABA - sum);
}

} // namespace sim
