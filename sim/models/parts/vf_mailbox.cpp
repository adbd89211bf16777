#include "vf_mailbox.h"

namespace sim {

// Seventeen VFs need two groups; zero VFs still get one.
VfMailbox::VfMailbox(unsigned vfs) : boxes_(vfs), events_((vfs + 15) / 16 > 0 ? (vfs + 15) / 16 : 1, 0u) {}

void VfMailbox::reset() {
    for (Box& box : boxes_)
        box = Box{};
    events_.assign(events_.size(), 0u);
    resets_ = 0;
}

uint32_t VfMailbox::vf_read_control(unsigned vf) {
    Box& box = boxes_[vf];
    uint32_t value = box.events & (kVfPfMessage | kVfPfAck | kVfResetDone);
    if (box.vf_lock)
        value |= kVfLock;
    if (box.resetting_forever) {
        value |= kVfResetting;
    } else if (box.resetting > 0) {
        value |= kVfResetting;
        if (--box.resetting == 0)
            box.events |= kVfResetDone;
    }
    // The event bits clear when read.
    box.events &= ~(kVfPfMessage | kVfPfAck | kVfResetDone);
    return value;
}

void VfMailbox::vf_write_control(unsigned vf, uint32_t value) {
    Box& box = boxes_[vf];
    // A lock already held survives a repeated request, even with the fault on.
    if (value & kVfLock)
        box.vf_lock = box.vf_lock || (!box.pf_lock && !faults_.lock_never_granted);
    else
        box.vf_lock = false;
    if (value & kVfRequest) {
        // A handler that answers true has taken the message, so no event bit is raised.
        if (!vf_message_ || !vf_message_(vf))
            vf_post(vf);
    }
    if (value & kVfAck)
        vf_acknowledge(vf);
}

void VfMailbox::vf_reset(unsigned vf) {
    Box& box = boxes_[vf];
    // The message memory and the PF's lock outlast a VF reset.
    box.vf_lock = false;
    box.events &= ~(kVfPfMessage | kVfPfAck);
    box.resetting_forever = faults_.reset_never_completes;
    box.resetting = faults_.resetting_reads;
    if (box.resetting == 0 && !box.resetting_forever)
        box.events |= kVfResetDone;
    resets_ |= 1ull << vf;
}

uint32_t VfMailbox::pf_read_control(unsigned vf) const { return boxes_[vf].pf_lock ? kPfLock : 0u; }

void VfMailbox::pf_write_control(unsigned vf, uint32_t value) {
    Box& box = boxes_[vf];
    if (value & kPfLock)
        box.pf_lock = box.pf_lock || !box.vf_lock;
    else
        box.pf_lock = false;
    if (value & kPfSend) {
        // Set before the notice, so a handler that reads the VF's control sees the message.
        box.events |= kVfPfMessage;
        if (pf_message_)
            pf_message_(vf);
    }
    if (value & kPfAck)
        box.events |= kVfPfAck;
}

} // namespace sim
