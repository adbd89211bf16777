// The mailboxes of a switch port function (PF), in its BAR0 (register
// numbers as dword indexes), and the VF's view of its own:
//   - VF n's 16 shared words (VfMailbox): PF 0x18000 + 16n + i is the
//     VF's 0x20 + i, so the PF writes words 0-7 (the VF reads them at
//     0x20-0x27) and reads words 8-15 (the VF writes them at 0x28-0x2F);
//   - the switch manager's window: the PF reads 0x18400-0x185FF (the
//     stand-in's writes) and writes 0x18600-0x187FF;
//   - control registers: PF 0x18800 + n for VF n (the VF's is its 0x10),
//     0x18842 for the switch manager.
// Control bits, as this model reads them (the hardware's meaning is the
// switch firmware's): a write with 0x2 rings the peer, whose control then
// reads 0x8; a write with 0x8 or 0x10 clears those bits (the clearing
// write before each header read); 0x4, 0x20, 0x40, 0x100 and 0x600 are
// counted. A ring of the switch manager makes the stand-in answer.
// Faults: bits forced into the headers each side reads from the other,
// and one PF-VF data word changed as it is read.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <span>

#include "models/parts/register_block.h"
#include "models/parts/vf_mailbox.h"
#include "switch_manager.h"

namespace sim {

class SwitchMailbox {
  public:
    static constexpr uint32_t kVfWords = 0x18000;
    static constexpr uint32_t kSmRead = 0x18400;
    static constexpr uint32_t kSmWrite = 0x18600;
    static constexpr uint32_t kVfControl = 0x18800;
    static constexpr uint32_t kSmControl = 0x18842;
    static constexpr uint32_t kFirst = kVfWords, kLast = kSmControl;
    static constexpr unsigned kVfs = 64;
    // The VF's registers.
    static constexpr uint32_t kVfSideControl = 0x10, kVfSideWords = 0x20, kVfSideLast = 0x2F;
    // Control bits.
    static constexpr uint32_t kRing = 0x2, kAcknowledge = 0x4, kRung = 0x8, kEvent = 0x10;
    static constexpr uint32_t kConnect = 0x20, kDisconnect = 0x40, kFpgaRing = 0x100, kReset = 0x600;

    struct Faults {
        uint32_t pf_header_bits = 0; // ORed into every header the PF reads from a VF
        uint32_t vf_header_bits = 0; // ORed into every header a VF reads from its PF
        uint32_t flip_next_data = 0; // XORed into the next PF-VF data word either side reads
    };
    // One control register: what it reads, and what was written to it
    // (clears: writes with 0x10, the clearing write before a header read).
    struct Control {
        uint32_t events = 0; // 0x8 (rung) and 0x10
        uint32_t last = 0;
        uint64_t writes = 0, clears = 0, rings = 0, acknowledges = 0, connects = 0, disconnects = 0, fpga_rings = 0,
                 resets = 0;
    };

    SwitchMailbox();
    SwitchMailbox(const SwitchMailbox&) = delete;
    SwitchMailbox& operator=(const SwitchMailbox&) = delete;

    // The PF's registers kFirst..kLast; the VF n's 0x10 and 0x20-0x2F.
    uint32_t pf_read(uint32_t number);
    void pf_write(uint32_t number, uint32_t value);
    uint32_t vf_read(unsigned vf, uint32_t number);
    void vf_write(unsigned vf, uint32_t number, uint32_t value);

    // Power-on: words, controls and the stand-in cleared (faults and
    // counts stay).
    void reset();

    uint32_t& vf_word(unsigned vf, unsigned index) { return vf_boxes_.word(vf, index); }
    // Word i of the PF's read window (the stand-in's) and of its write window.
    uint32_t& sm_read_word(unsigned i) { return sm_words_[i % SwitchManager::kWindowWords]; }
    uint32_t& sm_write_word(unsigned i) {
        return sm_words_[SwitchManager::kWindowWords + i % SwitchManager::kWindowWords];
    }
    const Control& sm_control() const { return sm_control_; }
    const Control& pf_control(unsigned vf) const { return pf_controls_[vf % kVfs]; }
    const Control& vf_control(unsigned vf) const { return vf_controls_[vf % kVfs]; }
    SwitchManager& manager() { return manager_; }
    Faults& faults() { return faults_; }

  private:
    static void Write(Control& control, uint32_t value);
    uint32_t data_read(uint32_t value);

    VfMailbox vf_boxes_{kVfs};
    std::array<uint32_t, 2 * SwitchManager::kWindowWords> sm_words_{};
    std::array<Control, kVfs> pf_controls_{};
    std::array<Control, kVfs> vf_controls_{};
    Control sm_control_;
    SwitchManager manager_;
    Faults faults_;
};

// The PF's mailbox registers as a window of its mount table.
class SwitchPfMailboxBlock : public RegisterBlock {
  public:
    static constexpr uint32_t kBase = SwitchMailbox::kFirst * 4u;
    static constexpr uint32_t kBytes = (SwitchMailbox::kLast + 1u - SwitchMailbox::kFirst) * 4u;

    explicit SwitchPfMailboxBlock(SwitchMailbox& mailbox) : mailbox_(mailbox) {}
    std::span<const RegisterSpec> rows() const override { return {}; }
    void reset() override { mailbox_.reset(); }
    uint32_t window_read(uint32_t offset) override { return mailbox_.pf_read(SwitchMailbox::kFirst + offset / 4u); }
    void window_write(uint32_t offset, uint32_t value) override {
        mailbox_.pf_write(SwitchMailbox::kFirst + offset / 4u, value);
    }

  private:
    SwitchMailbox& mailbox_;
};

// A VF's registers 0x10-0x2F as a window: its control and its shared
// words, in its PF's mailbox, at the VF's index there (the board's
// vf_index). 0x11-0x1F read 0; with no PF attached everything reads 0.
class SwitchBoard;
class SwitchVfMailboxBlock : public RegisterBlock {
  public:
    static constexpr uint32_t kBase = SwitchMailbox::kVfSideControl * 4u;
    static constexpr uint32_t kBytes = (SwitchMailbox::kVfSideLast + 1u - SwitchMailbox::kVfSideControl) * 4u;

    explicit SwitchVfMailboxBlock(SwitchBoard& board) : board_(board) {}
    std::span<const RegisterSpec> rows() const override { return {}; }
    uint32_t window_read(uint32_t offset) override;
    void window_write(uint32_t offset, uint32_t value) override;

  private:
    SwitchBoard& board_;
};

} // namespace sim
