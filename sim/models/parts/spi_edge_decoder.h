// The edges of the four SPI lines as a serial part sees them: chip select
// (given as its active state), clock and data in. A part derives from it and
// answers the session's events; the decoder keeps the line levels, the part's
// data-out level and what a controller model may look at while a session
// runs (the opcode so far).
//
// Mode 0: data in is sampled on the rising clock edge while the part is
// selected; the part moves its output on the falling edge.
#pragma once

#include <cstdint>

namespace sim {

class SpiEdgeDecoder {
  public:
    virtual ~SpiEdgeDecoder() = default;

    // Drives the lines; answers the level of data out after the change.
    bool drive(bool selected, bool sck, bool di);
    bool data_out() const { return out_; }
    bool selected() const { return selected_; }

    // The first byte clocked in since the part was selected, and how many
    // of its bits have arrived (at most 8).
    uint8_t session_opcode() const { return opcode_; }
    unsigned session_bits() const { return opcode_bits_; }

  protected:
    virtual void on_select() = 0;
    virtual void on_deselect() = 0;
    virtual void on_rising(bool di) = 0;
    virtual void on_falling() = 0;

    bool out_ = true; // the part's data-out level

  private:
    bool selected_ = false;
    bool sck_ = false;
    uint8_t opcode_ = 0;
    unsigned opcode_bits_ = 0;
};

} // namespace sim
