// The queue engine of the queue-pair board (queue_pair_board.h) and the
// stand-in for its firmware: the control queue pairs, completion queues,
// completion-event queues (CEQs) and NIC queue pairs the host creates in its
// memory, driven by two doorbells in each function's direct window. The
// records are the controller's (layouts/mellis_queue_records.h); every DMA goes
// through the port of the function whose queue it serves.
//
// Indexed registers of the engine (QueuePairQueues, mounted at 0):
//   8q / 8q + 4   port q's control queue-pair context address, low and
//                 high; the low write takes it: the 16-byte context
//                 (`size_enable`, `tcp_now_freq`, `sq_address`) is read, the
//                 control ring restarts at entry 0 and status bit 8 sets
//   8q + 0x40     port q's queue status: bit 8 control queue pair, bit 9
//                 control completion queue, bit 11 CEQ created (read-only)
// Direct registers of each function (QueuePairDoorbellBlock, at 0x40):
//   0x40  work doorbell: queue id (bits 0-17) | 0x800000 for a send queue |
//         count << 24. A control id (below 16, the port) runs count entries
//         of that port's control ring from the engine's own head (modulo
//         32); a NIC queue pair's id takes count send entries, or, without
//         the send bit, gives count receive entries to the engine.
//   0x44  completion doorbell: 0x20000000 | count << 16 | CQ id gives the
//         completion queue count credits.
//
// The firmware stand-in, per control entry:
//   create CQ     records id, CEQ, ring, entries and the cookie V; the
//                 port's control CQ (id = port) sets status bit 9 and gets
//                 no completion, any other CQ is completed
//   create CEQ    records ring and entries (the CEQ id in bits 8-13 of the
//                 first word), sets bit 11, is completed
//   create QP     reads the 24-byte QP context (send and receive rings) and
//                 is completed; the QP's completions go to the CQ of its id
//   destroy QP, destroy CQ (not the control CQ's own), completed; destroy
//                 CEQ and the control CQ's destroy are not
// A completion is 32 bytes at the port's control CQ's next entry
// (`completion_ctx` echoed, `qp_id`, `error_code` 0, `cqevalid_opcode`
// 0x80000100 | opcode), followed, when the CQ's CEQ existed before the
// entry ran, by a CEQ entry carrying the CQ's V with bit 31 of its high word.
//
// The data path: a send entry's frame (fragment 0: `frag0_addr`, length in
// the high half of `tag_val_frag0_len`) goes out when the port's transmit
// enable (P + 0x2000) is 1; every taken entry gets a 16-byte send completion
// (last word 0x81000000) and a CEQ entry. A frame that arrives while the
// port's receive enable (P + 0x200C) is set fills the next receive entry
// given (cut to the entry's buffer) and gets a receive completion
// (0x80000000 | error << 16 | length) and a CEQ entry; with no entry given
// it is dropped and counted. A completion queue takes entries only while it
// has credits; one that has none drops the entry and counts it.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <span>
#include <vector>

#include "models/parts/dma_port.h"
#include "models/parts/register_block.h"
#include "layouts/mellis_queue_records.h"

namespace sim {

class QueuePairQueues : public RegisterBlock {
  public:
    static constexpr unsigned kPorts = 2;
    static constexpr uint32_t kContext = 0x0, kStatus = 0x40;
    static constexpr uint32_t kControlQpCreated = 0x100, kControlCqCreated = 0x200, kCeqCreated = 0x800;
    static constexpr uint32_t kControlRingEntries = 32;
    static constexpr uint32_t kRingEntries = 32; // send and receive rings
    static constexpr uint32_t kSendBit = 0x800000;
    // The port registers the data path looks at (P = port x 0x200).
    static constexpr uint32_t kPortStride = 0x200, kTransmitEnable = 0x2000, kReceiveEnable = 0x200C;

    struct Faults {
        // Control entries (bit n: opcode n) that are run but never completed,
        // completed with error code 1, or completed naming the next opcode.
        uint32_t silent_opcodes = 0;
        uint32_t error_opcodes = 0;
        uint32_t misnamed_opcodes = 0;
        // Every CEQ entry carries the V of a CQ other than the one with news
        // (the port's control CQ for a NIC completion, the NIC CQ, or V + 1
        // when there is none, for a control one).
        bool ceq_names_other_cq = false;
        // Queue-status bits (8, 9, 11) that never set.
        uint32_t status_bits_withheld = 0;
        // Send entries are taken (their frames go out) but never completed.
        bool send_never_completed = false;
        // The receive ring reads full: every frame is dropped and counted.
        bool receive_ring_full = false;
        // Error bits (16-23) of every receive completion.
        uint8_t receive_error = 0;
    };
    struct Counters {
        uint64_t control_entries = 0;
        uint64_t control_completions = 0;
        uint64_t event_entries = 0;
        uint64_t event_overruns = 0;   // CEQ entries written over one the host had not taken
        uint64_t over_credit = 0;      // completions a CQ had no credit for
        uint64_t lost_completions = 0; // completions for a CQ that does not exist
        uint64_t frames_sent = 0;
        uint64_t frames_received = 0;
        uint64_t frames_dropped = 0; // arrived with no receive entry given
        uint64_t dma_errors = 0;     // entries, contexts or frames a DMA could not move
        uint64_t unknown_doorbells = 0;
    };

    // One port's DMA, and where a frame a port sends goes (the board
    // routes it: the PHY's loopback, or the wire).
    using DmaOf = std::function<DmaPort&(unsigned port)>;
    using Transmit = std::function<void(unsigned port, std::span<const uint8_t> frame)>;

    QueuePairQueues(DmaOf dma, Transmit transmit, Faults& faults, Counters& counters)
        : dma_(std::move(dma)), transmit_(std::move(transmit)), faults_(faults), counters_(counters) {}
    std::span<const RegisterSpec> rows() const override;
    void reset() override;

    // The doorbells, from any function's window.
    void work_doorbell(uint32_t value);
    void completion_doorbell(uint32_t value);
    // A frame arriving at a port (without its FCS): true when it was taken.
    bool receive(unsigned port, std::span<const uint8_t> frame);

    // ---- observation ----------------------------------------------------------------------
    struct CompletionQueue {
        unsigned port = 0;
        uint32_t ceq = 0;
        uint64_t ring = 0;
        uint32_t entries = 0;
        uint64_t value = 0; // V, echoed in CEQ entries
        uint32_t head = 0;
        uint32_t credits = 0;
    };
    struct EventQueue {
        unsigned port = 0;
        uint64_t ring = 0;
        uint32_t entries = 0;
        uint32_t head = 0;
    };
    struct NicQueuePair {
        unsigned port = 0;
        uint64_t send_ring = 0, receive_ring = 0;
        uint32_t send_head = 0, receive_head = 0;
        uint32_t receive_given = 0; // receive entries the host gave and no frame used yet
    };
    const std::map<uint32_t, CompletionQueue>& completion_queues() const { return cqs_; }
    const std::map<uint32_t, EventQueue>& event_queues() const { return ceqs_; }
    const std::map<uint32_t, NicQueuePair>& queue_pairs() const { return qps_; }
    // The order of the control entries run, as opcodes.
    const std::vector<uint32_t>& control_log() const { return control_log_; }
    void clear_control_log() { control_log_.clear(); }

  private:
    struct ControlQueuePair {
        bool present = false;
        uint64_t ring = 0;
        uint32_t head = 0;
    };

    void write_context(uint32_t offset, uint32_t before, uint32_t value);
    void set_status(unsigned port, uint32_t bits);
    void clear_status(unsigned port, uint32_t bits);
    void run_control(unsigned port, uint32_t count);
    void run_control_entry(unsigned port, const mellis_control_wqe& entry);
    void complete_control(unsigned port, const mellis_control_wqe& entry, uint32_t opcode, uint32_t qp_id,
                          bool ceq_existed);
    // Writes a completion into a CQ (control records of 32 bytes, NIC
    // records of 16), then its CEQ entry: false when the CQ took none.
    bool complete(uint32_t cq, const void* record, uint32_t bytes, bool with_event);
    void post_event(const CompletionQueue& cq);
    void send(uint32_t qp, uint32_t count);
    bool enabled(unsigned port, uint32_t reg) const;

    static const RegisterSpec kRows[];

    DmaOf dma_;
    Transmit transmit_;
    Faults& faults_;
    Counters& counters_;
    std::array<ControlQueuePair, kPorts> control_{};
    std::map<uint32_t, CompletionQueue> cqs_;
    std::map<uint32_t, EventQueue> ceqs_;
    std::map<uint32_t, NicQueuePair> qps_;
    std::vector<uint32_t> control_log_;
};

// The doorbells in one function's direct window: 0x0 work, 0x4 completion.
class QueuePairDoorbellBlock : public RegisterBlock {
  public:
    static constexpr uint32_t kWork = 0x0, kCompletion = 0x4;
    explicit QueuePairDoorbellBlock(QueuePairQueues& queues) : queues_(queues) {}
    std::span<const RegisterSpec> rows() const override;

  private:
    void write_work(uint32_t offset, uint32_t before, uint32_t value);
    void write_completion(uint32_t offset, uint32_t before, uint32_t value);

    static const RegisterSpec kRows[];

    QueuePairQueues& queues_;
};

} // namespace sim
