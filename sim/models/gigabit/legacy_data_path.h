// The frame path of the older gigabit controllers as module 0 drives it, a
// register block of the board's mount table:
//   - transmit and receive queues 0 and 1 (ring base, length, head and tail
//     at 0x3800 / 0x2800 + 0x100 q) on the shared ring engine, their
//     descriptors fetched and written back through the function's DMA port;
//     a tail write runs the transmit queue while the transmit unit (TCTL
//     bit 1) is on;
//   - the descriptors: legacy ones on every type (command byte D2 31:24,
//     done in D3 bit 0; the receive write-back's length in D2, status,
//     errors and tag in D3), the extended data and context descriptors, and
//     the extended receive write-back while the receive filter control
//     (0x5008) bit 15 asks for it;
//   - the frame out: padded to the minimum and its FCS added when the
//     descriptor asks for it; the receive control's loopback field (bits
//     7:6: 01 MAC, 11 transceiver) turns it back at once, else it goes to
//     the port's wire (wire()), unplugged until a test plugs it: a
//     loopback plug brings it back, an unplugged port loses it; the wire's
//     link is what STATUS and the PHY show as link beside the bits a test
//     presets;
//   - the frame in, while the receive unit (RCTL bit 1) is on: taken when it
//     is broadcast (with RCTL bit 15), goes to a valid receive address, or
//     the unit is promiscuous (RCTL bits 3 and 4); the FCS stripped with
//     RCTL bit 26; into receive queue 0 at the buffer size RCTL selects
//     (bits 17:16, bit 25 the extended sizes);
//   - the statistics counters (0x4000-0x40FC), which clear when read.
#pragma once

#include <cstdint>
#include <memory>
#include <span>

#include "models/parts/dma_port.h"
#include "models/parts/mac_counters.h"
#include "models/parts/register_block.h"
#include "models/parts/ring_engine.h"
#include "models/wire/wire.h"

namespace sim {

class LegacyDataPath : public RegisterBlock {
  public:
    static constexpr uint32_t kRctl = 0x0100, kTctl = 0x0400, kRfctl = 0x5008;
    static constexpr uint32_t kRctlEnable = 0x2, kRctlUnicastPromiscuous = 0x8, kRctlMulticastPromiscuous = 0x10;
    static constexpr uint32_t kRctlLoopback = 0xC0, kRctlBroadcast = 0x8000, kRctlBufferSize = 0x30000;
    static constexpr uint32_t kRctlExtendedSize = 0x2000000, kRctlStripCrc = 0x4000000;
    static constexpr uint32_t kTctlEnable = 0x2, kRfctlExtended = 0x8000;
    static constexpr uint32_t kReceiveQueue = 0x2800, kTransmitQueue = 0x3800, kQueueStride = 0x100;
    static constexpr unsigned kQueues = 2;
    static constexpr uint32_t kStatistics = 0x4000, kStatisticsCount = 64;

    struct Counters {
        uint64_t frames_looped = 0;  // returned by a loopback
        uint64_t frames_lost = 0;    // sent with no loopback on and the port unplugged
        uint64_t frames_dropped = 0; // the receive unit off, or the filter refused them
    };

    explicit LegacyDataPath(ModelRegisterFile& registers);
    ~LegacyDataPath() override;

    std::span<const RegisterSpec> rows() const override;
    void reset() override;

    // The port the function masters the bus through (the placement's).
    void attach_dma(DmaPort port) { dma_ = port; }
    DmaPort& dma() { return dma_; }
    RingEngine& ring() { return *rings_; }
    MacCounters& statistics() { return statistics_.counters(); }
    // The counters' hooks, which the board mounts after this block.
    MacCounterBlock& counter_block() { return statistics_; }
    const Counters& counters() const { return counters_; }
    // The port's wire (unplugged at first).
    WirePort& wire() { return wire_; }
    const WirePort& wire() const { return wire_; }

  private:
    void write_tail(uint32_t offset, uint32_t before, uint32_t value);
    void write_base(uint32_t offset, uint32_t before, uint32_t value);
    void send(TxPacket& packet);
    void receive(std::vector<uint8_t> frame);
    bool accept(std::span<const uint8_t> frame) const;
    uint32_t buffer_size() const;
    static const RegisterSpec kRows[7];

    ModelRegisterFile& regs_;
    DmaPort dma_;
    std::unique_ptr<DescriptorCodec> codec_;
    std::unique_ptr<RingEngine> rings_;
    MacCounterBlock statistics_;
    Counters counters_;
    WirePort wire_;
};

} // namespace sim
