// A bit-level I2C master for tests of the bus and of the devices on it:
// START, STOP, bytes out with the slave's acknowledge, bytes in.
#pragma once

#include <cstdint>

#include "models/parts/i2c_bus.h"

namespace module3_test {

class I2cMaster {
  public:
    explicit I2cMaster(sim::I2cBus& bus) : bus_(bus) {}
    void start() {
        set(true, true);
        set(true, false);
        set(false, false);
    }
    void stop() {
        set(false, false);
        set(true, false);
        set(true, true);
    }
    bool write_byte(uint8_t byte) {
        for (int i = 7; i >= 0; --i)
            clock_bit((byte >> i) & 1);
        return !clock_bit(true); // acknowledge reads low
    }
    uint8_t read_byte(bool ack) {
        uint8_t byte = 0;
        for (int i = 0; i < 8; ++i)
            byte = static_cast<uint8_t>(byte << 1 | (clock_bit(true) ? 1 : 0));
        clock_bit(!ack);
        return byte;
    }

  private:
    void set(bool scl, bool sda) {
        scl_ = scl;
        sda_ = sda;
        bus_.drive(scl, sda);
    }
    bool clock_bit(bool bit) {
        set(false, bit);
        set(true, bit);
        const bool level = bus_.sda();
        set(false, bit);
        return level;
    }
    sim::I2cBus& bus_;
    bool scl_ = true;
    bool sda_ = true;
};

} // namespace module3_test
