// A serial (SPI) flash chip as adapters bit-bang it through four lines of a
// MAC register: clock, chip select, data into the chip and data out of it.
//
// Commands: 0x9F JEDEC identification (manufacturer, memory type,
// capacity), the older identification commands 0x90 and 0xAB (three address
// or dummy bytes, then two id bytes) and 0x15 (two id bytes), 0x05 read
// status (bit 0 busy, bit 1 write enabled, bits 5:2 block protection),
// 0x06 / 0x04 write enable / disable, 0x50 enable status write, 0x01 write
// status, 0x03 and 0x0B read (0x0B after one dummy byte), 0x02 page program
// (256-byte page, wrapping inside the page, committed when the chip is
// deselected), the auto-address-increment word program of the SST parts
// (0xAD / 0xAF), and the erase opcodes of the chip's table (sector sizes,
// or the whole chip). Programming only clears bits; an erase sets them.
//
// Timing (mode 0): the chip samples its data input on the rising clock edge
// and moves its output on the falling edge, so the first bit of an answer is
// on the output line as soon as the clock falls after the last command or
// address bit, and each further bit after one more clock pulse.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "nvm_write_faults.h"
#include "spi_edge_decoder.h"

namespace sim {

struct SpiFlashChip {
    // The three bytes of the JEDEC answer; `jedec` FALSE: the chip does not
    // know the command (its output stays high).
    uint8_t manufacturer = 0xEF;
    uint8_t memory_type = 0x30;
    uint8_t capacity = 0x11;
    bool jedec = true;
    // Answers of the older identification commands; 0xFFFF: not known.
    uint16_t id_90 = 0xFFFF;
    uint16_t id_ab = 0xFFFF;
    uint16_t id_15 = 0xFFFF;
    uint32_t size = 0x20000;
    // Erase opcodes and the bytes each erases (0: the whole chip).
    std::map<uint8_t, uint32_t> erases = {{0x20, 0x1000}, {0x52, 0x8000}, {0xD8, 0x10000}, {0xC7, 0}, {0x60, 0}};
    // The chip knows the auto-address-increment word program.
    bool sst_word_program = false;
    // Block-protection bits set at power-up (writes and erases are ignored
    // until the status register is rewritten).
    bool protected_at_power_up = false;
    // Status reads that still show busy after a program or erase.
    unsigned busy_reads = 1;
    // The identification answers repeat for as long as the master clocks
    // (as many parts do), instead of ending in ones.
    bool id_repeats = false;
    // The status answer goes on for as long as the master clocks, each byte
    // read afresh (a busy count moves with every byte), instead of ending
    // in ones.
    bool status_repeats = false;
};

// A Winbond-style 128 KiB part (JEDEC EF 30 11), the gigabit boards' flash.
SpiFlashChip winbond_w25x10();

class SpiFlash : public SpiEdgeDecoder {
  public:
    explicit SpiFlash(const SpiFlashChip& chip = winbond_w25x10());

    const SpiFlashChip& chip() const { return chip_; }
    std::vector<uint8_t>& bytes() { return bytes_; }
    const std::vector<uint8_t>& bytes() const { return bytes_; }
    uint8_t status() const;

    // The lines: drive(selected, sck, si) from the edge decoder (selected:
    // chip select active; the line itself is low active).

    // ---- observation ---------------------------------------------------------
    struct Command {
        uint8_t opcode;
        std::vector<uint8_t> bytes; // what followed the opcode, as clocked in
    };
    // Every command, completed at deselect.
    const std::vector<Command>& commands() const { return commands_; }
    void clear_commands() { commands_.clear(); }
    // Opcodes in order, as a compact text ("9F 05 ...") for expectations.
    std::string opcode_text() const;
    uint64_t programmed_bytes() const { return programmed_bytes_; }
    uint64_t erases() const { return erases_; }
    uint64_t status_writes() const { return status_writes_; }

    // ---- faults ----------------------------------------------------------------
    // The chip stays busy for ever after its next program or erase.
    void set_busy_forever(bool on) { busy_forever_ = on; }
    bool busy_forever() const { return busy_forever_; }
    // Programs and erases are accepted but change nothing.
    void set_writes_fail(bool on) { write_faults_.writes_fail = on; }
    // The store's write faults: every program or erase accepted and none
    // taking, the n-th program command from now not taking (each page
    // program, and each word of the word-program mode, is one), and a byte
    // (`read_only_word` names its offset) that programs and erases leave
    // as it is.
    NvmWriteFaults& write_faults() { return write_faults_; }

    // ---- other roads to the array ----------------------------------------------
    // A controller that programs or erases the array by a path of its own (a
    // memory window, a write register, a firmware) rather than the lines:
    // the chip's faults apply as to its commands. Each byte programmed is one
    // program command; once the chip is busy for ever (set_busy_forever and
    // one program or erase since), nothing more takes. The line counters
    // (programmed_bytes, erases) do not count these. Each answers whether it
    // was carried out (a write the faults drop is carried out and changes
    // nothing).
    bool program_byte(uint32_t at, uint8_t value);
    bool erase_range(uint32_t address, uint32_t length);
    bool stuck_busy() const { return busy_forever_ && busy_left_ > 0; }

  private:
    void on_select() override;
    void on_deselect() override;
    void on_rising(bool si) override;
    void on_falling() override;
    void on_byte(uint8_t byte);
    void arm(std::vector<uint8_t> answer, bool streaming = false);
    void arm_id(std::vector<uint8_t> answer);
    uint32_t address_of(size_t first) const;
    bool may_write() const;
    void start_busy();
    void erase(uint32_t address, uint32_t length);

    SpiFlashChip chip_;
    std::vector<uint8_t> bytes_;
    uint8_t protect_bits_ = 0; // status bits 5:2 and 7
    bool write_enabled_ = false;
    bool status_write_enabled_ = false;
    unsigned busy_left_ = 0;
    bool busy_forever_ = false;
    NvmWriteFaults write_faults_;
    bool aai_active_ = false;
    uint32_t aai_address_ = 0;

    uint8_t shift_ = 0;
    unsigned bits_ = 0;
    std::vector<uint8_t> in_; // bytes clocked in since the select
    // The answer being clocked out: bytes, the bit in flight, and whether
    // it continues from the flash (reads).
    std::vector<uint8_t> answer_;
    size_t answer_byte_ = 0;
    int answer_bit_ = -1;
    bool armed_ = false;
    bool streaming_ = false;
    bool repeating_ = false;
    bool status_stream_ = false;
    uint32_t stream_address_ = 0;

    std::vector<Command> commands_;
    uint64_t programmed_bytes_ = 0;
    uint64_t erases_ = 0;
    uint64_t status_writes_ = 0;
};

} // namespace sim
