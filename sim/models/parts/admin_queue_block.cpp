/*
 * Plays the device side of two descriptor rings in host memory, one for commands and one for
 * events. A send tail write runs serve(), which fetches each slot from the head on, gets a reply
 * from the firmware callback and lets complete() write it back, advance the head and post its
 * events. Events queue in waiting_ until flush_events() finds a receive slot for them. A failed
 * DMA on the send ring, or a reply that never comes, sets stalled_, and serve() does nothing more
 * until a head write, an enabling length write or a reset clears it.
 */
#include "admin_queue_block.h"

#include <algorithm>
#include <cstring>

#include "host/fault_plan.h"

namespace sim {

// Fields are little-endian whatever the host's byte order: bytes 0x34, 0x12 read as 0x1234.
uint16_t AdminGet16(const AdminDescriptor& d, unsigned offset) {
    return static_cast<uint16_t>(d[offset] | d[offset + 1] << 8);
}
uint32_t AdminGet32(const AdminDescriptor& d, unsigned offset) {
    // Each byte is widened before its shift, so a top byte of 0x80 or more does not land in the
    // sign bit of an int.
    return static_cast<uint32_t>(d[offset]) | static_cast<uint32_t>(d[offset + 1]) << 8 |
           static_cast<uint32_t>(d[offset + 2]) << 16 | static_cast<uint32_t>(d[offset + 3]) << 24;
}
void AdminPut16(AdminDescriptor& d, unsigned offset, uint16_t value) {
    d[offset] = static_cast<uint8_t>(value);
    d[offset + 1] = static_cast<uint8_t>(value >> 8);
}
void AdminPut32(AdminDescriptor& d, unsigned offset, uint32_t value) {
    for (unsigned i = 0; i < 4; ++i)
        d[offset + i] = static_cast<uint8_t>(value >> (8 * i));
}

// clang-format off
const RegisterSpec AdminQueueBlock::kRows[] = {
    {.name = "ATQBAL", .offset = kSendBaseLow, .access = Access::ReadWrite,
     .on_read = read_hook<&AdminQueueBlock::read_base_low>()},
    {.name = "ATQBAH", .offset = kSendBaseHigh, .access = Access::ReadWrite},
    {.name = "ATQLEN", .offset = kSendLength, .access = Access::ReadWrite,
     .on_write = write_hook<&AdminQueueBlock::write_send_length>()},
    {.name = "ATQH", .offset = kSendHead, .access = Access::ReadWrite, .driven = true,
     .on_read = read_hook<&AdminQueueBlock::read_send_head>(),
     .on_write = write_hook<&AdminQueueBlock::write_send_head>()},
    {.name = "ATQT", .offset = kSendTail, .access = Access::ReadWrite,
     .on_write = write_hook<&AdminQueueBlock::write_send_tail>()},
    {.name = "ARQBAL", .offset = kReceive + kSendBaseLow, .access = Access::ReadWrite,
     .on_read = read_hook<&AdminQueueBlock::read_base_low>()},
    {.name = "ARQBAH", .offset = kReceive + kSendBaseHigh, .access = Access::ReadWrite},
    {.name = "ARQLEN", .offset = kReceive + kSendLength, .access = Access::ReadWrite,
     .on_write = write_hook<&AdminQueueBlock::write_receive_length>()},
    {.name = "ARQH", .offset = kReceive + kSendHead, .access = Access::ReadWrite, .driven = true,
     .on_read = read_hook<&AdminQueueBlock::read_receive_head>()},
    {.name = "ARQT", .offset = kReceive + kSendTail, .access = Access::ReadWrite,
     .on_write = write_hook<&AdminQueueBlock::write_receive_tail>()},
};
// clang-format on

AdminQueueBlock::AdminQueueBlock(AdminSet set, DmaPort& dma, Faults& faults, Counters& counters)
    : set_(set), dma_(&dma), faults_(&faults), counters_(&counters) {}

std::span<const RegisterSpec> AdminQueueBlock::rows() const { return kRows; }

// Forgets work in progress but leaves the registers and the records of sent commands and posted
// events alone. Events still waiting go without being counted as dropped.
void AdminQueueBlock::reset() {
    stalled_.reset();
    held_ = false;
    waiting_.clear();
}

void AdminQueueBlock::clear() {
    for (const RegisterSpec& row : kRows)
        set(row.offset, 0);
    reset();
}

uint32_t AdminQueueBlock::read_base_low(uint32_t, uint32_t value) {
    // A base that does not read back is one the queue did not latch.
    return faults_->base_low_mismatch ? value ^ 0x00001000u : value;
}

uint32_t AdminQueueBlock::read_send_head(uint32_t, uint32_t value) { return faults_->send_head_reads.value_or(value); }

uint32_t AdminQueueBlock::read_receive_head(uint32_t, uint32_t value) {
    return faults_->receive_head_reads.value_or(value);
}

// Only a write with the enable bit set acts here; disabling leaves the head, a stall and a held
// reply as they are.
void AdminQueueBlock::write_send_length(uint32_t, uint32_t, uint32_t value) {
    if ((value & kLengthEnable) == 0)
        return;
    // Enabling starts the firmware's index at the head, 0: what it had
    // taken in before is forgotten.
    set(kSendHead, 0);
    stalled_.reset();
    held_ = false;
}

// Any head write, whatever its value, lifts a stall and discards a held reply. It does not run the
// ring; serving resumes with the next call of serve().
void AdminQueueBlock::write_send_head(uint32_t, uint32_t, uint32_t) {
    stalled_.reset();
    held_ = false;
}

void AdminQueueBlock::write_send_tail(uint32_t, uint32_t, uint32_t) {
    if (!send_enabled()) {
        ++counters_->disabled_tail_writes;
        return;
    }
    serve();
}

void AdminQueueBlock::write_receive_length(uint32_t, uint32_t, uint32_t value) {
    if ((value & kLengthEnable) == 0) {
        // Events that found no slot before the ring was disabled are lost, and each counts as
        // dropped.
        counters_->dropped_events += waiting_.size();
        waiting_.clear();
        return;
    }
    set(kReceive + kSendHead, 0);
}

// A tail write may have offered new slots, so events held back for want of one go out now.
void AdminQueueBlock::write_receive_tail(uint32_t, uint32_t, uint32_t) { flush_events(); }

void AdminQueueBlock::serve() {
    // A command that writes these registers (through the register commands)
    // only moves the tail; the loop running below picks the slots up.
    if (serving_)
        return;
    serving_ = true;
    // The registers are read again on each pass, because the firmware callback may have moved the
    // tail or disabled the ring.
    while (send_enabled() && !stalled_) {
        const uint32_t count = get(kSendLength) & kLengthEntries;
        const uint32_t head = get(kSendHead);
        const uint32_t tail = get(kSendTail);
        // Equal head and tail mean an empty ring. With count 4, head 3 and tail 1, slots 3 and 0
        // are served. An index outside the ring stops serving without a stall.
        if (count == 0 || head >= count || tail >= count || head == tail)
            break;
        // A held reply blocks the slots behind it, so commands complete in order. Nothing here
        // wakes up at the due time: the reply goes out on the first serve() call at or after it.
        if (held_) {
            if (now() < held_due_ns_)
                break;
            // Cleared before completing, so that a failed write-back leaves a stall and not a
            // reply to be sent again.
            held_ = false;
            if (!complete(held_slot_, count, held_reply_))
                break;
            continue;
        }
        AdminCommand command;
        command.set = set_;
        command.slot = static_cast<uint16_t>(head);
        command.at_ns = now();
        const uint64_t slot_address = ring_base(kSendBaseLow) + 32ull * head;
        if (!dma_->read(slot_address, command.descriptor.data(), command.descriptor.size())) {
            stalled_ = static_cast<uint16_t>(head);
            ++counters_->stalls;
            break;
        }
        // The buffer is fetched for every command that flags one, even if it is only there to
        // receive the reply, so its memory must be readable or the ring stalls.
        if (command.has_buffer()) {
            command.buffer.resize(command.datalen());
            if (!dma_->read(command.buffer_address(), command.buffer.data(), command.buffer.size())) {
                stalled_ = static_cast<uint16_t>(head);
                ++counters_->stalls;
                break;
            }
        }
        // Counted and recorded before the fault plan has its say, so refused and lost commands
        // show up here too.
        ++counters_->commands;
        sent_.push_back(command);
        // The reply starts as the command's own descriptor with the done and complete flags added;
        // a callback that changes nothing thereby echoes the command.
        AdminReply reply;
        reply.descriptor = command.descriptor;
        AdminPut16(reply.descriptor, admin_field::kFlags,
                   static_cast<uint16_t>(command.flags() | kAdminFlagDone | kAdminFlagComplete));
        // A command the fault plan fails never reaches the firmware: it is
        // refused (EIO, or EBUSY), or lost and its slot written back with
        // an error only after the library's time-out.
        const FaultKind fault = fault_plan().step(FaultStep::Command);
        if (fault == FaultKind::Error || fault == FaultKind::Silent)
            reply.set_retval(5);
        else if (fault == FaultKind::Busy)
            reply.set_retval(12);
        else if (firmware_)
            firmware_(command, reply);
        else
            reply.set_retval(17); // nobody home: not implemented
        if (fault == FaultKind::Silent) {
            reply.timing = AdminReply::Timing::After;
            reply.delay_ns = fault_plan().silent_ns;
        }
        // The head stays on this slot, so the driver sees neither a write-back nor progress.
        if (reply.timing == AdminReply::Timing::Never) {
            stalled_ = static_cast<uint16_t>(head);
            ++counters_->stalls;
            break;
        }
        // A delay of 0 falls through and completes at once.
        if (reply.timing == AdminReply::Timing::After && reply.delay_ns > 0) {
            held_ = true;
            held_due_ns_ = now() + reply.delay_ns;
            held_slot_ = head;
            held_reply_ = std::move(reply);
            break;
        }
        if (!complete(head, count, reply))
            break;
    }
    serving_ = false;
}

// Writes back one reply, and answers false with the ring stalled if a DMA fails. The descriptor is
// read again from memory, so the buffer address and size used are those in the slot now, which may
// differ from the fetched ones after a delay.
bool AdminQueueBlock::complete(uint32_t slot, uint32_t count, AdminReply& reply) {
    const uint64_t slot_address = ring_base(kSendBaseLow) + 32ull * slot;
    AdminDescriptor sent{};
    if (!dma_->read(slot_address, sent.data(), sent.size())) {
        stalled_ = static_cast<uint16_t>(slot);
        ++counters_->stalls;
        return false;
    }
    const uint16_t sent_flags = AdminGet16(sent, admin_field::kFlags);
    if ((sent_flags & kAdminFlagBuffer) != 0 && reply.data) {
        // The reply never overruns the driver's buffer: 64 bytes for a datalen of 32 are cut to
        // 32.
        const size_t length = std::min<size_t>(reply.data->size(), AdminGet16(sent, admin_field::kDatalen));
        const uint64_t buffer = static_cast<uint64_t>(AdminGet32(sent, admin_field::kAddrHigh)) << 32 |
                                AdminGet32(sent, admin_field::kAddrLow);
        if (length > 0 && !dma_->write(buffer, reply.data->data(), length)) {
            stalled_ = static_cast<uint16_t>(slot);
            ++counters_->stalls;
            return false;
        }
    }
    // Written after the data, since the done flag in it tells the driver that the buffer is
    // filled. The head moves only after both.
    if (!dma_->write(slot_address, reply.descriptor.data(), reply.descriptor.size())) {
        stalled_ = static_cast<uint16_t>(slot);
        ++counters_->stalls;
        return false;
    }
    set(kSendHead, (slot + 1) % count);
    // Events follow the completed write-back, so a command whose write-back fails posts none.
    for (AdminEvent& event : reply.events)
        post(std::move(event));
    return true;
}

void AdminQueueBlock::post(AdminEvent event) {
    if (!receive_enabled()) {
        ++counters_->dropped_events;
        return;
    }
    // Queued even when a slot is free, so that an event cannot overtake earlier ones still
    // waiting.
    waiting_.push_back(std::move(event));
    flush_events();
}

// Delivers waiting events in order while slots last. Each early return leaves the event at the
// front of the queue, to be tried again on the next receive tail write or post.
void AdminQueueBlock::flush_events() {
    while (!waiting_.empty() && receive_enabled()) {
        const uint32_t count = get(kReceive + kSendLength) & kLengthEntries;
        const uint32_t head = get(kReceive + kSendHead) & kReceiveHeadBits;
        const uint32_t tail = get(kReceive + kSendTail);
        if (count == 0 || head >= count || tail >= count || head == tail)
            return;
        const uint64_t slot_address = ring_base(kReceive + kSendBaseLow) + 32ull * head;
        AdminDescriptor slot{};
        if (!dma_->read(slot_address, slot.data(), slot.size()))
            return;
        AdminEvent& event = waiting_.front();
        // In an offered slot, datalen is the size of the driver's buffer. An event with 100 bytes
        // of data and room for 64 delivers 64, and the slot's datalen then says 64.
        const size_t room = AdminGet16(slot, admin_field::kDatalen);
        const size_t length = std::min(event.data.size(), room);
        if (length > 0) {
            const uint64_t buffer = static_cast<uint64_t>(AdminGet32(slot, admin_field::kAddrHigh)) << 32 |
                                    AdminGet32(slot, admin_field::kAddrLow);
            if (!dma_->write(buffer, event.data.data(), length))
                return;
        }
        // Starting from the driver's slot keeps the fields that are not overwritten, such as the
        // buffer address when there is data.
        AdminDescriptor d = slot;
        AdminPut16(d, admin_field::kFlags, event.flags);
        AdminPut16(d, admin_field::kOpcode, event.opcode);
        AdminPut16(d, admin_field::kDatalen, static_cast<uint16_t>(length));
        AdminPut16(d, admin_field::kRetval, event.retval);
        AdminPut32(d, admin_field::kCookieHigh, event.cookie_high);
        AdminPut32(d, admin_field::kCookieLow, event.cookie_low);
        const size_t params = length > 0 ? 8 : 16; // the buffer address stays with data
        std::memcpy(d.data() + admin_field::kParams, event.params.data(), params);
        if (!dma_->write(slot_address, d.data(), d.size()))
            return;
        set(kReceive + kSendHead, (head + 1) % count);
        ++counters_->events;
        // The record keeps only the data that was delivered. The event is a reference into
        // waiting_, so it must be moved out before the pop.
        event.data.resize(length);
        posted_.push_back(std::move(event));
        waiting_.pop_front();
    }
}

} // namespace sim
