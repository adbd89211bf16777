// A 25xx-style SPI EEPROM as the adapters bit-bang it through their NVM
// control registers: clock, chip select, data in and data out.
//
// Commands: 0x05 read status (bit 0 write in progress, always 0 here),
// 0x06 write enable, 0x04 write disable, 0x03 read (sequential), 0x02 write
// (page burst, committed when chip select rises while write-enabled). With
// 8-bit addressing the opcode's bit 3 (0x08) is address bit 8. Addresses are
// byte addresses (word x 2) and alias modulo the size; a word travels low
// byte first.
//
// Timing: DI is sampled on the rising edge of SK while the chip is
// selected; an output bit is presented on the falling edge before the rising
// edge at which software reads it (software reads DO after raising SK).
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "nvm_write_faults.h"
#include "spi_edge_decoder.h"

namespace sim {

class SpiEeprom : public SpiEdgeDecoder {
  public:
    // words: the size in 16-bit words; address_bits: 8 or 16.
    SpiEeprom(size_t words, unsigned address_bits);

    std::vector<uint16_t>& words() { return words_; }
    const std::vector<uint16_t>& words() const { return words_; }
    void set_address_bits(unsigned bits) { address_bits_ = bits; }
    unsigned address_bits() const { return address_bits_; }
    // Page size in bytes for write bursts (a burst wraps inside its page).
    void set_page_size(size_t bytes) { page_size_ = bytes; }

    // The lines: drive(selected, sck, di) from the edge decoder, selected
    // being the chip-select line's active state.

    // ---- observation and faults ----------------------------------------------
    uint64_t write_enables() const { return write_enables_; }
    uint64_t write_commands() const { return write_commands_; }
    uint64_t committed_writes() const { return committed_writes_; }
    uint64_t read_commands() const { return read_commands_; }
    // While set, write commands are accepted but never change the store.
    void set_writes_fail(bool fail) { write_faults_.writes_fail = fail; }
    // Fails the n-th committed write from now (1 = the next one).
    void fail_write_after(uint64_t n) { write_faults_.fail_countdown = n; }
    // A word that writes leave as it is (a word the controller keeps
    // read-only); -1: none.
    void set_read_only_word(int word) { write_faults_.read_only_word = word; }
    // The three above as one record, which the EEPROM write register
    // reaching this part's words applies too.
    NvmWriteFaults& write_faults() { return write_faults_; }

  private:
    enum class Phase { Opcode, Address, ReadData, WriteData, Status, Idle };

    void on_select() override;
    void on_deselect() override;
    void on_rising(bool di) override;
    void on_falling() override;
    uint8_t byte_at(uint32_t address) const;
    void set_byte(uint32_t address, uint8_t value);
    uint32_t size_bytes() const { return static_cast<uint32_t>(words_.size() * 2); }

    std::vector<uint16_t> words_;
    unsigned address_bits_;
    size_t page_size_ = 32;
    bool write_enabled_ = false;
    Phase phase_ = Phase::Idle;
    uint32_t shift_ = 0;
    unsigned bits_ = 0;
    uint8_t opcode_ = 0;
    uint32_t address_ = 0;
    uint8_t out_byte_ = 0;
    int out_bit_ = -1;
    bool output_pending_ = false;
    std::vector<std::pair<uint32_t, uint8_t>> pending_;
    NvmWriteFaults write_faults_;
    uint64_t write_enables_ = 0;
    uint64_t write_commands_ = 0;
    uint64_t committed_writes_ = 0;
    uint64_t read_commands_ = 0;
};

} // namespace sim
