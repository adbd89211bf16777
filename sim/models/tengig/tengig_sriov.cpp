// The 10-gigabit physical function's side of its virtual functions: the
// window onto each VF's configuration image (the VF's command register
// lives there), each VF's control register and reset, the PF/VF mailbox
// pair (models/parts/vf_mailbox.h) at this family's offsets with a stand-in
// for the PF's driver, and the VFs' free-running counters. A VF of this
// family has no register window of its own: software reaches all of this
// through the physical function's registers.
#include "models/wire/frame.h"
#include "pci/sriov.h"
#include "tengig_board.h"

namespace sim {

namespace {

constexpr uint32_t kQueueEnable = 1u << 25;
constexpr uint32_t kVfResetBit = 1u << 26;
constexpr uint32_t kVfLockShown = 0x04; // in the PF's control
constexpr uint32_t kPfLockShown = 0x08; // in the VF's control
constexpr unsigned kQueuesPerVf = 4;

constexpr uint32_t kAck = 0x80000000, kNack = 0x40000000;
constexpr uint32_t kReset = 1, kWrongReply = 0x80000002;

// Which VF a register of a per-VF block of `stride` bytes and `count` VFs
// names, or -1.
int VfOf(uint32_t offset, uint32_t base, uint32_t stride, unsigned count = TengigBoard::kVfs) {
    if (offset < base || offset >= base + stride * count || (offset - base) % stride != 0)
        return -1;
    return static_cast<int>((offset - base) / stride);
}

} // namespace

uint32_t TengigBoard::vf_config_dword(unsigned vf, uint32_t byte_offset) const {
    if (vf >= kVfs || byte_offset > 252)
        return 0;
    const auto& image = vf_config_[vf];
    const uint32_t at = byte_offset & ~3u;
    return static_cast<uint32_t>(image[at]) | static_cast<uint32_t>(image[at + 1]) << 8 |
           static_cast<uint32_t>(image[at + 2]) << 16 | static_cast<uint32_t>(image[at + 3]) << 24;
}

void TengigBoard::attach_sriov(std::shared_ptr<SriovCapability> sriov) {
    sriov_ = std::move(sriov);
    vf_mailbox_.faults().resetting_reads = 0; // a VF reset is done at once
    if (sriov_ != nullptr)
        sriov_->on_change([this](unsigned count) {
            enabled_vfs_ = count;
            vf_mailbox_.reset();
        });
    vf_mailbox_.on_vf_message([this](unsigned vf) { return vf_stand_in_ && answer_vf(vf); });
}

// ---- registers ------------------------------------------------------------------------------

bool TengigBoard::sriov_read(uint32_t offset, uint32_t& value) {
    if (offset == kVfConfigData) {
        const uint32_t select = regs_.get(kVfConfigSelect);
        value = vf_config_dword((select >> 16) & 0x3Fu, select & 0xFCu);
        return true;
    }
    // Until VFs are enabled their registers are plain storage.
    if (enabled_vfs_ == 0)
        return false;
    if (const int vf = VfOf(offset, kVfMailboxControl, 4, enabled_vfs_); vf >= 0) {
        const auto v = static_cast<unsigned>(vf);
        value = vf_mailbox_.vf_read_control(v) | (vf_mailbox_.pf_locked(v) ? kPfLockShown : 0u);
        return true;
    }
    if (const int vf = VfOf(offset, kPfMailbox, 4, enabled_vfs_); vf >= 0) {
        const auto v = static_cast<unsigned>(vf);
        value = vf_mailbox_.pf_read_control(v) | (vf_mailbox_.vf_locked(v) ? kVfLockShown : 0u);
        return true;
    }
    if (offset >= kVfMessages && offset < kVfMessages + 64 * enabled_vfs_ && (offset & 3u) == 0) {
        value = vf_mailbox_.word((offset - kVfMessages) / 64, ((offset - kVfMessages) % 64) / 4);
        return true;
    }
    if (const int group = VfOf(offset, kVficr, 4, kVfs / 16); group >= 0) {
        value = vf_mailbox_.events(static_cast<unsigned>(group));
        return true;
    }
    return false;
}

bool TengigBoard::sriov_write(uint32_t offset, uint32_t value) {
    if (offset == kVfConfigData) {
        const uint32_t select = regs_.get(kVfConfigSelect);
        const unsigned vf = (select >> 16) & 0x3Fu;
        const uint32_t at = select & 0xFCu;
        for (uint32_t b = 0; b < 4; ++b)
            vf_config_[vf][at + b] = static_cast<uint8_t>(value >> (8 * b));
        return true;
    }
    if (enabled_vfs_ == 0)
        return false;
    if (const int vf = VfOf(offset, kVfControl, 4, enabled_vfs_); vf >= 0) {
        regs_.set(offset, value & ~kVfResetBit);
        if (value & kVfResetBit)
            vf_reset(static_cast<unsigned>(vf));
        return true;
    }
    if (const int vf = VfOf(offset, kVfMailboxControl, 4, enabled_vfs_); vf >= 0) {
        const auto v = static_cast<unsigned>(vf);
        vf_mailbox_.vf_write_control(v, value);
        // With the stand-in off the test's PF answers, once the write is done.
        if ((value & VfMailbox::kVfRequest) && !vf_stand_in_ && vf_request_notice_)
            vf_request_notice_(v);
        return true;
    }
    if (const int vf = VfOf(offset, kPfMailbox, 4, enabled_vfs_); vf >= 0) {
        vf_mailbox_.pf_write_control(static_cast<unsigned>(vf), value);
        return true;
    }
    if (offset >= kVfMessages && offset < kVfMessages + 64 * enabled_vfs_ && (offset & 3u) == 0) {
        vf_mailbox_.word((offset - kVfMessages) / 64, ((offset - kVfMessages) % 64) / 4) = value;
        return true;
    }
    if (const int group = VfOf(offset, kVficr, 4, kVfs / 16); group >= 0) {
        vf_mailbox_.clear_events(value, static_cast<unsigned>(group));
        return true;
    }
    return false;
}

// ---- a VF's reset and the PF driver's answers ---------------------------------------------------

void TengigBoard::vf_reset(unsigned vf) {
    for (unsigned q = kQueuesPerVf * vf; q < kQueuesPerVf * (vf + 1) && q < kQueues; ++q) {
        regs_.set(rx_queue_register(q, 0x28), regs_.get(rx_queue_register(q, 0x28)) & ~kQueueEnable);
        regs_.set(tx_queue_register(q, 0x28), regs_.get(tx_queue_register(q, 0x28)) & ~kQueueEnable);
    }
    vf_mailbox_.vf_reset(vf);
    if (vf < 32)
        regs_.set(kVfre, regs_.get(kVfre) | 1u << vf);
    else
        regs_.set(kVfreHigh, regs_.get(kVfreHigh) | 1u << (vf - 32));
}

// The stand-in takes the message; true when it answered (the PF's cause
// bit then stays clear).
bool TengigBoard::answer_vf(unsigned vf) {
    TengigVfMessage message;
    message.vf = vf;
    for (unsigned i = 0; i < VfMailbox::kWords; ++i)
        message.words.push_back(vf_mailbox_.word(vf, i));
    ++counters_.generations.vf_messages;
    const uint32_t type = message.words[0] & 0xFFFFu;
    const auto fault = faults_.generations.vf_reset_reply;
    if (type == kReset && fault == TengigGenerationFaults::VfReset::Silent) {
        gen_.vf_messages.push_back(std::move(message));
        return false; // nobody answers: the request stays for the PF to see
    }
    std::vector<uint32_t> reply = {type | kAck};
    if (type == kReset) {
        switch (fault) {
        case TengigGenerationFaults::VfReset::Nack:
            reply = {kReset | kNack};
            break;
        case TengigGenerationFaults::VfReset::Other:
            reply = {kWrongReply};
            break;
        default: {
            const uint32_t entry = receive_address(vf + 1);
            reply = {kReset | kAck, regs_.get(entry), regs_.get(entry + 4) & 0xFFFFu, 0};
            break;
        }
        }
    }
    for (size_t i = 0; i < reply.size(); ++i)
        vf_mailbox_.word(vf, static_cast<unsigned>(i)) = reply[i];
    message.reply = reply[0];
    gen_.vf_messages.push_back(std::move(message));
    vf_mailbox_.pf_acknowledge(vf);
    vf_mailbox_.pf_post(vf);
    return true;
}

// ---- the VFs' counters ----------------------------------------------------------------------

void TengigBoard::count_vf_sent(unsigned queue, size_t bytes) {
    const unsigned vf = queue / kQueuesPerVf;
    if (vf >= enabled_vfs_)
        return;
    regs_.set(kVfPacketsSent + 4 * vf, regs_.get(kVfPacketsSent + 4 * vf) + 1);
    regs_.set(kVfOctetsSent + 8 * vf, regs_.get(kVfOctetsSent + 8 * vf) + static_cast<uint32_t>(bytes));
}

void TengigBoard::count_vf_received(unsigned queue, const std::vector<uint8_t>& frame, size_t bytes) {
    const unsigned vf = queue / kQueuesPerVf;
    if (vf >= enabled_vfs_)
        return;
    regs_.set(kVfPacketsReceived + 0x40 * vf, regs_.get(kVfPacketsReceived + 0x40 * vf) + 1);
    regs_.set(kVfOctetsReceived + 0x40 * vf, regs_.get(kVfOctetsReceived + 0x40 * vf) + static_cast<uint32_t>(bytes));
    if (frame::is_multicast(frame) && !frame::is_broadcast(frame))
        regs_.set(kVfMulticastReceived + 0x40 * vf, regs_.get(kVfMulticastReceived + 0x40 * vf) + 1);
}

} // namespace sim
