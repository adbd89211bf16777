// Two I2C parts that sit between a controller and a module cage: a retimer
// with 16-bit registers reached by the combined protocol, and the port
// expander whose output pin holds the retimer's reset line.
//
// Combined protocol (bytes after the address byte):
//   write: H L VH VL C    register (H >> 1) << 8 | L, H bit 0 clear, value VH VL
//   read:  H L C, then a read transfer answering VH VL C   (H bit 0 set)
// C is the one's complement of the end-around-carry sum of the bytes before
// it (after the address). A request whose check byte is wrong is not
// acknowledged and does nothing.
//
// Port expander (byte registers, the usual offset-then-data rules): 1 the
// output register, 3 the direction register (a clear bit drives its pin).
// Output bit 1, driven, is the retimer's reset line, active low: pulsing it
// low resets the retimer.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <vector>

#include "i2c_bus.h"

namespace sim {

class I2cRetimer : public I2cDevice {
  public:
    static constexpr uint16_t kIdentity = 0x0000; // the part's identity, 0x3E5
    static constexpr uint16_t kIdentityValue = 0x03E5;
    static constexpr uint16_t kScratch = 0x0002;
    static constexpr uint16_t kGlobalId = 0x0181;     // reads 1 once out of reset
    static constexpr uint16_t kEepromStatus = 0x5001; // bit 0: its own EEPROM loaded

    // At 0xBE, or at 0xB0 where a board strap moves it.
    explicit I2cRetimer(uint8_t bus_address = 0xBE);

    bool own_protocol() const override { return true; }
    void begin(bool read) override;
    bool receive(uint8_t byte) override;
    uint8_t transmit() override;

    // Registers (unset ones read 0).
    uint16_t get(uint16_t reg) const;
    void set(uint16_t reg, uint16_t value) { registers_[reg] = value; }

    // The reset line: asserted holds the retimer in reset; the release
    // restarts it (scratch cleared, identity and EEPROM status back).
    void set_reset(bool asserted);
    bool in_reset() const { return in_reset_; }

    // ---- faults --------------------------------------------------------------------
    bool never_out_of_reset = false; // the identity never reads 1
    bool eeprom_not_loaded = false;  // bit 0 of the EEPROM status stays clear

    // ---- observation ---------------------------------------------------------------
    struct Access {
        bool write;
        uint16_t reg;
        uint16_t value;
    };
    const std::vector<Access>& log() const { return log_; }
    void clear_log() { log_.clear(); }
    // The values written to one register, in order.
    std::vector<uint16_t> writes_to(uint16_t reg) const;
    uint64_t resets() const { return resets_; }
    uint64_t bad_checks() const { return bad_checks_; }

  private:
    void restart();

    std::map<uint16_t, uint16_t> registers_;
    std::vector<uint8_t> request_;
    std::vector<uint8_t> reply_;
    size_t reply_at_ = 0;
    bool read_armed_ = false;
    uint16_t read_reg_ = 0;
    bool in_reset_ = false;
    std::vector<Access> log_;
    uint64_t resets_ = 0;
    uint64_t bad_checks_ = 0;
};

class I2cPortExpander : public I2cDevice {
  public:
    static constexpr uint8_t kOutput = 1;
    static constexpr uint8_t kDirection = 3;

    explicit I2cPortExpander(uint8_t bus_address = 0xE0, std::shared_ptr<I2cRetimer> retimer = {});

    bool own_protocol() const override { return true; }
    void begin(bool read) override;
    bool receive(uint8_t byte) override;
    uint8_t transmit() override;

  private:
    void update_reset_line();

    std::shared_ptr<I2cRetimer> retimer_;
    bool offset_expected_ = false;
    uint8_t offset_ = 0;
};

// The check byte of the combined protocol over `bytes`.
uint8_t I2cCombinedCheck(const uint8_t* bytes, size_t count);

} // namespace sim
