// A clause-22 management interface driven bit by bit on two lines, as the
// oldest gigabit controllers reach their PHY through software-definable
// pins: a clock (MDC) and a data line (MDIO) that the station drives or
// releases. The slave decodes frames on the rising clock edges and answers
// from the PHYs of an MdioBus.
//
// Frames, most significant bit first: a preamble of at least 32 ones, start
// 01, opcode (10 read, 01 write), five PHY address bits, five register
// bits, then for a write the turnaround 10 and 16 data bits; for a read the
// slave takes the line after the register bits: the first clock is the
// turnaround, and from the next rising edge on it presents the 16 data bits,
// one per rising edge, so that a station reading after raising the clock
// sees each bit in turn; one idle clock follows.
#pragma once

#include <cstdint>
#include <vector>

#include "mdio_phy.h"

namespace sim {

class MdioBitBang {
  public:
    explicit MdioBitBang(MdioBus& bus) : bus_(bus) {}

    // The lines as the station leaves them; `driving` FALSE: the station has
    // released the data line.
    void drive(bool clock, bool data, bool driving);
    // The level of the data line: the station's while it drives, the
    // slave's while it answers, high (pulled up) otherwise.
    bool data_line() const;

    // A PHY hardware reset: the frame in progress is forgotten.
    void reset();

    // ---- observation -----------------------------------------------------------
    struct Frame {
        bool write;
        uint32_t phy;
        uint32_t reg;
        uint16_t value;
        bool answered; // a PHY was at the address
    };
    const std::vector<Frame>& frames() const { return frames_; }
    uint64_t rising_edges() const { return rising_edges_; }
    // Frames that broke off (a start without a preamble before it, or a bad
    // opcode or turnaround).
    uint64_t malformed() const { return malformed_; }

  private:
    enum class Phase { Idle, Start, Header, WriteTail, ReadTurnaround, ReadData, ReadIdle };
    void on_rising(bool data);

    MdioBus& bus_;
    bool clock_ = false;
    bool station_data_ = true;
    bool station_driving_ = false;
    bool slave_driving_ = false;
    bool slave_data_ = true;
    Phase phase_ = Phase::Idle;
    unsigned ones_ = 0; // consecutive ones seen while idle
    uint32_t shift_ = 0;
    unsigned bits_ = 0;
    uint32_t header_ = 0;
    uint16_t answer_ = 0;
    std::vector<Frame> frames_;
    uint64_t rising_edges_ = 0;
    uint64_t malformed_ = 0;
};

} // namespace sim
