/*
 * Runs the queues a host lays out in its own memory. A low-half context write arms a port's
 * control ring; work doorbells then make the engine fetch control entries, whose opcodes fill or
 * empty the maps of completion, event and NIC queues. NIC doorbells and arriving frames use those
 * maps, and their results meet in complete(), which spends a credit, writes the record and may
 * post an event. A completion queue has to exist and hold credits before work that reports to it
 * is run, or the report is dropped and counted.
 */
#include "queue_pair_queues.h"

#include <algorithm>
#include <cstring>

#include "host/fault_plan.h"

namespace sim {

namespace {

constexpr uint32_t kControlCqeBytes = sizeof(mellis_toe_cqe);
constexpr uint32_t kNicCqeBytes = sizeof(mellis_sq_cqe);
constexpr uint32_t kWqeBytes = 64;

// The range check comes first because shifting a 32-bit value by 32 or more is undefined; opcodes
// from 32 up therefore match no fault mask.
bool has(uint32_t mask, uint32_t opcode) { return opcode < 32 && (mask & (1u << opcode)) != 0; }

} // namespace

// clang-format off
const RegisterSpec QueuePairQueues::kRows[] = {
    {.name = "CQP_CONTEXT", .offset = kContext, .access = Access::ReadWrite, .count = 2 * kPorts,
     .on_write = write_hook<&QueuePairQueues::write_context>()},
    {.name = "QUEUE_STATUS", .offset = kStatus, .access = Access::ReadOnly, .count = kPorts, .stride = 8},
};

const RegisterSpec QueuePairDoorbellBlock::kRows[] = {
    {.name = "WORK_DOORBELL", .offset = kWork, .access = Access::ReadWrite,
     .on_write = write_hook<&QueuePairDoorbellBlock::write_work>()},
    {.name = "COMPLETION_DOORBELL", .offset = kCompletion, .access = Access::ReadWrite,
     .on_write = write_hook<&QueuePairDoorbellBlock::write_completion>()},
};
// clang-format on

std::span<const RegisterSpec> QueuePairQueues::rows() const { return kRows; }
std::span<const RegisterSpec> QueuePairDoorbellBlock::rows() const { return kRows; }

void QueuePairDoorbellBlock::write_work(uint32_t, uint32_t, uint32_t value) { queues_.work_doorbell(value); }
void QueuePairDoorbellBlock::write_completion(uint32_t, uint32_t, uint32_t value) {
    queues_.completion_doorbell(value);
}

void QueuePairQueues::reset() {
    control_ = {};
    cqs_.clear();
    ceqs_.clear();
    qps_.clear();
}

// ---- status and the control queue pair's context ---------------------------------------------

void QueuePairQueues::set_status(unsigned port, uint32_t bits) {
    bits &= ~faults_.status_bits_withheld;
    set(kStatus + 8 * port, get(kStatus + 8 * port) | bits);
}

void QueuePairQueues::clear_status(unsigned port, uint32_t bits) {
    set(kStatus + 8 * port, get(kStatus + 8 * port) & ~bits);
}

// Takes the context on the low half, so the host has to write the high half first: for port 1 that
// is offset 12, then offset 8. The address joins the stored high half with the value being
// written. The created bit drops before the read and returns only after it succeeds, so a failed
// read leaves the port without a control ring, and run_control refuses its doorbells.
void QueuePairQueues::write_context(uint32_t offset, uint32_t, uint32_t value) {
    if (offset % 8 != 0)
        return; // the high half waits for the low one
    const unsigned port = offset / 8;
    const uint64_t address = static_cast<uint64_t>(get(offset + 4)) << 32 | value;
    mellis_control_qp_context context{};
    ControlQueuePair& control = control_[port];
    clear_status(port, kControlQpCreated);
    if (!dma_(port).read(address, &context, sizeof context)) {
        ++counters_.dma_errors;
        control.present = false;
        return;
    }
    control.present = true;
    control.ring = context.sq_address;
    control.head = 0;
    set_status(port, kControlQpCreated);
}

// ---- doorbells -------------------------------------------------------------------------------

void QueuePairQueues::work_doorbell(uint32_t value) {
    // 0x03800001 splits into id 1, the send bit and count 3, so it runs three entries of port 1's
    // control ring. The same id without the send bit is looked up among the NIC queue pairs
    // instead.
    const uint32_t id = value & 0x3FFFFu;
    const uint32_t count = value >> 24;
    const bool send_queue = (value & kSendBit) != 0;
    if (id < kPorts && send_queue) {
        run_control(id, count);
        return;
    }
    auto qp = qps_.find(id);
    if (qp == qps_.end()) {
        ++counters_.unknown_doorbells;
        return;
    }
    if (send_queue)
        send(id, count);
    else
        qp->second.receive_given = std::min(qp->second.receive_given + count, kRingEntries);
}

void QueuePairQueues::completion_doorbell(uint32_t value) {
    // The top three bits have to be 001. 0x20200005, for instance, adds 32 credits to queue 5, on
    // top of those it still has.
    if ((value & 0xE0000000u) != 0x20000000u) {
        ++counters_.unknown_doorbells;
        return;
    }
    auto cq = cqs_.find(value & 0x7FFFu);
    if (cq == cqs_.end()) {
        ++counters_.unknown_doorbells;
        return;
    }
    cq->second.credits += (value >> 16) & 0x1FFFu;
}

// ---- the firmware stand-in -------------------------------------------------------------------

void QueuePairQueues::run_control(unsigned port, uint32_t count) {
    ControlQueuePair& control = control_[port];
    if (!control.present) {
        ++counters_.unknown_doorbells;
        return;
    }
    for (uint32_t i = 0; i < count; ++i) {
        mellis_control_wqe entry{};
        const uint64_t at = control.ring + static_cast<uint64_t>(kWqeBytes) * control.head;
        // The head moves before the read, so an entry that cannot be fetched is skipped and the
        // next one is tried; after entry 31 it wraps to 0.
        control.head = (control.head + 1) % kControlRingEntries;
        if (!dma_(port).read(at, &entry, sizeof entry)) {
            ++counters_.dma_errors;
            continue;
        }
        ++counters_.control_entries;
        run_control_entry(port, entry);
    }
}

void QueuePairQueues::run_control_entry(unsigned port, const mellis_control_wqe& entry) {
    const uint32_t opcode = entry.opcode_info & hux_mellis::kCqeOpcodeMask;
    control_log_.push_back(opcode);
    switch (opcode) {
    case mellis_cqp_op_create_cq: {
        mellis_cq_cq_operation_wqe op{};
        static_assert(sizeof op == sizeof entry);
        std::memcpy(&op, &entry, sizeof op);
        const uint32_t id = op.cq_ceq_id & 0xFFFFu;
        const bool ceq_existed = ceqs_.count(op.cq_ceq_id >> 16) != 0;
        CompletionQueue& cq = cqs_[id];
        // Assigning a whole new record also restarts an existing id: head and credits return to 0,
        // so the host has to give credits before anything can complete here.
        cq = CompletionQueue{port, op.cq_ceq_id >> 16, op.pbl_address, op.opcode_info >> 16, op.cq_context_val};
        if (id == port) {
            set_status(port, kControlCqCreated);
            return;
        }
        complete_control(port, entry, opcode, 0, ceq_existed);
        return;
    }
    case mellis_cqp_op_destroy_cq: {
        mellis_cq_cq_operation_wqe op{};
        std::memcpy(&op, &entry, sizeof op);
        const uint32_t id = op.cq_ceq_id & 0xFFFFu;
        cqs_.erase(id);
        if (id == port) {
            clear_status(port, kControlCqCreated);
            return;
        }
        complete_control(port, entry, opcode, 0, ceqs_.count(op.cq_ceq_id >> 16) != 0);
        return;
    }
    case mellis_cqp_op_create_ceq: {
        mellis_cq_ceq_operation_wqe op{};
        std::memcpy(&op, &entry, sizeof op);
        const uint32_t id = (op.opcode_info >> 8) & 0x3Fu;
        ceqs_[id] = EventQueue{port, op.pbl_address, op.ceqe_count, 0};
        set_status(port, kCeqCreated);
        complete_control(port, entry, opcode, 0, false);
        return;
    }
    case mellis_cqp_op_destroy_ceq:
        ceqs_.erase((entry.opcode_info >> 8) & 0x3Fu);
        clear_status(port, kCeqCreated);
        return;
    case mellis_cqp_op_create_qp: {
        mellis_cq_qp_operation_wqe op{};
        std::memcpy(&op, &entry, sizeof op);
        mellis_nic_qp_context context{};
        // The rings come from a second record the entry points to. If it cannot be read, no queue
        // pair is made and no completion is written, so the host sees silence rather than an error
        // code.
        if (!dma_(port).read(op.qp_context_address, &context, sizeof context)) {
            ++counters_.dma_errors;
            return;
        }
        qps_[op.qp_id] = NicQueuePair{port, context.sq_address, context.rq_address};
        complete_control(port, entry, opcode, op.qp_id, true);
        return;
    }
    case mellis_cqp_op_destroy_qp: {
        mellis_cq_qp_operation_wqe op{};
        std::memcpy(&op, &entry, sizeof op);
        qps_.erase(op.qp_id);
        complete_control(port, entry, opcode, op.qp_id, true);
        return;
    }
    default:
        // An operation the stand-in does not know: taken, never completed.
        return;
    }
}

// Builds the record for a finished control entry and hands it to the CQ whose id is the port
// number. The plan is asked before the fault masks are looked at, so an opcode made silent by a
// mask still passes through it. A wrong name or an error code does not undo the operation, which
// has already taken effect.
void QueuePairQueues::complete_control(unsigned port, const mellis_control_wqe& entry, uint32_t opcode, uint32_t qp_id,
                                       bool ceq_existed) {
    // A control entry the fault plan fails completes with error code 1
    // (refused or busy) or never (silent).
    const FaultKind planned = fault_plan().step(FaultStep::Command);
    if (has(faults_.silent_opcodes, opcode) || planned == FaultKind::Silent)
        return;
    mellis_toe_cqe cqe{};
    cqe.completion_ctx = entry.completion_ctx_address;
    cqe.qp_id = qp_id;
    cqe.error_code = has(faults_.error_opcodes, opcode) || planned != FaultKind::None ? 1u : 0u;
    const uint32_t named = has(faults_.misnamed_opcodes, opcode) ? opcode + 1 : opcode;
    cqe.cqevalid_opcode = hux_mellis::kCqeValid | hux_mellis::kCqeControl | (named & hux_mellis::kCqeOpcodeMask);
    if (complete(port, &cqe, kControlCqeBytes, ceq_existed))
        ++counters_.control_completions;
}

// ---- completions and events ------------------------------------------------------------------

bool QueuePairQueues::complete(uint32_t id, const void* record, uint32_t bytes, bool with_event) {
    auto found = cqs_.find(id);
    // An entry count of 0 is treated like a missing queue, which also keeps the modulo below from
    // dividing by zero.
    if (found == cqs_.end() || found->second.entries == 0) {
        ++counters_.lost_completions;
        return false;
    }
    CompletionQueue& cq = found->second;
    if (cq.credits == 0) {
        ++counters_.over_credit;
        return false;
    }
    // Credit and head are spent before the write, so a failed DMA leaves a gap rather than reusing
    // the slot. The record size is the stride: with head at 5, a 16-byte record lands at offset
    // 80.
    --cq.credits;
    const uint64_t at = cq.ring + static_cast<uint64_t>(bytes) * cq.head;
    cq.head = (cq.head + 1) % cq.entries;
    if (!dma_(cq.port).write(at, record, bytes)) {
        ++counters_.dma_errors;
        return false;
    }
    // The event comes after the record is in place, so a host that reacts to it finds the
    // completion already written.
    if (with_event)
        post_event(cq);
    return true;
}

void QueuePairQueues::post_event(const CompletionQueue& cq) {
    auto found = ceqs_.find(cq.ceq);
    if (found == ceqs_.end() || found->second.entries == 0)
        return;
    EventQueue& ceq = found->second;
    uint64_t value = cq.value;
    if (faults_.ceq_names_other_cq) {
        value = cq.value + 1;
        for (const auto& [id, other] : cqs_)
            if (other.port == cq.port && other.value != cq.value) {
                value = other.value;
                break;
            }
    }
    const mellis_ceq_entry entry{static_cast<uint32_t>(value),
                                 static_cast<uint32_t>(value >> 32) | hux_mellis::kCeqValid};
    const uint64_t at = ceq.ring + sizeof(mellis_ceq_entry) * static_cast<uint64_t>(ceq.head);
    ceq.head = (ceq.head + 1) % ceq.entries;
    mellis_ceq_entry before{};
    // A valid bit still standing in the slot means the host has not cleared it; the overrun is
    // counted and the entry overwritten all the same.
    if (dma_(ceq.port).read(at, &before, sizeof before) && (before.cq_context_high & hux_mellis::kCeqValid) != 0)
        ++counters_.event_overruns;
    if (!dma_(ceq.port).write(at, &entry, sizeof entry)) {
        ++counters_.dma_errors;
        return;
    }
    ++counters_.event_entries;
}

// ---- the data path ----------------------------------------------------------------------------

bool QueuePairQueues::enabled(unsigned port, uint32_t reg) const { return file().get(reg + port * kPortStride) == 1; }

void QueuePairQueues::send(uint32_t id, uint32_t count) {
    for (uint32_t i = 0; i < count; ++i) {
        // The pair is looked up again for each entry, since transmit_ runs between entries and a
        // map reference kept across it would dangle if the callback destroyed the pair.
        auto found = qps_.find(id);
        if (found == qps_.end())
            return;
        NicQueuePair& qp = found->second;
        DmaPort& dma = dma_(qp.port);
        mellis_sq_wqe wqe{};
        const uint64_t at = qp.send_ring + static_cast<uint64_t>(kWqeBytes) * qp.send_head;
        qp.send_head = (qp.send_head + 1) % kRingEntries;
        if (!dma.read(at, &wqe, sizeof wqe)) {
            ++counters_.dma_errors;
            continue;
        }
        std::vector<uint8_t> frame(wqe.tag_val_frag0_len >> 16);
        if (!dma.read(wqe.frag0_addr, frame.data(), frame.size())) {
            ++counters_.dma_errors;
            continue;
        }
        const unsigned port = qp.port;
        if (faults_.send_never_completed) {
            // Taken, and the frame leaves, but no completion comes back.
        } else {
            mellis_sq_cqe cqe{};
            cqe.cqevalid_wqnum_err = hux_mellis::kCqeValid | hux_mellis::kNicCqeSend;
            (void)complete(id, &cqe, kNicCqeBytes, true);
        }
        // The transmit enable gates only the frame: with it off, the entry has been completed as
        // usual and its frame goes nowhere.
        if (enabled(port, kTransmitEnable)) {
            ++counters_.frames_sent;
            transmit_(port, frame);
        }
    }
}

// Hands the frame to the first queue pair of this port in id order; others on the same port get no
// turn, even when that one has no entries. A disabled port refuses without counting a drop.
bool QueuePairQueues::receive(unsigned port, std::span<const uint8_t> frame) {
    if (!enabled(port, kReceiveEnable))
        return false;
    for (auto& [id, qp] : qps_) {
        if (qp.port != port)
            continue;
        if (qp.receive_given == 0 || faults_.receive_ring_full) {
            ++counters_.frames_dropped;
            return false;
        }
        DmaPort& dma = dma_(port);
        mellis_rq_wqe wqe{};
        const uint64_t at = qp.receive_ring + static_cast<uint64_t>(kWqeBytes) * qp.receive_head;
        qp.receive_head = (qp.receive_head + 1) % kRingEntries;
        --qp.receive_given;
        if (!dma.read(at, &wqe, sizeof wqe)) {
            ++counters_.dma_errors;
            return false;
        }
        // The length cut to the buffer is also the one reported: a 1514-byte frame for a 1024-byte
        // buffer shows 1024.
        const uint32_t length = std::min<uint32_t>(static_cast<uint32_t>(frame.size()), wqe.frag1_frag0_len & 0xFFFFu);
        if (!dma.write(wqe.frag0_addr, frame.data(), length)) {
            ++counters_.dma_errors;
            return false;
        }
        mellis_rq_cqe cqe{};
        cqe.validbits_err_pktlen =
            hux_mellis::kCqeValid | static_cast<uint32_t>(faults_.receive_error) << 16 | (length & 0xFFFFu);
        (void)complete(id, &cqe, kNicCqeBytes, true);
        ++counters_.frames_received;
        return true;
    }
    ++counters_.frames_dropped;
    return false;
}

} // namespace sim
