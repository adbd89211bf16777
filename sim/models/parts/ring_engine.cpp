/*
 * Moves frames between host memory and a controller's queues by walking descriptor rings whose
 * base, length, head and tail live in the register file. Each operation takes a snapshot of those
 * registers through ring(), does its memory accesses through the DMA port, leaves descriptor
 * layout to the codec, and stores the new head back in the register. Transmit gathers buffers into
 * a packet, reports status, advances head and only then calls the sink; receive splits a frame
 * over descriptors and completes them one by one. A refused access in either path marks the queue
 * stopped, and later calls return early until restart() or reset() clears the mark.
 */
#include "ring_engine.h"

#include "models/wire/frame.h"

namespace sim {

namespace {
constexpr uint32_t kHeadWritebackEnable = 0x1;
constexpr uint32_t kRxDone = 0x1, kRxEndOfPacket = 0x2;

// Done is set on each descriptor of a frame, end of packet only on the last, so a frame over two
// descriptors reports 0x1 and then 0x3 on top of the caller's status bits.
uint32_t rx_status(const RxCompletion& c) { return c.status | kRxDone | (c.end_of_packet ? kRxEndOfPacket : 0u); }
} // namespace

// Starting at dword 2 leaves the buffer address in D0-D1 untouched when the result is stored. Each
// field is masked before it is shifted, so an oversized value cannot spill into its neighbour:
// status takes bits 0-7 of D3, errors 8-15, the VLAN tag 16-31.
RxWriteBack LegacyRxWriteBack(const RxCompletion& c) {
    RxWriteBack write_back;
    write_back.first = 2;
    write_back.dwords[2] = c.length & 0xFFFF;
    write_back.dwords[3] = (rx_status(c) & 0xFF) | (c.errors & 0xFF) << 8 | (c.vlan & 0xFFFF) << 16;
    return write_back;
}

// With first left at 0 all four dwords are replaced, so the buffer address is gone from the
// descriptor afterwards. Status has 24 bits here against 8 in the legacy form, with errors in the
// top byte of D2.
RxWriteBack AdvancedRxWriteBack(const RxCompletion& c) {
    RxWriteBack write_back;
    write_back.dwords[0] = (c.rss_type & 0xF) | (c.packet_type & 0x1FFF) << 4;
    write_back.dwords[1] = c.hash;
    write_back.dwords[2] = (rx_status(c) & 0xFFFFFF) | (c.errors & 0xFF) << 24;
    write_back.dwords[3] = (c.length & 0xFFFF) | (c.vlan & 0xFFFF) << 16;
    return write_back;
}

// Registers, DMA port and codec are kept by reference and must outlive the engine. The body reads
// map_, since the parameter has already been moved from.
RingEngine::RingEngine(ModelRegisterFile& registers, DmaPort& dma, RingMap map, const DescriptorCodec& codec)
    : regs_(registers), dma_(dma), map_(std::move(map)), codec_(codec) {
    for (unsigned q = 0; q < map_.transmit.size(); ++q) {
        tails_[map_.transmit[q].tail] = q;
        // The flag tells the two directions apart in the shared table: true for a transmit ring,
        // false for a receive ring.
        bases_[map_.transmit[q].base_low] = {true, q};
    }
    for (unsigned q = 0; q < map_.receive.size(); ++q)
        bases_[map_.receive[q].base_low] = {false, q};
    tx_stopped_.assign(map_.transmit.size(), false);
    rx_stopped_.assign(map_.receive.size(), false);
    pending_context_.assign(map_.transmit.size(), std::nullopt);
}

std::optional<unsigned> RingEngine::transmit_tail(uint32_t offset) const {
    const auto found = tails_.find(offset);
    if (found == tails_.end())
        return std::nullopt;
    return found->second;
}

std::optional<std::pair<bool, unsigned>> RingEngine::ring_base(uint32_t offset) const {
    const auto found = bases_.find(offset);
    if (found == bases_.end())
        return std::nullopt;
    return found->second;
}

// A snapshot: changing the returned head does nothing until write_head() stores it. Count is the
// byte length divided by the spacing, rounded down, so 4096 bytes hold 256 descriptors at 16 bytes
// or 128 at 32. The spacing never falls below 16 through the size register, and a zero
// descriptor_bytes becomes 16, which keeps the division valid.
RingEngine::Ring RingEngine::ring(const RingRegisters& r) const {
    Ring ring;
    // The low four bits of the base register are not part of the address, so the ring starts on a
    // 16-byte boundary.
    ring.base = static_cast<uint64_t>(regs_.get(r.base_high)) << 32 | (regs_.get(r.base_low) & ~0xFu);
    ring.stride = r.descriptor_bytes != 0 ? r.descriptor_bytes : 16u;
    if (r.descriptor_size_register != 0 && regs_.get(r.descriptor_size_register) > 16u)
        ring.stride = regs_.get(r.descriptor_size_register);
    ring.count = regs_.get(r.length) / ring.stride;
    ring.head = regs_.get(r.head);
    ring.tail = regs_.get(r.tail);
    return ring;
}

bool RingEngine::fetch(uint64_t address, RingDescriptor& d) { return dma_.read(address, d.data(), d.size()); }

void RingEngine::refused(bool transmit, unsigned q) {
    ++counters_.refusals;
    (transmit ? tx_stopped_ : rx_stopped_)[q] = true;
}

void RingEngine::write_head(const RingRegisters& r, uint32_t head) { regs_.set(r.head, head); }

// Writes back just the status dword, at its own address: dword 3 of a descriptor at 0x1000 goes to
// 0x100C. Nothing is returned, so a caller learns of a refusal by looking at tx_stopped_.
void RingEngine::complete(unsigned q, uint64_t address, const RingDescriptor& d) {
    const unsigned dword = codec_.tx_status_dword() & 3u;
    const uint32_t status = descriptor_dword(d, dword);
    if (faults_.withhold_completion)
        return;
    if (faults_.hold_completion) {
        // The value is captured now and written unchanged at release, whatever has happened to the
        // descriptor in between.
        held_.push_back({address + 4 * dword, status, false});
        return;
    }
    if (!dma_.write32(address + 4 * dword, status))
        refused(true, q);
}

void RingEngine::transmit(unsigned q, const TxSink& sink) {
    if (q >= map_.transmit.size() || tx_stopped_[q])
        return;
    const RingRegisters& r = map_.transmit[q];
    Ring ring = this->ring(r);
    // The scan below wraps index modulo count and ends on meeting tail, so a tail outside the ring
    // would never be reached.
    if (ring.count == 0 || ring.head >= ring.count || ring.tail >= ring.count)
        return;
    while (ring.head != ring.tail) {
        // Find the end of the next packet before taking any of it: a packet
        // whose last descriptor is not yet behind the tail waits.
        TxPacket packet;
        packet.queue = q;
        // Starts from a context kept by an earlier pass; a context descriptor found in this packet
        // replaces it below.
        packet.context = pending_context_[q];
        uint32_t index = ring.head;
        bool complete_packet = false;
        // A sink that sends on this engine again takes its own storage; the
        // descriptors gathered here are not read once the sink has run.
        std::vector<Taken>& taken = taken_;
        taken.clear();
        while (index != ring.tail) {
            Taken t;
            t.address = ring.base + static_cast<uint64_t>(index) * ring.stride;
            if (!fetch(t.address, t.d)) {
                refused(true, q);
                return;
            }
            t.view = codec_.decode_tx(q, t.d);
            taken.push_back(t);
            index = (index + 1) % ring.count;
            // A context descriptor never ends a packet, whatever its end-of-packet flag says.
            if (!t.view.context && t.view.end_of_packet) {
                complete_packet = true;
                break;
            }
        }
        if (!complete_packet) {
            // Context descriptors alone before the tail are taken now.
            bool only_context = !taken.empty();
            for (const Taken& t : taken)
                only_context = only_context && t.view.context;
            // Data without its end is left alone: head stays put and nothing is counted, so the
            // next call fetches the same descriptors again.
            if (!only_context)
                return;
        }
        // The swap leaves an empty vector in spare_bytes_, so a sink that transmits again on this
        // engine cannot overwrite the bytes of the packet it is holding.
        packet.bytes.swap(spare_bytes_);
        packet.bytes.clear();
        // The spare buffer, with room for the frame check sequence the
        // data path may append.
        size_t length = 0;
        for (const Taken& t : taken)
            length += t.view.context ? 0 : t.view.length;
        packet.bytes.reserve(length + frame::kFcsBytes);
        for (const Taken& t : taken) {
            ++counters_.tx_descriptors;
            if (t.view.context) {
                packet.context = t.d;
                // Also stored per queue, so that a run of context descriptors with no data yet
                // still reaches a packet gathered by a later call.
                pending_context_[q] = t.d;
            } else {
                if (packet.descriptors == 0)
                    packet.first = t.d;
                packet.last = t.d;
                ++packet.descriptors;
                const size_t at = packet.bytes.size();
                packet.bytes.resize(at + t.view.length);
                if (t.view.length != 0 && !dma_.read(t.view.buffer, packet.bytes.data() + at, t.view.length)) {
                    refused(true, q);
                    return;
                }
            }
        }
        // Reports go out only after all buffers have been read, because software may reuse a
        // buffer once its descriptor shows done.
        for (const Taken& t : taken) {
            if (!t.view.report_status)
                continue;
            RingDescriptor done = t.d;
            codec_.complete_tx(q, done);
            complete(q, t.address, done);
            if (tx_stopped_[q])
                return;
        }
        // Head moves before the sink runs, so a nested transmit on this queue begins at the next
        // packet instead of sending this one twice.
        ring.head = index;
        if (!advance_head(q, r, ring.head))
            return;
        if (complete_packet) {
            // A kept context serves one packet. When only context descriptors were taken this
            // branch is skipped and the context stays pending.
            pending_context_[q].reset();
            ++counters_.tx_packets;
            if (sink)
                sink(packet);
        }
        spare_bytes_.swap(packet.bytes);
        // The sink may have reset the controller.
        ring = this->ring(r);
        // The new snapshot also picks up a tail moved while the sink ran, so the loop goes on with
        // descriptors added meanwhile.
        if (ring.count == 0 || ring.head >= ring.count || ring.tail >= ring.count || tx_stopped_[q])
            return;
    }
}

// The register is updated first, then the copy in host memory if the queue has one and it is
// enabled. When that copy is refused the register has already moved.
bool RingEngine::advance_head(unsigned q, const RingRegisters& r, uint32_t head) {
    write_head(r, head);
    if (r.head_writeback_low == 0)
        return true;
    const uint32_t low = regs_.get(r.head_writeback_low);
    if ((low & kHeadWritebackEnable) == 0)
        return true;
    // The two low bits are control bits, not address: a low register of 0x1001 enables the
    // write-back and places the word at 0x1000.
    const uint64_t word = static_cast<uint64_t>(regs_.get(r.head_writeback_high)) << 32 | (low & ~3u);
    if (faults_.hold_completion)
        held_.push_back({word, head, true});
    else if (!faults_.withhold_completion && !dma_.write32(word, head)) {
        refused(true, q);
        return false;
    }
    return true;
}

// Follows the order of transmit(): read the buffer, report status, advance head, then call the
// sink. The ring registers serve only to bound the index and locate the entry for the report; tail
// is not consulted.
bool RingEngine::transmit_pushed(unsigned q, uint32_t index, const RingDescriptor& d, const TxSink& sink) {
    if (q >= map_.transmit.size() || tx_stopped_[q])
        return false;
    const RingRegisters& r = map_.transmit[q];
    const Ring ring = this->ring(r);
    if (ring.count == 0 || index >= ring.count)
        return false;
    ++counters_.tx_descriptors;
    const TxDescriptorView view = codec_.decode_tx(q, d);
    if (view.context) {
        pending_context_[q] = d;
        return true;
    }
    TxPacket packet;
    packet.queue = q;
    packet.context = pending_context_[q];
    packet.first = packet.last = d;
    packet.descriptors = 1;
    packet.bytes.swap(spare_bytes_);
    packet.bytes.clear();
    packet.bytes.resize(view.length);
    if (view.length != 0 && !dma_.read(view.buffer, packet.bytes.data(), view.length)) {
        refused(true, q);
        return false;
    }
    if (view.report_status) {
        RingDescriptor done = d;
        codec_.complete_tx(q, done);
        complete(q, ring.base + static_cast<uint64_t>(index) * ring.stride, done);
        if (tx_stopped_[q])
            return false;
    }
    // Wraps at the end of the ring: index 7 of 8 gives head 0.
    if (!advance_head(q, r, (index + 1) % ring.count))
        return false;
    pending_context_[q].reset();
    ++counters_.tx_packets;
    if (sink)
        sink(packet);
    spare_bytes_.swap(packet.bytes);
    return true;
}

// The distance from head forward to tail. Adding count first keeps the unsigned subtraction from
// going below zero: with 8 entries, head 6 and tail 2 the room is (2 + 8 - 6) % 8 = 4. Equal head
// and tail mean none, and an unprogrammed or out-of-range ring also gives 0.
uint32_t RingEngine::receive_room(unsigned q) const {
    if (q >= map_.receive.size())
        return 0;
    const Ring ring = this->ring(map_.receive[q]);
    if (ring.count == 0 || ring.head >= ring.count || ring.tail >= ring.count)
        return 0;
    return (ring.tail + ring.count - ring.head) % ring.count;
}

// Checks for a single free descriptor, so an empty result is no promise for a large frame:
// receive() can still answer NoDescriptor when the frame needs more buffers than are free.
std::optional<RingEngine::RxResult> RingEngine::receive_refusal(unsigned q) {
    if (q >= map_.receive.size() || rx_stopped_[q])
        return RxResult::Stopped;
    if (faults_.no_receive_descriptors || receive_room(q) == 0) {
        ++counters_.rx_no_descriptor;
        return RxResult::NoDescriptor;
    }
    return std::nullopt;
}

RingEngine::RxResult RingEngine::receive(unsigned q, std::span<const uint8_t> frame, uint32_t buffer_size,
                                         RxCompletion completion) {
    if (q >= map_.receive.size() || rx_stopped_[q])
        return RxResult::Stopped;
    const RingRegisters& r = map_.receive[q];
    Ring ring = this->ring(r);
    if (buffer_size == 0)
        buffer_size = 2048;
    // Rounds up: 3000 bytes at 2048 need 2 descriptors, filled with 2048 and 952 bytes. An empty
    // frame still uses one, completed with length 0.
    const uint32_t needed = frame.empty() ? 1u : static_cast<uint32_t>((frame.size() + buffer_size - 1) / buffer_size);
    // Room for the whole frame is checked before anything is written, so a frame is never cut
    // short for lack of descriptors.
    if (faults_.no_receive_descriptors || receive_room(q) < needed) {
        ++counters_.rx_no_descriptor;
        return RxResult::NoDescriptor;
    }
    ++counters_.rx_frames;
    completion.packet_length = static_cast<uint32_t>(frame.size());
    size_t offset = 0;
    for (uint32_t i = 0; i < needed; ++i) {
        const uint64_t address = ring.base + static_cast<uint64_t>(ring.head) * ring.stride;
        RingDescriptor d;
        if (!fetch(address, d)) {
            refused(false, q);
            return RxResult::Stopped;
        }
        const size_t chunk = std::min<size_t>(buffer_size, frame.size() - offset);
        if (chunk != 0 && !dma_.write(codec_.rx_buffer(q, d), frame.data() + offset, chunk)) {
            refused(false, q);
            return RxResult::Stopped;
        }
        offset += chunk;
        RxCompletion one = completion;
        one.length = static_cast<uint32_t>(chunk);
        one.end_of_packet = i + 1 == needed;
        // The excess changes only the length reported on the last descriptor; the data written to
        // the buffer stays the same.
        if (one.end_of_packet)
            one.length += faults_.writeback_length_excess;
        // The buffer address has to be taken from the descriptor before this point, as a
        // write-back may overwrite it.
        codec_.complete_rx(q, d, one);
        if (!dma_.write(address, d.data(), d.size())) {
            refused(false, q);
            return RxResult::Stopped;
        }
        ++counters_.rx_descriptors;
        ring.head = (ring.head + 1) % ring.count;
        // Stored after each descriptor, so if a later one is refused, head already stands past
        // those completed.
        write_head(r, ring.head);
    }
    return RxResult::Delivered;
}

// Writes in the order held, so a packet's done reports land before the head word that covers them.
// The list is emptied first, and a second call writes nothing again.
void RingEngine::release_completions() {
    std::vector<Held> held;
    held.swap(held_);
    for (const Held& h : held)
        (void)dma_.write32(h.address, h.value);
}

// Clears the engine's own state only; registers, counters and fault settings keep their values.
void RingEngine::reset() {
    held_.clear();
    tx_stopped_.assign(map_.transmit.size(), false);
    rx_stopped_.assign(map_.receive.size(), false);
    pending_context_.assign(map_.transmit.size(), std::nullopt);
}

// A context kept from before the stop is dropped, so it cannot attach to the first packet of the
// newly programmed ring.
void RingEngine::restart(bool transmit, unsigned q) {
    if (transmit && q < tx_stopped_.size()) {
        tx_stopped_[q] = false;
        pending_context_[q].reset();
    } else if (!transmit && q < rx_stopped_.size()) {
        rx_stopped_[q] = false;
    }
}

// A queue number outside the map reads as not stopped.
bool RingEngine::stopped(bool transmit, unsigned q) const {
    const std::vector<bool>& flags = transmit ? tx_stopped_ : rx_stopped_;
    return q < flags.size() && flags[q];
}

} // namespace sim
