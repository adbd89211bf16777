/*
 * Builds a board's NVM image as 16-bit words and computes the checksum that closes it. The builder
 * starts with all words at 0xFFFF and writes control words, pointers, sections and the VPD area
 * through a bounds-checked setter. The checksum comes last because it sums the words set before it
 * and follows the pointers among them, so a later change to those needs it stored again. VPD data
 * is first made as bytes, then packed two to a word.
 */
#include "tengig_nvm.h"

#include <string_view>

namespace sim {

namespace {

// An index past the end answers 0xFFFF, which the checksum also takes as no pointer or no length,
// so a short image needs no other bounds check there.
uint16_t word_at(const std::vector<uint16_t>& image, uint32_t index) {
    return index < image.size() ? image[index] : 0xFFFF;
}

void put_bytes(std::vector<uint8_t>& out, std::string_view text) {
    for (char c : text)
        out.push_back(static_cast<uint8_t>(c));
}

// The length goes into one byte, so a value must stay below 256 characters.
void put_keyword(std::vector<uint8_t>& out, std::string_view key, std::string_view value) {
    put_bytes(out, key);
    out.push_back(static_cast<uint8_t>(value.size()));
    put_bytes(out, value);
}

} // namespace

uint16_t TengigNvmChecksum(const std::vector<uint16_t>& image) {
    uint16_t sum = 0;
    for (uint32_t i = 0; i < 0x3F; ++i)
        sum = static_cast<uint16_t>(sum + word_at(image, i));
    for (uint32_t p = 3; p <= 14; ++p) {
        const uint16_t pointer = word_at(image, p);
        if (pointer == 0 || pointer == 0xFFFF)
            continue;
        const uint16_t length = word_at(image, pointer);
        if (length == 0 || length == 0xFFFF)
            continue;
        // The length word itself stays out of the sum. The index wraps at 16 bits: pointer 0xFFF0
        // with j = 0x10 reads word 0.
        for (uint32_t j = 1; j <= length; ++j)
            sum = static_cast<uint16_t>(sum + word_at(image, static_cast<uint16_t>(pointer + j)));
    }
    // The subtraction wraps: a sum of 0xBABB gives 0xFFFF, and the two add up to 0xBABA again.
    return static_cast<uint16_t>(0xBABA - sum);
}

void TengigNvmFixChecksum(std::vector<uint16_t>& image) {
    // An image of 0x3F words or fewer has no checksum word and stays as it is.
    if (image.size() > 0x3F)
        image[0x3F] = TengigNvmChecksum(image);
}

std::vector<uint16_t> DunmarrowFlatVpd() {
    std::vector<uint8_t> bytes;
    const std::string_view name = "Dunmarrow Flat 10GbE Dual Port Adapter";
    bytes.push_back(0x82); // identifier string
    bytes.push_back(static_cast<uint8_t>(name.size()));
    bytes.push_back(0);
    put_bytes(bytes, name);

    std::vector<uint8_t> fields;
    put_keyword(fields, "PN", "DF10G-2P");
    put_keyword(fields, "EC", "A-0001");
    put_keyword(fields, "SN", "DF10G00000042");
    put_keyword(fields, "MN", "103C");
    // RV: one checksum byte making the bytes from the start through it sum
    // to 0.
    const size_t rv_length = 1;
    // The 3 is the RV key and its length byte. The four fields take 43 bytes, so the length is 47.
    const size_t vpdr_length = fields.size() + 3 + rv_length;
    bytes.push_back(0x90);
    bytes.push_back(static_cast<uint8_t>(vpdr_length));
    bytes.push_back(static_cast<uint8_t>(vpdr_length >> 8));
    bytes.insert(bytes.end(), fields.begin(), fields.end());
    put_bytes(bytes, "RV");
    bytes.push_back(static_cast<uint8_t>(rv_length));
    uint8_t sum = 0;
    for (uint8_t b : bytes)
        sum = static_cast<uint8_t>(sum + b);
    bytes.push_back(static_cast<uint8_t>(0u - sum));
    bytes.push_back(0x78); // end tag

    std::vector<uint16_t> words(kDunmarrowVpdWords, 0);
    // The even byte goes low: the first two bytes, 0x82 and 0x26 (38 characters), make word
    // 0x2682.
    for (size_t i = 0; i < bytes.size() && i / 2 < words.size(); ++i)
        words[i / 2] = static_cast<uint16_t>(words[i / 2] | bytes[i] << (8 * (i % 2)));
    return words;
}

std::vector<uint16_t> BuildDunmarrowFlatNvm(const DunmarrowFlatNvmOptions& options) {
    std::vector<uint16_t> image(options.words, 0xFFFF);
    auto set = [&image](uint32_t index, uint16_t value) {
        if (index < image.size())
            image[index] = value;
    };
    const auto& m = options.mac;
    // Only the last address byte takes the port number. For port 1 the default address ends in
    // 0x10, 0xF9, so word 2 is 0xF910.
    auto mac_word = [&m](int i, uint8_t add) {
        const uint8_t last = static_cast<uint8_t>(m[5] + add);
        const uint8_t high = i == 2 ? last : m[2 * i + 1];
        return static_cast<uint16_t>(m[2 * i] | high << 8);
    };

    // Control words and pointers; unused pointers stay 0xFFFF.
    set(0x00, 0x0000);
    set(0x01, 0x0000);
    set(0x02, 0x0000);
    set(0x06, kDunmarrowConfigSection);
    set(0x09, kDunmarrowLan0Section);
    set(0x0A, kDunmarrowLan1Section);
    set(0x0F, 0x0000); // no firmware module: no LESM
    set(0x15, 0xE661); // PBA number E66104-0FF
    set(0x16, 0x04FF);
    set(0x17, 0xFFFF);
    set(0x26, 0xFFFF); // no thermal sensors
    set(0x27, 0xFFFF); // no storage-network blocks
    set(0x28, 0xFFFF);
    set(0x29, 0x3004); // device-start version
    set(0x2A, 0x0000);
    set(0x2B, 0xFFFF); // no module scripts
    set(0x2C, 0x0080); // device capabilities
    set(0x2D, 0x8000); // image tracking identifier
    set(0x2E, 0x0390);
    set(0x2F, kDunmarrowVpdPointer);

    // The two LAN core sections: length, then the port's MAC address.
    for (int port = 0; port < 2; ++port) {
        const uint16_t base = port == 0 ? kDunmarrowLan0Section : kDunmarrowLan1Section;
        set(base, kDunmarrowSectionLength);
        for (int i = 0; i < 3; ++i)
            set(base + 1 + i, mac_word(i, static_cast<uint8_t>(port)));
        for (uint16_t i = 4; i <= kDunmarrowSectionLength; ++i)
            set(base + i, 0x0000);
    }

    set(kDunmarrowConfigSection, kDunmarrowSectionLength);
    for (uint16_t i = 1; i <= kDunmarrowSectionLength; ++i)
        set(kDunmarrowConfigSection + i, 0x0000);

    std::vector<uint16_t> vpd = options.vpd.empty() ? DunmarrowFlatVpd() : options.vpd;
    // A shorter area is filled up with zeros and a longer one cut, so the loop can index 512
    // words.
    vpd.resize(kDunmarrowVpdWords, 0);
    for (uint16_t i = 0; i < kDunmarrowVpdWords; ++i) {
        uint16_t w = vpd[i];
        if (options.vpd_byte_swapped)
            w = static_cast<uint16_t>(w >> 8 | w << 8);
        set(kDunmarrowVpdPointer + i, w);
    }
    // No pointer in words 3 to 14 leads to the VPD area, so its contents and byte order leave the
    // checksum unchanged; its pointer, word 0x2F, does count.
    TengigNvmFixChecksum(image);
    return image;
}

} // namespace sim
