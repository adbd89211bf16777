// One switch host-interface function's frame path: its transmit and receive
// rings on the shared ring engine, reached through the function's own DMA
// port, over the queue blocks it owns (a PF its 256 blocks, a VF the PF
// blocks it was given, as its queues 0, 1, ...).
//
// Transmit, pull mode: a tail write to an enabled queue (control bit 14,
// 0x20C3 bit 0, bit 28 clear) runs the ring from head to tail. Push mode
// (bit 28 set): writing the fourth dword of push-window slot (q, i) runs that
// descriptor, its done bit goes into ring entry i in memory and head becomes
// i + 1. A push to a pull queue, or a tail write on a push queue, is ignored
// and counted. Each 16-byte descriptor is one frame: buffer d0-d1, length d2
// bits 0-15, VLAN d2 bits 16-31 (non-zero: an 802.1Q tag is inserted), the
// done bit d3 bit 31. The model does not segment or checksum what it sends:
// the capture keeps each frame with the d3 fields the host gave (offload
// flags, header length, MSS).
//
// Where a frame goes: with register 1 bit 2 (switch loopback) back to the
// function's own receive side, else onto its wire.
//
// Receive, while 0x20C3 bit 4 and the queue's enable (0x4006 bit 0) are set:
// to queue 0, or with RSS on (0x2100 = 0x33) to redirection entry
// hash & 0x7F (the Toeplitz hash over the IPv4 addresses, and the TCP ports
// of a TCP frame, with the key in 0x800-0x809). A tagged frame whose VLAN
// table bit (0x14000 + vid / 32) is clear is dropped and counted in 0x3805;
// a kept frame's tag is stripped and reported. Receive descriptors lie 32
// bytes apart; the buffer is d0-d1 and (0x4009 & 0xFF) x 256 bytes long. The
// write-back: d0 RSS type (1 TCP/IPv4, 2 other IPv4), d1 the hash, d2 the
// status (0 done, 1 end of packet; for IPv4: 3 IP checked, 4 L4 checked,
// 15 IP error, 14 L4 error), d3 length | VLAN << 16. A frame that finds no
// descriptor is dropped and counted in 0x400B + 64q and 0x3807.
//
// The counters are free-running, settable registers: per queue the
// transmitted frames 0x8009 and bytes 0x800A/0x800B (48 bits), the received
// frames 0x400A, drops 0x400B and bytes 0x400C/0x400D (48 bits).
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <vector>

#include "models/parts/dma_port.h"
#include "models/parts/ring_engine.h"

namespace sim {

class SwitchBoard;

// One frame a function sent, with the fourth dword's fields as the host
// gave them.
struct SwitchTxRecord {
    unsigned queue = 0;
    std::vector<uint8_t> frame; // as it left: tag inserted, without FCS
    uint8_t flags = 0;          // d3 bits 24-31, the done bit as the host left it
    uint8_t header_length = 0;  // d3 bits 16-23
    uint16_t mss = 0;           // d3 bits 0-15
    bool pushed = false;
};

class SwitchDataPath {
  public:
    static constexpr uint32_t kTxDescriptorBytes = 16, kRxDescriptorBytes = 32;
    static constexpr uint32_t kPushBit = 0x10000000;

    // What the receive write-backs claim, in place of what the chip saw.
    struct Faults {
        std::optional<uint32_t> writeback_length;        // d3 bits 0-15
        bool writeback_small_packet = false;             // bit 15 of bytes 2-3
        std::optional<uint32_t> writeback_header_length; // bits 5-15 of bytes 2-3
        uint32_t writeback_status = 0;                   // status bits added
    };
    struct Counters {
        uint64_t frames_sent = 0;   // onto the wire
        uint64_t frames_looped = 0; // switch loopback
        uint64_t frames_received = 0;
        uint64_t frames_pushed = 0;
        uint64_t pushes_ignored = 0; // pushes to a pull queue (or one not running)
        uint64_t tails_ignored = 0;  // tail writes on a push queue
        uint64_t rx_no_descriptor = 0;
        uint64_t rx_vlan_dropped = 0;
        uint64_t rx_not_enabled = 0; // the unit or the queue is off
    };

    SwitchDataPath(SwitchBoard& board, Faults& faults, Counters& counters);
    ~SwitchDataPath();

    // The rings over a queue storage (the queue block's, or for a VF its
    // PF's): queue q is block first + q, for `count` queues.
    void build(ModelRegisterFile& storage, uint32_t first, uint32_t count);
    bool built() const { return rings_ != nullptr; }
    RingEngine& rings() { return *rings_; }
    DmaPort& dma() { return dma_; }
    void attach_dma(DmaPort dma) { dma_ = std::move(dma); }
    uint32_t queues() const { return count_; }

    // A register of local queue q was written (after it was stored).
    void queue_written(bool transmit, uint32_t queue, uint32_t reg, uint32_t value);
    // The transmit unit was turned on: every pull queue runs.
    void transmit_all();
    // The fourth dword of push-window slot (queue, index) was written.
    void push(uint32_t queue, uint32_t index, const RingDescriptor& descriptor);
    // A frame (without FCS) arriving at the function's receive side.
    void receive(std::span<const uint8_t> frame);
    // A controller reset: held completions and stopped rings forgotten.
    void reset();

    void log_transmits(bool on) { logging_ = on; }
    const std::vector<SwitchTxRecord>& transmits() const { return tx_log_; }
    void clear_transmits() { tx_log_.clear(); }

  private:
    uint32_t offset(bool transmit, uint32_t queue, uint32_t reg) const;
    uint32_t queue_reg(bool transmit, uint32_t queue, uint32_t reg) const;
    void set_queue_reg(bool transmit, uint32_t queue, uint32_t reg, uint32_t value);
    void add48(bool transmit, uint32_t queue, uint32_t low, uint64_t delta);
    void count_global(uint32_t number);
    bool pull_queue(uint32_t queue) const;
    void send(TxPacket& packet, bool pushed);
    unsigned receive_queue(std::span<const uint8_t> frame, RxCompletion& completion) const;

    SwitchBoard& board_;
    Faults& faults_;
    Counters& counters_;
    DmaPort dma_;
    std::unique_ptr<DescriptorCodec> codec_;
    std::unique_ptr<RingEngine> rings_;
    ModelRegisterFile* storage_ = nullptr;
    uint32_t first_ = 0;
    uint32_t count_ = 0;
    bool logging_ = false;
    std::vector<SwitchTxRecord> tx_log_;
    std::vector<uint8_t> rx_frame_; // the frame being received
};

} // namespace sim
