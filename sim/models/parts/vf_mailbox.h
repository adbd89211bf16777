// The mailbox pair between a physical function and its virtual functions,
// for any adapter family: per VF a 16-word message memory that both sides
// see, a control register on each side with the lock, request and
// acknowledge bits, and the PF's two event registers (messages and
// acknowledges from the VFs; VF resets). The family's board maps the
// registers to its offsets and puts its PF and VF stand-ins behind the
// notices.
//
// VF control, written: 0x04 asks for the lock (granted unless the PF holds
// it; a write without 0x04 gives it back), 0x01 posts a message (PF event
// bit v), 0x02 acknowledges the PF's (PF event bit 16 + v). Read: 0x04 the
// lock held, 0x10 a PF message, 0x20 a PF acknowledge, 0x40 a reset in
// progress, 0x80 the reset done; 0x10, 0x20 and 0x80 clear when read.
// PF control for VF v, written: 0x08 the PF lock (likewise), 0x01 a message
// for the VF (VF sees 0x10), 0x02 an acknowledge (VF sees 0x20); read: 0x08
// while held. The PF's event bits clear when written back with 1s. The
// event bits come in groups of 16 VFs (group v >> 4: bit v & 15 a message,
// 16 + (v & 15) an acknowledge); a PF of up to 16 VFs has group 0 only.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <vector>

namespace sim {

class VfMailbox {
  public:
    static constexpr unsigned kWords = 16;
    static constexpr uint32_t kVfRequest = 0x01, kVfAck = 0x02, kVfLock = 0x04, kVfPfMessage = 0x10;
    static constexpr uint32_t kVfPfAck = 0x20, kVfResetting = 0x40, kVfResetDone = 0x80;
    static constexpr uint32_t kPfSend = 0x01, kPfAck = 0x02, kPfLock = 0x08;

    struct Faults {
        bool lock_never_granted = false;    // the VF's lock request is never granted
        bool reset_never_completes = false; // a reset stays in progress
        unsigned resetting_reads = 3;       // reads that show the reset in progress
    };
    // A VF posted a message (v) or acknowledged the PF's; the PF posted a
    // message for VF v or acknowledged one.
    using Notice = std::function<void(unsigned vf)>;

    explicit VfMailbox(unsigned vfs);

    unsigned vfs() const { return static_cast<unsigned>(boxes_.size()); }
    uint32_t& word(unsigned vf, unsigned index) { return boxes_[vf].memory[index % kWords]; }
    std::array<uint32_t, kWords> message(unsigned vf) const { return boxes_[vf].memory; }

    // ---- the VF side -------------------------------------------------------------------
    uint32_t vf_read_control(unsigned vf);
    void vf_write_control(unsigned vf, uint32_t value);
    // The VF's reset: its control shows the reset in progress, then done;
    // the PF sees a reset event.
    void vf_reset(unsigned vf);

    // ---- the PF side -------------------------------------------------------------------
    uint32_t pf_read_control(unsigned vf) const;
    void pf_write_control(unsigned vf, uint32_t value);
    uint32_t events(unsigned group = 0) const { return group < events_.size() ? events_[group] : 0u; }
    void clear_events(uint32_t bits, unsigned group = 0) {
        if (group < events_.size())
            events_[group] &= ~bits;
    }
    // VF v's reset event is bit v.
    uint64_t reset_events() const { return resets_; }
    void clear_reset_events(uint64_t bits) { resets_ &= ~bits; }
    // Who holds VF v's buffer (no side effect).
    bool vf_locked(unsigned vf) const { return boxes_[vf].vf_lock; }
    bool pf_locked(unsigned vf) const { return boxes_[vf].pf_lock; }

    // ---- what the stand-ins do ------------------------------------------------------------
    // Raised to the PF (the event bit is set unless the notice handled it:
    // a notice answers true when it took the message itself).
    using Handler = std::function<bool(unsigned vf)>;
    void on_vf_message(Handler handler) { vf_message_ = std::move(handler); }
    void on_pf_message(Notice notice) { pf_message_ = std::move(notice); }
    // The PF's answer as a stand-in gives it: an acknowledge and a message.
    void pf_acknowledge(unsigned vf) { boxes_[vf].events |= kVfPfAck; }
    void pf_post(unsigned vf) { boxes_[vf].events |= kVfPfMessage; }
    // A VF's message or acknowledge as a stand-in gives it.
    void vf_post(unsigned vf) { events_[vf / 16] |= 1u << (vf % 16); }
    void vf_acknowledge(unsigned vf) { events_[vf / 16] |= 0x10000u << (vf % 16); }

    Faults& faults() { return faults_; }
    void reset();

  private:
    struct Box {
        std::array<uint32_t, kWords> memory{};
        uint32_t events = 0; // what the VF control shows besides the lock
        bool vf_lock = false;
        bool pf_lock = false;
        unsigned resetting = 0; // reads left that show the reset in progress
        bool resetting_forever = false;
    };
    std::vector<Box> boxes_;
    std::vector<uint32_t> events_;
    uint64_t resets_ = 0;
    Faults faults_;
    Handler vf_message_;
    Notice pf_message_;
};

} // namespace sim
