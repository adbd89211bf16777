/*
 * Runs 16-bit transfers from the command registers against the device on each port's bus, and
 * models a device that speaks a checked register frame instead. A command write completes its
 * transfer at once and stores the result; later reads of the register only hide the ready and
 * error bits for a while. The frame device collects bytes in receive(), acts when the request is
 * complete and hands its reply out through transmit() after a read start.
 */
#include "fortygig_i2c.h"

namespace sim {

// clang-format off
const RegisterSpec FortygigI2cBlock::kRows[] = {
    {.name = "GLGEN_I2CPARAMS", .offset = kParameters + 4, .access = Access::ReadWrite, .count = kPorts - 1},
    {.name = "GLGEN_I2CCMD", .offset = kCommand, .access = Access::ReadWrite, .reset = kReady, .count = kPorts,
     .on_read = read_hook<&FortygigI2cBlock::read_command>(),
     .on_write = write_hook<&FortygigI2cBlock::write_command>()},
    {.name = "GLGEN_I2CCMD.STATUS", .offset = kCommand, .access = Access::ReadWrite, .reset = kReady,
     .bits = kError | kReady | 0xFFFFu, .driven = true, .count = kPorts},
};
// clang-format on

std::span<const RegisterSpec> FortygigI2cBlock::rows() const { return kRows; }

// Port 0's lines hold on to buses_[0], so buses_ must stay declared before lines_.
FortygigI2cBlock::FortygigI2cBlock(Faults& faults, Counters& counters)
    : faults_(&faults), counters_(&counters),
      lines_(0,
             {.clock = {.out = kClockOut, .in = kClockIn, .release = kClockRelease},
              .data = {.out = kDataOut, .in = kDataIn, .release = kDataRelease},
              .bit_bang = kBitBang},
             buses_[0]) {}

// Masks only the value returned, never the stored result. With two busy reads configured, the
// first two show neither ready nor error and the third shows the real outcome.
uint32_t FortygigI2cBlock::read_command(uint32_t offset, uint32_t value) {
    unsigned& busy = busy_left_[(offset - kCommand) / 4];
    if (faults_->i2c_never_ready)
        return value & ~(kReady | kError);
    if (busy > 0) {
        --busy;
        return value & ~(kReady | kError);
    }
    return value;
}

void FortygigI2cBlock::write_command(uint32_t offset, uint32_t, uint32_t value) {
    const unsigned port = (offset - kCommand) / 4;
    ++counters_->i2c_commands;
    // Bits 26:24 equal to 1 select address 0xA2.
    const auto address = static_cast<uint8_t>(0xA0u | ((value >> 24) & 0x7u) << 1);
    const auto at = static_cast<uint8_t>(value >> 16);
    // The offset wraps within a byte, so a transfer at 0xFF takes its second byte from 0x00.
    const auto next = static_cast<uint8_t>(at + 1);
    const bool read = (value & kRead) != 0;
    // Ready and error are the model's to set, so whatever software wrote there is discarded.
    uint32_t result = (value & ~(kReady | kError)) | kReady;
    I2cDevice* device = buses_[port].device(address);
    // A device with its own protocol has no plain byte registers to serve and is reported like an
    // absent one.
    if (device == nullptr || device->own_protocol()) {
        result |= kError;
    } else if (read) {
        result = (result & ~0xFFFFu) | device->regs[at] | static_cast<uint32_t>(device->regs[next]) << 8;
    } else {
        device->regs[at] = static_cast<uint8_t>(value);
        device->regs[next] = static_cast<uint8_t>(value >> 8);
        device->writes += 2;
    }
    set(offset, result);
    // Failed transfers are also held busy, so the error appears no sooner than a success would.
    busy_left_[port] = faults_->i2c_busy_reads;
}

// ---- the combined frame ----------------------------------------------------------------------

namespace fortygig_i2c {

// The carry is folded back in: 0xF0 + 0x20 = 0x110 becomes 0x11. One fold is enough, as even 0xFF
// + 0xFF ends at 0xFF.
uint8_t CarrySum(uint8_t a, uint8_t b) {
    uint16_t sum = static_cast<uint16_t>(a + b);
    sum = static_cast<uint16_t>(sum + (sum >> 8));
    return static_cast<uint8_t>(sum);
}

} // namespace fortygig_i2c

// Bytes 0x12 and 0x34 sum to 0x46 and give 0xB9; no bytes give 0xFF.
uint8_t FortygigCombinedCheck(std::span<const uint8_t> bytes) {
    uint8_t sum = 0;
    for (uint8_t byte : bytes)
        sum = fortygig_i2c::CarrySum(sum, byte);
    return static_cast<uint8_t>(~sum);
}

FortygigCombinedDevice::FortygigCombinedDevice(uint8_t bus_address, std::shared_ptr<ExternalPhy> phy)
    : I2cDevice(bus_address), phy_(std::move(phy)) {}

// Without a PHY, a register that was never set reads 0.
uint16_t FortygigCombinedDevice::get(uint16_t reg) const {
    if (phy_)
        return phy_->read(0, reg);
    const auto found = registers_.find(reg);
    return found == registers_.end() ? 0 : found->second;
}

void FortygigCombinedDevice::set(uint16_t reg, uint16_t value) {
    if (phy_)
        phy_->write(0, reg, value);
    else
        registers_[reg] = value;
}

// A read start only rewinds the reply, because the request before it has already produced it; a
// write start discards both.
void FortygigCombinedDevice::begin(bool read) {
    if (read) {
        reply_at_ = 0;
        return;
    }
    request_.clear();
    reply_.clear();
}

bool FortygigCombinedDevice::receive(uint8_t byte) {
    request_.push_back(byte);
    const bool read = (request_[0] & 1u) != 0;
    // Bit 0 of the first byte fixes the length at 3 for a read or 5 for a write. The test is for
    // equality, so surplus bytes do not trigger a second answer.
    if (request_.size() == (read ? 3u : 5u))
        answer();
    return true;
}

void FortygigCombinedDevice::answer() {
    requests_.push_back(request_);
    const bool read = (request_[0] & 1u) != 0;
    const size_t checked = request_.size() - 1;
    const bool good = FortygigCombinedCheck({request_.data(), checked}) == request_[checked];
    if (!good)
        ++bad_checks_;
    // A pending refusal is used up by this request even if its check byte was wrong as well.
    const bool refused = refuse > 0;
    if (refused)
        --refuse;
    // First byte 0x03 and second 0x10 name register 0x110; bit 0 of the first is the read flag.
    const auto reg = static_cast<uint16_t>((request_[0] >> 1) << 8 | request_[1]);
    if (read) {
        if (!good || refused) {
            reply_ = {0xBA, 0xDA, 0xBD};
            return;
        }
        const uint16_t value = get(reg);
        const uint8_t pair[2] = {static_cast<uint8_t>(value >> 8), static_cast<uint8_t>(value)};
        reply_ = {pair[0], pair[1], FortygigCombinedCheck(pair)};
        return;
    }
    if (!good || refused) {
        reply_ = {0xFE};
        return;
    }
    set(reg, static_cast<uint16_t>(request_[2] << 8 | request_[3]));
    reply_ = {0xFF};
}

// Past the end of the reply, or when no request was completed, the device returns 0xFF.
uint8_t FortygigCombinedDevice::transmit() { return reply_at_ < reply_.size() ? reply_[reply_at_++] : 0xFF; }

} // namespace sim
