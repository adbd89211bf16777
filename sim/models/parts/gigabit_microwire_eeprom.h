// A 93Cxx-style Microwire EEPROM as the oldest gigabit controllers bit-bang
// it: chip select active high, a start bit and a two-bit opcode, the word
// address, 16 data bits, most significant bit first.
//
// Commands: 10 read, 01 write (needs erase/write enable), 00 with the
// address's top bits 11 erase/write enable and 00 erase/write disable. DI is
// sampled on the rising edge of SK; on a read the part answers each rising
// edge after the address with the next data bit (software reads DO after
// raising SK). A write is programmed when chip select falls; while the part
// is selected again DO reads 1 (ready), or 0 while a write that never
// completes is pending.
//
// Two extensions a board may turn on: the dummy zero (after a read's last
// address bit the part drives DO low until the first data bit, which is how
// software sizes a part by counting address bits), and the instruction log
// (every complete instruction with its address and a write's data).
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "nvm_write_faults.h"

namespace sim {

class MicrowireEeprom {
  public:
    MicrowireEeprom(size_t words, unsigned address_bits);

    std::vector<uint16_t>& words() { return words_; }
    unsigned address_bits() const { return address_bits_; }
    bool drive(bool cs, bool sk, bool di);
    bool data_out() const { return do_; }

    void set_write_never_completes(bool on) { write_never_completes_ = on; }
    // Writes that complete without taking (shared with the EEPROM write
    // register reaching this part's words).
    NvmWriteFaults& write_faults() { return write_faults_; }
    uint64_t writes() const { return writes_; }

    // DO reads 0 after a read's last address bit (off: it keeps its level).
    void set_dummy_zero(bool on) { dummy_zero_ = on; }

    struct Instruction {
        enum class Kind : uint8_t { Read, Write, EraseWriteEnable, EraseWriteDisable, Other };
        Kind kind;
        uint32_t address;
        uint16_t data; // a write's
        bool operator==(const Instruction&) const = default;
    };
    // The instructions decoded while the log runs (off at the start).
    void log_instructions(bool on) { logging_ = on; }
    const std::vector<Instruction>& instructions() const { return log_; }
    void clear_instructions() { log_.clear(); }

  private:
    enum class Phase { Start, Opcode, Address, ReadData, WriteData, Done };

    void on_rising(bool di);

    std::vector<uint16_t> words_;
    unsigned address_bits_;
    bool cs_ = false;
    bool sk_ = false;
    bool do_ = true;
    bool write_enabled_ = false;
    bool programming_ = false;
    Phase phase_ = Phase::Start;
    uint32_t shift_ = 0;
    unsigned bits_ = 0;
    unsigned opcode_ = 0;
    uint32_t address_ = 0;
    uint16_t pending_ = 0;
    bool write_pending_ = false;
    bool write_never_completes_ = false;
    uint64_t writes_ = 0;
    NvmWriteFaults write_faults_;
    bool dummy_zero_ = false;
    bool logging_ = false;
    std::vector<Instruction> log_;

    void note(Instruction::Kind kind, uint16_t data = 0) {
        if (logging_)
            log_.push_back({kind, address_, data});
    }
};

} // namespace sim
