/*
 * Carries messages between the virtual functions' descriptor rings and the PF, driven by register
 * writes. A send tail write works through that ring at once and turns its messages into events for
 * the board. The other direction goes through waiting_, one queue per VF, which is emptied in
 * order into receive slots when a message arrives or the VF moves its receive tail. Ring positions
 * live only in the head and tail registers, and a head moves on only after its slot has been
 * written back.
 */
#include "fortygig_vf_mailbox.h"

#include <algorithm>
#include <cstring>

#include "fortygig_board.h"

namespace sim {

namespace fortygig_vf_mailbox {
namespace {

constexpr uint16_t kToPf = 0x0801, kToVf = 0x0802;
constexpr uint16_t kUnknownCommand = 17; // ENOSYS

} // namespace
} // namespace fortygig_vf_mailbox

// clang-format off
const RegisterSpec FortygigVfMailboxes::kRows[] = {
    {.name = "VF_ATQBAL", .offset = kSendBaseLow, .access = Access::ReadWrite, .count = kVfs, .stride = 4},
    {.name = "VF_ATQBAH", .offset = kSendBaseHigh, .access = Access::ReadWrite, .count = kVfs, .stride = 4},
    {.name = "VF_ATQLEN", .offset = kSendLength, .access = Access::ReadWrite, .count = kVfs, .stride = 4,
     .on_write = write_hook<&FortygigVfMailboxes::write_length>()},
    {.name = "VF_ATQH", .offset = kSendHead, .access = Access::ReadWrite, .count = kVfs, .stride = 4},
    {.name = "VF_ATQT", .offset = kSendTail, .access = Access::ReadWrite, .count = kVfs, .stride = 4,
     .on_write = write_hook<&FortygigVfMailboxes::write_send_tail>()},
    {.name = "VF_ARQBAL", .offset = kSendBaseLow + kReceive, .access = Access::ReadWrite, .count = kVfs,
     .stride = 4},
    {.name = "VF_ARQBAH", .offset = kSendBaseHigh + kReceive, .access = Access::ReadWrite, .count = kVfs,
     .stride = 4},
    {.name = "VF_ARQLEN", .offset = kSendLength + kReceive, .access = Access::ReadWrite, .count = kVfs,
     .stride = 4, .on_write = write_hook<&FortygigVfMailboxes::write_length>()},
    {.name = "VF_ARQH", .offset = kSendHead + kReceive, .access = Access::ReadWrite, .count = kVfs, .stride = 4},
    {.name = "VF_ARQT", .offset = kSendTail + kReceive, .access = Access::ReadWrite, .count = kVfs, .stride = 4,
     .on_write = write_hook<&FortygigVfMailboxes::write_receive_tail>()},
};
// clang-format on

std::span<const RegisterSpec> FortygigVfMailboxes::rows() const { return kRows; }

// Only the undelivered messages are dropped here; the counters run on.
void FortygigVfMailboxes::reset() {
    for (std::deque<AdminEvent>& w : waiting_)
        w.clear();
}

// An enabling length write starts the ring at slot 0; disabling the
// receive ring drops what waits for it.
void FortygigVfMailboxes::write_length(uint32_t offset, uint32_t, uint32_t value) {
    // Both length registers share this hook, and the receive ones lie 0x400 higher. Offset 0x81C08
    // is therefore the receive ring of VF 2, whose head is at 0x82408.
    const bool receive = offset >= kSendLength + kReceive;
    const unsigned vf = (offset - (receive ? kSendLength + kReceive : kSendLength)) / 4;
    const uint32_t head = (receive ? kSendHead + kReceive : kSendHead) + 4 * vf;
    if ((value & AdminQueueBlock::kLengthEnable) != 0)
        set(head, 0);
    else if (receive)
        waiting_[vf].clear();
}

void FortygigVfMailboxes::write_send_tail(uint32_t offset, uint32_t, uint32_t) { serve((offset - kSendTail) / 4); }

// A moved tail may have freed slots for messages that found the ring full, so delivery is tried
// again.
void FortygigVfMailboxes::write_receive_tail(uint32_t offset, uint32_t, uint32_t) {
    flush((offset - kSendTail - kReceive) / 4);
}

void FortygigVfMailboxes::serve(unsigned vf) {
    if (!enabled(kSendLength, vf))
        return;
    DmaPort& dma = board_.dma();
    const uint32_t count = get(kSendLength + 4 * vf) & AdminQueueBlock::kLengthEntries;
    const uint32_t tail = get(kSendTail + 4 * vf);
    uint32_t head = get(kSendHead + 4 * vf);
    // Head equal to tail means nothing is left to send. With 8 entries, head 6 and tail 1, slots
    // 6, 7 and 0 are served. A head or tail outside the ring, or a length of 0, stops it before
    // any slot address is formed.
    while (count != 0 && head < count && tail < count && head != tail) {
        const uint64_t slot = base(kSendBaseLow, vf) + 32ull * head;
        AdminDescriptor d{};
        if (!dma.read(slot, d.data(), d.size()))
            return; // a slot the function cannot reach stalls the ring
        const uint16_t flags = AdminGet16(d, admin_field::kFlags);
        uint16_t retval = 0;
        if (AdminGet16(d, admin_field::kOpcode) == fortygig_vf_mailbox::kToPf) {
            AdminEvent event;
            event.opcode = fortygig_vf_mailbox::kToPf;
            event.cookie_high = AdminGet32(d, admin_field::kCookieHigh);
            // The PF learns the sender from this number, taken from the register written and not
            // from anything in the VF's message.
            event.params[0] = static_cast<uint8_t>(vf);
            if ((flags & kAdminFlagBuffer) != 0) {
                // The length is a 16-bit field, so a message holds at most 65535 bytes.
                event.data.resize(AdminGet16(d, admin_field::kDatalen));
                const uint64_t buffer = static_cast<uint64_t>(AdminGet32(d, admin_field::kAddrHigh)) << 32 |
                                        AdminGet32(d, admin_field::kAddrLow);
                if (!dma.read(buffer, event.data.data(), event.data.size()))
                    return;
            }
            board_.post_event(std::move(event));
            ++counters_.to_pf;
        } else {
            retval = fortygig_vf_mailbox::kUnknownCommand;
        }
        // The flags the driver set are kept and the completion bits added, so it can recognise its
        // own descriptor when it comes back.
        AdminPut16(
            d, admin_field::kFlags,
            static_cast<uint16_t>(flags | kAdminFlagDone | kAdminFlagComplete | (retval != 0 ? kAdminFlagError : 0)));
        AdminPut16(d, admin_field::kRetval, retval);
        if (!dma.write(slot, d.data(), d.size()))
            return;
        // Stored after each slot, so the driver can see progress and a later tail write resumes at
        // the first slot not finished.
        head = (head + 1) % count;
        set(kSendHead + 4 * vf, head);
    }
}

void FortygigVfMailboxes::to_vf(uint16_t vf, uint32_t channel_opcode, uint32_t channel_retval,
                                std::vector<uint8_t> message) {
    // Keeps the index into waiting_ in range; such a message is not counted as dropped.
    if (vf >= kVfs)
        return;
    if (!enabled(kSendLength + kReceive, vf)) {
        ++counters_.dropped;
        return;
    }
    AdminEvent event;
    event.opcode = fortygig_vf_mailbox::kToVf;
    event.cookie_high = channel_opcode;
    event.cookie_low = channel_retval;
    event.data = std::move(message);
    // Queued even when a slot is free, so a new message cannot overtake older ones still waiting.
    waiting_[vf].push_back(std::move(event));
    flush(vf);
}

// Messages into the free receive slots, as the PF's admin queue posts its
// events.
void FortygigVfMailboxes::flush(unsigned vf) {
    DmaPort& dma = board_.dma();
    std::deque<AdminEvent>& waiting = waiting_[vf];
    // The registers are read afresh for each message, since every delivery moves the head.
    while (!waiting.empty() && enabled(kSendLength + kReceive, vf)) {
        const uint32_t count = get(kSendLength + kReceive + 4 * vf) & AdminQueueBlock::kLengthEntries;
        const uint32_t head = get(kSendHead + kReceive + 4 * vf) & AdminQueueBlock::kReceiveHeadBits;
        const uint32_t tail = get(kSendTail + kReceive + 4 * vf);
        // In this ring head equal to tail means no free slot, so a ring of n entries takes at most
        // n - 1 messages before the driver must move the tail.
        if (count == 0 || head >= count || tail >= count || head == tail)
            return;
        const uint64_t slot = base(kSendBaseLow + kReceive, vf) + 32ull * head;
        AdminDescriptor d{};
        if (!dma.read(slot, d.data(), d.size()))
            return;
        AdminEvent& event = waiting.front();
        // The slot's length field holds the buffer's size until it is overwritten below with the
        // length delivered. A 100-byte message for a 64-byte buffer is cut to 64 bytes, and the
        // rest is lost.
        const size_t length = std::min<size_t>(event.data.size(), AdminGet16(d, admin_field::kDatalen));
        if (length > 0) {
            const uint64_t buffer = static_cast<uint64_t>(AdminGet32(d, admin_field::kAddrHigh)) << 32 |
                                    AdminGet32(d, admin_field::kAddrLow);
            // The data goes out before the descriptor and the descriptor before the head, so a
            // driver that sees the head move finds the whole message in place.
            if (!dma.write(buffer, event.data.data(), length))
                return;
        }
        AdminPut16(d, admin_field::kFlags, event.flags);
        AdminPut16(d, admin_field::kOpcode, event.opcode);
        AdminPut16(d, admin_field::kDatalen, static_cast<uint16_t>(length));
        AdminPut16(d, admin_field::kRetval, event.retval);
        AdminPut32(d, admin_field::kCookieHigh, event.cookie_high);
        AdminPut32(d, admin_field::kCookieLow, event.cookie_low);
        if (!dma.write(slot, d.data(), d.size()))
            return;
        set(kSendHead + kReceive + 4 * vf, (head + 1) % count);
        ++counters_.to_vf;
        // Removed only once everything is written: a failed transfer leaves the message first in
        // line for the next try. The event reference ends here.
        waiting.pop_front();
    }
}

} // namespace sim
