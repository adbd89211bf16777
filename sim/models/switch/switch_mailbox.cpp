#include "switch_mailbox.h"

#include "switch_board.h"

namespace sim {

// The manager keeps a raw pointer into sm_words_ and a callback holding this object's address, so
// the mailbox must stay where it was built.
SwitchMailbox::SwitchMailbox() : manager_(sm_words_.data(), [this] { sm_control_.events |= kRung; }) {}

void SwitchMailbox::reset() {
    vf_boxes_.reset();
    sm_words_.fill(0);
    for (Control& control : pf_controls_)
        control.events = 0;
    for (Control& control : vf_controls_)
        control.events = 0;
    sm_control_.events = 0;
    manager_.reset();
}

void SwitchMailbox::Write(Control& control, uint32_t value) {
    ++control.writes;
    control.last = value;
    // Writing a one clears that event: with events at 0x18, a write of 0x8 leaves 0x10. Raising
    // the peer's event is left to the callers, which know whose control it is.
    control.events &= ~(value & (kRung | kEvent));
    if ((value & kEvent) != 0)
        ++control.clears;
    if ((value & kAcknowledge) != 0)
        ++control.acknowledges;
    if ((value & kConnect) != 0)
        ++control.connects;
    if ((value & kDisconnect) != 0)
        ++control.disconnects;
    if ((value & kFpgaRing) != 0)
        ++control.fpga_rings;
    // Both bits must be set; 0x200 or 0x400 alone is not counted.
    if ((value & kReset) == kReset)
        ++control.resets;
    if ((value & kRing) != 0)
        ++control.rings;
}

uint32_t SwitchMailbox::data_read(uint32_t value) {
    const uint32_t flip = faults_.flip_next_data;
    faults_.flip_next_data = 0;
    return value ^ flip;
}

uint32_t SwitchMailbox::pf_read(uint32_t number) {
    if (number < kSmRead) {
        // PF register 0x18028 is 40 words in, so VF 2, word 8.
        const unsigned vf = (number - kVfWords) / VfMailbox::kWords, index = (number - kVfWords) % VfMailbox::kWords;
        const uint32_t value = vf_boxes_.word(vf, index);
        // Words 8-15 are the VF's: its header and data.
        if (index == 8)
            return value | faults_.pf_header_bits;
        return index > 8 ? data_read(value) : value;
    }
    if (number < kVfControl)
        return sm_words_[number - kSmRead];
    if (number < kVfControl + kVfs)
        return pf_controls_[number - kVfControl].events;
    if (number == kSmControl)
        return sm_control_.events;
    // The gap between the VF controls and the manager's, 0x18840 and 0x18841, ends here too.
    return 0;
}

void SwitchMailbox::pf_write(uint32_t number, uint32_t value) {
    if (number < kSmRead) {
        vf_boxes_.word((number - kVfWords) / VfMailbox::kWords, (number - kVfWords) % VfMailbox::kWords) = value;
    } else if (number < kVfControl) {
        sm_words_[number - kSmRead] = value;
    } else if (number < kVfControl + kVfs) {
        const unsigned vf = number - kVfControl;
        Write(pf_controls_[vf], value);
        if ((value & kRing) != 0)
            vf_controls_[vf].events |= kRung;
    } else if (number == kSmControl) {
        Write(sm_control_, value);
        if ((value & kRing) != 0)
            manager_.rung();
    }
}

uint32_t SwitchMailbox::vf_read(unsigned vf, uint32_t number) {
    vf %= kVfs;
    if (number == kVfSideControl)
        return vf_controls_[vf].events;
    if (number < kVfSideWords || number > kVfSideLast)
        return 0;
    const unsigned index = number - kVfSideWords;
    const uint32_t value = vf_boxes_.word(vf, index);
    // Words 0-7 are the PF's: its header and data.
    if (index == 0)
        return value | faults_.vf_header_bits;
    return index < 8 ? data_read(value) : value;
}

void SwitchMailbox::vf_write(unsigned vf, uint32_t number, uint32_t value) {
    vf %= kVfs;
    if (number == kVfSideControl) {
        Write(vf_controls_[vf], value);
        if ((value & kRing) != 0)
            pf_controls_[vf].events |= kRung;
    } else if (number >= kVfSideWords && number <= kVfSideLast) {
        vf_boxes_.word(vf, number - kVfSideWords) = value;
    }
}

uint32_t SwitchVfMailboxBlock::window_read(uint32_t offset) {
    SwitchBoard* pf = board_.pf();
    if (pf == nullptr)
        return 0;
    // Byte offset 0x40 is 16 registers past 0x10, so register 0x20, shared word 0.
    return pf->mailbox().vf_read(board_.config().vf_index, SwitchMailbox::kVfSideControl + offset / 4u);
}

void SwitchVfMailboxBlock::window_write(uint32_t offset, uint32_t value) {
    SwitchBoard* pf = board_.pf();
    if (pf != nullptr)
        pf->mailbox().vf_write(board_.config().vf_index, SwitchMailbox::kVfSideControl + offset / 4u, value);
}

} // namespace sim
