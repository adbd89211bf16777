// NVM images of the chipset-integrated LAN functions and of the on-die-NVM
// controllers, as the boards leave the factory: the MAC address in words
// 0-2, the PCI identity in words 0x0B-0x0E, the "checksum valid" marks the
// first NVM access looks for (word 0x19 bit 6, word 0x03 bit 0), and word
// 0x3F making words 0x00-0x3F sum to 0xBABA.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace sim {

struct ChipsetImageOptions {
    std::array<uint8_t, 6> mac = {0x00, 0x1B, 0x21, 0x0C, 0x00, 0x00};
    uint16_t device_id = 0x10EA;
    uint16_t subvendor = 0x8086;
    uint16_t subdevice = 0x0001;
    bool checksum_marked = true; // the marks set: no commit at the first access
};

// 2048 words; word 0x13 carries the valid-bank signature (10b).
std::vector<uint16_t> build_chipset_nvm(const ChipsetImageOptions& options = {});

// The shadow-RAM image of an on-die-NVM controller with flash: 2048 words,
// word 0x12 with the valid-bank signature (01b), the firmware at 0x3000
// (word 0x10 = 0x8003), the free area at 0x10000 (word 0x40) of 64 KiB
// (word 0x41).
std::vector<uint16_t> build_ondie_nvm(const std::array<uint8_t, 6>& mac, uint16_t device_id = 0x1533);

// Sets word 0x3F so that words 0x00-0x3F sum to 0xBABA.
void fix_nvm_checksum(std::vector<uint16_t>& words);

} // namespace sim
