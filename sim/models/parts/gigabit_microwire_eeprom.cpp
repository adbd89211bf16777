/*
 * Decodes a serial EEPROM's instructions from line levels, one drive() call per change. drive()
 * finds the chip select and clock edges, and on_rising() steps a phase machine that collects start
 * bit, opcode, address and data in one shared shift register. A write is only armed there; the
 * falling chip select stores it.
 */
#include "gigabit_microwire_eeprom.h"

namespace sim {

// Words start erased, as 0xFFFF. The word count must not be zero, because addresses are reduced
// modulo it.
MicrowireEeprom::MicrowireEeprom(size_t words, unsigned address_bits)
    : words_(words, 0xFFFF), address_bits_(address_bits) {}

bool MicrowireEeprom::drive(bool cs, bool sk, bool di) {
    if (!cs && cs_) {
        // Chip select falling: a complete write starts programming.
        if (write_pending_) {
            if (!write_never_completes_) {
                const size_t word = address_ % words_.size();
                // Either fault check can keep the old word, yet the write is still counted and
                // programming still starts.
                if (write_faults_.take() && !write_faults_.keeps(word))
                    words_[word] = pending_;
                ++writes_;
            }
            write_pending_ = false;
            programming_ = true;
        }
        phase_ = Phase::Start;
    } else if (cs && !cs_) {
        phase_ = Phase::Start;
        shift_ = 0;
        bits_ = 0;
        // Selected after a write: DO shows whether it is done.
        do_ = programming_ ? !write_never_completes_ : true;
    }
    // This follows the select handling, so a call that raises both lines clocks its bit into a
    // fresh instruction. A clock already high at selection is no edge.
    if (cs && sk && !sk_)
        on_rising(di);
    cs_ = cs;
    sk_ = sk;
    return do_;
}

void MicrowireEeprom::on_rising(bool di) {
    switch (phase_) {
    case Phase::Start:
        if (di) {
            // A start bit ends the ready/busy display, so the next selection shows DO high unless
            // another write came between.
            programming_ = false;
            phase_ = Phase::Opcode;
            shift_ = 0;
            bits_ = 0;
        }
        return;
    case Phase::Opcode:
        shift_ = shift_ << 1 | (di ? 1u : 0u);
        if (++bits_ < 2)
            return;
        opcode_ = shift_;
        shift_ = 0;
        bits_ = 0;
        phase_ = Phase::Address;
        return;
    case Phase::Address:
        shift_ = shift_ << 1 | (di ? 1u : 0u);
        if (++bits_ < address_bits_)
            return;
        address_ = shift_;
        shift_ = 0;
        bits_ = 0;
        switch (opcode_) {
        case 2:
            phase_ = Phase::ReadData;
            note(Instruction::Kind::Read);
            if (dummy_zero_)
                do_ = false;
            break;
        case 1:
            phase_ = Phase::WriteData;
            break;
        case 0: {
            // The top two address bits pick the command: with 6 address bits, 110000 shifted right
            // by 4 gives 3, which enables writes.
            const unsigned top = address_ >> (address_bits_ - 2);
            if (top == 3) {
                write_enabled_ = true;
                note(Instruction::Kind::EraseWriteEnable);
            } else if (top == 0) {
                write_enabled_ = false;
                note(Instruction::Kind::EraseWriteDisable);
            } else {
                note(Instruction::Kind::Other);
            }
            phase_ = Phase::Done;
            break;
        }
        default:
            note(Instruction::Kind::Other);
            phase_ = Phase::Done;
            break;
        }
        return;
    case Phase::ReadData: {
        const uint16_t word = words_[address_ % words_.size()];
        // Bit 15 goes out first. After the sixteenth bit the phase is Done, so DO holds the last
        // bit and no following word is sent.
        do_ = ((word >> (15 - bits_)) & 1u) != 0;
        if (++bits_ == 16)
            phase_ = Phase::Done;
        return;
    }
    case Phase::WriteData:
        shift_ = shift_ << 1 | (di ? 1u : 0u);
        if (++bits_ < 16)
            return;
        pending_ = static_cast<uint16_t>(shift_);
        // A write while writes are disabled is still logged, but it is not armed and chip select
        // falling stores nothing.
        write_pending_ = write_enabled_;
        note(Instruction::Kind::Write, pending_);
        phase_ = Phase::Done;
        return;
    case Phase::Done:
        return;
    }
}

} // namespace sim
