// The descriptor rings of a controller's transmit and receive queues, as
// bus-master DMA runs them. Family-free: a family gives the register map of
// its queues (base, length in bytes, head, tail and an optional head
// write-back word per queue) and a descriptor codec that reads and writes
// its 16-byte descriptors; the engine keeps its state in those registers
// and reaches host memory only through the board's DMA port.
//
// Transmit, on a tail write (the board decides whether the queue runs):
// the descriptors from head to tail are fetched in order; a context
// descriptor is kept for the next packet, data descriptors gather their
// buffers up to the one that ends the packet, and the packet goes to the
// board's sink. A descriptor that asks for a report gets its done status
// (the codec changes its last dword, which alone is written back). Head
// advances with wrap; with the head write-back word enabled (bit 0 of its
// low register) head is written there as well.
//
// Receive, for one frame: the frame goes into the buffers of the
// descriptors from head on, as many as it needs at the buffer size, each
// written back by the codec; head advances. A frame that finds too few
// descriptors (head equal to tail) is not taken.
//
// A DMA refusal stops the queue until its ring is programmed again (a
// write of its base) or the engine is reset; it never throws.
#pragma once

#include <algorithm>
#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <unordered_map>
#include <vector>

#include "dma_port.h"
#include "register_file.h"

namespace sim {

// Four little-endian dwords D0-D3.
using RingDescriptor = std::array<uint8_t, 16>;

inline uint32_t descriptor_dword(const RingDescriptor& d, unsigned i) {
    return static_cast<uint32_t>(d[4 * i]) | static_cast<uint32_t>(d[4 * i + 1]) << 8 |
           static_cast<uint32_t>(d[4 * i + 2]) << 16 | static_cast<uint32_t>(d[4 * i + 3]) << 24;
}
inline void set_descriptor_dword(RingDescriptor& d, unsigned i, uint32_t value) {
    for (unsigned b = 0; b < 4; ++b)
        d[4 * i + b] = static_cast<uint8_t>(value >> (8 * b));
}
inline uint64_t descriptor_qword(const RingDescriptor& d, unsigned i) {
    return descriptor_dword(d, 2 * i) | static_cast<uint64_t>(descriptor_dword(d, 2 * i + 1)) << 32;
}

// One queue's registers (offsets in the board's register file). A head
// write-back register of 0 means the queue has none. Descriptors lie
// `descriptor_bytes` apart in the ring (the length register counts bytes);
// a ring whose descriptor-size register is given takes the spacing from
// that register instead (16 or 32; a value of 16 or less reads as 16). The
// codec reads and writes the first 16 bytes of each descriptor; the rest
// stay as software left them.
struct RingRegisters {
    uint32_t base_low = 0;
    uint32_t base_high = 0;
    uint32_t length = 0;
    uint32_t head = 0;
    uint32_t tail = 0;
    uint32_t head_writeback_low = 0;
    uint32_t head_writeback_high = 0;
    uint32_t descriptor_bytes = 16;
    uint32_t descriptor_size_register = 0;
};

struct RingMap {
    std::vector<RingRegisters> transmit;
    std::vector<RingRegisters> receive;
};

// A transmit descriptor as the family reads it.
struct TxDescriptorView {
    bool context = false; // carries no data; kept for the next packet
    uint64_t buffer = 0;
    uint32_t length = 0;
    bool end_of_packet = false;
    bool report_status = false;
};

// One packet gathered from a transmit ring.
struct TxPacket {
    unsigned queue = 0;
    std::vector<uint8_t> bytes;
    std::optional<RingDescriptor> context;
    RingDescriptor first{}; // its first and last data descriptors
    RingDescriptor last{};
    unsigned descriptors = 0;
};

// What one receive descriptor's write-back says. The engine fills the
// lengths and the end of packet; the board fills the rest for the codec.
struct RxCompletion {
    uint32_t length = 0;        // bytes written into this descriptor's buffer
    uint32_t packet_length = 0; // the whole frame
    bool end_of_packet = false;
    uint32_t status = 0; // family status bits besides done and end of packet
    uint32_t errors = 0;
    uint32_t vlan = 0;
    uint32_t rss_type = 0;
    uint32_t hash = 0;
    uint32_t packet_type = 0; // the family's packet-type bits
};

// The receive write-backs the gigabit and 10-gigabit families share, as the
// dwords a codec stores (one that keeps its descriptors complemented
// complements them on the way): the status with the done bit (0) and, on a
// packet's last descriptor, the end-of-packet bit (1); the legacy form
// keeps the buffer address in D0-D1 and writes D2 (length) and D3 (status,
// errors, VLAN tag); the advanced form writes D0 (RSS type, packet type),
// D1 (hash), D2 (status, errors) and D3 (length, VLAN tag).
struct RxWriteBack {
    unsigned first = 0; // the first dword written
    std::array<uint32_t, 4> dwords{};
};
RxWriteBack LegacyRxWriteBack(const RxCompletion& completion);
RxWriteBack AdvancedRxWriteBack(const RxCompletion& completion);
// Stores a write-back as it is.
inline void store_rx_write_back(RingDescriptor& d, const RxWriteBack& write_back) {
    for (unsigned i = write_back.first; i < 4; ++i)
        set_descriptor_dword(d, i, write_back.dwords[i]);
}

class DescriptorCodec {
  public:
    virtual ~DescriptorCodec() = default;
    virtual TxDescriptorView decode_tx(unsigned queue, const RingDescriptor& d) const = 0;
    // The done report of a transmit descriptor: only its status dword (the
    // last unless the family says otherwise) may change.
    virtual void complete_tx(unsigned queue, RingDescriptor& d) const = 0;
    virtual unsigned tx_status_dword() const { return 3; }
    // The buffer a receive descriptor offers.
    virtual uint64_t rx_buffer(unsigned queue, const RingDescriptor& d) const = 0;
    // The receive write-back.
    virtual void complete_rx(unsigned queue, RingDescriptor& d, const RxCompletion& completion) const = 0;
};

class RingEngine {
  public:
    struct Faults {
        bool withhold_completion = false;     // transmit done reports and head words never come
        bool hold_completion = false;         // ... come only at release_completions()
        uint32_t writeback_length_excess = 0; // receive write-backs claim this many bytes more
        bool no_receive_descriptors = false;  // every frame finds its ring full
    };
    struct Counters {
        uint64_t tx_descriptors = 0;
        uint64_t tx_packets = 0;
        uint64_t rx_frames = 0;
        uint64_t rx_descriptors = 0;
        uint64_t rx_no_descriptor = 0;
        uint64_t refusals = 0;
    };
    enum class RxResult : uint8_t { Delivered, NoDescriptor, Stopped };
    using TxSink = std::function<void(TxPacket& packet)>;

    RingEngine(ModelRegisterFile& registers, DmaPort& dma, RingMap map, const DescriptorCodec& codec);

    const RingMap& map() const { return map_; }
    // The transmit queue whose tail (or the ring whose base low) register
    // sits at an offset.
    std::optional<unsigned> transmit_tail(uint32_t offset) const;
    std::optional<std::pair<bool, unsigned>> ring_base(uint32_t offset) const;

    // Runs transmit queue q from head to tail.
    void transmit(unsigned q, const TxSink& sink);
    // Push transmit: a descriptor the host wrote into a register window in
    // place of ring entry `index`, not fetched from memory. It is one packet
    // (a context descriptor is kept for the next); a descriptor that asks
    // for a report gets its done status in ring entry `index` in memory, and
    // head becomes index + 1. False, with nothing moved, when the ring is not
    // programmed, the index lies outside it or the queue is stopped.
    bool transmit_pushed(unsigned q, uint32_t index, const RingDescriptor& d, const TxSink& sink);
    // Puts one frame into receive queue q at the given buffer size.
    RxResult receive(unsigned q, std::span<const uint8_t> frame, uint32_t buffer_size, RxCompletion completion);
    // Receive descriptors software has given back to queue q.
    uint32_t receive_room(unsigned q) const;
    // What receive() would answer for any frame on queue q when it can take
    // none (stopped, or no descriptor free), counted as receive() counts it;
    // nothing when the queue has room. A data path asks first and skips
    // building a frame the ring would refuse.
    std::optional<RxResult> receive_refusal(unsigned q);

    // Writes the transmit completions held back.
    void release_completions();
    // Forgets held completions and stopped queues (a controller reset).
    void reset();
    // A queue programmed again runs again.
    void restart(bool transmit, unsigned q);
    bool stopped(bool transmit, unsigned q) const;

    Faults& faults() { return faults_; }
    const Counters& counters() const { return counters_; }

  private:
    struct Ring {
        uint64_t base = 0;
        uint32_t count = 0;
        uint32_t head = 0;
        uint32_t tail = 0;
        uint32_t stride = 16; // bytes per descriptor
    };
    Ring ring(const RingRegisters& r) const;
    bool fetch(uint64_t address, RingDescriptor& d);
    void refused(bool transmit, unsigned q);
    void complete(unsigned q, uint64_t address, const RingDescriptor& d);
    void write_head(const RingRegisters& r, uint32_t head);
    // Head advanced past a transmitted packet: the register and, when the
    // queue has it enabled, the head write-back word (false: refused).
    bool advance_head(unsigned q, const RingRegisters& r, uint32_t head);

    ModelRegisterFile& regs_;
    DmaPort& dma_;
    RingMap map_;
    const DescriptorCodec& codec_;
    Faults faults_;
    Counters counters_;
    std::unordered_map<uint32_t, unsigned> tails_;
    std::unordered_map<uint32_t, std::pair<bool, unsigned>> bases_;
    std::vector<bool> tx_stopped_;
    std::vector<bool> rx_stopped_;
    std::vector<std::optional<RingDescriptor>> pending_context_;
    struct Held {
        uint64_t address; // 0 for a head word
        uint32_t value;
        bool head_word;
    };
    std::vector<Held> held_;
    // Storage kept from one packet to the next, so a busy ring does not
    // allocate per frame: the descriptors of the packet being gathered,
    // and the bytes buffer a sink handed back (it may move the bytes out,
    // then the next packet allocates anew).
    struct Taken {
        uint64_t address;
        RingDescriptor d;
        TxDescriptorView view;
    };
    std::vector<Taken> taken_;
    std::vector<uint8_t> spare_bytes_;
};

} // namespace sim
