/*
 * Runs the EEPROM's serial protocol as a state machine: rising edges collect opcode, address and
 * data bits, and falling edges shift answers out. Written bytes wait in a list and reach the store
 * when the part is deselected, provided the write enable is set. That enable outlives the session,
 * because it arrives as a command of its own before the write.
 */
#include "spi_eeprom.h"

namespace sim {

SpiEeprom::SpiEeprom(size_t words, unsigned address_bits) : words_(words, 0xFFFF), address_bits_(address_bits) {}

void SpiEeprom::on_select() {
    phase_ = Phase::Opcode;
    shift_ = 0;
    bits_ = 0;
    out_bit_ = -1;
    output_pending_ = false;
    pending_.clear();
}

void SpiEeprom::on_deselect() {
    // The opcode test also catches a write dropped before its address was complete, which has no
    // data but still ends the write enable.
    if (phase_ == Phase::WriteData || (opcode_ & ~0x08u) == 0x02) {
        if (!pending_.empty() && write_enabled_) {
            // Asked once per command, so a burst fails or lands as a whole. The commit is counted
            // either way.
            if (write_faults_.take())
                for (const auto& [address, value] : pending_)
                    set_byte(address, value);
            ++committed_writes_;
        }
        // A write cycle ends the write enable, taken or not.
        write_enabled_ = false;
    }
    pending_.clear();
    phase_ = Phase::Idle;
    out_ = true;
}

void SpiEeprom::on_rising(bool di) {
    switch (phase_) {
    case Phase::Opcode:
        shift_ = shift_ << 1 | (di ? 1u : 0u);
        if (++bits_ < 8)
            return;
        opcode_ = static_cast<uint8_t>(shift_);
        shift_ = 0;
        bits_ = 0;
        // With 8-bit addressing bit 3 is masked out, so 0x0B is read as 0x03; with other widths
        // all eight bits must match.
        switch (opcode_ & (address_bits_ == 8 ? ~0x08u : 0xFFu)) {
        case 0x06:
            write_enabled_ = true;
            ++write_enables_;
            phase_ = Phase::Idle;
            break;
        case 0x04:
            write_enabled_ = false;
            phase_ = Phase::Idle;
            break;
        case 0x05:
            phase_ = Phase::Status;
            out_byte_ = 0; // never busy: writes complete at once
            output_pending_ = true;
            break;
        case 0x03:
            ++read_commands_;
            phase_ = Phase::Address;
            break;
        case 0x02:
            ++write_commands_;
            phase_ = Phase::Address;
            break;
        default:
            phase_ = Phase::Idle;
            break;
        }
        return;
    case Phase::Address:
        shift_ = shift_ << 1 | (di ? 1u : 0u);
        if (++bits_ < address_bits_)
            return;
        address_ = shift_;
        // For example, opcode 0x0B with address byte 0x10 gives 0x110, which a 256-byte part then
        // reduces to 0x010.
        if (address_bits_ == 8 && (opcode_ & 0x08u) != 0)
            address_ |= 0x100u;
        address_ %= size_bytes();
        shift_ = 0;
        bits_ = 0;
        if ((opcode_ & ~0x08u) == 0x03) {
            phase_ = Phase::ReadData;
            out_byte_ = byte_at(address_);
            output_pending_ = true;
        } else {
            phase_ = Phase::WriteData;
        }
        return;
    case Phase::WriteData:
        shift_ = shift_ << 1 | (di ? 1u : 0u);
        if (++bits_ < 8)
            return;
        pending_.emplace_back(address_, static_cast<uint8_t>(shift_));
        // The burst wraps inside its page.
        {
            // With 32-byte pages, the byte after address 0x3F goes to 0x20, not 0x40. A page size
            // of zero would divide by zero.
            const uint32_t page = static_cast<uint32_t>(page_size_);
            address_ = (address_ / page) * page + (address_ + 1) % page;
        }
        shift_ = 0;
        bits_ = 0;
        return;
    case Phase::ReadData:
    case Phase::Status:
        // Output phases: a rising edge ends the bit that was presented.
        if (out_bit_ == 0) {
            // Loads the next byte without touching the output line, so the master can still sample
            // bit 0 after this edge. Reads run on from the last byte to address 0; status repeats
            // the same byte.
            if (phase_ == Phase::ReadData) {
                address_ = (address_ + 1) % size_bytes();
                out_byte_ = byte_at(address_);
            }
            output_pending_ = true;
            out_bit_ = -1;
        }
        return;
    case Phase::Idle:
        return;
    }
}

void SpiEeprom::on_falling() {
    if (phase_ != Phase::ReadData && phase_ != Phase::Status)
        return;
    // The falling edge after the last command bit presents bit 7, ready for the master's next
    // rising edge.
    if (output_pending_) {
        output_pending_ = false;
        out_bit_ = 7;
    } else if (out_bit_ > 0) {
        --out_bit_;
    } else {
        return;
    }
    out_ = ((out_byte_ >> out_bit_) & 1u) != 0;
}

uint8_t SpiEeprom::byte_at(uint32_t address) const {
    // Even addresses are the low half of a word: byte address 5 is the high byte of word 2.
    const uint16_t word = words_[(address / 2) % words_.size()];
    return (address & 1u) ? static_cast<uint8_t>(word >> 8) : static_cast<uint8_t>(word);
}

void SpiEeprom::set_byte(uint32_t address, uint8_t value) {
    // The check takes a word index, so both bytes of a kept word are skipped while the rest of the
    // burst is stored.
    if (write_faults_.keeps((address / 2) % words_.size()))
        return;
    uint16_t& word = words_[(address / 2) % words_.size()];
    if (address & 1u)
        word = static_cast<uint16_t>((word & 0x00FF) | value << 8);
    else
        word = static_cast<uint16_t>((word & 0xFF00) | value);
}

} // namespace sim
