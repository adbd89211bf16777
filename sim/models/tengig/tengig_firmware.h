// The fourth 10-gigabit generation's firmware, as far as its host
// interface shows it: it decodes the command the driver left in the
// command RAM (0x15800) byte by byte, logs each command's fields and
// answers:
//   0x31 shadow-RAM read:  the words from RAM dword 3 (0x1580C) on, two per
//                          dword, the low half first
//   0x33 shadow-RAM write: one word
//   0x36 commit:           the shadow RAM into the flash's other bank, which
//                          becomes the valid one
//   0x0A PHY token:        request (1 granted, 0x80 busy) and release
//   0x0B internal PHY:     a sideband register read or written
//   0xDE receive disable:  clears bit 0 of the receive control register
// Other commands are echoed with status 1. Any command can be made to answer
// another status byte, or no status at all.
#pragma once

#include <cstddef>
#include <cstdint>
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

    struct Faults {
        std::map<uint8_t, uint8_t> status; // a command code answered with this status byte
        std::set<uint8_t> no_status;       // a command code answered without status valid
        uint64_t token_busy = 0;           // the next token requests answered "busy" (UINT64_MAX: all)
        bool token_refused = false;        // token requests refused (status 0x02)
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
    };

    // Runs the command in `ram`; false when it ends without status valid.
    bool execute(TengigBoard& board, std::vector<uint32_t>& ram, Faults& faults);

    const std::vector<Command>& log() const { return log_; }
    void clear_log() { log_.clear(); }
    // Commands of one code in the log.
    size_t count(uint8_t cmd) const;
    // The port holding the PHY token (-1: none).
    int token_holder() const { return token_holder_; }

  private:
    int token_holder_ = -1;
    std::vector<Command> log_;
};

} // namespace sim
