// The 40-gigabit function's 64 transmit and 64 receive queues on the shared
// ring engine, a block mounted at 0 (offsets are the registers' own): per
// queue q the enables 0x100000/0x120000 + 4q (bit 0 request; bit 2 status,
// which follows the request after a number of reads, or never as a fault),
// the transmit owner 0x104000 + 4q, the tails 0x108000/0x128000 + 4q, the
// cleared word 0xE4000 + 4q and the pre-disable registers 0xE6500 + 4k.
//
// There are no ring registers: at enable the block reads the queue's
// context from the host memory cache (fortygig_hmc.h) and copies its base,
// length, head and head write-back into the engine's ring registers, which
// sit outside the register window. A queue enabled without a context it can
// reach stays off and is counted. A transmit tail write on a running queue
// sends from head to tail; each packet goes to the board's frame path
// (fortygig_frames.cpp), as TCP segments when its context descriptor asks
// for segmentation: switch loopback for a packet whose context descriptor
// names a VSI that allows loopback, MAC or PHY loopback while the port loops
// (fortygig_loopbacks.h), else the port's wire. What arrives is classified
// to the VSI's receive queue: promiscuous flags, the MAC/VLAN filters, the
// port's own address; else dropped and counted. The sending and receiving
// VSIs' port VLAN and the VEB's switching between virtual functions' VSIs
// are fortygig_vsi.h's. With the hash on (0x245900 bit 31) a
// TCP or UDP frame over IPv4 or IPv6 goes to the queue the redirection
// table (0x240000, 128 entries, 512 with 0x1C0AC0 bit 16) gives for its
// Toeplitz hash (key 0x244800 + 128k; on the chipset-integrated MAC the
// key and table the firmware took for the VSI), within the VSI's queue
// map; the hash and the packet type (IPv4 23, UDP 24, TCP 26, SCTP 27;
// IPv6 89, 90, 92, 93) go into the write-back.
//
// Descriptors (little-endian quadwords): transmit data type 0 with the
// buffer address, command bits 4-13 (end of packet, report status) and the
// size in bits 34-47 of quadword 1; context type 1 (switch target 3 in bits
// 8-9 with the VSI in bits 50-59); done written back as type 0xF, or the
// head to the context's head word. Receive: 16 or 32 bytes (the context's
// descriptor size), the buffer in quadword 0; written back with the RSS hash
// in quadword 0 bits 32-63, done, end of packet, filter status 3 with a
// hash, the packet type in bits 30-37 and the length from bit 38 of
// quadword 1.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <vector>

#include "models/parts/register_block.h"
#include "models/parts/ring_engine.h"

namespace sim {

class FortygigBoard;
class WirePort;

class FortygigQueuesBlock : public RegisterBlock {
  public:
    static constexpr unsigned kQueues = 64;
    static constexpr uint32_t kTxEnable = 0x100000, kRxEnable = 0x120000, kTxOwner = 0x104000, kTxTail = 0x108000,
                              kRxTail = 0x128000, kTxTailClear = 0xE4000, kPreDisable = 0xE6500;
    static constexpr uint32_t kEnableRequest = 0x1, kEnableStatus = 0x4;
    // The engine's ring registers, out of the register window's reach.
    static constexpr uint32_t kRingRegisters = 0x01000000;
    static constexpr uint32_t kTxDone = 0xF;

    struct Faults {
        bool enable_never = false; // a queue's status bit never follows its request
        unsigned enable_reads = 0; // reads of the enable register before the status follows
    };
    struct Counters {
        uint64_t enabled_without_context = 0; // enables that found no context
        uint64_t tx_packets = 0;
        uint64_t rx_frames = 0;
        uint64_t dropped = 0;         // frames no VSI took
        uint64_t no_descriptor = 0;   // frames a full receive ring turned away
        uint64_t mac_loopback = 0;    // packets the port looped back (MAC or PHY)
        uint64_t switch_loopback = 0; // packets the switch looped back
        uint64_t to_wire = 0;
    };
    // One packet the function sent, with the descriptors that carried it.
    struct TxRecord {
        unsigned queue = 0;
        std::vector<uint8_t> frame;
        std::optional<RingDescriptor> context;
        RingDescriptor first{};
    };
    // A queue's context as the block read it at enable.
    struct Context {
        uint64_t base = 0;
        uint32_t length = 0; // descriptors
        uint32_t head = 0;
        bool head_writeback = false;
        uint64_t head_writeback_address = 0;
        uint32_t buffer_bytes = 0; // receive
        bool wide = false;         // receive: 32-byte descriptors
        bool strip_crc = false;
        uint32_t max_frame = 0;
    };

    explicit FortygigQueuesBlock(FortygigBoard& board);
    ~FortygigQueuesBlock() override;
    std::span<const RegisterSpec> rows() const override;
    void reset() override;

    // The engine over the board's registers and DMA port; once the board is
    // built.
    void build();
    RingEngine& rings() { return *rings_; }
    bool running(bool transmit, unsigned q) const { return state(transmit, q).status; }
    const std::optional<Context>& context(bool transmit, unsigned q) const { return state(transmit, q).context; }

    Faults& faults() { return faults_; }
    const Counters& counters() const { return counters_; }

    void log_transmits(bool on) { logging_ = on; }
    const std::vector<TxRecord>& transmits() const { return tx_log_; }
    void clear_transmits() { tx_log_.clear(); }

    // The port's wire (none: what goes out is lost).
    void attach_wire(WirePort* wire);
    // A frame arriving from the wire, FCS included.
    void receive_from_wire(std::span<const uint8_t> frame);
    // Receive-side scaling: the queue, hash and packet type of a frame the
    // VSI takes (no hash: the first queue of the VSI's map).
    struct Steering {
        unsigned queue = 0;
        bool hashed = false;
        uint32_t hash = 0;
        uint8_t packet_type = 0;
    };
    Steering steer(std::span<const uint8_t> frame, uint16_t vsi_seid);

  private:
    struct QueueState {
        bool requested = false;
        bool status = false;
        unsigned pending_reads = 0;
        std::optional<Context> context;
    };
    QueueState& state(bool transmit, unsigned q) { return (transmit ? tx_ : rx_)[q % kQueues]; }
    const QueueState& state(bool transmit, unsigned q) const { return (transmit ? tx_ : rx_)[q % kQueues]; }
    uint32_t read_enable(uint32_t offset, uint32_t value);
    void write_enable(uint32_t offset, uint32_t before, uint32_t value);
    void write_tail(uint32_t offset, uint32_t before, uint32_t value);
    static const RegisterSpec kRows[];

    std::optional<Context> load_context(bool transmit, unsigned q);
    void program_ring(bool transmit, unsigned q, const Context& c);
    // The frame path (fortygig_frames.cpp).
    void send(TxPacket& packet);
    // Into the queue the VSI steers to, or the one given.
    void deliver(std::span<const uint8_t> frame, uint16_t vsi_seid, std::optional<unsigned> queue = std::nullopt);
    bool accepts(uint16_t vsi_seid, std::span<const uint8_t> frame) const;

    FortygigBoard& board_;
    std::unique_ptr<DescriptorCodec> codec_;
    std::unique_ptr<RingEngine> rings_;
    std::array<QueueState, kQueues> tx_{};
    std::array<QueueState, kQueues> rx_{};
    Faults faults_;
    Counters counters_;
    bool logging_ = false;
    std::vector<TxRecord> tx_log_;
    WirePort* wire_ = nullptr;
};

} // namespace sim
