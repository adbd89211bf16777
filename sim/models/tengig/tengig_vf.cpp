// The virtual function's mailbox and a stand-in for its physical function:
// the VF's request (bit 0 of 0x02FC) hands the buffer's message to the
// stand-in, which acknowledges it (bit 5), puts its reply in the buffer and
// shows a message (bit 4); bits 4, 5 and 7 clear when read. The stand-in
// serves the VF (sets the ready bit in its replies) once it has reset it.
#include "tengig_board.h"

namespace sim {

namespace {

constexpr uint32_t kMailbox = 0x002FC;
constexpr uint32_t kBuffer = 0x00200;
constexpr uint32_t kBufferWords = 16;
constexpr uint32_t kRequest = 0x01;
constexpr uint32_t kAcknowledge = 0x02;
constexpr uint32_t kVfOwns = 0x04;
constexpr uint32_t kPfMessage = 0x10;
constexpr uint32_t kPfAck = 0x20;
constexpr uint32_t kResetInProgress = 0x40;

constexpr uint32_t kAck = 0x80000000;
constexpr uint32_t kNack = 0x40000000;
constexpr uint32_t kReady = 0x20000000;

constexpr uint32_t kReset = 1, kSetMac = 2, kMulticast = 3, kVlan = 4, kMaxFrame = 5, kMacVlan = 6, kApi = 8;
constexpr uint32_t kKnownApis = 4; // interface versions 0 to 3 are accepted

} // namespace

uint32_t TengigBoard::vf_mailbox_read(uint32_t value) {
    const uint64_t reads = faults_.generations.vf_reset_in_progress_reads;
    if (reads == kTengigForever || gen_.vf_reset_reads < reads) {
        ++gen_.vf_reset_reads;
        value |= kResetInProgress;
    }
    return value;
}

void TengigBoard::vf_mailbox_written(uint32_t value) {
    uint32_t mailbox = regs_.get(kMailbox);
    if (value & kVfOwns)
        mailbox |= kVfOwns;
    if ((value & (kRequest | kAcknowledge)) != 0)
        mailbox &= ~kVfOwns; // the buffer handed back
    if ((value & kRequest) == 0) {
        regs_.set(kMailbox, mailbox);
        return;
    }

    TengigVfMessage message;
    for (uint32_t i = 0; i < kBufferWords; ++i)
        message.words.push_back(regs_.get(kBuffer + 4 * i));
    const uint32_t request = message.words[0];
    const uint32_t type = request & 0xFFFF;
    const bool refuse = faults_.generations.vf_refuse;
    std::vector<uint32_t> reply = {request & 0x00FFFFFF};
    switch (type) {
    case kReset: {
        gen_.vf_served = true;
        const auto& mac = config_.variant.vf_mac;
        switch (faults_.generations.vf_reset_reply) {
        case TengigGenerationFaults::VfReset::Ack:
            reply = {kReset | kAck,
                     static_cast<uint32_t>(mac[0]) | static_cast<uint32_t>(mac[1]) << 8 |
                         static_cast<uint32_t>(mac[2]) << 16 | static_cast<uint32_t>(mac[3]) << 24,
                     static_cast<uint32_t>(mac[4]) | static_cast<uint32_t>(mac[5]) << 8,
                     config_.variant.vf_filter_type};
            break;
        case TengigGenerationFaults::VfReset::Nack:
            reply = {kReset | kNack};
            break;
        case TengigGenerationFaults::VfReset::Other:
            reply = {kSetMac | kAck};
            break;
        case TengigGenerationFaults::VfReset::Silent:
            // No acknowledgement and no reply: the buffer stays as the VF left it.
            gen_.vf_messages.push_back(std::move(message));
            ++counters_.generations.vf_messages;
            regs_.set(kMailbox, mailbox);
            return;
        }
        break;
    }
    case kSetMac:
    case kMulticast:
    case kVlan:
    case kMaxFrame:
    case kMacVlan:
        reply[0] |= refuse && type != kMulticast ? kNack : kAck;
        break;
    case kApi:
        reply[0] |= message.words[1] < kKnownApis ? kAck : kNack;
        break;
    default:
        reply[0] |= kNack;
        break;
    }
    if (gen_.vf_served)
        reply[0] |= kReady;
    for (uint32_t i = 0; i < reply.size(); ++i)
        regs_.set(kBuffer + 4 * i, reply[i]);
    message.reply = reply[0];
    gen_.vf_messages.push_back(std::move(message));
    ++counters_.generations.vf_messages;
    regs_.set(kMailbox, mailbox | kPfAck | kPfMessage);
}

} // namespace sim
