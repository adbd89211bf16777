/*
 * Compares each new set of line levels with the previous one and calls the derived part's select,
 * deselect and clock-edge handlers, then returns the data-out level they leave.
 */
#include "spi_edge_decoder.h"

namespace sim {

bool SpiEdgeDecoder::drive(bool selected, bool sck, bool di) {
    // Selection is handled before the clock, so on_select has reset the part before a rising edge
    // in the same call reaches it.
    if (selected && !selected_) {
        opcode_ = 0;
        opcode_bits_ = 0;
        on_select();
    } else if (!selected && selected_) {
        on_deselect();
    }
    selected_ = selected;
    if (selected_) {
        if (sck && !sck_) {
            if (opcode_bits_ < 8) {
                opcode_ = static_cast<uint8_t>(opcode_ << 1 | (di ? 1u : 0u));
                ++opcode_bits_;
            }
            on_rising(di);
        } else if (!sck && sck_) {
            on_falling();
        }
    }
    // The clock level is followed while deselected too, so an edge missed then is not reported at
    // the next select.
    sck_ = sck;
    return out_;
}

} // namespace sim
