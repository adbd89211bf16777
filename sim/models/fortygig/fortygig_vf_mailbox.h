// The admin rings of virtual functions 0-2 as the physical function's
// window shows them, and the firmware's relay of messages over them, a
// block mounted at 0 (offsets are the registers' own; VF v's register at
// offset + 4v): the send ring's base low 0x80800, base high 0x81000,
// length 0x81800 (entries in bits 0-9, bit 31 enables), head 0x82000 and
// tail 0x82800; the receive ring's at 0x80C00, 0x81400, 0x81C00, 0x82400
// and 0x82C00. The rings follow the PF's admin queue
// (models/parts/admin_queue_block.h): a length write with bit 31 puts the head back
// to 0; a send tail write hands the slots from the head up to the tail to
// the firmware; messages go into the receive slots from the head up to
// (not including) the tail.
//
// The relay: a message to the PF (0x0801) in a VF's send slot reaches the
// PF's receive ring as event 0x0801 with the VF's number in its first
// parameter, the descriptor's high cookie (the virtual channel's opcode)
// and its data; the slot comes back done. Every other command there is
// answered ENOSYS. A message to VF v (the PF's 0x0802) goes into VF v's
// receive ring as event 0x0802 with the channel's opcode and return value
// in the cookies; it waits while the ring has no free slot and is dropped
// while the ring is disabled.
#pragma once

#include <array>
#include <cstdint>
#include <deque>
#include <span>
#include <vector>

#include "models/parts/admin_queue_block.h"
#include "models/parts/register_block.h"

namespace sim {

class FortygigBoard;

class FortygigVfMailboxes : public RegisterBlock {
  public:
    static constexpr unsigned kVfs = 3;
    static constexpr uint32_t kSendBaseLow = 0x80800, kSendBaseHigh = 0x81000, kSendLength = 0x81800,
                              kSendHead = 0x82000, kSendTail = 0x82800;
    static constexpr uint32_t kReceive = 0x400; // the receive ring's registers follow at this distance

    struct Counters {
        uint64_t to_pf = 0;   // messages relayed from a VF to the PF
        uint64_t to_vf = 0;   // messages written into a VF's receive ring
        uint64_t dropped = 0; // messages to a VF whose receive ring was disabled
    };

    explicit FortygigVfMailboxes(FortygigBoard& board) : board_(board) {}
    std::span<const RegisterSpec> rows() const override;
    void reset() override;

    // The PF's message to VF `vf` (none above 2 is relayed).
    void to_vf(uint16_t vf, uint32_t channel_opcode, uint32_t channel_retval, std::vector<uint8_t> message);
    const Counters& counters() const { return counters_; }
    // The messages waiting for a free slot of a VF's receive ring.
    size_t waiting(unsigned vf) const { return waiting_[vf % kVfs].size(); }

  private:
    bool enabled(uint32_t length_register, unsigned vf) const {
        return (get(length_register + 4 * vf) & AdminQueueBlock::kLengthEnable) != 0;
    }
    uint64_t base(uint32_t low_register, unsigned vf) const {
        return static_cast<uint64_t>(get(low_register + (kSendBaseHigh - kSendBaseLow) + 4 * vf)) << 32 |
               get(low_register + 4 * vf);
    }
    void write_length(uint32_t offset, uint32_t before, uint32_t value);
    void write_send_tail(uint32_t offset, uint32_t before, uint32_t value);
    void write_receive_tail(uint32_t offset, uint32_t before, uint32_t value);
    void serve(unsigned vf);
    void flush(unsigned vf);
    static const RegisterSpec kRows[];

    FortygigBoard& board_;
    Counters counters_;
    std::array<std::deque<AdminEvent>, kVfs> waiting_;
};

} // namespace sim
