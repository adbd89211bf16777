// NVM images of the gigabit boards the simulated machines carry.
//
// The Quarrin board (four gigabit functions sharing one 4096-word SPI
// EEPROM) holds four 64-word sections at words 0x000, 0x080, 0x0C0 and
// 0x100, one per LAN function, each with its MAC address in its first three
// words and a checksum word at +0x3F that makes the section sum to 0xBABA;
// the size word 0x12 that the size detection accepts; and at word 0x2F the
// pointer to a 256-word VPD area.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

#include "models/parts/spi_eeprom.h"

namespace sim {

struct QuarrinImageOptions {
    std::array<uint8_t, 6> mac = {0x00, 0x1B, 0x21, 0x3C, 0x4D, 0x50};
    uint16_t vpd_pointer = 0x0400;
    std::vector<uint16_t> vpd; // up to 256 words; the rest of the area stays blank
    size_t words = 4096;
};

constexpr uint16_t kGigabitNvmSum = 0xBABA;
constexpr std::array<uint16_t, 4> kQuarrinSections = {0x000, 0x080, 0x0C0, 0x100};
constexpr uint16_t kQuarrinSizeWord = 0x581F; // 2^(6 + 6) = 4096 words
constexpr uint16_t kVpdPointerWord = 0x2F;
constexpr size_t kVpdWords = 256;

// The 16-bit sum, carries dropped, of the 64 words from `first`.
uint16_t gigabit_section_sum(const std::vector<uint16_t>& image, size_t first);
// Rewrites the checksum word of every Quarrin section.
void fix_quarrin_checksums(std::vector<uint16_t>& image);
std::vector<uint16_t> build_quarrin_nvm(const QuarrinImageOptions& options = {});
// The board's EEPROM: 16-bit addressing, 32-byte pages, holding the image.
std::shared_ptr<SpiEeprom> make_quarrin_eeprom(const std::vector<uint16_t>& image);

} // namespace sim
