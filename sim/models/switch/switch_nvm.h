// NVM images of the switch chip's flash, built from the layout the chip's
// boot code reads: a base configuration block at offset 0 (active-bank
// pointer in bytes 1-3, version word in 4-7, the active bank in byte 11
// bit 0, then size byte and 24-bit big-endian pointer of the serial
// numbers (12-15), the board configuration (16-19), bank A (20-23) and
// bank B (24-27), the tracking id at 84 and its checksum word at 126), the
// serial-numbers module (port p's MAC address in the record at 8 + 8p:
// x, m3, m4, m5, m0, m1, m2, x; checksum word at 4094), the board
// configuration (checksum word at 4) and the two banks. Sizes are bytes in
// units of 4096. Checksums are the 16-bit byte sums of their areas minus
// 0x4546; the base configuration's word covers its bytes 0-125 and the
// whole active bank. Words are little-endian.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

namespace sim {

struct SwitchNvmLayout {
    uint32_t image_size = 0x100000;
    uint8_t version[4] = {0x00, 0x03, 0x01, 0x02}; // bytes 4-7: text "01.02.3"
    uint32_t tracking_id = 0x12345678;
    uint32_t serial_numbers = 0x1000;
    uint8_t serial_size = 1;
    uint32_t board_config = 0x2000;
    uint8_t board_size = 1;
    uint32_t bank_a = 0x10000;
    uint8_t bank_a_size = 4;
    uint32_t bank_b = 0x80000;
    uint8_t bank_b_size = 4;
    bool bank_b_active = false;
    // Port p's MAC address (ports 0-7); the others stay 0xFF.
    std::vector<std::array<uint8_t, 6>> macs = {{0x00, 0xA0, 0xC9, 0x10, 0x20, 0x30},
                                                {0x00, 0xA0, 0xC9, 0x10, 0x20, 0x31},
                                                {0x00, 0xA0, 0xC9, 0x10, 0x20, 0x32},
                                                {0x00, 0xA0, 0xC9, 0x10, 0x20, 0x33},
                                                {0x00, 0xA0, 0xC9, 0x10, 0x20, 0x34}};
    // The banks' and the board configuration's contents follow a pattern
    // from this seed (two images with different seeds differ everywhere).
    uint8_t seed = 1;
    // Checksum words left wrong on purpose.
    bool bad_base_checksum = false;
    bool bad_serial_checksum = false;
    bool bad_board_checksum = false;
};

// The image, 0xFF where no module lies. A module that runs past the image
// end is cut there (bank B of a short update image).
std::vector<uint8_t> SwitchNvmImage(const SwitchNvmLayout& layout = {});

// The 16-bit sum of bytes [from, to) less 0x4546, leaving out [skip,
// skip + 2) when skip is inside.
uint16_t SwitchNvmChecksum(const std::vector<uint8_t>& bytes, uint32_t from, uint32_t to, uint32_t skip = ~0u);
// The checksum words the image should hold: base (over bytes 0-125 and the
// active bank the image names), serial numbers, board configuration.
uint16_t SwitchNvmBaseChecksum(const std::vector<uint8_t>& image);
uint16_t SwitchNvmSerialChecksum(const std::vector<uint8_t>& image);
uint16_t SwitchNvmBoardChecksum(const std::vector<uint8_t>& image);
// A module's pointer and size (bytes) as the image's base configuration
// gives them; byte offsets: 12 serial numbers, 16 board, 20 bank A, 24
// bank B.
uint32_t SwitchNvmPointer(const std::vector<uint8_t>& image, uint32_t size_offset);
uint32_t SwitchNvmSize(const std::vector<uint8_t>& image, uint32_t size_offset);
uint16_t SwitchNvmWord(const std::vector<uint8_t>& image, uint32_t offset);

} // namespace sim
