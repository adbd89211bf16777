// The platform's shared serial flash of a chipset-integrated LAN function:
// a flash descriptor at the start (signature 0x0FF0A55A in bytes 0-3, the
// component section's base in byte 4 (times 16), the number of components
// less one in byte 5, and at the component section the density, 512 KiB <<
// bits 2:0) and the LAN's region of whole 4 KiB sectors, which holds two
// banks of the 2048-word NVM image. A bank is valid when bits 15:14 of its
// word 0x13 are 10b; the builder leaves the other bank erased.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "spi_flash.h"

namespace sim {

// A 1 MiB platform flash part that knows the older identification
// commands (0x90, 0xAB, 0x15) besides JEDEC, and erases of 256 bytes, 4, 8
// and 64 KiB and the whole chip.
SpiFlashChip platform_flash_chip();

struct PlatformFlashLayout {
    SpiFlashChip chip = platform_flash_chip();
    uint32_t region_first_sector = 1; // the descriptor's sector comes first
    uint32_t region_sectors = 2;      // both banks, one sector each
    int valid_bank = 0;               // -1: neither carries the signature
    std::vector<uint16_t> image;      // the NVM words of the valid bank
};

std::shared_ptr<SpiFlash> build_platform_flash(const PlatformFlashLayout& layout);
// The controller's region register for the layout.
uint32_t platform_flash_region(const PlatformFlashLayout& layout);
// The first flash byte of a bank.
uint32_t platform_bank_address(const PlatformFlashLayout& layout, unsigned bank);
// Word `word` of a bank as the flash holds it.
uint16_t platform_bank_word(const SpiFlash& flash, const PlatformFlashLayout& layout, unsigned bank, uint32_t word);

} // namespace sim
