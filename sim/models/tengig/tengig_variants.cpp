/*
 * Turns a device id into a board: its configuration, a matching NVM image with a valid checksum,
 * and the identification bytes of a pluggable module. The generation derived from the id picks the
 * checksum rule and the defaults. MakeTengigBoard ties these together, building an image only when
 * the caller passes none. Whoever edits an image afterwards has to run TengigNvmFixChecksumFor
 * again, since loading a supplied image here does not recompute the word.
 */
#include "tengig_variants.h"

#include "tengig_nvm.h"

namespace sim {

namespace {

using G = TengigGeneration;

constexpr uint16_t kSum = 0xBABA;
constexpr size_t kChecksumWord = 0x3F;

// Reading past the end gives 0xFFFF, so a short image can still be summed.
uint16_t word_at(const std::vector<uint16_t>& image, size_t index) {
    return index < image.size() ? image[index] : 0xFFFF;
}

// A section with a length word at `pointer`, or `fixed` words from it.
uint16_t section_sum(const std::vector<uint16_t>& image, size_t pointer, size_t fixed, size_t word_size) {
    size_t first = pointer;
    size_t count = fixed;
    // With `fixed` zero, the word at the pointer is a length and stays out of the sum; otherwise
    // the sum starts at the pointer itself.
    if (fixed == 0) {
        const uint16_t length = word_at(image, pointer);
        // The last word, at pointer + length, must lie inside the NVM: in 2048 words, pointer
        // 0x7F0 with length 0x10 ends at 0x800 and adds nothing.
        if (length == 0 || length == 0xFFFF || pointer + length >= word_size)
            return 0;
        first = pointer + 1;
        count = length;
    }
    uint16_t sum = 0;
    for (size_t i = 0; i < count; ++i)
        sum = static_cast<uint16_t>(sum + word_at(image, first + i));
    return sum;
}

// Both 0 and 0xFFFF mean that the pointer names no section.
bool names_section(uint16_t pointer, size_t word_size) {
    return pointer != 0 && pointer != 0xFFFF && pointer < word_size;
}

} // namespace

// Computes the word that brings the covered words to 0xBABA in 16-bit arithmetic: a sum of 0x1234
// gives 0xA886. The stored checksum is never part of the sum in the cases handled here, so
// recomputing gives the same result whether or not the old word was right.
uint16_t TengigNvmChecksumFor(TengigGeneration generation, const std::vector<uint16_t>& image, size_t word_size) {
    uint16_t sum = 0;
    switch (generation) {
    case G::Third:
        for (size_t i = 0; i < kChecksumWord; ++i)
            sum = static_cast<uint16_t>(sum + word_at(image, i));
        // Pointer words are already counted above as plain words; this loop adds the contents they
        // lead to, leaving out words 0x04 and 0x05.
        for (size_t p = 0x03; p <= 0x0E; ++p) {
            if (p == 0x04 || p == 0x05 || !names_section(word_at(image, p), word_size))
                continue;
            sum = static_cast<uint16_t>(sum + section_sum(image, word_at(image, p), 0, word_size));
        }
        return static_cast<uint16_t>(kSum - sum);
    case G::Fourth:
    case G::EmbeddedX:
    case G::EmbeddedA:
        // Covers words 0x00 to 0x41, stepping over the checksum word in the middle.
        for (size_t i = 0; i < 66; ++i)
            if (i != kChecksumWord)
                sum = static_cast<uint16_t>(sum + word_at(image, i));
        for (size_t p = 0x02; p <= 0x0E; ++p) {
            if (p == 0x04 || p == 0x05 || !names_section(word_at(image, p), word_size))
                continue;
            // Section 0x06 counts 36 words and 0x07 and 0x08 count 8 each, without a length word;
            // 0 makes section_sum read the length from the section.
            const size_t fixed = p == 0x06 ? 36 : (p == 0x07 || p == 0x08) ? 8 : 0;
            sum = static_cast<uint16_t>(sum + section_sum(image, word_at(image, p), fixed, word_size));
        }
        return static_cast<uint16_t>(kSum - sum);
    default:
        return TengigNvmChecksum(image);
    }
}

void TengigNvmFixChecksumFor(TengigGeneration generation, std::vector<uint16_t>& image, size_t word_size) {
    // An image too short to hold word 0x3F is left alone.
    if (image.size() > kChecksumWord)
        image[kChecksumWord] = TengigNvmChecksumFor(generation, image, word_size);
}

TengigBoardConfig TengigConfigFor(uint16_t device_id) {
    TengigBoardConfig config;
    config.device_id = device_id;
    config.generation = TengigGenerationOfDevice(device_id);
    // The second generation keeps the defaults of TengigBoardConfig, its MAC address included.
    if (config.generation == G::Second)
        return config;
    config.subsystem_vendor_id = 0x8086;
    config.subsystem_id = 0x0001;
    // The device id fills the last two bytes, so 0x15AD ends in 15:AD and boards with different
    // ids get different addresses.
    config.mac = {0x00, 0x1B, 0x21, 0x5B, static_cast<uint8_t>(device_id >> 8), static_cast<uint8_t>(device_id)};
    TengigVariantConfig& variant = config.variant;
    switch (config.generation) {
    case G::First:
        config.autoc = 0xC000C000; // parallel link mode, 10 Gb/s and 1 Gb/s offered
        break;
    case G::Third:
        config.eeprom_words = 2048;
        config.eeprom_size_field = 5;
        variant.fwsm = 0x1; // a thermal sensor
        break;
    case G::Fourth:
    case G::EmbeddedX:
    case G::EmbeddedA:
        // The embedded X variant's firmware has loaded its NVM at reset
        // (FWSM bit 15).
        if (config.generation == G::EmbeddedX)
            variant.fwsm = 0x8000;
        config.eeprom_words = 0x2000;
        config.eeprom_size_field = 7;
        // Ids not listed keep the variant's default for this register.
        switch (device_id) {
        case 0x15AD:
        case 0x15AE:
        case 0x15C8:
        case 0x15E4:
        case 0x15E5:
            variant.nw_mng_if_sel = 0x2 | 1u << 3; // a PHY on MDIO at address 1
            break;
        case 0x15C2:
        case 0x15C3:
            variant.nw_mng_if_sel = 0x00000500;
            break;
        case 0x15C4:
            variant.nw_mng_if_sel = 0x20000001;
            break;
        case 0x15CE:
            variant.nw_mng_if_sel = 0x290020FB;
            break;
        default:
            break;
        }
        break;
    case G::VirtualFunction:
        // Below the 0x300 words BuildTengigNvm asks for, so an image built at this size is blank.
        config.eeprom_words = 64;
        config.eeprom_size_field = 0;
        config.eeprom_present = false;
        break;
    default:
        break;
    }
    return config;
}

std::vector<uint16_t> BuildTengigNvm(TengigGeneration generation, size_t words, const std::array<uint8_t, 6>& mac) {
    std::vector<uint16_t> image(words, 0xFFFF);
    // Too small for the layout below: the image stays all 0xFFFF and gets no checksum.
    if (words < 0x300)
        return image;
    for (size_t i = 0; i < 0x40; ++i)
        image[i] = 0x0000;
    // No section but the two LAN sections.
    for (size_t p = 0x02; p <= 0x0E; ++p)
        image[p] = 0xFFFF;
    const uint16_t sections[2] = {kTengigLan0Section, kTengigLan1Section};
    for (uint16_t port = 0; port < 2; ++port) {
        const uint16_t at = sections[port];
        // Words 0x09 and 0x0A point to the sections of port 0 and port 1, within the pointer range
        // the newer checksums follow.
        image[0x09 + port] = at;
        // The section's length word: 16 words follow it, cleared by the loop.
        image[at] = 0x0010;
        for (size_t i = 1; i <= 0x10; ++i)
            image[at + i] = 0x0000;
        // Two address bytes go in each word, the first in the low half: 00 1B is stored as 0x1B00.
        image[at + 1] = static_cast<uint16_t>(mac[0] | mac[1] << 8);
        image[at + 2] = static_cast<uint16_t>(mac[2] | mac[3] << 8);
        // Port 1 gets the last byte plus one; the cast wraps 0xFF to 0x00 with no carry into the
        // byte before.
        image[at + 3] = static_cast<uint16_t>(mac[4] | static_cast<uint8_t>(mac[5] + port) << 8);
    }
    image[0x2F] = 0xFFFF; // no VPD
    if (generation == G::First) {
        // Module initialisation scripts: {module kind, script} pairs; the SR,
        // direct-attach and LR kinds share one script.
        const uint16_t list = kTengigScriptList;
        const uint16_t script = list + 0x10;
        image[0x2B] = list;
        // These eight words fit in the 0x10 reserved before the script, so the two do not overlap.
        const uint16_t pairs[] = {3, 1, script, 0, script, 2, script, 0xFFFF};
        for (size_t i = 0; i < std::size(pairs); ++i)
            image[list + i] = pairs[i];
        const uint16_t body[] = {0x0000, 0xF000, 0x1002, 0xC000, 0x0001, 0x0002, 0x0001, 0xFFFF};
        for (size_t i = 0; i < std::size(body); ++i)
            image[script + i] = body[i];
    }
    // Must come last, because it sums the words written above.
    TengigNvmFixChecksumFor(generation, image, words);
    return image;
}

// Starts from zeros and sets one byte that tells the kinds apart; which byte depends on the kind.
std::vector<uint8_t> TengigModuleEeprom(TengigModule kind) {
    std::vector<uint8_t> bytes(256, 0);
    bytes[0x00] = 0x03; // SFP
    switch (kind) {
    case TengigModule::Sr:
        bytes[0x03] = 0x10;
        break;
    case TengigModule::Lr:
        bytes[0x03] = 0x20;
        break;
    case TengigModule::DirectAttach:
        bytes[0x08] = 0x04;
        break;
    case TengigModule::Er:
        bytes[0x03] = 0x80;
        break;
    case TengigModule::BaseT:
        bytes[0x06] = 0x08;
        break;
    }
    // The same 00 1B 21 prefix that TengigConfigFor puts in the MAC address.
    bytes[0x25] = 0x00;
    bytes[0x26] = 0x1B;
    bytes[0x27] = 0x21;
    return bytes;
}

std::shared_ptr<TengigBoard> MakeTengigBoard(const TengigBoardConfig& config, std::vector<uint16_t> image) {
    auto board = std::make_shared<TengigBoard>(config);
    // The board is made first because its generation and NVM size shape the default image.
    if (image.empty())
        image = BuildTengigNvm(board->generation(), board->nvm().size(), config.mac);
    board->load_nvm(image);
    return board;
}

} // namespace sim
