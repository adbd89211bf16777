/*
 * Builds 2048-word NVM images in memory. Both builders start from words of 0xFFFF, fill in the
 * fields they need and call fix_nvm_checksum() last, since a later change to a summed word would
 * break the total.
 */
#include "chipset_nvm_image.h"

namespace sim {

// Needs at least 64 words. The arithmetic wraps at 16 bits: a sum of 0xFFFF gives 0xBABB. The old
// checksum word is left out of the sum, so calling this again is harmless.
void fix_nvm_checksum(std::vector<uint16_t>& words) {
    uint16_t sum = 0;
    for (size_t i = 0; i < 0x3F; ++i)
        sum = static_cast<uint16_t>(sum + words[i]);
    words[0x3F] = static_cast<uint16_t>(0xBABA - sum);
}

namespace {

// The first byte of each pair is the low one: 00 1B 21 0C 00 00 becomes 0x1B00, 0x0C21, 0x0000.
void put_mac(std::vector<uint16_t>& words, const std::array<uint8_t, 6>& mac) {
    for (size_t i = 0; i < 3; ++i)
        words[i] = static_cast<uint16_t>(mac[2 * i] | mac[2 * i + 1] << 8);
}

} // namespace

std::vector<uint16_t> build_chipset_nvm(const ChipsetImageOptions& options) {
    std::vector<uint16_t> words(2048, 0xFFFF);
    put_mac(words, options.mac);
    words[0x03] = options.checksum_marked ? 0x0001 : 0x0000;
    words[0x0B] = options.subdevice;
    words[0x0C] = options.subvendor;
    words[0x0D] = options.device_id;
    words[0x0E] = 0x8086;
    words[0x13] = 0x8000; // bank signature 10b
    words[0x19] = options.checksum_marked ? 0x0040 : 0x0000;
    words[0x1B] = 0x0001; // K1 enabled
    fix_nvm_checksum(words);
    return words;
}

std::vector<uint16_t> build_ondie_nvm(const std::array<uint8_t, 6>& mac, uint16_t device_id) {
    std::vector<uint16_t> words(2048, 0xFFFF);
    put_mac(words, mac);
    words[0x0D] = device_id;
    words[0x0E] = 0x8086;
    words[0x10] = 0x8003; // firmware at 0x3000
    words[0x11] = 0x0005; // flash size field: 2 MiB
    words[0x12] = 0x4000; // bank signature 01b
    words[0x2F] = 0xFFFF;
    words[0x37] = 0xFFFF;
    // Lies past word 0x3F, so the checksum does not cover it or the next word.
    words[0x40] = 0x8010; // free area at 0x10000
    words[0x41] = 0x0010; // of 64 KiB
    fix_nvm_checksum(words);
    return words;
}

} // namespace sim
