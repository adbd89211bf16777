// The on-die-NVM controller's NVM and flash side, which a GigabitBoard
// takes on by configuration (GigabitBoard::enable_ondie):
//   - the shadow RAM (the board's NVM words) read by EERD and written by
//     SRWR 0x12018; with a flash attached it is loaded from the flash's
//     valid 4 KB bank, and EECD bit 23 starts a flash update that writes it
//     into the other bank, marks that bank valid, flips EECD bit 25 (the
//     active bank) and sets bit 26 (update done) after some EECD reads; the
//     update is the chip's erase and programs (its faults apply), and a
//     chip that stays busy keeps it from ending;
//   - EECD bits 18 (NVM dump done) and 19 (flash detected); 0x1010 bit 18;
//   - the 64 on-die NVM dwords and their lock bits (the OnDieOtp part);
//   - the PLL of a flash-less part: PHY page 0xFC register 0x0E reads low
//     byte 0xFF until a D3/D0 toggle of PCI word 0x44 follows an autoload
//     write (0x12024) carrying 0x10;
//   - the flash's identity (0x12068), configuration (0x5BFC) and FLA
//     (0x1201C: the bit-banged lines, bit 6 protected, bits 19:17 size),
//     register 0x12044, FWSM bit 15 (firmware valid);
//   - a firmware stand-in on 0x12108: bit 31 starts the authentication of
//     the image staged at the free-area pointer (NVM word 0x40); after some
//     reads bit 29 reports the end, with bit 30 when the image is rejected.
//     It accepts an image whose first dword the test chooses and then
//     points NVM word 0x10 at it;
//   - in protected mode it refuses (and counts) register-sequenced writes
//     and erases below 8192 or inside the running firmware.
//
// build_ondie_function() puts a function together: the board, the FLSW
// engine and the bit-banged lines over one serial flash chip.
#pragma once

#include <cstdint>
#include <memory>

#include "gigabit_board.h"
#include "models/parts/flsw_flash.h"
#include "models/parts/ondie_otp.h"
#include "models/parts/spi_flash.h"
#include "models/parts/spi_flash_window.h"

namespace sim {

struct OnDieConfig {
    bool flash = true;                          // EECD bit 19
    bool protected_mode = false;                // FLA bit 6
    uint32_t flash_size_field = 5;              // FLA bits 19:17: 64 KiB << n
    uint32_t flash_id = 0x1540EF01;             // 0x12068: bits 15:8 maker, 23:16 type, 31:24 capacity
    uint32_t flash_config = 0x2500;             // 0x5BFC: present, 2 MiB, all of it usable
    bool dump_done = true;                      // EECD bit 18
    bool previous_update_done = true;           // 0x12108 bit 29 at start
    unsigned update_polls = 3;                  // EECD reads a flash update takes
    unsigned firmware_polls = 2;                // 0x12108 reads the authentication takes
    uint32_t accepted_first_dword = 0x0A5A0A5A; // the image the firmware accepts
    bool pll_configured = true;                 // PLL set at power-up (flash parts)
};

class OnDieNvm {
  public:
    // The controller's NVM and flash register block.
    static constexpr uint32_t kBlockStart = 0x12000, kBlockEnd = 0x13000;
    static bool owns(uint32_t offset) { return offset >= kBlockStart && offset < kBlockEnd; }
    static constexpr uint32_t kSrwr = 0x12018;
    static constexpr uint32_t kAutoload = 0x12024;
    static constexpr uint32_t kFlswRetry = 0x12044;
    static constexpr uint32_t kFlashId = 0x12068;
    static constexpr uint32_t kFirmwareUpdate = 0x12108;
    static constexpr uint32_t kFla = 0x1201C;
    static constexpr uint32_t kFlashConfig = 0x5BFC;
    static constexpr uint32_t kBankBytes = 4096;
    // EECD
    static constexpr uint32_t kEecdDumpDone = 1u << 18, kEecdFlash = 1u << 19, kEecdUpdate = 1u << 23;
    static constexpr uint32_t kEecdBank1 = 1u << 25, kEecdUpdateDone = 1u << 26;
    // 0x12108
    static constexpr uint32_t kUpdateDone = 1u << 29, kUpdateRejected = 1u << 30, kUpdateStart = 1u << 31;

    OnDieNvm(GigabitBoard& board, const OnDieConfig& config);

    // The configuration, which a test may change as the part runs.
    OnDieConfig& config() { return config_; }
    OnDieOtp& otp() { return otp_; }
    SpiFlash* flash() { return flash_.get(); }
    void attach_flash(std::shared_ptr<SpiFlash> flash);

    // The board's hooks: EECD bits on the way out, the controller's own
    // registers, the PLL word, and PCI word 0x44 as the function sees it.
    uint32_t eecd_bits(uint32_t value);
    bool read32(uint32_t offset, uint32_t& value);
    bool write32(uint32_t offset, uint32_t value);
    uint16_t pll_word() const { return pll_configured_ ? 0x0000 : 0x00FF; }
    void power_state_written(uint16_t value);
    // The FLSW engine's guard (protected mode).
    bool allow(uint32_t opcode, uint32_t address, uint32_t count);

    // ---- state seen from outside ----------------------------------------------------------
    unsigned active_bank() const { return active_bank_; }
    bool pll_configured() const { return pll_configured_; }
    // The outcome 0x12108 reports of the last authentication.
    void set_last_update(bool done, bool rejected) {
        firmware_state_ = (done ? kUpdateDone : 0u) | (rejected ? kUpdateRejected : 0u);
    }
    // Loads the shadow RAM from the flash's valid bank (bank 0 when none is).
    void load_shadow_from_flash();
    // The bank a load takes the shadow RAM from: the first with the valid
    // signature, bank 0 when neither has it.
    unsigned loaded_bank() const;
    // A flash bank's signature (bits 15:14 of its word 0x12) is 01b.
    bool bank_valid(unsigned bank) const;
    uint16_t flash_word(uint32_t byte_offset) const;

    // ---- faults on demand ------------------------------------------------------------------
    struct Faults {
        bool update_never_done = false; // EECD bit 26 never comes back
        bool firmware_silent = false;   // 0x12108 never reports the end
        bool pll_never = false;         // the PLL never locks
    };
    Faults& faults() { return faults_; }

    // ---- observation -----------------------------------------------------------------------
    struct Counters {
        uint64_t shadow_writes = 0;
        uint64_t flash_updates = 0;
        uint64_t authentications = 0;
        uint64_t protected_refusals = 0;
        uint64_t power_toggles = 0;
    };
    const Counters& counters() const { return counters_; }

  private:
    bool finish_update();
    void finish_authentication();

    GigabitBoard& board_;
    OnDieConfig config_;
    OnDieOtp otp_;
    std::shared_ptr<SpiFlash> flash_;
    Faults faults_;
    Counters counters_;
    unsigned active_bank_ = 0;
    unsigned update_left_ = 0;
    bool updating_ = false;
    uint32_t firmware_state_ = 0;
    unsigned firmware_left_ = 0;
    bool authenticating_ = false;
    bool autoload_armed_ = false;
    bool in_d3_ = false;
    bool pll_configured_ = true;
};

// One on-die-NVM function: the board over a shadow RAM of `words` words,
// and, with a flash, the FLSW engine and the bit-banged lines over the
// chip; `window` is what the function's BAR 0 maps.
struct OnDieFunction {
    std::shared_ptr<SpiEeprom> shadow;
    std::shared_ptr<GigabitBoard> board;
    std::shared_ptr<SpiFlash> flash; // null without flash
    std::shared_ptr<FlswFlash> flsw;
    std::shared_ptr<GigabitFlashWindow> lines;
    std::shared_ptr<MmioDevice> window;
};
OnDieFunction build_ondie_function(const GigabitBoard::Config& board, const OnDieConfig& ondie,
                                   const std::vector<uint8_t>& flash_image, uint32_t shadow_words = 2048);

} // namespace sim
