// The small microcontroller of a bypass board, as a controller reaches it
// over three software-defined pins: a clock and a data line it drives, and
// a data line the microcontroller drives back.
//
// An exchange starts when the data line falls while the clock is high. The
// microcontroller then takes a 32-bit command, most significant bit first,
// on the rising clock edges, and after each falling edge shows the next bit
// of its answer, most significant first. Once the page (bits 31-30) is in,
// the answer is chosen: page 0 answers the control word with a status bit
// (bit 2) set, page 2 the EEPROM byte selected by an earlier command, or
// for address 1 the log ring's description (base address in bits 0-7, the
// newest entry's index in bits 20-27); pages 1 and 3 answer 0. After the
// 32nd bit the command acts: page 0 with bit 29 stores the control word
// (bits 0-28); page 2 with bit 29 selects an EEPROM address (bits 8-15) and
// with bit 16 also writes the low byte there.
//
// The 256-byte EEPROM keeps a ring of 5-byte log entries (a 32-bit log word,
// low byte first, and an action byte) from the ring's base address.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

namespace sim {

class BypassController {
  public:
    static constexpr unsigned kLogEntries = 44; // indices 0 to 43
    static constexpr unsigned kLogEntryBytes = 5;

    struct Faults {
        bool no_answer = false;       // the data line back stays low: every answer reads 0
        bool no_confirmation = false; // control-word writes are not taken, reads lack the status bit
    };

    // The lines as the controller drives them.
    void drive(bool clock, bool data);
    // The line back.
    bool data_out() const;

    uint32_t control() const { return control_; }
    void set_control(uint32_t value) { control_ = value & 0x1FFFFFFFu; }
    std::array<uint8_t, 256>& eeprom() { return eeprom_; }
    const std::array<uint8_t, 256>& eeprom() const { return eeprom_; }

    // The log ring: its base address and newest entry, and one entry.
    void set_log_ring(uint8_t base, uint8_t newest) {
        log_base_ = base;
        log_newest_ = newest;
    }
    uint8_t log_base() const { return log_base_; }
    uint8_t entry_address(unsigned index) const { return static_cast<uint8_t>(log_base_ + kLogEntryBytes * index); }
    void set_log_entry(unsigned index, uint32_t log_word, uint8_t action);
    uint32_t log_word(unsigned index) const;

    Faults& faults() { return faults_; }
    // Every command taken, in order.
    const std::vector<uint32_t>& commands() const { return commands_; }
    void clear_commands() { commands_.clear(); }
    // EEPROM bytes written by page-2 commands, as (address, value).
    const std::vector<std::pair<uint8_t, uint8_t>>& eeprom_writes() const { return eeprom_writes_; }

  private:
    uint32_t answer_for(uint32_t page) const;
    void act(uint32_t command);

    uint32_t control_ = 0;
    std::array<uint8_t, 256> eeprom_{};
    uint8_t log_base_ = 0;
    uint8_t log_newest_ = 0;
    uint8_t selected_ = 0;
    Faults faults_;

    bool clock_ = true;
    bool data_ = true;
    bool in_exchange_ = false;
    unsigned bits_in_ = 0;
    unsigned falls_ = 0;
    uint32_t command_ = 0;
    uint32_t answer_ = 0;

    std::vector<uint32_t> commands_;
    std::vector<std::pair<uint8_t, uint8_t>> eeprom_writes_;
};

} // namespace sim
