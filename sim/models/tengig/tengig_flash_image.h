// Whole flash chips for the third and fourth 10-gigabit generations, laid
// out as a real update carries them, and combined update images of the same
// layouts.
//
// Third generation (the Pendrow layout), a 2 MiB chip (JEDEC EF 40 15),
// window register 0x110F4 = 0x2500:
//   0x00000  shadow-RAM bank A (2048 words), 0x01000 bank B; a bank is valid
//            when bits 6-7 of its first byte are 01b
//   0x10000  management firmware (NVM word 15 = 0x8010, 0x40000 bytes): its
//            words 0, 5-8 and 10 hold shadow-RAM word indexes of the
//            manageability sections (word 6 the SMBus section), word 4 a
//            length L, and words L + 5 .. L + 7 the date, year and revision
//   0x50000  PHY firmware (word 4 = 0x8050), 0x90000 the free area (word 62
//            = 0x8090), 0xD0000 the option ROM (word 5 = 0x80D0, 0x80000)
//   the NVM's word 0 holds the bank marker and the flash size (bits 8-10);
//   the word-6 section's word 7 the flash-size word (bit 13 set)
//
// Fourth generation (the Rastovel layout and its embedded variants), a
// chip sized by the window register 0x11048:
//   0x00000  shadow RAM (0x2000 words), bank B at 0x04000
//   modules of NVM word 65 x 4 KB each from 0x08000: the management firmware
//            (word 58), the PHY firmware (word 4), the option ROM (word 5),
//            the free area (word 64, which also names the PHY configuration
//            block of the embedded variants)
//   every module carries a header (at its start for the management
//   firmware, 660 bytes before its end otherwise): module size at +24,
//   security revision at +40, module id at +60, a 260-byte key block at
//   +128, the device id at +644; the management firmware's version word at
//   +656; NVM word 15 names a section table inside the NVM whose sections
//   carry their firmware CRCs
//
// Every NVM passes its generation's checksum and every manageability CRC.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "models/parts/spi_flash.h"
#include "models/parts/spi_flash_window.h"
#include "tengig_board.h"
#include "tengig_generations.h"

namespace sim {

struct TengigFlashLayout {
    TengigGeneration generation = TengigGeneration::Third;
    uint32_t chip_size = 0x200000;
    uint32_t shadow_words = 2048;
    uint32_t module_size = 0x40000; // the management firmware, PHY firmware and free area
    uint32_t option_rom_size = 0x80000;
    uint16_t area_units = 0; // fourth generation: NVM word 65
    // Byte offsets of the modules.
    uint32_t emp = 0x10000;
    uint32_t phy = 0x50000;
    uint32_t free_area = 0x90000;
    uint32_t option_rom = 0xD0000;
    // The window registers the board gets, and the window's start in BAR0.
    uint32_t window_register = 0x2500; // 0x110F4 or 0x11048
    uint64_t window_base = 0x20000;
};

TengigFlashLayout PendrowFlashLayout();
// Modules of `area_units` x 4 KB; the chip the smallest power of two that
// holds them (at least 64 KiB).
TengigFlashLayout RastovelFlashLayout(uint16_t area_units = 4, TengigGeneration generation = TengigGeneration::Fourth);

// Where the management firmware's manageability sections lie in the third
// generation's shadow RAM (word index by pointer word k = 0, 5, 6, 7, 8, 10),
// their lengths, and its date, year and revision words.
constexpr uint16_t kPendrowSections[6] = {0x0300, 0x0310, 0x0320, 0x0330, 0x0340, 0x0350};
constexpr uint16_t kPendrowSectionLength = 4;
constexpr uint16_t kPendrowSmbusSection = 0x0320;
constexpr uint16_t kPendrowFirmwareLength = 6; // word 4 of the module
constexpr uint16_t kPendrowFirmwareDate = 0x0615, kPendrowFirmwareYear = 0x0014, kPendrowFirmwareRevision = 0x0102;
// The fourth generation's section table (NVM word 15) and its sections.
constexpr uint16_t kRastovelSectionTable = 0x0400;
constexpr uint16_t kRastovelSection1 = 0x0420, kRastovelSection3 = 0x0430;
// The configuration section word 6 names on both layouts.
constexpr uint16_t kTengigFlashConfigSection = 0x0140;
// Header fields of a fourth-generation module image.
constexpr uint32_t kModuleHeaderFromEnd = 660;
constexpr uint32_t kHeaderModuleSize = 24, kHeaderSecurityRevision = 40, kHeaderModuleId = 60, kHeaderKeyBlock = 128,
                   kHeaderDeviceId = 644, kHeaderVersion = 656;
constexpr uint32_t kHeaderKeyBytes = 260;

// What distinguishes one image of a layout from another.
struct TengigFlashImageOptions {
    std::array<uint8_t, 6> mac = {0x00, 0x1B, 0x21, 0x5B, 0x15, 0x28};
    uint8_t seed = 1;                   // the modules' contents
    uint16_t firmware_version = 0x0304; // the management firmware's version word (fourth generation)
    int32_t security_revision = 5;
    uint16_t device_id = 0;         // the modules' device id (0: the layout's device)
    bool bank_a_erased = false;     // only bank B valid
    bool soc_prefix = false;        // a 4 KB prefix in front (second embedded variant's images)
    bool empty_pointers = false;    // the module pointer words 0 in the shadow RAM
    bool option_rom_absent = false; // bit 3 of byte 33 of the shadow RAM
    bool phy_config_erased = false; // the PHY configuration block starts with 0xFF
};

// The shadow RAM of a layout, with pointers, sections, CRCs and checksum.
std::vector<uint16_t> BuildTengigFlashNvm(const TengigFlashLayout& layout, uint16_t device_id,
                                          const TengigFlashImageOptions& options = {});
// The whole flash (or combined image) of a layout.
std::vector<uint8_t> BuildTengigFlashImage(const TengigFlashLayout& layout, uint16_t device_id,
                                           const TengigFlashImageOptions& options = {});
// One module's bytes as the image holds them (header included).
std::vector<uint8_t> TengigFlashModule(const TengigFlashLayout& layout, uint16_t device_id, uint32_t module_offset,
                                       const TengigFlashImageOptions& options = {});

// A board of `device_id` with the layout's flash chip on its FLA lines: its
// window in BAR0 from the layout's window base (window writes program only
// while EEC bits 4-5 are 10b; FLA erases sectors), its shadow RAM and banks
// from the image, the firmware marked valid (FWSM bit 15).
struct TengigFlashBoard {
    std::shared_ptr<TengigBoard> board;
    std::shared_ptr<SpiFlash> flash;
    std::shared_ptr<GigabitFlashWindow> window; // BAR0's device
    TengigFlashLayout layout;
    uint64_t register_bar = 0; // BAR0's size
};
TengigFlashBoard MakeTengigFlashBoard(uint16_t device_id, const TengigFlashLayout& layout,
                                      const TengigFlashImageOptions& options = {},
                                      const std::function<void(TengigBoardConfig&)>& adjust = {});

// The BAR0 window of `board` over the layout's chip, as a flash board's
// functions have it: from the layout's window base, window writes gated by
// the board's EEC bits 4-5, FLA sector erases.
std::shared_ptr<GigabitFlashWindow> MakeTengigFlashWindow(const std::shared_ptr<TengigBoard>& board,
                                                          std::shared_ptr<SpiFlash> flash,
                                                          const TengigFlashLayout& layout);

// The word of a module pointer for a byte offset (in 4 KB units, bit 15 set).
constexpr uint16_t TengigModulePointer(uint32_t offset) { return static_cast<uint16_t>(0x8000 | offset / 0x1000); }

} // namespace sim
