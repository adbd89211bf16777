// The 40-gigabit board's statistics counters, a block mounted at 0
// (offsets are the registers' own): the port's counters 0x300000-0x3009FF
// (p = 8 x port apart) and 0x348000 + p, and the VSIs' counters at
// 0x310000, 0x328000, 0x33C000-0x33D800, 0x344000, 0x358000 and
// 0x36C000-0x36E400 (VSI number v, 8v apart; 0x344000 4v).
//
// A 48-bit counter is a low register and a high register 4 bytes above it
// (bits 32-47); the others are 32 bits. Every counter is free-running: a
// read leaves it, it wraps at its width, the driver cannot write it, and
// only a power-on reset zeroes it. A test may set one.
//
// What counts: the port's counters see every frame through the MAC (sent to
// the wire or MAC loopback, arriving from either), bytes and size bins with
// the FCS; the VSIs' counters every packet their queues send and every frame
// a VSI takes, without the FCS. The size bins are 64, 127, 255, 511 and
// 1023 bytes and "big" for every longer frame. A frame a VSI takes but has
// no descriptor for counts as the VSI's receive discard.
#pragma once

#include <cstdint>
#include <span>
#include <unordered_map>

#include "models/parts/register_block.h"

namespace sim {

class FortygigStatisticsBlock : public RegisterBlock {
  public:
    static constexpr unsigned kPorts = 4;
    // VSI numbers with counters in the model (the chip has 384).
    static constexpr unsigned kVsis = 64;

    // Port counters (add 8 x port).
    static constexpr uint32_t kRxBytes = 0x300000, kRxSize64 = 0x300480, kRxSizeBig = 0x300520, kRxUnicast = 0x3005A0,
                              kRxMulticast = 0x3005C0, kRxBroadcast = 0x3005E0, kRxDiscards = 0x300600,
                              kTxBytes = 0x300680, kTxSize64 = 0x3006A0, kTxSizeBig = 0x300740, kTxUnicast = 0x3009C0,
                              kTxMulticast = 0x3009E0, kTxBroadcast = 0x300A00, kCrcErrors = 0x300080,
                              kTxDiscards = 0x348000;
    static constexpr uint32_t kSizeStride = 0x20;
    // VSI counters (add 8 x VSI number; tx_errors 4 x).
    static constexpr uint32_t kVsiTxBytes = 0x328000, kVsiTxUnicast = 0x33C000, kVsiTxMulticast = 0x33CC00,
                              kVsiTxBroadcast = 0x33D800, kVsiTxErrors = 0x344000, kVsiRxBytes = 0x358000,
                              kVsiRxUnicast = 0x36C000, kVsiRxMulticast = 0x36CC00, kVsiRxBroadcast = 0x36D800,
                              kVsiRxDiscards = 0x310000, kVsiRxUnknown = 0x36E400;

    std::span<const RegisterSpec> rows() const override;
    void reset() override { values_.clear(); }

    // A counter by its (low) register: its value, and a test's setting
    // (kept to the counter's width).
    uint64_t value(uint32_t offset) const;
    void set_value(uint32_t offset, uint64_t value);
    // The counter's width in bits (0: no counter starts there).
    static unsigned width(uint32_t offset);

    // The frame path's events (frames without FCS).
    void port_sent(unsigned port, std::span<const uint8_t> frame);
    void port_received(unsigned port, std::span<const uint8_t> frame);
    void vsi_sent(unsigned vsi, std::span<const uint8_t> frame);
    void vsi_received(unsigned vsi, std::span<const uint8_t> frame);
    void vsi_discarded(unsigned vsi);

  private:
    uint32_t read_counter(uint32_t offset, uint32_t value);
    void add(uint32_t offset, uint64_t amount);
    static const RegisterSpec kRows[];

    std::unordered_map<uint32_t, uint64_t> values_;
};

} // namespace sim
