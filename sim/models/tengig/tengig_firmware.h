// The fourth 10-gigabit generation's firmware, as far as its host
// interface shows it: it decodes the command the driver left in the
// command RAM (0x15800) byte by byte, logs each command's fields and
// answers:
//   0x31 shadow-RAM read:  the words from RAM dword 3 (0x1580C) on, two per
//                          dword, the low half first
//   0x33 shadow-RAM write: one word
//   0x36 commit:           the shadow RAM into the flash's other bank, which
//                          becomes the valid one; refused (status 2) when
//                          the flash chip does not carry it out (busy)
//   0x0A PHY token:        request (1 granted, 0x80 busy) and release
//   0x0B internal PHY:     a sideband register read or written
//   0xDE receive disable:  clears bit 0 of the receive control register
// and, on a board with a whole flash chip (tengig_flash_firmware.cpp):
//   0x30 flash read, 0x32 flash write, 0x35 sector erase, 0x37 flash
//   information, 0x34 module update (authentication and adoption), 0x38
//   apply update (the restart counter 0x15F40 advances), 0x39 update
//   behaviour
// Other commands are echoed with status 1. Any command can be made to answer
// another status byte, or no status at all.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <set>
#include <vector>

namespace sim {

class TengigBoard;

class TengigFirmware {
  public:
    static constexpr uint8_t kReadShadowRam = 0x31;
    static constexpr uint8_t kWriteShadowRam = 0x33;
    static constexpr uint8_t kCommitShadowRam = 0x36;
    static constexpr uint8_t kPhyToken = 0x0A;
    static constexpr uint8_t kInternalPhy = 0x0B;
    static constexpr uint8_t kDisableRx = 0xDE;
    static constexpr uint8_t kFlashRead = 0x30;
    static constexpr uint8_t kFlashWrite = 0x32;
    static constexpr uint8_t kModuleUpdate = 0x34;
    static constexpr uint8_t kFlashErase = 0x35;
    static constexpr uint8_t kFlashInfo = 0x37;
    static constexpr uint8_t kApplyUpdate = 0x38;
    static constexpr uint8_t kUpdateBehavior = 0x39;
    static constexpr uint64_t kNever = ~0ull;

    struct Faults {
        std::map<uint8_t, uint8_t> status; // a command code answered with this status byte
        std::set<uint8_t> no_status;       // a command code answered without status valid
        uint64_t token_busy = 0;           // the next token requests answered "busy" (UINT64_MAX: all)
        bool token_refused = false;        // token requests refused (status 0x02)
        // Flash: the information answer without its id-valid bit (bank bit
        // 7); reads of the restart counter after an apply before it
        // advances (kNever: it never does).
        bool jedec_invalid = false;
        uint64_t apply_reads = 1;
    };

    // One command as decoded.
    struct Command {
        uint8_t cmd = 0;
        uint8_t byte1 = 0; // buf_len, or buf_lenh of the two-byte length header
        uint8_t byte2 = 0; // the command/response byte, or buf_lenl
        uint8_t checksum = 0;
        uint32_t address = 0; // shadow RAM: byte address; internal PHY: register
        uint16_t length = 0;  // shadow RAM: byte count
        uint16_t data = 0;    // shadow-RAM write: the word
        uint8_t port = 0;     // token, internal PHY, receive disable
        uint8_t type = 0;     // token: 0 request, 1 release; internal PHY: 0 read, 1 write
        uint32_t value = 0;   // internal PHY: the data written or read
        uint8_t answer = 0;   // the status byte answered
        uint8_t sectors = 0;  // flash erase: the sector count
        uint8_t module = 0;   // module update: the module identifier
    };

    // Runs the command in `ram`; false when it ends without status valid.
    bool execute(TengigBoard& board, std::vector<uint32_t>& ram, Faults& faults);

    // A test's stand-in for every generation's host-interface commands: it
    // sees the command RAM (448 dwords) and the command length in dwords
    // that software wrote, and leaves its reply in the RAM. Without one the
    // fourth generation's firmware answers (execute), and the others echo
    // the command with the status byte (byte 2) set to 1.
    using HostCommandHandler = std::function<void(std::vector<uint32_t>& ram)>;
    void set_host_command_handler(HostCommandHandler handler) { host_handler_ = std::move(handler); }
    const HostCommandHandler& host_command_handler() const { return host_handler_; }

    const std::vector<Command>& log() const { return log_; }
    void clear_log() { log_.clear(); }
    // Commands of one code in the log.
    size_t count(uint8_t cmd) const;
    // The port holding the PHY token (-1: none).
    int token_holder() const { return token_holder_; }

    // ---- flash (tengig_flash_firmware.cpp) ----------------------------------------
    // The update behaviour the 0x39 query answers.
    void set_update_behavior(uint8_t value) { update_behavior_ = value; }
    // The firmware restart counter (register 0x15F40) as a read sees it.
    uint32_t read_restarts(const Faults& faults);
    uint32_t restarts() const { return restarts_; }
    // Module updates the firmware adopted, by module identifier.
    const std::vector<uint8_t>& adopted_modules() const { return adopted_; }

  private:
    void flash_command(TengigBoard& board, std::vector<uint32_t>& ram, Command& c, uint8_t& answer, bool carried_out);
    bool module_update(TengigBoard& board, uint8_t module);

    int token_holder_ = -1;
    std::vector<Command> log_;
    uint8_t update_behavior_ = 0;
    uint32_t restarts_ = 0;
    bool apply_pending_ = false;
    uint64_t apply_read_count_ = 0;
    std::vector<uint8_t> adopted_;
    HostCommandHandler host_handler_;
};

} // namespace sim
