// The older gigabit devices the simulated platform models, one row per
// device id, and the function models a board of each is built from: the
// register model with its NVM part, flash and PHY, configured for the
// family the device id belongs to. The machine kind "legacy-gigabit" and
// the chip-layer tests both build their functions here.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "client_board.h"

namespace sim {

enum class LegacyMedia : uint8_t { Copper, Fiber, InternalSerdes };
enum class LegacyPciShape : uint8_t { Pci, PciX, Pcie };

struct LegacyDeviceRow {
    uint16_t device_id;
    const char* name;
    LegacyFamily family;
    uint8_t chip_type;   // the chip layer's MAC type
    uint8_t module_type; // the gigabit module's MAC type
    LegacyMedia media;
    LegacyPciShape shape;
    uint8_t functions;
    LegacyGigabitBoard::NvmKind nvm;
    uint16_t nvm_words; // Microwire or SPI words (an on-board NVM flash holds 2048)
    uint8_t address_bits;
    uint32_t phy_id; // 0: no PHY (fibre or SerDes media)
};

// Every device the model knows.
extern const std::array<LegacyDeviceRow, 17> kLegacyDevices;
// The row of a device id (0x108C, the vantrel part with management
// firmware, has the 0x108B row), or null.
inline constexpr uint16_t kManagedVantrel = 0x108C;
// 0x1000, the oldest part, has the fibre hallobrin's row (0x1001).
inline constexpr uint16_t kGorvinth = 0x1000;
const LegacyDeviceRow* find_legacy_device(uint16_t device_id);

// A serial flash the on-board NVM path cannot identify by its JEDEC or
// older commands (so the trial of the sector-erase opcodes finds it): it
// erases 4 KB sectors with `sector_opcode` and the whole chip with 0x60.
SpiFlashChip unidentified_flash_chip(uint8_t sector_opcode, uint32_t size = 0x80000);

struct LegacyFunctionOptions {
    unsigned lan_id = 0;
    std::array<uint8_t, 6> mac = {0x00, 0x1B, 0x21, 0x40, 0x00, 0x00};
    // The NVM (shared by the functions of one board); built from the row
    // when empty.
    std::vector<uint16_t> nvm;
    // Vantrel and wolsenn types: the NVM in the on-board flash in place of
    // the SPI EEPROM.
    bool on_board_flash = false;
    // An on-board flash that the firmware shares and protects (EECD bit 25
    // clear).
    bool shared_protected_flash = false;
    bool flash = true;
    uint32_t flash_size = 0x20000;
    std::optional<SpiFlashChip> flash_chip; // the serial flash (default: a Winbond part)
    // The parallel flash's id (manufacturer << 8 | device); the page parts
    // among the ids (1F35, 1FBA, 1FDC, BF3D) load pages of their size.
    uint16_t parallel_flash_id = 0xBFD5;
    // The functions' PCI identity (a device id of 0: the row's).
    uint16_t device_id = 0;
    uint16_t subsystem_vendor_id = 0x8086;
    uint16_t subsystem_id = 0x0001;
    uint8_t revision_id = 1;
};

// The parts one board shares between its functions.
struct LegacyBoardParts {
    std::shared_ptr<SpiEeprom> spi;
    std::shared_ptr<MicrowireEeprom> microwire;
    std::shared_ptr<SpiFlash> serial_flash; // also the carrier of an on-board NVM
    std::shared_ptr<ParallelFlash> parallel_flash;
};

// The board's shared parts for a row (the NVM loaded with the options' or
// the row's image).
LegacyBoardParts make_legacy_parts(const LegacyDeviceRow& row, const LegacyFunctionOptions& options);
// One function's register model over the board's parts, with its own PHY
// (at MDIO address 1) when the row has one.
std::shared_ptr<LegacyGigabitBoard> make_legacy_function(const LegacyDeviceRow& row, const LegacyBoardParts& parts,
                                                         const LegacyFunctionOptions& options);
// The configuration a row's function gets.
LegacyGigabitBoard::Config legacy_config(const LegacyDeviceRow& row, const LegacyFunctionOptions& options);

// A valid NVM image for a row: the MAC address in words 0-2, the flash size
// in word 0x0F, the size word 0x12 where the family has one, the flash
// opcodes of an on-board NVM flash, and words 0x00-0x3F summing to 0xBABA.
std::vector<uint16_t> build_legacy_nvm(const LegacyDeviceRow& row, const std::array<uint8_t, 6>& mac,
                                       bool on_board_flash = false, uint32_t flash_size = 0x20000);
// Rewrites word 0x3F so that words 0x00-0x3F sum to 0xBABA.
void fix_legacy_checksum(std::vector<uint16_t>& image);

} // namespace sim
