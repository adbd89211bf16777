// A two-wire (I2C) bus as the boards bit-bang it for pluggable modules and
// sensors: open-drain clock and data lines driven by the controller, and
// byte-register devices (module EEPROM pages, thermal sensors) that
// acknowledge their address. An empty bus acknowledges nothing. The boards
// decode their own line registers and drive the bus with the levels.
//
// Protocol handled: START, 7-bit address + R/W, a register-offset byte on
// writes, data bytes (written at the offset, which advances), repeated
// START, reads from the offset with master acknowledge / no-acknowledge,
// STOP. A slave changes the data line only while the clock is low.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <vector>

namespace sim {

// A byte-register device: 256 registers at its 8-bit bus address
// (read/write bit clear).
//
// A device that speaks a protocol of its own over the bytes (a retimer with
// 16-bit registers and a check byte, a port expander with a side effect)
// answers true to own_protocol() and takes the hooks below in place of the
// register-offset rules.
struct I2cDevice {
    explicit I2cDevice(uint8_t bus_address) : address(bus_address) {}
    virtual ~I2cDevice() = default;
    uint8_t address;
    std::array<uint8_t, 256> regs{};
    uint64_t writes = 0; // data bytes written to it

    virtual bool own_protocol() const { return false; }
    // Its address acknowledged, for a read or a write transfer.
    virtual void begin(bool /*read*/) {}
    // A byte the controller wrote; false leaves it unacknowledged.
    virtual bool receive(uint8_t /*byte*/) { return true; }
    // The next byte the controller reads.
    virtual uint8_t transmit() { return 0xFF; }
    // A STOP ended the transfer.
    virtual void end() {}
};

class I2cBus {
  public:
    // Attaches a device (a test may keep it to look inside); one at an
    // address, the last attached answering.
    void add_device(std::shared_ptr<I2cDevice> device);
    // Adds a device at its 8-bit write address (for example 0xA0) with its
    // register bytes (missing ones 0).
    void add_device(uint8_t address, const std::vector<uint8_t>& bytes);
    void remove_device(uint8_t address);
    I2cDevice* device(uint8_t address);

    // The controller's lines (true = released high). Returns nothing; the
    // levels the controller reads back are scl() and sda().
    void drive(bool scl, bool sda);
    bool scl() const { return master_scl_; }
    bool sda() const { return master_sda_ && slave_sda_; }

    // ---- observation -------------------------------------------------------------
    uint64_t starts() const { return starts_; }
    uint64_t stops() const { return stops_; }
    // Address bytes nobody answered, in all and for one (write) address.
    uint64_t unanswered() const { return unanswered_; }
    uint64_t unanswered(uint8_t address) const;
    // Transfers addressed to a present device, by address.
    uint64_t transfers(uint8_t address) const;

  private:
    enum class Phase { Idle, Address, SlaveAck, Receive, Transmit, MasterAck };

    void on_start();
    void on_stop();
    void on_rising();
    void on_falling();
    void byte_received(uint8_t byte);
    void present_next_byte();

    std::map<uint8_t, std::shared_ptr<I2cDevice>> devices_;
    bool master_scl_ = true;
    bool master_sda_ = true;
    bool slave_sda_ = true;
    Phase phase_ = Phase::Idle;
    Phase after_ack_ = Phase::Idle;
    bool ack_pending_ = false;
    bool master_acked_ = false;
    bool offset_expected_ = false;
    uint8_t address_ = 0;
    uint8_t offset_ = 0;
    uint8_t shift_ = 0;
    unsigned bits_ = 0;
    uint8_t out_byte_ = 0;
    int out_bit_ = -1;
    uint64_t starts_ = 0;
    uint64_t stops_ = 0;
    uint64_t unanswered_ = 0;
    std::map<uint8_t, uint64_t> transfers_;
    std::map<uint8_t, uint64_t> unanswered_by_address_;
};

} // namespace sim
