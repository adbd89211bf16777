/*
 * Decodes management frames from line levels with a state machine that takes one step per rising
 * clock edge. drive records the station's lines and hands the sampled bit to on_rising, which
 * collects the header, calls the bus, and for a read puts the answer on the line bit by bit.
 * data_line merges the two sides, the station winning while it drives.
 */
#include "mdio_bitbang.h"

namespace sim {

void MdioBitBang::drive(bool clock, bool data, bool driving) {
    station_data_ = data;
    station_driving_ = driving;
    // Only a low-to-high change samples; moving the data line while the clock holds its level does
    // not advance the frame.
    const bool rising = clock && !clock_;
    clock_ = clock;
    if (rising)
        on_rising(station_driving_ ? station_data_ : data_line());
}

bool MdioBitBang::data_line() const {
    if (station_driving_)
        return station_data_;
    if (slave_driving_)
        return slave_data_;
    return true;
}

// Recorded frames, the counters and the station's own line levels are kept.
void MdioBitBang::reset() {
    phase_ = Phase::Idle;
    ones_ = 0;
    slave_driving_ = false;
}

void MdioBitBang::on_rising(bool data) {
    ++rising_edges_;
    switch (phase_) {
    case Phase::Idle:
        if (data) {
            ++ones_;
        } else if (ones_ >= 32) {
            phase_ = Phase::Start; // the start bit's 0
        } else {
            ++malformed_;
            ones_ = 0;
        }
        return;
    case Phase::Start:
        if (!data) {
            ++malformed_;
            reset();
            return;
        }
        phase_ = Phase::Header;
        shift_ = 0;
        bits_ = 0;
        return;
    case Phase::Header: {
        // Opcode (2), PHY address (5), register (5).
        shift_ = shift_ << 1 | (data ? 1u : 0u);
        if (++bits_ < 12)
            return;
        header_ = shift_;
        // The header holds 12 bits, opcode on top: 0x823 is opcode 2, PHY 1, register 3.
        const uint32_t opcode = header_ >> 10;
        if (opcode == 0x2) {
            const uint32_t phy = (header_ >> 5) & 0x1Fu;
            const uint32_t reg = header_ & 0x1Fu;
            uint16_t value = 0xFFFF;
            // The register is read once, before the turnaround, so the 16 data bits come from a
            // single snapshot.
            const bool answered = bus_.read(phy, reg, value);
            answer_ = value;
            frames_.push_back({false, phy, reg, value, answered});
            phase_ = Phase::ReadTurnaround;
        } else if (opcode == 0x1) {
            phase_ = Phase::WriteTail;
            shift_ = 0;
            bits_ = 0;
        } else {
            ++malformed_;
            reset();
        }
        return;
    }
    case Phase::WriteTail: {
        // Turnaround 10, then 16 data bits.
        shift_ = shift_ << 1 | (data ? 1u : 0u);
        if (++bits_ < 18)
            return;
        // The turnaround is the top two of the 18 bits: 0x2ABCD passes and writes 0xABCD.
        if ((shift_ >> 16) != 0x2) {
            ++malformed_;
        } else {
            const uint32_t phy = (header_ >> 5) & 0x1Fu;
            const uint32_t reg = header_ & 0x1Fu;
            const uint16_t value = static_cast<uint16_t>(shift_);
            const bool answered = bus_.write(phy, reg, value);
            frames_.push_back({true, phy, reg, value, answered});
        }
        reset();
        return;
    }
    case Phase::ReadTurnaround:
        // The slave takes the line with the turnaround's zero; the data bits
        // follow one per rising edge.
        slave_driving_ = true;
        slave_data_ = false;
        bits_ = 0;
        phase_ = Phase::ReadData;
        return;
    case Phase::ReadData:
        // The first pass presents bit 15, the sixteenth bit 0. That last bit must stay on the line
        // until the next edge, so the release waits for ReadIdle.
        slave_data_ = ((answer_ >> (15 - bits_)) & 1u) != 0;
        if (++bits_ == 16)
            phase_ = Phase::ReadIdle;
        return;
    case Phase::ReadIdle:
        // The idle clock: the line is given back.
        reset();
        return;
    }
}

} // namespace sim
