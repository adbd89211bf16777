// The 10-gigabit board's data path: its 128 transmit and 128 receive queues
// on the shared ring engine, as a block of the queue registers mounted at 0
// (a transmit tail or enable sends, a ring's base restarts it, the receive
// buffer format of queues 0-15 lives at 0x02100 + 4q, the transmit DMA
// enable 0x04A80 starts every queue, the security block's ready bit
// 0x08D04; a write keeps only the bits the generation implements of the
// ring bases, packet-buffer sizes and the other registers the register
// scripts walk), and the frame path behind them (tengig_data_path.cpp): the
// descriptor formats as the board reads and writes them (transmit legacy,
// advanced data and context; receive legacy and advanced one-buffer;
// optionally every dword complemented), the way out (VLAN insertion, FCoE
// trailer, padding, stamps, FCS, MAC, PHY or transceiver loopback
// (tengig_loopback.cpp) or the wire), transmit completion after a latency
// in virtual time, and the way in (FCS check, largest frame, steering
// (tengig_steering.h), packet-buffer and queue enables, VLAN stripping, the
// header checks, stamps, the statistics and the VFs' counters).
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <vector>

#include "models/parts/register_block.h"
#include "models/parts/ring_engine.h"
#include "tengig_steering.h"

namespace sim {

class TengigBoard;

class TengigDataPath : public RegisterBlock {
  public:
    static constexpr unsigned kQueues = 128;
    static constexpr uint32_t kSrrctlLow = 0x02100; // queues 0-15
    static constexpr uint32_t kRal0 = 0x05400, kRarHigh = 0x0A200;
    // A register of queue q at `reg` within its 0x40 bytes: receive queues
    // 0-63 at 0x01000, 64-127 at 0x0D000, transmit queues at 0x06000; the
    // receive buffer format (queues below 16 keep theirs at 0x02100 + 4q).
    static constexpr uint32_t rx_queue_register(unsigned q, uint32_t reg) {
        return (q < 64 ? 0x01000u : 0x0C000u) + 0x40u * q + reg;
    }
    static constexpr uint32_t tx_queue_register(unsigned q, uint32_t reg) { return 0x06000u + 0x40u * q + reg; }
    static constexpr uint32_t srrctl(unsigned q) { return q < 16 ? kSrrctlLow + 4u * q : rx_queue_register(q, 0x14); }
    // The register of receive address entry i (its high half at +4).
    static constexpr uint32_t receive_address(unsigned i) { return i < 16 ? kRal0 + 8u * i : kRarHigh + 8u * i; }
    // One packet the port sent, with the descriptors that carried it.
    struct TxRecord {
        unsigned queue = 0;
        std::vector<uint8_t> frame; // as it left, without FCS
        std::optional<RingDescriptor> context;
        RingDescriptor first{};
    };
    using Scheduler = std::function<void(uint64_t due_ns, std::function<void()> event)>;

    explicit TengigDataPath(TengigBoard& board);
    ~TengigDataPath() override;
    std::span<const RegisterSpec> rows() const override;

    // The rings over the board's registers and DMA port, and the wire's
    // receive side; once the board is built.
    void build();
    RingEngine& rings() { return *rings_; }
    void reset_rings() {
        if (rings_)
            rings_->reset();
    }
    // A device reset disables every queue and both units and zeroes the
    // heads and tails.
    void reset_queues();
    // The board's steering (tengig_steering.h).
    const TengigSteering& steering() const { return steering_; }

    void log_transmits(bool on) { logging_transmits_ = on; }
    const std::vector<TxRecord>& transmits() const { return tx_log_; }
    void clear_transmits() { tx_log_.clear(); }
    // The receive side's view of a frame with FCS (what the wire delivers).
    void receive_frame(std::span<const uint8_t> frame_with_fcs);
    // MAC loopback (0x04240 bit 15) hands what the port sends to its own
    // receive side; so do PHY and transceiver loopback as the module sets
    // them up (tengig_loopback.cpp).
    bool mac_loopback() const;
    bool phy_loopback() const;
    bool transceiver_loopback() const;
    // Transmit completion after a latency in virtual time: a queue's work
    // (sending, done bits, head, head write-back) waits that long after the
    // tail write or enable that started it (0: at once). Needs the
    // scheduler the machine attaches and the board's clock.
    void set_tx_completion_latency_ns(uint64_t ns) { tx_latency_ns_ = ns; }
    void attach_scheduler(Scheduler scheduler) { scheduler_ = std::move(scheduler); }
    // Time sync: a frame the receive side takes in latches its time stamp
    // and PTP sequence id when stamping is on, nothing is latched and its
    // Ethertype matches an enabled filter (TRUE when it latched); a
    // transmitted data descriptor asking for a stamp (its bit 19) latches
    // one (tengig_timer.cpp).
    bool stamp_received_frame(const std::vector<uint8_t>& frame);
    bool stamp_transmitted_frame();

  private:
    void write_trimmed(uint32_t offset, uint32_t before, uint32_t value);
    uint32_t read_srrctl(uint32_t offset, uint32_t value);
    void write_srrctl(uint32_t offset, uint32_t before, uint32_t value);
    void write_rx_base(uint32_t offset, uint32_t before, uint32_t value);
    void write_tx_base(uint32_t offset, uint32_t before, uint32_t value);
    uint32_t read_control(uint32_t offset, uint32_t value);
    void write_tx_control(uint32_t offset, uint32_t before, uint32_t value);
    uint32_t read_tail(uint32_t offset, uint32_t value);
    void write_tail(uint32_t offset, uint32_t before, uint32_t value);
    void write_dma_tx_control(uint32_t offset, uint32_t before, uint32_t value);
    uint32_t read_secrx_status(uint32_t offset, uint32_t value);
    static const RegisterSpec kRows[];

    void transmit_queue(unsigned q);
    void transmit_now(unsigned q);
    void transmit_all();
    void send(TxPacket& packet);
    bool transmit_enabled(unsigned q) const;
    bool receive_enabled(unsigned q) const;
    void sync_ring_faults();

    TengigBoard& board_;
    TengigSteering steering_;
    std::unique_ptr<DescriptorCodec> codec_;
    std::unique_ptr<RingEngine> rings_;
    bool logging_transmits_ = false;
    std::vector<TxRecord> tx_log_;
    // Deferred transmit completion.
    uint64_t tx_latency_ns_ = 0;
    Scheduler scheduler_;
    std::vector<bool> tx_pending_ = std::vector<bool>(kQueues, false);
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true); // events outliving the board do nothing
};

} // namespace sim
