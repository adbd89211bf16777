// NVM images for the 10-gigabit board models: the sectioned checksum the
// controller family uses and the image of the Dunmarrow Flat board.
//
// Checksum: the 16-bit sum of words 0..0x3E and of the sections named by
// the pointer words 3..14 (a section's first word is its length; pointers
// and lengths of 0 or 0xFFFF name no section) plus word 0x3F equals 0xBABA.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace sim {

// The value word 0x3F must hold; words an image lacks count as 0xFFFF.
uint16_t TengigNvmChecksum(const std::vector<uint16_t>& image);
// Stores the checksum in word 0x3F.
void TengigNvmFixChecksum(std::vector<uint16_t>& image);

struct DunmarrowFlatNvmOptions {
    size_t words = 16384;
    std::array<uint8_t, 6> mac = {0x00, 0x1B, 0x21, 0x5A, 0x10, 0xF8};
    // The 512-word VPD area at the word 0x2F pointer; empty = a built-in
    // image (large-resource identifier string and read-only keywords).
    std::vector<uint16_t> vpd;
    // Stores the VPD area with the two bytes of every word exchanged.
    bool vpd_byte_swapped = false;
};

constexpr uint16_t kDunmarrowVpdPointer = 0x0200;
constexpr uint16_t kDunmarrowVpdWords = 512;
constexpr uint16_t kDunmarrowLan0Section = 0x0100;
constexpr uint16_t kDunmarrowLan1Section = 0x0120;
constexpr uint16_t kDunmarrowSectionLength = 0x0010;
// The configuration section word 6 names; its word 5 has the LAN function
// select bit (3) clear, so each PCI function is the LAN port of its number.
constexpr uint16_t kDunmarrowConfigSection = 0x0140;

// The built-in VPD image (512 words, first byte of the area in the low
// byte of the first word).
std::vector<uint16_t> DunmarrowFlatVpd();
std::vector<uint16_t> BuildDunmarrowFlatNvm(const DunmarrowFlatNvmOptions& options = {});

} // namespace sim
