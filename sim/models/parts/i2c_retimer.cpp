/*
 * Models a retimer and a port expander as I2C devices fed byte by byte. In a write transfer the
 * retimer collects bytes until the check byte completes a request. A read request only arms a
 * register; the read transfer after it builds the three-byte reply that transmit hands out. The
 * expander stores bytes at a moving offset and, after each stored byte, passes the state of its
 * reset pin to the retimer it shares.
 */
#include "i2c_retimer.h"

namespace sim {

uint8_t I2cCombinedCheck(const uint8_t* bytes, size_t count) {
    uint32_t sum = 0;
    for (size_t i = 0; i < count; ++i) {
        sum += bytes[i];
        // Folding the carry back after each byte keeps the sum within 8 bits: 0xFF + 0x02 = 0x101
        // becomes 0x02, and the check byte is then 0xFD.
        sum = (sum & 0xFF) + (sum >> 8); // end-around carry
    }
    return static_cast<uint8_t>(~sum);
}

// ---- retimer -----------------------------------------------------------------------------------

I2cRetimer::I2cRetimer(uint8_t bus_address) : I2cDevice(bus_address) {
    registers_[kIdentity] = kIdentityValue;
    restart();
}

void I2cRetimer::restart() {
    registers_[kScratch] = 0;
    registers_[kGlobalId] = never_out_of_reset ? 0 : 1;
    const uint16_t status = registers_[kEepromStatus];
    // Only bit 0 is touched, so the other stored status bits survive a restart.
    registers_[kEepromStatus] = eeprom_not_loaded ? (status & ~1u) : (status | 1u);
}

uint16_t I2cRetimer::get(uint16_t reg) const {
    const auto found = registers_.find(reg);
    return found == registers_.end() ? 0 : found->second;
}

void I2cRetimer::set_reset(bool asserted) {
    // Only changes of level act: the count rises on assertion, the restart comes on release. The
    // expander calls this after every data byte, so repeating a level must do nothing.
    if (asserted && !in_reset_)
        ++resets_;
    if (!asserted && in_reset_)
        restart();
    in_reset_ = asserted;
}

void I2cRetimer::begin(bool read) {
    if (!read) {
        request_.clear();
        read_armed_ = false;
        return;
    }
    reply_.clear();
    reply_at_ = 0;
    if (!read_armed_ || in_reset_)
        return; // nothing asked for: reads all ones
    const uint16_t value = get(read_reg_);
    const uint8_t bytes[2] = {static_cast<uint8_t>(value >> 8), static_cast<uint8_t>(value)};
    reply_ = {bytes[0], bytes[1], I2cCombinedCheck(bytes, 2)};
    log_.push_back({false, read_reg_, value});
    // One request arms one reply; a second read transfer without a new request gets 0xFF bytes.
    read_armed_ = false;
}

bool I2cRetimer::receive(uint8_t byte) {
    if (in_reset_)
        return false;
    request_.push_back(byte);
    const bool read = (request_[0] & 1) != 0;
    // The shift drops the read flag in bit 0: bytes 0x03 0x81 are a read of register 0x0181.
    const uint16_t reg = request_.size() >= 2 ? static_cast<uint16_t>((request_[0] >> 1) << 8 | request_[1]) : 0;
    if (read && request_.size() == 3) {
        if (I2cCombinedCheck(request_.data(), 2) != byte) {
            ++bad_checks_;
            request_.clear();
            return false;
        }
        read_armed_ = true;
        read_reg_ = reg;
        return true;
    }
    if (!read && request_.size() == 5) {
        if (I2cCombinedCheck(request_.data(), 4) != byte) {
            ++bad_checks_;
            request_.clear();
            return false;
        }
        const uint16_t value = static_cast<uint16_t>(request_[2] << 8 | request_[3]);
        registers_[reg] = value;
        log_.push_back({true, reg, value});
        return true;
    }
    // Bytes beyond a request are not taken.
    return request_.size() < (read ? 3u : 5u);
}

uint8_t I2cRetimer::transmit() { return reply_at_ < reply_.size() ? reply_[reply_at_++] : 0xFF; }

std::vector<uint16_t> I2cRetimer::writes_to(uint16_t reg) const {
    std::vector<uint16_t> values;
    for (const Access& access : log_)
        if (access.write && access.reg == reg)
            values.push_back(access.value);
    return values;
}

// ---- port expander ---------------------------------------------------------------------------

I2cPortExpander::I2cPortExpander(uint8_t bus_address, std::shared_ptr<I2cRetimer> retimer)
    : I2cDevice(bus_address), retimer_(std::move(retimer)) {
    regs[kOutput] = 0xFF;
    regs[kDirection] = 0xFF; // every pin an input after power-up
}

// A read transfer leaves offset_ alone, so it continues from where the last write transfer put it.
void I2cPortExpander::begin(bool read) {
    if (!read)
        offset_expected_ = true;
}

bool I2cPortExpander::receive(uint8_t byte) {
    if (offset_expected_) {
        offset_ = byte;
        offset_expected_ = false;
        return true;
    }
    regs[offset_] = byte;
    offset_ = static_cast<uint8_t>(offset_ + 1);
    update_reset_line();
    return true;
}

uint8_t I2cPortExpander::transmit() {
    const uint8_t value = regs[offset_];
    offset_ = static_cast<uint8_t>(offset_ + 1);
    return value;
}

void I2cPortExpander::update_reset_line() {
    if (!retimer_)
        return;
    constexpr uint8_t kResetPin = 0x2;
    const bool driven = (regs[kDirection] & kResetPin) == 0;
    // An undriven pin never asserts reset, which is the power-up state. Direction 0xFD with output
    // 0xFD drives the pin low and asserts it.
    retimer_->set_reset(driven && (regs[kOutput] & kResetPin) == 0);
}

} // namespace sim
