/*
 * Builds a switch NVM image from a layout and computes the checksums that go with it. The header
 * in the first 4096 bytes holds a size byte and a 24-bit pointer for each of four modules, and the
 * readers find a module through that pair. Building therefore runs in order: header, module
 * contents, then checksums, which read the finished bytes back through the header.
 */
#include "switch_nvm.h"

#include <algorithm>

namespace sim {

namespace {

// Module size bytes count in these units, so a size of 2 means 8192 bytes.
constexpr uint32_t kUnit = 4096;

// High byte first, unlike the 16-bit words: 0x012345 is stored as 01 23 45.
void Put24(std::vector<uint8_t>& image, uint32_t at, uint32_t value) {
    image[at] = static_cast<uint8_t>(value >> 16);
    image[at + 1] = static_cast<uint8_t>(value >> 8);
    image[at + 2] = static_cast<uint8_t>(value);
}

void PutWord(std::vector<uint8_t>& image, uint32_t at, uint16_t value) {
    // A word that would cross the image end is left out whole.
    if (at + 1 < image.size()) {
        image[at] = static_cast<uint8_t>(value);
        image[at + 1] = static_cast<uint8_t>(value >> 8);
    }
}

// Fills [at, at + size) (cut at the image end) with a pattern.
void Fill(std::vector<uint8_t>& image, uint32_t at, uint32_t size, uint8_t seed) {
    // The 13 * i term repeats every 256 bytes; the shifted term changes it every 512, so blocks at
    // different offsets differ.
    for (uint32_t i = 0; i < size && at + i < image.size(); ++i)
        image[at + i] = static_cast<uint8_t>(seed * 31u + i * 13u + (i >> 9));
}

// Both an all-zero and an erased, all-ones pointer mean the module is absent.
bool Present(uint32_t pointer) { return pointer != 0 && pointer != 0xFFFFFF; }

} // namespace

// Sums bytes, not words, and keeps the low 16 bits; a range of zeros gives 0xBABA. Skip names the
// first of two bytes left out, where the checksum itself is stored, so storing it does not change
// the result.
uint16_t SwitchNvmChecksum(const std::vector<uint8_t>& bytes, uint32_t from, uint32_t to, uint32_t skip) {
    uint32_t sum = 0;
    // The no-skip value needs its own test, since adding 1 to it wraps to 0 and would leave out
    // byte 0.
    for (uint32_t i = from; i < to && i < bytes.size(); ++i)
        if (skip == ~0u || (i != skip && i != skip + 1))
            sum += bytes[i];
    return static_cast<uint16_t>(sum - 0x4546u);
}

uint32_t SwitchNvmPointer(const std::vector<uint8_t>& image, uint32_t size_offset) {
    return static_cast<uint32_t>(image[size_offset + 1]) << 16 | static_cast<uint32_t>(image[size_offset + 2]) << 8 |
           image[size_offset + 3];
}

uint32_t SwitchNvmSize(const std::vector<uint8_t>& image, uint32_t size_offset) { return image[size_offset] * kUnit; }

uint16_t SwitchNvmWord(const std::vector<uint8_t>& image, uint32_t offset) {
    return static_cast<uint16_t>(image[offset] | image[offset + 1] << 8);
}

uint16_t SwitchNvmBaseChecksum(const std::vector<uint8_t>& image) {
    // Bit 0 of byte 11 selects the active bank's size and pointer.
    const uint32_t bank = (image[11] & 1u) != 0 ? 24u : 20u;
    const uint32_t at = SwitchNvmPointer(image, bank);
    const uint32_t size = SwitchNvmSize(image, bank);
    uint32_t sum = SwitchNvmChecksum(image, 0, 126);
    // Both partial results have the constant subtracted, so one is added back and it counts once
    // over header and bank.
    sum += SwitchNvmChecksum(image, at, at + size) + 0x4546u;
    return static_cast<uint16_t>(sum);
}

uint16_t SwitchNvmSerialChecksum(const std::vector<uint8_t>& image) {
    const uint32_t at = SwitchNvmPointer(image, 12);
    // The stored word is the last two bytes of the module's first 4096.
    return SwitchNvmChecksum(image, at, at + SwitchNvmSize(image, 12), at + 4094);
}

uint16_t SwitchNvmBoardChecksum(const std::vector<uint8_t>& image) {
    const uint32_t at = SwitchNvmPointer(image, 16);
    return SwitchNvmChecksum(image, at, at + SwitchNvmSize(image, 16), at + 4);
}

// Header fields are written without bounds checks up to byte 87, so the image must hold at least
// 88 bytes.
std::vector<uint8_t> SwitchNvmImage(const SwitchNvmLayout& layout) {
    std::vector<uint8_t> image(layout.image_size, 0xFF);
    std::fill(image.begin(), image.begin() + std::min<size_t>(kUnit, image.size()), 0x00);
    image[0] = 0xA5;
    // The active bank's pointer is repeated here and must agree with the selector in byte 11.
    Put24(image, 1, layout.bank_b_active ? layout.bank_b : layout.bank_a);
    std::copy(layout.version, layout.version + 4, image.begin() + 4);
    image[11] = layout.bank_b_active ? 1 : 0;
    const struct {
        uint32_t size_offset;
        uint8_t size;
        uint32_t pointer;
    } modules[] = {{12, layout.serial_size, layout.serial_numbers},
                   {16, layout.board_size, layout.board_config},
                   {20, layout.bank_a_size, layout.bank_a},
                   {24, layout.bank_b_size, layout.bank_b}};
    // Written for absent modules too, so the header shows their empty or erased values.
    for (const auto& m : modules) {
        image[m.size_offset] = m.size;
        Put24(image, m.size_offset + 1, m.pointer);
    }
    for (int i = 0; i < 4; ++i)
        image[84 + i] = static_cast<uint8_t>(layout.tracking_id >> (8 * i));
    for (uint32_t i = 28; i < 84; ++i)
        image[i] = static_cast<uint8_t>(i ^ layout.seed);

    const uint32_t serial = layout.serial_numbers;
    if (Present(serial) && layout.serial_size != 0 && layout.serial_size != 0xFF) {
        std::fill(image.begin() + serial,
                  image.begin() + std::min<size_t>(serial + layout.serial_size * kUnit, image.size()), 0x00);
        for (size_t p = 0; p < layout.macs.size(); ++p) {
            const auto& m = layout.macs[p];
            const uint32_t at = serial + 8 + 8 * static_cast<uint32_t>(p);
            // The address's last three bytes come first: 02:11:22:33:44:55 is stored as 00 33 44
            // 55 02 11 22 00. Port 1's record starts 16 bytes into the module.
            const uint8_t record[8] = {0x00, m[3], m[4], m[5], m[0], m[1], m[2], 0x00};
            std::copy(record, record + 8, image.begin() + at);
        }
        for (uint32_t i = 80; i < 92; ++i)
            image[serial + i] = static_cast<uint8_t>(0x40 + i + layout.seed);
    }
    // A size of 0 or 0xFF also counts as absent. The seed offsets differ, so the board data and
    // the two banks get different contents.
    if (Present(layout.board_config) && layout.board_size != 0 && layout.board_size != 0xFF)
        Fill(image, layout.board_config, layout.board_size * kUnit, static_cast<uint8_t>(layout.seed + 7));
    if (Present(layout.bank_a) && layout.bank_a_size != 0 && layout.bank_a_size != 0xFF)
        Fill(image, layout.bank_a, layout.bank_a_size * kUnit, static_cast<uint8_t>(layout.seed + 1));
    if (Present(layout.bank_b) && layout.bank_b_size != 0 && layout.bank_b_size != 0xFF)
        Fill(image, layout.bank_b, layout.bank_b_size * kUnit, static_cast<uint8_t>(layout.seed + 2));

    // Checksums follow once the contents are final. A bad-checksum flag stores the right value
    // plus one.
    if (Present(serial) && layout.serial_size != 0 && layout.serial_size != 0xFF)
        PutWord(image, serial + 4094,
                static_cast<uint16_t>(SwitchNvmSerialChecksum(image) + (layout.bad_serial_checksum ? 1 : 0)));
    if (Present(layout.board_config) && layout.board_size != 0 && layout.board_size != 0xFF)
        PutWord(image, layout.board_config + 4,
                static_cast<uint16_t>(SwitchNvmBoardChecksum(image) + (layout.bad_board_checksum ? 1 : 0)));
    const uint32_t active = layout.bank_b_active ? layout.bank_b : layout.bank_a;
    const uint8_t active_size = layout.bank_b_active ? layout.bank_b_size : layout.bank_a_size;
    // Covers the header and the active bank, so the other bank's contents do not affect it. Its
    // own place at 126 lies just past the summed header bytes.
    if (Present(active) && active_size != 0 && active_size != 0xFF)
        PutWord(image, 126, static_cast<uint16_t>(SwitchNvmBaseChecksum(image) + (layout.bad_base_checksum ? 1 : 0)));
    return image;
}

} // namespace sim
