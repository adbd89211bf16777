// The protocol engine's data path: queue pairs' send and receive work
// queues in host memory, loopback between two queue pairs, completions into
// the completion queues, their arming.
#include <algorithm>
#include <vector>

#include "protocol_engine.h"

namespace sim {

namespace protocol_engine_data_cpp {

// Bit 63 of an entry's fourth qword tells which pass over the ring wrote it. Each ring keeps the
// value it expects and flips it when its position wraps to 0, so an entry left over from the
// previous pass is not taken for a new one.
constexpr uint64_t kValid = 1ull << 63;
constexpr uint32_t kUnitBytes = 32;
constexpr uint8_t kOpWrite = 0, kOpRead = 1, kOpSend = 3, kOpBind = 8, kOpReadInvalidate = 11, kOpLocalInvalidate = 10,
                  kOpNop = 12, kOpReceive = 7;

// The mask is built by a 64-bit shift, so bits must stay below 64. Bits(header, 32, 6) yields bits
// 32 to 37.
uint64_t Bits(uint64_t word, unsigned shift, unsigned bits) { return (word >> shift) & ((1ull << bits) - 1); }
bool Bit(uint64_t word, unsigned shift) { return ((word >> shift) & 1u) != 0; }

// Units of a send-side entry, by its header: inline bytes, else fragments.
uint32_t EntryUnits(uint64_t header) {
    const auto op = static_cast<uint8_t>(Bits(header, 32, 6));
    if (op == kOpNop)
        return 1;
    if (Bit(header, 57)) {
        const uint64_t length = Bits(header, 48, 7);
        // The first unit has room for 16 inline bytes, since its other half holds qword 2 and the
        // header; each further unit adds 32. That gives the limits 16, 48 and 80: 49 bytes take 3
        // units.
        return length <= 16 ? 1 : length <= 48 ? 2 : length <= 80 ? 3 : 4;
    }
    const uint64_t fragments = Bits(header, 38, 3) + 1;
    // Fragment 0 shares the first unit with the header and each further unit holds two more. 2 or
    // 3 fragments take 2 units, 4 take 3, and the maximum of 8 takes 5.
    return fragments <= 1 ? 1 : static_cast<uint32_t>(fragments / 2 + 1);
}

// Fragment k of an entry (qwords).
struct Fragment {
    uint64_t offset;
    uint32_t length, stag;
};
Fragment FragmentAt(const std::vector<uint64_t>& q, unsigned k) {
    // Fragment 0 sits in qwords 0 and 1; qwords 2 and 3 are skipped, so fragment 1 starts at qword
    // 4 and fragment 2 at 6. A fragment past the end of the entry comes back with zero length and
    // stag 0.
    const size_t at = k == 0 ? 0 : 2 + 2 * static_cast<size_t>(k);
    if (at + 1 >= q.size())
        return {0, 0, 0};
    return {q[at], static_cast<uint32_t>(q[at + 1]), static_cast<uint32_t>(q[at + 1] >> 32)};
}

} // namespace protocol_engine_data_cpp

namespace pdc = protocol_engine_data_cpp;

// A send-side entry copied out of the ring, with index being its first unit. The accessors decode
// qword 3, so qword must hold at least four elements before any of them is called.
struct FortygigProtocolEngine::WorkEntry {
    uint32_t index = 0, units = 0;
    std::vector<uint64_t> qword;
    uint64_t header() const { return qword[3]; }
    uint8_t op() const { return static_cast<uint8_t>(pdc::Bits(header(), 32, 6)); }
    unsigned fragments() const { return static_cast<unsigned>(pdc::Bits(header(), 38, 3)) + 1; }
    bool inline_data() const { return pdc::Bit(header(), 57); }
    // Inline bytes: 0-15 in bytes 0-15, the rest from byte 32 on.
    std::vector<uint8_t> inline_bytes() const {
        const auto length = static_cast<size_t>(pdc::Bits(header(), 48, 7));
        std::vector<uint8_t> bytes(length);
        const auto* raw = reinterpret_cast<const uint8_t*>(qword.data());
        for (size_t i = 0; i < length; ++i) {
            const size_t at = i < 16 ? i : i + 16;
            // A 7-bit length can reach 127 while an entry carries at most 112 inline bytes; bytes
            // beyond the copied qwords read as 0 instead of running past the vector.
            bytes[i] = at < qword.size() * 8 ? raw[at] : 0;
        }
        return bytes;
    }
};

void FortygigProtocolEngine::create_data_qp(uint32_t id, uint64_t shadow, const std::array<uint64_t, 32>& context) {
    // A context that names no send ring or no shadow area has no data path.
    if (context[1] == 0 || shadow == 0)
        return;
    DataQueuePair qp;
    qp.shadow = shadow;
    qp.sq = context[1];
    qp.rq = context[2];
    // The size field is an exponent: 0 gives 4 units and 2 gives 16. A power of two is never 0, so
    // the modulo on the tail is sound.
    qp.sq_units = 1u << (pdc::Bits(context[3], 12, 4) + 2);
    qp.rq_shift = static_cast<uint32_t>(pdc::Bits(context[0], 8, 2));
    // The ring size in units is divided by the units per receive entry: field 3 is 32 units, and
    // with shift 2 that makes 8 entries. Field 0 with shift 3 leaves 0 entries, which send()
    // answers as no receive.
    qp.rq_entries = (1u << (pdc::Bits(context[3], 8, 4) + 2)) >> qp.rq_shift;
    qp.pd = static_cast<uint16_t>(pdc::Bits(context[7], 48, 15));
    qp.source_port = static_cast<uint16_t>(pdc::Bits(context[3], 32, 16));
    qp.send_cq = static_cast<uint32_t>(pdc::Bits(context[17], 0, 17));
    qp.receive_cq = static_cast<uint32_t>(pdc::Bits(context[17], 32, 17));
    qp.completion_context = context[21];
    // Unit 0 is the connection-setup slot: the send tail starts past it,
    // and the slot counts as used on the first pass (valid bit 1, as a
    // setup entry leaves it), so the second pass does not take the zeroed
    // slot for a posted entry.
    qp.sq_tail = 1;
    uint64_t setup_header = 0;
    // The starting tail is published first, then the valid bit is merged into the slot's header
    // with its other bits kept. A DMA failure is counted, but the queue pair is still registered
    // below.
    if (!dma_->write64(shadow, qp.sq_tail) || !dma_->read64(qp.sq + 24, setup_header) ||
        !dma_->write64(qp.sq + 24, setup_header | pdc::kValid))
        ++counters_->pe_protocol_faults;
    data_qps_[id] = qp;
}

// An explicit pairing wins, and if its partner has no data path there is no fallback. Otherwise
// the first other queue pair with the same source port is taken. The id must be present in
// data_qps_, because its entry is dereferenced without a check.
std::optional<uint32_t> FortygigProtocolEngine::partner_of(uint32_t id) const {
    if (const auto named = partners_.find(id); named != partners_.end())
        return data_qps_.contains(named->second) ? std::optional<uint32_t>(named->second) : std::nullopt;
    const auto self = data_qps_.find(id);
    for (const auto& [other, qp] : data_qps_)
        if (other != id && qp.source_port == self->second.source_port)
            return other;
    return std::nullopt;
}

// Turns a stag and offset into a bus address. The stag's upper 24 bits select the region and its
// low 8 bits must equal the region's key: 0x1203 is region 0x12 with key 0x03. *minor is written
// on failure and left untouched on success.
std::optional<uint64_t> FortygigProtocolEngine::resolve_stag(uint32_t stag, uint16_t pd, uint64_t offset,
                                                             uint64_t length, uint8_t* minor) const {
    const auto found = stags_.find(stag >> 8);
    if (found == stags_.end() || !found->second.registered || found->second.key != (stag & 0xFFu)) {
        *minor = kMinorBadStag;
        return std::nullopt;
    }
    const Stag& region = found->second;
    if (region.pd != pd) {
        *minor = kMinorDomain;
        return std::nullopt;
    }
    // Comparing against the remaining length avoids the overflow that offset + length could have.
    // In a region of 4096 bytes, offset 4000 passes with length 96 and fails with 97; a zero
    // length at the very end passes.
    if (offset > region.length || length > region.length - offset) {
        *minor = kMinorLength;
        return std::nullopt;
    }
    return region.bus + offset;
}

void FortygigProtocolEngine::write_qp_doorbell(uint32_t, uint32_t, uint32_t value) {
    ++counters_->pe_doorbells;
    // A dropped doorbell is still counted and its entries stay in the ring. A later doorbell for
    // the same queue pair picks them up, since the queue is walked by valid bits and not by a
    // posted count.
    if (faults_->pe_lost_doorbells > 0) {
        --faults_->pe_lost_doorbells;
        return;
    }
    run_send_queue(value & 0x3FFFFu);
}

// Arming raises nothing for completions already in the queue; the next one post_cqe() writes fires
// the event and disarms the queue again.
void FortygigProtocolEngine::write_cq_doorbell(uint32_t, uint32_t, uint32_t value) {
    const auto found = cqs_.find(value & 0x1FFFFu);
    if (found != cqs_.end())
        found->second.armed = true;
}

// Executes posted entries in ring order until it meets one whose valid bit is not the expected
// one, an entry fails or the ring cannot be read. The tail survives between calls, so each
// doorbell resumes where the last stopped.
void FortygigProtocolEngine::run_send_queue(uint32_t id) {
    auto found = data_qps_.find(id);
    if (found == data_qps_.end())
        return;
    DataQueuePair& qp = found->second;
    // After an error or flush() nothing is executed any more; entries posted later are just
    // completed as flushed.
    if (qp.flushed) {
        flush_queues(id, qp, true);
        return;
    }
    while (qp.sq_units != 0) {
        WorkEntry entry;
        entry.index = qp.sq_tail;
        uint64_t header = 0;
        const uint64_t slot = qp.sq + static_cast<uint64_t>(qp.sq_tail) * pdc::kUnitBytes;
        if (!dma_->read64(slot + 24, header)) {
            ++counters_->pe_protocol_faults;
            return;
        }
        if (pdc::Bit(header, 63) != qp.sq_valid)
            return;
        // An entry does not wrap: at tail 14 of a 16-unit ring, 3 units are cut to 2. The tail
        // then lands exactly on 0, which the valid bit flip below depends on.
        entry.units = std::min(pdc::EntryUnits(header), qp.sq_units - qp.sq_tail);
        entry.qword.resize(static_cast<size_t>(entry.units) * 4);
        if (!dma_->read(slot, entry.qword.data(), entry.qword.size() * 8)) {
            ++counters_->pe_protocol_faults;
            return;
        }
        ++counters_->pe_work_entries;
        uint32_t bytes = 0;
        const uint8_t minor = run_entry(id, qp, entry, &bytes);
        // The tail passes the entry even when it failed, so the flush below starts behind it and
        // does not report it twice.
        qp.sq_tail = (qp.sq_tail + entry.units) % qp.sq_units;
        if (qp.sq_tail == 0)
            qp.sq_valid = !qp.sq_valid;
        // The new tail reaches the shadow area before the entry's completion is posted.
        if (!dma_->write64(qp.shadow, qp.sq_tail))
            ++counters_->pe_protocol_faults;
        if (minor != 0) {
            // The failed entry's error completion reports the rest of the
            // send queue; the posted receives get one flushed completion.
            post_cqe(id, qp, {entry.index, entry.op(), true, true, kDataMajor, minor, 0});
            // Set before the flush, so that later doorbells take the flush path and a partner's
            // sends to this queue pair find no receive.
            qp.flushed = true;
            flush_queues(id, qp, true);
            flush_queues(id, qp, false);
            return;
        }
        // Bit 62 asks for a completion on success; a failed entry gets one regardless.
        if (pdc::Bit(entry.header(), 62))
            post_cqe(id, qp, {entry.index, entry.op(), true, false, 0, 0, bytes});
    }
}

// Collects an entry's outgoing bytes in fragment order and returns 0 or the minor code of the
// first failure. On failure the payload may be partly filled, and the callers drop it.
uint8_t FortygigProtocolEngine::gather(const DataQueuePair& qp, const WorkEntry& entry,
                                       std::vector<uint8_t>* payload) const {
    if (entry.inline_data()) {
        *payload = entry.inline_bytes();
        // Inline bytes came with the entry itself, so no stag is checked.
        return 0;
    }
    uint8_t minor = 0;
    for (unsigned k = 0; k < entry.fragments(); ++k) {
        const pdc::Fragment f = pdc::FragmentAt(entry.qword, k);
        const auto bus = resolve_stag(f.stag, qp.pd, f.offset, f.length, &minor);
        if (!bus)
            return minor;
        const size_t at = payload->size();
        payload->resize(at + f.length);
        // The destination pointer is taken after the resize, which may have moved the buffer.
        if (!dma_->read(*bus, payload->data() + at, f.length))
            return kMinorDma;
    }
    return 0;
}

// Carries out one entry and returns 0 or the minor code for its error completion. *bytes is set
// when data was moved and otherwise keeps the caller's 0.
uint8_t FortygigProtocolEngine::run_entry(uint32_t id, DataQueuePair& qp, const WorkEntry& entry, uint32_t* bytes) {
    switch (entry.op()) {
    // These complete without touching memory and do not need loopback.
    case pdc::kOpNop:
    case pdc::kOpBind:
    case pdc::kOpLocalInvalidate:
        return 0;
    case pdc::kOpWrite:
    case pdc::kOpRead:
    case pdc::kOpReadInvalidate: {
        if (!loopback_on())
            return kMinorNoLoopback;
        const std::optional<uint32_t> other = partner_of(id);
        // Without a partner the remote stag is checked against the queue pair's own protection
        // domain, so one-sided transfers still work, whereas send() requires a partner.
        const uint16_t remote_pd = other ? data_qps_.at(*other).pd : qp.pd;
        const auto remote_stag = static_cast<uint32_t>(entry.header());
        const uint64_t remote_offset = entry.qword[2];
        std::vector<uint8_t> payload;
        uint8_t minor = 0;
        if (entry.op() == pdc::kOpWrite) {
            minor = gather(qp, entry, &payload);
            if (minor != 0)
                return minor;
            // The whole target range is checked before the write, so a bad stag or length leaves
            // remote memory unchanged.
            const auto target = resolve_stag(remote_stag, remote_pd, remote_offset, payload.size(), &minor);
            if (!target)
                return minor;
            if (!dma_->write(*target, payload.data(), payload.size()))
                return kMinorDma;
        } else {
            const pdc::Fragment local = pdc::FragmentAt(entry.qword, 0);
            // The remote side is the source here and is checked in the remote domain, the local
            // fragment in the queue pair's own. Both must resolve before any byte is read.
            const auto source = resolve_stag(remote_stag, remote_pd, remote_offset, local.length, &minor);
            if (!source)
                return minor;
            const auto target = resolve_stag(local.stag, qp.pd, local.offset, local.length, &minor);
            if (!target)
                return minor;
            payload.resize(local.length);
            if (!dma_->read(*source, payload.data(), payload.size()) ||
                !dma_->write(*target, payload.data(), payload.size()))
                return kMinorDma;
        }
        *bytes = static_cast<uint32_t>(payload.size());
        counters_->pe_bytes_moved += payload.size();
        return 0;
    }
    default:
        // Every other op code is a send of its type.
        return send(id, qp, entry, bytes);
    }
}

// Delivers the payload into the partner's next posted receive. The sender's own fragments are
// gathered first, so an error in them is reported ahead of a missing receive.
uint8_t FortygigProtocolEngine::send(uint32_t id, DataQueuePair& qp, const WorkEntry& entry, uint32_t* bytes) {
    if (!loopback_on())
        return kMinorNoLoopback;
    std::vector<uint8_t> payload;
    uint8_t minor = gather(qp, entry, &payload);
    if (minor != 0)
        return minor;
    const std::optional<uint32_t> other = partner_of(id);
    if (!other)
        return kMinorNoReceive;
    DataQueuePair& peer = data_qps_.at(*other);
    if (peer.flushed || peer.rq_entries == 0)
        return kMinorNoReceive;
    // With rq_shift 2 a receive entry spans 128 bytes, and rq_position counts such entries, not
    // units.
    const uint32_t entry_bytes = pdc::kUnitBytes << peer.rq_shift;
    const uint64_t slot = peer.rq + static_cast<uint64_t>(peer.rq_position) * entry_bytes;
    std::vector<uint64_t> receive(entry_bytes / 8);
    if (!dma_->read(slot, receive.data(), entry_bytes))
        return kMinorDma;
    if (pdc::Bit(receive[3], 63) != peer.rq_valid)
        return kMinorNoReceive;
    // Scatter into the receive fragments, all checked before any byte moves.
    const unsigned fragments = static_cast<unsigned>(pdc::Bits(receive[3], 38, 3)) + 1;
    std::vector<std::pair<uint64_t, uint32_t>> targets;
    size_t left = payload.size();
    // A payload of 100 bytes over two 64-byte fragments takes 64 and then 36. An empty payload
    // looks at no fragment but still consumes the receive.
    for (unsigned k = 0; k < fragments && left > 0; ++k) {
        const pdc::Fragment f = pdc::FragmentAt(receive, k);
        const uint32_t take = static_cast<uint32_t>(std::min<size_t>(left, f.length));
        // The range checked is what will be written, not the fragment's full length, so an unused
        // rest of a fragment may lie outside its region.
        const auto bus = resolve_stag(f.stag, peer.pd, f.offset, take, &minor);
        if (!bus)
            return minor;
        targets.emplace_back(*bus, take);
        left -= take;
    }
    // The payload exceeds the posted fragments. This and the earlier returns come before the
    // receive position moves, so the partner's receive stays posted.
    if (left > 0)
        return kMinorLength;
    size_t at = 0;
    for (const auto& [bus, take] : targets) {
        if (!dma_->write(bus, payload.data() + at, take))
            return kMinorDma;
        at += take;
    }
    const uint32_t position = peer.rq_position;
    peer.rq_position = (peer.rq_position + 1) % peer.rq_entries;
    if (peer.rq_position == 0)
        peer.rq_valid = !peer.rq_valid;
    *bytes = static_cast<uint32_t>(payload.size());
    counters_->pe_bytes_moved += payload.size();
    // The index is reported in units: entry 3 with shift 2 becomes 12. The receiver's completion
    // is posted here, ahead of the sender's own, which run_send_queue() posts after this returns.
    post_cqe(*other, peer, {position << peer.rq_shift, pdc::kOpReceive, false, false, 0, 0, *bytes});
    return 0;
}

// Returns false for an id without a data path. Calling it again posts no further completions
// unless new entries have been posted meanwhile.
bool FortygigProtocolEngine::flush(uint32_t qp_id) {
    auto found = data_qps_.find(qp_id);
    if (found == data_qps_.end())
        return false;
    found->second.flushed = true;
    flush_queues(qp_id, found->second, true);
    flush_queues(qp_id, found->second, false);
    return true;
}

// Discards posted entries on one side without executing them. However many there are, the side
// gets a single completion carrying the first one's index, and none if nothing was posted.
void FortygigProtocolEngine::flush_queues(uint32_t id, DataQueuePair& qp, bool send_side) {
    if (send_side) {
        // Every posted send-side entry from the tail on: one flushed CQE at
        // the first, the tail moved past them all.
        std::optional<WorkEntry> first;
        while (qp.sq_units != 0) {
            uint64_t header = 0;
            if (!dma_->read64(qp.sq + static_cast<uint64_t>(qp.sq_tail) * pdc::kUnitBytes + 24, header) ||
                pdc::Bit(header, 63) != qp.sq_valid)
                break;
            if (!first) {
                first = WorkEntry{};
                first->index = qp.sq_tail;
                // The header goes into qword 3, where op() looks for it; the other qwords are not
                // needed for the completion.
                first->qword = {0, 0, 0, header};
            }
            // The step must match the one in run_send_queue(), clamp included, or the walk would
            // read the middle of an entry as a header.
            qp.sq_tail = (qp.sq_tail + std::min(pdc::EntryUnits(header), qp.sq_units - qp.sq_tail)) % qp.sq_units;
            if (qp.sq_tail == 0)
                qp.sq_valid = !qp.sq_valid;
        }
        if (!first)
            return;
        (void)dma_->write64(qp.shadow, qp.sq_tail);
        post_cqe(id, qp, {first->index, first->op(), true, true, kFlushMajor, kMinorFlushed, 0});
        return;
    }
    const uint32_t entry_bytes = pdc::kUnitBytes << qp.rq_shift;
    std::optional<uint32_t> first;
    // The count limits the walk to one pass over the ring.
    for (uint32_t n = 0; n < qp.rq_entries; ++n) {
        uint64_t header = 0;
        if (!dma_->read64(qp.rq + static_cast<uint64_t>(qp.rq_position) * entry_bytes + 24, header) ||
            pdc::Bit(header, 63) != qp.rq_valid)
            break;
        if (!first)
            first = qp.rq_position;
        qp.rq_position = (qp.rq_position + 1) % qp.rq_entries;
        if (qp.rq_position == 0)
            qp.rq_valid = !qp.rq_valid;
    }
    if (first)
        post_cqe(id, qp, {*first << qp.rq_shift, pdc::kOpReceive, false, true, kFlushMajor, kMinorFlushed, 0});
}

// Writes one completion into the queue of the side it belongs to and raises its event if armed. A
// missing queue or a failed DMA is counted and the completion is dropped; callers are not told.
void FortygigProtocolEngine::post_cqe(uint32_t qp_id, const DataQueuePair& qp, const Cqe& cqe) {
    const uint32_t cq_id = cqe.send_side ? qp.send_cq : qp.receive_cq;
    const auto found = cqs_.find(cq_id);
    if (found == cqs_.end() || found->second.size == 0) {
        ++counters_->pe_protocol_faults;
        return;
    }
    CompletionQueue& cq = found->second;
    uint64_t software_head = 0;
    if (!dma_->read64(cq.shadow, software_head)) {
        ++counters_->pe_protocol_faults;
        return;
    }
    // One slot stays free so that a full ring differs from an empty one: a ring of 8 holds 7. At
    // position 7 with software's head at 0, (7 + 1) % 8 equals 0 and the ring is full.
    if ((cq.position + 1) % cq.size == software_head % cq.size) {
        // Not overwritten: the overflow goes to the asynchronous events.
        ++counters_->pe_cq_overflows;
        (void)inject_aeq(cq.context,
                         cq_id | static_cast<uint64_t>(kAeCqOverflow) << 34 | static_cast<uint64_t>(kAeSourceCq) << 50);
        return;
    }
    uint64_t context = qp.completion_context;
    // An injected fault that spoils one completion's context and then clears itself.
    if (faults_->pe_cqe_foreign_context) {
        faults_->pe_cqe_foreign_context = false;
        context += 0x40;
    }
    uint64_t index = cqe.index;
    if (faults_->pe_cqe_index_outside) {
        faults_->pe_cqe_index_outside = false;
        // An index just past the ring, in the units normal completions use: 17 for a 16-unit send
        // queue, 36 for 8 receive entries with shift 2.
        index = cqe.send_side ? qp.sq_units + 1 : static_cast<uint64_t>(qp.rq_entries + 1) << qp.rq_shift;
    }
    const uint64_t words[3] = {cqe.bytes, context, static_cast<uint64_t>(qp_id & 0x3FFFFu) << 32};
    const uint64_t word3 =
        cqe.minor | static_cast<uint64_t>(cqe.major) << 16 | (index & 0x3FFFu) << 32 | (cqe.error ? 1ull << 55 : 0) |
        (cqe.send_side ? static_cast<uint64_t>(cqe.op & 0x3Fu) << 56 | 1ull << 62 : 0) | (cq.valid ? pdc::kValid : 0);
    const uint64_t slot = cq.ring + static_cast<uint64_t>(cq.position) * cq.stride;
    // The word with the valid bit is written last, so software polling that bit does not find it
    // set before the other three words are there. If either write fails the position stays, and
    // the next completion reuses the slot.
    if (!dma_->write(slot, words, sizeof(words)) || !dma_->write64(slot + 24, word3)) {
        ++counters_->pe_protocol_faults;
        return;
    }
    ++counters_->pe_cqes;
    // The expected bit flips on wrap, as in the work queues, so software can tell new completions
    // from those of the previous pass.
    cq.position = (cq.position + 1) % cq.size;
    if (cq.position == 0)
        cq.valid = !cq.valid;
    if (cq.armed) {
        // Each arming is good for one event; further completions stay silent until the next
        // doorbell. The flag is cleared even when the queue has no event queue attached.
        cq.armed = false;
        if (cq.ceq)
            (void)inject_ceq(*cq.ceq, cq.context);
    }
}

} // namespace sim
