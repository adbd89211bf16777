// NVM images of the 40-gigabit boards: the shadow RAM as the controller
// keeps it, one 16-bit word a slot, from word 0 of the active bank.
//
// The builder lays out what the chip layer reads: word 0 marks bank 1
// valid (low byte bits 7:6 = 01), word 0x15 the part-number flag 0xFAFA,
// word 0x16 points at the part-number block (its length in words, itself
// included, then two characters a word, high byte first), word 0x17 at the
// OEM block (the OEM version's halves at +0x83 and +0x84), word 0x18 the
// NVM version, 0x29 and 0x2B the map and structure versions (below 0x4000:
// not a flat image), 0x2D and 0x2E the image tracking id's halves, 0x2F and
// 0x3E point at two modules of 512 words, and 0x3F holds the checksum:
// 0xBABA minus the 16-bit sum of every other word outside those modules.
// Words nothing names hold a pattern of their index, so a read from the
// wrong place shows.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace sim {

struct FortygigNvmOptions {
    size_t words = 32768; // the shadow RAM's size (the board's size code 6)
    uint16_t word0 = 0x0040;
    uint16_t pba_flags = 0xFAFA;
    uint16_t pba_pointer = 0x0200;
    std::string pba = "G12345-002";
    // The block's length word (none: the string's words plus one).
    std::optional<uint16_t> pba_length{};
    uint16_t oem_pointer = 0x0300;
    uint32_t oem_version = 0x01020304; // high half at +0x83, low half at +0x84
    uint16_t nvm_version = 0x6001;
    uint16_t map_version = 0x2020;
    uint16_t structure_version = 0x0100;
    uint32_t image_id = 0x8000ABCD; // 0x2E high half, 0x2D low half
    uint16_t module_a = 0x1000;     // word 0x2F
    uint16_t module_b = 0x2000;     // word 0x3E
    bool valid_checksum = true;
};

std::vector<uint16_t> BuildFortygigNvm(const FortygigNvmOptions& options = {});

// The checksum the image should hold in word 0x3F, over its first `words`
// words (all of them when 0).
uint16_t FortygigNvmChecksum(const std::vector<uint16_t>& image, size_t words = 0);

// Shadow-RAM words with a fixed meaning.
namespace fortygig_nvm {
constexpr uint16_t kControl = 0x00, kPbaFlags = 0x15, kPbaPointer = 0x16, kOemPointer = 0x17, kVersion = 0x18;
constexpr uint16_t kMapVersion = 0x29, kStructureVersion = 0x2B, kImageIdLow = 0x2D, kImageIdHigh = 0x2E;
constexpr uint16_t kModuleA = 0x2F, kModuleB = 0x3E, kChecksum = 0x3F;
constexpr uint16_t kModuleWords = 512;
} // namespace fortygig_nvm

} // namespace sim
