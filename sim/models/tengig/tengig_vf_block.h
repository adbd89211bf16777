// The 10-gigabit physical function's side of its virtual functions, as a
// block mounted at 0 (tengig_vf_block.cpp): the window onto each VF's
// 256-byte configuration image (0x11088 selects the VF in bits 16-21 and
// the dword in bits 2-7, 0x1108C reads or writes it; the VF's command
// register lives there), and, while the SR-IOV capability has VFs enabled
// (until then these registers are plain storage), per VF v: its control
// 0x00300 + 4v (bit 26 resets the VF: its queues 4v to 4v + 3 stop, its
// mailbox shows the reset done, bit v of 0x00600 (0x001C0 for VFs 32-63)
// is set); the mailbox pair (models/parts/vf_mailbox.h): the VF's control
// 0x04C00 + 4v (what a VF's 0x002FC reaches; it also shows the PF's lock as
// bit 3), the PF's 0x04B00 + 4v (it also shows the VF's lock as bit 2), the
// 16-word message memory 0x13000 + 64v (a memory window of the block) and
// the causes 0x00710 + 4(v >> 4) (bit v & 15 a request, 16 + (v & 15) an
// acknowledge; written 1s clear); and the VF's free-running counters (a
// test may preset them): packets and octets received 0x0101C and 0x01020 +
// 0x40v, multicast received 0x0D01C + 0x40v, packets and octets sent
// 0x08300 + 4v and 0x08400 + 8v, counted while the VFs are enabled for
// frames of the VF's queues. A VF of this family has no register window of
// its own: software reaches all of this through the physical function's
// registers.
//
// The PF-driver stand-in answers each VF request (on by default; its
// answers and faults are the VF mailbox block's, tengig_generation_blocks.h):
// a reset (type 1) with exactly 0x80000001, the address of receive-address
// entry v + 1 and filter type 0; any other type with type | 0x80000000. With
// it off a test drives the PF through the library; `on_vf_request` is then
// told of each request once the VF's write is done.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <vector>

#include "models/parts/register_block.h"
#include "models/parts/vf_mailbox.h"
#include "tengig_generation_blocks.h"

namespace sim {

class SriovCapability;

class TengigVfBlock : public RegisterBlock {
  public:
    static constexpr uint32_t kVfControl = 0x00300;
    static constexpr uint32_t kVficr = 0x00710; // four registers
    static constexpr uint32_t kPfMailbox = 0x04B00;
    static constexpr uint32_t kVfMailboxControl = 0x04C00;
    static constexpr uint32_t kVfMessages = 0x13000;
    static constexpr uint32_t kVfConfigSelect = 0x11088;
    static constexpr uint32_t kVfConfigData = 0x1108C;
    static constexpr uint32_t kVfPacketsReceived = 0x0101C;
    static constexpr uint32_t kVfOctetsReceived = 0x01020;
    static constexpr uint32_t kVfMulticastReceived = 0x0D01C;
    static constexpr uint32_t kVfPacketsSent = 0x08300;
    static constexpr uint32_t kVfOctetsSent = 0x08400;
    static constexpr unsigned kVfs = 64;
    static constexpr uint32_t kMessageBytes = 64 * kVfs;

    TengigVfBlock(TengigVfMailboxBlock::State& state, const TengigVfMailboxBlock::Faults& faults,
                  TengigVfMailboxBlock::Counters& counters)
        : state_(state), faults_(faults), counters_(counters) {}
    ~TengigVfBlock() override;
    std::span<const RegisterSpec> rows() const override;
    // The message memory: the mailboxes' words while VFs are enabled, plain
    // storage until then.
    uint32_t window_read(uint32_t offset) override;
    void window_write(uint32_t offset, uint32_t value) override;

    uint32_t vf_config_dword(unsigned vf, uint32_t byte_offset) const;
    VfMailbox& vf_mailbox() { return mailbox_; }
    void vf_stand_in(bool on) { stand_in_ = on; }
    void on_vf_request(std::function<void(unsigned vf)> notice) { request_notice_ = std::move(notice); }
    // The SR-IOV capability (pci/sriov.h) that puts this function's VFs on
    // the bus, and the number it enabled.
    void attach_sriov(std::shared_ptr<SriovCapability> sriov);
    SriovCapability* sriov() const { return sriov_.get(); }
    unsigned enabled_vfs() const { return enabled_; }
    const std::vector<TengigVfMessage>& vf_messages() const { return state_.vf_messages; }

    // The frame path's counts of a queue's frames, for the VF that owns it.
    void count_sent(unsigned queue, size_t bytes);
    void count_received(unsigned queue, const std::vector<uint8_t>& frame, size_t bytes);

  private:
    uint32_t read_config(uint32_t offset, uint32_t value);
    void write_config(uint32_t offset, uint32_t before, uint32_t value);
    void write_control(uint32_t offset, uint32_t before, uint32_t value);
    uint32_t read_mailbox(uint32_t offset, uint32_t value);
    void write_mailbox(uint32_t offset, uint32_t before, uint32_t value);
    uint32_t read_causes(uint32_t offset, uint32_t value);
    void write_causes(uint32_t offset, uint32_t before, uint32_t value);
    static const RegisterSpec kRows[];

    void vf_reset(unsigned vf);
    bool answer_vf(unsigned vf);

    TengigVfMailboxBlock::State& state_;
    const TengigVfMailboxBlock::Faults& faults_;
    TengigVfMailboxBlock::Counters& counters_;
    std::vector<std::array<uint8_t, 256>> config_ = std::vector<std::array<uint8_t, 256>>(kVfs);
    VfMailbox mailbox_{kVfs};
    bool stand_in_ = true;
    std::function<void(unsigned vf)> request_notice_;
    std::shared_ptr<SriovCapability> sriov_;
    unsigned enabled_ = 0;
};

} // namespace sim
