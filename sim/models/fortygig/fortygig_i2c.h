// The 40-gigabit controller's I2C side: one I2C bus behind each of its four
// MDIO/I2C ports, the per-port I2C command registers that run one 16-bit
// transfer each, and port 0's parameter register through which software
// bit-bangs that port's bus; and the devices that speak the board's
// combined 16-bit register frame.
//
// Command register 0x881E0 + 4p (one block mounted at 0x88100 with the
// MDIO block): a write starts a transfer with the device at 0xA0 | bits
// 26:24 << 1 of port p's bus, its byte register at bits 23:16; bit 27 set
// reads the word there (the byte at the offset in bits 7:0, the next one in
// bits 15:8), clear writes bits 15:0 the same way. Bit 29 (ready) reads 0
// for the configured number of reads after the write, then 1; bit 31
// (error) comes with it when no plain byte-register device answers at the
// address. Bits 28 and 30 keep what was written.
//
// Parameter register 0x881AC + 4p: port 0's is an I2cLinesBlock (bit 8
// bit-bang enable, clock out 9, in 14, released 13; data out 10, in 12,
// released 11) on port 0's bus; the other ports' registers are plain.
//
// A combined-frame device (FortygigCombinedDevice) takes, after its write
// address, the offset bytes (bits 14:8 of the register in bits 7:1 of the
// first, bit 0 set for a read, then bits 7:0), for a write the value high
// byte first, and a check byte: the complement of the end-around-carry sum
// of the bytes after the address. After a repeated start with its read
// address it answers a write with 0xFF (0xFE when the check byte was wrong
// or it refuses the request) and a read with the value, high byte first,
// and the check byte of the two (0xBA 0xDA 0xBD when it refuses). Its
// registers are its own, or an outside PHY's (device 0) when built on one.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <span>
#include <vector>

#include "models/parts/external_phy.h"
#include "models/parts/i2c_bus.h"
#include "models/parts/i2c_lines_block.h"
#include "models/parts/register_block.h"

namespace sim {

class FortygigI2cBlock : public RegisterBlock {
  public:
    static constexpr uint32_t kBase = 0x88100;                     // mounted at the MDIO block's base
    static constexpr uint32_t kParameters = 0xAC, kCommand = 0xE0; // from the base, four ports each
    static constexpr unsigned kPorts = 4;
    static constexpr uint32_t kRead = 1u << 27, kReady = 1u << 29, kError = 1u << 31;
    // Port 0's parameter bits.
    static constexpr uint32_t kBitBang = 1u << 8, kClockOut = 1u << 9, kDataOut = 1u << 10, kDataRelease = 1u << 11,
                              kDataIn = 1u << 12, kClockRelease = 1u << 13, kClockIn = 1u << 14;

    struct Faults {
        unsigned i2c_busy_reads = 0; // reads of a command register without ready after a command
        bool i2c_never_ready = false;
    };
    struct Counters {
        uint64_t i2c_commands = 0; // transfers run through the command registers, every port
    };

    FortygigI2cBlock(Faults& faults, Counters& counters);

    std::span<const RegisterSpec> rows() const override;
    void reset() override { busy_left_ = {}; }

    I2cBus& bus(unsigned port) { return buses_[port % kPorts]; }
    // Port 0's lines, mounted by the board at kBase + kParameters.
    I2cLinesBlock& lines() { return lines_; }

  private:
    uint32_t read_command(uint32_t offset, uint32_t value);
    void write_command(uint32_t offset, uint32_t before, uint32_t value);

    static const RegisterSpec kRows[];

    Faults* faults_;
    Counters* counters_;
    std::array<I2cBus, kPorts> buses_;
    I2cLinesBlock lines_;
    std::array<unsigned, kPorts> busy_left_{};
};

class FortygigCombinedDevice : public I2cDevice {
  public:
    // A device with registers of its own, or one in front of an outside
    // PHY's registers (device 0).
    explicit FortygigCombinedDevice(uint8_t bus_address, std::shared_ptr<ExternalPhy> phy = {});

    bool own_protocol() const override { return true; }
    void begin(bool read) override;
    bool receive(uint8_t byte) override;
    uint8_t transmit() override;

    uint16_t get(uint16_t reg) const;
    void set(uint16_t reg, uint16_t value);

    // ---- faults ----------------------------------------------------------------------
    // The next n requests are refused (a read answers 0xBADA 0xBD, a write
    // 0xFE).
    unsigned refuse = 0;

    // ---- observation -------------------------------------------------------------------
    // Every request, the bytes after the write address (check byte last).
    const std::vector<std::vector<uint8_t>>& requests() const { return requests_; }
    void clear_log() { requests_.clear(); }
    uint64_t bad_checks() const { return bad_checks_; }

  private:
    void answer();

    std::shared_ptr<ExternalPhy> phy_;
    std::map<uint16_t, uint16_t> registers_;
    std::vector<uint8_t> request_;
    std::vector<uint8_t> reply_;
    size_t reply_at_ = 0;
    std::vector<std::vector<uint8_t>> requests_;
    uint64_t bad_checks_ = 0;
};

// The check byte of the combined frame over `bytes`.
uint8_t FortygigCombinedCheck(std::span<const uint8_t> bytes);

} // namespace sim
