// The 10-gigabit physical function's side of its virtual functions
// (tengig_vf_block.h): the configuration window, each VF's control and
// reset, the PF/VF mailbox pair at this family's offsets with a stand-in for
// the PF's driver, and the VFs' free-running counters.
#include "tengig_vf_block.h"

#include "models/wire/frame.h"
#include "pci/sriov.h"
#include "tengig_data_path.h"

namespace sim {

namespace {

constexpr uint32_t kQueueEnable = 1u << 25;
constexpr uint32_t kVfResetBit = 1u << 26;
constexpr uint32_t kVfLockShown = 0x04; // in the PF's control
constexpr uint32_t kPfLockShown = 0x08; // in the VF's control
constexpr unsigned kQueuesPerVf = 4;
constexpr uint32_t kVfre = 0x00600, kVfreHigh = 0x001C0;
constexpr uint32_t kQueueControl = 0x28;

constexpr uint32_t kAck = 0x80000000, kNack = 0x40000000;
// The wrong reply is the acknowledge bit with type 2, so a VF that waits for its reset's
// 0x80000001 sees a different type acknowledged.
constexpr uint32_t kReset = 1, kWrongReply = 0x80000002;

using Path = TengigDataPath;

// A row over one register of each VF (or each group of VFs): storage, with
// the block's hooks.
constexpr RegisterSpec PerVf(const char* name, uint32_t offset, uint32_t count, BlockReadHook on_read,
                             BlockWriteHook on_write) {
    return {.name = name,
            .offset = offset,
            .access = Access::ReadWrite,
            .bits = 0,
            .count = count,
            .on_read = on_read,
            .on_write = on_write};
}

} // namespace

// The PF's and the VF's mailbox controls share one pair of hooks, which tell the sides apart by
// offset. VFICR has a row of four registers because each holds the causes of 16 VFs.
const RegisterSpec TengigVfBlock::kRows[] = {
    {.name = "VFCFGDATA",
     .offset = kVfConfigData,
     .access = Access::ReadWrite,
     .bits = 0,
     .on_read = read_hook<&TengigVfBlock::read_config>(),
     .on_write = write_hook<&TengigVfBlock::write_config>()},
    PerVf("VFCTRL", kVfControl, kVfs, nullptr, write_hook<&TengigVfBlock::write_control>()),
    PerVf("PFMAILBOX", kPfMailbox, kVfs, read_hook<&TengigVfBlock::read_mailbox>(),
          write_hook<&TengigVfBlock::write_mailbox>()),
    PerVf("VFMAILBOX", kVfMailboxControl, kVfs, read_hook<&TengigVfBlock::read_mailbox>(),
          write_hook<&TengigVfBlock::write_mailbox>()),
    PerVf("VFICR", kVficr, kVfs / 16, read_hook<&TengigVfBlock::read_causes>(),
          write_hook<&TengigVfBlock::write_causes>()),
};

TengigVfBlock::~TengigVfBlock() = default;

std::span<const RegisterSpec> TengigVfBlock::rows() const { return kRows; }

// Rounds the offset down to its dword and joins the four bytes lowest first: offset 6 gives bytes
// 4 to 7. A VF number of 64 or more, or an offset above 252, reads as 0.
uint32_t TengigVfBlock::vf_config_dword(unsigned vf, uint32_t byte_offset) const {
    if (vf >= kVfs || byte_offset > 252)
        return 0;
    const auto& image = config_[vf];
    const uint32_t at = byte_offset & ~3u;
    return static_cast<uint32_t>(image[at]) | static_cast<uint32_t>(image[at + 1]) << 8 |
           static_cast<uint32_t>(image[at + 2]) << 16 | static_cast<uint32_t>(image[at + 3]) << 24;
}

void TengigVfBlock::attach_sriov(std::shared_ptr<SriovCapability> sriov) {
    sriov_ = std::move(sriov);
    mailbox_.faults().resetting_reads = 0; // a VF reset is done at once
    if (sriov_ != nullptr)
        sriov_->on_change([this](unsigned count) {
            // The hooks, the message window and the counters compare against this count, so a
            // change moves registers between plain storage and live VF state. The mailboxes are
            // reset with it.
            enabled_ = count;
            mailbox_.reset();
        });
    // The switch is tested at each message, so vf_stand_in() also takes effect after attaching. A
    // false result leaves the request for the PF to see.
    mailbox_.on_vf_message([this](unsigned vf) { return stand_in_ && answer_vf(vf); });
}

// ---- registers ------------------------------------------------------------------------------

uint32_t TengigVfBlock::read_config(uint32_t, uint32_t) {
    // The masks keep the VF within 0 to 63 and the offset at a multiple of 4 up to 252. A select
    // of 0x00030004 reads bytes 4 to 7 of VF 3.
    const uint32_t select = get(kVfConfigSelect);
    return vf_config_dword((select >> 16) & 0x3Fu, select & 0xFCu);
}

void TengigVfBlock::write_config(uint32_t, uint32_t, uint32_t value) {
    const uint32_t select = get(kVfConfigSelect);
    const unsigned vf = (select >> 16) & 0x3Fu;
    const uint32_t at = select & 0xFCu;
    // Stores the lowest byte first, the order vf_config_dword() joins them in. The same masks as
    // in read_config() keep at + b below 256, so no range check is needed.
    for (uint32_t b = 0; b < 4; ++b)
        config_[vf][at + b] = static_cast<uint8_t>(value >> (8 * b));
}

// Until VFs are enabled their registers are plain storage.
void TengigVfBlock::write_control(uint32_t offset, uint32_t, uint32_t value) {
    const unsigned vf = (offset - kVfControl) / 4;
    if (vf >= enabled_)
        return;
    set(offset, value & ~kVfResetBit);
    // The stored value leaves out the reset bit, so the reset acts once per write and does not
    // stay set: writing 0x04000001 stores 1 and resets the VF.
    if (value & kVfResetBit)
        vf_reset(vf);
}

uint32_t TengigVfBlock::read_mailbox(uint32_t offset, uint32_t value) {
    // The PF's last control is at 0x04B00 + 4 * 63 = 0x04BFC, below the VFs' first at 0x04C00, so
    // one comparison tells the side.
    const bool pf = offset < kVfMailboxControl;
    const unsigned vf = (offset - (pf ? kPfMailbox : kVfMailboxControl)) / 4;
    if (vf >= enabled_)
        return value;
    // Each side's control also shows the lock the other side holds, which is added here on every
    // read rather than stored.
    if (pf)
        return mailbox_.pf_read_control(vf) | (mailbox_.vf_locked(vf) ? kVfLockShown : 0u);
    return mailbox_.vf_read_control(vf) | (mailbox_.pf_locked(vf) ? kPfLockShown : 0u);
}

void TengigVfBlock::write_mailbox(uint32_t offset, uint32_t, uint32_t value) {
    const bool pf = offset < kVfMailboxControl;
    const unsigned vf = (offset - (pf ? kPfMailbox : kVfMailboxControl)) / 4;
    if (vf >= enabled_)
        return;
    if (pf) {
        mailbox_.pf_write_control(vf, value);
        return;
    }
    mailbox_.vf_write_control(vf, value);
    // With the stand-in off the test's PF answers, once the write is done.
    if ((value & VfMailbox::kVfRequest) && !stand_in_ && request_notice_)
        request_notice_(vf);
}

uint32_t TengigVfBlock::read_causes(uint32_t offset, uint32_t value) {
    // One register covers 16 VFs, so the test is for any enabled VF and not for a particular one.
    // Offset 0x00718 is group 2, the causes of VFs 32 to 47.
    return enabled_ == 0 ? value : mailbox_.events((offset - kVficr) / 4);
}

void TengigVfBlock::write_causes(uint32_t offset, uint32_t, uint32_t value) {
    if (enabled_ != 0)
        mailbox_.clear_events(value, (offset - kVficr) / 4);
}

uint32_t TengigVfBlock::window_read(uint32_t offset) {
    // Each VF has 64 bytes, 16 words. With four VFs enabled offset 0xC4 is word 1 of VF 3; with
    // three it lies past the 192 live bytes and reads plain storage. window_write() must split the
    // range the same way.
    if (offset < 64 * enabled_)
        return mailbox_.word(offset / 64, (offset % 64) / 4);
    return get(kVfMessages + offset);
}

void TengigVfBlock::window_write(uint32_t offset, uint32_t value) {
    if (offset < 64 * enabled_)
        mailbox_.word(offset / 64, (offset % 64) / 4) = value;
    else
        set(kVfMessages + offset, value);
}

// ---- a VF's reset and the PF driver's answers ---------------------------------------------------

void TengigVfBlock::vf_reset(unsigned vf) {
    // VF 5 owns queues 20 to 23. The second bound stops the loop at the data path's last queue, so
    // a high VF number reaches no register beyond the queues.
    for (unsigned q = kQueuesPerVf * vf; q < kQueuesPerVf * (vf + 1) && q < Path::kQueues; ++q) {
        const uint32_t rx = Path::rx_queue_register(q, kQueueControl), tx = Path::tx_queue_register(q, kQueueControl);
        set(rx, get(rx) & ~kQueueEnable);
        set(tx, get(tx) & ~kQueueEnable);
    }
    mailbox_.vf_reset(vf);
    // Each register holds 32 VFs: VF 35 is bit 3 of the high one. The split also keeps the shift
    // below the width of the word.
    if (vf < 32)
        set(kVfre, get(kVfre) | 1u << vf);
    else
        set(kVfreHigh, get(kVfreHigh) | 1u << (vf - 32));
}

// The stand-in takes the message; true when it answered (the PF's cause
// bit then stays clear).
bool TengigVfBlock::answer_vf(unsigned vf) {
    // The request is copied first because the reply goes into the same mailbox words and would
    // overwrite it.
    TengigVfMessage message;
    message.vf = vf;
    for (unsigned i = 0; i < VfMailbox::kWords; ++i)
        message.words.push_back(mailbox_.word(vf, i));
    ++counters_.vf_messages;
    const uint32_t type = message.words[0] & 0xFFFFu;
    const auto fault = faults_.vf_reset_reply;
    // A silent reset is still counted and recorded, so a test can see that the request came, but
    // the mailbox words keep the VF's message and nothing is acknowledged.
    if (type == kReset && fault == TengigVfMailboxBlock::Faults::VfReset::Silent) {
        state_.vf_messages.push_back(std::move(message));
        return false; // nobody answers: the request stays for the PF to see
    }
    // Only the low 16 bits of the request return: 0x00010005 is answered with 0x80000005.
    std::vector<uint32_t> reply = {type | kAck};
    if (type == kReset) {
        switch (fault) {
        case TengigVfMailboxBlock::Faults::VfReset::Nack:
            reply = {kReset | kNack};
            break;
        case TengigVfMailboxBlock::Faults::VfReset::Other:
            reply = {kWrongReply};
            break;
        default: {
            // The first register gives four address bytes and the low half of the second the last
            // two; the mask keeps its upper half out of the reply. The closing 0 is the filter
            // type.
            const uint32_t entry = Path::receive_address(vf + 1);
            reply = {kReset | kAck, get(entry), get(entry + 4) & 0xFFFFu, 0};
            break;
        }
        }
    }
    // Only the reply's own words are written; those behind it still hold the VF's request.
    for (size_t i = 0; i < reply.size(); ++i)
        mailbox_.word(vf, static_cast<unsigned>(i)) = reply[i];
    message.reply = reply[0];
    state_.vf_messages.push_back(std::move(message));
    // Both signals follow the copy, so a VF that sees them finds the whole reply in the buffer.
    mailbox_.pf_acknowledge(vf);
    mailbox_.pf_post(vf);
    return true;
}

// ---- the VFs' counters ----------------------------------------------------------------------

void TengigVfBlock::count_sent(unsigned queue, size_t bytes) {
    // Queue 13 belongs to VF 3. Frames on queues of VFs that are not enabled leave the counters
    // alone, since those registers are then plain storage.
    const unsigned vf = queue / kQueuesPerVf;
    if (vf >= enabled_)
        return;
    set(kVfPacketsSent + 4 * vf, get(kVfPacketsSent + 4 * vf) + 1);
    set(kVfOctetsSent + 8 * vf, get(kVfOctetsSent + 8 * vf) + static_cast<uint32_t>(bytes));
}

void TengigVfBlock::count_received(unsigned queue, const std::vector<uint8_t>& frame, size_t bytes) {
    const unsigned vf = queue / kQueuesPerVf;
    if (vf >= enabled_)
        return;
    set(kVfPacketsReceived + 0x40 * vf, get(kVfPacketsReceived + 0x40 * vf) + 1);
    set(kVfOctetsReceived + 0x40 * vf, get(kVfOctetsReceived + 0x40 * vf) + static_cast<uint32_t>(bytes));
    // A broadcast address also has the multicast bit set, so it is excluded explicitly. The
    // counters are 32 bits wide and wrap to 0.
    if (frame::is_multicast(frame) && !frame::is_broadcast(frame))
        set(kVfMulticastReceived + 0x40 * vf, get(kVfMulticastReceived + 0x40 * vf) + 1);
}

} // namespace sim
