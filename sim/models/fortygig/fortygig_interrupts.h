// The 40-gigabit function's first interrupt vector, a block mounted at 0
// (offsets are the registers' own), and the delivery of its messages.
//
// The cause register 0x38780 (PFINT_ICR0) reads the latched causes and a
// read clears them. A write to the first vector's dynamic control 0x38480
// (PFINT_DYN_CTL0) with the enable (bit 0) and the software trigger (bit 2)
// latches the software cause (bit 31) with the vector's own bit 0, sends
// the vector's message as message_interrupts.h says (MSI-X entry 0 while
// MSI-X is on, the MSI message while MSI is, else the line), and takes the
// write: the register then reads 0. A write without the trigger is kept as
// plain storage. A fault keeps the trigger from latching any cause (what
// the vector sends is the message block's, whose faults lose it). The
// other vectors' controls (0x34800 + 4i), the link list
// 0x38800 and the cause enable 0x38400 stay plain storage of the board.
//
// The function's MSI-X table (behind BAR3) is the block's, so the board's
// tests can look at it.
#pragma once

#include <cstdint>
#include <memory>
#include <span>

#include "models/parts/message_interrupts.h"
#include "models/parts/register_block.h"

namespace sim {

class FortygigInterruptsBlock : public RegisterBlock {
  public:
    static constexpr uint32_t kCause0 = 0x38780, kDynamicControl0 = 0x38480;
    static constexpr uint32_t kEnable = 0x1u, kTrigger = 0x4u;
    static constexpr uint32_t kVectorCause = 0x1u, kSoftwareCause = 0x80000000u;

    struct Faults {
        bool trigger_stays = false; // a triggering write stays in 0x38480
        bool cause_stays = false;   // reading 0x38780 leaves its causes set
        bool never_latch = false;   // a trigger latches no cause in 0x38780
    };
    struct Counters {
        uint64_t triggers = 0;
    };

    explicit FortygigInterruptsBlock(DmaPort& dma) : dma_(dma) {}
    std::span<const RegisterSpec> rows() const override;

    // The function on the bus whose configuration decides the delivery; the
    // MSI-X table of `entries` vectors in a window of `window_bytes` to put
    // behind BAR3 (none for 0 entries).
    std::shared_ptr<MsixTable> attach(PciFunction& function, PciBus& bus, unsigned entries, uint32_t window_bytes);
    MessageInterrupts& messages() { return messages_; }
    MsixTable* msix_table() { return messages_.table(); }

    Faults& faults() { return faults_; }
    const Counters& counters() const { return counters_; }

  private:
    uint32_t read_cause(uint32_t offset, uint32_t value);
    void write_control(uint32_t offset, uint32_t before, uint32_t value);
    static const RegisterSpec kRows[];

    DmaPort& dma_;
    MessageInterrupts messages_;
    Faults faults_;
    Counters counters_;
};

} // namespace sim
