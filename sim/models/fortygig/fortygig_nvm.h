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
//
// The board's MAC addresses lie where the library looks for them by the
// NVM map version: word 7 points at the auto-generated pointers section,
// whose items are pairs of words summing to a structure's index (+7 the
// PCIe serial-number address, +11 the port table and +13 its high words,
// +21 the port number of each function, +47 to +53 the four 40-gigabit MAC
// structures, each after a word holding its entry count << 5); word 0x28
// points at the SAN table (SAN i from +3i + 1), word 0x3B at the older
// maps' port table (port i at +67 + 2i, its high word at +78 + 2i, and the
// same at +88 and +99), word 0x48 at the function section: +4 the OEM
// technology word, +5 the relative offset of the function-allocation block
// (its length word, then its words), +15 and +23 the relative offsets of
// the BMC table (3 words a BMC), +16 and +24 of the LAN table (4 words a
// function; the first word of each entry the library passes over), the two
// offsets for the first MAC type's older structure versions and for the
// rest. Word 0x4E (the immediate fields) points nowhere. Function i's LAN
// address is `mac` plus i (in the last byte), port i's the same, SAN i's
// plus 0x20 + i, BMC i's plus 0x40 + i; the PCIe serial-number address is
// the first three bytes, FF FE and the last.
#pragma once

#include <array>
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
    std::array<uint8_t, 6> mac = {0x00, 0x1B, 0x21, 0x40, 0x00, 0x00};
    // Port of function i: i modulo this count.
    uint32_t ports = 4;
};

std::vector<uint16_t> BuildFortygigNvm(const FortygigNvmOptions& options = {});

// A whole flash of a 40-gigabit board: the shadow RAM in the two basic
// banks (bank 1 at 0, bank 2 at 0x10000; a bank is valid when its control
// word's low byte has bits 7:6 = 01), the modules found through the shadow
// RAM's pointer words (bit 15 set: a 4 KB sector number) with a pattern of
// their own, and the free areas (a pointer word and a size word in
// sectors). A blank flash is all 0xFF.
struct FortygigFlashOptions {
    uint32_t size = 0x800000;
    bool blank = false;
    // The shadow RAM (empty: the builder's image); its pointer words and
    // checksum are set here.
    std::vector<uint16_t> shadow_ram{};
    bool bank1_valid = true;
    bool bank2_valid = false;
};
std::vector<uint8_t> BuildFortygigFlash(const FortygigFlashOptions& options = {});
// The byte a module of the built flash holds at `offset` from its start.
uint8_t FortygigModuleByte(uint16_t pointer_word, uint32_t offset);

// Where the flash builder puts the modules: pointer word, 4 KB sector.
struct FortygigFlashModule {
    uint16_t word;
    uint16_t sector;
};
inline constexpr FortygigFlashModule kFortygigFlashModules[] = {
    {3, 0x20},  {4, 0x22},  {9, 0x24},  {14, 0x26}, {15, 0x28},  {61, 0x2A},
    {83, 0x2C}, {77, 0x30}, {79, 0x50}, {5, 0x100}, {11, 0x240}, {12, 0x4C0},
};
// The free areas: pointer word, sector, size in sectors.
struct FortygigFreeArea {
    uint16_t word;
    uint16_t sector;
    uint16_t sectors;
};
inline constexpr FortygigFreeArea kFortygigFreeAreas[] = {
    {64, 0x380, 0x140}, {70, 0x70, 0x10}, {68, 0x80, 0x20}, {66, 0xA0, 0x10}};

// The checksum the image should hold in word 0x3F, over its first `words`
// words (all of them when 0).
uint16_t FortygigNvmChecksum(const std::vector<uint16_t>& image, size_t words = 0);

// Shadow-RAM words with a fixed meaning.
namespace fortygig_nvm {
constexpr uint16_t kControl = 0x00, kPbaFlags = 0x15, kPbaPointer = 0x16, kOemPointer = 0x17, kVersion = 0x18;
constexpr uint16_t kMapVersion = 0x29, kStructureVersion = 0x2B, kImageIdLow = 0x2D, kImageIdHigh = 0x2E;
constexpr uint16_t kModuleA = 0x2F, kModuleB = 0x3E, kChecksum = 0x3F;
constexpr uint16_t kModuleWords = 512;
constexpr uint16_t kAutoGenerated = 0x07, kSanTable = 0x28, kOldPortTable = 0x3B, kPfSection = 0x48;
constexpr uint16_t kImmediateFields = 0x4E;
// Where the builder puts the structures.
constexpr uint16_t kAutoGeneratedAt = 0x0600, kPciSerialAt = 0x08A0, kPortTableAt = 0x0881, kPortHighAt = 0x0891;
constexpr uint16_t kPfPortsAt = 0x08B0, k40gStructuresAt = 0x08E1, kSanAt = 0x0940, kOldPortsAt = 0x0980;
constexpr uint16_t kPfSectionAt = 0x0A00, kLanAt = 0x0A40, kBmcAt = 0x0A80;
} // namespace fortygig_nvm

} // namespace sim
