// The NVM control block: the registers through which software reaches a
// board's NVM, one engine for every board.
//
//   - the line register (EECD, EEC): software's clock (bit 0), chip select
//     (bit 1) and data in (bit 2) to a bit-banged part, the part's data out
//     (bit 3), and the request (bit 6) / grant (bit 7) handshake that gives
//     the lines to software. An SPI part's chip select is active low, a
//     Microwire part's active high. Where the family needs the grant the
//     lines reach the part only while software holds it; a part whose grant
//     is lost sees its chip select released;
//   - the read register (EERD): a write with bit 0 reads the word its bits
//     15:2 name; the register then reads the word in bits 31:16 with the
//     address and done (bit 1);
//   - the write register (EEWR): a write with bit 0 stores bits 31:16 at
//     the word bits 15:2 name and reads done.
// The words EERD and EEWR reach are any part's (an EEPROM's, or the shadow
// of an NVM kept in flash). The three registers sit where the layout puts
// them (offsets from the block's base; the block is mounted at 0 where a
// generation scatters them).
//
// A board gives the block its parts, and may look at the line register on
// the way out (bits of its own generation) and act on a write of it before
// the lines move (a flash commit, an error clear). The block counts the
// chip selects and SPI sessions made while the semaphore bit the layout
// names was not held.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "gigabit_microwire_eeprom.h"
#include "register_block.h"
#include "spi_eeprom.h"

namespace sim {

class NvmControlBlock : public RegisterBlock {
  public:
    static constexpr uint32_t kNone = 0xFFFFFFFFu;
    // The line register.
    static constexpr uint32_t kSk = 0x1, kCs = 0x2, kDi = 0x4, kDo = 0x8, kReq = 0x40, kGnt = 0x80;
    static constexpr uint32_t kAddressWidth = 0x400; // EECD bit 10: a 16-bit-address SPI part
    // The read and write registers.
    static constexpr uint32_t kStart = 0x1, kDone = 0x2;

    // Offsets from the block's base (kNone: the board has no such register).
    struct Layout {
        uint32_t lines = kNone;
        uint32_t read = kNone;
        uint32_t write = kNone;
    };
    struct Options {
        bool grant_required = true; // the lines reach the part only while granted
        // The line register shows bit 10 set for a 16-bit-address SPI part.
        bool shows_address_width = false;
        // The engines behind the read and write registers run (a family
        // without them keeps the registers as storage).
        bool reads = true;
        bool writes = true;
        // The semaphore that should guard a session: bits of the register at
        // `guard_offset` in the mount table (bits 0: no guard looked at).
        uint32_t guard_offset = 0;
        uint32_t guard_bits = 0;
    };
    struct Faults {
        bool grant_withheld = false;    // the grant never follows the request
        uint64_t grant_withheld_at = 0; // ... nor from this committed SPI write count on (0: never)
        bool eerd_never_done = false;   // the read register's done bit never sets
        bool eewr_never_done = false;   // the write register's done bit never sets
        bool spi_busy = false;          // the SPI part's status register always reads busy
    };
    struct Counters {
        uint64_t eerd_reads = 0;
        uint64_t eewr_writes = 0;
        // Chip selects of the SPI part, and those made without the guarding
        // semaphore bit or the request.
        uint64_t spi_selects = 0;
        uint64_t unguarded_selects = 0;
        // Chip selects software tried without the grant.
        uint64_t ungranted_selects = 0;
        // SPI sessions (one chip-select period each), and those during which
        // the guarding semaphore bit was not held throughout.
        uint64_t spi_sessions = 0;
        uint64_t spi_unguarded_sessions = 0;
    };

    NvmControlBlock(const Layout& layout, const Options& options, Faults& faults, Counters& counters);

    std::span<const RegisterSpec> rows() const override { return rows_; }
    void reset() override;

    // ---- parts -----------------------------------------------------------------------------
    // The bit-banged part (one or none), and the words the read and write
    // registers reach (by default the part's).
    void attach(SpiEeprom* spi);
    void attach(MicrowireEeprom* microwire);
    void serve_words(std::vector<uint16_t>* words) { words_ = words; }

    // ---- the board's say ------------------------------------------------------------------
    // What software reads of the line register, from the block's value.
    void lines_view(std::function<uint32_t(uint32_t value)> view) { lines_view_ = std::move(view); }
    // Runs on every write of the line register before the lines move.
    void on_lines_written(std::function<void(uint32_t before, uint32_t value)> hook) {
        lines_written_ = std::move(hook);
    }
    // A board whose faults record names the withheld grant its own way.
    void withhold_grant_when(const bool* flag) { grant_withheld_too_ = flag; }

    const Layout& layout() const { return layout_; }
    Faults& faults() { return *faults_; }
    const Counters& counters() const { return *counters_; }
    // Whether a request now would be granted.
    bool grant_withheld() const;
    // Whether software holds the request bit.
    bool requested() const { return (get(layout_.lines) & kReq) != 0; }

  private:
    uint32_t read_lines(uint32_t offset, uint32_t value);
    void write_lines(uint32_t offset, uint32_t before, uint32_t value);
    void write_read(uint32_t offset, uint32_t before, uint32_t value);
    void write_write(uint32_t offset, uint32_t before, uint32_t value);
    bool guarded(uint32_t lines) const;

    Layout layout_;
    Options options_;
    Faults* faults_;
    Counters* counters_;
    const bool* grant_withheld_too_ = nullptr;
    std::vector<RegisterSpec> rows_;
    SpiEeprom* spi_ = nullptr;
    MicrowireEeprom* microwire_ = nullptr;
    std::vector<uint16_t>* words_ = nullptr;
    std::function<uint32_t(uint32_t)> lines_view_;
    std::function<void(uint32_t, uint32_t)> lines_written_;
    // This function's view of its SPI session (functions of one board share
    // the part).
    bool selected_ = false;
    bool session_unguarded_ = false;
};

} // namespace sim
