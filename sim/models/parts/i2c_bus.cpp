/*
 * Plays the slave side of an I2C bus from the levels the controller drives. drive() turns level
 * changes into START, STOP and clock edges: rising edges sample bits, falling edges change the
 * slave's data line and advance the phase. Completed bytes go to the device at the current
 * address, either through its register array and a shared offset or through its own protocol
 * hooks. Devices are looked up again at each step, so one may be removed in the middle of a
 * transfer.
 */
#include "i2c_bus.h"

namespace sim {

void I2cBus::add_device(std::shared_ptr<I2cDevice> device) {
    // The read/write bit is masked off, so 0xA0 and 0xA1 name the same slot and a later device
    // replaces the earlier one.
    devices_[static_cast<uint8_t>(device->address & 0xFE)] = std::move(device);
}

void I2cBus::add_device(uint8_t address, const std::vector<uint8_t>& bytes) {
    auto device = std::make_shared<I2cDevice>(address);
    for (size_t i = 0; i < bytes.size() && i < device->regs.size(); ++i)
        device->regs[i] = bytes[i];
    add_device(std::move(device));
}

void I2cBus::remove_device(uint8_t address) { devices_.erase(static_cast<uint8_t>(address & 0xFE)); }

I2cDevice* I2cBus::device(uint8_t address) {
    auto it = devices_.find(static_cast<uint8_t>(address & 0xFE));
    return it == devices_.end() ? nullptr : it->second.get();
}

uint64_t I2cBus::transfers(uint8_t address) const {
    auto it = transfers_.find(static_cast<uint8_t>(address & 0xFE));
    return it == transfers_.end() ? 0 : it->second;
}

uint64_t I2cBus::unanswered(uint8_t address) const {
    auto it = unanswered_by_address_.find(static_cast<uint8_t>(address & 0xFE));
    return it == unanswered_by_address_.end() ? 0 : it->second;
}

void I2cBus::drive(bool scl, bool sda) {
    const bool old_scl = master_scl_;
    // Taken before master_sda_ changes, and as the combined level of both sides: while a slave
    // holds the line low, the controller's own change is no START or STOP.
    const bool old_sda = this->sda();
    master_sda_ = sda;
    // A data change while the clock stays high is a START or a STOP.
    if (old_scl && scl) {
        const bool new_sda = this->sda();
        if (old_sda && !new_sda)
            on_start();
        else if (!old_sda && new_sda)
            on_stop();
    }
    master_scl_ = scl;
    if (!old_scl && scl)
        on_rising();
    else if (old_scl && !scl)
        on_falling();
}

// address_ and offset_ are kept on purpose: after a write that sets the offset, a repeated START
// can read from that offset. Clearing the bit count drops the stray bit sampled when the clock
// rose before the START.
void I2cBus::on_start() {
    ++starts_;
    phase_ = Phase::Address;
    ack_pending_ = false;
    slave_sda_ = true;
    shift_ = 0;
    bits_ = 0;
}

void I2cBus::on_stop() {
    ++stops_;
    if (I2cDevice* target = device(address_); target != nullptr && target->own_protocol())
        target->end();
    phase_ = Phase::Idle;
    ack_pending_ = false;
    slave_sda_ = true;
}

void I2cBus::on_rising() {
    const bool bit = sda();
    switch (phase_) {
    case Phase::Address:
    case Phase::Receive:
        shift_ = static_cast<uint8_t>(shift_ << 1 | (bit ? 1 : 0));
        // The acknowledge is not driven here but on the next falling edge, because the data line
        // must hold still while the clock is high.
        if (++bits_ == 8) {
            bits_ = 0;
            byte_received(shift_);
            shift_ = 0;
        }
        break;
    case Phase::MasterAck:
        master_acked_ = !bit;
        break;
    default:
        break;
    }
}

void I2cBus::byte_received(uint8_t byte) {
    if (phase_ == Phase::Address) {
        // The low bit is the direction: 0xA1 selects the device at 0xA0 and leads to Transmit,
        // 0xA0 leads to Receive.
        address_ = static_cast<uint8_t>(byte & 0xFE);
        if (device(address_) == nullptr) {
            ++unanswered_;
            ++unanswered_by_address_[address_];
            // With no acknowledge pending, the data line stays released, which the controller
            // reads as a refusal. Later bits are ignored until the next START.
            phase_ = Phase::Idle;
            return;
        }
        ++transfers_[address_];
        ack_pending_ = true;
        if (byte & 1) {
            after_ack_ = Phase::Transmit;
        } else {
            after_ack_ = Phase::Receive;
            offset_expected_ = true;
        }
        if (I2cDevice* target = device(address_); target->own_protocol()) {
            // The device interprets every byte itself, so the first one must not be taken as a
            // register offset.
            offset_expected_ = false;
            target->begin((byte & 1) != 0);
        }
        return;
    }
    if (I2cDevice* target = device(address_); target != nullptr && target->own_protocol()) {
        if (!target->receive(byte)) {
            phase_ = Phase::Idle; // not acknowledged
            return;
        }
        ++target->writes;
        ack_pending_ = true;
        after_ack_ = Phase::Receive;
        return;
    }
    // A byte written to the device: the register offset first, then data.
    if (offset_expected_) {
        offset_ = byte;
        offset_expected_ = false;
    } else {
        I2cDevice* target = device(address_);
        if (target == nullptr) { // taken off the bus mid-transfer
            phase_ = Phase::Idle;
            return;
        }
        target->regs[offset_] = byte;
        ++target->writes;
        // The cast wraps the offset, so the byte after register 255 goes to register 0.
        offset_ = static_cast<uint8_t>(offset_ + 1);
    }
    ack_pending_ = true;
    after_ack_ = Phase::Receive;
}

void I2cBus::present_next_byte() {
    I2cDevice* source = device(address_);
    if (source == nullptr) { // taken off the bus mid-transfer
        slave_sda_ = true;
        phase_ = Phase::Idle;
        return;
    }
    if (source->own_protocol()) {
        out_byte_ = source->transmit();
    } else {
        out_byte_ = source->regs[offset_];
        // The offset advances when a byte is loaded, not when it has been clocked out: reading two
        // bytes from 0x10 leaves it at 0x12.
        offset_ = static_cast<uint8_t>(offset_ + 1);
    }
    out_bit_ = 7;
    // Bit 7 goes out at once, on the falling edge that called this, so it is stable before the
    // next rising edge.
    slave_sda_ = ((out_byte_ >> out_bit_) & 1) != 0;
    phase_ = Phase::Transmit;
}

void I2cBus::on_falling() {
    // This must come before the switch: the phase is still Address or Receive here, and the
    // pending flag alone marks the end of the eighth clock.
    if (ack_pending_) {
        ack_pending_ = false;
        slave_sda_ = false; // acknowledge during the ninth clock
        phase_ = Phase::SlaveAck;
        return;
    }
    switch (phase_) {
    case Phase::SlaveAck:
        slave_sda_ = true;
        // The ninth clock is over, so the line is released and the direction chosen by the address
        // byte takes effect.
        phase_ = after_ack_;
        bits_ = 0;
        shift_ = 0;
        if (phase_ == Phase::Transmit)
            present_next_byte();
        break;
    case Phase::Transmit:
        // Bit 7 is already out, so seven falling edges bring bits 6 to 0 and the eighth makes
        // out_bit_ -1, freeing the line for the controller's acknowledge.
        if (--out_bit_ >= 0) {
            slave_sda_ = ((out_byte_ >> out_bit_) & 1) != 0;
        } else {
            slave_sda_ = true;
            phase_ = Phase::MasterAck;
            master_acked_ = false;
        }
        break;
    case Phase::MasterAck:
        // Another byte is loaded only if the controller held the line low in the ninth clock;
        // otherwise the slave stays silent until a START.
        if (master_acked_)
            present_next_byte();
        else
            phase_ = Phase::Idle;
        break;
    default:
        break;
    }
}

} // namespace sim
